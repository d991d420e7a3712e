// The sequencer: circular event buffers that the play engine fills and the
// timer tick drains, the song clock and the sequencer commands. All state
// is process-wide and guarded by one recursive lock; the tick only
// try-locks it, so a busy lock drops a tick instead of blocking the GUI.
#pragma once

#include "WinApi/MidiPorts.h"
#include "WinApi/SystemFunctions.h"

#include <cstdint>

class QWidget;

namespace bv {

// One buffered event. Bit 31 of a message word marks a sequencer command
// (command byte in bits 24-31); otherwise bits 0-23 are a short MIDI
// message and bits 24-30 its output port.
struct SequencerEvent
{
    std::uint32_t time = 0; // sequencer ticks
    std::uint32_t message = 0;
    std::uint32_t reverseMessage = 0;
    std::uint64_t userData = 0;
    std::uint64_t reverseUserData = 0;
};

// A two-direction circular buffer; its handle is the header's address.
struct CircularEventBuffer
{
    std::uint16_t overflow = 0;
    std::uint32_t capacity = 0;
    std::uint32_t storedCount = 0;
    SequencerEvent* dataBegin = nullptr;
    SequencerEvent* dataEnd = nullptr;
    SequencerEvent* head = nullptr;
    SequencerEvent* tail = nullptr;
    SequencerEvent* cursor = nullptr;
    std::uint32_t fullThreshold = 0;
    std::uint32_t historyLimit = 0;
    std::uint32_t backwardCount = 0;
    std::uint32_t forwardCount = 0;
    std::int32_t direction = 1;
    std::int32_t pendingBufferEmpty = 0;
    std::int32_t pendingPeriod = 0;
    std::int32_t pendingTakenEvent = 0;
    std::int32_t pendingInputEvent = 0;
    std::int32_t takenEventBacklog = 0;
};

inline CircularEventBuffer* BufferFromHandle(std::uint64_t handle)
{
    return reinterpret_cast<CircularEventBuffer*>(static_cast<std::uintptr_t>(handle));
}

// Backlog of taken-event notices at which the receiver counts as lagging,
// and the level it must drop to before it no longer does.
constexpr std::int32_t kTakenEventBacklogHigh = 30;
constexpr std::int32_t kTakenEventBacklogLow = 20;

constexpr std::uint32_t kTimeOriginMarker = 0x80000000u;
constexpr std::uint32_t kNoNextTime = 0xFFFFFFFFu;
constexpr int kSequencerPorts = 32;

// ---------------------------------------------------------------------------
// Buffers.

std::uint64_t AllocCircularBuffer16(std::uint32_t capacity);
void FreeCircularBuffer16(std::uint64_t handle);
void ClearCircularBuffer16(std::uint64_t handle);
void PutEvent16(std::uint64_t handle, const SequencerEvent* pEvent);
std::uint16_t GetEvent16(std::uint64_t handle, SequencerEvent* pEvent);
// Next event's time in song milliseconds, kNoNextTime when there is none.
std::uint32_t GetNextTime16(std::uint64_t handle, SequencerEvent* pEvent);
std::uint32_t GetLastPutTime16(std::uint64_t handle);
SequencerEvent* GetLastPutEvent16(std::uint64_t handle, SequencerEvent* pEvent);
int IsBufEmpty16(std::uint64_t handle);
int IsBufFull16(std::uint64_t handle);
std::int32_t CBufGetDir16(std::uint64_t handle);
void CBufSetDir16(std::uint64_t handle, std::int32_t direction);
void ChangeDir16(std::uint64_t handle);
int IsPending_WM_BUFFEREMPTY16(std::uint64_t handle);
int IsPending_WM_PERIOD16(std::uint64_t handle);
int IsPending_WM_TAKENEVENT16(std::uint64_t handle);
int IsPending_WM_INPUTEVENT16(std::uint64_t handle);
void SetPending_WM_BUFFEREMPTY16(std::uint64_t handle, int value);
void SetPending_WM_PERIOD16(std::uint64_t handle, int value);
void SetPending_WM_INPUTEVENT16(std::uint64_t handle, int value);
// Non-zero: one more taken-event notice in flight; zero: one handled.
void SetPending_WM_TAKENEVENT16(std::uint64_t handle, int value);

// ---------------------------------------------------------------------------
// The lock. Lock and TryLock answer 1 when they hold it.

int SequencerLock();
void SequencerUnlock();
int SequencerTryLock();

// Holds the lock for a scope.
class SequencerGuard
{
public:
    SequencerGuard() : m_bHeld(SequencerLock() != 0) {}
    ~SequencerGuard()
    {
        if (m_bHeld)
            SequencerUnlock();
    }
    SequencerGuard(const SequencerGuard&) = delete;
    SequencerGuard& operator=(const SequencerGuard&) = delete;

private:
    bool m_bHeld;
};

// The event a take would read, without moving anything; false when the
// current direction is empty.
bool PeekEvent16(std::uint64_t handle, SequencerEvent* pEvent);
// The tick lets go of a buffer that is being freed.
void ForgetPlayBuffer(std::uint64_t handle);

// ---------------------------------------------------------------------------
// Timer, tick and commands.

// Silences and closes the ports and returns every setting to its default.
int InitializeDll16(QWidget* pWnd);
int StartTimer16(std::uint32_t periodMs, std::uint32_t measureMs, std::uint32_t beatMs, std::uint32_t clockMs,
                 std::int32_t startTicks, QWidget* pWnd, std::uint64_t playBuffer, std::uint16_t flags,
                 std::uint32_t portMask);
int SetTimerData16(std::uint32_t periodMs, std::uint32_t measureMs, std::uint32_t beatMs, std::uint32_t clockMs,
                   std::int32_t startTicks, QWidget* pWnd, std::uint64_t playBuffer, std::uint16_t flags,
                   std::uint32_t portMask);
void StopTimer16();
void GoToTime16(std::int32_t ticks, QWidget* pWnd, std::uint64_t playBuffer, int reset);
void EnableSound16(std::uint32_t portMask);
void DisableSound16();
void AllNotesOff16();
// A short message now (extra: ports to enable as well), or a command.
void MidiMessage16(std::uint32_t message, std::uint32_t extra);
// Told of every command word (bit 31 set) before it runs; returns the
// observer it replaces.
using SequencerCommandObserver = void (*)(std::uint32_t message);
SequencerCommandObserver SetSequencerCommandObserver(SequencerCommandObserver observer);

// Like InitializeDll16 without keeping a window; the arguments are ignored.
int DllEntryPoint(std::uint32_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint32_t, std::uint16_t);
int BeforeFreeDll16();
// Kept for callers of the library's surface; they have no effect.
void StartNote16(char key, char velocity, char channel, std::uint32_t durationMs);
void StopNote16(char key, char channel, int port);

// ---------------------------------------------------------------------------
// Output devices and ports. Devices 0 to C - 1 are the custom (software)
// devices, C to C + H - 1 the hardware outputs, 0xFFFFFFFF the MIDI Mapper.

constexpr UINT kMidiMapperDevice = 0xFFFFFFFFu;

// An open output device: kind 0 the MIDI Mapper (no device), 1 a hardware
// output, 2 a custom device.
struct SequencerPort
{
    std::int32_t kind = 0;
    void* device = nullptr;
};
using HSEQPORT = SequencerPort*;

using CustomMidiOutGetNumDevsProc = UINT (*)();
using CustomMidiOutGetDevCapsAProc = MMRESULT (*)(UINT device, LPMIDIOUTCAPSA pCaps, UINT size);
using CustomMidiOutOpenProc = MMRESULT (*)(void** ppDevice, UINT device, DWORD_PTR callback, DWORD_PTR instance,
                                           DWORD flags);
using CustomMidiOutCloseProc = MMRESULT (*)(void* pDevice);
using CustomMidiOutResetProc = MMRESULT (*)(void* pDevice);
using CustomMidiOutShortMsgProc = MMRESULT (*)(void* pDevice, DWORD message);
using CustomMidiOutGetVolumeProc = MMRESULT (*)(void* pDevice, DWORD* pVolume);
using CustomMidiOutSetVolumeProc = MMRESULT (*)(void* pDevice, DWORD volume);

void RegisterCustomMidiOutGetNumDevsProc16(CustomMidiOutGetNumDevsProc proc);
void RegisterCustomMidiOutGetDevCapsAProc16(CustomMidiOutGetDevCapsAProc proc);
void RegisterCustomMidiOutOpenProc16(CustomMidiOutOpenProc proc);
void RegisterCustomMidiOutCloseProc16(CustomMidiOutCloseProc proc);
void RegisterCustomMidiOutResetProc16(CustomMidiOutResetProc proc);
void RegisterCustomMidiOutShortMsgProc16(CustomMidiOutShortMsgProc proc);
void RegisterCustomMidiOutGetVolumeProc16(CustomMidiOutGetVolumeProc proc);
void RegisterCustomMidiOutSetVolumeProc16(CustomMidiOutSetVolumeProc proc);

UINT MidiOutGetNumDevs16();
MMRESULT MidiOutGetDevCapsA16(UINT device, LPMIDIOUTCAPSA pCaps, UINT size);
MMRESULT MidiOutOpen16(HSEQPORT* pOut, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT MidiOutClose16(HSEQPORT hPort);
MMRESULT MidiOutReset16(HSEQPORT hPort);
MMRESULT MidiOutShortMsg16(HSEQPORT hPort, DWORD message);
MMRESULT MidiOutGetVolume16(HSEQPORT hPort, DWORD* pVolume);
MMRESULT MidiOutSetVolume16(HSEQPORT hPort, DWORD volume);

// Port volume record of a port (0-31) as the tick uses it.
struct SequencerPortVolume
{
    std::uint32_t deviceVolume = 0xFFFFFFFFu;
    std::uint16_t left = 0xFFFF;
    std::uint16_t right = 0xFFFF;
    // 0-100 scales velocities, -1 no scaling, -2 the device applies it.
    std::int32_t percent = -1;
};
SequencerPortVolume GetPortVolume16(int nPort);
// Bit n for every open port.
std::uint32_t GetOpenPorts16();

// ---------------------------------------------------------------------------
// MIDI input: thru and recording.

int StartEcho16(std::uint32_t inputMask, std::uint32_t outputMask);
int StopEcho16();
int StartRecord16(std::uint32_t periodMs, QWidget* pWnd, std::uint64_t playBuffer, std::uint64_t recordBuffer,
                  std::int32_t startTicks, std::int32_t endTicks, int waitForInput, std::uint32_t inputMask);
void StopRecord16();
bool IsRecording16();

// ---------------------------------------------------------------------------
// Seams of the neighbours: the clock, the output ports and the notices.

using SequencerClock = DWORD (*)();
// Answers the clock it replaces; null restores the framework's clock.
SequencerClock SetSequencerClock(SequencerClock clock);

// The 32 numbered output ports as the tick and the commands use them. The
// sequencer's own port table (over MidiOutOpen16 and its relatives) serves
// unless another output is registered.
class ISequencerPortOutput
{
public:
    virtual ~ISequencerPortOutput() = default;
    virtual bool IsPortOpen(int nPort) = 0;
    // Opens port n on output device n - 1 (port 0 on the MIDI Mapper);
    // false leaves it closed.
    virtual bool Open(int nPort) = 0;
    // Resets and closes the device of an open port.
    virtual void Close(int nPort) = 0;
    virtual MMRESULT Send(int nPort, DWORD message) = 0;
    virtual MMRESULT GetVolume(int nPort, DWORD* pVolume) = 0;
    virtual MMRESULT SetVolume(int nPort, DWORD volume) = 0;
};
// Answers the output it replaces; null restores the port table.
ISequencerPortOutput* SetSequencerPortOutput(ISequencerPortOutput* pOutput);
// The sequencer's own port table.
ISequencerPortOutput* SequencerPortTable();

enum class SequencerNoticeKind {
    Period,
    TakenEvent,
    BufferEmpty,
    InputEvent,
    TimingChangeTime,
    TimingChange,
};

struct SequencerNotice
{
    SequencerNoticeKind kind = SequencerNoticeKind::Period;
    std::int64_t first = 0;
    std::uint64_t second = 0;
};

// Called on the thread that raises a notice; the receiver posts it on to
// the GUI thread. Without one, notices are dropped.
using SequencerNoticePoster = void (*)(const SequencerNotice& notice);
SequencerNoticePoster SetSequencerNoticePoster(SequencerNoticePoster poster);

// One timer tick (what the periodic timer calls).
void SequencerTimerTick();

// A read-only view of the timebase and the song clock, for the playback
// layer's display and for checks.
struct SequencerTiming
{
    std::uint32_t rate = 0;
    std::uint32_t wholeNoteTicks = 0;
    bool rateFixed = false;
    std::uint32_t tempo = 0;
    std::uint32_t tempoMultiplier = 0;
    bool tempoLock = false;
    std::uint32_t measureTicks = 0;
    std::uint32_t measureMs = 0;
    std::uint32_t beatMs = 0;
    std::int32_t songMs = 0;
    std::int32_t lastMs = 0;
    std::int32_t songTicks = 0;
    std::int32_t startOffset = 0;
    std::int32_t nextMeasureMs = 0;
    std::int32_t nextBeatMs = 0;
    std::uint32_t preRollMeasures = 0;
    bool running = false;
};
SequencerTiming GetSequencerTiming16();

// Whether the channel (port 0-31) tracks the key as sounding, and its count.
bool IsNoteSounding16(int nPort, int nChannel, int nKey);
int SoundingNoteCount16(int nPort, int nChannel);

// Tick time to song milliseconds and back, with the current timebase.
std::int32_t SequencerTicksToMs(std::int32_t ticks);
std::int32_t SequencerMsToTicks(std::int32_t ms);

} // namespace bv
