/*
 * Reads the two stacked numbers of a time signature. ReadTimeSignatureDigits cuts the box at the
 * middle stave line, trims both halves and passes them to ReadDigitOrPair, which tries one digit
 * and then a leading one followed by a digit. ClassifyDigit decides by ink profiles of rows and
 * columns, and follows white runs through the holes of round digits where profiles cannot tell
 * them apart. Right and bottom edges are exclusive throughout, and limits scale with the digit's
 * own width and height. A result of 0 means unreadable.
 */
#include "Recognition/Recognizers/ClefsKeysTimes/TimeDigits.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace bv {

namespace {

// Digit rectangles longer than this on a side read as nothing.
constexpr int kDigitMaxSide = 1024;

// Reading outside 0 to n - 1 gives 0, so the tests may use indices computed from the digit's
// height without checking them.
struct DigitProfile
{
    std::int16_t v[kDigitMaxSide] = {};
    int n = 0, min = 0, max = 0, mean = 0;
    int operator[](int i) const { return i >= 0 && i < n ? v[i] : 0; }
};

void DigitColumns(const CPageRecognizer& rec, int l, int t, int r, int b, DigitProfile& p)
{
    // The width is checked first because the profile takes one entry per column; a wider rectangle
    // leaves n at 0.
    const ShapeCounts c = r - l <= kDigitMaxSide ? ShapeColumns(rec, l, t, r, b, p.v) : ShapeCounts{};
    p.n = c.n;
    p.min = c.min;
    p.max = c.max;
    p.mean = c.mean;
}

void DigitRows(const CPageRecognizer& rec, int l, int t, int r, int b, DigitProfile& p)
{
    const ShapeCounts c = b - t <= kDigitMaxSide ? ShapeRows(rec, l, t, r, b, p.v) : ShapeCounts{};
    p.n = c.n;
    p.min = c.min;
    p.max = c.max;
    p.mean = c.mean;
}

// Rounded mean of entries a..b inclusive; 0 for an empty range.
int DigitMean(const DigitProfile& p, int a, int b)
{
    // The range is cut to the profile before averaging, so positions outside it do not pull the
    // mean down.
    a = std::max(a, 0);
    b = std::min(b, p.n - 1);
    if (b < a)
        return 0;
    const int n = b - a + 1;
    int sum = 0;
    for (int i = a; i <= b; ++i)
        sum += p[i];
    return (sum + n / 2) / n;
}

// Least entry of a..b inclusive (a large value for an empty range).
int DigitLeast(const DigitProfile& p, int a, int b)
{
    a = std::max(a, 0);
    b = std::min(b, p.n - 1);
    int m = 32767;
    for (int i = a; i <= b; ++i)
        m = std::min(m, p[i]);
    return m;
}

// Index of the first largest entry of a..b inclusive.
int DigitWidest(const DigitProfile& p, int a, int b)
{
    a = std::max(a, 0);
    b = std::min(b, p.n - 1);
    // An empty range gives back its own start, so callers get an index even when nothing was
    // compared.
    int best = a;
    for (int i = a; i <= b; ++i)
        if (p[i] > p[best])
            best = i;
    return best;
}

struct DigitBox
{
    int l, t, r, b, W, Hd, hw, mid;
    explicit DigitBox(const ShortRect& d)
        : l(d.left), t(d.top), r(d.right), b(d.bottom), W(d.right - d.left), Hd(d.bottom - d.top),
          hw((d.right - d.left) >> 1), mid((d.left + d.right) >> 1)
    {
    }
    // Bounds both sides before they are used as divisors of limits or as profile lengths. A width
    // of at least 2 also keeps the half width above 0.
    bool Sane() const { return W > 1 && Hd > 3 && W <= kDigitMaxSide && Hd <= kDigitMaxSide; }
};

// Probing the middle column is enough: the run found there has one colour, and it must reach both
// edges.
bool RowWhiteAcross(const CPageRecognizer& rec, int y, int l, int r)
{
    int s = 0, e = 0;
    return !RowRunSpan(rec, (l + r) / 2, y, s, e) && s <= l && e >= r;
}

bool RowBlackAcross(const CPageRecognizer& rec, int y, int l, int r)
{
    int s = 0, e = 0;
    return RowRunSpan(rec, (l + r) / 2, y, s, e) && s <= l && e >= r;
}

// The column's white run at the probe row covers the band [top, bottom].
bool ColumnEmptyIn(const CPageRecognizer& rec, int x, int probe, int top, int bottom)
{
    int s = 0, e = 0;
    return !ColumnRunSpan(rec, x, probe, s, e) && s <= top && e > bottom;
}

// Looks at the right half: ink in the top quarter, ink in the last eighth, and a nearly bare row
// between the digit's middle and its foot. For a half width of 16 that row may hold at most 6
// black pixels.
bool DigitTestTwo(const DigitProfile& R, const DigitBox& d, int e)
{
    return DigitMean(R, 0, (d.Hd + 2) / 4) > (d.hw + 4) / 8 &&
           DigitMean(R, (7 * d.Hd + 4) / 8, d.Hd - 1) > (d.hw + 2) / 4 &&
           DigitLeast(R, e + d.Hd / 64, (7 * d.Hd + 4) / 8) <= (3 * d.hw + 4) / 8;
}

// Requires a tall peak of ink on both sides of the middle and a valley between them. For a height
// of 32 the lower peak may fall at most 13 short of the largest count, and the valley must lie at
// least 10 below that lower peak.
bool DigitTestTwoSides(const DigitProfile& C, const DigitBox& d)
{
    int full = 0;
    for (int i = 0; i < C.n; ++i)
        full += C[i] >= d.Hd ? 1 : 0;
    if (full > (2 * d.W + 2) / 4 + 1 || C.max < (4 * d.Hd + 2) / 5)
        return false;
    const int iL = DigitWidest(C, 0, d.W / 2), iR = DigitWidest(C, d.W / 2 + 1, d.W - 1);
    const int low = std::min(C[iL], C[iR]);
    const int m = DigitLeast(C, iL, iR);
    return C.max - low <= (2 * d.Hd + 2) / 5 && low - m >= (3 * d.Hd + 5) / 10;
}

// The right half must carry ink both above and below row e, and again in the bottom quarter.
bool DigitTestRightClosed(const DigitProfile& R, const DigitBox& d, int e)
{
    return DigitMean(R, 2, e - 2) >= (d.hw + 2) / 4 && DigitMean(R, e + 2, d.Hd - 3) >= (d.hw + 2) / 4 &&
           DigitMean(R, (3 * d.Hd + 2) / 4, d.Hd - 2) > (d.hw + 4) / 8;
}

bool DigitTestLeftWaist(const DigitProfile& Lh, const DigitBox& d, int e)
{
    const int limit = (3 * d.hw + 4) / 8;
    if (DigitLeast(Lh, d.Hd / 4, e) > limit || DigitLeast(Lh, e, (3 * d.Hd + 2) / 4) > limit)
        return false;
    // DigitWidest returns a row index, not a width, so these limits are places: the widest
    // left-half row must lie in the top 3/8 above the waist, and at 5/8 or lower beneath it.
    if (DigitWidest(Lh, d.Hd / 8, e - d.Hd / 8) > (3 * d.Hd + 4) / 8)
        return false;
    return DigitWidest(Lh, e + d.Hd / 8, (7 * d.Hd + 4) / 8) >= (5 * d.Hd + 4) / 8;
}

// Expects a plain stem below and a heavier top: the mean ink of the upper rows must exceed that of
// the lower rows by more than half a unit, and the lower rows may differ by at most an eighth of
// the width.
bool DigitTestOne(const DigitProfile& F, const DigitBox& d, int e, int unit)
{
    const int t = (d.Hd + 5) / 10;
    const int a = DigitMean(F, t, e - t), b = DigitMean(F, e + t, d.Hd - t - 1);
    if (a < (d.Hd + 4) / 8 || b < (d.Hd + 4) / 8 || a <= b + unit / 2)
        return false;
    int lo = 32767, hi = 0;
    for (int i = std::max(e + t, 0); i <= d.Hd - t - 1 && i < F.n; ++i) {
        lo = std::min(lo, F[i]);
        hi = std::max(hi, F[i]);
    }
    return hi < lo || hi - lo <= d.W / 8;
}

bool DigitTestFourBar(const DigitProfile& F, const DigitBox& d, int e)
{
    const int t = (d.Hd + 4) / 8;
    if (DigitMean(F, e + t, d.Hd - t - 1) < (d.Hd + 2) / 4 && DigitMean(F, e, e + t - 1) < (d.Hd + 1) / 2)
        return false;
    auto fits = [&](int m) { return m > (d.W + 4) / 8 && m <= (3 * d.W + 2) / 4; };
    // The foot must be neither bare nor a full base: for a width of 32 its ink must lie between 5
    // and 24. Two bands near the bottom are tried, then the thinnest of the last five rows.
    bool band = fits(DigitMean(F, 7 * d.Hd / 8, 11 * d.Hd / 12)) || fits(DigitMean(F, 5 * d.Hd / 6, 7 * d.Hd / 8));
    if (!band)
        band = fits(DigitLeast(F, d.Hd - 5, d.Hd - 1));
    if (!band)
        return false;
    // Some row below the middle must be at least about 5/9 of the width, which is the crossbar.
    return F[DigitWidest(F, e + t, d.Hd - t - 1)] >= (5 * d.W + 4) / 9;
}

// One row through a hole: the left wall runs from outerL to innerL, the white hole from innerL to
// innerR, the right wall from innerR to outerR. A wall reaching past the box is cut there and
// marked clipped.
struct LoopRow
{
    int outerL, innerL, innerR, outerR;
    bool clipped;
};

} // namespace

bool IsAcceptedNumerator(int n)
{
    return (n >= 1 && n <= 6) || n == 8 || n == 9 || n == 12;
}

// The round digits 3, 6 and 9 are taken as 8, since they are not denominators themselves. Other
// values outside 2, 4, 8 and 16 give 0.
int NormalisedDenominator(int d)
{
    if (d == 3 || d == 6 || d == 9)
        d = 8;
    return d == 2 || d == 4 || d == 8 || d == 16 ? d : 0;
}

int CPageRecognizer::ReadTimeSignatureDigits(const ShortRect& rect, int* pNumerator, int* pDenominator,
                                             std::int16_t* pBuffer) const
{
    *pNumerator = *pDenominator = 0;
    int a[5], b[5];
    // The lines are taken at both edges and averaged below, which allows for a tilted stave. The
    // right edge is exclusive, hence the minus one.
    if (rect.right <= rect.left || !FiveLinesAt(*this, rect.left, a) || !FiveLinesAt(*this, rect.right - 1, b))
        return 0;
    int L[5];
    for (int i = 0; i < 5; ++i)
        L[i] = (a[i] + b[i]) / 2;
    // Both halves include the row of the middle line.
    ShortRect upper{rect.left, rect.top, rect.right, std::int16_t(L[2] + 1)};
    ShortRect lower{rect.left, std::int16_t(L[2]), rect.right, rect.bottom};
    // Columns are trimmed before rows because the row tests ask for a single colour across the
    // whole width left by the column step.
    TrimDigitColumns(*this, upper);
    TrimDigitRows(*this, upper);
    TrimDigitColumns(*this, lower);
    TrimDigitRows(*this, lower);
    // The second and fourth lines cross the middle of the upper and lower digit; the classifier
    // splits its profiles at that row.
    int num = ReadDigitOrPair(*this, upper, pBuffer, L[1]);
    int den = ReadDigitOrPair(*this, lower, pBuffer, L[3]);
    if (!IsAcceptedNumerator(num))
        num = 0;
    den = NormalisedDenominator(den);
    *pNumerator = den ? num : 0;
    *pDenominator = num ? den : 0;
    // One unreadable number voids the other: both outputs are 0 unless both were accepted.
    return num && den ? 1 : 0;
}

// Moves the side edges inwards over empty columns and outwards over inked ones, at most one digit
// width out. Emptiness is judged in an upper and a lower band whose margins of an eighth keep
// clear of the stave lines at the top, middle and bottom.
void TrimDigitColumns(const CPageRecognizer& rec, ShortRect& digit)
{
    const DigitBox d(digit);
    if (!d.Sane())
        return;
    const int e8 = (d.Hd + 4) / 8, midRow = (d.t + d.b) >> 1;
    const int uTop = d.t + e8, uBottom = midRow - e8, uProbe = d.t + d.Hd / 4;
    const int lTop = midRow + e8, lBottom = d.b - e8, lProbe = d.b - d.Hd / 4;
    auto emptyU = [&](int x) { return ColumnEmptyIn(rec, x, uProbe, uTop, uBottom); };
    auto emptyL = [&](int x) { return ColumnEmptyIn(rec, x, lProbe, lTop, lBottom); };
    const int lo = std::max(0, d.l - d.W), hi = std::min(rec.PageWidth() - 1, d.r + d.W);
    int n = 0;
    int x = d.l;
    while (x < d.r && emptyU(x))
        ++x, --n;
    while (x < d.r && emptyL(x))
        ++x, --n;
    while (x - 1 >= lo && !emptyU(x - 1))
        --x, ++n;
    while (x - 1 >= lo && !emptyL(x - 1))
        --x, ++n;
    int xr = d.r - 1;
    while (xr > x && emptyU(xr))
        --xr, --n;
    while (xr > x && emptyL(xr))
        --xr, --n;
    while (xr + 1 <= hi && !emptyU(xr + 1))
        ++xr, ++n;
    while (xr + 1 <= hi && !emptyL(xr + 1))
        ++xr, ++n;
    // The net change must stay within about a fifth of the width, 6 columns for a width of 30,
    // unless the digit grew and is still narrower than it is high. Otherwise the rectangle stays
    // as it was.
    if (std::abs(n) <= (d.W + 2) / 5 || (n > 0 && xr - x < d.Hd)) {
        digit.left = std::int16_t(x);
        digit.right = std::int16_t(xr + 1);
    }
}

void TrimDigitRows(const CPageRecognizer& rec, ShortRect& digit)
{
    const DigitBox d(digit);
    if (!d.Sane())
        return;
    const int lines = (d.Hd + 5) / 10;
    int top = d.t, topCount = 0;
    {
        int y = d.t;
        while (topCount < lines && y < d.b && RowBlackAcross(rec, y, d.l, d.r))
            ++y, ++topCount;
        // Full black rows are dropped as stave line only when a white row follows them. Black that
        // runs straight into the digit stays part of it.
        if (y < d.b && RowWhiteAcross(rec, y, d.l, d.r)) {
            while (y < d.b && RowWhiteAcross(rec, y, d.l, d.r))
                ++y, ++topCount;
            top = y;
        }
    }
    int bottom = d.b, bottomCount = 0;
    {
        int y = d.b - 1;
        while (bottomCount < lines && y > top && RowBlackAcross(rec, y, d.l, d.r))
            --y, ++bottomCount;
        if (y > top && RowWhiteAcross(rec, y, d.l, d.r)) {
            while (y > top && RowWhiteAcross(rec, y, d.l, d.r))
                --y, ++bottomCount;
            bottom = y + 1;
        }
    }
    // Both ends are applied together or not at all. For a height of 30, five or more rows counted
    // at either end leave the digit untouched.
    if (topCount < (d.Hd + 3) / 6 && bottomCount < (d.Hd + 3) / 6 && bottom > top) {
        digit.top = std::int16_t(top);
        digit.bottom = std::int16_t(bottom);
    }
}

int ReadDigitOrPair(const CPageRecognizer& rec, ShortRect& digit, std::int16_t* pBuffer, int c)
{
    DigitBox d(digit);
    if (!d.Sane())
        return 0;
    const int h = (d.Hd + 5) / 10;
    // A box at least 1.15 times as wide as high may have white margins, so it is narrowed first. g
    // becomes the nearest end of a left margin and dd the furthest start of a right one, over the
    // rows examined.
    if (100 * d.W >= 115 * d.Hd) {
        int g = 32767, dd = -1;
        for (int y = d.t + h + 1; y < d.b - 1 - h; ++y) {
            // Rows near line c are skipped, as the outermost rows are, because a stave line there
            // would hide the margin.
            if (y >= c - h && y <= c + h)
                continue;
            int s = 0, e = 0;
            if (!RowRunSpan(rec, d.l, y, s, e))
                g = std::min(g, e);
            if (!RowRunSpan(rec, d.r - 1, y, s, e))
                dd = std::max(dd, s);
        }
        if (g < dd) {
            digit.left = std::int16_t(g);
            digit.right = std::int16_t(dd + 1);
            d = DigitBox(digit);
        }
    }
    // Only boxes up to 1.15 times as wide as high are tried as a single digit. If that fails, the
    // same box is still tried as a pair.
    if (115 * d.Hd >= 100 * d.W) {
        const int v = ClassifyDigit(rec, digit, pBuffer, c);
        if (v > 0)
            return v;
    }
    DigitProfile C;
    DigitColumns(rec, d.l, d.t, d.r, d.b, C);
    if (C.n == 0)
        return 0;
    const int k = (d.W + 1) / 3;
    const int t = DigitWidest(C, 0, k);
    // The leading one must show as a column of about four fifths of the height within the left
    // third.
    if (C[t] < (4 * d.Hd + 2) / 5)
        return 0;
    int v = t;
    // The cut is the column with the least ink within a third of the width after that stem, and it
    // may be at most half black.
    for (int i = t; i <= t + k && i < C.n; ++i)
        if (C[i] < C[v])
            v = i;
    if (2 * C[v] > d.Hd)
        return 0;
    ShortRect part{std::int16_t(d.l + v), digit.top, digit.right, digit.bottom};
    if (100 * (part.right - part.left) >= 115 * d.Hd)
        return 0;
    const int r = ClassifyDigit(rec, part, pBuffer, c);
    // A 2 to the right of the stem gives 12 and a 6 gives 16; an unreadable second digit voids the
    // pair.
    return r > 0 ? 10 + r : 0;
}

// Tries the shapes in a fixed order: two, the round digits 3, 6, 8 and 9, five, then four and one.
// The first test to decide ends the search, so a loosened early test can take digits from the
// later ones. pPath, when given, receives the name of the deciding branch.
int ClassifyDigit(const CPageRecognizer& rec, const ShortRect& digit, std::int16_t*, int c, std::string* pPath)
{
    if (pPath)
        *pPath = "none";
    const DigitBox d(digit);
    if (!d.Sane())
        return 0;
    // Row of line c counted from the digit's top, the index at which the profiles are split into
    // upper and lower part.
    const int e = c - d.t;
    auto decide = [pPath](const char* path, int v) {
        if (pPath)
            *pPath = path;
        return v;
    };
    // A profile holds 1024 entries, so they are kept on the heap rather than the stack.
    std::vector<DigitProfile> p(6);
    DigitProfile& R = p[0];  // right-half rows
    DigitProfile& F = p[1];  // rows
    DigitProfile& Lh = p[2]; // left-half rows
    DigitProfile& C = p[3];  // columns
    DigitProfile& X = p[4];  // scratch
    DigitRows(rec, d.mid, d.t, d.r, d.b, R);
    DigitRows(rec, d.l, d.t, d.r, d.b, F);
    DigitRows(rec, d.l, d.t, d.mid, d.b, Lh);
    DigitColumns(rec, d.l, d.t, d.r, d.b, C);
    // Two.
    if (DigitTestTwo(R, d, e) && DigitMean(F, (3 * d.Hd + 2) / 4, d.Hd - 1) >= (3 * d.W + 4) / 8 &&
        DigitMean(Lh, 1, (d.Hd + 2) / 4) >= (d.hw + 2) / 4 &&
        DigitMean(Lh, (3 * d.Hd + 2) / 4, d.Hd - 2) >= (d.hw + 2) / 4 - 1) {
        DigitColumns(rec, d.l, (d.t + d.b) / 2, d.r, d.b, X);
        // The base of a two is even, so in the lower half the tallest column may exceed the mean
        // of the middle ones by at most two fifths of that half's height.
        if (X.max - DigitMean(X, d.W / 4, 3 * d.W / 4) <= (2 * (d.Hd / 2)) / 5) {
            int y = c + 2;
            while (y < d.b && IsBlackAt(rec, d.l, y))
                ++y;
            int prev = -1, down = 0, up = 0;
            for (int k = 0; y < d.b && k < 128; ++y, ++k) {
                int s = 0, en = 0;
                // Length of the white run from the left edge to the ink, 0 where the edge itself
                // is black. Down the slanting stroke it shrinks, so shrinking rows must outnumber
                // growing ones by at least two.
                const int v = RowRunSpan(rec, d.l, y, s, en) ? 0 : std::min(en, d.r) - d.l;
                if (prev >= 0) {
                    down += v < prev ? 1 : 0;
                    up += v > prev ? 1 : 0;
                }
                prev = v;
            }
            if (down - up >= 2)
                return decide("two", 2);
        }
    }
    // Two sides.
    if (DigitTestTwoSides(C, d) && DigitTestRightClosed(R, d, e)) {
        const int q1 = (d.Hd + 2) / 4, q3 = (3 * d.Hd + 2) / 4;
        const int mr = DigitLeast(R, d.Hd / 4, e);
        DigitRows(rec, d.r - d.W / 4, d.t, d.r, d.b, X);
        // True when the right edge strip stays inked through the middle rows, that is when its
        // thinnest row lacks no more than half of the strip's mean ink.
        bool a = (X.mean + 1) / 2 >= d.W / 4 - DigitLeast(X, q1, q3);
        DigitRows(rec, d.mid, d.t, (d.mid + d.r) / 2, d.b, X);
        {
            int rising = 0, falling = 0;
            bool fellYet = false, riseAfterFall = false;
            for (int i = std::max(q1, 1); i <= q3 && i + 1 < X.n; ++i) {
                if (X[i] > X[i - 1] && X[i + 1] > X[i]) {
                    if (fellYet)
                        riseAfterFall = true;
                    else
                        ++rising;
                } else if (X[i] < X[i - 1] && X[i + 1] < X[i]) {
                    fellYet = true;
                    ++falling;
                }
            }
            // A single swelling, with three or more rises before the first fall and then three or
            // more falls, cancels the finding of a solid right side.
            if (rising >= 3 && falling >= 3 && !riseAfterFall)
                a = false;
        }
        const int ml = DigitLeast(Lh, q1, q3);
        DigitRows(rec, d.l, d.t, d.l + d.W / 4, d.b, X);
        bool b = false;
        {
            bool fell = false;
            // Set when the left strip loses ink and gains it again further down, as at the waist
            // between two loops.
            for (int i = q1 + 1; i <= q3 && i < X.n; ++i) {
                if (X[i] < X[i - 1])
                    fell = true;
                else if (fell && X[i] > X[i - 1])
                    b = true;
            }
        }
        if (DigitMean(Lh, 2, q1) >= (d.hw + 2) / 4 && DigitMean(Lh, q3, d.Hd - 2) >= (d.hw + 2) / 4) {
            bool uncertain = false;
            int k = DigitLoopKind(rec, digit, &uncertain);
            if (k == 6) {
                // The loops' answer is checked against the profiles. A 6 needs a nearly bare right
                // side in the upper half; without one it is handled as an 8, or dropped when the
                // loop reading was uncertain.
                if (mr <= (d.hw + 2) / 5)
                    return decide("two-sides", 6);
                k = uncertain ? 0 : 8;
            }
            if (k == 8) {
                // An 8 whose left side is nearly bare somewhere in the middle becomes a 3.
                // Otherwise the two side findings choose: a left waist and a solid right side give
                // 9, a left waist alone 8, and no left waist 6.
                if (ml <= (d.hw + 4) / 8)
                    return decide("two-sides", 3);
                return decide("two-sides", b && a ? 9 : (b ? 8 : 6));
            }
            if (k == 9)
                return decide("two-sides", a ? 9 : 3);
            if (k == 3)
                return decide("two-sides", 3);
        }
    }
    // Five.
    if (DigitTestLeftWaist(Lh, d, e) && DigitLeast(R, d.Hd / 4, e - d.Hd / 64) <= (d.hw + 2) / 4) {
        bool gap = false;
        const int row = (d.Hd + 2) / 4 + d.t;
        // Looks in five rows around a quarter of the height for white that starts inside the box
        // and runs out at the right, the open upper right of a five. Trying several rows keeps one
        // blocked row from hiding it.
        for (int y = row - 2; y <= row + 2 && !gap; ++y) {
            int s = 0, en = 0;
            gap = !RowRunSpan(rec, d.mid - 1, y, s, en) && s > d.l && en >= d.r;
        }
        if (gap) {
            const int midRow = (d.t + d.b) >> 1;
            const ShortRect lower{digit.left, std::int16_t(midRow + 1), digit.right, digit.bottom};
            const int code = DigitHalfLoop(rec, lower, d.b - 1, false);
            // The lower half must be open or thin on the left and firm on the right. kLoopNone is
            // ruled out first because its bits must not be read as a side code.
            if (code != kLoopNone && ((code >> 8) & 3) != 0 && (code & 3) == 0)
                return decide("five", 5);
        }
    }
    // One and four.
    DigitRows(rec, d.l, d.t, d.l + (d.W >> 2), d.b, X);
    // Heavy ink at the upper left fits neither a one nor a four.
    if (DigitMean(X, (d.Hd + 4) / 8, e / 2) > ((d.W >> 2) + 1) / 2)
        return decide("one-four", 0);
    if (C.max < (3 * d.Hd + 2) / 4)
        return decide("one-four", 0);
    // Once the crossbar is found the diagonal test decides between 4 and 0; a one is no longer
    // considered.
    if (DigitTestFourBar(F, d, e))
        return decide("one-four", DigitTestFourDiagonal(rec, digit, c));
    return decide("one-four", DigitTestOne(F, d, e, SmallUnit(rec)) ? 1 : 0);
}

// Follows the slanting stroke of a four down to line c and counts how steadily it moves left. The
// loops before that find the row where the stroke's right edge is free of the top and of wide
// black rows; reaching c too early gives 0.
int DigitTestFourDiagonal(const CPageRecognizer& rec, const ShortRect& digit, int c)
{
    const DigitBox d(digit);
    if (!d.Sane())
        return 0;
    const int q = (3 * d.W + 4) / 8, quarter = (d.W + 2) / 4;
    int r0 = d.t, best = 32767;
    // Within the top tenth, finds the row where the black run at the right edge starts furthest
    // left.
    for (int y = d.t; y < d.t + (d.Hd + 5) / 10; ++y) {
        int s = 0, e = 0;
        if (!RowRunSpan(rec, d.r - 1, y, s, e))
            continue;
        if (s > best)
            break;
        if (s < best) {
            best = s;
            r0 = y;
        }
    }
    int y2 = r0;
    // Goes down until the white to the right of the stroke begins more than three eighths of the
    // width from the left edge.
    for (;; ++y2) {
        if (y2 >= c)
            return 0;
        int s = 0, e = 0;
        int gs = 0;
        if (!RowRunSpan(rec, d.r - 1, y2, s, e)) {
            gs = s;
        } else {
            if (s > d.l + q && e > d.r + quarter)
                continue;
            int s2 = 0, e2 = 0;
            RowRunSpan(rec, s - 1, y2, s2, e2);
            gs = s2;
        }
        if (gs > d.l + q)
            break;
    }
    const int xc = d.l + (3 * d.W + 2) / 4;
    int y = y2 + 1;
    for (;; ++y) {
        if (y >= c)
            return 0;
        int s = 0, e = 0;
        const bool black = RowRunSpan(rec, xc, y, s, e);
        const bool across = s <= d.l && e >= d.r;
        // Rows that are white across, or whose black run reaches well outside the digit as a stave
        // line does, are skipped.
        if (!black && across)
            continue;
        if (black && (across || e >= d.r + d.W / 4 || s <= d.l - d.W / 4))
            continue;
        break;
    }
    const int start = y == y2 + 1 ? y2 : y;
    std::vector<int> diag, contour;
    int x = d.r - 1;
    for (int row = start; row < c && int(diag.size()) < 128; ++row) {
        int s = 0, e = 0;
        int gs = 0;
        if (RowRunSpan(rec, x, row, s, e)) {
            // Black reaching at least a quarter of the width to both sides is the crossbar, so the
            // stroke ends here.
            if (x - s >= quarter && e - x >= quarter)
                break;
            // Leaves the ink by the nearer side, and the white run found there gives the stroke's
            // edge in this row.
            const int nx = x - s < e - x ? s - 1 : e;
            int s2 = 0, e2 = 0;
            RowRunSpan(rec, nx, row, s2, e2);
            gs = s2;
        } else {
            gs = s;
        }
        if (gs < d.l) {
            diag.push_back(d.l);
        } else {
            x = gs;
            diag.push_back(gs);
        }
        int cs = 0, ce = 0;
        // Second trace, the white run from the left edge up to the stroke. Rows without such a gap
        // are entered as the right edge.
        if (RowRunSpan(rec, d.l, row, cs, ce) || ce >= d.r)
            contour.push_back(d.r);
        else
            contour.push_back(ce);
    }
    if (diag.size() <= 3)
        return 0;
    // n counts steps that agree with a stroke going left on its way down, k those that do not. In
    // the first trace an unchanged edge counts as agreeing, while in the second it counts for
    // neither.
    int k = 0, n = 0;
    int prev = diag[0];
    for (std::size_t i = 1; i < diag.size(); ++i) {
        const int v = diag[i];
        if (v == d.l) {
            ++k;
            continue;
        }
        if (v > prev)
            ++k;
        else
            ++n;
        prev = v;
    }
    for (std::size_t i = 1; i < contour.size(); ++i) {
        if (contour[i] < contour[i - 1])
            ++n;
        else if (contour[i] > contour[i - 1])
            ++k;
    }
    const int m = int(diag.size() + contour.size());
    // With 20 entries in the two traces together, n must be at least 4, k at most 4, and n must
    // lead by at least 2.
    return n > (m + 4) / 8 && k < (m + 2) / 4 && n >= k + std::max(2, (m + 8) / 16) ? 4 : 0;
}

// Finds the hole in one half of a digit, follows it from top to bottom and compares the walls. The
// result is an open side, a thin side, 0 for a closed loop with similar walls, or kLoopNone when
// no loop can be followed.
int DigitHalfLoop(const CPageRecognizer& rec, const ShortRect& half, int a, bool bUpper)
{
    const int l = half.left, t = half.top, r = half.right, b = half.bottom;
    const int h = b - t;
    if (r - l < 3 || h < 3)
        return kLoopNone;
    const int ym = a - h / 2;
    int px = (l + r) / 2;
    {
        int s = 0, e = 0;
        // When the middle of the half is black, the hole is sought in the gap to the left, then in
        // the one to the right. A gap touching the box edge lies outside the digit and does not
        // serve.
        if (RowRunSpan(rec, px, ym, s, e)) {
            if (s <= l && e >= r)
                return kLoopNone;
            int gs = 0, ge = 0;
            bool left = false;
            if (s > l) {
                RowRunSpan(rec, s - 1, ym, gs, ge);
                left = gs > l;
            }
            if (left) {
                px = (gs + ge) / 2;
            } else {
                RowRunSpan(rec, e, ym, gs, ge);
                if (ge >= r)
                    return kLoopNone;
                px = (gs + ge) / 2;
            }
        }
    }
    int y = a;
    // Climbs from row a through at most a quarter of the height to reach the lower wall; the next
    // loop passes through that wall into the hole.
    for (int k = 0; k < h / 4 && y > t && !IsBlackAt(rec, px, y); ++k)
        --y;
    while (y > t && IsBlackAt(rec, px, y))
        --y;
    int gx = px;
    for (;;) {
        if (y < t || IsBlackAt(rec, gx, y))
            break;
        int gs = 0, ge = 0;
        RowRunSpan(rec, gx, y, gs, ge);
        if (gs <= l)
            return kLoopOpenLeft;
        if (ge >= r)
            return kLoopOpenRight;
        // Moving to the middle of the white run in each row lets the path follow a slanting hole.
        gx = (gs + ge) / 2;
        --y;
    }
    const int holeTop = y + 1;
    if (holeTop >= b - 1)
        return kLoopNone;
    std::vector<LoopRow> rows;
    for (int row = holeTop; row < b && rows.size() < 128; ++row) {
        int gs = 0, ge = 0;
        if (RowRunSpan(rec, gx, row, gs, ge))
            break;
        if (gs <= l)
            return kLoopOpenLeft;
        if (ge >= r)
            return kLoopOpenRight;
        LoopRow lr{gs, gs, ge, ge, false};
        int s = 0, e = 0;
        RowRunSpan(rec, gs - 1, row, s, e);
        lr.outerL = s;
        // A white slit within the wall is counted as part of it, provided that ink lies beyond it
        // inside the box.
        if (s > l) {
            int s2 = 0, e2 = 0;
            RowRunSpan(rec, s - 1, row, s2, e2);
            if (s2 > l) {
                int s3 = 0, e3 = 0;
                RowRunSpan(rec, s2 - 1, row, s3, e3);
                lr.outerL = s3;
            }
        }
        RowRunSpan(rec, ge, row, s, e);
        lr.outerR = e;
        if (e < r) {
            int s2 = 0, e2 = 0;
            RowRunSpan(rec, e, row, s2, e2);
            if (e2 < r) {
                int s3 = 0, e3 = 0;
                RowRunSpan(rec, e2, row, s3, e3);
                lr.outerR = e3;
            }
        }
        if (lr.outerL < l) {
            lr.outerL = l;
            lr.clipped = true;
        }
        if (lr.outerR > r) {
            lr.outerR = r;
            lr.clipped = true;
        }
        rows.push_back(lr);
        gx = (gs + ge) / 2;
    }
    const int m = int(rows.size());
    // Needs at least four rows, and at least one whose walls both end within the box.
    if (m <= 3 || std::all_of(rows.begin(), rows.end(), [](const LoopRow& lr) { return lr.clipped; }))
        return kLoopNone;
    // Walls are compared mainly next to the waist, where the digits differ: with 10 rows, rows 4
    // to 9 of an upper loop and rows 0 to 6 of a lower one.
    const int from = bUpper ? std::max(0, m / 2 - 1) : 0;
    const int to = bUpper ? m - 1 : std::min(m - 1, m / 2 + 1);
    int sumL = 0, sumR = 0, A = 32767, B = 32767;
    for (int i = from; i <= to; ++i) {
        const LoopRow& lr = rows[std::size_t(i)];
        int wl = lr.innerL - lr.outerL, wr = lr.outerR - lr.innerR;
        sumL += wl;
        sumR += wr;
        if (i + 1 < m) {
            const LoopRow& nx = rows[std::size_t(i + 1)];
            // The overlap with the next row's wall counts as its thickness too, so a wall that
            // jumps sideways shows as thin or broken.
            wl = std::min(wl, std::min(lr.innerL, nx.innerL) - std::max(lr.outerL, nx.outerL));
            wr = std::min(wr, std::min(lr.outerR, nx.outerR) - std::max(lr.innerR, nx.innerR));
        }
        A = std::min(A, wl);
        B = std::min(B, wr);
    }
    const int cnt = to - from + 1;
    const int D = sumL / cnt, E = sumR / cnt;
    // A side is thin when its least or mean thickness falls short of the other's by a third of the
    // average, and at least 2. Means of 4 and 8 give a margin of 2, so the left is thin.
    const int s = std::max(2, ((D + E) / 2 + 1) / 3);
    int code = 0;
    if (A < B - s || D <= E - s)
        code = kLoopThinLeft;
    else if (B < A - s || E <= D - s)
        code = kLoopThinRight;
    int fit = 0, against = 0;
    for (int i = 0; i + 1 < m; ++i) {
        const LoopRow& lr = rows[std::size_t(i)];
        const LoopRow& nx = rows[std::size_t(i + 1)];
        const bool opening = i < m / 2;
        const int dl = nx.innerL - lr.innerL, dr = nx.innerR - lr.innerR;
        // A round hole widens in its first half and narrows in its second. If more edge steps go
        // against this than with it, the shape is refused.
        if (dl != 0)
            ((dl < 0) == opening ? fit : against) += 1;
        if (dr != 0)
            ((dr > 0) == opening ? fit : against) += 1;
    }
    return fit >= against ? code : kLoopNone;
}

// Names a digit from the loops of its two halves. The order of the tests matters, because later
// ones accept patterns that earlier ones have already claimed; a half without a loop gives 0.
int DigitLoopKind(const CPageRecognizer& rec, const ShortRect& digit, bool* pUncertain)
{
    *pUncertain = false;
    const int midRow = (digit.top + digit.bottom) >> 1;
    const ShortRect upper{digit.left, digit.top, digit.right, std::int16_t(midRow)};
    const ShortRect lower{digit.left, std::int16_t(midRow + 1), digit.right, digit.bottom};
    const int u = DigitHalfLoop(rec, upper, midRow - 1, true);
    const int l = DigitHalfLoop(rec, lower, digit.bottom - 1, false);
    if (u == kLoopNone || l == kLoopNone)
        return 0;
    // A loop code keeps its left side in bits 8 and 9 and its right side in bits 0 and 1, with 0
    // for a firm side.
    const int uL = (u >> 8) & 3, lL = (l >> 8) & 3, uR = u & 3, lR = l & 3;
    if (uL) {
        // Both halves weak on the left and firm on the right make a 3.
        if (lL && !uR && !lR) {
            *pUncertain = (uL & lL) == 3;
            return 3;
        }
        if (uL == 3 && !lL && !lR && !uR)
            return 3;
    }
    if (u == 0 && l == 0) {
        *pUncertain = true;
        return 8;
    }
    // Must come before the test for 6, which would accept this pattern as well.
    if (uR == 2 && lL == 2 && uL == 0 && lR == 0)
        return 8;
    if (uR && uL != 3 && lR != 3 && lL != 3) {
        *pUncertain = uR == 3;
        return 6;
    }
    // A closed upper loop above a lower half that is weak on the left makes a 9.
    if (u == 0 && lR == 0 && lL) {
        *pUncertain = lL == 3;
        return 9;
    }
    return 0;
}

} // namespace bv
