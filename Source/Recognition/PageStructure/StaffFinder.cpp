// Staff detection: the page's long horizontal runs (the staff-line
// candidates), their ends, merging and spacing.
#include "Recognition/PageStructure/StaffCommon.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace bv {

namespace {

// A row with its runs in ascending, non-overlapping order is what RunSpanAt relies on when it
// measures gaps as the next s minus the previous e.
struct Run
{
    int s, e; // [s, e)
};

// Black runs of row y clipped to the width.
std::vector<Run> RowRunList(const CPageRecognizer& rec, int y)
{
    std::vector<Run> runs;
    // A row without run data gives an empty list, which callers treat as a white row.
    const std::int16_t* r = rec.m_runPage.RowRuns(y);
    if (!r)
        return runs;
    // The length word is read as unsigned, so a row whose word count exceeds 32767 does not turn
    // negative and end the loop at once.
    const int length = std::uint16_t(r[0]);
    const int width = rec.PageWidth();
    // Start and end pairs begin at word 8, and the i + 1 test keeps a half pair from being read: a
    // length of 12 gives the pairs at 8 and 10. Starts ascend, so the first one at or past the
    // width ends the scan.
    for (int i = 8; i + 1 < length; i += 2) {
        const int s = r[i], e = std::min<int>(r[i + 1], width);
        if (s >= width)
            break;
        if (e > s)
            runs.push_back({s, e});
    }
    return runs;
}

// Takes the total kept in the row's third word instead of adding up runs, which makes it cheap
// enough for the row scan to call on each row. A missing row counts as white.
int RowTotalBlack(const CPageRecognizer& rec, int y)
{
    const std::int16_t* r = rec.m_runPage.RowRuns(y);
    return r ? r[2] : 0;
}

// GlobalFree returns null on success, so the handle is cleared by the same call that frees it, and
// passing a null handle is harmless. The pointer goes with it because it refers to the freed
// block.
template <typename T>
void FreeTable(HGLOBAL& h, T*& p)
{
    h = GlobalFree(h);
    p = nullptr;
}

} // namespace

namespace {

// Counts of the window's columns (or rows), clipped to the page.
Profile WindowCounts(const CPageRecognizer& rec, int left, int top, int right, int bottom, bool bColumns)
{
    Profile p;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, rec.PageWidth());
    bottom = std::min(bottom, rec.PageHeight());
    const int from = bColumns ? left : top, to = bColumns ? right : bottom;
    // Set before the empty return, so that even an empty profile has a position and the
    // rightmost-column searches can answer lo - 1.
    p.lo = from;
    if (left >= right || top >= bottom)
        return p;
    long sum = 0;
    // Starts above any possible count so the first value replaces it. An empty window has already
    // returned by now and keeps a min of 0.
    p.min = 1 << 30;
    for (int i = from; i < to; ++i) {
        const int v = bColumns ? ColumnBlack(rec, i, top, bottom) : RowBlack(rec, i, left, right);
        p.c.push_back(v);
        sum += v;
        p.min = std::min(p.min, v);
        p.max = std::max(p.max, v);
    }
    // The mean is cut down to a whole number: counts 3, 4 and 4 give 11 / 3 = 3. The divisor
    // cannot be 0 after the empty check.
    p.mean = int(sum / (to - from));
    return p;
}

} // namespace

Profile ColumnCounts(const CPageRecognizer& rec, int left, int top, int right, int bottom)
{
    return WindowCounts(rec, left, top, right, bottom, true);
}

// Slides three columns of row flags across the window and counts the rows where at least one of
// them is set. A stroke with 10 rows in column 5 and the next 10 in column 6 counts 20 in both,
// where ColumnCounts would give 10 each; columns 4 and 7 then count 10.
Profile StrokeColumnCounts(const CPageRecognizer& rec, int left, int top, int right, int bottom)
{
    Profile p;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, rec.PageWidth());
    bottom = std::min(bottom, rec.PageHeight());
    p.lo = left;
    if (left >= right || top >= bottom)
        return p;
    const int h = bottom - top;
    // Inked rows of the columns left - 1 to right, one row of flags each.
    auto inked = [&](int x) {
        std::vector<std::uint8_t> rows(std::size_t(h), 0);
        // A neighbour off the page counts as white. A neighbour outside the window but still on
        // the page does contribute its ink.
        if (x < 0 || x >= rec.PageWidth())
            return rows;
        const std::int16_t* runs = rec.m_runPage.ColumnRuns(x);
        for (int y = 0; y < h; ++y)
            rows[std::size_t(y)] = runs && CRleImage::CountBlackInLine(top + y, top + y + 1, runs) > 0 ? 1 : 0;
        return rows;
    };
    std::vector<std::uint8_t> before = inked(left - 1), at = inked(left);
    long sum = 0;
    p.min = 1 << 30;
    for (int x = left; x < right; ++x) {
        const std::vector<std::uint8_t> after = inked(x + 1);
        int v = 0;
        for (int y = 0; y < h; ++y)
            v += (before[std::size_t(y)] | at[std::size_t(y)] | after[std::size_t(y)]) ? 1 : 0;
        p.c.push_back(v);
        sum += v;
        p.min = std::min(p.min, v);
        p.max = std::max(p.max, v);
        // The flags move along by one column, so each step has to decode just the column at x + 1.
        before = std::move(at);
        at = after;
    }
    p.mean = int(sum / (right - left));
    return p;
}

Profile RowCounts(const CPageRecognizer& rec, int left, int top, int right, int bottom)
{
    return WindowCounts(rec, left, top, right, bottom, false);
}

// Searches from the right end, so the first hit is the answer. With no hit, or an empty profile,
// the result lies one before the first column.
int RightmostColumnAtLeast(const Profile& p, int level)
{
    for (int i = int(p.c.size()) - 1; i >= 0; --i)
        if (p.c[std::size_t(i)] >= level)
            return p.lo + i;
    return p.lo - 1;
}

int RightmostColumnBelow(const Profile& p, int level)
{
    for (int i = int(p.c.size()) - 1; i >= 0; --i)
        if (p.c[std::size_t(i)] < level)
            return p.lo + i;
    return p.lo - 1;
}

// Returns the length of the black stretch around column x of row y and puts its exclusive end in
// *pEnd, so the start is *pEnd minus the result. Small white gaps beside a short run may be
// bridged, taking in at most two runs on either side. On white paper the result is 0 and *pEnd
// stays x.
int RunSpanAt(const CPageRecognizer& rec, int y, int x, int* pEnd)
{
    const int dpi = rec.m_nDpi;
    *pEnd = x;
    if (x < 0 || x >= rec.PageWidth())
        return 0;
    const std::vector<Run> runs = RowRunList(rec, y);
    const int n = int(runs.size());
    int i = 0;
    // Stops at the first run that ends right of x: either the run holding x or the one after the
    // gap x lies in.
    while (i < n && runs[std::size_t(i)].e <= x)
        ++i;
    // x lies right of the last run or left of the first, so there is no pair of runs to bridge.
    if (i == n || (i == 0 && x < runs[0].s))
        return 0;
    auto len = [&runs](int k) { return runs[std::size_t(k)].e - runs[std::size_t(k)].s; };
    auto gapBefore = [&runs](int k) { return runs[std::size_t(k)].s - runs[std::size_t(k - 1)].e; };
    if (x < runs[std::size_t(i)].s) {
        // In the white gap between runs i - 1 and i.
        const int g = gapBefore(i);
        // A gap is bridged when it is under dpi / 32 and both neighbours are at least twice as
        // long. At 320 dpi a gap of 9 needs neighbours of 18 or more, and a gap of 10 stays white.
        // Gaps near either end of the row's run list are left alone.
        if (i - 1 >= 1 && n - 1 - i >= 3 && g < dpi / 32 && len(i - 1) >= 2 * g && len(i) >= 2 * g &&
            len(i - 1) + len(i) >= 3 * g) {
            *pEnd = runs[std::size_t(i)].e;
            return runs[std::size_t(i)].e - runs[std::size_t(i - 1)].s;
        }
        return 0;
    }
    int first = i, last = i;
    // A run longer than dpi / 8 is reported as it is; a shorter one may be a piece of a broken
    // line. The index tests also guarantee that runs i - 2 and i + 2 exist, which the steps below
    // read without further checks.
    if (i >= 2 && n - 1 - i >= 3 && len(i) <= dpi / 8) {
        int black = len(i), gaps = 0;
        const int gl = gapBefore(i);
        if (gl < dpi / 16 && gl < 2 * len(i) && gl < 2 * len(i - 1)) {
            first = i - 1;
            black += len(i - 1);
            gaps += gl;
            const int gl2 = gapBefore(i - 1);
            // The second step outwards also asks that the run just joined be at least dpi / 16
            // long, so a chain of specks does not carry the span further.
            if (len(i - 1) >= dpi / 16 && gl2 < dpi / 16 && gl2 < 2 * len(i - 1)) {
                first = i - 2;
                black += len(i - 2);
                gaps += gl2;
            }
        }
        // The first gap to the right must be under dpi / 32, half of what the left side allows, so
        // the test is not symmetric.
        const int gr = gapBefore(i + 1);
        if (gr < dpi / 32 && gr < 2 * len(i) && gr < 2 * len(i + 1)) {
            last = i + 1;
            black += len(i + 1);
            gaps += gr;
            const int gr2 = gapBefore(i + 2);
            if (len(i + 2) >= dpi / 16 && gr2 < dpi / 16 && gr2 < 2 * len(i + 1) && gr2 < 2 * len(i)) {
                last = i + 2;
                black += len(i + 2);
                gaps += gr2;
            }
        }
        // A joined span must hold more black than white, or it falls back to the single run. At
        // 320 dpi, three runs of 4 with gaps of 7 pass both gap tests but give 12 black against 14
        // white, so the result is 4.
        if (black <= gaps)
            first = last = i;
    }
    *pEnd = runs[std::size_t(last)].e;
    return runs[std::size_t(last)].e - runs[std::size_t(first)].s;
}

namespace {

// An off-centre band's covered part is centred on the window, not on its
// ink: an end left on paper moves onto the nearest black run of its row
// towards the other end (no later step pulls an end in).
void PutEndsOnInk(const CPageRecognizer& rec, std::int16_t* run)
{
    int end = 0;
    // The left end is tested at its own column, the right end further down at one column less,
    // because the right end is exclusive.
    if (RunSpanAt(rec, run[kLrLeftY], run[kLrLeftX], &end) == 0)
        for (const Run& r : RowRunList(rec, run[kLrLeftY]))
            if (r.s > run[kLrLeftX] && r.s < run[kLrRightX]) {
                // Runs come in ascending order, so the first match is the nearest one. If no run
                // starts between the two ends, the end stays where it was.
                run[kLrLeftX] = std::int16_t(r.s);
                break;
            }
    if (RunSpanAt(rec, run[kLrRightY], run[kLrRightX] - 1, &end) == 0) {
        const std::vector<Run> runs = RowRunList(rec, run[kLrRightY]);
        // Walks backwards so that the first match is the run end nearest to the old right end.
        for (auto r = runs.rbegin(); r != runs.rend(); ++r)
            if (r->e < run[kLrRightX] && r->e > run[kLrLeftX]) {
                run[kLrRightX] = std::int16_t(r->e);
                break;
            }
    }
    // The covered range has to stay within the ends, which may just have moved inwards.
    run[kLrCoverLeft] = std::max(run[kLrCoverLeft], run[kLrLeftX]);
    run[kLrCoverRight] = std::min(run[kLrCoverRight], run[kLrRightX]);
}

} // namespace

// Reads one line's band of rows from nFirstRow and adds at most one run to the table. The central
// window is [b, b + 2a), the wide one reaches a further on both sides. Returns the number of rows
// taken, 0 when the first row does not qualify, or -1 when the table is full. The band ends after
// an eighth of the large unit at the latest.
int ReadLineBand(CPageRecognizer& rec, int nFirstRow, LongRunTable& table, int a, int b)
{
    const int height = rec.PageHeight(), unit = rec.m_nSmallUnit;
    const int limit = nFirstRow + rec.m_nLargeUnit / 8;
    std::int16_t* h = table.Header();
    std::int16_t* run = nullptr;
    bool offCentre = false;
    int y = nFirstRow;
    for (; y < height && y < limit; ++y) {
        int c = RowBlack(rec, y, b, b + 2 * a);
        const int t = RowBlack(rec, y, b - a, b + 3 * a);
        // A row belongs to the band when over half the central window is black. Once the band has
        // been found off centre, the wide window must hold more than a as well.
        if (c > a) {
            if (offCentre && t <= a)
                break;
        } else {
            if (t <= a)
                break;
            // The wide window has enough black but the centre holds less than half of it, so the
            // line lies mostly to one side. The flag then holds for the rest of the band.
            if (2 * c < t)
                offCentre = true;
            if (!offCentre)
                break;
            // Half the wide count stands in for the central one. With a = 100, c = 40 and t = 150,
            // the test 80 < 150 marks the band off centre and c becomes 75.
            c = t / 2;
        }
        // Places a stretch about c wide in the middle of the window, whatever the ink's real
        // position. With a = 100 and c = 75, half is 62 and the stretch runs from b + 62 to b +
        // 138.
        const int half = (2 * a - c) / 2;
        const int lo = b + half, hi = b + 2 * a - half;
        if (!run) {
            // While rows are being scanned the count word holds the plain number of runs;
            // ScanRowsForLongRuns turns it into the finished form afterwards.
            const int k = h[kLrCount] + 1;
            if (k > kMaxLongRuns)
                return -1;
            h[kLrCount] = std::int16_t(k);
            run = table.Run(k);
            std::fill(run, run + kLongRunWords, std::int16_t(0));
            run[kLrLeftX] = run[kLrCoverLeft] = std::int16_t(lo);
            run[kLrRightX] = run[kLrCoverRight] = std::int16_t(hi);
            run[kLrLeftY] = run[kLrRightY] = run[kLrRepRow] = run[kLrFirstRow] = std::int16_t(y);
        } else if (hi - lo > run[kLrCoverRight] - run[kLrCoverLeft]) {
            run[kLrLeftX] = run[kLrCoverLeft] = std::int16_t(lo);
            run[kLrRightX] = run[kLrCoverRight] = std::int16_t(hi);
            run[kLrLeftY] = run[kLrRightY] = run[kLrRepRow] = std::int16_t(y);
        }
    }
    if (run) {
        // Ends are searched a little below the representative row too, since a sloping line leaves
        // the band's rows towards its ends.
        const int last = std::min(run[kLrRepRow] + unit, height - 1);
        // The longest run at up to three positions (the next one is tried
        // while the run found is shorter than a): its length and end.
        auto longest = [&](int row, std::initializer_list<int> positions, int* pEnd) {
            int best = 0;
            for (int pos : positions) {
                int end = 0;
                const int l = RunSpanAt(rec, row, pos, &end);
                if (l > best)
                    best = l, *pEnd = end;
                if (best >= a)
                    break;
            }
            return best;
        };
        for (int row = nFirstRow; row <= last; ++row) {
            int end = 0;
            int best = longest(row, {b - unit, b - a / 4, b - a / 2}, &end);
            // Probes just outside the window can push an end outwards but not inwards, and a span
            // no longer than a is ignored. The end's own row is stored with it, so left and right
            // may lie on different rows.
            if (best > a && end - best < run[kLrLeftX]) {
                run[kLrLeftX] = std::int16_t(end - best);
                run[kLrLeftY] = std::int16_t(row);
            }
            best = longest(row, {b + 2 * a + unit, b + 2 * a + a / 4, b + 2 * a + a / 2}, &end);
            if (best > a && end > run[kLrRightX]) {
                run[kLrRightX] = std::int16_t(end);
                run[kLrRightY] = std::int16_t(row);
            }
        }
        if (offCentre)
            PutEndsOnInk(rec, run);
        // The product reaches unit when both ends are displaced the same way from the stored rows.
        // With unit 4, first and representative row 100, left end on 102 and right end on 103, it
        // is 3 * 2 = 6 and both rows become 102. Ends displaced in opposite directions give a
        // negative product and change nothing.
        if (unit <= (run[kLrRightY] - run[kLrFirstRow]) * (run[kLrLeftY] - run[kLrRepRow]))
            run[kLrFirstRow] = run[kLrRepRow] = std::int16_t((run[kLrLeftY] + run[kLrRightY]) / 2);
    }
    return y - nFirstRow;
}

namespace {

// Rows from nFirstRow down, the central window starting at b; heavy rows near
// the top and bottom are skipped.
int ScanRowsForLongRuns(CPageRecognizer& rec, LongRunTable& table, int nFirstRow, int b)
{
    const int width = rec.PageWidth(), height = rec.PageHeight();
    const int unit = rec.m_nSmallUnit, sixth = rec.m_nLargeUnit;
    const int a = 2 * sixth;
    const int heavy = width / 4 + width / 2;
    std::int16_t* h = table.Header();
    h[kLrCount] = 0;
    for (int y = nFirstRow; y < height - unit;) {
        const int black = RowTotalBlack(rec, y);
        const bool edge = y < sixth + 2 * unit || y >= height - 2 * unit - sixth;
        // Near the top and bottom, rows over about three quarters black are passed over. Rows with
        // less than a sixth of black can be skipped anywhere, because a band needs more than twice
        // that within its window.
        if ((edge && black > heavy) || black < sixth) {
            ++y;
            continue;
        }
        // Rows black over half the width stacked over a sixth of an inch are
        // a black area (a binding's or a lid's shadow cut to black, whole or
        // in streaks), not lines: their runs would make the line distance
        // theirs. A line with heavy beams along it stacks under two spacings.
        if (black > width / 2) {
            int end = y + 1;
            while (end < height - unit && RowTotalBlack(rec, end) > width / 2)
                ++end;
            // A thinner stack is not skipped and goes on to ReadLineBand like other rows.
            if (end - y > sixth) {
                y = end;
                continue;
            }
        }
        const int n = ReadLineBand(rec, y, table, a, b);
        if (n < 0)
            return -1;
        // A row that started no band returns 0, so the step of at least one row keeps the loop
        // moving.
        y += std::max(n, 1);
    }
    // The finished table stores one more than its number of runs, and 0 when empty: three runs are
    // stored as 4. Code that rewrites the table has to keep this form in both count words.
    if (h[kLrCount] >= 1 && table.Run(1)[kLrRightX] != 0)
        ++h[kLrCount];
    h[kLrCountCopy] = h[kLrCount];
    return table.Runs();
}

void UpdateMeanLength(LongRunTable& table)
{
    std::int16_t* h = table.Header();
    // An empty table keeps its old mean and avoids a division by zero.
    if (h[kLrCount] <= 0)
        return;
    long sum = 0;
    for (int k = 1; k <= table.Runs(); ++k)
        sum += table.Run(k)[kLrRightX] - table.Run(k)[kLrLeftX];
    h[kLrMeanLength] = std::int16_t(sum / h[kLrCount]);
}

// Follows one end up and down for at most unit rows each; true when moved.
bool ExtendLongRunEnd(CPageRecognizer& rec, std::int16_t* run, bool bRight)
{
    const int unit = rec.m_nSmallUnit, twelfth = rec.m_nDpi / 12, sixth = rec.m_nLargeUnit;
    const int height = rec.PageHeight();
    const int x0 = bRight ? run[kLrRightX] : run[kLrLeftX];
    const int y0 = bRight ? run[kLrRightY] : run[kLrLeftY];
    int reach[2], row[2];
    // Both passes start from the same original end, one going up and one down, and the one that
    // reaches further outwards wins.
    for (int pass = 0; pass < 2; ++pass) {
        const int dir = pass == 0 ? -1 : 1;
        int x = x0, yEnd = y0;
        for (int step = 0, y = y0; step <= unit && y >= 0 && y < height;) {
            bool moved = false;
            // Tries the end itself, then a twelfth and a sixth of an inch beyond it, so the line
            // can be picked up again across a gap. The exclusive right end is probed at x - 1, the
            // left one at x.
            for (int off : {0, twelfth, sixth}) {
                const int pos = bRight ? (off == 0 ? x - 1 : x + off) : x - off;
                int end = 0;
                const int len = RunSpanAt(rec, y, pos, &end);
                const int start = end - len;
                // The span must be longer than a twelfth and pass the present end. As x therefore
                // moves strictly outwards, retrying the same row after a move cannot go on for
                // ever.
                if (len > twelfth && (bRight ? end > x : start < x)) {
                    x = bRight ? end : start;
                    yEnd = y;
                    moved = true;
                    break;
                }
            }
            if (!moved) {
                y += dir;
                // Steps count changes of row, not moves along a row, so an end can travel far
                // sideways while drifting at most unit rows.
                ++step;
            }
        }
        reach[pass] = x;
        row[pass] = yEnd;
    }
    // Ties go to the downward pass.
    const bool up = bRight ? reach[0] > reach[1] : reach[0] < reach[1];
    const int x = up ? reach[0] : reach[1], y = up ? row[0] : row[1];
    if (x == x0 && y == y0)
        return false;
    (bRight ? run[kLrRightX] : run[kLrLeftX]) = std::int16_t(x);
    (bRight ? run[kLrRightY] : run[kLrLeftY]) = std::int16_t(y);
    return true;
}

} // namespace

// nSide 0 extends left ends, 1 right ends, and any other value both. The mean length is refreshed
// if some end moved.
void ExtendLongRuns(CPageRecognizer& rec, LongRunTable& table, int nSide)
{
    bool changed = false;
    for (int k = 1; k <= table.Runs(); ++k) {
        if (nSide != 1)
            changed |= ExtendLongRunEnd(rec, table.Run(k), false);
        if (nSide != 0)
            changed |= ExtendLongRunEnd(rec, table.Run(k), true);
    }
    if (changed)
        UpdateMeanLength(table);
}

// Removes runs of nLimit or shorter and closes the gaps in place, keeping the order. Since kept is
// at most k, a copy cannot overwrite a run still to be read. The stored mean is left as it was.
void DropShortLongRuns(LongRunTable& table, int nLimit)
{
    int kept = 0;
    for (int k = 1; k <= table.Runs(); ++k) {
        const std::int16_t* run = table.Run(k);
        if (run[kLrRightX] - run[kLrLeftX] <= nLimit)
            continue;
        ++kept;
        if (kept != k)
            std::memcpy(table.Run(kept), run, sizeof(std::int16_t) * kLongRunWords);
    }
    table.Header()[kLrCount] = std::int16_t(kept ? kept + 1 : 0);
    table.Header()[kLrCountCopy] = table.Header()[kLrCount];
}

// Takes the commonest distance between neighbouring long runs as the line distance and derives
// from it how close two runs must be to count as one line. Without a usable distance both values
// come from the resolution alone.
void EstimateLineDistance(CPageRecognizer& rec, LongRunTable& table, int* pMerge)
{
    const int dpi = rec.m_nDpi, unit = rec.m_nSmallUnit, width = rec.PageWidth();
    struct Cluster
    {
        int value, count;
    };
    std::vector<Cluster> clusters;
    for (int k = 1; k < table.Runs(); ++k) {
        const std::int16_t* p = table.Run(k);
        const std::int16_t* q = table.Run(k + 1);
        if (p[kLrRightX] - p[kLrLeftX] <= width / 4 || q[kLrRightX] - q[kLrLeftX] <= width / 4)
            continue;
        // Averages the distance at the two ends, which evens out a pair that is not quite
        // parallel. Distances of unit or less, or of dpi / 8 or more, are not taken as line
        // distances.
        const int d = ((q[kLrLeftY] - p[kLrLeftY]) + (q[kLrRightY] - p[kLrRightY])) / 2;
        if (d <= unit || d >= dpi / 8)
            continue;
        bool joined = false;
        for (Cluster& c : clusters)
            if (std::abs(c.value - d) <= (unit + 1) / 2) {
                // The value moves halfway to each new member whatever the count, so later pairs
                // weigh more: 20 joined by 22 becomes 21.
                c.value = (c.value + d + 1) / 2;
                ++c.count;
                joined = true;
                break;
            }
        if (!joined && clusters.size() < 20)
            clusters.push_back({d, 1});
    }
    // With the values ascending and a strict comparison of counts below, a tie goes to the smaller
    // distance.
    std::stable_sort(clusters.begin(), clusters.end(), [](const Cluster& x, const Cluster& y) { return x.value < y.value; });
    const Cluster* best = nullptr;
    for (const Cluster& c : clusters)
        if (3 * c.value > 2 * unit && (!best || c.count > best->count))
            best = &c;
    int d;
    if (best) {
        // Keeps about three quarters of the distance, then takes off unit for the merge limit. A
        // distance of 20 gives 20 - 22 / 4 = 15, and with unit 3 the limit is 12.
        d = best->value - (best->value + 2) / 4;
        *pMerge = d - unit;
    } else {
        int k = 0;
        if (dpi > 512)
            k = (dpi / 64) / 8 * 8;
        else if (dpi >= 306)
            k = (dpi / 64) / 4 * 4;
        else if (dpi < 206)
            k = -2;
        // At 300 dpi k stays 0 and the result is 2 + 9 = 11; at 200 dpi it is 1 + 6 + 2 = 9; at
        // 600 dpi k is 8 and it is 4 + 18 - 8 = 14.
        d = dpi / 128 + dpi / 32 - k;
        *pMerge = d;
    }
    table.Header()[kLrMergeDistance] = std::int16_t(d);
}

// Compares each run with the last one kept, at the left end, the right end and the representative
// row. Of two runs on one line the longer survives whole; their ends are not combined. The table
// must be in row order.
void MergeLineRuns(LongRunTable& table, int nMerge)
{
    const int n = table.Runs();
    if (n == 0)
        return;
    const int near = std::max(nMerge - nMerge / 4, 5);
    auto score = [near, nMerge](int diff) {
        diff = std::abs(diff);
        return diff < near ? 0 : (diff < nMerge ? 1 : 2);
    };
    int kept = 1;
    for (int k = 2; k <= n; ++k) {
        std::int16_t* last = table.Run(kept);
        const std::int16_t* run = table.Run(k);
        const int sum = score(run[kLrLeftY] - last[kLrLeftY]) + score(run[kLrRightY] - last[kLrRightY]) +
                        score(run[kLrRepRow] - last[kLrRepRow]);
        // Runs stay apart when at least two of the three differences reach nMerge and the third
        // reaches near. With nMerge 12, near is 9: differences of 12, 12 and 8 score 4 and merge,
        // while 13, 13 and 10 score 5 and stay apart.
        if (sum <= 4) {
            if (run[kLrRightX] - run[kLrLeftX] > last[kLrRightX] - last[kLrLeftX])
                std::memcpy(last, run, sizeof(std::int16_t) * kLongRunWords);
        } else {
            ++kept;
            if (kept != k)
                std::memcpy(table.Run(kept), run, sizeof(std::int16_t) * kLongRunWords);
        }
    }
    table.Header()[kLrCount] = std::int16_t(kept + 1);
    table.Header()[kLrCountCopy] = table.Header()[kLrCount];
}

// Groups the distances between neighbouring runs, stores the two commonest as spacings, and then
// drops runs that lie far from both neighbours.
void EstimateStaveSpacing(CPageRecognizer& rec, LongRunTable& table)
{
    const int dpi = rec.m_nDpi, unit = rec.m_nSmallUnit, sixth = rec.m_nLargeUnit;
    struct Cluster
    {
        int value, count;
    };
    std::vector<Cluster> clusters;
    const int tolerance = std::max(unit, 3);
    for (int k = 1; k < table.Runs(); ++k) {
        const std::int16_t* p = table.Run(k);
        const std::int16_t* q = table.Run(k + 1);
        const int dl = q[kLrLeftY] - p[kLrLeftY], dr = q[kLrRightY] - p[kLrRightY], dm = q[kLrRepRow] - p[kLrRepRow];
        const int s = (dl + dr + dm + 1) / 3;
        bool joined = false;
        for (Cluster& c : clusters)
            if (std::abs(c.value - dl) <= tolerance && std::abs(c.value - dr) <= tolerance &&
                std::abs(c.value - dm) <= tolerance) {
                c.value = (c.value * c.count + s) / (c.count + 1);
                ++c.count;
                joined = true;
                break;
            }
        if (joined)
            continue;
        if (clusters.size() < 10) {
            clusters.push_back({s, 1});
        } else {
            // With ten groups in use, the one with the fewest members gives way, so stray
            // distances early on the page cannot block a spacing that appears later.
            auto smallest = std::min_element(clusters.begin(), clusters.end(),
                                             [](const Cluster& x, const Cluster& y) { return x.count < y.count; });
            *smallest = {s, 1};
        }
    }
    int first = -1, second = -1;
    for (int i = 0; i < int(clusters.size()); ++i)
        if (first < 0 || clusters[std::size_t(i)].count >= clusters[std::size_t(first)].count)
            first = i;
    for (int i = 0; i < int(clusters.size()); ++i)
        if (i != first && (second < 0 || clusters[std::size_t(i)].count >= clusters[std::size_t(second)].count))
            second = i;
    auto usable = [&](int i) {
        // A spacing needs at least five pairs behind it and must lie between the small and the
        // large unit; otherwise 0 is stored.
        return i >= 0 && clusters[std::size_t(i)].count >= 5 && unit < clusters[std::size_t(i)].value &&
               clusters[std::size_t(i)].value < sixth;
    };
    std::int16_t* h = table.Header();
    const int g = usable(first) ? clusters[std::size_t(first)].value : 0;
    h[kLrSpacing] = std::int16_t(g);
    // The second spacing is capped at the first, so it is 0 too whenever the first was not usable.
    h[kLrSecondSpacing] = std::int16_t(usable(second) ? std::min(g, clusters[std::size_t(second)].value) : 0);

    // Isolated runs. A line of a stave that lost its two neighbours (thin
    // lines at low resolution) lies three spacings from the next one.
    const int m = std::max({g + dpi / 16, dpi / 16 + dpi / 8, 3 * g + (g + 1) / 2});
    std::vector<int> keep;
    for (int k = 1; k <= table.Runs(); ++k)
        keep.push_back(k);
    auto dist = [&table](int i, int j) { return std::abs(table.Run(i)[kLrRepRow] - table.Run(j)[kLrRepRow]); };
    std::vector<int> out;
    for (std::size_t i = 0; i < keep.size(); ++i) {
        // The distance backwards is taken to the last run that survived, the distance forwards to
        // the next run of the full list. One close neighbour is enough to stay.
        const bool farPrev = out.empty() || dist(out.back(), keep[i]) > m;
        const bool farNext = i + 1 == keep.size() || dist(keep[i], keep[i + 1]) > m;
        if (!(farPrev && farNext))
            out.push_back(keep[i]);
    }
    std::size_t lead = 0;
    while (lead < out.size() && (lead + 1 == out.size() || dist(out[lead], out[lead + 1]) > m))
        ++lead;
    out.erase(out.begin(), out.begin() + std::ptrdiff_t(lead));
    int kept = 0;
    for (int k : out) {
        ++kept;
        if (kept != k)
            std::memcpy(table.Run(kept), table.Run(k), sizeof(std::int16_t) * kLongRunWords);
    }
    h[kLrCount] = std::int16_t(kept ? kept + 1 : 0);
    h[kLrCountCopy] = h[kLrCount];
}

// Owns the working tables of one detection: allocates them, gathers the runs, builds the staves
// from them and frees everything again on success and failure alike. Returns 1 when it got as far
// as building staves, otherwise 0.
int CollectLongRuns(CPageRecognizer& rec)
{
    rec.m_hCandidates = GlobalAlloc(GHND, sizeof(StaveCandidate) * kCandidateRoom);
    rec.m_pCandidates = static_cast<StaveCandidate*>(GlobalBlock(rec.m_hCandidates));
    rec.m_hScratch = GlobalAlloc(GHND, sizeof(std::int16_t) * kProjectionCounts);
    rec.m_pScratch = static_cast<std::int16_t*>(GlobalBlock(rec.m_hScratch));
    rec.m_nScratchBytes = rec.m_pScratch ? std::uint16_t(sizeof(std::int16_t) * kProjectionCounts) : 0;
    // Shared by the exits after allocation, so handles, pointers and the scratch size are reset
    // together.
    auto freeTables = [&rec] {
        FreeTable(rec.m_hCandidates, rec.m_pCandidates);
        FreeTable(rec.m_hScratch, rec.m_pScratch);
        rec.m_nScratchBytes = 0;
        FreeTable(rec.m_hLongRuns, rec.m_pLongRuns);
    };
    if (!rec.m_pCandidates || !rec.m_pScratch) {
        ShowStaffMessage(kStaffStrMemory, 0);
        freeTables();
        return 0;
    }
    rec.m_hLongRuns = GlobalAlloc(GHND, sizeof(LongRunTable));
    rec.m_pLongRuns = static_cast<LongRunTable*>(GlobalBlock(rec.m_hLongRuns));
    if (!rec.m_pLongRuns) {
        ShowStaffMessage(kStaffStrNoMemoryLongRuns, kStaffStrCaptionMessage);
        freeTables();
        return 0;
    }
    LongRunTable& table = *rec.m_pLongRuns;
    // A negative result means no run was read or the table overflowed. A table emptied by later
    // filtering still goes on to BuildStaves.
    if (GatherLongRuns(rec, table) < 0) {
        freeTables();
        return 0;
    }
    BuildStaves(rec, table);
    if (rec.m_pStaveList)
        rec.m_pStaveList->current = 0;
    freeTables();
    return 1;
}

namespace {

// The long runs of the rows from nFirstRow down, read with the central window
// at b: extended, short ones dropped and the runs of one line merged. -1 when
// none was read or the table overflowed.
int ReadLongRuns(CPageRecognizer& rec, LongRunTable& table, int nFirstRow, int b)
{
    if (ScanRowsForLongRuns(rec, table, nFirstRow, b) <= 0)
        return -1;
    // The mean is kept by the end extension; it starts from the runs as read.
    UpdateMeanLength(table);
    ExtendLongRuns(rec, table, 2);
    // This first cut is mild, an eighth of the mean, and removes scraps before they can disturb
    // the distance estimate.
    DropShortLongRuns(table, table.Header()[kLrMeanLength] / 8);
    int merge = 0;
    EstimateLineDistance(rec, table, &merge);
    MergeLineRuns(table, merge);
    // Merging may have kept a run whose ends still stop short. A call lets an end drift at most
    // unit rows, so the second one continues from where the first arrived.
    ExtendLongRuns(rec, table, 2);
    ExtendLongRuns(rec, table, 2);
    const int width = rec.PageWidth(), mean = table.Header()[kLrMeanLength];
    // The factor over 2^30 is two thirds, and the 64-bit product keeps it from overflowing: a
    // width of 2400 gives 1600.
    const int twoThirds = int(std::int64_t(width) * 715827883 >> 30);
    // The longer the typical line, the stricter the cut. At a width of 2400, a mean of 1000 drops
    // runs up to 200, 1500 up to 500, and 2000 up to 1000.
    DropShortLongRuns(table, mean < width / 2 ? mean / 5 : (mean < twoThirds ? mean / 3 : mean / 2));
    return table.Runs();
}

// A last system that ends left of the page's middle (a last line not stretched
// to the margin) misses the central window, or catches it only in part: the
// rows below the last line across the whole window are read again with the
// window at a quarter of the width. Their lines, judged by their own mean
// length, join the table in row order and replace the runs the centre scan
// took of the same lines.
void AddShortLastSystem(CPageRecognizer& rec, LongRunTable& table)
{
    const int unit = rec.m_nSmallUnit, sixth = rec.m_nLargeUnit, a = 2 * sixth;
    const int centre = rec.PageWidth() / 2 - a;
    // If no run spans the central window, last + sixth comes to 4 * unit, the row where the centre
    // scan began, and the whole page is read again.
    int last = 4 * unit - sixth;
    for (int k = 1; k <= table.Runs(); ++k) {
        const std::int16_t* run = table.Run(k);
        if (run[kLrLeftX] <= centre && run[kLrRightX] >= centre + 2 * a)
            last = std::max({last, int(run[kLrLeftY]), int(run[kLrRightY]), int(run[kLrRepRow])});
    }
    const int b = rec.PageWidth() / 4 - a;
    // ReadLineBand looks a to the left of its window, so a page too narrow for that at a quarter
    // of its width is left as it is.
    if (b < a)
        return;
    // The second reading gets a table of its own, so the centre scan's runs and mean stay
    // untouched if it finds nothing.
    auto lower = std::make_unique<LongRunTable>();
    if (ReadLongRuns(rec, *lower, last + sixth, b) <= 0)
        return;
    using Run = std::array<std::int16_t, kLongRunWords>;
    auto copyOf = [](const std::int16_t* run) {
        Run r;
        std::copy(run, run + kLongRunWords, r.begin());
        return r;
    };
    const int near = std::max(lower->Header()[kLrMergeDistance] / 2, unit);
    auto sameLine = [&](const std::int16_t* run) {
        for (int j = 1; j <= lower->Runs(); ++j) {
            const std::int16_t* l = lower->Run(j);
            // Nearby rows alone are not enough: the two runs must also overlap sideways, so a
            // separate run at the same height further right is kept.
            if (std::abs(l[kLrRepRow] - run[kLrRepRow]) <= near && l[kLrLeftX] < run[kLrRightX] &&
                run[kLrLeftX] < l[kLrRightX])
                return true;
        }
        return false;
    };
    std::vector<Run> kept, below;
    for (int k = 1; k <= table.Runs(); ++k) {
        const std::int16_t* run = table.Run(k);
        if (run[kLrRepRow] <= last)
            kept.push_back(copyOf(run));
        else if (!sameLine(run))
            below.push_back(copyOf(run));
    }
    for (int j = 1; j <= lower->Runs(); ++j)
        below.push_back(copyOf(lower->Run(j)));
    // Runs from both readings are mixed here, and the spacing step that follows compares
    // neighbours, so row order has to be restored.
    std::stable_sort(below.begin(), below.end(),
                     [](const Run& x, const Run& y) { return x[kLrRepRow] < y[kLrRepRow]; });
    kept.insert(kept.end(), below.begin(), below.end());
    // When the joined list exceeds the table's room, the lowest runs on the page are the ones left
    // out.
    const int n = std::min<int>(int(kept.size()), kMaxLongRuns);
    for (int k = 0; k < n; ++k)
        std::copy(kept[std::size_t(k)].begin(), kept[std::size_t(k)].end(), table.Run(k + 1));
    std::int16_t* h = table.Header();
    h[kLrCount] = h[kLrCountCopy] = std::int16_t(n ? n + 1 : 0);
}

} // namespace

// The short last system is added before the spacing is estimated, so its lines count towards the
// spacing and are judged for isolation along with the rest.
int GatherLongRuns(CPageRecognizer& rec, LongRunTable& table)
{
    const int a = 2 * rec.m_nLargeUnit;
    if (ReadLongRuns(rec, table, 4 * rec.m_nSmallUnit, rec.PageWidth() / 2 - a) < 0)
        return -1;
    AddShortLastSystem(rec, table);
    EstimateStaveSpacing(rec, table);
    return table.Runs();
}

// Encodes the page into runs, makes sure the result tables exist and are empty, then runs the
// detection. Returns 0 when encoding or an allocation fails, otherwise the result of
// CollectLongRuns.
int FindStaves(CPageRecognizer& rec, const std::uint8_t* pBits)
{
    if (!rec.m_runPage.EncodePage(rec.m_pageInfo, pBits))
        return 0;
    const SIZE_T barBytes = sizeof(BarlineEntry) * kBarlineEntriesPerStave * kMaxStaves;
    if (!rec.m_hStaveList) {
        rec.m_hStaveList = GlobalAlloc(GHND, sizeof(StaveList));
        rec.m_pStaveList = static_cast<StaveList*>(GlobalBlock(rec.m_hStaveList));
        if (!rec.m_pStaveList) {
            ShowStaffMessage(kStaffStrMemory, 0);
            return 0;
        }
    }
    struct Table
    {
        HGLOBAL* h;
        BarlineEntry** p;
        UINT lockText;
    };
    for (const Table& t : {Table{&rec.m_hBarlines, &rec.m_pBarlines, kStaffStrLockBarlines},
                           Table{&rec.m_hSpaceBarlines, &rec.m_pSpaceBarlines, kStaffStrLockSpaceBarlines}}) {
        // The result tables outlive the call, and one from an earlier page is used again.
        if (*t.h)
            continue;
        *t.h = GlobalAlloc(GHND, barBytes);
        if (!*t.h) {
            ShowStaffMessage(kStaffStrMemory, 0);
            return 0;
        }
        *t.p = static_cast<BarlineEntry*>(GlobalBlock(*t.h));
        if (!*t.p) {
            ShowStaffMessage(t.lockText, kStaffStrCaptionMessage);
            return 0;
        }
    }
    // A reused table still holds the previous page's staves and barlines, so all three are cleared
    // before detection starts.
    std::memset(rec.m_pStaveList, 0, sizeof(StaveList));
    std::memset(rec.m_pBarlines, 0, barBytes);
    std::memset(rec.m_pSpaceBarlines, 0, barBytes);
    rec.m_pBarlinesAt = nullptr;
    return CollectLongRuns(rec);
}

} // namespace bv
