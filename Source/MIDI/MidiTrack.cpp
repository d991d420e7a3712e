/*
 * Keeps one track of a MIDI part as a doubly linked chain of measures, each of which also sits in
 * a system's slot at this track's index. Times are turned into a system plus an offset within it,
 * with systems appended when an edit reaches past the end, and a note that crosses a bar line is
 * cut into linked pieces that share one end event. The chain, the slots, the cached end-of-track
 * event and the two tables of instrument uses have to change together, which is why measures enter
 * and leave through AppendMeasure, InsertMeasure and RemoveMeasure. When a staff or score part is
 * linked, it decides names, main content and the end of the track.
 */
#include "MIDI/MidiTrack.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiEventInsertion.h"
#include "MIDI/MidiHints.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiMetaEvents.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiOperations.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTextEvents.h"

#include "Score/Model/EditTransaction.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace bv {

namespace miditrack {

constexpr int kMetaTrackName = 0x03;
constexpr int kMetaEndOfTrack = 0x2F;
constexpr int kNameAddMeasure = 44176;
constexpr int kNameRemoveTrack = 44171;
constexpr int kNameChangeChannel = 44140;
constexpr int kNameInsertEvent = 44181;

bool Matches(const CMidiTrackEvent* pEvent, int nStatus, int nSubType)
{
    return pEvent->GetStatus() == nStatus && pEvent->GetSubType() == nSubType;
}

// Gives -1 for an instrument that isn't listed. Entries stand in the order of first use, and
// GetMainInstrument falls back on the first one, so the tables must not be reordered.
int FindUse(const std::vector<std::pair<CMidiInstrument*, int>>& table, const CMidiInstrument* pInstrument)
{
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].first == pInstrument)
            return static_cast<int>(i);
    }
    return -1;
}

CString LoadText(UINT nId)
{
    CString strText;
    strText.LoadString(nId);
    return strText;
}

} // namespace miditrack

CMidiTrack::CMidiTrack(int nId, CMidiPart* pPart, bool bConductor)
    : CMidiRangeSelectionObject(nId), m_pPart(pPart), m_bConductor(bConductor ? 1 : 0)
{
}

CMidiTrack::~CMidiTrack()
{
    // From here on, registering instruments and updating the name return at once, so events going
    // away with their measures don't change a track that is half gone.
    m_bDestroying = true;
    CMidiMetaEOT* pEnd = m_pEndOfTrack;
    m_pEndOfTrack = nullptr;
    // An end event that sits in a measure goes with that measure; one outside a measure has no
    // other owner and is deleted here.
    if (pEnd && !pEnd->GetMeasure())
        delete pEnd;
    // Each measure leaves the chain before it goes, so that its events'
    // callbacks only ever walk the measures still there.
    while (CMidiMeasure* pMeasure = m_pFirstMeasure) {
        m_pFirstMeasure = pMeasure->m_pNext;
        if (m_pFirstMeasure)
            m_pFirstMeasure->m_pPrevious = nullptr;
        else
            m_pLastMeasure = nullptr;
        pMeasure->m_pNext = nullptr;
        --m_nMeasureCount;
        if (m_pPart)
            m_pPart->ForgetMeasure(pMeasure);
        if (CMidiSystem* pSystem = pMeasure->m_pSystem) {
            // The slot is cleared just when it still holds this measure, so a measure that has
            // taken the place is left alone.
            if (pSystem->GetMeasureAt(m_nIndex) == pMeasure)
                pSystem->SetMeasureAt(m_nIndex, nullptr);
        }
        delete pMeasure;
    }
    m_nMeasureCount = 0;
    CMidiSyncObject::Detach();
}

void CMidiTrack::ForEachChild(const std::function<void(CMidiRangeSelectionObject*)>& fn)
{
    // The next pointer is read after fn returns, so fn must not unlink or delete the measure it is
    // given.
    for (CMidiMeasure* pMeasure = m_pFirstMeasure; pMeasure; pMeasure = pMeasure->m_pNext)
        fn(pMeasure);
}

void CMidiTrack::SelectRange(int nStart, int nEnd, std::uint32_t nChannelMask)
{
    SetRangeForEnd(nStart, nEnd, m_pPart ? m_pPart->GetEndTime() : -1);
    for (CMidiMeasure* pMeasure = m_pFirstMeasure; pMeasure; pMeasure = pMeasure->m_pNext) {
        CMidiSystem* pSystem = pMeasure->m_pSystem;
        if (!pSystem)
            continue;
        // A negative bound is open on its side and skips its test. The range is half open: a
        // system that starts at the range's end is already outside, and since systems follow each
        // other in time the walk stops there.
        const int nSystemStart = pSystem->GetStartTime();
        const int nSystemEnd = pSystem->GetEndTime();
        if (m_nRangeStart >= 0 && m_nRangeStart >= nSystemEnd)
            continue;
        if (m_nRangeEnd >= 0 && nSystemStart >= m_nRangeEnd)
            break;
        // Measures take times relative to their system. A range from 500 to 1500 reaches a system
        // that starts at 960 as -460 to 540.
        pMeasure->SelectRange(m_nRangeStart - nSystemStart, m_nRangeEnd - nSystemStart, nChannelMask);
    }
}

// --- chain and lookup ----------------------------------------------------------

CMidiMeasure* CMidiTrack::GetMeasure(int n) const
{
    if (n < 0)
        return nullptr;
    CMidiMeasure* pMeasure = m_pFirstMeasure;
    // A number past the end runs the walk off the chain and gives null; the cost grows with n.
    while (pMeasure && n-- > 0)
        pMeasure = pMeasure->m_pNext;
    return pMeasure;
}

CMidiMeasure* CMidiTrack::FindMeasureById(int nId) const
{
    for (CMidiMeasure* pMeasure = m_pFirstMeasure; pMeasure; pMeasure = pMeasure->m_pNext) {
        if (pMeasure->GetId() == nId)
            return pMeasure;
    }
    return nullptr;
}

CMidiMeasure* CMidiTrack::FindMeasureAt(int nTime, int nTolerance) const
{
    CMidiSystem* pSystem = m_pPart ? m_pPart->FindSystemAt(nTime, nTolerance) : nullptr;
    return pSystem ? pSystem->GetMeasureForTrack(this) : nullptr;
}

CMidiMeasure* CMidiTrack::GetOrCreateMeasureAt(EditTransaction* pTransaction, int nTime, int nTolerance)
{
    // Unlike FindMeasureAt this may append systems, under the transaction. The result can still be
    // null, when there is no part or the system has no measure for this track.
    CMidiSystem* pSystem = m_pPart ? m_pPart->GetOrAppendSystemUndoable(pTransaction, nTime, nTolerance) : nullptr;
    return pSystem ? pSystem->GetMeasureForTrack(this) : nullptr;
}

int CMidiTrack::GetGlobalIndex() const
{
    return m_pPart ? m_pPart->GetFirstTrackNumber() + m_nIndex : m_nIndex;
}

bool CMidiTrack::IsDrumTrack() const
{
    return m_pPart && m_pPart->GetDrumTrack() == this;
}

IMidiScoreStaff* CMidiTrack::GetStaff() const
{
    // Null both without a partner and when the partner isn't a staff. Much of this class uses it
    // as the test for a track that the score controls.
    return dynamic_cast<IMidiScoreStaff*>(GetScorePartner());
}

CMidi* CMidiTrack::GetMidi() const
{
    return m_pPart ? m_pPart->GetMidi() : nullptr;
}

// --- measures --------------------------------------------------------------------

void CMidiTrack::LinkMeasure(CMidiMeasure* pMeasure, CMidiMeasure* pBefore, CMidiSystem* pSystem)
{
    // Sets the links and the slot and nothing more: stopping playback, registering instruments and
    // moving the end of the track are left to AppendMeasure and InsertMeasure. m_nIndex has to be
    // right by now, since it picks the slot.
    pMeasure->m_pTrack = this;
    pMeasure->m_pSystem = pSystem;
    if (pSystem)
        pSystem->SetMeasureAt(m_nIndex, pMeasure);
    // With pBefore the measure goes in front of it and may become the first; without it the
    // measure goes to the end of the chain.
    if (pBefore) {
        pMeasure->m_pNext = pBefore;
        pMeasure->m_pPrevious = pBefore->m_pPrevious;
        if (pBefore->m_pPrevious)
            pBefore->m_pPrevious->m_pNext = pMeasure;
        else
            m_pFirstMeasure = pMeasure;
        pBefore->m_pPrevious = pMeasure;
    } else {
        pMeasure->m_pNext = nullptr;
        pMeasure->m_pPrevious = m_pLastMeasure;
        if (m_pLastMeasure)
            m_pLastMeasure->m_pNext = pMeasure;
        else
            m_pFirstMeasure = pMeasure;
        m_pLastMeasure = pMeasure;
    }
    ++m_nMeasureCount;
}

bool CMidiTrack::AppendMeasure(CMidiMeasure* pMeasure, CMidiSystem* pSystem)
{
    if (!pMeasure)
        return false;
    if (CMidi* pMidi = GetMidi())
        pMidi->StopForEdit();
    if (!pSystem && m_pPart) {
        // The new measure will have the number m_nMeasureCount, so it belongs in the system of
        // that number: with three measures, 0 to 2, that is system 3. If the part has no such
        // system, one is appended.
        pSystem = m_pPart->GetSystem(m_nMeasureCount);
        if (!pSystem)
            pSystem = m_pPart->AppendNewSystem(false);
    }
    // Linking comes first, because registering instruments may add a program change to the first
    // measure, and the end of the track follows the last one.
    LinkMeasure(pMeasure, nullptr, pSystem);
    pMeasure->RegisterInstruments();
    UpdateEndOfTrack();
    RefreshDrumTrack(pSystem);
    return true;
}

bool CMidiTrack::InsertMeasure(int nPosition, CMidiMeasure* pMeasure, CMidiSystem* pSystem)
{
    // A position equal to the measure count is valid and appends.
    if (!pMeasure || nPosition < 0 || nPosition > m_nMeasureCount)
        return false;
    if (CMidi* pMidi = GetMidi())
        pMidi->StopForEdit();
    if (!pSystem && m_pPart) {
        pSystem = m_pPart->GetSystem(nPosition);
        if (!pSystem)
            pSystem = m_pPart->AppendNewSystem(false);
    }
    // Appending needs no walk along the chain.
    LinkMeasure(pMeasure, nPosition == m_nMeasureCount ? nullptr : GetMeasure(nPosition), pSystem);
    pMeasure->RegisterInstruments();
    UpdateEndOfTrack();
    RefreshDrumTrack(pSystem);
    return true;
}

bool CMidiTrack::RemoveMeasure(CMidiMeasure* pMeasure, bool bShift, bool bDelete)
{
    if (CMidi* pMidi = GetMidi())
        pMidi->StopForEdit();
    if (!pMeasure || pMeasure->m_pTrack != this)
        return false;
    // The end event has to leave first. If it went with the measure's other events, m_pEndOfTrack
    // would keep pointing at a deleted object.
    if (CMidiMetaEOT* pEnd = FindEndOfTrack()) {
        if (pEnd->GetMeasure() == pMeasure) {
            m_pEndOfTrack = nullptr;
            pMeasure->RemoveEvent(pEnd, true);
        }
    }
    // A measure that is kept holds on to its events and just gives up their instrument uses;
    // AppendMeasure and InsertMeasure register them again when it comes back.
    if (bDelete)
        pMeasure->DeleteAllEvents(true);
    else
        pMeasure->UnregisterInstruments();
    if (pMeasure->m_pPrevious)
        pMeasure->m_pPrevious->m_pNext = pMeasure->m_pNext;
    else
        m_pFirstMeasure = pMeasure->m_pNext;
    if (pMeasure->m_pNext)
        pMeasure->m_pNext->m_pPrevious = pMeasure->m_pPrevious;
    else
        m_pLastMeasure = pMeasure->m_pPrevious;
    pMeasure->m_pNext = pMeasure->m_pPrevious = nullptr;
    pMeasure->m_pTrack = nullptr;
    --m_nMeasureCount;
    if (m_pPart)
        m_pPart->ForgetMeasure(pMeasure);
    if (CMidiSystem* pSystem = pMeasure->m_pSystem) {
        // Shifting closes the gap by letting each system from here on take this track's measure
        // from the next one. With A, B and C in three systems, removing A leaves B, C and an empty
        // slot. Without shifting, the slot stays empty.
        if (bShift) {
            for (CMidiSystem* s = pSystem; s; s = s->GetNext()) {
                CMidiMeasure* pLater = s->GetNext() ? s->GetNext()->GetMeasureAt(m_nIndex) : nullptr;
                s->SetMeasureAt(m_nIndex, pLater);
                if (pLater)
                    pLater->m_pSystem = s;
            }
        } else if (pSystem->GetMeasureAt(m_nIndex) == pMeasure) {
            pSystem->SetMeasureAt(m_nIndex, nullptr);
        }
    }
    pMeasure->m_pSystem = nullptr;
    // Runs after the chain is closed, so that the end of the track goes by the measure that is
    // last now. With bDelete false the caller owns the removed measure.
    UpdateEndOfTrack();
    if (bDelete)
        delete pMeasure;
    return true;
}

CMidiMeasure* CMidiTrack::AddMeasureUndoable(EditTransaction* pTransaction, CMidiSystem* pSystem)
{
    if (!pTransaction || !pSystem)
        return nullptr;
    pTransaction->Begin(miditrack::kNameAddMeasure);
    pTransaction->Perform(new COpMidiMeasureIns(this, pSystem, pTransaction->NewObjectId()));
    // Placed inside the same group, so one undo takes back both the measure and the move of the
    // track's end.
    PlaceEndOfTrack(pTransaction, false);
    pTransaction->End();
    return pSystem->GetMeasureForTrack(this);
}

// --- events across measures -----------------------------------------------------------

CMidiTrackEvent* CMidiTrack::GetNextEvent(const CMidiTrackEvent* pEvent) const
{
    CMidiMeasure* pMeasure = m_pFirstMeasure;
    // Null starts at the beginning of the track. An event that is in no measure, or in one of
    // another track, gives null, since there is no place to go on from.
    if (pEvent) {
        pMeasure = pEvent->GetMeasure();
        if (!pMeasure || pMeasure->m_pTrack != this)
            return nullptr;
        if (CMidiTrackEvent* pNext = pMeasure->GetNextEvent(pEvent))
            return pNext;
        pMeasure = pMeasure->m_pNext;
    }
    // Empty measures are passed over, so the next event may be several measures away.
    for (; pMeasure; pMeasure = pMeasure->m_pNext) {
        if (!pMeasure->GetEvents().empty())
            return pMeasure->GetEvents().front();
    }
    return nullptr;
}

CMidiTrackEvent* CMidiTrack::GetPreviousEvent(const CMidiTrackEvent* pEvent) const
{
    // The mirror of GetNextEvent: null starts at the end of the track, and an event of another
    // track gives null.
    CMidiMeasure* pMeasure = m_pLastMeasure;
    if (pEvent) {
        pMeasure = pEvent->GetMeasure();
        if (!pMeasure || pMeasure->m_pTrack != this)
            return nullptr;
        if (CMidiTrackEvent* pPrevious = pMeasure->GetPreviousEvent(pEvent))
            return pPrevious;
        pMeasure = pMeasure->m_pPrevious;
    }
    for (; pMeasure; pMeasure = pMeasure->m_pPrevious) {
        if (!pMeasure->GetEvents().empty())
            return pMeasure->GetEvents().back();
    }
    return nullptr;
}

CMidiTrackEvent* CMidiTrack::FindNextEvent(const CMidiTrackEvent* pEvent, int nStatus, int nSubType) const
{
    // The search starts behind pEvent and doesn't return it, so a loop can pass each result back
    // in to visit all matches, as FindFollowingProgramChange does.
    CMidiMeasure* pMeasure = m_pFirstMeasure;
    if (pEvent) {
        pMeasure = pEvent->GetMeasure();
        if (!pMeasure || pMeasure->m_pTrack != this)
            return nullptr;
        if (CMidiTrackEvent* pFound = pMeasure->FindNextEvent(pEvent, nStatus, nSubType))
            return pFound;
        pMeasure = pMeasure->m_pNext;
    }
    for (; pMeasure; pMeasure = pMeasure->m_pNext) {
        if (CMidiTrackEvent* pFound = pMeasure->FindNextEvent(nullptr, nStatus, nSubType))
            return pFound;
    }
    return nullptr;
}

CMidiTrackEvent* CMidiTrack::FindPreviousEvent(const CMidiTrackEvent* pEvent, int nStatus, int nSubType) const
{
    // Null starts from the end of the track, which is how FindEndOfTrack gets the last match.
    CMidiMeasure* pMeasure = m_pLastMeasure;
    if (pEvent) {
        pMeasure = pEvent->GetMeasure();
        if (!pMeasure || pMeasure->m_pTrack != this)
            return nullptr;
        if (CMidiTrackEvent* pFound = pMeasure->FindPreviousEvent(pEvent, nStatus, nSubType))
            return pFound;
        pMeasure = pMeasure->m_pPrevious;
    }
    for (; pMeasure; pMeasure = pMeasure->m_pPrevious) {
        if (CMidiTrackEvent* pFound = pMeasure->FindPreviousEvent(nullptr, nStatus, nSubType))
            return pFound;
    }
    return nullptr;
}

CMidiTrackEvent* CMidiTrack::FindEventBefore(int nTime, int nStatus, int nSubType) const
{
    if (!m_pPart)
        return nullptr;
    CMidiMeasure* pMeasure = nullptr;
    // A time that no system holds exactly gets a second try with a tolerance of 1, so that the
    // time right at the end of the last system still finds a measure.
    for (int nTolerance = 0; nTolerance <= 1 && !pMeasure; ++nTolerance) {
        CMidiSystem* pSystem = m_pPart->FindSystemAt(nTime, nTolerance);
        pMeasure = pSystem ? pSystem->GetMeasureForTrack(this) : nullptr;
    }
    for (; pMeasure; pMeasure = pMeasure->m_pPrevious) {
        const int nStart = pMeasure->GetStartTime();
        // In earlier measures the offset lies beyond their length, so their last match qualifies.
        // For time 2000 and measures starting at 1920 and 960 the offsets are 80 and 1040.
        if (CMidiTrackEvent* pFound = pMeasure->FindLastBefore(nTime - nStart, nStatus, nSubType))
            return pFound;
    }
    return nullptr;
}

CMidiTrackEvent* CMidiTrack::FindEventAt(int nTime, int nStatus, int nSubType) const
{
    // The first match after the last one before nTime is the earliest that can stand at nTime.
    // With nothing before it, the null makes FindNextEvent start at the beginning of the track.
    const CMidiTrackEvent* pBefore = FindEventBefore(nTime, nStatus, nSubType);
    CMidiTrackEvent* pNext = FindNextEvent(pBefore, nStatus, nSubType);
    return pNext && pNext->GetPlayTime() == nTime ? pNext : nullptr;
}

bool CMidiTrack::MeasureHolds(const CMidiMeasure* pMeasure, int nTime, int nTolerance)
{
    if (!pMeasure || !pMeasure->m_pSystem)
        return false;
    const int nStart = pMeasure->m_pSystem->GetStartTime();
    // The tolerance widens the end and not the start. A measure at 960 with length 960 holds 960
    // to 1919, and with a tolerance of 1 also 1920, where an end of track may stand.
    return nStart <= nTime && nTime < nStart + pMeasure->GetLength() + nTolerance;
}

bool CMidiTrack::MoveEvent(CMidiTrackEvent* pEvent, int nTime, int nTolerance)
{
    if (!pEvent)
        return false;
    // A note can span several measures, so it goes through MoveNote, where -1 keeps its total
    // duration. The tolerance isn't used for notes.
    if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent))
        return MoveNote(pNote, nTime, -1);
    CMidiMeasure* pMeasure = pEvent->GetMeasure();
    if (pMeasure && pMeasure->m_pTrack == this && pMeasure->m_pSystem && pEvent->GetPlayTime() == nTime)
        return true;
    // Within its own measure the event is sorted in again and doesn't leave the measure, so
    // detaching and attaching have no part in it.
    if (MeasureHolds(pMeasure, nTime, nTolerance)) {
        const int nOffset = nTime - pMeasure->m_pSystem->GetStartTime();
        if (pEvent->GetPlayedOffset() == nOffset)
            return false;
        pEvent->SetTimes(nOffset, nOffset);
        pMeasure->InsertEventSorted(pEvent, nullptr);
        return true;
    }
    CMidiSystem* pSystem = m_pPart ? m_pPart->GetOrAppendSystem(nTime, nTolerance) : nullptr;
    CMidiMeasure* pTarget = pSystem ? pSystem->GetMeasureForTrack(this) : nullptr;
    // Without a target the event stays where it is.
    if (!pTarget)
        return false;
    // Taken out without deleting, then given its new offset before AddEvent, so that it is listed
    // at the right place.
    if (pMeasure)
        pMeasure->RemoveEvent(pEvent, false);
    const int nOffset = nTime - pSystem->GetStartTime();
    pEvent->SetTimes(nOffset, nOffset);
    pTarget->AddEvent(pEvent);
    return true;
}

bool CMidiTrack::MoveNote(CMidiNote* pNote, int nTime, int nTotal)
{
    if (!pNote)
        return false;
    // A negative total keeps the present duration, which has to be read now, before the pieces
    // change.
    if (nTotal < 0)
        nTotal = pNote->GetTotalDuration(0);
    CMidiMeasure* pMeasure = pNote->GetMeasure();
    if (pMeasure && pMeasure->m_pTrack == this && pMeasure->m_pSystem && pNote->GetPlayTime() == nTime &&
        pNote->GetTotalDuration(0) == nTotal)
        return true;
    if (MeasureHolds(pMeasure, nTime, 0)) {
        const int nOffset = nTime - pMeasure->m_pSystem->GetStartTime();
        if (pNote->GetPlayedOffset() != nOffset) {
            pNote->SetTimes(nOffset, nOffset);
            pMeasure->InsertEventSorted(pNote, nullptr);
        }
        // The duration is set again even if just the start has moved, because where the note is
        // cut at bar lines depends on its start.
        return SetNoteDuration(pNote, nTotal);
    }
    CMidiSystem* pSystem = m_pPart ? m_pPart->GetOrAppendSystem(nTime, 0) : nullptr;
    CMidiMeasure* pTarget = pSystem ? pSystem->GetMeasureForTrack(this) : nullptr;
    if (!pTarget)
        return false;
    if (pMeasure)
        pMeasure->RemoveEvent(pNote, false);
    const int nOffset = nTime - pSystem->GetStartTime();
    pNote->SetTimes(nOffset, nOffset);
    pTarget->AddEvent(pNote);
    // The first piece is now in the target measure; this brings the continuation pieces and the
    // end event after it.
    return SetNoteDuration(pNote, nTotal);
}

void CMidiTrack::PlaceEvent(CMidiTrackEvent* pEvent, int nTime)
{
    if (!pEvent)
        return;
    // Unlike MoveEvent, this needs an event that is already in a measure with a system, and gives
    // notes no special treatment: the one event moves, and durations and other pieces stay as they
    // are.
    CMidiMeasure* pMeasure = pEvent->GetMeasure();
    if (!pMeasure || !pMeasure->m_pSystem)
        return;
    if (pMeasure->m_pTrack == this && pEvent->GetPlayTime() == nTime)
        return;
    if (MeasureHolds(pMeasure, nTime, 0)) {
        const int nOffset = nTime - pMeasure->m_pSystem->GetStartTime();
        if (pEvent->GetPlayedOffset() != nOffset) {
            pEvent->SetTimes(nOffset, nOffset);
            pMeasure->InsertEventSorted(pEvent, nullptr);
        }
        return;
    }
    CMidiSystem* pSystem = m_pPart ? m_pPart->GetOrAppendSystem(nTime, 0) : nullptr;
    CMidiMeasure* pTarget = pSystem ? pSystem->GetMeasureForTrack(this) : nullptr;
    if (!pTarget)
        return;
    pMeasure->RemoveEvent(pEvent, false);
    const int nOffset = nTime - pSystem->GetStartTime();
    pEvent->SetTimes(nOffset, nOffset);
    pTarget->AddEvent(pEvent);
}

bool CMidiTrack::SetNoteDuration(CMidiNote* pNote, int nTotal)
{
    if (!pNote || !pNote->GetMeasure())
        return false;
    // Makes sure there are systems up to the note's end before it is cut. The tolerance of 1 lets
    // a note end exactly where the last system ends without appending another.
    if (m_pPart)
        m_pPart->GetOrAppendSystem(pNote->GetPlayTime() + nTotal, 1);
    return SetNoteDurationInSystems(pNote, nTotal);
}

bool CMidiTrack::SetNoteDurationInSystems(CMidiNote* pNote, int nTotal, int nMeasureLength)
{
    if (!pNote || !pNote->GetMeasure())
        return false;
    // The short way handles a single piece that still fits its measure. What follows rebuilds the
    // chain of pieces.
    if (SetNoteDurationInPlace(pNote, nTotal, nMeasureLength))
        return true;

    // The chain's note-off is taken out and kept.
    CMidiDurationEndEvent* pEnd = pNote->GetEndEvent();
    if (pEnd) {
        // The last piece owns the end event. Both directions of the link are cut, so that setting
        // durations below doesn't touch the event that is kept for the end.
        CMidiNote* pOwner = pNote->GetLastPiece();
        if (CMidiMeasure* pEndMeasure = pEnd->GetMeasure())
            pEndMeasure->RemoveEvent(pEnd, false);
        CMidiDurationEvent::LinkEndEvent(pOwner, nullptr);
        pEnd->SetOwner(nullptr);
    }

    CMidiNote* pPiece = pNote;
    int nRemaining = nTotal;
    int nRoom = pPiece->GetMeasure()->GetLength() - pPiece->GetPlayedOffset();
    // Each pass fills the current measure and carries the rest over. With measures of 1920, a note
    // at offset 1440 with a total of 2880 becomes pieces of 480, 1920 and 480. A rest that exactly
    // fits the room isn't cut, so no empty piece arises.
    while (nRoom < nRemaining) {
        CMidiMeasure* pTarget = pPiece->GetMeasure() ? pPiece->GetMeasure()->m_pNext : nullptr;
        // No measure to continue in: the rest stays on this piece.
        if (!pTarget || !pTarget->m_pSystem)
            break;
        pPiece->SetDurations(nRoom, nRoom);
        CMidiNote* pNext = pPiece->GetNextPiece();
        const bool bNew = pNext == nullptr;
        if (bNew) {
            CMidi* pMidi = GetMidi();
            pNext = new CMidiNote(pMidi ? pMidi->NextObjectId() : 0, *pPiece);
        }
        // A continuation starts at the bar line and must sound with the same instrument as the
        // piece before it.
        pNext->SetTimes(0, 0);
        if (pNext->GetInstrument() != pPiece->GetInstrument())
            pNext->SetInstrument(pPiece->GetInstrument());
        // A new piece is added and linked to the one before, a piece already in the right measure
        // is sorted in again, and one from another measure is moved over.
        if (bNew) {
            pTarget->AddEvent(pNext);
            pNext->SetPreviousPiece(pPiece);
        } else if (pNext->GetMeasure() == pTarget) {
            pTarget->InsertEventSorted(pNext, nullptr);
        } else {
            if (CMidiMeasure* pOld = pNext->GetMeasure())
                pOld->RemoveEvent(pNext, false);
            pTarget->AddEvent(pNext);
        }
        nRemaining -= nRoom;
        pPiece = pNext;
        nRoom = pTarget->GetLength();
    }
    // The last piece takes what is left, even if that reaches past its measure because the loop
    // found nowhere to go on.
    pPiece->SetDurations(nRemaining, nRemaining);

    // Surplus pieces go.
    std::vector<CMidiNote*> surplus;
    // Collected first, because deleting a piece would break the links this loop follows.
    for (CMidiNote* p = pPiece->GetNextPiece(); p; p = p->GetNextPiece())
        surplus.push_back(p);
    for (CMidiNote* p : surplus) {
        if (CMidiMeasure* pMeasure = p->GetMeasure())
            pMeasure->RemoveEvent(p, true);
        else
            delete p;
    }

    if (pEnd) {
        // The last piece may have an end event of its own by now. It is unlinked and removed in
        // favour of the kept one, so that the note has a single end.
        if (CMidiDurationEndEvent* pOwn = pPiece->GetOwnEndEvent()) {
            if (pOwn != pEnd) {
                CMidiDurationEvent::LinkEndEvent(pPiece, nullptr);
                pOwn->SetOwner(nullptr);
                if (CMidiMeasure* pMeasure = pOwn->GetMeasure())
                    pMeasure->RemoveEvent(pOwn, true);
                else
                    delete pOwn;
            }
        }
        pEnd->SetAlternateNote(nullptr);
        CMidiDurationEvent::LinkEndEvent(pPiece, pEnd);
        // The end keeps the notated end of the last piece that the link
        // gave it: at offset 0 the notation would end a bar early.
        if (pPiece != pNote)
            pEnd->SetAlternateNote(pNote);
    }
    return true;
}

// A note of one piece that keeps its end event in its measure: the end
// moves in place. The path above takes the end out, lets the note make and
// drop a new one and adds the old one again; the list comes out the same
// unless adding the end would sort the whole list, which is left to it.
bool CMidiTrack::SetNoteDurationInPlace(CMidiNote* pNote, int nTotal, int nMeasureLength)
{
    CMidiMeasure* pMeasure = pNote->GetMeasure();
    CMidiDurationEndEvent* pEnd = pNote->GetOwnEndEvent();
    // Answers false, with nothing changed yet, for cases left to the full rebuild: several pieces,
    // an end event that is missing or in another measure, a note with a partner in the score, or a
    // negative total.
    if (!pEnd || pNote->GetNextPiece() || pEnd->GetMeasure() != pMeasure || pNote->GetScorePartner() || nTotal < 0)
        return false;
    // A negative length stands for the measure's own. At offset 1440 in a measure of 1920, a total
    // of 480 is the longest that stays in place; 481 needs a second piece.
    if (nMeasureLength < 0)
        nMeasureLength = pMeasure->GetLength();
    if (nTotal > nMeasureLength - pNote->GetPlayedOffset())
        return false;
    // An end standing last right behind its note, moved to a later offset,
    // stays there: adding it would not sort and placing it finds no other
    // place (the order is only noted again).
    const bool bStaysLast = nTotal > 0 && nTotal != pNote->GetPlayedDuration() &&
                            pMeasure->m_events.size() >= 2 && pMeasure->m_events.back() == pEnd &&
                            *std::prev(pMeasure->m_events.end(), 2) == pNote;
    if (!bStaysLast && pMeasure->AddingAtWouldSort(pEnd, pNote->GetPlayedOffset() + nTotal))
        return false;

    CMidi* pMidi = GetMidi();
    if (pMidi) {
        // The play engine drops the end event before its time changes. Just an existing engine is
        // asked, so none is created for this.
        if (IMidiPlayEngine* pEngine = pMidi->GetExistingPlayEngine())
            pEngine->ForgetEvent(pEnd);
    }
    // With the duration unchanged the full SetDurations is enough, and the end event is linked
    // again without an alternate note.
    if (nTotal == pNote->GetPlayedDuration()) {
        pNote->SetDurations(nTotal, nTotal);
        pEnd->SetAlternateNote(nullptr);
        CMidiDurationEvent::LinkEndEvent(pNote, pEnd);
        return true;
    }
    // The end event made and dropped on the way took an id.
    if (CMidi* pNoteMidi = pNote->GetMidi())
        pNoteMidi->NextObjectId();
    // What SetDurations does for a note of one piece whose end is in its
    // measure: the end goes to the note's end, placed after the note (linking
    // it again would find the same place).
    pNote->StoreDurations(nTotal, nTotal);
    pEnd->SetPlayedOffset(pNote->GetPlayedOffset() + nTotal);
    pEnd->SetNotatedOffset(pNote->GetNotatedOffset() + nTotal);
    // An end event has no end of its own to place after it.
    if (bStaysLast)
        pMeasure->NoteListedAt(std::prev(pMeasure->m_events.end()), false);
    else
        pMeasure->PlaceSorted(pEnd, pNote);
    pEnd->SetAlternateNote(nullptr);
    pEnd->SetOwner(pNote);
    return true;
}

void CMidiTrack::RedistributeEvents(int nOldDivision)
{
    const bool bLinkedPart = m_pPart && m_pPart->GetScorePart() != nullptr;
    // The score is the source of these tracks' events, so their measures are queued for rebuilding
    // and no event is moved by hand.
    if (GetStaff() || (bLinkedPart && (IsConductor() || IsDrumTrack()))) {
        for (CMidiMeasure* pMeasure = m_pFirstMeasure; pMeasure; pMeasure = pMeasure->m_pNext)
            CMidiMeasure::QueueUpdate(pMeasure, false);
        return;
    }
    // Two passes: the moves below change the event lists, so the absolute times are collected
    // first, while the lists still follow the old division.
    std::vector<std::pair<CMidiTrackEvent*, int>> collected;
    int nBase = 0;
    for (CMidiMeasure* pMeasure = m_pFirstMeasure; pMeasure; pMeasure = pMeasure->m_pNext) {
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            // Note ends and continuation pieces are left out because MoveNote places them again
            // from the first piece and the total duration.
            if (dynamic_cast<CMidiDurationEndEvent*>(pEvent))
                continue;
            auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
            if (pNote && pNote->GetPreviousPiece())
                continue;
            // Automatic program changes come and go with the notes.
            auto* pProgram = dynamic_cast<CMidiProgramChange*>(pEvent);
            if (pProgram && pProgram->FollowsInstrument() && KeepsProgramChanges())
                continue;
            collected.emplace_back(pEvent, nBase + pEvent->GetPlayedOffset());
        }
        // Measures are added up with their old lengths. If the first was 1920 long, an event at
        // offset 240 in the second is collected at 2160.
        if (pMeasure->m_pSystem)
            nBase += pMeasure->m_pSystem->GetLengthFromTimeSignature(nOldDivision);
    }
    for (auto& [pEvent, nTime] : collected) {
        // Puts the event off its target on purpose: MoveEvent and MoveNote return early when the
        // play time already matches, and then the event would not be sorted into the right
        // measure.
        pEvent->SetPlayedOffset(nTime + 1);
        if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent)) {
            MoveNote(pNote, nTime, pNote->GetTotalDuration(0));
        } else {
            // The end of track may stand right at the end of the last system. Without the
            // tolerance, moving it there would append another system.
            const bool bEnd = miditrack::Matches(pEvent, MIDI_STATUS_META, miditrack::kMetaEndOfTrack);
            MoveEvent(pEvent, nTime, bEnd ? 1 : 0);
        }
    }
}

// --- instruments -----------------------------------------------------------------

CMidiInstrument* CMidiTrack::GetMainInstrument() const
{
    // Tries four sources in turn: the first program change, the first note, the staff's first
    // instrument, and the instrument used first. Later program changes or notes aren't looked at
    // when the first has no instrument.
    if (auto* pProgram = dynamic_cast<CMidiEvent*>(FindNextEvent(nullptr, MIDI_STATUS_PROGRAM, 0))) {
        if (pProgram->GetInstrument())
            return pProgram->GetInstrument();
    }
    if (auto* pNote = dynamic_cast<CMidiEvent*>(FindNextEvent(nullptr, MIDI_STATUS_NOTE_ON, 0))) {
        if (pNote->GetInstrument())
            return pNote->GetInstrument();
    }
    if (IMidiScoreStaff* pStaff = GetStaff()) {
        if (CMidiInstrument* pInstrument = pStaff->GetInstrument(0))
            return pInstrument;
    }
    return m_eventUses.empty() ? nullptr : m_eventUses.front().first;
}

CMidiInstrument* CMidiTrack::GetInstrumentAt(int nTime) const
{
    // A track with a staff has one instrument, whatever the time.
    if (GetStaff())
        return GetMainInstrument();
    // FindEventBefore looks strictly before its time, so adding 1 lets a program change exactly at
    // nTime count.
    auto* pProgram = dynamic_cast<CMidiEvent*>(FindEventBefore(nTime + 1, MIDI_STATUS_PROGRAM, 0));
    return pProgram ? pProgram->GetInstrument() : nullptr;
}

int CMidiTrack::GetInstrumentUseCount(const CMidiInstrument* pInstrument) const
{
    const int nIndex = miditrack::FindUse(m_eventUses, pInstrument);
    return nIndex < 0 ? 0 : m_eventUses[static_cast<size_t>(nIndex)].second;
}

int CMidiTrack::GetNoteUseCount(const CMidiInstrument* pInstrument) const
{
    // Notes are counted in both tables, since RegisterNoteInstrument also registers an event use.
    // The event count therefore includes the notes.
    const int nIndex = miditrack::FindUse(m_noteUses, pInstrument);
    return nIndex < 0 ? 0 : m_noteUses[static_cast<size_t>(nIndex)].second;
}

bool CMidiTrack::KeepsProgramChanges() const
{
    // On these tracks the automatic program changes come with an instrument's first use and go
    // again when its uses run out.
    return GetStaff() != nullptr || IsDrumTrack();
}

CMidiTrackEvent* CMidiTrack::FindFollowingProgramChange(const CMidiInstrument* pInstrument) const
{
    for (CMidiTrackEvent* pEvent = FindNextEvent(nullptr, MIDI_STATUS_PROGRAM, 0); pEvent;
         pEvent = FindNextEvent(pEvent, MIDI_STATUS_PROGRAM, 0)) {
        auto* pProgram = dynamic_cast<CMidiProgramChange*>(pEvent);
        if (pProgram && pProgram->FollowsInstrument() && pProgram->GetInstrument() == pInstrument)
            return pEvent;
    }
    return nullptr;
}

void CMidiTrack::EnsureProgramChange(CMidiInstrument* pInstrument)
{
    // Nothing is added without a measure to hold the event, or when an automatic program change
    // for this instrument is there already.
    if (!m_pFirstMeasure || !KeepsProgramChanges() || FindFollowingProgramChange(pInstrument))
        return;
    CMidi* pMidi = GetMidi();
    auto* pProgram = new CMidiProgramChange(pMidi ? pMidi->NextObjectId() : 0);
    pProgram->SetFollowsInstrument(true);
    pProgram->SetTimes(0, 0);
    m_pFirstMeasure->AddEvent(pProgram);
    pProgram->SetInstrument(pInstrument);
}

void CMidiTrack::NotifyInstrumentsChanged()
{
    CMidi* pMidi = GetMidi();
    if (IMidiDocument* pDoc = pMidi ? pMidi->GetDocument() : nullptr)
        pDoc->UpdateMidiViews(MIDIHINT_TRACK_INSTRUMENTS, nullptr);
}

void CMidiTrack::RegisterEventInstrument(CMidiInstrument* pInstrument)
{
    if (!pInstrument || m_bDestroying)
        return;
    const int nIndex = miditrack::FindUse(m_eventUses, pInstrument);
    int nCount = 1;
    if (nIndex < 0)
        m_eventUses.emplace_back(pInstrument, 1);
    else
        nCount = ++m_eventUses[static_cast<size_t>(nIndex)].second;
    // The table entry exists before the program change is made. If setting its instrument leads
    // back here, that counts as a second use and doesn't start another insertion.
    if (nCount == 1)
        EnsureProgramChange(pInstrument);
}

void CMidiTrack::RegisterNoteInstrument(CMidiInstrument* pInstrument)
{
    if (!pInstrument || m_bDestroying)
        return;
    // Most often the instrument of the last note added again: both tables
    // list it (once each) at their ends and only count up.
    if (!m_eventUses.empty() && m_eventUses.back().first == pInstrument && m_eventUses.back().second > 0 &&
        !m_noteUses.empty() && m_noteUses.back().first == pInstrument) {
        ++m_eventUses.back().second;
        ++m_noteUses.back().second;
        return;
    }
    // The slower path: the event use first, then the note use. Views are told just when the
    // instrument is new among the notes.
    RegisterEventInstrument(pInstrument);
    const int nIndex = miditrack::FindUse(m_noteUses, pInstrument);
    if (nIndex >= 0) {
        ++m_noteUses[static_cast<size_t>(nIndex)].second;
        return;
    }
    m_noteUses.emplace_back(pInstrument, 1);
    NotifyInstrumentsChanged();
}

void CMidiTrack::UnregisterEventInstrument(CMidiInstrument* pInstrument)
{
    if (!pInstrument || m_bDestroying)
        return;
    const int nIndex = miditrack::FindUse(m_eventUses, pInstrument);
    if (nIndex < 0)
        return;
    int& nCount = m_eventUses[static_cast<size_t>(nIndex)].second;
    nCount = std::max(0, nCount - 1);
    // Copied because nCount refers into the table and would dangle after the erase below.
    const int nNow = nCount;
    if (nNow == 0)
        m_eventUses.erase(m_eventUses.begin() + nIndex);
    // The limit is 2 and not 1, so the automatic program change is also removed when a single use
    // is left. The table is brought up to date before the removal, which may change the measure's
    // events.
    if (nNow < 2 && KeepsProgramChanges()) {
        if (CMidiTrackEvent* pProgram = FindFollowingProgramChange(pInstrument)) {
            if (CMidiMeasure* pMeasure = pProgram->GetMeasure())
                pMeasure->RemoveEvent(pProgram, true);
        }
    }
}

void CMidiTrack::UnregisterNoteInstrument(CMidiInstrument* pInstrument)
{
    if (!pInstrument || m_bDestroying)
        return;
    // The event use goes first, the same order as when registering. Views are told when the last
    // note use has gone.
    UnregisterEventInstrument(pInstrument);
    const int nIndex = miditrack::FindUse(m_noteUses, pInstrument);
    if (nIndex < 0)
        return;
    if (--m_noteUses[static_cast<size_t>(nIndex)].second <= 0) {
        m_noteUses.erase(m_noteUses.begin() + nIndex);
        NotifyInstrumentsChanged();
    }
}

CMidiInstrument* CMidiTrack::FindProgramInstrumentBefore(int nTime, int nChannel, int nPort) const
{
    for (CMidiTrackEvent* pEvent = FindEventBefore(nTime + 1, MIDI_STATUS_PROGRAM, 0); pEvent;
         pEvent = FindPreviousEvent(pEvent, MIDI_STATUS_PROGRAM, 0)) {
        auto* pProgram = dynamic_cast<CMidiEvent*>(pEvent);
        CMidiInstrument* pInstrument = pProgram ? pProgram->GetInstrument() : nullptr;
        if (pInstrument && pInstrument->GetPort() != nPort && pInstrument->GetChannel() != nChannel)
            return pInstrument;
    }
    return nullptr;
}

void CMidiTrack::ChangeChannel(EditTransaction* pTransaction)
{
    if (!pTransaction)
        return;
    pTransaction->Begin(miditrack::kNameChangeChannel);
    std::map<std::pair<int, int>, CMidiInstrument*> recorded;
    std::vector<CMidiTrackEvent*> events;
    // The events are copied out first, because changing an instrument can add or remove program
    // changes in the measures being walked.
    for (CMidiMeasure* pMeasure = m_pFirstMeasure; pMeasure; pMeasure = pMeasure->m_pNext)
        events.insert(events.end(), pMeasure->GetEvents().begin(), pMeasure->GetEvents().end());
    for (CMidiTrackEvent* pEvent : events) {
        auto* pChannelEvent = dynamic_cast<CMidiEvent*>(pEvent);
        CMidiInstrument* pOwn = pChannelEvent ? pChannelEvent->GetInstrument() : nullptr;
        if (!pOwn)
            continue;
        const std::pair<int, int> key(pOwn->GetPort(), pOwn->GetChannel());
        if (pEvent->GetStatus() == MIDI_STATUS_PROGRAM) {
            // Program changes keep their own instrument and are remembered by port and channel, so
            // a later one with the same pair replaces the earlier for the events after it.
            recorded[key] = pOwn;
            continue;
        }
        CMidiInstrument* pFound = nullptr;
        auto it = recorded.find(key);
        if (it != recorded.end()) {
            // The replacement is the instrument of the last program change passed with the same
            // port and channel, then what the part finds, then the track's instrument at that
            // time. Events whose instrument is already right are left alone.
            pFound = it->second;
        } else {
            if (m_pPart)
                pFound = m_pPart->FindInstrumentFor(pEvent, pOwn->GetChannel(), pOwn->GetPort());
            if (!pFound)
                pFound = GetInstrumentAt(pEvent->GetPlayTime());
        }
        if (pFound && pFound != pOwn)
            pChannelEvent->ChangeInstrument(pTransaction, pFound);
    }
    pTransaction->End();
}

// --- names -------------------------------------------------------------------------

CString CMidiTrack::GetName() const
{
    if (IMidiScoreStaff* pStaff = GetStaff())
        return pStaff->GetName();
    return m_strName;
}

CString CMidiTrack::GetDisplayName(bool bShort) const
{
    const CString strName = GetName();
    const bool bEmpty = strName.IsEmpty();
    CMidi* pMidi = GetMidi();
    CString strText;
    const unsigned nTrack = static_cast<unsigned>(m_nIndex);
    // The part number appears just when there are several parts. Since GetMidi needs a part,
    // passing the pMidi test here also means that m_pPart can be used in the other branch.
    if (bShort || !pMidi || pMidi->GetPartCount() < 2) {
        // Named and unnamed tracks have separate format texts because the number of arguments
        // differs; each format has to match its Format call below.
        const CString strFormat = miditrack::LoadText(bEmpty ? 24758 : 24759);
        if (bEmpty)
            strText.Format(strFormat.GetString(), nTrack);
        else
            strText.Format(strFormat.GetString(), nTrack, strName.GetString());
    } else {
        // The part's index counts from 0 and is shown from 1, while the track's index is shown as
        // it is.
        const unsigned nPart = static_cast<unsigned>(m_pPart->GetIndex() + 1);
        const CString strFormat = miditrack::LoadText(bEmpty ? 24756 : 24757);
        if (bEmpty)
            strText.Format(strFormat.GetString(), nPart, nTrack);
        else
            strText.Format(strFormat.GetString(), nPart, nTrack, strName.GetString());
    }
    return strText;
}

void CMidiTrack::SetName(const CString& strName)
{
    // The track's own copy is kept even with a staff, although GetName then reads the staff. The
    // comparison below avoids setting a name the staff already has.
    m_strName = strName;
    if (IMidiScoreStaff* pStaff = GetStaff()) {
        if (pStaff->GetName() != strName)
            pStaff->SetName(strName);
    }
}

void CMidiTrack::Rename(EditTransaction* pTransaction, const CString& strName)
{
    if (!pTransaction)
        return;
    // The first holder found takes the new name: the staff, then the first track name event, then
    // a new event at the start of the first measure. A track with neither staff nor measures is
    // left unchanged.
    if (IMidiScoreStaff* pStaff = GetStaff()) {
        pStaff->SetNames(pTransaction, strName, strName);
        return;
    }
    if (auto* pText = dynamic_cast<CMidiMetaText*>(FindNextEvent(nullptr, MIDI_STATUS_META, miditrack::kMetaTrackName))) {
        pText->ChangeText(pTransaction, strName);
        return;
    }
    if (m_pFirstMeasure)
        MidiInsertMetaText(pTransaction, m_pFirstMeasure, 0, miditrack::kMetaTrackName, strName);
}

void CMidiTrack::UpdateNameFromEvent()
{
    if (m_bDestroying)
        return;
    auto* pText = dynamic_cast<CMidiMetaText*>(FindNextEvent(nullptr, MIDI_STATUS_META, miditrack::kMetaTrackName));
    // The stored text is read, because the event's GetMetaText would give the staff's name back.
    // Without a name event the name becomes empty.
    SetName(pText ? pText->GetOwnText() : CString());
}

// --- end of track -----------------------------------------------------------------------

CMidiMetaEOT* CMidiTrack::FindEndOfTrack()
{
    // Searched once and then remembered, so code that removes or deletes the event has to clear
    // m_pEndOfTrack, as RemoveMeasure does.
    if (!m_pEndOfTrack)
        m_pEndOfTrack =
            dynamic_cast<CMidiMetaEOT*>(FindPreviousEvent(nullptr, MIDI_STATUS_META, miditrack::kMetaEndOfTrack));
    return m_pEndOfTrack;
}

void CMidiTrack::SetEndOfTrack(int nTime)
{
    FindEndOfTrack();
    SetFoundEndOfTrack(nTime);
}

void CMidiTrack::SetFoundEndOfTrack(int nTime)
{
    // Makes a new event when none is cached, without searching; SetEndOfTrack does the search
    // first. A caller coming here directly must already know the result, or the track could get a
    // second end.
    if (!m_pEndOfTrack) {
        CMidi* pMidi = GetMidi();
        m_pEndOfTrack = new CMidiMetaEOT(pMidi ? pMidi->NextObjectId() : 0);
    }
    // The tolerance keeps an end that falls on the last system's end inside that system, at an
    // offset equal to its length.
    MoveEvent(m_pEndOfTrack, nTime, 1);
}

void CMidiTrack::UpdateEndOfTrack()
{
    // Applies to parts linked to a score, where the track ends with the last measure's system. In
    // other parts PlaceEndOfTrack goes by the events.
    if (!m_pPart || !m_pPart->GetScorePart() || !m_pLastMeasure || !m_pLastMeasure->m_pSystem)
        return;
    SetEndOfTrack(m_pLastMeasure->m_pSystem->GetEndTime());
}

void CMidiTrack::PlaceEndOfTrack(EditTransaction* pTransaction, bool bToSystemEnd)
{
    if (m_pPart && m_pPart->GetScorePart()) {
        UpdateEndOfTrack();
        return;
    }
    if (!pTransaction || !m_pPart)
        return;
    CMidiMetaEOT* pEnd = FindEndOfTrack();
    int nTime = 0;
    // Walks back to the last event that isn't the end of track itself, which would otherwise hold
    // its own position. A track without other events ends at 0.
    for (CMidiMeasure* pMeasure = m_pLastMeasure; pMeasure; pMeasure = pMeasure->m_pPrevious) {
        const CMidiTrackEvent* pLast = nullptr;
        for (auto it = pMeasure->GetEvents().rbegin(); it != pMeasure->GetEvents().rend(); ++it) {
            if (*it != pEnd) {
                pLast = *it;
                break;
            }
        }
        if (pLast) {
            // The later of the played and notated times, so that neither comes after the end of
            // the track.
            nTime = std::max(pLast->GetPlayTime(), pLast->GetNotatedTime());
            break;
        }
    }
    if (bToSystemEnd) {
        if (CMidiSystem* pSystem = m_pPart->FindSystemAt(nTime, 1))
            nTime = pSystem->GetEndTime();
    }
    // An end event that is in a measure is moved under the transaction, and not at all if the time
    // is already right, which saves an undo step.
    if (pEnd && pEnd->GetMeasure()) {
        if (pEnd->GetPlayTime() != nTime)
            pEnd->MoveToTime(pTransaction, nTime);
        return;
    }
    CMidiSystem* pSystem = m_pPart->FindSystemAt(nTime, 1);
    CMidiMeasure* pMeasure = pSystem ? pSystem->GetMeasureForTrack(this) : nullptr;
    if (!pMeasure)
        return;
    // An end event outside a measure can't be moved, so it is replaced by one inserted with undo.
    // The time is passed as an offset from the system's start.
    if (pEnd) {
        m_pEndOfTrack = nullptr;
        delete pEnd;
    }
    m_pEndOfTrack = MidiInsertEndOfTrack(pTransaction, pMeasure, nTime - pSystem->GetStartTime());
}

// --- styles, selection and other ------------------------------------------------------------

void CMidiTrack::AddStyle(CMidiStyle* pStyle)
{
    // The conductor and drum tracks take no styles; the same test guards RemoveStyle and
    // ReapplyGroups.
    if (IsConductor() || IsDrumTrack())
        return;
    m_styles.AddStyle(pStyle);
    ReapplyGroups();
}

void CMidiTrack::RemoveStyle(int nKind)
{
    if (IsConductor() || IsDrumTrack())
        return;
    m_styles.RemoveStyle(nKind);
    ReapplyGroups();
}

void CMidiTrack::ReapplyGroups()
{
    if (IsConductor() || IsDrumTrack())
        return;
    // The measures are queued first and then brought up to date together by one flush.
    for (CMidiMeasure* pMeasure = m_pFirstMeasure; pMeasure; pMeasure = pMeasure->m_pNext)
        CMidiMeasure::QueueUpdate(pMeasure, false);
    FlushPendingUpdates(true);
}

void CMidiTrack::FlushPendingUpdates(bool bRender)
{
    if (m_pPart)
        m_pPart->FlushPendingUpdates(bRender);
}

bool CMidiTrack::HasSelection() const
{
    // The track's own range answers first; the measures are searched when it has none.
    if (IsInRange())
        return true;
    for (CMidiMeasure* pMeasure = m_pFirstMeasure; pMeasure; pMeasure = pMeasure->m_pNext) {
        if (pMeasure->HasSelection())
            return true;
    }
    return false;
}

void CMidiTrack::SortEventsBy(int nMode)
{
    for (CMidiMeasure* pMeasure = m_pFirstMeasure; pMeasure; pMeasure = pMeasure->m_pNext)
        pMeasure->SortEventsBy(nMode);
}

void CMidiTrack::UpdateKeyRange()
{
    m_nLowestKey = -1;
    m_nHighestKey = -1;
    for (CMidiMeasure* pMeasure = m_pFirstMeasure; pMeasure; pMeasure = pMeasure->m_pNext) {
        pMeasure->UpdateKeyRange();
        // -1 means no keys. Such measures are skipped, and the first one with keys sets both
        // bounds, because a minimum taken against -1 would stay at -1.
        if (pMeasure->GetLowestKey() < 0)
            continue;
        if (m_nLowestKey < 0) {
            m_nLowestKey = pMeasure->GetLowestKey();
            m_nHighestKey = pMeasure->GetHighestKey();
        } else {
            m_nLowestKey = std::min(m_nLowestKey, pMeasure->GetLowestKey());
            m_nHighestKey = std::max(m_nHighestKey, pMeasure->GetHighestKey());
        }
    }
}

void CMidiTrack::Delete(EditTransaction* pTransaction)
{
    if (!pTransaction)
        return;
    if (IMidiScoreStaff* pStaff = GetStaff()) {
        // Fetched before the staff is deleted, since this track may go with it; nothing below uses
        // the track's members.
        CMidi* pMidi = GetMidi();
        pStaff->Delete(pTransaction);
        if (pMidi) {
            pMidi->RepaginateScore();
            pMidi->RepaginateScore();
        }
        return;
    }
    pTransaction->Begin(miditrack::kNameRemoveTrack);
    // Measures go from the last to the first, each under the transaction. If one doesn't leave the
    // chain the loop stops, as it would otherwise never end.
    while (CMidiMeasure* pLast = m_pLastMeasure) {
        pLast->DeleteUndoable(pTransaction);
        if (m_pLastMeasure == pLast)
            break;
    }
    // The track itself goes last, within the same group, so that a single undo restores the track
    // and its measures.
    pTransaction->Perform(new COpMidiTrackDel(this));
    pTransaction->End();
}

void CMidiTrack::RefreshDrumTrack(CMidiSystem* pSystem)
{
    // Needs the system's slot for this track to be filled, so callers link the measure first.
    // Without a score or a builder nothing happens.
    if (!IsDrumTrack() || !pSystem || !pSystem->GetMeasureForTrack(this))
        return;
    CMidi* pMidi = GetMidi();
    IMidiScore* pScore = pMidi ? pMidi->GetScore() : nullptr;
    if (!pScore)
        return;
    if (IMidiDrumTrackBuilder* pBuilder = GetMidiDrumTrackBuilder())
        pBuilder->Refresh(this, pSystem, pScore);
}

} // namespace bv
