/*
 * Keeps the instruments of a sequence, their channel settings and the messages that bring a
 * synthesizer in line with them. An instrument may be tied to a voice slot of a score staff, and
 * marker values then let program and transposition follow that staff until they are set apart.
 * Setters store a value and pass it to the port manager, while the Send methods pack the stored
 * state into messages for the sink. The list owns its instruments, tracks solo and percussion, and
 * has channels assigned when a change in use has marked an instrument as pending. Edits that must
 * be undoable go through an EditTransaction instead of the plain setters.
 */
#include "MIDI/MidiInstrument.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiEventInsertion.h"
#include "MIDI/MidiEventOrder.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiOperations.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTrack.h"

#include "Score/Model/EditTransaction.h"
#include "Score/Model/Properties.h"

#include <map>
#include <vector>

namespace bv {

namespace midiinstrument {

constexpr int kNameChangeInstrument = 44144;
constexpr int kNameChangeController = 44147;
constexpr int kNameDeleteInstrument = 44180;
constexpr UINT kPercussionName = 63037;
constexpr UINT kSettingNoteColouring = 160;
constexpr UINT kSettingVoiceColour = 1554;
constexpr UINT kSettingChannelColour = 1284;
constexpr int kControlPan = 10;
constexpr int kControlVolume = 7;
constexpr int kControlSustain = 64;
constexpr int kControlResetAll = 121;
constexpr int kControlAllNotesOff = 123;

// The 7-bit value of a controller event (coarse controllers keep it in the
// upper seven of their fourteen bits).
int SevenBitValue(const CMidiControlEvent* pEvent)
{
    // A volume of 100 is held as 100 * 128 = 12800, and the shift gives 100 again.
    return (pEvent->GetControlValue() >> 7) & 0x7F;
}

// Walks back from nTime over the track's events of this controller and skips those of other
// instruments. Null when there is no track or no match.
CMidiControlEvent* LastControllerOn(CMidiTrack* pTrack, int nTime, int nController, const CMidiInstrument* pInstrument)
{
    if (!pTrack)
        return nullptr;
    // The search looks before a time, so the 1 added lets an event exactly at nTime count.
    for (CMidiTrackEvent* pEvent = pTrack->FindEventBefore(nTime + 1, MIDI_STATUS_CONTROL, nController); pEvent;
         pEvent = pTrack->FindPreviousEvent(pEvent, MIDI_STATUS_CONTROL, nController)) {
        auto* pControl = dynamic_cast<CMidiControlEvent*>(pEvent);
        if (pControl && pControl->GetInstrument() == pInstrument)
            return pControl;
    }
    return nullptr;
}

} // namespace midiinstrument

// --- CMidiInstrument --------------------------------------------------------------

CMidiInstrument::CMidiInstrument() = default;

// Stores the list pointer but does not enter the list; the code that creates the instrument must
// add it.
CMidiInstrument::CMidiInstrument(int nId, MidiInstrumentList* pList) : CMidiObject(nId), m_pList(pList)
{
}

CMidiInstrument::~CMidiInstrument()
{
    // The slot may hold another instrument by now, and that one must stay.
    if (m_pStaff && m_pStaff->GetInstrument(m_nVoiceSlot) == this)
        m_pStaff->SetInstrument(nullptr, m_nVoiceSlot);
    // Takes the pointer out of the list before the object is gone. The list's own destructor
    // clears m_pList first, so this step is then skipped.
    if (m_pList)
        m_pList->Detach(this);
    CMidiSyncObject::Detach();
}

void CMidiInstrument::SetStaff(IMidiScoreStaff* pStaff, int nSlot)
{
    // Also ends the recursion should the staff call back with the same values, as both fields are
    // set before the staff is told.
    if (pStaff == m_pStaff && nSlot == m_nVoiceSlot)
        return;
    m_pStaff = pStaff;
    m_nVoiceSlot = nSlot;
    if (pStaff)
        pStaff->SetInstrument(this, nSlot);
}

IMidiScoreStaff* CMidiInstrument::GetStaff(int* pSlot) const
{
    if (pSlot)
        *pSlot = m_nVoiceSlot;
    return m_pStaff;
}

void CMidiInstrument::SetName(const CString& strName)
{
    m_strName = strName;
    // The staff's name is the one GetName returns, so it must change too. The comparison avoids a
    // needless call and stops the two from renaming each other in turn.
    if (m_pStaff && m_pStaff->GetName() != strName)
        m_pStaff->SetName(strName);
}

void CMidiInstrument::SetPan(int nPan)
{
    m_nPan = nPan;
    // Marks the pan as set here and not read from a track. SendLockBits reports the mark and
    // UpdatePanAt clears it.
    m_bPanSet = 1;
    GetMidiPortManager()->UpdatePan(this);
}

void CMidiInstrument::SetVolume(int nVolume)
{
    m_nVolume = nVolume;
    // The same mark for the volume, cleared by UpdateVolumeAt.
    m_bVolumeSet = 1;
    GetMidiPortManager()->UpdateVolume(this);
}

// Turns a value equal to the staff's into the marker, so that the instrument goes on following the
// staff. With a staff at -2, storing -2 keeps the marker, and a later change of the staff to -3
// makes GetTransposition return -3.
int CMidiInstrument::StoredTransposition(int nSemitones) const
{
    if (m_pStaff && m_pStaff->GetTransposition() == nSemitones)
        return kMidiStaffTransposition;
    return nSemitones;
}

void CMidiInstrument::SetTransposition(int nSemitones)
{
    m_nTransposition = StoredTransposition(nSemitones);
    // Passes the resolved value, since the field may now hold the marker.
    GetMidiPortManager()->UpdateTransposition(this, GetTransposition());
}

void CMidiInstrument::SetCurrentProgram(int nProgram)
{
    // Storing the marker value here makes GetCurrentProgram fall back to GetProgram.
    m_nCurrentProgram = static_cast<std::uint8_t>(nProgram);
    GetMidiPortManager()->UpdateProgram(this, GetCurrentProgram());
}

void CMidiInstrument::SetMute(bool bMute)
{
    m_bMuted = bMute ? 1 : 0;
    if (!m_pList)
        return;
    // Mute belongs to the channel of a port, so all listed instruments on it take the same state.
    for (CMidiInstrument* pOther : m_pList->GetInstruments()) {
        if (pOther != this && pOther->m_nChannel == m_nChannel && pOther->m_nPort == m_nPort)
            pOther->m_bMuted = m_bMuted;
    }
}

void CMidiInstrument::SetSolo(bool bSolo)
{
    if (!m_pList)
        return;
    if (bSolo) {
        m_pList->SetSolo(this);
        return;
    }
    CMidiInstrument* pSolo = m_pList->GetSolo();
    // Solo can be switched off from any instrument on the solo channel. A solo on another channel
    // stays.
    if (pSolo && pSolo->m_nChannel == m_nChannel && pSolo->m_nPort == m_nPort)
        m_pList->SetSolo(nullptr);
}

int CMidiInstrument::GetProgram() const
{
    // The instrument's own program comes first, then the staff's, and 0 when there is no staff to
    // follow.
    if (m_nProgram != kMidiStaffProgram)
        return m_nProgram;
    return m_pStaff ? m_pStaff->GetProgram() : 0;
}

int CMidiInstrument::GetCurrentProgram() const
{
    // The program in force during play wins over the set one until it is reset to the marker.
    return m_nCurrentProgram != kMidiStaffProgram ? m_nCurrentProgram : GetProgram();
}

int CMidiInstrument::GetTransposition() const
{
    if (m_nTransposition != kMidiStaffTransposition)
        return m_nTransposition;
    return m_pStaff ? m_pStaff->GetTransposition() : 0;
}

bool CMidiInstrument::IsPercussion() const
{
    // With a staff the instrument's own flag has no effect.
    return m_pStaff ? m_pStaff->IsPercussion() : m_bPercussion != 0;
}

CString CMidiInstrument::GetName() const
{
    return m_pStaff ? m_pStaff->GetName() : m_strName;
}

bool CMidiInstrument::IsMuted() const
{
    CMidiInstrument* pSolo = m_pList ? m_pList->GetSolo() : nullptr;
    // While a solo exists the mute flags are ignored: the solo channel sounds even if muted, and
    // the others count as muted.
    if (pSolo)
        return !(pSolo->m_nChannel == m_nChannel && pSolo->m_nPort == m_nPort);
    return m_bMuted != 0;
}

bool CMidiInstrument::IsSolo() const
{
    CMidiInstrument* pSolo = m_pList ? m_pList->GetSolo() : nullptr;
    return pSolo && pSolo->m_nChannel == m_nChannel && pSolo->m_nPort == m_nPort;
}

bool CMidiInstrument::SharesChannel(const CMidiInstrument* pOther) const
{
    // A null instrument counts as sharing the channel.
    return !pOther || (pOther->m_nChannel == m_nChannel && pOther->m_nPort == m_nPort);
}

CMidi* CMidiInstrument::GetMidi() const
{
    IMidiDocument* pDoc = m_pList ? m_pList->GetDocument() : nullptr;
    return pDoc ? pDoc->GetMidi() : nullptr;
}

int CMidiInstrument::GetVoiceOrChannel() const
{
    // The number means a voice slot with a staff and a MIDI channel without one, so callers must
    // know which case they have.
    return m_pStaff ? m_nVoiceSlot : m_nChannel;
}

COLORREF CMidiInstrument::GetColour() const
{
    IPropertiesOwner* pApp = GetGlobalApp();
    if (!pApp)
        return 0;
    // Without a score the colour comes from the channel, at the end of the method.
    IMidiScore* pScore = m_pStaff ? m_pStaff->GetScore() : nullptr;
    if (pScore) {
        // The mode is registered as a dword: low two bits.
        switch (pApp->GetSettingDword(midiinstrument::kSettingNoteColouring) & 3) {
        case 1:
            // The four voice colours have consecutive setting ids, so slot 2 reads 1554 + 2 =
            // 1556.
            return pApp->GetSettingDword(midiinstrument::kSettingVoiceColour + static_cast<UINT>(m_nVoiceSlot & 3));
        case 2:
            return pScore->GetStaffColour(m_pStaff);
        default:
            return 0;
        }
    }
    // Sixteen colours repeat over the channels: channel 9 reads 1284 + 9 = 1293, and channel 17
    // shares the colour of channel 1.
    return pApp->GetSettingDword(midiinstrument::kSettingChannelColour + m_nChannel % 16);
}

void CMidiInstrument::AddUse(int nDelta)
{
    const int nBefore = m_nUseCount;
    m_nUseCount = std::max(0, m_nUseCount + nDelta);
    // Channels need a new look when an instrument comes into use or falls out of it. Going from 1
    // to 0 marks it, going from 2 to 1 does not.
    if ((nBefore == 0) != (m_nUseCount == 0))
        m_bAllocationPending = 1;
}

// Copies the raw fields, markers included, so a copied instrument follows its own staff and not
// the source's. Name, staff, list and use count stay as they are.
void CMidiInstrument::CopySettingsFrom(const CMidiInstrument& other)
{
    m_nProgram = other.m_nProgram;
    m_nChannel = other.m_nChannel;
    m_nPort = other.m_nPort;
    m_nTransposition = other.m_nTransposition;
    m_bFixedChannel = other.m_bFixedChannel;
    m_bPercussion = other.m_bPercussion;
}

// Makes a copy with the same id but no list and no staff. Values that follow the staff are
// resolved first, since a marker would read as 0 without one. The caller owns the result.
CMidiInstrument* CMidiInstrument::Clone() const
{
    auto* pClone = new CMidiInstrument(m_nId, nullptr);
    pClone->m_nVoiceSlot = m_nVoiceSlot;
    pClone->m_nPort = m_nPort;
    pClone->m_nChannel = m_nChannel;
    pClone->m_bFixedChannel = m_bFixedChannel;
    pClone->m_nProgram = static_cast<std::uint8_t>(GetProgram());
    pClone->m_bPercussion = IsPercussion() ? 1 : 0;
    pClone->m_strName = GetName();
    pClone->m_nTransposition = GetTransposition();
    GetMidiPortManager()->UpdateTransposition(pClone, pClone->m_nTransposition);
    return pClone;
}

void CMidiInstrument::ReloadFromChannelEntry()
{
    int nProgram = 0;
    int nPan = 0;
    int nVolume = 0;
    int nTransposition = 0;
    // Without a channel entry the stored values stay untouched.
    if (!GetMidiPortManager()->ReadChannelEntry(this, nProgram, nPan, nVolume, nTransposition))
        return;
    m_nCurrentProgram = static_cast<std::uint8_t>(nProgram);
    m_nPan = nPan;
    m_nVolume = nVolume;
    // Converted as in SetTransposition, so that a value equal to the staff's keeps following it.
    m_nTransposition = StoredTransposition(nTransposition);
}

void CMidiInstrument::UpdateCurrentProgram(CMidiTrack* pTrack, int nTime)
{
    // Reset first, so that with no matching program change the set program applies.
    m_nCurrentProgram = kMidiStaffProgram;
    if (!pTrack)
        return;
    for (CMidiTrackEvent* pEvent = pTrack->FindEventBefore(nTime + 1, MIDI_STATUS_PROGRAM, 0); pEvent;
         pEvent = pTrack->FindPreviousEvent(pEvent, MIDI_STATUS_PROGRAM, 0)) {
        auto* pProgram = dynamic_cast<CMidiProgramChange*>(pEvent);
        if (!pProgram || pProgram->GetInstrument() != this)
            continue;
        // A program change that follows the instrument leaves the marker in place. Either way the
        // latest change of this instrument ends the search.
        if (!pProgram->FollowsInstrument())
            m_nCurrentProgram = static_cast<std::uint8_t>(pProgram->GetOwnProgram());
        return;
    }
}

void CMidiInstrument::UpdatePanAt(CMidiTrack* pTrack, int nTime)
{
    // Centre of the 0 to 127 range, used when no pan event precedes the time.
    m_nPan = 64;
    if (auto* pControl = midiinstrument::LastControllerOn(pTrack, nTime, midiinstrument::kControlPan, this))
        m_nPan = midiinstrument::SevenBitValue(pControl);
    // The value now comes from the track, so the earlier manual setting no longer holds.
    m_bPanSet = 0;
    GetMidiPortManager()->UpdatePan(this);
}

void CMidiInstrument::UpdateVolumeAt(CMidiTrack* pTrack, int nTime)
{
    // The volume used when the track has no volume event up to this time.
    m_nVolume = 100;
    if (auto* pControl = midiinstrument::LastControllerOn(pTrack, nTime, midiinstrument::kControlVolume, this))
        m_nVolume = midiinstrument::SevenBitValue(pControl);
    m_bVolumeSet = 0;
    GetMidiPortManager()->UpdateVolume(this);
}

void CMidiInstrument::ChangeProgram(EditTransaction* pTransaction, int nProgram)
{
    // An unchanged program opens no transaction.
    if (!pTransaction || nProgram == GetProgram())
        return;
    pTransaction->Begin(midiinstrument::kNameChangeInstrument);
    if (m_pStaff)
        m_pStaff->ChangeVoiceInstrument(pTransaction, m_nVoiceSlot, nProgram);
    else
        pTransaction->Perform(new COpMidiInstrumentChg(this, nProgram));
    pTransaction->End();
}

// Sets a controller value at one time in every track that uses this instrument, as one
// transaction. An event already there is changed; otherwise a new one is inserted.
void CMidiInstrument::SetControllerAt(EditTransaction* pTransaction, int nTime, int nController, int nValue)
{
    CMidi* pMidi = GetMidi();
    if (!pTransaction || !pMidi)
        return;
    pTransaction->Begin(midiinstrument::kNameChangeController);
    // The tracks are gathered before the first edit, so the loop does not walk the sequence while
    // it is being changed.
    std::vector<CMidiTrack*> tracks;
    for (CMidiTrack* pTrack = pMidi->GetFirstTrack(); pTrack; pTrack = pMidi->GetNextTrack(pTrack))
        tracks.push_back(pTrack);
    for (CMidiTrack* pTrack : tracks) {
        if (pTrack->GetInstrumentUseCount(this) <= 0)
            continue;
        CMidiControlEvent* pFound = nullptr;
        // Several controller events can share the time, so the search goes on until one belongs to
        // this instrument or the time moves on.
        for (CMidiTrackEvent* pEvent = pTrack->FindEventAt(nTime, MIDI_STATUS_CONTROL, nController);
             pEvent && pEvent->GetPlayTime() == nTime; pEvent = pTrack->FindNextEvent(pEvent, MIDI_STATUS_CONTROL, nController)) {
            auto* pControl = dynamic_cast<CMidiControlEvent*>(pEvent);
            if (pControl && pControl->GetInstrument() == this) {
                pFound = pControl;
                break;
            }
        }
        if (pFound) {
            pFound->ChangeControl(pTransaction, nController, nValue);
            continue;
        }
        // Events are placed by offset within their measure: time 2000 in a measure starting at
        // 1920 gives 80. A track with no measure at that time gets no event.
        if (CMidiMeasure* pMeasure = pTrack->FindMeasureAt(nTime, 0))
            MidiInsertControlEvent(pTransaction, pMeasure, this, nTime - pMeasure->GetStartTime(), nController, nValue);
    }
    pTransaction->End();
}

void CMidiInstrument::DeleteUndoable(EditTransaction* pTransaction)
{
    if (!pTransaction)
        return;
    pTransaction->Begin(midiinstrument::kNameDeleteInstrument);
    pTransaction->Perform(new COpMidiInstrumentDel(this));
    pTransaction->End();
}

// Packs status and channel into the lowest byte, then the two data bytes, then the port. Volume
// 100 on channel 2 of port 1, with status 0xB0, becomes 0x016407B2. The masks keep an oversized
// value from spilling into its neighbour.
DWORD CMidiInstrument::MakeMessage(int nStatus, int nData1, int nData2) const
{
    return (static_cast<DWORD>(nStatus) & 0xF0) | (static_cast<DWORD>(m_nChannel) & 0x0F) |
           ((static_cast<DWORD>(nData1) & 0x7F) << 8) | ((static_cast<DWORD>(nData2) & 0x7F) << 16) |
           ((static_cast<DWORD>(m_nPort) & 0x7F) << 24);
}

void CMidiInstrument::SendAllNotesOff()
{
    if (IMidiMessageSink* pSink = GetMidiMessageSink())
        pSink->SendMessage(MakeMessage(MIDI_STATUS_CONTROL, midiinstrument::kControlAllNotesOff, 0));
}

void CMidiInstrument::SendSustainOff()
{
    if (IMidiMessageSink* pSink = GetMidiMessageSink())
        pSink->SendMessage(MakeMessage(MIDI_STATUS_CONTROL, midiinstrument::kControlSustain, 0));
}

void CMidiInstrument::SendSetup()
{
    IMidiMessageSink* pSink = GetMidiMessageSink();
    if (!pSink)
        return;
    // Sent before the other values, so that the reset cannot undo them.
    pSink->SendMessage(MakeMessage(MIDI_STATUS_CONTROL, midiinstrument::kControlResetAll, 0));
    pSink->SendMessage(MakeMessage(MIDI_STATUS_PROGRAM, GetCurrentProgram(), 0));
    // Transposition has no channel message of its own here and goes to the sequencer as a command.
    pSink->SendCommand(
        MakeSequencerChannelCommand(MIDI_SEQCMD_TRANSPOSE, m_nPort, m_nChannel, GetTransposition()));
    pSink->SendMessage(MakeMessage(MIDI_STATUS_CONTROL, midiinstrument::kControlPan, m_nPan & 0xFF));
    pSink->SendMessage(MakeMessage(MIDI_STATUS_CONTROL, midiinstrument::kControlVolume, m_nVolume & 0xFF));
    SendLockBits();
}

void CMidiInstrument::SendLockBits()
{
    IMidiMessageSink* pSink = GetMidiMessageSink();
    if (!pSink)
        return;
    // Pan set by hand gives 4, volume 2 and mute 128, so a muted channel with a set pan sends 132.
    // IsMuted is used and not the flag, so a solo elsewhere counts too.
    const int nBits = (m_bPanSet ? 4 : 0) | (m_bVolumeSet ? 2 : 0) | (IsMuted() ? 128 : 0);
    pSink->SendCommand(MakeSequencerChannelCommand(MIDI_SEQCMD_LOCK, m_nPort, m_nChannel, nBits));
}

// --- MidiInstrumentList -------------------------------------------------------------------

MidiInstrumentList::MidiInstrumentList(IMidiDocument* pDoc) : m_pDocument(pDoc)
{
}

MidiInstrumentList::~MidiInstrumentList()
{
    std::list<CMidiInstrument*> instruments;
    // The members are emptied first and each instrument loses its list pointer, so its destructor
    // does not call back into Detach during the loop.
    instruments.swap(m_instruments);
    m_pSolo = nullptr;
    m_pPercussion = nullptr;
    for (CMidiInstrument* pInstrument : instruments) {
        pInstrument->SetList(nullptr);
        delete pInstrument;
    }
}

int MidiInstrumentList::NextId()
{
    UINT* pCounter = m_pDocument ? m_pDocument->GetObjectIdCounter() : nullptr;
    // The counter is raised before use, so the id is one above its old value. Without a counter
    // the id is 0.
    return pCounter ? static_cast<int>(++*pCounter) : 0;
}

bool MidiInstrumentList::Contains(const CMidiInstrument* pInstrument) const
{
    for (CMidiInstrument* p : m_instruments) {
        if (p == pInstrument)
            return true;
    }
    return false;
}

void MidiInstrumentList::Add(CMidiInstrument* pInstrument)
{
    // Adding an instrument twice would lead to a double delete, so a listed one is ignored. The
    // list owns the instrument from here on.
    if (!pInstrument || Contains(pInstrument))
        return;
    pInstrument->SetList(this);
    // An id of -1 means none was given yet; other ids are kept.
    if (pInstrument->GetId() == -1)
        pInstrument->SetId(NextId());
    m_instruments.push_back(pInstrument);
}

CMidiInstrument* MidiInstrumentList::CreateInstrument()
{
    auto* pInstrument = new CMidiInstrument(NextId(), this);
    m_instruments.push_back(pInstrument);
    return pInstrument;
}

CMidiInstrument* MidiInstrumentList::GetPercussionInstrument()
{
    // One shared instrument is made on first request and kept until Detach forgets it.
    if (m_pPercussion)
        return m_pPercussion;
    auto* pInstrument = new CMidiInstrument(NextId(), this);
    CString strName;
    strName.LoadString(midiinstrument::kPercussionName);
    pInstrument->SetName(strName);
    pInstrument->SetPercussion(true);
    pInstrument->SetProgram(0);
    pInstrument->SetTransposition(0);
    m_instruments.push_back(pInstrument);
    m_pPercussion = pInstrument;
    return pInstrument;
}

// Takes the instrument out of the list without deleting it and drops the solo and percussion
// pointers to it. Returns whether it was listed.
bool MidiInstrumentList::Detach(CMidiInstrument* pInstrument)
{
    if (!pInstrument)
        return false;
    if (m_pSolo == pInstrument)
        m_pSolo = nullptr;
    if (m_pPercussion == pInstrument)
        m_pPercussion = nullptr;
    // Must be asked before the removal.
    const bool bFound = Contains(pInstrument);
    m_instruments.remove(pInstrument);
    if (pInstrument->GetList() == this)
        pInstrument->SetList(nullptr);
    return bFound;
}

void MidiInstrumentList::Remove(CMidiInstrument* pInstrument)
{
    if (!pInstrument || !Contains(pInstrument))
        return;
    // Clears the instrument's list pointer, so the delete that follows does not detach it a second
    // time.
    Detach(pInstrument);
    delete pInstrument;
}

CMidiInstrument* MidiInstrumentList::FindById(int nId) const
{
    for (CMidiInstrument* pInstrument : m_instruments) {
        if (pInstrument->GetId() == nId)
            return pInstrument;
    }
    return nullptr;
}

CMidiInstrument* MidiInstrumentList::FindByChannel(int nChannel)
{
    // Channels may still be pending, and the search would then compare outdated numbers. This can
    // also reorder the list.
    AssignChannelsIfNeeded();
    for (CMidiInstrument* pInstrument : m_instruments) {
        if (pInstrument->GetChannel() == nChannel)
            return pInstrument;
    }
    return nullptr;
}

// Finds the instrument a number stands for in this track: a voice slot 0 to 3 with a staff, else a
// channel 0 to 15. Numbers outside are clamped, so 20 means channel 15. A channel without an
// instrument gets a new one through the transaction.
CMidiInstrument* MidiInstrumentList::GetChannelInstrument(EditTransaction* pTransaction, CMidiTrack* pTrack,
                                                          int nNumber, int nProgram, bool bPercussion)
{
    if (IMidiScoreStaff* pStaff = pTrack ? pTrack->GetStaff() : nullptr)
        return pStaff->GetInstrument(std::clamp(nNumber, 0, 3));
    const int nChannel = std::clamp(nNumber, 0, 15);
    if (CMidiInstrument* pFound = FindByChannel(nChannel))
        return pFound;
    CMidiInstrument* pNew = CMidi::InsertInstrument(pTransaction, GetMidi(), nProgram,
                                                    GetMidiPortManager()->GetFirstPort(), nChannel, bPercussion, true);
    if (pNew)
        pNew->SetTransposition(0);
    return pNew;
}

void MidiInstrumentList::SetSolo(CMidiInstrument* pInstrument)
{
    // Null clears the solo. An instrument from another list is ignored, so the solo pointer stays
    // within this list.
    if (!pInstrument || Contains(pInstrument))
        m_pSolo = pInstrument;
}

CMidi* MidiInstrumentList::GetMidi() const
{
    return m_pDocument ? m_pDocument->GetMidi() : m_pMidi;
}

int MidiInstrumentList::GetNameKind() const
{
    CMidi* pMidi = m_pDocument ? m_pDocument->GetMidi() : nullptr;
    IMidiScore* pScore = pMidi ? pMidi->GetScore() : nullptr;
    // The score's choice counts when the score belongs to this list's document; otherwise the kind
    // is 0.
    return pScore && pScore->GetMidiDocument() == m_pDocument ? pScore->GetInstrumentNameKind() : 0;
}

void MidiInstrumentList::MarkAllForAllocation()
{
    for (CMidiInstrument* pInstrument : m_instruments)
        pInstrument->SetAllocationPending(true);
}

bool MidiInstrumentList::AssignChannelsIfNeeded()
{
    if (!m_pDocument)
        return true;
    IMidiPortManager* pPorts = GetMidiPortManager();
    for (CMidiInstrument* pInstrument : m_instruments) {
        // Leaves before the pending marks are cleared, so a later call can still do the
        // assignment.
        if (pPorts->HasChannelEntry(pInstrument))
            return false;
    }
    bool bAnyPending = false;
    for (CMidiInstrument* pInstrument : m_instruments) {
        // All marks are cleared in the same pass, since one assignment covers the whole list.
        bAnyPending = bAnyPending || pInstrument->IsAllocationPending();
        pInstrument->SetAllocationPending(false);
    }
    if (!bAnyPending)
        return true;
    // The list is put into its defined order before channels are handed out. Sorting a std::list
    // moves no objects, so pointers to instruments stay valid.
    m_instruments.sort([](const CMidiInstrument* a, const CMidiInstrument* b) { return CompareInstruments(a, b); });
    return pPorts->AssignChannels(GetMidi());
}

void MidiInstrumentList::SendSetup()
{
    for (CMidiInstrument* pInstrument : m_instruments) {
        // Unused instruments are passed over, so they cannot overwrite the setup of a channel they
        // share with a used one.
        if (pInstrument->GetUseCount() != 0)
            pInstrument->SendSetup();
    }
}

void MidiInstrumentList::SendSustainOff()
{
    for (CMidiInstrument* pInstrument : m_instruments)
        pInstrument->SendSustainOff();
}

// Brings pan, volume and program to their state at nTime, as when play starts in the middle of the
// piece.
void MidiInstrumentList::UpdateFromTracksAt(int nTime)
{
    std::map<CMidiInstrument*, CMidiTrack*> lastTrack;
    if (CMidi* pMidi = GetMidi()) {
        for (int p = 0; p < pMidi->GetPartCount(); ++p) {
            CMidiPart* pPart = pMidi->GetPart(p);
            for (int t = 0; t < pPart->GetTrackCount(); ++t) {
                CMidiTrack* pTrack = pPart->GetTrack(t);
                for (const auto& use : pTrack->GetInstrumentUses()) {
                    // A later track replaces an earlier one: for an instrument used in tracks 1
                    // and 4 the events of track 4 decide.
                    if (use.second > 0)
                        lastTrack[use.first] = pTrack;
                }
            }
        }
    }
    for (CMidiInstrument* pInstrument : m_instruments) {
        if (pInstrument->GetUseCount() == 0)
            continue;
        auto it = lastTrack.find(pInstrument);
        // Without a track the update methods fall back to pan 64, volume 100 and the set program.
        CMidiTrack* pTrack = it == lastTrack.end() ? nullptr : it->second;
        pInstrument->UpdatePanAt(pTrack, nTime);
        pInstrument->UpdateVolumeAt(pTrack, nTime);
        pInstrument->UpdateCurrentProgram(pTrack, nTime);
    }
}

void MidiInstrumentList::DeleteUnusedInstruments(EditTransaction* pTransaction)
{
    if (!pTransaction)
        return;
    // A copy is walked, because deleting an instrument can change the list itself.
    const std::vector<CMidiInstrument*> instruments(m_instruments.begin(), m_instruments.end());
    pTransaction->Begin(0);
    for (CMidiInstrument* pInstrument : instruments) {
        // The shared percussion instrument stays even when unused, since GetPercussionInstrument
        // hands it out again.
        if (pInstrument->GetUseCount() == 0 && pInstrument != m_pPercussion)
            pInstrument->DeleteUndoable(pTransaction);
    }
    pTransaction->End();
}

} // namespace bv
