// The ledger-line segment finder on drawn staves (spacing 20, lines two
// rows thick at the given tops).
#include "StavePage.h"

#include "Recognition/Recognizers/Notes/LedgerSegments.h"

#include <gtest/gtest.h>

namespace h101ledger {

using bv::FindLedgerSegments;
using bv::LedgerGroups;
using bvtest::DrawnStaves;

// Every rectangle of every group.
std::vector<bv::RectXYWH> All(const LedgerGroups& groups)
{
    // Flattens the groups in order, so a test can count and check rectangles without depending on
    // how they were grouped; an empty group adds nothing.
    std::vector<bv::RectXYWH> out;
    for (const auto& g : groups)
        out.insert(out.end(), g.begin(), g.end());
    return out;
}

TEST(LedgerSegments, TwoLedgersOneSpaceApartFormOneGroupAboveAndBelow)
{
    DrawnStaves page(1000, 600, {200});
    // Above: lines at 180 and 160; below: 300 and 320 (the bottom line is 280).
    page.Fill(400, 180, 40, 2);
    page.Fill(400, 160, 40, 2);
    page.Fill(600, 300, 40, 2);
    page.Fill(600, 320, 40, 2);
    page.Finish();
    const auto& params = page.rec.GetStave(0).Params();

    LedgerGroups above;
    FindLedgerSegments(page.rec, 100, 900, true, params, above);
    ASSERT_EQ(above.size(), 1u);
    ASSERT_EQ(above[0].size(), 2u);
    // Order matters within a group: the rectangle nearest the stave comes first, here 180, then
    // 160 one spacing further out. Below the stave the same rule gives 300, then 320.
    EXPECT_EQ(above[0][0].top, 180);
    EXPECT_EQ(above[0][1].top, 160);
    for (const auto& r : above[0]) {
        // The drawn ink spans columns 400 to 439. A found segment may overshoot it by up to 30
        // columns on either side, the window width at this spacing.
        EXPECT_GE(r.left, 400 - 30);
        EXPECT_LE(r.left + r.width, 440 + 30);
    }

    LedgerGroups below;
    FindLedgerSegments(page.rec, 100, 900, false, params, below);
    ASSERT_EQ(below.size(), 1u);
    ASSERT_EQ(below[0].size(), 2u);
    EXPECT_EQ(below[0][0].top, 300);
    EXPECT_EQ(below[0][1].top, 320);
}

TEST(LedgerSegments, StaveLinesAloneGiveNothingAndNarrowRangesGiveNothing)
{
    DrawnStaves page(1000, 600, {200});
    page.Fill(400, 180, 40, 2);
    page.Finish();
    const auto& params = page.rec.GetStave(0).Params();
    LedgerGroups groups;
    FindLedgerSegments(page.rec, 100, 900, false, params, groups);
    EXPECT_TRUE(groups.empty()) << "the stave's own lines are no ledgers";
    // e = 30 for spacing 20: a range of 29 columns holds no window.
    FindLedgerSegments(page.rec, 405, 434, true, params, groups);
    EXPECT_TRUE(groups.empty());
    // One column more than the call before: 435 - 405 = 30, exactly one window. The group list is
    // still empty at this point, so the single group comes from this call.
    FindLedgerSegments(page.rec, 405, 435, true, params, groups);
    EXPECT_EQ(groups.size(), 1u);
}

TEST(LedgerSegments, SeparateLedgersMakeSeparateGroupsAndGroupsAreAppended)
{
    DrawnStaves page(1000, 600, {200});
    page.Fill(300, 180, 40, 2);
    page.Fill(600, 180, 40, 2);
    page.Fill(600, 160, 40, 2);
    page.Finish();
    LedgerGroups groups(1); // an earlier group stays first
    FindLedgerSegments(page.rec, 100, 900, true, page.rec.GetStave(0).Params(), groups);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_TRUE(groups[0].empty());
    // Groups follow from left to right: the lone ledger at column 300 first, then the pair at
    // column 600.
    EXPECT_EQ(groups[1].size(), 1u);
    EXPECT_EQ(groups[2].size(), 2u);
}

TEST(LedgerSegments, WalkStopsAtTheNeighbouringStave)
{
    // Stave 0 at 100..180; stave 1 with spacing 10 at 290..330.
    DrawnStaves page(1000, 600, {100});
    page.staves.count = 2;
    {
        bv::StaveRecord& r = page.staves.records[1];
        // The copy keeps the other fields of stave 0 valid; only the spacing and the line rows of
        // both samples are then replaced, giving rows 290, 300, 310, 320 and 330.
        r = page.staves.records[0];
        r.w[bv::kSwSpacing] = 10;
        for (int k = 0; k < 2; ++k)
            for (int l = 0; l < 5; ++l)
                r.Sample(k)[2 + l] = 290 + 10 * l;
        for (int l = 0; l < 5; ++l)
            page.Fill(100, 290 + 10 * l, 800, 2);
    }
    // Five ledgers at 200, 220, 240, 260 and 280. One more step of 20 would land on 300, which is
    // a drawn line of stave 1, so a walk that ignored the neighbour would find ink there.
    for (int y = 200; y <= 280; y += 20)
        page.Fill(500, y, 40, 2);
    page.Finish();
    LedgerGroups groups;
    FindLedgerSegments(page.rec, 100, 900, false, page.rec.GetStave(0).Params(), groups);
    const auto all = All(groups);
    ASSERT_EQ(all.size(), 5u);
    for (const auto& r : all)
        EXPECT_LT(r.top, 290) << "reached into the stave below";
}

TEST(LedgerSegments, SegmentNarrowerThanTheWindowIsNotFollowed)
{
    DrawnStaves page(1000, 600, {200});
    page.Fill(400, 180, 40, 2);
    page.Fill(400, 160, 40, 2);
    page.Finish();
    const auto& params = page.rec.GetStave(0).Params();
    // Both widths lie wholly over the ledger at 160 (columns 400 to 439), so only the width
    // decides: 29 leaves the starting segment alone, 30 adds the next row to the same vector.
    for (const int width : {29, 30}) {
        std::vector<bv::LedgerSegment> segments{{bv::RectXYWH(405, 180, width, 2), 180, 200}};
        bv::ExtendLedgerRows(page.rec, true, params, segments);
        EXPECT_EQ(segments.size(), width < 30 ? 1u : 2u) << width;
    }
}

} // namespace h101ledger
