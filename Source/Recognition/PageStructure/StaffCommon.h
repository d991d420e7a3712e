// Shared bits of staff detection's sources: message strings, the message
// box, and a few small page readers over the run-length page.
#pragma once

#include "Recognition/PageRecognizer/PageRecognizer.h"

#include <algorithm>
#include <vector>

namespace bv {

constexpr UINT kStaffStrGetSystemsNoMemory = 24641;
constexpr UINT kStaffStrCaptionError = 24642;
constexpr UINT kStaffStrMemory = 24643;
constexpr UINT kStaffStrImproveEndsLock = 24644;
constexpr UINT kStaffStrReachStaveEndsLock = 24645;
constexpr UINT kStaffStrCaptionMessage = 24648;
constexpr UINT kStaffStrNoMemoryLongRuns = 24649;
constexpr UINT kStaffStrLockBarlines = 24654;
constexpr UINT kStaffStrLockSpaceBarlines = 24655;

// A message box with resource strings; caption 0 leaves it empty.
void ShowStaffMessage(UINT nText, UINT nCaption);

// Black pixels of row y (column x) with from <= position < to, clipped.
inline int RowBlack(const CPageRecognizer& rec, int y, int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, rec.PageWidth());
    if (from >= to)
        return 0;
    return CRleImage::CountBlackInLine(from, to, rec.m_runPage.RowRuns(y));
}

inline int ColumnBlack(const CPageRecognizer& rec, int x, int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, rec.PageHeight());
    if (from >= to)
        return 0;
    return CRleImage::CountBlackInLine(from, to, rec.m_runPage.ColumnRuns(x));
}

// Counts over a clipped window; min, max and mean (sum / cells) of them.
struct Profile
{
    std::vector<int> c;
    int lo = 0;   // first position (column or row) of c[0]
    int min = 0, max = 0, mean = 0;
    bool Empty() const { return c.empty(); }
    int At(int pos) const { return pos >= lo && pos < lo + int(c.size()) ? c[std::size_t(pos - lo)] : 0; }
    int End() const { return lo + int(c.size()); }
};

// Column counts over [left, right) x [top, bottom), clipped to the page.
Profile ColumnCounts(const CPageRecognizer& rec, int left, int top, int right, int bottom);
// Per column of [left, right), the rows of [top, bottom) inked in that
// column or a column beside it: a thin stroke that wanders by a pixel, as a
// turned page turned back draws its vertical lines, counts whole.
Profile StrokeColumnCounts(const CPageRecognizer& rec, int left, int top, int right, int bottom);
// Row counts over the same kind of window.
Profile RowCounts(const CPageRecognizer& rec, int left, int top, int right, int bottom);

// Rightmost column of a column profile with count >= level (< level);
// lo - 1 when none.
int RightmostColumnAtLeast(const Profile& p, int level);
int RightmostColumnBelow(const Profile& p, int level);

} // namespace bv
