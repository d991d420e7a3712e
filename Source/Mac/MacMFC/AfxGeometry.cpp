/*
 * Converts rectangles to and from Qt and implements their tests and combinations. Intersection,
 * union and subtraction write their result into the object they are called on, after reading both
 * sources, so that object may itself be a source. Intersection works one axis at a time through a
 * helper, while subtraction goes through Qt regions.
 */
#include "AfxGeometry.h"

#include <QRegion>

#include <algorithm>

namespace bv {

// The casts to SHORT come before the widening to LONG, which preserves the sign: 0xFFFF0005 gives
// x 5 and y -1.
CPoint::CPoint(LPARAM dwPoint)
    : tagPOINT{static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(dwPoint))),
               static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(dwPoint)))}
{
}

// Adds the width instead of using QRect::right(), which is one less: x 10 with width 5 gives right
// 15.
CRect::CRect(const QRect& r)
    : tagRECT{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}
{
}

QRect CRect::ToQRect() const
{
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

BOOL CRect::EqualRect(LPCRECT r) const
{
    return (left == r->left && top == r->top && right == r->right && bottom == r->bottom) ? TRUE : FALSE;
}

BOOL CRect::PtInRect(POINT pt) const
{
    // The right and bottom edges are outside, so adjoining rectangles never share a point and an
    // empty one contains none.
    return (pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom) ? TRUE : FALSE;
}

void CRect::NormalizeRect()
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
}

namespace geometry_impl {

// One axis of the intersection test; false when the axis fails.
bool IntersectAxis(LONG a1, LONG a2, LONG b1, LONG b2, LONG& r1, LONG& r2)
{
    // Spans 0-10 and 5-20 take the second branch and give 5-10. Spans 0-10 and 10-20 only touch,
    // fail every branch and return false.
    if (a1 > b1) {
        if (!(a1 < b2))
            return false;
        r1 = a1;
    } else if (b1 < a2) {
        r1 = b1;
    } else if (a1 == b1 && a1 < b2) {
        r1 = a1;
    } else {
        return false;
    }
    r2 = std::min(a2, b2);
    return true;
}

} // namespace geometry_impl

BOOL CRect::IntersectRect(LPCRECT lpRect1, LPCRECT lpRect2)
{
    // Copied because a source may be this object, as in operator&=.
    const RECT a = *lpRect1;
    const RECT b = *lpRect2;
    RECT r{0, 0, 0, 0};
    if (!geometry_impl::IntersectAxis(a.left, a.right, b.left, b.right, r.left, r.right)
        || !geometry_impl::IntersectAxis(a.top, a.bottom, b.top, b.bottom, r.top, r.bottom)) {
        SetRectEmpty();
        return FALSE;
    }
    CopyRect(&r);
    return TRUE;
}

BOOL CRect::UnionRect(LPCRECT lpRect1, LPCRECT lpRect2)
{
    const CRect a(*lpRect1);
    const CRect b(*lpRect2);
    const bool emptyA = a.IsRectEmpty() != FALSE;
    const bool emptyB = b.IsRectEmpty() != FALSE;
    if (emptyA && emptyB) {
        SetRectEmpty();
        return FALSE;
    }
    // An empty rectangle adds nothing, so its position does not stretch the result.
    if (emptyA) {
        CopyRect(&b);
        return TRUE;
    }
    if (emptyB) {
        CopyRect(&a);
        return TRUE;
    }
    SetRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom));
    return TRUE;
}

BOOL CRect::SubtractRect(LPCRECT lpRectSrc1, LPCRECT lpRectSrc2)
{
    // Both rectangles are taken to cover their right and bottom edges.
    const QRect a(QPoint(lpRectSrc1->left, lpRectSrc1->top), QPoint(lpRectSrc1->right, lpRectSrc1->bottom));
    const QRect b(QPoint(lpRectSrc2->left, lpRectSrc2->top), QPoint(lpRectSrc2->right, lpRectSrc2->bottom));
    // The remainder may not be a rectangle, so its bounds are used. Cutting a hole or a corner
    // leaves them unchanged; a cut across a whole side shrinks them.
    const QRect bounds = QRegion(a).subtracted(QRegion(b)).boundingRect();
    if (bounds.isNull())
        return FALSE;
    SetRect(bounds.left(), bounds.top(), bounds.right(), bounds.bottom());
    return TRUE;
}

} // namespace bv
