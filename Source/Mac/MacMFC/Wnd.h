// CWnd: the window object over one Qt widget, the message records that travel
// through window messages, and the window-message dispatch.
//
// Who implements what (one group per file; every group is declared here):
//   Wnd.cpp            construction, attach/detach, create/destroy, lookup,
//                      children, hierarchy, control ids, default processing
//                      and the default bodies of every virtual handler
//   WndDispatch.cpp    WindowProc, OnWndMsg, OnCommand, OnNotify,
//                      OnChildNotify, SendMessageToDescendants, the message
//                      map of CWnd and the window-message cache
//   WndOperations.cpp  window operations (texts, showing, geometry, painting
//                      requests, styles, scroll bars, messages, modal flags,
//                      data exchange)
//   WndTimers.cpp      SetTimer / KillTimer / DeleteAllTimers
//   GDI/WndDC.cpp      GetDC / ReleaseDC / SetFont
//   BVQtEvents.cpp     InstallEventFilter; the filter class itself
//   Threads/WinThread.cpp  WalkPreTranslateTree, FilterToolTipMessage
#pragma once

#include "AfxCmdTarget.h"
#include "AfxGeometry.h"
#include "AfxGlobals.h"
#include "AfxString.h"

#include <QMetaType>
#include <QPointer>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <vector>

class QObject;
class QWidget;

namespace bv {

class CBrush;
class CCursor;
class CDC;
class CDataExchange;
class CFont;
class CMenu;
class CRgn;
class CScrollBar;
class CWnd;
class CWndTimer;
class Qt2MfcEventFilter;
struct CCreateContext;
struct SCROLLINFO;

// Drawing-object handles are the objects' own addresses.
using HBRUSH = CBrush*;

// ---------------------------------------------------------------------------
// Window message numbers

constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_CTLCOLOR = 0x0019;
constexpr UINT WM_SETTINGCHANGE = 0x001A;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_DELETEITEM = 0x002D;
constexpr UINT WM_VKEYTOITEM = 0x002E;
constexpr UINT WM_CHARTOITEM = 0x002F;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_COMPAREITEM = 0x0039;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_DISPLAYCHANGE = 0x007E;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_ENTERIDLE = 0x0121;
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_PARENTNOTIFY = 0x0210;
constexpr UINT WM_MDIDESTROY = 0x0221;
constexpr UINT WM_MDIACTIVATE = 0x0222;
constexpr UINT WM_DROPFILES = 0x0233;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_REGISTERED_FIRST = 0xC000;
// Framework messages.
constexpr UINT WM_SETMESSAGESTRING = 0x0362;
constexpr UINT WM_IDLEUPDATECMDUI = 0x0363;
constexpr UINT WM_INITIALUPDATE = 0x0364;
constexpr UINT WM_COMMANDHELP = 0x0365;
constexpr UINT WM_HELPHITTEST = 0x0366;
constexpr UINT WM_KICKIDLE = 0x036A;
constexpr UINT WM_ACTIVATETOPLEVEL = 0x036E;
// Reflected control colour (all seven WM_CTLCOLOR* messages).
constexpr UINT WM_REFLECT_CTLCOLOR = 0xBC19;

// ---------------------------------------------------------------------------
// Records that travel in lParam

struct CREATESTRUCT
{
    LPVOID lpCreateParams = nullptr;
    LPVOID hInstance = nullptr;
    LPVOID hMenu = nullptr;
    HWND hwndParent = nullptr;
    int cy = 0;
    int cx = 0;
    int y = 0;
    int x = 0;
    LONG style = 0;
    LPCSTR lpszName = nullptr;
    LPCSTR lpszClass = nullptr;
    DWORD dwExStyle = 0;
};
using LPCREATESTRUCT = CREATESTRUCT*;

// Control types of owner-draw records.
constexpr UINT ODT_MENU = 1;
constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODT_COMBOBOX = 3;
constexpr UINT ODT_BUTTON = 4;

struct DRAWITEMSTRUCT
{
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = 0;
    UINT itemState = 0;
    HWND hwndItem = nullptr;
    HDC hDC = nullptr;
    RECT rcItem{0, 0, 0, 0};
    ULONG_PTR itemData = 0;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

struct MEASUREITEMSTRUCT
{
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
    ULONG_PTR itemData = 0;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

struct DELETEITEMSTRUCT
{
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    HWND hwndItem = nullptr;
    ULONG_PTR itemData = 0;
};
using LPDELETEITEMSTRUCT = DELETEITEMSTRUCT*;

struct COMPAREITEMSTRUCT
{
    UINT CtlType = 0;
    UINT CtlID = 0;
    HWND hwndItem = nullptr;
    UINT itemID1 = 0;
    ULONG_PTR itemData1 = 0;
    UINT itemID2 = 0;
    ULONG_PTR itemData2 = 0;
    DWORD dwLocaleId = 0;
};
using LPCOMPAREITEMSTRUCT = COMPAREITEMSTRUCT*;

struct WINDOWPOS
{
    HWND hwnd = nullptr;
    HWND hwndInsertAfter = nullptr;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
};
using LPWINDOWPOS = WINDOWPOS*;

// Reflected control-colour record (message 0xBC19).
struct AFX_CTLCOLOR
{
    HWND hWnd = nullptr;
    HDC hDC = nullptr;
    UINT nCtlType = 0;
};

// Timer procedure argument of SetTimer (stored, never called).
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// ---------------------------------------------------------------------------

class CWnd : public CCmdTarget
{
    DECLARE_DYNCREATE(CWnd)
    DECLARE_MESSAGE_MAP()

public:
    // ---- construction and lifetime (Wnd.cpp) -------------------------------
    CWnd();
    // The back pointer is stored unless the value is an insertion position.
    explicit CWnd(QWidget* hWnd);
    ~CWnd() override;

    BOOL Attach(QWidget* hWnd);
    QWidget* Detach();
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);

    // The back pointer (dynamic property "CWnd"), or null.
    static CWnd* FromHandlePermanent(const QObject* pObject);
    static CWnd* FromHandle(const QObject* pObject);
    void SetHandleBackPointer();
    void ClearHandleBackPointer();

    // Insertion positions of SetWindowPos (handles 0, 1, -1, -2; never widgets).
    static const CWnd wndTop;
    static const CWnd wndBottom;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;
    BOOL IsInsertPosition() const;

    // ---- children and lookup (Wnd.cpp) -------------------------------------
    CWnd* GetDlgItem(int nID) const;
    void GetDlgItem(int nID, QWidget** phWnd) const;
    CWnd* GetDlgItemIfRegistered(int nID) const;
    int GetChildId(const CWnd* pChild) const;
    static void AddChild(CWnd* pParent, int nID, CWnd* pChild);
    void RemoveChild(const CWnd* pChild);
    void DestroyChildren();
    static CWnd* GetDescendantWindow(QWidget* hWnd, int nID, BOOL bOnlyPerm);
    // Registers a form widget as a control with the id and kind tag (0: from
    // the widget's class).
    static void RegisterDlgItem(QObject* pObject, int nID, UINT nKind);
    // Kind tag of a widget's class, first match of the control classes; 0
    // for a non-widget.
    static UINT KindOfWidgetClass(const QObject* pObject);
    // The control classes register how GetDlgItem wraps a widget of their
    // kind tag; 'Wdgt' (plain CWnd) and 'StCr' are built in. A kind without
    // a factory gets no wrapper (null).
    using WrapperFactory = CWnd* (*)();
    // Returns the factory it replaces (null for none).
    static WrapperFactory RegisterWrapperFactory(UINT nKind, WrapperFactory factory);

    // ---- hierarchy (Wnd.cpp) ------------------------------------------------
    CWnd* GetParent() const { return m_pParentWnd; }
    CWnd* GetOwner() const;
    void SetOwner(CWnd* pOwnerWnd);
    // The nearest ancestor whose IsFrameWnd is TRUE (a CFrameWnd), or null.
    CWnd* GetParentFrame() const;
    CWnd* GetTopLevelFrame() const;
    CWnd* GetTopLevelParent() const;
    CWnd* GetWindow(UINT nCmd) const;
    CWnd* GetLastActivePopup() const;
    static CWnd* GetFocus();
    static CWnd* GetActiveWindow();
    BOOL IsTopParentActive() const;

    // ---- control ids (Wnd.cpp) ----------------------------------------------
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int nID);

    // ---- messages (WndDispatch.cpp) -----------------------------------------
    // WindowProc of each registered child (id order), with bDeep their
    // children too.
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE);
    // Default handling of the thread's current message (DefWindowProc).
    LRESULT Default();

    // ---- event bridge (BVQtEvents.cpp) --------------------------------------
    // Installs (once per watched object) a Qt2MfcEventFilter for this window
    // and adds the Qt event types to it; the watched object defaults to the
    // handle.
    void InstallEventFilter(std::initializer_list<int> eventTypes, QObject* pWatched = nullptr);
    void InstallEventFilter(const std::vector<int>& eventTypes, QObject* pWatched = nullptr);

    // ---- pre-translation (Threads/WinThread.cpp) ----------------------------
    static BOOL WalkPreTranslateTree(QWidget* hWndStop, MSG* pMsg);
    BOOL FilterToolTipMessage(MSG* pMsg);

    // ---- window operations (WndOperations.cpp) ------------------------------
    void GetWindowText(CString& rString) const;
    void SetWindowText(LPCSTR lpszString);
    int GetDlgItemText(int nID, CString& rString) const;
    UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const;
    void SetDlgItemText(int nID, LPCSTR lpszString);
    void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE);
    void CheckDlgButton(int nIDButton, UINT nCheck);
    UINT IsDlgButtonChecked(int nIDButton) const;
    void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
    // First id in [first, last] whose IsDlgButtonChecked is non-zero, else 0
    // (implemented with the button control).
    int GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const;

    BOOL ShowWindow(int nCmdShow);
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    CWnd* SetFocus();
    void BringWindowToTop();
    CWnd* SetCapture();
    static CWnd* GetCapture();
    // Empties the capture slot; TRUE (bv::ReleaseCapture).
    static BOOL ReleaseCapture();
    static const MSG* GetCurrentMessage();

    void GetWindowRect(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ScreenToClient(LPRECT lpRect) const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    std::vector<char> SaveGeometry() const;
    BOOL RestoreGeometry(const std::vector<char>& geometry);
    void RepositionBars(UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver, UINT nFlag = 0, LPRECT lpRectParam = nullptr,
                        LPCRECT lpRectClient = nullptr, BOOL bStretch = TRUE);

    BOOL Invalidate(BOOL bErase = TRUE);
    BOOL InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    void UpdateWindow();
    BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, CRgn* prgnUpdate = nullptr, UINT flags = 0x0105);

    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);

    void ShowScrollBar(UINT nBar, BOOL bShow = TRUE);
    int GetScrollPos(int nBar) const;
    int GetScrollLimit(int nBar);
    int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);
    void SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
    BOOL SetScrollInfo(int nBar, SCROLLINFO* lpScrollInfo, BOOL bRedraw = TRUE);

    // Delivers nothing and answers 0.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Posts wParam as a command id.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    int MessageBox(LPCSTR lpszText, LPCSTR lpszCaption = nullptr, UINT nType = 0);
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // ---- device context and font (GDI/WndDC.cpp) ----------------------------
    CDC* GetDC();
    int ReleaseDC(CDC* pDC);
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);

    // ---- window timers (WndTimers.cpp) --------------------------------------
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr);
    BOOL KillTimer(UINT_PTR nIDEvent);
    // Deletes every timer and the timer map (used by the destructor).
    void DeleteAllTimers();

    // ======================================================================
    // Virtual operations, in slot order after CCmdTarget's. Default bodies
    // are in Wnd.cpp unless marked otherwise. "Default" bodies call
    // SetDefaultProcessing(FALSE) so that the event filter leaves the Qt
    // event to Qt; an override that does not call its base keeps it.

    // Command-target hooks.
    void PreSubclassWidget() override {}
    void OnDetachWidget() override {}
    // Stores the flag into the handled flag of every event filter of this
    // window (Qt2MfcEventFilter::SetHandled); the filter answers Qt with it.
    void SetDefaultProcessing(BOOL bDefault) override;

    virtual void ApplyCursor(CCursor* pCursor);
    virtual void OnWidgetAttached();
    virtual BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID, CCreateContext* pContext = nullptr);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                          const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y,
                          int nWidth, int nHeight, QWidget* hWndParent, UINT nID, LPVOID lpParam = nullptr);
    virtual BOOL DestroyWindow();
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // (0, 0, width, height) of the handle (WndOperations.cpp).
    virtual void GetClientRect(LPRECT lpRect) const;
    // QWidget::update of the rectangle / of the whole widget (WndOperations.cpp).
    virtual BOOL UpdateRect(const CRect& rect);
    virtual BOOL UpdateAll();
    // Null: a plain window has no scroll-bar control.
    virtual CScrollBar* GetScrollBarCtrl(int nBar) const;
    // Frame layout hook; leaves the rectangle unchanged.
    virtual void CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType = 0);
    // Modal-loop flags (WndOperations.cpp).
    virtual BOOL ContinueModal();
    virtual int EndModalLoop(int nResult);

    // Dispatch (WndDispatch.cpp).
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);

    // Message handlers.
    virtual void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    virtual LRESULT OnActivateTopLevel(WPARAM wParam, LPARAM lParam);
    virtual void OnCancelMode();
    virtual void OnClose();
    virtual void OnContextMenu(CWnd* pWnd, CPoint pos);
    virtual int OnCreate(LPCREATESTRUCT lpCreateStruct);
    virtual HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    virtual void OnDestroy();
    virtual void OnEnable(BOOL bEnable);
    virtual void OnEnterIdle(UINT nWhy, CWnd* pWho);
    virtual BOOL OnEraseBkgnd(CDC* pDC);
    virtual void OnKillFocus(CWnd* pNewWnd);
    virtual void OnMove(int x, int y);
    virtual void OnPaint();
    virtual void OnParentNotify(WPARAM wParam, LPARAM lParam);
    virtual void OnSetFocus(CWnd* pOldWnd);
    virtual void OnShowWindow(BOOL bShow, UINT nStatus);
    virtual void OnSize(UINT nType, int cx, int cy);
    virtual void OnWindowPosChanging(WINDOWPOS* lpwndpos);
    virtual BOOL OnNcActivate(BOOL bActive);
    virtual BOOL OnNcCreate(LPCREATESTRUCT lpCreateStruct);
    // Clears the thread's main / active window reference to this window,
    // detaches and calls PostNcDestroy.
    virtual void OnNcDestroy();
    // 1 when the screen point lies in the control's client area (WndOperations.cpp).
    virtual int HitTestClient(CPoint ptScreen) const;
    virtual void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    // Default only when pScrollBar is null.
    virtual void OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar);
    virtual void OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar);
    virtual void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnLButtonDblClk(UINT nFlags, CPoint point);
    virtual void OnLButtonDown(UINT nFlags, CPoint point);
    virtual void OnLButtonUp(UINT nFlags, CPoint point);
    virtual void OnMButtonDblClk(UINT nFlags, CPoint point);
    virtual void OnMButtonDown(UINT nFlags, CPoint point);
    virtual void OnMButtonUp(UINT nFlags, CPoint point);
    virtual int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    virtual void OnMouseMove(UINT nFlags, CPoint point);
    virtual void OnMouseLeave();
    virtual BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    virtual void OnRButtonDblClk(UINT nFlags, CPoint point);
    virtual void OnRButtonDown(UINT nFlags, CPoint point);
    virtual void OnRButtonUp(UINT nFlags, CPoint point);
    virtual BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    virtual void OnTimer(UINT_PTR nIDEvent);
    virtual void OnInitMenu(CMenu* pMenu);
    virtual int OnCompareItem(int nIDCtl, LPCOMPAREITEMSTRUCT lpCompareItemStruct);
    virtual void OnDeleteItem(int nIDCtl, LPDELETEITEMSTRUCT lpDeleteItemStruct);
    virtual void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    virtual void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    // With a list box: 0; otherwise default, 0.
    virtual int OnCharToItem(UINT nChar, CWnd* pListBox, UINT nIndex);
    virtual int OnVKeyToItem(UINT nKey, CWnd* pListBox, UINT nIndex);
    virtual void OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd* pDeactivateWnd);
    virtual void DoDataExchange(CDataExchange* /*pDX*/) {}
    virtual BOOL PreTranslateMessage(MSG* pMsg);

    // Dispatch (WndDispatch.cpp).
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void PostNcDestroy() {}
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

    virtual BOOL IsFrameWnd() const;
    // DestroyWindow with a handle, else PostNcDestroy.
    virtual void DestroyOrRelease();
    virtual LRESULT OnCtlColorMessage(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnDisplayChange(WPARAM wParam, LPARAM lParam);
    // Views draw here.
    virtual void OnDraw(CDC* /*pDC*/) {}
    // Builds the widget: a plain CWnd builds none (FALSE). Controls set
    // m_pInnerWidget, windows m_pOuterWidget.
    virtual BOOL CreateWidget(QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCSTR lpszWindowName,
                              UINT nID);

    // ======================================================================
    // Data, in declaration order.

    CRect m_rectNormal;
    QWidget* m_hWnd = nullptr;
    std::map<int, CWnd*> m_mapChildren;
    UINT m_nKind = 0;
    int m_nAttachCount = 0;
    CFont* m_pFont = nullptr;
    CDC* m_pDC = nullptr;
    int m_nDCRefs = 0;
    bool m_bOwnsWidget = false;
    bool m_bSettingSelection = false;
    QWidget* m_pInnerWidget = nullptr;
    QWidget* m_pOuterWidget = nullptr;
    CWnd* m_pParentWnd = nullptr;
    QWidget* m_hWndOwner = nullptr;
    // Marks the object alive from construction to the end of its destructor,
    // so a child that outlives its parent object never reaches back into it.
    struct LiveMark
    {
        explicit LiveMark(const CWnd* pWnd);
        ~LiveMark();
        LiveMark(const LiveMark&) = delete;
        LiveMark& operator=(const LiveMark&) = delete;
        const CWnd* m_pWnd;
    };
    LiveMark m_liveMark{this};
    static BOOL IsLiveWindowObject(const CWnd* pWnd);
    UINT m_nFlags = 0;
    int m_nModalResult = 0;
    bool m_bTemporary = false;
    std::map<int, CWndTimer*>* m_pTimers = nullptr;
    std::map<QObject*, Qt2MfcEventFilter*> m_mapFilters;

    // m_nFlags: a modal loop runs and continues.
    static constexpr UINT WF_CONTINUEMODAL = 0x0010;

private:
    // Tracks whether the handle's widget still exists (Qt may delete it
    // with its parent while this object still refers to it).
    QPointer<QWidget> m_handleGuard;
    // The handle when its widget is alive, else null.
    QWidget* LiveHandle() const;
    void SetHandle(QWidget* hWnd);

    // Removes the filter of one watched object (or all with null): takes it
    // off the object when asked, clears its window and deletes it later.
    void ReleaseEventFilters(QObject* pWatched, bool bRemoveFromObject);
};

// Scoped blocking of the Qt signals of a list of objects (the line edit of a
// framework spin box stays live). Unblocks afterwards; does not restore an
// earlier blocked state. (Implemented with the widget adapters.)
class SignalBlocker;

// The frame-activation step of WM_ACTIVATE; no visible effect here.
void AfxHandleActivate(CWnd* pWnd, WPARAM nState, CWnd* pWndOther);
// TRUE when a button press on an error hit test over a window whose top-level
// parent has an enabled last active popup that is not the active window.
BOOL AfxHandleSetCursor(CWnd* pWnd, short nHitTest, UINT nMsg);

} // namespace bv

// ---------------------------------------------------------------------------
// Message-map entries for the CWnd handlers, one per message. The handler is
// looked up in the class of the map (ThisClass), so an override is bound.

#define BV_WND_ENTRY(msg, sig, member, type, fn)                                   \
    BV_MAP_ENTRY(msg, 0, 0, 0, sig, member, type, fn)

#define ON_WM_CREATE() BV_WND_ENTRY(::bv::WM_CREATE, 13, pfn_i_cs, int(::bv::LPCREATESTRUCT), OnCreate)
#define ON_WM_DESTROY() BV_WND_ENTRY(::bv::WM_DESTROY, 16, pfn, void(), OnDestroy)
#define ON_WM_SIZE() BV_WND_ENTRY(::bv::WM_SIZE, 22, pfn_v_u_ii, void(::bv::UINT, int, int), OnSize)
#define ON_WM_ACTIVATE()                                                           \
    BV_WND_ENTRY(::bv::WM_ACTIVATE, 38, pfn_v_u_W_b, void(::bv::UINT, ::bv::CWnd*, ::bv::BOOL), OnActivate)
#define ON_WM_SETFOCUS() BV_WND_ENTRY(::bv::WM_SETFOCUS, 32, pfn_v_W, void(::bv::CWnd*), OnSetFocus)
#define ON_WM_KILLFOCUS() BV_WND_ENTRY(::bv::WM_KILLFOCUS, 32, pfn_v_W, void(::bv::CWnd*), OnKillFocus)
#define ON_WM_ENABLE() BV_WND_ENTRY(::bv::WM_ENABLE, 17, pfn_v_b, void(::bv::BOOL), OnEnable)
#define ON_WM_PAINT() BV_WND_ENTRY(::bv::WM_PAINT, 16, pfn, void(), OnPaint)
#define ON_WM_CLOSE() BV_WND_ENTRY(::bv::WM_CLOSE, 16, pfn, void(), OnClose)
#define ON_WM_ERASEBKGND() BV_WND_ENTRY(::bv::WM_ERASEBKGND, 1, pfn_b_D, ::bv::BOOL(::bv::CDC*), OnEraseBkgnd)
#define ON_WM_SHOWWINDOW()                                                         \
    BV_WND_ENTRY(::bv::WM_SHOWWINDOW, 18, pfn_v_b_u, void(::bv::BOOL, ::bv::UINT), OnShowWindow)
#define ON_WM_CTLCOLOR()                                                           \
    BV_WND_ENTRY(::bv::WM_CTLCOLOR, 8, pfn_hbr_D_W_u, ::bv::HBRUSH(::bv::CDC*, ::bv::CWnd*, ::bv::UINT), OnCtlColor)
#define ON_WM_CANCELMODE() BV_WND_ENTRY(::bv::WM_CANCELMODE, 16, pfn, void(), OnCancelMode)
#define ON_WM_SETCURSOR()                                                          \
    BV_WND_ENTRY(::bv::WM_SETCURSOR, 5, pfn_b_W_u_u, ::bv::BOOL(::bv::CWnd*, ::bv::UINT, ::bv::UINT), OnSetCursor)
#define ON_WM_MOUSEACTIVATE()                                                      \
    BV_WND_ENTRY(::bv::WM_MOUSEACTIVATE, 12, pfn_i_W_u_u, int(::bv::CWnd*, ::bv::UINT, ::bv::UINT), OnMouseActivate)
#define ON_WM_DRAWITEM()                                                           \
    BV_WND_ENTRY(::bv::WM_DRAWITEM, 43, pfn_v_i_DIS, void(int, ::bv::LPDRAWITEMSTRUCT), OnDrawItem)
#define ON_WM_MEASUREITEM()                                                        \
    BV_WND_ENTRY(::bv::WM_MEASUREITEM, 43, pfn_v_i_MIS, void(int, ::bv::LPMEASUREITEMSTRUCT), OnMeasureItem)
#define ON_WM_DELETEITEM()                                                         \
    BV_WND_ENTRY(::bv::WM_DELETEITEM, 43, pfn_v_i_DELIS, void(int, ::bv::LPDELETEITEMSTRUCT), OnDeleteItem)
#define ON_WM_VKEYTOITEM()                                                         \
    BV_WND_ENTRY(::bv::WM_VKEYTOITEM, 10, pfn_i_u_W_u, int(::bv::UINT, ::bv::CWnd*, ::bv::UINT), OnVKeyToItem)
#define ON_WM_CHARTOITEM()                                                         \
    BV_WND_ENTRY(::bv::WM_CHARTOITEM, 10, pfn_i_u_W_u, int(::bv::UINT, ::bv::CWnd*, ::bv::UINT), OnCharToItem)
#define ON_WM_COMPAREITEM()                                                        \
    BV_WND_ENTRY(::bv::WM_COMPAREITEM, 44, pfn_i_i_CIS, int(int, ::bv::LPCOMPAREITEMSTRUCT), OnCompareItem)
#define ON_WM_WINDOWPOSCHANGING()                                                  \
    BV_WND_ENTRY(::bv::WM_WINDOWPOSCHANGING, 48, pfn_v_WP, void(::bv::WINDOWPOS*), OnWindowPosChanging)
#define ON_WM_DISPLAYCHANGE()                                                      \
    BV_WND_ENTRY(::bv::WM_DISPLAYCHANGE, 14, pfn_l_w_l, ::bv::LRESULT(::bv::WPARAM, ::bv::LPARAM), OnDisplayChange)
#define ON_WM_NCCREATE() BV_WND_ENTRY(::bv::WM_NCCREATE, 13, pfn_i_cs, ::bv::BOOL(::bv::LPCREATESTRUCT), OnNcCreate)
#define ON_WM_NCDESTROY() BV_WND_ENTRY(::bv::WM_NCDESTROY, 16, pfn, void(), OnNcDestroy)
#define ON_WM_NCACTIVATE() BV_WND_ENTRY(::bv::WM_NCACTIVATE, 2, pfn_b_b, ::bv::BOOL(::bv::BOOL), OnNcActivate)
#define ON_WM_KEYDOWN()                                                            \
    BV_WND_ENTRY(::bv::WM_KEYDOWN, 21, pfn_v_u_u_u, void(::bv::UINT, ::bv::UINT, ::bv::UINT), OnKeyDown)
#define ON_WM_CHAR() BV_WND_ENTRY(::bv::WM_CHAR, 21, pfn_v_u_u_u, void(::bv::UINT, ::bv::UINT, ::bv::UINT), OnChar)
#define ON_WM_TIMER() BV_WND_ENTRY(::bv::WM_TIMER, 17, pfn_v_up, void(::bv::UINT_PTR), OnTimer)
#define ON_WM_HSCROLL() BV_WND_ENTRY(::bv::WM_HSCROLL, 39, pfn_v_i_i_W, void(int, int, ::bv::CWnd*), OnHScroll)
#define ON_WM_VSCROLL() BV_WND_ENTRY(::bv::WM_VSCROLL, 39, pfn_v_i_i_W, void(int, int, ::bv::CWnd*), OnVScroll)
#define ON_WM_INITMENU() BV_WND_ENTRY(::bv::WM_INITMENU, 30, pfn_v_M, void(::bv::CMenu*), OnInitMenu)
#define ON_WM_ENTERIDLE()                                                          \
    BV_WND_ENTRY(::bv::WM_ENTERIDLE, 23, pfn_v_u_W, void(::bv::UINT, ::bv::CWnd*), OnEnterIdle)
#define ON_WM_CTLCOLOR_MESSAGE(msg)                                                \
    BV_WND_ENTRY(msg, 14, pfn_l_w_l, ::bv::LRESULT(::bv::WPARAM, ::bv::LPARAM), OnCtlColorMessage)
#define ON_WM_MOUSEMOVE() BV_WND_ENTRY(::bv::WM_MOUSEMOVE, 50, pfn_v_u_p, void(::bv::UINT, ::bv::CPoint), OnMouseMove)
#define ON_WM_LBUTTONDOWN()                                                        \
    BV_WND_ENTRY(::bv::WM_LBUTTONDOWN, 50, pfn_v_u_p, void(::bv::UINT, ::bv::CPoint), OnLButtonDown)
#define ON_WM_LBUTTONUP() BV_WND_ENTRY(::bv::WM_LBUTTONUP, 50, pfn_v_u_p, void(::bv::UINT, ::bv::CPoint), OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK()                                                      \
    BV_WND_ENTRY(::bv::WM_LBUTTONDBLCLK, 50, pfn_v_u_p, void(::bv::UINT, ::bv::CPoint), OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN()                                                        \
    BV_WND_ENTRY(::bv::WM_RBUTTONDOWN, 50, pfn_v_u_p, void(::bv::UINT, ::bv::CPoint), OnRButtonDown)
#define ON_WM_MOUSEWHEEL()                                                         \
    BV_WND_ENTRY(::bv::WM_MOUSEWHEEL, 52, pfn_b_u_s_p, ::bv::BOOL(::bv::UINT, short, ::bv::CPoint), OnMouseWheel)
#define ON_WM_PARENTNOTIFY()                                                       \
    BV_WND_ENTRY(::bv::WM_PARENTNOTIFY, 27, pfn_v_w_l, void(::bv::WPARAM, ::bv::LPARAM), OnParentNotify)
#define ON_WM_MDIACTIVATE()                                                        \
    BV_WND_ENTRY(::bv::WM_MDIACTIVATE, 28, pfn_v_b_W_W, void(::bv::BOOL, ::bv::CWnd*, ::bv::CWnd*), OnMDIActivate)
#define ON_WM_MOUSELEAVE() BV_WND_ENTRY(::bv::WM_MOUSELEAVE, 16, pfn, void(), OnMouseLeave)
#define ON_WM_ACTIVATETOPLEVEL()                                                   \
    BV_WND_ENTRY(::bv::WM_ACTIVATETOPLEVEL, 14, pfn_l_w_l, ::bv::LRESULT(::bv::WPARAM, ::bv::LPARAM), OnActivateTopLevel)
// A class's own handler for a window message with any window signature.
#define ON_WND_MESSAGE_SIG(msg, sig, member, type, fn) BV_WND_ENTRY(msg, sig, member, type, fn)
// Reflected control colour: HBRUSH handler(CDC*, UINT nCtlColor).
#define ON_WM_CTLCOLOR_REFLECT()                                                   \
    BV_WND_ENTRY(::bv::WM_REFLECT_CTLCOLOR, 9, pfn_hbr_D_u, ::bv::HBRUSH(::bv::CDC*, ::bv::UINT), CtlColor)

Q_DECLARE_METATYPE(bv::CWnd*)
