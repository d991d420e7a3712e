// What the editing context's insertion and erasing ask of the palette, and
// the deletion of a voice with the event it leaves empty. Included by the
// editing context's sources only.
#pragma once

#include "PaletteToolManager.h"

#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"

namespace bv::editingtools {

// Some tool of the range has the selected bit.
inline bool RangeSelected(UINT nFirst, UINT nLast)
{
    const PaletteToolManager* pTools = PaletteToolManager::Instance();
    return pTools && pTools->FindSelectedTool(nFirst, nLast) != 0;
}

// Selected and enabled.
inline bool Active(UINT nId)
{
    return GetToolStateTable().IsActive(nId);
}

inline DWORD EditMode()
{
    const PaletteToolManager* pTools = PaletteToolManager::Instance();
    return pTools ? pTools->GetMode() : 0;
}

// The voice's own deletion, then its event's when none of the four voice
// slots holds a chunk any more.
inline void DeleteVoice(EditTransaction& transaction, CDurationChunk* pVoice)
{
    CVerticalEventChunk* pEvent = pVoice ? pVoice->GetVerticalEvent() : nullptr;
    if (pVoice)
        pVoice->Delete(&transaction);
    if (pEvent && !pEvent->HasAnyVoice())
        pEvent->Delete(&transaction);
}

} // namespace bv::editingtools
