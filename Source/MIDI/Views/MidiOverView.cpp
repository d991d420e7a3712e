/*
 * Draws a part of a MIDI score as one row per track, with the notes of a bar as small rectangles
 * scaled to the track's own key range, and carries out edits on the part as a whole. RebuildRects
 * prepares key ranges and row scales, FillBarCell turns events into rectangles, and KeyToClientY
 * and the drag code read the same scales back. Clipboard, scaling and snap edits begin a
 * transaction, change the part, then either cancel or go through FinishPartEdit, which updates the
 * score and closes the undo step. A note drag keeps its transaction open from button down to
 * button up, with its state in the m_nDrag fields.
 */
#include "MIDI/Views/MidiOverView.h"

#include "MIDI/Views/MidiPianoRoll.h"

#include "BVQtActionManager.h"
#include "CmdUI.h"
#include "GDI/DC.h"
#include "IO/Document/ScoreDocument.h"
#include "MIDI/Dialogs/MidiPasteDialog.h"
#include "MIDI/Dialogs/MidiTrackDialog.h"
#include "MIDI/Dialogs/MidiVelocityDurationDialog.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiClipboard.h"
#include "MIDI/MidiHints.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiQuantize.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/MidiTranscriber.h"
#include "MIDI/Playback/MidiPlayback.h"
#include "Score/Model/EditTransaction.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace bv {

IMPLEMENT_DYNCREATE(CMidiOverView, CMidiViewBase)

namespace overview_detail {

constexpr int kViewKindPianoRoll = 0;

// Start time of a note on the time line the caller works in, notated or as played.
int NoteTime(CMidiNote* pNote, bool bNotated)
{
    return pNote->GetTime(bNotated ? MIDI_MODE_NOTATED : MIDI_MODE_PLAYED);
}

// The static lives inside the function so that it is constructed at first use, whatever order the
// program's other static objects are initialised in.
MidiTaskWindowCloser& TaskWindowCloser()
{
    static MidiTaskWindowCloser closer;
    return closer;
}

} // namespace overview_detail

using namespace overview_detail;

// Installs a new closer and hands back the previous one, so a caller can put it back later. An
// empty closer switches the call in OnCreate off.
MidiTaskWindowCloser SetMidiTaskWindowCloser(MidiTaskWindowCloser closer)
{
    return std::exchange(TaskWindowCloser(), std::move(closer));
}

CMidiOverView::CMidiOverView()
{
    // Pixels per tick, as the division in NoteDragMove shows: at 0.25 a note of 480 ticks is 120
    // pixels wide.
    m_dHScale = 0.25;
    m_dVScale = 0.25;
    m_crDataArea = RGB(255, 255, 255);
    m_nMaxRulerPoints = 100;
}

CMidiOverView::~CMidiOverView() = default;

// Rounds the key range out to octaves and adds a margin, so that notes do not touch the row's
// edges. Keys 50 to 70 give lo = 48 - 2 = 46 and hi = 60 + 14 = 74, so a key step is kRowUnits /
// 28. The arguments -1, -1 give -2 and 14, since integer division takes -1 / 12 to 0. A span below
// 1 falls back to twelve steps, which keeps the divisor positive.
CMidiOverView::RowScale CMidiOverView::ScaleForKeys(int nLowest, int nHighest)
{
    RowScale scale;
    scale.lo = nLowest / 12 * 12 - 2;
    scale.hi = nHighest / 12 * 12 + 14;
    scale.units = scale.hi - scale.lo < 1 ? kRowUnits / 12.0 : kRowUnits / static_cast<double>(scale.hi - scale.lo);
    return scale;
}

// ---- rows ----------------------------------------------------------------------------

int CMidiOverView::GetFirstRow()
{
    // Row numbers are track indexes, so hiding track 0 just starts the rows at 1 and renumbers
    // nothing.
    return m_bShowTrack0 ? 0 : 1;
}

// One past the last row. Without a part it is 0, so loops over the rows do not run.
int CMidiOverView::GetRowEnd()
{
    return m_pPart ? m_pPart->GetTrackCount() : 0;
}

// The row number doubles as the index of the measure within the system. A null system or a
// negative row gives null.
CMidiMeasure* CMidiOverView::GetRowMeasure(CMidiSystem* pSystem, int nRow)
{
    return pSystem && nRow >= 0 ? pSystem->GetMeasureAt(nRow) : nullptr;
}

// Text of the event behind the rectangle, or an empty string when there is no rectangle or event.
CString CMidiOverView::GetRectTip(CMidiRect* pRect)
{
    return pRect && pRect->m_pEvent ? pRect->m_pEvent->GetText() : CString();
}

void CMidiOverView::RebuildRects()
{
    if (!m_pPart) {
        ClearRows();
        return;
    }
    // Key ranges must be current before the cells are filled, because FillBarCell derives the
    // row's scale from them.
    for (int r = std::max(0, GetFirstRow()); r < GetRowEnd(); ++r) {
        if (CMidiTrack* pTrack = m_pPart->GetTrack(r))
            pTrack->UpdateKeyRange();
    }
    // FillBarCell skips storing a scale for a row outside this table, so the table is sized before
    // the base class rebuilds. It is indexed by track and thus has an entry for track 0 even while
    // that row is hidden.
    m_rowScales.resize(static_cast<size_t>(std::max(0, GetRowEnd())));
    CMidiViewBase::RebuildRects();
}

// Fills one bar of one row with a rectangle per shown note. The scale is worked out again here and
// stored in m_rowScales, where KeyToClientY and NoteDragMove look it up, so drawing and hit
// positions share one scale. A null measure leaves the cell empty.
void CMidiOverView::FillBarCell(CMidiMeasureRect* pCell, CMidiMeasure* pMeasure, int nRow)
{
    pCell->ClearRects();
    if (!pMeasure)
        return;
    CMidiTrack* pTrack = pMeasure->GetTrack();
    // A measure without a track still gets a usable scale, from -2 to 14.
    const RowScale scale = pTrack ? ScaleForKeys(pTrack->GetLowestKey(), pTrack->GetHighestKey()) : ScaleForKeys(-1, -1);
    if (nRow >= 0 && static_cast<size_t>(nRow) < m_rowScales.size())
        m_rowScales[static_cast<size_t>(nRow)] = scale;
    CMidiSystem* pSystem = pMeasure->GetSystem();
    // Zero when the cell's left edge is the system's start time; x below is then simply the
    // event's offset.
    const int a = pCell->left - (pSystem ? pSystem->GetStartTime() : 0);
    const int nLength = pSystem ? pSystem->GetMeasureLength() : pCell->Width();
    const bool bNotated = IsNotatedMode();
    const int nMode = bNotated ? MIDI_MODE_NOTATED : MIDI_MODE_PLAYED;
    for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
        if (pEvent->GetStatus() != MIDI_STATUS_NOTE_ON || !IsEventShown(pEvent))
            continue;
        auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
        if (!pNote)
            continue;
        const int x = (bNotated ? pEvent->GetNotatedOffset() : pEvent->GetPlayedOffset()) - a;
        const int d = pNote->GetDuration(nMode);
        if (x < 0)
            continue;
        if (x >= nLength || d < 1)
            break;
        const int k = pNote->GetKey();
        // Model y grows downwards while pitch grows upwards, hence the subtraction from kRowUnits.
        // A note covers one key step on both sides of its own line: with lo = 46 and 28 steps, key
        // 60 reaches from 13/28 to 15/28 of the row height.
        int nTop = kRowUnits - static_cast<int>((k - scale.lo + 1) * scale.units);
        int nBottom = kRowUnits - static_cast<int>((k - scale.lo - 1) * scale.units);
        // A wide key range makes the steps very small, so flat notes are widened equally on both
        // sides and keep their centre.
        if (nBottom - nTop < 2 * m_nMinHalfHeight) {
            nTop -= m_nMinHalfHeight;
            nBottom += m_nMinHalfHeight;
        }
        // Push a note that sticks out back into the row without changing its height: a top of -3
        // and a bottom of 5 become 0 and 8. The next test does the same at the lower edge.
        if (nTop < 0) {
            nBottom -= nTop;
            nTop = 0;
        }
        if (nBottom > kRowUnits) {
            nTop -= nBottom - kRowUnits;
            nBottom = kRowUnits;
        }
        auto* pRect = new CMidiRect(CRect(x, nTop, x + d, nBottom), pNote);
        // Notes with an instrument take its colour; others keep the rectangle's default.
        if (CMidiInstrument* pInstrument = pNote->GetInstrument())
            pRect->m_crNormal = pInstrument->GetColour();
        pCell->AddRect(pRect);
        // Chain the pieces of one note across bars, as the piano roll does.
        for (CMidiNote* p = pNote->GetPreviousPiece() ? pNote->GetPreviousPiece()
                                                       : (bNotated ? pNote->GetPreviousLinkedNote() : nullptr);
             p && p != pNote; p = p->GetPreviousPiece()) {
            // The nearest earlier piece that has a rectangle in this view is the one to link to;
            // pieces without one are stepped over. The p != pNote test ends the walk if the chain
            // leads back to its start.
            if (CMidiRect* pPrev = p->FindViewRect(this)) {
                pRect->SetPrevious(pPrev);
                break;
            }
        }
        // The forward link matters when a bar is refilled while the bars after it still have their
        // rectangles.
        for (CMidiNote* p = pNote->GetNextPiece(); p && p != pNote; p = p->GetNextPiece()) {
            if (CMidiRect* pNext = p->FindViewRect(this)) {
                pRect->SetNext(pNext);
                break;
            }
        }
    }
}

// Draws the line under the row and then the track's name, clipped with an ellipsis to the left
// band. The line is drawn even if the row has no track.
void CMidiOverView::DrawRowLabel(CDC* pDC, int nTop, int nBottom, int nRow)
{
    const int L = m_nLeftBand;
    pDC->MoveTo(0, nBottom);
    pDC->LineTo(L - 1, nBottom);
    CMidiTrack* pTrack = m_pPart ? m_pPart->GetTrack(nRow) : nullptr;
    if (!pTrack)
        return;
    CRect rect(0, nTop, L, nBottom);
    rect.DeflateRect(3, 3);
    // Transparent mode keeps the text from painting a box behind itself; the old mode is put back
    // for whatever is drawn next on this DC.
    const int nOldMode = pDC->SetBkMode(TRANSPARENT);
    pDC->DrawText(pTrack->GetDisplayName(true), &rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    pDC->SetBkMode(nOldMode);
}

int CMidiOverView::KeyToClientY(int nKey, int nRow)
{
    // A row can lack cells or a scale before the first rebuild or just after the part changes; 0
    // is returned then. front() below needs the row to be non-empty.
    if (nRow < 0 || static_cast<size_t>(nRow) >= m_rows.size() || m_rows[static_cast<size_t>(nRow)].empty() ||
        static_cast<size_t>(nRow) >= m_rowScales.size())
        return 0;
    const RowScale& scale = m_rowScales[static_cast<size_t>(nRow)];
    const CMidiMeasureRect* pCell = m_rows[static_cast<size_t>(nRow)].front();
    return ModelToClient(CPoint(0, pCell->bottom)).y - static_cast<int>((nKey - scale.lo) * scale.units);
}

// ---- part and commands -------------------------------------------------------------------

void CMidiOverView::SetPart(CMidiPart* pPart)
{
    CMidiViewBase::SetPart(pPart);
    CMidi* pMidi = GetMidi();
    // A format 0 file holds a single track. With track 0 hidden the rows of a one-track part would
    // run from 1 to 1 and the view would be blank, so the track is switched on and the view
    // updated again.
    if (pMidi && pMidi->GetFileFormat() == 0 && !m_bShowTrack0) {
        m_bShowTrack0 = true;
        CMidiViewBase::OnUpdate(this, 0, nullptr);
    }
}

// Follows the MFC rule that -1 makes window creation fail. The closer runs only once the base
// class has succeeded, and only if one is installed.
int CMidiOverView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CMidiViewBase::OnCreate(lpCreateStruct) == -1)
        return -1;
    if (TaskWindowCloser())
        TaskWindowCloser()();
    return 0;
}

void CMidiOverView::OnShowTrack0()
{
    m_bShowTrack0 = !m_bShowTrack0;
    CMidiViewBase::OnUpdate(this, 0, nullptr);
}

void CMidiOverView::OnUpdateShowTrack0(CCmdUI* pCmdUI)
{
    CMidi* pMidi = GetMidi();
    // Format 0 files cannot toggle the row, in line with SetPart, which forces it on for them.
    pCmdUI->Enable(pMidi && pMidi->GetFileFormat() != 0 ? TRUE : FALSE);
    pCmdUI->SetCheck(m_bShowTrack0 ? 1 : 0);
}

void CMidiOverView::OnNextPart()
{
    CMidi* pMidi = GetMidi();
    if (!m_pPart || !pMidi)
        return;
    if (CMidiPart* pNext = pMidi->GetNextPart(m_pPart)) {
        // SetPart comes first so that the update that follows works on the new part. At the last
        // part GetNextPart yields null and nothing happens.
        SetPart(pNext);
        CMidiViewBase::OnUpdate(nullptr, 0, nullptr);
    }
}

void CMidiOverView::OnPreviousPart()
{
    CMidi* pMidi = GetMidi();
    if (!m_pPart || !pMidi)
        return;
    if (CMidiPart* pPrevious = pMidi->GetPreviousPart(m_pPart)) {
        SetPart(pPrevious);
        CMidiViewBase::OnUpdate(nullptr, 0, nullptr);
    }
}

void CMidiOverView::OnUpdateNextPart(CCmdUI* pCmdUI)
{
    CMidi* pMidi = GetMidi();
    pCmdUI->Enable(pMidi && m_pPart && pMidi->GetNextPart(m_pPart) ? TRUE : FALSE);
}

void CMidiOverView::OnUpdatePreviousPart(CCmdUI* pCmdUI)
{
    CMidi* pMidi = GetMidi();
    pCmdUI->Enable(pMidi && m_pPart && pMidi->GetPreviousPart(m_pPart) ? TRUE : FALSE);
}

// Finds the one track that the selection touches. A second match gives null, as does no match, so
// commands built on this act on a single unambiguous track. Hidden track 0 is not considered.
CMidiTrack* CMidiOverView::GetSelectedTrack()
{
    if (!m_pPart)
        return nullptr;
    CMidiTrack* pFound = nullptr;
    for (int r = std::max(0, GetFirstRow()); r < GetRowEnd(); ++r) {
        CMidiTrack* pTrack = m_pPart->GetTrack(r);
        if (!pTrack || !pTrack->IsInRange())
            continue;
        if (pFound)
            return nullptr;
        pFound = pTrack;
    }
    return pFound;
}

void CMidiOverView::OnDeleteTrack()
{
    CBrevisto4Doc* pDoc = GetDocument();
    CMidiTrack* pTrack = GetSelectedTrack();
    // Repeats the test of OnUpdateDeleteTrack and adds the document and its transaction, both of
    // which are used below.
    if (!m_pPart || !pTrack || !m_pPart->CanDeleteTrack(pTrack) || !pDoc || !pDoc->GetTransaction())
        return;
    pTrack->Delete(pDoc->GetTransaction());
    pDoc->UpdateAllViews(nullptr, 0, nullptr);
}

void CMidiOverView::OnUpdateDeleteTrack(CCmdUI* pCmdUI)
{
    CMidiTrack* pTrack = GetSelectedTrack();
    pCmdUI->Enable(m_pPart && pTrack && m_pPart->CanDeleteTrack(pTrack) ? TRUE : FALSE);
}

// The play position may be negative or there may be no MIDI data; paste needs a valid start time,
// so both become 0.
int CMidiOverView::PlayPositionOrZero()
{
    CMidi* pMidi = GetMidi();
    return pMidi ? std::max(0, pMidi->GetPlayPosition()) : 0;
}

void CMidiOverView::OnPasteSpecial()
{
    if (!IsNotatedMode())
        return;
    CMidiClipboard* pClipboard = GetAppMidiClipboard();
    // The clipboard's own first track is the suggested target. With no clipboard or a negative
    // index the first visible row takes its place.
    int nTrack = pClipboard ? pClipboard->GetFirstTrackIndex() : -1;
    if (nTrack < 0)
        nTrack = GetFirstRow();
    PastePartSpecial(PlayPositionOrZero(), nTrack, this);
}

void CMidiOverView::OnCopy()
{
    // Copying changes nothing in the score, so unlike cut, paste and delete it also works in
    // played mode.
    CopyPartSelection();
}

void CMidiOverView::OnPaste()
{
    if (IsNotatedMode())
        PastePartAt(PlayPositionOrZero());
}

void CMidiOverView::OnCut()
{
    if (IsNotatedMode())
        CutPartSelection();
}

void CMidiOverView::OnErase()
{
    if (IsNotatedMode())
        DeletePartSelection();
}

void CMidiOverView::OnSelectAll()
{
    CMidi* pMidi = GetMidi();
    if (!pMidi)
        return;
    // The range is cleared for the whole file first, so that a selection in another part does not
    // stay beside the new one.
    pMidi->ClearRange(true);
    if (m_pPart)
        m_pPart->SelectWholeRange(true);
    if (m_pDocument)
        m_pDocument->UpdateAllViews(nullptr, MIDIHINT_SELECTION, nullptr);
}

void CMidiOverView::OnVelocityDuration()
{
    // The edit itself tests neither mode nor selection; OnUpdateEdit, registered with this
    // command, does that.
    EditPartVelocityDuration(this);
}

void CMidiOverView::OnUpdateCopy(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pPart && m_pPart->HasSelection() ? TRUE : FALSE);
}

void CMidiOverView::OnUpdateEdit(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(IsNotatedMode() && m_pPart && m_pPart->HasSelection() ? TRUE : FALSE);
}

void CMidiOverView::OnUpdatePaste(CCmdUI* pCmdUI)
{
    CMidiClipboard* pClipboard = GetAppMidiClipboard();
    pCmdUI->Enable(IsNotatedMode() && pClipboard && !pClipboard->IsEmpty() ? TRUE : FALSE);
}

// ---- part-wide edits -----------------------------------------------------------------------

void CMidiOverView::FinishPartEdit(EditTransaction* pTransaction, bool bWholePart)
{
    CMidi* pMidi = m_pPart ? m_pPart->GetMidi() : nullptr;
    // A part with a score part is transcribed again; one without has its instruments relinked
    // instead.
    if (m_pPart && m_pPart->GetScorePart()) {
        if (IMidiTranscriber* pTranscriber = GetMidiTranscriber()) {
            if (bWholePart) {
                pTranscriber->TranscribePart(m_pPart, pTransaction);
            } else if (CMidiClipboard* pClipboard = GetAppMidiClipboard()) {
                if (!pClipboard->GetTouchedMeasures().empty())
                    pTranscriber->TranscribeMeasures(pClipboard->GetTouchedMeasures(), pTransaction);
            }
        }
        m_pPart->RepaginateScorePart();
        m_pPart->RepaginateScorePart();
    } else if (m_pPart) {
        m_pPart->RelinkInstruments(pTransaction);
    }
    // Transcription and relinking receive the transaction, so they must run before it ends to
    // belong to the same undo step. The views are updated last, when the data is settled.
    pTransaction->End();
    UpdateMidiDocumentViews(pMidi);
}

bool CMidiOverView::CopyPartSelection()
{
    CMidi* pMidi = m_pPart ? m_pPart->GetMidi() : nullptr;
    CMidiClipboard* pClipboard = GetAppMidiClipboard();
    if (!pMidi || !pClipboard)
        return false;
    // The clipboard works on marked events, so the selected range has to be turned into marks
    // first.
    m_pPart->MarkFromRangeAll(true);
    return pClipboard->CopyPartSelection(*m_pPart);
}

// Cut (or delete without copying) the part's marked range as one undo step.
bool CMidiOverView::RemovePartSelection(bool bCut)
{
    CMidi* pMidi = m_pPart ? m_pPart->GetMidi() : nullptr;
    CMidiClipboard* pClipboard = GetAppMidiClipboard();
    EditTransaction* t = pMidi ? pMidi->GetDocumentTransaction() : nullptr;
    if (!pMidi || !pClipboard || !t)
        return false;
    t->Begin(MIDIUNDO_CUT);
    m_pPart->MarkFromRangeAll(true);
    // Deleting goes through the clipboard object too, because FinishPartEdit asks it for the
    // touched measures. If the call fails, the transaction is cancelled and false returned.
    if (!(bCut ? pClipboard->CutPartSelection(*m_pPart) : pClipboard->DeletePartSelection(*m_pPart))) {
        t->Cancel();
        return false;
    }
    FinishPartEdit(t, false);
    return true;
}

bool CMidiOverView::CutPartSelection()
{
    return RemovePartSelection(true);
}

bool CMidiOverView::DeletePartSelection()
{
    return RemovePartSelection(false);
}

// Plain paste: one repetition, added to what is there, starting at the track the clipboard data
// came from.
bool CMidiOverView::PastePartAt(int nTime)
{
    CMidi* pMidi = m_pPart ? m_pPart->GetMidi() : nullptr;
    CMidiClipboard* pClipboard = GetAppMidiClipboard();
    EditTransaction* t = pMidi ? pMidi->GetDocumentTransaction() : nullptr;
    if (!pMidi || !pClipboard || !t)
        return false;
    t->Begin(MIDIUNDO_PASTE);
    if (!pClipboard->Paste(*m_pPart, 1, nTime, pClipboard->GetFirstTrackIndex(), MIDIPASTE_ADD, false, false)) {
        t->Cancel();
        return false;
    }
    FinishPartEdit(t, false);
    return true;
}

bool CMidiOverView::PastePartSpecial(int nTime, int nTrack, CView* pView)
{
    CMidi* pMidi = m_pPart ? m_pPart->GetMidi() : nullptr;
    CMidiClipboard* pClipboard = GetAppMidiClipboard();
    EditTransaction* t = pMidi ? pMidi->GetDocumentTransaction() : nullptr;
    if (!pMidi || !pClipboard || !t)
        return false;
    CMidiPasteDialog dialog(m_pPart, pView);
    dialog.m_initialStartTime = nTime;
    const int nLast = m_pPart->GetTrackCount() - 1;
    // Clamps the suggestion to an existing track: with three tracks, index 5 selects track 2. A
    // part without tracks passes null, and the clamp, which needs nLast >= 0, is skipped.
    dialog.m_track = nLast >= 0 ? m_pPart->GetTrack(std::clamp(nTrack, 0, nLast)) : nullptr;
    dialog.m_allToTrack = 0;
    dialog.m_trackChoiceEnabled = TRUE;
    // Cancelling the dialog is not a failure, so the result is true. The transaction begins after
    // the dialog, which means a cancelled paste has nothing to roll back.
    if (dialog.DoModal() != IDOK)
        return true;
    const int nTarget = dialog.m_track ? m_pPart->GetTrackIndex(dialog.m_track) : -1;
    // Dialog choices 0 and 1 both add; choice 0 differs by the last flag passed to Paste. Choice 2
    // replaces and choice 3 makes room.
    int nMode = MIDIPASTE_ADD;
    if (dialog.m_pasteMode == 2)
        nMode = MIDIPASTE_REPLACE;
    else if (dialog.m_pasteMode == 3)
        nMode = MIDIPASTE_MAKE_ROOM;
    // Zero repetitions become one, and the upper limit bounds the work of a paste.
    const int nRepetitions =
        static_cast<int>(std::clamp<UINT>(dialog.m_repetitions, 1, CMidiPasteDialog::kMaxRepetitions));
    t->Begin(MIDIUNDO_PASTE);
    // The test for a missing target comes first, so Paste is not called with track -1.
    if (nTarget < 0 || !pClipboard->Paste(*m_pPart, nRepetitions, std::max(0, dialog.m_startTime), nTarget, nMode,
                                          dialog.m_allToTrack == 1, dialog.m_pasteMode == 0)) {
        t->Cancel();
        return false;
    }
    FinishPartEdit(t, false);
    return true;
}

bool CMidiOverView::EditPartVelocityDuration(CView* pView)
{
    CMidi* pMidi = m_pPart ? m_pPart->GetMidi() : nullptr;
    EditTransaction* t = pMidi ? pMidi->GetDocumentTransaction() : nullptr;
    if (!pMidi || !t)
        return false;
    CMidiVelocityDurationDialog dialog(pView);
    if (dialog.DoModal() != IDOK)
        return true;
    // 100 percent for both leaves the notes as they are, so no undo step is created.
    if (dialog.m_nVelocityPercent == 100 && dialog.m_nDurationPercent == 100)
        return true;
    t->Begin(kMidiUndoScaleNotes);
    // Percentages become factors, 50 giving 0.5. The clipboard takes no part here and has no
    // touched measures for this edit, which is why the whole part is transcribed afterwards.
    if (!ScalePartNotes(t, m_pPart, dialog.m_nVelocityPercent / 100.0, dialog.m_nDurationPercent / 100.0)) {
        t->Cancel();
        return false;
    }
    FinishPartEdit(t, true);
    return true;
}

void CMidiOverView::OnSnap(UINT nID)
{
    // The base class handles the choice first, so GetSnapTicks below reads the new setting.
    // Without a selection, or in played mode, the command ends there and no notes move.
    CMidiViewBase::OnSnap(nID);
    CMidi* pMidi = GetMidi();
    EditTransaction* t = pMidi ? pMidi->GetDocumentTransaction() : nullptr;
    if (!m_pPart || !IsNotatedMode() || !m_pPart->HasSelection() || !t)
        return;
    t->Begin(kMidiUndoSnapNotes);
    const int nGrid = GetSnapTicks();
    QuantizePart(SnapNotesOptions(t), *m_pPart, nGrid, nGrid);
    FinishPartEdit(t, true);
}

// ---- mouse ---------------------------------------------------------------------------------------

CMidiTrack* CMidiOverView::TrackAtLabel(CPoint point)
{
    if (IsZoomToolOn() || IsTracking() || !m_pPart)
        return nullptr;
    if (point.x >= m_nLeftBand || point.y <= m_nTopBand)
        return nullptr;
    const int nRow = RowFromPoint(point.y);
    return nRow >= 0 ? m_pPart->GetTrack(nRow) : nullptr;
}

bool CMidiOverView::IsTracking() const
{
    // Includes this view's own note drag, which the base class does not know about.
    return m_bNoteDrag || CMidiViewBase::IsTracking();
}

BOOL CMidiOverView::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    // Keeps the drag cursor while the pointer crosses other notes; TRUE tells Windows that the
    // cursor has been dealt with.
    if (m_bNoteDrag || m_bBandResize)
        return TRUE;
    const BOOL bResult = CMidiViewBase::OnSetCursor(pWnd, nHitTest, message);
    // No velocity drag here: the top and bottom edges move the note.
    if (m_pHover && (m_nHoverEdges == 2 || m_nHoverEdges == 8)) {
        m_nHoverEdges = 15;
        SetCursorById(CursorForEdges(15));
    }
    return bResult;
}

// Starts a note drag if an editable note is under the pointer in notated mode and no other tool or
// drag is active; otherwise the base class gets the click. Edge 1 changes the start, edge 4 the
// duration, and 2, 8 or 15 move the note.
void CMidiOverView::OnLButtonDown(UINT nFlags, CPoint point)
{
    auto* pNote = m_pHover ? dynamic_cast<CMidiNote*>(m_pHover->m_pEvent) : nullptr;
    CMidiTrack* pTrack = pNote ? pNote->GetTrack() : nullptr;
    CMidi* pMidi = GetMidi();
    EditTransaction* t = pMidi ? pMidi->GetDocumentTransaction() : nullptr;
    if (!pNote || !pTrack || !pTrack->IsEditable() || !IsNotatedMode() || IsShuttleOn() || IsZoomToolOn() ||
        IsTracking() || !t) {
        CMidiViewBase::OnLButtonDown(nFlags, point);
        return;
    }
    int nKind = 0;
    switch (m_nHoverEdges) {
    case 1:
        nKind = MIDIUNDO_CHANGE_NOTE_START_TIME;
        break;
    case 4:
        nKind = MIDIUNDO_CHANGE_NOTE_DURATION;
        break;
    case 2:
    case 8:
    case 15:
        nKind = MIDIUNDO_MOVE_NOTE_PITCH_TIME;
        break;
    default:
        break;
    }
    if (nKind == 0) {
        CMidiViewBase::OnLButtonDown(nFlags, point);
        return;
    }
    // A note can be split into pieces across bars. The drag works on the first piece and the
    // bounds of the whole chain, whichever piece was clicked.
    CMidiNote* pFirst = pNote->GetFirstPiece();
    CMidiRect* pFirstRect = m_pHover->GetFirstPiece();
    m_pHover = pFirstRect;
    const CRect chain = pFirstRect->GetChainBounds();
    const CPoint corner = ModelToClient(CPoint(chain.left, chain.top));
    // Distance in pixels from the chain's top left corner to the pointer, so that a moved note
    // does not jump to put its start under the pointer.
    m_ptGrab = CPoint(point.x - corner.x, point.y - corner.y);
    t->Begin(nKind);
    m_pDragNote = pFirst;
    m_nDragKind = nKind;
    // m_nDragCurrent is the moving time and m_nDragOther the opposite end. For a note at 480
    // lasting 240, dragging the end gives 720 and 480; dragging the start or the note gives 480
    // and 720.
    m_nDragCurrent = m_nDragOther = NoteTime(pFirst, true);
    if (nKind == MIDIUNDO_CHANGE_NOTE_DURATION)
        m_nDragCurrent += pFirst->GetTotalDuration(MIDI_MODE_NOTATED);
    else
        m_nDragOther += pFirst->GetTotalDuration(MIDI_MODE_NOTATED);
    m_nDragStart = m_nDragCurrent;
    m_ptPress = m_ptCurrent = point;
    m_bNoteDrag = m_bFirstMove = true;
    SetCapture();
    ShowToolTip(CString());
    // The timer lets OnTimer go on scrolling while the mouse rests near the edge and sends no
    // moves.
    SetTimer(kMidiDragTimer, 0);
}

void CMidiOverView::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_bNoteDrag) {
        NoteDragMove(point);
        return;
    }
    if (!m_pHover)
        ShowToolTip(CString());
    CMidiViewBase::OnMouseMove(nFlags, point);
}

// One step of a note drag: scroll if the pointer asks for it, then work out the new time or key.
// Times are just shown as a box here and applied on button up, whereas a new key is written to the
// note at once.
void CMidiOverView::NoteDragMove(CPoint point)
{
    m_ptLastMouse = point;
    const CSize step = AutoScrollStep(point);
    if (step.cx || step.cy) {
        ScrollHorz(5, GetScrollPosition().x + step.cx);
        ScrollVert(5, GetScrollPosition().y + step.cy);
        SyncHorizontal();
    }
    point -= CPoint(step.cx, step.cy);
    CMidi* pMidi = GetMidi();
    EditTransaction* t = pMidi ? pMidi->GetDocumentTransaction() : nullptr;
    if (!m_pDragNote || !t)
        return;
    const CRect clip;
    const int nTick = ClientToModel(point).x;
    switch (m_nDragKind) {
    case MIDIUNDO_CHANGE_NOTE_START_TIME: {
        const int nNew = std::max(0, SnapTime(nTick, m_nDragStart));
        // The start must stay before the end. With the end at 720, a pointer at 800 is ignored and
        // the last accepted start remains, so the note cannot shrink to nothing.
        if (nNew < m_nDragOther)
            m_nDragCurrent = nNew;
        if (CMidiRect* pRect = m_pDragNote->FindViewRect(this)) {
            CRect box = pRect->GetChainBounds();
            box.left = m_nDragCurrent;
            SetDragFeedback(clip, box, step);
        }
        break;
    }
    case MIDIUNDO_CHANGE_NOTE_DURATION: {
        const int nNew = std::max(0, SnapTime(nTick, m_nDragStart));
        // Mirror case: the end must stay after the start, or the last accepted end is kept.
        if (nNew > m_nDragOther)
            m_nDragCurrent = nNew;
        if (CMidiRect* pRect = m_pDragNote->FindViewRect(this)) {
            CRect box = pRect->GetChainBounds();
            box.right = m_nDragCurrent;
            SetDragFeedback(clip, box, step);
        }
        break;
    }
    case MIDIUNDO_MOVE_NOTE_PITCH_TIME: {
        const int nRow = m_pPart ? m_pPart->GetTrackIndex(m_pDragNote->GetTrack()) : -1;
        if (nRow >= 0 && static_cast<size_t>(nRow) < m_rowScales.size() &&
            static_cast<size_t>(nRow) < m_rows.size() && !m_rows[static_cast<size_t>(nRow)].empty()) {
            const RowScale& scale = m_rowScales[static_cast<size_t>(nRow)];
            const int nRowBottom = m_rows[static_cast<size_t>(nRow)].front()->bottom;
            const int my = ClientToModel(point).y;
            // Inverts the mapping in FillBarCell: with steps of 10 units and lo = 46, a pointer
            // 145 units above the row's bottom gives 14 + 46 = key 60. The clamp holds the result
            // to the MIDI key range.
            const int k = std::clamp(static_cast<int>((nRowBottom - my) / scale.units) + scale.lo, 0, 127);
            const int nDistance = std::abs(KeyToClientY(k, nRow) - point.y);
            // The key changes only if it is a new one and neither neighbour is closer to the
            // pointer, which keeps the pitch from flickering at the border between two keys.
            if (k != m_pDragNote->GetKey() && nDistance <= std::abs(KeyToClientY(k + 1, nRow) - point.y) &&
                nDistance <= std::abs(KeyToClientY(k - 1, nRow) - point.y)) {
                m_pDragNote->ChangeKey(t, k);
                if (CMidiMeasure* pMeasure = m_pDragNote->GetMeasure())
                    pMeasure->FlushPendingUpdates(true);
                // Sounds the new pitch for half the note's notated length.
                PlayPreviewNote(k, m_pDragNote->GetDuration(MIDI_MODE_NOTATED) / 2, m_pDragNote->GetInstrument(),
                                false);
                if (m_pDocument)
                    m_pDocument->UpdateAllViews(nullptr, 0, nullptr);
                // The update may have rebuilt the rectangles, so the note is looked up again. If
                // it no longer has one in this view, the drag cannot go on: the transaction is
                // ended with the key change kept, before EndNoteDrag clears the state.
                if (!m_pDragNote->FindViewRect(this)) {
                    t->End();
                    EndNoteDrag();
                    return;
                }
                UpdateWindow();
            }
        }
        // Converts the grab distance to ticks, 10 pixels at scale 0.25 being 40, so that the
        // note's start and not the pointer is snapped.
        const int nGrabTicks = MidiPixels(m_ptGrab.x / m_dHScale);
        m_nDragCurrent = std::max(0, SnapTime(nTick - nGrabTicks, m_nDragStart));
        if (CMidiRect* pRect = m_pDragNote->FindViewRect(this)) {
            CRect box = pRect->GetChainBounds();
            box.OffsetRect(m_nDragCurrent - box.left, 0);
            SetDragFeedback(clip, box, step);
        }
        break;
    }
    default:
        break;
    }
    m_ptPress = point;
    m_bFirstMove = false;
    Invalidate(FALSE);
}

// Resets the drag state and frees the mouse. It does not touch the transaction, so callers must
// end that first.
void CMidiOverView::EndNoteDrag()
{
    KillTimer(kMidiDragTimer);
    m_bNoteDrag = false;
    m_bPendingDrag = false;
    m_pDragNote = nullptr;
    m_nDragKind = 0;
    ReleaseCapture();
}

void CMidiOverView::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kMidiDragTimer && m_bNoteDrag) {
        const CPoint p = m_ptLastMouse;
        const CSize step = AutoScrollStep(p);
        // Replays the last mouse position as a move while it still calls for scrolling; elsewhere
        // in the window the tick does nothing.
        if (step.cx || step.cy)
            OnMouseMove(0, p);
        return;
    }
    CMidiViewBase::OnTimer(nIDEvent);
}

void CMidiOverView::OnLButtonUp(UINT nFlags, CPoint point)
{
    KillTimer(kMidiDragTimer);
    if (m_bNoteDrag && m_nDragKind != 0) {
        CMidi* pMidi = GetMidi();
        EditTransaction* t = pMidi ? pMidi->GetDocumentTransaction() : nullptr;
        // Kept in a local because EndNoteDrag clears m_pDragNote.
        CMidiNote* pNote = m_pDragNote;
        if (pMidi)
            pMidi->ClearRange(true);
        // The time change found during the drag is applied here, inside the transaction begun on
        // button down, so a key change and a move form one undo step.
        const bool bChanged = MoveEventTime(pNote, m_nDragKind, m_nDragCurrent);
        if (t)
            t->End();
        // If the time did not change, the press counts as a click: the note is selected and the
        // play position goes to it.
        if (!bChanged && pNote) {
            pNote->SetInRange();
            SetPlayPositionAt(EventTime(pNote));
        }
        EndNoteDrag();
        if (m_pDocument)
            m_pDocument->UpdateAllViews(nullptr, 0, nullptr);
        return;
    }
    if (CMidiTrack* pTrack = TrackAtLabel(point)) {
        // Clearing the file's range first makes a click on a label replace the selection instead
        // of adding to it.
        if (CMidi* pMidi = GetMidi())
            pMidi->ClearRange(true);
        pTrack->SelectWholeRange(true);
        if (m_pDocument)
            m_pDocument->UpdateAllViews(nullptr, MIDIHINT_SELECTION, nullptr);
        return;
    }
    CMidiViewBase::OnLButtonUp(nFlags, point);
}

void CMidiOverView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (CMidiTrack* pTrack = TrackAtLabel(point)) {
        // The first click of the pair has already selected the track on button up; that range is
        // removed before the piano roll opens.
        pTrack->ClearRange(true);
        if (m_pDocument)
            m_pDocument->UpdateAllViews(nullptr, MIDIHINT_SELECTION, nullptr);
        if (CBrevisto4Doc* pDoc = GetDocument())
            pDoc->OpenView(kViewKindPianoRoll, m_pPart, pTrack);
        return;
    }
    CMidiViewBase::OnLButtonDblClk(nFlags, point);
}

void CMidiOverView::OnRButtonUp(UINT nFlags, CPoint point)
{
    if (CMidiTrack* pTrack = TrackAtLabel(point)) {
        if (m_pDocument) {
            CMidiTrackDialog dialog(this);
            dialog.m_pTrack = pTrack;
            dialog.DoModal();
        }
        return;
    }
    CMidiViewBase::OnRButtonUp(nFlags, point);
}

BOOL CMidiOverView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    // Vertical wheel turns go straight to the base class.
    if (!(nFlags & MK_HWHEEL))
        return CMidiViewBase::OnMouseWheel(nFlags, zDelta, pt);
    const CSize line = m_sizeLine;
    // Sideways scrolling uses a line width twenty times larger, 5 becoming 100, for this one call.
    // The saved size must be restored, since other scrolling uses it too.
    m_sizeLine.cx *= 20;
    const BOOL bResult = CMidiViewBase::OnMouseWheel(nFlags, zDelta, pt);
    m_sizeLine = line;
    SyncHorizontal();
    return bResult;
}

void CMidiOverView::SelectInRect(const CRect& rectBand)
{
    CMidi* pMidi = GetMidi();
    if (!m_pPart || !pMidi)
        return;
    // A rubber band replaces the earlier selection, in other parts as well.
    pMidi->ClearRange(true);
    CMidiViewBase::SelectInRect(rectBand);
}

// ---- registration ----------------------------------------------------------------------------------

void CMidiOverView::RegisterCommands()
{
    // Most commands reuse the piano roll's ids but are bound to this class's handlers, which act
    // on the part. Cut, delete and velocity share OnUpdateEdit, and both pastes share
    // OnUpdatePaste.
    CommandRegistrationsOf<CMidiOverView> regs(CommandTargetView);
    regs.On(static_cast<int>(kCmdOverShowTrack0), &CMidiOverView::OnShowTrack0, &CMidiOverView::OnUpdateShowTrack0);
    regs.On(static_cast<int>(kCmdPianoCut), &CMidiOverView::OnCut, &CMidiOverView::OnUpdateEdit);
    regs.On(static_cast<int>(kCmdPianoCopy), &CMidiOverView::OnCopy, &CMidiOverView::OnUpdateCopy);
    regs.On(static_cast<int>(kCmdPianoPaste), &CMidiOverView::OnPaste, &CMidiOverView::OnUpdatePaste);
    regs.On(static_cast<int>(kCmdPianoPasteSpecial), &CMidiOverView::OnPasteSpecial, &CMidiOverView::OnUpdatePaste);
    regs.On(static_cast<int>(kCmdPianoDelete), &CMidiOverView::OnErase, &CMidiOverView::OnUpdateEdit);
    regs.On(static_cast<int>(kCmdPianoDeleteTrack), &CMidiOverView::OnDeleteTrack,
            &CMidiOverView::OnUpdateDeleteTrack);
    regs.On(static_cast<int>(kCmdPianoVelocityDuration), &CMidiOverView::OnVelocityDuration,
            &CMidiOverView::OnUpdateEdit);
    // Registered without an update handler, so OnSelectAll itself copes with a missing file or
    // part.
    regs.On(static_cast<int>(kCmdPianoSelectAll), &CMidiOverView::OnSelectAll);
    regs.On(static_cast<int>(kCmdOverNextPart), &CMidiOverView::OnNextPart, &CMidiOverView::OnUpdateNextPart);
    regs.On(static_cast<int>(kCmdOverPrevPart), &CMidiOverView::OnPreviousPart, &CMidiOverView::OnUpdatePreviousPart);
}

} // namespace bv
