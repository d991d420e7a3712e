/*
 * Implements the shared behaviour of MIDI track events: where an event sits in time, how it joins
 * and leaves a measure, and how parameter edits become undoable operations. The measure pointer is
 * the root of most lookups, since system, track, part and sequence are all reached through it, and
 * absolute times are the system's start plus a stored offset. An edit enters through ApplyParam,
 * MoveToTime or Delete and goes either to the linked score chunk, when there is one, or to an
 * operation handed to MidiPerform. Channel events add an instrument, whose use count and track
 * registration must change together with the pointer.
 */
#include "MIDI/MidiTrackEvent.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiByteBuffer.h"
#include "MIDI/MidiEventLinks.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNoteGroup.h"
#include "MIDI/MidiOperations.h"
#include "MIDI/MidiParams.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/MidiEventHelpers.h"

#include "Score/Model/EditTransaction.h"

namespace bv {

CString MidiStatusName(int nStatus)
{
    // The default case returns early, so a zero id never reaches MidiLoadText.
    UINT nId = 0;
    switch (nStatus) {
    case MIDI_STATUS_NOTE_OFF: nId = 20484; break;
    case MIDI_STATUS_NOTE_ON: nId = 20485; break;
    case MIDI_STATUS_KEY_PRESSURE: nId = 20486; break;
    case MIDI_STATUS_CONTROL: nId = 20487; break;
    case MIDI_STATUS_PROGRAM: nId = 20488; break;
    case MIDI_STATUS_CHANNEL_PRESSURE: nId = 20489; break;
    case MIDI_STATUS_PITCH_BEND: nId = 20490; break;
    case MIDI_STATUS_SYSEX:
    case MIDI_STATUS_SYSCOMMON: nId = 20491; break;
    case MIDI_STATUS_META: nId = 20492; break;
    default: return CString();
    }
    return MidiLoadText(nId);
}

// --- CMidiTrackEvent ---------------------------------------------------------

CMidiTrackEvent::~CMidiTrackEvent()
{
    // Owners detach before destroying; a measure never keeps a dangling entry.
    if (CMidiMeasure* pMeasure = m_pMeasure) {
        // Cleared before the call, so that a DetachFromMeasure coming back from the measure finds
        // no match and returns false instead of removing the event twice.
        m_pMeasure = nullptr;
        pMeasure->RemoveEvent(this, false);
    }
    if (CMidiNoteGroup* pGroup = m_pGeneratingGroup) {
        m_pGeneratingGroup = nullptr;
        pGroup->OnEventDeleted(this);
    }
    // The map does not own the rectangles. They outlive the event here, so each one still pointing
    // at it is reset, while a rectangle that has since been given another event is left alone.
    if (m_pViewRects) {
        for (auto& entry : *m_pViewRects) {
            if (entry.second && entry.second->m_pEvent == this)
                entry.second->m_pEvent = nullptr;
        }
        m_pViewRects.reset();
    }
    // Never left linked in a list.
    if (m_pListedIn)
        m_pListedIn->EraseFromList(this);
}

CMidiTrackEvent* CMidiTrackEvent::Clone() const
{
    return nullptr;
}

int CMidiTrackEvent::GetSubType() const
{
    return 0;
}

bool CMidiTrackEvent::IsDurationEvent() const
{
    return false;
}

CMidiTrackEvent* CMidiTrackEvent::GetOriginEvent()
{
    return this;
}

bool CMidiTrackEvent::SetPlayedOffset(int nOffset)
{
    // The played offset is part of the key the measure sorts by, so the new value is stored first
    // and the list is told afterwards.
    m_nPlayedOffset = nOffset;
    OrderKeyChanged();
    return true;
}

void CMidiTrackEvent::ForgetListOrder()
{
    // Needs a non-null m_pListedIn; OrderKeyChanged makes that test before calling.
    m_pListedIn->NoteOrderKeyChanged(this);
}

bool CMidiTrackEvent::SetNotatedOffset(int nOffset)
{
    // Unlike the played offset, this one does not report an order change.
    m_nNotatedOffset = nOffset;
    return true;
}

bool CMidiTrackEvent::AttachToMeasure(CMidiMeasure* pMeasure)
{
    // The second test ends the mutual call: when AddEvent calls back here, m_pMeasure is already
    // the same measure and the answer is false.
    if (!pMeasure || m_pMeasure == pMeasure)
        return false;
    // An event belongs to one measure at a time, so it leaves the old one first. It is not
    // deleted, as it is about to be added again.
    if (m_pMeasure)
        DetachFromMeasure(m_pMeasure, false);
    m_pMeasure = pMeasure;
    pMeasure->AddEvent(this);
    return true;
}

bool CMidiTrackEvent::DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete)
{
    if (!pMeasure || m_pMeasure != pMeasure)
        return false;
    // Cleared before RemoveEvent for the same reason as in the destructor. It also means that the
    // delete below finds no measure and does not remove the event a second time.
    m_pMeasure = nullptr;
    pMeasure->RemoveEvent(this, false);
    if (bDelete)
        delete this;
    return true;
}

int CMidiTrackEvent::GetMessageCount() const
{
    return 1;
}

DWORD CMidiTrackEvent::GetStatusWord(int) const
{
    return static_cast<DWORD>(m_nStatus);
}

CString CMidiTrackEvent::GetText() const
{
    return CString();
}

bool CMidiTrackEvent::IsIncluded(int nMode) const
{
    // Played mode takes every event; notated mode leaves out those that a note group generated.
    return nMode == MIDI_MODE_PLAYED || !m_pGeneratingGroup;
}

int CMidiTrackEvent::GetParamCount() const
{
    return 6;
}

CMidiParam* CMidiTrackEvent::CreateParam(int nIndex)
{
    // The base offers only the time parameter, and only while attached to a measure; other indexes
    // give null unless a derived class handles them.
    if (nIndex == MIDIPARAM_TIME && m_pMeasure)
        return new CMidiTimeParam(this, MIDIPARAM_TIME, CString());
    return nullptr;
}

bool CMidiTrackEvent::ApplyTimeParam(EditTransaction* pTransaction, CMidiParam* pParam)
{
    auto* pTime = dynamic_cast<CMidiTimeParam*>(pParam);
    // A duration parameter is refused even if it also passes the cast to CMidiTimeParam, so that a
    // length is not taken for a start time.
    if (!pTransaction || !pTime || dynamic_cast<CMidiDurationParam*>(pParam) || !m_pMeasure)
        return false;
    pTransaction->Begin(MIDIUNDO_CHANGE_NOTE_START_TIME);
    // The move and the follow-up in OnMoved share one undo group. The measure is tested again
    // afterwards because the move may have changed it, and events in a score measure skip OnMoved.
    MoveToTime(pTransaction, pTime->GetValue());
    if (m_pMeasure && !IsInScoreMeasure())
        OnMoved(pTransaction);
    pTransaction->End();
    return true;
}

bool CMidiTrackEvent::ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam)
{
    if (!pParam || pParam->GetIndex() != MIDIPARAM_TIME)
        return false;
    return ApplyTimeParam(pTransaction, pParam);
}

CString CMidiTrackEvent::GetParamLabel(int nIndex) const
{
    switch (nIndex) {
    case MIDIPARAM_STATUS: return MidiLoadText(20708);
    case MIDIPARAM_CHANNEL: return IsInScoreMeasure() ? CString("Voice") : MidiLoadText(20710);
    case MIDIPARAM_TIME: return MidiLoadText(20709);
    case MIDIPARAM_DURATION: return MidiLoadText(20713);
    case MIDIPARAM_PITCH: return MidiLoadText(20711);
    default: break;
    }
    // The labels count from one: index MIDIPARAM_P1 + 2 gives "P3".
    if (nIndex >= MIDIPARAM_P1 && nIndex <= MIDIPARAM_P5) {
        CString str;
        str.Format("P%d", nIndex - MIDIPARAM_P1 + 1);
        return str;
    }
    return CString();
}

CString CMidiTrackEvent::GetParamText(int nIndex, int nMode) const
{
    if (nIndex == MIDIPARAM_STATUS)
        return MidiStatusName(m_nStatus);
    if (nIndex == MIDIPARAM_TIME) {
        // A temporary parameter does the formatting, so the text matches what an edit of the same
        // time would show. The cast is needed because this method is const; the mode is set before
        // Reload so that the value is read in that mode.
        CMidiTimeParam param(const_cast<CMidiTrackEvent*>(this), MIDIPARAM_TIME, CString());
        param.SetTimeMode(nMode);
        param.Reload();
        return param.GetText();
    }
    return CString();
}

void CMidiTrackEvent::OnMoved(EditTransaction*) {}

void CMidiTrackEvent::PerformMove(EditTransaction* pTransaction, int nTime, int nEndTolerance)
{
    MidiPerform(pTransaction, new COpMidiEventTimeChg(this, nTime, nEndTolerance));
}

int CMidiTrackEvent::MoveToTime(EditTransaction* pTransaction, int nTime)
{
    // Nothing to do counts as success, so a null transaction also answers 1.
    if (!pTransaction || nTime == GetPlayTime())
        return 1;
    if (IMidiEventChunk* pChunk = GetLinkedChunk(); pChunk && m_pMeasure) {
        CMidiPart* pPart = GetPart();
        CMidiSystem* pSystem = MidiSystemContaining(pPart, nTime);
        if (!pSystem)
            return 0;
        // The chunk takes a position relative to its system, in score time. With a system starting
        // at 1920 and nTime 2400, 480 is what gets converted.
        pChunk->MoveToSystem(pTransaction, pSystem, pSystem->TicksToScoreTime(nTime - pSystem->GetStartTime()));
    } else {
        PerformMove(pTransaction, nTime, 0);
    }
    // The track is looked up after the move, so it is the one the event is in now. The early
    // return above skips this, since nothing moved.
    if (CMidiTrack* pTrack = GetTrack())
        pTrack->AdjustEndOfTrack(pTransaction);
    return 1;
}

IMidiEventChunk* CMidiTrackEvent::GetLinkedChunk() const
{
    // A partner that is not an event chunk gives null, as does having no partner.
    return dynamic_cast<IMidiEventChunk*>(GetScorePartner());
}

void CMidiTrackEvent::DeleteEvent(EditTransaction* pTransaction)
{
    // Fetched first, because the event can no longer be asked for its track after the deletion.
    CMidiTrack* pTrack = GetTrack();
    // The event is gone once the deletion has run.
    MidiPerform(pTransaction, new COpMidiEventDel(this));
    if (pTrack)
        pTrack->AdjustEndOfTrack(pTransaction);
}

void CMidiTrackEvent::DeleteLinked(EditTransaction* pTransaction, const std::function<void()>& deleteOwn)
{
    if (!pTransaction)
        return;
    pTransaction->Begin(MIDIUNDO_DELETE_MIDI_EVENT);
    if (IMidiEventChunk* pChunk = GetLinkedChunk())
        pChunk->DeleteChunk(pTransaction);
    else
        deleteOwn();
    pTransaction->End();
}

void CMidiTrackEvent::Delete(EditTransaction* pTransaction)
{
    if (!pTransaction)
        return;
    pTransaction->Begin(MIDIUNDO_DELETE_MIDI_EVENT);
    DeleteEvent(pTransaction);
    pTransaction->End();
}

CMidiTrackEvent* CMidiTrackEvent::InsertCopy(EditTransaction*, CMidiMeasure*, int)
{
    return nullptr;
}

void CMidiTrackEvent::SetValue(int) {}

int CMidiTrackEvent::GetValue() const
{
    return 0;
}

int CMidiTrackEvent::GetPlayTime() const
{
    CMidiSystem* pSystem = GetSystem();
    // With a system starting at 1920 and an offset of 240 this gives 2160; without a system it
    // gives 240.
    return (pSystem ? pSystem->GetStartTime() : 0) + m_nPlayedOffset;
}

int CMidiTrackEvent::GetNotatedTime() const
{
    // A detached event reads 0 here, whereas a measure without a system still yields the bare
    // offset.
    if (!m_pMeasure)
        return 0;
    CMidiSystem* pSystem = GetSystem();
    return (pSystem ? pSystem->GetStartTime() : 0) + m_nNotatedOffset;
}

bool CMidiTrackEvent::SetTimes(int nPlayedOffset, int nNotatedOffset)
{
    // Both go through the virtual setters, so overrides in derived classes run too.
    SetPlayedOffset(nPlayedOffset);
    SetNotatedOffset(nNotatedOffset);
    return true;
}

CMidiSystem* CMidiTrackEvent::GetSystem() const
{
    return m_pMeasure ? m_pMeasure->GetSystem() : nullptr;
}

CMidiTrack* CMidiTrackEvent::GetTrack() const
{
    return m_pMeasure ? m_pMeasure->GetTrack() : nullptr;
}

CMidiPart* CMidiTrackEvent::GetPart() const
{
    if (CMidiTrack* pTrack = GetTrack())
        return pTrack->GetPart();
    // A measure without a track can still name its part.
    return m_pMeasure ? m_pMeasure->GetPart() : nullptr;
}

CMidi* CMidiTrackEvent::GetMidi() const
{
    CMidiPart* pPart = GetPart();
    return pPart ? pPart->GetMidi() : nullptr;
}

bool CMidiTrackEvent::IsInScoreMeasure() const
{
    return m_pMeasure && m_pMeasure->GetScoreMeasure();
}

CMidiRect* CMidiTrackEvent::FindViewRect(CMidiViewBase* pView) const
{
    if (!m_pViewRects)
        return nullptr;
    auto it = m_pViewRects->find(pView);
    return it == m_pViewRects->end() ? nullptr : it->second;
}

void CMidiTrackEvent::SetViewRect(CMidiViewBase* pView, CMidiRect* pRect)
{
    if (!m_pViewRects)
        m_pViewRects = std::make_unique<std::map<CMidiViewBase*, CMidiRect*>>();
    (*m_pViewRects)[pView] = pRect;
}

void CMidiTrackEvent::RemoveViewRect(CMidiViewBase* pView)
{
    if (!m_pViewRects)
        return;
    m_pViewRects->erase(pView);
    // An empty map is released, returning the event to the state it had before any view kept a
    // rectangle.
    if (m_pViewRects->empty())
        m_pViewRects.reset();
}

// --- CMidiEvent --------------------------------------------------------------

CMidiEvent::~CMidiEvent()
{
    // The base destructor, which leaves the measure, runs after this one, so track and sequence
    // can still be reached here. The channel check comes after the release, so it sees the
    // instrument without this use.
    if (m_pInstrument) {
        CMidi* pMidi = GetMidi();
        SwitchInstrument(nullptr, false);
        CheckChannels(pMidi);
    }
}

// bNote selects which of the track's two registrations changes, so an instrument must be released
// with the same value it was taken with. Without a track only the use counts change.
void CMidiEvent::SwitchInstrument(CMidiInstrument* pNew, bool bNote)
{
    if (pNew == m_pInstrument)
        return;
    CMidiTrack* pTrack = GetTrack();
    if (CMidiInstrument* pOld = m_pInstrument) {
        m_pInstrument = nullptr;
        pOld->AddUse(-1);
        if (pTrack) {
            if (bNote)
                pTrack->UnregisterNoteInstrument(pOld);
            else
                pTrack->UnregisterEventInstrument(pOld);
        }
    }
    m_pInstrument = pNew;
    if (pNew) {
        pNew->AddUse(1);
        if (pTrack) {
            if (bNote)
                pTrack->RegisterNoteInstrument(pNew);
            else
                pTrack->RegisterEventInstrument(pNew);
        }
    }
}

void CMidiEvent::CheckChannels(CMidi* pMidi)
{
    if (pMidi)
        pMidi->AssignChannelsIfNeeded();
}

void CMidiEvent::SetInstrument(CMidiInstrument* pInstrument)
{
    if (pInstrument == m_pInstrument)
        return;
    SwitchInstrument(pInstrument, false);
    // Without a measure there is no sequence to check (a new event).
    if (m_pMeasure)
        CheckChannels(GetMidi());
}

int CMidiEvent::GetChannel() const
{
    if (IMidiEventChunk* pChunk = GetLinkedChunk()) {
        // A voice outside 0 to 3 is ignored and the instrument's channel is used instead.
        const int nVoice = pChunk->GetEventVoice();
        if (nVoice >= 0 && nVoice <= 3)
            return nVoice;
    }
    return m_pInstrument ? m_pInstrument->GetChannel() : -1;
}

DWORD CMidiEvent::GetStatusWord(int) const
{
    if (!m_pInstrument)
        return static_cast<DWORD>(m_nStatus);
    return MidiChannelStatusWord(m_nStatus, m_pInstrument);
}

bool CMidiEvent::WriteSmf(MidiByteBuffer& buffer, int) const
{
    const int nCount = GetMessageCount();
    for (int i = 1; i <= nCount; ++i) {
        // Messages count from one. The caller supplies the delta time of the first; each later one
        // needs its own zero delta, so two messages take 3 + 1 + 3 = 7 bytes.
        if (i >= 2 && !buffer.WriteVarLen(0))
            return false;
        // The lowest byte is the status and goes out first: 0x00403C90 is written as 90 3C 40. On
        // failure, bytes already written are not taken back.
        const DWORD dwMessage = GetShortMessage(i);
        if (!buffer.WriteU8(static_cast<BYTE>(dwMessage)) || !buffer.WriteU8(static_cast<BYTE>(dwMessage >> 8))
            || !buffer.WriteU8(static_cast<BYTE>(dwMessage >> 16)))
            return false;
    }
    return true;
}

bool CMidiEvent::ReadData(MidiByteBuffer&)
{
    return true;
}

CMidiParam* CMidiEvent::CreateParam(int nIndex)
{
    if (nIndex == MIDIPARAM_CHANNEL)
        return new CMidiChannelParam(GetChannel(), this, MIDIPARAM_CHANNEL, CString());
    return CMidiTrackEvent::CreateParam(nIndex);
}

bool CMidiEvent::ApplyChannelParam(EditTransaction* pTransaction, CMidiParam* pParam, bool bLinked)
{
    auto* pNumeric = dynamic_cast<CMidiNumericParam*>(pParam);
    if (!pTransaction || !pNumeric)
        return false;
    const int nValue = pNumeric->GetValue();
    // The remainder keeps large values in range: 5 becomes voice 1, and 17 becomes channel 1. The
    // layout runs only after the undo group is closed.
    if (bLinked) {
        pTransaction->Begin(MIDIUNDO_CHANGE_VOICE);
        ChangeVoice(pTransaction, nValue % 4);
        pTransaction->End();
        RelayoutScoreMeasure(pTransaction);
    } else {
        pTransaction->Begin(MIDIUNDO_CHANGE_MIDI_CHANNEL);
        ChangeChannel(pTransaction, nValue % 16);
        pTransaction->End();
    }
    return true;
}

bool CMidiEvent::ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam)
{
    if (pParam && pParam->GetIndex() == MIDIPARAM_CHANNEL)
        return ApplyChannelParam(pTransaction, pParam, GetScorePartner() != nullptr);
    return CMidiTrackEvent::ApplyParam(pTransaction, pParam);
}

CString CMidiEvent::GetParamText(int nIndex, int nMode) const
{
    // Shown counting from one: channel 9 reads 10, and an event without a channel (-1) reads 0.
    if (nIndex == MIDIPARAM_CHANNEL)
        return MidiDecimal(GetChannel() + 1);
    return CMidiTrackEvent::GetParamText(nIndex, nMode);
}

void CMidiEvent::OnMoved(EditTransaction* pTransaction)
{
    CMidiPart* pPart = GetPart();
    if (!pPart || !m_pInstrument)
        return;
    // The event may now lie under a different instrument for the same channel and port. If none is
    // found, it keeps its current one.
    CMidiInstrument* pFound = pPart->FindInstrumentFor(this, m_pInstrument->GetChannel(), m_pInstrument->GetPort());
    if (pFound && pFound != m_pInstrument)
        ChangeInstrument(pTransaction, pFound);
}

void CMidiEvent::RelinkInstrument(EditTransaction* pTransaction)
{
    OnMoved(pTransaction);
}

void CMidiEvent::Delete(EditTransaction* pTransaction)
{
    if (!pTransaction)
        return;
    pTransaction->Begin(MIDIUNDO_DELETE_MIDI_EVENT);
    // The instrument is given up while the event still exists, in the same group as the deletion,
    // so both belong to one undo step.
    ChangeInstrument(pTransaction, nullptr);
    DeleteEvent(pTransaction);
    pTransaction->End();
}

void CMidiEvent::ChangeVoice(EditTransaction* pTransaction, int nVoice)
{
    if (IMidiEventChunk* pChunk = GetLinkedChunk())
        pChunk->ChangeEventVoice(pTransaction, nVoice);
}

void CMidiEvent::ChangeChannel(EditTransaction* pTransaction, int nChannel)
{
    MidiPerform(pTransaction, new COpMidiEventChanChg(this, nChannel));
}

void CMidiEvent::ChangeInstrument(EditTransaction* pTransaction, CMidiInstrument* pInstrument)
{
    if (pInstrument == m_pInstrument)
        return;
    // While recording, the change becomes an operation that can be undone; otherwise, or with a
    // null transaction, it is made directly.
    if (pTransaction && pTransaction->IsRecording())
        MidiPerform(pTransaction, new COpMidiEventInstrChg(this, pInstrument));
    else
        SetInstrument(pInstrument);
}

void CMidiEvent::RelayoutScoreMeasure(EditTransaction* pTransaction)
{
    if (m_pMeasure && m_pMeasure->GetScoreMeasure())
        m_pMeasure->RelayoutScoreMeasure(pTransaction);
}

} // namespace bv
