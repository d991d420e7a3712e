// Recognised tablature staves under a notation staff take the rhythm of the
// staff above (voices, durations, beams and tuplets) where their chords
// match in most measures. Made directly: nothing of it is recorded.
#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/ChordRecord.h"
#include "Score/Model/Measure.h"
#include "Score/Model/MeasureStemSeam.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <algorithm>
#include <map>
#include <vector>

namespace bv {

namespace tabpairing {

// A tablature note leaves its stem only for a partner in this slot; in the other slots the two
// voices must already agree.
constexpr int kPartnerVoice = 1;

using MeasureRecords = ChordRecordList;

int PitchClass(int nKey)
{
    return ((nKey % 12) + 12) % 12;
}

// A tablature event A against an event B of the staff above; a match links
// them.
bool ChordMatch(ChordRecord& a, ChordRecord& b)
{
    // An event pairs at most once. This also stops the backward walk of MeasureAgrees when it runs
    // into events the forward walk has linked.
    if (a.partner || b.partner)
        return false;
    const int na = static_cast<int>(a.keys.size());
    const int nb = static_cast<int>(b.keys.size());
    bool bMatch = false;
    // With one or two keys on both sides a single shared pitch class at either end is enough,
    // octaves ignored: 40 and 47 against 59 match, since 47 and 59 both give 11.
    if (na > 0 && na <= 2 && nb > 0 && nb <= 2) {
        const int aLow = PitchClass(a.keys.front());
        const int aHigh = PitchClass(a.keys.back());
        const int bLow = PitchClass(b.keys.front());
        const int bHigh = PitchClass(b.keys.back());
        bMatch = aLow == bLow || aHigh == bHigh || aLow == bHigh || aHigh == bLow;
    } else if (na == nb) {
        // Other chords need the same number of keys and are compared index by index, with a third,
        // rounded down, allowed to differ: one of 3 to 5, two of 6. Two events without keys match
        // as well.
        int nDifferent = 0;
        for (int i = 0; i < na; ++i)
            nDifferent += PitchClass(a.keys[static_cast<std::size_t>(i)]) !=
                                  PitchClass(b.keys[static_cast<std::size_t>(i)])
                              ? 1
                              : 0;
        bMatch = nDifferent <= na / 3;
    }
    if (bMatch) {
        a.partner = &b;
        b.partner = &a;
    }
    return bMatch;
}

// Whether the two event lists of one measure agree.
bool MeasureAgrees(MeasureRecords& tab, MeasureRecords& above)
{
    const int nTab = static_cast<int>(tab.size());
    const int nAbove = static_cast<int>(above.size());
    const int n = std::min(nTab, nAbove);
    // j counts the pairs, i and k walk the two lists. One mismatch is forgiven, and only when the
    // lengths differ, by skipping an event of the longer list: with 5 tablature events against 4,
    // a mismatch at i = 1 tries i = 2 against the same k.
    int j = 0;
    int i = 0;
    int k = 0;
    int nMismatches = 0;
    while (i < nTab && k < nAbove && j < n) {
        if (ChordMatch(tab[static_cast<std::size_t>(i)], above[static_cast<std::size_t>(k)])) {
            ++j;
            ++i;
            ++k;
            continue;
        }
        if (++nMismatches >= 2 || nTab == nAbove)
            break;
        if (nTab > nAbove)
            ++i;
        else
            ++k;
    }
    // Two or more events of the shorter list are still unpaired: pairs from the end backwards
    // until the first failure, so a differing stretch in the middle does not lose the matches
    // after it.
    if (j < n - 1) {
        for (int bi = nTab - 1, bk = nAbove - 1; bi >= 0 && bk >= 0 && j < n; --bi, --bk) {
            if (!ChordMatch(tab[static_cast<std::size_t>(bi)], above[static_cast<std::size_t>(bk)]))
                break;
            ++j;
        }
    }
    // Up to two events of the shorter list may stay unpaired, but at least half, rounded down,
    // must pair: 4 need 2, 6 need 4. With one event or none the measure agrees even without a
    // pair.
    return j >= n - 2 && j >= n / 2;
}

// The beams and tuplets made on the tablature staff for the partner's, by
// the partner element's id.
struct ElementMaps
{
    std::map<std::uint32_t, CBeamChunkData*> beams;
    std::map<std::uint32_t, CTupletChunkData*> tuplets;
};

int SlotOf(const CVerticalEventChunk* pEvent, const CDurationChunk* pChunk)
{
    for (int v = 0; v < kVoiceSlots; ++v) {
        if (pEvent->GetVoiceChunk(v) == pChunk)
            return v;
    }
    return -1;
}

// The tablature note goes to voice 1 where its partner is.
void FollowPartnerVoice(CVerticalEventChunk* pEvent, CNoteBaseChunk* pTab, const CDurationChunk* pPartnerStem)
{
    // A stem with at most one pitch moves as a whole when voice 1 is free, and a note already on
    // voice 1's stem stays. Otherwise the note alone changes to that stem, which is first made
    // with the partner's duration kind if there is none.
    CDurationChunk* pStem = pTab->GetStem();
    if (!pStem)
        return;
    CDurationChunk* pVoiceOne = pEvent->GetVoiceChunk(kPartnerVoice);
    std::vector<int> pitches;
    pStem->CollectNotePitches(pitches);
    const bool bAlone = pitches.size() <= 1;
    if (!pVoiceOne && bAlone) {
        const int nSlot = SlotOf(pEvent, pStem);
        if (nSlot >= 0)
            pEvent->MoveVoice(pStem, kPartnerVoice, nSlot);
        return;
    }
    if (pVoiceOne == pStem)
        return;
    if (!pVoiceOne) {
        IMeasureStemServices* pServices = GetMeasureStemServices();
        pVoiceOne = pServices ? pServices->EnsureStem(nullptr, pEvent, kPartnerVoice,
                                                      pPartnerStem->GetDurationKind(), true)
                              : nullptr;
        if (!pVoiceOne)
            return;
    }
    pTab->ChangeStem(nullptr, pVoiceOne);
    if (!pStem->HasContent())
        pStem->Delete(nullptr);
}

void TakeBeam(CStaff* pTabStaff, CDurationChunk* pTabStem, const CDurationChunk* pPartnerStem, ElementMaps& maps)
{
    const CLongChunkData* pBeam = pPartnerStem->GetBeam();
    if (!pBeam || pTabStem->GetBeam())
        return;
    // The lookup adds an empty entry for a new partner beam and Create fills it; later stems with
    // the same beam id join it. If Create gives nothing, the entry stays null and the next stem
    // tries again.
    CBeamChunkData*& pTabBeam = maps.beams[pBeam->GetId()];
    if (!pTabBeam)
        pTabBeam = CBeamChunkData::Create(nullptr, pTabStaff);
    if (pTabBeam)
        pTabBeam->AddMember(nullptr, pTabStem);
}

void TakeTuplets(CDurationChunk* pTabStem, const CDurationChunk* pPartnerStem, ElementMaps& maps)
{
    CVerticalEventChunk* pEvent = pTabStem->GetVerticalEvent();
    CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
    if (!pMeasure)
        return;
    const std::int32_t nPosition = pEvent->GetPosition();
    for (int i = 0; const ITupletRatio* pRatio = pPartnerStem->GetTuplet(i); ++i) {
        const auto* pPartnerTuplet = dynamic_cast<const CTupletChunkData*>(pRatio);
        if (!pPartnerTuplet)
            continue;
        CTupletChunkData*& pTuplet = maps.tuplets[pPartnerTuplet->GetId()];
        if (pTuplet) {
            // A tuplet made for an earlier event grows to take in this one: made at position 100
            // it spans 99 to 101, and an event at 160 in that measure moves its end to 161.
            // Anchors in another measure are left alone.
            CLongChunkEnd* pBegin = pTuplet->GetBeginAnchor();
            CLongChunkEnd* pEnd = pTuplet->GetEndAnchor();
            if (pBegin && pBegin->GetMeasure() == pMeasure && pBegin->GetPosition() > nPosition)
                pBegin->SetPosition(nullptr, nPosition - 1);
            if (pEnd && pEnd->GetMeasure() == pMeasure && pEnd->GetPosition() < nPosition)
                pEnd->SetPosition(nullptr, nPosition + 1);
            pTuplet->RebuildPieces();
            continue;
        }
        pTuplet = dynamic_cast<CTupletChunkData*>(
            CreateAnchoredLongChunk(nullptr, EnfTag("tup-"), pMeasure, nPosition - 1, pMeasure, nPosition + 1));
        if (!pTuplet)
            continue;
        CString strText;
        pPartnerTuplet->GetText(strText);
        pTuplet->SetRatio(pPartnerTuplet->GetActualCount(), pPartnerTuplet->GetNormalCount(), strText);
        pTuplet->SetVoice(pPartnerTuplet->GetVoice());
    }
}

void TransferEvent(CStaff* pTabStaff, ChordRecord& tab, ElementMaps& maps)
{
    const ChordRecord* pPartner = tab.partner;
    const std::size_t nPairs = std::min(tab.groups.size(), pPartner->groups.size());
    for (std::size_t g = 0; g < nPairs; ++g) {
        CNoteBaseChunk* pTab = tab.groups[g].front();
        const CNoteBaseChunk* pQ = pPartner->groups[g].front();
        const CDurationChunk* pQStem = pQ->GetStem();
        if (!pQStem)
            continue;
        if (pQStem->GetVoice() == kPartnerVoice)
            FollowPartnerVoice(tab.event, pTab, pQStem);
        // Read again because FollowPartnerVoice may have put the note on another stem and deleted
        // the old one. If the voices still differ, the rhythm is not taken.
        CDurationChunk* pTStem = pTab->GetStem();
        if (!pTStem || pTStem->GetVoice() != pQStem->GetVoice())
            continue;
        pTStem->SetDurationKind(pQStem->GetDurationKind());
        pTStem->SetDotCount(pQStem->GetDots());
        TakeBeam(pTabStaff, pTStem, pQStem, maps);
        TakeTuplets(pTStem, pQStem, maps);
    }
}

void PairStaves(CStaff* pAbove, CStaff* pTab)
{
    // The records link to each other by address, so both lists have to stay alive and unchanged
    // until the transfers are done.
    std::vector<MeasureRecords> tabRecords;
    std::vector<MeasureRecords> aboveRecords;
    pTab->CollectVerticalEvents(tabRecords);
    pAbove->CollectVerticalEvents(aboveRecords);
    const std::size_t nMeasures = std::min(tabRecords.size(), aboveRecords.size());
    int nAgreeing = 0;
    for (std::size_t k = 0; k < nMeasures; ++k)
        nAgreeing += MeasureAgrees(tabRecords[k], aboveRecords[k]) ? 1 : 0;
    // More than half of the tablature staff's measures must agree, counting also those beyond the
    // end of the staff above: 3 of 5, and also 3 of 4.
    if (nAgreeing <= static_cast<int>(tabRecords.size()) / 2)
        return;
    // Shared by all measures, so stems whose partners belong to one beam or tuplet end up in one
    // element even across measures.
    ElementMaps maps;
    for (std::size_t k = 0; k < nMeasures; ++k) {
        MeasureRecords& events = tabRecords[k];
        const int nPaired = static_cast<int>(
            std::count_if(events.begin(), events.end(), [](const ChordRecord& r) { return r.partner != nullptr; }));
        // Counted against all tablature events, not the shorter list: a measure with more than two
        // unpaired events keeps its own rhythm, whatever MeasureAgrees answered.
        if (nPaired < static_cast<int>(events.size()) - 2)
            continue;
        for (ChordRecord& record : events) {
            if (record.partner && !record.groups.empty() && !record.partner->groups.empty())
                TransferEvent(pTab, record, maps);
        }
    }
    pTab->Refresh();
}

} // namespace tabpairing

void CSystemManager::PairTablatureStaves()
{
    // Only the staff directly above counts, so of two tablature staves in a row the second takes
    // nothing.
    for (int i = 1; i < GetStaffCount(); ++i) {
        CStaff* pAbove = GetStaff(i - 1);
        CStaff* pTab = GetStaff(i);
        if (pAbove && pTab && pTab->IsTablature() && !pAbove->IsTablature() && !pAbove->IsPercussion())
            tabpairing::PairStaves(pAbove, pTab);
    }
}

} // namespace bv
