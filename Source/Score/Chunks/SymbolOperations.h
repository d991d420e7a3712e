// Undoable operations on the values of positioned symbols: the text of a
// text or rehearsal mark, and guitar chords with their insertion and
// deletion.
#pragma once

#include "Score/Chunks/GuitarChordChunk.h"
#include "Score/Chunks/TextChunk.h"
#include "Score/Model/Operation.h"

namespace bv {

class COpTextChangeData : public CScoreAtomOperation
{
public:
    COpTextChangeData(CTextChunk* pText, const TextData& data);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpTextChangeData() = default;
    TextData m_new;
    TextData m_old;
};

class COpGuitarChordChunkChange : public CScoreAtomOperation
{
public:
    COpGuitarChordChunkChange(CGuitarChordChunk* pChord, const GuitarChordData& chord, int nDisplayMode);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpGuitarChordChunkChange() = default;
    GuitarChordData m_new;
    GuitarChordData m_old;
    int m_nNewMode = 0;
    int m_nOldMode = 0;
};

class COpGuitarChordChunkIns : public CScoreAtomOperation
{
public:
    COpGuitarChordChunkIns(CMeasure* pMeasure, std::uint32_t nId, std::int32_t nPosition);
    COpGuitarChordChunkIns(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId, std::uint32_t nId,
                           std::int32_t nPosition);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    std::int32_t m_nPosition;
};

class COpGuitarChordChunkDel : public CScoreAtomOperation
{
public:
    explicit COpGuitarChordChunkDel(CGuitarChordChunk* pChord);
    COpGuitarChordChunkDel(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId, std::uint32_t nId,
                           std::int32_t nPosition);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    std::int32_t m_nPosition;
};

// Direct form of COpGuitarChordChunkIns: a chord with its defaults at the
// position; false when the measure is missing or holds the id already.
bool AddNewGuitarChord(CMeasure* pMeasure, std::uint32_t nId, std::int32_t nPosition);

} // namespace bv
