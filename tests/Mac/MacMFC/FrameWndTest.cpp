// Frame windows: titles, creation, view building and layout, command routing
// order, activation of the view, closing.
#include "CmdUI.h"
#include "Controls/ScrollBar.h"
#include "Document/Document.h"
#include "FrameWnd.h"
#include "support/ScopedGuiApp.h"
#include "StatusBar.h"
#include "ScrollView.h"
#include "View.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace bv;

namespace {

constexpr UINT kFrameTestViewCmd = 41001;
constexpr UINT kFrameTestFrameCmd = 41002;
constexpr UINT kFrameTestBothCmd = 41003;
constexpr UINT kFrameTestDocCmd = 41004;
constexpr UINT kFrameTestNobodyCmd = 41005;

std::vector<std::string>& frameTestLog()
{
    static std::vector<std::string> s_log;
    return s_log;
}

class FrameTestDoc : public CDocument
{
    DECLARE_DYNCREATE(FrameTestDoc)
    DECLARE_MESSAGE_MAP()
public:
    void OnDocCmd() { frameTestLog().push_back("document"); }
};
IMPLEMENT_DYNCREATE(FrameTestDoc, CDocument)
BEGIN_MESSAGE_MAP(FrameTestDoc, CDocument)
ON_COMMAND(kFrameTestDocCmd, OnDocCmd)
END_MESSAGE_MAP()

class FrameTestView : public CScrollView
{
    DECLARE_DYNCREATE(FrameTestView)
    DECLARE_MESSAGE_MAP()
public:
    void OnDraw(CDC*) override {}
    void OnActivateView(BOOL bActivate, CView* pActivate, CView* pDeactive) override
    {
        activations.push_back({bActivate, pActivate, pDeactive});
    }
    void OnViewCmd() { frameTestLog().push_back("view"); }
    void OnBothCmd() { frameTestLog().push_back("view"); }

    struct Activation
    {
        BOOL bActivate;
        CView* pActivate;
        CView* pDeactive;
    };
    std::vector<Activation> activations;
};
IMPLEMENT_DYNCREATE(FrameTestView, CScrollView)
BEGIN_MESSAGE_MAP(FrameTestView, CScrollView)
ON_COMMAND(kFrameTestViewCmd, OnViewCmd)
ON_COMMAND(kFrameTestBothCmd, OnBothCmd)
END_MESSAGE_MAP()

// A frame whose widget is supplied before creation, as derived frames do.
class FrameTestFrame : public CFrameWnd
{
    DECLARE_MESSAGE_MAP()
public:
    FrameTestFrame()
    {
        m_pWidget = new QWidget;
        Attach(m_pWidget);
        m_bOwnsWidget = true;
    }
    void OnFrameCmd() { frameTestLog().push_back("frame"); }
    void OnBothCmd() { frameTestLog().push_back("frame"); }
    QWidget* m_pWidget = nullptr;
};
BEGIN_MESSAGE_MAP(FrameTestFrame, CFrameWnd)
ON_COMMAND(kFrameTestFrameCmd, OnFrameCmd)
ON_COMMAND(kFrameTestBothCmd, OnBothCmd)
END_MESSAGE_MAP()

CString frameTestStrings(UINT nID)
{
    return nID == 5101 ? CString("Scores\nScore\nScore") : CString();
}

class FrameWndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetResourceStringProvider(frameTestStrings);
        frameTestLog().clear();
    }
    void TearDown() override { SetResourceStringProvider(nullptr); }

    bvtest::ScopedGuiApp m_app;
};

} // namespace

TEST_F(FrameWndTest, TitlesFollowPrefixBitAndWindowNumber)
{
    struct Case
    {
        DWORD style;
        int nWindow;
        const char* doc;
        const char* expected;
    };
    const Case cases[] = {
        {FWS_ADDTOTITLE, 2, "Song", "Song:2 - Scores"},        // add-to-title gets the prefix bit
        {FWS_ADDTOTITLE, -1, "Song", "Song - Scores"},
        {FWS_ADDTOTITLE, 0, "Song", "Song - Scores"},
        {FWS_ADDTOTITLE, 3, nullptr, "Scores"},
    };
    for (const Case& c : cases) {
        FrameTestFrame frame;
        ASSERT_TRUE(frame.LoadFrame(5101, c.style, nullptr, nullptr));
        frame.m_nWindow = c.nWindow;
        frame.UpdateFrameTitleForDocument(c.doc);
        EXPECT_EQ(frame.m_pWidget->windowTitle().toStdString(), c.expected) << c.nWindow;
    }

    // Without the prefix bit the document follows the frame title.
    FrameTestFrame plain;
    ASSERT_TRUE(plain.LoadFrame(5101, 0, nullptr, nullptr));
    plain.m_dwCreateStyle = FWS_ADDTOTITLE;
    plain.m_nWindow = 2;
    plain.UpdateFrameTitleForDocument("Song");
    EXPECT_EQ(plain.m_pWidget->windowTitle().toStdString(), "Scores - Song:2");

    // Without the add-to-title bit the title is left alone.
    plain.m_pWidget->setWindowTitle("kept");
    plain.m_dwCreateStyle = 0;
    plain.OnUpdateFrameTitle(TRUE);
    EXPECT_EQ(plain.m_pWidget->windowTitle().toStdString(), "kept");
}

TEST_F(FrameWndTest, LoadFrameWithoutStringKeepsEmptyTitleAndDefaultRectangle)
{
    FrameTestFrame frame;
    ASSERT_TRUE(frame.LoadFrame(5999, 0xCF8000, nullptr, nullptr));
    EXPECT_TRUE(frame.m_strTitle.IsEmpty());
    EXPECT_EQ(frame.m_nIDHelp, 5999u);
    EXPECT_EQ(frame.m_pWidget->pos(), QPoint(400, 400));
    EXPECT_EQ(frame.m_pWidget->size(), QSize(400, 400));

    // A frame without a widget cannot be created.
    CFrameWnd bare;
    EXPECT_FALSE(bare.LoadFrame(5101, 0xCF8000, nullptr, nullptr));
}

TEST_F(FrameWndTest, FrameListFindsFramesByWidgetUntilDestroyed)
{
    auto first = std::make_unique<FrameTestFrame>();
    auto second = std::make_unique<FrameTestFrame>();
    EXPECT_EQ(CFrameWnd::FromWidget(first->m_pWidget), first.get());
    EXPECT_EQ(CFrameWnd::FromWidget(second->m_pWidget), second.get());
    QWidget* pSecondWidget = second->m_pWidget;
    second.reset();
    EXPECT_EQ(CFrameWnd::FromWidget(pSecondWidget), nullptr);
    EXPECT_EQ(CFrameWnd::FromWidget(first->m_pWidget), first.get());
    EXPECT_EQ(CFrameWnd::FromWidget(nullptr), nullptr);
}

TEST_F(FrameWndTest, CommandRoutingGoesViewDocumentFrame)
{
    FrameTestFrame frame;
    FrameTestDoc doc;
    FrameTestView view;
    view.m_pDocument = &doc;
    frame.m_pViewActive = &view;

    struct Case
    {
        UINT nID;
        BOOL handled;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {kFrameTestViewCmd, TRUE, {"view"}},
        {kFrameTestBothCmd, TRUE, {"view"}}, // the view wins over the frame
        {kFrameTestDocCmd, TRUE, {"document"}},
        {kFrameTestFrameCmd, TRUE, {"frame"}},
        {kFrameTestNobodyCmd, FALSE, {}},
    };
    for (const Case& c : cases) {
        frameTestLog().clear();
        EXPECT_EQ(frame.OnCmdMsg(c.nID, 0, nullptr, nullptr), c.handled) << c.nID;
        EXPECT_EQ(frameTestLog(), c.log) << c.nID;
    }
    // While routing, the frame is the thread's routing frame; afterwards the
    // previous one is back.
    EXPECT_EQ(AfxGetThreadState()->m_pRoutingFrame, nullptr);
    view.m_pDocument = nullptr;
}

TEST_F(FrameWndTest, SetActiveViewNotifiesOldAndNewView)
{
    FrameTestFrame frame;
    FrameTestView first;
    FrameTestView second;
    frame.SetActiveView(&first);
    ASSERT_EQ(first.activations.size(), 1u);
    EXPECT_TRUE(first.activations[0].bActivate);
    EXPECT_EQ(frame.GetActiveView(), &first);

    frame.SetActiveView(&first); // already active: nothing
    EXPECT_EQ(first.activations.size(), 1u);

    frame.SetActiveView(&second, FALSE);
    ASSERT_EQ(first.activations.size(), 2u);
    EXPECT_FALSE(first.activations[1].bActivate);
    EXPECT_EQ(first.activations[1].pActivate, &second);
    EXPECT_TRUE(second.activations.empty()); // no notification asked for
    EXPECT_EQ(frame.GetActiveView(), &second);

    // Deactivation without minimising tells the view (FALSE, null, null).
    frame.OnActivate(0, nullptr, FALSE);
    ASSERT_FALSE(second.activations.empty());
    EXPECT_FALSE(second.activations.back().bActivate);
    EXPECT_EQ(second.activations.back().pActivate, nullptr);
    frame.m_pViewActive = nullptr;
}

TEST_F(FrameWndTest, CreateViewFromContextAndLayoutWithBars)
{
    auto* pFrame = new FrameTestFrame;
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(FrameTestView);
    ASSERT_TRUE(pFrame->LoadFrame(5101, 0xCF8000, nullptr, &context));
    ASSERT_NE(pFrame->m_pViewCreated, nullptr);
    EXPECT_EQ(pFrame->GetDlgItem(static_cast<int>(AFX_IDW_PANE_FIRST)), pFrame->m_pViewCreated);

    pFrame->InitialUpdateFrame(nullptr, FALSE);
    EXPECT_EQ(pFrame->GetActiveView(), pFrame->m_pViewCreated);

    pFrame->GetStatusBarMac(10);
    ASSERT_NE(pFrame->CreateScrollBar(0x100000), nullptr);
    ASSERT_NE(pFrame->CreateScrollBar(0x200000), nullptr);
    EXPECT_EQ(pFrame->CreateScrollBar(0x300000), nullptr);
    pFrame->m_pWidget->resize(400, 300);
    pFrame->RecalcLayout(TRUE);
    CRect rcView;
    pFrame->m_pViewCreated->GetWindowRect(&rcView);
    EXPECT_EQ(rcView.Width(), 385);
    EXPECT_EQ(rcView.Height(), 265);

    // Re-entering does nothing.
    pFrame->m_bInRecalcLayout = TRUE;
    pFrame->m_pWidget->resize(500, 500);
    pFrame->RecalcLayout(TRUE);
    pFrame->m_pViewCreated->GetWindowRect(&rcView);
    EXPECT_EQ(rcView.Width(), 385);
    pFrame->m_bInRecalcLayout = FALSE;
    CView* pView = pFrame->m_pViewCreated;
    pFrame->m_pViewCreated = nullptr;
    pView->DestroyWindow();
    pView->OnNcDestroy();
    delete pFrame;
}

TEST_F(FrameWndTest, FailedViewCreationFailsTheFrameCreation)
{
    FrameTestFrame frame;
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(FrameTestDoc); // not a view
    CREATESTRUCT cs;
    EXPECT_EQ(frame.CreateView(cs, &context), FALSE);
    EXPECT_EQ(frame.m_pViewCreated, nullptr);
    CCreateContext noView;
    EXPECT_TRUE(frame.CreateView(cs, &noView));
    EXPECT_TRUE(frame.CreateView(cs, nullptr));
}

TEST_F(FrameWndTest, PostNcDestroyUnlinksAtOnceAndDeletesLater)
{
    struct Counted : FrameTestFrame
    {
        explicit Counted(int& n) : m_n(n) {}
        ~Counted() override { ++m_n; }
        int& m_n;
    };
    int deleted = 0;
    auto* pFrame = new Counted(deleted);
    QWidget* pWidget = pFrame->m_pWidget;
    pFrame->DestroyWindow();
    pFrame->OnNcDestroy();
    EXPECT_EQ(CFrameWnd::FromWidget(pWidget), nullptr);
    EXPECT_EQ(deleted, 0); // the handler that closed it may still run
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(deleted, 1);
}

TEST_F(FrameWndTest, KeyIndicatorAndUnknownIdsContinueRouting)
{
    FrameTestFrame frame;
    CTestCmdUI state;
    state.m_nID = 0x1234;
    frame.OnUpdateKeyIndicator(&state);
    EXPECT_TRUE(state.m_bContinueRouting);

    CTestCmdUI bar;
    bar.m_nID = AFX_IDW_STATUS_BAR;
    frame.OnUpdateControlBarMenu(&bar);
    EXPECT_TRUE(bar.m_bContinueRouting); // no control bars in the list
    EXPECT_FALSE(frame.OnBarCheck(AFX_IDW_STATUS_BAR));
}
