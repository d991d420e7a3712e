// One element record of an old ENF file (format versions below 512): tag,
// common header, rectangle and the body of its tag, with the values the
// conversion reads. Pixel values are converted to score units with the
// page's resolution on reading.
#pragma once

#include "Score/Chunks/GuitarChordChunk.h"
#include "Score/Chunks/StemChunk.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace bv {

class EnfStreamReader;

// Pixels at the resolution to score units (1/360 mm), 32-bit, truncated.
std::int32_t LegacyToScoreUnits(std::int32_t nValue, int nResolution);

struct LegacyPoint
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const LegacyPoint&) const = default;
};

// The inner points of a curve from A to B, next to A and next to B; none
// when A and B coincide.
std::optional<std::pair<LegacyPoint, LegacyPoint>> LegacySlurControlPoints(LegacyPoint a, LegacyPoint b, bool bTie);

class LegacyRecord
{
public:
    // Reads header, rectangle and body; answers the count byte.
    int ReadHeader(EnfStreamReader& reader, int nResolution);
    void ReadBody(EnfStreamReader& reader, int nResolution);

    bool Is(const char* tag) const;
    std::string GetTagText() const;

    // --- derived values ---
    int GetVoice() const;
    int GetBarlineKind() const;
    std::uint32_t GetAltEndings() const;
    bool IsAltEnd() const { return endingByte > 15; }
    int GetClefKind() const { return kind & 0x7F; }
    bool IsClefPositioned() const { return (kind & 0x80) != 0; }
    int GetRehearsalKind() const { return kind - 1; }
    int GetTrillAccidental() const;
    // Staff position p - 128 biased by 32768, in 16 bits.
    std::uint32_t GetNotePosition() const { return static_cast<std::uint16_t>(notePosition + 32640); }
    bool IsRest() const;
    bool IsStemDown() const;
    int GetFermata() const;
    StemMarks GetArticulations() const;
    std::string GetTupletText() const;

    std::uint32_t tag = 0;
    std::int32_t count = 0;
    std::int32_t flags = 0;
    std::int32_t dx = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t x2 = 0;
    std::int32_t y2 = 0;

    std::int32_t kind = 0;
    std::int32_t linkId = 0;
    std::int32_t second = 0;
    std::int32_t accidental = 0;
    std::int32_t notePosition = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t stepDx = 0;
    std::int32_t stepIndex = 0;
    std::int32_t textOffset = 0;
    std::int32_t voice = 0;
    std::int32_t durationKind = 0;
    std::int32_t dots = 0;
    std::int32_t stemFlags = 0;
    std::array<std::int32_t, 5> articulation{}; // bytes A to E
    std::int32_t tremolo = 0;
    std::array<std::int32_t, 3> arpeggio{};
    std::int32_t style = 0;
    std::int32_t endingByte = 0;
    std::int32_t endingCount = 0;
    std::int32_t beatUnit = 0;
    std::int32_t dotted = 0;
    std::int32_t beatsPerMinute = 0;
    GuitarChordData chord;
    std::array<LegacyPoint, 4> points{};
    std::int32_t barIndex = -1;

private:
    void ReadCurve(EnfStreamReader& reader, int nResolution, bool bTie);
};

} // namespace bv
