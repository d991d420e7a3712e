/*
 * Implements scrolling for a view whose widget is a Qt scroll area, and a form view built on top
 * of it. OnCreate builds the area and asks the nearest ancestor frame for the two scroll bars.
 * SetScrollSizes and OnSize lead to UpdateBars, which works out ranges, pages and visibility from
 * the total size and the client size. Bar messages and wheel turns run through OnHScroll or
 * OnVScroll into OnScroll and OnScrollBy, which clamps and stores the new position. OnPrepareDC
 * then turns that position into the drawing origin, so the scroll position is the state that input
 * and painting share.
 */
#include "ScrollView.h"

#include "BVQtEvents.h"
#include "BVQtWidgets.h"
#include "Controls/ScrollBar.h"
#include "Controls/SplitterWnd.h"
#include "FrameWnd.h"
#include "GDI/DC.h"
#include "Print.h"
#include "WinApi/Cursors.h"
#include "WinApi/SystemFunctions.h"
#include "WinApi/WindowFunctions.h"

#include <QBoxLayout>
#include <QLayout>
#include <QMdiSubWindow>

#include <algorithm>

namespace bv {

IMPLEMENT_DYNAMIC(CScrollView, CView)
IMPLEMENT_DYNAMIC(CFormView, CScrollView)

BEGIN_MESSAGE_MAP(CScrollView, CView)
    ON_WM_SIZE()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_WM_MOUSEWHEEL()
    ON_MESSAGE(WM_MBUTTONDOWN, OnMButtonDownMessage)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CFormView, CScrollView)
    ON_WM_SETFOCUS()
    ON_WM_CREATE()
END_MESSAGE_MAP()

const SIZE CScrollView::sizeDefault = {0, 0};

namespace scrollview_detail {

constexpr DWORD kWsHScroll = 0x00100000;
constexpr DWORD kWsVScroll = 0x00200000;
// Pixels reserved for a bar that has no control object; UpdateBars uses 0 instead when the control
// exists.
constexpr int kBarExtent = 15;
constexpr int kShowNormal = 1;

// The search begins at the parent, so a frame passed in is not its own result. PreTranslateMessage
// relies on this to climb from one frame to the next.
CFrameWnd* ancestorFrame(const CWnd* pWnd)
{
    for (CWnd* p = pWnd ? pWnd->m_pParentWnd : nullptr; p; p = p->m_pParentWnd) {
        if (CWnd::IsLiveWindowObject(p) && p->IsFrameWnd())
            return static_cast<CFrameWnd*>(p);
    }
    return nullptr;
}

// The id under which the parent registered the window.
int registeredId(const CWnd* pWnd)
{
    CWnd* pParent = pWnd->m_pParentWnd;
    if (pParent && CWnd::IsLiveWindowObject(pParent)) {
        // The map is keyed by id, so finding the id of a window takes a linear search. A window
        // the parent has not registered yields 0.
        for (const auto& [nID, pChild] : pParent->m_mapChildren) {
            if (pChild == pWnd)
                return nID;
        }
    }
    return 0;
}

// Where a view's scroll area goes: into the splitter that holds the view,
// else into the layout of the frame's sub-window content, else into the
// layout of the parent's widget (when it has one).
void placeArea(CWnd* pView, CFrameWnd* pFrame, QWidget* pArea)
{
    CWnd* pParent = pView->m_pParentWnd;
    if (pParent && pParent->IsKindOf(RUNTIME_CLASS(CSplitterWnd))) {
        if (QSplitter* pSplitter = static_cast<CSplitterWnd*>(pParent)->GetSplitterWidget()) {
            pSplitter->addWidget(pArea);
            return;
        }
    }
    QWidget* pHost = nullptr;
    if (pFrame) {
        if (auto* pSub = qobject_cast<QMdiSubWindow*>(pFrame->m_pOuterWidget))
            pHost = pSub->widget();
    }
    if (!pHost && pParent)
        pHost = pParent->m_hWnd;
    // Without a host layout nothing is added, and the area simply stays a child of the widget it
    // was constructed with.
    if (pHost && pHost->layout())
        pHost->layout()->addWidget(pArea);
}

} // namespace scrollview_detail

// ---------------------------------------------------------------------------
// CScrollView

CScrollView::CScrollView() = default;

CScrollView::~CScrollView()
{
    if (m_pOwnedWnd) {
        // The field is cleared before the window is destroyed, so code that runs during
        // DestroyWindow finds no owned window here.
        CWnd* pOwned = m_pOwnedWnd;
        m_pOwnedWnd = nullptr;
        pOwned->DestroyWindow();
        delete pOwned;
    }
}

QWidget* CScrollView::GetScrollArea() const
{
    return qobject_cast<BVQtScrollArea*>(m_hWnd);
}

void CScrollView::ApplyCursor(CCursor* pCursor)
{
    if (auto* pArea = qobject_cast<BVQtScrollArea*>(m_hWnd))
        bv::SetCursor(pCursor, pArea->viewport());
}

// Needs m_pParentWnd to be set and the view to be registered with its parent beforehand, because
// the frame search, the placement and the id lookup all start from the parent.
int CScrollView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    CFrameWnd* pFrame = scrollview_detail::ancestorFrame(this);
    if (pFrame) {
        for (DWORD dwStyle : {scrollview_detail::kWsHScroll, scrollview_detail::kWsVScroll}) {
            if (CScrollBar* pBar = pFrame->CreateScrollBar(dwStyle))
                pBar->SetOwner(this);
        }
    }

    QWidget* pParentWidget = pFrame ? pFrame->m_hWnd : (m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr);
    auto* pArea = new BVQtScrollArea(pParentWidget, this);
    // The parent is saved across Attach and written back, so that placeArea and registeredId below
    // work with the same parent as before.
    CWnd* pParent = m_pParentWnd;
    Attach(pArea);
    m_pParentWnd = pParent;
    m_bOwnsWidget = true;
    scrollview_detail::placeArea(this, pFrame, pArea);

    // The filter goes on the viewport because a Qt scroll area receives mouse and paint events
    // there, not on the outer widget.
    InstallEventFilter({2, 3, 5, 11, 14, 31, BVQtSetCursorEventType}, pArea->viewport());
    CWnd::RegisterDlgItem(pArea, scrollview_detail::registeredId(this), ControlKind::View);
    BVQtScrollArea::ConnectScrollBars(pArea);

    CView::OnCreate(lpCreateStruct);
    return 0;
}

void CScrollView::OnDestroy()
{
    // The area was constructed with a pointer to this view, so it is detached before the base
    // class tears the view down.
    if (auto* pArea = qobject_cast<BVQtScrollArea*>(m_hWnd))
        pArea->DetachView();
    CView::OnDestroy();
}

void CScrollView::InvalidateViewport()
{
    if (auto* pArea = qobject_cast<BVQtScrollArea*>(m_hWnd))
        pArea->viewport()->update();
}

CSize CScrollView::GetWheelScrollDistance(CSize sizeDistance, BOOL bHorz, BOOL bVert)
{
    return CSize(bHorz ? sizeDistance.cx / 10 : 0, bVert ? sizeDistance.cy / 10 : 0);
}

void CScrollView::SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage, const SIZE& sizeLine)
{
    const int nOldMapMode = m_nMapMode;
    m_nMapMode = nMapMode;
    // The logical total keeps its sign for OnPrepareDC, whereas the device heights below are made
    // positive for the scroll arithmetic.
    m_totalLog = sizeTotal;
    m_totalDev = sizeTotal;
    m_pageDev = sizePage;
    m_lineDev = sizeLine;
    if (m_totalDev.cy < 0)
        m_totalDev.cy = -m_totalDev.cy;
    if (m_pageDev.cy < 0)
        m_pageDev.cy = -m_pageDev.cy;
    if (m_lineDev.cy < 0)
        m_lineDev.cy = -m_lineDev.cy;
    // Pages must be settled before lines, since a missing line size is a tenth of the page. A
    // total width of 2000 with no other sizes gives a page of 200 and a line of 20. The division
    // is in integers, so a total below 10 leaves both at 0.
    if (m_pageDev.cx == 0)
        m_pageDev.cx = m_totalDev.cx / 10;
    if (m_pageDev.cy == 0)
        m_pageDev.cy = m_totalDev.cy / 10;
    if (m_lineDev.cx == 0)
        m_lineDev.cx = m_pageDev.cx / 10;
    if (m_lineDev.cy == 0)
        m_lineDev.cy = m_pageDev.cy / 10;
    if (m_hWnd) {
        UpdateBars();
        if (nOldMapMode != m_nMapMode)
            Invalidate(TRUE);
    }
}

// With centering on, an axis on which the document is smaller than the client area reports a
// negative position, the opposite of the origin set in OnPrepareDC. A document 300 wide in a
// client area of 400 gives x = -50.
CPoint CScrollView::GetScrollPosition() const
{
    if (m_nMapMode == MM_SCALETOFIT)
        return CPoint(0, 0);
    CPoint pt(GetScrollPos(0), GetScrollPos(1));
    if (m_bCenter) {
        CRect rectClient;
        GetClientRect(&rectClient);
        if (m_totalDev.cx < rectClient.Width())
            pt.x = -(rectClient.Width() - m_totalDev.cx) / 2;
        if (m_totalDev.cy < rectClient.Height())
            pt.y = -(rectClient.Height() - m_totalDev.cy) / 2;
    }
    return pt;
}

void CScrollView::ScrollToPosition(POINT pt)
{
    if (m_nMapMode == MM_SCALETOFIT)
        return;
    // No unit conversion takes place; the point is used directly as a device position.
    ScrollToDevicePosition(pt);
}

void CScrollView::ScrollToDevicePosition(POINT ptDev)
{
    SetScrollPos(0, ptDev.x, TRUE);
    SetScrollPos(1, ptDev.y, TRUE);
}

// Decides which bars are needed, pulls the scroll position into the new range and hands range and
// page to the bars. The two axes depend on each other, because a bar without a control object
// takes client space away from the other direction.
void CScrollView::UpdateBars()
{
    // Showing or hiding a bar can resize the view, and OnSize calls this method again. The flag
    // makes such a nested call return at once.
    if (m_bInsideUpdate)
        return;
    m_bInsideUpdate = TRUE;

    CRect rectClient;
    GetClientRect(&rectClient);
    CSize sizeClient(rectClient.Width(), rectClient.Height());
    // The width belongs to the vertical bar and the height to the horizontal one, hence the
    // crossed indexes.
    const CSize sizeSb(GetScrollBarCtrl(1) ? 0 : scrollview_detail::kBarExtent,
                       GetScrollBarCtrl(0) ? 0 : scrollview_detail::kBarExtent);
    const DWORD dwStyle = GetStyle();
    // Space taken by a bar named in the style is added back, so the calculation starts from the
    // client size without bars.
    if (sizeSb.cx != 0 && (dwStyle & scrollview_detail::kWsVScroll))
        sizeClient.cx += sizeSb.cx;
    if (sizeSb.cy != 0 && (dwStyle & scrollview_detail::kWsHScroll))
        sizeClient.cy += sizeSb.cy;

    if (sizeClient.cx > sizeSb.cx && sizeClient.cy > sizeSb.cy) {
        CSize sizeRange(m_totalDev.cx - sizeClient.cx, m_totalDev.cy - sizeClient.cy);
        CPoint ptMove(GetScrollPos(0), GetScrollPos(1));
        // Example without bar controls or style bits: a total of 390 x 1000 in a client area of
        // 400 x 300 gives a range of (-10, 700). No horizontal bar is needed at first, but the
        // vertical one takes 15 pixels and raises the horizontal range to 5.
        BOOL bNeedH = sizeRange.cx > 0;
        if (bNeedH)
            sizeRange.cy += sizeSb.cy;
        else
            ptMove.x = 0;
        const BOOL bNeedV = sizeRange.cy > 0;
        if (bNeedV)
            sizeRange.cx += sizeSb.cx;
        else
            ptMove.y = 0;
        // The vertical bar may have made the horizontal one necessary after the first test, as in
        // the example above, where the vertical range then grows from 700 to 715.
        if (bNeedV && !bNeedH && sizeRange.cx > 0) {
            bNeedH = TRUE;
            sizeRange.cy += sizeSb.cy;
        }
        if (sizeRange.cx > 0 && ptMove.x >= sizeRange.cx)
            ptMove.x = sizeRange.cx;
        if (sizeRange.cy > 0 && ptMove.y >= sizeRange.cy)
            ptMove.y = sizeRange.cy;
        if (bNeedV)
            sizeClient.cx -= sizeSb.cx;
        if (bNeedH)
            sizeClient.cy -= sizeSb.cy;

        ScrollToDevicePosition(ptMove);

        ShowScrollBar(0, bNeedH);
        if (bNeedH) {
            SCROLLINFO info{};
            info.fMask = SIF_RANGE | SIF_PAGE;
            info.nMin = 0;
            // With a page set, the last reachable position is nMax - nPage + 1. In the example
            // that is 389 - 385 + 1 = 5, the same as sizeRange.cx, which the fallback below uses
            // directly as the upper limit.
            info.nMax = m_totalDev.cx - 1;
            info.nPage = static_cast<UINT>(std::max(0L, static_cast<long>(sizeClient.cx)));
            if (!SetScrollInfo(0, &info, TRUE))
                SetScrollRange(0, 0, sizeRange.cx, TRUE);
        }
        ShowScrollBar(1, bNeedV);
        if (bNeedV) {
            SCROLLINFO info{};
            info.fMask = SIF_RANGE | SIF_PAGE;
            info.nMin = 0;
            info.nMax = m_totalDev.cy - 1;
            info.nPage = static_cast<UINT>(std::max(0L, static_cast<long>(sizeClient.cy)));
            if (!SetScrollInfo(1, &info, TRUE))
                SetScrollRange(1, 0, sizeRange.cy, TRUE);
        }
    } else if (!rectClient.IsRectEmpty()) {
        // The client area is too small to hold the bars, so both are hidden. An empty client area
        // leaves them as they are.
        ShowScrollBar(3, FALSE);
    }

    m_bInsideUpdate = FALSE;
}

void CScrollView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    if (m_nMapMode != MM_SCALETOFIT) {
        UpdateBars();
        return;
    }
    if (m_hWnd && (GetStyle() & (scrollview_detail::kWsHScroll | scrollview_detail::kWsVScroll))) {
        // A scaled document fits the window, so position and bars are reset first. The client area
        // is measured only afterwards, because hiding the bars can change it.
        SetScrollPos(0, 0, TRUE);
        SetScrollPos(1, 0, TRUE);
        ShowScrollBar(3, FALSE);
    }
    CRect rectClient;
    GetClientRect(&rectClient);
    m_totalDev = CSize(rectClient.Width(), rectClient.Height());
    if (m_hWnd) {
        UpdateBars();
        Invalidate(TRUE);
    }
}

void CScrollView::OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    BV_NOT_IMPLEMENTED_WARN_HERE();
    CWnd* pBar = GetScrollBarCtrl(0);
    // Messages from a bar other than the view's own are ignored. When the view has no bar control,
    // only a null pScrollBar passes.
    if (pScrollBar != pBar)
        return;
    OnScroll(0xFF00u | (static_cast<UINT>(nSBCode) & 0xFF), static_cast<UINT>(nPos), TRUE);
}

void CScrollView::OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    CWnd* pBar = GetScrollBarCtrl(1);
    if (pScrollBar != pBar)
        return;
    // The vertical code goes into the high byte, and 0xFF in the low byte leaves x alone.
    // SB_LINEDOWN (1) becomes 0x01FF.
    OnScroll(((static_cast<UINT>(nSBCode) & 0xFF) << 8) | 0xFFu, static_cast<UINT>(nPos), TRUE);
}

// Turns the two packed codes into a target position and passes the difference on. A code without a
// case, such as 0xFF, leaves its axis unchanged. Targets may lie outside the range here, since
// OnScrollBy clamps them.
BOOL CScrollView::OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll)
{
    const CPoint ptCur(GetScrollPos(0), GetScrollPos(1));
    int x = ptCur.x;
    switch (nScrollCode & 0xFF) {
    case SB_LINEUP: x -= m_lineDev.cx; break;
    case SB_LINEDOWN: x += m_lineDev.cx; break;
    case SB_PAGEUP: x -= m_pageDev.cx; break;
    case SB_PAGEDOWN: x += m_pageDev.cx; break;
    case SB_TOP: x = 0; break;
    case SB_BOTTOM: x = GetScrollLimit(0); break;
    case SB_THUMBTRACK: x = static_cast<int>(nPos); break;
    default: break;
    }
    int y = ptCur.y;
    switch ((nScrollCode >> 8) & 0xFF) {
    case SB_LINEUP: y -= m_lineDev.cy; break;
    case SB_LINEDOWN: y += m_lineDev.cy; break;
    case SB_PAGEUP: y -= m_pageDev.cy; break;
    case SB_PAGEDOWN: y += m_pageDev.cy; break;
    case SB_TOP: y = 0; break;
    case SB_BOTTOM: y = GetScrollLimit(1); break;
    case SB_THUMBTRACK: y = static_cast<int>(nPos); break;
    default: break;
    }
    const BOOL bResult = OnScrollBy(CSize(x - ptCur.x, y - ptCur.y), bDoScroll);
    if (bResult && bDoScroll)
        InvalidateViewport();
    return bResult;
}

// Returns TRUE when the position changes, or would change if bDoScroll is FALSE, so a caller can
// test for room without moving. Repainting is left to OnScroll.
BOOL CScrollView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll)
{
    const DWORD dwStyle = GetStyle();
    CScrollBar* pBarV = GetScrollBarCtrl(1);
    CWnd* pBarVWnd = pBarV;
    // An axis is locked when its bar is disabled, or when there is neither a bar control nor the
    // matching style bit.
    if ((pBarVWnd && !pBarVWnd->IsWindowEnabled()) || (!pBarV && !(dwStyle & scrollview_detail::kWsVScroll)))
        sizeScroll.cy = 0;
    CScrollBar* pBarH = GetScrollBarCtrl(0);
    CWnd* pBarHWnd = pBarH;
    if ((pBarHWnd && !pBarHWnd->IsWindowEnabled()) || (!pBarH && !(dwStyle & scrollview_detail::kWsHScroll)))
        sizeScroll.cx = 0;

    const int xOrig = GetScrollPos(0);
    // With a limit of 100, a step of 10 from position 95 ends at 100. The inner max keeps the
    // upper bound from falling below 0, which std::clamp does not allow.
    int x = std::clamp(xOrig + static_cast<int>(sizeScroll.cx), 0, std::max(0, GetScrollLimit(0)));
    const int yOrig = GetScrollPos(1);
    int y = std::clamp(yOrig + static_cast<int>(sizeScroll.cy), 0, std::max(0, GetScrollLimit(1)));
    if (x == xOrig && y == yOrig)
        return FALSE;
    if (!bDoScroll)
        return TRUE;
    if (x != xOrig)
        SetScrollPos(0, x, TRUE);
    if (y != yOrig)
        SetScrollPos(1, y, TRUE);
    return TRUE;
}

BOOL CScrollView::DoMouseWheel(UINT nFlags, short zDelta, CPoint)
{
    const bool bHorz = (nFlags & MK_HWHEEL) != 0;
    // Only the sign of the delta counts; its size does not change the distance scrolled.
    const UINT nCode = zDelta > 0 ? SB_LINEUP : SB_LINEDOWN;
    if (bHorz) {
        // The line size is doubled just for this call and then restored, so a line of 12 scrolls
        // 24 per event. Passing the view's own bar satisfies the sender check in the handler.
        const int nSaved = m_lineDev.cx;
        m_lineDev.cx = nSaved * 2;
        OnHScroll(static_cast<int>(nCode), 0, GetScrollBarCtrl(0));
        m_lineDev.cx = nSaved;
    } else {
        const int nSaved = m_lineDev.cy;
        m_lineDev.cy = nSaved * 2;
        OnVScroll(static_cast<int>(nCode), 0, GetScrollBarCtrl(1));
        m_lineDev.cy = nSaved;
    }
    return TRUE;
}

LRESULT CScrollView::OnMButtonDownMessage(WPARAM wParam, LPARAM lParam)
{
    OnMButtonDown(static_cast<UINT>(wParam), CPoint(lParam));
    return 0;
}

BOOL CScrollView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    if (nFlags & (MK_SHIFT | MK_CONTROL))
        return FALSE;
    // Inside a splitter the event is declined here, and the splitter calls DoMouseWheel itself.
    if (GetParentSplitter(TRUE))
        return FALSE;
    return DoMouseWheel(nFlags, zDelta, pt);
}

void CScrollView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo)
{
    if (!pDC)
        return;
    if (m_nMapMode == MM_SCALETOFIT) {
        pDC->SetMapMode(MM_ANISOTROPIC);
        // Maps the logical total onto the device total, which OnSize keeps equal to the client
        // area in this mode.
        pDC->SetWindowExt(m_totalLog);
        pDC->SetViewportExt(m_totalDev);
    } else {
        pDC->SetMapMode(m_nMapMode);
    }
    CPoint ptOrg(0, 0);
    // When printing, the origin stays at (0, 0), so neither scrolling nor centering shifts the
    // page.
    if (!pDC->IsPrinting()) {
        ptOrg = CPoint(-GetScrollPos(0), -GetScrollPos(1));
        if (m_bCenter) {
            CRect rectClient;
            GetClientRect(&rectClient);
            if (m_totalDev.cx < rectClient.Width())
                ptOrg.x = (rectClient.Width() - m_totalDev.cx) / 2;
            if (m_totalDev.cy < rectClient.Height())
                ptOrg.y = (rectClient.Height() - m_totalDev.cy) / 2;
        }
    }
    pDC->SetViewportOrg(ptOrg);
    CView::OnPrepareDC(pDC, pInfo);
}

// ---------------------------------------------------------------------------
// CFormView

CFormView::CFormView(UINT nIDTemplate) : m_nIDTemplate(static_cast<WORD>(nIDTemplate)) {}

// The create context is held in m_pCreateContext only while creation runs, where OnCreate reads
// it, and it is cleared on both ways out. FALSE is returned only when PreCreateWindow refuses.
BOOL CFormView::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, UINT nID, CCreateContext* pContext)
{
    m_pCreateContext = pContext;
    // Keeps the caller's style, because a style of 0 also means that the form is shown at the end.
    const DWORD dwGiven = dwStyle;
    if (dwStyle == 0)
        dwStyle = WS_CHILD | WS_VISIBLE | WS_BORDER;

    CREATESTRUCT cs = MakeViewCreateStruct(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, pContext);
    if (!PreCreateWindow(cs)) {
        m_pCreateContext = nullptr;
        return FALSE;
    }

    if (m_hWnd)
        Detach();
    m_pInnerWidget = nullptr;
    m_pOuterWidget = pParentWnd ? pParentWnd->m_pOuterWidget : nullptr;
    // Registration has to come before OnCreate, which looks up the view's id in the parent's child
    // map.
    if (pParentWnd)
        CWnd::AddChild(pParentWnd, static_cast<int>(nID), this);
    m_pParentWnd = pParentWnd;
    OnCreate(&cs);
    m_pCreateContext = nullptr;

    if (m_hWnd) {
        // Styles are taken from cs rather than dwStyle, so changes made in PreCreateWindow count.
        ModifyStyle(WS_CAPTION, static_cast<DWORD>(cs.style) & WS_CAPTION);
        ModifyStyleEx(VIEW_WS_EX_CLIENTEDGE, cs.dwExStyle & VIEW_WS_EX_CLIENTEDGE);
        SetDlgCtrlID(static_cast<int>(nID));
        CRect rectWindow;
        GetWindowRect(&rectWindow);
        // The scroll total is the window size at this point, measured before the form is moved to
        // the caller's rectangle.
        SetScrollSizes(MM_TEXT, CSize(rectWindow.Width(), rectWindow.Height()));
        SetWindowPos(nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0x14);
        if (dwGiven == 0 || (dwGiven & WS_VISIBLE))
            ShowWindow(scrollview_detail::kShowNormal);
    }
    return TRUE;
}

int CFormView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (lpCreateStruct)
        lpCreateStruct->lpCreateParams = m_pCreateContext;
    return CScrollView::OnCreate(lpCreateStruct);
}

BOOL CFormView::PreTranslateMessage(MSG* pMsg)
{
    CFrameWnd* pFrame = scrollview_detail::ancestorFrame(this);
    if (pFrame && pFrame->m_bHelpMode)
        return FALSE;
    // Each enclosing frame is offered the message, innermost first, until one handles it. Help
    // mode is checked on the innermost frame alone.
    for (CFrameWnd* p = pFrame; p; p = scrollview_detail::ancestorFrame(p)) {
        if (p->PreTranslateMessage(pMsg))
            return TRUE;
    }
    return FALSE;
}

void CFormView::OnInitialUpdate()
{
    // Data goes into the controls first, so an OnUpdate override finds them filled.
    UpdateData(FALSE);
    OnUpdate(nullptr, 0, nullptr);
}

namespace scrollview_detail {
// isAncestorOf is false for the widget itself, so focus on the form rather than on one of its
// children gives null.
QWidget* focusInside(QWidget* pForm)
{
    QWidget* pFocus = bv::GetFocus();
    return (pForm && pFocus && pForm->isAncestorOf(pFocus)) ? pFocus : nullptr;
}
} // namespace scrollview_detail

void CFormView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    // If a child control already has the focus, it is remembered and the base class is skipped,
    // which leaves that focus untouched.
    if (QWidget* pFocus = scrollview_detail::focusInside(m_hWnd)) {
        m_pLastFocus = pFocus;
        return;
    }
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

void CFormView::OnActivateFrame(UINT nState, CFrameWnd* pFrameWnd)
{
    // State 0 means the frame is being deactivated, the last moment to note which control had the
    // focus.
    if (nState == 0) {
        if (QWidget* pFocus = scrollview_detail::focusInside(m_hWnd))
            m_pLastFocus = pFocus;
    }
}

void CFormView::OnDraw(CDC*) {}

} // namespace bv
