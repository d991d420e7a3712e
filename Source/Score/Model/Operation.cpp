/*
 * Lets edit operations name their targets by id, find them again later, and run or invert as a
 * group. The SetPathFrom methods climb from a live object to its containers and record one id per
 * level; ResolvePath goes the other way, from the document's root down through those ids to
 * objects. SetContext has to supply that root before a path can be resolved. Both directions go
 * through lookup interfaces held in globals, which must be installed first. CMultiOperation
 * collects atoms, merges those that allow it, runs them in order and builds an inverse in reverse
 * order.
 */
#include "Score/Model/Operation.h"

#include "Score/Model/ScoreObject.h"

#include <atomic>

namespace bv {

namespace opimpl {

// Set once by the first score, read by every thread's operations.
std::atomic<IScoreOpPathLookup*> g_pScoreLookup{nullptr};
IMidiOpPathLookup* g_pMidiLookup = nullptr;
IOperationDocumentServices* g_pDocServices = nullptr;

// Id 0 stands for "no object" throughout the paths, which is why a null pointer maps to it.
UINT ScoreId(CScoreObject* pObject)
{
    return pObject ? pObject->GetId() : 0;
}

UINT MidiId(CMidiObject* pObject)
{
    // MIDI ids come from the lookup rather than from the object itself, so without an installed
    // lookup each id reads as 0.
    return pObject && g_pMidiLookup ? g_pMidiLookup->GetObjectId(pObject) : 0;
}

} // namespace opimpl

IScoreOpPathLookup* SetScoreOpPathLookup(IScoreOpPathLookup* pLookup)
{
    // The exchange swaps and fetches the old pointer in one atomic step, so a concurrent reader
    // sees either the old lookup or the new one.
    return opimpl::g_pScoreLookup.exchange(pLookup);
}

IScoreOpPathLookup* GetScoreOpPathLookup()
{
    return opimpl::g_pScoreLookup;
}

IMidiOpPathLookup* SetMidiOpPathLookup(IMidiOpPathLookup* pLookup)
{
    IMidiOpPathLookup* pOld = opimpl::g_pMidiLookup;
    opimpl::g_pMidiLookup = pLookup;
    return pOld;
}

IMidiOpPathLookup* GetMidiOpPathLookup()
{
    return opimpl::g_pMidiLookup;
}

IOperationDocumentServices* SetOperationDocumentServices(IOperationDocumentServices* pServices)
{
    IOperationDocumentServices* pOld = opimpl::g_pDocServices;
    opimpl::g_pDocServices = pServices;
    return pOld;
}

IOperationDocumentServices* GetOperationDocumentServices()
{
    return opimpl::g_pDocServices;
}

// --- COperation ------------------------------------------------------------

bool COperation::CanMerge(COperation*)
{
    // Merging is opt-in: an operation that does not override this pair stays separate.
    return false;
}

bool COperation::Merge(COperation*)
{
    return false;
}

bool CAtomOperation::SameTarget(CAtomOperation* pOther)
{
    // Key 0 marks an atom that matches nothing, not even another atom with key 0. Keys 5 and 5
    // match here; 0 and 0 do not.
    return pOther && m_nMergeKey != 0 && m_nMergeKey == pOther->GetMergeKey();
}

// --- CScoreAtomOperation ---------------------------------------------------

void CScoreAtomOperation::SetContext(CDocument* pDoc)
{
    IOperationDocumentServices* pServices = opimpl::g_pDocServices;
    // A null document or missing services leaves the root null, and ResolvePath then fails at its
    // first test.
    m_pRoot = pDoc && pServices ? pServices->GetScore(pDoc) : nullptr;
}

bool CScoreAtomOperation::SameTarget(CAtomOperation* pOther)
{
    if (!CAtomOperation::SameTarget(pOther))
        return false;
    // Equal merge keys do not prove equal kinds, so the cast rejects an atom that is not a score
    // atom before the paths are compared. The comparison uses ids, so neither side needs to be
    // resolved.
    auto* pScoreOther = dynamic_cast<CScoreAtomOperation*>(pOther);
    if (!pScoreOther)
        return false;
    for (int i = 0; i < SCOREPATH_LEVELS; ++i) {
        if (m_path.m_ids[i] != pScoreOther->m_path.m_ids[i])
            return false;
    }
    return true;
}

// Fills the measure, staff, part and system levels and leaves the chunk levels as they were.
// Containers that cannot be found, or a missing lookup, give id 0 and a null object.
void CScoreAtomOperation::SetPathFromMeasure(CScoreObject* pMeasure, UINT* pIds, CScoreObject** ppObjects)
{
    IScoreOpPathLookup* pLookup = opimpl::g_pScoreLookup;
    CScoreObject* pStaff = pMeasure && pLookup ? pLookup->GetMeasureStaff(pMeasure) : nullptr;
    CScoreObject* pSystem = pMeasure && pLookup ? pLookup->GetMeasureSystem(pMeasure) : nullptr;
    // The part is reached through the staff, so a measure without a staff also gets no part, even
    // when its system is known.
    CScoreObject* pPart = pStaff && pLookup ? pLookup->GetStaffPart(pStaff) : nullptr;
    pIds[SCOREPATH_MEASURE] = opimpl::ScoreId(pMeasure);
    ppObjects[SCOREPATH_MEASURE] = pMeasure;
    pIds[SCOREPATH_STAFF] = opimpl::ScoreId(pStaff);
    ppObjects[SCOREPATH_STAFF] = pStaff;
    pIds[SCOREPATH_PART] = opimpl::ScoreId(pPart);
    ppObjects[SCOREPATH_PART] = pPart;
    pIds[SCOREPATH_SYSTEM] = opimpl::ScoreId(pSystem);
    ppObjects[SCOREPATH_SYSTEM] = pSystem;
    // The live objects have just been stored beside their ids, so when IsOwnPath accepts the ids
    // EnsureResolved can skip the search.
    if (IsOwnPath(pIds))
        m_path.m_bResolved = true;
}

// Touches only the staff and part levels; system and measure entries already in the arrays
// survive.
void CScoreAtomOperation::SetPathFromStaff(CScoreObject* pStaff, UINT* pIds, CScoreObject** ppObjects)
{
    IScoreOpPathLookup* pLookup = opimpl::g_pScoreLookup;
    CScoreObject* pPart = pStaff && pLookup ? pLookup->GetStaffPart(pStaff) : nullptr;
    pIds[SCOREPATH_STAFF] = opimpl::ScoreId(pStaff);
    ppObjects[SCOREPATH_STAFF] = pStaff;
    pIds[SCOREPATH_PART] = opimpl::ScoreId(pPart);
    ppObjects[SCOREPATH_PART] = pPart;
    if (IsOwnPath(pIds))
        m_path.m_bResolved = true;
}

void CScoreAtomOperation::SetPathFromPart(CScoreObject* pPart, UINT* pIds, CScoreObject** ppObjects)
{
    pIds[SCOREPATH_PART] = opimpl::ScoreId(pPart);
    ppObjects[SCOREPATH_PART] = pPart;
    if (IsOwnPath(pIds))
        m_path.m_bResolved = true;
}

void CScoreAtomOperation::SetPathFromSystem(CScoreObject* pSystem, UINT* pIds, CScoreObject** ppObjects,
                                            bool bWithPart)
{
    pIds[SCOREPATH_SYSTEM] = opimpl::ScoreId(pSystem);
    ppObjects[SCOREPATH_SYSTEM] = pSystem;
    // Without the part request the part level keeps its earlier value and the resolved flag is
    // left unchanged.
    if (bWithPart) {
        IScoreOpPathLookup* pLookup = opimpl::g_pScoreLookup;
        CScoreObject* pPart = pSystem && pLookup ? pLookup->GetSystemPart(pSystem) : nullptr;
        pIds[SCOREPATH_PART] = opimpl::ScoreId(pPart);
        ppObjects[SCOREPATH_PART] = pPart;
        if (IsOwnPath(pIds))
            m_path.m_bResolved = true;
    }
}

void CScoreAtomOperation::SetObjectAt(int nLevel, CScoreObject* pObject)
{
    // An out-of-range level is ignored, which keeps the write inside both arrays.
    if (nLevel < 0 || nLevel >= SCOREPATH_LEVELS)
        return;
    m_path.m_ids[nLevel] = opimpl::ScoreId(pObject);
    m_path.m_objects[nLevel] = pObject;
}

// Walks part, then staff and system, then measure, then up to three nested chunks, storing each
// object found. An id of 0 at the part, measure or a chunk level ends the path with success; a
// nonzero id that finds nothing fails. With part 3, staff 0, system 7 and measure 12, the staff is
// null, and measure 12 is searched for inside system 7.
bool CScoreAtomOperation::ResolvePath(CScore* pRoot, UINT* pIds, CScoreObject** ppObjects) const
{
    if (!pRoot)
        return false;
    // Tested before the lookup is fetched, so a path without a part succeeds even when no lookup
    // is installed.
    if (pIds[SCOREPATH_PART] == 0)
        return true;
    IScoreOpPathLookup* pLookup = opimpl::g_pScoreLookup;
    if (!pLookup)
        return false;
    CScoreObject* pPart = pLookup->FindPart(pRoot, pIds[SCOREPATH_PART]);
    ppObjects[SCOREPATH_PART] = pPart;
    if (!pPart)
        return false;
    CScoreObject* pStaff = nullptr;
    if (pIds[SCOREPATH_STAFF] != 0)
        pStaff = pLookup->FindStaffById(pPart, pIds[SCOREPATH_STAFF]);
    ppObjects[SCOREPATH_STAFF] = pStaff;
    CScoreObject* pSystem = nullptr;
    if (pIds[SCOREPATH_SYSTEM] != 0) {
        pSystem = pLookup->FindSystemById(pPart, pIds[SCOREPATH_SYSTEM]);
        ppObjects[SCOREPATH_SYSTEM] = pSystem;
        if (!pSystem)
            return false;
    }
    // A missing staff is reported only after the system search, so the system entry is already
    // filled when this returns false.
    if (pIds[SCOREPATH_STAFF] != 0 && !pStaff)
        return false;
    if (pIds[SCOREPATH_MEASURE] == 0)
        return true;
    // Measures are searched for within a system here, so a staff id alone is not enough to reach
    // one.
    if (!pSystem)
        return false;
    CScoreObject* pMeasure = pLookup->FindMeasureById(pSystem, pIds[SCOREPATH_MEASURE]);
    ppObjects[SCOREPATH_MEASURE] = pMeasure;
    if (!pMeasure)
        return false;
    if (pIds[SCOREPATH_CHUNK1] == 0 || m_nChunkDepth <= 0)
        return true;
    CScoreObject* pChunk = pLookup->FindChunkById(pMeasure, pIds[SCOREPATH_CHUNK1]);
    ppObjects[SCOREPATH_CHUNK1] = pChunk;
    if (!pChunk)
        return false;
    for (int nLevel = SCOREPATH_CHUNK2; nLevel <= SCOREPATH_CHUNK3; ++nLevel) {
        // Converts the level to a chunk count: the level just after SCOREPATH_CHUNK1 needs a depth
        // of 2, the next one 3. Each child is looked up in the object stored one level above, so
        // the levels must be resolved in this order.
        if (m_nChunkDepth < nLevel - SCOREPATH_CHUNK1 + 1)
            break;
        if (pIds[nLevel] == 0)
            return true;
        CScoreObject* pChild = pLookup->FindChildById(ppObjects[nLevel - 1], pIds[nLevel]);
        ppObjects[nLevel] = pChild;
        if (!pChild)
            return false;
    }
    return true;
}

bool CScoreAtomOperation::EnsureResolved()
{
    // Success is cached and failure is not, so a later call tries again, for example once a root
    // has been set.
    if (!m_path.m_bResolved)
        m_path.m_bResolved = ResolvePath(m_pRoot, m_path.m_ids, m_path.m_objects);
    return m_path.m_bResolved;
}

void CScoreAtomOperation::CopyPathTo(CScoreAtomOperation* pOther) const
{
    for (int i = 0; i < SCOREPATH_LEVELS; ++i) {
        pOther->m_path.m_ids[i] = m_path.m_ids[i];
        // Only ids travel. The cached pointers are dropped and the flag cleared, so the copy has
        // to find its objects itself from the shared root.
        pOther->m_path.m_objects[i] = nullptr;
    }
    pOther->m_path.m_bResolved = false;
    pOther->m_nChunkDepth = m_nChunkDepth;
    pOther->m_pRoot = m_pRoot;
}

// --- CMidiAtomOperation ----------------------------------------------------

void CMidiAtomOperation::SetContext(CDocument* pDoc)
{
    IOperationDocumentServices* pServices = opimpl::g_pDocServices;
    m_pRoot = pDoc && pServices ? pServices->GetMidi(pDoc) : nullptr;
}

bool CMidiAtomOperation::SameTarget(CAtomOperation* pOther)
{
    if (!CAtomOperation::SameTarget(pOther))
        return false;
    // Same guard as on the score side: an atom of another kind may carry the same merge key.
    auto* pMidiOther = dynamic_cast<CMidiAtomOperation*>(pOther);
    if (!pMidiOther)
        return false;
    for (int i = 0; i < MIDIPATH_LEVELS; ++i) {
        if (m_path.m_ids[i] != pMidiOther->m_path.m_ids[i])
            return false;
    }
    return true;
}

// Records ids only, unlike the score version, which also stores the objects; the event level is
// left alone. As there, the part is found through the track, not the system.
void CMidiAtomOperation::SetPathFromMeasure(CMidiObject* pMeasure, UINT* pIds)
{
    IMidiOpPathLookup* pLookup = opimpl::g_pMidiLookup;
    CMidiObject* pTrack = pMeasure && pLookup ? pLookup->GetMeasureTrack(pMeasure) : nullptr;
    CMidiObject* pSystem = pMeasure && pLookup ? pLookup->GetMeasureSystem(pMeasure) : nullptr;
    CMidiObject* pPart = pTrack && pLookup ? pLookup->GetTrackPart(pTrack) : nullptr;
    pIds[MIDIPATH_MEASURE] = opimpl::MidiId(pMeasure);
    pIds[MIDIPATH_TRACK] = opimpl::MidiId(pTrack);
    pIds[MIDIPATH_PART] = opimpl::MidiId(pPart);
    pIds[MIDIPATH_SYSTEM] = opimpl::MidiId(pSystem);
}

void CMidiAtomOperation::SetPathFromTrack(CMidiObject* pTrack, UINT* pIds)
{
    IMidiOpPathLookup* pLookup = opimpl::g_pMidiLookup;
    CMidiObject* pPart = pTrack && pLookup ? pLookup->GetTrackPart(pTrack) : nullptr;
    pIds[MIDIPATH_TRACK] = opimpl::MidiId(pTrack);
    pIds[MIDIPATH_PART] = opimpl::MidiId(pPart);
}

void CMidiAtomOperation::SetPathFromSystem(CMidiObject* pSystem, UINT* pIds, bool bWithPart)
{
    pIds[MIDIPATH_SYSTEM] = opimpl::MidiId(pSystem);
    // Without the part request an earlier part id stays in place.
    if (bWithPart) {
        IMidiOpPathLookup* pLookup = opimpl::g_pMidiLookup;
        pIds[MIDIPATH_PART] = opimpl::MidiId(pSystem && pLookup ? pLookup->GetSystemPart(pSystem) : nullptr);
    }
}

void CMidiAtomOperation::SetPathFromPart(CMidiObject* pPart, UINT* pIds)
{
    pIds[MIDIPATH_PART] = opimpl::MidiId(pPart);
}

// Works like the score version, but m_nDepth also limits the walk: a level beyond it is not
// searched for even if its id is set. Levels with id 0 are skipped or end the walk with success.
bool CMidiAtomOperation::ResolvePath(CMidi* pRoot, UINT* pIds, CMidiObject** ppObjects) const
{
    if (!pRoot)
        return false;
    if (pIds[MIDIPATH_PART] == 0 || m_nDepth < 0)
        return true;
    IMidiOpPathLookup* pLookup = opimpl::g_pMidiLookup;
    if (!pLookup)
        return false;
    CMidiObject* pPart = pLookup->FindPart(pRoot, pIds[MIDIPATH_PART]);
    ppObjects[MIDIPATH_PART] = pPart;
    if (!pPart)
        return false;
    CMidiObject* pTrack = nullptr;
    if (pIds[MIDIPATH_TRACK] != 0 && m_nDepth >= MIDIPATH_TRACK)
        pTrack = pLookup->FindTrack(pPart, pIds[MIDIPATH_TRACK]);
    ppObjects[MIDIPATH_TRACK] = pTrack;
    CMidiObject* pSystem = nullptr;
    if (pIds[MIDIPATH_SYSTEM] != 0 && m_nDepth >= MIDIPATH_SYSTEM) {
        pSystem = pLookup->FindSystem(pPart, pIds[MIDIPATH_SYSTEM]);
        ppObjects[MIDIPATH_SYSTEM] = pSystem;
        if (!pSystem)
            return false;
    }
    if (pIds[MIDIPATH_TRACK] != 0 && m_nDepth >= MIDIPATH_TRACK && !pTrack)
        return false;
    if (pIds[MIDIPATH_MEASURE] == 0 || m_nDepth < MIDIPATH_MEASURE)
        return true;
    CMidiObject* pMeasure = nullptr;
    // A system takes precedence when both containers were found, and the track serves as the
    // fallback. A measure id with neither container cannot be resolved.
    if (pSystem)
        pMeasure = pLookup->FindSystemMeasure(pSystem, pIds[MIDIPATH_MEASURE]);
    else if (pTrack)
        pMeasure = pLookup->FindTrackMeasure(pTrack, pIds[MIDIPATH_MEASURE]);
    else
        return false;
    ppObjects[MIDIPATH_MEASURE] = pMeasure;
    if (!pMeasure)
        return false;
    if (m_nDepth < MIDIPATH_EVENT || pIds[MIDIPATH_EVENT] == 0)
        return true;
    CMidiObject* pEvent = pLookup->FindEvent(pMeasure, pIds[MIDIPATH_EVENT]);
    ppObjects[MIDIPATH_EVENT] = pEvent;
    return pEvent != nullptr;
}

void CMidiAtomOperation::CopyPathTo(CMidiAtomOperation* pOther) const
{
    for (int i = 0; i < MIDIPATH_LEVELS; ++i) {
        pOther->m_path.m_ids[i] = m_path.m_ids[i];
        pOther->m_path.m_objects[i] = nullptr;
    }
    pOther->m_nDepth = m_nDepth;
    pOther->m_pRoot = m_pRoot;
}

// --- CMultiOperation -------------------------------------------------------

CMultiOperation::CMultiOperation(int nNameId)
{
    m_nNameId = nNameId;
}

CMultiOperation::CMultiOperation(const CString& strName)
{
    m_strName = strName;
}

CMultiOperation::~CMultiOperation()
{
    // The group owns the atoms in its list, so callers must not delete them after adding.
    for (CAtomOperation* pAtom : m_atoms)
        delete pAtom;
}

void CMultiOperation::Add(CAtomOperation* pAtom)
{
    if (!pAtom)
        return;
    pAtom->ResetResolved();
    // Atoms with key 0 go straight to the end of the list without a search.
    if (pAtom->GetMergeKey() != 0) {
        // Searches from the newest atom back and stops at the first that accepts the merge. If the
        // list is A, B and only A can absorb the new atom, A changes in place and the order stays
        // A, B.
        for (auto it = m_atoms.rbegin(); it != m_atoms.rend(); ++it) {
            if ((*it)->CanMerge(pAtom)) {
                (*it)->Merge(pAtom);
                (*it)->ResetResolved();
                return;
            }
        }
    }
    m_atoms.push_back(pAtom);
}

// Undoing has to run backwards: atoms A, B, C give the inverses of C, B, A. Each goes through Add,
// so inverses may merge as well. The new group belongs to the caller.
COperation* CMultiOperation::CreateInverse()
{
    CString strName;
    // A group named "Move" yields "Move - inverted".
    strName.Format("%s - inverted", m_strName.GetString());
    auto* pInverse = new CMultiOperation(strName);
    for (auto it = m_atoms.rbegin(); it != m_atoms.rend(); ++it) {
        COperation* pOp = (*it)->CreateInverse();
        // The cast also gives null when no inverse was created; deleting that null pointer has no
        // effect.
        auto* pAtom = dynamic_cast<CAtomOperation*>(pOp);
        if (!pAtom) {
            // An atom's inverse is always an atom; anything else cannot join.
            delete pOp;
            continue;
        }
        pAtom->ResetResolved();
        pInverse->Add(pAtom);
    }
    return pInverse;
}

bool CMultiOperation::Execute()
{
    for (CAtomOperation* pAtom : m_atoms) {
        pAtom->Execute();
        // Resetting after each atom makes the next run look its targets up again by id, since
        // atoms that run in between may change the objects.
        pAtom->ResetResolved();
    }
    return true;
}

} // namespace bv
