// The instrument templates dialog: a score's table of instrument templates
// (name, abbreviation, sound, transposition, colour) edited one cell at a
// time in place, with the user's default table in "instemp.def".
#pragma once

#include "IO/InstrumentTemplates.h"

#include "Controls/ListBox.h"
#include "Controls/Static.h"
#include "Dialog.h"

#include <functional>

class QWidget;

namespace bv {

class CInstrumentTemplatesDialog;

// The template list: its rows are painted by the dialog; scrolling repaints
// the colour column.
class CVoiceColorsListBox : public CListBox
{
    DECLARE_MESSAGE_MAP()

public:
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;

    CInstrumentTemplatesDialog* m_pDialog = nullptr;
};

// The colour column beside the list: one swatch per visible row.
class CVoiceColorsStatic : public CStatic
{
    DECLARE_MESSAGE_MAP()

public:
    CVoiceColorsStatic();
    void OnDraw(CDC* pDC) override;

    CInstrumentTemplatesDialog* m_pDialog = nullptr;
};

class CInstrumentTemplatesDialog : public CDialog
{
public:
    static constexpr UINT IDD = 137;
    static constexpr int IDC_NAME_LABEL = 1172;
    static constexpr int IDC_ABBR_LABEL = 2119;
    static constexpr int IDC_INSTRUMENT_LABEL = 2120;
    static constexpr int IDC_TRANSPOSE_LABEL = 2121;
    static constexpr int IDC_COLORS = 1088;
    static constexpr int IDC_LIST = 1120;
    static constexpr int IDC_ADD = 1025;
    static constexpr int IDC_DEFAULT = 1026;
    static constexpr int IDC_RESET_DEFAULT = 1027;
    static constexpr int IDC_APPLY_SETTINGS = 1168;
    static constexpr int IDC_TEXT_EDITOR = 1153;
    static constexpr int IDC_MELODIC_EDITOR = 1137;
    static constexpr int IDC_DRUM_EDITOR = 1144;
    static constexpr int IDC_TRANSPOSE_EDITOR = 1142;
    static constexpr int IDC_MELODIC_SCHEME = 1138;
    static constexpr int IDC_DRUM_SCHEME = 1143;
    static constexpr int kMaxTemplates = kInstrumentTemplateRows;

    explicit CInstrumentTemplatesDialog(CWnd* pParent = nullptr);
    ~CInstrumentTemplatesDialog() override;

    // The table the dialog edits: the opener copies in before and out after OK.
    InstrumentTemplateTable& GetTable() { return m_table; }
    // Where "instemp.def" lives (the application-data folder unless set).
    void SetDefaultFilePath(const CString& path) { m_defaultPath = path; }
    CString GetDefaultFilePath() const;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;

    // ---- own virtual operations, in slot order --------------------------------
    virtual int CommitPendingEdit();
    virtual void OnAdd();
    virtual void OnDefault();
    virtual void OnResetDefault();
    virtual void OnMelodicSchemeChanged();
    virtual void OnDrumSchemeChanged();
    virtual void RefreshColors();

    // ---- other operations -------------------------------------------------------------
    void OnDrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    void DrawColorColumn(CDC* pDC);
    // The list row under a point of the colour column (dialog coordinates);
    // -1 outside it or below the last row.
    int RowFromColorPoint(CPoint point) const;
    // With bByClick the column under the cursor (or the press) of the
    // current row, else the stored edit cell.
    void BeginCellEdit(bool bByClick);
    void EndCellEdit(QWidget* pEditor);
    bool IsEditing() const;
    CPoint GetEditCell() const { return CPoint(m_nEditColumn, m_nEditRow); }
    CVoiceColorsListBox& GetList() { return m_list; }
    // The column boundaries (x from the list's left edge).
    const int* GetColumnStops() const { return m_stops; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    BVQtDialog* CreateDialogUI();
    void AttachColorColumn();
    void UpdateColumnStops();
    // Rebuilds the rows from the table (colours from the rows' item data
    // unless bTableColours).
    void RebuildList(bool bKeepTop, bool bTableColours);
    void AfterTableReload();
    QWidget* EditorOfColumn(int nColumn, int nRow) const;
    void UpdateAddButton();

    // ---- data, in order -----------------------------------------------------------
    CStatic m_headers[4];
    CVoiceColorsStatic m_colorColumn;
    CVoiceColorsListBox m_list;
    InstrumentTemplateTable m_table;
    int m_nEditColumn = 0;
    int m_nEditRow = 0;
    int m_stops[3] = {160, 240, 350};
    CString m_defaultPath;
    // Where the last press was (dialog coordinates), for the clicked column.
    CPoint m_ptPress{-1, -1};
};

} // namespace bv
