#include "MIDI/MidiMeasure.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiEventFactory.h"
#include "MIDI/MidiEventOrder.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiNoteGroup.h"
#include "MIDI/MidiOperations.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTextEvents.h"
#include "MIDI/MidiTrack.h"

#include "Score/Model/EditTransaction.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <set>
#include <typeinfo>

namespace bv {

namespace {
std::atomic<long long> g_nMeasureSorts{0};
std::atomic<long long> g_nOrderSteps{0};

void CountOrderSteps(long long nSteps)
{
    g_nOrderSteps.fetch_add(nSteps, std::memory_order_relaxed);
}
}

namespace midimeasure {

constexpr int kMetaTempo = 0x51;
constexpr int kMetaKeySignature = 0x59;
constexpr int kMetaLyric = 0x05;
constexpr int kMetaEndOfTrack = 0x2F;
constexpr int kNameRemoveMeasure = 44177;
constexpr int kNameInsertEvent = 44181;

bool Matches(const CMidiTrackEvent* pEvent, int nStatus, int nSubType)
{
    return pEvent->GetStatus() == nStatus && pEvent->GetSubType() == nSubType;
}

bool IsEndEvent(const CMidiTrackEvent* pEvent)
{
    return dynamic_cast<const CMidiDurationEndEvent*>(pEvent) != nullptr;
}

// Offset, then same-time class: one event goes before another in the
// measure order exactly when its key is lower.
long long OrderKey(const CMidiTrackEvent* pEvent)
{
    return static_cast<long long>(pEvent->GetPlayedOffset()) * kSameTimeClasses + SameTimeClass(pEvent);
}

// Appended last behind pPrevious in a list that keeps its order: still in
// order when its key is no lower.
bool StaysInOrderBehind(const CMidiTrackEvent* pPrevious, const CMidiTrackEvent* pEvent)
{
    return OrderKey(pPrevious) <= OrderKey(pEvent);
}

} // namespace midimeasure

CMidiMeasure::CMidiMeasure(int nId) : CMidiRangeSelectionObject(nId)
{
}

CMidiMeasure::~CMidiMeasure()
{
    RemoveAllGroups();
    DeleteAllEvents(true);
    CMidiSyncObject::Detach();
}

// --- recursive selection -----------------------------------------------------

void CMidiMeasure::SelectAll(bool bSelf)
{
    if (bSelf)
        Select();
    for (CMidiTrackEvent* pEvent : m_events)
        pEvent->Select();
}

void CMidiMeasure::DeselectAll(bool bSelf)
{
    for (CMidiTrackEvent* pEvent : m_events)
        pEvent->Deselect();
    if (bSelf)
        Deselect();
}

void CMidiMeasure::SelectRange(int nStart, int nEnd, std::uint32_t nChannelMask)
{
    if (nStart < GetLength()) {
        m_nRangeStart = nStart;
        m_nRangeEnd = nEnd;
    } else {
        m_nRangeStart = -1;
        m_nRangeEnd = -1;
    }
    SetInRange();
    for (CMidiTrackEvent* pEvent : m_events) {
        const int nOffset = pEvent->GetPlayedOffset();
        if (m_nRangeStart >= 0 && nOffset < m_nRangeStart)
            continue;
        if (m_nRangeEnd >= 0 && nOffset > m_nRangeEnd)
            break;
        const auto* pChannelEvent = dynamic_cast<const CMidiEvent*>(pEvent);
        if (!pChannelEvent) {
            pEvent->SetInRange();
            continue;
        }
        const int nChannel = pChannelEvent->GetChannel();
        const bool bAll = nChannelMask == kMidiAllChannels;
        if (bAll || (nChannel >= 0 && nChannel < 32 && (nChannelMask & (1u << nChannel)) != 0))
            pEvent->SetInRange();
    }
}

void CMidiMeasure::SelectWholeRange(bool bSelf)
{
    m_nRangeStart = -1;
    m_nRangeEnd = -1;
    if (bSelf)
        SetInRange();
    for (CMidiTrackEvent* pEvent : m_events)
        pEvent->SetInRange();
}

void CMidiMeasure::ClearRange(bool bSelf)
{
    m_nRangeStart = -1;
    m_nRangeEnd = -1;
    for (CMidiTrackEvent* pEvent : m_events)
        pEvent->ClearInRange();
    if (bSelf)
        ClearInRange();
}

void CMidiMeasure::MarkAll(bool bValue, bool bSelf)
{
    for (CMidiTrackEvent* pEvent : m_events)
        pEvent->SetMarked(bValue);
    if (bSelf)
        SetMarked(bValue);
}

void CMidiMeasure::MarkFromRangeAll(bool bSelf)
{
    for (CMidiTrackEvent* pEvent : m_events)
        pEvent->MarkFromRange();
    if (bSelf)
        MarkFromRange();
}

// --- links and times ---------------------------------------------------------

CMidiPart* CMidiMeasure::GetPart() const
{
    return m_pTrack ? m_pTrack->GetPart() : nullptr;
}

CMidi* CMidiMeasure::GetMidi() const
{
    CMidiPart* pPart = GetPart();
    return pPart ? pPart->GetMidi() : nullptr;
}

IMidiScoreMeasure* CMidiMeasure::GetScoreMeasure() const
{
    return dynamic_cast<IMidiScoreMeasure*>(GetScorePartner());
}

int CMidiMeasure::GetLength() const
{
    return m_pSystem ? m_pSystem->GetLength() : 0;
}

int CMidiMeasure::GetTicksPerBeat() const
{
    return m_pSystem ? m_pSystem->GetTicksPerBeat() : 0;
}

std::uint32_t CMidiMeasure::ScoreTimeToTicks(std::uint32_t nValue) const
{
    return m_pSystem ? m_pSystem->ScoreTimeToTicks(nValue) : 0;
}

void CMidiMeasure::GetTimeSignature(MidiTimeSignatureRecord& record) const
{
    if (m_pSystem)
        record = m_pSystem->GetTimeSignatureRecord();
}

int CMidiMeasure::GetStartTime() const
{
    return m_pSystem ? m_pSystem->GetStartTime() : 0;
}

// --- event list --------------------------------------------------------------

// The cursors step in turn, each keeping what it has passed on its side of
// the place: on from the start, back from the end, and from each event near,
// on or back as it lies before or behind the place.
template <class Behind>
MidiEventList::const_iterator CMidiMeasure::FindPlace(Behind behind, const CMidiTrackEvent* pSkip,
                                                      const CMidiTrackEvent* pSkip2,
                                                      const NearEvents& nearEvents) const
{
    using Iterator = MidiEventList::const_iterator;
    const Iterator begin = m_events.begin();
    const Iterator end = m_events.end();
    auto skipped = [pSkip, pSkip2](Iterator it) { return *it == pSkip || *it == pSkip2; };
    auto firstUnskipped = [&](Iterator it) {
        while (it != end && skipped(it))
            ++it;
        return it;
    };
    long long nSteps = 0;
    auto found = [&](Iterator it) {
        CountOrderSteps(nSteps);
        return firstUnskipped(it);
    };
    // On: every event before the cursor lies before the place; the place
    // is the cursor's event once that lies behind it.
    auto stepOn = [&](Iterator& it) {
        ++nSteps;
        it = firstUnskipped(it);
        if (it == end || behind(*it))
            return true;
        ++it;
        return false;
    };
    // Back: every event from the cursor on lies behind the place; the place
    // is the cursor once the event before it does not.
    auto stepBack = [&](Iterator& it) {
        ++nSteps;
        while (it != begin && skipped(std::prev(it)))
            --it;
        if (it == begin || !behind(*std::prev(it)))
            return true;
        --it;
        return false;
    };
    Iterator front = begin;
    Iterator back = end;
    Iterator near[kNear];
    bool bNear[kNear];
    bool bNearOn[kNear];
    for (int i = 0; i < kNear; ++i) {
        const CMidiTrackEvent* pNear = nearEvents[i];
        bNear[i] = pNear && ContainsEvent(pNear) && pNear != pSkip && pNear != pSkip2;
        if (bNear[i]) {
            near[i] = pNear->ListPosition();
            bNearOn[i] = !behind(pNear);
            if (bNearOn[i])
                ++near[i];
        }
    }
    for (;;) {
        for (int i = 0; i < kNear; ++i) {
            if (bNear[i] && (bNearOn[i] ? stepOn(near[i]) : stepBack(near[i])))
                return found(near[i]);
        }
        if (stepBack(back))
            return found(back);
        if (stepOn(front))
            return found(front);
    }
}

CMidiMeasure::NearEvents CMidiMeasure::PlacedNear(const CMidiTrackEvent* pEvent) const
{
    const CMidiTrackEvent* const* placed = m_placed[SameTimeRank(pEvent)];
    NearEvents near = {placed[0], placed[1], placed[2], nullptr};
    if (m_pKeyedPlaced) {
        const auto it = m_pKeyedPlaced->byKey.find(midimeasure::OrderKey(pEvent));
        if (it != m_pKeyedPlaced->byKey.end())
            near[kPlacedKept] = it->second;
    }
    return near;
}

void CMidiMeasure::NotePlaced(const CMidiTrackEvent* pEvent, MidiEventList::const_iterator place)
{
    const CMidiTrackEvent** placed = m_placed[SameTimeRank(pEvent)];
    placed[0] = pEvent;
    const CMidiTrackEvent* pAt = place == m_events.end() ? nullptr : *place;
    if (pAt && pAt != placed[1]) {
        placed[2] = placed[1];
        placed[1] = pAt;
    }
    // A short list is searched fast without.
    constexpr size_t kKeyedFrom = 64;
    if (!m_pKeyedPlaced && m_events.size() < kKeyedFrom)
        return;
    if (!m_pKeyedPlaced)
        m_pKeyedPlaced = std::make_unique<KeyedPlaced>();
    KeyedPlaced& keyed = *m_pKeyedPlaced;
    const long long nKey = midimeasure::OrderKey(pEvent);
    const auto old = keyed.keyOf.find(pEvent);
    if (old != keyed.keyOf.end()) {
        if (old->second == nKey)
            return;
        keyed.byKey.erase(old->second);
        keyed.keyOf.erase(old);
    }
    auto [it, bNew] = keyed.byKey.try_emplace(nKey, pEvent);
    if (!bNew) {
        keyed.keyOf.erase(it->second);
        it->second = pEvent;
    }
    keyed.keyOf.emplace(pEvent, nKey);
}

void CMidiMeasure::ForgetPlaced(const CMidiTrackEvent* pEvent)
{
    for (auto& placed : m_placed) {
        for (const CMidiTrackEvent*& pPlaced : placed) {
            if (pPlaced == pEvent)
                pPlaced = nullptr;
        }
    }
    ForgetKeyed(pEvent);
}

void CMidiMeasure::ForgetKeyed(const CMidiTrackEvent* pEvent)
{
    if (!m_pKeyedPlaced)
        return;
    KeyedPlaced& keyed = *m_pKeyedPlaced;
    const auto it = keyed.keyOf.find(pEvent);
    if (it == keyed.keyOf.end())
        return;
    keyed.byKey.erase(it->second);
    keyed.keyOf.erase(it);
}

// Each event keeps its own place in the list it is in, so finding it costs
// nothing and moving it inside the list allocates nothing.
inline void CMidiMeasure::AppendToList(CMidiTrackEvent* pEvent)
{
    // An event is in one list at a time.
    if (pEvent->m_pListedIn && pEvent->m_pListedIn != this)
        pEvent->m_pListedIn->EraseFromList(pEvent);
    if (pEvent->m_pListedIn == this) {
        m_events.splice(m_events.end(), m_events, pEvent->ListPosition());
        NoteListedAt(pEvent->ListPosition(), false);
        return;
    }
    m_events.insert(m_events.end(), pEvent);
    pEvent->m_pListedIn = this;
    NoteListedAt(pEvent->ListPosition(), true);
}

// Taking an event out leaves a kept order kept, so an event added or moved
// is checked where it now stands; one that breaks the order is the one the
// rest keeps order without. A broken order stays broken when an event is
// added.
void CMidiMeasure::NoteListedElsewhere(MidiEventList::const_iterator pos, bool bNew)
{
    // The second event aside placed: in order where it stands, the first
    // one apart, the rest keeps its order but for that one.
    if (m_nOrder == kOrderKeptButTwo && *pos == m_pOrderAside2) {
        const CMidiTrackEvent* pFirst = m_pOrderAside;
        auto ahead = pos;
        if (ahead != m_events.begin() && *std::prev(ahead) == pFirst)
            --ahead;
        const bool bLastInOrder =
            std::next(pos) == m_events.end() &&
            (ahead == m_events.begin() || midimeasure::StaysInOrderBehind(*std::prev(ahead), *pos));
        m_pOrderAside2 = nullptr;
        if (bLastInOrder || OrderWith(pos, pFirst) == kOrderKept) {
            m_nOrder = kOrderKeptButOne;
        } else {
            m_nOrder = kOrderUnknown;
            m_pOrderAside = nullptr;
        }
        return;
    }
    // Last behind an earlier offset, the event aside apart: the rest keeps
    // its order still.
    if (m_nOrder == kOrderKeptButOne && m_pOrderAside != *pos && std::next(pos) == m_events.end()) {
        auto ahead = pos;
        if (ahead != m_events.begin() && *std::prev(ahead) == m_pOrderAside)
            --ahead;
        if (ahead == m_events.begin() || midimeasure::StaysInOrderBehind(*std::prev(ahead), *pos))
            return;
    }
    // An event added last behind the tail, or behind an event aside that
    // stood last: the order is kept but for the tail from that event on.
    if (bNew && std::next(pos) == m_events.end()) {
        if (m_nOrder == kOrderKeptButTail)
            return;
        if (m_nOrder == kOrderKeptButOne && pos != m_events.begin() && *std::prev(pos) == m_pOrderAside) {
            m_nOrder = kOrderKeptButTail;
            m_pTailStart = m_pOrderAside;
            m_pOrderAside = nullptr;
            return;
        }
    }
    const CMidiTrackEvent* pEvent = *pos;
    if (IsKeptWithout(pEvent)) {
        // Last and behind an earlier offset, or alone: in order, as
        // OrderWith would find.
        const bool bLastAfterEarlier =
            std::next(pos) == m_events.end() &&
            (pos == m_events.begin() || midimeasure::StaysInOrderBehind(*std::prev(pos), pEvent));
        const bool bKept = bLastAfterEarlier || OrderWith(pos) == kOrderKept;
        m_nOrder = bKept ? kOrderKept : kOrderKeptButOne;
        m_pOrderAside = bKept ? nullptr : pEvent;
    } else if (!(m_nOrder == kOrderBroken && bNew)) {
        m_nOrder = kOrderUnknown;
    }
}

void CMidiMeasure::NoteOrderKeyChanged(const CMidiTrackEvent* pEvent)
{
    // Kept under its old key no more.
    ForgetKeyed(pEvent);
    if (IsKeptWithout(pEvent)) {
        m_nOrder = kOrderKeptButOne;
        m_pOrderAside = pEvent;
    } else if (m_nOrder == kOrderKeptButOne) {
        m_nOrder = kOrderKeptButTwo;
        m_pOrderAside2 = pEvent;
    } else if (m_nOrder != kOrderKeptButTwo || m_pOrderAside2 != pEvent) {
        m_nOrder = kOrderUnknown;
    }
}

std::uint8_t CMidiMeasure::OrderWith(MidiEventList::const_iterator pos, const CMidiTrackEvent* pSkip) const
{
    // Its order with any event is their keys': the neighbours tell.
    auto ahead = pos;
    if (ahead != m_events.begin() && *std::prev(ahead) == pSkip)
        --ahead;
    auto behind = std::next(pos);
    if (behind != m_events.end() && *behind == pSkip)
        ++behind;
    CountOrderSteps(2);
    const long long nKey = midimeasure::OrderKey(*pos);
    const bool bKept = (ahead == m_events.begin() || midimeasure::OrderKey(*std::prev(ahead)) <= nKey) &&
                       (behind == m_events.end() || midimeasure::OrderKey(*behind) >= nKey);
    return bKept ? kOrderKept : kOrderBroken;
}

void CMidiMeasure::EraseFromList(CMidiTrackEvent* pEvent)
{
    if (!ContainsEvent(pEvent))
        return;
    const auto next = m_events.erase(pEvent->ListPosition());
    pEvent->m_pListedIn = nullptr;
    ForgetPlaced(pEvent);
    if (m_events.empty()) {
        m_nOrder = kOrderKept;
    } else if (m_nOrder == kOrderKeptButTail && m_pTailStart == pEvent) {
        // The tail goes on from the next event, if any.
        if (next == m_events.end())
            m_nOrder = kOrderKept;
        else
            m_pTailStart = *next;
    } else if (m_nOrder == kOrderBroken) {
        m_nOrder = kOrderUnknown;
    } else if (m_nOrder == kOrderKeptButOne && m_pOrderAside == pEvent) {
        m_nOrder = kOrderKept;
        m_pOrderAside = nullptr;
    } else if (m_nOrder == kOrderKeptButTwo && (m_pOrderAside == pEvent || m_pOrderAside2 == pEvent)) {
        m_nOrder = kOrderKeptButOne;
        if (m_pOrderAside == pEvent)
            m_pOrderAside = m_pOrderAside2;
        m_pOrderAside2 = nullptr;
    }
}

// Only channel events with an instrument are counted.
inline void CMidiMeasure::CountInstrumentUse(CMidiTrackEvent* pEvent, int nDelta)
{
    if (!m_pTrack)
        return;
    CMidiEvent* pChannelEvent = pEvent->AsChannelEvent();
    CMidiInstrument* pInstrument = pChannelEvent ? pChannelEvent->GetInstrument() : nullptr;
    if (!pInstrument)
        return;
    CountInstrumentUse(pEvent, pInstrument, nDelta);
}

inline void CMidiMeasure::CountInstrumentUse(CMidiTrackEvent* pEvent, CMidiInstrument* pInstrument, int nDelta)
{
    const bool bNote = pEvent->AsNote() != nullptr;
    if (nDelta > 0) {
        if (bNote)
            m_pTrack->RegisterNoteInstrument(pInstrument);
        else
            m_pTrack->RegisterEventInstrument(pInstrument);
    } else {
        if (bNote)
            m_pTrack->UnregisterNoteInstrument(pInstrument);
        else
            m_pTrack->UnregisterEventInstrument(pInstrument);
    }
}

bool CMidiMeasure::AddEvent(CMidiTrackEvent* pEvent)
{
    if (!pEvent)
        return false;
    if (pEvent->GetMeasure() != this)
        return pEvent->AttachToMeasure(this) || pEvent->GetMeasure() == this;
    // The event holds this measure: complete this side once.
    if (ContainsEvent(pEvent))
        return true;
    ListHeldEvent(pEvent);
    return true;
}

inline void CMidiMeasure::ListHeldEvent(CMidiTrackEvent* pEvent)
{
    const std::uint8_t nOrderBefore = m_nOrder;
    const CMidiTrackEvent* pAsideBefore = nOrderBefore == kOrderKeptButOne ? m_pOrderAside : nullptr;
    AppendToList(pEvent);
    // The list is kept sorted: an event that does not go before the last
    // one stays at the end (the sort is stable), so only an earlier one
    // needs the sort. Not asked when the append found the order kept with
    // the event where it stands, nor for an event to be placed into a kept
    // order (no sort either way).
    const bool bKnownInPlace = m_nOrder == kOrderKept || (pEvent == m_pToPlace && nOrderBefore == kOrderKept);
    if (m_events.size() > 1 && !bKnownInPlace)
        SortAfterAppend(pEvent, nOrderBefore, pAsideBefore);
    CountInstrumentUse(pEvent, +1);
}

void CMidiMeasure::SortAfterAppend(CMidiTrackEvent* pEvent, std::uint8_t nOrderBefore,
                                   const CMidiTrackEvent* pAsideBefore)
{
    const CMidiTrackEvent* pLast = *std::prev(m_events.end(), 2);
    if (MidiEventPlayedOrder(pEvent, pLast) && !MidiEventPlayedOrder(pLast, pEvent)) {
        // An event about to be placed leaves the sort out when the others
        // keep their order: known from before the append, or asked now.
        bool bOthersKept = false;
        if (pEvent == m_pToPlace) {
            bOthersKept = nOrderBefore == kOrderKept;
            // Kept but for one event before: the others keep their order
            // when that event keeps it where it stands (only its run of one
            // offset is looked at, not the whole list).
            const bool bAsideFits = nOrderBefore == kOrderKeptButOne && pAsideBefore && pAsideBefore != pEvent &&
                                    ContainsEvent(pAsideBefore) &&
                                    OrderWith(pAsideBefore->ListPosition(), pEvent) == kOrderKept;
            if (nOrderBefore != kOrderKept && nOrderBefore != kOrderBroken &&
                (bAsideFits || (nOrderBefore != kOrderKeptButOne && OthersKeepOrder()))) {
                bOthersKept = true;
                m_nOrder = kOrderKeptButOne;
                m_pOrderAside = pEvent;
                NoteListedAt(pEvent->ListPosition(), false);
            }
        }
        if (!bOthersKept && !PlaceAppended(pEvent, pAsideBefore))
            SortEvents();
    }
}

// The stable sort of a list that keeps its order but for its last event
// moves that event before the events it goes before, when those are all
// the events behind some place (every event of a later offset is; at its
// own offset the same-time rules decide). Otherwise the place depends on
// the sort's steps and is left to it. A list that kept its order but for
// pAside before the event was appended has that event settled first.
bool CMidiMeasure::PlaceAppended(CMidiTrackEvent* pEvent, const CMidiTrackEvent* pAside)
{
    if (m_events.empty() || m_events.back() != pEvent)
        return false;
    if (!IsKeptWithout(pEvent)) {
        if (!pAside || pAside == pEvent || !ContainsEvent(pAside) || !SettleAside(pAside, pEvent))
            return false;
    }
    // It goes before exactly the events of a higher key, which in order
    // are all those behind one place.
    const auto self = std::prev(m_events.end());
    const long long nKey = midimeasure::OrderKey(pEvent);
    const auto place = FindPlace([nKey](const CMidiTrackEvent* p) { return midimeasure::OrderKey(p) > nKey; },
                                 pEvent, nullptr, PlacedNear(pEvent));
    NotePlaced(pEvent, place);
    m_events.splice(place, m_events, self);
    m_nOrder = kOrderKept;
    m_pOrderAside = nullptr;
    return true;
}

// An event goes before another, or after it, by their keys alone: the sort
// moves it past the events of another key, and past no other, whatever its
// steps. With the rest of the list in order but for the event just
// appended, last, that event is moved there at once; false, nothing done,
// when it would pass the last event.
bool CMidiMeasure::SettleAside(const CMidiTrackEvent* pAside, const CMidiTrackEvent* pLast)
{
    auto before = [](const CMidiTrackEvent* a, const CMidiTrackEvent* b) {
        return midimeasure::OrderKey(a) < midimeasure::OrderKey(b);
    };
    const auto self = pAside->ListPosition();
    auto place = self;
    long long nSteps = 1;
    if (place != m_events.begin() && before(pAside, *std::prev(place))) {
        // Back before the events of a higher key, which in the list without
        // the two events lie behind one place.
        const long long nKey = midimeasure::OrderKey(pAside);
        place = FindPlace([nKey](const CMidiTrackEvent* p) { return midimeasure::OrderKey(p) > nKey; }, pAside, pLast,
                          PlacedNear(pAside));
        NotePlaced(pAside, place);
    } else {
        auto next = std::next(self);
        while (next != m_events.end() && before(*next, pAside)) {
            ++nSteps;
            if (*next == pLast) {
                CountOrderSteps(nSteps);
                return false;
            }
            ++next;
        }
        place = next;
    }
    CountOrderSteps(nSteps);
    m_events.splice(place, m_events, self);
    m_nOrder = kOrderKeptButOne;
    m_pOrderAside = pLast;
    return true;
}

void CMidiMeasure::AddEventToPlace(CMidiTrackEvent* pEvent)
{
    m_pToPlace = pEvent;
    AddEvent(pEvent);
    m_pToPlace = nullptr;
}

void CMidiMeasure::AddPlainEvent(CMidiTrackEvent* pEvent, bool bToPlace)
{
    if (!pEvent || pEvent->m_pMeasure) {
        if (bToPlace)
            AddEventToPlace(pEvent);
        else
            AddEvent(pEvent);
        return;
    }
    // What CMidiTrackEvent::AttachToMeasure does before it adds the event.
    pEvent->m_pMeasure = this;
    if (!bToPlace) {
        AddEvent(pEvent);
        return;
    }
    m_pToPlace = pEvent;
    AddEvent(pEvent);
    m_pToPlace = nullptr;
}

void CMidiMeasure::AddPlainEventAt(CMidiTrackEvent* pEvent, int nOffset)
{
    if (!pEvent || pEvent->m_pMeasure || pEvent->m_pListedIn) {
        if (pEvent)
            pEvent->SetTimes(nOffset, nOffset);
        AddPlainEvent(pEvent, false);
        return;
    }
    // What the setters do for an event in no list.
    pEvent->m_nPlayedOffset = nOffset;
    pEvent->m_nNotatedOffset = nOffset;
    pEvent->m_pMeasure = this;
    ListHeldEvent(pEvent);
}

void CMidiMeasure::AddNewNoteAt(CMidiNote* pNote, int nOffset)
{
    CMidiTrackEvent* pEvent = pNote;
    if (!pNote || pEvent->m_pMeasure || pEvent->m_pListedIn || pNote->GetOwnEndEvent()) {
        if (pEvent)
            pEvent->SetTimes(nOffset, nOffset);
        AddEvent(pEvent);
        return;
    }
    pEvent->m_nPlayedOffset = nOffset;
    pEvent->m_nNotatedOffset = nOffset;
    if (pNote->HasGroups()) {
        AddEvent(pEvent);
        return;
    }
    // What the note's attach does for one in no group: it takes this
    // measure, is listed and makes its end event.
    pEvent->m_pMeasure = this;
    ListHeldEvent(pEvent);
    // What the note's relink does for one of this very class alone in its
    // chain, without a score partner: its end is made and linked.
    if (typeid(*pNote) == typeid(CMidiNote) && !pNote->GetNextPiece() && !pNote->GetScorePartner() &&
        !pNote->GetOwnEndEvent())
        CMidiDurationEvent::LinkEndEvent(pNote, pNote->CreateEndEvent());
    else
        pNote->RelinkEndEvent();
}

namespace {

// Whether [first, end) without the events skip steps over keeps its order:
// the keys do not fall.
template <class Skip>
bool KeepsOrderIn(MidiEventList::const_iterator first, MidiEventList::const_iterator end, Skip skip)
{
    long long nSteps = 0;
    long long nKey = std::numeric_limits<long long>::min();
    bool bKept = true;
    for (auto it = skip(first); it != end && bKept; it = skip(std::next(it))) {
        ++nSteps;
        const long long nNext = midimeasure::OrderKey(*it);
        bKept = nKey <= nNext;
        nKey = nNext;
    }
    CountOrderSteps(nSteps);
    return bKept;
}

} // namespace

// True when the stable sort would keep every event but the last in its
// order: no event goes before an earlier one.
bool CMidiMeasure::OthersKeepOrder() const
{
    if (m_events.empty())
        return true;
    if (m_nOrder == kOrderKeptButTail)
        return TailKeepsOrder(std::prev(m_events.end()));
    return KeepsOrderIn(m_events.begin(), std::prev(m_events.end()), [](MidiEventList::const_iterator it) { return it; });
}

// The same test on the list without pLeftOut.
bool CMidiMeasure::KeepsOrderWithout(const CMidiTrackEvent* pLeftOut) const
{
    if (IsKeptWithout(pLeftOut))
        return true;
    const auto end = m_events.end();
    return KeepsOrderIn(m_events.begin(), end, [pLeftOut, end](MidiEventList::const_iterator it) {
        while (it != end && *it == pLeftOut)
            ++it;
        return it;
    });
}

bool CMidiMeasure::AddingWouldSort(const CMidiTrackEvent* pEvent) const
{
    const CMidiTrackEvent* pLast = nullptr;
    for (auto it = m_events.rbegin(); it != m_events.rend() && !pLast; ++it) {
        if (*it != pEvent)
            pLast = *it;
    }
    return pLast && MidiEventPlayedOrder(pEvent, pLast) && !MidiEventPlayedOrder(pLast, pEvent) &&
           !KeepsOrderWithout(pEvent);
}

bool CMidiMeasure::AddingAtWouldSort(CMidiTrackEvent* pEvent, int nOffset)
{
    pEvent->OrderKeyChanged();
    const CMidiTrackEvent* pLast = nullptr;
    for (auto it = m_events.rbegin(); it != m_events.rend() && !pLast; ++it) {
        if (*it != pEvent)
            pLast = *it;
    }
    if (!pLast)
        return false;
    if (pLast->GetPlayedOffset() != nOffset)
        return nOffset < pLast->GetPlayedOffset() && !KeepsOrderWithout(pEvent);
    // At one offset the same-time rules decide.
    const int nOldOffset = pEvent->m_nPlayedOffset;
    pEvent->m_nPlayedOffset = nOffset;
    const bool bSorts = AddingWouldSort(pEvent);
    pEvent->m_nPlayedOffset = nOldOffset;
    return bSorts;
}

// As if the event were taken out and put back after pAfter before the
// first event that does not go before it; a listed event is moved in place.
void CMidiMeasure::PlaceSorted(CMidiTrackEvent* pEvent, CMidiTrackEvent* pAfter)
{
    if (pAfter == pEvent) {
        AppendToList(pEvent);
        return;
    }
    const bool bListed = ContainsEvent(pEvent);
    const size_t nOthers = m_events.size() - (bListed ? 1 : 0);
    if (nOthers == 0 || (pAfter && !ContainsEvent(pAfter))) {
        AppendToList(pEvent);
        return;
    }
    const MidiEventList::iterator self = bListed ? pEvent->ListPosition() : m_events.end();
    // Last and right after pAfter: the search below would end behind it,
    // where it stands.
    if (bListed && pAfter && std::next(self) == m_events.end() && std::next(pAfter->ListPosition()) == self) {
        NoteListedAt(self, false);
        return;
    }
    // Moved (or listed) before place, the order noted.
    const auto listBefore = [&](MidiEventList::const_iterator place) {
        if (bListed) {
            m_events.splice(place, m_events, self);
            NoteListedAt(self, false);
            return;
        }
        m_events.insert(place, pEvent);
        pEvent->m_pListedIn = this;
        NoteListedAt(pEvent->ListPosition(), true);
    };
    // With the others in order (but for an event aside that the search
    // would pass), an event goes before the first event of a key it stops
    // at; from behind pAfter when pAfter comes before those.
    const CMidiTrackEvent* pPassed = nullptr;
    bool bOthersKept = IsKeptWithout(pEvent);
    if (!bOthersKept && m_nOrder == kOrderKeptButTwo && m_pOrderAside2 == pEvent && ContainsEvent(m_pOrderAside) &&
        MidiEventPlayedOrder(m_pOrderAside, pEvent)) {
        bOthersKept = true;
        pPassed = m_pOrderAside;
    }
    if (bOthersKept) {
        const int nOffset = pEvent->GetPlayedOffset();
        const bool bNoteOff = pEvent->GetStatus() == MIDI_STATUS_NOTE_OFF;
        const int nClass = SameTimeClass(pEvent);
        // A note-off stops at its offset, an end of track at the next, a
        // program change at its offset's events of rank 1; the rest at
        // their own class.
        int nStopClass = nClass;
        if (bNoteOff)
            nStopClass = 0;
        else if (nClass == kSameTimeClasses - 1)
            nStopClass = kSameTimeClasses;
        else if (nClass == 0)
            nStopClass = 1;
        const long long nStop = static_cast<long long>(nOffset) * kSameTimeClasses + nStopClass;
        auto stops = [nStop](const CMidiTrackEvent* p) { return midimeasure::OrderKey(p) >= nStop; };
        if (!pAfter || !stops(pAfter)) {
            auto place = FindPlace(stops, pEvent, pPassed, PlacedNear(pEvent));
            // A note-off goes on past the program changes of its offset.
            long long nPassed = 0;
            while (bNoteOff && place != m_events.end() &&
                   (*place == pEvent || *place == pPassed ||
                    ((*place)->GetPlayedOffset() == nOffset && (*place)->GetStatus() == MIDI_STATUS_PROGRAM))) {
                ++place;
                ++nPassed;
            }
            CountOrderSteps(nPassed);
            NotePlaced(pEvent, place);
            listBefore(place);
            return;
        }
    }
    auto it = pAfter ? std::next(pAfter->ListPosition()) : m_events.begin();
    // With the others in order, every event of an earlier offset goes
    // before it: the search also runs back from the end to the first event
    // of its offset or later, and goes on from there when that comes first
    // (a note's end moved to the time just read stands near the end of a
    // long list).
    long long nSteps = 0;
    if (IsKeptWithout(pEvent)) {
        const int nOffset = pEvent->GetPlayedOffset();
        auto back = m_events.end();
        while (it != back && (it == self || MidiEventPlayedOrder(*it, pEvent))) {
            ++nSteps;
            const auto previous = std::prev(back);
            if (previous != self && (*previous)->GetPlayedOffset() < nOffset) {
                it = back;
                break;
            }
            back = previous;
            if (back == it)
                break;
            ++it;
        }
    }
    while (it != m_events.end() && (it == self || MidiEventPlayedOrder(*it, pEvent))) {
        ++it;
        ++nSteps;
    }
    CountOrderSteps(nSteps);
    listBefore(it);
}

void CMidiMeasure::InsertEventSorted(CMidiTrackEvent* pEvent, CMidiTrackEvent* pAfter)
{
    if (!pEvent)
        return;
    PlaceSorted(pEvent, pAfter);
    if (CMidiDurationEvent* pDuration = pEvent->AsDurationEvent()) {
        if (CMidiDurationEndEvent* pEnd = pDuration->GetOwnEndEvent())
            PlaceSorted(pEnd, pEvent);
    }
}

// The add has checked the order with the event where it stands, so checking
// again there would answer the same: only a broken order turns unknown.
bool CMidiMeasure::PlaceAddedAtEnd(CMidiTrackEvent* pEvent, const CMidiTrackEvent* pAfter)
{
    if (m_events.size() < 2 || m_events.back() != pEvent || *std::prev(m_events.end(), 2) != pAfter)
        return false;
    if (!IsKeptWithout(pEvent))
        m_nOrder = kOrderUnknown;
    return true;
}

// The add would find the order broken at the end's first comparison and,
// the order kept before, leave the end aside without sorting; the end then
// stands last right behind pOwner, where PlaceAddedAtEnd leaves it.
bool CMidiMeasure::AppendEndBehindLast(CMidiTrackEvent* pEnd, const CMidiTrackEvent* pOwner)
{
    if (!pEnd || !pOwner || pEnd->m_pMeasure || pEnd->m_pListedIn || m_nOrder != kOrderKept || m_events.empty() ||
        m_events.back() != pOwner || pOwner->GetPlayedOffset() != pEnd->GetPlayedOffset())
        return false;
    if (!CompareEventsAtSameTime(pEnd, pOwner) || CompareEventsAtSameTime(pOwner, pEnd))
        return false;
    pEnd->m_pMeasure = this;
    m_events.insert(m_events.end(), pEnd);
    pEnd->m_pListedIn = this;
    m_nOrder = kOrderKeptButOne;
    m_pOrderAside = pEnd;
    m_pToPlace = nullptr;
    CountInstrumentUse(pEnd, +1);
    return true;
}

bool CMidiMeasure::RemoveEvent(CMidiTrackEvent* pEvent, bool bDelete)
{
    if (!pEvent)
        return false;
    if (pEvent->GetMeasure() == this)
        return pEvent->DetachFromMeasure(this, bDelete);
    // Never delete an event that belongs to another measure.
    if (pEvent->GetMeasure() != nullptr)
        return false;
    if (ContainsEvent(pEvent)) {
        if (CMidi* pMidi = GetMidi()) {
            if (IMidiPlayEngine* pEngine = pMidi->GetExistingPlayEngine())
                pEngine->ForgetEvent(pEvent);
        }
        EraseFromList(pEvent);
        CountInstrumentUse(pEvent, -1);
    }
    if (bDelete)
        delete pEvent;
    return true;
}

// An event goes before another exactly when its key is lower, so the tail
// keeps the order when the keys do not fall along it from the event before
// it.
bool CMidiMeasure::TailKeepsOrder(MidiEventList::const_iterator stop) const
{
    const auto all = [](MidiEventList::const_iterator it) { return it; };
    MidiEventList::const_iterator it = m_pTailStart->ListPosition();
    // From the event ahead of the tail, which the walk counts as a step.
    if (it != m_events.begin())
        return KeepsOrderIn(std::prev(it), stop, all);
    CountOrderSteps(1);
    return KeepsOrderIn(it, stop, all);
}

// The stable sort by keys keeps the events ahead of the tail where they
// are (they keep the order), and puts each event of the tail, in list
// order, behind the last event of its key or a lower one.
void CMidiMeasure::SortTail()
{
    // The tail is taken out and put back one event at a time, so that the
    // search sees only the events already in order (those taken out count
    // as in no list meanwhile).
    MidiEventList rest;
    long long nSteps = 0;
    for (auto it = m_pTailStart->ListPosition(); it != m_events.end();) {
        CMidiTrackEvent* pEvent = *it++;
        rest.splice(rest.end(), m_events, pEvent->ListPosition());
        pEvent->m_pListedIn = nullptr;
        ++nSteps;
    }
    while (!rest.empty()) {
        CMidiTrackEvent* pEvent = rest.front();
        m_events.splice(m_events.end(), rest, rest.begin());
        pEvent->m_pListedIn = this;
        ++nSteps;
        const auto self = pEvent->ListPosition();
        const long long nKey = midimeasure::OrderKey(pEvent);
        if (self == m_events.begin() || midimeasure::OrderKey(*std::prev(self)) <= nKey)
            continue;
        const auto place = FindPlace([nKey](const CMidiTrackEvent* p) { return midimeasure::OrderKey(p) > nKey; },
                                     pEvent, nullptr, PlacedNear(pEvent));
        NotePlaced(pEvent, place);
        m_events.splice(place, m_events, self);
    }
    CountOrderSteps(nSteps);
    m_nOrder = kOrderKept;
    m_pOrderAside = nullptr;
    m_pTailStart = nullptr;
}

// The whole-list sorts are stable. Where the order rule says of two events
// that each goes first (program changes, a program change and a note-off),
// they count as equal and keep their order: the sort is by keys.
void CMidiMeasure::SortEvents()
{
    if (m_nOrder == kOrderKeptButTail) {
        SortTail();
        return;
    }
    g_nMeasureSorts.fetch_add(1, std::memory_order_relaxed);
    long long nSteps = 0;
    m_events.sort([&nSteps](const CMidiTrackEvent* a, const CMidiTrackEvent* b) {
        ++nSteps;
        return midimeasure::OrderKey(a) < midimeasure::OrderKey(b);
    });
    CountOrderSteps(nSteps);
    m_nOrder = kOrderKept;
    m_pOrderAside = nullptr;
}

long long MidiMeasureSortCount()
{
    return g_nMeasureSorts.load(std::memory_order_relaxed);
}

long long MidiMeasureOrderSteps()
{
    return g_nOrderSteps.load(std::memory_order_relaxed);
}

void CMidiMeasure::SortEventsBy(int nMode)
{
    if (nMode == 1)
        SortByNotatedTime();
    else
        SortEvents();
}

void CMidiMeasure::SortByNotatedTime()
{
    g_nMeasureSorts.fetch_add(1, std::memory_order_relaxed);
    m_nOrder = kOrderUnknown;
    long long nSteps = 0;
    m_events.sort([&nSteps](const CMidiTrackEvent* a, const CMidiTrackEvent* b) {
        ++nSteps;
        return MidiEventNotatedOrder(a, b) && !MidiEventNotatedOrder(b, a);
    });
    CountOrderSteps(nSteps);
}

void CMidiMeasure::DeleteAllEvents(bool bDelete)
{
    RemoveAllGroups();
    while (!m_events.empty()) {
        CMidiTrackEvent* pEvent = m_events.front();
        if (pEvent->GetMeasure() == this)
            pEvent->DetachFromMeasure(this, bDelete);
        else
            RemoveEvent(pEvent, false);
        // An event that would not leave is dropped from the list.
        if (!m_events.empty() && m_events.front() == pEvent) {
            if (pEvent->m_pListedIn == this)
                pEvent->m_pListedIn = nullptr;
            ForgetPlaced(pEvent);
            m_events.pop_front();
            m_nOrder = m_events.empty() ? kOrderKept : kOrderUnknown;
        }
    }
}

void CMidiMeasure::ClearEvents(EditTransaction* pTransaction)
{
    RemoveAllGroups();
    const bool bStaffTrack = m_pTrack && m_pTrack->GetStaff() != nullptr;
    std::set<const CMidiTrackEvent*> tried;
    for (;;) {
        CMidiTrackEvent* pFound = nullptr;
        for (CMidiTrackEvent* pEvent : m_events) {
            if (tried.count(pEvent) || midimeasure::IsEndEvent(pEvent))
                continue;
            if (bStaffTrack) {
                if (midimeasure::Matches(pEvent, MIDI_STATUS_META, midimeasure::kMetaEndOfTrack))
                    continue;
                auto* pProgram = dynamic_cast<CMidiProgramChange*>(pEvent);
                if (pProgram && pProgram->FollowsInstrument())
                    continue;
            }
            pFound = pEvent;
            break;
        }
        if (!pFound)
            break;
        tried.insert(pFound);
        if (pFound->GetGeneratingGroup())
            RemoveEvent(pFound, true);
        else
            pFound->Delete(pTransaction);
    }
}

void CMidiMeasure::DeleteUndoable(EditTransaction* pTransaction)
{
    if (!pTransaction)
        return;
    CMidiTrack* pTrack = m_pTrack;
    pTransaction->Begin(midimeasure::kNameRemoveMeasure);
    ClearEvents(pTransaction);
    // The operation deletes this measure.
    pTransaction->Perform(new COpMidiMeasureDel(this));
    if (pTrack)
        pTrack->PlaceEndOfTrack(pTransaction, false);
    pTransaction->End();
}

CMidiTrackEvent* CMidiMeasure::InsertNewEvent(int nId, int nOffset, int nStatus, int nSubType)
{
    CMidiTrackEvent* pEvent = CreateMidiTrackEvent(nId, nStatus, nSubType);
    if (!pEvent)
        return nullptr;
    pEvent->SetTimes(nOffset, nOffset);
    AddEvent(pEvent);
    return pEvent;
}

// --- searches ----------------------------------------------------------------

CMidiTrackEvent* CMidiMeasure::GetNextEvent(const CMidiTrackEvent* pEvent) const
{
    if (!pEvent)
        return m_events.empty() ? nullptr : m_events.front();
    if (!ContainsEvent(pEvent))
        return nullptr;
    auto next = std::next(pEvent->ListPosition());
    return next == m_events.end() ? nullptr : *next;
}

CMidiTrackEvent* CMidiMeasure::GetPreviousEvent(const CMidiTrackEvent* pEvent) const
{
    if (!pEvent)
        return m_events.empty() ? nullptr : m_events.back();
    if (!ContainsEvent(pEvent) || pEvent->ListPosition() == m_events.begin())
        return nullptr;
    return *std::prev(pEvent->ListPosition());
}

CMidiTrackEvent* CMidiMeasure::FindNextEvent(const CMidiTrackEvent* pAfter, int nStatus, int nSubType) const
{
    MidiEventList::const_iterator it = m_events.begin();
    if (pAfter) {
        if (!ContainsEvent(pAfter))
            return nullptr;
        it = std::next(pAfter->ListPosition());
    }
    for (; it != m_events.end(); ++it) {
        if (midimeasure::Matches(*it, nStatus, nSubType))
            return *it;
    }
    return nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindPreviousEvent(const CMidiTrackEvent* pBefore, int nStatus, int nSubType) const
{
    MidiEventList::const_iterator it = m_events.end();
    if (pBefore) {
        if (!ContainsEvent(pBefore))
            return nullptr;
        it = pBefore->ListPosition();
    }
    while (it != m_events.begin()) {
        --it;
        if (midimeasure::Matches(*it, nStatus, nSubType))
            return *it;
    }
    return nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindEventAtOrAfter(int nOffset, int nStatus, int nSubType) const
{
    for (CMidiTrackEvent* pEvent : m_events) {
        if (pEvent->GetPlayedOffset() >= nOffset && midimeasure::Matches(pEvent, nStatus, nSubType))
            return pEvent;
    }
    return nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindFirstEventAtOrAfter(int nOffset, int nMode) const
{
    for (CMidiTrackEvent* pEvent : m_events) {
        const int nTime = nMode == 1 ? pEvent->GetNotatedOffset() : pEvent->GetPlayedOffset();
        if (nTime >= nOffset)
            return pEvent;
    }
    return nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindLastBefore(int nOffset, int nStatus, int nSubType) const
{
    CMidiTrackEvent* pLast = nullptr;
    for (CMidiTrackEvent* pEvent : m_events) {
        if (pEvent->GetPlayedOffset() >= nOffset)
            break;
        if (midimeasure::Matches(pEvent, nStatus, nSubType))
            pLast = pEvent;
    }
    return pLast;
}

CMidiTrackEvent* CMidiMeasure::FindLastEventBefore(int nOffset, int nMode) const
{
    CMidiTrackEvent* pLast = nullptr;
    for (CMidiTrackEvent* pEvent : m_events) {
        const int nTime = nMode == 1 ? pEvent->GetNotatedOffset() : pEvent->GetPlayedOffset();
        if (nTime >= nOffset)
            break;
        pLast = pEvent;
    }
    return pLast;
}

CMidiTrackEvent* CMidiMeasure::FindEventById(int nId) const
{
    for (CMidiTrackEvent* pEvent : m_events) {
        if (pEvent->GetId() == nId)
            return pEvent;
    }
    return nullptr;
}

CMidiNote* CMidiMeasure::FindNote(int nPlayedOffset, int nKey) const
{
    for (CMidiTrackEvent* pEvent : m_events) {
        if (pEvent->GetStatus() != MIDI_STATUS_NOTE_ON || pEvent->GetPlayedOffset() != nPlayedOffset)
            continue;
        auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
        if (pNote && pNote->GetKey() == nKey)
            return pNote;
    }
    return nullptr;
}

// --- performance groups and updates -------------------------------------------

bool CMidiMeasure::AddGroup(CMidiNoteGroup* pGroup)
{
    if (!pGroup)
        return false;
    if (std::find(m_groups.begin(), m_groups.end(), pGroup) != m_groups.end())
        return false;
    // The group lists the measure first and calls back; the call that finds
    // the group already knowing the measure registers this side.
    pGroup->AddMeasure(this);
    if (std::find(m_groups.begin(), m_groups.end(), pGroup) == m_groups.end()) {
        m_groups.push_back(pGroup);
        m_groups.sort([](const CMidiNoteGroup* a, const CMidiNoteGroup* b) { return CompareGroups(a, b); });
    }
    return true;
}

bool CMidiMeasure::RemoveGroup(CMidiNoteGroup* pGroup)
{
    if (!pGroup)
        return true;
    pGroup->DetachMeasure(this);
    m_groups.remove(pGroup);
    return true;
}

void CMidiMeasure::RemoveAllGroups()
{
    while (!m_groups.empty()) {
        CMidiNoteGroup* pGroup = m_groups.front();
        RemoveGroup(pGroup);
        if (!m_groups.empty() && m_groups.front() == pGroup)
            m_groups.pop_front();
    }
}

void CMidiMeasure::QueueUpdate(CMidiMeasure* pMeasure, bool bPropagate)
{
    if (!pMeasure || !pMeasure->m_pTrack)
        return;
    CMidiPart* pPart = pMeasure->m_pTrack->GetPart();
    if (!pPart)
        return;
    pPart->QueueMeasure(pMeasure);
    if (!bPropagate)
        return;
    pMeasure->m_pTrack->GetStyles().QueueAffectedMeasures(pMeasure);
    const std::list<CMidiNoteGroup*> groups = pMeasure->m_groups;
    for (CMidiNoteGroup* pGroup : groups)
        pGroup->QueueAffectedMeasures(pMeasure);
}

void CMidiMeasure::FlushPendingUpdates(bool bPropagate)
{
    if (m_pTrack)
        m_pTrack->FlushPendingUpdates(bPropagate);
}

void CMidiMeasure::RenderGroups()
{
    if (!m_pTrack)
        return;
    CMidiStylesGroup& styles = m_pTrack->GetStyles();
    styles.RenderBefore(this);
    m_groups.sort([](const CMidiNoteGroup* a, const CMidiNoteGroup* b) { return CompareGroups(a, b); });
    const std::list<CMidiNoteGroup*> groups = m_groups;
    for (CMidiNoteGroup* pGroup : groups) {
        // A group that an earlier render took out of the measure is skipped.
        if (std::find(m_groups.begin(), m_groups.end(), pGroup) != m_groups.end())
            pGroup->Render(this);
    }
    styles.RenderAfter(this);
    if (!m_groups.empty()) {
        ResolveNoteOverlaps();
        RemoveDuplicateTempos();
    }
    SortEvents();
}

void CMidiMeasure::SyncFromScore(bool bApply)
{
    std::vector<CMidiTrackEvent*> snapshot;
    for (CMidiTrackEvent* pEvent : m_events) {
        if (!pEvent->GetGeneratingGroup() && pEvent->GetStatus() != MIDI_STATUS_NOTE_OFF)
            snapshot.push_back(pEvent);
    }
    if (IScoreMidiSynchroniser* pSync = GetScoreMidiSynchroniser()) {
        for (CMidiTrackEvent* pEvent : snapshot)
            pSync->UpdateEventFromScore(pEvent);
    }
    if (bApply)
        RenderGroups();
    else
        SortEvents();
}

void CMidiMeasure::ResolveNoteOverlaps()
{
    CMidiNote* table[4][128] = {};
    // Deletes a generated note, joining its generated-note neighbours.
    auto deleteGenerated = [this](CMidiNote* pNote) {
        CMidiNote* pPrev = pNote->GetPreviousOrnamentNote();
        CMidiNote* pNext = pNote->GetNextOrnamentNote();
        pNote->SetPreviousOrnamentNote(nullptr);
        pNote->SetNextOrnamentNote(nullptr);
        if (pPrev)
            pPrev->SetNextOrnamentNote(pNext);
        RemoveEvent(pNote, true);
    };
    // The notes only: deleting one also deletes its note-off.
    std::vector<CMidiNote*> notes;
    for (CMidiTrackEvent* pEvent : m_events) {
        if (pEvent->GetStatus() == MIDI_STATUS_NOTE_ON) {
            if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent))
                notes.push_back(pNote);
        }
    }
    std::set<const CMidiTrackEvent*> gone;
    for (CMidiNote* pN : notes) {
        if (gone.count(pN) || pN->GetMeasure() != this)
            continue;
        if (pN->GetPreviousPiece() && pN->GetPreviousPiece()->GetMeasure() == this)
            continue;
        CMidiInstrument* pInstrument = pN->GetInstrument();
        int nSlot = -1;
        if (!pInstrument || !pInstrument->GetStaff(&nSlot) || nSlot < 0 || nSlot > 3)
            continue;
        const int nKey = pN->GetKey();
        if (nKey < 0 || nKey > 127)
            continue;
        CMidiNote*& entry = table[nSlot][nKey];
        CMidiNote* pP = entry;
        bool bDeletedN = false;
        if (pP && pP->GetPlayedOffset() + pP->GetPlayedDuration() > pN->GetPlayedOffset()) {
            const int nPEnd = pP->GetPlayedOffset() + pP->GetPlayedDuration();
            const int nNEnd = pN->GetPlayedOffset() + pN->GetPlayedDuration();
            const bool bNGenerated = pN->GetGeneratingGroup() != nullptr;
            const bool bPGenerated = pP->GetGeneratingGroup() != nullptr;
            if (bNGenerated) {
                if (pN->GetPreviousPiece()) {
                    bDeletedN = true;
                } else {
                    const int nLength = nNEnd - nPEnd;
                    if (nLength <= 0) {
                        bDeletedN = true;
                    } else {
                        pN->SetPlayedOffset(nPEnd);
                        pN->SetPlayedDuration(nLength);
                    }
                }
                if (bDeletedN) {
                    gone.insert(pN);
                    deleteGenerated(pN);
                }
            } else if (bPGenerated || (pP->HasGroups() && !pP->GetNextPiece())) {
                const int nCut = pN->GetPlayedOffset() - pP->GetPlayedOffset();
                if (bPGenerated && (pP->GetNextPiece() || nCut <= 0)) {
                    gone.insert(pP);
                    deleteGenerated(pP);
                } else if (nCut > 0) {
                    pP->SetPlayedDuration(nCut);
                }
            } else if (pN->HasGroups() && !pN->GetPreviousPiece() && nNEnd > nPEnd) {
                pN->SetPlayedOffset(nPEnd);
                pN->SetPlayedDuration(nNEnd - nPEnd);
            }
        }
        entry = bDeletedN ? nullptr : pN;
    }
}

void CMidiMeasure::RemoveDuplicateTempos()
{
    std::vector<CMidiTrackEvent*> tempos;
    for (CMidiTrackEvent* pEvent : m_events) {
        if (midimeasure::Matches(pEvent, MIDI_STATUS_META, midimeasure::kMetaTempo))
            tempos.push_back(pEvent);
    }
    std::vector<CMidiTrackEvent*> doomed;
    for (size_t i = 0; i < tempos.size(); ++i) {
        const bool bLastOfRun =
            i + 1 == tempos.size() || tempos[i + 1]->GetPlayedOffset() != tempos[i]->GetPlayedOffset();
        if (!bLastOfRun && tempos[i]->GetGeneratingGroup())
            doomed.push_back(tempos[i]);
    }
    for (CMidiTrackEvent* pEvent : doomed)
        RemoveEvent(pEvent, true);
}

// --- score link ----------------------------------------------------------------

void CMidiMeasure::DetachEventsFromScore()
{
    for (CMidiTrackEvent* pEvent : m_events)
        pEvent->CMidiSyncObject::Detach();
}

void CMidiMeasure::RelayoutScoreMeasure(EditTransaction* pTransaction)
{
    if (IMidiScoreMeasure* pScoreMeasure = GetScoreMeasure())
        pScoreMeasure->Relayout(pTransaction);
}

void CMidiMeasure::SetRepeatLast(EditTransaction* pTransaction, bool bFlag)
{
    if (IMidiScoreMeasure* pScoreMeasure = GetScoreMeasure())
        pScoreMeasure->MakeRepeatLast(pTransaction, bFlag);
}

// --- key signatures ----------------------------------------------------------------

CMidiMetaKeySignature* CMidiMeasure::GetKeySignature(bool bFallback) const
{
    if (!m_pTrack || !m_pTrack->GetPart() || !m_pSystem)
        return nullptr;
    CMidiMetaKeySignature* pKey = m_pSystem->GetKeySignature(m_pTrack->GetIndex());
    if (!pKey && bFallback)
        pKey = m_pSystem->GetKeySignature(0);
    return pKey;
}

CMidiMetaKeySignature* CMidiMeasure::ChangeKeySignature(EditTransaction* pTransaction, int nKey, int nMode)
{
    if (!pTransaction)
        return nullptr;
    if (IMidiScoreMeasure* pScoreMeasure = GetScoreMeasure()) {
        const int nKind = nKey > 0 ? 0x80 : (nKey < 0 ? 0x20 : 0);
        pScoreMeasure->SetKeySignature(pTransaction, std::abs(nKey), nKind, 0);
        CMidiMetaKeySignature* pEvent =
            m_pSystem && m_pTrack ? m_pSystem->GetKeySignature(m_pTrack->GetIndex()) : nullptr;
        if (pEvent)
            pEvent->ChangeMode(pTransaction, nMode);
        return pEvent;
    }
    if (CMidiMetaKeySignature* pEvent = GetKeySignature(false)) {
        if (pEvent->GetKey() != nKey || pEvent->GetMode() != nMode)
            pEvent->ChangeKeySignature(pTransaction, nKey, nMode);
        return pEvent;
    }
    const int nId = static_cast<int>(pTransaction->NewObjectId());
    pTransaction->Begin(midimeasure::kNameInsertEvent);
    if (pTransaction->IsRecording())
        pTransaction->Perform(new COpMidiEventIns(this, static_cast<UINT>(nId), 0, MIDI_STATUS_META,
                                                  midimeasure::kMetaKeySignature));
    else
        InsertNewEvent(nId, 0, MIDI_STATUS_META, midimeasure::kMetaKeySignature);
    if (auto* pEvent = dynamic_cast<CMidiMetaKeySignature*>(FindEventById(nId)))
        pEvent->ChangeKeySignature(pTransaction, nKey, nMode);
    pTransaction->End();
    return nullptr;
}

void CMidiMeasure::SetKeySignature(int nKey, int nMode)
{
    if (m_pSystem && m_pTrack)
        m_pSystem->SetTrackKeySignature(m_pTrack->GetIndex(), nKey, nMode);
}

void CMidiMeasure::RemoveKeySignature()
{
    if (m_pSystem && m_pTrack)
        m_pSystem->RemoveKeySignature(m_pTrack->GetIndex());
}

// --- other ---------------------------------------------------------------------------

void CMidiMeasure::RegisterInstruments()
{
    // A program change the track adds here registers itself.
    const std::vector<CMidiTrackEvent*> events(m_events.begin(), m_events.end());
    for (CMidiTrackEvent* pEvent : events)
        CountInstrumentUse(pEvent, +1);
}

void CMidiMeasure::UnregisterInstruments()
{
    const std::vector<CMidiTrackEvent*> events(m_events.begin(), m_events.end());
    for (CMidiTrackEvent* pEvent : events) {
        if (ContainsEvent(pEvent))
            CountInstrumentUse(pEvent, -1);
    }
}

bool CMidiMeasure::HasSelection() const
{
    if (IsInRange())
        return true;
    return std::any_of(m_events.begin(), m_events.end(), [](const CMidiTrackEvent* p) { return p->IsInRange(); });
}

bool CMidiMeasure::HasMarkedEvent() const
{
    return std::any_of(m_events.begin(), m_events.end(), [](const CMidiTrackEvent* p) { return p->IsMarked(); });
}

void CMidiMeasure::UpdateKeyRange()
{
    m_nLowestKey = -1;
    m_nHighestKey = -1;
    for (CMidiTrackEvent* pEvent : m_events) {
        if (pEvent->GetStatus() != MIDI_STATUS_NOTE_ON)
            continue;
        auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
        // A note that does not sound is passed over; the scan goes on.
        if (!pNote || pNote->GetPlayedDuration() <= 0)
            continue;
        const int nKey = pNote->GetKey();
        if (m_nLowestKey < 0) {
            m_nLowestKey = nKey;
            m_nHighestKey = nKey;
        } else {
            m_nLowestKey = std::min(m_nLowestKey, nKey);
            m_nHighestKey = std::max(m_nHighestKey, nKey);
        }
    }
}

void CMidiMeasure::UpdateVoiceFlags()
{
    std::fill(std::begin(m_voiceFlags), std::end(m_voiceFlags), 0);
    for (CMidiTrackEvent* pEvent : m_events) {
        if (pEvent->GetStatus() != MIDI_STATUS_NOTE_ON)
            continue;
        auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
        const int nVoice = pNote ? pNote->GetVoice() : -1;
        if (nVoice >= 0 && nVoice < 4)
            m_voiceFlags[nVoice] = 1;
    }
}

bool CMidiMeasure::HasVoice(int nVoice) const
{
    return nVoice >= 0 && nVoice < 4 && m_voiceFlags[nVoice] != 0;
}

void CMidiMeasure::CollectLyrics(std::vector<MidiLyricEntry>& groups) const
{
    IMidiScoreMeasure* pScoreMeasure = GetScoreMeasure();
    if (!pScoreMeasure)
        return;
    const int nLength = GetLength();
    for (const MidiScoreNoteColumn& column : pScoreMeasure->GetNoteColumns()) {
        const int nStart = static_cast<int>(ScoreTimeToTicks(column.time));
        int nDuration = static_cast<int>(ScoreTimeToTicks(column.shortestDuration));
        if (nStart >= nLength)
            continue;
        nDuration = std::min(nDuration, nLength - nStart);
        if (column.lyrics.empty() || nDuration <= 0)
            continue;
        MidiLyricEntry entry;
        for (const LyricEntry& line : column.lyrics) {
            TimedLyric timed;
            timed.m_syllable = line;
            timed.m_nTime = nStart;
            timed.m_nDuration = nDuration;
            entry.push_back(timed);
        }
        groups.push_back(std::move(entry));
    }
}

std::vector<MidiLyricEntry> CMidiMeasure::GetLyrics() const
{
    std::vector<MidiLyricEntry> result;
    if (GetScoreMeasure()) {
        CollectLyrics(result);
        return result;
    }
    const int nLength = GetLength();
    for (CMidiTrackEvent* pEvent : m_events) {
        if (!midimeasure::Matches(pEvent, MIDI_STATUS_META, midimeasure::kMetaLyric))
            continue;
        if (pEvent->GetPlayedOffset() >= nLength)
            break;
        if (auto* pLyric = dynamic_cast<CMidiLyricText*>(pEvent))
            result.push_back(MidiLyricEntry{pLyric->GetTimedLyric()});
    }
    return result;
}

} // namespace bv
