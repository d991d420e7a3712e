/*
 * Finds ledger lines by sliding a window along the first line position outside the stave and
 * keeping the places with dark rows, then predicting the next line from each hit until nothing
 * further turns up. ScanLedgerRow seeds the segment vector, ExtendLedgerRows appends to the same
 * vector while walking it, and GroupLedgerSegments sorts the rectangles by columns. The order
 * matters, since each extension needs the meanY and lineY stored by the step before. LedgerRun
 * does the merging for both walks and must be flushed at the end, or its last segment is lost.
 */
#include "LedgerSegments.h"

#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace {

// Segments a walk may produce at most (a guard against a page of ink).
constexpr std::size_t kMaxLedgerSegments = 4096;

bool LedgerRectsOverlap(const RectXYWH& a, const RectXYWH& b)
{
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

RectXYWH LedgerUnion(const RectXYWH& a, const RectXYWH& b)
{
    const int l = std::min(a.left, b.left), t = std::min(a.top, b.top);
    const int r = std::max(a.left + a.width, b.left + b.width), bt = std::max(a.top + a.height, b.top + b.height);
    return RectXYWH(l, t, r - l, bt - t);
}

int LedgerSpacing(const CStaveParams& params)
{
    return params.m_pStave ? params.m_pStave->w[kSwSpacing] : 0;
}

LinesAtX LedgerLinesAt(const CStaveParams& params, int x)
{
    LinesAtX lines{};
    lines.w[0] = x;
    if (params.m_pStave)
        GetStaveLinesAt(lines, *params.m_pStave);
    return lines;
}

// The running segment of a scan: merges a band into it or starts anew.
struct LedgerRun
{
    LedgerSegment g;
    bool used = false;

    void Take(const RectXYWH& band, int meanY, int lineY, std::vector<LedgerSegment>& out)
    {
        // Successive windows lie two columns apart, so hits on one line normally overlap and
        // merge. The averages round up and give the newest band half the weight: 100 followed by
        // 103 gives 102.
        if (used && LedgerRectsOverlap(g.rect, band)) {
            g.rect = LedgerUnion(g.rect, band);
            g.meanY = (g.meanY + meanY + 1) / 2;
            g.lineY = (g.lineY + lineY + 1) / 2;
            return;
        }
        Flush(out);
        g.rect = band;
        g.meanY = meanY;
        g.lineY = lineY;
        used = true;
    }
    void Flush(std::vector<LedgerSegment>& out)
    {
        // Segments past the cap are dropped, which also ends ExtendLedgerRows, whose loop runs
        // only as long as the vector keeps growing.
        if (used && out.size() < kMaxLedgerSegments)
            out.push_back(g);
        used = false;
    }
};

// The index of the stave record the parameters belong to, -1 when not in
// the page's list.
int LedgerStaveIndex(const CPageRecognizer& rec, const CStaveParams& params)
{
    const StaveList* pList = rec.Staves();
    if (!pList || !params.m_pStave)
        return -1;
    const std::ptrdiff_t k = params.m_pStave - pList->records;
    return k >= 0 && k < pList->count && k < kMaxStaves ? int(k) : -1;
}

// Whether y lies inside or beyond the neighbouring stave on the side of the
// walk, at column x.
bool LedgerReachesNeighbour(const CPageRecognizer& rec, int nStave, bool bAbove, int x, int y)
{
    const StaveList* pList = rec.Staves();
    if (!pList || nStave < 0)
        return false;
    // Relies on the list holding the staves from top to bottom.
    const int k = bAbove ? nStave - 1 : nStave + 1;
    if (k < 0 || k >= pList->count || k >= kMaxStaves)
        return false;
    LinesAtX lines{};
    lines.w[0] = x;
    GetStaveLinesAt(lines, pList->records[k]);
    const int n = SampleLineCount(lines.w);
    if (n == 0)
        return false;
    return bAbove ? y < StaveLineY(lines.w, n - 1) : y > StaveLineY(lines.w, 0);
}

} // namespace

bool DarkRowBand(const CPageRecognizer& rec, const RectXYWH& window, const CStaveParams& params, RectXYWH& band,
                 int& meanY)
{
    (void)params;
    band = RectXYWH();
    meanY = 0;
    if (window.width <= 0 || window.height < 2)
        return false;
    long long sumY = 0;
    int n = 0;
    for (int j = 0; j <= window.height - 2; ++j) {
        const RectXYWH strip(window.left, window.top + j, window.width, 2);
        const long long count = rec.m_runPage.ColumnProfileBetween(strip, nullptr);
        // The division truncates, so a strip 30 wide with 42 of its 60 pixels black gives exactly
        // 700 and is skipped, while 43 gives 716 and counts.
        if (count * 1000 / (2LL * window.width) <= 700)
            continue;
        band = n == 0 ? strip : LedgerUnion(band, strip);
        sumY += window.top + j;
        ++n;
    }
    if (n == 0)
        return false;
    meanY = int(sumY / n);
    return true;
}

void ScanLedgerRow(const CPageRecognizer& rec, int a, int b, bool bAbove, const CStaveParams& params,
                   std::vector<LedgerSegment>& segments)
{
    const int s = LedgerSpacing(params);
    if (s <= 0)
        return;
    const int e = (3 * s + 1) / 2, f = (s + 2) / 4;
    LedgerRun run;
    for (int x = a; x < b - e + 1; x += 2) {
        const LinesAtX lines = LedgerLinesAt(params, x);
        const int n = SampleLineCount(lines.w);
        if (n == 0)
            continue;
        // With five lines this asks for position -2 or 10, one line space beyond the outer line.
        const int target = StavePositionY(lines.w, bAbove ? -2 : 2 * n);
        const int outer = StaveLineY(lines.w, bAbove ? 0 : n - 1);
        // For a spacing of 20 the window is 30 wide and 11 high, centred on the target so that a
        // slightly displaced line still falls inside.
        int wx = x, wy = target - f, ww = e, wh = 2 * f + 1;
        rec.ClipRectToPage(wx, wy, ww, wh);
        if (ww <= 0 || wh <= 0)
            continue;
        RectXYWH band;
        int meanY = 0;
        if (DarkRowBand(rec, RectXYWH(wx, wy, ww, wh), params, band, meanY))
            run.Take(band, meanY, outer, segments);
    }
    run.Flush(segments);
}

void ExtendLedgerRows(const CPageRecognizer& rec, bool bAbove, const CStaveParams& params,
                      std::vector<LedgerSegment>& segments)
{
    const int s = LedgerSpacing(params);
    if (s <= 0)
        return;
    const int e = (3 * s + 1) / 2, f = (s + 2) / 4;
    const int nStave = LedgerStaveIndex(rec, params);
    // Segments appended on the way are visited too.
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // A copy is needed because flushing the run appends to the vector and may move its
        // elements.
        const LedgerSegment S = segments[i];
        if (S.rect.width < e)
            continue;
        LedgerRun run;
        for (int x = S.rect.left; x <= S.rect.left + S.rect.width - e; x += 2) {
            // Mirrors the previous line about this one: a segment at 80 found from a line at 100
            // predicts the next at 60, so the walk follows the measured gap instead of the nominal
            // spacing.
            const RectXYWH window(x, 2 * S.meanY - S.lineY - f, e, 2 * f + 1);
            if (!rec.IsRectInPage(window.left, window.top, window.width, window.height))
                continue;
            RectXYWH band;
            int meanY = 0;
            if (!DarkRowBand(rec, window, params, band, meanY))
                continue;
            // Less than half a spacing away is taken as the same line found again.
            if (std::abs(S.meanY - meanY) < (s + 1) / 2 || meanY < 0 || meanY >= rec.PageHeight())
                continue;
            if (LedgerReachesNeighbour(rec, nStave, bAbove, band.left + band.width / 2, meanY))
                continue;
            run.Take(band, meanY, S.meanY, segments);
        }
        run.Flush(segments);
    }
}

void GroupLedgerSegments(const std::vector<LedgerSegment>& segments, LedgerGroups& groups)
{
    // Grouping starts from an empty list, so rectangles already in groups from another call are
    // not joined with these.
    LedgerGroups own;
    for (const LedgerSegment& seg : segments) {
        const int l = seg.rect.left, r = seg.rect.left + seg.rect.width;
        bool placed = false;
        // The first group with a member sharing a column takes the segment, and groups are not
        // joined afterwards: with groups at 10 to 40 and 60 to 90, a segment from 30 to 70 goes to
        // the first.
        for (auto& group : own) {
            for (const RectXYWH& m : group)
                if (m.left < r && l < m.left + m.width) {
                    placed = true;
                    break;
                }
            if (placed) {
                group.push_back(seg.rect);
                break;
            }
        }
        if (!placed)
            own.push_back({seg.rect});
    }
    for (auto& group : own)
        groups.push_back(std::move(group));
}

void FindLedgerSegments(const CPageRecognizer& rec, int a, int b, bool bAbove, const CStaveParams& params,
                        LedgerGroups& groups)
{
    std::vector<LedgerSegment> segments;
    ScanLedgerRow(rec, a, b, bAbove, params, segments);
    ExtendLedgerRows(rec, bAbove, params, segments);
    GroupLedgerSegments(segments, groups);
}

} // namespace bv
