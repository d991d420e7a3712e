// The scrolling view base: unit factors for large documents, scroll codes,
// clamping when the document shrinks, the drawing origin and the wheel.
#include "ViewTestSupport.h"

#include "BVQtEvents.h"
#include "GDI/DC.h"
#include "UI/View/ScrView.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

using namespace bv;
using bvtest::TestZoomView;

namespace {

// Checks how a scrolling view turns document size, bar codes, wheel and keys into a pixel
// position. SetUp puts one TestZoomView in a plain child frame, fixes its size and measures the
// client area; the tests then build documents from that size, so their scroll ranges are known
// exactly. Ranges too large for a bar are divided by a unit factor, and positions are multiplied
// back into pixels. Tests enter through the view's handlers or through Qt events sent to its
// widgets, and both end in GetScrollPosition. Two tests at file level do without the fixture.
class ScrollViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pFrame = new CChildFrame;
        CCreateContext context;
        // The frame creates its view from this class while loading, so the context must be filled
        // before LoadFrame, and the active view can be fetched only after that.
        context.m_pNewViewClass = RUNTIME_CLASS(TestZoomView);
        ASSERT_TRUE(m_pFrame->LoadFrame(0, 0xCF8000, m_main.Main(), &context));
        auto* pSub = qobject_cast<QMdiSubWindow*>(m_pFrame->m_hWnd);
        m_main.Main()->m_pArea->addSubWindow(pSub);
        m_pFrame->InitialUpdateFrame(nullptr, TRUE);
        m_pView = dynamic_cast<TestZoomView*>(m_pFrame->GetActiveView());
        ASSERT_NE(m_pView, nullptr);
        // Bars off: the viewport is the whole area and does not change with them.
        m_pView->ShowScrollBar(FALSE, FALSE);
        m_pView->ShowScrollBar(TRUE, FALSE);
        // A maximised subwindow would not keep the size given next, so it is returned to normal
        // first.
        pSub->showNormal();
        pSub->resize(500, 400);
        // Lets pending resize and layout events run before the client area is measured.
        QCoreApplication::processEvents();
        CRect rect;
        m_pView->GetClientRect(&rect);
        // Measured once and used for each document size below, so a test that changed the viewport
        // would no longer get the ranges it asks for.
        m_client = CSize(rect.Width(), rect.Height());
        ASSERT_GT(m_client.cx, 100);
        ASSERT_GT(m_client.cy, 100);
    }

    // A document whose vertical scroll range is nRange pixels.
    void SetVerticalRange(int nRange, int nLine = 10)
    {
        // The width equals the client width, which leaves no horizontal range. The height adds
        // nRange to one client height, so without bands the range is exactly nRange.
        m_pView->UpdateScrollRange(CSize(m_client.cx, m_client.cy + nRange), CSize(nLine, nLine));
    }

    bvtest::ScopedGuiApp m_app;
    bvtest::ViewOptionsScope m_options;
    bvtest::MainWindowScope m_main;
    CChildFrame* m_pFrame = nullptr;
    TestZoomView* m_pView = nullptr;
    CSize m_client;
};

} // namespace

TEST(ScrollUnitFactor, KeepsBarValuesWithin32760)
{
    struct Case
    {
        int nRange;
        int nFactor;
    };
    // Up to 32760 the factor is 1; above it, it is the whole quotient plus one. 65519 / 32760
    // gives 1, so 2; 65520 / 32760 gives 2, so 3; 2000000000 / 32760 gives 61050, so 61051.
    for (const Case& c : {Case{0, 1}, Case{32760, 1}, Case{32761, 2}, Case{65519, 2}, Case{65520, 3},
                          Case{2000000000, 61051}}) {
        EXPECT_EQ(ScrollUnitFactor(c.nRange), c.nFactor) << c.nRange;
        EXPECT_LE(c.nRange / c.nFactor, CScrView::kMaxBarValue) << c.nRange;
    }
}

TEST_F(ScrollViewTest, TheFrameOwnsTheBarsOfAViewOutsideASplitter)
{
    // Index 0 is the horizontal bar and 1 the vertical one. The frame holds them, but their owner
    // is the view, unlike in a splitter.
    EXPECT_EQ(m_pView->GetScrollBarCtrl(0), m_pFrame->m_pHorzScrollBar);
    EXPECT_EQ(m_pView->GetScrollBarCtrl(1), m_pFrame->m_pVertScrollBar);
    ASSERT_NE(m_pFrame->m_pVertScrollBar, nullptr);
    EXPECT_EQ(m_pFrame->m_pVertScrollBar->GetOwner(), m_pView);
}

TEST_F(ScrollViewTest, ALargeRangeScrollsInUnitsOfTheFactor)
{
    SetVerticalRange(32760);
    EXPECT_EQ(m_pView->GetUnitFactor(TRUE), 1);
    EXPECT_EQ(m_pView->GetScrollLimitPixels(1), 32760);

    // One pixel past the bar limit doubles the unit: 32761 / 2 = 16380 bar steps, the remainder
    // being dropped.
    SetVerticalRange(32761);
    EXPECT_EQ(m_pView->GetUnitFactor(TRUE), 2);
    EXPECT_EQ(m_pView->GetBarRange().cy, 16380);
    EXPECT_EQ(m_pView->GetScrollLimit(1), 16380);

    // Thumb moved to bar position 1001: a multiple of the factor.
    m_pView->OnVScroll(SB_THUMBTRACK, 1001, nullptr);
    EXPECT_EQ(m_pView->GetScrollPosition().y, 2002);
    // Bottom: the bar range times the factor, never beyond.
    m_pView->OnVScroll(SB_BOTTOM, 0, nullptr);
    // 16380 steps of 2 pixels end at 32760, one pixel short of the 32761 range. A further line
    // down would add 10 x 2 = 20 and is held at that end.
    EXPECT_EQ(m_pView->GetScrollPosition().y, 32760);
    m_pView->OnVScroll(SB_LINEDOWN, 0, nullptr);
    EXPECT_EQ(m_pView->GetScrollPosition().y, 32760);
    m_pView->OnVScroll(SB_TOP, 0, nullptr);
    EXPECT_EQ(m_pView->GetScrollPosition().y, 0);
}

TEST_F(ScrollViewTest, LineAndPageStepsAreMultipliedByTheFactor)
{
    SetVerticalRange(100000, 7);
    const int f = m_pView->GetUnitFactor(TRUE);
    // 100000 / 32760 gives 3, plus one is 4, so one line of 7 moves 28 pixels.
    ASSERT_EQ(f, 4);
    const int nPage = m_pView->GetScrollPageSize().cy;
    // ScrollVert takes pixels, while OnVScroll takes a bar position that is multiplied by the
    // factor. 40000 is a multiple of 4, so it is kept exactly, as bar step 10000.
    m_pView->ScrollVert(SB_THUMBTRACK, 40000);
    struct Step
    {
        UINT nCode;
        int nExpected;
    };
    const int nStart = 40000;
    // The steps run on from each other: down to 40028, back to 40000, then a page each way. The
    // last two codes pass position 0 and must leave the view where it is, so releasing the thumb
    // does not jump to the top.
    for (const Step& s : {Step{SB_LINEDOWN, nStart + f * 7}, Step{SB_LINEUP, nStart},
                          Step{SB_PAGEDOWN, nStart + f * nPage},
                          Step{SB_PAGEUP, nStart}, Step{SB_THUMBPOSITION, nStart}, Step{SB_ENDSCROLL, nStart}}) {
        m_pView->OnVScroll(static_cast<int>(s.nCode), 0, nullptr);
        EXPECT_EQ(m_pView->GetScrollPosition().y, s.nExpected) << s.nCode;
    }
}

TEST_F(ScrollViewTest, ADocumentThatFitsHasNoRangeAndAHiddenBar)
{
    SetVerticalRange(5000);
    // Scrolls away from the top first, so that the zero position below is a real change.
    m_pView->ScrollVert(SB_THUMBTRACK, 2000);
    // Ten pixels smaller than the client area both ways: the range must stop at 0 and not become
    // -10.
    m_pView->UpdateScrollRange(CSize(m_client.cx - 10, m_client.cy - 10), CSize(10, 10));
    EXPECT_EQ(m_pView->GetScrollRange(), CSize(0, 0));
    EXPECT_EQ(m_pView->GetScrollPosition(), CPoint(0, 0));
    CScrollBar* pBar = m_pView->GetScrollBarCtrl(1);
    ASSERT_NE(pBar, nullptr);
    EXPECT_FALSE(static_cast<CWnd*>(pBar)->IsWindowEnabled());
    EXPECT_EQ(m_pView->GetScrollLimitPixels(1), 0);
}

TEST_F(ScrollViewTest, ASmallerDocumentClampsThePositionInsteadOfResettingIt)
{
    SetVerticalRange(5000);
    m_pView->ScrollVert(SB_THUMBTRACK, 4000);
    ASSERT_EQ(m_pView->GetScrollPosition().y, 4000);
    // 4000 lies past the new end and moves to 3000, the nearest valid position.
    SetVerticalRange(3000);
    EXPECT_EQ(m_pView->GetScrollPosition().y, 3000);
    // A larger one keeps it, also across a change of unit factor.
    SetVerticalRange(70000);
    // 70000 / 32760 gives 2, so the factor is 3. 3000 is a multiple of 3, so it survives the
    // change of unit without rounding.
    EXPECT_EQ(m_pView->GetUnitFactor(TRUE), 3);
    EXPECT_EQ(m_pView->GetScrollPosition().y, 3000);
}

TEST_F(ScrollViewTest, ThePageIsTheClientAreaLessTheBands)
{
    // The first band takes height and the second takes width; different values show up a mix-up of
    // the two.
    m_pView->SetBandsForTest(20, 30);
    SetVerticalRange(100);
    EXPECT_EQ(m_pView->GetScrollPageSize(), CSize(m_client.cx - 30, m_client.cy - 20));
    // The document is 100 taller than the client area and the page is 20 shorter, which makes 120.
    EXPECT_EQ(m_pView->GetScrollRange().cy, 120);
}

TEST_F(ScrollViewTest, TheOriginFollowsBandsAndScrollUnlessPrinting)
{
    m_pView->SetBandsForTest(20, 20);
    m_pView->UpdateScrollRange(CSize(m_client.cx + 1000, m_client.cy + 1000), CSize(10, 10));
    m_pView->ScrollToPixel(CPoint(300, 500));
    ASSERT_EQ(m_pView->GetScrollPosition(), CPoint(300, 500));

    QImage image(10, 10, QImage::Format_ARGB32);
    CDC dc;
    // The painter is handed back by Detach and deleted by the test at the end, while the image it
    // draws on still exists.
    dc.Attach(new QPainter(&image));
    m_pView->OnPrepareDC(&dc, nullptr);
    EXPECT_EQ(dc.GetViewportOrg(), CPoint(20 - 300, 20 - 500));
    dc.m_bPrinting = 1;
    // The origin was (-280, -480) from the call before, so this shows that printing sets it to
    // zero rather than leaving it alone.
    m_pView->OnPrepareDC(&dc, nullptr);
    EXPECT_EQ(dc.GetViewportOrg(), CPoint(0, 0));
    delete dc.Detach();
}

TEST_F(ScrollViewTest, EachWheelCallIsOneLineAndControlZoomsOnlyVertically)
{
    m_pView->recordWheelOnly = true;
    // Different steps, 15 across and 25 down, tell from the new position which axis moved.
    m_pView->UpdateScrollRange(CSize(m_client.cx + 1000, m_client.cy + 1000), CSize(15, 25));
    m_pView->ScrollToPixel(CPoint(500, 500));
    struct Case
    {
        UINT nFlags;
        short nDelta;
        CPoint expected;
        int nIns;
        int nOuts;
    };
    // The cases build on each other, and the counts are running totals. Vertically 500 goes to
    // 475, 500 and 525; horizontally 500 goes to 485 and back. With Control the position stays,
    // and with both flags nothing scrolls or zooms.
    const Case cases[] = {
        {0, 120, CPoint(500, 475), 0, 0},
        {0, 0, CPoint(500, 500), 0, 0},            // no delta: one line down
        {0, -480, CPoint(500, 525), 0, 0},         // one line whatever the delta
        {MK_HWHEEL, 120, CPoint(485, 525), 0, 0},  // left
        {MK_HWHEEL, -1, CPoint(500, 525), 0, 0},   // right
        {MK_CONTROL, 120, CPoint(500, 525), 1, 0},
        {MK_CONTROL, -120, CPoint(500, 525), 1, 1},
        {MK_CONTROL | MK_HWHEEL, 120, CPoint(500, 525), 1, 1},
    };
    for (const Case& c : cases) {
        m_pView->OnMouseWheel(c.nFlags, c.nDelta, CPoint(0, 0));
        EXPECT_EQ(m_pView->GetScrollPosition(), c.expected) << c.nFlags << " " << c.nDelta;
        EXPECT_EQ(m_pView->wheelIns, c.nIns);
        EXPECT_EQ(m_pView->wheelOuts, c.nOuts);
    }
}

// A wheel notch on the viewport reaches the view once, and the scroll area
// does not scroll by itself as well.
TEST_F(ScrollViewTest, AWheelEventOnTheViewportScrollsOneLine)
{
    m_pView->UpdateScrollRange(CSize(m_client.cx, m_client.cy + 1000), CSize(10, 40));
    auto* pArea = qobject_cast<BVQtScrollArea*>(m_pView->m_hWnd);
    ASSERT_NE(pArea, nullptr);
    QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(0, 0), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers at once, so the position can be read straight away. Exactly 40 means one
    // line; a second scroll by the area itself would show as a different value.
    QCoreApplication::sendEvent(pArea->viewport(), &event);
    EXPECT_EQ(m_pView->GetScrollPosition().y, 40);
}

// Arrow and page keys on the area reach the view only: the area does not
// scroll by itself, whatever the view does with the key.
TEST_F(ScrollViewTest, KeysOnTheAreaNeverScrollItByThemselves)
{
    m_pView->UpdateScrollRange(CSize(m_client.cx + 1000, m_client.cy + 1000), CSize(10, 40));
    // SetUp turned the bars off, so they are shown again here to give the area bars it could move
    // by itself.
    m_pView->ShowScrollBar(FALSE, TRUE);
    m_pView->ShowScrollBar(TRUE, TRUE);
    // 200 lies well inside the range on both axes, so a move in either direction, Home and End
    // included, would be seen.
    m_pView->ScrollToPixel(CPoint(200, 200));
    auto* pArea = qobject_cast<BVQtScrollArea*>(m_pView->m_hWnd);
    ASSERT_NE(pArea, nullptr);
    for (int nKey : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Left, Qt::Key_Right, Qt::Key_PageDown, Qt::Key_PageUp,
                     Qt::Key_Home, Qt::Key_End}) {
        QKeyEvent event(QEvent::KeyPress, nKey, Qt::NoModifier);
        QCoreApplication::sendEvent(pArea, &event);
        EXPECT_EQ(m_pView->GetScrollPosition(), CPoint(200, 200)) << nKey;
    }
}

// A bar action reaches the view and scrolls it.
TEST_F(ScrollViewTest, ABarActionScrollsTheView)
{
    SetVerticalRange(2000, 30);
    auto* pBar = qobject_cast<QScrollBar*>(static_cast<CWnd*>(m_pView->GetScrollBarCtrl(1))->m_hWnd);
    ASSERT_NE(pBar, nullptr);
    pBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(m_pView->GetScrollPosition().y, 30);
    // A range of 2000 has factor 1, so the bar value and the pixel position are the same number.
    EXPECT_EQ(pBar->value(), 30);
}

// Without a frame there is no bar: positions read 0 and nothing scrolls.
TEST(ScrollViewWithoutBars, PositionsReadZeroAndNothingScrolls)
{
    // Qt needs its application object before a widget is made and until the last one is gone, so
    // it is declared ahead of the view.
    bvtest::ScopedGuiApp app;
    TestZoomView view;
    view.UpdateScrollRange(CSize(5000, 5000), CSize(10, 10));
    view.ScrollToPixel(CPoint(100, 100));
    EXPECT_EQ(view.GetScrollPosition(), CPoint(0, 0));
    EXPECT_EQ(view.GetScrollPosPixels(0), 0);
    EXPECT_EQ(view.GetScrollLimitPixels(1), 0);
    // The call still returns TRUE with no bar to move, so the result here does not tell whether
    // the position changed.
    EXPECT_TRUE(view.OnScrollBy(CSize(10, 10), TRUE));
}
