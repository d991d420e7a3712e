// Spelling a MIDI key in a key signature: which step of the octave it is
// written on and with which accidental.
#pragma once

namespace bv {

// Key families of a key signature.
constexpr int kKeyFamilyFlats = 32;
constexpr int kKeyFamilySharps = 128;

// The spelling table's cell for the key index (7 + sharps, 7 - flats) and
// the key's pitch class: step 0 (C) to 6 (B), accidental 48 (double flat),
// 32, 0, 128 or 192 (double sharp). Family 32 flats, 128 sharps, any other
// no signature; the count is clamped to 0-7. The octave is the one written
// for the note to sound the key: pitch / 12 (rounded towards minus
// infinity), one lower for B sharp, one higher for C flat.
void SpellPitch(int nPitch, int nFamily, int nCount, int& nOctave, int& nStep, int& nAccidental);

} // namespace bv
