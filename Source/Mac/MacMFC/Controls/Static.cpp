/*
 * Wraps a QLabel as a static control. A factory for the static kind is registered during static
 * initialization, and CreateWidget builds the label with its text and horizontal alignment. After
 * that the style bits steer each event: the type bits decide whether OnDraw paints a black frame,
 * and SS_NOTIFY decides whether a click becomes a WM_COMMAND for the parent.
 */
#include "Controls/Static.h"

#include "GDI/DC.h"
#include "GDI/GdiObjects.h"
#include "WinApi/WindowFunctions.h"

#include <QLabel>

namespace bv {

IMPLEMENT_DYNCREATE(CStatic, CWnd)

BEGIN_MESSAGE_MAP(CStatic, CWnd)
    ON_WM_LBUTTONDOWN()
    ON_WM_PAINT()
END_MESSAGE_MAP()

namespace static_detail {

CWnd* MakeStatic()
{
    return new CStatic;
}

// The comma expression runs the registration for its side effect while this constant is
// initialized, so no caller has to do it.
const bool g_registered = (RegisterStaticControls(), true);

// Qt alignment of the low four style bits: left, centred, right.
void ApplyTextAlignment(QWidget* pWidget, DWORD dwStyle)
{
    Qt::Alignment align;
    switch (dwStyle & 0xF) {
    case 0: align = Qt::AlignLeft; break;
    case 1: align = Qt::AlignHCenter; break;
    case 2: align = Qt::AlignRight; break;
    // Types 3 to 15 keep the label's own alignment; SS_BLACKFRAME (7) ends here.
    default: return;
    }
    if (auto* pLabel = qobject_cast<QLabel*>(pWidget))
        pLabel->setAlignment(align);
}

} // namespace static_detail

void RegisterStaticControls()
{
    CWnd::RegisterWrapperFactory(ControlKind::STTC, &static_detail::MakeStatic);
}

CStatic::CStatic()
{
    m_nKind = ControlKind::STTC;
}

CStatic::~CStatic()
{
    DestroyWindow();
}

BOOL CStatic::Create(LPCSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("STATIC", lpszText, dwStyle, rect, pParentWnd, nID, nullptr);
}

BOOL CStatic::CreateWidget(QWidget* pParentWidget, const CRect& /*rect*/, DWORD dwStyle, LPCSTR lpszWindowName,
                           UINT /*nID*/)
{
    // A null window name gives an empty label, and other text is read as UTF-8. The label becomes
    // a Qt child of pParentWidget.
    auto* pLabel = new QLabel(QString::fromUtf8(lpszWindowName ? lpszWindowName : ""), pParentWidget);
    static_detail::ApplyTextAlignment(pLabel, dwStyle);
    m_pInnerWidget = pLabel;
    m_nKind = ControlKind::STTC;
    return TRUE;
}

void CStatic::DrawItem(LPDRAWITEMSTRUCT /*lpDrawItemStruct*/) {}

void CStatic::ApplyCursor(CCursor* pCursor)
{
    CWnd::ApplyCursor(pCursor);
}

BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_DRAWITEM)
        return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    // For WM_DRAWITEM, lParam carries the pointer to the draw structure.
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult)
        *pResult = 1;
    return TRUE;
}

void CStatic::OnDraw(CDC* pDC)
{
    if (!pDC)
        return;
    if ((GetStyle() & SS_TYPEMASK) == SS_BLACKFRAME) {
        CRect rc;
        GetClientRect(&rc);
        CBrush brush(static_cast<COLORREF>(0));
        pDC->FrameRect(&rc, &brush);
        return;
    }
    SetDefaultProcessing(FALSE);
}

void CStatic::OnLButtonDown(UINT /*nFlags*/, CPoint /*point*/)
{
    if ((GetStyle() & SS_NOTIFY) == 0) {
        SetDefaultProcessing(FALSE);
        return;
    }
    // The click is consumed; the parent's handler of the control's
    // notification runs directly (sending a message would deliver nothing).
    if (m_pParentWnd) {
        // The id goes in the low word and the code in the high word: id 5 with STN_CLICKED (0)
        // gives a wParam of 5.
        const int nID = GetDlgCtrlID();
        m_pParentWnd->WindowProc(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(nID), static_cast<WORD>(STN_CLICKED)),
                                 reinterpret_cast<LPARAM>(m_hWnd));
    }
}

} // namespace bv
