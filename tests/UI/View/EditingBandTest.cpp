// The editing context's zoom band: the drag that starts it, the timer that
// scrolls towards it while the pointer is outside the client area, the
// release that zooms to it; and the heading markers of the vertical ruler.
#include "PaletteToolManager.h"
#include "ScoreEditingContext.h"

#include "support/ScopedGuiApp.h"

#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreTestSupport.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

using namespace bv;

namespace {

// A view of 400 x 300 pixels that scrolls within [0, maximum] like the real
// one and records what the context asks of it.
class BandView : public IEditingContextView
{
public:
    void ScrollToPoint(CPoint, int, BOOL) override {}
    CRect GetVisibleRect() const override
    {
        CRect rect = client;
        rect.OffsetRect(scroll);
        return rect;
    }
    void RepaintView() override { ++repaints; }
    void StartViewTimer(UINT nId, UINT nElapse) override
    {
        running.insert(nId);
        periods.push_back(nElapse);
    }
    void StopViewTimer(UINT nId) override { running.erase(nId); }
    CRect GetClientArea() const override { return client; }
    CPoint GetScrollOffset() const override { return scroll; }
    CPoint GetScrollMaximum() override { return maximum; }
    void ScrollPanesBy(CSize offset) override
    {
        steps.push_back(offset);
        scroll.x = std::clamp<int>(scroll.x + offset.cx, 0, maximum.x);
        scroll.y = std::clamp<int>(scroll.y + offset.cy, 0, maximum.y);
    }
    void ZoomToBand(const CSelectionRect& band) override
    {
        zooms.emplace_back(band.GetFirstCorner(), band.GetSecondCorner());
    }

    CRect client{0, 0, 400, 300};
    CPoint scroll{1000, 1000};
    CPoint maximum{5000, 5000};
    std::set<UINT> running;
    std::vector<UINT> periods;
    std::vector<CSize> steps;
    std::vector<std::pair<ClickPoint, ClickPoint>> zooms;
    int repaints = 0;
};

class EditingBandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pPart = scoretest::MakePart(m_doc, 1, 8);
        for (CSystem* pBar : m_pPart->GetManager()->GetSystems())
            for (int s = 0; s < pBar->GetMeasureCount(); ++s)
                pBar->GetMeasure(s)->ApplyHidden(false);
        SetPlainFormat(m_pPart);
        PaletteToolManager::Instance()->ResetState();
    }
    void TearDown() override { PaletteToolManager::Instance()->ResetState(); }

    static void SetPlainFormat(CPart* pPart)
    {
        PageFormat format;
        format.width = 52000;
        format.height = 2 * 7008 + 7000;
        format.topMargin = format.bottomMargin = format.leftMargin = format.rightMargin = 1000;
        pPart->GetPageFormatList()->SetTemplate(PAGESLOT_PLAIN, format);
        pPart->GetPageFormatList()->SetPageType(PAGETYPE_LOOSE_LEAF);
        pPart->Repaginate();
    }

    // A context at zoom 50 (a pixel is two score units) on the view.
    std::unique_ptr<ScoreEditingContext> MakeContext(BandView& view)
    {
        auto pContext = std::make_unique<ScoreEditingContext>(&m_doc.Score(), &m_doc.Transaction(), &view);
        pContext->SetZoom(50.0);
        EXPECT_TRUE(pContext->EnsureCursor());
        return pContext;
    }

    // A zoom band pressed at (200, 150) of the client area and dragged to a
    // client point.
    void DragZoomBand(ScoreEditingContext& context, BandView& view, CPoint ptClient)
    {
        PaletteToolManager::Instance()->SetMode(kModeZoom, kModeZoom);
        ASSERT_TRUE(context.OnLButtonDown(CPoint(view.scroll.x + 200, view.scroll.y + 150), 1));
        ASSERT_EQ(context.GetDragState(), 6);
        ASSERT_NE(context.GetRubberBand(), nullptr);
        EXPECT_FALSE(context.OnMouseMove(CPoint(view.scroll.x + ptClient.x, view.scroll.y + ptClient.y), 1));
    }

    bvtest::ScopedGuiApp m_app;
    scoretest::TestScoreDocument m_doc;
    CPart* m_pPart = nullptr;
};

} // namespace

// Each tick scrolls half the distance past every edge the view can still
// scroll over and moves the drag point along; at a limit, one pixel out or
// inside the client area nothing scrolls.
TEST_F(EditingBandTest, TheAutoScrollTimerStepsHalfTheDistancePastEachEdge)
{
    struct Case
    {
        const char* what;
        CPoint scroll;
        CPoint pointer;
        bool bTimer;
        CSize step;
    };
    const Case cases[] = {
        {"left", {1000, 1000}, {-41, 150}, true, {-20, 0}},
        {"right", {1000, 1000}, {451, 150}, true, {25, 0}},
        {"above", {1000, 1000}, {200, -11}, true, {0, -5}},
        {"below", {1000, 1000}, {200, 333}, true, {0, 16}},
        {"below and left", {1000, 1000}, {-20, 340}, true, {-10, 20}},
        {"left at the limit", {0, 1000}, {-41, 150}, true, {0, 0}},
        {"right at the limit", {5000, 1000}, {451, 150}, true, {0, 0}},
        {"above at the limit", {1000, 0}, {200, -11}, true, {0, 0}},
        {"below at the limit", {1000, 5000}, {200, 333}, true, {0, 0}},
        {"below and left, left at the limit", {0, 1000}, {-40, 340}, true, {0, 20}},
        {"one pixel left", {1000, 1000}, {-1, 150}, true, {0, 0}},
        {"on the top edge", {1000, 1000}, {200, 0}, true, {0, 0}},
        {"inside", {1000, 1000}, {200, 150}, false, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BandView view;
        view.scroll = c.scroll;
        auto pContext = MakeContext(view);
        DragZoomBand(*pContext, view, c.pointer);
        EXPECT_EQ(view.running.count(kTimerAutoScroll), c.bTimer ? 1u : 0u);
        if (c.bTimer) {
            EXPECT_EQ(view.periods.back(), 0u);
        }

        const ClickPoint before = pContext->GetDragPoint();
        const int nRepaints = view.repaints;
        pContext->OnTimer(kTimerAutoScroll);
        const ClickPoint after = pContext->GetDragPoint();
        if (c.step == CSize(0, 0)) {
            EXPECT_TRUE(view.steps.empty());
            EXPECT_EQ(view.repaints, nRepaints);
            EXPECT_EQ(after.x, before.x);
            EXPECT_EQ(after.scoreY, before.scoreY);
            continue;
        }
        ASSERT_EQ(view.steps.size(), 1u);
        EXPECT_EQ(view.steps[0], c.step);
        EXPECT_GT(view.repaints, nRepaints);
        // The drag point follows the scroll, in pixels and in score units.
        EXPECT_EQ(after.x, before.x + c.step.cx);
        EXPECT_EQ(after.y, before.y + c.step.cy);
        EXPECT_EQ(after.scoreX, before.scoreX + 2 * c.step.cx);
        EXPECT_EQ(after.scoreY, before.scoreY + 2 * c.step.cy);
        // The band is drawn again, its corner kept inside the new visible area.
        const ClickPoint corner = pContext->GetRubberBand()->GetSecondCorner();
        const CRect visible = view.GetVisibleRect();
        EXPECT_GE(corner.x, visible.left + 1);
        EXPECT_LE(corner.x, visible.right - 2);
        EXPECT_GE(corner.y, visible.top + 1);
        EXPECT_LE(corner.y, visible.bottom - 2);
    }
}

// With the pointer held left of the view the ticks scroll until the view
// reaches its left edge; the next tick scrolls nothing.
TEST_F(EditingBandTest, TicksScrollUntilTheViewCannotScrollFurther)
{
    BandView view;
    view.scroll = CPoint(60, 1000);
    auto pContext = MakeContext(view);
    DragZoomBand(*pContext, view, CPoint(-100, 150));
    for (int i = 0; i < 4; ++i)
        pContext->OnTimer(kTimerAutoScroll);
    EXPECT_EQ(view.steps, (std::vector<CSize>{CSize(-50, 0), CSize(-50, 0)}));
    EXPECT_EQ(view.scroll, CPoint(0, 1000));

    // Back inside, the next move stops the timer.
    pContext->OnMouseMove(CPoint(view.scroll.x + 100, view.scroll.y + 100), 1);
    EXPECT_EQ(view.running.count(kTimerAutoScroll), 0u);
}

// The release zooms to the band, kills the timer, drops the band and closes
// a group left open; a tick after it scrolls nothing.
TEST_F(EditingBandTest, TheReleaseZoomsToTheBandAndEndsTheDrag)
{
    BandView view;
    auto pContext = MakeContext(view);
    DragZoomBand(*pContext, view, CPoint(450, 320));
    ASSERT_EQ(view.running.count(kTimerAutoScroll), 1u);
    m_doc.Transaction().Begin(44090);
    pContext->OnLButtonUp(CPoint(view.scroll.x + 450, view.scroll.y + 320));

    ASSERT_EQ(view.zooms.size(), 1u);
    EXPECT_EQ(view.zooms[0].first.x, 1200);
    EXPECT_EQ(view.zooms[0].first.scoreX, 2400);
    // The moving corner stopped 2 pixels inside the right and bottom edges.
    EXPECT_EQ(view.zooms[0].second.x, 1398);
    EXPECT_EQ(view.zooms[0].second.y, 1298);
    EXPECT_EQ(view.zooms[0].second.scoreY, 2596);
    EXPECT_EQ(view.running.count(kTimerAutoScroll), 0u);
    EXPECT_EQ(pContext->GetDragState(), 0);
    EXPECT_EQ(pContext->GetRubberBand(), nullptr);
    EXPECT_EQ(m_doc.Transaction().GetDepth(), 0);

    pContext->OnTimer(kTimerAutoScroll);
    EXPECT_TRUE(view.steps.empty());
}

// Outside zoom-rectangle mode a press starts no band and moves never start
// the timer.
TEST_F(EditingBandTest, APressOutsideZoomModeStartsNoBand)
{
    BandView view;
    auto pContext = MakeContext(view);
    PaletteToolManager::Instance()->SetMode(kModeInsert, kModeInsert);
    EXPECT_TRUE(pContext->OnLButtonDown(CPoint(1200, 1150), 1));
    EXPECT_EQ(pContext->GetDragState(), 0);
    EXPECT_EQ(pContext->GetRubberBand(), nullptr);
    pContext->OnMouseMove(CPoint(900, 1150), 1);
    EXPECT_TRUE(view.running.empty());
    pContext->OnTimer(kTimerAutoScroll);
    EXPECT_TRUE(view.steps.empty());
    pContext->OnLButtonUp(CPoint(900, 1150));
    EXPECT_TRUE(view.zooms.empty());
}

namespace {

class HeadingMarkerList : public IRulerMarkerSink
{
public:
    void RemoveAllMarkers() override { markers.clear(); }
    void AddMarker(int nPosition, int nId, BYTE, BYTE) override { markers.emplace_back(nId, nPosition); }
    void AddColouredMarker(int nPosition, int nId, BYTE, BYTE, COLORREF, COLORREF, COLORREF) override
    {
        markers.emplace_back(nId, nPosition);
    }
    // The position of a marker; -1 when it is not placed.
    int At(int nId) const
    {
        for (const auto& m : markers)
            if (m.first == nId)
                return m.second;
        return -1;
    }
    std::vector<std::pair<int, int>> markers;
};

} // namespace

// The heading markers stand at the part's heading offsets below the top
// margin and the heading spaces, only on a page with those spaces, and a
// drag of either changes its offset by the distance moved.
TEST_F(EditingBandTest, HeadingMarkersSitAtThePartsOffsetsBelowTheHeadingSpaces)
{
    m_pPart->ApplyParam(PARTPARAM_HEADING0, 1);
    m_pPart->ApplyParam(PARTPARAM_HEADING1, 1);
    m_pPart->ApplyParam(PARTPARAM_HEADING_POS0, 700);
    m_pPart->ApplyParam(PARTPARAM_HEADING_POS1, 900);
    m_pPart->Repaginate();
    ASSERT_GE(m_pPart->GetPages().size(), 2u);

    BandView view;
    auto pContext = MakeContext(view);
    const PageLayout* pFirst = pContext->GetCurrentPage();
    ASSERT_EQ(pFirst->GetHeadingSpace(), 4572);
    ASSERT_EQ(pFirst->GetSubheadingSpace(), 3048);
    HeadingMarkerList vertical;
    HeadingMarkerList horizontal;
    pContext->PlaceRulerMarkers(vertical, horizontal);
    EXPECT_EQ(vertical.At(kMarkerTopMargin), 700 + 4572 + 1000);
    EXPECT_EQ(vertical.At(kMarkerBottomMargin), 900 + 1000 + 4572 + 3048);

    // Dragged where it is, a marker changes nothing; moved, by the distance.
    EXPECT_TRUE(pContext->ApplyRulerDrag(kMarkerTopMargin, vertical.At(kMarkerTopMargin)));
    EXPECT_EQ(m_pPart->GetParam(PARTPARAM_HEADING_POS0), 700);
    EXPECT_TRUE(pContext->ApplyRulerDrag(kMarkerBottomMargin, vertical.At(kMarkerBottomMargin) - 250));
    EXPECT_EQ(m_pPart->GetParam(PARTPARAM_HEADING_POS1), 650);

    // Later pages have no heading spaces and no heading markers.
    pContext->SetCursor(1, 0, 0);
    ASSERT_TRUE(pContext->EnsureCursor());
    pContext->PlaceRulerMarkers(vertical, horizontal);
    EXPECT_EQ(vertical.At(kMarkerTopMargin), -1);
    EXPECT_EQ(vertical.At(kMarkerBottomMargin), -1);
    EXPECT_NE(vertical.At(kMarkerLineTop), -1);
}
