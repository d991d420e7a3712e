/*
 * Lets the window layer work a form's QProgressBar through a window object, made by a factory
 * registered once for its control kind. Range and position calls go straight to the attached bar
 * and do nothing without one.
 */
#include "Controls/ProgressCtrl.h"

#include "WinApi/WindowFunctions.h"

#include <QProgressBar>

namespace bv {

IMPLEMENT_DYNCREATE(CProgressCtrl, CWnd)

namespace progress_detail {

CWnd* MakeProgressWrapper()
{
    return new CProgressCtrl;
}

const bool s_progressRegistered = (CProgressCtrl::RegisterControlClass(), true);

} // namespace progress_detail

void CProgressCtrl::RegisterControlClass()
{
    static const bool once = [] {
        CWnd::RegisterWrapperFactory(ControlKind::PrBr, &progress_detail::MakeProgressWrapper);
        return true;
    }();
    (void)once;
}

CProgressCtrl::CProgressCtrl()
{
    // Covers an object constructed before s_progressRegistered is initialised.
    RegisterControlClass();
    m_nKind = ControlKind::PrBr;
}

CProgressCtrl::~CProgressCtrl()
{
    DestroyWindow();
}

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("msctls_progress32", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CProgressCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    const BOOL bResult = Create(dwStyle, rect, pParentWnd, nID);
    if (bResult)
        ModifyStyleEx(0, dwExStyle, 0);
    return bResult;
}

QProgressBar* CProgressCtrl::Bar() const
{
    return qobject_cast<QProgressBar*>(m_hWnd);
}

int CProgressCtrl::SetPos(int nPos)
{
    // QProgressBar ignores a value outside its range, so call SetRange first. The answer is 1 even
    // with no bar.
    if (QProgressBar* pBar = Bar())
        pBar->setValue(nPos);
    return 1;
}

void CProgressCtrl::SetRange(int nLower, int nUpper)
{
    if (QProgressBar* pBar = Bar()) {
        // Going from 0..100 to 200..300 passes through 200..200 and ends right.
        pBar->setMinimum(nLower);
        pBar->setMaximum(nUpper);
    }
}

} // namespace bv
