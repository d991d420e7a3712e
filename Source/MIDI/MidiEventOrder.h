// Orders of events, measures, instruments and performance groups. Each
// comparator is a strict test whether x goes before y.
#pragma once

#include <limits>

namespace bv {

class CMidiInstrument;
class CMidiMeasure;
class CMidiNoteGroup;
class CMidiTrackEvent;

// The order of a measure's event list: played offsets; at one offset the
// end of track last, note-offs first, then program changes, sustain values
// rising, the rest newest first.
bool CompareEventsInMeasure(const CMidiTrackEvent* x, const CMidiTrackEvent* y);
// Its same-time rules alone: the same answer for two events of one played
// offset.
bool CompareEventsAtSameTime(const CMidiTrackEvent* x, const CMidiTrackEvent* y);
// The same same-time rules on notated offsets, without the sustain rule.
bool CompareEventsByNotatedOffset(const CMidiTrackEvent* x, const CMidiTrackEvent* y);
// System number, played offset, then the measure rules; null goes last.
bool CompareEventsAcrossMeasures(const CMidiTrackEvent* x, const CMidiTrackEvent* y);
// The same-time rank: note-offs and program changes 0, the end of track 2,
// any other event 1. An event that is no controller goes before another of
// its offset exactly when its rank is lower.
int SameTimeRank(const CMidiTrackEvent* pEvent);
// Walks the events of one played offset in list order and tells whether
// they keep the measure order so far: no event goes before an earlier one
// by the same-time rules. Linear however long the run (the rules are not
// transitive, yet their pairs reduce to a rank and the sustain values).
class SameTimeOrderCheck
{
public:
    // False once the event goes before one added earlier.
    bool Add(const CMidiTrackEvent* pEvent);

private:
    int m_nRank = 0;
    int m_nHighestControl = std::numeric_limits<int>::min();
};
// Notes by key first, then across measures.
bool CompareEventsByKey(const CMidiTrackEvent* x, const CMidiTrackEvent* y);
// System number, then the higher track number across the sequence first.
bool CompareMeasuresBySystem(const CMidiMeasure* x, const CMidiMeasure* y);
bool CompareInstruments(const CMidiInstrument* x, const CMidiInstrument* y);
// Kind code, then start tick.
bool CompareGroups(const CMidiNoteGroup* x, const CMidiNoteGroup* y);

// The same orders under the names the containers use.
inline bool MidiEventPlayedOrder(const CMidiTrackEvent* a, const CMidiTrackEvent* b)
{
    return CompareEventsInMeasure(a, b);
}
inline bool MidiEventNotatedOrder(const CMidiTrackEvent* a, const CMidiTrackEvent* b)
{
    return CompareEventsByNotatedOffset(a, b);
}
inline bool MidiEventSystemOrder(const CMidiTrackEvent* a, const CMidiTrackEvent* b)
{
    return CompareEventsAcrossMeasures(a, b);
}

} // namespace bv
