// Systems: time signatures, start ticks, positions as text, marked ranges
// and key signatures.
#include "MIDI/MidiTestSupport.h"

#include "MIDI/MidiTempoEvents.h"

#include <gtest/gtest.h>

namespace {

using namespace bv;
using miditest::MidiModelFixtureDoc;
using miditest::ScopedMidiSettings;

// Checks how the systems of a part carry time signatures and start ticks, and what is computed
// from them. The shared fixture has one part with four 4/4 systems of 480 ticks and three tracks.
// Tests change a signature, a measure count or the list of systems, then read the start ticks
// again to see the later systems moved. Others convert between ticks, positions and text, look
// systems up by time, or follow marks and key signatures through the measures of a system.
class MidiSystems : public ::testing::Test
{
protected:
    MidiSystems() : m_doc(1, 4, 3) {}

    CMidiPart* Part() { return m_doc.Midi().GetPart(0); }
    CMidiSystem* System(int n) { return Part()->GetSystem(n); }
    std::vector<int> Starts()
    {
        std::vector<int> starts;
        for (CMidiSystem* s = Part()->GetFirstSystem(); s; s = s->GetNext())
            starts.push_back(s->GetStartTime());
        return starts;
    }
    // A system that sets its own signature keeps a time-signature event.
    void MarkOwnSignature(int n)
    {
        // Adds the event without setting any signature values. It has to be there before an
        // earlier system is changed, or the new signature would already have run through this
        // system.
        System(n)->GetFirstMeasure()->AddEvent(new CMidiTimeSignature(m_doc.Midi().NextObjectId()));
    }

    MidiModelFixtureDoc m_doc;
};

TEST_F(MidiSystems, NewSystemIsFourFour)
{
    CMidiSystem* pSystem = System(0);
    EXPECT_EQ(pSystem->GetNumerator(), 4);
    EXPECT_EQ(pSystem->GetDenominator(), 4);
    EXPECT_EQ(pSystem->GetClocksPerClick(), 120);
    EXPECT_EQ(pSystem->GetThirtySecondsPerQuarter(), 8);
    EXPECT_EQ(pSystem->GetLength(), 480);
    EXPECT_EQ(pSystem->GetTicksPerBeat(), 120);
    EXPECT_EQ(Starts(), (std::vector<int>{0, 480, 960, 1440}));
    EXPECT_EQ(pSystem->GetTimeSignatureEvent(), nullptr);
}

TEST_F(MidiSystems, SignatureRunsUntilASystemWithItsOwn)
{
    MarkOwnSignature(3);
    // A 3/4 measure has 3 * 120 = 360 ticks. Systems 1 and 2 take it, giving starts 480 + 360 =
    // 840 and 840 + 360 = 1200, and the event in system 3 stops it there.
    System(1)->SetTimeSignature(3, 4, 120, 8);
    EXPECT_EQ(System(1)->GetNumerator(), 3);
    EXPECT_EQ(System(2)->GetNumerator(), 3);
    EXPECT_EQ(System(3)->GetNumerator(), 4);
    EXPECT_EQ(Starts(), (std::vector<int>{0, 480, 840, 1200}));
    // The changed system now sets its own signature; the one after it does not.
    EXPECT_NE(System(1)->GetTimeSignatureEvent(), nullptr);
    EXPECT_EQ(System(2)->GetTimeSignatureEvent(), nullptr);
}

TEST_F(MidiSystems, SignatureEqualToThePreviousMakesNoEvent)
{
    System(2)->SetTimeSignature(4, 4, 120, 8);
    EXPECT_EQ(System(2)->GetTimeSignatureEvent(), nullptr);
    System(2)->SetTimeSignature(4, 4, 96, 8); // another clock count is another signature
    EXPECT_NE(System(2)->GetTimeSignatureEvent(), nullptr);
}

TEST_F(MidiSystems, SignatureWithoutLengthIsNotApplied)
{
    const std::pair<int, int> refused[] = {{0, 4}, {3, 0}, {-2, 4}};
    for (const auto& [nNumerator, nDenominator] : refused) {
        // A zero or negative value gives no usable measure length, so the call must leave both the
        // old signature and the start ticks in place.
        System(1)->SetTimeSignature(nNumerator, nDenominator, 120, 8);
        EXPECT_EQ(System(1)->GetNumerator(), 4);
        EXPECT_EQ(System(1)->GetDenominator(), 4);
        EXPECT_EQ(System(1)->GetTicksPerBeat(), 120);
        EXPECT_EQ(Starts(), (std::vector<int>{0, 480, 960, 1440}));
    }
    CMidiSystem detached(0, nullptr);
    EXPECT_EQ(detached.GetTicksPerBeat(), 0); // no sequence: no division
    int nTick = -1;
    // With 0 ticks per beat there is nothing to divide by: the beat is 0 and the whole offset of
    // 70 comes back as the tick.
    EXPECT_EQ(detached.OffsetToBeat(70, nTick), 0);
    EXPECT_EQ(nTick, 70);
}

TEST_F(MidiSystems, MeasureCountIsAtLeastOne)
{
    System(1)->SetMeasureCount(0);
    EXPECT_EQ(System(1)->GetMeasureCount(), 1);
    System(1)->SetMeasureCount(3); // a multi-measure rest spans three lengths
    EXPECT_EQ(Starts(), (std::vector<int>{0, 480, 1920, 2400}));
    // Measures are counted, not systems: 1 + 3 + 1 lie before system 3.
    EXPECT_EQ(Part()->GetMeasuresBefore(System(3)), 5);
    EXPECT_EQ(Part()->GetLastSystemNumber(), 6);
    int nMeasure = 0, nBeat = 0, nTick = 0;
    // Tick 1500 is 1020 into the system that starts at 480, which is two measures and 60 ticks.
    // One measure precedes that system, so the zero-based measure is 1 + 2 = 3.
    Part()->TimeToPosition(1500, nMeasure, nBeat, nTick); // inside the rest
    EXPECT_EQ(nMeasure, 3);
    EXPECT_EQ(nBeat, 0);
    EXPECT_EQ(nTick, 60);
}

TEST_F(MidiSystems, TimesFormatAndParse)
{
    ScopedMidiSettings settings;
    CMidi& midi = m_doc.Midi();
    // Text positions count measures and beats from 1: 1000 = 2 * 480 + 40 is measure 3, beat 1,
    // tick 40. Parsing does not need the padding zeros.
    EXPECT_EQ(CString(midi.FormatTime(1000)), CString("3:1:0040"));
    EXPECT_EQ(midi.ParseTime(CString("3:1:40")), 1000);
    EXPECT_EQ(CString(midi.FormatTime(0)), CString("1:1:0000"));
    EXPECT_EQ(CString(midi.FormatTime(2400)), CString("6:1:0000")); // past the end
    // The numeric form counts from 0 and also runs on past the last system: 6 * 480 + 120 = 3000.
    EXPECT_EQ(Part()->PositionToTime(6, 1, 0), 3000);

    struct Case
    {
        const char* text;
        int ticks;
    };
    // The tick part may be left out, so "3:2" is 2 * 480 + 120 = 1080, but the beat may not. A
    // measure or beat of 0 or a negative tick gives -1.
    const Case cases[] = {
        {"1:1:0", 0}, {"3:2", 1080}, {"3", -1}, {"x", -1}, {"0:1:0", -1}, {"2:0:5", -1}, {"2:1:-1", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(midi.ParseTime(CString(c.text)), c.ticks) << c.text;

    MarkOwnSignature(3);
    System(1)->SetTimeSignature(3, 4, 120, 8);
    // System 2 now starts at 840, and the remaining 160 ticks are one beat and 40 ticks.
    EXPECT_EQ(CString(midi.FormatTime(1000)), CString("3:2:0040"));
    EXPECT_EQ(midi.ParseTime(CString("3:2:40")), 1000);

    settings.Owner().SetSettingInt(kSettingMidiTimeDisplay, 1);
    EXPECT_EQ(CString(midi.FormatTime(1000)), CString("1000"));
    // Zero is a valid time, so failure has to be reported as -1.
    EXPECT_EQ(midi.ParseTime(CString("0")), 0);
    EXPECT_EQ(midi.ParseTime(CString("250")), 250);
    EXPECT_EQ(midi.ParseTime(CString("x")), -1);
}

TEST(MidiSystemsThreeFour, BeatCarryUsesTheSystemThatHoldsTheMeasure)
{
    MidiModelFixtureDoc doc(1, 2, 1);
    CMidiPart* pPart = doc.Midi().GetPart(0);
    pPart->GetFirstSystem()->SetTimeSignature(3, 4, 120, 8);
    // Beat 4 overruns a three-beat measure and carries into the next one: 360 + 120 = 480.
    EXPECT_EQ(pPart->PositionToTime(0, 4, 0), 480);
    EXPECT_EQ(pPart->PositionToTime(0, 2, 10), 250);
    EXPECT_EQ(pPart->PositionToTime(-1, 0, 0), 0);
}

TEST_F(MidiSystems, DurationsAsPositions)
{
    int nMeasures = 0, nBeats = 0, nTicks = 0;
    // 1330 = 2 * 480 + 3 * 120 + 10, and the reverse call has to give the same number back.
    System(0)->DurationToPosition(1330, nMeasures, nBeats, nTicks);
    EXPECT_EQ(nMeasures, 2);
    EXPECT_EQ(nBeats, 3);
    EXPECT_EQ(nTicks, 10);
    EXPECT_EQ(System(0)->PositionToDuration(2, 3, 10), 1330);
}

TEST_F(MidiSystems, FindSystemAtWithTolerance)
{
    EXPECT_EQ(Part()->FindSystemAt(480, 0), System(1));
    EXPECT_EQ(Part()->FindSystemAt(480, 1), System(0)); // a note end at the barline
    EXPECT_EQ(Part()->FindSystemAt(-50, 0), System(0));
    EXPECT_EQ(Part()->FindSystemAt(99999, 0), System(3));
    // The search can begin on either side of the wanted time, so it has to walk backwards from
    // system 3 and forwards from system 0.
    EXPECT_EQ(Part()->FindSystemFrom(System(3), 500, 0), System(1));
    EXPECT_EQ(Part()->FindSystemFrom(System(0), 1000, 0), System(2));
    // The four systems end at 1920, so one more, covering 1920 to 2399, is enough to hold tick
    // 2000.
    EXPECT_EQ(Part()->GetOrAppendSystem(2000, 0)->GetIndex(), 4);
    EXPECT_EQ(Part()->GetSystemCount(), 5);
    EXPECT_NE(System(4)->GetMeasureAt(2), nullptr); // appended with measures for every track
}

TEST_F(MidiSystems, MarkedTrackRange)
{
    auto mark = [this](int nSlot) {
        CMidiMeasure* pMeasure = System(1)->GetMeasureAt(nSlot);
        CMidiTrackEvent* pEvent = pMeasure->InsertNewEvent(m_doc.Midi().NextObjectId(), 0, MIDI_STATUS_META, 0x01);
        pEvent->SetMarked(true);
    };
    int nFirst = -1, nLast = -1;
    EXPECT_FALSE(System(1)->GetMarkedTrackRange(&nFirst, &nLast));
    // The output is written even when nothing is marked: it was -1 before the call.
    EXPECT_EQ(nFirst, 0);
    mark(0);
    EXPECT_TRUE(System(1)->GetMarkedTrackRange(&nFirst, &nLast));
    EXPECT_EQ(nFirst, 0);
    EXPECT_EQ(nLast, 0);
    mark(2);
    EXPECT_TRUE(System(1)->GetMarkedTrackRange(&nFirst, &nLast));
    EXPECT_EQ(nFirst, 2);
    EXPECT_EQ(nLast, 2);
    // Both outputs are optional for callers that need just the yes or no.
    EXPECT_TRUE(System(1)->GetMarkedTrackRange(nullptr, nullptr));
}

TEST_F(MidiSystems, TrackKeySignatureIsSharedUntilChanged)
{
    System(1)->SetTrackKeySignature(1, 2, 0);
    CMidiMetaKeySignature* pKey = System(1)->GetKeySignature(1);
    ASSERT_NE(pKey, nullptr);
    EXPECT_EQ(pKey->GetMeasure(), System(1)->GetMeasureAt(1));
    EXPECT_EQ(pKey->GetPlayedOffset(), 0);
    // Later systems return the very same event, not a copy, until a track sets another key.
    EXPECT_EQ(System(3)->GetKeySignature(1), pKey); // in force later
    EXPECT_EQ(System(0)->GetKeySignature(1), nullptr);

    System(3)->SetTrackKeySignature(1, 2, 0); // the same key: nothing new
    EXPECT_EQ(System(3)->GetMeasureAt(1)->GetEventCount(), 0);
    System(3)->SetTrackKeySignature(1, -3, 1);
    CMidiMetaKeySignature* pLater = System(3)->GetKeySignature(1);
    ASSERT_NE(pLater, pKey);
    EXPECT_EQ(pLater->GetKey(), -3);
    EXPECT_EQ(pLater->GetMode(), 1);
    // Back to the earlier key: the later event is redundant and goes.
    System(3)->SetTrackKeySignature(1, 2, 0);
    EXPECT_EQ(System(3)->GetKeySignature(1), pKey);
    EXPECT_EQ(System(3)->GetMeasureAt(1)->GetEventCount(), 0);
}

TEST_F(MidiSystems, RemoveSystemRetimesAndDeletesItsMeasures)
{
    CMidiSystem* pSystem = System(1);
    CMidiTrack* pTrack = Part()->GetTrack(1);
    // The pointer was fetched beforehand because index 1 names the following system after the
    // removal.
    Part()->RemoveSystem(pSystem, true);
    EXPECT_EQ(Part()->GetSystemCount(), 3);
    EXPECT_EQ(Starts(), (std::vector<int>{0, 480, 960}));
    EXPECT_EQ(pTrack->GetMeasureCount(), 3);
    EXPECT_EQ(System(1)->GetIndex(), 1);
    delete pSystem; // the part does not delete the system itself
}

} // namespace
