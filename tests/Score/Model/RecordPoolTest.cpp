/*
 * Tests a pool that hands out records by integer index, using a record that notes the pool and
 * index it was given. A fresh pool has 1000 free slots, an exhausted one grows by 1000, and freed
 * slots are reused last in, first out.
 */
#include "Score/Model/RecordPool.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace bv;

struct TestRecord
{
    RecordPool<TestRecord>* pool = nullptr;
    int index = -1;
    int payload = 0;
    int allocations = 0;

    void OnAllocate(RecordPool<TestRecord>* pPool, int nIndex)
    {
        pool = pPool;
        index = nIndex;
        ++allocations;
    }
};

TEST(RecordPoolTest, HandsOutTheHighestFreeIndexFirstAndReusesTheLastFreed)
{
    RecordPool<TestRecord> pool;
    EXPECT_EQ(pool.GetCapacity(), 1000);
    EXPECT_EQ(pool.GetFreeCount(), 1000);
    EXPECT_EQ(pool.Allocate(), 999);
    EXPECT_EQ(pool.Allocate(), 998);
    EXPECT_EQ(pool[998].index, 998);
    EXPECT_EQ(pool[998].pool, &pool);

    // Afterwards only 0 to 4 are still free. Freed slots go on top, so 5 comes back first, then
    // 995, and only then the untouched 4.
    while (pool.Allocate() != 5) {
    }
    pool.Free(995);
    pool.Free(5);
    EXPECT_EQ(pool.Allocate(), 5);
    EXPECT_EQ(pool.Allocate(), 995);
    EXPECT_EQ(pool.Allocate(), 4);
}

TEST(RecordPoolTest, GrowingKeepsTheRecordsAndHandsOutTheNewTopIndex)
{
    RecordPool<TestRecord> pool;
    std::set<int> handedOut;
    for (int i = 0; i < 1000; ++i) {
        const int n = pool.Allocate();
        pool[n].payload = n * 3 + 1;
        handedOut.insert(n);
    }
    EXPECT_EQ(handedOut.size(), 1000u);
    EXPECT_EQ(pool.GetFreeCount(), 0);
    // The 1001st request adds slots 1000 to 1999 and takes the top one. The first block counts as
    // a growth too, hence 2.
    EXPECT_EQ(pool.Allocate(), 1999);
    EXPECT_EQ(pool.GetCapacity(), 2000);
    EXPECT_EQ(pool.GetGrowthCount(), 2);
    for (int n = 0; n < 1000; ++n) {
        ASSERT_EQ(pool[n].payload, n * 3 + 1) << n;
        ASSERT_EQ(pool[n].index, n);
    }
    EXPECT_EQ(pool.Allocate(), 1998);
    EXPECT_EQ(pool[1500].index, -1); // not handed out yet
}

TEST(RecordPoolTest, AFreeIndexIsNeverHandedOutTwice)
{
    RecordPool<TestRecord> pool;
    const int a = pool.Allocate();
    pool.Free(a);
    pool.Free(a);
    pool.Free(-1);
    pool.Free(1000);
    pool.Free(123); // never handed out: already free
    EXPECT_EQ(pool.GetFreeCount(), 1000);
    EXPECT_EQ(pool.Allocate(), a);
    // Had the repeated Free listed the slot twice, this second request would return it again.
    EXPECT_NE(pool.Allocate(), a);
    EXPECT_EQ(pool.Get(1000), nullptr);
    EXPECT_EQ(pool.Get(-3), nullptr);
}

} // namespace
