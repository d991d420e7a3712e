/*
 * Puts window objects over Qt's integer and floating-point spin boxes, which are built with the
 * same starting state by one template. The integer control may have a buddy window; while it has
 * one, the buddy's text is the source of the position and the spin box only follows it. Values set
 * by code go in under a SignalBlocker, whereas the step commands call stepBy unblocked and so
 * notify like a user's click. Both wrapper factories are registered together by
 * CSpinButtonCtrl::RegisterControlClass.
 */
#include "Controls/SpinButtonCtrl.h"

#include "BVQtWidgets.h"
#include "WinApi/WindowFunctions.h"

#include <QDoubleSpinBox>
#include <QSpinBox>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bv {

IMPLEMENT_DYNCREATE(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNCREATE(CDoubleSpinButtonCtrl, CWnd)

BEGIN_MESSAGE_MAP(CSpinButtonCtrl, CWnd)
ON_COMMAND(ID_SPIN_STEP_UP, OnStepUp)
ON_COMMAND(ID_SPIN_STEP_DOWN, OnStepDown)
END_MESSAGE_MAP()

namespace spin_detail {

// Leading decimal digits as atoi reads them, 0 when none; values beyond int
// are clamped instead of overflowing.
int LeadingInt(const char* psz)
{
    if (!psz)
        return 0;
    errno = 0;
    // strtol skips leading blanks, accepts a sign and stops at the first other character: "12 px"
    // gives 12, "-3" gives -3 and an empty text gives 0.
    const long value = std::strtol(psz, nullptr, 10);
    // Matters where long is wider than int: "3000000000" becomes INT_MAX instead of wrapping to a
    // negative number.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

CWnd* MakeSpinWrapper()
{
    return new CSpinButtonCtrl;
}

CWnd* MakeDoubleSpinWrapper()
{
    return new CDoubleSpinButtonCtrl;
}

// Runs during static initialisation and covers both spin classes; later calls from the
// constructors find the work done.
const bool s_spinRegistered = (CSpinButtonCtrl::RegisterControlClass(), true);

// A new spin widget of the given kind: range 0-100, step 1, value 0.
template <class Spin>
Spin* MakeSpinWidget(QWidget* pParentWidget, const CRect& rect)
{
    auto* pSpin = new Spin(pParentWidget);
    pSpin->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    // The integer arguments suit both kinds of box, since QDoubleSpinBox converts them to double.
    pSpin->setRange(0, 100);
    pSpin->setSingleStep(1);
    pSpin->setValue(0);
    return pSpin;
}

} // namespace spin_detail

void CSpinButtonCtrl::RegisterControlClass()
{
    // Initialised on the first call only, so any number of calls registers each factory once.
    static const bool once = [] {
        CWnd::RegisterWrapperFactory(ControlKind::Spin, &spin_detail::MakeSpinWrapper);
        CWnd::RegisterWrapperFactory(ControlKind::SpiD, &spin_detail::MakeDoubleSpinWrapper);
        return true;
    }();
    (void)once;
}

// ---------------------------------------------------------------------------
// CSpinButtonCtrl

CSpinButtonCtrl::CSpinButtonCtrl()
{
    RegisterControlClass();
    m_nKind = ControlKind::Spin;
}

CSpinButtonCtrl::~CSpinButtonCtrl()
{
    // The buddy is borrowed and may already be gone; clearing the pointer first means nothing run
    // by DestroyWindow can reach it through this object.
    m_pBuddy = nullptr;
    DestroyWindow();
}

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("msctls_updown32", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CSpinButtonCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    const BOOL bResult = Create(dwStyle, rect, pParentWnd, nID);
    if (bResult)
        ModifyStyleEx(0, dwExStyle, 0);
    return bResult;
}

BOOL CSpinButtonCtrl::CreateWidget(QWidget* pParentWidget, const CRect& rect, DWORD, LPCSTR, UINT)
{
    m_pInnerWidget = spin_detail::MakeSpinWidget<QSpinBox>(pParentWidget, rect);
    m_nKind = ControlKind::Spin;
    return TRUE;
}

QSpinBox* CSpinButtonCtrl::SpinBox() const
{
    return qobject_cast<QSpinBox*>(m_hWnd);
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* pWndBuddy)
{
    // Only the pointer changes. The box and the buddy's text are first brought together by the
    // next GetPos or SetPos.
    CWnd* pPrevious = m_pBuddy;
    m_pBuddy = pWndBuddy;
    return pPrevious;
}

int CSpinButtonCtrl::GetPos()
{
    QSpinBox* pSpin = SpinBox();
    // Without a buddy the box itself holds the position.
    if (!m_pBuddy)
        return pSpin ? pSpin->value() : 0;
    CString text;
    m_pBuddy->GetWindowText(text);
    const int nValue = spin_detail::LeadingInt(text);
    if (pSpin) {
        SignalBlocker block(pSpin);
        // The box clamps to its range but the returned number does not: with 0 to 100 and the text
        // "250" the box shows 100 and the caller gets 250.
        pSpin->setValue(nValue);
    }
    return nValue;
}

int CSpinButtonCtrl::SetPos(int nPos)
{
    QSpinBox* pSpin = SpinBox();
    // The previous value comes from the box, even when the buddy's text says something else.
    const int nPrevious = pSpin ? pSpin->value() : 0;
    if (!m_pBuddy) {
        if (pSpin) {
            SignalBlocker block(pSpin);
            pSpin->setValue(nPos);
        }
        return nPrevious;
    }
    // Large enough for every 32-bit int: "-2147483648" needs 12 characters with its terminator.
    char szText[16];
    std::snprintf(szText, sizeof(szText), "%d", nPos);
    CString buddyText;
    m_pBuddy->GetWindowText(buddyText);
    // Leaves the buddy alone only when both number and text already agree. With 7 in the box and
    // "07" in the buddy, SetPos(7) goes on and rewrites the text as "7".
    if (nPos == nPrevious && std::strcmp(szText, static_cast<const char*>(buddyText)) == 0)
        return nPrevious;
    if (pSpin) {
        SignalBlocker block(pSpin);
        pSpin->setValue(nPos);
    }
    m_pBuddy->SetWindowText(szText);
    return nPrevious;
}

void CSpinButtonCtrl::GetRange(int& lower, int& upper) const
{
    QSpinBox* pSpin = SpinBox();
    lower = pSpin ? pSpin->minimum() : 0;
    upper = pSpin ? pSpin->maximum() : 0;
}

void CSpinButtonCtrl::SetRange(int nLower, int nUpper)
{
    // Values beyond 16 bits wrap: 40000 becomes -25536, so SetRange(0, 40000) asks for a reversed
    // range. Larger limits need SetRange32.
    SetRange32(static_cast<short>(nLower), static_cast<short>(nUpper));
}

void CSpinButtonCtrl::SetRange32(int nLower, int nUpper)
{
    QSpinBox* pSpin = SpinBox();
    if (!pSpin)
        return;
    // Narrowing the range can move the current value, and the blocker keeps that from being
    // announced as a change.
    SignalBlocker block(pSpin);
    if (nUpper < nLower) {
        // Qt would collapse a reversed range to one value; the range is kept
        // in order and only a BVQtSpinBox can also step backwards.
        pSpin->setRange(nUpper, nLower);
        if (auto* pReversible = qobject_cast<BVQtSpinBox*>(pSpin))
            pReversible->SetReversed(true);
    } else {
        pSpin->setRange(nLower, nUpper);
    }
}

void CSpinButtonCtrl::OnStepUp()
{
    // Without a parent window the step commands do nothing.
    if (!GetParent())
        return;
    // stepBy moves by the box's single step and keeps within its range. It is not blocked, so
    // listeners hear of the new value, unlike after SetPos.
    if (QSpinBox* pSpin = SpinBox())
        pSpin->stepBy(1);
}

void CSpinButtonCtrl::OnStepDown()
{
    if (!GetParent())
        return;
    if (QSpinBox* pSpin = SpinBox())
        pSpin->stepBy(-1);
}

// ---------------------------------------------------------------------------
// CDoubleSpinButtonCtrl

CDoubleSpinButtonCtrl::CDoubleSpinButtonCtrl()
{
    // This class has no registration of its own; the call also covers objects constructed before
    // the static initialiser above has run.
    CSpinButtonCtrl::RegisterControlClass();
    m_nKind = ControlKind::SpiD;
}

CDoubleSpinButtonCtrl::~CDoubleSpinButtonCtrl()
{
    DestroyWindow();
}

BOOL CDoubleSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // The window class name is the same as for the integer control; the CreateWidget override is
    // what makes this one a QDoubleSpinBox.
    return CWnd::Create("msctls_updown32", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CDoubleSpinButtonCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    const BOOL bResult = Create(dwStyle, rect, pParentWnd, nID);
    if (bResult)
        ModifyStyleEx(0, dwExStyle, 0);
    return bResult;
}

BOOL CDoubleSpinButtonCtrl::CreateWidget(QWidget* pParentWidget, const CRect& rect, DWORD, LPCSTR, UINT)
{
    m_pInnerWidget = spin_detail::MakeSpinWidget<QDoubleSpinBox>(pParentWidget, rect);
    m_nKind = ControlKind::SpiD;
    return TRUE;
}

QDoubleSpinBox* CDoubleSpinButtonCtrl::SpinBox() const
{
    return qobject_cast<QDoubleSpinBox*>(m_hWnd);
}

double CDoubleSpinButtonCtrl::GetValue() const
{
    QDoubleSpinBox* pSpin = SpinBox();
    // 0.0 also stands for a missing box, so it does not prove that the value is zero.
    return pSpin ? pSpin->value() : 0.0;
}

double CDoubleSpinButtonCtrl::SetValue(double value)
{
    QDoubleSpinBox* pSpin = SpinBox();
    if (!pSpin)
        return 0.0;
    const double previous = pSpin->value();
    {
        SignalBlocker block(pSpin);
        // The box clamps to its range and rounds to its number of decimals, two by default: 1.239
        // is stored as 1.24.
        pSpin->setValue(value);
    }
    // The fraction is lost on return: 2.75 gives 2.0 and -2.75 gives -2.0. Call GetValue
    // beforehand to save and restore an exact value.
    return std::trunc(previous);
}

void CDoubleSpinButtonCtrl::SetRange(double lower, double upper)
{
    if (QDoubleSpinBox* pSpin = SpinBox())
        pSpin->setRange(lower, upper);
}

} // namespace bv
