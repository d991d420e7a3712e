/*
 * Sets the values of tempo marks, rubatos, tempo words and dynamic symbols in a way that can be
 * undone. Each constructor takes the old value from the live element and the new one from its
 * caller, then stores the path to the element. Execute resolves that path, checks the element's
 * class and hands the new value to its setter. CreateInverse copies the path and swaps old and
 * new, so undo and redo run the same Execute. An operation must be built before its element is
 * changed, or the old value is lost.
 */
#include "Score/Chunks/SymbolValueOperations.h"

#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Model/Measure.h"

namespace bv {

namespace symbolvalueops {

// Measure and element of the path, depth 1.
void SetElementPath(CScoreAtomOperation& op, ScoreOpPath& path, CMeasureChunk* pChunk)
{
    // A null chunk is passed through as a null measure and a null object, so a constructor needs
    // no check of its own.
    op.SetPathFromMeasure(pChunk ? pChunk->GetMeasure() : nullptr, path.m_ids, path.m_objects);
    op.SetObjectAt(SCOREPATH_CHUNK1, pChunk);
    op.SetChunkDepth(1);
}

// The cast guards the setters: if the path leads to an element of another class the result is null
// and Execute changes nothing.
template <class T>
T* ChunkAt(const ScoreOpPath& path)
{
    return dynamic_cast<T*>(path.m_objects[SCOREPATH_CHUNK1]);
}

} // namespace symbolvalueops

// --- COpTempoMarkData ----------------------------------------------------------------------------

COpTempoMarkData::COpTempoMarkData(CTempoMarkChunk* pMark, int nBeatUnit, int nDots, int nTempo, bool bShown)
    : m_nNewUnit(nBeatUnit), m_nNewDots(nDots), m_nNewTempo(nTempo), m_bNewShown(bShown ? 1 : 0)
{
    // Without a mark the old values keep their member defaults of 0.
    if (pMark) {
        pMark->GetData(m_nOldUnit, m_nOldDots, m_nOldTempo);
        m_bOldShown = pMark->IsShown() ? 1 : 0;
    }
    symbolvalueops::SetElementPath(*this, m_path, pMark);
}

// All four pairs have to be swapped. A mark changed from 90 to 120 gets an inverse with new 90 and
// old 120; a value added to the class needs its pair here too.
COperation* COpTempoMarkData::CreateInverse()
{
    auto* pInverse = new COpTempoMarkData();
    CopyPathTo(pInverse);
    pInverse->m_nNewUnit = m_nOldUnit;
    pInverse->m_nOldUnit = m_nNewUnit;
    pInverse->m_nNewDots = m_nOldDots;
    pInverse->m_nOldDots = m_nNewDots;
    pInverse->m_nNewTempo = m_nOldTempo;
    pInverse->m_nOldTempo = m_nNewTempo;
    pInverse->m_bNewShown = m_bOldShown;
    pInverse->m_bOldShown = m_bNewShown;
    return pInverse;
}

bool COpTempoMarkData::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pMark = symbolvalueops::ChunkAt<CTempoMarkChunk>(m_path);
    if (!pMark)
        return false;
    // The four values are set in one call, so the mark is never left with only some of them
    // changed.
    pMark->SetData(m_nNewUnit, m_nNewDots, m_nNewTempo, m_bNewShown != 0);
    return true;
}

// --- COpTempoRubatoData --------------------------------------------------------------------------

COpTempoRubatoData::COpTempoRubatoData(CTempoRubatoChunk* pRubato, int nValue)
    : m_nNew(nValue), m_nOld(pRubato ? pRubato->GetValue() : 0)
{
    symbolvalueops::SetElementPath(*this, m_path, pRubato);
}

// Copies the path rather than the rubato, so the inverse finds its element through its own
// Execute.
COperation* COpTempoRubatoData::CreateInverse()
{
    auto* pInverse = new COpTempoRubatoData();
    CopyPathTo(pInverse);
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

bool COpTempoRubatoData::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pRubato = symbolvalueops::ChunkAt<CTempoRubatoChunk>(m_path);
    if (!pRubato)
        return false;
    pRubato->SetValue(m_nNew);
    return true;
}

// --- COpChangeTempo ------------------------------------------------------------------------------

COpChangeTempo::COpChangeTempo(CTempoSymbolChunk* pWord, int nTempo)
    : m_nOld(pWord ? pWord->GetTempoValue() : 0), m_nNew(nTempo)
{
    symbolvalueops::SetElementPath(*this, m_path, pWord);
}

// A word on the score default has an old tempo of 0, so its inverse passes 0 to SetTempo and not
// the number that was in effect.
COperation* COpChangeTempo::CreateInverse()
{
    auto* pInverse = new COpChangeTempo();
    CopyPathTo(pInverse);
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

bool COpChangeTempo::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pWord = symbolvalueops::ChunkAt<CTempoSymbolChunk>(m_path);
    if (!pWord)
        return false;
    pWord->SetTempo(m_nNew);
    return true;
}

// --- COpDynamicsSymbolVolume ---------------------------------------------------------------------

COpDynamicsSymbolVolume::COpDynamicsSymbolVolume(CDynaSymbolChunk* pSymbol, int nVolume)
    : m_nOld(pSymbol ? pSymbol->GetVolume() : 0), m_nNew(nVolume)
{
    symbolvalueops::SetElementPath(*this, m_path, pSymbol);
}

COperation* COpDynamicsSymbolVolume::CreateInverse()
{
    auto* pInverse = new COpDynamicsSymbolVolume();
    CopyPathTo(pInverse);
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

// Returns false, with the volume untouched, if the symbol can no longer be found.
bool COpDynamicsSymbolVolume::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pSymbol = symbolvalueops::ChunkAt<CDynaSymbolChunk>(m_path);
    if (!pSymbol)
        return false;
    pSymbol->SetVolume(m_nNew);
    return true;
}

} // namespace bv
