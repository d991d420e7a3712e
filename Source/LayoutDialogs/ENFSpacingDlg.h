// The Spacing dialog: the vertical spacing of one line of music at a time
// (per staff row its top, bottom and line distance; the line's system
// spacing and top offset), applied to the score while the user types, one
// "Change spacing" undo group per position.
#pragma once

#include "LayoutDialogs/EMFPrevNextDialog.h"

#include "Controls/ScrollListBox.h"

#include <cstdint>

namespace bv {

class EditTransaction;
struct NMHDR;

class CENFSpacingDlg : public CEMFPrevNextDialog
{
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 312;
    static constexpr int IDC_LIST = 1120;
    static constexpr int IDC_TOP_WIDGET = 1113;
    static constexpr int IDC_BOTTOM_WIDGET = 1114;
    static constexpr int IDC_LINE_WIDGET = 1115;
    static constexpr int IDC_TOP = 1152;
    static constexpr int IDC_BOTTOM = 1153;
    static constexpr int IDC_LINE = 1154;
    static constexpr int IDC_SPACING = 1155;
    static constexpr int IDC_TOP_OFFSET = 1156;
    static constexpr int IDC_COPY_TARGET = 1138;
    static constexpr int IDC_COPY = 1028;
    static constexpr int IDC_SPIN_TOP = 2061;
    static constexpr int IDC_SPIN_BOTTOM = 2062;
    static constexpr int IDC_SPIN_LINE = 2063;
    static constexpr int IDC_SPIN_SPACING = 2064;
    static constexpr int IDC_SPIN_TOP_OFFSET = 2065;
    // Application option: the page unit (0 inches, else centimetres).
    static constexpr UINT kUnitOption = 48;

    explicit CENFSpacingDlg(CWnd* pParent = nullptr);
    ~CENFSpacingDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;

    int CanLeavePosition() override;
    int QueryApplyChanges() override;
    void OnPositionChanged() override;

    // ---- added operations, in slot order -------------------------------------
    virtual void OnRowValueChanged();
    virtual void OnSystemValueChanged();
    virtual void OnCopy();
    virtual void OnSpinChanged(int nID);

    // ---- other operations ---------------------------------------------------------
    void FillList();
    void UpdateSpins();
    bool IsRowEditorOpen() const;
    void ApplyToLine(bool bToEnd);
    void BeginRowEdit();
    void EndRowEdit();
    // The tab stops from the header labels.
    void UpdateTabStops();

    // Score units (1/360 mm) and the display unit of option 48.
    static double ToDisplay(std::int32_t nUnits, bool bMillimetres);
    static std::int32_t ToUnits(double dDisplay, bool bMillimetres);
    static bool UsesMillimetres();

    CScrollListBox& GetList() { return m_list; }
    int GetEditRow() const { return m_editRow; }

    // The spin boxes' change notification.
    void OnSpinNotify(UINT nID, NMHDR* pNotify, LRESULT* pResult);

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    BVQtDialog* CreateDialogUI();
    // The text of a value edit is a number (the exchange would take it).
    bool EditHoldsNumber(int nID) const;
    // UpdateData(FALSE) with the edits' signals blocked.
    BOOL ExchangeToControls();

    // ---- data, in order -----------------------------------------------------------
    CScrollListBox m_list;
    double m_topOffset = 0;
    double m_topDistance = 10.0;
    double m_bottomDistance = 10.0;
    double m_lineDistance = 10.0;
    double m_systemSpacing = 0;
    int m_editRow = -1;
    int m_copyTarget = 1;
    EditTransaction* m_transaction = nullptr;
    bool m_initialised = false;
    CPoint m_editCell{-1, -1};

    // The list's six tab stops, shared by every instance.
    static int s_tabStops[6];
};

} // namespace bv
