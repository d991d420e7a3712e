// Jump symbols as elements: hit rectangles at the barline's appearances,
// display items, drawing and palette answers.
#include "Score/Chunks/FrameChunks.h"

#include "Score/Chunks/SignatureOperations.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Part.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <limits>

namespace bv {

namespace jumpsymbol {

constexpr int kUndoInsertJump = 44083;
constexpr int kUndoDeleteJump = 44084;

bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

constexpr int kTools[12] = {16462, 16464, 16463, 16465, 16466, 16467, 16470, 16471, 16472, 16473, 16559, 16560};

bool IsJumpTool(int nTool)
{
    return (nTool >= 16462 && nTool <= 16467) || (nTool >= 16470 && nTool <= 16472) || nTool == 16559
        || nTool == 16560;
}

// The written instructions, which belong to the end of a line.
bool IsInstruction(int nKind)
{
    return (nKind >= 1 && nKind <= 5) || nKind == 7 || nKind == 9 || nKind == 11 || nKind == 12;
}

// Saturates instead of wrapping: callers add offsets and spacings in 64 bits, and a sum that does
// not fit lands on the nearest 32-bit limit.
int ClampToInt(std::int64_t n)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(n, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

} // namespace jumpsymbol

void CJumpChunk::BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, bool bLineStart,
                              bool bLineEnd)
{
    // Kinds accepted by IsInstruction get no rectangle at a line start, and kinds 6 and 8 get none
    // at a line end. The two sets do not overlap, so a barline built once for each side shows such
    // a symbol on one of them. Kind 10 is in neither set and is kept at both.
    if (bLineStart && jumpsymbol::IsInstruction(m_nKind))
        return;
    if (bLineEnd && (m_nKind == 6 || m_nKind == 8))
        return;
    const std::int64_t nX = std::int64_t(x) + m_nOffset;
    const std::int64_t s = nSpacing;
    std::int64_t nLeft = nX - s;
    std::int64_t nRight = nX + s;
    // The kind decides how far the rectangle reaches around nX. With nX = 1000 and s = 10, kinds 1
    // to 4 and 7 span 910 to 1010, kinds 5, 11 and 12 span 980 to 1020, kind 9 spans 930 to 1030,
    // and the others keep 990 to 1010.
    if ((m_nKind >= 1 && m_nKind <= 4) || m_nKind == 7) {
        nLeft = nX - 9 * s;
    } else if (m_nKind == 5 || m_nKind == 11 || m_nKind == 12) {
        nLeft = nX - 2 * s;
        nRight = nX + 2 * s;
    } else if (m_nKind == 9) {
        nLeft = nX - 7 * s;
        nRight = nX + 3 * s;
    }
    const int nIndex = pool.Allocate();
    pool[nIndex].Set(this, jumpsymbol::ClampToInt(nLeft), jumpsymbol::ClampToInt(std::int64_t(m_nPosition) + 1024),
                     jumpsymbol::ClampToInt(nRight), jumpsymbol::ClampToInt(std::int64_t(m_nPosition) - 256),
                     jumpsymbol::ClampToInt(nX));
    list.push_back(nIndex);
}

void CJumpChunk::BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect)
{
    const int nIndex = pool.Allocate();
    pool[nIndex].Assign(rect.value, m_nPosition, 3, this, 0);
    list.push_back(nIndex);
}

void CJumpChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    if (IsHidden())
        nState |= kDrawHidden;
    // The hidden bit has to be in nState before the colors are pushed. The push is matched by
    // PopColors(1), so the drawing that follows does not inherit these colors.
    context.PushObjectColors(nState, -1, 0);
    context.DrawJump(rect.value, m_nPosition, m_nKind);
    context.PopColors(1);
}

// Outside a forced call, delete mode takes tool 0 or a jump tool, while insert mode takes tool 0
// alone, and then just with the hidden-shown bit set as well.
bool CJumpChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    if (bForce)
        return true;
    if ((nEditFlags & kToolModeDelete) && (nToolId == 0 || jumpsymbol::IsJumpTool(nToolId)))
        return true;
    return (nEditFlags & kToolModeInsert) && (nEditFlags & kToolModeHiddenShown) && nToolId == 0;
}

// Kinds count from 1 and the table from 0: kind 2 reads kTools[1], which is 16464. A kind outside
// 1 to 12 answers 16467 and does not touch the table.
int CJumpChunk::GetKindTool(const ChunkHitRect*)
{
    return m_nKind >= 1 && m_nKind <= 12 ? jumpsymbol::kTools[m_nKind - 1] : 16467;
}

bool CJumpChunk::Delete(EditTransaction* pTransaction)
{
    if (!m_pBarline)
        return false;
    if (!jumpsymbol::IsRecording(pTransaction)) {
        DetachFromBarline(true);
        return true;
    }
    pTransaction->Begin(jumpsymbol::kUndoDeleteJump);
    // Undoing re-creates the symbol with its constructor's values; these
    // atoms give the placement and visibility back.
    pTransaction->Perform(new COpJumpSymbolPos(this, m_nPosition, m_nOffset));
    // This group is nested in the delete group, so each Begin needs its own End.
    pTransaction->Begin(kUndoChangeChunkVisibility);
    pTransaction->Perform(new COpHideJumpSymbol(this, false));
    pTransaction->End();
    // The deletion is performed last, so that undoing backwards re-creates the symbol before the
    // atoms above are applied to it.
    const bool bDone = pTransaction->Perform(new COpJumpSymbolDel(this));
    pTransaction->End();
    return bDone;
}

CJumpChunk* CJumpChunk::CopyTo(CBarlineChunk* pTarget, EditTransaction* pTransaction)
{
    if (!pTarget)
        return nullptr;
    std::uint32_t nId = 0;
    // The id comes from the transaction even when it is not recording. The part's manager is asked
    // just when there is no transaction, and without a manager no copy is made.
    if (pTransaction) {
        nId = pTransaction->NewObjectId();
    } else {
        CPart* pPart = pTarget->GetPart();
        CSystemManager* pManager = pPart ? pPart->GetManager() : nullptr;
        if (!pManager)
            return nullptr;
        nId = pManager->NewId();
    }
    if (!jumpsymbol::IsRecording(pTransaction)) {
        auto* pCopy = new CJumpChunk(nId, m_nKind);
        pCopy->AttachToBarline(pTarget);
        pCopy->SetHidden(IsHidden());
        return pCopy;
    }
    pTransaction->Begin(jumpsymbol::kUndoInsertJump);
    CJumpChunk* pCopy = nullptr;
    // The operation builds the symbol itself, so the copy is looked up on the target by its id. If
    // Perform fails, pCopy stays null and the outer group is still closed below.
    if (pTransaction->Perform(new COpJumpSymbolIns(pTarget, nId, m_nKind)))
        pCopy = pTarget->FindJumpSymbol(nId);
    if (pCopy) {
        pTransaction->Begin(kUndoChangeChunkVisibility);
        pTransaction->Perform(new COpHideJumpSymbol(pCopy, IsHidden()));
        pTransaction->End();
    }
    pTransaction->End();
    return pCopy;
}

void CJumpChunk::ChangeVisibility(EditTransaction* pTransaction, bool bHidden)
{
    if (!jumpsymbol::IsRecording(pTransaction) || !m_pBarline) {
        SetHidden(bHidden);
        return;
    }
    pTransaction->Begin(kUndoChangeChunkVisibility);
    pTransaction->Perform(new COpHideJumpSymbol(this, bHidden));
    pTransaction->End();
}

void CJumpChunk::DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction)
{
    // The offset moves by the distance dragged, not to x itself: with m_nOffset 30, itemX 500 and
    // x 520 it becomes 50. In contrast, y replaces the position outright.
    const int nOffset = jumpsymbol::ClampToInt(std::int64_t(m_nOffset) + x - drag.itemX);
    if (jumpsymbol::IsRecording(pTransaction) && m_pBarline)
        pTransaction->Perform(new COpJumpSymbolPos(this, y, nOffset));
    else
        SetPlacement(y, nOffset);
}

} // namespace bv
