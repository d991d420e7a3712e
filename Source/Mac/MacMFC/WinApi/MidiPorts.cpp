/*
 * Implements Win32-style MIDI port calls on top of a MidiBackend. An RtMidiClients object
 * publishes itself in a global pointer, and the calls that need it fetch it there and report
 * failure or no devices when there is none. A handle is the address of a port object in that
 * system's lists, looked up under m_lock before use. Incoming bytes go from the back end's input
 * thread through OnInput to the callback given to midiInOpen. Create the system first, then open,
 * start, stop and close ports while it lives. Input callbacks are cancelled outside the lock,
 * because OnInput takes it.
 */
#include "WinApi/MidiPorts.h"

#include "WinApi/RtMidiBackend.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace bv {

// The object's address serves as the handle, so it lives on the heap behind a unique_ptr and stays
// put when the list grows or shrinks.
struct RtMidiClients::OutPort
{
    std::unique_ptr<MidiOutClient> client;
};

// One open input. The callback and instance are set before the port enters the list; the start
// time is set by midiInStart and is the zero point for message times.
struct RtMidiClients::InPort
{
    std::unique_ptr<MidiInClient> client;
    MIDIINPROC callback = nullptr;
    DWORD_PTR instance = 0;
    DWORD startTime = 0;
};

namespace {

// Set by the constructor and cleared by the destructor; it does not own the object.
std::atomic<RtMidiClients*> g_midiPortsSystem{nullptr};

constexpr const char* kMidiPortsPortName = "BVMIDIPort";
constexpr unsigned kMidiPortsQueueLimit = 100;

// Must be called without m_lock held: CancelCallback waits for a running callback, and OnInput
// needs that lock to finish. Back end exceptions pass to the caller.
void MidiPortsCloseIn(RtMidiClients::InPort& port)
{
    port.client->CancelCallback();
    if (port.client->IsPortOpen())
        port.client->ClosePort();
}

void MidiPortsCloseOut(RtMidiClients::OutPort& port)
{
    if (port.client->IsPortOpen())
        port.client->ClosePort();
}

} // namespace

// Gives the length in bytes including the status byte, or 0 for what cannot travel as a short
// message: a data byte below 0x80, a system exclusive start, or an undefined status. Examples:
// 0x90 gives 3, 0xC5 gives 2, 0xF8 gives 1.
int MidiMessageLength(BYTE status)
{
    if (status < 0x80)
        return 0;
    if (status < 0xC0)
        return 3;
    if (status < 0xE0)
        return 2;
    if (status < 0xF0)
        return 3;
    switch (status) {
    case 0xF0:
    case 0xF4:
    case 0xF5:
        return 0;
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    default:
        return 1;
    }
}

// A null backend selects RtMidiBackend. The object becomes visible to the port calls here, before
// CreateMidiClients has run, so those calls must cope with null clients.
RtMidiClients::RtMidiClients(std::shared_ptr<MidiBackend> backend)
    : m_backend(backend ? std::move(backend) : std::make_shared<RtMidiBackend>())
{
    g_midiPortsSystem.store(this);
}

RtMidiClients::~RtMidiClients()
{
    // The exchange clears the global only if it still points here, leaving a newer system in
    // place. It writes to its first argument on failure, hence the local copy of this.
    RtMidiClients* self = this;
    g_midiPortsSystem.compare_exchange_strong(self, nullptr);

    // The lists are emptied under the lock but closed after it is released, since a callback in
    // progress may be waiting for the lock. Once swapped out, a port is no longer found by OnInput
    // and its late messages are dropped.
    std::vector<std::unique_ptr<OutPort>> outPorts;
    std::vector<std::unique_ptr<InPort>> inPorts;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        outPorts.swap(m_outPorts);
        inPorts.swap(m_inPorts);
    }
    // Input first: closing waits for a running input callback, which may send.
    for (auto& port : inPorts) {
        // Caught port by port, so one failure does not keep the rest open and nothing escapes the
        // destructor.
        try {
            MidiPortsCloseIn(*port);
        } catch (const std::exception&) {
        }
    }
    inPorts.clear();
    for (auto& port : outPorts) {
        try {
            MidiPortsCloseOut(*port);
        } catch (const std::exception&) {
        }
    }
    outPorts.clear();
    m_pInClient.reset();
    m_pOutClient.reset();
}

// These two clients open no port here. The output one answers device queries, and both show that
// the library is usable; each opened port gets a client of its own, as a client holds one port at
// most.
bool RtMidiClients::CreateMidiClients()
{
    try {
        m_pInClient.reset();
        m_pInClient = m_backend->CreateInClient("BVMIDIIn", kMidiPortsQueueLimit);
        m_pOutClient.reset();
        m_pOutClient = m_backend->CreateOutClient("BVMIDIOut");
        return m_pInClient && m_pOutClient;
    } catch (const std::exception&) {
        return false;
    }
}

// Compares addresses and never dereferences the handle, so an unknown one simply gives null. The
// caller must hold m_lock, and the result is good only while the port stays in the list.
RtMidiClients::OutPort* RtMidiClients::FindOut(HMIDIOUT h) const
{
    for (const auto& port : m_outPorts) {
        if (reinterpret_cast<const void*>(port.get()) == reinterpret_cast<const void*>(h))
            return port.get();
    }
    return nullptr;
}

RtMidiClients::InPort* RtMidiClients::FindIn(const void* h) const
{
    for (const auto& port : m_inPorts) {
        if (reinterpret_cast<const void*>(port.get()) == h)
            return port.get();
    }
    return nullptr;
}

// Runs on the back end's input thread. Messages are dropped when this system is no longer the
// current one, when the port has left the list, or when the status has no short-message length.
void RtMidiClients::OnInput(InPort* port, const std::vector<unsigned char>& bytes)
{
    if (g_midiPortsSystem.load() != this || bytes.empty())
        return;
    MIDIINPROC callback = nullptr;
    DWORD_PTR instance = 0;
    DWORD startTime = 0;
    {
        // The fields are copied so that the lock is free during the callback; the callback may
        // call midiOutShortMsg, which takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(m_lock);
        if (!FindIn(port))
            return;
        callback = port->callback;
        instance = port->instance;
        startTime = port->startTime;
    }
    if (!callback)
        return;
    const int length = MidiMessageLength(bytes[0]);
    if (length == 0)
        return;
    DWORD packed = 0;
    const int available = std::min<int>(length, static_cast<int>(bytes.size()));
    // The first byte goes lowest: 0x90, 0x3C, 0x64 become 0x643C90. Bytes missing from a short
    // message stay zero, and bytes beyond the expected length are ignored.
    for (int i = 0; i < available; ++i)
        packed |= static_cast<DWORD>(bytes[i]) << (8 * i);
    // Milliseconds since midiInStart, on the same clock.
    const DWORD elapsed = timeGetTime() - startTime;
    callback(reinterpret_cast<HMIDIIN>(port), MIM_DATA, instance, packed, elapsed);
}

RtMidiClients* GetMidiSystem()
{
    return g_midiPortsSystem.load();
}

// The caller owns the result, and destroying it ends MIDI service. If the clients cannot be made,
// the half-built system is destroyed on return, which also withdraws it from the global pointer.
std::unique_ptr<RtMidiClients> CreateMidiSystem(std::shared_ptr<MidiBackend> backend)
{
    std::unique_ptr<RtMidiClients> system;
    try {
        system = std::make_unique<RtMidiClients>(std::move(backend));
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!system->CreateMidiClients())
        return nullptr;
    return system;
}

UINT midiOutGetNumDevs()
{
    RtMidiClients* system = GetMidiSystem();
    if (!system)
        return 0;
    std::lock_guard<std::mutex> lock(system->m_lock);
    if (!system->m_pOutClient)
        return 0;
    // A back end failure is reported as no devices.
    try {
        return system->m_pOutClient->GetPortCount();
    } catch (const std::exception&) {
        return 0;
    }
}

UINT midiInGetNumDevs()
{
    return 0;
}

MMRESULT midiOutGetDevCapsA(UINT_PTR uDeviceID, LPMIDIOUTCAPSA pmoc, UINT cbmoc)
{
    // A smaller size is accepted and gets just the leading part of the structure; a larger one
    // would make the final copy read past caps.
    if (!pmoc || cbmoc > sizeof(tagMIDIOUTCAPSA))
        return MMSYSERR_INVALPARAM;
    if (cbmoc == 0)
        return MMSYSERR_NOERROR;
    RtMidiClients* system = GetMidiSystem();
    if (!system)
        return MMSYSERR_ERROR;
    std::string name;
    {
        std::lock_guard<std::mutex> lock(system->m_lock);
        if (!system->m_pOutClient)
            return MMSYSERR_ERROR;
        try {
            // Device numbers start at 0, so with two ports 0 and 1 are valid and 2 is refused.
            if (uDeviceID >= system->m_pOutClient->GetPortCount())
                return MMSYSERR_BADDEVICEID;
            name = system->m_pOutClient->GetPortName(static_cast<unsigned>(uDeviceID));
        } catch (const std::exception&) {
            return MMSYSERR_BADDEVICEID;
        }
    }
    tagMIDIOUTCAPSA caps;
    std::memset(&caps, 0, sizeof caps);
    // Long names are cut to leave room for the terminating zero, which the memset has already put
    // there.
    const std::size_t n = std::min(name.size(), sizeof caps.szPname - 1);
    std::memcpy(caps.szPname, name.data(), n);
    caps.wTechnology = MOD_MIDIPORT;
    std::memcpy(pmoc, &caps, cbmoc);
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutOpen(LPHMIDIOUT phmo, UINT uDeviceID, DWORD_PTR /*dwCallback*/,
                     DWORD_PTR /*dwInstance*/, DWORD fdwOpen)
{
    RtMidiClients* system = GetMidiSystem();
    if (!system || !phmo || fdwOpen != CALLBACK_NULL)
        return MMSYSERR_ERROR;
    std::lock_guard<std::mutex> lock(system->m_lock);
    if (!system->m_pOutClient)
        return MMSYSERR_NOMEM;
    try {
        // The port is opened before it joins the list. If opening throws, the unique_ptr discards
        // it and no handle to it is listed.
        auto port = std::make_unique<RtMidiClients::OutPort>();
        port->client = system->m_backend->CreateOutClient("BVMIDIOut");
        if (!port->client)
            return MMSYSERR_NOMEM;
        port->client->OpenPort(uDeviceID, kMidiPortsPortName);
        *phmo = reinterpret_cast<HMIDIOUT>(port.get());
        system->m_outPorts.push_back(std::move(port));
        return MMSYSERR_NOERROR;
    } catch (const std::exception&) {
        return MMSYSERR_ERROR;
    }
}

MMRESULT midiOutShortMsg(HMIDIOUT hmo, DWORD dwMsg)
{
    RtMidiClients* system = GetMidiSystem();
    if (!system || !hmo)
        return MMSYSERR_ERROR;
    // The status byte alone decides how many bytes are sent: 0x643C90 goes out as 90 3C 64, while
    // for status 0xC0 the third byte is ignored.
    const int length = MidiMessageLength(static_cast<BYTE>(dwMsg & 0xFF));
    if (length == 0)
        return MIDIERR_BADOPENMODE;
    std::vector<unsigned char> bytes;
    for (int i = 0; i < length; ++i)
        bytes.push_back(static_cast<unsigned char>((dwMsg >> (8 * i)) & 0xFF));
    // Held through SendMessage, so midiOutClose on another thread cannot take the port away in the
    // middle of a send.
    std::lock_guard<std::mutex> lock(system->m_lock);
    RtMidiClients::OutPort* port = system->FindOut(hmo);
    if (!port)
        return MMSYSERR_INVALHANDLE;
    try {
        port->client->SendMessage(bytes);
        return MMSYSERR_NOERROR;
    } catch (const std::exception&) {
        return MMSYSERR_ERROR;
    }
}

MMRESULT midiOutReset(HMIDIOUT /*hmo*/)
{
    return GetMidiSystem() ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

// Closes input handles as well: the outputs are searched first, then the inputs. Do not call it
// for an input from that input's own callback, since closing waits for the callback to end.
MMRESULT midiOutClose(HMIDIOUT hmo)
{
    RtMidiClients* system = GetMidiSystem();
    if (!system)
        return MMSYSERR_ERROR;
    std::unique_ptr<RtMidiClients::OutPort> outPort;
    std::unique_ptr<RtMidiClients::InPort> inPort;
    {
        std::lock_guard<std::mutex> lock(system->m_lock);
        auto& outs = system->m_outPorts;
        auto outIt = std::find_if(outs.begin(), outs.end(), [hmo](const auto& p) {
            return reinterpret_cast<const void*>(p.get()) == reinterpret_cast<const void*>(hmo);
        });
        if (outIt != outs.end()) {
            // Taking the port out of the list makes the handle invalid at once; a second close
            // gets MMSYSERR_INVALHANDLE. The port is destroyed on return, even when closing it
            // fails.
            outPort = std::move(*outIt);
            outs.erase(outIt);
        } else {
            auto& ins = system->m_inPorts;
            auto inIt = std::find_if(ins.begin(), ins.end(), [hmo](const auto& p) {
                return reinterpret_cast<const void*>(p.get()) == reinterpret_cast<const void*>(hmo);
            });
            if (inIt == ins.end())
                return MMSYSERR_INVALHANDLE;
            inPort = std::move(*inIt);
            ins.erase(inIt);
        }
    }
    // Outside the lock: closing an input waits for its running callback.
    try {
        if (outPort)
            MidiPortsCloseOut(*outPort);
        else
            MidiPortsCloseIn(*inPort);
        return MMSYSERR_NOERROR;
    } catch (const std::exception&) {
        return MMSYSERR_ERROR;
    }
}

MMRESULT midiOutGetVolume(HMIDIOUT /*hmo*/, LPDWORD /*pdwVolume*/)
{
    return GetMidiSystem() ? MMSYSERR_NOTSUPPORTED : MMSYSERR_ERROR;
}

MMRESULT midiOutSetVolume(HMIDIOUT /*hmo*/, DWORD /*dwVolume*/)
{
    return GetMidiSystem() ? MMSYSERR_NOTSUPPORTED : MMSYSERR_ERROR;
}

// Opens the port without listening; data arrives only after midiInStart. Only function callbacks
// are accepted, passed as an integer and cast back.
MMRESULT midiInOpen(LPHMIDIIN phmi, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                    DWORD fdwOpen)
{
    RtMidiClients* system = GetMidiSystem();
    if (!system)
        return MMSYSERR_ERROR;
    if (!phmi || !dwCallback || fdwOpen != CALLBACK_FUNCTION)
        return MMSYSERR_INVALPARAM;
    auto callback = reinterpret_cast<MIDIINPROC>(dwCallback);
    HMIDIIN handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(system->m_lock);
        if (!system->m_pInClient)
            return MMSYSERR_NOMEM;
        try {
            auto port = std::make_unique<RtMidiClients::InPort>();
            port->client = system->m_backend->CreateInClient("BVMIDIIn", kMidiPortsQueueLimit);
            if (!port->client)
                return MMSYSERR_NOMEM;
            port->client->OpenPort(uDeviceID, kMidiPortsPortName);
            port->callback = callback;
            port->instance = dwInstance;
            handle = reinterpret_cast<HMIDIIN>(port.get());
            system->m_inPorts.push_back(std::move(port));
        } catch (const std::exception&) {
            return MMSYSERR_ERROR;
        }
    }
    *phmi = handle;
    // Called on the caller's own thread, after the lock is released and the handle stored, so the
    // callback can already use both the handle and the other MIDI calls.
    callback(handle, MIM_OPEN, dwInstance, 0, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT midiInStart(HMIDIIN hmi)
{
    RtMidiClients* system = GetMidiSystem();
    if (!system)
        return MMSYSERR_ERROR;
    if (!hmi)
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lock(system->m_lock);
    RtMidiClients::InPort* port = system->FindIn(hmi);
    if (!port)
        return MMSYSERR_INVALHANDLE;
    MMRESULT result = MMSYSERR_NOERROR;
    try {
        // The lambda keeps raw pointers. They hold because closing a port and destroying the
        // system both cancel the callback before the port is freed.
        port->client->SetCallback([system, port](double, const std::vector<unsigned char>& bytes) {
            system->OnInput(port, bytes);
        });
    } catch (const std::exception&) {
        result = MMSYSERR_ERROR;
    }
    port->startTime = timeGetTime();
    return result;
}

// The port stays open and listed, so midiInStart can resume it, with times counted from the new
// start. Like closing, this must not be called from the port's own callback.
MMRESULT midiInStop(HMIDIIN hmi)
{
    RtMidiClients* system = GetMidiSystem();
    if (!system)
        return MMSYSERR_ERROR;
    if (!hmi)
        return MMSYSERR_INVALPARAM;
    MidiInClient* client = nullptr;
    {
        std::lock_guard<std::mutex> lock(system->m_lock);
        RtMidiClients::InPort* port = system->FindIn(hmi);
        if (!port)
            return MMSYSERR_INVALHANDLE;
        client = port->client.get();
    }
    // Outside the lock: cancelling waits for a running callback, which takes
    // the lock. Ports are closed only on the caller's thread, so the client
    // stays alive here.
    try {
        client->CancelCallback();
        return MMSYSERR_NOERROR;
    } catch (const std::exception&) {
        return MMSYSERR_ERROR;
    }
}

} // namespace bv
