// The page result's beams, long pedals, slurs, ties and tuplets.
#include "Recognition/PageResult/RecogPageResult.h"

#include "Mac/MacMFC/SettingsServices.h"
#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/LongPedalChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/SlurChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TieChunk.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"

#include <cstdlib>

namespace bv {

namespace {

// Builds the items that span a stretch of music: beams, long pedals, slurs, ties and tuplets. Page
// coordinates are turned into measures and positions through the slot's cursor, and the chunks are
// then created through m_pTransaction, mostly as long chunks anchored at two points. An arc is
// tried as a tie first, by looking for free notes at its ends, and becomes a slur if that fails
// and the caller allows it. The slot must stand on a system and a stave beforehand.
constexpr std::int32_t kArcOwnStaffFlag = 0x8000000;
// The last position before 0x8000, where MeasurePosition puts the end of the bar.
constexpr std::int32_t kMeasureEnd = 0x7FFF;
// Five line spaces below the stave's centre, staff-relative.
constexpr std::int32_t kTupletBelowHeight = 0x87FFA00;

// Every vertical event of the measure other than the event lies after it
// (bAfter) or before it.
bool HasEventBeside(const CVerticalEventChunk* pEvent, bool bAfter)
{
    const CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
    // An event without a measure counts as having a neighbour, which makes AddTie refuse a
    // one-sided tie on it.
    if (!pMeasure)
        return true;
    for (const CMeasureChunk* pChunk : pMeasure->GetChunks()) {
        if (pChunk == pEvent || !pChunk || pChunk->GetTag() != EnfTag("vert"))
            continue;
        // The comparison is strict, so another event at the very same position does not count as
        // beside.
        if (bAfter ? pChunk->GetPosition() > pEvent->GetPosition() : pChunk->GetPosition() < pEvent->GetPosition())
            return true;
    }
    return false;
}

// Gives null if any link from note to bar is missing; the first and last bar tests answer false
// for null, so the tie is then refused.
CSystem* BarOfNote(const CNoteChunk* pNote)
{
    const CVerticalEventChunk* pEvent = pNote ? pNote->GetVerticalEvent() : nullptr;
    const CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
    return pMeasure ? pMeasure->GetSystem() : nullptr;
}

} // namespace

CBeamChunkData* CRecogPageResult::AddBeam(int nSlot, int nStartY, int nEndY)
{
    // The first bar serves just to reach the staff, since the beam is created on the staff and
    // gets no horizontal place here.
    CMeasure* pMeasure = SlotMeasureIn(nSlot, FirstBarOfSlot(nSlot));
    if (!pMeasure || !pMeasure->GetStaff())
        return nullptr;
    CBeamChunkData* pBeam = CBeamChunkData::Create(m_pTransaction.get(), pMeasure->GetStaff());
    if (!pBeam)
        return nullptr;
    pBeam->SetStartPosition(StaveValue(nSlot, nStartY));
    pBeam->SetEndPosition(StaveValue(nSlot, nEndY));
    return pBeam;
}

CLongPedalChunkData* CRecogPageResult::AddLongPedal(int nSlot, const CRect& rect, const std::vector<int>& steps)
{
    // Raw values, without the staff flag, are used so that the height below is a plain difference;
    // the flag is added to the base alone.
    const std::int32_t vt = RawStaveValue(nSlot, rect.top);
    const std::int32_t vb = RawStaveValue(nSlot, rect.bottom);
    std::int32_t nStartOffset = 0;
    std::int32_t nEndOffset = 0;
    CMeasure* pStart = MeasureAt(nSlot, ToUnits(rect.left), nStartOffset);
    CMeasure* pEnd = MeasureAt(nSlot, ToUnits(rect.right), nEndOffset);
    if (!pStart || !pEnd)
        return nullptr;
    CLongPedalChunkData* pData =
        InsertLongPedal(m_pTransaction.get(), kLongPedalKindBracket, pStart, MeasurePosition(pStart, nStartOffset),
                        pEnd, MeasurePosition(pEnd, nEndOffset));
    if (!pData)
        return nullptr;
    pData->SetBasePitch(vb | kArcOwnStaffFlag);
    pData->SetProperty0(vt - vb);
    const PageSystem* pSystem = CurrentSystem(nSlot);
    // The system is known to exist here, as MeasureAt would have given null without it. The first
    // step that finds no bar or measure ends the loop, and the pedal is kept with the steps made
    // so far.
    for (int x : steps) {
        std::int32_t nOffset = 0;
        CSystem* pBar = BarAt(nSlot, ToUnits(x) - ToUnits(pSystem->rect.left), nOffset);
        if (!pBar)
            break;
        CMeasure* pMeasure = SlotMeasureIn(nSlot, pBar);
        if (!pMeasure)
            return pData;
        InsertPedalStep(m_pTransaction.get(), pMeasure, MeasurePosition(pMeasure, nOffset), pData);
    }
    return pData;
}

CSlurChunkData* CRecogPageResult::AddSlur(int nSlot, const RecognisedArc& arc)
{
    const PageStave* pStave = CurrentMeasure(nSlot);
    if (!pStave)
        return nullptr;
    // A quarter of the stave's height. With a stave 40 high it is 10, so the slur's anchors start
    // 10 further left and end 2 further right (10 / 4 in whole numbers) than the arc's ink.
    const int a = (pStave->rect.bottom - pStave->rect.top) / 4;
    const std::int32_t x0 = ToUnits(arc.start.x - a);
    const std::int32_t x1 = ToUnits(arc.end.x + a / 4);
    const std::int32_t xm = ToUnits((arc.curve.left + arc.curve.right) / 2);
    Placement start;
    Placement end;
    if (!Place(nSlot, x0, start) || !Place(nSlot, x1, end))
        return nullptr;
    auto* pSlur = dynamic_cast<CSlurChunkData*>(CreateAnchoredLongChunk(
        m_pTransaction.get(), EnfTag("slu-"), start.measure, start.position, end.measure, end.position));
    if (!pSlur)
        return nullptr;
    const std::int32_t nStartHeight = StaveValue(nSlot, arc.start.y);
    const std::int32_t nEndHeight = StaveValue(nSlot, arc.end.y);
    // The height of the curve's outermost point on the side it bends to, used for both inner
    // control points.
    const std::int32_t F = StaveValue(nSlot, arc.bendsDown ? arc.curve.bottom : arc.curve.top);
    // The end points keep the x they got on creation and take just a height.
    pSlur->SetControlPoint(0, CPoint(pSlur->GetControlPoint(0).x, nStartHeight));
    // The inner points are offsets from their end points, not places: with the curve's middle 300
    // units from the start, the first lies 100 along and as far up or down as the curve reaches
    // from the start's height.
    pSlur->SetControlPoint(1, CPoint((xm - x0) / 3, F - nStartHeight));
    pSlur->SetControlPoint(2, CPoint((x1 - xm) / 3, F - nEndHeight));
    pSlur->SetControlPoint(3, CPoint(pSlur->GetControlPoint(3).x, nEndHeight));
    return pSlur;
}

// Either note may be null, for a tie that crosses to another system; that end is then left unset.
// The chunk is recorded in the transaction first and then fetched back from the staff by its id.
CTieChunkData* CRecogPageResult::MakeTie(CMeasure* pMeasure, CNoteChunk* pFirst, CNoteChunk* pSecond, bool bBelow)
{
    CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    if (!pStaff)
        return nullptr;
    const std::uint32_t nId = NewId();
    if (!RecordLongChunkCreate(m_pTransaction.get(), pStaff, EnfTag("tie-"), nId, 0))
        return nullptr;
    auto* pTie = dynamic_cast<CTieChunkData*>(pStaff->FindLongChunkData(nId));
    if (!pTie)
        return nullptr;
    if (pFirst)
        pTie->SetNote(0, pFirst);
    if (pSecond)
        pTie->SetNote(1, pSecond);
    pTie->SetProperty(kTiePropertyBelow, bBelow ? 1 : 0);
    return pTie;
}

bool CRecogPageResult::AddTie(int nSlot, const RecognisedArc& arc, const std::vector<RecognisedCurve>& competitors)
{
    const PageStave* pStave = CurrentMeasure(nSlot);
    if (!pStave)
        return false;
    const int a = (pStave->rect.bottom - pStave->rect.top) / 4;
    // Ties are flat. With a stave 40 high, ends more than 30 apart in height or an arc more than
    // 50 high are refused.
    if (std::abs(arc.end.y - arc.start.y) > 3 * a || arc.rect.bottom - arc.rect.top > 5 * a)
        return false;
    Placement start;
    Placement end;
    if (!Place(nSlot, ToUnits(arc.start.x), start) || !Place(nSlot, ToUnits(arc.end.x), end))
        return false;

    RecognisedCurve curve;
    curve.first = arc.start;
    curve.second = arc.end;
    curve.bend = arc.bendsDown ? 1 : 0;
    std::int64_t nDistance = 0;
    CNoteChunk* h = start.measure->FindNearestNote(curve, 1, true, nDistance, competitors);
    CNoteChunk* l = end.measure->FindNearestNote(curve, 0, true, nDistance, competitors);
    // A note that already has a tie on this side is dropped rather than replaced; the arc can then
    // pass just as a one-sided tie.
    if (h && h->GetTie(kTieOutgoing))
        h = nullptr;
    if (l && l->GetTie(kTieIncoming))
        l = nullptr;
    // One note was nearest to both ends, so it can serve just one. For a note centred at 110, an
    // arc centred at 90 lies to its left and comes in to it, so the start is dropped; an arc
    // centred at 110 or beyond leaves from it.
    if (h && h == l) {
        const RecogRect& r = h->GetRecogRect();
        if ((arc.rect.left + arc.rect.right) / 2 < (r.rect.left + r.rect.right) / 2)
            h = nullptr;
        else
            l = nullptr;
    }
    if (h && l) {
        if (h->GetPosition() != l->GetPosition())
            return false;
    } else if (h) {
        // Only at the end of a line: the tie goes on in the next system.
        if (HasEventBeside(h->GetVerticalEvent(), true) || !IsLastBarOfSystem(BarOfNote(h)))
            return false;
    } else if (l) {
        // The mirror case: the tie comes in from the system before, so nothing may precede the
        // note and its bar must open a system.
        if (HasEventBeside(l->GetVerticalEvent(), false) || !IsFirstBarOfSystem(BarOfNote(l)))
            return false;
    } else {
        return false;
    }
    return MakeTie(start.measure, h, l, arc.bendsDown) != nullptr;
}

// The order matters, as a slur would accept nearly any arc that can be placed. nCode is written on
// success alone, so callers must not read it after false.
bool CRecogPageResult::AddTieOrSlur(int nSlot, const RecognisedArc& arc, bool bSlurAllowed, int& nCode,
                                    const std::vector<RecognisedCurve>& competitors)
{
    if (AddTie(nSlot, arc, competitors)) {
        nCode = kItemTie;
        return true;
    }
    if (!bSlurAllowed || !AddSlur(nSlot, arc))
        return false;
    nCode = kItemSlur;
    return true;
}

CTupletChunkData* CRecogPageResult::AddTuplet(int nSlot, const CRect& rect, int nNumber)
{
    if (nNumber != 3 && GetAppSettingBool(kSettingTripletsOnly))
        return nullptr;
    Placement start;
    Placement end;
    if (!Place(nSlot, ToUnits(rect.left), start) || !Place(nSlot, ToUnits(rect.right), end))
        return nullptr;
    CMeasure* pStart = start.measure;
    CMeasure* pEnd = end.measure;
    std::int32_t o = start.position;
    std::int32_t t = end.position;
    // The larger part is found by comparing what is left of the first measure with what is used of
    // the last. From 0x6000, 0x2000 is left: an end at 0x1000 keeps the first measure, one at
    // 0x3000 moves to the last. A tie goes to the last.
    if (pStart != pEnd) {
        // Across a barline: into the measure holding the larger part.
        if (t < 0x8000 - o) {
            pEnd = pStart;
            t = kMeasureEnd;
        } else {
            pStart = pEnd;
            o = 1;
        }
    }
    // Each end snaps to a nearby event and then steps one unit outward, so that the event falls
    // inside: events at 8192 and 24576 give a span from 8191 to 24577. Without an event nearby the
    // end stays where it was.
    if (const CMeasureChunk* pNear = pStart->FindVerticalEventNear(o, 0))
        o = pNear->GetPosition() - 1;
    if (const CMeasureChunk* pNear = pEnd->FindVerticalEventNear(t, -1))
        t = pNear->GetPosition() + 1;
    auto* pTuplet = dynamic_cast<CTupletChunkData*>(
        CreateAnchoredLongChunk(m_pTransaction.get(), EnfTag("tup-"), pStart, o, pEnd, t));
    if (!pTuplet)
        return nullptr;
    pTuplet->SetStandardRatio(nNumber);
    if (rect.bottom < rect.top) {
        pTuplet->SetParam(0, kTupletBelowHeight);
        pTuplet->SetParam(1, kTupletBelowHeight);
    }
    return pTuplet;
}

} // namespace bv
