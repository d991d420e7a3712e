// The "Thresholding" dialog: picks the gray level below which a gray page
// becomes black.
#pragma once

#include "Controls/Button.h"
#include "Controls/SliderCtrl.h"
#include "Controls/Static.h"
#include "Dialog.h"

namespace bv {

class CDataExchange;

class CThresholdDlg : public CDialog
{
    DECLARE_DYNAMIC(CThresholdDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 300;
    static constexpr int IDC_SLIDER = 1156;
    static constexpr int IDC_APPLY_TO_ALL = 1158;
    static constexpr int IDC_DESCRIPTION = 2033;
    static constexpr int IDC_PERCENT = 2178;
    // DoModal's result for the "Preview" button.
    static constexpr int IDPREVIEW = 2012;

    explicit CThresholdDlg(CWnd* pParent = nullptr);
    ~CThresholdDlg() override;

    void HideDescription() { m_bShowDescription = false; }

    BOOL OnInitDialog() override;
    virtual void OnPreview();
    void OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;

    int m_nLevel = 0;
    CSliderCtrl m_slider;
    CStatic m_description;
    CButton m_applyBox;
    bool m_bShowDescription = true;
    bool m_bOfferApplyToAll = true;
    int m_nApplyToAll = 1;
    CRect m_windowRect{0, 0, 0, 0};

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    BVQtDialog* CreateDialogUI();
    void ShowPercent(int nLevel);

    QMetaObject::Connection m_connScroll;
};

// Asks for one level, starting at the initial one: the dialog's level on
// OK, else (Cancel or Preview) the initial level.
int AskThresholdLevel(int nInitialLevel);

} // namespace bv
