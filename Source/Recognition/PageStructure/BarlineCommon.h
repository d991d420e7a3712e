// Small window readers of the barline sources over fixed count buffers.
#pragma once

#include "Recognition/PageStructure/Barlines.h"
#include "Recognition/PageStructure/StaffCommon.h"

#include <algorithm>

namespace bv {

// Counts of a window clipped to the page, at most kBarlineTestCounts of
// them; n = 0 for an empty or oversized window.
struct Counts
{
    const std::int16_t* c = nullptr;
    int lo = 0; // first position (column or row) of c[0]
    int n = 0;
    int min = 0, max = 0, mean = 0;
    int At(int pos) const { return pos >= lo && pos < lo + n ? c[pos - lo] : 0; }
};

inline Counts WindowCounts16(const CPageRecognizer& rec, int left, int top, int right, int bottom, bool bColumns,
                             std::int16_t* pBuffer)
{
    Counts out;
    out.c = pBuffer;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, rec.PageWidth());
    bottom = std::min(bottom, rec.PageHeight());
    out.lo = bColumns ? left : top;
    const int n = bColumns ? right - left : bottom - top;
    if (left >= right || top >= bottom || n > kBarlineTestCounts)
        return out;
    const ShortRect rect{std::int16_t(left), std::int16_t(top), std::int16_t(right), std::int16_t(bottom)};
    std::int16_t lo = 0, hi = 0, mean = 0;
    if (bColumns)
        rec.m_runPage.ColumnProfile(rect, &lo, &hi, &mean, pBuffer, rec.m_runPage.m_pColumnRuns, nullptr);
    else
        rec.m_runPage.RowProfile(rect, &lo, &hi, &mean, pBuffer, rec.m_runPage.m_pRowRuns);
    out.n = n;
    out.min = lo;
    out.max = hi;
    out.mean = mean;
    return out;
}

// Column counts over [left, right) x [top, bottom) into the buffer.
inline Counts Columns16(const CPageRecognizer& rec, int left, int top, int right, int bottom, std::int16_t* pBuffer)
{
    return WindowCounts16(rec, left, top, right, bottom, true, pBuffer);
}

// Row counts over the same kind of window.
inline Counts Rows16(const CPageRecognizer& rec, int left, int top, int right, int bottom, std::int16_t* pBuffer)
{
    return WindowCounts16(rec, left, top, right, bottom, false, pBuffer);
}

// Top and bottom staff line of the current stave at x (false without
// lines).
inline bool StaffEndsAt(CPageRecognizer& rec, int x, int& top, int& bottom, LinesAtX* pLines = nullptr)
{
    LinesAtX lines{};
    lines.w[0] = x;
    GetCurrentStaveLinesAt(rec.m_ppStaveList, lines);
    const int n = SampleLineCount(lines.w);
    if (n <= 0)
        return false;
    top = lines.w[2];
    bottom = lines.w[2 + n - 1];
    if (pLines)
        *pLines = lines;
    return true;
}

} // namespace bv
