// Pedal marks: the controller events they drive, their copies in the other
// staves of a brace group, moves, records and the palette answers.
#include "Score/Chunks/ChunkTestSupport.h"

#include "MIDI/MidiChannelEvents.h"
#include "Score/Chunks/PedalChunks.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

using namespace bv;
using namespace chunktest;

namespace {

// The fixture works on the part's first two staves, where Measure(bar, staff) picks a measure.
// Marks go on staff 1 in the brace tests, so their copies are looked for on staff 0.
class PedalTest : public ChunkScore
{
protected:
    CStaff* Staff(int n) const { return m_pPart->GetManager()->GetStaff(n); }
    // The two staves form one brace group.
    void Brace()
    {
        // The FIRST and LAST flags mark the ends of the group, so both calls belong together. A
        // test calls this before placing its mark, because the copies are made as the mark joins
        // its measure.
        Staff(0)->ApplyBracketing(STAFFGROUP_BRACE | STAFFGROUP_BRACE_FIRST);
        Staff(1)->ApplyBracketing(STAFFGROUP_BRACE | STAFFGROUP_BRACE_LAST);
    }
    static std::vector<CVisitingPedalChunk*> VisitingIn(const CMeasure* pMeasure)
    {
        // Filters by dynamic type and keeps the order of the measure's list. The pointers are
        // borrowed, so the list has to be fetched again after a step that may replace a copy.
        std::vector<CVisitingPedalChunk*> found;
        for (CMeasureChunk* pChunk : pMeasure->GetChunks())
            if (auto* p = dynamic_cast<CVisitingPedalChunk*>(pChunk))
                found.push_back(p);
        return found;
    }
};

} // namespace

TEST_F(PedalTest, PressAndReleaseDriveTheSustainEventsOfAllFourVoices)
{
    struct Case
    {
        int kind;
        std::vector<int> voices;
        std::vector<int> values;
        int width;
        int tool;
    };
    // A press drives two events per voice, 0 and then 127, which gives eight. A release drives a
    // single 0 per voice, which gives four. Both go through voices 0 to 3 in order.
    const std::vector<Case> cases = {
        {kPedalKindPress, {0, 0, 1, 1, 2, 2, 3, 3}, {0, 127, 0, 127, 0, 127, 0, 127}, 3, kToolPedalPress},
        {kPedalKindRelease, {0, 1, 2, 3}, {0, 0, 0, 0}, 2, kToolPedalRelease},
    };
    for (const Case& c : cases) {
        auto* pPedal = Place(new CPedalChunk(NewId(), c.kind), Measure(1), 4096);
        ASSERT_EQ(pPedal->GetEventCount(), static_cast<int>(c.voices.size())) << c.kind;
        for (int i = 0; i < pPedal->GetEventCount(); ++i) {
            EXPECT_EQ(pPedal->GetController(i), kSustainController) << c.kind << " " << i;
            EXPECT_EQ(pPedal->GetEventVoice(i), c.voices[static_cast<std::size_t>(i)]) << c.kind << " " << i;
            EXPECT_EQ(pPedal->GetValue(i), c.values[static_cast<std::size_t>(i)]) << c.kind << " " << i;
            // The events of a mark share one time, so the 0 and the 127 of a press differ in index
            // alone and their order in the table matters.
            EXPECT_EQ(pPedal->GetEventTime(i), pPedal->GetEventPosition()) << c.kind << " " << i;
        }
        // The values follow from the kind.
        pPedal->ChangeValue(nullptr, 1, 5);
        // Index 1 holds 127 for a press and 0 for a release. The 5 passed in matches neither, so
        // an edit that got through would show in both cases.
        EXPECT_EQ(pPedal->GetValue(1), c.values[1]);
        EXPECT_EQ(pPedal->GetWidth(), c.width);
        EXPECT_EQ(pPedal->GetKindTool(nullptr), c.tool);
        EXPECT_EQ(pPedal->GetPitch(), CPedalBaseChunk::kDefaultPitch);
    }
}

TEST_F(PedalTest, AMarkInABraceGroupGetsOneVisitingCopyPerOtherStaff)
{
    // Without a brace there is no copy.
    auto* pLone = Place(new CPedalChunk(NewId(), kPedalKindPress), Measure(0, 1), 1000);
    EXPECT_TRUE(pLone->GetVisitingPedals().empty());
    EXPECT_TRUE(VisitingIn(Measure(0, 0)).empty());

    Brace();
    auto* pPedal = Place(new CPedalChunk(NewId(), kPedalKindPress), Measure(1, 1), 2000);
    ASSERT_EQ(pPedal->GetVisitingPedals().size(), 1u);
    const auto visiting = VisitingIn(Measure(1, 0));
    ASSERT_EQ(visiting.size(), 1u);
    CVisitingPedalChunk* pCopy = visiting[0];
    // The copy points back to its mark and the mark lists its copy, so both directions have to
    // stay in step.
    EXPECT_EQ(pCopy->GetHome(), pPedal);
    EXPECT_EQ(pCopy->GetKind(), kPedalKindPress);
    EXPECT_EQ(pCopy->GetPosition(), 2000);
    EXPECT_EQ(pCopy->GetTag(), EnfTag("pdv~"));
    EXPECT_EQ(pCopy->GetEventCount(), 8);
    EXPECT_TRUE(VisitingIn(Measure(1, 1)).empty());

    // Moving within the bar moves the copy; another bar replaces it.
    pPedal->StorePosition(6000);
    // Read through the pointer fetched earlier: the same copy is repositioned. After the change of
    // measure the test fetches the list again instead of using pCopy, since that copy is replaced.
    EXPECT_EQ(pCopy->GetPosition(), 6000);
    pPedal->ChangeMeasure(nullptr, Measure(2, 1));
    EXPECT_TRUE(VisitingIn(Measure(1, 0)).empty());
    const auto moved = VisitingIn(Measure(2, 0));
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0]->GetHome(), pPedal);
    EXPECT_EQ(moved[0]->GetPosition(), 6000);

    // Deleting the mark takes its copy along.
    ASSERT_TRUE(pPedal->Delete(nullptr));
    EXPECT_TRUE(VisitingIn(Measure(2, 0)).empty());
}

TEST_F(PedalTest, InsertingAndUndoingRebuildsTheCopy)
{
    Brace();
    T().Begin(44164);
    CPedalChunk* pPedal = InsertPedal(&T(), Measure(0, 1), kPedalKindRelease, 3000);
    T().End();
    ASSERT_NE(pPedal, nullptr);
    // The id is kept because undo takes the mark out of the score. The later lookups go by id and
    // leave pPedal alone.
    const std::uint32_t nId = pPedal->GetId();
    EXPECT_EQ(VisitingIn(Measure(0, 0)).size(), 1u);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Measure(0, 1)->FindChunkById(nId), nullptr);
    EXPECT_TRUE(VisitingIn(Measure(0, 0)).empty());
    ASSERT_TRUE(History().Redo());
    ASSERT_NE(Measure(0, 1)->FindChunkById(nId), nullptr);
    // Redo restores the mark and with it a copy of the same kind and position, although the test
    // does nothing for the copy itself.
    const auto copies = VisitingIn(Measure(0, 0));
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->GetKind(), kPedalKindRelease);
    EXPECT_EQ(copies[0]->GetPosition(), 3000);
}

TEST_F(PedalTest, OnlyTheMarkIsWrittenAndLoadingRecreatesTheCopy)
{
    Brace();
    auto* pPedal = Place(new CPedalChunk(NewId(), kPedalKindPress), Measure(1, 1), 2500);
    ASSERT_EQ(pPedal->GetVisitingPedals().size(), 1u);
    // A copy writes an empty record. It can be derived from the mark, and a stored one would come
    // on top of the one made when the mark joins its measure.
    EXPECT_TRUE(RecordOf(*pPedal->GetVisitingPedals()[0]).empty());

    auto objects = ReadRecords(RecordOf(*pPedal), kEnfCurrentVersion);
    ASSERT_EQ(objects.size(), 1u);
    auto* pRead = dynamic_cast<CPedalChunk*>(objects[0].get());
    ASSERT_NE(pRead, nullptr);
    pRead->AfterLoad();
    EXPECT_EQ(pRead->GetKind(), kPedalKindPress);
    EXPECT_EQ(pRead->GetWidth(), 3);
    EXPECT_EQ(pRead->GetPosition(), 2500);
    // AfterLoad restores the kind, width and position, but without a measure there is no brace
    // group to look at, so no copy exists yet.
    EXPECT_TRUE(pRead->GetVisitingPedals().empty());

    // Joining a measure of the lower staff makes the copy again.
    objects[0].release();
    // The vector has just given up ownership, so its destructor won't free an object that a
    // measure is about to hold. The old mark goes first, otherwise its own copy would be counted
    // next to the new one.
    pPedal->Delete(nullptr);
    pRead->SetMeasure(Measure(1, 1));
    ASSERT_EQ(VisitingIn(Measure(1, 0)).size(), 1u);
    EXPECT_EQ(VisitingIn(Measure(1, 0))[0]->GetHome(), pRead);
}

TEST_F(PedalTest, PaletteAnswers)
{
    CPedalChunk pedal(NewId(), kPedalKindPress);
    CVisitingPedalChunk copy(NewId(), kPedalKindPress, nullptr);
    struct Case
    {
        std::uint32_t flags;
        int tool;
        bool force;
        bool expected;
    };
    // Force wins without any mode. Insert mode needs the hidden-shown flag as well, and delete
    // mode takes either pedal tool whatever the kind: the press mark here also answers to the
    // release tool.
    const std::vector<Case> cases = {
        {kToolModeInsert | kToolModeHiddenShown, 0, false, true},
        {kToolModeInsert, 0, false, false},
        {0, 0, true, true},
        {kToolModeDelete, kToolPedalPress, false, true},
        {kToolModeDelete, kToolPedalRelease, false, true},
        {kToolModeDelete, 0, false, false},
        {kToolModeSelect, 0, false, true},
        {kToolModeProperties, 0, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pedal.CanApplyTool(nullptr, c.flags, c.tool, c.force), c.expected) << c.flags << " " << c.tool;
        // The copy refuses every row, even the forced one, so edits have to go through the mark
        // itself.
        EXPECT_FALSE(copy.CanApplyTool(nullptr, c.flags, c.tool, c.force));
    }
}

TEST_F(PedalTest, LinkedEventsKeepTheirOrderAndForgetADestroyedElement)
{
    CMidiControlEvent first(1), second(2), third(3);
    {
        CPedalChunk pedal(NewId(), kPedalKindPress);
        pedal.AddLink(&first, 0);
        pedal.AddLink(&second, 1);
        pedal.AddLink(&second, 5);
        pedal.AddLink(&third, 2);
        // The second link of the same event, with index 5, is ignored: the event stays listed once
        // and keeps index 1.
        ASSERT_EQ(pedal.GetLinkedEvents(), (std::vector<CMidiControlEvent*>{&first, &second, &third}));
        EXPECT_EQ(second.GetSource(), &pedal);
        EXPECT_EQ(second.GetSourceIndex(), 1);

        pedal.RemoveLink(&second);
        EXPECT_EQ(pedal.GetLinkedEvents(), (std::vector<CMidiControlEvent*>{&first, &third}));
        EXPECT_EQ(second.GetSource(), nullptr);
        EXPECT_EQ(second.GetSourceIndex(), -1);

        // Linking to another element takes the event away from this one.
        CPedalChunk other(NewId(), kPedalKindRelease);
        // Linking from the event's side has to update three places: the old mark's list, the new
        // mark's list and the event's source.
        third.LinkControlChunk(&other, 0);
        EXPECT_EQ(pedal.GetLinkedEvents(), (std::vector<CMidiControlEvent*>{&first}));
        EXPECT_EQ(other.GetLinkedEvents(), (std::vector<CMidiControlEvent*>{&third}));
    }
    // Both marks ended with the inner scope while the events live on. Their destructors must clear
    // the back pointers, or the events would refer to dead objects.
    EXPECT_EQ(first.GetSource(), nullptr);
    EXPECT_EQ(third.GetSource(), nullptr);
}

TEST_F(PedalTest, DraggingALinkedEventIntoTheNextBarMovesTheMark)
{
    scoretest::TestScoreDocument doc;
    doc.EnableMidi();
    CPart* pPart = scoretest::MakePart(doc, 1, 2);
    CMeasure* pFrom = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    CSystem* pNext = pPart->GetManager()->GetSystem(1);
    // MoveEntry is given a MIDI system as its target, so the test needs a document with MIDI
    // enabled before the part is built.
    ASSERT_NE(pNext->GetMidiSystem(), nullptr);
    auto* pPedal = new CPedalChunk(++doc.Counter(), kPedalKindPress);
    pPedal->StorePosition(1000);
    pPedal->SetMeasure(pFrom);

    pPedal->MoveEntry(nullptr, 3, pNext->GetMidiSystem(), 0x15000);
    EXPECT_EQ(pPedal->GetMeasure(), pNext->GetMeasure(0));
    // The target is a time, not a position. The new measure converts 0x15000 itself, and the mark
    // has to end up at the same result.
    EXPECT_EQ(pPedal->GetPosition(), pNext->GetMeasure(0)->TimeToPosition(0x15000));
    // An index the mark does not drive is ignored.
    pPedal->MoveEntry(nullptr, 8, pFrom->GetSystem()->GetMidiSystem(), 0);
    // A press drives indices 0 to 7, so 8 is the first one out of range. The call names the old
    // system, so a missing check would move the mark back.
    EXPECT_EQ(pPedal->GetMeasure(), pNext->GetMeasure(0));
}
