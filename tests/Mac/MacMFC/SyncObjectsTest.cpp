#include "Threads/SyncObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

namespace {

// The number of slots in use, read through the previous-count output of an
// unlock that gives nothing back.
bv::LONG SyncObjInUse(bv::CSemaphore& sem)
{
    bv::LONG inUse = -1;
    sem.Unlock(0, &inUse);
    return inUse;
}

TEST(SyncObjSemaphore, InitialCountSetsFreeSlots)
{
    bv::CSemaphore none(0, 2);
    EXPECT_EQ(SyncObjInUse(none), 2);
    bv::CSemaphore all(2, 2);
    EXPECT_EQ(SyncObjInUse(all), 0);
    bv::CSemaphore negative(-1, 3);
    EXPECT_EQ(SyncObjInUse(negative), 3);
    // Never more free slots than the maximum.
    bv::CSemaphore over(5, 2);
    EXPECT_EQ(SyncObjInUse(over), 0);
}

TEST(SyncObjSemaphore, LockWaitsForAnUnlockFromAnotherThread)
{
    bv::CSemaphore sem(0, 2);
    std::thread waiter([&sem] { EXPECT_TRUE(sem.Lock(bv::INFINITE)); });
    // The waiter cannot have taken a slot: both were in use until now.
    bv::LONG before = -1;
    EXPECT_TRUE(sem.Unlock(1, &before));
    EXPECT_EQ(before, 2);
    waiter.join();
    EXPECT_EQ(SyncObjInUse(sem), 2);

    // Two unlocks let two locks through.
    sem.Unlock();
    sem.Unlock();
    EXPECT_TRUE(sem.Lock(10));
    EXPECT_TRUE(sem.Lock(10));
    EXPECT_EQ(SyncObjInUse(sem), 2);
}

TEST(SyncObjSemaphore, ThirdLockOfTwoSlotsWaits)
{
    bv::CSemaphore sem(2, 2);
    EXPECT_TRUE(sem.Lock());
    EXPECT_TRUE(sem.Lock());
    std::thread third([&sem] { EXPECT_TRUE(sem.Lock(bv::INFINITE)); });
    bv::LONG before = -1;
    sem.Unlock(1, &before);
    EXPECT_EQ(before, 2);
    third.join();
    EXPECT_EQ(SyncObjInUse(sem), 2);
}

// A finite time-out ends a wait that nobody ends; the bounds are generous.
template <class LockCall>
void SyncObjExpectTimesOut(LockCall lockCall, const char* what)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    EXPECT_FALSE(lockCall(50)) << what;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_GE(waited.count(), 40) << what;
    EXPECT_LT(waited.count(), 5000) << what;
    // A time-out of 0 only tries.
    EXPECT_FALSE(lockCall(0)) << what;
}

// Runs Lock(INFINITE) on another thread and checks that it is still
// waiting a while later; then frees the object through release() and
// checks that the waiter gets through.
template <class LockCall, class Release>
void SyncObjExpectInfiniteWaitsForRelease(LockCall lockCall, Release release)
{
    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        EXPECT_TRUE(lockCall(bv::INFINITE));
        passed = true;
    });
    // However long this takes, a waiter that has not been released must
    // not be through.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(passed.load());
    release();
    waiter.join();
    EXPECT_TRUE(passed.load());
}

TEST(SyncObjSemaphore, FiniteTimeOutGivesUpWithoutTakingASlot)
{
    bv::CSemaphore sem(0, 1);
    SyncObjExpectTimesOut([&sem](bv::DWORD ms) { return sem.Lock(ms); }, "exhausted semaphore");
    EXPECT_EQ(SyncObjInUse(sem), 1);

    SyncObjExpectInfiniteWaitsForRelease([&sem](bv::DWORD ms) { return sem.Lock(ms); },
                                         [&sem] { sem.Unlock(); });
    EXPECT_EQ(SyncObjInUse(sem), 1);

    // A free slot is taken at once, whatever the time-out.
    sem.Unlock();
    EXPECT_TRUE(sem.Lock(0));
    sem.Unlock();
    EXPECT_TRUE(sem.Lock(50));
    EXPECT_EQ(SyncObjInUse(sem), 1);
}

TEST(SyncObjSemaphore, FiniteWaitEndsWhenASlotIsFreed)
{
    bv::CSemaphore sem(0, 1);
    std::promise<void> waiting;
    std::thread waiter([&] {
        waiting.set_value();
        EXPECT_TRUE(sem.Lock(60000));
    });
    waiting.get_future().wait();
    sem.Unlock();
    waiter.join();
    EXPECT_EQ(SyncObjInUse(sem), 1);
}

TEST(SyncObjSemaphore, UnlockClampsAtZeroAndRefusesNegativeCounts)
{
    bv::CSemaphore sem(1, 2);
    bv::LONG before = -1;
    EXPECT_TRUE(sem.Unlock(5, &before));
    EXPECT_EQ(before, 1);
    EXPECT_EQ(SyncObjInUse(sem), 0);
    EXPECT_FALSE(sem.Unlock(-1, nullptr));
    EXPECT_EQ(SyncObjInUse(sem), 0);
}

TEST(SyncObjSemaphore, DriverWaitsForAllWorkers)
{
    constexpr int kWorkers = 6;
    bv::CSemaphore sem(0, kWorkers);
    std::vector<int> done(kWorkers, 0);
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i)
        workers.emplace_back([&sem, &done, i] {
            done[static_cast<std::size_t>(i)] = 1;
            sem.Unlock();
        });
    for (int i = 0; i < kWorkers; ++i)
        EXPECT_TRUE(sem.Lock(bv::INFINITE));
    for (int i = 0; i < kWorkers; ++i)
        EXPECT_EQ(done[static_cast<std::size_t>(i)], 1);
    for (auto& t : workers)
        t.join();
}

TEST(SyncObjCriticalSection, OwnerLocksAgainAndUnlocksAsOften)
{
    bv::CCriticalSection cs;
    EXPECT_TRUE(cs.Lock());
    EXPECT_TRUE(cs.Lock());
    EXPECT_TRUE(cs.Unlock(3, nullptr)); // does not release
    EXPECT_TRUE(cs.Unlock());
    EXPECT_TRUE(cs.Unlock());
    // Free again: another thread gets it.
    std::thread other([&cs] {
        cs.Lock();
        cs.Unlock();
    });
    other.join();
}

TEST(SyncObjCriticalSection, FiniteTimeOutGivesUpWhileAnotherThreadHoldsIt)
{
    bv::CCriticalSection cs;
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        EXPECT_TRUE(cs.Lock());
        // The owner may lock again, even without waiting.
        EXPECT_TRUE(cs.Lock(0));
        cs.Unlock();
        held.set_value();
        release.get_future().wait();
        cs.Unlock();
    });
    held.get_future().wait();

    SyncObjExpectTimesOut([&cs](bv::DWORD ms) { return cs.Lock(ms); }, "held critical section");
    SyncObjExpectInfiniteWaitsForRelease(
        [&cs](bv::DWORD ms) {
            const bv::BOOL locked = cs.Lock(ms);
            if (locked)
                cs.Unlock();
            return locked;
        },
        [&release] { release.set_value(); });
    holder.join();

    // Free again: a try-lock succeeds.
    EXPECT_TRUE(cs.Lock(0));
    EXPECT_TRUE(cs.Unlock());
}

TEST(SyncObjCriticalSection, GuardsSharedCounter)
{
    bv::CCriticalSection cs;
    long counter = 0;
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                cs.Lock();
                cs.Lock();
                ++counter;
                cs.Unlock();
                cs.Unlock();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, kThreads * kRounds);
}

TEST(SyncObjRuntime, ClassRecords)
{
    using bv::CCriticalSection;
    using bv::CObject;
    using bv::CSemaphore;
    using bv::CSyncObject;
    bv::CSemaphore sem;
    bv::CCriticalSection cs;
    EXPECT_TRUE(sem.IsKindOf(RUNTIME_CLASS(CSyncObject)));
    EXPECT_TRUE(cs.IsKindOf(RUNTIME_CLASS(CSyncObject)));
    EXPECT_FALSE(cs.IsKindOf(RUNTIME_CLASS(CSemaphore)));
    EXPECT_STREQ(sem.GetRuntimeClass()->m_lpszClassName, "CSemaphore");
    EXPECT_STREQ(cs.GetRuntimeClass()->m_lpszClassName, "CCriticalSection");
    EXPECT_EQ(RUNTIME_CLASS(CSemaphore)->CreateObject(), nullptr);
    EXPECT_EQ(RUNTIME_CLASS(CSyncObject)->m_pBaseClass, RUNTIME_CLASS(CObject));
}

} // namespace
