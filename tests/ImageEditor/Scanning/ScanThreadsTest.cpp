// The thread list the SANE back end waits on before a page's last read.
#include "ImageEditor/Scanning/ScanThreads.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <future>
#include <thread>

namespace bv {
namespace {

using namespace std::chrono_literals;

TEST(ScanThreadsTest, ANewThreadIsWaitedForUntilItEndsAnOldOneNever)
{
    const std::vector<long> before = RunningThreadIds();
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(std::is_sorted(before.begin(), before.end()));
    // Nothing new: no wait at all.
    EXPECT_TRUE(WaitForNewThreadsToEnd(before, 0ms));

    std::promise<long> started;
    std::promise<void> release;
    std::thread worker([&started, future = release.get_future()]() mutable {
        started.set_value(static_cast<long>(gettid()));
        future.wait();
    });
    const long nWorker = started.get_future().get();
    const std::vector<long> during = RunningThreadIds();
    EXPECT_TRUE(std::binary_search(during.begin(), during.end(), nWorker));
    EXPECT_FALSE(std::binary_search(before.begin(), before.end(), nWorker));
    // Still running: the wait gives up at its limit.
    EXPECT_FALSE(WaitForNewThreadsToEnd(before, 0ms));
    EXPECT_FALSE(WaitForNewThreadsToEnd(before, 20ms));
    // A thread running before the list was taken is not waited for.
    EXPECT_TRUE(WaitForNewThreadsToEnd(RunningThreadIds(), 0ms));

    release.set_value();
    worker.join();
    // Joined; the kernel lets the thread go a moment later.
    EXPECT_TRUE(WaitForNewThreadsToEnd(before, 60s));
    const std::vector<long> after = RunningThreadIds();
    EXPECT_FALSE(std::binary_search(after.begin(), after.end(), nWorker));
}

} // namespace
} // namespace bv
