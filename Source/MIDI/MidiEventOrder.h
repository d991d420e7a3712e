// Orders of events, measures, instruments and performance groups. Each
// comparator is a strict test whether x goes before y.
#pragma once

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
// any other event 1.
int SameTimeRank(const CMidiTrackEvent* pEvent);
// The same-time class: note-offs and program changes 0, a sustain value v
// 1 + v, any other event of rank 1 129, the end of track 130. Of two events
// of one played offset one goes before the other (and not the other before
// it) exactly when its class is lower: the rules, taken so, are a strict
// weak order, and a stable sort by them keeps events of one class in the
// order they were listed.
constexpr int kSameTimeClasses = 131;
int SameTimeClass(const CMidiTrackEvent* pEvent);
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
