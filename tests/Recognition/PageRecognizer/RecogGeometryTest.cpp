// Geometry and symbol-code helpers of the recognisers, and the locator
// exception families.
#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageRecognizer/RecogGeometry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using bv::CPoint;
using bv::RectXYWH;

TEST(RecogGeometry, RectangleArithmetic)
{
    const RectXYWH a(0, 0, 10, 10);
    const RectXYWH right(10, 0, 5, 10); // touches a along its right edge
    const RectXYWH below(0, 10, 10, 4);
    const RectXYWH overlap(5, 5, 10, 10);
    const RectXYWH far(30, 40, 2, 2);
    EXPECT_EQ(bv::IntersectionArea(a, right), 0);
    // Gaps run from the last pixel of one rectangle to the first of the other: 10 - 9 = 1.
    // Touching therefore gives 1, and 0 means that the extents overlap. The far rectangle gives 30
    // - 9 = 21 across and 40 - 9 = 31 down.
    EXPECT_EQ(bv::HorizontalGap(a, right), 1);
    EXPECT_EQ(bv::HorizontalGap(right, a), 1);
    EXPECT_EQ(bv::VerticalGap(a, below), 1);
    EXPECT_EQ(bv::HorizontalGap(a, overlap), 0);
    EXPECT_EQ(bv::IntersectionArea(a, overlap), 25);
    EXPECT_EQ(bv::HorizontalOverlap(a, overlap), 5);
    EXPECT_EQ(bv::VerticalOverlap(a, far), 0);
    EXPECT_EQ(bv::IntersectionArea(a, far), 0);
    EXPECT_EQ(bv::HorizontalGap(a, far), 21);
    EXPECT_EQ(bv::VerticalGap(far, a), 31);
    RectXYWH r(10, 10, 4, 4);
    // Each margin counts on both sides: left 10 - 2 = 8 and width 4 + 4 = 8. The negative one
    // shrinks: top 10 + 1 = 11 and height 4 - 2 = 2.
    bv::InflateRectXYWH(r, 2, -1);
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.width, r.height}), std::vector<int>({8, 11, 8, 2}));

    const bv::LineSegment s(3, 20, 9, 12, 2);
    // Both end columns are counted, 9 - 3 + 1 = 7, and the top is the smaller y although it
    // belongs to the second point.
    const RectXYWH box = s.BoundingRect();
    EXPECT_EQ(std::vector<int>({box.left, box.top, box.width, box.height}), std::vector<int>({3, 12, 7, 10}));
    const int points[4] = {1, 2, 3, 4};
    EXPECT_EQ(bv::LineSegment(points, 5).MaxY(), 4);
}

TEST(RecogGeometry, SegmentIntersections)
{
    struct Case
    {
        const char* what;
        CPoint p1, p2, q1, q2;
        // The collinear flag is also true for parallel lines side by side. It stays false when the
        // segments' boxes are already apart, as in the case marked "no flag", where the slopes are
        // equal too.
        bool crosses, collinear;
    };
    const Case cases[] = {
        {"crossing diagonals", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true, false},
        {"apart in x", {0, 0}, {4, 4}, {5, 0}, {9, 9}, false, false},
        {"apart in y (no flag)", {0, 0}, {10, 1}, {0, 5}, {10, 6}, false, false},
        {"vertical through a slope", {5, -5}, {5, 5}, {0, 0}, {10, 2}, true, false},
        {"vertical missing a slope", {5, 3}, {5, 9}, {0, 0}, {10, 2}, false, false},
        {"two verticals sharing y", {3, 0}, {3, 5}, {3, 4}, {3, 9}, true, true},
        {"parallel, not on one line", {0, 0}, {10, 5}, {0, 1}, {10, 6}, false, true},
        {"collinear overlapping", {0, 0}, {6, 3}, {4, 2}, {10, 5}, true, true},
        {"collinear, q inside p", {0, 0}, {10, 5}, {2, 1}, {6, 3}, true, true},
        {"collinear, p inside q", {2, 1}, {6, 3}, {0, 0}, {10, 5}, true, true},
        {"touching at an end", {0, 0}, {5, 5}, {5, 5}, {9, 0}, true, false},
        {"order of end points", {10, 10}, {0, 0}, {10, 0}, {0, 10}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
        // fails.
        bool collinear = !c.collinear;
        EXPECT_EQ(bv::SegmentsIntersect(c.p1, c.p2, c.q1, c.q2, &collinear), c.crosses);
        EXPECT_EQ(collinear, c.collinear);
    }
    CPoint at;
    EXPECT_TRUE(bv::SegmentsIntersect(CPoint(0, 0), CPoint(10, 10), CPoint(0, 10), CPoint(10, 0), nullptr, &at));
    EXPECT_EQ(at, CPoint(5, 5));
    // The exact row is 4 * 4 / 10 = 1.6. In whole numbers -8 / 10 becomes 0, and (0 + 4) / 2 gives
    // 2.
    EXPECT_TRUE(bv::SegmentsIntersect(CPoint(4, -5), CPoint(4, 5), CPoint(0, 0), CPoint(10, 4), nullptr, &at));
    EXPECT_EQ(at, CPoint(4, 2)) << "((8 - 10) * 4 / 10 + 4) / 2, truncating";

    const RectXYWH r(10, 10, 10, 10);
    EXPECT_TRUE(bv::RectIntersectsSegment(r, 0, 15, 30, 15));
    EXPECT_TRUE(bv::RectIntersectsSegment(r, 15, 0, 15, 12));
    // Only crossing the outline counts, so a caller that also wants containment has to test for it
    // separately.
    EXPECT_FALSE(bv::RectIntersectsSegment(r, 12, 12, 17, 17)) << "wholly inside";
    EXPECT_FALSE(bv::RectIntersectsSegment(r, 0, 0, 5, 30));
    EXPECT_TRUE(bv::RectIntersectsSegment(RectXYWH(10, 10, 1, 10), 0, 15, 30, 15)) << "width 1";
}

TEST(RecogGeometry, SymbolCodes)
{
    const struct
    {
        // The pairs are kept as written, not reduced: 3/4 is 129 and 6/8 is 132. Each pair is
        // listed once, which the round trip in the loop relies on.
        int code, numerator, denominator;
    } table[] = {{127, 2, 2}, {128, 2, 4}, {129, 3, 4}, {130, 4, 4}, {131, 3, 8},  {132, 6, 8},
                 {152, 1, 2}, {153, 5, 8}, {154, 7, 8}, {155, 9, 8}, {156, 12, 8}, {160, 5, 4},
                 {161, 6, 4}, {162, 7, 4}, {163, 2, 1}, {164, 4, 1}, {165, 3, 2},  {166, 4, 2}};
    for (const auto& t : table) {
        EXPECT_EQ(bv::SymbolOfTimeSignature(t.numerator, t.denominator), t.code);
        const bv::TimeSignaturePair pair = bv::TimeSignatureOfSymbol(t.code);
        EXPECT_EQ(pair.numerator, t.numerator);
        EXPECT_EQ(pair.denominator, t.denominator);
    }
    EXPECT_EQ(bv::SymbolOfTimeSignature(4, 4), 130);
    // A pair without a symbol gives 0, whereas a code without a signature gives -1 in the fields
    // checked next.
    EXPECT_EQ(bv::SymbolOfTimeSignature(4, 3), 0);
    EXPECT_EQ(bv::SymbolOfTimeSignature(3, 1), 0);
    EXPECT_EQ(bv::TimeSignatureOfSymbol(171).numerator, -1);
    EXPECT_EQ(bv::TimeSignatureOfSymbol(140).denominator, -1);
    // The value is the code less 171, for codes 172 to 190; the codes on either side give -1.
    EXPECT_EQ(bv::TimeSignatureDigitValue(190), 19);
    EXPECT_EQ(bv::TimeSignatureDigitValue(172), 1);
    EXPECT_EQ(bv::TimeSignatureDigitValue(171), -1);
    EXPECT_EQ(bv::TimeSignatureDigitValue(191), -1);

    // Labels are the ASCII code less 31: j is 106 - 31 = 75. Digits thus fall on 17 to 26,
    // capitals on 34 to 59 and small letters on 66 to 91, which explains the limits tried below.
    auto code = [](char c) { return int(c) - 31; };
    EXPECT_TRUE(bv::IsAscenderLabel(code('j')));
    EXPECT_TRUE(bv::IsDescenderLabel(code('j')));
    EXPECT_EQ(code('j'), 75);
    for (char c : std::string("acemnorsuvwxz")) {
        SCOPED_TRACE(std::string(1, c));
        EXPECT_FALSE(bv::IsAscenderLabel(code(c)));
        EXPECT_FALSE(bv::IsDescenderLabel(code(c)));
    }
    for (char c : std::string("bdfhiklt7Q"))
        EXPECT_TRUE(bv::IsAscenderLabel(code(c))) << c;
    for (char c : std::string("gpqy"))
        EXPECT_TRUE(bv::IsDescenderLabel(code(c))) << c;
    EXPECT_FALSE(bv::IsDescenderLabel(code('Q')));
    EXPECT_TRUE(bv::IsDigitLabel(17));
    EXPECT_TRUE(bv::IsDigitLabel(26));
    EXPECT_FALSE(bv::IsDigitLabel(27));
    EXPECT_TRUE(bv::IsLetterLabel(34));
    EXPECT_FALSE(bv::IsLetterLabel(60));
    EXPECT_TRUE(bv::IsAlphanumericLabel(91));
    EXPECT_FALSE(bv::IsAlphanumericLabel(92));

    EXPECT_STREQ(bv::PointText(CPoint(-3, 12)).GetString(), "[-3 12]");
    EXPECT_STREQ(bv::RectText(RectXYWH(1, -2, 30, 4)).GetString(), "[1 -2 30 4]");
}

TEST(LocatorExceptions, FamiliesAndTexts)
{
    EXPECT_STREQ(bv::CLocExc_BadRect(10, 20, 5, 40).GetText().GetString(), "CLocExc_BadRect(10,20,5,40)");
    EXPECT_STREQ(bv::CLocExc().GetText().GetString(), "CLocExc - unknown");
    EXPECT_STREQ(bv::CLocExc_NoEmptyNoteTry().GetText().GetString(), "CLocExc_NoEmptyNoteTry");
    EXPECT_STREQ(bv::CLocExc_BadNum(7).GetText().GetString(), "CLocExc_BadNum(7)");
    EXPECT_STREQ(bv::CLocExc_BadStaveParamsTrBufNum(11).GetText().GetString(), "CLocExc_BadStaveParamsTrBufNum(11)");
    // The index exceptions form a family of their own, so code that wants both kinds needs two
    // handlers.
    static_assert(!std::is_base_of_v<bv::CLocExc, bv::CLocExc_BadNum>);

    // A CLocExc handler does not catch an index exception.
    bool reachedOuter = false;
    try {
        try {
            // The inner handler must let this pass; the outer one then checks that the index
            // arrived with it.
            throw bv::CLocExc_BadNumStave(64);
        } catch (bv::CLocExc&) {
            ADD_FAILURE() << "caught by the item handler";
        }
    } catch (bv::CLocExc_BadNumStave& e) {
        reachedOuter = e.index == 64;
    }
    EXPECT_TRUE(reachedOuter);

    auto caughtAsBadNum = [](auto thrown) {
        try {
            // The parameter has the exact class of the argument, so the throw cuts nothing off,
            // and catching by reference lets GetText report the derived name.
            throw thrown;
        } catch (bv::CLocExc&) {
            return std::string("CLocExc");
        } catch (bv::CLocExc_BadNum& e) {
            return std::string(e.GetText().GetString());
        }
    };
    EXPECT_EQ(caughtAsBadNum(bv::CLocExc_BadNumStave(1)), "CLocExc_BadNumStave(1)");
    EXPECT_EQ(caughtAsBadNum(bv::CLocExc_BadNumStem(2)), "CLocExc_BadNumStem(2)");
    EXPECT_EQ(caughtAsBadNum(bv::CLocExc_BadNumNote(3)), "CLocExc_BadNumNote(3)");
    EXPECT_EQ(caughtAsBadNum(bv::CLocExc_BadStaveParamsTrBufNum(4)), "CLocExc_BadStaveParamsTrBufNum(4)");
    EXPECT_EQ(caughtAsBadNum(bv::CLocExc_NoMemory()), "CLocExc");
    EXPECT_EQ(caughtAsBadNum(bv::CLocExc_BadRect(1, 2, 3, 4)), "CLocExc");

    // Caught by value, the handler keeps the CLocExc part.
    try {
        // The handler copies the exception into a plain CLocExc, which drops the derived part, so
        // GetText gives the base text. Catch by reference where the name matters.
        throw bv::CLocExc_NotRecognizedBeam();
    } catch (bv::CLocExc e) {
        EXPECT_STREQ(e.GetText().GetString(), "CLocExc - unknown");
    }
}

} // namespace
