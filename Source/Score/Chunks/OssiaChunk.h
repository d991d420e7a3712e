// Ossia ranges: on an ossia staff, the stretches that are shown. A range is
// a long element with begin and end anchors ("oss[", "oss]"), a data record
// ("oss-") that carries nothing of its own, and pieces ("oss~") whose spans
// the staff row reads; it draws nothing.
#pragma once

#include "Score/Chunks/LongChunk.h"
#include "Score/Model/LayoutSeams.h"

namespace bv {

class COssiaChunk;

// The fixed height of the range's handles and rectangle: the middle line.
constexpr std::int32_t kOssiaBasePitch = 0x8800400;
// Anchors this near a barline snap onto it.
constexpr std::int32_t kOssiaSnapStart = 1638;
constexpr std::int32_t kOssiaSnapEnd = 31130;
constexpr std::int32_t kOssiaEndPosition = 0x7FFF;

class COssiaChunkData : public CLongChunkData
{
public:
    explicit COssiaChunkData(std::uint32_t id);

    void RebuildPieces() override;
    // Whole measures, cut at an anchor that is not on the barline.
    void Layout() override;
    bool IsComplete() const override;
    void AttachEnd(CLongChunkEnd* pAnchor) override;
    bool Delete(EditTransaction* pTransaction, int nFlag) override;
    void CollectPieces(std::vector<CMeasureChunk*>& segments) override;
    // Snaps the anchors onto near barlines and uncrosses them.
    void AdjustEnds(EditTransaction* pTransaction) override;
    bool SpansMeasures() const override;
    int GetBasePitch() const override;
    // The height is fixed.
    void ChangeBasePitch(EditTransaction* pTransaction, int nPitch) override;
    void PasteInto(CStaff* pStaff, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                   std::int32_t nShift) override;
    CLongChunk* CreatePiece(std::uint32_t nId) override;
};

class COssiaChunk : public CLongChunk, public IOssiaPiece
{
public:
    COssiaChunk(COssiaChunkData* pData, std::uint32_t nPieceId);

    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    // Only selecting, and only without force.
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    // The piece's span at x, one staff step around the middle line.
    void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags) override;
    int GetBasePitch() const override;
    // The staff row's level of the range: its data's id.
    int GetOssiaLevel() const override;
};

// A new ossia range on the begin measure's staff with three new ids: the
// data, then its begin and end anchor; recorded with a recording
// transaction. Null when it could not be made.
COssiaChunkData* InsertOssia(EditTransaction* pTransaction, CMeasure* pBeginMeasure, std::int32_t nBeginPosition,
                             CMeasure* pEndMeasure, std::int32_t nEndPosition);

} // namespace bv
