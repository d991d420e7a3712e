// The base of the layout dialogs that work on the score view's current
// position: six buttons that step by part, page or line while the dialog
// stays open, the question before pending edits are left behind, and a
// small in-place editor service for list cells.
#pragma once

#include "Controls/Button.h"
#include "Dialog.h"

#include <QPointer>

#include <memory>
#include <optional>

#include <QPoint>

namespace Ui {
class CEMFPrevNextWidget;
}

namespace bv {

class CListBox;
class ScoreEditingContext;

// A marker base of the score layout dialogs.
class CEMFDialog
{
};

class CEMFPrevNextDialog : public CEMFDialog, public CDialog
{
    DECLARE_MESSAGE_MAP()

public:
    static constexpr int IDC_PREV_PART = 1029;
    static constexpr int IDC_PREV_PAGE = 1030;
    static constexpr int IDC_PREV_SYSTEM = 1031;
    static constexpr int IDC_NEXT_SYSTEM = 1032;
    static constexpr int IDC_NEXT_PAGE = 1033;
    static constexpr int IDC_NEXT_PART = 1034;
    // Setting: what a move does with pending edits (0 ask, 1 apply, 2 drop).
    static constexpr UINT kMoveOption = 769;

    CEMFPrevNextDialog(UINT nIDTemplate, CWnd* pParent);
    ~CEMFPrevNextDialog() override;

    // The panel's widget; the subclass's form factory puts it in a layout.
    QWidget* GetPanelWidget() const { return m_panelWidget; }
    void SetContext(ScoreEditingContext* pContext) { m_context = pContext; }
    ScoreEditingContext* GetContext() const { return m_context; }
    int IsModified() const { return m_modified; }

    BOOL OnInitDialog() override;

    // ---- virtual operations, in slot order -----------------------------------
    // Shows the editor control nID over the cell (dialog client coordinates).
    virtual void BeginCellEdit(CListBox* pList, int nID, const CRect& rect);
    // Rewrites the cell's row from GetRowText and hides the editor.
    virtual void EndCellEdit(CListBox* pList, int nID, CPoint cell);
    virtual CString GetRowText(int nRow);
    virtual void OnPrevPart();
    virtual void OnPrevPage();
    virtual void OnPrevSystem();
    virtual void OnNextSystem();
    virtual void OnNextPage();
    virtual void OnNextPart();
    // 0 keeps the position (and the pending edits).
    virtual int CanLeavePosition();
    virtual int QueryApplyChanges();
    virtual void OnPositionChanged() {}
    virtual void ApplyEdits() {}

    // ---- other operations --------------------------------------------------------
    void UpdateNavigationButtons(bool bEnable);
    void RefreshViews();
    // The selected row's cell: by the cursor's column with bByCursor, else
    // the column given in cell.x; the cell's rectangle in dialog client
    // coordinates. FALSE without a selected row.
    BOOL HitTestListCell(CListBox* pList, CPoint& cell, CRect& rect, BOOL bByCursor);
    // A line or page step of the list's own scroll bar: moves it one row
    // within its range and scrolls the list to the new top row.
    static void ScrollListByBar(CScrollBar& bar, CListBox& list, int nSBCode);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // The move of a navigation button, then the repaint and the reload.
    void NavigationStep(int nID);

    // ---- data, in order ------------------------------------------------------------
    ScoreEditingContext* m_context = nullptr;
    CButton m_btnPrevPart;
    CButton m_btnPrevPage;
    CButton m_btnPrevSystem;
    CButton m_btnNextSystem;
    CButton m_btnNextPage;
    CButton m_btnNextPart;
    int m_modified = 0;
    std::unique_ptr<Ui::CEMFPrevNextWidget> m_panelUi;
    QPointer<QWidget> m_panelWidget;
    // Where the mouse press that starts a cell edit was (dialog client
    // coordinates); the cursor's position when unknown.
    std::optional<QPoint> m_pressPoint;
};

// The list widget of a list control, or null.
QWidget* ListViewportOf(CListBox* pList);
// The list's row under a point of the dialog widget that holds it; -1
// outside the list or below its last row.
int ListRowAtDialogPoint(CListBox& list, const QWidget* pDialog, CPoint point);

} // namespace bv
