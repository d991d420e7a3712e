// Tempo values (beat unit, dotted, beats per minute) in quarter notes.
#pragma once

namespace bv {

// The tempo in quarter notes per minute: a beat unit u (4 quarter, 3 half,
// 5 eighth ...) lasts 2^(4 - u) quarters, a dot adds half of that; rounded.
int TempoToQuarterTempo(int nBeatUnit, int nDotted, int nBpm);

} // namespace bv
