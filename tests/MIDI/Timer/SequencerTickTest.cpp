#include "MIDI/MidiTempoEvents.h"
#include "MIDI/Timer/Timer16.h"
#include "Timers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace bv {
namespace {

// Atomic because the start, seek and stop test moves it on while the timer thread may be reading
// it.
std::atomic<DWORD> g_fakeNow{0};

DWORD FakeClock()
{
    return g_fakeNow;
}

std::vector<SequencerNotice> g_notices;

void RecordNotice(const SequencerNotice& notice)
{
    g_notices.push_back(notice);
}

// Ports that record what reaches them.
class RecordingPorts : public ISequencerPortOutput
{
public:
    struct Sent
    {
        int port;
        DWORD message;
    };

    // One bit a port, so nPort must stay within 0 to 31; a 32-bit value may not be shifted
    // further. Port 3 open is bit 0x8.
    bool IsPortOpen(int nPort) override { return (m_open >> nPort) & 1u; }
    // Records the message without looking at m_open, so a message for a port that was not opened
    // would still show up in the list.
    MMRESULT Send(int nPort, DWORD message) override
    {
        sent.push_back({nPort, message});
        return 0;
    }
    bool Open(int nPort) override
    {
        m_open |= 1u << nPort;
        return true;
    }
    void Close(int nPort) override { m_open &= ~(1u << nPort); }
    MMRESULT GetVolume(int, DWORD*) override { return MMSYSERR_NOTSUPPORTED; }
    MMRESULT SetVolume(int, DWORD) override { return MMSYSERR_NOTSUPPORTED; }

    // Returns a copy in sending order, so the result stays valid after a test clears the list or
    // ticks again.
    std::vector<DWORD> To(int nPort) const
    {
        std::vector<DWORD> out;
        for (const Sent& s : sent) {
            if (s.port == nPort)
                out.push_back(s.message);
        }
        return out;
    }

    std::vector<Sent> sent;

private:
    DWORD m_open = 0;
};

// Packs status, key, velocity and port from the low byte up: Note(0x91, 60, 100) is 0x00643C91,
// and port 3 would make the top byte 03. Nothing is masked, so an argument above 255 would spill
// into the next field.
DWORD Note(int status, int key, int velocity, int port = 0)
{
    return DWORD(status) | (DWORD(key) << 8) | (DWORD(velocity) << 16) | (DWORD(port) << 24);
}

class SequencerTickTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_fakeNow = 10000;
        g_notices.clear();
        m_oldClock = SetSequencerClock(&FakeClock);
        m_oldOutput = SetSequencerPortOutput(&m_ports);
        m_oldPoster = SetSequencerNoticePoster(&RecordNotice);
        InitializeDll16(nullptr);
        m_buffer = AllocCircularBuffer16(512);
        ASSERT_NE(m_buffer, 0u);
        // A mask with one bit a port: 0x1 is port 0 alone, and the channel-move test passes 0x9 to
        // add port 3.
        EnableSound16(0x1);
        // The tick's play buffer.
        GoToTime16(0, nullptr, m_buffer, 1);
        // A pending flag holds back the next notice of its kind. Both are cleared in case the seek
        // above set them, or a test that counts notices would start one short.
        SetPending_WM_BUFFEREMPTY16(m_buffer, 0);
        SetPending_WM_PERIOD16(m_buffer, 0);
        // Drops whatever the setup itself posted and sent, so each test counts from zero.
        g_notices.clear();
        m_ports.sent.clear();
    }

    void TearDown() override
    {
        FreeCircularBuffer16(m_buffer);
        InitializeDll16(nullptr);
        SetSequencerNoticePoster(m_oldPoster);
        // m_ports is a member of the fixture, so the sequencer must let go of it here, before the
        // fixture is destroyed.
        SetSequencerPortOutput(m_oldOutput);
        SetSequencerClock(m_oldClock);
    }

    // Appends one event and checks that the buffer took it, so a full buffer shows up here and not
    // later as a missing message. A failed ASSERT leaves only this helper; the calling test runs
    // on with the failure recorded.
    void Put(std::uint32_t time, std::uint32_t message, std::uint64_t userData = 0)
    {
        SequencerEvent e;
        e.time = time;
        e.message = message;
        e.userData = userData;
        PutEvent16(m_buffer, &e);
        ASSERT_EQ(BufferFromHandle(m_buffer)->overflow, 0);
    }

    // Sends everything buffered, as a seek does.
    void Flush() { GoToTime16(0, nullptr, m_buffer, 1); }

    // Acts immediately and does not pass through the buffer. For a tempo word, extra is the tick
    // at which the change applies, or -1 for a live change.
    static void Command(std::uint32_t word, std::uint32_t extra = 0) { MidiMessage16(word, extra); }

    // 1 tick = 1 ms.
    static void MillisecondTicks() { Command(MakeSequencerCommand24(0x87, 1000u << 8)); }

    int Count(SequencerNoticeKind kind) const
    {
        int n = 0;
        for (const SequencerNotice& notice : g_notices)
            n += notice.kind == kind ? 1 : 0;
        return n;
    }

    RecordingPorts m_ports;
    std::uint64_t m_buffer = 0;

private:
    SequencerClock m_oldClock = nullptr;
    ISequencerPortOutput* m_oldOutput = nullptr;
    SequencerNoticePoster m_oldPoster = nullptr;
};

// Arguments wider than their field must be cut and must not run into the neighbouring one:
// 0x1234567 loses its leading 1 in a 24-bit field.
TEST(SequencerCommandWords, PackersPlaceTheirFields)
{
    EXPECT_EQ(MakeSequencerCommand12(0x9C, 0xABC, 0x123), 0x9CABC123u);
    EXPECT_EQ(MakeSequencerCommand16(0x83, 0x85, 0x12345), 0x83052345u);
    // 17 wraps to channel 1 and -2 becomes 0xFFE in twelve bits, so the word reads 82, 03, 1, FFE.
    EXPECT_EQ(MakeSequencerChannelCommand(0x82, 3, 17, -2), 0x82031FFEu);
    // The index is port * 16 + channel; the port is cut to 2 first, giving 2 * 16 + 5 = 0x25.
    EXPECT_EQ(PortChannelIndex(0x82, 5), 0x25u);
    EXPECT_EQ(MakeSequencerCommand24(0x89, 0x1234567), 0x89234567u);
}

TEST_F(SequencerTickTest, TempoGivesRateOrWholeNoteTicks)
{
    // 480 ticks a whole note. At 500000 microseconds a quarter, a whole note lasts 2 s, so the
    // rate becomes 480 / 2 = 240 ticks a second.
    Command(MakeSequencerCommand24(0x88, 480u << 8));
    Command(MakeSequencerCommand24(0x89, 500000));
    EXPECT_EQ(GetSequencerTiming16().rate, 240u);
    EXPECT_EQ(SequencerTicksToMs(240), 1000);
    EXPECT_EQ(SequencerMsToTicks(500), 120);

    // With 1 in the low byte the rate of 96 is kept, and the tempo sets the whole note instead: 2
    // s * 96 = 192 ticks.
    Command(MakeSequencerCommand24(0x87, (96u << 8) | 1));
    Command(MakeSequencerCommand24(0x89, 500000));
    EXPECT_EQ(GetSequencerTiming16().wholeNoteTicks, 192u);
    EXPECT_EQ(GetSequencerTiming16().rate, 96u);
}

TEST_F(SequencerTickTest, TempoChangeMovesTheAnchors)
{
    Command(MakeSequencerCommand24(0x88, 480u << 8));
    Command(MakeSequencerCommand24(0x89, 500000));
    // At tick 480 (2000 ms) the tempo doubles.
    Command(MakeSequencerCommand24(0x89, 250000), 480);
    EXPECT_EQ(GetSequencerTiming16().rate, 480u);
    EXPECT_EQ(SequencerTicksToMs(480), 2000);
    // Time after the change is counted from the anchor: 2000 + 480 * 1000 / 480 = 3000. Applying
    // the new rate from tick 0 would give 2000 and shift everything already played.
    EXPECT_EQ(SequencerTicksToMs(960), 3000);
    EXPECT_EQ(SequencerMsToTicks(3000), 960);
    ASSERT_EQ(Count(SequencerNoticeKind::TimingChange), 2);
    EXPECT_EQ(g_notices.back().first, 0x100);
    EXPECT_EQ(g_notices.back().second, 250000u);
}

TEST_F(SequencerTickTest, LiveTempoLocksOutBufferedTempoUntilUnlocked)
{
    Command(MakeSequencerCommand24(0x88, 480u << 8));
    // The -1 in place of a tick makes this a live tempo, which sets the lock.
    Command(MakeSequencerCommand24(0x89, 500000), std::uint32_t(-1));
    EXPECT_TRUE(GetSequencerTiming16().tempoLock);
    g_notices.clear();

    Put(0, MakeSequencerCommand24(0x89, 250000));
    Flush();
    EXPECT_EQ(GetSequencerTiming16().rate, 240u) << "buffered tempo ignored";
    EXPECT_EQ(Count(SequencerNoticeKind::TimingChange), 0);

    Command(MakeSequencerCommand24(0x98, 0));
    EXPECT_FALSE(GetSequencerTiming16().tempoLock);
    // Put a second time, because the flush above already took the first one out; a locked-out
    // tempo is dropped, not kept for later.
    Put(0, MakeSequencerCommand24(0x89, 250000));
    Flush();
    EXPECT_EQ(GetSequencerTiming16().rate, 480u);
}

TEST_F(SequencerTickTest, TempoMultiplierHalvesTheSpeedAndKeepsTheTempo)
{
    Command(MakeSequencerCommand24(0x88, 480u << 8));
    Command(MakeSequencerCommand24(0x89, 500000));
    // A value as small as 2 is read as a multiplier, not as a tempo: the rate goes from 240 to 240
    // / 2 = 120 and the stored tempo stays.
    Command(MakeSequencerCommand24(0x89, 2));
    const SequencerTiming t = GetSequencerTiming16();
    EXPECT_EQ(t.tempo, 500000u);
    EXPECT_EQ(t.tempoMultiplier, 2u);
    EXPECT_EQ(t.rate, 120u);
}

TEST_F(SequencerTickTest, RateNeverBecomesZero)
{
    Command(MakeSequencerCommand24(0x87, 100u << 8));
    Command(MakeSequencerCommand24(0x87, 0));
    Command(MakeSequencerCommand24(0x88, 0));
    // The zero words change nothing: the rate stays at 100, and the whole note at 96 ticks, a
    // figure none of the three words carries.
    EXPECT_EQ(GetSequencerTiming16().rate, 100u);
    EXPECT_EQ(GetSequencerTiming16().wholeNoteTicks, 96u);

    // 4 ticks a whole note at 16.7 s a quarter would be rate 0.
    Command(MakeSequencerCommand24(0x88, 4u << 8));
    Command(MakeSequencerCommand24(0x89, 0xFFFFFF));
    // 4 ticks over about 67 s round down to 0, which is raised to 1 because converting ticks to
    // milliseconds divides by the rate. Three ticks then last 3000 ms.
    EXPECT_EQ(GetSequencerTiming16().rate, 1u);
    EXPECT_EQ(SequencerTicksToMs(3), 3000);
}

TEST_F(SequencerTickTest, NotesAreTransposedScaledAndTracked)
{
    struct Case
    {
        const char* what;
        int transposition;
        DWORD message;
        bool sent;
        DWORD expected;
        // The key expected to sound after transposition, or -1 when the note must not be tracked.
        int trackedKey;
    };
    const Case cases[] = {
        {"plain note", 0, Note(0x91, 60, 100), true, Note(0x91, 60, 100), 60},
        {"key 0 neither sent nor tracked", 0, Note(0x91, 0, 100), false, 0, -1},
        {"transposed up", 12, Note(0x91, 60, 100), true, Note(0x91, 72, 100), 72},
        {"transposed beyond 127", 12, Note(0x91, 120, 100), false, 0, -1},
        {"transposed below 0", -12, Note(0x91, 5, 100), false, 0, -1},
        {"port 40 ignored", 0, Note(0x91, 60, 100, 40), false, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row expects its own note count, so no note may still sound from the row before:
        // the first leaves key 60 on and the second expects 0. Whatever these two words send is
        // cleared before the put.
        Command(MakeSequencerCommand24(0x86, 0));
        Command(MakeSequencerChannelCommand(0x82, 0, 1, c.transposition));
        m_ports.sent.clear();
        Put(0, c.message);
        Flush();
        const std::vector<DWORD> sent = m_ports.To(0);
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(sent[0], c.expected);
        }
        EXPECT_EQ(SoundingNoteCount16(0, 1), c.trackedKey >= 0 ? 1 : 0);
        if (c.trackedKey >= 0) {
            EXPECT_TRUE(IsNoteSounding16(0, 1, c.trackedKey));
        }
    }
    // The list is cleared inside the loop, so this sees only the last row, the one for port 40. A
    // row added after it would have to send nothing as well.
    EXPECT_EQ(m_ports.sent.size(), 0u) << "nothing reached another port";
}

TEST_F(SequencerTickTest, VelocityPercentAndGlobalTransposition)
{
    // 50 percent for port 0 halves the velocity of 100, and the 0xFFF index below reaches all
    // channels, so key 60 becomes 62.
    Command(MakeSequencerCommand16(0x85, 0, 50));
    Command(MakeSequencerCommand12(0x82, 0xFFF, 2)); // global +2
    m_ports.sent.clear();
    Put(0, Note(0x90, 60, 100));
    Flush();
    ASSERT_EQ(m_ports.To(0).size(), 1u);
    EXPECT_EQ(m_ports.To(0)[0], Note(0x90, 62, 50));
}

TEST_F(SequencerTickTest, LocksHoldBackMessagesButMutedNotesAreTracked)
{
    // The two bits together hold back program changes and volume on channel 2, while pan still
    // passes; 0x80 mutes channel 3.
    Command(MakeSequencerChannelCommand(0x81, 0, 2, 0x01 | 0x02));
    Command(MakeSequencerChannelCommand(0x81, 0, 3, 0x80));
    Put(0, Note(0xC2, 5, 0));  // program change, locked
    Put(0, Note(0xB2, 7, 90)); // volume, locked
    Put(0, Note(0xB2, 10, 64)); // pan, free
    Put(0, Note(0x93, 64, 90)); // muted channel
    Flush();
    ASSERT_EQ(m_ports.To(0).size(), 1u);
    EXPECT_EQ(m_ports.To(0)[0], Note(0xB2, 10, 64));
    EXPECT_TRUE(IsNoteSounding16(0, 3, 64));

    // All notes off releases the muted note and resets every channel.
    m_ports.sent.clear();
    AllNotesOff16();
    const std::vector<DWORD> sent = m_ports.To(0);
    // One note-off for the muted key 64, then three messages for each of the 16 channels of port
    // 0, 49 in all.
    ASSERT_EQ(sent.size(), 1u + 16u * 3u);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), Note(0x83, 64, 0)), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), Note(0xB5, 123, 0)), 1);
    EXPECT_EQ(SoundingNoteCount16(0, 3), 0);
}

TEST_F(SequencerTickTest, MoveChannelRetargetsBufferedMessages)
{
    EnableSound16(0x9);
    Put(0, Note(0x91, 60, 100));
    Put(0, Note(0x92, 61, 100));
    // Sent after the puts, so it has to rewrite events already waiting. It moves index 0x01 (port
    // 0, channel 1) to 0x35 (port 3, channel 5); the note on channel 2 shows that others are left
    // alone.
    Command(MakeSequencerCommand12(0x9C, PortChannelIndex(0, 1), PortChannelIndex(3, 5)));
    Flush();
    ASSERT_EQ(m_ports.To(3).size(), 1u);
    EXPECT_EQ(m_ports.To(3)[0], Note(0x95, 60, 100));
    ASSERT_EQ(m_ports.To(0).size(), 1u);
    EXPECT_EQ(m_ports.To(0)[0], Note(0x92, 61, 100));
}

TEST_F(SequencerTickTest, TimerTickTakesOnlyDueEventsAndNotifies)
{
    MillisecondTicks();
    Put(100, Note(0x90, 60, 100), 11);
    Put(300, Note(0x80, 60, 0), 12);
    Command(MakeSequencerCommand24(0x96, 0)); // song time 0 now
    g_notices.clear();
    m_ports.sent.clear();

    // Song time 150: the event at 100 is due, the one at 300 is not.
    g_fakeNow += 150;
    SequencerTimerTick();
    ASSERT_EQ(m_ports.To(0).size(), 1u);
    EXPECT_EQ(Count(SequencerNoticeKind::Period), 1);
    ASSERT_EQ(Count(SequencerNoticeKind::TakenEvent), 1);
    EXPECT_EQ(IsPending_WM_PERIOD16(m_buffer), 1);
    EXPECT_EQ(BufferFromHandle(m_buffer)->takenEventBacklog, 1);

    // No second period notice while the first is pending.
    g_fakeNow += 50;
    SequencerTimerTick();
    EXPECT_EQ(Count(SequencerNoticeKind::Period), 1);
    SetPending_WM_PERIOD16(m_buffer, 0);

    g_fakeNow += 150; // song time 350
    SequencerTimerTick();
    EXPECT_EQ(m_ports.To(0).size(), 2u);
    EXPECT_EQ(Count(SequencerNoticeKind::Period), 2);
    EXPECT_EQ(Count(SequencerNoticeKind::BufferEmpty), 1);
    // Points into g_notices and is good only until another notice is added, so it is read before
    // the next tick. The loop leaves it on the latest taken event.
    const SequencerNotice* pTaken = nullptr;
    for (const SequencerNotice& n : g_notices) {
        if (n.kind == SequencerNoticeKind::TakenEvent)
            pTaken = &n;
    }
    ASSERT_NE(pTaken, nullptr);
    EXPECT_EQ(pTaken->first, 300);
    EXPECT_EQ(pTaken->second, 12u);
    EXPECT_EQ(SoundingNoteCount16(0, 0), 0);

    g_fakeNow += 20;
    SequencerTimerTick();
    EXPECT_EQ(Count(SequencerNoticeKind::BufferEmpty), 1) << "once until handled";
}

TEST_F(SequencerTickTest, TimeOriginMarkerResetsTheClockEvenWhenNotDue)
{
    MillisecondTicks();
    Command(MakeSequencerCommand24(0x96, 0));
    m_ports.sent.clear();
    // The song stands near 0, yet the marker is taken at once and sets the time to 5000. The note
    // at 5010 goes out when the clock has moved exactly 10 ms, so an event at the current time
    // counts as due.
    Put(5000, kTimeOriginMarker);
    Put(5010, Note(0x90, 60, 100));
    g_fakeNow += 20;
    SequencerTimerTick();
    EXPECT_EQ(GetSequencerTiming16().songMs, 5000);
    EXPECT_EQ(m_ports.To(0).size(), 0u) << "the note is 10 ms ahead";
    g_fakeNow += 10;
    SequencerTimerTick();
    EXPECT_EQ(m_ports.To(0).size(), 1u);
}

TEST_F(SequencerTickTest, BusyLockSkipsTheTick)
{
    MillisecondTicks();
    Command(MakeSequencerCommand24(0x96, 0));
    Put(0, Note(0x90, 60, 100));
    g_fakeNow += 10;
    m_ports.sent.clear();

    std::promise<void> held;
    std::promise<void> release;
    // The lock is held by another thread, and the held promise makes sure of that before the tick.
    // The tick must return without waiting: release is set only afterwards, so a blocking tick
    // would hang here.
    std::thread holder([&] {
        SequencerLock();
        held.set_value();
        release.get_future().wait();
        SequencerUnlock();
    });
    held.get_future().wait();
    SequencerTimerTick();
    EXPECT_EQ(m_ports.sent.size(), 0u);
    release.set_value();
    holder.join();

    // The skipped tick lost nothing; the event is still buffered and goes out now, without the
    // clock moving.
    SequencerTimerTick();
    EXPECT_EQ(m_ports.sent.size(), 1u);
}

TEST_F(SequencerTickTest, FirstMeasureClickFollowsTheFirstEvent)
{
    MillisecondTicks();
    Command(MakeSequencerCommand24(0x90, 0)); // no pre-roll
    Put(1200, Note(0x90, 60, 100));
    // External synchronisation starts without a timer thread.
    ASSERT_EQ(StartTimer16(10, 1000, 250, 0, 0, nullptr, m_buffer, 0x01 | 0x02, 0x1), 1);
    // The first event is at 1200, so with 1000 ms a measure and 250 ms a beat the next marks are
    // 2000 and 1250.
    EXPECT_EQ(GetSequencerTiming16().nextMeasureMs, 2000);
    EXPECT_EQ(GetSequencerTiming16().nextBeatMs, 1250);
    // Switch to the clock for the ticks below.
    Command(MakeSequencerCommand24(0x91, 0x01u << 8));
    Command(MakeSequencerCommand24(0x92, 0));
    // Song time 0 is tied to clock 20000, so below the clock is 20000 plus the song time.
    g_fakeNow = 20000;
    MidiMessage16(MakeSequencerCommand24(0x96, 0), 0);
    m_ports.sent.clear();

    const DWORD accent = Note(0x99, 42, 120);
    // These steps pass the first event and several beats but stop 10 ms short of the measure. The
    // list is not cleared between them, so each count covers all earlier ticks too.
    for (int songMs : {1200, 1260, 1510, 1990}) {
        g_fakeNow = DWORD(20000 + songMs);
        SequencerTimerTick();
        const std::vector<DWORD> sent = m_ports.To(0);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), accent), 0) << songMs;
    }
    g_fakeNow = 20000 + 2010;
    SequencerTimerTick();
    const std::vector<DWORD> sent = m_ports.To(0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), accent), 1);
    EXPECT_EQ(GetSequencerTiming16().nextMeasureMs, 3000);
    StopTimer16();
}

// Start, seek and stop against the real timer thread while the GUI side
// keeps putting; whatever the ticks manage to take, the state stays whole.
TEST_F(SequencerTickTest, StartSeekStopCyclesWithTheTimerThread)
{
    RegisterMultimediaTimerEngine();
    MillisecondTicks();
    for (int cycle = 0; cycle < 20; ++cycle) {
        ClearCircularBuffer16(m_buffer);
        // Even steps are note-ons on even keys and odd steps note-offs on odd keys, so no off
        // matches an on; what was played sounds until AllNotesOff16.
        for (std::uint32_t i = 0; i < 40; ++i)
            Put(i * 2, Note(i % 2 ? 0x80 : 0x90, 60 + int(i % 12), 90));
        ASSERT_EQ(StartTimer16(10, 1000, 250, 0, 0, nullptr, m_buffer, 0x06, 0x1), 1);
        EXPECT_TRUE(GetSequencerTiming16().running);
        for (int step = 0; step < 5; ++step) {
            g_fakeNow += 7;
            // Put fails the test on overflow, and how much the timer thread has taken by now is
            // not fixed.
            if (!IsBufFull16(m_buffer))
                Put(1000 + std::uint32_t(step), Note(0x90, 70, 90));
            GoToTime16(std::int32_t(step * 3), nullptr, m_buffer, 0);
        }
        // The timer stops before the notes are released, so no tick can start a note after the
        // release.
        StopTimer16();
        EXPECT_FALSE(GetSequencerTiming16().running);
        AllNotesOff16();
        for (int channel = 0; channel < 16; ++channel)
            EXPECT_EQ(SoundingNoteCount16(0, channel), 0);
    }
}

} // namespace
} // namespace bv
