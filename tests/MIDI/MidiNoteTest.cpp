// Notes and their end events: attaching, chains of pieces, shared
// selection, which notes a file includes, parameters of the base event.
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiNoteGroup.h"
#include "MIDI/MidiParams.h"
#include "MIDI/MidiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace bv;

namespace midi_note_test {

// A group that renders nothing, to mark generated events.
class QuietGroup : public CMidiNoteGroup
{
public:
    QuietGroup() : CMidiNoteGroup(MIDIGROUP_TRILL, -1) {}
    // Rendering adds no events, so a test can use the group as a mark and keep full control of
    // what the measure holds.
    void Render(CMidiMeasure*) override {}
};

// Counts end events by their status, which tells them apart from the notes in the same list.
int CountNoteOffs(const CMidiMeasure* pMeasure)
{
    const MidiEventList& events = pMeasure->GetEvents();
    return static_cast<int>(std::count_if(events.begin(), events.end(), [](const CMidiTrackEvent* p) {
        return p->GetStatus() == MIDI_STATUS_NOTE_OFF;
    }));
}

// One part, four 4/4 systems at division 120 (480 ticks each), one track.
class MidiNoteTest : public ::testing::Test
{
protected:
    MidiNoteTest() : m_doc(1, 4, 2) { miditest::UseResourceStrings(); }

    // Track 0 is the conductor, so the notes go to track 1.
    CMidiTrack* Track() { return m_doc.Midi().GetPart(0)->GetTrack(1); }
    CMidiMeasure* Measure(int n) { return Track()->GetMeasure(n); }
    // The offset counts from the start of the measure. The measure takes the note over, so the
    // returned pointer is valid only until the note is removed with deletion.
    CMidiNote* AddNote(int nMeasure, int nOffset, int nDuration, int nKey = 60)
    {
        auto* pNote = new CMidiNote(m_doc.Midi().NextObjectId(), nKey, 100, nOffset, nDuration);
        Measure(nMeasure)->AddEvent(pNote);
        return pNote;
    }

    miditest::MidiModelFixtureDoc m_doc;
};

TEST_F(MidiNoteTest, AttachingTwiceAddsOneEntryFromEitherSide)
{
    CMidiNote* pNote = AddNote(0, 0, 60);
    ASSERT_EQ(Measure(0)->GetEventCount(), 2); // the note and its note-off
    // The two sides answer a repeated attach differently: the event returns false, the measure
    // returns true. Neither adds a second entry.
    EXPECT_FALSE(pNote->AttachToMeasure(Measure(0)));
    EXPECT_TRUE(Measure(0)->AddEvent(pNote));
    EXPECT_EQ(Measure(0)->GetEventCount(), 2);

    auto* pPressure = new CMidiChannelPressure(m_doc.Midi().NextObjectId());
    EXPECT_TRUE(pPressure->AttachToMeasure(Measure(0)));
    EXPECT_FALSE(pPressure->AttachToMeasure(Measure(0)));
    EXPECT_EQ(Measure(0)->GetEventCount(), 3);
    EXPECT_EQ(pPressure->GetMeasure(), Measure(0));

    // Detaching without deleting takes the note-off away with it.
    EXPECT_TRUE(pNote->DetachFromMeasure(Measure(0), false));
    // Three entries less the note and its note-off leave the pressure event.
    EXPECT_EQ(Measure(0)->GetEventCount(), 1);
    EXPECT_EQ(pNote->GetEndEvent(), nullptr);
    EXPECT_FALSE(pNote->DetachFromMeasure(Measure(0), false));
    delete pNote;
}

TEST_F(MidiNoteTest, EndEventFollowsOffsetAndDuration)
{
    CMidiNote* pNote = AddNote(0, 60, 120);
    CMidiDurationEndEvent* pEnd = pNote->GetEndEvent();
    ASSERT_NE(pEnd, nullptr);
    // The end is offset plus duration: 60 + 120 = 180, and after the move 100 + 120 = 220.
    EXPECT_EQ(pEnd->GetPlayedOffset(), 180);
    EXPECT_EQ(pEnd->GetOwner(), pNote);
    pNote->SetPlayedOffset(100);
    EXPECT_EQ(pEnd->GetPlayedOffset(), 220);
    pNote->SetDurations(30, 40);
    // The two durations are the played and the notated one. Played, the end is 100 + 30 = 130.
    // Notated, it is 60 + 40 = 100, because SetPlayedOffset left the notated offset at 60.
    EXPECT_EQ(pEnd->GetPlayedOffset(), 130);
    EXPECT_EQ(pEnd->GetNotatedOffset(), 100);
    // The same end event is moved along and not replaced, so pointers to it stay valid through
    // these changes.
    EXPECT_EQ(pNote->GetEndEvent(), pEnd);
    // The end event answers for its note with the note-off.
    EXPECT_EQ(pEnd->GetShortMessage(1), pNote->GetShortMessage(-1));
    // The low byte of a short message is the status; the mask drops the channel and leaves 0x80,
    // note off.
    EXPECT_EQ(pEnd->GetShortMessage(1) & 0xF0, 0x80u);
}

TEST_F(MidiNoteTest, ChainOfPiecesKeepsOneNoteOffOnTheLastPiece)
{
    // The first piece ends at 360 + 120 = 480, exactly at the bar line, and the second goes on
    // from offset 0 of the next measure.
    CMidiNote* pFirst = AddNote(0, 360, 120);
    CMidiNote* pSecond = AddNote(1, 0, 240);
    ASSERT_EQ(CountNoteOffs(Measure(0)), 1);
    ASSERT_EQ(CountNoteOffs(Measure(1)), 1);

    pFirst->SetNextPiece(pSecond);
    EXPECT_EQ(pSecond->GetPreviousPiece(), pFirst);
    // Linking takes the first piece's note-off out of its measure; otherwise the note would be cut
    // at the bar line.
    EXPECT_EQ(CountNoteOffs(Measure(0)), 0);
    EXPECT_EQ(CountNoteOffs(Measure(1)), 1);
    // GetEndEvent follows the chain to its last piece, while GetOwnEndEvent looks at the piece
    // alone and is null here.
    EXPECT_EQ(pFirst->GetEndEvent(), pSecond->GetOwnEndEvent());
    EXPECT_EQ(pFirst->GetOwnEndEvent(), nullptr);
    // The total covers the chain: 120 + 240 = 360.
    EXPECT_EQ(pFirst->GetTotalDuration(MIDI_MODE_PLAYED), 360);
    EXPECT_EQ(pSecond->GetFirstPiece(), pFirst);
    EXPECT_EQ(pFirst->GetLastPiece(), pSecond);

    // Selection is shared by the chain.
    pSecond->Select();
    EXPECT_TRUE(pFirst->IsSelected());
    pSecond->Deselect();
    pFirst->SetInRange();
    EXPECT_TRUE(pSecond->IsInRange());

    // Removing the last piece gives the first its note-off back.
    Measure(1)->RemoveEvent(pSecond, true);
    EXPECT_EQ(pFirst->GetNextPiece(), nullptr);
    ASSERT_NE(pFirst->GetOwnEndEvent(), nullptr);
    EXPECT_EQ(pFirst->GetOwnEndEvent()->GetPlayedOffset(), 480);
    EXPECT_EQ(CountNoteOffs(Measure(0)), 1);
}

TEST_F(MidiNoteTest, InstrumentIsSetOnEveryPiece)
{
    CMidiInstrument* pInstrument = m_doc.Instruments().CreateInstrument();
    CMidiNote* pFirst = AddNote(0, 400, 80);
    CMidiNote* pSecond = AddNote(1, 0, 80);
    pFirst->SetNextPiece(pSecond);
    // The instrument is set on the last piece and still reaches the first, so the change runs
    // backwards along the chain too.
    pSecond->SetInstrument(pInstrument);
    EXPECT_EQ(pFirst->GetInstrument(), pInstrument);
    // The pieces count as separate uses, so removing one leaves the other's.
    EXPECT_EQ(pInstrument->GetUseCount(), 2);
    Measure(1)->RemoveEvent(pSecond, true);
    EXPECT_EQ(pInstrument->GetUseCount(), 1);
}

TEST_F(MidiNoteTest, FilesLeaveOutEmptyNotesAtTheMeasureEndAndGeneratedOnesWhenNotated)
{
    // Offset 480 is the length of the measure, so this empty note starts where the measure ends.
    // At 479 an empty note is still inside and is kept.
    CMidiNote* pAtEnd = AddNote(0, 480, 0);
    CMidiNote* pBefore = AddNote(0, 479, 0);
    for (int nMode : {MIDI_MODE_PLAYED, MIDI_MODE_NOTATED}) {
        EXPECT_FALSE(pAtEnd->IsIncluded(nMode));
        EXPECT_FALSE(pAtEnd->GetEndEvent()->IsIncluded(nMode));
        EXPECT_TRUE(pBefore->IsIncluded(nMode));
    }

    // The group ends with this test body, before the document does. The events that point to it
    // are therefore removed at the end of the test.
    QuietGroup group;
    CMidiNote* pGenerated = AddNote(0, 0, 30);
    pGenerated->SetGeneratingGroup(&group);
    EXPECT_TRUE(pGenerated->IsIncluded(MIDI_MODE_PLAYED));
    EXPECT_FALSE(pGenerated->IsIncluded(MIDI_MODE_NOTATED));
    // The note-off follows its note; a file with one but not the other would be inconsistent.
    EXPECT_FALSE(pGenerated->GetEndEvent()->IsIncluded(MIDI_MODE_NOTATED));
    auto* pPressure = new CMidiChannelPressure(m_doc.Midi().NextObjectId());
    pPressure->SetGeneratingGroup(&group);
    Measure(0)->AddEvent(pPressure);
    EXPECT_TRUE(pPressure->IsIncluded(MIDI_MODE_PLAYED));
    EXPECT_FALSE(pPressure->IsIncluded(MIDI_MODE_NOTATED));
    Measure(0)->RemoveEvent(pPressure, true);
    Measure(0)->RemoveEvent(pGenerated, true);
}

TEST_F(MidiNoteTest, CloneCopiesValuesWithoutLinks)
{
    CMidiInstrument* pInstrument = m_doc.Instruments().CreateInstrument();
    CMidiNote* pFirst = AddNote(0, 400, 80, 64);
    CMidiNote* pSecond = AddNote(1, 0, 80, 64);
    pFirst->SetNextPiece(pSecond);
    pFirst->SetInstrument(pInstrument);
    pFirst->SetVoice(2);
    std::unique_ptr<CMidiNote> clone(static_cast<CMidiNote*>(pFirst->Clone()));
    // The clone keeps the id, so it is a copy of the same event and not a new one.
    EXPECT_EQ(clone->GetId(), pFirst->GetId());
    EXPECT_EQ(clone->GetKey(), 64);
    EXPECT_EQ(clone->GetPlayedDuration(), 80);
    // The duration given to the constructor is the played one; the notated one stays 0 until it is
    // set.
    EXPECT_EQ(clone->GetNotatedDuration(), 0);
    EXPECT_EQ(clone->GetVoice(), 2);
    EXPECT_EQ(clone->GetInstrument(), pInstrument);
    // The chain and the end event stay with the original. The clone is in no measure, so the test
    // owns it.
    EXPECT_EQ(clone->GetNextPiece(), nullptr);
    EXPECT_EQ(clone->GetOwnEndEvent(), nullptr);
}

TEST(MidiKeyNameTest, NamesKeysWithOctave)
{
    // The octave is the key divided by 12 and the name is the remainder: 60 gives octave 5 and C,
    // 127 = 10 * 12 + 7 gives G in octave 10.
    EXPECT_EQ(MidiKeyName(60), CString("C-5"));
    EXPECT_EQ(MidiKeyName(64), CString("E-5"));
    EXPECT_EQ(MidiKeyName(61), CString("C#-5"));
    EXPECT_EQ(MidiKeyName(0), CString("C-0"));
    EXPECT_EQ(MidiKeyName(127), CString("G-10"));
    EXPECT_EQ(MidiKeyClassName(70), CString("A#"));
    EXPECT_EQ(ClampMidiDataByte(-3), 0);
    EXPECT_EQ(ClampMidiDataByte(200), 127);
}

TEST_F(MidiNoteTest, ViewRectanglesLoseTheirEventWhenItGoes)
{
    CMidiRect first, second;
    // The view pointers serve only as two different keys. They do not point to real views and must
    // not be followed.
    auto* pViewA = reinterpret_cast<CMidiViewBase*>(&first);
    auto* pViewB = reinterpret_cast<CMidiViewBase*>(&second);
    CMidiNote* pNote = AddNote(0, 0, 10);
    first.m_pEvent = pNote;
    second.m_pEvent = pNote;
    pNote->SetViewRect(pViewA, &first);
    pNote->SetViewRect(pViewB, &second);
    EXPECT_EQ(pNote->FindViewRect(pViewB), &second);
    Measure(0)->RemoveEvent(pNote, true);
    // Both rectangles lose their pointer when the note is deleted, so a view cannot reach it
    // through an old rectangle.
    EXPECT_EQ(first.m_pEvent, nullptr);
    EXPECT_EQ(second.m_pEvent, nullptr);
}

TEST_F(MidiNoteTest, BaseParametersLabelsAndChannel)
{
    CMidiInstrument* pInstrument = m_doc.Instruments().CreateInstrument();
    pInstrument->SetChannel(0);
    auto* pPressure = new CMidiChannelPressure(m_doc.Midi().NextObjectId());
    pPressure->SetInstrument(pInstrument);
    Measure(0)->AddEvent(pPressure);
    EXPECT_EQ(pPressure->GetParamLabel(1), CString("Channel"));
    EXPECT_EQ(pPressure->GetParamLabel(9), CString("P5"));
    EXPECT_TRUE(pPressure->GetParamLabel(10).IsEmpty());
    // The text counts channels from 1, so channel 0 reads as "1".
    EXPECT_EQ(pPressure->GetParamText(1, 0), CString("1"));

    std::unique_ptr<CMidiParam> channel(pPressure->CreateParam(1));
    ASSERT_NE(dynamic_cast<CMidiChannelParam*>(channel.get()), nullptr);
    // A value past the channels wraps.
    CMidiNumericParam seventeen(17, pPressure, 1, CString());
    ASSERT_TRUE(pPressure->ApplyParam(&m_doc.Transaction(), &seventeen));
    EXPECT_EQ(pPressure->GetChannel(), 1);
    // The change is recorded as one undo step, and the refused ones below must add no empty steps.
    EXPECT_EQ(m_doc.History().Count(), 1);

    // A parameter the event does not take changes nothing.
    EXPECT_FALSE(pPressure->ApplyParam(&m_doc.Transaction(), nullptr));
    CMidiStringParam text(CString("x"), pPressure, 5, CString());
    EXPECT_FALSE(pPressure->ApplyParam(&m_doc.Transaction(), &text));
    EXPECT_EQ(m_doc.History().Count(), 1);
}

TEST_F(MidiNoteTest, MovingToTheCurrentTimeRecordsNothing)
{
    CMidiNote* pNote = AddNote(1, 30, 10);
    // Measure 1 starts at 480, so the note plays at 480 + 30 = 510.
    EXPECT_EQ(pNote->GetPlayTime(), 510);
    pNote->MoveToTime(&m_doc.Transaction(), 510);
    EXPECT_EQ(m_doc.History().Count(), 0);
}

TEST_F(MidiNoteTest, EndEventTimeBeforeTheNoteGivesDurationZero)
{
    CMidiNote* pNote = AddNote(0, 200, 100);
    CMidiDurationEndEvent* pEnd = pNote->GetEndEvent();
    ASSERT_NE(pEnd, nullptr);
    CMidiTimeParam time(pEnd, 2, CString());
    // The mode is set before the value because a time parameter can stand for the played or the
    // notated time.
    time.SetTimeMode(MIDI_MODE_PLAYED);
    time.SetValue(100);
    EXPECT_TRUE(pEnd->ApplyParam(&m_doc.Transaction(), &time));
    // The new end at 100 lies before the note's start at 200. The difference of -100 becomes 0, so
    // a duration does not turn negative.
    EXPECT_EQ(pNote->GetTotalDuration(MIDI_MODE_PLAYED), 0);
    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(pNote->GetTotalDuration(MIDI_MODE_PLAYED), 100);
}

} // namespace midi_note_test
