/*
 * Checks the snapshot through which a part's bracket flags are edited. It takes the grouping flags
 * of the staves, works on its own entries, and changes the staves only when Apply is called. Apply
 * records the staves that differ, so the change can be undone. The tests call the snapshot
 * directly for normalising and inserting, and reach it through the part when staves are created or
 * groups relinked. In each hex digit of the flags, 1 is a member, 2 the first and 4 the last of a
 * group.
 */
#include "ScoreTestSupport.h"

#include "Score/Model/BracketSnapshot.h"

#include <gtest/gtest.h>

namespace {

using namespace bv;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

// Reads the entries of the snapshot, which can differ from StaffFlags until Apply has run.
std::vector<std::uint32_t> SnapshotFlags(const StaffBracketSnapshot& snapshot)
{
    std::vector<std::uint32_t> flags;
    for (int i = 0; i < snapshot.GetCount(); ++i)
        flags.push_back(snapshot.GetEntry(i).flags);
    return flags;
}

std::vector<std::uint32_t> StaffFlags(CPart* pPart)
{
    std::vector<std::uint32_t> flags;
    for (CStaff* pStaff : pPart->GetManager()->GetStaves())
        flags.push_back(pStaff->GetGroupingFlags());
    return flags;
}

// Writes the flags straight to the staves, with no transaction, so this setup leaves no undo step
// behind. The list must not be longer than the number of staves.
void SetFlags(CPart* pPart, const std::vector<std::uint32_t>& flags)
{
    for (std::size_t i = 0; i < flags.size(); ++i)
        pPart->GetManager()->GetStaff(static_cast<int>(i))->ApplyBracketing(flags[i]);
}

// Each digit is normalised on its own: 0x111 between 0 and 0x101 becomes 0x373, a first row for
// barlines and brace but a bracket of one. Bits already set still count, so the 5 in 1, 5, 1, 1
// ends a group and the next row starts another.
TEST(BracketSnapshotTest, NormalisingAddsTheFirstAndLastBitsOfEveryGroup)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 5, 1);
    const struct
    {
        std::vector<std::uint32_t> before;
        std::vector<std::uint32_t> after;
    } cases[] = {
        {{1, 1, 1, 0, 0}, {3, 1, 5, 0, 0}},
        {{0x11, 0x11, 0, 0x111, 0x101}, {0x33, 0x55, 0, 0x373, 0x505}},
        {{7, 7, 7, 7, 7}, {7, 7, 7, 7, 7}},
        {{1, 5, 1, 1, 0}, {3, 5, 3, 5, 0}},
    };
    for (const auto& c : cases) {
        SetFlags(pPart, c.before);
        StaffBracketSnapshot snapshot(pPart);
        snapshot.NormaliseAll();
        EXPECT_EQ(SnapshotFlags(snapshot), c.after);
        EXPECT_EQ(StaffFlags(pPart), c.before) << "nothing changes before Apply";
    }
}

// The old bottom turns from 5 into 1 and hands its last bit to the new staff. Without that step
// the group would end one staff too early.
TEST(BracketSnapshotTest, AStaffBelowTheBottomOfAGroupBecomesItsBottom)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 2, 1);
    SetFlags(pPart, {3, 5});
    // Taken while the part has two staves; InsertStaff then adds the third entry.
    StaffBracketSnapshot snapshot(pPart);
    CStaff* pNew = pPart->GetManager()->CreateStaff(0, OSSIA_NONE, 2);
    snapshot.InsertStaff(2, pNew, pPart->GetManager()->GetStaff(1));
    EXPECT_EQ(SnapshotFlags(snapshot), (std::vector<std::uint32_t>{3, 1, 5}));
}

// Creates an ossia and then a regular staff above the same top staff, to show that the kind of
// staff decides whether it joins the groups.
TEST(BracketSnapshotTest, AnOssiaAboveAGroupTopStaysOutOfTheBracketAndIsABarlineGroupOfItsOwn)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 2, 1);
    SetFlags(pPart, {0x33, 0x55});
    CStaff* pTop = pPart->GetManager()->GetStaff(0);
    EditTransaction& t = doc.Transaction();
    CStaff* pOssia = pPart->CreateStaff(&t, 0, OSSIA_ABOVE, pTop);
    ASSERT_NE(pOssia, nullptr);
    // The ossia gets 7, a barline group of one with no bracket bits, and the old top keeps its
    // first bits.
    EXPECT_EQ(StaffFlags(pPart), (std::vector<std::uint32_t>{7, 0x33, 0x55}));
    for (int b = 0; b < pOssia->GetMeasureCount(); ++b)
        EXPECT_FALSE(pOssia->GetMeasure(b)->IsShown());
    EXPECT_GRID_SOUND(pPart);
    EXPECT_EQ(doc.History().GetGroup(0)->GetNameId(), kUndoCreateStaff);

    // A regular staff in the same place joins the groups and becomes their top.
    CStaff* pRegular = pPart->CreateStaff(&t, 1, OSSIA_NONE, pPart->GetManager()->GetStaff(1));
    ASSERT_NE(pRegular, nullptr);
    // The regular staff takes over 0x33, and the old top drops to the plain member 0x11.
    EXPECT_EQ(StaffFlags(pPart), (std::vector<std::uint32_t>{7, 0x33, 0x11, 0x55}));

    // Each CreateStaff is an undo step of its own, so two undos are needed, and they must restore
    // the flags as well as remove the staves.
    doc.History().Undo();
    doc.History().Undo();
    EXPECT_EQ(StaffFlags(pPart), (std::vector<std::uint32_t>{0x33, 0x55}));
}

// When the reference staff lies on the side where the new entry has no neighbour, there is nothing
// to join. The inserted entry then keeps its staff's own flags, and the others stay as they were.
TEST(BracketSnapshotTest, JoinsWithoutANeighbourReadNothingAndChangeNothing)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 3, 1);
    SetFlags(pPart, {0x13, 0x15, 7});
    CSystemManager* pManager = pPart->GetManager();
    {
        // At the top with the reference above (lower index than the new staff).
        StaffBracketSnapshot snapshot(pPart);
        snapshot.InsertStaff(0, pManager->GetStaff(2), pManager->GetStaff(0));
        EXPECT_EQ(SnapshotFlags(snapshot), (std::vector<std::uint32_t>{7, 0x13, 0x15, 7}));
    }
    {
        // At the bottom with the reference below.
        StaffBracketSnapshot snapshot(pPart);
        snapshot.InsertStaff(3, pManager->GetStaff(0), pManager->GetStaff(2));
        EXPECT_EQ(SnapshotFlags(snapshot), (std::vector<std::uint32_t>{0x13, 0x15, 7, 0x13}));
    }
    // Without a part the snapshot has no entries, and calls with row indexes must do nothing.
    StaffBracketSnapshot empty(nullptr);
    empty.NormaliseAll();
    empty.JoinWithNext(0, 1, 2, 4);
    empty.JoinWithPrevious(0, 1, 2, 4);
    EXPECT_EQ(empty.GetCount(), 0);
}

// An unchanged snapshot must not leave an empty undo step.
TEST(BracketSnapshotTest, ApplyRecordsOnlyTheEntriesThatDiffer)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 3, 1);
    EditTransaction& t = doc.Transaction();
    {
        StaffBracketSnapshot snapshot(pPart);
        snapshot.Apply(&t);
    }
    EXPECT_EQ(doc.History().Count(), 0) << "no staff changed, nothing recorded";

    SetFlags(pPart, {0x11, 0x11, 7});
    pPart->RelinkBracketGroups(&t);
    EXPECT_EQ(StaffFlags(pPart), (std::vector<std::uint32_t>{0x33, 0x55, 7}));
    ASSERT_EQ(doc.History().Count(), 1);
    EXPECT_EQ(doc.History().GetGroup(0)->GetNameId(), kUndoChangeBracketing);
    // The third staff already has 7 and is not recorded; only the two bracketed staves change.
    EXPECT_EQ(doc.History().GetGroup(0)->GetCount(), 2);
    doc.History().Undo();
    EXPECT_EQ(StaffFlags(pPart), (std::vector<std::uint32_t>{0x11, 0x11, 7}));
}

} // namespace
