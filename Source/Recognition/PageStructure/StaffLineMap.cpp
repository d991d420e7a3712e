/*
 * Follows the sampled course of each staff line through the page's run-length image and keeps,
 * column by column, the thin black run found at or near it. Build turns stave records into
 * polylines for TraceLine, whose runs fill the stave and line table. The rectangle queries read
 * that table, so Build must come first. They find columns by binary search, which relies on each
 * line's runs being in ascending x.
 */
#include "Recognition/PageStructure/StaffLineMap.h"

#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

void CStaffLineMap::Build(const CRleImage& page)
{
    const int nStaves = m_rec.StaveCount();
    // Every stave keeps its slot, so indices match the recognizer's; one without a record or
    // samples stays an empty list, which the queries skip.
    m_staves.assign(std::size_t(nStaves), {});
    const int nWidth = m_rec.PageWidth();
    const int nHeight = m_rec.PageHeight();
    for (int i = 0; i < nStaves; ++i) {
        const CLocStave* pStave = m_rec.StavePtr(i);
        const StaveRecord* pRecord = pStave ? pStave->Record() : nullptr;
        if (!pRecord || pRecord->SampleCount() < 1)
            continue;
        const int nLines = SampleLineCount(pRecord->FirstSample());
        auto& lines = m_staves[std::size_t(i)];
        lines.assign(std::size_t(nLines), {});
        // Half the line spacing is the greatest height a run may have and still count as line:
        // spacing 20 gives 10.
        const int a = pRecord->w[kSwSpacing] / 2;
        std::vector<Point> points;
        for (int j = 0; j < nLines; ++j) {
            points.clear();
            for (int k = 0; k < pRecord->SampleCount(); ++k) {
                const std::int32_t* pSample = pRecord->Sample(k);
                // The clamp lets x equal the page width; TraceLine skips columns outside the
                // image.
                points.push_back({std::clamp(int(pSample[0]), 0, nWidth), std::clamp(StaveLineY(pSample, j), 0, nHeight)});
            }
            TraceLine(page, points, a, lines[std::size_t(j)]);
        }
    }
}

void CStaffLineMap::TraceLine(const CRleImage& page, const std::vector<Point>& points, int a, LineRuns& out)
{
    if (points.size() < 2)
        return;
    // How far, in rows, a line may lie from its expected row: a = 10 gives 6, a = 4 gives 2.
    int u = 2 * a / 3;
    if (u < 3)
        u = 2;
    struct Span
    {
        int top;
        int bottom; // exclusive
    };
    // Stands for a missing neighbour. Its height of 1000 fails the thin test for any a up to 1000,
    // so it is not chosen.
    const Span kFar{-3000, -2000};
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const Point p0 = points[k];
        const Point p1 = points[k + 1];
        const int d = p1.y - p0.y;
        // One more than the row difference, so that each row gets an equal share of columns. From
        // (0, 0) to (8, 2), s is 3 over 9: columns 0-2 expect row 0, 3-5 row 1, 6-7 row 2. A level
        // segment gets s = -1, which the division truncates to no shift.
        const int s = d > 0 ? std::abs(d) + 1 : -(std::abs(d) + 1);
        // The end column is left to the next segment, so a shared point is not traced twice; the
        // last point's own column gets no run.
        for (int x = p0.x; x < p1.x; ++x) {
            const int e = p0.y + (x - p0.x) * s / (p1.x - p0.x + 1);
            if (x < 0 || x >= page.Width())
                continue;
            std::int16_t y = std::int16_t(e);
            std::int16_t end = 0;
            Span taken{0, 0};
            bool bTaken = false;
            // Result 0 means the expected row is black and y and end bound that run; otherwise
            // they are used as the bounds of the white gap around it.
            if (page.ColumnRunAt(x, &y, &end) == 0) {
                taken = {y, end};
                bTaken = true;
            } else {
                const int nGapStart = y;
                const int nGapEnd = end;
                Span above = kFar;
                Span below = kFar;
                if (nGapStart - 1 >= 0 && nGapStart - 1 < page.Height()) {
                    std::int16_t py = std::int16_t(nGapStart - 1), pe = 0;
                    if (page.ColumnRunAt(x, &py, &pe) == 0)
                        above = {py, pe};
                }
                if (nGapEnd >= 0 && nGapEnd < page.Height()) {
                    std::int16_t py = std::int16_t(nGapEnd), pe = 0;
                    if (page.ColumnRunAt(x, &py, &pe) == 0)
                        below = {py, pe};
                }
                const bool bAboveThin = above.bottom - above.top < a;
                const bool bBelowThin = below.bottom - below.top < a;
                // Since bottom is exclusive, a run ending just above the expected row is at
                // distance 0, while one starting just below is at 1.
                const int nUp = e - above.bottom;
                const int nDown = below.top - e;
                if (bAboveThin && !bBelowThin) {
                    if (nUp <= u) {
                        taken = above;
                        bTaken = true;
                    }
                } else if (bAboveThin && bBelowThin) {
                    // With two thin neighbours the nearer wins and a tie goes to the upper one. If
                    // the nearer is out of reach, so is the other.
                    if (nDown >= nUp) {
                        if (nUp <= u) {
                            taken = above;
                            bTaken = true;
                        }
                    } else if (nDown <= u) {
                        taken = below;
                        bTaken = true;
                    }
                } else if (bBelowThin && nDown <= u) {
                    taken = below;
                    bTaken = true;
                }
            }
            // A taller run is a symbol crossing or touching the line; the column then stays
            // without a run.
            if (bTaken && taken.bottom - taken.top <= a)
                out.push_back(Run{x, taken.top, 1, taken.bottom - taken.top});
        }
    }
}

// Needs runs sorted by x; both ends of the result are inclusive. Runs at x = 5, 6, 9 asked for 6
// to 8 give (1, 1). The empty result (0, -1) makes a first-to-last loop run zero times.
std::pair<int, int> FindRunsInColumnRange(const CStaffLineMap::LineRuns& runs, int x0, int x1)
{
    const auto lo = std::lower_bound(runs.begin(), runs.end(), x0, [](const noveral::Rect& r, int x) { return r.x < x; });
    const auto hi = std::upper_bound(runs.begin(), runs.end(), x1, [](int x, const noveral::Rect& r) { return x < r.x; });
    if (lo >= hi)
        return {0, -1};
    return {int(lo - runs.begin()), int(hi - runs.begin()) - 1};
}

std::pair<int, int> CStaffLineMap::StaveRangeForRect(const noveral::Rect& rect) const
{
    const int x0 = rect.x;
    const int x1 = rect.x + rect.width - 1;
    const int n = StaveCount();
    int nFirst = -1;
    // Going down the list, which must run from top to bottom of the page, the first stave whose
    // bottom line reaches the rectangle's top row or lies below it. Staves with no bottom-line run
    // in these columns are passed over.
    for (int i = 0; i < n && nFirst < 0; ++i) {
        const auto& lines = m_staves[std::size_t(i)];
        if (lines.empty())
            continue;
        const LineRuns& bottom = lines.back();
        const auto range = FindRunsInColumnRange(bottom, x0, x1);
        if (range.second < range.first)
            continue;
        int nLowest = -1;
        for (int k = range.first; k <= range.second; ++k)
            nLowest = std::max(nLowest, bottom[std::size_t(k)].y + bottom[std::size_t(k)].height - 1);
        if (nLowest >= rect.y)
            nFirst = i;
    }
    int nLast = -1;
    // The mirror search from the list's end: the last stave whose top line starts at or above the
    // rectangle's bottom row.
    for (int i = n - 1; i >= 0 && nLast < 0; --i) {
        const auto& lines = m_staves[std::size_t(i)];
        if (lines.empty())
            continue;
        const LineRuns& top = lines.front();
        const auto range = FindRunsInColumnRange(top, x0, x1);
        if (range.second < range.first)
            continue;
        int nHighest = 1 << 30;
        for (int k = range.first; k <= range.second; ++k)
            nHighest = std::min(nHighest, top[std::size_t(k)].y);
        if (nHighest <= rect.y + rect.height - 1)
            nLast = i;
    }
    // A rectangle between two staves finds the lower one first and the
    // upper one last: no stave.
    if (nFirst < 0 || nLast < 0 || nFirst > nLast)
        return {-1, -2};
    return {nFirst, nLast};
}

// Appends to out without clearing it.
void CStaffLineMap::FindRunsInRect(const noveral::Rect& rect, std::vector<RunSpan>& out) const
{
    const auto staves = StaveRangeForRect(rect);
    const int x0 = rect.x;
    const int x1 = rect.x + rect.width - 1;
    const int y0 = rect.y;
    const int y1 = rect.y + rect.height;
    for (int i = staves.first; i <= staves.second; ++i) {
        const auto& lines = m_staves[std::size_t(i)];
        for (int j = 0; j < int(lines.size()); ++j) {
            const LineRuns& runs = lines[std::size_t(j)];
            const auto range = FindRunsInColumnRange(runs, x0, x1);
            int nStart = -1;
            for (int k = range.first; k <= range.second; ++k) {
                const Run& r = runs[std::size_t(k)];
                // Both intervals are half-open, so a run that merely touches the rectangle's edge
                // does not meet it.
                const bool bMeets = r.y < y1 && y0 < r.y + r.height;
                if (bMeets && nStart < 0)
                    nStart = k;
                // k is the first run that misses, hence the exclusive end. If runs 4, 5 and 7 of 3
                // to 7 meet, the spans are [4, 6) and [7, 8). Only indices count: a column without
                // a run does not split a span.
                if (!bMeets && nStart >= 0) {
                    out.push_back({i, j, nStart, k});
                    nStart = -1;
                }
            }
            if (nStart >= 0)
                out.push_back({i, j, nStart, range.second + 1});
        }
    }
}

} // namespace bv
