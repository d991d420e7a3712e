// Editing of the measure elements: position arithmetic, moving within and
// between measures, dragging, deleting, and the hit rectangle and display
// item of the positioned symbols.
#include "Score/Chunks/Chunk.h"

#include "Score/Chunks/ChunkOperations.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreModelDocument.h"
#include "Score/Model/Staff.h"

#include <algorithm>
#include <cmath>

namespace bv {

namespace measurechunk {

// End time that GetEventPosition assumes when neither a later vertical event nor a time signature
// gives one.
constexpr std::int32_t kWholeNoteTicks = 0x2A000;
constexpr std::uint32_t kTagVerticalEvent = EnfTag("vert");
// A bar position's share of the width: position x 2^-15, exact for every
// 32-bit position (the same value ldexp gives, without the library call).
constexpr double kPositionScale = 1.0 / 32768.0;

// A null transaction counts as not recording; the edit methods then apply the change at once.
bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// The bar position of x (relative to the measure), truncated; false when
// the measure has no usable width.
bool PositionOfX(const CMeasure* pMeasure, int x, std::int64_t& nPosition)
{
    const std::int32_t nUsable = pMeasure ? pMeasure->GetSystemUsableWidth() : 0;
    if (nUsable <= 0)
        return false;
    // With padding 100 and usable width 400, x 300 lies at half the full position. An x left of
    // the padding gives a negative result and one past the usable width gives more than the full
    // position; the callers deal with both.
    const double d = static_cast<double>(x - pMeasure->GetSystemLeftPadding()) / nUsable * kMeasureFullPosition;
    // The clamp comes before the cast because converting a double outside the 64-bit range is
    // undefined.
    nPosition = static_cast<std::int64_t>(std::clamp(std::trunc(d), -1e15, 1e15));
    return true;
}

std::int32_t ClampToInt(std::int64_t n)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

// A null event, or one that has no time offset, counts as standing at time 0.
std::int32_t TimeOffsetOf(const CMeasureChunk* pEvent)
{
    const auto* pTimed = dynamic_cast<const IEventTimeOffset*>(pEvent);
    return pTimed ? pTimed->GetTimeOffset() : 0;
}

} // namespace measurechunk

// --- CMeasureChunk ------------------------------------------------------------------------------

std::int32_t CMeasureChunk::GetAbsoluteX() const
{
    if (!m_pMeasure)
        return 0;
    // The reverse of PositionOfX: with padding 100 and usable width 400, position 16384 is half
    // the bar and gives x 300.
    const double x = m_pMeasure->GetSystemLeftPadding() +
                     m_pMeasure->GetSystemUsableWidth() *
                         (static_cast<double>(m_nPosition) * measurechunk::kPositionScale);
    return static_cast<std::int32_t>(std::clamp(std::trunc(x), double(INT32_MIN), double(INT32_MAX)));
}

// Estimates the element's time in ticks from its bar position, by linear interpolation between the
// nearest vertical events on either side. The measure's start and end stand in for a neighbour
// that does not exist.
std::int32_t CMeasureChunk::GetEventPosition() const
{
    if (!m_pMeasure)
        return 0;
    std::int64_t tp = 0;
    std::int64_t pp = 0;
    if (const CMeasureChunk* pPrevious = m_pMeasure->FindChunkBefore(this, measurechunk::kTagVerticalEvent)) {
        tp = measurechunk::TimeOffsetOf(pPrevious);
        pp = pPrevious->GetPosition();
    }
    std::int64_t tn = measurechunk::kWholeNoteTicks;
    std::int64_t pn = kMeasureFullPosition;
    if (const CMeasureChunk* pNext = m_pMeasure->FindChunkAfter(this, measurechunk::kTagVerticalEvent)) {
        tn = measurechunk::TimeOffsetOf(pNext);
        pn = pNext->GetPosition();
    } else if (const CTimeSignatureChunk* pSignature = m_pMeasure->GetTimeSignature()) {
        tn = pSignature->GetMeasureLength();
    }
    // Keeps the division below from meeting a zero or negative span, as when both neighbours share
    // one position.
    if (pn - pp <= 0 || static_cast<std::uint32_t>(tn) < static_cast<std::uint32_t>(tp))
        return 0;
    const std::int64_t nOffset = std::max<std::int64_t>(m_nPosition, 0) - pp;
    // From time 0 at position 0 to time 43008 at position 8192, an element at 4096 gets 21504. The
    // product needs 64 bits: 172032 x 32768 is beyond the 32-bit range.
    return measurechunk::ClampToInt(tp + (tn - tp) * nOffset / (pn - pp));
}

bool CMeasureChunk::SetPosition(EditTransaction* pTransaction, std::int32_t nPosition)
{
    // When recording, nothing is stored here directly; the operation carries the new position and
    // the result is that of Perform.
    if (measurechunk::IsRecording(pTransaction))
        return pTransaction->Perform(new COpMeasureChunkMove(this, nPosition));
    ApplyPosition(nPosition);
    return true;
}

void CMeasureChunk::ApplyPosition(std::int32_t nPosition)
{
    // The position is stored before the measure refreshes, so that the refresh works with the new
    // value.
    StorePosition(nPosition);
    if (m_pMeasure)
        m_pMeasure->RefreshAfterMove();
}

void CMeasureChunk::ChangeMeasure(EditTransaction* pTransaction, CMeasure* pMeasure)
{
    if (!pMeasure || pMeasure == m_pMeasure)
        return;
    if (measurechunk::IsRecording(pTransaction)) {
        pTransaction->Perform(new COpMeasureChunkChangeMeasure(this, pMeasure));
        return;
    }
    // The false argument keeps the element alive, as it is attached to its new measure right
    // after; CSimpleMeasureChunk::Delete passes true, and there the element is gone afterwards.
    if (m_pMeasure)
        DetachMeasure(m_pMeasure, false, nullptr);
    SetMeasure(pMeasure);
}

void CMeasureChunk::MoveToMeasure(EditTransaction* pTransaction, CMeasure* pMeasure, std::int32_t nPosition)
{
    // The measure changes first, so that the position is applied in the new measure. A null or
    // unchanged measure leaves just the move.
    if (pMeasure && pMeasure != m_pMeasure)
        ChangeMeasure(pTransaction, pMeasure);
    SetPosition(pTransaction, nPosition);
}

void CMeasureChunk::ChangePitch(EditTransaction*, std::int32_t) {}

// Looks for a position that both elements accept: first the other's own, then the nearest one this
// element allows, and last the nearest one the other allows to that. In the later cases the other
// element is moved as well.
bool CMeasureChunk::MoveToPositionOf(EditTransaction* pTransaction, CMeasureChunk* pOther)
{
    if (!pOther)
        return false;
    std::int32_t p = pOther->GetPosition();
    if (!CanMoveTo(p, nullptr)) {
        std::int32_t nNearest = p;
        CanMoveTo(p, &nNearest);
        p = nNearest;
        if (!pOther->CanMoveTo(p, nullptr)) {
            std::int32_t q = p;
            pOther->CanMoveTo(p, &q);
            // Tested before either element has moved, so a failure leaves both where they were.
            if (!CanMoveTo(q, nullptr))
                return false;
            pOther->SetPosition(pTransaction, q);
            SetPosition(pTransaction, q);
            return true;
        }
        pOther->SetPosition(pTransaction, p);
    }
    SetPosition(pTransaction, p);
    return true;
}

void CMeasureChunk::UpdateNoteRanges() {}

bool CMeasureChunk::IsSelectedOfKind(std::uint32_t) const
{
    return IsSelected();
}

CDocument* CMeasureChunk::GetDocument() const
{
    CScore* pScore = m_pMeasure ? m_pMeasure->GetScore() : nullptr;
    return pScore ? pScore->GetDocument() : nullptr;
}

IPropertiesOwner* CMeasureChunk::GetDocumentProperties() const
{
    CDocument* pDoc = GetDocument();
    return pDoc ? GetDocumentPropertiesOf(pDoc) : nullptr;
}

void CMeasureChunk::DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction)
{
    if (drag.mode == kDragHorizontal) {
        std::int64_t nRaw = 0;
        if (!measurechunk::PositionOfX(m_pMeasure, x, nRaw))
            return;
        // A horizontal drag stays inside its measure: a pointer beyond either edge stops at 0 or
        // at the full position.
        std::int32_t nPosition = static_cast<std::int32_t>(std::clamp<std::int64_t>(nRaw, 0, kMeasureFullPosition));
        std::int32_t nNearest = nPosition;
        if (!CanMoveTo(nPosition, &nNearest))
            nPosition = nNearest;
        SetPosition(pTransaction, nPosition);
    } else if (drag.mode == kDragMeasureParam) {
        // The parameter is changed in the first measure of the row alone, with y as its new value.
        if (!drag.rowMeasures.empty() && drag.rowMeasures.front())
            drag.rowMeasures.front()->ChangeParam(pTransaction, MEASUREPARAM_VALUE3, y);
    }
}

// --- CMeasureSimplePosChunk -----------------------------------------------------------------------

void CMeasureSimplePosChunk::ChangePitch(EditTransaction* pTransaction, std::int32_t nPitch)
{
    if (measurechunk::IsRecording(pTransaction))
        pTransaction->Perform(new COpMeasureChunkSimplePosPitch(this, nPitch));
    else
        StorePitch(nPitch);
}

void CMeasureSimplePosChunk::DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction)
{
    if (drag.mode != kDragFree || !m_pMeasure)
        return;
    // The pitch follows y even when the measure has no usable width and the horizontal part below
    // gives up.
    ChangePitch(pTransaction, y);
    // Kept apart because ChangeMeasure can alter m_pMeasure, while the row tests and the
    // neighbours refer to the measure where this call began.
    CMeasure* pStart = m_pMeasure;
    std::int64_t d = 0;
    if (!measurechunk::PositionOfX(pStart, x, d))
        return;
    // An empty row list counts as both first and last, so the element then keeps its measure and
    // its position may lie outside the bar.
    const bool bFirstInRow = drag.rowMeasures.empty() || drag.rowMeasures.front() == pStart;
    const bool bLastInRow = drag.rowMeasures.empty() || drag.rowMeasures.back() == pStart;
    if (d < 0) {
        if (!bFirstInRow) {
            CMeasure* pPrevious = pStart->GetPreviousMeasure();
            if (!pPrevious) {
                d = 0;
            } else {
                ChangeMeasure(pTransaction, pPrevious);
                // The remainder of a negative number is negative in C++, hence the addition and
                // second remainder. With a full position of 32768, -8192 becomes 24576. The
                // element goes back one measure however far x lies to the left.
                d = ((d % kMeasureFullPosition) + kMeasureFullPosition) % kMeasureFullPosition;
            }
        }
    } else if (d > kMeasureFullPosition && !bLastInRow) {
        if (CMeasure* pNext = pStart->GetNextMeasure()) {
            ChangeMeasure(pTransaction, pNext);
            const std::int64_t nOver = d - kMeasureFullPosition;
            // Brings the position into the range above 0 up to the full position: 40000 becomes
            // 7232. An exact multiple such as 65536 becomes 32768, the right edge, and not 0.
            d -= kMeasureFullPosition * ((nOver + kMeasureFullPosition - 1) / kMeasureFullPosition);
        } else {
            d = kMeasureFullPosition;
        }
    }
    SetPosition(pTransaction, measurechunk::ClampToInt(d));
}

void CMeasureSimplePosChunk::BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect)
{
    const int nIndex = pool.Allocate();
    DisplayItem& item = pool[nIndex];
    item.ownerIndex = rect.index;
    item.Assign(rect.value, m_nPitch, 3, this, 7);
    list.push_back(nIndex);
}

bool CMeasureSimplePosChunk::Delete(EditTransaction* pTransaction)
{
    if (measurechunk::IsRecording(pTransaction)) {
        // Sets the pitch the element already has: nothing changes now, but the pitch enters the
        // transaction ahead of the removal.
        pTransaction->Perform(new COpMeasureChunkSimplePosPitch(this, m_nPitch));
        ChangeVisibility(pTransaction, false);
    }
    // Runs with or without recording, and its result is not passed on.
    CMeasureChunk::Delete(pTransaction);
    return true;
}

// --- CSimpleMeasureChunk ----------------------------------------------------------------------------

int CSimpleMeasureChunk::GetUpperExtent() const
{
    // Counted in steps of 256 pitch units, as BuildHitRect multiplies it.
    return 1;
}

int CSimpleMeasureChunk::GetLowerExtent() const
{
    return 1;
}

void CSimpleMeasureChunk::ChangeUncommonName(EditTransaction* pTransaction, const CString& strName)
{
    if (measurechunk::IsRecording(pTransaction))
        pTransaction->Perform(new COpMeasureChunkSetUncommonName(this, strName));
    else
        SetUncommonName(strName);
}

bool CSimpleMeasureChunk::Delete(EditTransaction* pTransaction)
{
    if (!m_pMeasure)
        return false;
    if (!measurechunk::IsRecording(pTransaction)) {
        // The staff must be fetched before the element is detached, since neither its tag nor its
        // measure can be read afterwards. Without recording, removing a "dyns" element makes the
        // staff update its dynamics.
        CStaff* pStaff = GetTag() == EnfTag("dyns") ? m_pMeasure->GetStaff() : nullptr;
        // The element is gone after this call.
        const bool bDone = DetachMeasure(m_pMeasure, true, nullptr);
        if (bDone && pStaff)
            pStaff->UpdateDynamics();
        return bDone;
    }
    // Begin and End bracket the pitch record and the deletion as one group; the result is that of
    // the deletion. The local copy of it is needed because the group has to be closed before
    // returning.
    pTransaction->Begin(kUndoDeleteSymbol);
    pTransaction->Perform(new COpMeasureChunkSimplePosPitch(this, m_nPitch));
    const bool bDone = pTransaction->Perform(new COpSimpleMeasureChunkDel(this));
    pTransaction->End();
    return bDone;
}

void CSimpleMeasureChunk::PasteInto(CMeasure* pTarget, EditTransaction* pTransaction,
                                    CPasteAssociationsMap& associations, const PasteOptions*, std::int32_t nOffset)
{
    // The sum is made in 64 bits and then clamped, so a large offset cannot wrap round.
    CSimpleMeasureChunk* pCopy = InsertSimpleMeasureChunk(pTransaction, pTarget, GetTag(), m_nKind,
                                                          measurechunk::ClampToInt(std::int64_t(m_nPosition) + nOffset));
    if (!pCopy)
        return;
    // Registered under the id of the source, which lets the map lead from the original to its
    // copy.
    associations.Register(GetId(), pCopy);
    pCopy->ChangePitch(pTransaction, m_nPitch);
}

void CSimpleMeasureChunk::BuildHitRect(HitRectPool& pool, int x0, int nSpacing, PoolIndexList& list, int)
{
    std::int32_t nInset = 0;
    std::int32_t nUsable = 0;
    if (m_pMeasure) {
        nInset = m_pMeasure->GetSystemLeftPadding();
        nUsable = m_pMeasure->GetSystemUsableWidth();
    }
    const double dx = static_cast<double>(x0) + nInset +
                      nUsable * (static_cast<double>(m_nPosition) * measurechunk::kPositionScale);
    // Limiting x to half the integer range leaves room to subtract half the spacing below without
    // overflow.
    const int x = static_cast<int>(std::clamp(std::trunc(dx), double(INT32_MIN / 2), double(INT32_MAX / 2)));
    const std::int64_t nRight = std::int64_t(x) + std::int64_t(nSpacing) * m_nWidth;
    const int nIndex = pool.Allocate();
    // The left edge lies half a spacing before x, the right edge m_nWidth spacings after it. With
    // both extents at 1 the rectangle is 512 pitch units high, centred on the pitch.
    pool[nIndex].Set(this, x - nSpacing / 2, m_nPitch - GetLowerExtent() * 256, measurechunk::ClampToInt(nRight),
                     m_nPitch + GetUpperExtent() * 256, x);
    list.push_back(nIndex);
}

} // namespace bv
