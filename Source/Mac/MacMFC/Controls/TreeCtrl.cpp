/*
 * Provides the window object for a tree control: it registers a factory for its kind during static
 * initialization, creates through CWnd and releases image lists on destruction.
 */
#include "Controls/TreeCtrl.h"

#include "WinApi/WindowFunctions.h"

namespace bv {

IMPLEMENT_DYNCREATE(CTreeCtrl, CWnd)

BEGIN_MESSAGE_MAP(CTreeCtrl, CWnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace treectrl_detail {

CWnd* MakeTreeCtrl()
{
    return new CTreeCtrl;
}

const bool registered = [] {
    CWnd::RegisterWrapperFactory(ControlKind::TCtr, &MakeTreeCtrl);
    return true;
}();

} // namespace treectrl_detail

CTreeCtrl::CTreeCtrl() = default;

CTreeCtrl::~CTreeCtrl()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("SysTreeView32", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CTreeCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    const BOOL bResult = Create(dwStyle, rect, pParentWnd, nID);
    if (bResult)
        ModifyStyleEx(0, dwExStyle, 0);
    return bResult;
}

void CTreeCtrl::OnDestroy()
{
    // Each list is queried first, and a clearing message goes out only if one is set. This comes
    // before the base handler, while the control still has its window.
    for (int nKind : {TVSIL_NORMAL, TVSIL_STATE}) {
        if (SendMessage(TVM_GETIMAGELIST, static_cast<WPARAM>(nKind), 0) != 0)
            SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(nKind), 0);
    }
    CWnd::OnDestroy();
}

} // namespace bv
