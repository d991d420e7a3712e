// Count windows of the shape readers (accidentals, key and time
// signatures): column or row black counts of a window of the run-length
// page with their minimum, maximum and rounded mean. A window that leaves
// the page, is empty or is longer than kShapeCounts reads as all zero.
#pragma once

#include "Recognition/PageRecognizer/PageRecognizer.h"

#include <cstdint>

namespace bv {

constexpr int kShapeCounts = 2048;

struct ShapeCounts
{
    const std::int16_t* c = nullptr;
    int n = 0;
    int min = 0, max = 0, mean = 0;
    int operator[](int i) const { return c && i >= 0 && i < n ? c[i] : 0; }
    bool Varied() const { return min < mean - 1 && mean + 1 < max; }
};

ShapeCounts ShapeColumns(const CPageRecognizer& rec, int left, int top, int right, int bottom, std::int16_t* pBuffer);
ShapeCounts ShapeRows(const CPageRecognizer& rec, int left, int top, int right, int bottom, std::int16_t* pBuffer);

// The five lines of the current stave at column x (false with fewer).
bool FiveLinesAt(const CPageRecognizer& rec, int x, int l[5]);
// y of a staff position code from the five line ys (128 the bottom line,
// +1 a half space upwards; beyond the stave shifted by a stave height).
int PositionCodeY(int nCode, const int l[5]);
// Whether pixel (x, y) is black (false outside the page).
bool IsBlackAt(const CPageRecognizer& rec, int x, int y);
// The run of column x holding row y: [start, end); true when black.
bool ColumnRunSpan(const CPageRecognizer& rec, int x, int y, int& nStart, int& nEnd);
// The run of row y holding column x.
bool RowRunSpan(const CPageRecognizer& rec, int x, int y, int& nStart, int& nEnd);
inline int SmallUnit(const CPageRecognizer& rec) { return rec.m_nSmallUnit > 0 ? rec.m_nSmallUnit : 1; }

} // namespace bv
