/*
 * Drives a Qt slider through scroll-bar calls and turns what the user does to it into scroll
 * codes. When a widget is attached, its signals are connected, and each action or release then
 * goes out as scrollActionTriggered with a code and a position. The position, range and page
 * setters work the other way, with the slider's signals blocked so that changes made by code are
 * not echoed. A table of plain functions, registered once, gives the window layer access to the
 * same methods.
 */
#include "Controls/ScrollBar.h"

#include "ThemeServices.h"
#include "WinApi/WindowFunctions.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QSlider>

namespace bv {

IMPLEMENT_DYNCREATE(CScrollBar, CWnd)

UINT ScrollCodeOfSliderAction(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub:
        return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd:
        return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub:
        return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum:
        return SB_TOP;
    case QAbstractSlider::SliderToMaximum:
        return SB_BOTTOM;
    case QAbstractSlider::SliderMove:
        return SB_THUMBTRACK;
    default:
        return SB_ENDSCROLL;
    }
}

namespace scrollbar_detail {

// The scroll bar also reports its own release (action 8) as the thumb position.
UINT ScrollCodeOfAction(int action)
{
    return action == 8 ? SB_THUMBPOSITION : ScrollCodeOfSliderAction(action);
}

CWnd* AsWindow(CScrollBar* pBar)
{
    return pBar;
}
int GetPos(CScrollBar* pBar)
{
    return pBar->GetScrollPos();
}
int SetPos(CScrollBar* pBar, int nPos, BOOL bRedraw)
{
    return pBar->SetScrollPos(nPos, bRedraw);
}
void GetRange(CScrollBar* pBar, int* pMin, int* pMax)
{
    pBar->GetScrollRange(pMin, pMax);
}
void SetRange(CScrollBar* pBar, int nMin, int nMax, BOOL bRedraw)
{
    pBar->SetScrollRange(nMin, nMax, bRedraw);
}
BOOL SetInfo(CScrollBar* pBar, LPSCROLLINFO pInfo, BOOL bRedraw)
{
    return pBar->SetScrollInfo(pInfo, bRedraw);
}
QMetaObject::Connection ConnectAction(CScrollBar* pBar, QObject* pContext,
                                      std::function<void(UINT, UINT, CScrollBar*)> fn)
{
    if (!pBar)
        return {};
    // Without a context the bar itself is the context, so the connection ends with the bar.
    return QObject::connect(pBar, &CScrollBar::scrollActionTriggered, pContext ? pContext : pBar, std::move(fn));
}

CWnd* MakeWrapper()
{
    return new CScrollBar;
}

// Registered with the library so that forms' scroll bars wrap as CScrollBar.
const bool s_registered = (CScrollBar::RegisterControlClass(), true);

} // namespace scrollbar_detail

void CScrollBar::RegisterControlClass()
{
    static const bool once = [] {
        // The hooks are plain function pointers, hence the small forwarding functions above.
        ScrollBarControlHooks hooks;
        hooks.asWindow = &scrollbar_detail::AsWindow;
        hooks.getPos = &scrollbar_detail::GetPos;
        hooks.setPos = &scrollbar_detail::SetPos;
        hooks.getRange = &scrollbar_detail::GetRange;
        hooks.setRange = &scrollbar_detail::SetRange;
        hooks.setInfo = &scrollbar_detail::SetInfo;
        hooks.connectAction = &scrollbar_detail::ConnectAction;
        SetScrollBarControlHooks(hooks);
        CWnd::RegisterWrapperFactory(ControlKind::Scrl, &scrollbar_detail::MakeWrapper);
        return true;
    }();
    (void)once;
}

void RefreshScrollAreaOf(QWidget* pWidget)
{
    if (!pWidget || !pWidget->parentWidget())
        return;
    // A scroll area keeps its bar inside a container widget, so the area is the bar's grandparent.
    // For a free-standing bar the cast gives null and nothing is refreshed.
    auto* pArea = qobject_cast<QAbstractScrollArea*>(pWidget->parentWidget()->parentWidget());
    if (!pArea)
        return;
    // Setting a policy to its present value changes no setting, but it makes a visible area lay
    // out its scroll bars again.
    pArea->setVerticalScrollBarPolicy(pArea->verticalScrollBarPolicy());
    pArea->setHorizontalScrollBarPolicy(pArea->horizontalScrollBarPolicy());
}

CScrollBar::CScrollBar()
{
    RegisterControlClass();
    m_nKind = ControlKind::Scrl;
}

CScrollBar::~CScrollBar()
{
    DestroyWindow();
    DropConnections();
}

BOOL CScrollBar::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("SCROLLBAR", nullptr, dwStyle, rect, pParentWnd, nID);
}

QAbstractSlider* CScrollBar::Slider() const
{
    // Accepts a QScrollBar, a QSlider or another QAbstractSlider; null for a different widget or
    // none.
    return qobject_cast<QAbstractSlider*>(m_hWnd);
}

void CScrollBar::DropConnections()
{
    for (const QMetaObject::Connection& c : m_connections)
        QObject::disconnect(c);
    m_connections.clear();
}

void CScrollBar::ConnectSlider()
{
    QAbstractSlider* pSlider = Slider();
    if (!pSlider)
        return;
    // A second attach must not leave the earlier links in place, or one action would be reported
    // twice.
    DropConnections();
    m_connections.push_back(
        QObject::connect(pSlider, &QAbstractSlider::actionTriggered, this, &CScrollBar::sliderActionHandler));
    // Context is the scroll bar itself, so the connection ends with it even
    // when a form's widget outlives the control.
    m_connections.push_back(QObject::connect(
        pSlider, &QAbstractSlider::sliderReleased, this,
        [this, pSlider] {
            emit scrollActionTriggered(SB_THUMBPOSITION, static_cast<UINT>(pSlider->sliderPosition()), this);
        },
        Qt::DirectConnection));
}

BOOL CScrollBar::CreateWidget(QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCSTR, UINT)
{
    auto* pBar = new QScrollBar((dwStyle & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, pParentWidget);
    pBar->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    m_pInnerWidget = pBar;
    m_nPage = 100;
    m_nKind = ControlKind::Scrl;
    // The connections are made when the widget is attached (OnWidgetAttached).
    return TRUE;
}

void CScrollBar::OnWidgetAttached()
{
    if (QAbstractSlider* pSlider = Slider()) {
        // A form's widget keeps the page step it was designed with until
        // SetScrollInfo gives one.
        if (!m_bOwnsWidget)
            m_nPage = pSlider->pageStep();
    }
    ConnectSlider();
    CWnd::OnWidgetAttached();
}

void CScrollBar::sliderActionHandler(int action)
{
    QAbstractSlider* pSlider = Slider();
    if (!pSlider)
        return;
    // Qt emits actionTriggered after it has moved sliderPosition but before it updates value, so
    // the new position has to be read from sliderPosition.
    emit scrollActionTriggered(scrollbar_detail::ScrollCodeOfAction(action),
                               static_cast<UINT>(pSlider->sliderPosition()), this);
}

int CScrollBar::GetScrollPos() const
{
    QAbstractSlider* pSlider = Slider();
    // A receiver of scrollActionTriggered that calls this during a slider action still gets the
    // value from before it; the signal's nPos is the new one.
    return pSlider ? pSlider->value() : 0;
}

int CScrollBar::SetScrollPos(int nPos, BOOL)
{
    if (QAbstractSlider* pSlider = Slider()) {
        SignalBlocker block(pSlider);
        pSlider->setValue(nPos);
    }
    return 1;
}

void CScrollBar::GetScrollRange(int* lpMinPos, int* lpMaxPos) const
{
    QAbstractSlider* pSlider = Slider();
    if (lpMinPos)
        *lpMinPos = pSlider ? pSlider->minimum() : 0;
    if (lpMaxPos)
        *lpMaxPos = pSlider ? pSlider->maximum() : 0;
}

void CScrollBar::SetScrollRange(int nMinPos, int nMaxPos, BOOL)
{
    QAbstractSlider* pSlider = Slider();
    if (!pSlider)
        return;
    {
        // The block also holds back rangeChanged, which a scroll area uses to show or hide its
        // bars. RefreshScrollAreaOf makes up for that below.
        SignalBlocker block(pSlider);
        pSlider->setRange(nMinPos, nMaxPos);
    }
    RefreshScrollAreaOf(pSlider);
}

BOOL CScrollBar::SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL)
{
    if (!lpScrollInfo)
        return 1;
    const UINT mask = lpScrollInfo->fMask;
    // The page is stored even when there is no slider, and before the range, whose maximum is
    // worked out from it.
    if (mask & SIF_PAGE)
        m_nPage = static_cast<int>(lpScrollInfo->nPage);
    QAbstractSlider* pSlider = Slider();
    if (!pSlider)
        return 1;
    SignalBlocker block(pSlider);
    if (mask & SIF_PAGE)
        pSlider->setPageStep(m_nPage);
    if (mask & SIF_LINESTEP)
        pSlider->setSingleStep(lpScrollInfo->nLineStep);
    if (mask & SIF_RANGE) {
        // The maximum is the position that brings the last page into view: nMin 0, nMax 99 and a
        // page of 10 give 0..90. Without SIF_PAGE the stored page counts. If the page is larger
        // than the span, Qt raises the maximum to the minimum, leaving a single position.
        pSlider->setRange(lpScrollInfo->nMin, lpScrollInfo->nMax - m_nPage + 1);
        RefreshScrollAreaOf(pSlider);
    }
    // Must follow the range, because setValue clamps to the range in force: position 300 sent
    // together with a change from 0..90 to 0..500 would otherwise stop at 90.
    if (mask & SIF_POS)
        pSlider->setValue(lpScrollInfo->nPos);
    return 1;
}

void CScrollBar::SetColors(COLORREF groove1, COLORREF groove2, COLORREF handle1, COLORREF handle2, COLORREF handle3)
{
    QWidget* w = m_hWnd;
    if (!w)
        return;
    if (qobject_cast<QSlider*>(w))
        w->setStyleSheet(QString::fromUtf8(
            static_cast<LPCSTR>(SliderStyleSheet(groove1, groove2, handle1, handle2, handle3))));
    else
        w->setStyleSheet(QString());
}

} // namespace bv
