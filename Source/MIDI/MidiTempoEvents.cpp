/*
 * Gives tempo, time signature and key signature events their file bytes, property fields and
 * edits, and the first two their playback words. Edits look for a score counterpart first and hand
 * it the change; for plain MIDI they perform an operation under the transaction. Tempo and key
 * signature events store their own values, but a time signature event works on those of its system
 * and so must sit in a measure before it can be changed. Tempo and time signature events are
 * redirected to the first measure of the system, while key signatures stay in the measure given.
 * The insertion functions at the end follow the same split between score and MIDI.
 */
#include "MIDI/MidiTempoEvents.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiEventHelpers.h"
#include "MIDI/MidiEventInsertion.h"
#include "MIDI/MidiEventLinks.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiOperations.h"
#include "MIDI/MidiParams.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"

#include "Score/Model/EditTransaction.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

// The same division converts both ways: 500000 microseconds give 120 bpm and 120 bpm give 500000
// microseconds. The result is cut to a whole number, so a trip through bpm can shift a tempo:
// 450000 becomes 133 bpm, which converts back to 451127. Inputs above 60,000,000 give 0, like
// those of 0 or below.
int MicrosecondsPerQuarterToBpm(int nValue)
{
    return nValue > 0 ? static_cast<int>(60000000u / static_cast<unsigned>(nValue)) : 0;
}

// Time signatures are sent and written with the denominator as a power of two, so 8 gives 3. A
// value that is no power of two falls to the next lower one: 6 is halved to 3 and then 1, which
// gives 2, the same as for 4. Values of 1 or less give 0.
int MidiDenominatorPower(int nDenominator)
{
    int nPower = 0;
    while (nDenominator > 1) {
        nDenominator /= 2;
        ++nPower;
    }
    return nPower;
}

namespace {

// The first measure of the measure's system (the measure itself without one).
CMidiMeasure* SystemFirstMeasure(CMidiMeasure* pMeasure)
{
    // A null measure passes straight through as null, so callers need no check of their own.
    CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    CMidiMeasure* pFirst = pSystem ? pSystem->GetFirstMeasure() : nullptr;
    return pFirst ? pFirst : pMeasure;
}

// The message that reverse playback sends for an event: the one of the
// previous event of its kind in the track, or the event's own.
DWORD ReverseMessage(const CMidiTrackEvent* pEvent, int nIndex)
{
    // Going backwards over a change, the value that was valid before it must take over. With
    // 500000 at tick 0 and 400000 at tick 1920, passing tick 1920 in reverse sends 500000. The
    // first event of its kind has no predecessor and sends its own value.
    if (CMidiTrack* pTrack = pEvent->GetTrack()) {
        // The search starts one tick before the event so that it does not find the event itself.
        // The negated index is positive, so the GetShortMessage it is passed to takes its forward
        // branch and does not come back here.
        const CMidiTrackEvent* pBefore =
            pTrack->FindEventBefore(pEvent->GetPlayTime() - 1, pEvent->GetStatus(), pEvent->GetSubType());
        if (pBefore && pBefore != pEvent)
            return pBefore->GetShortMessage(-nIndex);
    }
    return pEvent->GetShortMessage(-nIndex);
}

// True when the event lies in a system with a score counterpart. The time signature and key
// signature events then offer no time field, so their time cannot be edited as a property.
bool SystemIsScoreLinked(const CMidiTrackEvent* pEvent)
{
    CMidiSystem* pSystem = pEvent->GetSystem();
    return pSystem && pSystem->GetScoreSystem();
}

} // namespace

// --- CMidiTempo --------------------------------------------------------------

CMidiTempo::CMidiTempo(int nId) : CMidiMetaEvent(nId, MIDI_META_TEMPO) {}

// CMidi keeps a pointer to one tempo event. It must be dropped here, or it would point to a
// destroyed object.
CMidiTempo::~CMidiTempo()
{
    CMidi* pMidi = GetMidi();
    if (pMidi && pMidi->GetTempo() == this)
        pMidi->ForgetTempo();
}

// The copy keeps the id as well as the tempo, so it stands for the same event and is not a new
// one. InsertCopy is the way to a separate event.
CMidiTrackEvent* CMidiTempo::Clone() const
{
    auto* pClone = WithOffsets(new CMidiTempo(m_nId));
    pClone->m_nMicrosecondsPerQuarter = m_nMicrosecondsPerQuarter;
    return pClone;
}

// A tempo holds for all tracks, so it is kept in one place per system, whichever track's measure
// the caller names.
bool CMidiTempo::AttachToMeasure(CMidiMeasure* pMeasure)
{
    return CMidiMetaEvent::AttachToMeasure(SystemFirstMeasure(pMeasure));
}

bool CMidiTempo::DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete)
{
    // The measure that really holds the event is used as it is. Any other measure is mapped to the
    // first of its system, as AttachToMeasure does, so a caller may pass the same measure to both.
    CMidiMeasure* pTarget = pMeasure == m_pMeasure ? pMeasure : SystemFirstMeasure(pMeasure);
    // Only a detach that also deletes makes CMidi forget the tempo; a plain detach, as for a move,
    // keeps the pointer. This runs before the base detach, while the event's links are still in
    // place.
    if (bDelete && pTarget && pTarget == m_pMeasure) {
        CMidi* pMidi = GetMidi();
        if (pMidi && pMidi->GetTempo() == this)
            pMidi->ForgetTempo();
    }
    return CMidiMetaEvent::DetachFromMeasure(pTarget, bDelete);
}

// A negative index asks for the reverse playback message. Otherwise the tempo fills the low 24
// bits under the command byte: 500000 is 0x07A120, which gives 0x8907A120.
DWORD CMidiTempo::GetShortMessage(int nIndex) const
{
    if (nIndex < 0)
        return ReverseMessage(this, nIndex);
    return MakeSequencerCommand24(MIDI_SEQCMD_TEMPO, static_cast<DWORD>(m_nMicrosecondsPerQuarter));
}

bool CMidiTempo::WriteSmf(MidiByteBuffer& buffer, int) const
{
    // The file format wants the three bytes with the highest first, so 500000 is written as 07 A1
    // 20. Bits above 24 are lost.
    const DWORD v = static_cast<DWORD>(m_nMicrosecondsPerQuarter);
    const BYTE bytes[3] = {static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v)};
    return WriteMeta(buffer, 3, bytes);
}

// Rebuilds the value from three bytes, highest first, and sets it without undo. With too few bytes
// it returns false and the old tempo stays.
bool CMidiTempo::ReadData(int nLength, MidiByteBuffer& reader)
{
    BYTE bytes[3] = {};
    if (nLength < 3 || !reader.ReadBytes(3, bytes))
        return false;
    m_nMicrosecondsPerQuarter = (bytes[0] << 16) | (bytes[1] << 8) | bytes[2];
    return true;
}

// The property is shown and edited in bpm although the event stores microseconds; ApplyParam
// converts it back.
CMidiParam* CMidiTempo::CreateParam(int nIndex)
{
    if (nIndex == MIDIPARAM_P1)
        return new CMidiNumericBoundParam(GetBpm(), 1, 0xFFFFFF, this, MIDIPARAM_P1, CString());
    return CMidiMetaEvent::CreateParam(nIndex);
}

bool CMidiTempo::ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam)
{
    if (pParam && pTransaction && pParam->GetIndex() == MIDIPARAM_P1) {
        auto* pNumeric = dynamic_cast<CMidiNumericParam*>(pParam);
        if (!pNumeric)
            return false;
        const int nBpm = pNumeric->GetValue();
        if (nBpm < 1)
            return false;
        // The conversion is its own inverse, so it also turns bpm into microseconds here: 140 bpm
        // become 428571. Above 60,000,000 bpm the result is 0, which the next check rejects.
        const int nMicroseconds = MicrosecondsPerQuarterToBpm(nBpm);
        if (nMicroseconds < 1)
            return false;
        // Begin and End put whatever SetTempo does, on the score or the MIDI side, into one undo
        // step.
        pTransaction->Begin(MIDIUNDO_TEMPO_PROPERTIES);
        SetTempo(pTransaction, nMicroseconds);
        pTransaction->End();
    }
    return CMidiMetaEvent::ApplyParam(pTransaction, pParam);
}

CString CMidiTempo::GetParamLabel(int nIndex) const
{
    if (nIndex == MIDIPARAM_P1)
        return CString("Tempo");
    return CMidiMetaEvent::GetParamLabel(nIndex);
}

CString CMidiTempo::GetParamText(int nIndex, int nMode) const
{
    if (nIndex == MIDIPARAM_P1)
        return MidiDecimal(GetBpm());
    return CMidiMetaEvent::GetParamText(nIndex, nMode);
}

// A tempo tied to a score mark is moved through that mark; one without a mark or measure uses the
// general event move. The result is 0 only if no system contains the new time on the score route,
// and 1 if there is nothing to move.
int CMidiTempo::MoveToTime(EditTransaction* pTransaction, int nTime)
{
    ITempoChange* pChunk = GetTempoChunk();
    if (!pChunk || !m_pMeasure)
        return CMidiMetaEvent::MoveToTime(pTransaction, nTime);
    if (!pTransaction || nTime == GetPlayTime())
        return 1;
    CMidiPart* pPart = GetPart();
    CMidiSystem* pSystem = MidiSystemContaining(pPart, nTime);
    if (!pSystem)
        return 0;
    // The mark takes its position relative to the system and in score units. For a system that
    // starts at tick 1920, a new time of 2400 is passed on as the score equivalent of 480 ticks.
    pChunk->MoveToTime(pTransaction, pSystem, pSystem->TicksToScoreTime(nTime - pSystem->GetStartTime()));
    return 1;
}

void CMidiTempo::Delete(EditTransaction* pTransaction)
{
    if (!pTransaction)
        return;
    // With a score mark the deletion is left to the mark, and the MIDI event is not removed here.
    if (ITempoChange* pChunk = GetTempoChunk()) {
        pChunk->DeleteChunk(pTransaction);
        return;
    }
    pTransaction->Begin(MIDIUNDO_DELETE_MIDI_EVENT);
    MidiPerform(pTransaction, new COpMidiTempoChg(this, m_nMicrosecondsPerQuarter));
    DeleteEvent(pTransaction);
    pTransaction->End();
}

// Goes through MidiInsertTempo, so a copy placed in a score-linked system becomes a score tempo
// mark even if this event has none.
CMidiTrackEvent* CMidiTempo::InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime)
{
    return MidiInsertTempo(pTransaction, pMeasure, nTime, m_nMicrosecondsPerQuarter);
}

void CMidiTempo::SetBpm(int nBpm)
{
    m_nMicrosecondsPerQuarter = MicrosecondsPerQuarterToBpm(nBpm);
}

// Tries three targets in order: the linked score mark, the default tempo of the score, then the
// MIDI operation. An unchanged value returns first and leaves no undo entry.
void CMidiTempo::SetTempo(EditTransaction* pTransaction, int nMicrosecondsPerQuarter)
{
    if (!pTransaction || nMicrosecondsPerQuarter == m_nMicrosecondsPerQuarter)
        return;
    // The score works in whole bpm, so the value is rounded on the way: 450000 microseconds reach
    // the mark as 133.
    if (ITempoChange* pChunk = GetTempoChunk()) {
        pChunk->ChangeTempo(pTransaction, MicrosecondsPerQuarterToBpm(nMicrosecondsPerQuarter));
        return;
    }
    CMidi* pMidi = GetMidi();
    // Only the event that CMidi holds as its tempo stands for the default tempo of the score.
    // Other events without a mark go on to the MIDI operation.
    if (pMidi && pMidi->GetTempo() == this) {
        if (auto* pDefault = dynamic_cast<IMidiScoreDefaultTempo*>(pMidi->GetScore())) {
            pDefault->SetDefaultTempoInQuarters(pTransaction, MicrosecondsPerQuarterToBpm(nMicrosecondsPerQuarter));
            return;
        }
    }
    MidiPerform(pTransaction, new COpMidiTempoChg(this, nMicrosecondsPerQuarter));
}

void CMidiTempo::LinkTempoChunk(CScoreSyncObject* pChunk)
{
    SetScorePartner(pChunk);
}

// Yields null both without a partner and when the partner is no tempo change. The callers then
// treat the event as having no score mark.
ITempoChange* CMidiTempo::GetTempoChunk() const
{
    return dynamic_cast<ITempoChange*>(GetScorePartner());
}

// --- CMidiTimeSignature ------------------------------------------------------

CMidiTimeSignature::CMidiTimeSignature(int nId) : CMidiMetaEvent(nId, MIDI_META_TIME_SIGNATURE) {}

CMidiTimeSignature::~CMidiTimeSignature() = default;

// There are no values to copy, because they belong to the system, and no offsets, because the
// setters below hold them at 0.
CMidiTrackEvent* CMidiTimeSignature::Clone() const
{
    return new CMidiTimeSignature(m_nId);
}

// A time signature applies from the start of its system, so a requested offset is replaced by 0
// and still reported as accepted. The order key is renewed even so.
bool CMidiTimeSignature::SetPlayedOffset(int)
{
    m_nPlayedOffset = 0;
    OrderKeyChanged();
    return true;
}

bool CMidiTimeSignature::SetNotatedOffset(int)
{
    m_nNotatedOffset = 0;
    return true;
}

bool CMidiTimeSignature::AttachToMeasure(CMidiMeasure* pMeasure)
{
    return CMidiMetaEvent::AttachToMeasure(SystemFirstMeasure(pMeasure));
}

// Maps the measure as CMidiTempo does, but CMidi keeps no pointer to a time signature that would
// have to be forgotten here.
bool CMidiTimeSignature::DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete)
{
    CMidiMeasure* pTarget = pMeasure == m_pMeasure ? pMeasure : SystemFirstMeasure(pMeasure);
    return CMidiMetaEvent::DetachFromMeasure(pTarget, bDelete);
}

void CMidiTimeSignature::GetValues(int& nNumerator, int& nDenominator, int& nClocks, int& n32nds) const
{
    if (CMidiSystem* pSystem = GetSystem()) {
        nNumerator = pSystem->GetNumerator();
        nDenominator = pSystem->GetDenominator();
        nClocks = pSystem->GetClocksPerClick();
        n32nds = pSystem->GetThirtySecondsPerQuarter();
        return;
    }
    // These equal the initial values of CMidiSystem, so an event outside a system reports the same
    // as one in a new system.
    nNumerator = 4;
    nDenominator = 4;
    nClocks = 120;
    n32nds = 8;
}

DWORD CMidiTimeSignature::GetShortMessage(int nIndex) const
{
    if (nIndex < 0)
        return ReverseMessage(this, nIndex);
    int nNumerator = 0, nDenominator = 0, nClocks = 0, n32nds = 0;
    GetValues(nNumerator, nDenominator, nClocks, n32nds);
    // The numerator goes into bits 16-23 and the power of the denominator into bits 8-15; the low
    // byte stays 0. For 6/8 that is 6 and 3, which gives 0x93060300. Clocks and 32nds are not
    // sent.
    return MakeSequencerCommand24(MIDI_SEQCMD_TIME_SIGNATURE,
                                  (DWORD(nNumerator & 0xFF) << 16) | (DWORD(MidiDenominatorPower(nDenominator) & 0xFF) << 8));
}

bool CMidiTimeSignature::WriteSmf(MidiByteBuffer& buffer, int) const
{
    int nNumerator = 0, nDenominator = 0, nClocks = 0, n32nds = 0;
    GetValues(nNumerator, nDenominator, nClocks, n32nds);
    // The denominator is written as its power: 6/8 with 120 clocks and 8 notated 32nds becomes 06
    // 03 78 08. Each value is cut to one byte.
    const BYTE bytes[4] = {static_cast<BYTE>(nNumerator), static_cast<BYTE>(MidiDenominatorPower(nDenominator)),
                           static_cast<BYTE>(nClocks), static_cast<BYTE>(n32nds)};
    return WriteMeta(buffer, 4, bytes);
}

bool CMidiTimeSignature::ReadData(int nLength, MidiByteBuffer& reader)
{
    BYTE bytes[4] = {};
    if (nLength < 4 || !reader.ReadBytes(4, bytes))
        return false;
    const int nNumerator = bytes[0];
    // 2 to the power, kept to 8 bits: a power of 8 or more gives 0.
    const int nDenominator = bytes[1] < 8 ? ((1 << bytes[1]) & 0xFF) : 0;
    // A zero numerator or denominator is read but not applied.
    if (nNumerator == 0 || nDenominator == 0)
        return true;
    // The values go straight into the system, without undo. An event that is not in a system yet
    // drops them and still returns true, so attach it before reading.
    if (CMidiSystem* pSystem = GetSystem())
        pSystem->SetTimeSignature(nNumerator, nDenominator, bytes[2], bytes[3]);
    return true;
}

CMidiParam* CMidiTimeSignature::CreateParam(int nIndex)
{
    int nNumerator = 0, nDenominator = 0, nClocks = 0, n32nds = 0;
    GetValues(nNumerator, nDenominator, nClocks, n32nds);
    switch (nIndex) {
    // In a score-linked system the score decides where the signature stands, so no time field is
    // offered.
    case MIDIPARAM_TIME: return SystemIsScoreLinked(this) ? nullptr : CMidiMetaEvent::CreateParam(nIndex);
    case MIDIPARAM_P1: return new CMidiMetrumNumerator(nNumerator, this, MIDIPARAM_P1, CString());
    case MIDIPARAM_P2: return new CMidiMetrumDenominator(nDenominator, this, MIDIPARAM_P2, CString());
    case MIDIPARAM_P3: return new CMidiNumericBoundParam(nClocks, 0, 255, this, MIDIPARAM_P3, CString());
    case MIDIPARAM_P4: return new CMidiNumericBoundParam(n32nds, 0, 255, this, MIDIPARAM_P4, CString());
    default: return CMidiMetaEvent::CreateParam(nIndex);
    }
}

bool CMidiTimeSignature::ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam)
{
    if (!pParam)
        return false;
    const int nIndex = pParam->GetIndex();
    // Only P1 to P4 are handled here. They must stay consecutive and in the order of GetValues,
    // because their distance from P1 is used as an array index.
    if (nIndex < MIDIPARAM_P1 || nIndex > MIDIPARAM_P4)
        return CMidiMetaEvent::ApplyParam(pTransaction, pParam);
    auto* pNumeric = dynamic_cast<CMidiNumericParam*>(pParam);
    if (!pNumeric)
        return false;
    // Starts from the current four values and replaces just the edited one, so changing the
    // numerator of 4/4 to 3 asks for 3, 4, 120, 8.
    int values[4] = {};
    GetValues(values[0], values[1], values[2], values[3]);
    values[nIndex - MIDIPARAM_P1] = pNumeric->GetValue();
    return MidiChangeInGroup(pTransaction, MIDIUNDO_CHANGE_TIME_SIGNATURE, [&] {
        ChangeTimeSignature(pTransaction, values[0], values[1], values[2], values[3]);
    });
}

CString CMidiTimeSignature::GetParamLabel(int nIndex) const
{
    switch (nIndex) {
    case MIDIPARAM_P1: return CString("Numerator");
    case MIDIPARAM_P2: return CString("Denominator");
    case MIDIPARAM_P3: return CString("MIDI clocks");
    case MIDIPARAM_P4: return CString("Notated 32nds");
    default: return CMidiMetaEvent::GetParamLabel(nIndex);
    }
}

CString CMidiTimeSignature::GetParamText(int nIndex, int nMode) const
{
    if (nIndex >= MIDIPARAM_P1 && nIndex <= MIDIPARAM_P4) {
        int values[4] = {};
        GetValues(values[0], values[1], values[2], values[3]);
        return MidiDecimal(values[nIndex - MIDIPARAM_P1]);
    }
    return CMidiMetaEvent::GetParamText(nIndex, nMode);
}

// Does nothing without a transaction or system, or for a numerator or denominator of 0 or less.
// Clocks and 32nds are not checked.
void CMidiTimeSignature::ChangeTimeSignature(EditTransaction* pTransaction, int nNumerator, int nDenominator,
                                             int nClocks, int n32nds)
{
    CMidiSystem* pSystem = GetSystem();
    if (!pTransaction || !pSystem || nNumerator <= 0 || nDenominator <= 0)
        return;
    int values[4] = {};
    GetValues(values[0], values[1], values[2], values[3]);
    // Equal values return before either route, so no undo entry or new layout results.
    if (values[0] == nNumerator && values[1] == nDenominator && values[2] == nClocks && values[3] == n32nds)
        return;
    // The score system receives only the numerator and denominator, and its layout is updated
    // after the change.
    if (IMidiScoreSystem* pScoreSystem = pSystem->GetScoreSystem()) {
        pScoreSystem->SetTimeSignature(pTransaction, nNumerator, nDenominator);
        pScoreSystem->UpdateLayout();
        return;
    }
    MidiTimeSignatureRecord record;
    record.numerator = nNumerator;
    record.denominator = nDenominator;
    record.clocksPerClick = nClocks;
    record.thirtySecondsPerQuarter = n32nds;
    // The change affects the whole system, although the operation is given this event as its
    // target.
    MidiPerform(pTransaction, new COpMidiTimeSignatureChg(this, record));
}

void CMidiTimeSignature::Delete(EditTransaction* pTransaction)
{
    if (!pTransaction)
        return;
    CMidiSystem* pSystem = GetSystem();
    // A score-linked signature is removed through the event service. Without a service nothing
    // happens, so the MIDI side is never deleted on its own.
    if (IMidiScoreSystem* pScoreSystem = pSystem ? pSystem->GetScoreSystem() : nullptr) {
        if (IMidiScoreEventService* pService = GetMidiScoreEventService())
            pService->DeleteTimeSignatureChunk(pTransaction, pScoreSystem);
        return;
    }
    pTransaction->Begin(MIDIUNDO_DELETE_MIDI_EVENT);
    DeleteEvent(pTransaction);
    pTransaction->End();
}

CMidiTrackEvent* CMidiTimeSignature::InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime)
{
    // The values come from the system this event is in now, and must be read before the insertion
    // changes anything.
    int values[4] = {};
    GetValues(values[0], values[1], values[2], values[3]);
    return MidiInsertTimeSignature(pTransaction, pMeasure, nTime, values[0], values[1], values[2], values[3]);
}

// --- CMidiMetaKeySignature ---------------------------------------------------

CMidiMetaKeySignature::CMidiMetaKeySignature(int nId) : CMidiMetaEvent(nId, MIDI_META_KEY_SIGNATURE) {}

CMidiMetaKeySignature::~CMidiMetaKeySignature() = default;

CMidiTrackEvent* CMidiMetaKeySignature::Clone() const
{
    auto* pClone = WithOffsets(new CMidiMetaKeySignature(m_nId));
    pClone->SetKey(m_nKey);
    pClone->SetMode(m_nMode);
    return pClone;
}

void CMidiMetaKeySignature::SetKey(int nKey)
{
    m_nKey = std::clamp(nKey, -7, 7);
}

void CMidiMetaKeySignature::SetMode(int nMode)
{
    m_nMode = std::clamp(nMode, 0, 1);
}

bool CMidiMetaKeySignature::WriteSmf(MidiByteBuffer& buffer, int) const
{
    // The key is stored as a signed byte, so three flats, -3, become 0xFD.
    const BYTE bytes[2] = {static_cast<BYTE>(static_cast<signed char>(m_nKey)), static_cast<BYTE>(m_nMode)};
    return WriteMeta(buffer, 2, bytes);
}

bool CMidiMetaKeySignature::ReadData(int nLength, MidiByteBuffer& reader)
{
    BYTE bytes[2] = {};
    if (nLength < 2 || !reader.ReadBytes(2, bytes))
        return false;
    // The cast restores the sign: 0xFD is -3. Without it the byte would count as 253 and be
    // clamped to 7. A mode byte above 1 becomes 1.
    SetKey(static_cast<signed char>(bytes[0]));
    SetMode(bytes[1]);
    return true;
}

CMidiParam* CMidiMetaKeySignature::CreateParam(int nIndex)
{
    switch (nIndex) {
    case MIDIPARAM_TIME: return SystemIsScoreLinked(this) ? nullptr : CMidiMetaEvent::CreateParam(nIndex);
    case MIDIPARAM_P1: return new CMidiKeySignatureParam(m_nKey, this, MIDIPARAM_P1, CString());
    case MIDIPARAM_P2: return new CMidiTonalityParam(m_nMode, this, MIDIPARAM_P2, CString());
    default: return CMidiMetaEvent::CreateParam(nIndex);
    }
}

bool CMidiMetaKeySignature::ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam)
{
    if (!pParam)
        return false;
    const int nIndex = pParam->GetIndex();
    if (nIndex != MIDIPARAM_P1 && nIndex != MIDIPARAM_P2)
        return CMidiMetaEvent::ApplyParam(pTransaction, pParam);
    auto* pNumeric = dynamic_cast<CMidiNumericParam*>(pParam);
    if (!pNumeric)
        return false;
    const int nValue = pNumeric->GetValue();
    return MidiChangeInGroup(pTransaction, MIDIUNDO_CHANGE_KEY_SIGNATURE, [&] {
        if (nIndex == MIDIPARAM_P1) {
            // The score takes the number of accidentals and a separate kind instead of a signed
            // key: -3 is passed as 3 with 0x20, 2 as 2 with 0x80, and 0 uses 0x20.
            if (nValue != m_nKey && m_pMeasure) {
                if (IMidiScoreMeasure* pScoreMeasure = m_pMeasure->GetScoreMeasure())
                    pScoreMeasure->SetKeySignature(pTransaction, std::abs(nValue), nValue <= 0 ? 0x20 : 0x80, 0);
                else
                    MidiPerform(pTransaction, new COpMidiKeySignatureChg(this, nValue, m_nMode));
            }
        } else if (nValue != m_nMode && m_pMeasure) {
            // The mode is changed by the MIDI operation even when the measure has a score
            // counterpart.
            MidiPerform(pTransaction, new COpMidiKeySignatureChg(this, m_nKey, nValue));
        }
    });
}

CString CMidiMetaKeySignature::GetParamLabel(int nIndex) const
{
    if (nIndex == MIDIPARAM_P1)
        return MidiLoadText(20540);
    if (nIndex == MIDIPARAM_P2)
        return CString("Tonality");
    return CMidiMetaEvent::GetParamLabel(nIndex);
}

CString CMidiMetaKeySignature::GetParamText(int nIndex, int nMode) const
{
    // A temporary parameter object produces the text, so it matches what the field from
    // CreateParam shows. The constructor wants a non-const event, hence the cast.
    if (nIndex == MIDIPARAM_P1)
        return CMidiKeySignatureParam(m_nKey, const_cast<CMidiMetaKeySignature*>(this), MIDIPARAM_P1, CString())
            .GetText();
    if (nIndex == MIDIPARAM_P2)
        return CMidiTonalityParam(m_nMode, const_cast<CMidiMetaKeySignature*>(this), MIDIPARAM_P2, CString())
            .GetText();
    return CMidiMetaEvent::GetParamText(nIndex, nMode);
}

void CMidiMetaKeySignature::ChangeKeySignature(EditTransaction* pTransaction, int nKey, int nMode)
{
    // An event outside a measure cannot be changed, and repeating the current key and mode has no
    // effect.
    if (!pTransaction || !m_pMeasure || (nKey == m_nKey && nMode == m_nMode))
        return;
    if (IMidiScoreMeasure* pScoreMeasure = m_pMeasure->GetScoreMeasure())
        pScoreMeasure->SetKeySignature(pTransaction, std::abs(nKey), nKey <= 0 ? 0x20 : 0x80, 0);
    MidiPerform(pTransaction, new COpMidiKeySignatureChg(this, nKey, nMode));
}

void CMidiMetaKeySignature::ChangeMode(EditTransaction* pTransaction, int nMode)
{
    if (!pTransaction || !m_pMeasure || nMode == m_nMode)
        return;
    MidiPerform(pTransaction, new COpMidiKeySignatureChg(this, m_nKey, nMode));
}

void CMidiMetaKeySignature::Delete(EditTransaction* pTransaction)
{
    if (!pTransaction)
        return;
    // The test is on the event's own measure, not on its system, since a key signature belongs to
    // one track's measure. If the event service is missing, nothing is deleted.
    if (IMidiScoreMeasure* pScoreMeasure = m_pMeasure ? m_pMeasure->GetScoreMeasure() : nullptr) {
        if (IMidiScoreEventService* pService = GetMidiScoreEventService())
            pService->DeleteKeySignatureChunk(pTransaction, pScoreMeasure);
        return;
    }
    pTransaction->Begin(MIDIUNDO_DELETE_MIDI_EVENT);
    MidiPerform(pTransaction, new COpMidiKeySignatureChg(this, m_nKey, m_nMode));
    DeleteEvent(pTransaction);
    pTransaction->End();
}

CMidiTrackEvent* CMidiMetaKeySignature::InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime)
{
    return MidiInsertKeySignature(pTransaction, pMeasure, nTime, m_nKey, m_nMode);
}

// --- insertion ---------------------------------------------------------------

CMidiTempo* MidiInsertTempo(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime,
                            int nMicrosecondsPerQuarter)
{
    if (!pTransaction || !pMeasure)
        return nullptr;
    CMidiSystem* pSystem = pMeasure->GetSystem();
    CMidiMeasure* pFirst = pSystem ? pSystem->GetFirstMeasure() : nullptr;
    // The score route also needs a score measure behind the first measure, because the mark is
    // inserted there and not in the measure passed in. Otherwise the tempo is inserted as a plain
    // MIDI event.
    if (pSystem && pSystem->GetScoreSystem() && pFirst && pFirst->GetScoreMeasure()) {
        const int nId = static_cast<int>(pTransaction->NewObjectId());
        return dynamic_cast<CMidiTempo*>(MidiInsertForScore(pTransaction, [&](IMidiScoreEventService& service) {
            return service.InsertTempoMark(pTransaction, pFirst->GetScoreMeasure(), nId,
                                           pSystem->TicksToScoreTime(nTime),
                                           MicrosecondsPerQuarterToBpm(nMicrosecondsPerQuarter));
        }));
    }
    auto* pEvent =
        dynamic_cast<CMidiTempo*>(BeginInsertion(pTransaction, pMeasure, nTime, MIDI_STATUS_META, MIDI_META_TEMPO));
    // A new event starts at 500000, so inserting exactly that tempo needs no further change.
    // SetTempo may still pass the value to the score's default tempo.
    if (pEvent)
        pEvent->SetTempo(pTransaction, nMicrosecondsPerQuarter);
    // Must run even if no event came back, to close what BeginInsertion opened.
    EndInsertion(pTransaction);
    return pEvent;
}

CMidiTimeSignature* MidiInsertTimeSignature(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime,
                                            int nNumerator, int nDenominator, int nClocks, int n32nds)
{
    if (!pTransaction || !pMeasure)
        return nullptr;
    CMidiSystem* pSystem = pMeasure->GetSystem();
    // The signature belongs to the whole system, so nTime plays no part on this route and the
    // system returns the resulting event.
    if (pSystem && pSystem->GetScoreSystem()) {
        MidiTimeSignatureRecord record;
        record.numerator = nNumerator;
        record.denominator = nDenominator;
        record.clocksPerClick = nClocks;
        record.thirtySecondsPerQuarter = n32nds;
        return pSystem->SetTimeSignatureRecord(pTransaction, record);
    }
    auto* pEvent = dynamic_cast<CMidiTimeSignature*>(
        BeginInsertion(pTransaction, pMeasure, nTime, MIDI_STATUS_META, MIDI_META_TIME_SIGNATURE));
    // Works only once BeginInsertion has put the event into a system, as ChangeTimeSignature does
    // nothing without one.
    if (pEvent)
        pEvent->ChangeTimeSignature(pTransaction, nNumerator, nDenominator, nClocks, n32nds);
    EndInsertion(pTransaction);
    return pEvent;
}

CMidiMetaKeySignature* MidiInsertKeySignature(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime,
                                              int nKey, int nMode)
{
    if (!pTransaction || !pMeasure)
        return nullptr;
    CMidiSystem* pSystem = pMeasure->GetSystem();
    // In a score-linked system the key change is left to the given measure itself, not the first
    // one, and nTime is not used. A measure without a score counterpart gets no key signature and
    // null is returned.
    if (pSystem && pSystem->GetScoreSystem())
        return pMeasure->GetScoreMeasure() ? pMeasure->ChangeKeySignature(pTransaction, nKey, nMode) : nullptr;
    auto* pEvent = dynamic_cast<CMidiMetaKeySignature*>(
        BeginInsertion(pTransaction, pMeasure, nTime, MIDI_STATUS_META, MIDI_META_KEY_SIGNATURE));
    // A new event starts with key 0 and mode 0, so inserting those values changes nothing further.
    if (pEvent)
        pEvent->ChangeKeySignature(pTransaction, nKey, nMode);
    EndInsertion(pTransaction);
    return pEvent;
}

} // namespace bv
