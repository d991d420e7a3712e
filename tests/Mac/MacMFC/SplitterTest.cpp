// Splitter windows: creation in a sub-window, pane ids, split ratio, row
// deletion, hit testing and the active pane.
#include "Controls/SplitterWnd.h"
#include "FrameWnd.h"
#include "ScrollView.h"
#include "WinApi/SystemFunctions.h"

#include "support/ScopedGuiApp.h"

#include <QMdiSubWindow>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace bv;

namespace {

// The dynamic-creation macros let the splitter build this view from its runtime class alone. It
// counts initial updates so that the tests can tell who sent them.
class SplitterTestView : public CScrollView
{
    DECLARE_DYNCREATE(SplitterTestView)
public:
    void OnDraw(CDC*) override {}
    void OnInitialUpdate() override { ++m_nInitialUpdates; }
    int m_nInitialUpdates = 0;
};
IMPLEMENT_DYNCREATE(SplitterTestView, CScrollView)

class SplitterTestWnd : public CSplitterWnd
{
public:
    void SetScrollStyle(DWORD dwStyle) override
    {
        m_bHasVScroll = (dwStyle & 0x00200000) != 0;
        m_bHasHScroll = (dwStyle & 0x00100000) != 0;
    }
};

// The splitter is declared last and is destroyed first if TearDown has not already done it; the
// application is declared first and outlives the widgets.
class SplitterTestFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before any window exists and removed in TearDown, so the setting does not reach
        // later tests in the same process.
        setenv("BV_NOT_IMPLEMENTED", "ignore", 1);
        m_sub = std::make_unique<QMdiSubWindow>();
        auto* pContent = new QWidget;
        auto* pLayout = new QVBoxLayout(pContent);
        pLayout->setContentsMargins(0, 0, 0, 0);
        m_sub->setWidget(pContent);
        // The frame wraps the sub-window itself, not its content widget, because the splitter
        // accepts only a sub-window as its parent.
        m_frame.Attach(m_sub.get());
        m_sub->resize(300, 400);
        m_sub->show();
    }
    void TearDown() override
    {
        // As a closing frame does: the panes' views go with the splitter window.
        if (m_splitter->m_hWnd)
            m_splitter->DestroyWindow();
        // A test whose creation failed has no window to destroy but still has the object, so this
        // runs in both cases, and before the frame lets go of the sub-window.
        m_splitter.reset();
        m_frame.Detach();
        unsetenv("BV_NOT_IMPLEMENTED");
    }
    // Lays the splitter out at the given height.
    void Layout(int nHeight)
    {
        // With a handle width of 0 the pane sizes add up to the full height, so the tests can
        // compare exact numbers such as 300 and 100 out of 400. Call it after the panes exist,
        // since it lowers the minimum size of those present.
        QSplitter* pSplitter = m_splitter->GetSplitterWidget();
        pSplitter->setHandleWidth(0);
        // Panes as small as the ratio asks (no size-hint minimum).
        for (int i = 0; i < pSplitter->count(); ++i)
            pSplitter->widget(i)->setMinimumSize(1, 1);
        pSplitter->setFixedSize(200, nHeight);
        // Delivers the pending layout events, so that sizes() reports the new geometry.
        QCoreApplication::processEvents();
    }
    bvtest::ScopedGuiApp m_app;
    std::unique_ptr<QMdiSubWindow> m_sub;
    CWnd m_frame;
    std::unique_ptr<SplitterTestWnd> m_splitter = std::make_unique<SplitterTestWnd>();
};

} // namespace

TEST_F(SplitterTestFixture, DynamicSplitterStartsWithTwoRowsFirstCollapsed)
{
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(SplitterTestView);
    ASSERT_TRUE(m_splitter->Create(&m_frame, 2, 1, CSize(10, 20), &context));
    EXPECT_EQ(m_splitter->GetRowCount(), 2);
    EXPECT_EQ(m_splitter->GetColumnCount(), 1);
    ASSERT_NE(m_splitter->GetPane(0, 0), nullptr);
    ASSERT_NE(m_splitter->GetPane(1, 0), nullptr);
    // With a context the frame sends the initial update, not the splitter.
    EXPECT_EQ(static_cast<SplitterTestView*>(m_splitter->GetPane(1, 0))->m_nInitialUpdates, 0);
    Layout(400);
    const QList<int> sizes = m_splitter->GetSplitterWidget()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_EQ(sizes[0], 0);
    EXPECT_EQ(sizes[1], 400);
    int nCur = 0;
    int nMin = 0;
    // A collapsed row reports -1 as its current height; the minimum of 20 is the cy of the size
    // passed to Create.
    m_splitter->GetRowInfo(0, nCur, nMin);
    EXPECT_EQ(nCur, -1);
    EXPECT_EQ(nMin, 20);
}

TEST_F(SplitterTestFixture, CreationNeedsASubWindowParent)
{
    // Wraps no widget at all, so there is no sub-window to build in and creation must fail.
    CWnd plain;
    EXPECT_FALSE(m_splitter->CreateStatic(&plain, 1, 2));
}

TEST_F(SplitterTestFixture, SplitPositionIsARatioCappedAt95Percent)
{
    ASSERT_TRUE(m_splitter->CreateStatic(&m_frame, 2, 1));
    ASSERT_TRUE(m_splitter->CreateView(0, 0, RUNTIME_CLASS(SplitterTestView), CSize(0, 0), nullptr));
    ASSERT_TRUE(m_splitter->CreateView(1, 0, RUNTIME_CLASS(SplitterTestView), CSize(0, 0), nullptr));
    // Without a context the splitter sends the initial update itself.
    EXPECT_EQ(static_cast<SplitterTestView*>(m_splitter->GetPane(0, 0))->m_nInitialUpdates, 1);
    Layout(400);
    struct Case
    {
        int nPos;
        int nFirst;
        int nSecond;
    };
    // The position is taken as a share of the height: 300 of 400 is 75 percent and is kept. 390
    // would be 97.5 percent, so it is cut to 95 percent, which is 380, and 20 remain for the
    // second pane.
    for (const Case& c : {Case{300, 300, 100}, Case{390, 380, 20}}) {
        m_splitter->SetSplitPosition(c.nPos);
        const QList<int> sizes = m_splitter->GetSplitterWidget()->sizes();
        ASSERT_EQ(sizes.size(), 2);
        EXPECT_EQ(sizes[0], c.nFirst) << c.nPos;
        EXPECT_EQ(sizes[1], c.nSecond) << c.nPos;
    }
}

TEST_F(SplitterTestFixture, PaneIdsAndDeleteRowRenumbers)
{
    // The id is 0xE900 plus 16 for each row plus the column: row 1, column 2 gives 0xE912.
    EXPECT_EQ(CSplitterWnd::IdFromRowCol(1, 2), 0xE912);
    ASSERT_TRUE(m_splitter->CreateStatic(&m_frame, 2, 1));
    ASSERT_TRUE(m_splitter->CreateView(0, 0, RUNTIME_CLASS(SplitterTestView), CSize(0, 0), nullptr));
    ASSERT_TRUE(m_splitter->CreateView(1, 0, RUNTIME_CLASS(SplitterTestView), CSize(0, 0), nullptr));
    // Kept to show that the surviving view is renumbered, not created again: after row 0 goes, the
    // same object must answer at row 0 and nothing at row 1.
    CWnd* pSecond = m_splitter->GetPane(1, 0);
    ASSERT_NE(pSecond, nullptr);
    m_splitter->DeleteRow(0);
    EXPECT_EQ(m_splitter->GetRowCount(), 1);
    EXPECT_EQ(m_splitter->GetPane(0, 0), pSecond);
    EXPECT_EQ(m_splitter->GetPane(1, 0), nullptr);
}

TEST_F(SplitterTestFixture, NoActivePaneAndNoScrollingOrColumnSplit)
{
    // No view is created in either column, so there is no pane that could be active, scrolled or
    // stepped to.
    ASSERT_TRUE(m_splitter->CreateStatic(&m_frame, 1, 2, 0x50000000 | SPLS_DYNAMIC_SPLIT));
    int row = 5;
    int col = 5;
    EXPECT_EQ(m_splitter->GetActivePane(&row, &col), nullptr);
    EXPECT_FALSE(m_splitter->DoScroll(nullptr, 0, TRUE));
    EXPECT_FALSE(m_splitter->CanActivateNext(FALSE));
    EXPECT_FALSE(m_splitter->SplitColumn(50));
}

TEST_F(SplitterTestFixture, HitTestFindsTheColumnBandAtTheLeftEdge)
{
    ASSERT_TRUE(m_splitter->CreateStatic(&m_frame, 1, 2));
    Layout(100);
    CRect rectClient;
    m_splitter->GetClientRect(&rectClient);
    const int nLeft = rectClient.left + m_splitter->m_cxBorder;
    const int y = 50;
    // The band around the left edge reaches from one pixel before nLeft to five pixels after it;
    // the sixth is already outside. Both ends are tested because a change of the tolerance would
    // show there first.
    EXPECT_EQ(m_splitter->HitTest(CPoint(nLeft - 1, y)), CSplitterWnd::hSplitterBar1);
    EXPECT_EQ(m_splitter->HitTest(CPoint(nLeft + 5, y)), CSplitterWnd::hSplitterBar1);
    EXPECT_EQ(m_splitter->HitTest(CPoint(nLeft + 6, y)), CSplitterWnd::noHit);
}
