/*
 * Implements the frame window: creation with its view, layout, title, command routing, activation
 * and closing. Living frames form one linked list that the constructor joins and PostNcDestroy or
 * the destructor leaves; the lookup helpers and the hooks given to the thread and command code
 * walk it. LoadFrame leads through Create and OnCreate to CreateView, and InitialUpdateFrame then
 * activates and shows the result. Slower updates are noted in m_nIdleFlags and carried out by
 * OnIdleUpdateCmdUI. Closing ends in PostNcDestroy, which unlinks the frame at once but normally
 * defers deleting it to the event loop.
 */
#include "FrameWnd.h"

#include "BVQtActionManager.h"
#include "CmdUI.h"
#include "Controls/ScrollBar.h"
#include "Document/Document.h"
#include "MainFrameServices.h"
#include "Menu.h"
#include "StatusBar.h"
#include "Threads/WinThread.h"
#include "View.h"
#include "WinApi/Keyboard.h"
#include "WinApi/WindowFunctions.h"
#include "WinApp.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QWidget>

namespace bv {

IMPLEMENT_DYNCREATE(CDockState, CObject)
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

const CRect rectDefault(400, 400, 800, 800);

namespace framewnd_detail {

// Returns a reference to the list head, so callers can replace the head as well as read it. The
// function-local static is initialised on first use, so a frame constructed early still finds a
// valid, empty list.
CFrameWnd*& frameListHead()
{
    static CFrameWnd* s_pHead = nullptr;
    return s_pHead;
}

// Works whether or not the frame is in the list. A closed frame passes through here twice, from
// PostNcDestroy and again from its destructor; the second call finds no match and changes nothing
// but the already null link.
void unlinkFrame(CFrameWnd* pFrame)
{
    CFrameWnd*& head = frameListHead();
    if (head == pFrame) {
        head = pFrame->m_pNextFrameWnd;
    } else {
        for (CFrameWnd* p = head; p; p = p->m_pNextFrameWnd) {
            if (p->m_pNextFrameWnd == pFrame) {
                p->m_pNextFrameWnd = pFrame->m_pNextFrameWnd;
                break;
            }
        }
    }
    pFrame->m_pNextFrameWnd = nullptr;
}

// Compares addresses and never dereferences pFrame, so the pointer may refer to a frame that has
// already been deleted. Null gives false.
bool isLinked(const CFrameWnd* pFrame)
{
    for (CFrameWnd* p = frameListHead(); p; p = p->m_pNextFrameWnd) {
        if (p == pFrame)
            return true;
    }
    return false;
}

// Deletes a frame object when control returns to the event loop, or with the
// application object when the loop never runs again.
class FrameReaper : public QObject
{
public:
    FrameReaper(CFrameWnd* pFrame, QObject* pParent) : QObject(pParent), m_pFrame(pFrame) {}
    ~FrameReaper() override { delete m_pFrame; }

private:
    // Owned: the destructor deletes the frame, so nothing else may delete it once a reaper holds
    // it.
    CFrameWnd* m_pFrame;
};

// The frame layer's answers to the thread object and the command registry.
CWnd* frameAsWindow(CFrameWnd* pFrame)
{
    return pFrame;
}

// The successor is read before the visit because the visitor may destroy the current frame. The
// visitor may also destroy that successor, so isLinked checks it first; if it has gone, the walk
// ends early rather than following a dead pointer.
void forEachFrame(void (*visit)(CWnd* pFrame, int& nShowDelay, void* context), void* context)
{
    for (CFrameWnd* p = frameListHead(); p;) {
        CFrameWnd* pNext = p->m_pNextFrameWnd;
        visit(p, p->m_nShowDelay, context);
        p = isLinked(pNext) ? pNext : nullptr;
    }
}

// Fills the command targets from the main window's active frame, its active view and that view's
// document. If the main window is null or not a frame, the targets stay as the caller set them; a
// frame without a view sets pFrame alone.
void resolveTargets(CWnd* pMainWnd, CommandTargets& targets)
{
    auto* pMain = dynamic_cast<CFrameWnd*>(pMainWnd);
    if (!pMain)
        return;
    CFrameWnd* pFrame = pMain->GetActiveFrame();
    if (!pFrame)
        pFrame = pMain;
    targets.pFrame = pFrame;
    if (CView* pView = pFrame->GetActiveView()) {
        targets.pView = pView;
        targets.pDocument = pView->GetDocument();
    }
}

// Runs from every frame constructor, but the static flag lets the body run once. Window hooks that
// are already installed are kept, while the target resolver and the command registration are set
// regardless.
void registerFrameLayer()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    if (!CWinThread::GetWindowHooks().frameAsWindow) {
        CWinThread::WindowHooks hooks;
        hooks.frameAsWindow = &frameAsWindow;
        hooks.forEachFrame = &forEachFrame;
        CWinThread::SetWindowHooks(hooks);
    }
    BVQtActionManager::SetActiveTargetResolver(&resolveTargets);
    BVQtActionManager::SetRegistrationFunction(CommandRegistrationSlot::FrameWnd, &CFrameWnd::RegisterCommands);
}

// Show codes for which ActivateFrame does not raise the widget. Anything else counts as
// activating, including the -1 that means "no code chosen".
bool isNonActivating(int nCmdShow)
{
    return nCmdShow == 0 || nCmdShow == 4 || nCmdShow == 6 || nCmdShow == 7 || nCmdShow == 8;
}

} // namespace framewnd_detail

// ---------------------------------------------------------------------------
// CDockState

CDockState::CDockState() = default;

// The array stores untyped pointers and RemoveAll frees only the slots, so the records are deleted
// first, through the cast that gives delete their real type.
CDockState::~CDockState()
{
    for (INT_PTR i = 0; i < m_arrBarInfo.GetSize(); ++i)
        delete static_cast<BarRecord*>(m_arrBarInfo.GetAt(i));
    m_arrBarInfo.RemoveAll();
}

// ---------------------------------------------------------------------------
// Construction and the frame list

CFrameWnd::CFrameWnd()
{
    // Must come before any command or thread code needs a frame; constructing the first frame is
    // what connects this layer to them.
    framewnd_detail::registerFrameLayer();
    m_rectBorder.SetRectEmpty();
    CFrameWnd*& head = framewnd_detail::frameListHead();
    // New frames go to the tail, so the list keeps creation order and GetFirstFrame returns the
    // oldest frame still linked.
    if (!head) {
        head = this;
    } else {
        CFrameWnd* p = head;
        while (p->m_pNextFrameWnd)
            p = p->m_pNextFrameWnd;
        p->m_pNextFrameWnd = this;
    }
}

CFrameWnd::~CFrameWnd()
{
    // The member is cleared before the delete, so code that runs while the bar is being destroyed
    // sees no status bar instead of a half-destroyed one.
    if (m_pStatusBar) {
        CStatusBarMac* pBar = m_pStatusBar;
        m_pStatusBar = nullptr;
        delete pBar;
    }
    framewnd_detail::unlinkFrame(this);
    m_strTitle.Empty();
    // This drops pointers only; the listed control bars are not deleted here. The status bar and
    // the two scroll bars, in contrast, belong to the frame.
    m_listControlBars.RemoveAll();
    delete m_pVertScrollBar;
    m_pVertScrollBar = nullptr;
    delete m_pHorzScrollBar;
    m_pHorzScrollBar = nullptr;
}

CFrameWnd* CFrameWnd::GetFirstFrame()
{
    return framewnd_detail::frameListHead();
}

// Matches the frame's own widget exactly. A child widget inside a frame gives null, because
// parents are not searched.
CFrameWnd* CFrameWnd::FromWidget(const QWidget* pWidget)
{
    if (!pWidget)
        return nullptr;
    for (CFrameWnd* p = framewnd_detail::frameListHead(); p; p = p->m_pNextFrameWnd) {
        if (p->m_hWnd == pWidget)
            return p;
    }
    return nullptr;
}

// Combines two sources: the visible, minimized, maximized and disabled bits come from the live
// window, the rest from the style stored by Create. A frame created visible and hidden later
// therefore reports no WS_VISIBLE but keeps its FWS_ bits. Without a window the four live bits are
// zero.
DWORD CFrameWnd::GetFrameStyle() const
{
    constexpr DWORD kLive = WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE | WS_DISABLED;
    const DWORD live = m_hWnd ? GetStyle() : 0;
    return (m_dwCreateStyle & ~kLive) | (live & kLive);
}

BOOL CFrameWnd::IsFrameWnd() const
{
    return TRUE;
}

// ---------------------------------------------------------------------------
// Creation

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    m_nIDHelp = nIDResource;
    CString strFull;
    // The first substring of the resource string becomes the title. An empty string leaves
    // m_strTitle as it was, and that value is then passed to Create as the window name.
    strFull.LoadString(nIDResource);
    if (!strFull.IsEmpty())
        AfxExtractSubString(m_strTitle, strFull, 0);
    CREATESTRUCT cs;
    cs.style = static_cast<LONG>(dwDefaultStyle);
    PreCreateWindow(cs);
    return Create(nullptr, m_strTitle, dwDefaultStyle, rectDefault, pParentWnd,
                  reinterpret_cast<LPCSTR>(static_cast<UINT_PTR>(nIDResource)), 0, pContext);
}

BOOL CFrameWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext)
{
    (void)lpszMenuName;
    // The widgets must exist before this call; Create places and sizes them but does not make
    // them.
    if (!m_hWnd || !m_pOuterWidget)
        return FALSE;
    const CRect rc(rect);
    m_pOuterWidget->move(rc.left, rc.top);
    m_pOuterWidget->resize(rc.Width(), rc.Height());
    // Copied first because LoadFrame passes m_strTitle itself, so lpszWindowName can point into
    // the buffer that the next assignment replaces.
    const CString strName(lpszWindowName ? lpszWindowName : "");
    m_strTitle = strName;
    // The frame bits that PreCreateWindow adds (prefix title) belong to it.
    CREATESTRUCT styleCs;
    styleCs.style = static_cast<LONG>(dwStyle);
    styleCs.dwExStyle = dwExStyle;
    PreCreateWindow(styleCs);
    // GetFrameStyle reads this stored value, so the title code sees the bits added by
    // PreCreateWindow. It has to be set before OnCreate, whose layout pass already tests
    // FWS_SNAPTOBARS.
    m_dwCreateStyle = static_cast<DWORD>(styleCs.style);

    CREATESTRUCT cs;
    // Carries the creation context to OnCreate, which casts it back to CCreateContext for
    // CreateView. A context of another type here would break that cast.
    cs.lpCreateParams = pContext;
    cs.hwndParent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    cs.x = rc.left;
    cs.y = rc.top;
    cs.cx = rc.Width();
    cs.cy = rc.Height();
    cs.style = static_cast<LONG>(dwStyle);
    cs.lpszName = m_strTitle;
    cs.lpszClass = lpszClassName;
    cs.dwExStyle = dwExStyle;
    OnCreate(&cs);
    return TRUE;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = "AfxFrameOrView70s";
    // FWS_ADDTOTITLE brings FWS_PREFIXTITLE with it, so a frame that shows document names puts the
    // document before the application title by default.
    if (static_cast<DWORD>(cs.style) & FWS_ADDTOTITLE)
        cs.style = static_cast<LONG>(static_cast<DWORD>(cs.style) | FWS_PREFIXTITLE);
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    // The view is created before the layout below, because RecalcLayout places the status bar,
    // scroll bars and view only when m_pViewCreated is set.
    if (!CreateView(*lpCreateStruct, static_cast<CCreateContext*>(lpCreateStruct->lpCreateParams)))
        return -1;
    if (m_pStatusBar) {
        const QByteArray ready = QCoreApplication::translate("QObject", "Ready").toUtf8();
        m_pStatusBar->SetPaneText(0, ready.constData(), TRUE);
    }
    RecalcLayout(TRUE);
    return 0;
}

BOOL CFrameWnd::CreateView(CREATESTRUCT& cs, CCreateContext* pContext)
{
    (void)cs;
    // No context or no view class is a success: the frame simply has no view of its own.
    if (!pContext || !pContext->m_pNewViewClass)
        return TRUE;
    CObject* pObject = pContext->m_pNewViewClass->CreateObject();
    auto* pView = dynamic_cast<CView*>(pObject);
    if (!pView) {
        // "Warning: Dynamic create of view type %hs failed.\n" (the trace sink prints nothing)
        delete pObject;
        m_pViewCreated = nullptr;
        return FALSE;
    }
    // Stored before Create so that frame code running during creation can already find the view.
    // The failure paths reset it to null, which keeps RecalcLayout and InitialUpdateFrame off a
    // dead view.
    m_pViewCreated = pView;
    if (!pView->Create(nullptr, nullptr, BV_FRAME_VIEW_STYLE, CRect(0, 0, 0, 0), this, AFX_IDW_PANE_FIRST,
                       pContext)) {
        // A refused PreCreateWindow already deleted the view.
        if (CWnd::IsLiveWindowObject(pView))
            delete pView;
        m_pViewCreated = nullptr;
        return FALSE;
    }
    // When the view has its own client edge, the frame gives up the one PreCreateWindow added, so
    // that the two do not appear nested.
    if (pView->GetExStyle() & WS_EX_CLIENTEDGE)
        ModifyStyleEx(WS_EX_CLIENTEDGE, 0, 0x20);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Views, documents, activation

CDocument* CFrameWnd::GetActiveDocument()
{
    return m_pViewActive ? m_pViewActive->GetDocument() : nullptr;
}

CFrameWnd* CFrameWnd::GetActiveFrame()
{
    return this;
}

// The active view is null while the old view is told it is losing activation. If that handler
// activates another view itself, its choice stands and this call stops. Setting the view that is
// already active does nothing, and with bNotify false the old view is still notified but the new
// one is not.
void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify)
{
    CView* pViewOld = m_pViewActive;
    if (pViewNew == pViewOld)
        return;
    m_pViewActive = nullptr;
    if (pViewOld) {
        pViewOld->OnActivateView(FALSE, pViewNew, pViewOld);
        if (m_pViewActive)
            return;
    }
    m_pViewActive = pViewNew;
    if (pViewNew && bNotify)
        pViewNew->OnActivateView(TRUE, pViewNew, pViewOld);
}

void AfxSendInitialUpdate(CWnd* pWnd)
{
    if (pWnd)
        pWnd->SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE);
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    // Set directly rather than through SetActiveView, so the view gets no OnActivateView at this
    // point.
    if (!m_pViewActive && m_pViewCreated)
        m_pViewActive = m_pViewCreated;
    if (bMakeVisible) {
        // Views receive their initial update before the frame is shown, so they have their content
        // when they first appear. The -1 lets ActivateFrame pick the show code.
        AfxSendInitialUpdate(this);
        int nCmdShow = -1;
        ActivateFrame(nCmdShow);
    }
    // Comes before the title update, because the frame counts can change m_nWindow, which the
    // title includes.
    if (pDoc)
        pDoc->UpdateFrameCounts();
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::ActivateFrame(int nCmdShow)
{
    QWidget* w = m_hWnd;
    if (!w)
        return;
    // With -1, a hidden frame is shown with 1 and a minimized one with 9. A frame that is already
    // visible keeps -1: it is raised and the method returns without ShowWindow.
    if (nCmdShow == -1) {
        if (w->isHidden())
            nCmdShow = 1;
        else if (w->isMinimized())
            nCmdShow = 9;
    }
    const bool bActivating = !framewnd_detail::isNonActivating(nCmdShow);
    if (bActivating)
        w->raise();
    if (nCmdShow == -1)
        return;
    ShowWindow(nCmdShow);
    // m_hWnd is read again instead of using w, since showing the window can run handlers that
    // destroy it.
    if (bActivating && m_hWnd)
        m_hWnd->raise();
}

void* CFrameWnd::GetDefaultAccelerator()
{
    return m_hAccelTable;
}

void CFrameWnd::GetMessageString(UINT nID, CString& rMessage) const
{
    (void)nID;
    // Gives an empty text for every id, so a prompt set by id clears the message bar unless a
    // derived frame supplies texts.
    rMessage.Empty();
}

// ---------------------------------------------------------------------------
// Status bar, message bar and scroll bars

CStatusBarMac* CFrameWnd::GetStatusBarMac(int nPanes)
{
    // Built on the first call; later calls return the same bar and ignore nPanes. The member is
    // set before Build, so a nested call during building does not create a second bar.
    if (!m_pStatusBar) {
        auto* pBar = new CStatusBarMac();
        m_pStatusBar = pBar;
        pBar->Build(this, nPanes);
    }
    return m_pStatusBar;
}

CWnd* CFrameWnd::GetMessageBar()
{
    return CWnd::GetDescendantWindow(m_hWnd, static_cast<int>(AFX_IDW_STATUS_BAR), TRUE);
}

CScrollBar* CFrameWnd::CreateScrollBar(DWORD dwStyle)
{
    constexpr DWORD kHorz = 0x100000;
    constexpr DWORD kVert = 0x200000;
    // The style must be exactly one of the two values. Zero, both together or extra bits give
    // null.
    if (dwStyle != kHorz && dwStyle != kVert)
        return nullptr;
    const bool bHorz = dwStyle == kHorz;
    auto* pBar = new CScrollBar();
    pBar->Create(bHorz ? 0 : 1, CRect(0, 0, 30, 30), this, bHorz ? 1 : 2);
    // Replaces and deletes an earlier bar of the same direction, so pointers returned by previous
    // calls become invalid. The frame keeps ownership of the returned bar.
    CScrollBar*& slot = bHorz ? m_pHorzScrollBar : m_pVertScrollBar;
    delete slot;
    slot = pBar;
    return pBar;
}

void CFrameWnd::RecalcLayout(BOOL bNotify)
{
    if (m_bInRecalcLayout)
        return;
    // Each bar cuts its strip from rc before the next is placed, so the order matters. With a 400
    // by 300 client area and three bars, the status bar goes to y 280 at 385 by 20, the vertical
    // bar to x 385 at 15 by 265, the horizontal bar to y 265 at 385 by 15, and the view gets 385
    // by 265. The view's size is passed as right and bottom, which relies on the client area
    // starting at 0, 0.
    if (m_pViewCreated) {
        CRect rc;
        GetClientRect(&rc);
        if (m_pStatusBar) {
            static_cast<CWnd*>(m_pStatusBar)->MoveWindow(0, rc.bottom - 20, rc.right - 15, 20);
            rc.bottom -= 20;
        }
        if (m_pVertScrollBar) {
            m_pVertScrollBar->MoveWindow(rc.right - 15, rc.top, 15, rc.bottom - rc.top - 15);
            rc.right -= 15;
        }
        if (m_pHorzScrollBar) {
            m_pHorzScrollBar->MoveWindow(0, rc.bottom - 15, rc.right, 15);
            rc.bottom -= 15;
        }
        m_pViewCreated->MoveWindow(rc.left, rc.top, rc.right, rc.bottom);
    }
    m_nIdleFlags &= ~(idleLayout | idleNotify);
    // Stops recursion: moving bars or resizing the frame below can lead back here through OnSize.
    m_bInRecalcLayout = TRUE;
    // With FWS_SNAPTOBARS the frame takes its size from the rectangle the bars leave, enlarged by
    // CalcWindowRect to the outer size. Otherwise the frame keeps its size and the bars are
    // arranged inside it.
    if (GetFrameStyle() & FWS_SNAPTOBARS) {
        CRect rect(0, 0, 0x7FFF, 0x7FFF);
        RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, 1, &rect, &rect, FALSE);
        RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, 2, &m_rectBorder, &rect, TRUE);
        CalcWindowRect(&rect);
        SetWindowPos(nullptr, 0, 0, rect.Width(), rect.Height(), 0x16);
    } else {
        RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, 2, &m_rectBorder, nullptr, TRUE);
    }
    (void)bNotify;
    m_bInRecalcLayout = FALSE;
}

// ---------------------------------------------------------------------------
// Commands

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // Marks this frame as the routing frame until the method returns, on any path. The command
    // then goes to the active view, the frame's own map and the application, stopping at the first
    // that handles it.
    CPushRoutingFrame push(this);
    if (CView* pView = m_pViewActive) {
        if (pView->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    }
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return FALSE;
    return static_cast<CCmdTarget*>(pApp)->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    auto* pTop = dynamic_cast<CFrameWnd*>(GetTopLevelFrame());
    if (!pTop)
        pTop = this;
    const UINT nID = static_cast<UINT>(wParam & 0xFFFF);
    // While the top-level frame is in help mode, commands with a zero lParam are swallowed by
    // reporting them as handled, except for three ids. Commands with a nonzero lParam still go
    // through.
    if (pTop->m_bHelpMode && lParam == 0 && nID != 0xE145 && nID != 0xE146 && nID != 0xE147)
        return TRUE;
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CFrameWnd::OnCommandHelp(WPARAM wParam, LPARAM lParam)
{
    (void)wParam;
    // A nonzero lParam is kept. Otherwise the tracked command id is used with 0x10000 added, so
    // 0x8003 becomes 0x18003; when nothing specific is tracked, the frame's own help id is used
    // with 0x20000 added.
    if (lParam == 0) {
        if (m_nIDTracking != 0 && m_nIDTracking != AFX_IDS_IDLEMESSAGE && m_nIDTracking != AFX_IDS_HELPMODEMESSAGE)
            lParam = static_cast<LPARAM>(m_nIDTracking) + 0x10000;
        else
            lParam = static_cast<LPARAM>(m_nIDHelp) + 0x20000;
    }
    return lParam != 0 ? TRUE : FALSE;
}

LRESULT CFrameWnd::OnHelpHitTest(WPARAM, LPARAM)
{
    return m_nIDHelp != 0 ? static_cast<LRESULT>(m_nIDHelp) + 0x20000 : 0;
}

BOOL CFrameWnd::OnToolTipText(UINT, NMHDR*, LRESULT*)
{
    return 0;
}

void CFrameWnd::OnUpdateKeyIndicator(CCmdUI* pCmdUI)
{
    int nVK = -1;
    switch (pCmdUI->m_nID) {
    case 0xE701:
        nVK = 20;
        break;
    case 0xE702:
        nVK = 144;
        break;
    case 0xE703:
    case 0xE706:
        nVK = 0;
        break;
    default:
        // Leaves an id this handler does not know to later handlers in the route. Without it the
        // id would count as dealt with.
        pCmdUI->m_bContinueRouting = TRUE;
        return;
    }
    // The low bit of the key state is the toggle state, not whether the key is held down now.
    pCmdUI->Enable((bv::GetKeyState(nVK) & 1) != 0 ? TRUE : FALSE);
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI)
{
    if (pCmdUI->m_nID != 0) {
        for (POSITION pos = m_listControlBars.GetHeadPosition(); pos;) {
            auto* pBar = static_cast<CWnd*>(m_listControlBars.GetNext(pos));
            if (pBar && static_cast<UINT>(pBar->GetDlgCtrlID()) == pCmdUI->m_nID) {
                pCmdUI->SetCheck((pBar->GetStyle() & WS_VISIBLE) != 0 ? 1 : 0);
                return;
            }
        }
    }
    // Reached for id 0 or when no listed bar has the id, so another handler can still answer.
    pCmdUI->m_bContinueRouting = TRUE;
}

BOOL CFrameWnd::OnBarCheck(UINT nID)
{
    if (nID == 0)
        return FALSE;
    for (POSITION pos = m_listControlBars.GetHeadPosition(); pos;) {
        auto* pBar = static_cast<CWnd*>(m_listControlBars.GetNext(pos));
        if (pBar && static_cast<UINT>(pBar->GetDlgCtrlID()) == nID) {
            // Passes the opposite of the bar's current visible bit, which makes the command a
            // toggle. Layout happens at once because bDelay is false.
            ShowControlBar(pBar, (pBar->GetStyle() & WS_VISIBLE) == 0, FALSE);
            return TRUE;
        }
    }
    return FALSE;
}

void CFrameWnd::ShowControlBar(CWnd* pBar, BOOL bShow, BOOL bDelay)
{
    if (!pBar)
        return;
    pBar->ShowWindow(bShow ? 5 : 0);
    // The bar may sit in a frame other than this one, so the layout request goes to the frame that
    // holds it. With bDelay set, only flags are raised there and OnIdleUpdateCmdUI does the work
    // later.
    auto* pDockFrame = dynamic_cast<CFrameWnd*>(pBar->GetParentFrame());
    if (!pDockFrame)
        return;
    if (bDelay)
        pDockFrame->m_nIdleFlags |= idleLayout | idleNotify;
    else
        pDockFrame->RecalcLayout(TRUE);
}

void CFrameWnd::RegisterCommands()
{
    CommandRegistrationsOf<CFrameWnd> reg(3);
    reg.On(static_cast<int>(AFX_IDW_STATUS_BAR), [](CFrameWnd* p) { p->OnBarCheck(AFX_IDW_STATUS_BAR); },
           [](CFrameWnd* p, CCmdUI* pCmdUI) { p->OnUpdateControlBarMenu(pCmdUI); });
}

// ---------------------------------------------------------------------------
// Title

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    if (!(GetFrameStyle() & FWS_ADDTOTITLE))
        return;
    CDocument* pDoc = GetActiveDocument();
    if (bAddToTitle && pDoc)
        UpdateFrameTitleForDocument(pDoc->GetTitle());
    else
        UpdateFrameTitleForDocument(nullptr);
}

// A null name means no document. With window number 2, document "Plan" and title "App", the prefix
// style gives "Plan:2 - App" and the other style "App - Plan:2". The number is left out when
// m_nWindow is 0 or less, and also when there is no document.
void CFrameWnd::UpdateFrameTitleForDocument(LPCSTR lpszDocName)
{
    CString text;
    const bool bHasDoc = lpszDocName != nullptr;
    CString number;
    if (m_nWindow > 0)
        number.Format(":%d", m_nWindow);
    if (GetFrameStyle() & FWS_PREFIXTITLE) {
        if (bHasDoc) {
            text = lpszDocName;
            text += number;
            text += " - ";
        }
        text += m_strTitle;
    } else {
        text = m_strTitle;
        if (bHasDoc) {
            text += " - ";
            text += lpszDocName;
            text += number;
        }
    }
    AfxSetWindowText(m_hWnd, text);
}

void CFrameWnd::OnUpdateFrameMenu(void* hMenuAlt)
{
    (void)hMenuAlt;
}

void CFrameWnd::DelayUpdateFrameMenu(void* hMenuAlt)
{
    // Holds the last value passed, so several requests before the next idle pass result in one
    // menu update.
    m_hMenuAlt = hMenuAlt;
    m_nIdleFlags |= idleMenu;
}

void CFrameWnd::OnIdleUpdateCmdUI()
{
    if (m_nIdleFlags & idleMenu) {
        m_nIdleFlags &= ~idleMenu;
        OnUpdateFrameMenu(m_hMenuAlt);
    }
    if (m_nIdleFlags & idleTitle)
        OnUpdateFrameTitle(TRUE);
    if (m_nIdleFlags & idleLayout) {
        // The notify bit is read while the argument is built, before RecalcLayout clears it
        // together with the layout bit.
        RecalcLayout((m_nIdleFlags & idleNotify) != 0 ? TRUE : FALSE);
        UpdateWindow();
    }
    m_nIdleFlags = 0;
}

// ---------------------------------------------------------------------------
// Message bar prompts

LRESULT CFrameWnd::OnPopMessageString(WPARAM, LPARAM)
{
    return 0;
}

// Shows a prompt and returns the id shown before it. Text in lParam wins over the id; an id alone
// is turned into text by GetMessageString. The id is recorded here and also in the frame that
// holds the message bar, so both agree on the last message.
LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam)
{
    const UINT nIDLast = m_nIDLastMessage;
    m_nFlags &= ~WF_NOPOPMSG;
    UINT nID = static_cast<UINT>(wParam);
    if (CWnd* pMessageBar = GetMessageBar()) {
        const auto* lpsz = reinterpret_cast<LPCSTR>(lParam);
        // Declared outside the inner block because lpsz may point into its buffer until
        // SetWindowText has run.
        CString strMessage;
        if (!lpsz && nID != 0) {
            if (nID == 0xEF06 && m_lpfnCloseProc)
                nID = 0xF005;
            GetMessageString(nID, strMessage);
            lpsz = strMessage;
        }
        pMessageBar->SetWindowText(lpsz);
        if (auto* pFrame = dynamic_cast<CFrameWnd*>(pMessageBar->GetParentFrame())) {
            pFrame->m_nIDLastMessage = nID;
            pFrame->m_nIDTracking = nID;
        }
    }
    m_nIDLastMessage = nID;
    m_nIDTracking = nID;
    return static_cast<LRESULT>(nIDLast);
}

DWORD* CFrameWnd::GetPromptContext()
{
    return &m_dwPromptContext;
}

void CFrameWnd::OnMenuSelect(UINT nItemID, UINT nFlags, CMenu* pSysMenu)
{
    (void)pSysMenu;
    auto* pTop = dynamic_cast<CFrameWnd*>(GetTopLevelFrame());
    if (!pTop)
        pTop = this;
    if (nFlags == 0xFFFF) {
        m_nFlags &= ~WF_NOPOPMSG;
        m_nIDTracking = pTop->m_bHelpMode ? AFX_IDS_HELPMODEMESSAGE : AFX_IDS_IDLEMESSAGE;
        if (CWnd* pBar = GetMessageBar())
            pBar->UpdateWindow();
    } else {
        // Maps the selected item to the prompt id to track. Ids from 0xF000 to 0xF1EF are packed
        // 16 to a prompt: 0xF060 gives 6 + 0xEF00, or 0xEF06, the id OnSetMessageString treats
        // specially. Higher ids from 0xFF00 share 0xEF1F, and id 0 or either of the two flag bits
        // tracks nothing.
        if (nItemID == 0 || (nFlags & (0x800 | 0x10)))
            m_nIDTracking = 0;
        else if (nItemID >= 0xF000 && nItemID < 0xF1F0)
            m_nIDTracking = ((nItemID - 0xF000) >> 4) + 0xEF00;
        else if (nItemID >= 0xFF00)
            m_nIDTracking = 0xEF1F;
        else
            m_nIDTracking = nItemID;
        pTop->m_nFlags |= WF_NOPOPMSG;
    }
    // Asks for an idle pass only when the prompt would change, so moving within the same item
    // posts nothing.
    if (m_nIDTracking != m_nIDLastMessage && GetParent())
        PostMessage(WM_KICKIDLE, 0, 0);
}

void CFrameWnd::OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu)
{
    (void)nIndex;
    if (bSysMenu || !pPopupMenu)
        return;
    auto* pMenu = static_cast<QMenu*>(pPopupMenu);
    CCmdUI state;
    state.m_pMenu = pPopupMenu;
    state.m_nIndexMax = static_cast<int>(pMenu->actions().size());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        QAction* pAction = pMenu->actions().value(state.m_nIndex);
        // Separators, submenus and actions without a stored command id take no part in command
        // updates.
        if (!pAction || pAction->isSeparator() || pAction->menu() || !pAction->data().isValid())
            continue;
        bool ok = false;
        const UINT nID = pAction->data().toUInt(&ok);
        if (!ok || nID == 0)
            continue;
        state.m_nID = nID;
        state.m_pAction = pAction;
        // Automatic disabling applies to ids below 0xF000 only, even when m_bAutoMenuEnable is
        // set.
        state.DoUpdate(this, (m_bAutoMenuEnable && nID < 0xF000) ? TRUE : FALSE);
        const int nCount = static_cast<int>(pMenu->actions().size());
        if (nCount < state.m_nIndexMax) {
            // Items were removed: step back, then past items with the same id.
            state.m_nIndex -= state.m_nIndexMax - nCount;
            while (state.m_nIndex < nCount - 1) {
                QAction* pNext = pMenu->actions().value(state.m_nIndex + 1);
                if (!pNext || pNext->data().toUInt() != nID)
                    break;
                ++state.m_nIndex;
            }
        }
        state.m_nIndexMax = nCount;
    }
}

// ---------------------------------------------------------------------------
// Messages

void CFrameWnd::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CWnd::OnActivate(nState, pWndOther, bMinimized);
    if (nState == 1 || nState == 2) {
        // An activated frame installs its own menu bar and status bar in the shared main window
        // services, replacing those of the frame active before.
        LoadMainMenuBar(m_nIDHelp);
        if (m_pStatusBar) {
            if (MainFrameServices* pServices = GetMainFrameServices())
                pServices->SetStatusBarWidget(m_pStatusBar);
        }
    }
    CFrameWnd* pTop = TopLevelFrameForActivation();
    if (pTop) {
        // The window becoming active: this frame, or on deactivation the other window. The
        // top-level frame is kept looking active only when that window is the top-level frame
        // itself.
        CWnd* pActive = nState != 0 ? this : pWndOther;
        const bool bStay = pActive == pTop;
        if (bStay)
            pTop->m_nFlags |= WF_STAYACTIVE;
        else
            pTop->m_nFlags &= ~WF_STAYACTIVE;
        if (bStay && pTop->IsWindowEnabled() && pTop != this) {
            m_nFlags |= WF_KEEPMINIACTIVE;
            pTop->OnNcActivate(TRUE);
            m_nFlags &= ~WF_KEEPMINIACTIVE;
        } else {
            // Also reached when this frame is the top one. With WF_STAYACTIVE just set,
            // OnNcActivate turns this FALSE into TRUE, so an enabled frame still draws as active.
            pTop->OnNcActivate(FALSE);
        }
    }
    CView* pView = m_pViewActive;
    if (!pView) {
        if (CFrameWnd* pActiveFrame = GetActiveFrame())
            pView = pActiveFrame->GetActiveView();
    }
    if (pView) {
        // A minimized frame does not change the view's activation, but the view still hears about
        // the frame through OnActivateFrame.
        if (!bMinimized) {
            if (nState != 0)
                pView->OnActivateView(TRUE, pView, pView);
            else
                pView->OnActivateView(FALSE, nullptr, nullptr);
        }
        pView->OnActivateFrame(nState, this);
    }
}

// A child frame answers for itself. Null results only when the top-level window exists but is not
// a CFrameWnd, and OnActivate then skips the caption step.
CFrameWnd* CFrameWnd::TopLevelFrameForActivation()
{
    if (GetFrameStyle() & WS_CHILD)
        return this;
    CWnd* pTop = GetTopLevelFrame();
    return pTop ? dynamic_cast<CFrameWnd*>(pTop) : this;
}

BOOL CFrameWnd::OnNcActivate(BOOL bActive)
{
    // The order of the two tests matters: a disabled window is drawn inactive even if
    // WF_STAYACTIVE is set.
    if (m_nFlags & WF_STAYACTIVE)
        bActive = TRUE;
    if (!IsWindowEnabled())
        bActive = FALSE;
    return static_cast<BOOL>(DefWindowProc(WM_NCACTIVATE, static_cast<WPARAM>(bActive), 0));
}

void CFrameWnd::OnClose()
{
    // Called before the document is asked, so it runs even when the close is then refused.
    if (m_lpfnCloseProc)
        m_lpfnCloseProc(this);

    CDocument* pDoc = GetActiveDocument();
    if (pDoc && !pDoc->CanCloseFrame(this))
        return;

    CWinApp* pApp = AfxGetApp();
    // Closing the main frame ends the application instead of destroying just this window. The
    // application is hidden before its documents close, and the method returns without reaching
    // DestroyWindow.
    if (pApp && AfxGetMainWnd() == this) {
        if (!pDoc && !pApp->SaveAllModified())
            return;
        pApp->HideApplication();
        pApp->CloseAllDocuments(FALSE);
        SetDefaultProcessing(FALSE);
        pApp->ExitInstance();
        return;
    }

    // Looks for a view of the document in another frame. If there is one, the document stays open
    // and this frame alone is destroyed; if not, the document is closed and takes the frame with
    // it, so nothing here may follow OnCloseDocument.
    if (pDoc && pDoc->m_bAutoDelete) {
        BOOL bOtherFrame = FALSE;
        for (POSITION pos = pDoc->GetFirstViewPosition(); pos;) {
            CView* pView = pDoc->GetNextView(pos);
            if (pView && pView->GetParentFrame() != this) {
                bOtherFrame = TRUE;
                break;
            }
        }
        if (!bOtherFrame) {
            // Destroys this frame through its views.
            pDoc->OnCloseDocument();
            return;
        }
        pDoc->PreCloseFrame(this);
    }
    DestroyWindow();
}

void CFrameWnd::OnEndSession(BOOL bEnding)
{
    if (!bEnding)
        return;
    CWinApp* pApp = AfxGetApp();
    if (pApp && AfxGetMainWnd() == this) {
        pApp->CloseAllDocuments(TRUE);
        pApp->ExitInstance();
    }
}

BOOL CFrameWnd::OnQueryEndSession()
{
    CWinApp* pApp = AfxGetApp();
    // Only the main frame asks about unsaved documents; others agree at once, so the user is not
    // asked once per frame.
    if (pApp && AfxGetMainWnd() == this)
        return pApp->SaveAllModified();
    return TRUE;
}

void CFrameWnd::OnEnterIdle(UINT nWhy, CWnd* pWho)
{
    CWnd::OnEnterIdle(nWhy, pWho);
}

BOOL CFrameWnd::OnEraseBkgnd(CDC* pDC)
{
    // Reports the background as erased without painting, since the active view covers that area.
    if (m_pViewActive)
        return TRUE;
    return CWnd::OnEraseBkgnd(pDC);
}

void CFrameWnd::OnSetFocus(CWnd* pOldWnd)
{
    // The frame passes keyboard focus on to its active view, so typing reaches the document.
    if (m_pViewActive)
        m_pViewActive->SetFocus();
    else
        CWnd::OnSetFocus(pOldWnd);
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // A resize of type 1 skips the layout, so the bars and view keep their last positions.
    if (nType != 1)
        RecalcLayout(TRUE);
}

void CFrameWnd::OnHScroll(int, int, CWnd*) {}

void CFrameWnd::OnVScroll(int, int, CWnd*) {}

BOOL CFrameWnd::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    return CWnd::OnSetCursor(pWnd, nHitTest, message);
}

void CFrameWnd::OnSysCommandShow(UINT nCommand)
{
    if (nCommand == 0xF030)
        ShowWindow(3);
    else if (nCommand == 0xF120)
        ShowWindow(9);
}

void CFrameWnd::PostNcDestroy()
{
    // Nothing may find the frame any more; the object itself goes once the
    // handler that closed it has returned.
    framewnd_detail::unlinkFrame(this);
    // Code further up the stack may still use this object, so deletion waits for the event loop.
    // The application object is the reaper's parent and deletes it at shutdown if the loop does
    // not run again. Without an application object the frame is deleted right here, and the caller
    // must not touch it afterwards.
    if (QCoreApplication* pApp = QCoreApplication::instance()) {
        auto* pReaper = new framewnd_detail::FrameReaper(this, pApp);
        pReaper->deleteLater();
    } else {
        delete this;
    }
}

} // namespace bv
