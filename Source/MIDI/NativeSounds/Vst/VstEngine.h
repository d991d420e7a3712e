// The VST render engine: MIDI messages stamped with the millisecond clock
// and queued, a 10 ms multimedia timer that asks a render thread for one
// 882-frame block per 20 ms (carrying the excess), and the render thread
// that passes the messages to the plug-ins, runs them and sends the result
// to the wave output.
#pragma once

#include "MIDI/NativeSounds/Vst/VstAbi.h"
#include "MIDI/NativeSounds/Vst/WaveOutput.h"

#include "AfxTypes.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace bv {

class CVstEffect;
class CVstEngine;
class CVstHost;

class CPlayerEngineTimer
{
public:
    CPlayerEngineTimer() = default;
    virtual ~CPlayerEngineTimer();
    CPlayerEngineTimer(const CPlayerEngineTimer&) = delete;
    CPlayerEngineTimer& operator=(const CPlayerEngineTimer&) = delete;

    bool Init(CVstEngine* pEngine);
    bool Start(UINT nPeriod);
    bool Stop();
    // Milliseconds since the clock origin.
    UINT Now() const;
    // On the timer's thread every event delay.
    virtual void OnTick();

private:
    static void TimerProc(UINT_PTR uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);

    CVstEngine* engine = nullptr;
    UINT_PTR timerId = 0;
    UINT minPeriod = 0;
    UINT maxPeriod = 0;
    UINT period = 0;
    UINT carry = 0;
    UINT start = 0;
    UINT lastRender = 0;
    UINT eventDelay = 0;
};

class CVstRenderThread
{
public:
    CVstRenderThread() = default;
    ~CVstRenderThread();
    CVstRenderThread(const CVstRenderThread&) = delete;
    CVstRenderThread& operator=(const CVstRenderThread&) = delete;

    bool Start(CVstEngine* pEngine);
    // False while the former block is still being rendered.
    bool Request(float** ppBuffers, UINT nFrames, UINT nChannels, UINT nTime);
    bool Stop();

private:
    void Run();

    bool stopFlag = false;
    CVstEngine* engine = nullptr;
    float** requestBuffers = nullptr;
    UINT requestFrames = 0;
    UINT requestTime = 0;
    UINT requestChannels = 0;
    bool pending = false;
    bool busy = false;
    std::mutex requestMutex;
    std::condition_variable requestCondition;
    CTimedLock busyLock;
    std::thread thread;
};

class CVstEngine
{
public:
    static constexpr UINT kQueueEntries = 2000;
    static constexpr UINT kSampleRate = 44100;

    CVstEngine();
    ~CVstEngine();
    CVstEngine(const CVstEngine&) = delete;
    CVstEngine& operator=(const CVstEngine&) = delete;

    bool Init(CVstHost* pHost);
    bool Stop();
    bool StartTimer();
    bool StopTimer();
    // Any thread; false (the message lost) when the queue is full.
    bool PostMidiMessage(DWORD dwMessage);
    // The same with a given time stamp (ms of the engine clock).
    bool PostMidiMessageAt(DWORD dwMessage, UINT nTime);
    bool OnTimerPeriod(UINT nPeriod, UINT nTime);
    // Render thread.
    void RenderBlock(float** ppInputs, UINT nFrames, UINT nChannels, UINT nBlockTime);
    bool ProcessEffect(CVstEffect* pEffect, float** ppInputs, UINT nFrames, UINT nChannels,
                       const vst::VstEvents* pEvents, bool bReplacing);
    void SetFileWriter(CWaveFileWriter* pWriter);

    vst::VstTimeInfo* GetTimeInfo() { return &timeInfo; }
    // The queued messages' count (two entries each).
    UINT GetQueueCount();
    // Builds the event list of the queued messages for a block (null when
    // none is queued); the caller frees it with FreeEvents.
    vst::VstEvents* BuildEvents(UINT nEntries, UINT nFrames, UINT nBlockTime);
    static void FreeEvents(vst::VstEvents* pEvents);

private:
    CVstHost* host = nullptr;
    std::vector<CVstEffect*> effects;
    std::atomic<bool> running{false};
    CVstRenderThread renderThread;
    std::recursive_mutex queueLock;
    CPlayerEngineTimer timer;
    vst::VstTimeInfo timeInfo{};
    std::vector<std::uint32_t> queue;
    UINT queueCount = 0;
    std::vector<float> inputs[2];
    std::vector<float> outputs[2];
    float* inputPair[2] = {nullptr, nullptr};
    std::unique_ptr<CVstOutWaveDevice> waveOutput;
};

} // namespace bv
