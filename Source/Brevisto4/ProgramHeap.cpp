// A large score is millions of small blocks, and recognition workers fill
// page planes of several MB for every page. Freed pages go back lazily (the
// kernel takes them when it needs them) and are not forced out later, so a
// document read after another one closed reuses them without faulting again.
// Blocks over 8 MB (a page image's byte planes) would otherwise go to an
// arena of their own that gives them back to the kernel at once: every
// recognition worker then faults and zeroes its page planes afresh for each
// page, and the unmapping flushes the other workers' address tables. They
// stay in the thread's own arena instead and are reused page after page.
// Transparent huge pages are left to the system's setting: forced on, every
// fresh 2 MB is zeroed whole on its first touch, which cost 18 % of the time
// of loading a large part and 9 % of a recognition job on eight workers,
// with 70 MB more resident memory.
#include "ProgramHeap.h"

#ifdef BV_PROGRAM_HEAP
#include <jemalloc/jemalloc.h>

// Read by jemalloc when it starts, before the first allocation.
const char* malloc_conf = "metadata_thp:auto,muzzy_decay_ms:-1,oversize_threshold:0";
#endif

namespace bv {

std::string ProgramHeapHugePageMode()
{
#ifdef BV_PROGRAM_HEAP
    const char* mode = nullptr;
    size_t nSize = sizeof(mode);
    if (mallctl("opt.thp", &mode, &nSize, nullptr, 0) == 0 && mode)
        return mode;
#endif
    return {};
}

} // namespace bv
