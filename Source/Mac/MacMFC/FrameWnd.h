// CFrameWnd: the window that holds a view (and an optional status bar and
// frame-level scroll bars), keeps its title in step with the document,
// routes commands and reacts to activation and closing. Every frame of the
// process is chained in one global frame list.
#pragma once

#include "AfxCollections.h"
#include "AfxGeometry.h"
#include "AfxString.h"
#include "Wnd.h"
#include "WinApi/WindowFunctions.h"

#include <cstdint>

namespace bv {

class CDocTemplate;
class CDocument;
class CFrameWnd;
class CScrollBar;
class CStatusBarMac;
class CView;

// What a frame needs to build its view: the view class, the document, the
// template and the frame or view it was modelled on.
struct CCreateContext
{
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

// Window style bits used by frames.
constexpr DWORD FWS_ADDTOTITLE = 0x00008000;
constexpr DWORD FWS_PREFIXTITLE = 0x00004000;
constexpr DWORD FWS_SNAPTOBARS = 0x00002000;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD BV_FRAME_VIEW_STYLE = 0x50800000; // child, visible, border

// Frame control ids.
constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
// Prompt ids of the message bar.
constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;
constexpr UINT AFX_IDS_HELPMODEMESSAGE = 0xE002;

// Window flags (CWnd::m_nFlags) used by frames.
constexpr UINT WF_STAYACTIVE = 0x0020;
constexpr UINT WF_NOPOPMSG = 0x0040;
constexpr UINT WF_KEEPMINIACTIVE = 0x0200;

// Idle flags of a frame.
constexpr UINT idleMenu = 1;
constexpr UINT idleTitle = 2;
constexpr UINT idleNotify = 4;
constexpr UINT idleLayout = 8;

// Left 400, top 400, right 800, bottom 800.
extern const CRect rectDefault;

// Record class declared for control-bar placement; owns its bar records.
class CDockState : public CObject
{
    DECLARE_DYNCREATE(CDockState)

public:
    // One bar record: it owns an array of its own.
    struct BarRecord
    {
        CPtrArray m_arrBarIDs;
    };

    CDockState();
    ~CDockState() override;

    CPtrArray m_arrBarInfo;
    BOOL m_bScaling = FALSE;
    CRect m_rectDevice{0, 0, 0, 0};
    CRect m_rectClip{0, 0, 0, 0};
    int m_nVersion = 2;
};

class CFrameWnd : public CWnd
{
    DECLARE_DYNCREATE(CFrameWnd)

public:
    CFrameWnd();
    ~CFrameWnd() override;

    // The frame whose widget is the given widget (global frame list), or null.
    static CFrameWnd* FromWidget(const QWidget* pWidget);
    // Head of the global frame list (the first frame), or null.
    static CFrameWnd* GetFirstFrame();

    using CWnd::Create;

    // ---- virtual operations added by CFrameWnd, in slot order ---------------
    virtual BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, LPCSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext);
    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext);
    virtual CDocument* GetActiveDocument();
    virtual CFrameWnd* GetActiveFrame();
    // Leaves the text empty.
    virtual void GetMessageString(UINT nID, CString& rMessage) const;
    virtual void RecalcLayout(BOOL bNotify = TRUE);
    virtual void ActivateFrame(int nCmdShow = -1);
    virtual void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
    virtual void ReservedFrameSlot9() {}
    virtual CWnd* GetMessageBar();
    virtual int ReservedFrameSlot11() { return 0; }
    virtual BOOL CreateView(CREATESTRUCT& cs, CCreateContext* pContext);
    virtual void ReservedFrameSlot13() {}
    virtual void OnUpdateControlBarMenu(CCmdUI* pCmdUI);
    virtual BOOL OnBarCheck(UINT nID);
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
    // Does nothing.
    virtual void OnUpdateFrameMenu(void* hMenuAlt);
    virtual void* GetDefaultAccelerator();
    virtual void DelayUpdateFrameMenu(void* hMenuAlt);
    virtual void ReservedFrameSlot20() {}
    virtual LRESULT OnPopMessageString(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
    virtual DWORD* GetPromptContext();
    virtual void OnIdleUpdateCmdUI();
    virtual void OnSysCommandShow(UINT nCommand);
    virtual BOOL OnCommandHelp(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);
    virtual void ReservedFrameSlot28() {}
    virtual BOOL OnToolTipText(UINT nID, NMHDR* pNMHDR, LRESULT* pResult);
    virtual void OnUpdateKeyIndicator(CCmdUI* pCmdUI);
    virtual void ReservedFrameSlot31() {}
    virtual int ReservedFrameSlot32() { return 0; }
    virtual int ReservedFrameSlot33() { return 0; }
    virtual int ReservedFrameSlot34() { return 0; }
    virtual int ReservedFrameSlot35() { return 0; }

    // ---- CWnd operations overridden ----------------------------------------
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) override;
    void OnClose() override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnEnterIdle(UINT nWhy, CWnd* pWho) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnSetFocus(CWnd* pOldWnd) override;
    void OnSize(UINT nType, int cx, int cy) override;
    BOOL OnNcActivate(BOOL bActive) override;
    void OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;
    void OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
    void PostNcDestroy() override;
    BOOL IsFrameWnd() const override;

    // Handlers that CWnd has no slot for.
    virtual void OnEndSession(BOOL bEnding);
    virtual BOOL OnQueryEndSession();
    virtual void OnMenuSelect(UINT nItemID, UINT nFlags, CMenu* pSysMenu);
    virtual void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);

    // ---- views, documents, bars --------------------------------------------
    CView* GetActiveView() const { return m_pViewActive; }
    void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    // The frame's status bar, created on first use with the pane count.
    CStatusBarMac* GetStatusBarMac(int nPanes = 1);
    // 0x100000 horizontal, 0x200000 vertical; any other value null.
    CScrollBar* CreateScrollBar(DWORD dwStyle);
    void UpdateFrameTitleForDocument(LPCSTR lpszDocName);
    void ShowControlBar(CWnd* pBar, BOOL bShow, BOOL bDelay);
    // The frame's close procedure, called first by OnClose.
    using CloseProc = void (*)(CFrameWnd* pFrame);

    // Registers command 0xE801 (status-bar toggle) with the command registry.
    static void RegisterCommands();

    // ---- data, in declaration order ----------------------------------------
    CView* m_pViewCreated = nullptr;
    CScrollBar* m_pVertScrollBar = nullptr;
    CScrollBar* m_pHorzScrollBar = nullptr;
    CStatusBarMac* m_pStatusBar = nullptr;
    BOOL m_bAutoMenuEnable = TRUE;
    int m_nWindow = -1;
    std::uint64_t m_hMenuDefault = 0;
    void* m_hAccelTable = nullptr;
    DWORD m_dwPromptContext = 0;
    BOOL m_bHelpMode = FALSE;
    CFrameWnd* m_pNextFrameWnd = nullptr;
    CRect m_rectBorder;
    CPtrList m_listControlBars{10};
    int m_nShowDelay = -1;
    UINT m_nIDHelp = 0;
    UINT m_nIDTracking = 0;
    UINT m_nIDLastMessage = 0;
    CView* m_pViewActive = nullptr;
    CloseProc m_lpfnCloseProc = nullptr;
    UINT m_cModalStack = 0;
    void* m_phWndDisable = nullptr;
    void* m_hMenuAlt = nullptr;
    CString m_strTitle;
    BOOL m_bInRecalcLayout = FALSE;
    void* m_pFloatingFrameClass = nullptr;
    UINT m_nIdleFlags = 0;

    // The style word given at creation; frame bits (add-to-title, prefix
    // title, snap-to-bars, child) live only here, since the widget's own
    // style word is derived from its Qt state.
    DWORD m_dwCreateStyle = 0;
    // Creation style merged with the widget's live state bits.
    DWORD GetFrameStyle() const;

protected:
    // The top-level frame of this frame: itself when it has the child style
    // bit, else its top-level parent frame.
    CFrameWnd* TopLevelFrameForActivation();
};

// Sends the initial-update message (0x364) through WindowProc of every
// registered child window object of the window, recursively.
void AfxSendInitialUpdate(CWnd* pWnd);

} // namespace bv
