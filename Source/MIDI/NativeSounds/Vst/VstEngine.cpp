#include "MIDI/NativeSounds/Vst/VstEngine.h"

#include "MIDI/NativeSounds/Vst/VstHost.h"

#include "WinApi/SystemFunctions.h"
#include "WinApi/WaveOut.h"

#include <chrono>
#include <cmath>
#include <cstring>

namespace bv {

namespace vstengine {

constexpr UINT kInputSamples = 44100;
constexpr UINT kOutputSamples = 32000;
constexpr UINT kScratchSamples = 24000;

// Holds an effect's buffer lock for a scope.
class BufferLockGuard
{
public:
    explicit BufferLockGuard(CCriticalSection& lock) : m_lock(lock) { m_lock.Lock(); }
    ~BufferLockGuard() { m_lock.Unlock(); }
    BufferLockGuard(const BufferLockGuard&) = delete;
    BufferLockGuard& operator=(const BufferLockGuard&) = delete;

private:
    CCriticalSection& m_lock;
};

} // namespace vstengine

// ---------------------------------------------------------------------------

CPlayerEngineTimer::~CPlayerEngineTimer()
{
    Stop();
}

bool CPlayerEngineTimer::Init(CVstEngine* pEngine)
{
    engine = pEngine;
    TIMECAPS caps{};
    if (timeGetDevCaps(&caps, sizeof caps) != MMSYSERR_NOERROR)
        return false;
    minPeriod = caps.wPeriodMin;
    maxPeriod = caps.wPeriodMax;
    period = carry = start = lastRender = eventDelay = 0;
    return true;
}

bool CPlayerEngineTimer::Start(UINT nPeriod)
{
    if (nPeriod < minPeriod)
        return false;
    eventDelay = std::max(nPeriod / 10, minPeriod);
    if (timeBeginPeriod(nPeriod) != MMSYSERR_NOERROR)
        return false;
    period = nPeriod;
    lastRender = timeGetTime();
    carry = 0;
    timerId = timeSetEvent(eventDelay, eventDelay <= 1 ? 1 : eventDelay / 2, &TimerProc,
                           reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC);
    if (!timerId) {
        Stop();
        return false;
    }
    return true;
}

bool CPlayerEngineTimer::Stop()
{
    bool bOk = true;
    if (timerId) {
        bOk = timeKillEvent(timerId) == MMSYSERR_NOERROR;
        timerId = 0;
    }
    if (period) {
        bOk = timeEndPeriod(period) == MMSYSERR_NOERROR && bOk;
        period = 0;
    }
    return bOk;
}

UINT CPlayerEngineTimer::Now() const
{
    return timeGetTime() - start;
}

void CPlayerEngineTimer::TimerProc(UINT_PTR, UINT, DWORD_PTR dwUser, DWORD_PTR, DWORD_PTR)
{
    if (auto* pTimer = reinterpret_cast<CPlayerEngineTimer*>(dwUser))
        pTimer->OnTick();
}

void CPlayerEngineTimer::OnTick()
{
    const UINT now = timeGetTime();
    UINT elapsed = now - lastRender;
    if (elapsed > now) {
        lastRender = 0;
        elapsed = now;
    }
    if (elapsed + carry <= period)
        return;
    lastRender = now;
    carry = elapsed + carry - period;
    if (engine)
        engine->OnTimerPeriod(period, now - start);
}

// ---------------------------------------------------------------------------

CVstRenderThread::~CVstRenderThread()
{
    Stop();
}

bool CVstRenderThread::Start(CVstEngine* pEngine)
{
    Stop();
    engine = pEngine;
    stopFlag = false;
    pending = false;
    busy = false;
    requestBuffers = nullptr;
    requestFrames = requestTime = requestChannels = 0;
    try {
        thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        engine = nullptr;
        return false;
    }
    return true;
}

void CVstRenderThread::Run()
{
    for (;;) {
        float** ppBuffers = nullptr;
        UINT nFrames = 0, nChannels = 0, nTime = 0;
        CVstEngine* pEngine = nullptr;
        {
            std::unique_lock<std::mutex> lock(requestMutex);
            requestCondition.wait(lock, [this] { return pending || stopFlag; });
            if (stopFlag) {
                stopFlag = false;
                return;
            }
            pending = false;
            pEngine = engine;
            ppBuffers = requestBuffers;
            nFrames = requestFrames;
            nChannels = requestChannels;
            nTime = requestTime;
        }
        if (!pEngine)
            return;
        pEngine->RenderBlock(ppBuffers, nFrames, nChannels, nTime);
        if (!busyLock.try_lock_for(std::chrono::seconds(1)))
            return;
        busy = false;
        busyLock.unlock();
    }
}

bool CVstRenderThread::Request(float** ppBuffers, UINT nFrames, UINT nChannels, UINT nTime)
{
    if (!busyLock.try_lock_for(std::chrono::seconds(1)))
        return false;
    if (busy) {
        busyLock.unlock();
        return false;
    }
    busy = true;
    busyLock.unlock();
    {
        std::lock_guard<std::mutex> lock(requestMutex);
        requestBuffers = ppBuffers;
        requestFrames = nFrames;
        requestChannels = nChannels;
        requestTime = nTime;
        pending = true;
    }
    requestCondition.notify_all();
    return true;
}

bool CVstRenderThread::Stop()
{
    if (!thread.joinable()) {
        std::lock_guard<std::mutex> lock(requestMutex);
        engine = nullptr;
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(requestMutex);
        stopFlag = true;
    }
    requestCondition.notify_all();
    thread.join();
    std::lock_guard<std::mutex> lock(requestMutex);
    engine = nullptr;
    stopFlag = false;
    return true;
}

// ---------------------------------------------------------------------------

CVstEngine::CVstEngine() : waveOutput(std::make_unique<CVstOutWaveDevice>()) {}

CVstEngine::~CVstEngine()
{
    StopTimer();
    Stop();
}

bool CVstEngine::Init(CVstHost* pHost)
{
    if (!pHost)
        return false;
    host = pHost;
    effects.clear();
    for (int i = 0; i < pHost->GetPluginCount(); ++i) {
        CVstPluginImpl* pPlugin = pHost->GetPlugin(i);
        if (!pPlugin) {
            Stop();
            return false;
        }
        effects.push_back(&pPlugin->GetEffect());
    }
    timeInfo = vst::VstTimeInfo{};
    timeInfo.sampleRate = CVstHost::kSampleRate;
    timeInfo.tempo = 120.0;
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    timeInfo.smpteFrameRate = 1;
    if (!timer.Init(this)) {
        Stop();
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(queueLock);
        queue.assign(kQueueEntries, 0);
        queueCount = 0;
    }
    for (int c = 0; c < 2; ++c) {
        inputs[c].assign(vstengine::kInputSamples, 0.0f);
        outputs[c].assign(vstengine::kOutputSamples, 0.0f);
        inputPair[c] = inputs[c].data();
    }
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = kSampleRate;
    format.nAvgBytesPerSec = kSampleRate * 32 / 8;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    if (waveOutput->GetNumDevs() < 1 || !waveOutput->Open(format, WAVE_MAPPER, nullptr, 0, CALLBACK_FUNCTION) ||
        !renderThread.Start(this)) {
        Stop();
        return false;
    }
    return true;
}

bool CVstEngine::Stop()
{
    bool bOk = renderThread.Stop();
    for (int i = 0; i < 20 && waveOutput->CountQueued() > 0; ++i)
        Sleep(50);
    bOk = waveOutput->Close() && bOk;
    for (int c = 0; c < 2; ++c) {
        inputs[c] = {};
        outputs[c] = {};
        inputPair[c] = nullptr;
    }
    bOk = timer.Stop() && bOk;
    std::lock_guard<std::recursive_mutex> lock(queueLock);
    queue = {};
    queueCount = 0;
    effects.clear();
    return bOk;
}

bool CVstEngine::StartTimer()
{
    if (running)
        return true;
    const int nBuffers = waveOutput->GetBufferCount();
    const UINT nPeriod = nBuffers > 0 ? UINT(200 / nBuffers) : 10u;
    if (!timer.Start(nPeriod))
        return false;
    running = true;
    return true;
}

bool CVstEngine::StopTimer()
{
    running = false;
    return timer.Stop();
}

bool CVstEngine::PostMidiMessage(DWORD dwMessage)
{
    return PostMidiMessageAt(dwMessage, timer.Now());
}

bool CVstEngine::PostMidiMessageAt(DWORD dwMessage, UINT nTime)
{
    std::lock_guard<std::recursive_mutex> lock(queueLock);
    if (queue.empty() || queueCount + 1 >= kQueueEntries)
        return false;
    queue[queueCount] = dwMessage;
    queue[queueCount + 1] = nTime;
    queueCount += 2;
    return true;
}

UINT CVstEngine::GetQueueCount()
{
    std::lock_guard<std::recursive_mutex> lock(queueLock);
    return queueCount;
}

bool CVstEngine::OnTimerPeriod(UINT nPeriod, UINT nTime)
{
    const UINT nFrames = static_cast<UINT>(nPeriod / 1000.0 * 44100.0);
    return renderThread.Request(inputPair, nFrames, 2, nTime);
}

vst::VstEvents* CVstEngine::BuildEvents(UINT nEntries, UINT nFrames, UINT nBlockTime)
{
    const UINT nEvents = nEntries / 2;
    if (nEvents == 0)
        return nullptr;
    const std::size_t nListBytes = offsetof(vst::VstEvents, events) + nEvents * sizeof(vst::VstEvent*);
    auto* pList = static_cast<vst::VstEvents*>(std::calloc(1, std::max(nListBytes, sizeof(vst::VstEvents))));
    auto* pRecords = static_cast<vst::VstMidiEvent*>(std::calloc(nEvents, sizeof(vst::VstMidiEvent)));
    if (!pList || !pRecords) {
        std::free(pList);
        std::free(pRecords);
        return nullptr;
    }
    pList->numEvents = std::int32_t(nEvents);
    for (UINT i = 0; i < nEvents; ++i) {
        vst::VstMidiEvent& e = pRecords[i];
        const std::uint32_t dwMessage = queue[2 * i];
        const std::uint32_t dwTime = queue[2 * i + 1];
        e.type = vst::kVstMidiType;
        e.byteSize = sizeof(vst::VstMidiEvent);
        // A message stamped before the block plays at its start.
        const std::int32_t nOffset = std::int32_t(dwTime - nBlockTime) * 44;
        e.deltaFrames = nOffset < 0 ? 0 : std::min<std::int32_t>(nOffset, std::int32_t(nFrames) - 1);
        e.flags = vst::kVstMidiEventIsRealtime;
        std::memcpy(e.midiData, &dwMessage, 4);
        pList->events[i] = reinterpret_cast<vst::VstEvent*>(&e);
    }
    return pList;
}

void CVstEngine::FreeEvents(vst::VstEvents* pEvents)
{
    if (!pEvents)
        return;
    if (pEvents->numEvents > 0)
        std::free(pEvents->events[0]);
    std::free(pEvents);
}

void CVstEngine::RenderBlock(float** ppInputs, UINT nFrames, UINT nChannels, UINT nBlockTime)
{
    if (!running || !host)
        return;
    nFrames = std::min<UINT>(nFrames, CVstHost::kBlockSize);
    timeInfo.nanoSeconds = double(timeGetTime()) * 1000000.0;
    const double dSeconds = timeInfo.samplePos / timeInfo.sampleRate;
    timeInfo.ppqPos = dSeconds * timeInfo.tempo / 60.0;
    timeInfo.smpteOffset = std::int32_t((dSeconds - std::floor(dSeconds)) * 25 * 80);

    UINT nEntries = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(queueLock);
        nEntries = queueCount;
    }
    vst::VstEvents* pEvents = BuildEvents(nEntries, nFrames, nBlockTime);

    float** ppCurrent = ppInputs;
    CVstEffect* pSource = nullptr;
    for (CVstEffect* pEffect : effects) {
        if (pEffect->bypassed)
            continue;
        ProcessEffect(pEffect, ppCurrent, nFrames, nChannels, pEvents, true);
        ppCurrent = pEffect->GetOutputTable();
        pSource = pEffect;
    }
    FreeEvents(pEvents);
    {
        std::lock_guard<std::recursive_mutex> lock(queueLock);
        std::memmove(queue.data(), queue.data() + nEntries, (queueCount - nEntries) * sizeof(std::uint32_t));
        queueCount -= nEntries;
    }
    if (pSource) {
        const float fGain = float(std::sqrt(1.0 / double(effects.size())));
        vstengine::BufferLockGuard lock(pSource->GetBufferLock());
        float** ppOut = pSource->GetOutputTable();
        for (int c = 0; c < 2; ++c) {
            if (ppOut && c < int(pSource->GetOutputTableSize()) && ppOut[c] && nFrames > 0) {
                for (UINT k = 0; k < nFrames; ++k)
                    outputs[c][k] = ppOut[c][k] * fGain;
            } else {
                // No output of this channel: silence, not the former block.
                std::fill_n(outputs[c].begin(), nFrames, 0.0f);
            }
        }
    } else {
        for (int c = 0; c < 2; ++c)
            std::fill_n(outputs[c].begin(), nFrames, 0.0f);
    }
    waveOutput->WriteBlock(outputs[0].data(), outputs[1].data(), nFrames);
    timeInfo.flags &= ~vst::kVstTransportChanged;
    timeInfo.samplePos += nFrames;
}

bool CVstEngine::ProcessEffect(CVstEffect* pEffect, float** ppInputs, UINT nFrames, UINT nChannels,
                               const vst::VstEvents* pEvents, bool bReplacing)
{
    if (!pEffect || !pEffect->GetRecord())
        return false;
    // The plug-in gets its own copy of the list head; the records are shared.
    const std::int32_t nEvents = pEvents ? pEvents->numEvents : 0;
    const std::size_t nBytes =
        std::max(offsetof(vst::VstEvents, events) + std::size_t(nEvents) * sizeof(vst::VstEvent*), sizeof(vst::VstEvents));
    auto* pCopy = static_cast<vst::VstEvents*>(std::calloc(1, nBytes));
    if (!pCopy)
        return false;
    pCopy->numEvents = nEvents;
    for (std::int32_t i = 0; i < nEvents; ++i)
        pCopy->events[i] = pEvents->events[i];
    std::vector<float> silence;
    {
        vstengine::BufferLockGuard lock(pEffect->GetBufferLock());
        pEffect->ProcessEvents(pCopy);
        float** ppTable = pEffect->GetInputTable();
        const UINT nInputs = pEffect->GetInputCount();
        for (UINT i = 0; i < nInputs; ++i) {
            if (i < nChannels && ppInputs) {
                ppTable[i] = ppInputs[i];
            } else {
                if (silence.empty())
                    silence.assign(vstengine::kScratchSamples, 0.0f);
                ppTable[i] = silence.data();
            }
        }
        float** ppOutputs = pEffect->GetOutputTable();
        for (std::int32_t i = 0; i < pEffect->GetOutputCount(); ++i)
            std::fill_n(ppOutputs[i], nFrames, 0.0f);
        pEffect->Process(ppTable, ppOutputs, std::int32_t(nFrames), bReplacing);
    }
    std::free(pCopy);
    return true;
}

void CVstEngine::SetFileWriter(CWaveFileWriter* pWriter)
{
    waveOutput->SetFileWriter(pWriter);
}

} // namespace bv
