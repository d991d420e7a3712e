// Integer geometry with the layouts of the Win32 POINT, SIZE and RECT
// records. Right and bottom edges are exclusive.
#pragma once

#include "AfxTypes.h"

#include <QPoint>
#include <QRect>
#include <QSize>

namespace bv {

// The derived classes add no fields or virtual functions to these records, so a pointer to one can
// be used as a pointer to its record.
struct tagPOINT
{
    LONG x;
    LONG y;
};
using POINT = tagPOINT;
using LPPOINT = POINT*;

struct tagSIZE
{
    LONG cx;
    LONG cy;
};
using SIZE = tagSIZE;
using LPSIZE = SIZE*;

struct tagRECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using RECT = tagRECT;
using LPRECT = RECT*;
using LPCRECT = const RECT*;

// Declared early because subtracting two points returns a CSize; that operator is defined once the
// class is complete.
class CSize;

class CPoint : public tagPOINT
{
public:
    CPoint() : tagPOINT{0, 0} {}
    CPoint(int initX, int initY) : tagPOINT{initX, initY} {}
    // Deliberately usable as an implicit conversion: a plain POINT can be passed wherever a CPoint
    // is expected.
    CPoint(POINT pt) : tagPOINT(pt) {}
    CPoint(const QPoint& pt) : tagPOINT{pt.x(), pt.y()} {}
    // From a packed message parameter: x in the low 16 bits, y in the high
    // 16 bits, both sign-extended.
    explicit CPoint(LPARAM dwPoint);

    QPoint ToQPoint() const { return QPoint(x, y); }
    void SetPoint(int X, int Y) { x = X; y = Y; }
    void Offset(int xOffset, int yOffset) { x += xOffset; y += yOffset; }
    void Offset(POINT pt) { Offset(pt.x, pt.y); }
    void Offset(SIZE size) { Offset(size.cx, size.cy); }

    bool operator==(POINT pt) const { return x == pt.x && y == pt.y; }
    bool operator!=(POINT pt) const { return !(*this == pt); }

    CPoint operator-() const { return CPoint(-x, -y); }
    CPoint operator+(SIZE size) const { return CPoint(x + size.cx, y + size.cy); }
    CPoint operator-(SIZE size) const { return CPoint(x - size.cx, y - size.cy); }
    CPoint operator+(POINT pt) const { return CPoint(x + pt.x, y + pt.y); }
    // The distance between two points is a size, whereas subtracting a SIZE from a point gives
    // another point.
    CSize operator-(POINT pt) const;
    CPoint& operator+=(SIZE size) { Offset(size); return *this; }
    CPoint& operator-=(SIZE size) { Offset(-size.cx, -size.cy); return *this; }
    CPoint& operator+=(POINT pt) { Offset(pt); return *this; }
    CPoint& operator-=(POINT pt) { Offset(-pt.x, -pt.y); return *this; }
};

class CSize : public tagSIZE
{
public:
    CSize() : tagSIZE{0, 0} {}
    CSize(int initCX, int initCY) : tagSIZE{initCX, initCY} {}
    CSize(SIZE size) : tagSIZE(size) {}
    CSize(const QSize& size) : tagSIZE{size.width(), size.height()} {}

    QSize ToQSize() const { return QSize(cx, cy); }
    bool operator==(SIZE size) const { return cx == size.cx && cy == size.cy; }
    bool operator!=(SIZE size) const { return !(*this == size); }
};

inline CSize CPoint::operator-(POINT pt) const { return CSize(x - pt.x, y - pt.y); }

// The edges are stored as given and may be reversed. Nothing reorders them until NormalizeRect is
// called, and a reversed rectangle counts as empty.
class CRect : public tagRECT
{
public:
    CRect() : tagRECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : tagRECT{l, t, r, b} {}
    CRect(const RECT& src) : tagRECT(src) {}
    // The pointer is dereferenced at once and must not be null.
    CRect(LPCRECT lpSrc) : tagRECT(*lpSrc) {}
    CRect(const QRect& r);
    CRect(POINT topLeft, POINT bottomRight)
        : tagRECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}
    CRect(POINT point, SIZE size)
        : tagRECT{point.x, point.y, point.x + size.cx, point.y + size.cy} {}

    // Lets a rectangle be passed where a RECT pointer is expected. The pointer refers to this
    // object, so writes through it change the rectangle.
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }

    QRect ToQRect() const;
    // Negative when the edges are reversed.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    // Relies on left and top, and likewise right and bottom, being adjacent LONGs laid out like
    // tagPOINT. The non-const forms give direct access, so changing the returned point moves that
    // corner alone.
    CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(&left); }
    const CPoint& TopLeft() const { return *reinterpret_cast<const CPoint*>(&left); }
    CPoint& BottomRight() { return *reinterpret_cast<CPoint*>(&right); }
    const CPoint& BottomRight() const { return *reinterpret_cast<const CPoint*>(&right); }
    // Integer division rounds toward zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

    void SetRect(int x1, int y1, int x2, int y2) { left = x1; top = y1; right = x2; bottom = y2; }
    void SetRect(POINT topLeft, POINT bottomRight) { SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y); }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    void CopyRect(LPCRECT lpSrc) { *static_cast<tagRECT*>(this) = *lpSrc; }

    BOOL EqualRect(LPCRECT r) const;
    bool operator==(const RECT& r) const { return EqualRect(&r) != FALSE; }
    bool operator!=(const RECT& r) const { return EqualRect(&r) == FALSE; }

    // Empty means no area, null means all four edges are zero: (5, 5, 5, 5) is empty but not null.
    BOOL IsRectEmpty() const { return (Width() <= 0 || Height() <= 0) ? TRUE : FALSE; }
    BOOL IsRectNull() const { return (left == 0 && top == 0 && right == 0 && bottom == 0) ? TRUE : FALSE; }
    BOOL PtInRect(POINT pt) const;

    void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
    void OffsetRect(POINT pt) { OffsetRect(pt.x, pt.y); }
    void OffsetRect(SIZE size) { OffsetRect(size.cx, size.cy); }
    CRect operator+(POINT pt) const { CRect r(*this); r.OffsetRect(pt); return r; }
    CRect& operator+=(POINT pt) { OffsetRect(pt); return *this; }

    // Each amount applies to both sides, so inflating a 10 by 10 rectangle by (2, 3) makes it 14
    // by 16. Negative amounts shrink it.
    void InflateRect(int x, int y) { InflateRect(x, y, x, y); }
    void InflateRect(int l, int t, int r, int b) { left -= l; top -= t; right += r; bottom += b; }
    void DeflateRect(int x, int y) { DeflateRect(x, y, x, y); }
    // Nothing stops the edges from crossing: taking 6 off both sides of a width of 10 leaves -2.
    void DeflateRect(int l, int t, int r, int b) { left += l; top += t; right -= r; bottom -= b; }

    // The right edge is set first because Width() still needs the old left. Moving 10-30 to 5 sets
    // right to 25, then left to 5; the reverse order would change the width.
    void MoveToX(int x) { right = Width() + x; left = x; }
    void MoveToY(int y) { bottom = Height() + y; top = y; }
    void MoveToXY(int x, int y) { MoveToX(x); MoveToY(y); }
    void MoveToXY(POINT pt) { MoveToXY(pt.x, pt.y); }

    void NormalizeRect();

    // Returns FALSE and zeroes this rectangle when the sources do not overlap.
    BOOL IntersectRect(LPCRECT lpRect1, LPCRECT lpRect2);
    // Returns FALSE and zeroes this rectangle only when both sources are empty; if one is empty,
    // the result is the other.
    BOOL UnionRect(LPCRECT lpRect1, LPCRECT lpRect2);
    BOOL SubtractRect(LPCRECT lpRectSrc1, LPCRECT lpRectSrc2);
    // In place: intersection or union with another rectangle.
    CRect& operator&=(const RECT& r) { IntersectRect(this, &r); return *this; }
    CRect& operator|=(const RECT& r) { UnionRect(this, &r); return *this; }
};

// A new field or virtual function in these classes would break this check, and with it the casts
// in TopLeft and BottomRight.
static_assert(sizeof(CPoint) == 8 && sizeof(CSize) == 8 && sizeof(CRect) == 16,
              "geometry types keep the Win32 layouts");

} // namespace bv
