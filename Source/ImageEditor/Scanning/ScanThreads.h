// The threads of this process, as the kernel lists them: lets the scanner
// back end wait for a driver's own reader thread to end before the call
// that stops it.
#pragma once

#include <chrono>
#include <vector>

namespace bv {

// Ids of the running threads of this process, sorted; empty where the
// system does not list them.
std::vector<long> RunningThreadIds();

// Waits until every thread not in `before` (a RunningThreadIds() answer) has
// ended, at most `limit`. True when none is left.
bool WaitForNewThreadsToEnd(const std::vector<long>& before, std::chrono::milliseconds limit);

} // namespace bv
