/*
 * Carries the shared behaviour of score elements that stretch over time and may cross several
 * measures. CLongChunkData is the element: it belongs to a staff and takes its extent from two
 * CLongChunkEnd anchors or from a list of member chunks. CLongChunk is its appearance in one
 * measure; RebuildPieceList creates, reuses and drops these pieces as the extent changes, and they
 * pass edits on to the data. The three kinds of object point at each other, so their destructors
 * undo the links. Edits become operations when a transaction is recording and are applied directly
 * otherwise.
 */
#include "Score/Chunks/LongChunk.h"

#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/ChunkOperations.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"

#include <algorithm>
#include <cmath>

namespace bv {

namespace longchunk {

bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// Used after sums made in 64 bits, so that an extreme coordinate stops at the limit rather than
// changing sign.
std::int32_t ClampToInt(std::int64_t n)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

// A new object id: the transaction's, else the counter's; 0 without either.
std::uint32_t NewId(EditTransaction* pTransaction, UINT* pCounter)
{
    if (pTransaction)
        return pTransaction->NewObjectId();
    // The counter is raised before it is read, so it holds the last id given out. PasteAnchored
    // treats the 0 as a failure and stops.
    return pCounter ? ++*pCounter : 0;
}

} // namespace longchunk

// Tags of one family differ in their low byte alone. From the data tag "slu-" this makes "slu["
// for the begin anchor and "slu]" for the end anchor, which is how Link recognises them.
std::uint32_t LongChunkFamilyTag(std::uint32_t tag, char last)
{
    return (tag & 0xFFFFFF00u) | static_cast<std::uint8_t>(last);
}

bool IsLongChunkDataTag(std::uint32_t tag)
{
    // The match is exact, so anchor tags ending in '[' or ']' are not accepted as data tags.
    static const std::uint32_t tags[] = {EnfTag("acc-"), EnfTag("al8-"), EnfTag("bea-"), EnfTag("cre-"),
                                         EnfTag("dyn-"), EnfTag("gli-"), EnfTag("oss-"), EnfTag("ped-"),
                                         EnfTag("slu-"), EnfTag("tie-"), EnfTag("tre-"), EnfTag("tri-"),
                                         EnfTag("tup-")};
    return std::find(std::begin(tags), std::end(tags), tag) != std::end(tags);
}

// Appends the members in chain order and keeps whatever the vector already holds. A null element
// adds nothing.
void CollectLongChunkMembers(const CLongChunkData* pData, std::vector<CChunk*>& members)
{
    if (!pData)
        return;
    // Bounded by the member count, so a broken chain cannot loop.
    std::size_t nLeft = pData->GetMembers().size();
    for (CChunk* pMember = pData->GetFirstMember(); pMember && nLeft > 0; pMember = pData->GetNextMember(pMember)) {
        members.push_back(pMember);
        --nLeft;
    }
}

// --- CLongChunkData ----------------------------------------------------------------

CLongChunkData::CLongChunkData(std::uint32_t tag, std::uint32_t id) : CScoreObject(tag, id) {}

CLongChunkData::~CLongChunkData()
{
    // The pieces go first, while the rest of the element is still whole.
    DiscardPieces();
    // An anchor is cleared just when it still points here, because it may belong to another
    // element by now.
    if (m_pBegin && m_pBegin->GetData() == this)
        m_pBegin->SetData(nullptr);
    if (m_pEnd && m_pEnd->GetData() == this)
        m_pEnd->SetData(nullptr);
    if (m_pStaff) {
        // The field is cleared before the staff is told, so the element no longer names a staff
        // while that staff drops it from its list.
        CStaff* pStaff = m_pStaff;
        m_pStaff = nullptr;
        pStaff->RemoveLongChunkData(this);
    }
}

// Row 0 holds the staff id, row 1 the begin and end anchor ids, and row 2 the member ids. The
// outer list is never shortened here, so further rows survive.
void CLongChunkData::SizeLinkLists()
{
    m_linkedIds.resize(std::max<std::size_t>(m_linkedIds.size(), 3));
    m_linkedIds[0].resize(1);
    m_linkedIds[1].resize(2);
}

// The fields come in the order WriteBody writes them: staff, begin anchor, end anchor, hidden
// byte. Just the ids are kept at this point; Link turns them into pointers when it is given the
// matching objects.
void CLongChunkData::Read(EnfStreamReader& reader)
{
    SizeLinkLists();
    m_linkedIds[0][0] = reader.ReadU32();
    m_linkedIds[1][0] = reader.ReadU32();
    m_linkedIds[1][1] = reader.ReadU32();
    m_bHidden = reader.ReadU8() != 0 ? 1 : 0;
}

void CLongChunkData::Link(CScoreObject* pObject)
{
    if (!pObject)
        return;
    const auto& rows = GetLinkedIdRows();
    // Both tag and id have to match before the cast, since the tag is what tells that the object
    // is a staff. The same holds for the anchors below.
    if (pObject->GetTag() == EnfTag("staf") && !rows.empty() && !rows[0].empty() && rows[0][0] == pObject->GetId()) {
        m_pStaff = static_cast<CStaff*>(pObject);
        return;
    }
    if (rows.size() < 2 || rows[1].size() < 2)
        return;
    if (pObject->GetTag() == LongChunkFamilyTag(GetTag(), '[') && rows[1][0] == pObject->GetId())
        LinkAnchor(static_cast<CLongChunkEnd*>(pObject), true);
    else if (pObject->GetTag() == LongChunkFamilyTag(GetTag(), ']') && rows[1][1] == pObject->GetId())
        LinkAnchor(static_cast<CLongChunkEnd*>(pObject), false);
}

void CLongChunkData::LinkAnchor(CLongChunkEnd* pAnchor, bool bBegin)
{
    // An anchor listed by two elements goes to the first: the other would
    // hold it alone, and keep it after the reader deleted it.
    if (!pAnchor || (pAnchor->GetData() && pAnchor->GetData() != this))
        return;
    if (bBegin)
        SetBeginAnchor(pAnchor);
    else
        SetEndAnchor(pAnchor);
}

// The element and its anchors pass the flag to each other. The own flag is set first and a
// neighbour is called just when its flag differs, which is what ends the recursion.
void CLongChunkData::SetChanged(bool bValue)
{
    CScoreObject::SetChanged(bValue);
    if (m_pBegin && m_pBegin->IsChanged() != bValue)
        m_pBegin->SetChanged(bValue);
    if (m_pEnd && m_pEnd->IsChanged() != bValue)
        m_pEnd->SetChanged(bValue);
}

bool CLongChunkData::UpdateChanged()
{
    // The field is cleared directly because SetChanged(false) would also clear the anchors' flags,
    // and those are read a few lines below.
    m_bChanged = 0;
    auto anchorChanged = [](CLongChunkEnd* pAnchor) {
        if (!pAnchor)
            return false;
        CMeasure* pMeasure = pAnchor->GetMeasure();
        return pAnchor->IsChanged() || (pMeasure && pMeasure->IsChanged());
    };
    const bool bBegin = anchorChanged(m_pBegin);
    const bool bEnd = anchorChanged(m_pEnd);
    // A selection or a change at one end marks the element and both anchors, so the two ends are
    // updated together.
    if (IsSelected() || bBegin || bEnd) {
        m_bChanged = 1;
        if (m_pBegin)
            m_pBegin->SetChanged(true);
        if (m_pEnd)
            m_pEnd->SetChanged(true);
    }
    return IsChanged();
}

bool CLongChunkData::IsHidden() const
{
    return m_bHidden != 0;
}

void CLongChunkData::SetHidden(bool bHidden)
{
    m_bHidden = bHidden ? 1 : 0;
}

// An anchor calls this from its destructor, so that no pointer to it stays behind. The member list
// is left alone; RemoveMember serves that.
void CLongChunkData::ForgetChunk(CChunk* pChunk)
{
    if (!pChunk)
        return;
    if (pChunk == m_pBegin)
        m_pBegin = nullptr;
    if (pChunk == m_pEnd)
        m_pEnd = nullptr;
    m_pieces.erase(std::remove(m_pieces.begin(), m_pieces.end(), pChunk), m_pieces.end());
}

// The kind is passed on when FollowStaff and PasteAnchored re-create the element; 0 is the
// default.
int CLongChunkData::GetKind() const
{
    return 0;
}

bool CLongChunkData::GetDrawOption() const
{
    return false;
}

CLongChunk* CLongChunkData::GetFirstPiece() const
{
    return m_pieces.empty() ? nullptr : m_pieces.front();
}

CLongChunk* CLongChunkData::GetLastPiece() const
{
    return m_pieces.empty() ? nullptr : m_pieces.back();
}

void CLongChunkData::WriteChunk(EnfStreamWriter& writer, bool bSelectionOnly)
{
    writer.BeginObject(GetTag(), GetId());
    WriteBody(writer, bSelectionOnly);
    writer.EndObject();
}

// Must keep the field order of Read. An absent staff or anchor is written as id 0.
void CLongChunkData::WriteBody(EnfStreamWriter& writer, bool)
{
    writer.WriteU32(m_pStaff ? m_pStaff->GetId() : 0);
    writer.WriteU32(m_pBegin ? m_pBegin->GetId() : 0);
    writer.WriteU32(m_pEnd ? m_pEnd->GetId() : 0);
    writer.WriteU8(m_bHidden ? 1 : 0);
}

// CLongChunkEnd::MoveToPosition calls this after storing an anchor's new position. The default has
// nothing to adjust.
void CLongChunkData::AdjustEnds(EditTransaction*) {}

bool CLongChunkData::SpansMeasures() const
{
    return false;
}

// Sets both directions of the link. Passing null clears this side alone: the former anchor's own
// pointer is not touched.
void CLongChunkData::SetBeginAnchor(CLongChunkEnd* pAnchor)
{
    m_pBegin = pAnchor;
    if (pAnchor)
        pAnchor->SetData(this);
}

void CLongChunkData::SetEndAnchor(CLongChunkEnd* pAnchor)
{
    m_pEnd = pAnchor;
    if (pAnchor)
        pAnchor->SetData(this);
}

int CLongChunkData::GetBasePitch() const
{
    return 0;
}

void CLongChunkData::SetBasePitch(int) {}

// Shows the pattern of the Change methods: a recording transaction gets an operation that makes
// the change, and otherwise the setter runs at once with no undo step.
void CLongChunkData::ChangeBasePitch(EditTransaction* pTransaction, int nPitch)
{
    if (longchunk::IsRecording(pTransaction))
        pTransaction->Perform(new COpLongChunkBasePitchEx(this, nPitch));
    else
        SetBasePitch(nPitch);
}

// Index 0 is the one property known here. Other indices read as 0, and SetProperty ignores them.
int CLongChunkData::GetProperty(int nIndex) const
{
    return nIndex == 0 ? GetProperty0() : 0;
}

void CLongChunkData::SetProperty(int nIndex, int nValue)
{
    if (nIndex == 0)
        SetProperty0(nValue);
}

bool CLongChunkData::HasProperty() const
{
    return false;
}

int CLongChunkData::GetProperty0() const
{
    return 0;
}

void CLongChunkData::SetProperty0(int) {}

void CLongChunkData::ChangeProperty(EditTransaction* pTransaction, int nValue)
{
    ChangePropertyAt(pTransaction, 0, nValue);
}

// A voice of -1 means the element is tied to no voice; MarkChangedForVoices lets it match whatever
// voice is listed.
int CLongChunkData::GetVoice() const
{
    return -1;
}

void CLongChunkData::SetVoice(int) {}

// The offset is the distance of the drawn handle from the anchor's x. Pieces add it when they
// place handles and take it off again when a handle is dragged.
std::int32_t CLongChunkData::GetStartHandleOffset(std::int32_t) const
{
    return 0;
}

std::int32_t CLongChunkData::GetEndHandleOffset(std::int32_t) const
{
    return 0;
}

void CLongChunkData::ChangeVoice(EditTransaction* pTransaction, int nVoice)
{
    if (longchunk::IsRecording(pTransaction)) {
        pTransaction->Perform(new COpLongChunkVoice(this, nVoice));
    } else {
        // Refresh belongs to the direct path; the recorded path leaves the whole change to the
        // operation.
        SetVoice(nVoice);
        Refresh();
    }
}

void CLongChunkData::MarkChangedForVoices(const int* pVoices, int nCount)
{
    if (!pVoices)
        return;
    const int nVoice = GetVoice();
    for (int i = 0; i < nCount; ++i) {
        // An element with voice -1 is marked by the first entry of the list, whatever its value.
        // An empty list marks nothing.
        if (nVoice == -1 || nVoice == pVoices[i]) {
            SetChanged(true);
            return;
        }
    }
}

void CLongChunkData::PasteInto(CStaff*, EditTransaction*, CPasteAssociationsMap&, std::int32_t) {}

void CLongChunkData::CopyFrom(EditTransaction*, const CLongChunkData*) {}

void CLongChunkData::CollectMembers() {}

void CLongChunkData::UpdatePerformance() {}

// Brings the element into line after its anchors changed staff. With anchors on two staves, or on
// none, the element is deleted; on its present staff nothing happens; on a new common staff a copy
// is made there and this element is deleted. Callers must expect the element to be gone
// afterwards.
void CLongChunkData::FollowStaff(EditTransaction* pTransaction)
{
    if (!m_pBegin || !m_pEnd)
        return;
    CStaff* pBeginStaff = m_pBegin->GetStaff();
    CStaff* pEndStaff = m_pEnd->GetStaff();
    if (pBeginStaff != pEndStaff || !pBeginStaff) {
        Delete(pTransaction, 0);
        return;
    }
    if (pBeginStaff == m_pStaff)
        return;
    // Re-created on the anchors' staff, then this element goes.
    UINT* pCounter = pBeginStaff->GetIdCounter();
    CMeasure* pBeginMeasure = m_pBegin->GetMeasure();
    CMeasure* pEndMeasure = m_pEnd->GetMeasure();
    if (!pCounter || !pBeginMeasure || !pEndMeasure)
        return;
    // New ids are drawn from the new staff's counter, first for the element and then for the begin
    // and end anchors.
    const std::uint32_t nId = ++*pCounter;
    RecordLongChunkCreate(pTransaction, pBeginStaff, GetTag(), nId, GetKind());
    // The create call hands nothing back, so the new element is found by its id. The anchors need
    // it, which is why it is made first.
    CLongChunkData* pNew = pBeginStaff->FindLongChunkData(nId);
    if (!pNew)
        return;
    const std::uint32_t nBeginId = ++*pCounter;
    RecordLongChunkEndCreate(pTransaction, pNew, pBeginMeasure, m_pBegin->GetTag(), nBeginId, m_pBegin->GetPosition());
    const std::uint32_t nEndId = ++*pCounter;
    RecordLongChunkEndCreate(pTransaction, pNew, pEndMeasure, m_pEnd->GetTag(), nEndId, m_pEnd->GetPosition());
    // The contents are copied before Delete, because CopyFrom reads them from this element.
    pNew->CopyFrom(pTransaction, this);
    Delete(pTransaction, 0);
}

// Finds the one staff shared by the members and moves the element there. Members without a measure
// or staff are skipped, so staff A, none, A still gives A, while A followed by B deletes the
// element.
void CLongChunkData::FollowMemberStaff(EditTransaction* pTransaction)
{
    CStaff* pTarget = nullptr;
    for (const CChunk* pMember : m_members) {
        CMeasure* pMeasure = GetMemberMeasure(pMember);
        CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
        if (!pStaff)
            continue;
        if (pTarget && pStaff != pTarget) {
            Delete(pTransaction, 0);
            return;
        }
        pTarget = pStaff;
    }
    // If no member has a staff, the element stays where it is.
    if (!pTarget || pTarget == m_pStaff)
        return;
    if (longchunk::IsRecording(pTransaction)) {
        pTransaction->Perform(new COpLongChunkChangeStaff(this, pTarget));
    } else {
        if (m_pStaff)
            m_pStaff->RemoveLongChunkData(this);
        SetStaff(pTarget);
    }
}

void CLongChunkData::MarkMembers(bool) {}

void CLongChunkData::GetText(CString& strText) const
{
    strText = CString();
}

CString CLongChunkData::GetUncommonName() const
{
    return CString();
}

void CLongChunkData::SetUncommonName(const CString&) {}

void CLongChunkData::ChangeUncommonName(EditTransaction* pTransaction, const CString& strName)
{
    if (longchunk::IsRecording(pTransaction))
        pTransaction->Perform(new COpLongChunkUncommonName(this, strName));
    else
        SetUncommonName(strName);
}

bool CLongChunkData::HasUncommonName() const
{
    return !GetUncommonName().IsEmpty();
}

bool CLongChunkData::IsValid() const
{
    return true;
}

void CLongChunkData::Refresh() {}

bool CLongChunkData::AttachChunk(CChunk*)
{
    return false;
}

bool CLongChunkData::DetachChunk(CChunk*)
{
    return false;
}

// RebuildPieceList accepts a null result and leaves that measure without a piece.
CLongChunk* CLongChunkData::CreatePiece(std::uint32_t)
{
    return nullptr;
}

// Anchors take precedence over members: once one of them is set the member list is not consulted,
// and a lack of the other makes the answer false. Both outputs are written even then, so the
// result must be tested before they are used.
bool CLongChunkData::GetExtentMeasures(CMeasure*& pFirst, CMeasure*& pLast) const
{
    if (m_pBegin || m_pEnd) {
        pFirst = m_pBegin ? m_pBegin->GetMeasure() : nullptr;
        pLast = m_pEnd ? m_pEnd->GetMeasure() : nullptr;
    } else {
        pFirst = GetMemberMeasure(GetFirstMember());
        pLast = GetMemberMeasure(GetLastMember());
    }
    return pFirst && pLast;
}

// Writes x on success alone. This end looks just at its own anchor, so without a begin anchor the
// first member is used even if an end anchor exists.
bool CLongChunkData::GetStartX(std::int32_t& x) const
{
    if (m_pBegin) {
        if (!m_pBegin->GetMeasure())
            return false;
        x = m_pBegin->GetAbsoluteX();
        return true;
    }
    const CChunk* pFirst = GetFirstMember();
    if (!GetMemberMeasure(pFirst))
        return false;
    x = GetMemberX(pFirst);
    return true;
}

bool CLongChunkData::GetEndX(std::int32_t& x) const
{
    if (m_pEnd) {
        if (!m_pEnd->GetMeasure())
            return false;
        x = m_pEnd->GetAbsoluteX();
        return true;
    }
    const CChunk* pLast = GetLastMember();
    if (!GetMemberMeasure(pLast))
        return false;
    x = GetMemberX(pLast);
    return true;
}

// An empty member list passes null in here, and callers take a null result to mean that there is
// no usable extent.
CMeasure* CLongChunkData::GetMemberMeasure(const CChunk* pMember) const
{
    const auto* pChunk = ChunkCast<const CMeasureChunk>(pMember);
    return pChunk ? pChunk->GetMeasure() : nullptr;
}

std::int32_t CLongChunkData::GetMemberX(const CChunk* pMember) const
{
    const auto* pChunk = ChunkCast<const CMeasureChunk>(pMember);
    return pChunk ? pChunk->GetAbsoluteX() : 0;
}

// Switching relayout off lets several changes gather. Requests made meanwhile set the pending
// flag, and switching it on again serves them with a single Relayout; with nothing pending it does
// no work.
void CLongChunkData::SetRelayout(bool bRelayout)
{
    m_bRelayout = bRelayout;
    if (bRelayout && m_bRelayoutPending)
        Relayout();
}

void CLongChunkData::Relayout()
{
    if (!m_bRelayout) {
        m_bRelayoutPending = true;
        return;
    }
    m_bRelayoutPending = false;
    // Pieces are matched to the measures before Layout, which would otherwise size a list that no
    // longer fits the extent.
    RebuildPieces();
    Layout();
}

// Makes m_pieces hold the pieces from the first to the last measure in order, reusing those whose
// measure is still covered. With pieces in measures 3, 4 and 5 and a new extent of 4 to 6, the
// pieces of 4 and 5 stay, one is created for 6 and that of 3 is discarded.
void CLongChunkData::RebuildPieceList()
{
    if (!m_bRelayout) {
        m_bRelayoutPending = true;
        return;
    }
    m_bRelayoutPending = false;
    std::vector<CLongChunk*> old;
    // The present pieces are set aside. Those the walk does not claim are discarded at the end,
    // which means all of them when there is no extent.
    old.swap(m_pieces);
    CMeasure* pFirst = nullptr;
    CMeasure* pLast = nullptr;
    if (GetExtentMeasures(pFirst, pLast)) {
        UINT* pCounter = pFirst->GetIdCounter();
        // Bounded by the staff's measures: a last measure that is never met
        // ends the walk at the staff's end.
        CStaff* pStaff = pFirst->GetStaff();
        // Without a staff the walk covers just the first measure.
        int nLeft = pStaff ? pStaff->GetMeasureCount() : 1;
        for (CMeasure* pMeasure = pFirst; pMeasure && nLeft > 0; pMeasure = pMeasure->GetNextMeasure(), --nLeft) {
            CLongChunk* pPiece = nullptr;
            const auto it = std::find_if(old.begin(), old.end(),
                                         [pMeasure](const CLongChunk* p) { return p->GetMeasure() == pMeasure; });
            if (it != old.end()) {
                pPiece = *it;
                // A reused piece leaves the old list, so the discard loop below spares it and it
                // cannot be taken twice.
                old.erase(it);
            } else if (pCounter) {
                // New pieces need an id from the counter. Without one, measures with no old piece
                // are left out while existing pieces are still reused.
                ++*pCounter;
                pPiece = CreatePiece(*pCounter);
                if (pPiece) {
                    pPiece->StorePosition(CLongChunk::kPiecePosition);
                    pPiece->SetMeasure(pMeasure);
                }
            }
            if (pPiece)
                m_pieces.push_back(pPiece);
            if (pMeasure == pLast)
                break;
        }
    }
    for (CLongChunk* pPiece : old) {
        // The piece lets go of its data before it is torn down. One that is still in a measure is
        // removed through that measure; one without is deleted here.
        pPiece->ReleaseData();
        if (CMeasure* pMeasure = pPiece->GetMeasure())
            pPiece->DetachMeasure(pMeasure, true, nullptr);
        else
            delete pPiece;
    }
    // Members are gathered and laid out after the piece list has reached its final state.
    CollectMembers();
    Layout();
}

// The list is swapped out first, so m_pieces is already empty while the pieces go. A call back to
// RemovePiece then finds nothing and cannot disturb the loop.
void CLongChunkData::DiscardPieces()
{
    std::vector<CLongChunk*> pieces;
    pieces.swap(m_pieces);
    for (CLongChunk* pPiece : pieces) {
        pPiece->ReleaseData();
        if (CMeasure* pMeasure = pPiece->GetMeasure())
            pPiece->DetachMeasure(pMeasure, true, nullptr);
        else
            delete pPiece;
    }
}

// Gives each piece the full width of its measure, then trims the outer two. Measures 100 wide with
// a start x of 40 and an end x of 70 give 40 to 100, 0 to 100 and 0 to 70 over three pieces.
void CLongChunkData::LayoutPieceSums(bool bStoreLength)
{
    for (CLongChunk* pPiece : m_pieces) {
        CMeasure* pMeasure = pPiece->GetMeasure();
        pPiece->SetStretch(0, pMeasure ? pMeasure->GetSystemWidth() : 0);
    }
    if (!m_pieces.empty()) {
        std::int32_t x = 0;
        if (GetStartX(x))
            m_pieces.front()->SetStretch(x, m_pieces.front()->GetEndX());
        // If a single piece is both first and last, this keeps the start x just stored and
        // replaces the end alone.
        if (GetEndX(x))
            m_pieces.back()->SetStretch(m_pieces.back()->GetStartX(), x);
    }
    SumPieceSpans(bStoreLength);
}

// Stores how much of the element lies before and after each piece. Pieces 60, 100 and 70 long get
// 0, 60 and 160 before, then 170, 70 and 0 after, and the length is 230. Each pass writes the
// other value back from its raw form, so neither loses what the other stored.
void CLongChunkData::SumPieceSpans(bool bStoreLength)
{
    std::int64_t nBefore = 0;
    for (CLongChunk* pPiece : m_pieces) {
        pPiece->SetSpans(longchunk::ClampToInt(nBefore), pPiece->GetRawSpanAfter());
        nBefore += std::int64_t(pPiece->GetEndX()) - pPiece->GetStartX();
    }
    // The length is never stored below 1, even with no pieces or with an end that lies before the
    // start.
    if (bStoreLength)
        m_nLength = nBefore < 2 ? 1 : longchunk::ClampToInt(nBefore);
    std::int64_t nAfter = 0;
    for (auto it = m_pieces.rbegin(); it != m_pieces.rend(); ++it) {
        (*it)->SetSpans((*it)->GetRawSpanBefore(), longchunk::ClampToInt(nAfter));
        nAfter += std::int64_t((*it)->GetEndX()) - (*it)->GetStartX();
    }
}

bool CLongChunkData::DeleteWithAnchors(EditTransaction* pTransaction)
{
    if (!longchunk::IsRecording(pTransaction)) {
        // The braces copy both pointers before the loop starts. An anchor destroyed on the way
        // clears the element's own field through ForgetChunk, and the loop is not affected.
        for (CLongChunkEnd* pAnchor : {m_pBegin, m_pEnd}) {
            if (pAnchor && pAnchor->GetMeasure())
                pAnchor->DetachMeasure(pAnchor->GetMeasure(), true, nullptr);
        }
        return DestroyLongChunkData(this);
    }
    pTransaction->Begin(0);
    // The flag comes back with the undo of the deletion.
    if (IsHidden())
        pTransaction->Perform(new COpHideLongChunk(this, false));
    // The anchors are removed before the data, so undoing backwards brings the element back before
    // the anchors that refer to it.
    for (CLongChunkEnd* pAnchor : {m_pBegin, m_pEnd}) {
        if (pAnchor && pAnchor->GetMeasure())
            pTransaction->Perform(new COpLongChunkEndDel(pAnchor));
    }
    // The data is gone after this atom.
    const bool bDone = pTransaction->Perform(new COpLongChunkDel(this));
    // From here on just the transaction and the local result may be used.
    pTransaction->End();
    return bDone;
}

// Re-creates the element on pStaff, with its anchors in the measures that the paste has mapped
// from the original ones. The same nShift is added to both anchor positions. It returns without a
// message if an anchor, its measure or the mapping is lacking.
void CLongChunkData::PasteAnchored(CStaff* pStaff, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                                   std::int32_t nShift)
{
    if (!pStaff || !m_pBegin || !m_pEnd || !m_pBegin->GetMeasure() || !m_pEnd->GetMeasure())
        return;
    // Where the anchors land is looked up first, so that a paste that cannot
    // place them leaves no element without anchors behind.
    CMeasure* pBeginMeasure = associations.FindMeasure(m_pBegin->GetMeasure()->GetId(), 0);
    CMeasure* pEndMeasure = associations.FindMeasure(m_pEnd->GetMeasure()->GetId(), 0);
    if (!pBeginMeasure || !pEndMeasure)
        return;
    // Carries an overlong position into the following measures and updates the measure passed by
    // reference. If a full measure were 1000, position 900 with shift 300 would land at 200 in the
    // next one. A position of exactly the full value stays, and at the last measure the walk stops
    // with the excess kept.
    auto place = [nShift](CMeasure*& pMeasure, std::int32_t nPosition) {
        std::int64_t n = std::int64_t(nPosition) + nShift;
        while (n > kMeasureFullPosition) {
            CMeasure* pNext = pMeasure->GetNextMeasure();
            if (!pNext)
                break;
            pMeasure = pNext;
            n -= kMeasureFullPosition;
        }
        return longchunk::ClampToInt(n);
    };
    const std::int32_t nBegin = place(pBeginMeasure, m_pBegin->GetPosition());
    std::int32_t nEnd = place(pEndMeasure, m_pEnd->GetPosition());
    // Within one measure the end may not precede the begin, so it is put at the measure's end
    // instead.
    if (pBeginMeasure == pEndMeasure && nEnd < nBegin)
        nEnd = kMeasureFullPosition;

    UINT* pCounter = pStaff->GetIdCounter();
    const std::uint32_t nId = longchunk::NewId(pTransaction, pCounter);
    if (nId == 0)
        return;
    RecordLongChunkCreate(pTransaction, pStaff, GetTag(), nId, GetKind());
    CLongChunkData* pNew = pStaff->FindLongChunkData(nId);
    if (!pNew)
        return;
    // Ties the original's id to the copy, so the paste can find the new element by the old id.
    associations.Register(GetId(), pNew);
    // The anchors prefer the staff's counter, whereas the element's id comes from the transaction
    // first. One of the two sources exists here, or the zero test above would have returned.
    const std::uint32_t nBeginId = pCounter ? ++*pCounter : longchunk::NewId(pTransaction, nullptr);
    RecordLongChunkEndCreate(pTransaction, pNew, pBeginMeasure, m_pBegin->GetTag(), nBeginId, nBegin);
    const std::uint32_t nEndId = pCounter ? ++*pCounter : longchunk::NewId(pTransaction, nullptr);
    RecordLongChunkEndCreate(pTransaction, pNew, pEndMeasure, m_pEnd->GetTag(), nEndId, nEnd);
    pNew->CopyFrom(pTransaction, this);
}

// Keeps the field and the staffs' lists in step: the old staff drops the element and the new one
// lists it. The early return avoids listing it twice, and null leaves it on no staff.
bool CLongChunkData::SetStaff(CStaff* pStaff)
{
    if (pStaff == m_pStaff)
        return true;
    if (CStaff* pOld = m_pStaff) {
        // The data moves: the old staff no longer lists it.
        m_pStaff = nullptr;
        pOld->RemoveLongChunkData(this);
    }
    m_pStaff = pStaff;
    if (pStaff)
        pStaff->AddLongChunkData(this);
    return true;
}

// Ends the element's life. A released list receives the addresses of the pieces and of the
// element; this object is deleted right after, so its entry serves for comparison and must not be
// dereferenced.
void CLongChunkData::Unlink(ReleasedList* pReleased)
{
    if (pReleased) {
        std::vector<CMeasureChunk*> segments;
        // The pieces are collected before the delete, because the destructor empties the piece
        // list.
        CollectPieces(segments);
        for (CMeasureChunk* pSegment : segments)
            pReleased->push_back(pSegment);
    }
    if (CStaff* pStaff = m_pStaff) {
        m_pStaff = nullptr;
        pStaff->RemoveLongChunkData(this);
    }
    if (pReleased)
        pReleased->push_back(this);
    // The staff was cleared above, so the destructor does not remove the element from it a second
    // time.
    delete this;
}

void CLongChunkData::RefreshStaffTrack()
{
    if (!m_pStaff)
        return;
    if (CMidiTrack* pTrack = m_pStaff->GetMidiTrack())
        pTrack->FlushPendingUpdates(true);
}

void CLongChunkData::ChangeVisibility(EditTransaction* pTransaction, bool bHidden)
{
    if (!longchunk::IsRecording(pTransaction)) {
        SetHidden(bHidden);
        return;
    }
    pTransaction->Begin(kUndoChangeChunkVisibility);
    pTransaction->Perform(new COpHideLongChunk(this, bHidden));
    pTransaction->End();
}

void CLongChunkData::ChangePropertyAt(EditTransaction* pTransaction, int nIndex, int nValue)
{
    if (longchunk::IsRecording(pTransaction))
        pTransaction->Perform(new COpLongChunkProperty(this, nIndex, nValue));
    else
        SetProperty(nIndex, nValue);
}

// Returns what the operation or AttachChunk reports. With the default AttachChunk the direct path
// gives false.
bool CLongChunkData::AddMember(EditTransaction* pTransaction, CChunk* pChunk)
{
    if (!pChunk)
        return false;
    if (longchunk::IsRecording(pTransaction))
        return pTransaction->Perform(new COpLongChunkAssociate(this, pChunk));
    return AttachChunk(pChunk);
}

bool CLongChunkData::DetachMember(EditTransaction* pTransaction, CChunk* pChunk)
{
    if (!pChunk)
        return false;
    if (longchunk::IsRecording(pTransaction))
        return pTransaction->Perform(new COpLongChunkDeassociate(this, pChunk));
    return DetachChunk(pChunk);
}

// The SetLink and AddLink methods fill the same id rows as Read, for elements that are not read
// from a stream. The rows are sized first if needed.
void CLongChunkData::SetLinkStaffId(std::uint32_t nId)
{
    if (m_linkedIds.size() < 3)
        SizeLinkLists();
    m_linkedIds[0].resize(1);
    m_linkedIds[0][0] = nId;
}

void CLongChunkData::SetLinkAnchorIds(std::uint32_t nBegin, std::uint32_t nEnd)
{
    if (m_linkedIds.size() < 3)
        SizeLinkLists();
    m_linkedIds[1].resize(2);
    m_linkedIds[1][0] = nBegin;
    m_linkedIds[1][1] = nEnd;
}

void CLongChunkData::AddLinkMemberId(std::uint32_t nId)
{
    if (m_linkedIds.size() < 3)
        SizeLinkLists();
    // Ids are appended in call order with no test for duplicates.
    m_linkedIds[2].push_back(nId);
}

int CLongChunkData::CountLinkMembers() const
{
    return m_linkedIds.size() < 3 ? 0 : static_cast<int>(m_linkedIds[2].size());
}

// Called from the destructor of a piece. A piece that is no longer listed changes nothing.
void CLongChunkData::RemovePiece(const CLongChunk* pPiece)
{
    m_pieces.erase(std::remove(m_pieces.begin(), m_pieces.end(), pPiece), m_pieces.end());
}

// Null and chunks already listed are ignored. Members stay in the order of insertion, and the
// first and last of them serve as the element's ends when there are no anchors.
void CLongChunkData::InsertMember(CChunk* pChunk)
{
    if (pChunk && std::find(m_members.begin(), m_members.end(), pChunk) == m_members.end())
        m_members.push_back(pChunk);
}

void CLongChunkData::RemoveMember(CChunk* pChunk)
{
    m_members.erase(std::remove(m_members.begin(), m_members.end(), pChunk), m_members.end());
}

CChunk* CLongChunkData::GetFirstMember() const
{
    return m_members.empty() ? nullptr : m_members.front();
}

CChunk* CLongChunkData::GetLastMember() const
{
    return m_members.empty() ? nullptr : m_members.back();
}

// Searches the list on each call. A chunk that is not a member ends the chain just as the last one
// does.
CChunk* CLongChunkData::GetNextMember(const CChunk* pChunk) const
{
    const auto it = std::find(m_members.begin(), m_members.end(), pChunk);
    if (it == m_members.end() || it + 1 == m_members.end())
        return nullptr;
    return *(it + 1);
}

// --- CLongChunk ---------------------------------------------------------------------

CLongChunk::CLongChunk(std::uint32_t tag, CLongChunkData* pData, std::uint32_t nPieceId)
    : CMeasureChunk(pData ? pData->GetId() : nPieceId, tag), m_pData(pData)
{
    // Pieces built with data take the element's id, so those of one element share it; nPieceId
    // counts just without data. The position is the same fixed one that RebuildPieceList stores.
    m_nPosition = kPiecePosition;
}

// Takes the piece off the element's list, so no stale pointer is left there. After the data has
// been released there is nothing to do.
CLongChunk::~CLongChunk()
{
    if (m_pData)
        m_pData->RemovePiece(this);
}

// Pieces are neither read nor written, as the empty WriteChunk below shows. They are rebuilt from
// the element's extent.
void CLongChunk::Read(EnfStreamReader&) {}

// Hiding concerns the whole element: a piece answers with the data's flag, and SetHidden on one
// piece hides them all. The piece's own flag counts just without data.
bool CLongChunk::IsHidden() const
{
    const CLongChunkData* pData = GetData();
    return pData ? pData->IsHidden() : CMeasureChunk::IsHidden();
}

void CLongChunk::SetHidden(bool bHidden)
{
    if (CLongChunkData* pData = GetData())
        pData->SetHidden(bHidden);
    else
        CMeasureChunk::SetHidden(bHidden);
}

CLongChunkData* CLongChunk::GetData() const
{
    return m_pData;
}

bool CLongChunk::IsFirstPiece() const
{
    const CLongChunkData* pData = GetData();
    return pData && pData->GetFirstPiece() == this;
}

bool CLongChunk::IsLastPiece() const
{
    const CLongChunkData* pData = GetData();
    return pData && pData->GetLastPiece() == this;
}

int CLongChunk::GetBasePitch() const
{
    const CLongChunkData* pData = GetData();
    return pData ? pData->GetBasePitch() : 0;
}

// Handles and spans ask this method, while edits ask GetData. Here both give the same element.
CLongChunkData* CLongChunk::GetLayoutData() const
{
    return GetData();
}

std::int32_t CLongChunk::StartHandleOffset(std::int32_t nLineSpacing) const
{
    const CLongChunkData* pData = GetLayoutData();
    return pData && IsFirstPiece() ? pData->GetStartHandleOffset(nLineSpacing) : 0;
}

std::int32_t CLongChunk::EndHandleOffset(std::int32_t nLineSpacing) const
{
    const CLongChunkData* pData = GetLayoutData();
    return pData && IsLastPiece() ? pData->GetEndHandleOffset(nLineSpacing) : 0;
}

// The raw span runs from the anchor's x, not from the drawn handle. A later piece with a raw span
// of 160 and a start offset of 10 therefore returns 150. The first piece has its own start and
// returns the raw value.
std::int32_t CLongChunk::SpanBefore(std::int32_t nLineSpacing) const
{
    if (IsFirstPiece())
        return m_nSpanBefore;
    const CLongChunkData* pData = GetLayoutData();
    return longchunk::ClampToInt(std::int64_t(m_nSpanBefore) -
                                 (pData ? pData->GetStartHandleOffset(nLineSpacing) : 0));
}

// Mirrors SpanBefore with the sign reversed: an end offset of 10 lengthens the element, so a raw
// 70 becomes 80.
std::int32_t CLongChunk::SpanAfter(std::int32_t nLineSpacing) const
{
    if (IsLastPiece())
        return m_nSpanAfter;
    const CLongChunkData* pData = GetLayoutData();
    return longchunk::ClampToInt(std::int64_t(m_nSpanAfter) + (pData ? pData->GetEndHandleOffset(nLineSpacing) : 0));
}

CScore* CLongChunk::GetScore() const
{
    return m_pMeasure ? m_pMeasure->GetScore() : nullptr;
}

// Adds handles at the true ends of the element: a middle piece gets none, and a lone piece gets
// both.
void CLongChunk::BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect)
{
    const CLongChunkData* pData = GetLayoutData();
    if (!pData)
        return;
    const std::int32_t nSpacing = rect.row ? rect.row->GetSpacing() : 0;
    auto handle = [&](int x, int nCode, std::int32_t nOffset) {
        const int nIndex = pool.Allocate();
        DisplayItem& item = pool[nIndex];
        item.ownerIndex = rect.index;
        item.Assign(x, GetBasePitch(), kHandleKind, this, nCode);
        // The offset travels with the item, and MoveByHandle passes it on so that DragHandleTo can
        // take it off again.
        item.extent = nOffset;
        item.flags |= kDisplayItemMovesDirectly;
        list.push_back(nIndex);
    };
    // The pitch bit is part of both handle codes, so dragging either end also sets the base pitch
    // from y.
    if (IsFirstPiece())
        handle(rect.left, kHandleBegin | kHandlePitch, pData->GetStartHandleOffset(nSpacing));
    if (IsLastPiece())
        handle(rect.right, kHandleEnd | kHandlePitch, pData->GetEndHandleOffset(nSpacing));
}

void CLongChunk::DragHandleTo(int nCode, std::int32_t nOffset, StaffRowLayout* pRow, int x, int y,
                              EditTransaction* pTransaction)
{
    CLongChunkData* pData = GetData();
    if (!pData)
        return;
    if (nCode & kHandlePitch)
        pData->ChangeBasePitch(pTransaction, y);
    CLongChunkEnd* pAnchor = nullptr;
    // The end bit is tested first, so a code with both bits moves the end anchor. A code with
    // neither changes at most the pitch.
    if (nCode & kHandleEnd)
        pAnchor = pData->GetEndAnchor();
    else if (nCode & kHandleBegin)
        pAnchor = pData->GetBeginAnchor();
    else
        return;
    // The handle is drawn nOffset away from its anchor: x 520 with offset 20 puts the anchor at
    // 500. This has to stay the last step, because MoveTo runs a relayout that may discard this
    // piece.
    if (pAnchor)
        pAnchor->MoveTo(longchunk::ClampToInt(std::int64_t(x) - nOffset), pRow, pTransaction);
}

void CLongChunk::DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction)
{
    const CLongChunkData* pData = GetLayoutData();
    // The offset is worked out afresh from the row's spacing, or from 0 without a row.
    // MoveByHandle uses the one stored in the display item instead.
    const std::int32_t nSpacing = drag.row ? drag.row->GetSpacing() : 0;
    std::int32_t nOffset = 0;
    if (pData && (drag.mode & kHandleEnd))
        nOffset = pData->GetEndHandleOffset(nSpacing);
    else if (pData && (drag.mode & kHandleBegin))
        nOffset = pData->GetStartHandleOffset(nSpacing);
    DragHandleTo(drag.mode, nOffset, drag.row, x, y, pTransaction);
}

void CLongChunk::MoveByHandle(DisplayItem& item, int position, int finePosition, EditTransaction* pTransaction)
{
    DragHandleTo(item.code, item.extent, item.owner, position, finePosition, pTransaction);
}

void CLongChunk::SetHandleRelayout(bool bRelayout)
{
    // Nothing of this piece is used after the call: the rebuild it may run
    // can discard the piece.
    if (CLongChunkData* pData = GetData())
        pData->SetRelayout(bRelayout);
}

// Pieces of one element answer with the same key, the element's id.
std::uint32_t CLongChunk::GetDisplayKey() const
{
    const CLongChunkData* pData = GetData();
    return pData ? pData->GetId() : GetId();
}

// Deleting one piece deletes the whole element. A piece without data reports false.
bool CLongChunk::Delete(EditTransaction* pTransaction)
{
    CLongChunkData* pData = GetData();
    return pData ? pData->Delete(pTransaction, 0) : false;
}

void CLongChunk::ChangeVoice(EditTransaction* pTransaction, int nVoice)
{
    if (CLongChunkData* pData = GetData())
        pData->ChangeVoice(pTransaction, nVoice);
}

void CLongChunk::WriteChunk(EnfStreamWriter&, bool) {}

void CLongChunk::WriteDependents(EnfStreamWriter&, bool) {}

bool CLongChunk::IsSelected() const
{
    // m_bSelectsElement decides whether the piece stands for the element or for itself. Select and
    // Deselect make the same test, so the three agree.
    const CLongChunkData* pData = m_bSelectsElement ? GetData() : nullptr;
    return pData ? pData->IsSelected() : CMeasureChunk::IsSelected();
}

void CLongChunk::Select()
{
    if (CLongChunkData* pData = m_bSelectsElement ? GetData() : nullptr)
        pData->Select();
    else
        CMeasureChunk::Select();
}

void CLongChunk::Deselect()
{
    if (CLongChunkData* pData = m_bSelectsElement ? GetData() : nullptr)
        pData->Deselect();
    else
        CMeasureChunk::Deselect();
}

bool CLongChunk::IsLongPiece() const
{
    return true;
}

// --- CLongChunkEnd -----------------------------------------------------------------

CLongChunkEnd::CLongChunkEnd(std::uint32_t id, std::uint32_t tag) : CMeasureChunk(id, tag) {}

// Lets the element forget this anchor, so it does not keep a pointer to a destroyed object.
CLongChunkEnd::~CLongChunkEnd()
{
    if (m_pData)
        m_pData->ForgetChunk(this);
}

void CLongChunkEnd::SizeLinkLists()
{
    CMeasureChunk::SizeLinkLists();
    m_linkedIds[1].resize(1);
}

void CLongChunkEnd::Read(EnfStreamReader& reader)
{
    CMeasureChunk::Read(reader);
    // The base part comes first, then the element's id, in the order WriteBody writes them.
    LinkedIdRow(1)[0] = reader.ReadU32();
}

void CLongChunkEnd::Link(CScoreObject* pObject)
{
    // The element binds its anchors itself, so that both sides agree.
    CMeasureChunk::Link(pObject);
}

// Marking one anchor reaches the other through the element: the begin anchor marks the data, the
// data marks the end anchor, and that one finds the data already marked and stops.
void CLongChunkEnd::SetChanged(bool bValue)
{
    CScoreObject::SetChanged(bValue);
    if (m_pData && m_pData->IsChanged() != bValue)
        m_pData->SetChanged(bValue);
}

// An anchor cannot go alone; deleting it deletes its element.
bool CLongChunkEnd::Delete(EditTransaction* pTransaction)
{
    return m_pData ? m_pData->Delete(pTransaction, 0) : false;
}

int CLongChunkEnd::GetVoice() const
{
    return m_pData ? m_pData->GetVoice() : -1;
}

bool CLongChunkEnd::IsLongEnd() const
{
    return true;
}

void CLongChunkEnd::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CMeasureChunk::WriteBody(writer, bSelectionOnly);
    writer.WriteU32(m_pData ? m_pData->GetId() : 0);
}

void CLongChunkEnd::MarkChangedForVoices(const int* pVoices, int nCount)
{
    if (!pVoices)
        return;
    const int nVoice = GetVoice();
    for (int i = 0; i < nCount; ++i) {
        // Here -1 is no wildcard, unlike in the element's method: an anchor without a voice is
        // marked just when the list itself holds -1.
        if (nVoice == pVoices[i]) {
            SetChanged(true);
            return;
        }
    }
}

bool CLongChunkEnd::IsBeginAnchor() const
{
    return m_pData && m_pData->GetBeginAnchor() == this;
}

bool CLongChunkEnd::IsEndAnchor() const
{
    return m_pData && m_pData->GetEndAnchor() == this;
}

// Turns a horizontal place in the row into a position within the anchor's present measure. With a
// left padding of 20, a usable width of 200 and nBarX 120, the result is (120 - 20) / 200, half of
// kMeasureFullPosition. Values below 0 or above the full position are left for MoveToPosition to
// resolve.
void CLongChunkEnd::MoveTo(int x, StaffRowLayout* pRow, EditTransaction* pTransaction)
{
    if (!pRow || !m_pMeasure)
        return;
    int nBarX = 0;
    if (!pRow->MeasureX(m_pMeasure, longchunk::ClampToInt(std::int64_t(x) + pRow->GetExtent().left), nBarX))
        return;
    const std::int32_t nUsable = m_pMeasure->GetSystemUsableWidth();
    // A width of zero or less would make the division below meaningless, so the anchor stays put.
    if (nUsable <= 0)
        return;
    const double d =
        static_cast<double>(std::int64_t(nBarX) - m_pMeasure->GetSystemLeftPadding()) / nUsable * kMeasureFullPosition;
    // The limit is applied while the value is still a double, since converting one that is out of
    // range to an integer is undefined.
    const auto nPosition = static_cast<std::int32_t>(std::clamp(std::trunc(d), double(INT32_MIN), double(INT32_MAX)));
    MoveToPosition(pRow, nPosition, pTransaction);
    if (m_pData)
        m_pData->Relayout();
    // The measure is tested and read again because the move above may have put the anchor in
    // another one.
    if (m_pMeasure) {
        if (CMidiMeasure* pMidiMeasure = m_pMeasure->GetMidiMeasure())
            pMidiMeasure->FlushPendingUpdates(true);
    }
}

// Stores a position, moving the anchor by at most one measure when it runs past either side. At
// the first or last measure of the row the anchor does not cross over and the value stays outside
// the measure's range.
void CLongChunkEnd::MoveToPosition(StaffRowLayout* pRow, std::int32_t nPosition, EditTransaction* pTransaction)
{
    if (!m_pMeasure)
        return;
    CMeasure* pRowFirst = pRow && pRow->GetMeasureCount() > 0 ? pRow->GetMeasures().front() : nullptr;
    CMeasure* pRowLast = pRow && pRow->GetMeasureCount() > 0 ? pRow->GetMeasures().back() : nullptr;
    auto moveInto = [this, pTransaction](CMeasure* pMeasure) {
        ChangeMeasure(pTransaction, pMeasure);
        // An anchor must not land in a measure that is not shown, so the measure is made visible
        // within the same transaction.
        if (!pMeasure->IsShown())
            pMeasure->SetShown(pTransaction, true);
    };
    std::int64_t n = nPosition;
    if (n < 0) {
        if (m_pMeasure != pRowFirst) {
            CMeasure* pPrevious = m_pMeasure->GetPreviousMeasure();
            if (!pPrevious) {
                n = 0;
            } else {
                moveInto(pPrevious);
                // The remainder of a negative number is negative in C++, hence the added full
                // position. If that were 1000, -50 would become 950 in the previous measure and
                // -1000 would become 0.
                n = ((n % kMeasureFullPosition) + kMeasureFullPosition) % kMeasureFullPosition;
            }
        }
    } else if (n > kMeasureFullPosition && m_pMeasure != pRowLast) {
        CMeasure* pNext = m_pMeasure->GetNextMeasure();
        if (!pNext) {
            n = kMeasureFullPosition;
        } else {
            moveInto(pNext);
            // Maps into 1 to the full position, never 0. With 1000 as the full position, 1001
            // becomes 1, 1200 becomes 200 and 2000 becomes 1000.
            n = ((n - (kMeasureFullPosition + 1)) % kMeasureFullPosition) + 1;
        }
    }
    // The anchors keep their order in a shared measure.
    if (m_pData) {
        const bool bBegin = IsBeginAnchor();
        const bool bEnd = IsEndAnchor();
        CLongChunkEnd* pOther = bBegin ? m_pData->GetEndAnchor() : (bEnd ? m_pData->GetBeginAnchor() : nullptr);
        // Runs after the change of measure, because the other anchor matters just when both now
        // share one. With the other at 300, a begin dragged past it stops at 299 and an end
        // dragged before it stops at 301; equal positions are let through.
        if (pOther && pOther != this && pOther->GetMeasure() == m_pMeasure) {
            if (bBegin && n > pOther->GetPosition())
                n = std::int64_t(pOther->GetPosition()) - 1;
            else if (bEnd && n < pOther->GetPosition())
                n = std::int64_t(pOther->GetPosition()) + 1;
        }
    }
    SetPosition(pTransaction, longchunk::ClampToInt(n));
    // The element adjusts its ends after the new position is stored, so it works with the final
    // value.
    if (m_pData)
        m_pData->AdjustEnds(pTransaction);
}

} // namespace bv
