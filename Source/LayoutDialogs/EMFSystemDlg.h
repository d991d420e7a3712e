// The System Manager: the staves of every part, and for the current part
// and line which staves are shown, their names, abbreviations and voice
// instruments, the voices kept, inserting and removing staves, and the
// scope a change is applied to.
#pragma once

#include "LayoutDialogs/EMFPrevNextDialog.h"
#include "LayoutDialogs/SystemManagerEdits.h"
#include "Score/Model/StaffVoiceTable.h"

#include "Controls/ScrollBar.h"
#include "Controls/ScrollListBox.h"

#include <array>
#include <memory>
#include <vector>

class QComboBox;

namespace bv {

class CPart;
class EditTransaction;

class CEMFSystemDlg : public CEMFPrevNextDialog
{
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 141;
    static constexpr int IDC_INSERT_ABOVE = 1024;
    static constexpr int IDC_INSERT_BELOW = 1025;
    static constexpr int IDC_REMOVE = 1026;
    static constexpr int IDC_APPLY_TO_NEW = 1027;
    static constexpr int IDC_APPLY = 1028;
    static constexpr int IDC_FIRST_ROW_CHECK = 1040;
    static constexpr int IDC_VOICE_CHECK = 1048;
    static constexpr int IDC_APPLY_VISIBILITY = 1052;
    static constexpr int IDC_APPLY_NAMES = 1053;
    static constexpr int IDC_APPLY_VOICES = 1054;
    static constexpr int IDC_LIST = 1120;
    static constexpr int IDC_CONTROLLING = 1136;
    static constexpr int IDC_DUMMY_COMBO = 1137;
    static constexpr int IDC_APPLY_TO = 1138;
    static constexpr int IDC_NAME_EDITOR = 1139;
    static constexpr int IDC_VOICE_EDITOR = 1140;
    static constexpr int IDC_DUMMY_EDIT = 1152;
    static constexpr int IDC_ABBR_EDITOR = 1153;
    static constexpr int IDC_SCROLL = 1168;
    static constexpr int IDC_TEMPLATES = 2012;
    static constexpr int IDC_FORMAT_SCORE = 2187;
    static constexpr int IDC_ADD_PART = 2188;
    // The posted update of the list's tab stops.
    static constexpr UINT kMsgUpdateTabStops = 0x0402;
    // The end code of "Apply to New" and of "OK-New".
    static constexpr int kEndApplyToNew = 6;
    // Settings: the hint of "Add Part", the data-loss question.
    static constexpr UINT kShowAddPartInfo = 539;
    static constexpr UINT kWarnDataLoss = 770;
    // Row flags.
    static constexpr BYTE kRowChecked = 0x01;
    static constexpr BYTE kRowOtherPart = 0x10;
    static constexpr BYTE kRowLocked = 0x20;

    explicit CEMFSystemDlg(CWnd* pParent = nullptr);
    ~CEMFSystemDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;

    void BeginCellEdit(CListBox* pList, int nID, const CRect& rect) override;
    CString GetRowText(int nRow) override;
    int CanLeavePosition() override;
    void OnPositionChanged() override;
    void ApplyEdits() override;

    // ---- added operations, in slot order ------------------------------------
    virtual void OnInsertAbove();
    virtual void OnInsertBelow();
    virtual void OnRemove();
    virtual void OnApplyToNew();
    virtual void OnControllingSystemChanged();
    virtual void OnApplyToChanged();
    virtual void OnControllingSystemFocus();
    virtual void OnApplyToFocus();
    virtual void ShowAddPartInfo();
    virtual void OnVoiceEditorChanged() {}
    virtual void OnRowCheckChanged(UINT nID);
    virtual void OnVoiceCheckClicked(UINT nID);
    virtual void OnApplyCheckClicked(UINT nID);
    virtual void OnAddPart();
    virtual void OnInstrumentTemplates();
    virtual void OnFormatScore();

    // ---- other operations ------------------------------------------------------
    // The list's double click and the press on a row: the in-place editor
    // of the cell under the press.
    void OnListCellClick();
    LRESULT OnUpdateTabStops(WPARAM wParam, LPARAM lParam);
    // Commits an open editor (0) or applies the pending edits (1); 0 when a
    // check or the user stops the apply. With pAnswer (OK), the data-loss
    // question may be asked; "OK-New" stores 6 and applies nothing.
    int ApplyOrCommit(BOOL bOK, int* pAnswer = nullptr);
    // The dialog's state applied to a part of another document (after
    // "Apply to New").
    void ApplyChanges(EditTransaction& transaction, CPart* pPart);
    void InsertStaff(int nPosition);
    void RemoveStaff(int nRow);
    template <class Edit>
    void EditSelectedStaff(Edit edit);

    bool IsEditing() const;
    int GetCurrentEditor() const { return m_currentEditor; }
    CCheckScrollListBox& GetList() { return m_list; }
    int GetFirstRow() const { return m_firstRow; }
    int GetTotalRows() const { return m_totalRows; }
    BYTE GetRowFlags(int nRow) const;
    const SystemManagerEdits& GetEdits() const { return m_edits; }
    bool IsSuperMode() const { return m_superMode != 0; }
    const SystemPermissions& GetPermissions() const { return m_permissions; }
    bool IsDataLossPossible() const { return m_dataLossPossible != 0; }
    // The in-place editor of a cell of a current-part row (column 1 name,
    // 2 abbreviation, 3-6 voices); false when none opens.
    bool EditCell(int nRow, int nColumn);

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    BVQtDialog* CreateDialogUI();
    void ReloadModels(bool bReadPart);
    void InitRowFlags();
    void FillList();
    void RewriteRow(int nRow);
    void RefreshList();
    void UpdatePermissions();
    void SyncRowChecks();
    void UpdateVoiceChecks();
    void UpdateApplyChecks();
    void UpdateApplyButtons();
    void UpdateEditButtons();
    void ReadApplyChecks();
    void WriteApplyChecks();
    void FinishCellEdit();
    void CommitPartName();
    void CountRows();
    void UpdateTabStops();
    // The staff index (ossia staves counted) of a current-part entry.
    int StaffIndexOf(int nEntry) const;
    // The voice has notes, by the mode's table.
    bool VoiceHasNotes(int nEntry, int nVoice) const;
    bool IsVisibleInMode(int nEntry) const;
    int ScopeCode() const;
    int SelectedEntry() const;
    void EnableItem(int nID, bool bEnable);
    void SetCheckItem(int nID, bool bCheck);
    bool GetCheckItem(int nID) const;
    QComboBox* Combo(int nID) const;
    void Select(int nRow);

    // ---- data, in order -----------------------------------------------------------
    CCheckScrollListBox m_list;
    CScrollBar m_scrollBar;
    int m_dummyValue = 1;
    int m_dummyIndex = -1;
    CString m_abbrText;
    int m_controllingIndex = 0;
    int m_applyToIndex = 4;
    CString m_nameText;
    std::array<CButton, 4> m_voiceButtons;
    std::array<int, 4> m_voiceChecks{};
    int m_currentEditor = 0;
    // The current part's staves as edited, the staves checked in the line
    // (by regular index), the voices kept (by staff index) and the three
    // apply flags.
    SystemManagerEdits m_edits;
    SystemListModel m_lineRows;
    SystemListModel m_mergedRows;
    int m_rowCount = 0;
    std::vector<int> m_visibleAnywhere;
    int m_superMode = 0;
    StaffVoiceTable m_voicesInLine;
    StaffVoiceTable m_voicesInPart;
    int m_dataLossPossible = 0;
    int m_currentPartIndex = 0;
    SystemPermissions m_permissions;
    CPoint m_editCell{0, 0};
    std::vector<BYTE> m_rowFlags;
    int m_firstRow = 0;
    int m_totalRows = 0;
    std::vector<CString> m_programNames;
    std::shared_ptr<CEMFSystemDlg> m_self;
    // Check changes made by the dialog are not the user's.
    bool m_loading = false;
};

} // namespace bv
