/*
 * Lists the events of one track in a Qt list widget, paints their columns, edits them in place and
 * inserts new ones. FillList gives each event that passes IsListed a row holding its pointer, and
 * GetRowEvent leads back from row to event. A click reaches OnSelChange, which copies the
 * selection into the model, applies and closes open editors and may open them on the clicked row.
 * OpenEditors fills m_editors and m_params, which CloseEditors applies and DestroyEditors frees.
 * The editors sit on the list's parent widget, so scrolling and resizing have to place them again
 * through PositionEditors.
 */
#include "MIDI/Views/MidiEventList.h"

#include "BVQtEvents.h"
#include "Controls/ComboBox.h"
#include "GDI/DC.h"
#include "IO/Document/ScoreDocument.h"
#include "MIDI/Dialogs/NewEventDialog.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiEventInsertion.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiMetaEvents.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiParams.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/MidiTranscriber.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Properties.h"
#include "WinApi/WindowFunctions.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <memory>

namespace bv {

IMPLEMENT_DYNCREATE(CMidiEventListBox, CListBox)

namespace eventlist_detail {

constexpr UINT kSelChange = 1;
constexpr UINT kDblClk = 2;
constexpr int kMetaLyric = 5;
constexpr int kMetaEndOfTrack = 47;

bool IsChannelStatus(int nType)
{
    return nType != 0xF0 && nType != 0xF7 && nType != 0xFF;
}

int EventTimeIn(CMidiTrackEvent* pEvent, int nMode)
{
    return pEvent->GetTime(nMode == 1 ? MIDI_MODE_NOTATED : MIDI_MODE_PLAYED);
}

} // namespace eventlist_detail

using namespace eventlist_detail;

// Tests the class before the status byte, so a note's end event is filed as note off and a note as
// note on whatever status they report. A null event gets the bit for other events.
WORD MidiFilterBit(const CMidiTrackEvent* pEvent)
{
    if (!pEvent)
        return kMidiFilterOther;
    if (dynamic_cast<const CMidiDurationEndEvent*>(pEvent))
        return kMidiFilterNoteOff;
    if (dynamic_cast<const CMidiNote*>(pEvent))
        return kMidiFilterNoteOn;
    // Masking drops the channel in the low four bits: 0x93 becomes 0x90. System and meta statuses
    // all become 0xF0 here, so they fall through to the comparisons of the whole byte below.
    switch (pEvent->GetStatus() & 0xF0) {
    case 0x80:
        return kMidiFilterNoteOff;
    case 0x90:
        return kMidiFilterNoteOn;
    case 0xA0:
        return kMidiFilterKeyPressure;
    case 0xB0:
        return kMidiFilterControl;
    case 0xC0:
        return kMidiFilterProgram;
    case 0xD0:
        return kMidiFilterChannelPressure;
    case 0xE0:
        return kMidiFilterPitchBend;
    default:
        break;
    }
    if (pEvent->GetStatus() == 0xFF)
        return kMidiFilterMeta;
    if (pEvent->GetStatus() == 0xF0 || pEvent->GetStatus() == 0xF7)
        return kMidiFilterSysEx;
    return kMidiFilterOther;
}

BEGIN_MESSAGE_MAP(CMidiEventListBox, CListBox)
    ON_COMMAND(20901, OnNewEvent)
    ON_COMMAND(20900, OnApplyEdit)
    ON_COMMAND(20904, OnCancelEdit)
    ON_WM_CTLCOLOR()
    ON_WM_VSCROLL()
    ON_WM_MOUSEWHEEL()
    ON_CONTROL_REFLECT_EX(eventlist_detail::kSelChange, OnSelChange)
    ON_CONTROL_REFLECT(eventlist_detail::kDblClk, OnDblClk)
    ON_WM_CTLCOLOR_REFLECT()
    ON_MESSAGE(WM_MIDIPARAM_CHANGED, OnParamChanged)
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CMidiEventListBox::CMidiEventListBox() : m_self(std::make_shared<CMidiEventListBox*>(this)) {}

// Editors go first, while the box is still whole; resetting m_self then makes the weak pointers in
// the scroll, combo box and posted callbacks expire.
CMidiEventListBox::~CMidiEventListBox()
{
    DestroyEditors();
    m_self.reset();
}

BOOL CMidiEventListBox::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style = (cs.style | 0x10) & ~static_cast<DWORD>(0x60);
    return CListBox::PreCreateWindow(cs);
}

// ---- set-up -------------------------------------------------------------------------

void CMidiEventListBox::InitControl()
{
    QListWidget* pList = GetListWidget();
    if (!pList)
        return;
    // Each GDI object is deleted before it is created again, so the method can run more than once
    // without leaking handles.
    m_font.DeleteObject();
    m_font.CreateFont(12, 0, 0, 0, 300, 0, 0, 0, 1, 2, 1, 2, 0, "Arial");
    SetFont(&m_font);
    {
        CDC* pDC = GetDC();
        CFont* pOld = pDC ? pDC->SelectFont(&m_font) : nullptr;
        TEXTMETRIC tm{};
        if (pDC && pDC->GetTextMetrics(&tm)) {
            m_rowHeight = tm.tmHeight + tm.tmInternalLeading + tm.tmExternalLeading + 2;
            m_padLeft = m_padRight = tm.tmAveCharWidth;
        }
        if (pDC) {
            if (pOld)
                pDC->SelectFont(pOld);
            ReleaseDC(pDC);
        }
    }
    pList->setUniformItemSizes(true);
    SetItemHeight(0, static_cast<UINT>(m_rowHeight));
    m_gridPen.DeleteObject();
    m_gridPen.CreatePen(PS_SOLID, 1, 0x102010);
    m_linePen.DeleteObject();
    m_linePen.CreatePen(PS_SOLID, 1, 0x201010);
    m_backBrush.DeleteObject();
    m_backBrush.CreateSolidBrush(0xFFFFDC);
    m_selBrush.DeleteObject();
    m_selBrush.CreateSolidBrush(0x9B9B78);
    m_initialized = true;
    InstallEventFilter({31, 4, 14}, pList->viewport());
    // A second connection would run OnVScroll twice for each scroll action, so the flag lets
    // repeated set-up connect just once.
    if (!m_bScrollConnected) {
        m_bScrollConnected = true;
        std::weak_ptr<CMidiEventListBox*> weak = m_self;
        QObject::connect(pList->verticalScrollBar(), &QScrollBar::actionTriggered, pList, [weak](int nAction) {
            if (auto self = weak.lock())
                (*self)->OnVScroll(nAction, 0, nullptr);
        });
    }
}

// ---- rows -----------------------------------------------------------------------------

bool CMidiEventListBox::IsListed(CMidiTrackEvent* pEvent) const
{
    if (!pEvent || !pEvent->IsIncluded(m_timeMode == 1 ? MIDI_MODE_NOTATED : MIDI_MODE_PLAYED))
        return false;
    // A note split into pieces is listed once, by its first piece; a piece with a predecessor is
    // left out.
    if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent); pNote && pNote->GetPreviousPiece())
        return false;
    return (MidiFilterBit(pEvent) & m_filter) != 0;
}

// Gives null for a row outside 0 to count - 1, so callers may pass -1 from GetCaretRow or
// FindEventRow unchecked.
CMidiTrackEvent* CMidiEventListBox::GetRowEvent(int nRow) const
{
    QListWidget* pList = GetListWidget();
    if (!pList || nRow < 0 || nRow >= pList->count())
        return nullptr;
    return reinterpret_cast<CMidiTrackEvent*>(GetItemData(nRow));
}

int CMidiEventListBox::GetCaretRow() const
{
    QListWidget* pList = GetListWidget();
    return pList ? pList->currentRow() : -1;
}

void CMidiEventListBox::SetCaretRow(int nRow)
{
    QListWidget* pList = GetListWidget();
    if (!pList || nRow < 0 || nRow >= pList->count())
        return;
    SignalBlocker blocker(pList);
    pList->setCurrentRow(nRow, QItemSelectionModel::NoUpdate);
}

void CMidiEventListBox::ScrollRowToTop(int nRow)
{
    QListWidget* pList = GetListWidget();
    if (!pList || nRow < 0 || nRow >= pList->count())
        return;
    SignalBlocker blocker(pList);
    pList->scrollToItem(pList->item(nRow), QAbstractItemView::PositionAtTop);
}

void CMidiEventListBox::FillList()
{
    QListWidget* pList = GetListWidget();
    if (!pList)
        return;
    const int nTop = GetTopIndex();
    pList->setUpdatesEnabled(false);
    {
        SignalBlocker blocker(pList);
        pList->clear();
        bool bEditedListed = false;
        if (m_track) {
            for (CMidiMeasure* pMeasure = m_track->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
                for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
                    if (!IsListed(pEvent))
                        continue;
                    auto* pItem = new QListWidgetItem;
                    pItem->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(pEvent)));
                    pList->addItem(pItem);
                    bEditedListed = bEditedListed || pEvent == m_editEvent;
                }
            }
        }
        if (pList->count() > 0)
            SetItemHeight(0, static_cast<UINT>(m_rowHeight));
        if (m_editEvent) {
            if (!bEditedListed) {
                DestroyEditors();
            } else {
                bool bModeChanged = false;
                for (CMidiParam* pParam : m_params)
                    bModeChanged = bModeChanged || (pParam && pParam->GetTimeMode() != m_timeMode);
                if (bModeChanged) {
                    // Saved because CloseEditors clears m_editEvent. CanEdit accepts mode 1 alone,
                    // so after a switch to another mode OpenEditors refuses and the editors stay
                    // closed.
                    CMidiTrackEvent* pEvent = m_editEvent;
                    CloseEditors(false);
                    OpenEditors(FindEventRow(pEvent));
                }
            }
        }
    }
    // New rows start unselected, so the selection is rebuilt from the model's range marks; a
    // selection that should survive a refill has to go through MarkSelectionInModel first.
    SyncSelectionFromModel();
    pList->setUpdatesEnabled(true);
    if (nTop >= 0 && nTop < pList->count())
        ScrollRowToTop(nTop);
}

// The reverse of MarkSelectionInModel. Signals are blocked so that selecting rows here does not
// come back through OnSelChange and rewrite the marks being read.
void CMidiEventListBox::SyncSelectionFromModel()
{
    QListWidget* pList = GetListWidget();
    if (!pList)
        return;
    pList->setUpdatesEnabled(false);
    {
        SignalBlocker blocker(pList);
        for (int i = 0; i < pList->count(); ++i) {
            CMidiTrackEvent* pEvent = GetRowEvent(i);
            pList->item(i)->setSelected(pEvent && pEvent->IsInRange());
        }
    }
    pList->setUpdatesEnabled(true);
}

void CMidiEventListBox::MarkSelectionInModel()
{
    QListWidget* pList = GetListWidget();
    CMidi* pMidi = m_track ? m_track->GetMidi() : nullptr;
    if (!pList || !pMidi)
        return;
    pMidi->ClearRange(true);
    for (int i = 0; i < pList->count(); ++i) {
        if (!pList->item(i)->isSelected())
            continue;
        CMidiTrackEvent* pEvent = GetRowEvent(i);
        if (!pEvent)
            continue;
        pEvent->SetInRange();
        auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
        if (!pNote)
            continue;
        // Every piece and every linked note of the chain.
        for (CMidiNote* p = pNote->GetFirstPiece(); p;) {
            p->SetInRange();
            // Follows the pieces of one note first and then the link to the next note. Links may
            // form a ring, so meeting the starting piece ends the walk: A1, A2, B1 and back to A1
            // marks three pieces.
            CMidiNote* pNext = p->GetNextPiece() ? p->GetNextPiece() : p->GetNextLinkedNote();
            if (pNext == pNote->GetFirstPiece())
                break;
            p = pNext;
        }
    }
}

int CMidiEventListBox::FindEventRow(CMidiTrackEvent* pEvent) const
{
    QListWidget* pList = GetListWidget();
    if (!pList || !pEvent)
        return -1;
    for (int i = 0; i < pList->count(); ++i) {
        if (GetRowEvent(i) == pEvent)
            return i;
    }
    return -1;
}

CMidiTrackEvent* CMidiEventListBox::GetCurrentEvent() const
{
    return m_editEvent ? m_editEvent : GetRowEvent(GetCaretRow());
}

void CMidiEventListBox::ScrollToTime(int nTime)
{
    if (m_scrollGuard)
        return;
    m_scrollGuard = true;
    QListWidget* pList = GetListWidget();
    const int n = pList ? pList->count() : 0;
    if (n > 0) {
        // The last row is the default. With rows at 0, 480 and 960, time 500 picks row 2; time
        // 2000 finds no later row and also ends there, as does a time below -1.
        int nRow = n - 1;
        if (nTime >= -1) {
            for (int i = 0; i < n; ++i) {
                CMidiTrackEvent* pEvent = GetRowEvent(i);
                if (pEvent && EventTimeIn(pEvent, m_timeMode) >= nTime) {
                    nRow = i;
                    break;
                }
            }
        }
        ScrollRowToTop(nRow);
    }
    m_scrollGuard = false;
}

// ---- painting ---------------------------------------------------------------------------

CRect CMidiEventListBox::ColumnExtent(int nColumn) const
{
    QListWidget* pList = GetListWidget();
    if (!m_pView || !pList)
        return CRect();
    const QRect r = m_pView->LabelRect(nColumn, pList->viewport());
    // QRect's right and bottom are the last pixels inside, CRect's lie one past them: left 10 and
    // width 50 give right 59, stored as 60.
    return CRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

void CMidiEventListBox::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    if (!lpMeasureItemStruct)
        return;
    lpMeasureItemStruct->itemWidth = 100;
    lpMeasureItemStruct->itemHeight = static_cast<UINT>(m_rowHeight);
}

void CMidiEventListBox::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    if (!lpDrawItemStruct || !m_initialized || m_busy)
        return;
    CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
    auto* pEvent = reinterpret_cast<CMidiTrackEvent*>(lpDrawItemStruct->itemData);
    if (!pDC || !pEvent)
        return;
    const CRect row(lpDrawItemStruct->rcItem);
    const bool bSelected = (lpDrawItemStruct->itemState & ODS_SELECTED) != 0;
    CBrush* pBrush = bSelected ? &m_selBrush : &m_backBrush;
    CFont* pOldFont = pDC->SelectFont(&m_font);
    const int nOldMode = pDC->SetBkMode(TRANSPARENT);
    const int nCount = std::min(kColumns, pEvent->GetParamCount());
    auto* pMeta = dynamic_cast<CMidiMetaEvent*>(pEvent);
    const bool bLyric = pMeta && pMeta->GetMetaType() == kMetaLyric;
    for (int i = 0; i < nCount; ++i) {
        const CRect extent = ColumnExtent(i);
        CRect cell(extent.left, row.top, extent.right, row.bottom);
        const bool bLast = i == kColumns - 1 || i == nCount - 1;
        if (bLast)
            cell.right = row.right;
        m_columnRects[static_cast<size_t>(i)] = cell;
        // Reaches one pixel further right and two further down than the cell, which covers the
        // lower line drawn at bottom + 1: for a bottom of 20 the fill also covers y 20 and 21.
        pDC->FillRect(CRect(cell.left, cell.top, cell.right + 1, cell.bottom + 2), pBrush);
        CRect inset = cell;
        inset.left += m_padLeft;
        inset.right -= m_padRight;
        const CString strText = pEvent->GetParamText(i, m_timeMode);
        UINT nAlign = DT_LEFT;
        // Text in middle columns is right-aligned if it fits. If not, it starts at the left, so
        // its beginning stays visible and the next cell's fill covers what runs over. Column 0,
        // the last column and the columns of a lyric from 5 on are left-aligned.
        if (i != 0 && !bLast && !(bLyric && i >= 5))
            nAlign = pDC->GetTextExtent(strText).cx < inset.Width() ? DT_RIGHT : DT_LEFT;
        CRect text(inset.left + 1, inset.top, inset.right, inset.bottom - 1);
        pDC->DrawText(strText, &text, nAlign | DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
        if (i > 0) {
            CPen* pOld = pDC->SelectPen(&m_gridPen);
            pDC->MoveTo(cell.left, cell.top);
            pDC->LineTo(cell.left, cell.bottom + 1);
            pDC->SelectPen(pOld);
        }
        CPen* pOld = pDC->SelectPen(&m_linePen);
        pDC->MoveTo(cell.left, cell.top);
        pDC->LineTo(cell.right, cell.top);
        pDC->MoveTo(cell.left, cell.bottom + 1);
        pDC->LineTo(cell.right, cell.bottom + 1);
        pDC->SelectPen(pOld);
    }
    pDC->SetBkMode(nOldMode);
    if (pOldFont)
        pDC->SelectFont(pOldFont);
}

void CMidiEventListBox::RepaintRow(int nRow, int nGrow)
{
    QListWidget* pList = GetListWidget();
    if (!pList || nRow < 0 || nRow >= pList->count())
        return;
    // The extra pixels take in lines that DrawItem puts outside the row, such as the one at bottom
    // + 1.
    const QRect r = pList->visualItemRect(pList->item(nRow)).adjusted(0, -nGrow, 0, nGrow);
    pList->viewport()->update(r);
}

BOOL CMidiEventListBox::OnEraseBkgnd(CDC*)
{
    return FALSE;
}

HBRUSH CMidiEventListBox::CtlColor(CDC*, UINT)
{
    return static_cast<HBRUSH>(m_backBrush.GetSafeHandle());
}

// ---- editors -----------------------------------------------------------------------------

bool CMidiEventListBox::CanEdit() const
{
    return m_timeMode == 1 && m_track && m_track->IsEditable();
}

bool CMidiEventListBox::OpenEditors(int nRow)
{
    QListWidget* pList = GetListWidget();
    CMidiTrackEvent* pEvent = GetRowEvent(nRow);
    if (!pList || !pEvent || !CanEdit())
        return false;
    m_busy = true;
    m_editEvent = pEvent;
    QWidget* pHost = pList->parentWidget();
    const int nCount = std::min(kColumns, pEvent->GetParamCount());
    for (int i = 0; i < nCount; ++i) {
        CMidiParam* pParam = pEvent->CreateParam(i);
        m_params[static_cast<size_t>(i)] = pParam;
        if (!pParam)
            continue;
        pParam->SetTimeMode(m_timeMode);
        pParam->Reload();
        CWnd* pEditor = pParam->CreateEditor(m_columnRects[static_cast<size_t>(i)], this, kFirstEditorId + static_cast<UINT>(i));
        m_editors[static_cast<size_t>(i)] = pEditor;
        if (pEditor && pEditor->m_hWnd && pHost) {
            // The editor becomes a sibling of the list, above it. In Qt setParent hides a widget,
            // so show has to come afterwards.
            pEditor->m_hWnd->setParent(pHost);
            pEditor->m_hWnd->show();
            pEditor->m_hWnd->raise();
        }
        // A list's choice reaches the editor as its reflected selection
        // change, which confirms the value to this list box.
        if (auto* pCombo = dynamic_cast<CComboBox*>(pEditor); pCombo && pCombo->GetComboWidget()) {
            QComboBox* pWidget = pCombo->GetComboWidget();
            std::weak_ptr<CMidiEventListBox*> weak = m_self;
            const UINT nId = kFirstEditorId + static_cast<UINT>(i);
            // With the combo box as context object the connection ends with it, and the weak
            // pointer covers the list box going first. WindowProc receives the choice as
            // WM_COMMAND with the editor's id in the low word and code 1 in the high word.
            QObject::connect(pWidget, &QComboBox::currentIndexChanged, pWidget, [weak, nId, pWidget] {
                if (auto self = weak.lock())
                    (*self)->WindowProc(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(nId), kSelChange),
                                        reinterpret_cast<LPARAM>(pWidget));
            });
        }
    }
    m_busy = false;
    PositionEditors();
    return true;
}

void CMidiEventListBox::PositionEditors()
{
    QListWidget* pList = GetListWidget();
    if (!pList || !m_editEvent || !m_pView)
        return;
    const int nRow = FindEventRow(m_editEvent);
    if (nRow < 0)
        return;
    QWidget* pHost = pList->parentWidget();
    const QRect rowRect = pList->visualItemRect(pList->item(nRow));
    const QPoint rowTopLeft = pList->viewport()->mapTo(pHost, rowRect.topLeft());
    // Two pixels of overhang above and below: a row 20 high at y 100 gives an editor from 98 to
    // 122, 24 high.
    const int nTop = rowTopLeft.y() - 2;
    const int nBottom = rowTopLeft.y() + rowRect.height() + 2;
    const int nRight = pList->viewport()->mapTo(pHost, rowRect.topRight()).x();
    const int nCount = std::min(kColumns, m_editEvent->GetParamCount());
    for (int i = 0; i < kColumns; ++i) {
        CWnd* pEditor = m_editors[static_cast<size_t>(i)];
        if (!pEditor || !pEditor->m_hWnd)
            continue;
        const QRect label = m_pView->LabelRect(i, pHost);
        const int nLeft = label.left();
        const int nEnd = (i == kColumns - 1 || i == nCount - 1) ? nRight : label.right();
        // Both edges are inclusive pixels, hence the + 1: a label from 40 to 99 gives width 60. At
        // least 1 remains if the last column starts beyond the row's right edge.
        pEditor->m_hWnd->setGeometry(nLeft, nTop, std::max(1, nEnd - nLeft + 1), nBottom - nTop);
    }
}

// Drops the editors without applying them. Each window is destroyed before its object, and the
// editor goes before the param that created it. The slots are nulled, so a second call finds
// nothing to free.
void CMidiEventListBox::DestroyEditors()
{
    for (size_t i = 0; i < m_editors.size(); ++i) {
        if (CWnd* pEditor = m_editors[i]) {
            pEditor->DestroyWindow();
            delete pEditor;
        }
        m_editors[i] = nullptr;
        delete m_params[i];
        m_params[i] = nullptr;
    }
    m_editEvent = nullptr;
}

void CMidiEventListBox::CloseEditors(bool bApply)
{
    if (!m_editEvent || !m_editEvent->GetMidi())
        return;
    m_busy = true;
    bool bChanged = false;
    // Values are written back only in notated mode. The vectors keep null entries, so index n
    // still means column n in both.
    if (bApply && m_timeMode == 1) {
        const std::vector<CMidiParam*> params(m_params.begin(), m_params.end());
        const std::vector<CWnd*> editors(m_editors.begin(), m_editors.end());
        bChanged = ApplyMidiEventParams(m_editEvent, params, editors);
    }
    DestroyEditors();
    m_busy = false;
    // Comes last, when the editors are gone and m_editEvent is null, so a refill started by the
    // update does not meet a half-closed edit.
    if (bChanged && m_track)
        UpdateMidiDocumentViews(m_track->GetMidi());
}

void CMidiEventListBox::EndEdit(bool bApply)
{
    if (!m_editEvent || m_busy)
        return;
    CMidiTrackEvent* pEvent = m_editEvent;
    QListWidget* pList = GetListWidget();
    if (pList)
        pList->setUpdatesEnabled(false);
    CloseEditors(bApply);
    if (pList)
        pList->setUpdatesEnabled(true);
    RepaintRow(FindEventRow(pEvent), 0);
}

void CMidiEventListBox::OnApplyEdit()
{
    EndEdit(true);
}

void CMidiEventListBox::OnCancelEdit()
{
    EndEdit(false);
}

LRESULT CMidiEventListBox::OnParamChanged(WPARAM, LPARAM lParam)
{
    auto* pParam = reinterpret_cast<CMidiParam*>(lParam);
    if (!pParam || !m_editEvent)
        return FALSE;
    // Refuses a param that does not belong to the open editors, such as one from an edit already
    // closed.
    if (std::find(m_params.begin(), m_params.end(), pParam) == m_params.end())
        return FALSE;
    const int nIndex = pParam->GetIndex();
    // Time and duration can change the event's place or length, so all values are applied and the
    // editors rebuilt on the same row number. CloseEditors deletes pParam, which must not be used
    // after it.
    if (nIndex == MIDIPARAM_TIME || nIndex == MIDIPARAM_DURATION) {
        const int nRow = GetCaretRow();
        CloseEditors(true);
        if (GetRowEvent(nRow))
            OpenEditors(nRow);
        return TRUE;
    }
    CMidi* pMidi = m_editEvent->GetMidi();
    EditTransaction* t = pMidi ? pMidi->GetDocumentTransaction() : nullptr;
    pParam->Apply(t);
    UpdateMidiDocumentViews(pMidi);
    return TRUE;
}

// ---- selection -------------------------------------------------------------------------------

BOOL CMidiEventListBox::OnSelChange()
{
    QListWidget* pList = GetListWidget();
    if (!pList)
        return FALSE;
    int nSelected = GetSelCount();
    const int nCaret = GetCaretRow();
    CMidiTrackEvent* pCaretEvent = GetRowEvent(nCaret);
    const bool bCaretSelected = nCaret >= 0 && GetSel(nCaret) > 0;
    // Note on and note off rows are selected in pairs, which needs both kinds in the list. The
    // default filter gives 0x7FFD & 0x0003 = 0x0001, so it skips this block.
    if (nSelected > 0 && (m_filter & (kMidiFilterNoteOn | kMidiFilterNoteOff)) ==
                             (kMidiFilterNoteOn | kMidiFilterNoteOff)) {
        std::vector<int> rows(static_cast<size_t>(nSelected));
        GetSelItems(nSelected, rows.data());
        CMidiNote* pCaretNote = nullptr;
        if (auto* pEnd = dynamic_cast<CMidiDurationEndEvent*>(pCaretEvent))
            pCaretNote = dynamic_cast<CMidiNote*>(pEnd->GetOwner());
        else
            pCaretNote = dynamic_cast<CMidiNote*>(pCaretEvent);
        for (int nRow : rows) {
            CMidiTrackEvent* pEvent = GetRowEvent(nRow);
            CMidiTrackEvent* pPartner = nullptr;
            CMidiNote* pNote = nullptr;
            if (auto* pEnd = dynamic_cast<CMidiDurationEndEvent*>(pEvent)) {
                pNote = dynamic_cast<CMidiNote*>(pEnd->GetOwner());
                // Pieces after the first have no rows, so the partner of an end event is the first
                // piece of its note.
                pPartner = pNote ? pNote->GetFirstPiece() : nullptr;
            } else if ((pNote = dynamic_cast<CMidiNote*>(pEvent)) != nullptr) {
                pPartner = pNote->GetEndEvent();
            }
            const int nPartner = FindEventRow(pPartner);
            if (nPartner < 0)
                continue;
            bool bSelect = true;
            // The clicked row decides for its own pair. Say a note has rows 4 and 7, both
            // selected, and row 7 is clicked off: rows holds 4, its partner is 7, and since the
            // caret is on the unselected 7 both are cleared.
            if (pCaretNote && pNote && pNote->GetFirstPiece() == pCaretNote->GetFirstPiece())
                bSelect = bCaretSelected;
            SetSel(nPartner, bSelect ? TRUE : FALSE);
            SetSel(nRow, bSelect ? TRUE : FALSE);
        }
        // The caret stays on the row the user clicked.
        SetCaretRow(nCaret);
        nSelected = GetSelCount();
    }
    // The marks must be up to date before CloseEditors, because an update of the views may refill
    // the list, which then takes its selection from the model.
    MarkSelectionInModel();
    if (m_editEvent) {
        if (pCaretEvent == m_editEvent && bCaretSelected && nSelected == 1) {
            RepaintRow(nCaret, 1);
            return TRUE;
        }
        CloseEditors(true);
        pCaretEvent = GetRowEvent(GetCaretRow());
    }
    if (!m_editEvent && pCaretEvent && nCaret >= 0 && GetSel(nCaret) > 0 && GetSelCount() == 1)
        OpenEditors(nCaret);
    return TRUE;
}

void CMidiEventListBox::SelectAll()
{
    CloseEditors(true);
    if (QListWidget* pList = GetListWidget()) {
        // OnSelChange does not run while signals are blocked, so the marks are set once below
        // instead of for each change.
        SignalBlocker blocker(pList);
        pList->selectAll();
    }
    MarkSelectionInModel();
}

void CMidiEventListBox::OnDblClk()
{
    if (!CanEdit())
        return;
    CloseEditors(true);
    // The caret row is read after the close, which may have refilled the list, and once more after
    // EditEvent for the same reason.
    const int nRow = GetCaretRow();
    CMidiTrackEvent* pEvent = GetRowEvent(nRow);
    if (!pEvent || !m_pView)
        return;
    m_pView->EditEvent(pEvent, m_pView, nullptr, false);
    const int nAfter = GetCaretRow();
    if (nAfter >= 0 && GetSel(nAfter) > 0)
        OpenEditors(nAfter);
}

void CMidiEventListBox::PrepareDelete()
{
    if (!CanEdit() || !m_track->GetMidi())
        return;
    CloseEditors(true);
    MarkSelectionInModel();
    // The tempo that GetTempo returns is taken out of the range, so it stays out of a deletion by
    // range even if its row is selected.
    if (CMidiTempo* pTempo = m_track->GetMidi()->GetTempo(); pTempo && pTempo->IsInRange())
        pTempo->ClearInRange();
}

// ---- scrolling -------------------------------------------------------------------------------

void CMidiEventListBox::OnVScroll(int, int, CWnd*)
{
    std::weak_ptr<CMidiEventListBox*> weak = m_self;
    // Qt emits actionTriggered before the scroll bar takes its new value, so the rows have not
    // moved yet; the posted task places the editors once they have. It may run after the box is
    // gone, hence the weak pointer.
    PostTask([weak] {
        if (auto self = weak.lock())
            (*self)->PositionEditors();
    });
    if (m_scrollGuard)
        return;
    m_scrollGuard = true;
    RepaintRow(m_editEvent ? FindEventRow(m_editEvent) : GetTopIndex(), 1);
    IPropertiesOwner* pApp = GetGlobalApp();
    QListWidget* pList = GetListWidget();
    // With the synchronize setting on, the time of the top row is sent on. m_scrollGuard is still
    // set, so a ScrollToTime that results from it returns at once.
    if (pApp && pApp->GetSettingBool(kSettingMidiSynchronize) && pList && pList->count() > 0 && m_pView) {
        if (CMidiTrackEvent* pEvent = GetRowEvent(std::max(0, GetTopIndex())))
            m_pView->SendSynchronize(EventTimeIn(pEvent, m_timeMode));
    }
    m_scrollGuard = false;
}

BOOL CMidiEventListBox::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    const BOOL bResult = CListBox::OnMouseWheel(nFlags, zDelta, pt);
    if (m_editEvent)
        RepaintRow(FindEventRow(m_editEvent), 1);
    return bResult;
}

void CMidiEventListBox::OnSize(UINT nType, int cx, int cy)
{
    PositionEditors();
    CListBox::OnSize(nType, cx, cy);
}

// ---- new events ---------------------------------------------------------------------------------

void CMidiEventListBox::OnNewEvent()
{
    CMidiPart* pPart = m_track ? m_track->GetPart() : nullptr;
    CMidi* pMidi = pPart ? pPart->GetMidi() : nullptr;
    if (!CanEdit() || !pMidi)
        return;
    EditTransaction* t = pMidi->GetDocumentTransaction();
    if (!t)
        return;
    const bool bScore = pMidi->GetScore() != nullptr;
    CNewEventDialog dialog(m_pView);
    dialog.m_type = 0x90;
    // With a score, 0x01ED removes note offs, sysex and other events from the choice: the default
    // 0x7FFD becomes 0x01ED.
    dialog.m_allowedKinds = bScore ? static_cast<WORD>(m_filter & 0x01ED) : m_filter;
    dialog.m_scoreLinked = bScore;
    // A conductor track takes meta events alone, except in a format 0 file without a score, where
    // one track holds everything.
    if (m_track->IsConductor() && (bScore || pMidi->GetFileFormat() != 0)) {
        dialog.m_conductorTrack = true;
        dialog.m_allowedKinds = static_cast<WORD>(dialog.m_allowedKinds & kMidiFilterMeta);
    }
    if (dialog.DoModal() != IDOK || dialog.m_type == 0)
        return;
    const int nType = dialog.m_type;
    const int nSubtype = dialog.m_subtype;
    // Runs before Begin, so the open edit is applied outside this transaction, and before the
    // caret is read, since it may refill the list.
    CloseEditors(true);
    // No return stands between here and End, so the transaction is closed even if no event is
    // made.
    t->Begin(kMidiUndoInsertEvent);
    CMidiTrackEvent* pCaret = GetRowEvent(GetCaretRow());
    const int nTime = pCaret ? pCaret->GetNotatedTime() : 0;
    CMidiInstrument* pInstrument = nullptr;
    if (IsChannelStatus(nType)) {
        if (auto* pChannel = dynamic_cast<CMidiEvent*>(pCaret))
            pInstrument = pChannel->GetInstrument();
        // A program change in a track without a staff gets a new instrument on the caret
        // instrument's channel, or channel 0 if there is none. Other channel events fall back from
        // the caret's instrument to the one at nTime and then to one from the instrument list.
        if (nType == 0xC0 && !m_track->GetStaff()) {
            IMidiPortManager* pPorts = GetMidiPortManager();
            const int nPort = pPorts ? std::max(0, pPorts->GetFirstPort()) : 0;
            pInstrument = CMidi::InsertInstrument(t, pMidi, 0, nPort, pInstrument ? pInstrument->GetChannel() : 0, false, true);
        } else if (!pInstrument) {
            pInstrument = m_track->GetInstrumentAt(nTime);
            if (!pInstrument)
                pInstrument = pMidi->GetInstrumentList()->GetChannelInstrument(t, m_track, 0, 0, false);
        }
    }
    CMidiMeasure* pMeasure = m_track->GetOrCreateMeasureAt(t, nTime, 0);
    CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    // Insertion counts from the start of the measure's system: time 2000 in a system starting at
    // 1920 gives 80.
    const int nOffset = nTime - (pSystem ? pSystem->GetStartTime() : 0);
    CMidiTrackEvent* pNew = nullptr;
    if (pMeasure) {
        switch (nType) {
        case 0x80:
        case 0x90:
            // Both note kinds insert a complete note, one beat long; its end event supplies the
            // note off row.
            pNew = MidiInsertNote(t, pMeasure, pInstrument, nOffset, pMeasure->GetTicksPerBeat(), 60, 85);
            break;
        case 0xA0:
            pNew = MidiInsertKeyPressure(t, pMeasure, pInstrument, nOffset, 60, 0);
            break;
        case 0xB0:
            pNew = MidiInsertControlEvent(t, pMeasure, pInstrument, nOffset, nSubtype, 0);
            break;
        case 0xC0:
            pNew = MidiInsertProgramChange(t, pMeasure, pInstrument, nOffset, !bScore, 0);
            if (pNew && !bScore)
                m_track->ChangeChannel(t);
            break;
        case 0xD0:
            pNew = MidiInsertChannelPressure(t, pMeasure, pInstrument, nOffset, 0);
            break;
        case 0xE0:
            pNew = MidiInsertPitchBend(t, pMeasure, pInstrument, nOffset, 0);
            break;
        case 0xFF:
            switch (nSubtype) {
            case 0:
                pNew = MidiInsertMetaNumber(t, pMeasure, nOffset, 0, 0);
                break;
            case 1:
            case 2:
            case 3:
            case 6:
            case 7:
            case 8:
            case 9:
                pNew = MidiInsertMetaText(t, pMeasure, nOffset, nSubtype, CString());
                break;
            case 4:
                pNew = MidiInsertInstrumentName(t, pMeasure, nOffset, pInstrument);
                break;
            case kMetaLyric:
                pNew = MidiInsertLyric(t, pMeasure, nOffset, CString());
                break;
            case 32:
            case 33:
                pNew = MidiInsertMetaNumber(t, pMeasure, nOffset, nSubtype, 0);
                break;
            case kMetaEndOfTrack:
                break;
            case 81: {
                CMidiTempo* pTempo = pMidi->FindTempoAt(nTime);
                // Starts from the tempo found for nTime, or from 500000 microseconds per quarter,
                // which is 60000000 / 500000 = 120 quarters a minute.
                pNew = MidiInsertTempo(t, pMeasure, nOffset, pTempo ? pTempo->GetMicrosecondsPerQuarter() : 500000);
                break;
            }
            case 84:
                pNew = MidiInsertSmpteOffset(t, pMeasure, nOffset, 0, 0, 0, 0, 0);
                break;
            case 88:
                // One per system: an existing time signature event blocks a second. The new one
                // goes to offset 0 and copies the system's current record.
                if (pSystem && !pSystem->GetTimeSignatureEvent()) {
                    const MidiTimeSignatureRecord record = pSystem->GetTimeSignatureRecord();
                    pNew = MidiInsertTimeSignature(t, pMeasure, 0, record.numerator, record.denominator,
                                                   record.clocksPerClick, record.thirtySecondsPerQuarter);
                }
                break;
            case 89:
                pNew = MidiInsertKeySignature(t, pMeasure, nOffset, 0, 0);
                break;
            default:
                pNew = MidiInsertMetaData(t, pMeasure, nOffset, nSubtype, MidiByteVector());
                break;
            }
            break;
        default:
            break;
        }
    }
    // A note can span several measures, so the measure of each of its pieces is transcribed again;
    // other events pass just their own.
    if (pNew && bScore && m_track->GetStaff()) {
        std::vector<CMidiMeasure*> measures;
        if (auto* pNote = dynamic_cast<CMidiNote*>(pNew)) {
            for (CMidiNote* p = pNote; p; p = p->GetNextPiece())
                if (p->GetMeasure())
                    measures.push_back(p->GetMeasure());
        } else if (pNew->GetMeasure()) {
            measures.push_back(pNew->GetMeasure());
        }
        if (IMidiTranscriber* pTranscriber = GetMidiTranscriber())
            pTranscriber->TranscribeMeasures(measures, t);
        pMidi->RepaginateScore();
        pMidi->RepaginateScore();
    }
    // Still inside the transaction, so channel changes belong to the same undo step. The views are
    // updated after End, when the insertion is finished.
    pMidi->AssignChannelsIfNeeded();
    t->End();
    UpdateMidiDocumentViews(pMidi);
}

} // namespace bv
