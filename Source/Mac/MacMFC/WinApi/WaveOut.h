// Win32-style wave output (the waveOut functions) and the multimedia timer
// resolution calls. Each open device has a driver thread that plays the
// written buffers in order and hands each back through the callback
// (WOM_DONE). The sound itself goes to a back end: ALSA for the program, a
// clock-driven null device for tests.
#pragma once

#include "AfxTypes.h"
#include "WinApi/MidiPorts.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace bv {

using HWAVEOUT = struct HWAVEOUT__*;
using LPHWAVEOUT = HWAVEOUT*;

constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;
constexpr DWORD CALLBACK_TYPEMASK = 0x70000;
constexpr UINT WOM_OPEN = 955;
constexpr UINT WOM_CLOSE = 956;
constexpr UINT WOM_DONE = 957;
constexpr DWORD WHDR_DONE = 0x01;
constexpr DWORD WHDR_PREPARED = 0x02;
constexpr DWORD WHDR_INQUEUE = 0x10;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_BADERRNUM = 9;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;
constexpr MMRESULT TIMERR_NOCANDO = 97;
constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr UINT TIME_MS = 0x0001;
constexpr UINT TIME_SAMPLES = 0x0002;
constexpr UINT TIME_BYTES = 0x0004;

#pragma pack(push, 1)
struct WAVEFORMATEX
{
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "wave format layout");

struct WAVEHDR
{
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};
using LPWAVEHDR = WAVEHDR*;
static_assert(sizeof(void*) != 8 || sizeof(WAVEHDR) == 48, "wave header layout");

struct WAVEOUTCAPSA
{
    WORD wMid;
    WORD wPid;
    UINT vDriverVersion;
    char szPname[32];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
    DWORD dwSupport;
};
static_assert(sizeof(WAVEOUTCAPSA) == 52, "wave capabilities layout");

struct MMTIME
{
    UINT wType;
    union {
        DWORD ms;
        DWORD sample;
        DWORD cb;
        DWORD ticks;
        struct
        {
            BYTE hour, min, sec, frame, fps, dummy, pad[2];
        } smpte;
        struct
        {
            DWORD songptrpos;
        } midi;
    } u;
};
static_assert(sizeof(MMTIME) == 12, "time record layout");

using LPWAVEOUTPROC = void (*)(HWAVEOUT hwo, UINT uMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                               DWORD_PTR dwParam2);

// ---------------------------------------------------------------------------
// Back ends

// One open output; used by its driver thread only (Drop also from Reset).
class WaveOutStream
{
public:
    virtual ~WaveOutStream() = default;
    // Plays the bytes; returns once the device has taken them.
    virtual bool Play(const void* pData, std::size_t nBytes) = 0;
    // Forgets what is buffered and not yet heard.
    virtual void Drop() = 0;
};

class WaveOutBackend
{
public:
    virtual ~WaveOutBackend() = default;
    virtual UINT GetDeviceCount() = 0;
    virtual std::string GetDeviceName(UINT nDevice) = 0;
    // Null when the device cannot be opened with the format.
    virtual std::unique_ptr<WaveOutStream> Open(UINT nDevice, const WAVEFORMATEX& format) = 0;
};

// ALSA playback on a PCM by name ("default" for the program). With
// "default" the device count is 0 unless that PCM can be opened, so a
// machine without a sound card has no wave output.
class AlsaWaveBackend : public WaveOutBackend
{
public:
    explicit AlsaWaveBackend(std::string strPcm = "default");
    UINT GetDeviceCount() override;
    std::string GetDeviceName(UINT nDevice) override;
    std::unique_ptr<WaveOutStream> Open(UINT nDevice, const WAVEFORMATEX& format) override;

private:
    std::string pcm;
};

// One device that takes each buffer after the time it would play and
// keeps every byte it was given.
class ClockedNullWaveBackend : public WaveOutBackend
{
public:
    UINT GetDeviceCount() override { return 1; }
    std::string GetDeviceName(UINT) override { return "Null wave output"; }
    std::unique_ptr<WaveOutStream> Open(UINT nDevice, const WAVEFORMATEX& format) override;
    std::vector<std::uint8_t> Played() const;
    void ClearPlayed();

private:
    friend class ClockedNullStream;
    mutable std::mutex mutex;
    std::vector<std::uint8_t> played;
};

// The program's back end (ALSA "default") unless one is set.
WaveOutBackend* SetWaveOutBackend(WaveOutBackend* pBackend);

// ---------------------------------------------------------------------------
// waveOut functions

UINT waveOutGetNumDevs();
MMRESULT waveOutGetDevCapsA(UINT_PTR uDeviceID, WAVEOUTCAPSA* pwoc, UINT cbwoc);
MMRESULT waveOutGetErrorTextA(MMRESULT mmrError, LPSTR pszText, UINT cchText);
// Only CALLBACK_FUNCTION (or CALLBACK_NULL) notifications.
MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen);
// WAVERR_STILLPLAYING while buffers are queued.
MMRESULT waveOutClose(HWAVEOUT hwo);
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
// Returns every queued buffer as done, in queue order, without playing it.
MMRESULT waveOutReset(HWAVEOUT hwo);
MMRESULT waveOutGetPosition(HWAVEOUT hwo, MMTIME* pmmt, UINT cbmmt);
MMRESULT waveOutGetID(HWAVEOUT hwo, UINT* puDeviceID);
MMRESULT waveOutMessage(HWAVEOUT hwo, UINT uMsg, DWORD_PTR dw1, DWORD_PTR dw2);

// The resolution requests of the multimedia timers; every begin needs its end.
MMRESULT timeBeginPeriod(UINT uPeriod);
MMRESULT timeEndPeriod(UINT uPeriod);

} // namespace bv
