// The program's heap takes its settings: jemalloc leaves transparent huge
// pages to the system, keeps lazily freed pages and page-sized blocks.
#include "ProgramHeap.h"

#include <gtest/gtest.h>

#ifdef BV_PROGRAM_HEAP
#include <jemalloc/jemalloc.h>
#include <sys/types.h>
#endif

namespace {

TEST(ProgramHeapTest, LeavesHugePagesToTheSystemAndKeepsLazilyFreedPagesUnlessASanitizerOwnsTheHeap)
{
#ifdef BV_PROGRAM_HEAP
    EXPECT_EQ(bv::ProgramHeapHugePageMode(), "default");
    // Lazily freed pages stay until the kernel wants them.
    ssize_t nMuzzyDecay = 0;
    size_t nSize = sizeof(nMuzzyDecay);
    ASSERT_EQ(mallctl("opt.muzzy_decay_ms", &nMuzzyDecay, &nSize, nullptr, 0), 0);
    EXPECT_EQ(nMuzzyDecay, -1);
    // Page-sized blocks are kept by the thread that freed them.
    size_t nOversize = 1;
    nSize = sizeof(nOversize);
    ASSERT_EQ(mallctl("opt.oversize_threshold", &nOversize, &nSize, nullptr, 0), 0);
    EXPECT_EQ(nOversize, 0u);
#else
    EXPECT_EQ(bv::ProgramHeapHugePageMode(), "");
#endif
}

} // namespace
