// The clean-up passes of a measure and their staff and part forms.
#include "MeasureTextBuilder.h"
#include "ScoreFileTestSupport.h"
#include "ScoreTestSupport.h"

#include "IO/RhythmCodes.h"
#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/Properties.h"

#include <gtest/gtest.h>

namespace measurepasses_test {

using namespace bv;
using measuretext::VoiceCounts;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

// The application settings of the scope, one integer option.
class AppOption
{
public:
    // The old pointer is taken in the initialiser list, before the body repoints the global, so
    // the destructor has something to put back. The global then holds the address of a member, so
    // this object has to outlive the calls that read the option.
    AppOption(UINT nId, int nValue) : m_pOld(GetGlobalApp())
    {
        m_app.CreateOptionSet(false);
        m_app.RegisterInt(nId, false, nValue);
        GetGlobalApp() = &m_app;
    }
    // Each scope puts back the pointer it found, so nested options must end in the reverse of the
    // order they began, as locals do.
    ~AppOption() { GetGlobalApp() = m_pOld; }

private:
    IPropertiesOwner m_app;
    IPropertiesOwner* m_pOld;
};

// A note head with a recognised rectangle from left to right on page 0.
CNoteChunk* AddRecognisedNote(CDurationChunk* pStem, UINT& counter, int nLeft, int nRight)
{
    // Top and bottom are the same for all notes, so heads differ only in their left and right
    // edges. The id comes from the document's counter, advanced first, so it differs from the ids
    // given out before.
    auto* pNote = new CNoteChunk(++counter);
    pNote->SetRecogRect(RecogRect(CRect(nLeft, 100, nRight, 400), 0));
    // EXPECT and not ASSERT, since a gtest ASSERT can only be used in a function that returns
    // void.
    EXPECT_TRUE(pStem->AddNote(pNote));
    return pNote;
}

// --- merging close events -------------------------------------------------------------------------

TEST(MeasureSpacingPassTest, TheMergeDistanceFollowsSetting525AndTheNoteHeadWidth)
{
    struct Case
    {
        // The value registered for option 525 while the pass runs.
        int setting;
        // Voices in each event that remains, in order. Merging moves voices and drops none, so
        // every row adds up to four.
        std::vector<int> voices;
    };
    // Four quarters whose heads (400 wide) stand 0, 200 and 300 apart.
    const Case cases[] = {
        {0, {2, 1, 1}}, // only the touching heads share a column
        {3, {3, 1}},    // half a head: 200 apart still merge
        {5, {4}},       // a whole head
    };
    for (const Case& c : cases) {
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 1, 1);
        CMeasure* pMeasure = pPart->GetManager()->GetStaff(0)->GetMeasure(0);
        measuretext::Built built =
            measuretext::BuildMeasure(pMeasure, "v0:q@0 v0:q@8000 v0:q@16000 v0:q@24000", doc.Counter());
        // With a width of 400 the heads end at 400, 800, 1400 and 2100, so the gaps are 400 - 400
        // = 0, 1000 - 800 = 200 and 1700 - 1400 = 300. Setting 3 closes the second gap but not the
        // third; setting 5 closes all of them.
        const int lefts[] = {0, 400, 1000, 1700};
        for (int i = 0; i < 4; ++i)
            AddRecognisedNote(built.chunks[static_cast<std::size_t>(i)], doc.Counter(), lefts[i], lefts[i] + 400);
        // It must be in place before the pass runs. It ends with the loop body, so the next case
        // starts from the original settings.
        AppOption option(525, c.setting);
        pMeasure->ApplySpacingPass(nullptr);
        EXPECT_EQ(VoiceCounts(pMeasure), c.voices) << "setting " << c.setting;
    }
}

// The events after the anchor ask for slots 1, 2 and 3 in turn. The first gets 1, the second finds
// 2 held by the anchor and ends in 0, and the third gets 3, so the four slots are full and no
// voice is lost.
TEST(MeasureSpacingPassTest, MergedVoicesTakeTheSlotsOneTwoAndSoOnOfTheirAnchor)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 1);
    CMeasure* pMeasure = pPart->GetManager()->GetStaff(0)->GetMeasure(0);
    // The anchor holds slot 2 only; the later events one voice each in slot 0.
    measuretext::Built built =
        measuretext::BuildMeasure(pMeasure, "v2:q@0 v0:q@4000 v0:q@8000 v0:q@12000", doc.Counter());
    // The heads run 0-400, 400-800 and so on without a gap, so they are close enough to merge
    // although the events stand 4000 apart in position.
    for (int i = 0; i < 4; ++i)
        AddRecognisedNote(built.chunks[static_cast<std::size_t>(i)], doc.Counter(), 400 * i, 400 * i + 400);
    // Saved after the set-up and before the transaction, so it is exactly the state that a single
    // undo has to bring back.
    const scorefiletest::Bytes before = scorefiletest::SaveScore(doc.Score());
    // Begin and End bracket the merge as one undo step, however many voices it moves.
    doc.Transaction().Begin(0);
    pMeasure->MergeCloseEvents(1000, &doc.Transaction());
    doc.Transaction().End();
    EXPECT_EQ(VoiceCounts(pMeasure), (std::vector<int>{4}));
    // 1 is free; 2 is taken by the anchor's own voice, so the next free one.
    EXPECT_EQ(built.chunks[1]->GetVoice(), 1);
    EXPECT_EQ(built.chunks[2]->GetVoice(), 0);
    EXPECT_EQ(built.chunks[3]->GetVoice(), 3);
    // The byte comparison means something only when the undo took place, so a failure stops the
    // test here.
    ASSERT_TRUE(doc.History().Undo());
    EXPECT_EQ(scorefiletest::SaveScore(doc.Score()), before);
}

// Both halves use two touching heads, which the spacing test above expects to merge even at
// setting 0. The beam or the sixth line is therefore the only thing that keeps the events apart.
TEST(MeasureSpacingPassTest, EventsOfOneBeamOrOnSixLinesStaySeparate)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 1);
    CMeasure* pMeasure = pPart->GetManager()->GetStaff(0)->GetMeasure(0);
    measuretext::Built built = measuretext::BuildMeasure(pMeasure, "v0:e@0 v0:e@8000", doc.Counter());
    AddRecognisedNote(built.chunks[0], doc.Counter(), 0, 400);
    AddRecognisedNote(built.chunks[1], doc.Counter(), 400, 800);
    // A local declared after the document, so it is destroyed first, while the document still
    // exists.
    measuretext::TestBeam beam(++doc.Counter());
    // The builder hands out its chunks under a more general type, and Join wants the test stems
    // they were made as. The unchecked cast holds only for stems that BuildMeasure created.
    beam.Join({static_cast<measuretext::TestStem*>(built.chunks[0]),
               static_cast<measuretext::TestStem*>(built.chunks[1])});
    pMeasure->MergeCloseEvents(1000, nullptr);
    EXPECT_EQ(VoiceCounts(pMeasure), (std::vector<int>{1, 1})) << "one beam";

    // A fresh document, so the beam of the first half has no part in the result.
    TestScoreDocument six;
    CMeasure* pSix = MakePart(six, 1, 1)->GetManager()->GetStaff(0)->GetMeasure(0);
    // Set before the events are built, so the measure already has six lines when the merge looks
    // at it.
    pSix->SetStaffLines(6);
    measuretext::Built sixBuilt = measuretext::BuildMeasure(pSix, "v0:q@0 v0:q@8000", six.Counter());
    AddRecognisedNote(sixBuilt.chunks[0], six.Counter(), 0, 400);
    AddRecognisedNote(sixBuilt.chunks[1], six.Counter(), 400, 800);
    pSix->MergeCloseEvents(1000, nullptr);
    EXPECT_EQ(VoiceCounts(pSix), (std::vector<int>{1, 1})) << "six lines";
}

TEST(MeasureSpacingPassTest, LyricsOfAMergedEventJoinTheAnchorsAndCompactToLineZero)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 1);
    CMeasure* pMeasure = pPart->GetManager()->GetStaff(0)->GetMeasure(0);
    measuretext::Built built = measuretext::BuildMeasure(pMeasure, "v0:q@0 v0:q@8000 v0:q@16000", doc.Counter());
    AddRecognisedNote(built.chunks[0], doc.Counter(), 0, 400);
    AddRecognisedNote(built.chunks[1], doc.Counter(), 400, 800);
    // The third head starts 3000 - 800 = 2200 after the second one ends, far too wide a gap for
    // setting 0, so its event stays on its own and keeps its own lyric.
    AddRecognisedNote(built.chunks[2], doc.Counter(), 3000, 3400);
    // Verse text only on line 2; the second event's syllable joins the first's.
    built.events[1]->SetLyric(MakeLyric("la", ' ', 2), 2);
    built.events[2]->SetLyric(MakeLyric("lu", ' ', 2), 2);
    AppOption option(525, 0);
    pMeasure->ApplySpacingPass(nullptr);
    // Fatal on failure, because the lyric checks below presume that the first two events have
    // merged. From here on only events 0 and 2 are read: event 1 has gone into the anchor.
    ASSERT_EQ(VoiceCounts(pMeasure), (std::vector<int>{2, 1}));
    EXPECT_EQ(built.events[0]->GetLyricCount(), 1) << "the empty lines closed up";
    EXPECT_STREQ(built.events[0]->GetLyric(0).m_strText, "la");
    // The unmerged event is renumbered too, so the syllables of one verse stay on the same line
    // across the measure.
    EXPECT_STREQ(built.events[2]->GetLyric(0).m_strText, "lu");
}

// No option is set here: touching heads have to merge under whatever settings are in force. Each
// bar starts as two events of one voice and must end as one event of two.
TEST(MeasureSpacingPassTest, TheRecognitionCleanUpRunsThePassOnEveryBar)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 2);
    CSystemManager* pManager = pPart->GetManager();
    for (int b = 0; b < 2; ++b) {
        CMeasure* pMeasure = pManager->GetStaff(0)->GetMeasure(b);
        pMeasure->ApplyHidden(false);
        measuretext::Built built = measuretext::BuildMeasure(pMeasure, "v0:q@0 v0:q@8000", doc.Counter());
        AddRecognisedNote(built.chunks[0], doc.Counter(), 0, 400);
        AddRecognisedNote(built.chunks[1], doc.Counter(), 400, 800);
    }
    // A transaction of the test's own in place of the document's. It is given its score before
    // Begin, and the clean-up runs between Begin and End.
    EditTransaction transaction(doc.Document(), nullptr, &doc.Counter());
    transaction.SetScore(&doc.Score());
    transaction.Begin(0);
    pManager->CleanRecognizedGrid(&transaction, nullptr);
    transaction.End();
    for (int b = 0; b < 2; ++b)
        EXPECT_EQ(VoiceCounts(pManager->GetStaff(0)->GetMeasure(b)), std::vector<int>{2}) << "bar " << b;
}

// --- compressing values ---------------------------------------------------------------------------

CTempoMarkChunk* AddTempoMark(CMeasure* pMeasure, UINT& counter, std::int32_t nPosition, int nTempo)
{
    // The position is stored before the mark joins the measure, and the tempo is set afterwards
    // without a transaction, so this set-up leaves nothing to undo.
    auto* pMark = new CTempoMarkChunk(++counter);
    pMark->StorePosition(nPosition);
    pMeasure->AddChunk(pMark);
    pMark->ChangeTempo(nullptr, nTempo);
    return pMark;
}

// The middle of 60 and 120 is 90. Factor 0.5 takes 60 half of the way there, to 75, while 120 is
// expected at 106 and not at the exact half, 105. The two ends are not treated alike, so a change
// to the arithmetic or its rounding shows up here.
TEST(MeasureCompressTest, TempoMarksMoveTowardsTheirMiddleByTheFactor)
{
    struct Case
    {
        // Of the factors tried only 0.5 acts: 0 and 1 both leave the tempos as they are and report
        // no change.
        double factor;
        std::vector<int> tempos;
        std::vector<int> expected;
        // What the pass returns: true only in the cases where a tempo really differs afterwards.
        bool changed;
    };
    const Case cases[] = {
        {0.5, {60, 120}, {75, 106}, true},
        {0.0, {60, 120}, {60, 120}, false},
        {1.0, {60, 120}, {60, 120}, false},
        // The range reaches at least 30 and at most 200.
        {0.5, {250}, {200}, true},
        {0.5, {100, 100}, {100, 100}, false}, // no range
    };
    for (const Case& c : cases) {
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 1, 1);
        CMeasure* pMeasure = pPart->GetManager()->GetStaff(0)->GetMeasure(0);
        // Kept in the order of the tempos, so that mark i can be compared with expected value i
        // after the pass.
        std::vector<CTempoMarkChunk*> marks;
        for (std::size_t i = 0; i < c.tempos.size(); ++i)
            marks.push_back(AddTempoMark(pMeasure, doc.Counter(), static_cast<std::int32_t>(i * 8000), c.tempos[i]));
        // Called on the part, so the call has to pass down to the measure to reach the marks.
        EXPECT_EQ(pPart->SmoothTempoMarks(nullptr, c.factor), c.changed) << c.factor;
        for (std::size_t i = 0; i < marks.size(); ++i)
            EXPECT_EQ(marks[i]->GetTempo(), c.expected[i]) << c.factor << " mark " << i;
    }
}

// Two edits are made in two transactions, then taken back one after the other. The starting
// velocities are stored outside any transaction, so the second undo stops at 40 and 100.
TEST(MeasureCompressTest, EventVelocitiesCompressAndResetUndoably)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 1);
    CMeasure* pMeasure = pPart->GetManager()->GetStaff(0)->GetMeasure(0);
    measuretext::Built built = measuretext::BuildMeasure(pMeasure, "v0:q@0 v0:q@8000", doc.Counter());
    CNoteChunk* pSoft = AddRecognisedNote(built.chunks[0], doc.Counter(), 0, 400);
    CNoteChunk* pLoud = AddRecognisedNote(built.chunks[1], doc.Counter(), 500, 900);
    pSoft->SetStoredVelocity(40);
    pLoud->SetStoredVelocity(100);
    doc.Transaction().Begin(0);
    // The middle of 40 and 100 is 70, so the soft note rises half of the way to 55. The loud one
    // is expected at 86, one above the exact half, as with the tempos.
    EXPECT_TRUE(pPart->SmoothVelocities(&doc.Transaction(), 0.5));
    doc.Transaction().End();
    EXPECT_EQ(pSoft->GetStoredVelocity(), 55);
    EXPECT_EQ(pLoud->GetStoredVelocity(), 86);
    doc.Transaction().Begin(0);
    EXPECT_TRUE(pPart->ResetVelocities(&doc.Transaction()));
    doc.Transaction().End();
    // The reset gives the fixed value 85, not the 40 from before the compression; only undo brings
    // that back.
    EXPECT_EQ(pSoft->GetStoredVelocity(), 85);
    // This call has no transaction and finds nothing to change, so it adds no step between the two
    // undos that follow.
    EXPECT_FALSE(pPart->ResetVelocities(nullptr)) << "nothing left to reset";
    // The first undo takes back the reset and the second the compression, so the notes go through
    // 55 and 86 on the way to 40 and 100.
    ASSERT_TRUE(doc.History().Undo());
    ASSERT_TRUE(doc.History().Undo());
    EXPECT_EQ(pSoft->GetStoredVelocity(), 40);
    EXPECT_EQ(pLoud->GetStoredVelocity(), 100);
}

// --- old-style long-element markers ---------------------------------------------------------------

// Marking voices for the MIDI transcription: the plain chunks always, the
// events' listed voices with filter bit 0, tuplet markers with bit 1 and
// the other old-style markers with bit 1 or 2, when their voice is listed.
TEST(MeasureMarkVoicesTest, TheFilterChoosesWhatMarksItselfForTheListedVoices)
{
    struct Case
    {
        // Read as bits: 1 is bit 0, 2 is bit 1 and 4 is bit 2. So 2 marks the slur and the tuplet,
        // while 4 marks the slur alone.
        int filter;
        bool voiceMarked, slurMarked, tupletMarked;
    };
    const Case cases[] = {
        {0, false, false, false},
        {1, true, false, false},
        {2, false, true, true},
        {4, false, true, false},
    };
    for (const Case& c : cases) {
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 1, 1);
        CMeasure* pMeasure = pPart->GetManager()->GetStaff(0)->GetMeasure(0);
        // Voices 0 and 1 share the event at 8000, and the event at 16000 has voice 0 only. Voice 1
        // can therefore be found in the first event alone.
        measuretext::BuildMeasure(pMeasure, "v0:q@8000 v1:q@8000 v0:q@16000", doc.Counter());
        // This mark stands for the plain chunks: it is expected to be marked in every case, filter
        // 0 included.
        CTempoMarkChunk* pMark = InsertTempoMark(nullptr, pMeasure, 100, ++doc.Counter());
        doc.Transaction().Begin(0);
        // The slur and the tuplet run from 7000 to 17000 and so enclose both events.
        CLongChunkData* pSlur =
            CreateAnchoredLongChunk(&doc.Transaction(), EnfTag("slu-"), pMeasure, 7000, pMeasure, 17000);
        CLongChunkData* pTuplet =
            CreateAnchoredLongChunk(&doc.Transaction(), EnfTag("tup-"), pMeasure, 7000, pMeasure, 17000);
        doc.Transaction().End();
        ASSERT_TRUE(pSlur && pTuplet && pMark);
        // The markers answer only when their own voice is listed, so both elements move to voice
        // 1, the one voice in the list below.
        pSlur->SetVoice(1);
        pTuplet->SetVoice(1);
        auto* pEvent = static_cast<CVerticalEventChunk*>(pMeasure->FindChunkByTag(EnfTag("vert")));
        // It also proves that the search by tag gave the event at 8000, since the other one has no
        // voice 1.
        ASSERT_NE(pEvent->GetVoiceChunk(1), nullptr);
        // Building may have left chunks flagged as changed. With the flags cleared, one that is
        // set afterwards can come only from MarkVoices.
        for (CMeasureChunk* pChunk : pMeasure->GetChunks())
            pChunk->SetChanged(false);
        // The voice is reached through its event and not through the measure's list, so it is
        // cleared separately.
        pEvent->GetVoiceChunk(1)->SetChanged(false);
        const int voices[] = {1};
        pMeasure->MarkVoices(voices, 1, true, c.filter);
        EXPECT_TRUE(pMark->IsChanged()) << c.filter;
        EXPECT_EQ(pEvent->GetVoiceChunk(1)->IsChanged(), c.voiceMarked) << c.filter;
        EXPECT_EQ(pSlur->GetBeginAnchor()->IsChanged(), c.slurMarked) << c.filter;
        EXPECT_EQ(pTuplet->GetBeginAnchor()->IsChanged(), c.tupletMarked) << c.filter;
    }
}

// The first event is at 8000, so a begin marker that moves goes to 7999. With the partner at 12000
// the element still runs forwards and survives. With the partner at 4000 the begin would come
// after the end, so the whole element is removed.
TEST(MeasureMarkerRepairTest, ABeginMarkerAfterTheLastEventMovesBeforeTheFirstOrItsElementGoes)
{
    struct Case
    {
        const char* name;
        // Position of the end marker, in the same measure as the begin marker.
        std::int32_t partner;
        bool removed;
    };
    const Case cases[] = {
        {"partner after the first event", 12000, false},
        {"partner before the first event", 4000, true},
    };
    for (const Case& c : cases) {
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 1, 1);
        CStaff* pStaff = pPart->GetManager()->GetStaff(0);
        CMeasure* pMeasure = pStaff->GetMeasure(0);
        measuretext::BuildMeasure(pMeasure, "v0:q@8000 v0:q@16000", doc.Counter());
        doc.Transaction().Begin(0);
        CLongChunkData* pSlur =
            CreateAnchoredLongChunk(&doc.Transaction(), EnfTag("slu-"), pMeasure, 20000, pMeasure, c.partner);
        doc.Transaction().End();
        ASSERT_NE(pSlur, nullptr);
        // The begin anchor is dereferenced right below, so a missing one must stop the test.
        ASSERT_NE(pSlur->GetBeginAnchor(), nullptr);
        // The anchor after the last event, as old files have it.
        pSlur->GetBeginAnchor()->SetPosition(nullptr, 20000);
        // Taken with the marker already out of place, so undoing the repair has to bring back the
        // misplaced marker as well.
        const scorefiletest::Bytes before = scorefiletest::SaveScore(doc.Score());
        doc.Transaction().Begin(0);
        // No released list is passed, so a removal has to go through the transaction, which is
        // what lets the undo bring the element back.
        pMeasure->RepairTrailingLongMarkers(&doc.Transaction(), nullptr);
        doc.Transaction().End();
        if (c.removed) {
            // In this branch the element is looked for in the staff and the measure only, and
            // pSlur is not used, since the repair has taken it out.
            EXPECT_TRUE(pStaff->GetLongChunks().empty()) << c.name;
            EXPECT_FALSE(pMeasure->HasChunkWithTag(EnfTag("slu["))) << c.name;
        } else {
            ASSERT_EQ(pStaff->GetLongChunks().size(), 1u) << c.name;
            EXPECT_EQ(pSlur->GetBeginAnchor()->GetPosition(), 7999) << c.name;
        }
        ASSERT_TRUE(doc.History().Undo());
        EXPECT_EQ(scorefiletest::SaveScore(doc.Score()), before) << c.name << ": undo restores the bytes";
    }
}

// The first bar has no event to move in front of, so the marker crosses the bar line. The next
// bar's first event is at 6000, which gives 5999, still before the partner at 20000, so the
// element stays.
TEST(MeasureMarkerRepairTest, ABeginMarkerInAnEmptyMeasureMovesBeforeTheNextMeasuresFirstSymbol)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 2);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    CMeasure* pFirst = pStaff->GetMeasure(0);
    CMeasure* pSecond = pStaff->GetMeasure(1);
    measuretext::BuildMeasure(pSecond, "v0:q@6000 v0:q@16000", doc.Counter());
    CLongChunkData* pSlur = CreateAnchoredLongChunk(nullptr, EnfTag("slu-"), pFirst, 12000, pSecond, 20000);
    ASSERT_NE(pSlur, nullptr);
    ReleasedList released;
    pStaff->RepairLongMarkersAtEnds(nullptr, &released);
    // A marker that is only moved does not belong in the list; it collects what is to be dropped.
    EXPECT_TRUE(released.empty());
    EXPECT_EQ(pSlur->GetBeginAnchor()->GetMeasure(), pSecond);
    EXPECT_EQ(pSlur->GetBeginAnchor()->GetPosition(), 5999);
}

// There is no event to move to, so the element has to go. Given a list, the repair only enters
// what is to be dropped and leaves the staff as it is.
TEST(MeasureMarkerRepairTest, WithAReleasedListTheElementAndItsMarkersAreListedOnly)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 1);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    CMeasure* pMeasure = pStaff->GetMeasure(0);
    // Both markers in a measure without events: nowhere to go.
    CLongChunkData* pSlur = CreateAnchoredLongChunk(nullptr, EnfTag("slu-"), pMeasure, 1000, pMeasure, 2000);
    ASSERT_NE(pSlur, nullptr);
    ReleasedList released;
    pMeasure->RepairLeadingLongMarkers(nullptr, &released);
    // Three entries: the element, its begin marker and its end marker.
    EXPECT_EQ(released.size(), 3u);
    EXPECT_NE(std::find(released.begin(), released.end(), pSlur), released.end());
    EXPECT_EQ(pStaff->GetLongChunks().size(), 1u) << "the list's owner drops them";
}

// --- tuplets by rhythm pattern --------------------------------------------------------------------

int CountTuplets(const CStaff* pStaff)
{
    // Counted by tag, because the staff's list holds other kinds of long chunk too, slurs for
    // example.
    int n = 0;
    for (const CLongChunkData* pData : pStaff->GetLongChunks())
        n += pData->GetTag() == EnfTag("tup-") ? 1 : 0;
    return n;
}

// The six eighths give two runs that do not overlap, stems 0-2 and 3-5. A run starting at stem 1
// would begin inside the first tuplet, and the quarter cannot complete a run, so two is the whole
// count.
TEST(TupletPatternTest, RunsMatchingThePatternBecomeTupletsAndRunsInATupletAreSkipped)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 1);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    CMeasure* pMeasure = pStaff->GetMeasure(0);
    // Six eighths and a quarter: two runs of three eighths.
    measuretext::BuildMeasure(pMeasure, "v0:e@1000 v0:e@5000 v0:e@9000 v0:e@13000 v0:e@17000 v0:e@21000 v0:q@26000",
                              doc.Counter());
    CString pattern;
    // Kind 5 is an eighth, so the pattern reads as three eighths in a row.
    for (int i = 0; i < 3; ++i)
        AppendRhythmCodeFor(pattern, false, 5, 0);
    TupletPatternSearch search;
    search.pattern = pattern;
    search.mode = 3; // none beamed
    search.actual = 3;
    search.normal = 2;
    search.text = "3";
    doc.Transaction().Begin(0);
    // The search carries the transaction itself, so it is set only once the transaction is open.
    search.transaction = &doc.Transaction();
    pPart->ApplyTupletPattern(search);
    doc.Transaction().End();
    ASSERT_EQ(CountTuplets(pStaff), 2);
    // There is no beam or slur in this staff, so each long chunk has to be one of the new tuplets.
    for (const CLongChunkData* pData : pStaff->GetLongChunks()) {
        const auto* pTuplet = dynamic_cast<const CTupletChunkData*>(pData);
        ASSERT_NE(pTuplet, nullptr);
        EXPECT_EQ(pTuplet->GetActualCount(), 3);
        EXPECT_EQ(pTuplet->GetNormalCount(), 2);
        EXPECT_EQ(pTuplet->GetVoice(), 0);
    }
    // Again, directly: every match starts inside a tuplet of the voice and
    // is passed over, one character at a time.
    search.transaction = nullptr;
    pPart->ApplyTupletPattern(search);
    EXPECT_EQ(CountTuplets(pStaff), 2);
    // One undo is enough: the first call made both tuplets in one transaction, and the second call
    // made none.
    ASSERT_TRUE(doc.History().Undo());
    EXPECT_EQ(CountTuplets(pStaff), 0);
}

TEST(TupletPatternTest, TheBeamTestDecidesWhichRunsQualify)
{
    struct Case
    {
        int mode;
        int tuplets;
    };
    // Run one (stems 0-2) is one beam exactly; run two (3-5) lies in a beam
    // over stems 3-6.
    const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 0}, {7, 2}};
    // Modes 0 and 1 accept one of the two runs and mode 2 accepts both. Mode 3 wants unbeamed
    // stems and finds none here. Mode 7 gives the same count as mode 2.
    for (const Case& c : cases) {
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 1, 1);
        CStaff* pStaff = pPart->GetManager()->GetStaff(0);
        measuretext::Built built = measuretext::BuildMeasure(
            pStaff->GetMeasure(0), "v0:e@1000 v0:e@5000 v0:e@9000 v0:e@13000 v0:e@17000 v0:e@21000 v0:q@26000",
            doc.Counter());
        auto stem = [&](int i) { return static_cast<measuretext::TestStem*>(built.chunks[static_cast<std::size_t>(i)]); };
        // Both beams are declared after the document and so are destroyed before it at the end of
        // each case.
        measuretext::TestBeam first(++doc.Counter());
        measuretext::TestBeam second(++doc.Counter());
        first.Join({stem(0), stem(1), stem(2)});
        // Stem 6 is the quarter. Taking it in makes this beam one stem longer than the run of
        // three, which is what sets the second run apart from the first.
        second.Join({stem(3), stem(4), stem(5), stem(6)});
        TupletPatternSearch search;
        for (int i = 0; i < 3; ++i)
            AppendRhythmCodeFor(search.pattern, false, 5, 0);
        search.mode = c.mode;
        search.text = "3";
        // The staff form this time, without a transaction; the test above goes through the part.
        pStaff->ApplyTupletPattern(search);
        EXPECT_EQ(CountTuplets(pStaff), c.tuplets) << "mode " << c.mode;
    }
}

} // namespace measurepasses_test

// --- beaming like a model measure -----------------------------------------------------------------

namespace measurepasses_test {

// Real stems of the kinds (5 an eighth, 4 a quarter) one after the other.
std::vector<CStemChunk*> AddStems(CMeasure* pMeasure, UINT& counter, const std::vector<int>& kinds)
{
    // Stems stand at 1000 + 4000 * i, so four of them lie at 1000, 5000, 9000 and 13000. Measures
    // filled this way have their stems at equal positions, which lets the beam span of one be laid
    // over the other.
    std::vector<CStemChunk*> stems;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        CVerticalEventChunk* pEvent =
            InsertVerticalEvent(nullptr, pMeasure, static_cast<std::int32_t>(1000 + 4000 * i));
        auto* pStem = new CStemChunk(++counter, kinds[i], 0);
        // The voice is set before the stem joins its event, so it enters as voice 0.
        pStem->SetVoice(0);
        EXPECT_TRUE(pStem->SetVerticalEvent(pEvent));
        stems.push_back(pStem);
    }
    // Run once, after all the stems are in place.
    pMeasure->UpdateLayout(false);
    return stems;
}

// The model's beam covers all four positions. In 5 5 4 5 the first two eighths form a run and are
// beamed, and the last one is alone after the quarter. In 5 4 5 5 nothing is beamed: the first
// eighth is alone, and the pair after the quarter is expected to stay unbeamed too.
TEST(MeasureBeamLikeTest, RunsOfUnbeamedEighthsInTheModelsBeamSpanAreBeamed)
{
    struct Case
    {
        const char* name;
        std::vector<int> kinds;
        std::vector<bool> beamed;
    };
    const Case cases[] = {
        {"two eighths before a quarter", {5, 5, 4, 5}, {true, true, false, false}},
        {"a quarter splits the run", {5, 4, 5, 5}, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 1, 2);
        CStaff* pStaff = pPart->GetManager()->GetStaff(0);
        std::vector<CStemChunk*> model = AddStems(pStaff->GetMeasure(0), doc.Counter(), {5, 5, 5, 5});
        // The model's beam has to be complete before BeamLike reads it, so its members are added
        // before the second measure is filled.
        CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, pStaff);
        ASSERT_NE(pBeam, nullptr);
        for (CStemChunk* pStem : model)
            pBeam->AddMember(nullptr, pStem);
        std::vector<CStemChunk*> stems = AddStems(pStaff->GetMeasure(1), doc.Counter(), c.kinds);
        pStaff->GetMeasure(1)->BeamLike(nullptr, pStaff->GetMeasure(0));
        for (std::size_t i = 0; i < stems.size(); ++i)
            EXPECT_EQ(stems[i]->GetBeam() != nullptr, c.beamed[i]) << c.name << " stem " << i;
        // Having a beam is not enough: the two stems must share the same one.
        if (c.beamed[0])
            EXPECT_EQ(stems[0]->GetBeam(), stems[1]->GetBeam()) << c.name;
    }
}

} // namespace measurepasses_test
