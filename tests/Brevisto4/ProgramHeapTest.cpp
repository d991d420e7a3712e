// The program's heap takes its settings: jemalloc runs on transparent huge
// pages, so the page faults of a large score's first allocations stay few.
#include "ProgramHeap.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramHeapTest, RunsOnHugePagesUnlessASanitizerOwnsTheHeap)
{
#ifdef BV_PROGRAM_HEAP
    EXPECT_EQ(bv::ProgramHeapHugePageMode(), "always");
#else
    EXPECT_EQ(bv::ProgramHeapHugePageMode(), "");
#endif
}

} // namespace
