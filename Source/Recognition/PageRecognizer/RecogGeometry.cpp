/*
 * Measures distances and overlaps between rectangles, finds where straight segments cross, and
 * translates numeric symbol codes to and from time signatures and character classes. The rectangle
 * gaps both go through one closed-range helper, and the rectangle-segment test runs the segment
 * test on the four borders. The symbol functions compare codes with fixed ranges or search one
 * constant table in both directions. Nothing is kept between calls, so they can be called in any
 * order.
 */
#include "RecogGeometry.h"

#include <algorithm>

namespace bv {

namespace {

// Distance between the closed ranges [a, a + la - 1] and [b, b + lb - 1].
int Gap(int a, int la, int b, int lb)
{
    // The last cell of a range is start + length - 1, so neighbours differ by 1: a = 0, la = 5, b
    // = 5 gives 5 - 4 = 1.
    if (b + lb - 1 < a)
        return a - (b + lb - 1);
    if (b > a + la - 1)
        return b - (a + la - 1);
    return 0;
}

bool InRange(int v, int a, int b)
{
    return v >= std::min(a, b) && v <= std::max(a, b);
}

} // namespace

int HorizontalGap(const RectXYWH& a, const RectXYWH& b)
{
    return Gap(a.left, a.width, b.left, b.width);
}

int VerticalGap(const RectXYWH& a, const RectXYWH& b)
{
    return Gap(a.top, a.height, b.top, b.height);
}

void InflateRectXYWH(RectXYWH& r, int dx, int dy)
{
    // Each side moves outwards by dx or dy, which is why the sizes grow by twice that. Negative
    // values shrink the rectangle, and nothing stops a size from going below zero.
    r.left -= dx;
    r.width += 2 * dx;
    r.top -= dy;
    r.height += 2 * dy;
}

bool RectIntersectsSegment(const RectXYWH& r, int x0, int y0, int x1, int y1)
{
    // Borders run through the last column and row inside the rectangle, so a segment ending on a
    // border pixel counts as crossing.
    const int right = r.left + r.width - 1;
    const int bottom = r.top + r.height - 1;
    const CPoint a(x0, y0), b(x1, y1);
    return SegmentsIntersect(a, b, CPoint(r.left, r.top), CPoint(right, r.top)) ||
           SegmentsIntersect(a, b, CPoint(r.left, bottom), CPoint(right, bottom)) ||
           SegmentsIntersect(a, b, CPoint(right, r.top), CPoint(right, bottom)) ||
           SegmentsIntersect(a, b, CPoint(r.left, r.top), CPoint(r.left, bottom));
}

bool SegmentsIntersect(CPoint p1, CPoint p2, CPoint q1, CPoint q2, bool* pCollinear, CPoint* pAt)
{
    if (pCollinear)
        *pCollinear = false;
    // Ordering the ends by x lets the range tests below use p1.x and q1.x as minima. The points
    // are copies, so the caller's stay as they were.
    if (p2.x < p1.x)
        std::swap(p1, p2);
    if (q2.x < q1.x)
        std::swap(q1, q2);
    if (p2.x < q1.x || q2.x < p1.x)
        return false;
    if (std::max(p1.y, p2.y) < std::min(q1.y, q2.y) || std::max(q1.y, q2.y) < std::min(p1.y, p2.y))
        return false;
    const std::int64_t dxp = p2.x - p1.x, dyp = p2.y - p1.y;
    const std::int64_t dxq = q2.x - q1.x, dyq = q2.y - q1.y;
    // Cross-multiplied slopes in 64 bits compare exactly and need no division, so vertical
    // segments need no special care here.
    if (dxq * dyp == dyq * dxp) {
        if (pCollinear)
            *pCollinear = true;
        if (dxp == 0)
            return InRange(p1.y, q1.y, q2.y) || InRange(p2.y, q1.y, q2.y);
        // Compares the two lines by intercept, scaled by 2 * dxp to stay in integers. For
        // (0,0)-(4,2) and (2,1)-(6,3) both values are 0, so they lie on one line.
        const std::int64_t lineP = (std::int64_t(p1.y) + p2.y) * dxp - (std::int64_t(p1.x) + p2.x) * dyp;
        const std::int64_t lineQ = (std::int64_t(q1.y) + q2.y) * dxp - (std::int64_t(q1.x) + q2.x) * dyp;
        if (lineP != lineQ)
            return false;
        // On one line with overlapping ranges they share a point, whichever
        // of the two holds the other.
        return true;
    }
    // Just one segment is vertical here, since two vertical ones count as parallel above; dxo is
    // therefore not zero.
    if (dxp == 0 || dxq == 0) {
        const CPoint& v1 = dxp == 0 ? p1 : q1;
        const CPoint& v2 = dxp == 0 ? p2 : q2;
        const CPoint& o1 = dxp == 0 ? q1 : p1;
        const CPoint& o2 = dxp == 0 ? q2 : p2;
        const std::int64_t dxo = o2.x - o1.x, dyo = o2.y - o1.y;
        const std::int64_t x = v1.x;
        // Works from the doubled midpoint: for (0,0)-(4,2) at x = 2 this is (0 * 2 / 4 + 2) / 2 =
        // 1.
        const std::int64_t y = ((2 * x - o1.x - o2.x) * dyo / dxo + o1.y + o2.y) / 2;
        // Written before the range test, so the point can change even when the result is false.
        if (pAt)
            *pAt = CPoint(int(x), int(y));
        return InRange(int(y), v1.y, v2.y);
    }
    // Both dx are nonzero here. For (0,0)-(4,4) and (0,4)-(4,0) the slopes are 1 and -1, the
    // intercepts 0 and 4, and x = 4 / 2 = 2.
    const float kp = float(dyp) / float(dxp);
    const float kq = float(dyq) / float(dxq);
    const float bp = float(p1.y + p2.y) / 2.0f - kp * float(p1.x + p2.x) / 2.0f;
    const float bq = float(q1.y + q2.y) / 2.0f - kq * float(q1.x + q2.x) / 2.0f;
    const int x = int((bq - bp) / (kp - kq));
    if (pAt)
        *pAt = CPoint(x, int(kp * float(x) + bp));
    return x >= p1.x && x <= p2.x && x >= q1.x && x <= q2.x;
}

namespace {

struct TimeCode
{
    int code, numerator, denominator;
};

// No code and no pair occurs twice, so the lookups in both directions have one answer.
constexpr TimeCode kTimeCodes[] = {
    {127, 2, 2}, {128, 2, 4}, {129, 3, 4}, {130, 4, 4}, {131, 3, 8}, {132, 6, 8}, {152, 1, 2}, {153, 5, 8}, {154, 7, 8},
    {155, 9, 8}, {156, 12, 8}, {160, 5, 4}, {161, 6, 4}, {162, 7, 4}, {163, 2, 1}, {164, 4, 1}, {165, 3, 2}, {166, 4, 2},
};

} // namespace

TimeSignaturePair TimeSignatureOfSymbol(int nCode)
{
    for (const TimeCode& t : kTimeCodes)
        if (t.code == nCode)
            return {t.numerator, t.denominator};
    return {-1, -1};
}

int SymbolOfTimeSignature(int nNumerator, int nDenominator)
{
    if (nDenominator != 1 && nDenominator != 2 && nDenominator != 4 && nDenominator != 8)
        return 0;
    for (const TimeCode& t : kTimeCodes)
        if (t.denominator == nDenominator && t.numerator == nNumerator)
            return t.code;
    return 0;
}

int TimeSignatureDigitValue(int nCode)
{
    return nCode >= 172 && nCode <= 190 ? nCode - 171 : -1;
}

bool IsDigitLabel(int nCode)
{
    // Character code less 31: '0' is 48, so digits start at 17; 'A' gives 34 and 'a' gives 66.
    return nCode >= 17 && nCode <= 26;
}

bool IsLetterLabel(int nCode)
{
    return (nCode >= 34 && nCode <= 59) || (nCode >= 66 && nCode <= 91);
}

bool IsAlphanumericLabel(int nCode)
{
    return IsDigitLabel(nCode) || IsLetterLabel(nCode);
}

bool IsAscenderLabel(int nCode)
{
    if (IsDigitLabel(nCode) || (nCode >= 34 && nCode <= 59))
        return true;
    switch (nCode) {
    // The letters b, d, f, h, i, j, k, l and t; j also counts as a descender.
    case 67: case 69: case 71: case 73: case 74: case 75: case 76: case 77: case 85:
        return true;
    default:
        return false;
    }
}

bool IsDescenderLabel(int nCode)
{
    return nCode == 72 || nCode == 75 || nCode == 81 || nCode == 82 || nCode == 90;
}

CString PointText(const CPoint& p)
{
    CString text;
    text.Format("[%d %d]", int(p.x), int(p.y));
    return text;
}

CString RectText(const RectXYWH& r)
{
    CString text;
    text.Format("[%d %d %d %d]", r.left, r.top, r.width, r.height);
    return text;
}

} // namespace bv
