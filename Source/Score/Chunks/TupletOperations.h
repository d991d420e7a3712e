// Undoable operations on tuplet data: one height of the bracket and the
// ratio with its number text. The data is addressed in its staff like the
// other long-element operations.
#pragma once

#include "AfxString.h"
#include "Score/Chunks/LongChunkOperations.h"

namespace bv {

class CTupletChunkData;

// Parameter 0 (left height) or 1 (right height).
class COpTupletParam : public CLongChunkDataOperation
{
public:
    COpTupletParam(CTupletChunkData* pData, int nIndex, int nValue);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpTupletParam() = default;
    int m_nIndex = 0;
    int m_nOld = 0;
    int m_nNew = 0;
};

class COpTupletSetData : public CLongChunkDataOperation
{
public:
    COpTupletSetData(CTupletChunkData* pData, int nActual, int nNormal, const CString& strText);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpTupletSetData() = default;
    int m_nNewActual = 0;
    int m_nOldActual = 0;
    int m_nNewNormal = 0;
    int m_nOldNormal = 0;
    CString m_strNew;
    CString m_strOld;
};

} // namespace bv
