// Integer helpers of score drawing.
#pragma once

#include <climits>
#include <cmath>

namespace bv {

// A double truncated toward zero, held within the int range (NaN gives 0).
inline int TruncToInt(double value)
{
    if (!(value == value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

// A 64-bit result held within -INT_MAX .. INT_MAX.
inline int ClampToInt(long long value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < -INT_MAX)
        return -INT_MAX;
    return static_cast<int>(value);
}

} // namespace bv
