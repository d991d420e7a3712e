// CTreeCtrl: the window object for the QTreeWidget of a form. It builds no
// widget of its own; owners work with the tree widget directly.
#pragma once

#include "AfxTypes.h"
#include "Wnd.h"

namespace bv {

constexpr int TVSIL_NORMAL = 0;
constexpr int TVSIL_STATE = 2;
constexpr UINT TVM_GETIMAGELIST = 0x1108;
constexpr UINT TVM_SETIMAGELIST = 0x1109;

class CTreeCtrl : public CWnd
{
    DECLARE_DYNCREATE(CTreeCtrl)
    DECLARE_MESSAGE_MAP()

public:
    CTreeCtrl();
    ~CTreeCtrl() override;

    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    virtual BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    void OnDestroy() override;

private:
    using CWnd::CreateEx;
};

} // namespace bv
