// Search and fitting helpers of the run-length page.
#include "AsciiPage.h"

#include "Recognition/PageStructure/RleImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using bv::CRleImage;
using bv::ShortRect;
using bvtest::AsciiPage;
using bvtest::RunPage;

// Flattens the four edges into a vector, so that one EXPECT_EQ compares them all and a failure
// prints the whole rectangle.
std::vector<int> Sides(const ShortRect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

TEST(RunPageHelpers, RunsAlongARowAndAColumn)
{
    RunPage page(AsciiPage({"##..###...#.....",
                            "................",
                            "#.#.#.#.#.#.#.#."}));
    ASSERT_EQ(page.Encode(), 1);
    // Two inclusive column intervals, [1,5] and [9,15]. Runs are reported whole rather than cut to
    // the interval: black [0,1] keeps its start at 0 and [4,6] its end at 6, because each merely
    // touches [1,5].
    const std::int32_t intervals[] = {1, 5, 9, 15};
    std::uint64_t runs[8];
    // The count goes in as the room in the array and comes back as the number of runs found, so it
    // has to be set again before each call.
    int count = 8;
    EXPECT_EQ(page.rle.RunsOverlapping(intervals, 2, 0, runs, &count, 0), 1);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(bv::RunPairFirst(runs[0]), 0);
    EXPECT_EQ(bv::RunPairLast(runs[0]), 1);
    EXPECT_EQ(bv::RunPairFirst(runs[1]), 4);
    EXPECT_EQ(bv::RunPairLast(runs[1]), 6);
    EXPECT_EQ(bv::RunPairFirst(runs[2]), 10);
    count = 8;
    // The last argument selects the colour, 0 for black and 1 for white. White gap [7,9] qualifies
    // through column 9 alone.
    EXPECT_EQ(page.rle.RunsOverlapping(intervals, 2, 0, runs, &count, 1), 1);
    ASSERT_EQ(count, 3) << "white gaps [2,3], [7,9], [11,15]";
    EXPECT_EQ(bv::RunPairLast(runs[2]), 15);

    // Interval [1,5] meets two black runs. With room for one, the call returns 0 but still leaves
    // the first run in the array.
    count = 1;
    EXPECT_EQ(page.rle.RunsOverlapping(intervals, 1, 0, runs, &count, 0), 0) << "room for one pair";
    EXPECT_EQ(count, 1);
    EXPECT_EQ(bv::RunPairFirst(runs[0]), 0);

    bv::RunPairList rows, found;
    // Column 0 is black in rows 0 and 2 and white in row 1, so row 1 alone meets no black run.
    // Only the widening by one row each way finds both.
    rows.Append(1, 1);
    page.rle.ColumnRunsOverlapping(rows, 0, found, bv::RectXYWH(), 0, true);
    ASSERT_EQ(found.Count(), 2) << "widened to rows 0..2";
    EXPECT_EQ(found.pairs[0], std::make_pair(0, 0));
    EXPECT_EQ(found.pairs[1], std::make_pair(2, 2));
    // Emptied before each call, so that the counts below reflect one search only.
    found.pairs.clear();
    // The rectangle starts at row 1 and is 2 rows high, which drops the run in row 0.
    page.rle.ColumnRunsOverlapping(rows, 0, found, bv::RectXYWH(0, 1, 5, 2), 0, true);
    ASSERT_EQ(found.Count(), 1) << "clipped to rows 1..2";
    EXPECT_EQ(found.pairs[0], std::make_pair(2, 2));
    found.pairs.clear();
    page.rle.ColumnRunsOverlapping(rows, 0, found, bv::RectXYWH(), 1, false);
    ASSERT_EQ(found.Count(), 1);
    EXPECT_EQ(found.pairs[0], std::make_pair(1, 1));
}

TEST(RunPageHelpers, GrowingRectanglesToWhiteBorders)
{
    RunPage page(AsciiPage({"..........",
                            "..####....",
                            "..#..#....",
                            "..####....",
                            "..........",
                            "#.........",
                            "#..##.....",
                            "##.##.....",
                            ".........."}));
    ASSERT_EQ(page.Encode(), 1);
    // Right and bottom are exclusive, so this is the single white pixel inside the hollow box.
    // Growth must end at columns 2 to 5, hence right is 6, with top and bottom untouched.
    ShortRect r{3, 2, 4, 3};
    EXPECT_EQ(page.rle.GrowToWhiteColumns(r), 1);
    EXPECT_EQ(Sides(r), (std::vector<int>{2, 2, 6, 3}));
    r = {3, 1, 4, 2};
    EXPECT_EQ(page.rle.GrowToWhiteBorders(r, 10), 1);
    EXPECT_EQ(Sides(r), (std::vector<int>{2, 1, 6, 4}));
    ShortRect same = r;
    EXPECT_EQ(page.rle.GrowToWhiteBorders(same, 10), 1) << "already enclosed by white";
    EXPECT_EQ(Sides(same), Sides(r));
    // The box is 4 columns wide, more than the limit of 3. On failure the rectangle keeps its
    // partial growth instead of being restored, so a caller that needs the old one must copy it
    // first.
    r = {3, 1, 4, 2};
    EXPECT_EQ(page.rle.GrowToWhiteBorders(r, 3), 0) << "the limit stops the growth";
    EXPECT_EQ(r.right - r.left, 3);

    // Row 6 is white across [3, 5) but for a short run at the left.
    r = {1, 5, 5, 6};
    // In columns 1 to 4, row 6 holds one black run of 2 pixels, at columns 3 and 4. With 3 as the
    // second argument it does not push the bottom down.
    EXPECT_EQ(page.rle.GrowDownToWhiteRow(r, 3), 1);
    EXPECT_EQ(r.bottom, 6) << "the black run at the left is short";
    r = {3, 5, 5, 6};
    // With 1 the same 2-pixel run counts, so rows 6 and 7 are taken in and the bottom stops at 8,
    // the first white row.
    EXPECT_EQ(page.rle.GrowDownToWhiteRow(r, 1), 1);
    EXPECT_EQ(r.bottom, 8);
}

TEST(RunPageHelpers, LeastSquaresFits)
{
    std::vector<std::int16_t> line(20, 0);
    for (int i = 1; i < 20; ++i)
        line[std::size_t(i)] = std::int16_t(3 * i + 7);
    // The error starts at -1, so the check for a non-negative value also shows that the fit wrote
    // it.
    float slope = 0, intercept = 0, error = -1;
    EXPECT_EQ(CRleImage::FitLine(line.data(), 20, &slope, &intercept, &error, 2), 20);
    EXPECT_GE(error, 0.f);

    line[1] = 0;
    EXPECT_EQ(CRleImage::FitLine(line.data(), 20, &slope, &intercept, &error, 1), 0) << "second value 0";

    // The zeros left at indices 10 and 11 end the data, so the fits see n = 10 and not 12.
    std::vector<std::int16_t> values(12, 0);
    for (int i = 1; i < 10; ++i)
        values[std::size_t(i)] = std::int16_t(i);
    EXPECT_EQ(CRleImage::FitLine(values.data(), 12, &slope, &intercept, &error, 6), 0) << "n 10 < 2 units";
    EXPECT_EQ(CRleImage::FitLine(values.data(), 12, &slope, &intercept, &error, 2), 10);
    // Sums over i = 1..9 with n = 10: si 45, sii 285, sv 45, svi 285.
    const float det = 10.f * 285.f - 45.f * 45.f;
    // Index 0 counts in n but adds nothing to the sums. As y = x passes through (0, 0), the fit is
    // exact: det is 2850 - 2025 = 825, the slope 825 / 825 = 1 and the intercept 0.
    EXPECT_FLOAT_EQ(slope, (10.f * 285.f - 45.f * 45.f) / det);
    EXPECT_FLOAT_EQ(intercept, (45.f * 285.f - 285.f * 45.f) / det);
    EXPECT_FLOAT_EQ(error, 0.f);

    std::vector<std::int16_t> bowl(16, 0);
    // The added 1 keeps the vertex at i = 8 above 0, the value that ends the data in the line
    // fits.
    for (int i = 1; i < 16; ++i)
        bowl[std::size_t(i)] = std::int16_t((i - 8) * (i - 8) + 1);
    float a = 0, b = 0, c = 0;
    EXPECT_EQ(CRleImage::FitParabola(bowl.data(), 16, &a, &b, &c, &error, 2), 16);
    EXPECT_TRUE(std::isfinite(a) && std::isfinite(b) && std::isfinite(c));
    EXPECT_GT(a, 0.f) << "opens upwards";
}

TEST(RunPageHelpers, ColumnCountHistograms)
{
    // Eight header slots come before the bins. A rectangle 20 rows high needs 21 bins, for counts
    // 0 to 20.
    std::vector<std::int16_t> histogram(8 + 21, 0);
    const ShortRect rect{100, 40, 110, 60};
    histogram[6] = 8;
    EXPECT_EQ(bv::TypicalColumnCount(histogram.data()), 10) << "empty histogram: a + a / 4";

    // Ten columns: counts 5 (four times), 6 (three), 7 (once), 0, 19.
    const std::int16_t counts[10] = {5, 5, 6, 5, 6, 5, 6, 7, 0, 19};
    EXPECT_EQ(bv::ColumnCountHistogram(rect, counts, histogram.data()), 4);
    EXPECT_EQ(histogram[0], 100);
    EXPECT_EQ(histogram[3], 60);
    // Slot 7 holds the largest bin, the same number the call returned.
    EXPECT_EQ(histogram[7], 4);
    EXPECT_EQ(histogram[8 + 5], 4);
    EXPECT_EQ(histogram[8 + 0], 1);
    histogram[6] = 2;
    // Level 2: the first value above it is 5, the candidate its successor
    // 6; level 1: the same candidate equals the answer, which falls to 5.
    EXPECT_EQ(bv::TypicalColumnCount(histogram.data()), 5);

    const ShortRect tiny{0, 0, 3, 2};
    std::vector<std::int16_t> small(8 + 3, 0);
    const std::int16_t two[3] = {1, 1, 2};
    EXPECT_EQ(bv::ColumnCountHistogram(tiny, two, small.data()), 0) << "height below 3";

    // Entry k is the number of columns whose count is at least k. Columns 100 to 103 hold 5, 5, 6,
    // 5, so entry 5 is 4 and entry 6 is 1. Filling with -1 shows that the zeros at the end are
    // really written.
    std::vector<std::int16_t> cumulative(20, -1);
    EXPECT_EQ(bv::CumulativeCounts(rect, 100, 104, counts, cumulative.data()), 0);
    EXPECT_EQ(cumulative[0], 4);
    EXPECT_EQ(cumulative[5], 4);
    EXPECT_EQ(cumulative[6], 1);
    EXPECT_EQ(cumulative[7], 0);
    EXPECT_EQ(cumulative[19], 0);
}

TEST(RunPageHelpers, TypicalCountOfASmallHistogramEnds)
{
    // A largest bin below 8 would give a zero step.
    std::vector<std::int16_t> histogram(8 + 41, 0);
    // The header is filled by hand here, so slot 7 must agree with the bins: the largest is 3, at
    // value 20. In integers 3 / 8 is 0.
    histogram[1] = 0;
    histogram[3] = 40;
    histogram[6] = 2;
    histogram[8 + 20] = 3;
    histogram[8 + 21] = 2;
    histogram[7] = 3;
    const int e = bv::TypicalColumnCount(histogram.data());
    EXPECT_GT(e, 0);
    EXPECT_LT(e, 4087);
}

TEST(RunPageHelpers, TracingVerticalStrokes)
{
    std::vector<std::string> rows(40, std::string(12, '.'));
    for (int y = 5; y < 20; ++y)
        rows[std::size_t(y)][4] = '#';
    for (int y = 22; y < 30; ++y) // a short gap, then more of the stroke
        rows[std::size_t(y)][4] = '#';
    for (int y = 8; y < 12; ++y) // a weaker stroke
        rows[std::size_t(y)][8] = '#';
    RunPage page(AsciiPage(rows), 64);
    page.sixth = 12; // e8 = 9
    page.unit = 1;
    ASSERT_EQ(page.Encode(), 1);
    std::int16_t upper[2], lower[2];
    EXPECT_EQ(page.rle.TraceVerticalStroke({0, 6, 12, 18}, 0, upper, lower, page.rle.m_pColumnRuns), 1);
    // Points hold the column, then the row. The upper end is row 5, above the rectangle's top at
    // 6, and the lower row is exclusive: the stroke's last black row is 19.
    EXPECT_EQ(upper[0], 4);
    EXPECT_EQ(upper[1], 5);
    EXPECT_EQ(lower[1], 20);
    // Rows 20 and 21 are white. The second argument must exceed the gap's length for the trace to
    // go on: 3 bridges it, 2 does not.
    page.rle.TraceVerticalStroke({0, 6, 12, 18}, 3, upper, lower, page.rle.m_pColumnRuns);
    EXPECT_EQ(lower[1], 30) << "the gap of 2 is bridged";
    page.rle.TraceVerticalStroke({0, 6, 12, 18}, 2, upper, lower, page.rle.m_pColumnRuns);
    EXPECT_EQ(lower[1], 20) << "a gap as long as the limit is not";
}

TEST(RunPageHelpers, TracingFollowsAStrokeThatStepsSideways)
{
    std::vector<std::string> rows(40, std::string(12, '.'));
    for (int y = 5; y < 20; ++y)
        rows[std::size_t(y)][4] = '#';
    for (int y = 17; y < 35; ++y) // overlaps the stroke's end, one column right
        rows[std::size_t(y)][5] = '#';
    for (int y = 1; y < 8; ++y) // too short to move the upper end
        rows[std::size_t(y)][3] = '#';
    RunPage page(AsciiPage(rows), 64);
    page.sixth = 12; // e8 = 9
    page.unit = 1;
    ASSERT_EQ(page.Encode(), 1);
    std::int16_t upper[2], lower[2];
    // No gap is allowed, yet the trace passes from column 4 to column 5 because their runs share
    // rows 17 to 19. Column 3 also overlaps the stroke, in rows 5 to 7, but its run is only 7 rows
    // long and the upper end stays at row 5.
    page.rle.TraceVerticalStroke({0, 6, 12, 18}, 0, upper, lower, page.rle.m_pColumnRuns);
    EXPECT_EQ(std::vector<int>({upper[0], upper[1]}), std::vector<int>({4, 5}));
    EXPECT_EQ(std::vector<int>({lower[0], lower[1]}), std::vector<int>({5, 35}));
}

} // namespace
