// The element core's part in the page layout: the bookkeeping of the hit
// rectangles that describe an element, and the base answers of the layout
// operations that the element classes override (no rectangles, no drawing,
// no width).
#include "Score/Chunks/Chunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/ChunkHitRect.h"

#include <algorithm>

namespace bv {

void CChunk::BuildHitRect(HitRectPool&, int, int, PoolIndexList&, int)
{
}

void CChunk::AddHitRect(HitRectPool* pPool, int nIndex)
{
    m_pHitRectPool = pPool;
    m_hitRects.push_back(nIndex);
}

void CChunk::RemoveHitRect(int nIndex, bool bRelease)
{
    if (std::find(m_hitRects.begin(), m_hitRects.end(), nIndex) == m_hitRects.end())
        return;
    m_hitRects.erase(std::remove(m_hitRects.begin(), m_hitRects.end(), nIndex), m_hitRects.end());
    ChunkHitRect* pRect = m_pHitRectPool ? m_pHitRectPool->Get(nIndex) : nullptr;
    if (!pRect)
        return;
    pRect->SetChunk(nullptr);
    if (bRelease && pRect->pool) {
        pRect->Release();
        m_pHitRectPool->Free(nIndex);
    }
}

void CChunk::ReleaseHitRects()
{
    while (!m_hitRects.empty())
        RemoveHitRect(m_hitRects.front(), true);
}

void CChunk::ForgetHitRectPool(const HitRectPool* pPool)
{
    if (!pPool || pPool != m_pHitRectPool)
        return;
    m_hitRects.clear();
    m_pHitRectPool = nullptr;
}

bool CChunk::AcceptsHit(const ChunkHitRect&, int, int, int)
{
    return true;
}

void CChunk::Draw(ScoreDrawContext&, ChunkHitRect&, int, int)
{
}

void CChunk::BuildDisplayItems(DisplayItemPool&, PoolIndexList&, const ChunkHitRect&)
{
}

} // namespace bv
