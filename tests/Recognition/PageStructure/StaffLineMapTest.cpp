// The staff-line map: one line traced over a small page, and the map of a
// drawn kit page with its stave range and run lookups.
#include "AsciiPage.h"
#include "Harness.h"

#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageStructure/StaffLineMap.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

namespace stafflinemaptest {

using bv::CStaffLineMap;

// A 120 x 40 page with a line on rows 20 and 21 across it, a filled head of
// 11 rows over columns 40-49, and one column (70) where the line is thinner
// and sits one row higher.
bvtest::RunPage LinePage()
{
    bvtest::DibPtr page = bvtest::BlankPage(120, 40);
    for (int x = 0; x < 120; ++x) {
        if (x == 70) {
            bvtest::SetInk(page.get(), x, 19, true);
            continue;
        }
        bvtest::SetInk(page.get(), x, 20, true);
        bvtest::SetInk(page.get(), x, 21, true);
    }
    for (int x = 40; x < 50; ++x)
        for (int y = 16; y < 27; ++y)
            bvtest::SetInk(page.get(), x, y, true);
    return bvtest::RunPage(std::move(page));
}

TEST(StaffLineMap, TraceLine)
{
    bvtest::RunPage page = LinePage();
    ASSERT_EQ(page.Encode(), 1);
    CStaffLineMap::LineRuns runs;
    // One point: nothing traced.
    CStaffLineMap::TraceLine(page.rle, {{0, 20}}, 11, runs);
    EXPECT_TRUE(runs.empty());

    struct Case
    {
        int y;        // the polyline's row
        int expected; // runs recorded
    } cases[] = {
        {20, 110}, // on the line: every column but the head's
        {23, 110}, // one row below the line's end: the thin run above is taken
        {30, 0},   // too far from the line
    };
    for (const Case& c : cases) {
        runs.clear();
        CStaffLineMap::TraceLine(page.rle, {{0, c.y}, {120, c.y}}, 5, runs);
        EXPECT_EQ(int(runs.size()), c.expected) << c.y;
        for (const auto& r : runs) {
            EXPECT_FALSE(r.x >= 40 && r.x < 50) << "the head is no line run";
            EXPECT_EQ(r.width, 1);
            EXPECT_EQ(r.height, r.x == 70 ? 1 : 2);
            EXPECT_EQ(r.y, r.x == 70 ? 19 : 20);
        }
    }
    // Sorted by x and found by range.
    runs.clear();
    CStaffLineMap::TraceLine(page.rle, {{0, 20}, {120, 20}}, 5, runs);
    const auto range = bv::FindRunsInColumnRange(runs, 38, 52);
    ASSERT_EQ(range.second - range.first + 1, 5);
    EXPECT_EQ(runs[std::size_t(range.first)].x, 38);
    EXPECT_EQ(runs[std::size_t(range.second)].x, 52);
    const auto none = bv::FindRunsInColumnRange(runs, 41, 48);
    EXPECT_EQ(none.first, 0);
    EXPECT_EQ(none.second, -1);
}

TEST(StaffLineMap, DrawnPageStavesAndRuns)
{
    bvtest::ScopedGuiApp app;
    omrkit::Harness h(*omrkit::FindPage(omrkit::StandardPages(), "times"));
    ASSERT_TRUE(h.Ok()) << h.Error();
    CStaffLineMap map(h.Rec());
    map.Build(h.Rec().m_runPage);
    ASSERT_EQ(map.StaveCount(), h.StaveCount());
    const std::vector<int> rows0 = h.LineRows(0);
    const std::vector<int> rows1 = h.LineRows(1);
    ASSERT_EQ(map.Lines(1).size(), 5u);
    for (int j = 0; j < 5; ++j)
        EXPECT_GT(map.Runs(1, j).size(), 1500u) << j;

    // Between staves 0 and 1, touching neither.
    const noveral::Rect between{1000, rows0.back() + 20, 30, rows1.front() - rows0.back() - 40};
    EXPECT_EQ(map.StaveRangeForRect(between), std::make_pair(-1, -2));
    std::vector<CStaffLineMap::RunSpan> spans;
    map.FindRunsInRect(between, spans);
    EXPECT_TRUE(spans.empty());

    // Over the two lower lines of stave 1: two spans of ten runs.
    const noveral::Rect lower{1000, rows1[3] - 2, 10, rows1[4] - rows1[3] + 5};
    EXPECT_EQ(map.StaveRangeForRect(lower), std::make_pair(1, 1));
    map.FindRunsInRect(lower, spans);
    ASSERT_EQ(spans.size(), 2u);
    for (const auto& s : spans) {
        EXPECT_EQ(s.stave, 1);
        EXPECT_EQ(s.end - s.first, 10);
        EXPECT_EQ(map.Runs(1, s.line)[std::size_t(s.first)].x, 1000);
    }
    EXPECT_EQ(spans[0].line, 3);
    EXPECT_EQ(spans[1].line, 4);
}

} // namespace stafflinemaptest
