/*
 * Draws zigzags on small stave pages and checks that the mordent tracer finds, measures and scores
 * them. The search tests draw ink, finish the page and only then take a tracer from it, reading
 * the result from the return value and the tracer's own fields. The tests of single stages skip
 * the search: they fill m_box and m_runs by hand, one run per column from the box's left edge, and
 * call one step. The count and order scores are static and need no tracer.
 */
#include "Recognition/Recognizers/Marks/MordentTracer.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"

#include "AsciiPage.h"
#include "StavePage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mordent_test {

using bv::CRect;
using bv::Extremum;
using bv::MordentRun;
using bv::MordentTracer;
using bvtest::DrawnStaves;

// Stave lines at 150..230 (spacing 20, 2 thick): s = 20, t = 2, W = 50,
// H = 42, R = 54.
constexpr int kStaveTop = 150;

// A zigzag of `segments` strokes starting low at the left, drawn with a pen
// slanted down to the left (as engraved zigzags are), plus an optional
// full-height stroke through the middle.
void DrawZigzag(DrawnStaves& page, int left, int top, int dx, int h, int segments = 5, bool stroke = false)
{
    for (int sgm = 0; sgm < segments; ++sgm) {
        const int x0 = left + sgm * dx, x1 = x0 + dx;
        const int y0 = top + (sgm % 2 == 0 ? h : 0), y1 = top + (sgm % 2 == 0 ? 0 : h);
        // Eight samples per column keep steep strokes whole: at dx 6 and h 44 there are 48 steps
        // for 44 rows, so no row is skipped.
        for (int step = 0; step <= 8 * dx; ++step) {
            const double f = step / (8.0 * dx);
            const int px = int(std::lround(x0 + f * (x1 - x0)));
            const int py = int(std::lround(y0 + f * (y1 - y0)));
            // The pen is 4 rows tall and moves one column left after two rows, so the ink reaches
            // from top to top + h + 3.
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 2; ++i)
                    bvtest::SetInk(page.image.get(), px - j / 2 + i, py + j, true);
        }
    }
    if (stroke) {
        // The stroke sticks out 4 rows above and 4 rows below the zigzag's ink.
        const int mid = left + segments * dx / 2;
        page.Fill(mid, top - 4, 2, h + 12);
    }
}

struct Page : DrawnStaves
{
    Page() : DrawnStaves(400, 320, {kStaveTop}) {}
    // The tracer gets pointers into this page, so the page has to outlive it.
    MordentTracer Tracer() { return MordentTracer(&rec.m_runPage, &rec.GetStave(0).Params()); }
};

struct FindCase
{
    const char* name;
    // The sign also picks the side that is searched.
    int gapAbove;   // rows between the zigzag's lowest ink and the stem top (negative: below the stem)
    int dx, h;
    bool stroke;
    bool narrowFirst; // a short dash between stem and zigzag
    bool found;
    unsigned state;
};

TEST(MordentTracer, FindsZigzagsNearTheStem)
{
    const FindCase cases[] = {
        {"above", 8, 6, 10, false, false, true, MordentTracer::kFound},
        {"with middle stroke", 8, 6, 10, true, false, true, MordentTracer::kFoundWithStroke},
        {"below", -8, 6, 10, false, false, true, MordentTracer::kFound},
        {"narrow dash skipped", 20, 6, 10, false, true, true, MordentTracer::kFound},
        {"far but within the reach", 40, 6, 10, false, false, true, MordentTracer::kFound},
        {"beyond the reach", 60, 6, 10, false, false, false, MordentTracer::kNothing},
        {"too wide", 8, 11, 10, false, false, false, MordentTracer::kNothing},
        {"too tall", 8, 6, 44, false, false, false, MordentTracer::kNothing},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        const int stemTop = 100, stemBottom = 190, x = 200;
        page.Fill(x - 1, stemTop, 3, stemBottom - stemTop);
        // Five strokes give 30 columns at dx 6 and 55 at dx 11, the too wide case.
        const int width = 5 * c.dx;
        // The 4 is the pen's height. With gap 8 and h 10 the top is 78, the ink ends at row 91 and
        // rows 92 to 99 stay blank above the stem. Below, gap -8 puts the top at 198, after blank
        // rows 190 to 197.
        const int zTop = c.gapAbove > 0 ? stemTop - c.gapAbove - c.h - 4 : stemBottom - c.gapAbove;
        DrawZigzag(page, x - width / 2, zTop, c.dx, c.h, 5, c.stroke);
        if (c.narrowFirst)
            page.Fill(x - 5, stemTop - 8, 10, 4);
        page.Finish();
        MordentTracer t = page.Tracer();
        const bool got = t.FindNearStem(CRect(x - 1, stemTop, x + 2, stemBottom), CRect(x - 8, 180, x + 2, 195),
                                        c.gapAbove > 0 ? -1 : 1);
        EXPECT_EQ(got, c.found);
        EXPECT_EQ(t.m_nState, c.state);
        // Holds for failed searches too, unlike FindAround below.
        EXPECT_TRUE(t.m_tried.empty());
        if (c.found) {
            EXPECT_EQ(t.m_bAbove, c.gapAbove > 0 ? 1 : 0);
            // The ink of the found cases spans x - 16 to x + 16, so the limits x - 14 and x + 15
            // leave the trace a column or two of slack.
            EXPECT_LE(t.m_box.left, x - width / 2 + 1);
            EXPECT_GE(t.m_box.right, x + width / 2);
            EXPECT_EQ(t.m_box.bottom - t.m_box.top >= c.h, true);
        }
    }
}

TEST(MordentTracer, FindAroundSearchesTheAskedWays)
{
    Page page;
    // The zigzag lies wholly above the box (rows 60 to 73 against 100), so only a search limited
    // to the way down misses it.
    DrawZigzag(page, 185, 60, 6, 10);
    page.Finish();
    const CRect box(195, 100, 205, 110);
    struct
    {
        int direction;
        bool found;
    } const cases[] = {{0, true}, {-1, true}, {1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        MordentTracer t = page.Tracer();
        EXPECT_EQ(t.FindAround(box, c.direction, true), c.found);
        // A failed search leaves entries in m_tried, a successful one leaves none.
        EXPECT_EQ(t.m_tried.empty(), !c.found);
        if (c.found)
            EXPECT_EQ(t.m_bAbove, 1);
    }
}

TEST(MordentTracer, SideTraceStopsAtAStaffLine)
{
    Page page;
    // A 6-row stroke that runs into the top staff line from above.
    const int y = kStaveTop - 4;
    page.Fill(150, y, 40, 6);
    page.Finish();
    MordentTracer t = page.Tracer();
    // The trace starts from a box of no width whose single run is column 170.
    t.m_box = CRect(170, y, 170, y + 6);
    t.m_runs.assign(1, MordentRun{std::int16_t(y), std::int16_t(y + 6)});
    EXPECT_TRUE(t.TraceSide(1, y, y + 6));
    // While tracing, the right edge is the last ink column itself: columns 170 to 189 make the 20
    // runs.
    EXPECT_EQ(t.m_box.right, 189);
    EXPECT_EQ(t.m_box.bottom, y + 6);
    EXPECT_EQ(int(t.m_runs.size()), 20);
}

TEST(MordentTracer, ZigzagWithTwoPeaksAndThreeDipsScoresItsCounts)
{
    Page page;
    page.Finish();
    MordentTracer t = page.Tracer();
    // Top edge: dips at both ends and the middle, two peaks; the bottom
    // edge follows 4 rows lower.
    const int top[] = {10, 8, 6, 4, 2, 0, 2, 4, 6, 8, 10, 8, 6, 4, 2, 0, 2, 4, 6, 8, 10};
    // Here the right edge is one past the last of the 21 columns.
    t.m_box = CRect(100, 0, 121, 14);
    for (int v : top)
        t.m_runs.push_back(MordentRun{std::int16_t(v), std::int16_t(v + 4)});
    std::vector<Extremum> a, b, c, d;
    t.TopExtrema(a, b);
    t.BottomExtrema(c, d);
    // Rows grow downwards, so the two peaks are the zeros and the three dips the tens.
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(b.size(), 3u);
    EXPECT_EQ(c.size(), 2u);
    EXPECT_EQ(d.size(), 3u);
    const double mean = (MordentTracer::CountScore(a.size()) + MordentTracer::CountScore(b.size()) +
                         MordentTracer::CountScore(c.size()) + MordentTracer::CountScore(d.size())) / 4;
    // Two extrema score 0.5 and three score 1: (0.5 + 1 + 0.5 + 1) / 4.
    EXPECT_DOUBLE_EQ(mean, 0.75);
    EXPECT_LT(t.ShapeScore(), 0.89);
    // Dips cut off by the box's ends still count, and extrema are given in page columns, not run
    // indexes.
    EXPECT_EQ(b.front().x0, 100);
    EXPECT_EQ(b.back().x1, 121);
}

TEST(MordentTracer, CountScores)
{
    const double expected[] = {0, 0, 0.5, 1, 0.5, 0, 0};
    for (std::size_t n = 0; n < 7; ++n)
        EXPECT_DOUBLE_EQ(MordentTracer::CountScore(n), expected[n]) << n;
}

TEST(MordentTracer, MiddleStrokeOnlyInTheMiddleOfTheWidth)
{
    Page page;
    page.Finish();
    struct
    {
        int column;
        bool erased;
    } const cases[] = {{2, false}, {6, false}, {8, true}, {11, true}, {13, false}, {18, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        MordentTracer t = page.Tracer();
        t.m_box = CRect(50, 0, 70, 20);
        // The other runs start at rows 5 to 7, so a y0 of 0 marks the stroke's column alone.
        for (int i = 0; i < 20; ++i)
            t.m_runs.push_back(i == c.column ? MordentRun{0, 20} : MordentRun{std::int16_t(5 + i % 3), 12});
        EXPECT_EQ(t.EraseMiddleStroke(), c.erased);
        // Erasing replaces the run and keeps its place, so later columns don't shift.
        if (c.erased)
            EXPECT_NE(t.m_runs[c.column].y0, 0);
        else
            EXPECT_EQ(t.m_runs[c.column].y0, 0);
    }
}

TEST(MordentTracer, OrderScoreWeights)
{
    auto at = [](std::initializer_list<int> centres) {
        std::vector<Extremum> v;
        for (int x : centres)
            v.push_back(Extremum{std::int16_t(x), std::int16_t(x + 1), 0});
        return v;
    };
    // Every test met.
    const auto b = at({0, 30, 60}), d = at({1, 25, 55}), c = at({5, 35, 65}), a = at({10, 40, 70});
    EXPECT_NEAR(MordentTracer::OrderScore(a, b, c, d), 1.0, 1e-9);
    // Only two in D: the rows needing a third D entry are skipped.
    EXPECT_NEAR(MordentTracer::OrderScore(a, b, c, at({1, 25})), 0.7, 1e-9);
    // A[0] overlapping D[1] instead of lying before it.
    const auto d2 = at({1, 10, 55});
    EXPECT_NEAR(MordentTracer::OrderScore(a, b, c, d2), 0.95, 1e-9);
    // One entry in A gives zero outright, while two in D still scored 0.7.
    EXPECT_DOUBLE_EQ(MordentTracer::OrderScore(at({1}), b, c, d), 0.0);
}

} // namespace mordent_test
