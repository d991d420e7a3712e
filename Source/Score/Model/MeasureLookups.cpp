// Lookups of vertical events and MIDI elements in a measure and along a staff.
#include "Score/Model/Measure.h"

#include "MIDI/MidiTrackEvent.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/MidiChunks.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkValueSeam.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace measurelookups {

const std::uint32_t kTagVert = EnfTag("vert");
const std::uint32_t kTagTieStart = EnfTag("tie~");

// The tag is compared before the cast, so chunks of other kinds are turned away cheaply. pChunk
// must not be null.
CVerticalEventChunk* AsEvent(CMeasureChunk* pChunk)
{
    return pChunk->GetTag() == kTagVert ? ChunkCast<CVerticalEventChunk>(pChunk) : nullptr;
}

// The vertical events of the list, in order.
std::vector<CVerticalEventChunk*> Events(const std::vector<CMeasureChunk*>& chunks)
{
    std::vector<CVerticalEventChunk*> events;
    for (CMeasureChunk* pChunk : chunks) {
        if (CVerticalEventChunk* pEvent = AsEvent(pChunk))
            events.push_back(pEvent);
    }
    return events;
}

// The index of the element's event among the events; -1 when the element
// or its event is not there.
int EventIndexOf(const std::vector<CVerticalEventChunk*>& events, const CDurationChunk* pChunk)
{
    if (!pChunk)
        return -1;
    // The element is found through the event that holds it, so an element of another measure gives
    // -1 even if it is valid itself.
    const auto it = std::find(events.begin(), events.end(), pChunk->GetVerticalEvent());
    return it == events.end() ? -1 : static_cast<int>(it - events.begin());
}

// The bar index of the measure that holds a tie's member, -1 when unknown.
int BarIndexOfMember(const CLongChunkData& data, const CChunk* pMember)
{
    const CMeasure* pMeasure = pMember ? data.GetMemberMeasure(pMember) : nullptr;
    return pMeasure && pMeasure->GetSystem() ? pMeasure->GetSystem()->GetIndex() : -1;
}

// The staff's measure at the bar index the ties starting in the measure
// reach farthest (bLast: latest, else earliest); null when none leaves the
// measure's bar.
CMeasure* OuterMeasureOfTies(const CMeasure& measure, bool bLast)
{
    CStaff* pStaff = measure.GetStaff();
    if (!pStaff || !measure.GetSystem())
        return nullptr;
    const int nOwn = measure.GetSystem()->GetIndex();
    // The search starts from the measure's own bar, and only a bar strictly farther in the wanted
    // direction replaces it. With own bar 4 and ties reaching 5 and 7, the latest is 7.
    int nBest = nOwn;
    for (CMeasureChunk* pChunk : measure.GetChunks()) {
        if (pChunk->GetTag() != kTagTieStart)
            continue;
        auto* pPiece = dynamic_cast<CLongChunk*>(pChunk);
        const CLongChunkData* pData = pPiece ? pPiece->GetData() : nullptr;
        if (!pData)
            continue;
        const int nReached =
            BarIndexOfMember(*pData, bLast ? pData->GetLastMember() : pData->GetFirstMember());
        // An unknown bar is -1 and must be ruled out first, because in the search for the earliest
        // bar it would beat every real index.
        if (nReached >= 0 && (bLast ? nReached > nBest : nReached < nBest))
            nBest = nReached;
    }
    // Null for the own bar is what ends the loops in GetTieChainRange. Returning the measure
    // itself would keep them running forever.
    return nBest == nOwn ? nullptr : pStaff->GetMeasure(nBest);
}

} // namespace measurelookups

// Channel -1 accepts any MIDI chunk with the tag. For a given channel the chunk's partner must be
// a MIDI event on that channel, so chunks without such a partner are skipped. Passing the last
// result as pAfter continues the search.
CMeasureChunk* CMeasure::FindMidiChunk(const CMeasureChunk* pAfter, std::uint32_t tag, int nChannel) const
{
    for (CMeasureChunk* pChunk = FindChunkAfter(pAfter, tag); pChunk; pChunk = FindChunkAfter(pChunk, tag)) {
        if (!dynamic_cast<CMidiChunk*>(pChunk))
            continue;
        if (nChannel == -1)
            return pChunk;
        auto* pEvent = dynamic_cast<CMidiEvent*>(pChunk->GetMidiPartner());
        if (pEvent && pEvent->GetChannel() == nChannel)
            return pChunk;
    }
    return nullptr;
}

// A negative direction allows events at or before nPosition, a positive one those at or after it,
// and 0 allows both. The early exits rely on m_chunks being in ascending position order. With
// events at 0, 240 and 480 and nPosition 360, direction 0 finds 240, since an equally near later
// event does not replace the first.
CMeasureChunk* CMeasure::FindVerticalEventNear(std::int32_t nPosition, int nDirection) const
{
    CMeasureChunk* pBest = nullptr;
    std::int64_t nBest = 0;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (pChunk->GetTag() != measurelookups::kTagVert)
            continue;
        const std::int32_t nAt = pChunk->GetPosition();
        // Looking backward, every later event lies beyond the position too, so the walk can stop.
        // Looking forward, events before the position are only skipped, as wanted ones may still
        // follow.
        if (nDirection < 0 && nAt > nPosition)
            break;
        if (nDirection > 0 && nAt < nPosition)
            continue;
        // The difference is taken in 64 bits, because two 32-bit positions of opposite sign can
        // overflow a 32-bit result.
        const std::int64_t nDistance = std::llabs(static_cast<std::int64_t>(nAt) - nPosition);
        // Once the distance grows, the walk has passed the nearest event and later ones are only
        // farther off.
        if (pBest && nDistance > nBest)
            break;
        if (!pBest || nDistance < nBest) {
            pBest = pChunk;
            nBest = nDistance;
        }
    }
    return pBest;
}

CMeasureChunk* CMeasure::FindNextVerticalEvent(const CMeasureChunk* pChunk) const
{
    return FindChunkAfter(pChunk, measurelookups::kTagVert);
}

bool CMeasure::HasSelectedContent(std::uint32_t tag) const
{
    for (const CMeasureChunk* pChunk : m_chunks) {
        // A vertical event is asked whether it holds anything selected of the wanted kind, while
        // other chunks answer for themselves and must match the tag. Tag 0 matches every kind.
        if (pChunk->GetTag() == measurelookups::kTagVert) {
            if (pChunk->IsSelectedOfKind(tag))
                return true;
        } else if ((tag == 0 || pChunk->GetTag() == tag) && pChunk->IsSelected()) {
            return true;
        }
    }
    // The key signature is held in its own member, so it is tested apart from the loop.
    return m_pKeySignature && m_pKeySignature->IsSelected() && (tag == 0 || tag == EnfTag("kysg"));
}

CVerticalEventChunk* CMeasure::FindVerticalEventAtPosition(std::int32_t nPosition, bool bSkipGrace,
                                                           bool bFromEnd) const
{
    CVerticalEventChunk* pFound = nullptr;
    for (CVerticalEventChunk* pEvent : measurelookups::Events(m_chunks)) {
        if (pEvent->GetPosition() != nPosition || (bSkipGrace && pEvent->GetGraceKind() != 0))
            continue;
        // Several events can share a position, such as grace notes and their main event. The first
        // match ends the search unless bFromEnd is set, when each further match replaces the last.
        pFound = pEvent;
        if (!bFromEnd)
            break;
    }
    return pFound;
}

// pChunk may be any chunk of the measure, not just an event, and null starts at the beginning. A
// chunk that is not in this measure gives null instead of restarting the search. Events with a
// grace kind are passed over.
CVerticalEventChunk* CMeasure::FindNextMainEvent(const CMeasureChunk* pChunk) const
{
    auto it = m_chunks.begin();
    if (pChunk) {
        it = std::find(m_chunks.begin(), m_chunks.end(), pChunk);
        if (it == m_chunks.end())
            return nullptr;
        ++it;
    }
    for (; it != m_chunks.end(); ++it) {
        CVerticalEventChunk* pEvent = measurelookups::AsEvent(*it);
        if (pEvent && pEvent->GetGraceKind() == 0)
            return pEvent;
    }
    return nullptr;
}

// The search starts after the event that holds pChunk, so pChunk need not belong to nVoice. If it
// sits in event 1, events 2 onward are tried, and those without an element in the voice are
// skipped. Null starts at the first event, and an element from elsewhere gives null.
CDurationChunk* CMeasure::NextVoiceChunk(const CDurationChunk* pChunk, int nVoice) const
{
    if (nVoice < 0 || nVoice >= kVoiceSlots)
        return nullptr;
    const std::vector<CVerticalEventChunk*> events = measurelookups::Events(m_chunks);
    int nFrom = 0;
    if (pChunk) {
        const int nIndex = measurelookups::EventIndexOf(events, pChunk);
        if (nIndex < 0)
            return nullptr;
        nFrom = nIndex + 1;
    }
    for (std::size_t i = static_cast<std::size_t>(nFrom); i < events.size(); ++i) {
        if (CDurationChunk* pFound = events[i]->GetVoiceChunk(nVoice))
            return pFound;
    }
    return nullptr;
}

// Mirrors NextVoiceChunk, but null starts from the measure's end. An element in event 0 has
// nothing before it, so the loop does not run and the result is null.
CDurationChunk* CMeasure::PreviousVoiceChunk(const CDurationChunk* pChunk, int nVoice) const
{
    if (nVoice < 0 || nVoice >= kVoiceSlots)
        return nullptr;
    const std::vector<CVerticalEventChunk*> events = measurelookups::Events(m_chunks);
    int nBefore = static_cast<int>(events.size());
    if (pChunk) {
        nBefore = measurelookups::EventIndexOf(events, pChunk);
        if (nBefore < 0)
            return nullptr;
    }
    for (int i = nBefore - 1; i >= 0; --i) {
        if (CDurationChunk* pFound = events[static_cast<std::size_t>(i)]->GetVoiceChunk(nVoice))
            return pFound;
    }
    return nullptr;
}

CDurationChunk* CMeasure::NextDurationChunk(const CDurationChunk* pChunk) const
{
    const std::vector<CVerticalEventChunk*> events = measurelookups::Events(m_chunks);
    std::size_t nNext = 0;
    if (pChunk) {
        const int nIndex = measurelookups::EventIndexOf(events, pChunk);
        if (nIndex < 0)
            return nullptr;
        // The remaining voices of the same event come before the next event, so a walk goes
        // through the voices of one event and then moves on in time.
        if (CDurationChunk* pFound = events[static_cast<std::size_t>(nIndex)]->NextVoiceChunk(pChunk))
            return pFound;
        nNext = static_cast<std::size_t>(nIndex) + 1;
    }
    return nNext < events.size() ? events[nNext]->NextVoiceChunk(nullptr) : nullptr;
}

// A measure without vertical events counts as empty, since no event contradicts it.
bool CMeasure::IsLyricLineEmpty(int nLine) const
{
    for (const CVerticalEventChunk* pEvent : measurelookups::Events(m_chunks)) {
        if (!pEvent->GetLyric(nLine).m_bEmpty)
            return false;
    }
    return true;
}

// Both results are cleared first, so they are null when pStem is null or has no neighbour. The
// neighbours are sought in nVoice, which may differ from the voice of pStem, and only within this
// measure.
void CMeasure::FindNeighbourDurations(const CDurationChunk* pStem, int nVoice, CDurationChunk*& pBefore,
                                      CDurationChunk*& pAfter) const
{
    pBefore = nullptr;
    pAfter = nullptr;
    if (!pStem)
        return;
    pBefore = PreviousVoiceChunk(pStem, nVoice);
    pAfter = NextVoiceChunk(pStem, nVoice);
}

// INT32_MAX means that no chunk matched, so callers must test for it before using the result. Tag
// 0 takes chunks of every kind.
std::int32_t CMeasure::GetMinOfChunks(std::uint32_t tag, bool bSelectedOnly) const
{
    const IChunkValueServices* pValues = GetChunkValueServices();
    std::int32_t nSmallest = INT32_MAX;
    for (const CMeasureChunk* pChunk : m_chunks) {
        if ((tag != 0 && pChunk->GetTag() != tag) || (bSelectedOnly && !pChunk->IsSelected()))
            continue;
        if (pValues && !pValues->HasValue(*pChunk))
            continue;
        // Without value services each matching chunk counts as 0, so the result is then 0 and not
        // INT32_MAX.
        nSmallest = std::min(nSmallest, pValues ? pValues->GetValue(*pChunk) : 0);
    }
    return nSmallest;
}

CMeasure* CMeasure::FirstMeasureOfTies() const
{
    return measurelookups::OuterMeasureOfTies(*this, false);
}

CMeasure* CMeasure::LastMeasureOfTies() const
{
    return measurelookups::OuterMeasureOfTies(*this, true);
}

// The list is not cleared here, so a caller can gather the links of several measures in one list.
void CMeasure::CollectStemLinks(std::vector<std::pair<CNoteBaseChunk*, int>>& list)
{
    const std::uint32_t tagVisiting = EnfTag("vis~");
    for (CMeasureChunk* pChunk : m_chunks) {
        if (pChunk->GetTag() != measurelookups::kTagVert && pChunk->GetTag() != tagVisiting)
            continue;
        // A visiting event hands on its home event's stems.
        if (auto* pEvent = dynamic_cast<CVeBaseChunk*>(pChunk))
            pEvent->CollectNotePitches(list);
    }
}

void CMeasure::GetTieChainRange(CMeasure*& pFirst, CMeasure*& pLast)
{
    // Each step moves to another bar in one direction, so the walk ends
    // after at most the staff's measure count.
    pFirst = this;
    // Each round starts from the ties of the measure just reached, so a chain is followed across
    // several bars. From bar 5, ties reaching bar 3 and from there bar 2 make bar 2 the first.
    while (CMeasure* pEarlier = pFirst->FirstMeasureOfTies())
        pFirst = pEarlier;
    // The walk to the later side starts again from this measure, not from pFirst. Without ties
    // leaving the bar, both results are this measure.
    pLast = this;
    while (CMeasure* pLater = pLast->LastMeasureOfTies())
        pLast = pLater;
}

// Null starts at the staff's first measure. An element that belongs to no measure gives null.
CDurationChunk* CStaff::FindChunkForward(const CDurationChunk* pChunk, int nVoice) const
{
    CMeasure* pMeasure = pChunk ? pChunk->GetMeasure() : GetMeasure(0);
    if (!pMeasure)
        return nullptr;
    if (CDurationChunk* pFound = pMeasure->NextVoiceChunk(pChunk, nVoice))
        return pFound;
    // Later measures are searched from their beginning by passing null, since pChunk is not among
    // their events and would make them answer null.
    for (pMeasure = GetNextMeasure(pMeasure); pMeasure; pMeasure = GetNextMeasure(pMeasure)) {
        if (CDurationChunk* pFound = pMeasure->NextVoiceChunk(nullptr, nVoice))
            return pFound;
    }
    return nullptr;
}

// The mirror of FindChunkForward: null starts at the last measure, and each earlier measure is
// searched from its end.
CDurationChunk* CStaff::FindChunkBackward(const CDurationChunk* pChunk, int nVoice) const
{
    CMeasure* pMeasure = pChunk ? pChunk->GetMeasure() : GetMeasure(GetMeasureCount() - 1);
    if (!pMeasure)
        return nullptr;
    if (CDurationChunk* pFound = pMeasure->PreviousVoiceChunk(pChunk, nVoice))
        return pFound;
    for (pMeasure = GetPreviousMeasure(pMeasure); pMeasure; pMeasure = GetPreviousMeasure(pMeasure)) {
        if (CDurationChunk* pFound = pMeasure->PreviousVoiceChunk(nullptr, nVoice))
            return pFound;
    }
    return nullptr;
}

CMeasureChunk* CStaff::FindNextVerticalEvent(const CMeasureChunk* pEvent) const
{
    return FindNextChunk(pEvent, measurelookups::kTagVert);
}

CMeasureChunk* CStaff::FindPreviousVerticalEvent(const CMeasureChunk* pEvent) const
{
    CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : GetMeasure(0);
    for (; pMeasure; pMeasure = GetPreviousMeasure(pMeasure)) {
        if (CMeasureChunk* pFound = pMeasure->FindChunkBefore(pEvent, measurelookups::kTagVert))
            return pFound;
        // The starting event belongs only to the first measure searched, so the earlier measures
        // are asked without it.
        pEvent = nullptr;
    }
    return nullptr;
}

} // namespace bv
