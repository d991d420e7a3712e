/*
 * Answers the edit-mode, tempo-mark and rubato questions of the page layout, with the installed
 * palette held in one global pointer that is not owned here.
 */
#include "Score/Model/LayoutSeams.h"

#include "Score/Chunks/Chunk.h"
#include "Score/Chunks/ThreadEditMode.h"

#include <algorithm>
#include <utility>

namespace bv {

namespace {

IPaletteEditMode* g_pPaletteEditMode = nullptr;

} // namespace

IPaletteEditMode* SetPaletteEditMode(IPaletteEditMode* pSource)
{
    return std::exchange(g_pPaletteEditMode, pSource);
}

DWORD GetPaletteEditMode()
{
    return ApplyThreadEditModeOverride(g_pPaletteEditMode ? g_pPaletteEditMode->GetEditMode() : 0);
}

bool IsTempoMarkShown(const CChunk* pChunk)
{
    const auto* pChange = dynamic_cast<const ITempoLaneMark*>(pChunk);
    return !pChange || pChange->IsTempoShown();
}

int RubatoPositionFromPercent(int nPercent)
{
    const int nValue = std::clamp(nPercent, -150, 150);
    // At 0 percent, 150 * 5632 / 300 = 2816 is added to kLaneTop, giving 0x800400, the middle of
    // the lane.
    return (nValue + 150) * (kLaneBottom - kLaneTop) / 300 + kLaneTop;
}

} // namespace bv
