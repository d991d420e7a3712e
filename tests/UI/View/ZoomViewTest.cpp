// The zooming view: the zoom clamp, the display percentage, the Zoom
// commands and their states, Control+wheel and zooming to a band.
#include "ViewTestSupport.h"

#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "SelectionRect.h"

#include <cmath>

using namespace bv;
using bvtest::RecordingCmdUI;
using bvtest::TestZoomView;

namespace {

// Each test starts with its own main window and a child frame whose active view is a TestZoomView.
// A fatal failure in SetUp keeps the test body from running, so the tests use m_pView without
// checking it.
class ZoomViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No test deletes the frame. The destructor of MainWindowScope calls DestroyWindow on the
        // child frames still in its area, so m_pFrame and m_pView are plain observers.
        m_pFrame = new CChildFrame;
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(TestZoomView);
        ASSERT_TRUE(m_pFrame->LoadFrame(0, 0xCF8000, m_main.Main(), &context));
        auto* pSub = qobject_cast<QMdiSubWindow*>(m_pFrame->m_hWnd);
        m_main.Main()->m_pArea->addSubWindow(pSub);
        m_pFrame->InitialUpdateFrame(nullptr, TRUE);
        m_pView = dynamic_cast<TestZoomView*>(m_pFrame->GetActiveView());
        ASSERT_NE(m_pView, nullptr);
        // The fit tests compare zooms exactly with m_client, so the scroll bars are turned off
        // before that rectangle is read.
        m_pView->ShowScrollBar(FALSE, FALSE);
        m_pView->ShowScrollBar(TRUE, FALSE);
        pSub->showNormal();
        pSub->resize(600, 500);
        QCoreApplication::processEvents();
        // Read once, after the resize has been processed. A test that resized the window later
        // would have to read it again before working out an expected zoom.
        m_pView->GetClientRect(&m_client);
        // A document of a few hundred pages' height, pages of A4 in score units.
        m_pView->m_logicalSize = CSize(400000, 4000000);
        m_pView->m_pageSize = CPoint(75600, 106920);
        // The sizes are plain fields, and assigning them does not touch the scroll range. Without
        // this call the range would still be that of the default 20000 by 30000 document.
        m_pView->OnUpdate(nullptr, 0, nullptr);
    }

    // A point in both systems: score units as given, and document pixels at dZoom without any
    // scroll offset. The cast truncates, so 8000 units at zoom 1.10996 are 88.8 pixels and become
    // 88.
    static ClickPoint Logical(int x, int y, double dZoom)
    {
        ClickPoint pt;
        pt.scoreX = x;
        pt.scoreY = y;
        pt.x = static_cast<int>(x * dZoom / 100.0);
        pt.y = static_cast<int>(y * dZoom / 100.0);
        return pt;
    }

    // Logical units of a few pixels: positions are whole pixels, and whole
    // units of the axis's unit factor on a large document.
    double Slack(BOOL bVertical) const
    {
        // With a unit factor of 1 and a zoom of 1.10996, the three pixels allowed are about 270
        // logical units. The tolerance grows as the zoom shrinks.
        return (m_pView->GetUnitFactor(bVertical) + 2) * 100.0 / m_pView->GetZoom();
    }

    // The order of these members matters: the application exists before the options and the
    // window, and is destroyed after them. The options must also be in place before SetUp creates
    // the view, whose constructor reads the calibration.
    bvtest::ScopedGuiApp m_app;
    bvtest::ViewOptionsScope m_options;
    bvtest::MainWindowScope m_main;
    CChildFrame* m_pFrame = nullptr;
    TestZoomView* m_pView = nullptr;
    CRect m_client;
};

} // namespace

TEST(ZoomCalibration, FollowsTheDisplayUnitsAndTheMeasuredLength)
{
    bvtest::ScopedGuiApp app;
    struct Case
    {
        int nUnits;
        double dMeasured;
        double dExpected;
    };
    // For unit 0, 4.3 * 0.291 is 1.2513, and times 72 gives 90.0936. Unit 2 yields 0 in spite of
    // its measured length, which is why callers that divide by the calibration can meet infinity.
    for (const Case& c : {Case{0, 4.3, 4.3 * 0.291 * 72.0}, Case{1, 10.0, 10.0 * 0.291 * 28.346456692913385},
                          Case{2, 4.3, 0.0}}) {
        bvtest::ViewOptionsScope options(c.nUnits, c.dMeasured);
        EXPECT_DOUBLE_EQ(CScrollZoomView::GetZoomCalibration(), c.dExpected) << c.nUnits;
    }
    // The default arguments repeat the first case, this time checked against a written-out number
    // instead of the formula.
    bvtest::ViewOptionsScope defaults;
    EXPECT_NEAR(CScrollZoomView::GetZoomCalibration(), 90.0936, 1e-9);
}

TEST(ZoomClamp, SetZoomKeepsTheZoomBetweenItsLimits)
{
    bvtest::ScopedGuiApp app;
    TestZoomView view;
    struct Case
    {
        double dIn;
        double dOut;
    };
    // 100 and infinity end at the upper limit, 0.1 is raised to the lower one, and 1.5 lies
    // between them and stays as it is.
    for (const Case& c : {Case{100.0, 14.11111111111111}, Case{0.1, 0.2160763888888889}, Case{1.5, 1.5},
                          Case{INFINITY, 14.11111111111111}}) {
        view.SetZoom(c.dIn);
        EXPECT_DOUBLE_EQ(view.GetZoom(), c.dOut) << c.dIn;
    }
    // NaN compares false with both limits, so it needs its own check; the zoom must be the upper
    // limit afterwards.
    view.SetZoom(NAN);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 14.11111111111111);
}

TEST_F(ZoomViewTest, HundredPercentChecksItsItemOnly)
{
    m_pView->OnZoomCommand(40279);
    EXPECT_NEAR(m_pView->GetZoom(), 1.10995, 1e-5);
    // The percentage shown is the zoom times the calibration, so 100% is a zoom of 100 / 90.0936,
    // not of 1 or 100.
    EXPECT_DOUBLE_EQ(m_pView->GetZoom(), 100.0 / CScrollZoomView::GetZoomCalibration());
    for (UINT nID = kZoomCommandFirst; nID <= kZoomCommandLast; ++nID) {
        RecordingCmdUI state(nID);
        m_pView->OnUpdateZoomCommand(&state);
        EXPECT_EQ(state.radio, nID == 40279 ? 1 : 0) << nID;
    }
}

// A zoom between the fixed percentages leaves the radio marks alone.
TEST_F(ZoomViewTest, APercentageOffTheListLeavesTheMarks)
{
    // A zoom of about 0.777. The recorder starts at -1 and SetRadio stores only 0 or 1, so -1
    // below proves that the handler made no call, not even one to clear the mark.
    m_pView->SetZoom(70.0 / CScrollZoomView::GetZoomCalibration());
    RecordingCmdUI state(40279);
    m_pView->OnUpdateZoomCommand(&state);
    EXPECT_EQ(state.radio, -1);
}

TEST_F(ZoomViewTest, ItemsBeyondTheZoomLimitsAreDisabled)
{
    struct Case
    {
        int nUnits;
        double dMeasured;
        std::vector<UINT> disabled;
    };
    // c = 90.0936: 8% to 16% need a zoom below the smallest, 1600% one above
    // the largest. c = 0: every percentage above 100 asks for an infinite
    // zoom. c = 419.04: everything below 100% is too small.
    const Case cases[] = {
        {0, 4.3, {40270, 40271, 40272, 40273, 40274, 40283}},
        {2, 4.3, {40280, 40281, 40282, 40283}},
        {0, 20.0, {40270, 40271, 40272, 40273, 40274, 40275, 40276, 40277, 40278}},
    };
    // The zoom limits times the calibration give the usable percentages: about 19.5 to 1271 for
    // 90.0936, and from about 90.5 for 419.04.
    for (const Case& c : cases) {
        // One view serves all the cases. The inner scope replaces the fixture's options for a
        // single pass and puts them back at its end, so the handler has to read the calibration
        // anew on each call.
        bvtest::ViewOptionsScope options(c.nUnits, c.dMeasured);
        for (UINT nID = kZoomCommandFirst; nID <= kZoomCommandLast; ++nID) {
            RecordingCmdUI state(nID);
            m_pView->OnUpdateZoomCommand(&state);
            const bool bDisabled = std::find(c.disabled.begin(), c.disabled.end(), nID) != c.disabled.end();
            EXPECT_EQ(state.enabled, bDisabled ? 0 : 1) << c.nUnits << "/" << c.dMeasured << " " << nID;
        }
    }
}

TEST_F(ZoomViewTest, AWheelNotchInThenOutRestoresZoomAndCentre)
{
    m_pView->OnZoomCommand(40279);
    // Far enough from the document's edges, about 4439 by 44398 pixels at this zoom, that the
    // scroll limits cannot shift the centre.
    m_pView->ScrollToPixel(CPoint(1700, 9000));
    const double dZoom = m_pView->GetZoom();
    const CPoint ptCentre = CScrollZoomView::CentreOf(m_pView->GetVisibleLogicalRect(FALSE));

    // The pointer is at 0, 0, yet the checks want the middle of the visible part to hold still:
    // the wheel zooms about the centre, not about the pointer.
    m_pView->OnMouseWheel(MK_CONTROL, 120, CPoint(0, 0));
    EXPECT_DOUBLE_EQ(m_pView->GetZoom(), dZoom * CScrollZoomView::kWheelStep);
    const CPoint ptZoomed = CScrollZoomView::CentreOf(m_pView->GetVisibleLogicalRect(FALSE));
    EXPECT_NEAR(ptZoomed.x, ptCentre.x, Slack(FALSE));
    EXPECT_NEAR(ptZoomed.y, ptCentre.y, Slack(TRUE));

    m_pView->OnMouseWheel(MK_CONTROL, -120, CPoint(0, 0));
    EXPECT_NEAR(m_pView->GetZoom(), dZoom, 1e-12);
    const CPoint ptBack = CScrollZoomView::CentreOf(m_pView->GetVisibleLogicalRect(FALSE));
    EXPECT_NEAR(ptBack.x, ptCentre.x, Slack(FALSE));
    EXPECT_NEAR(ptBack.y, ptCentre.y, Slack(TRUE));
}

TEST_F(ZoomViewTest, AClickSizedBandZoomsInByRootTwoAboutItsCentre)
{
    m_pView->OnZoomCommand(40279);
    const double dZoom = m_pView->GetZoom();
    CSelectionRect band;
    band.Start(Logical(8000, 9000, dZoom));
    ClickPoint second = Logical(8000, 9000, dZoom);
    // 40 pixels at 100% are 40 * 90.0936, or about 3604 units, so both coordinate pairs describe
    // the same band. Its centre is 8000 + 1802 = 9802 across and 9000 + 1802 = 10802 down.
    second.x += 40;
    second.y += 40;
    second.scoreX += 3604;
    second.scoreY += 3604;
    band.MoveTo(second);
    // A band that counted as larger would be fitted to the client area instead of zooming by the
    // fixed step.
    ASSERT_FALSE(band.IsLargerThanClick());
    // Keep the band's centre where it was on screen.
    const CPoint ptMid(9802, 10802);
    // Document pixels less the scroll position give the place on screen. Truncation before and
    // after the zoom explains the tolerance of two pixels.
    const CPoint ptScreenBefore(static_cast<int>(ptMid.x * dZoom / 100.0) - m_pView->GetScrollPosition().x,
                                static_cast<int>(ptMid.y * dZoom / 100.0) - m_pView->GetScrollPosition().y);
    m_pView->ZoomToRect(band, 0);
    const double dAfter = m_pView->GetZoom();
    EXPECT_DOUBLE_EQ(dAfter, dZoom * CScrollZoomView::kBandStep);
    const CPoint ptScreenAfter(static_cast<int>(ptMid.x * dAfter / 100.0) - m_pView->GetScrollPosition().x,
                               static_cast<int>(ptMid.y * dAfter / 100.0) - m_pView->GetScrollPosition().y);
    EXPECT_NEAR(ptScreenAfter.x, ptScreenBefore.x, 2);
    EXPECT_NEAR(ptScreenAfter.y, ptScreenBefore.y, 2);
}

TEST_F(ZoomViewTest, ALargeBandFillsTheClientArea)
{
    m_pView->SetBandsForTest(20, 20);
    m_pView->OnZoomCommand(40279);
    const double dZoom = m_pView->GetZoom();
    CSelectionRect band;
    band.Start(Logical(6000, 8000, dZoom));
    band.MoveTo(Logical(2000, 4000, dZoom)); // dragged up and left: normalised
    m_pView->ZoomToRect(band, 0);
    const double w = m_client.Width() - 20;
    const double h = m_client.Height() - 20;
    // The smaller ratio wins, so that the whole band fits: w = 560 and h = 440 would give 14 and
    // 11, hence 11. A much smaller band would run into the upper zoom limit and miss this formula.
    EXPECT_DOUBLE_EQ(m_pView->GetZoom(), std::min(w / 4000.0, h / 4000.0) * 100.0);
    const CPoint ptCentre = CScrollZoomView::CentreOf(m_pView->GetVisibleLogicalRect(FALSE));
    EXPECT_NEAR(ptCentre.x, 4000, Slack(FALSE));
    EXPECT_NEAR(ptCentre.y, 6000, Slack(TRUE));
}

TEST_F(ZoomViewTest, FitPageHeightUsesTheHeightRatioAndFitWidthTheWidth)
{
    m_pView->SetBandsForTest(20, 20);
    // The origin is away from 0 so that the scroll check at the end can tell a move to the page
    // from no move at all.
    m_pView->m_pageOrigin = CPoint(1000, 120000);
    m_pView->OnZoomCommand(kZoomFitHeight);
    EXPECT_DOUBLE_EQ(m_pView->GetZoom(), (m_client.Height() - 20) / 106920.0 * 100.0);

    m_pView->OnZoomCommand(kZoomFitWidth);
    const double dZoom = m_pView->GetZoom();
    EXPECT_DOUBLE_EQ(dZoom, (m_client.Width() - 20) / 75600.0 * 100.0);
    // Mode 1 scrolls to the page's top.
    EXPECT_NEAR(m_pView->GetScrollPosition().y, 120000 * dZoom / 100.0, 2);
}

// A width-fitting band drawn upward centres on its upper edge, as one drawn
// downward does: with a short page that is the upper edge less half a page.
TEST_F(ZoomViewTest, FittingTheWidthOfAnUpwardBandUsesItsUpperEdge)
{
    m_pView->m_logicalSize = CSize(400000, 400000);
    m_pView->m_pageSize = CPoint(75600, 2000);
    m_pView->OnZoomCommand(40279);
    const double dZoom = m_pView->GetZoom();
    for (bool bUpward : {false, true}) {
        CSelectionRect band;
        // Both passes span 50000 to 90000 and differ only in which end comes first, so they must
        // reach the same scroll position.
        band.Start(Logical(2000, bUpward ? 90000 : 50000, dZoom));
        band.MoveTo(Logical(6000, bUpward ? 50000 : 90000, dZoom));
        ASSERT_TRUE(band.IsLargerThanClick());
        m_pView->ZoomToRect(band, 1);
        const double z = m_pView->GetZoom();
        // At a zoom of 14 this is 7000 - 280 / 2 = 6860. The zoom is read back from the view, so
        // the check holds even where the fitted zoom was limited.
        const int nExpected = static_cast<int>(50000 * z / 100.0) - static_cast<int>(2000 * z / 100.0) / 2;
        EXPECT_NEAR(m_pView->GetScrollPosition().y, nExpected, m_pView->GetUnitFactor(TRUE)) << bUpward;
    }
}

// The Zoom commands reach the active zooming view through the registry.
TEST_F(ZoomViewTest, TheRegistryRunsZoomCommandsOnTheActiveView)
{
    BVQtActionManager* pManager = BVQtActionManager::Instance();
    // The commands go to the active view, so the frame is activated before any action is
    // triggered.
    m_main.Main()->MDIActivate(m_pFrame);
    QCoreApplication::processEvents();
    for (UINT nID = kZoomCommandFirst; nID <= kZoomCommandLast; ++nID)
        ASSERT_NE(pManager->FindAction(static_cast<int>(nID)), nullptr) << nID;
    pManager->FindAction(40280)->trigger();
    EXPECT_DOUBLE_EQ(m_pView->GetZoom(), 200.0 / CScrollZoomView::GetZoomCalibration());
    // The last item asks for 1600 / 90.0936, about 17.8, which is above the upper limit, so the
    // view ends at kMaxZoom.
    pManager->FindAction(static_cast<int>(kZoomCommandLast))->trigger();
    EXPECT_DOUBLE_EQ(m_pView->GetZoom(), CScrollZoomView::kMaxZoom);
}
