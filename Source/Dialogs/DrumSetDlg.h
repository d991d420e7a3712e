// "Percussion map": the five drum sets of a drum-set table, one tab per
// staff line count, each edited in the percussion grid. Table in, table
// out: the dialog changes no score.
#pragma once

#include "AfxString.h"
#include "Controls/Static.h"
#include "Controls/TabCtrl.h"
#include "Dialog.h"
#include "GDI/GdiObjects.h"
#include "IO/DrumSetTemplateStore.h"
#include "Score/Model/DrumSetTable.h"
#include "TemplateDialogs.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace bv {

class CDataExchange;
class CMidiInstrument;

// One clickable item of the grid: an instrument (kind 0) or a staff
// position (kind 1).
struct CDrumField
{
    CRect rect;
    int nNote = 0;
    int nIndex = 0;
    int nKind = 0;
    CPoint anchor1{-1, -1};
    CPoint anchor2{-1, -1};

    bool operator==(const CDrumField& other) const
    {
        return nKind == other.nKind && nIndex == other.nIndex;
    }
};

// The percussion grid: one drum set as a staff with its 25 positions, the
// 47 percussion instruments on both sides and a line for each link. Drag to
// link, right-click a position to unlink, Shift+click to hear.
class CDrumStatic : public CStatic
{
    DECLARE_MESSAGE_MAP()

public:
    static constexpr int kInstrumentCount = 47;
    static constexpr int kFirstNote = 35;
    static constexpr int kCellCount = DrumSetTable::kPositionCount;
    static constexpr UINT kChangedCode = 1;

    CDrumStatic();
    ~CDrumStatic() override;

    BOOL Setup(DrumSetTable* pTable, int nLines);
    void BuildFields();
    BOOL HitTest(CPoint point, CDrumField& field) const;
    void SoundFieldAt(CPoint point);

    void PreSubclassWidget() override;
    void OnDestroy() override;
    void OnKillFocus(CWnd* pNewWnd) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnDraw(CDC* pDC) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;

    int GetLineCount() const { return m_nLines; }
    void SetLineCount(int nLines) { m_nLines = nLines; }
    DrumSetTable* GetTable() const { return m_pTable; }
    const std::array<std::uint8_t, kCellCount>& GetWorkingSet() const { return m_cells; }
    // Copies the working set into the table's set of the line count.
    void CopyWorkingSetTo(DrumSetTable& table, int nLines) const;
    const std::vector<CDrumField>& GetInstrumentFields() const { return m_instruments; }
    const std::vector<CDrumField>& GetPositionFields() const { return m_positions; }
    int GetSoundingNote() const { return m_nSoundingNote; }
    static CMidiInstrument* GetPreviewInstrument();

private:
    void Connect();
    void CancelDrag();
    void StopSound();
    void NotifyChanged();
    // The pair of anchors of the two fields nearest horizontally.
    static bool NearestAnchors(const CDrumField& a, const CDrumField& b, CPoint& from, CPoint& to);
    const CDrumField* FindInstrument(int nNote) const;
    void DrawBar(CDC* pDC, int x1, int x2, int y);
    void DrawHighlight(CDC* pDC, const CDrumField& field);

    DrumSetTable* m_pTable = nullptr;
    CRect m_staffArea{162, 12, 297, 388};
    int m_nLines = 1;
    COLORREF m_background = 0xFFFFFF;
    COLORREF m_foreground = 0x000000;
    COLORREF m_highlight = 0xFF0000;
    std::vector<CDrumField> m_instruments;
    std::vector<CDrumField> m_positions;
    std::map<int, int> m_noteMap;
    std::array<std::uint8_t, kCellCount> m_cells{};
    std::array<CString, kInstrumentCount> m_names;
    bool m_bPicked = false;
    CDrumField m_source;
    bool m_bTargetSet = false;
    CDrumField m_target;
    int m_nSoundingNote = 0;
    std::unique_ptr<CFont> m_pFont;
    std::unique_ptr<CPen> m_pLinkPen;
    std::unique_ptr<CPen> m_pDragPen;
};

class CDrumSetLoadTemplateDlg : public CLoadTemplateDlg
{
public:
    explicit CDrumSetLoadTemplateDlg(CWnd* pParentWnd = nullptr) : CLoadTemplateDlg(pParentWnd) {}
    BOOL OnInitDialog() override;

    DrumSetTemplateStore m_store;
};

class CDrumSetSaveTemplateDlg : public CSaveTemplateDlg
{
public:
    explicit CDrumSetSaveTemplateDlg(CWnd* pParentWnd = nullptr) : CSaveTemplateDlg(pParentWnd) {}
    BOOL OnInitDialog() override;
};

class CDrumSetDlg : public CDialog
{
    DECLARE_DYNAMIC(CDrumSetDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 102;
    static constexpr int IDC_DEFAULT = 1024;
    static constexpr int IDC_LOAD = 1025;
    static constexpr int IDC_SAVE = 1026;
    static constexpr int IDC_GRID = 1088;
    static constexpr int IDC_HINT = 1090;
    static constexpr int IDC_TABS = 2015;
    static constexpr int IDC_TEMPLATE_NAME = 2189;

    explicit CDrumSetDlg(CWnd* pParent = nullptr);
    ~CDrumSetDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    virtual void OnDefault();
    virtual void OnLoadTemplate();
    virtual void OnSaveTemplate();
    virtual void OnTabChanged(NMHDR* pNMHDR, LRESULT* pResult);
    virtual void OnGridChanged(NMHDR* pNMHDR, LRESULT* pResult);

    // Filled by the opener; read back after OK.
    DrumSetTable m_drumSets;
    int m_nLines = 1;
    DrumSetTable m_displaySets;
    DrumSetTemplateStore m_store;
    CString m_strTemplateName;
    CDrumStatic m_grid;
    CTabCtrl m_tabs;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void PreSubclassWidget() override;

private:
    BVQtDialog* CreateDialogUI();
    void MoveGridToCurrentPage();
};

struct DrumSetDialogValues;

// The percussion map on the record (the editing context's hook): the
// modal answer, and on OK the edited table.
INT_PTR RunDrumSetDialog(DrumSetDialogValues& values);
// Makes the dialog the editing context's percussion map. Called once at
// start-up.
void InstallPercussionMapDialog();

} // namespace bv
