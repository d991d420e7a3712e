#include "Controls/Button.h"

#include "BVQtWidgets.h"
#include "WinApi/WindowFunctions.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace bv {

IMPLEMENT_DYNCREATE(CButton, CWnd)

namespace button_detail {

CWnd* MakeButton()
{
    return new CButton;
}

const bool g_registered = (RegisterButtonControls(), true);

} // namespace button_detail

void RegisterButtonControls()
{
    for (UINT kind : {ControlKind::Bton, ControlKind::CBox, ControlKind::RBut, ControlKind::GBut, ControlKind::GBox})
        CWnd::RegisterWrapperFactory(kind, &button_detail::MakeButton);
}

CButton::CButton()
{
    m_nKind = ControlKind::Bton;
}

CButton::~CButton()
{
    DestroyWindow();
}

BOOL CButton::Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("BUTTON", lpszCaption, dwStyle, rect, pParentWnd, nID, nullptr);
}

BOOL CButton::CreateWidget(QWidget* pParentWidget, const CRect& /*rect*/, DWORD dwStyle, LPCSTR lpszWindowName,
                           UINT /*nID*/)
{
    const QString text = QString::fromUtf8(lpszWindowName ? lpszWindowName : "");
    switch (dwStyle & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
        m_pInnerWidget = new QPushButton(text, pParentWidget);
        m_nKind = ControlKind::Bton;
        break;
    case BS_AUTOCHECKBOX:
        m_pInnerWidget = new QCheckBox(text, pParentWidget);
        m_nKind = ControlKind::CBox;
        break;
    case BS_GROUPBOX:
        m_pInnerWidget = new QGroupBox(text, pParentWidget);
        m_nKind = ControlKind::STTC;
        break;
    case BS_AUTORADIOBUTTON:
        m_pInnerWidget = new QRadioButton(text, pParentWidget);
        m_nKind = ControlKind::RBut;
        break;
    case BS_GROUPRADIOBUTTON:
        m_pInnerWidget = new BVQtRadioButtonG(pParentWidget);
        m_nKind = ControlKind::GBut;
        break;
    default:
        // No widget: CreateEx fails.
        break;
    }
    return TRUE;
}

UINT CButton::GetButtonStyle() const
{
    return static_cast<UINT>(GetWindowLongA(m_hWnd, GWL_STYLE)) & 0xFF;
}

LONG CButton::SetButtonStyle(UINT nStyle, BOOL /*bRedraw*/)
{
    return SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(nStyle));
}

int CButton::GetCheck() const
{
    auto* pButton = qobject_cast<QAbstractButton*>(m_hWnd);
    return (pButton && pButton->isChecked()) ? 1 : 0;
}

void CButton::SetCheck(int nCheck)
{
    auto* pButton = qobject_cast<QAbstractButton*>(m_hWnd);
    if (!pButton)
        return;
    SignalBlocker blocker(pButton);
    if (!pButton->isCheckable())
        pButton->setCheckable(true);
    pButton->setChecked(nCheck > 0);
}

LRESULT CButton::SetCursor(CCursor* pCursor)
{
    SendMessage(BM_SETIMAGE, IMAGE_CURSOR, reinterpret_cast<LPARAM>(pCursor));
    return 0;
}

void CButton::ApplyCursor(CCursor* pCursor)
{
    SetCursor(pCursor);
}

void CButton::DrawItem(LPDRAWITEMSTRUCT /*lpDrawItemStruct*/) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_DRAWITEM)
        return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult)
        *pResult = 1;
    return TRUE;
}

// ---------------------------------------------------------------------------

int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const
{
    if (nIDFirstButton > nIDLastButton)
        return 0;
    for (int nID = nIDFirstButton;; ++nID) {
        if (IsDlgButtonChecked(nID) != 0)
            return nID;
        if (nID == nIDLastButton)
            break; // no overflow past INT_MAX
    }
    return 0;
}

} // namespace bv
