/*
 * Keeps a tie's two note pointers in step with the notes' own tie links, and turns the pair into
 * one arc shared by the tie's pieces. After reading, Link binds the notes by stored id, and
 * DiscardIfIncomplete must follow to drop ties that are not whole. Edits go through AttachChunk
 * and DetachChunk, which end in SetNote, where the optional process-wide MIDI hook is also told.
 * Layout leaves insets and control points in the data record, and the pieces read them for hit
 * rectangles and for drawing, so pieces must exist before Layout and Layout must run before
 * drawing.
 */
#include "Score/Chunks/TieChunk.h"

#include "Score/Chunks/LongChunkOperations.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace bv {

namespace tiechunk {

const std::uint32_t kTagData = EnfTag("tie-");
const std::uint32_t kTagPiece = EnfTag("tie~");
const std::uint32_t kTagNote = EnfTag("note");
// Both insets are counted in line spaces; ComputeRowArc multiplies them by the row's spacing.
constexpr double kNearInset = 0.2;
constexpr double kFarInset = 1.2;

// Returns a reference so that SetTiedMidiNotes can write the pointer. It is null until a hook is
// installed, so users of it must test it first.
ITiedMidiNotes*& TiedMidiNotes()
{
    static ITiedMidiNotes* pTied = nullptr;
    return pTied;
}

// A null transaction counts as not recording, which sends callers down their direct path.
bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647.
std::int32_t ClampToInt(std::int64_t n)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

// Null for a missing note, an empty side or a span that is not a tie, so the chain walks need only
// one test to end.
CTieChunkData* TieOf(const CNoteChunk* pNote, int nSide)
{
    return pNote ? dynamic_cast<CTieChunkData*>(pNote->GetTie(nSide)) : nullptr;
}

// The cached row sums of a tie piece's rectangle: before in the low word,
// after in the high word, -1 when not computed.
constexpr std::uint64_t kSumsUnset = ~std::uint64_t(0);

// The step through the unsigned type brings a negative sum back whole: low word 0xFFFFFFFB reads
// as -5.
std::int32_t LowSum(std::uint64_t n)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(n & 0xFFFFFFFFu));
}

std::int32_t HighSum(std::uint64_t n)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(n >> 32));
}

// Each sum is made unsigned 32-bit before widening, or a negative before-sum would spread its sign
// over the high word. Before 5 and after 7 pack to 0x0000000700000005. Two sums of -1 equal the
// unset mark, which costs a fresh computation and nothing else.
std::uint64_t PackSums(std::int32_t nBefore, std::int32_t nAfter)
{
    return std::uint64_t(static_cast<std::uint32_t>(nBefore)) | (std::uint64_t(static_cast<std::uint32_t>(nAfter)) << 32);
}

bool RowHolds(const StaffRowLayout* pRow, const CMeasure* pMeasure)
{
    if (!pRow || !pMeasure)
        return false;
    const auto& measures = pRow->GetMeasures();
    return std::find(measures.begin(), measures.end(), pMeasure) != measures.end();
}

} // namespace tiechunk

// The caller keeps ownership of the hook and can restore the returned one later.
ITiedMidiNotes* SetTiedMidiNotes(ITiedMidiNotes* pTied)
{
    ITiedMidiNotes* pPrevious = tiechunk::TiedMidiNotes();
    tiechunk::TiedMidiNotes() = pTied;
    return pPrevious;
}

// --- CTieChunkData ------------------------------------------------------------------

CTieChunkData::CTieChunkData(std::uint32_t id) : CArcChunkData(tiechunk::kTagData, id) {}

CTieChunkData::~CTieChunkData()
{
    // The second note leaves first, so the MIDI unlink runs while the first note is still in
    // place.
    SetNote(1, nullptr);
    SetNote(0, nullptr);
}

CStemChunk* CTieChunkData::StemOf(const CNoteChunk* pNote)
{
    return pNote ? pNote->GetChordStem() : nullptr;
}

bool CTieChunkData::IsChanged() const
{
    return m_pFirst && m_pSecond && m_pFirst->IsChanged() && m_pSecond->IsChanged();
}

// The flag records whether both notes were selected just now, but the answer comes from the notes
// themselves, so it can be true while the flag is 0.
bool CTieChunkData::UpdateChanged()
{
    m_bChanged = 0;
    if (m_pFirst && m_pSecond && m_pFirst->IsSelected() && m_pSecond->IsSelected()) {
        m_pFirst->SetChanged(true);
        m_pSecond->SetChanged(true);
        m_bChanged = 1;
    }
    return IsChanged();
}

void CTieChunkData::SizeLinkLists()
{
    CLongChunkData::SizeLinkLists();
    // Row 2 holds the first and second note's ids, with 0 for none. Resizing keeps ids already
    // stored, and the base call has to come first because this line indexes the row.
    m_linkedIds[2].resize(2, 0);
}

void CTieChunkData::Read(EnfStreamReader& reader)
{
    CArcChunkData::Read(reader);
    SizeLinkLists();
    // The order of first id, second id and below byte must match WriteBody, or whatever follows in
    // the stream is misread.
    m_linkedIds[2][0] = reader.ReadU32();
    m_linkedIds[2][1] = reader.ReadU32();
    m_bBelow = reader.ReadU8() != 0 ? 1 : 0;
    // Stays set until DiscardIfIncomplete has judged the tie; meanwhile ClosesLoop does not walk
    // through it.
    m_bUnchecked = true;
}

void CTieChunkData::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CArcChunkData::WriteBody(writer, bSelectionOnly);
    // A missing note is written as id 0, which Link refuses to bind.
    writer.WriteU32(m_pFirst ? m_pFirst->GetId() : 0);
    writer.WriteU32(m_pSecond ? m_pSecond->GetId() : 0);
    writer.WriteU8(m_bBelow);
}

void CTieChunkData::SetLinkNoteId(bool bFirst, std::uint32_t nId)
{
    // A record that was never read may not have its rows yet, so they are made before the id is
    // stored by index.
    if (m_linkedIds.size() < 3)
        SizeLinkLists();
    m_linkedIds[2].resize(2, 0);
    m_linkedIds[2][bFirst ? 0 : 1] = nId;
    m_bUnchecked = true;
}

void CTieChunkData::Link(CScoreObject* pObject)
{
    if (!pObject)
        return;
    if (pObject->GetTag() != tiechunk::kTagNote) {
        CLongChunkData::Link(pObject);
        return;
    }
    auto* pNote = dynamic_cast<CNoteChunk*>(pObject);
    const auto& rows = GetLinkedIdRows();
    if (!pNote || rows.size() < 3 || rows[2].size() < 2)
        return;
    // The tie binds its notes itself, both links at once, where the two
    // records name each other: a link held on one side alone would outlive
    // its partner when the reader drops an object that no part owns.
    const auto& noteRows = pNote->GetLinkedIdRows();
    // Binds only into an empty place and only to a free side of the note. For tie 40 storing ids 7
    // and 9, note 7 becomes the first note only if its own outgoing entry says 40; if it says 41,
    // both sides stay unbound.
    auto bind = [&](std::size_t nIndex, int nSide, CNoteChunk*& pSlot) {
        const auto nAt = static_cast<std::size_t>(nSide);
        if (rows[2][nIndex] == 0 || rows[2][nIndex] != pNote->GetId() || pSlot || noteRows.size() < 2
            || nAt >= noteRows[1].size() || noteRows[1][nAt] != GetId() || pNote->GetTie(nSide))
            return;
        pSlot = pNote;
        pNote->SetTie(nSide, this);
    };
    // Both ends are tried for the same note, as one id may stand in both places;
    // DiscardIfIncomplete rejects such a tie afterwards.
    bind(0, kTieOutgoing, m_pFirst);
    bind(1, kTieIncoming, m_pSecond);
}

// The order of checking decides which tie of a ring goes. With A-B, B-C and C-A checked in that
// order, the first two meet an unchecked tie and stay; C-A then walks from A through B to C, its
// own first note, and is the one dropped.
bool CTieChunkData::ClosesLoop() const
{
    // Forward from the second note along the ties kept so far; reaching the
    // first note means this tie would close a ring.
    std::unordered_set<const CNoteChunk*> visited;
    const CNoteChunk* pNote = m_pSecond;
    while (pNote && visited.insert(pNote).second) {
        if (pNote == m_pFirst)
            return true;
        const CTieChunkData* pTie = tiechunk::TieOf(pNote, kTieOutgoing);
        // A link held on one side alone is not followed: the tie found must also name this note as
        // its first.
        if (!pTie || pTie == this || pTie->m_bUnchecked || pTie->m_pFirst != pNote)
            return false;
        pNote = pTie->m_pSecond;
    }
    return false;
}

bool CTieChunkData::DiscardIfIncomplete(EnfObjectList* list)
{
    // The null tests stand first because the later terms call through both pointers.
    const bool bKeep = m_pFirst && m_pSecond && m_pFirst != m_pSecond && m_pFirst->GetTie(kTieOutgoing) == this &&
                       m_pSecond->GetTie(kTieIncoming) == this && !ClosesLoop();
    // From here on, ties checked later may walk through this one.
    m_bUnchecked = false;
    if (bKeep)
        return false;
    if (list)
        list->Add(this);
    Unlink(nullptr);
    return true;
}

bool CTieChunkData::IsHidden() const
{
    if (!m_pFirst || !m_pSecond || m_pFirst->IsHidden())
        return true;
    return m_pSecond->IsHidden() || CArcChunkData::IsHidden();
}

bool CTieChunkData::IsComplete() const
{
    return m_pFirst && m_pSecond;
}

void CTieChunkData::RebuildPieces()
{
    RebuildPieceList();
}

CLongChunk* CTieChunkData::CreatePiece(std::uint32_t nId)
{
    return new CTieChunk(this, nId);
}

// Both outputs are written even when the answer is false, so one may be set and the other null.
bool CTieChunkData::GetExtentMeasures(CMeasure*& pFirst, CMeasure*& pLast) const
{
    const CStemChunk* pFirstStem = StemOf(m_pFirst);
    const CStemChunk* pSecondStem = StemOf(m_pSecond);
    pFirst = pFirstStem ? pFirstStem->GetMeasure() : nullptr;
    pLast = pSecondStem ? pSecondStem->GetMeasure() : nullptr;
    return pFirst && pLast;
}

// Leaves x untouched when the note is missing or has no chord stem.
bool CTieChunkData::GetStartX(std::int32_t& x) const
{
    const CStemChunk* pStem = StemOf(m_pFirst);
    if (!pStem)
        return false;
    x = pStem->GetX(-1);
    return true;
}

bool CTieChunkData::GetEndX(std::int32_t& x) const
{
    const CStemChunk* pStem = StemOf(m_pSecond);
    if (!pStem)
        return false;
    x = pStem->GetX(-1);
    return true;
}

// With a line spacing of 100, lengths below 100 give 48, 100 to 399 give 128, 400 to 800 give 256,
// 801 to 1600 give 512, and longer ones 768. The test against 16 spacings must precede the one
// against 8, or 768 could not be reached. The products are 64-bit so that a large spacing cannot
// overflow.
std::int32_t CTieChunkData::TieHeight(std::int32_t nLineSpacing, std::int32_t nLength) const
{
    const std::int64_t s = nLineSpacing;
    const std::int64_t n = nLength;
    std::int32_t h = 256;
    if (n < s)
        h = 48;
    else if (n < 4 * s)
        h = 128;
    else if (n > 16 * s)
        h = 768;
    else if (n > 8 * s)
        h = 512;
    return m_bBelow ? -h : h;
}

void CTieChunkData::Layout()
{
    // Without pieces there is nothing to measure, and the earlier points stay as they were.
    if (m_pieces.empty())
        return;
    LayoutPieceSums();
    m_points[3].x = m_nLength;
    if (!m_pFirst || !m_pSecond)
        return;
    // Ends are measured from the stems. A first head left of its stem is already behind the start,
    // so 0.2 is enough, while a head on the right has to be cleared with 1.2. The second end
    // mirrors this.
    m_dFirstInset = m_pFirst->IsLeftOfStem() ? tiechunk::kNearInset : tiechunk::kFarInset;
    m_dSecondInset = m_pSecond->IsLeftOfStem() ? tiechunk::kFarInset : tiechunk::kNearInset;
    // Points 1 and 2 hold distances from the ends, not positions: a length of 900 puts 300 in
    // both. Readers add their y to that of point 0 or point 3.
    m_points[1].x = m_nLength / 3;
    m_points[2].x = m_nLength / 3;
    // Position 4 gives 4 * 256 - 288 = 736 for a tie bending below and 1312 for one bending above.
    const std::int64_t nOffset = m_bBelow ? -kTieEndOffset : kTieEndOffset;
    m_points[0].y = tiechunk::ClampToInt(std::int64_t(m_pFirst->GetPosition()) * 256 + nOffset);
    m_points[3].y = tiechunk::ClampToInt(std::int64_t(m_pSecond->GetPosition()) * 256 + nOffset);
    auto spacingOf = [](const CNoteChunk* pNote) -> std::int64_t {
        const CStemChunk* pStem = StemOf(pNote);
        const CMeasure* pMeasure = pStem ? pStem->GetMeasure() : nullptr;
        return pMeasure ? pMeasure->GetParam(MEASUREPARAM_STAFF_SPACE) : 0;
    };
    // The mean of the two measures' staff spaces; a note without a stem or measure contributes 0.
    const auto nSpacing = static_cast<std::int32_t>((spacingOf(m_pFirst) + spacingOf(m_pSecond)) / 2);
    const std::int32_t h = TieHeight(nSpacing, m_nLength);
    m_points[1].y = h;
    m_points[2].y = h;
}

void CTieChunkData::CollectPieces(std::vector<CMeasureChunk*>& segments)
{
    segments.insert(segments.end(), m_pieces.begin(), m_pieces.end());
}

int CTieChunkData::GetProperty(int nIndex) const
{
    return nIndex == kTiePropertyBelow ? m_bBelow : CArcChunkData::GetProperty(nIndex);
}

void CTieChunkData::SetProperty(int nIndex, int nValue)
{
    if (nIndex != kTiePropertyBelow) {
        CArcChunkData::SetProperty(nIndex, nValue);
        return;
    }
    // Any nonzero value is stored as 1. The layout has to follow because the flag sets the sign of
    // both the end offsets and the height.
    m_bBelow = nValue != 0 ? 1 : 0;
    Layout();
}

int CTieChunkData::GetVoice() const
{
    return m_pFirst ? m_pFirst->GetVoice() : -1;
}

// SetNote calls this for either end, so the MIDI link is made when the later of the two notes
// arrives, provided the second one has a MIDI note.
void CTieChunkData::LinkMidi()
{
    ITiedMidiNotes* pTied = tiechunk::TiedMidiNotes();
    if (pTied && m_pFirst && m_pSecond && m_pSecond->GetMidiNote())
        pTied->LinkTiedMidiNotes(m_pFirst, m_pSecond);
}

void CTieChunkData::SetNote(int nIndex, CNoteChunk* pNote)
{
    if (nIndex != 0 && nIndex != 1)
        return;
    CNoteChunk*& pSlot = nIndex == 0 ? m_pFirst : m_pSecond;
    const int nSide = nIndex == 0 ? kTieOutgoing : kTieIncoming;
    // Setting the same note again skips the release and only renews its links.
    if (CNoteChunk* pOld = pSlot; pOld && pOld != pNote) {
        // The place is emptied before the old note and the MIDI hook are called, so neither finds
        // the tie still holding that note.
        pSlot = nullptr;
        // The old note may name another tie on this side by now, and that link must survive.
        if (pOld->GetTie(nSide) == this) {
            pOld->SetTie(nSide, nullptr);
            ITiedMidiNotes* pTied = tiechunk::TiedMidiNotes();
            // Only a second note's MIDI depends on the tie, so replacing the first unlinks
            // nothing.
            if (nSide == kTieIncoming && pTied && pOld->GetMidiNote())
                pTied->UnlinkTiedMidiNote(pOld);
        }
    }
    pSlot = pNote;
    if (!pNote)
        return;
    pNote->SetTie(nSide, this);
    LinkMidi();
}

// With both places taken, the new note replaces the second.
void CTieChunkData::AddNote(CNoteChunk* pNote)
{
    if (!pNote)
        return;
    SetNote(m_pFirst ? 1 : 0, pNote);
}

void CTieChunkData::RemoveNote(CNoteChunk* pNote)
{
    if (!pNote)
        return;
    // Two separate tests, so a note standing at both ends leaves both.
    if (pNote == m_pSecond)
        SetNote(1, nullptr);
    if (pNote == m_pFirst)
        SetNote(0, nullptr);
}

// Clears the pointers alone; RemoveNote would call back into the note and the MIDI hook.
void CTieChunkData::DetachNote(CNoteChunk* pNote)
{
    // The note is going away and has dropped its links already.
    if (pNote == m_pFirst)
        m_pFirst = nullptr;
    if (pNote == m_pSecond)
        m_pSecond = nullptr;
}

bool CTieChunkData::AttachChunk(CChunk* pChunk)
{
    auto* pNote = dynamic_cast<CNoteChunk*>(pChunk);
    if (!pNote)
        return false;
    AddNote(pNote);
    // A change of notes can move the first or last measure, so the pieces are rebuilt.
    RebuildPieces();
    return true;
}

// A note that is not one of this tie's answers false and changes nothing.
bool CTieChunkData::DetachChunk(CChunk* pChunk)
{
    auto* pNote = dynamic_cast<CNoteChunk*>(pChunk);
    if (!pNote || (pNote != m_pFirst && pNote != m_pSecond))
        return false;
    RemoveNote(pNote);
    RebuildPieces();
    return true;
}

// For the middle tie of A-B, B-C and C-D, note A is found with direction -1 or 0 and note D with 1
// or 0. B and C are found whatever the direction.
bool CTieChunkData::IsInTieChain(const CNoteChunk* pNote, int nDirection) const
{
    if (!pNote)
        return false;
    if (pNote == m_pFirst || pNote == m_pSecond)
        return true;
    // Each walk stops at a tie it has met (a ring of a damaged score).
    if (nDirection == 0 || nDirection == -1) {
        std::unordered_set<const CTieChunkData*> visited{this};
        for (const CTieChunkData* pTie = tiechunk::TieOf(m_pFirst, kTieIncoming);
             pTie && visited.insert(pTie).second; pTie = tiechunk::TieOf(pTie->m_pFirst, kTieIncoming)) {
            if (pNote == pTie->m_pFirst || pNote == pTie->m_pSecond)
                return true;
        }
    }
    if (nDirection == 0 || nDirection == 1) {
        std::unordered_set<const CTieChunkData*> visited{this};
        for (const CTieChunkData* pTie = tiechunk::TieOf(m_pSecond, kTieOutgoing);
             pTie && visited.insert(pTie).second; pTie = tiechunk::TieOf(pTie->m_pSecond, kTieOutgoing)) {
            if (pNote == pTie->m_pFirst || pNote == pTie->m_pSecond)
                return true;
        }
    }
    return false;
}

bool CTieChunkData::Delete(EditTransaction* pTransaction, int nFlag)
{
    const bool bRecording = tiechunk::IsRecording(pTransaction);
    if (bRecording) {
        pTransaction->Begin(kUndoDeleteTie);
        ChangePropertyAt(pTransaction, kTiePropertyBelow, m_bBelow);
        ChangeVisibility(pTransaction, false);
    }
    CArcChunkData::Delete(pTransaction, nFlag);
    // The list copies both pointers before the loop starts, so detaching one note cannot disturb
    // the other step.
    for (CNoteChunk* pNote : {m_pSecond, m_pFirst}) {
        if (pNote)
            DetachMember(pTransaction, pNote);
    }
    bool bDone = true;
    if (bRecording) {
        bDone = pTransaction->Perform(new COpLongChunkDel(this));
        pTransaction->End();
    } else {
        // The record may be gone after this, so only locals are used from here on.
        bDone = DestroyLongChunkData(this);
    }
    return bDone;
}

void CTieChunkData::PasteInto(CStaff* pStaff, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                              std::int32_t)
{
    if (!pStaff || pStaff->IsTablature())
        return;
    UINT* pCounter = pStaff->GetIdCounter();
    // The transaction supplies the id when there is one; otherwise the staff's counter is raised
    // first and the new value used. Zero means that no id could be had.
    const std::uint32_t nId = pTransaction ? pTransaction->NewObjectId() : (pCounter ? ++*pCounter : 0);
    if (nId == 0)
        return;
    RecordLongChunkCreate(pTransaction, pStaff, tiechunk::kTagData, nId, 0);
    auto* pNew = dynamic_cast<CTieChunkData*>(pStaff->FindLongChunkData(nId));
    if (!pNew)
        return;
    // The order matters because AddNote fills the first place before the second. Notes with no
    // copy in the associations are passed over.
    for (const CNoteChunk* pNote : {m_pFirst, m_pSecond}) {
        if (!pNote)
            continue;
        if (auto* pCopy = dynamic_cast<CNoteChunk*>(associations.Find(pNote->GetId())))
            pNew->AddMember(pTransaction, pCopy);
    }
}

void CTieChunkData::FollowStaff(EditTransaction* pTransaction)
{
    const CStemChunk* pFirstStem = StemOf(m_pFirst);
    const CStemChunk* pSecondStem = StemOf(m_pSecond);
    const CMeasure* pFirstMeasure = pFirstStem ? pFirstStem->GetMeasure() : nullptr;
    const CMeasure* pSecondMeasure = pSecondStem ? pSecondStem->GetMeasure() : nullptr;
    CStaff* pStaff = pFirstMeasure ? pFirstMeasure->GetStaff() : nullptr;
    CStaff* pOther = pSecondMeasure ? pSecondMeasure->GetStaff() : nullptr;
    // A tie with an end not yet on a staff is left alone, neither moved nor deleted.
    if (!pStaff || !pOther)
        return;
    if (pStaff != pOther) {
        // Return at once, as the tie may no longer exist after Delete.
        Delete(pTransaction, 0);
        return;
    }
    if (pStaff == m_pStaff)
        return;
    if (tiechunk::IsRecording(pTransaction)) {
        pTransaction->Perform(new COpLongChunkChangeStaff(this, pStaff));
    } else {
        if (m_pStaff)
            m_pStaff->RemoveLongChunkData(this);
        SetStaff(pStaff);
    }
}

// --- the note's side -----------------------------------------------------------------

CTieChunkData* CNoteChunk::CreateTie(EditTransaction* pTransaction, CNoteBaseChunk* pOther, bool bHidden,
                                     bool bBelow)
{
    auto* pTarget = dynamic_cast<CNoteChunk*>(pOther);
    if (!pTarget || pTarget == this)
        return nullptr;
    const auto* pOutgoing = dynamic_cast<const CTieChunkData*>(GetTie(kTieOutgoing));
    const auto* pIncoming = dynamic_cast<const CTieChunkData*>(pTarget->GetTie(kTieIncoming));
    // A side counts as taken only if the tie there has its other note; a half-bound tie does not
    // block a new one.
    if ((pOutgoing && pOutgoing->GetSecondNote()) || (pIncoming && pIncoming->GetFirstNote()))
        return nullptr;
    CMeasure* pMeasure = m_pStem ? m_pStem->GetMeasure() : nullptr;
    CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    if (!pStaff)
        return nullptr;
    UINT* pCounter = pStaff->GetIdCounter();
    const std::uint32_t nId = pTransaction ? pTransaction->NewObjectId() : (pCounter ? ++*pCounter : 0);
    if (nId == 0)
        return nullptr;
    if (pTransaction)
        pTransaction->Begin(kUndoInsertTie);
    RecordLongChunkCreate(pTransaction, pStaff, tiechunk::kTagData, nId, 0);
    auto* pTie = dynamic_cast<CTieChunkData*>(pStaff->FindLongChunkData(nId));
    if (pTie) {
        // This note has to be added before the target, because the order of adding decides which
        // is first.
        pTie->AddMember(pTransaction, this);
        pTie->AddMember(pTransaction, pTarget);
        if (tiechunk::IsRecording(pTransaction))
            pTransaction->Perform(new COpHideLongChunk(pTie, bHidden));
        else
            pTie->SetHidden(bHidden);
        pTie->ChangePropertyAt(pTransaction, kTiePropertyBelow, bBelow ? 1 : 0);
    }
    if (pTransaction)
        pTransaction->End();
    // Looked up again by id after the transaction has ended, instead of relying on the earlier
    // pointer. The pieces come before Layout, which does nothing without them.
    if (auto* pMade = dynamic_cast<CTieChunkData*>(pStaff->FindLongChunkData(nId))) {
        pMade->RebuildPieces();
        if (CMidiTrack* pTrack = pStaff->GetMidiTrack())
            pTrack->FlushPendingUpdates(true);
        pMade->Layout();
    }
    return dynamic_cast<CTieChunkData*>(pStaff->FindLongChunkData(nId));
}

CTieChunkData* CNoteChunk::TieToNote(EditTransaction* pTransaction, CNoteBaseChunk* pOther, bool bHidden)
{
    // The limit itself counts as below: a bare position of 32772 bends downward, 32773 upward.
    return CreateTie(pTransaction, pOther, bHidden, GetBarePosition() <= 32772);
}

// --- CTieChunk ----------------------------------------------------------------------

CTieChunk::CTieChunk(CTieChunkData* pData, std::uint32_t nPieceId) : CArcChunk(tiechunk::kTagPiece, pData, nPieceId) {}

CTieChunkData* CTieChunk::GetTieData() const
{
    return dynamic_cast<CTieChunkData*>(GetData());
}

int CTieChunk::GetVoice() const
{
    const CLongChunkData* pData = GetData();
    return pData ? pData->GetVoice() : -1;
}

int CTieChunk::GetBasePitch() const
{
    return 0;
}

void CTieChunk::BuildHitRect(HitRectPool& pool, int x, int, PoolIndexList& list, int)
{
    const CTieChunkData* pData = GetTieData();
    if (!pData)
        return;
    // The box spans all four control points. Ends at 736 with a height of -256 give 480 to 736.
    const std::int64_t a = pData->GetControlPoint(0).y;
    const std::int64_t b = pData->GetControlPoint(3).y;
    const std::int64_t c = a + pData->GetControlPoint(1).y;
    const std::int64_t d = b + pData->GetControlPoint(2).y;
    const std::int32_t nLeft = tiechunk::ClampToInt(std::int64_t(x) + m_nStartX);
    const std::int32_t nRight = tiechunk::ClampToInt(std::int64_t(x) + m_nEndX);
    const int nIndex = pool.Allocate();
    pool[nIndex].Set(this, nLeft, tiechunk::ClampToInt(std::min({a, b, c, d})), nRight,
                     tiechunk::ClampToInt(std::max({a, b, c, d})), nLeft);
    // The row's sums are left open here and filled in when ComputeRowArc first sees the rectangle.
    pool[nIndex].extra = tiechunk::kSumsUnset;
    list.push_back(nIndex);
}

// Each piece works out the arc of the whole row from its own left edge, so pieces side by side
// arrive at the same curve.
void CTieChunk::ComputeRowArc(POINT points[kArcPointCount], ChunkHitRect& rect) const
{
    const CTieChunkData* pData = GetTieData();
    const StaffRowLayout* pRow = rect.row;
    const std::int32_t nSpacing = pRow ? pRow->GetSpacing() : 0;
    const std::int64_t nLeft = rect.value;
    const std::int64_t nRight = nLeft + std::int64_t(m_nEndX) - m_nStartX;
    const std::vector<CLongChunk*> none;
    const std::vector<CLongChunk*>& pieces = pData ? pData->GetPieces() : none;
    const auto self = std::find(pieces.begin(), pieces.end(), this);

    // The pieces of the tie in this row, and the drawn widths of those
    // before and after this one.
    if (rect.extra == tiechunk::kSumsUnset) {
        // With pieces 100, 200 and 50 wide in one row, the middle one gets 100 before and 50
        // after, for a length of 350.
        std::int64_t nBefore = 0;
        std::int64_t nAfter = 0;
        for (auto it = pieces.begin(); it != pieces.end(); ++it) {
            if (it == self || !tiechunk::RowHolds(pRow, (*it)->GetMeasure()))
                continue;
            const std::int64_t nWidth = std::int64_t((*it)->GetEndX()) - (*it)->GetStartX();
            (it < self ? nBefore : nAfter) += nWidth;
        }
        rect.extra = tiechunk::PackSums(tiechunk::ClampToInt(nBefore), tiechunk::ClampToInt(nAfter));
    }
    // A working copy: the row-start adjustment below must not enter the cached sum, or it would be
    // added again at the next draw.
    std::int64_t nBefore = tiechunk::LowSum(rect.extra);
    const std::int64_t nAfter = tiechunk::HighSum(rect.extra);

    // The row's first and last piece of the tie decide whether the tie
    // comes from the row before or goes on in the row after, so that all
    // pieces of the row draw one arc.
    const CLongChunk* pFirstInRow = this;
    const CLongChunk* pLastInRow = this;
    for (const CLongChunk* pPiece : pieces) {
        if (!tiechunk::RowHolds(pRow, pPiece->GetMeasure()))
            continue;
        // The range ends at this piece, so only an earlier one can match, and the first match is
        // kept. The test for the last piece keeps overwriting instead, so the final match wins.
        if (pFirstInRow == this && pPiece != this && std::find(pieces.begin(), self, pPiece) != self)
            pFirstInRow = pPiece;
        if (std::find(self, pieces.end(), pPiece) != pieces.end())
            pLastInRow = pPiece;
    }
    const bool bFromPreviousRow = pRow && !pFirstInRow->IsFirstPiece() && pRow->GetMeasureCount() > 0 &&
                                  pRow->GetMeasures().front() == pFirstInRow->GetMeasure() &&
                                  pFirstInRow->GetStartX() == 0;
    if (bFromPreviousRow) {
        const CMeasure* pMeasure = pFirstInRow->GetMeasure();
        // With a default staff space of 32 and a left padding of 100, this adds 16 - 100 = -84,
        // moving the start 84 to the right of the row's edge.
        nBefore += std::int64_t(pMeasure->GetDefaultStaffSpace()) / 2 - pMeasure->GetSystemLeftPadding();
    }
    bool bToNextRow = false;
    if (pRow && !pLastInRow->IsLastPiece() && pRow->GetMeasureCount() > 0 &&
        pRow->GetMeasures().back() == pLastInRow->GetMeasure()) {
        const CMeasure* pMeasure = pLastInRow->GetMeasure();
        // The tie goes on only if its piece reaches exactly to the end of the row's last measure.
        bToNextRow = pLastInRow->GetEndX() == pMeasure->GetSystemWidth();
    }

    const std::int64_t nLength = (nRight - nLeft) + nBefore + nAfter;
    const std::int64_t d = nLength / 3;
    const std::int32_t nHeight = pData ? pData->TieHeight(nSpacing, tiechunk::ClampToInt(nLength)) : 0;
    std::int64_t nStart = nLeft - nBefore;
    std::int64_t nEnd = nRight + nAfter;
    // Insets belong to the real note ends; where the arc crosses a row break it runs on without
    // one. At spacing 32, insets 0.2 and 1.2 come to 6 and 38.
    if (pData && !bFromPreviousRow)
        nStart += std::llround(pData->GetFirstInset() * nSpacing);
    if (pData && !bToNextRow)
        nEnd -= std::llround(pData->GetSecondInset() * nSpacing);
    const std::int64_t y0 = pData ? pData->GetControlPoint(0).y : 0;
    const std::int64_t y3 = pData ? pData->GetControlPoint(3).y : 0;
    std::int64_t x1 = nStart + d;
    std::int64_t x2 = nEnd - d;
    // The thirds come from the length before the insets, so on a short tie the inner points can
    // cross. From 0 to 90 with 38 taken off each end, they would be 68 and 22; both move to the
    // middle, 45.
    if (x2 < x1) {
        x1 = (nStart + nEnd) / 2;
        x2 = x1;
    }
    using tiechunk::ClampToInt;
    points[0] = POINT{ClampToInt(nStart), ClampToInt(y0)};
    points[1] = POINT{ClampToInt(x1), ClampToInt(y0 + nHeight)};
    points[2] = POINT{ClampToInt(x2), ClampToInt(y3 + nHeight)};
    points[3] = POINT{ClampToInt(nEnd), ClampToInt(y3)};
}

void CTieChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    const CTieChunkData* pData = GetTieData();
    if (!pData)
        return;
    POINT points[kArcPointCount];
    ComputeRowArc(points, rect);
    const std::int32_t nLeft = rect.value;
    const std::int32_t nRight = tiechunk::ClampToInt(std::int64_t(nLeft) + m_nEndX - m_nStartX);
    context.PushObjectColors(nState, pData->GetVoice(), 0);
    // The points describe the row's whole arc, while the two edges are this piece's own share of
    // it.
    context.DrawArc(points, nLeft, nRight);
    // Balances the one push above; a return between the two would leave the colors on the stack.
    context.PopColors(1);
}

} // namespace bv
