// Barlines as elements: parameters and ending marks with the kinds they ask
// for, the search for an ending's end, jump-symbol lookups and rectangles,
// drawing and palette answers.
#include "Score/Chunks/FrameChunks.h"

#include "Score/Chunks/SignatureOperations.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Part.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <limits>

namespace bv {

namespace barline {

constexpr UINT kOptionNumberFirstMeasure = 8241;
constexpr UINT kOptionMeasureNumbers = 8243;
constexpr int kToolStartEnding = 16468;
constexpr int kToolEndEnding = 16469;
constexpr std::uint32_t kDragModes = 0x1000 | 0x2000;

bool IsBarlineTool(int nTool)
{
    return nTool >= 16456 && nTool <= 16461;
}

// The range takes in the barline tools 16456 to 16461 as well as the two ending tools 16468 and
// 16469.
bool IsInsertTool(int nTool)
{
    return (nTool >= 16456 && nTool <= 16472) || nTool == 16559 || nTool == 16560;
}

// Kinds that combine a begin repeat with another line count as well; a plain end repeat does not.
bool IsRepeatStart(int nKind)
{
    return nKind == BARLINE_BEGIN_REPEAT || nKind == BARLINE_END_BEGIN_REPEAT || nKind == BARLINE_DOUBLE_BEGIN_REPEAT
        || nKind == BARLINE_FINAL_BEGIN_REPEAT;
}

bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// A bar is never given a width below 1, however far a drag or a scaling goes.
std::int32_t ClampWidth(std::int64_t n)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, 1, std::numeric_limits<std::int32_t>::max()));
}


// The line's bars take the settings of the bar after the line (of the line's
// first bar at the end of the part): each measure's settings and line
// parameters 0 to 3.
void EqualizeLineBars(const SystemLayout& line, EditTransaction* pTransaction)
{
    CSystem* pLast = line.LastSystem();
    CSystem* pModel = pLast ? pLast->GetNext() : nullptr;
    if (!pModel)
        pModel = line.FirstSystem();
    if (!pModel)
        return;
    for (const BarSlot& slot : line.GetBarSlots()) {
        CSystem* pBar = slot.bar;
        // The model can itself belong to the line, namely when no bar follows, and is then left
        // alone.
        if (!pBar || pBar == pModel)
            continue;
        // Bars may differ in their number of measures, so only the measures both have are matched
        // by index.
        const int nCount = std::min(pModel->GetMeasureCount(), pBar->GetMeasureCount());
        for (int i = 0; i < nCount; ++i) {
            if (CMeasure* pSource = pModel->GetMeasure(i))
                pSource->CopySettingsTo(pBar->GetMeasure(i), pTransaction, true, false);
        }
        for (int nKind = SYSPARAM_LINE_MARGIN; nKind <= SYSPARAM_NAMES_OFFSET; ++nKind)
            pBar->ChangeParam(pTransaction, nKind, pModel->GetParam(nKind));
    }
}

// Every bar of the line to width x (line width + d) / line width.
void ScaleLineBars(const SystemLayout& line, std::int64_t d, EditTransaction* pTransaction)
{
    // The total is completed before any width changes, because every bar must be scaled by the
    // same old line width.
    std::int64_t nLineWidth = 0;
    for (const BarSlot& slot : line.GetBarSlots()) {
        if (slot.bar)
            nLineWidth += slot.bar->GetJustifiedWidth();
    }
    if (nLineWidth <= 0)
        return;
    for (const BarSlot& slot : line.GetBarSlots()) {
        // Bars of 300 and 100 with d = 40 become 300 * 440 / 400 = 330 and 110. The division drops
        // fractions, so the new sum can fall slightly short of the wanted width.
        if (slot.bar)
            slot.bar->SetWidthUndoable(pTransaction,
                                       ClampWidth(slot.bar->GetJustifiedWidth() * (nLineWidth + d) / nLineWidth));
    }
}

} // namespace barline

void CBarlineChunk::CopyTo(CBarlineChunk* pTarget, EditTransaction* pTransaction)
{
    if (!pTarget || pTarget == this)
        return;
    pTarget->ChangeParameters(pTransaction, 0, m_nKind);
    // Both ending setters finish with NormaliseKind, so the kind copied just before may be
    // adjusted again to suit the target's marks.
    pTarget->ChangeAltRepeatEnd(pTransaction, m_bAltEnd != 0);
    pTarget->ChangeAltRepeatNumber(pTransaction, m_nAltEndings);
    const std::vector<CJumpChunk*> jumps = m_jumps;
    for (CJumpChunk* pJump : jumps)
        pJump->CopyTo(pTarget, pTransaction);
}

bool CBarlineChunk::JoinBars(EditTransaction* pTransaction, bool bKeepPositions)
{
    // The two bars are kept in locals, since the later steps must address the same bars even if
    // merging changes this barline's links.
    CSystem* pLeft = m_pBefore;
    CSystem* pRight = m_pAfter;
    if (!pLeft || !pRight)
        return false;
    // Deleting works through a copy of the list, so that m_jumps may change while the loop runs.
    const std::vector<CJumpChunk*> jumps = m_jumps;
    for (CJumpChunk* pJump : jumps)
        pJump->Delete(pTransaction);
    if (barline::IsRecording(pTransaction)) {
        // The marks are cleared by the bare operations or setters and not through the Change
        // methods, so NormaliseKind does not run in between.
        pTransaction->Perform(new COpBarlineAltRepeatEnd(this, false));
        pTransaction->Perform(new COpBarlineAltRepeatNum(this, 0));
    } else {
        SetAltEnd(false);
        SetAltEndings(0);
    }
    ChangeParameters(pTransaction, 3, 2);
    // The joined bar keeps the room of both: 300 and 200 give 500. The sum must be taken before
    // the merge alters either bar.
    const std::int64_t nSum = std::int64_t(pLeft->GetJustifiedWidth()) + pRight->GetJustifiedWidth();
    pLeft->MergeInto(pRight, pTransaction, bKeepPositions);
    pLeft->SetWidthUndoable(pTransaction, barline::ClampWidth(nSum));
    // The bar after goes with its begin barline, this one.
    pRight->Delete(pTransaction);
    // No member may be read at this point, because this barline has gone with the bar after it.
    return true;
}

void CBarlineChunk::DragTo(ChunkDragState& drag, int x, int, EditTransaction* pTransaction)
{
    const SystemLayout* pLine = drag.row ? drag.row->GetLine() : nullptr;
    // The line's settings are matched before the widths are read, so the drag is worked out on
    // what the bars have after that step.
    if (pLine)
        barline::EqualizeLineBars(*pLine, pTransaction);
    std::int64_t d = std::int64_t(x) - drag.itemX;
    const std::int64_t nLeft = m_pBefore ? m_pBefore->GetJustifiedWidth() : 0;
    const std::int64_t nRight = m_pAfter ? m_pAfter->GetJustifiedWidth() : 0;
    if (m_pBefore && m_pAfter) {
        // The shift is limited so that both neighbours keep at least width 1. With 300 on the left
        // and 200 on the right, a drag of 250 is cut to 199 and one of -350 to -299.
        if (nRight - d <= 0)
            d = nRight - 1;
        else if (nLeft + d <= 0)
            d = 1 - nLeft;
    }
    // Mode 2 stretches the whole line. Mode 4 moves the line between its two bars and keeps their
    // sum, so 300 and 200 with d = 40 become 340 and 160. Mode 3 changes only the bar after.
    if (drag.mode == 2) {
        if (pLine)
            barline::ScaleLineBars(*pLine, d, pTransaction);
    } else if (drag.mode == 3 || drag.mode == 4) {
        if (drag.mode == 4 && m_pBefore)
            m_pBefore->SetWidthUndoable(pTransaction, barline::ClampWidth(nLeft + d));
        if (m_pAfter)
            m_pAfter->SetWidthUndoable(pTransaction, barline::ClampWidth(nRight - d));
    }
    CSystem* pBar = m_pAfter ? m_pAfter : m_pBefore;
    CScore* pScore = pBar ? pBar->GetScore() : nullptr;
    // The parameter is written only when it is not 0 already, so repeated drags do not perform a
    // change without effect.
    if (pScore && pScore->GetParam(0) != 0)
        pScore->SetParam(pTransaction, 0, 0);
}

// Index 0 is the barline's kind. This method does not call NormaliseKind, which itself comes here
// to set the kind.
void CBarlineChunk::ChangeParameters(EditTransaction* pTransaction, int nIndex, int nValue)
{
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpBarlineParam(this, nIndex, nValue));
    else
        SetParameter(nIndex, nValue);
}

void CBarlineChunk::ChangeAltRepeatEnd(EditTransaction* pTransaction, bool bEnd)
{
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpBarlineAltRepeatEnd(this, bEnd));
    else
        SetAltEnd(bEnd);
    // The rule reads the stored marks, so it has to run after the change, whichever way the change
    // was made.
    NormaliseKind(pTransaction);
}

// A value of 0 means that no ending starts at this barline.
void CBarlineChunk::ChangeAltRepeatNumber(EditTransaction* pTransaction, std::uint32_t nEndings)
{
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpBarlineAltRepeatNum(this, static_cast<int>(nEndings)));
    else
        SetAltEndings(nEndings);
    NormaliseKind(pTransaction);
}

void CBarlineChunk::NormaliseKind(EditTransaction* pTransaction)
{
    const bool bEnds = m_bAltEnd != 0;
    const bool bStarts = m_nAltEndings != 0;
    int nKind = m_nKind;
    // A barline that closes one ending and opens the next becomes an end repeat. One that only
    // closes turns a single or double line into a final one and leaves other kinds alone. One that
    // only opens becomes single. Without marks the kind stays, so removing a mark does not bring
    // back the earlier kind.
    if (bEnds && bStarts)
        nKind = BARLINE_END_REPEAT;
    else if (bEnds && (nKind == BARLINE_SINGLE || nKind == BARLINE_DOUBLE))
        nKind = BARLINE_FINAL;
    else if (!bEnds && bStarts)
        nKind = BARLINE_SINGLE;
    if (nKind != m_nKind)
        ChangeParameters(pTransaction, 0, nKind);
}

CBarlineChunk* CBarlineChunk::FindAltEndingEnd() const
{
    if (m_nAltEndings == 0)
        return nullptr;
    // A damaged chain of bars cannot loop: no walk is longer than the part.
    int nLimit = 0;
    // Without a part or its manager the limit stays 0 and the answer is null.
    if (m_pPart && m_pPart->GetManager())
        nLimit = m_pPart->GetManager()->GetSystemCount();
    const CBarlineChunk* pBarline = this;
    for (int i = 0; i < nLimit; ++i) {
        CSystem* pBar = pBarline->m_pAfter;
        CBarlineChunk* pEnd = pBar ? pBar->GetEndBarline() : nullptr;
        if (!pEnd)
            return nullptr;
        // The end mark is tested before the start of another ending, so a barline that does both
        // still closes this one. If a new ending starts without closing the old one, the search
        // gives up with null.
        if (pEnd->m_bAltEnd)
            return pEnd;
        if (pEnd->m_nAltEndings != 0)
            return nullptr;
        pBarline = pEnd;
    }
    return nullptr;
}

CJumpChunk* CBarlineChunk::FindJumpSymbolOfKind(int nKind) const
{
    for (CJumpChunk* pJump : m_jumps) {
        if (pJump->GetKind() == nKind)
            return pJump;
    }
    return nullptr;
}

// Flags are only ever set, so the caller has to clear the array beforehand. It must hold nCount
// entries; kinds outside that range are skipped.
void CBarlineChunk::MarkJumpKinds(bool* pFlags, int nCount) const
{
    if (!pFlags)
        return;
    for (const CJumpChunk* pJump : m_jumps) {
        if (pJump->GetKind() >= 0 && pJump->GetKind() < nCount)
            pFlags[pJump->GetKind()] = true;
    }
}

void CBarlineChunk::AddLowerHitRects(HitRectPool& pool, int x, PoolIndexList& list, int nSpacing, bool bAtLineStart,
                                     bool bAtLineEnd)
{
    const std::vector<CJumpChunk*> jumps = m_jumps;
    for (CJumpChunk* pJump : jumps)
        pJump->BuildHitRect(pool, x, nSpacing, list, bAtLineStart, bAtLineEnd);
}

void CBarlineChunk::BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect)
{
    // A barline repeated at the start of a line gets no handle.
    if (rect.listFlags & (kHitAtLineStart | kHitRepeatStart))
        return;
    const int nIndex = pool.Allocate();
    // The codes match the modes in DragTo: at the end of a line the handle scales the line (2),
    // elsewhere it moves the border between two bars (4).
    pool[nIndex].Assign(rect.value, 0x800800, 2, this, (rect.listFlags & kHitAtLineEnd) ? 2 : 4);
    list.push_back(nIndex);
}

void CBarlineChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode)
{
    // nMode != 0: the caller draws every staff row and wants the jumps too.
    const bool bAllStaves = nMode != 0;
    const std::vector<StaffRowLayout*>* pRows = nullptr;
    if (rect.row && rect.row->GetLine())
        pRows = &rect.row->GetLine()->GetRows();
    // Every staff row has its own rectangle, yet the barline should appear once per line, so only
    // the last row's call goes on.
    if (!bAllStaves && pRows && !pRows->empty() && pRows->back() != rect.row)
        return;
    const bool bCopy = (rect.listFlags & kHitRepeatStart) != 0;
    // A begin-repeat copy counts neither as line start nor as line end, whatever other flags its
    // rectangle has.
    const bool bLineStart = !bCopy && (rect.listFlags & kHitAtLineStart) != 0;
    const bool bLineEnd = !bCopy && (rect.listFlags & kHitAtLineEnd) != 0;
    // The current object, the colours and the x origin are changed for this barline and must all
    // be restored at the end; an early return in between would break the drawing of what follows.
    const LayoutKey previous = context.GetCurrentObject();
    if (pRows && !pRows->empty())
        context.SetCurrentObject(pRows->front());
    context.PushObjectColors(nState | 8, -1, 0);
    context.PushXOrigin();
    context.SetXOrigin(context.GetXOrigin() + rect.value);
    context.DrawBarline(bCopy ? BARLINE_BEGIN_REPEAT : m_nKind, bLineStart, bLineEnd);

    // Bar number.
    int nNumber = bCopy ? 0 : m_nBarNumber;
    CSystem* pBar = m_pAfter ? m_pAfter : m_pBefore;
    IPropertiesOwner* pDoc = pBar ? pBar->GetProperties() : nullptr;
    // With no bar before it this is the first barline, whose number appears only if the option
    // asks for it.
    if (!m_pBefore && !(pDoc && pDoc->GetOptionInt(barline::kOptionNumberFirstMeasure) != 0))
        nNumber = 0;
    const int nNumbering = pDoc ? pDoc->GetOptionInt(barline::kOptionMeasureNumbers) : 0;
    // Option value 0 shows no numbers, 1 only those at line starts, and other values show them at
    // all barlines that pass the next test.
    if (nNumbering == 0 || (nNumbering == 1 && !bLineStart))
        nNumber = 0;
    if (nNumber > 0 && !bLineEnd && m_nAltEndings == 0)
        context.DrawMeasureNumber(nNumber);

    // Endings: the copy at a line start draws the numbers of the repeat kinds.
    DWORD nStarting = m_nAltEndings;
    // Where a line breaks at an ending mark, the closing part is drawn at the end of the upper
    // line and the new start at the beginning of the next.
    if (bLineEnd || (bLineStart && barline::IsRepeatStart(m_nKind)))
        nStarting = 0;
    const bool bCloses = m_bAltEnd != 0 && !bLineStart && !bCopy;
    if (nStarting != 0 || bCloses)
        context.DrawEnding(bLineStart, bLineEnd, nStarting, bCloses);
    context.PopXOrigin();
    context.PopColors(1);
    context.SetCurrentObject(previous);

    if (bAllStaves) {
        const std::vector<CJumpChunk*> jumps = m_jumps;
        for (CJumpChunk* pJump : jumps)
            pJump->DrawHitRects(context, nullptr, 0, 0);
    }
}

bool CBarlineChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    if (bForce)
        return true;
    if (nEditFlags & kToolModeDelete) {
        // Removing a barline joins two bars, so it is offered only with a bar on each side, as
        // JoinBars requires.
        if ((nToolId == 0 || barline::IsBarlineTool(nToolId)) && m_pBefore && m_pAfter)
            return true;
        // An ending mark can be deleted only where it exists. If no delete test succeeds, the
        // remaining modes are still examined.
        if (nToolId == barline::kToolStartEnding && m_nAltEndings != 0)
            return true;
        if (nToolId == barline::kToolEndEnding && m_bAltEnd)
            return true;
    }
    if ((nEditFlags & kToolModeInsert) && barline::IsInsertTool(nToolId))
        return true;
    if (nEditFlags & (barline::kDragModes | kToolModeProperties))
        return true;
    return (nEditFlags & kToolModeInsert) && (nEditFlags & kToolModeHiddenShown) && nToolId == 0;
}

int CBarlineChunk::GetKindTool(const ChunkHitRect*)
{
    switch (m_nKind) {
    case BARLINE_DOUBLE:
        return 16457;
    case BARLINE_FINAL:
        return 16458;
    // The three begin-repeat variants share one tool, while a line that ends and begins a repeat
    // has its own. Unlisted kinds answer with the tool 16456.
    case BARLINE_BEGIN_REPEAT:
    case BARLINE_DOUBLE_BEGIN_REPEAT:
    case BARLINE_FINAL_BEGIN_REPEAT:
        return 16459;
    case BARLINE_END_REPEAT:
        return 16460;
    case BARLINE_END_BEGIN_REPEAT:
        return 16461;
    default:
        return 16456;
    }
}

} // namespace bv
