// Tracks and measures: notes cut at barlines (and undone), event order at
// one offset, moves across measures, the end-of-track event, automatic
// program changes, names and the pending-update queue.
#include "MIDI/MidiTestSupport.h"

#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiMetaEvents.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiTextEvents.h"

#include <gtest/gtest.h>

namespace {

using namespace bv;
using miditest::MidiModelFixtureDoc;

// Exercises the track and measure model on a small document and compares each measure's event list
// as text. A test puts a note in with AddNote, which gives it no length, then changes it through
// the track or through a transaction, and Describe turns the resulting list into a string that
// shows order as well as times. Measures are 480 ticks long here, so track time 600 is offset 120
// of measure 1. The document, its one part and the instrument are shared by the helpers, and each
// test gets a fresh set because gtest builds a new fixture object for it.
class MidiTrackNotes : public ::testing::Test
{
protected:
    // One part, two systems and two tracks, so each track starts with two measures and the music
    // ends at tick 960. Many expected values below rest on these sizes.
    MidiTrackNotes() : m_doc(1, 2, 2)
    {
        miditest::UseResourceStrings();
        m_pInstrument = m_doc.Instruments().CreateInstrument();
        m_pInstrument->SetProgram(0);
    }

    CMidi& Midi() { return m_doc.Midi(); }
    // Track 1 is the one edited. Track 0 of the same part is there to show that new systems reach
    // the other tracks too, and that a track refuses a measure that is not its own.
    CMidiTrack* Track() { return Midi().GetPart(0)->GetTrack(1); }
    CMidiMeasure* Measure(int n) { return Track()->GetMeasure(n); }

    // A note at an offset of a measure, with no length yet.
    CMidiNote* AddNote(int nMeasure, int nOffset, int nKey = 60)
    {
        // The last two arguments are the offset in the measure and the duration; tests give the
        // length afterwards so that the code that cuts notes at barlines runs.
        auto* pNote = new CMidiNote(Midi().NextObjectId(), nKey, 100, nOffset, 0);
        // Set before the note joins the measure, so adding it counts it for this instrument. A
        // later SetInstrument moves the count to the new one.
        pNote->SetInstrument(m_pInstrument);
        // Adding the note also puts its note-off into the measure: a fresh note at 240 reads
        // "N60@240/0 off60@240".
        Measure(nMeasure)->AddEvent(pNote);
        return pNote;
    }

    // The events of a measure as text: N<key>@offset/duration, off@offset.
    std::string Describe(int nMeasure)
    {
        std::string text;
        // The list is walked as it stands, without sorting, so a wrong order of events at one
        // offset shows up in the text. An empty measure gives an empty string.
        for (CMidiTrackEvent* pEvent : Measure(nMeasure)->GetEvents()) {
            if (!text.empty())
                text += ' ';
            // Notes and note-offs get their own forms. Whatever is left is written with its status
            // byte in decimal: 192 is a program change, 176 a controller and 255 a meta event.
            if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent))
                text += "N" + std::to_string(pNote->GetKey()) + "@" + std::to_string(pNote->GetPlayedOffset()) + "/" +
                        std::to_string(pNote->GetPlayedDuration());
            else if (auto* pEnd = dynamic_cast<CMidiDurationEndEvent*>(pEvent)) {
                // A note-off is labelled with the key of the note that owns it, so two note-offs
                // at one offset can be told apart. An owner that is no note prints as "?".
                auto* pOwner = dynamic_cast<CMidiNote*>(pEnd->GetOwner());
                text += "off" + (pOwner ? std::to_string(pOwner->GetKey()) : std::string("?")) + "@" +
                        std::to_string(pEnd->GetPlayedOffset());
            }
            else
                text += "E" + std::to_string(pEvent->GetStatus()) + "@" + std::to_string(pEvent->GetPlayedOffset());
        }
        return text;
    }

    MidiModelFixtureDoc m_doc;
    CMidiInstrument* m_pInstrument = nullptr;
};

TEST_F(MidiTrackNotes, NoteAcrossTheBarlineBecomesTwoPieces)
{
    CMidiNote* pNote = AddNote(0, 360);
    // The note runs from 360 to 720 and the barline is at 480, so 120 ticks stay in measure 0 and
    // 240 go to a second piece at the start of measure 1.
    ASSERT_TRUE(Track()->SetNoteDuration(pNote, 360));
    // There is no note-off in this measure: only the last piece of a cut note has its note-off in
    // the list.
    EXPECT_EQ(Describe(0), "N60@360/120");
    EXPECT_EQ(Describe(1), "N60@0/240 off60@240");
    CMidiNote* pSecond = pNote->GetNextPiece();
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(pSecond->GetPreviousPiece(), pNote);
    EXPECT_EQ(pSecond->GetInstrument(), m_pInstrument);
    // Asked of the first piece, the total adds up the chain: 120 + 240 = 360.
    EXPECT_EQ(pNote->GetTotalDuration(0), 360);
    // GetEndEvent follows the pieces to the last one, while GetOwnEndEvent stays with the piece it
    // is called on. The alternate note leads back from that note-off to the first piece.
    EXPECT_EQ(pNote->GetEndEvent(), pSecond->GetOwnEndEvent());
    EXPECT_EQ(pNote->GetEndEvent()->GetAlternateNote(), pNote);
    // Its notated end is that of the last piece, as the played one.
    EXPECT_EQ(pNote->GetEndEvent()->GetNotatedOffset(), 240);
    // Both pieces count as notes of the instrument in the track.
    EXPECT_EQ(Track()->GetNoteUseCount(m_pInstrument), 2);

    // The note now ends at 360 + 120 = 480, exactly on the barline. The second piece goes away,
    // and the note-off stays in measure 0 at offset 480 instead of opening measure 1 at offset 0.
    ASSERT_TRUE(Track()->SetNoteDuration(pNote, 120));
    EXPECT_EQ(Describe(0), "N60@360/120 off60@480");
    EXPECT_EQ(Describe(1), "");
    EXPECT_EQ(pNote->GetNextPiece(), nullptr);
    EXPECT_EQ(Track()->GetNoteUseCount(m_pInstrument), 1);
}

TEST_F(MidiTrackNotes, ShorteningUndoesAndRedoes)
{
    CMidiNote* pNote = AddNote(0, 360);
    EditTransaction& tx = m_doc.Transaction();
    tx.Begin(44181);
    // ChangeDuration records its work in the transaction, cutting and joining of pieces included.
    // SetNoteDuration, used by the other tests, takes no transaction.
    pNote->ChangeDuration(&tx, 360);
    tx.End();
    ASSERT_EQ(Describe(1), "N60@0/240 off60@240");

    tx.Begin(44181);
    pNote->ChangeDuration(&tx, 120);
    tx.End();
    EXPECT_EQ(Describe(0), "N60@360/120 off60@480");
    EXPECT_EQ(Describe(1), "");

    // Undoing the shortening has to bring back the second piece and move the note-off into measure
    // 1 again, not just restore a number.
    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(Describe(0), "N60@360/120");
    EXPECT_EQ(Describe(1), "N60@0/240 off60@240");
    ASSERT_TRUE(m_doc.Undo());
    // The note was added outside any transaction, so after both steps are undone it is still
    // there, with its first length of zero.
    EXPECT_EQ(Describe(0), "N60@360/0 off60@360");
    EXPECT_EQ(Describe(1), "");
    ASSERT_TRUE(m_doc.Redo());
    ASSERT_TRUE(m_doc.Redo());
    EXPECT_EQ(Describe(0), "N60@360/120 off60@480");
}

TEST_F(MidiTrackNotes, LongNoteAppendsSystemsForEveryTrack)
{
    CMidiNote* pNote = AddNote(1, 0);
    ASSERT_TRUE(Track()->SetNoteDuration(pNote, 1200)); // to tick 1680
    CMidiPart* pPart = Midi().GetPart(0);
    // The note covers ticks 480 to 1680. Two systems end at 960, so two more are appended, and the
    // pieces are 480, 480 and 240 ticks long.
    EXPECT_EQ(pPart->GetSystemCount(), 4);
    // A system holds a measure of each track, so track 0 grows along with the track that needed
    // the room.
    EXPECT_EQ(pPart->GetTrack(0)->GetMeasureCount(), 4);
    EXPECT_EQ(Describe(2), "N60@0/480");
    EXPECT_EQ(Describe(3), "N60@0/240 off60@240");
    // Ending exactly on a barline needs no further system.
    ASSERT_TRUE(Track()->SetNoteDuration(pNote, 1440));
    // 480 + 1440 = 1920, which is the end of the fourth system. The note-off sits at offset 480 of
    // measure 3.
    EXPECT_EQ(pPart->GetSystemCount(), 4);
    EXPECT_EQ(Describe(3), "N60@0/480 off60@480");
}

TEST_F(MidiTrackNotes, NoteOffsComeFirstAtOneOffset)
{
    CMidiNote* pA = AddNote(0, 0, 60);
    Track()->SetNoteDuration(pA, 120);
    CMidiNote* pB = AddNote(0, 120, 62);
    Track()->SetNoteDuration(pB, 120);
    // The second note starts where the first ends. The note-off goes ahead of the new note, so one
    // sound stops before the next begins.
    EXPECT_EQ(Describe(0), "N60@0/120 off60@120 N62@120/120 off62@240");
    // A later note-off at the same offset goes in front of the earlier one.
    CMidiNote* pC = AddNote(0, 0, 64);
    Track()->SetNoteDuration(pC, 120);
    // Two notes starting at offset 0 keep the order in which they were added, whereas the
    // note-offs at 120 are in the reverse order.
    EXPECT_EQ(Describe(0), "N60@0/120 N64@0/120 off64@120 off60@120 N62@120/120 off62@240");
}

// A note's note-off moved by a new duration inside its measure stops before
// the first later event that does not go before it; a duration set again
// unchanged still places the note-off anew.
TEST_F(MidiTrackNotes, NoteOffMovedByADurationStopsBeforeTheFirstEventNotGoingFirst)
{
    // The kind of event that the moved note-off meets. kSustain and kVolume both stand for a
    // controller and differ in its number.
    enum Neighbour { kProgram, kSustain, kVolume, kNoteStarting, kNoteEnding };
    struct Case
    {
        const char* name;
        Neighbour neighbour;
        // The offset is that of the neighbour; the duration is the new one given to the note with
        // key 60, which starts at 0, so it is also where its note-off must land.
        int nOffset;
        int nDuration;
        const char* expected;
    };
    // A program change goes before a note-off at the same offset, so the note-off passes it. A
    // controller, a starting note or another note-off at that offset does not, and the moved
    // note-off stops in front of it. A controller at 100 is simply earlier than 120 and is passed
    // as well.
    const Case cases[] = {
        {"program change at the new end", kProgram, 120, 120, "N60@0/120 E192@120 off60@120"},
        {"controller at the new end", kSustain, 120, 120, "N60@0/120 off60@120 E176@120"},
        {"controller before the new end", kVolume, 100, 120, "N60@0/120 E176@100 off60@120"},
        {"note starting at the new end", kNoteStarting, 120, 120, "N60@0/120 off60@120 N62@120/30 off62@150"},
        {"other note-off at the new end", kNoteEnding, 60, 120, "N60@0/120 N62@60/60 off60@120 off62@120"},
        {"same duration, program change at the end", kProgram, 60, 60, "N60@0/60 E192@60 off60@60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one measure, so each begins by emptying it.
        Measure(0)->DeleteAllEvents(true);
        CMidiNote* pNote = AddNote(0, 0, 60);
        // The note-off starts at 60. Cases with a duration of 120 then move it later past or up to
        // the neighbour, and the last case sets 60 again.
        ASSERT_TRUE(Track()->SetNoteDuration(pNote, 60));
        CMidiTrackEvent* pAdded = nullptr;
        // The two note cases add their note right here and leave pAdded null; the others only
        // create the event, which is placed after the switch.
        switch (c.neighbour) {
        case kProgram:
            pAdded = new CMidiProgramChange(Midi().NextObjectId());
            break;
        case kSustain:
        case kVolume: {
            auto* pControl = new CMidiControlEvent(Midi().NextObjectId());
            // 64 is the sustain pedal and 7 the channel volume in the MIDI standard.
            pControl->SetController(c.neighbour == kSustain ? 64 : 7);
            pAdded = pControl;
            break;
        }
        case kNoteStarting:
            ASSERT_TRUE(Track()->SetNoteDuration(AddNote(0, c.nOffset, 62), 30));
            break;
        case kNoteEnding:
            // The neighbour starts at 60 and lasts 60, so its note-off is already at 120 when the
            // other one arrives there.
            ASSERT_TRUE(Track()->SetNoteDuration(AddNote(0, c.nOffset, 62), 60));
            break;
        }
        if (pAdded) {
            pAdded->SetTimes(c.nOffset, c.nOffset);
            Measure(0)->AddEvent(pAdded);
        }
        ASSERT_TRUE(Track()->SetNoteDuration(pNote, c.nDuration));
        EXPECT_EQ(Describe(0), c.expected);
        // The text shows only the key of the owner; this makes sure that the note-off still
        // belongs to this very note.
        EXPECT_EQ(pNote->GetEndEvent()->GetOwner(), pNote);
    }
}

TEST_F(MidiTrackNotes, InsertingANoteReplacesItsNoteOffAfterIt)
{
    CMidiNote* pNote = AddNote(0, 240);
    EXPECT_EQ(Describe(0), "N60@240/0 off60@240");
    // Sorting alone would put the note-off first; a single insertion does not.
    pNote->SetTimes(100, 100);
    // Inserting places the note by its new offset and puts its note-off right behind it, so a note
    // of zero length keeps its start before its end.
    Measure(0)->InsertEventSorted(pNote, nullptr);
    EXPECT_EQ(Describe(0), "N60@100/0 off60@100");
    // A full sort knows only the rule that note-offs come first at one offset, which for a note
    // without length puts the end before its own start.
    Measure(0)->SortEvents();
    EXPECT_EQ(Describe(0), "off60@100 N60@100/0");
}

TEST_F(MidiTrackNotes, AddingTwiceKeepsOneEntry)
{
    CMidiNote* pNote = AddNote(0, 0);
    // Adding a note to the measure it is already in succeeds without changing anything, while
    // attaching it directly reports false. Neither may list it twice or raise the use count.
    EXPECT_TRUE(Measure(0)->AddEvent(pNote));
    EXPECT_FALSE(pNote->AttachToMeasure(Measure(0)));
    EXPECT_EQ(Measure(0)->GetEventCount(), 2); // the note and its note-off
    EXPECT_EQ(m_pInstrument->GetUseCount(), 1);
}

TEST_F(MidiTrackNotes, MoveNoteAcrossMeasuresAndPastTheEnd)
{
    CMidiNote* pNote = AddNote(0, 0);
    Track()->SetNoteDuration(pNote, 120);
    // Time 600 is offset 120 of measure 1, and a duration of -1 keeps the present 120 ticks, so
    // the note-off lands at 240.
    ASSERT_TRUE(Track()->MoveNote(pNote, 600, -1));
    EXPECT_EQ(Describe(0), "");
    EXPECT_EQ(Describe(1), "N60@120/120 off60@240");
    // 1500 = 3 * 480 + 60, so the note needs a fourth measure and two systems are appended first.
    // The new duration of 240 ends it at offset 300.
    ASSERT_TRUE(Track()->MoveNote(pNote, 1500, 240));
    EXPECT_EQ(Midi().GetPart(0)->GetSystemCount(), 4);
    EXPECT_EQ(pNote->GetPlayTime(), 1500);
    EXPECT_EQ(Describe(3), "N60@60/240 off60@300");
    EXPECT_EQ(Describe(1), "");
}

TEST_F(MidiTrackNotes, EndOfTrackAtTheExactEndStays)
{
    // Tick 960 is the end of the last measure. The event goes to offset 480 of measure 1, not to
    // offset 0 of a further measure, so no system is added.
    Track()->SetEndOfTrack(960);
    CMidiMetaEOT* pEnd = Track()->GetEndOfTrack();
    ASSERT_NE(pEnd, nullptr);
    EXPECT_EQ(pEnd->GetMeasure(), Measure(1));
    EXPECT_EQ(pEnd->GetPlayedOffset(), 480);
    EXPECT_EQ(Midi().GetPart(0)->GetSystemCount(), 2);
    // A note-off at the same offset goes before it.
    CMidiNote* pNote = AddNote(1, 240);
    Track()->SetNoteDuration(pNote, 240);
    EXPECT_EQ(Describe(1), "N60@240/240 off60@480 E255@480");
}

TEST_F(MidiTrackNotes, PlaceEndOfTrackFollowsTheLastEvent)
{
    CMidiNote* pNote = AddNote(0, 0);
    Track()->SetNoteDuration(pNote, 600);
    EditTransaction& tx = m_doc.Transaction();
    tx.Begin(44181);
    // The first call creates the event. With false it lands at the time of the last event, here
    // the note-off at 600.
    Track()->PlaceEndOfTrack(&tx, false);
    tx.End();
    ASSERT_NE(Track()->GetEndOfTrack(), nullptr);
    EXPECT_EQ(Track()->GetEndOfTrack()->GetPlayTime(), 600);
    tx.Begin(44181);
    // With true the time is carried on to the end of the measure: 600 lies in measure 1, which
    // ends at 960. The event is moved, and undo brings it back to 600.
    Track()->PlaceEndOfTrack(&tx, true);
    tx.End();
    EXPECT_EQ(Track()->GetEndOfTrack()->GetPlayTime(), 960);
    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(Track()->GetEndOfTrack()->GetPlayTime(), 600);
}

TEST_F(MidiTrackNotes, EventSearchesAcrossMeasures)
{
    CMidiTrack* pTrack = Track();
    CMidiTrackEvent* pFirst = Measure(0)->InsertNewEvent(Midi().NextObjectId(), 100, MIDI_STATUS_META, 0x01);
    CMidiTrackEvent* pSecond = Measure(1)->InsertNewEvent(Midi().NextObjectId(), 20, MIDI_STATUS_META, 0x01);
    // A null start means from the very beginning for the forward search and from the very end for
    // the backward one.
    EXPECT_EQ(pTrack->GetNextEvent(nullptr), pFirst);
    EXPECT_EQ(pTrack->GetNextEvent(pFirst), pSecond);
    EXPECT_EQ(pTrack->GetPreviousEvent(nullptr), pSecond);
    // Strictly before the time.
    EXPECT_EQ(pTrack->FindEventBefore(500, MIDI_STATUS_META, 0x01), pFirst);
    // The second event is at 480 + 20 = 500, so a search before 500 misses it and one before 501
    // finds it. At time 100 even the first event is excluded.
    EXPECT_EQ(pTrack->FindEventBefore(501, MIDI_STATUS_META, 0x01), pSecond);
    EXPECT_EQ(pTrack->FindEventBefore(501, MIDI_STATUS_META, 0x02), nullptr);
    EXPECT_EQ(pTrack->FindEventBefore(100, MIDI_STATUS_META, 0x01), nullptr);
    EXPECT_EQ(pTrack->FindEventAt(500, MIDI_STATUS_META, 0x01), pSecond);
    EXPECT_EQ(pTrack->FindEventAt(499, MIDI_STATUS_META, 0x01), nullptr);
    // A time far beyond the last measure is allowed and simply finds the last matching event.
    EXPECT_EQ(pTrack->FindEventBefore(100000, MIDI_STATUS_META, 0x01), pSecond);
}

TEST_F(MidiTrackNotes, KeyRangeSkipsNotesWithoutLength)
{
    CMidiNote* pLow = AddNote(0, 0, 50);
    Track()->SetNoteDuration(pLow, 60);
    // Key 40 would be the lowest of all, so the range would show 40 if notes of zero length were
    // counted.
    AddNote(0, 60, 40); // no length
    CMidiNote* pHigh = AddNote(0, 120, 70);
    Track()->SetNoteDuration(pHigh, 60);
    Measure(0)->UpdateKeyRange();
    EXPECT_EQ(Measure(0)->GetLowestKey(), 50);
    EXPECT_EQ(Measure(0)->GetHighestKey(), 70);
    CMidiNote* pLater = AddNote(1, 0, 80);
    Track()->SetNoteDuration(pLater, 60);
    // Measure 1 was not updated by hand; key 80 gets into the track's range through this call.
    Track()->UpdateKeyRange();
    EXPECT_EQ(Track()->GetLowestKey(), 50);
    EXPECT_EQ(Track()->GetHighestKey(), 80);
}

TEST_F(MidiTrackNotes, DrumTrackKeepsOneProgramChangePerInstrument)
{
    CMidiPart* pPart = Midi().GetPart(0);
    // The drum track is made on the first request and is given a measure for each system that
    // exists already.
    CMidiTrack* pDrum = pPart->GetOrCreateDrumTrack();
    EXPECT_EQ(CString(pDrum->GetName()), CString("Automatic drum track"));
    EXPECT_FALSE(pDrum->IsEditable());
    EXPECT_EQ(pDrum->GetMeasureCount(), 2);
    // Walks the program changes by passing each one found as the start of the next search, so the
    // same event is not counted twice.
    auto countPrograms = [pDrum]() {
        int n = 0;
        for (CMidiTrackEvent* p = pDrum->FindNextEvent(nullptr, MIDI_STATUS_PROGRAM, 0); p;
             p = pDrum->FindNextEvent(p, MIDI_STATUS_PROGRAM, 0))
            ++n;
        return n;
    };
    // The later note is added first and the earlier one second, so the automatic program change
    // has to end up at the start of measure 0, ahead of both, and still be a single one.
    auto* pA = new CMidiNote(Midi().NextObjectId(), 36, 100, 240, 60);
    pA->SetInstrument(m_pInstrument);
    pDrum->GetMeasure(1)->AddEvent(pA);
    auto* pB = new CMidiNote(Midi().NextObjectId(), 38, 100, 0, 60);
    pB->SetInstrument(m_pInstrument);
    pDrum->GetMeasure(0)->AddEvent(pB);
    ASSERT_EQ(countPrograms(), 1);
    auto* pProgram = dynamic_cast<CMidiProgramChange*>(pDrum->FindNextEvent(nullptr, MIDI_STATUS_PROGRAM, 0));
    ASSERT_NE(pProgram, nullptr);
    EXPECT_TRUE(pProgram->FollowsInstrument());
    EXPECT_EQ(pProgram->GetMeasure(), pDrum->GetMeasure(0));
    EXPECT_EQ(pProgram->GetPlayedOffset(), 0);
    EXPECT_EQ(pProgram->GetInstrument(), m_pInstrument);
    // Two notes and the automatic program change, which counts as a use of the instrument too.
    EXPECT_EQ(pDrum->GetInstrumentUseCount(m_pInstrument), 3);

    pDrum->GetMeasure(1)->RemoveEvent(pA, true);
    EXPECT_EQ(countPrograms(), 1);
    // With the last note of the instrument gone, its program change goes as well. If it stayed, it
    // alone would hold the use count above zero.
    pDrum->GetMeasure(0)->RemoveEvent(pB, true);
    EXPECT_EQ(countPrograms(), 0);
    EXPECT_EQ(pDrum->GetInstrumentUseCount(m_pInstrument), 0);
    EXPECT_EQ(m_pInstrument->GetUseCount(), 0);

    // A plain track keeps no automatic program change.
    AddNote(0, 0);
    EXPECT_EQ(Track()->FindNextEvent(nullptr, MIDI_STATUS_PROGRAM, 0), nullptr);

    pPart->RemoveTrack(pDrum, true);
    EXPECT_EQ(pPart->GetDrumTrack(), nullptr);
    // After the removal the part has no drum track, and asking for one makes it anew.
    EXPECT_NE(pPart->GetOrCreateDrumTrack(), nullptr);
}

TEST_F(MidiTrackNotes, InstrumentUseTablesFollowMeasures)
{
    AddNote(0, 0);
    AddNote(1, 0);
    EXPECT_EQ(Track()->GetNoteUseCount(m_pInstrument), 2);
    CMidiMeasure* pMeasure = Measure(1);
    // The measure is taken out but not deleted, since it is appended again below. Its notes leave
    // the track's counts with it and come back with it.
    ASSERT_TRUE(Track()->RemoveMeasure(pMeasure, false, false));
    EXPECT_EQ(Track()->GetNoteUseCount(m_pInstrument), 1);
    // The system keeps a slot for each track, and slot 1 is empty while the measure is out.
    EXPECT_EQ(Midi().GetPart(0)->GetSystem(1)->GetMeasureAt(1), nullptr);
    ASSERT_TRUE(Track()->AppendMeasure(pMeasure, Midi().GetPart(0)->GetSystem(1)));
    EXPECT_EQ(Track()->GetNoteUseCount(m_pInstrument), 2);
    EXPECT_EQ(Midi().GetPart(0)->GetSystem(1)->GetMeasureAt(1), pMeasure);
    EXPECT_FALSE(Midi().GetPart(0)->GetTrack(0)->RemoveMeasure(pMeasure, false, true)); // not its measure
}

// Notes and other channel events of several instruments in a row: each
// instrument's counts, whichever was counted last.
TEST_F(MidiTrackNotes, InstrumentUseCountsOfAlternatingInstruments)
{
    CMidiInstrument* pOther = m_doc.Instruments().CreateInstrument();
    pOther->SetProgram(5);
    // AddNote first counts the note for the fixture's instrument, so setting another one has to
    // take it from one count and add it to the other.
    auto addNote = [this](CMidiInstrument* pInstrument) {
        CMidiNote* pNote = AddNote(0, 0);
        pNote->SetInstrument(pInstrument);
    };
    auto addControl = [this](CMidiInstrument* pInstrument) {
        auto* pControl = new CMidiControlEvent(Midi().NextObjectId());
        pControl->SetInstrument(pInstrument);
        Measure(0)->AddEvent(pControl);
    };
    // Adds up to four notes and one controller for the first instrument, and two notes and one
    // controller for the other. The mixed order keeps changing which instrument was counted last.
    addNote(m_pInstrument);
    addNote(m_pInstrument);
    addControl(pOther);
    addNote(m_pInstrument);
    addNote(pOther);
    addNote(m_pInstrument);
    addControl(m_pInstrument);
    addNote(pOther);
    EXPECT_EQ(Track()->GetNoteUseCount(m_pInstrument), 4);
    // The instrument count covers notes and other channel events, 4 + 1 = 5; the note count leaves
    // the controller out.
    EXPECT_EQ(Track()->GetInstrumentUseCount(m_pInstrument), 5);
    EXPECT_EQ(Track()->GetNoteUseCount(pOther), 2);
    EXPECT_EQ(Track()->GetInstrumentUseCount(pOther), 3);
    Measure(0)->DeleteAllEvents(true);
    EXPECT_EQ(Track()->GetNoteUseCount(m_pInstrument), 0);
    EXPECT_EQ(Track()->GetInstrumentUseCount(pOther), 0);
}

TEST(MidiTrackNames, DisplayNames)
{
    miditest::UseResourceStrings();
    MidiModelFixtureDoc doc(2, 1, 3);
    CMidiTrack* pTrack = doc.Midi().GetPart(0)->GetTrack(2);
    pTrack->SetName(CString("Piano"));
    // Part index 0 is shown as 1, while track index 2 is shown as 2: parts are numbered from one,
    // and tracks by their index. Numbers below ten are padded to two places in the long form.
    EXPECT_EQ(CString(pTrack->GetDisplayName(false)), CString("Part  1, Track  2: Piano"));
    EXPECT_EQ(CString(pTrack->GetDisplayName(true)), CString("2: Piano"));
    CMidiTrack* pUnnamed = doc.Midi().GetPart(1)->GetTrack(1);
    // Without a name the colon is left out as well.
    EXPECT_EQ(CString(pUnnamed->GetDisplayName(false)), CString("Part  2, Track  1"));
    EXPECT_EQ(CString(doc.Midi().GetPart(1)->GetDisplayName(true)), CString("2"));
    doc.Midi().GetPart(1)->SetName(CString("Strings"));
    EXPECT_EQ(CString(doc.Midi().GetPart(1)->GetDisplayName(false)), CString("Score Part  2: Strings"));
}

TEST(MidiTrackNames, RenameInsertsAndChangesTheNameEvent)
{
    MidiModelFixtureDoc doc(1, 1, 2);
    CMidiTrack* pTrack = doc.Midi().GetPart(0)->GetTrack(1);
    EditTransaction& tx = doc.Transaction();
    tx.Begin(44181);
    // The track has no name event yet, so this inserts one. The second Rename changes it, and
    // undoing the two goes back to "Lead" and then to no name.
    pTrack->Rename(&tx, CString("Lead"));
    tx.End();
    EXPECT_EQ(CString(pTrack->GetName()), CString("Lead"));
    tx.Begin(44181);
    pTrack->Rename(&tx, CString("Solo"));
    tx.End();
    EXPECT_EQ(CString(pTrack->GetName()), CString("Solo"));
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(CString(pTrack->GetName()), CString("Lead"));
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(CString(pTrack->GetName()), CString(""));
}

TEST(MidiPendingUpdates, QueueKeepsSystemOrderAndFlushEmptiesIt)
{
    MidiModelFixtureDoc doc(1, 3, 3);
    CMidiPart* pPart = doc.Midi().GetPart(0);
    CMidiMeasure* a = pPart->GetTrack(1)->GetMeasure(2);
    CMidiMeasure* b = pPart->GetTrack(1)->GetMeasure(0);
    CMidiMeasure* c = pPart->GetTrack(2)->GetMeasure(0);
    CMidiMeasure::QueueUpdate(a, false);
    CMidiMeasure::QueueUpdate(b, false);
    CMidiMeasure::QueueUpdate(c, false);
    // Queued for the second time, b must not get a second entry.
    CMidiMeasure::QueueUpdate(b, false);
    // Lower system first; in one system the higher track first.
    EXPECT_EQ(pPart->GetPendingMeasures(), (std::list<CMidiMeasure*>{c, b, a}));
    // Removing a measure has to take it off the queue too, or a later flush would reach a measure
    // that is no longer in the part.
    pPart->GetTrack(1)->RemoveMeasure(b, true, true);
    EXPECT_EQ(pPart->GetPendingMeasures(), (std::list<CMidiMeasure*>{c, a}));
    pPart->FlushPendingUpdates(true);
    EXPECT_TRUE(pPart->GetPendingMeasures().empty());
}

} // namespace
