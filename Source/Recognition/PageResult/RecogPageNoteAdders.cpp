// The page result's adders of rests, stems with their note heads, grace
// notes and arpeggios.
#include "Recognition/PageResult/RecogPageResult.h"

#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace {

constexpr std::int32_t kOwnStaffWord = 0x80000;
constexpr std::int32_t kStaffAboveWord = 0x200000;
constexpr std::int32_t kStaffBelowWord = 0x10000;
// Added to a note position to get the staff position word: 132 + 32640 = 32772, which is 0x8004,
// the middle line.
constexpr std::int32_t kPositionBase = 32640;
// The middle value 0x800400 of StaffPositionValue without its low eight bits. One step is half a
// line space.
constexpr std::int32_t kMiddleLine = 0x8004;
constexpr int kGraceKind = 2;
constexpr int kGraceStemKind = 5;
// Half spaces a rest may lie outside the stave.
constexpr std::int32_t kRestReach = 20;

// AddNote stores an accidental only if it is one of these values; any other is stored as 0.
bool IsKeptAccidental(int nAccidental)
{
    switch (nAccidental) {
    case 8:
    case 32:
    case 48:
    case 128:
    case 192:
        return true;
    default:
        return false;
    }
}

} // namespace

// Stave value of a y with its low eight bits kept: 256 units make half a line space, and larger
// values lie higher. Without a current stave each y gives the middle line, so a height taken as
// the difference of two values is then 0.
std::int32_t CRecogPageResult::RawStaveValue(int nSlot, int y) const
{
    const PageStave* pStave = CurrentMeasure(nSlot);
    return pStave ? pStave->StaffPositionValue(y) : 0x800400;
}

CRestChunk* CRecogPageResult::AddRest(int nSlot, int x, int nKind, int nDots, const CRect& rect)
{
    Placement place;
    if (!Place(nSlot, ToUnits(x), place))
        return nullptr;
    // Kinds up to 3 are placed by the bottom edge of the rectangle, the others by its centre.
    const int y = nKind <= 3 ? rect.bottom : (rect.top + rect.bottom) / 2;
    // Rounds to whole steps, going up from 137/256 of a step: 0x800488 gives 0x8004 and 0x800489
    // gives 0x8005.
    std::int32_t e = (RawStaveValue(nSlot, y) + 119) >> 8;
    // A rest within one step of the middle line is put exactly on it, so 0x8003 and 0x8005 both
    // become 0x8004.
    if (e >= kMiddleLine - 1 && e <= kMiddleLine + 1)
        e = kMiddleLine;
    const std::int32_t n = place.measure->GetParam(MEASUREPARAM_LINE_COUNT);
    const std::int32_t f = place.measure->GetParam(MEASUREPARAM_FIRST_LINE);
    // With first line f and n lines the last line lies at f + 2 * (n - 1). For five lines the
    // accepted range is f - 20 to f + 28. The test comes before the event is inserted, so a
    // rejected rest leaves nothing in the measure.
    if (e - 2 * n - f + 2 > kRestReach || f - e > kRestReach)
        return nullptr;

    CVerticalEventChunk* pEvent =
        InsertVerticalEvent(m_pTransaction.get(), place.measure, std::max(place.position, 0));
    if (!pEvent)
        return nullptr;
    // The rest belongs to this method until SetVerticalEvent succeeds, so a failure has to delete
    // it here.
    auto* pRest = new CRestChunk(NewId(), nKind, nDots);
    if (!pRest->SetVerticalEvent(pEvent)) {
        delete pRest;
        return nullptr;
    }
    std::int32_t p = e;
    // Outside 0x8002 to 0x8006 these kinds move one step further from the middle: 0x8001 becomes
    // 0x8000 and 0x8007 becomes 0x8008. Positions inside that range stay as they are.
    if (nKind > 3) {
        const std::int32_t l = e < 0x8002 ? e - 1 : e;
        p = l > 0x8006 ? l + 1 : l;
    }
    pRest->SetPosition(p | kOwnStaffWord);
    pRest->SetRecogRect(RecogRect(rect, m_nPageNumber));
    return pRest;
}

CStemChunk* CRecogPageResult::AddStem(int nSlot, int x, int nKind, int nDots, bool bUp, CBeamChunkData* pBeam)
{
    Placement place;
    if (!Place(nSlot, ToUnits(x), place))
        return nullptr;
    // The event is looked up from the offset moved by one unit, back for an upward stem and
    // forward for a downward one, and not from place.position. At the start of a measure the
    // result could drop below zero, hence the lower limit.
    const std::int32_t nPosition = std::max(MeasurePosition(place.measure, place.offset + (bUp ? 0 : 2) - 1), 0);
    CVerticalEventChunk* pEvent = InsertVerticalEvent(m_pTransaction.get(), place.measure, nPosition);
    if (!pEvent)
        return nullptr;
    auto* pStem = new CStemChunk(NewId(), nKind, nDots);
    if (!pStem->SetVerticalEvent(pEvent)) {
        delete pStem;
        return nullptr;
    }
    // AddNote hangs its heads on this stem, so AddStem has to come before them. It is set only
    // after the stem has its event, so a stem deleted above does not become the current one.
    m_pCurrentStem = pStem;
    if (pBeam)
        pBeam->AddStem(pStem);
    return pStem;
}

CNoteChunk* CRecogPageResult::AddNote(int nPosition, int nAccidental, int nStaffOffset, const CRect& rect)
{
    if (!m_pCurrentStem)
        return nullptr;
    // The sign alone counts: negative is the stave above, positive the stave below, zero the
    // stem's own.
    const std::int32_t nStaffWord = nStaffOffset < 0 ? kStaffAboveWord : nStaffOffset > 0 ? kStaffBelowWord
                                                                                        : kOwnStaffWord;
    // The position fills the low 16 bits and the staff choice a bit above them, so position 132 on
    // the own staff gives 0x88004.
    const auto nWord = static_cast<std::uint32_t>((nPosition + kPositionBase) | nStaffWord);
    auto* pNote = new CNoteChunk(NewId(), nWord, IsKeptAccidental(nAccidental) ? nAccidental : 0);
    if (!pNote->MoveToStem(m_pCurrentStem)) {
        delete pNote;
        return nullptr;
    }
    pNote->SetRecogRect(RecogRect(rect, m_nPageNumber));
    return pNote;
}

// Takes the stem's length from the rectangle's height in stave units and its direction from the
// sign, positive for up. A rectangle seven steps high gives about 1792 for an upward stem and
// -1792 for a downward one.
void CRecogPageResult::SetStemLength(int nSlot, CStemChunk* pStem, bool bUp, const CRect& rect)
{
    if (!pStem)
        return;
    const std::int32_t d = std::abs(RawStaveValue(nSlot, rect.top) - RawStaveValue(nSlot, rect.bottom));
    pStem->ApplyHeight(bUp ? d : -d);
}

// Builds event, stem and one head in a single call. It leaves m_pCurrentStem alone, so later
// AddNote calls still go to the stem of the last AddStem and not to the grace note.
CStemChunk* CRecogPageResult::AddGraceNote(int nSlot, int x, int nPosition)
{
    Placement place;
    if (!Place(nSlot, ToUnits(x), place))
        return nullptr;
    CVerticalEventChunk* pEvent = InsertVerticalEvent(m_pTransaction.get(), place.measure, place.position);
    if (!pEvent)
        return nullptr;
    pEvent->SetGraceKind(kGraceKind);
    auto* pStem = new CStemChunk(NewId(), kGraceStemKind, 0);
    pStem->SetVoice(0);
    if (!pStem->SetVerticalEvent(pEvent)) {
        delete pStem;
        return nullptr;
    }
    // Halves the length the stem reports once it has its event, so this has to follow
    // SetVerticalEvent.
    pStem->ApplyHeight(pStem->GetStemLength() / 2);
    auto* pNote = new CNoteChunk(NewId(), static_cast<std::uint32_t>((nPosition + kPositionBase) | kOwnStaffWord), 0);
    // A head that cannot be attached is deleted, yet the stem is still returned: a non-null result
    // does not prove that there is a head.
    if (!pNote->MoveToStem(pStem))
        delete pNote;
    return pStem;
}

// Adds the arpeggio to an event the caller already has, with its range read from the rectangle's
// top and bottom in whole steps. The steps are cut off, not rounded as in AddRest. Given a
// previous arpeggio, that one is connected to the new one.
CArpeggioChunk* CRecogPageResult::AddArpeggio(int nSlot, CVerticalEventChunk* pEvent, const CRect& rect,
                                              CArpeggioChunk* pPrevious)
{
    if (!pEvent)
        return nullptr;
    auto* pArpeggio = new CArpeggioChunk(NewId(), 0);
    pArpeggio->SetVerticalEvent(pEvent);
    pArpeggio->SetPitchRange((RawStaveValue(nSlot, rect.top) >> 8) | kOwnStaffWord,
                             (RawStaveValue(nSlot, rect.bottom) >> 8) | kOwnStaffWord);
    if (pPrevious)
        pPrevious->ConnectTo(pArpeggio, true);
    return pArpeggio;
}

} // namespace bv
