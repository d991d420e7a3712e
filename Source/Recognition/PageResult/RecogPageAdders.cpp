// The page result's adders of single-position symbols: clefs, key and time
// signatures, dynamics, pedal marks, tempo words, jumps, endings, measure
// repeats and multi-measure rests.
#include "Recognition/PageResult/RecogPageResult.h"

#include "Score/Chunks/Chunk.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/PedalChunks.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"

#include <algorithm>

namespace bv {

namespace {

// Turns recognised symbols, given as page rectangles, into chunks on measures, jump and ending
// marks on barlines, or settings of whole bars. The slot's cursor must already stand on a system,
// and on a stave for whatever goes through Place, which finds the bar, the measure and the
// position in it. Time signatures and multi-measure rests belong to the whole bar and go to BarAt
// directly. Clefs, keys and time signatures may widen a measure's leading width, from which
// MeasurePosition counts, so the order of adding affects the positions of what is placed later.
constexpr std::int32_t kOwnStaffFlag = 0x8000000;
// Travels in nKind on top of the clef's kind; AddClef strips it before the kind is applied.
constexpr int kClefChangeBit = 0x80;
constexpr int kJumpCoda = 8;
constexpr int kJumpCodaTo = 9;

} // namespace

// Takes x in score units from the page's left edge; BarAt wants it from the system's left edge,
// hence the subtraction. On false the placement may be half filled, so callers must not use it.
bool CRecogPageResult::Place(int nSlot, std::int32_t x, Placement& place) const
{
    const PageSystem* pSystem = CurrentSystem(nSlot);
    if (!pSystem)
        return false;
    place.bar = BarAt(nSlot, x - ToUnits(pSystem->rect.left), place.offset);
    // A null bar passes through here and gives a null measure, so one test below covers both.
    place.measure = SlotMeasureIn(nSlot, place.bar);
    if (!place.bar || !place.measure)
        return false;
    place.position = MeasurePosition(place.measure, place.offset);
    return true;
}

// Without a current stave a fixed value stands in, so the result is usable even then. The flag is
// set in both cases.
std::int32_t CRecogPageResult::StaveValue(int nSlot, int y) const
{
    const PageStave* pStave = CurrentMeasure(nSlot);
    return (pStave ? pStave->StaffPositionValue(y) : 0x800400) | kOwnStaffFlag;
}

// The bar's nominal width is halved: in a bar 1000 wide, offset 499 gives the begin barline and
// 500 the end barline. Needs a placement that Place has filled, as the bar is used without a test.
CBarlineChunk* CRecogPageResult::BarlineNear(const Placement& place) const
{
    return place.offset < place.bar->GetNominalWidth() / 2 ? place.bar->GetBeginBarline()
                                                            : place.bar->GetEndBarline();
}

void CRecogPageResult::AddClef(int nSlot, const CRect& rect, int nKind)
{
    Placement place;
    const std::int32_t nLeft = ToUnits(rect.left);
    if (!Place(nSlot, nLeft, place))
        return;
    // 0x4000 is half of the 0x8000 that MeasurePosition spans, so on such a staff a clef right of
    // the middle counts as a change even if the caller did not say so.
    if (place.measure->IsOssiaStaff() && place.position > 0x4000)
        nKind |= kClefChangeBit;
    auto* pClef = new CClefChunk(NewId());
    pClef->ApplyKind(nKind & ~kClefChangeBit);
    if (nKind & kClefChangeBit) {
        // A clef change keeps its place among the notes and leaves the leading width alone.
        pClef->StorePosition(place.position);
    } else {
        pClef->StorePosition(0);
        const std::int32_t nWidth = ToUnits(rect.right) - nLeft;
        // A clef at the head of the measure sits at position 0 and pushes the music right instead.
        // The maximum keeps room already claimed by a wider sign, such as a key signature.
        place.measure->SetLeadingWidth(std::max(place.measure->GetLeadingWidth(), place.offset + nWidth));
    }
    pClef->SetMeasure(place.measure);
}

void CRecogPageResult::AddKeySignature(int nSlot, const CRect& rect, int nAccidental, int nCount)
{
    Placement place;
    // The centre picks the bar, so a signature whose left edge touches the barline before it still
    // lands in its own bar.
    const std::int32_t nCentre = (ToUnits(rect.left) + ToUnits(rect.right)) / 2;
    if (!Place(nSlot, nCentre, place))
        return;
    auto* pKey = new CKeySignatureChunk(NewId());
    pKey->SetKey(nCount, nAccidental, false);
    // The measure leaves the key it took over from the bar before.
    if (CKeySignatureChunk* pOld = place.measure->GetKeySignatureChunk())
        pOld->RemoveMeasure(place.measure, false, nullptr);
    pKey->AddMeasure(place.measure);
    // The offset was taken at the centre, so half the width is added to reach the right edge: a
    // key from 100 to 140 with its centre at offset 120 needs a leading width of 140.
    const std::int32_t nRightOffset = place.offset + (ToUnits(rect.right) - nCentre);
    place.measure->SetLeadingWidth(std::max(place.measure->GetLeadingWidth(), nRightOffset));
}

CTimeSignatureChunk* CRecogPageResult::AddTimeSignature(int nSlot, const CRect& rect, int nFirst, int nSecond)
{
    const PageSystem* pSystem = CurrentSystem(nSlot);
    if (!pSystem || pSystem->staves.empty())
        return nullptr;
    std::int32_t nOffset = 0;
    CSystem* pBar = BarAt(nSlot, ToUnits(rect.right - pSystem->rect.left), nOffset);
    if (!pBar)
        return nullptr;
    // A time signature at the end of the line announces the next one.
    const PageRect16& first = pSystem->staves.front()->rect;
    // The margin is a quarter of the first stave's height. With staves 40 high and the system
    // ending at 1000, a signature ending at 995 is refused (1000 < 1005) and one ending at 990 is
    // taken.
    if (pSystem->rect.right < rect.right + (first.bottom - first.top) / 4)
        return nullptr;
    auto* pTime = new CTimeSignatureChunk(NewId());
    // With no first number, the second takes the first argument's place and 0 goes in as the
    // other.
    if (nFirst != 0)
        pTime->SetSignature(nFirst, nSecond, true);
    else
        pTime->SetSignature(nSecond, 0, true);
    pTime->AddSystem(pBar, true);
    // The signature holds for the whole bar, so the measures of all its staves make room, not just
    // the slot's.
    for (int i = 0; i < pBar->GetMeasureCount(); ++i) {
        CMeasure* pMeasure = pBar->GetMeasure(i);
        if (!pMeasure)
            continue;
        // Must come before the next line, which may overwrite the width being saved here.
        pMeasure->SetLeadingWidthBeforeTime(pMeasure->GetLeadingWidth());
        pMeasure->SetLeadingWidth(std::max(pMeasure->GetLeadingWidth(), nOffset));
    }
    return pTime;
}

CDynaSymbolChunk* CRecogPageResult::AddDynamic(int nSlot, const CRect& rect, int nKind)
{
    Placement place;
    if (!Place(nSlot, ToUnits(rect.left), place))
        return nullptr;
    auto* pDynamic = new CDynaSymbolChunk(NewId(), nKind);
    pDynamic->StorePosition(place.position);
    pDynamic->SetMeasure(place.measure);
    // Height is taken at the middle of the sign; AddTempo takes the bottom edge instead.
    pDynamic->StorePitch(StaveValue(nSlot, (rect.top + rect.bottom) / 2));
    return pDynamic;
}

CPedalChunk* CRecogPageResult::AddPedal(int nSlot, const CRect& rect, int nPress)
{
    Placement place;
    if (!Place(nSlot, ToUnits(rect.left), place))
        return nullptr;
    auto* pPedal = new CPedalChunk(NewId(), nPress);
    pPedal->StorePosition(place.position);
    pPedal->SetMeasure(place.measure);
    pPedal->StorePitch(StaveValue(nSlot, (rect.top + rect.bottom) / 2));
    return pPedal;
}

CTempoSymbolChunk* CRecogPageResult::AddTempo(int nSlot, const CRect& rect, int nKind)
{
    Placement place;
    if (!Place(nSlot, ToUnits(rect.left), place))
        return nullptr;
    auto* pTempo = new CTempoSymbolChunk(NewId(), nKind);
    pTempo->StorePosition(place.position);
    pTempo->SetMeasure(place.measure);
    pTempo->StorePitch(StaveValue(nSlot, rect.bottom));
    return pTempo;
}

CJumpChunk* CRecogPageResult::AddJump(int nSlot, const CRect& rect, int nKind)
{
    Placement place;
    if (!Place(nSlot, (ToUnits(rect.left) + ToUnits(rect.right)) / 2, place))
        return nullptr;
    CBarlineChunk* pBarline = BarlineNear(place);
    if (!pBarline)
        return nullptr;
    // Kinds 8 and 9 do not share a barline, and 9 wins whichever comes first: a later 8 is dropped
    // here, and a later 9 converts the 8 below and returns that existing chunk.
    if (nKind == kJumpCoda && pBarline->HasJumpSymbol(kJumpCodaTo))
        return nullptr;
    if (nKind == kJumpCodaTo) {
        if (CJumpChunk* pCoda = pBarline->FindJumpSymbolOfKind(kJumpCoda)) {
            pCoda->ApplyKind(kJumpCodaTo);
            return pCoda;
        }
    }
    // A null result also means the barline already has this kind, not just that placing failed.
    if (pBarline->HasJumpSymbol(nKind))
        return nullptr;
    auto* pJump = new CJumpChunk(NewId(), nKind);
    pJump->AttachToBarline(pBarline);
    return pJump;
}

// The two ends are handled apart, so an ending that spans several bars marks two barlines, and a
// failure at one end does not stop the other.
void CRecogPageResult::AddEnding(int nSlot, const CRect& rect, bool bHasStart, bool bHasEnd, int nNumber)
{
    if (bHasStart) {
        Placement place;
        if (Place(nSlot, ToUnits(rect.left), place)) {
            if (CBarlineChunk* pBarline = BarlineNear(place)) {
                // Only the low byte counts, and 0 becomes 255, so an ending whose number was not
                // read is still marked.
                const std::uint32_t nEnding = static_cast<std::uint32_t>(nNumber) & 0xFF;
                pBarline->ChangeAltRepeatNumber(nullptr, nEnding != 0 ? nEnding : 255);
            }
        }
    }
    if (bHasEnd) {
        Placement place;
        if (Place(nSlot, ToUnits(rect.right), place)) {
            if (CBarlineChunk* pBarline = BarlineNear(place))
                pBarline->ChangeAltRepeatEnd(nullptr, true);
        }
    }
}

void CRecogPageResult::AddMeasureRepeat(int nSlot, const CRect& rect, bool bOnlyIfEmpty)
{
    Placement place;
    if (!Place(nSlot, (ToUnits(rect.left) + ToUnits(rect.right)) / 2, place))
        return;
    // Lets a caller with a doubtful sign avoid marking a measure that already holds chunks.
    if (bOnlyIfEmpty && !place.measure->GetChunks().empty())
        return;
    place.measure->SetRepeatLast(true);
}

void CRecogPageResult::AddMultiMeasureRest(int nSlot, const CRect& rect, int nBars)
{
    const PageSystem* pSystem = CurrentSystem(nSlot);
    if (!pSystem)
        return;
    std::int32_t nOffset = 0;
    const std::int32_t nCentre = (ToUnits(rect.left) + ToUnits(rect.right)) / 2;
    // The offset is required by BarAt but not used. No measure is looked up, so the slot needs a
    // system but no current stave.
    if (CSystem* pBar = BarAt(nSlot, nCentre - ToUnits(pSystem->rect.left), nOffset))
        pBar->SetMultiRest(nBars);
}

} // namespace bv
