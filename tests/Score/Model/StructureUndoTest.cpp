/*
 * Drives structural edits of a score through an undo history and checks what undo and redo bring
 * back. Operations are performed between Begin and End of the document's transaction, and what
 * lies between them becomes one history group that is undone or redone as a unit. The grid test
 * compares snapshots of ids and widths, while the others read values back from the score. Since a
 * restored object may be a new one under its former id, several tests look objects up again after
 * an undo instead of keeping the pointer.
 */
#include "ScoreTestSupport.h"

#include "Score/Model/StructureOperations.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace bv;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

// The ids of the grid, cell by cell, with the barline chain and the widths.
struct GridIds
{
    std::vector<std::uint32_t> staves;
    // Bars stand in grid order, and widths runs parallel to this list with one nominal width for
    // each bar.
    std::vector<std::uint32_t> bars;
    // Stored bar by bar and, within a bar, staff by staff, so the cell of bar b and staff s is at
    // b * staffCount + s. An empty cell is kept as 0, which holds the later positions in place.
    std::vector<std::uint32_t> cells;
    // The begin barline of each bar followed by the end barline of the last one, so n bars give n
    // + 1 entries. A missing barline counts as 0.
    std::vector<std::uint32_t> barlines;
    std::vector<std::int32_t> widths;

    // Compares the lists member by member, so a changed id, a changed width or a different order
    // makes two snapshots unequal.
    bool operator==(const GridIds&) const = default;
};

// Copies ids and widths and holds no pointers, so a snapshot stays valid after the objects it
// describes have been removed or recreated.
GridIds Snapshot(CPart* pPart)
{
    GridIds ids;
    CSystemManager* pManager = pPart->GetManager();
    for (CStaff* pStaff : pManager->GetStaves())
        ids.staves.push_back(pStaff->GetId());
    for (CSystem* pBar : pManager->GetSystems()) {
        ids.bars.push_back(pBar->GetId());
        ids.widths.push_back(pBar->GetNominalWidth());
        for (int s = 0; s < pBar->GetMeasureCount(); ++s)
            ids.cells.push_back(pBar->GetMeasure(s) ? pBar->GetMeasure(s)->GetId() : 0);
        ids.barlines.push_back(pBar->GetBeginBarline() ? pBar->GetBeginBarline()->GetId() : 0);
    }
    // An inner barline was already taken as the begin barline of the following bar; the last end
    // barline has no such bar and is added here. A grid without bars leaves the list empty.
    if (CSystem* pLast = pManager->GetLastSystem())
        ids.barlines.push_back(pLast->GetEndBarline() ? pLast->GetEndBarline()->GetId() : 0);
    return ids;
}

class StructureUndoTest : public ::testing::TestWithParam<bool>
{
};

// Makes four groups (add a bar, insert a staff, swap twice, resize) and takes a snapshot after
// each one, then walks the history down, up and down again. The parameter repeats the whole run
// with and without midi.
TEST_P(StructureUndoTest, StructureEditsUndoAndRedoWithTheirIds)
{
    TestScoreDocument doc;
    // Midi is switched on before the part is made, so that the part is built with midi already in
    // place.
    if (GetParam())
        doc.EnableMidi();
    CPart* pPart = MakePart(doc, 2, 2);
    CSystemManager* pManager = pPart->GetManager();
    EditTransaction& t = doc.Transaction();
    // Holds the state before any group, so states[i] is the grid before group i and states[i + 1]
    // the grid after it. Both loops at the end index by this rule, which is why every group must
    // push exactly one snapshot.
    std::vector<GridIds> states{Snapshot(pPart)};

    t.Begin(0);
    CSystem* pAdded = pManager->AddSystem(&t, 1, false);
    t.End();
    ASSERT_NE(pAdded, nullptr);
    EXPECT_EQ(pManager->IndexOfSystem(pAdded), 1);
    states.push_back(Snapshot(pPart));

    t.Begin(0);
    CStaff* pInserted = pManager->InsertStaffUndoable(&t, OSSIA_NONE, 1);
    t.End();
    ASSERT_NE(pInserted, nullptr);
    EXPECT_EQ(pManager->IndexOfStaff(pInserted), 1);
    states.push_back(Snapshot(pPart));
    EXPECT_GRID_SOUND(pPart);

    // Swapping the same two measures twice restores the arrangement.
    CStaff* pTop = pManager->GetStaff(0);
    // Index 2 is the former second staff: the insertion at 1 pushed it down. The grid now has 3
    // staves and 3 bars, so the swap below exchanges its top left and bottom right cells.
    CStaff* pBottom = pManager->GetStaff(2);
    t.Begin(0);
    t.Perform(new COpSwapMeasures(pTop, pManager->GetSystem(0), pBottom, pManager->GetSystem(2)));
    // Read between the two swaps. Afterwards the arrangement is as before, and without this value
    // a swap that did nothing would pass the test too.
    const std::uint32_t nSwapped = pTop->GetMeasure(0)->GetId();
    t.Perform(new COpSwapMeasures(pTop, pManager->GetSystem(0), pBottom, pManager->GetSystem(2)));
    t.End();
    EXPECT_EQ(Snapshot(pPart), states.back());
    // Bar 2, three staves to a bar, staff 2 give cell 8, the last of the nine cells. The snapshot
    // compared here dates from before the first swap.
    EXPECT_EQ(nSwapped, states.back().cells[2 * 3 + 2]) << "the first swap exchanged the two cells";
    states.push_back(Snapshot(pPart));

    t.Begin(0);
    CSystem* pFirst = pManager->GetSystem(0);
    // Three resizes of one bar in one group merge: the old width of the first and the new width of
    // the last remain, and 12000 and 13000 leave no trace.
    for (std::int32_t nWidth : {12000, 13000, 9000})
        t.Perform(new COpSystemResize(pFirst, nWidth));
    t.End();
    const CMultiOperation* pGroup = doc.History().GetGroup(doc.History().Count() - 1);
    ASSERT_EQ(pGroup->GetCount(), 1) << "the three resizes fold into one atom";
    auto* pResize = dynamic_cast<COpSystemResize*>(pGroup->GetAt(0));
    ASSERT_NE(pResize, nullptr);
    EXPECT_EQ(pResize->GetOldWidth(), kDefaultBarWidth);
    EXPECT_EQ(pResize->GetNewWidth(), 9000);
    // The inverse belongs to the caller, hence the unique_ptr. It is inspected but not executed,
    // so the bar keeps its 9000.
    std::unique_ptr<COperation> inverse(pResize->CreateInverse());
    EXPECT_EQ(static_cast<COpSystemResize*>(inverse.get())->GetNewWidth(), kDefaultBarWidth);
    EXPECT_EQ(pFirst->GetNominalWidth(), 9000);
    states.push_back(Snapshot(pPart));

    const int nGroups = doc.History().Count();
    // Undoing group i must lead back to the state before it. With four groups the first pass has i
    // = 3 and expects states[3], the grid before the resizes; the last pass has i = 0 and expects
    // the initial grid.
    for (int i = nGroups - 1; i >= 0; --i) {
        ASSERT_TRUE(doc.History().Undo());
        EXPECT_EQ(Snapshot(pPart), states[static_cast<std::size_t>(i)]) << "after undoing group " << i;
        EXPECT_GRID_SOUND(pPart);
    }
    // Redo runs upwards from 1 because redoing the first group gives states[1].
    for (int i = 1; i <= nGroups; ++i) {
        ASSERT_TRUE(doc.History().Redo());
        EXPECT_EQ(Snapshot(pPart), states[static_cast<std::size_t>(i)]) << "after redoing group " << i;
        EXPECT_GRID_SOUND(pPart);
    }
    // Every id of the redone groups resolves again: a second undo of all of
    // them reaches the first state once more.
    while (doc.History().CanUndo())
        doc.History().Undo();
    EXPECT_EQ(Snapshot(pPart), states.front());
    EXPECT_GRID_SOUND(pPart);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutMidi, StructureUndoTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithMidi" : "WithoutMidi"; });

// The undo yields a measure with the former id and layout value but without chunks. The id is read
// before the deletion, and the measure is fetched from the grid again afterwards instead of
// through the old pointer.
TEST(StructureOperationTest, UndoingAMeasureDeletionRecreatesAnEmptyMeasureUnderItsId)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 2);
    CMeasure* pMeasure = pPart->GetManager()->GetSystem(1)->GetMeasure(0);
    const std::uint32_t nId = pMeasure->GetId();
    pMeasure->SetParam(MEASUREPARAM_STAFF_SPACE, 700);
    EditTransaction& t = doc.Transaction();
    t.Begin(0);
    pMeasure->Delete(&t);
    t.End();
    EXPECT_EQ(pPart->GetManager()->GetSystem(1)->GetMeasure(0), nullptr);

    doc.History().Undo();
    CMeasure* pBack = pPart->GetManager()->GetSystem(1)->GetMeasure(0);
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetId(), nId);
    EXPECT_EQ(pBack->GetParam(MEASUREPARAM_STAFF_SPACE), 700) << "the recorded layout values come back";
    EXPECT_EQ(pBack->GetChunkCount(), 0);
    EXPECT_GRID_SOUND(pPart);
}

// Performs one operation on each of many kinds of value in a single group, then checks the new
// values and, after one undo, the values from before.
TEST(StructureOperationTest, ValueOperationsSetAndRestoreTheirValues)
{
    TestScoreDocument doc;
    doc.Score().SetInstrumentTemplates(std::make_unique<scoretest::TestTemplates>(
        std::vector<scoretest::TestTemplates::Row>{{"Flute", "Fl", 73, 0}, {"Oboe", "Ob", 68, 0}}));
    CPart* pPart = MakePart(doc, 1, 1);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    CSystem* pBar = pPart->GetManager()->GetSystem(0);
    CMeasure* pMeasure = pBar->GetMeasure(0);
    DrumSetTable sets;
    sets.SetNote(1, DrumSetTable::kFirstPosition, 42);
    // A copy taken before the transaction, since the staff's own table is replaced by the
    // operation below.
    const DrumSetTable oldSets = pStaff->GetDrumSets();
    EditTransaction& t = doc.Transaction();

    t.Begin(0);
    t.Perform(new COpStaffTemplate(pStaff, 5)); // outside the table: success, no change
    t.Perform(new COpStaffTemplate(pStaff, 1));
    t.Perform(new COpStaffDrumSet(pStaff, sets));
    t.Perform(new COpStaffBracketing(pStaff, 0x111));
    t.Perform(new COpSystemFavSysParam(pBar, SYSPARAM_NAMES_OFFSET, -4572));
    t.Perform(new COpSystemSetMultiRest(pBar, 3));
    t.Perform(new COpMeasureParam(pMeasure, MEASUREPARAM_LINE_COUNT, 6));
    t.Perform(new COpMeasureMakeRepeatLast(pMeasure, true));
    t.Perform(new COpMeasureRecogRect(pMeasure, RecogRect(CRect(1, 2, 3, 4), 7)));
    t.Perform(new COpPartName(pPart, "Winds"));
    t.Perform(new COpPartParam(pPart, PARTPARAM_HEADING_POS1, 300));
    t.Perform(new COpScoreParam(&doc.Score(), 0, 1));
    t.Perform(new COpScoreDefaultTempo(&doc.Score(), ScoreTempo{3, 0, 60}));
    t.End();

    // The template operation with index 5 is counted as well: it changes nothing, as the table has
    // two rows, yet it is recorded and does not merge with the one after it.
    EXPECT_EQ(doc.History().GetGroup(0)->GetCount(), 13);
    EXPECT_EQ(pStaff->GetTemplateIndex(), 1);
    EXPECT_EQ(pStaff->GetDrumSets(), sets);
    EXPECT_EQ(pStaff->GetGroupingFlags(), 0x111u);
    EXPECT_EQ(pBar->GetParam(SYSPARAM_NAMES_OFFSET), -4572);
    // The bar begins at number 1 and counts as three, so its end barline gets 1 + 3 = 4. After the
    // undo the multi-rest is 0, which counts as one bar, and the number is 1 + 1 = 2.
    EXPECT_EQ(pBar->GetEndBarline()->GetBarNumber(), 4) << "a multi-rest of 3 renumbers";
    EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_LINE_COUNT), 6);
    EXPECT_TRUE(pMeasure->IsRepeatLast());
    EXPECT_EQ(pMeasure->GetRecogRect().page, 7);
    EXPECT_STREQ(pPart->GetOwnName(), "Winds");
    EXPECT_EQ(pPart->GetParam(PARTPARAM_HEADING_POS1), 300);
    EXPECT_EQ(doc.Score().GetParam(0), 1);
    EXPECT_EQ(doc.Score().GetDefaultTempo(), (ScoreTempo{3, 0, 60}));

    doc.History().Undo();
    EXPECT_EQ(pStaff->GetTemplateIndex(), 0);
    EXPECT_EQ(pStaff->GetDrumSets(), oldSets);
    EXPECT_EQ(pStaff->GetGroupingFlags(), 7u);
    EXPECT_EQ(pBar->GetParam(SYSPARAM_NAMES_OFFSET), 0);
    EXPECT_EQ(pBar->GetMultiRest(), 0);
    EXPECT_EQ(pBar->GetEndBarline()->GetBarNumber(), 2);
    EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_LINE_COUNT), 5);
    EXPECT_FALSE(pMeasure->IsRepeatLast());
    EXPECT_EQ(pMeasure->GetRecogRect().page, -1);
    EXPECT_STREQ(pPart->GetOwnName(), "");
    EXPECT_EQ(pPart->GetParam(PARTPARAM_HEADING_POS1), 0);
    EXPECT_EQ(doc.Score().GetParam(0), 0);
    EXPECT_EQ(doc.Score().GetDefaultTempo(), ScoreTempo());
}

// Records resizes of two bars in one group and then takes one of the bars away without a
// transaction, so that the history still refers to an id the grid no longer holds.
TEST(StructureOperationTest, UndoOfAnOperationWhoseTargetIsGoneChangesNothing)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 2);
    CSystemManager* pManager = pPart->GetManager();
    EditTransaction& t = doc.Transaction();
    t.Begin(0);
    t.Perform(new COpSystemResize(pManager->GetSystem(1), 5000));
    t.Perform(new COpSystemResize(pManager->GetSystem(0), 6000));
    t.End();
    pManager->GetSystem(1)->RemoveFromPart(1, nullptr);

    doc.History().Undo();
    EXPECT_EQ(pManager->GetSystem(0)->GetNominalWidth(), kDefaultBarWidth) << "the atom that resolves still runs";
    // The undo must not bring back the bar that was removed outside the history.
    ASSERT_EQ(pManager->GetSystemCount(), 1);
    doc.History().Redo();
    EXPECT_EQ(pManager->GetSystem(0)->GetNominalWidth(), 6000);
    EXPECT_GRID_SOUND(pPart);
}

// Whole lists exchanged by value: a payload tells the copies apart.
struct TestStyles : IScoreTextStyles
{
    explicit TestStyles(int n) : value(n) {}
    // The copy carries the same payload in a new object that the caller owns.
    std::unique_ptr<IScoreTextStyles> Clone() const override { return std::make_unique<TestStyles>(value); }
    int value;
};

TEST(StructureOperationTest, WholeListsAreExchangedAsCopies)
{
    TestScoreDocument doc;
    CScore& score = doc.Score();
    CPart* pPart = MakePart(doc, 1, 1);
    score.SetTextStyles(std::make_unique<TestStyles>(1));
    score.SetInstrumentTemplates(std::make_unique<scoretest::TestTemplates>(
        std::vector<scoretest::TestTemplates::Row>{{"Flute", "Fl", 73, 0}}));
    pPart->GetPageFormatList()->SetPageType(1);
    TestStyles newStyles(2);
    scoretest::TestTemplates newTemplates({{"Oboe", "Ob", 68, 0}, {"Horn", "Hn", 60, -7}});
    PageFormatList newFormats;
    newFormats.SetPageType(4);
    EditTransaction& t = doc.Transaction();
    t.Begin(0);
    t.Perform(new COpScoreTextStylesChange(&score, &newStyles));
    t.Perform(new COpScoreVoicesChange(&score, &newTemplates));
    t.Perform(new COpPartPageTemplates(pPart, &newFormats));
    t.End();
    // Changes the sources after the operations have run. If an operation had kept a reference, 99
    // or 5 would show up in the checks below, either at once or after the redo.
    newStyles.value = 99;
    newFormats.SetPageType(5);
    // Both lambdas ask for the list anew at each call, because an exchange may have put another
    // object in its place.
    auto styles = [&] { return static_cast<TestStyles*>(score.GetTextStyles())->value; };
    auto formats = [&] { return pPart->GetPageFormatList()->GetPageType(); };
    EXPECT_EQ(styles(), 2) << "the operation keeps its own copy";
    EXPECT_EQ(score.GetInstrumentTemplates()->GetEntryCount(), 2);
    EXPECT_EQ(formats(), 4);
    doc.History().Undo();
    EXPECT_EQ(styles(), 1);
    EXPECT_STREQ(score.GetInstrumentTemplates()->GetName(0), "Flute");
    EXPECT_EQ(formats(), 1);
    doc.History().Redo();
    EXPECT_EQ(styles(), 2);
    EXPECT_STREQ(score.GetInstrumentTemplates()->GetName(1), "Horn");
    EXPECT_EQ(formats(), 4);
}

TEST(StructureOperationTest, PartInsertionAndDeletionUseTheRecordedIds)
{
    TestScoreDocument doc;
    doc.EnableMidi();
    MakePart(doc, 1, 1);
    // In order: the index in the score, then the ids of part, staff, bar, measure, begin barline
    // and end barline. Index 1 places the part behind the existing one.
    PartSkeletonIds ids{1, 500, 501, 502, 503, 504, 505};
    EditTransaction& t = doc.Transaction();
    t.Begin(0);
    t.Perform(new COpPartIns(ids));
    t.End();
    ASSERT_EQ(doc.Score().GetPartCount(), 2);
    CPart* pNew = doc.Score().GetPart(1);
    EXPECT_EQ(pNew->GetId(), 500u);
    EXPECT_EQ(pNew->GetIndex(), 1);
    ASSERT_NE(pNew->GetMidiPart(), nullptr);
    EXPECT_EQ(doc.Score().GetMidi()->GetPart(1), pNew->GetMidiPart());
    EXPECT_GRID_SOUND(pNew);

    // Making the new part current lets the undo show that the score drops its reference to a part
    // that goes away; the midi part goes with it.
    doc.Score().SetCurrentPart(pNew);
    doc.History().Undo();
    EXPECT_EQ(doc.Score().GetPartCount(), 1);
    EXPECT_EQ(doc.Score().GetCurrentPart(), nullptr);
    EXPECT_EQ(doc.Score().GetMidi()->GetPartCount(), 1);
    doc.History().Redo();
    ASSERT_EQ(doc.Score().GetPartCount(), 2);
    EXPECT_EQ(doc.Score().GetPart(1)->GetManager()->GetSystem(0)->GetEndBarline()->GetId(), 505u);
}

// A recorded part consists of its position, its own id and the ids of the first staff, first bar,
// their measure and the two barlines. The part here has 2 staves and 3 bars, so restoring it gives
// back a smaller grid, not the whole content.
TEST(StructureOperationTest, PartOperationsRecordedFromALivePartKeepItsSkeleton)
{
    TestScoreDocument doc;
    MakePart(doc, 1, 1);
    CPart* pPart = MakePart(doc, 2, 3);
    MakePart(doc, 1, 1);
    auto skeleton = [](const PartSkeletonIds& ids) {
        return std::vector<std::uint32_t>{static_cast<std::uint32_t>(ids.index), ids.part, ids.staff, ids.bar,
                                          ids.measure, ids.beginBarline, ids.endBarline};
    };
    CSystem* pBar = pPart->GetManager()->GetSystem(0);
    const std::vector<std::uint32_t> recorded = skeleton(PartSkeletonIds::Of(pPart));
    EXPECT_EQ(recorded, (std::vector<std::uint32_t>{1, pPart->GetId(), pPart->GetManager()->GetStaff(0)->GetId(),
                                                    pBar->GetId(), pBar->GetMeasure(0)->GetId(),
                                                    pBar->GetBeginBarline()->GetId(),
                                                    pBar->GetEndBarline()->GetId()}));
    // Without a part, the index and all six ids are 0.
    EXPECT_EQ(skeleton(PartSkeletonIds::Of(nullptr)), std::vector<std::uint32_t>(7, 0));

    auto* pDelete = new COpPartDel(pPart);
    EXPECT_EQ(pDelete->GetRoot(), &doc.Score());
    const std::uint32_t nId = pPart->GetId();
    EditTransaction& t = doc.Transaction();
    t.Begin(0);
    t.Perform(pDelete);
    t.End();
    ASSERT_EQ(doc.Score().GetPartCount(), 2);
    EXPECT_EQ(doc.Score().FindPart(nId), nullptr);
    doc.History().Undo();
    ASSERT_EQ(doc.Score().GetPartCount(), 3);
    CPart* pBack = doc.Score().GetPart(1);
    EXPECT_EQ(pBack->GetId(), nId);
    EXPECT_EQ(skeleton(PartSkeletonIds::Of(pBack)), recorded) << "one staff, bar, measure and barlines, same ids";

    // An insertion recorded from the live part cannot insert it twice; its
    // inverse removes it and the insertion then restores it.
    COpPartIns insert(pBack);
    // The operations here are executed directly, so the history takes no part. The first call
    // fails because the id is still in use, and the inverse can be made from the insertion
    // nevertheless.
    EXPECT_FALSE(insert.Execute());
    std::unique_ptr<COperation> pInverse(insert.CreateInverse());
    EXPECT_TRUE(pInverse->Execute());
    EXPECT_EQ(doc.Score().FindPart(nId), nullptr);
    EXPECT_TRUE(insert.Execute());
    ASSERT_EQ(doc.Score().GetPartCount(), 3);
    EXPECT_EQ(skeleton(PartSkeletonIds::Of(doc.Score().GetPart(1))), recorded);
}

} // namespace
