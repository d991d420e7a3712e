// Barlines carried through the staves of a system: each merged gap line is
// followed down the system, measured on every stave, tested against stems
// and against lines that stop at a stave, and written into the staves'
// blocks; then thin and thick are voted per column.
#include "Recognition/PageStructure/BarlineCommon.h"

#include <cstdlib>
#include <vector>

namespace bv {

namespace carrybar {

// Where the stave's lines run at one x: the y of the first and of the last line, the number of
// lines, and the x that the lookup hands back. When count is 0, top and bottom stay 0 and mean
// nothing, so callers check count first.
struct StaveLines
{
    int top = 0, bottom = 0, count = 0, x = 0;
};

// The wanted x goes in through value 0 of the sample and is read back from the same place after
// the lookup. FollowGapBarline uses the value read back, not the x it passed in, to place the line
// between the stave's ends.
StaveLines LinesOf(const StaveRecord& st, int x)
{
    LinesAtX lines{};
    lines.w[0] = x;
    GetStaveLinesAt(lines, st);
    StaveLines out;
    out.count = SampleLineCount(lines.w);
    out.x = lines.w[0];
    if (out.count > 0) {
        out.top = lines.w[2];
        out.bottom = lines.w[2 + out.count - 1];
    }
    return out;
}

// Column counts of [left, right) x [top, bottom) in the test buffer.
Counts Cols(const CPageRecognizer& rec, int left, int top, int right, int bottom)
{
    // The profile is written into the page record's one shared test buffer, hence the const_cast.
    // Each call overwrites the counts of the call before, so a caller must finish with the single
    // counts before it profiles another window.
    return Columns16(rec, left, top, right, bottom, const_cast<CPageRecognizer&>(rec).m_barlineTest);
}

// The largest count of the columns, 0 for an empty window.
int MaxOf(const CPageRecognizer& rec, int left, int top, int right, int bottom)
{
    return Cols(rec, left, top, right, bottom).max;
}

// The smallest count of the columns. It follows the lightest column, so it measures black that
// crosses the whole window, such as stave lines, and passes over marks that fill only some of the
// columns.
int MinOf(const CPageRecognizer& rec, int left, int top, int right, int bottom)
{
    return Cols(rec, left, top, right, bottom).min;
}

// Whether some row of the window has no black at all. A window with no rows gives false, so a test
// that asks for a white row fails where nothing is left to look at.
bool AnyWhiteRow(CPageRecognizer& rec, int left, int top, int right, int bottom)
{
    const Counts rows = Rows16(rec, left, top, right, bottom, rec.m_heightCounts);
    return rows.n > 0 && rows.min == 0;
}

// The line fills at least num/den of the rows [top, bottom) in its
// columns.
bool Fills(const CPageRecognizer& rec, int left, int top, int right, int bottom, int num, int den)
{
    const Counts c = Cols(rec, left, top, right, bottom);
    // The height is clipped to the page, so a line at the page edge is measured against the rows
    // that exist. Multiplying out avoids rounding: at 15/16 over 160 rows the darkest column needs
    // 150 black pixels.
    const int h = std::min(bottom, rec.PageHeight()) - std::max(top, 0);
    return c.n > 0 && h > 0 && c.max * den >= h * num;
}

const StaveRecord& Record(const CPageRecognizer& rec, int k)
{
    return rec.m_pStaveList->records[k];
}

// Whether MeasureCarriedBarline finds a line in [left, right) x [top,
// bottom) with the edge threshold.
bool Measures(const CPageRecognizer& rec, int left, int top, int right, int bottom, int nEdge)
{
    const Counts c = Cols(rec, left, top, right, bottom);
    if (c.n == 0)
        return false;
    // The window is rebuilt from the columns really profiled, so that its width agrees with the
    // number of counts handed on.
    const ShortRect w{std::int16_t(c.lo), std::int16_t(top), std::int16_t(c.lo + c.n), std::int16_t(bottom)};
    return MeasureCarriedBarline(rec, w, nEdge, c.max, c.c) != 0;
}

} // namespace carrybar
using namespace carrybar;

int MeasureCarriedBarline(const CPageRecognizer& rec, const ShortRect& window, int nEdge, int nMax,
                          const std::int16_t* c)
{
    const int u = rec.m_nSmallUnit;
    const int n = window.right - window.left;
    if (n <= 0)
        return 0;
    // A column belongs to the core when it falls at most 2 u short of the darkest one: with nMax =
    // 100 and u = 2 the threshold is 96.
    const int t = nMax - 2 * u;
    // The search reaches the window's right edge but on the left stops at a quarter of the width.
    // With 20 columns it starts at 10 and covers 5 to 19. At equal distance the right column wins.
    const int mid = n / 2, stop = n / 4;
    int found = -1;
    for (int d = 0; found < 0; ++d) {
        const int r = mid + d, l = mid - d;
        if (r > n - 1 && l < stop)
            break;
        if (r <= n - 1 && c[r] >= t)
            found = r;
        else if (d > 0 && l >= stop && c[l] >= t)
            found = l;
    }
    if (found < 0)
        return 0;
    int a = found, b = found;
    while (a > 0 && c[a - 1] >= t)
        --a;
    while (b < n - 1 && c[b + 1] >= t)
        ++b;
    const int core = b - a + 1;
    while (a > 0 && c[a - 1] >= nEdge)
        --a;
    while (b < n - 1 && c[b + 1] >= nEdge)
        ++b;
    const int w = b - a + 1;
    // A line with steep edges gains few columns at the lower threshold. With u = 2 a gain of 3
    // columns, both flanks together, already rejects it.
    if (w - core >= u + u / 2)
        return 0;
    if (w < 2 * u)
        return kBarThin;
    if (w < 4 * u)
        return kBarThick;
    return 0;
}

// Compares the black beside the line with the line itself. Returns 1 when the sides suit a barline
// and 0 when they do not, -2 when the darker side lies moderately above the stave's column black
// T, and -1 when both sides are much darker and nearly equal. *pLineMax is written only when the
// lower half is reached, so the caller must preset it.
int CheckCarriedSides(CPageRecognizer& rec, int nStave, const ShortRect& line, int s, int* pLineMax)
{
    const StaveRecord& st = Record(rec, nStave);
    const int u = rec.m_nSmallUnit, T = st.w[kSwColumnBlack];
    const int x = line.left, y = line.top, r = line.right, z = line.bottom;
    // 1. Side windows 2 u wide.
    const int mL = MinOf(rec, x - 2 * u, y + u, x, z - u);
    const int mR = MinOf(rec, r, y + u, r + 2 * u, z - u);
    const int d = std::abs(mL - mR), m = std::max(mL, mR);
    // 2. Dark sides.
    if (m > T) {
        // With T = 20, a darker side of 21 to 29 gives -2. From 30 on the result is -1 if the
        // sides differ by less than u; otherwise the tests below decide.
        if (m < T + (T + 1) / 2)
            return -2;
        if (d < u)
            return -1;
    }
    // 3. One darker side.
    if (d >= u) {
        // Within 2 u of the stave's right end one side may lie past the stave lines, so unequal
        // sides are expected there. Only the line's height is asked for: more than s + T + T / 2.
        if (std::abs(r - st.w[kSwRight]) <= 2 * u)
            return MaxOf(rec, x - u / 2, y, r + u / 2, z) > s + T + T / 2 ? 1 : 0;
        // The larger the difference, the less black the darker side may hold. With u = 2, T = 20
        // and d = 8 the limit is 20 - 2 - 2 = 16, so 17 rejects the line.
        if (d > u + u / 2 && T - d / 4 - u < m)
            return 0;
    }
    const int middle = (y + z) / 2;
    // 4. Upper half.
    {
        int a = MinOf(rec, x - u, y, x, middle);
        const int b = MinOf(rec, r, y, r + u, middle);
        const int h = std::abs(a - b);
        if (h > 3 * u)
            return 0;
        // A difference above 2 u, up to 3 u, is forgiven only if the darkest column around the
        // line is within u of four spacings, the height of a five-line stave. The left side's
        // value is then replaced by the minimum of that wider window.
        if (h > 2 * u) {
            const Counts around = Cols(rec, x - u / 2, y - 2 * u, r + u / 2, z + 2 * u);
            if (std::abs(around.max - 4 * s) > u)
                return 0;
            a = around.min;
        }
        // The line has to stand out from its darker side by at least 2 u in the upper half; the
        // lower half is held to T / 2 instead.
        if (MaxOf(rec, x, y, r, middle) - std::max(a, b) < 2 * u)
            return 0;
    }
    // 5. Lower half.
    const int a = MinOf(rec, x - u, middle, x, z);
    const int b = MinOf(rec, r, middle, r + u, z);
    const int lineMax = MaxOf(rec, x, middle, r, z);
    if (pLineMax)
        *pLineMax = lineMax;
    return std::abs(a - b) <= T / 2 && lineMax - std::max(a, b) > T / 2 ? 1 : 0;
}

// Decides whether a line found on a stave is a barline rather than a note stem. Returns 1 for a
// barline and 0 for a rejected line, -1 when the line has no white row near one of its ends, and
// -2 when CheckCarriedSides reports moderately dark sides. FollowGapBarline turns these values
// into kind bits.
int CheckCarriedStem(CPageRecognizer& rec, int nStave, const ShortRect& line, int nMargin)
{
    (void)nMargin;
    const StaveRecord& st = Record(rec, nStave);
    const int u = rec.m_nSmallUnit, s = st.w[kSwSpacing], T = st.w[kSwColumnBlack];
    const int x = line.left, y = line.top, r = line.right, z = line.bottom;
    const int width = rec.PageWidth(), height = rec.PageHeight();
    // 1. The line ends at both staff edges.
    const int cl = std::max(0, x - u), cr = std::min(width, r + std::max(2, u / 2));
    // Each end needs one fully white row between 8 u outside the line and u inside it, across
    // columns slightly wider than the line. One end without it is enough for -1.
    if (!AnyWhiteRow(rec, cl, std::max(0, y - 8 * u), cr, y + u) ||
        !AnyWhiteRow(rec, cl, z - u, cr, std::min(height, z + 8 * u)))
        return -1;
    // At 192 dpi or less the white rows at the two ends decide alone; the finer side and end tests
    // are not run.
    if (rec.m_nDpi <= 192)
        return 1;
    // 2. Free rows above and below in the line's own columns, then the
    // sides.
    {
        // The darkest column of the line's own columns must leave more than u rows white within u
        // + s above the line. With u = 2 and s = 16 that is 18 rows, so 16 black ones reject it. A
        // line touching the page's top has no rows here and is rejected too.
        const int upTop = std::max(0, y - u - s);
        const Counts up = Cols(rec, x, upTop, r, y);
        if (up.n == 0 || (y - upTop) - up.max <= u)
            return 0;
        const int downEnd = std::min(height, z + u + s);
        const Counts down = Cols(rec, x, z, r, downEnd);
        if (down.n == 0 || (downEnd - z) - down.max <= u)
            return 0;
    }
    // This stays 0 when CheckCarriedSides accepts a line at the stave's right end, because it
    // returns before measuring the lower half. End quarters higher than 2 u then count in full
    // below.
    int lineMax = 0;
    const int sides = CheckCarriedSides(rec, nStave, line, s, &lineMax);
    if (sides == 0 || sides == -1)
        return 0;
    if (sides == -2)
        return -2;
    const int middle = (y + z) / 2;
    // 3. Upper half.
    {
        const int a = MinOf(rec, x - u, y - s, x, middle + s / 2);
        const int b = MinOf(rec, r, y - s, r + u, middle + s / 2);
        // Unequal sides alone do not reject the line: a white row crossing near its top shows that
        // the extra black on one side is not attached there. The lower half uses the same idea
        // with the tighter limit u.
        if (std::abs(a - b) > T + T / 2 && !AnyWhiteRow(rec, x - u, y - s / 2, r + u, y + u))
            return 0;
    }
    // 4. Lower half.
    {
        const int a = MinOf(rec, x - u, middle + s / 2, x, z + s);
        const int b = MinOf(rec, r, middle + s / 2, r + u, z + s);
        if (std::abs(a - b) > u && !AnyWhiteRow(rec, x - u, z, r + u, z + s))
            return 0;
    }
    // 5. End quarters, against the line's maximum of the lower half, its
    // last profile.
    const int qh = (z - y) / 4;
    // Where the line's lower-half maximum comes within 2 u of a quarter height, each end quarter
    // must show a spread of at least u between its darkest and lightest column; a flatter quarter
    // rejects the line. Otherwise the quarter's height is added unmeasured.
    int total = 0;
    for (const int qTop : {z - qh, y}) {
        const Counts q = Cols(rec, x - u / 2, qTop, r + u / 2, qTop + qh);
        if (qh - lineMax <= 2 * u) {
            const int range = q.max - q.min;
            if (range < u)
                return 0;
            total += range;
        } else {
            total += qh;
        }
    }
    return total >= u ? 1 : 0;
}

// Tells whether the line is acceptable at the stave's upper edge. True when the gap above holds
// little of it, but also, at higher resolution, when it runs on through the gap and fills 15/16 of
// the rows from the stave's top to four spacings below the stave.
bool GapAboveIsOpen(CPageRecognizer& rec, int nStave, const ShortRect& line)
{
    const StaveRecord& st = Record(rec, nStave);
    const int u = rec.m_nSmallUnit, s = st.w[kSwSpacing];
    const int x = line.left, y = line.top, r = line.right, z = line.bottom;
    if (rec.m_nDpi <= 192) {
        if (AnyWhiteRow(rec, x - s, y - 2 * u, r + s, y))
            return true;
        // The height is always 2 s, so with s = 12 a column in the gap may hold up to 6 black
        // pixels out of 24.
        const int h = (y - u) - (y - 2 * s - u);
        return MaxOf(rec, x - u, y - 2 * s - u, r + u, y - u) <= h / 4;
    }
    int sideL = 0, sideR = 0;
    // The line counts as running on upwards only if it fills more than half of one, two and four
    // spacings above the stave and no white row cuts it near the edge. The side values then stay 0
    // and the comparison below cannot fail.
    const bool far = MaxOf(rec, x - u, y - s, r + u, y) * 2 > s &&
                     MaxOf(rec, x - u, y - 2 * s - u, r + u, y - u) * 2 > 2 * s &&
                     MaxOf(rec, x - u, y - 4 * s - u, r + u, y - u) * 2 > 4 * s &&
                     !AnyWhiteRow(rec, x - s, y - 2 * u, r + s, y + 2 * u);
    if (!far) {
        if (!(st.w[kSwBarlineFlags] & 4))
            return true;
        const int h = (z + 3 * s) - (y + s);
        // Here the stave has flag bit 4, so the line is expected to go on downwards and is
        // measured there. With s = 16 and a line of 68 rows the window has 100 rows, and 100 - 13
        // - 25 = 62 black ones suffice.
        if (MaxOf(rec, x - u, y + s, r + u, z + 3 * s) >= h - (h + 4) / 8 - (h + 2) / 4)
            return true;
        const int mid = (x + r) / 2;
        sideL = MinOf(rec, x - 2 * u, y - s / 2, mid, z + s / 2);
        sideR = MinOf(rec, mid, y - s / 2, r + 2 * u, z + s / 2);
    }
    if (std::abs(sideL - sideR) > 4 * u)
        return false;
    return Fills(rec, x - u, y - u, r + u, z + 4 * s, 15, 16);
}

// The counterpart for the lower edge, with flag bit 8 in the place of bit 4. It is not an exact
// mirror: no white row is looked for when deciding whether the line runs on, the sides are not
// compared, and a line expected from above needs 5/8 of its rows.
bool GapBelowIsOpen(CPageRecognizer& rec, int nStave, const ShortRect& line)
{
    const StaveRecord& st = Record(rec, nStave);
    const int u = rec.m_nSmallUnit, s = st.w[kSwSpacing];
    const int x = line.left, y = line.top, r = line.right, z = line.bottom;
    if (rec.m_nDpi <= 192) {
        if (AnyWhiteRow(rec, x - s, z, r + s, z + 2 * u))
            return true;
        return MaxOf(rec, x - u, z + u, r + u, z + u + 2 * s) <= (2 * s) / 4;
    }
    const bool far = MaxOf(rec, x - u, z, r + u, z + s) * 2 > s &&
                     MaxOf(rec, x - u, z + u, r + u, z + u + 2 * s) * 2 > 2 * s &&
                     MaxOf(rec, x - u, z + u, r + u, z + u + 4 * s) * 2 > 4 * s;
    if (!far) {
        if (!(st.w[kSwBarlineFlags] & 8))
            return true;
        return Fills(rec, x - 2 * u, y - 3 * s, r + u, z - s, 5, 8);
    }
    return Fills(rec, x - u, y - 4 * s, r + u, z + u, 15, 16);
}

// Follows merged gap line nMerged through staves f to e - 1. On each stave it predicts x, measures
// the line near it and writes a provisional entry just past the block's end. The entries become
// part of the blocks only in step 13, which raises the end values; a rejected line leaves them as
// they were, and the next line overwrites its entries.
void FollowGapBarline(CPageRecognizer& rec, int nMerged, int f, int e, int nRefY, bool bKeepSearch)
{
    StaveList& list = *rec.m_pStaveList;
    const int u = rec.m_nSmallUnit, width = rec.PageWidth(), height = rec.PageHeight();
    const bool high = rec.m_nDpi > 192;
    const BarlineEntry* merged = BarlineBlock(rec.m_pSpaceBarlines, f);
    const int nMergedEnd = std::clamp<int>(merged[0].v[kBhEnd], 1, kBarlineEntriesPerStave);
    const int x = merged[nMerged].v[kBvLeft];
    const int w = merged[nMerged].v[kBvRight] - x;
    const bool hasNext = nMerged + 1 < nMergedEnd;
    const bool hasPrev = nMerged > 1;
    const int nextLeft = hasNext ? merged[nMerged + 1].v[kBvLeft] : 0;
    const int prevRight = hasPrev ? merged[nMerged - 1].v[kBvRight] : 0;
    const StaveRecord& first = list.records[f];
    // How far the line lay from its predicted x on the last stave where it was found. It shifts
    // the next stave's window, so the search follows a drift that the prediction misses. It is
    // replaced each time, not summed.
    int L = 0;
    // What one stave contributed: whether a line was found, its offset from the prediction, and
    // the index o of its provisional entry.
    struct Taken
    {
        bool has = false;
        int offset = 0;
        int o = 0;
    };
    std::vector<Taken> taken(std::size_t(e - f));
    for (int j = f; j < e; ++j) {
        StaveRecord& st = list.records[j];
        BarlineEntry* block = BarlineBlock(rec.m_pBarlines, j);
        // 1.
        if (!bKeepSearch)
            st.w[kSwBarlineFlags] |= 2;
        const int o = std::clamp<int>(block[0].v[kBhEnd], 1, kBarlineEntriesPerStave);
        // A full block takes no more entries; the line is still followed on the other staves.
        if (o >= kBarlineEntriesPerStave)
            continue;
        const int s = st.w[kSwSpacing], T = st.w[kSwColumnBlack];
        const int leftEnd = st.w[kSwLeft], rightEnd = st.w[kSwRight];
        // 2. Predicted x.
        const StaveLines at = LinesOf(st, x);
        if (at.count <= 0)
            continue;
        const int X = at.x;
        int p;
        if (X - leftEnd < s) {
            p = leftEnd;
        } else if (first.w[kSwEndsAligned] == 1) {
            // The drift word gives the vertical pixels per pixel of x, and half of it is added for
            // rounding. With q = 40 and a stave 200 below refY, (20 + 200) / 40 = 5, so p = x - 5;
            // a negative q moves p to the right.
            const int q = st.w[kSwDrift];
            p = q == 0 ? x : x - (std::abs(FloorHalf(q)) + (at.top - nRefY)) / q;
        } else {
            // The shift is interpolated between the offsets at the two stave ends. With ends 100
            // and 1100, X = 350 and offsets 4 and 8 it is (750 * 4 + 250 * 8) / 1000 = 5. Equal
            // ends would divide by zero and keep x.
            p = rightEnd == leftEnd ? x
                                    : x + (std::max(0, rightEnd - X) * st.w[kSwLeftOffset] +
                                           std::max(0, X - leftEnd) * st.w[kSwRightOffset]) /
                                              (rightEnd - leftEnd);
        }
        // 3. Window.
        int left = std::max(0, std::min(p + L - s / 2, x));
        // The window covers both the gap line's own columns and the predicted ones with half a
        // spacing to spare, so that a poor prediction cannot lose a line that stands straight.
        int right = std::min(width, std::max(x + w, L + w + p + s / 2));
        if (hasNext && nextLeft < right) {
            // Moves the window away from the next gap line, so that the search does not settle on
            // that line. An overlap of 11 shifts both edges 6 to the left. The previous line is
            // considered only if the next one does not overlap.
            const int ov = right - nextLeft, half = (ov + 1) / 2;
            left = std::max(0, left - half);
            right -= half;
        } else if (hasPrev && prevRight > left) {
            const int ov = prevRight - left, half = ov / 2;
            left = std::min(width, left + half);
            right = std::min(width, right + (ov - half) / 2);
        }
        int top = at.top - u, bottom = at.bottom + u;
        if (at.count <= 3) {
            top -= s;
            bottom += s;
        }
        top = std::max(0, top);
        bottom = std::min(height, bottom);
        const Counts c = Cols(rec, left, top, right, bottom);
        if (c.n == 0)
            continue;
        // 4. Threshold.
        const int M = c.max;
        // A tall enough maximum sets the threshold just under itself: M = 80 and u = 2 give 80 - 5
        // - 2 = 73. Otherwise one and a half spacings are asked for, and a window without a column
        // that dark has no line.
        int thr = (high ? M > 2 * s + s / 2 : M > 2 * s - s / 2) ? M - M / 16 - u : s + s / 2;
        // 5. The line nearest the middle.
        const int mid = c.n / 2;
        // Unlike MeasureCarriedBarline, this search covers the whole window and prefers the left
        // column at equal distance.
        int found = -1;
        for (int d = 0; found < 0 && (mid - d >= 0 || mid + d < c.n); ++d) {
            if (mid - d >= 0 && c.c[mid - d] >= thr)
                found = mid - d;
            else if (d > 0 && mid + d < c.n && c.c[mid + d] >= thr)
                found = mid + d;
        }
        if (found < 0)
            continue; // no line: kind 0
        int a = found, b = found;
        while (a > 0 && c.c[a - 1] >= thr)
            --a;
        while (b < c.n - 1 && c.c[b + 1] >= thr)
            ++b;
        if (!high) {
            thr -= thr / 16;
            while (a > 0 && c.c[a - 1] >= thr)
                --a;
            while (b < c.n - 1 && c.c[b + 1] >= thr)
                ++b;
        }
        int n = b - a + 1;
        int lineLeft = c.lo + a;
        // 6. Kind.
        const int J = std::max(4, 2 * u);
        // With u = 2, J is 4: up to 4 columns are thin, up to 3 + 8 = 11 thick, and more are wide.
        int kind = n <= J ? kBarThin : (n <= std::max(u, 3) + 2 * J ? kBarThick : kBarWide);
        // 7. Taken?
        if (kind == kBarThick && M < 4 * s - s / 2)
            continue;
        // Two merged lines can lead to the same line on a stave. One that starts within half a
        // unit of the block's last entry is not entered twice.
        if (o >= 2 && std::abs(lineLeft - block[o - 1].v[kBvLeft]) < u / 2)
            continue;
        // 8.
        if (lineLeft + u < leftEnd) {
            // A line starting more than u left of the stave is moved onto the stave's start and
            // given a nominal thin width.
            kind = kBarThin;
            lineLeft = leftEnd;
            n = std::max(u, 3);
        }
        BarlineEntry& entry = block[o];
        entry.v[kBvLeft] = std::int16_t(lineLeft);
        entry.v[kBvTop] = std::int16_t(at.top - u);
        entry.v[kBvRight] = std::int16_t(lineLeft + n);
        entry.v[kBvBottom] = std::int16_t(at.bottom + u);
        // 9. Stem test.
        const bool awayFromEnds = lineLeft - leftEnd >= s && rightEnd - n - lineLeft >= s;
        // The stem test is kept to lines standing alone inside the stave. Near an end, beside
        // another gap line or on a stave with closing bits 4 or 8, the line keeps the kind given
        // by its width.
        const bool neighboursAway = (!hasPrev || x - prevRight >= 2 * u) && (!hasNext || nextLeft - (x + w) >= 2 * u);
        if (awayFromEnds && !(st.w[kSwClosing] & (4 | 8)) && neighboursAway) {
            const int extra = at.count <= 3 ? s : 0;
            const ShortRect r{std::int16_t(lineLeft), std::int16_t(at.top - extra), std::int16_t(lineLeft + n),
                              std::int16_t(at.bottom + extra)};
            list.current = j;
            const int stem = CheckCarriedStem(rec, j, r, T / 8 + s);
            // A failed stem test drops the line for this stave only. The -2 result sets all bits
            // from 2 to 128, among them the dark-side bits that VoteBarlineThickness reads.
            if (stem == 0 || stem == -1)
                kind = 0;
            else if (stem == 1)
                kind |= kBarShort;
            else if (stem == -2)
                kind |= 0xFE;
        }
        if (kind == 0)
            continue;
        // 10.
        if (lineLeft - 2 * u < leftEnd)
            kind = kBarOpening;
        entry.v[kBvKind] = std::int16_t(kind);
        // 11.
        L = lineLeft - p;
        taken[std::size_t(j - f)] = Taken{true, L, o};
    }
    // 12. Offsets about their mean; the spread of the line over the staves.
    const int N = e - f;
    int sum = 0;
    for (int j = f + 1; j < e; ++j)
        if (taken[std::size_t(j - f)].has)
            sum += taken[std::size_t(j - f)].offset;
    for (int j = f + 1; j < e; ++j)
        taken[std::size_t(j - f)].offset -= sum / N;
    int s = list.records[f].w[kSwSpacing];
    for (int j = f + 1; j < e; ++j)
        if (taken[std::size_t(j - f)].has)
            s = list.records[j].w[kSwSpacing];
    const BarlineEntry* fEntry =
        taken[0].has ? &BarlineBlock(rec.m_pBarlines, f)[taken[0].o] : nullptr;
    // Positions are compared in the first stave's frame. If the line was not found there, the gap
    // line's x and the reference y stand in for its entry.
    const int xf = fEntry ? fEntry->v[kBvLeft] : x;
    const int vf = fEntry ? fEntry->v[kBvTop] : nRefY;
    int D = 0;
    for (int j = f + 1; j < e; ++j) {
        const Taken& t = taken[std::size_t(j - f)];
        if (!t.has)
            continue;
        const BarlineEntry& ej = BarlineBlock(rec.m_pBarlines, j)[t.o];
        const int m = ShiftToFirstStave(first, list.records[j], ej.v[kBvLeft], ej.v[kBvTop], vf);
        D = std::max(D, std::abs(ej.v[kBvLeft] + m - xf - t.offset));
    }
    // The follow values describe only the line in hand. They are cleared on both ways out, so that
    // they cannot be counted for the next line.
    auto reset = [&] {
        for (int j = f; j < e; ++j) {
            BarlineEntry* block = BarlineBlock(rec.m_pBarlines, j);
            block[0].v[kBhFollowAbove] = 0;
            block[0].v[kBhFollowBelow] = 0;
        }
    };
    if (D < s / 2 + s / 4) {
        // 14. The second examination.
        int b = N / 4, k = N / 4;
        // b and k are the numbers of staves that may fail, in the edge tests and in the height
        // test. With four staves each starts at 1, so a second failure rejects the line; with two
        // or three the first does.
        bool failed = false;
        for (int j = f; j < e; ++j) {
            const Taken& t = taken[std::size_t(j - f)];
            if (!t.has)
                continue;
            StaveRecord& st = list.records[j];
            list.current = j;
            BarlineEntry* block = BarlineBlock(rec.m_pBarlines, j);
            const BarlineEntry& en = block[t.o];
            const int sj = st.w[kSwSpacing], T = st.w[kSwColumnBlack];
            const int lx = en.v[kBvLeft], lr = en.v[kBvRight], y = en.v[kBvTop], z = en.v[kBvBottom];
            const int cflags = st.w[kSwBarlineFlags];
            const int edge = T + T / 4;
            const int leftEnd = st.w[kSwLeft], rightEnd = st.w[kSwRight];
            // 14.1
            if (st.w[kSwClosing] & 16) {
                b = N / 2 + N / 4;
                const Counts c = Cols(rec, lx - sj / 2, y, lr + sj / 2, z);
                if (c.max > (z - y) - 2 * u && !Measures(rec, lx - sj / 2, y, lr + sj / 2, z, edge))
                    --b;
            }
            // A line continues through rows [a, z2).
            auto continues = [&](int a, int z2) {
                // The darkest column may miss only a few rows: with u = 2, at most 2 of them. It
                // must also measure as a line, unless it stands less than four spacings from the
                // stave's right end or within u of the entry before it, as in a double barline.
                const Counts c = Cols(rec, lx - sj / 2, a, lr + sj / 2, z2);
                const int h = std::min(z2, height) - std::max(a, 0);
                if (c.n == 0 || c.max <= h - u - u / 2)
                    return false;
                if (Measures(rec, lx - sj / 2, a, lr + sj / 2, z2, edge))
                    return true;
                if (rightEnd - lx < 4 * sj)
                    return true;
                return t.o >= 3 && lx - block[t.o - 1].v[kBvRight] <= u;
            };
            auto fewBlack = [&](int a, int z2) { return MaxOf(rec, lx - sj / 2, a, lr + sj / 2, z2) < u; };
            const bool farFromLeft = lx - leftEnd > 2 * sj;
            bool passed = false;
            if (farFromLeft) {
                // 14.2
                if (!continues(y - sj, z))
                    block[0].v[kBhFollowAbove] = 1;
                if (!continues(y, z + sj))
                    block[0].v[kBhFollowBelow] = 1;
                // 14.3
                if ((cflags & 4) && (cflags & 8)) {
                    const int a = y - u - sj, z2 = z + u + sj;
                    const int h = std::min(z2, height) - std::max(a, 0);
                    // On a stave with both flag bits the line must run through the gap above, the
                    // stave and the gap below, missing at most u rows. Success here or in the two
                    // cases below skips the edge tests of 14.4.
                    passed = MaxOf(rec, lx - sj / 2, a, lr + sj / 2, z2) >= h - u &&
                             Measures(rec, lx - sj / 2, a, lr + sj / 2, z2, edge);
                }
                if (!passed && !(cflags & 8) && fewBlack(y - u - sj, y - u)) {
                    if (cflags & 4)
                        passed = continues(y, z + sj);
                    else
                        passed = fewBlack(z + u, z + u + sj) && continues(y - u, z + u);
                }
                if (!passed && !(cflags & 4) && fewBlack(z + u, z + u + sj)) {
                    if (cflags & 8)
                        passed = continues(y - sj, z);
                    else
                        passed = fewBlack(y - u - sj, y - u) && continues(y - u, z + u);
                }
            }
            // 14.4
            if (!passed) {
                const ShortRect line{std::int16_t(lx), std::int16_t(y), std::int16_t(lr), std::int16_t(z)};
                // Bit 8 excuses the upper edge and bit 4 the lower one, since the line is expected
                // to go on there. A stave with both bits cannot fail this step.
                bool ok = (cflags & 8) ? true : GapAboveIsOpen(rec, j, line);
                if (cflags & 4) {
                    if (!ok)
                        --b;
                } else {
                    ok = ok && GapBelowIsOpen(rec, j, line);
                    if (!ok)
                        --b;
                }
                failed = failed || !ok;
            }
            // 14.5
            if (high) {
                const int lines = SampleLineCount(st.FirstSample());
                // The height asked for scales with the number of lines. With T = 20 and s = 16 a
                // five-line stave needs more than 52 black pixels in the darkest column, a
                // three-line stave more than 31.
                if (MaxOf(rec, lx - u, y, lr + u, z) <= (T + 2 * sj) * lines / 5)
                    --k;
            }
        }
        if (k < 0 || (b < 0 && failed)) {
            reset();
            return;
        }
    }
    // 13. Accepted.
    for (int j = f; j < e; ++j) {
        BarlineEntry* block = BarlineBlock(rec.m_pBarlines, j);
        // This is where the line is taken over: only staves that hold a provisional entry gain
        // one, so blocks of one system can differ in length.
        if (taken[std::size_t(j - f)].has)
            block[0].v[kBhEnd] = std::int16_t(block[0].v[kBhEnd] + 1);
        block[0].v[kBhOpenAbove] = std::int16_t(block[0].v[kBhOpenAbove] + block[0].v[kBhFollowAbove]);
        block[0].v[kBhOpenBelow] = std::int16_t(block[0].v[kBhOpenBelow] + block[0].v[kBhFollowBelow]);
    }
    reset();
}

// Runs each merged gap line through the staves, from the first entry to the last, then uses the
// open counts they left to drop stave links, and votes on the thickness last, when the blocks are
// complete.
void CarryGapBarlines(CPageRecognizer& rec, int f, int e, bool bKeepSearch)
{
    StaveList& list = *rec.m_pStaveList;
    const BarlineEntry* merged = BarlineBlock(rec.m_pSpaceBarlines, f);
    const int nMerged = std::clamp<int>(merged[0].v[kBhEnd], 1, kBarlineEntriesPerStave);
    // 1.
    int refY = 0;
    {
        const int x = nMerged > 1 ? merged[1].v[kBvLeft] : list.records[f].w[kSwLeft];
        // The y of the first stave's top line at the first gap line, or at the stave's start when
        // there is none. Drift is measured from this height for every line.
        refY = LinesOf(list.records[f], x).top;
    }
    // 2.
    for (int j = f; j < e; ++j) {
        BarlineEntry* block = BarlineBlock(rec.m_pBarlines, j);
        block[0].v[kBhOpenAbove] = 0;
        block[0].v[kBhOpenBelow] = 0;
    }
    // 3.
    for (int i = 1; i < nMerged; ++i)
        if (merged[i].v[kBvKind] != 0)
            FollowGapBarline(rec, i, f, e, refY, bKeepSearch);
    // 4. Stave links that most lines do not keep.
    if (list.records[f].w[kSwClosing] & 16) {
        for (int j = f; j < e; ++j) {
            StaveRecord& st = list.records[j];
            BarlineEntry* block = BarlineBlock(rec.m_pBarlines, j);
            // The end value is the entry count plus 1, and a nonzero system or closing word takes
            // one more off. An end of 6 with both words set leaves n = 4, so a link goes once 3
            // lines stop at that edge.
            int n = block[0].v[kBhEnd];
            if (st.w[kSwSystem] != 0) {
                st.w[kSwSystem] |= 2;
                --n;
            }
            if (st.w[kSwClosing] != 0) {
                st.w[kSwClosing] |= 2;
                --n;
            }
            if (n < 1) {
                // With too few lines to judge by, the links are cleared from the first stave to
                // the end of the whole list, not just of this system, and the check stops.
                for (int g = f; g < list.count && g < kMaxStaves; ++g) {
                    list.records[g].w[kSwClosing] &= ~(16 | 8 | 4);
                    list.records[g].w[kSwBarlineFlags] &= ~(2 | 8 | 4);
                }
                break;
            }
            if (block[0].v[kBhOpenAbove] > n / 2) {
                st.w[kSwBarlineFlags] &= ~8;
                st.w[kSwClosing] &= ~8;
                if (j > f) {
                    // A link is kept in two records, bit 8 in the lower stave and bit 4 in the
                    // upper one. Both are cleared together, in the flag and the closing words
                    // alike, or the neighbours would disagree.
                    list.records[j - 1].w[kSwBarlineFlags] &= ~4;
                    list.records[j - 1].w[kSwClosing] &= ~4;
                }
            }
            if (block[0].v[kBhOpenBelow] > n / 2) {
                st.w[kSwBarlineFlags] &= ~4;
                st.w[kSwClosing] &= ~4;
                if (j + 1 < e) {
                    list.records[j + 1].w[kSwBarlineFlags] &= ~8;
                    list.records[j + 1].w[kSwClosing] &= ~8;
                }
            }
        }
    }
    // 5.
    VoteBarlineThickness(rec, f, e);
}

// Splits the stave list into systems, each a stave and the following ones with system bit 8, and
// carries the merged gap lines through it. It empties the blocks first, so it has to run before
// anything else adds entries.
void SpreadSystemBarlines(CPageRecognizer& rec)
{
    StaveList& list = *rec.m_pStaveList;
    const int count = std::clamp(list.count, 0, kMaxStaves);
    int j = 0;
    while (j < count - 1) {
        int e = j + 1;
        while (e < count && (list.records[e].w[kSwSystem] & 8))
            ++e;
        // 1. Empty blocks.
        for (int g = j; g <= e && g < count; ++g) {
            // The loop includes stave e, the first one after the system. A single last stave never
            // starts a round of its own, so this is what empties its block.
            BarlineEntry* block = BarlineBlock(rec.m_pBarlines, g);
            block[0] = BarlineEntry{};
            block[0].v[kBhEnd] = 1;
        }
        bool joined = false;
        for (int g = j + 1; g < e; ++g)
            joined = joined || (list.records[g].w[kSwBarlineFlags] & 8);
        if (joined) {
            // 2.
            CarryGapBarlines(rec, j, e, false);
            for (int g = j; g < e; ++g)
                if (BarlineBlock(rec.m_pBarlines, g)[0].v[kBhEnd] < 4)
                    list.records[g].w[kSwBarlineFlags] &= ~2;
        } else {
            // 3.
            for (int g = j; g < e; ++g) {
                list.records[g].w[kSwClosing] &= ~(16 | 8 | 4);
                list.records[g].w[kSwBarlineFlags] &= ~(2 | 8 | 4);
            }
            if (e == count && e - 1 > j && (list.records[e - 1].w[kSwSystem] & 8))
                CarryGapBarlines(rec, j, e, true);
        }
        j = e;
    }
}

// Collects the line widths of the system into clusters and takes the two most frequent. If these
// are clearly apart, each column of equal entry index is voted thin or thick; otherwise all lines
// are thin. The kinds are rewritten, so the bits for short and opening lines do not survive.
void VoteBarlineThickness(CPageRecognizer& rec, int f, int e)
{
    StaveList& list = *rec.m_pStaveList;
    e = std::min(e, std::clamp(list.count, 0, kMaxStaves));
    const int N = e - f;
    if (N <= 0)
        return;
    const int u = rec.m_nSmallUnit;
    // 1, 2. Width clusters.
    const int g = u < 3 ? 1 : 2;
    struct Cluster
    {
        int mean = 0, count = 0;
    };
    std::vector<Cluster> clusters;
    int largest = 1;
    for (int j = f; j < e; ++j) {
        const BarlineEntry* block = BarlineBlock(rec.m_pBarlines, j);
        const int end = std::clamp<int>(block[0].v[kBhEnd], 1, kBarlineEntriesPerStave);
        largest = std::max(largest, end);
        for (int i = 1; i < end; ++i) {
            if (block[i].v[kBvKind] == 0)
                continue;
            const int w = block[i].v[kBvRight] - block[i].v[kBvLeft];
            bool joined = false;
            for (Cluster& c : clusters) {
                if (std::abs(c.mean - w) < g) {
                    c.mean = (w + c.mean * c.count + (c.count + 1) / 2) / (c.count + 1);
                    ++c.count;
                    joined = true;
                    break;
                }
            }
            if (joined)
                continue;
            if (clusters.size() >= 10) {
                // At most ten clusters are kept. The least frequent one makes room, the latest of
                // them when several are equally rare.
                std::size_t smallest = 0;
                for (std::size_t c = 1; c < clusters.size(); ++c)
                    if (clusters[c].count <= clusters[smallest].count)
                        smallest = c;
                clusters.erase(clusters.begin() + std::ptrdiff_t(smallest));
            }
            clusters.push_back({w, 1});
        }
    }
    // 3. Merging into the two most frequent clusters.
    const int md = u - (u + 2) / 4 > 2 ? 3 : 2;
    int first = -1, second = -1;
    // A merge changes the counts and may change which clusters lead, so both are chosen again
    // after it. Each merge removes a cluster, so the loop ends.
    for (;;) {
        first = -1;
        second = -1;
        for (int c = 0; c < int(clusters.size()); ++c)
            if (first < 0 || clusters[std::size_t(c)].count > clusters[std::size_t(first)].count)
                first = c;
        for (int c = 0; c < int(clusters.size()); ++c)
            if (c != first && (second < 0 || clusters[std::size_t(c)].count > clusters[std::size_t(second)].count))
                second = c;
        if (second < 0)
            break;
        auto mergeInto = [&](int into) {
            bool merged = false;
            for (int c = 0; c < int(clusters.size());) {
                if (c != into &&
                    std::abs(clusters[std::size_t(c)].mean - clusters[std::size_t(into)].mean) < md) {
                    clusters[std::size_t(into)].count += clusters[std::size_t(c)].count;
                    clusters.erase(clusters.begin() + c);
                    // Erasing an earlier cluster moves the target down one place, and its index
                    // has to follow.
                    if (c < into)
                        --into;
                    merged = true;
                } else {
                    ++c;
                }
            }
            return merged;
        };
        if (mergeInto(first))
            continue;
        if (mergeInto(second))
            continue;
        break;
    }
    // 4. Thin and thick apart.
    if (second >= 0) {
        const int m1 = clusters[std::size_t(first)].mean, m2 = clusters[std::size_t(second)].mean;
        // Means 4 and 10 differ by 6, at least max(3, 3), so widths above c = 7 count as thick.
        // Means 4 and 6 differ by only 2 and fall through to the all-thin case.
        if (std::abs(m1 - m2) >= std::max(3, std::min(m1, m2) * 3 / 4)) {
            const int c = (m1 + m2 + 1) / 2;
            for (int i = 1; i < largest; ++i) {
                int wide = 0, none = 0;
                for (int j = f; j < e; ++j) {
                    const BarlineEntry* block = BarlineBlock(rec.m_pBarlines, j);
                    if (i >= block[0].v[kBhEnd] || block[i].v[kBvKind] == 0) {
                        ++none;
                        continue;
                    }
                    wide += block[i].v[kBvRight] - block[i].v[kBvLeft] > c;
                }
                if (none >= N)
                    continue;
                for (int j = f; j < e; ++j) {
                    BarlineEntry* block = BarlineBlock(rec.m_pBarlines, j);
                    if (i >= block[0].v[kBhEnd])
                        continue;
                    std::int16_t& kind = block[i].v[kBvKind];
                    // Thick needs more than half of all staves, those without the entry included:
                    // 3 of 4. A dark-side bit makes the entry thick on its own stave whatever the
                    // vote.
                    kind = std::int16_t((kind & kBarDarkSides) || wide >= N / 2 + 1 ? kBarThick : kBarThin);
                }
            }
            return;
        }
    }
    // 5. All thin.
    const int firstEnd = std::clamp<int>(BarlineBlock(rec.m_pBarlines, f)[0].v[kBhEnd], 1, kBarlineEntriesPerStave);
    for (int i = 1; i < firstEnd; ++i) {
        int none = 0;
        for (int j = f; j < e; ++j) {
            const BarlineEntry* block = BarlineBlock(rec.m_pBarlines, j);
            none += i >= block[0].v[kBhEnd] || block[i].v[kBvKind] == 0;
        }
        if (none >= N)
            continue;
        for (int j = f; j < e; ++j) {
            BarlineEntry* block = BarlineBlock(rec.m_pBarlines, j);
            if (i >= block[0].v[kBhEnd])
                continue;
            std::int16_t& kind = block[i].v[kBvKind];
            // Here the dark-side bits are kept beside thin, whereas the vote above replaces the
            // whole kind.
            kind = std::int16_t((kind & kBarDarkSides) | kBarThin);
        }
    }
}

// Runs the three steps in the order their data needs: the gap lines fill the space table, the
// merge gathers them in the block of each system's first stave, and the spreading reads that
// block.
void FindGapBarlines(CPageRecognizer& rec)
{
    // The gap bands are profiled into barline detection's column-count
    // buffer: nothing to do outside it.
    if (!rec.m_pStaveList || !rec.m_pBarlines || !rec.m_pSpaceBarlines || !rec.m_pColumnCounts)
        return;
    // Following a line moves the list's current stave, so the value found here is put back at the
    // end.
    const int current = rec.m_pStaveList->current;
    // Every block starts empty.
    const int count = std::clamp(rec.m_pStaveList->count, 0, kMaxStaves);
    for (int g = 0; g < count; ++g) {
        BarlineEntry* block = BarlineBlock(rec.m_pBarlines, g);
        // An end value of 1 means no entries, since entry 0 is the header; anything lower is
        // raised to it.
        if (block[0].v[kBhEnd] < 1)
            block[0].v[kBhEnd] = 1;
    }
    FindGapLines(rec);
    MergeSpaceBarlines(rec);
    SpreadSystemBarlines(rec);
    rec.m_pStaveList->current = current;
}

} // namespace bv
