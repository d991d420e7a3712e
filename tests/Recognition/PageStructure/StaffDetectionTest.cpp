// Staff detection on kit pages: the long runs, the staves with their
// samples, systems, skew, splitting and the failure paths.
#include "AsciiPage.h"

#include "Kit.h"

#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "ResourceStrings.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <cstring>
#include <iostream>
#include <random>

namespace {

using omrkit::BarKind;
using omrkit::GroupMark;
using omrkit::PageSpec;
using omrkit::SystemSpec;

struct Detected
{
    int result = 0;
    bv::StaveList list{};
    QJsonObject truth;
};

// Staff detection of a page image at its resolution.
int Detect(bv::CPageRecognizer& rec, const bv::DibImage* page, int dpi)
{
    rec.SetPage(bv::GetImageWidth(page), bv::GetImageHeight(page), dpi);
    return bv::FindStaves(rec, page->bits);
}

Detected DetectKit(const PageSpec& page, const omrkit::Variant& variant)
{
    omrkit::RenderedPage drawn = omrkit::Render(page, variant);
    bv::CPageRecognizer rec;
    Detected d;
    d.result = Detect(rec, drawn.bilevel.get(), variant.dpi);
    if (rec.Staves())
        d.list = *rec.Staves();
    d.truth = drawn.truth;
    return d;
}

omrkit::Variant Clean(int dpi = 300)
{
    omrkit::Variant v;
    v.name = "test";
    v.dpi = dpi;
    return v;
}

SystemSpec Staves(double top, int count, GroupMark mark = GroupMark::None, bool connected = true)
{
    SystemSpec s;
    s.top = top;
    s.staves = count;
    s.mark = mark;
    s.connected = connected;
    return s;
}

PageSpec Page(std::vector<SystemSpec> systems, double height = 3300)
{
    PageSpec p;
    p.name = "staves";
    p.height = height;
    p.systems = std::move(systems);
    return p;
}

class StaffDetection : public ::testing::Test
{
protected:
    bvtest::ScopedGuiApp app;
};

TEST_F(StaffDetection, SingleStaveSamplesAndEnds)
{
    const PageSpec page = Page({Staves(300, 1)}, 900);
    const Detected d = DetectKit(page, Clean());
    ASSERT_EQ(d.result, 1);
    ASSERT_EQ(d.list.count, 1) << bv::StaveListText(d.list);
    const bv::StaveRecord& st = d.list.records[0];
    const QJsonObject truth = d.truth["staves"].toArray()[0].toObject();
    EXPECT_NEAR(st.w[bv::kSwSpacing], truth["spacing"].toDouble(), 1.0);
    const int unit = 300 / 64;
    EXPECT_NEAR(st.w[bv::kSwLeft], truth["left"].toInt(), unit);
    EXPECT_NEAR(st.w[bv::kSwRight], truth["right"].toInt(), unit);
    // Four points per line (a level line is not broken up): 2 x 2 + 1
    // samples at 0, 1/4, 1/2, 3/4 and 1 of the length (the ends were
    // settled after the samples were placed).
    ASSERT_EQ(st.w[bv::kSwSampleCount], 5);
    const int left = st.w[bv::kSwLeft], length = st.w[bv::kSwRight] - left;
    const QJsonArray rows = truth["lineRows"].toArray();
    for (int k = 0; k < 5; ++k) {
        const std::int32_t* s = st.Sample(k);
        const int g = length >> 2;
        const int expected[5] = {left, left + g, (left + g + st.w[bv::kSwRight] - g) / 2, st.w[bv::kSwRight] - g,
                                 st.w[bv::kSwRight]};
        EXPECT_NEAR(s[0], expected[k], 2) << "sample " << k;
        ASSERT_EQ(s[1], 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(s[2 + i], rows[i].toInt(), 1) << "sample " << k << " line " << i;
    }
    EXPECT_EQ(st.w[bv::kSwSystem], 0);
    EXPECT_EQ(d.list.skew, 0);
    // The record's dump: words 0-23, then one line per sample.
    const std::string text = bv::StaveRecordText(st);
    EXPECT_EQ(text.substr(0, text.find('\n')), "words 0 0 0 0 0 0 0 0 22 0 " + std::to_string(left) + " " +
                                                   std::to_string(st.w[bv::kSwRight]) + " 0 0 0 0 0 0 0 5 0 0 0 0");
    EXPECT_EQ(text.substr(text.rfind("sample 4")), "sample 4 x " + std::to_string(st.w[bv::kSwRight]) +
                                                       " lines 5 ys 299 321 343 365 387 last 0\n");
}

// Systems of the kit's pages: a page's systems as (first stave, staves).
std::vector<std::pair<int, int>> TruthSystems(const QJsonObject& truth)
{
    std::vector<std::pair<int, int>> out;
    for (const QJsonValue& v : truth["systems"].toArray())
        out.emplace_back(v.toObject()["firstStave"].toInt(), v.toObject()["staves"].toInt());
    return out;
}

TEST_F(StaffDetection, KitPagesGiveTheirStavesSpacingsAndSystems)
{
    const auto pages = omrkit::StandardPages();
    const auto variants = omrkit::StandardVariants();
    for (const char* pageName : {"single", "piano", "group", "choir", "open"})
        for (const char* variantName : {"clean", "dpi150", "dpi400", "dpi600", "noise", "blur", "jitter"}) {
            SCOPED_TRACE(std::string(pageName) + "-" + variantName);
            const Detected d = DetectKit(*omrkit::FindPage(pages, pageName), *omrkit::FindVariant(variants, variantName));
            ASSERT_EQ(d.result, 1);
            const QJsonArray staves = d.truth["staves"].toArray();
            ASSERT_EQ(d.list.count, staves.size()) << bv::StaveListText(d.list);
            for (int i = 0; i < d.list.count; ++i)
                EXPECT_NEAR(d.list.records[i].w[bv::kSwSpacing], staves[i].toObject()["spacing"].toDouble(), 1.0)
                    << "stave " << i;
            for (const auto& [first, count] : TruthSystems(d.truth))
                for (int i = first; i < first + count; ++i) {
                    const bv::StaveRecord& st = d.list.records[i];
                    const int system = st.w[bv::kSwSystem], closing = st.w[bv::kSwClosing];
                    EXPECT_EQ((system & 4) != 0, i + 1 < first + count) << "stave " << i;
                    EXPECT_EQ((system & 8) != 0, i > first) << "stave " << i;
                    if (count == 1) {
                        EXPECT_EQ(closing, 0) << "stave " << i;
                        continue;
                    }
                    EXPECT_EQ((closing & 4) != 0, i + 1 < first + count) << "stave " << i;
                    EXPECT_EQ((closing & 8) != 0, i > first) << "stave " << i;
                    if (count > 2) {
                        EXPECT_TRUE(closing & 0x10) << "stave " << i;
                    }
                    // A bracket close to the starts becomes the left end; one
                    // further out than a spacing stands left of the starts.
                    const bool open = std::string(pageName) == "open";
                    const bool far = open && first == 4;
                    EXPECT_EQ(st.w[bv::kSwLeftStroke], !far ? 0 : (i == first ? 8 : 4)) << "stave " << i;
                    const QJsonArray systems = d.truth["systems"].toArray();
                    if (open && !far) {
                        const QJsonArray box = systems[first / 2].toObject()["markBox"].toArray();
                        EXPECT_NEAR(st.w[bv::kSwLeft], box[0].toInt() + box[2].toInt() / 4, 8) << i;
                    } else if (!open) {
                        EXPECT_NEAR(st.w[bv::kSwLeft], staves[i].toObject()["left"].toInt(), 300 / 64) << i;
                    }
                }
            EXPECT_EQ(d.list.skew, 0);
        }
}

// A kit page turned by a few degrees; lines 4 px thick stay long in a row
// at 2 degrees (thinner ones leave the row within a third of an inch).
TEST_F(StaffDetection, SkewFollowsThePageRotation)
{
    PageSpec page = *omrkit::FindPage(omrkit::StandardPages(), "piano");
    page.lineThickness = 4.2;
    const struct
    {
        double degrees;
        bool level;
    } cases[] = {{0, true}, {0.3, true}, {-0.3, true}, {1, false}, {-1, false}, {2, false}, {-2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        omrkit::Variant v = Clean();
        v.rotation = c.degrees;
        const Detected d = DetectKit(page, v);
        ASSERT_EQ(d.result, 1);
        EXPECT_EQ(d.list.count, 10);
        if (c.level) {
            EXPECT_EQ(d.list.skew, 0);
            continue;
        }
        ASSERT_NE(d.list.skew, 0);
        EXPECT_EQ(d.list.skew > 0, c.degrees > 0);
        const double slope = std::tan(std::abs(c.degrees) * M_PI / 180.0);
        EXPECT_NEAR(1.0 / std::abs(d.list.skew), slope, 0.1 * slope) << d.list.skew;
    }
}

// Drifts of hand-made staves 2000 pixels long at 300 dpi.
TEST(StaffSkew, DirectionNeedsAgreeingStaves)
{
    const struct
    {
        std::vector<int> drifts;
        int sign;
    } cases[] = {
        {{50, 50, 50}, 1},             // three strongly drifting, none level
        {{-30, -20, -45, -50}, -1},    // only negative ones
        {{50, 0, 0, 0, 0, 0}, 0},      // one among many level ones
        {{12, -15, 8, 0}, 0},          // all level
        {{20, 30, 25, 40, 0}, 1},      // four positive, one level
        {{20, 30, 25, 0, 0}, 0},       // three positive, two level
        {{-20, 30, 25, 40, 50, 60}, 1}, // one against five
        {{-20, -30, 25, 40, 50}, 0}     // two against three
    };
    for (const auto& c : cases) {
        bv::CPageRecognizer rec;
        rec.SetPage(2550, 3300, 300);
        bv::HGLOBAL h = bv::GlobalAlloc(bv::GHND, sizeof(bv::StaveList));
        rec.m_hStaveList = h;
        rec.m_pStaveList = static_cast<bv::StaveList*>(bv::GlobalBlock(h));
        bv::StaveList& list = *rec.m_pStaveList;
        list.count = int(c.drifts.size());
        for (std::size_t i = 0; i < c.drifts.size(); ++i) {
            bv::StaveRecord& st = list.records[i];
            st.w[bv::kSwLeft] = 200;
            st.w[bv::kSwRight] = 2200;
            st.w[bv::kSwSampleCount] = 2;
            st.Sample(0)[0] = 200;
            st.Sample(0)[1] = 5;
            st.Sample(0)[2] = 300;
            st.Sample(1)[0] = 2200;
            st.Sample(1)[1] = 5;
            st.Sample(1)[2] = 300 + c.drifts[i];
        }
        const int skew = bv::MeasureSkew(rec);
        EXPECT_EQ(list.skew, skew);
        EXPECT_EQ(skew > 0 ? 1 : (skew < 0 ? -1 : 0), c.sign) << testing::PrintToString(c.drifts);
        if (c.drifts == std::vector<int>{50, 50, 50}) {
            EXPECT_EQ(skew, (2000 + 25) / 50);
        }
    }
}

// Pages drawn by hand at 300 dpi on a 2550 x 3300 page.
bvtest::DibPtr RuledPage(int lines, int spacing, int top, int left = 300, int right = 2100, int height = 3300)
{
    bvtest::DibPtr page = bvtest::BlankPage(2550, height);
    for (int k = 0; k < lines; ++k)
        for (int y = top + k * spacing; y < top + k * spacing + 3; ++y)
            for (int x = left; x < right; ++x)
                bvtest::SetInk(page.get(), x, y, true);
    return page;
}

TEST_F(StaffDetection, FailuresAndRefusals)
{
    bv::CPageRecognizer rec;
    // A blank page has no long run.
    EXPECT_EQ(Detect(rec, bvtest::BlankPage(2550, 3300).get(), 300), 0);
    // 220 rules are more long runs than the table holds.
    EXPECT_EQ(Detect(rec, RuledPage(220, 14, 100).get(), 300), 0);
    // Long rules too far apart to make a stave: success, no stave.
    ASSERT_EQ(Detect(rec, RuledPage(6, 200, 400).get(), 300), 1);
    EXPECT_EQ(rec.Staves()->count, 0);
    // Thirty-nine staves: the list keeps its 36.
    const Detected crowded = DetectKit(*omrkit::FindPage(omrkit::StandardPages(), "crowded"), Clean());
    ASSERT_EQ(crowded.result, 1);
    EXPECT_EQ(crowded.list.count, bv::kMaxStaves);
    // A black scanner border along the top is skipped; the staves are found.
    const Detected border = DetectKit(*omrkit::FindPage(omrkit::StandardPages(), "border"), Clean());
    ASSERT_EQ(border.result, 1);
    ASSERT_EQ(border.list.count, 3) << bv::StaveListText(border.list);
    EXPECT_NEAR(border.list.records[0].Sample(0)[2], border.truth["staves"].toArray()[0].toObject()["lineRows"].toArray()[0].toInt(), 1);
}

TEST_F(StaffDetection, UnusualStavesAndOffCentreStarts)
{
    const Detected d = DetectKit(*omrkit::FindPage(omrkit::StandardPages(), "lines"), Clean());
    ASSERT_EQ(d.result, 1);
    // The one-line stave makes no stave (a stave needs three lines).
    ASSERT_EQ(d.list.count, 2) << bv::StaveListText(d.list);
    const QJsonArray staves = d.truth["staves"].toArray();
    const bv::StaveRecord& four = d.list.records[0];
    EXPECT_EQ(four.Sample(0)[1], 4);
    const bv::StaveRecord& late = d.list.records[1];
    const QJsonObject lateTruth = staves[2].toObject();
    EXPECT_EQ(late.Sample(0)[1], 5);
    EXPECT_NEAR(late.w[bv::kSwLeft], lateTruth["left"].toInt(), 300 / 64);
    EXPECT_NEAR(late.w[bv::kSwRight], lateTruth["right"].toInt(), 300 / 64);
    EXPECT_NEAR(late.Sample(0)[2], lateTruth["lineRows"].toArray()[0].toInt(), 1);
}

// The staves of a kit page as drawn, entered by hand (two samples each).
void EnterDrawnStaves(bv::StaveList& list, const QJsonObject& truth)
{
    std::memset(&list, 0, sizeof list);
    const QJsonArray staves = truth["staves"].toArray();
    list.count = int(staves.size());
    for (int i = 0; i < list.count; ++i) {
        const QJsonObject t = staves[i].toObject();
        bv::StaveRecord& st = list.records[i];
        st.w[bv::kSwSpacing] = int(t["spacing"].toDouble());
        st.w[bv::kSwLeft] = t["left"].toInt();
        st.w[bv::kSwRight] = t["right"].toInt();
        st.w[bv::kSwSampleCount] = 3;
        const QJsonArray rows = t["lineRows"].toArray();
        for (int k = 0; k < 3; ++k) {
            std::int32_t* sample = st.Sample(k);
            sample[0] = st.w[bv::kSwLeft] + (st.w[bv::kSwRight] - st.w[bv::kSwLeft]) * k / 2;
            sample[1] = int(rows.size());
            for (int l = 0; l < rows.size(); ++l)
                sample[2 + l] = rows[l].toInt();
        }
    }
}

// Line following does not bridge a coda gap, so the split is tested on the
// drawn staves of the kit's coda page.
TEST_F(StaffDetection, AWideWhiteGapSplitsItsSystem)
{
    omrkit::RenderedPage drawn = omrkit::Render(*omrkit::FindPage(omrkit::StandardPages(), "coda"), Clean());
    bv::CPageRecognizer rec;
    ASSERT_EQ(Detect(rec, drawn.bilevel.get(), 300), 1);
    bv::StaveList& list = *rec.Staves();
    EnterDrawnStaves(list, drawn.truth);
    list.records[0].w[bv::kSwSystem] = 4;
    list.records[1].w[bv::kSwSystem] = 8;
    ASSERT_EQ(bv::SplitSystems(rec), 1);
    // The piano system becomes two systems; the single stave's narrow gap
    // leaves it whole.
    ASSERT_EQ(list.count, 5) << bv::StaveListText(list);
    const QJsonArray gap = drawn.truth["systems"].toArray()[0].toObject()["codaGap"].toArray();
    // The gap begins behind the final barline drawn where the lines stop.
    int from = gap[0].toInt();
    for (const QJsonValue& v : drawn.truth["barlines"].toArray())
        if (v.toObject()["kind"] == "final") {
            const QJsonArray box = v.toObject()["box"].toArray();
            from = std::max(from, box[0].toInt() + box[2].toInt());
        }
    const int to = gap[1].toInt();
    const int splits[5] = {1 | 2, 1 | 4, 0x10 | 0x20, 0x10 | 0x40, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list.records[i].w[bv::kSwSplit], splits[i]) << "stave " << i;
    for (int i = 0; i < 2; ++i) {
        const bv::StaveRecord& a = list.records[i];
        const bv::StaveRecord& b = list.records[i + 2];
        EXPECT_NEAR(a.w[bv::kSwRight], from, 300 / 64);
        EXPECT_EQ(a.LastSample()[0], a.w[bv::kSwRight]);
        EXPECT_EQ(a.w[bv::kSwSampleCount], 3);
        EXPECT_NEAR(b.w[bv::kSwLeft], to, 300 / 64);
        EXPECT_EQ(b.FirstSample()[0], b.w[bv::kSwLeft]);
        EXPECT_EQ(b.w[bv::kSwSampleCount], 2);
        EXPECT_EQ(b.LastSample()[0], 2350);
        EXPECT_EQ(b.w[bv::kSwSystem], list.records[i].w[bv::kSwSystem]);
    }
    EXPECT_EQ(list.records[4].w[bv::kSwRight], 2350);

    // A full list is not split beyond its 36 staves.
    EnterDrawnStaves(list, drawn.truth);
    list.records[0].w[bv::kSwSystem] = 4;
    list.records[1].w[bv::kSwSystem] = 8;
    list.count = bv::kMaxStaves - 1;
    for (int i = 3; i < list.count; ++i)
        list.records[i] = list.records[2];
    ASSERT_EQ(bv::SplitSystems(rec), 1);
    EXPECT_EQ(list.count, bv::kMaxStaves - 1);
    EXPECT_EQ(list.records[0].w[bv::kSwSplit], 0);
}

TEST_F(StaffDetection, LongRunTableOfAStave)
{
    const PageSpec page = Page({Staves(300, 1)}, 900);
    omrkit::RenderedPage drawn = omrkit::Render(page, Clean());
    bv::CPageRecognizer rec;
    rec.SetPage(2550, 900, 300);
    ASSERT_EQ(rec.m_runPage.EncodePage(rec.m_pageInfo, drawn.bilevel->bits), 1);
    bv::LongRunTable table{};
    ASSERT_EQ(bv::GatherLongRuns(rec, table), 5);
    const QJsonObject truth = drawn.truth["staves"].toArray()[0].toObject();
    const QJsonArray rows = truth["lineRows"].toArray();
    const std::string text = bv::LongRunTableText(table);
    EXPECT_EQ(text.substr(0, text.find('\n')), "header 6 1791 0 0 6 0 0 0 0 16");
    for (int k = 1; k <= 5; ++k) {
        const std::int16_t* run = table.Run(k);
        EXPECT_EQ(run[bv::kLrLeftX], 200) << "run " << k;
        EXPECT_EQ(run[bv::kLrRightX], 2350) << "run " << k;
        for (int f : {bv::kLrLeftY, bv::kLrRightY, bv::kLrRepRow})
            EXPECT_NEAR(run[f], rows[k - 1].toInt(), 1) << "run " << k << " word " << f;
        EXPECT_EQ(run[bv::kLrCoverLeft], 2550 / 2 - 100);
        EXPECT_EQ(run[bv::kLrCoverRight], 2550 / 2 + 100);
    }
}

} // namespace

namespace {

bv::StaveRecord ThreeSamples()
{
    bv::StaveRecord st{};
    st.w[bv::kSwLeft] = 100;
    st.w[bv::kSwRight] = 300;
    st.w[bv::kSwSampleCount] = 3;
    const int xs[3] = {100, 200, 300};
    const int ys[3][3] = {{10, 20, 30}, {20, 30, 40}, {25, 35, 33}};
    for (int k = 0; k < 3; ++k) {
        st.Sample(k)[0] = xs[k];
        st.Sample(k)[1] = 3;
        for (int i = 0; i < 3; ++i)
            st.Sample(k)[2 + i] = ys[k][i];
    }
    return st;
}

} // namespace

TEST(StaveLines, EndsAreCopiedAndInnerRowsInterpolated)
{
    const bv::StaveRecord st = ThreeSamples();
    const struct
    {
        int x;
        int result, reportedX;
        int ys[3];
    } cases[] = {
        {50, 0, 100, {10, 20, 30}},  // left of the stave: the first sample
        {100, 0, 100, {10, 20, 30}}, // at the left end
        {200, 1, 200, {20, 30, 40}}, // at a sample's x: its rows
        {150, 1, 150, {15, 25, 35}},
        {250, 1, 250, {22, 32, 37}}, // 22.5 and 36.5 truncate
        {300, 0, 300, {25, 35, 33}},
        {400, 0, 300, {25, 35, 33}}, // right of the stave: the last sample
    };
    for (const auto& c : cases) {
        bv::LinesAtX at{};
        at.w[0] = c.x;
        EXPECT_EQ(bv::GetStaveLinesAt(at, st), c.result) << c.x;
        EXPECT_EQ(at.w[0], c.reportedX) << c.x;
        EXPECT_EQ(at.w[1], 3) << c.x;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(at.w[2 + i], c.ys[i]) << c.x << " line " << i;
    }
    // The list's current stave answers the same.
    bv::StaveList list{};
    list.count = 2;
    list.records[1] = st;
    list.current = 1;
    bv::StaveList* pList = &list;
    bv::LinesAtX at{};
    at.w[0] = 150;
    EXPECT_EQ(bv::GetCurrentStaveLinesAt(&pList, at), 1);
    EXPECT_EQ(at.w[2], 15);
}

// A dark line through a gap window (columns 90-130, rows 100-179) with
// black beside it on the left: a stem against a note head, not a line
// joining staves.
TEST(StaffConnectingLine, OneSidedBlackIsAStem)
{
    const struct
    {
        int blockTop, blockBottom; // rows of the black left of the line; none when equal
        int expected;
    } cases[] = {
        {0, 0, 1},       // a free line
        {100, 180, -1},  // black beside it over the whole gap
        {104, 151, -2},  // black over part of it: less than s + (s + 2) / 4
    };
    for (const auto& c : cases) {
        bvtest::DibPtr page = bvtest::BlankPage(320, 300);
        for (int y = 100; y < 180; ++y)
            for (int x = 110; x < 114; ++x)
                bvtest::SetInk(page.get(), x, y, true);
        for (int y = c.blockTop; y < c.blockBottom; ++y)
            for (int x = 70; x < 110; ++x)
                bvtest::SetInk(page.get(), x, y, true);
        bv::CPageRecognizer rec;
        rec.SetPage(320, 300, 300);
        ASSERT_EQ(rec.m_runPage.EncodePage(rec.m_pageInfo, page->bits), 1);
        bv::StaveRecord st{};
        st.w[bv::kSwSpacing] = 40;
        st.w[bv::kSwLeft] = 0;
        st.w[bv::kSwRight] = 1000;
        EXPECT_EQ(bv::CheckConnectingLine(rec, st, bv::ShortRect{90, 100, 131, 180}, 0), c.expected)
            << c.blockTop << "-" << c.blockBottom;
    }
}

// Buffers that cannot be had: the long-run table fails the page with its
// message; the systems' buffer leaves the staves unlinked and the page found.
TEST_F(StaffDetection, MemoryFailuresShowTheirMessages)
{
    bv::res::RegisterResourceStringTable();
    omrkit::RenderedPage drawn = omrkit::Render(*omrkit::FindPage(omrkit::StandardPages(), "piano"), Clean());
    {
        bvtest::BoxRecorder boxes;
        bvtest::AllocFailure fail([](bv::SIZE_T bytes, bool) { return bytes == sizeof(bv::LongRunTable); });
        bv::CPageRecognizer rec;
        EXPECT_EQ(Detect(rec, drawn.bilevel.get(), 300), 0);
        EXPECT_EQ(boxes.boxes, (std::vector<std::string>{"MESSAGE: Can't allocate memory for longRuns"}));
    }
    {
        bvtest::BoxRecorder boxes;
        bvtest::AllocFailure fail([](bv::SIZE_T bytes, bool) { return bytes == 2550 * sizeof(std::int16_t); });
        bv::CPageRecognizer rec;
        EXPECT_EQ(Detect(rec, drawn.bilevel.get(), 300), 1);
        EXPECT_EQ(boxes.boxes, (std::vector<std::string>{"ERROR: Get systems: Not enough memory."}));
        ASSERT_EQ(rec.Staves()->count, 10);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(rec.Staves()->records[i].w[bv::kSwSystem], 0) << i;
    }
    bv::SetResourceStringProvider(nullptr);
}

// Pages of random rules, blocks and specks: staff detection ends with 0 or
// 1, and whatever list it leaves is well formed.
TEST(StaffDetectionHostile, RandomPagesLeaveAWellFormedList)
{
    std::mt19937 random(11);
    for (int round = 0; round < 24; ++round) {
        const int dpi = round % 3 == 0 ? 150 : (round % 3 == 1 ? 300 : 400);
        const int width = 600 + int(random() % 1400), height = 500 + int(random() % 1500);
        bvtest::DibPtr page = bvtest::BlankPage(width, height, dpi);
        auto fill = [&](int x0, int y0, int w, int h) {
            for (int y = std::max(y0, 0); y < std::min(y0 + h, height); ++y)
                for (int x = std::max(x0, 0); x < std::min(x0 + w, width); ++x)
                    bvtest::SetInk(page.get(), x, y, true);
        };
        const int rules = int(random() % 120);
        for (int k = 0; k < rules; ++k) {
            const int y = int(random() % height), x = int(random() % width);
            fill(x - width / 2, y, int(random() % width) + width / 4, 1 + int(random() % 4));
        }
        for (int k = 0; k < 30; ++k)
            fill(int(random() % width), int(random() % height), 1 + int(random() % 60), 1 + int(random() % 200));
        bv::CPageRecognizer rec;
        const int result = Detect(rec, page.get(), dpi);
        ASSERT_TRUE(result == 0 || result == 1) << round;
        const bv::StaveList* list = rec.Staves();
        if (!list)
            continue;
        ASSERT_GE(list->count, 0);
        ASSERT_LE(list->count, bv::kMaxStaves);
        for (int i = 0; i < list->count; ++i) {
            const bv::StaveRecord& st = list->records[i];
            ASSERT_GE(st.w[bv::kSwSampleCount], 1) << round;
            ASSERT_LE(st.w[bv::kSwSampleCount], bv::kMaxSamples) << round;
            for (int k = 1; k < st.SampleCount(); ++k)
                EXPECT_GT(st.Sample(k)[0], st.Sample(k - 1)[0]) << round << " stave " << i;
            EXPECT_GE(st.w[bv::kSwLeft], 0);
            EXPECT_LE(st.w[bv::kSwRight], width);
        }
    }
}
