// "Trill Properties": the permutation level of a trill (subnotes per
// quarter note, 1-32) with the counts it gives for five note values.
#pragma once

#include "Controls/Button.h"
#include "Controls/Edit.h"
#include "Controls/SliderCtrl.h"
#include "Controls/Static.h"
#include "Dialog.h"

namespace bv {

class CDataExchange;

// Application setting: the permutation level of future files.
constexpr UINT kSettingTrillLevel = 1030;

class CTrillPropDlg : public CDialog
{
    DECLARE_DYNAMIC(CTrillPropDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 277;
    static constexpr int IDC_SLIDER = 1156;
    static constexpr int IDC_LEVEL = 1185;
    static constexpr int IDC_LEVEL_LABEL = 1186;
    static constexpr int IDC_APPLY_TO_LIB = 1178;
    static constexpr int IDC_APPLY_ALL = 1182;
    static constexpr int IDC_BACK_TO_DEFAULT = 1164;
    static constexpr int IDC_RESET_DEFAULTS = 1165;
    // Example counts 2101-2105.
    static constexpr int IDC_FIRST_EXAMPLE = 2101;

    explicit CTrillPropDlg(CWnd* pParent = nullptr);
    ~CTrillPropDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;
    virtual void OnBackToDefault();
    virtual void OnResetDefaults();
    void OnSpinChanged(int nValue);

    int m_level = 4;
    int m_spinLevel = 4;
    int m_wholeCount = 0;
    int m_halfCount = 0;
    int m_quarterCount = 0;
    int m_eighthCount = 0;
    int m_sixteenthCount = 0;
    CButton m_unusedButton;
    CEdit m_levelEdit;
    CStatic m_levelLabel;
    CSliderCtrl m_slider;
    int m_applyFuture = 0;
    int m_applyAll = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    BVQtDialog* CreateDialogUI();
    void RecomputeExamples();
    void Refresh();
    // Setting 1030's level; 8 when it is not registered.
    static int StoredLevel();

    QMetaObject::Connection m_connScroll;
};

} // namespace bv
