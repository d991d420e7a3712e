/*
 * Walks MIDI events in time order, forwards or backwards, along one track or merged over several.
 * A track iterator steps through the event list of a measure, then moves to the next system, taken
 * from a play order if it has one, else from the part's own chain. Where a play order jumps, it
 * first yields a boundary, a position with no event. The flat iterator keeps its track iterators
 * sorted, steps the one at the head and copies that position. A seek leaves an iterator just short
 * of its target, so Next must be called to reach the first event.
 */
#include "MIDI/MidiIterators.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/MidiTrackEvent.h"

#include <algorithm>

namespace bv {

namespace midi_iterator_detail {

// Any mode other than notated counts as played.
int EventOffset(const CMidiTrackEvent* pEvent, int nMode)
{
    return nMode == MIDI_MODE_NOTATED ? pEvent->GetNotatedOffset() : pEvent->GetPlayedOffset();
}

// Adds without leaving the int range.
int SaturatingAdd(int a, int b)
{
    // The sum is formed in 64 bits and then clamped, so INT_MAX plus 1 stays INT_MAX instead of
    // overflowing. Callers also pass negated values to subtract.
    const long long n = static_cast<long long>(a) + b;
    return static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

} // namespace midi_iterator_detail

// ---------------------------------------------------------------------------
// SystemPlayOrder

void SystemPlayOrder::Append(int nBar, CMidiSystem* pSystem)
{
    m_entries.push_back({nBar, nullptr, 0, pSystem});
}

// An index out of range gives null, which the iterators take as the end of the order. They rely on
// this when they ask for index -1 or for the index after the last.
CMidiSystem* SystemPlayOrder::GetMidiSystem(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return nullptr;
    return m_entries[static_cast<size_t>(nIndex)].pSystem;
}

// Adds up system lengths until the running end passes nTime. With lengths 480 and 960, tick 479
// gives index 0, tick 480 gives index 1, and tick 5000 also gives 1, because times past the end
// fall to the last entry. Negative times give 0, and -1 means an empty order. An entry of length
// zero or without a system is passed over, as the comparison is strict.
int SystemPlayOrder::IndexAtTick(int nTime) const
{
    if (m_entries.empty())
        return -1;
    if (nTime < 0)
        return 0;
    long long nStart = 0;
    for (int i = 0; i < GetCount(); ++i) {
        const CMidiSystem* pSystem = m_entries[static_cast<size_t>(i)].pSystem;
        nStart += pSystem ? pSystem->GetLength() : 0;
        if (nTime < nStart)
            return i;
    }
    return GetCount() - 1;
}

// A repeated system stands in the order more than once, so the direction decides which occurrence
// is found: the first when walking forward, the last when walking backward.
int SystemPlayOrder::FindSystem(const CMidiSystem* pSystem, bool bForward) const
{
    if (!pSystem)
        return -1;
    if (bForward) {
        for (int i = 0; i < GetCount(); ++i) {
            if (m_entries[static_cast<size_t>(i)].pSystem == pSystem)
                return i;
        }
    } else {
        for (int i = GetCount() - 1; i >= 0; --i) {
            if (m_entries[static_cast<size_t>(i)].pSystem == pSystem)
                return i;
        }
    }
    return -1;
}

// Start time of entry n in play order: the lengths of the entries before it. n is clamped, so the
// entry count gives the total length and a negative n gives 0.
int SystemPlayOrder::TicksBefore(int n) const
{
    n = std::clamp(n, 0, GetCount());
    long long nTicks = 0;
    for (int i = 0; i < n; ++i) {
        const CMidiSystem* pSystem = m_entries[static_cast<size_t>(i)].pSystem;
        nTicks += pSystem ? pSystem->GetLength() : 0;
    }
    return static_cast<int>(std::min<long long>(nTicks, INT_MAX));
}

// ---------------------------------------------------------------------------
// MidiIteratorPosition

bool MidiIteratorPosition::Set(CMidiTrackEvent* pEvent, CMidiMeasure* pMeasure, int nStep)
{
    m_pEvent = pEvent;
    m_nStep = nStep;
    // The measure is kept only when the event can't supply it: at a boundary, or when the event
    // belongs to an earlier measure that this one repeats. Otherwise it stays null and the getters
    // ask the event.
    m_pMeasure = (!pEvent || pEvent->GetMeasure() != pMeasure) ? pMeasure : nullptr;
    return pEvent != nullptr || pMeasure != nullptr;
}

// Drops any measure held from before, so time, measure and track all come from the event
// afterwards.
bool MidiIteratorPosition::SetEvent(CMidiTrackEvent* pEvent, int nStep)
{
    m_pEvent = pEvent;
    m_nStep = nStep;
    m_pMeasure = nullptr;
    return pEvent != nullptr;
}

void MidiIteratorPosition::Clear()
{
    m_pEvent = nullptr;
    m_pMeasure = nullptr;
    m_nStep = 0;
}

// For an event heard through a repeating measure, the event's own play time would be that of the
// measure it is stored in. The time is therefore built from the held measure: a start of 1920 and
// an offset of 240 give 2160. A boundary gives the start of the measure, and an empty position
// gives 0.
int MidiIteratorPosition::GetTime() const
{
    if (m_pMeasure) {
        const int nOffset = m_pEvent ? m_pEvent->GetPlayedOffset() : 0;
        return midi_iterator_detail::SaturatingAdd(m_pMeasure->GetStartTime(), nOffset);
    }
    return m_pEvent ? m_pEvent->GetPlayTime() : 0;
}

// The held measure takes precedence, so a repeated event reports the measure where it is heard and
// not the one that stores it.
CMidiMeasure* MidiIteratorPosition::GetMeasure() const
{
    if (m_pMeasure)
        return m_pMeasure;
    return m_pEvent ? m_pEvent->GetMeasure() : nullptr;
}

CMidiTrack* MidiIteratorPosition::GetTrack() const
{
    if (m_pMeasure)
        return m_pMeasure->GetTrack();
    return m_pEvent ? m_pEvent->GetTrack() : nullptr;
}

CMidiPart* MidiIteratorPosition::GetPart() const
{
    CMidiTrack* pTrack = GetTrack();
    return pTrack ? pTrack->GetPart() : nullptr;
}

// -1 when the position leads to no part.
int MidiIteratorPosition::GetPartIndex() const
{
    CMidiPart* pPart = GetPart();
    return pPart ? pPart->GetIndex() : -1;
}

// ---------------------------------------------------------------------------
// CMidiTrackIterator

CMidiTrackIterator::CMidiTrackIterator(bool bForward, CMidiTrack* pTrack, SystemPlayOrder* pPlayOrder, bool bOwns)
    : m_pTrack(pTrack), m_pPlayOrder(pPlayOrder), m_bOwnsPlayOrder(bOwns), m_bForward(bForward)
{
}

// The flat iterator passes false for ownership, because the track iterators of one part share a
// play order that must outlive each of them.
CMidiTrackIterator::~CMidiTrackIterator()
{
    if (m_bOwnsPlayOrder)
        delete m_pPlayOrder;
}

CMidiPart* CMidiTrackIterator::GetPart() const
{
    return m_pTrack ? m_pTrack->GetPart() : nullptr;
}

// Finds the measure whose events are to be played in pSystem. A measure that repeats the last one
// is traced back to the nearest earlier measure that doesn't, so measures 5 and 6 repeating
// measure 4 both yield the events of 4. If the chain holds no such measure, the repeating measure
// itself is used.
CMidiMeasure* CMidiTrackIterator::WalkedMeasure(CMidiSystem* pSystem) const
{
    if (!pSystem || !m_pTrack)
        return nullptr;
    CMidiMeasure* pOwn = pSystem->GetMeasureForTrack(m_pTrack);
    if (!pOwn || !pOwn->IsRepeatLast())
        return pOwn;
    for (CMidiMeasure* p = pOwn->GetPrevious(); p; p = p->GetPrevious()) {
        if (!p->IsRepeatLast())
            return p;
    }
    return pOwn;
}

// The track's own measure in the current system, even if it repeats another. It is handed to the
// position along with the event, which lets the position notice that the event was borrowed.
CMidiMeasure* CMidiTrackIterator::SystemMeasure() const
{
    return (m_pSystem && m_pTrack) ? m_pSystem->GetMeasureForTrack(m_pTrack) : nullptr;
}

// Needs a current measure: m_pMeasure is read without a test, here and in ListEnd.
MidiEventList::const_iterator CMidiTrackIterator::ListBegin() const
{
    return m_pMeasure->GetEvents().begin();
}

MidiEventList::const_iterator CMidiTrackIterator::ListEnd() const
{
    return m_pMeasure->GetEvents().end();
}

// Looks at the node as well as the position, because at a boundary the position has no event while
// the node already stands on the event to be yielded next.
bool CMidiTrackIterator::RefersTo(const CMidiTrackEvent* pEvent) const
{
    if (m_position.GetEvent() == pEvent)
        return true;
    return m_pMeasure && m_node != ListEnd() && *m_node == pEvent;
}

// A null measure stands for both ends of the walk, and m_bBeforeBegin tells them apart.
bool CMidiTrackIterator::IsAtEnd() const
{
    return !m_bBeforeBegin && m_pMeasure == nullptr;
}

// The node keeps its old value, so code must test m_pMeasure before it looks at m_node.
void CMidiTrackIterator::ClearToEnd()
{
    m_bBeforeBegin = false;
    m_pMeasure = nullptr;
    m_pSystem = nullptr;
    m_nPlayOrderIndex = -1;
    m_nSystemStart = 0;
    m_bJumped = false;
    m_position.Clear();
}

void CMidiTrackIterator::ClearToStart()
{
    ClearToEnd();
    m_bBeforeBegin = true;
}

void CMidiTrackIterator::SetDirection(bool bForward)
{
    if (bForward == m_bForward)
        return;
    // Not yet started in one direction is the same place as finished in the other, so the two
    // states change places.
    if (m_bBeforeBegin) {
        ClearToEnd();
    } else if (m_pMeasure == nullptr) {
        ClearToStart();
    } else if (m_bJumped) {
        // At a boundary the node waits on the far side of the jump; turning
        // round leaves the walked measure so the step goes back over it.
        m_bJumped = false;
        m_node = bForward ? ListEnd() : ListBegin();
    }
    m_bForward = bForward;
}

// The sort key of the flat iterator. An iterator that hasn't started gets the extreme value that
// sorts it to the head for its direction, and a finished one gets the opposite extreme. At a
// boundary it is the edge of the system met first: for a system at 960 with length 480, that is
// 960 going forward and 1440 going backward.
int CMidiTrackIterator::GetNextTime(int nMode) const
{
    if (m_bBeforeBegin)
        return m_bForward ? kMidiIteratorTimeMin : kMidiIteratorTimeMax;
    if (!m_pMeasure)
        return m_bForward ? kMidiIteratorTimeMax : kMidiIteratorTimeMin;
    if (CMidiTrackEvent* pEvent = m_position.GetEvent())
        return midi_iterator_detail::SaturatingAdd(m_nSystemStart, midi_iterator_detail::EventOffset(pEvent, nMode));
    if (!m_bForward && m_pSystem)
        return midi_iterator_detail::SaturatingAdd(m_nSystemStart, m_pSystem->GetLength());
    return m_nSystemStart;
}

// Moves to the next event or boundary and returns false at the end. Once finished, further calls
// keep returning false until a seek or a change of direction.
bool CMidiTrackIterator::Next()
{
    if (!m_pMeasure) {
        if (!m_bBeforeBegin)
            return false;
        // Starting: the first (last) system of the order.
        m_pSystem = nullptr;
        // With no current system, NextMeasure and PreviousMeasure take the first or last system of
        // the walk and don't treat entering it as a jump.
        m_nPlayOrderIndex = -1;
        m_bBeforeBegin = false;
        return m_bForward ? NextMeasure() : PreviousMeasure();
    }
    m_bBeforeBegin = false;
    return m_bForward ? StepForward() : StepBackward();
}

bool CMidiTrackIterator::StepForward()
{
    if (m_node == ListEnd())
        return NextMeasure();
    // After a boundary the node already stands on the first event, not yet yielded, so it must not
    // be advanced or that event would be lost.
    if (!m_bJumped)
        ++m_node;
    m_bJumped = false;
    if (m_node == ListEnd())
        return NextMeasure();
    m_position.Set(*m_node, SystemMeasure(), 1);
    return true;
}

bool CMidiTrackIterator::StepBackward()
{
    // A node at the list end has nothing before it to yield in this measure. An empty list has to
    // be caught here too, since there is no event to step to.
    if (m_pMeasure->GetEvents().empty() || m_node == ListEnd()) {
        m_bJumped = false;
        return PreviousMeasure();
    }
    if (m_bJumped) {
        // The boundary came first; the node still stands on the last event.
        m_bJumped = false;
    } else {
        if (m_node == ListBegin())
            return PreviousMeasure();
        --m_node;
    }
    m_position.Set(*m_node, SystemMeasure(), -1);
    return true;
}

// Enters the next system that has something to yield and sets node and position there. Systems
// reached in normal succession are skipped when the track has no events in them, while a system
// reached by a jump is reported even if its measure is empty.
bool CMidiTrackIterator::NextMeasure()
{
    bool bJumped = false;
    for (;;) {
        CMidiSystem* pOld = m_pSystem;
        // The new start is the old start plus the old length, not the start in the score, so a
        // repeated system gets a later time on each pass: a system of 480 ticks played twice
        // starts at 0 and then at 480. This has to happen before m_pSystem is replaced.
        if (pOld)
            m_nSystemStart = midi_iterator_detail::SaturatingAdd(m_nSystemStart, pOld->GetLength());
        if (m_pPlayOrder) {
            const int nIndex = pOld ? m_nPlayOrderIndex + 1 : 0;
            m_pSystem = m_pPlayOrder->GetMidiSystem(nIndex);
            m_nPlayOrderIndex = m_pSystem ? nIndex : -1;
            if (!pOld)
                m_nSystemStart = m_pPlayOrder->TicksBefore(0);
        } else {
            CMidiPart* pPart = GetPart();
            m_pSystem = pOld ? pOld->GetNext() : (pPart ? pPart->GetFirstSystem() : nullptr);
            if (!pOld && m_pSystem)
                m_nSystemStart = m_pSystem->GetStartTime();
        }
        if (!m_pSystem) {
            ClearToEnd();
            return false;
        }
        // A jump is a move to a system that doesn't follow the old one in the score. Without a
        // play order the system comes from GetNext itself, so no jump arises. The flag is declared
        // outside the loop and survives systems passed over after the jump.
        if (pOld && m_pSystem != pOld->GetNext())
            bJumped = true;
        m_pMeasure = WalkedMeasure(m_pSystem);
        const bool bEmpty = !m_pMeasure || m_pMeasure->GetEvents().empty();
        if (bEmpty && !bJumped)
            continue;
        if (!m_pMeasure) {
            // No measure of the track in a system reached by a jump: report
            // nothing for it and go on.
            continue;
        }
        break;
    }
    // After a jump the position gets no event while the node waits on the first one. The following
    // step then yields that event, or moves on if the list is empty.
    m_bJumped = bJumped;
    m_node = ListBegin();
    if (!m_bJumped)
        m_position.Set(*m_node, SystemMeasure(), 1);
    else
        m_position.Set(nullptr, SystemMeasure(), 1);
    return true;
}

// Mirror of NextMeasure: enters the preceding system and stands on its last event, with a boundary
// first if the order jumps there.
bool CMidiTrackIterator::PreviousMeasure()
{
    bool bJumped = false;
    for (;;) {
        CMidiSystem* pOld = m_pSystem;
        if (m_pPlayOrder) {
            const int nIndex = pOld ? m_nPlayOrderIndex - 1 : m_pPlayOrder->GetCount() - 1;
            m_pSystem = m_pPlayOrder->GetMidiSystem(nIndex);
            m_nPlayOrderIndex = m_pSystem ? nIndex : -1;
            // Going back, the length of the system being entered is subtracted, not that of the
            // one being left. From a start of 960 into a system of 480 ticks, the new start is
            // 480. The first system entered has no earlier start to work from and takes the sum of
            // all lengths before it.
            if (m_pSystem)
                m_nSystemStart = pOld ? midi_iterator_detail::SaturatingAdd(m_nSystemStart, -m_pSystem->GetLength())
                                      : m_pPlayOrder->TicksBefore(nIndex);
        } else {
            CMidiPart* pPart = GetPart();
            m_pSystem = pOld ? pOld->GetPrevious() : (pPart ? pPart->GetLastSystem() : nullptr);
            if (m_pSystem)
                m_nSystemStart = m_pSystem->GetStartTime();
        }
        if (!m_pSystem) {
            ClearToEnd();
            return false;
        }
        if (pOld && m_pSystem != pOld->GetPrevious())
            bJumped = true;
        m_pMeasure = WalkedMeasure(m_pSystem);
        const bool bEmpty = !m_pMeasure || m_pMeasure->GetEvents().empty();
        if (bEmpty && !bJumped)
            continue;
        if (!m_pMeasure)
            continue;
        break;
    }
    m_bJumped = bJumped;
    // An empty measure gets here only through a jump. It has no last event for std::prev to find,
    // so the node is set to the list end, which sends the next backward step on to the system
    // before.
    if (m_pMeasure->GetEvents().empty()) {
        m_node = ListEnd();
        m_position.Set(nullptr, SystemMeasure(), 1);
        return true;
    }
    m_node = std::prev(ListEnd());
    if (!m_bJumped)
        m_position.Set(*m_node, SystemMeasure(), 1);
    else
        m_position.Set(nullptr, SystemMeasure(), 1);
    return true;
}

// Stands on the event just short of nOffset, so that the next step yields the first one on the
// wanted side. With events at 0, 240 and 480 and an offset of 240, forward stands on 0 and steps
// to 240, while backward stands on 240 and steps to 0. m_pSystem, its start and the play order
// index must be set beforehand.
void CMidiTrackIterator::PositionInSystem(int nMode, int nOffset)
{
    m_pMeasure = WalkedMeasure(m_pSystem);
    if (!m_pMeasure) {
        ClearToStart();
        return;
    }
    const MidiEventList& events = m_pMeasure->GetEvents();
    MidiEventList::const_iterator found = events.end();
    if (m_bForward) {
        for (auto it = events.begin(); it != events.end(); ++it) {
            if (midi_iterator_detail::EventOffset(*it, nMode) < nOffset)
                found = it;
        }
    } else {
        for (auto it = events.begin(); it != events.end(); ++it) {
            if (midi_iterator_detail::EventOffset(*it, nMode) >= nOffset) {
                found = it;
                break;
            }
        }
    }
    if (found != events.end()) {
        m_node = found;
        m_position.Set(*found, SystemMeasure(), m_bForward ? 1 : -1);
        return;
    }
    m_position.Clear();
    if (events.empty()) {
        // Keep the system; the first step moves on from it.
        m_node = events.end();
        return;
    }
    // Nothing on this side of the offset here: stand at the far end of the
    // neighbouring system against the direction, so the first step enters
    // this system again.
    CMidiSystem* pNeighbour = nullptr;
    // Collected in locals first, because m_pSystem and m_nPlayOrderIndex are still needed to find
    // the neighbour.
    int nNeighbourIndex = -1;
    int nNeighbourStart = 0;
    if (m_pPlayOrder) {
        nNeighbourIndex = m_bForward ? m_nPlayOrderIndex - 1 : m_nPlayOrderIndex + 1;
        pNeighbour = m_pPlayOrder->GetMidiSystem(nNeighbourIndex);
        if (pNeighbour)
            nNeighbourStart = m_pPlayOrder->TicksBefore(nNeighbourIndex);
    } else {
        pNeighbour = m_bForward ? m_pSystem->GetPrevious() : m_pSystem->GetNext();
        if (pNeighbour)
            nNeighbourStart = pNeighbour->GetStartTime();
    }
    // The neighbour may be null here; WalkedMeasure then returns null as well.
    CMidiMeasure* pNeighbourMeasure = WalkedMeasure(pNeighbour);
    if (!pNeighbour || !pNeighbourMeasure) {
        // No system before (after) it: the first step starts the walk.
        ClearToStart();
        return;
    }
    m_pSystem = pNeighbour;
    m_nPlayOrderIndex = nNeighbourIndex;
    m_nSystemStart = nNeighbourStart;
    m_pMeasure = pNeighbourMeasure;
    // At this end of the list the next step leaves the neighbour through NextMeasure or
    // PreviousMeasure, so a jump between the two systems is still noticed and reported as a
    // boundary.
    m_node = m_bForward ? m_pMeasure->GetEvents().end() : m_pMeasure->GetEvents().begin();
}

// nTime counts along the play order if there is one, so repeats take up time of their own. If no
// system is found, the iterator stays before the begin.
void CMidiTrackIterator::SeekPlayTime(int nMode, int nTime)
{
    ClearToStart();
    if (nTime < 0)
        return;
    if (m_pPlayOrder) {
        // Going backward, the system wanted is the one holding the tick before nTime. With two
        // systems of 480 ticks, a seek to 480 picks index 1 going forward but index 0 going
        // backward, whose last event is then the first to be yielded.
        const int nIndex = m_pPlayOrder->IndexAtTick(m_bForward ? nTime : nTime - 1);
        m_pSystem = m_pPlayOrder->GetMidiSystem(nIndex);
        if (!m_pSystem)
            return;
        m_nPlayOrderIndex = nIndex;
        m_nSystemStart = m_pPlayOrder->TicksBefore(nIndex);
    } else {
        CMidiPart* pPart = GetPart();
        m_pSystem = pPart ? pPart->FindSystemAt(nTime, m_bForward ? 1 : 0) : nullptr;
        if (!m_pSystem)
            return;
        m_nSystemStart = m_pSystem->GetStartTime();
    }
    PositionInSystem(nMode, midi_iterator_detail::SaturatingAdd(nTime, -m_nSystemStart));
}

// nTime is a time in the written score, where a system has one place however often it is played. A
// system that the play order leaves out keeps the iterator before the begin.
void CMidiTrackIterator::SeekScoreTime(int nMode, int nTime)
{
    ClearToStart();
    if (nTime < 0)
        return;
    CMidiPart* pPart = GetPart();
    CMidiSystem* pSystem = pPart ? pPart->FindSystemAt(nTime, m_bForward ? 1 : 0) : nullptr;
    if (!pSystem)
        return;
    if (m_pPlayOrder) {
        const int nIndex = m_pPlayOrder->FindSystem(pSystem, m_bForward);
        if (nIndex < 0)
            return;
        m_nPlayOrderIndex = nIndex;
        m_nSystemStart = m_pPlayOrder->TicksBefore(nIndex);
    } else {
        m_nSystemStart = pSystem->GetStartTime();
    }
    m_pSystem = pSystem;
    // The offset is measured from the system's start in the score, while m_nSystemStart holds its
    // start in play time. For a system at 960 in the score and 1920 in play, a seek to 1000 gives
    // offset 40, which is play time 1960.
    PositionInSystem(nMode, midi_iterator_detail::SaturatingAdd(nTime, -pSystem->GetStartTime()));
}

void CMidiTrackIterator::Seek(bool bForward, int nMode, int nTime)
{
    SetDirection(bForward);
    SeekPlayTime(nMode, nTime);
}

void CMidiTrackIterator::SeekScore(bool bForward, int nMode, int nTime)
{
    SetDirection(bForward);
    SeekScoreTime(nMode, nTime);
}

// The system on the side the walk comes from: the previous one going forward, the next one going
// backward.
CMidiSystem* CMidiTrackIterator::GetAdjacentSystem() const
{
    if (!m_pSystem)
        return nullptr;
    if (m_pPlayOrder)
        return m_pPlayOrder->GetMidiSystem(m_bForward ? m_nPlayOrderIndex - 1 : m_nPlayOrderIndex + 1);
    return m_bForward ? m_pSystem->GetPrevious() : m_pSystem->GetNext();
}

// ---------------------------------------------------------------------------
// Orders

bool CompareTrackIterators(int nMode, const CMidiTrackIterator* x, const CMidiTrackIterator* y)
{
    const int tx = x->GetNextTime(nMode);
    const int ty = y->GetNextTime(nMode);
    if (tx != ty)
        return tx < ty;
    CMidiTrack* pTrackX = x->GetTrack();
    CMidiTrack* pTrackY = y->GetTrack();
    // At equal times within one part, the earlier place in the play order or score goes first.
    // This matters when one track stands at the end of a system and another at the start of the
    // next with the same time.
    if (x->IsValid() && y->IsValid() && pTrackX && pTrackY && pTrackX->GetPart() == pTrackY->GetPart()) {
        if (x->GetPlayOrder()) {
            const int ix = x->GetPlayOrderIndex();
            const int iy = y->GetPlayOrder() ? y->GetPlayOrderIndex() : -1;
            if (ix != iy)
                return ix < iy;
        } else if (x->GetSystem() && y->GetSystem()) {
            const int ix = x->GetSystem()->GetIndex();
            const int iy = y->GetSystem()->GetIndex();
            if (ix != iy)
                return ix < iy;
        }
        // In the same system and at the same time, a boundary sorts before an event.
        const bool bx = x->GetPosition().GetEvent() == nullptr;
        const bool by = y->GetPosition().GetEvent() == nullptr;
        if (bx != by)
            return bx;
    }
    // The global track index settles the remaining ties, which gives a fixed order between tracks.
    // An iterator without a track sorts first.
    const int nx = pTrackX ? pTrackX->GetGlobalIndex() : -1;
    const int ny = pTrackY ? pTrackY->GetGlobalIndex() : -1;
    return nx < ny;
}

bool CompareIteratorsByTime(const CMidiTrackIterator* x, const CMidiTrackIterator* y)
{
    return x->GetTime() < y->GetTime();
}

// ---------------------------------------------------------------------------
// CMidiFlatIterator

CMidiFlatIterator::CMidiFlatIterator(bool bForward, CMidi* pMidi, bool bPlayOrders)
    : m_bOwnsPlayOrders(bPlayOrders), m_bForward(bForward)
{
    if (!pMidi)
        return;
    for (int p = 0; p < pMidi->GetPartCount(); ++p) {
        CMidiPart* pPart = pMidi->GetPart(p);
        if (!pPart)
            continue;
        // Called for the part itself, so GetPlayOrder can answer even for a part without tracks.
        PlayOrderFor(pPart);
        for (int t = 0; t < pPart->GetTrackCount(); ++t) {
            if (CMidiTrack* pTrack = pPart->GetTrack(t))
                m_iterators.push_back(MakeIterator(pTrack));
        }
    }
}

// With bOwns set, the play order passes to this object at once and is deleted even when there is
// no part to walk.
CMidiFlatIterator::CMidiFlatIterator(bool bForward, CMidiPart* pPart, SystemPlayOrder* pPlayOrder, bool bOwns)
    : m_bOwnsPlayOrders(bOwns), m_bForward(bForward)
{
    if (!pPart) {
        if (bOwns)
            delete pPlayOrder;
        return;
    }
    const int nPart = std::max(pPart->GetIndex(), 0);
    // The table is indexed by part, so the slots below this part's stay null. A negative part
    // index uses slot 0.
    m_playOrders.resize(static_cast<size_t>(nPart) + 1, nullptr);
    m_playOrders[static_cast<size_t>(nPart)] = pPlayOrder;
    for (int t = 0; t < pPart->GetTrackCount(); ++t) {
        if (CMidiTrack* pTrack = pPart->GetTrack(t))
            m_iterators.push_back(new CMidiTrackIterator(m_bForward, pTrack, pPlayOrder, false));
    }
}

CMidiFlatIterator::CMidiFlatIterator(bool bForward, std::vector<CMidiTrack*> tracks, bool bPlayOrders)
    : m_bOwnsPlayOrders(bPlayOrders), m_bForward(bForward)
{
    for (CMidiTrack* pTrack : tracks) {
        if (pTrack)
            m_iterators.push_back(MakeIterator(pTrack));
    }
}

CMidiFlatIterator::~CMidiFlatIterator()
{
    for (CMidiTrackIterator* pIterator : m_iterators)
        delete pIterator;
    if (m_bOwnsPlayOrders) {
        for (SystemPlayOrder* pOrder : m_playOrders)
            delete pOrder;
    }
}

// Builds the play order of a part on first request and shares it afterwards. If the orders aren't
// owned, nothing is built and a missing entry gives null, which makes the track iterators follow
// the score.
SystemPlayOrder* CMidiFlatIterator::PlayOrderFor(CMidiPart* pPart)
{
    if (!pPart)
        return nullptr;
    const int nPart = pPart->GetIndex();
    if (nPart < 0)
        return nullptr;
    if (static_cast<size_t>(nPart) >= m_playOrders.size()) {
        if (!m_bOwnsPlayOrders)
            return nullptr;
        m_playOrders.resize(static_cast<size_t>(nPart) + 1, nullptr);
    }
    // The reference is taken after the resize, which could move the table and leave it dangling.
    SystemPlayOrder*& pOrder = m_playOrders[static_cast<size_t>(nPart)];
    if (!pOrder && m_bOwnsPlayOrders)
        pOrder = pPart->BuildPlayOrder();
    return pOrder;
}

// The track must not be null. The caller stores the new iterator in m_iterators, which the
// destructor frees.
CMidiTrackIterator* CMidiFlatIterator::MakeIterator(CMidiTrack* pTrack)
{
    return new CMidiTrackIterator(m_bForward, pTrack, PlayOrderFor(pTrack->GetPart()), false);
}

// The list is sorted by ascending time in both directions, so the next to move is at the front
// going forward and at the back going backward. For an empty list going backward this gives -1, so
// callers must test for that first.
int CMidiFlatIterator::HeadIndex() const
{
    return m_bForward ? 0 : static_cast<int>(m_iterators.size()) - 1;
}

CMidiTrackIterator* CMidiFlatIterator::GetCurrentTrackIterator() const
{
    if (m_iterators.empty())
        return nullptr;
    return m_iterators[static_cast<size_t>(HeadIndex())];
}

SystemPlayOrder* CMidiFlatIterator::GetPlayOrder(int nPartIndex) const
{
    if (nPartIndex < 0 || static_cast<size_t>(nPartIndex) >= m_playOrders.size())
        return nullptr;
    return m_playOrders[static_cast<size_t>(nPartIndex)];
}

CMidiSystem* CMidiFlatIterator::GetAdjacentSystem() const
{
    CMidiTrackIterator* pHead = GetCurrentTrackIterator();
    return pHead ? pHead->GetAdjacentSystem() : nullptr;
}

void CMidiFlatIterator::SortAll()
{
    const int nMode = m_nTimeMode;
    std::stable_sort(m_iterators.begin(), m_iterators.end(),
                     [nMode](const CMidiTrackIterator* a, const CMidiTrackIterator* b) {
                         return CompareTrackIterators(nMode, a, b);
                     });
}

// Moves the head to its sorted place after it has stepped; the others must already be in order.
// Going forward with times 500, 100, 300, 700, the head passes 100 and 300 and the list becomes
// 100, 300, 500, 700. Going backward, the head is the last element and moves towards the front
// instead.
void CMidiFlatIterator::ResortHead()
{
    const int n = static_cast<int>(m_iterators.size());
    if (n < 2)
        return;
    const int h = HeadIndex();
    CMidiTrackIterator* pHead = m_iterators[static_cast<size_t>(h)];
    auto before = [this](const CMidiTrackIterator* a, const CMidiTrackIterator* b) {
        return CompareTrackIterators(m_nTimeMode, a, b);
    };
    int i = h;
    if (i > 0 && before(pHead, m_iterators[static_cast<size_t>(i - 1)])) {
        while (i > 0 && before(pHead, m_iterators[static_cast<size_t>(i - 1)]))
            --i;
        std::rotate(m_iterators.begin() + i, m_iterators.begin() + h, m_iterators.begin() + h + 1);
    } else {
        while (i + 1 < n && before(m_iterators[static_cast<size_t>(i + 1)], pHead))
            ++i;
        std::rotate(m_iterators.begin() + h, m_iterators.begin() + h + 1, m_iterators.begin() + i + 1);
    }
}

void CMidiFlatIterator::CopyHeadPosition()
{
    if (CMidiTrackIterator* pHead = GetCurrentTrackIterator())
        m_position = pHead->GetPosition();
    else
        m_position.Clear();
}

void CMidiFlatIterator::StepIfHeadInvalid()
{
    CMidiTrackIterator* pHead = GetCurrentTrackIterator();
    if (pHead && !pHead->IsValid())
        Next();
}

// Steps the head, sorts it back in and takes the position of whichever iterator leads afterwards.
// The others already stand on their next event and wait until their time comes.
bool CMidiFlatIterator::Next()
{
    m_nMessageIndex = 0;
    if (m_iterators.empty())
        return false;
    // Each iterator that was sought steps once before it can lead; the loop
    // ends because every pass clears one before-begin flag.
    do {
        GetCurrentTrackIterator()->Next();
        ResortHead();
    } while (GetCurrentTrackIterator()->IsBeforeBegin());
    CMidiTrackIterator* pHead = GetCurrentTrackIterator();
    CopyHeadPosition();
    if (m_position.IsBoundary()) {
        // One boundary per part: the part's other tracks step past theirs.
        CMidiPart* pPart = pHead->GetTrack() ? pHead->GetTrack()->GetPart() : nullptr;
        for (CMidiTrackIterator* pIterator : m_iterators) {
            if (pIterator != pHead && pIterator->GetTrack() && pIterator->GetTrack()->GetPart() == pPart)
                pIterator->Next();
        }
        // Several iterators may have moved, so ResortHead isn't enough. The head is left out of
        // the sort and keeps its slot, because m_position was copied from it and the next call
        // must step it.
        if (m_iterators.size() >= 2) {
            const int nMode = m_nTimeMode;
            auto cmp = [nMode](const CMidiTrackIterator* a, const CMidiTrackIterator* b) {
                return CompareTrackIterators(nMode, a, b);
            };
            if (m_bForward)
                std::stable_sort(m_iterators.begin() + 1, m_iterators.end(), cmp);
            else
                std::stable_sort(m_iterators.begin(), m_iterators.end() - 1, cmp);
        }
    }
    // A finished iterator sorts behind those still walking, so when the head has finished, the
    // others have too.
    return !pHead->IsAtEnd();
}

CMidiSystem* CMidiFlatIterator::GetSystem() const
{
    CMidiTrackIterator* pHead = GetCurrentTrackIterator();
    return pHead ? pHead->GetSystem() : nullptr;
}

int CMidiFlatIterator::GetNextTime(int nMode) const
{
    if (CMidiTrackIterator* pHead = GetCurrentTrackIterator())
        return pHead->GetNextTime(nMode);
    return m_bForward ? kMidiIteratorTimeMax : kMidiIteratorTimeMin;
}

bool CMidiFlatIterator::IsBeforeBegin() const
{
    CMidiTrackIterator* pHead = GetCurrentTrackIterator();
    return pHead ? pHead->IsBeforeBegin() : false;
}

bool CMidiFlatIterator::IsAtEnd() const
{
    CMidiTrackIterator* pHead = GetCurrentTrackIterator();
    return pHead ? pHead->IsAtEnd() : true;
}

void CMidiFlatIterator::SeekPlayTime(int nMode, int nTime)
{
    m_nMessageIndex = 0;
    // The mode is stored because later sorts in Next must use the same kind of offset as the seek.
    m_nTimeMode = nMode;
    for (CMidiTrackIterator* pIterator : m_iterators)
        pIterator->SeekPlayTime(nMode, nTime);
    SortAll();
    CopyHeadPosition();
}

void CMidiFlatIterator::Seek(bool bForward, int nMode, int nTime)
{
    m_nMessageIndex = 0;
    m_nTimeMode = nMode;
    // Must be set before the head is read below, since the direction decides which end of the list
    // is the head.
    m_bForward = bForward;
    for (CMidiTrackIterator* pIterator : m_iterators)
        pIterator->Seek(bForward, nMode, nTime);
    SortAll();
    CopyHeadPosition();
}

void CMidiFlatIterator::SeekScoreTime(int nMode, int nTime)
{
    m_nMessageIndex = 0;
    m_nTimeMode = nMode;
    for (CMidiTrackIterator* pIterator : m_iterators)
        pIterator->SeekScoreTime(nMode, nTime);
    SortAll();
    CopyHeadPosition();
}

// Turns round at the current event. The old head stands on the event last yielded, but the others
// stand on events still to come and must step back once. If A has yielded 480 while B waits at 600
// after yielding 240, B returns to 240 and A stays at 480, the greatest time and so the head going
// backward.
void CMidiFlatIterator::SetDirection(bool bForward)
{
    if (bForward == m_bForward)
        return;
    CMidiTrackIterator* pOldHead = GetCurrentTrackIterator();
    for (CMidiTrackIterator* pIterator : m_iterators) {
        pIterator->SetDirection(bForward);
        if (pIterator != pOldHead)
            pIterator->Next();
    }
    m_bForward = bForward;
    // Reversing first moves the old head to the head slot of the new direction. The stable sort
    // compares times alone, so it keeps that reversed order among equal times.
    std::reverse(m_iterators.begin(), m_iterators.end());
    std::stable_sort(m_iterators.begin(), m_iterators.end(), CompareIteratorsByTime);
}

// Starts the new iterator at the current time, so the track joins the walk there and not at its
// beginning.
void CMidiFlatIterator::AddTrack(CMidiTrack* pTrack)
{
    if (!pTrack)
        return;
    const int nTime = GetTime();
    CMidiTrackIterator* pIterator = MakeIterator(pTrack);
    m_iterators.push_back(pIterator);
    pIterator->SeekPlayTime(m_nTimeMode, nTime);
    // The new iterator may have become the head, so the list is sorted before the head is tested
    // and its position copied.
    SortAll();
    StepIfHeadInvalid();
    CopyHeadPosition();
}

void CMidiFlatIterator::RemoveTrack(CMidiTrack* pTrack)
{
    auto it = std::find_if(m_iterators.begin(), m_iterators.end(),
                           [pTrack](const CMidiTrackIterator* p) { return p->GetTrack() == pTrack; });
    if (it == m_iterators.end())
        return;
    // Removing an element leaves the others in order, so no sort is needed. The part's play order
    // is kept, as other tracks may share it.
    delete *it;
    m_iterators.erase(it);
    if (!m_iterators.empty())
        StepIfHeadInvalid();
    CopyHeadPosition();
}

// Moves the iterators off pEvent. From a boundary with the event waiting in the node this takes
// two steps, one that yields it and one that leaves it; from a position on the event one step
// does.
void CMidiFlatIterator::SkipEvent(CMidiTrackEvent* pEvent)
{
    if (!pEvent)
        return;
    for (CMidiTrackIterator* pIterator : m_iterators) {
        // A boundary or a sought position may still hold the event as the
        // next one to yield: step until nothing refers to it.
        for (int nGuard = 0; nGuard < 3 && pIterator->RefersTo(pEvent); ++nGuard)
            pIterator->Next();
    }
    // More than one iterator may have moved, so the whole list is sorted before the head is read.
    SortAll();
    StepIfHeadInvalid();
    CopyHeadPosition();
}

} // namespace bv
