// Barline candidates of each stave and their tests.
#include "Recognition/PageStructure/BarlineCommon.h"

#include "WinApi/WindowFunctions.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace bv {

namespace {

// Finds the vertical line candidates of each stave, tests them and stores the accepted ones in the
// stave's block of entries. GetBarlines drives the work: it measures a typical column count per
// stave, then StaveBarlines turns dark column runs into candidates and passes them to
// CheckCandidate. That test tries ThickCore first, then Measure and, above 192 dpi, StemTest. The
// stages share scratch buffers on the recognizer, so counts must be used before the next window is
// read into the same buffer. The tests also read the list's current stave and the stored
// candidates, which must both be set beforehand.
constexpr UINT kStrGetBarlinesNoMemory = 24646;
constexpr int kMaxBarlineWindow = 2000;

// Band rows of a stave: the lines at the first and last samples, widened
// by u, a sample of 3 lines or fewer by one spacing more.
void StaveBandRows(const CPageRecognizer& rec, const StaveRecord& st, int& top, int& bottom)
{
    const int u = rec.m_nSmallUnit, s = st.w[kSwSpacing];
    auto ends = [s](const std::int32_t* sample, int& t, int& b) {
        const int n = SampleLineCount(sample);
        // A sample without lines reports row 0 for both ends. The minimum below then pulls the
        // band up to the page top, while the bottom is left to the other sample.
        if (n <= 0) {
            t = b = 0;
            return;
        }
        t = sample[2];
        b = sample[2 + n - 1];
        // With lines at 100, 110 and 120 and a spacing of 10, the sample spans 90 to 130. A unit
        // of 2 then gives a band of 88 to 132.
        if (n <= 3) {
            t -= s;
            b += s;
        }
    };
    int t0, b0, t1, b1;
    ends(st.FirstSample(), t0, b0);
    ends(st.LastSample(), t1, b1);
    top = std::max(0, std::min(t0, t1) - u);
    bottom = std::min(rec.PageHeight(), std::max(b0, b1) + u);
}

// The left margin is four spacings so that lines standing before the stave fall inside the band;
// StaveBarlines handles those in a loop of its own. The right margin is two spacings. Both ends
// are clipped to the page.
void StaveBandColumns(const CPageRecognizer& rec, const StaveRecord& st, int& left, int& right)
{
    const int s = st.w[kSwSpacing];
    left = std::max(0, st.FirstSample()[0] - 4 * s);
    right = std::min(rec.PageWidth(), st.w[kSwRight] + 2 * s);
}

// Column counts of a stave band into the column-count buffer; false when
// it is empty or 2,000 rows high or more.
bool BandProfile(CPageRecognizer& rec, const StaveRecord& st, ShortRect& band)
{
    int left, right, top, bottom;
    StaveBandColumns(rec, st, left, right);
    StaveBandRows(rec, st, top, bottom);
    band = ShortRect{std::int16_t(left), std::int16_t(top), std::int16_t(right), std::int16_t(bottom)};
    // The height limit protects the fixed histogram in TypicalCountOf, which has one slot per
    // possible count. The band is filled in even when the result is false.
    if (left >= right || top >= bottom || bottom - top >= kMaxBarlineWindow)
        return false;
    std::int16_t lo, hi, mean;
    // The counts are indexed from band.left, not from the page edge, and replace those of the
    // previous stave. The buffer from GetBarlines holds one page width, which is enough because
    // the band is clipped to the page.
    rec.m_runPage.ColumnProfile(band, &lo, &hi, &mean, rec.m_pColumnCounts, rec.m_runPage.m_pColumnRuns, nullptr);
    return true;
}

// Returns the typical black count of a column in the stave band, which later serves as T in the
// thresholds. Without a usable band it falls back to half a unit, but at least 2, so the result is
// then never zero.
int TypicalCountOf(CPageRecognizer& rec, const StaveRecord& st)
{
    const int u = rec.m_nSmallUnit;
    int typical = std::max(2, u / 2);
    ShortRect band;
    if (!BandProfile(rec, st, band))
        return typical;
    // Room for 8 + height + 1 words; the band is below 2,000 rows.
    std::int16_t histogram[8 + kMaxBarlineWindow + 1] = {};
    ColumnCountHistogram(band, rec.m_pColumnCounts, histogram);
    // The spacing goes into slot 6 after the histogram is built and before TypicalColumnCount
    // reads the array; keep this order.
    histogram[6] = std::int16_t(st.w[kSwSpacing]);
    typical = TypicalColumnCount(histogram);
    return typical;
}

// Stave context of a candidate test.
struct StaveContext
{
    CPageRecognizer& rec;
    const StaveRecord& st;
    int u, s, T, dpi, leftEnd, rightEnd, width, height;
    int candidates;
    // The end of a pair is exclusive: it is the first column after the run that fell below the
    // level.
    const std::int16_t* cand; // (x, end) pairs

    // Takes a snapshot of the current stave and the candidate count. list.current and
    // m_nBarCandidates must therefore be set before a test builds one.
    explicit StaveContext(CPageRecognizer& r)
        : rec(r), st(r.m_pStaveList->records[r.m_pStaveList->current]), u(r.m_nSmallUnit), s(st.w[kSwSpacing]),
          T(st.w[kSwColumnBlack]), dpi(r.m_nDpi), leftEnd(st.w[kSwLeft]), rightEnd(st.w[kSwRight]),
          width(r.PageWidth()), height(r.PageHeight()), candidates(r.m_nBarCandidates), cand(r.m_barCandidates)
    {
    }
    int X(int k) const { return cand[2 * k]; }
    int End(int k) const { return cand[2 * k + 1]; }
    bool High() const { return dpi > 192; }
};

// Whether some row of [top, bottom) x [left, right) is free of black.
bool HasWhiteRow(CPageRecognizer& rec, int left, int top, int right, int bottom)
{
    // The rows go into m_heightCounts, so counts a caller holds in m_barlineTest survive. An empty
    // or oversized window yields n = 0 and answers false, which the callers treat like a line that
    // runs on.
    const Counts rows = Rows16(rec, left, top, right, bottom, rec.m_heightCounts);
    return rows.n > 0 && rows.min == 0;
}

// Locates the line in a window of column counts and classes it by width. -1 means no column
// reached t, while 0 means a line was located but not accepted. The difference matters near the
// left end, where CheckCandidate may still keep a 0. With bSingle a miss is reported as 0 too. The
// position and width are set for a located line even when the result is 0.
int Measure(const CPageRecognizer& rec, const ShortRect& window, int t, int nMax, int nMean, int* pX, int* pWidth,
            const std::int16_t* c, bool bSingle)
{
    const int u = rec.m_nSmallUnit;
    const int n = window.right - window.left, W = window.bottom - window.top;
    *pX = 0;
    *pWidth = 0;
    if (n <= 0)
        return bSingle ? 0 : -1;
    // 1. From the middle outwards, right first.
    int found = -1;
    const int mid = n / 2;
    // One or two columns are too few to search, so the middle one is taken without comparing it
    // with t.
    if (n <= 2) {
        found = mid;
    } else {
        // Until the right side has reached the last column or the left
        // side the first.
        for (int d = 0;; ++d) {
            // For 8 columns the order is 4, 5, 3, 6, 2, 7, 1, so a line near the centre wins over
            // a darker one at the side.
            const int r = mid + d, l = mid - d;
            if (r <= n - 1 && c[r] >= t) {
                found = r;
                break;
            }
            if (d > 0 && l >= 0 && c[l] >= t) {
                found = l;
                break;
            }
            if (r >= n - 1 || l <= 0)
                break;
        }
    }
    if (found < 0)
        return bSingle ? 0 : -1;
    // 2. Core.
    int a = found, b = found;
    while (a > 0 && c[a - 1] >= t)
        --a;
    while (b < n - 1 && c[b + 1] >= t)
        ++b;
    // 3. A line short of the window's height among dark columns.
    if (nMax < W / 2 + 4 * u) {
        // k1 counts the columns close to the maximum and k2 those clearly above the mean. Many
        // more of the second kind means a broad dark shape rather than one line, so the result is
        // 0 with k2 as the width.
        int k1 = 0, k2 = 0;
        for (int i = 0; i < n; ++i) {
            k1 += c[i] >= nMax - u / 2;
            k2 += c[i] >= nMean + u;
        }
        if (k2 - k1 > u / 2) {
            *pX = window.left + a;
            *pWidth = k2;
            return 0;
        }
    }
    // 4. Edges.
    const int edge = rec.m_nDpi > 192 ? t - t / 16 : (t - t / 16) / 16;
    while (a > 0 && c[a - 1] >= edge)
        --a;
    while (b < n - 1 && c[b + 1] >= edge)
        ++b;
    const int w = b - a + 1;
    *pX = window.left + a;
    *pWidth = w;
    // 5. Width.
    if (w < 2 * u)
        return kBarThin;
    if (w >= 4 * u)
        return 0;
    // Between two and four units the line must be solid: nearly all its columns have to span the
    // window. With u = 4 and w = 10, k3 = 8 gives a thick line, while k3 = 6 fails because it must
    // exceed 6.
    int k3 = 0;
    for (int i = a; i <= b; ++i)
        k3 += c[i] >= W - 3 * u;
    return std::abs(w - k3) <= u && k3 > 2 * u - u / 2 ? kBarThick : 0;
}

// The thick-core test: the kind, 0 for a line too close to the previous
// entry, or -1 to go on with the general test.
int ThickCore(StaveContext& cx, int k, int e, int a, int top, int bottom, int W, BarlineEntry& entry, bool bSingle)
{
    CPageRecognizer& rec = cx.rec;
    const int u = cx.u;
    const int left = std::max(0, cx.X(k) - a / 2), right = std::min(cx.width, cx.End(k) + a / 2);
    // A covers the staff height alone and B reaches a rows further at both ends. Only the maximum
    // of A is used later, while the columns of B are searched below, so B needs the buffer to
    // itself until the end.
    const Counts A = Columns16(rec, left, top, right, bottom, rec.m_heightCounts);
    const int maxA = A.max;
    const Counts B = Columns16(rec, left, top - a, right, bottom + a, rec.m_barlineTest);
    if (A.n == 0 || B.n == 0)
        return -1;
    // W includes a unit above and below the staff. With a staff of 80 rows and u = 4, W is 88: the
    // darkest column of B must hold 82 to 94 and that of A at least 76. A line that runs on much
    // further fails here and goes to the general test.
    if (std::abs(B.max - W) > u + u / 2 || std::abs(maxA - (W - 2 * u)) > u)
        return -1;
    // c0 marks the core and c1 the softer outline around it. The core is found first and the
    // outline grown from it, so the gap between their widths tells how sharp the edges are.
    const int c0 = B.max - 2 * u;
    const int c1 = bSingle ? cx.T + cx.T / 4 : std::max(B.mean, cx.T + cx.T / 4);
    // From the middle, right and left in turn, not left of a quarter.
    const int n = B.n, mid = n / 2, stop = n / 4;
    int found = -1;
    for (int d = 0; found < 0; ++d) {
        const int r = mid + d, l = mid - d;
        if (r > n - 1 && l < stop)
            break;
        if (r <= n - 1 && B.c[r] >= c0)
            found = r;
        else if (d > 0 && l >= stop && B.c[l] >= c0)
            found = l;
    }
    if (found < 0)
        return -1;
    int ca = found, cb = found;
    while (ca > 0 && B.c[ca - 1] >= c0)
        --ca;
    while (cb < n - 1 && B.c[cb + 1] >= c0)
        ++cb;
    int oa = ca, ob = cb;
    while (oa > 0 && B.c[oa - 1] >= c1)
        --oa;
    while (ob < n - 1 && B.c[ob + 1] >= c1)
        ++ob;
    const int core = cb - ca + 1, outer = ob - oa + 1;
    // A soft or one-sided spread of one and a half units or more is not a clean line. Otherwise
    // the two widths are averaged: a core of 5 and an outline of 9 give 7, which is thin for u =
    // 4.
    if (outer - core >= u + u / 2)
        return -1;
    const int w = (core + outer) / 2;
    int kind;
    if (w < 2 * u)
        kind = kBarThin;
    else if (w < 4 * u)
        kind = kBarThick;
    else
        return -1;
    entry.v[kBvLeft] = std::int16_t(B.lo + ca);
    entry.v[kBvRight] = std::int16_t(B.lo + ca + w);
    entry.v[kBvTop] = std::int16_t(std::max(0, top - u));
    entry.v[kBvBottom] = std::int16_t(std::min(cx.height, bottom + u));
    // The previous slot is read through the address of entry, so entry must be element e of the
    // stave's block. Slot 0 is the header, hence e > 1. The 0 is final: CheckCandidate does not go
    // on to the general test, although the fields above are already written.
    if (e > 1 && std::abs(entry.v[kBvLeft] - (&entry)[-1].v[kBvLeft]) < u)
        return 0;
    return kind;
}

// Side minima of unit-wide windows beside the line and the line's own
// maximum over rows [top, bottom).
struct Sides
{
    int minL = 0, minR = 0, line = 0;
};
Sides SideMinima(CPageRecognizer& rec, int x, int right, int u, int top, int bottom)
{
    Sides out;
    // The three reads share one buffer, which works because a single number is taken from each
    // before the next. A side window that is empty after clipping at the page edge gives 0.
    out.minL = Columns16(rec, x - u, top, x, bottom, rec.m_barlineTest).min;
    out.minR = Columns16(rec, right, top, right + u, bottom, rec.m_barlineTest).min;
    out.line = Columns16(rec, x, top, right, bottom, rec.m_barlineTest).max;
    return out;
}

// The stem test of a line at [x, right) between the staff's top and bottom
// lines; the kind or 0.
int StemTest(StaveContext& cx, int k, int kind, int x, int right, int top, int bottom, bool bAbove, bool bBelow,
             bool bSingle)
{
    CPageRecognizer& rec = cx.rec;
    const int u = cx.u, s = cx.s, T = cx.T;
    const int width = right - x;
    // 1. Free rows above and below the staff in the line's own columns.
    if (bSingle || (!bAbove && !bBelow)) {
        // The darkest column must leave more than u white rows. With top = 100, u = 4 and s = 20
        // the window has 24 rows, so a count of 20 or more rejects the line. A staff at the very
        // page edge has no window and is rejected as well.
        const Counts up = Columns16(rec, x, std::max(0, top - u - s), right, top, rec.m_barlineTest);
        const int upRows = top - std::max(0, top - u - s);
        if (up.n == 0 || upRows - up.max <= u)
            return 0;
        const int downEnd = std::min(cx.height, bottom + u + s);
        const Counts down = Columns16(rec, x, bottom, right, downEnd, rec.m_barlineTest);
        if (down.n == 0 || (downEnd - bottom) - down.max <= u)
            return 0;
    }
    // 2. Side windows.
    const int sideTop = bSingle ? top + u : top - (u + 1) / 2;
    const int sideBottom = bSingle ? bottom - u : bottom + (u + 1) / 2;
    const Counts L = Columns16(rec, std::max(0, x - 2 * u), sideTop, x, sideBottom, rec.m_barlineTest);
    const int mL = L.min, maxL = L.max;
    const Counts R = Columns16(rec, right, sideTop, std::min(cx.width, right + 2 * u), sideBottom, rec.m_barlineTest);
    const int mR = R.min, maxR = R.max;
    const int d = std::abs(mL - mR);
    // Below this gap a side window can fall on the neighbouring candidate, so the limits and the
    // head test change. With u = 4 the gap is 6 columns.
    const int close = u + (u + 1) / 2;
    const bool prevClose = !bSingle && k > 0 && cx.X(k) - cx.End(k - 1) < close;
    const bool nextClose = !bSingle && k < cx.candidates - 1 && cx.X(k + 1) - cx.End(k) < close;
    // 3. Allowances.
    if (bSingle) {
        if (std::max(mL, mR) > T + T / 2)
            return 0;
    } else {
        // With s = 20 and T = 15 the limits are 18 normally and 20 beside a close neighbour. With
        // T = 20 they are 24 and 20, so the second is not always the wider one.
        const int a1 = std::max((4 * s + 3) / 5, (6 * T + 3) / 5), a2 = std::max(s, T);
        if (mL > (prevClose ? a2 : a1) || mR > (nextClose ? a2 : a1))
            return 0;
    }
    // 4. A head on one side.
    const auto nearRightEnd = [&](int pos, int reach) { return std::abs(pos - cx.rightEnd) <= reach; };
    if (prevClose) {
        // The neighbour would darken the left side, so a right side darker by u up to s points to
        // something attached there. The next branch mirrors this.
        if (mL < mR && mR - mL >= u && mR - mL < s)
            return 0;
    } else if (nextClose) {
        if (mR < mL && mL - mR >= u && mL - mR < s)
            return 0;
    } else {
        if (!bSingle) {
            // With u = 4 and s = 20, T = 8 gives q = 2 and the floor of 6 applies, while T = 15
            // gives q = 8.
            const int q = T < 1 || T > (s + 1) / 2 ? 2 * u : (T + 3) / 5;
            if (d >= std::max(q, u + u / 2) && !nearRightEnd(cx.X(k), u) && !nearRightEnd(cx.X(k) + width, u))
                return 0;
        }
        // At the right end of the stave the staff lines stop, so unequal sides are normal. The
        // line's own length decides at once and the remaining steps are skipped.
        if (d >= u && nearRightEnd(right, 2 * u)) {
            const Counts own = Columns16(rec, x - u / 2, top, right + u / 2, bottom, rec.m_barlineTest);
            return own.max > s + T + T / 2 ? kind : 0;
        }
        if (d > u + u / 2 && T - d / 4 - u < std::max(mL, mR))
            return 0;
        if (d >= u && d <= u + u / 2 && maxL < (bottom - top) / 2 && maxR < (bottom - top) / 2)
            kind = kBarShort;
    }
    // 5. Halves: a difference beside the line needs a free row at the
    // staff's edge.
    const int middle = (top + bottom) / 2;
    {
        // The half windows overlap by about a spacing around the middle. Unequal sides are
        // tolerated when a white row near the outer staff line shows that nothing crosses there.
        const int a = Columns16(rec, x - u, top - s, x, middle + s / 2, rec.m_barlineTest).min;
        const int b = Columns16(rec, right, top - s, right + u, middle + s / 2, rec.m_barlineTest).min;
        if (std::abs(a - b) > T / 2 && !HasWhiteRow(rec, x - u, top - s / 2, right + u, top + u))
            return 0;
        const int c = Columns16(rec, x - u, middle - s / 2, x, bottom + s, rec.m_barlineTest).min;
        const int e = Columns16(rec, right, middle - s / 2, right + u, bottom + s, rec.m_barlineTest).min;
        if (std::abs(c - e) > T / 2 && !HasWhiteRow(rec, x - u, bottom - u, right + u, bottom + s / 2))
            return 0;
    }
    // 6. The line stands out beside its neighbours.
    int lineMax;
    const bool lastAtEnd = k == cx.candidates - 1 && nearRightEnd(cx.End(k), u);
    if (!lastAtEnd) {
        const Sides upper = SideMinima(rec, x, right, u, top, middle);
        if (std::abs(upper.minL - upper.minR) > u || upper.line - std::max(upper.minL, upper.minR) < 2 * u)
            return 0;
        const Sides lower = SideMinima(rec, x, right, u, middle, bottom);
        lineMax = lower.line;
        const bool lowerOk = std::abs(lower.minL - lower.minR) <= T / 2 &&
                             lower.line - std::max(lower.minL, lower.minR) > T / 2;
        // A weak lower half is not final: the bottom quarter gets a second look, where it is
        // enough that the two sides agree within T / 2.
        if (!lowerOk) {
            const Sides quarter = SideMinima(rec, x, right, u, bottom - (bottom - top) / 4, bottom);
            if (std::abs(quarter.minL - quarter.minR) > T / 2)
                return 0;
        }
    } else {
        // Step 6 skipped: the line's maximum over its own columns between
        // the top and bottom lines, the value the end quarters compare
        // with.
        lineMax = Columns16(rec, x, top, right, bottom, rec.m_barlineTest).max;
    }
    // 7. End quarters.
    const int qh = (bottom - top) / 4;
    int total = 0;
    for (const int qTop : {bottom - qh, top}) {
        // The window takes in half a unit on both sides, so the range measures how far the line
        // rises above its surroundings. It must do so by u in both quarters whenever lineMax
        // nearly fills a quarter's height.
        const Counts q = Columns16(rec, x - u / 2, qTop, right + u / 2, qTop + qh, rec.m_barlineTest);
        if (qh - lineMax <= 2 * u) {
            const int range = q.max - q.min;
            if (range < u)
                return 0;
            total += range;
        } else {
            total += qh;
        }
    }
    return total >= u ? kind : 0;
}

// Tests candidate k of the current stave and returns its kind or 0. It fills the position fields
// of entry but leaves the kind to the caller, and a rejected candidate may leave fields behind, so
// callers clear the slot first.
int CheckCandidate(CPageRecognizer& rec, int k, int e, int a, BarlineEntry& entry, bool bAbove, bool bBelow,
                   bool bSingle)
{
    StaveContext cx(rec);
    const int u = cx.u, s = cx.s, T = cx.T;
    // 1. Lines at the candidate.
    int top, bottom;
    if (!StaffEndsAt(rec, cx.X(k), top, bottom))
        return 0;
    // 2. Window.
    int left = std::max(0, cx.X(k) - a / 2), right = std::min(cx.width, cx.End(k) + a / 2);
    // The widened window must not take in a neighbouring candidate, or Measure could settle on the
    // wrong line. If the limits leave nothing, a window of about half a unit is built around them.
    if (k > 0)
        left = std::max(left, cx.End(k - 1));
    if (k < cx.candidates - 1)
        right = std::min(right, cx.X(k + 1));
    if (right <= left) {
        const int h = std::max(1, u / 2);
        const int l = std::max(0, right - h), r = std::min(cx.width, left + h);
        left = l;
        right = r;
    }
    const int wTop = std::max(0, top - u), wBottom = std::min(cx.height, bottom + u);
    const int W = wBottom - wTop;
    // 3. Thick core.
    if (cx.X(k) > cx.leftEnd + 4 * a) {
        const int kind = ThickCore(cx, k, e, a, top, bottom, W, entry, bSingle);
        if (kind >= 0)
            return kind;
    }
    // 4. General test.
    if (right - left >= kMaxBarlineWindow || right <= left || W <= 0)
        return 0;
    // win.c points into m_barlineTest, so Measure has to run before any later step reads another
    // window into that buffer. M is a copy and stays valid.
    const Counts win = Columns16(rec, left, wTop, right, wBottom, rec.m_barlineTest);
    if (win.n == 0)
        return 0;
    const int M = win.max;
    // With T = 16, s = 20 and u = 4 this gives 28, raised to 2 * s = 40 above 192 dpi. With T = 24
    // it is 48 - 6 + 2 = 44.
    int t = 2 * T - T / 4 + (s < T ? u / 2 : 0);
    if (cx.High())
        t = std::max(t, 2 * s);
    const ShortRect window{std::int16_t(left), std::int16_t(wTop), std::int16_t(right), std::int16_t(wBottom)};
    int x = 0, w = 0;
    int r = Measure(rec, window, t, M, win.mean, &x, &w, win.c, bSingle);
    if (r < 0)
        return 0;
    entry.v[kBvLeft] = std::int16_t(x);
    entry.v[kBvRight] = std::int16_t(x + w);
    entry.v[kBvTop] = std::int16_t(std::max(0, top - u));
    // The bottom comes from the largest black count, not from a traced end, so gaps in the line
    // move it up.
    entry.v[kBvBottom] = std::int16_t(wTop + M);
    int kind;
    if (bSingle) {
        // The stroke must reach over most of the stave.
        std::int16_t upper[2] = {}, lower[2] = {};
        ShortRect stroke{std::int16_t(std::max(0, x - u)), std::int16_t(std::max(0, top - u)),
                         std::int16_t(std::min(cx.width, x + w + u)), std::int16_t(std::min(cx.height, bottom + u))};
        rec.m_runPage.TraceVerticalStroke(stroke, s / 2, upper, lower, rec.m_runPage.m_pColumnRuns);
        // With s = 20 the traced stroke must span at least 70 rows. A line of four units or more
        // at the left end is still kept as thick below.
        if (lower[1] - upper[1] < 4 * s - s / 2)
            r = 0;
        if (x - 2 * u < cx.leftEnd && w >= 4 * u)
            kind = kBarThick;
        else if (r == 0)
            return 0;
        else
            kind = r;
    } else if (x - 4 * u < cx.leftEnd) {
        // Near the left end the width alone decides, so a line that Measure rated 0 is accepted
        // here.
        kind = w < std::max(2 * u, T / 2) ? kBarThin : kBarThick;
    } else {
        if (r == 0)
            return 0;
        kind = r;
    }
    // Lines at the left end leave here, before the continuation and stem tests.
    if (x - 2 * u < cx.leftEnd) {
        if (M < T + 2 * s)
            kind = kBarShort;
        return kind;
    }
    if (M < s + s / 2 + T) {
        if (kind != kBarThin)
            return 0;
        kind = kBarShort;
    }
    if (M < W / 2 - W / 8)
        return 0;
    // With leftEnd = 100 and s = 20, lines starting at columns 111 to 139 are refused.
    if (x > cx.leftEnd + s / 2 && x < cx.leftEnd + 2 * s)
        return 0;
    // Continuation: the line must end at the staff.
    const int cl = std::max(0, x - u), cr = std::min(cx.width, x + w + std::max(2, u / 2));
    if ((bSingle || !bAbove) && !HasWhiteRow(rec, cl, std::max(0, top - 8 * u), cr, top + u))
        return 0;
    if ((bSingle || !bBelow) && !HasWhiteRow(rec, cl, bottom - u, cr, std::min(cx.height, bottom + 8 * u)))
        return 0;
    if (!cx.High())
        return kind;
    return StemTest(cx, k, kind, x, x + w, top, bottom, bAbove, bBelow, bSingle);
}

} // namespace

int MeasureBarline(const CPageRecognizer& rec, const ShortRect& window, int t, int nMax, int nMean, int* pX, int* pWidth,
                   const std::int16_t* pCounts)
{
    return Measure(rec, window, t, nMax, nMean, pX, pWidth, pCounts, false);
}

int MeasureSingleStaveBarline(const CPageRecognizer& rec, const ShortRect& window, int t, int nMax, int nMean, int* pX,
                              int* pWidth, const std::int16_t* pCounts)
{
    return Measure(rec, window, t, nMax, nMean, pX, pWidth, pCounts, true);
}

// Expects the stave to be current, its candidates stored and entry to be slot e of its block. An
// exemption lets the line run on past that side of the staff, and either one also skips the first
// step of StemTest.
int CheckBarline(CPageRecognizer& rec, int k, int e, int a, BarlineEntry& entry, bool bAboveExempt, bool bBelowExempt)
{
    return CheckCandidate(rec, k, e, a, entry, bAboveExempt, bBelowExempt, false);
}

int CheckSingleStaveBarline(CPageRecognizer& rec, int k, int e, int a, BarlineEntry& entry)
{
    return CheckCandidate(rec, k, e, a, entry, false, false, true);
}

namespace {

// Candidates and tests of the current stave into its block; whether it was
// examined.
bool StaveBarlines(CPageRecognizer& rec, int g)
{
    StaveList& list = *rec.m_pStaveList;
    StaveRecord& st = list.records[g];
    if (st.w[kSwBarlineFlags] & 2)
        return false;
    // The tests look the stave up through list.current, so it is set before the first of them.
    // GetBarlines restores the old value.
    list.current = g;
    ShortRect band;
    // The profile is taken again because the shared buffer no longer holds this stave's counts
    // once other staves have been measured.
    if (!BandProfile(rec, st, band))
        return true;
    const int u = rec.m_nSmallUnit, s = st.w[kSwSpacing], T = st.w[kSwColumnBlack];
    // With T = 16 and s = 20 the level is 30, or 40 above 192 dpi.
    int level = 2 * T - T / 8;
    if (rec.m_nDpi > 192)
        level = std::max(level, 2 * s);
    // Candidates: runs of columns at or above the level.
    int n = 0;
    const int bandWidth = band.right - band.left;
    for (int i = 0; i < bandWidth && n < kMaxBarlineCandidates;) {
        if (rec.m_pColumnCounts[i] < level) {
            ++i;
            continue;
        }
        const int first = i;
        while (i < bandWidth && rec.m_pColumnCounts[i] >= level)
            ++i;
        rec.m_barCandidates[2 * n] = std::int16_t(band.left + first);
        rec.m_barCandidates[2 * n + 1] = std::int16_t(band.left + i);
        ++n;
    }
    // The count must be stored before testing, since StaveContext copies it to find the neighbours
    // of a candidate.
    rec.m_nBarCandidates = n;
    if (n == 0)
        return true;
    BarlineEntry* block = BarlineBlock(rec.m_pBarlines, g);
    const int a = T / 8 + s;
    const int leftEnd = st.w[kSwLeft];
    int e = 1, k = 0;
    auto x = [&rec](int i) { return int(rec.m_barCandidates[2 * i]); };
    auto width = [&rec](int i) { return rec.m_barCandidates[2 * i + 1] - rec.m_barCandidates[2 * i]; };
    // Left of the stave: tested, then cleared.
    for (; k < n && e < kBarlineEntriesPerStave && x(k) <= leftEnd - (u + 2) / 4 - 2 * u; ++k, ++e) {
        BarlineEntry& entry = block[e];
        entry = BarlineEntry{};
        if (width(k) < 1000)
            CheckBarline(rec, k, e, a, entry, false, false);
        entry.v[kBvKind] = 0;
    }
    // The opening line.
    for (; k < n && e < kBarlineEntriesPerStave && x(k) < leftEnd + u + u / 2; ++k) {
        // A wide run ends this loop without being consumed. The last loop skips it and tests
        // whatever follows as an ordinary line.
        if (width(k) >= 4 * u)
            break;
        BarlineEntry& entry = block[e];
        entry = BarlineEntry{};
        int kind = CheckBarline(rec, k, e, a, entry, false, false);
        if (kind == 0)
            continue;
        if (kind != kBarShort) {
            kind = kBarOpening;
            // A run wider than two units is narrowed to one unit starting at the stave's left end,
            // for example 100 to 104.
            if (width(k) > 2 * u) {
                entry.v[kBvLeft] = std::int16_t(leftEnd);
                entry.v[kBvRight] = std::int16_t(leftEnd + u);
            }
        }
        entry.v[kBvKind] = std::int16_t(kind);
        ++e;
    }
    // The others.
    const bool single = !(st.w[kSwSystem] & (4 | 8));
    for (; k < n && e < kBarlineEntriesPerStave; ++k) {
        if (width(k) >= 4 * u)
            continue;
        BarlineEntry& entry = block[e];
        entry = BarlineEntry{};
        const bool last = k == n - 1;
        const int kind = single ? CheckSingleStaveBarline(rec, k, e, a, entry)
                                : CheckBarline(rec, k, e, a, entry, last && (st.w[kSwClosing] & 2),
                                               last && (st.w[kSwClosing] & 4));
        if (kind == 0)
            continue;
        entry.v[kBvKind] = std::int16_t(kind);
        ++e;
    }
    // The header stores the index after the last used slot. The earlier returns leave the header
    // as it was.
    block[0].v[kBhEnd] = std::int16_t(e);
    return true;
}

} // namespace

// Runs the whole search over all staves. It returns 0 only when the count buffer cannot be
// allocated; a missing stave list or table gives 1 with nothing done.
int GetBarlines(CPageRecognizer& rec)
{
    // 1. The column-count buffer.
    const SIZE_T bytes = sizeof(std::int16_t) * SIZE_T(std::max(1, rec.PageWidth()));
    // GlobalFree returns null on success, so the assignment also clears the handle and a later
    // release does no harm.
    rec.m_hColumnCounts = GlobalFree(rec.m_hColumnCounts);
    rec.m_hColumnCounts = GlobalAlloc(GHND, bytes);
    rec.m_pColumnCounts = static_cast<std::int16_t*>(GlobalBlock(rec.m_hColumnCounts));
    auto release = [&rec] {
        rec.m_hColumnCounts = GlobalFree(rec.m_hColumnCounts);
        rec.m_pColumnCounts = nullptr;
    };
    if (!rec.m_pColumnCounts) {
        CString text, caption;
        text.LoadString(kStrGetBarlinesNoMemory);
        caption.LoadString(kStaffStrCaptionError);
        MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR);
        release();
        return 0;
    }
    StaveList* list = rec.m_pStaveList;
    if (!list || !rec.m_pBarlines) {
        release();
        return 1;
    }
    const int count = std::clamp(list->count, 0, kMaxStaves);
    const int current = list->current;
    // 2. Typical column counts.
    for (int g = 0; g < count; ++g)
        list->records[g].w[kSwColumnBlack] = TypicalCountOf(rec, list->records[g]);
    // 3. Gap and carried barlines.
    FindGapBarlines(rec);
    // 4. Candidates per stave.
    int first = 0;
    bool examined = false;
    for (int g = 0; g < count; ++g) {
        const StaveRecord& st = list->records[g];
        if (g == 0 || !(st.w[kSwSystem] & 8)) {
            first = g;
            examined = false;
        }
        // The call stands first in the condition so that it runs for each stave; the other way
        // round, a true flag would skip it.
        examined = StaveBarlines(rec, g) || examined;
        // The group is complete here, so its lines can be compared across staves. A lone stave
        // that was not examined is passed over.
        if (!(st.w[kSwSystem] & 4) && (examined || g > first)) {
            AlignBarlineColumns(rec);
            VoteBarlineThickness(rec, first, g + 1);
        }
    }
    // 5. Pairs, repeat dots, braces and brackets.
    PairBarlines(rec);
    FindBracesAndBrackets(rec);
    // 6.
    list->current = current;
    release();
    return 1;
}

std::string BarlineBlockText(const BarlineEntry* pBlock)
{
    std::ostringstream out;
    out << "header";
    for (int i = 0; i < 5; ++i)
        out << ' ' << pBlock[0].v[i];
    out << '\n';
    // The clamp turns an unset end of 0 into 1, which prints no entries, and keeps a wrong value
    // from reading past the block.
    const int end = std::clamp<int>(pBlock[0].v[kBhEnd], 1, kBarlineEntriesPerStave);
    for (int k = 1; k < end; ++k) {
        const BarlineEntry& entry = pBlock[k];
        out << "entry " << k;
        for (int i = 0; i < 4; ++i)
            out << ' ' << entry.v[i];
        out << " kind " << entry.v[kBvKind];
        // The names follow the bits of the kind from the lowest up, and several may be printed: 6
        // gives thin and thick.
        static const char* const names[] = {"short", "thin", "thick", "opening", "dots"};
        for (int b = 0; b < 5; ++b)
            if (entry.v[kBvKind] & (1 << b))
                out << ' ' << names[b];
        out << '\n';
    }
    return out.str();
}

// Joins the block texts of all staves, including those that were not examined. Without a stave
// list or table the text is empty.
std::string BarlineTableText(const CPageRecognizer& rec)
{
    std::ostringstream out;
    if (!rec.m_pStaveList || !rec.m_pBarlines)
        return {};
    const int count = std::clamp(rec.m_pStaveList->count, 0, kMaxStaves);
    for (int g = 0; g < count; ++g)
        out << "stave " << g << '\n' << BarlineBlockText(BarlineBlock(rec.m_pBarlines, g));
    return out.str();
}

} // namespace bv
