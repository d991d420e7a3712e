// The undo and redo drop-down: a pop-up list of the groups that can be
// undone (or redone). Hovering selects a run of rows from the top; releasing
// the button undoes (or redoes) that many groups at once.
#pragma once

#include "Controls/ListBox.h"
#include "Dialog.h"

namespace bv {

class CDialogUndoRedo;
class CDocument;
class MainFrameServices;

// A list box that selects by hover, like a menu.
class CMenuListBox : public CListBox
{
    DECLARE_MESSAGE_MAP()

public:
    CMenuListBox() = default;

    // Consumes the press so that the list does not change its selection.
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    // The framework filter for button press and release on the viewport.
    void InstallViewportFilter();

    // The row under a point in list coordinates (y >= 0), at most the last
    // row; -1 for an empty list.
    int RowFromPoint(CPoint point) const;
    // Rows 0 to nLast selected, the rest deselected, without signals.
    void SelectRun(int nLast);

    CDialogUndoRedo* m_pOwner = nullptr;
    int m_nHover = 0;
};

class CDialogUndoRedo : public CDialog
{
    Q_OBJECT
    DECLARE_DYNAMIC(CDialogUndoRedo)
    DECLARE_MESSAGE_MAP()

public:
    enum { IDD = 25003 };
    static constexpr int IDC_LIST = 35018;
    static constexpr int IDC_LABEL = 35019;
    // Texts of the label.
    static constexpr UINT IDS_UNDO_N = 61600;
    static constexpr UINT IDS_REDO_N = 61601;
    static constexpr UINT IDS_UNDO_1 = 61602;
    static constexpr UINT IDS_REDO_1 = 61603;

    explicit CDialogUndoRedo(CWnd* pParentWnd = nullptr);
    ~CDialogUndoRedo() override;

    BOOL OnInitDialog() override;
    void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void DoDataExchange(CDataExchange* pDX) override;
    // Applies the chosen count of undos or redos and closes the drop-down.
    virtual void OnSelChange();

    // Moves the drop-down below the button: 200 wide, one row per group
    // plus one (at most 31 rows) and 19 pixels high.
    void PlaceBelow(const CRect& buttonRect, int nCount);

    // For the main window: fills the list from the document's history for
    // the command (57643 undo, 57644 redo), places the drop-down below the
    // button and shows it. 0 (nothing shown) without a document or history;
    // otherwise 1.
    int ShowFor(CDocument* pDoc, UINT nCommand, const CRect& buttonRect);

    MainFrameServices* m_pMainFrame = nullptr;
    CMenuListBox m_list;
    UINT m_nCommand = 57643;

private:
    friend class CMenuListBox;
    // Set while the list reports a run (or the pointer above it) to the
    // dialog, so that the report is never taken for a move over the list.
    bool m_bListReport = false;
};

} // namespace bv
