// Edits through the laid-out lines: merging lines, splitting a line at a
// barline, showing and inserting staves from a row, deleting a staff's row
// and the line parameters.
#include "LayoutTestSupport.h"
#include "ScoreFileTestSupport.h"

#include <gtest/gtest.h>

namespace layoutedits_test {

using namespace bv;
using layouttest::LayoutFixture;

// Ten bars of 10,000 on lines of 50,000: lines of 4, 4 and 2 bars.
class LineEditTest : public ::testing::Test
{
protected:
    LineEditTest() : m_part(1, 10)
    {
        // The page is high enough for every line to land on page 0, which is the page Line() reads
        // from.
        m_part.UsePages(52000, 1000000, 1000);
        m_part.Layout();
    }

    SystemLayout* Line(int n) { return m_part.Line(0, n); }

    LayoutFixture m_part;
};

TEST_F(LineEditTest, LinesMergeOnlyWithANeighbourOfAsManyBars)
{
    ASSERT_EQ(m_part.Breaks(), (std::vector<std::string>{"0,1,2,3|4,5,6,7|8,9"}));
    // Refusals report a message to the user; the catcher collects the texts so the test can count
    // them.
    scorefiletest::MessageCatcher messages;
    EXPECT_TRUE(Line(0)->CanMergeWithNext());
    EXPECT_TRUE(Line(1)->CanMergeWithPrevious());
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_FALSE(Line(1)->CanMergeWithNext());
    EXPECT_FALSE(Line(0)->CanMergeWithPrevious());
    ASSERT_EQ(messages.texts.size(), 2u);
    EXPECT_EQ(messages.texts[0], "Numbers of barlines in systems aren't equal or there are no barlines. \n"
                                 "Please check barlines before merging.");
}

TEST_F(LineEditTest, MergingMovesEachBarOfTheNextLineIntoAHiddenStaff)
{
    // The staff's second row is added hidden, so the next line's bars have
    // somewhere to go.
    CSystemManager* pManager = m_part.Manager();
    pManager->InsertStaffUndoable(nullptr, OSSIA_NONE, 1);
    // Each bar of the second line gets a different position, from 1000 to 4000, so the result
    // shows which bar it came from.
    for (int b = 0; b < 4; ++b)
        m_part.AddRect(4 + b, 0, 0, 0, 10, 10)->StorePosition(1000 * (b + 1));
    m_part.Layout();
    EditTransaction& t = m_part.Doc().Transaction();
    t.Begin(0);
    ASSERT_TRUE(Line(0)->MergeWithNext(&t));
    t.End();
    // The four bars of the second line are gone as bars of their own: 10 - 4 = 6.
    ASSERT_EQ(pManager->GetSystemCount(), 6);
    for (int b = 0; b < 4; ++b) {
        // Bar b must now hold on staff 1 what bar 4 + b held on staff 0; for b = 2 that is the
        // element at 3000.
        const CMeasure* pMeasure = m_part.Measure(b, 1);
        ASSERT_EQ(pMeasure->GetChunkCount(), 1) << b;
        EXPECT_EQ(pMeasure->GetChunks().front()->GetPosition(), 1000 * (b + 1)) << b;
    }
    EXPECT_EQ(scoretest::Describe(scoretest::GridProblems(m_part.Part())), "");
    // The whole merge lies between one Begin and End, so a single undo must bring back all ten
    // bars.
    ASSERT_TRUE(m_part.Doc().History().Undo());
    EXPECT_EQ(pManager->GetSystemCount(), 10);
    EXPECT_EQ(scoretest::Describe(scoretest::GridProblems(m_part.Part())), "");
}

TEST_F(LineEditTest, SplittingAtABarlineStartsTheNextBarAsANewLine)
{
    SystemLayout* pLine = Line(0);
    CBarlineChunk* pBarline = m_part.Bar(2)->GetBeginBarline();
    // Taken before the split. The bars start out equally wide, so bar 1's width also serves for
    // checking bar 2.
    const std::int32_t nWidth = m_part.Bar(1)->GetNominalWidth();
    EditTransaction& t = m_part.Doc().Transaction();
    t.Begin(0);
    pLine->SplitAtBarline(&t, pBarline, 30000);
    t.End();
    // The new line is indented to the split point plus 1800: 30000 + 1800.
    EXPECT_EQ(m_part.Bar(2)->GetParam(SYSPARAM_LEFT_INDENT), 31800);
    // The right indent of the old line is kept by its first bar, not by the bar at the split. With
    // a content width of 50,000 it is 21,800.
    EXPECT_EQ(m_part.Bar(0)->GetParam(SYSPARAM_RIGHT_INDENT), pLine->GetContentWidth() - 30000 + 1800);
    // The bars on both sides of the split give up 1800 each, so a bar of 10,000 becomes 8,200.
    EXPECT_EQ(m_part.Bar(1)->GetNominalWidth(), nWidth - 1800);
    EXPECT_EQ(m_part.Bar(2)->GetNominalWidth(), nWidth - 1800);
    ASSERT_TRUE(m_part.Doc().History().Undo());
    EXPECT_EQ(m_part.Bar(2)->GetParam(SYSPARAM_LEFT_INDENT), 0);
    EXPECT_EQ(m_part.Bar(1)->GetNominalWidth(), nWidth);
}

TEST_F(LineEditTest, LineParametersReachTheirBars)
{
    EditTransaction& t = m_part.Doc().Transaction();
    m_part.Bar(8)->SetParam(SYSPARAM_NAMES_OFFSET, 77);
    t.Begin(0);
    Line(1)->SetLeftIndent(&t, 500);
    // The inner bars of the line took the settings of the bar after it.
    EXPECT_EQ(m_part.Bar(4)->GetParam(SYSPARAM_LEFT_INDENT), 500);
    for (int b = 5; b <= 7; ++b)
        EXPECT_EQ(m_part.Bar(b)->GetParam(SYSPARAM_NAMES_OFFSET), 77) << b;
    // With true the margin reaches from this line to the end of the part, so bars 4 to 9 change
    // and the line before stays at 0.
    Line(1)->SetLineMargin(&t, 60, true);
    for (int b = 0; b < 10; ++b)
        EXPECT_EQ(m_part.Bar(b)->GetParam(SYSPARAM_LINE_MARGIN), b >= 4 ? 60 : 0) << b;
    // This one stays within its line but is stored in all four of its bars, not just the first.
    Line(0)->SetSpaceAboveAll(&t, 40);
    t.End();
    for (int b = 0; b < 10; ++b)
        EXPECT_EQ(m_part.Bar(b)->GetParam(SYSPARAM_SPACE_ABOVE), b < 4 ? 40 : 0) << b;
}

TEST_F(LineEditTest, DraggingTheLineEndScalesItsBars)
{
    // Read before the call, because the new nominal width is derived from the justified width and
    // not from the old nominal one.
    const std::int32_t nJustified = m_part.Bar(8)->GetJustifiedWidth();
    // The argument is the distance dragged, not the new width. Half the content width makes each
    // bar half as wide again: 12,000 would become 18,000.
    Line(2)->ScaleBarWidths(nullptr, Line(2)->GetContentWidth() / 2);
    // The bars grow by half of their justified widths.
    EXPECT_EQ(m_part.Bar(8)->GetNominalWidth(), nJustified * 3 / 2);
    EXPECT_EQ(m_part.Bar(9)->GetNominalWidth(), nJustified * 3 / 2);
}

TEST(StaffRowEditTest, InsertingARegularStaffShowsTheNextStaffThatHasNoRowInTheLine)
{
    LayoutFixture part(2, 2);
    part.UsePages(52000, 1000000, 1000);
    // Staff 1 is hidden in both bars before the layout, which leaves the line with a single row.
    for (int b = 0; b < 2; ++b)
        part.Measure(b, 1)->ApplyHidden(true);
    part.Layout();
    SystemLayout* pLine = part.Line(0, 0);
    ASSERT_EQ(pLine->GetRowCount(), 1);
    EditTransaction& t = part.Doc().Transaction();
    t.Begin(0);
    CStaff* pStaff = pLine->InsertStaff(&t, pLine->GetRows()[0], true, OSSIA_NONE, 0);
    t.End();
    EXPECT_EQ(pStaff, part.Manager()->GetStaff(1));
    // The staff count is unchanged, so the hidden staff was shown again and no new one was
    // created.
    EXPECT_EQ(part.Manager()->GetStaffCount(), 2);
    EXPECT_TRUE(part.Measure(0, 1)->IsShown());
    EXPECT_TRUE(part.Measure(1, 1)->IsShown());
}

TEST(StaffRowEditTest, InsertingAnOssiaBelowReusesOneWithoutARangeAtX)
{
    LayoutFixture part(2, 1);
    part.Manager()->GetStaff(1)->SetOssiaKind(OSSIA_BELOW);
    part.UsePages(52000, 1000000, 1000);
    part.Layout();
    SystemLayout* pLine = part.Line(0, 0);
    StaffRowLayout* pRow = pLine->FindRowOfStaff(part.Manager()->GetStaff(0));
    ASSERT_NE(pRow, nullptr);
    // Staff 1 has no ossia element and thus no range at x = 5000, so it can take the new ossia.
    EXPECT_EQ(pLine->InsertStaff(nullptr, pRow, true, OSSIA_BELOW, 5000), part.Manager()->GetStaff(1));
    EXPECT_EQ(part.Manager()->GetStaffCount(), 2);
}

TEST(StaffRowEditTest, DeletingTheLastRowHandsItsContentToTheRegularRowAbove)
{
    LayoutFixture part(2, 2);
    part.UsePages(52000, 1000000, 1000);
    part.AddRect(0, 1, 0, 0, 10, 10)->StorePosition(3000);
    part.AddRect(1, 1, 0, 0, 10, 10)->StorePosition(4000);
    part.Layout();
    SystemLayout* pLine = part.Line(0, 0);
    StaffRowLayout* pLast = pLine->FindRowOfStaff(part.Manager()->GetStaff(1));
    ASSERT_NE(pLast, nullptr);
    const int nBefore = part.Measure(0, 0)->GetChunkCount();
    EditTransaction& t = part.Doc().Transaction();
    // No Begin or End surrounds this call, yet the undo below reverts it: DeleteStaff records its
    // own undo step.
    pLast->DeleteStaff(&t);
    // Staff 0 gains the one element staff 1 had in this bar.
    EXPECT_EQ(part.Measure(0, 0)->GetChunkCount(), nBefore + 1);
    EXPECT_FALSE(part.Measure(0, 1)->IsShown());
    EXPECT_FALSE(part.Measure(1, 1)->IsShown());
    EXPECT_TRUE(part.Measure(1, 1)->IsEmpty());
    ASSERT_TRUE(part.Doc().History().Undo());
    EXPECT_TRUE(part.Measure(0, 1)->IsShown());
    EXPECT_EQ(part.Measure(0, 0)->GetChunkCount(), nBefore);
}

} // namespace layoutedits_test

namespace layoutedits_test {

TEST(AppendLinesTest, EachNewLineSplitsItsWidthIntoEqualBars)
{
    struct Case
    {
        int barsPerLine;
        int barsAdded;
    };
    // The second number is the total over the two appended lines: 2 * 3 = 6. Zero bars per line is
    // treated as one.
    for (const Case& c : {Case{3, 6}, Case{1, 2}, Case{0, 2}}) {
        LayoutFixture part(1, 1);
        part.UsePages(52000, 1000000, 1000);
        part.Layout();
        // Bar 0 is the bar before the new ones. One setting is passed on and the other is not, so
        // both get values other than 0.
        part.Bar(0)->SetParam(SYSPARAM_NAMES_OFFSET, 33);
        part.Bar(0)->SetParam(SYSPARAM_SPACE_ABOVE, 44);
        EditTransaction& t = part.Doc().Transaction();
        t.Begin(0);
        part.Part()->AppendLines(&t, 2, c.barsPerLine);
        t.End();
        ASSERT_EQ(part.Manager()->GetSystemCount(), 1 + c.barsAdded) << c.barsPerLine;
        const int n = std::max(c.barsPerLine, 1);
        const std::int32_t nWidth = part.Bar(1)->GetNominalWidth();
        EXPECT_GT(nWidth, 0);
        // An upper bound only: with three bars a line, 50,000 / 3 allows at most 16,666 for each.
        EXPECT_LE(nWidth, 50000 / n) << c.barsPerLine;
        for (int b = 1; b <= c.barsAdded; ++b) {
            EXPECT_EQ(part.Bar(b)->GetNominalWidth(), nWidth) << b;
            // The settings of the bar before them, but not its space above.
            EXPECT_EQ(part.Bar(b)->GetParam(SYSPARAM_NAMES_OFFSET), 33) << b;
            EXPECT_EQ(part.Bar(b)->GetParam(SYSPARAM_SPACE_ABOVE), 0) << b;
        }
        ASSERT_TRUE(part.Doc().History().Undo());
        EXPECT_EQ(part.Manager()->GetSystemCount(), 1);
    }
}

} // namespace layoutedits_test
