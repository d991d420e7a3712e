// Barline detection on kit pages: candidates and their tests, double
// barlines and repeat dots, braces and brackets, and the failure paths.
#include "AsciiPage.h"

#include "Kit.h"

#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageHolders.h"
#include "Recognition/PageStructure/Barlines.h"
#include "ResourceStrings.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace barlinetest {

using omrkit::BarKind;
using omrkit::BarSpec;
using omrkit::GroupMark;
using omrkit::InkSpec;
using omrkit::PageSpec;
using omrkit::SystemSpec;

struct Found
{
    std::unique_ptr<bv::CPageRecognizer> rec = std::make_unique<bv::CPageRecognizer>();
    int staves = 0;
    int result = 0;
    QJsonObject truth;

    const bv::BarlineEntry* Block(int g) const { return bv::BarlineBlock(rec->m_pBarlines, g); }
    int Count(int g) const { return Block(g)[0].v[bv::kBhEnd]; }
    const bv::StaveRecord& Stave(int g) const { return rec->Staves()->records[g]; }
    std::string Dump() const { return bv::BarlineTableText(*rec); }
};

// Staff detection and barline detection of a page image at its
// resolution; barDpi (when not 0) is set on the recognizer, with its units,
// between the two.
void DetectBars(Found& f, const bv::DibImage* page, int dpi, int barDpi = 0)
{
    f.rec->SetPage(bv::GetImageWidth(page), bv::GetImageHeight(page), dpi);
    ASSERT_EQ(bv::FindStaves(*f.rec, page->bits), 1);
    f.staves = f.rec->Staves()->count;
    if (barDpi) {
        f.rec->m_nDpi = std::int16_t(barDpi);
        f.rec->m_nSmallUnit = std::int16_t(std::max(1, barDpi / 64));
        f.rec->m_nLargeUnit = std::int16_t(barDpi / 6);
    }
    f.result = bv::GetBarlines(*f.rec);
}

// The kit page drawn at drawnDpi, its barlines read at barDpi (0: the
// same).
std::unique_ptr<Found> FindKit(const PageSpec& page, int drawnDpi, int barDpi = 0)
{
    omrkit::Variant v;
    v.name = "test";
    v.dpi = drawnDpi;
    omrkit::RenderedPage drawn = omrkit::Render(page, v);
    auto f = std::make_unique<Found>();
    f->truth = drawn.truth;
    DetectBars(*f, drawn.bilevel.get(), drawnDpi, barDpi);
    return f;
}

SystemSpec OneStave(std::vector<BarSpec> bars, double top = 300)
{
    SystemSpec s;
    s.top = top;
    s.staves = 1;
    s.barlines = std::move(bars);
    return s;
}

PageSpec Page(std::vector<SystemSpec> systems, double height = 800)
{
    PageSpec p;
    p.name = "bars";
    p.height = height;
    p.systems = std::move(systems);
    return p;
}

// Entries of a block (kind, left) in order.
std::vector<std::pair<int, int>> Entries(const Found& f, int g)
{
    std::vector<std::pair<int, int>> out;
    for (int k = 1; k < f.Count(g); ++k)
        out.emplace_back(f.Block(g)[k].v[bv::kBvKind], f.Block(g)[k].v[bv::kBvLeft]);
    return out;
}

class Barlines : public ::testing::Test
{
protected:
    bvtest::ScopedGuiApp app;
};

// Strokes 3, 8, 12 and 16 px wide on a 300-dpi stave (u = 4): thin, thick,
// thick and none; the same image read at 150 dpi (u = 2) keeps only the
// thin one (the others are 4 u wide or wider).
TEST_F(Barlines, StrokeWidthsFollowTheUnitOfTheResolution)
{
    const PageSpec page = Page({OneStave({{600, BarKind::Single, 3},
                                          {1000, BarKind::Single, 8},
                                          {1400, BarKind::Single, 12},
                                          {1800, BarKind::Single, 16}})});
    struct Case
    {
        int dpi;
        std::vector<std::pair<int, int>> expected; // kind, drawn x
    };
    const Case cases[] = {
        {300, {{bv::kBarThin, 600}, {bv::kBarThick, 1000}, {bv::kBarThick, 1400}}},
        {150, {{bv::kBarThin, 600}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        const auto f = FindKit(page, 300, c.dpi);
        ASSERT_EQ(f->result, 1);
        ASSERT_EQ(f->staves, 1);
        const auto got = Entries(*f, 0);
        ASSERT_EQ(got.size(), c.expected.size()) << f->Dump();
        const int u = c.dpi / 64;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, c.expected[i].first) << f->Dump();
            EXPECT_NEAR(got[i].second, c.expected[i].second, u) << f->Dump();
        }
        // The typical count is the lines' total thickness.
        EXPECT_NEAR(f->Stave(0).w[bv::kSwColumnBlack], 5 * 2.4, 4);
    }
}

// The zoo: every stroke of every barline kind is found once, within u of
// where it was drawn, with the dots on the lines they stand beside; stems
// with a head touching them are no barlines above 192 dpi.
class BarlineZoo : public Barlines, public ::testing::WithParamInterface<int>
{
};

TEST_P(BarlineZoo, EveryStrokeOnceWithItsDots)
{
    const int dpi = GetParam();
    const PageSpec page = *omrkit::FindPage(omrkit::StandardPages(), "barzoo");
    const auto f = FindKit(page, dpi);
    ASSERT_EQ(f->result, 1);
    ASSERT_EQ(f->staves, 1);
    const int u = std::max(1, dpi / 64);
    const double scale = dpi / 300.0;
    // Drawn strokes, left to right, with whether dots stand beside them.
    std::vector<std::pair<int, bool>> strokes;
    for (const QJsonValue& b : f->truth["barlines"].toArray()) {
        const QJsonObject bar = b.toObject();
        const QString kind = bar["kind"].toString();
        const QJsonArray list = bar["strokes"].toArray();
        for (int i = 0; i < list.size(); ++i) {
            const bool dots = (kind == "repeat-start" && i == 1) || (kind == "repeat-end" && i == 0) ||
                              kind == "repeat-both";
            strokes.emplace_back(list[i].toArray()[0].toInt(), dots);
        }
    }
    const auto got = Entries(*f, 0);
    ASSERT_EQ(got.size(), strokes.size()) << f->Dump();
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[i].second, strokes[i].first, u) << f->Dump();
        EXPECT_EQ((got[i].first & bv::kBarRepeatDots) != 0, strokes[i].second) << f->Dump();
        EXPECT_NE(got[i].first & (bv::kBarThin | bv::kBarThick), 0) << f->Dump();
    }
    (void)scale;
}

INSTANTIATE_TEST_SUITE_P(Resolutions, BarlineZoo, ::testing::Values(150, 200, 300, 600));

// Above 192 dpi a stroke from the top line to the bottom line is a
// barline, but not with a note head touching it from one side.
TEST_F(Barlines, AStrokeWithAHeadBesideItIsAStem)
{
    const InkSpec stroke{0, 900, 0, 3.5, 90, false};
    const InkSpec head{0, 874, 67, 29, 21, true};
    for (const bool withHead : {false, true}) {
        SCOPED_TRACE(withHead);
        PageSpec page = Page({OneStave({})});
        page.systems[0].ink = {stroke};
        if (withHead)
            page.systems[0].ink.push_back(head);
        const auto f = FindKit(page, 300);
        ASSERT_EQ(f->result, 1);
        const auto got = Entries(*f, 0);
        ASSERT_EQ(got.size(), withHead ? 0u : 1u) << f->Dump();
        if (!withHead) {
            EXPECT_NEAR(got[0].second, 900, 4);
        }
    }
}

// A thick line cut by a white column less than u from its left edge is
// two candidates; the second passes the thick-core test less than u right
// of the first entry and is dropped. Cut further right, both stay.
TEST_F(Barlines, AThickLineSplitWithinAUnitIsOneEntry)
{
    for (const int cut : {2, 6}) {
        SCOPED_TRACE(cut);
        PageSpec page = Page({OneStave({})});
        page.systems[0].ink = {InkSpec{0, 1400, -1, double(cut), 91, false},
                               InkSpec{0, 1401.0 + cut, -1, 10, 91, false}};
        const auto f = FindKit(page, 300);
        ASSERT_EQ(f->result, 1);
        const auto got = Entries(*f, 0);
        ASSERT_EQ(got.size(), cut < 4 ? 1u : 2u) << f->Dump();
        EXPECT_EQ(got[0].second, 1400) << f->Dump();
    }
}

// A system of several staves whose barlines stop at each stave (the
// joined-stave test): every stroke is one entry of its stave's block, the
// opening line first; the thickness vote at the system's end splits the
// thin strokes (the opening line among them) from the thick ones. (Lines
// running on through the gaps are the gap step's.)
TEST_F(Barlines, KitSystemsGiveOneEntryPerStrokeOfEachStave)
{
    const auto f = FindKit(*omrkit::FindPage(omrkit::StandardPages(), "choir"), 300);
    ASSERT_EQ(f->result, 1);
    for (int g = 0; g < f->staves; ++g) {
        SCOPED_TRACE(g);
        std::vector<std::pair<int, int>> strokes; // x, width
        for (const QJsonValue& b : f->truth["barlines"].toArray()) {
            const QJsonObject bar = b.toObject();
            if (bar["firstStave"].toInt() > g || bar["lastStave"].toInt() < g)
                continue;
            for (const QJsonValue& st : bar["strokes"].toArray())
                strokes.emplace_back(st.toArray()[0].toInt(), st.toArray()[1].toInt());
        }
        std::sort(strokes.begin(), strokes.end());
        const auto got = Entries(*f, g);
        ASSERT_EQ(got.size(), strokes.size()) << f->Dump();
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].second, strokes[i].first, 4) << f->Dump();
            EXPECT_EQ(got[i].first & ~bv::kBarRepeatDots, strokes[i].second > 6 ? bv::kBarThick : bv::kBarThin)
                << f->Dump();
        }
    }
}

// An opening line: wider than 2 u it is stored as (left end, left end +
// u); its kind 8 is voted thin with the system's other column. A stave
// without a column darker than the level keeps count 1.
TEST_F(Barlines, OpeningLinesAndEmptyStaves)
{
    for (const double thickness : {3.5, 12.0}) {
        SCOPED_TRACE(thickness);
        SystemSpec piano;
        piano.top = 300;
        piano.staves = 2;
        piano.barlines = {{1200, BarKind::Single}};
        PageSpec page = Page({piano, OneStave({}, 800)}, 1200);
        page.barThickness = thickness;
        const auto f = FindKit(page, 300);
        ASSERT_EQ(f->result, 1);
        ASSERT_EQ(f->staves, 3);
        for (int g = 0; g < 2; ++g) {
            const auto got = Entries(*f, g);
            ASSERT_GE(got.size(), 1u) << f->Dump();
            EXPECT_EQ(got[0].first, bv::kBarThin) << f->Dump();
            const bv::BarlineEntry& e = f->Block(g)[1];
            if (thickness > 8) {
                EXPECT_EQ(e.v[bv::kBvLeft], f->Stave(g).w[bv::kSwLeft]);
                EXPECT_EQ(e.v[bv::kBvRight], f->Stave(g).w[bv::kSwLeft] + 4);
            } else {
                EXPECT_NEAR(e.v[bv::kBvLeft], 200, 4);
            }
        }
        EXPECT_EQ(f->Count(2), 1) << f->Dump();
    }
}

// Repeat dots: a thick line followed 3 u later by a thin one with dots in
// spaces 1 and 2 marks the thin line; a stroke through the dots does not;
// two thin lines 6 u apart are not examined.
TEST_F(Barlines, RepeatDotsBesideClosePairs)
{
    struct Case
    {
        const char* name;
        std::vector<BarSpec> bars;
        std::vector<InkSpec> ink;
        std::vector<int> expected; // kinds
    };
    const std::vector<InkSpec> dotsAt1100 = {InkSpec{0, 1100, 27.5, 11, 11, true},
                                             InkSpec{0, 1100, 49.5, 11, 11, true}};
    std::vector<InkSpec> stroke = dotsAt1100;
    stroke.push_back(InkSpec{0, 1104, 22, 3.5, 44, false});
    const Case cases[] = {
        {"thick then thin", {{1060, BarKind::Thick}, {1082, BarKind::Single}}, dotsAt1100,
         {bv::kBarThick, bv::kBarThin | bv::kBarRepeatDots}},
        {"a stroke through the dots", {{1060, BarKind::Thick}, {1082, BarKind::Single}}, stroke,
         {bv::kBarThick, bv::kBarThin}},
        {"thin lines 6 u apart", {{1058, BarKind::Single}, {1082, BarKind::Single}}, dotsAt1100,
         {bv::kBarThin, bv::kBarThin}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageSpec page = Page({OneStave(c.bars)});
        page.systems[0].ink = c.ink;
        const auto f = FindKit(page, 300);
        ASSERT_EQ(f->result, 1);
        const auto got = Entries(*f, 0);
        ASSERT_EQ(got.size(), c.expected.size()) << f->Dump();
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].first, c.expected[i]) << f->Dump();
    }
}

// Compaction: kind-0 entries go, the others move down in order.
TEST_F(Barlines, CompactionDropsKindZeroEntries)
{
    const auto f = FindKit(Page({OneStave({}), OneStave({}, 600)}, 1000), 300);
    ASSERT_EQ(f->staves, 2);
    bv::BarlineEntry* zero = bv::BarlineBlock(f->rec->m_pBarlines, 0);
    zero[0].v[bv::kBhEnd] = 4;
    for (int k = 1; k < 4; ++k)
        zero[k] = bv::BarlineEntry{{std::int16_t(500 + 100 * k), 300, std::int16_t(503 + 100 * k), 400, 0}};
    bv::BarlineEntry* mixed = bv::BarlineBlock(f->rec->m_pBarlines, 1);
    mixed[0].v[bv::kBhEnd] = 4;
    mixed[1] = bv::BarlineEntry{{700, 600, 703, 700, 0}};
    mixed[2] = bv::BarlineEntry{{900, 600, 903, 700, bv::kBarThin}};
    mixed[3] = bv::BarlineEntry{{1300, 600, 1303, 700, bv::kBarShort}};
    bv::PairBarlines(*f->rec);
    EXPECT_EQ(bv::BarlineBlockText(zero), "header 1 0 0 0 0\n");
    EXPECT_EQ(bv::BarlineBlockText(mixed), "header 3 0 0 0 0\n"
                                           "entry 1 900 600 903 700 kind 2 thin\n"
                                           "entry 2 1300 600 1303 700 kind 1 short\n");
}

// Braces and brackets: a braced piano system links its staves with brace
// links (word 5); a bracket beside the opening line gives bracket links
// (word 3); an opening line alone and an empty strip give none.
TEST_F(Barlines, BracesAndBracketsLinkTheirStaves)
{
    struct Case
    {
        const char* name;
        int staves;
        GroupMark mark;
        int bracketWord, braceWord; // expected on every stave pair
    };
    const Case cases[] = {
        {"brace", 2, GroupMark::Brace, 0, 1},
        {"bracket of two", 2, GroupMark::Bracket, 1, 0},
        {"bracket of four", 4, GroupMark::Bracket, 1, 0},
        {"opening line only", 3, GroupMark::None, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemSpec s;
        s.top = 300;
        s.staves = c.staves;
        s.mark = c.mark;
        s.barlines = {{1200, BarKind::Single}};
        const auto f = FindKit(Page({s, OneStave({}, 300 + c.staves * 210 + 200)}, 2000), 300);
        ASSERT_EQ(f->result, 1);
        ASSERT_EQ(f->staves, c.staves + 1);
        for (int g = 0; g < c.staves; ++g) {
            const int links = (g > 0 ? 8 : 0) | (g < c.staves - 1 ? 4 : 0);
            EXPECT_EQ(f->Stave(g).w[bv::kSwBracket], c.bracketWord ? links : 0) << g;
            EXPECT_EQ(f->Stave(g).w[bv::kSwBrace], c.braceWord ? links : 0) << g;
        }
        // The lone stave below: an empty strip.
        EXPECT_EQ(f->Stave(c.staves).w[bv::kSwBracket], 0);
        EXPECT_EQ(f->Stave(c.staves).w[bv::kSwBrace], 0);
    }
}

// The brace shape tests over height counts: a taper of the right slope
// is a brace; a flat run (a straight line) and a steep fall are not.
TEST(BraceProfile, TaperedHeightCountsAreBraces)
{
    struct Case
    {
        const char* name;
        double first, slope;
        int strip, gap;
    };
    const Case cases[] = {
        {"taper", 20, -0.3, 1, 1},
        {"straight line", 10, 0, 0, 0},
        {"steep", 40, -1.0, 0, 0},
    };
    bv::CPageRecognizer rec;
    rec.SetPage(1000, 1000, 300);
    const int height = 88;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int16_t> counts(std::size_t(height), 0);
        counts[0] = 100;
        for (int k = 1; k < height; ++k)
            counts[std::size_t(k)] = std::int16_t(std::max(0L, std::lround(c.first + c.slope * k)));
        EXPECT_EQ(bv::IsBraceProfile(rec, height, counts.data()), c.strip);
        EXPECT_EQ(bv::IsBraceGapProfile(rec, height, counts.data()), c.gap);
    }
}

// The 192-dpi edge through a kit TIFF: the file arrives at its drawn
// resolution and that resolution decides the thresholds.
TEST_F(Barlines, A192DpiTiffArrivesAt192)
{
    omrkit::Variant v;
    v.name = "dpi192";
    v.dpi = 192;
    const omrkit::RenderedPage drawn = omrkit::Render(*omrkit::FindPage(omrkit::StandardPages(), "barzoo"), v);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string error;
    ASSERT_TRUE(omrkit::WritePage(drawn, dir.path().toStdString(), "zoo", &error)) << error;
    bv::CGear gear;
    ASSERT_EQ(gear.LoadImageFile((dir.path().toStdString() + "/zoo.tif").c_str(), 1, 0), 0);
    const int dpi = bv::GetImageXDpi(gear.image);
    EXPECT_EQ(dpi, 192);
    Found f;
    DetectBars(f, gear.image, dpi);
    ASSERT_EQ(f.result, 1);
    ASSERT_EQ(f.staves, 1);
    EXPECT_EQ(f.rec->m_nSmallUnit, 3);
    // No stem test at 192 dpi: every stroke is found, and the stems with a
    // head may be found too.
    std::size_t strokes = 0;
    for (const QJsonValue& b : drawn.truth["barlines"].toArray())
        strokes += std::size_t(b.toObject()["strokes"].toArray().size());
    EXPECT_GE(Entries(f, 0).size(), strokes) << f.Dump();
}

TEST_F(Barlines, ColumnCountBufferFailureShowsItsMessage)
{
    bv::res::RegisterResourceStringTable();
    omrkit::Variant v;
    v.name = "test";
    const omrkit::RenderedPage drawn = omrkit::Render(*omrkit::FindPage(omrkit::StandardPages(), "piano"), v);
    bv::CPageRecognizer rec;
    rec.SetPage(bv::GetImageWidth(drawn.bilevel.get()), bv::GetImageHeight(drawn.bilevel.get()), 300);
    ASSERT_EQ(bv::FindStaves(rec, drawn.bilevel->bits), 1);
    {
        bvtest::BoxRecorder boxes;
        bvtest::AllocFailure fail([](bv::SIZE_T bytes, bool) { return bytes == 2550 * sizeof(std::int16_t); });
        EXPECT_EQ(bv::GetBarlines(rec), 0);
        EXPECT_EQ(boxes.boxes, (std::vector<std::string>{"ERROR: Get barlines: Not enough memory"}));
    }
    EXPECT_EQ(rec.m_hColumnCounts, nullptr);
    bv::SetResourceStringProvider(nullptr);
}

// Random dark rectangles near the staves: every block stays well formed.
TEST_F(Barlines, RandomInkNearStavesLeavesWellFormedBlocks)
{
    std::mt19937 random(5);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        SystemSpec s;
        s.top = 250;
        s.staves = 1 + round % 3;
        s.mark = round % 2 ? GroupMark::Brace : GroupMark::Bracket;
        std::uniform_real_distribution<double> x(0, 2500), y(-120, 500), size(1, 90);
        for (int i = 0; i < 40; ++i)
            s.ink.push_back(InkSpec{int(random() % 3), x(random), y(random), size(random), size(random), i % 3 == 0});
        const int dpi = round % 3 == 0 ? 150 : (round % 3 == 1 ? 300 : 600);
        const auto f = FindKit(Page({s}, 1100), dpi);
        ASSERT_EQ(f->result, 1);
        for (int g = 0; g < f->staves; ++g) {
            const int count = f->Count(g);
            ASSERT_GE(count, 1);
            ASSERT_LE(count, bv::kBarlineEntriesPerStave);
            int previous = -1;
            for (int k = 1; k < count; ++k) {
                const bv::BarlineEntry& e = f->Block(g)[k];
                EXPECT_NE(e.v[bv::kBvKind], 0);
                EXPECT_GE(e.v[bv::kBvLeft], 0);
                EXPECT_LE(e.v[bv::kBvRight], f->rec->PageWidth() + 4 * (dpi / 64));
                EXPECT_GE(e.v[bv::kBvLeft], previous);
                previous = e.v[bv::kBvLeft];
            }
        }
    }
}

} // namespace barlinetest
