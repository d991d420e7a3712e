// Small helpers shared by the recognisers: a straight stroke record,
// arithmetic on (x, y, width, height) rectangles, segment intersection,
// the time-signature symbol codes and predicates on character codes, and
// text forms of points and rectangles for debug dumps. No state; safe on
// any worker thread.
#pragma once

#include "AfxGeometry.h"
#include "AfxString.h"
#include "WinApi/TextEncoding.h"

#include <cstdint>

namespace bv {

// A straight stroke; the y values are its upper edge and the stroke lies
// between y and y + thickness.
struct LineSegment
{
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t thickness = 0;

    LineSegment() = default;
    LineSegment(int nX0, int nY0, int nX1, int nY1, int nThickness)
        : x0(nX0), y0(nY0), x1(nX1), y1(nY1), thickness(nThickness)
    {
    }
    LineSegment(const int points[4], int nThickness)
        : x0(points[0]), y0(points[1]), x1(points[2]), y1(points[3]), thickness(nThickness)
    {
    }

    int MinY() const { return y0 < y1 ? y0 : y1; }
    int MaxY() const { return y0 < y1 ? y1 : y0; }
    // Both end columns counted; the height adds the thickness.
    RectXYWH BoundingRect() const { return RectXYWH(x0, MinY(), x1 - x0 + 1, thickness + MaxY() - MinY()); }
};

// Overlap of [a, a + la) and [b, b + lb); 0 when negative. Inline: the
// managers ask it of every item they hold.
inline int RangeOverlap(int a, int la, int b, int lb)
{
    const int v = (a + la < b + lb ? a + la : b + lb) - (a > b ? a : b);
    return v < 0 ? 0 : v;
}
inline int HorizontalOverlap(const RectXYWH& a, const RectXYWH& b)
{
    return RangeOverlap(a.left, a.width, b.left, b.width);
}
inline int VerticalOverlap(const RectXYWH& a, const RectXYWH& b)
{
    return RangeOverlap(a.top, a.height, b.top, b.height);
}
inline int IntersectionArea(const RectXYWH& a, const RectXYWH& b)
{
    return HorizontalOverlap(a, b) * VerticalOverlap(a, b);
}
// 1 for rectangles that touch, 0 for overlapping ones.
int HorizontalGap(const RectXYWH& a, const RectXYWH& b);
int VerticalGap(const RectXYWH& a, const RectXYWH& b);
void InflateRectXYWH(RectXYWH& r, int dx, int dy);
// Whether the segment crosses one of the rectangle's border lines (a
// segment wholly inside does not).
bool RectIntersectsSegment(const RectXYWH& r, int x0, int y0, int x1, int y1);
// Whether two closed segments share a point; collinear (optional) tells
// parallel segments, at (optional) gets the crossing of non-parallel ones.
bool SegmentsIntersect(CPoint p1, CPoint p2, CPoint q1, CPoint q2, bool* pCollinear = nullptr, CPoint* pAt = nullptr);

// Symbol codes: characters are the character code - 31; time signatures
// 127-166; time-signature numbers 1-19 are 172-190.
struct TimeSignaturePair
{
    int numerator;
    int denominator;
};
TimeSignaturePair TimeSignatureOfSymbol(int nCode); // (-1, -1) when none
int SymbolOfTimeSignature(int nNumerator, int nDenominator); // 0 when none
int TimeSignatureDigitValue(int nCode);                      // -1 when none
bool IsDigitLabel(int nCode);
bool IsLetterLabel(int nCode);
bool IsAlphanumericLabel(int nCode);
bool IsAscenderLabel(int nCode);
bool IsDescenderLabel(int nCode);

// "[x y]" and "[left top width height]".
CString PointText(const CPoint& p);
CString RectText(const RectXYWH& r);

} // namespace bv
