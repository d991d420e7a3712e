#include "Timers.h"

#include <chrono>
#include <cstdio>
#include <limits>
#include <set>
#include <system_error>
#include <thread>

namespace bv {

struct CMultimediaTimer::Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> running{false};
    LPTIMECALLBACK callback = nullptr;
    DWORD_PTR user = 0;
    UINT period = 0;
    UINT_PTR timerId = 0;
    // Written by the timer's thread: its id while Run runs, finished after.
    std::thread::id runThread;
    bool finished = false;
};

namespace mmtimer_detail {

using Clock = std::chrono::steady_clock;
using Shared = CMultimediaTimer::Shared;

Clock::time_point saturatingAdd(Clock::time_point t, std::chrono::nanoseconds d)
{
    if (t.time_since_epoch().count() > std::numeric_limits<Clock::rep>::max() - d.count())
        return Clock::time_point::max();
    return t + d;
}

// Sleeps until the deadline or until the timer is stopped; true while it
// is still running.
bool waitUntil(Shared& s, Clock::time_point deadline)
{
    constexpr auto kLongestSleep = std::chrono::hours(24 * 10);
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        if (!s.running.load())
            return false;
        const auto now = Clock::now();
        if (now >= deadline)
            return true;
        const auto until = deadline - now > kLongestSleep ? now + kLongestSleep : deadline;
        s.wake.wait_until(lock, until);
    }
}

void fire(Shared& s)
{
    if (s.callback)
        s.callback(s.timerId, 0, s.user, 0, 0);
}

void tickLoop(Shared& s, UINT nFirstDelay, UINT nPeriod)
{
    // A zero period would spin; tick at most once a millisecond.
    const std::chrono::nanoseconds period = std::chrono::milliseconds(nPeriod ? nPeriod : 1);
    Clock::time_point deadline = saturatingAdd(Clock::now(), std::chrono::milliseconds(nFirstDelay));
    if (!waitUntil(s, deadline))
        return;
    while (s.running.load()) {
        fire(s);
        // The next deadline stays on the grid; periods already past are skipped.
        deadline = saturatingAdd(deadline, period);
        const auto now = Clock::now();
        if (deadline != Clock::time_point::max() && deadline <= now) {
            const auto missed = (now - deadline) / period + 1;
            deadline = saturatingAdd(deadline, period * missed);
        }
        if (!waitUntil(s, deadline))
            return;
    }
}

std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}

std::set<UINT_PTR>& registry()
{
    static std::set<UINT_PTR> timers;
    return timers;
}

UINT_PTR engineStart(UINT uDelay, UINT uResolution, LPTIMECALLBACK fptc, DWORD_PTR dwUser, UINT fuEvent)
{
    auto* timer = new CMultimediaTimer();
    const auto id = reinterpret_cast<UINT_PTR>(timer);
    // Listed before its thread starts: a callback that kills its timer at
    // once must find it (else the kill is ignored and the timer runs on).
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        registry().insert(id);
    }
    bool started = false;
    try {
        started = timer->StartPeriodic(uDelay, uResolution, fptc, dwUser, fuEvent);
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "timeSetEvent: %s\n", e.what());
    }
    if (!started) {
        {
            std::lock_guard<std::mutex> lock(registryMutex());
            registry().erase(id);
        }
        delete timer;
        return 0;
    }
    return id;
}

void engineDestroy(UINT_PTR uTimerID)
{
    {
        // Only live timers of this engine are deleted: a stale or foreign id
        // is ignored rather than freed twice.
        std::lock_guard<std::mutex> lock(registryMutex());
        if (registry().erase(uTimerID) == 0)
            return;
    }
    delete reinterpret_cast<CMultimediaTimer*>(uTimerID);
}

struct Registrar
{
    Registrar() { RegisterMultimediaTimerEngine(); }
};
const Registrar s_registrar;

} // namespace mmtimer_detail

void RegisterMultimediaTimerEngine()
{
    MultimediaTimerHooks hooks;
    hooks.start = &mmtimer_detail::engineStart;
    hooks.destroy = &mmtimer_detail::engineDestroy;
    SetMultimediaTimerHooks(hooks);
}

// ---------------------------------------------------------------------------

CMultimediaTimerThread::CMultimediaTimerThread(std::shared_ptr<CMultimediaTimer::Shared> shared)
    : m_shared(std::move(shared))
{
}

CMultimediaTimerThread::~CMultimediaTimerThread()
{
    if (!IsAttached() || !m_shared)
        return;
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    if (m_shared->runThread == std::this_thread::get_id())
        return;
    m_shared->wake.wait(lock, [this] { return m_shared->finished; });
}

void CMultimediaTimerThread::Run()
{
    // Keep the state alive on this thread: the timer (and this object) may
    // be deleted by the callback itself.
    std::shared_ptr<CMultimediaTimer::Shared> shared = m_shared;
    if (!shared)
        return;
    UINT period = 0;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->runThread = std::this_thread::get_id();
        period = shared->period;
    }
    mmtimer_detail::tickLoop(*shared, period, period);
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->finished = true;
    }
    shared->wake.notify_all();
}

CMultimediaTimer::CMultimediaTimer() : m_shared(std::make_shared<Shared>())
{
    m_shared->timerId = reinterpret_cast<UINT_PTR>(this);
}

CMultimediaTimer::~CMultimediaTimer()
{
    Stop();
    if (!m_pThread)
        return;
    try {
        delete m_pThread; // joins: waits for a callback under way
    } catch (const std::system_error&) {
        // Deleted from its own callback: the thread was let go and ends by
        // itself once the callback returns, touching only the shared state.
    }
    m_pThread = nullptr;
}

BOOL CMultimediaTimer::StartPeriodic(UINT uPeriod, UINT /*uResolution*/, LPTIMECALLBACK fptc, DWORD_PTR dwUser,
                                     UINT fuEvent)
{
    if (fuEvent != TIME_PERIODIC || m_pThread)
        return FALSE;
    m_shared->callback = fptc;
    m_shared->user = dwUser;
    m_shared->period = uPeriod;
    // Set before the thread starts, so a Stop that comes first is not undone.
    m_shared->running.store(true);
    m_pThread = new CMultimediaTimerThread(m_shared);
    try {
        m_pThread->Start();
    } catch (...) {
        m_shared->running.store(false);
        delete m_pThread;
        m_pThread = nullptr;
        throw;
    }
    return TRUE;
}

BOOL CMultimediaTimer::Start(UINT nFirstDelay, UINT nPeriod)
{
    std::shared_ptr<Shared> shared = m_shared;
    shared->running.store(true);
    mmtimer_detail::tickLoop(*shared, nFirstDelay, nPeriod);
    return TRUE;
}

BOOL CMultimediaTimer::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->running.store(false);
    }
    m_shared->wake.notify_all();
    return TRUE;
}

void CMultimediaTimer::Fire()
{
    mmtimer_detail::fire(*m_shared);
}

bool CMultimediaTimer::IsRunning() const
{
    return m_shared->running.load();
}

UINT CMultimediaTimer::GetPeriod() const
{
    return m_shared->period;
}

} // namespace bv
