#include "MIDI/TempoConversion.h"

#include <algorithm>
#include <cmath>

namespace bv {

int TempoToQuarterTempo(int nBeatUnit, int nDotted, int nBpm)
{
    double dQuarters = std::ldexp(1.0, 4 - std::clamp(nBeatUnit, -16, 16));
    if (nDotted)
        dQuarters *= 1.5;
    return static_cast<int>(std::lround(nBpm * dQuarters));
}

} // namespace bv
