/*
 * Keeps a line between two anchors together with the stems it covers. The data object holds voice,
 * height and members; the pieces turn these into hit rectangles and drawing extents.
 * CollectMembers first releases the old members, then walks the staff from the begin anchor and
 * hands matching stems to the kind's AddStem. InsertAnchoredLine makes the data before the
 * anchors, and DeleteLine removes them the other way round, since the anchors depend on the data.
 * Coordinates are summed in 64 bits and clamped, so extreme positions stop at the limits of 32
 * bits.
 */
#include "Score/Chunks/VoiceLineChunk.h"

#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <climits>

namespace bv {

namespace voiceline {

const std::uint32_t kTagVert = EnfTag("vert");
const std::uint32_t kTagStem = EnfTag("stem");
// Half the height of the hit band.
constexpr std::int64_t kHitHalfHeight = 256;

std::int32_t ClampToInt(std::int64_t n)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

} // namespace voiceline

// --- CVoiceLineChunkData ------------------------------------------------------------

CVoiceLineChunkData::CVoiceLineChunkData(std::uint32_t tag, std::uint32_t id, int nVoice, int nBasePitch)
    : CLongChunkData(tag, id), m_nVoice(static_cast<std::int8_t>(nVoice)), m_nBasePitch(nBasePitch)
{
}

void CVoiceLineChunkData::RebuildPieces()
{
    RebuildPieceList();
}

void CVoiceLineChunkData::Layout()
{
    LayoutPieceSums();
}

bool CVoiceLineChunkData::IsComplete() const
{
    return true;
}

void CVoiceLineChunkData::AttachEnd(CLongChunkEnd* pAnchor)
{
    if (!pAnchor)
        return;
    // The anchor's tag alone decides which end it becomes; an anchor with a tag of another family
    // is ignored.
    if (pAnchor->GetTag() == LongChunkFamilyTag(GetTag(), '['))
        SetBeginAnchor(pAnchor);
    else if (pAnchor->GetTag() == LongChunkFamilyTag(GetTag(), ']'))
        SetEndAnchor(pAnchor);
}

void CVoiceLineChunkData::CollectPieces(std::vector<CMeasureChunk*>& segments)
{
    segments.insert(segments.end(), m_pieces.begin(), m_pieces.end());
}

bool CVoiceLineChunkData::SpansMeasures() const
{
    return true;
}

void CVoiceLineChunkData::SetVoice(int nVoice)
{
    m_nVoice = static_cast<std::int8_t>(nVoice);
}

std::int32_t CVoiceLineChunkData::GetEndHandleOffset(std::int32_t nLineSpacing) const
{
    // Multiplied before dividing, so the fraction is lost only once: a spacing of 1001 gives 9009
    // / 8 = 1126.
    return voiceline::ClampToInt(std::int64_t(nLineSpacing) * kHandleReachNumerator / kHandleReachDenominator);
}

void CVoiceLineChunkData::PasteInto(CStaff* pStaff, EditTransaction* pTransaction,
                                    CPasteAssociationsMap& associations, std::int32_t nShift)
{
    PasteAnchored(pStaff, pTransaction, associations, nShift);
}

void CVoiceLineChunkData::ReleaseMembers()
{
    // Bounded: every round takes one member out, or stops.
    std::size_t nLeft = m_members.size();
    while (!m_members.empty() && nLeft-- > 0) {
        CChunk* pMember = m_members.front();
        if (auto* pStem = dynamic_cast<CStemChunk*>(pMember))
            RemoveStem(pStem);
        // RemoveStem may already have taken the member out of the list from the stem's side. Only
        // a member still at the front is removed here, so the next one is not dropped unseen by
        // RemoveStem.
        if (!m_members.empty() && m_members.front() == pMember)
            RemoveMember(pMember);
    }
    // Drops whatever is left when the bound ends the loop early.
    m_members.clear();
}

void CVoiceLineChunkData::CollectMembers()
{
    // Comes before the checks, so a line whose begin anchor has no measure or staff ends up
    // without members, and collecting twice does not join a stem twice.
    ReleaseMembers();
    CMeasure* pMeasure = m_pBegin ? m_pBegin->GetMeasure() : nullptr;
    CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    if (!pStaff)
        return;
    // The staff's chunks are finite; the walk ends at the end anchor or the
    // staff's end.
    for (CMeasureChunk* pChunk = pStaff->FindNextChunk(m_pBegin, 0); pChunk && pChunk != m_pEnd;
         pChunk = pStaff->FindNextChunk(pChunk, 0)) {
        if (pChunk->GetTag() != voiceline::kTagVert)
            continue;
        auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
        if (!pEvent)
            continue;
        for (int nSlot = 0; nSlot < kVoiceSlots; ++nSlot) {
            // Voice -1 takes the stems of all slots; voice 2 takes slot 2 alone.
            if (m_nVoice != -1 && nSlot != m_nVoice)
                continue;
            CDurationChunk* pVoice = pEvent->GetVoiceChunk(nSlot);
            if (pVoice && pVoice->GetTag() == voiceline::kTagStem) {
                if (auto* pStem = dynamic_cast<CStemChunk*>(pVoice))
                    AddStem(pStem);
            }
        }
    }
}

void CVoiceLineChunkData::MarkMembers(bool bMark)
{
    for (CChunk* pMember : m_members) {
        if (bMark)
            pMember->Mark();
        else
            pMember->Unmark();
    }
}

void CVoiceLineChunkData::Refresh()
{
    CollectMembers();
}

CStemChunk* CVoiceLineChunkData::GetMemberStem(int nIndex) const
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_members.size()))
        return nullptr;
    return dynamic_cast<CStemChunk*>(m_members[static_cast<std::size_t>(nIndex)]);
}

void CVoiceLineChunkData::RecordResets(EditTransaction* pTransaction)
{
    // These go through the transaction while the data still exists, so their inverses hold the
    // line's own voice, visibility and height.
    ChangeVoice(pTransaction, -1);
    ChangeVisibility(pTransaction, false);
    ChangeBasePitch(pTransaction, kResetBasePitch);
}

void CVoiceLineChunkData::RecordBeforeRemoval(EditTransaction*) {}

bool CVoiceLineChunkData::DeleteLine(EditTransaction* pTransaction, int nGroupName)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        for (CLongChunkEnd* pAnchor : {m_pBegin, m_pEnd}) {
            if (pAnchor && pAnchor->GetMeasure())
                pAnchor->DetachMeasure(pAnchor->GetMeasure(), true, nullptr);
        }
        // The data object is destroyed here, so no member may be used afterwards.
        return DestroyLongChunkData(this);
    }
    pTransaction->Begin(nGroupName);
    RecordResets(pTransaction);
    // The anchors go before the data, so an undo that runs the group backwards has the data again
    // by the time the anchors return. Anchors that stand in no measure are skipped.
    for (CLongChunkEnd* pAnchor : {m_pBegin, m_pEnd}) {
        if (pAnchor && pAnchor->GetMeasure())
            pTransaction->Perform(new COpLongChunkEndDel(pAnchor));
    }
    RecordBeforeRemoval(pTransaction);
    // The data is gone after this atom.
    const bool bDone = pTransaction->Perform(new COpLongChunkDel(this));
    // The group is closed through the parameter and the result kept in a local, because the object
    // itself no longer exists.
    pTransaction->End();
    return bDone;
}

// --- CVoiceLineChunk ----------------------------------------------------------------

CVoiceLineChunk::CVoiceLineChunk(std::uint32_t tag, CVoiceLineChunkData* pData, std::uint32_t nPieceId)
    : CLongChunk(tag, pData, nPieceId)
{
    SelectWithElement();
}

int CVoiceLineChunk::GetVoice() const
{
    const CLongChunkData* pData = GetData();
    // A piece without data answers as a line for all voices.
    return pData ? pData->GetVoice() : -1;
}

void CVoiceLineChunk::BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int)
{
    const std::int64_t nPitch = GetBasePitch();
    const std::int32_t nLeft = voiceline::ClampToInt(std::int64_t(x) + m_nStartX);
    // Only the right edge gets the handle's reach. With x 1000, start 200, end 900 and pitch 5000
    // the band runs from 1200 to 1900 plus the reach, and from 4744 to 5256.
    const std::int32_t nRight = voiceline::ClampToInt(std::int64_t(x) + m_nEndX + EndHandleOffset(nSpacing));
    const int nIndex = pool.Allocate();
    pool[nIndex].Set(this, nLeft, voiceline::ClampToInt(nPitch - voiceline::kHitHalfHeight), nRight,
                     voiceline::ClampToInt(nPitch + voiceline::kHitHalfHeight), nLeft);
    list.push_back(nIndex);
}

CVoiceLineChunk::LineExtent CVoiceLineChunk::GetLineExtent(const ChunkHitRect& rect) const
{
    const std::int32_t nSpacing = rect.row ? rect.row->GetSpacing() : 0;
    LineExtent extent{};
    extent.left = rect.value;
    // The rectangle's value already contains the start, so only the piece's length is added: value
    // 1200 with start 200 and end 900 gives 1900.
    extent.right = voiceline::ClampToInt(std::int64_t(rect.value) + m_nEndX - m_nStartX);
    extent.start = voiceline::ClampToInt(std::int64_t(extent.left) - m_nSpanBefore);
    extent.end = voiceline::ClampToInt(std::int64_t(extent.right) + SpanAfter(nSpacing));
    return extent;
}

int CVoiceLineChunk::DrawState(int nState) const
{
    return nState | (IsSelected() ? kDrawSelected : 0);
}

// --- insertion ----------------------------------------------------------------------

CLongChunkData* InsertAnchoredLine(EditTransaction* pTransaction, std::uint32_t dataTag, int nKind,
                                   CMeasure* pBeginMeasure, std::int32_t nBeginPosition, CMeasure* pEndMeasure,
                                   std::int32_t nEndPosition)
{
    CStaff* pStaff = pBeginMeasure ? pBeginMeasure->GetStaff() : nullptr;
    if (!pStaff || !pEndMeasure)
        return nullptr;
    // A given transaction supplies the ids even when it is not recording; otherwise the staff's
    // counter is raised first and then read, so a counter at 41 gives 42, 43 and 44.
    auto newId = [pTransaction, pStaff]() -> std::uint32_t {
        if (pTransaction)
            return pTransaction->NewObjectId();
        UINT* pCounter = pStaff->GetIdCounter();
        return pCounter ? ++*pCounter : 0;
    };
    const std::uint32_t nId = newId();
    const std::uint32_t nBeginId = newId();
    const std::uint32_t nEndId = newId();
    // An id of 0 comes back when the staff has no counter; nothing has been created at this point.
    if (nId == 0)
        return nullptr;
    RecordLongChunkCreate(pTransaction, pStaff, dataTag, nId, nKind);
    // The data is found again by its id, since the creation step returns no pointer. The anchors
    // below need it, so they are made last.
    CLongChunkData* pData = pStaff->FindLongChunkData(nId);
    if (!pData)
        return nullptr;
    RecordLongChunkEndCreate(pTransaction, pData, pBeginMeasure, LongChunkFamilyTag(dataTag, '['), nBeginId,
                             nBeginPosition);
    RecordLongChunkEndCreate(pTransaction, pData, pEndMeasure, LongChunkFamilyTag(dataTag, ']'), nEndId,
                             nEndPosition);
    return pData;
}

} // namespace bv
