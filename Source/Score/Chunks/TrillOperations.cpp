/*
 * Carries out the undoable changes of a trill's accidental and value. Each operation takes the old
 * value from the record when it is built, finds the record again through its path when it
 * executes, and makes its inverse by copying that path and swapping old and new.
 */
#include "Score/Chunks/TrillOperations.h"

#include "Score/Chunks/TrillChunk.h"

namespace bv {

COpTrillChangeAccdt::COpTrillChangeAccdt(CTrillChunkData* pData, int nAccidental)
    : m_nNew(static_cast<std::uint8_t>(nAccidental)),
      m_nOld(static_cast<std::uint8_t>(pData ? pData->GetAccidental() : 0))
{
    SetDataTarget(pData);
}

COperation* COpTrillChangeAccdt::CreateInverse()
{
    auto* pInverse = new COpTrillChangeAccdt();
    CopyPathTo(pInverse);
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

bool COpTrillChangeAccdt::Execute()
{
    auto* pData = dynamic_cast<CTrillChunkData*>(ResolvedData());
    // Cleared before the null test, so the flag is down on the failing way out as well.
    m_path.m_bResolved = false;
    if (!pData)
        return false;
    pData->SetAccidental(m_nNew);
    return true;
}

COpTrillChangeValue::COpTrillChangeValue(CTrillChunkData* pData, int nValue)
    : m_nNew(nValue), m_nOld(pData ? pData->GetValue() : 0)
{
    SetDataTarget(pData);
}

COperation* COpTrillChangeValue::CreateInverse()
{
    auto* pInverse = new COpTrillChangeValue();
    CopyPathTo(pInverse);
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

bool COpTrillChangeValue::Execute()
{
    auto* pData = dynamic_cast<CTrillChunkData*>(ResolvedData());
    m_path.m_bResolved = false;
    if (!pData)
        return false;
    pData->SetValue(m_nNew);
    return true;
}

} // namespace bv
