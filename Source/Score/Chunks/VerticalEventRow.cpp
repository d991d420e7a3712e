// A vertical event as its staff row sees it: the notes and velocities the
// lanes read, the lyric lines drawn from the row's lyric list, and the
// ledger lines of the second drawing layer.
#include "Score/Chunks/VerticalEventChunk.h"

#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TabNoteChunk.h"
#include "Score/Chunks/TabStemChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/Measure.h"
#include "Score/Model/StaffRowLayout.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <climits>

namespace bv {

namespace veventrow {

// The event's rectangle of the row's lyric list, or null.
const ChunkHitRect* LyricRectOf(const CChunk& chunk)
{
    HitRectPool* pPool = chunk.GetHitRectPool();
    if (!pPool)
        return nullptr;
    for (std::int32_t nIndex : chunk.GetHitRects()) {
        const ChunkHitRect* pRect = pPool->Get(nIndex);
        if (pRect && pRect->pool && (pRect->listFlags & kHitListLyric))
            return pRect;
    }
    return nullptr;
}

LyricNeighbour NeighbourOf(const ChunkHitRect* pRect, int nLine)
{
    LyricNeighbour neighbour;
    if (!pRect)
        return neighbour;
    neighbour.exists = true;
    neighbour.x = pRect->left;
    const auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(pRect->chunk);
    if (pEvent && nLine < pEvent->GetLyricCount()) {
        const LyricEntry entry = pEvent->GetLyric(nLine);
        neighbour.hasLine = true;
        neighbour.width = LyricWidth(entry);
        neighbour.text = entry.m_strText;
    }
    return neighbour;
}

// The end of the row: the sum of its measures' widths.
int RowEnd(const StaffRowLayout* pRow)
{
    std::int64_t nSum = 0;
    if (pRow) {
        for (const CMeasure* pMeasure : pRow->GetMeasures())
            nSum += pMeasure->GetSystemWidth();
    }
    return static_cast<int>(std::clamp<std::int64_t>(nSum, INT_MIN, INT_MAX));
}

} // namespace veventrow

int CVerticalEventChunk::GetNoteCount() const
{
    return CountNotes();
}

std::int32_t CVerticalEventChunk::GetLyricBase() const
{
    // Layout value 3 of the measure: by default three and a half staff
    // spaces below the bottom line.
    return m_pMeasure ? m_pMeasure->GetParam(MEASUREPARAM_VALUE3) : 0x87FF900;
}

void CVerticalEventChunk::AddLyricRect(HitRectPool& pool, int x, PoolIndexList& list)
{
    const int nLines = GetLyricCount();
    if (nLines == 0)
        return;
    const std::int32_t nBase = GetLyricBase();
    // Two staff spaces a line downwards from the base.
    const std::int64_t nBottom = static_cast<std::int64_t>(nBase) - static_cast<std::int64_t>(nLines) * 0x400;
    const int nIndex = pool.Allocate();
    pool[nIndex].Set(this, x, nBase, x + 1, static_cast<int>(std::max<std::int64_t>(nBottom, 0)), x);
    pool[nIndex].listFlags = kHitListLyric;
    list.push_back(nIndex);
}

void CVerticalEventChunk::DrawLyricLinks(ScoreDrawContext& context, const ChunkHitRect* pPrevious,
                                         const ChunkHitRect* pNext)
{
    if (const ChunkHitRect* pOwn = veventrow::LyricRectOf(*this))
        DrawLyrics(context, *pOwn, pPrevious, pNext);
}

void CVerticalEventChunk::DrawLyrics(ScoreDrawContext& context, const ChunkHitRect& thisItem,
                                     const ChunkHitRect* pPrevious, const ChunkHitRect* pNext)
{
    const int x = thisItem.left;
    const int nRowEnd = veventrow::RowEnd(thisItem.row);
    const std::int32_t nBase = GetLyricBase();
    const CString underscore("_");
    const CString hyphen("-");
    for (int nLine = 0; nLine < GetLyricCount(); ++nLine) {
        if (nLine == m_nEditedLyricLine)
            continue;
        const LyricEntry entry = GetLyric(nLine);
        if (entry.m_bEmpty)
            continue;
        // A continuation reaches back to the nearest earlier filled syllable
        // of the line when that one stands in the same row.
        int nNearestEnd = 0;
        bool bNearestInRow = false;
        if (entry.m_strText == "_" && thisItem.row) {
            for (CMeasureChunk* pEarlier = GetPrevious(false, false); pEarlier;) {
                auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pEarlier);
                if (!pEvent)
                    break;
                const LyricEntry earlier = pEvent->GetLyric(nLine);
                if (!earlier.m_bEmpty) {
                    const ChunkHitRect* pRect = veventrow::LyricRectOf(*pEvent);
                    if (pRect && pRect->row == thisItem.row) {
                        nNearestEnd = pRect->left + LyricWidth(earlier) / 2;
                        bNearestInRow = true;
                    }
                    break;
                }
                pEarlier = pEvent->GetPrevious(false, false);
            }
        }
        const LyricMarks marks =
            PlaceLyricMarks(entry, x, veventrow::NeighbourOf(pPrevious, nLine), veventrow::NeighbourOf(pNext, nLine),
                            nRowEnd, bNearestInRow ? &nNearestEnd : nullptr);
        if (marks.text)
            context.DrawLyric(x, nBase, nLine, 0, entry.m_strText);
        if (marks.hyphen)
            context.DrawLyric(marks.hyphenX, nBase, nLine, 0, hyphen);
        if (marks.fill)
            context.DrawLyricFill(marks.fillFrom, marks.fillTo, nBase, nLine, 0, underscore, false);
        if (marks.trailingFill)
            context.DrawLyricFill(marks.trailingFrom, marks.trailingTo, nBase, nLine, 0, underscore, false);
    }
}

void CVerticalEventChunk::BuildLyricDisplayItems(StaffRowLayout&)
{
    // The lyric line offers no handles of its own.
}

void CVerticalEventChunk::DrawVoiceExtras(ScoreDrawContext& context)
{
    DrawLedgerLines(context, 0);
}

} // namespace bv
