/*
 * Checks that a score and its MIDI sequence stay in step in both directions. Attach() builds the
 * sequence from the score; after that, edits made in a transaction reach the linked MIDI objects
 * when it ends, and Undo takes them back there too. Other tests call the sync functions directly
 * to reach cases such as clipped notes or surplus controller events. The last ones start from the
 * MIDI side and look for the result in the score. Score positions are in units of 43008 to a
 * quarter, MIDI times in ticks of 120 to a quarter.
 */
#include "ConversionTestSupport.h"

#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiEventInsertion.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/ControlChangeSource.h"
#include "Score/Chunks/SignatureOperations.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Chunks/TieChunk.h"
#include "Score/Model/EnfStream.h"

using namespace bv;
using namespace convtest;

namespace {

// A quarter in score units. The same distance is 120 ticks on the MIDI side, so a point at 43008
// is expected at offset 120 and one at 86016 at 240.
constexpr std::uint32_t kQuarterUnitsForTest = 43008;

// Adds nothing to its base. GoogleTest names a suite after its fixture class, so the derived type
// gives these tests a name of their own.
class ScoreMidiSyncTest : public ConversionTest
{
};

TEST_F(ScoreMidiSyncTest, AttachMirrorsPartsBarsStavesMeasuresAndNotes)
{
    Note(0, 0.0, 128, 60);
    Note(0, 0.25, 256, 64);
    // The last argument chooses the second staff. This whole note should therefore turn up in the
    // second bar of that staff and not beside the other two.
    Note(1, 0.0, 512, 67, 0, 1);
    CMidi& midi = Attach();
    ASSERT_EQ(midi.GetPartCount(), 1);
    CMidiPart* pPart = midi.GetPart(0);
    EXPECT_EQ(pPart->GetScorePartner(), m_pPart);
    ASSERT_EQ(pPart->GetTrackCount(), 3); // conductor and two staves
    EXPECT_TRUE(pPart->GetTrack(0)->IsConductor());
    EXPECT_EQ(pPart->GetSystemCount(), 3);
    for (int s = 0; s < 2; ++s) {
        // Track 0 is the conductor, so staff s is found in track s + 1.
        CMidiTrack* pTrack = pPart->GetTrack(s + 1);
        EXPECT_EQ(pTrack->GetScorePartner(), m_pPart->GetManager()->GetStaff(s));
        ASSERT_EQ(pTrack->GetMeasureCount(), 3);
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(pTrack->GetMeasure(b), MidiMeasure(b, s));
    }
    const auto first = Notes(MidiMeasure(0));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0]->GetKey(), 60);
    EXPECT_EQ(first[0]->GetPlayedOffset(), 0);
    EXPECT_EQ(first[0]->GetPlayedDuration(), 120);
    EXPECT_EQ(first[1]->GetKey(), 64);
    EXPECT_EQ(first[1]->GetPlayedOffset(), 120);
    EXPECT_EQ(first[1]->GetPlayedDuration(), 240);
    EXPECT_EQ(first[1]->GetNotatedOffset(), 120);
    EXPECT_EQ(first[1]->GetNotatedDuration(), 240);
    const auto lower = Notes(MidiMeasure(1, 1));
    ASSERT_EQ(lower.size(), 1u);
    EXPECT_EQ(lower[0]->GetKey(), 67);
    EXPECT_EQ(lower[0]->GetPlayedDuration(), 480);
    // The offset of a note counts from its measure, the play time from the start of the sequence.
    // The second bar begins after 4 x 120 = 480 ticks.
    EXPECT_EQ(lower[0]->GetPlayTime(), 480);
}

TEST_F(ScoreMidiSyncTest, ANoteEditAfterTheAttachReachesTheMidiNote)
{
    Attach();
    T().Begin(0);
    // The half rest fills the first half of the bar, so the note that follows at 0.5 stands at 2 x
    // 120 = 240 ticks.
    Measure(0)->InsertRestAt(&T(), 0.0, 256, 0);
    T().End();
    CNoteChunk* pNote = Note(0, 0.5, 128, 62);
    ASSERT_NE(pNote, nullptr);
    const auto notes = Notes(MidiMeasure(0));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->GetKey(), 62);
    EXPECT_EQ(notes[0]->GetPlayedOffset(), 240);
    EXPECT_EQ(pNote->GetMidiNote(), notes[0]);
    EXPECT_EQ(notes[0]->GetScorePartner(), pNote);
    T().Begin(0);
    pNote->SetToMidiPitch(57, &T());
    T().End();
    // The pointer obtained before the edit is read again here and after the Undo: the existing
    // MIDI note is updated in place and not replaced.
    EXPECT_EQ(notes[0]->GetKey(), 57);
    // Takes back the pitch change only, since that was a transaction of its own. The note itself
    // stays.
    ASSERT_TRUE(m_doc.History().Undo());
    EXPECT_EQ(notes[0]->GetKey(), 62);
}

TEST_F(ScoreMidiSyncTest, NoteTimesAreClippedToTheMeasure)
{
    CNoteChunk* pEarly = Note(0, 0.0, 128, 60);
    CNoteChunk* pLong = Note(0, 0.25, 256, 62);
    CNoteChunk* pLate = Note(0, 0.75, 128, 64);
    Attach();
    // The MIDI bar shrinks to 2/4 (240 ticks); the notes are built again.
    CMidiMeasure* pMidiMeasure = MidiMeasure(0);
    // Only the MIDI side is shortened. The score bar keeps its notes, so they now reach beyond the
    // end of the MIDI measure.
    pMidiMeasure->GetSystem()->SetTimeSignature(2, 4, 120, 8);
    ASSERT_EQ(pMidiMeasure->GetLength(), 240);
    struct Case
    {
        CNoteChunk* note;
        int offset, length;
    };
    // The half note starting at 120 would end at 360 and is cut to 120 ticks. The last quarter
    // would start at 360, after the end, so it is put at 240 with length 0 and not dropped.
    const Case cases[] = {{pEarly, 0, 120}, {pLong, 120, 120}, {pLate, 240, 0}};
    for (const Case& c : cases) {
        CMidiNote* pMidiNote = SyncMidiNoteFromChunk(c.note, pMidiMeasure, c.note->GetMidiNote());
        ASSERT_NE(pMidiNote, nullptr);
        EXPECT_EQ(pMidiNote->GetPlayedOffset(), c.offset);
        EXPECT_EQ(pMidiNote->GetPlayedDuration(), c.length);
        EXPECT_EQ(pMidiNote->GetNotatedOffset(), c.offset);
        EXPECT_EQ(pMidiNote->GetNotatedDuration(), c.length);
        // What is cut off is lost to playback: no further piece is chained on for the rest.
        EXPECT_EQ(pMidiNote->GetNextPiece(), nullptr);
    }
}

TEST_F(ScoreMidiSyncTest, TiesChainOnlyAdjacentNotesOfOneKey)
{
    Attach();
    // Meeting exactly: one chained note.
    CNoteChunk* pFirst = Note(0, 0.0, 128, 60);
    CNoteChunk* pSecond = Note(0, 0.25, 128, 60);
    T().Begin(0);
    ASSERT_NE(pFirst->TieToNote(&T(), pSecond, false), nullptr);
    T().End();
    EXPECT_EQ(pFirst->GetMidiNote()->GetNextPiece(), pSecond->GetMidiNote());
    EXPECT_EQ(pSecond->GetMidiNote()->GetPreviousPiece(), pFirst->GetMidiNote());
    // A rest between: two notes.
    CNoteChunk* pThird = Note(1, 0.0, 128, 60);
    T().Begin(0);
    Measure(1)->InsertRestAt(&T(), 0.25, 128, 0);
    T().End();
    CNoteChunk* pFourth = Note(1, 0.5, 128, 60);
    T().Begin(0);
    // The tie is accepted in the score, so the missing chain below is decided by the timing of the
    // MIDI notes: the third ends at 120 and the fourth starts at 240.
    ASSERT_NE(pThird->TieToNote(&T(), pFourth, false), nullptr);
    T().End();
    ASSERT_EQ(pFourth->GetMidiNote()->GetPlayedOffset(), 240);
    EXPECT_FALSE(AreNotesAdjacent(pThird->GetMidiNote(), pFourth->GetMidiNote()));
    EXPECT_EQ(pThird->GetMidiNote()->GetNextPiece(), nullptr);
    EXPECT_EQ(pFourth->GetMidiNote()->GetPreviousPiece(), nullptr);
    // Adjacent notes of two keys: the tie builder leaves them apart.
    CNoteChunk* pFifth = Note(2, 0.0, 128, 60);
    CNoteChunk* pSixth = Note(2, 0.25, 128, 62);
    // Being adjacent is established first, so the two keys are the only reason left for not
    // chaining. The builder is called directly, without a tie in the score.
    ASSERT_TRUE(AreNotesAdjacent(pFifth->GetMidiNote(), pSixth->GetMidiNote()));
    LinkTiedMidiNotes(pFifth, pSixth);
    EXPECT_EQ(pFifth->GetMidiNote()->GetNextPiece(), nullptr);
}

TEST_F(ScoreMidiSyncTest, ATieAcrossTheBarlineChainsThePieces)
{
    Attach();
    CNoteChunk* pFirst = Note(0, 0.0, 512, 65);
    CNoteChunk* pSecond = Note(1, 0.0, 128, 65);
    T().Begin(0);
    pFirst->TieToNote(&T(), pSecond, false);
    T().End();
    ASSERT_TRUE(pFirst->GetMidiNote() && pSecond->GetMidiNote());
    EXPECT_EQ(pFirst->GetMidiNote()->GetNextPiece(), pSecond->GetMidiNote());
    // The total runs over all chained pieces: 480 ticks for the whole note and 120 for the quarter
    // in the next bar.
    EXPECT_EQ(pFirst->GetMidiNote()->GetTotalDuration(MIDI_MODE_PLAYED), 600);
    // Undoing the tie parts them again.
    ASSERT_TRUE(m_doc.History().Undo());
    EXPECT_EQ(pFirst->GetMidiNote()->GetNextPiece(), nullptr);
    EXPECT_EQ(pSecond->GetMidiNote()->GetPreviousPiece(), nullptr);
}

TEST_F(ScoreMidiSyncTest, LyricsFollowTheSyllableAndItsSeparator)
{
    Attach();
    Note(0, 0.0, 128, 60);
    auto* pEvent = static_cast<CVerticalEventChunk*>(Measure(0)->FindChunkByTag(EnfTag("vert")));
    ASSERT_NE(pEvent, nullptr);
    struct Case
    {
        const char* text;
        char separator;
        const char* expected;
    };
    // A lone underscore gives an empty text whatever its separator. A syllable followed by a space
    // ends its word and keeps the space; with a hyphen or an underscore it is sent without one.
    const Case cases[] = {{"_", ' ', ""}, {"_", '_', ""}, {"la", ' ', "la "}, {"la", '-', "la"}, {"la", '_', "la"}};
    for (const Case& c : cases) {
        LyricEntry entry;
        entry.m_strText = c.text;
        entry.m_chKind = c.separator;
        T().Begin(0);
        pEvent->ChangeLyric(&T(), 0, entry);
        T().End();
        auto lyrics = EventsOf<CMidiLyricText>(MidiMeasure(0));
        // The cases follow each other on the same event and verse. A count of one shows that the
        // lyric event of the previous case was reused or replaced and not joined by another.
        ASSERT_EQ(lyrics.size(), 1u) << c.text << c.separator;
        EXPECT_EQ(CString(lyrics[0]->GetMetaText()), CString(c.expected)) << c.text << c.separator;
        EXPECT_EQ(lyrics[0]->GetScorePartner(), pEvent);
    }
}

// A controller element with a settable list of points.
class PointsChunk : public CMeasureChunk, public CControlChangeSource
{
public:
    PointsChunk() : CMeasureChunk(EnfTag("ctrl"), 999) {}
    int GetEventCount() const override { return static_cast<int>(points.size()); }
    int GetEventVoice(int) const override { return 0; }
    int GetController(int) const override { return 7; }
    // Value and time are read from the list at the moment of the call, so a test changes the
    // element simply by assigning to points and syncing again.
    int GetValue(int i) const override { return points[static_cast<std::size_t>(i)].second; }
    // Edits coming from the MIDI side are ignored here and in MoveToTime(), as the element is used
    // only to feed MIDI from the score.
    void ChangeValue(EditTransaction*, int, int) override {}
    std::int32_t GetEventTime(int i) const override { return points[static_cast<std::size_t>(i)].first; }
    void MoveToTime(EditTransaction*, CMidiSystem*, int, std::int32_t) override {}
    std::vector<std::pair<std::int32_t, int>> points;
};

TEST_F(ScoreMidiSyncTest, ControllerPointsKeepOrDropTheirEvents)
{
    Attach();
    CMidiMeasure* pMidiMeasure = MidiMeasure(0);
    PointsChunk chunk;
    chunk.points = {{0, 10}, {43008, 20}};
    // No event is linked yet, and in this state one is created for each of the two points.
    SyncMidiEvent(&chunk, pMidiMeasure, nullptr);
    ASSERT_EQ(chunk.GetLinkedEvents().size(), 2u);
    // Three points, two events: the events are refreshed, none is added.
    chunk.points = {{0, 30}, {43008, 40}, {86016, 50}};
    SyncMidiEvent(&chunk, pMidiMeasure, nullptr);
    ASSERT_EQ(chunk.GetLinkedEvents().size(), 2u);
    EXPECT_EQ(chunk.GetLinkedEvents()[1]->GetControlValue(), 40);
    EXPECT_EQ(chunk.GetLinkedEvents()[1]->GetPlayedOffset(), 120);
    // Two points, three events: the third goes.
    chunk.points = {{0, 1}, {43008, 2}, {86016, 3}};
    chunk.points.pop_back();
    // The surplus event is made by hand and linked with index 2, for which the shortened list has
    // no point any more. The next sync has to recognise it by that index.
    auto* pThird = new CMidiControlEvent(0);
    pThird->LinkControlChunk(&chunk, 2);
    pMidiMeasure->AddEvent(pThird);
    ASSERT_EQ(chunk.GetLinkedEvents().size(), 3u);
    SyncMidiEvent(&chunk, pMidiMeasure, nullptr);
    EXPECT_EQ(chunk.GetLinkedEvents().size(), 2u);
    EXPECT_EQ(EventsOf<CMidiControlEvent>(pMidiMeasure).size(), 2u);
    // The element is a local object and ends with this function, while the sequence lives on in
    // the fixture. Its events are therefore detached first, and with true they also leave the
    // measure.
    DetachControlEvents(&chunk, true);
    EXPECT_TRUE(EventsOf<CMidiControlEvent>(pMidiMeasure).empty());
}

TEST_F(ScoreMidiSyncTest, ControllerElementsAndProgramChangesMakeTheirEvents)
{
    Attach();
    T().Begin(0);
    CControlEvChunk* pControl = InsertControlEvent(&T(), Measure(0), T().NewObjectId(), 43008, 0, 64, 127);
    CProgramChangeChunk* pProgram = InsertProgramChange(&T(), Measure(0), T().NewObjectId(), 0, 0, 19);
    T().End();
    ASSERT_TRUE(pControl && pProgram);
    auto controls = EventsOf<CMidiControlEvent>(MidiMeasure(0));
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0]->GetController(), 64);
    EXPECT_EQ(controls[0]->GetControlValue(), 127);
    EXPECT_EQ(controls[0]->GetPlayedOffset(), 120);
    auto programs = EventsOf<CMidiProgramChange>(MidiMeasure(0));
    // The measure may also hold program changes that don't come from this element, so only those
    // whose score partner is pProgram are kept for the count.
    programs.erase(std::remove_if(programs.begin(), programs.end(),
                                  [&](CMidiProgramChange* p) { return p->GetScorePartner() != pProgram; }),
                   programs.end());
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0]->GetOwnProgram(), 19);
    // A program change that follows its instrument is left alone.
    programs[0]->SetFollowsInstrument(true);
    programs[0]->SetProgram(33);
    EXPECT_EQ(UpdateFromScore(programs[0]), programs[0]);
    EXPECT_EQ(programs[0]->GetOwnProgram(), 33);
    // With the flag off the score has its say again, and the next update replaces 33 by the
    // element's 19.
    programs[0]->SetFollowsInstrument(false);
    UpdateFromScore(programs[0]);
    EXPECT_EQ(programs[0]->GetOwnProgram(), 19);
}

TEST_F(ScoreMidiSyncTest, ANewStaffGetsItsTrackAfterTheConductor)
{
    CMidi& midi = Attach();
    CSystemManager* pManager = m_pPart->GetManager();
    CStaff* pStaff = pManager->InsertStaffUndoable(nullptr, OSSIA_NONE, 1);
    ASSERT_NE(pStaff, nullptr);
    CMidiPart* pPart = midi.GetPart(0);
    ASSERT_EQ(pPart->GetTrackCount(), 4);
    // The new staff's track has to stand at the staff's own index plus one, like the others. The
    // part now has the conductor and three staves, and the new track has as many measures as there
    // are bars.
    EXPECT_EQ(pPart->GetTrack(pStaff->GetRegularIndex() + 1), pStaff->GetMidiTrack());
    EXPECT_EQ(pStaff->GetMidiTrack()->GetMeasureCount(), 3);
}

TEST_F(ScoreMidiSyncTest, PropertyLockFreesTheBarLengthFromTheSignature)
{
    Note(0, 0.0, 384, 60); // a dotted half fills the bar's notes
    // Set before Attach(), so the sequence is built with it. With the value 1 the bar length comes
    // from the notes, 3 x 120 = 360 ticks, and not from the signature's 480.
    m_doc.Properties().SetOptionInt(kPropLockToTimeSignature, 1);
    Attach();
    CMidiSystem* pSystem = MidiMeasure(0)->GetSystem();
    EXPECT_FALSE(pSystem->IsLengthFromTimeSignature());
    EXPECT_EQ(pSystem->GetLength(), 360);
}

TEST_F(ScoreMidiSyncTest, ANumeratorOfZeroIsMirroredAsFourFour)
{
    CSystem* pBar = m_pPart->GetManager()->GetSystem(0);
    T().Begin(0);
    CTimeSignatureChunk* pSignature = InsertTimeSignature(&T(), pBar, T().NewObjectId());
    T().End();
    ASSERT_NE(pSignature, nullptr);
    pSignature->SetSignature(3, 4, false);
    Attach();
    MidiTimeSignatureRecord record;
    MidiMeasure(0)->GetTimeSignature(record);
    // Reading 3 here proves that the score's signature does arrive, so the 4 found later is not
    // just a default that was there from the start.
    EXPECT_EQ(record.numerator, 3);
    pSignature->SetSignature(0, 0, false);
    // SetSignature() was called without a transaction, so the bar is synced by hand before the
    // record is read again.
    pBar->SyncMidiSystem();
    MidiMeasure(0)->GetTimeSignature(record);
    EXPECT_EQ(record.numerator, 4);
    EXPECT_EQ(record.denominator, 4);
}

TEST_F(ScoreMidiSyncTest, WithTheSwitchOffNoNoteIsMadeOrChanged)
{
    Attach();
    CNoteChunk* pNote = Note(0, 0.0, 128, 60);
    CMidiNote* pMidiNote = pNote->GetMidiNote();
    ASSERT_NE(pMidiNote, nullptr);
    // The switch is set by a free function and is not tied to the document. Up to the point where
    // it is turned on again the test uses EXPECT only, because a failing ASSERT would return with
    // the switch still off.
    SetScoreMidiSyncEnabled(false);
    Note(0, 0.5, 128, 67);
    T().Begin(0);
    pNote->SetToMidiPitch(62, &T());
    T().End();
    EXPECT_EQ(Notes(MidiMeasure(0)).size(), 1u);
    EXPECT_EQ(pMidiNote->GetKey(), 60);
    EXPECT_EQ(UpdateFromScore(pMidiNote), nullptr);
    SetScoreMidiSyncEnabled(true);
    // The pitch set while the switch was off is not lost: the update reads the head as it is now
    // and brings the MIDI note to 62.
    EXPECT_EQ(UpdateFromScore(pMidiNote), pMidiNote);
    EXPECT_EQ(pMidiNote->GetKey(), 62);
}

TEST_F(ScoreMidiSyncTest, MidiInsertionsIntoALinkedMeasureMakeNotationAndUndoTogether)
{
    Attach();
    Note(0, 0.0, 128, 60);
    CMidiMeasure* pMidiMeasure = MidiMeasure(0);
    // Given in ticks, 240 is the middle of the bar. The call returns the MIDI event and also
    // leaves a controller element in the score, which is looked up next.
    CMidiControlEvent* pControl = MidiInsertControlEvent(&T(), pMidiMeasure, nullptr, 240, 11, 90);
    ASSERT_NE(pControl, nullptr);
    auto* pChunk = dynamic_cast<CControlEvChunk*>(Measure(0)->FindChunkByTag(EnfTag("ctrl")));
    ASSERT_NE(pChunk, nullptr);
    EXPECT_EQ(pChunk->GetController(0), 11);
    EXPECT_EQ(pChunk->GetValue(0), 90);
    EXPECT_EQ(pControl->GetPlayedOffset(), 240);
    CMidiLyricText* pLyric = MidiInsertScoreLyric(&T(), pMidiMeasure, 0, "ka ");
    ASSERT_NE(pLyric, nullptr);
    auto* pEvent = static_cast<CVerticalEventChunk*>(Measure(0)->FindChunkByTag(EnfTag("vert")));
    // The trailing space is not stored with the syllable. It marks the end of the word, the
    // reverse of how "la" and a space become "la " on the way to MIDI.
    EXPECT_EQ(pEvent->GetLyric(0).m_strText, CString("ka"));
    EXPECT_EQ(pLyric->GetScorePartner(), pEvent);
    // Two steps, since each insertion is undone by itself: first the lyric, then the controller.
    // The note stays, so its event can still be asked for the lyric.
    ASSERT_TRUE(m_doc.History().Undo());
    ASSERT_TRUE(m_doc.History().Undo());
    EXPECT_EQ(Measure(0)->FindChunkByTag(EnfTag("ctrl")), nullptr);
    EXPECT_TRUE(EventsOf<CMidiControlEvent>(pMidiMeasure).empty());
    EXPECT_TRUE(EventsOf<CMidiLyricText>(pMidiMeasure).empty());
    EXPECT_TRUE(pEvent->GetLyric(0).m_bEmpty);
}

TEST_F(ScoreMidiSyncTest, MidiNoteEditsGoThroughTheNoteHead)
{
    Attach();
    CNoteChunk* pFirst = Note(0, 0.0, 128, 60);
    CNoteChunk* pSecond = Note(0, 0.25, 128, 60);
    T().Begin(0);
    pFirst->TieToNote(&T(), pSecond, false);
    T().End();
    CMidiNote* pMidiNote = pFirst->GetMidiNote();
    // The head is cast to the interface type so that both sides are compared as the same kind of
    // pointer.
    ASSERT_EQ(pMidiNote->GetNoteChunk(), static_cast<IMidiNoteChunk*>(pFirst));
    T().Begin(0);
    pMidiNote->ChangeKey(&T(), 63);
    T().End();
    EXPECT_EQ(pFirst->GetPitch(true), 63);
    EXPECT_EQ(pMidiNote->GetKey(), 63);
    T().Begin(0);
    pMidiNote->ChangeVelocity(&T(), 100);
    T().End();
    EXPECT_EQ(pFirst->GetVelocity(), 100);
    // The change is made on the first note's MIDI partner, yet the tied second head takes the
    // velocity too.
    EXPECT_EQ(pSecond->GetVelocity(), 100);
    EXPECT_EQ(pMidiNote->GetOnVelocity(), 100);
    // Voice 1 at the same event: the head moves to a new stem there.
    T().Begin(0);
    Note(0, 0.5, 128, 67)->GetMidiNote()->ChangeVoice(&T(), 1);
    T().End();
    // The event at the middle of the bar is looked up again after the move, and its voice 1 must
    // hold a stem with just this one head.
    auto* pEvent = dynamic_cast<CVerticalEventChunk*>(Measure(0)->FindVerticalEventAtFraction(0.5, false));
    ASSERT_NE(pEvent, nullptr);
    auto* pMoved = dynamic_cast<CStemChunk*>(pEvent->GetVoiceChunk(1));
    ASSERT_NE(pMoved, nullptr);
    ASSERT_EQ(pMoved->GetNoteCount(), 1);
    EXPECT_EQ(pMoved->GetNotes().front()->GetMidiNote()->GetVoice(), 1);
}

TEST_F(ScoreMidiSyncTest, LyricAndDefaultTempoEditsReachTheScore)
{
    CMidi& midi = Attach();
    Note(0, 0.0, 256, 60);
    auto* pEvent = static_cast<CVerticalEventChunk*>(Measure(0)->FindChunkByTag(EnfTag("vert")));
    // A half note is two quarters, 2 x 43008 units.
    EXPECT_EQ(pEvent->GetLongestDuration(), 2u * kQuarterUnitsForTest);
    CMidiLyricText* pLyric = MidiInsertScoreLyric(&T(), MidiMeasure(0), 0, "do ");
    ASSERT_NE(pLyric, nullptr);
    T().Begin(0);
    pLyric->ChangeText(&T(), "re");
    T().End();
    EXPECT_EQ(pEvent->GetLyric(0).m_strText, CString("re"));
    EXPECT_EQ(pLyric->GetMetaText(), CString("re"));
    CMidiTempo* pTempo = midi.GetTempo();
    ASSERT_NE(pTempo, nullptr);
    T().Begin(0);
    // The value is in microseconds for a quarter, as in MIDI files: 60000000 / 500000 = 120.
    pTempo->SetTempo(&T(), 500000); // 120 quarters a minute
    T().End();
    EXPECT_EQ(m_doc.Score().GetDefaultTempoInQuarters().bpm, 120);
    EXPECT_EQ(pTempo->GetBpm(), 120);
}

TEST_F(ScoreMidiSyncTest, TempoMarksAndMultiMeasureRestsReachTheMidiSystem)
{
    Attach();
    T().Begin(0);
    CTempoMarkChunk* pMark = InsertTempoMark(&T(), Measure(1), 0, T().NewObjectId());
    T().End();
    ASSERT_NE(pMark, nullptr);
    // Tempo events stand in the first measure of their system.
    auto tempos = EventsOf<CMidiTempo>(MidiMeasure(1)->GetSystem()->GetFirstMeasure());
    ASSERT_EQ(tempos.size(), 1u);
    EXPECT_EQ(tempos[0]->GetScorePartner(), pMark);
    EXPECT_EQ(tempos[0]->GetBpm(), 120);
    // The mark stands at position 0 of the second bar, which starts after 480 ticks.
    EXPECT_EQ(tempos[0]->GetPlayTime(), 480);
    T().Begin(0);
    pMark->ChangeTempo(&T(), 90);
    T().End();
    EXPECT_EQ(tempos[0]->GetBpm(), 90);
    // Undoes the change to 90 alone. The mark was inserted in an earlier transaction, so its event
    // is still there and shows 120 again.
    ASSERT_TRUE(m_doc.History().Undo());
    EXPECT_EQ(tempos[0]->GetBpm(), 120);
    // A bar made a rest of three measures plays three measures long.
    CSystem* pBar = m_pPart->GetManager()->GetSystem(2);
    T().Begin(0);
    pBar->MakeMultiRest(&T(), 3);
    T().End();
    // The system is fetched after the change, so the checks read the one that belongs to the bar
    // now. Its length is 3 x 480 = 1440 ticks.
    CMidiSystem* pSystem = MidiMeasure(2)->GetSystem();
    EXPECT_EQ(pSystem->GetMeasureCount(), 3);
    EXPECT_EQ(pSystem->GetLength(), 3 * 480);
}

} // namespace
