/*
 * Finds time signatures at stave starts and after key changes by comparing ink counts along rows
 * and columns with the stave's lines. For one stave, TimeSignatureAt tries a curve with a stroke,
 * then a curve alone, then stacked numbers, and answers 2, 4 or numerator * 256 + denominator,
 * with 0 for none. StaveStartStep numbers the page's staves and passes each system to
 * StaveStartSystem, where the staves vote and the winner is given to the whole system.
 * KeyChangeStep settles the key of one stave first, because the time search starts at the key's
 * right edge. Both entry points leave their results in the shared MeasureColumn, whose r[8] boxes
 * hold the time signature's place.
 */
#include "Recognition/Recognizers/ClefsKeysTimes/TimeSignatures.h"

#include "Recognition/Recognizers/ClefsKeysTimes/KeySignatures.h"
#include "Recognition/Recognizers/ClefsKeysTimes/TimeSignaturePass.h"
#include "Recognition/PageResult/RecogPageResult.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace {

// Stave measures from the first sample alone: H is the distance from the first line to the last,
// y1 and y3 are the second and fourth lines. Limits such as H / 4 scale the shape tests with the
// stave.
struct TimeStave
{
    int H = 0, y1 = 0, y3 = 0;
};

// Line positions start at s[2], so s[3] and s[5] are the second and fourth lines. Fewer than five
// lines or a height that is not positive makes the stave unusable.
bool TimeStaveOf(const StaveRecord& stave, TimeStave& t)
{
    const std::int32_t* s = stave.FirstSample();
    const int n = SampleLineCount(s);
    if (n < 5)
        return false;
    t.H = s[2 + n - 1] - s[2];
    t.y1 = s[3];
    t.y3 = s[5];
    return t.H > 0;
}

// Row counts of the band y - g .. y + g over [left, right).
ShapeCounts TimeBand(const CPageRecognizer& rec, int y, int g, int left, int right, std::int16_t* pBuffer)
{
    return ShapeRows(rec, left, y - g, right, y + g + 1, pBuffer);
}

// Answers 2 when a narrow, nearly full-height stroke stands right of the first thick part [s, e)
// and more ink follows it. The first and last spaces must be fairly empty, and the part after the
// stroke must have a blank row. r is written only on success.
int TimeStrokeBranch(const CPageRecognizer& rec, ShortRect& r, const ShapeCounts& v, int vLeft, int vTop, int vBottom,
                     int s, int e, const int* y, const TimeStave& ts, int u, int g)
{
    const int H = ts.H;
    int f = 0;
    while (f < v.n && v[f] < v.max)
        ++f;
    if (f >= v.n)
        return 0;
    // The limit follows the counts upwards, so the stroke ends at a sudden drop rather than at a
    // fixed level. With a maximum of 40 it starts at 20, becomes 30 at the first column, and a
    // next column of 28 ends the stroke.
    int th = v.max / 2;
    int K = f;
    while (K < v.n && v[K] >= th) {
        th = std::max(th, 3 * v[K] / 4);
        ++K;
    }
    th = v.max / 2;
    int Q = f;
    while (Q > 0 && v[Q - 1] >= th) {
        th = std::max(th, 3 * v[Q - 1] / 4);
        --Q;
    }
    // The stroke has to begin after the first thick part and be narrower than two units; otherwise
    // the tall column may be that part itself.
    if (!(vLeft + Q > e && K - Q < 2 * u))
        return 0;
    int k2 = K + u / 2;
    while (k2 < v.n && v[k2] < H / 4)
        ++k2;
    int N = k2;
    th = H / 4;
    while (N < v.n && v[N] >= th) {
        th = std::max(th, 3 * v[N] / 4);
        ++N;
    }
    if (N <= k2)
        return 0;
    const int boxRight = vLeft + N;
    std::int16_t buf[kShapeCounts];
    const int lim = u + (u + 1) / 2;
    for (int yy : {(y[0] + y[1] + 1) / 2, (y[3] + y[4] + 1) / 2}) {
        const ShapeCounts b = TimeBand(rec, yy, g, s, boxRight, buf);
        if (b.n == 0 || b.min >= lim || b.mean >= lim)
            return 0;
    }
    // At least one row between the second and fourth lines must be blank over the right-hand part,
    // which shows that the curve is open there.
    const ShapeCounts gap = ShapeRows(rec, vLeft + k2, ts.y1, vLeft + N + 1, ts.y3, buf);
    if (gap.n == 0 || gap.min != 0)
        return 0;
    r = ShortRect{std::int16_t(s), std::int16_t(vTop), std::int16_t(boxRight), std::int16_t(vBottom)};
    return 2;
}

// Answers 4 for two parts, [s, e) and [s2, e2), close enough to form one curve, with ink in the
// two middle spaces and little in the outer ones. The right side must be open, or hold less ink
// below the middle line than above it.
int TimeBowlBranch(const CPageRecognizer& rec, ShortRect& r, const ShapeCounts& w, int wLeft, int s, int e, int c,
                   const int* y, int H, int u, int g)
{
    int i = e - wLeft + u / 2;
    // The level falls to twice the lowest count met, so a faint second part still ends the gap.
    // From a level of 12, a column of 4 lowers it to 8, and a following column of 9 starts the
    // second part.
    while (i < w.n && w[i] <= c) {
        c = std::min(c, 2 * w[i]);
        ++i;
    }
    const int s2 = wLeft + i;
    while (i < w.n && w[i] > c)
        ++i;
    const int e2 = wLeft + i;
    if (!(e > s && e2 > s2 && s2 - e > 0 && s2 - e <= (H + 2) / 4 && e2 - s <= (H + 1) / 2))
        return 0;
    const int left = s - u, right = e2 + u;
    std::int16_t buf[kShapeCounts];
    for (int yy : {(y[0] + y[1] + 1) / 2, (y[3] + y[4] + 1) / 2}) {
        const ShapeCounts b = TimeBand(rec, yy, g, left, right, buf);
        if (b.n == 0 || b.min != 0 || b.mean >= u)
            return 0;
    }
    const int m12 = (y[1] + y[2] + 1) / 2, m23 = (y[2] + y[3] + 1) / 2;
    for (int yy : {m12, m23}) {
        const ShapeCounts b = TimeBand(rec, yy, g, left, right, buf);
        if (b.n == 0 || b.min <= u || b.mean <= u)
            return 0;
    }
    const ShapeCounts edgeCols = ShapeColumns(rec, s - u, m12 - g, s + 2 * u, m12 + g + 1, buf);
    if (2 * edgeCols.max <= 2 * g + 1)
        return 0;
    const ShapeCounts edgeRows = TimeBand(rec, m23, g, s - u, s + 2 * u, buf);
    if (2 * edgeRows.max <= 2 * g + 1)
        return 0;
    const ShapeCounts open = ShapeRows(rec, right - 2 * u, y[1], right + u + 1, y[3], buf);
    bool four = open.n > 0 && open.min == 0;
    // Without a blank row at the right edge, the lower band must have both a smaller maximum and a
    // smaller mean than the upper one. The second buffer lets both bands be compared at once.
    if (!four) {
        std::int16_t buf2[kShapeCounts];
        const ShapeCounts lo = TimeBand(rec, m23, g, right - 2 * u, right + u + 1, buf);
        const ShapeCounts hi = TimeBand(rec, m12, g, right - 2 * u, right + u + 1, buf2);
        four = lo.n > 0 && lo.max < hi.max && lo.mean < hi.mean;
    }
    if (!four)
        return 0;
    r = ShortRect{std::int16_t(left), std::int16_t(y[0]), std::int16_t(right), std::int16_t(y[4])};
    return 4;
}

// A stretch of columns above the level from index from: [a, b); false when
// none begins before the end.
bool TimeRun(const ShapeCounts& p, int from, int level, int& a, int& b)
{
    int i = std::max(from, 0);
    while (i < p.n && p[i] <= level)
        ++i;
    if (i >= p.n)
        return false;
    a = i;
    while (i < p.n && p[i] > level)
        ++i;
    b = i;
    return true;
}

// Tests space k, counted from 1 at the top, for strokes across the box. If only the minimum test
// fails, it tries once more one row further down for odd spaces or up for even ones; too little
// ink overall fails at once. With u = 8, a is 3, so the mean must exceed 7 and the maximum 11.
bool SpaceShowsStrokes(const CPageRecognizer& rec, int k, const int* y, int left, int right, int g, int u)
{
    const int a = u / 2 - (u + 4) / 8;
    std::int16_t buf[kShapeCounts];
    int row = (y[k - 1] + y[k]) / 2;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ShapeCounts b = TimeBand(rec, row, g, left, right, buf);
        const bool first = b.min + (k % 2 ? 1 : 0) > a || b.mean > 2 * u;
        const bool rest = b.mean > u - (u + 4) / 8 && b.max > u + a;
        if (first && rest)
            return true;
        if (!rest)
            return false;
        row += k % 2 ? 1 : -1;
    }
    return false;
}

// Looks for an upper and a lower number that start at nearly the same column, then checks the
// joint box before the digits are read. The answer is numerator * 256 + denominator, so 3 over 4
// gives 772. r may be changed even when the digits cannot be read, so the caller passes a copy.
int TimeDigitBranch(const CPageRecognizer& rec, ShortRect& r, const int* y, const StaveRecord& stave, int H, int u,
                    int g, std::int16_t* pBuffer)
{
    const int left = r.right + 2 * u, right = std::min(r.right + 2 * H, rec.PageWidth() - u);
    std::int16_t ub[kShapeCounts], lb[kShapeCounts];
    const ShapeCounts up = ShapeColumns(rec, left, y[0], right, y[2], ub);
    const ShapeCounts lo = ShapeColumns(rec, left, y[2], right, y[4], lb);
    if (up.n == 0 || lo.n == 0)
        return 0;
    int a0 = 0, a1 = 0, b0 = 0, b1 = 0;
    if (!TimeRun(up, 0, H / 4, a0, a1) || !TimeRun(lo, 0, H / 4, b0, b1))
        return 0;
    for (int guard = 0; guard < 4 * up.n; ++guard) {
        // Starts less than a quarter of the stave height apart count as one stacked pair; the
        // joint profile is then grown both ways from the midpoint of the two starts.
        if (std::abs(a0 - b0) < H / 4) {
            const int mc = left + (a0 + b0) / 2;
            const int bl = std::max(left, mc - H / 4), br = left + (a1 + b1) / 2 + H / 2;
            const ShapeCounts p = ShapeColumns(rec, bl, y[0], br, y[4], pBuffer);
            if (p.n > 0) {
                const int t = std::max(3 * p.min / 2, (p.mean + p.min) / 2);
                int L1 = mc - bl, R1 = mc - bl;
                while (L1 > 0 && p[L1 - 1] > t)
                    --L1;
                while (R1 < p.n && p[R1] > t)
                    ++R1;
                int boxRight = R1;
                // A narrow run takes in a second run that begins within 3u, ends within 5u and is
                // at least H / 8 wide. Failing that, the box is widened by 3u.
                if (R1 - L1 < H / 4) {
                    int i = R1;
                    while (i < p.n && i < R1 + 3 * u && p[i] <= t)
                        ++i;
                    int j = i;
                    while (j < p.n && p[j] > t)
                        ++j;
                    if (j > i && p[i] > t && j < R1 + 5 * u && j - i >= H / 8)
                        boxRight = j;
                    else
                        boxRight = R1 + 3 * u;
                }
                const int bxl = bl + L1, bxr = bl + boxRight;
                if (R1 - L1 >= H / 8) {
                    bool ok = true;
                    std::int16_t buf[kShapeCounts];
                    const int e8 = (H + 4) / 8;
                    // A blank row is needed both above and below the stave, so shapes that run on
                    // past the outer lines are refused.
                    for (int yy : {y[0] - e8, y[4] + e8}) {
                        const ShapeCounts b = TimeBand(rec, yy, g, bxl - u, bxr + u, buf);
                        ok = ok && b.n > 0 && b.min == 0;
                    }
                    for (int k = 1; k <= 4 && ok; ++k)
                        ok = SpaceShowsStrokes(rec, k, y, bxl, bxr, g, u);
                    if (ok) {
                        const int eighth = (bxr - bxl) / 8;
                        const ShapeCounts inner = ShapeColumns(rec, bxl + eighth, y[0], bxr - eighth, y[4], buf);
                        const int height = y[4] - y[0];
                        const ShortRect box{std::int16_t(bxl), std::int16_t(y[0]), std::int16_t(bxr),
                                            std::int16_t(y[4] + 1)};
                        // The inner columns must average under 15/16 of the height, which refuses
                        // a nearly solid block. The first box to pass these tests settles the
                        // search: unreadable digits give 0 and no later pair is tried.
                        if (inner.n > 0 && inner.mean < height - height / 16 &&
                            IsNotBarlineShape(rec, box, pBuffer, stave) == kNotBarlineShape) {
                            int num = 0, den = 0;
                            r = box;
                            return rec.ReadTimeSignatureDigits(box, &num, &den, pBuffer) ? num * 256 + den : 0;
                        }
                    }
                }
            }
        }
        // The run that starts further left moves on, so the two halves catch up with each other
        // and no later pairing is skipped by moving both.
        bool more = false;
        if (b0 < a0)
            more = TimeRun(lo, b1 + u, H / 4, b0, b1);
        else
            more = TimeRun(up, a1 + u, H / 4, a0, a1);
        // A newly found run that reaches the window's end has no known right edge, so the search
        // stops there.
        if (!more || a1 >= up.n || b1 >= lo.n)
            break;
    }
    return 0;
}

} // namespace

// Makes stave i the page's current one, with -1 for a missing neighbour. An index out of range
// leaves the earlier selection in force.
void SelectCurrentStave(const CPageRecognizer& rec, int i)
{
    StaveList* list = rec.Staves();
    if (!list || i < 0 || i >= std::min<int>(list->count, kMaxStaves))
        return;
    list->current = i;
    list->previous = i > 0 ? i - 1 : -1;
    list->next = i + 1 < list->count ? i + 1 : -1;
    list->currentRecord = &list->records[i];
}

// Searches to the right of r and replaces r only when a signature is found, since each branch
// works on a copy. The stave must already be current, as FiveLinesAt is given no stave. The
// contents of pBuffer are overwritten.
int TimeSignatureAt(const CPageRecognizer& rec, ShortRect& r, std::int16_t* pBuffer, const StaveRecord& stave)
{
    TimeStave ts;
    if (!TimeStaveOf(stave, ts))
        return 0;
    const int H = ts.H, u = SmallUnit(rec), g = (H + 8) / 16;
    int wLeft = r.right + 2 * u;
    const int wRight = std::min(r.right + 2 * H, rec.PageWidth() - u);
    int y[5];
    if (wRight <= wLeft || !FiveLinesAt(rec, wLeft, y))
        return 0;
    int s = 0;
    {
        const ShapeCounts w = ShapeColumns(rec, wLeft, y[1], wRight, y[3], pBuffer);
        if (w.n == 0 || w.max == 0)
            return 0;
        // The symbol's left edge is the first column above three quarters of the tallest one: with
        // a maximum of 40, the first count of 31 or more.
        int i = 0;
        while (i < w.n && 4 * w[i] <= 3 * w.max)
            ++i;
        if (i >= w.n)
            return 0;
        s = wLeft + i;
    }
    // The window is narrowed around that edge and the lines are read again at its new left side,
    // because their height can differ along the stave.
    wLeft = std::max(wLeft, s - H / 4);
    const int w2Right = s + H / 2;
    if (!FiveLinesAt(rec, wLeft, y))
        return 0;
    std::int16_t wb[kShapeCounts];
    const ShapeCounts w = ShapeColumns(rec, wLeft, y[1], w2Right, y[3], wb);
    if (w.n == 0)
        return 0;
    int c = std::min(w.max - w.max / 4, w[s + 1 - wLeft]);
    int e = s;
    while (e - wLeft < w.n && w[e - wLeft] >= c) {
        c = std::max(c, 3 * w[e - wLeft] / 4);
        ++e;
    }
    const int e8 = (H + 4) / 8;
    const int vTop = y[1] - e8, vBottom = y[3] + e8, vh = vBottom - vTop;
    std::int16_t vb[kShapeCounts];
    const ShapeCounts v = ShapeColumns(rec, wLeft, vTop, w2Right, vBottom, vb);
    // The tallest column decides which symbol is tried. With H = 64 and evenly spaced lines, vh is
    // 48: below 40 only the bowl is tried, from 40 to 43 the stroke and then the bowl, and from 44
    // the stroke alone.
    bool bowl = v.max < vh - H / 8;
    if (!bowl) {
        ShortRect box = r;
        if (TimeStrokeBranch(rec, box, v, wLeft, vTop, vBottom, s, e, y, ts, u, g) == 2) {
            r = box;
            return 2;
        }
        bowl = v.max < vh - H / 16;
    }
    if (bowl) {
        ShortRect box = r;
        if (TimeBowlBranch(rec, box, w, wLeft, s, e, c, y, H, u, g) == 4) {
            r = box;
            return 4;
        }
    }
    // The digit search starts again from r.right, so it needs the lines at that column; y may now
    // belong to a place further right.
    int z[5];
    if (!FiveLinesAt(rec, r.right + 2 * u, z))
        return 0;
    ShortRect box = r;
    const int code = TimeDigitBranch(rec, box, z, stave, H, u, g, pBuffer);
    if (code)
        r = box;
    return code;
}

// Answers 0 when the box looks like a barline, and kNotBarlineShape otherwise, also for an
// unusable stave. A barline is one tall run narrower than u, or two tall runs of which the second
// is narrower than one and a half units.
int IsNotBarlineShape(const CPageRecognizer& rec, const ShortRect& r, std::int16_t* pBuffer, const StaveRecord& stave)
{
    TimeStave ts;
    if (!TimeStaveOf(stave, ts))
        return kNotBarlineShape;
    const int H = ts.H, u = SmallUnit(rec);
    const ShapeCounts p = ShapeColumns(rec, r.left - u, r.top, r.right + u, r.bottom, pBuffer);
    if (p.max <= H - H / 8)
        return kNotBarlineShape;
    int a = 0, b = 0;
    if (!TimeRun(p, 0, p.mean, a, b))
        return kNotBarlineShape;
    int m1 = 0;
    for (int i = a; i < b; ++i)
        m1 = std::max(m1, p[i]);
    int a2 = 0, b2 = 0;
    const bool second = TimeRun(p, b, p.mean, a2, b2);
    int m2 = 0;
    for (int i = a2; second && i < b2; ++i)
        m2 = std::max(m2, p[i]);
    if (b - a < u && !second && 4 * m1 > 3 * p.max)
        return 0;
    if (second && b2 - a2 < u + u / 2 && 4 * m1 > 3 * p.max && 4 * m2 > 3 * p.max)
        return 0;
    return kNotBarlineShape;
}

// Checks a span shared by the system for a symbol without a stroke: outer spaces blank, ink in the
// middle ones, an uneven right half below the middle line, and ink in each row of the left half.
// Answers 1 or 0.
int CheckSymbolKind4(const CPageRecognizer& rec, int nLeft, int nRight, const int* y, std::int16_t* pBuffer)
{
    const int H = y[4] - y[0], b = (H + 8) / 16;
    const int u = SmallUnit(rec);
    if (H <= 0 || nRight <= nLeft)
        return 0;
    if (ShapeRows(rec, nLeft, y[0] + b, nRight, y[1] - b, pBuffer).mean != 0) {
        // The top space gets a second try slightly higher, so ink just above the second line does
        // not refuse the symbol by itself.
        const int up = (u + 2) / 4;
        if (ShapeRows(rec, nLeft, y[0] + b - up, nRight, y[1] - b - up, pBuffer).mean != 0)
            return 0;
    }
    {
        const ShapeCounts p = ShapeColumns(rec, nLeft, y[0] + H / 8, nRight, y[1], pBuffer);
        if (p.max > p.mean + 4)
            return 0;
    }
    if (ShapeRows(rec, nLeft, y[3] + b, nRight, y[4] - b, pBuffer).mean != 0)
        return 0;
    {
        const ShapeCounts p = ShapeColumns(rec, nLeft, y[3], nRight, y[4] - H / 8, pBuffer);
        if (p.max > p.mean + 4)
            return 0;
    }
    if (ShapeRows(rec, nLeft, y[1] + b, nRight, y[3] - b, pBuffer).mean < b)
        return 0;
    const int mid = (nLeft + nRight) / 2;
    {
        const ShapeCounts p = ShapeColumns(rec, mid, y[2] + b, nRight, y[3], pBuffer);
        if (p.n == 0 || p.max < p.mean + 2)
            return 0;
    }
    const ShapeCounts a = ShapeRows(rec, nLeft, y[1], mid, y[2], pBuffer);
    if (a.n == 0 || a.min <= 0)
        return 0;
    const ShapeCounts c = ShapeRows(rec, nLeft, y[2], mid, y[3], pBuffer);
    return c.n > 0 && c.min > 0 ? 1 : 0;
}

// Checks a shared span for a symbol with a stroke. The tallest columns must cover at least three
// spaces, have enough ink to their left, and reappear at the same place in both halves of the
// stave.
int CheckSymbolKind2(const CPageRecognizer& rec, int nLeft, int nRight, const int* y, std::int16_t* pBuffer)
{
    const int H = y[4] - y[0];
    const int u = SmallUnit(rec);
    if (H <= 0 || nRight <= nLeft)
        return 0;
    const ShapeCounts p = ShapeColumns(rec, nLeft, y[0] - H / 4, nRight, y[4] + H / 4, pBuffer);
    if (p.n == 0 || p.max < y[3] - y[0])
        return 0;
    int i = 0;
    while (i < p.n && p[i] != p.max)
        ++i;
    int n = 0;
    while (i + n < p.n && p[i + n] == p.max)
        ++n;
    bool leftInk = false;
    for (int k = 0; k < i; ++k)
        leftInk = leftInk || p[k] >= (H + 4) / 4;
    if (!leftInk)
        return 0;
    const int tol = (u + 1) / 2;
    for (int part = 0; part < 2; ++part) {
        const int top = part == 0 ? y[0] - H / 8 : y[2], bottom = part == 0 ? y[2] : y[4] + H / 8;
        const ShapeCounts q = ShapeColumns(rec, nLeft, top, nRight, bottom, pBuffer);
        // The upper limit refuses a stroke that fills a whole half. With H = 64, each half has 40
        // rows including the 8 outside the stave, and a column may hold at most 36.
        if (q.n == 0 || q.max < H / 16 || q.max > H / 16 + H / 2)
            return 0;
        int a = 0;
        while (a < q.n && q[a] != q.max)
            ++a;
        int b = a;
        while (b < q.n && q[b] == q.max)
            ++b;
        // Both profiles start at nLeft, so their indexes compare directly. With u = 8 the
        // tolerance is 4: for a stroke in columns 10 to 12, the half's run must end after 6 and
        // start before 17.
        if (b + tol <= i || a >= i + n + tol)
            return 0;
    }
    return 1;
}

void StaveStartSystem(CPageRecognizer& rec, const int* pStaves, int nStaves, MeasureColumn& column)
{
    const StaveList* list = rec.Staves();
    const int n = std::clamp(nStaves, 0, kMeasureStaves);
    if (!list || n == 0)
        return;
    std::int16_t buffer[kShapeCounts];
    int x[kMeasureStaves];
    int num[24] = {}, den[24] = {}, kinds[24] = {};
    auto keyIndex = [&](int st) {
        const int k = column.key[st] & 0xFF;
        return column.key[st] > 0 && k < 8 ? k : 0;
    };
    for (int k = 0; k < n; ++k) {
        const int st = pStaves[k];
        x[k] = kNoTimeX;
        if (st < 0 || st >= std::min<int>(list->count, kMeasureStaves)) {
            continue;
        }
        SelectCurrentStave(rec, st);
        LeadingSymbols& lead = column.lead[st];
        const int ki = keyIndex(st);
        lead.r[8] = lead.r[ki];
        const int code = TimeSignatureAt(rec, lead.r[8], buffer, list->records[st]);
        column.time[st] = std::int16_t(code);
        if (code == 0)
            lead.r[8] = lead.r[ki];
        if (code >= 1)
            x[k] = lead.r[8].left;
        if (code > 255) {
            if ((code >> 8) < 24)
                ++num[code >> 8];
            if ((code & 0xFF) < 24)
                ++den[code & 0xFF];
        } else if (code >= 0 && code < 24) {
            ++kinds[code];
        }
    }
    // Ties go to the larger value, and an empty table gives 19 with no votes, which the later
    // count tests refuse. The search stops at 19, although values up to 23 are counted.
    auto winner = [](const int* h) {
        int best = 1;
        for (int b = 1; b <= 19; ++b)
            if (h[b] >= h[best])
                best = b;
        return best;
    };
    int u = winner(num), t = winner(den);
    const int v = winner(kinds);
    // An 8 or 9 that only ties with 3 gives way to the 3.
    if ((u == 8 || u == 9) && num[3] == num[u])
        u = 3;
    if ((t == 8 || t == 9) && den[3] == den[t])
        t = 3;
    const int C = num[u], a = den[t], w = kinds[v];
    const bool symbol = C < w || a < w;
    bool agreed = false;
    if (symbol) {
        agreed = w > 0 && w >= (n + 1) / 2;
    } else {
        // Numerator and denominator each bring a vote, so a single stave reading 3 over 4 reaches
        // the 2 needed in a larger system. For a numerator of 8 the sum must be above 2, so a
        // third vote is needed.
        const int need = std::min(std::max(n, 1), 2);
        agreed = C > 0 && a > 0 && (u == 8 ? C + a > need : C + a >= need);
    }
    auto staveOk = [&](int k) { return pStaves[k] >= 0 && pStaves[k] < std::min<int>(list->count, kMeasureStaves); };
    int ref = -1;
    if (agreed) {
        for (int k = 0; k < n && ref < 0; ++k)
            if (staveOk(k) && (symbol ? column.time[pStaves[k]] == v : column.time[pStaves[k]] == u * 256 + t))
                ref = k;
        // The winning numerator and denominator may come from different staves; then a stave that
        // agrees with either one serves as the reference.
        for (int k = 0; k < n && ref < 0 && !symbol; ++k) {
            const int code = staveOk(k) ? column.time[pStaves[k]] : 0;
            if (code > 255 && ((code >> 8) == u || (code & 0xFF) == t))
                ref = k;
        }
        agreed = ref >= 0;
    }
    if (!agreed) {
        for (int k = 0; k < n; ++k)
            if (staveOk(k))
                column.time[pStaves[k]] = 0;
    }
    if (agreed) {
        // The reference's own entry becomes 0 in the loop, so its old position has to be saved
        // first.
        const int refX = x[ref];
        for (int k = 0; k < n; ++k)
            if (x[k] != kNoTimeX)
                x[k] -= refX;
        if (symbol) {
            int l = 0, r = 0;
            bool any = false;
            for (int k = 0; k < n; ++k) {
                if (x[k] == kNoTimeX || !staveOk(k))
                    continue;
                const ShortRect& r8 = column.lead[pStaves[k]].r[8];
                l = any ? std::min<int>(l, r8.left) : r8.left;
                r = any ? std::max<int>(r, r8.right) : r8.right;
                any = true;
            }
            if (any) {
                // Every stave is checked again over one common span, the union of the found boxes
                // plus two units on either side. A symbol that fails there is dropped from the
                // count of staves below.
                const int su = SmallUnit(rec);
                l = std::max(0, l - 2 * su);
                r = std::min(rec.PageWidth(), r + 2 * su);
                for (int k = 0; k < n; ++k) {
                    if (!staveOk(k))
                        continue;
                    SelectCurrentStave(rec, pStaves[k]);
                    int y[5];
                    const bool ok = FiveLinesAt(rec, (l + r) / 2, y) &&
                                    (v == 2   ? CheckSymbolKind2(rec, l, r, y, buffer)
                                     : v == 4 ? CheckSymbolKind4(rec, l, r, y, buffer)
                                              : 1);
                    if (!ok)
                        column.time[pStaves[k]] = 0;
                }
            }
        }
    }
    int G = 0;
    for (int k = 0; k < n; ++k)
        G += staveOk(k) && column.time[pStaves[k]] != 0 ? 1 : 0;
    // A chord of whole notes in the middle spaces passes the symbol checks
    // as well: a symbol needs the semicircle net not to read "no symbol" on
    // every stave that found it.
    bool bNoSymbol = false;
    if (agreed && symbol && 4 * G >= n) {
        bool bAsked = false, bSymbol = false;
        for (int k = 0; k < n; ++k) {
            if (!staveOk(k) || x[k] == kNoTimeX || column.time[pStaves[k]] == 0)
                continue;
            const ShortRect& r8 = column.lead[pStaves[k]].r[8];
            const int nLabel = ClassifySemicircleSymbol(rec, list->records[pStaves[k]],
                                                        CRect(r8.left, r8.top, r8.right, r8.bottom));
            // A label of 0 means the net gave no answer, so it neither confirms nor refuses the
            // symbol. Without any answers the shape checks stand.
            bAsked = bAsked || nLabel != 0;
            bSymbol = bSymbol || (nLabel != 0 && nLabel != kNoSemicircleLabel);
        }
        bNoSymbol = bAsked && !bSymbol;
    }
    if (!agreed || 4 * G < n || bNoSymbol) {
        for (int k = 0; k < n; ++k) {
            if (!staveOk(k))
                continue;
            const int st = pStaves[k];
            if (bNoSymbol)
                column.time[st] = 0;
            LeadingSymbols& lead = column.lead[st];
            const int ki = keyIndex(st);
            // The time box becomes empty at the key's right edge. Without a usable key, the edge
            // of r[0] is stored negated.
            const int edge = ki > 0 ? lead.r[ki].right : -lead.r[0].right;
            lead.r[8].left = lead.r[8].right = std::int16_t(edge);
        }
        return;
    }
    const ShortRect refRect = column.lead[pStaves[ref]].r[8];
    bool first = true;
    for (int k = 0; k < n; ++k) {
        if (!staveOk(k))
            continue;
        const int st = pStaves[k];
        ShortRect& r8 = column.lead[st].r[8];
        // A stave without a find of its own takes the reference's columns but keeps its own top
        // and bottom, so the signature is still registered on it.
        if (x[k] == kNoTimeX) {
            r8.left = refRect.left;
            r8.right = refRect.right;
            x[k] = 0;
        }
        // A numerator of 0 marks a symbol, with its code 2 or 4 in the denominator's place. Only
        // the first stave registered in the system passes true.
        rec.m_pTimeSigns->AddTimeSignature(first, st, CRect(r8.left, r8.top, r8.right, r8.bottom), symbol ? 0 : u,
                                           symbol ? v : t);
        first = false;
    }
}

void StaveStartStep(CPageRecognizer& rec, CRecogPageResult& result, int nSlot, MeasureColumn& column)
{
    int page = 0;
    for (int ok = result.StepSystem(nSlot, 0); ok; ok = result.StepSystem(nSlot, kCursorNext)) {
        int staves[kMeasureStaves];
        int n = 0;
        // The page index advances even for staves beyond kMeasureStaves, which are left out of the
        // system; otherwise the staves of later systems would get wrong numbers.
        while (result.StepMeasure(nSlot, kCursorNext)) {
            if (n < kMeasureStaves)
                staves[n++] = page;
            ++page;
        }
        StaveStartSystem(rec, staves, n, column);
    }
}

// Reads cancelling naturals, a new key and then a time signature from column x on stave c. Returns
// true if a key change was accepted or a time signature was found.
bool KeyChangeStep(CPageRecognizer& rec, int c, int x, MeasureColumn& column, const StaveRecord& stave,
                   KeyWorkRecord& work)
{
    if (c < 0 || c >= kMeasureStaves)
        return false;
    int l[5];
    if (!FiveLinesAt(rec, x, l))
        return false;
    const int u = SmallUnit(rec);
    LeadingSymbols& lead = column.lead[c];
    ShortRect* r = lead.r;
    r[0] = ShortRect{std::int16_t(x), std::int16_t(l[0]), std::int16_t(x), std::int16_t(l[4])};
    r[1] = r[0];
    const int clef = column.clef[c];
    const int t = column.key[c] > 0 ? column.key[c] : 0;
    int g = ReadCancellingNaturals(rec, clef, t, r[1], stave, work);
    ShortRect naturals{0, 0, 0, 0};
    // r[0] keeps the naturals' box, and r[1] is moved on by one unit so that the key search begins
    // after them.
    if (g > 0) {
        naturals = r[1];
        r[0] = r[1];
        r[0].right = r[1].right = std::int16_t(r[1].right + u);
    }
    const int key = ReadKeySignature(rec, 0, clef, &r[1], stave, work);
    const int n = key & 0xFF;
    auto hi = [](int v) { return v & 0xFF00; };
    auto lo = [](int v) { return v & 0xFF; };
    bool accepted = false;
    if (key != 0 || g != 0) {
        if (key != 0 && g == 0) {
            const bool sameKind = hi(key) == hi(t) || hi(t) == 0;
            // Naturals may also follow the new accidentals. They are looked for after the last one
            // when a key of the same kind has fewer than before.
            if (sameKind && lo(key) < lo(t) && n >= 1 && n <= 8) {
                const int g2 = ReadCancellingNaturals(rec, clef, t, r[n], stave, work);
                if (g2 > 0) {
                    g = g2;
                    naturals = r[n];
                }
            }
            if (g == 0)
                accepted = sameKind && lo(key) > lo(t);
        }
        // A change of kind must cancel the whole old key, while the same kind may cancel a part of
        // it. From 4 accidentals to 2 of the same kind, 2 naturals pass; to another kind, 4 are
        // required.
        if (g > 0)
            accepted = hi(key ^ t) != 0 ? g == lo(t) : g <= lo(t);
    }
    const int kIndex = std::clamp(lo(key), 0, 8);
    if (accepted) {
        // Naturals alone are stored as a negative count, which a later read of this entry treats
        // as no key in force.
        column.key[c] = std::int16_t(key ? key : -g);
        r[8] = r[kIndex];
        if (key)
            rec.m_pKeySigns->AddKeySignature(c, (key >> 9) & 1, lo(key), &r[1]);
        if (g > 0)
            rec.m_keyChangeNaturals.push_back({c, CRect(naturals.left, l[0], naturals.right, l[4])});
    } else {
        r[8] = r[0];
        column.key[c] = 0;
    }
    std::int16_t local[kShapeCounts];
    column.time[c] = std::int16_t(TimeSignatureAt(rec, r[8], work.buffer ? work.buffer : local, stave));
    bool found = column.time[c] != 0;
    if (!found)
        r[8] = accepted ? r[kIndex] : r[0];
    // The first box is widened to the left only now, after AddKeySignature has been given the
    // accidentals' own box.
    if (g > 0)
        r[1].left = r[0].left;
    return found || accepted;
}

} // namespace bv
