/*
 * Fills drum-track measures from small hand-made styles and compares the resulting notes as text.
 * A test builds a style from pattern events, then either fills single measures directly or wraps
 * the style in a list and fills the track from a given system onward. Notes are read back as
 * strings, so one comparison covers start, key and length. The last test leaves patterns aside and
 * follows the drum track from part to part.
 */
#include "MidiTestSupport.h"

#include "MIDI/DrumData.h"
#include "MIDI/DrumTrackStyleList.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiNote.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drumpatternfilltest {

using namespace bv;

// Two parts of ten 4/4 systems (120 ticks a quarter).
class DrumPatternFill : public ::testing::Test
{
protected:
    DrumPatternFill() : m_doc(2, 10, 2) {}

    CMidiPart* Part(int n) { return m_doc.Midi().GetPart(n); }
    CMidiTrack* Drum() { return Part(0)->GetOrCreateDrumTrack(); }

    // "offset:key:duration" of the notes of a drum-track measure.
    std::vector<std::string> Notes(int nMeasure)
    {
        // Events other than notes, such as the controllers in measure 0, are passed over. The
        // strings keep the order of the event list, so expectations depend on it.
        std::vector<std::string> notes;
        for (CMidiTrackEvent* pEvent : Drum()->GetMeasure(nMeasure)->GetEvents()) {
            if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent))
                notes.push_back(std::to_string(pNote->GetPlayedOffset()) + ":" + std::to_string(pNote->GetKey()) +
                                ":" + std::to_string(pNote->GetPlayedDuration()));
        }
        return notes;
    }

    // Event fields run measure, beat, position, key, duration, velocity, with measure and beat
    // counted from 0. Position and duration are thousandths of a beat: 500 becomes 60 ticks.
    static CDrumData Style(std::vector<DrumPatternEvent> events, int nFirst = 0)
    {
        CDrumData style;
        style.SetName("Test");
        for (const DrumPatternEvent& event : events)
            style.AddPatternEvent(event);
        style.firstMeasure = nFirst;
        return style;
    }

    static DrumTrackStyleList ListOf(const CDrumData& style)
    {
        DrumTrackStyleList list;
        list.PushBack(style);
        list.Normalize(false);
        return list;
    }

    miditest::MidiModelFixtureDoc m_doc;
};

TEST_F(DrumPatternFill, BeatsFollowTheScoresTimeSignature)
{
    // A 3-beat style in 4/4 leaves beat 4 empty.
    CDrumData waltz = Style({{0, 0, 0, 36, 500, 100}, {0, 1, 0, 38, 500, 90}, {0, 2, 0, 38, 500, 90}});
    Drum()->GetMeasure(0)->FillFromDrumPattern(waltz);
    EXPECT_EQ(Notes(0), (std::vector<std::string>{"0:36:60", "120:38:60", "240:38:60"}));

    // A 4-beat style in 3/4 loses beat 4 and what follows it.
    CMidiSystem* pSystem = Part(0)->GetSystem(1);
    pSystem->SetTimeSignature(3, 4, 24, 8);
    // Events are taken in the order given, and filling ends at the first one past the bar. Beat
    // index 3 does not exist in 3/4, so the last event is lost too, although its own place, tick
    // 60, would fit. Beat index 2 at position 500 lands on 2 * 120 + 60 = 300.
    CDrumData four = Style({{0, 0, 0, 36, 500, 100}, {0, 2, 500, 42, 500, 80}, {0, 3, 0, 38, 500, 90},
                            {0, 0, 500, 42, 500, 70}});
    Drum()->GetMeasure(1)->FillFromDrumPattern(four);
    EXPECT_EQ(Notes(1), (std::vector<std::string>{"0:36:60", "300:42:60"}));
}

TEST_F(DrumPatternFill, LongNotesAreCutAtTheBarLineAndTheFirstMeasureKeepsPanAndVolume)
{
    // The note starts at tick 360 and 3000 would last 360 ticks, but the bar ends at 480, which
    // leaves 120.
    CDrumData style = Style({{0, 3, 0, 49, 3000, 120}});
    // The second fill has to replace the first; if it added to it, notes and controllers would
    // show up twice below.
    for (int i = 0; i < 2; ++i)
        Drum()->GetMeasure(0)->FillFromDrumPattern(style);
    EXPECT_EQ(Notes(0), std::vector<std::string>{"360:49:120"});
    std::vector<int> controllers;
    for (CMidiTrackEvent* pEvent : Drum()->GetMeasure(0)->GetEvents()) {
        if (auto* pControl = dynamic_cast<CMidiControlEvent*>(pEvent))
            controllers.push_back(pControl->GetController());
    }
    // In the MIDI standard controller 10 is pan and 7 is volume.
    EXPECT_EQ(controllers, (std::vector<int>{10, 7}));
    Drum()->GetMeasure(1)->FillFromDrumPattern(style);
    EXPECT_EQ(Notes(1), std::vector<std::string>{"360:49:120"});
    for (CMidiTrackEvent* pEvent : Drum()->GetMeasure(1)->GetEvents())
        EXPECT_EQ(dynamic_cast<CMidiControlEvent*>(pEvent), nullptr) << "later measures get no controllers";
}

TEST_F(DrumPatternFill, ATwoMeasureStyleRepeatsFromItsFirstMeasure)
{
    // The style starts at measure 4, so measure m takes pattern measure (m - 4) % 2. Measures
    // before 4 stay empty although the fill begins at system 0.
    DrumTrackStyleList list = ListOf(Style({{0, 0, 0, 36, 500, 100}, {1, 0, 0, 38, 500, 100}}, 4));
    FillDrumTrackFromList(Drum(), Part(0)->GetSystem(0), list);
    for (int m : {4, 6, 8})
        EXPECT_EQ(Notes(m), std::vector<std::string>{"0:36:60"}) << m;
    for (int m : {5, 7, 9})
        EXPECT_EQ(Notes(m), std::vector<std::string>{"0:38:60"}) << m;
    for (int m : {0, 3})
        EXPECT_TRUE(Notes(m).empty()) << m;
}

TEST_F(DrumPatternFill, RefreshingFromAMiddleSystemLeavesTheMeasuresBeforeIt)
{
    DrumTrackStyleList first = ListOf(Style({{0, 0, 0, 36, 500, 100}}));
    FillDrumTrackFromList(Drum(), Part(0)->GetSystem(0), first);
    DrumTrackStyleList second = ListOf(Style({{0, 1, 0, 38, 500, 100}}));
    // Measures 5 to 9 must lose their old key 36 as well as gain key 38, since the comparison
    // takes in all notes of a measure.
    FillDrumTrackFromList(Drum(), Part(0)->GetSystem(5), second);
    for (int m = 0; m < 5; ++m)
        EXPECT_EQ(Notes(m), std::vector<std::string>{"0:36:60"}) << m;
    for (int m = 5; m < 10; ++m)
        EXPECT_EQ(Notes(m), std::vector<std::string>{"120:38:60"}) << m;
}

TEST_F(DrumPatternFill, ChoosingAnotherPartMovesTheDrumTrack)
{
    m_doc.Midi().SetDrumTrackPart(Part(0));
    ASSERT_NE(Part(0)->GetDrumTrack(), nullptr);
    m_doc.Midi().SetDrumTrackPart(Part(1));
    EXPECT_EQ(Part(0)->GetDrumTrack(), nullptr);
    EXPECT_NE(Part(1)->GetDrumTrack(), nullptr);
    m_doc.Midi().SetDrumTrackPart(nullptr);
    EXPECT_EQ(Part(1)->GetDrumTrack(), nullptr);
}

} // namespace drumpatternfilltest
