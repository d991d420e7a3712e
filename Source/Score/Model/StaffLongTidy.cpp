// The staff's tidy pass over its tuplets and trills after a score was built.
#include "Score/Chunks/TupletChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Staff.h"

namespace bv {

namespace stafftidy {

LongChunkTidyStep& TrillStep()
{
    static LongChunkTidyStep step;
    return step;
}

} // namespace stafftidy

LongChunkTidyStep SetTrillTidyStep(LongChunkTidyStep step)
{
    LongChunkTidyStep previous = std::move(stafftidy::TrillStep());
    stafftidy::TrillStep() = std::move(step);
    return previous;
}

void CStaff::TidyTupletsAndTrills()
{
    const std::uint32_t tagTrill = EnfTag("tri-");
    const std::uint32_t tagTuplet = EnfTag("tup-");
    // A copy: a step may rebuild what the list holds, not the list itself.
    const std::vector<CLongChunkData*> chunks = m_longChunks;
    for (CLongChunkData* pData : chunks) {
        if (!pData)
            continue;
        if (pData->GetTag() == tagTrill) {
            if (const LongChunkTidyStep& step = stafftidy::TrillStep())
                step(pData);
        } else if (pData->GetTag() == tagTuplet) {
            if (auto* pTuplet = dynamic_cast<CTupletChunkData*>(pData))
                pTuplet->AlignToBeams();
        }
    }
}

} // namespace bv
