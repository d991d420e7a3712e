// Stave parameters: the size measures and running means, staff positions
// and their ys above, in and below the stave, the median staff-line measure
// on a drawn page and the trapezoid score.
#include "AsciiPage.h"

#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

using bv::CStaveParams;
using bv::StaveRecord;

// A stave record whose samples (x, line ys) are given; line spacing and
// column black count as told.
StaveRecord MakeStave(const std::vector<std::pair<int, std::vector<int>>>& samples, int spacing, int black,
                      int lastWord = 0)
{
    // Value initialisation zeroes the whole record, so words and samples not written below read as
    // 0.
    StaveRecord r{};
    r.w[bv::kSwSpacing] = spacing;
    r.w[bv::kSwColumnBlack] = black;
    r.w[bv::kSwSampleCount] = int(samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
        // A sample holds its x in word 0, the number of lines in word 1 and the line ys from word
        // 2 on. The extra word sits at the very end of the sample, behind any unused line slots.
        std::int32_t* s = r.Sample(int(k));
        s[0] = samples[k].first;
        s[1] = int(samples[k].second.size());
        for (std::size_t i = 0; i < samples[k].second.size(); ++i)
            s[2 + i] = samples[k].second[i];
        s[bv::kSampleWords - 1] = lastWord;
    }
    // The guard keeps front() and back() off an empty vector; such a record has both edges at 0.
    // The edges come from the first and last sample, so callers list the samples from left to
    // right.
    if (!samples.empty()) {
        r.w[bv::kSwLeft] = samples.front().first;
        r.w[bv::kSwRight] = samples.back().first;
    }
    return r;
}

// The same layout as a stave sample, with word 0 left at zero: the count goes to word 1 and the ys
// start at word 2.
bv::LinesAtX Lines(std::initializer_list<int> ys)
{
    bv::LinesAtX l{};
    l.w[1] = int(ys.size());
    int i = 2;
    for (int y : ys)
        l.w[i++] = y;
    return l;
}

TEST(StaveParams, FiveLineStaveGivesItsMeasuresMeansAndSlope)
{
    // Each sample lies 200 columns on and 2 rows lower than the one before, and the line gaps stay
    // 10.
    const StaveRecord r =
        MakeStave({{100, {100, 110, 120, 130, 140}},
                   {300, {102, 112, 122, 132, 142}},
                   {500, {104, 114, 124, 134, 144}}},
                  10, 10);
    const bv::StaveSizeMeasures m = bv::StaveSizeMeasuresOf(&r, 40);
    EXPECT_EQ(4, m.h);
    EXPECT_EQ(5, m.g);
    EXPECT_EQ(6, m.f);

    bv::RlePageInfo page = bv::MakeRlePageInfo(800, 600);
    CStaveParams p;
    EXPECT_EQ(0, p.m_nInitialised);
    p.Init(&r, &page, 12, 11, 33);
    EXPECT_EQ(1, p.m_nInitialised);
    EXPECT_EQ(40, p.m_nHeight);
    // The first beam thickness comes from the measures g and f: (5 + 6 + 2) / 2 = 6 in integer
    // division.
    EXPECT_EQ(6, p.m_nBeamThickness);
    EXPECT_EQ(1, p.m_nBeamWeight);
    EXPECT_EQ(12, p.m_nHeadWidthA);
    EXPECT_EQ(11, p.m_nHeadWidthB);
    EXPECT_EQ(33, p.m_nLineMeasure);
    // The slope is taken between the first and last samples on their top line: (104 - 100) / (500
    // - 100).
    EXPECT_DOUBLE_EQ(4.0 / 400.0, p.m_dSlope);
    EXPECT_EQ(bv::CPoint(100, 100), p.TopLeft());

    // The triples read value/weight/sum. Init enters its values as the first sample of each
    // running mean, hence weight 1 and a sum equal to the value.
    EXPECT_EQ("init 1 stave set page set height 40 stem 0 headA 12/1/12 headB 11/1/11 beam 6/1/6 line 33 buffers null "
              "slope 0.010000",
              bv::StaveParamsText(p));

    // A new sample goes into sum and weight, and half the weight is added before dividing so that
    // the mean rounds to nearest. Here the sum is 12 + 15 = 27 and the weight 2.
    p.AddHeadWidthA(15);
    EXPECT_EQ(14, p.m_nHeadWidthA); // (1 + 27) / 2
    p.AddHeadWidthB(12);
    EXPECT_EQ(12, p.m_nHeadWidthB); // (1 + 23) / 2

    // The second argument is not the weight itself: 4 and 7 leave the mean as it was, while 1
    // below enters the thickness three times.
    p.AddBeamThickness(20, 4);
    p.AddBeamThickness(20, 7);
    EXPECT_EQ(6, p.m_nBeamThickness);
    EXPECT_EQ(1, p.m_nBeamWeight);
    p.AddBeamThickness(10, 1); // weight 3: (2 + 6 + 30) / 4
    EXPECT_EQ(4, p.m_nBeamWeight);
    EXPECT_EQ(9, p.m_nBeamThickness);
    // A reset drops the history: the given value becomes a single sample again, so the next one
    // pulls on it with its full weight.
    p.ResetBeamThickness(5);
    EXPECT_EQ(5, p.m_nBeamThickness);
    EXPECT_EQ(1, p.m_nBeamWeight);
    EXPECT_EQ(5, p.m_nBeamSum);

    EXPECT_EQ(200, p.Density()); // 10 x 1000 / (5 x 10)
    // 200 falls between the two limits, so the stave is neither dense nor sparse.
    EXPECT_FALSE(p.IsDense());
    EXPECT_FALSE(p.IsSparse());

    // Right and bottom are clamped to the last column and row of the 800 by 600 page, 799 and 599,
    // not to its size.
    bv::CRect rect(-5, -3, 900, 700);
    p.ClampRect(rect);
    EXPECT_EQ(bv::CRect(0, 0, 799, 599), rect);
}

TEST(StaveParams, ShortRecordsThrowAfterStoringWhatTheyCan)
{
    bv::RlePageInfo page = bv::MakeRlePageInfo(800, 600);
    const StaveRecord one = MakeStave({{100, {100, 110, 120, 130, 140}}}, 10, 10);
    CStaveParams p;
    // A slope needs two samples. Init has set its flag, height and beam thickness before it
    // throws, so the flag alone does not tell that the stave is complete.
    EXPECT_THROW(p.Init(&one, &page, 12, 11, 33), bv::CLocExc_BadStaveParamsCut);
    EXPECT_EQ(1, p.m_nInitialised);
    EXPECT_EQ(40, p.m_nHeight);
    EXPECT_EQ(6, p.m_nBeamThickness);
    // The line measure is stored behind the failing step, so the 33 passed in never arrives.
    EXPECT_EQ(0, p.m_nLineMeasure);
    EXPECT_THROW(p.TopLeft(), bv::CLocExc_BadStaveParamsCut);

    // Without a record the height falls back to 48 and the head widths are still kept. Density
    // then answers 0 instead of throwing.
    CStaveParams none;
    EXPECT_THROW(none.Init(nullptr, &page, 12, 11, 33), bv::CLocExc_BadStaveParamsCut);
    EXPECT_EQ(48, none.m_nHeight);
    EXPECT_EQ(12, none.m_nHeadWidthA);
    EXPECT_EQ(0, none.Density());
}

TEST(StaveParams, FewLineStavesUseTheSpacingAndTheirMargin)
{
    bv::RlePageInfo page = bv::MakeRlePageInfo(800, 600);
    const StaveRecord r = MakeStave({{0, {100, 120}}, {400, {100, 120}}}, 20, 4, 7);
    CStaveParams p;
    p.Init(&r, &page, 12, 11, 0);
    // The line distance of 20 grows by twice the last word of the sample, 2 x 7.
    EXPECT_EQ(20 + 14, p.m_nHeight);
    const bv::StaveSizeMeasures m = bv::StaveSizeMeasuresOf(&r, p.m_nHeight);
    EXPECT_EQ(8, m.h);  // 40 / 5
    EXPECT_EQ(10, m.g); // 21 / 2
    EXPECT_EQ(5, m.f);  // (24 + 2) / 5
    EXPECT_EQ((10 + 5 + 2) / 2, p.m_nBeamThickness);
    // Black count times 1000 over lines times spacing, 4 x 1000 / (2 x 20), which is low enough to
    // count as sparse.
    EXPECT_EQ(100, p.Density()); // 4000 / 40
    EXPECT_TRUE(p.IsSparse());
}

TEST(StaveParams, TransformBuffersNeedTheTableAndAnIndexInRange)
{
    CStaveParams p;
    // Index 0 is valid, so it is the missing table that throws here, with an exception type of its
    // own.
    EXPECT_THROW(p.TransformBuffer(0), bv::CLocExc_BadStaveParamsTrBuf);
    // Table and buffers live on the stack of this test; the parameters merely borrow the pointer.
    std::int16_t buffers[bv::kStaveWorkBuffers][4] = {};
    std::int16_t* table[bv::kStaveWorkBuffers];
    for (int i = 0; i < bv::kStaveWorkBuffers; ++i)
        table[i] = buffers[i];
    p.m_ppWorkBuffers = table;
    // 10 is the last valid index; 11 below is the first one past the end.
    EXPECT_EQ(buffers[10], p.TransformBuffer(10));
    for (int bad : {-1, 11}) {
        // The exception is caught by hand because the index it carries is checked too; ADD_FAILURE
        // covers a call that returns normally.
        try {
            p.TransformBuffer(bad);
            ADD_FAILURE() << bad;
        } catch (const bv::CLocExc_BadStaveParamsTrBufNum& e) {
            EXPECT_EQ(bad, e.index);
        }
    }
}

TEST(StaffPositions, LinesAndPositionsExtrapolateWithTheStaveGaps)
{
    const bv::LinesAtX five = Lines({0, 10, 20, 30, 40});
    const struct
    {
        int n, y;
    } lines[] = {{-5, -50}, {-4, -40}, {-3, -30}, {-1, -10}, {0, 0}, {4, 40}, {5, 50}, {8, 80}, {9, 90}};
    for (const auto& c : lines)
        EXPECT_EQ(c.y, bv::StaveLineY(five.w, c.n)) << c.n;
    EXPECT_EQ(-5, bv::StavePositionY(five.w, -1));
    EXPECT_EQ(45, bv::StavePositionY(five.w, 9));
    EXPECT_EQ(15, bv::StavePositionY(five.w, 3));
    EXPECT_EQ(-20, bv::StavePositionY(five.w, -4));

    // Uneven gaps repeat with the stave's span.
    const bv::LinesAtX uneven = Lines({100, 108, 120, 131, 140});
    EXPECT_EQ(131 - 40, bv::StaveLineY(uneven.w, -1));
    EXPECT_EQ(108 + 40, bv::StaveLineY(uneven.w, 5));

    // The lines themselves take positions 0 to 8, so the round trip runs nine positions beyond
    // them on either side.
    for (int p = -9; p <= 17; ++p)
        EXPECT_EQ(p, bv::StavePositionAtY(five.w, bv::StavePositionY(five.w, p))) << p;
    EXPECT_EQ(2, bv::StavePositionAtY(five.w, 11)); // nearer the second line
    EXPECT_EQ(2, bv::StavePositionAtY(five.w, 12));
    // -9 is one row from position -2 at -10 and four from position -1 at -5.
    EXPECT_EQ(-2, bv::StavePositionAtY(five.w, -9));

    // A single line has no gap to extrapolate with, so any line number asked here gives its own y
    // and a y of 70 still gives position 0.
    const bv::LinesAtX one = Lines({50});
    EXPECT_EQ(50, bv::StaveLineY(one.w, -3));
    EXPECT_EQ(0, bv::StavePositionAtY(one.w, 70));
}

TEST(StaffPositions, MedianLineMeasureOfADrawnStave)
{
    // Five lines two pixels thick, 12 apart, one of them thicker on its left
    // half: the upper median is the common measure.
    const int width = 240, height = 120, s = 12;
    std::vector<std::string> rows(height, std::string(width, '.'));
    for (int i = 0; i < 5; ++i) {
        const int y = 30 + i * s;
        for (int x = 10; x < 230; ++x) {
            rows[std::size_t(y)][std::size_t(x)] = '#';
            rows[std::size_t(y + 1)][std::size_t(x)] = '#';
            // A window of 12 columns on a line two rows thick counts 24 black pixels, and on this
            // thicker part 36. The thick half line yields too few windows to move the median.
            if (i == 2 && x < 120)
                rows[std::size_t(y + 2)][std::size_t(x)] = '#';
        }
    }
    bvtest::DibPtr page = bvtest::AsciiPage(rows);
    bv::CPageRecognizer rec;
    // EncodePage is handed just the bits, so the page size has to be set before it.
    rec.SetPage(width, height, 300);
    ASSERT_EQ(1, rec.m_runPage.EncodePage(page->bits));
    const StaveRecord r = MakeStave({{10, {30, 42, 54, 66, 78}}, {229, {30, 42, 54, 66, 78}}}, s, 10);
    std::vector<std::int16_t> counts(64);
    // Windows of s columns and (2s + 3) / 6 = 4 rows from one row above
    // each line.
    EXPECT_EQ(2 * s, bv::MedianStaffLineMeasure(rec, r, counts.data()));

    // A stave shorter than two spacings, or one off the page, has none.
    const StaveRecord shortStave = MakeStave({{10, {30, 42, 54, 66, 78}}, {20, {30, 42, 54, 66, 78}}}, s, 10);
    // This stave spans 10 columns, fewer than the 24 that two spacings take.
    EXPECT_EQ(0, bv::MedianStaffLineMeasure(rec, shortStave, counts.data()));
    // Even the lowest line, at -32, has its window end above row 0.
    const StaveRecord above = MakeStave({{10, {-80, -68, -56, -44, -32}}, {229, {-80, -68, -56, -44, -32}}}, s, 10);
    EXPECT_EQ(0, bv::MedianStaffLineMeasure(rec, above, counts.data()));
}

TEST(FuzzyRules, ScoreWeighsTheTrapezoidMemberships)
{
    using bv::FuzzyRule;
    // weight, low, high, plateau low, plateau high, value
    std::vector<FuzzyRule> rules = {
        {1, 0, 10, 4, 6, 5, 0},    // on the plateau: 1
        {1, 0, 10, 4, 6, 2, 0},    // rising side: 0.5
        {2, 0, 10, 4, 6, 9, 0},    // falling side: 0.25
        {1, 0, 10, 4, 6, 11, 0},   // outside: 0
        {1, 0, 10, 0, 6, 0, 0},    // on a plateau starting at the support: 1
        {1, 0, 10, 0, 10, 10, 0},  // plateau reaching the support's end: 1
        {0, 0, 0, 0, 0, 0, -1},    // the result
    };
    // The memberships times their weights sum to 4 and the weights to 7.
    const double expected = (1 + 0.5 + 2 * 0.25 + 0 + 1 + 1) / 7.0;
    // The last entry is counted in the size but is not judged: it receives the result.
    EXPECT_DOUBLE_EQ(expected, bv::FuzzyRuleScore(rules.data(), int(rules.size())));
    // Each judged rule keeps its own membership, before weighting: (2 - 0) / (4 - 0) = 0.5 on the
    // rising side and (10 - 9) / (10 - 6) = 0.25 on the falling side.
    EXPECT_DOUBLE_EQ(0.5, rules[1].out);
    EXPECT_DOUBLE_EQ(0.25, rules[2].out);
    EXPECT_DOUBLE_EQ(0.0, rules[3].out);
    EXPECT_DOUBLE_EQ(expected, rules.back().value);
    EXPECT_DOUBLE_EQ(expected, rules.back().out);

    // A plateau edge closer than 0.00001 to the support gives 0.5 on that side.
    std::vector<FuzzyRule> narrow = {{1, 0, 10, 0.000001, 6, 0.0000005, 0}, {0, 0, 0, 0, 0, 0, 0}};
    EXPECT_DOUBLE_EQ(0.5, bv::FuzzyRuleScore(narrow.data(), 2));

    // The weights sum to zero, which must give a score of 0 and not a division by zero. The 3 in
    // the result entry shows that it is overwritten even then.
    std::vector<FuzzyRule> weightless = {{0, 0, 10, 4, 6, 5, 0}, {0, 0, 10, 4, 6, 5, 0}, {0, 0, 0, 0, 0, 0, 3}};
    EXPECT_DOUBLE_EQ(0.0, bv::FuzzyRuleScore(weightless.data(), 3));
    EXPECT_DOUBLE_EQ(0.0, weightless.back().out);
}

} // namespace
