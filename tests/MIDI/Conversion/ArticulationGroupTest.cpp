// Articulations written on stems through the score model play through their
// MIDI groups: accents raise velocities, staccato and tenuto change played
// lengths, the notated pair stays as written.
#include "ConversionTestSupport.h"

#include "MIDI/Conversion/MidiArticulationGroups.h"
#include "MIDI/MidiMeasure.h"
#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/StemMarks.h"
#include "Score/Chunks/TrillChunk.h"

namespace {

using namespace bv;

// The helpers change a stem or a note inside one undo group and then call Edited, which flushes
// the queued MIDI measures. Without that flush the tests would read played values from before the
// change. Attach must come first, since it builds the MIDI sequence that the helpers refresh.
class ArticulationGroups : public convtest::PerformanceGroupTest
{
protected:
    // The stem's marks after the change, in one undo step.
    void Mark(CNoteChunk* pNote, int nKind)
    {
        T().Begin(0);
        StemOf(pNote)->SetArticulation(&T(), nKind, false);
        T().End();
        Edited();
    }
    void SetPercent(CNoteChunk* pNote, int nIndex, int nValue)
    {
        // Changes one byte in a copy of the marks and writes the whole set back, so the stem's
        // other marks survive. Bytes are signed: 0x80 | 50 is 178 and is stored as -78, where the
        // top bit switches the mark off and the low bits keep the 50.
        StemMarks marks = StemOf(pNote)->GetMarks();
        marks.bytes[static_cast<size_t>(nIndex)] = static_cast<std::int8_t>(nValue);
        T().Begin(0);
        StemOf(pNote)->ChangeArticulations(&T(), marks);
        T().End();
        Edited();
    }
    void SetVelocity(CNoteChunk* pNote, int nVelocity)
    {
        T().Begin(0);
        pNote->SetVelocity(&T(), nVelocity);
        T().End();
        Edited();
    }
};

TEST_F(ArticulationGroups, StemMarksMakeTheirGroupsThroughTheFactory)
{
    Attach();
    CNoteChunk* pNote = Note(0, 0.0, 128, 60);
    Mark(pNote, kArticulationStaccato);
    Mark(pNote, kArticulationAccent);
    const auto& groups = StemOf(pNote)->GetArticulationGroups();
    // Two marks on one stem make two separate groups, both tied to the same stem and the same
    // note.
    ASSERT_EQ(groups.size(), 2u);
    for (CMidiNoteGroup* pGroup : groups) {
        auto* pArticulation = dynamic_cast<CMidiArticulationGroup*>(pGroup);
        ASSERT_NE(pArticulation, nullptr);
        EXPECT_EQ(pArticulation->GetChunk(), StemOf(pNote));
        // Only the stem's own MIDI measure, while the group has notes.
        EXPECT_EQ(pGroup->GetRegisteredMeasures(), std::vector<CMidiMeasure*>{MidiMeasure(0)});
        EXPECT_EQ(pGroup->GetNotes().front(), MidiOf(pNote));
    }
}

TEST_F(ArticulationGroups, StaccatoAndTenutoChangeThePlayedLength)
{
    // A quarter lasts 120 ticks here. Staccato at 50 per cent plays 60, and at 0 per cent it still
    // plays 1, so a note never vanishes. Tenuto adds its percentage: 120 plus 30 per cent is 156.
    struct Case
    {
        int kind;
        int percentIndex;
        int percent;
        int played;
    } const cases[] = {
        {kArticulationStaccato, 10, 50, 60},
        {kArticulationStaccato, 10, 0, 1},
        {kArticulationStaccato, 10, 0x80 | 50, 120}, // switched off
        {kArticulationTenuto, 11, 30, 156}, // crosses the bar line: a piece follows
    };
    Attach();
    int nBeat = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 1000 + c.percent);
        // Every case gets its own beat and pitch, so the marks cannot affect one another. The
        // fourth note starts at 360 and fills the bar to 480, which is why its tenuto must
        // continue in the next one.
        CNoteChunk* pNote = Note(0, 0.25 * nBeat, 128, 60 + 2 * nBeat);
        ++nBeat;
        ASSERT_NE(pNote, nullptr);
        Mark(pNote, c.kind);
        SetPercent(pNote, c.percentIndex, c.percent);
        CMidiNote* pMidi = MidiOf(pNote);
        ASSERT_NE(pMidi, nullptr);
        // The total includes continuation pieces: the tenuto case is 120 in its own bar plus 36 in
        // the next.
        EXPECT_EQ(pMidi->GetTotalDuration(0), c.played);
        EXPECT_EQ(pMidi->GetNotatedDuration(), 120);
    }
}

TEST_F(ArticulationGroups, TenutoPastTheLastMeasureIsCutAndEarlierContinuesAsAPieceOfTheGroup)
{
    Attach();
    // The second half note of the last bar and of the first bar.
    Note(2, 0.0, 256, 62);
    CNoteChunk* pLast = Note(2, 0.5, 256, 60);
    Note(0, 0.0, 256, 62);
    CNoteChunk* pFirst = Note(0, 0.5, 256, 64);
    Mark(pLast, kArticulationTenuto);
    Mark(pFirst, kArticulationTenuto);
    CMidiNote* pMidiLast = MidiOf(pLast);
    // The note starts at 240 and ends with the bar at 480. No bar follows, so the extra length is
    // dropped and no piece is made.
    ASSERT_EQ(pMidiLast->GetPlayedOffset(), 240);
    EXPECT_EQ(pMidiLast->GetPlayedDuration(), 240);
    EXPECT_EQ(pMidiLast->GetNextPiece(), nullptr);

    CMidiNote* pMidiFirst = MidiOf(pFirst);
    // The note itself still ends at the bar line; only the extra 30 per cent of 240, which is 72,
    // moves to a piece in bar 1.
    EXPECT_EQ(pMidiFirst->GetPlayedDuration(), 240);
    EXPECT_EQ(pMidiFirst->GetNotatedDuration(), 240);
    CMidiNote* pPiece = pMidiFirst->GetNextPiece();
    ASSERT_NE(pPiece, nullptr);
    EXPECT_EQ(pPiece->GetMeasure(), MidiMeasure(1));
    EXPECT_EQ(pPiece->GetPlayedDuration(), 72);
    CMidiNoteGroup* pGroup = StemOf(pFirst)->GetArticulationGroups().front();
    // Piece and group refer to each other, which lets the group find and remove what it generated.
    EXPECT_EQ(pPiece->GetGeneratingGroup(), pGroup);
    auto* pAdding = dynamic_cast<CMidiNoteAddingGroup*>(pGroup);
    ASSERT_NE(pAdding, nullptr);
    EXPECT_EQ(pAdding->GetGenerated().size(), 1u);

    // Rendering again keeps one piece only.
    MidiMeasure(0)->QueueUpdate(MidiMeasure(0), false);
    MidiMeasure(0)->FlushPendingUpdates(true);
    EXPECT_EQ(pAdding->GetGenerated().size(), 1u);
    EXPECT_EQ(MidiOf(pFirst)->GetTotalDuration(0), 312);

    // The mark goes: the piece goes with its group.
    T().Begin(0);
    // Empty marks remove the tenuto, and the flush in Edited then takes its piece out of the next
    // bar.
    StemOf(pFirst)->ChangeArticulations(&T(), StemMarks{});
    T().End();
    Edited();
    EXPECT_EQ(MidiOf(pFirst)->GetNextPiece(), nullptr);
    EXPECT_EQ(MidiOf(pFirst)->GetPlayedDuration(), 240);
}

TEST_F(ArticulationGroups, AccentsRaiseTheVelocityAndSforzatoStillPlaysWhenAccentsAreOff)
{
    Attach();
    CNoteChunk* pNote = Note(0, 0.0, 128, 60);
    SetVelocity(pNote, 100);
    Mark(pNote, kArticulationAccent);
    // Byte 12 holds the accent's percentage: 100 plus 15 per cent plays as 115, while the notated
    // velocity stays 100.
    SetPercent(pNote, 12, 15);
    EXPECT_EQ(MidiOf(pNote)->GetOnVelocity(), 115);
    EXPECT_EQ(MidiOf(pNote)->GetNotatedOnVelocity(), 100);
    // Accent switched off: plain velocity.
    SetPercent(pNote, 12, 0x80 | 15);
    EXPECT_EQ(MidiOf(pNote)->GetOnVelocity(), 100);
    // A sforzato on the same stem adds its 30 per cent, clamped.
    Mark(pNote, kArticulationSforzato);
    EXPECT_EQ(MidiOf(pNote)->GetOnVelocity(), 127);
    // At 50 the result is 65, which is 30 per cent and not 30 steps, and shows that the
    // switched-off accent adds nothing.
    SetVelocity(pNote, 50);
    EXPECT_EQ(MidiOf(pNote)->GetOnVelocity(), 65);
}

TEST_F(ArticulationGroups, AHairpinSpreadsItsVelocitiesAndAnAccentUnderItWins)
{
    Attach();
    std::vector<CNoteChunk*> notes;
    for (int i = 0; i < 4; ++i) {
        notes.push_back(Note(0, 0.25 * i, 128, 60 + i));
        SetVelocity(notes.back(), 100);
    }
    Mark(notes[2], kArticulationAccent);
    SetPercent(notes[2], 12, 15);
    auto at = [&](int i) { return StemOf(notes[static_cast<size_t>(i)])->GetVerticalEvent()->GetPosition(); };
    T().Begin(0);
    // The hairpin starts one position before the first note and ends one after the last, so all
    // four lie inside it.
    CHairpinChunkData* pHairpin = InsertHairpin(&T(), Measure(0), at(0) - 1, Measure(0), at(3) + 1, kDynamicKindCrescendo);
    ASSERT_NE(pHairpin, nullptr);
    // The limits are in thousandths: 400 gives velocity 40 and 1000 gives 100, as checked below.
    pHairpin->SetBeginPermill(400);
    pHairpin->SetEndPermill(1000);
    T().End();
    Edited();
    ASSERT_EQ(pHairpin->GetBeginVelocity(), 40);
    ASSERT_EQ(pHairpin->GetEndVelocity(), 100);
    ASSERT_NE(dynamic_cast<CMidiCrescendo*>(pHairpin->GetMidiCrescendo()), nullptr);
    std::vector<int> played, notated;
    for (CNoteChunk* pNote : notes) {
        played.push_back(MidiOf(pNote)->GetOnVelocity());
        notated.push_back(MidiOf(pNote)->GetNotatedOnVelocity());
    }
    // The accent renders after the hairpin, from the note head's own 100.
    EXPECT_EQ(played, (std::vector<int>{40, 60, 115, 100}));
    // The hairpin does change the notated velocities, so the third note shows 80 here without its
    // accent.
    EXPECT_EQ(notated, (std::vector<int>{40, 60, 80, 100}));
}

TEST_F(ArticulationGroups, UndoAndRedoOfMarksLeaveNoGeneratedOrphans)
{
    Attach();
    Note(0, 0.0, 256, 62);
    CNoteChunk* pNote = Note(0, 0.5, 256, 64);
    Mark(pNote, kArticulationTenuto);
    ASSERT_NE(MidiOf(pNote)->GetNextPiece(), nullptr);
    // Mark made the last undo group, so each round removes and restores just the tenuto. Edited
    // must follow both steps, because the piece changes only when the measures render.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(m_doc.History().Undo());
        Edited();
        EXPECT_EQ(MidiOf(pNote)->GetNextPiece(), nullptr);
        ASSERT_TRUE(m_doc.History().Redo());
        Edited();
        EXPECT_NE(MidiOf(pNote)->GetNextPiece(), nullptr);
    }
    // Looks through all three bars and not just at the note's own chain, since a leftover piece
    // would no longer be linked to the note. One generated event may remain after three rounds.
    int nGenerated = 0;
    for (CMidiMeasure* m : {MidiMeasure(0), MidiMeasure(1), MidiMeasure(2)}) {
        for (CMidiTrackEvent* p : m->GetEvents())
            nGenerated += p->GetGeneratingGroup() ? 1 : 0;
    }
    EXPECT_EQ(nGenerated, 1);
}

} // namespace
