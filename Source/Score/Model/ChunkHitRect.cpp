/*
 * Keeps pooled layout records and the chunks and rows that refer to them in step. An entry is
 * prepared by OnAllocate, bound to a chunk and row, then used for drawing, hit tests and building
 * display items. Chunks and rows know an entry by its pool index, so releasing one must tell both
 * before the index can be reused. When a whole pool goes, each entry asks its chunk to forget that
 * pool instead.
 */
#include "Score/Model/ChunkHitRect.h"

#include "Score/Chunks/Chunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/LayoutSeams.h"
#include "Score/Model/StaffRowLayout.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>

namespace bv {

// Clears the links left by an earlier use of the slot. The rectangle and value are not touched
// here; Set writes them.
void ChunkHitRect::OnAllocate(HitRectPool* pPool, int nIndex)
{
    pool = pPool;
    index = nIndex;
    row = nullptr;
    chunk = nullptr;
    listFlags = 0;
    extra = 0;
}

void ChunkHitRect::OnPoolDestroyed()
{
    if (chunk && pool)
        chunk->ForgetHitRectPool(pool);
}

// Needs pool and index from OnAllocate, since the chunk is handed both. The corners may come in
// any order.
void ChunkHitRect::Set(CChunk* pChunk, int x1, int y1, int x2, int y2, int nValue)
{
    chunk = pChunk;
    left = std::min(x1, x2);
    top = std::min(y1, y2);
    right = std::max(x1, x2);
    bottom = std::max(y1, y2);
    value = nValue;
    if (chunk)
        chunk->AddHitRect(pool, index);
}

void ChunkHitRect::SetChunk(CChunk* pChunk)
{
    chunk = pChunk;
    if (chunk)
        chunk->AddHitRect(pool, index);
}

void ChunkHitRect::Release()
{
    if (chunk)
        chunk->RemoveHitRect(index, false);
    if (row)
        row->RemoveHitRect(index);
    // Cleared last: a null pool marks the entry as released and makes OnPoolDestroyed skip the
    // chunk.
    pool = nullptr;
}

void ChunkHitRect::Draw(ScoreDrawContext& context, int nState, const RECT* pClip, int nExtra)
{
    if (!chunk)
        return;
    if (pClip) {
        const RECT rect{left, top, right, bottom};
        if (!context.IsSegmentVisible(&rect, pClip))
            return;
    }
    if (chunk->GetTag() == EnfTag("temk") && !IsTempoMarkShown(chunk))
        return;
    if (chunk->IsSelected())
        nState |= kHitDrawSelected;
    if (chunk->IsMarked())
        nState |= kHitDrawFlagged;
    if (chunk->IsHidden())
        nState |= kHitDrawHidden;
    chunk->Draw(context, *this, nState, nExtra);
}

bool ChunkHitRect::Accepts(int a, int b, int c)
{
    return chunk ? chunk->AcceptsHit(*this, a, b, c) : false;
}

// Compares the other rectangle's centre with this one grown by the other's half sizes. For left 0
// and right 10, a rectangle from 10 to 20 has centre 15 and half 5, and 15 <= 10 + 5 touches; one
// from 12 to 20 has centre 16 and half 4, and 16 > 14 misses.
bool ChunkHitRect::Overlaps(const CRect& rect) const
{
    // Centre and half sizes of the other rectangle (integer halves).
    const std::int64_t cx = (std::int64_t(rect.left) + rect.right) / 2;
    const std::int64_t cy = (std::int64_t(rect.top) + rect.bottom) / 2;
    const std::int64_t hx = (std::int64_t(rect.right) - rect.left) / 2;
    const std::int64_t hy = (std::int64_t(rect.bottom) - rect.top) / 2;
    // Absolute halves let a rectangle with swapped edges work too.
    const std::int64_t ax = hx < 0 ? -hx : hx;
    const std::int64_t ay = hy < 0 ? -hy : hy;
    return cx >= left - ax && cx <= right + ax && cy >= top - ay && cy <= bottom + ay;
}

std::int64_t ChunkHitRect::Area() const
{
    // Widened before subtracting, so distant edges cannot overflow 32 bits.
    const std::int64_t w = std::min<std::int64_t>(std::int64_t(right) - left, 65535);
    const std::int64_t h = std::min<std::int64_t>(std::int64_t(bottom) - top, 65535);
    return w * h;
}

void ChunkHitRect::DescribeTo(DisplayItemPool& displayPool, PoolIndexList& displayList)
{
    if (!row || !chunk)
        return;
    if (row->IsOssia() && chunk->GetTag() == EnfTag("brln"))
        return;
    chunk->BuildDisplayItems(displayPool, displayList, *this);
}

void DisplayItem::OnAllocate(DisplayItemPool* pPool, int nIndex)
{
    pool = pPool;
    index = nIndex;
    owner = nullptr;
    ownerIndex = -1;
    key[0] = key[1] = key[2] = 0;
    anchorX = anchorY = 0;
    chunk = nullptr;
    kind = code = extent = 0;
    partner = -1;
    flags = 0;
    deviceX = deviceY = 0;
}

void DisplayItem::OnPoolDestroyed()
{
    if (chunk && pool)
        chunk->ForgetDisplayItemPool(pool);
}

void DisplayItem::Free()
{
    // The links move to locals and the fields are cleared before the chunk and row are called, so
    // neither call sees an item that still looks attached.
    DisplayItemPool* pPool = pool;
    pool = nullptr;
    StaffRowLayout* pOwner = owner;
    owner = nullptr;
    if (CChunk* pChunk = chunk) {
        chunk = nullptr;
        pChunk->RemoveDisplayItem(index, false);
    }
    if (pOwner)
        pOwner->RemoveDisplayItem(index);
    if (pPool && partner >= 0) {
        // The partner's link is cut only if it points back here; a link it has to another item
        // stays.
        if (DisplayItem* pPartner = pPool->Get(partner); pPartner && pPartner->partner == index)
            pPartner->partner = -1;
    }
    partner = -1;
    // Last, because the slot may be handed out again once its index is free.
    if (pPool)
        pPool->Free(index);
}

void StaffSnapshot::OnAllocate(StaffSnapshotPool* pPool, int nIndex)
{
    pool = pPool;
    index = nIndex;
    staff = nullptr;
    line = nullptr;
    row = nullptr;
    position = 0;
    drawnRect = CRect(0, 0, 0, 0);
}

} // namespace bv
