// The page result's line adders (accelerando, octave line, crescendo text,
// hairpin, trill), the cursor stack and the text interpreter's entry points.
#include "Recognition/PageResult/RecogPageResult.h"

#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/OttavaChunk.h"
#include "Score/Chunks/TempoLineChunk.h"
#include "Score/Chunks/TrillChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"

namespace bv {

namespace {

constexpr std::int32_t kLongOwnStaffFlag = 0x8000000;
constexpr std::int32_t kMeasureEndPosition = 0x7FFF;
constexpr int kOctaveBelow = 6;
constexpr int kOctaveAbove = 5;

} // namespace

// Finds the measures and positions of a line's two ends from the left and right edges of its
// rectangle. With bPageX the ends come from MeasureAt, otherwise from Place, as for single
// symbols. On false, ends may be partly filled and must not be used.
bool CRecogPageResult::PlaceLine(int nSlot, const CRect& rect, bool bPageX, LineEnds& ends) const
{
    const std::int32_t nLeft = ToUnits(rect.left);
    const std::int32_t nRight = ToUnits(rect.right);
    std::int32_t nOffset = 0;
    if (bPageX) {
        // Both ends share nOffset, so each position has to be worked out before the next MeasureAt
        // call overwrites the offset.
        ends.start = MeasureAt(nSlot, nLeft, nOffset);
        ends.startPosition = MeasurePosition(ends.start, nOffset);
        ends.end = MeasureAt(nSlot, nRight, nOffset);
        ends.endPosition = MeasurePosition(ends.end, nOffset);
        return ends.start && ends.end;
    }
    Placement start;
    Placement end;
    if (!Place(nSlot, nLeft, start) || !Place(nSlot, nRight, end))
        return false;
    ends.start = start.measure;
    ends.startPosition = start.position;
    ends.end = end.measure;
    ends.endPosition = end.position;
    return true;
}

// Sets the line's height from the middle of its rectangle: top 100 and bottom 140 are read at y
// 120. Null data is accepted, so the adders can pass on the result of an insertion without testing
// it first.
void CRecogPageResult::SetLineHeight(int nSlot, const CRect& rect, CLongChunkData* pData) const
{
    if (pData)
        pData->SetBasePitch(StaveValue(nSlot, (rect.top + rect.bottom) / 2));
}

CAccelerandoChunkData* CRecogPageResult::AddAccelerando(int nSlot, const CRect& rect, int nKind)
{
    LineEnds ends;
    if (!PlaceLine(nSlot, rect, false, ends))
        return nullptr;
    // A line that starts and ends in one measure is stretched to that measure's end, so an end
    // position of 0x4000 becomes 0x7FFF. A line reaching into another measure keeps the end that
    // was found.
    if (ends.start == ends.end && ends.endPosition < kMeasureEndPosition)
        ends.endPosition = kMeasureEndPosition;
    CAccelerandoChunkData* pData = InsertTempoLine(m_pTransaction.get(), nKind, ends.start, ends.startPosition,
                                                   ends.end, ends.endPosition);
    SetLineHeight(nSlot, rect, pData);
    return pData;
}

CAll8ChunkData* CRecogPageResult::AddOctaveLine(int nSlot, const CRect& rect)
{
    LineEnds ends;
    if (!PlaceLine(nSlot, rect, true, ends))
        return nullptr;
    const PageStave* pStave = CurrentMeasure(nSlot);
    // StaffPositionValue gives 0x800400 at the middle of the stave and more above it. A line
    // centred on or below the middle therefore gets kOctaveBelow, and one at least a single unit
    // above it kOctaveAbove. Without a current stave the middle value is used, which also selects
    // kOctaveBelow.
    const std::int32_t nCentre = pStave ? pStave->StaffPositionValue((rect.top + rect.bottom) / 2) : 0x800400;
    const int nKind = nCentre < 0x800401 ? kOctaveBelow : kOctaveAbove;
    CAll8ChunkData* pData = InsertOttava(m_pTransaction.get(), nKind, ends.start, ends.startPosition, ends.end,
                                         ends.endPosition);
    SetLineHeight(nSlot, rect, pData);
    return pData;
}

CCrescendoChunkData* CRecogPageResult::AddCrescendo(int nSlot, const CRect& rect, int nKind)
{
    LineEnds ends;
    if (!PlaceLine(nSlot, rect, false, ends))
        return nullptr;
    CCrescendoChunkData* pData = InsertCrescendo(m_pTransaction.get(), ends.start, ends.startPosition, ends.end,
                                                 ends.endPosition, nKind);
    SetLineHeight(nSlot, rect, pData);
    return pData;
}

CHairpinChunkData* CRecogPageResult::AddHairpin(int nSlot, CRect& rect, bool bOpening)
{
    // Moves the left edge out by a sixteenth of the stave's height, 4 for a stave 64 high, before
    // the ends are looked up. The rectangle is the caller's own, so the caller sees the moved edge
    // too, even when placing then fails.
    if (const PageStave* pStave = CurrentMeasure(nSlot))
        rect.left -= (pStave->rect.bottom - pStave->rect.top) / 16;
    LineEnds ends;
    if (!PlaceLine(nSlot, rect, false, ends))
        return nullptr;
    CHairpinChunkData* pData = InsertHairpin(m_pTransaction.get(), ends.start, ends.startPosition, ends.end,
                                             ends.endPosition, bOpening ? 1 : 2);
    SetLineHeight(nSlot, rect, pData);
    return pData;
}

CTrillChunkData* CRecogPageResult::AddTrill(int nSlot, const CRect& rect)
{
    LineEnds ends;
    if (!PlaceLine(nSlot, rect, false, ends))
        return nullptr;
    CTrillChunkData* pData =
        InsertTrill(m_pTransaction.get(), ends.start, ends.startPosition, ends.end, ends.endPosition);
    SetLineHeight(nSlot, rect, pData);
    return pData;
}

// --- the text interpreter's entry points ----------------------------------------------------------

void CRecogPageResult::PushCursor()
{
    // Saves the system and measure index of every cursor slot, not just the slot in use, so that a
    // matching PopCursor undoes moves in any of them. Pairs may be nested, the last one pushed
    // being restored first.
    CursorState state;
    for (int i = 0; i < kCursorSlots; ++i) {
        state.system[i] = m_cursorSystem[i];
        state.measure[i] = m_cursorMeasure[i];
    }
    m_cursorStack.push_back(state);
}

void CRecogPageResult::PopCursor()
{
    // With nothing saved, the cursor stays where it is.
    if (m_cursorStack.empty())
        return;
    // A reference into the stack, so the entry may only be removed after its values have been
    // copied back.
    const CursorState& state = m_cursorStack.back();
    for (int i = 0; i < kCursorSlots; ++i) {
        m_cursorSystem[i] = state.system[i];
        m_cursorMeasure[i] = state.measure[i];
    }
    m_cursorStack.pop_back();
}

} // namespace bv
