// The event list: the events of one track as rows of an owner-drawn list
// under ten column headers, with in-place editors over the edited row, the
// event filter check boxes and the per-track edit commands.
#pragma once

#include "Controls/Button.h"
#include "Controls/ListBox.h"
#include "Controls/Static.h"
#include "GDI/GdiObjects.h"
#include "MIDI/Views/MidiView.h"

#include <array>
#include <memory>
#include <vector>

namespace Ui {
class CMidiEventList;
}

namespace bv {

class CMidiEventList;
class CMidiParam;
class CMidiTrackEvent;

// Event filter bits by status byte.
constexpr WORD kMidiFilterNoteOn = 0x0001;
constexpr WORD kMidiFilterNoteOff = 0x0002;
constexpr WORD kMidiFilterControl = 0x0004;
constexpr WORD kMidiFilterMeta = 0x0008;
constexpr WORD kMidiFilterSysEx = 0x0010;
constexpr WORD kMidiFilterProgram = 0x0020;
constexpr WORD kMidiFilterKeyPressure = 0x0040;
constexpr WORD kMidiFilterChannelPressure = 0x0080;
constexpr WORD kMidiFilterPitchBend = 0x0100;
constexpr WORD kMidiFilterOther = 0x0200;
// The sum of the control, program, key pressure, channel pressure and pitch bend bits: 0x0004 +
// 0x0020 + 0x0040 + 0x0080 + 0x0100 = 0x01E4.
constexpr WORD kMidiFilterControlGroup = 0x01E4;
// Bits 0 to 14 except 0x0002, so note offs start hidden and everything else MidiFilterBit can
// return starts shown.
constexpr WORD kMidiFilterDefault = 0x7FFD;
// The filter bit of an event's row.
WORD MidiFilterBit(const CMidiTrackEvent* pEvent);

// Undo name of an event inserted from the list.
constexpr int kMidiUndoInsertEvent = 44181;

// Owner-drawn list whose rows carry unowned pointers to the events of m_track. After the track,
// filter, time mode or events change, FillList has to run again, since nothing in the box watches
// them. Give the box its view with SetView and call InitControl before it draws: column positions
// come from the view's labels, and DrawItem does nothing until m_initialized is set.
class CMidiEventListBox : public CListBox
{
    DECLARE_DYNCREATE(CMidiEventListBox)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr int kColumns = 10;
    // Column n's editor has id 20800 + n, so ten columns take 20800 to 20809; keep other control
    // ids out of that range.
    static constexpr UINT kFirstEditorId = 20800;

    CMidiEventListBox();
    ~CMidiEventListBox() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void InitControl();
    void FillList();
    void SyncSelectionFromModel();
    void MarkSelectionInModel();
    void ScrollToTime(int nTime);
    // Compares pointers without touching pEvent, and gives -1 for null or for an event that is not
    // listed.
    int FindEventRow(CMidiTrackEvent* pEvent) const;
    CMidiTrackEvent* GetCurrentEvent() const;
    CMidiTrackEvent* GetRowEvent(int nRow) const;
    // Returns false and opens nothing if the row has no event or CanEdit refuses. Close any open
    // editors first, because the slots in m_editors and m_params are overwritten without being
    // freed.
    bool OpenEditors(int nRow);
    void CloseEditors(bool bApply);
    void PositionEditors();
    void EndEdit(bool bApply);
    void PrepareDelete();
    void SelectAll();

    // ---- handlers, in map order ----------------------------------------------
    void OnNewEvent();
    void OnApplyEdit();
    void OnCancelEdit();
    void OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    BOOL OnSelChange();
    void OnDblClk();
    HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
    LRESULT OnParamChanged(WPARAM wParam, LPARAM lParam);
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

    // The view whose header labels give the columns.
    void SetView(CMidiEventList* pView) { m_pView = pView; }
    CMidiTrackEvent* GetEditEvent() const { return m_editEvent; }
    CWnd* GetEditor(int nColumn) const { return m_editors[static_cast<size_t>(nColumn)]; }
    int GetRowHeight() const { return m_rowHeight; }
    int GetCaretRow() const;

    CFont m_font;
    CMidiTrack* m_track = nullptr;
    CPen m_gridPen;
    CPen m_linePen;
    CBrush m_backBrush;
    CBrush m_selBrush;
    // 1 shows notated times and is the one mode in which events can be edited; other values show
    // played times.
    int m_timeMode = 1;
    int m_rowHeight = 16;
    int m_padLeft = 0;
    int m_padRight = 0;
    bool m_initialized = false;
    // Cells of the row drawn last. OpenEditors uses them as the first rectangle of each editor,
    // before PositionEditors sets the final one.
    std::array<CRect, kColumns> m_columnRects{};
    // Owned, one slot per column, null where the column has no editor; DestroyEditors frees them
    // together with m_params.
    std::array<CWnd*, kColumns> m_editors{};
    std::array<CMidiParam*, kColumns> m_params{};
    // Not owned. Non-null means an edit is open, so it is also the flag that the other methods
    // test.
    CMidiTrackEvent* m_editEvent = nullptr;
    // Set while editors are being created or torn down; DrawItem and EndEdit then return at once.
    bool m_busy = false;
    WORD m_filter = kMidiFilterDefault;
    // Shared by ScrollToTime and OnVScroll, so that a scroll caused by one time sync does not send
    // out another.
    bool m_scrollGuard = false;
    // Callbacks hold weak copies of this pointer; once the destructor resets it they find nothing
    // and leave the dead box alone.
    std::shared_ptr<CMidiEventListBox*> m_self;
    CScrollBar m_scrollBar;

private:
    bool IsListed(CMidiTrackEvent* pEvent) const;
    bool CanEdit() const;
    void RepaintRow(int nRow, int nGrow);
    void DestroyEditors();
    CRect ColumnExtent(int nColumn) const;
    void SetCaretRow(int nRow);
    void ScrollRowToTop(int nRow);

    CMidiEventList* m_pView = nullptr;
    bool m_bScrollConnected = false;
};

// Form view around the list: it holds the list box by value, supplies the header labels from which
// the list takes its column positions, and declares the commands for filter, clipboard, tracks and
// undo.
class CMidiEventList : public CMidiFormView, public CMidiPerTrackView
{
    DECLARE_DYNCREATE(CMidiEventList)

public:
    static constexpr UINT IDD = 20779;
    static constexpr int IDC_LIST = 20891;
    // The list box's message map handles 20901, 20900 and 20904 by number, so New, Apply and
    // Cancel must keep these values in both places.
    static constexpr int IDC_NEW = 20901;
    static constexpr int IDC_DELETE = 20905;
    static constexpr int IDC_APPLY = 20900;
    static constexpr int IDC_CANCEL = 20904;
    static constexpr int IDC_NOTES_ON = 20920;
    static constexpr int IDC_NOTES_OFF = 20921;
    static constexpr int IDC_CONTROL = 20922;
    static constexpr int IDC_META = 20923;
    static constexpr int IDC_SYSEX = 20924;
    static constexpr int IDC_SCROLL = 1109;
    static const std::array<int, CMidiEventListBox::kColumns> kLabelIds;

    CMidiEventList();
    ~CMidiEventList() override;

    // ---- own operations, in slot order ------------------------------------------
    virtual void OnBtnNew();
    virtual void OnBtnDelete();
    virtual void OnBtnApply();
    virtual void OnBtnCancel();
    virtual void OnFilterNotesOn();
    virtual void OnFilterNotesOff();
    virtual void OnFilterControl();
    virtual void OnFilterMeta();
    virtual void OnFilterSysEx();
    virtual void OnScrollWhenPlaying();
    virtual void OnListSelChanged();
    virtual void OnEditCopy();
    virtual void OnEditPaste();
    virtual void OnEditCut();
    virtual void OnEditErase();
    virtual void OnEditSelectAll();
    virtual void OnDeleteTrack();
    virtual void OnUpdateDeleteTrack(CCmdUI* pCmdUI);
    virtual void OnEditPasteSpecial();
    virtual void OnUpdateEditCopy(CCmdUI* pCmdUI);
    virtual void OnUpdateEditCut(CCmdUI* pCmdUI);
    virtual void OnUpdateClipboardNotEmpty(CCmdUI* pCmdUI);
    virtual void OnUpdateEditPaste(CCmdUI* pCmdUI);
    virtual void OnVelocityDuration();
    virtual void OnNextTrack();
    virtual void OnUpdateNextTrack(CCmdUI* pCmdUI);
    virtual void OnPrevTrack();
    virtual void OnUpdatePrevTrack(CCmdUI* pCmdUI);
    virtual void OnFileSettings();
    virtual void OnEditUndo();
    virtual void OnUndoList();
    virtual void OnUpdateEditUndo(CCmdUI* pCmdUI);
    virtual void OnEditRedo();
    virtual void OnUpdateEditRedo(CCmdUI* pCmdUI);

    // ---- framework -------------------------------------------------------------------
    void DoDataExchange(CDataExchange* pDX) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    // Open editors go with the window, before their widgets do.
    void OnDestroy() override;
    void OnSnap(UINT nID) override;
    CMidiTrack* GetTrack() override { return m_pTrack; }
    void SetTrack(CMidiTrack* pTrack) override;
    bool CopySelection() override;

    void UpdateTitle();
    void SendSynchronize(int nTime);
    // The client rectangle of a column's header label, mapped into a widget.
    QRect LabelRect(int nColumn, QWidget* pInto) const;
    CString LabelText(int nColumn) const;

    CMidiEventListBox& GetList() { return m_list; }
    Ui::CMidiEventList* GetForm() const { return m_form; }
    bool IsInitialized() const { return m_initialized; }

    static void RegisterCommands();

private:
    void ApplyFilter(WORD nBits, bool bOn);
    void CloseOwnFrame();

    std::array<CStatic*, CMidiEventListBox::kColumns> m_labels{};
    CMidiEventListBox m_list;
    CButton m_btnNew;
    CButton m_btnDelete;
    CButton m_btnApply;
    CButton m_btnCancel;
    CButton m_chkNotesOn;
    CButton m_chkNotesOff;
    CButton m_chkControl;
    CButton m_chkMeta;
    CButton m_chkSysEx;
    CButton m_chkScroll;
    CBrush m_backBrush;
    Ui::CMidiEventList* m_form = nullptr;
    QWidget* m_pFormWidget = nullptr;
    bool m_initialized = false;
    bool m_scrollWhenPlaying = false;
};

} // namespace bv
