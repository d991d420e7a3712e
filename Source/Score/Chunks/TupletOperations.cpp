/*
 * Carries out and reverses edits of a tuplet's bracket heights and of its ratio with the number
 * text. The public constructors take the old values from the live data before anything changes.
 * Execute finds the data again through the stored path and writes the new values, and
 * CreateInverse copies that path with old and new exchanged, so undo runs through the same
 * Execute.
 */
#include "Score/Chunks/TupletOperations.h"

#include "Score/Chunks/TupletChunk.h"

namespace bv {

// --- COpTupletParam -----------------------------------------------------------------------

COpTupletParam::COpTupletParam(CTupletChunkData* pData, int nIndex, int nValue)
    : m_nIndex(nIndex), m_nOld(pData ? pData->GetParam(nIndex) : 0), m_nNew(nValue)
{
    SetDataTarget(pData);
}

COperation* COpTupletParam::CreateInverse()
{
    auto* pInverse = new COpTupletParam();
    CopyPathTo(pInverse);
    pInverse->m_nIndex = m_nIndex;
    pInverse->m_nOld = m_nNew;
    pInverse->m_nNew = m_nOld;
    return pInverse;
}

bool COpTupletParam::Execute()
{
    auto* pData = dynamic_cast<CTupletChunkData*>(ResolvedData());
    // Cleared before the null check, so the mark does not outlast a failed run either.
    m_path.m_bResolved = false;
    if (!pData)
        return false;
    pData->SetParam(m_nIndex, m_nNew);
    return true;
}

// --- COpTupletSetData ---------------------------------------------------------------------

COpTupletSetData::COpTupletSetData(CTupletChunkData* pData, int nActual, int nNormal, const CString& strText)
    : m_nNewActual(nActual),
      m_nOldActual(pData ? pData->GetActualCount() : 0),
      m_nNewNormal(nNormal),
      m_nOldNormal(pData ? pData->GetNormalCount() : 0),
      m_strNew(strText),
      m_strOld(pData ? pData->GetTupletText() : CString())
{
    SetDataTarget(pData);
}

COperation* COpTupletSetData::CreateInverse()
{
    auto* pInverse = new COpTupletSetData();
    CopyPathTo(pInverse);
    // Counts and text swap together: a change from 3:2 to 5:4 inverts to one from 5:4 to 3:2 with
    // the former text.
    pInverse->m_nNewActual = m_nOldActual;
    pInverse->m_nOldActual = m_nNewActual;
    pInverse->m_nNewNormal = m_nOldNormal;
    pInverse->m_nOldNormal = m_nNewNormal;
    pInverse->m_strNew = m_strOld;
    pInverse->m_strOld = m_strNew;
    return pInverse;
}

bool COpTupletSetData::Execute()
{
    auto* pData = dynamic_cast<CTupletChunkData*>(ResolvedData());
    m_path.m_bResolved = false;
    if (!pData)
        return false;
    pData->SetRatio(m_nNewActual, m_nNewNormal, m_strNew);
    return true;
}

} // namespace bv
