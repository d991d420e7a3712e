// The MDI main frame and the document frames that live in its QMdiArea as
// sub-windows: active-child lookup, command routing to the active child,
// titles, the window-arrangement commands and the new-window command.
#pragma once

#include "FrameWnd.h"

class QMdiArea;
class QMdiSubWindow;

namespace bv {

class CMDIChildWnd;

// Window-menu commands.
constexpr UINT ID_WINDOW_NEW = 0xE130;
constexpr UINT ID_WINDOW_ARRANGE = 0xE131;
constexpr UINT ID_WINDOW_CASCADE = 0xE132;
constexpr UINT ID_WINDOW_TILE_HORZ = 0xE133;
constexpr UINT ID_WINDOW_TILE_VERT = 0xE134;

// Values of the arrangement setting.
constexpr int BV_MDI_ARRANGE_COLUMNS = 0;
constexpr int BV_MDI_ARRANGE_ROWS = 1;
constexpr int BV_MDI_ARRANGE_TILE = 2;
constexpr int BV_MDI_ARRANGE_CASCADE = 3;

class CMDIFrameWnd : public CFrameWnd
{
    DECLARE_DYNCREATE(CMDIFrameWnd)

public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    // The active child frame (null without area, active sub-window or when
    // that sub-window is not a CMDIChildWnd); *pbMaximized tells whether its
    // widget is maximised.
    CMDIChildWnd* MDIGetActive(BOOL* pbMaximized = nullptr) const;
    // (0, 0, width, height) of the area's viewport; empty without an area.
    void GetMDIClientRect(LPRECT lpRect) const;

    // ---- virtual operations added, in slot order ----------------------------
    virtual int ReservedMDIFrameSlot1() { return 1; }
    virtual int ReservedMDIFrameSlot2() { return 0; }
    virtual void OnUpdateMDIWindowCmd(CCmdUI* pCmdUI);
    virtual BOOL OnMDIWindowCmd(UINT nID);
    virtual BOOL OnWindowNew();
    // Null here; the main window returns its QMdiArea.
    virtual QMdiArea* GetMDIClient() const;
    virtual QMdiArea* GetMDIArea() const;

    // ---- CFrameWnd / CWnd operations overridden -----------------------------
    CFrameWnd* GetActiveFrame() override;
    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL CreateView(CREATESTRUCT& cs, CCreateContext* pContext) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommandHelp(WPARAM wParam, LPARAM lParam) override;
    void OnIdleUpdateCmdUI() override;
    void DelayUpdateFrameMenu(void* hMenuAlt) override;
    void OnSize(UINT nType, int cx, int cy) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    virtual LRESULT OnMenuChar(UINT nChar, UINT nFlags, CMenu* pMenu);

    // Activates the next (or previous) sub-window of the area.
    void MDINext();
    void MDIPrev();
    // Activates the child's sub-window in the area.
    void MDIActivate(CWnd* pWndActivate);

    // Registers the window-menu commands with the command registry.
    static void RegisterCommands();
};

class CMDIChildWnd : public CFrameWnd
{
    DECLARE_DYNCREATE(CMDIChildWnd)
    DECLARE_MESSAGE_MAP()

public:
    CMDIChildWnd();
    ~CMDIChildWnd() override;

    using CFrameWnd::Create;

    // ---- virtual operations added, in slot order ----------------------------
    virtual BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CMDIFrameWnd* pParentWnd, CCreateContext* pContext);
    virtual void MDIDestroy();
    // Per-child menu update; does nothing.
    virtual void OnUpdateChildMenu() {}

    // ---- overridden ---------------------------------------------------------
    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    BOOL DestroyWindow() override;
    void ActivateFrame(int nCmdShow = -1) override;
    void OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd* pDeactivateWnd) override;
    int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) override;
    BOOL OnNcActivate(BOOL bActive) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnWindowPosChanging(WINDOWPOS* lpwndpos) override;
    BOOL OnNcCreate(LPCREATESTRUCT lpCreateStruct) override;
    CWnd* GetMessageBar() override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;

    // The MDI main frame (the parent), or null.
    CMDIFrameWnd* GetMDIFrame() const;
    QMdiSubWindow* GetSubWindow() const;
    // Tool-tip notification handler of the message map; answers 0.
    BOOL OnToolTipNotify(UINT nID, NMHDR* pNMHDR, LRESULT* pResult);

    void* m_hMenuShared = nullptr;
    BOOL m_bPseudoInactive = FALSE;

protected:
    // The title text of the child (document title or m_strTitle, cut and
    // numbered); the suffix is added by CChildFrame.
    CString BuildChildTitle() const;
    virtual CString TitleSuffix() const { return CString(); }
};

class CChildFrame : public CMDIChildWnd
{
    DECLARE_DYNCREATE(CChildFrame)
    DECLARE_MESSAGE_MAP()

public:
    CChildFrame();
    ~CChildFrame() override;

    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    CString m_strTitleSuffix;

protected:
    CString TitleSuffix() const override { return m_strTitleSuffix; }
};

} // namespace bv
