// Win32-style MIDI port functions over a MIDI library back end.
//
// One RtMidiClients record, published as the process-wide MIDI system,
// stands behind every handle. Each open port has a client of its own, so
// opening a second port never re-targets the first. Handles are checked
// against the open ports before use; a closed handle answers
// MMSYSERR_INVALHANDLE.
#pragma once

#include "AfxTypes.h"
#include "WinApi/MidiBackend.h"
#include "WinApi/SystemFunctions.h"

#include <memory>
#include <mutex>
#include <vector>

namespace bv {

constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MIDIERR_BADOPENMODE = 70;

constexpr UINT MIM_OPEN = 0x3C1;
constexpr UINT MIM_DATA = 0x3C3;

constexpr DWORD CALLBACK_NULL = 0x00000;
constexpr DWORD CALLBACK_FUNCTION = 0x30000;

constexpr WORD MOD_MIDIPORT = 1;

struct HMIDIOUT__;
struct HMIDIIN__;
using HMIDIOUT = HMIDIOUT__*;
using HMIDIIN = HMIDIIN__*;
using LPHMIDIOUT = HMIDIOUT*;
using LPHMIDIIN = HMIDIIN*;

// Input callback: (handle, message, instance, first parameter, second parameter).
using MIDIINPROC = void (*)(HMIDIIN hMidiIn, UINT_PTR wMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                            DWORD_PTR dwParam2);

struct tagMIDIOUTCAPSA
{
    char szPname[32];
    WORD wTechnology;
    DWORD dwSupport;
    WORD wNotes;
};
using MIDIOUTCAPSA = tagMIDIOUTCAPSA;
using LPMIDIOUTCAPSA = tagMIDIOUTCAPSA*;
static_assert(sizeof(tagMIDIOUTCAPSA) == 44, "capabilities record is 44 bytes");

// Number of bytes a status byte stands for; 0 for data bytes, system
// exclusive and undefined system common bytes.
int MidiMessageLength(BYTE status);

class RtMidiClients
{
public:
    // A null back end means the RtMidi library.
    explicit RtMidiClients(std::shared_ptr<MidiBackend> backend = nullptr);
    ~RtMidiClients();
    RtMidiClients(const RtMidiClients&) = delete;
    RtMidiClients& operator=(const RtMidiClients&) = delete;

    // Makes the input client ("BVMIDIIn", queue limit 100) and the output
    // client ("BVMIDIOut") that enumerate the ports. False when the back end
    // failed; the caller then destroys the record.
    bool CreateMidiClients();

    struct OutPort;
    struct InPort;

private:
    friend UINT midiOutGetNumDevs();
    friend MMRESULT midiOutGetDevCapsA(UINT_PTR, LPMIDIOUTCAPSA, UINT);
    friend MMRESULT midiOutOpen(LPHMIDIOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD);
    friend MMRESULT midiOutShortMsg(HMIDIOUT, DWORD);
    friend MMRESULT midiOutClose(HMIDIOUT);
    friend MMRESULT midiInOpen(LPHMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD);
    friend MMRESULT midiInStart(HMIDIIN);
    friend MMRESULT midiInStop(HMIDIIN);

    OutPort* FindOut(HMIDIOUT h) const;
    InPort* FindIn(const void* h) const;
    void OnInput(InPort* port, const std::vector<unsigned char>& bytes);

    std::shared_ptr<MidiBackend> m_backend;
    std::unique_ptr<MidiOutClient> m_pOutClient;
    std::unique_ptr<MidiInClient> m_pInClient;
    // Guards the port lists, the input callback fields and every call on
    // an output client (sending runs on the input thread too, for echo).
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<OutPort>> m_outPorts;
    std::vector<std::unique_ptr<InPort>> m_inPorts;
};

// The published record, or null.
RtMidiClients* GetMidiSystem();

// Makes the record and its clients; null (the record destroyed again) when
// the back end failed, so that every port function answers as without a
// MIDI system. The caller keeps the record until application end.
std::unique_ptr<RtMidiClients> CreateMidiSystem(std::shared_ptr<MidiBackend> backend = nullptr);

UINT midiOutGetNumDevs();
UINT midiInGetNumDevs();
MMRESULT midiOutGetDevCapsA(UINT_PTR uDeviceID, LPMIDIOUTCAPSA pmoc, UINT cbmoc);
MMRESULT midiOutOpen(LPHMIDIOUT phmo, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                     DWORD fdwOpen);
MMRESULT midiOutShortMsg(HMIDIOUT hmo, DWORD dwMsg);
// Nothing is sent. Serves input handles as well.
MMRESULT midiOutReset(HMIDIOUT hmo);
// Closes the port and frees the handle. Serves input handles as well.
MMRESULT midiOutClose(HMIDIOUT hmo);
MMRESULT midiOutGetVolume(HMIDIOUT hmo, LPDWORD pdwVolume);
MMRESULT midiOutSetVolume(HMIDIOUT hmo, DWORD dwVolume);
MMRESULT midiInOpen(LPHMIDIIN phmi, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                    DWORD fdwOpen);
MMRESULT midiInStart(HMIDIIN hmi);
MMRESULT midiInStop(HMIDIIN hmi);

} // namespace bv
