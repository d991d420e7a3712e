// The measure's part in the page layout: scaling its layout values, its
// element and barline hit rectangles in a staff row, the widths of its
// clef and key signature, and the drawing of its staff.
#include "Score/Model/Measure.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/LayoutSeams.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Properties.h"
#include "Score/Model/StructureOperations.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <bit>

namespace bv {

namespace {

constexpr std::uint32_t kMeasureTagClef = EnfTag("clef");
constexpr std::uint32_t kMeasureTagVerticalEvent = EnfTag("vert");
constexpr std::uint32_t kMeasureTagVisitingEvent = EnfTag("vis~");

// Spanning-list rectangles of barlines reach from staff position 9 to -1.
constexpr std::int32_t kMeasureBarlineTop = 0x8800900;
// One staff position is 0x100 and position 0 lies at 0x8800000, so 9 gives 0x8800900 and -1 gives
// 0x87FFF00.
constexpr std::int32_t kMeasureBarlineBottom = 0x87FFF00;

// Accepts null, so callers can pass optional clefs, keys and barlines unchecked. Hidden chunks
// take part only while the palette shows hidden ones.
bool MeasureTakesHitRects(const CChunk* pChunk)
{
    return pChunk && (!pChunk->IsHidden() || PaletteShowsHidden());
}

// Moves the lyric rectangles the elements made into the lyric list.
void MeasureDistributeRects(HitRectPool& pool, const PoolIndexList& made, PoolIndexList& mainList, PoolIndexList& lyricList)
{
    // Only pool indices are handed on, the rectangles stay in the pool. Both lists keep the order
    // in which the elements were made.
    for (std::int32_t nIndex : made)
        ((pool[nIndex].listFlags & kHitListLyric) ? lyricList : mainList).push_back(nIndex);
}

} // namespace

// --- layout values ------------------------------------------------------------------------------------------------

void CMeasure::ScaleLayout(EditTransaction* pTransaction, int nPercent)
{
    // The product is formed in 64 bits so that a large value times the percentage cannot overflow.
    // The division drops the fraction, so scaling down and up again may not restore a value: 25 at
    // 50 percent gives 12, and 12 at 200 percent gives 24.
    for (int nKind : {MEASUREPARAM_SPACE_ABOVE, MEASUREPARAM_SPACE_BELOW, MEASUREPARAM_STAFF_SPACE})
        ChangeParam(pTransaction, nKind,
                    static_cast<std::int32_t>(std::int64_t(GetParam(nKind)) * nPercent / 100));
}

int CMeasure::GetVisibleLineCount() const
{
    // Each set bit in m_nHiddenLines hides one line, and the mask drops bits beyond the line
    // count. With 5 lines the mask is 0x1F, so hidden bits 1 and 4 leave 3 visible lines. A count
    // of 32 needs its own mask, because shifting a 32-bit value by 32 is undefined.
    const int nLines = std::clamp<int>(m_nLineCount, 0, 32);
    const std::uint32_t nMask = nLines >= 32 ? 0xFFFFFFFFu : ((1u << nLines) - 1u);
    return nLines - std::popcount(m_nHiddenLines & nMask);
}

// A tablature clef at the start supplies the string's pitch itself. Otherwise the fixed table
// applies, lowered by 12 unless the staff has six lines: string 0 with base 0 gives 52 on six
// lines and 40 on five. A string outside 0 to 5 gives nBase unchanged.
int CMeasure::GetStringPitch(int nString, int nBase) const
{
    if (m_pClefAtStart && m_pClefAtStart->GetKind() == kClefTablature)
        return nBase + m_pClefAtStart->GetTabStringPitch(nString);
    static constexpr int kSixStrings[6] = {52, 57, 62, 67, 71, 76};
    if (nString < 0 || nString >= 6)
        return nBase;
    return nBase + kSixStrings[nString] - (m_nLineCount == 6 ? 0 : 12);
}

void CMeasure::InsertRepeatLastSymbol(EditTransaction* pTransaction)
{
    // Begin and End bracket the three edits as one undo step. Without a transaction the edits are
    // still made, so both calls need the same null test to stay paired.
    if (pTransaction)
        pTransaction->Begin(kUndoInsertRepeatLast);
    ClearContent(pTransaction, false);
    SetShown(pTransaction, true);
    MakeRepeatLast(pTransaction, true);
    if (pTransaction)
        pTransaction->End();
}

// --- widths ---------------------------------------------------------------------------------------------------------

std::int32_t CMeasure::GetClefWidth(std::int32_t nSpacing) const
{
    if (!m_pClefAtStart)
        return 0;
    // A clef carried over from an earlier measure takes no width when the option is 1. The
    // measure's own clef keeps its width whatever the option says, and so does a carried one when
    // no document can be asked.
    if (m_pClefAtStart->GetMeasure() != this) {
        IPropertiesOwner* pDoc = m_pSystem ? m_pSystem->GetProperties() : nullptr;
        if (pDoc && pDoc->GetOptionInt(kOptionShowClefs) == 1)
            return 0;
    }
    return m_pClefAtStart->GetWidth(nSpacing);
}

std::int32_t CMeasure::GetKeySignatureWidth(std::int32_t nSpacing, bool bAtLineStart) const
{
    if (!m_pKeySignature)
        return 0;
    // At a line start the key in force is repeated, even if it began measures ago. Elsewhere only
    // a key that starts in this measure takes room.
    if (bAtLineStart)
        return m_pKeySignature->GetWidth(nSpacing, false);
    return m_pKeySignature->StartsIn(this) ? m_pKeySignature->GetWidth(nSpacing, true) : 0;
}

// Gives the key that the measure before should announce at the end of its row. It must start here,
// differ from the previous measure's key chunk and have its courtesy flag set. The first measure
// has no predecessor and so gives null. BuildHitRects asks the next measure for it.
CKeySignatureChunk* CMeasure::GetCourtesyKey() const
{
    const CMeasure* pPrevious = GetPreviousMeasure();
    if (!m_pKeySignature || !pPrevious || !m_pKeySignature->StartsIn(this) ||
        m_pKeySignature == pPrevious->GetKeySignatureChunk() || !m_pKeySignature->GetCourtesy())
        return nullptr;
    return m_pKeySignature;
}

std::int32_t CMeasure::GetCourtesyKeyWidth(std::int32_t nSpacing) const
{
    const CKeySignatureChunk* pKey = GetCourtesyKey();
    return pKey ? pKey->GetWidth(nSpacing, true) : 0;
}

// --- hit rectangles ---------------------------------------------------------------------------------------------

void CMeasure::BuildHitRects(HitRectPool& pool, int x, int nSpacing, PoolIndexList& mainList,
                             PoolIndexList& lyricList, bool bFirstInRow, bool bLastInRow, const BarSlot& slot)
{
    const auto& o = slot.offsets;
    if (bFirstInRow && MeasureTakesHitRects(m_pClefAtStart)) {
        IPropertiesOwner* pDoc = m_pSystem ? m_pSystem->GetProperties() : nullptr;
        // With option 0, or with no document, every row start shows the clef. Otherwise it appears
        // only in the measure that holds it.
        const bool bAllSystems = !pDoc || pDoc->GetOptionInt(kOptionShowClefs) == 0;
        const bool bOwn = m_pClefAtStart->GetMeasure() == this;
        if (bAllSystems || bOwn) {
            int nFlags = 1;
            // Bit 0x80 marks a clef that is not this measure's own at position 0, such as one
            // repeated from an earlier measure.
            if (!bOwn || m_pClefAtStart->GetPosition() != 0)
                nFlags |= 0x80;
            m_pClefAtStart->BuildHitRect(pool, x + o[0], nSpacing, mainList, nFlags);
        }
    }
    if (MeasureTakesHitRects(m_pKeySignature) && (bFirstInRow || m_pKeySignature->StartsIn(this)))
        m_pKeySignature->BuildKeyHitRect(pool, x + o[1], nSpacing, mainList, bFirstInRow ? 1 : 0, m_pClefAtStart);
    // Only the system that owns the time signature builds its rectangle. Later systems may refer
    // to the same chunk and would repeat it.
    if (m_pSystem && m_pSystem->OwnsTimeSignature() && MeasureTakesHitRects(m_pSystem->GetTimeSignature()))
        m_pSystem->GetTimeSignature()->BuildHitRect(pool, x + o[2], nSpacing, mainList, 0);

    // The elements build into a list of their own first, because lyric rectangles can be told
    // apart only by their flags once they are made.
    PoolIndexList made;
    const int nFlags = bFirstInRow ? 2 : 0;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (!MeasureTakesHitRects(pChunk))
            continue;
        // At the row start the leading clef was dealt with above, so building it here again would
        // give it a second rectangle.
        if (bFirstInRow && pChunk->GetTag() == kMeasureTagClef && pChunk->GetPosition() == 0)
            continue;
        pChunk->BuildHitRect(pool, x, nSpacing, made, nFlags);
    }
    MeasureDistributeRects(pool, made, mainList, lyricList);

    // Courtesy signs for the following system are placed back from this measure's right edge. With
    // x 1000, width 400 and o[5] 60, the time signature goes to 1340.
    if (bLastInRow && m_pSystem) {
        const std::int32_t nWidth = m_pSystem->GetJustifiedWidth();
        CSystem* pNext = m_pSystem->GetNext();
        CTimeSignatureChunk* pNextSignature = pNext ? pNext->GetTimeSignature() : nullptr;
        // Comparing pointers tells whether a new time signature begins in the next system, since
        // systems without a change share one chunk.
        if (pNextSignature && pNextSignature != m_pSystem->GetTimeSignature() && pNextSignature->GetCourtesy() &&
            MeasureTakesHitRects(pNextSignature))
            pNextSignature->BuildHitRect(pool, x + nWidth - o[5], nSpacing, mainList, 0);
        const CMeasure* pNextMeasure = GetNextMeasure();
        CKeySignatureChunk* pNextKey = pNextMeasure ? pNextMeasure->GetCourtesyKey() : nullptr;
        // The clef at the measure's end is passed, not the one at its start, because this key
        // stands at the right edge.
        if (pNextKey && MeasureTakesHitRects(pNextKey))
            pNextKey->BuildKeyHitRect(pool, x + nWidth - o[6], nSpacing, mainList, 0, m_pClefAtEnd);
    }
}

void CMeasure::BuildBarlineHitRects(HitRectPool& pool, bool bAtStart, int x, int nSpacing, PoolIndexList& mainList,
                                    PoolIndexList& spanningList, bool bLastRow, bool bAtLineStart, bool bAtLineEnd,
                                    const BarSlot& slot)
{
    CBarlineChunk* pBarline = GetBarline(bAtStart);
    if (!MeasureTakesHitRects(pBarline))
        return;
    const auto& o = slot.offsets;
    // At a line start the rectangle does not reach left of the barline. With x 500, nSpacing 10
    // and o[4] 30, a start barline spans 490 to 540, or 500 to 540 at a line start.
    const int nLeft = bAtLineStart ? x : x - nSpacing;
    const int nRight = bAtStart ? x + nSpacing + o[4] : x + nSpacing;
    const int nIndex = pool.Allocate();
    pool[nIndex].Set(pBarline, nLeft, kMeasureBarlineTop, nRight, kMeasureBarlineBottom, x);
    pool[nIndex].listFlags = kHitListSpanning | (bAtLineStart ? kHitAtLineStart : 0) | (bAtLineEnd ? kHitAtLineEnd : 0);
    spanningList.push_back(nIndex);
    // The lower rectangles are added for the last row only, or each staff row of the system would
    // add them again.
    if (bLastRow)
        pBarline->AddLowerHitRects(pool, x, mainList, nSpacing, bAtLineStart, bAtLineEnd);
    // At a line start the repeat sign stands apart from the barline, o[3] to its right, and needs
    // a second rectangle for the same chunk. With x 500, o[3] 120 and nSpacing 10 it spans 610 to
    // 630. kHitRepeatStart tells the two apart.
    if (bAtLineStart && IsRepeatStartKind(pBarline->GetKind())) {
        const int nX = x + o[3];
        const int nRepeat = pool.Allocate();
        pool[nRepeat].Set(pBarline, nX - nSpacing, kMeasureBarlineTop, nX + nSpacing, kMeasureBarlineBottom, nX);
        pool[nRepeat].listFlags = kHitListSpanning | kHitRepeatStart;
        spanningList.push_back(nRepeat);
    }
}

// --- drawing ---------------------------------------------------------------------------------------------------

void CMeasure::DrawStaff(ScoreDrawContext& context, int nFlags, StaffRowLayout*, bool bFillBackground)
{
    // Bit 0x80 asks for a plain staff, which suppresses both the selection highlight and the
    // rhythm warning.
    const bool bPlain = (nFlags & 0x80) != 0;
    IPropertiesOwner* pDoc = m_pSystem ? m_pSystem->GetProperties() : nullptr;
    const bool bHighlight = (IsWholeSelected() || IsWholeMarked()) && !bPlain;
    const bool bWarn = m_bDurationError && pDoc && pDoc->GetOptionInt(kOptionDisplayRhythmErrors) > 0 && !bPlain;
    const std::int32_t nWidth = GetSystemWidth();
    context.DrawStaffLines(m_nLineCount, m_nFirstLinePosition, static_cast<int>(m_nHiddenLines), nWidth,
                           m_bRepeatLast, bHighlight, bWarn, bFillBackground);
    if (m_pSystem && m_pSystem->GetMultiRest() != 0) {
        const std::int32_t nLeft = m_pSystem->GetStartReserve();
        const std::int32_t nRight = m_pSystem->GetEndReserve();
        // The rest is centred between the two reserves, not over the full width. With width 400,
        // start reserve 40 and end reserve 60, the centre is 40 + 300 / 2 = 190.
        context.DrawMultiRest(nLeft + (nWidth - nRight - nLeft) / 2, m_pSystem->GetMultiRest());
    }
}

void CMeasure::DrawEventExtras(ScoreDrawContext& context)
{
    for (CMeasureChunk* pChunk : m_chunks) {
        const std::uint32_t tag = pChunk->GetTag();
        if (tag != kMeasureTagVerticalEvent && tag != kMeasureTagVisitingEvent)
            continue;
        // The full event interface is tried first, since a visiting event lacks it and needs only
        // its ledger lines on this staff. A chunk that fits neither cast is passed over.
        if (auto* pEvent = dynamic_cast<IVerticalEventLayout*>(pChunk))
            pEvent->DrawVoiceExtras(context);
        else if (auto* pVisiting = dynamic_cast<CVeBaseChunk*>(pChunk))
            pVisiting->DrawLedgerLines(context, 0); // the home's notes on this staff
    }
}

} // namespace bv
