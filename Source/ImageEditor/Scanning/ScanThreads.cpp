#include "ScanThreads.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace bv {

std::vector<long> RunningThreadIds()
{
    std::vector<long> ids;
    DIR* pDir = opendir("/proc/self/task");
    if (!pDir)
        return ids;
    while (const dirent* pEntry = readdir(pDir)) {
        char* pEnd = nullptr;
        const long nId = std::strtol(pEntry->d_name, &pEnd, 10);
        if (pEnd != pEntry->d_name && *pEnd == '\0' && nId > 0)
            ids.push_back(nId);
    }
    closedir(pDir);
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool WaitForNewThreadsToEnd(const std::vector<long>& before, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const std::vector<long> now = RunningThreadIds();
        const bool bNoneNew = std::all_of(now.begin(), now.end(), [&before](long nId) {
            return std::binary_search(before.begin(), before.end(), nId);
        });
        if (bNoneNew)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

} // namespace bv
