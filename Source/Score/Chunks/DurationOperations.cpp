/*
 * Applies undoable edits to a vertical event and the chunks in it: inserting, deleting, moving and
 * hiding them, and changing their values and arpeggio links. A constructor records the target as a
 * path of ids, along with the value to set and, where one is replaced, the value found at that
 * moment, so an operation has to be built before its edit is made. Execute turns the path into
 * live objects, gives up with false if the target is not found, and otherwise applies the new
 * value. CreateInverse copies the path and swaps old and new, while insertion and deletion create
 * each other. The chunk depth says how far a path reaches: 1 stops at the event, 2 goes on to the
 * chunk inside it.
 */
#include "Score/Chunks/DurationOperations.h"

#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/Measure.h"

#include <algorithm>

namespace bv {

// --- CVoiceChunkOperation ------------------------------------------------------------------

void CVoiceChunkOperation::SetEventTarget(CVerticalEventChunk* pEvent)
{
    // The measure supplies the upper levels of the path, and the event itself is added below them.
    // A null event passes a null measure on instead of being dereferenced.
    SetPathFromMeasure(pEvent ? pEvent->GetMeasure() : nullptr, m_path.m_ids, m_path.m_objects);
    SetObjectAt(SCOREPATH_CHUNK1, pEvent);
    m_nChunkDepth = 1;
}

void CVoiceChunkOperation::SetTarget(CVerticalEventChunk* pEvent, CChunk* pChunk)
{
    // This has to come first, because SetEventTarget sets the depth to 1 and would undo the 2 set
    // below.
    SetEventTarget(pEvent);
    SetObjectAt(SCOREPATH_CHUNK2, pChunk);
    m_nChunkDepth = 2;
}

void CVoiceChunkOperation::SetChildIds(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId,
                                       std::uint32_t nEventId, std::uint32_t nChildId, int nDepth)
{
    // SetIds covers the levels down to the event, so the child's id is written separately.
    m_path.SetIds(nPartId, nSystemId, nStaffId, nMeasureId, nEventId);
    m_path.m_ids[SCOREPATH_CHUNK2] = nChildId;
    // Only ids are known here, so the path is marked unresolved and the objects are looked up
    // before use.
    m_path.m_bResolved = false;
    m_nChunkDepth = nDepth;
}

// Gives the event at level 4, or null if the path cannot be resolved or the object there is of
// another type. Execute methods rely on that single null test.
CVerticalEventChunk* CVoiceChunkOperation::ResolvedEvent()
{
    if (!EnsureResolved())
        return nullptr;
    return dynamic_cast<CVerticalEventChunk*>(m_path.m_objects[SCOREPATH_CHUNK1]);
}

// Level 5 can hold a duration chunk or an arpeggio. The dynamic_cast yields null for the wrong
// kind, so an operation on durations fails instead of changing an arpeggio.
CDurationChunk* CVoiceChunkOperation::ResolvedChunk()
{
    if (!EnsureResolved())
        return nullptr;
    return dynamic_cast<CDurationChunk*>(m_path.m_objects[SCOREPATH_CHUNK2]);
}

CArpeggioChunk* CVoiceChunkOperation::ResolvedArpeggio()
{
    if (!EnsureResolved())
        return nullptr;
    return dynamic_cast<CArpeggioChunk*>(m_path.m_objects[SCOREPATH_CHUNK2]);
}

// --- COpStemIns / COpStemDel -------------------------------------------------------------

COpStemIns::COpStemIns(CVerticalEventChunk* pEvent, int nVoice, std::uint32_t tag, int nKind, std::uint32_t nId)
    : m_nVoice(nVoice), m_nKind(nKind), m_nTag(tag)
{
    // The chunk does not exist yet, so the target is the event at depth 1. The id the chunk is to
    // receive waits in the level 5 slot, which resolving at this depth does not need.
    SetEventTarget(pEvent);
    m_path.m_ids[SCOREPATH_CHUNK2] = nId;
}

COpStemIns::COpStemIns(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId, std::uint32_t nEventId,
                       std::uint32_t nId, int nVoice, std::uint32_t tag, int nKind)
    : m_nVoice(nVoice), m_nKind(nKind), m_nTag(tag)
{
    SetChildIds(nPartId, nSystemId, nStaffId, nMeasureId, nEventId, nId, 1);
}

// The deletion has to reach the chunk itself, so the depth goes from 1 to 2. The copied path
// already holds the chunk's id. Voice, tag and kind go along so that the deletion can in turn
// produce an insertion.
COperation* COpStemIns::CreateInverse()
{
    auto* pInverse = new COpStemDel();
    CopyPathTo(pInverse);
    pInverse->m_nChunkDepth = 2;
    pInverse->m_nVoice = m_nVoice;
    pInverse->m_nTag = m_nTag;
    pInverse->m_nKind = m_nKind;
    return pInverse;
}

bool COpStemIns::Execute()
{
    CVerticalEventChunk* pEvent = ResolvedEvent();
    if (!pEvent)
        return false;
    // Works on a local copy, so a refused insertion leaves m_nVoice as it was. The value is stored
    // back only on success, and an inverse created afterwards carries it.
    int nSlot = m_nVoice;
    // The chunk is created under the recorded id, not a fresh one, so other operations that name
    // it by id still find it after an undo and redo.
    if (!pEvent->AddNewDurationChunk(nSlot, m_nTag, m_nKind, m_path.m_ids[SCOREPATH_CHUNK2]))
        return false;
    m_nVoice = nSlot;
    return true;
}

// Voice, tag and kind are read while the chunk still exists, since they are what the inverse needs
// to create it again. A null chunk gives voice -1 and zeros.
COpStemDel::COpStemDel(CDurationChunk* pChunk)
    : m_nVoice(pChunk ? pChunk->GetVoice() : -1), m_nTag(pChunk ? pChunk->GetTag() : 0),
      m_nKind(pChunk ? pChunk->GetDurationKind() : 0)
{
    SetTarget(pChunk ? pChunk->GetVerticalEvent() : nullptr, pChunk);
}

COpStemDel::COpStemDel(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId, std::uint32_t nEventId,
                       std::uint32_t nId, int nVoice, std::uint32_t tag, int nKind)
    : m_nVoice(nVoice), m_nTag(tag), m_nKind(nKind)
{
    SetChildIds(nPartId, nSystemId, nStaffId, nMeasureId, nEventId, nId, 2);
}

COperation* COpStemDel::CreateInverse()
{
    auto* pInverse = new COpStemIns();
    CopyPathTo(pInverse);
    // Once the chunk is gone only its event can be resolved, so the insertion stops at depth 1 and
    // takes the chunk's id from the level 5 slot.
    pInverse->m_nChunkDepth = 1;
    pInverse->m_nVoice = m_nVoice;
    pInverse->m_nTag = m_nTag;
    pInverse->m_nKind = m_nKind;
    return pInverse;
}

bool COpStemDel::Execute()
{
    CDurationChunk* pChunk = ResolvedChunk();
    if (!pChunk)
        return false;
    // The path holds a pointer to the chunk about to be removed. Clearing the flag first forces a
    // new lookup by id the next time this operation runs.
    m_path.m_bResolved = false;
    pChunk->Detach(true);
    return true;
}

// --- COpStemParamChg ----------------------------------------------------------------------

COpStemParamChg::COpStemParamChg(CDurationChunk* pChunk, unsigned int nIndex, int nValue)
    : m_nNew(nValue), m_nOld(pChunk ? pChunk->GetParam(static_cast<int>(nIndex)) : 0),
      m_nIndex(static_cast<int>(nIndex))
{
    SetTarget(pChunk ? pChunk->GetVerticalEvent() : nullptr, pChunk);
}

// Old and new change places while the index stays. If parameter 3 went from 10 to 25, the inverse
// sets parameter 3 to 25's predecessor, 10, and its own inverse sets 25 again.
COperation* COpStemParamChg::CreateInverse()
{
    auto* pInverse = new COpStemParamChg();
    CopyPathTo(pInverse);
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    pInverse->m_nIndex = m_nIndex;
    return pInverse;
}

bool COpStemParamChg::Execute()
{
    CDurationChunk* pChunk = ResolvedChunk();
    if (!pChunk)
        return false;
    pChunk->SetParam(m_nIndex, m_nNew, 0);
    return true;
}

// --- COpRestBasePitch ---------------------------------------------------------------------

COpRestBasePitch::COpRestBasePitch(CRestChunk* pRest, std::int32_t nPosition)
    : CVoiceChunkOperation(OPMERGE_BASE_PITCH), m_nOld(pRest ? pRest->GetPosition() : 0), m_nNew(nPosition)
{
    SetTarget(pRest ? pRest->GetVerticalEvent() : nullptr, pRest);
}

COperation* COpRestBasePitch::CreateInverse()
{
    auto* pInverse = new COpRestBasePitch();
    CopyPathTo(pInverse);
    pInverse->m_nOld = m_nNew;
    pInverse->m_nNew = m_nOld;
    return pInverse;
}

bool COpRestBasePitch::Execute()
{
    // ResolvedChunk accepts any duration chunk, so a second cast narrows it to a rest. The cast of
    // a null result is null too, and one test covers both failures.
    auto* pRest = dynamic_cast<CRestChunk*>(ResolvedChunk());
    if (!pRest)
        return false;
    pRest->SetPosition(m_nNew);
    return true;
}

// Two moves merge only if they concern the same rest and the later one starts where this one
// ended. A move from 2 to 4 accepts one from 4 to 7, but not one from 5 to 7.
bool COpRestBasePitch::CanMerge(COperation* pLater)
{
    auto* pPitch = dynamic_cast<COpRestBasePitch*>(pLater);
    return pPitch && SameTarget(pPitch) && pPitch->m_nOld == m_nNew;
}

// Keeps this operation's old value and takes the later one's new value, so 2 to 4 followed by 4 to
// 7 becomes 2 to 7 and a single undo returns to 2. On success pLater is deleted and the caller
// must not touch it again; on false it is left alone. The target and the values are not compared
// here, so CanMerge has to be asked first.
bool COpRestBasePitch::Merge(COperation* pLater)
{
    auto* pPitch = dynamic_cast<COpRestBasePitch*>(pLater);
    if (!pPitch)
        return false;
    m_nNew = pPitch->m_nNew;
    delete pPitch;
    return true;
}

// --- COpHideDurationChunk -----------------------------------------------------------------

COpHideDurationChunk::COpHideDurationChunk(CDurationChunk* pChunk, bool bHidden)
    : m_bOld(pChunk && pChunk->IsHidden() ? 1 : 0), m_bNew(bHidden ? 1 : 0)
{
    SetTarget(pChunk ? pChunk->GetVerticalEvent() : nullptr, pChunk);
}

COperation* COpHideDurationChunk::CreateInverse()
{
    auto* pInverse = new COpHideDurationChunk();
    CopyPathTo(pInverse);
    pInverse->m_bOld = m_bNew;
    pInverse->m_bNew = m_bOld;
    return pInverse;
}

bool COpHideDurationChunk::Execute()
{
    CDurationChunk* pChunk = ResolvedChunk();
    if (!pChunk)
        return false;
    pChunk->SetHidden(m_bNew != 0);
    return true;
}

// --- voices ------------------------------------------------------------------------------------

COpDurationChunkVoice::COpDurationChunkVoice(CDurationChunk* pChunk, int nVoice)
    : m_nOld(pChunk ? pChunk->GetVoice() : -1), m_nNew(nVoice)
{
    SetTarget(pChunk ? pChunk->GetVerticalEvent() : nullptr, pChunk);
}

COperation* COpDurationChunkVoice::CreateInverse()
{
    auto* pInverse = new COpDurationChunkVoice();
    CopyPathTo(pInverse);
    pInverse->m_nOld = m_nNew;
    pInverse->m_nNew = m_nOld;
    return pInverse;
}

bool COpDurationChunkVoice::Execute()
{
    CDurationChunk* pChunk = ResolvedChunk();
    // The move is made by the event and not by the chunk, so a chunk that belongs to no event is a
    // failure as well.
    CVerticalEventChunk* pEvent = pChunk ? pChunk->GetVerticalEvent() : nullptr;
    if (!pEvent)
        return false;
    // The voice to leave is read from the chunk at this moment. m_nOld is not used here; it only
    // supplies the inverse's target voice.
    pEvent->MoveVoice(pChunk, m_nNew, pChunk->GetVoice());
    return true;
}

COpDurationChunkChangeVe::COpDurationChunkChangeVe(CDurationChunk* pChunk, CVerticalEventChunk* pDestination,
                                                   int nVoice)
    : m_nNew(nVoice), m_nOld(pChunk ? pChunk->GetVoice() : -1)
{
    SetTarget(pChunk ? pChunk->GetVerticalEvent() : nullptr, pChunk);
    // The chunk's own path is set aside while the destination is filled in and put back at the
    // end, so m_path keeps naming the event the chunk comes from.
    const ScoreOpPath own = m_path;
    SetPathFromMeasure(pDestination ? pDestination->GetMeasure() : nullptr, m_destination.m_ids,
                       m_destination.m_objects);
    m_destination.m_ids[SCOREPATH_CHUNK1] = pDestination ? pDestination->GetId() : 0;
    m_destination.m_objects[SCOREPATH_CHUNK1] = pDestination;
    m_path = own;
}

// Swaps the two places as well as the two voices. For chunk 7 moved from event 12 to event 15, the
// inverse looks for chunk 7 in event 15 and has event 12 as destination. The loop stops at the
// event level because the chunk's id is the same in both places and comes over with CopyPathTo.
COperation* COpDurationChunkChangeVe::CreateInverse()
{
    auto* pInverse = new COpDurationChunkChangeVe();
    CopyPathTo(pInverse);
    // The chunk is found in the destination from now on.
    for (int i = 0; i <= SCOREPATH_CHUNK1; ++i) {
        pInverse->m_path.m_ids[i] = m_destination.m_ids[i];
        pInverse->m_destination.m_ids[i] = m_path.m_ids[i];
    }
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

void COpDurationChunkChangeVe::ResetResolved()
{
    // Both paths keep object pointers, so both have to be marked unresolved together.
    CVoiceChunkOperation::ResetResolved();
    m_destination.m_bResolved = false;
}

// Resolves the chunk first, then the destination, and changes the score only when both are found
// and the voice is free. If m_nNew is -1, the voice tested is the one FindFreeVoice offers.
bool COpDurationChunkChangeVe::Execute()
{
    CDurationChunk* pChunk = ResolvedChunk();
    if (!pChunk)
        return false;
    const int nDepth = m_nChunkDepth;
    // The destination path ends at the event and has no chunk id, so the depth is lowered to 1 for
    // this lookup. It is restored at once, before any return, because the chunk's own path needs
    // it.
    m_nChunkDepth = 1;
    const bool bFound = ResolvePath(m_pRoot, m_destination.m_ids, m_destination.m_objects);
    m_nChunkDepth = nDepth;
    auto* pDestination = bFound ? dynamic_cast<CVerticalEventChunk*>(m_destination.m_objects[SCOREPATH_CHUNK1])
                                : nullptr;
    // The destination must take the chunk before it leaves its event, so
    // that a refused move loses nothing.
    if (!pDestination || !pDestination->IsVoiceFree(m_nNew == -1 ? pDestination->FindFreeVoice() : m_nNew))
        return false;
    // The stored path leads through the event the chunk is leaving, so it must not be used again
    // without a new lookup.
    m_path.m_bResolved = false;
    // The argument is false here, where the deletion passes true, since the chunk lives on and is
    // used by the lines below. The voice is set before the chunk enters the new event.
    pChunk->Detach(false);
    pChunk->SetVoice(m_nNew);
    return pChunk->SetVerticalEvent(pDestination);
}

COpDurationChunkPermanentVoice::COpDurationChunkPermanentVoice(CDurationChunk* pChunk, int nVoice)
    : m_nOld(pChunk ? pChunk->GetPermanentVoice() : -1), m_nNew(nVoice)
{
    SetTarget(pChunk ? pChunk->GetVerticalEvent() : nullptr, pChunk);
}

COperation* COpDurationChunkPermanentVoice::CreateInverse()
{
    auto* pInverse = new COpDurationChunkPermanentVoice();
    CopyPathTo(pInverse);
    pInverse->m_nOld = m_nNew;
    pInverse->m_nNew = m_nOld;
    return pInverse;
}

bool COpDurationChunkPermanentVoice::Execute()
{
    CDurationChunk* pChunk = ResolvedChunk();
    if (!pChunk)
        return false;
    pChunk->SetPermanentVoice(m_nNew);
    return true;
}

// --- the event's own values ----------------------------------------------------------------

COpVeGrace::COpVeGrace(CVerticalEventChunk* pEvent, int nKind)
    : m_nNew(static_cast<std::uint8_t>(nKind)), m_nOld(static_cast<std::uint8_t>(pEvent ? pEvent->GetGraceKind() : 0))
{
    SetEventTarget(pEvent);
}

COperation* COpVeGrace::CreateInverse()
{
    auto* pInverse = new COpVeGrace();
    CopyPathTo(pInverse);
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

bool COpVeGrace::Execute()
{
    CVerticalEventChunk* pEvent = ResolvedEvent();
    if (!pEvent)
        return false;
    pEvent->SetGraceKind(m_nNew);
    return true;
}

COpVeReorderVoices::COpVeReorderVoices(CVerticalEventChunk* pEvent, const int order[4])
{
    SetEventTarget(pEvent);
    // The array parameter is really a pointer, so the caller must supply four readable entries.
    // They are copied, and the caller's array may go away afterwards.
    std::copy(order, order + 4, m_order);
}

// Builds the inverse permutation by writing each index at the position its entry names. The order
// {2, 0, 1, 3} gives {1, 2, 0, 3}. Entries outside 0 to 3 are skipped to stay within the array,
// and a position nobody names keeps its default, its own index.
COperation* COpVeReorderVoices::CreateInverse()
{
    auto* pInverse = new COpVeReorderVoices();
    CopyPathTo(pInverse);
    for (int i = 0; i < 4; ++i) {
        if (m_order[i] >= 0 && m_order[i] < 4)
            pInverse->m_order[m_order[i]] = i;
    }
    return pInverse;
}

bool COpVeReorderVoices::Execute()
{
    CVerticalEventChunk* pEvent = ResolvedEvent();
    if (!pEvent)
        return false;
    pEvent->ReorderVoices(m_order);
    return true;
}

// --- arpeggios ---------------------------------------------------------------------------------

COpArpeggioIns::COpArpeggioIns(CVerticalEventChunk* pEvent, std::uint32_t nId, int nKind) : m_nKind(nKind)
{
    // As with duration chunks, the path stops at the event and the id for the new arpeggio is kept
    // in the level 5 slot.
    SetEventTarget(pEvent);
    m_path.m_ids[SCOREPATH_CHUNK2] = nId;
}

COpArpeggioIns::COpArpeggioIns(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId,
                               std::uint32_t nEventId, std::uint32_t nId, int nKind)
    : m_nKind(nKind)
{
    SetChildIds(nPartId, nSystemId, nStaffId, nMeasureId, nEventId, nId, 1);
}

COperation* COpArpeggioIns::CreateInverse()
{
    auto* pInverse = new COpArpeggioDel();
    CopyPathTo(pInverse);
    pInverse->m_nChunkDepth = 2;
    pInverse->m_nKind = m_nKind;
    return pInverse;
}

bool COpArpeggioIns::Execute()
{
    CVerticalEventChunk* pEvent = ResolvedEvent();
    // An event takes one arpeggio at most, so the insertion is refused if there is one already.
    // The test comes before the allocation, and nothing has to be released on failure.
    if (!pEvent || pEvent->GetArpeggio())
        return false;
    // The recorded id is reused, so operations that refer to the arpeggio by id can find it again
    // after undo and redo.
    auto* pArpeggio = new CArpeggioChunk(m_path.m_ids[SCOREPATH_CHUNK2], m_nKind);
    pArpeggio->SetVerticalEvent(pEvent);
    return true;
}

COpArpeggioDel::COpArpeggioDel(CArpeggioChunk* pArpeggio) : m_nKind(pArpeggio ? pArpeggio->GetKind() : 0)
{
    SetTarget(pArpeggio ? pArpeggio->GetVerticalEvent() : nullptr, pArpeggio);
}

COpArpeggioDel::COpArpeggioDel(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId,
                               std::uint32_t nEventId, std::uint32_t nId, int nKind)
    : m_nKind(nKind)
{
    SetChildIds(nPartId, nSystemId, nStaffId, nMeasureId, nEventId, nId, 2);
}

COperation* COpArpeggioDel::CreateInverse()
{
    auto* pInverse = new COpArpeggioIns();
    CopyPathTo(pInverse);
    pInverse->m_nChunkDepth = 1;
    pInverse->m_nKind = m_nKind;
    return pInverse;
}

bool COpArpeggioDel::Execute()
{
    CArpeggioChunk* pArpeggio = ResolvedArpeggio();
    if (!pArpeggio)
        return false;
    // Same order as when deleting a duration chunk: the stored pointer is given up before the
    // object is detached.
    m_path.m_bResolved = false;
    pArpeggio->Detach(true);
    return true;
}

COpArpeggioChangePitches::COpArpeggioChangePitches(CArpeggioChunk* pArpeggio, std::int32_t nTop,
                                                   std::int32_t nBottom)
    : m_nNewTop(nTop), m_nOldTop(pArpeggio ? pArpeggio->GetTop() : 0), m_nNewBottom(nBottom),
      m_nOldBottom(pArpeggio ? pArpeggio->GetBottom() : 0)
{
    SetTarget(pArpeggio ? pArpeggio->GetVerticalEvent() : nullptr, pArpeggio);
}

// Top and bottom are swapped with their old values as a pair, because SetPitchRange takes both
// ends at once.
COperation* COpArpeggioChangePitches::CreateInverse()
{
    auto* pInverse = new COpArpeggioChangePitches();
    CopyPathTo(pInverse);
    pInverse->m_nNewTop = m_nOldTop;
    pInverse->m_nOldTop = m_nNewTop;
    pInverse->m_nNewBottom = m_nOldBottom;
    pInverse->m_nOldBottom = m_nNewBottom;
    return pInverse;
}

bool COpArpeggioChangePitches::Execute()
{
    CArpeggioChunk* pArpeggio = ResolvedArpeggio();
    if (!pArpeggio)
        return false;
    pArpeggio->SetPitchRange(m_nNewTop, m_nNewBottom);
    return true;
}

COpArpeggioConnect::COpArpeggioConnect(CArpeggioChunk* pUpper, CArpeggioChunk* pLower, bool bConnect)
    : m_bConnect(bConnect)
{
    SetTarget(pUpper ? pUpper->GetVerticalEvent() : nullptr, pUpper);
    CVerticalEventChunk* pEvent = pLower ? pLower->GetVerticalEvent() : nullptr;
    // The lower arpeggio gets a full path of its own, since it may sit in another staff and
    // another event. Only ids are recorded for its event and chunk; the objects are looked up in
    // Execute. Null arguments leave zeros there.
    SetPathFromMeasure(pEvent ? pEvent->GetMeasure() : nullptr, m_other.m_ids, m_other.m_objects);
    m_other.m_ids[SCOREPATH_CHUNK1] = pEvent ? pEvent->GetId() : 0;
    m_other.m_ids[SCOREPATH_CHUNK2] = pLower ? pLower->GetId() : 0;
}

COperation* COpArpeggioConnect::CreateInverse()
{
    auto* pInverse = new COpArpeggioConnect();
    CopyPathTo(pInverse);
    // The pair stays the same and only the direction of the change flips. The second path is
    // marked unresolved so that the inverse does not rely on pointers copied from here.
    pInverse->m_other = m_other;
    pInverse->m_other.m_bResolved = false;
    pInverse->m_bConnect = !m_bConnect;
    return pInverse;
}

bool COpArpeggioConnect::Execute()
{
    CArpeggioChunk* pUpper = ResolvedArpeggio();
    if (!pUpper)
        return false;
    // The second path is looked up on each run, at the depth of 2 set by SetTarget, so no
    // ResetResolved override is needed for it.
    if (!ResolvePath(m_pRoot, m_other.m_ids, m_other.m_objects))
        return false;
    auto* pLower = dynamic_cast<CArpeggioChunk*>(m_other.m_objects[SCOREPATH_CHUNK2]);
    // Chains join the staves of one bar of one part only.
    if (!pLower || m_other.m_ids[SCOREPATH_PART] != m_path.m_ids[SCOREPATH_PART]
        || m_other.m_ids[SCOREPATH_SYSTEM] != m_path.m_ids[SCOREPATH_SYSTEM])
        return false;
    // Connecting passes on the result of ConnectTo, so a refused link makes the operation fail.
    if (m_bConnect)
        return pUpper->ConnectTo(pLower, true);
    // The link is cut only if it still leads to the recorded lower arpeggio. A link to some other
    // arpeggio is left alone, and the operation still counts as done.
    if (pUpper->GetLower() == pLower)
        pUpper->ConnectTo(nullptr, true);
    return true;
}

COpArpeggioProperty::COpArpeggioProperty(CArpeggioChunk* pArpeggio, int nSpread)
    : m_nNew(nSpread), m_nOld(pArpeggio ? pArpeggio->GetSpread() : 0)
{
    SetTarget(pArpeggio ? pArpeggio->GetVerticalEvent() : nullptr, pArpeggio);
}

COperation* COpArpeggioProperty::CreateInverse()
{
    auto* pInverse = new COpArpeggioProperty();
    CopyPathTo(pInverse);
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

bool COpArpeggioProperty::Execute()
{
    CArpeggioChunk* pArpeggio = ResolvedArpeggio();
    if (!pArpeggio)
        return false;
    pArpeggio->SetStyle(m_nNew);
    return true;
}

} // namespace bv
