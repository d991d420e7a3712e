// "Staff properties": visibility, staff type (melody, tablature, percussion)
// with its percussion map and tuning, line spacing, measures per line and
// the scope they apply to. It edits only its members.
#pragma once

#include "CustTabDlg.h"
#include "Dialog.h"
#include "Score/Model/DrumSetTable.h"

namespace bv {

class CDataExchange;
struct StaffDialogValues;

class CStaffPropDlg : public CDialog
{
    DECLARE_DYNAMIC(CStaffPropDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 314;
    static constexpr int IDC_VISIBILITY = 1158;
    static constexpr int IDC_SPIN = 1168;
    static constexpr int IDC_HIDE = 1179;
    static constexpr int IDC_SHOW = 1180;
    static constexpr int IDC_SPACING = 1182;
    static constexpr int IDC_MEASURES = 1185;
    static constexpr int IDC_SET_MEASURES = 2008;
    static constexpr int IDC_APPLY_TYPE = 2009;
    static constexpr int IDC_PERCUSSION_MAP = 2012;
    static constexpr int IDC_CUSTOM_TAB = 2013;
    static constexpr int IDC_OPEN_SPACING = 2014;
    static constexpr int IDC_STAFF_TYPE = 2047;
    static constexpr int IDC_APPLY_TO = 2053;
    static constexpr int IDC_PART_NAME = 2054;
    static constexpr int IDC_CONVERT_FINGERINGS = 2179;
    // The answer of "Open Line/Staff Spacing".
    static constexpr int kAnswerSpacing = 2014;
    static constexpr int kCustomTabRow = 4;

    struct StaffType
    {
        int lines;
        int glyph;
        int hidden;
        int kind; // 0 normal, 1 percussion, 2 tablature
    };
    static const StaffType kStaffTypes[10];

    explicit CStaffPropDlg(CWnd* pParent = nullptr);
    ~CStaffPropDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    BOOL SelectStaffType(int nLines, int nGlyph, int nHidden, int nKind);
    void GetStaffTypeFields(int& nLines, int& nGlyph, int& nHidden, int& nKind) const;

    void OnRefresh();
    void OnVisibilityClicked() { OnRefresh(); }
    void OnSpacingClicked() { OnRefresh(); }
    void OnSetMeasuresClicked() { OnRefresh(); }
    void OnApplyTypeToggled();
    void OnScopeChanged();
    void OnStaffTypeChanged();
    void OnHide();
    void OnShow();
    void OnPercussionMap();
    void OnCustomTab();
    void OnOpenSpacing();

    CString m_strPartName;
    bool m_bHasLine = false;
    int m_nShow = 0;
    BOOL m_bVisibility = FALSE;
    int m_nApplyTo = 1;
    BOOL m_bApplySpacing = FALSE;
    BOOL m_bSetMeasures = FALSE;
    int m_nMeasures = 0;
    BOOL m_bApplyStaffType = FALSE;
    int m_nStaffType = 0;
    BOOL m_bConvertFingerings = TRUE;
    CustomTabTuning m_Tablature;
    DrumSetTable m_DrumSets;
    BOOL m_bDrumSetChanged = FALSE;
    bool m_bScopeChosen = false;
    bool m_bWasTablature = false;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    BVQtDialog* CreateDialogUI();
    const StaffType& Row() const;
    void RefreshEnables();
};

// The dialog on the values of the staff-properties command; its answer (1,
// 2014 or Cancel) and on OK the chosen values.
INT_PTR RunStaffDialog(StaffDialogValues& values);

} // namespace bv
