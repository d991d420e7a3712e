/*
 * Implements the undoable edits of the MIDI model and of the MIDI chunks in the score. An
 * operation records its target as a path of ids, with the new and, for a change, the old value.
 * Execute looks the objects up again, applies the new value and answers false when the target is
 * not found. CreateInverse builds an operation with old and new swapped, or the deletion for an
 * insertion and the reverse. Because ids and not pointers identify the target between runs, an
 * object deleted and made again under the same id is found again.
 */
#include "MIDI/MidiOperations.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiMetaEvents.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSysExEvents.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTextEvents.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/MidiTrackEvent.h"

#include <utility>

namespace bv {

namespace {

// 0 for null, the value that FindInstrument takes as no instrument and that the path checks take
// as a level not set.
UINT IdOf(const CMidiObject* pObject)
{
    return pObject ? static_cast<UINT>(pObject->GetId()) : 0;
}

// Set from outside and not owned here. While it is null, a chunk operation records no target and
// its Execute answers false.
IMidiChunkServices* g_pChunkServices = nullptr;

} // namespace

// --- CMidiEventAtomOperation ---------------------------------------------------

CMidiEventAtomOperation::CMidiEventAtomOperation(CMidiTrackEvent* pEvent)
{
    SetEventPath(pEvent);
}

// Every level is cleared first, so a null event leaves an empty path, which ResolveEvent turns
// down. An event outside any measure gets its own id but no parent ids.
void CMidiEventAtomOperation::SetEventPath(CMidiTrackEvent* pEvent)
{
    for (int i = 0; i < MIDIPATH_LEVELS; ++i) {
        m_path.m_ids[i] = 0;
        m_path.m_objects[i] = nullptr;
    }
    if (!pEvent)
        return;
    if (CMidiMeasure* pMeasure = pEvent->GetMeasure())
        SetPathFromMeasure(pMeasure, m_path.m_ids);
    m_path.m_ids[MIDIPATH_EVENT] = IdOf(pEvent);
    m_path.m_objects[MIDIPATH_EVENT] = pEvent;
    // A root that is already set wins over the model of the event.
    if (!m_pRoot)
        m_pRoot = pEvent->GetMidi();
}

bool CMidiEventAtomOperation::Resolve()
{
    // Objects of an earlier resolution must not survive a shorter one.
    for (CMidiObject*& pObject : m_path.m_objects)
        pObject = nullptr;
    return ResolvePath(m_pRoot, m_path.m_ids, m_path.m_objects);
}

// Also fills the object array for the whole path, so callers can read the track or measure from it
// afterwards. Null means that no event was addressed, that the path no longer leads anywhere, or
// that the object there is not a track event.
CMidiTrackEvent* CMidiEventAtomOperation::ResolveEvent()
{
    if (m_path.m_ids[MIDIPATH_EVENT] == 0 || !Resolve())
        return nullptr;
    return dynamic_cast<CMidiTrackEvent*>(m_path.m_objects[MIDIPATH_EVENT]);
}

// Reads what the last resolution stored and does no lookup itself, so ResolveEvent has to run
// first.
CMidiTrack* CMidiEventAtomOperation::ResolvedTrack() const
{
    return dynamic_cast<CMidiTrack*>(m_path.m_objects[MIDIPATH_TRACK]);
}

// Accepts a null event, so callers may ask for the model before they have checked the event.
CMidi* CMidiEventAtomOperation::ResolvedMidi(CMidiTrackEvent* pEvent) const
{
    return m_pRoot ? m_pRoot : (pEvent ? pEvent->GetMidi() : nullptr);
}

// Finds an instrument by id in the model's list: null for id 0; false when
// the list is missing or no instrument has a non-zero id.
static bool FindInstrument(CMidi* pMidi, UINT nId, CMidiInstrument** ppInstrument)
{
    *ppInstrument = nullptr;
    // Counts as found: undoing the first assignment of an instrument has to set none again.
    if (nId == 0)
        return true;
    MidiInstrumentList* pList = pMidi ? pMidi->GetInstrumentList() : nullptr;
    if (!pList)
        return false;
    *ppInstrument = pList->FindById(static_cast<int>(nId));
    return *ppInstrument != nullptr;
}

// --- COpMidiEventIns / COpMidiEventDel -------------------------------------------

COpMidiEventIns::COpMidiEventIns(CMidiMeasure* pMeasure, UINT nId, int nOffset, int nStatus, int nKind)
    : m_nEventId(nId), m_nOffset(nOffset), m_nStatus(nStatus), m_nKind(nKind)
{
    if (pMeasure) {
        SetPathFromMeasure(pMeasure, m_path.m_ids);
        m_pRoot = pMeasure->GetMidi();
    }
    // The path stops at the measure because the event does not exist yet; its future id waits in
    // m_nEventId.
    m_nDepth = MIDIPATH_MEASURE;
}

// Moves the event id from the operation's own field into the path. With event 57 to be inserted in
// measure 12, the deletion's path names 12 at the measure level and 57 at the event level.
COperation* COpMidiEventIns::CreateInverse()
{
    auto* pDel = new COpMidiEventDel();
    CopyPathTo(pDel);
    pDel->m_path.m_ids[MIDIPATH_EVENT] = m_nEventId;
    pDel->m_nDepth = MIDIPATH_EVENT;
    pDel->m_nOffset = m_nOffset;
    pDel->m_nStatus = m_nStatus;
    pDel->m_nKind = m_nKind;
    return pDel;
}

bool COpMidiEventIns::Execute()
{
    // Pointers from an earlier run may belong to objects deleted since, so none is carried into
    // this resolution.
    for (CMidiObject*& pObject : m_path.m_objects)
        pObject = nullptr;
    if (m_path.m_ids[MIDIPATH_MEASURE] == 0 || !ResolvePath(m_pRoot, m_path.m_ids, m_path.m_objects))
        return false;
    auto* pMeasure = dynamic_cast<CMidiMeasure*>(m_path.m_objects[MIDIPATH_MEASURE]);
    if (!pMeasure)
        return false;
    // The event is made with the recorded id, so later operations in the undo history that address
    // that id find it again.
    return pMeasure->InsertNewEvent(static_cast<int>(m_nEventId), m_nOffset, m_nStatus, m_nKind) != nullptr;
}

COpMidiEventDel::COpMidiEventDel(CMidiTrackEvent* pEvent) : CMidiEventAtomOperation(pEvent)
{
    // These are the values that InsertNewEvent takes beside the id. They have to be read now, as
    // the event is gone by the time an undo needs them.
    if (pEvent) {
        m_nOffset = pEvent->GetPlayedOffset();
        m_nStatus = pEvent->GetStatus();
        m_nKind = pEvent->GetSubType();
    }
}

COperation* COpMidiEventDel::CreateInverse()
{
    auto* pIns = new COpMidiEventIns();
    CopyPathTo(pIns);
    pIns->m_nEventId = m_path.m_ids[MIDIPATH_EVENT];
    // Cleared because the event does not exist when the insertion resolves its path; the insertion
    // carries the id in m_nEventId instead.
    pIns->m_path.m_ids[MIDIPATH_EVENT] = 0;
    pIns->m_nDepth = MIDIPATH_MEASURE;
    pIns->m_nOffset = m_nOffset;
    pIns->m_nStatus = m_nStatus;
    pIns->m_nKind = m_nKind;
    return pIns;
}

bool COpMidiEventDel::Execute()
{
    CMidiTrackEvent* pEvent = ResolveEvent();
    // Read after ResolveEvent, which fills the object array.
    auto* pMeasure = dynamic_cast<CMidiMeasure*>(m_path.m_objects[MIDIPATH_MEASURE]);
    if (!pEvent || !pMeasure)
        return false;
    return pEvent->DetachFromMeasure(pMeasure, true);
}

// --- Moves ---------------------------------------------------------------------------

// Ids of the measure and the system that hold the event; false when the
// event ended in no measure.
static bool RecordEnd(CMidiTrackEvent* pEvent, UINT& nMeasureId, UINT& nSystemId)
{
    CMidiMeasure* pMeasure = pEvent->GetMeasure();
    if (!pMeasure)
        return false;
    // Written only when there is a measure, so a failure leaves the ids recorded earlier as they
    // were.
    nMeasureId = IdOf(pMeasure);
    nSystemId = IdOf(pMeasure->GetSystem());
    return true;
}

COpMidiEventTimeChg::COpMidiEventTimeChg(CMidiTrackEvent* pEvent, int nTime, int nTolerance)
    : CMidiEventAtomOperation(pEvent), m_nNewTime(nTime), m_nTolerance(static_cast<BYTE>(nTolerance))
{
    if (pEvent)
        m_nOldTime = pEvent->GetPlayTime();
    // Until Execute has run, the end place equals the starting place. Execute replaces it with the
    // measure and system where the event really landed.
    m_nEndMeasureId = m_path.m_ids[MIDIPATH_MEASURE];
    m_nEndSystemId = m_path.m_ids[MIDIPATH_SYSTEM];
}

// A move can carry the event into another measure, so the inverse must look for it where it ended.
// Say an event goes from time 480 in system 2, measure 5 to time 2400 in system 3, measure 6: the
// inverse's path names 3 and 6, its new time is 480, and its own end ids start as 2 and 5. This
// works only if Execute ran first, since only then are the end ids those of the landing place.
COperation* COpMidiEventTimeChg::CreateInverse()
{
    auto* pInverse = new COpMidiEventTimeChg();
    CopyPathTo(pInverse);
    pInverse->m_path.m_ids[MIDIPATH_SYSTEM] = m_nEndSystemId;
    pInverse->m_path.m_ids[MIDIPATH_MEASURE] = m_nEndMeasureId;
    pInverse->m_nNewTime = m_nOldTime;
    pInverse->m_nOldTime = m_nNewTime;
    pInverse->m_nTolerance = m_nTolerance;
    pInverse->m_nEndSystemId = m_path.m_ids[MIDIPATH_SYSTEM];
    pInverse->m_nEndMeasureId = m_path.m_ids[MIDIPATH_MEASURE];
    return pInverse;
}

bool COpMidiEventTimeChg::Execute()
{
    CMidiTrackEvent* pEvent = ResolveEvent();
    CMidiTrack* pTrack = ResolvedTrack();
    if (!pEvent || !pTrack)
        return false;
    pTrack->MoveEvent(pEvent, m_nNewTime, m_nTolerance);
    // Read after the move, when the event hangs in its final measure. An event that ends in no
    // measure makes the operation answer false.
    return RecordEnd(pEvent, m_nEndMeasureId, m_nEndSystemId);
}

COpMidiEventTimeDurationChg::COpMidiEventTimeDurationChg(CMidiNote* pNote, int nTime, int nDuration)
    : CMidiEventAtomOperation(pNote), m_nNewTime(nTime), m_nNewDuration(nDuration)
{
    // Start and length are recorded together, because MoveNote sets both at once and the undo has
    // to give both back.
    if (pNote) {
        m_nOldTime = pNote->GetPlayTime();
        m_nOldDuration = pNote->GetTotalDuration(MIDI_MODE_PLAYED);
    }
    m_nEndMeasureId = m_path.m_ids[MIDIPATH_MEASURE];
    m_nEndSystemId = m_path.m_ids[MIDIPATH_SYSTEM];
}

// Addresses the note where it landed, as the inverse of a plain time change does, and swaps the
// durations as well.
COperation* COpMidiEventTimeDurationChg::CreateInverse()
{
    auto* pInverse = new COpMidiEventTimeDurationChg();
    CopyPathTo(pInverse);
    pInverse->m_path.m_ids[MIDIPATH_SYSTEM] = m_nEndSystemId;
    pInverse->m_path.m_ids[MIDIPATH_MEASURE] = m_nEndMeasureId;
    pInverse->m_nNewTime = m_nOldTime;
    pInverse->m_nOldTime = m_nNewTime;
    pInverse->m_nNewDuration = m_nOldDuration;
    pInverse->m_nOldDuration = m_nNewDuration;
    pInverse->m_nEndSystemId = m_path.m_ids[MIDIPATH_SYSTEM];
    pInverse->m_nEndMeasureId = m_path.m_ids[MIDIPATH_MEASURE];
    return pInverse;
}

bool COpMidiEventTimeDurationChg::Execute()
{
    // The cast turns down an event of another kind under the same id, as well as the null of a
    // failed lookup.
    auto* pNote = dynamic_cast<CMidiNote*>(ResolveEvent());
    CMidiTrack* pTrack = ResolvedTrack();
    if (!pNote || !pTrack)
        return false;
    pTrack->MoveNote(pNote, m_nNewTime, m_nNewDuration);
    return RecordEnd(pNote, m_nEndMeasureId, m_nEndSystemId);
}

COpMidiEventDurationChg::COpMidiEventDurationChg(CMidiNote* pNote, int nDuration)
    : CMidiEventAtomOperation(pNote), m_nNewDuration(nDuration)
{
    if (pNote)
        m_nOldDuration = pNote->GetTotalDuration(MIDI_MODE_PLAYED);
}

// Keeps the path as it is: this operation records no end place, so the inverse looks for the note
// in the measure where it was first found.
COperation* COpMidiEventDurationChg::CreateInverse()
{
    auto* pInverse = new COpMidiEventDurationChg();
    CopyPathTo(pInverse);
    pInverse->m_nNewDuration = m_nOldDuration;
    pInverse->m_nOldDuration = m_nNewDuration;
    return pInverse;
}

bool COpMidiEventDurationChg::Execute()
{
    auto* pNote = dynamic_cast<CMidiNote*>(ResolveEvent());
    CMidiTrack* pTrack = ResolvedTrack();
    if (!pNote || !pTrack)
        return false;
    return pTrack->SetNoteDuration(pNote, m_nNewDuration);
}

// --- Values of events ------------------------------------------------------------------

COpMidiNoteChg::COpMidiNoteChg(CMidiNote* pNote, int nKey, int nVelocity)
    : CMidiEventAtomOperation(pNote), m_nNewKey(nKey), m_nNewVelocity(nVelocity)
{
    // Key and velocity are set as a pair. A caller that wants to change only one passes the
    // current value of the other.
    if (pNote) {
        m_nOldKey = pNote->GetKey();
        m_nOldVelocity = pNote->GetOnVelocity();
    }
}

COperation* COpMidiNoteChg::CreateInverse()
{
    auto* pInverse = new COpMidiNoteChg();
    CopyPathTo(pInverse);
    pInverse->m_nNewKey = m_nOldKey;
    pInverse->m_nOldKey = m_nNewKey;
    pInverse->m_nNewVelocity = m_nOldVelocity;
    pInverse->m_nOldVelocity = m_nNewVelocity;
    return pInverse;
}

bool COpMidiNoteChg::Execute()
{
    auto* pNote = dynamic_cast<CMidiNote*>(ResolveEvent());
    if (!pNote)
        return false;
    // A note heard from a score note head keeps the head's key on the other
    // pieces; a free note changes its whole chain.
    pNote->SetKey(m_nNewKey, pNote->GetNoteChunk() == nullptr);
    pNote->SetVelocities(m_nNewVelocity, m_nNewVelocity, true);
    return true;
}

COpMidiChannelPressureChg::COpMidiChannelPressureChg(CMidiTrackEvent* pEvent, int nValue)
    : CMidiEventAtomOperation(pEvent), m_nNewValue(nValue)
{
    if (pEvent)
        m_nOldValue = pEvent->GetValue();
}

COperation* COpMidiChannelPressureChg::CreateInverse()
{
    auto* pInverse = new COpMidiChannelPressureChg();
    CopyPathTo(pInverse);
    pInverse->m_nNewValue = m_nOldValue;
    pInverse->m_nOldValue = m_nNewValue;
    return pInverse;
}

// Hands back the event it changed, so null tells the caller that the path led to no event and
// nothing was written.
CMidiTrackEvent* COpMidiChannelPressureChg::ApplyValue()
{
    CMidiTrackEvent* pEvent = ResolveEvent();
    if (pEvent)
        pEvent->SetValue(m_nNewValue);
    return pEvent;
}

bool COpMidiChannelPressureChg::Execute()
{
    return ApplyValue() != nullptr;
}

// The bend is stored and passed on as given, with no range check here. It has to be in the unit
// that GetValue answers, since the inverse feeds that old value back through SetValue.
COpMidiPitchBendChg::COpMidiPitchBendChg(CMidiTrackEvent* pEvent, int nBend)
    : CMidiEventAtomOperation(pEvent), m_nNewValue(nBend)
{
    if (pEvent)
        m_nOldValue = pEvent->GetValue();
}

COperation* COpMidiPitchBendChg::CreateInverse()
{
    auto* pInverse = new COpMidiPitchBendChg();
    CopyPathTo(pInverse);
    pInverse->m_nNewValue = m_nOldValue;
    pInverse->m_nOldValue = m_nNewValue;
    return pInverse;
}

bool COpMidiPitchBendChg::Execute()
{
    CMidiTrackEvent* pEvent = ResolveEvent();
    if (!pEvent)
        return false;
    pEvent->SetValue(m_nNewValue);
    return true;
}

// The tempo is a length of time, so a larger number is slower: 500000 microseconds per quarter
// note are 120 quarters a minute, 600000 are 100.
COpMidiTempoChg::COpMidiTempoChg(CMidiTempo* pTempo, int nMicrosecondsPerQuarter)
    : CMidiEventAtomOperation(pTempo), m_nNewValue(nMicrosecondsPerQuarter)
{
    if (pTempo)
        m_nOldValue = pTempo->GetMicrosecondsPerQuarter();
}

COperation* COpMidiTempoChg::CreateInverse()
{
    auto* pInverse = new COpMidiTempoChg();
    CopyPathTo(pInverse);
    pInverse->m_nNewValue = m_nOldValue;
    pInverse->m_nOldValue = m_nNewValue;
    return pInverse;
}

bool COpMidiTempoChg::Execute()
{
    CMidiTrackEvent* pEvent = ResolveEvent();
    if (!pEvent)
        return false;
    // Goes through the general SetValue, while the old value came from GetMicrosecondsPerQuarter.
    // Both must mean the same unit, or an undo would restore another tempo.
    pEvent->SetValue(m_nNewValue);
    return true;
}

// The base constructor records the path and the old pressure; only the key is added here.
COpMidiKeyPressureChg::COpMidiKeyPressureChg(CMidiKeyPressure* pEvent, int nPressure, int nKey)
    : COpMidiChannelPressureChg(pEvent, nPressure), m_nNewKey(nKey)
{
    if (pEvent)
        m_nOldKey = pEvent->GetKey();
}

COperation* COpMidiKeyPressureChg::CreateInverse()
{
    // Has to be overridden although the base could swap the pressures: an inverse of the base
    // class would leave the key as changed.
    auto* pInverse = new COpMidiKeyPressureChg();
    CopyPathTo(pInverse);
    pInverse->m_nNewValue = m_nOldValue;
    pInverse->m_nOldValue = m_nNewValue;
    pInverse->m_nNewKey = m_nOldKey;
    pInverse->m_nOldKey = m_nNewKey;
    return pInverse;
}

bool COpMidiKeyPressureChg::Execute()
{
    // Needs the narrower class for SetKey, so it resolves the event itself instead of using
    // ApplyValue, which accepts any track event.
    auto* pEvent = dynamic_cast<CMidiKeyPressure*>(ResolveEvent());
    if (!pEvent)
        return false;
    pEvent->SetValue(m_nNewValue);
    pEvent->SetKey(m_nNewKey);
    return true;
}

// For a control event SetValue takes the controller number, and the value proper goes through
// SetControlValue. Both old numbers are kept, because a value has meaning only with its
// controller.
COpMidiControlChg::COpMidiControlChg(CMidiControlEvent* pEvent, int nController, int nValue)
    : CMidiEventAtomOperation(pEvent), m_nNewController(nController), m_nNewValue(nValue)
{
    if (pEvent) {
        m_nOldController = pEvent->GetController();
        m_nOldValue = pEvent->GetControlValue();
    }
}

COperation* COpMidiControlChg::CreateInverse()
{
    auto* pInverse = new COpMidiControlChg();
    CopyPathTo(pInverse);
    pInverse->m_nNewController = m_nOldController;
    pInverse->m_nOldController = m_nNewController;
    pInverse->m_nNewValue = m_nOldValue;
    pInverse->m_nOldValue = m_nNewValue;
    return pInverse;
}

// An undo runs through the same order, so the old value is masked for the old controller and not
// for the one being left.
bool COpMidiControlChg::Execute()
{
    auto* pEvent = dynamic_cast<CMidiControlEvent*>(ResolveEvent());
    if (!pEvent)
        return false;
    // The number first: the value is masked for the new controller.
    pEvent->SetValue(m_nNewController);
    pEvent->SetControlValue(m_nNewValue);
    return true;
}

COpMidiEventChanChg::COpMidiEventChanChg(CMidiEvent* pEvent, int nChannel)
    : CMidiEventAtomOperation(pEvent), m_nNewChannel(static_cast<BYTE>(nChannel))
{
    if (pEvent && pEvent->GetInstrument())
        m_nOldChannel = static_cast<BYTE>(pEvent->GetInstrument()->GetChannel());
}

COperation* COpMidiEventChanChg::CreateInverse()
{
    auto* pInverse = new COpMidiEventChanChg();
    CopyPathTo(pInverse);
    pInverse->m_nNewChannel = m_nOldChannel;
    pInverse->m_nOldChannel = m_nNewChannel;
    return pInverse;
}

// Gives the event to an instrument on the wanted channel instead of altering the channel of its
// present instrument, which other events may share.
bool COpMidiEventChanChg::Execute()
{
    auto* pEvent = dynamic_cast<CMidiEvent*>(ResolveEvent());
    CMidi* pMidi = ResolvedMidi(pEvent);
    // No instrument is ever made for a channel that does not exist (an
    // unassigned old channel reads 255).
    if (!pEvent || !pMidi || m_nNewChannel > 15)
        return false;
    MidiInstrumentList* pList = pMidi->GetInstrumentList();
    CMidiInstrument* pInstrument = pList ? pList->FindByChannel(m_nNewChannel) : nullptr;
    // The first event moved to an unused channel brings the instrument for it into being; later
    // ones find it in the list.
    if (!pInstrument)
        pInstrument = pMidi->CreateChannelInstrument(m_nNewChannel);
    if (!pInstrument)
        return false;
    pEvent->SetInstrument(pInstrument);
    return true;
}

// Instruments are remembered by id, with 0 for none, so one that was deleted and inserted again in
// between is still found.
COpMidiEventInstrChg::COpMidiEventInstrChg(CMidiEvent* pEvent, CMidiInstrument* pInstrument)
    : CMidiEventAtomOperation(pEvent), m_nNewInstrumentId(IdOf(pInstrument))
{
    if (pEvent)
        m_nOldInstrumentId = IdOf(pEvent->GetInstrument());
}

COperation* COpMidiEventInstrChg::CreateInverse()
{
    auto* pInverse = new COpMidiEventInstrChg();
    CopyPathTo(pInverse);
    pInverse->m_nNewInstrumentId = m_nOldInstrumentId;
    pInverse->m_nOldInstrumentId = m_nNewInstrumentId;
    return pInverse;
}

bool COpMidiEventInstrChg::Execute()
{
    auto* pEvent = dynamic_cast<CMidiEvent*>(ResolveEvent());
    CMidiInstrument* pInstrument = nullptr;
    // With id 0 the lookup succeeds and leaves the pointer null, so the event loses its
    // instrument. An id that is no longer in the list fails here and the event stays unchanged.
    if (!pEvent || !FindInstrument(ResolvedMidi(pEvent), m_nNewInstrumentId, &pInstrument))
        return false;
    pEvent->SetInstrument(pInstrument);
    return true;
}

// The program and the follows flag are recorded as a pair, so an undo brings back both even when
// only one was changed.
COpMidiPChChg::COpMidiPChChg(CMidiProgramChange* pEvent, int nProgram, bool bFollowsInstrument)
    : CMidiEventAtomOperation(pEvent), m_nNewProgram(static_cast<BYTE>(nProgram)),
      m_nNewFollows(bFollowsInstrument ? 1 : 0)
{
    if (pEvent) {
        m_nOldProgram = static_cast<BYTE>(pEvent->GetProgram());
        m_nOldFollows = pEvent->FollowsInstrument() ? 1 : 0;
    }
}

COperation* COpMidiPChChg::CreateInverse()
{
    auto* pInverse = new COpMidiPChChg();
    CopyPathTo(pInverse);
    pInverse->m_nNewProgram = m_nOldProgram;
    pInverse->m_nOldProgram = m_nNewProgram;
    pInverse->m_nNewFollows = m_nOldFollows;
    pInverse->m_nOldFollows = m_nNewFollows;
    return pInverse;
}

bool COpMidiPChChg::Execute()
{
    auto* pEvent = dynamic_cast<CMidiProgramChange*>(ResolveEvent());
    if (!pEvent)
        return false;
    pEvent->SetFollowsInstrument(m_nNewFollows != 0);
    pEvent->SetProgram(m_nNewProgram);
    return true;
}

COpMidiKeySignatureChg::COpMidiKeySignatureChg(CMidiMetaKeySignature* pEvent, int nKey, int nMode)
    : CMidiEventAtomOperation(pEvent), m_nNewKey(nKey), m_nNewMode(nMode)
{
    if (pEvent) {
        m_nOldKey = pEvent->GetKey();
        m_nOldMode = pEvent->GetMode();
    }
}

COperation* COpMidiKeySignatureChg::CreateInverse()
{
    auto* pInverse = new COpMidiKeySignatureChg();
    CopyPathTo(pInverse);
    pInverse->m_nNewKey = m_nOldKey;
    pInverse->m_nOldKey = m_nNewKey;
    pInverse->m_nNewMode = m_nOldMode;
    pInverse->m_nOldMode = m_nNewMode;
    return pInverse;
}

bool COpMidiKeySignatureChg::Execute()
{
    auto* pEvent = dynamic_cast<CMidiMetaKeySignature*>(ResolveEvent());
    // The class is checked before the first setter, so key and mode are either both written or
    // both left alone.
    if (!pEvent)
        return false;
    pEvent->SetKey(m_nNewKey);
    pEvent->SetMode(m_nNewMode);
    return true;
}

// The number is one DWORD and is replaced whole.
COpMidiMetaNumberChg::COpMidiMetaNumberChg(CMidiMetaNumber* pEvent, DWORD nNumber)
    : CMidiEventAtomOperation(pEvent), m_nNewNumber(nNumber)
{
    if (pEvent)
        m_nOldNumber = pEvent->GetNumber();
}

COperation* COpMidiMetaNumberChg::CreateInverse()
{
    auto* pInverse = new COpMidiMetaNumberChg();
    CopyPathTo(pInverse);
    pInverse->m_nNewNumber = m_nOldNumber;
    pInverse->m_nOldNumber = m_nNewNumber;
    return pInverse;
}

bool COpMidiMetaNumberChg::Execute()
{
    auto* pEvent = dynamic_cast<CMidiMetaNumber*>(ResolveEvent());
    if (!pEvent)
        return false;
    pEvent->SetNumber(m_nNewNumber);
    return true;
}

// Hours, minutes, seconds and frames travel packed in one word, with the fractional frames beside
// it, so the offset changes and is undone as a unit.
COpMidiSMPTEChg::COpMidiSMPTEChg(CMidiMetaSMPTE* pEvent, DWORD nOffset, BYTE nFractionalFrames)
    : CMidiEventAtomOperation(pEvent), m_nNewOffset(nOffset), m_nNewFractionalFrames(nFractionalFrames)
{
    if (pEvent) {
        m_nOldOffset = pEvent->GetOffsetWord();
        m_nOldFractionalFrames = static_cast<BYTE>(pEvent->GetFractionalFrames());
    }
}

// Packs the separate fields and leaves the recording of the old values to the constructor above.
COpMidiSMPTEChg::COpMidiSMPTEChg(CMidiMetaSMPTE* pEvent, int nHours, int nMinutes, int nSeconds, int nFrames,
                                 int nFractionalFrames)
    : COpMidiSMPTEChg(pEvent, CMidiMetaSMPTE::MakeOffsetWord(nHours, nMinutes, nSeconds, nFrames),
                      static_cast<BYTE>(nFractionalFrames))
{
}

COperation* COpMidiSMPTEChg::CreateInverse()
{
    auto* pInverse = new COpMidiSMPTEChg();
    CopyPathTo(pInverse);
    pInverse->m_nNewOffset = m_nOldOffset;
    pInverse->m_nOldOffset = m_nNewOffset;
    pInverse->m_nNewFractionalFrames = m_nOldFractionalFrames;
    pInverse->m_nOldFractionalFrames = m_nNewFractionalFrames;
    return pInverse;
}

bool COpMidiSMPTEChg::Execute()
{
    auto* pEvent = dynamic_cast<CMidiMetaSMPTE*>(ResolveEvent());
    if (!pEvent)
        return false;
    pEvent->SetOffset(m_nNewOffset, m_nNewFractionalFrames);
    return true;
}

// Both buffers are the operation's own copies, so the caller may change or free its data
// afterwards and the undo still has the old bytes.
COpMidiMetaDataChg::COpMidiMetaDataChg(CMidiMetaData* pEvent, const std::vector<BYTE>& data)
    : CMidiEventAtomOperation(pEvent), m_newData(data)
{
    if (pEvent)
        m_oldData = pEvent->GetData();
}

COperation* COpMidiMetaDataChg::CreateInverse()
{
    auto* pInverse = new COpMidiMetaDataChg();
    CopyPathTo(pInverse);
    pInverse->m_newData = m_oldData;
    pInverse->m_oldData = m_newData;
    return pInverse;
}

bool COpMidiMetaDataChg::Execute()
{
    auto* pEvent = dynamic_cast<CMidiMetaData*>(ResolveEvent());
    if (!pEvent)
        return false;
    // Replaces the whole content; the new data may be shorter, longer or empty.
    pEvent->SetData(m_newData);
    return true;
}

// Works as for meta data, with full copies of the old and new bytes, but on system exclusive
// events.
COpMidiSysExChg::COpMidiSysExChg(CMidiSysExEvent* pEvent, const std::vector<BYTE>& data)
    : CMidiEventAtomOperation(pEvent), m_newData(data)
{
    if (pEvent)
        m_oldData = pEvent->GetData();
}

COperation* COpMidiSysExChg::CreateInverse()
{
    auto* pInverse = new COpMidiSysExChg();
    CopyPathTo(pInverse);
    pInverse->m_newData = m_oldData;
    pInverse->m_oldData = m_newData;
    return pInverse;
}

bool COpMidiSysExChg::Execute()
{
    // An event of another class under this id ends the operation before any data is replaced.
    auto* pEvent = dynamic_cast<CMidiSysExEvent*>(ResolveEvent());
    if (!pEvent)
        return false;
    pEvent->SetData(m_newData);
    return true;
}

// Keeps both texts whole, so an undo does not depend on what was typed in between.
COpMidiTextChg::COpMidiTextChg(CMidiMetaText* pEvent, const CString& strText)
    : CMidiEventAtomOperation(pEvent), m_strNewText(strText)
{
    if (pEvent)
        m_strOldText = pEvent->GetOwnText();
}

COperation* COpMidiTextChg::CreateInverse()
{
    auto* pInverse = new COpMidiTextChg();
    CopyPathTo(pInverse);
    pInverse->m_strNewText = m_strOldText;
    pInverse->m_strOldText = m_strNewText;
    return pInverse;
}

bool COpMidiTextChg::Execute()
{
    auto* pEvent = dynamic_cast<CMidiMetaText*>(ResolveEvent());
    if (!pEvent)
        return false;
    pEvent->SetText(m_strNewText);
    return true;
}

COpMidiTextInstrChg::COpMidiTextInstrChg(CMidiInstrumentNameText* pEvent, CMidiInstrument* pInstrument)
    : CMidiEventAtomOperation(pEvent), m_nNewInstrumentId(IdOf(pInstrument))
{
    if (pEvent)
        m_nOldInstrumentId = IdOf(pEvent->GetInstrument());
}

COperation* COpMidiTextInstrChg::CreateInverse()
{
    auto* pInverse = new COpMidiTextInstrChg();
    CopyPathTo(pInverse);
    pInverse->m_nNewInstrumentId = m_nOldInstrumentId;
    pInverse->m_nOldInstrumentId = m_nNewInstrumentId;
    return pInverse;
}

bool COpMidiTextInstrChg::Execute()
{
    auto* pEvent = dynamic_cast<CMidiInstrumentNameText*>(ResolveEvent());
    CMidiInstrument* pInstrument = nullptr;
    // The same rule as for channel events: id 0 takes the instrument away, an unknown id changes
    // nothing.
    if (!pEvent || !FindInstrument(ResolvedMidi(pEvent), m_nNewInstrumentId, &pInstrument))
        return false;
    pEvent->SetInstrument(pInstrument);
    return true;
}

// Addresses the system directly, with no event in the path. The old values come from the system's
// own record, so this form works without a time signature event at hand.
COpMidiTimeSignatureChg::COpMidiTimeSignatureChg(CMidiSystem* pSystem, const MidiTimeSignatureRecord& values)
    : m_new(values)
{
    if (pSystem) {
        SetPathFromSystem(pSystem, m_path.m_ids, true);
        m_old = pSystem->GetTimeSignatureRecord();
        m_pRoot = pSystem->GetMidi();
    }
    m_nDepth = MIDIPATH_SYSTEM;
}

// Starts from the event, whose path also names its system. Execute changes the system in both
// forms.
COpMidiTimeSignatureChg::COpMidiTimeSignatureChg(CMidiTimeSignature* pEvent, const MidiTimeSignatureRecord& values)
    : CMidiEventAtomOperation(pEvent), m_new(values)
{
    if (pEvent)
        pEvent->GetValues(m_old.numerator, m_old.denominator, m_old.clocksPerClick, m_old.thirtySecondsPerQuarter);
}

COperation* COpMidiTimeSignatureChg::CreateInverse()
{
    auto* pInverse = new COpMidiTimeSignatureChg();
    CopyPathTo(pInverse);
    pInverse->m_new = m_old;
    pInverse->m_old = m_new;
    return pInverse;
}

bool COpMidiTimeSignatureChg::Execute()
{
    if (m_path.m_ids[MIDIPATH_SYSTEM] == 0 || !Resolve())
        return false;
    // When the path reaches down to an event, that event must still exist, even though the new
    // values are applied to the system above it.
    if (m_nDepth >= MIDIPATH_EVENT && !m_path.m_objects[MIDIPATH_EVENT])
        return false;
    auto* pSystem = dynamic_cast<CMidiSystem*>(m_path.m_objects[MIDIPATH_SYSTEM]);
    if (!pSystem)
        return false;
    pSystem->SetTimeSignatureFrom(m_new);
    return true;
}

// --- The model ------------------------------------------------------------------------

COpMidiDivisionChg::COpMidiDivisionChg(CMidi* pMidi, int nDivision) : m_nNewDivision(nDivision)
{
    m_pRoot = pMidi;
    // Depth 0 means the model itself is the target: Execute uses m_pRoot and looks up no ids.
    m_nDepth = 0;
    if (pMidi)
        m_nOldDivision = pMidi->GetDivision();
}

COperation* COpMidiDivisionChg::CreateInverse()
{
    auto* pInverse = new COpMidiDivisionChg();
    CopyPathTo(pInverse);
    pInverse->m_nNewDivision = m_nOldDivision;
    pInverse->m_nOldDivision = m_nNewDivision;
    return pInverse;
}

bool COpMidiDivisionChg::Execute()
{
    // Every length derives from the division: a non-positive one is never
    // applied.
    if (!m_pRoot || m_nNewDivision <= 0)
        return false;
    m_pRoot->ApplyDivision(m_nNewDivision);
    return true;
}

// A measure lies where a track and a system cross, so the path needs both levels. The measure
// level stays unset until the inverse fills it, since the measure does not exist yet.
COpMidiMeasureIns::COpMidiMeasureIns(CMidiTrack* pTrack, CMidiSystem* pSystem, UINT nId) : m_nMeasureId(nId)
{
    if (pTrack) {
        SetPathFromTrack(pTrack, m_path.m_ids);
        m_pRoot = pTrack->GetMidi();
    }
    SetPathFromSystem(pSystem, m_path.m_ids, false);
    m_nDepth = MIDIPATH_TRACK;
}

// Puts the new measure's id into the path, where the deletion looks for it.
COperation* COpMidiMeasureIns::CreateInverse()
{
    auto* pDel = new COpMidiMeasureDel();
    CopyPathTo(pDel);
    pDel->m_path.m_ids[MIDIPATH_MEASURE] = m_nMeasureId;
    pDel->m_nDepth = MIDIPATH_MEASURE;
    return pDel;
}

bool COpMidiMeasureIns::Execute()
{
    for (CMidiObject*& pObject : m_path.m_objects)
        pObject = nullptr;
    // A measure id of 0 is turned down as well, because the deletion reads 0 as no target and
    // could never undo the insertion.
    if (m_nMeasureId == 0 || m_path.m_ids[MIDIPATH_SYSTEM] == 0 || m_path.m_ids[MIDIPATH_TRACK] == 0 ||
        !ResolvePath(m_pRoot, m_path.m_ids, m_path.m_objects))
        return false;
    auto* pPart = dynamic_cast<CMidiPart*>(m_path.m_objects[MIDIPATH_PART]);
    auto* pSystem = dynamic_cast<CMidiSystem*>(m_path.m_objects[MIDIPATH_SYSTEM]);
    auto* pTrack = dynamic_cast<CMidiTrack*>(m_path.m_objects[MIDIPATH_TRACK]);
    if (!pPart || !pSystem || !pTrack)
        return false;
    // The system's place in the part is also the measure's place in the track. For the third
    // system the index is 2, so the measure is inserted at 2.
    const int nIndex = pPart->GetSystemIndex(pSystem);
    // A system holds one measure per track.
    if (nIndex < 0 || pSystem->GetMeasureForTrack(pTrack))
        return false;
    // The measure belongs to this method until InsertMeasure succeeds, so a refusal has to delete
    // it. It carries the recorded id but no events; those need insertions of their own.
    auto* pMeasure = new CMidiMeasure(static_cast<int>(m_nMeasureId));
    if (!pTrack->InsertMeasure(nIndex, pMeasure, pSystem)) {
        delete pMeasure;
        return false;
    }
    return true;
}

// Records only where the measure is and nothing of its contents. Its events come back on undo only
// if they were deleted by operations of their own.
COpMidiMeasureDel::COpMidiMeasureDel(CMidiMeasure* pMeasure)
{
    if (pMeasure) {
        SetPathFromMeasure(pMeasure, m_path.m_ids);
        m_pRoot = pMeasure->GetMidi();
    }
    m_nDepth = MIDIPATH_MEASURE;
}

// The depth goes back to the track, but the system id stays in the path, because the insertion
// needs it to find the place.
COperation* COpMidiMeasureDel::CreateInverse()
{
    auto* pIns = new COpMidiMeasureIns();
    CopyPathTo(pIns);
    pIns->m_nMeasureId = m_path.m_ids[MIDIPATH_MEASURE];
    pIns->m_path.m_ids[MIDIPATH_MEASURE] = 0;
    pIns->m_nDepth = MIDIPATH_TRACK;
    return pIns;
}

bool COpMidiMeasureDel::Execute()
{
    for (CMidiObject*& pObject : m_path.m_objects)
        pObject = nullptr;
    if (m_path.m_ids[MIDIPATH_MEASURE] == 0 || !ResolvePath(m_pRoot, m_path.m_ids, m_path.m_objects))
        return false;
    auto* pTrack = dynamic_cast<CMidiTrack*>(m_path.m_objects[MIDIPATH_TRACK]);
    auto* pMeasure = dynamic_cast<CMidiMeasure*>(m_path.m_objects[MIDIPATH_MEASURE]);
    if (!pTrack || !pMeasure)
        return false;
    return pTrack->RemoveMeasure(pMeasure, false, true);
}

// The system id is held apart from the path, which ends at the part until the system exists.
COpMidiSystemIns::COpMidiSystemIns(CMidiPart* pPart, UINT nId, int nIndex) : m_nSystemId(nId), m_nIndex(nIndex)
{
    if (pPart) {
        SetPathFromPart(pPart, m_path.m_ids);
        m_pRoot = pPart->GetMidi();
    }
    m_nDepth = MIDIPATH_PART;
}

COperation* COpMidiSystemIns::CreateInverse()
{
    auto* pDel = new COpMidiSystemDel();
    CopyPathTo(pDel);
    pDel->m_path.m_ids[MIDIPATH_SYSTEM] = m_nSystemId;
    pDel->m_nDepth = MIDIPATH_SYSTEM;
    pDel->m_nIndex = m_nIndex;
    return pDel;
}

bool COpMidiSystemIns::Execute()
{
    for (CMidiObject*& pObject : m_path.m_objects)
        pObject = nullptr;
    if (m_nSystemId == 0 || m_path.m_ids[MIDIPATH_PART] == 0 || !ResolvePath(m_pRoot, m_path.m_ids, m_path.m_objects))
        return false;
    auto* pPart = dynamic_cast<CMidiPart*>(m_path.m_objects[MIDIPATH_PART]);
    // A second system with the same id would make later lookups by id ambiguous, so an id in use
    // is refused.
    if (!pPart || pPart->FindSystemById(static_cast<int>(m_nSystemId)))
        return false;
    // The measures come back through their own insertions.
    return pPart->InsertNewSystem(static_cast<int>(m_nSystemId), m_nIndex, false) != nullptr;
}

COpMidiSystemDel::COpMidiSystemDel(CMidiSystem* pSystem)
{
    if (pSystem) {
        SetPathFromSystem(pSystem, m_path.m_ids, true);
        m_pRoot = pSystem->GetMidi();
        // The position has to be read while the system is still in its part; the undo puts it back
        // at this index.
        if (CMidiPart* pPart = pSystem->GetPart())
            m_nIndex = pPart->GetSystemIndex(pSystem);
    }
    m_nDepth = MIDIPATH_SYSTEM;
}

// Takes the id out of the path, which must resolve while the system is gone, and hands the index
// on.
COperation* COpMidiSystemDel::CreateInverse()
{
    auto* pIns = new COpMidiSystemIns();
    CopyPathTo(pIns);
    pIns->m_nSystemId = m_path.m_ids[MIDIPATH_SYSTEM];
    pIns->m_path.m_ids[MIDIPATH_SYSTEM] = 0;
    pIns->m_nDepth = MIDIPATH_PART;
    pIns->m_nIndex = m_nIndex;
    return pIns;
}

bool COpMidiSystemDel::Execute()
{
    for (CMidiObject*& pObject : m_path.m_objects)
        pObject = nullptr;
    if (m_path.m_ids[MIDIPATH_SYSTEM] == 0 || !ResolvePath(m_pRoot, m_path.m_ids, m_path.m_objects))
        return false;
    auto* pPart = dynamic_cast<CMidiPart*>(m_path.m_objects[MIDIPATH_PART]);
    auto* pSystem = dynamic_cast<CMidiSystem*>(m_path.m_objects[MIDIPATH_SYSTEM]);
    if (!pPart || !pSystem)
        return false;
    // Measures still in the system go with it rather than keep a pointer to
    // a deleted system.
    pPart->RemoveSystem(pSystem, true);
    // RemoveSystem only takes the system out of the part, so it is freed here. The pointer left in
    // the object array is cleared before the next resolution.
    delete pSystem;
    return true;
}

// Name and position are kept beside the id because the inverse of a deletion has to bring them
// back.
COpMidiTrackIns::COpMidiTrackIns(CMidiPart* pPart, UINT nId, int nIndex, const CString& strName)
    : m_nTrackId(nId), m_nIndex(nIndex), m_strName(strName)
{
    if (pPart) {
        SetPathFromPart(pPart, m_path.m_ids);
        m_pRoot = pPart->GetMidi();
    }
    m_nDepth = MIDIPATH_PART;
}

COperation* COpMidiTrackIns::CreateInverse()
{
    auto* pDel = new COpMidiTrackDel();
    CopyPathTo(pDel);
    pDel->m_path.m_ids[MIDIPATH_TRACK] = m_nTrackId;
    pDel->m_nDepth = MIDIPATH_TRACK;
    pDel->m_nIndex = m_nIndex;
    pDel->m_strName = m_strName;
    return pDel;
}

bool COpMidiTrackIns::Execute()
{
    for (CMidiObject*& pObject : m_path.m_objects)
        pObject = nullptr;
    if (m_nTrackId == 0 || m_path.m_ids[MIDIPATH_PART] == 0 || !ResolvePath(m_pRoot, m_path.m_ids, m_path.m_objects))
        return false;
    auto* pPart = dynamic_cast<CMidiPart*>(m_path.m_objects[MIDIPATH_PART]);
    // An index equal to the track count is allowed and appends: with three tracks, 0 to 3 are
    // valid.
    if (!pPart || pPart->FindTrackById(static_cast<int>(m_nTrackId)) || m_nIndex < 0 ||
        m_nIndex > pPart->GetTrackCount())
        return false;
    // Owned here until the part accepts it, hence the delete when InsertTrack refuses.
    auto* pTrack = new CMidiTrack(static_cast<int>(m_nTrackId), pPart, false);
    pTrack->SetName(m_strName);
    if (!pPart->InsertTrack(m_nIndex, pTrack)) {
        delete pTrack;
        return false;
    }
    return true;
}

// Position and name are read while the track still exists. Its measures are not recorded, so an
// undo gives back a track without them unless they have operations of their own.
COpMidiTrackDel::COpMidiTrackDel(CMidiTrack* pTrack)
{
    if (pTrack) {
        SetPathFromTrack(pTrack, m_path.m_ids);
        m_pRoot = pTrack->GetMidi();
        if (CMidiPart* pPart = pTrack->GetPart())
            m_nIndex = pPart->GetTrackIndex(pTrack);
        m_strName = pTrack->GetName();
    }
    m_nDepth = MIDIPATH_TRACK;
}

// Empties the track level, as the track is not there when the insertion resolves its path, and
// passes name and position on.
COperation* COpMidiTrackDel::CreateInverse()
{
    auto* pIns = new COpMidiTrackIns();
    CopyPathTo(pIns);
    pIns->m_nTrackId = m_path.m_ids[MIDIPATH_TRACK];
    pIns->m_path.m_ids[MIDIPATH_TRACK] = 0;
    pIns->m_nDepth = MIDIPATH_PART;
    pIns->m_nIndex = m_nIndex;
    pIns->m_strName = m_strName;
    return pIns;
}

bool COpMidiTrackDel::Execute()
{
    for (CMidiObject*& pObject : m_path.m_objects)
        pObject = nullptr;
    if (m_path.m_ids[MIDIPATH_TRACK] == 0 || !ResolvePath(m_pRoot, m_path.m_ids, m_path.m_objects))
        return false;
    auto* pPart = dynamic_cast<CMidiPart*>(m_path.m_objects[MIDIPATH_PART]);
    auto* pTrack = dynamic_cast<CMidiTrack*>(m_path.m_objects[MIDIPATH_TRACK]);
    // Membership is tested beforehand because the answer of RemoveTrack cannot tell success from
    // failure.
    if (!pPart || !pTrack || pPart->GetTrackIndex(pTrack) < 0)
        return false;
    // With deletion the part answers null also when it removed the track.
    pPart->RemoveTrack(pTrack, true);
    return true;
}

// --- Instruments ----------------------------------------------------------------------

COpMidiInstrumentBase::COpMidiInstrumentBase(UINT nInstrumentId)
{
    // Instruments hang from the model and not from a part, so the first path level holds the
    // instrument id. Such a path must not go through ResolvePath, which would take the id for a
    // part's; ResolveInstrument does the lookup.
    m_path.m_ids[MIDIPATH_PART] = nInstrumentId;
    m_nDepth = MIDIPATH_PART;
}

// True with a null instrument means that id 0 was asked for, so callers test the pointer as well
// as the answer. False means that there is no list or that the id is not in it.
bool COpMidiInstrumentBase::ResolveInstrument(MidiInstrumentList** ppList, CMidiInstrument** ppInstrument) const
{
    *ppList = m_pRoot ? m_pRoot->GetInstrumentList() : nullptr;
    *ppInstrument = nullptr;
    if (!*ppList)
        return false;
    const UINT nId = GetInstrumentId();
    if (nId == 0)
        return true;
    *ppInstrument = (*ppList)->FindById(static_cast<int>(nId));
    return *ppInstrument != nullptr;
}

COpMidiInstrumentIns::COpMidiInstrumentIns(UINT nId, int nProgram, int nPort, int nChannel, bool bPercussion,
                                           bool bFixedChannel)
    : COpMidiInstrumentBase(nId), m_nProgram(static_cast<BYTE>(nProgram)), m_nPort(nPort),
      m_nChannel(static_cast<BYTE>(nChannel)), m_bPercussion(bPercussion), m_bFixedChannel(bFixedChannel)
{
}

// Copies every property, not just the id, so that the deletion can in turn build an insertion that
// restores the same instrument on redo.
COperation* COpMidiInstrumentIns::CreateInverse()
{
    auto* pDel = new COpMidiInstrumentDel(GetInstrumentId());
    pDel->m_pRoot = m_pRoot;
    pDel->m_nProgram = m_nProgram;
    pDel->m_nPort = m_nPort;
    pDel->m_nChannel = m_nChannel;
    pDel->m_bPercussion = m_bPercussion;
    pDel->m_bFixedChannel = m_bFixedChannel;
    return pDel;
}

bool COpMidiInstrumentIns::Execute()
{
    MidiInstrumentList* pList = m_pRoot ? m_pRoot->GetInstrumentList() : nullptr;
    const UINT nId = GetInstrumentId();
    // Id 0 could never be found again by the deletion; an id in use would
    // make two instruments answer to it.
    if (!pList || nId == 0 || pList->FindById(static_cast<int>(nId)))
        return false;
    // Set up completely before Add, so the list does not hold a half-filled instrument.
    auto* pInstrument = new CMidiInstrument(static_cast<int>(nId), pList);
    pInstrument->SetProgram(m_nProgram);
    pInstrument->SetPort(m_nPort);
    pInstrument->SetChannel(m_nChannel);
    pInstrument->SetPercussion(m_bPercussion);
    pInstrument->SetFixedChannel(m_bFixedChannel);
    pList->Add(pInstrument);
    return true;
}

// Takes down all properties now, because after Execute the instrument can no longer be asked.
COpMidiInstrumentDel::COpMidiInstrumentDel(CMidiInstrument* pInstrument) : COpMidiInstrumentBase(IdOf(pInstrument))
{
    if (pInstrument) {
        m_pRoot = pInstrument->GetMidi();
        m_nProgram = static_cast<BYTE>(pInstrument->GetProgram());
        m_nPort = pInstrument->GetPort();
        m_nChannel = static_cast<BYTE>(pInstrument->GetChannel());
        m_bPercussion = pInstrument->IsPercussion();
        m_bFixedChannel = pInstrument->IsFixedChannel();
    }
}

COperation* COpMidiInstrumentDel::CreateInverse()
{
    auto* pIns = new COpMidiInstrumentIns(GetInstrumentId());
    pIns->m_pRoot = m_pRoot;
    pIns->m_nProgram = m_nProgram;
    pIns->m_nPort = m_nPort;
    pIns->m_nChannel = m_nChannel;
    pIns->m_bPercussion = m_bPercussion;
    pIns->m_bFixedChannel = m_bFixedChannel;
    return pIns;
}

bool COpMidiInstrumentDel::Execute()
{
    MidiInstrumentList* pList = nullptr;
    CMidiInstrument* pInstrument = nullptr;
    if (!ResolveInstrument(&pList, &pInstrument))
        return false;
    // With id 0 there is nothing to remove, and the operation still counts as done.
    if (pInstrument)
        pList->Remove(pInstrument);
    return true;
}

COpMidiInstrumentChg::COpMidiInstrumentChg(CMidiInstrument* pInstrument, int nProgram)
    : COpMidiInstrumentBase(IdOf(pInstrument)), m_nNewProgram(static_cast<BYTE>(nProgram))
{
    if (pInstrument) {
        m_pRoot = pInstrument->GetMidi();
        m_nOldProgram = static_cast<BYTE>(pInstrument->GetOwnProgram());
    }
}

// No path is copied: the constructor puts the id in its slot, and only the root has to be handed
// over.
COperation* COpMidiInstrumentChg::CreateInverse()
{
    auto* pInverse = new COpMidiInstrumentChg(GetInstrumentId());
    pInverse->m_pRoot = m_pRoot;
    pInverse->m_nNewProgram = m_nOldProgram;
    pInverse->m_nOldProgram = m_nNewProgram;
    return pInverse;
}

bool COpMidiInstrumentChg::Execute()
{
    MidiInstrumentList* pList = nullptr;
    CMidiInstrument* pInstrument = nullptr;
    if (!ResolveInstrument(&pList, &pInstrument))
        return false;
    // As in the deletion, id 0 changes nothing and still answers true.
    if (pInstrument)
        pInstrument->SetProgram(m_nNewProgram);
    return true;
}

// --- MIDI chunks of the score -------------------------------------------------------------

IMidiChunkServices* SetMidiChunkServices(IMidiChunkServices* pServices)
{
    // Answers the services installed before, so a caller that replaces them for a while can put
    // them back.
    return std::exchange(g_pChunkServices, pServices);
}

IMidiChunkServices* GetMidiChunkServices()
{
    return g_pChunkServices;
}

COpMidiChunkChg::COpMidiChunkChg(CMidiChunk* pChunk, const MidiChunkParams& params) : m_new(params)
{
    m_nChunkDepth = 1;
    IMidiChunkServices* pServices = g_pChunkServices;
    // Leaves the path empty, which Execute recognises by the missing chunk id. The new parameters
    // are stored all the same.
    if (!pChunk || !pServices)
        return;
    // This path runs through the score, not the MIDI model, and stores the objects along with the
    // ids. The chunk goes in below its measure.
    SetPathFromMeasure(pServices->GetMeasure(pChunk), m_path.m_ids, m_path.m_objects);
    SetObjectAt(SCOREPATH_CHUNK1, pServices->AsScoreObject(pChunk));
    m_old = pServices->GetMidiParams(pChunk);
}

COperation* COpMidiChunkChg::CreateInverse()
{
    auto* pInverse = new COpMidiChunkChg();
    CopyPathTo(pInverse);
    pInverse->m_new = m_old;
    pInverse->m_old = m_new;
    return pInverse;
}

bool COpMidiChunkChg::Execute()
{
    IMidiChunkServices* pServices = g_pChunkServices;
    // The services are asked for again on each run, since they may have been replaced or taken
    // away after the operation was made.
    if (!pServices || m_path.m_ids[SCOREPATH_CHUNK1] == 0 || !EnsureResolved())
        return false;
    // The path holds a general score object, so the services turn it back into a chunk. Null ends
    // the operation with nothing changed.
    CMidiChunk* pChunk = pServices->FromScoreObject(m_path.m_objects[SCOREPATH_CHUNK1]);
    if (!pChunk)
        return false;
    pServices->SetMidiParams(pChunk, m_new);
    return true;
}

} // namespace bv
