/*
 * Implements Win32-style waveOut playback over an exchangeable back end, plus counted timer
 * resolution requests. Opening a device creates a Port that owns a stream and a thread, and the
 * port's address serves as the handle. Writes append header pointers to the port's queue; the
 * thread plays the front one, marks it done and reports it through the callback. The port's mutex
 * guards the queue and its state, while a global mutex guards the set of open ports. A header has
 * to be prepared before it is written, and the queue has to be empty before the port can be
 * closed.
 */
#include "WinApi/WaveOut.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <thread>

namespace bv {

// The handle's type; every open output derives from it.
struct HWAVEOUT__
{
};

namespace waveout_detail {

// ---------------------------------------------------------------------------
// ALSA

class AlsaStream : public WaveOutStream
{
public:
    // Play divides by frameBytes, so it must not be zero; AlsaWaveBackend::Open ensures this by
    // refusing zero channels and sample sizes other than 8 or 16 bits.
    AlsaStream(snd_pcm_t* pPcm, unsigned nFrameBytes) : pcm(pPcm), frameBytes(nFrameBytes) {}
    ~AlsaStream() override
    {
        // Draining blocks until the frames ALSA still holds have been played, so closing does not
        // cut off the end of the last buffer.
        snd_pcm_drain(pcm);
        snd_pcm_close(pcm);
    }
    bool Play(const void* pData, std::size_t nBytes) override
    {
        auto* p = static_cast<const char*>(pData);
        // ALSA counts in frames, so a trailing partial frame is left out: with 4-byte frames, 1026
        // bytes give 256 frames and the last 2 bytes are not played.
        snd_pcm_uframes_t frames = nBytes / frameBytes;
        while (frames > 0) {
            snd_pcm_sframes_t n = snd_pcm_writei(pcm, p, frames);
            if (n < 0) {
                // Recovery covers an underrun, a suspend or an interrupted call; the same frames
                // are then tried again, because neither frames nor p has moved.
                if (snd_pcm_recover(pcm, int(n), 1) < 0)
                    return false;
                continue;
            }
            frames -= snd_pcm_uframes_t(n);
            p += std::size_t(n) * frameBytes;
        }
        return true;
    }
    void Drop() override
    {
        // Dropping leaves the PCM stopped, so it has to be prepared again before Play can write to
        // it.
        snd_pcm_drop(pcm);
        snd_pcm_prepare(pcm);
    }

private:
    snd_pcm_t* pcm;
    unsigned frameBytes;
};

// ---------------------------------------------------------------------------
// One open output and its driver thread.

struct Port : HWAVEOUT__
{
    WAVEFORMATEX format{};
    // Kept as the caller gave it, so WAVE_MAPPER is stored unchanged and waveOutGetID returns it.
    UINT deviceId = 0;
    LPWAVEOUTPROC callback = nullptr;
    DWORD_PTR instance = 0;
    std::unique_ptr<WaveOutStream> stream;
    // Guards the queue, dropping, stop and bytesPlayed.
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable emptied;
    // Holds the caller's pointers, not copies, so a header and its data must stay alive until it
    // comes back as done.
    std::deque<WAVEHDR*> queue;
    // While set (a reset runs) queued buffers are handed back unplayed.
    bool dropping = false;
    bool stop = false;
    std::uint64_t bytesPlayed = 0;
    std::thread thread;

    // Call this without the port's mutex held: the callback may call waveOutWrite on the same
    // handle, and the mutex is not recursive.
    void Notify(UINT uMsg, DWORD_PTR p1)
    {
        if (callback)
            callback(this, uMsg, instance, p1, 0);
    }

    // Body of the driver thread. The mutex is held except while a buffer plays or the callback
    // runs, so writers and position queries need not wait for a whole buffer.
    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            // The predicate is tested under the mutex, so a write or stop made before the wait
            // begins is not missed.
            wake.wait(lock, [this] { return stop || !queue.empty(); });
            if (queue.empty())
                return;
            WAVEHDR* pHeader = queue.front();
            // Read once for each buffer: a reset that begins during Play lets that buffer finish
            // and count, and skips the ones behind it.
            const bool bPlay = !dropping;
            lock.unlock();
            if (bPlay)
                stream->Play(pHeader->lpData, pHeader->dwBufferLength);
            lock.lock();
            // The buffer leaves the queue only now, so while it plays waveOutClose answers
            // WAVERR_STILLPLAYING and waveOutReset waits for it.
            queue.pop_front();
            if (bPlay)
                bytesPlayed += pHeader->dwBufferLength;
            // The flags change before the callback runs, so the callback can already unprepare the
            // header or write it again.
            pHeader->dwFlags = (pHeader->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
            if (queue.empty())
                emptied.notify_all();
            lock.unlock();
            Notify(WOM_DONE, reinterpret_cast<DWORD_PTR>(pHeader));
            lock.lock();
        }
    }
};

std::mutex& PortsMutex()
{
    static std::mutex m;
    return m;
}

std::set<Port*>& Ports()
{
    static std::set<Port*> s;
    return s;
}

// The value is only compared with the set's entries, not dereferenced, so an unknown or closed
// handle simply gives null. The result is usable until waveOutClose deletes the port.
Port* Find(HWAVEOUT h)
{
    std::lock_guard<std::mutex> lock(PortsMutex());
    auto it = Ports().find(static_cast<Port*>(h));
    return it == Ports().end() ? nullptr : *it;
}

std::atomic<WaveOutBackend*>& CurrentBackend()
{
    static std::atomic<WaveOutBackend*> s_p{nullptr};
    return s_p;
}

// Falls back to ALSA when no back end is set. An open port keeps the stream it was given, so
// changing the back end affects later opens only.
WaveOutBackend& Backend()
{
    static AlsaWaveBackend s_alsa;
    WaveOutBackend* p = CurrentBackend().load();
    return p ? *p : s_alsa;
}

std::mutex& PeriodMutex()
{
    static std::mutex m;
    return m;
}

// Open requests for each period value; an entry exists only while its count is above zero.
std::map<UINT, int>& Periods()
{
    static std::map<UINT, int> m;
    return m;
}

} // namespace waveout_detail

// ---------------------------------------------------------------------------

AlsaWaveBackend::AlsaWaveBackend(std::string strPcm) : pcm(std::move(strPcm)) {}

// Probes by opening the PCM without blocking, so a busy device counts as absent instead of
// stalling the caller.
UINT AlsaWaveBackend::GetDeviceCount()
{
    snd_pcm_t* pPcm = nullptr;
    if (snd_pcm_open(&pPcm, pcm.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return 0;
    snd_pcm_close(pPcm);
    return 1;
}

std::string AlsaWaveBackend::GetDeviceName(UINT nDevice)
{
    return nDevice == 0 ? "ALSA " + pcm : std::string();
}

std::unique_ptr<WaveOutStream> AlsaWaveBackend::Open(UINT nDevice, const WAVEFORMATEX& format)
{
    if (nDevice != 0 || format.wFormatTag != WAVE_FORMAT_PCM || format.nChannels == 0 ||
        (format.wBitsPerSample != 8 && format.wBitsPerSample != 16))
        return nullptr;
    snd_pcm_t* pPcm = nullptr;
    if (snd_pcm_open(&pPcm, pcm.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0)
        return nullptr;
    const snd_pcm_format_t sampleFormat = format.wBitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    // The 1 lets ALSA resample when the device lacks the rate, and 200000 is the wanted latency in
    // microseconds (0.2 s). Nothing owns the PCM yet, so a failure has to close it here.
    if (snd_pcm_set_params(pPcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.nChannels,
                           format.nSamplesPerSec, 1, 200000) < 0) {
        snd_pcm_close(pPcm);
        return nullptr;
    }
    // The second argument is the frame size: 2 channels of 16 bits give 2 * 16 / 8 = 4 bytes.
    return std::make_unique<waveout_detail::AlsaStream>(pPcm, unsigned(format.nChannels) * format.wBitsPerSample / 8);
}

// ---------------------------------------------------------------------------

class ClockedNullStream : public WaveOutStream
{
public:
    // Keeps a reference to the back end, which must outlive the stream. The rate is raised to at
    // least 1 because Play divides by it.
    ClockedNullStream(ClockedNullWaveBackend& owner, const WAVEFORMATEX& format)
        : backend(owner), bytesPerSecond(std::max<DWORD>(format.nAvgBytesPerSec, 1)),
          due(std::chrono::steady_clock::now())
    {
    }
    bool Play(const void* pData, std::size_t nBytes) override
    {
        {
            std::lock_guard<std::mutex> lock(backend.mutex);
            auto* p = static_cast<const std::uint8_t*>(pData);
            backend.played.insert(backend.played.end(), p, p + nBytes);
        }
        const auto now = std::chrono::steady_clock::now();
        // Each buffer falls due one duration after the one before, so back-to-back buffers do not
        // drift; after a pause the count starts from now. For example, 17640 bytes at 176400 bytes
        // per second add 100000 microseconds.
        due = std::max(due, now) + std::chrono::microseconds(std::uint64_t(nBytes) * 1000000u / bytesPerSecond);
        std::this_thread::sleep_until(due);
        return true;
    }
    void Drop() override {}

private:
    ClockedNullWaveBackend& backend;
    DWORD bytesPerSecond;
    std::chrono::steady_clock::time_point due;
};

std::unique_ptr<WaveOutStream> ClockedNullWaveBackend::Open(UINT nDevice, const WAVEFORMATEX& format)
{
    if (nDevice != 0 || format.wFormatTag != WAVE_FORMAT_PCM)
        return nullptr;
    return std::make_unique<ClockedNullStream>(*this, format);
}

std::vector<std::uint8_t> ClockedNullWaveBackend::Played() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return played;
}

void ClockedNullWaveBackend::ClearPlayed()
{
    std::lock_guard<std::mutex> lock(mutex);
    played.clear();
}

// Returns the previous setting so that a caller can put it back; null selects ALSA again. The
// pointer is not owned, so the back end must live for as long as it is set.
WaveOutBackend* SetWaveOutBackend(WaveOutBackend* pBackend)
{
    return waveout_detail::CurrentBackend().exchange(pBackend);
}

// ---------------------------------------------------------------------------

UINT waveOutGetNumDevs()
{
    return waveout_detail::Backend().GetDeviceCount();
}

MMRESULT waveOutGetDevCapsA(UINT_PTR uDeviceID, WAVEOUTCAPSA* pwoc, UINT cbwoc)
{
    if (!pwoc || cbwoc < sizeof(WAVEOUTCAPSA))
        return MMSYSERR_INVALPARAM;
    UINT nDevice = 0;
    // uDeviceID may be an open handle as well as a device number, so it is looked up among the
    // ports first. WAVE_MAPPER, given directly or stored in the port, means device 0.
    if (waveout_detail::Port* pPort = waveout_detail::Find(reinterpret_cast<HWAVEOUT>(uDeviceID)))
        nDevice = pPort->deviceId == WAVE_MAPPER ? 0 : pPort->deviceId;
    else if (UINT(uDeviceID) != WAVE_MAPPER)
        nDevice = UINT(uDeviceID);
    WaveOutBackend& backend = waveout_detail::Backend();
    if (nDevice >= backend.GetDeviceCount())
        return MMSYSERR_BADDEVICEID;
    WAVEOUTCAPSA caps{};
    caps.wMid = 0xFFFF;
    caps.wPid = 0xFFFF;
    caps.vDriverVersion = 0x0100;
    // caps starts zeroed and at most 31 of the 32 characters are copied, so the name stays
    // terminated.
    std::strncpy(caps.szPname, backend.GetDeviceName(nDevice).c_str(), sizeof caps.szPname - 1);
    caps.dwFormats = 0x00000FFF;
    caps.wChannels = 2;
    std::memcpy(pwoc, &caps, sizeof caps);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetErrorTextA(MMRESULT mmrError, LPSTR pszText, UINT cchText)
{
    if (!pszText || cchText == 0)
        return MMSYSERR_INVALPARAM;
    static const std::map<MMRESULT, const char*> texts = {
        {MMSYSERR_NOERROR, "The specified command was carried out."},
        {MMSYSERR_ERROR, "Undefined external error."},
        {MMSYSERR_BADDEVICEID, "A device ID has been used that is out of range for your system."},
        {MMSYSERR_INVALHANDLE, "An invalid handle was passed to a system function."},
        {MMSYSERR_NODRIVER, "There is no driver installed on your system."},
        {MMSYSERR_NOMEM, "Not enough memory available for this task."},
        {MMSYSERR_NOTSUPPORTED, "This function is not supported."},
        {MMSYSERR_INVALPARAM, "An invalid parameter was passed to a system function."},
        {WAVERR_BADFORMAT, "The specified format is not supported or cannot be translated."},
        {WAVERR_STILLPLAYING, "The buffers are still playing."},
        {WAVERR_UNPREPARED, "The wave header was not prepared."},
    };
    auto it = texts.find(mmrError);
    if (it == texts.end()) {
        pszText[0] = '\0';
        return MMSYSERR_BADERRNUM;
    }
    // strncpy adds no terminator when it cuts the text, hence the next line: a cchText of 8 gives
    // 7 characters, "The spe", and the zero.
    std::strncpy(pszText, it->second, cchText - 1);
    pszText[cchText - 1] = '\0';
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen)
{
    if (!phwo || !pwfx)
        return MMSYSERR_INVALPARAM;
    *phwo = nullptr;
    const DWORD kind = fdwOpen & CALLBACK_TYPEMASK;
    if (kind != CALLBACK_FUNCTION && kind != CALLBACK_NULL)
        return MMSYSERR_NOTSUPPORTED;
    WaveOutBackend& backend = waveout_detail::Backend();
    const UINT nCount = backend.GetDeviceCount();
    if (nCount == 0)
        return MMSYSERR_NODRIVER;
    const UINT nDevice = uDeviceID == WAVE_MAPPER ? 0 : uDeviceID;
    if (nDevice >= nCount)
        return MMSYSERR_BADDEVICEID;
    if (pwfx->wFormatTag != WAVE_FORMAT_PCM || pwfx->nChannels == 0 || pwfx->nBlockAlign == 0)
        return WAVERR_BADFORMAT;
    // The unique_ptr owns the port until the release below, so the early returns also destroy the
    // stream.
    auto pPort = std::make_unique<waveout_detail::Port>();
    pPort->stream = backend.Open(nDevice, *pwfx);
    if (!pPort->stream)
        return WAVERR_BADFORMAT;
    pPort->format = *pwfx;
    pPort->deviceId = uDeviceID;
    if (kind == CALLBACK_FUNCTION)
        pPort->callback = reinterpret_cast<LPWAVEOUTPROC>(dwCallback);
    pPort->instance = dwInstance;
    waveout_detail::Port* p = pPort.get();
    try {
        // The thread may start before the handle is published, since the queue is empty and it
        // just waits.
        p->thread = std::thread([p] { p->Run(); });
    } catch (const std::system_error&) {
        return MMSYSERR_NOMEM;
    }
    {
        std::lock_guard<std::mutex> lock(waveout_detail::PortsMutex());
        // Ownership passes to the set's raw pointer; waveOutClose deletes the port.
        waveout_detail::Ports().insert(pPort.release());
    }
    *phwo = p;
    // Runs on the caller's thread after the handle is stored and registered, so the callback can
    // already use it.
    p->Notify(WOM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT hwo)
{
    waveout_detail::Port* pPort = waveout_detail::Find(hwo);
    if (!pPort)
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::mutex> lock(pPort->mutex);
        if (!pPort->queue.empty())
            return WAVERR_STILLPLAYING;
        pPort->stop = true;
    }
    {
        std::lock_guard<std::mutex> lock(waveout_detail::PortsMutex());
        // Unregistering comes before the teardown, so later calls with this handle get
        // MMSYSERR_INVALHANDLE.
        waveout_detail::Ports().erase(pPort);
    }
    pPort->wake.notify_all();
    // The join also waits for a WOM_DONE callback still in progress. The stream may go only after
    // it, because the thread uses the stream.
    if (pPort->thread.joinable())
        pPort->thread.join();
    pPort->stream.reset();
    // Notify reads the port's fields, so the port is deleted only afterwards.
    pPort->Notify(WOM_CLOSE, 0);
    delete pPort;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh)
{
    if (!waveout_detail::Find(hwo))
        return MMSYSERR_INVALHANDLE;
    if (!pwh || cbwh < sizeof(WAVEHDR) || !pwh->lpData)
        return MMSYSERR_INVALPARAM;
    pwh->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh)
{
    if (!waveout_detail::Find(hwo))
        return MMSYSERR_INVALHANDLE;
    if (!pwh || cbwh < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    if (pwh->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    pwh->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh)
{
    waveout_detail::Port* pPort = waveout_detail::Find(hwo);
    if (!pPort)
        return MMSYSERR_INVALHANDLE;
    if (!pwh || cbwh < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    if (!(pwh->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    {
        std::lock_guard<std::mutex> lock(pPort->mutex);
        if (pwh->dwFlags & WHDR_INQUEUE)
            return WAVERR_STILLPLAYING;
        // Clearing WHDR_DONE lets a returned header be written again; WHDR_INQUEUE refuses a
        // second write until Run clears it.
        pwh->dwFlags = (pwh->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        pPort->queue.push_back(pwh);
    }
    pPort->wake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT hwo)
{
    waveout_detail::Port* pPort = waveout_detail::Find(hwo);
    if (!pPort)
        return MMSYSERR_INVALHANDLE;
    // The driver thread is the only one that empties the queue, so waiting on it from the callback
    // would never end. In that case just the device's own buffered sound is dropped.
    const bool bDriverThread = std::this_thread::get_id() == pPort->thread.get_id();
    std::unique_lock<std::mutex> lock(pPort->mutex);
    if (!bDriverThread) {
        pPort->dropping = true;
        // Waiting releases the mutex, which lets Run hand the buffers back one by one.
        pPort->emptied.wait(lock, [pPort] { return pPort->queue.empty(); });
        pPort->dropping = false;
    }
    pPort->stream->Drop();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetPosition(HWAVEOUT hwo, MMTIME* pmmt, UINT cbmmt)
{
    waveout_detail::Port* pPort = waveout_detail::Find(hwo);
    if (!pPort)
        return MMSYSERR_INVALHANDLE;
    if (!pmmt || cbmmt < sizeof(MMTIME))
        return MMSYSERR_INVALPARAM;
    std::uint64_t bytes = 0;
    {
        std::lock_guard<std::mutex> lock(pPort->mutex);
        bytes = pPort->bytesPlayed;
    }
    const WAVEFORMATEX& f = pPort->format;
    // With 4-byte blocks at 176400 bytes per second, 88200 bytes give 22050 samples or 500 ms.
    // Another type, or TIME_MS with a zero byte rate, is answered in bytes, and wType is changed
    // to say so.
    if (pmmt->wType == TIME_SAMPLES) {
        pmmt->u.sample = DWORD(bytes / f.nBlockAlign);
    } else if (pmmt->wType == TIME_MS && f.nAvgBytesPerSec) {
        pmmt->u.ms = DWORD(bytes * 1000u / f.nAvgBytesPerSec);
    } else {
        pmmt->wType = TIME_BYTES;
        pmmt->u.cb = DWORD(bytes);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetID(HWAVEOUT hwo, UINT* puDeviceID)
{
    waveout_detail::Port* pPort = waveout_detail::Find(hwo);
    if (!pPort)
        return MMSYSERR_INVALHANDLE;
    if (!puDeviceID)
        return MMSYSERR_INVALPARAM;
    *puDeviceID = pPort->deviceId;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutMessage(HWAVEOUT hwo, UINT, DWORD_PTR, DWORD_PTR)
{
    return waveout_detail::Find(hwo) ? MMSYSERR_NOTSUPPORTED : MMSYSERR_INVALHANDLE;
}

MMRESULT timeBeginPeriod(UINT uPeriod)
{
    if (uPeriod == 0)
        return TIMERR_NOCANDO;
    std::lock_guard<std::mutex> lock(waveout_detail::PeriodMutex());
    // A new period starts at 0 and becomes 1, so two begins with the same value need two ends.
    // Only the count is kept; no system timer is changed.
    ++waveout_detail::Periods()[uPeriod];
    return MMSYSERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT uPeriod)
{
    std::lock_guard<std::mutex> lock(waveout_detail::PeriodMutex());
    auto it = waveout_detail::Periods().find(uPeriod);
    if (it == waveout_detail::Periods().end())
        return TIMERR_NOCANDO;
    if (--it->second == 0)
        waveout_detail::Periods().erase(it);
    return MMSYSERR_NOERROR;
}

} // namespace bv
