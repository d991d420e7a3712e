// Small pieces the render and encode jobs share: an owning file handle and
// the clock of their 201 ms progress checks.
#pragma once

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

inline long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace bv::audiojob
