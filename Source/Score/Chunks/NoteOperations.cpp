// Note-head insertion, deletion and parameter changes, and the stem calls a
// measure's inserts by duration code and its voice analysis make.
#include "Score/Chunks/NoteOperations.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TabNoteChunk.h"
#include "Score/Chunks/TabStemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/MeasureStemSeam.h"

namespace bv {

namespace noteops {

// A null transaction counts as not recording, so callers can pass null and take the direct path,
// where no operation is created.
bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// The value an undo gives back. The velocity parameter answers the played
// velocity (scaled by the dynamic and the grace factor) but stores the
// note's own one, so its undo restores the stored value.
int RestoreValue(const CNoteBaseChunk* pNote, int nIndex)
{
    // Without a note there is nothing to restore; 0 only fills the field, since an operation built
    // on a null note has no note to apply it to.
    if (!pNote)
        return 0;
    return nIndex == kNoteParamVelocity ? pNote->GetStoredVelocity() : pNote->GetParam(nIndex);
}

// With fixed MIDI channels the first instrument of the new note's track
// without the mark gets it (answered for the undo).
void MarkFixedChannel(CNoteBaseChunk* pNote, CMidiInstrument** ppInstrument)
{
    // Each link from the note to its MIDI model may be null. In that case nothing is marked and
    // *ppInstrument keeps its value, so the caller has to clear it beforehand.
    CMidiNote* pMidiNote = pNote ? pNote->GetMidiNote() : nullptr;
    CMidi* pMidi = pMidiNote ? pMidiNote->GetMidi() : nullptr;
    CMidiTrack* pTrack = pMidiNote ? pMidiNote->GetTrack() : nullptr;
    if (pMidi && pMidi->GetFixedChannels() && pTrack) {
        for (const auto& use : pTrack->GetInstrumentUses()) {
            // Instruments that already carry the mark are skipped and not reported, so an undo
            // cannot take away a mark that an earlier note set.
            if (use.first && !use.first->IsFixedChannel()) {
                use.first->SetFixedChannel(true);
                if (ppInstrument)
                    *ppInstrument = use.first;
                break;
            }
        }
    }
}

// The result is kept as an id, not a pointer, so an operation can look the instrument up again
// later. -1 stands for none, and FindInstrument turns any negative id back into null.
int InstrumentId(const CMidiInstrument* pInstrument)
{
    return pInstrument ? pInstrument->GetId() : -1;
}

// The instrument with the id in the note's MIDI model; null without one.
CMidiInstrument* FindInstrument(const CNoteBaseChunk* pNote, int nId)
{
    if (nId < 0 || !pNote)
        return nullptr;
    CMidiNote* pMidiNote = pNote->GetMidiNote();
    CMidi* pMidi = pMidiNote ? pMidiNote->GetMidi() : nullptr;
    MidiInstrumentList* pList = pMidi ? pMidi->GetInstrumentList() : nullptr;
    return pList ? pList->FindById(nId) : nullptr;
}

// Describes a note by ids alone. Clearing m_bResolved makes the next use look the objects up from
// these ids instead of relying on pointers that were not filled in.
void SetNoteIds(ScoreOpPath& path, UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId,
                std::uint32_t nEventId, std::uint32_t nStemId, std::uint32_t nNoteId)
{
    path.SetIds(nPartId, nSystemId, nStaffId, nMeasureId, nEventId);
    path.m_ids[SCOREPATH_CHUNK2] = nStemId;
    path.m_ids[SCOREPATH_CHUNK3] = nNoteId;
    path.m_bResolved = false;
}

} // namespace noteops

// The output is cleared first because MarkFixedChannel writes it only when it sets a mark. With a
// null ppInstrument the mark is still set, but the caller does not learn which instrument got it.
CNoteBaseChunk* CStemChunk::AddNewNote(std::uint32_t nId, CMidiInstrument** ppInstrument)
{
    CStemChunk* pStem = this;
    if (ppInstrument)
        *ppInstrument = nullptr;
    CNoteChunk* pNote = pStem->CreateNote(nId);
    noteops::MarkFixedChannel(pNote, ppInstrument);
    return pNote;
}

// Takes back the mark that the note's insertion set, then deletes the note. A null pInstrument
// leaves all marks alone. The caller must find the instrument beforehand, because FindInstrument
// reaches it through the note.
void CNoteBaseChunk::DeleteReleasingInstrument(CMidiInstrument* pInstrument)
{
    CNoteBaseChunk* pNote = this;
    if (pInstrument)
        pInstrument->SetFixedChannel(false);
    pNote->DeleteNow();
}

// --- COpNoteIns / COpNoteDel ---------------------------------------------------------------

COpNoteIns::COpNoteIns(CDurationChunk* pStem, std::uint32_t nNoteId)
{
    // The path's target is the stem. Only the id goes into the note slot, as there is no note
    // object until Execute creates it.
    SetTarget(pStem ? pStem->GetVerticalEvent() : nullptr, pStem);
    m_path.m_ids[SCOREPATH_CHUNK3] = nNoteId;
}

COpNoteIns::COpNoteIns(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId, std::uint32_t nEventId,
                       std::uint32_t nStemId, std::uint32_t nNoteId)
{
    noteops::SetNoteIds(m_path, nPartId, nSystemId, nStaffId, nMeasureId, nEventId, nStemId, nNoteId);
    // Depth 2 ends the path at the stem; the note of slot 3 does not exist yet and could not be
    // resolved.
    m_nChunkDepth = 2;
}

// Execute stores the id of the instrument it marked, so the inverse has to be made after it has
// run to release the right one. The depth grows to 3 because the deletion must find the note
// itself.
COperation* COpNoteIns::CreateInverse()
{
    auto* pInverse = new COpNoteDel();
    CopyPathTo(pInverse);
    pInverse->m_nChunkDepth = 3;
    pInverse->m_nInstrumentId = m_nInstrumentId;
    return pInverse;
}

bool COpNoteIns::Execute()
{
    CDurationChunk* pChunk = ResolvedChunk();
    const std::uint32_t nId = m_path.m_ids[SCOREPATH_CHUNK3];
    // An id in use would give the stem two notes under one id.
    if (!pChunk || nId == 0 || pChunk->FindChildById(nId))
        return false;
    CMidiInstrument* pMarked = nullptr;
    CNoteBaseChunk* pNote = nullptr;
    // Tablature stems create the note here and need the mark set separately; CStemChunk does both
    // in AddNewNote. For any other chunk pNote stays null and the operation fails.
    if (auto* pTab = dynamic_cast<CTabulatureStemChunk*>(pChunk)) {
        pNote = pTab->CreateNote(nId);
        noteops::MarkFixedChannel(pNote, &pMarked);
    } else if (auto* pStem = ChunkCast<CStemChunk>(pChunk)) {
        pNote = pStem->AddNewNote(nId, &pMarked);
    }
    // Rewritten on every run: if this run marked nothing, -1 is stored and the inverse clears no
    // mark.
    m_nInstrumentId = noteops::InstrumentId(pMarked);
    return pNote != nullptr;
}

COpNoteDel::COpNoteDel(CNoteBaseChunk* pNote)
{
    CDurationChunk* pStem = pNote ? pNote->GetStem() : nullptr;
    SetTarget(pStem ? pStem->GetVerticalEvent() : nullptr, pStem);
    SetObjectAt(SCOREPATH_CHUNK3, pNote);
    m_nChunkDepth = 3;
}

// nInstrumentId names the instrument whose fixed-channel mark goes away with the note; a negative
// id releases none.
COpNoteDel::COpNoteDel(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId, std::uint32_t nEventId,
                       std::uint32_t nStemId, std::uint32_t nNoteId, int nInstrumentId)
    : m_nInstrumentId(nInstrumentId)
{
    noteops::SetNoteIds(m_path, nPartId, nSystemId, nStaffId, nMeasureId, nEventId, nStemId, nNoteId);
    m_nChunkDepth = 3;
}

// The path keeps the note id, so the note comes back under the same id and other operations that
// name it by id can find it again. Depth 2 is needed because the note is gone when the inverse
// runs.
COperation* COpNoteDel::CreateInverse()
{
    auto* pInverse = new COpNoteIns();
    CopyPathTo(pInverse);
    pInverse->m_nChunkDepth = 2;
    return pInverse;
}

bool COpNoteDel::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pNote = dynamic_cast<CNoteBaseChunk*>(m_path.m_objects[SCOREPATH_CHUNK3]);
    if (!pNote)
        return false;
    // The path still points at the note about to be deleted. Dropping the flag forces a new lookup
    // by id before the path is used again.
    m_path.m_bResolved = false;
    // The instrument lookup is an argument, so it finishes before the call deletes the note it
    // goes through.
    pNote->DeleteReleasingInstrument(noteops::FindInstrument(pNote, m_nInstrumentId));
    return true;
}

// --- COpNoteParam --------------------------------------------------------------------------

COpNoteParam::COpNoteParam(CNoteBaseChunk* pNote, int nIndex, int nValue)
    : CVoiceChunkOperation(OPMERGE_NOTE_PARAM), m_nNew(nValue), m_nOld(noteops::RestoreValue(pNote, nIndex)),
      m_nIndex(nIndex)
{
    // The old value was already read in the initializer list, so the operation must be built
    // before the note is changed.
    CDurationChunk* pStem = pNote ? pNote->GetStem() : nullptr;
    SetTarget(pStem ? pStem->GetVerticalEvent() : nullptr, pStem);
    SetObjectAt(SCOREPATH_CHUNK3, pNote);
    m_nChunkDepth = 3;
}

// Swaps the two values: a change from 3 to 5 gives an inverse from 5 to 3 on the same parameter.
COperation* COpNoteParam::CreateInverse()
{
    auto* pInverse = new COpNoteParam();
    CopyPathTo(pInverse);
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    pInverse->m_nIndex = m_nIndex;
    return pInverse;
}

bool COpNoteParam::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pNote = dynamic_cast<CNoteBaseChunk*>(m_path.m_objects[SCOREPATH_CHUNK3]);
    if (!pNote)
        return false;
    pNote->SetParam(m_nIndex, m_nNew);
    return true;
}

// Two changes merge only if they concern the same parameter of the same note and the later one
// starts where this one ended. 60 to 62 followed by 62 to 65 can merge; 60 to 62 followed by 64 to
// 65 cannot.
bool COpNoteParam::CanMerge(COperation* pLater)
{
    auto* pParam = dynamic_cast<COpNoteParam*>(pLater);
    return pParam && pParam->m_nIndex == m_nIndex && SameTarget(pParam) && pParam->m_nOld == m_nNew;
}

// Keeps m_nOld and takes over the later new value, so 60 to 62 and 62 to 65 become 60 to 65. On
// success the later operation is deleted here and the caller must not touch it; on false it still
// belongs to the caller. Only the type is checked, so ask CanMerge first.
bool COpNoteParam::Merge(COperation* pLater)
{
    auto* pParam = dynamic_cast<COpNoteParam*>(pLater);
    if (!pParam)
        return false;
    m_nNew = pParam->m_nNew;
    delete pParam;
    return true;
}

// --- COpNoteHeadChgStem ----------------------------------------------------------------------

void CNoteBaseChunk::MoveToOtherStem(CDurationChunk* pDestination)
{
    CNoteBaseChunk* pNote = this;
    // A null destination or the stem the note is already in changes nothing.
    if (!pDestination || pNote->GetStem() == pDestination)
        return;
    // The old stem lets go of the note first, while GetStem still answers it.
    if (CDurationChunk* pStem = pNote->GetStem())
        pStem->RemoveNote(pNote);
    pNote->MoveToStem(pDestination);
}

COpNoteHeadChgStem::COpNoteHeadChgStem(CNoteBaseChunk* pNote, CDurationChunk* pDestination)
{
    CDurationChunk* pStem = pNote ? pNote->GetStem() : nullptr;
    SetTarget(pStem ? pStem->GetVerticalEvent() : nullptr, pStem);
    SetObjectAt(SCOREPATH_CHUNK3, pNote);
    m_nChunkDepth = 3;
    // The note's own path is saved and put back at the end, so building the destination path
    // cannot alter where the note is looked up.
    const ScoreOpPath own = m_path;
    CVerticalEventChunk* pEvent = pDestination ? pDestination->GetVerticalEvent() : nullptr;
    SetPathFromMeasure(pEvent ? pEvent->GetMeasure() : nullptr, m_destination.m_ids, m_destination.m_objects);
    m_destination.m_ids[SCOREPATH_CHUNK1] = pEvent ? pEvent->GetId() : 0;
    m_destination.m_objects[SCOREPATH_CHUNK1] = pEvent;
    m_destination.m_ids[SCOREPATH_CHUNK2] = pDestination ? pDestination->GetId() : 0;
    m_destination.m_objects[SCOREPATH_CHUNK2] = pDestination;
    m_path = own;
}

COperation* COpNoteHeadChgStem::CreateInverse()
{
    auto* pInverse = new COpNoteHeadChgStem();
    CopyPathTo(pInverse);
    // The note is found in the destination stem from now on.
    for (int i = 0; i <= SCOREPATH_CHUNK2; ++i) {
        // Only ids are exchanged, down to the stem; the note id stays in slot 3. If note 9 moved
        // from stem 4 to stem 7, the inverse looks for note 9 in stem 7 and has stem 4 as its
        // destination.
        pInverse->m_path.m_ids[i] = m_destination.m_ids[i];
        pInverse->m_destination.m_ids[i] = m_path.m_ids[i];
    }
    return pInverse;
}

// The operation holds two paths, and both must be looked up again after a reset.
void COpNoteHeadChgStem::ResetResolved()
{
    CVoiceChunkOperation::ResetResolved();
    m_destination.m_bResolved = false;
}

bool COpNoteHeadChgStem::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pNote = dynamic_cast<CNoteBaseChunk*>(m_path.m_objects[SCOREPATH_CHUNK3]);
    if (!pNote)
        return false;
    // The destination path ends at a stem and has no note in slot 3, so the depth is lowered to 2
    // for this lookup and then restored for the note's own path.
    const int nDepth = m_nChunkDepth;
    m_nChunkDepth = 2;
    const bool bFound = ResolvePath(m_pRoot, m_destination.m_ids, m_destination.m_objects);
    m_nChunkDepth = nDepth;
    auto* pDestination = bFound ? dynamic_cast<CDurationChunk*>(m_destination.m_objects[SCOREPATH_CHUNK2]) : nullptr;
    if (!pDestination)
        return false;
    // After the move the note no longer lies under the stem this path names, so the resolved
    // objects must not be reused.
    m_path.m_bResolved = false;
    pNote->MoveToOtherStem(pDestination);
    return pNote->GetStem() == pDestination;
}

CNoteBaseChunk* InsertNote(EditTransaction* pTransaction, CStemChunk* pStem, std::uint32_t nPosition)
{
    if (!pStem)
        return nullptr;
    CMeasure* pMeasure = pStem->GetMeasure();
    UINT* pCounter = pMeasure ? pMeasure->GetIdCounter() : nullptr;
    // A transaction hands out the id even when it is not recording. Without one the measure's
    // counter is raised first and then used, so a counter at 41 gives 42. 0 means no id could be
    // had, and nothing is inserted.
    const std::uint32_t nId = pTransaction ? pTransaction->NewObjectId() : (pCounter ? ++*pCounter : 0);
    if (nId == 0)
        return nullptr;
    if (noteops::IsRecording(pTransaction)) {
        if (!pTransaction->Perform(new COpNoteIns(pStem, nId)))
            return nullptr;
    } else {
        pStem->AddNewNote(nId, nullptr);
    }
    // Perform only tells whether it succeeded, so both branches find the new note by its id.
    auto* pNote = dynamic_cast<CNoteChunk*>(pStem->FindChildById(nId));
    // The position is a separate change made after the insertion, through the same transaction.
    if (pNote)
        pNote->ChangePosition(pTransaction, nPosition, false);
    return pNote;
}

// --- the stem calls of the measure ---------------------------------------------------------

namespace noteops {

class StemServices : public IMeasureStemServices
{
public:
    CDurationChunk* EnsureStem(EditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nVoice, int nKind,
                               bool bTablature) override
    {
        if (bTablature)
            return EnsureTabStem(pTransaction, pEvent, nVoice, nKind);
        if (!pEvent)
            return nullptr;
        // Only a rest gives way to the new stem. A voice that holds any other chunk, an existing
        // stem included, is left as it is and the answer is null.
        if (CDurationChunk* pOld = pEvent->GetVoiceChunk(nVoice)) {
            if (pOld->GetTag() != EnfTag("rest"))
                return nullptr;
            pOld->Delete(pTransaction);
        }
        const std::uint32_t nId = pTransaction ? pTransaction->NewObjectId() : 0;
        int nSlot = nVoice;
        if (IsRecording(pTransaction)) {
            if (!pTransaction->Perform(new COpStemIns(pEvent, nVoice, EnfTag("stem"), nKind, nId)))
                return nullptr;
        } else if (!pEvent->AddNewDurationChunk(nSlot, EnfTag("stem"), nKind, nId)) {
            return nullptr;
        }
        // The stem is fetched back through its voice, and the tag is checked so that no other kind
        // of chunk is answered.
        CDurationChunk* pStem = pEvent->GetVoiceChunk(nVoice);
        return pStem && pStem->GetTag() == EnfTag("stem") ? pStem : nullptr;
    }

    CChunk* InsertNote(EditTransaction* pTransaction, CDurationChunk* pStem, std::int32_t nPitch,
                       bool bTablature) override
    {
        if (bTablature)
            return InsertTabNote(pTransaction, dynamic_cast<CTabulatureStemChunk*>(pStem), nPitch);
        auto* pOwn = ChunkCast<CStemChunk>(pStem);
        if (!pOwn)
            return nullptr;
        // The bv:: is needed because this method's own name hides the free function. The cast
        // keeps the bits of a negative pitch: -1 is passed on as 4294967295.
        return bv::InsertNote(pTransaction, pOwn, static_cast<std::uint32_t>(nPitch));
    }

    const CLongChunkData* GetTremolo(const CDurationChunk& stem) const override
    {
        const auto* pStem = ChunkCast<const CStemChunk>(&stem);
        return pStem ? pStem->GetTremolo() : nullptr;
    }

    bool IsFirstInTremolo(const CDurationChunk& stem) const override
    {
        const auto* pStem = ChunkCast<const CStemChunk>(&stem);
        return pStem && pStem->IsFirstInTremolo();
    }

    const CDurationChunk* GetTiedFrom(const CDurationChunk& stem, bool& bTieGoesOn) const override
    {
        bTieGoesOn = false;
        const auto* pStem = ChunkCast<const CStemChunk>(&stem);
        const CStemChunk* pFrom = pStem ? pStem->GetTiedStem(0) : nullptr;
        // The tie counts as going on only if the earlier stem's link 1 leads back to this very
        // stem; a link in one direction alone leaves it false.
        if (pFrom)
            bTieGoesOn = pFrom->GetTiedStem(1) == pStem;
        return pFrom;
    }

    void RefreshMidiVelocity(CDurationChunk& chunk) override
    {
        if (auto* pStem = ChunkCast<CStemChunk>(&chunk)) {
            for (CNoteChunk* pNote : pStem->GetNotes()) {
                if (CMidiNote* pMidiNote = pNote->GetMidiNote()) {
                    // The same velocity is written as on and off velocity. Notes without a MIDI
                    // note are skipped, and a chunk that is not a CStemChunk is left untouched.
                    const int nPlayed = pNote->GetVelocity();
                    pMidiNote->SetOnVelocity(nPlayed);
                    pMidiNote->SetOffVelocity(nPlayed);
                }
            }
        }
    }
};

} // namespace noteops

void RegisterMeasureStemServices()
{
    // Only a pointer is handed over, so the object has to outlive this call; being static, it
    // does. Calling again installs the same object.
    static noteops::StemServices services;
    SetMeasureStemServices(&services);
}

} // namespace bv
