// CMidiInstrument: what a channel event plays on (program, port, channel,
// pan, volume, transposition, mute, solo, percussion), bound to a voice of
// a staff or free; MidiInstrumentList: the instruments of a document.
#pragma once

#include "MIDI/MidiObject.h"

#include "AfxString.h"
#include "AfxTypes.h"

#include <cstdint>
#include <list>

namespace bv {

class CMidi;
class CMidiTrack;
class EditTransaction;
class IMidiDocument;
class IMidiScoreStaff;
class MidiInstrumentList;

constexpr int kMidiStaffProgram = 255;      // program: take the staff's
constexpr int kMidiStaffTransposition = 100; // transposition: take the staff's

class CMidiInstrument : public CMidiObject
{
public:
    CMidiInstrument();
    CMidiInstrument(int nId, MidiInstrumentList* pList);
    ~CMidiInstrument() override;

    // --- plain setters ---
    void SetProgram(int nProgram) { m_nProgram = static_cast<std::uint8_t>(nProgram); }
    void SetChannel(int nChannel) { m_nChannel = static_cast<std::uint8_t>(nChannel); }
    void SetPort(int nPort) { m_nPort = nPort; }
    void SetFixedChannel(bool bFixed) { m_bFixedChannel = bFixed ? 1 : 0; }
    void SetPercussion(bool bPercussion) { m_bPercussion = bPercussion ? 1 : 0; }
    void SetStaff(IMidiScoreStaff* pStaff, int nSlot);
    IMidiScoreStaff* GetStaff(int* pSlot = nullptr) const;
    void SetName(const CString& strName);
    void SetPan(int nPan);
    void SetVolume(int nVolume);
    void SetTransposition(int nSemitones);
    void SetCurrentProgram(int nProgram);
    void SetMute(bool bMute);
    void SetSolo(bool bSolo);

    // --- effective values and queries ---
    int GetProgram() const;
    int GetCurrentProgram() const;
    int GetTransposition() const;
    bool IsPercussion() const;
    CString GetName() const;
    bool IsMuted() const;
    bool IsSolo() const;
    bool HasOwnProgram() const { return m_nProgram != kMidiStaffProgram; }
    bool HasOwnTransposition() const { return m_nTransposition != kMidiStaffTransposition; }
    bool SharesChannel(const CMidiInstrument* pOther) const;
    CMidi* GetMidi() const;
    int GetVoiceOrChannel() const;
    COLORREF GetColour() const;

    int GetOwnProgram() const { return m_nProgram; }
    int GetOwnTransposition() const { return m_nTransposition; }
    bool GetOwnPercussion() const { return m_bPercussion != 0; }
    bool GetOwnMute() const { return m_bMuted != 0; }
    const CString& GetOwnName() const { return m_strName; }
    int GetChannel() const { return m_nChannel; }
    int GetPort() const { return m_nPort; }
    bool IsFixedChannel() const { return m_bFixedChannel != 0; }
    int GetPan() const { return m_nPan; }
    int GetVolume() const { return m_nVolume; }
    bool IsPanSet() const { return m_bPanSet != 0; }
    bool IsVolumeSet() const { return m_bVolumeSet != 0; }
    int GetVoiceSlot() const { return m_nVoiceSlot; }
    MidiInstrumentList* GetList() const { return m_pList; }
    void SetList(MidiInstrumentList* pList) { m_pList = pList; }

    // --- use counts (kept by the channel events) ---
    int GetUseCount() const { return m_nUseCount; }
    // +1 or -1; the allocation-pending flag is set when the count changes
    // between 0 and 1.
    void AddUse(int nDelta);
    bool IsAllocationPending() const { return m_bAllocationPending != 0; }
    void SetAllocationPending(bool bPending) { m_bAllocationPending = bPending ? 1 : 0; }

    // --- copies and channel entries ---
    void CopySettingsFrom(const CMidiInstrument& other);
    CMidiInstrument* Clone() const;
    void ReloadFromChannelEntry();
    void UpdateCurrentProgram(CMidiTrack* pTrack, int nTime);
    void UpdatePanAt(CMidiTrack* pTrack, int nTime);
    void UpdateVolumeAt(CMidiTrack* pTrack, int nTime);

    // --- undoable edits ---
    void ChangeProgram(EditTransaction* pTransaction, int nProgram);
    void SetControllerAt(EditTransaction* pTransaction, int nTime, int nController, int nValue);
    void DeleteUndoable(EditTransaction* pTransaction);

    // --- messages to the output ---
    void SendAllNotesOff();
    void SendSustainOff();
    void SendSetup();
    void SendLockBits();
    // A short message on this instrument's channel and port.
    DWORD MakeMessage(int nStatus, int nData1, int nData2) const;

private:
    // Transposition to store: 100 when bound and equal to the staff's.
    int StoredTransposition(int nSemitones) const;

    MidiInstrumentList* m_pList = nullptr;
    std::int32_t m_nUseCount = 0;
    std::uint8_t m_bAllocationPending = 0;
    IMidiScoreStaff* m_pStaff = nullptr;
    std::int32_t m_nVoiceSlot = -1;
    std::uint8_t m_nProgram = kMidiStaffProgram;
    std::uint8_t m_nCurrentProgram = kMidiStaffProgram;
    std::uint8_t m_nChannel = 0;
    std::int32_t m_nPort = 0;
    std::uint8_t m_bFixedChannel = 0;
    std::uint8_t m_bPercussion = 0;
    std::int32_t m_nTransposition = kMidiStaffTransposition;
    std::int32_t m_nPan = 64;
    std::int32_t m_nVolume = 100;
    std::uint8_t m_bMuted = 0;
    std::uint8_t m_bPanSet = 0;
    std::uint8_t m_bVolumeSet = 0;
    CString m_strName;
};

class MidiInstrumentList
{
public:
    explicit MidiInstrumentList(IMidiDocument* pDoc);
    ~MidiInstrumentList();
    MidiInstrumentList(const MidiInstrumentList&) = delete;
    MidiInstrumentList& operator=(const MidiInstrumentList&) = delete;

    void Add(CMidiInstrument* pInstrument);
    CMidiInstrument* CreateInstrument();
    CMidiInstrument* GetPercussionInstrument();
    // Drops the instrument from the list and deletes it; solo and percussion
    // references to it are cleared.
    void Remove(CMidiInstrument* pInstrument);
    // Drops the instrument without deleting it (the caller takes it).
    bool Detach(CMidiInstrument* pInstrument);
    CMidiInstrument* FindById(int nId) const;
    CMidiInstrument* FindByChannel(int nChannel);
    CMidiInstrument* GetChannelInstrument(EditTransaction* pTransaction, CMidiTrack* pTrack, int nNumber,
                                          int nProgram, bool bPercussion);
    void SetSolo(CMidiInstrument* pInstrument);
    CMidiInstrument* GetSolo() const { return m_pSolo; }
    CMidiInstrument* GetExistingPercussionInstrument() const { return m_pPercussion; }
    void SetMidi(CMidi* pMidi) { m_pMidi = pMidi; }
    // The document's sequence, else the one set for a free list.
    CMidi* GetMidi() const;
    IMidiDocument* GetDocument() const { return m_pDocument; }
    int GetNameKind() const;
    void MarkAllForAllocation();
    bool AssignChannelsIfNeeded();
    void SendSetup();
    void SendSustainOff();
    void UpdateFromTracksAt(int nTime);
    void DeleteUnusedInstruments(EditTransaction* pTransaction);

    int GetCount() const { return static_cast<int>(m_instruments.size()); }
    const std::list<CMidiInstrument*>& GetInstruments() const { return m_instruments; }
    bool Contains(const CMidiInstrument* pInstrument) const;

private:
    int NextId();

    std::list<CMidiInstrument*> m_instruments;
    CMidiInstrument* m_pSolo = nullptr;
    CMidiInstrument* m_pPercussion = nullptr;
    IMidiDocument* m_pDocument = nullptr;
    CMidi* m_pMidi = nullptr;
};

} // namespace bv
