/*
 * Turns a window of the run-length page into black counts per column or row, and answers small
 * questions about stave lines and single pixels. Both count readers share one window function that
 * checks the window and picks the column or row profile. The counts stay in the caller's buffer,
 * which the result only points to, so that buffer must outlive the result. The pixel test rests on
 * the column run lookup, where colour 0 is black.
 */
#include "Recognition/PageRecognizer/ShapeCounts.h"

#include <algorithm>

namespace bv {

namespace {

ShapeCounts ShapeWindow(const CPageRecognizer& rec, int left, int top, int right, int bottom, bool bColumns,
                   std::int16_t* pBuffer)
{
    // The buffer pointer is set before the checks, but n stays 0 for a rejected window, so
    // operator[] gives 0 without reading the buffer.
    ShapeCounts out;
    out.c = pBuffer;
    const int n = bColumns ? right - left : bottom - top;
    if (left < 0 || top < 0 || right > rec.PageWidth() || bottom > rec.PageHeight() || left >= right ||
        top >= bottom || n > kShapeCounts)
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

} // namespace

ShapeCounts ShapeColumns(const CPageRecognizer& rec, int left, int top, int right, int bottom, std::int16_t* pBuffer)
{
    return ShapeWindow(rec, left, top, right, bottom, true, pBuffer);
}

ShapeCounts ShapeRows(const CPageRecognizer& rec, int left, int top, int right, int bottom, std::int16_t* pBuffer)
{
    return ShapeWindow(rec, left, top, right, bottom, false, pBuffer);
}

bool FiveLinesAt(const CPageRecognizer& rec, int x, int l[5])
{
    LinesAtX lines{};
    lines.w[0] = x;
    GetCurrentStaveLinesAt(rec.m_ppStaveList, lines);
    if (SampleLineCount(lines.w) < 5)
        return false;
    for (int i = 0; i < 5; ++i)
        l[i] = lines.w[2 + i];
    return l[4] > l[0];
}

int PositionCodeY(int nCode, const int l[5])
{
    // The code is folded into 128..136 in steps of 8, one stave height each, collected in shift.
    // With lines at 100, 110, 120, 130 and 140, code 138 becomes 130 with shift -40 and gives 130
    // - 40 = 90, while code 129 averages 140 and 130 to 135.
    const int h = l[4] - l[0];
    int shift = 0;
    nCode = std::clamp(nCode, 96, 168);
    while (nCode > 136) {
        nCode -= 8;
        shift -= h;
    }
    while (nCode < 128) {
        nCode += 8;
        shift += h;
    }
    return (l[(137 - nCode) / 2] + l[(136 - nCode) / 2]) / 2 + shift;
}

bool ColumnRunSpan(const CPageRecognizer& rec, int x, int y, int& nStart, int& nEnd)
{
    nStart = nEnd = y;
    if (x < 0 || y < 0 || x >= rec.PageWidth() || y >= rec.PageHeight())
        return false;
    // The start value goes in as the row to look up and comes back as the start of its run.
    std::int16_t s = std::int16_t(y), e = 0;
    const int colour = rec.m_runPage.ColumnRunAt(x, &s, &e);
    nStart = s;
    nEnd = e;
    return colour == 0;
}

bool RowRunSpan(const CPageRecognizer& rec, int x, int y, int& nStart, int& nEnd)
{
    nStart = nEnd = x;
    if (x < 0 || y < 0 || x >= rec.PageWidth() || y >= rec.PageHeight())
        return false;
    std::int16_t s = std::int16_t(x), e = 0;
    const int colour = rec.m_runPage.RowRunAt(&s, &e, y);
    nStart = s;
    nEnd = e;
    return colour == 0;
}

bool IsBlackAt(const CPageRecognizer& rec, int x, int y)
{
    int s = 0, e = 0;
    return ColumnRunSpan(rec, x, y, s, e);
}

} // namespace bv
