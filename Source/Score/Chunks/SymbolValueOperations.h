// Undoable operations on the values of dynamic symbols and tempo elements:
// a dynamic symbol's volume, a metronome mark's four values, a rubato's
// value and a tempo word's tempo. None of them merges.
#pragma once

#include "Score/Model/Operation.h"

#include <cstdint>

namespace bv {

class CDynaSymbolChunk;
class CTempoMarkChunk;
class CTempoRubatoChunk;
class CTempoSymbolChunk;

class COpTempoMarkData : public CScoreAtomOperation
{
public:
    // The mark's current four values are the old ones.
    COpTempoMarkData(CTempoMarkChunk* pMark, int nBeatUnit, int nDots, int nTempo, bool bShown);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpTempoMarkData() = default;
    int m_nNewUnit = 0;
    int m_nOldUnit = 0;
    int m_nNewDots = 0;
    int m_nOldDots = 0;
    int m_nNewTempo = 0;
    int m_nOldTempo = 0;
    std::uint8_t m_bNewShown = 0;
    std::uint8_t m_bOldShown = 0;
};

class COpTempoRubatoData : public CScoreAtomOperation
{
public:
    COpTempoRubatoData(CTempoRubatoChunk* pRubato, int nValue);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpTempoRubatoData() = default;
    int m_nNew = 0;
    int m_nOld = 0;
};

class COpChangeTempo : public CScoreAtomOperation
{
public:
    // The old tempo is the word's stored tempo (0 for the score default).
    COpChangeTempo(CTempoSymbolChunk* pWord, int nTempo);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpChangeTempo() = default;
    int m_nOld = 0;
    int m_nNew = 0;
};

class COpDynamicsSymbolVolume : public CScoreAtomOperation
{
public:
    COpDynamicsSymbolVolume(CDynaSymbolChunk* pSymbol, int nVolume);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpDynamicsSymbolVolume() = default;
    int m_nOld = 0;
    int m_nNew = 0;
};

} // namespace bv
