// Arcs: the shared base of slurs and ties. The data record keeps four
// points: P0 holds the start height, P1 the first control point (distance
// from the start, height relative to the start height), P2 the second
// (distance back from the end, height relative to the end height) and P3
// the arc's length and its end height. Heights are staff positions x 256
// with the staff bits; larger values lie higher, so a positive control
// height bends the arc upward.
#pragma once

#include "AfxGeometry.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Model/Operation.h"
#include "Score/Chunks/LongChunkOperations.h"

namespace bv {

class CSlurChunkData;

constexpr int kArcPointCount = 4;
// The smallest control height a dragged control point keeps.
constexpr std::int32_t kArcMinControlHeight = 256;

class CArcChunkData : public CLongChunkData
{
public:
    CArcChunkData(std::uint32_t tag, std::uint32_t id);

    // The base body, then the four points.
    void Read(EnfStreamReader& reader) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    // Records the four points with their values (COpArcChangePoint), so
    // that undoing a deletion gives the shape back; answers true.
    bool Delete(EditTransaction* pTransaction, int nFlag) override;

    // (0, 0) for an index outside 0-3.
    CPoint GetControlPoint(int nIndex) const;
    // Direct form of COpArcChangePoint: stores the point, nothing else.
    void SetControlPoint(int nIndex, const CPoint& point);
    // COpArcChangePoint when recording, else the direct form.
    void ChangeControlPoint(EditTransaction* pTransaction, int nIndex, const CPoint& point);

protected:
    CPoint m_points[kArcPointCount];
};

class CArcChunk : public CLongChunk
{
public:
    CArcChunk(std::uint32_t tag, CLongChunkData* pData, std::uint32_t nPieceId);

    // The whole arc over the element's full extent as seen from this piece:
    // rect gives the piece's drawn left and right x and its row. With
    // offsets the handle offsets of the inner pieces are added and the
    // points are kept in order.
    void ComputeArc(POINT points[kArcPointCount], const ChunkHitRect& rect, bool bWithOffsets) const;
    CArcChunkData* GetArcData() const;
};

// One of the four points of an arc; merged with later changes of the same
// point of the same arc.
class COpArcChangePoint : public CLongChunkDataOperation
{
public:
    COpArcChangePoint(CArcChunkData* pData, int nIndex, const CPoint& point);
    COperation* CreateInverse() override;
    bool Execute() override;
    bool CanMerge(COperation* pLater) override;
    bool Merge(COperation* pLater) override;

    int GetIndex() const { return m_nIndex; }
    const CPoint& GetOld() const { return m_old; }
    const CPoint& GetNew() const { return m_new; }

private:
    COpArcChangePoint() : CLongChunkDataOperation(OPMERGE_POINT) {}
    int m_nIndex = 0;
    CPoint m_old;
    CPoint m_new;
};

// The extension of a slur's notes in playback: the percentage and whether
// it is on.
class COpSlurExtendDurationValue : public CLongChunkDataOperation
{
public:
    COpSlurExtendDurationValue(CSlurChunkData* pData, int nValue, bool bOn);
    COperation* CreateInverse() override;
    bool Execute() override;

    int GetNewValue() const { return m_nNew; }
    bool GetNewOn() const { return m_bNewOn != 0; }
    int GetOldValue() const { return m_nOld; }
    bool GetOldOn() const { return m_bOldOn != 0; }

private:
    COpSlurExtendDurationValue() = default;
    int m_nOld = 0;
    int m_nNew = 0;
    std::uint8_t m_bOldOn = 0;
    std::uint8_t m_bNewOn = 0;
};

} // namespace bv
