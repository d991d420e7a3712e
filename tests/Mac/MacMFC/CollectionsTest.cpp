/*
 * Exercises the MFC-style map, array and list classes through their public calls, with small
 * integers cast to pointers as keys and values that are compared and not dereferenced. The tests
 * also look at how storage behaves: bucket numbers, distances between node addresses, allocated
 * sizes and string reference counts. Callers may therefore depend on growth steps and node reuse
 * as well as on contents. Each test builds its own containers, so no state passes from one test to
 * another.
 */
#include "AfxCollections.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace bv;

namespace {

void* Key(std::uintptr_t v)
{
    return reinterpret_cast<void*>(v);
}

} // namespace

TEST(CMapPtrToPtrTest, BucketsIgnoreTheLowFourBits)
{
    CMapPtrToPtr map;
    EXPECT_EQ(map.GetHashTableSize(), 17u);
    // The hash is the address shifted right by four, modulo the bucket count. 0x1000 and 0x1008
    // both shift to 256, and 256 % 17 is 1; 0x1010 shifts to 257 and lands in bucket 2.
    EXPECT_EQ(map.HashKey(Key(0x1000)), map.HashKey(Key(0x1008)));
    EXPECT_NE(map.HashKey(Key(0x1000)), map.HashKey(Key(0x1010)));
    EXPECT_EQ(map.HashKey(Key(0x1230)), (0x1230u >> 4) % 17u);

    // The first two keys share bucket 1, so a lookup has to compare the whole key and not just the
    // bucket. 0x1004 falls into the same bucket but was not stored, and must not be found.
    map[Key(0x1000)] = Key(1);
    map[Key(0x1008)] = Key(2);
    map[Key(0x1010)] = Key(3);
    void* v = nullptr;
    ASSERT_TRUE(map.Lookup(Key(0x1000), v));
    EXPECT_EQ(v, Key(1));
    ASSERT_TRUE(map.Lookup(Key(0x1008), v));
    EXPECT_EQ(v, Key(2));
    ASSERT_TRUE(map.Lookup(Key(0x1010), v));
    EXPECT_EQ(v, Key(3));
    EXPECT_FALSE(map.Lookup(Key(0x1004), v));
    EXPECT_EQ(map.GetCount(), 3);
}

TEST(CMapPtrToPtrTest, IndexInsertsANullSlotOnce)
{
    CMapPtrToPtr map;
    // Indexing an absent key inserts it with a null value and returns a reference into the node.
    // The second call must find that node, which the equal addresses and the unchanged count show.
    void*& slot = map[Key(0x40)];
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(map.GetCount(), 1);
    void*& again = map[Key(0x40)];
    EXPECT_EQ(&slot, &again);
    EXPECT_EQ(map.GetCount(), 1);
    map.SetAt(Key(0x40), Key(9));
    EXPECT_EQ(map[Key(0x40)], Key(9));
}

TEST(CMapPtrToPtrTest, NodesComeInBlocksOfTheBlockSize)
{
    struct Case
    {
        INT_PTR blockSize;
        int expectedBlock;
    };
    // Block sizes of zero and below fall back to 10. The loop inserts one key more than a block
    // holds, so the last node has to come from a second block.
    for (const Case& c : std::vector<Case>{{0, 10}, {-3, 10}, {4, 4}, {10, 10}}) {
        SCOPED_TRACE(c.blockSize);
        CMapPtrToPtr map(c.blockSize);
        std::vector<char*> valueSlots;
        for (int i = 0; i <= c.expectedBlock; ++i)
            valueSlots.push_back(reinterpret_cast<char*>(&map[Key(0x100 + 0x10 * static_cast<std::uintptr_t>(i))]));
        // One block hands its nodes out in order; the next node needs a new block.
        const std::ptrdiff_t stride = sizeof(CMapPtrToPtr::CAssoc);
        for (int i = 1; i < c.expectedBlock; ++i)
            EXPECT_EQ(valueSlots[static_cast<std::size_t>(i)] - valueSlots[0], stride * i);
        EXPECT_NE(valueSlots[static_cast<std::size_t>(c.expectedBlock)] - valueSlots[0], stride * c.expectedBlock);
    }
}

TEST(CMapPtrToPtrTest, InitHashTableSetsTheBucketCount)
{
    CMapPtrToPtr map;
    map.InitHashTable(0);
    EXPECT_EQ(map.GetHashTableSize(), 17u);
    // The bucket count is set while the map is still empty, because a stored entry's bucket
    // depends on it. The earlier call with 0 kept the default of 17.
    map.InitHashTable(101, FALSE);
    EXPECT_EQ(map.GetHashTableSize(), 101u);
    // 300 keys in 101 buckets put two or three entries in each, so the walk below has to follow
    // chains as well as buckets. The value is the key shifted right by four, which lets each
    // visited pair be checked without knowing the order.
    for (std::uintptr_t i = 1; i <= 300; ++i)
        map[Key(i << 4)] = Key(i);
    EXPECT_EQ(map.GetCount(), 300);
    int visited = 0;
    POSITION pos = map.GetStartPosition();
    while (pos) {
        void* k = nullptr;
        void* v = nullptr;
        map.GetNextAssoc(pos, k, v);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(k) >> 4, reinterpret_cast<std::uintptr_t>(v));
        ++visited;
    }
    EXPECT_EQ(visited, 300);
    EXPECT_TRUE(map.RemoveKey(Key(5 << 4)));
    EXPECT_FALSE(map.RemoveKey(Key(5 << 4)));
    EXPECT_EQ(map.GetCount(), 299);
}

TEST(CPtrArrayTest, GrowthFollowsTheStepRule)
{
    struct Case
    {
        int from;
        int to;
        int growBy;
        int expectedAlloc;
    };
    // A step of -1 keeps the array's current one, and a step of 0 means an eighth of the size,
    // held between 4 and 1024. So 16 grows by 4 to 20, and 80000 grows by 1024 instead of 10000.
    // The first allocation is exact, and a request beyond one step, such as 10 to 40, gets just
    // what it asks for.
    const std::vector<Case> cases = {
        {0, 1, -1, 1},
        {1, 2, -1, 5},
        {16, 17, 0, 20},
        {80000, 80001, -1, 81024},
        {10, 11, 3, 13},
        {10, 40, -1, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        CPtrArray a;
        if (c.from > 0)
            a.SetSize(c.from);
        EXPECT_EQ(a.GetAllocSize(), c.from);
        a.SetSize(c.to, c.growBy);
        EXPECT_EQ(a.GetAllocSize(), c.expectedAlloc);
        EXPECT_EQ(a.GetSize(), c.to);
        // The assertion ends the test at the first bad slot; an expectation could report up to
        // 80001 of them.
        for (int i = 0; i < c.to; ++i)
            ASSERT_EQ(a[i], nullptr);
    }
}

TEST(CPtrArrayTest, ShrinkingKeepsStorageAndRegrowingClearsSlots)
{
    CPtrArray a;
    a.SetSize(4);
    a[3] = Key(1);
    a.SetSize(2);
    EXPECT_EQ(a.GetAllocSize(), 4);
    // This growth stays inside the four allocated slots, so slot 3 still holds Key(1) unless
    // SetSize clears it.
    a.SetSize(4);
    EXPECT_EQ(a[3], nullptr);
    // Size zero is the exception to keeping storage: the block is released and the data pointer
    // becomes null.
    a.SetSize(0);
    EXPECT_EQ(a.GetAllocSize(), 0);
    EXPECT_EQ(a.GetData(), nullptr);
}

TEST(CPtrArrayTest, InsertAtPastTheEndGrowsWithNullGap)
{
    CPtrArray a;
    a.Add(Key(1));
    a.Add(Key(2));
    a.Add(Key(3));
    // Index 5 lies past the size of 3, so the size becomes 5 + 2 = 7 and slots 3 and 4 are filled
    // with null.
    a.InsertAt(5, Key(9), 2);
    ASSERT_EQ(a.GetSize(), 7);
    const std::vector<void*> expected = {Key(1), Key(2), Key(3), nullptr, nullptr, Key(9), Key(9)};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(a[i], expected[static_cast<std::size_t>(i)]) << i;

    a.InsertAt(1, Key(7));
    EXPECT_EQ(a.GetSize(), 8);
    EXPECT_EQ(a[0], Key(1));
    EXPECT_EQ(a[1], Key(7));
    EXPECT_EQ(a[2], Key(2));
    // Removes the 7 just inserted and the 2 behind it, which moves 3 down to index 1.
    a.RemoveAt(1, 2);
    EXPECT_EQ(a[1], Key(3));
    EXPECT_EQ(a.GetSize(), 6);
}

TEST(CStringArrayTest, ElementsShareTheirBuffersAndSurviveGrowth)
{
    CString text("shared text");
    {
        CStringArray a;
        // Slots 0 to 2 get the shared empty string and slot 3 shares the buffer of text, so its
        // count is 2: text itself and one element.
        a.SetAtGrow(3, text);
        EXPECT_EQ(a.GetSize(), 4);
        EXPECT_EQ(a.GetAllocSize(), 4);
        EXPECT_TRUE(a[0].IsSharedEmpty());
        EXPECT_EQ(text.GetData()->nRefs.load(), 2);
        for (int i = 0; i < 40; ++i)
            a.Add(text);
        EXPECT_EQ(text.GetData()->nRefs.load(), 42);
        EXPECT_EQ(a[3], "shared text");
        // Two elements go in at index 1, so the text from slot 3 moves to slot 5. Moving must not
        // change the reference count.
        a.InsertAt(1, CString("x"), 2);
        EXPECT_EQ(a[1], "x");
        EXPECT_EQ(a[2], "x");
        EXPECT_EQ(a[5], "shared text");
        a.RemoveAt(5);
        EXPECT_EQ(text.GetData()->nRefs.load(), 41);
        // The argument is an element of the same array. It raises the count to 42, and cutting the
        // array to two elements then leaves slot 0 and text, a count of 2.
        a.SetAtGrow(0, a[5]);
        EXPECT_EQ(a[0], "shared text");
        a.SetSize(2);
        EXPECT_EQ(text.GetData()->nRefs.load(), 2);
    }
    EXPECT_EQ(text.GetData()->nRefs.load(), 1);
}

TEST(CPtrListTest, AddFindAndRemove)
{
    CPtrList list;
    POSITION p1 = list.AddTail(Key(1));
    POSITION p2 = list.AddTail(Key(2));
    POSITION p3 = list.AddTail(Key(1));
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.Find(Key(1)), p1);
    // The search begins behind the given position, so passing the last hit finds the next one and
    // a node never finds itself.
    EXPECT_EQ(list.Find(Key(1), p1), p3);
    EXPECT_EQ(list.Find(Key(1), p3), nullptr);
    EXPECT_EQ(list.Find(Key(2), p2), nullptr);
    EXPECT_EQ(list.Find(Key(5)), nullptr);

    list.RemoveAt(p2);
    EXPECT_EQ(list.GetCount(), 2);
    POSITION pos = list.GetHeadPosition();
    EXPECT_EQ(list.GetNext(pos), Key(1));
    EXPECT_EQ(pos, p3);
    EXPECT_EQ(list.RemoveTail(), Key(1));
    EXPECT_EQ(list.RemoveHead(), Key(1));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    EXPECT_EQ(list.GetTailPosition(), nullptr);
}

TEST(CPtrListTest, NodesComeInBlockOrderAndTheListWorksAfterEmptying)
{
    CPtrList list(4);
    std::vector<char*> nodes;
    for (int i = 0; i < 5; ++i)
        nodes.push_back(reinterpret_cast<char*>(list.AddTail(Key(static_cast<std::uintptr_t>(i)))));
    // A node is three pointers wide, and the first four nodes lie side by side in one block. The
    // fifth opens a new block and is left out.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(nodes[static_cast<std::size_t>(i)] - nodes[0], static_cast<std::ptrdiff_t>(i) * 3 * sizeof(void*));

    // A removed node is reused first.
    list.RemoveAt(reinterpret_cast<POSITION>(nodes[2]));
    EXPECT_EQ(reinterpret_cast<char*>(list.AddHead(Key(9))), nodes[2]);
    EXPECT_EQ(list.GetHead(), Key(9));

    // The addresses in nodes are not used from here on, since an emptied list may give its blocks
    // back.
    while (!list.IsEmpty())
        list.RemoveHead();
    list.AddTail(Key(42));
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetHead(), Key(42));
    EXPECT_EQ(list.GetTail(), Key(42));
}

TEST(CPtrListTest, InsertBeforeAndAfterKeepLinksConsistent)
{
    CPtrList list;
    POSITION mid = list.AddTail(Key(2));
    list.InsertBefore(mid, Key(1));
    list.InsertAfter(mid, Key(3));
    list.InsertAfter(list.GetTailPosition(), Key(4));
    // Walking both ways checks the next and the previous links separately; a wrong previous link
    // would not show in the forward walk.
    std::vector<void*> forward;
    for (POSITION p = list.GetHeadPosition(); p;)
        forward.push_back(list.GetNext(p));
    std::vector<void*> backward;
    for (POSITION p = list.GetTailPosition(); p;)
        backward.push_back(list.GetPrev(p));
    EXPECT_EQ(forward, (std::vector<void*>{Key(1), Key(2), Key(3), Key(4)}));
    EXPECT_EQ(backward, (std::vector<void*>{Key(4), Key(3), Key(2), Key(1)}));
    EXPECT_EQ(list.FindIndex(2), list.Find(Key(3)));
    EXPECT_EQ(list.FindIndex(4), nullptr);
}

TEST(CObListTest, HoldsObjectsAndNewNodeCountsIt)
{
    CObList list;
    // The objects live on the stack and are destroyed before the list, which holds their addresses
    // without owning them.
    CImageList a;
    CImageList b;
    list.AddTail(&a);
    list.AddHead(&b);
    EXPECT_EQ(list.GetHead(), &b);
    EXPECT_EQ(list.GetTail(), &a);
    EXPECT_EQ(list.Find(&a), list.GetTailPosition());
    EXPECT_EQ(list.GetCount(), 2);
}

TEST(CArrayTest, RecordsGrowLikeThePointerArrays)
{
    struct Rec
    {
        int a;
        double b;
    };
    CArray<Rec, const Rec&> arr;
    arr.SetSize(1, -1);
    EXPECT_EQ(arr.GetAllocSize(), 1);
    // The one allocated slot is taken, so the array grows by the minimum step of 4 to 5. The
    // record made by SetSize stays zeroed.
    arr.Add(Rec{1, 2.0});
    EXPECT_EQ(arr.GetAllocSize(), 5);
    EXPECT_EQ(arr[0].a, 0);
    EXPECT_EQ(arr[1].a, 1);
    arr.SetSize(3);
    EXPECT_EQ(arr[2].a, 0);
    EXPECT_EQ(arr[2].b, 0.0);
    arr.RemoveAt(0);
    EXPECT_EQ(arr.GetSize(), 2);
    EXPECT_EQ(arr[0].a, 1);

    CArray<CString> strings;
    strings.Add(CString("one"));
    // The argument refers to an element of the array that has to grow to take it, so its text must
    // survive the move to new storage.
    strings.Add(strings[0]);
    strings.InsertAt(0, CString("zero"));
    EXPECT_EQ(strings.GetSize(), 3);
    EXPECT_EQ(strings[0], "zero");
    EXPECT_EQ(strings[2], "one");
}
