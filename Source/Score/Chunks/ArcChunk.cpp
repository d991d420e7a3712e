/*
 * Stores the four points that shape an arc, computes the arc's position for a drawn piece and
 * makes changes undoable. The data record belongs to the whole arc, while a chunk is one piece of
 * it and reads the points through that record. Edits go through ChangeControlPoint, which performs
 * an operation when the transaction is recording and otherwise writes directly. The operations
 * find their record again through a stored path on each execution and build their inverse by
 * swapping old and new values.
 */
#include "Score/Chunks/ArcChunk.h"

#include "Score/Chunks/SlurChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/StaffRowLayout.h"

#include <algorithm>

namespace bv {

namespace arcchunk {

// Sums are made in 64 bits and limited only at the end, so extreme coordinates stop at the 32-bit
// limits instead of wrapping.
std::int32_t ClampToInt(std::int64_t n)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

bool IsPointIndex(int nIndex)
{
    return nIndex >= 0 && nIndex < kArcPointCount;
}

} // namespace arcchunk

// --- CArcChunkData ------------------------------------------------------------------

CArcChunkData::CArcChunkData(std::uint32_t tag, std::uint32_t id) : CLongChunkData(tag, id)
{
    // A new arc has both control points 1200 inward from its ends and 256 below them, so it bends
    // downward until it is given another shape.
    m_points[1] = CPoint(1200, -256);
    m_points[2] = CPoint(1200, -256);
}

void CArcChunkData::Read(EnfStreamReader& reader)
{
    CLongChunkData::Read(reader);
    // The points are stored as x then y, in index order. WriteBody must keep the same order or
    // saved arcs read back wrongly.
    for (CPoint& point : m_points) {
        point.x = reader.ReadI32();
        point.y = reader.ReadI32();
    }
}

void CArcChunkData::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CLongChunkData::WriteBody(writer, bSelectionOnly);
    for (const CPoint& point : m_points) {
        writer.WriteI32(point.x);
        writer.WriteI32(point.y);
    }
}

bool CArcChunkData::Delete(EditTransaction* pTransaction, int)
{
    // Old and new value are the same, so the shape does not change now; the operations only carry
    // it for undo.
    for (int i = 0; i < kArcPointCount; ++i)
        ChangeControlPoint(pTransaction, i, m_points[i]);
    return true;
}

CPoint CArcChunkData::GetControlPoint(int nIndex) const
{
    return arcchunk::IsPointIndex(nIndex) ? m_points[nIndex] : CPoint();
}

void CArcChunkData::SetControlPoint(int nIndex, const CPoint& point)
{
    if (arcchunk::IsPointIndex(nIndex))
        m_points[nIndex] = point;
}

void CArcChunkData::ChangeControlPoint(EditTransaction* pTransaction, int nIndex, const CPoint& point)
{
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpArcChangePoint(this, nIndex, point));
    else
        SetControlPoint(nIndex, point);
}

// --- CArcChunk ----------------------------------------------------------------------

CArcChunk::CArcChunk(std::uint32_t tag, CLongChunkData* pData, std::uint32_t nPieceId)
    : CLongChunk(tag, pData, nPieceId)
{
}

CArcChunkData* CArcChunk::GetArcData() const
{
    // Null when the piece has no data or its record is not an arc, so callers have to test the
    // result.
    return dynamic_cast<CArcChunkData*>(GetData());
}

void CArcChunk::ComputeArc(POINT points[kArcPointCount], const ChunkHitRect& rect, bool bWithOffsets) const
{
    const CArcChunkData* pData = GetArcData();
    const CPoint p0 = pData ? pData->GetControlPoint(0) : CPoint();
    const CPoint p1 = pData ? pData->GetControlPoint(1) : CPoint();
    const CPoint p2 = pData ? pData->GetControlPoint(2) : CPoint();
    const CPoint p3 = pData ? pData->GetControlPoint(3) : CPoint();
    const std::int32_t nSpacing = rect.row ? rect.row->GetSpacing() : 0;
    // The piece's edges are widened to the ends of the whole arc: a left edge of 500 with 300
    // before it starts the arc at 200. The x values of points 0 and 3 are not used here.
    std::int64_t x0 = std::int64_t(rect.left) - m_nSpanBefore;
    std::int64_t x3 = std::int64_t(rect.right) + m_nSpanAfter;
    if (bWithOffsets && pData) {
        // The inner pieces reach the ends the outer pieces draw from.
        if (!IsFirstPiece())
            x0 -= pData->GetStartHandleOffset(nSpacing);
        if (!IsLastPiece())
            x3 += pData->GetEndHandleOffset(nSpacing);
    }
    std::int64_t x1 = x0 + p1.x;
    std::int64_t x2 = x3 - p2.x;
    if (bWithOffsets) {
        // On a short arc the control points can cross. With ends at 0 and 2000 and both distances
        // 1200 they fall at 1200 and 800, and both move to the middle, 1000.
        if (x2 < x1) {
            x1 = (x1 + x2) / 2;
            x2 = x1;
        }
        x1 = std::max(x1, x0);
        x2 = std::max(x2, x0);
        // The end is raised to the start before it serves as the upper limit below. An arc whose
        // end lies left of its start thus shrinks to a single x instead of running backwards.
        x3 = std::max(x3, x0);
        x1 = std::min(x1, x3);
        x2 = std::min(x2, x3);
    }
    using arcchunk::ClampToInt;
    points[0] = POINT{ClampToInt(x0), p0.y};
    // Control heights are relative to their own end: a start height of 1024 with -256 gives 768.
    points[1] = POINT{ClampToInt(x1), ClampToInt(std::int64_t(p0.y) + p1.y)};
    points[2] = POINT{ClampToInt(x2), ClampToInt(std::int64_t(p3.y) + p2.y)};
    points[3] = POINT{ClampToInt(x3), p3.y};
}

// --- COpArcChangePoint --------------------------------------------------------------

COpArcChangePoint::COpArcChangePoint(CArcChunkData* pData, int nIndex, const CPoint& point)
    : CLongChunkDataOperation(OPMERGE_POINT), m_nIndex(nIndex), m_old(pData ? pData->GetControlPoint(nIndex) : CPoint()),
      m_new(point)
{
    SetDataTarget(pData);
}

COperation* COpArcChangePoint::CreateInverse()
{
    auto* pInverse = new COpArcChangePoint();
    CopyPathTo(pInverse);
    pInverse->m_nIndex = m_nIndex;
    pInverse->m_old = m_new;
    pInverse->m_new = m_old;
    return pInverse;
}

bool COpArcChangePoint::Execute()
{
    // Only the four control points exist.
    if (m_nIndex < 0 || m_nIndex >= kArcPointCount)
        return false;
    auto* pData = dynamic_cast<CArcChunkData*>(ResolvedData());
    // Cleared before the null test, so a failed execution does not leave the path marked as
    // resolved either.
    m_path.m_bResolved = false;
    if (!pData)
        return false;
    pData->SetControlPoint(m_nIndex, m_new);
    return true;
}

bool COpArcChangePoint::CanMerge(COperation* pLater)
{
    auto* pOther = dynamic_cast<COpArcChangePoint*>(pLater);
    // The later change must start where this one ended. A move from (0, 0) to (5, 0) followed by
    // one from (5, 0) to (9, 0) can become a single move from (0, 0) to (9, 0).
    return pOther && SameTarget(pOther) && pOther->m_nIndex == m_nIndex && pOther->m_old == m_new;
}

bool COpArcChangePoint::Merge(COperation* pLater)
{
    auto* pOther = dynamic_cast<COpArcChangePoint*>(pLater);
    if (!pOther)
        return false;
    // The old value stays, so one undo goes back to before the first change. On success the later
    // operation is deleted and must not be used again; on failure it is left to the caller.
    m_new = pOther->m_new;
    delete pOther;
    return true;
}

// --- COpSlurExtendDurationValue -----------------------------------------------------

COpSlurExtendDurationValue::COpSlurExtendDurationValue(CSlurChunkData* pData, int nValue, bool bOn)
    : m_nOld(pData ? pData->GetExtendValue() : 0), m_nNew(nValue),
      m_bOldOn(pData && pData->GetExtendFlag() == 0 ? 1 : 0), m_bNewOn(bOn ? 1 : 0)
{
    // The record's extend flag counts as on when it is 0, so the old state is stored inverted, as
    // 1 for on. Without data both old values are 0.
    SetDataTarget(pData);
}

COperation* COpSlurExtendDurationValue::CreateInverse()
{
    auto* pInverse = new COpSlurExtendDurationValue();
    CopyPathTo(pInverse);
    // Percentage and switch are swapped together, so undo brings back both.
    pInverse->m_nOld = m_nNew;
    pInverse->m_nNew = m_nOld;
    pInverse->m_bOldOn = m_bNewOn;
    pInverse->m_bNewOn = m_bOldOn;
    return pInverse;
}

bool COpSlurExtendDurationValue::Execute()
{
    auto* pData = dynamic_cast<CSlurChunkData*>(ResolvedData());
    m_path.m_bResolved = false;
    if (!pData)
        return false;
    pData->SetExtend(m_nNew, m_bNewOn != 0);
    return true;
}

} // namespace bv
