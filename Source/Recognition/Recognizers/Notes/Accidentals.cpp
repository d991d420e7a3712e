/*
 * Finds flats, sharps, naturals and double sharps from column counts, row counts and vertical run
 * lengths, with limits scaled by the stave height H. The locators narrow a search window to a
 * candidate box and hand it to a scorer, which adds up points and converts them to a per-mille
 * score, 0 meaning rejected. The chord search runs its own finders to the left of the note heads,
 * lets overlapping finds compete and repeats until nothing changes. Counts and run lengths go
 * through the caller's pBuffer, so a result must be used before the same buffer is filled again.
 */
#include "Recognition/Recognizers/Notes/Accidentals.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace {

// The strict comparison keeps the leftmost of equal maxima. An empty range returns from itself, so
// the caller must make sure that index exists.
int AccFirstMax(const ShapeCounts& p, int from, int to)
{
    int best = from;
    for (int i = from; i < to; ++i)
        if (p[i] > p[best])
            best = i;
    return best;
}

// Scans from the right with a strict comparison, so equal maxima resolve to the rightmost one.
// Paired with AccFirstMax, this picks the outermost columns of two strokes that are several
// columns thick.
int AccLastMax(const ShapeCounts& p, int from, int to)
{
    int best = to - 1;
    for (int i = to - 1; i >= from; --i)
        if (p[i] > p[best])
            best = i;
    return best;
}

// A band of columns [l, r) whose count reaches 3/4 of the band height.
bool AccBandBlocked(const CPageRecognizer& rec, int l, int top, int r, int bottom, std::int16_t* pBuffer)
{
    const ShapeCounts p = ShapeColumns(rec, l, top, r, bottom, pBuffer);
    const int h = bottom - top;
    // The 3/4 test is done in integers: for a band 10 rows high a count of 8 blocks it (32 >= 30)
    // and 7 does not (28). An empty band blocks nothing.
    for (int i = 0; i < p.n; ++i)
        if (4 * p[i] >= 3 * h)
            return true;
    return false;
}

} // namespace

// Points up to and including the reject limit give 0; each point above it adds about 111. Three
// points over the limit give 3 * 1000 / 9 = 333.
int FlatPerMille(int nPoints)
{
    return nPoints > kFlatRejectPoints ? (nPoints - kFlatRejectPoints) * 1000 / 9 : 0;
}

int SharpPerMille(int nPoints)
{
    // The multiplication comes before the division to keep the precision: 10 points over the limit
    // give 370, while dividing first would give 0.
    return nPoints > kSharpRejectPoints ? (nPoints - kSharpRejectPoints) * 1000 / 27 : 0;
}

int NaturalPerMille(int nPoints)
{
    return nPoints > kNaturalRejectPoints ? (nPoints - kNaturalRejectPoints) * 1000 / 24 : 0;
}

// Returns the first column that equals nPeak, or an earlier near-peak if the counts drop away from
// it first. With counts 2, 9, 4, 10, peak 10 and tolerance 3, column 1 is remembered (9 > 7) and
// returned at column 2 (4 < 7); with tolerance 1 the answer is column 3. The result is -1 when n
// is 0 or nothing comes near the peak, so callers must test it before indexing.
int PeakStartColumn(const std::int16_t* pCounts, int n, int nPeak, int nTolerance)
{
    int prev = -1, remembered = -1;
    for (int i = 0; i < n; ++i) {
        const int c = pCounts[i];
        if (c == nPeak)
            return i;
        if (c > nPeak - nTolerance && c > prev) {
            remembered = i;
            // prev rises with the remembered column and is not lowered by a shallow dip, so a
            // later near-peak replaces the remembered one only if it is higher.
            prev = c;
        } else if (remembered >= 0 && c < prev && c < nPeak - nTolerance) {
            return remembered;
        }
    }
    return remembered;
}

// Right-to-left counterpart of PeakStartColumn; nLast is the index of the last column, not a
// length. A negative nLast gives -1.
int PeakStartColumnFromRight(const std::int16_t* pCounts, int nLast, int nPeak, int nTolerance)
{
    int prev = -1, remembered = -1;
    for (int i = nLast; i >= 0; --i) {
        const int c = pCounts[i];
        if (c == nPeak)
            return i;
        if (c > nPeak - nTolerance && c > prev) {
            remembered = i;
            prev = c;
        } else if (c < prev) {
            if (remembered >= 0 && c < nPeak - nTolerance)
                return remembered;
            // Unlike in the left-to-right scan, a shallow dip lowers prev, so a second, lower hump
            // can take over. With peak 10 and tolerance 4, reading 9, 7, 8, 3 from the right
            // returns the column of the 8, because 8 exceeds the lowered 7.
            prev = c;
        }
    }
    return remembered;
}

int CountEmptyColumns(const ShortRect& rect, const std::int16_t* pCounts)
{
    int n = 0;
    for (int i = 0; i < rect.bottom - rect.top; ++i)
        n += pCounts[i] == 0 ? 1 : 0;
    return n;
}

int MinOfRange(const std::int16_t* pCounts, int nFrom, int nTo)
{
    // The first element is read before the loop, so nFrom must be a valid index even when the
    // range is empty.
    int m = pCounts[nFrom];
    for (int i = nFrom; i < nTo; ++i)
        m = std::min<int>(m, pCounts[i]);
    return m;
}

// The shared area is measured against the area of a, so the order of the arguments matters. For a
// = (0,0)-(10,10) and b = (5,0)-(20,10) the result is 500; swapped it is 50 * 1000 / 150 = 333.
int OverlapPerMille(const ShortRect& a, const ShortRect& b)
{
    if (a.left > b.right || b.left > a.right || a.top > b.bottom || b.top > a.bottom)
        return 0;
    // Boxes that merely touch get past the test above and end up with a product of 0. An a without
    // area returns 0 here, which also keeps the division valid.
    const long area = long(a.bottom - a.top) * long(a.right - a.left);
    if (area <= 0)
        return 0;
    return int(long(std::min(a.bottom, b.bottom) - std::max(a.top, b.top)) *
               long(std::min(a.right, b.right) - std::max(a.left, b.left)) * 1000 / area);
}

// Measures, for the columns in [nFirst, nEnd), the vertical run through nRow, with 0 where that
// row is not black. pOut must have room for nEnd - nFirst values. An empty range leaves a maximum
// of 0 and a minimum of 4095.
void ColumnRunLengths(const CPageRecognizer& rec, int nFirst, int nEnd, int nRow, std::int16_t* pOut, int* pMax,
                      int* pMin)
{
    int hi = 0, lo = 4095;
    for (int x = nFirst; x < nEnd; ++x) {
        int s = 0, e = 0;
        const int v = ColumnRunSpan(rec, x, nRow, s, e) ? e - s : 0;
        pOut[x - nFirst] = std::int16_t(v);
        hi = std::max(hi, v);
        lo = std::min(lo, v);
    }
    *pMax = hi;
    *pMin = lo;
}

// Like ColumnRunLengths, but a run that ends close to nRow is extended across a small break. If
// its end is less than nWithin rows away, the row nGap beyond that end is probed, and the length
// of a black run found there is added. The break itself is not counted.
void BridgedColumnRuns(const CPageRecognizer& rec, int nFirst, int nEnd, int nRow, std::int16_t* pOut, int* pMax,
                       int* pMin, int nGap, int nWithin)
{
    int hi = 0, lo = 4095;
    for (int x = nFirst; x < nEnd; ++x) {
        int s = 0, e = 0;
        const bool black = ColumnRunSpan(rec, x, nRow, s, e);
        // A column that is white at nRow starts from 0 but still goes through both probes, so
        // strokes just above and below the row can give it a length.
        int v = black ? e - s : 0;
        int s2 = 0, e2 = 0;
        if (nRow - s < nWithin && ColumnRunSpan(rec, x, s - nGap, s2, e2))
            v += e2 - s2;
        if (e - nRow < nWithin && ColumnRunSpan(rec, x, e + nGap, s2, e2))
            v += e2 - s2;
        // Up to three run lengths are summed, so the value is limited before it is narrowed to 16
        // bits.
        v = std::min(v, 32767);
        pOut[x - nFirst] = std::int16_t(v);
        hi = std::max(hi, v);
        lo = std::min(lo, v);
    }
    *pMax = hi;
    *pMin = lo;
}

void BoundingRect16(ShortRect& out, const ShortRect& a, const ShortRect& b)
{
    out = ShortRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom)};
}

// --- locators -------------------------------------------------------------

int LocateAccidental(const CPageRecognizer& rec, int nKind, ShortRect& window, int nPosition, std::int16_t* pBuffer)
{
    // A kind that is neither flat nor sharp returns 0 and leaves the window alone. There is no
    // natural branch here; naturals are found by the chord search.
    if (nKind == kLocateFlat)
        return LocateFlat(rec, window, nPosition, pBuffer);
    if (nKind == kLocateSharp)
        return LocateSharp(rec, window, nPosition, pBuffer);
    return 0;
}

// Narrows the window in stages: cut at a full-height line, find the stem, find where the bowl
// ends, check that the stem stops, then score. The window is replaced only when the score is
// positive; on a zero result it keeps its old value.
int LocateFlat(const CPageRecognizer& rec, ShortRect& window, int nPosition, std::int16_t* pBuffer)
{
    int l[5];
    int L = window.left, R = window.right;
    if (R <= L || !FiveLinesAt(rec, (L + R) / 2, l))
        return 0;
    const int H = l[4] - l[0];
    const int yc = PositionCodeY(nPosition, l);
    L -= SmallUnit(rec);
    int s = 0;
    const ShapeCounts p1 = ShapeColumns(rec, L, l[0], R, l[4], pBuffer);
    // A column filled over almost the whole stave height is too long for a flat, so the search
    // ends two columns before it. s keeps that position because the bowl's right limit below must
    // respect it too.
    if (p1.max > H - 3) {
        s = PeakStartColumn(p1.c, p1.n, p1.max, 4) + L - 2;
        if (s > 0)
            R = s;
    }
    // Looks one stave space (H / 4) up and down from the position, where the stem gives the
    // tallest column. The tolerance of H / 8 lets a slightly shorter column further left win over
    // the absolute peak.
    const ShapeCounts p2 = ShapeColumns(rec, L, yc - H / 4, R, yc + H / 4, pBuffer);
    if (p2.n == 0)
        return 0;
    int p = PeakStartColumn(p2.c, p2.n, p2.max, H / 8);
    if (p < 0)
        return 0;
    // Steps left until the count falls below the mean, so l1 becomes the stem's left edge. p may
    // reach -1, which puts l1 at L.
    while (p >= 0 && p2[p] >= p2.mean)
        --p;
    const int l1 = L + p + 1;
    int r1 = l1 + H / 2 + H / 8;
    if (s > 0 && s < r1)
        r1 = s;
    const ShapeCounts p3 = ShapeColumns(rec, l1, yc - H / 8, r1, yc + H / 8, pBuffer);
    if (!p3.Varied())
        return 0;
    const int start = H / 8;
    int j = start;
    // Follows the bowl to the right until the count falls to a third of the way from the mean to
    // the minimum. The walk starts H / 8 in, past the stem; if it cannot advance at all there is
    // no bowl.
    while (j < p3.n && 3 * p3[j] > p3.min + 2 * p3.mean)
        ++j;
    // Keeps the width j within H / 16 to 3H / 8. With H = 40 the walk starts at 5 and a width from
    // 6 to 15 is accepted.
    if (j == start || j < H / 16 || j > H / 4 + H / 8)
        return 0;
    const int r2 = l1 + j;
    const ShapeCounts p4 = ShapeColumns(rec, l1, yc - H / 4, r2, yc + H / 4, pBuffer);
    if (p4.max <= H / 4)
        return 0;
    // The left half of the box holds the stem. If that half carries on as a nearly solid column
    // towards the bottom line, or from two spaces above the centre to the top line, it belongs to
    // a longer stroke and the candidate is dropped. Remainders shorter than one space are not
    // tested.
    const int half = (l1 + r2) / 2;
    if (l[4] - (yc + H / 4) >= H / 4 && AccBandBlocked(rec, l1, yc + H / 4, half, l[4], pBuffer))
        return 0;
    if ((yc - H / 2) - l[0] >= H / 4 && AccBandBlocked(rec, l1, l[0], half, yc - H / 2, pBuffer))
        return 0;
    const ShortRect box{std::int16_t(l1), std::int16_t(yc - H / 4), std::int16_t(r2), std::int16_t(yc + H / 4)};
    ShortRect out = box;
    const int score = RateFlat(rec, box, out, yc, H, pBuffer);
    if (score > 0)
        window = out;
    return score;
}

// Finds the left stroke first, then measures how far the sign reaches to both sides of it,
// separately in the space above and the space below the centre. Both measurements must agree on a
// plausible box with at least two strokes before it is scored. The window changes only on a
// positive score.
int LocateSharp(const CPageRecognizer& rec, ShortRect& window, int nPosition, std::int16_t* pBuffer)
{
    int l[5];
    const int L = window.left;
    int R = window.right;
    if (R <= L || !FiveLinesAt(rec, (L + R) / 2, l))
        return 0;
    const int H = l[4] - l[0];
    const int yc = PositionCodeY(nPosition, l);
    // Half the height of the sharp's box. With H = 40 it is 16, so the box is 32 rows high; the
    // width limits below are based on it as well.
    const int u = 2 * H / 5;
    int cut = 0;
    const ShapeCounts p1 = ShapeColumns(rec, L, l[0], R, l[4], pBuffer);
    if (p1.n == 0)
        return 0;
    // The right limit is two columns before the first empty column, or, if no column is empty, two
    // before a line of nearly full stave height. cut stays 0 when neither applies, and the limit
    // then becomes S + u.
    if (p1.min == 0) {
        int e = 0;
        while (e < p1.n && p1[e] != 0)
            ++e;
        if (L + e - 2 > 0)
            cut = R = L + e - 2;
    } else if (p1.max > H - 3) {
        const int c = PeakStartColumn(p1.c, p1.n, p1.max, 4);
        if (c > 2)
            cut = R = L + c - 2;
    }
    const ShapeCounts p3 = ShapeColumns(rec, L, yc - u, R, yc + u, pBuffer);
    // Demands counts that spread more than 2 to both sides of the mean; an evenly filled area has
    // no stroke to find.
    if (!(p3.min < p3.mean - 2 && p3.mean + 2 < p3.max))
        return 0;
    const int peak = PeakStartColumn(p3.c, p3.n, p3.max, 7);
    if (peak < 0)
        return 0;
    const int S = L + peak;
    const int limit = cut ? cut : S + u;
    int widths[2] = {0, 0}, ends[2] = {0, 0};
    for (int part = 0; part < 2; ++part) {
        const int top = part == 0 ? yc - H / 4 : yc;
        // The counts start at S - u, so index u is the left stroke's own column S. The walks below
        // rely on this and also check i against q.n, because the range may end before S.
        const ShapeCounts q = ShapeColumns(rec, S - u, top, limit, top + H / 4, pBuffer);
        if (q.n == 0 || !(q.min < q.mean - 1 || q.mean + 1 < q.max))
            return 0;
        // The left extent is the run of columns from S outwards whose count stays above the
        // midpoint between the mean and the lowest count on that side.
        const int m = MinOfRange(q.c, 0, std::min(u, q.n - 1));
        int w = 0;
        for (int i = u; i >= 0 && i < q.n && 2 * q[i] > q.mean + m; --i)
            ++w;
        const int m2 = u < q.n ? MinOfRange(q.c, u, std::min(2 * u, q.n)) : 0;
        // Odd positions use a lower threshold than even ones. With mean 8 and m2 = 4 it is 6 for
        // an even position and 5 for an odd one. The floor of 1 makes empty columns end the walk
        // in both halves.
        int t = nPosition % 2 == 0 ? (m2 + q.mean) / 2 : (q.mean + 3 * m2) / 4;
        t = std::max(t, 1);
        int i = u;
        if (part == 0)
            while (i < q.n && q[i] > t)
                ++i;
        else
            while (i < q.n && q[i] >= t)
                ++i;
        widths[part] = w;
        ends[part] = S - u + i;
    }
    // The smaller left extent and the nearer right end win, so the box covers columns that both
    // halves support.
    const int left = S - std::min(widths[0], widths[1]);
    const int plainRight = std::min(ends[0], ends[1]);
    const int diff = std::abs(ends[0] - ends[1]);
    // Ends that differ by one or two columns are taken as the same edge and the farther one is
    // used: 20 and 22 give 22. With 20 and 25 the nearer end, 20, stands.
    const int right = plainRight + (diff < 3 ? diff : 0);
    const int W = right - left;
    // With u = 16 the width must lie between 7 and 32. The box's middle must also not fall to the
    // left of the window.
    if (W < u / 16 + u / 8 + u / 4 || W > 2 * u || (left + right) / 2 < L)
        return 0;
    // The clearance is the sharp's own: columns left of the window belong to
    // what the search started after (a key's previous sharp, which a tight
    // engraving sets over this one's left stroke at a low resolution).
    const int clearLeft = std::max(left, L);
    if (l[4] - (yc + u) >= H / 8 && AccBandBlocked(rec, clearLeft, yc + u, right, l[4], pBuffer))
        return 0;
    if ((yc - u) - l[0] >= H / 8 && AccBandBlocked(rec, clearLeft, l[0], right, yc - u, pBuffer))
        return 0;
    // Counts the separate peaks of the column profile. A fall counts if it is the first one or
    // follows a rise, so 3, 8, 4, 9, 5 gives two, while a continuous descent gives one.
    const ShapeCounts p9 = ShapeColumns(rec, left, yc - u, plainRight, yc + u, pBuffer);
    int falls = 0;
    bool rose = false;
    for (int i = 1; i < p9.n; ++i) {
        if (p9[i] > p9[i - 1]) {
            rose = true;
        } else if (p9[i] < p9[i - 1] && (falls == 0 || rose)) {
            ++falls;
            rose = false;
        }
    }
    // Requires two peaks, and a width of at least half of u. For u = 16 this raises the earlier
    // lower limit from 7 to 8.
    if (falls < 2 || 2 * u > 4 * W)
        return 0;
    const ShortRect box{std::int16_t(left), std::int16_t(yc - u), std::int16_t(right), std::int16_t(yc + u)};
    ShortRect out = box;
    const int score = RateSharp(rec, box, out, yc, W / 2, u, H, pBuffer);
    if (score > 0)
        window = out;
    return score;
}

// --- scorers --------------------------------------------------------------

int RateFlat(const CPageRecognizer& rec, const ShortRect& window, ShortRect& box, int nCentreY, int H,
             std::int16_t* pBuffer, int* pPoints)
{
    // The raw points go out separately from the score: they are 0 if an early test rejects the
    // window, but are reported even when the score comes out as 0. box is written only for a
    // positive score.
    if (pPoints)
        *pPoints = 0;
    const int L = window.left, T = window.top, R = window.right, B = window.bottom, yc = nCentreY;
    const int width = R - L;
    if (width <= 0 || H <= 0)
        return 0;
    {
        // Both halves must have a mean strictly between minimum and maximum; a blank or evenly
        // filled half cannot be part of a flat.
        const ShapeCounts a = ShapeColumns(rec, L, T, R, yc, pBuffer);
        if (a.n == 0 || a.mean == a.min || a.mean == a.max)
            return 0;
        const ShapeCounts b = ShapeColumns(rec, L, yc, R, B, pBuffer);
        if (b.n == 0 || b.mean == b.min || b.mean == b.max)
            return 0;
    }
    int Z = 0;
    bool stem = false;
    int s = 0;
    {
        // Looks for the stem in a band reaching one space above the box, leaving out the rightmost
        // quarter. A peak near the left is worth 2 points; one that also stands out of the mean
        // and fills over a third of the band is worth up to 6.
        const int bandTop = T - H / 4, bandBottom = T + H / 8;
        const ShapeCounts p = ShapeColumns(rec, L, bandTop, R - width / 4, bandBottom, pBuffer);
        const int i = PeakStartColumn(p.c, p.n, p.max, 3);
        const int w = p.n;
        const int lim = w - H / 16 - H / 8;
        const bool near = lim > 4 ? i < lim : i < 5;
        if (p.n > 0 && i >= 0 && (near || i < w / 4)) {
            Z = 2;
            const int ci = p[i];
            if (p.mean + 1 < ci && 3 * ci > bandBottom - bandTop) {
                const int half = (p.max + p.mean) / 2;
                for (int k = i; k >= 1 && p[k] >= half; --k)
                    ++s;
                for (int k = i; k < p.n && p[k] > half; ++k)
                    ++s;
                stem = true;
                Z = ci < H / 16 ? 2 : 4;
                if (w / 8 <= s && s <= w / 2)
                    Z += 2;
            }
        }
    }
    {
        const ShapeCounts p = ShapeColumns(rec, L, T, R, B, pBuffer);
        // The peak column may be reported as -1, and the clamp keeps F usable as an index.
        const int F = std::max(0, PeakStartColumn(p.c, p.n, p.max, 1));
        int I = 0;
        for (int k = F; k >= 1 && p[k] > p.mean; --k)
            ++I;
        for (int k = F; k < p.n && p[k] > p.mean; ++k)
            ++I;
        if (F <= width / 4)
            Z += 3;
        if (width / 8 <= I && I <= width / 4 + width / 8)
            Z += 2;
        // The stem's thickness above the box and the thickness of the main stroke inside it should
        // agree within a factor of two. The test needs s, so it applies only when the band above
        // showed a stem.
        if (stem && s < 2 * I && 2 * s >= I)
            Z += 2;
        bool rises = false;
        // The bowl should taper off: one count that grows from its left neighbour in the last part
        // of the box forfeits these points. The start index is at least 1, so p[k - 1] exists.
        for (int k = width / 8 + width / 2 + 1; k < p.n; ++k)
            rises = rises || p[k] > p[k - 1];
        if (!rises)
            Z += 2;
    }
    {
        const ShapeCounts p = ShapeColumns(rec, (L + R) / 2, T, R, B, pBuffer);
        // Clearing the lowest bit on both sides tolerates an odd row. For a box 20 rows high the
        // average of mean and maximum must still be 20, so the right half has to be filled.
        if ((((p.mean + p.max) / 2) & ~1) >= ((B - T) & ~1))
            Z += 1;
    }
    {
        const int halfWidth = (R - L) / 2;
        int means[2] = {0, 0};
        for (int part = 0; part < 2; ++part) {
            const int top = part == 0 ? T : yc, bottom = part == 0 ? yc : B;
            const ShapeCounts p = ShapeRows(rec, L, top, R, bottom, pBuffer);
            int thin = 0;
            for (int k = 0; k < p.n; ++k)
                thin += p[k] < halfWidth ? 1 : 0;
            // A bowl has both short and long rows, so a half earns its point when between a
            // quarter and three quarters of its rows are thin. Of 8 rows, 2 to 6 may be thin.
            if (p.n > 0 && 4 * thin >= p.n && 4 * thin <= 3 * p.n)
                Z += 1;
            means[part] = p.mean;
        }
        const ShapeCounts p = ShapeRows(rec, L, T - H / 4, R, T, pBuffer);
        int thin = 0;
        for (int k = 0; k < p.n; ++k)
            thin += p[k] < halfWidth ? 1 : 0;
        if (p.n > 0 && 2 * thin >= p.n)
            Z += 1;
        // Above the box only the stem should remain, so the rows there should on average be
        // shorter than those in the two halves.
        if (p.n > 0 && p.mean < (means[0] + means[1]) / 2)
            Z += 2;
    }
    {
        // The run lengths are written straight into pBuffer, one per column, so wider boxes skip
        // this part.
        if (width <= kShapeCounts) {
            int r = 0, lo = 0;
            BridgedColumnRuns(rec, L, R, yc, pBuffer, &r, &lo, 3, H / 8);
            if (r >= H / 4) {
                if (r > H / 2 + H / 4) {
                    Z += 1;
                } else {
                    int m = 0, shortest = 0;
                    // This overwrites the bridged lengths in pBuffer; of those, only the maximum r
                    // is still used. The plain runs then show whether the right half has a second
                    // tall stroke, which earns the least of the three awards.
                    ColumnRunLengths(rec, L, R, yc, pBuffer, &m, &shortest);
                    bool reach = false, longer = false;
                    for (int k = width / 2; k < width; ++k)
                        reach = reach || 4 * pBuffer[k] >= 2 * m + m;
                    for (int k = width / 2 + width / 4; k < width; ++k)
                        longer = longer || pBuffer[k] > 2 * shortest + 1;
                    Z += reach ? 2 : (longer ? 6 : 3);
                }
            }
        }
    }
    if (pPoints)
        *pPoints = Z;
    const int score = FlatPerMille(Z);
    if (score > 0)
        box = window;
    return score;
}

namespace {

// Column indices relative to the box. RateSharp and RateNatural fill one set for the upper half
// and one for the lower, then pass both to AccBarPoints.
struct AccStrokes
{
    int leftPeak = 0, rightPeak = 0, leftStart = 0, rightEnd = 0;
};

// Points of one half of a sharp or natural (the peak and stroke rules).
int AccHalfPoints(const ShapeCounts& p, int N, bool bUpper, bool bNatural, AccStrokes& st)
{
    // N is half the box width, and p must hold at least 2 * N columns. Callers pass the width
    // divided by two, so an odd last column stays outside the peak search.
    if (N <= 0)
        return 0;
    const int lp = AccFirstMax(p, 0, N);
    const int rp = AccLastMax(p, N, 2 * N);
    const int cl = p[lp], cr = p[rp];
    int X = 0;
    // In a natural the left stroke reaches up and the right one reaches down, so the taller side
    // must change between the halves.
    if (bNatural) {
        if (bUpper ? cr < cl : cl < cr)
            X += 5;
        if (!(lp > N - N / 4))
            X += 2;
        if (rp >= N + N / 4)
            X += 2;
    } else if (bUpper) {
        // In the upper half of a sharp the right stroke may be up to twice as tall as the left,
        // but the left may lead by no more than 2. The lower half reverses this, matching strokes
        // that are offset against each other.
        if (!(cl - cr > 2 || cr > 2 * cl))
            X += 5;
        if (lp >= N / 4 && lp <= N - N / 4 + 1)
            X += 2;
        if (rp >= N + N / 4 && rp <= 2 * N - N / 4)
            X += 2;
    } else {
        if (cl >= cr && cl <= 2 * cr)
            X += 5;
        if (lp >= N / 4 && lp <= N - N / 4)
            X += 2;
        if (rp >= N + N / 4 && rp <= 2 * N - N / 4)
            X += 2;
    }
    // Upper half: left stroke over counts above the threshold, right stroke
    // at or above it; lower half: both at or above the mean.
    const int thr = bUpper ? (p.max + p.mean) / 2 : p.mean;
    auto inLeft = [&](int k) { return bUpper ? p[k] > thr : p[k] >= thr; };
    auto inRight = [&](int k) { return p[k] >= thr; };
    // From its peak, each stroke grows both ways while the counts satisfy its threshold. If even
    // the peak fails, start and end stay on the peak and the width becomes 0.
    int ls = lp, le = lp;
    const bool leftSet = inLeft(lp);
    if (leftSet) {
        while (ls > 0 && inLeft(ls - 1))
            --ls;
        while (le + 1 < p.n && inLeft(le + 1))
            ++le;
    }
    int rs = rp, re = rp;
    const bool rightSet = inRight(rp);
    if (rightSet) {
        while (rs > 0 && inRight(rs - 1))
            --rs;
        while (re + 1 < p.n && inRight(re + 1))
            ++re;
    }
    const int lw = leftSet ? le - ls + 1 : 0, rw = rightSet ? re - rs + 1 : 0;
    const bool leftCounts = bUpper ? lw > 0 : true;
    // The two limits add up. With N = 16 they are 8 and 6 columns: a stroke 5 wide earns 2 points,
    // 7 wide earns 1 and 9 wide earns none. In the lower half a left width of 0 also passes.
    if (leftCounts && lw <= N / 4 + 4)
        X += 1;
    if (leftCounts && lw <= N / 8 + 4)
        X += 1;
    if (rw > 0 && rw <= N / 4 + 4)
        X += 1;
    if (rw > 0 && rw <= N / 8 + 4)
        X += 1;
    // The outer edges separate the signs: a natural's strokes form the sides of its box, while a
    // sharp's bars stick out beyond its strokes.
    if (bNatural) {
        if (ls == 0)
            X += 2;
        if (re >= 2 * N - 1)
            X += 2;
    } else {
        if (!(ls < N / 8))
            X += 2;
        if (!(re > 2 * N - N / 8))
            X += 2;
    }
    st.leftPeak = lp;
    st.rightPeak = rp;
    st.leftStart = ls;
    st.rightEnd = re;
    return X;
}

// Points between the strokes and of the two bars.
int AccBarPoints(const CPageRecognizer& rec, int L, int T, int R, int B, int yc, int c, int H, const AccStrokes& up,
              const AccStrokes& lo, std::int16_t* pBuffer)
{
    int X = 0;
    // Takes the columns between the inner pair of peaks. If a half was skipped as not varied, its
    // peaks are still 0, so b is 0, the range is empty and these points are lost.
    const int a = std::max(up.leftPeak, lo.leftPeak), b = std::min(up.rightPeak, lo.rightPeak);
    const ShapeCounts p = ShapeColumns(rec, L + a, yc - c / 4, L + b, yc + c / 4, pBuffer);
    if (p.n > 0) {
        if (p.min + p.max / 8 < p.max)
            X += 2;
        int below = 0;
        for (int k = 0; k < p.n; ++k)
            below += p[k] < p.mean ? 1 : 0;
        if (2 * below >= p.n)
            X += 2;
    }
    const ShapeCounts rows = ShapeRows(rec, L, T, R, B, pBuffer);
    // The two bars are expected half a space above and below the centre row c, with one row of
    // slack. With H = 40 and c = 16, rows 10 to 12 and 20 to 22 are checked.
    for (int row : {c - H / 8, c + H / 8}) {
        bool above = false;
        for (int k = row - 1; k <= row + 1; ++k)
            above = above || (k >= 0 && k < rows.n && rows[k] > rows.mean);
        if (above)
            X += 2;
    }
    return X;
}

} // namespace

// N is half the width and c half the height of the window. After the rejecting tests, points come
// from the two halves, the bars and the pattern of vertical runs through the centre row. box is
// written only for a positive score.
int RateSharp(const CPageRecognizer& rec, const ShortRect& window, ShortRect& box, int nCentreY, int N, int c, int H,
              std::int16_t* pBuffer, int* pPoints)
{
    if (pPoints)
        *pPoints = 0;
    const int L = window.left, T = window.top, R = window.right, B = window.bottom, yc = nCentreY;
    if (R <= L || B <= T || N <= 0 || H <= 0)
        return 0;
    const int third = (B - T) / 3, quarter = (B - T) / 4;
    if (!ShapeColumns(rec, L, T, R, T + third, pBuffer).Varied() ||
        !ShapeColumns(rec, L, B - third, R, B, pBuffer).Varied())
        return 0;
    // The bars and strokes together leave no blank row in the middle half of a sharp, so one empty
    // row there rejects the window.
    if (ShapeRows(rec, L, T + quarter, R, B - quarter, pBuffer).min <= 0)
        return 0;
    int X = 0;
    AccStrokes up, lo;
    {
        const ShapeCounts p = ShapeColumns(rec, L, T, R, yc, pBuffer);
        if (p.Varied())
            X += AccHalfPoints(p, N, true, false, up);
    }
    {
        const ShapeCounts p = ShapeColumns(rec, L, yc, R, B, pBuffer);
        if (p.Varied())
            X += AccHalfPoints(p, N, false, false, lo);
    }
    X += AccBarPoints(rec, L, T, R, B, yc, c, H, up, lo, pBuffer);
    if (R - L <= kShapeCounts) {
        int r = 0, shortest = 0;
        BridgedColumnRuns(rec, L, R, yc, pBuffer, &r, &shortest, 4, H / 8);
        if (r >= H / 4) {
            if (r > H / 8 + H / 4 + H / 2) {
                X += 1;
            } else {
                const int n = R - L;
                // Finds the outermost tall runs from both sides. Two of them in opposite halves
                // with a clear dip between are worth 8 points, without the dip 5; a single stroke
                // or two on the same side earns 2 to 4.
                const int h = PeakStartColumn(pBuffer, n, r, r / 4);
                const int g = PeakStartColumnFromRight(pBuffer, n - 1, r, r / 4);
                const int half = (R - L) / 2;
                if (h == g) {
                    X += 2;
                } else if (h > half) {
                    X += 3;
                } else if (g < half) {
                    X += 4;
                } else {
                    bool gap = false;
                    for (int k = std::max(h, 0); k < g; ++k)
                        gap = gap || pBuffer[k] < r / 4 + r / 2;
                    X += gap ? 8 : 5;
                }
            }
        }
    }
    if (pPoints)
        *pPoints = X;
    const int score = SharpPerMille(X);
    if (score > 0)
        box = window;
    return score;
}

int RateNatural(const CPageRecognizer& rec, const ShortRect& window, ShortRect& box, int nCentreY, int N, int c,
                int H, std::int16_t* pBuffer, int* pPoints)
{
    if (pPoints)
        *pPoints = 0;
    const int L = window.left, T = window.top, R = window.right, B = window.bottom, yc = nCentreY;
    // box is also an input here: the tests on the outer thirds measure it rather than window, so
    // callers must fill it in beforehand.
    if (R <= L || B <= T || N <= 0 || H <= 0 || box.right <= box.left || box.bottom <= box.top)
        return 0;
    const int third = (box.bottom - box.top) / 3;
    if (!ShapeColumns(rec, box.left, box.top, box.right, box.top + third, pBuffer).Varied() ||
        !ShapeColumns(rec, box.left, box.bottom - third, box.right, box.bottom, pBuffer).Varied())
        return 0;
    const ShapeCounts upper = ShapeColumns(rec, L, T, R, yc, pBuffer);
    // A flat upper profile rejects the window outright, whereas a flat lower one merely adds no
    // points.
    if (!upper.Varied())
        return 0;
    AccStrokes up, lo;
    int v = AccHalfPoints(upper, N, true, true, up);
    {
        const ShapeCounts p = ShapeColumns(rec, L, yc, R, B, pBuffer);
        if (p.Varied())
            v += AccHalfPoints(p, N, false, true, lo);
    }
    v += AccBarPoints(rec, L, T, R, B, yc, c, H, up, lo, pBuffer);
    if (pPoints)
        *pPoints = v;
    const int score = NaturalPerMille(v);
    if (score > 0)
        box = window;
    return score;
}

// --- accidentals in front of chord heads ----------------------------------------

int FindDoubleSharp(const CPageRecognizer& rec, const ShortRect& head, int y, int H, ShortRect& box,
                    std::int16_t* pBuffer)
{
    const int x = head.left;
    const int top = y - H / 8, bottom = y + H / 8;
    // Searches a strip half a stave height wide and one space high in front of the head, and grows
    // the sign from a column H / 4 left of it. With H = 40 that is index 11 of 21, which needs a
    // count above 2.
    const int wl = x - H / 2 - 1;
    const ShapeCounts p = ShapeColumns(rec, wl, top, x, bottom, pBuffer);
    if (p.n == 0)
        return 0;
    const int c0 = x - H / 4 - wl;
    if (c0 < 0 || c0 >= p.n || p[c0] <= H / 16)
        return 0;
    int bl = c0, br = c0 + 1;
    while (bl > 0 && p[bl - 1] > H / 16)
        --bl;
    while (br < p.n && p[br] > H / 16)
        ++br;
    const int w = br - bl, h = bottom - top;
    if (w < H / 8 || w > H / 8 + H / 4 || h <= 0)
        return 0;
    const int L = wl + bl, R = wl + br;
    {
        // The strokes cross in the middle, so the central part must be at least half filled on
        // average.
        const ShapeCounts inner = ShapeColumns(rec, L + w / 4, top + h / 3, R - w / 4, bottom - h / 3, pBuffer);
        if (inner.n == 0 || 2 * inner.mean < (bottom - h / 3) - (top + h / 3))
            return 0;
    }
    std::int16_t* cols = pBuffer;
    // Column and row counts are compared after both have been taken, so the rows need a buffer of
    // their own.
    std::int16_t rowsBuf[kShapeCounts];
    const ShapeCounts cp = ShapeColumns(rec, L, top, R, bottom, cols);
    if (cp.mean == cp.min || cp.mean == cp.max)
        return 0;
    const ShapeCounts rp = ShapeRows(rec, L, top, R, bottom, rowsBuf);
    int points = 4;
    auto mirrors = [](const ShapeCounts& q, int tol) {
        int k = 0;
        for (int i = 0; i < q.n / 2; ++i)
            k += std::abs(q[i] - q[q.n - 1 - i]) <= tol ? 1 : 0;
        return k;
    };
    // mirrors counts pairs, of which there are at most w / 2, so about two thirds of them have to
    // match. For w = 12 that means 4 of 6.
    if (3 * mirrors(cp, 1) < w)
        points -= 2;
    if (3 * mirrors(rp, 1) < h)
        points -= 2;
    {
        const int cap = H / 8 + H / 4;
        int bad = 0;
        for (int i = 0; i < w; ++i) {
            // d1 runs down one diagonal while d2 runs up the other. The black lengths below both
            // points, limited to cap, may differ by more than 5 rows in at most w / 8 of the
            // columns.
            const int d1 = top + i * h / w, d2 = bottom - 1 - i * h / w;
            int s = 0, e = 0;
            const int r1 = ColumnRunSpan(rec, L + i, d1, s, e) ? std::min(e - d1, cap) : 0;
            const int r2 = ColumnRunSpan(rec, L + i, d2, s, e) ? std::min(e - d2, cap) : 0;
            bad += std::abs(r1 - r2) > 5 ? 1 : 0;
        }
        if (bad <= w / 8)
            points += 2;
    }
    {
        std::int16_t a[kShapeCounts], b[kShapeCounts];
        const ShapeCounts up = ShapeColumns(rec, L, top, R, y, a), dn = ShapeColumns(rec, L, y, R, bottom, b);
        int bad = 0;
        for (int i = 0; i < w; ++i)
            bad += std::abs(up[i] - dn[i]) > 3 ? 1 : 0;
        if (up.n > 0 && bad <= w / 8)
            points += 2;
        const int cx = (L + R) / 2;
        const ShapeCounts lf = ShapeRows(rec, L, top, cx, bottom, a), rt = ShapeRows(rec, cx, top, R, bottom, b);
        bad = 0;
        for (int i = 0; i < h; ++i)
            bad += std::abs(lf[i] - rt[i]) > 3 ? 1 : 0;
        if (lf.n > 0 && bad <= h / 8)
            points += 2;
    }
    {
        const int cx = (L + R) / 2;
        // Walks inward from an edge through a third of the box, and the first white point decides.
        // Its white run, clipped to the box, must be shorter than 3/4 of the box height; if no
        // white point is met, there is no notch.
        auto columnNotch = [&](int from, int to, int step) {
            for (int yy = from; yy != to; yy += step) {
                int s = 0, e = 0;
                if (!ColumnRunSpan(rec, cx, yy, s, e) && s > top && e < bottom)
                    return 4 * (e - s) < 3 * h;
                if (!ColumnRunSpan(rec, cx, yy, s, e))
                    return 4 * (std::min(e, bottom) - std::max(s, top)) < 3 * h;
            }
            return false;
        };
        auto rowNotch = [&](int row, int from, int to, int step) {
            for (int xx = from; xx != to; xx += step) {
                int s = 0, e = 0;
                if (!RowRunSpan(rec, xx, row, s, e))
                    return 4 * (std::min(e, R) - std::max(s, L)) < 3 * w;
            }
            return false;
        };
        if (h / 3 > 0 && columnNotch(top, top + h / 3, 1))
            points += 3;
        if (h / 3 > 0 && columnNotch(bottom - 1, bottom - 1 - h / 3, -1))
            points += 3;
        if (w / 3 > 0 && rowNotch(y - 3, L, L + w / 3, 1))
            points += 3;
        if (w / 3 > 0 && rowNotch(y + 3, R - 1, R - 1 - w / 3, -1))
            points += 3;
    }
    // The most that can be reached is 4 + 2 + 2 + 2 + 4 * 3 = 22, which gives 1000. The lowest
    // accepted sum, 18, gives 818, so one missing notch is tolerated and two are not.
    if (points <= 17)
        return 0;
    box = ShortRect{std::int16_t(L), std::int16_t(top), std::int16_t(R), std::int16_t(bottom)};
    return points * 1000 / 22;
}

int FindFlatBeforeHead(const CPageRecognizer& rec, const ShortRect& head, int y, int H, ShortRect& box,
                       std::int16_t* pBuffer, const int* l)
{
    // head.right does not hold an edge here: FindChordAccidentals stores the position code in it,
    // and a caller must do the same.
    const int x = head.left, pos = head.right;
    int left = x - H / 2;
    {
        const ShapeCounts p = ShapeColumns(rec, left, l[0], x - 2, l[4], pBuffer);
        if (p.n == 0)
            return 0;
        // A line of full stave height cannot be part of the flat, so the search starts to its
        // right. If the line runs up to the end of the range, nothing is left and the next
        // measurement returns 0.
        if (p.max >= H - 2) {
            int k = PeakStartColumnFromRight(p.c, p.n - 1, p.max, 2);
            if (k < 0)
                return 0;
            while (k < p.n && p[k] > p.mean)
                ++k;
            left += k;
        }
    }
    int fl = 0;
    {
        // The range is taller above the position than below because a flat's stem rises. Scanning
        // from the right finds the stem nearest to the head, and the walk then moves to its left
        // edge.
        const ShapeCounts p = ShapeColumns(rec, left, y - H / 2, x - 3, y + H / 4, pBuffer);
        if (p.n == 0)
            return 0;
        int k = PeakStartColumnFromRight(p.c, p.n - 1, p.max, H / 8);
        if (k < 0)
            return 0;
        while (k >= 0 && p[k] >= p.mean)
            --k;
        fl = left + k + 1;
    }
    int j = 0;
    {
        const ShapeCounts p = ShapeColumns(rec, fl, y - H / 4, std::min(x, fl + H / 2 + H / 8), y + H / 4, pBuffer);
        if (!(p.min + 1 < p.mean && p.mean < p.max - 1))
            return 0;
        const int thr = pos >= 128 ? (p.min + p.mean) / 2 : (p.mean + 3 * p.min) / 4;
        // Starts beyond the stem and follows the bowl until the count drops to the threshold. With
        // H = 40 the walk begins at 6, and a width above 15 is rejected.
        j = H / 8 + H / 32;
        while (j < p.n && p[j] > thr)
            ++j;
        if (j < H / 16 || j > H / 8 + H / 4)
            return 0;
    }
    const ShortRect cand{std::int16_t(fl), std::int16_t(y - H / 4), std::int16_t(fl + j), std::int16_t(y + H / 4)};
    if (ShapeColumns(rec, cand.left, cand.top, cand.right, cand.bottom, pBuffer).max <= H / 4)
        return 0;
    int r = 0, lo = 0;
    BridgedColumnRuns(rec, cand.left, cand.right, y, pBuffer, &r, &lo, 3, H / 8);
    if (r < H / 4 || r > H / 2 + H / 4)
        return 0;
    int m = 0, shortest = 0;
    ColumnRunLengths(rec, cand.left, cand.right, y, pBuffer, &m, &shortest);
    // A run in the right half that is nearly as long as the longest one points to a second stroke,
    // as in a sharp or natural. These lengths have to be read before the next ShapeColumns call
    // refills pBuffer.
    for (int i = j / 2; i < j; ++i)
        if (4 * pBuffer[i] >= 3 * m)
            return 0;
    const ShapeCounts p = ShapeColumns(rec, cand.left, cand.top, cand.right, cand.bottom, pBuffer);
    bool tail = false;
    // The last quarter must still carry a noticeable count, otherwise the candidate is a bare
    // stroke with nothing attached.
    for (int i = j - j / 4; i < j; ++i)
        tail = tail || 2 * p[i] > p.mean + p.min;
    if (!tail)
        return 0;
    return RateFlat(rec, cand, box, y, H, pBuffer);
}

int FindSharpOrNaturalBeforeHead(const CPageRecognizer& rec, const ShortRect& head, int y, int H, ShortRect& box,
                                 std::int16_t* pBuffer, const int* l, int* pCode)
{
    *pCode = 0;
    const int x = head.left, pos = head.right;
    int left = x - H / 2 - H / 4;
    {
        const ShapeCounts p = ShapeColumns(rec, left, l[0], x - 3, l[4], pBuffer);
        if (p.n == 0)
            return 0;
        // A line of full stave height limits the search on the left; the two extra columns step
        // off it.
        if (p.max >= H) {
            const int k = PeakStartColumnFromRight(p.c, p.n - 1, p.max, 1);
            if (k < 0)
                return 0;
            left += k + 2;
        }
    }
    const int h5 = H / 5;
    int c = 0;
    {
        const ShapeCounts p = ShapeColumns(rec, left, y - h5, x - 3, y + h5, pBuffer);
        if (!(p.min < p.mean - 2 && p.mean + 2 < p.max))
            return 0;
        const int k = PeakStartColumnFromRight(p.c, p.n - 1, p.max, H / 8);
        if (k < 0)
            return 0;
        c = left + k;
    }
    // c is the sign's right stroke: the box reaches as far left as the
    // widest sign the width test below admits (2H/5), else a sharp whose
    // bars run further than H/5 left of its right stroke touches the box's
    // edge and is dropped.
    const int boxLeft = c - 2 * h5, boxRight = std::min(c + h5, x);
    int starts[2] = {0, 0}, ends[2] = {0, 0};
    for (int part = 0; part < 2; ++part) {
        const int top = part == 0 ? y - H / 4 : y, bottom = top + H / 4;
        const ShapeCounts p = ShapeColumns(rec, boxLeft, top, boxRight, bottom, pBuffer);
        if (p.n == 0 || 2 * p.max < bottom - top)
            return 0;
        const int ci = c - boxLeft;
        int s = ci;
        while (s > 0 && 2 * p[s - 1] > p.min + p.mean)
            --s;
        const bool space = pos % 2 != 0;
        auto above = [&](int k) { return space ? 4 * p[k] > p.mean + 3 * p.min : 2 * p[k] > p.min + p.mean; };
        int e = ci;
        while (e < p.n && above(e))
            ++e;
        starts[part] = boxLeft + s;
        ends[part] = boxLeft + e;
    }
    // Keeps the columns that both the upper and the lower space support. A left end on the edge of
    // the measured box means the shape goes on beyond it, so its true width is unknown.
    const int L = std::max(starts[0], starts[1]), R = std::min(ends[0], ends[1]);
    if (L == boxLeft)
        return 0;
    const int W = R - L;
    if (W < 7 * h5 / 16 || W > 2 * h5)
        return 0;
    int r = 0, lo = 0;
    BridgedColumnRuns(rec, L, R, y, pBuffer, &r, &lo, H / 8, H / 8);
    if (r < H / 4 || r > 15 * H / 16)
        return 0;
    const int h = PeakStartColumn(pBuffer, W, r, r / 4);
    const int g = PeakStartColumnFromRight(pBuffer, W - 1, r, r / 4);
    // Both strokes have to be present in opposite halves of the box, and the loop below also asks
    // for a column between them with less than 3/4 of the longest run.
    if (h < 0 || g < 0 || h == g || h >= W / 2 || g < W / 2)
        return 0;
    bool gap = false;
    for (int k = h + 1; k < g; ++k)
        gap = gap || 4 * pBuffer[k] < 3 * r;
    if (!gap)
        return 0;
    // The scorers' window holds the whole sign (half height 2H/5, as the
    // accidental locators use): within y +- H/5 a natural's thirds are all
    // bar, never varied, and no natural was ever rated.
    const int u = 2 * H / 5;
    const ShortRect window{std::int16_t(L), std::int16_t(y - u), std::int16_t(R), std::int16_t(y + u)};
    ShortRect sharpBox = window, naturalBox = window;
    const int sharp = ChordSharpScore(RateSharp(rec, window, sharpBox, y, W / 2, u, H, pBuffer));
    const int natural = RateNatural(rec, window, naturalBox, y, W / 2, u, H, pBuffer);
    // Both scorers see the same window, and the sharp's score goes through ChordSharpScore before
    // the comparison. A tie goes to the sharp; if both are 0, box stays unchanged and the code
    // stays 0.
    if (natural > sharp) {
        *pCode = kAccNatural;
        box = naturalBox;
        return natural;
    }
    if (sharp == 0)
        return 0;
    *pCode = kAccSharp;
    box = sharpBox;
    return sharp;
}

namespace {

// Search state of one head. dirty means that its search edge has moved since the last attempt;
// code and score remain 0 until an accidental is accepted.
struct AccHeadSearch
{
    bool dirty = true;
    ShortRect head{0, 0, 0, 0};
    ShortRect box{0, 0, 0, 0};
    int code = 0;
    int score = 0;
};

int AccColumnMax(const CPageRecognizer& rec, const ShortRect& r, std::int16_t* pBuffer)
{
    return ShapeColumns(rec, r.left, r.top, r.right, r.bottom, pBuffer).max;
}

} // namespace

// Both arrays are input and output: pPositions returns accidental codes, 0 for none, and pHeads
// receives the accidental's box where one was found. The early false returns leave both untouched.
// A pass searches the open heads, settles overlaps and then moves the search edges of neighbours.
bool FindChordAccidentals(const CPageRecognizer& rec, ShortRect* pHeads, int* pPositions, int nCount,
                          std::int16_t* pBuffer, const StaveRecord& stave)
{
    const int n = std::clamp(nCount, 0, kChordHeads);
    if (n == 0)
        return false;
    const std::int32_t* first = stave.FirstSample();
    const int lines = SampleLineCount(first);
    if (lines < 5)
        return false;
    const int H = first[2 + lines - 1] - first[2];
    if (H <= 0)
        return false;
    AccHeadSearch st[kChordHeads];
    for (int j = 0; j < n; ++j) {
        st[j].head = pHeads[j];
        // The position code replaces the right edge in this working copy; the flat, sharp and
        // natural finders read it from there.
        st[j].head.right = std::int16_t(pPositions[j]);
    }
    // Bound on the passes: each head may settle on each accidental kind.
    const int bound = n * 5;
    bool changed = true;
    for (int pass = 0; changed && pass < bound; ++pass) {
        changed = false;
        for (int j = 0; j < n; ++j) {
            AccHeadSearch& s = st[j];
            if (s.code != 0 || !s.dirty)
                continue;
            // Cleared before the search, so a head that finds nothing is not tried again until a
            // later step moves its search edge.
            s.dirty = false;
            const int y = (s.head.top + s.head.bottom) / 2;
            LinesAtX at{};
            at.w[0] = s.head.left;
            GetStaveLinesAt(at, stave);
            if (SampleLineCount(at.w) < 5)
                continue;
            const int l[5] = {at.w[2], at.w[3], at.w[4], at.w[5], at.w[6]};
            ShortRect dsBox{}, snBox{}, flBox{};
            const int ds = FindDoubleSharp(rec, s.head, y, H, dsBox, pBuffer);
            int snCode = 0;
            const int sn = FindSharpOrNaturalBeforeHead(rec, s.head, y, H, snBox, pBuffer, l, &snCode);
            int fl = FindFlatBeforeHead(rec, s.head, y, H, flBox, pBuffer, l);
            int flCode = fl > 0 ? kAccFlat : 0;
            if (fl > 0) {
                // Having found a flat, searches again directly to its left. A second flat within a
                // quarter of the first one's width makes a double flat. A sharp or natural that
                // close keeps the code as flat, but widens the box and averages the two scores.
                ShortRect second = s.head;
                second.left = std::int16_t(flBox.left - 1);
                ShortRect box2{};
                const int quarter = (flBox.right - flBox.left) / 4;
                const int fl2 = FindFlatBeforeHead(rec, second, y, H, box2, pBuffer, l);
                if (fl2 > 0 && flBox.left - box2.right <= quarter) {
                    flCode = kAccDoubleFlat;
                    fl = std::max(fl, fl2);
                    BoundingRect16(flBox, flBox, box2);
                } else {
                    int code2 = 0;
                    const int sn2 = FindSharpOrNaturalBeforeHead(rec, second, y, H, box2, pBuffer, l, &code2);
                    if (sn2 > 0 && flBox.left - box2.right <= quarter) {
                        fl = (fl + sn2) / 2;
                        BoundingRect16(flBox, flBox, box2);
                    }
                }
            }
            if (sn > 0 && fl > 0 && flCode == kAccFlat) {
                // Both finders may have read the same ink. If a column shared by the two boxes is
                // at least 3/4 filled in the lower half of the flat's box, it counts as a stroke
                // of the other sign and the flat is dropped.
                const int a = std::max(snBox.left, flBox.left), b = std::min(snBox.right, flBox.right);
                const int mid = (flBox.top + flBox.bottom) / 2;
                const ShapeCounts p = ShapeColumns(rec, a, mid, b, flBox.bottom, pBuffer);
                if (p.n > 0 && 4 * p.max >= 3 * (flBox.bottom - mid)) {
                    fl = 0;
                    flCode = 0;
                }
            }
            // The double-sharp window is one space high: inside a sharp,
            // natural or flat found before the same head it sees the
            // middle of that sign.
            const bool bDoubleSharp = ds > 0 && !(sn > 0 && OverlapPerMille(dsBox, snBox) >= 500) &&
                                      !(fl > 0 && OverlapPerMille(dsBox, flBox) >= 500);
            int code = sn > 0 ? snCode : 0, score = sn;
            ShortRect box = snBox;
            // The flat has to score strictly higher, so a tie keeps the sharp or natural. A double
            // sharp that passed the overlap tests wins whatever the other scores are.
            if (!bDoubleSharp && fl > score) {
                code = flCode;
                score = fl;
                box = flBox;
            }
            if (bDoubleSharp) {
                code = kAccDoubleSharp;
                score = ds;
                box = dsBox;
            }
            if (code != 0 && score > 0) {
                s.code = code;
                s.score = score;
                s.box = box;
                changed = true;
            }
        }
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < i; ++j) {
                // Two heads claim the same sign when more than half of the lower-indexed head's
                // box is shared. The lower score loses; on a tie, the box with the shorter tallest
                // column loses.
                if (st[i].code == 0 || st[j].code == 0 || OverlapPerMille(st[j].box, st[i].box) < 501)
                    continue;
                int loser = st[j].score < st[i].score ? j : i;
                if (st[j].score == st[i].score)
                    loser = AccColumnMax(rec, st[j].box, pBuffer) < AccColumnMax(rec, st[i].box, pBuffer) ? j : i;
                const int winner = loser == i ? j : i;
                st[loser].code = 0;
                st[loser].score = 0;
                // The loser is searched again from the left edge of the winner's box, so it can
                // find a sign standing further out.
                st[loser].dirty = true;
                st[loser].head.left = st[winner].box.left;
                changed = true;
            }
        for (int j = 0; j < n; ++j) {
            // Passes the edge on to heads without an accidental that are at most two indices and
            // five positions away, so they look past a neighbour's sign, or past a neighbouring
            // head that stands further left.
            const int target = st[j].code ? st[j].box.left - 1 : st[j].head.left;
            for (int k = std::max(0, j - 2); k <= std::min(n - 1, j + 2); ++k) {
                if (k == j || st[k].code != 0 || std::abs(pPositions[k] - pPositions[j]) > 5 ||
                    st[k].head.left <= target)
                    continue;
                // Edges move only to the left, since heads already at or beyond the target were
                // skipped above. pPositions still holds the original codes here, because it is
                // overwritten only after the last pass.
                st[k].head.left = std::int16_t(target);
                st[k].dirty = true;
                changed = true;
            }
        }
    }
    bool any = false;
    for (int j = 0; j < n; ++j) {
        pPositions[j] = st[j].code;
        if (st[j].code) {
            pHeads[j] = st[j].box;
            any = true;
        }
    }
    return any;
}

} // namespace bv
