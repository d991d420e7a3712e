// The program's one top-level window: a Qt main window that is at the same
// time the framework's MDI frame. It holds the MDI area, the menu bar of the
// active frame, the status bar, the workspace tab bar, the palette bars and
// the companion windows (undo list, mini console, Scan View Window, palette
// selector).
#pragma once

#include "AfxGeometry.h"
#include "MDIFrameWnd.h"
#include "MainFrameServices.h"
#include "MainFrameSeams.h"
#include "MIDI/Dialogs/MiniConsole.h"
#include "PaletteSelectorDlg.h"
#include "ToolSearch.h"
#include "UndoRedoDropDown.h"
#include "ZoomWnd.h"

#include <QMainWindow>

#include <map>
#include <memory>
#include <vector>

class QDragEnterEvent;
class QDropEvent;
class QHBoxLayout;
class QMdiArea;
class QMdiSubWindow;
class QStatusBar;
class QWidget;

namespace bv {

class BVQtMdiArea;
class IPaletteMainWindow;
class CBlueTabBar;
class CBVToolBtn;
class CMenu;
class CView;
struct DdeAtoms;

// Workspace kinds.
inline constexpr int kWorkspaceNoDocument = 0;
inline constexpr int kWorkspaceScore = 1;
inline constexpr int kWorkspaceMidi = 2;
inline constexpr int kWorkspacePageImage = 3;
inline constexpr int kWorkspacePrintPreview = 4;
inline constexpr int kWorkspaceScoreAlt = 5;

// The view kinds views report are those of DocumentClasses.h.

// A plain window object standing for the MDI client; it never gets a widget.
class CMDIClientWnd : public CWnd
{
    DECLARE_MESSAGE_MAP()

public:
    CMDIClientWnd() = default;

    // WM_MDIDESTROY: wParam is the widget of an MDI child frame, which is
    // destroyed as when its sub-window closes; anything else is ignored. 0.
    LRESULT OnMDIDestroy(WPARAM wParam, LPARAM lParam);
};

class CMainFrame : public QMainWindow, public CMDIFrameWnd
{
    Q_OBJECT
    DECLARE_DYNAMIC(CMainFrame)

public:
    // The main window's form.
    struct UiRecord
    {
        QWidget* centralwidget = nullptr;
        QHBoxLayout* horizontalLayout = nullptr;
        BVQtMdiArea* mdiArea = nullptr;
        QStatusBar* statusbar = nullptr;
    };

    CMainFrame();
    ~CMainFrame() override;

    // The main window object, or null.
    static CMainFrame* Get();

    void SetupUi();

    // ---- framework side ----------------------------------------------------
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // The primary screen's work area.
    void GetClientRect(LPRECT lpRect) const override;
    void OnClose() override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) override;
    QMdiArea* GetMDIClient() const override;
    QMdiArea* GetMDIArea() const override;

    // Restores setting 8346; maximised when that fails.
    void ShowWithSavedGeometry();

    // ---- accessors ----------------------------------------------------------
    CBlueTabBar* GetTabBar() const { return m_pTabBar; }
    CZoomWnd* GetZoomWnd() { return &m_zoomWnd; }
    CBVMiniConsole* GetMiniConsole() { return &m_miniConsole; }
    CDialogUndoRedo* GetUndoRedoList() { return &m_undoRedoList; }
    CPaletteSelectorDlg* GetPaletteSelectorDlg() const { return m_pPaletteSelector; }
    void ShowPaletteSelector(bool bShow);
    CToolSearchModel* GetToolSearchModel();
    // The Image Editor page's line-width button (command 33194), or null.
    CBVToolBtn* GetLineWidthButton() const { return m_pLineWidthButton; }
    CRect GetVoiceButtonRect();
    void UpdateVoiceButtons(int nVoice, bool bModeFlag);
    const UiRecord& GetUi() const { return *m_pUi; }
    int GetWorkspaceKind() const { return m_nWorkspaceKind; }

    // ---- menus and status bar -------------------------------------------------
    // The menus of the id, built once and kept (owned by the cache).
    std::vector<CMenu*> GetMenu(UINT nIDMenu);
    void LoadMenuBar(int nIDMenu);
    void SetStatusBarWidget(QWidget* pWidget);
    void SetMessageText(int nID);

    // ---- workspace ----------------------------------------------------------
    void SelectWorkspaceTab(int nKind, bool bForce);
    // The score view that last got the focus or became active, or the first
    // view of the document opened last; null after a score view is destroyed.
    void SetCurrentScoreView(CView* pView) { m_pCurrentScoreView = pView; }
    CView* GetCurrentScoreView() const { return m_pCurrentScoreView; }
    void SwitchWorkspaceForView(int nViewKind, bool bFlag);

    // Ends every tracked dialog with Cancel.
    void CancelTrackedDialogs();
    // The playback set-up dialog; restarts the VST device after OK.
    void OnPlaybackSetup();

    // Registers the main window's commands with the command registry.
    static void RegisterCommands();

    // ---- command handlers and hooks, in slot order ----------------------------
    virtual void OnToggleMiniConsole();
    virtual void OnUpdateToggleMiniConsole(CCmdUI* pCmdUI);
    virtual void OnMidiDevices();
    virtual void OnMidiEcho();
    virtual void OnUpdateMidiEcho(CCmdUI* pCmdUI);
    virtual void ShowUndoRedoList(int nCommand, CView* pView);
    virtual void OnTabbedView();
    virtual void OnUpdateTabbedView(CCmdUI* pCmdUI);
    virtual void ShowWelcome();
    virtual void OnTaskWindow();
    virtual void OnMidiPanic();
    virtual void OnJukebox();
    virtual void OnUpdateTransport(CCmdUI* pCmdUI);
    virtual void OnPlayPause();
    virtual void OnStop();
    virtual void OnToBeginning();
    virtual void OnOfferRecovery();
    void OnVstEditor();
    void OnUpdateVstEditor(CCmdUI* pCmdUI);
    void OnFocusSearch();

    // Called with the MDI area's subWindowActivated.
    void OnSubWindowActivated(QMdiSubWindow* pSubWindow);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void SetNoDocumentWorkspace();
    void FillTabBarPages();

    CDialogUndoRedo m_undoRedoList;
    CMDIClientWnd m_wndMDIClient;
    CPaletteSelectorDlg* m_pPaletteSelector = nullptr;
    CBlueTabBar* m_pTabBar = nullptr;
    CBVToolBtn* m_pLineWidthButton = nullptr;
    CBVMiniConsole m_miniConsole;
    CZoomWnd m_zoomWnd;
    ZoomWndScanView m_scanView{m_zoomWnd};
    IScanViewWindow* m_pPreviousScanView = nullptr;
    CView* m_pCurrentScoreView = nullptr;
    int m_nWorkspaceKind = -1;
    std::unique_ptr<UiRecord> m_pUi;
    std::map<int, std::vector<CMenu*>> m_menuCache;
    std::vector<CDialog*> m_trackedDialogs;
    CToolSearchModel* m_pToolSearchModel = nullptr;
    std::unique_ptr<DdeAtoms> m_pDdeAtoms;
    std::unique_ptr<MainFrameServices> m_pServices;
    MainFrameServices* m_pPreviousServices = nullptr;
    std::unique_ptr<IPaletteMainWindow> m_pPaletteServices;
    IPaletteMainWindow* m_pPreviousPaletteServices = nullptr;
};

} // namespace bv
