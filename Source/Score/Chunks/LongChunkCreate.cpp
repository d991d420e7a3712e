// Making a new anchored long element of any kind from its tag family.
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Staff.h"

namespace bv {

// Makes the data record first and then hangs a begin and an end anchor on it, each step through
// the Record functions. Both measures must stand on one staff, else the answer is null and nothing
// is made. The record has to come first because the anchors are bound to it.
CLongChunkData* CreateAnchoredLongChunk(EditTransaction* pTransaction, std::uint32_t dataTag, CMeasure* pBeginMeasure,
                                        std::int32_t nBeginPosition, CMeasure* pEndMeasure,
                                        std::int32_t nEndPosition)
{
    CStaff* pStaff = pBeginMeasure ? pBeginMeasure->GetStaff() : nullptr;
    if (!pStaff || !pEndMeasure || pEndMeasure->GetStaff() != pStaff)
        return nullptr;
    UINT* pCounter = pStaff->GetIdCounter();
    auto newId = [&]() -> std::uint32_t {
        if (pTransaction)
            return pTransaction->NewObjectId();
        // The counter is raised before it is read, so 41 gives id 42; 0 as the record's id stops
        // the creation below.
        return pCounter ? ++*pCounter : 0;
    };
    const std::uint32_t nId = newId();
    if (nId == 0 || !RecordLongChunkCreate(pTransaction, pStaff, dataTag, nId, 0))
        return nullptr;
    CLongChunkData* pData = pStaff->FindLongChunkData(nId);
    if (!pData)
        return nullptr;
    RecordLongChunkEndCreate(pTransaction, pData, pBeginMeasure, LongChunkFamilyTag(dataTag, '['), newId(),
                             nBeginPosition);
    RecordLongChunkEndCreate(pTransaction, pData, pEndMeasure, LongChunkFamilyTag(dataTag, ']'), newId(),
                             nEndPosition);
    return pData;
}

} // namespace bv
