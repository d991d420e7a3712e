// Time signatures: hit rectangle, drawing and palette answers.
#include "Score/Chunks/FrameChunks.h"

#include "Score/Chunks/SignatureOperations.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <limits>

namespace bv {

namespace timesignature {

// These nine ids are the ones GetKindTool can answer, so an id added there has to be accepted here
// too, or its tool could neither insert nor delete a signature.
bool IsTimeTool(int nTool)
{
    return (nTool >= 16474 && nTool <= 16481) || nTool == 16497;
}

// The caller's flag that lets a tablature staff show its time signature.
constexpr int kShowOnTablature = 8;
constexpr int kUndoChangeTimeSignature = 44068;

} // namespace timesignature

void CTimeSignatureChunk::BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags)
{
    // The sum is made in 64 bits and cut to the largest 32-bit value below, so an x near the limit
    // cannot wrap to a negative right edge. With x 1000 and a spacing of 256 the right edge is
    // 1512.
    const std::int64_t nRight = std::int64_t(x) + 2 * std::int64_t(nSpacing);
    const int nIndex = pool.Allocate();
    pool[nIndex].Set(this, x, (kStaffPositionBias - 1) * 256,
                     static_cast<int>(std::min<std::int64_t>(nRight, std::numeric_limits<std::int32_t>::max())),
                     (kStaffPositionBias + 9) * 256, x);
    pool[nIndex].extra = static_cast<std::uint32_t>(nFlags);
    list.push_back(nIndex);
}

void CTimeSignatureChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    const CStaff* pStaff = rect.row ? rect.row->GetStaff() : nullptr;
    const bool bTablature = pStaff && pStaff->IsTablature();
    // Printing wins over the flag: on a tablature staff the signature is drawn on screen only, and
    // there only when the caller sets bit 8.
    if (bTablature && (context.IsPrinting() || !(nState & timesignature::kShowOnTablature)))
        return;
    if (IsSelected())
        nState |= kDrawSelected;
    // A signature shown on tablature takes the hidden colours even when it is not hidden itself.
    if (IsHidden() || bTablature)
        nState |= kDrawHidden;
    context.PushObjectColors(nState, -1, 0);
    const int nCentre = static_cast<int>((std::int64_t(rect.left) + rect.right) / 2);
    context.DrawTimeSignature(nCentre, m_nNumerator, m_nDenominator, bTablature);
    context.PopColors(1);
}

bool CTimeSignatureChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    if (bForce || (nEditFlags & (kToolModeSelect | kToolModeProperties)))
        return true;
    // Tool 0 counts for insertion only while hidden objects are shown; for deletion below it needs
    // no such flag.
    if ((nEditFlags & kToolModeInsert) && (nEditFlags & kToolModeHiddenShown) && nToolId == 0)
        return true;
    if ((nEditFlags & kToolModeInsert) && timesignature::IsTimeTool(nToolId))
        return true;
    return (nEditFlags & kToolModeDelete) && (nToolId == 0 || timesignature::IsTimeTool(nToolId));
}

int CTimeSignatureChunk::GetKindTool(const ChunkHitRect*)
{
    // With denominator 0 the numerator alone picks the tool, so 4 over 0 gives 16474, while 4 over
    // 4 goes on to the table and gives 16479.
    if (m_nDenominator == 0) {
        if (m_nNumerator == 4)
            return 16474;
        if (m_nNumerator == 2)
            return 16475;
        return 16497;
    }
    static constexpr int kFractions[][3] = {{2, 2, 16476}, {2, 4, 16477}, {3, 4, 16478},
                                            {4, 4, 16479}, {3, 8, 16480}, {6, 8, 16481}};
    for (const auto& entry : kFractions) {
        if (entry[0] == m_nNumerator && entry[1] == m_nDenominator)
            return entry[2];
    }
    // A fraction without a row, such as 5/4, ends here.
    return 16497;
}

void CTimeSignatureChunk::PasteInto(CSystem* pTarget, EditTransaction* pTransaction,
                                    CPasteAssociationsMap& associations)
{
    if (!pTarget)
        return;
    CTimeSignatureChunk* pSignature = pTarget->GetTimeSignature();
    // The signature found is reused only when the target is its first system. Otherwise a new one
    // is inserted, so that the change below does not fall on a signature that begins in another
    // system.
    if (!pSignature || !pSignature->IsFirstSystem(pTarget)) {
        std::uint32_t nId = 0;
        if (pTransaction)
            nId = pTransaction->NewObjectId();
        else if (CSystemManager* pManager = pTarget->GetManager())
            nId = pManager->NewId();
        // The id is still 0 here when there is neither a transaction nor a manager.
        pSignature = InsertTimeSignature(pTransaction, pTarget, nId);
    }
    if (!pSignature)
        return;
    associations.Register(GetId(), pSignature);
    ChangeTimeSignature(pTransaction, pSignature, m_nNumerator, m_nDenominator, m_bCourtesy != 0);
}

void CTimeSignatureChunk::ChangeVisibility(EditTransaction* pTransaction, bool bHidden)
{
    // Without a recording transaction or a first system the flag is set directly and leaves
    // nothing to undo.
    if (!pTransaction || !pTransaction->IsRecording() || !GetFirstSystem()) {
        SetHidden(bHidden);
        return;
    }
    pTransaction->Begin(kUndoChangeChunkVisibility);
    pTransaction->Perform(new COpHideTimeSignature(this, bHidden));
    pTransaction->End();
}

bool CTimeSignatureChunk::Delete(EditTransaction* pTransaction)
{
    if (!GetFirstSystem())
        return false;
    if (pTransaction)
        pTransaction->Begin(timesignature::kUndoChangeTimeSignature);
    // The result is held until End has run, so that the step is closed even when the deletion
    // fails.
    const bool bDone = DeleteTimeSignature(pTransaction, this);
    if (pTransaction)
        pTransaction->End();
    return bDone;
}

} // namespace bv
