/*
 * Runs the main window, which is a Qt main window and the framework's MDI frame in one object. The
 * constructor attaches the window to itself, builds the central MDI area and publishes service
 * adapters through which other code reaches the frame; OnCreate then adds the tab bar, the mini
 * console and the palettes. Activating a sub-window is passed on to the frames, and when none is
 * left the no-document workspace returns. The workspace kind decides which tab pages are enabled.
 * Command handlers mostly forward to the console, playback or settings, and the destructor takes
 * back the global registrations.
 */
#include "MainFrame.h"

#include "AppServices.h"
#include "BVToolBtn.h"
#include "BlueTabBar.h"
#include "Brevisto4App.h"
#include "DocumentClasses.h"
#include "Logging.h"
#include "MIDI/Playback/PlaybackSettings.h"
#include "MenuTable.h"
#include "PaletteMainWindow.h"
#include "PaletteToolManager.h"
#include "Score/Model/Properties.h"
#include "TaskDlg.h"
#include "Themes.h"
#include "WelcomeDlg.h"

#include "AfxGlobals.h"
#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "BVQtWidgets.h"
#include "CmdUI.h"
#include "Document/Document.h"
#include "Menu.h"
#include "ScreenUtilities.h"
#include "StatusBar.h"
#include "View.h"
#include "Win/DynamicDataExchange.h"

#include <QScreen>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QUrl>

#include <string>

namespace bv {

IMPLEMENT_DYNAMIC(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMDIClientWnd, CWnd)
    ON_MESSAGE(WM_MDIDESTROY, OnMDIDestroy)
END_MESSAGE_MAP()

LRESULT CMDIClientWnd::OnMDIDestroy(WPARAM wParam, LPARAM)
{
    // wParam carries the child's handle. The cast gives null when no MDI child object belongs to
    // it, and the message is then ignored.
    if (auto* pChild = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandlePermanent(reinterpret_cast<HWND>(wParam))))
        pChild->DestroyWindow();
    return 0;
}

namespace mainframe_detail {

// Page masks of the workspaces.
constexpr UINT kAllPages = 0xFFFF;
// Each bit is a tab page. Here 2, 4, 8 and 16 are clear, so of the six pages filled in
// FillTabBarPages only 1 and 32 are enabled.
constexpr UINT kNoDocumentPages = 0xFFE1;
// Only bit 16 is clear.
constexpr UINT kScorePages = 0xFFEF;
// Bits 2, 4 and 16 are clear, so page 8 stays enabled.
constexpr UINT kMidiPages = 0xFFE9;
// Bits 2, 4 and 8 are clear, so page 16 stays enabled.
constexpr UINT kImagePages = 0xFFF1;

IPropertiesOwner* Settings()
{
    return GetGlobalApp();
}

BOOL SettingBool(UINT nId)
{
    // Without a settings owner reads give FALSE; SetSettingBool drops the write in the same case.
    IPropertiesOwner* p = Settings();
    return p ? p->GetSettingBool(nId) : FALSE;
}

void SetSettingBool(UINT nId, BOOL bValue)
{
    if (IPropertiesOwner* p = Settings())
        p->SetSettingBool(nId, bValue);
}

// Geometry is saved as char while the settings take unsigned bytes. The bit pattern is kept: -1
// becomes 255, and ShowWithSavedGeometry converts it back.
std::vector<std::uint8_t> ToBytes(const std::vector<char>& data)
{
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

// The framework's view of the main window.
class Services : public MainFrameServices
{
public:
    // Borrows the frame. The frame owns this adapter and unregisters it in its destructor, so the
    // pointer holds for as long as the adapter is installed.
    explicit Services(CMainFrame* pFrame) : m_pFrame(pFrame) {}

    void SetMessageText(UINT nID) override { m_pFrame->SetMessageText(static_cast<int>(nID)); }
    void LoadMenuBar(UINT nIDResource) override { m_pFrame->LoadMenuBar(static_cast<int>(nIDResource)); }
    void SetStatusBarWidget(QWidget* pStatusBar) override { m_pFrame->SetStatusBarWidget(pStatusBar); }
    int OpenUndoRedoDropDown(UINT nID) override
    {
        CView* pView = GetCurrentView();
        if (!pView || !pView->GetDocument())
            return 0;
        // ShowUndoRedoList can return without showing anything, for instance when the current page
        // lacks the button, so the answer is read from the list window itself.
        m_pFrame->ShowUndoRedoList(static_cast<int>(nID), pView);
        return m_pFrame->GetUndoRedoList()->IsWindowVisible() ? 1 : 0;
    }
    QAbstractItemModel* GetToolSearchModel() override { return m_pFrame->GetToolSearchModel(); }
    CView* GetCurrentView() override
    {
        // Null when there is no active frame or that frame has no active view; callers must test
        // for it.
        CFrameWnd* pFrame = m_pFrame->GetActiveFrame();
        return pFrame ? pFrame->GetActiveView() : nullptr;
    }

private:
    CMainFrame* m_pFrame;
};

// The main window as the palettes see it.
class PaletteServices : public IPaletteMainWindow
{
public:
    explicit PaletteServices(CMainFrame* pFrame) : m_pFrame(pFrame) {}

    CPaletteSelectorDlg* GetPaletteSelectorDlg() override { return m_pFrame->GetPaletteSelectorDlg(); }
    void ShowPaletteSelector(bool bShow) override { m_pFrame->ShowPaletteSelector(bShow); }
    void ShowWorkspacePage(UINT nPageBit) override
    {
        // The tab bar is made in OnCreate, so a request that comes earlier is dropped.
        if (CBlueTabBar* pBar = m_pFrame->GetTabBar())
            pBar->SetCurrentPage(nPageBit);
    }

private:
    CMainFrame* m_pFrame;
};

// Set by RegisterCommands and shared by all main windows of the process. The constructor reads it
// to see whether the registry has already run our registration.
bool g_bCommandsRegistered = false;

} // namespace mainframe_detail

// ---------------------------------------------------------------------------
// Construction and life

CMainFrame::CMainFrame() : QMainWindow(nullptr, Qt::WindowFlags()), m_undoRedoList(nullptr)
{
    // SetupUi stores its widgets in this record, so it must exist first.
    m_pUi = std::make_unique<UiRecord>();

    m_undoRedoList.Create(CDialogUndoRedo::IDD, this);
    m_undoRedoList.ShowWindow(0);
    m_undoRedoList.SetOwner(this);

    // The window object's widget is the main window itself; the object is
    // the module's main window from now on.
    Attach(this);
    m_bOwnsWidget = true;
    AfxGetModuleState()->m_pMainWnd = this;

    // Creates the MDI area that the signal connection and the settings below use.
    SetupUi();

    // OnCreate dereferences this when it enables DDE, so it is made here, ahead of that call.
    m_pDdeAtoms = std::make_unique<DdeAtoms>();

    QObject::connect(m_pUi->mdiArea, &QMdiArea::subWindowActivated, this,
                     [this](QMdiSubWindow* pSub) { OnSubWindowActivated(pSub); });

    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    // Keeps Qt from opening the main window's own popup for tool bars and docks on a right click.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAcceptDrops(true);
    m_pUi->mdiArea->setActivationOrder(QMdiArea::StackingOrder);

    if (res::CTheme* pTheme = res::GetCurrentTheme())
        statusBar()->setStyleSheet(pTheme->StatusBarStyleSheet());

    m_pServices = std::make_unique<mainframe_detail::Services>(this);
    // The previous services are remembered, here and for the palettes below, so that the
    // destructor can put them back.
    m_pPreviousServices = SetMainFrameServices(m_pServices.get());
    m_undoRedoList.m_pMainFrame = m_pServices.get();
    m_pPaletteServices = std::make_unique<mainframe_detail::PaletteServices>(this);
    m_pPreviousPaletteServices = SetPaletteMainWindow(m_pPaletteServices.get());
    RegisterToolSearchField();

    // The registration function is handed over once per process, before Instance() below, so that
    // a registry created by that call already includes the commands of this class.
    static bool s_bSlotSet = false;
    if (!s_bSlotSet) {
        s_bSlotSet = true;
        BVQtActionManager::SetRegistrationFunction(CommandRegistrationSlot::MainFrame, &CMainFrame::RegisterCommands);
    }
    BVQtActionManager::Instance();
    // A registry made before the first main window ran its registrations
    // without ours.
    if (!mainframe_detail::g_bCommandsRegistered)
        RegisterCommands();
}

CMainFrame::~CMainFrame()
{
    // The menu bar refers to the cached menus, so it is emptied before they are deleted.
    if (QMenuBar* pBar = menuBar())
        pBar->clear();
    // The frame owns every menu that GetMenu loaded; pointers handed out earlier are invalid from
    // here on.
    for (auto& entry : m_menuCache) {
        for (CMenu* pMenu : entry.second)
            delete pMenu;
    }
    m_menuCache.clear();
    m_pDdeAtoms.reset();
    m_trackedDialogs.clear();

    // Restored only while ours are still installed. If something else has been set since, it stays
    // in place.
    if (GetMainFrameServices() == m_pServices.get())
        SetMainFrameServices(m_pPreviousServices);
    // The undo list borrowed the service adapter, so it lets go of it before its window is
    // destroyed below.
    m_undoRedoList.m_pMainFrame = nullptr;
    if (GetPaletteMainWindow() == m_pPaletteServices.get())
        SetPaletteMainWindow(m_pPreviousPaletteServices);
    PaletteToolManager::Instance()->ReleasePalettes();

    // The same rule as for the services: a scan view that someone else has set since is left
    // alone.
    if (GetScanViewWindow() == &m_scanView)
        SetScanViewWindow(m_pPreviousScanView);
    m_zoomWnd.DestroyWindow();
    m_miniConsole.DestroyWindow();
    delete m_pPaletteSelector;
    m_pPaletteSelector = nullptr;
    m_undoRedoList.DestroyWindow();

    // Cleared so that AfxGetMainWnd and Get do not return an object in destruction.
    if (AfxGetModuleState()->m_pMainWnd == this)
        AfxGetModuleState()->m_pMainWnd = nullptr;
    // The widget is this object: the window part must not delete it again.
    m_bOwnsWidget = false;
    Detach();
}

CMainFrame* CMainFrame::Get()
{
    // Null when there is no main window or when it is of another class, so callers must test the
    // result.
    return dynamic_cast<CMainFrame*>(AfxGetMainWnd());
}

void CMainFrame::SetupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CMainFrame"));
    resize(840, 583);
    // Parents own their children in Qt: the central widget belongs to the frame, and the layout
    // and the MDI area belong to the central widget. The raw pointers in the record are therefore
    // never deleted here.
    m_pUi->centralwidget = new QWidget(this);
    m_pUi->centralwidget->setObjectName(QStringLiteral("centralwidget"));
    m_pUi->horizontalLayout = new QHBoxLayout(m_pUi->centralwidget);
    m_pUi->horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_pUi->mdiArea = new BVQtMdiArea(m_pUi->centralwidget);
    m_pUi->mdiArea->setObjectName(QStringLiteral("mdiArea"));
    m_pUi->mdiArea->setFrameShape(QFrame::StyledPanel);
    m_pUi->mdiArea->setFrameShadow(QFrame::Raised);
    m_pUi->horizontalLayout->addWidget(m_pUi->mdiArea);
    setCentralWidget(m_pUi->centralwidget);
    m_pUi->statusbar = new QStatusBar(this);
    m_pUi->statusbar->setObjectName(QStringLiteral("statusbar"));
    setStatusBar(m_pUi->statusbar);
    setWindowTitle(QString());
    // Matches slots to children by object name, so it has to follow the naming above.
    QMetaObject::connectSlotsByName(this);
}

// ---------------------------------------------------------------------------
// Framework side

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    return CMDIFrameWnd::PreCreateWindow(cs);
}

// Reports the work area of the primary screen, not the inside of this window. Code that lays
// something out by this rectangle gets screen coordinates.
void CMainFrame::GetClientRect(LPRECT lpRect) const
{
    GetPrimaryScreenWorkArea(lpRect);
}

BOOL CMainFrame::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    // Repeats the constructor's attachment, so the window object is bound to this widget before
    // the base class loads the frame.
    Attach(this);
    m_bOwnsWidget = true;
    return CMDIFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext);
}

QMdiArea* CMainFrame::GetMDIClient() const
{
    return GetMDIArea();
}

QMdiArea* CMainFrame::GetMDIArea() const
{
    return m_pUi ? m_pUi->mdiArea : nullptr;
}

void CMainFrame::ShowWithSavedGeometry()
{
    std::vector<char> geometry;
    if (IPropertiesOwner* p = mainframe_detail::Settings()) {
        // The same setting that OnClose writes. With no settings owner or no stored bytes,
        // geometry stays empty and the maximised start below applies.
        const std::vector<std::uint8_t>& stored = p->GetSettingBinary(8346);
        geometry.assign(stored.begin(), stored.end());
    }
    // Stored bytes that RestoreGeometry refuses lead to the maximised start as well.
    if (!geometry.empty() && RestoreGeometry(geometry)) {
        show();
        return;
    }
    // Without a window manager a maximised state has no effect; the window
    // still takes the screen's available area.
    if (QScreen* pScreen = screen())
        setGeometry(pScreen->availableGeometry());
    showMaximized();
}

// The order matters: the tab bar and the mini console must exist before the pages are filled,
// because the pages take buttons and a console widget from them, and the workspace can be set only
// once the pages are there.
int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    (void)lpCreateStruct;
    DDEEnable(*m_pDdeAtoms, this);

    m_pTabBar = new CBlueTabBar(this);
    addToolBar(Qt::TopToolBarArea, m_pTabBar);

    m_miniConsole.Create(static_cast<UINT>(-1), nullptr);
    m_zoomWnd.Create(static_cast<UINT>(-1), nullptr);
    // The previous scan view is kept for the destructor to restore.
    m_pPreviousScanView = SetScanViewWindow(&m_scanView);

    FillTabBarPages();

    PaletteToolManager::Instance()->CreatePalettes(this);
    PaletteToolManager::Instance()->LoadLastUsed();

    // -1 is none of the recorded kinds, so no workspace counts as current until the next call sets
    // one.
    m_nWorkspaceKind = -1;
    SetNoDocumentWorkspace();
    m_miniConsole.SetControlsEnabled(FALSE);

    // A selector left from an earlier call is deleted first, so a repeated OnCreate does not leak
    // it.
    delete m_pPaletteSelector;
    m_pPaletteSelector = new CPaletteSelectorDlg(this);
    m_pPaletteSelector->Create(static_cast<UINT>(-1), this);

    PaletteToolManager::Instance()->FillLastUsedBar(true);
    BVQtActionManager::Instance()->UpdateAllActions();

    InstallEventFilter({static_cast<int>(QEvent::Close), static_cast<int>(QEvent::Show)});
    return 0;
}

void CMainFrame::FillTabBarPages()
{
    // Called by the page filler with the page as parent, so the console's controls are built
    // inside that page.
    auto makeConsole = [this](QWidget* pPage) { return m_miniConsole.CreateConsoleWidget(pPage); };
    for (UINT nPage : {1u, 2u, 4u, 8u, 16u, 32u})
        FillBlueTabPage(*m_pTabBar, nPage, makeConsole);
    // Looked up only after page 16 has its buttons.
    m_pLineWidthButton = m_pTabBar->FindToolButton(16, 33194);
}

void CMainFrame::OnShowWindow(BOOL bShow, UINT nStatus)
{
    (void)nStatus;
    // Brings back the console state that OnClose stored under the same number. Hiding the window
    // changes nothing.
    if (bShow)
        m_miniConsole.ShowConsole(mainframe_detail::SettingBool(8362) != FALSE);
}

void CMainFrame::OnTimer(UINT_PTR nIDEvent)
{
    (void)nIDEvent;
}

BOOL CMainFrame::PreTranslateMessage(MSG* pMsg)
{
    (void)pMsg;
    // FALSE tells the framework that the message was not used up here and should be dispatched as
    // usual.
    return FALSE;
}

void CMainFrame::OnClose()
{
    // All state is saved before the base class handles the close, while the console and the frame
    // can still report it.
    PaletteToolManager::Instance()->SaveLastUsed();
    if (IPropertiesOwner* p = mainframe_detail::Settings()) {
        p->SetSettingBool(8362, m_miniConsole.IsConsoleShown() ? TRUE : FALSE);
        p->SetSettingBinary(8361, mainframe_detail::ToBytes(m_miniConsole.SaveGeometry()));
        p->SetSettingBinary(8346, mainframe_detail::ToBytes(SaveGeometry()));
    }
    CMDIFrameWnd::OnClose();
}

// ---------------------------------------------------------------------------
// Accessors

void CMainFrame::ShowPaletteSelector(bool bShow)
{
    // Does nothing until OnCreate has made the selector and its window.
    if (m_pPaletteSelector && m_pPaletteSelector->m_hWnd)
        m_pPaletteSelector->ShowWindow(bShow ? 5 : 0);
}

CToolSearchModel* CMainFrame::GetToolSearchModel()
{
    // Built on first request; later calls return the same model.
    if (!m_pToolSearchModel)
        m_pToolSearchModel = new CToolSearchModel(this);
    return m_pToolSearchModel;
}

CRect CMainFrame::GetVoiceButtonRect()
{
    return m_pTabBar ? m_pTabBar->GetVoiceButtonRect() : CRect(0, 0, 0, 0);
}

void CMainFrame::UpdateVoiceButtons(int nVoice, bool bModeFlag)
{
    if (m_pTabBar)
        m_pTabBar->UpdateVoiceButtons(nVoice, bModeFlag);
}

// ---------------------------------------------------------------------------
// Menus and status bar

std::vector<CMenu*> CMainFrame::GetMenu(UINT nIDMenu)
{
    const int nKey = static_cast<int>(nIDMenu);
    // Loaded once per resource number, and an empty result is remembered too. The caller gets a
    // copy of the pointer list, but the menus still belong to the cache and must not be deleted.
    auto it = m_menuCache.find(nKey);
    if (it == m_menuCache.end()) {
        const QList<CMenu*> menus = LoadMenuTable(nIDMenu);
        it = m_menuCache.emplace(nKey, std::vector<CMenu*>(menus.begin(), menus.end())).first;
    }
    return it->second;
}

void CMainFrame::LoadMenuBar(int nIDMenu)
{
    QMenuBar* pBar = menuBar();
    // QMenuBar::clear takes the entries out without deleting the menus, so a cached menu can be
    // added again after another bar was shown.
    pBar->clear();
    for (CMenu* pMenu : GetMenu(static_cast<UINT>(nIDMenu)))
        pBar->addMenu(pMenu);
}

void CMainFrame::SetStatusBarWidget(QWidget* pWidget)
{
    if (!pWidget)
        return;
    CStatusBarMac::InstallInMainWindow(this, pWidget);
}

void CMainFrame::SetMessageText(int nID)
{
    CString text;
    // Zero, a negative number or an empty string leaves status empty, and the pane below is then
    // blanked. Only the status half of the prompt is used here; the tooltip half is dropped.
    if (nID > 0)
        text.LoadString(static_cast<UINT>(nID));
    QString status;
    QString tooltip;
    if (!text.IsEmpty())
        SplitCommandPrompt(QString::fromUtf8(text.GetString()), status, tooltip);
    CFrameWnd* pFrame = GetActiveFrame();
    if (pFrame && pFrame->m_pStatusBar)
        pFrame->m_pStatusBar->SetPaneText(0, status.toUtf8().constData(), TRUE);
}

// ---------------------------------------------------------------------------
// Workspace

void CMainFrame::SetNoDocumentWorkspace()
{
    if (!m_pTabBar)
        return;
    // Switching all pages off first lets the second mask alone decide which are enabled. Unlike
    // SelectWorkspaceTab, this has no print preview guard, so it also leaves the preview.
    m_pTabBar->EnablePages(mainframe_detail::kAllPages, false);
    m_pTabBar->ShowPage(32, false);
    m_pTabBar->SetCurrentPage(1);
    m_pTabBar->EnablePages(mainframe_detail::kNoDocumentPages, true);
    m_nWorkspaceKind = kWorkspaceNoDocument;
}

void CMainFrame::SelectWorkspaceTab(int nKind, bool bForce)
{
    using namespace mainframe_detail;
    // In print preview an unforced switch to a score is ignored, so activating a score view does
    // not close the preview page. Leaving it for a score takes bForce or a step through another
    // kind.
    if (!bForce && m_nWorkspaceKind == kWorkspacePrintPreview && (nKind == kWorkspaceScore || nKind == kWorkspaceScoreAlt))
        return;
    if (!m_pTabBar)
        return;
    m_pTabBar->EnablePages(kAllPages, false);
    switch (nKind) {
    case kWorkspaceNoDocument:
        m_pTabBar->ShowPage(32, false);
        m_pTabBar->SetCurrentPage(1);
        m_pTabBar->EnablePages(kNoDocumentPages, true);
        break;
    case kWorkspaceScore:
    case kWorkspaceScoreAlt:
        m_pTabBar->ShowPage(32, false);
        m_pTabBar->SetCurrentPage(2);
        m_pTabBar->EnablePages(kScorePages, true);
        break;
    case kWorkspaceMidi:
        m_pTabBar->ShowPage(32, false);
        m_pTabBar->SetCurrentPage(8);
        m_pTabBar->EnablePages(kMidiPages, true);
        break;
    case kWorkspacePageImage:
        m_pTabBar->ShowPage(32, false);
        m_pTabBar->SetCurrentPage(16);
        m_pTabBar->EnablePages(kImagePages, true);
        break;
    case kWorkspacePrintPreview:
        // The one workspace that shows page 32; each other branch hides it again.
        m_pTabBar->ShowPage(32, true);
        m_pTabBar->SetCurrentPage(32);
        m_pTabBar->EnablePages(kNoDocumentPages, true);
        break;
    // An unknown kind enables all pages and leaves the current page as it is.
    default:
        m_pTabBar->ShowPage(32, false);
        m_pTabBar->EnablePages(kAllPages, true);
        break;
    }
    // Only 0 to 5 are recorded. A call with 7 takes the default branch above, and the kind
    // remembered before it remains.
    if (nKind != m_nWorkspaceKind && nKind >= 0 && nKind <= 5)
        m_nWorkspaceKind = nKind;
}

void CMainFrame::SwitchWorkspaceForView(int nViewKind, bool bFlag)
{
    int nKind = 0;
    switch (nViewKind) {
    case kViewKindScore:
        nKind = bFlag ? kWorkspaceScoreAlt : kWorkspaceScore;
        break;
    case kViewKindMidi:
        nKind = kWorkspaceMidi;
        break;
    case kViewKindPageImage:
        nKind = kWorkspacePageImage;
        break;
    default:
        // A view of another kind leaves the tabs alone and only turns the console controls off.
        m_miniConsole.SetControlsEnabled(FALSE);
        return;
    }
    SelectWorkspaceTab(nKind, false);
    // Controls are off for page images and on for scores and MIDI. This runs even when the preview
    // guard made the call above do nothing.
    m_miniConsole.SetControlsEnabled(nKind != kWorkspacePageImage ? TRUE : FALSE);
}

void CMainFrame::OnSubWindowActivated(QMdiSubWindow* pSubWindow)
{
    QMdiArea* pArea = GetMDIArea();
    if (!pArea)
        return;
    const QList<QMdiSubWindow*> history = pArea->subWindowList(QMdiArea::ActivationHistoryOrder);
    // A null sub-window while others remain does not mean that the last document has closed, so
    // the workspace is kept.
    if (!pSubWindow && !history.isEmpty())
        return;

    CFrameWnd* pActive = GetActiveFrame();
    // GetActiveFrame may return the main window itself, which has no child activation to pass on.
    if (pActive && pActive != this) {
        CFrameWnd* pPrevious = nullptr;
        // The history ends with the newest entry, so the one before it was active until now: with
        // A, B and C, where C has just been activated, index 3 - 2 = 1 gives B.
        if (history.size() > 1)
            pPrevious = CFrameWnd::FromWidget(history.at(history.size() - 2));
        // The old frame is deactivated before the new one is activated, so two frames are not
        // active at once.
        if (pPrevious)
            pPrevious->OnActivate(0, nullptr, FALSE);
        pActive->OnActivate(1, pPrevious, FALSE);
    }

    // No sub-window is left, so tabs and menu bar go back to their no-document state.
    if (!pSubWindow) {
        SetNoDocumentWorkspace();
        LoadMenuBar(128);
    }
}

void CMainFrame::CancelTrackedDialogs()
{
    // Works on a copy, because ending a dialog may change the tracked list during the loop.
    const std::vector<CDialog*> dialogs = m_trackedDialogs;
    for (CDialog* pDialog : dialogs) {
        if (pDialog)
            pDialog->EndDialog(2);
    }
}

// ---------------------------------------------------------------------------
// Commands

void CMainFrame::RegisterCommands()
{
    // Set whether the registry or the constructor makes the call, which keeps the constructor from
    // registering a second time.
    mainframe_detail::g_bCommandsRegistered = true;
    CommandRegistrationsOf<CMainFrame> reg(CommandTargetMainWindow);
    reg.On(64309, &CMainFrame::OnTabbedView, &CMainFrame::OnUpdateTabbedView);
    reg.On(32935, &CMainFrame::OnToggleMiniConsole, &CMainFrame::OnUpdateToggleMiniConsole);
    reg.On(22452, &CMainFrame::OnMidiEcho, &CMainFrame::OnUpdateMidiEcho);
    reg.On(22433, &CMainFrame::OnMidiDevices);
    // Commands that stay enabled and unchecked here.
    for (int nID : {32799, 59392, 32838, 32929})
        reg.On(nID, std::function<void(CMainFrame*)>([](CMainFrame*) {}),
               std::function<void(CMainFrame*, CCmdUI*)>([](CMainFrame*, CCmdUI*) {}));
    reg.On(32899, &CMainFrame::OnTaskWindow);
    // The three transport commands share one update handler, which passes the state question to
    // the mini console.
    reg.On(1173, &CMainFrame::OnPlayPause, &CMainFrame::OnUpdateTransport);
    reg.On(1172, &CMainFrame::OnStop, &CMainFrame::OnUpdateTransport);
    reg.On(1171, &CMainFrame::OnToBeginning, &CMainFrame::OnUpdateTransport);
    reg.On(32809, &CMainFrame::OnVstEditor, &CMainFrame::OnUpdateVstEditor);
    reg.On(22444, &CMainFrame::OnMidiPanic);
    reg.On(22445, &CMainFrame::OnJukebox);
    reg.On(64780, &CMainFrame::OnFocusSearch);
    RegisterPaletteCommands();
}

void CMainFrame::OnTabbedView()
{
    // Only flips the stored setting. The MDI area follows when OnUpdateTabbedView next runs.
    mainframe_detail::SetSettingBool(8350, mainframe_detail::SettingBool(8350) ? FALSE : TRUE);
}

void CMainFrame::OnUpdateTabbedView(CCmdUI* pCmdUI)
{
    const BOOL bTabbed = mainframe_detail::SettingBool(8350);
    if (pCmdUI)
        pCmdUI->SetCheck(bTabbed ? 1 : 0);
    QMdiArea* pArea = GetMDIArea();
    // Applies the setting when the area differs from it, also when pCmdUI is null. Both sides are
    // compared with FALSE first, since any nonzero BOOL means true; an area that already agrees is
    // left untouched.
    if (pArea && (IsMdiAreaTabbed(pArea) != FALSE) != (bTabbed != FALSE))
        SetMdiTabbedMode(pArea, bTabbed);
}

void CMainFrame::OnToggleMiniConsole()
{
    m_miniConsole.ShowConsole(!m_miniConsole.IsConsoleShown());
    BVQtAction* pConsole = BVQtActionManager::Instance()->FindAction(32872);
    // Triggers the other action only when the console has just been shown while that action was
    // checked; hiding the console leaves it alone.
    if (pConsole && pConsole->isChecked() && m_miniConsole.IsConsoleShown())
        pConsole->trigger();
}

void CMainFrame::OnUpdateToggleMiniConsole(CCmdUI* pCmdUI)
{
    if (pCmdUI)
        pCmdUI->SetCheck(m_miniConsole.IsConsoleShown() ? 1 : 0);
}

void CMainFrame::OnMidiEcho()
{
    const bool bEcho = !GetMidiThru();
    // The flag is stored before echo starts or stops, so code that reads it during the change sees
    // the new state.
    SetMidiThru(bEcho);
    CMidiPlayback::GetOrCreate();
    if (bEcho)
        StartMidiEcho();
    else
        StopMidiEcho();
}

void CMainFrame::OnUpdateMidiEcho(CCmdUI* pCmdUI)
{
    if (pCmdUI)
        pCmdUI->SetCheck(GetMidiThru() ? 1 : 0);
}

void CMainFrame::OnMidiDevices()
{
    // Playback is stopped before the device dialog opens. What follows the dialog runs however it
    // was closed, as its result is not read.
    if (CMidiPlayback* pPlayback = CMidiPlayback::GetOrCreate())
        pPlayback->Stop();
    RunMidiDeviceDialog();
    if (m_pTabBar)
        m_pTabBar->SetCurrentPage(8);
    NotifyMidiConsole(nullptr, 18, 0);
    if (CNativeSoundsDevice* pHost = GetVstEditorHost())
        pHost->ShowEditor(0);
}

void CMainFrame::OnPlaybackSetup()
{
    const INT_PTR nResult = RunPlaybackSetupDialog();
    CNativeSoundsDevice* pVst = NativeSoundsPlayer::GetDevice(kVstDeviceSlot);
    // A restart needs both result 1 and a device in the slot. All other outcomes, result 1 without
    // a device included, update the score measures instead.
    if (nResult == 1 && pVst) {
        pVst->Stop();
        pVst->Start();
        return;
    }
    if (CBrevisto4App* pApp = GetBrevistoApp())
        pApp->UpdateAllScoreMeasures();
}

void CMainFrame::OnVstEditor()
{
    CNativeSoundsDevice* pHost = GetVstEditorHost();
    if (!pHost)
        return;
    if (pHost->IsEditorVisible(0))
        pHost->HideEditor(0);
    else
        pHost->ShowEditor(0);
}

void CMainFrame::OnUpdateVstEditor(CCmdUI* pCmdUI)
{
    if (!pCmdUI)
        return;
    // The command is enabled by the device in the slot, while the check mark depends on the editor
    // host, which may be null even then.
    const bool bDevice = NativeSoundsPlayer::GetDevice(kVstDeviceSlot) != nullptr;
    pCmdUI->Enable(bDevice ? TRUE : FALSE);
    if (bDevice) {
        CNativeSoundsDevice* pHost = GetVstEditorHost();
        pCmdUI->SetCheck(pHost && pHost->IsEditorVisible(0) ? 1 : 0);
    }
}

void CMainFrame::OnMidiPanic()
{
    if (CMidiPlayback* pPlayback = CMidiPlayback::GetOrCreate())
        pPlayback->Stop();
    // Sent also when there is no playback object to stop.
    AllNotesOff();
}

void CMainFrame::OnJukebox()
{
    // A floating jukebox that is already there is brought to the front, and the dialog is not run.
    if (CWnd* pJukebox = GetFloatingJukebox(this, false)) {
        if (QWidget* pWidget = pJukebox->m_hWnd) {
            pWidget->raise();
            pWidget->activateWindow();
        }
        return;
    }
    // Result 1 asks for the floating window, which is requested with true this time and then
    // shown.
    if (RunJukeboxDialog(this) == 1) {
        if (CWnd* pJukebox = GetFloatingJukebox(this, true))
            pJukebox->ShowWindow(5);
    }
}

void CMainFrame::OnFocusSearch()
{
    QStatusBar* pBar = statusBar();
    if (!pBar)
        return;
    // Found by object name among the direct children. Until a status bar widget of that name is
    // installed, the command does nothing.
    auto* pStatus = pBar->findChild<CStatusBarMac*>(QStringLiteral("CStatusBarMac"), Qt::FindDirectChildrenOnly);
    if (pStatus)
        pStatus->FocusSearch();
}

void CMainFrame::OnUpdateTransport(CCmdUI* pCmdUI)
{
    m_miniConsole.OnUpdatePlaybackCommand(pCmdUI);
}

void CMainFrame::OnPlayPause()
{
    m_miniConsole.OnPlay();
}

void CMainFrame::OnStop()
{
    m_miniConsole.OnStop();
}

void CMainFrame::OnToBeginning()
{
    m_miniConsole.OnRewind();
}

void CMainFrame::ShowUndoRedoList(int nCommand, CView* pView)
{
    CDocument* pDoc = pView ? pView->GetDocument() : nullptr;
    if (!pDoc)
        return;
    // Only these two commands have a list; any other number is ignored.
    if (nCommand != 57643 && nCommand != 57644)
        return;
    if (!m_pTabBar)
        return;
    // Searched on the current page only, because the list is placed against a visible button.
    CBVToolBtn* pButton = m_pTabBar->FindToolButton(m_pTabBar->GetCurrentPage(), static_cast<UINT>(nCommand));
    if (!pButton)
        return;
    const QPoint topLeft = pButton->mapToGlobal(QPoint(0, 0));
    // In screen coordinates, with right and bottom one past the button: one at 100, 40 that is 30
    // wide and 24 high gives 100, 40, 130, 64.
    const CRect buttonRect(topLeft.x(), topLeft.y(), topLeft.x() + pButton->width(), topLeft.y() + pButton->height());
    m_undoRedoList.ShowFor(pDoc, static_cast<UINT>(nCommand), buttonRect);
}

void CMainFrame::ShowWelcome()
{
    // The setting is read before the dialog and rewritten from its answer afterwards. Without a
    // settings owner it reads as FALSE and no dialog appears.
    if (!mainframe_detail::SettingBool(82))
        return;
    CWelcomeDlg dlg(nullptr);
    dlg.DoModal();
    mainframe_detail::SetSettingBool(82, dlg.GetShowAgain() ? TRUE : FALSE);
}

void CMainFrame::OnTaskWindow()
{
    CTaskDlg dlg(nullptr);
    dlg.DoModal();
}

void CMainFrame::OnOfferRecovery()
{
    if (CBrevisto4App* pApp = GetBrevistoApp())
        pApp->OfferRecoveryFiles();
}

// ---------------------------------------------------------------------------
// Drag and drop

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // Only a proposed copy that carries URLs is accepted. dropEvent repeats the test, as the
    // proposal can change before the drop.
    if (event->proposedAction() == Qt::CopyAction && event->mimeData() && event->mimeData()->hasUrls()) {
        event->setDropAction(event->proposedAction());
        event->accept();
    } else {
        event->ignore();
    }
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    if (event->proposedAction() != Qt::CopyAction || !event->mimeData() || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->setDropAction(event->proposedAction());
    event->accept();
    for (const QUrl& url : event->mimeData()->urls()) {
        // Only local files can be opened; anything else would reach the
        // opening code as an empty path.
        const QString path = url.toLocalFile();
        if (path.isEmpty()) {
            BV_LOG(INFO) << "dropped item is not a local file: " << url.toString().toStdString();
            continue;
        }
        const QByteArray utf8 = path.toUtf8();
        // Opening is posted, so the drop handler can return before a document loads. The task
        // holds its own copy of the path, because utf8 is gone when it runs, and it looks up the
        // application only then.
        PostTask([strPath = std::string(utf8.constData(), static_cast<size_t>(utf8.size()))]() {
            if (CWinApp* pApp = AfxGetApp())
                pApp->OpenDocumentFile(strPath.c_str());
        });
    }
}

} // namespace bv
