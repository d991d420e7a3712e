// The tapered Bezier curve: the emitted steps of the stepped curve on
// screen, the single Bezier on a printing device context, and what reaches
// the painter in each case.
#include "RecordingPaintDevice.h"
#include "ScoreDrawTestSupport.h"

#include "UI/Drawing/ScoreDrawLines.h"

#include <algorithm>
#include <cstdlib>

using namespace bv;
using bvtest::RecordedPrimitive;

namespace {

using CurveRecorder = bvtest::Recorder<CDC>;

// A flat slur over 160 pixels.
constexpr POINT kSlur[4] = {{20, 60}, {60, 40}, {140, 40}, {180, 60}};

// The larger of the horizontal and vertical gaps between a step's two edge points, so a diagonal
// offset of (1, 1) counts as 1 pixel, not 1.41.
int EdgeDistance(const TaperedCurveStep& step)
{
    return std::max(std::abs(step.edge1.x - step.edge2.x), std::abs(step.edge1.y - step.edge2.y));
}

} // namespace

// The expected counts fit 20 steps per pixel of width with a floor of 100: width 2 would give 40
// and stays at 100, width 5 gives exactly 100, width 6 gives 120.
TEST(TaperedCurve, StepsRunToTheEndPointInRoundedStepsOfAtLeastTwoPixels)
{
    const struct
    {
        int width;
        int steps;
    } cases[] = {{2, 100}, {5, 100}, {6, 120}, {8, 160}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(TaperedCurveStepCount(c.width), c.steps);
        const std::vector<TaperedCurveStep> emitted = TaperedCurveEmittedSteps(kSlur, c.width);
        // Stops the test here when too little is emitted, because back() on an empty vector is
        // undefined.
        ASSERT_GE(emitted.size(), 5u);
        const TaperedCurveStep& last = emitted.back();
        // The final step is the curve's end point itself, with both edges on it, so the band
        // closes in a point.
        EXPECT_EQ(last.index, c.steps);
        EXPECT_EQ(last.edge1.x, 180);
        EXPECT_EQ(last.edge1.y, 60);
        EXPECT_EQ(last.edge2.x, 180);
        EXPECT_EQ(last.edge2.y, 60);
        // Starts at the curve's first point, so the first emitted step has to keep the minimum
        // distance too.
        POINT previous = kSlur[0];
        for (std::size_t i = 0; i < emitted.size(); ++i) {
            if (i > 0) {
                EXPECT_GT(emitted[i].index, emitted[i - 1].index);
            }
            // The last two indices are exempt: the end point must be emitted however little
            // distance is left. With 100 steps the rule is checked up to index 98.
            if (emitted[i].index < c.steps - 1) {
                const long moved = std::max(std::labs(emitted[i].centre.x - previous.x),
                                            std::labs(emitted[i].centre.y - previous.y));
                EXPECT_GE(moved, 2) << "step " << emitted[i].index;
            }
            previous = emitted[i].centre;
        }
    }
}

TEST(TaperedCurve, WidthTwoIsTwoPixelsInTheMiddleAndAtMostOneAtTheEnds)
{
    // The width of a slur on a staff of line spacing 12.
    const std::vector<TaperedCurveStep> emitted = TaperedCurveEmittedSteps(kSlur, 2);
    ASSERT_GE(emitted.size(), 5u);
    // Index 50 itself may be missing. Around the middle this slur advances about 1.8 pixels per
    // step, so the two-pixel minimum can drop single steps; the nearest emitted one is taken,
    // within 8.
    const auto middle = std::min_element(emitted.begin(), emitted.end(), [](const auto& a, const auto& b) {
        return std::abs(a.index - 50) < std::abs(b.index - 50);
    });
    EXPECT_NEAR(middle->index, 50, 8);
    EXPECT_DOUBLE_EQ(middle->thickness, 2.0);
    EXPECT_EQ(EdgeDistance(*middle), 2);
    // The first eighth: 5/16 of the width.
    EXPECT_LT(emitted.front().index, 12);
    // An eighth of 100 steps is 12.5, so an index below 12 lies within it, and 2 * 5/16 = 0.625.
    EXPECT_DOUBLE_EQ(emitted.front().thickness, 0.625);
    EXPECT_LE(EdgeDistance(emitted.front()), 1);
    // The last step has no width, so the one before it shows the thickness of the closing eighth.
    EXPECT_DOUBLE_EQ(emitted[emitted.size() - 2].thickness, 0.625);
    EXPECT_LE(EdgeDistance(emitted[emitted.size() - 2]), 1);
    EXPECT_LE(EdgeDistance(emitted.back()), 1);
    for (const TaperedCurveStep& step : emitted)
        EXPECT_LE(EdgeDistance(step), 2) << "step " << step.index;

    // The device context receives one-pixel lines that reach every edge point.
    bvtest::ScopedGuiApp app;
    CurveRecorder recorder;
    DrawTaperedCurve(&recorder.dc(), kSlur, 2, true);
    EXPECT_TRUE(recorder.Of(RecordedPrimitive::Path).empty());
    const auto lines = recorder.Of(RecordedPrimitive::Line);
    ASSERT_FALSE(lines.empty());
    for (const RecordedPrimitive& line : lines)
        EXPECT_LE(line.penWidth, 1.0);
    for (const TaperedCurveStep& step : emitted) {
        for (const POINT& edge : {step.edge1, step.edge2}) {
            // Only a line's end counts as reaching an edge point; a line that merely starts there
            // does not.
            const bool reached = std::any_of(lines.begin(), lines.end(), [&](const RecordedPrimitive& l) {
                return l.To() == QPoint(edge.x, edge.y);
            });
            EXPECT_TRUE(reached) << "edge " << edge.x << "," << edge.y << " of step " << step.index;
        }
    }
}

// A single Bezier is expected when printing at any listed width, and on screen up to width 1,
// where width 0 is raised to a pen of 1. On screen, width 2 already switches to stepped lines.
TEST(TaperedCurve, PrintingAndThinCurvesAreOneBezierWithTheirPen)
{
    bvtest::ScopedGuiApp app;
    const struct
    {
        bool printing;
        int width;
        double pen; // 0: stepped one-pixel lines instead of a Bezier
    } cases[] = {{false, 1, 1.0}, {false, 0, 1.0}, {true, 1, 1.0}, {true, 2, 2.0}, {true, 5, 5.0}, {false, 2, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "printing " << c.printing << " width " << c.width);
        CurveRecorder recorder;
        CDC& dc = recorder.dc();
        dc.m_bPrinting = c.printing ? TRUE : FALSE;
        // Width 0 and red, so the checks below can tell that the Bezier's pen takes its width from
        // the curve and its colour from the selected pen.
        CPen thin(PS_SOLID, 0, 0x0000FF);
        CPen* before = dc.SelectPen(&thin);
        DrawTaperedCurve(&dc, kSlur, c.width, true);
        // The drawing may select pens of its own but must leave the caller's pen selected.
        EXPECT_EQ(dc.GetCurrentPen(), &thin);
        // The local pen is destroyed before the recorder, so it is deselected first.
        dc.SelectPen(before);
        const auto paths = recorder.Of(RecordedPrimitive::Path);
        if (c.pen == 0.0) {
            EXPECT_TRUE(paths.empty());
            EXPECT_GT(recorder.Of(RecordedPrimitive::Line).size(), 20u);
            continue;
        }
        ASSERT_EQ(recorder.Primitives().size(), 1u);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_DOUBLE_EQ(paths[0].penWidth, c.pen);
        EXPECT_EQ(paths[0].penColour, QColor(255, 0, 0));
        const QPainterPath& path = paths[0].path;
        // Qt stores a move and one cubic as four elements: the start, two control points and the
        // end at index 3.
        ASSERT_EQ(path.elementCount(), 4);
        EXPECT_EQ(static_cast<int>(path.elementAt(0).x), 20);
        EXPECT_EQ(static_cast<int>(path.elementAt(0).y), 60);
        EXPECT_TRUE(path.elementAt(1).isCurveTo());
        EXPECT_EQ(static_cast<int>(path.elementAt(3).x), 180);
        EXPECT_EQ(static_cast<int>(path.elementAt(3).y), 60);
    }
}

TEST(TaperedCurve, ADegenerateCurveDrawsNothing)
{
    bvtest::ScopedGuiApp app;
    // Start and end coincide while the control points lie elsewhere, so equal end points alone
    // make the curve degenerate.
    const POINT loop[4] = {{50, 50}, {80, 10}, {120, 90}, {50, 50}};
    EXPECT_TRUE(TaperedCurveEmittedSteps(loop, 3).empty());
    for (const bool printing : {false, true}) {
        // On screen, width 1 takes the single Bezier and width 3 the stepped lines, so both ways
        // of drawing are covered.
        for (const int width : {1, 3}) {
            CurveRecorder recorder;
            recorder.dc().m_bPrinting = printing ? TRUE : FALSE;
            DrawTaperedCurve(&recorder.dc(), loop, width, true);
            EXPECT_TRUE(recorder.Primitives().empty()) << printing << " " << width;
        }
    }
    DrawTaperedCurve(nullptr, kSlur, 2, true); // no device context: nothing, no crash
}

TEST(TaperedCurve, OnScreenTheBandIsSolidAndThickerInTheMiddleThanAtTheEnds)
{
    bvtest::ScopedGuiApp app;
    bvtest::Canvas canvas(220, 100);
    const POINT curve[4] = {{10, 60}, {60, 35}, {150, 35}, {200, 60}};
    DrawTaperedCurve(&canvas.dc(), curve, 4, true);
    const QImage& image = canvas.Finish();
    auto runs = [&](int x) { return bvtest::ColumnRuns(image, x, bvtest::IsInk); };
    // One run per column (the fill closes the band), tallest in the middle.
    for (int x = 40; x <= 170; x += 10)
        EXPECT_EQ(runs(x).size(), 1u) << "column " << x;
    const auto middle = runs(105);
    // Columns 18 and 192 lie 8 pixels inside the ends at 10 and 200, within the thin parts.
    const auto nearStart = runs(18);
    const auto nearEnd = runs(192);
    ASSERT_EQ(middle.size(), 1u);
    ASSERT_FALSE(nearStart.empty());
    ASSERT_FALSE(nearEnd.empty());
    EXPECT_GE(middle[0].second, 4);
    EXPECT_GT(middle[0].second, nearStart[0].second);
    EXPECT_GT(middle[0].second, nearEnd[0].second);
}

// Fine positions count 256 to a staff position, so a hook is one position long: 0x87FFA00 + 0x100
// = 0x87FFB00. The direction turns right above the bottom line, 0x8800000 going up and 0x8800001
// down, and the 0x1000000 of the next staff is carried through unchanged.
TEST(ExtensionHook, HooksOfExtensionLinesPointTowardTheStaff)
{
    const struct
    {
        int line;
        int hook;
    } cases[] = {
        {0x8800000, 0x8800100},                         // on the bottom line: up
        {0x87FFA00, 0x87FFB00},                         // below the staff: up
        {0x8800001, 0x87FFF01},                         // a fraction above the bottom line: down
        {0x8800C00, 0x8800B00},                         // above the staff: down
        {0x1000000 | 0x87FFA00, 0x1000000 | 0x87FFB00}, // below the next staff: up
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtensionHookFinePosition(c.line), c.hook) << std::hex << c.line;
}
