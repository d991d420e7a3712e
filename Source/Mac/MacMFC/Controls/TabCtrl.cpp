/*
 * Links a QTabWidget to the message handling of its parent window. Attaching a widget connects its
 * currentChanged signal to a lambda that feeds WM_TABSELCHANGE into WindowProc; the message map
 * leads from there through OnSelChangeMessage to OnSelChange, which hands the parent a WM_NOTIFY.
 * The stored connection must be cut before this object lets go of the widget.
 */
#include "Controls/TabCtrl.h"

#include "WinApi/WindowFunctions.h"

#include <QTabWidget>

namespace bv {

IMPLEMENT_DYNCREATE(CTabCtrl, CWnd)

BEGIN_MESSAGE_MAP(CTabCtrl, CWnd)
ON_WM_DESTROY()
ON_WND_MESSAGE_SIG(WM_TABSELCHANGE, 43, pfn_v_u_l, void(::bv::UINT, ::bv::LPARAM), OnSelChangeMessage)
END_MESSAGE_MAP()

namespace tabctrl_detail {

CWnd* MakeTabCtrl()
{
    return new CTabCtrl;
}

const bool registered = [] {
    CWnd::RegisterWrapperFactory(ControlKind::Tabs, &MakeTabCtrl);
    return true;
}();

} // namespace tabctrl_detail

CTabCtrl::CTabCtrl()
{
    m_nKind = ControlKind::Tabs;
}

CTabCtrl::~CTabCtrl()
{
    // The lambda holds a raw this, and the connection ends by itself only with the tab widget. It
    // is cut before DestroyWindow so that a tab change during teardown can't reach an object being
    // destroyed.
    QObject::disconnect(m_selConnection);
    if (m_hWnd)
        DestroyWindow();
}

QTabWidget* CTabCtrl::GetTabWidget() const
{
    return qobject_cast<QTabWidget*>(m_pInnerWidget ? m_pInnerWidget : m_hWnd);
}

BOOL CTabCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("SysTabControl32", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CTabCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    const BOOL bResult = Create(dwStyle, rect, pParentWnd, nID);
    if (bResult)
        ModifyStyleEx(0, dwExStyle, 0);
    return bResult;
}

void CTabCtrl::OnDestroy()
{
    CWnd::OnDestroy();
}

void CTabCtrl::OnWidgetAttached()
{
    CWnd::OnWidgetAttached();
    // Dropping an earlier connection first keeps a second attach from notifying the parent twice
    // per change.
    QObject::disconnect(m_selConnection);
    if (QTabWidget* pTabs = GetTabWidget()) {
        // A change of the current tab becomes the control's selection-change
        // message, which notifies the parent.
        m_selConnection = QObject::connect(pTabs, &QTabWidget::currentChanged, pTabs,
                                           [this](int) { WindowProc(WM_TABSELCHANGE, 0, 0); });
    }
}

void CTabCtrl::OnDetachWidget()
{
    QObject::disconnect(m_selConnection);
    CWnd::OnDetachWidget();
}

BOOL CTabCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

void CTabCtrl::OnSelChangeMessage(UINT nFlags, LPARAM lParam)
{
    OnSelChange(nFlags, lParam);
}

LRESULT CTabCtrl::OnSelChange(WPARAM, LPARAM)
{
    SetDefaultProcessing(FALSE);
    const int nID = GetDlgCtrlID();
    if (!m_pParentWnd)
        return nID;
    // The header lives on the stack, so it is valid only during the WindowProc call below. The
    // negative code -551 wraps to 4294966745 as a UINT.
    NMHDR header;
    header.hwndFrom = m_hWnd;
    header.idFrom = static_cast<UINT_PTR>(nID);
    header.code = static_cast<UINT>(TCN_SELCHANGE);
    // Delivered straight to the parent's handlers.
    m_pParentWnd->WindowProc(WM_NOTIFY, static_cast<WPARAM>(nID), reinterpret_cast<LPARAM>(&header));
    return 0;
}

} // namespace bv
