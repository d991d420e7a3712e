// Column runs of a measure: run finding and its list limit, profile
// subtraction, the merge of the three bands, sorted rectangle lists, and
// the whole pass on a drawn stave with known items taken out.
#include "AsciiPage.h"

#include "Recognition/PageStructure/Barlines.h"
#include "Recognition/PageRecognizer/ColumnRuns.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using bv::ShortRect;

std::vector<std::vector<int>> RunEntries(const std::int16_t* list, int from = bv::kRunListHeader)
{
    std::vector<std::vector<int>> out;
    for (int i = from; i + 4 <= list[0]; i += 4)
        out.push_back({list[i], list[i + 1], list[i + 2], list[i + 3]});
    return out;
}

TEST(ColumnRuns, RunsAboveTheThresholdStopAtTheListLimit)
{
    std::int16_t list[bv::kRunListElements];
    bv::ResetRunList(list);
    const std::int16_t profile[] = {0, 5, 5, 1, 7, 7, 7, 0, 9};
    EXPECT_EQ(3, bv::FindColumnRuns(5, 10, 19, profile, list));
    EXPECT_EQ((std::vector<std::vector<int>>{{11, 2, 5, 0}, {14, 3, 7, 0}, {18, 1, 9, 0}}), RunEntries(list));

    // One more entry fits at 996 elements, none at 1000.
    list[0] = bv::kRunListElements - 4;
    bv::FindColumnRuns(5, 10, 19, profile, list);
    EXPECT_EQ(bv::kRunListElements, list[0]);
    EXPECT_EQ(11, list[bv::kRunListElements - 4]);
    bv::FindColumnRuns(0, 10, 19, profile, list);
    EXPECT_EQ(bv::kRunListElements, list[0]);
}

TEST(ColumnRuns, SubtractionCoversTheSharedColumnsOnly)
{
    std::vector<std::int16_t> band(10, 20);
    const std::vector<std::int16_t> item = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(0, bv::SubtractProfile(ShortRect{10, 0, 20, 10}, band.data(), ShortRect{20, 0, 26, 10}, item.data()));
    EXPECT_EQ(0, bv::SubtractProfile(ShortRect{10, 0, 20, 10}, band.data(), ShortRect{12, 10, 18, 20}, item.data()));
    EXPECT_EQ(std::vector<std::int16_t>(10, 20), band);
    EXPECT_EQ(1, bv::SubtractProfile(ShortRect{10, 0, 20, 10}, band.data(), ShortRect{16, 5, 22, 30}, item.data()));
    EXPECT_EQ((std::vector<std::int16_t>{20, 20, 20, 20, 20, 20, 19, 18, 17, 16}), band);
}

TEST(ColumnRuns, MergeJoinsTouchingEntriesOfTheThreeBands)
{
    bv::CPageRecognizer rec;
    rec.SetPage(400, 300, 300); // unit 4: margin 2, widening 4
    std::int16_t upper[bv::kRunListElements], stave[bv::kRunListElements], lower[bv::kRunListElements],
        merged[bv::kRunListElements];
    for (std::int16_t* l : {upper, stave, lower, merged})
        bv::ResetRunList(l);
    const std::int16_t old[] = {50, 3, 40, 72};
    std::memcpy(upper + 4, old, sizeof old);
    upper[0] = 8;
    upper[1] = 8; // an earlier measure's entry is not merged again
    const std::int16_t a[] = {100, 3, 70, 72}, b[] = {101, 3, 96, 144}, c[] = {228, 8, 90, 144},
                       d[] = {100, 3, 52, 216};
    std::memcpy(upper + 8, a, sizeof a);
    upper[0] = 12;
    std::memcpy(stave + 4, b, sizeof b);
    std::memcpy(stave + 8, c, sizeof c);
    stave[0] = 12;
    std::memcpy(lower + 4, d, sizeof d);
    lower[0] = 8;
    EXPECT_EQ(2, bv::MergeZoneLists(rec, merged, upper, stave, lower));
    EXPECT_EQ((std::vector<std::vector<int>>{{98, 10, 24, 72}, {226, 12, 22, 144}}), RunEntries(merged));
}

TEST(ColumnRuns, SortedInsertionKeepsLeftThenTopOrder)
{
    std::vector<std::int16_t> list(bv::kSortedListElements);
    bv::ResetRunList(list.data());
    const std::int16_t rects[][4] = {{5, 1, 9, 9}, {3, 9, 4, 12}, {5, 0, 6, 6}, {3, 2, 7, 3}};
    for (const auto& r : rects)
        EXPECT_EQ(1, bv::InsertSortedEntry(r, list.data()));
    EXPECT_EQ(4, list[1]); // the last one went first
    EXPECT_EQ((std::vector<std::vector<int>>{{3, 2, 7, 3}, {3, 9, 4, 12}, {5, 0, 6, 6}, {5, 1, 9, 9}}),
              RunEntries(list.data()));
    list[0] = bv::kSortedListElements;
    EXPECT_EQ(0, bv::InsertSortedEntry(rects[0], list.data()));
    EXPECT_EQ(bv::kSortedListElements, list[0]);
}

// A five-line stave (spacing 12, lines 2 thick) with a long stem, a dark
// block above the stave raising the upper band's mean, two short strokes
// in that band and two blocks in the stave for known items.
struct DrawnMeasure
{
    static constexpr int kWidth = 400, kHeight = 300;
    bvtest::DibPtr page;
    bv::CPageRecognizer rec;
    bv::StaveRecord stave{};
    bv::ZoneRecord zones;
    std::unique_ptr<bv::ColumnRunWork> work = std::make_unique<bv::ColumnRunWork>();

    DrawnMeasure()
    {
        std::vector<std::string> rows(kHeight, std::string(kWidth, '.'));
        auto fill = [&rows](int left, int top, int right, int bottom) {
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x)
                    rows[std::size_t(y)][std::size_t(x)] = '#';
        };
        for (int i = 0; i < 5; ++i)
            fill(10, 120 + 12 * i, 390, 122 + 12 * i);
        fill(20, 30, 380, 60);    // upper-band mean 31
        fill(100, 60, 103, 221);  // the stem
        fill(300, 80, 303, 105);  // 55 in the upper band: kept
        fill(320, 80, 323, 95);   // 45: under 3s/2 + mean
        fill(200, 100, 216, 167); // known items
        fill(220, 100, 236, 167);
        page = bvtest::AsciiPage(rows);
        rec.SetPage(kWidth, kHeight, 300);
        EXPECT_EQ(1, rec.m_runPage.EncodePage(page->bits));

        stave.w[bv::kSwSpacing] = 12;
        stave.w[bv::kSwColumnBlack] = 10;
        zones.upper = ShortRect{20, 24, 380, 120};
        zones.stave = ShortRect{20, 96, 380, 192};
        zones.lower = ShortRect{20, 168, 380, 264};
        work->Reset();
    }
    void Exclude(std::int16_t* list, std::int16_t l, std::int16_t t, std::int16_t r, std::int16_t b)
    {
        const std::int16_t e[] = {l, t, r, b};
        bv::InsertSortedEntry(e, list);
    }
};

TEST(MeasureColumnRuns, BandsFindTheirDarkColumnsAboveTheirThresholds)
{
    DrawnMeasure m;
    ASSERT_EQ(1, bv::FindMeasureColumnRuns(m.rec, m.stave, *m.work, m.zones));
    // Upper band: 3s/2 + its mean 31 = 49 keeps the stem (90) and the 55
    // stroke, not the 45 one.
    EXPECT_EQ((std::vector<std::vector<int>>{{100, 3, 90, 72}, {300, 3, 55, 72}}), RunEntries(m.work->upper));
    // Stave band: 3s/2 + the line weight 10.
    EXPECT_EQ((std::vector<std::vector<int>>{{100, 3, 96, 144}, {200, 16, 69, 144}, {220, 16, 69, 144}}),
              RunEntries(m.work->stave));
    // Lower band: the lines at 168 give it a mean of 2.
    EXPECT_EQ((std::vector<std::vector<int>>{{100, 3, 53, 216}}), RunEntries(m.work->lower));
    EXPECT_EQ(4, m.work->upper[1]);

    // The stem ends up as one stroke through the bands.
    const auto strokes = RunEntries(m.work->merged, m.work->merged[1]);
    bool stem = false;
    for (const auto& s : strokes)
        if (s[0] <= 100 && s[0] + s[1] >= 103 && s[2] >= 150)
            stem = true;
    EXPECT_TRUE(stem);

    // The next measure's runs start a new section.
    const int end = m.work->upper[0];
    m.zones.upper = ShortRect{290, 24, 380, 120};
    ASSERT_EQ(1, bv::FindMeasureColumnRuns(m.rec, m.stave, *m.work, m.zones));
    EXPECT_EQ(end, m.work->upper[1]);
    EXPECT_EQ((std::vector<std::vector<int>>{{300, 3, 55, 72}}), RunEntries(m.work->upper, end));
}

TEST(MeasureColumnRuns, KnownItemsAreTakenOutOnceWithAGapAfterEach)
{
    DrawnMeasure m;
    m.Exclude(m.work->exclusions, 200, 100, 216, 167);
    m.Exclude(m.work->exclusions, 220, 100, 236, 167);
    ASSERT_EQ(1, bv::FindMeasureColumnRuns(m.rec, m.stave, *m.work, m.zones));
    // The first item covers 188..228 once widened; the second starts s
    // after it, so columns 228..235 of its block stay.
    EXPECT_EQ((std::vector<std::vector<int>>{{100, 3, 96, 144}, {228, 8, 69, 144}}), RunEntries(m.work->stave));
    // Lower-band items come from their own list.
    DrawnMeasure n;
    n.Exclude(n.work->lowerExclusions, 100, 168, 103, 221);
    ASSERT_EQ(1, bv::FindMeasureColumnRuns(n.rec, n.stave, *n.work, n.zones));
    EXPECT_TRUE(RunEntries(n.work->lower).empty());
    EXPECT_EQ(3u, RunEntries(n.work->stave).size());
}

TEST(MeasureColumnRuns, RefinementCutsStrokesBridgingSingleEmptyRows)
{
    std::vector<std::string> rows(200, std::string(200, '.'));
    auto fill = [&rows](int left, int top, int right, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                rows[std::size_t(y)][std::size_t(x)] = '#';
    };
    fill(50, 40, 53, 60); // one empty row: one stroke
    fill(50, 61, 53, 81);
    fill(100, 40, 103, 60); // two empty rows: two strokes
    fill(100, 62, 103, 81);
    fill(150, 40, 153, 45); // five rows: not taller than a - a/2
    fill(170, 30, 173, 90); // under a known item from above
    bvtest::DibPtr page = bvtest::AsciiPage(rows);
    bv::CPageRecognizer rec;
    rec.SetPage(200, 200, 300);
    ASSERT_EQ(1, rec.m_runPage.EncodePage(page->bits));
    bv::StaveRecord stave{};
    stave.w[bv::kSwSpacing] = 12;
    stave.w[bv::kSwColumnBlack] = 10;
    bv::ZoneRecord zones;
    zones.upper = ShortRect{0, 20, 200, 100};
    zones.lower = ShortRect{0, 100, 200, 180};
    auto work = std::make_unique<bv::ColumnRunWork>();
    work->Reset();
    const std::int16_t item[] = {160, 20, 185, 50};
    bv::InsertSortedEntry(item, work->exclusions);
    const std::int16_t entries[][4] = {{50, 3, 40, 60}, {100, 3, 39, 60}, {150, 3, 5, 60}, {170, 3, 60, 60}};
    for (const auto& e : entries) {
        std::memcpy(work->merged + work->merged[0], e, sizeof e);
        work->merged[0] = std::int16_t(work->merged[0] + 4);
    }
    EXPECT_EQ(1, bv::RefineStrokeList(rec, stave, *work, zones));
    // (x, width, height, centre y)
    EXPECT_EQ((std::vector<std::vector<int>>{{50, 3, 41, 60}, {100, 3, 20, 50}, {100, 3, 19, 71}, {170, 3, 40, 70}}),
              RunEntries(work->merged));
}

bv::StaveRecord FiveLines(int top, int left = 10, int right = 390)
{
    bv::StaveRecord r{};
    r.w[bv::kSwSpacing] = 12;
    r.w[bv::kSwColumnBlack] = 10;
    r.w[bv::kSwLeft] = left;
    r.w[bv::kSwRight] = right;
    r.w[bv::kSwSampleCount] = 2;
    for (int k = 0; k < 2; ++k) {
        std::int32_t* s = r.Sample(k);
        s[0] = k ? right : left;
        s[1] = 5;
        for (int i = 0; i < 5; ++i)
            s[2 + i] = top + 12 * i;
    }
    return r;
}

std::vector<int> Rect(const ShortRect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

TEST(MeasureZones, BandsOfEachMeasureBetweenItsBarlines)
{
    bv::CPageRecognizer rec;
    rec.SetPage(400, 300, 300); // unit 4
    const bv::StaveRecord stave = FiveLines(120);
    bv::BarlineEntry block[3] = {};
    block[0].v[bv::kBhEnd] = 3;
    block[1].v[bv::kBvLeft] = 148;
    block[1].v[bv::kBvRight] = 151;
    block[2].v[bv::kBvLeft] = 300;
    block[2].v[bv::kBvRight] = 303;

    bv::ZoneRecord z;
    ASSERT_EQ(1, bv::MeasureZones(rec, 1, stave, nullptr, nullptr, z, block));
    EXPECT_EQ((std::vector<int>{14, 24, 144, 120}), Rect(z.upper));
    EXPECT_EQ((std::vector<int>{14, 96, 144, 192}), Rect(z.stave));
    EXPECT_EQ((std::vector<int>{14, 168, 144, 264}), Rect(z.lower));
    ASSERT_EQ(1, bv::MeasureZones(rec, 2, stave, nullptr, nullptr, z, block));
    EXPECT_EQ((std::vector<int>{155, 24, 296, 120}), Rect(z.upper));
    z.leftBound = 200;
    ASSERT_EQ(1, bv::MeasureZones(rec, 2, stave, nullptr, nullptr, z, block));
    EXPECT_EQ(204, z.stave.left);
    z.leftBound = 0;
    ASSERT_EQ(1, bv::MeasureZones(rec, 3, stave, nullptr, nullptr, z, block));
    EXPECT_EQ((std::vector<int>{307, 168, 386, 264}), Rect(z.lower));
    EXPECT_EQ(0, bv::MeasureZones(rec, 4, stave, nullptr, nullptr, z, block));
    EXPECT_EQ(0, bv::MeasureZones(rec, 0, stave, nullptr, nullptr, z, block));

    // A last barline within a spacing of the stave's end leaves no measure
    // after it.
    block[2].v[bv::kBvLeft] = 378;
    block[2].v[bv::kBvRight] = 381;
    EXPECT_EQ(0, bv::MeasureZones(rec, 3, stave, nullptr, nullptr, z, block));

    // Near the page's top and bottom the bands stop at the page.
    ASSERT_EQ(1, bv::MeasureZones(rec, 1, FiveLines(20), nullptr, nullptr, z, block));
    EXPECT_EQ(0, z.upper.top);
    EXPECT_EQ(0, z.stave.top);
    ASSERT_EQ(1, bv::MeasureZones(rec, 1, FiveLines(230), nullptr, nullptr, z, block));
    EXPECT_EQ(300, z.lower.bottom);
    EXPECT_EQ(300, z.stave.bottom);
}

TEST(MeasureZones, NeighbourStavesLimitTheBands)
{
    bv::CPageRecognizer rec;
    rec.SetPage(400, 300, 300);
    const bv::StaveRecord stave = FiveLines(120), above = FiveLines(0), below = FiveLines(200);
    bv::ZoneRecord z;
    ASSERT_EQ(1, bv::MeasureZones(rec, 1, stave, &above, nullptr, z, nullptr));
    EXPECT_EQ(60, z.upper.top); // t / 4 below the upper stave's bottom line
    EXPECT_EQ(96, z.stave.top);
    // A close stave below raises the stave band's top, keeps its bottom, and
    // ends the lower band t / 4 above its top line.
    ASSERT_EQ(1, bv::MeasureZones(rec, 1, stave, nullptr, &below, z, nullptr));
    EXPECT_EQ(78, z.stave.top);
    EXPECT_EQ(192, z.stave.bottom);
    EXPECT_EQ((std::vector<int>{14, 168, 386, 188}), Rect(z.lower));
}

TEST(MeasureColumnRuns, EmptyUpperBandDoesNothing)
{
    DrawnMeasure m;
    m.zones.upper = ShortRect{20, 24, 20, 120};
    EXPECT_EQ(0, bv::FindMeasureColumnRuns(m.rec, m.stave, *m.work, m.zones));
    EXPECT_EQ(4, m.work->upper[0]);
    EXPECT_EQ(4, m.work->merged[0]);
}

} // namespace
