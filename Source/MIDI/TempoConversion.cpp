/*
 * Converts a tempo between its own beat unit and quarter notes by integer arithmetic on beat
 * lengths in ticks. Both conversions take the length from BeatUnitTicks through CountedTicks,
 * which keeps the divisor above 0, then multiply in 64 bits before dividing and clamp the result
 * to int.
 */
#include "MIDI/TempoConversion.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace bv {

namespace tempoconversion {

// The highest unit whose length is still above 0.
constexpr int kShortestUnit = 18;

int ClampToInt(std::int64_t n)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// BeatUnitTicks with a length of 0 read as a quarter.
std::int64_t CountedTicks(int nBeatUnit, int nDots)
{
    const int nTicks = BeatUnitTicks(nBeatUnit, nDots);
    return nTicks > 0 ? nTicks : kQuarterBeatTicks;
}

} // namespace tempoconversion

int BeatUnitTicks(int nBeatUnit, int nDots)
{
    int nTicks = kQuarterBeatTicks;
    if (nBeatUnit >= 1 && nBeatUnit < 4)
        nTicks = kQuarterBeatTicks << (4 - nBeatUnit);
    else if (nBeatUnit > tempoconversion::kShortestUnit)
        nTicks = 0;
    else if (nBeatUnit > 4)
        nTicks = kQuarterBeatTicks >> (nBeatUnit - 4);
    int nLength = nTicks;
    // Two dots on a quarter give 16384 + 8192 + 4096 = 28672. The loop ends once an addition would
    // be 0, and the limit of 31 keeps the shift inside the width of int.
    for (int nDot = 1; nDot <= nDots && nDot < 31 && (nTicks >> nDot) > 0; ++nDot)
        nLength += nTicks >> nDot;
    return nLength;
}

int TempoToQuarterTempo(int nBeatUnit, int nDots, int nTempo)
{
    return tempoconversion::ClampToInt(std::int64_t(nTempo) * tempoconversion::CountedTicks(nBeatUnit, nDots) /
                                       kQuarterBeatTicks);
}

int QuarterTempoToTempo(int nQuarterTempo, int nBeatUnit, int nDots)
{
    return tempoconversion::ClampToInt(std::int64_t(nQuarterTempo) * kQuarterBeatTicks /
                                       tempoconversion::CountedTicks(nBeatUnit, nDots));
}

} // namespace bv
