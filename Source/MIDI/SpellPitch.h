// Spelling a MIDI key in a key signature: which step of the octave it is
// written on and with which accidental.
#pragma once

namespace bv {

// Key families of a key signature.
constexpr int kKeyFamilyFlats = 32;
constexpr int kKeyFamilySharps = 128;

// octave = pitch / 12 (rounded towards minus infinity), step 0 (C) to 6 (B)
// within that octave, accidental 48, 32, 0, 128 or 192. A step of the key
// is written with the key's own sign (0 for a step the key leaves natural);
// a key outside the scale takes the natural step when there is one, else
// the sharp of the step below in sharp keys and C major, the flat of the
// step above in flat keys. Spellings that would leave the octave (C flat,
// B sharp) are not used. Family 32 flats, 128 sharps, any other C major;
// the count is clamped to 0-7.
void SpellPitchInKey(int nPitch, int nFamily, int nCount, int& nOctave, int& nStep, int& nAccidental);

} // namespace bv
