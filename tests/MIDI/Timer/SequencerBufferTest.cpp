#include "MIDI/Timer/Timer16.h"

#include <gtest/gtest.h>

namespace bv {
namespace {

class SequencerBufferTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (std::uint64_t h : m_handles)
            FreeCircularBuffer16(h);
    }

    std::uint64_t Alloc(std::uint32_t capacity)
    {
        const std::uint64_t h = AllocCircularBuffer16(capacity);
        EXPECT_NE(h, 0u);
        m_handles.push_back(h);
        return h;
    }

    static CircularEventBuffer& Header(std::uint64_t h)
    {
        return *reinterpret_cast<CircularEventBuffer*>(static_cast<std::uintptr_t>(h));
    }

    static void Put(std::uint64_t h, std::uint32_t time)
    {
        SequencerEvent e;
        e.time = time;
        e.message = 0x90 | (time << 8);
        e.userData = 1000 + time;
        PutEvent16(h, &e);
    }

    static std::uint32_t Take(std::uint64_t h)
    {
        SequencerEvent e;
        EXPECT_EQ(GetEvent16(h, &e), 1) << "nothing to take";
        return e.time;
    }

    std::vector<std::uint64_t> m_handles;
};

TEST_F(SequencerBufferTest, NewBufferHeaderAndEmptyAnswers)
{
    const std::uint64_t h = Alloc(12);
    const CircularEventBuffer& b = Header(h);
    EXPECT_EQ(b.fullThreshold, 3u);
    EXPECT_EQ(b.historyLimit, 4u);
    EXPECT_EQ(b.direction, 1);
    EXPECT_EQ(IsBufEmpty16(h), 1);
    EXPECT_EQ(GetLastPutTime16(h), 0u);
    EXPECT_EQ(GetNextTime16(h, nullptr), kNoNextTime);
    SequencerEvent e;
    EXPECT_EQ(GetLastPutEvent16(h, &e), nullptr);
    EXPECT_EQ(GetEvent16(h, &e), 0);
    CBufSetDir16(h, -1);
    EXPECT_EQ(GetLastPutTime16(h), 0x7FFFFFFFu);
    EXPECT_EQ(GetNextTime16(h, nullptr), kNoNextTime);
    EXPECT_EQ(GetEvent16(0, &e), 0);
    EXPECT_EQ(AllocCircularBuffer16(0), 0u);
}

TEST_F(SequencerBufferTest, FullAfterQuarterOfCapacityAndOverflowDropsTheEvent)
{
    const std::uint64_t h = Alloc(512);
    for (std::uint32_t i = 0; i < 128; ++i) {
        EXPECT_EQ(IsBufFull16(h), 0) << i;
        Put(h, i);
        EXPECT_EQ(Header(h).overflow, 0) << i;
    }
    EXPECT_EQ(IsBufFull16(h), 1);
    const std::uint32_t stored = Header(h).storedCount;
    Put(h, 999);
    EXPECT_EQ(Header(h).overflow, 1);
    EXPECT_EQ(Header(h).storedCount, stored);
    EXPECT_EQ(Header(h).forwardCount, 128u);
    EXPECT_EQ(GetLastPutTime16(h), 127u);
    // The next successful put clears the flag.
    Take(h);
    Put(h, 128);
    EXPECT_EQ(Header(h).overflow, 0);
}

TEST_F(SequencerBufferTest, FirstPutAtTheOriginCountsBothWays)
{
    const std::uint64_t h = Alloc(64);
    Put(h, 1);
    Put(h, 2);
    Take(h);
    ClearCircularBuffer16(h);
    const CircularEventBuffer& b = Header(h);
    EXPECT_EQ(b.storedCount, 0u);
    EXPECT_EQ(b.cursor, nullptr);
    Put(h, 7);
    EXPECT_EQ(b.storedCount, 2u);
    EXPECT_EQ(b.forwardCount, 1u);
    EXPECT_EQ(b.backwardCount, 1u);
    SequencerEvent e;
    ASSERT_EQ(GetEvent16(h, &e), 1);
    EXPECT_EQ(e.time, 7u);
    EXPECT_EQ(e.userData, 1007u);
    EXPECT_EQ(GetEvent16(h, &e), 0);
}

TEST_F(SequencerBufferTest, ForwardReadingKeepsBoundedHistoryInOrder)
{
    const std::uint64_t h = Alloc(12);
    const CircularEventBuffer& b = Header(h);
    std::uint32_t next = 0;
    std::uint32_t expected = 0;
    for (int round = 0; round < 20; ++round) {
        while (!IsBufFull16(h))
            Put(h, next++);
        while (!IsBufEmpty16(h)) {
            const std::uint32_t storedBefore = b.storedCount;
            const std::uint32_t historyBefore = b.backwardCount;
            EXPECT_EQ(Take(h), expected++);
            EXPECT_LE(b.backwardCount, 4u);
            EXPECT_EQ(b.storedCount, historyBefore == 4 ? storedBefore - 1 : storedBefore);
        }
    }
    EXPECT_EQ(b.storedCount, 4u);
}

TEST_F(SequencerBufferTest, DirectionZeroStoresNothingOutsideTheOrigin)
{
    const std::uint64_t h = Alloc(64);
    Put(h, 1);
    CBufSetDir16(h, 0);
    const std::uint32_t stored = Header(h).storedCount;
    Put(h, 2);
    EXPECT_EQ(Header(h).storedCount, stored);
    EXPECT_EQ(Header(h).overflow, 0);
}

TEST_F(SequencerBufferTest, BackwardPutsGrowAtTheTail)
{
    const std::uint64_t h = Alloc(64);
    CBufSetDir16(h, -1);
    Put(h, 10);
    Put(h, 9);
    Put(h, 8);
    EXPECT_EQ(GetLastPutTime16(h), 8u);
    EXPECT_EQ(Take(h), 10u);
    EXPECT_EQ(Take(h), 9u);
    EXPECT_EQ(Take(h), 8u);
    EXPECT_EQ(IsBufEmpty16(h), 1);
}

TEST_F(SequencerBufferTest, ChangeDirConsumesTheEventAhead)
{
    struct Case
    {
        std::uint32_t puts;
        std::uint32_t takes;
        std::uint32_t backwardTake;
    };
    // With an event ahead it is consumed and reading back starts at the one
    // taken last; without, at the one before it.
    for (const Case& c : {Case{3, 2, 1}, Case{2, 2, 0}}) {
        const std::uint64_t h = Alloc(64);
        for (std::uint32_t i = 0; i < c.puts; ++i)
            Put(h, i);
        for (std::uint32_t i = 0; i < c.takes; ++i)
            Take(h);
        ChangeDir16(h);
        EXPECT_EQ(CBufGetDir16(h), -1);
        EXPECT_EQ(Take(h), c.backwardTake) << c.puts;
    }
}

TEST_F(SequencerBufferTest, TakenEventBacklogHysteresis)
{
    const std::uint64_t h = Alloc(16);
    for (int i = 0; i < 29; ++i)
        SetPending_WM_TAKENEVENT16(h, 1);
    EXPECT_EQ(IsPending_WM_TAKENEVENT16(h), 0);
    SetPending_WM_TAKENEVENT16(h, 1);
    EXPECT_EQ(IsPending_WM_TAKENEVENT16(h), 1);
    for (int i = 0; i < 9; ++i)
        SetPending_WM_TAKENEVENT16(h, 0);
    EXPECT_EQ(IsPending_WM_TAKENEVENT16(h), 1) << "backlog 21";
    SetPending_WM_TAKENEVENT16(h, 0);
    EXPECT_EQ(IsPending_WM_TAKENEVENT16(h), 0) << "backlog 20";
    SetPending_WM_TAKENEVENT16(h, 1);
    EXPECT_EQ(IsPending_WM_TAKENEVENT16(h), 0) << "21 is below the setting level";
}

TEST_F(SequencerBufferTest, PendingFlagsAreIndependent)
{
    const std::uint64_t h = Alloc(16);
    SetPending_WM_PERIOD16(h, 1);
    SetPending_WM_INPUTEVENT16(h, 1);
    EXPECT_EQ(IsPending_WM_PERIOD16(h), 1);
    EXPECT_EQ(IsPending_WM_INPUTEVENT16(h), 1);
    EXPECT_EQ(IsPending_WM_BUFFEREMPTY16(h), 0);
    ClearCircularBuffer16(h);
    EXPECT_EQ(IsPending_WM_PERIOD16(h), 1) << "clearing keeps the flags";
    SetPending_WM_PERIOD16(h, 0);
    EXPECT_EQ(IsPending_WM_PERIOD16(h), 0);
}

} // namespace
} // namespace bv
