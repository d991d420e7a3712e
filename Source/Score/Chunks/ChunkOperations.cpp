/*
 * Creates measure elements by tag and wraps each edit of them in an operation that can be executed
 * and inverted. Two tables map tags to creator functions, one for general measure elements and one
 * for simple ones, and the insert operations reach them through CreateMeasureChunk and
 * CMeasure::AddNewSimpleChunk. An operation keeps a path of ids plus the old and new values;
 * Execute resolves the path to live objects before it changes anything, and CreateInverse builds
 * the opposite operation from the same ids. Moves and pitch changes can also absorb a later
 * operation that continues them.
 */
#include "Score/Chunks/ChunkOperations.h"

#include "Score/Chunks/Chunk.h"
#include "Score/Chunks/MidiChunks.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Staff.h"

#include <map>

namespace bv {

namespace chunkops {

std::map<std::uint32_t, MeasureChunkCreator>& Creators()
{
    // The classes of the element core; the element classes add theirs.
    static std::map<std::uint32_t, MeasureChunkCreator> creators = {
        {EnfTag("meta"), [](std::uint32_t nId, int nValue) { return new CMetaEvChunk(nId, nValue); }},
    };
    return creators;
}

// The cast gives null both for an empty slot and for an object of another type, so the null checks
// in the Execute methods cover both cases. ChunkAt works the same way.
CMeasure* MeasureAt(const ScoreOpPath& path)
{
    return dynamic_cast<CMeasure*>(path.m_objects[SCOREPATH_MEASURE]);
}

CMeasureChunk* ChunkAt(const ScoreOpPath& path)
{
    return dynamic_cast<CMeasureChunk*>(path.m_objects[SCOREPATH_CHUNK1]);
}

std::map<std::uint32_t, SimpleMeasureChunkCreator>& SimpleCreators()
{
    static std::map<std::uint32_t, SimpleMeasureChunkCreator> creators;
    return creators;
}

// Fills in ids only; the object pointers are left for Execute to resolve from the root.
void SetMeasureIds(ScoreOpPath& path, UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId, UINT nChunkId)
{
    path.m_ids[SCOREPATH_PART] = nPartId;
    path.m_ids[SCOREPATH_SYSTEM] = nSystemId;
    path.m_ids[SCOREPATH_STAFF] = nStaffId;
    path.m_ids[SCOREPATH_MEASURE] = nMeasureId;
    path.m_ids[SCOREPATH_CHUNK1] = nChunkId;
}

} // namespace chunkops

// An empty creator removes the tag's entry. The previous creator is returned, or an empty one if
// the tag was unknown, so that a caller can restore it later.
MeasureChunkCreator RegisterMeasureChunkCreator(std::uint32_t tag, MeasureChunkCreator creator)
{
    auto& creators = chunkops::Creators();
    MeasureChunkCreator previous;
    const auto it = creators.find(tag);
    if (it != creators.end()) {
        previous = std::move(it->second);
        // The old entry has to go first, because emplace does not overwrite an existing key.
        creators.erase(it);
    }
    if (creator)
        creators.emplace(tag, std::move(creator));
    return previous;
}

// Returns false without touching the measure when the tag has no creator or the creator returns
// null.
bool CreateMeasureChunk(std::uint32_t tag, std::uint32_t nId, CMeasure* pMeasure, std::int32_t nPosition, int nValue)
{
    if (!pMeasure)
        return false;
    const auto& creators = chunkops::Creators();
    const auto it = creators.find(tag);
    if (it == creators.end())
        return false;
    CMeasureChunk* pChunk = it->second(nId, nValue);
    if (!pChunk)
        return false;
    // The position is stored before the element is attached, so the measure receives it with its
    // position already in place.
    pChunk->StorePosition(nPosition);
    pChunk->SetMeasure(pMeasure);
    return true;
}

// --- COpMeasureChunkIns --------------------------------------------------------------

COpMeasureChunkIns::COpMeasureChunkIns(CMeasure* pMeasure, std::uint32_t tag, std::int32_t nPosition,
                                       std::uint32_t nId, int nValue)
    : m_nPosition(nPosition), m_nTag(tag), m_nValue(nValue)
{
    SetPathFromMeasure(pMeasure, m_path.m_ids, m_path.m_objects);
    // This id belongs to an element that does not exist yet. The chunk depth is therefore 0, while
    // operations on an existing element use 1.
    m_path.m_ids[SCOREPATH_CHUNK1] = nId;
    m_nChunkDepth = 0;
}

COpMeasureChunkIns::COpMeasureChunkIns(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId,
                                       std::uint32_t nId, std::uint32_t tag, std::int32_t nPosition, int nValue)
    : m_nPosition(nPosition), m_nTag(tag), m_nValue(nValue)
{
    m_path.SetIds(nPartId, nSystemId, nStaffId, nMeasureId, nId);
    m_nChunkDepth = 0;
}

// The tag, position and value travel with the ids although deleting needs only the ids: the
// deletion's own inverse is an insertion, which has to create the element again under the same id.
COperation* COpMeasureChunkIns::CreateInverse()
{
    const UINT* ids = m_path.m_ids;
    auto* pInverse = new COpMeasureChunkDel(ids[SCOREPATH_PART], ids[SCOREPATH_SYSTEM], ids[SCOREPATH_STAFF],
                                            ids[SCOREPATH_MEASURE], ids[SCOREPATH_CHUNK1], m_nTag, m_nPosition,
                                            m_nValue);
    // The constructor used here takes bare ids, so the root from which they are resolved has to be
    // passed on separately.
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpMeasureChunkIns::Execute()
{
    if (!EnsureResolved())
        return false;
    return CreateMeasureChunk(m_nTag, m_path.m_ids[SCOREPATH_CHUNK1], chunkops::MeasureAt(m_path), m_nPosition,
                              m_nValue);
}

// --- COpMeasureChunkDel --------------------------------------------------------------

COpMeasureChunkDel::COpMeasureChunkDel(CMeasureChunk* pChunk)
    : m_nPosition(pChunk ? pChunk->GetPosition() : 0), m_nTag(pChunk ? pChunk->GetTag() : 0),
      m_nValue(pChunk ? pChunk->GetSubKind() : 0)
{
    // The initialisers have already copied the tag, position and sub-kind from the live element.
    // CreateInverse has only these to recreate it, with the sub-kind passed to the creator as its
    // value.
    SetPathFromMeasure(pChunk ? pChunk->GetMeasure() : nullptr, m_path.m_ids, m_path.m_objects);
    SetObjectAt(SCOREPATH_CHUNK1, pChunk);
    m_nChunkDepth = 1;
}

COpMeasureChunkDel::COpMeasureChunkDel(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId,
                                       std::uint32_t nId, std::uint32_t tag, std::int32_t nPosition, int nValue)
    : m_nPosition(nPosition), m_nTag(tag), m_nValue(nValue)
{
    m_path.SetIds(nPartId, nSystemId, nStaffId, nMeasureId, nId);
    m_nChunkDepth = 1;
}

COperation* COpMeasureChunkDel::CreateInverse()
{
    const UINT* ids = m_path.m_ids;
    auto* pInverse = new COpMeasureChunkIns(ids[SCOREPATH_PART], ids[SCOREPATH_SYSTEM], ids[SCOREPATH_STAFF],
                                            ids[SCOREPATH_MEASURE], ids[SCOREPATH_CHUNK1], m_nTag, m_nPosition,
                                            m_nValue);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpMeasureChunkDel::Execute()
{
    if (!EnsureResolved())
        return false;
    CMeasure* pMeasure = chunkops::MeasureAt(m_path);
    CMeasureChunk* pChunk = chunkops::ChunkAt(m_path);
    if (!pMeasure || !pChunk)
        return false;
    // Marked unresolved before the detach, so that a later Execute looks the objects up by id
    // again instead of using a pointer to the removed element.
    m_path.m_bResolved = false;
    return pChunk->DetachMeasure(pMeasure, true, nullptr);
}

// --- COpHideChunk ---------------------------------------------------------------------

COpHideChunk::COpHideChunk(CMeasureChunk* pChunk, bool bHidden)
{
    SetPathFromMeasure(pChunk ? pChunk->GetMeasure() : nullptr, m_path.m_ids, m_path.m_objects);
    SetObjectAt(SCOREPATH_CHUNK1, pChunk);
    m_nChunkDepth = 1;
    // The && binds tighter than the conditional, so a null element counts as not hidden.
    m_bOld = pChunk && pChunk->IsHidden() ? 1 : 0;
    m_bNew = bHidden ? 1 : 0;
}

COperation* COpHideChunk::CreateInverse()
{
    // The inverse takes over the path and swaps the two flags. If this operation went from 0 to 1,
    // the inverse goes from 1 to 0 and its Execute shows the element again.
    auto* pInverse = new COpHideChunk();
    CopyPathTo(pInverse);
    pInverse->m_bOld = m_bNew;
    pInverse->m_bNew = m_bOld;
    return pInverse;
}

bool COpHideChunk::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pChunk = dynamic_cast<CChunk*>(m_path.m_objects[SCOREPATH_CHUNK1]);
    if (!pChunk)
        return false;
    pChunk->SetHidden(m_bNew != 0);
    return true;
}

// --- COpHideMeasure --------------------------------------------------------------------

COpHideMeasure::COpHideMeasure(CMeasure* pMeasure, bool bHidden)
{
    SetPathFromMeasure(pMeasure, m_path.m_ids, m_path.m_objects);
    // The measure reports whether it is shown, so the answer is negated to make both flags mean
    // hidden. Hiding a shown measure stores old 0 and new 1.
    m_bOld = pMeasure && !pMeasure->IsShown() ? 1 : 0;
    m_bNew = bHidden ? 1 : 0;
}

COperation* COpHideMeasure::CreateInverse()
{
    auto* pInverse = new COpHideMeasure();
    CopyPathTo(pInverse);
    pInverse->m_bOld = m_bNew;
    pInverse->m_bNew = m_bOld;
    return pInverse;
}

bool COpHideMeasure::Execute()
{
    if (!EnsureResolved())
        return false;
    CMeasure* pMeasure = chunkops::MeasureAt(m_path);
    if (!pMeasure)
        return false;
    pMeasure->ApplyHidden(m_bNew != 0);
    return true;
}

// --- positioned single symbols ----------------------------------------------------------

SimpleMeasureChunkCreator RegisterSimpleMeasureChunkCreator(std::uint32_t tag, SimpleMeasureChunkCreator creator)
{
    // Follows the same rules as RegisterMeasureChunkCreator but on a separate table, so one tag
    // may have an entry in each.
    auto& creators = chunkops::SimpleCreators();
    SimpleMeasureChunkCreator previous;
    const auto it = creators.find(tag);
    if (it != creators.end()) {
        previous = std::move(it->second);
        creators.erase(it);
    }
    if (creator)
        creators.emplace(tag, std::move(creator));
    return previous;
}

// Creates and attaches the element directly, without recording anything for undo.
// COpSimpleMeasureChunkIns::Execute ends up here too, so the recorded and the direct route build
// the element in the same way.
bool CMeasure::AddNewSimpleChunk(std::uint32_t tag, int nKind, std::uint32_t nId, std::int32_t nPosition)
{
    CMeasure* pMeasure = this;
    const auto& creators = chunkops::SimpleCreators();
    const auto it = creators.find(tag);
    if (it == creators.end())
        return false;
    CSimpleMeasureChunk* pChunk = it->second(nId, nKind);
    if (!pChunk)
        return false;
    pChunk->StorePosition(nPosition);
    pChunk->SetMeasure(pMeasure);
    // The staff's dynamics are refreshed only after SetMeasure, when the new element already
    // belongs to the measure.
    if (tag == EnfTag("dyns")) {
        if (CStaff* pStaff = pMeasure->GetStaff())
            pStaff->UpdateDynamics();
    }
    return true;
}

// A transaction, when given, supplies the id whether or not it is recording. Otherwise the
// measure's counter is advanced and its new value used: a counter at 41 becomes 42 and 42 is
// returned. Without a counter the result is 0.
std::uint32_t NewChunkId(EditTransaction* pTransaction, CMeasure* pMeasure)
{
    if (pTransaction)
        return pTransaction->NewObjectId();
    UINT* pCounter = pMeasure ? pMeasure->GetIdCounter() : nullptr;
    return pCounter ? ++*pCounter : 0;
}

CSimpleMeasureChunk* InsertSimpleMeasureChunk(EditTransaction* pTransaction, CMeasure* pMeasure, std::uint32_t tag,
                                              int nKind, std::int32_t nPosition)
{
    if (!pMeasure)
        return nullptr;
    const std::uint32_t nId = NewChunkId(pTransaction, pMeasure);
    // Only a recording transaction gets an operation; with none, or one that is not recording, the
    // element is added directly and leaves no undo step.
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpSimpleMeasureChunkIns(pMeasure, tag, nKind, nId, nPosition));
    else
        pMeasure->AddNewSimpleChunk(tag, nKind, nId, nPosition);
    // Neither route hands back the new element, so it is found again by its id. The result is null
    // if the insertion failed or the id belongs to an element that is not simple.
    return dynamic_cast<CSimpleMeasureChunk*>(pMeasure->FindChunkById(nId));
}

// --- COpMeasureChunkChangeMeasure -------------------------------------------------------------

COpMeasureChunkChangeMeasure::COpMeasureChunkChangeMeasure(CMeasureChunk* pChunk, CMeasure* pDestination)
{
    SetPathFromMeasure(pChunk ? pChunk->GetMeasure() : nullptr, m_path.m_ids, m_path.m_objects);
    SetObjectAt(SCOREPATH_CHUNK1, pChunk);
    m_nChunkDepth = 1;
    // The destination is a second path that ends at the measure; the element's id stays in m_path
    // alone.
    SetPathFromMeasure(pDestination, m_destination.m_ids, m_destination.m_objects);
}

COperation* COpMeasureChunkChangeMeasure::CreateInverse()
{
    auto* pInverse = new COpMeasureChunkChangeMeasure();
    // The copied path supplies the element's id, which the loop below leaves alone as it stops at
    // the measure. For element 9 moved from measure 4 to measure 7, the inverse looks for 9 in 7
    // and has 4 as its destination.
    CopyPathTo(pInverse);
    // The chunk sits in the destination now; it goes back to its source.
    for (int i = SCOREPATH_PART; i <= SCOREPATH_MEASURE; ++i) {
        pInverse->m_path.m_ids[i] = m_destination.m_ids[i];
        pInverse->m_destination.m_ids[i] = m_path.m_ids[i];
    }
    return pInverse;
}

bool COpMeasureChunkChangeMeasure::Execute()
{
    if (!EnsureResolved())
        return false;
    // The destination's pointers are cleared and resolved again on each run, so that none from an
    // earlier run or from the constructor is reused.
    for (CScoreObject*& pObject : m_destination.m_objects)
        pObject = nullptr;
    if (!ResolvePath(m_pRoot, m_destination.m_ids, m_destination.m_objects))
        return false;
    CMeasure* pSource = chunkops::MeasureAt(m_path);
    CMeasureChunk* pChunk = chunkops::ChunkAt(m_path);
    CMeasure* pDestination = chunkops::MeasureAt(m_destination);
    // The element must still be in the source measure; otherwise nothing is changed.
    if (!pSource || !pChunk || !pDestination || pChunk->GetMeasure() != pSource)
        return false;
    // After the move the element is no longer below the ids in m_path, so the resolved pointers
    // must not be kept. A move within one measure counts as done and skips the detach.
    m_path.m_bResolved = false;
    if (pSource == pDestination)
        return true;
    // Passes false where the delete operations pass true: the element has to survive the detach,
    // as the next line attaches it to the destination.
    pChunk->DetachMeasure(pSource, false, nullptr);
    pChunk->SetMeasure(pDestination);
    return true;
}

// --- COpMeasureChunkMove ---------------------------------------------------------------------

COpMeasureChunkMove::COpMeasureChunkMove(CMeasureChunk* pChunk, std::int32_t nPosition)
    : CScoreAtomOperation(OPMERGE_CHUNK_MOVE), m_nOld(pChunk ? pChunk->GetPosition() : 0), m_nNew(nPosition)
{
    // The old position was read from the element in the initialisers. It is what the inverse
    // returns to and what CanMerge compares when this move is the later one.
    SetPathFromMeasure(pChunk ? pChunk->GetMeasure() : nullptr, m_path.m_ids, m_path.m_objects);
    SetObjectAt(SCOREPATH_CHUNK1, pChunk);
    m_nChunkDepth = 1;
}

COperation* COpMeasureChunkMove::CreateInverse()
{
    auto* pInverse = new COpMeasureChunkMove();
    CopyPathTo(pInverse);
    pInverse->m_nOld = m_nNew;
    pInverse->m_nNew = m_nOld;
    return pInverse;
}

bool COpMeasureChunkMove::Execute()
{
    if (!EnsureResolved())
        return false;
    CMeasure* pMeasure = chunkops::MeasureAt(m_path);
    CMeasureChunk* pChunk = chunkops::ChunkAt(m_path);
    // Besides resolving, the element must name this measure as its own, or the move is refused.
    if (!pMeasure || !pChunk || pChunk->GetMeasure() != pMeasure)
        return false;
    pChunk->ApplyPosition(m_nNew);
    return true;
}

// A later move fits only if it has the same target and starts where this one ends. After 10 to 20,
// a move from 20 to 35 can be merged, but one from 30 to 35 cannot.
bool COpMeasureChunkMove::CanMerge(COperation* pLater)
{
    auto* pMove = dynamic_cast<COpMeasureChunkMove*>(pLater);
    return pMove && SameTarget(pMove) && pMove->m_nOld == m_nNew;
}

// On success this operation takes over the later one and deletes it, so the caller must not use it
// again; on false it is left untouched. The start and target are not compared here, so CanMerge
// has to be asked first.
bool COpMeasureChunkMove::Merge(COperation* pLater)
{
    auto* pMove = dynamic_cast<COpMeasureChunkMove*>(pLater);
    if (!pMove)
        return false;
    // The old position stays as it was, so undoing the merged move goes back to the start of the
    // first one: 10 to 20 and 20 to 35 become 10 to 35.
    m_nNew = pMove->m_nNew;
    delete pMove;
    return true;
}

// --- COpMeasureChunkSetUncommonName ----------------------------------------------------------

COpMeasureChunkSetUncommonName::COpMeasureChunkSetUncommonName(CMeasureChunk* pChunk, const CString& strName)
    : m_strNew(strName), m_strOld(pChunk ? pChunk->GetUncommonName() : CString())
{
    // The old name has been taken from the element by now; without an element it is an empty
    // string.
    SetPathFromMeasure(pChunk ? pChunk->GetMeasure() : nullptr, m_path.m_ids, m_path.m_objects);
    SetObjectAt(SCOREPATH_CHUNK1, pChunk);
    m_nChunkDepth = 1;
}

COperation* COpMeasureChunkSetUncommonName::CreateInverse()
{
    // Swapping the names is enough, since Execute writes only m_strNew; m_strOld is kept for the
    // inverse.
    auto* pInverse = new COpMeasureChunkSetUncommonName();
    CopyPathTo(pInverse);
    pInverse->m_strNew = m_strOld;
    pInverse->m_strOld = m_strNew;
    return pInverse;
}

bool COpMeasureChunkSetUncommonName::Execute()
{
    if (!EnsureResolved())
        return false;
    CMeasureChunk* pChunk = chunkops::ChunkAt(m_path);
    if (!pChunk)
        return false;
    pChunk->SetUncommonName(m_strNew);
    return true;
}

// --- COpMeasureChunkSimplePosPitch -----------------------------------------------------------

COpMeasureChunkSimplePosPitch::COpMeasureChunkSimplePosPitch(CMeasureSimplePosChunk* pChunk, std::int32_t nPitch)
    : CScoreAtomOperation(OPMERGE_BASE_PITCH), m_nNew(nPitch), m_nOld(pChunk ? pChunk->GetPitch() : 0)
{
    // The old pitch comes from the element itself, or is 0 without one, so the operation must be
    // built before the pitch is changed.
    SetPathFromMeasure(pChunk ? pChunk->GetMeasure() : nullptr, m_path.m_ids, m_path.m_objects);
    SetObjectAt(SCOREPATH_CHUNK1, pChunk);
    m_nChunkDepth = 1;
}

COperation* COpMeasureChunkSimplePosPitch::CreateInverse()
{
    auto* pInverse = new COpMeasureChunkSimplePosPitch();
    CopyPathTo(pInverse);
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

bool COpMeasureChunkSimplePosPitch::Execute()
{
    if (!EnsureResolved())
        return false;
    // Cast to the class that has the pitch, not through ChunkAt: an element of another class under
    // this id makes the operation fail and change nothing.
    auto* pChunk = dynamic_cast<CMeasureSimplePosChunk*>(m_path.m_objects[SCOREPATH_CHUNK1]);
    if (!pChunk)
        return false;
    pChunk->StorePitch(m_nNew);
    return true;
}

// Pitch changes chain as moves do: 3 to 4 followed by 4 to 6 becomes 3 to 6, while a change that
// starts from another pitch stays separate.
bool COpMeasureChunkSimplePosPitch::CanMerge(COperation* pLater)
{
    auto* pPitch = dynamic_cast<COpMeasureChunkSimplePosPitch*>(pLater);
    return pPitch && SameTarget(pPitch) && pPitch->m_nOld == m_nNew;
}

bool COpMeasureChunkSimplePosPitch::Merge(COperation* pLater)
{
    auto* pPitch = dynamic_cast<COpMeasureChunkSimplePosPitch*>(pLater);
    if (!pPitch)
        return false;
    m_nNew = pPitch->m_nNew;
    // The later operation is owned here once it has been merged, and is deleted after its new
    // pitch has been copied.
    delete pPitch;
    return true;
}

// --- COpSimpleMeasureChunkIns / Del ----------------------------------------------------------

COpSimpleMeasureChunkIns::COpSimpleMeasureChunkIns(CMeasure* pMeasure, std::uint32_t tag, int nKind,
                                                   std::uint32_t nId, std::int32_t nPosition)
    : m_nTag(tag), m_nKind(nKind), m_nPosition(nPosition)
{
    SetPathFromMeasure(pMeasure, m_path.m_ids, m_path.m_objects);
    // The id is fixed when the operation is built, so running it again after an undo brings the
    // element back under the same id, and later operations that name that id still find it.
    m_path.m_ids[SCOREPATH_CHUNK1] = nId;
    m_nChunkDepth = 0;
}

COpSimpleMeasureChunkIns::COpSimpleMeasureChunkIns(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId,
                                                   std::uint32_t nId, std::uint32_t tag, int nKind,
                                                   std::int32_t nPosition)
    : m_nTag(tag), m_nKind(nKind), m_nPosition(nPosition)
{
    // Used by the inverse of a deletion, which has ids but no live objects to pass.
    chunkops::SetMeasureIds(m_path, nPartId, nSystemId, nStaffId, nMeasureId, nId);
    m_nChunkDepth = 0;
}

COperation* COpSimpleMeasureChunkIns::CreateInverse()
{
    const UINT* ids = m_path.m_ids;
    // The kind and position go along for the same reason as in COpMeasureChunkIns: undoing the
    // deletion has to rebuild the element from them.
    auto* pInverse = new COpSimpleMeasureChunkDel(ids[SCOREPATH_PART], ids[SCOREPATH_SYSTEM], ids[SCOREPATH_STAFF],
                                                  ids[SCOREPATH_MEASURE], ids[SCOREPATH_CHUNK1], m_nTag, m_nKind,
                                                  m_nPosition);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpSimpleMeasureChunkIns::Execute()
{
    if (!EnsureResolved())
        return false;
    CMeasure* pMeasure = chunkops::MeasureAt(m_path);
    // An id in use would give the measure two elements under one id.
    if (!pMeasure || pMeasure->FindChunkById(m_path.m_ids[SCOREPATH_CHUNK1]))
        return false;
    // The dynamics need no refresh here, as AddNewSimpleChunk does that itself; the deletion has
    // to do it on its own.
    return pMeasure->AddNewSimpleChunk(m_nTag, m_nKind, m_path.m_ids[SCOREPATH_CHUNK1], m_nPosition);
}

COpSimpleMeasureChunkDel::COpSimpleMeasureChunkDel(CSimpleMeasureChunk* pChunk)
    : m_nTag(pChunk ? pChunk->GetTag() : 0), m_nKind(pChunk ? pChunk->GetKind() : 0),
      m_nPosition(pChunk ? pChunk->GetPosition() : 0)
{
    // A null element leaves tag, kind and position at 0, and Execute then fails as it finds no
    // element to remove.
    SetPathFromMeasure(pChunk ? pChunk->GetMeasure() : nullptr, m_path.m_ids, m_path.m_objects);
    SetObjectAt(SCOREPATH_CHUNK1, pChunk);
    m_nChunkDepth = 1;
}

COpSimpleMeasureChunkDel::COpSimpleMeasureChunkDel(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId,
                                                   std::uint32_t nId, std::uint32_t tag, int nKind,
                                                   std::int32_t nPosition)
    : m_nTag(tag), m_nKind(nKind), m_nPosition(nPosition)
{
    chunkops::SetMeasureIds(m_path, nPartId, nSystemId, nStaffId, nMeasureId, nId);
    m_nChunkDepth = 1;
}

COperation* COpSimpleMeasureChunkDel::CreateInverse()
{
    const UINT* ids = m_path.m_ids;
    auto* pInverse = new COpSimpleMeasureChunkIns(ids[SCOREPATH_PART], ids[SCOREPATH_SYSTEM], ids[SCOREPATH_STAFF],
                                                  ids[SCOREPATH_MEASURE], ids[SCOREPATH_CHUNK1], m_nTag, m_nKind,
                                                  m_nPosition);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpSimpleMeasureChunkDel::Execute()
{
    if (!EnsureResolved())
        return false;
    CMeasure* pMeasure = chunkops::MeasureAt(m_path);
    CMeasureChunk* pChunk = chunkops::ChunkAt(m_path);
    // Elements that are not simple are refused: the inverse recreates through the table of simple
    // creators, which could not bring them back.
    if (!pMeasure || !pChunk || !pChunk->IsSimpleMeasureChunk())
        return false;
    // The staff is fetched before the detach, while the path is still resolved.
    auto* pStaff = dynamic_cast<CStaff*>(m_path.m_objects[SCOREPATH_STAFF]);
    m_path.m_bResolved = false;
    if (!pChunk->DetachMeasure(pMeasure, true, nullptr))
        return false;
    // Tests the tag stored in the operation, not the element's, because the element must not be
    // touched after the detach. The refresh comes last so that the staff no longer counts the
    // removed element.
    if (m_nTag == EnfTag("dyns") && pStaff)
        pStaff->UpdateDynamics();
    return true;
}

} // namespace bv
