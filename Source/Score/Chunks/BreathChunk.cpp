/*
 * Draws a breath mark in its voice's colours and decides which palette clicks it takes, leaving
 * position, pitch and record handling to its base classes.
 */
#include "Score/Chunks/BreathChunk.h"

#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EnfStream.h"
#include "UI/Drawing/ScoreDrawContext.h"

namespace bv {

CBreathChunk::CBreathChunk(std::uint32_t id) : CSimpleMeasureChunk(id, EnfTag("brth"), kDefaultPitch, 0)
{
    m_nWidth = 1;
}

void CBreathChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    if (IsSelected())
        nState |= kDrawSelected;
    context.PushObjectColors(nState, GetVoice(), 0);
    context.DrawBreathMark(rect.value, m_nPitch);
    context.PopColors(1);
}

bool CBreathChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    if (bForce || (nEditFlags & kToolModeSelect))
        return true;
    if ((nEditFlags & kToolModeDelete) && (nToolId == 0 || nToolId == kToolBreath))
        return true;
    // The insert bit alone is not enough: the hidden-shown bit must be set and the tool id must be
    // 0, so kToolBreath is refused here.
    return (nEditFlags & kToolModeInsert) && (nEditFlags & kToolModeHiddenShown) && nToolId == 0;
}

int CBreathChunk::GetKindTool(const ChunkHitRect*)
{
    return kToolBreath;
}

// AfterLoad calls this, so the empty body preserves the constructor's width of 1.
void CBreathChunk::UpdateWidth() {}

} // namespace bv
