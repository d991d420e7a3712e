/*
 * Edits time signatures, barlines and the jump symbols on barlines through operations that can be
 * undone. A constructor stores ids in the path, and old values where there are some; Execute
 * resolves the path and looks the target up afresh, so it still works after an object was deleted
 * and made anew. CreateInverse swaps old and new, or turns an insertion into a deletion and back.
 * The direct functions do the work for time signatures, with or without a recording transaction.
 * Consecutive bars share one signature object, so adding or removing one walks along that run.
 */
#include "Score/Chunks/SignatureOperations.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Part.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

namespace bv {

namespace signatureops {

// Needs a resolved path, so the Execute methods call EnsureResolved first. Null when the slot is
// empty or holds something other than a system.
CSystem* BarAt(const ScoreOpPath& path)
{
    return dynamic_cast<CSystem*>(path.m_objects[SCOREPATH_SYSTEM]);
}

CPart* PartAt(const ScoreOpPath& path)
{
    return dynamic_cast<CPart*>(path.m_objects[SCOREPATH_PART]);
}

// The system after the barline is asked first. A barline that closes the music has none, and then
// the system before it names the part.
CPart* BarlinePart(const CBarlineChunk* pBarline)
{
    if (!pBarline)
        return nullptr;
    if (CSystem* pAfter = pBarline->GetSystemAfter())
        return pAfter->GetPart();
    if (CSystem* pBefore = pBarline->GetSystemBefore())
        return pBefore->GetPart();
    return nullptr;
}

// Does nothing for a null part or a part without a manager, so callers need not check.
void Renumber(CPart* pPart)
{
    if (CSystemManager* pManager = pPart ? pPart->GetManager() : nullptr)
        pManager->Renumber();
}

} // namespace signatureops

// --- direct forms ------------------------------------------------------------------------

CTimeSignatureChunk* AddNewTimeSignature(CSystem* pBar, std::uint32_t nId)
{
    if (!pBar)
        return nullptr;
    auto* pNew = new CTimeSignatureChunk(nId);
    // Fetched before the loop, because the first AddSystem gives pBar its new signature and the
    // run could then no longer be recognised by asking that bar.
    CTimeSignatureChunk* pOld = pBar->GetTimeSignature();
    // The new signature takes over from pBar to the end of the run that shared the old one. With
    // bars 1 to 8 under one signature and an insertion at bar 5, bars 5 to 8 move and 1 to 4 stay.
    // A null old signature works the same way for a run of bars without one.
    for (CSystem* p = pBar; p && p->GetTimeSignature() == pOld; p = p->GetNext()) {
        if (pOld)
            pOld->RemoveSystem(p, false);
        pNew->AddSystem(p, true);
    }
    return pNew;
}

// Whichever bar of the run is passed, the walk starts at the signature's first bar. The freed bars
// go to the signature before it: with one on bars 1 to 4 and another on 5 to 8, a removal at bar 6
// puts 5 to 8 under the first. With none before, they are left without a signature.
bool RemoveTimeSignature(CSystem* pBar)
{
    CTimeSignatureChunk* pSignature = pBar ? pBar->GetTimeSignature() : nullptr;
    if (!pSignature)
        return false;
    CSystem* p = pSignature->GetFirstSystem();
    CSystem* pBefore = p ? p->GetPrevious() : nullptr;
    CTimeSignatureChunk* pPrevious = pBefore ? pBefore->GetTimeSignature() : nullptr;
    while (p && p->GetTimeSignature() == pSignature) {
        CSystem* pNext = p->GetNext();
        // True means that the signature object itself is gone. This bar still gets the previous
        // signature, but then the loop has to end, as pSignature must not be used again.
        const bool bDeleted = pSignature->RemoveSystem(p, true);
        if (pPrevious)
            pPrevious->AddSystem(p, true);
        if (bDeleted)
            break;
        p = pNext;
    }
    return true;
}

CTimeSignatureChunk* InsertTimeSignature(EditTransaction* pTransaction, CSystem* pBar, std::uint32_t nId)
{
    if (!pBar)
        return nullptr;
    if (!pTransaction || !pTransaction->IsRecording())
        return AddNewTimeSignature(pBar, nId);
    pTransaction->Perform(new COpTimeSignatureIns(pBar, nId));
    // The operation creates the signature when it executes, so the new object is read back from
    // the bar.
    return pBar->GetTimeSignature();
}

void ChangeTimeSignature(EditTransaction* pTransaction, CTimeSignatureChunk* pSignature, int nNumerator,
                         int nDenominator, bool bCourtesy)
{
    if (!pSignature)
        return;
    // The operation reaches its target through the first bar, so a signature that holds no bar is
    // set directly even while recording.
    if (pTransaction && pTransaction->IsRecording() && pSignature->GetFirstSystem())
        pTransaction->Perform(new COpTimeSignatureChg(pSignature, nNumerator, nDenominator, bCourtesy));
    else
        pSignature->SetSignature(nNumerator, nDenominator, bCourtesy);
}

bool DeleteTimeSignature(EditTransaction* pTransaction, CTimeSignatureChunk* pSignature)
{
    CSystem* pFirst = pSignature ? pSignature->GetFirstSystem() : nullptr;
    if (!pFirst)
        return false;
    if (pTransaction && pTransaction->IsRecording()) {
        // Records the present values over themselves. Nothing changes now, but the inverse puts
        // the numbers back on the signature that undoing the deletion creates from its id alone.
        pTransaction->Perform(new COpTimeSignatureChg(pSignature, pSignature->GetNumerator(),
                                                      pSignature->GetDenominator(), pSignature->GetCourtesy()));
        pTransaction->Begin(kUndoChangeChunkVisibility);
        // The hidden state is saved in the same way. Undo runs backwards: the signature is
        // inserted, then its visibility returns, then its numbers. The deletion therefore has to
        // be performed last.
        pTransaction->Perform(new COpHideTimeSignature(pSignature, false));
        pTransaction->End();
        return pTransaction->Perform(new COpTimeSignatureDel(pSignature));
    }
    return RemoveTimeSignature(pFirst);
}

// --- time signatures ---------------------------------------------------------------------

COpTimeSignatureIns::COpTimeSignatureIns(CSystem* pBar, std::uint32_t nId)
{
    // The id belongs to a signature that does not exist yet. Execute creates it under this number,
    // so undo and redo keep the same id.
    SetPathFromSystem(pBar, m_path.m_ids, m_path.m_objects, true);
    m_path.m_ids[SCOREPATH_CHUNK1] = nId;
    m_nChunkDepth = 0;
}

// Built from ids alone for use as an inverse, which cannot depend on objects that may be gone by
// the time it runs.
COpTimeSignatureIns::COpTimeSignatureIns(UINT nPartId, UINT nSystemId, std::uint32_t nId)
{
    m_path.SetIds(nPartId, nSystemId, 0, 0, nId);
    m_nChunkDepth = 0;
}

COperation* COpTimeSignatureIns::CreateInverse()
{
    auto* pInverse = new COpTimeSignatureDel(m_path.m_ids[SCOREPATH_PART], m_path.m_ids[SCOREPATH_SYSTEM],
                                             m_path.m_ids[SCOREPATH_CHUNK1]);
    // The inverse has ids but no objects, so it takes over the root from which they are resolved.
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpTimeSignatureIns::Execute()
{
    if (!EnsureResolved())
        return false;
    return AddNewTimeSignature(signatureops::BarAt(m_path), m_path.m_ids[SCOREPATH_CHUNK1]) != nullptr;
}

// The path leads to the first bar of the run. Undoing inserts at that same bar, so the run is
// covered again from its start.
COpTimeSignatureDel::COpTimeSignatureDel(CTimeSignatureChunk* pSignature)
{
    SetPathFromSystem(pSignature ? pSignature->GetFirstSystem() : nullptr, m_path.m_ids, m_path.m_objects, true);
    m_path.m_ids[SCOREPATH_CHUNK1] = pSignature ? pSignature->GetId() : 0;
    m_nChunkDepth = 0;
}

COpTimeSignatureDel::COpTimeSignatureDel(UINT nPartId, UINT nSystemId, std::uint32_t nId)
{
    m_path.SetIds(nPartId, nSystemId, 0, 0, nId);
    m_nChunkDepth = 0;
}

COperation* COpTimeSignatureDel::CreateInverse()
{
    auto* pInverse = new COpTimeSignatureIns(m_path.m_ids[SCOREPATH_PART], m_path.m_ids[SCOREPATH_SYSTEM],
                                             m_path.m_ids[SCOREPATH_CHUNK1]);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

// The signature is found through the bar. The stored id serves the inverse, which gives it to the
// signature it creates.
bool COpTimeSignatureDel::Execute()
{
    if (!EnsureResolved())
        return false;
    return RemoveTimeSignature(signatureops::BarAt(m_path));
}

// The old values are read here, so the operation has to be built before the signature is changed.
COpTimeSignatureChg::COpTimeSignatureChg(CTimeSignatureChunk* pSignature, int nNumerator, int nDenominator,
                                         bool bCourtesy)
    : m_nNewNumerator(nNumerator), m_nNewDenominator(nDenominator), m_bNewCourtesy(bCourtesy ? 1 : 0)
{
    SetPathFromSystem(pSignature ? pSignature->GetFirstSystem() : nullptr, m_path.m_ids, m_path.m_objects, true);
    m_path.m_ids[SCOREPATH_CHUNK1] = pSignature ? pSignature->GetId() : 0;
    m_nChunkDepth = 0;
    if (pSignature) {
        m_nOldNumerator = pSignature->GetNumerator();
        m_nOldDenominator = pSignature->GetDenominator();
        m_bOldCourtesy = pSignature->GetCourtesy() ? 1 : 0;
    }
}

// A change from 3/4 to 6/8 becomes one from 6/8 to 3/4. With old and new both swapped, the inverse
// of the inverse is the first change again.
COperation* COpTimeSignatureChg::CreateInverse()
{
    auto* pInverse = new COpTimeSignatureChg();
    CopyPathTo(pInverse);
    pInverse->m_nNewNumerator = m_nOldNumerator;
    pInverse->m_nNewDenominator = m_nOldDenominator;
    pInverse->m_bNewCourtesy = m_bOldCourtesy;
    pInverse->m_nOldNumerator = m_nNewNumerator;
    pInverse->m_nOldDenominator = m_nNewDenominator;
    pInverse->m_bOldCourtesy = m_bNewCourtesy;
    return pInverse;
}

// Asks the bar for its signature on each run instead of keeping a pointer, since an undone
// deletion leaves a different object there.
bool COpTimeSignatureChg::Execute()
{
    if (!EnsureResolved())
        return false;
    CSystem* pBar = signatureops::BarAt(m_path);
    CTimeSignatureChunk* pSignature = pBar ? pBar->GetTimeSignature() : nullptr;
    if (!pSignature)
        return false;
    pSignature->SetSignature(m_nNewNumerator, m_nNewDenominator, m_bNewCourtesy != 0);
    return true;
}

// The state before the change is taken from the signature now; a null signature counts as shown.
COpHideTimeSignature::COpHideTimeSignature(CTimeSignatureChunk* pSignature, bool bHidden)
    : m_bOld(pSignature && pSignature->IsHidden() ? 1 : 0), m_bNew(bHidden ? 1 : 0)
{
    SetPathFromSystem(pSignature ? pSignature->GetFirstSystem() : nullptr, m_path.m_ids, m_path.m_objects, true);
    m_path.m_ids[SCOREPATH_CHUNK1] = pSignature ? pSignature->GetId() : 0;
    m_nChunkDepth = 0;
}

COperation* COpHideTimeSignature::CreateInverse()
{
    auto* pInverse = new COpHideTimeSignature();
    CopyPathTo(pInverse);
    pInverse->m_bOld = m_bNew;
    pInverse->m_bNew = m_bOld;
    return pInverse;
}

bool COpHideTimeSignature::Execute()
{
    if (!EnsureResolved())
        return false;
    CSystem* pBar = signatureops::BarAt(m_path);
    CTimeSignatureChunk* pSignature = pBar ? pBar->GetTimeSignature() : nullptr;
    if (!pSignature)
        return false;
    // The flag belongs to the shared signature object, so the bars of its run change together.
    pSignature->SetHidden(m_bNew != 0);
    return true;
}

// --- barlines ---------------------------------------------------------------------------

void CBarlineOperation::SetBarlinePath(CBarlineChunk* pBarline)
{
    // A barline is looked up by id in its part, so the path needs the part and no bar.
    SetPathFromPart(signatureops::BarlinePart(pBarline), m_path.m_ids, m_path.m_objects);
    m_path.m_ids[SCOREPATH_CHUNK1] = pBarline ? pBarline->GetId() : 0;
    m_nChunkDepth = 0;
}

// Null covers both a path that does not resolve and a barline that is no longer in the part. The
// Execute methods turn it into false before they change anything.
CBarlineChunk* CBarlineOperation::FindBarline()
{
    if (!EnsureResolved())
        return nullptr;
    CPart* pPart = signatureops::PartAt(m_path);
    return pPart ? pPart->FindBarlineById(m_path.m_ids[SCOREPATH_CHUNK1]) : nullptr;
}

// A jump takes two ids, its barline's in the first chunk slot and its own in the second, because
// FindJump goes through the barline to reach it.
void CBarlineOperation::SetJumpPath(CJumpChunk* pJump)
{
    CBarlineChunk* pBarline = pJump ? pJump->GetBarline() : nullptr;
    SetPathFromPart(pBarline ? pBarline->GetPart() : nullptr, m_path.m_ids, m_path.m_objects);
    m_path.m_ids[SCOREPATH_CHUNK1] = pBarline ? pBarline->GetId() : 0;
    m_path.m_ids[SCOREPATH_CHUNK2] = pJump ? pJump->GetId() : 0;
    m_nChunkDepth = 0;
}

CJumpChunk* CBarlineOperation::FindJump()
{
    CBarlineChunk* pBarline = FindBarline();
    return pBarline ? pBarline->FindJumpSymbol(m_path.m_ids[SCOREPATH_CHUNK2]) : nullptr;
}

COpBarlineAltRepeatEnd::COpBarlineAltRepeatEnd(CBarlineChunk* pBarline, bool bEnd)
    : m_bNew(bEnd ? 1 : 0), m_bOld(pBarline && pBarline->IsAltEnd() ? 1 : 0)
{
    SetBarlinePath(pBarline);
}

COperation* COpBarlineAltRepeatEnd::CreateInverse()
{
    auto* pInverse = new COpBarlineAltRepeatEnd();
    CopyPathTo(pInverse);
    pInverse->m_bNew = m_bOld;
    pInverse->m_bOld = m_bNew;
    return pInverse;
}

bool COpBarlineAltRepeatEnd::Execute()
{
    CBarlineChunk* pBarline = FindBarline();
    if (!pBarline)
        return false;
    pBarline->SetAltEnd(m_bNew != 0);
    // Renumbering comes after the flag is set so that it works from the new state. Undo runs this
    // same method on the inverse and so renumbers too.
    signatureops::Renumber(signatureops::PartAt(m_path));
    return true;
}

// The barline's unsigned value is held as an int and cast back in Execute, which gives the same
// bits again.
COpBarlineAltRepeatNum::COpBarlineAltRepeatNum(CBarlineChunk* pBarline, int nNumber)
    : m_nNew(nNumber), m_nOld(pBarline ? static_cast<int>(pBarline->GetAltEndings()) : 0)
{
    SetBarlinePath(pBarline);
}

COperation* COpBarlineAltRepeatNum::CreateInverse()
{
    auto* pInverse = new COpBarlineAltRepeatNum();
    CopyPathTo(pInverse);
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

bool COpBarlineAltRepeatNum::Execute()
{
    CBarlineChunk* pBarline = FindBarline();
    if (!pBarline)
        return false;
    pBarline->SetAltEndings(static_cast<std::uint32_t>(m_nNew));
    signatureops::Renumber(signatureops::PartAt(m_path));
    return true;
}

// The old value is read under the same index that Execute writes to, so one class can serve
// different parameters.
COpBarlineParam::COpBarlineParam(CBarlineChunk* pBarline, int nIndex, int nValue)
    : m_nOld(pBarline ? pBarline->GetParameter(nIndex) : 0), m_nNew(nValue), m_nIndex(nIndex)
{
    SetBarlinePath(pBarline);
}

COperation* COpBarlineParam::CreateInverse()
{
    auto* pInverse = new COpBarlineParam();
    CopyPathTo(pInverse);
    pInverse->m_nOld = m_nNew;
    pInverse->m_nNew = m_nOld;
    // The values swap but the index stays, as it tells which parameter to restore.
    pInverse->m_nIndex = m_nIndex;
    return pInverse;
}

bool COpBarlineParam::Execute()
{
    CBarlineChunk* pBarline = FindBarline();
    if (!pBarline)
        return false;
    // Unlike the two operations for alternative endings, a parameter change does not renumber the
    // part.
    pBarline->SetParameter(m_nIndex, m_nNew);
    return true;
}

// --- jump symbols ---------------------------------------------------------------------------

COpJumpSymbolIns::COpJumpSymbolIns(CBarlineChunk* pBarline, std::uint32_t nId, int nKind) : m_nKind(nKind)
{
    SetBarlinePath(pBarline);
    m_path.m_ids[SCOREPATH_CHUNK2] = nId;
}

// The barline's id goes in the first chunk slot, where FindBarline looks for it; the slots between
// it and the part stay 0.
COpJumpSymbolIns::COpJumpSymbolIns(UINT nPartId, UINT nBarlineId, std::uint32_t nId, int nKind) : m_nKind(nKind)
{
    m_path.SetIds(nPartId, 0, 0, 0, nBarlineId);
    m_path.m_ids[SCOREPATH_CHUNK2] = nId;
}

// A deletion has no use for the kind itself. It is handed over because the inverse of that
// deletion must be able to create the jump again.
COperation* COpJumpSymbolIns::CreateInverse()
{
    auto* pInverse = new COpJumpSymbolDel(m_path.m_ids[SCOREPATH_PART], m_path.m_ids[SCOREPATH_CHUNK1],
                                          m_path.m_ids[SCOREPATH_CHUNK2], m_nKind);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

// Refuses an id that the barline already has, so a second run cannot leave two jumps that
// FindJumpSymbol could not tell apart.
bool COpJumpSymbolIns::Execute()
{
    CBarlineChunk* pBarline = FindBarline();
    if (!pBarline || pBarline->FindJumpSymbol(m_path.m_ids[SCOREPATH_CHUNK2]))
        return false;
    auto* pJump = new CJumpChunk(m_path.m_ids[SCOREPATH_CHUNK2], m_nKind);
    pJump->AttachToBarline(pBarline);
    return true;
}

// The kind is copied while the jump still exists, since after Execute it could no longer be asked.
COpJumpSymbolDel::COpJumpSymbolDel(CJumpChunk* pJump) : m_nKind(pJump ? pJump->GetKind() : 0)
{
    CBarlineChunk* pBarline = pJump ? pJump->GetBarline() : nullptr;
    SetPathFromPart(pBarline ? pBarline->GetPart() : nullptr, m_path.m_ids, m_path.m_objects);
    m_path.m_ids[SCOREPATH_CHUNK1] = pBarline ? pBarline->GetId() : 0;
    m_path.m_ids[SCOREPATH_CHUNK2] = pJump ? pJump->GetId() : 0;
}

COpJumpSymbolDel::COpJumpSymbolDel(UINT nPartId, UINT nBarlineId, std::uint32_t nId, int nKind) : m_nKind(nKind)
{
    m_path.SetIds(nPartId, 0, 0, 0, nBarlineId);
    m_path.m_ids[SCOREPATH_CHUNK2] = nId;
}

// Barline, id and kind are what the inverse makes the jump from; its placement and visibility are
// not part of this operation.
COperation* COpJumpSymbolDel::CreateInverse()
{
    auto* pInverse = new COpJumpSymbolIns(m_path.m_ids[SCOREPATH_PART], m_path.m_ids[SCOREPATH_CHUNK1],
                                          m_path.m_ids[SCOREPATH_CHUNK2], m_nKind);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpJumpSymbolDel::Execute()
{
    CBarlineChunk* pBarline = FindBarline();
    CJumpChunk* pJump = pBarline ? pBarline->FindJumpSymbol(m_path.m_ids[SCOREPATH_CHUNK2]) : nullptr;
    if (!pJump)
        return false;
    pJump->DetachFromBarline(true);
    return true;
}

COpHideJumpSymbol::COpHideJumpSymbol(CJumpChunk* pJump, bool bHidden)
    : m_bOld(pJump && pJump->IsHidden() ? 1 : 0), m_bNew(bHidden ? 1 : 0)
{
    SetJumpPath(pJump);
}

COperation* COpHideJumpSymbol::CreateInverse()
{
    auto* pInverse = new COpHideJumpSymbol();
    CopyPathTo(pInverse);
    pInverse->m_bOld = m_bNew;
    pInverse->m_bNew = m_bOld;
    return pInverse;
}

// Returns false without a change when either the barline or the jump on it cannot be found.
bool COpHideJumpSymbol::Execute()
{
    CJumpChunk* pJump = FindJump();
    if (!pJump)
        return false;
    pJump->SetHidden(m_bNew != 0);
    return true;
}

// Position and offset are recorded as a pair, so a change to one of them also restores the other
// as it was.
COpJumpSymbolPos::COpJumpSymbolPos(CJumpChunk* pJump, std::int32_t nPosition, std::int32_t nOffset)
    : m_nOldPosition(pJump ? pJump->GetVerticalPosition() : 0), m_nNewPosition(nPosition),
      m_nOldOffset(pJump ? pJump->GetOffset() : 0), m_nNewOffset(nOffset)
{
    m_nMergeKey = OPMERGE_POINT;
    CBarlineChunk* pBarline = pJump ? pJump->GetBarline() : nullptr;
    SetPathFromPart(pBarline ? pBarline->GetPart() : nullptr, m_path.m_ids, m_path.m_objects);
    m_path.m_ids[SCOREPATH_CHUNK1] = pBarline ? pBarline->GetId() : 0;
    m_path.m_ids[SCOREPATH_CHUNK2] = pJump ? pJump->GetId() : 0;
}

// Both pairs swap, and the inverse keeps the merge key of a move.
COperation* COpJumpSymbolPos::CreateInverse()
{
    auto* pInverse = new COpJumpSymbolPos();
    CopyPathTo(pInverse);
    pInverse->m_nMergeKey = OPMERGE_POINT;
    pInverse->m_nOldPosition = m_nNewPosition;
    pInverse->m_nNewPosition = m_nOldPosition;
    pInverse->m_nOldOffset = m_nNewOffset;
    pInverse->m_nNewOffset = m_nOldOffset;
    return pInverse;
}

bool COpJumpSymbolPos::Execute()
{
    CBarlineChunk* pBarline = FindBarline();
    CJumpChunk* pJump = pBarline ? pBarline->FindJumpSymbol(m_path.m_ids[SCOREPATH_CHUNK2]) : nullptr;
    if (!pJump)
        return false;
    pJump->SetPlacement(m_nNewPosition, m_nNewOffset);
    return true;
}

// Joining needs an unbroken chain: the same jump, and a later move that starts where this one
// ended. A move from 10 to 12 can take in one from 12 to 15, but not one from 13 to 15.
bool COpJumpSymbolPos::CanMerge(COperation* pLater)
{
    auto* pMove = dynamic_cast<COpJumpSymbolPos*>(pLater);
    return pMove && SameTarget(pMove) && pMove->m_nOldPosition == m_nNewPosition
        && pMove->m_nOldOffset == m_nNewOffset;
}

// Keeps its own old values and takes the later move's new ones, so 10 to 12 and 12 to 15 become 10
// to 15, and one undo returns to 10. On success the later operation is deleted here and the caller
// must drop its pointer; on false it is left untouched.
bool COpJumpSymbolPos::Merge(COperation* pLater)
{
    auto* pMove = dynamic_cast<COpJumpSymbolPos*>(pLater);
    if (!pMove)
        return false;
    m_nNewPosition = pMove->m_nNewPosition;
    m_nNewOffset = pMove->m_nNewOffset;
    delete pMove;
    return true;
}

} // namespace bv
