/*
 * Decides which of two MIDI events, measures, instruments or note groups goes first, through plain
 * functions that keep no state and change nothing they are given. The event comparisons share one
 * set of same-time rules, which the orders within a measure, across measures and by key fall back
 * on once their own keys are equal. The notated order carries its own shorter set. The rank and
 * class functions express the same-time rules as numbers taken from one event alone.
 */
#include "MIDI/MidiEventOrder.h"

#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiMetaEvents.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiNoteGroup.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"

#include <algorithm>

namespace bv {

namespace {

bool IsEndOfTrack(const CMidiTrackEvent* p)
{
    return p->GetStatus() == MIDI_STATUS_META && p->GetSubType() == MIDI_META_END_OF_TRACK;
}

bool IsNoteOff(const CMidiTrackEvent* p)
{
    return p->GetStatus() == MIDI_STATUS_NOTE_OFF;
}

bool IsSustain(const CMidiTrackEvent* p)
{
    // The status is tested first because the cast is unchecked: only a control event may be read
    // as one.
    return p->GetStatus() == MIDI_STATUS_CONTROL && static_cast<const CMidiControlEvent*>(p)->GetController() == 64;
}

// Call it only for an event that passed IsSustain. The clamp keeps the classes built from it
// within 1 to 128, below those of the other events.
int SustainValue(const CMidiTrackEvent* p)
{
    return std::clamp(static_cast<const CMidiControlEvent*>(p)->GetControlValue(), 0, 127);
}

int SystemNumber(const CMidiTrackEvent* p)
{
    const CMidiSystem* pSystem = p->GetSystem();
    return pSystem ? pSystem->GetIndex() : -1;
}

// The same-time rules of a measure's list.
inline bool SameTimeBefore(const CMidiTrackEvent* x, const CMidiTrackEvent* y)
{
    if (IsEndOfTrack(y))
        return true;
    if (IsNoteOff(x))
        return !IsNoteOff(y);
    if (x->GetStatus() == MIDI_STATUS_PROGRAM)
        return true;
    // A sustain value goes before the other events of its rank, and before
    // a higher sustain value.
    if (IsSustain(x) && !IsNoteOff(y) && y->GetStatus() != MIDI_STATUS_PROGRAM)
        return !IsSustain(y) || SustainValue(x) < SustainValue(y);
    // Two ordinary events get false both ways, so they tie. An end of track as x also ends here
    // when y is any other event.
    return false;
}

} // namespace

bool CompareEventsInMeasure(const CMidiTrackEvent* x, const CMidiTrackEvent* y)
{
    if (x->GetPlayedOffset() != y->GetPlayedOffset())
        return x->GetPlayedOffset() < y->GetPlayedOffset();
    return SameTimeBefore(x, y);
}

bool CompareEventsAtSameTime(const CMidiTrackEvent* x, const CMidiTrackEvent* y)
{
    return SameTimeBefore(x, y);
}

bool CompareEventsByNotatedOffset(const CMidiTrackEvent* x, const CMidiTrackEvent* y)
{
    if (x->GetNotatedOffset() != y->GetNotatedOffset())
        return x->GetNotatedOffset() < y->GetNotatedOffset();
    if (IsEndOfTrack(y))
        return true;
    // Sustain events have no rule here and tie with other ordinary events.
    if (!IsNoteOff(x))
        return x->GetStatus() == MIDI_STATUS_PROGRAM;
    return !IsNoteOff(y);
}

int SameTimeRank(const CMidiTrackEvent* pEvent)
{
    if (IsEndOfTrack(pEvent))
        return 2;
    if (IsNoteOff(pEvent) || pEvent->GetStatus() == MIDI_STATUS_PROGRAM)
        return 0;
    return 1;
}

int SameTimeClass(const CMidiTrackEvent* pEvent)
{
    if (IsEndOfTrack(pEvent))
        return kSameTimeClasses - 1;
    if (IsNoteOff(pEvent) || pEvent->GetStatus() == MIDI_STATUS_PROGRAM)
        return 0;
    // Value 0 gives class 1 and value 127 gives 128, just under the 129 of ordinary events.
    if (IsSustain(pEvent))
        return 1 + SustainValue(pEvent);
    return kSameTimeClasses - 2;
}

bool CompareEventsAcrossMeasures(const CMidiTrackEvent* x, const CMidiTrackEvent* y)
{
    // Testing x first makes two nulls tie.
    if (!x)
        return false;
    if (!y)
        return true;
    // Offsets count from the start of a system, so the system decides first: offset 0 in system 3
    // goes after offset 900 in system 2.
    const int nSystemX = SystemNumber(x);
    const int nSystemY = SystemNumber(y);
    if (nSystemX != nSystemY)
        return nSystemX < nSystemY;
    return CompareEventsInMeasure(x, y);
}

bool CompareEventsByKey(const CMidiTrackEvent* x, const CMidiTrackEvent* y)
{
    // With a null on either side the keys are skipped, and the final call puts the null last.
    if (x && y) {
        const auto* nx = dynamic_cast<const CMidiNote*>(x);
        const auto* ny = dynamic_cast<const CMidiNote*>(y);
        // Events that are not notes get -1 and so go before key 0.
        const int nKeyX = nx ? nx->GetKey() : -1;
        const int nKeyY = ny ? ny->GetKey() : -1;
        if (nKeyX != nKeyY)
            return nKeyX < nKeyY;
    }
    return CompareEventsAcrossMeasures(x, y);
}

bool CompareMeasuresBySystem(const CMidiMeasure* x, const CMidiMeasure* y)
{
    const int nSystemX = x->GetSystem() ? x->GetSystem()->GetIndex() : -1;
    const int nSystemY = y->GetSystem() ? y->GetSystem()->GetIndex() : -1;
    if (nSystemX != nSystemY)
        return nSystemX < nSystemY;
    // A measure without a track gets -1, which puts it last within its system, as higher numbers
    // lead.
    const int nTrackX = x->GetTrack() ? x->GetTrack()->GetGlobalIndex() : -1;
    const int nTrackY = y->GetTrack() ? y->GetTrack()->GetGlobalIndex() : -1;
    // Within one system the higher track number comes first.
    return nTrackX > nTrackY;
}

bool CompareInstruments(const CMidiInstrument* x, const CMidiInstrument* y)
{
    int nSlotX = -1, nSlotY = -1;
    IMidiScoreStaff* pStaffX = x->GetStaff(&nSlotX);
    IMidiScoreStaff* pStaffY = y->GetStaff(&nSlotY);
    // Staff positions count only when both have one: part, then staff, then slot on a shared
    // staff.
    if (pStaffX && pStaffY) {
        if (pStaffX == pStaffY)
            return nSlotX < nSlotY;
        const int nPartX = pStaffX->GetPartIndex();
        const int nPartY = pStaffY->GetPartIndex();
        if (nPartX == nPartY)
            return pStaffX->GetStaffIndex() < pStaffY->GetStaffIndex();
        return nPartX < nPartY;
    }
    // An instrument on a staff goes before one without; port and channel decide only between two
    // without.
    if (pStaffX || pStaffY)
        return pStaffX != nullptr;
    if (x->GetPort() != y->GetPort())
        return x->GetPort() < y->GetPort();
    return x->GetChannel() < y->GetChannel();
}

bool CompareGroups(const CMidiNoteGroup* x, const CMidiNoteGroup* y)
{
    if (x->GetKind() != y->GetKind())
        return x->GetKind() < y->GetKind();
    return x->GetStartTime() < y->GetStartTime();
}

} // namespace bv
