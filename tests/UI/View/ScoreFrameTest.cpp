// The score frame and its splitter: the first window's state, switching
// between stacked and side-by-side panes, pane visibility, the split
// position message, the overlay question and the frame commands.
#include "ViewTestSupport.h"

#include "BVQtActionManager.h"
#include "CheckedMessageBox.h"
#include "Dialog.h"

#include <QScrollBar>
#include <QSplitter>

using namespace bv;
using bvtest::RecordingCmdUI;
using bvtest::TestZoomView;

namespace {

// Drives a two-pane score frame through its command handlers, its splitter message and the action
// registry, then reads the result back from both the splitter and the Qt widgets under it. SetUp
// opens the frame on two TestZoomView panes and keeps a pointer to each, so a test can follow a
// view while its place in the grid changes. Commands go to m_pFrame, and mode, ratio, pane order
// and visibility are read from m_pSplitter. The scope members are built before the frame is opened
// and destroyed in reverse, main window first and application last.
class ScoreFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pFrame = m_main.OpenScoreFrame(RUNTIME_CLASS(TestZoomView));
        ASSERT_NE(m_pFrame, nullptr);
        m_pSplitter = &m_pFrame->GetSplitter();
        QSplitter* pSplitter = m_pSplitter->GetSplitterWidget();
        ASSERT_NE(pSplitter, nullptr);
        // Qt does not squeeze a pane below its minimum size, so a zero handle and one-pixel
        // minimums let the panes reach the extreme ratios 0.95 and 0.05 within the 0.01 tolerance.
        pSplitter->setHandleWidth(0);
        for (int i = 0; i < pSplitter->count(); ++i)
            pSplitter->widget(i)->setMinimumSize(1, 1);
        // This lookup relies on the frame opening stacked, image in row 0 and score in row 1.
        // After a switch to side by side the same two views sit in other cells.
        m_pImage = dynamic_cast<TestZoomView*>(m_pSplitter->GetPane(0, 0));
        m_pScore = dynamic_cast<TestZoomView*>(m_pSplitter->GetPane(1, 0));
        ASSERT_NE(m_pImage, nullptr);
        ASSERT_NE(m_pScore, nullptr);
    }

    // The pane widgets in the Qt splitter's order.
    std::vector<QWidget*> QtOrder() const
    {
        std::vector<QWidget*> order;
        QSplitter* pSplitter = m_pSplitter->GetSplitterWidget();
        for (int i = 0; i < pSplitter->count(); ++i)
            order.push_back(pSplitter->widget(i));
        return order;
    }

    // The value is 0 for both panes, 1 for the image alone and 2 for the score alone, the same in
    // either mode.
    int Visibility() { return m_pSplitter->GetPaneVisibility(); }

    bvtest::ScopedGuiApp m_app;
    bvtest::ViewOptionsScope m_options;
    bvtest::MainWindowScope m_main;
    CEMFFrame* m_pFrame = nullptr;
    CEMFSplitter* m_pSplitter = nullptr;
    TestZoomView* m_pImage = nullptr;
    TestZoomView* m_pScore = nullptr;
};

} // namespace

TEST_F(ScoreFrameTest, TheFirstWindowOpensMaximisedStackedWithTheScorePaneAlone)
{
    QMdiSubWindow* pSub = qobject_cast<QMdiSubWindow*>(m_pFrame->m_hWnd);
    ASSERT_NE(pSub, nullptr);
    EXPECT_TRUE(pSub->isMaximized());
    EXPECT_EQ(m_pSplitter->GetViewMode(), CEMFSplitter::kModeStacked);
    EXPECT_EQ(m_pSplitter->GetSplitterWidget()->orientation(), Qt::Vertical);
    EXPECT_EQ(QtOrder(), (std::vector<QWidget*>{m_pImage->m_hWnd, m_pScore->m_hWnd}));
    // The image pane is still first in the splitter but has no height. "Score alone" is a matter
    // of sizes, not of a removed pane, so the pane count stays 2.
    EXPECT_EQ(m_pSplitter->GetSplitterWidget()->sizes().value(0), 0);
    EXPECT_EQ(m_pImage->GetPaneIndex(), 0);
    EXPECT_EQ(m_pScore->GetPaneIndex(), 1);
    EXPECT_EQ(m_pScore->GetPaneCount(), 2);
    EXPECT_EQ(m_pFrame->GetActiveView(), m_pScore);

    struct Case
    {
        UINT nID;
        int radio;
    };
    // The three visibility commands behave as one radio group: just the score-only entry is
    // marked, yet all three stay enabled.
    for (const Case& c : {Case{kCmdViewScoreOnly, 1}, Case{kCmdViewBoth, 0}, Case{kCmdViewImageOnly, 0}}) {
        RecordingCmdUI state(c.nID);
        if (c.nID == kCmdViewScoreOnly)
            m_pFrame->OnUpdateViewScoreOnly(&state);
        else if (c.nID == kCmdViewBoth)
            m_pFrame->OnUpdateViewBoth(&state);
        else
            m_pFrame->OnUpdateViewImageOnly(&state);
        EXPECT_EQ(state.radio, c.radio) << c.nID;
        EXPECT_EQ(state.enabled, 1) << c.nID;
    }
    RecordingCmdUI horizontal(kCmdSplitHorizontal);
    m_pFrame->OnUpdateSplitHorizontal(&horizontal);
    EXPECT_EQ(horizontal.checked, 1);
}

TEST_F(ScoreFrameTest, PanesOfTheSplitterHaveTheirOwnBarsAndScrollTogether)
{
    for (TestZoomView* pView : {m_pImage, m_pScore}) {
        CScrollBar* pBar = pView->GetScrollBarCtrl(0);
        ASSERT_EQ(pBar, &pView->GetEmbeddedBar(FALSE));
        EXPECT_EQ(static_cast<CWnd*>(pBar)->GetDlgCtrlID(), 0xEA00);
        // The splitter, not the view, owns the bar, which goes with one bar action moving both
        // panes below.
        EXPECT_EQ(pBar->GetOwner(), m_pSplitter);
        // The document must be larger than the pane, or there would be no range to scroll in. The
        // line step of 10 is the distance expected after one single step.
        pView->UpdateScrollRange(CSize(5000, 5000), CSize(10, 10));
    }
    // A horizontal action of the score pane's bar goes to both stacked panes.
    auto* pBar = qobject_cast<QScrollBar*>(static_cast<CWnd*>(m_pScore->GetScrollBarCtrl(0))->m_hWnd);
    ASSERT_NE(pBar, nullptr);
    pBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(m_pScore->GetScrollPosition().x, 10);
    EXPECT_EQ(m_pImage->GetScrollPosition().x, 10);
}

TEST_F(ScoreFrameTest, VerticalThenHorizontalRestoresOrderIdsAndBars)
{
    // The switch reverses the order: the image was on top, and now the score comes first, on the
    // left, with the image on the right.
    m_pFrame->OnSplitVertical();
    EXPECT_EQ(m_pSplitter->GetViewMode(), CEMFSplitter::kModeSideBySide);
    EXPECT_EQ(m_pSplitter->GetSplitterWidget()->orientation(), Qt::Horizontal);
    EXPECT_EQ(QtOrder(), (std::vector<QWidget*>{m_pScore->m_hWnd, m_pImage->m_hWnd}));
    EXPECT_EQ(m_pSplitter->GetPane(0, 0), m_pScore);
    EXPECT_EQ(m_pSplitter->GetPane(0, 1), m_pImage);
    EXPECT_EQ(m_pSplitter->GetPaneCount(), 2);
    EXPECT_EQ(m_pSplitter->GetRowCount(), 1);
    // The image pane had no height before the switch, so an even split shows that the old sizes
    // are not carried over.
    EXPECT_NEAR(m_pSplitter->GetRatio(), 0.5f, 0.01f);
    // Both pointers are used again after the switch back, so the test also relies on the pane
    // widgets surviving the two rearrangements.
    auto* pImageArea = qobject_cast<QAbstractScrollArea*>(m_pImage->m_hWnd);
    auto* pScoreArea = qobject_cast<QAbstractScrollArea*>(m_pScore->m_hWnd);
    // Side by side the panes share the vertical bar at the right edge: the image pane keeps it,
    // the score pane's is off, and the score pane has a horizontal bar.
    EXPECT_EQ(pScoreArea->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(pScoreArea->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(pImageArea->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    RecordingCmdUI vertical(kCmdSplitVertical);
    m_pFrame->OnUpdateSplitVertical(&vertical);
    EXPECT_EQ(vertical.checked, 1);

    // "Vertical" again changes nothing.
    m_pFrame->OnSplitVertical();
    // The switch swaps the panes, so a repeated command that was not ignored could put the image
    // back in the first cell.
    EXPECT_EQ(m_pSplitter->GetPane(0, 0), m_pScore);

    m_pFrame->OnSplitHorizontal();
    EXPECT_EQ(m_pSplitter->GetViewMode(), CEMFSplitter::kModeStacked);
    EXPECT_EQ(m_pSplitter->GetSplitterWidget()->orientation(), Qt::Vertical);
    EXPECT_EQ(QtOrder(), (std::vector<QWidget*>{m_pImage->m_hWnd, m_pScore->m_hWnd}));
    EXPECT_EQ(m_pSplitter->GetPane(0, 0), m_pImage);
    EXPECT_EQ(m_pSplitter->GetPane(1, 0), m_pScore);
    // The pane ids follow the grid cell, and one row down adds 16: 0xE900 for row 0, 0xE900 + 0x10
    // = 0xE910 for row 1. They must be renewed whenever a view changes cell.
    EXPECT_EQ(m_pImage->GetDlgCtrlID(), 0xE900);
    EXPECT_EQ(m_pScore->GetDlgCtrlID(), 0xE910);
    EXPECT_EQ(m_pSplitter->GetRowCount(), 2);
    EXPECT_EQ(m_pSplitter->GetColumnCount(), 1);
    // Stacked, the roles turn: the upper image pane gives up its horizontal bar and the lower
    // score pane shows the shared one.
    EXPECT_EQ(pImageArea->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(pImageArea->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(pScoreArea->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    // "Horizontal" again changes nothing.
    m_pFrame->OnSplitHorizontal();
    EXPECT_EQ(m_pSplitter->GetPane(0, 0), m_pImage);
}

TEST_F(ScoreFrameTest, VisibilityCommandsGiveRoomToTheirPanesInBothModes)
{
    struct Case
    {
        bool bSideBySide;
        void (CEMFFrame::*command)();
        int nVisibility;
    };
    const Case cases[] = {
        {false, &CEMFFrame::OnViewBoth, 0},      {false, &CEMFFrame::OnViewImageOnly, 1},
        {false, &CEMFFrame::OnViewScoreOnly, 2}, {true, &CEMFFrame::OnViewBoth, 0},
        {true, &CEMFFrame::OnViewImageOnly, 1},  {true, &CEMFFrame::OnViewScoreOnly, 2},
    };
    // One frame serves all six cases, so each starts from the state the last one left. The mode is
    // set first, so that the visibility read afterwards is the command's own result.
    for (const Case& c : cases) {
        if (c.bSideBySide)
            m_pFrame->OnSplitVertical();
        else
            m_pFrame->OnSplitHorizontal();
        (m_pFrame->*c.command)();
        EXPECT_EQ(Visibility(), c.nVisibility) << c.bSideBySide << " " << c.nVisibility;
    }
}

TEST_F(ScoreFrameTest, ASplitPositionBeyond95PercentIsCapped)
{
    CRect rect;
    m_pSplitter->GetClientRect(&rect);
    // Over 100 pixels high, one pixel is less than 0.01 of the height, so rounding to whole pixels
    // stays inside the tolerance used below.
    ASSERT_GT(rect.Height(), 100);
    LRESULT result = -1;
    // Sent as a message to cover the map entry as well as the handler. The result starts at -1 so
    // that the 0 must have been written. At a height of 600 the request is 599 / 600 = 0.998,
    // which is cut to 0.95.
    EXPECT_TRUE(m_pSplitter->OnWndMsg(kMsgSetSplitPosition, static_cast<WPARAM>(rect.Height() - 1), 0, &result));
    EXPECT_EQ(result, 0);
    EXPECT_NEAR(m_pSplitter->GetRatio(), 0.95f, 0.01f);
    m_pSplitter->SetSplitPosition(rect.Height() / 4);
    EXPECT_NEAR(m_pSplitter->GetRatio(), 0.25f, 0.01f);

    // Side by side the ratio is the first (score) pane's: mirrored.
    m_pFrame->OnSplitVertical();
    // The position is capped at 0.95 as before, but the ratio reads the other way round: 1 - 0.95
    // = 0.05.
    m_pSplitter->SetSplitPosition(rect.Width() - 1);
    EXPECT_NEAR(m_pSplitter->GetRatio(), 0.05f, 0.01f);
}

TEST_F(ScoreFrameTest, CloseOverlayAsksOnceThenOnlySwitchesToStacked)
{
    IPropertiesOwner& owner = m_options.Owner();
    int nAsked = 0;
    // The hook answers the modal dialog in place of a user. It counts through a reference to the
    // local nAsked, so the previous hook must be back before this test returns.
    const DoModalAnswerHook previous = SetDoModalAnswerHook([&nAsked](CDialog& dialog) {
        ++nAsked;
        auto* pBox = dynamic_cast<CCheckedMessageBox*>(&dialog);
        ASSERT_NE(pBox, nullptr);
        pBox->m_nCheck = 1; // "Don't show this window again"
        dialog.EndDialog(7); // "Split screen "
    });
    m_pFrame->OnSplitVertical();
    m_pFrame->OnCloseOverlay();
    EXPECT_EQ(nAsked, 1);
    // The one answer stores two things: the button clears the overlay option, and the ticked box
    // turns off later questions.
    EXPECT_FALSE(owner.GetOptionBool(kOptionAlwaysOverlay));
    EXPECT_FALSE(owner.GetSettingBool(kSettingAskOverlay));
    EXPECT_EQ(m_pSplitter->GetViewMode(), CEMFSplitter::kModeStacked);

    // Suppressed: no question, option 73 as it was.
    owner.SetOptionBool(kOptionAlwaysOverlay, TRUE);
    // Closing the overlay left the panes stacked, so they are set side by side again. Otherwise
    // the final mode check would pass even if the call did nothing.
    m_pFrame->OnSplitVertical();
    m_pFrame->OnCloseOverlay();
    EXPECT_EQ(nAsked, 1);
    EXPECT_TRUE(owner.GetOptionBool(kOptionAlwaysOverlay));
    EXPECT_EQ(m_pSplitter->GetViewMode(), CEMFSplitter::kModeStacked);
    SetDoModalAnswerHook(previous);
}

TEST_F(ScoreFrameTest, KeepOverlayIsRememberedWhileTheQuestionStays)
{
    IPropertiesOwner& owner = m_options.Owner();
    // Starts from FALSE so that the TRUE read later can only come from the answer.
    owner.SetOptionBool(kOptionAlwaysOverlay, FALSE);
    const DoModalAnswerHook previous =
        SetDoModalAnswerHook([](CDialog& dialog) { dialog.EndDialog(6); }); // "Keep Overlay"
    // The hook leaves the check box alone, so the choice is stored while the setting that allows
    // the question stays on.
    m_pFrame->OnCloseOverlay();
    EXPECT_TRUE(owner.GetOptionBool(kOptionAlwaysOverlay));
    EXPECT_TRUE(owner.GetSettingBool(kSettingAskOverlay));
    SetDoModalAnswerHook(previous);
}

TEST_F(ScoreFrameTest, DeletingOnePaneLeavesTheOtherAsPaneZeroOfOne)
{
    // Cell (0, 0) is the image pane while stacked. The score pane then moves from index 1 of 2 to
    // index 0 of 1.
    m_pSplitter->DeleteView(0, 0);
    EXPECT_EQ(m_pScore->GetPaneIndex(), 0);
    EXPECT_EQ(m_pScore->GetPaneCount(), 1);
}

// The frame commands reach the active score frame through the registry.
TEST_F(ScoreFrameTest, TheRegistryRunsFrameCommandsOnTheActiveScoreFrame)
{
    BVQtActionManager* pManager = BVQtActionManager::Instance();
    for (UINT nID : {kCmdSplitHorizontal, kCmdSplitVertical, kCmdViewBoth, kCmdViewScoreOnly, kCmdViewImageOnly,
                     kCmdCloseOverlay, kCmdOverlay, kCmdSplitSlider})
        ASSERT_NE(pManager->FindAction(static_cast<int>(nID)), nullptr) << nID;
    // The actions carry no target of their own here, so the frame under test has to be the active
    // MDI child before one is triggered.
    ASSERT_EQ(m_main.Main()->MDIGetActive(), m_pFrame);
    pManager->FindAction(static_cast<int>(kCmdSplitVertical))->trigger();
    EXPECT_EQ(m_pSplitter->GetViewMode(), CEMFSplitter::kModeSideBySide);
    // Checked and enabled states are read after this refresh, which brings the actions in line
    // with the new mode.
    pManager->UpdateAllActions();
    EXPECT_TRUE(pManager->FindAction(static_cast<int>(kCmdSplitVertical))->isChecked());
    EXPECT_TRUE(pManager->FindAction(static_cast<int>(kCmdCloseOverlay))->isEnabled());
}

// With a status strip the frame keeps 20 pixels at its foot for it, less
// 15 on the right; without one the splitter takes the whole frame.
TEST_F(ScoreFrameTest, TheStatusStripTakesTheFootOfTheFrame)
{
    // Calling the handler directly lays out the children for exactly 640 by 480, whatever size the
    // real window has. It must come before GetStatusBarMac, after which the frame has a strip.
    m_pFrame->OnSize(0, 640, 480);
    EXPECT_EQ(m_pSplitter->m_hWnd->geometry(), QRect(0, 0, 640, 480));

    CStatusBarMac* pStatus = m_pFrame->GetStatusBarMac(2);
    ASSERT_NE(pStatus, nullptr);
    m_pFrame->OnSize(0, 640, 480);
    // The strip starts at 480 - 20 = 460 and is 640 - 15 = 625 wide. The splitter loses the 20
    // pixels of height but keeps the full width.
    EXPECT_EQ(static_cast<CWnd*>(pStatus)->m_hWnd->geometry(), QRect(0, 460, 625, 20));
    EXPECT_EQ(m_pSplitter->m_hWnd->geometry(), QRect(0, 0, 640, 460));
}
