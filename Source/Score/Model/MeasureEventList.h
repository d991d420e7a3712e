// The vertical events of a measure as a list that survives edits of the
// measure, the check that a chunk of such a list is still in it, and the
// walk over a staff's measures.
#pragma once

#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Staff.h"

#include <algorithm>
#include <vector>

namespace bv::measureevents {

inline std::vector<CVerticalEventChunk*> Events(const CMeasure* pMeasure)
{
    std::vector<CMeasureChunk*> chunks;
    pMeasure->CollectVerticalEvents(chunks);
    std::vector<CVerticalEventChunk*> events;
    events.reserve(chunks.size());
    for (CMeasureChunk* pChunk : chunks)
        events.push_back(static_cast<CVerticalEventChunk*>(pChunk));
    return events;
}

// A chunk that an earlier deletion in the same walk has not taken away.
inline bool StillIn(const CMeasure* pMeasure, const CMeasureChunk* pChunk)
{
    const auto& chunks = pMeasure->GetChunks();
    return std::find(chunks.begin(), chunks.end(), pChunk) != chunks.end();
}

// The visit on every measure of the staff, slot by slot.
template <class Visit>
void EveryMeasure(const CStaff* pStaff, Visit visit)
{
    for (int m = 0; m < pStaff->GetMeasureCount(); ++m) {
        if (CMeasure* pMeasure = pStaff->GetMeasure(m))
            visit(pMeasure);
    }
}

} // namespace bv::measureevents
