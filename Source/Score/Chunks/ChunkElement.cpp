// The element interface of CChunk: the base answers that the views, the
// editing context and the palette get from any element, the display items
// that show an element, and drawing an element for its rectangles.
#include "Score/Chunks/Chunk.h"
#include "Score/Chunks/ThreadEditMode.h"

#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/StaffRowLayout.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <utility>

namespace bv {

namespace chunkelement {

// Keeping the source in a function-local static builds it on first use, so code that runs during
// static initialisation still finds a constructed object.
EditModeSource& ModeSource()
{
    static EditModeSource source;
    return source;
}

} // namespace chunkelement

// Hands back the source it replaces, so a caller can install its own for a while and then restore
// the old one.
EditModeSource SetEditModeSource(EditModeSource source)
{
    EditModeSource previous = std::move(chunkelement::ModeSource());
    chunkelement::ModeSource() = std::move(source);
    return previous;
}

namespace chunkelement {

// One copy per thread: an override set on one thread leaves the mode read on another unchanged.
thread_local ThreadEditModeOverride t_modeOverride;

} // namespace chunkelement

ThreadEditModeOverride SetThreadEditModeOverride(const ThreadEditModeOverride& value)
{
    return std::exchange(chunkelement::t_modeOverride, value);
}

ThreadEditModeOverride GetThreadEditModeOverride()
{
    return chunkelement::t_modeOverride;
}

std::uint32_t ApplyThreadEditModeOverride(std::uint32_t nMode)
{
    const ThreadEditModeOverride& o = chunkelement::t_modeOverride;
    // Bits are cleared before they are set, so a bit in both masks ends up set. With mode 0x6,
    // clearBits 0x2 and setBits 0x3, the result is 0x4 | 0x3 = 0x7.
    return o.active ? ((nMode & ~o.clearBits) | o.setBits) : nMode;
}

// Without a source the base mode is 0, and the thread's override is still applied to it.
std::uint32_t GetEditMode()
{
    const EditModeSource& source = chunkelement::ModeSource();
    return ApplyThreadEditModeOverride(source ? source() : 0);
}

// --- display items ---------------------------------------------------------------------------

void DisplayItem::Assign(int x, int nValue, int nKind, CChunk* pChunk, int nCode)
{
    anchorX = x;
    anchorY = nValue;
    kind = nKind;
    code = nCode;
    chunk = pChunk;
    // The key a rebuilt row finds the item by (StaffRowLayout::FindDisplayItem).
    const Key k = GetKey();
    key[0] = k.elementId;
    key[1] = k.mode;
    key[2] = k.handle;
    if (pChunk)
        pChunk->AddDisplayItem(pool, index);
}

void CChunk::AddDisplayItem(DisplayItemPool* pItems, int nIndex)
{
    // There is one pool pointer for the whole list, so the indices held at any time must come from
    // the same pool.
    m_pDisplayItemPool = pItems;
    m_displayItems.push_back(nIndex);
}

void CChunk::RemoveDisplayItem(int nIndex, bool bFree)
{
    if (std::find(m_displayItems.begin(), m_displayItems.end(), nIndex) == m_displayItems.end())
        return;
    // The index leaves the list before any check of the pool or the item. ReleaseDisplayItems
    // relies on this: each pass shortens the list, so its loop ends even when no pool is set.
    m_displayItems.erase(std::remove(m_displayItems.begin(), m_displayItems.end(), nIndex), m_displayItems.end());
    if (!bFree || !m_pDisplayItemPool)
        return;
    DisplayItem* pItem = m_pDisplayItemPool->Get(nIndex);
    // Only an item that is in use and still shows this element goes back.
    if (!pItem || !pItem->pool || pItem->chunk != this)
        return;
    // The link back to this element is cut before the row and the pool deal with the item.
    pItem->chunk = nullptr;
    if (StaffRowLayout* pRow = pItem->owner)
        pRow->RemoveDisplayItem(nIndex);
    pItem->Free();
}

void CChunk::ReleaseDisplayItems()
{
    while (!m_displayItems.empty())
        RemoveDisplayItem(m_displayItems.front(), true);
}

// Drops the indices without looking at the items, unlike ReleaseDisplayItems, which frees them one
// by one. A null pool, or one this element does not use, changes nothing.
void CChunk::ForgetDisplayItemPool(const DisplayItemPool* pPool)
{
    if (!pPool || pPool != m_pDisplayItemPool)
        return;
    m_displayItems.clear();
    m_pDisplayItemPool = nullptr;
}

// --- base answers ------------------------------------------------------------------------------

void CChunk::DragTo(ChunkDragState&, int, int, EditTransaction*) {}

void CChunk::ClearHitRects()
{
    m_hitRects.clear();
}

void CChunk::ChangeVoice(EditTransaction*, int) {}

bool CChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t, int, bool)
{
    return false;
}

int CChunk::GetKindTool(const ChunkHitRect*)
{
    return 0;
}

int CChunk::GetBeamTool(const ChunkHitRect*)
{
    return 0;
}

int CChunk::GetGraceTool(const ChunkHitRect*)
{
    return 0;
}

int CChunk::GetDotTool(const ChunkHitRect*)
{
    return 0;
}

int CChunk::GetHeadTool(const ChunkHitRect*)
{
    return 0;
}

// --- rectangles and drawing ---------------------------------------------------------------------

ChunkHitRect* CChunk::GetFirstHitRect() const
{
    if (m_hitRects.empty() || !m_pHitRectPool)
        return nullptr;
    return m_pHitRectPool->Get(m_hitRects.front());
}

// A null row matches any rectangle, so the call then returns the first one the pool still
// resolves.
ChunkHitRect* CChunk::FindHitRect(const StaffRowLayout* pRow) const
{
    if (!m_pHitRectPool)
        return nullptr;
    for (std::int32_t nIndex : m_hitRects) {
        ChunkHitRect* pRect = m_pHitRectPool->Get(nIndex);
        if (pRect && (!pRow || pRect->row == pRow))
            return pRect;
    }
    return nullptr;
}

namespace chunkelement {

constexpr int kStateCurrentRow = 0x8;

} // namespace chunkelement

// Draws the rectangles of every row; pRow only decides which of them get the current-row bit. With
// nState 0xA, a rectangle in pRow is drawn with 0xA and one in another row with 0x2. A null pRow
// marks them all.
void CChunk::DrawHitRects(ScoreDrawContext& context, const StaffRowLayout* pRow, int nState, int nMode)
{
    if (!m_pHitRectPool)
        return;
    const LayoutKey previous = context.GetCurrentObject();
    // Drawing may not change the list, but a copy keeps the loop safe.
    const PoolIndexList indices = m_hitRects;
    for (std::int32_t nIndex : indices) {
        ChunkHitRect* pRect = m_pHitRectPool->Get(nIndex);
        if (!pRect)
            continue;
        context.SetCurrentObject(pRect->row);
        int nRectState = nState & ~chunkelement::kStateCurrentRow;
        if (!pRow || pRect->row == pRow)
            nRectState |= chunkelement::kStateCurrentRow;
        pRect->Draw(context, nRectState, nullptr, nMode);
    }
    // The context was pointed at each rectangle's row in turn, so the caller's object has to be
    // put back.
    context.SetCurrentObject(previous);
}

// Here pRow is a filter, and pCurrent decides the current-row bit. Since only rectangles of pRow
// are drawn, they all get the same state.
void CChunk::DrawRowHitRects(const StaffRowLayout* pRow, ScoreDrawContext& context, const StaffRowLayout* pCurrent,
                             int nState, int nMode)
{
    if (!m_pHitRectPool)
        return;
    const LayoutKey previous = context.GetCurrentObject();
    const PoolIndexList indices = m_hitRects;
    for (std::int32_t nIndex : indices) {
        ChunkHitRect* pRect = m_pHitRectPool->Get(nIndex);
        if (!pRect || pRect->row != pRow)
            continue;
        context.SetCurrentObject(pRect->row);
        int nRectState = nState & ~chunkelement::kStateCurrentRow;
        if (pCurrent == pRow)
            nRectState |= chunkelement::kStateCurrentRow;
        pRect->Draw(context, nRectState, nullptr, nMode);
    }
    context.SetCurrentObject(previous);
}

} // namespace bv
