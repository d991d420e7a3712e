// Tempo values (beat unit, dots, beats per minute) in quarter notes.
#pragma once

namespace bv {

// Ticks of a quarter in the beat-unit arithmetic.
constexpr int kQuarterBeatTicks = 0x4000;

// The length of a beat unit (1 breve, 2 whole, 3 half, 4 quarter, 5 eighth
// ...) with its dots, a quarter being 0x4000: units 4, 0 and below give a
// quarter, each code from 3 down to 1 doubles, each above 4 halves; every
// dot adds half of the previous addition. A unit above 18 is too short to
// be counted and gives 0.
int BeatUnitTicks(int nBeatUnit, int nDots);

// Tempo in quarter notes per minute: tempo x BeatUnitTicks / 0x4000, and
// back: quarter tempo x 0x4000 / BeatUnitTicks, both truncated. A unit of
// length 0 counts as a quarter.
int TempoToQuarterTempo(int nBeatUnit, int nDots, int nTempo);
int QuarterTempoToTempo(int nQuarterTempo, int nBeatUnit, int nDots);

} // namespace bv
