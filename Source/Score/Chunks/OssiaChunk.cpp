/*
 * Keeps a range's data record, its two anchors and its pieces in agreement. Layout turns the
 * anchor positions into piece spans, and BuildHitRect later reads those spans for the hit
 * rectangle. AdjustEnds changes the anchors themselves and passes the transaction to each move.
 * InsertOssia creates the record first and the anchors second, since the anchors are made for a
 * record that must already be found on the staff.
 */
#include "Score/Chunks/OssiaChunk.h"

#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Staff.h"

#include <algorithm>

namespace bv {

namespace ossiachunk {

const std::uint32_t kTagData = EnfTag("oss-");
const std::uint32_t kTagPiece = EnfTag("oss~");
const std::uint32_t kTagBegin = EnfTag("oss[");
const std::uint32_t kTagEnd = EnfTag("oss]");

void MoveAnchor(CLongChunkEnd* pAnchor, EditTransaction* pTransaction, std::int32_t nPosition)
{
    // An anchor already in place gets no SetPosition call, so an adjustment that changes nothing
    // adds nothing to the transaction.
    if (pAnchor && pAnchor->GetPosition() != nPosition)
        pAnchor->SetPosition(pTransaction, nPosition);
}

} // namespace ossiachunk

// --- COssiaChunkData ---------------------------------------------------------------

COssiaChunkData::COssiaChunkData(std::uint32_t id) : CLongChunkData(ossiachunk::kTagData, id) {}

void COssiaChunkData::RebuildPieces()
{
    RebuildPieceList();
}

CLongChunk* COssiaChunkData::CreatePiece(std::uint32_t nId)
{
    return new COssiaChunk(this, nId);
}

void COssiaChunkData::Layout()
{
    // Every piece first gets its full measure, or zero width without a measure. The cuts below
    // then replace one side of the first and the last piece.
    for (CLongChunk* pPiece : m_pieces) {
        CMeasure* pMeasure = pPiece->GetMeasure();
        pPiece->SetStretch(0, pMeasure ? pMeasure->GetSystemWidth() : 0);
    }
    if (!m_pieces.empty()) {
        // An anchor on a barline leaves the whole measure covered.
        if (m_pBegin && m_pBegin->GetMeasure() && m_pBegin->GetPosition() != 0)
            m_pieces.front()->SetStretch(m_pBegin->GetAbsoluteX(), m_pieces.front()->GetEndX());
        // With a single piece, front and back are the same object. This cut reads back the start
        // that the first cut has just set, so both survive: width 1000 with anchors at 200 and 700
        // goes from 0..1000 to 200..1000 to 200..700.
        if (m_pEnd && m_pEnd->GetMeasure() && m_pEnd->GetPosition() != kOssiaEndPosition)
            m_pieces.back()->SetStretch(m_pieces.back()->GetStartX(), m_pEnd->GetAbsoluteX());
    }
    // Has to follow the cuts, because it works on the final spans.
    SumPieceSpans(false);
}

bool COssiaChunkData::IsComplete() const
{
    return true;
}

void COssiaChunkData::AttachEnd(CLongChunkEnd* pAnchor)
{
    if (!pAnchor)
        return;
    // The tag alone decides the side; an anchor with any other tag is ignored.
    if (pAnchor->GetTag() == ossiachunk::kTagBegin)
        SetBeginAnchor(pAnchor);
    else if (pAnchor->GetTag() == ossiachunk::kTagEnd)
        SetEndAnchor(pAnchor);
}

bool COssiaChunkData::Delete(EditTransaction* pTransaction, int)
{
    return DeleteWithAnchors(pTransaction);
}

void COssiaChunkData::CollectPieces(std::vector<CMeasureChunk*>& segments)
{
    segments.insert(segments.end(), m_pieces.begin(), m_pieces.end());
}

void COssiaChunkData::AdjustEnds(EditTransaction* pTransaction)
{
    for (CLongChunkEnd* pAnchor : {m_pBegin, m_pEnd}) {
        if (!pAnchor)
            continue;
        // Both limits are exclusive: 1000 snaps to 0 and 32000 to 0x7FFF, while 1638 and 31130
        // stay where they are.
        if (pAnchor->GetPosition() < kOssiaSnapStart)
            ossiachunk::MoveAnchor(pAnchor, pTransaction, 0);
        else if (pAnchor->GetPosition() > kOssiaSnapEnd)
            ossiachunk::MoveAnchor(pAnchor, pTransaction, kOssiaEndPosition);
    }
    // Positions are comparable only within one measure, so anchors in different measures are left
    // alone. Equal positions count as crossed, since the range would be empty. This runs after the
    // snapping and so sees the snapped values.
    if (m_pBegin && m_pEnd && m_pBegin->GetMeasure() == m_pEnd->GetMeasure()
        && m_pBegin->GetPosition() >= m_pEnd->GetPosition()) {
        // Both values are read before either anchor moves; otherwise the second move would start
        // from an already changed position. Begin 9000 and end 4000 become 3999 and 9001, and two
        // anchors at 5000 become 4999 and 5001.
        const std::int32_t nBegin = m_pBegin->GetPosition();
        const std::int32_t nEnd = m_pEnd->GetPosition();
        ossiachunk::MoveAnchor(m_pBegin, pTransaction, nEnd - 1);
        ossiachunk::MoveAnchor(m_pEnd, pTransaction, nBegin + 1);
    }
}

bool COssiaChunkData::SpansMeasures() const
{
    return true;
}

int COssiaChunkData::GetBasePitch() const
{
    return kOssiaBasePitch;
}

void COssiaChunkData::ChangeBasePitch(EditTransaction*, int) {}

void COssiaChunkData::PasteInto(CStaff* pStaff, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                                std::int32_t nShift)
{
    PasteAnchored(pStaff, pTransaction, associations, nShift);
}

// --- COssiaChunk --------------------------------------------------------------------

COssiaChunk::COssiaChunk(COssiaChunkData* pData, std::uint32_t nPieceId)
    : CLongChunk(ossiachunk::kTagPiece, pData, nPieceId)
{
    SelectWithElement();
}

void COssiaChunk::Draw(ScoreDrawContext&, ChunkHitRect&, int, int) {}

bool COssiaChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int, bool bForce)
{
    return (nEditFlags & kToolModeSelect) != 0 && !bForce;
}

int COssiaChunk::GetKindTool(const ChunkHitRect*)
{
    return 0;
}

void COssiaChunk::BuildHitRect(HitRectPool& pool, int x, int, PoolIndexList& list, int)
{
    // The sums are made in 64 bits and then clamped, so that a far-off x cannot overflow: x
    // 2147483000 with an end of 1000 gives 2147484000, stored as 2147483647.
    const std::int64_t nLeft = std::int64_t(x) + m_nStartX;
    const std::int64_t nRight = std::int64_t(x) + m_nEndX;
    auto clamp = [](std::int64_t n) {
        return static_cast<int>(std::max<std::int64_t>(INT32_MIN, std::min<std::int64_t>(INT32_MAX, n)));
    };
    const int nIndex = pool.Allocate();
    pool[nIndex].Set(this, clamp(nLeft), kOssiaBasePitch - 256, clamp(nRight), kOssiaBasePitch + 256, x);
    list.push_back(nIndex);
}

int COssiaChunk::GetBasePitch() const
{
    return kOssiaBasePitch;
}

int COssiaChunk::GetOssiaLevel() const
{
    // A piece without data falls back to its own id.
    const CLongChunkData* pData = GetData();
    return static_cast<int>(pData ? pData->GetId() : GetId());
}

// --- insertion ----------------------------------------------------------------------

COssiaChunkData* InsertOssia(EditTransaction* pTransaction, CMeasure* pBeginMeasure, std::int32_t nBeginPosition,
                             CMeasure* pEndMeasure, std::int32_t nEndPosition)
{
    CStaff* pStaff = pBeginMeasure ? pBeginMeasure->GetStaff() : nullptr;
    if (!pStaff || !pEndMeasure)
        return nullptr;
    // Without a transaction the ids come from the begin measure's counter, incremented before use:
    // a counter at 41 yields 42, 43 and 44. A missing counter yields 0 for all three, which the
    // test of nId below catches.
    auto newId = [pTransaction, pBeginMeasure]() -> std::uint32_t {
        if (pTransaction)
            return pTransaction->NewObjectId();
        UINT* pCounter = pBeginMeasure->GetIdCounter();
        return pCounter ? ++*pCounter : 0;
    };
    const std::uint32_t nId = newId();
    const std::uint32_t nBeginId = newId();
    const std::uint32_t nEndId = newId();
    if (nId == 0)
        return nullptr;
    RecordLongChunkCreate(pTransaction, pStaff, ossiachunk::kTagData, nId, 0);
    // The creation call hands back no pointer, so the record is looked up by its new id. If it is
    // not there, no anchors are created.
    auto* pData = dynamic_cast<COssiaChunkData*>(pStaff->FindLongChunkData(nId));
    if (!pData)
        return nullptr;
    RecordLongChunkEndCreate(pTransaction, pData, pBeginMeasure, ossiachunk::kTagBegin, nBeginId, nBeginPosition);
    RecordLongChunkEndCreate(pTransaction, pData, pEndMeasure, ossiachunk::kTagEnd, nEndId, nEndPosition);
    return pData;
}

} // namespace bv
