// The long pedal line tracer on drawn lines below a stave: hooks joining
// pieces give steps, a clean piece without hooks and lines touching or
// beside the stave are refused; the hand-over merges into the manager.
#include "Harness.h"
#include "StavePage.h"

#include "Recognition/Recognizers/Lines/ArcTracing.h"
#include "Recognition/Recognizers/Lines/Ending.h"
#include "Recognition/Recognizers/Lines/Hairpins.h"
#include "Recognition/Recognizers/Lines/LineSymbols.h"
#include "Recognition/Recognizers/Lines/LongPedalTracer.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace longpedaltest {

using namespace bv;

// A stave at row 100 (spacing 20, lines 2 thick: T 10, tolerance 5); its
// bottom line is at rows 180-181. Pedal lines are 2 rows thick at row 260.
constexpr int kLine = 260;

struct PedalPage
{
    bvtest::DrawnStaves page{1000, 400, {100}};

    void Line(int x0, int x1, int y = kLine) { page.Fill(x0, y, x1 - x0, 2); }
    // An upward notch from x0 to x1 (apex in the middle, h rows high),
    // its strokes 3 rows high in each column and never below the line.
    void Notch(int x0, int x1, int h, int y = kLine)
    {
        const int mid = (x0 + x1) / 2;
        for (int x = x0; x < x1; ++x) {
            const int d = x < mid ? x - x0 : x1 - 1 - x;
            const int rise = d * h / (mid - x0);
            page.Fill(x, y - rise - 1, 1, 3);
        }
    }
    void Finish() { page.Finish(); }
    CStaveParams& Params() { return page.rec.GetStave(0).Params(); }
    const CRleImage& Rle() { return page.rec.m_runPage; }
};

// The hand-over's rectangle of a flat piece: its columns, S high, its
// bottom the row below the line.
CRect PieceRect(int x0, int x1, int y = kLine) { return CRect(x0, y + 2 - 20, x1, y + 2); }

TEST(LongPedalTracer, ThreePiecesJoinedByHooksGiveTwoStepsInTheOrderFound)
{
    PedalPage p;
    p.Line(200, 380);
    p.Notch(380, 420, 16);
    p.Line(420, 580);
    p.Notch(580, 620, 16);
    p.Line(620, 800);
    p.Finish();

    struct Case
    {
        const char* name;
        int x0, x1;
        std::vector<int> steps;
    };
    const Case cases[] = {
        {"from the middle piece: left, then right", 430, 570, {400, 600}},
        {"from the left piece: the far junction is recorded first", 210, 370, {600, 400}},
        {"from the right piece", 630, 790, {400, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LongPedalTracer t(p.Rle(), p.Params());
        ASSERT_TRUE(t.Trace(PieceRect(c.x0, c.x1)));
        ASSERT_EQ(t.Steps().size(), c.steps.size());
        for (std::size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_LE(std::abs(t.Steps()[i] - c.steps[i]), 2) << t.Steps()[i];
        EXPECT_LE(std::abs(t.Extent().left - 200), 1);
        EXPECT_LE(std::abs(t.Extent().right - 800), 1);
        EXPECT_LE(t.Extent().top, kLine - 14) << "the hooks are inside the extent";
        EXPECT_EQ(t.Extent().bottom, kLine + 2);
    }
}

TEST(LongPedalTracer, RefusesPlainPiecesAndLinesOffTheStave)
{
    PedalPage p;
    p.Line(200, 600);                 // a clean piece, no hooks
    p.Line(100, 500, 186);            // touching the bottom line's band
    p.Line(20, 95, 300);              // beside the stave's columns
    p.Line(650, 690);                 // shorter than four spacings
    p.Notch(690, 730, 16);
    p.Line(730, 770);
    p.Finish();

    struct Case
    {
        const char* name;
        CRect rect;
    };
    const Case cases[] = {
        {"a clean single piece without hooks", PieceRect(210, 590)},
        {"a rectangle reaching up to the bottom staff line", CRect(120, 170, 480, 188)},
        {"a middle column outside the stave's samples", PieceRect(25, 90, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LongPedalTracer t(p.Rle(), p.Params());
        EXPECT_FALSE(t.Trace(c.rect));
    }

    // The clean piece scores fully but both of its ends are plain.
    LongPedalTracer t(p.Rle(), p.Params());
    t.Trace(PieceRect(210, 590));
    EXPECT_EQ(t.LeftEnd(), LongPedalTracer::kEndPlain);
    EXPECT_EQ(t.RightEnd(), LongPedalTracer::kEndPlain);
    EXPECT_TRUE(t.Steps().empty());

    // Two short pieces (40 columns, two spacings) joined by a hook: each
    // scores half on its line and the pair is no line.
    LongPedalTracer s(p.Rle(), p.Params());
    EXPECT_FALSE(s.Trace(PieceRect(655, 685)));
}

TEST(LongPedalTracer, AHookHangingBelowTheLineIsNoPedalHook)
{
    PedalPage p;
    p.Line(200, 400);
    // A downward notch: the walk meets ink below the line.
    for (int x = 400; x < 440; ++x) {
        const int d = x < 420 ? x - 400 : 439 - x;
        p.page.Fill(x, kLine + d * 16 / 20, 1, 2);
    }
    p.Line(440, 640);
    p.Finish();
    LongPedalTracer t(p.Rle(), p.Params());
    EXPECT_FALSE(t.Trace(PieceRect(210, 390)));
}

TEST(LongPedalTracer, HandOverMergesWithAMeetingItemAndKeepsItsSteps)
{
    PedalPage p;
    p.Line(200, 380);
    p.Notch(380, 420, 16);
    p.Line(420, 580);
    p.Line(620, 760);
    p.Notch(760, 800, 16);
    p.Line(800, 870);
    CPageRecognizer& rec = p.page.rec;
    // Before the staves are set up: it empties the stave slots.
    rec.CreateLocators(&rec.m_runPage, nullptr, &rec);
    p.Finish();
    CLocLineSymbols loc(&rec.m_runPage, &rec);
    CLocMgrLongPedal& mgr = *rec.m_pLongPedals;

    mgr.AddLongPedal(0, CRect(150, 250, 300, 262), {160});
    ASSERT_TRUE(HandOverPedalLine(loc, PieceRect(430, 570), 0));
    ASSERT_EQ(mgr.GetCount(), 1);
    const auto& merged = dynamic_cast<const CLocMgrLongPedal::TPedalData&>(mgr.GetItem(0));
    EXPECT_EQ(merged.rect.left, 150);
    EXPECT_LE(std::abs(merged.rect.right - 580), 1);
    ASSERT_EQ(merged.steps.size(), 2u);
    EXPECT_EQ(merged.steps[0], 160) << "the item's steps come first";
    EXPECT_LE(std::abs(merged.steps[1] - 400), 2);

    // A rectangle meeting an item is taken at once, unchanged.
    EXPECT_TRUE(HandOverPedalLine(loc, CRect(500, 255, 520, 262), 0));
    EXPECT_EQ(mgr.GetCount(), 1);
    // A refused line adds nothing; an accepted one elsewhere is a new item.
    EXPECT_FALSE(HandOverPedalLine(loc, CRect(120, 170, 480, 188), 0));
    EXPECT_TRUE(HandOverPedalLine(loc, PieceRect(630, 750), 0));
    ASSERT_EQ(mgr.GetCount(), 2);
    const auto& added = dynamic_cast<const CLocMgrLongPedal::TPedalData&>(mgr.GetItem(1));
    ASSERT_EQ(added.steps.size(), 1u);
    EXPECT_LE(std::abs(added.steps[0] - 780), 2);
    EXPECT_LE(std::abs(added.rect.right - 870), 1);
}

// A pedal line in three pieces drawn below a stave, found by the
// locator's upward band scan through the arc tracing's hand-over.
TEST(LongPedalTracer, TheLocatorsPassTakesADrawnPedalLineWithItsSteps)
{
    bvtest::ScopedGuiApp app;
    omrkit::SystemSpec s;
    s.top = 400;
    s.barlines = {{1700, omrkit::BarKind::Single}};
    const double y = 150; // below the top line; the bottom line is at 88
    for (const auto& [x0, x1] : {std::pair{600.0, 900.0}, {940.0, 1240.0}, {1280.0, 1600.0}})
        s.ink.push_back({0, x0, y, x1 - x0, 3});
    for (const double x : {900.0, 1240.0}) {
        s.ink.push_back({0, x, y - 1, 20, 4, false, -18});
        s.ink.push_back({0, x + 20, y - 19, 20, 4, false, 18});
    }
    omrkit::PageSpec page;
    page.name = "pedal";
    page.width = 2550;
    page.height = 1000;
    page.systems = {s};

    {
        omrkit::Harness h(page);
        ASSERT_TRUE(h.Ok()) << h.Error();
        h.Rec().m_pLineSymbols->Recognize(h.Rec().Staves(), nullptr);
        CLocMgrLongPedal& mgr = *h.Rec().m_pLongPedals;
        ASSERT_EQ(mgr.GetCount(), 1);
        const auto& item = dynamic_cast<const CLocMgrLongPedal::TPedalData&>(mgr.GetItem(0));
        EXPECT_LE(std::abs(item.rect.left - 600), 2);
        EXPECT_LE(std::abs(item.rect.right - 1600), 2);
        std::vector<int> steps = item.steps;
        std::sort(steps.begin(), steps.end());
        ASSERT_EQ(steps.size(), 2u);
        EXPECT_LE(std::abs(steps[0] - 920), 3);
        EXPECT_LE(std::abs(steps[1] - 1260), 3);
        EXPECT_EQ(h.Rec().m_pLineSymbols->m_arcs.GetSize(), 0) << "no slur of the line";
    }
}

} // namespace longpedaltest
