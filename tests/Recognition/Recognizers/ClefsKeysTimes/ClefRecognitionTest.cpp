// Clefs: the stave-start decision with given scan scores, the rule tables,
// the candidate spans and C-clef kinds, the shape scores' early rejections,
// and the scans on drawn kit pages at several resolutions.
#include "AsciiPage.h"

#include "Kit.h"
#include "Recognition/Recognizers/ClefsKeysTimes/ClefRecognition.h"
#include "Recognition/PageRecognizer/ColumnRuns.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/RoundBlobs.h"
#include "UI/Fonts/NotationFont.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <map>

namespace cleftest {

using namespace bv;

// A kit page with its staves found by staff detection.
struct KitStaves
{
    KitStaves(const char* name, const char* variantName)
    {
        const std::vector<omrkit::PageSpec> pages = omrkit::StandardPages();
        const std::vector<omrkit::Variant> variants = omrkit::StandardVariants();
        drawn = omrkit::Render(*omrkit::FindPage(pages, name), *omrkit::FindVariant(variants, variantName));
        dpi = omrkit::FindVariant(variants, variantName)->dpi;
        rec.SetPage(GetImageWidth(drawn.bilevel.get()), GetImageHeight(drawn.bilevel.get()), dpi);
        found = FindStaves(rec, drawn.bilevel->bits);
    }
    ~KitStaves() { rec.ResetPage(); }

    // The truth's symbols of a stave: code by left edge.
    std::map<int, int> Clefs(int stave) const
    {
        std::map<int, int> out;
        for (const QJsonValue& v : drawn.truth["symbols"].toArray()) {
            const QJsonObject o = v.toObject();
            if (o["stave"].toInt() == stave)
                out[o["box"].toArray()[0].toInt()] = o["code"].toInt();
        }
        return out;
    }

    omrkit::RenderedPage drawn;
    int dpi = 300;
    CPageRecognizer rec;
    int found = 0;
};

TEST(ClefDecision, ThresholdsAndTiesOfTheStaveStart)
{
    struct Case
    {
        double t, b, c;
        ClefPick pick;
    };
    const Case cases[] = {
        {0.64, 0.66, 0.55, ClefPick::Percussion}, // all at their thresholds
        {-1, -1, -1, ClefPick::Percussion},
        {0.641, 0.6, 0.55, ClefPick::Treble},
        {0.641, 0.66, 0.55, ClefPick::None}, // treble must also reach the bass score
        {0.64, 0.661, 0.55, ClefPick::Bass},
        {0.64, 0.66, 0.551, ClefPick::C},
        {0.8, 0.8, 0.8, ClefPick::Treble}, // treble wins ties
        {0.5, 0.8, 0.8, ClefPick::Bass},   // bass over the C clef
        {0.7, 0.9, 0.5, ClefPick::Bass},
        {0.7, 0.5, 0.71, ClefPick::C},
        {0.6, 0.7, 0.75, ClefPick::C},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PickClef(c.t, c.b, c.c), c.pick) << c.t << " " << c.b << " " << c.c;
}

TEST(ClefRules, TablesHoldTheWeightsSupportsAndPlateaus)
{
    struct Row
    {
        const ClefRuleLimits& rule;
        ClefRuleLimits want;
    };
    const Row rows[] = {
        {kTrebleClefRules[0], {1, -0.5, 0.25, -0.25, 0.05}},
        {kTrebleRule0AtStart, {1, -0.4, 0.05, -0.4, -0.2}},
        {kTrebleClefRules[2], {1, 1.7, 3.66, 2.1, 3.0}},
        {kTrebleClefRules[6], {1.25, 0, 0.5, 0.1, 0.33}},
        {kTrebleClefRules[7], {1.5, 0.05, 1.1, 0.25, 0.8}},
        {kTrebleClefRules[8], {1.5, 0.1, 8.0, 0.75, 8.0}},
        {kCClefRuleTable[0], {1, -0.625, 0.625, -0.375, 0.375}},
        {kCClefRuleTable[3], {1.5, 0.8, 1.0, 0.93, 1.0}},
        {kCClefRuleTable[6], {1.25, 0, 1.0, 0.3, 1.0}},
        {kCClefRuleTable[9], {1, 0.25, 0.9, 0.45, 0.7}},
        {kBassClefRules[3], {1, 1.0, 10.0, 1.45, 6.0}},
        {kBassClefRules[8], {1.5, 0, 4.0, 1.75, 2.25}},
        {kBassClefRules[10], {1.5, 0, 2.0, 0.11, 2.0}},
    };
    for (const Row& r : rows) {
        EXPECT_DOUBLE_EQ(r.rule.weight, r.want.weight);
        EXPECT_DOUBLE_EQ(r.rule.low, r.want.low);
        EXPECT_DOUBLE_EQ(r.rule.high, r.want.high);
        EXPECT_DOUBLE_EQ(r.rule.plateauLow, r.want.plateauLow);
        EXPECT_DOUBLE_EQ(r.rule.plateauHigh, r.want.plateauHigh);
    }
    double trebleWeights = 0, cWeights = 0, bassWeights = 0;
    for (const ClefRuleLimits& r : kTrebleClefRules)
        trebleWeights += r.weight;
    for (const ClefRuleLimits& r : kCClefRuleTable)
        cWeights += r.weight;
    for (const ClefRuleLimits& r : kBassClefRules)
        bassWeights += r.weight;
    EXPECT_DOUBLE_EQ(trebleWeights, 10.25);
    EXPECT_DOUBLE_EQ(cWeights, 12.0);
    EXPECT_DOUBLE_EQ(bassWeights, 13.0);
}

TEST(ClefScans, CClefKindFromThePlaceOnTheStave)
{
    // Stave rows 100..200: centred 4, high 5, low 3.
    EXPECT_EQ(CClefKind(100, 200, 100, 200), 4);
    EXPECT_EQ(CClefKind(100, 200, 110, 190), 4);
    EXPECT_EQ(CClefKind(100, 200, 70, 150), 5);
    EXPECT_EQ(CClefKind(100, 200, 150, 230), 3);
    EXPECT_EQ(CClefKind(100, 200, 100, 176), 4); // |0 - 24| < 102 / 4
    EXPECT_EQ(CClefKind(100, 200, 100, 175), 5);
}

TEST(ClefScans, CandidateSpansJoinCloseRuns)
{
    // H = 40, m = 10: runs [2, 5] and [12, 15] join (gap 7 <= 20), a third
    // run [50, 53] is too far to join either.
    std::vector<std::int16_t> p(60, 0);
    for (int i : {2, 3, 4, 5, 12, 13, 14, 15, 50, 51, 52, 53})
        p[std::size_t(i)] = 20;
    p[6] = 9; // above 5m/6 = 8, taken into the first run
    const std::vector<ClefSpan> spans = ClefCandidateSpans(p.data(), 60, 10, 40, 2);
    std::vector<std::pair<int, int>> got;
    for (const ClefSpan& s : spans)
        got.emplace_back(s.first, s.last);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{2, 6}, {12, 15}, {2, 15}, {50, 53}}));
}

TEST(ClefScores, EarlyRejectionsScoreZeroAndKeepTheRectangle)
{
    // A page with a stave (lines at 100 + 20 k, 2 thick) and plain blocks.
    bvtest::DibPtr page = bvtest::BlankPage(600, 300);
    for (int k = 0; k < 5; ++k)
        for (int y = 100 + 20 * k; y < 102 + 20 * k; ++y)
            for (int x = 20; x < 580; ++x)
                bvtest::SetInk(page.get(), x, y, true);
    auto block = [&](int x, int y, int w, int h) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                bvtest::SetInk(page.get(), i, j, true);
    };
    block(100, 110, 30, 30); // 0.375 H tall: short for a C clef
    block(300, 90, 10, 100);
    CPageRecognizer rec;
    rec.SetPage(600, 300, 300);
    ASSERT_EQ(1, rec.m_runPage.EncodePage(page->bits));
    ClefWork work;
    ClefScoreTrace trace;
    struct Case
    {
        const char* name;
        ShortRect rect;
        bool treble;
    };
    const Case cases[] = {
        {"treble narrower than H / 4", {300, 100, 309, 182}, true},
        {"treble wider than 2H", {100, 100, 265, 182}, true},
        {"C clef shorter than 0.575 H", {95, 100, 135, 182}, false},
        {"C clef 2.75 times taller than its width of at most H / 2", {295, 100, 330, 182}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShortRect r = c.rect;
        trace.count = 5;
        const double score = c.treble ? TrebleClefScore(rec, r, work, 1, &trace) : CClefScore(rec, r, work, &trace);
        EXPECT_EQ(score, 0.0);
        EXPECT_EQ(trace.count, 0);
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.right, c.rect.right);
        EXPECT_EQ(r.bottom, c.rect.bottom);
    }
    // Wider than H / 2, the same shape is measured by every rule.
    ShortRect wide{295, 100, 337, 182};
    CClefScore(rec, wide, work, &trace);
    EXPECT_EQ(trace.count, kCClefRules);
    EXPECT_EQ(wide.top, 90);
    EXPECT_EQ(wide.bottom, 189);
    rec.FreePageBuffers();
}

TEST(ClefKit, StaveStartsGiveTheDrawnKinds)
{
    bvtest::ScopedGuiApp app;
    ASSERT_TRUE(bv::RegisterNotationFonts());
    for (const char* variant : {"clean", "dpi600", "noise"}) {
        SCOPED_TRACE(variant);
        KitStaves kit("clefs-start", variant);
        ASSERT_EQ(kit.found, 1);
        const int n = kit.rec.Staves()->count;
        ASSERT_EQ(n, kit.drawn.truth["staves"].toArray().size());
        ClefWork work;
        for (int k = 0; k < n; ++k) {
            const std::map<int, int> truth = kit.Clefs(k);
            ASSERT_EQ(truth.size(), 1u) << k;
            // The kit font's percussion bars are 2.2 line spacings tall with
            // the lines they cross, at the test's upper bound: not counted.
            if (truth.begin()->second == kClefKindPercussion)
                continue;
            ShortRect r{0, 0, 0, 0};
            const int kind = kit.rec.RecognizeClef(r, work, kit.rec.Staves()->records[k], k);
            EXPECT_EQ(kind, truth.begin()->second) << "stave " << k;
            // Near the drawn clef; one reaching left of the stave start is
            // clipped to it.
            const int start = kit.rec.Staves()->records[k].w[kSwLeft];
            if (kind && truth.begin()->first < start) {
                EXPECT_EQ(r.left, start) << k;
            } else if (kind) {
                EXPECT_GE(r.left, start) << k;
                EXPECT_NEAR(r.left, truth.begin()->first, kit.dpi / 50) << k;
            }
        }
    }
}

} // namespace cleftest

namespace cleftest {

// Clef changes inside the measures of the kit page, each measure searched
// from just after its left barline (or the leading clef) to its right one.
TEST(ClefKit, ChangesInsideMeasuresGiveOneItemEach)
{
    bvtest::ScopedGuiApp app;
    ASSERT_TRUE(bv::RegisterNotationFonts());
    for (const char* variant : {"clean", "dpi600", "noise"}) {
        SCOPED_TRACE(variant);
        KitStaves kit("clefs-inside", variant);
        ASSERT_EQ(kit.found, 1);
        ASSERT_EQ(kit.rec.Staves()->count, 2);
        const double scale = kit.dpi / 300.0;
        auto px = [scale](double x) { return int(x * scale); };
        struct Measure
        {
            int stave;
            double from, to;
            int code; // 0: none
        };
        const Measure measures[] = {
            {0, 320, 700, 130}, {0, 712, 1200, 129}, {0, 1212, 1700, 132}, {0, 1712, 2346, 133},
            {1, 320, 1200, 131},
        };
        std::vector<std::int16_t> sorted(kSortedListElements);
        for (const Measure& m : measures) {
            SCOPED_TRACE(m.from);
            ResetRunList(sorted.data());
            kit.rec.m_pClefs->Clear();
            ClefWork work;
            EXPECT_EQ(kit.rec.SearchMeasureClefs(px(m.from), px(m.to), work, sorted.data(), m.stave), 0);
            std::vector<int> codes;
            for (int i = 0; i < kit.rec.m_pClefs->GetCount(); ++i) {
                codes.push_back(kit.rec.m_pClefs->GetItem(i).value);
                EXPECT_EQ(kit.rec.m_pClefs->GetItem(i).key, m.stave);
            }
            EXPECT_EQ(codes, std::vector<int>{m.code});
            EXPECT_EQ(RunListEntries(sorted.data()), int(codes.size()));
        }
    }
}

// Note heads with dots and plain stave give no clef change.
TEST(ClefKit, NoChangesAmongNotesAndDots)
{
    bvtest::ScopedGuiApp app;
    ASSERT_TRUE(bv::RegisterNotationFonts());
    for (const char* variant : {"clean", "noise"}) {
        SCOPED_TRACE(variant);
        KitStaves kit("clefs-dots", variant);
        ASSERT_EQ(kit.found, 1);
        std::vector<std::int16_t> sorted(kSortedListElements);
        ResetRunList(sorted.data());
        ClefWork work;
        for (const auto& [from, to] : std::vector<std::pair<int, int>>{{320, 1100}, {1100, 2000}, {2000, 2346}})
            kit.rec.SearchMeasureClefs(from, to, work, sorted.data(), 0);
        EXPECT_EQ(kit.rec.m_pClefs->GetCount(), 0);
        EXPECT_EQ(RunListEntries(sorted.data()), 0);
    }
}

TEST(ClefScans, ClefSearchOnlyInMeasuresWideEnough)
{
    // a - U must exceed H / 4 + H / 2: 66 for H = 88.
    EXPECT_FALSE(ClefSearchWanted(100, 166, 88));
    EXPECT_TRUE(ClefSearchWanted(100, 167, 88));
    EXPECT_FALSE(ClefSearchWanted(100, 90, 88));
}

// Two thick bars between the second and fourth line of a drawn stave.
TEST(ClefScans, PercussionBarsBetweenTheSecondAndFourthLine)
{
    struct Case
    {
        const char* name;
        int firstTop, firstBottom;  // rows of the first bar (the second always 2..4)
        int gap;                    // white columns between the bars
        bool found;
    };
    // Stave lines at 100 + 20 k (s = 20): bars from 120 to 160.
    const Case cases[] = {
        {"both bars", 120, 161, 10, true},
        {"one bar broken", 120, 140, 10, true},
        {"bars too close", 120, 161, 5, false},
        {"bars too far apart", 120, 161, 22, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bvtest::DibPtr page = bvtest::BlankPage(400, 300);
        for (int k = 0; k < 5; ++k)
            for (int y = 100 + 20 * k; y < 101 + 20 * k; ++y)
                for (int x = 20; x < 380; ++x)
                    bvtest::SetInk(page.get(), x, y, true);
        for (int x = 60; x < 66; ++x)
            for (int y = c.firstTop; y < c.firstBottom; ++y)
                bvtest::SetInk(page.get(), x, y, true);
        if (c.firstBottom < 161) // the rest of the broken bar, short of the bounds
            for (int x = 60; x < 66; ++x)
                for (int y = 142; y < 161; ++y)
                    bvtest::SetInk(page.get(), x, y, true);
        for (int x = 66 + c.gap; x < 72 + c.gap; ++x)
            for (int y = 120; y < 161; ++y)
                bvtest::SetInk(page.get(), x, y, true);
        CPageRecognizer rec;
        rec.SetPage(400, 300, 300);
        ASSERT_EQ(1, rec.m_runPage.EncodePage(page->bits));
        ClefWork work;
        ShortRect out{0, 0, 0, 0};
        double score = 0;
        PercussionClefTest(rec, ShortRect{40, 100, 140, 180}, work, out, score);
        EXPECT_EQ(score > 0, c.found) << score;
        if (c.found) {
            EXPECT_EQ(out.top, 120);
            EXPECT_EQ(out.bottom, 160);
        }
        rec.FreePageBuffers();
    }
}

} // namespace cleftest

namespace cleftest {

// The treble score of the kit's stave-start clef: the staff lines crossing
// it do not end its extent, and rule 0 takes the stave-start or the inside
// limits with the same measured value.
TEST(ClefScores, TrebleExtentThroughTheLinesAndRuleZeroLimits)
{
    bvtest::ScopedGuiApp app;
    ASSERT_TRUE(bv::RegisterNotationFonts());
    KitStaves kit("clefs-start", "clean");
    ASSERT_EQ(kit.found, 1);
    const QJsonArray rows = kit.drawn.truth["staves"].toArray()[0].toObject()["lineRows"].toArray();
    const int top = rows.first().toInt(), bottom = rows.last().toInt();
    QJsonArray box;
    for (const QJsonValue& v : kit.drawn.truth["symbols"].toArray())
        if (v.toObject()["stave"].toInt() == 0)
            box = v.toObject()["box"].toArray();
    ASSERT_EQ(box.size(), 4);
    const ShortRect candidate{std::int16_t(box[0].toInt() - 2), std::int16_t(top),
                              std::int16_t(box[0].toInt() + box[2].toInt() + 2), std::int16_t(bottom)};
    ClefWork work;
    ClefScoreTrace atStart, inside;
    ShortRect a = candidate, b = candidate;
    const double startScore = TrebleClefScore(kit.rec, a, work, 1, &atStart);
    TrebleClefScore(kit.rec, b, work, 0, &inside);
    ASSERT_EQ(atStart.count, kTrebleRules);
    ASSERT_EQ(inside.count, kTrebleRules);
    EXPECT_GT(startScore, 0.86);
    // The drawn clef reaches above the top line and below the bottom line,
    // its extent as far as the rows searched (H / 4 beyond the stave).
    const int H = bottom - top;
    EXPECT_NEAR(a.top, std::max(box[1].toInt(), top - H / 4), 2);
    EXPECT_NEAR(a.bottom, std::min(box[1].toInt() + box[3].toInt(), bottom + H / 4), 2);
    EXPECT_LT(a.top, top);
    EXPECT_GT(a.bottom, bottom);
    EXPECT_DOUBLE_EQ(atStart.rules[0].value, inside.rules[0].value);
    EXPECT_DOUBLE_EQ(atStart.rules[0].plateauLow, -0.4);
    EXPECT_DOUBLE_EQ(atStart.rules[0].plateauHigh, -0.2);
    EXPECT_DOUBLE_EQ(inside.rules[0].plateauLow, -0.25);
    EXPECT_DOUBLE_EQ(inside.rules[0].plateauHigh, 0.05);
    for (int i = 1; i < kTrebleRules; ++i)
        EXPECT_DOUBLE_EQ(atStart.rules[i].out, inside.rules[i].out) << i;
    // The score is the weighted mean of the memberships.
    double sum = 0, weights = 0;
    for (int i = 0; i < kTrebleRules; ++i) {
        sum += atStart.rules[i].weight * atStart.rules[i].out;
        weights += atStart.rules[i].weight;
    }
    EXPECT_NEAR(startScore, sum / weights, 1e-12);
}

} // namespace cleftest

namespace cleftest {

// Stave records and intervals outside the page, reversed or empty, on a
// small page with some ink: nothing is found and nothing is touched
// outside the page.
TEST(ClefScans, RecordsAndIntervalsOffThePageFindNothing)
{
    bvtest::DibPtr page = bvtest::BlankPage(200, 150);
    for (int y = 20; y < 130; ++y)
        for (int x = 30; x < 60; ++x)
            bvtest::SetInk(page.get(), x, y, true);
    CPageRecognizer rec;
    rec.SetPage(200, 150, 300);
    ASSERT_EQ(1, rec.m_runPage.EncodePage(page->bits));
    StaveList list{};
    list.count = 1;
    rec.m_pStaveList = &list;
    struct Case
    {
        int left, lines, top, spacing;
    };
    const Case cases[] = {
        {10, 5, 30, 20}, {190, 5, 30, 20}, {-50, 5, 30, 20}, {10, 5, -200, 20}, {10, 5, 140, 40},
        {10, 12, 30, 30000}, {5000, 5, 30, 20}, {10, 0, 30, 20}, {10, 5, 30, -20},
    };
    ClefWork work;
    std::vector<std::int16_t> sorted(kSortedListElements);
    ResetRunList(sorted.data());
    for (const Case& c : cases) {
        StaveRecord& r = list.records[0];
        r = StaveRecord{};
        r.w[kSwLeft] = c.left;
        r.w[kSwRight] = c.left + 150;
        r.w[kSwSpacing] = c.spacing;
        r.w[kSwSampleCount] = 2;
        for (int k = 0; k < 2; ++k) {
            r.Sample(k)[0] = k == 0 ? c.left : c.left + 150;
            r.Sample(k)[1] = c.lines;
            for (int l = 0; l < c.lines; ++l)
                r.Sample(k)[2 + l] = c.top + l * c.spacing;
        }
        ShortRect out{0, 0, 0, 0};
        const int kind = rec.RecognizeClef(out, work, r, 0);
        EXPECT_TRUE(kind == 0 || (out.left >= 0 && out.right <= 200)) << c.left << " " << c.top;
        for (const auto& [from, to] : std::vector<std::pair<int, int>>{{0, 200}, {150, 20}, {-100, 5000}, {90, 90}})
            EXPECT_EQ(rec.SearchMeasureClefs(from, to, work, sorted.data(), 0), 0);
        EXPECT_EQ(rec.SearchMeasureClefs(0, 200, work, sorted.data(), 3), 0); // no such stave
    }
    for (int i = 0; i < rec.m_pClefs->GetCount(); ++i) {
        const CRect& r = rec.m_pClefs->GetItem(i).rect;
        EXPECT_GE(r.left, 0);
        EXPECT_LE(r.right, 200);
    }
    ShortRect blob{0, 0, 0, 0};
    EXPECT_EQ(RoundBlobFind(rec, ShortRect{-500, -500, 30000, 30000}, nullptr, nullptr, 3, 40, 0, blob) >= 0, true);
    EXPECT_EQ(RoundBlobFind(rec, ShortRect{100, 100, 50, 50}, nullptr, nullptr, 3, 40, 0, blob), 0);
    EXPECT_EQ(RoundBlobFind(rec, ShortRect{0, 0, 200, 150}, nullptr, nullptr, 0, 40, 0, blob), 0);
    rec.m_pStaveList = nullptr;
    rec.ResetPage();
    rec.FreePageBuffers();
}

} // namespace cleftest

namespace cleftest {

// The inside selection: one item per horizontally separate group, the
// better of overlapping ones (the later on equal scores), nothing at or
// below 0.86, and a second pass dropping what overlaps the first's.
TEST(ClefScans, InsideSelectionOfScoredCandidates)
{
    auto at = [](int left, int right) { return ShortRect{std::int16_t(left), 100, std::int16_t(right), 188}; };
    struct Case
    {
        const char* name;
        std::vector<ClefChange> candidates;
        std::vector<int> lefts; // of the items, in order
    };
    const Case cases[] = {
        {"separate groups", {{at(10, 50), 0.9, 129}, {at(60, 100), 0.95, 129}}, {10, 60}},
        {"overlapping: the better", {{at(10, 50), 0.95, 129}, {at(30, 70), 0.9, 129}}, {10}},
        {"overlapping: a later better one", {{at(10, 50), 0.9, 129}, {at(30, 70), 0.95, 129}}, {30}},
        {"equal scores: the later", {{at(10, 50), 0.9, 129}, {at(30, 70), 0.9, 129}}, {30}},
        {"at the threshold: none", {{at(10, 50), 0.86, 129}}, {}},
        {"a low one between does not split", {{at(10, 50), 0.9, 129}, {at(55, 58), 0.2, 129}, {at(40, 80), 0.95, 129}},
         {40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ShortRect> accepted;
        std::vector<int> lefts;
        for (const ClefChange& item : SelectClefChanges(c.candidates, &accepted, false))
            lefts.push_back(item.rect.left);
        EXPECT_EQ(lefts, c.lefts);
    }
    // Second pass over the first pass's accepted ranges.
    std::vector<ShortRect> accepted;
    ASSERT_EQ(SelectClefChanges({{at(100, 140), 0.9, 129}}, &accepted, false).size(), 1u);
    EXPECT_EQ(accepted.size(), 2u); // the candidate and the added item
    const std::vector<ClefChange> second =
        SelectClefChanges({{at(120, 160), 0.99, 129}, {at(200, 240), 0.9, 129}}, &accepted, true);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].rect.left, 200);
    EXPECT_EQ(accepted.size(), 2u) << "a second pass records nothing";
}

} // namespace cleftest
