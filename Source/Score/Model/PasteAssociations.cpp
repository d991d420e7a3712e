/*
 * Looks up where clipboard content went: objects through a map in which the first entry of an id
 * stays, measures through a list, because one clipboard measure can be spread over several targets
 * by offset.
 */
#include "Score/Model/PasteAssociations.h"

#include "Score/Model/EnfStream.h"
#include "Score/Model/ScoreObject.h"

namespace bv {

CScoreObject* CPasteAssociationsMap::Find(std::uint32_t nOldId) const
{
    const auto it = m_objects.find(nOldId);
    return it != m_objects.end() ? it->second : nullptr;
}

bool CPasteAssociationsMap::AddIfAbsent(std::uint32_t nOldId, CScoreObject* pObject)
{
    return m_objects.emplace(nOldId, pObject).second;
}

void CPasteAssociationsMap::Register(std::uint32_t nOldId, CScoreObject* pCopy)
{
    if (pCopy && pCopy->GetTag() == EnfTag("meas"))
        return;
    m_objects.emplace(nOldId, pCopy);
}

// The same id and offset replace the earlier target, unlike the object map.
void CPasteAssociationsMap::RegisterMeasure(std::uint32_t nOldMeasureId, std::int32_t nOffset, CMeasure* pMeasure)
{
    for (MeasureEntry& entry : m_measures) {
        if (entry.oldId == nOldMeasureId && entry.offset == nOffset) {
            entry.measure = pMeasure;
            return;
        }
    }
    m_measures.push_back({nOldMeasureId, nOffset, pMeasure});
}

// With entries at offsets 0 and 16384, offset 20000 finds the second and 16000 the first. If the
// only entry starts at 8192, offset 0 finds nothing.
CMeasure* CPasteAssociationsMap::FindMeasure(std::uint32_t nOldMeasureId, std::int32_t nOffset) const
{
    const MeasureEntry* pBest = nullptr;
    for (const MeasureEntry& entry : m_measures) {
        if (entry.oldId != nOldMeasureId || entry.offset > nOffset)
            continue;
        if (!pBest || entry.offset > pBest->offset)
            pBest = &entry;
    }
    return pBest ? pBest->measure : nullptr;
}

void CPasteAssociationsMap::ClearAssociations()
{
    m_objects.clear();
    m_measures.clear();
}

} // namespace bv
