// Long pedal lines: the events of the steps by their place in the line,
// membership changes, pieces, the record, delete and undo, visiting steps
// and the palette answers.
#include "Score/Chunks/ChunkTestSupport.h"

#include "Score/Chunks/LongPedalChunk.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

using namespace bv;
using namespace chunktest;

namespace {

// Puts long pedal lines through insertion, layout, record reading and writing, deletion, undo,
// pasting and handle drags. A line keeps its steps in score order and has one piece for each bar
// it crosses; the steps carry the controller events and the pieces carry the geometry. What a step
// sends follows from its place in the line, so several tests change the membership and then read
// the same step pointers again. The helpers flatten a step's events into vectors, which are
// compared with the tables for a press, a change and a release.
class LongPedalTest : public ChunkScore
{
protected:
    CStaff* Staff(int n) const { return m_pPart->GetManager()->GetStaff(n); }
    // Inserts without a transaction, for tests that do not need the insertion itself in the undo
    // history.
    CLongPedalChunkData* Line(int nKind, int nStartBar, std::int32_t nStart, int nEndBar, std::int32_t nEnd)
    {
        return InsertLongPedal(nullptr, nKind, Measure(nStartBar), nStart, Measure(nEndBar), nEnd);
    }
    // Keeps the order of the events, so one vector comparison checks their number, their voices
    // and their sequence together.
    static std::vector<int> Voices(const CControlChangeSource& source)
    {
        std::vector<int> voices;
        for (int i = 0; i < source.GetEventCount(); ++i)
            voices.push_back(source.GetEventVoice(i));
        return voices;
    }
    // Also expects controller 64, the MIDI sustain pedal, on each event. A mismatch is reported
    // without stopping the loop, so the returned vector is still complete.
    static std::vector<int> Values(const CControlChangeSource& source)
    {
        std::vector<int> values;
        for (int i = 0; i < source.GetEventCount(); ++i) {
            EXPECT_EQ(source.GetController(i), 64);
            values.push_back(source.GetValue(i));
        }
        return values;
    }
};

// A press sends two events to each of voices 0 to 3, an up (0) and then a down (127). That makes 4
// x 2 = 8 events, the bare number other tests use to recognise a press.
const std::vector<int> kPressVoices = {0, 0, 1, 1, 2, 2, 3, 3};
const std::vector<int> kPressValues = {0, 127, 0, 127, 0, 127, 0, 127};
// A change sends 0, 0, 127 to each voice: 4 x 3 = 12 events.
const std::vector<int> kChangeVoices = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
const std::vector<int> kChangeValues = {0, 0, 127, 0, 0, 127, 0, 0, 127, 0, 0, 127};
// A release sends a single 0 to each voice, so 4 events mark a step as the last of its line.
const std::vector<int> kReleaseVoices = {0, 1, 2, 3};
const std::vector<int> kReleaseValues = {0, 0, 0, 0};

} // namespace

TEST_F(LongPedalTest, StepsDriveEventsByTheirPlaceInTheLine)
{
    CLongPedalChunkData* pLine = Line(kLongPedalKindBracket, 0, 4000, 1, 8000);
    ASSERT_NE(pLine, nullptr);
    // The two ends of a new line are steps themselves, so a line without any added step already
    // has a press and a release.
    ASSERT_EQ(pLine->GetSteps().size(), 2u);
    EXPECT_TRUE(pLine->IsComplete());
    CLongPedalStepChunk* pFirst = pLine->GetSteps()[0];
    CLongPedalStepChunk* pLast = pLine->GetSteps()[1];
    EXPECT_EQ(Voices(*pFirst), kPressVoices);
    EXPECT_EQ(Values(*pFirst), kPressValues);
    EXPECT_EQ(Voices(*pLast), kReleaseVoices);
    EXPECT_EQ(Values(*pLast), kReleaseValues);

    // Position 20000 in bar 0 lies after the first step at 4000 and before the last one in bar 1,
    // so the new step is neither first nor last and must send a change.
    CLongPedalStepChunk* pMiddle = InsertPedalStep(nullptr, Measure(0), 20000, pLine);
    ASSERT_NE(pMiddle, nullptr);
    EXPECT_EQ(Voices(*pMiddle), kChangeVoices);
    EXPECT_EQ(Values(*pMiddle), kChangeValues);

    // A step before the first becomes the press; the former first changes.
    CLongPedalStepChunk* pNewFirst = InsertPedalStep(nullptr, Measure(0), 1000, pLine);
    ASSERT_NE(pNewFirst, nullptr);
    // The steps are ordered by bar and position, not by insertion: 1000, 4000 and 20000 in bar 0,
    // then 8000 in bar 1.
    EXPECT_EQ(pLine->GetSteps(),
              (std::vector<CLongPedalStepChunk*>{pNewFirst, pFirst, pMiddle, pLast}));
    EXPECT_EQ(pNewFirst->GetEventCount(), 8);
    // The step object is the same as before; only its place moved from first to second, and its
    // events went from 8 to 12.
    EXPECT_EQ(Values(*pFirst), kChangeValues);

    // Deleting the last step makes the middle one the release.
    ASSERT_TRUE(pLast->Delete(nullptr));
    EXPECT_EQ(pLine->GetSteps().size(), 3u);
    // Three steps remain and the one at 20000 is now last, so its 12 change events shrink to the 4
    // of a release.
    EXPECT_EQ(Voices(*pMiddle), kReleaseVoices);
}

TEST_F(LongPedalTest, ALineOverThreeBarsHasThreePiecesAndDrawsItsNotches)
{
    CLongPedalChunkData* pLine = Line(kLongPedalKindBracket, 0, 8192, 2, 16384);
    ASSERT_NE(pLine, nullptr);
    // The added step stands in bar 1, which gives the middle piece a notch of its own and moves
    // the line's end from step index 1 to index 2.
    InsertPedalStep(nullptr, Measure(1), 16384, pLine);
    ASSERT_EQ(pLine->GetPieces().size(), 3u);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(pLine->GetPieces()[static_cast<std::size_t>(b)]->GetMeasure(), Measure(b));
    auto* pFirstPiece = static_cast<CLongPedalChunk*>(pLine->GetPieces()[0]);
    auto* pMiddlePiece = static_cast<CLongPedalChunk*>(pLine->GetPieces()[1]);
    auto* pLastPiece = static_cast<CLongPedalChunk*>(pLine->GetPieces()[2]);
    // Only the outer pieces are cut off at a step. The middle piece has neither end of the line in
    // its bar and therefore runs over the full width, from 0 to kBarWidth.
    EXPECT_EQ(pFirstPiece->GetStartX(), pLine->GetSteps()[0]->GetAbsoluteX());
    EXPECT_EQ(pMiddlePiece->GetStartX(), 0);
    EXPECT_EQ(pMiddlePiece->GetEndX(), kBarWidth);
    EXPECT_EQ(pLastPiece->GetEndX(), pLine->GetSteps()[2]->GetAbsoluteX());
    EXPECT_EQ(pMiddlePiece->GetPieceSteps().size(), 1u);
    // The raw spans say how much of the line lies before and after a piece. Nothing precedes the
    // first piece or follows the last, and what precedes the middle one is exactly the width of
    // the first.
    EXPECT_EQ(pFirstPiece->GetRawSpanBefore(), 0);
    EXPECT_EQ(pLastPiece->GetRawSpanAfter(), 0);
    EXPECT_EQ(pMiddlePiece->GetRawSpanBefore(), pFirstPiece->GetEndX() - pFirstPiece->GetStartX());

    EXPECT_EQ(pMiddlePiece->GetKindTool(nullptr), kToolLongPedalBracket);
    struct Case
    {
        std::uint32_t flags;
        int tool;
        bool force;
        bool bracket;
        bool wedge;
    };
    // The two kinds do not answer alike. In insert mode the bracket tool applies to a bracket
    // piece, but the wedge tool applies to neither, not even to a wedge piece. With no tool,
    // select mode accepts both, delete mode refuses both, and insert mode accepts both when the
    // hidden-shown flag is set. Force accepts with no flags at all.
    const std::vector<Case> cases = {
        {0, 0, true, true, true},
        {kToolModeDelete, kToolLongPedalWedge, false, true, true},
        {kToolModeInsert, kToolLongPedalBracket, false, true, false},
        {kToolModeInsert, kToolLongPedalWedge, false, false, false},
        {kToolModeSelect, 0, false, true, true},
        {kToolModeInsert | kToolModeHiddenShown, 0, false, true, true},
        {kToolModeDelete, 0, false, false, false},
    };
    CLongPedalChunkData* pWedge = Line(kLongPedalKindWedge, 0, 100, 0, 200);
    ASSERT_NE(pWedge, nullptr);
    // Stops the test before the first piece is taken from an empty list.
    ASSERT_FALSE(pWedge->GetPieces().empty());
    CLongChunk* pWedgePiece = pWedge->GetPieces()[0];
    EXPECT_EQ(pWedgePiece->GetKindTool(nullptr), kToolLongPedalWedge);
    for (const Case& c : cases) {
        EXPECT_EQ(pMiddlePiece->CanApplyTool(nullptr, c.flags, c.tool, c.force), c.bracket) << c.flags;
        EXPECT_EQ(pWedgePiece->CanApplyTool(nullptr, c.flags, c.tool, c.force), c.wedge) << c.flags;
    }
}

TEST_F(LongPedalTest, TheRecordReadsBackAndTheStepsFollowBarAndPosition)
{
    CLongPedalChunkData* pLine = Line(kLongPedalKindWedge, 1, 3000, 1, 9000);
    ASSERT_NE(pLine, nullptr);
    // A is the later step and B the earlier one, so the record below lists its members against
    // their order in the score.
    const std::uint32_t nA = pLine->GetSteps()[1]->GetId();
    const std::uint32_t nB = pLine->GetSteps()[0]->GetId();
    // The reader takes the fields by position, so the order and width of these writes matter. The
    // last part holds the kind (7), the base pitch, property 0, the member count (2) and then that
    // many step ids.
    const Bytes record = MakeRecord("ped-", 77, [&](EnfStreamWriter& writer) {
        writer.WriteU32(Staff(0)->GetId());
        writer.WriteU32(0);
        writer.WriteU32(0);
        writer.WriteU8(0);
        writer.WriteU16(7);
        writer.WriteI32(0x87FF000);
        writer.WriteI32(2304);
        writer.WriteU16(2);
        writer.WriteU32(nA);
        writer.WriteU32(nB);
    });
    auto objects = ReadRecords(record, kEnfCurrentVersion);
    ASSERT_EQ(objects.size(), 1u);
    auto* pRead = dynamic_cast<CLongPedalChunkData*>(objects[0].get());
    ASSERT_NE(pRead, nullptr);
    EXPECT_EQ(pRead->GetKind(), 7);
    EXPECT_EQ(pRead->GetBasePitch(), 0x87FF000);
    EXPECT_EQ(pRead->GetProperty0(), 2304);
    // The record contains no steps, so this counts the stored ids and not linked objects.
    ASSERT_EQ(pRead->CountLinkMembers(), 2);

    // Stand-ins for the stored steps, in stored order A (later) then B.
    auto* pStepA = Place(new CLongPedalStepChunk(nA + 1000), Measure(2), 100);
    auto* pStepB = Place(new CLongPedalStepChunk(nB + 1000), Measure(0), 500);
    CLongPedalChunkData reread(78, 0);
    reread.AddLinkMemberId(pStepA->GetId());
    reread.AddLinkMemberId(pStepB->GetId());
    // A step joins only the line it names, and only once.
    reread.Link(pStepA);
    EXPECT_TRUE(reread.GetSteps().empty()) << "names no line";
    // Row 1 of a step's linked ids names its line. The line under test has id 78, so 79 must be
    // turned away although the line itself lists this step as a member.
    pStepA->LinkedIdRow(1) = {79};
    reread.Link(pStepA);
    EXPECT_TRUE(reread.GetSteps().empty()) << "names another line";
    pStepA->LinkedIdRow(1) = {78};
    pStepB->LinkedIdRow(1) = {78};
    reread.Link(pStepA);
    // The second call for the same step must add nothing; otherwise the list compared below would
    // hold A twice.
    reread.Link(pStepA);
    reread.Link(pStepB);
    reread.Layout();
    // After the layout B in bar 0 comes before A in bar 2, whatever the stored order was. B is
    // then the press with 8 events and A the release with 4.
    EXPECT_EQ(reread.GetSteps(), (std::vector<CLongPedalStepChunk*>{pStepB, pStepA}));
    EXPECT_EQ(pStepB->GetEventCount(), 8);
    EXPECT_EQ(pStepA->GetEventCount(), 4);

    // What the line writes reads back the same.
    auto again = ReadRecords(RecordOf(*pLine->GetSteps()[0]), kEnfCurrentVersion);
    ASSERT_EQ(again.size(), 1u);
    // A step is written under its own tag, different from the "ped-" of the line, so the two are
    // separate records.
    EXPECT_EQ(again[0]->GetTag(), EnfTag("ped^"));
    EnfStreamWriter writer;
    pLine->WriteChunk(writer, false);
    auto lineAgain = ReadRecords(Bytes(writer.GetData(), writer.GetData() + writer.GetSize()), kEnfCurrentVersion);
    ASSERT_EQ(lineAgain.size(), 1u);
    auto* pLineAgain = dynamic_cast<CLongPedalChunkData*>(lineAgain[0].get());
    ASSERT_NE(pLineAgain, nullptr);
    EXPECT_EQ(pLineAgain->GetKind(), kLongPedalKindWedge);
    EXPECT_EQ(pLineAgain->CountLinkMembers(), 2);
}

TEST_F(LongPedalTest, DeletingAndUndoingRestoresStepsBasePitchAndHeight)
{
    T().Begin(44129);
    // The insertion gets a closed group of its own, so the single undo further down takes back the
    // deletion and leaves the line in place.
    CLongPedalChunkData* pLine = InsertLongPedal(&T(), kLongPedalKindBracket, Measure(0), 2000, Measure(2), 6000);
    T().End();
    ASSERT_NE(pLine, nullptr);
    const std::uint32_t nId = pLine->GetId();
    // These values are set after the insertion group has ended. Undo can therefore bring them back
    // only if the deletion itself keeps them.
    pLine->SetBasePitch(0x87FEC00);
    pLine->SetProperty0(1800);
    // The ids are noted because the pointers must not be relied on once the line is deleted; after
    // the undo the line is looked up again by id.
    std::vector<std::uint32_t> stepIds;
    for (CLongPedalStepChunk* pStep : pLine->GetSteps())
        stepIds.push_back(pStep->GetId());

    ASSERT_TRUE(pLine->Delete(&T(), 0));
    EXPECT_EQ(Staff(0)->FindLongChunkData(nId), nullptr);
    EXPECT_EQ(Measure(0)->FindChunkById(stepIds[0]), nullptr);

    ASSERT_TRUE(History().Undo());
    auto* pBack = dynamic_cast<CLongPedalChunkData*>(Staff(0)->FindLongChunkData(nId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetBasePitch(), 0x87FEC00);
    EXPECT_EQ(pBack->GetProperty0(), 1800);
    ASSERT_EQ(pBack->GetSteps().size(), 2u);
    EXPECT_EQ(pBack->GetSteps()[0]->GetId(), stepIds[0]);
    EXPECT_EQ(pBack->GetSteps()[1]->GetId(), stepIds[1]);
    EXPECT_EQ(pBack->GetSteps()[0]->GetEventCount(), 8);
    // The line again covers bars 0 to 2, which shows that the pieces come back along with the
    // steps.
    EXPECT_EQ(pBack->GetPieces().size(), 3u);
}

TEST_F(LongPedalTest, StepsPlaceVisitingCopiesInTheBraceGroup)
{
    // Both staves must belong to one brace group for the copies to appear. The line is inserted on
    // staff 1, so its visiting steps are expected on staff 0.
    Staff(0)->ApplyBracketing(STAFFGROUP_BRACE | STAFFGROUP_BRACE_FIRST);
    Staff(1)->ApplyBracketing(STAFFGROUP_BRACE | STAFFGROUP_BRACE_LAST);
    CLongPedalChunkData* pLine = InsertLongPedal(nullptr, kLongPedalKindBracket, Measure(0, 1), 1000,
                                                 Measure(1, 1), 2000);
    ASSERT_NE(pLine, nullptr);
    for (CLongPedalStepChunk* pStep : pLine->GetSteps()) {
        ASSERT_EQ(pStep->GetVisitingSteps().size(), 1u);
        CLongPedalStepVisitingChunk* pCopy = pStep->GetVisitingSteps()[0];
        EXPECT_EQ(pCopy->GetMeasure()->GetStaff(), Staff(0));
        EXPECT_EQ(pCopy->GetPosition(), pStep->GetPosition());
        EXPECT_EQ(pCopy->GetEventCount(), pStep->GetEventCount());
        // Event 1 tells the two steps apart: it is 127 on the press (second event of voice 0) and
        // 0 on the release (voice 1).
        EXPECT_EQ(pCopy->GetValue(1), pStep->GetValue(1));
        // A copy writes no record of its own, so saving the score does not store it beside the
        // real step.
        EXPECT_TRUE(RecordOf(*pCopy).empty());
    }
}

TEST_F(LongPedalTest, StepHandlesMoveThePitchTheHeightAndTheStep)
{
    CLongPedalChunkData* pLine = Line(kLongPedalKindBracket, 0, 4096, 0, 28672);
    ASSERT_NE(pLine, nullptr);
    InsertPedalStep(nullptr, Measure(0), 16384, pLine);
    // Both ends and the added step are in bar 0, so a single piece carries all three steps.
    ASSERT_EQ(pLine->GetPieces().size(), 1u);
    auto* pPiece = static_cast<CLongPedalChunk*>(pLine->GetPieces()[0]);
    HitRectPool rects;
    PoolIndexList rectList;
    pPiece->BuildHitRect(rects, 0, 200, rectList, 0);
    ASSERT_EQ(rectList.size(), 1u);
    // This refers into the pool, so the pool has to stay untouched for as long as the rectangle is
    // used.
    const ChunkHitRect& rect = rects[rectList[0]];
    EXPECT_EQ(rect.top, pLine->GetBasePitch());
    // Property 0 is the height of the line, measured from the base pitch.
    EXPECT_EQ(rect.bottom, pLine->GetBasePitch() + pLine->GetProperty0());

    DisplayItemPool items;
    PoolIndexList itemList;
    pPiece->BuildDisplayItems(items, itemList, rect);
    ASSERT_EQ(itemList.size(), 5u);
    std::vector<std::pair<int, int>> kindsAndCodes;
    for (std::int32_t n : itemList)
        kindsAndCodes.emplace_back(items[n].kind, items[n].code);
    EXPECT_EQ(kindsAndCodes, (std::vector<std::pair<int, int>>{{3, 3}, {3, 5}, {2, 1}, {3, 3}, {3, 5}}));
    EXPECT_EQ(items[itemList[0]].anchorX, pLine->GetSteps()[0]->GetAbsoluteX());

    // The hook handle without a row changes the height only.
    pLine->GetSteps()[2]->DragHandle(4, nullptr, 0, pLine->GetBasePitch() + 1024, nullptr);
    EXPECT_EQ(pLine->GetProperty0(), 1024);
    // Handle 2 takes the dragged pitch as the new base pitch directly.
    pLine->GetSteps()[0]->DragHandle(2, nullptr, 0, 0x87FF400, nullptr);
    EXPECT_EQ(pLine->GetBasePitch(), 0x87FF400);
    // The item and rectangle pools are locals of this test, so the steps and the piece let go of
    // their entries before the pools are destroyed.
    for (CLongPedalStepChunk* pStep : pLine->GetSteps())
        pStep->ReleaseDisplayItems();
    pPiece->ReleaseHitRects();
}

TEST_F(LongPedalTest, PastingCopiesKindValuesAndCarriesStepsIntoTheNextMeasure)
{
    CLongPedalChunkData* pLine = Line(kLongPedalKindWedge, 0, 4000, 0, 30000);
    ASSERT_NE(pLine, nullptr);
    pLine->SetProperty0(1500);
    CPasteAssociationsMap associations;
    // Only the first bar is mapped. The second step has to find bar 1 of the target staff by
    // carrying over, not through this map.
    associations.RegisterMeasure(Measure(0)->GetId(), 0, Measure(0, 1));
    T().Begin(44164);
    pLine->PasteInto(Staff(1), &T(), associations, 8000);
    T().End();
    // The map files the copy under the id of the line it was made from.
    auto* pCopy = dynamic_cast<CLongPedalChunkData*>(associations.Find(pLine->GetId()));
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetKind(), kLongPedalKindWedge);
    EXPECT_EQ(pCopy->GetProperty0(), 1500);
    ASSERT_EQ(pCopy->GetSteps().size(), 2u);
    EXPECT_EQ(pCopy->GetSteps()[0]->GetMeasure(), Measure(0, 1));
    EXPECT_EQ(pCopy->GetSteps()[0]->GetPosition(), 12000);
    EXPECT_EQ(pCopy->GetSteps()[1]->GetMeasure(), Measure(1, 1));
    // 30000 + 8000 = 38000 passes the bar length of 32768, so the step lands in the next bar at
    // 5232. The first step, at 4000 + 8000 = 12000, stays in its bar.
    EXPECT_EQ(pCopy->GetSteps()[1]->GetPosition(), 30000 + 8000 - 32768);
    const std::uint32_t nCopyId = pCopy->GetId();
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Staff(1)->FindLongChunkData(nCopyId), nullptr);
}

TEST_F(LongPedalTest, EveryStepWhoseRoleChangedGetsItsEventsAgain)
{
    // Declared before the document, so it is destroyed after it and outlives everything the
    // document does with MIDI.
    RecordingMidiConversion conversion;
    scoretest::TestScoreDocument doc;
    doc.EnableMidi();
    CPart* pPart = scoretest::MakePart(doc, 1, 2);
    CMeasure* pFirstBar = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    CMeasure* pSecondBar = pPart->GetManager()->GetSystem(1)->GetMeasure(0);
    // Without a MIDI measure there would be nothing to detach or create, and the counts below
    // would mean nothing.
    ASSERT_NE(pFirstBar->GetMidiMeasure(), nullptr);
    CLongPedalChunkData* pLine = InsertLongPedal(nullptr, kLongPedalKindBracket, pFirstBar, 8000, pSecondBar, 8000);
    ASSERT_NE(pLine, nullptr);
    CLongPedalStepChunk* pPress = pLine->GetSteps()[0];
    CLongPedalStepChunk* pRelease = pLine->GetSteps()[1];
    // Counts how often a step was detached and created since the lists were last cleared. A pair
    // of (1, 1) means its events were re-made once, (0, 0) that it was left alone.
    auto resynced = [&conversion](const CScoreObject* pStep) {
        int nDetached = 0;
        for (const auto& entry : conversion.detached)
            nDetached += entry.first == pStep ? 1 : 0;
        int nCreated = 0;
        for (const auto& entry : conversion.created)
            nCreated += entry.first == pStep ? 1 : 0;
        return std::make_pair(nDetached, nCreated);
    };
    // Drops what the insertion recorded, so the counts cover only the next change.
    conversion.detached.clear();
    conversion.created.clear();

    CLongPedalStepChunk* pNew = InsertPedalStep(nullptr, pFirstBar, 100, pLine);
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(pPress->GetEventCount(), 12);
    // The former press was re-made as a change; the release kept its role.
    EXPECT_EQ(resynced(pPress), std::make_pair(1, 1));
    EXPECT_EQ(resynced(pRelease), std::make_pair(0, 0));
    // Only a lower bound: the new step must get events, but how many times they are made while it
    // joins is left open.
    EXPECT_GE(resynced(pNew).second, 1);

    // Deleting the release makes the former press the release.
    conversion.detached.clear();
    conversion.created.clear();
    ASSERT_TRUE(pRelease->Delete(nullptr));
    EXPECT_EQ(pPress->GetEventCount(), 4);
    EXPECT_EQ(resynced(pPress), std::make_pair(1, 1));
    // The new step at 100 was the press before the deletion and still is, so its events must not
    // be made again.
    EXPECT_EQ(resynced(pNew), std::make_pair(0, 0));
}
