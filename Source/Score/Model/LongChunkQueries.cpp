/*
 * Answers how an index range of chunks lies in beams by comparing the beam pointers the chunks
 * return. Each query cuts its own copy of the range to the list first, so an index outside it
 * never reaches the vector. LongChunkRangeMatches picks among the other queries by mode.
 */
#include "Score/Model/LongChunkQueries.h"

#include "Score/Chunks/LongChunk.h"

#include <algorithm>

namespace bv {

namespace longqueries {

// The range cut to the list; empty when nothing of it lies inside.
void Clip(const std::vector<CChunk*>& chunks, int& nFirst, int& nEnd)
{
    nFirst = std::max(nFirst, 0);
    nEnd = std::min(nEnd, static_cast<int>(chunks.size()));
    // With 3 chunks, a range of 5 to 9 becomes 5 to 5, so no loop enters it.
    if (nEnd < nFirst)
        nEnd = nFirst;
}

CLongChunkData* BeamOf(const CChunk* pChunk)
{
    return pChunk ? pChunk->GetBeam() : nullptr;
}

} // namespace longqueries

bool AnyChunkInLongChunk(const std::vector<CChunk*>& chunks, int nFirst, int nEnd)
{
    longqueries::Clip(chunks, nFirst, nEnd);
    for (int i = nFirst; i < nEnd; ++i) {
        if (longqueries::BeamOf(chunks[static_cast<std::size_t>(i)]))
            return true;
    }
    return false;
}

CLongChunkData* CommonLongChunk(const std::vector<CChunk*>& chunks, int nFirst, int nEnd)
{
    longqueries::Clip(chunks, nFirst, nEnd);
    if (nEnd - nFirst < 2)
        return nullptr;
    CLongChunkData* pBeam = longqueries::BeamOf(chunks[static_cast<std::size_t>(nFirst)]);
    for (int i = nFirst + 1; i < nEnd; ++i) {
        if (longqueries::BeamOf(chunks[static_cast<std::size_t>(i)]) != pBeam)
            return nullptr;
    }
    return pBeam;
}

bool LongChunkSpansExactly(const std::vector<CChunk*>& chunks, int nFirst, int nEnd)
{
    CLongChunkData* pBeam = CommonLongChunk(chunks, nFirst, nEnd);
    if (!pBeam)
        return false;
    // CommonLongChunk cut only its own copies, so the range is cut again before it indexes the
    // list; a non-null beam means it holds at least two chunks.
    longqueries::Clip(chunks, nFirst, nEnd);
    return pBeam->GetFirstMember() == chunks[static_cast<std::size_t>(nFirst)]
        && pBeam->GetLastMember() == chunks[static_cast<std::size_t>(nEnd - 1)];
}

bool LongChunkRangeMatches(const std::vector<CChunk*>& chunks, int nFirst, int nEnd, int nMode)
{
    switch (nMode) {
    case 0:
        return LongChunkSpansExactly(chunks, nFirst, nEnd);
    case 1:
        // For four chunks under one beam, the first two alone match mode 1 and all four match mode
        // 0.
        return CommonLongChunk(chunks, nFirst, nEnd) && !LongChunkSpansExactly(chunks, nFirst, nEnd);
    case 2:
        return AnyChunkInLongChunk(chunks, nFirst, nEnd);
    case 3:
        return !AnyChunkInLongChunk(chunks, nFirst, nEnd);
    default:
        return true;
    }
}

} // namespace bv
