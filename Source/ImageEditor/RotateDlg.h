// The "Rotate" dialog: an angle in degrees and whether the turned page is
// clipped to its size or expanded to hold all of it. It changes nothing.
#pragma once

#include "Dialog.h"

namespace bv {

class CDataExchange;

class CRotateDlg : public CDialog
{
    DECLARE_DYNAMIC(CRotateDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 11006;
    static constexpr int IDC_ANGLE = 1152;
    static constexpr int IDC_EXPAND = 1056;

    explicit CRotateDlg(CWnd* pParent = nullptr);
    ~CRotateDlg() override;

    double m_dAngle = 45.0;
    int m_nExpand = 1;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    BVQtDialog* CreateDialogUI();
};

} // namespace bv
