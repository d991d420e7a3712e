/*
 * Gives the MIDI views their common behaviour: the played or notated mode, snapping, the settings
 * dialogs, clipboard edits on one track, and the commands in the menus. The scrolling and the form
 * base derive from different framework classes, so both pass their commands to the same free
 * helpers. An edit fetches the document's transaction, calls Begin, changes the model, and then
 * either cancels or ends the transaction and refreshes the document's views. Track edits share
 * FinishTrackEdit for that last stretch, which also brings the score up to date before the undo
 * step closes. The sequence is looked up through the document on each call instead of being stored
 * here.
 */
#include "MIDI/Views/MidiView.h"

#include "MIDI/Dialogs/MidiEventDialog.h"
#include "MIDI/Dialogs/MidiFileDialog.h"
#include "MIDI/Dialogs/MidiPasteDialog.h"
#include "MIDI/Dialogs/MidiSelectionDialog.h"
#include "MIDI/Dialogs/MidiSystemDialog.h"
#include "MIDI/Dialogs/MidiVelocityDurationDialog.h"

#include "BVQtActionManager.h"
#include "CmdUI.h"
#include "IO/Document/DocumentSeams.h"
#include "IO/Document/ScoreDocument.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiClipboard.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiObject.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTrackEvent.h"
#include "Score/Model/Score.h"
#include "IO/InstrumentTemplates.h"
#include "MIDI/MidiTranscriber.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Properties.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace bv {

// The hint and the form view get runtime type information only. The form view needs a dialog
// template id in its constructor, so it cannot be created from its class alone as CMidiScrView
// can.
IMPLEMENT_DYNAMIC(CSynchronizeHint, CObject)
IMPLEMENT_DYNCREATE(CMidiScrView, CScrView)
IMPLEMENT_DYNAMIC(CMidiFormView, CFormView)

namespace midiview_detail {

constexpr int kViewKindMidi = 30;
constexpr int kMidiUndoFileSettings = 44201;
constexpr int kMidiUndoSystemProperties = 44069;
constexpr int kMidiUndoVelocityDuration = 44200;

// The static inside the function is built on first use, so it does not depend on the order in
// which source files are initialised. A reference is returned so that SetMidiClipboardAccessor can
// replace the stored function.
MidiClipboardAccessor& clipboardAccessor()
{
    static MidiClipboardAccessor s_accessor;
    return s_accessor;
}

// Gives null when there is no sequence or when the sequence has no document, so callers need just
// one test.
CDocument* frameworkDocument(CMidi* pMidi)
{
    IMidiDocument* pDoc = pMidi ? pMidi->GetDocument() : nullptr;
    return pDoc ? pDoc->GetFrameworkDocument() : nullptr;
}

// The cast yields null both for a null document and for one of another class.
CMidi* documentMidi(CDocument* pDocument)
{
    auto* pDoc = dynamic_cast<CBrevisto4Doc*>(pDocument);
    return pDoc ? pDoc->GetMidi() : nullptr;
}

void reportActivation(const CView* pView, BOOL bActivate, const CView* pActivateView)
{
    // Reports an activation only. A call that names some other view as the active one is dropped,
    // while a null active view counts as this one.
    if (!bActivate || (pActivateView && pActivateView != pView))
        return;
    const ScoreDocumentAppHooks& hooks = GetScoreDocumentAppHooks();
    if (hooks.notifyViewActivated)
        hooks.notifyViewActivated(kViewKindMidi, 0);
}

// The setting belongs to the application, not to a view, so one toggle changes the state for all
// MIDI views. Without an application object it reads as off.
bool isSynchronizing()
{
    IPropertiesOwner* pApp = GetGlobalApp();
    return pApp && pApp->GetSettingBool(kSettingMidiSynchronize);
}

// The shared command bodies of the two bases.
void toggleMode(CMidiView& view, CView& window)
{
    // Any mode other than played switches to played, so the toggle settles on one of the two known
    // modes after a single call.
    view.SetMode(view.GetMode() == kMidiViewModePlayed ? kMidiViewModeNotated : kMidiViewModePlayed);
    // The mode is kept per view, so this window alone is refreshed and other views of the document
    // stay as they are.
    window.OnUpdate(nullptr, 0, nullptr);
}

// The snap choice is stored in the sequence, so views showing the same sequence share it.
void setSnap(CMidiView& view, UINT nID)
{
    if (CMidi* pMidi = view.GetMidi())
        pMidi->SetSnapCommand(static_cast<int>(nID));
}

void updateSnap(CMidiView& view, CCmdUI* pCmdUI, UINT nID)
{
    CMidi* pMidi = view.GetMidi();
    // Without a sequence the eighth note is marked, so the menu still shows one choice.
    const int nCurrent = pMidi ? pMidi->GetSnapCommand() : MIDISNAP_EIGHTH;
    pCmdUI->SetRadio(static_cast<int>(nID) == nCurrent ? TRUE : FALSE);
}

void toggleSynchronize()
{
    if (IPropertiesOwner* pApp = GetGlobalApp())
        pApp->SetSettingBool(kSettingMidiSynchronize, pApp->GetSettingBool(kSettingMidiSynchronize) ? FALSE : TRUE);
}

void updateSynchronize(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(isSynchronizing() ? 1 : 0);
}

// Instantiated once for each base, because the member pointers must belong to the class being
// registered. The snap commands form one id range with a single handler, which receives the id and
// so knows which grid was picked.
template <class T>
void registerViewCommands()
{
    CommandRegistrationsOf<T> regs(CommandTargetView);
    regs.On(static_cast<int>(kCmdMidiActualPlayback), &T::OnViewActualPlayback, &T::OnUpdateViewActualPlayback);
    regs.OnRange(static_cast<int>(kCmdMidiSnapFirst), static_cast<int>(kCmdMidiSnapLast), &T::OnSnap,
                 &T::OnUpdateSnap);
    regs.On(static_cast<int>(kCmdMidiSynchronize), &T::OnSynchronize, &T::OnUpdateSynchronize);
    regs.On(static_cast<int>(kCmdMidiSelectRange), &T::OnSelectRange);
}

// The selection dialog on the view's sequence; OK has applied it.
void runSelectionDialog(CMidi* pMidi, CWnd* pView)
{
    CMidiSelectionDialog dialog(pMidi, pView);
    dialog.DoModal();
}

// What the file settings and the measure properties change in a system.
struct SystemValues
{
    int numerator = 0;   // 0: none chosen
    int denominator = 0; // 0: none chosen
    int keyIndex = -1;   // 0..14, else none chosen
    int mode = 0;
    int tempo = 0; // beats per minute; below 1: none
};

// A value left without a choice keeps the system's; the key goes to the
// track's measure of the system when there is one, else to every measure.
void applySystemValues(CMidiSystem* pSystem, CMidiTrack* pTrack, EditTransaction* pTransaction,
                       const SystemValues& v)
{
    // Each half is completed on its own: with 4/4 in the system, numerator 3 and no denominator
    // give 3/4. If the result equals the present signature, nothing is changed and nothing goes
    // into the transaction.
    const int nNumerator = v.numerator > 0 ? v.numerator : pSystem->GetNumerator();
    const int nDenominator = v.denominator > 0 ? v.denominator : pSystem->GetDenominator();
    if (nNumerator != pSystem->GetNumerator() || nDenominator != pSystem->GetDenominator())
        pSystem->ChangeTimeSignature(pTransaction, nNumerator, nDenominator);
    // The index is shifted by 7 to the range -7 to 7 that MIDI uses for flats and sharps: 0 gives
    // -7, 7 gives 0 and 9 gives 2. Any mode but 1 is passed on as 0.
    if (v.keyIndex >= 0 && v.keyIndex <= 14) {
        const int nMode = v.mode == 1 ? 1 : 0;
        CMidiMeasure* pMeasure = pTrack ? pSystem->GetMeasureForTrack(pTrack) : nullptr;
        if (pMeasure)
            pMeasure->ChangeKeySignature(pTransaction, v.keyIndex - 7, nMode);
        else
            pSystem->SetKeySignature(pTransaction, v.keyIndex - 7, nMode);
    }
    // The conversion divides 60,000,000 by its argument and is its own inverse, so the helper
    // named for the other direction fits here: 120 beats per minute are 500,000 microseconds per
    // quarter.
    if (v.tempo >= 1)
        pSystem->ChangeTempo(pTransaction, MicrosecondsPerQuarterToBpm(v.tempo));
}

// The registry runs the bases' registrations among the modules'.
const bool g_bSlotsSet = [] {
    // Runs while static objects are initialised, so it only stores the two function pointers. The
    // commands themselves are registered later, when the registry calls these functions.
    BVQtActionManager::SetRegistrationFunction(CommandRegistrationSlot::MidiViews1, &CMidiScrView::RegisterCommands);
    BVQtActionManager::SetRegistrationFunction(CommandRegistrationSlot::MidiViews2, &CMidiFormView::RegisterCommands);
    return true;
}();

// The clipboard command of a per-track view: its track, part and sequence.
struct TrackContext
{
    CMidiTrack* track = nullptr;
    CMidiPart* part = nullptr;
    CMidi* midi = nullptr;
    EditTransaction* transaction = nullptr;
    CMidiClipboard* clipboard = nullptr;

    // Each step tolerates a null from the one before, so a missing track leaves part, sequence and
    // transaction null as well. Test Usable() before touching any of them.
    explicit TrackContext(CMidiTrack* pTrack) : track(pTrack)
    {
        part = track ? track->GetPart() : nullptr;
        midi = part ? part->GetMidi() : nullptr;
        transaction = midi ? midi->GetDocumentTransaction() : nullptr;
        clipboard = GetAppMidiClipboard();
    }
    bool Usable() const { return track && part && midi && transaction && clipboard; }
};

} // namespace midiview_detail

using namespace midiview_detail;

// ---- CMidiView ----------------------------------------------------------------

CMidiView::CMidiView() = default;
CMidiView::~CMidiView() = default;

void CMidiView::SetMode(int nMode)
{
    m_nMode = nMode;
}

int CMidiView::GetSnapTicks()
{
    CMidi* pMidi = GetMidi();
    // The grid is used as a divisor in SnapTime, so it must never be below 1.
    return pMidi ? std::max(1, pMidi->GetSnapGrid()) : 1;
}

int CMidiView::SnapTime(int nTime, int nOther)
{
    if (!GetMidi())
        return nTime;
    const int g = GetSnapTicks();
    // With a grid of 120, time 190 leaves 70, which is more than 60, so it snaps up to 240. A
    // remainder of exactly 60 stays on the lower line.
    const int r = nTime % g; // the sign of the time
    int nSnapped = nTime - r;
    if (r > g / 2)
        nSnapped += g;
    // The other candidate wins only when it is strictly nearer: for time 190 snapped to 240, an
    // nOther of 200 is 10 away against 50 and is returned. On a tie the grid line is kept. The
    // differences are taken in 64 bits so that distant times cannot overflow.
    const long long nOtherDistance = std::llabs(static_cast<long long>(nOther) - nTime);
    const long long nSnapDistance = std::llabs(static_cast<long long>(nSnapped) - nTime);
    return nOtherDistance < nSnapDistance ? nOther : nSnapped;
}

// Translates the view's mode into the event's own mode constant. A null event counts as not shown.
bool CMidiView::IsEventShown(CMidiTrackEvent* pEvent)
{
    return pEvent && pEvent->IsIncluded(IsNotatedMode() ? MIDI_MODE_NOTATED : MIDI_MODE_PLAYED);
}

INT_PTR CMidiView::EditEvent(CMidiTrackEvent* pEvent, CWnd* pParent, EditTransaction* pTransaction, bool bOfferDelete)
{
    return EditMidiEventDialog(GetMidi(), pEvent, pParent, pTransaction, bOfferDelete, m_nMode);
}

void CMidiView::EditFileSettings(CMidiPart* pPart, CMidiTrack* pTrack)
{
    CMidi* pMidi = GetMidi();
    if (!pPart || !pMidi)
        return;
    // CMidiView is not itself a window. The cast crosses over to the window side of the same
    // object and gives null if there is none.
    CMidiFileDialog dialog(pPart, dynamic_cast<CWnd*>(this));
    if (dialog.DoModal() != IDOK)
        return;
    EditTransaction* pTransaction = pMidi->GetDocumentTransaction();
    if (!pTransaction)
        return;
    pTransaction->Begin(kMidiUndoFileSettings);
    if (CMidiSystem* pSystem = pPart->GetFirstSystem()) {
        SystemValues values;
        // A negative index means nothing was chosen in the list; 0 tells applySystemValues to keep
        // the system's value. Only the first system of the part is edited here.
        values.numerator = dialog.m_numeratorIndex >= 0 ? dialog.GetNumerator() : 0;
        values.denominator = dialog.m_denominatorIndex >= 0 ? dialog.GetDenominator() : 0;
        values.keyIndex = dialog.m_keyIndex;
        values.mode = dialog.m_mode;
        values.tempo = dialog.m_tempo;
        applySystemValues(pSystem, pTrack, pTransaction, values);
    }
    // The division belongs to the whole sequence, not to the part, so this change reaches beyond
    // the part the dialog was opened for.
    const int nDivision = dialog.GetTimeBase();
    if (nDivision > 0)
        pMidi->ChangeDivision(pTransaction, nDivision);
    pPart->RelinkInstruments(pTransaction);
    pTransaction->End();
    pPart->RepaginateScorePart();
    pPart->RepaginateScorePart();
    auto* pDoc = dynamic_cast<CBrevisto4Doc*>(midiview_detail::frameworkDocument(pMidi));
    if (pDoc && pDoc->HasOwnScore()) {
        // The name kind is set after the transaction has ended and without being handed it, so it
        // is not part of the undo step above.
        if (InstrumentTemplateTable* pTable = pDoc->GetScore()->GetTemplateTable())
            pTable->SetInstrumentNameKind(dialog.m_idSystem);
    }
    UpdateMidiDocumentViews(pMidi);
}

void CMidiView::EditSystemProperties(CMidiSystem* pSystem, CMidiTrack* pTrack)
{
    CMidi* pMidi = GetMidi();
    if (!pSystem || !pMidi)
        return;
    CMidiSystemDialog dialog(pSystem, dynamic_cast<CWnd*>(this));
    if (dialog.DoModal() != IDOK)
        return;
    EditTransaction* pTransaction = pMidi->GetDocumentTransaction();
    if (!pTransaction)
        return;
    SystemValues values;
    values.numerator = dialog.m_numerator >= 0 ? dialog.GetNumerator() : 0;
    values.denominator = dialog.m_denominator >= 0 ? dialog.GetDenominator() : 0;
    // Without a key signature in the dialog the index is forced to -1, so whatever m_keyIndex
    // holds is ignored and the key stays.
    values.keyIndex = dialog.HasKeySignature() ? dialog.m_keyIndex : -1;
    values.mode = dialog.m_mode;
    values.tempo = dialog.m_tempo;
    pTransaction->Begin(kMidiUndoSystemProperties);
    applySystemValues(pSystem, pTrack, pTransaction, values);
    pTransaction->End();
    if (CMidiPart* pPart = pSystem->GetPart()) {
        pPart->RepaginateScorePart();
        pPart->RepaginateScorePart();
    }
    UpdateMidiDocumentViews(pMidi);
}

void CMidiView::AttachPartAndTrack(CMidiPart* pPart, CMidiTrack* pTrack)
{
    // The casts ask the object which roles it has, so one function serves views with a part, with
    // a track, with both or with neither.
    if (auto* pPartView = dynamic_cast<CMidiPerPartView*>(this)) {
        if (!pPart && pTrack)
            pPart = pTrack->GetPart();
        // The part is taken from the argument, then from the track, then from the first part of
        // the sequence. With none of these the view is given null and must cope with it.
        if (!pPart) {
            CMidi* pMidi = GetMidi();
            pPart = pMidi && pMidi->GetPartCount() > 0 ? pMidi->GetPart(0) : nullptr;
        }
        pPartView->SetPart(pPart);
    }
    // A null track is not passed on, so the view keeps the track that SetPart left it with.
    if (auto* pTrackView = dynamic_cast<CMidiPerTrackView*>(this); pTrackView && pTrack)
        pTrackView->SetTrack(pTrack);
    Update(nullptr, 0, nullptr);
}

CMidiPerPartView::~CMidiPerPartView() = default;

// ---- per-track commands ---------------------------------------------------------

CMidiPerTrackView::~CMidiPerTrackView() = default;

bool CMidiPerTrackView::CopySelection()
{
    CMidiTrack* pTrack = GetTrack();
    if (!pTrack)
        return false;
    // The marks are brought in line with the selected range first, because the clipboard works on
    // the track alone and is told nothing about a range. Cut and delete take the same step.
    pTrack->MarkFromRangeAll(true);
    CMidiClipboard* pClipboard = GetAppMidiClipboard();
    return pClipboard && pClipboard->CopyTrackSelection(*pTrack);
}

CMidiInstrument* CMidiPerTrackView::GetInstrument()
{
    CMidiTrack* pTrack = GetTrack();
    CMidiPart* pPart = pTrack ? pTrack->GetPart() : nullptr;
    CMidi* pMidi = pPart ? pPart->GetMidi() : nullptr;
    MidiInstrumentList* pList = pMidi ? pMidi->GetInstrumentList() : nullptr;
    // A list that is not null implies a sequence that is not null, so pMidi can be used here
    // without another test.
    return pList ? pList->GetChannelInstrument(pMidi->GetDocumentTransaction(), pTrack, GetVoice(), 0, false) : nullptr;
}

bool CMidiPerTrackView::CutSelection()
{
    TrackContext c(GetTrack());
    if (!c.Usable())
        return false;
    c.transaction->Begin(MIDIUNDO_CUT);
    c.track->MarkFromRangeAll(true);
    // Every path after Begin must reach either Cancel or End. Cancel closes the step here, and the
    // views are not refreshed.
    if (!c.clipboard->CutTrackSelection(*c.track)) {
        c.transaction->Cancel();
        return false;
    }
    // The clipboard keeps the list of measures it changed, and only a pointer to it is passed. It
    // has to be used before another clipboard operation replaces its contents.
    FinishTrackEdit(c.track, c.transaction, &c.clipboard->GetTouchedMeasures());
    return true;
}

bool CMidiPerTrackView::DeleteSelection()
{
    TrackContext c(GetTrack());
    if (!c.Usable())
        return false;
    // Deleting shares the undo name of cutting; the difference lies in the clipboard call below.
    c.transaction->Begin(MIDIUNDO_CUT);
    c.track->MarkFromRangeAll(true);
    if (!c.clipboard->DeleteTrackSelection(*c.track)) {
        c.transaction->Cancel();
        return false;
    }
    FinishTrackEdit(c.track, c.transaction, &c.clipboard->GetTouchedMeasures());
    return true;
}

bool CMidiPerTrackView::PasteAt(int nTime)
{
    TrackContext c(GetTrack());
    if (!c.Usable())
        return false;
    c.transaction->Begin(MIDIUNDO_PASTE);
    // A plain paste is one repetition in add mode, starting at this view's track. The clipboard
    // wants a position in the part, so the track is turned into its index.
    if (!c.clipboard->Paste(*c.part, 1, nTime, c.part->GetTrackIndex(c.track), MIDIPASTE_ADD, false, false)) {
        c.transaction->Cancel();
        return false;
    }
    FinishTrackEdit(c.track, c.transaction, &c.clipboard->GetTouchedMeasures());
    return true;
}

bool CMidiPerTrackView::PasteSpecial(int nTime, CView* pView)
{
    TrackContext c(GetTrack());
    if (!c.Usable())
        return false;
    CMidiPasteDialog dialog(c.part, pView);
    dialog.m_initialStartTime = nTime;
    dialog.m_track = c.track;
    dialog.m_allToTrack = 1;
    dialog.m_trackChoiceEnabled = FALSE;
    // Leaving the dialog is not a failure, so it returns true; false is kept for a paste that
    // could not be done. Begin comes after the dialog, so no transaction is open while the user
    // decides.
    if (dialog.DoModal() != IDOK)
        return true;
    c.transaction->Begin(MIDIUNDO_PASTE);
    // No track chosen: nothing to paste into.
    const int nTrack = dialog.m_track ? c.part->GetTrackIndex(dialog.m_track) : -1;
    // Dialog modes 0 and 1 both stay with add. Mode 0 differs through the last argument of Paste,
    // which is true for it alone.
    int nMode = MIDIPASTE_ADD;
    if (dialog.m_pasteMode == 2)
        nMode = MIDIPASTE_REPLACE;
    else if (dialog.m_pasteMode == 3)
        nMode = MIDIPASTE_MAKE_ROOM;
    // The clamp works on the unsigned value before the cast, so a huge entry becomes the maximum
    // instead of a negative number, and 0 becomes 1.
    const int nRepetitions = static_cast<int>(std::clamp<UINT>(dialog.m_repetitions, 1, CMidiPasteDialog::kMaxRepetitions));
    // A track index of -1 skips the paste entirely and goes straight to Cancel. A negative start
    // time is raised to 0.
    if (nTrack < 0 || !c.clipboard->Paste(*c.part, nRepetitions, std::max(0, dialog.m_startTime), nTrack, nMode,
                                          dialog.m_allToTrack != 0, dialog.m_pasteMode == 0)) {
        c.transaction->Cancel();
        return false;
    }
    FinishTrackEdit(c.track, c.transaction, &c.clipboard->GetTouchedMeasures());
    return true;
}

bool CMidiPerTrackView::EditVelocityDuration(CView* pView)
{
    TrackContext c(GetTrack());
    // Usable() is not called here because it also demands a clipboard, which scaling notes does
    // not need.
    if (!c.track || !c.part || !c.midi || !c.transaction)
        return false;
    CMidiVelocityDurationDialog dialog(pView);
    if (dialog.DoModal() != IDOK)
        return true;
    // 100 and 100 would scale by 1.0, and a track that is not editable must stay untouched. Both
    // cases end before Begin, so no empty undo step appears.
    if ((dialog.m_nVelocityPercent == 100 && dialog.m_nDurationPercent == 100) || !c.track->IsEditable()) {
        UpdateMidiDocumentViews(c.midi);
        return true;
    }
    c.transaction->Begin(kMidiUndoVelocityDuration);
    // Percentages become factors: 80 gives 0.8. The division by 100.0 matters, since an integer
    // division would turn 80 into 0.
    if (!ScaleTrackNotes(c.transaction, c.track, dialog.m_nVelocityPercent / 100.0, dialog.m_nDurationPercent / 100.0)) {
        c.transaction->Cancel();
        UpdateMidiDocumentViews(c.midi);
        return false;
    }
    // Scaling supplies no list of changed measures, so null asks for the whole track to be
    // transcribed again.
    FinishTrackEdit(c.track, c.transaction, nullptr);
    return true;
}

// ---- shared steps ---------------------------------------------------------------

MidiClipboardAccessor SetMidiClipboardAccessor(MidiClipboardAccessor accessor)
{
    // Returns the accessor that was in place, so a caller can put it back afterwards.
    return std::exchange(clipboardAccessor(), std::move(accessor));
}

CMidiClipboard* GetAppMidiClipboard()
{
    // An empty accessor is tested first, because calling an empty function object would fail.
    // Callers have to expect null.
    return clipboardAccessor() ? clipboardAccessor()() : nullptr;
}

void UpdateMidiDocumentViews(CMidi* pMidi)
{
    // With no sender given, no view is left out, so the view that made the edit is refreshed too.
    if (CDocument* pDoc = frameworkDocument(pMidi))
        pDoc->UpdateAllViews(nullptr, 0, nullptr);
}

void FinishTrackEdit(CMidiTrack* pTrack, EditTransaction* pTransaction, const std::vector<CMidiMeasure*>* pTouched)
{
    if (!pTrack || !pTransaction)
        return;
    CMidiPart* pPart = pTrack->GetPart();
    // A track with a staff is shown in the score, so its notation must follow the edit. One
    // without a staff has no notation to rebuild and takes the channel step instead.
    if (pTrack->GetStaff()) {
        if (IMidiTranscriber* pTranscriber = GetMidiTranscriber()) {
            // Null and empty differ: null means the changed measures are unknown and the whole
            // track is transcribed, while an empty list means nothing changed and transcription is
            // skipped.
            if (!pTouched)
                pTranscriber->TranscribeTrack(pTrack, pTransaction);
            else if (!pTouched->empty())
                pTranscriber->TranscribeMeasures(*pTouched, pTransaction);
        }
        if (pPart) {
            pPart->RepaginateScorePart();
            pPart->RepaginateScorePart();
        }
    } else {
        pTrack->ChangeChannel(pTransaction);
    }
    // End comes after transcription, which uses the same transaction, so a single undo takes back
    // the MIDI edit and its notation together. The views are refreshed last, when the model is
    // complete.
    pTransaction->End();
    UpdateMidiDocumentViews(pPart ? pPart->GetMidi() : nullptr);
}

CMidiTrackEvent* FindMidiEventById(CMidi* pMidi, int nId)
{
    // Walks parts, tracks and measures in order and stops at the first match. The cost grows with
    // the length of the sequence, so it suits single lookups better than loops.
    for (int p = 0; pMidi && p < pMidi->GetPartCount(); ++p) {
        CMidiPart* pPart = pMidi->GetPart(p);
        for (int t = 0; pPart && t < pPart->GetTrackCount(); ++t) {
            for (CMidiMeasure* pMeasure = pPart->GetTrack(t)->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
                if (CMidiTrackEvent* pEvent = pMeasure->FindEventById(nId))
                    return pEvent;
            }
        }
    }
    return nullptr;
}

void DeleteMidiEvent(CMidi* pMidi, CMidiTrackEvent* pEvent, EditTransaction* pTransaction)
{
    if (pTransaction) {
        // Cancelling may take the event with it (the caller had just
        // inserted it): find it again by its id.
        const int nId = pEvent ? pEvent->GetId() : 0;
        // The old pointer must not be used after this call, not even to read the id, which is why
        // the id was saved before. If the search finds nothing, cancelling already removed the
        // event.
        pTransaction->Cancel();
        pEvent = pEvent ? FindMidiEventById(pMidi, nId) : nullptr;
    } else {
        // With no transaction from the caller there is nothing to cancel, so the pointer stays
        // valid and the document's own transaction is used.
        pTransaction = pMidi ? pMidi->GetDocumentTransaction() : nullptr;
        if (!pTransaction)
            return;
    }
    pTransaction->Begin(MIDIUNDO_DELETE_MIDI_EVENT);
    if (pEvent)
        pEvent->Delete(pTransaction);
    pTransaction->End();
    UpdateMidiDocumentViews(pMidi);
}

// ---- CSynchronizeHint -----------------------------------------------------------

CSynchronizeHint::CSynchronizeHint(int nPart, int nTime) : m_nTime(nTime), m_nPart(nPart) {}

// ---- CMidiScrView ---------------------------------------------------------------

CMidiScrView::CMidiScrView() = default;
CMidiScrView::~CMidiScrView() = default;

CBrevisto4Doc* CMidiScrView::GetDocument() const
{
    // The class name in front of GetDocument is needed: without it this function would call
    // itself.
    return dynamic_cast<CBrevisto4Doc*>(CView::GetDocument());
}

CMidi* CMidiScrView::GetMidi()
{
    return documentMidi(CView::GetDocument());
}

// Opens OnUpdate to code that knows only the CMidiView interface, such as AttachPartAndTrack.
void CMidiScrView::Update(CView* pSender, LPARAM lHint, CObject* pHint)
{
    OnUpdate(pSender, lHint, pHint);
}

void CMidiScrView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    // The framework's own handling runs first, so the application hook is told about a view whose
    // activation has been processed.
    CScrView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    reportActivation(this, bActivate, pActivateView);
}

void CMidiScrView::OnViewActualPlayback()
{
    toggleMode(*this, *this);
}

void CMidiScrView::OnUpdateViewActualPlayback(CCmdUI* pCmdUI)
{
    CBrevisto4Doc* pDoc = GetDocument();
    // Switching needs a document with both its own MIDI data and its own score. The check mark is
    // set regardless, so a disabled entry still shows the current mode.
    pCmdUI->Enable(pDoc && pDoc->HasOwnMidi() && pDoc->HasOwnScore() ? TRUE : FALSE);
    pCmdUI->SetCheck(m_nMode == kMidiViewModePlayed ? 1 : 0);
}

void CMidiScrView::OnSnap(UINT nID)
{
    setSnap(*this, nID);
}

void CMidiScrView::OnUpdateSnap(CCmdUI* pCmdUI, UINT nID)
{
    updateSnap(*this, pCmdUI, nID);
}

void CMidiScrView::OnSynchronize()
{
    toggleSynchronize();
}

void CMidiScrView::OnUpdateSynchronize(CCmdUI* pCmdUI)
{
    updateSynchronize(pCmdUI);
}

void CMidiScrView::OnSelectRange()
{
    runSelectionDialog(GetMidi(), this);
}

void CMidiScrView::RegisterCommands()
{
    registerViewCommands<CMidiScrView>();
}

// ---- CMidiFormView --------------------------------------------------------------

CMidiFormView::CMidiFormView(UINT nIDTemplate) : CFormView(nIDTemplate) {}
CMidiFormView::~CMidiFormView() = default;

CBrevisto4Doc* CMidiFormView::GetDocument() const
{
    return dynamic_cast<CBrevisto4Doc*>(CView::GetDocument());
}

CMidi* CMidiFormView::GetMidi()
{
    // The lookup is repeated on each call, so the result follows the document and may be null for
    // a view without one.
    return documentMidi(CView::GetDocument());
}

void CMidiFormView::Update(CView* pSender, LPARAM lHint, CObject* pHint)
{
    OnUpdate(pSender, lHint, pHint);
}

void CMidiFormView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CFormView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    reportActivation(this, bActivate, pActivateView);
}

void CMidiFormView::OnViewActualPlayback()
{
    toggleMode(*this, *this);
}

void CMidiFormView::OnUpdateViewActualPlayback(CCmdUI* pCmdUI)
{
    // Unlike the scrolling base, the form view offers the command whatever the document contains.
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(m_nMode == kMidiViewModePlayed ? 1 : 0);
}

void CMidiFormView::OnSnap(UINT nID)
{
    setSnap(*this, nID);
}

void CMidiFormView::OnUpdateSnap(CCmdUI* pCmdUI, UINT nID)
{
    updateSnap(*this, pCmdUI, nID);
}

void CMidiFormView::OnSynchronize()
{
    toggleSynchronize();
}

void CMidiFormView::OnUpdateSynchronize(CCmdUI* pCmdUI)
{
    updateSynchronize(pCmdUI);
}

void CMidiFormView::OnSelectRange()
{
    runSelectionDialog(GetMidi(), this);
}

void CMidiFormView::RegisterCommands()
{
    // A separate instantiation from the scrolling base's, so these handlers are bound to
    // CMidiFormView although the command ids are the same.
    registerViewCommands<CMidiFormView>();
}

} // namespace bv
