// The process-wide playback object: it makes one play engine current,
// starts and stops the sequencer timer for it, takes the sequencer's
// notices on the GUI thread and tells its listeners when playback starts
// and stops. Also the output device records the port manager is built
// from, and MIDI thru.
#pragma once

#include "AfxTypes.h"
#include "WinApi/MidiPorts.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace bv {

class CMidi;
class CMidiInstrument;
class CMidiNote;
class CMidiPlayEngine;
class CMidiTrackEvent;
class CWnd;
struct MSG;

// Sequencer notifications as window messages (1286-1289 and 1291).
bool IsSequencerNotification(UINT message);

class CMidiPlaybackListener
{
public:
    virtual ~CMidiPlaybackListener() = default;
    virtual void OnPlaybackStarted(bool bStarted) = 0;
    virtual void OnPlaybackStopped() = 0;
};

class CMidiPlayback
{
public:
    CMidiPlayback();
    virtual ~CMidiPlayback();
    CMidiPlayback(const CMidiPlayback&) = delete;
    CMidiPlayback& operator=(const CMidiPlayback&) = delete;

    // TRUE when it handled a sequencer notification.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Stops the timer and the engine when playing.
    virtual void Stop();
    virtual BOOL IsPlaying() const;
    // Starts the sequencer with the given window (once, at application start).
    virtual BOOL StartSoundOutput(CWnd* pWnd);

    // --- engine ---
    // Stops a running playback, lets go of the old engine and prepares the
    // new one.
    void SetEngine(CMidiPlayEngine* pEngine);
    CMidiPlayEngine* GetEngine() const { return m_pEngine; }
    // An engine that is being deleted: stops the timer when it plays and
    // forgets the engine without touching it further.
    void ForgetEngine(CMidiPlayEngine* pEngine);
    CMidi* GetMidi() const;
    bool Start();
    bool StartTimer(int nStartTicks);
    bool ResumeTimer(int nStartTicks);
    void StopTimer();
    void GoToTime(int nTicks);
    void SendCommand(DWORD dwWord);
    void SendMessage(DWORD dwWord);
    // The event's messages from start (or step when 0) by step up to count
    // (the last message when 0 or less).
    void SendEventMessages(CMidiTrackEvent* pEvent, int nStep, int nStart, int nCount);
    bool StartMidiEcho();
    void StopMidiEcho();
    void AddListener(CMidiPlaybackListener* pListener);
    void RemoveListener(CMidiPlaybackListener* pListener);
    // Set by a document around its start of playback.
    void SetStartMarker(bool bOn) { m_bStartMarker = bOn; }
    bool HasStartMarker() const { return m_bStartMarker; }

    // --- preview note ---
    void PlayPreviewNote(int nKey, int nDurationTicks, CMidiInstrument* pInstrument, bool bHold);
    void StopPreviewNote();
    void StopPreviewNoteFor(CMidi* pMidi);
    bool IsPreviewSounding() const { return m_pPreviewNote != nullptr; }

    // --- sequencer notices (GUI thread); each answers 1 ---
    virtual int OnPeriod(WPARAM wParam, LPARAM lParam);
    virtual int OnTakenEvent(WPARAM wParam, LPARAM lParam);
    virtual int OnBufferEmpty(WPARAM wParam, LPARAM lParam);
    virtual int OnInputEvent(WPARAM wParam, LPARAM lParam);
    virtual int OnTimingChangeTime(WPARAM wParam, LPARAM lParam);
    virtual int OnTimingChange(WPARAM wParam, LPARAM lParam);

    // The global object, or null.
    static CMidiPlayback* Get();
    // The global object, made through the factory when there is none yet.
    static CMidiPlayback* GetOrCreate();
    static void DeleteGlobal();
    // Replaces the maker of the global object (tests); an empty function
    // makes a CMidiPlayback. Returns the factory it replaces.
    using Factory = std::function<CMidiPlayback*()>;
    static Factory SetFactory(Factory factory);

private:
    void NotifyListeners(bool bStarted, bool bStopped);

    CMidiPlayEngine* m_pEngine = nullptr;
    bool m_bPlaying = false;
    std::vector<CMidiPlaybackListener*> m_listeners;
    QWidget* m_pWindow = nullptr;
    CMidiNote* m_pPreviewNote = nullptr;
    bool m_bStartMarker = false;
    std::unique_ptr<QTimer> m_pPreviewTimer;
};

// The preview of single notes through the playback object (made when
// missing): key, duration in ticks, instrument (may be null), hold until
// stopped.
void PlayPreviewNote(int nKey, int nDurationTicks, CMidiInstrument* pInstrument, bool bHold);
void StopPreviewNote();
// Stops the preview when its instrument belongs to the sequence.
void StopPreviewNoteFor(CMidi* pMidi);

// MIDI thru to the enabled output ports, its stop, and every sounding note
// off; each makes the playback object when there is none.
void StartMidiEcho();
void StopMidiEcho();
void AllNotesOff();

// --- output devices ------------------------------------------------------

struct MidiChannelConfiguration
{
    std::uint32_t support = 0;
    std::uint32_t reserved = 7;
    std::uint16_t drumChannels = 0x200;
};

struct MidiChannelSettings
{
    std::uint16_t configuration = 0;
    std::uint8_t program = 255;
    std::int32_t volume = 100;
    std::int32_t pan = 64;
    std::int8_t transposition = 0;
};

struct MidiOutputDevice
{
    std::int32_t id = -1;
    MIDIOUTCAPSA caps{};
    std::uint32_t leftVolume = 0xFFFF;
    std::uint32_t rightVolume = 0xFFFF;
    std::vector<MidiChannelConfiguration> configurations;
    MidiChannelSettings channels[16];

    int GetPort() const { return id + 1; }
    // The capability name, bounded by its field.
    std::string GetName() const { return std::string(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname)); }
    std::uint32_t PortMaskBit() const { return 1u << (id + 1); }
    bool IsEnabledIn(std::uint32_t mask) const { return (mask >> (id + 1)) & 1u; }
    bool IsChannelEnabled(int nChannel) const;
    bool IsDrumChannel(int nChannel) const;
    // Commands 0x83, 0x84 and 0x85 for the device's port.
    void SendVolume() const;
};

inline std::uint32_t PortMaskBit(int nId)
{
    return 1u << (nId + 1);
}

// "MIDI Mapper" (id -1) first, then every output device of the sequencer.
std::vector<MidiOutputDevice> BuildMidiOutputDeviceList();

// Registers playback with the program: the sequencer start, the play
// engines of the sequences and the playback object's send functions.
void RegisterPlayback();

} // namespace bv
