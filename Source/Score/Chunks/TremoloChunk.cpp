/*
 * Keeps a tremolo as one data object with up to two stems, and as pieces that draw it and answer
 * hits. The first stem is the member that equals a marker pointer, and the second is a member that
 * does not, so the marker and the member list must change together. Each stem points back to its
 * tremolo, and attaching, linking, detaching and destruction keep both sides in step. Layout
 * stores the heights of the stem ends, from which a piece later derives the slope of its strokes.
 * If a factory is registered, a MIDI group is made with the data and receives the last note of
 * each stem.
 */
#include "Score/Chunks/TremoloChunk.h"

#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNoteGroup.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/Staff.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <climits>

namespace bv {

namespace tremolochunk {

const std::uint32_t kTagData = EnfTag("tre-");
const std::uint32_t kTagPiece = EnfTag("tre~");
const std::uint32_t kTagStem = EnfTag("stem");
// Linked-id row of the two stems.
constexpr int kStemRow = 2;
// Height of the hit rectangle.
constexpr int kHitBottom = 0x800F00;
// Both bounds are fixed, 256 units apart, so the hit rectangle does not follow the stems up or
// down.
constexpr int kHitTop = 0x801000;

// The static inside the function is built on first use, so a factory can be registered even while
// other static objects are still being set up.
MidiAltTremoloFactory& Factory()
{
    static MidiAltTremoloFactory factory;
    return factory;
}

bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// Callers add in 64 bits and narrow here, so 2147483000 plus 1000 becomes 2147483647 instead of
// wrapping to a negative coordinate.
std::int32_t ClampToInt(std::int64_t n)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

// A transaction gives the id even when it is not recording. Without one the staff's counter is
// raised first and then read, so a counter at 7 gives 8. The answer 0 means that no id could be
// had, and the callers give up on it.
std::uint32_t NewId(EditTransaction* pTransaction, CStaff* pStaff)
{
    if (pTransaction)
        return pTransaction->NewObjectId();
    UINT* pCounter = pStaff ? pStaff->GetIdCounter() : nullptr;
    return pCounter ? ++*pCounter : 0;
}

CMidiNote* LastMidiNote(const CStemChunk* pStem)
{
    const CNoteChunk* pNote = pStem ? pStem->GetLastNote() : nullptr;
    return pNote ? pNote->GetMidiNote() : nullptr;
}

// The stem's MIDI measure plays it again.
void RefreshMidiMeasure(const CStemChunk* pStem)
{
    // The update is queued before the flush so that the flush can take it along. The stem is used
    // unchecked and must not be null.
    pStem->QueueMidiUpdate();
    CMeasure* pMeasure = pStem->GetMeasure();
    if (CMidiMeasure* pMidiMeasure = pMeasure ? pMeasure->GetMidiMeasure() : nullptr)
        pMidiMeasure->FlushPendingUpdates(true);
}

} // namespace tremolochunk

MidiAltTremoloFactory SetMidiAltTremoloFactory(MidiAltTremoloFactory factory)
{
    // The old factory is moved out before the new one takes its place, so a caller can put it back
    // later. Tremolos that already exist keep their groups, since only the constructor asks the
    // factory.
    MidiAltTremoloFactory previous = std::move(tremolochunk::Factory());
    tremolochunk::Factory() = std::move(factory);
    return previous;
}

// --- CLongTremoloChunkData ----------------------------------------------------------

CLongTremoloChunkData::CLongTremoloChunkData(std::uint32_t id) : CLongChunkData(tremolochunk::kTagData, id)
{
    // The new tremolo has no stems yet when the factory receives it, so the group starts from an
    // empty tremolo. AttachStem and UpdatePerformance supply the notes later.
    if (tremolochunk::Factory()) {
        m_pMidiTremolo = tremolochunk::Factory()(this);
        if (m_pMidiTremolo)
            SetMidiPartner(m_pMidiTremolo);
    }
}

CLongTremoloChunkData::~CLongTremoloChunkData()
{
    // The stems forget the tremolo; the group goes with its notes below.
    for (CStemChunk* pStem : {GetSecondStem(), GetFirstStem()}) {
        // The pointer is cleared only if it still names this tremolo, so a stem that has moved on
        // to another one keeps its new link.
        if (pStem && pStem->GetTremolo() == this)
            pStem->SetTremolo(nullptr);
    }
    // The list is emptied only after the loop, because both stem getters search it.
    m_members.clear();
    m_pFirstSlot = nullptr;
    DiscardPieces();
    if (CMidiNoteGroup* pGroup = m_pMidiTremolo) {
        // The member is cleared before the group is detached and deleted, so code reached from
        // there through this object finds no group instead of one that is going away.
        m_pMidiTremolo = nullptr;
        pGroup->Detach();
        delete pGroup;
    }
}

bool CLongTremoloChunkData::IsChanged() const
{
    const CStemChunk* pFirst = GetFirstStem();
    const CStemChunk* pSecond = GetSecondStem();
    return pFirst && pSecond && pFirst->IsChanged() && pSecond->IsChanged();
}

void CLongTremoloChunkData::SizeLinkLists()
{
    CLongChunkData::SizeLinkLists();
    // Read stores into both entries by index without sizing the row, so the two zeros must be in
    // place before it gets there.
    m_linkedIds[tremolochunk::kStemRow].assign(2, 0);
}

void CLongTremoloChunkData::Read(EnfStreamReader& reader)
{
    // The order is the base fields, the first id, the second id and one byte of strokes. WriteBody
    // has to keep the same order, or later fields are read from the wrong bytes.
    CLongChunkData::Read(reader);
    m_linkedIds[tremolochunk::kStemRow][0] = reader.ReadU32();
    m_linkedIds[tremolochunk::kStemRow][1] = reader.ReadU32();
    m_nStrokes = reader.ReadU8();
}

void CLongTremoloChunkData::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CLongChunkData::WriteBody(writer, bSelectionOnly);
    const CStemChunk* pFirst = GetFirstStem();
    const CStemChunk* pSecond = GetSecondStem();
    // Both ids are written even for a missing stem, because Read takes two ids in every case.
    writer.WriteU32(pFirst ? pFirst->GetId() : 0);
    writer.WriteU32(pSecond ? pSecond->GetId() : 0);
    writer.WriteU8(m_nStrokes);
}

void CLongTremoloChunkData::Link(CScoreObject* pObject)
{
    if (!pObject || pObject->GetTag() != tremolochunk::kTagStem) {
        CLongChunkData::Link(pObject);
        return;
    }
    auto* pStem = dynamic_cast<CStemChunk*>(pObject);
    const auto& rows = GetLinkedIdRows();
    const auto nRow = static_cast<std::size_t>(tremolochunk::kStemRow);
    // The id row must exist with both entries before it is indexed below.
    if (!pStem || rows.size() <= nRow || rows[nRow].size() < 2)
        return;
    // Each stem once, and a stem of another tremolo not at all.
    if (std::find(m_members.begin(), m_members.end(), pStem) != m_members.end())
        return;
    if (pStem->GetTremolo() && pStem->GetTremolo() != this)
        return;
    const IdRow& ids = rows[nRow];
    // The stems may arrive in either order. With ids 12 and 15, stem 15 arriving first is stored
    // unmarked as the second; stem 12 is then marked and put in front, giving 12, 15.
    if (ids[0] == pStem->GetId() && !GetFirstStem()) {
        m_pFirstSlot = pStem;
        m_members.insert(m_members.begin(), pStem);
    } else if (ids[1] == pStem->GetId() && !GetSecondStem()) {
        // The marker may be left over from a stem that is gone, and a new stem can have the same
        // address. Clearing it keeps the second stem from being taken for the first.
        if (m_pFirstSlot == pStem || !GetFirstStem())
            m_pFirstSlot = nullptr;
        m_members.push_back(pStem);
    } else {
        return;
    }
    // Reached only when a slot was filled, so a rejected stem is left as it was.
    pStem->SetTremolo(this);
}

bool CLongTremoloChunkData::DiscardIfIncomplete(EnfObjectList*)
{
    if (IsComplete())
        return false;
    Unlink(nullptr);
    return true;
}

bool CLongTremoloChunkData::IsHidden() const
{
    const CStemChunk* pFirst = GetFirstStem();
    const CStemChunk* pSecond = GetSecondStem();
    if (!pFirst || !pSecond || pFirst->IsHidden())
        return true;
    return pSecond->IsHidden();
}

void CLongTremoloChunkData::RebuildPieces()
{
    RebuildPieceList();
}

CLongChunk* CLongTremoloChunkData::CreatePiece(std::uint32_t nId)
{
    return new CLongTremoloChunk(this, nId);
}

bool CLongTremoloChunkData::GetExtentMeasures(CMeasure*& pFirst, CMeasure*& pLast) const
{
    // Both outputs are written even when the answer is false, so one or both may then be null.
    pFirst = GetMemberMeasure(GetFirstStem());
    pLast = GetMemberMeasure(GetSecondStem());
    return pFirst && pLast;
}

bool CLongTremoloChunkData::GetStartX(std::int32_t& x) const
{
    const CStemChunk* pStem = GetFirstStem();
    // GetMemberX answers 0 for a missing stem, which could also be a real position, so the measure
    // decides whether there is a start. On false x is left untouched.
    if (!GetMemberMeasure(pStem))
        return false;
    x = GetMemberX(pStem);
    return true;
}

bool CLongTremoloChunkData::GetEndX(std::int32_t& x) const
{
    const CStemChunk* pStem = GetSecondStem();
    if (!GetMemberMeasure(pStem))
        return false;
    x = GetMemberX(pStem);
    return true;
}

CMeasure* CLongTremoloChunkData::GetMemberMeasure(const CChunk* pMember) const
{
    // The cast turns a null member into a null stem, so the callers can pass an empty slot without
    // a check.
    const auto* pStem = dynamic_cast<const CStemChunk*>(pMember);
    return pStem ? pStem->GetMeasure() : nullptr;
}

std::int32_t CLongTremoloChunkData::GetMemberX(const CChunk* pMember) const
{
    const auto* pStem = dynamic_cast<const CStemChunk*>(pMember);
    return pStem ? pStem->GetX(-1) : 0;
}

void CLongTremoloChunkData::Layout()
{
    // Without pieces nothing is drawn, and the end heights keep their earlier values.
    if (m_pieces.empty())
        return;
    LayoutPieceSums();
    auto end = [](const CStemChunk* pStem) {
        if (!pStem)
            return 0;
        // The free end of the stem counts: the bottom for a stem pointing down, the top for one
        // pointing up.
        return pStem->IsStemDown() ? pStem->GetBottomExtent(true) : pStem->GetTopExtent(true);
    };
    m_nFirstEnd = end(GetFirstStem());
    m_nSecondEnd = end(GetSecondStem());
}

bool CLongTremoloChunkData::IsComplete() const
{
    return GetFirstStem() && GetSecondStem();
}

void CLongTremoloChunkData::AttachEnd(CLongChunkEnd*) {}

bool CLongTremoloChunkData::Delete(EditTransaction* pTransaction, int)
{
    // The stroke count comes back with the undo of the deletion.
    ChangePropertyAt(pTransaction, kTremoloPropertyStrokes, 1);
    // The second stem goes first, so that an undo running backwards brings the first stem back
    // first. AttachStem gives the first slot to whichever stem arrives while it is free, so the
    // order decides the roles.
    if (CStemChunk* pSecond = GetSecondStem())
        DetachMember(pTransaction, pSecond);
    if (CStemChunk* pFirst = GetFirstStem())
        DetachMember(pTransaction, pFirst);
    if (tremolochunk::IsRecording(pTransaction))
        return pTransaction->Perform(new COpLongChunkDel(this));
    return DestroyLongChunkData(this);
}

void CLongTremoloChunkData::CollectPieces(std::vector<CMeasureChunk*>& segments)
{
    segments.insert(segments.end(), m_pieces.begin(), m_pieces.end());
}

int CLongTremoloChunkData::GetProperty(int nIndex) const
{
    return nIndex == kTremoloPropertyStrokes ? m_nStrokes : CLongChunkData::GetProperty(nIndex);
}

void CLongTremoloChunkData::SetProperty(int nIndex, int nValue)
{
    if (nIndex != kTremoloPropertyStrokes) {
        CLongChunkData::SetProperty(nIndex, nValue);
        return;
    }
    // The count is kept in one byte, as in the stream, so values outside 0 to 255 do not survive;
    // 257 would become 1.
    m_nStrokes = static_cast<std::uint8_t>(nValue);
    if (m_pMidiTremolo)
        m_pMidiTremolo->QueueMeasures();
    RefreshStaffTrack();
}

int CLongTremoloChunkData::GetVoice() const
{
    if (const CStemChunk* pFirst = GetFirstStem())
        return pFirst->GetVoice();
    if (const CStemChunk* pSecond = GetSecondStem())
        return pSecond->GetVoice();
    return -1;
}

void CLongTremoloChunkData::PasteInto(CStaff* pStaff, EditTransaction* pTransaction,
                                      CPasteAssociationsMap& associations, std::int32_t)
{
    if (!pStaff)
        return;
    // The id comes first because the new record is created by id and then looked up on the staff
    // by the same id.
    const std::uint32_t nId = tremolochunk::NewId(pTransaction, pStaff);
    if (nId == 0)
        return;
    RecordLongChunkCreate(pTransaction, pStaff, tremolochunk::kTagData, nId, 0);
    auto* pNew = dynamic_cast<CLongTremoloChunkData*>(pStaff->FindLongChunkData(nId));
    if (!pNew)
        return;
    pNew->ChangePropertyAt(pTransaction, kTremoloPropertyStrokes, m_nStrokes);
    // The first stem is added before the second because AttachStem fills the first slot first. A
    // stem without a copy in the associations is passed over.
    for (const CStemChunk* pStem : {GetFirstStem(), GetSecondStem()}) {
        if (!pStem)
            continue;
        if (auto* pCopy = dynamic_cast<CStemChunk*>(associations.Find(pStem->GetId())))
            pNew->AddMember(pTransaction, pCopy);
    }
}

void CLongTremoloChunkData::UpdatePerformance()
{
    if (!m_pMidiTremolo)
        return;
    // The group is emptied and filled again, so a repeated call does not add notes twice. With
    // only one stem it stays empty, as there is nothing to alternate with.
    m_pMidiTremolo->RemoveAllNotes();
    const CStemChunk* pFirst = GetFirstStem();
    const CStemChunk* pSecond = GetSecondStem();
    if (pFirst && pSecond) {
        for (const CStemChunk* pStem : {pFirst, pSecond}) {
            if (CMidiNote* pNote = tremolochunk::LastMidiNote(pStem))
                m_pMidiTremolo->AddNote(pNote);
        }
    }
    // Queued even when no note was added, so that measures which played the tremolo before are
    // rendered again.
    m_pMidiTremolo->QueueMeasures();
}

void CLongTremoloChunkData::FollowStaff(EditTransaction* pTransaction)
{
    if (!IsComplete())
        return;
    FollowMemberStaff(pTransaction);
}

bool CLongTremoloChunkData::AttachChunk(CChunk* pChunk)
{
    auto* pStem = dynamic_cast<CStemChunk*>(pChunk);
    if (!pStem || !AttachStem(pStem))
        return false;
    Relayout();
    return true;
}

bool CLongTremoloChunkData::DetachChunk(CChunk* pChunk)
{
    auto* pStem = dynamic_cast<CStemChunk*>(pChunk);
    if (!pStem || !DetachStem(pStem))
        return false;
    Relayout();
    return true;
}

bool CLongTremoloChunkData::AttachStem(CStemChunk* pStem)
{
    if (!pStem || std::find(m_members.begin(), m_members.end(), pStem) != m_members.end())
        return false;
    if (pStem->GetTremolo() && pStem->GetTremolo() != this)
        return false;
    // A stem that arrives while only the second slot is filled becomes the first and goes in
    // front: B alone, then A, gives A, B.
    if (!GetFirstStem()) {
        m_pFirstSlot = pStem;
        m_members.insert(m_members.begin(), pStem);
    } else if (!GetSecondStem()) {
        m_members.push_back(pStem);
    } else {
        return false;
    }
    pStem->SetTremolo(this);
    if (m_pMidiTremolo) {
        // Only the last note of a chord joins the group, the same choice UpdatePerformance makes.
        if (CMidiNote* pNote = tremolochunk::LastMidiNote(pStem))
            m_pMidiTremolo->AddNote(pNote);
        tremolochunk::RefreshMidiMeasure(pStem);
    }
    return true;
}

bool CLongTremoloChunkData::DetachStem(CStemChunk* pStem)
{
    if (!pStem || std::find(m_members.begin(), m_members.end(), pStem) == m_members.end())
        return false;
    // Clearing the marker leaves the other stem in the second slot; it does not move up, and the
    // next stem attached becomes the first.
    if (pStem == m_pFirstSlot)
        m_pFirstSlot = nullptr;
    RemoveMember(pStem);
    if (pStem->GetTremolo() == this)
        pStem->SetTremolo(nullptr);
    if (m_pMidiTremolo) {
        // Every note of the stem is taken out, not just the last, since another note may have
        // become the last after the stem was attached.
        for (const CNoteChunk* pNote : pStem->GetNotes()) {
            if (CMidiNote* pMidiNote = pNote->GetMidiNote())
                m_pMidiTremolo->RemoveNote(pMidiNote);
        }
        tremolochunk::RefreshMidiMeasure(pStem);
    }
    return true;
}

CStemChunk* CLongTremoloChunkData::GetFirstStem() const
{
    for (CChunk* pMember : m_members) {
        // The cast is sound because Link and AttachStem put nothing but stems into the list.
        if (pMember == m_pFirstSlot)
            return static_cast<CStemChunk*>(pMember);
    }
    return nullptr;
}

CStemChunk* CLongTremoloChunkData::GetSecondStem() const
{
    for (CChunk* pMember : m_members) {
        // With an empty marker a lone member counts as the second stem.
        if (pMember != m_pFirstSlot)
            return static_cast<CStemChunk*>(pMember);
    }
    return nullptr;
}

CStemChunk* CLongTremoloChunkData::GetOtherStem(const CStemChunk* pStem) const
{
    CStemChunk* pFirst = GetFirstStem();
    return pStem && pStem == pFirst ? GetSecondStem() : pFirst;
}

bool CLongTremoloChunkData::IsFirstStemDown() const
{
    if (const CStemChunk* pFirst = GetFirstStem())
        return pFirst->IsStemDown();
    if (const CStemChunk* pSecond = GetSecondStem())
        return pSecond->IsStemDown();
    return false;
}

// --- CLongTremoloChunk --------------------------------------------------------------

CLongTremoloChunk::CLongTremoloChunk(CLongTremoloChunkData* pData, std::uint32_t nPieceId)
    : CLongChunk(tremolochunk::kTagPiece, pData, nPieceId)
{
}

void CLongTremoloChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    const auto* pData = dynamic_cast<const CLongTremoloChunkData*>(GetData());
    if (!pData)
        return;
    context.PushObjectColors(nState, pData->GetVoice(), 0);
    const std::int32_t nLeft = rect.value;
    // The piece's width is added to its left edge: a left edge of 1100 with m_nStartX 100 and
    // m_nEndX 500 gives a right edge of 1500. The start lies m_nSpanBefore further left, so a
    // later piece continues the same sloped line instead of beginning a new one.
    const std::int32_t nRight = tremolochunk::ClampToInt(std::int64_t(nLeft) + m_nEndX - m_nStartX);
    const std::int32_t nStart = tremolochunk::ClampToInt(std::int64_t(nLeft) - m_nSpanBefore);
    // The rise is the second end minus the first, so ends at 300 and 500 give 200, and equal ends
    // give level strokes.
    const std::int32_t nRise = tremolochunk::ClampToInt(std::int64_t(pData->GetSecondEnd()) - pData->GetFirstEnd());
    context.DrawTremoloBeams(pData->GetStrokes(), pData->GetLength(), nRise, nStart, nLeft, nRight,
                             pData->GetFirstEnd(), pData->IsFirstStemDown());
    context.PopColors(1);
}

bool CLongTremoloChunk::Delete(EditTransaction* pTransaction)
{
    // Deleting one piece deletes the whole tremolo through its data, so the piece should not be
    // used after this call.
    if (CLongChunkData* pData = GetData())
        pData->Delete(pTransaction, 0);
    return true;
}

void CLongTremoloChunk::BuildHitRect(HitRectPool& pool, int x, int, PoolIndexList& list, int)
{
    // The piece's offsets count from x: with x 1000, m_nStartX 100 and m_nEndX 500 the rectangle
    // runs from 1100 to 1500.
    const std::int32_t nLeft = tremolochunk::ClampToInt(std::int64_t(x) + m_nStartX);
    const std::int32_t nRight = tremolochunk::ClampToInt(std::int64_t(x) + m_nEndX);
    const int nIndex = pool.Allocate();
    pool[nIndex].Set(this, nLeft, tremolochunk::kHitBottom, nRight, tremolochunk::kHitTop, nLeft);
    list.push_back(nIndex);
}

void CLongTremoloChunk::BuildDisplayItems(DisplayItemPool&, PoolIndexList&, const ChunkHitRect&) {}

void CLongTremoloChunk::DragTo(ChunkDragState&, int, int, EditTransaction*) {}

int CLongTremoloChunk::GetVoice() const
{
    // The piece itself names no voice; Draw asks the data for it.
    return -1;
}

int CLongTremoloChunk::GetKindTool(const ChunkHitRect*)
{
    return 0;
}

int CLongTremoloChunk::GetBasePitch() const
{
    return 0;
}

// --- creation -----------------------------------------------------------------------

CLongTremoloChunkData* CreateTremolo(EditTransaction* pTransaction, CStemChunk* pFirst, CStemChunk* pSecond)
{
    CMeasure* pMeasure = pFirst ? pFirst->GetMeasure() : nullptr;
    CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    // The same stem twice is refused here because AttachStem would turn down the second one and
    // leave a tremolo with a single stem.
    if (!pStaff || !pSecond || pFirst == pSecond)
        return nullptr;
    const std::uint32_t nId = tremolochunk::NewId(pTransaction, pStaff);
    if (nId == 0 || !RecordLongChunkCreate(pTransaction, pStaff, tremolochunk::kTagData, nId, 0))
        return nullptr;
    auto* pData = dynamic_cast<CLongTremoloChunkData*>(pStaff->FindLongChunkData(nId));
    if (!pData)
        return nullptr;
    // The order of these two calls decides which stem is first and which is second.
    pData->AddMember(pTransaction, pFirst);
    pData->AddMember(pTransaction, pSecond);
    return pData;
}

} // namespace bv
