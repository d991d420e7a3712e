// CProgressCtrl: a window object over a form's QProgressBar. It builds no
// widget of its own, so it is usable only attached.
#pragma once

#include "Wnd.h"

class QProgressBar;

namespace bv {

class CProgressCtrl : public CWnd
{
    DECLARE_DYNCREATE(CProgressCtrl)

public:
    CProgressCtrl();
    ~CProgressCtrl() override;

    // Builds no widget: 0.
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    virtual BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    // 1.
    int SetPos(int nPos);
    void SetRange(int nLower, int nUpper);

    static void RegisterControlClass();

private:
    QProgressBar* Bar() const;
};

} // namespace bv
