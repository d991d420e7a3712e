// Showing or hiding a run of like tuplets: the tuplet property dialog hands
// its visibility to the tuplets of the same numbers that follow the edited
// one measure by measure.
#include "Score/Model/Staff.h"

#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"

namespace bv {

void CStaff::ChangeTupletVisibility(EditTransaction* pTransaction, int nActual, int nNormal,
                                    const CLongChunkData* pTuplet, bool bVisible)
{
    const CLongChunkEnd* pStart = pTuplet ? pTuplet->GetBeginAnchor() : nullptr;
    const int nFirst = pStart ? IndexOfMeasure(pStart->GetMeasure()) : -1;
    if (nFirst < 0)
        return;
    const std::uint32_t tagStart = EnfTag("tup[");
    // The measure of the last tuplet changed; a start beyond the measure
    // after it ends the walk.
    int nLast = nFirst;
    for (int m = nFirst; m < GetMeasureCount() && m <= nLast + 1; ++m) {
        const CMeasure* pMeasure = GetMeasure(m);
        if (!pMeasure)
            continue;
        for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(pMeasure->GetChunks())) {
            if (pChunk->GetTag() != tagStart)
                continue;
            const auto* pAnchor = dynamic_cast<const CLongChunkEnd*>(pChunk);
            auto* pData = pAnchor ? dynamic_cast<CTupletChunkData*>(pAnchor->GetData()) : nullptr;
            if (!pData || pData->GetActualCount() != nActual || pData->GetNormalCount() != nNormal)
                continue;
            pData->ChangeVisibility(pTransaction, !bVisible);
            nLast = m;
        }
    }
}

} // namespace bv
