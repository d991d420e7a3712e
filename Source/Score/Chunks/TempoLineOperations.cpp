/*
 * Holds the undoable change of a tempo line's two values: the constructor takes the old pair from
 * the line, Execute stores the new pair, and CreateInverse swaps the two.
 */
#include "Score/Chunks/TempoLineOperations.h"

#include "Score/Chunks/TempoLineChunk.h"

namespace bv {

COpAccelBeginEndValues::COpAccelBeginEndValues(CTempoChunkData* pData, int nBegin, int nEnd)
    : m_nOldBegin(pData ? pData->GetBeginValue() : 0), m_nOldEnd(pData ? pData->GetEndValue() : 0),
      m_nNewBegin(nBegin), m_nNewEnd(nEnd)
{
    SetDataTarget(pData);
}

// With 100/150 changed to 80/120, the inverse holds 80/120 as old and 100/150 as new.
COperation* COpAccelBeginEndValues::CreateInverse()
{
    auto* pInverse = new COpAccelBeginEndValues();
    CopyPathTo(pInverse);
    pInverse->m_nOldBegin = m_nNewBegin;
    pInverse->m_nOldEnd = m_nNewEnd;
    pInverse->m_nNewBegin = m_nOldBegin;
    pInverse->m_nNewEnd = m_nOldEnd;
    return pInverse;
}

bool COpAccelBeginEndValues::Execute()
{
    auto* pData = dynamic_cast<CTempoChunkData*>(ResolvedData());
    // Cleared before the null check, so a failed run leaves it false too.
    m_path.m_bResolved = false;
    if (!pData)
        return false;
    pData->SetBeginValue(m_nNewBegin);
    pData->SetEndValue(m_nNewEnd);
    return true;
}

} // namespace bv
