// The range dialog: one value, or a start and an end value, of a dynamic,
// hairpin, crescendo line, tempo line, slur or tempo word, with sliders and
// number boxes. The caller configures it completely through its members and
// applies what it reads back.
#pragma once

#include "Controls/Button.h"
#include "Controls/Edit.h"
#include "Controls/SliderCtrl.h"
#include "Controls/Static.h"
#include "Dialog.h"

namespace bv {

class CDataExchange;

class CDynaChunkPropDlg : public CDialog
{
    DECLARE_DYNAMIC(CDynaChunkPropDlg)

public:
    static constexpr UINT IDD = 270;
    static constexpr int IDC_NONE = 1197;
    static constexpr int IDC_BACK_TO_DEFAULT = 1164;
    static constexpr int IDC_UNCOMMON_LABEL = 2075;
    static constexpr int IDC_UNCOMMON_NAME = 1185;
    static constexpr int IDC_UNCOMMON_HINT = 2076;
    static constexpr int IDC_APPLY_ALL = 1158;
    static constexpr int IDC_APPLY_TO_LIB = 1178;
    static constexpr int IDC_RESET_DEFAULTS = 1165;
    static constexpr int IDC_START_NAME = 1159;
    static constexpr int IDC_START_SLIDER = 1156;
    static constexpr int IDC_START_EDIT = 1162;
    static constexpr int IDC_END_NAME = 1160;
    static constexpr int IDC_END_SLIDER = 1157;
    static constexpr int IDC_END_EDIT = 1163;

    explicit CDynaChunkPropDlg(CWnd* pParent = nullptr);
    ~CDynaChunkPropDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;
    void OnBackToDefault();
    void OnResetDefaults();
    void UpdateNoneState();
    void OnStartNumberChanged(int nValue);
    void OnEndNumberChanged(int nValue);

    CButton m_btnNone;
    CEdit m_editEnd;
    CEdit m_editStart;
    CSliderCtrl m_sliderEnd;
    CSliderCtrl m_sliderStart;
    CButton m_btnApplyAll;
    CEdit m_editUncommonName;
    CStatic m_staticUncommon;
    CStatic m_staticUncommonHint;
    CButton m_btnApplyToLib;
    CButton m_btnResetDefaults;

    int m_bApplyAll = 0;
    CString m_strStartName;
    CString m_strEndName;
    int m_bApplyToLib = 0;
    int m_bNone = 0;
    bool m_bShowApplyAll = true;
    bool m_bShowApplyToLib = true;
    bool m_bShowResetDefaults = true;
    CString m_strCaption;
    CString m_strApplyAllText;
    CString m_strNoneText;
    bool m_bDecreasing = false;
    bool m_bIncreasing = false;
    int m_nMax = 100;
    int m_nMin = 0;
    int m_nDefaultStart = 0;
    int m_nDefaultEnd = 0;
    int m_nFactoryStart = 0;
    int m_nFactoryEnd = 0;
    bool m_bDefaultsReset = false;
    bool m_bHideStart = false;
    bool m_bHideEnd = false;
    bool m_bHideNone = true;
    bool m_bDefaultNone = false;
    bool m_bFactoryNone = false;
    bool m_bShowUncommonName = false;
    bool m_bShowPercent = false;
    int m_nStart = 0;
    int m_nEnd = 0;
    int m_nStartEdit = 0;
    int m_nEndEdit = 0;
    CString m_strUncommonName;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // Keeps the two values in order; the one the user moved wins.
    void LinkValues(int nMovedID);

private:
    BVQtDialog* CreateDialogUI();
    // Applies the rule after a typed value; bEndMoved: the end was typed.
    void FollowTypedValue(bool bEndMoved);

    QMetaObject::Connection m_connStart;
    QMetaObject::Connection m_connEnd;
};

} // namespace bv
