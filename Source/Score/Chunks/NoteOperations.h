// Undoable operations on the note heads of a stem: insertion, deletion and
// parameters. The path names the vertical event (level 4), the stem (level
// 5) and the note (level 6).
#pragma once

#include "Score/Chunks/DurationOperations.h"

namespace bv {

class CMidiInstrument;
class CNoteBaseChunk;
class CStemChunk;

// The marked instrument is kept by its id (-1 for none) and looked up in
// the note's MIDI model when the mark is cleared, so that an instrument
// deleted and re-created between undo steps is never reached by pointer.
class COpNoteIns : public CVoiceChunkOperation
{
public:
    // A chord stem or a tablature stem.
    COpNoteIns(CDurationChunk* pStem, std::uint32_t nNoteId);
    // From recorded ids: the vertical event's measure path, the event, the
    // stem and the new note's id.
    COpNoteIns(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId, std::uint32_t nEventId,
               std::uint32_t nStemId, std::uint32_t nNoteId);
    COperation* CreateInverse() override;
    // A new note head with the id joins the stem; with fixed MIDI channels
    // the first instrument of its track without the mark gets it.
    bool Execute() override;
    int GetMarkedInstrumentId() const { return m_nInstrumentId; }

private:
    COpNoteIns() = default;
    int m_nInstrumentId = -1;
    friend class COpNoteDel;
};

class COpNoteDel : public CVoiceChunkOperation
{
public:
    explicit COpNoteDel(CNoteBaseChunk* pNote);
    // From recorded ids, with the id of the instrument whose mark the
    // deletion clears (-1 for none).
    COpNoteDel(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId, std::uint32_t nEventId,
               std::uint32_t nStemId, std::uint32_t nNoteId, int nInstrumentId = -1);
    COperation* CreateInverse() override;
    // Clears the mark of the instrument it holds (only the inverse of an
    // insertion holds one), then the note leaves its stem and is deleted.
    bool Execute() override;
    int GetMarkedInstrumentId() const { return m_nInstrumentId; }

private:
    COpNoteDel() = default;
    int m_nInstrumentId = -1;
    friend class COpNoteIns;
};

class COpNoteParam : public CVoiceChunkOperation
{
public:
    COpNoteParam(CNoteBaseChunk* pNote, int nIndex, int nValue);
    COperation* CreateInverse() override;
    bool Execute() override;
    // Merged only with a change of the same parameter.
    bool CanMerge(COperation* pLater) override;
    bool Merge(COperation* pLater) override;

private:
    COpNoteParam() : CVoiceChunkOperation(OPMERGE_NOTE_PARAM) {}
    int m_nNew = 0;
    int m_nOld = 0;
    int m_nIndex = 0;
};

// Moves a note head to another stem. The destination is a second path
// (vertical event at level 4, stem at level 5); the inverse exchanges the
// two paths and keeps the note's id.
class COpNoteHeadChgStem : public CVoiceChunkOperation
{
public:
    COpNoteHeadChgStem(CNoteBaseChunk* pNote, CDurationChunk* pDestination);
    COperation* CreateInverse() override;
    // The note leaves its stem (RemoveNote) and joins the destination
    // (MoveToStem); nothing when it already is there.
    bool Execute() override;
    void ResetResolved() override;

private:
    COpNoteHeadChgStem() = default;
    ScoreOpPath m_destination;
};

// The direct forms of the note atoms are members: CNoteBaseChunk::
// MoveToOtherStem, CStemChunk::AddNewNote and CNoteBaseChunk::
// DeleteReleasingInstrument.

// Inserts a note head (COpNoteIns when recording) and moves it to the
// position (CNoteChunk::ChangePosition); null when the stem takes none.
CNoteBaseChunk* InsertNote(EditTransaction* pTransaction, CStemChunk* pStem, std::uint32_t nPosition);

// Registers the stem calls that a measure's note inserts and voice analysis
// make (IMeasureStemServices).
void RegisterMeasureStemServices();

} // namespace bv
