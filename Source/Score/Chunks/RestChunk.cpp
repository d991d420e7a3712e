/*
 * Keeps a rest's staff position and derives its extents, drawing, hit rectangles and drag handle
 * from it. The position counts half spaces, with staff bits above them; extents and rectangles use
 * the same value times 256. Draw only passes on what GetDrawing has worked out, so the choice of
 * what appears stays in one place. Edits become operations when a transaction is recording and are
 * otherwise made directly. InsertRest makes a bare rest that a paste then gives its settings,
 * while a recorded deletion resets those settings before it removes the rest.
 */
#include "Score/Chunks/RestChunk.h"

#include "Score/Chunks/ChunkOperations.h"
#include "Score/Chunks/DurationOperations.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Chunks/DisplayItemHandles.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/StaffRowLayout.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>

namespace bv {

namespace restchunk {

// A missing transaction and one that is not recording count alike: the edit is then made directly
// and no operation is created for it.
bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// Bits 16 to 19 and bit 21 of a position. The default position 0x88004 leaves 0x80000 under this
// mask, which is the own-staff value.
constexpr std::int32_t kStaffBits = 0x2F0000;
constexpr std::int32_t kStaffAbove = 0x200000;
constexpr std::int32_t kStaffBelow = 0x10000;
constexpr std::int32_t kOwnStaff = 0x80000;

// The answer lies in the low byte, 1 or 0; the position's staff bits stay in the result above it.
// For 0x88004 the own-staff question gives 0x801 and the staff-above question 0x800, so the answer
// is read from bit 0 and not from the whole number.
int StaffAnswer(std::int32_t nPosition, std::int32_t nStaff)
{
    const std::int32_t nBits = nPosition & kStaffBits;
    return (nBits >> 8) | (nBits == nStaff ? 1 : 0);
}

// The caller's flag that lets a tablature staff show its rests on screen.
constexpr int kShowOnTablature = 8;
// The handle code of a rest's display item and its drag.
constexpr int kRestHandle = 6;

bool IsFermataRect(const ChunkHitRect& rect)
{
    return rect.value == kHitFermataAbove || rect.value == kHitFermataBelow;
}

} // namespace restchunk

CRestChunk::CRestChunk(std::uint32_t id, int nKind, int nDots) : CDurationChunk(EnfTag("rest"), id, nKind, nDots) {}

// The position follows the base class's data. This order has to match WriteBody, or the values
// after it would be read from the wrong place.
void CRestChunk::Read(EnfStreamReader& reader)
{
    CDurationChunk::Read(reader);
    m_nPosition = reader.ReadU32();
}

void CRestChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CDurationChunk::WriteBody(writer, bSelectionOnly);
    writer.WriteU32(m_nPosition);
}

// The hit rectangle and GetRightSpace both build on this width. A kind outside 1 to 9 falls to 2
// quarters, half a note head.
int CRestChunk::GetGlyphWidth() const
{
    switch (m_nKind) {
    case 2:
    case 3:
        return 8;
    case 4:
    case 5:
    case 6:
        return 4;
    case 1:
    case 7:
    case 8:
    case 9:
        return 6;
    default:
        return 2;
    }
}

// Adds the glyph's reach above the position in half spaces, then scales the sum by 256. A rest of
// kind 4 at 0x88004 reaches 0x88007, returned as 0x8800700. The sum is formed in 64 bits because a
// position times 256 can pass the 32-bit range.
std::int32_t CRestChunk::GetTopExtent(bool) const
{
    const std::int64_t p = static_cast<std::int32_t>(m_nPosition);
    int nAbove = 2;
    if (m_nKind == 4)
        nAbove = 3;
    else if (m_nKind == 7 || m_nKind == 8 || m_nKind == 9)
        nAbove = 4;
    return static_cast<std::int32_t>((p + nAbove) * 256);
}

// Here the reach is already in 1/256 half spaces, so it is subtracted after the scaling: 512 is
// two half spaces, 1280 is five. Kind 9 at 0x88004 gives 0x8800400 - 0x500 = 0x87FFF00. Kinds 2
// and 3 end at the position itself.
std::int32_t CRestChunk::GetBottomExtent(bool) const
{
    const std::int64_t p = static_cast<std::int32_t>(m_nPosition);
    int nBelow = 512;
    if (m_nKind == 2 || m_nKind == 3)
        nBelow = 0;
    else if (m_nKind == 6 || m_nKind == 7 || m_nKind == 8)
        nBelow = 768;
    else if (m_nKind == 9)
        nBelow = 1280;
    return static_cast<std::int32_t>(p * 256 - nBelow);
}

// Kinds 1 to 9 lie on consecutive tool ids, so kind 3 gives kToolRestFirst + 2. CanApplyTool
// relies on the same mapping to recognise the rest's own tool.
int CRestChunk::GetKindTool(const ChunkHitRect*)
{
    if (m_nKind >= 1 && m_nKind <= 9)
        return kToolRestFirst + m_nKind - 1;
    return kToolNoteQuarter;
}

int CRestChunk::GetBeamTool(const ChunkHitRect*)
{
    if (m_nDots == 0)
        return 0;
    return m_nDots == 2 ? kToolDoubleAugmentationDot : kToolAugmentationDot;
}

// The sign of m_nFermata tells the side: negative is above, positive is below. With both palette
// states set, the one for above decides.
int CRestChunk::GetPaletteKindTool(std::uint32_t nPaletteState)
{
    if (nPaletteState & kPaletteFermataAbove)
        return m_nFermata < 0 ? kToolFermata : 0;
    if (nPaletteState & kPaletteFermataBelow)
        return m_nFermata > 0 ? kToolFermata : 0;
    return GetKindTool(nullptr);
}

// The first matching branch decides, in the order insert, delete, select. A tool the insert branch
// does not list falls through to the later modes, but a listed one settles the answer even when
// refused: the rest's own kind in insert mode gives false although select is set as well.
bool CRestChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    if (bForce)
        return true;
    const bool bRestTool = nToolId >= kToolRestFirst && nToolId <= kToolRestLast;
    if (nEditFlags & kToolModeInsert) {
        if (bRestTool)
            return nToolId != kToolRestFirst + m_nKind - 1;
        if (nToolId == kToolAugmentationDot || nToolId == kToolDoubleAugmentationDot)
            return m_nDots < kMaxDots;
        if (nToolId == kToolFermata || (nToolId >= kToolTupletFirst && nToolId <= kToolTupletLast)
            || nToolId == kToolTupletOther)
            return true;
    }
    if (nEditFlags & kToolModeDelete) {
        if (nToolId == 0 || bRestTool)
            return true;
        if (nToolId == kToolAugmentationDot || nToolId == kToolDoubleAugmentationDot)
            return m_nDots > 0;
        if (nToolId == kToolFermata)
            return m_nFermata != 0;
    }
    if (nEditFlags & (kToolModeSelect | 0x400 | kToolModeProperties))
        return true;
    // What is left to accept is an insert with tool 0, and that needs the hidden-shown flag too.
    return (nEditFlags & kToolModeInsert) && (nEditFlags & kToolModeHiddenShown) && nToolId == 0;
}

// Fills the result in stages and may return early, so a caller must look at drawn before the other
// fields. A tablature rest leaves the dot and fermata fields at 0.
RestDrawing CRestChunk::GetDrawing(const ChunkHitRect& rect, int nState, int nLineSpacing, bool bPrinting) const
{
    RestDrawing drawing;
    // The fermata is drawn together with the rest's main rectangle; answering for its own
    // rectangle too would draw everything twice.
    if (restchunk::IsFermataRect(rect))
        return drawing;
    if (IsSelected())
        nState |= kDrawSelected;
    if (IsHidden())
        nState |= kDrawHidden;
    const CMeasure* pMeasure = GetMeasure();
    drawing.tablature = pMeasure && pMeasure->IsTablatureStaff();
    drawing.x = rect.left;
    if (drawing.tablature) {
        if (bPrinting || !(nState & restchunk::kShowOnTablature))
            return drawing;
        // A tablature rest takes the hidden state whatever its own setting is, as it can appear on
        // screen but not in print.
        drawing.drawn = true;
        drawing.state = nState | kDrawHidden;
        return drawing;
    }
    drawing.drawn = true;
    drawing.state = nState;
    const std::int32_t nPosition = static_cast<std::int32_t>(m_nPosition);
    if (m_nDots > 0) {
        // On the middle line, 0x88004, one half space up is 0x88005 and three is 0x88007. Both lie
        // between two lines, where a dot stays readable.
        drawing.dotPosition = nPosition + (m_nKind < 7 ? 1 : 3);
        // The distance from the rectangle's right edge. At a line spacing of 16, kinds 1 to 3 get
        // 12, kinds 4 to 6 get 8, kind 7 gets 0, and kinds 8 and 9 get 4. Another kind keeps the
        // full spacing.
        std::int64_t d = nLineSpacing;
        if (m_nKind >= 1 && m_nKind <= 3)
            d = std::int64_t(nLineSpacing) * 3 / 4;
        else if (m_nKind >= 4 && m_nKind <= 6)
            d = std::int64_t(nLineSpacing) * 2 / 4;
        else if (m_nKind == 7)
            d = 0;
        else if (m_nKind == 8 || m_nKind == 9)
            d = nLineSpacing / 4;
        drawing.dotX = static_cast<int>(std::min<std::int64_t>(rect.right + d, INT32_MAX));
    }
    if (m_nFermata != 0) {
        drawing.fermataX = static_cast<int>((std::int64_t(rect.left) + rect.right) / 2);
        // The shifts bring the extents back to half spaces. Kind 4 at 0x88004 spans 0x88002 to
        // 0x88007, which gives 0x88009 above and 0x87FFE below. Both sides are filled in whichever
        // one the fermata is on.
        drawing.fermataTop = (GetTopExtent(false) >> 8) + 2;
        drawing.fermataBottom = (GetBottomExtent(false) >> 8) - 4;
    }
    return drawing;
}

void CRestChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    // Without a row the spacing is 0, and the dots then start right at the rectangle's edge.
    const int nSpacing = rect.row ? rect.row->GetSpacing() : 0;
    const RestDrawing drawing = GetDrawing(rect, nState, nSpacing, context.IsPrinting());
    if (!drawing.drawn)
        return;
    // The colours are pushed after the early return, so the single pop at the end matches on both
    // drawing paths.
    context.PushObjectColors(drawing.state, m_nVoice, 0);
    if (drawing.tablature) {
        context.DrawTabRest(drawing.x, m_nKind, m_nDots, m_nVoice == 0);
    } else {
        context.DrawRest(drawing.x, m_nKind, static_cast<int>(m_nPosition));
        if (m_nDots > 0) {
            const int nDotPosition = drawing.dotPosition;
            context.DrawDots(drawing.dotX, m_nDots, 1, &nDotPosition);
        }
        if (m_nFermata != 0)
            context.DrawArticulations(drawing.fermataX, drawing.fermataTop, drawing.fermataBottom, nullptr, m_nFermata);
    }
    context.PopColors(1);
}

void CRestChunk::BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect)
{
    const CMeasure* pMeasure = GetMeasure();
    // A fermata rectangle is passed over because it belongs to the same rest, which would
    // otherwise get a second handle.
    if ((pMeasure && pMeasure->IsTablatureStaff()) || restchunk::IsFermataRect(rect))
        return;
    const int nIndex = pool.Allocate();
    DisplayItem& item = pool[nIndex];
    item.ownerIndex = rect.index;
    // Scaled by 256, the unit that DragTo shifts back out. The product is clamped because a large
    // position would not fit the item's int.
    const std::int64_t nValue = std::int64_t(static_cast<std::int32_t>(m_nPosition)) * 256;
    item.Assign(static_cast<int>((std::int64_t(rect.left) + rect.right) / 2),
                static_cast<int>(std::clamp<std::int64_t>(nValue, INT32_MIN, INT32_MAX)), 1, this,
                restchunk::kRestHandle);
    list.push_back(nIndex);
}

// The shift drops the fraction, so y = 0x8800480 becomes position 0x88004 and the rest moves in
// whole half spaces. A drag in another mode leaves the rest alone.
void CRestChunk::DragTo(ChunkDragState& drag, int, int y, EditTransaction* pTransaction)
{
    if (drag.mode == restchunk::kRestHandle)
        ChangePosition(pTransaction, y >> 8);
}

void CRestChunk::MoveByHandle(DisplayItem& item, int position, int finePosition, EditTransaction* pTransaction)
{
    DragElementByItem(*this, item, position, finePosition, pTransaction);
}

// Records nothing itself; an edit that has to be undoable goes through ChangePosition. A rest
// outside an event just stores the number.
void CRestChunk::SetPosition(std::int32_t nPosition)
{
    m_nPosition = static_cast<std::uint32_t>(nPosition);
    if (m_pEvent)
        m_pEvent->RelayoutVoices();
}

void CRestChunk::ChangePosition(EditTransaction* pTransaction, std::int32_t nPosition)
{
    if (restchunk::IsRecording(pTransaction))
        pTransaction->Perform(new COpRestBasePitch(this, nPosition));
    else
        SetPosition(nPosition);
}

void CRestChunk::MoveVertically(EditTransaction* pTransaction, int nSteps)
{
    ChangePosition(pTransaction, static_cast<std::int32_t>(m_nPosition) + nSteps);
}

int CRestChunk::IsOnStaffAbove() const
{
    return restchunk::StaffAnswer(static_cast<std::int32_t>(m_nPosition), restchunk::kStaffAbove);
}

int CRestChunk::IsOnStaffBelow() const
{
    return restchunk::StaffAnswer(static_cast<std::int32_t>(m_nPosition), restchunk::kStaffBelow);
}

int CRestChunk::IsOnOwnStaff() const
{
    return restchunk::StaffAnswer(static_cast<std::int32_t>(m_nPosition), restchunk::kOwnStaff);
}

bool CRestChunk::Delete(EditTransaction* pTransaction)
{
    return DeleteAt(pTransaction, nullptr);
}

bool CRestChunk::DeleteAt(EditTransaction* pTransaction, const ChunkHitRect* pRect)
{
    if (pRect && (pRect->value == kHitFermataAbove || pRect->value == kHitFermataBelow)) {
        if (pTransaction)
            pTransaction->Begin(kUndoDeleteArticulation);
        // 0 means no fermata, as the tests of m_nFermata show. The rest itself stays.
        ChangeFlagParameter(pTransaction, 0);
        if (pTransaction)
            pTransaction->End();
        return true;
    }
    if (!restchunk::IsRecording(pTransaction)) {
        Detach(true);
        return true;
    }
    pTransaction->Begin(kUndoDeleteRest);
    // The settings go back to those of a new rest first, so that undoing the
    // deletion restores them on the re-created rest.
    SetDots(pTransaction, 0, false);
    ChangeDisplayVoice(pTransaction, 0);
    ChangeFlagParameter(pTransaction, 0);
    ChangeParameter(pTransaction, kParamFermataTempo, 50);
    ChangeDurationVisibility(pTransaction, false);
    pTransaction->Perform(new COpRestBasePitch(this, kDefaultPosition));
    // The removal comes last because the operations before it need the rest in place. Its result
    // alone is returned, and it is kept in a variable so that End can run first.
    const bool bResult = pTransaction->Perform(new COpStemDel(this));
    pTransaction->End();
    return bResult;
}

void CRestChunk::BuildVoiceHitRects(HitRectPool& pool, int nEventRect, int nSymbolSize, int x, PoolIndexList& list)
{
    const std::int64_t s = static_cast<std::int64_t>(nSymbolSize) * 9;
    const std::int64_t x0 = static_cast<std::int64_t>(m_pEvent ? m_pEvent->GetAbsoluteX() : 0) + x;
    CMeasure* pMeasure = GetMeasure();
    // Grows the event's rectangle to hold the given one. It is looked up by index on each call,
    // since entries are allocated in the pool in between; a negative index means there is no such
    // rectangle.
    auto widen = [&pool, nEventRect](int l, int t, int r, int b) {
        if (nEventRect < 0)
            return;
        ChunkHitRect& event = pool[nEventRect];
        event.left = std::min(event.left, l);
        event.top = std::min(event.top, t);
        event.right = std::max(event.right, r);
        event.bottom = std::max(event.bottom, b);
    };
    if (pMeasure && pMeasure->IsTablatureStaff()) {
        // The measure's base line and line count, as the tablature stems
        // take them.
        const std::int64_t nBase = pMeasure->GetParam(MEASUREPARAM_FIRST_LINE);
        const std::int64_t nLines = pMeasure->GetParam(MEASUREPARAM_LINE_COUNT);
        // The outer lines of the staff, two half spaces per gap: base 0 with 6 lines gives 10 half
        // spaces, so the top is 0x8000A00 and the bottom 0x8000000. Voice 0 then reaches five half
        // spaces further up, the other voices five further down.
        std::int64_t top = ((nBase + 2 * nLines - 2) * 256) | 0x8000000;
        std::int64_t bottom = (nBase * 256) | 0x8000000;
        if (m_nVoice == 0)
            top += 1280;
        else
            bottom -= 1280;
        const int nIndex = pool.Allocate();
        pool[nIndex].Set(this, static_cast<int>(x0 - s / 16), static_cast<int>(bottom), static_cast<int>(x0 + s / 16),
                         static_cast<int>(top), 0);
        widen(pool[nIndex].left, pool[nIndex].top, pool[nIndex].right, pool[nIndex].bottom);
        list.push_back(nIndex);
        return;
    }
    // The width of a note head: symbol size 16 gives s = 144 and u = 18. A glyph width of 8
    // quarters makes a rectangle 36 wide, and a shift of 4 quarters moves it by 18.
    const std::int64_t u = s / 8;
    std::int64_t left = x0 + u * m_nHorizontalShift / 4;
    std::int64_t right = left + u * GetGlyphWidth() / 4;
    // Kind 2 is two note heads wide, so moving it left by one centres it on the event when it is
    // the sole voice and has no shift.
    if (m_nKind == 2 && m_pEvent && m_pEvent->CountVoices(false) == 1) {
        left -= u;
        right -= u;
    }
    const int top = GetTopExtent(false);
    const int bottom = GetBottomExtent(false);
    const int nIndex = pool.Allocate();
    pool[nIndex].Set(this, static_cast<int>(left), bottom, static_cast<int>(right), top, 0);
    widen(pool[nIndex].left, pool[nIndex].top, pool[nIndex].right, pool[nIndex].bottom);
    list.push_back(nIndex);
    // The fermata's rectangle starts two half spaces beyond the rest and is four high; above kind
    // 4 at 0x88004 it runs from 0x8800900 to 0x8800D00. It is not passed to widen, so the event's
    // rectangle does not grow with it.
    if (m_nFermata != 0) {
        const bool bAbove = m_nFermata < 0;
        const int nFermata = pool.Allocate();
        if (bAbove)
            pool[nFermata].Set(this, static_cast<int>(left), top + 512, static_cast<int>(right), top + 1536,
                               kHitFermataAbove);
        else
            pool[nFermata].Set(this, static_cast<int>(left), bottom - 1536, static_cast<int>(right), bottom - 512,
                               kHitFermataBelow);
        list.push_back(nFermata);
    }
}

// The copy starts with its kind alone, and the other settings follow one by one under the same
// transaction, so that they are recorded along with the insertion. When no rest could be made,
// nothing is registered.
void CRestChunk::PasteIntoEvent(CVerticalEventChunk* pEvent, int nVoice, EditTransaction* pTransaction,
                                CPasteAssociationsMap& associations)
{
    CRestChunk* pCopy = InsertRest(pTransaction, pEvent, nVoice, m_nKind);
    if (!pCopy)
        return;
    associations.Register(GetId(), pCopy);
    pCopy->SetDots(pTransaction, m_nDots, false);
    pCopy->ChangeDisplayVoice(pTransaction, m_nDisplayVoice);
    pCopy->ChangeFlagParameter(pTransaction, m_nFermata);
    pCopy->ChangeParameter(pTransaction, kParamFermataTempo, m_nFermataTempo);
    pCopy->ChangePosition(pTransaction, static_cast<std::int32_t>(m_nPosition));
}

// The id is taken before the insertion because both ways of inserting need it and the new rest is
// found again by it. Null comes back without an event, or when the event has no rest under that id
// afterwards.
CRestChunk* InsertRest(EditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nVoice, int nKind)
{
    if (!pEvent)
        return nullptr;
    const std::uint32_t nId = NewChunkId(pTransaction, pEvent->GetMeasure());
    if (restchunk::IsRecording(pTransaction)) {
        pTransaction->Perform(new COpStemIns(pEvent, nVoice, EnfTag("rest"), nKind, nId));
    } else {
        int nSlot = nVoice;
        pEvent->AddNewDurationChunk(nSlot, EnfTag("rest"), nKind, nId);
    }
    return dynamic_cast<CRestChunk*>(pEvent->FindChildById(nId));
}

} // namespace bv
