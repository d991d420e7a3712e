// The Re-link parts dialog: which staves of the part the current line of
// music shows (its rows keep their music and change staff), and merging a
// line with the line before or after it.
#pragma once

#include "LayoutDialogs/EMFPrevNextDialog.h"

#include "Controls/ScrollBar.h"
#include "Controls/ScrollListBox.h"

#include <memory>
#include <vector>

namespace bv {

class CRelinkDlg : public CEMFPrevNextDialog
{
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 183;
    static constexpr int IDC_LIST = 1120;
    static constexpr int IDC_SCROLL = 1168;
    static constexpr int IDC_MERGE = 1165;
    static constexpr int IDC_APPLY_TO = 1136;
    static constexpr int IDC_STRING_COMBO = 1137;
    static constexpr int IDC_STRING_EDIT = 1152;
    static constexpr int IDC_APPLY = 1028;
    static constexpr int IDC_FIRST_CHECK = 1040;
    // Scopes of "Apply to": the bars of the line, or on to the end of the part.
    static constexpr int kScopeLine = 128;
    static constexpr int kScopeOnward = 8;

    explicit CRelinkDlg(CWnd* pParent = nullptr);
    ~CRelinkDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;

    CString GetRowText(int nRow) override;
    void OnPrevPart() override;
    void OnPrevPage() override;
    void OnPrevSystem() override;
    void OnNextSystem() override;
    void OnNextPage() override;
    void OnNextPart() override;
    int CanLeavePosition() override;
    void ApplyEdits() override;

    // ---- added operation ------------------------------------------------------------
    virtual void OnCheckChanged(UINT nID);

    void LoadLine();
    // False (nothing changed) when the checked count differs from the rows.
    bool ApplyRelink();

    CCheckScrollListBox& GetList() { return m_list; }
    int GetCheckedCount() const { return m_checkedCount; }

    // The hidden text controls' notifications.
    void OnStringSelChange();
    void OnApplyToFocus();
    void OnStringEditChange();

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    BVQtDialog* CreateDialogUI();
    // A line step, or with "Merge with" the merge with that neighbour.
    void SystemStep(bool bNext);
    // The panel's own move (after the question), then the reload.
    void PanelStep(int nID);
    void SetTabStopFromHeader();

    // ---- data, in order -----------------------------------------------------------
    CButton m_mergeCheck;
    CCheckScrollListBox m_list;
    CScrollBar m_scrollBar;
    int m_applyTo = -1;
    std::vector<int> m_staffIndices;
    int m_rowCount = 0;
    int m_staffCount = 0;
    std::vector<int> m_checked;
    int m_checkedCount = 0;
    std::shared_ptr<CRelinkDlg> m_self;
    CString m_strString;
    CString m_strEdit;
    // Check changes made by LoadLine are not the user's.
    bool m_loading = false;
};

} // namespace bv
