/*
 * Keeps a table of creators by tag, makes and removes long element records and anchors with plain
 * functions, and wraps such changes in operations that can be undone. An operation holds path ids
 * and values, looks its objects up when Execute runs, and then drops the resolved state so that
 * the next run looks again. CreateInverse swaps old and new values or gives the opposite
 * operation. A record must exist before anchors or members can be bound to it. The Record
 * functions choose between performing an operation and calling the plain function.
 */
#include "Score/Chunks/LongChunkOperations.h"

#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <map>

namespace bv {

namespace longops {

// The map is a local static built at the first call, so creators can register from static
// initialisers in any order.
std::map<std::uint32_t, LongChunkDataCreator>& Creators()
{
    static std::map<std::uint32_t, LongChunkDataCreator> creators;
    return creators;
}

bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// The record in the staff, else in another staff of the staff's part.
CLongChunkData* FindInStaffOrPart(CStaff* pStaff, std::uint32_t nId)
{
    if (!pStaff)
        return nullptr;
    // The given staff wins over the others if an id is found in more than one.
    if (CLongChunkData* pData = pStaff->FindLongChunkData(nId))
        return pData;
    CSystemManager* pManager = pStaff->GetManager();
    if (!pManager)
        return nullptr;
    for (CStaff* pOther : pManager->GetStaves()) {
        if (CLongChunkData* pData = pOther ? pOther->FindLongChunkData(nId) : nullptr)
            return pData;
    }
    return nullptr;
}

} // namespace longops

LongChunkDataCreator RegisterLongChunkDataCreator(std::uint32_t tag, LongChunkDataCreator creator)
{
    auto& creators = longops::Creators();
    LongChunkDataCreator previous;
    const auto it = creators.find(tag);
    if (it != creators.end()) {
        // The old creator is moved out before the erase destroys its entry, so the caller gets it
        // whole and can register it again later.
        previous = std::move(it->second);
        creators.erase(it);
    }
    // An empty creator just removes the old one, and a tag that is no data tag is not stored. The
    // old entry had to go first because emplace leaves an existing key unchanged.
    if (creator && IsLongChunkDataTag(tag))
        creators.emplace(tag, std::move(creator));
    return previous;
}

// Does not test whether the staff already has nId. COpLongChunkCreate::Execute does so before it
// calls this; a direct caller has to pass an unused id.
bool CreateLongChunkData(CStaff* pStaff, std::uint32_t tag, std::uint32_t nId, int nKind)
{
    if (!pStaff)
        return false;
    const auto& creators = longops::Creators();
    const auto it = creators.find(tag);
    if (it == creators.end())
        return false;
    CLongChunkData* pData = it->second(nId, nKind);
    if (!pData)
        return false;
    return pData->SetStaff(pStaff);
}

bool DestroyLongChunkData(CLongChunkData* pData)
{
    if (pData)
        pData->Unlink(nullptr);
    return true;
}

bool CreateLongChunkEnd(CLongChunkData* pData, CMeasure* pMeasure, std::uint32_t tag, std::uint32_t nId,
                        std::int32_t nPosition)
{
    // The id test covers this measure and comes before the allocation, so a refusal here leaves
    // nothing to take back.
    if (!pData || !pMeasure || pMeasure->FindChunkById(nId))
        return false;
    auto* pAnchor = new CLongChunkEnd(nId, tag);
    // Position and measure are set before AttachEnd, so the data receives an anchor that already
    // has its place.
    pAnchor->StorePosition(nPosition);
    pAnchor->SetMeasure(pMeasure);
    pData->AttachEnd(pAnchor);
    if (pAnchor->GetData() != pData) {
        // The kind refused the tag: no anchor without its data.
        pAnchor->DetachMeasure(pMeasure, true, nullptr);
        return false;
    }
    // The pieces are rebuilt once the new end is bound, not before, so that they can reflect it;
    // COpLongChunkEndDel::Execute does the same after removing one.
    pData->RebuildPieces();
    return true;
}

bool RecordLongChunkCreate(EditTransaction* pTransaction, CStaff* pStaff, std::uint32_t tag, std::uint32_t nId,
                           int nKind)
{
    // Both ways end in CreateLongChunkData, but the recorded one passes through
    // COpLongChunkCreate::Execute, which also refuses an id in use.
    if (longops::IsRecording(pTransaction))
        return pTransaction->Perform(new COpLongChunkCreate(pStaff, tag, nId, nKind));
    return CreateLongChunkData(pStaff, tag, nId, nKind);
}

bool RecordLongChunkEndCreate(EditTransaction* pTransaction, CLongChunkData* pData, CMeasure* pMeasure,
                              std::uint32_t tag, std::uint32_t nId, std::int32_t nPosition)
{
    if (longops::IsRecording(pTransaction))
        return pTransaction->Perform(new COpLongChunkEndCreate(pData, pMeasure, tag, nId, nPosition));
    return CreateLongChunkEnd(pData, pMeasure, tag, nId, nPosition);
}

// --- CLongChunkDataOperation ------------------------------------------------------------

void CLongChunkDataOperation::SetDataTarget(CLongChunkData* pData)
{
    SetPathFromStaff(pData ? pData->GetStaff() : nullptr, m_path.m_ids, m_path.m_objects);
    m_path.m_ids[SCOREPATH_CHUNK1] = pData ? pData->GetId() : 0;
    m_nChunkDepth = 0;
}

void CLongChunkDataOperation::SetDataIds(UINT nPartId, UINT nStaffId, std::uint32_t nDataId)
{
    // System and measure are 0 because a record belongs to the staff as a whole. The path has ids
    // but no objects yet, hence the cleared flag.
    m_path.SetIds(nPartId, 0, nStaffId, 0, nDataId);
    m_path.m_bResolved = false;
    m_nChunkDepth = 0;
}

CStaff* CLongChunkDataOperation::ResolvedStaff()
{
    if (!EnsureResolved())
        return nullptr;
    return dynamic_cast<CStaff*>(m_path.m_objects[SCOREPATH_STAFF]);
}

CLongChunkData* CLongChunkDataOperation::ResolvedData()
{
    // The record is looked up by id on each call and no pointer is kept, because undoing and
    // redoing a creation gives a new object under the same id.
    CStaff* pStaff = ResolvedStaff();
    return pStaff ? pStaff->FindLongChunkData(DataId()) : nullptr;
}

// --- COpLongChunkCreate / COpLongChunkDel ------------------------------------------------

COpLongChunkCreate::COpLongChunkCreate(CStaff* pStaff, std::uint32_t tag, std::uint32_t nId, int nKind)
    : m_nTag(tag), m_nKind(nKind)
{
    SetPathFromStaff(pStaff, m_path.m_ids, m_path.m_objects);
    m_path.m_ids[SCOREPATH_CHUNK1] = nId;
    m_nChunkDepth = 0;
}

COpLongChunkCreate::COpLongChunkCreate(UINT nPartId, UINT nStaffId, std::uint32_t nId, std::uint32_t tag, int nKind)
    : m_nTag(tag), m_nKind(nKind)
{
    SetDataIds(nPartId, nStaffId, nId);
}

COperation* COpLongChunkCreate::CreateInverse()
{
    // The inverse is built from ids, since the record need not exist when it is made. Tag and kind
    // go along so that the deletion can in turn give a creation.
    auto* pInverse = new COpLongChunkDel(m_path.m_ids[SCOREPATH_PART], m_path.m_ids[SCOREPATH_STAFF], DataId(), m_nTag,
                                         m_nKind);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpLongChunkCreate::Execute()
{
    CStaff* pStaff = ResolvedStaff();
    m_path.m_bResolved = false;
    // An id in use would give the staff two records under one id.
    if (!pStaff || pStaff->FindLongChunkData(DataId()))
        return false;
    return CreateLongChunkData(pStaff, m_nTag, DataId(), m_nKind);
}

// Tag and kind are copied while the record is there, because the inverse needs both after Execute
// has deleted it.
COpLongChunkDel::COpLongChunkDel(CLongChunkData* pData)
    : m_nTag(pData ? pData->GetTag() : 0), m_nKind(pData ? pData->GetKind() : 0)
{
    SetDataTarget(pData);
}

COpLongChunkDel::COpLongChunkDel(UINT nPartId, UINT nStaffId, std::uint32_t nId, std::uint32_t tag, int nKind)
    : m_nTag(tag), m_nKind(nKind)
{
    SetDataIds(nPartId, nStaffId, nId);
}

COperation* COpLongChunkDel::CreateInverse()
{
    auto* pInverse = new COpLongChunkCreate(m_path.m_ids[SCOREPATH_PART], m_path.m_ids[SCOREPATH_STAFF], DataId(),
                                            m_nTag, m_nKind);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpLongChunkDel::Execute()
{
    CStaff* pStaff = ResolvedStaff();
    m_path.m_bResolved = false;
    if (!pStaff)
        return false;
    // A record that another atom already removed is gone either way.
    DestroyLongChunkData(pStaff->FindLongChunkData(DataId()));
    return true;
}

// --- COpLongChunkEndCreate / COpLongChunkEndDel -----------------------------------------

COpLongChunkEndCreate::COpLongChunkEndCreate(CLongChunkData* pData, CMeasure* pMeasure, std::uint32_t tag,
                                             std::uint32_t nId, std::int32_t nPosition)
    : m_nTag(tag), m_nPosition(nPosition)
{
    // CHUNK1 takes the id of the anchor and CHUNK2 is borrowed for the id of the record, which is
    // no child of the anchor. Depth 0 ends the resolving at the measure, as the anchor is yet to
    // be made.
    SetPathFromMeasure(pMeasure, m_path.m_ids, m_path.m_objects);
    m_path.m_ids[SCOREPATH_CHUNK1] = nId;
    m_path.m_ids[SCOREPATH_CHUNK2] = pData ? pData->GetId() : 0;
    m_nChunkDepth = 0;
}

COpLongChunkEndCreate::COpLongChunkEndCreate(const UINT* pMeasurePathIds, std::uint32_t nId, std::uint32_t nDataId,
                                             std::uint32_t tag, std::int32_t nPosition)
    : m_nTag(tag), m_nPosition(nPosition)
{
    m_path.SetIds(pMeasurePathIds[SCOREPATH_PART], pMeasurePathIds[SCOREPATH_SYSTEM],
                  pMeasurePathIds[SCOREPATH_STAFF], pMeasurePathIds[SCOREPATH_MEASURE], nId);
    m_path.m_ids[SCOREPATH_CHUNK2] = nDataId;
    m_nChunkDepth = 0;
}

COperation* COpLongChunkEndCreate::CreateInverse()
{
    auto* pInverse = new COpLongChunkEndDel(m_path.m_ids, m_path.m_ids[SCOREPATH_CHUNK1],
                                            m_path.m_ids[SCOREPATH_CHUNK2], m_nTag, m_nPosition);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpLongChunkEndCreate::Execute()
{
    if (!EnsureResolved())
        return false;
    m_path.m_bResolved = false;
    auto* pMeasure = dynamic_cast<CMeasure*>(m_path.m_objects[SCOREPATH_MEASURE]);
    if (!pMeasure)
        return false;
    // The record may belong to another staff of the part than the measure, hence the wider search.
    // If it is not found, CreateLongChunkEnd refuses the null.
    CLongChunkData* pData = longops::FindInStaffOrPart(pMeasure->GetStaff(), m_path.m_ids[SCOREPATH_CHUNK2]);
    return CreateLongChunkEnd(pData, pMeasure, m_nTag, m_path.m_ids[SCOREPATH_CHUNK1], m_nPosition);
}

COpLongChunkEndDel::COpLongChunkEndDel(CLongChunkEnd* pAnchor)
    : m_nTag(pAnchor ? pAnchor->GetTag() : 0), m_nPosition(pAnchor ? pAnchor->GetPosition() : 0)
{
    SetPathFromMeasure(pAnchor ? pAnchor->GetMeasure() : nullptr, m_path.m_ids, m_path.m_objects);
    SetObjectAt(SCOREPATH_CHUNK1, pAnchor);
    const CLongChunkData* pData = pAnchor ? pAnchor->GetData() : nullptr;
    // Depth 1 resolves the anchor, which exists here, but not this slot. The record's id is kept
    // for the inverse, which must find the record to bind a new anchor to it.
    m_path.m_ids[SCOREPATH_CHUNK2] = pData ? pData->GetId() : 0;
    m_nChunkDepth = 1;
}

COpLongChunkEndDel::COpLongChunkEndDel(const UINT* pMeasurePathIds, std::uint32_t nId, std::uint32_t nDataId,
                                       std::uint32_t tag, std::int32_t nPosition)
    : m_nTag(tag), m_nPosition(nPosition)
{
    m_path.SetIds(pMeasurePathIds[SCOREPATH_PART], pMeasurePathIds[SCOREPATH_SYSTEM],
                  pMeasurePathIds[SCOREPATH_STAFF], pMeasurePathIds[SCOREPATH_MEASURE], nId);
    m_path.m_ids[SCOREPATH_CHUNK2] = nDataId;
    m_nChunkDepth = 1;
}

COperation* COpLongChunkEndDel::CreateInverse()
{
    auto* pInverse = new COpLongChunkEndCreate(m_path.m_ids, m_path.m_ids[SCOREPATH_CHUNK1],
                                               m_path.m_ids[SCOREPATH_CHUNK2], m_nTag, m_nPosition);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpLongChunkEndDel::Execute()
{
    if (!EnsureResolved())
        return false;
    m_path.m_bResolved = false;
    auto* pMeasure = dynamic_cast<CMeasure*>(m_path.m_objects[SCOREPATH_MEASURE]);
    auto* pAnchor = dynamic_cast<CLongChunkEnd*>(m_path.m_objects[SCOREPATH_CHUNK1]);
    if (!pMeasure || !pAnchor)
        return false;
    // The record is fetched before the detaching, because pAnchor can no longer be used after it.
    CLongChunkData* pData = pAnchor->GetData();
    // The anchor is deleted here; its data forgets it.
    if (!pAnchor->DetachMeasure(pMeasure, true, nullptr))
        return false;
    if (pData)
        pData->RebuildPieces();
    return true;
}

// --- COpLongChunkMember -------------------------------------------------------------------

COpLongChunkMember::COpLongChunkMember(CLongChunkData* pData, CChunk* pMember, bool bAttach)
    : m_nDataId(pData ? pData->GetId() : 0), m_bAttach(bAttach)
{
    // Climbs from the member to its measure and fills a chunk slot at each stage. A note head sets
    // CHUNK3, its stem CHUNK2 and its event CHUNK1, with depth 3; a start at a stem gives depth 2,
    // at an event 1. A member of another type leaves depth 0, which Execute refuses.
    m_nChunkDepth = 0;
    CChunk* pChunk = pMember;
    if (auto* pNote = dynamic_cast<CNoteBaseChunk*>(pChunk)) {
        SetObjectAt(SCOREPATH_CHUNK3, pNote);
        m_nChunkDepth = 3;
        pChunk = pNote->GetStem();
    }
    if (auto* pStem = dynamic_cast<CDurationChunk*>(pChunk)) {
        SetObjectAt(SCOREPATH_CHUNK2, pStem);
        if (m_nChunkDepth == 0)
            m_nChunkDepth = 2;
        pChunk = pStem->GetVerticalEvent();
    }
    if (auto* pEvent = dynamic_cast<CMeasureChunk*>(pChunk)) {
        SetObjectAt(SCOREPATH_CHUNK1, pEvent);
        if (m_nChunkDepth == 0)
            m_nChunkDepth = 1;
        SetPathFromMeasure(pEvent->GetMeasure(), m_path.m_ids, m_path.m_objects);
    }
}

COpLongChunkMember::COpLongChunkMember(const UINT* pMemberPathIds, std::uint32_t nDataId, bool bAttach)
    : m_nDataId(nDataId), m_bAttach(bAttach)
{
    for (int i = 0; i < SCOREPATH_LEVELS; ++i)
        m_path.m_ids[i] = pMemberPathIds ? pMemberPathIds[i] : 0;
    m_path.m_bResolved = false;
    // The deepest id that is not 0 decides: ids in CHUNK1 and CHUNK2 with 0 in CHUNK3 give depth
    // 2. Without chunk ids the depth is still 1.
    if (m_path.m_ids[SCOREPATH_CHUNK3] != 0)
        m_nChunkDepth = 3;
    else if (m_path.m_ids[SCOREPATH_CHUNK2] != 0)
        m_nChunkDepth = 2;
    else
        m_nChunkDepth = 1;
}

// Execute refuses to attach or detach for a tag that is not listed here, so a new kind with
// members needs its tag added.
int COpLongChunkMember::MemberLevel(std::uint32_t dataTag)
{
    if (dataTag == EnfTag("bea-") || dataTag == EnfTag("tre-"))
        return SCOREPATH_CHUNK2;
    if (dataTag == EnfTag("gli-") || dataTag == EnfTag("tie-"))
        return SCOREPATH_CHUNK3;
    if (dataTag == EnfTag("ped-"))
        return SCOREPATH_CHUNK1;
    return -1;
}

COperation* COpLongChunkMember::CreateInverse()
{
    COpLongChunkMember* pInverse = nullptr;
    if (m_bAttach)
        pInverse = new COpLongChunkDeassociate(m_path.m_ids, m_nDataId);
    else
        pInverse = new COpLongChunkAssociate(m_path.m_ids, m_nDataId);
    CopyPathTo(pInverse);
    return pInverse;
}

bool COpLongChunkMember::Execute()
{
    if (m_nChunkDepth <= 0 || !EnsureResolved())
        return false;
    m_path.m_bResolved = false;
    auto* pStaff = dynamic_cast<CStaff*>(m_path.m_objects[SCOREPATH_STAFF]);
    // A member may stand on another staff of the part than its record (a
    // glissando whose note moved away).
    CLongChunkData* pData = longops::FindInStaffOrPart(pStaff, m_nDataId);
    if (!pData)
        return false;
    const int nLevel = MemberLevel(pData->GetTag());
    // The level becomes a depth counted from 1 and must lie within the path. A "tie-" record needs
    // depth 3, so a stem path of depth 2 is refused. A "bea-" record needs 2, so a note head path
    // of depth 3 will do, and the stem at CHUNK2 is taken.
    if (nLevel < 0 || nLevel - SCOREPATH_CHUNK1 + 1 > m_nChunkDepth)
        return false;
    auto* pMember = dynamic_cast<CChunk*>(m_path.m_objects[nLevel]);
    if (!pMember)
        return false;
    return m_bAttach ? pData->AttachChunk(pMember) : pData->DetachChunk(pMember);
}

// --- COpLongChunkChangeStaff --------------------------------------------------------------

COpLongChunkChangeStaff::COpLongChunkChangeStaff(CLongChunkData* pData, CStaff* pDestination)
{
    SetDataTarget(pData);
    SetPathFromStaff(pDestination, m_destination.m_ids, m_destination.m_objects);
}

COperation* COpLongChunkChangeStaff::CreateInverse()
{
    auto* pInverse = new COpLongChunkChangeStaff();
    CopyPathTo(pInverse);
    // Source and destination change places, while the record's id stays as CopyPathTo left it. A
    // move from staff 4 to staff 7 is undone by looking in staff 7 and moving to staff 4.
    pInverse->m_path.m_ids[SCOREPATH_PART] = m_destination.m_ids[SCOREPATH_PART];
    pInverse->m_path.m_ids[SCOREPATH_STAFF] = m_destination.m_ids[SCOREPATH_STAFF];
    pInverse->m_destination.m_ids[SCOREPATH_PART] = m_path.m_ids[SCOREPATH_PART];
    pInverse->m_destination.m_ids[SCOREPATH_STAFF] = m_path.m_ids[SCOREPATH_STAFF];
    return pInverse;
}

bool COpLongChunkChangeStaff::Execute()
{
    CStaff* pSource = ResolvedStaff();
    CLongChunkData* pData = pSource ? pSource->FindLongChunkData(DataId()) : nullptr;
    m_path.m_bResolved = false;
    if (!pData)
        return false;
    // Pointers from an earlier run are cleared so that the destination is found from its ids
    // alone.
    for (CScoreObject*& pObject : m_destination.m_objects)
        pObject = nullptr;
    if (!ResolvePath(m_pRoot, m_destination.m_ids, m_destination.m_objects))
        return false;
    auto* pDestination = dynamic_cast<CStaff*>(m_destination.m_objects[SCOREPATH_STAFF]);
    if (!pDestination)
        return false;
    // The destination is known by now, so a failed lookup has left the record where it was. The
    // record leaves the source list before SetStaff attaches it to the other staff.
    pSource->RemoveLongChunkData(pData);
    return pData->SetStaff(pDestination);
}

// --- COpLongChunkBasePitchEx --------------------------------------------------------------

COpLongChunkBasePitchEx::COpLongChunkBasePitchEx(CLongChunkData* pData, int nPitch)
    : CLongChunkDataOperation(OPMERGE_BASE_PITCH), m_nNew(nPitch), m_nOld(pData ? pData->GetBasePitch() : 0)
{
    // The old pitch has been read in the initialiser list, so the operation must be built before
    // the pitch is changed.
    SetDataTarget(pData);
}

COperation* COpLongChunkBasePitchEx::CreateInverse()
{
    auto* pInverse = new COpLongChunkBasePitchEx();
    CopyPathTo(pInverse);
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

bool COpLongChunkBasePitchEx::Execute()
{
    CLongChunkData* pData = ResolvedData();
    m_path.m_bResolved = false;
    if (!pData)
        return false;
    pData->SetBasePitch(m_nNew);
    return true;
}

bool COpLongChunkBasePitchEx::CanMerge(COperation* pLater)
{
    auto* pOther = dynamic_cast<COpLongChunkBasePitchEx*>(pLater);
    // The later change must start where this one ends: 60 to 62 and then 62 to 65 can join, but 60
    // to 62 and then 64 to 65 cannot.
    return pOther && SameTarget(pOther) && pOther->m_nOld == m_nNew;
}

bool COpLongChunkBasePitchEx::Merge(COperation* pLater)
{
    auto* pOther = dynamic_cast<COpLongChunkBasePitchEx*>(pLater);
    if (!pOther)
        return false;
    // The old value stays, so 60 to 62 joined with 62 to 65 becomes 60 to 65 and one undo returns
    // to 60. The values are not compared here, so CanMerge has to be asked first. The later
    // operation is deleted on success and left to the caller on failure.
    m_nNew = pOther->m_nNew;
    delete pOther;
    return true;
}

// --- COpLongChunkProperty -----------------------------------------------------------------

COpLongChunkProperty::COpLongChunkProperty(CLongChunkData* pData, int nIndex, int nValue)
    : CLongChunkDataOperation(OPMERGE_LONG_PROPERTY), m_nIndex(nIndex), m_nNew(nValue),
      m_nOld(pData ? pData->GetProperty(nIndex) : 0)
{
    SetDataTarget(pData);
}

COperation* COpLongChunkProperty::CreateInverse()
{
    auto* pInverse = new COpLongChunkProperty();
    CopyPathTo(pInverse);
    // The index is copied along with the swapped values; without it the inverse would write
    // property 0.
    pInverse->m_nIndex = m_nIndex;
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

bool COpLongChunkProperty::Execute()
{
    CLongChunkData* pData = ResolvedData();
    m_path.m_bResolved = false;
    if (!pData)
        return false;
    pData->SetProperty(m_nIndex, m_nNew);
    return true;
}

bool COpLongChunkProperty::CanMerge(COperation* pLater)
{
    auto* pOther = dynamic_cast<COpLongChunkProperty*>(pLater);
    // The index must match too. After property 2 went from 0 to 5, a change of property 2 from 5
    // to 8 can join, but one of property 3 cannot, even if it also starts at 5.
    return pOther && SameTarget(pOther) && pOther->m_nIndex == m_nIndex && pOther->m_nOld == m_nNew;
}

bool COpLongChunkProperty::Merge(COperation* pLater)
{
    auto* pOther = dynamic_cast<COpLongChunkProperty*>(pLater);
    if (!pOther)
        return false;
    m_nNew = pOther->m_nNew;
    delete pOther;
    return true;
}

// --- COpHideLongChunk ---------------------------------------------------------------------

COpHideLongChunk::COpHideLongChunk(CLongChunkData* pData, bool bHidden)
    : m_bOld(pData && pData->IsHidden() ? 1 : 0), m_bNew(bHidden ? 1 : 0)
{
    SetDataTarget(pData);
}

COperation* COpHideLongChunk::CreateInverse()
{
    auto* pInverse = new COpHideLongChunk();
    CopyPathTo(pInverse);
    // The earlier state becomes the new one, so Execute needs no separate way for undoing.
    pInverse->m_bNew = m_bOld;
    pInverse->m_bOld = m_bNew;
    return pInverse;
}

bool COpHideLongChunk::Execute()
{
    CLongChunkData* pData = ResolvedData();
    m_path.m_bResolved = false;
    if (!pData)
        return false;
    pData->SetHidden(m_bNew != 0);
    return true;
}

// --- COpLongChunkVoice --------------------------------------------------------------------

COpLongChunkVoice::COpLongChunkVoice(CLongChunkData* pData, int nVoice)
    : m_nOld(pData ? pData->GetVoice() : -1), m_nNew(nVoice)
{
    SetDataTarget(pData);
}

COperation* COpLongChunkVoice::CreateInverse()
{
    auto* pInverse = new COpLongChunkVoice();
    CopyPathTo(pInverse);
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

bool COpLongChunkVoice::Execute()
{
    CLongChunkData* pData = ResolvedData();
    m_path.m_bResolved = false;
    if (!pData)
        return false;
    pData->SetVoice(m_nNew);
    // Refresh follows SetVoice so that it works with the new voice; an undo runs through here too
    // and refreshes as well.
    pData->Refresh();
    return true;
}

// --- COpLongChunkUncommonName -------------------------------------------------------------

COpLongChunkUncommonName::COpLongChunkUncommonName(CLongChunkData* pData, const CString& strName)
    : m_strNew(strName), m_strOld(pData ? pData->GetUncommonName() : CString())
{
    // Both names are held as CString members, so undo and redo depend neither on the caller's
    // string nor on the record staying alive.
    SetDataTarget(pData);
}

COperation* COpLongChunkUncommonName::CreateInverse()
{
    auto* pInverse = new COpLongChunkUncommonName();
    CopyPathTo(pInverse);
    pInverse->m_strNew = m_strOld;
    pInverse->m_strOld = m_strNew;
    return pInverse;
}

bool COpLongChunkUncommonName::Execute()
{
    CLongChunkData* pData = ResolvedData();
    m_path.m_bResolved = false;
    if (!pData)
        return false;
    pData->SetUncommonName(m_strNew);
    return true;
}

} // namespace bv
