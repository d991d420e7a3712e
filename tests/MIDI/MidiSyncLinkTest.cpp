// Score and MIDI sync links, and the recursive range selection.
#include "MIDI/MidiTestSupport.h"

#include "MIDI/MidiNote.h"
#include "MIDI/MidiNoteGroup.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace bv;
using miditest::MidiModelFixtureDoc;

// Checks that a link between a MIDI object and a score object is kept at both ends, and that a
// tick range reaches the right events. The link tests set, replace or drop partners from either
// side, or destroy one end, then ask the surviving end what it holds. The range tests share a
// fixture with two 480-tick measures, add events to its second track, select, and read the flags
// back from events and their containers.
class ScoreEnd : public CScoreSyncObject
{
};

// A performance group that renders nothing; its Detach clears its own link.
class QuietGroup : public CMidiNoteGroup
{
public:
    QuietGroup() : CMidiNoteGroup(MIDIGROUP_SLUR, -1) {}
    void Render(CMidiMeasure*) override {}
};

TEST(MidiSyncLink, RelinkingLeavesNoThirdObjectLinked)
{
    CMidiObject a;
    ScoreEnd b, c;
    a.SetScorePartner(&b);
    EXPECT_EQ(b.GetMidiPartner(), &a);
    a.SetScorePartner(&c);
    EXPECT_EQ(b.GetMidiPartner(), nullptr);
    EXPECT_EQ(c.GetMidiPartner(), &a);
    EXPECT_EQ(a.GetScorePartner(), &c);

    // The counterpart's old partner is let go too.
    CMidiObject d;
    // c is still held by a here, so linking d to c has to clear a as well, or a would go on naming
    // a partner that no longer names it.
    d.SetScorePartner(&c);
    EXPECT_EQ(a.GetScorePartner(), nullptr);
    EXPECT_EQ(c.GetMidiPartner(), &d);

    // The same from the score side.
    b.SetMidiPartner(&d);
    EXPECT_EQ(c.GetMidiPartner(), nullptr);
    EXPECT_EQ(d.GetScorePartner(), &b);
    b.SetMidiPartner(&d); // unchanged
    EXPECT_EQ(d.GetScorePartner(), &b);

    // The qualified call runs the base class version directly. It returns the partner it let go,
    // and null once there is none.
    EXPECT_EQ(d.CMidiSyncObject::Detach(), &b);
    EXPECT_EQ(b.GetMidiPartner(), nullptr);
    EXPECT_EQ(d.CMidiSyncObject::Detach(), nullptr);
    a.SetScorePartner(&b);
    a.SetScorePartner(nullptr);
    EXPECT_EQ(b.GetMidiPartner(), nullptr);
}

TEST(MidiSyncLink, DestroyingEitherEndClearsTheOther)
{
    ScoreEnd score;
    {
        CMidiObject midi;
        midi.SetScorePartner(&score);
    }
    EXPECT_EQ(score.GetMidiPartner(), nullptr);
    CMidiObject midi;
    {
        ScoreEnd gone;
        gone.SetMidiPartner(&midi);
    }
    EXPECT_EQ(midi.GetScorePartner(), nullptr);
    // Parts and measures clear their links when they go.
    ScoreEnd partEnd, measureEnd;
    {
        MidiModelFixtureDoc doc(1, 1, 2);
        CMidiPart* pPart = doc.Midi().GetPart(0);
        pPart->SetScorePartner(&partEnd);
        pPart->GetTrack(1)->GetFirstMeasure()->SetScorePartner(&measureEnd);
        ASSERT_EQ(measureEnd.GetMidiPartner(), pPart->GetTrack(1)->GetFirstMeasure());
        doc.Midi().RemovePart(pPart, true);
    }
    EXPECT_EQ(partEnd.GetMidiPartner(), nullptr);
    EXPECT_EQ(measureEnd.GetMidiPartner(), nullptr);
}

TEST(MidiSyncLink, GroupDetachClearsOnlyItsOwnLink)
{
    auto group = std::make_unique<QuietGroup>();
    ScoreEnd data, other;
    data.SetMidiPartner(group.get());
    ASSERT_EQ(group->GetScorePartner(), &data);
    CMidiObject replacement;
    data.SetMidiPartner(&replacement);
    EXPECT_EQ(group->GetScorePartner(), nullptr);
    EXPECT_EQ(data.GetMidiPartner(), &replacement);
    other.SetMidiPartner(group.get());
    // The group is destroyed while other still points to it, so a link left behind here would
    // dangle.
    group.reset();
    EXPECT_EQ(other.GetMidiPartner(), nullptr);
}

class MidiRangeSelection : public ::testing::Test
{
protected:
    // One part, two systems and two tracks, the conductor being track 0. The measures cover ticks
    // 0 to 479 and 480 to 959.
    MidiRangeSelection() : m_doc(1, 2, 2)
    {
        m_pInstrument = m_doc.Instruments().CreateInstrument();
        m_pInstrument->SetChannel(9);
    }

    CMidiTrack* Track() { return m_doc.Midi().GetPart(0)->GetTrack(1); }
    CMidiTrackEvent* AddText(int nMeasure, int nOffset)
    {
        return Track()->GetMeasure(nMeasure)->InsertNewEvent(m_doc.Midi().NextObjectId(), nOffset, MIDI_STATUS_META,
                                                             0x01);
    }
    CMidiNote* AddNote(int nMeasure, int nOffset)
    {
        auto* pNote = new CMidiNote(m_doc.Midi().NextObjectId(), 60, 90, nOffset, 10);
        // The note's channel comes from its instrument, here channel 9, and that is what the
        // channel mask is tested against.
        pNote->SetInstrument(m_pInstrument);
        Track()->GetMeasure(nMeasure)->AddEvent(pNote);
        return pNote;
    }

    MidiModelFixtureDoc m_doc;
    CMidiInstrument* m_pInstrument = nullptr;
};

TEST_F(MidiRangeSelection, BoundsAreInclusive)
{
    // Offsets 480 and 481 lie at and past the end of a 480-tick measure, yet both events are put
    // in measure 0, so the tick bound alone separates them.
    CMidiTrackEvent* pAt = AddText(0, 480);
    CMidiTrackEvent* pAfter = AddText(0, 481);
    CMidiTrackEvent* pFirst = AddText(0, 0);
    m_doc.Midi().ClearRange(true);
    m_doc.Midi().SelectRange(0, 480, kMidiAllChannels);
    EXPECT_TRUE(pFirst->IsInRange());
    EXPECT_TRUE(pAt->IsInRange());
    EXPECT_FALSE(pAfter->IsInRange());
    EXPECT_TRUE(m_doc.Midi().IsInRange());
    EXPECT_EQ(Track()->GetRangeStart(), 0);
    EXPECT_EQ(Track()->GetRangeEnd(), 480);
    EXPECT_TRUE(Track()->HasSelection());
}

TEST_F(MidiRangeSelection, ChannelMaskAppliesToChannelEventsOnly)
{
    CMidiNote* pNote = AddNote(0, 100);
    CMidiTrackEvent* pText = AddText(0, 200);
    struct Case
    {
        std::uint32_t mask;
        bool note;
    };
    // Bit n of the mask stands for channel n: 1 << 9 takes the note, 1 << 8 misses it. The text
    // event has no channel and is selected even with mask 0.
    const Case cases[] = {{1u << 9, true}, {1u << 8, false}, {0, false}, {kMidiAllChannels, true}};
    for (const Case& c : cases) {
        m_doc.Midi().ClearRange(true);
        m_doc.Midi().SelectRange(0, 479, c.mask);
        EXPECT_EQ(pNote->IsInRange(), c.note) << c.mask;
        EXPECT_TRUE(pText->IsInRange()) << c.mask;
    }
}

TEST_F(MidiRangeSelection, StartPastTheEndSelectsEverything)
{
    CMidiTrackEvent* pEarly = AddText(0, 10);
    CMidiTrackEvent* pLate = AddText(1, 400);
    // The sequence ends at tick 960. A start beyond that turns both bounds into -1, the given end
    // of 6000 included, and everything is selected.
    m_doc.Midi().SelectRange(5000, 6000, kMidiAllChannels);
    EXPECT_EQ(m_doc.Midi().GetRangeStart(), -1);
    EXPECT_EQ(m_doc.Midi().GetRangeEnd(), -1);
    EXPECT_TRUE(pEarly->IsInRange());
    EXPECT_TRUE(pLate->IsInRange());

    // A later start reaches only the measures from its system on.
    m_doc.Midi().ClearRange(true);
    // An end of -1 leaves the range open. pLate lies at 480 + 400 = 880 and is reached, pEarly at
    // 10 is not.
    m_doc.Midi().SelectRange(500, -1, kMidiAllChannels);
    EXPECT_FALSE(pEarly->IsInRange());
    EXPECT_TRUE(pLate->IsInRange());
    EXPECT_FALSE(Track()->GetMeasure(0)->IsInRange());
}

TEST_F(MidiRangeSelection, MarksFollowTheRange)
{
    CMidiTrackEvent* pText = AddText(0, 10);
    m_doc.Midi().SelectWholeRange(true);
    EXPECT_TRUE(pText->IsInRange());
    m_doc.Midi().MarkFromRangeAll(true);
    EXPECT_TRUE(pText->IsMarked());
    EXPECT_TRUE(Track()->GetMeasure(0)->HasMarkedEvent());
    m_doc.Midi().ClearRange(true);
    // Marks are copied from the range flags in both directions, so an empty range takes existing
    // marks away.
    m_doc.Midi().MarkFromRangeAll(true);
    EXPECT_FALSE(pText->IsMarked());
    EXPECT_FALSE(Track()->IsMarked());
    EXPECT_FALSE(m_doc.Midi().IsMarked());
    EXPECT_FALSE(Track()->GetMeasure(0)->HasMarkedEvent());
    m_doc.Midi().MarkAll(true, false);
    EXPECT_TRUE(pText->IsMarked());
    EXPECT_FALSE(Track()->IsMarked()); // self false: containers keep their flag
}

TEST_F(MidiRangeSelection, SelectAllReachesEveryLevel)
{
    CMidiTrackEvent* pText = AddText(1, 10);
    Track()->SelectAll(true);
    EXPECT_TRUE(Track()->IsSelected());
    EXPECT_TRUE(Track()->GetMeasure(1)->IsSelected());
    EXPECT_TRUE(pText->IsSelected());
    // False clears the event but leaves the flags of the track and its measure; true, further
    // down, clears the track itself too.
    Track()->DeselectAll(false);
    EXPECT_FALSE(pText->IsSelected());
    EXPECT_TRUE(Track()->IsSelected());
    EXPECT_TRUE(Track()->GetMeasure(1)->IsSelected());
    Track()->DeselectAll(true);
    EXPECT_FALSE(Track()->IsSelected());
}

} // namespace
