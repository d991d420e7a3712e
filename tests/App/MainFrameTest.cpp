// The main window over a temporary profile: workspace pages, menus, status
// prompts, geometry, dropped files and its own commands.
#include "MainFrame.h"

#include "BVToolBtn.h"
#include "BlueTabBar.h"
#include "DocumentClasses.h"
#include "MIDI/Dialogs/JukeboxDialogs.h"
#include "MIDI/Jukebox/Jukebox.h"
#include "MIDI/MidiSeams.h"
#include "Score/Model/Properties.h"
#include "ResourceStrings.h"
#include "SettingsCatalogue.h"
#include "TaskDlg.h"
#include "WelcomeDlg.h"

#include "BVQtActionManager.h"
#include "WinApi/WindowFunctions.h"
#include "BVQtWidgets.h"
#include "StatusBar.h"
#include "WinApp.h"

#include "support/ProfileAppFixture.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace bv;

namespace {

class MainFrameTestApp : public CWinApp
{
public:
    MainFrameTestApp(int& argc, char** argv) : CWinApp("Main Frame Test", argc, argv) {}

    CDocument* OpenDocumentFile(LPCSTR lpszFileName) override
    {
        m_opened.emplace_back(lpszFileName ? lpszFileName : "");
        return nullptr;
    }

    std::vector<std::string> m_opened;
};

class MainFrameTest : public bvtest::ProfileAppFixture<MainFrameTestApp>
{
protected:
    void SetUp() override
    {
        ProfileAppFixture::SetUp();
        if (!Started())
            return;
        res::RegisterResourceStringTable();
        m_owner = std::make_unique<IPropertiesOwner>();
        RegisterSettings(*m_owner);
        m_pPreviousOwner = GetGlobalApp();
        GetGlobalApp() = m_owner.get();
        // The registry lives beyond every frame of the test run.
        BVQtActionManager::Instance();
    }

    void TearDown() override
    {
        delete m_pFrame;
        m_pFrame = nullptr;
        // Commands may have made the playback object; the application's exit
        // would delete it.
        CMidiPlayback::DeleteGlobal();
        if (m_owner) {
            GetGlobalApp() = m_pPreviousOwner;
            m_owner.reset();
        }
        ProfileAppFixture::TearDown();
    }

    CMainFrame* MakeFrame()
    {
        auto* pFrame = new CMainFrame;
        EXPECT_TRUE(pFrame->LoadFrame(128, 0xCF8000, nullptr, nullptr));
        return pFrame;
    }

    CBlueTabBar& Bar() { return *m_pFrame->GetTabBar(); }

    // Captions of the tabs in order.
    std::vector<std::string> TabCaptions()
    {
        std::vector<std::string> captions;
        QTabWidget* pTabs = Bar().GetForm().tabWidget;
        for (int i = 0; i < pTabs->count(); ++i)
            captions.push_back(pTabs->tabText(i).toStdString());
        return captions;
    }

    // Bits of the six pages whose widget is enabled.
    UINT EnabledPages()
    {
        UINT nMask = 0;
        for (UINT nPage : {1u, 2u, 4u, 8u, 16u, 32u}) {
            if (Bar().GetPageWidget(nPage)->isEnabled())
                nMask |= nPage;
        }
        return nMask;
    }

    bool HasPrintPreviewTab()
    {
        QTabWidget* pTabs = Bar().GetForm().tabWidget;
        return pTabs->indexOf(Bar().GetPageWidget(32)) >= 0;
    }

    std::vector<std::string> MenuBarTitles()
    {
        std::vector<std::string> titles;
        for (QAction* pAction : m_pFrame->menuBar()->actions())
            titles.push_back(pAction->text().toStdString());
        return titles;
    }

    std::unique_ptr<IPropertiesOwner> m_owner;
    IPropertiesOwner* m_pPreviousOwner = nullptr;
    CMainFrame* m_pFrame = nullptr;
};

const std::vector<std::string> kMainFrameNoDocumentTabs = {"Input/Output", "Note Editor", "Tools", "Playback",
                                                            "Image Editor"};

TEST_F(MainFrameTest, CreationLeavesTheNoDocumentWorkspace)
{
    m_pFrame = MakeFrame();
    ASSERT_NE(m_pFrame->GetTabBar(), nullptr);
    EXPECT_EQ(AfxGetMainWnd(), static_cast<CWnd*>(m_pFrame));
    EXPECT_STREQ(m_pFrame->GetRuntimeClass()->m_lpszClassName, "CMainFrame");
    EXPECT_EQ(TabCaptions(), kMainFrameNoDocumentTabs);
    EXPECT_FALSE(HasPrintPreviewTab());
    EXPECT_EQ(Bar().GetCurrentPage(), 1u);
    // Page 32 is enabled, but it has no tab.
    EXPECT_EQ(EnabledPages(), 1u | 32u);
    QTabWidget* pTabs = Bar().GetForm().tabWidget;
    for (int i = 0; i < pTabs->count(); ++i)
        EXPECT_EQ(pTabs->isTabEnabled(i), i == 0) << "tab " << i;
    EXPECT_EQ(m_pFrame->GetWorkspaceKind(), kWorkspaceNoDocument);
    EXPECT_FALSE(m_pFrame->GetMiniConsole()->GetControlsEnabled());
    // The Image Editor's line-width button is kept.
    ASSERT_NE(m_pFrame->GetLineWidthButton(), nullptr);
    EXPECT_EQ(m_pFrame->GetLineWidthButton()->GetCommandID(), 33194u);
    EXPECT_NE(m_pFrame->GetZoomWnd(), nullptr);
    EXPECT_NE(m_pFrame->GetPaletteSelectorDlg(), nullptr);
    // The main window is the top of every parent chain, not its own parent:
    // a window of the workspace finds it as its top-level parent.
    EXPECT_EQ(m_pFrame->m_pParentWnd, nullptr);
    EXPECT_EQ(GetParent(m_pFrame->m_hWnd), nullptr);
    CWnd child;
    child.m_pParentWnd = m_pFrame;
    EXPECT_EQ(child.GetTopLevelParent(), static_cast<CWnd*>(m_pFrame));
    child.m_pParentWnd = nullptr;
}

TEST_F(MainFrameTest, MenuBarOfMenu128)
{
    m_pFrame = MakeFrame();
    const std::vector<std::string> titles = MenuBarTitles();
    for (const char* pszTitle : {"&File", "&Edit", "Playback", "&Help"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), pszTitle), titles.end()) << pszTitle;
    // Built once per id: the same menus come back.
    EXPECT_EQ(m_pFrame->GetMenu(128), m_pFrame->GetMenu(128));
    // An id without entries gives an empty bar.
    m_pFrame->LoadMenuBar(4711);
    EXPECT_TRUE(m_pFrame->menuBar()->actions().isEmpty());
}

struct MainFrameWorkspaceRow
{
    int nKind;
    UINT nCurrent; // 0: unchanged
    UINT nEnabled;
    bool bPrintPreview;
    int nStoredKind;
};

TEST_F(MainFrameTest, SelectWorkspaceTabTable)
{
    m_pFrame = MakeFrame();
    const MainFrameWorkspaceRow rows[] = {
        {1, 2, 1 | 2 | 4 | 8 | 32, false, 1},  {5, 2, 1 | 2 | 4 | 8 | 32, false, 5},
        {2, 8, 1 | 8 | 32, false, 2},          {3, 16, 1 | 16 | 32, false, 3},
        {4, 32, 1 | 32, true, 4},              {0, 1, 1 | 32, false, 0},
        {9, 0, 1 | 2 | 4 | 8 | 16 | 32, false, 0}, {-1, 0, 1 | 2 | 4 | 8 | 16 | 32, false, 0},
    };
    for (const MainFrameWorkspaceRow& row : rows) {
        SCOPED_TRACE("kind " + std::to_string(row.nKind));
        // Start from the score workspace so that "unchanged" is visible.
        m_pFrame->SelectWorkspaceTab(1, true);
        m_pFrame->SelectWorkspaceTab(0, true);
        m_pFrame->SelectWorkspaceTab(row.nKind, true);
        EXPECT_EQ(Bar().GetCurrentPage(), row.nCurrent ? row.nCurrent : 1u);
        EXPECT_EQ(EnabledPages(), row.nEnabled);
        EXPECT_EQ(HasPrintPreviewTab(), row.bPrintPreview);
        EXPECT_EQ(m_pFrame->GetWorkspaceKind(), row.nStoredKind);
    }
    // Print Preview comes back at the end with its caption.
    m_pFrame->SelectWorkspaceTab(4, true);
    EXPECT_EQ(TabCaptions().back(), "Print Preview");
}

TEST_F(MainFrameTest, PrintPreviewStaysForScoreViewsUnlessForced)
{
    m_pFrame = MakeFrame();
    m_pFrame->SelectWorkspaceTab(4, true);
    for (int nKind : {1, 5}) {
        m_pFrame->SelectWorkspaceTab(nKind, false);
        EXPECT_EQ(Bar().GetCurrentPage(), 32u);
        EXPECT_TRUE(HasPrintPreviewTab());
        EXPECT_EQ(m_pFrame->GetWorkspaceKind(), 4);
    }
    // A score view activation goes through the same rule.
    m_pFrame->SwitchWorkspaceForView(kViewKindScore, false);
    EXPECT_EQ(Bar().GetCurrentPage(), 32u);
    // Other kinds leave the preview.
    m_pFrame->SelectWorkspaceTab(2, false);
    EXPECT_EQ(Bar().GetCurrentPage(), 8u);
    EXPECT_FALSE(HasPrintPreviewTab());
    m_pFrame->SelectWorkspaceTab(4, true);
    m_pFrame->SelectWorkspaceTab(1, true);
    EXPECT_EQ(Bar().GetCurrentPage(), 2u);
    EXPECT_EQ(m_pFrame->GetWorkspaceKind(), 1);
}

TEST_F(MainFrameTest, SwitchWorkspaceForViewKinds)
{
    m_pFrame = MakeFrame();
    struct Row
    {
        int nViewKind;
        bool bFlag;
        int nWorkspace;
        UINT nPage;
        bool bConsoleEnabled;
    };
    const Row rows[] = {
        {kViewKindScore, false, 1, 2, true}, {kViewKindScore, true, 5, 2, true},
        {kViewKindMidi, false, 2, 8, true},  {kViewKindPageImage, false, 3, 16, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("view kind " + std::to_string(row.nViewKind));
        m_pFrame->SwitchWorkspaceForView(row.nViewKind, row.bFlag);
        EXPECT_EQ(m_pFrame->GetWorkspaceKind(), row.nWorkspace);
        EXPECT_EQ(Bar().GetCurrentPage(), row.nPage);
        EXPECT_EQ(m_pFrame->GetMiniConsole()->GetControlsEnabled(), row.bConsoleEnabled);
    }
    // Any other kind changes no page but disables the console.
    m_pFrame->SwitchWorkspaceForView(kViewKindMidi, false);
    ASSERT_TRUE(m_pFrame->GetMiniConsole()->GetControlsEnabled());
    m_pFrame->SwitchWorkspaceForView(7, false);
    EXPECT_EQ(Bar().GetCurrentPage(), 8u);
    EXPECT_EQ(m_pFrame->GetWorkspaceKind(), 2);
    EXPECT_FALSE(m_pFrame->GetMiniConsole()->GetControlsEnabled());
    for (QWidget* pWidget : m_pFrame->GetMiniConsole()->GetConsoleWidgets())
        EXPECT_FALSE(pWidget->isEnabled());
}

TEST_F(MainFrameTest, ClosingTheLastDocumentWindowRestoresMenu128AndNoDocumentWorkspace)
{
    m_pFrame = MakeFrame();
    m_pFrame->show();
    QMdiArea* pArea = m_pFrame->GetMDIArea();
    QMdiSubWindow* pSub = pArea->addSubWindow(new QWidget);
    pSub->show();
    pArea->setActiveSubWindow(pSub);
    m_pFrame->SelectWorkspaceTab(4, true);
    m_pFrame->LoadMenuBar(4711);
    ASSERT_TRUE(m_pFrame->menuBar()->actions().isEmpty());

    // While a window remains, a null activation changes nothing.
    m_pFrame->OnSubWindowActivated(nullptr);
    EXPECT_EQ(Bar().GetCurrentPage(), 32u);

    pSub->setAttribute(Qt::WA_DeleteOnClose);
    pSub->close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(pArea->subWindowList().isEmpty());
    m_pFrame->OnSubWindowActivated(nullptr);
    EXPECT_EQ(Bar().GetCurrentPage(), 1u);
    EXPECT_FALSE(HasPrintPreviewTab());
    EXPECT_EQ(EnabledPages(), 1u | 32u);
    EXPECT_EQ(m_pFrame->GetWorkspaceKind(), 0);
    const std::vector<std::string> titles = MenuBarTitles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "&File"), titles.end());
}

TEST_F(MainFrameTest, StatusPromptSplitRules)
{
    m_pFrame = MakeFrame();
    CStatusBarMac* pStatus = m_pFrame->GetStatusBarMac(1);
    ASSERT_NE(pStatus, nullptr);
    QToolButton* pPane = pStatus->GetPaneButton(0);
    ASSERT_NE(pPane, nullptr);
    struct Row
    {
        int nID;
        const char* pszExpected;
    };
    const Row rows[] = {
        {57601, "Open an existing document"}, // text before "\n"
        {22433, "Playback &Setup..."},        // no "\n": the whole text
        {99, ""},                             // no text: cleared
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.nID);
        pPane->setText("stale");
        m_pFrame->SetMessageText(row.nID);
        EXPECT_EQ(pPane->text().toStdString(), row.pszExpected);
    }
}

TEST_F(MainFrameTest, GeometryIsStoredOnCloseAndRestoredByTheNextFrame)
{
    m_pFrame = MakeFrame();
    ASSERT_TRUE(m_owner->GetSettingBinary(8346).empty());
    m_pFrame->ShowWithSavedGeometry();
    EXPECT_TRUE(m_pFrame->windowState() & Qt::WindowMaximized);

    m_pFrame->showNormal();
    m_pFrame->setGeometry(60, 70, 640, 480);
    const QRect expected = m_pFrame->geometry();
    m_pFrame->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_owner->GetSettingBinary(8346).empty());
    EXPECT_FALSE(m_owner->GetSettingBinary(8361).empty());

    delete m_pFrame;
    m_pFrame = MakeFrame();
    m_pFrame->ShowWithSavedGeometry();
    EXPECT_FALSE(m_pFrame->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(m_pFrame->geometry().size(), expected.size());

    // A value that cannot be restored gives a maximised window.
    delete m_pFrame;
    m_owner->SetSettingBinary(8346, {1, 2, 3});
    m_pFrame = MakeFrame();
    m_pFrame->ShowWithSavedGeometry();
    EXPECT_TRUE(m_pFrame->windowState() & Qt::WindowMaximized);
}

TEST_F(MainFrameTest, DroppedFilesOpenInOrderAfterTheDrop)
{
    m_pFrame = MakeFrame();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/tmp/a song.mid"), QUrl("https://example.org/remote.mid"),
                  QUrl::fromLocalFile("/tmp/b.enf"), QUrl::fromLocalFile("/tmp/c.tif")});

    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_pFrame, &enter);
    EXPECT_TRUE(enter.isAccepted());

    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_pFrame, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_TRUE(m_app->m_opened.empty()) << "files open only after the drop returns";
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The remote address is skipped, not handed on as an empty path.
    EXPECT_EQ(m_app->m_opened, (std::vector<std::string>{"/tmp/a song.mid", "/tmp/b.enf", "/tmp/c.tif"}));
}

TEST_F(MainFrameTest, DropsThatAreNotCopiesOfUrlsAreIgnored)
{
    m_pFrame = MakeFrame();
    QMimeData urls;
    urls.setUrls({QUrl::fromLocalFile("/tmp/x.mid")});
    QMimeData text;
    text.setText("/tmp/x.mid");

    QDragEnterEvent move(QPoint(1, 1), Qt::MoveAction, &urls, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_pFrame, &move);
    EXPECT_FALSE(move.isAccepted());
    QDragEnterEvent noUrls(QPoint(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_pFrame, &noUrls);
    EXPECT_FALSE(noUrls.isAccepted());

    QDropEvent drop(QPointF(1, 1), Qt::MoveAction, &urls, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_pFrame, &drop);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_app->m_opened.empty());
}

TEST_F(MainFrameTest, ToolButtonsAreFoundInGroupsButNotInsideConsoleWidgets)
{
    m_pFrame = MakeFrame();
    CBVToolBtn* pRedo = Bar().FindToolButton(2, 57644);
    ASSERT_NE(pRedo, nullptr);
    EXPECT_EQ(pRedo->GetCommandID(), 57644u);
    EXPECT_EQ(Bar().FindToolButton(1, 1173), nullptr);
    // The play button is there all the same, inside page 1's console widget.
    bool bPlayOnPage1 = false;
    for (CBVToolBtn* pButton : Bar().GetPageWidget(1)->findChildren<CBVToolBtn*>())
        bPlayOnPage1 = bPlayOnPage1 || pButton->GetCommandID() == 1173;
    EXPECT_TRUE(bPlayOnPage1);
    // Console widgets on pages 1, 2, 4 and 8 and one in the console window.
    EXPECT_EQ(m_pFrame->GetMiniConsole()->GetConsoleWidgets().size(), 5u);
}

TEST_F(MainFrameTest, TabbedViewCommandTogglesSettingAndMdiMode)
{
    m_pFrame = MakeFrame();
    BVQtAction* pAction = BVQtActionManager::Instance()->FindAction(64309);
    ASSERT_NE(pAction, nullptr);
    ASSERT_FALSE(m_owner->GetSettingBool(8350));
    pAction->trigger();
    EXPECT_TRUE(m_owner->GetSettingBool(8350));
    EXPECT_TRUE(IsMdiAreaTabbed(m_pFrame->GetMDIArea()));
    EXPECT_TRUE(pAction->isChecked());
    pAction->trigger();
    EXPECT_FALSE(m_owner->GetSettingBool(8350));
    EXPECT_FALSE(IsMdiAreaTabbed(m_pFrame->GetMDIArea()));
    EXPECT_FALSE(pAction->isChecked());
}

TEST_F(MainFrameTest, MidiDevicesShowsThePlaybackPageWhateverTheDialogAnswers)
{
    m_pFrame = MakeFrame();
    static std::vector<int> notified;
    notified.clear();
    int nDialogRuns = 0;
    MainFrameDialogHooks hooks;
    hooks.runMidiDeviceDialog = [&]() -> INT_PTR {
        ++nDialogRuns;
        return 2;
    };
    MidiConsoleNotifier::NotifyHook oldNotify =
        MidiConsoleNotifier::SetNotifyHook([](IMidiDocument* pDoc, int nCode, LPARAM) {
            EXPECT_EQ(pDoc, nullptr);
            notified.push_back(nCode);
        });
    MainFrameDialogHooks previous = SetMainFrameDialogHooks(hooks);
    ASSERT_EQ(Bar().GetCurrentPage(), 1u);
    m_pFrame->OnMidiDevices();
    SetMainFrameDialogHooks(previous);
    MidiConsoleNotifier::SetNotifyHook(oldNotify);
    EXPECT_EQ(nDialogRuns, 1);
    EXPECT_EQ(Bar().GetCurrentPage(), 8u);
    EXPECT_EQ(notified, std::vector<int>{18});
}

TEST_F(MainFrameTest, ClosingTheNowPlayingWindowStopsTheJukeboxAndReopensThePlaylist)
{
    m_pFrame = MakeFrame();
    int nPlaylistRuns = 0;
    MainFrameDialogHooks hooks = GetMainFrameDialogHooks();
    hooks.runJukeboxDialog = [&nPlaylistRuns](CWnd*) -> INT_PTR {
        ++nPlaylistRuns;
        return 2;
    };
    hooks.floatingJukebox = [](CWnd* pParent, bool bCreate) -> CWnd* {
        return CJukeboxFloating::Instance(bCreate, pParent);
    };
    MainFrameDialogHooks previous = SetMainFrameDialogHooks(hooks);
    CJukebox::Instance(true)->Playlist() = {"one.enf"};
    CJukeboxFloating* pWindow = CJukeboxFloating::Instance(true, m_pFrame);
    ASSERT_NE(pWindow, nullptr);
    // While the window exists the command only raises it.
    m_pFrame->OnJukebox();
    EXPECT_EQ(nPlaylistRuns, 0);
    pWindow->OnCancel();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetMainFrameDialogHooks(previous);
    EXPECT_EQ(CJukeboxFloating::Instance(false, nullptr), nullptr);
    EXPECT_FALSE(CJukebox::IsPlaying());
    EXPECT_EQ(nPlaylistRuns, 1);
    CJukebox::DeleteInstance();
}

TEST_F(MainFrameTest, MiniConsoleToggleFollowsItsShownState)
{
    m_pFrame = MakeFrame();
    BVQtAction* pAction = BVQtActionManager::Instance()->FindAction(32935);
    ASSERT_NE(pAction, nullptr);
    CBVMiniConsole* pConsole = m_pFrame->GetMiniConsole();
    ASSERT_FALSE(pConsole->IsConsoleShown());
    pAction->trigger();
    EXPECT_TRUE(pConsole->IsConsoleShown());
    EXPECT_TRUE(pAction->isChecked());
    m_pFrame->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_owner->GetSettingBool(8362));
}

// A score document that records its transport commands.
class TransportDoc : public CBrevisto4Doc
{
public:
    void OnPlayPause() override { calls.push_back("play-pause"); }
    void OnStop() override { calls.push_back("stop"); }
    void OnRewind() override { calls.push_back("rewind"); }
    std::vector<std::string> calls;
};

// The frame layer's own answer: the active frame's view and its document.
void frameLayerTargets(CWnd* pMainWnd, CommandTargets& targets)
{
    auto* pMain = dynamic_cast<CFrameWnd*>(pMainWnd);
    if (!pMain)
        return;
    CFrameWnd* pFrame = pMain->GetActiveFrame() ? pMain->GetActiveFrame() : pMain;
    targets.pFrame = pFrame;
    if (CView* pView = pFrame->GetActiveView()) {
        targets.pView = pView;
        targets.pDocument = pView->GetDocument();
    }
}

TEST_F(MainFrameTest, TheMiniConsoleTransportRunsTheActiveScoreDocumentsCommands)
{
    m_pFrame = MakeFrame();
    CBVMiniConsole* pConsole = m_pFrame->GetMiniConsole();
    TransportDoc doc;
    BVQtActionManager::SetActiveTargetResolver([&doc](CWnd*, CommandTargets& targets) { targets.pDocument = &doc; });
    pConsole->OnPlay();
    pConsole->OnStop();
    pConsole->OnRewind();
    BVQtActionManager::SetActiveTargetResolver(&frameLayerTargets);
    EXPECT_EQ(doc.calls, (std::vector<std::string>{"play-pause", "stop", "rewind"}));
    // Without an active score document nothing runs.
    pConsole->OnPlay();
    EXPECT_EQ(doc.calls.size(), 3u);
}

} // namespace

namespace {

TEST_F(MainFrameTest, WelcomeRunsOnlyWhileSetting82IsOnAndTaskWindowAlways)
{
    m_pFrame = MakeFrame();
    std::vector<std::string> shown;
    DoModalAnswerHook previous = SetDoModalAnswerHook([&](CDialog& dialog) {
        shown.emplace_back(dynamic_cast<CWelcomeDlg*>(&dialog) ? "welcome"
                           : dynamic_cast<CTaskDlg*>(&dialog) ? "task"
                                                               : "other");
        dialog.EndDialog(2);
    });
    m_owner->SetSettingBool(82, FALSE);
    m_pFrame->ShowWelcome();
    EXPECT_TRUE(shown.empty());
    m_owner->SetSettingBool(82, TRUE);
    m_pFrame->ShowWelcome();
    m_pFrame->OnTaskWindow();
    SetDoModalAnswerHook(previous);
    EXPECT_EQ(shown, (std::vector<std::string>{"welcome", "task"}));
    // Cancel keeps the welcome dialog for the next start.
    EXPECT_TRUE(m_owner->GetSettingBool(82));
}

} // namespace
