// Chord-stem edits: the palette answers, deleting marks and whole chords
// with undo, the stem a voice slot is made to hold, splitting a chord into
// two voices, moving a chord, tremolo partners, head shapes and pasting.
#include "Score/Chunks/StemNoteSupport.h"

#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/NoteEdits.h"
#include "Score/Chunks/OttavaChunk.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/StemEdits.h"
#include "Score/Chunks/SlurChunk.h"
#include "Score/Chunks/StemMarks.h"
#include "Score/Chunks/TrillChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PasteAssociations.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace bv;
using namespace chunktest;
using namespace stemtest;

namespace {

// Only the value field is filled in, because that is what tells the marks areas apart here. The
// tests pass the address of the result, and a null pointer in its place stands for a click on the
// chord as a whole.
ChunkHitRect Area(int nFlags)
{
    ChunkHitRect rect;
    rect.value = nFlags;
    return rect;
}

// The positions keep the order of GetNotes, so comparing the result with a literal list checks the
// order of the notes as well as which notes are present.
std::vector<std::uint32_t> Positions(const CStemChunk* pStem)
{
    std::vector<std::uint32_t> positions;
    for (const CNoteChunk* pNote : pStem->GetNotes())
        positions.push_back(pNote->GetPosition());
    return positions;
}

// Reads the whole set of marks, overwrites the listed bytes and writes the set back, so a byte
// that is not listed keeps its earlier value. Each pair is index and value. The index goes through
// size_t, so it must not be negative, and the value has to fit a signed byte, -128 to 127.
void SetBytes(CStemChunk* pStem, const std::vector<std::pair<int, int>>& bytes)
{
    StemMarks marks = pStem->GetMarks();
    for (const auto& [index, value] : bytes)
        marks.bytes[static_cast<std::size_t>(index)] = static_cast<std::int8_t>(value);
    pStem->SetMarks(marks);
}

using StemEditTest = StemScore;

// --- palette answers ------------------------------------------------------------------------------

TEST_F(StemEditTest, ToolGettersAnswerThePartOfTheChordThatWasClicked)
{
    // Both areas are declared ahead of the table because its rows store their addresses, which
    // must stay valid while the loop runs.
    const ChunkHitRect above = Area(kHitMarksAbove);
    const ChunkHitRect below = Area(kHitMarksBelow);
    struct Case
    {
        const char* what;
        int dots;
        std::vector<std::pair<int, int>> bytes;
        int fermata;
        const ChunkHitRect* rect;
        int dotTool, kindTool;
    };
    // The sign of a mark byte picks its side: with the area above, byte 0 at -1 answers staccato,
    // while byte 0 at 1 answers nothing. Byte 9 differs, as its value 2 counts as above. For the
    // fermata -1 is above and 1 below. A nonzero byte 5 or 6 also silences the dot tool, so one
    // dot with a mordent answers 0 where one dot alone answers the augmentation dot.
    const Case cases[] = {
        {"one dot and a mordent", 1, {{5, 1}}, 0, nullptr, 0, 16403},
        {"one dot and an inverted mordent", 1, {{6, -1}}, 0, nullptr, 0, 16403},
        {"one dot", 1, {}, 0, nullptr, kToolAugmentationDot, 16403},
        {"two dots", 2, {}, 0, nullptr, kToolDoubleAugmentationDot, 16403},
        {"three dots", 3, {}, 0, nullptr, kToolAugmentationDot, 16403},
        {"marks area above: the staccato comes first", 1, {{0, -1}, {1, -1}}, 0, &above, 0, kToolStaccato},
        {"above: bowing before the fermata", 0, {{8, -2}}, -1, &above, 0, kToolUpBow},
        {"above: a fermata hides the sforzando", 0, {{9, 2}}, -1, &above, 0, kToolFermata},
        {"above: sforzando", 0, {{9, 2}}, 0, &above, 0, kToolSforzando},
        {"above: nothing", 0, {{0, 1}}, 0, &above, 0, 0},
        {"below: the mordent below", 1, {{5, 1}, {1, -1}}, 0, &below, 0, kToolMordent},
        {"below: fermata below", 1, {{9, 1}}, 1, &below, kToolAugmentationDot, kToolFermata},
    };
    std::int32_t nAt = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a fresh chord, so no dots, fermata or marks leak from one row into the
        // next. The twelve rows take 500, 1500 and so on up to 11500, which leaves 9000 free for
        // the eighth further down.
        CStemChunk* pStem = Chord(nAt, {Own(4)});
        nAt += 1000;
        pStem->SetDots(nullptr, c.dots, false);
        pStem->SetFermata(c.fermata);
        SetBytes(pStem, c.bytes);
        EXPECT_EQ(pStem->GetDotTool(c.rect), c.dotTool);
        EXPECT_EQ(pStem->GetKindTool(c.rect), c.kindTool);
    }
    // Duration tools by kind; grace tools by the event's grace kind.
    CStemChunk* pEighth = Chord(9000, {Own(4)}, 5);
    // The answer follows the duration kind: the chords in the table gave 16403, and kind 5 gives
    // the next number.
    EXPECT_EQ(pEighth->GetKindTool(nullptr), 16404);
    // The grace kind is set on the event, not on the stem, so the stem has to ask its event for
    // the answer. A click in a marks area answers 0 even for a grace chord.
    pEighth->GetVerticalEvent()->SetGraceKind(2);
    EXPECT_EQ(pEighth->GetGraceTool(nullptr), kStemToolAppoggiatura);
    EXPECT_EQ(pEighth->GetGraceTool(&above), 0);
    EXPECT_EQ(pEighth->GetHeadTool(nullptr), kNoteToolHeadShapeFirst);
}

// The tool names the side on which the beam continues: the first chord answers the right beam, the
// last the left one, and a chord between them the middle one. A chord without a beam answers 0,
// and so does a click in a marks area even when the chord is beamed.
TEST_F(StemEditTest, BeamToolNamesThePlaceInTheBeam)
{
    CStemChunk* pFirst = Chord(1000, {Own(4)}, 5);
    CStemChunk* pMiddle = Chord(2000, {Own(4)}, 5);
    CStemChunk* pLast = Chord(3000, {Own(4)}, 5);
    EXPECT_EQ(pFirst->GetBeamTool(nullptr), 0);
    TestBeam beam(NewId());
    beam.Add(pFirst);
    beam.Add(pMiddle);
    beam.Add(pLast);
    EXPECT_EQ(pFirst->GetBeamTool(nullptr), kStemToolRightBeam);
    EXPECT_EQ(pMiddle->GetBeamTool(nullptr), kStemToolMiddleBeam);
    EXPECT_EQ(pLast->GetBeamTool(nullptr), kStemToolLeftBeam);
    const ChunkHitRect above = Area(kHitMarksAbove);
    EXPECT_EQ(pMiddle->GetBeamTool(&above), 0);
}

TEST_F(StemEditTest, CanApplyToolByModeAndByWhatTheChordHolds)
{
    CStemChunk* pStem = Chord(1000, {Own(4)});
    // The dots are filled to the limit so that inserting one more has to be refused, while
    // deleting one is still possible. Bytes 0 and 9 give the delete rows a staccato and a
    // sforzando to find.
    pStem->SetDots(nullptr, kMaxDots, false);
    SetBytes(pStem, {{0, 1}, {9, 1}});
    struct Case
    {
        std::uint32_t flags;
        int tool;
        bool expected;
    };
    // Insert mode judges the tool and the room left on the chord, whereas delete mode asks whether
    // the chord holds the mark: staccato passes and tenuto does not. Select and change-voice modes
    // do not look at the tool number, so 16999 passes there although insert refuses it.
    const Case cases[] = {
        {kToolModeInsert, 16400, true},
        {kToolModeInsert, kToolAugmentationDot, false}, // six dots already
        {kToolModeInsert, kToolTurn, true},
        {kToolModeInsert, 16498, true},
        {kToolModeInsert, 16999, false},
        {kToolModeInsert | kToolModeHiddenShown, 0, true},
        {kToolModeInsert, kStemToolTwoNoteTremoloFirst, false},
        {kToolModeDelete, 0, true},
        {kToolModeDelete, kToolStaccato, true},
        {kToolModeDelete, kToolTenuto, false},
        {kToolModeDelete, kToolSforzando, true},
        {kToolModeDelete, kToolDownBow, false},
        {kToolModeDelete, kToolFermata, false},
        {kToolModeDelete, kToolAugmentationDot, true},
        {kToolModeDelete, kStemToolMultipleTie, false},
        {kToolModeSelect, 16999, true},
        {kToolModeChangeVoice, 16999, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pStem->CanApplyTool(nullptr, c.flags, c.tool, false), c.expected) << c.flags << " " << c.tool;
    // With the last argument true the answer is yes even without any mode flag and with a tool
    // number that insert mode refuses.
    EXPECT_TRUE(pStem->CanApplyTool(nullptr, 0, 16999, true));
    // A partner of the same value makes the two-note tremolo possible.
    Chord(2000, {Own(6)});
    // The new neighbour has no dots while this chord has the maximum, so the two are not of equal
    // value and the tremolo stays refused. The undotted pair below shows the accepted case.
    EXPECT_TRUE(pStem->CanApplyTool(nullptr, kToolModeInsert, kStemToolTwoNoteTremoloFirst, false) == false)
        << "the dots differ";
    CStemChunk* pPlain = Chord(3000, {Own(4)});
    Chord(4000, {Own(6)});
    EXPECT_TRUE(pPlain->CanApplyTool(nullptr, kToolModeInsert, kStemToolTwoNoteTremoloLast, false));
}

// --- deleting -------------------------------------------------------------------------------------

TEST_F(StemEditTest, DeletingInAMarksAreaRemovesOnlyTheMarksOfThatSide)
{
    CStemChunk* pStem = Chord(1000, {Own(4)});
    // Bytes 9 and 8 hold marks above and byte 0 one below. Bytes 7 and 10 belong to neither side,
    // so both deletions must leave them alone.
    SetBytes(pStem, {{9, 2}, {8, -1}, {0, 1}, {7, 2}, {10, 60}});
    // Taken before the fermata is set, which does no harm: the fermata is not part of the mark
    // bytes and is checked on its own through GetFermataValue.
    const StemMarks start = pStem->GetMarks();
    pStem->SetFermata(-1);
    EditTransaction& t = T();
    const ChunkHitRect above = Area(kHitMarksAbove);
    // No Begin or End surrounds the call, so DeleteAt has to open and name its own undo group. The
    // marks and the fermata must share that group, since a single Undo is expected to bring both
    // back.
    EXPECT_TRUE(pStem->DeleteAt(&t, &above));
    ASSERT_EQ(History().Count(), 1);
    EXPECT_EQ(History().GetGroup(0)->GetNameId(), kUndoDeleteArticulation);
    // The group may hold other operations, such as one for the fermata, so the loop searches all
    // of it and only requires that an articulation change is among them.
    const COpStemArticulationChg* pRecorded = nullptr;
    for (int i = 0; i < History().GetGroup(0)->GetCount(); ++i) {
        if (auto* p = dynamic_cast<COpStemArticulationChg*>(History().GetGroup(0)->GetAt(i)))
            pRecorded = p;
    }
    EXPECT_NE(pRecorded, nullptr);
    StemMarks expected = start;
    expected.bytes[9] = 0;
    expected.bytes[8] = 0;
    EXPECT_EQ(pStem->GetMarks().bytes, expected.bytes) << "staccato below, tremolo and percentages stay";
    EXPECT_EQ(pStem->GetFermataValue(), 0);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pStem->GetMarks().bytes, start.bytes);
    EXPECT_EQ(pStem->GetFermataValue(), -1);

    const ChunkHitRect below = Area(kHitMarksBelow);
    // Starts from the state that Undo restored, so only byte 0 may change this time: 9, 8 and the
    // fermata at -1 are all above.
    EXPECT_TRUE(pStem->DeleteAt(&t, &below));
    expected = start;
    expected.bytes[0] = 0;
    EXPECT_EQ(pStem->GetMarks().bytes, expected.bytes);
    EXPECT_EQ(pStem->GetFermataValue(), -1) << "a fermata above stays";
}

TEST_F(StemEditTest, DeletingAChordAndUndoingRestoresEveryValue)
{
    CStemChunk* pStem = Chord(1000, {Own(2), Own(4)});
    CVerticalEventChunk* pEvent = pStem->GetVerticalEvent();
    // The id is noted before the deletion because the chord is looked up by id afterwards. Nothing
    // here relies on Undo handing back the same object, so pStem is not used again after Delete.
    const std::uint32_t nId = pStem->GetId();
    // These values are set without a transaction and leave nothing in the history, which holds one
    // group after the deletion. Undo can therefore get them back only from what the deletion
    // itself recorded. A new stem property that should survive undo belongs in this list and in
    // the checks below.
    SetBytes(pStem, {{0, -1}, {5, 1}, {10, 70}});
    pStem->ApplyHeight(-1500);
    pStem->SetDots(nullptr, 2, false);
    pStem->ChangeDisplayVoice(nullptr, 6);
    pStem->SetFermata(1);
    pStem->ChangeParameter(nullptr, kParamFermataTempo, 80);
    pStem->SetHidden(true);
    const StemMarks marks = pStem->GetMarks();

    EditTransaction& t = T();
    EXPECT_TRUE(pStem->Delete(&t));
    EXPECT_EQ(pEvent->FindChildById(nId), nullptr);
    ASSERT_EQ(History().Count(), 1);
    EXPECT_EQ(History().GetGroup(0)->GetNameId(), kUndoDeleteNote);

    ASSERT_TRUE(History().Undo());
    auto* pBack = dynamic_cast<CStemChunk*>(pEvent->FindChildById(nId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetMarks().bytes, marks.bytes);
    EXPECT_EQ(pBack->GetStemLength(), -1500);
    EXPECT_EQ(pBack->GetDots(), 2);
    EXPECT_EQ(pBack->GetDisplayVoice(), 6);
    EXPECT_EQ(pBack->GetFermataValue(), 1);
    EXPECT_EQ(pBack->GetFermataTempo(), 80);
    EXPECT_TRUE(pBack->IsHidden());
    EXPECT_EQ(Positions(pBack), (std::vector<std::uint32_t>{Own(2), Own(4)}));

    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(pEvent->FindChildById(nId), nullptr);
    // Without undo history the chord goes at once.
    CStemChunk* pOther = Chord(3000, {Own(4)});
    // The event and the id are fetched first, since the chord must not be touched once Delete has
    // run without a history to keep it.
    CVerticalEventChunk* pOtherEvent = pOther->GetVerticalEvent();
    const std::uint32_t nOtherId = pOther->GetId();
    EXPECT_TRUE(pOther->Delete(nullptr));
    EXPECT_EQ(pOtherEvent->FindChildById(nOtherId), nullptr);
}

// --- making stems, splitting chords ---------------------------------------------------------------

TEST_F(StemEditTest, EnsureStemKeepsAStemReplacesARestAndFindsAFreeSlot)
{
    CVerticalEventChunk* pEvent = Event(0, 0, 1000);
    CStemChunk* pStem = Stem(pEvent, 4, 0);
    InsertRest(nullptr, pEvent, 1, 4);
    EditTransaction& t = T();
    t.Begin(0);
    // Slot 0 already holds a stem, so that same stem comes back although another duration kind, 6
    // instead of 4, is asked for.
    EXPECT_EQ(EnsureStem(&t, pEvent, 0, 6), pStem);
    CStemChunk* pInRestSlot = EnsureStem(&t, pEvent, 1, 5);
    // A slot of -1 means the first free one. Slot 0 has the old stem and slot 1 the stem that
    // replaced the rest, so the new stem lands in slot 2.
    CStemChunk* pFree = EnsureStem(&t, pEvent, -1, 3);
    t.End();
    ASSERT_NE(pInRestSlot, nullptr);
    EXPECT_EQ(pEvent->GetVoiceChunk(1), pInRestSlot);
    EXPECT_EQ(pInRestSlot->GetDurationKind(), 5);
    ASSERT_NE(pFree, nullptr);
    EXPECT_EQ(pEvent->GetVoiceChunk(2), pFree);
    // Both new stems were made inside one Begin and End pair, so one Undo puts the rest back in
    // slot 1 and empties slot 2 again.
    ASSERT_TRUE(History().Undo());
    EXPECT_NE(dynamic_cast<CRestChunk*>(pEvent->GetVoiceChunk(1)), nullptr);
    EXPECT_EQ(pEvent->GetVoiceChunk(2), nullptr);
}

// The four notes at steps 0, 2, 4 and 6 are halved: 0 and 2 go to a new stem in slot 1, while 4
// and 6 stay on the old one. The new stem points down, the old one up, and the new one takes over
// the duration kind and the dots.
TEST_F(StemEditTest, SplitChordMovesTheLowerHalfToANewFlippedStem)
{
    CVerticalEventChunk* pEvent = Event(0, 0, 1000);
    CStemChunk* pStem = Stem(pEvent, 4, 0);
    for (int n : {0, 2, 4, 6})
        Note(pStem, Own(n));
    pStem->SetDots(nullptr, 1, false);
    // A negative height makes the stem point down. Starting that way means the split has to turn
    // the remaining stem upwards, and Undo has to turn it back.
    pStem->ApplyHeight(-CStemChunk::kDefaultStemLength);
    EditTransaction& t = T();
    t.Begin(0);
    pStem->SplitChord(&t);
    t.End();
    auto* pLower = dynamic_cast<CStemChunk*>(pEvent->GetVoiceChunk(1));
    ASSERT_NE(pLower, nullptr);
    EXPECT_EQ(Positions(pLower), (std::vector<std::uint32_t>{Own(0), Own(2)}));
    EXPECT_EQ(Positions(pStem), (std::vector<std::uint32_t>{Own(4), Own(6)}));
    EXPECT_TRUE(pLower->IsStemDown());
    EXPECT_FALSE(pStem->IsStemDown());
    EXPECT_EQ(pLower->GetDots(), 1);
    EXPECT_EQ(pLower->GetDurationKind(), 4);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pEvent->GetVoiceChunk(1), nullptr);
    EXPECT_EQ(Positions(pStem), (std::vector<std::uint32_t>{Own(0), Own(2), Own(4), Own(6)}));
    EXPECT_TRUE(pStem->IsStemDown());

    // Odd counts and full events are left alone.
    CStemChunk* pOdd = Chord(3000, {Own(0), Own(2), Own(4)});
    // Three notes cannot be halved evenly, so the event still counts one voice afterwards.
    pOdd->SplitChord(nullptr);
    EXPECT_EQ(pOdd->GetVerticalEvent()->CountVoices(false), 1);
    CVerticalEventChunk* pFull = Event(0, 0, 5000);
    CStemChunk* pCrowded = Stem(pFull, 4, 0);
    Note(pCrowded, Own(0));
    Note(pCrowded, Own(2));
    // Fills slots 1 to 3 beside the chord in slot 0. Its two notes could be split, but no slot is
    // left for the second stem, so both must stay where they are.
    for (int v = 1; v < 4; ++v)
        Stem(pFull, 4, v);
    pCrowded->SplitChord(nullptr);
    EXPECT_EQ(pCrowded->GetNoteCount(), 2);
}

// --- moving ---------------------------------------------------------------------------------------

TEST_F(StemEditTest, MoveVerticallyMovesEveryNoteAndFlipsWhenTheTopCrossesTheMiddle)
{
    CStemChunk* pStem = Chord(1000, {Own(0), Own(2)});
    ASSERT_FALSE(pStem->IsStemDown());
    EditTransaction& t = T();
    t.Begin(0);
    // The top note goes from step 2 to step 6. The stem turns down from step 4 on, so the middle
    // is crossed and the display voice becomes the voice plus 1.
    pStem->MoveVertically(&t, 4, 0);
    t.End();
    EXPECT_EQ(Positions(pStem), (std::vector<std::uint32_t>{Own(4), Own(6)}));
    EXPECT_TRUE(pStem->IsStemDown());
    EXPECT_EQ(pStem->GetDisplayVoice(), pStem->GetVoice() + 1);
    // To the staff below, keeping the steps.
    t.Begin(0);
    // The steps stay 4 and 6 but now lie on the staff below, which is under the middle of the
    // chord's own staff. The stem turns up again and the display voice becomes the voice plus 5.
    pStem->MoveVertically(&t, 0, 1);
    t.End();
    EXPECT_EQ(Positions(pStem), (std::vector<std::uint32_t>{Below(4), Below(6)}));
    EXPECT_FALSE(pStem->IsStemDown());
    EXPECT_EQ(pStem->GetDisplayVoice(), pStem->GetVoice() + 1 + 4);
    // Each move was its own group, so two Undo calls are needed to get back to the starting notes
    // and stem direction.
    ASSERT_TRUE(History().Undo());
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Positions(pStem), (std::vector<std::uint32_t>{Own(0), Own(2)}));
    EXPECT_FALSE(pStem->IsStemDown());
}

// The method judges by the two positions it is given, not by the notes, which stay at step 2
// throughout. Going from 2 to 3 stays on one side and changes nothing, 3 to 4 crosses and turns
// the stem down, and coming from the staff above to step 3 crosses back and turns it up.
TEST_F(StemEditTest, UpdateVoiceForPositionActsOnlyWhenTheMiddleIsCrossed)
{
    CStemChunk* pStem = Chord(1000, {Own(2)});
    pStem->UpdateVoiceForPosition(nullptr, Own(2), Own(3));
    EXPECT_FALSE(pStem->IsStemDown());
    pStem->UpdateVoiceForPosition(nullptr, Own(3), Own(4));
    EXPECT_TRUE(pStem->IsStemDown());
    EXPECT_EQ(pStem->GetDisplayVoice(), pStem->GetVoice() + 1);
    pStem->UpdateVoiceForPosition(nullptr, Above(0), Own(3));
    EXPECT_FALSE(pStem->IsStemDown());
    EXPECT_EQ(pStem->GetDisplayVoice(), pStem->GetVoice() + 5);
}

// A partner needs the same duration kind, the same dots and an event that is not a grace event.
// For eighths a beam also rules the pair out, while the same eighths without a beam are accepted.
TEST_F(StemEditTest, TremoloCandidateNeedsTheSameValueAndNoBeamOnShortNotes)
{
    struct Case
    {
        const char* what;
        int kind, otherKind, dots, otherDots;
        bool beamed, grace;
        bool found;
    };
    const Case cases[] = {
        {"two quarters", 4, 4, 0, 0, false, false, true},
        {"kinds differ", 4, 3, 0, 0, false, false, false},
        {"dots differ", 4, 4, 1, 0, false, false, false},
        {"beamed eighths", 5, 5, 0, 0, true, false, false},
        {"unbeamed eighths", 5, 5, 0, 0, false, false, true},
        {"grace partner", 4, 4, 0, 0, false, true, false},
    };
    int nBar = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps the pairs apart: the first argument runs through 0, 1, 2, and after three rows the
        // positions move on by 4000. The fourth row thus returns to 0 but stands at 5000 and 7000,
        // clear of the first row's 1000 and 3000.
        CVerticalEventChunk* pA = Event(nBar % 3, 1, 1000 + 4000 * (nBar / 3));
        CVerticalEventChunk* pB = Event(nBar % 3, 1, 3000 + 4000 * (nBar / 3));
        ++nBar;
        CStemChunk* pFirst = Stem(pA, c.kind, 0);
        CStemChunk* pSecond = Stem(pB, c.otherKind, 0);
        pFirst->SetDots(nullptr, c.dots, false);
        pSecond->SetDots(nullptr, c.otherDots, false);
        if (c.grace)
            pB->SetGraceKind(1);
        TestBeam beam(NewId());
        if (c.beamed) {
            beam.Add(pFirst);
            beam.Add(pSecond);
        }
        // Compares with the exact partner, so finding a chord that belongs to another row would
        // fail as well.
        EXPECT_EQ(pFirst->FindTremoloCandidate(), c.found ? pSecond : nullptr);
    }
}

TEST_F(StemEditTest, HeadShapeGoesToEveryNoteOrToTheMatchingOnes)
{
    CStemChunk* pStem = Chord(1000, {Own(2), Own(4)});
    CStemChunk* pOther = Chord(1000, {Own(4)});
    pStem->ChangeHeadShape(nullptr, nullptr, 3);
    for (const CNoteChunk* pNote : pStem->GetNotes())
        EXPECT_EQ(pNote->GetHeadShape(), 3);
    // With a note as the pattern, only notes at its position change. The pattern sits at step 4,
    // so the note at index 1 takes shape 5 and the one at step 2 keeps 3.
    pStem->ChangeHeadShape(nullptr, pOther->GetFirstNote(), 5);
    EXPECT_EQ(pStem->GetNoteAt(0)->GetHeadShape(), 3);
    EXPECT_EQ(pStem->GetNoteAt(1)->GetHeadShape(), 5);
    // The dot makes the pattern's stem differ from the chord's, so the next call matches no note
    // although the position is still the same.
    pOther->SetDots(nullptr, 1, false);
    pStem->ChangeHeadShape(nullptr, pOther->GetFirstNote(), 1);
    EXPECT_EQ(pStem->GetNoteAt(1)->GetHeadShape(), 5) << "stems of other dots do not match";
}

// --- pasting --------------------------------------------------------------------------------------

TEST_F(StemEditTest, APastedChordTakesItsValuesButNotItsBeam)
{
    CStemChunk* pSource = Chord(1000, {Own(2), Own(5)}, 5);
    pSource->GetNoteAt(1)->SetParam(kNoteParamAccidental, kAccidentalSharp);
    pSource->GetNoteAt(0)->SetParam(kNoteParamHeadShape, 2);
    SetBytes(pSource, {{1, 1}, {13, 32}});
    pSource->ApplyHeight(-1600);
    pSource->SetDots(nullptr, 1, false);
    pSource->SetFermata(-1);
    pSource->ChangeParameter(nullptr, kParamFermataTempo, 70);
    pSource->ChangeDisplayVoice(nullptr, 3);
    // Set to 0 so that the copy's value of 1 shows the half-beam side was not carried over, just
    // as the beam itself is not.
    pSource->ChangeParameter(nullptr, kParamHalfBeamSide, 0);
    TestBeam beam(NewId());
    beam.Add(pSource);

    CVerticalEventChunk* pTarget = Event(1, 0, 2000);
    CPasteAssociationsMap map;
    EditTransaction& t = T();
    t.Begin(0);
    // Slot 2 is asked for while the event is still empty, so the copy must land in the named slot
    // and not in the first free one. The map is filled along the way with the source ids of the
    // chord and of its notes, each leading to its copy.
    pSource->PasteIntoEvent(pTarget, 2, &t, map);
    t.End();
    auto* pCopy = dynamic_cast<CStemChunk*>(pTarget->GetVoiceChunk(2));
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(map.Find(pSource->GetId()), pCopy);
    EXPECT_EQ(pCopy->GetDurationKind(), 5);
    EXPECT_EQ(pCopy->GetStemLength(), -1600);
    EXPECT_EQ(pCopy->GetDots(), 1);
    EXPECT_EQ(pCopy->GetFermataValue(), -1);
    EXPECT_EQ(pCopy->GetFermataTempo(), 70);
    EXPECT_EQ(pCopy->GetDisplayVoice(), 3);
    EXPECT_EQ(pCopy->GetMarks().bytes, pSource->GetMarks().bytes);
    EXPECT_EQ(pCopy->GetHalfBeamSide(), 1);
    EXPECT_EQ(pCopy->GetBeam(), nullptr);
    EXPECT_EQ(Positions(pCopy), Positions(pSource));
    EXPECT_EQ(pCopy->GetNoteAt(1)->GetAccidental(), kAccidentalSharp);
    EXPECT_EQ(pCopy->GetNoteAt(0)->GetHeadShape(), 2);
    EXPECT_EQ(map.Find(pSource->GetNoteAt(0)->GetId()), pCopy->GetNoteAt(0));
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pTarget->GetVoiceChunk(2), nullptr);
}

// --- long-element anchors -------------------------------------------------------------------------

// The anchors of the chord's slurs, hairpins, ottavas and trills follow it
// as the tuplets' do; only a trill of one member lets its anchors follow.
TEST_F(StemEditTest, TheAnchorsOfTheChordsLongElementsFollowIt)
{
    using Maker = std::function<CLongChunkData*(EditTransaction*, CMeasure*, std::int32_t, CMeasure*, std::int32_t)>;
    // The makers hide the extra arguments that hairpins and ottavas need, and the pointer to
    // member picks the chord's list for the kind, so one loop body serves all four.
    struct Kind
    {
        const char* name;
        Maker make;
        const std::vector<CLongChunkData*>& (CStemChunk::*list)() const;
        bool bOneMemberMoves;
    };
    const Kind kinds[] = {
        {"slur", [](auto* t, auto* b, auto nb, auto* e, auto ne) { return CreateSlur(t, b, nb, e, ne); },
         &CStemChunk::GetSlurs, false},
        {"hairpin", [](auto* t, auto* b, auto nb, auto* e, auto ne) { return InsertHairpin(t, b, nb, e, ne, 1); },
         &CStemChunk::GetDynamics, false},
        {"ottava",
         [](auto* t, auto* b, auto nb, auto* e, auto ne) { return InsertOttava(t, kOttavaAlta, b, nb, e, ne); },
         &CStemChunk::GetOttavas, false},
        {"trill", [](auto* t, auto* b, auto nb, auto* e, auto ne) { return InsertTrill(t, b, nb, e, ne); },
         &CStemChunk::GetTrills, true},
    };
    EditTransaction plain(m_doc.Document(), nullptr, &m_doc.Counter());
    std::int32_t nBase = 0;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        CStemChunk* pA = Chord(nBase + 1000, {Own(4)});
        CStemChunk* pB = Chord(nBase + 4000, {Own(4)});
        // The range from 500 to 6000 takes in the chords at 1000 and 4000, so A is the first
        // member and B the last. Only B may move the end anchor and only A the begin anchor.
        CLongChunkData* pTwo = kind.make(&plain, Measure(0), nBase + 500, Measure(0), nBase + 6000);
        ASSERT_NE(pTwo, nullptr);
        ASSERT_EQ(pTwo->GetMembers(), (std::vector<CChunk*>{pA, pB}));
        ASSERT_EQ((pB->*kind.list)().size(), 1u);
        CLongChunkEnd* pEnd = pTwo->GetEndAnchor();
        CLongChunkEnd* pBegin = pTwo->GetBeginAnchor();
        const std::int32_t nEnd = pEnd->GetPosition();
        const std::int32_t nBegin = pBegin->GetPosition();

        // Only the ends of the elements the chord ends: A is not the last
        // member.
        pA->MoveLongEnds(nullptr, nEnd + 300, true, false);
        EXPECT_EQ(pEnd->GetPosition(), nEnd);
        // An end in another measure moves only when any measure will do.
        pEnd->ChangeMeasure(nullptr, Measure(1));
        pB->MoveLongEnds(nullptr, nEnd, false, false);
        EXPECT_EQ(pEnd->GetMeasure(), Measure(1));
        pB->MoveLongEnds(nullptr, nEnd, true, false);
        EXPECT_EQ(pEnd->GetMeasure(), Measure(0));
        EXPECT_EQ(pEnd->GetPosition(), nEnd);
        // Extending only: an end at or beyond the position stays.
        pB->MoveLongEnds(nullptr, nEnd - 100, false, true);
        EXPECT_EQ(pEnd->GetPosition(), nEnd);
        pB->MoveLongEnds(nullptr, nEnd - 100, false, false);
        EXPECT_EQ(pEnd->GetPosition(), nEnd - 100);
        // The mirror image for the begin anchor, where inward means a later position: 100 further
        // on is refused when only extending and accepted otherwise.
        pA->MoveLongStarts(nullptr, nBegin + 100, false, true);
        EXPECT_EQ(pBegin->GetPosition(), nBegin);
        pA->MoveLongStarts(nullptr, nBegin + 100, false, false);
        EXPECT_EQ(pBegin->GetPosition(), nBegin + 100);

        // One member: only a trill lets its anchors follow inwards.
        CStemChunk* pC = Chord(nBase + 7000, {Own(4)});
        CLongChunkData* pOne = kind.make(&plain, Measure(0), nBase + 6500, Measure(0), nBase + 7500);
        ASSERT_NE(pOne, nullptr);
        ASSERT_EQ(pOne->GetMembers(), (std::vector<CChunk*>{pC}));
        const std::int32_t nOneEnd = pOne->GetEndAnchor()->GetPosition();
        // Moving the end by a single unit inwards is enough to tell the kinds apart: the trill's
        // end follows, while the slur, hairpin and ottava keep theirs.
        pC->MoveLongEnds(nullptr, nOneEnd - 1, false, false);
        EXPECT_EQ(pOne->GetEndAnchor()->GetPosition(), kind.bOneMemberMoves ? nOneEnd - 1 : nOneEnd);
        const std::int32_t nOneBegin = pOne->GetBeginAnchor()->GetPosition();
        pC->MoveLongStarts(nullptr, nOneBegin + 1, false, false);
        EXPECT_EQ(pOne->GetBeginAnchor()->GetPosition(), kind.bOneMemberMoves ? nOneBegin + 1 : nOneBegin);
        // Steps past the last element, which ends at 7500 from the base, so the next kind starts
        // on empty ground and the check for exactly one list entry holds.
        nBase += 8000;
    }
}

} // namespace
