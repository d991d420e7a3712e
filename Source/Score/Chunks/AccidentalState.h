// Accidentals in force: one alteration (-2 to +2) per diatonic step of 11
// octaves, the staff codes of note positions and the accidental codes.
#pragma once

#include <array>
#include <cstdint>

namespace bv {

class CMeasure;

// Written accidental codes; bit value 4 adds parentheses (a courtesy sign
// that does not change the pitch).
constexpr int kAccidentalNone = 0;
constexpr int kAccidentalParentheses = 4;
constexpr int kAccidentalNatural = 8;
constexpr int kAccidentalFlat = 32;
constexpr int kAccidentalDoubleFlat = 48;
constexpr int kAccidentalSharp = 128;
constexpr int kAccidentalDoubleSharp = 192;

// Staff bits of a note position: on which staff the head is written.
constexpr std::int32_t kStaffCodeMask = 0x2F0000;
constexpr std::int32_t kStaffCodeOwn = 0x80000;
constexpr std::int32_t kStaffCodeAbove = 0x200000;
constexpr std::int32_t kStaffCodeBelow = 0x10000;
// A position with its staff bits removed.
constexpr std::uint32_t kPositionWithoutStaffMask = 0xFFD0FFFF;

// Diatonic steps: 7 an octave, 35 is middle C (MIDI key 60).
constexpr int kMiddleCStep = 35;

struct AccidentalState
{
    static constexpr int kSize = 77;

    // The entry of a step: (step mod 7) + 7 x ((step / 7) mod 11), always
    // 0-76; -1 for a negative step, which has no entry.
    static int IndexOfStep(int nStep);
    // 0 for a negative step.
    std::int32_t Get(int nStep) const;
    // A negative step leaves the state alone.
    void Set(int nStep, std::int32_t nAlteration);
    void Clear() { steps.fill(0); }
    bool operator==(const AccidentalState& other) const { return steps == other.steps; }

    // One byte a step holds every alteration (-2 to +2) and keeps the events
    // that carry two states small.
    std::array<std::int8_t, kSize> steps{};
};

// The alteration a written code puts in force: natural 0, flat -1, double
// flat -2, sharp +1, double sharp +2. False for no code, a code in
// parentheses and any other value (the state stays as it is).
bool AccidentalCodeAlteration(int nCode, std::int32_t& nAlteration);

// The measure's clef and accidental pass: every vertical and visiting event
// takes the clef in force, then the accidentals of its notes in time order
// starting from the key signature; the MIDI measures concerned are queued.
void ApplyMeasureAccidentals(CMeasure& measure);
// The MIDI updates that pass asks for, without the pass.
void QueueMeasureAccidentalUpdates(CMeasure& measure);

} // namespace bv
