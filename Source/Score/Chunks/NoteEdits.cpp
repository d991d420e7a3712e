// Note-head edits: accidental, position, pitch and head shape as undoable
// changes, the tie target search, dragging, deleting, pasting and the
// palette answers of a note head.
#include "Score/Chunks/NoteEdits.h"

#include "MIDI/MidiNote.h"
#include "MIDI/SpellPitch.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/NoteOperations.h"
#include "Score/Chunks/StemEdits.h"
#include "Score/Chunks/TabNoteChunk.h"
#include "Score/Chunks/TieChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Chunks/DisplayItemHandles.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"
#include "Score/Model/MeasureStemSeam.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/Staff.h"

#include <algorithm>

namespace bv {

namespace noteedits {

// A null transaction counts as not recording, so the edits that test through here accept null and
// then change the note directly.
bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// The reference lets SetPreviewNotePlayer replace the player in place. As a local static it is
// built on the first call, whichever caller comes first.
PreviewNotePlayer& Player()
{
    static PreviewNotePlayer player;
    return player;
}

// A null rectangle counts as a hit on the head itself. Delete relies on this when it passes null
// to remove the whole note.
bool InAccidentalArea(const ChunkHitRect* pRect)
{
    return pRect && (pRect->value & kHitAccidental) != 0;
}

// Semitones above the octave's first step, for steps 0 to 6. PasteInto adds the alteration and 12
// per octave to get a key.
constexpr int kSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kHeadShapeTools = 6;
// With octaves 0 to 10 the keys that can be spelled run from 0 to 12 * 11 - 1 = 131.
constexpr int kHighestOctave = 10;
// Tie targets lie at most two bars on.
constexpr std::int64_t kTieReach = std::int64_t(2) << 32;

// Every note of the tie chain through the note, the note first; a looping
// chain of a damaged file stops at a note already taken.
std::vector<CNoteChunk*> TieChain(CNoteChunk* pNote)
{
    // The vector is both the result and the work list: partners appended in the loop are visited
    // later in the same loop. It is walked by index because push_back may move the storage and
    // would invalidate iterators.
    std::vector<CNoteChunk*> chain{pNote};
    for (std::size_t i = 0; i < chain.size(); ++i) {
        for (CNoteBaseChunk* pBase : {chain[i]->GetTiedPrevious(), chain[i]->GetTiedNext()}) {
            // A missing partner and a partner that is no CNoteChunk both give null here and are
            // passed over.
            auto* pPartner = dynamic_cast<CNoteChunk*>(pBase);
            if (pPartner && std::find(chain.begin(), chain.end(), pPartner) == chain.end())
                chain.push_back(pPartner);
        }
    }
    return chain;
}

// The next duration element of a voice after the event on the staff,
// looking no further than the bar index; null when there is none.
CDurationChunk* NextInVoice(const CVerticalEventChunk& event, int nVoice, int nLastBar)
{
    // The step may use static_cast because the body has already returned for a chunk that is no
    // CVerticalEventChunk.
    for (CMeasureChunk* p = event.GetNext(false, false); p; p = static_cast<CVerticalEventChunk*>(p)->GetNext(false, false)) {
        auto* pEvent = dynamic_cast<CVerticalEventChunk*>(p);
        if (!pEvent)
            return nullptr;
        // An event without a measure is not held to the limit; the search goes on past it.
        if (pEvent->GetMeasure() && pEvent->GetMeasure()->GetIndex() > nLastBar)
            return nullptr;
        // The first element found is returned whatever its kind. Callers test for a chord
        // themselves, so another kind of element ends the search in that voice instead of being
        // skipped.
        if (CDurationChunk* pChunk = pEvent->GetVoiceChunk(nVoice))
            return pChunk;
    }
    return nullptr;
}

// Appends without clearing, so ChangePitch can gather several measures into one list by calling it
// once for each.
void CollectMeasureNotes(CMeasure* pMeasure, std::vector<CNoteChunk*>& notes)
{
    for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
        auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
        if (!pEvent)
            continue;
        for (int v = 0; v < kVoiceSlots; ++v) {
            if (auto* pStem = dynamic_cast<CStemChunk*>(pEvent->GetVoiceChunk(v))) {
                for (CNoteChunk* pNote : pStem->GetNotes())
                    notes.push_back(pNote);
            }
        }
    }
}

// The written code for a spelled accidental under the alteration in force
// before the event.
int WrittenAccidental(std::int32_t nInForce, int nSpelled)
{
    // An accidental already in force is not written again: 1 in force with a spelled sharp gives
    // 0. A plain note under any alteration needs the natural: -1 in force with 0 spelled gives
    // kAccidentalNatural. Other pairs keep the spelled code, such as a flat under 1.
    if (nInForce == 1 && nSpelled == kAccidentalSharp)
        return 0;
    if (nInForce == -1 && nSpelled == kAccidentalFlat)
        return 0;
    if (nInForce != 0 && nSpelled == 0)
        return kAccidentalNatural;
    return nSpelled;
}

} // namespace noteedits

// Hands back the player that was installed, so a caller can put it back later. With an empty
// player PreviewSound does nothing.
PreviewNotePlayer SetPreviewNotePlayer(PreviewNotePlayer player)
{
    PreviewNotePlayer previous = std::move(noteedits::Player());
    noteedits::Player() = std::move(player);
    return previous;
}

// --- parameters -----------------------------------------------------------------------------------

void CNoteChunk::ChangeParameter(EditTransaction* pTransaction, int nIndex, int nValue)
{
    // The accidental, position and head shape edits below pass through here, which is what lets
    // them work with and without a recording transaction.
    if (noteedits::IsRecording(pTransaction))
        pTransaction->Perform(new COpNoteParam(this, nIndex, nValue));
    else
        SetParam(nIndex, nValue);
}

void CNoteChunk::ChangeNoteParameter(EditTransaction* pTransaction, int nShape)
{
    ChangeParameter(pTransaction, kNoteParamHeadShape, nShape);
}

void CNoteChunk::SetAccidental(EditTransaction* pTransaction, int nCode)
{
    // Puts the note's own change and the repeated codes of the tied notes into one undo group.
    ScopedEditGroup group(pTransaction, kUndoInsertAccidental);
    // The code is cut to one byte because m_nAccidental holds a single byte, the parentheses flag
    // included.
    ChangeParameter(pTransaction, kNoteParamAccidental, nCode & 0xFF);
    // The tied notes keep their codes but are laid out again.
    std::vector<const CNoteChunk*> visited{this};
    // Only the notes after this one are visited; those tied before it are left alone. The visited
    // list ends the walk if the chain loops.
    auto* pNext = dynamic_cast<CNoteChunk*>(GetTiedNext());
    while (pNext && std::find(visited.begin(), visited.end(), pNext) == visited.end()) {
        visited.push_back(pNext);
        pNext->ChangeParameter(pTransaction, kNoteParamAccidental, pNext->GetAccidental());
        pNext = dynamic_cast<CNoteChunk*>(pNext->GetTiedNext());
    }
}

void CNoteChunk::StoreAccidental(int nCode)
{
    // Calls the one-argument overload, so no transaction takes part and the tie chain is not
    // walked here.
    SetAccidental(nCode);
}

void CNoteChunk::ChangePosition(EditTransaction* pTransaction, std::uint32_t nPosition, bool bAlone)
{
    // The stem is kept in a local because the parameter change may leave the note on another stem;
    // the test after the change compares the two.
    CStemChunk* pStem = m_pStem;
    // Position of the chord's outermost note on the side the stem points to. It is evaluated once
    // before and once after the change, and the difference tells how far that end of the chord
    // moved.
    auto stemEnd = [pStem]() {
        return pStem->IsStemDown() ? pStem->GetBottomNotePosition() : pStem->GetTopNotePosition();
    };
    const std::int32_t d = pStem ? stemEnd() : 0;
    ChangeParameter(pTransaction, bAlone ? kNoteParamPosition : kNoteParamPositionWithTies,
                    static_cast<int>(nPosition));
    if (pStem && pStem == m_pStem && pStem->IsBeamed()) {
        const std::int32_t g = stemEnd();
        auto* pBeam = dynamic_cast<IBeamEndPositions*>(pStem->GetBeam());
        // Positions carry staff bits, so their difference is a distance only when both have the
        // same staff code. If the chord's end changed staff, the beam is left as it is.
        if (pBeam && g != d && (g & kStaffCodeMask) == (d & kStaffCodeMask)) {
            // Beam ends are kept in 1/256 of a position: an end note going from 4 to 6 shifts the
            // beam end by 512. The sum is made in 64 bits and clamped, so an extreme position
            // cannot overflow.
            const std::int64_t nShift = (static_cast<std::int64_t>(g) - d) * 256;
            auto moved = [nShift](std::int32_t n) {
                return static_cast<std::int32_t>(std::clamp<std::int64_t>(n + nShift, INT32_MIN, INT32_MAX));
            };
            // Only a stem at an end of the beam moves that end. A stem in the middle changes
            // neither, and one that is both first and last moves both.
            if (pStem->GetBeam()->GetFirstMember() == pStem)
                pBeam->SetStart(pTransaction, moved(pBeam->GetStartPosition()));
            if (pStem->GetBeam()->GetLastMember() == pStem)
                pBeam->SetEnd(pTransaction, moved(pBeam->GetEndPosition()));
        }
    }
    // Comes last, when the position and the beam ends have their final values.
    if (CMidiNote* pMidiNote = GetMidiNote())
        pMidiNote->FlushPendingUpdates();
}

void CNoteChunk::PreviewSound()
{
    CMidiNote* pMidiNote = GetMidiNote();
    if (!pMidiNote || !noteedits::Player())
        return;
    noteedits::Player()(pMidiNote->GetKey(), pMidiNote->GetNotatedDuration() / 2, pMidiNote->GetInstrument(), false);
}

// --- pitch ----------------------------------------------------------------------------------------

void CNoteChunk::SetToMidiPitch(int nPitch, EditTransaction* pTransaction)
{
    // Event, measure and staff may each be missing. The note is then spelled with key family and
    // count 0 and with no alteration in force.
    CVerticalEventChunk* pEvent = GetVerticalEvent();
    CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
    CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    // On a percussion staff the pitch selects a drum, and the drum sets give the position for the
    // measure's line count. A negative answer leaves the note where it is, and no accidental is
    // written in either case.
    if (pStaff && pStaff->IsPercussion()) {
        const int nPosition = pStaff->GetDrumSets().FindPosition(pMeasure->GetVisibleLineCount(), nPitch);
        if (nPosition >= 0)
            ChangePosition(pTransaction, static_cast<std::uint32_t>(nPosition), false);
        return;
    }
    // Takes the ottava out, since the written note is what gets spelled: pitch 84 under a shift of
    // 1 is spelled as 72. The 64-bit arithmetic keeps extreme input from wrapping before the range
    // test.
    const std::int64_t nSounding = static_cast<std::int64_t>(nPitch) - 12LL * (m_pStem ? m_pStem->GetOttavaShift() : 0);
    if (nSounding < 0 || nSounding > 12LL * (noteedits::kHighestOctave + 1) - 1)
        return;
    const CKeySignatureChunk* pKey = pMeasure ? pMeasure->GetKeySignatureChunk() : nullptr;
    int nOctave = 0;
    int nStep = 0;
    int nSpelled = 0;
    SpellPitch(static_cast<int>(nSounding), pKey ? pKey->GetFamily() : 0, pKey ? pKey->GetCount() : 0, nOctave,
                    nStep, nSpelled);
    // The accidentals-before state holds octaves 0-10 only.
    if (nOctave < 0 || nOctave > noteedits::kHighestOctave || nStep < 0 || nStep > 6)
        return;
    // The clef at the event comes first; the note's own GetClef is the fallback when the event has
    // none.
    const CClefChunk* pClef = pEvent && pEvent->GetClef() ? pEvent->GetClef() : GetClef();
    // The note stays on the staff it is written on. A position without a staff code gets the code
    // of the own staff.
    const std::int32_t nCode = GetStaffCode() != 0 ? GetStaffCode() : kStaffCodeOwn;
    const std::uint32_t nNew =
        (static_cast<std::uint32_t>(pClef->StepToPosition(nStep, nOctave)) & kPositionWithoutStaffMask)
        | static_cast<std::uint32_t>(nCode);
    // The state is indexed by step + 7 * octave. For pitch 66 spelled as a sharp on step 3 of
    // octave 5 the index is 38; if 1 is in force there, the written code becomes 0.
    const std::int32_t nInForce = pEvent ? pEvent->GetAccidentalsBefore().Get(nStep + 7 * nOctave) : 0;
    // The position goes first and carries the tie chain along. The accidental then set was worked
    // out for the new step, not for the one the note leaves.
    ChangePosition(pTransaction, nNew, false);
    SetAccidental(pTransaction, noteedits::WrittenAccidental(nInForce, nSpelled));
}

// Works in two passes. The first notes what every head in the affected measures should sound, the
// second respells the heads that no longer sound it. SetToMidiPitch alone would let a new
// accidental change later notes of the bar.
void CNoteChunk::ChangePitch(int nPitch, EditTransaction* pTransaction)
{
    const std::vector<CNoteChunk*> chain = noteedits::TieChain(this);
    // The measures of the staff the chain spans.
    CMeasure* pFirst = nullptr;
    CMeasure* pLast = nullptr;
    // Finds the lowest and highest measure index in the chain, as tied notes may lie in different
    // bars. Notes without a measure do not count.
    for (CNoteChunk* pNote : chain) {
        CStemChunk* pStem = pNote->GetChordStem();
        CMeasure* pMeasure = pStem ? pStem->GetMeasure() : nullptr;
        if (!pMeasure)
            continue;
        if (!pFirst || pMeasure->GetIndex() < pFirst->GetIndex())
            pFirst = pMeasure;
        if (!pLast || pMeasure->GetIndex() > pLast->GetIndex())
            pLast = pMeasure;
    }
    std::vector<CNoteChunk*> notes;
    std::vector<int> given;
    for (CMeasure* pMeasure = pFirst; pMeasure; pMeasure = pMeasure->GetNextMeasure()) {
        noteedits::CollectMeasureNotes(pMeasure, notes);
        if (pMeasure == pLast)
            break;
    }
    // Covers a note that was not collected, for example one without a measure; it still gets its
    // new pitch.
    if (std::find(notes.begin(), notes.end(), this) == notes.end())
        notes.push_back(this);
    // All wanted pitches are read before the first change, because a change to one head can alter
    // what GetPitch answers for another.
    for (CNoteChunk* pNote : notes) {
        const bool bInChain = std::find(chain.begin(), chain.end(), pNote) != chain.end();
        given.push_back(bInChain ? nPitch : pNote->GetPitch(false));
    }
    // The pitch is asked for anew at each head with the tie ignored, so effects of earlier rounds
    // are seen. If a new sharp makes a later note sound 66 where 65 was noted, that note is
    // respelled to 65 and gets a natural.
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (given[i] != notes[i]->GetPitch(true))
            notes[i]->SetToMidiPitch(given[i], pTransaction);
    }
    CMeasure* pMeasure = m_pStem ? m_pStem->GetMeasure() : nullptr;
    if (CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr)
        pStaff->LayoutLongChunks();
    if (CMidiNote* pMidiNote = GetMidiNote())
        pMidiNote->SetKey(nPitch);
}

// --- ties -----------------------------------------------------------------------------------------

CNoteChunk* CNoteChunk::FindTieTarget() const
{
    CVerticalEventChunk* pEvent = GetVerticalEvent();
    CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
    if (!pMeasure || !pEvent->GetNext(false, false))
        return nullptr;
    // Order keys count bars in their upper 32 bits. The bar limit below only bounds the search;
    // the final key comparison is the exact one, so a note late in the second bar on can be found
    // and still be refused.
    const std::int64_t nOwnKey = pEvent->GetOrderKey();
    const int nLastBar = pMeasure->GetIndex() + 2;
    CNoteChunk* pBest = nullptr;
    std::int64_t nBestKey = 0;
    // The own voice is tried first. As a later candidate must have a strictly smaller key, the own
    // voice wins when several chords stand at the same event, and meeting it again among 0-3
    // changes nothing.
    for (int nVoice : {m_pStem->GetVoice(), 0, 1, 2, 3}) {
        auto* pStem = dynamic_cast<CStemChunk*>(noteedits::NextInVoice(*pEvent, nVoice, nLastBar));
        if (!pStem || pStem->GetTag() != EnfTag("stem") || !pStem->GetVerticalEvent())
            continue;
        CNoteChunk* pCandidate = pStem->FindNoteByPosition(m_nPosition);
        const std::int64_t nKey = pStem->GetVerticalEvent()->GetOrderKey();
        if (pCandidate && (!pBest || nKey < nBestKey)) {
            pBest = pCandidate;
            nBestKey = nKey;
        }
    }
    // Only the nearest match is judged. If it already has an incoming tie, no farther note is
    // tried in its place.
    if (!pBest || pBest->GetTie(kTieIncoming) || nBestKey - nOwnKey > noteedits::kTieReach)
        return nullptr;
    return pBest;
}

bool CNoteChunk::CanTieToNext() const
{
    // FindTieTarget checks the target's incoming side only, so this note's own outgoing side is
    // tested here.
    return !GetTie(kTieOutgoing) && FindTieTarget() != nullptr;
}

CNoteChunk* CNoteChunk::FindTieSource() const
{
    CVerticalEventChunk* pEvent = GetVerticalEvent();
    const CMeasureChunk* pPrevious = pEvent ? pEvent->GetPrevious(false, false) : nullptr;
    if (!pPrevious)
        return nullptr;
    for (int nVoice = 0; nVoice < kVoiceSlots; ++nVoice) {
        // The previous duration element of the voice before the event.
        CDurationChunk* pChunk = nullptr;
        // Walks back to the voice's nearest element, however far away it is; the test after the
        // loop then accepts it only when it stands in the event directly before this one.
        for (CMeasureChunk* p = pEvent->GetPrevious(false, false); p && !pChunk;) {
            auto* pBefore = dynamic_cast<CVerticalEventChunk*>(p);
            if (!pBefore)
                break;
            pChunk = pBefore->GetVoiceChunk(nVoice);
            p = pBefore->GetPrevious(false, false);
        }
        auto* pStem = dynamic_cast<CStemChunk*>(pChunk);
        if (!pStem || pStem->GetTag() != EnfTag("stem") || pStem->GetVerticalEvent() != pPrevious)
            continue;
        // The first voice with a note at this position decides. If that note is already tied
        // onward the answer is null, and the remaining voices are not tried.
        if (CNoteChunk* pSource = pStem->FindNoteByPosition(m_nPosition))
            return pSource->GetTie(kTieOutgoing) ? nullptr : pSource;
    }
    return nullptr;
}

CLongChunkData* CNoteChunk::TieToNext(EditTransaction* pTransaction, bool bHidden)
{
    CNoteChunk* pTarget = FindTieTarget();
    return pTarget ? TieToNote(pTransaction, pTarget, bHidden) : nullptr;
}

// The caller chooses the side of the bend here, while TieToNext leaves that choice to TieToNote.
void CNoteChunk::CreateTieToNext(EditTransaction* pTransaction, bool bHidden, bool bBelow)
{
    if (CNoteChunk* pTarget = FindTieTarget())
        CreateTie(pTransaction, pTarget, bHidden, bBelow);
}

void CNoteChunk::DeleteTie(EditTransaction* pTransaction)
{
    if (CLongChunkData* pTie = GetTie(kTieOutgoing))
        pTie->Delete(pTransaction, 0);
}

// --- glissandi ------------------------------------------------------------------------------------

CNoteChunk* CNoteChunk::FindGlissandoTarget() const
{
    CVerticalEventChunk* pEvent = GetVerticalEvent();
    if (!pEvent || !m_pStem)
        return nullptr;
    // The largest int as last bar lifts the limit, so unlike a tie a glissando may reach any later
    // bar.
    auto* pNext = dynamic_cast<CStemChunk*>(noteedits::NextInVoice(*pEvent, m_pStem->GetVoice(), 0x7FFFFFFF));
    if (!pNext || pNext->GetTag() != EnfTag("stem"))
        return nullptr;
    return pNext->GetNoteAt(m_pStem->IndexOfNote(this));
}

void CNoteChunk::InsertGlissando(EditTransaction* pTransaction)
{
    CNoteChunk* pTarget = FindGlissandoTarget();
    CMeasure* pMeasure = m_pStem ? m_pStem->GetMeasure() : nullptr;
    CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    // Tested before the undo group is opened, so a call without a target leaves no empty group
    // behind.
    if (!pTarget || !pStaff)
        return;
    {
        ScopedEditGroup group(pTransaction, kUndoInsertGlissando);
        // The id is taken first because the new data is fetched by it below, whichever of the two
        // ways created it.
        const std::uint32_t nId = NewChunkId(pTransaction, pMeasure);
        const std::uint32_t tag = EnfTag("gli-");
        if (noteedits::IsRecording(pTransaction))
            pTransaction->Perform(new COpLongChunkCreate(pStaff, tag, nId, 0));
        else
            CreateLongChunkData(pStaff, tag, nId, 0);
        CLongChunkData* pGlissando = pStaff->FindLongChunkData(nId);
        if (!pGlissando)
            return;
        // The first note associated becomes the start note.
        pGlissando->AddMember(pTransaction, this);
        pGlissando->AddMember(pTransaction, pTarget);
    }
    // Runs after the block has closed the undo group, once both notes belong to the glissando.
    pStaff->Refresh();
    pStaff->LayoutLongChunks();
}

void CNoteChunk::DeleteGlissando(EditTransaction* pTransaction)
{
    if (CLongChunkData* pGlissando = GetTie(kGlissandoOutgoing))
        pGlissando->Delete(pTransaction, 0);
}

// --- dragging -------------------------------------------------------------------------------------

void CNoteBaseChunk::MoveByHandle(DisplayItem& item, int position, int finePosition, EditTransaction* pTransaction)
{
    DragElementByItem(*this, item, position, finePosition, pTransaction);
}

void CNoteChunk::DragTo(ChunkDragState& drag, int, int y, EditTransaction* pTransaction)
{
    if (drag.mode != kNoteDragMode || !m_pStem)
        return;
    // The drag gives y in 1/256 of a position, staff bits included, so 0x600 becomes position 6.
    const std::uint32_t nNew = static_cast<std::uint32_t>(y) >> 8;
    const std::uint32_t nOld = m_nPosition;
    // Dragging a selected note moves the selected voices in all measures of the row by the same
    // steps. This branch changes no single head itself and plays no preview.
    if (IsSelected()) {
        const int nSteps = static_cast<int>(nNew & kPositionWithoutStaffMask) - static_cast<int>(nOld & kPositionWithoutStaffMask);
        const std::int32_t nNewCode = static_cast<std::int32_t>(nNew) & kStaffCodeMask;
        const std::int32_t nOldCode = static_cast<std::int32_t>(nOld) & kStaffCodeMask;
        // Only the direction of the staff change counts: a smaller staff code gives 1, a larger
        // one -1, an equal one 0.
        const int nStaffDelta = nNewCode < nOldCode ? 1 : (nNewCode > nOldCode ? -1 : 0);
        for (CMeasure* pMeasure : drag.rowMeasures) {
            if (!pMeasure)
                continue;
            // Loops over a copy of the chunk list, so a move that adds or removes chunks in the
            // measure cannot upset the iteration.
            for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(pMeasure->GetChunks())) {
                if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
                    pEvent->MoveSelectedVoices(pTransaction, nSteps, nStaffDelta);
            }
        }
        return;
    }
    // Keeps the stem the drag began on, as the position change may alter m_pStem.
    CStemChunk* pStem = m_pStem;
    ChangePosition(pTransaction, nNew, false);
    pStem->UpdateVoiceForPosition(pTransaction, nOld, nNew);
    pStem->UpdateSlurDirections(pTransaction);
    // ChangePosition has flushed once already; this covers what the voice and slur updates left
    // pending since.
    if (CMidiNote* pMidiNote = GetMidiNote())
        pMidiNote->FlushPendingUpdates();
    // Movement within one position stays silent; the note sounds only when it reaches another.
    if (nNew != nOld)
        PreviewSound();
}

// --- deleting -------------------------------------------------------------------------------------

bool CNoteChunk::Delete(EditTransaction* pTransaction)
{
    return DeleteAt(pTransaction, nullptr);
}

bool CNoteChunk::DeleteAt(EditTransaction* pTransaction, const ChunkHitRect* pRect)
{
    // A click on the accidental keeps the note, and SetAccidental opens its own undo group for the
    // change.
    if (noteedits::InAccidentalArea(pRect)) {
        SetAccidental(pTransaction, 0);
        return true;
    }
    ScopedEditGroup group(pTransaction, kUndoDeleteNotehead);
    const bool bRecording = noteedits::IsRecording(pTransaction);
    // Undo runs backwards: the note comes back first, then these steps restore its values one by
    // one. They therefore have to be recorded before COpNoteDel.
    if (bRecording) {
        // Back to the values of a new note first, so that undoing the
        // deletion gives them back.
        if (CLongChunkData* pOut = GetTie(kGlissandoOutgoing))
            pOut->Delete(pTransaction, 0);
        if (CLongChunkData* pIn = GetTie(kGlissandoIncoming))
            pIn->Delete(pTransaction, 0);
        SetAccidental(pTransaction, 0);
        SetVelocity(pTransaction, 0);
        ChangeNoteParameter(pTransaction, 0);
        ChangePosition(pTransaction, m_nPosition, false);
    }
    // Ties go in both modes and before the note, while it still exists and can answer GetTie.
    if (CLongChunkData* pIn = GetTie(kTieIncoming))
        pIn->Delete(pTransaction, 0);
    if (CLongChunkData* pOut = GetTie(kTieOutgoing))
        pOut->Delete(pTransaction, 0);
    if (bRecording)
        return pTransaction->Perform(new COpNoteDel(this));
    // Destroys this note, so no member may be touched after it.
    DeleteNow();
    return true;
}

// --- palette answers ------------------------------------------------------------------------------

bool CNoteChunk::CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    const bool bAccidental = noteedits::InAccidentalArea(pRect);
    // A forced query is answered by the area alone; tool and edit flags play no part.
    if (bForce)
        return bAccidental;
    // Relies on the accidental tools having consecutive ids from kNoteToolSharp to
    // kNoteToolNatural.
    const bool bAccidentalTool = nToolId >= kNoteToolSharp && nToolId <= kNoteToolNatural;
    // The modes are flags and may be combined. A tool this block does not answer falls through to
    // the delete and properties tests.
    if (nEditFlags & kToolModeInsert) {
        if (bAccidentalTool)
            return true;
        if (nToolId == kNoteToolTie)
            return !GetTie(kTieOutgoing) && FindTieTarget() != nullptr;
        if (nToolId == kNoteToolGlissando)
            return !GetTie(kGlissandoOutgoing) && FindGlissandoTarget() != nullptr;
        if (nToolId == kToolArpeggio)
            return GetVerticalEvent() && !GetVerticalEvent()->GetArpeggio();
    }
    if (nEditFlags & kToolModeDelete) {
        if (nToolId == 0)
            return bAccidental;
        if (nToolId == kStemToolCluster || bAccidentalTool)
            return true;
        if (nToolId == kNoteToolTie)
            return GetTie(kTieOutgoing) != nullptr;
        if (nToolId == kNoteToolGlissando)
            return GetTie(kGlissandoOutgoing) != nullptr;
    }
    if (nEditFlags & kToolModeProperties)
        return true;
    return (nEditFlags & kToolModeInsert) && (nEditFlags & kToolModeHiddenShown) && nToolId == 0;
}

int CNoteChunk::GetKindTool(const ChunkHitRect* pRect)
{
    if (noteedits::InAccidentalArea(pRect)) {
        // The parentheses flag is masked out, so a bracketed sharp still answers kNoteToolSharp;
        // GetBeamTool reports the parentheses separately. A code not listed falls back to the
        // stem's answer.
        switch (m_nAccidental & ~kAccidentalParentheses) {
        case kAccidentalNatural:
            return kNoteToolNatural;
        case kAccidentalFlat:
            return kNoteToolFlat;
        case kAccidentalDoubleFlat:
            return kNoteToolDoubleFlat;
        case kAccidentalSharp:
            return kNoteToolSharp;
        case kAccidentalDoubleSharp:
            return kNoteToolDoubleSharp;
        default:
            break;
        }
    }
    return m_pStem ? m_pStem->GetKindTool(pRect) : 0;
}

int CNoteChunk::GetBeamTool(const ChunkHitRect* pRect)
{
    if (noteedits::InAccidentalArea(pRect) && (m_nAccidental & kAccidentalParentheses))
        return kNoteToolParenthesis;
    return m_pStem ? m_pStem->GetBeamTool(pRect) : 0;
}

int CNoteChunk::GetGraceTool(const ChunkHitRect* pRect)
{
    if (noteedits::InAccidentalArea(pRect))
        return 0;
    return m_pStem ? m_pStem->GetGraceTool(pRect) : 0;
}

int CNoteChunk::GetDotTool(const ChunkHitRect* pRect)
{
    if (noteedits::InAccidentalArea(pRect))
        return 0;
    return m_pStem ? m_pStem->GetDotTool(pRect) : 0;
}

int CNoteChunk::GetHeadTool(const ChunkHitRect* pRect)
{
    if (noteedits::InAccidentalArea(pRect))
        return 0;
    const int nShape = GetHeadShape();
    // Shapes 0 to 5 map to consecutive tool ids, so shape 3 answers kNoteToolHeadShapeFirst + 3.
    // Any other shape gives 0.
    return nShape >= 0 && nShape < noteedits::kHeadShapeTools ? kNoteToolHeadShapeFirst + nShape : 0;
}

// --- pasting --------------------------------------------------------------------------------------

CNoteChunk* CNoteChunk::PasteInto(CStemChunk* pStem, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                                  bool bRespell)
{
    if (!pStem)
        return nullptr;
    std::uint32_t p = m_nPosition;
    const std::int32_t nCode = static_cast<std::int32_t>(p) & kStaffCodeMask;
    CMeasure* pMeasure = pStem->GetMeasure();
    // A note written on the neighbouring staff keeps that staff only if the target measure has
    // such a neighbour. Otherwise it moves to the own staff at the same bare position.
    const bool bNoAbove = nCode == kStaffCodeAbove && (!pMeasure || !pMeasure->GetMeasureAbove(true));
    const bool bNoBelow = nCode == kStaffCodeBelow && (!pMeasure || !pMeasure->GetMeasureBelow(true));
    if (bNoAbove || bNoBelow)
        p = (p & kPositionWithoutStaffMask) | static_cast<std::uint32_t>(kStaffCodeOwn);
    auto* pCopy = dynamic_cast<CNoteChunk*>(InsertNote(pTransaction, pStem, p));
    if (!pCopy)
        return nullptr;
    associations.Register(GetId(), pCopy);
    // Copies the stored velocity, not the result of GetVelocity, which is already scaled by the
    // dynamic and would be scaled again at the target.
    pCopy->SetVelocity(pTransaction, m_nVelocity);
    pCopy->ChangeNoteParameter(pTransaction, GetHeadShape());
    if (m_nAccidental != 0)
        pCopy->SetAccidental(pTransaction, m_nAccidental);
    if (bRespell) {
        pCopy->m_nStep = m_nStep;
        pCopy->m_nAlteration = m_nAlteration;
        // A negative step would index before the semitone table, so it is raised to 0.
        const std::int64_t nStep = std::max(0, m_nStep);
        // Step 38 with alteration 1 gives 5 + 1 + 12 * 5 = 66, or 78 under an ottava shift of 1.
        // SetToMidiPitch takes the same shift out again before spelling.
        const std::int64_t nPitch = noteedits::kSemitones[nStep % 7] + m_nAlteration + 12 * (nStep / 7)
                                    + 12LL * pStem->GetOttavaShift();
        pCopy->ChangePitch(static_cast<int>(std::clamp<std::int64_t>(nPitch, 0, 127)), pTransaction);
    }
    return pCopy;
}

} // namespace bv

namespace bv {

// --- what an edit of the MIDI note asks of its head ---------------------------------------

void CNoteBaseChunk::ChangeMidiKey(EditTransaction* pTransaction, int nKey)
{
    // The key is held to the MIDI range 0-127. A head goes through SetToMidiPitch because
    // ChangePitch would end by setting the key of the MIDI note again.
    const int nClamped = std::clamp(nKey, 0, 127);
    if (auto* pHead = dynamic_cast<CNoteChunk*>(this))
        pHead->SetToMidiPitch(nClamped, pTransaction);
    else if (auto* pTab = dynamic_cast<CTabulatureNoteChunk*>(this))
        pTab->ChangePitch(nClamped, pTransaction);
}

void CNoteBaseChunk::ChangeTiedVelocity(EditTransaction* pTransaction, int nVelocity)
{
    // The chain from its first head; a looping chain of a damaged file
    // stops at a head met before.
    std::vector<CNoteBaseChunk*> visited;
    CNoteBaseChunk* pFirst = this;
    while (pFirst->GetTiedPrevious() && std::find(visited.begin(), visited.end(), pFirst) == visited.end()) {
        visited.push_back(pFirst);
        pFirst = pFirst->GetTiedPrevious();
    }
    // The list must be emptied, or the second walk would stop at the first head the backward walk
    // had recorded.
    visited.clear();
    for (CNoteBaseChunk* pNote = pFirst; pNote && std::find(visited.begin(), visited.end(), pNote) == visited.end();
         pNote = pNote->GetTiedNext()) {
        visited.push_back(pNote);
        // Each head undoes its own dynamic, so stored values may differ along the chain: a played
        // 60 is stored as 60 at volume 85 but as 100 at volume 51, since 100 * 51 / 85 = 60.
        pNote->SetPlayedVelocity(pTransaction, nVelocity);
    }
}

void CNoteBaseChunk::ChangeNoteVoice(EditTransaction* pTransaction, int nVoice)
{
    CDurationChunk* pStem = GetStem();
    CVerticalEventChunk* pEvent = pStem ? pStem->GetVerticalEvent() : nullptr;
    if (!pEvent || nVoice < 0 || nVoice >= kVoiceSlots || pStem->GetVoice() == nVoice)
        return;
    CDurationChunk* pTarget = pEvent->GetVoiceChunk(nVoice);
    // A free slot gets a stem of the same duration kind, and its dots are then matched too.
    // Without stem services there is no target and the note stays.
    if (!pTarget) {
        IMeasureStemServices* pServices = GetMeasureStemServices();
        pTarget = pServices ? pServices->EnsureStem(pTransaction, pEvent, nVoice, pStem->GetDurationKind(),
                                                    pStem->GetTag() != EnfTag("stem"))
                            : nullptr;
        if (pTarget && pTarget->GetDots() != pStem->GetDots())
            pTarget->SetDots(pTransaction, pStem->GetDots(), false);
    }
    // Applies to found and new stems alike: tag, duration kind and dots must all agree, or joining
    // the target would change the note's length. A dotted chord does not join an undotted one of
    // the same kind.
    if (!pTarget || pTarget->GetTag() != pStem->GetTag() || pTarget->GetDurationKind() != pStem->GetDurationKind() ||
        pTarget->GetDots() != pStem->GetDots())
        return;
    ChangeStem(pTransaction, pTarget);
    if (CMeasure* pMeasure = pTarget->GetMeasure())
        pMeasure->Relayout(pTransaction);
}

} // namespace bv
