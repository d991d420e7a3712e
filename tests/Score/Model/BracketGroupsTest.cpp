/*
 * Checks the functions that keep staff groups as bit flags, one word per staff row. Each kind of
 * group has its own hex digit: 0x1 for barlines, 0x10 for brackets and 0x100 for braces. Within a
 * digit, 1 marks a member, 2 the first row and 4 the last, so three rows read 3, 1, 5 and a group
 * of one reads 7. The tables cover setting and clearing groups, finding and correcting broken
 * ones, and deriving barline groups. The functions change the flags in place, so the loops work on
 * copies.
 */
#include "Score/Model/BracketGroups.h"

#include <gtest/gtest.h>

namespace {

using namespace bv;
using brackets::Flags;

// One call of ApplyBracket: the flags before, the kind's member bit, the rows it is given, whether
// to add or remove, and the flags expected after.
struct ApplyCase
{
    const char* name;
    Flags before;
    int kind;
    std::vector<int> rows;
    bool add;
    Flags after;
};

// Adding makes the listed rows one new group. Clearing barlines on rows 1 to 3 of six splits the
// group: row 1 closes the part above with 5, row 2 stands free with 0, and row 3 opens the part
// below with 3. Removing a bracket clears just the listed row and leaves its neighbours
// unrepaired. Kind 0 drops brackets and braces but keeps the barline digit.
TEST(BracketGroupsTest, ApplyBracketSetsAndClearsGroupsOnTheListedRows)
{
    const ApplyCase cases[] = {
        {"bracket on one staff", {0x7, 0x7}, 0x10, {1}, true, {0x7, 0x77}},
        {"bracket on three staves", {0, 0, 0, 0}, 0x10, {0, 1, 2}, true, {0x30, 0x10, 0x50, 0}},
        {"brace on two staves keeps barlines", {0x3, 0x5}, 0x100, {0, 1}, true, {0x303, 0x505}},
        {"barline add over a single staff", {0x0}, 0x1, {0}, true, {0x7}},
        {"barline add over three", {0x7, 0x7, 0x7}, 0x1, {0, 1, 2}, true, {0x3, 0x1, 0x5}},
        {"barline clear inside a six-staff group",
         {0x3, 0x1, 0x1, 0x1, 0x1, 0x5}, 0x1, {1, 2, 3}, false, {0x3, 0x5, 0x0, 0x3, 0x1, 0x5}},
        {"barline clear on one staff", {0x1}, 0x1, {0}, false, {0x3}},
        {"clear all leaves barline bits", {0x773, 0x115, 0x7}, 0, {0, 1, 2}, true, {0x3, 0x5, 0x7}},
        {"bracket remove", {0x30, 0x10, 0x50}, 0x10, {1}, false, {0x30, 0x0, 0x50}},
        {"other bits survive", {0x10000}, 0x10, {0}, true, {0x10070}},
        {"no rows", {0x7}, 0x10, {}, true, {0x7}},
    };
    for (const ApplyCase& c : cases) {
        Flags flags = c.before;
        const int nCount = brackets::ApplyBracket(flags, c.kind, c.rows, c.add);
        EXPECT_EQ(flags, c.after) << c.name;
        // The result counts the rows worked on, which here are all the rows listed.
        EXPECT_EQ(nCount, static_cast<int>(c.rows.size())) << c.name;
    }
}

TEST(BracketGroupsTest, MoreThanAHundredRowsAreAllWorkedOn)
{
    Flags flags(150, 0);
    const std::vector<int> rows = brackets::AllRows(flags);
    EXPECT_EQ(brackets::ApplyBracket(flags, 0x10, rows, true), 150);
    EXPECT_EQ(flags.front(), 0x30u);
    EXPECT_EQ(flags[120], 0x10u);
    EXPECT_EQ(flags.back(), 0x50u);
    EXPECT_EQ(brackets::FindGroupError(flags), -1);
    // A row out of the table is skipped, not written.
    EXPECT_EQ(brackets::ApplyBracket(flags, 0x10, {149, 150, -1}, false), 1);
    EXPECT_EQ(flags.back(), 0x0u);
}

// The error is the index of the first inconsistent row, or -1 if there is none.
struct CorrectCase
{
    const char* name;
    Flags before;
    int error;
    Flags after;
};

// A row can be reported while the row above it is the one that changes. In the bracket inside a
// bracket, row 2 opens a group while one is open, so row 1 becomes the last, 0x50. Braces also
// give way to brackets: a brace is cut where a bracket starts or ends inside it.
TEST(BracketGroupsTest, CorrectionClosesGroupsAndFindsTheFirstBadRow)
{
    const CorrectCase cases[] = {
        {"consistent", {0x30, 0x10, 0x50, 0x7}, -1, {0x30, 0x10, 0x50, 0x7}},
        {"bracket inside a bracket",
         {0x30, 0x10, 0x30, 0x50, 0x10, 0x50}, 2, {0x30, 0x50, 0x30, 0x50, 0x30, 0x50}},
        {"member with nothing open", {0x0, 0x0, 0x10, 0x50}, 2, {0x0, 0x0, 0x30, 0x50}},
        {"group left open above a plain staff", {0x30, 0x10, 0x0}, 2, {0x30, 0x50, 0x0}},
        {"last with nothing open", {0x50}, 0, {0x70}},
        {"open group at the end stays", {0x30, 0x10}, -1, {0x30, 0x10}},
        {"brace cut where a bracket starts",
         {0x300, 0x130, 0x550}, 1, {0x700, 0x330, 0x550}},
        {"brace cut where a bracket ends", {0x330, 0x150, 0x500}, 1, {0x330, 0x550, 0x700}},
    };
    for (const CorrectCase& c : cases) {
        EXPECT_EQ(brackets::FindGroupError(c.before), c.error) << c.name;
        Flags flags = c.before;
        brackets::CorrectGroups(flags);
        EXPECT_EQ(flags, c.after) << c.name;
        // Corrected flags must pass the check themselves, so a second correction has nothing left
        // to find.
        EXPECT_EQ(brackets::FindGroupError(flags), -1) << c.name;
    }
}

// By brackets, the barline digit copies the shape of the bracket or brace, and neighbouring plain
// staves join into one group. Regrouping goes by runs: a row with 0 becomes a group of its own and
// ends the run, and a first bit starts a new one, so 1, 3, 1 becomes 7, 3, 5. By staff, each
// barline digit becomes 7.
TEST(BracketGroupsTest, BarlineGroupsFollowBracketsOrRegroupRuns)
{
    struct Case
    {
        const char* name;
        void (*run)(Flags&);
        Flags before;
        Flags after;
    };
    const Case cases[] = {
        {"by brackets", brackets::BreakBarlinesByBrackets,
         {0x30, 0x50, 0x0, 0x300, 0x500, 0x70}, {0x33, 0x55, 0x7, 0x303, 0x505, 0x77}},
        {"by brackets, adjacent bracket groups", brackets::BreakBarlinesByBrackets,
         {0x30, 0x50, 0x30, 0x50}, {0x33, 0x55, 0x33, 0x55}},
        {"by brackets, plain staves join", brackets::BreakBarlinesByBrackets, {0x7, 0x7, 0x7}, {0x3, 0x1, 0x5}},
        {"regroup runs", brackets::RegroupBarlines,
         {0x3, 0x5, 0x0, 0x3, 0x1, 0x5}, {0x3, 0x5, 0x7, 0x3, 0x1, 0x5}},
        {"regroup after a cleared middle", brackets::RegroupBarlines,
         {0x1, 0x1, 0x0, 0x1}, {0x3, 0x5, 0x7, 0x7}},
        {"regroup splits before a first", brackets::RegroupBarlines, {0x1, 0x3, 0x1}, {0x7, 0x3, 0x5}},
        {"by staff", brackets::BreakBarlinesByStaff, {0x33, 0x1, 0x5}, {0x37, 0x7, 0x7}},
    };
    for (const Case& c : cases) {
        Flags flags = c.before;
        c.run(flags);
        EXPECT_EQ(flags, c.after) << c.name;
    }
}

} // namespace
