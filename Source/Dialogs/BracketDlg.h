// "Bracketing Options": which staves of a part share barlines, brackets and
// the grand-staff brace, edited on a snapshot the caller applies after OK.
#pragma once

#include "Controls/ListBox.h"
#include "Dialog.h"
#include "Score/Model/BracketGroups.h"

namespace bv {

class CDataExchange;
class StaffBracketSnapshot;

class CBracketDlg : public CDialog
{
    DECLARE_DYNAMIC(CBracketDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 190;
    static constexpr int IDC_BRACE_SET = 1024;
    static constexpr int IDC_BRACE_CLEAR = 1025;
    static constexpr int IDC_CLEAR_SELECTED = 1026;
    static constexpr int IDC_BARLINE_SET = 1027;
    static constexpr int IDC_BARLINE_CLEAR = 1028;
    static constexpr int IDC_GRAND_SET = 1029;
    static constexpr int IDC_GRAND_CLEAR = 1030;
    static constexpr int IDC_GROUPS_CORRECTION = 1040;
    static constexpr int IDC_BY_BRACKETS = 1041;
    static constexpr int IDC_BREAK_BY_STAFF = 1042;
    static constexpr int IDC_LIST = 1120;
    static constexpr int kRowHeight = 24;

    explicit CBracketDlg(StaffBracketSnapshot* pSnapshot, CWnd* pParent = nullptr);
    ~CBracketDlg() override;

    // Sets (add) or clears the kind's group (brackets::kKind...) on the
    // selected rows, or on all rows without the selection; the number of
    // rows worked on.
    int ApplyBracket(int nKind, BOOL bUseSelection, BOOL bAdd);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
    void UpdateEnables();
    void OnGroupsCorrection();
    void OnByBrackets();
    void OnBreakByStaff();
    void OnBraceSet() { ApplyBracket(brackets::kKindBracket, TRUE, TRUE); }
    void OnBraceClear() { ApplyBracket(brackets::kKindBracket, TRUE, FALSE); }
    void OnGrandSet() { ApplyBracket(brackets::kKindBrace, TRUE, TRUE); }
    void OnGrandClear() { ApplyBracket(brackets::kKindBrace, TRUE, FALSE); }
    void OnBarlineSet() { ApplyBracket(brackets::kKindBarline, TRUE, TRUE); }
    void OnBarlineClear();
    void OnClearSelected() { ApplyBracket(brackets::kKindAllBrackets, TRUE, TRUE); }
    void OnSelChange() { UpdateEnables(); }

    StaffBracketSnapshot* m_pSnapshot;
    CListBox m_list;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    BVQtDialog* CreateDialogUI();
    bool IsChecked(int nID) const;
    std::vector<int> SelectedRows() const;
    void Repaint();
};

} // namespace bv
