/*
 * Checks points, sizes and rectangles with small integers, including their conversions to and from
 * the Qt types. Rectangles hold exclusive right and bottom edges, and most of the expected values
 * follow from that. The combining calls write into the rectangle they are called on and return
 * whether there is a result; the tests fill the target beforehand to show what a failed call
 * leaves there. RectIs compares the four edges and prints the real ones on a mismatch.
 */
#include "AfxGeometry.h"

#include <gtest/gtest.h>

#include <vector>

using namespace bv;

namespace {

::testing::AssertionResult RectIs(const CRect& r, int l, int t, int rr, int b)
{
    if (r.left == l && r.top == t && r.right == rr && r.bottom == b)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom
                                         << ")";
}

} // namespace

TEST(GeometryPointTest, UnpacksMessageParametersSignExtended)
{
    struct Case
    {
        LPARAM packed;
        int x;
        int y;
    };
    // The low 16 bits are x and the next 16 are y, both signed: in 0xFFFF0005 the upper half is
    // -1, not 65535. Without the sign, positions left of or above the origin would turn into large
    // positive ones. The last case has bits above the lower 32, which must be ignored.
    const std::vector<Case> cases = {
        {static_cast<LPARAM>(0xFFFF0005u), 5, -1},
        {static_cast<LPARAM>(MAKELONG(10, 20)), 10, 20},
        {static_cast<LPARAM>(MAKELONG(0x8000, 0x7FFF)), -32768, 32767},
        {static_cast<LPARAM>(0x12345FFFFFFFFLL), -1, -1},
    };
    for (const Case& c : cases) {
        const CPoint p(c.packed);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
}

TEST(GeometryPointTest, ArithmeticAndQtConversions)
{
    CPoint p(3, 4);
    EXPECT_EQ(p + CSize(1, 2), CPoint(4, 6));
    EXPECT_EQ(p - CSize(1, 2), CPoint(2, 2));
    EXPECT_EQ(-p, CPoint(-3, -4));
    // Subtracting a point gives a size, while subtracting a size gives a point.
    EXPECT_EQ(p - CPoint(1, 1), CSize(2, 3));
    p += CPoint(1, 1);
    p -= CSize(2, 2);
    EXPECT_EQ(p, CPoint(2, 3));
    p.Offset(1, -1);
    EXPECT_EQ(p.ToQPoint(), QPoint(3, 2));
    EXPECT_EQ(CPoint(QPoint(-7, 8)), CPoint(-7, 8));
    EXPECT_EQ(CSize(QSize(5, 6)).ToQSize(), QSize(5, 6));
}

TEST(GeometryRectTest, QtConversionKeepsExclusiveEdges)
{
    const CRect r(QRect(0, 0, 10, 10));
    EXPECT_TRUE(RectIs(r, 0, 0, 10, 10));
    EXPECT_EQ(r.ToQRect(), QRect(0, 0, 10, 10));
    // The right edge is -5 + 7 = 2 and the bottom is 3 + 2 = 5. QRect::right() would return 1, one
    // less, so the conversion must go through the width.
    const CRect s(QRect(-5, 3, 7, 2));
    EXPECT_TRUE(RectIs(s, -5, 3, 2, 5));
    EXPECT_EQ(s.ToQRect(), QRect(-5, 3, 7, 2));
    EXPECT_TRUE(RectIs(CRect(CPoint(1, 2), CSize(3, 4)), 1, 2, 4, 6));
}

TEST(GeometryRectTest, BasicQueries)
{
    CRect r(0, 0, 10, 5);
    EXPECT_FALSE(r.PtInRect(CPoint(10, 0)));
    EXPECT_FALSE(r.PtInRect(CPoint(0, 5)));
    EXPECT_TRUE(r.PtInRect(CPoint(0, 0)));
    EXPECT_TRUE(r.PtInRect(CPoint(9, 4)));
    // The middle of -3 and 0 is -1.5 and is cut toward zero to -1, not down to -2.
    EXPECT_EQ(CRect(-3, 0, 0, 0).CenterPoint(), CPoint(-1, 0));
    EXPECT_TRUE(CRect(0, 0, 0, 5).IsRectEmpty());
    // Edges in the wrong order count as empty, whereas null requires all four to be zero.
    EXPECT_TRUE(CRect(5, 0, 0, 5).IsRectEmpty());
    EXPECT_FALSE(CRect(1, 0, 0, 0).IsRectNull());
    EXPECT_TRUE(CRect().IsRectNull());

    // BottomRight returns a reference into the rectangle, so the assignment changes r itself.
    r.BottomRight() = CPoint(20, 30);
    EXPECT_TRUE(RectIs(r, 0, 0, 20, 30));
    r.MoveToXY(5, 6);
    EXPECT_TRUE(RectIs(r, 5, 6, 25, 36));
    r.InflateRect(1, 2);
    EXPECT_TRUE(RectIs(r, 4, 4, 26, 38));
    // Each side moves inwards by its own amount: 4 + 1, 4 + 2, 26 - 3 and 38 - 4.
    r.DeflateRect(1, 2, 3, 4);
    EXPECT_TRUE(RectIs(r, 5, 6, 23, 34));

    CRect n(10, 10, 0, 0);
    n.NormalizeRect();
    EXPECT_TRUE(RectIs(n, 0, 0, 10, 10));
}

TEST(GeometryRectTest, IntersectRect)
{
    struct Case
    {
        CRect a;
        CRect b;
        BOOL ok;
        CRect expected;
    };
    const std::vector<Case> cases = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, TRUE, {5, 5, 10, 10}},
        {{5, 5, 15, 15}, {0, 0, 10, 10}, TRUE, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, FALSE, {0, 0, 0, 0}},
        {{0, 0, 10, 10}, {0, 10, 10, 20}, FALSE, {0, 0, 0, 0}},
        {{0, 0, 10, 10}, {2, 2, 4, 4}, TRUE, {2, 2, 4, 4}},
        // Zero width with the same left passes the test.
        {{3, 0, 3, 10}, {3, 0, 8, 10}, TRUE, {3, 0, 3, 10}},
    };
    for (const Case& c : cases) {
        // Starts with other numbers so that a failed call is seen to overwrite the target with
        // zeros.
        CRect target(9, 9, 9, 9);
        EXPECT_EQ(target.IntersectRect(&c.a, &c.b), c.ok);
        EXPECT_EQ(target, c.expected);
    }
    CRect inPlace(0, 0, 10, 10);
    inPlace &= CRect(5, -5, 20, 5);
    EXPECT_TRUE(RectIs(inPlace, 5, 0, 10, 5));
}

TEST(GeometryRectTest, UnionRect)
{
    CRect r;
    const CRect empty(0, 0, 0, 0);
    const CRect a(1, 2, 3, 4);
    EXPECT_EQ(r.UnionRect(&empty, &a), TRUE);
    EXPECT_TRUE(RectIs(r, 1, 2, 3, 4));
    EXPECT_EQ(r.UnionRect(&a, &empty), TRUE);
    EXPECT_TRUE(RectIs(r, 1, 2, 3, 4));
    // Has a height but no width, and so still counts as empty for the union.
    const CRect empty2(5, 5, 5, 9);
    EXPECT_EQ(r.UnionRect(&empty, &empty2), FALSE);
    EXPECT_TRUE(r.IsRectNull());
    const CRect b(-1, 3, 2, 10);
    EXPECT_EQ(r.UnionRect(&a, &b), TRUE);
    EXPECT_TRUE(RectIs(r, -1, 2, 3, 10));
    CRect u(0, 0, 1, 1);
    u |= CRect(4, 4, 5, 5);
    EXPECT_TRUE(RectIs(u, 0, 0, 5, 5));
}

TEST(GeometryRectTest, SubtractRectTreatsEdgesAsCovered)
{
    const CRect a(0, 0, 10, 10);
    CRect r(7, 7, 7, 7);
    const CRect right(5, 0, 10, 10);
    EXPECT_EQ(r.SubtractRect(&a, &right), TRUE);
    // The covered part starts at 5, and the remaining right edge is 5 - 1 = 4, not 5.
    EXPECT_TRUE(RectIs(r, 0, 0, 4, 10));

    const CRect far(50, 50, 60, 60);
    EXPECT_EQ(r.SubtractRect(&a, &far), TRUE);
    EXPECT_TRUE(RectIs(r, 0, 0, 10, 10));

    CRect keep(1, 2, 3, 4);
    const CRect all(-1, -1, 11, 11);
    // When nothing remains the call returns FALSE and leaves the target as it was, unlike
    // IntersectRect, which zeroes it.
    EXPECT_EQ(keep.SubtractRect(&a, &all), FALSE);
    EXPECT_TRUE(RectIs(keep, 1, 2, 3, 4));
}
