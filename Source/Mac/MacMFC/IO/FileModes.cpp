#include "IO/FileModes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sys/stat.h>

namespace bv {

unsigned NewFileMode()
{
    // The umask is read from the process status, which leaves it unchanged;
    // only without it is it set and put back (under a lock, as other threads
    // may create files meanwhile).
    unsigned nMask = 022;
    bool bFound = false;
    if (FILE* pStatus = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof(line), pStatus)) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                nMask = static_cast<unsigned>(std::strtoul(line + 6, nullptr, 8));
                bFound = true;
                break;
            }
        }
        std::fclose(pStatus);
    }
    if (!bFound) {
        static std::mutex s_mutex;
        const std::lock_guard<std::mutex> lock(s_mutex);
        const mode_t previous = ::umask(022);
        ::umask(previous);
        nMask = previous;
    }
    return 0666u & ~nMask & 0777u;
}

bool ApplyNewFileMode(const char* lpszPath)
{
    return lpszPath && ::chmod(lpszPath, static_cast<mode_t>(NewFileMode())) == 0;
}

} // namespace bv
