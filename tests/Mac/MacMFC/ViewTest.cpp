// Views: document link, routing, initial update through the message map,
// scroll sizes and positions, wheel and print-preview command.
#include "AfxGlobals.h"
#include "BVQtEvents.h"
#include "Document/Document.h"
#include "FrameWnd.h"
#include "GDI/DC.h"
#include "ScrollView.h"
#include "View.h"

#include "support/ScopedGuiApp.h"

#include <QHBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace bv;

namespace {

constexpr UINT kViewTestCmdBoth = 40101;
constexpr UINT kViewTestCmdDocOnly = 40102;

// One list shared by the document and the view, so the order of calls across both classes can be
// checked. It outlives a single test and is therefore cleared in SetUp.
std::vector<const char*>& ViewTestLog()
{
    static std::vector<const char*> log;
    return log;
}

class ViewTestDoc : public CDocument
{
    DECLARE_DYNCREATE(ViewTestDoc)
    DECLARE_MESSAGE_MAP()
public:
    void OnBoth() { ViewTestLog().push_back("doc-both"); }
    void OnDocOnly()
    {
        ViewTestLog().push_back("doc-only");
        // The routing view is set only while the command is on its way, so it has to be noted
        // here, inside the handler.
        m_pRoutingViewSeen = AfxGetThreadState()->m_pRoutingView;
    }
    CView* m_pRoutingViewSeen = nullptr;
};

// The document handles both commands and the view only the first, which makes it visible who is
// asked first and what is passed on.
IMPLEMENT_DYNCREATE(ViewTestDoc, CDocument)
BEGIN_MESSAGE_MAP(ViewTestDoc, CDocument)
    ON_COMMAND(kViewTestCmdBoth, OnBoth)
    ON_COMMAND(kViewTestCmdDocOnly, OnDocOnly)
END_MESSAGE_MAP()

class ViewTestScrollView : public CScrollView
{
    DECLARE_DYNCREATE(ViewTestScrollView)
    DECLARE_MESSAGE_MAP()
public:
    void OnDraw(CDC*) override {}
    void OnInitialUpdate() override
    {
        // Counted before the base class runs, because the base call leads on to OnUpdate, where
        // the hint is recorded.
        ++m_nInitialUpdates;
        CScrollView::OnInitialUpdate();
    }
    void OnUpdate(CView* pSender, LPARAM lHint, CObject*) override
    {
        m_updates.push_back(lHint);
        (void)pSender;
    }
    void OnBoth() { ViewTestLog().push_back("view-both"); }
    int m_nInitialUpdates = 0;
    std::vector<LPARAM> m_updates;
};

IMPLEMENT_DYNCREATE(ViewTestScrollView, CScrollView)
BEGIN_MESSAGE_MAP(ViewTestScrollView, CScrollView)
    ON_COMMAND(kViewTestCmdBoth, OnBoth)
END_MESSAGE_MAP()

// A plain parent window with a layout, holding one scroll view.
class ViewTestFixture : public ::testing::Test
{
protected:
    // Builds the chain a view needs: a host widget with a layout, a parent window attached to it,
    // and a context that carries the document into Create.
    void SetUp() override
    {
        ViewTestLog().clear();
        m_host = std::make_unique<QWidget>();
        new QHBoxLayout(m_host.get());
        m_host->resize(600, 300);
        m_parent.Attach(m_host.get());
        m_doc = new ViewTestDoc;
        // The fixture deletes the document itself, so it must not delete itself when its last view
        // leaves.
        m_doc->m_bAutoDelete = FALSE;
        CCreateContext context;
        context.m_pCurrentDoc = m_doc;
        m_view = new ViewTestScrollView;
        ASSERT_TRUE(m_view->Create(nullptr, nullptr, 0x50000000, CRect(0, 0, 600, 300), &m_parent, 0xE900, &context));
        m_host->show();
    }
    // The view goes first because its destructor takes it out of the document. The parent then
    // lets go of the host widget before the unique_ptr destroys it.
    void TearDown() override
    {
        delete m_view;
        delete m_doc;
        m_parent.Detach();
    }
    bvtest::ScopedGuiApp m_app;
    std::unique_ptr<QWidget> m_host;
    CWnd m_parent;
    ViewTestDoc* m_doc = nullptr;
    ViewTestScrollView* m_view = nullptr;
};

} // namespace

TEST_F(ViewTestFixture, CreateJoinsTheDocumentAndDestructorLeavesIt)
{
    EXPECT_EQ(m_view->GetDocument(), m_doc);
    POSITION pos = m_doc->GetFirstViewPosition();
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(m_doc->GetNextView(pos), m_view);
    delete m_view;
    // Cleared so that TearDown deletes null, which does nothing, and not the same view a second
    // time.
    m_view = nullptr;
    EXPECT_EQ(m_doc->GetFirstViewPosition(), nullptr);
}

TEST_F(ViewTestFixture, InitialUpdateRunsOnceThroughTheMessageMap)
{
    // Sent as a message and not called directly, so a missing message map entry would leave the
    // counter at 0.
    m_view->WindowProc(WM_INITIALUPDATE, 0, 0);
    EXPECT_EQ(m_view->m_nInitialUpdates, 1);
    // The default initial update is an update with hint 0.
    ASSERT_EQ(m_view->m_updates.size(), 1u);
    EXPECT_EQ(m_view->m_updates[0], 0);
}

// Hint 7 has no sender and reaches the view; hint 8 names the view as sender and must pass it by.
// One recorded entry is therefore right.
TEST_F(ViewTestFixture, DocumentUpdatesSkipTheSender)
{
    m_doc->UpdateAllViews(nullptr, 7);
    m_doc->UpdateAllViews(m_view, 8);
    ASSERT_EQ(m_view->m_updates.size(), 1u);
    EXPECT_EQ(m_view->m_updates[0], 7);
}

TEST_F(ViewTestFixture, CommandsReachTheViewFirstThenItsDocument)
{
    // The view's handler ends the routing, so the document's handler for the same command isn't
    // run. The second command is unknown to the view and falls through to the document; the third
    // has no handler and answers FALSE.
    EXPECT_TRUE(m_view->OnCmdMsg(kViewTestCmdBoth, 0, nullptr, nullptr));
    EXPECT_TRUE(m_view->OnCmdMsg(kViewTestCmdDocOnly, 0, nullptr, nullptr));
    EXPECT_FALSE(m_view->OnCmdMsg(40199, 0, nullptr, nullptr));
    ASSERT_EQ(ViewTestLog().size(), 2u);
    EXPECT_STREQ(ViewTestLog()[0], "view-both");
    EXPECT_STREQ(ViewTestLog()[1], "doc-only");
    // The document saw the view as routing view; it is restored afterwards.
    EXPECT_EQ(m_doc->m_pRoutingViewSeen, m_view);
    EXPECT_EQ(AfxGetThreadState()->m_pRoutingView, nullptr);
}

// Only the size is given, so the steps are derived: a page is a tenth of the total, 1000 / 10 =
// 100, and a line a tenth of a page, 10. The device size drops the minus sign of the height, while
// the logical total keeps it.
TEST_F(ViewTestFixture, ScrollSizesMakeHeightsPositiveAndDefaultSteps)
{
    m_view->SetScrollSizes(MM_TEXT, CSize(1000, -2000));
    EXPECT_EQ(m_view->GetTotalDeviceSize(), CSize(1000, 2000));
    EXPECT_EQ(m_view->GetPageSize(), CSize(100, 200));
    EXPECT_EQ(m_view->GetLineSize(), CSize(10, 20));
    EXPECT_EQ(m_view->GetTotalSize(), CSize(1000, -2000));
}

TEST_F(ViewTestFixture, ScrollByWithoutChangeIsFalse)
{
    m_view->SetScrollSizes(MM_TEXT, CSize(100, 100));
    EXPECT_FALSE(m_view->OnScrollBy(CSize(0, 0), TRUE));
}

TEST_F(ViewTestFixture, CentringPutsASmallDocumentInTheMiddle)
{
    m_view->SetCentering(TRUE);
    m_view->SetScrollSizes(MM_TEXT, CSize(400, 100));
    CRect rectClient;
    m_view->GetClientRect(&rectClient);
    const int nClient = rectClient.Width();
    // The layout decides the real width, so it is read back and must exceed the document's 400 for
    // centring to matter. A client of 600 would put the origin at (600 - 400) / 2 = 100 and the
    // scroll position at -100.
    ASSERT_GT(nClient, 400);
    CDC dc;
    m_view->OnPrepareDC(&dc, nullptr);
    EXPECT_EQ(dc.m_ptViewportOrg.x, (nClient - 400) / 2);
    EXPECT_EQ(m_view->GetScrollPosition().x, -(nClient - 400) / 2);
}

TEST_F(ViewTestFixture, WheelWithModifierOrShiftIsNotHandled)
{
    // The document is made much taller than the view, so the plain wheel turn has room to scroll
    // and any refusal comes from the keys.
    m_view->SetScrollSizes(MM_TEXT, CSize(100, 5000));
    EXPECT_FALSE(m_view->OnMouseWheel(MK_CONTROL, -120, CPoint(0, 0)));
    EXPECT_FALSE(m_view->OnMouseWheel(MK_SHIFT, -120, CPoint(0, 0)));
    EXPECT_TRUE(m_view->OnMouseWheel(0, -120, CPoint(0, 0)));
}

// The two flags pick the axis, and the other one stays 0: 100 / 10 = 10 across, 50 / 10 = 5 down.
TEST_F(ViewTestFixture, WheelDistanceIsATenth)
{
    EXPECT_EQ(m_view->GetWheelScrollDistance(CSize(100, 50), TRUE, FALSE), CSize(10, 0));
    EXPECT_EQ(m_view->GetWheelScrollDistance(CSize(100, 50), FALSE, TRUE), CSize(0, 5));
}

TEST_F(ViewTestFixture, PrintPreviewShowsAMessageAndNothingElse)
{
    // Static, so the handler can use it without capturing anything; it is emptied because it would
    // keep its entries if the test ran again.
    static std::vector<UINT> s_helpIds;
    s_helpIds.clear();
    AfxMessageBoxHandler previous = AfxGetMessageBoxHandler();
    AfxSetMessageBoxHandler([](LPCSTR text, UINT, UINT nIDHelp) {
        EXPECT_STRNE(text, "");
        s_helpIds.push_back(nIDHelp);
        return IDOK;
    });
    m_view->OnFilePrintPreview();
    // Put back before the checks, so that a failing assertion can't leave the test's handler
    // installed.
    AfxSetMessageBoxHandler(previous);
    ASSERT_EQ(s_helpIds.size(), 1u);
    EXPECT_EQ(s_helpIds[0], 61705u);
}

TEST_F(ViewTestFixture, PreCreateWindowTurnsBorderIntoClientEdge)
{
    CREATESTRUCT cs;
    // This style contains the bit 0x00800000, which has to move: it is gone from the style
    // afterwards, and 0x200 is set in the extended style.
    cs.style = 0x50800000;
    EXPECT_TRUE(m_view->PreCreateWindow(cs));
    EXPECT_STREQ(cs.lpszClass, "AfxFrameOrView70s");
    EXPECT_EQ(static_cast<DWORD>(cs.style) & 0x00800000u, 0u);
    EXPECT_EQ(cs.dwExStyle & 0x200u, 0x200u);
}
