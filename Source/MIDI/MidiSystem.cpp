/*
 * Represents one column of measures, with a slot for each track of the part, in a doubly linked
 * chain of systems, and works out its signature, length and start time. Changes to the signature,
 * measure count or length rule end in Retime, which recomputes the starts from this system
 * onwards. Time signature events are looked up in the first slot, key signatures per track and
 * also in earlier systems. A linked score system supplies the measure length, unless the length
 * rule says otherwise, and carries out the undoable signature changes.
 */
#include "MIDI/MidiSystem.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiOperations.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTrack.h"

#include "Score/Model/EditTransaction.h"

#include <vector>

namespace bv {

namespace midisystem {

constexpr int kMetaTempo = 0x51;
constexpr int kMetaTimeSignature = 0x58;
constexpr int kMetaKeySignature = 0x59;
constexpr int kNameInsertEvent = 44181;
// Score units: a quarter note is 43008 = 344064 / 8.
constexpr std::uint32_t kScoreUnitsTimesEight = 344064;

} // namespace midisystem

CMidiSystem::CMidiSystem(int nId, CMidiPart* pPart) : CMidiObject(nId), m_pPart(pPart)
{
    if (m_pPart)
        m_slots.assign(static_cast<size_t>(m_pPart->GetTrackCount()), nullptr);
    // The slots are still empty, so this stores the numbers but finds no first measure and adds no
    // event.
    SetTimeSignature(4, 4, 120, 8);
}

CMidiSystem::~CMidiSystem()
{
    CMidiSyncObject::Detach();
}

// --- links and slots ---------------------------------------------------------

CMidi* CMidiSystem::GetMidi() const
{
    return m_pPart ? m_pPart->GetMidi() : nullptr;
}

IMidiScoreSystem* CMidiSystem::GetScoreSystem() const
{
    // Null means that there is no partner or that it is of another kind; the callers then work
    // with the numbers stored here.
    return dynamic_cast<IMidiScoreSystem*>(GetScorePartner());
}

CMidiMeasure* CMidiSystem::GetMeasureForTrack(const CMidiTrack* pTrack) const
{
    if (!pTrack || !m_pPart)
        return nullptr;
    // The slot index is the track's index in the part, so slots have to be inserted and removed in
    // step with the tracks.
    const int nIndex = m_pPart->GetTrackIndex(pTrack);
    return nIndex < 0 ? nullptr : GetMeasureAt(nIndex);
}

CMidiMeasure* CMidiSystem::GetMeasureAt(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetSlotCount())
        return nullptr;
    return m_slots[static_cast<size_t>(nIndex)];
}

CMidiMeasure* CMidiSystem::GetFirstMeasure() const
{
    // Can be null although later slots hold measures, since slot 0 itself may be empty.
    return m_slots.empty() ? nullptr : m_slots.front();
}

CMidiMeasure* CMidiSystem::FindMeasureById(int nId) const
{
    for (CMidiMeasure* pMeasure : m_slots) {
        if (pMeasure && pMeasure->GetId() == nId)
            return pMeasure;
    }
    return nullptr;
}

CMidiMeasure* CMidiSystem::GetMeasureAfter(const CMidiMeasure* pMeasure) const
{
    for (size_t i = 0; pMeasure && i < m_slots.size(); ++i) {
        if (m_slots[i] == pMeasure)
            return i + 1 < m_slots.size() ? m_slots[i + 1] : nullptr;
    }
    return nullptr;
}

CMidiMeasure* CMidiSystem::GetMeasureBefore(const CMidiMeasure* pMeasure) const
{
    for (size_t i = 0; pMeasure && i < m_slots.size(); ++i) {
        if (m_slots[i] == pMeasure)
            return i > 0 ? m_slots[i - 1] : nullptr;
    }
    return nullptr;
}

void CMidiSystem::SetMeasureAt(int nIndex, CMidiMeasure* pMeasure)
{
    if (nIndex >= 0 && nIndex < GetSlotCount())
        m_slots[static_cast<size_t>(nIndex)] = pMeasure;
}

void CMidiSystem::InsertTrackSlot(int nIndex)
{
    // An index outside 0 to the slot count appends. The new slot stays null until SetMeasureAt
    // fills it.
    if (nIndex < 0 || nIndex > GetSlotCount())
        nIndex = GetSlotCount();
    m_slots.insert(m_slots.begin() + nIndex, nullptr);
}

void CMidiSystem::RemoveTrackSlot(int nIndex)
{
    if (nIndex >= 0 && nIndex < GetSlotCount())
        m_slots.erase(m_slots.begin() + nIndex);
}

// --- lengths and times -----------------------------------------------------------

int CMidiSystem::GetDivision() const
{
    CMidi* pMidi = GetMidi();
    return pMidi ? pMidi->GetDivision() : kMidiDefaultDivision;
}

int CMidiSystem::GetMeasureLength() const
{
    const int nDivision = GetDivision();
    if (!m_bLengthFromTimeSignature) {
        if (IMidiScoreSystem* pScoreSystem = GetScoreSystem()) {
            // At division 480 a quarter note of 43008 units gives 43008 * 480 * 8 / 344064 = 480
            // ticks. Multiplying first keeps the fraction that an early integer division would
            // lose.
            const std::uint32_t nTicks = pScoreSystem->GetDuration() * static_cast<std::uint32_t>(nDivision) * 8u /
                                         midisystem::kScoreUnitsTimesEight;
            return static_cast<int>(nTicks);
        }
    }
    if (m_nDenominator <= 0)
        return 0;
    // At division 480, 6/8 gives 480 * 6 * 4 / 8 = 1440 ticks and 4/4 gives 1920.
    return nDivision * m_nNumerator * 4 / m_nDenominator;
}

int CMidiSystem::GetLength() const
{
    return GetMeasureLength() * m_nMeasureCount;
}

// Unlike GetLength, this ignores the duration of a linked score and takes the division from the
// caller.
int CMidiSystem::GetLengthFromTimeSignature(int nDivision) const
{
    if (m_nDenominator <= 0)
        return 0;
    return nDivision * m_nNumerator * 4 / m_nDenominator * m_nMeasureCount;
}

int CMidiSystem::GetEndTime() const
{
    // The stored start of the next system is used, so the result relies on Retime having run after
    // the last length change.
    return m_pNext ? m_pNext->m_nStart : m_nStart + GetLength();
}

int CMidiSystem::GetTicksPerBeat() const
{
    CMidi* pMidi = GetMidi();
    // Without a CMidi the result is 0, although GetDivision would fall back to the default;
    // OffsetToBeat and DurationToPosition then return plain ticks.
    if (!pMidi || m_nDenominator == 0)
        return 0;
    return pMidi->GetDivision() * 4 / m_nDenominator;
}

int CMidiSystem::OffsetToBeat(int nOffset, int& nTick) const
{
    const int nPerBeat = GetTicksPerBeat();
    if (nPerBeat <= 0) {
        nTick = nOffset;
        return 0;
    }
    // At 480 ticks per beat, offset 1000 is beat 2, tick 40.
    nTick = nOffset % nPerBeat;
    return nOffset / nPerBeat;
}

std::uint32_t CMidiSystem::ScoreTimeToTicks(std::uint32_t nValue) const
{
    return nValue * static_cast<std::uint32_t>(GetDivision()) * 8u / midisystem::kScoreUnitsTimesEight;
}

int CMidiSystem::TicksToScoreTime(int nTicks) const
{
    // Reverses ScoreTimeToTicks: at division 480, 240 ticks give 240 * 344064 / 3840 = 21504
    // units, half a quarter note. The product is taken in 64 bits and narrowed at the end.
    const std::int64_t nDivisor = static_cast<std::int64_t>(GetDivision()) * 8;
    if (nDivisor == 0)
        return 0;
    // Wraps as the 32-bit form does.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(nTicks) * midisystem::kScoreUnitsTimesEight / nDivisor);
}

namespace midisystem {

bool SameNumbers(const CMidiSystem* a, const CMidiSystem* b)
{
    return a->GetTimeSignatureRecord() == b->GetTimeSignatureRecord();
}

} // namespace midisystem

// Adds to the outputs instead of setting them, so the caller has to start them at 0. Systems with
// the same signature are covered by one division, and the time after a signature change by the
// recursive call. At division 480, 2500 ticks from a 4/4 system followed by 3/4 pass 580 on, which
// add beat 1 and tick 100; the 1920 left add one measure.
void CMidiSystem::DurationToPosition(int nDuration, int& nMeasures, int& nBeats, int& nTicks) const
{
    const int nLength = GetLength();
    const int nPerBeat = GetTicksPerBeat();
    int nRest = nDuration - nLength;
    const CMidiSystem* pSystem = this;
    while (nRest > 0 && pSystem->m_pNext && midisystem::SameNumbers(pSystem->m_pNext, this)) {
        nRest -= nLength;
        pSystem = pSystem->m_pNext;
    }
    if (nRest > 0 && pSystem->m_pNext) {
        pSystem->m_pNext->DurationToPosition(nRest, nMeasures, nBeats, nTicks);
        nDuration -= nRest;
    }
    if (nLength <= 0 || nPerBeat <= 0) {
        nTicks += nDuration;
        return;
    }
    nMeasures += nDuration / nLength;
    nBeats += (nDuration % nLength) / nPerBeat;
    nTicks += (nDuration % nLength) % nPerBeat;
}

// Counts each system as one measure and uses this system's length until the signature changes; the
// system with the new signature then works out the rest. At division 480, two measures from a 4/4
// system followed by 3/4 give 1920 + 1440 = 3360. Measures beyond the last system add nothing.
int CMidiSystem::PositionToDuration(int nMeasures, int nBeats, int nTicks) const
{
    int nSum = 0;
    const CMidiSystem* pSystem = this;
    while (nMeasures > 0 && pSystem) {
        if (!midisystem::SameNumbers(pSystem, this))
            return nSum + pSystem->PositionToDuration(nMeasures, nBeats, nTicks);
        nSum += GetLength();
        --nMeasures;
        pSystem = pSystem->m_pNext;
    }
    return nSum + nBeats * GetTicksPerBeat() + nTicks;
}

// --- time signature, measure count, length rule -------------------------------------

void CMidiSystem::SetTimeSignature(int nNumerator, int nDenominator, int nClocksPerClick, int nThirtySeconds)
{
    // A signature that would give a system no length is not applied.
    if (nNumerator <= 0 || nDenominator <= 0)
        return;
    // The numbers run on through the later systems up to the next one that has a time signature
    // event of its own.
    for (CMidiSystem* pSystem = this; pSystem; pSystem = pSystem->m_pNext) {
        if (pSystem != this && pSystem->GetTimeSignatureEvent())
            break;
        pSystem->m_nNumerator = nNumerator;
        pSystem->m_nDenominator = nDenominator;
        pSystem->m_nClocksPerClick = nClocksPerClick;
        pSystem->m_nThirtySecondsPerQuarter = nThirtySeconds;
    }
    Retime();
    CMidiMeasure* pFirst = GetFirstMeasure();
    if (!pFirst || GetTimeSignatureEvent())
        return;
    // An event is needed just where the signature differs from the previous system or there is
    // none before. The new event is given no numbers here; they stay in the system.
    if (m_pPrevious && midisystem::SameNumbers(m_pPrevious, this))
        return;
    CMidi* pMidi = GetMidi();
    auto* pEvent = new CMidiTimeSignature(pMidi ? pMidi->NextObjectId() : 0);
    pFirst->AddEvent(pEvent);
}

void CMidiSystem::SetTimeSignatureFrom(const MidiTimeSignatureRecord& record)
{
    SetTimeSignature(record.numerator, record.denominator, record.clocksPerClick, record.thirtySecondsPerQuarter);
}

MidiTimeSignatureRecord CMidiSystem::GetTimeSignatureRecord() const
{
    MidiTimeSignatureRecord record;
    record.numerator = m_nNumerator;
    record.denominator = m_nDenominator;
    record.clocksPerClick = m_nClocksPerClick;
    record.thirtySecondsPerQuarter = m_nThirtySecondsPerQuarter;
    return record;
}

CMidiTimeSignature* CMidiSystem::GetTimeSignatureEvent() const
{
    CMidiMeasure* pFirst = GetFirstMeasure();
    if (!pFirst)
        return nullptr;
    return dynamic_cast<CMidiTimeSignature*>(
        pFirst->FindNextEvent(nullptr, MIDI_STATUS_META, midisystem::kMetaTimeSignature));
}

CMidiTimeSignature* CMidiSystem::ChangeTimeSignature(EditTransaction* pTransaction, int nNumerator, int nDenominator)
{
    CMidiTimeSignature* pEvent = GetTimeSignatureEvent();
    if (pEvent && nNumerator == m_nNumerator && nDenominator == m_nDenominator)
        return pEvent;
    // Starting from the current record keeps the clocks per click and the thirty-seconds per
    // quarter as they are.
    MidiTimeSignatureRecord record = GetTimeSignatureRecord();
    record.numerator = nNumerator;
    record.denominator = nDenominator;
    return SetTimeSignatureRecord(pTransaction, record);
}

CMidiTimeSignature* CMidiSystem::SetTimeSignatureRecord(EditTransaction* pTransaction,
                                                        const MidiTimeSignatureRecord& record)
{
    CMidiTimeSignature* pEvent = GetTimeSignatureEvent();
    if (pEvent && record == GetTimeSignatureRecord())
        return pEvent;
    if (!pTransaction)
        return pEvent;
    // A linked score makes the change itself and is given the numerator and denominator; without
    // one, the operation carries the whole record.
    if (IMidiScoreSystem* pScoreSystem = GetScoreSystem()) {
        pScoreSystem->SetTimeSignature(pTransaction, record.numerator, record.denominator);
    } else {
        pTransaction->Begin(0);
        pTransaction->Perform(new COpMidiTimeSignatureChg(this, record));
        pTransaction->End();
    }
    // Looked up again, because the change may have added the event. Null when the first slot is
    // empty.
    return GetTimeSignatureEvent();
}

void CMidiSystem::SetMeasureCount(int nCount)
{
    // Zero and negative counts become 1, so that the count cannot reduce the length to nothing.
    m_nMeasureCount = nCount <= 0 ? 1 : nCount;
    Retime();
}

void CMidiSystem::SetLengthFromTimeSignature(bool bFlag)
{
    const std::uint8_t nFlag = bFlag ? 1 : 0;
    if (nFlag == m_bLengthFromTimeSignature)
        return;
    // Has to be switched before Retime, which reads the flag through GetLength.
    m_bLengthFromTimeSignature = nFlag;
    if (IMidiScoreSystem* pScoreSystem = GetScoreSystem())
        pScoreSystem->UpdateLayout();
    Retime();
    ReapplyGroups();
}

void CMidiSystem::ReapplyGroups()
{
    for (CMidiMeasure* pMeasure : m_slots)
        CMidiMeasure::QueueUpdate(pMeasure, false);
    if (m_pPart)
        m_pPart->FlushPendingUpdates(true);
}

void CMidiSystem::Retime()
{
    if (m_pPart)
        m_pPart->StopForEdit();
    // Each start builds on the one before, so the walk has to go forward from here. Lengths of
    // 1920 and 1440 from the first system give the starts 0, 1920 and 3360.
    m_nStart = m_pPrevious ? m_pPrevious->m_nStart + m_pPrevious->GetLength() : 0;
    for (CMidiSystem* pSystem = m_pNext; pSystem; pSystem = pSystem->m_pNext)
        pSystem->m_nStart = pSystem->m_pPrevious->m_nStart + pSystem->m_pPrevious->GetLength();
    if (m_pPart && m_nIndex >= 0) {
        if (CMidiTrack* pDrum = m_pPart->GetDrumTrack())
            pDrum->RefreshDrumTrack(this);
    }
}

// --- multi-measure rests ------------------------------------------------------------

bool CMidiSystem::IsMultiRest() const
{
    IMidiScoreSystem* pScoreSystem = GetScoreSystem();
    return pScoreSystem && pScoreSystem->IsMultiRest();
}

void CMidiSystem::MakeMultiRest(EditTransaction* pTransaction, int nCount)
{
    if (IMidiScoreSystem* pScoreSystem = GetScoreSystem())
        pScoreSystem->MakeMultiRest(pTransaction, nCount);
}

void CMidiSystem::ClearMultiRest(EditTransaction* pTransaction)
{
    if (IMidiScoreSystem* pScoreSystem = GetScoreSystem())
        pScoreSystem->MakeMultiRest(pTransaction, 0);
}

// --- key signatures and tempo ----------------------------------------------------------

CMidiMetaKeySignature* CMidiSystem::GetKeySignature(int nTrackIndex) const
{
    if (!m_pPart || nTrackIndex < 0 || nTrackIndex >= m_pPart->GetTrackCount())
        return nullptr;
    CMidiTrack* pTrack = m_pPart->GetTrack(nTrackIndex);
    if (!pTrack)
        return nullptr;
    // The search back from the end time finds the signature in force here, even when its event
    // lies in an earlier system. SetTrackKeySignature and RemoveKeySignature therefore compare the
    // event's system with this one.
    CMidiTrackEvent* pEvent = pTrack->FindEventBefore(GetEndTime(), MIDI_STATUS_META, midisystem::kMetaKeySignature);
    if (!pEvent) {
        if (CMidiMeasure* pMeasure = GetMeasureAt(nTrackIndex))
            pEvent = pMeasure->FindNextEvent(nullptr, MIDI_STATUS_META, midisystem::kMetaKeySignature);
    }
    return dynamic_cast<CMidiMetaKeySignature*>(pEvent);
}

CMidiMetaKeySignature* CMidiSystem::GetFirstKeySignature() const
{
    for (int i = 0; i < GetSlotCount(); ++i) {
        if (CMidiMetaKeySignature* pEvent = GetKeySignature(i))
            return pEvent;
    }
    return nullptr;
}

void CMidiSystem::SetKeySignature(EditTransaction* pTransaction, int nKey, int nMode)
{
    // The loop runs over a copy, so it stays valid if a key change alters m_slots.
    const std::vector<CMidiMeasure*> measures = m_slots;
    for (CMidiMeasure* pMeasure : measures) {
        if (pMeasure)
            pMeasure->ChangeKeySignature(pTransaction, nKey, nMode);
    }
}

// Avoids redundant events: it does nothing when the key is already in force, and removes this
// system's event when the previous system has the wanted key. If the key before is 1 and the event
// here says 2, setting 1 removes the event and the earlier key carries on. Otherwise it changes
// the event here or adds one at time 0.
void CMidiSystem::SetTrackKeySignature(int nTrackIndex, int nKey, int nMode)
{
    CMidiMetaKeySignature* pEvent = GetKeySignature(nTrackIndex);
    if (pEvent && pEvent->GetKey() == nKey && pEvent->GetMode() == nMode)
        return;
    if (pEvent && m_pPrevious) {
        CMidiMetaKeySignature* pBefore = m_pPrevious->GetKeySignature(nTrackIndex);
        // When both lookups return the same event, it is inherited from an earlier system and must
        // not be removed.
        if (pBefore && pBefore != pEvent && pBefore->GetKey() == nKey && pBefore->GetMode() == nMode) {
            if (CMidiMeasure* pMeasure = pEvent->GetMeasure())
                pMeasure->RemoveEvent(pEvent, true);
            return;
        }
    }
    if (pEvent && pEvent->GetMeasure() && pEvent->GetMeasure()->GetSystem() == this) {
        pEvent->SetKey(nKey);
        pEvent->SetMode(nMode);
        return;
    }
    CMidiMeasure* pMeasure = GetMeasureAt(nTrackIndex);
    if (!pMeasure)
        return;
    CMidi* pMidi = GetMidi();
    auto* pNew = new CMidiMetaKeySignature(pMidi ? pMidi->NextObjectId() : 0);
    pNew->SetTimes(0, 0);
    pMeasure->AddEvent(pNew);
    pMeasure->InsertEventSorted(pNew, nullptr);
    pNew->SetKey(nKey);
    pNew->SetMode(nMode);
}

void CMidiSystem::RemoveKeySignature(int nTrackIndex)
{
    CMidiMetaKeySignature* pEvent = GetKeySignature(nTrackIndex);
    // An inherited signature stays, since removing it would change the earlier systems too.
    if (pEvent && pEvent->GetMeasure() && pEvent->GetMeasure()->GetSystem() == this)
        pEvent->GetMeasure()->RemoveEvent(pEvent, true);
}

void CMidiSystem::ChangeTempo(EditTransaction* pTransaction, int nMicrosecondsPerQuarter)
{
    CMidi* pMidi = GetMidi();
    if (!pMidi || !pTransaction)
        return;
    CMidiTempo* pTempo = pMidi->FindTempoAt(m_nStart + 1);
    if (pTempo) {
        if (pTempo->GetMicrosecondsPerQuarter() != nMicrosecondsPerQuarter)
            pTempo->SetTempo(pTransaction, nMicrosecondsPerQuarter);
        return;
    }
    CMidiMeasure* pFirst = GetFirstMeasure();
    if (!pFirst)
        return;
    // The id is reserved first, so that the new event can be found by it below whichever branch
    // inserts it.
    const int nId = static_cast<int>(pTransaction->NewObjectId());
    // The group spans both the insertion and the tempo value, so that they form one undo step.
    pTransaction->Begin(midisystem::kNameInsertEvent);
    if (pTransaction->IsRecording())
        pTransaction->Perform(
            new COpMidiEventIns(pFirst, static_cast<UINT>(nId), 0, MIDI_STATUS_META, midisystem::kMetaTempo));
    else
        pFirst->InsertNewEvent(nId, 0, MIDI_STATUS_META, midisystem::kMetaTempo);
    if (auto* pNew = dynamic_cast<CMidiTempo*>(pFirst->FindEventById(nId)))
        pNew->SetTempo(pTransaction, nMicrosecondsPerQuarter);
    pTransaction->End();
}

// --- other ---------------------------------------------------------------------------

bool CMidiSystem::GetMarkedTrackRange(int* pFirst, int* pLast) const
{
    if (pFirst)
        *pFirst = 0;
    if (pLast)
        *pLast = 0;
    if (m_slots.empty())
        return false;
    auto marked = [this](size_t i) { return m_slots[i] && m_slots[i]->HasMarkedEvent(); };
    if (!pFirst && !pLast) {
        for (size_t i = 0; i < m_slots.size(); ++i) {
            if (marked(i))
                return true;
        }
        return false;
    }
    // Slot 0 counts towards the result but not towards the range. Marks in slots 0, 2 and 4 return
    // true with 2 and 4; a mark in slot 0 alone returns true with 0 and 0.
    bool bResult = marked(0);
    int nFirst = -1;
    int nLast = -1;
    for (size_t i = 1; i < m_slots.size(); ++i) {
        if (!marked(i))
            continue;
        bResult = true;
        if (nFirst < 0)
            nFirst = static_cast<int>(i);
        nLast = static_cast<int>(i);
    }
    if (nFirst >= 0) {
        if (pFirst)
            *pFirst = nFirst;
        if (pLast)
            *pLast = nLast;
    }
    return bResult;
}

void CMidiSystem::MoveConductorEventsTo(CMidiSystem* pOther)
{
    CMidiMeasure* pFrom = GetFirstMeasure();
    CMidiMeasure* pTo = pOther ? pOther->GetFirstMeasure() : nullptr;
    if (!pFrom || !pTo || pFrom == pTo)
        return;
    // The events are collected first, because moving them changes the list being read.
    std::vector<CMidiTrackEvent*> events;
    for (CMidiTrackEvent* pEvent : pFrom->GetEvents()) {
        // End events travel with their notes.
        if (!dynamic_cast<CMidiDurationEndEvent*>(pEvent))
            events.push_back(pEvent);
    }
    for (CMidiTrackEvent* pEvent : events) {
        // Moving an earlier event may already have taken this one out of pFrom.
        if (pEvent->GetMeasure() != pFrom)
            continue;
        // The event has to survive its removal, since the same object goes into pTo next.
        pFrom->RemoveEvent(pEvent, false);
        pTo->AddEvent(pEvent);
    }
}

} // namespace bv
