// The undoable store of one lyric line of a vertical event.
#pragma once

#include "Score/Chunks/DurationOperations.h"
#include "Score/Chunks/LyricData.h"

namespace bv {

// Keeps the new entry and the event's present entry of the line; executing
// stores the new one (CVerticalEventChunk::SetLyric), the inverse the old.
class COpVeLyric : public CVoiceChunkOperation
{
public:
    COpVeLyric(CVerticalEventChunk* pEvent, int nLine, const LyricEntry& entry);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpVeLyric() = default;
    LyricEntry m_new;
    LyricEntry m_old;
    int m_nLine = 0;
};

} // namespace bv
