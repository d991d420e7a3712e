// Track and flat iterators: time order across tracks in both directions,
// seeking, play orders with a jump back, repeat-last measures, reversal and
// skipping an event before it is removed.
#include "MIDI/MidiIterators.h"

#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <vector>

using namespace bv;

namespace midi_iterator_test {

// One step of a walk: the iterator's time and the event id (-1 for a
// measure boundary).
struct Step
{
    int time;
    int id;
    bool operator==(const Step&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Step& s)
{
    return os << "(" << s.time << ", " << s.id << ")";
}

// Walks the iterator to its end (at most nLimit steps).
std::vector<Step> Walk(IMidiIterator& it, int nLimit = 100)
{
    std::vector<Step> steps;
    while (nLimit-- > 0 && it.Next()) {
        const CMidiTrackEvent* pEvent = it.GetPosition().GetEvent();
        steps.push_back({it.GetTime(), pEvent ? pEvent->GetId() : -1});
    }
    return steps;
}

// One part of four 4/4 systems (480 ticks each at division 120) with the
// conductor track and two further tracks.
class MidiIteratorFixture : public ::testing::Test
{
protected:
    miditest::MidiModelFixtureDoc doc{1, 4, 3};

    CMidiPart* Part() { return doc.Midi().GetPart(0); }
    CMidiSystem* System(int n) { return Part()->GetSystem(n); }
    CMidiMeasure* Measure(int nTrack, int nSystem)
    {
        return System(nSystem)->GetMeasureForTrack(Part()->GetTrack(nTrack));
    }
    // A channel-pressure event at the offset of a system; answers its id.
    int Add(int nTrack, int nSystem, int nOffset)
    {
        auto* pEvent = new CMidiChannelPressure(doc.Midi().NextObjectId());
        pEvent->SetTimes(nOffset, nOffset);
        Measure(nTrack, nSystem)->AddEvent(pEvent);
        return pEvent->GetId();
    }
    CMidiTrackEvent* Find(int nId)
    {
        for (int t = 0; t < Part()->GetTrackCount(); ++t) {
            for (CMidiMeasure* m = Part()->GetTrack(t)->GetFirstMeasure(); m; m = m->GetNext()) {
                if (CMidiTrackEvent* p = m->FindEventById(nId))
                    return p;
            }
        }
        return nullptr;
    }
};

TEST(MidiIteratorEmpty, FlatIteratorWithoutTracksIsAtEndAtOnce)
{
    miditest::TestMidiDocument doc;
    for (bool bForward : {true, false}) {
        CMidiFlatIterator it(bForward, &doc.Midi(), false);
        EXPECT_TRUE(it.IsAtEnd());
        EXPECT_FALSE(it.IsValid());
        EXPECT_EQ(it.GetNextTime(0), bForward ? 2147483647 : INT_MIN);
        EXPECT_EQ(it.GetCurrentTrackIterator(), nullptr);
        EXPECT_FALSE(it.Next());
        it.Seek(bForward, 0, 100);
        EXPECT_FALSE(it.Next());
    }
}

TEST_F(MidiIteratorFixture, TracksWithoutEventsEndOnTheFirstStep)
{
    CMidiFlatIterator it(true, &doc.Midi(), false);
    EXPECT_EQ(it.GetNextTime(0), INT_MIN); // sought: stepped first
    EXPECT_FALSE(it.Next());
    EXPECT_TRUE(it.IsAtEnd());
    EXPECT_EQ(it.GetNextTime(0), 2147483647);
}

TEST_F(MidiIteratorFixture, MergesTracksInTimeOrderBothWays)
{
    const int a = Add(1, 0, 100);
    const int b = Add(2, 0, 100);
    const int c = Add(1, 0, 300);
    const int d = Add(2, 1, 0);
    const int e = Add(1, 3, 10); // system 2 is empty everywhere
    const std::vector<Step> forward = {{100, a}, {100, b}, {300, c}, {480, d}, {1450, e}};

    CMidiFlatIterator it(true, &doc.Midi(), false);
    EXPECT_EQ(Walk(it), forward);
    EXPECT_TRUE(it.IsAtEnd());

    CMidiFlatIterator back(false, &doc.Midi(), false);
    std::vector<Step> backward(forward.rbegin(), forward.rend());
    EXPECT_EQ(Walk(back), backward);
}

TEST_F(MidiIteratorFixture, SeekYieldsTheEventsFromTheTimeOn)
{
    const int a = Add(1, 0, 100);
    const int b = Add(2, 0, 300);
    const int c = Add(1, 1, 0);
    const int d = Add(2, 3, 10);
    struct Case
    {
        bool forward;
        int time;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {true, 0, {a, b, c, d}},
        {true, 100, {a, b, c, d}},    // at an event: that event first
        {true, 200, {b, c, d}},       // between two events: the later one
        {true, 350, {c, d}},          // after a measure's last event: next measure
        {true, 1000, {d}},            // inside the empty system 2
        {true, 1451, {}},             // after the last event
        {true, 99999, {}},            // past the end of the part
        {false, 1450, {c, b, a}},     // before the time, latest first
        {false, 480, {b, a}},         // at a system start
        {false, 301, {b, a}},
        {false, 100, {}},
        {false, 0, {}},
    };
    CMidiFlatIterator it(true, &doc.Midi(), false);
    for (const Case& k : cases) {
        it.Seek(k.forward, 0, k.time);
        EXPECT_EQ(it.IsForward(), k.forward);
        std::vector<int> ids;
        for (const Step& s : Walk(it))
            ids.push_back(s.id);
        EXPECT_EQ(ids, k.ids) << (k.forward ? "forward " : "backward ") << k.time;
    }
}

TEST_F(MidiIteratorFixture, TrackIteratorSeekAndStepInTheNotatedMode)
{
    // Played and notated offsets differ; seeking in mode 1 uses notated ones.
    auto* pEvent = new CMidiChannelPressure(doc.Midi().NextObjectId());
    pEvent->SetTimes(50, 200);
    Measure(1, 0)->AddEvent(pEvent);
    CMidiTrackIterator it(true, Part()->GetTrack(1), nullptr, false);
    it.SeekPlayTime(1, 150);
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(it.GetPosition().GetEvent(), pEvent);
    EXPECT_EQ(it.GetNextTime(1), 200);
    EXPECT_EQ(it.GetNextTime(0), 50);
    it.SeekPlayTime(0, 150);
    EXPECT_FALSE(it.Next());
}

// Systems 1-2 repeated: 0 1 0 1 2 3.
class MidiIteratorPlayOrderFixture : public MidiIteratorFixture
{
protected:
    SystemPlayOrder* MakeRepeatOrder()
    {
        auto* pOrder = new SystemPlayOrder;
        for (int n : {0, 1, 0, 1, 2, 3})
            pOrder->Append(n + 1, System(n));
        return pOrder;
    }
};

TEST_F(MidiIteratorPlayOrderFixture, PlayOrderLookups)
{
    std::unique_ptr<SystemPlayOrder> order(MakeRepeatOrder());
    EXPECT_EQ(order->TicksBefore(0), 0);
    EXPECT_EQ(order->TicksBefore(3), 1440);
    EXPECT_EQ(order->TotalTicks(), 2880);
    EXPECT_EQ(order->IndexAtTick(959), 1);
    EXPECT_EQ(order->IndexAtTick(960), 2);
    EXPECT_EQ(order->IndexAtTick(-5), 0);
    EXPECT_EQ(order->IndexAtTick(5000), 5);
    EXPECT_EQ(order->FindSystem(System(1), true), 1);
    EXPECT_EQ(order->FindSystem(System(1), false), 3);
    EXPECT_EQ(order->FindSystem(nullptr, true), -1);
    EXPECT_EQ(SystemPlayOrder().IndexAtTick(0), -1);
}

TEST_F(MidiIteratorPlayOrderFixture, RepeatVisitsSystemsTwiceWithOneBoundaryPerPart)
{
    const int a = Add(1, 0, 0);
    const int b = Add(2, 1, 240);
    const int c = Add(1, 2, 0);

    // The part's own order: straight through.
    CMidiFlatIterator own(true, Part(), nullptr, false);
    EXPECT_EQ(Walk(own), (std::vector<Step>{{0, a}, {720, b}, {960, c}}));

    CMidiFlatIterator it(true, Part(), MakeRepeatOrder(), true);
    const std::vector<Step> steps = Walk(it);
    EXPECT_EQ(steps, (std::vector<Step>{{0, a}, {720, b}, {960, -1}, {960, a}, {1680, b}, {1920, c}}));
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_GE(steps[i].time, steps[i - 1].time);

    // The boundary names the measure of the system jumped to.
    it.Seek(true, 0, 900);
    ASSERT_TRUE(it.Next());
    ASSERT_TRUE(it.GetPosition().IsBoundary());
    EXPECT_EQ(it.GetPosition().GetMeasure()->GetSystem(), System(0));
    EXPECT_EQ(it.GetSystem(), System(0));
    EXPECT_EQ(it.GetAdjacentSystem(), System(1));

    // Seeking into the second pass continues in play-order time.
    it.Seek(true, 0, 1000);
    EXPECT_EQ(Walk(it), (std::vector<Step>{{1680, b}, {1920, c}}));
    it.Seek(false, 0, 1680);
    EXPECT_EQ(Walk(it), (std::vector<Step>{{960, a}, {960, -1}, {720, b}, {0, a}}));
}

TEST_F(MidiIteratorPlayOrderFixture, ScoreTimeSeekTakesTheFirstOrLastOccurrence)
{
    const int a = Add(1, 0, 100);
    const int b = Add(1, 1, 100);
    CMidiTrackIterator it(true, Part()->GetTrack(1), MakeRepeatOrder(), true);
    it.SeekScore(true, 0, 500); // system 1 in the part's own ticks
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(it.GetPosition().GetEvent()->GetId(), b);
    EXPECT_EQ(it.GetTime(), 580);
    EXPECT_EQ(it.GetPlayOrderIndex(), 1);

    it.SeekScore(false, 0, 500);
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(it.GetPosition().GetEvent()->GetId(), a); // back from the second pass
    EXPECT_EQ(it.GetTime(), 1060);
    EXPECT_EQ(it.GetPlayOrderIndex(), 2);
}

TEST_F(MidiIteratorFixture, RepeatLastMeasurePlaysThePreviousMeasure)
{
    const int a = Add(1, 1, 100);
    const int b = Add(1, 1, 200);
    Add(1, 2, 50); // hidden under the repeat-last measure
    Measure(1, 2)->SetRepeatLastFlag(true);
    Measure(1, 3)->SetRepeatLastFlag(true);

    CMidiTrackIterator it(true, Part()->GetTrack(1), nullptr, false);
    std::vector<Step> steps;
    std::vector<CMidiMeasure*> stored;
    std::vector<int> positionTimes;
    while (it.Next()) {
        steps.push_back({it.GetTime(), it.GetPosition().GetEvent()->GetId()});
        stored.push_back(it.GetPosition().GetStoredMeasure());
        positionTimes.push_back(it.GetPosition().GetTime());
    }
    EXPECT_EQ(steps, (std::vector<Step>{{580, a}, {680, b}, {1060, a}, {1160, b}, {1540, a}, {1640, b}}));
    // Events walked in place of the symbol carry the measure they sound in.
    EXPECT_EQ(stored, (std::vector<CMidiMeasure*>{nullptr, nullptr, Measure(1, 2), Measure(1, 2), Measure(1, 3),
                                                  Measure(1, 3)}));
    EXPECT_EQ(positionTimes, (std::vector<int>{580, 680, 1060, 1160, 1540, 1640}));
}

TEST_F(MidiIteratorFixture, ReversedFlatIteratorYieldsTheLatestEarlierEvent)
{
    const int a = Add(1, 0, 100);
    const int b = Add(2, 0, 200);
    const int c = Add(1, 0, 300);
    const int d = Add(2, 0, 400);
    const int e = Add(1, 1, 20);

    CMidiFlatIterator it(true, &doc.Midi(), false);
    ASSERT_TRUE(it.Next());
    ASSERT_TRUE(it.Next());
    ASSERT_TRUE(it.Next());
    ASSERT_EQ(it.GetPosition().GetEvent()->GetId(), c);

    it.SetDirection(false);
    EXPECT_FALSE(it.IsForward());
    EXPECT_EQ(Walk(it), (std::vector<Step>{{200, b}, {100, a}}));

    // At the start, forward again walks everything.
    it.SetDirection(true);
    std::vector<int> ids;
    for (const Step& s : Walk(it))
        ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<int>{a, b, c, d, e}));
}

TEST_F(MidiIteratorFixture, SkipEventLetsTheWalkGoOnAfterTheEventIsRemoved)
{
    const int a = Add(1, 0, 100);
    const int b = Add(2, 0, 200);
    const int c = Add(1, 0, 300);
    const int d = Add(2, 0, 400);
    const int e = Add(1, 1, 0);

    CMidiFlatIterator it(true, &doc.Midi(), false);
    ASSERT_TRUE(it.Next());
    ASSERT_EQ(it.GetPosition().GetEvent()->GetId(), a);

    // A pending event of another track.
    CMidiTrackEvent* pB = Find(b);
    it.SkipEvent(pB);
    EXPECT_EQ(it.GetPosition().GetEvent()->GetId(), a);
    Measure(2, 0)->RemoveEvent(pB, true);

    // The current event: the position moves on to the next one.
    CMidiTrackEvent* pA = Find(a);
    it.SkipEvent(pA);
    ASSERT_NE(it.GetPosition().GetEvent(), nullptr);
    EXPECT_EQ(it.GetPosition().GetEvent()->GetId(), c);
    Measure(1, 0)->RemoveEvent(pA, true);

    EXPECT_EQ(Walk(it), (std::vector<Step>{{400, d}, {480, e}}));
}

TEST_F(MidiIteratorPlayOrderFixture, SkipEventAtABoundaryDropsTheEventTheJumpLeadsTo)
{
    // The conductor track leads at the jump; its next event is the first
    // one of the system jumped to.
    const int a = Add(0, 0, 0);
    const int b = Add(2, 1, 240);
    const int c = Add(1, 2, 0);
    CMidiFlatIterator it(true, Part(), MakeRepeatOrder(), true);
    ASSERT_EQ(Walk(it, 3), (std::vector<Step>{{0, a}, {720, b}, {960, -1}}));
    ASSERT_EQ(it.GetCurrentTrackIterator()->GetTrack(), Part()->GetTrack(0));

    CMidiTrackEvent* pA = Find(a);
    it.SkipEvent(pA);
    Measure(0, 0)->RemoveEvent(pA, true);
    ASSERT_NE(it.GetPosition().GetEvent(), nullptr);
    EXPECT_EQ(it.GetPosition().GetEvent()->GetId(), b);
    EXPECT_EQ(Walk(it), (std::vector<Step>{{1920, c}}));
}

TEST_F(MidiIteratorPlayOrderFixture, ReversingAtABoundaryGoesBackOverTheJump)
{
    const int a = Add(0, 0, 0);
    const int b = Add(2, 1, 240);
    Add(1, 2, 0);
    CMidiFlatIterator it(true, Part(), MakeRepeatOrder(), true);
    ASSERT_EQ(Walk(it, 3), (std::vector<Step>{{0, a}, {720, b}, {960, -1}}));
    it.SetDirection(false);
    // Nothing of the second pass comes back; the jump is crossed again.
    EXPECT_EQ(Walk(it), (std::vector<Step>{{960, -1}, {720, b}, {0, a}}));
}

TEST_F(MidiIteratorFixture, AddAndRemoveTrackDuringAWalk)
{
    const int a = Add(1, 0, 100);
    const int b = Add(2, 0, 50);
    const int c = Add(2, 0, 300);
    const int d = Add(1, 1, 0);

    CMidiFlatIterator it(true, std::vector<CMidiTrack*>{Part()->GetTrack(1)}, false);
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(it.GetTime(), 100);
    it.AddTrack(Part()->GetTrack(2));
    EXPECT_EQ(it.GetTrackIteratorCount(), 2);
    // The added track joins at the current time: the current event stays,
    // the new track's event before it is not yielded, the later one is.
    EXPECT_EQ(it.GetPosition().GetEvent()->GetId(), a);
    EXPECT_EQ(Walk(it), (std::vector<Step>{{300, c}, {480, d}}));
    (void)b;

    it.RemoveTrack(Part()->GetTrack(1));
    EXPECT_EQ(it.GetTrackIteratorCount(), 1);
    it.RemoveTrack(Part()->GetTrack(2));
    EXPECT_EQ(it.GetTrackIteratorCount(), 0);
    EXPECT_TRUE(it.IsAtEnd());
}

} // namespace midi_iterator_test
