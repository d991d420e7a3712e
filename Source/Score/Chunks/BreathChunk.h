// Breath marks: a positioned single symbol one character cell wide.
#pragma once

#include "Score/Chunks/Chunk.h"

namespace bv {

constexpr int kToolBreath = 16551;
constexpr int kUndoInsertBreathMark = 44038;

class CBreathChunk : public CSimpleMeasureChunk
{
public:
    // 12 half spaces above the bottom line of the own staff.
    static constexpr std::int32_t kDefaultPitch = 0x8800C00;

    explicit CBreathChunk(std::uint32_t id);

    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    // The width stays one cell.
    void UpdateWidth() override;
};

} // namespace bv
