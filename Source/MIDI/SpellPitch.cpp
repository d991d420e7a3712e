#include "MIDI/SpellPitch.h"

#include <algorithm>

namespace bv {

namespace spellpitch {

constexpr int kNatural[7] = {0, 2, 4, 5, 7, 9, 11};
// Order in which the key signatures add their signs (steps).
constexpr int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};
constexpr int kFlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};

int AccidentalOf(int nAlteration)
{
    switch (nAlteration) {
    case 1:
        return 128;
    case -1:
        return 32;
    default:
        return 0;
    }
}

} // namespace spellpitch

void SpellPitchInKey(int nPitch, int nFamily, int nCount, int& nOctave, int& nStep, int& nAccidental)
{
    const int nClass = ((nPitch % 12) + 12) % 12;
    nOctave = (nPitch - nClass) / 12;
    const int n = std::clamp(nCount, 0, 7);
    int keyAlteration[7] = {0, 0, 0, 0, 0, 0, 0};
    int nDirection = 0;
    if (nFamily == kKeyFamilySharps) {
        nDirection = 1;
        for (int i = 0; i < n; ++i)
            keyAlteration[spellpitch::kSharpOrder[i]] = 1;
    } else if (nFamily == kKeyFamilyFlats) {
        nDirection = -1;
        for (int i = 0; i < n; ++i)
            keyAlteration[spellpitch::kFlatOrder[i]] = -1;
    }
    // A step of the scale, within the octave.
    for (int s = 0; s < 7; ++s) {
        if (spellpitch::kNatural[s] + keyAlteration[s] == nClass) {
            nStep = s;
            nAccidental = spellpitch::AccidentalOf(keyAlteration[s]);
            return;
        }
    }
    for (int s = 0; s < 7; ++s) {
        if (spellpitch::kNatural[s] == nClass) {
            nStep = s;
            nAccidental = 0;
            return;
        }
    }
    const int nShift = nDirection < 0 ? -1 : 1;
    for (int s = 0; s < 7; ++s) {
        if (spellpitch::kNatural[s] + nShift == nClass) {
            nStep = s;
            nAccidental = spellpitch::AccidentalOf(nShift);
            return;
        }
    }
    // Not reached: every class is a natural step or one beside one.
    nStep = 0;
    nAccidental = 0;
}

} // namespace bv
