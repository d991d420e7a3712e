/*
 * Adds, changes and removes clefs and key signatures, either directly or through operations that
 * an EditTransaction can record. The insert, change and delete methods check whether the
 * transaction is recording, then perform operation objects or edit the chunk at once. An operation
 * keeps a path of ids and objects leading to its chunk, resolves it on execution, and builds its
 * inverse on the same path with old and new values swapped or insertion and deletion exchanged. An
 * insertion carries only the id and, for a clef, the position, so a recorded deletion first
 * performs change operations that hold the rest of the state.
 */
#include "Score/Chunks/FrameOperations.h"

#include "Score/Chunks/ChunkOperations.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Staff.h"

namespace bv {

namespace frameops {

CMeasure* MeasureAt(const ScoreOpPath& path)
{
    // The cast gives null for an empty slot as well as for an object of another class, so callers
    // need only one test for both.
    return dynamic_cast<CMeasure*>(path.m_objects[SCOREPATH_MEASURE]);
}

CClefChunk* ClefAt(const ScoreOpPath& path)
{
    return dynamic_cast<CClefChunk*>(path.m_objects[SCOREPATH_CHUNK1]);
}

CKeySignatureChunk* KeyAt(const ScoreOpPath& path)
{
    return dynamic_cast<CKeySignatureChunk*>(path.m_objects[SCOREPATH_CHUNK1]);
}

void UpdateClefsOf(CMeasure* pMeasure)
{
    // A null measure and a measure without a staff are both accepted; there is then nothing to
    // update.
    if (CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr)
        pStaff->UpdateClefs();
}

void UpdateKeysOf(CMeasure* pMeasure)
{
    if (CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr)
        pStaff->UpdateKeySignatures();
}

} // namespace frameops

CClefChunk* AddNewClef(CMeasure* pMeasure, std::int32_t nPosition, std::uint32_t nId)
{
    if (!pMeasure)
        return nullptr;
    auto* pClef = new CClefChunk(nId);
    pClef->StorePosition(nPosition);
    pClef->SetMeasure(pMeasure);
    // The update comes last, so the staff works with a clef that already has its position and
    // measure.
    frameops::UpdateClefsOf(pMeasure);
    return pClef;
}

CKeySignatureChunk* AddNewKeySignature(CMeasure* pMeasure, std::uint32_t nId)
{
    if (!pMeasure)
        return nullptr;
    auto* pKey = new CKeySignatureChunk(nId);
    pKey->AddMeasure(pMeasure);
    frameops::UpdateKeysOf(pMeasure);
    return pKey;
}

CClefChunk* InsertClef(EditTransaction* pTransaction, CMeasure* pMeasure, std::int32_t nPosition, std::uint32_t nId)
{
    if (!pMeasure)
        return nullptr;
    if (!pTransaction || !pTransaction->IsRecording())
        return AddNewClef(pMeasure, nPosition, nId);
    pTransaction->Perform(new COpClefIns(pMeasure, nPosition, nId));
    // The clef was created inside the operation, so it is fetched by its id. The result is null if
    // the measure holds no clef under that id.
    return dynamic_cast<CClefChunk*>(pMeasure->FindChunkById(nId));
}

CKeySignatureChunk* InsertKeySignature(EditTransaction* pTransaction, std::uint32_t nId, CMeasure* pMeasure)
{
    if (!pMeasure)
        return nullptr;
    if (!pTransaction || !pTransaction->IsRecording())
        return AddNewKeySignature(pMeasure, nId);
    pTransaction->Perform(new COpKeySignatureIns(pMeasure, nId));
    return pMeasure->GetKeySignatureChunk();
}

// --- element methods ------------------------------------------------------------------

bool CClefChunk::Delete(EditTransaction* pTransaction)
{
    CMeasure* pMeasure = m_pMeasure;
    // A clef without a measure is refused before any transaction group is opened, so Begin and End
    // stay paired.
    if (!pMeasure)
        return false;
    if (!pTransaction || !pTransaction->IsRecording()) {
        if (pTransaction)
            pTransaction->Begin(kUndoDeleteClef);
        // The staff is looked up before the detach, and nothing after the detach reads a member of
        // this clef.
        CStaff* pStaff = pMeasure->GetStaff();
        DetachMeasure(pMeasure, true, nullptr);
        if (pStaff)
            pStaff->UpdateClefs();
        if (pTransaction)
            pTransaction->End();
        return true;
    }
    pTransaction->Begin(kUndoDeleteClef);
    // Undoing COpClefDel inserts a treble clef that knows only its id and position. The kind,
    // visibility and string pitches are therefore recorded before the deletion; inverses run in
    // reverse order first rebuild the clef and then put these back.
    pTransaction->Perform(new COpClefChg(this, kClefTreble));
    ChangeVisibility(pTransaction, false);
    // Old and new pitch are equal here, so executing changes nothing. For a string at pitch 40 the
    // operation holds 40 twice, and its inverse writes 40 to the re-created clef.
    for (int i = 0; i < GetTabStringCount(); ++i)
        pTransaction->Perform(new COpClefTabStringPitch(this, i, GetTabStringPitch(i)));
    const bool bDone = pTransaction->Perform(new COpClefDel(this));
    pTransaction->End();
    return bDone;
}

void CClefChunk::ChangeClef(EditTransaction* pTransaction, int nKind)
{
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpClefChg(this, nKind));
    else
        ApplyKind(nKind);
}

bool CKeySignatureChunk::Delete(EditTransaction* pTransaction)
{
    CMeasure* pFirst = GetFirstMeasure();
    if (pTransaction)
        pTransaction->Begin(kUndoChangeKeySignature);
    bool bDone = true;
    // The operations build their path from the first measure, so a signature without one takes the
    // direct branch even while recording.
    if (pTransaction && pTransaction->IsRecording() && pFirst) {
        // This sets the key to the values it already has. Its purpose is the inverse, which gives
        // a re-created C major signature its count, family and courtesy flag back.
        pTransaction->Perform(new COpKeySignatureChg(this, m_nCount, m_nFamily, m_bCourtesy != 0));
        pTransaction->Begin(kUndoChangeChunkVisibility);
        // The constructor notes the current hidden state as the old value, so the inverse can
        // restore it after the signature is visible again.
        pTransaction->Perform(new COpHideKeySignature(this, false));
        pTransaction->End();
        bDone = pTransaction->Perform(new COpKeySignatureDel(this));
    } else {
        // The staff must be fetched before the object deletes itself; from then on only locals and
        // the parameter may be used.
        CStaff* pStaff = pFirst ? pFirst->GetStaff() : nullptr;
        delete this;
        if (pStaff)
            pStaff->UpdateKeySignatures();
    }
    if (pTransaction)
        pTransaction->End();
    return bDone;
}

void CKeySignatureChunk::ChangeKey(EditTransaction* pTransaction, int nCount, int nFamily, bool bCourtesy)
{
    if (pTransaction && pTransaction->IsRecording() && GetFirstMeasure())
        pTransaction->Perform(new COpKeySignatureChg(this, nCount, nFamily, bCourtesy));
    else
        ApplyKey(nCount, nFamily, bCourtesy);
}

// Both the direct form and COpKeySignatureChg end here, so either way the staff is refreshed after
// the key is stored. Without a first measure only the chunk changes.
void CKeySignatureChunk::ApplyKey(int nCount, int nFamily, bool bCourtesy)
{
    SetKey(nCount, nFamily, bCourtesy);
    frameops::UpdateKeysOf(GetFirstMeasure());
}

// --- COpClefIns / COpClefDel -------------------------------------------------------------

COpClefIns::COpClefIns(CMeasure* pMeasure, std::int32_t nPosition, std::uint32_t nId) : m_nPosition(nPosition)
{
    SetPathFromMeasure(pMeasure, m_path.m_ids, m_path.m_objects);
    // The clef does not exist yet, so the path gets its id but no object. Insertions use chunk
    // depth 0, operations on an existing chunk use 1.
    m_path.m_ids[SCOREPATH_CHUNK1] = nId;
    m_nChunkDepth = 0;
}

COperation* COpClefIns::CreateInverse()
{
    // The deletion takes over the path with the clef's id. Inserting id 7 at position 480 is
    // undone by deleting id 7 and redone by inserting id 7 at 480 again, so other operations that
    // name id 7 still match.
    auto* pInverse = new COpClefDel();
    CopyPathTo(pInverse);
    pInverse->SetChunkDepth(1);
    pInverse->m_nPosition = m_nPosition;
    return pInverse;
}

bool COpClefIns::Execute()
{
    if (!EnsureResolved())
        return false;
    return AddNewClef(frameops::MeasureAt(m_path), m_nPosition, m_path.m_ids[SCOREPATH_CHUNK1]) != nullptr;
}

// The position is read while the clef still exists, because the inverse needs it once the clef is
// gone. A null clef gives position 0.
COpClefDel::COpClefDel(CClefChunk* pClef) : m_nPosition(pClef ? pClef->GetPosition() : 0)
{
    SetPathFromMeasure(pClef ? pClef->GetMeasure() : nullptr, m_path.m_ids, m_path.m_objects);
    SetObjectAt(SCOREPATH_CHUNK1, pClef);
    m_nChunkDepth = 1;
}

COperation* COpClefDel::CreateInverse()
{
    auto* pInverse = new COpClefIns();
    CopyPathTo(pInverse);
    pInverse->SetChunkDepth(0);
    pInverse->m_nPosition = m_nPosition;
    return pInverse;
}

bool COpClefDel::Execute()
{
    if (!EnsureResolved())
        return false;
    CMeasure* pMeasure = frameops::MeasureAt(m_path);
    CClefChunk* pClef = frameops::ClefAt(m_path);
    if (!pMeasure || !pClef)
        return false;
    // The path still holds a pointer to the clef being removed. Clearing the flag marks that
    // pointer as stale, so a later run has to resolve the path again.
    m_path.m_bResolved = false;
    CStaff* pStaff = pMeasure->GetStaff();
    pClef->DetachMeasure(pMeasure, true, nullptr);
    if (pStaff)
        pStaff->UpdateClefs();
    return true;
}

// --- COpClefChg / COpClefTabStringPitch ------------------------------------------------------

COpClefChg::COpClefChg(CClefChunk* pClef, int nKind) : m_nOld(pClef ? pClef->GetKind() : 0), m_nNew(nKind)
{
    SetPathFromMeasure(pClef ? pClef->GetMeasure() : nullptr, m_path.m_ids, m_path.m_objects);
    SetObjectAt(SCOREPATH_CHUNK1, pClef);
    m_nChunkDepth = 1;
}

COperation* COpClefChg::CreateInverse()
{
    // A change from kind 1 to kind 4 holds old 1 and new 4; the inverse holds old 4 and new 1, so
    // executing it applies 1.
    auto* pInverse = new COpClefChg();
    CopyPathTo(pInverse);
    pInverse->m_nOld = m_nNew;
    pInverse->m_nNew = m_nOld;
    return pInverse;
}

bool COpClefChg::Execute()
{
    if (!EnsureResolved())
        return false;
    CClefChunk* pClef = frameops::ClefAt(m_path);
    if (!pClef)
        return false;
    pClef->ApplyKind(m_nNew);
    frameops::UpdateClefsOf(pClef->GetMeasure());
    return true;
}

COpClefTabStringPitch::COpClefTabStringPitch(CClefChunk* pClef, int nString, int nPitch)
    : m_nString(nString), m_nNew(nPitch), m_nOld(pClef ? pClef->GetTabStringPitch(nString) : 0)
{
    SetPathFromMeasure(pClef ? pClef->GetMeasure() : nullptr, m_path.m_ids, m_path.m_objects);
    SetObjectAt(SCOREPATH_CHUNK1, pClef);
    m_nChunkDepth = 1;
}

COperation* COpClefTabStringPitch::CreateInverse()
{
    auto* pInverse = new COpClefTabStringPitch();
    CopyPathTo(pInverse);
    pInverse->m_nString = m_nString;
    pInverse->m_nOld = m_nNew;
    pInverse->m_nNew = m_nOld;
    return pInverse;
}

bool COpClefTabStringPitch::Execute()
{
    if (!EnsureResolved())
        return false;
    CClefChunk* pClef = frameops::ClefAt(m_path);
    if (!pClef)
        return false;
    // Only the pitch is stored; unlike a change of kind, this asks for no staff update.
    pClef->StoreTabStringPitch(m_nString, m_nNew);
    return true;
}

// --- key signatures ------------------------------------------------------------------------

COpKeySignatureIns::COpKeySignatureIns(CMeasure* pMeasure, std::uint32_t nId)
{
    SetPathFromMeasure(pMeasure, m_path.m_ids, m_path.m_objects);
    m_path.m_ids[SCOREPATH_CHUNK1] = nId;
    m_nChunkDepth = 0;
}

COperation* COpKeySignatureIns::CreateInverse()
{
    auto* pInverse = new COpKeySignatureDel();
    CopyPathTo(pInverse);
    pInverse->SetChunkDepth(1);
    return pInverse;
}

bool COpKeySignatureIns::Execute()
{
    if (!EnsureResolved())
        return false;
    return AddNewKeySignature(frameops::MeasureAt(m_path), m_path.m_ids[SCOREPATH_CHUNK1]) != nullptr;
}

COpKeySignatureDel::COpKeySignatureDel(CKeySignatureChunk* pKey)
{
    SetPathFromMeasure(pKey ? pKey->GetFirstMeasure() : nullptr, m_path.m_ids, m_path.m_objects);
    SetObjectAt(SCOREPATH_CHUNK1, pKey);
    m_nChunkDepth = 1;
}

COperation* COpKeySignatureDel::CreateInverse()
{
    auto* pInverse = new COpKeySignatureIns();
    CopyPathTo(pInverse);
    pInverse->SetChunkDepth(0);
    return pInverse;
}

bool COpKeySignatureDel::Execute()
{
    if (!EnsureResolved())
        return false;
    CKeySignatureChunk* pKey = frameops::KeyAt(m_path);
    CMeasure* pMeasure = frameops::MeasureAt(m_path);
    if (!pKey || !pMeasure)
        return false;
    // The pointer in the path dies with the delete below, so the path is marked unresolved, and
    // the staff is read from the measure beforehand.
    m_path.m_bResolved = false;
    CStaff* pStaff = pMeasure->GetStaff();
    delete pKey;
    if (pStaff)
        pStaff->UpdateKeySignatures();
    return true;
}

// The old values are copied from the chunk here, so the operation must be built before the key
// changes. The family is kept in one byte, so only values from 0 to 255 come through unchanged.
COpKeySignatureChg::COpKeySignatureChg(CKeySignatureChunk* pKey, int nCount, int nFamily, bool bCourtesy)
    : m_nNewCount(nCount), m_nNewFamily(static_cast<std::uint8_t>(nFamily)),
      m_nOldCount(pKey ? pKey->GetCount() : 0), m_nOldFamily(static_cast<std::uint8_t>(pKey ? pKey->GetFamily() : 0)),
      m_bNewCourtesy(bCourtesy ? 1 : 0), m_bOldCourtesy(pKey && pKey->GetCourtesy() ? 1 : 0)
{
    SetPathFromMeasure(pKey ? pKey->GetFirstMeasure() : nullptr, m_path.m_ids, m_path.m_objects);
    SetObjectAt(SCOREPATH_CHUNK1, pKey);
    m_nChunkDepth = 1;
}

COperation* COpKeySignatureChg::CreateInverse()
{
    // All three pairs are swapped together: a change of count from 2 to 5 gets an inverse with new
    // count 2 and old count 5.
    auto* pInverse = new COpKeySignatureChg();
    CopyPathTo(pInverse);
    pInverse->m_nNewCount = m_nOldCount;
    pInverse->m_nNewFamily = m_nOldFamily;
    pInverse->m_bNewCourtesy = m_bOldCourtesy;
    pInverse->m_nOldCount = m_nNewCount;
    pInverse->m_nOldFamily = m_nNewFamily;
    pInverse->m_bOldCourtesy = m_bNewCourtesy;
    return pInverse;
}

bool COpKeySignatureChg::Execute()
{
    if (!EnsureResolved())
        return false;
    CKeySignatureChunk* pKey = frameops::KeyAt(m_path);
    if (!pKey)
        return false;
    pKey->ApplyKey(m_nNewCount, m_nNewFamily, m_bNewCourtesy != 0);
    return true;
}

// The old state is captured at construction, and a null signature counts as visible.
COpHideKeySignature::COpHideKeySignature(CKeySignatureChunk* pKey, bool bHidden)
    : m_bNew(bHidden ? 1 : 0), m_bOld(pKey && pKey->IsHidden() ? 1 : 0)
{
    SetPathFromMeasure(pKey ? pKey->GetFirstMeasure() : nullptr, m_path.m_ids, m_path.m_objects);
    SetObjectAt(SCOREPATH_CHUNK1, pKey);
    m_nChunkDepth = 1;
}

COperation* COpHideKeySignature::CreateInverse()
{
    auto* pInverse = new COpHideKeySignature();
    CopyPathTo(pInverse);
    pInverse->m_bNew = m_bOld;
    pInverse->m_bOld = m_bNew;
    return pInverse;
}

bool COpHideKeySignature::Execute()
{
    if (!EnsureResolved())
        return false;
    CKeySignatureChunk* pKey = frameops::KeyAt(m_path);
    if (!pKey)
        return false;
    pKey->SetHidden(m_bNew != 0);
    return true;
}

} // namespace bv
