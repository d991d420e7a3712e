// Small pieces the render and encode jobs share: an owning file handle and
// the clock of their 201 ms progress checks.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

namespace bv::audiojob {

struct FileCloser
{
    void operator()(std::FILE* p) const { std::fclose(p); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The jobs look at the cancel flag and the progress this often.
inline constexpr long long kCheckIntervalNs = 201'000'000;

// A clock in place of the steady one (nanoseconds), for tests; null puts
// the steady clock back. The jobs' threads read it at once.
using ClockNs = long long (*)();
inline std::atomic<ClockNs> g_clockNs{nullptr};

inline void SetClockNs(ClockNs clock)
{
    g_clockNs.store(clock, std::memory_order_relaxed);
}

inline long long NowNs()
{
    if (ClockNs clock = g_clockNs.load(std::memory_order_relaxed))
        return clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace bv::audiojob
