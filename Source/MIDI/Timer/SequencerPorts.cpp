// Output devices of the sequencer: the custom (software) devices reached
// through registered procedures, the hardware outputs of the MIDI system
// and the MIDI Mapper, and the table of the 32 numbered ports.
#include "MIDI/Timer/Timer16.h"

#include <cstring>
#include <new>

namespace bv {

namespace {

// The registered procedures of the custom devices. Each stays null until its Register function is
// called; a null count procedure reads as no custom devices, any other null one as an invalid
// handle.
struct CustomProcs
{
    CustomMidiOutGetNumDevsProc getNumDevs = nullptr;
    CustomMidiOutGetDevCapsAProc getDevCaps = nullptr;
    CustomMidiOutOpenProc open = nullptr;
    CustomMidiOutCloseProc close = nullptr;
    CustomMidiOutResetProc reset = nullptr;
    CustomMidiOutShortMsgProc shortMsg = nullptr;
    CustomMidiOutGetVolumeProc getVolume = nullptr;
    CustomMidiOutSetVolumeProc setVolume = nullptr;
};

CustomProcs g_procs;

// Asks the procedure anew on every call. The result is also the number of the first hardware
// device, so a changed count renumbers the hardware outputs.
UINT CustomCount()
{
    return g_procs.getNumDevs ? g_procs.getNumDevs() : 0;
}

// Values of SequencerPort::kind. They tell Dispatch and MidiOutClose16 which layer the stored
// device handle belongs to.
constexpr std::int32_t kMapper = 0;
constexpr std::int32_t kHardware = 1;
constexpr std::int32_t kCustom = 2;

template <class Proc, class... Args>
MMRESULT CallCustom(Proc proc, Args... args)
{
    return proc ? proc(args...) : MMSYSERR_INVALHANDLE;
}

// The sequencer's own ports: one handle per open port.
class PortTable final : public ISequencerPortOutput
{
public:
    // The range test comes first, so a port number outside 0-31 reads as closed and never indexes
    // the table.
    bool IsPortOpen(int nPort) override { return Valid(nPort) && m_ports[nPort] != nullptr; }

    bool Open(int nPort) override
    {
        if (!Valid(nPort))
            return false;
        // Opening an open port succeeds without a second handle, which would leave the first one
        // unreachable.
        if (m_ports[nPort])
            return true;
        // Port 0 is the Mapper and port n is device n - 1. Port 1 is therefore device 0, a custom
        // device if there are any and the first hardware output otherwise.
        const UINT device = nPort == 0 ? kMidiMapperDevice : UINT(nPort - 1);
        HSEQPORT h = nullptr;
        if (MidiOutOpen16(&h, device, 0, 0, 0) != MMSYSERR_NOERROR)
            return false;
        m_ports[nPort] = h;
        return true;
    }

    void Close(int nPort) override
    {
        if (!IsPortOpen(nPort))
            return;
        // The reset needs a live handle, so it precedes the close. The slot is cleared whatever
        // the two calls return, because MidiOutClose16 deletes the port object in any case.
        MidiOutReset16(m_ports[nPort]);
        MidiOutClose16(m_ports[nPort]);
        m_ports[nPort] = nullptr;
    }

    MMRESULT Send(int nPort, DWORD message) override
    {
        return IsPortOpen(nPort) ? MidiOutShortMsg16(m_ports[nPort], message) : MMSYSERR_INVALHANDLE;
    }

    MMRESULT GetVolume(int nPort, DWORD* pVolume) override
    {
        return IsPortOpen(nPort) ? MidiOutGetVolume16(m_ports[nPort], pVolume) : MMSYSERR_INVALHANDLE;
    }

    MMRESULT SetVolume(int nPort, DWORD volume) override
    {
        return IsPortOpen(nPort) ? MidiOutSetVolume16(m_ports[nPort], volume) : MMSYSERR_INVALHANDLE;
    }

private:
    static bool Valid(int nPort) { return nPort >= 0 && nPort < kSequencerPorts; }
    HSEQPORT m_ports[kSequencerPorts] = {};
};

} // namespace

ISequencerPortOutput* SequencerPortTable()
{
    static PortTable* pTable = new PortTable; // lives to process end
    return pTable;
}

void RegisterCustomMidiOutGetNumDevsProc16(CustomMidiOutGetNumDevsProc proc)
{
    SequencerGuard guard;
    g_procs.getNumDevs = proc;
}

void RegisterCustomMidiOutGetDevCapsAProc16(CustomMidiOutGetDevCapsAProc proc)
{
    SequencerGuard guard;
    g_procs.getDevCaps = proc;
}

void RegisterCustomMidiOutOpenProc16(CustomMidiOutOpenProc proc)
{
    SequencerGuard guard;
    g_procs.open = proc;
}

void RegisterCustomMidiOutCloseProc16(CustomMidiOutCloseProc proc)
{
    SequencerGuard guard;
    g_procs.close = proc;
}

void RegisterCustomMidiOutResetProc16(CustomMidiOutResetProc proc)
{
    SequencerGuard guard;
    g_procs.reset = proc;
}

void RegisterCustomMidiOutShortMsgProc16(CustomMidiOutShortMsgProc proc)
{
    SequencerGuard guard;
    g_procs.shortMsg = proc;
}

void RegisterCustomMidiOutGetVolumeProc16(CustomMidiOutGetVolumeProc proc)
{
    SequencerGuard guard;
    g_procs.getVolume = proc;
}

void RegisterCustomMidiOutSetVolumeProc16(CustomMidiOutSetVolumeProc proc)
{
    SequencerGuard guard;
    g_procs.setVolume = proc;
}

UINT MidiOutGetNumDevs16()
{
    SequencerGuard guard;
    return midiOutGetNumDevs() + CustomCount();
}

MMRESULT MidiOutGetDevCapsA16(UINT device, LPMIDIOUTCAPSA pCaps, UINT size)
{
    SequencerGuard guard;
    const UINT custom = CustomCount();
    // Custom devices take the lowest numbers and hardware follows. With 2 custom devices, device 1
    // is custom and device 3 is hardware output 1.
    if (device < custom)
        return CallCustom(g_procs.getDevCaps, device, pCaps, size);
    // The device number is at least the custom count here, so the unsigned subtraction cannot
    // wrap.
    if (device - custom < midiOutGetNumDevs())
        return midiOutGetDevCapsA(device - custom, pCaps, size);
    return MMSYSERR_BADDEVICEID;
}

// On success the caller owns the port object and gives it up through MidiOutClose16. On failure
// *pOut is null, except when pOut itself was null and nothing could be written.
MMRESULT MidiOutOpen16(HSEQPORT* pOut, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    SequencerGuard guard;
    if (!pOut)
        return MMSYSERR_INVALPARAM;
    *pOut = nullptr;
    auto* pPort = new (std::nothrow) SequencerPort;
    if (!pPort)
        return MMSYSERR_NOMEM;
    MMRESULT result = MMSYSERR_NOERROR;
    const UINT custom = CustomCount();
    // A Mapper port is created without opening a device and reports success. Messages sent to it
    // are answered by Dispatch with an invalid handle.
    if (device == kMidiMapperDevice) {
        pPort->kind = kMapper;
    } else if (device < custom) {
        pPort->kind = kCustom;
        result = CallCustom(g_procs.open, &pPort->device, device, callback, instance, flags);
    } else {
        pPort->kind = kHardware;
        HMIDIOUT h = nullptr;
        result = midiOutOpen(&h, device - custom, callback, instance, flags);
        pPort->device = h;
    }
    // No handle reaches the caller after a failed open, so the port object must be freed here.
    if (result != MMSYSERR_NOERROR) {
        delete pPort;
        return result;
    }
    *pOut = pPort;
    return MMSYSERR_NOERROR;
}

// Frees the port object even when the device layer reports an error, so the handle must not be
// used again after this call. A Mapper port is freed too, though the result is an invalid handle.
MMRESULT MidiOutClose16(HSEQPORT hPort)
{
    SequencerGuard guard;
    if (!hPort)
        return MMSYSERR_INVALHANDLE;
    MMRESULT result = MMSYSERR_INVALHANDLE;
    if (hPort->kind == kHardware)
        result = midiOutClose(static_cast<HMIDIOUT>(hPort->device));
    else if (hPort->kind == kCustom)
        result = CallCustom(g_procs.close, hPort->device);
    delete hPort;
    return result;
}

namespace {

// Sends a call to the hardware layer or the custom procedure of an open
// port; 5 for no port, the MIDI Mapper or a missing procedure.
template <class Hardware, class Proc, class... Args>
MMRESULT Dispatch(HSEQPORT hPort, Hardware hardware, Proc proc, Args... args)
{
    SequencerGuard guard;
    if (!hPort)
        return MMSYSERR_INVALHANDLE;
    // The hardware function and the custom procedure take the same arguments after the device
    // handle, which lets one template serve reset, short message and both volume calls.
    if (hPort->kind == kHardware)
        return hardware(static_cast<HMIDIOUT>(hPort->device), args...);
    if (hPort->kind == kCustom)
        return CallCustom(proc, hPort->device, args...);
    return MMSYSERR_INVALHANDLE;
}

} // namespace

MMRESULT MidiOutReset16(HSEQPORT hPort)
{
    return Dispatch(hPort, &midiOutReset, g_procs.reset);
}

MMRESULT MidiOutShortMsg16(HSEQPORT hPort, DWORD message)
{
    return Dispatch(hPort, &midiOutShortMsg, g_procs.shortMsg, message);
}

MMRESULT MidiOutGetVolume16(HSEQPORT hPort, DWORD* pVolume)
{
    return Dispatch(hPort, &midiOutGetVolume, g_procs.getVolume, pVolume);
}

MMRESULT MidiOutSetVolume16(HSEQPORT hPort, DWORD volume)
{
    return Dispatch(hPort, &midiOutSetVolume, g_procs.setVolume, volume);
}

int BeforeFreeDll16()
{
    return 0;
}

void StartNote16(char, char, char, std::uint32_t) {}

void StopNote16(char, char, int) {}

} // namespace bv
