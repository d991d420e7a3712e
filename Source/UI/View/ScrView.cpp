/*
 * Scrolls a view's content inside a Qt scroll area, with its own bars in a splitter pane and the
 * frame's bars elsewhere. UpdateScrollRange derives page, range and unit factors from the content
 * size. Bar messages, the wheel and the pixel functions all go through OnScroll, which gets a
 * displacement from NewPosition and lets OnScrollBy limit it and move the bar. OnPrepareDC turns
 * the position into the drawing origin. Bars count in units of m_nUnitX and m_nUnitY pixels, so
 * positions must be converted with the factors they were stored under.
 */
#include "UI/View/ScrView.h"

#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "BVQtWidgets.h"
#include "Controls/SplitterWnd.h"
#include "FrameWnd.h"
#include "GDI/DC.h"
#include "WinApi/WindowFunctions.h"

#include <QLayout>
#include <QMdiSubWindow>

#include <algorithm>
#include <climits>

namespace bv {

IMPLEMENT_DYNCREATE(CScrView, CView)

BEGIN_MESSAGE_MAP(CScrView, CView)
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_WM_SIZE()
    ON_WM_MOUSEWHEEL()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

namespace scrview_detail {

constexpr DWORD kWsHScroll = 0x00100000;
constexpr DWORD kWsVScroll = 0x00200000;
// Child ids of the bars a view owns in a splitter; GetScrollBarCtrl finds them again by these.
constexpr UINT kHorzBarId = 0xEA00;
constexpr UINT kVertBarId = 0xEA10;

// Starts at the parent, so a frame is not returned for itself. The nearest frame wins; null if
// there is none.
CFrameWnd* frameOf(const CWnd* pWnd)
{
    for (CWnd* p = pWnd ? pWnd->m_pParentWnd : nullptr; p; p = p->m_pParentWnd) {
        if (CWnd::IsLiveWindowObject(p) && p->IsFrameWnd())
            return dynamic_cast<CFrameWnd*>(p);
    }
    return nullptr;
}

// OnCreate takes null as the sign that the view does not sit in a splitter.
QSplitter* splitterWidgetOf(CWnd* pParent)
{
    if (!pParent || !CWnd::IsLiveWindowObject(pParent) || !pParent->IsKindOf(RUNTIME_CLASS(CSplitterWnd)))
        return nullptr;
    return static_cast<CSplitterWnd*>(pParent)->GetSplitterWidget();
}

// The content widget of the frame's MDI sub-window (its layout takes the area).
QWidget* subWindowContent(CFrameWnd* pFrame, CWnd* pParent)
{
    // The frame is tried before the parent, and for each the outer widget before the window
    // itself, since CEMFFrame keeps its sub-window as the outer widget. If neither is a
    // sub-window, the parent's own widget serves.
    for (CWnd* p : {static_cast<CWnd*>(pFrame), pParent}) {
        if (!p)
            continue;
        if (auto* pSub = qobject_cast<QMdiSubWindow*>(p->m_pOuterWidget))
            return pSub->widget();
        if (auto* pSub = qobject_cast<QMdiSubWindow*>(p->m_hWnd))
            return pSub->widget();
    }
    return pParent ? pParent->m_hWnd : nullptr;
}

} // namespace scrview_detail

// The factor is at least 1, so callers may divide by it, and the divided range never exceeds the
// bar maximum. With a maximum M, a range of M gives 1, and a range of 2M gives 3 and a bar range
// of 2M / 3.
int ScrollUnitFactor(int nScrollRange)
{
    if (nScrollRange <= CScrView::kMaxBarValue)
        return 1;
    return nScrollRange / CScrView::kMaxBarValue + 1;
}

CScrView::CScrView() = default;

// The embedded bars go vertical first, then horizontal (reverse order of
// the fields), before the CView part.
CScrView::~CScrView() = default;

// ---------------------------------------------------------------------------
// Bars

CScrollBar* CScrView::GetScrollBarCtrl(int nBar) const
{
    // Bar 0 is the horizontal one, any other value the vertical. Callers must expect null, as a
    // frame may have no bars.
    if (!GetParentSplitter(TRUE)) {
        CFrameWnd* pFrame = scrview_detail::frameOf(this);
        if (!pFrame)
            return nullptr;
        return nBar == 0 ? pFrame->m_pHorzScrollBar : pFrame->m_pVertScrollBar;
    }
    const int nID = static_cast<int>(nBar == 0 ? scrview_detail::kHorzBarId : scrview_detail::kVertBarId);
    CWnd* pChild = GetDlgItemIfRegistered(nID);
    return pChild ? dynamic_cast<CScrollBar*>(pChild) : nullptr;
}

BOOL CScrView::CreateScrollBarCtrl(BOOL bVertical)
{
    CScrollBar& bar = bVertical ? m_vertBar : m_horzBar;
    const UINT nID = bVertical ? scrview_detail::kVertBarId : scrview_detail::kHorzBarId;
    // The bar starts at one pixel; ConnectScrollBars later makes it a bar of the scroll area.
    bar.Create(0x50000000u | (bVertical ? SBS_VERT : SBS_HORZ), CRect(0, 0, 1, 1), this, nID);
    bar.SetOwner(m_pParentWnd);
    return 1;
}

// Only changes the area's policy: a bar that is allowed still appears only when needed. The
// parameters differ from those of CWnd::ShowScrollBar, which this hides, so UpdateScrollRange
// names the base class in its calls.
void CScrView::ShowScrollBar(BOOL bVertical, BOOL bShow)
{
    auto* pArea = qobject_cast<BVQtScrollArea*>(m_hWnd);
    if (!pArea)
        return;
    const Qt::ScrollBarPolicy policy = bShow ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (bVertical)
        pArea->setVerticalScrollBarPolicy(policy);
    else
        pArea->setHorizontalScrollBarPolicy(policy);
}

// Reports the viewport, which excludes the scroll bars, so page sizes computed from it cover only
// what can be seen.
void CScrView::GetClientRect(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    if (auto* pArea = qobject_cast<BVQtScrollArea*>(m_hWnd)) {
        const QWidget* pViewport = pArea->viewport();
        *lpRect = RECT{0, 0, pViewport->width(), pViewport->height()};
        return;
    }
    CView::GetClientRect(lpRect);
}

// ---------------------------------------------------------------------------
// Creation

int CScrView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    // The parent is read before Attach and written back after it, because the lookups and the bar
    // owner depend on it.
    CWnd* pParent = m_pParentWnd;
    CFrameWnd* pFrame = scrview_detail::frameOf(this);
    QSplitter* pSplitter = scrview_detail::splitterWidgetOf(pParent);

    // 1. The scroll area on the parent's widget, bound to this view.
    QWidget* pParentWidget = pSplitter ? static_cast<QWidget*>(pSplitter)
                                       : scrview_detail::subWindowContent(pFrame, pParent);
    auto* pArea = new BVQtScrollArea(pParentWidget, this);
    Attach(pArea);
    m_pParentWnd = pParent;
    m_bOwnsWidget = true;

    // 2. Mouse, size and wheel events of the viewport; keys of the area.
    InstallEventFilter({2, 3, 4, 5, 11, 14, 31, BVQtSetCursorEventType}, pArea->viewport());
    InstallEventFilter({6, 7, 83, BVQtCharEventType}, pArea);

    // 3. The id under which the parent registered the view, kind 'View'.
    const int nID = pParent ? pParent->GetChildId(this) : 0;
    CWnd::RegisterDlgItem(pArea, nID, ControlKind::View);

    // 4. Bars: own controls in a splitter pane, else the frame's.
    CWnd* pReceiver = this;
    // In a splitter the parent receives the bar actions and owns the bars. Otherwise the view
    // itself does, and the frame makes the bars only when it is the direct parent.
    if (pSplitter) {
        pSplitter->addWidget(pArea);
        CreateScrollBarCtrl(FALSE);
        CreateScrollBarCtrl(TRUE);
        pReceiver = pParent;
    } else {
        if (QWidget* pContent = scrview_detail::subWindowContent(pFrame, pParent); pContent && pContent->layout())
            pContent->layout()->addWidget(pArea);
        if (pFrame && pFrame == pParent) {
            for (DWORD dwStyle : {scrview_detail::kWsHScroll, scrview_detail::kWsVScroll}) {
                if (CScrollBar* pBar = pFrame->CreateScrollBar(dwStyle))
                    pBar->SetOwner(this);
            }
        }
    }

    // 5. The bars become the area's bars; their actions go to the receiver.
    BVQtScrollArea::ConnectScrollBars(pArea, pReceiver);

    // 6. The view joins the document of the create context.
    CView::OnCreate(lpCreateStruct);
    // Zero lets the creation go on; -1 would refuse the window.
    return 0;
}

// ---------------------------------------------------------------------------
// Messages

void CScrView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    // A new window size changes the page and so the range, while content and line sizes stay as
    // stored.
    UpdateScrollRange(m_sizeTotal, m_sizeLine);
    if (BVQtActionManager* pManager = BVQtActionManager::Instance())
        pManager->UpdateAllActions();
}

void CScrView::OnHScroll(int nSBCode, int nPos, CWnd*)
{
    // OnScroll takes both axes in one code: the low byte is horizontal, the next one vertical, and
    // 0xFF means no movement. A line down arrives as 0xFF01 here and as 0x01FF from OnVScroll.
    OnScroll(static_cast<UINT>(nSBCode) | 0xFF00u, static_cast<UINT>(nPos), TRUE);
}

void CScrView::OnVScroll(int nSBCode, int nPos, CWnd*)
{
    OnScroll((static_cast<UINT>(nSBCode) << 8) | 0x00FFu, static_cast<UINT>(nPos), TRUE);
}

void CScrView::OnMouseMove(UINT nFlags, CPoint point)
{
    m_ptLastMouse = point;
    CView::OnMouseMove(nFlags, point);
}

BOOL CScrView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    // Without Ctrl each event scrolls one line, however large the delta; only its sign counts.
    // With Ctrl the vertical wheel zooms and the horizontal wheel neither scrolls nor zooms.
    const bool bHorizontal = (nFlags & MK_HWHEEL) != 0;
    if (!(nFlags & MK_CONTROL)) {
        UINT nCode;
        if (bHorizontal)
            nCode = zDelta > 0 ? 0xFF00u : 0xFF01u;
        else
            nCode = zDelta > 0 ? 0x00FFu : 0x01FFu;
        OnScroll(nCode, 0, TRUE);
    } else if (!bHorizontal) {
        if (zDelta > 0)
            WheelZoomIn(nFlags, zDelta, pt);
        else
            WheelZoomOut(nFlags, zDelta, pt);
    }
    Invalidate(TRUE);
    // The scroll area's own wheel handling is empty, so this scrolls nothing more.
    return CView::OnMouseWheel(nFlags, zDelta, pt);
}

void CScrView::OnDraw(CDC*) {}

void CScrView::WheelZoomIn(UINT, short, CPoint) {}

void CScrView::WheelZoomOut(UINT, short, CPoint) {}

// ---------------------------------------------------------------------------
// Scrolling

int CScrView::NewPosition(UINT nCode, int nBar, UINT nPos)
{
    // Returns a displacement in pixels, not a position. With unit 3 and the bar at 100, cur is
    // 300; tracking to 150 gives 450 and returns 150. Line and page steps are multiplied by the
    // unit as well. The 64-bit values keep the products from overflowing before the final clamp.
    const int f = nBar == 0 ? m_nUnitX : m_nUnitY;
    const int nLine = nBar == 0 ? m_sizeLine.cx : m_sizeLine.cy;
    const int nPage = nBar == 0 ? m_sizePage.cx : m_sizePage.cy;
    const long long cur = static_cast<long long>(GetScrollPos(nBar)) * f;
    long long next = cur;
    switch (nCode) {
    case SB_LINEUP: next = cur - static_cast<long long>(f) * nLine; break;
    case SB_LINEDOWN: next = cur + static_cast<long long>(f) * nLine; break;
    case SB_PAGEUP: next = cur - static_cast<long long>(f) * nPage; break;
    case SB_PAGEDOWN: next = cur + static_cast<long long>(f) * nPage; break;
    // The position was already set while tracking, so releasing the thumb moves nothing.
    case SB_THUMBPOSITION: next = cur; break;
    case SB_THUMBTRACK: next = static_cast<long long>(f) * static_cast<int>(nPos); break;
    case SB_TOP: next = 0; break;
    // Deliberately beyond any range; OnScrollBy cuts it back to the limit.
    case SB_BOTTOM: next = INT_MAX; break;
    default: break;
    }
    return static_cast<int>(std::clamp<long long>(next - cur, INT_MIN, INT_MAX));
}

BOOL CScrView::OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll)
{
    const UINT nHorz = nScrollCode & 0xFFu;
    const UINT nVert = (nScrollCode >> 8) & 0xFFu;
    const int dx = nHorz == 0xFF ? 0 : NewPosition(nHorz, 0, nPos);
    const int dy = nVert == 0xFF ? 0 : NewPosition(nVert, 1, nPos);
    return OnScrollBy(CSize(dx, dy), bDoScroll);
}

BOOL CScrView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll)
{
    const DWORD dwStyle = GetStyle();
    // An axis with neither a bar control nor the window style cannot scroll, so its part is
    // dropped.
    if (!GetScrollBarCtrl(0) && !(dwStyle & scrview_detail::kWsHScroll))
        sizeScroll.cx = 0;
    if (!GetScrollBarCtrl(1) && !(dwStyle & scrview_detail::kWsVScroll))
        sizeScroll.cy = 0;

    for (int nBar = 0; nBar < 2; ++nBar) {
        const int f = nBar == 0 ? m_nUnitX : m_nUnitY;
        const long long cur = static_cast<long long>(GetScrollPos(nBar)) * f;
        const long long limit = static_cast<long long>(GetScrollLimit(nBar)) * f;
        // The target is kept between 0 and the limit in pixels and then divided down to bar units:
        // with unit 3, 302 becomes position 100. With bDoScroll FALSE nothing moves, and the
        // result is TRUE either way.
        const long long next =
            std::clamp<long long>(cur + (nBar == 0 ? sizeScroll.cx : sizeScroll.cy), 0, std::max(0LL, limit));
        if (!bDoScroll || next == cur)
            continue;
        SetScrollPos(nBar, static_cast<int>(next / f), TRUE);
    }
    return TRUE;
}

void CScrView::ScrollHorz(int nCode, int nPos)
{
    // Takes pixels, unlike OnHScroll, whose position is already in bar units: 450 with unit 3 is
    // passed on as 150. The mask keeps the code out of the vertical byte.
    OnScroll(static_cast<UINT>(nCode & 0xFF) | 0xFF00u, static_cast<UINT>(nPos / m_nUnitX), TRUE);
}

void CScrView::ScrollVert(int nCode, int nPos)
{
    OnScroll((static_cast<UINT>(nCode & 0xFF) << 8) | 0x00FFu, static_cast<UINT>(nPos / m_nUnitY), TRUE);
}

void CScrView::ScrollToPixel(CPoint pt)
{
    ScrollHorz(SB_THUMBTRACK, pt.x);
    ScrollVert(SB_THUMBTRACK, pt.y);
}

int CScrView::GetScrollPosPixels(int nBar)
{
    // Without a usable bar control the answer is 0, whereas GetScrollPosition makes no such check.
    if (!IsUsableScrollBarControl(GetScrollBarCtrl(nBar)))
        return 0;
    return GetScrollPos(nBar) * (nBar == 0 ? m_nUnitX : m_nUnitY);
}

void CScrView::GetScrollRangePixels(int nBar, int* pMin, int* pMax)
{
    int nMin = 0;
    int nMax = 0;
    if (CScrollBar* pBar = GetScrollBarCtrl(nBar); IsUsableScrollBarControl(pBar))
        pBar->GetScrollRange(&nMin, &nMax);
    else
        bv::GetScrollRange(m_hWnd, nBar, &nMin, &nMax);
    const int f = nBar == 0 ? m_nUnitX : m_nUnitY;
    if (pMin)
        *pMin = nMin * f;
    if (pMax)
        *pMax = nMax * f;
}

int CScrView::GetScrollLimitPixels(int nBar)
{
    int nMax = 0;
    GetScrollRangePixels(nBar, nullptr, &nMax);
    return nMax;
}

CPoint CScrView::GetScrollPosition() const
{
    return CPoint(GetScrollPos(0) * m_nUnitX, GetScrollPos(1) * m_nUnitY);
}

void CScrView::UpdateScrollRange(CSize sizeTotal, CSize sizeLine)
{
    CRect rect;
    GetClientRect(&rect);
    // The left and top bands do not scroll, so they are taken off the page size.
    rect.right -= m_nLeftBand;
    rect.bottom -= m_nTopBand;

    // Must be read before the units change: the bar position is only meaningful with the old
    // factors. The pixel position is restored at the end in the new units.
    const CPoint ptOld = GetScrollPosition();

    m_sizeTotal = sizeTotal;
    m_sizeLine = sizeLine;
    m_sizePage = CSize(rect.Width(), rect.Height());
    // Content of 1000 on a page of 600 leaves 400 to scroll; content smaller than the page leaves
    // 0.
    m_sizeRange = CSize(std::max(0L, static_cast<long>(m_sizeTotal.cx - m_sizePage.cx)),
                        std::max(0L, static_cast<long>(m_sizeTotal.cy - m_sizePage.cy)));
    m_nUnitX = ScrollUnitFactor(m_sizeRange.cx);
    m_nUnitY = ScrollUnitFactor(m_sizeRange.cy);
    m_sizeBarRange = CSize(m_sizeRange.cx / m_nUnitX, m_sizeRange.cy / m_nUnitY);

    // Before the window exists only the sizes and units are computed.
    if (m_hWnd) {
        for (int nBar = 0; nBar < 2; ++nBar) {
            const int nBarRange = nBar == 0 ? m_sizeBarRange.cx : m_sizeBarRange.cy;
            const int f = nBar == 0 ? m_nUnitX : m_nUnitY;
            const int nPage = std::max(0, static_cast<int>(nBar == 0 ? m_sizePage.cx : m_sizePage.cy) / f);
            if (nBarRange > 0) {
                CWnd::ShowScrollBar(static_cast<UINT>(nBar), TRUE);
                SCROLLINFO info{};
                info.cbSize = 32;
                info.fMask = SIF_RANGE | SIF_PAGE;
                info.nMin = 0;
                // A bar with a page stops at nMax - nPage + 1. With range 400 and page 600, nMax
                // is 999 and the last position 400, exactly the range.
                info.nMax = nBarRange + nPage - 1;
                info.nPage = static_cast<UINT>(nPage);
                if (!SetScrollInfo(nBar, &info, TRUE))
                    SetScrollRange(nBar, 0, nBarRange, TRUE);
            } else {
                // Back to 0 before the bar is hidden, so content that now fits is not left
                // shifted.
                SetScrollPos(nBar, 0, FALSE);
                CWnd::ShowScrollBar(static_cast<UINT>(nBar), FALSE);
            }
        }
    }

    // Tracking to the old place also limits it, so a shrunken range pulls the view back to its new
    // end.
    ScrollHorz(SB_THUMBTRACK, ptOld.x);
    ScrollVert(SB_THUMBTRACK, ptOld.y);
}

void CScrView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo)
{
    if (!pDC)
        return;
    if (!pDC->IsPrinting()) {
        const CPoint ptScroll = GetScrollPosition();
        // With a left band of 20 and a scroll position of 300 the origin is -280, so content at
        // 300 is drawn right beside the band. Printing uses neither bands nor scrolling.
        pDC->SetViewportOrg(CPoint(m_nLeftBand - ptScroll.x, m_nTopBand - ptScroll.y));
    } else {
        pDC->SetViewportOrg(CPoint(0, 0));
    }
    CView::OnPrepareDC(pDC, pInfo);
}

} // namespace bv
