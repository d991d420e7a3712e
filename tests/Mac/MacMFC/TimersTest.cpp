/*
 * Checks window timers, whose ticks reach OnTimer through the event loop, and multimedia timers,
 * whose callback runs on a thread of its own. The window tests mostly fire a timer by hand, then
 * call processEvents to deliver what was posted, and read the result from a log that outlives the
 * window. The multimedia tests pass the address of a log as the user value; the callback counts
 * ticks in it under its mutex and wakes the waiting test. Each fixture installs what its timers
 * need before a test and takes it out again afterwards.
 */
#include "BVQtEvents.h"
#include "Timers.h"
#include "WinApi/SystemFunctions.h"
#include "Wnd.h"

#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Window timers. Timeouts are driven by Fire (or waited for by count); the
// posted OnTimer tasks run when the event loop runs.

struct WndTimerLog
{
    std::vector<bv::UINT_PTR> ticks;
    bool destroyed = false;
};

// Records its ticks in a log owned by the fixture, so a test can still read them after the window
// is deleted.
class WndTimerWnd : public bv::CWnd
{
public:
    WndTimerWnd(QWidget* w, WndTimerLog* log) : CWnd(w), m_log(log) {}
    ~WndTimerWnd() override
    {
        // The widget belongs to the fixture, so the window gives it up here and does not take it
        // along.
        Detach();
        m_log->destroyed = true;
    }
    void OnTimer(bv::UINT_PTR nIDEvent) override
    {
        if (m_log->destroyed)
            ADD_FAILURE() << "OnTimer on a destroyed window";
        m_log->ticks.push_back(nIDEvent);
        // Killing from inside the handler covers the case where a timer goes away while its own
        // tick is being delivered.
        if (killInside)
            killResult = KillTimer(nIDEvent);
    }
    bool killInside = false;
    bv::BOOL killResult = FALSE;

private:
    WndTimerLog* m_log;
};

class WndTimerTest : public ::testing::Test
{
protected:
    void SetUp() override { QCoreApplication::instance()->installEventFilter(&global); }
    void TearDown() override
    {
        // Whatever is still posted is run while the filter is installed; the filter must then be
        // removed before the member itself is destroyed.
        QCoreApplication::processEvents();
        QCoreApplication::instance()->removeEventFilter(&global);
    }

    // Looks in the window's timer map without changing it; a window that has no map and an id
    // missing from the map both give null.
    static bv::CWndTimer* timerOf(bv::CWnd& wnd, int id)
    {
        if (!wnd.m_pTimers)
            return nullptr;
        auto it = wnd.m_pTimers->find(id);
        return it == wnd.m_pTimers->end() ? nullptr : it->second;
    }

    // Declared first so that the application exists before the widget is built and is destroyed
    // after it.
    bvtest::ScopedGuiApp app;
    bv::GlobalEventFilter global;
    QWidget widget;
    WndTimerLog log;
};

// The tick fired at 500 ms is still posted when id 5 is set again at 100 ms. It belongs to the
// replaced timer and must be dropped although the id is the same, so the log stays empty until the
// second timer fires.
TEST_F(WndTimerTest, SettingAnIdAgainReplacesTheTimer)
{
    WndTimerWnd wnd(&widget, &log);
    EXPECT_EQ(wnd.SetTimer(5, 500), 5u);
    bv::CWndTimer* first = timerOf(wnd, 5);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetPeriod(), 500);
    first->Fire(); // a timeout queued before the replacement

    EXPECT_EQ(wnd.SetTimer(5, 100), 5u);
    ASSERT_EQ(wnd.m_pTimers->size(), 1u);
    bv::CWndTimer* second = timerOf(wnd, 5);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetPeriod(), 100);
    EXPECT_TRUE(second->IsRunning());
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.ticks.empty());

    second->Fire();
    QCoreApplication::processEvents();
    EXPECT_EQ(log.ticks, std::vector<bv::UINT_PTR>{5});
}

// Both timeouts are posted before the loop runs. Delivering the first kills the timer, and the
// second must then find nothing to call, which leaves one tick in the log instead of two.
TEST_F(WndTimerTest, KillInsideOnTimerStopsTheTicks)
{
    WndTimerWnd wnd(&widget, &log);
    wnd.killInside = true;
    ASSERT_EQ(wnd.SetTimer(5, 1000), 5u);
    bv::CWndTimer* timer = timerOf(wnd, 5);
    timer->Fire();
    timer->Fire(); // already queued when the first one kills the timer
    QCoreApplication::processEvents();
    EXPECT_EQ(log.ticks, std::vector<bv::UINT_PTR>{5});
    EXPECT_TRUE(wnd.killResult);
    // The emptied map stays.
    ASSERT_NE(wnd.m_pTimers, nullptr);
    EXPECT_TRUE(wnd.m_pTimers->empty());
}

// Id 3 is tried twice, first while the window has had no timer at all and then while only id 4 is
// set. Killing 4 works once; the second attempt finds it gone.
TEST_F(WndTimerTest, KillingAnUnknownTimerFails)
{
    WndTimerWnd wnd(&widget, &log);
    EXPECT_FALSE(wnd.KillTimer(3)); // never had a timer
    ASSERT_EQ(wnd.SetTimer(4, 1000), 4u);
    EXPECT_FALSE(wnd.KillTimer(3));
    EXPECT_TRUE(wnd.KillTimer(4));
    EXPECT_FALSE(wnd.KillTimer(4));
}

// One tick of each of two timers is pending when the window is deleted. Running the loop
// afterwards must not call into the freed object, so the log has to stay empty.
TEST_F(WndTimerTest, NoTimerReachesADestroyedWindow)
{
    auto* wnd = new WndTimerWnd(&widget, &log);
    ASSERT_EQ(wnd->SetTimer(1, 1000), 1u);
    ASSERT_EQ(wnd->SetTimer(2, 1000), 2u);
    timerOf(*wnd, 1)->Fire();
    timerOf(*wnd, 2)->Fire();
    delete wnd;
    ASSERT_TRUE(log.destroyed);
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.ticks.empty());
}

TEST_F(WndTimerTest, RunningTimerDeliversOnTheGuiThread)
{
    WndTimerWnd wnd(&widget, &log);
    ASSERT_EQ(wnd.SetTimer(9, 1), 9u);
    // qWaitFor keeps the event loop running while it waits, which is what lets the real timer
    // deliver. The 20 seconds are only an upper bound for three ticks of a 1 ms timer.
    EXPECT_TRUE(QTest::qWaitFor([this] { return log.ticks.size() >= 3; }, 20000));
    EXPECT_TRUE(wnd.KillTimer(9));
    // Taken after the kill, so a tick that was still posted at that moment would show up as a
    // higher count.
    const size_t seen = log.ticks.size();
    QCoreApplication::processEvents();
    EXPECT_EQ(log.ticks.size(), seen);
    for (bv::UINT_PTR id : log.ticks)
        EXPECT_EQ(id, 9u);
}

// ---------------------------------------------------------------------------
// Multimedia timers

// What one multimedia timer's callback saw. Tests wait for a count with a
// generous bound; they never rely on the tick period.
struct MmTickLog
{
    // Guards the counters and flags that the timer thread writes while the test thread reads them.
    std::mutex mutex;
    std::condition_variable changed;
    int ticks = 0;
    int ticksAfterKill = 0;
    bool sawGuiThread = false;
    bool killed = false;
    bool killReturned = false;
    bv::UINT_PTR lastId = 0;
    bv::DWORD_PTR lastUser = 0;
    // Initialised on the thread that builds the log, which is the test's own, so the callback can
    // tell whether it was called there.
    std::thread::id mainThread = std::this_thread::get_id();
    int killAtTick = 0; // kill from inside the callback at this tick

    // Gives false if 20 seconds pass first. The condition is tested before waiting, so ticks that
    // came before the call count as well and no wake-up can be missed.
    bool waitFor(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return ticks >= count; });
    }
    bool waitKillReturned()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return killReturned; });
    }
};

// Does its counting in a scope of its own, so the mutex is free again before the kill. The mutex
// is not recursive, and the kill branch locks it once more to publish its result.
void mmTickCallback(bv::UINT_PTR id, bv::UINT msg, bv::DWORD_PTR user, bv::DWORD_PTR, bv::DWORD_PTR)
{
    auto* log = reinterpret_cast<MmTickLog*>(user);
    int tick = 0;
    {
        std::lock_guard<std::mutex> lock(log->mutex);
        // The number of this very call is kept in a local, because the kill decision is made after
        // the lock is released.
        tick = ++log->ticks;
        if (log->killed)
            ++log->ticksAfterKill;
        if (std::this_thread::get_id() == log->mainThread)
            log->sawGuiThread = true;
        log->lastId = id;
        log->lastUser = user;
        EXPECT_EQ(msg, 0u);
    }
    log->changed.notify_all();
    // Zero means no kill from here. The test sets the value before it starts the timer, so it does
    // not change while ticks arrive.
    if (log->killAtTick != 0 && tick == log->killAtTick) {
        EXPECT_EQ(bv::timeKillEvent(id), bv::MMSYSERR_NOERROR);
        std::lock_guard<std::mutex> lock(log->mutex);
        log->killed = true;
        log->killReturned = true;
        log->changed.notify_all();
    }
}

class MmTimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hooks must be read before the engine is registered, since TearDown puts these saved
        // ones back.
        m_saved = bv::GetMultimediaTimerHooks();
        bv::RegisterMultimediaTimerEngine();
    }
    void TearDown() override { bv::SetMultimediaTimerHooks(m_saved); }

private:
    bv::MultimediaTimerHooks m_saved;
};

// A refused start shows as FALSE on the object and as id 0 from timeSetEvent, so 0 can never name
// a running timer.
TEST_F(MmTimerTest, OnlyPeriodicTimersStart)
{
    bv::CMultimediaTimer timer;
    MmTickLog log;
    EXPECT_FALSE(timer.StartPeriodic(5, 1, &mmTickCallback, reinterpret_cast<bv::DWORD_PTR>(&log), bv::TIME_ONESHOT));
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(bv::timeSetEvent(5, 1, &mmTickCallback, reinterpret_cast<bv::DWORD_PTR>(&log), 2), 0u);
}

TEST_F(MmTimerTest, TicksOnItsOwnThreadAndNoneAfterKill)
{
    MmTickLog log;
    const auto user = reinterpret_cast<bv::DWORD_PTR>(&log);
    const bv::UINT_PTR id = bv::timeSetEvent(2, 1, &mmTickCallback, user, bv::TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(log.waitFor(3));
    EXPECT_EQ(bv::timeKillEvent(id), bv::MMSYSERR_NOERROR);
    int ticksAtKill = 0;
    {
        std::lock_guard<std::mutex> lock(log.mutex);
        log.killed = true;
        // The count is read only after the kill has returned. From then on it must stand still,
        // and the callback would count a late tick in ticksAfterKill too.
        ticksAtKill = log.ticks;
        EXPECT_FALSE(log.sawGuiThread);
        EXPECT_EQ(log.lastId, id); // the timer object is the event id
        EXPECT_EQ(log.lastUser, user);
    }
    // Leave room for a stray tick to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_EQ(log.ticksAfterKill, 0);
    EXPECT_EQ(log.ticks, ticksAtKill);
}

TEST_F(MmTimerTest, KillFromItsOwnCallbackEndsTheTicks)
{
    MmTickLog log;
    log.killAtTick = 2;
    const bv::UINT_PTR id = bv::timeSetEvent(1, 1, &mmTickCallback, reinterpret_cast<bv::DWORD_PTR>(&log),
                                            bv::TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    // Waiting for two ticks would not be enough: the count reaches 2 before the callback has
    // called timeKillEvent, so the test waits for the flag set after that call.
    ASSERT_TRUE(log.waitKillReturned());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_EQ(log.ticks, 2);
    EXPECT_EQ(log.ticksAfterKill, 0);
}

// Unknown ids other than 0 are answered with no error, just like valid ones, so a caller can't
// learn from the result whether a timer was stopped. The address of a local serves as an id that
// no timer has. Only 0 is refused as a bad parameter.
TEST_F(MmTimerTest, StaleOrForeignIdsAreIgnored)
{
    MmTickLog log;
    const bv::UINT_PTR id = bv::timeSetEvent(1000, 1, &mmTickCallback, reinterpret_cast<bv::DWORD_PTR>(&log),
                                            bv::TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(bv::timeKillEvent(id), bv::MMSYSERR_NOERROR);
    // Killing it again, or an id no timer ever had, frees nothing.
    EXPECT_EQ(bv::timeKillEvent(id), bv::MMSYSERR_NOERROR);
    int notATimer = 0;
    EXPECT_EQ(bv::timeKillEvent(reinterpret_cast<bv::UINT_PTR>(&notATimer)), bv::MMSYSERR_NOERROR);
    EXPECT_EQ(bv::timeKillEvent(0), bv::MMSYSERR_INVALPARAM);
}

TEST_F(MmTimerTest, DeletingWakesALongWait)
{
    MmTickLog log;
    auto* timer = new bv::CMultimediaTimer();
    ASSERT_TRUE(timer->StartPeriodic(600000, 1, &mmTickCallback, reinterpret_cast<bv::DWORD_PTR>(&log),
                                     bv::TIME_PERIODIC));
    EXPECT_TRUE(timer->IsRunning());
    EXPECT_EQ(timer->GetPeriod(), 600000u);
    // A ten-minute first wait must not hold up the deletion.
    const auto begin = std::chrono::steady_clock::now();
    delete timer;
    // The limit is far below the 600000 ms period, so a deletion that sat out the wait would fail
    // here, while a slow machine still passes.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(60));
    EXPECT_EQ(log.ticks, 0);
}

// An object is good for one run: once it has been stopped, a further StartPeriodic answers FALSE,
// and a new timer needs a new object.
TEST_F(MmTimerTest, StoppedTimerIsNotRestarted)
{
    MmTickLog log;
    bv::CMultimediaTimer timer;
    // Stop right after starting: the thread must not undo it.
    ASSERT_TRUE(timer.StartPeriodic(1, 1, &mmTickCallback, reinterpret_cast<bv::DWORD_PTR>(&log),
                                    bv::TIME_PERIODIC));
    EXPECT_TRUE(timer.Stop());
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_FALSE(timer.StartPeriodic(1, 1, &mmTickCallback, reinterpret_cast<bv::DWORD_PTR>(&log),
                                     bv::TIME_PERIODIC));
}

TEST_F(MmTimerTest, FireCallsTheCallbackDirectly)
{
    MmTickLog log;
    bv::CMultimediaTimer timer;
    timer.Fire(); // no callback yet: nothing
    EXPECT_EQ(log.ticks, 0);
    // The long period keeps the timer's own thread from ticking during the test, so the single
    // tick counted below can only come from Fire.
    ASSERT_TRUE(timer.StartPeriodic(600000, 1, &mmTickCallback, reinterpret_cast<bv::DWORD_PTR>(&log),
                                    bv::TIME_PERIODIC));
    timer.Fire();
    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_EQ(log.ticks, 1);
    EXPECT_EQ(log.lastId, reinterpret_cast<bv::UINT_PTR>(&timer));
    EXPECT_TRUE(log.sawGuiThread); // Fire runs on the calling thread
}

} // namespace
