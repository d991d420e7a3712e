/*
 * Holds a selection as three lists of borrowed pointers (hits, chunks, measures) and derives one
 * from another. A band is attached with SetSelectionRect; while items are collected the corner
 * getters read that band, and AddChunk and AddMeasure take in what was found.
 * CollectAcceptedChunks then filters the hits into the chunk list, which CommonVoice and SelectAll
 * read. The chunk list does not follow the hits by itself: after the hits change, it must be
 * collected again.
 */
#include "SelectionList.h"

#include "PaletteToolManager.h"
#include "ScoreEditingContext.h"
#include "SelectionRect.h"

#include "Score/Chunks/Chunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/Measure.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <algorithm>
#include <climits>

namespace bv {

// The copy shares every pointee, the band included, so both lists see the band move, while the
// copied corners stay as they were.
SelectionList::SelectionList(const SelectionList& other)
    : ISelectionRect(),
      m_nOrigin(other.m_nOrigin),
      m_hits(other.m_hits),
      m_chunks(other.m_chunks),
      m_measures(other.m_measures),
      m_pRect(other.m_pRect)
{
    std::copy(std::begin(other.m_rectCorners), std::end(other.m_rectCorners), std::begin(m_rectCorners));
}

void SelectionList::SetSelectionRect(CSelectionRect* pBand)
{
    // A null band detaches the list but keeps the last corners, so GetRectCorners still answers
    // afterwards.
    m_pRect = pBand;
    if (!pBand)
        return;
    const ClickPoint a = pBand->GetFirstCorner();
    const ClickPoint b = pBand->GetSecondCorner();
    m_rectCorners[0] = a.x;
    m_rectCorners[1] = a.y;
    m_rectCorners[2] = b.x;
    m_rectCorners[3] = b.y;
}

void SelectionList::SetRectCorners(const CRect& rect)
{
    m_rectCorners[0] = rect.left;
    m_rectCorners[1] = rect.top;
    m_rectCorners[2] = rect.right;
    m_rectCorners[3] = rect.bottom;
}

CRect SelectionList::GetRectCorners() const
{
    // Not normalised: a band dragged leftwards comes back with left greater than right.
    return CRect(m_rectCorners[0], m_rectCorners[1], m_rectCorners[2], m_rectCorners[3]);
}

void SelectionList::CollectAcceptedChunks(const PaletteToolManager* pTools)
{
    m_chunks.clear();
    // Without a tool manager both mode and tool are 0, and the chunks still decide for themselves.
    const DWORD nMode = pTools ? (pTools->GetMode() & kExclusiveModes) : 0;
    const int nTool = pTools ? static_cast<int>(pTools->GetCurrentTool()) : 0;
    // Nothing removes duplicates: a chunk with two accepted hits is listed twice.
    for (ChunkHitRect* pHit : m_hits) {
        if (pHit && pHit->chunk && pHit->chunk->CanApplyTool(pHit, nMode, nTool, false))
            m_chunks.push_back(pHit->chunk);
    }
}

int SelectionList::CommonVoice() const
{
    if (m_chunks.empty())
        return -2;
    // A null first chunk gives -1 here, and the loop then returns -1 on the same entry.
    const int nVoice = m_chunks.front() ? m_chunks.front()->GetVoice() : -1;
    for (const CChunk* pChunk : m_chunks) {
        if (!pChunk || pChunk->GetVoice() != nVoice)
            return -1;
    }
    return nVoice;
}

void SelectionList::SetHighlight(ScoreEditingContext& context, bool bOn)
{
    for (ChunkHitRect* pHit : m_hits)
        context.SetHighlight(pHit, bOn, false);
    for (CMeasure* pMeasure : m_measures)
        context.HighlightMeasure(pMeasure, bOn);
}

void SelectionList::SelectAll()
{
    for (CChunk* pChunk : m_chunks) {
        if (pChunk)
            pChunk->Select();
    }
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->SelectWhole();
    }
}

void SelectionList::ExpandToMeasureBlock(CSystemManager* pManager)
{
    // The extremes start inverted, so when no measure has a system, first stays above last and the
    // check below stops.
    int nFirstBar = INT_MAX;
    int nLastBar = INT_MIN;
    int nFirstStaff = INT_MAX;
    int nLastStaff = INT_MIN;
    for (const CMeasure* pMeasure : m_measures) {
        const CSystem* pBar = pMeasure ? pMeasure->GetSystem() : nullptr;
        if (!pBar)
            continue;
        nFirstBar = std::min(nFirstBar, pBar->GetIndex());
        nLastBar = std::max(nLastBar, pBar->GetIndex());
        nFirstStaff = std::min(nFirstStaff, pMeasure->GetStaffIndex());
        nLastStaff = std::max(nLastStaff, pMeasure->GetStaffIndex());
    }
    // Emptied before the check, so a null manager also leaves no measures.
    m_measures.clear();
    if (!pManager || nFirstBar > nLastBar || nFirstStaff > nLastStaff)
        return;
    // Measures at bar 2, staff 0 and bar 4, staff 1 give bars 2 to 4 on staves 0 and 1: up to six
    // entries, staff by staff.
    for (int s = nFirstStaff; s <= nLastStaff; ++s) {
        for (int b = nFirstBar; b <= nLastBar; ++b) {
            const CSystem* pBar = pManager->GetSystem(b);
            CMeasure* pMeasure = pBar ? pBar->GetMeasure(s) : nullptr;
            if (!pMeasure)
                continue;
            m_measures.push_back(pMeasure);
            pMeasure->MarkWhole();
        }
    }
}

SelectionList* SelectionList::Difference(const SelectionList& other) const
{
    // The caller owns the result. Entries are compared by pointer, and chunks, origin and band
    // keep their defaults.
    auto* pResult = new SelectionList;
    for (ChunkHitRect* pHit : m_hits) {
        if (std::find(other.m_hits.begin(), other.m_hits.end(), pHit) == other.m_hits.end())
            pResult->m_hits.push_back(pHit);
    }
    for (CMeasure* pMeasure : m_measures) {
        if (std::find(other.m_measures.begin(), other.m_measures.end(), pMeasure) == other.m_measures.end())
            pResult->m_measures.push_back(pMeasure);
    }
    return pResult;
}

CPoint SelectionList::GetFirstCorner() const
{
    if (!m_pRect)
        return CPoint(0, 0);
    const ClickPoint pt = m_pRect->GetFirstCorner();
    return CPoint(pt.scoreX, pt.y);
}

CPoint SelectionList::GetSecondCorner() const
{
    if (!m_pRect)
        return CPoint(0, 0);
    const ClickPoint pt = m_pRect->GetSecondCorner();
    return CPoint(pt.scoreX, pt.y);
}

void SelectionList::AddChunk(CChunk*, const ChunkHitRect& rect)
{
    // Stores the address of the caller's record, so that record must outlive this list.
    m_hits.push_back(const_cast<ChunkHitRect*>(&rect));
}

} // namespace bv
