/*
 * Carries out undoable changes of a text's data and of guitar chords, including their insertion
 * and deletion. Each operation keeps a path of ids and objects from the part down to the element;
 * Execute resolves it, casts the element to its class and applies the new value, or returns false
 * if either step fails. The change operations invert themselves by swapping old and new values.
 * Insertion and deletion invert into each other and pass on only ids, position and root, because
 * the chord object does not exist on both sides of the edit.
 */
#include "Score/Chunks/SymbolOperations.h"

#include "Score/Model/Measure.h"

namespace bv {

namespace symbolops {

// Reads the object slot as it stands, so the path has to be resolved first. Null when the slot is
// empty or holds another class.
CMeasure* MeasureAt(const ScoreOpPath& path)
{
    return dynamic_cast<CMeasure*>(path.m_objects[SCOREPATH_MEASURE]);
}

template <class T>
T* ChunkAt(const ScoreOpPath& path)
{
    return dynamic_cast<T*>(path.m_objects[SCOREPATH_CHUNK1]);
}

// Fills only the ids; the object slots stay as they were until EnsureResolved is called in
// Execute.
void SetIds(ScoreOpPath& path, UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId, UINT nChunkId)
{
    path.m_ids[SCOREPATH_PART] = nPartId;
    path.m_ids[SCOREPATH_SYSTEM] = nSystemId;
    path.m_ids[SCOREPATH_STAFF] = nStaffId;
    path.m_ids[SCOREPATH_MEASURE] = nMeasureId;
    path.m_ids[SCOREPATH_CHUNK1] = nChunkId;
}

} // namespace symbolops

// --- COpTextChangeData -----------------------------------------------------------------------

COpTextChangeData::COpTextChangeData(CTextChunk* pText, const TextData& data)
    : m_new(data), m_old(pText ? pText->GetTextData() : TextData())
{
    // The path starts from the text's measure, so the text has to be in its measure when the
    // operation is built.
    SetPathFromMeasure(pText ? pText->GetMeasure() : nullptr, m_path.m_ids, m_path.m_objects);
    SetObjectAt(SCOREPATH_CHUNK1, pText);
    // Depth 1 means the path includes an existing chunk; the insertion below uses 0.
    m_nChunkDepth = 1;
}

COperation* COpTextChangeData::CreateInverse()
{
    auto* pInverse = new COpTextChangeData();
    CopyPathTo(pInverse);
    pInverse->m_new = m_old;
    pInverse->m_old = m_new;
    return pInverse;
}

bool COpTextChangeData::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pText = symbolops::ChunkAt<CTextChunk>(m_path);
    if (!pText)
        return false;
    pText->SetTextData(m_new);
    return true;
}

// --- COpGuitarChordChunkChange ---------------------------------------------------------------

COpGuitarChordChunkChange::COpGuitarChordChunkChange(CGuitarChordChunk* pChord, const GuitarChordData& chord,
                                                     int nDisplayMode)
    : m_new(chord), m_old(pChord ? pChord->GetChord() : GuitarChordData()), m_nNewMode(nDisplayMode),
      m_nOldMode(pChord ? pChord->GetDisplayMode() : 0)
{
    SetPathFromMeasure(pChord ? pChord->GetMeasure() : nullptr, m_path.m_ids, m_path.m_objects);
    SetObjectAt(SCOREPATH_CHUNK1, pChord);
    m_nChunkDepth = 1;
}

// The display mode is swapped along with the chord because SetChordData sets both; leaving out one
// pair would make undo restore only half of the change.
COperation* COpGuitarChordChunkChange::CreateInverse()
{
    auto* pInverse = new COpGuitarChordChunkChange();
    CopyPathTo(pInverse);
    pInverse->m_new = m_old;
    pInverse->m_old = m_new;
    pInverse->m_nNewMode = m_nOldMode;
    pInverse->m_nOldMode = m_nNewMode;
    return pInverse;
}

bool COpGuitarChordChunkChange::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pChord = symbolops::ChunkAt<CGuitarChordChunk>(m_path);
    if (!pChord)
        return false;
    pChord->SetChordData(m_new, m_nNewMode);
    return true;
}

// --- COpGuitarChordChunkIns / Del ---------------------------------------------------------------

bool AddNewGuitarChord(CMeasure* pMeasure, std::uint32_t nId, std::int32_t nPosition)
{
    // The id must be free in the measure, so running the same insertion twice fails instead of
    // making a second chord.
    if (!pMeasure || pMeasure->FindChunkById(nId))
        return false;
    auto* pChord = new CGuitarChordChunk(nId);
    // The position is stored before the chord joins the measure, so the measure never receives it
    // without its place.
    pChord->StorePosition(nPosition);
    pChord->SetMeasure(pMeasure);
    return true;
}

COpGuitarChordChunkIns::COpGuitarChordChunkIns(CMeasure* pMeasure, std::uint32_t nId, std::int32_t nPosition)
    : m_nPosition(nPosition)
{
    SetPathFromMeasure(pMeasure, m_path.m_ids, m_path.m_objects);
    // The id goes into the chunk slot although no such chunk exists yet: Execute reads it there to
    // name the new chord.
    m_path.m_ids[SCOREPATH_CHUNK1] = nId;
    // Depth 0 ends the path at the measure; there is no chunk to look up before Execute makes it.
    m_nChunkDepth = 0;
}

COpGuitarChordChunkIns::COpGuitarChordChunkIns(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId,
                                               std::uint32_t nId, std::int32_t nPosition)
    : m_nPosition(nPosition)
{
    symbolops::SetIds(m_path, nPartId, nSystemId, nStaffId, nMeasureId, nId);
    m_nChunkDepth = 0;
}

// Built from ids, since the chord may be a different object each time it is inserted again. The id
// constructor sets no root, so it is handed over separately; without it the ids have no score to
// be looked up in.
COperation* COpGuitarChordChunkIns::CreateInverse()
{
    const UINT* ids = m_path.m_ids;
    auto* pInverse = new COpGuitarChordChunkDel(ids[SCOREPATH_PART], ids[SCOREPATH_SYSTEM], ids[SCOREPATH_STAFF],
                                                ids[SCOREPATH_MEASURE], ids[SCOREPATH_CHUNK1], m_nPosition);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpGuitarChordChunkIns::Execute()
{
    if (!EnsureResolved())
        return false;
    return AddNewGuitarChord(symbolops::MeasureAt(m_path), m_path.m_ids[SCOREPATH_CHUNK1], m_nPosition);
}

// Notes the position now, because after the deletion the chord can no longer be asked for it.
COpGuitarChordChunkDel::COpGuitarChordChunkDel(CGuitarChordChunk* pChord)
    : m_nPosition(pChord ? pChord->GetPosition() : 0)
{
    SetPathFromMeasure(pChord ? pChord->GetMeasure() : nullptr, m_path.m_ids, m_path.m_objects);
    SetObjectAt(SCOREPATH_CHUNK1, pChord);
    m_nChunkDepth = 1;
}

COpGuitarChordChunkDel::COpGuitarChordChunkDel(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId,
                                               std::uint32_t nId, std::int32_t nPosition)
    : m_nPosition(nPosition)
{
    symbolops::SetIds(m_path, nPartId, nSystemId, nStaffId, nMeasureId, nId);
    m_nChunkDepth = 1;
}

// The inverse knows only id and position and therefore brings back a chord with default contents.
// Chord data and display mode return only if a COpGuitarChordChunkChange was recorded as well.
COperation* COpGuitarChordChunkDel::CreateInverse()
{
    const UINT* ids = m_path.m_ids;
    auto* pInverse = new COpGuitarChordChunkIns(ids[SCOREPATH_PART], ids[SCOREPATH_SYSTEM], ids[SCOREPATH_STAFF],
                                                ids[SCOREPATH_MEASURE], ids[SCOREPATH_CHUNK1], m_nPosition);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpGuitarChordChunkDel::Execute()
{
    if (!EnsureResolved())
        return false;
    CMeasure* pMeasure = symbolops::MeasureAt(m_path);
    auto* pChord = symbolops::ChunkAt<CGuitarChordChunk>(m_path);
    if (!pMeasure || !pChord)
        return false;
    // The path is marked unresolved before the chord is detached, so that a later Execute looks it
    // up by its ids and does not use the stale pointer.
    m_path.m_bResolved = false;
    return pChord->DetachMeasure(pMeasure, true, nullptr);
}

} // namespace bv
