// The symbol driver's measure work area: one column per barline position,
// each holding for up to 100 staves the clef code, the key code, the
// time-signature code and the leading-symbol record of nine rectangles.
#pragma once

#include "WinApi/TextEncoding.h"

#include <cstddef>
#include <cstdint>

namespace bv {

constexpr int kMeasureStaves = 100;
constexpr int kLeadingRects = 9;
constexpr int kMeasureColumnBytes = 7800;

// Rectangle 0 the clef (in later columns the barline strip), rectangles 1
// to 8 the key-signature scan record (rectangle k the k-th accidental);
// rectangle 8 ends the stave's leading symbols (the time signature, else
// the last key accidental).
struct LeadingSymbols
{
    ShortRect r[kLeadingRects];
};
static_assert(sizeof(LeadingSymbols) == 72);

struct MeasureColumn
{
    std::int16_t clef[kMeasureStaves];
    std::int16_t key[kMeasureStaves];
    std::int16_t time[kMeasureStaves];
    LeadingSymbols lead[kMeasureStaves];
};
static_assert(sizeof(MeasureColumn) == kMeasureColumnBytes);

// Bytes of the area for a largest first-stave barline count of nBarlines.
inline std::size_t MeasureWorkBytes(int nBarlines)
{
    return (std::size_t(nBarlines < 0 ? 0 : nBarlines) + 3) * std::size_t(kMeasureColumnBytes);
}

// What the key readers take besides the stave: the segment list (16-bit;
// value 0 the index where the list ends, (left, top, right, bottom) records
// from index 4; the symbol driver hands the column-run pass's sorted
// rectangle list of the measure) and the profile buffer.
struct KeyWorkRecord
{
    std::int16_t* segments = nullptr;
    int segmentCapacity = 0; // elements
    std::int16_t* buffer = nullptr;
};

} // namespace bv
