// Barlines of multi-stave systems: lines in the gaps and carried through
// the staves, the thickness vote, the column alignment and the measure
// boundaries with their score barline kinds, on kit pages and on small
// made-up barline tables.
#include "Recognition/PageStructure/Barlines.h"

#include "Kit.h"
#include "ScopedRecogSettings.h"
#include "support/ScopedGuiApp.h"

#include "Mac/MacMFC/SettingsServices.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

namespace barsystest {

using namespace bv;
using omrkit::BarKind;
using omrkit::BarSpec;
using omrkit::GroupMark;
using omrkit::InkSpec;
using omrkit::PageSpec;
using omrkit::SystemSpec;

using recogtest::ScopedSettings;

// A page of the kit by name. Some pages are described with the notation
// font's glyphs, which need the application while the list is made.
const omrkit::PageSpec& KitPage(const char* name)
{
    static const std::vector<omrkit::PageSpec> pages = [] {
        bvtest::ScopedGuiApp app;
        return omrkit::StandardPages();
    }();
    return *omrkit::FindPage(pages, name);
}


// A kit page through staff and barline detection; with bAlign also
// through the page result's systems, the alignment and the
// emission of the barline items.
struct Page
{
    Page(const PageSpec& layout, int dpi, bool bAlign, double rotation = 0, bool jitter = false, double noise = 0)
    {
        omrkit::Variant v;
        v.name = "test";
        v.dpi = dpi;
        v.rotation = rotation;
        v.jitter = jitter;
        v.noise = noise;
        drawn = omrkit::Render(layout, v);
        rec = std::make_unique<CPageRecognizer>();
        rec->SetPage(GetImageWidth(drawn.bilevel.get()), GetImageHeight(drawn.bilevel.get()), dpi);
        if (FindStaves(*rec, drawn.bilevel->bits) != 1)
            return;
        staves = rec->Staves()->count;
        detected = GetBarlines(*rec);
        dumpBeforeAlign = BarlineTableText(*rec);
        if (!bAlign)
            return;
        for (int k = 0; k < staves; ++k)
            rec->GetStave(k).Params().Init(&rec->Staves()->records[k], rec->m_pPageInfo, 12, 14, 0);
        score.UseOwnIdCounter(0);
        result = std::make_unique<CRecogPageResult>(&score, nullptr);
        result->StartPart();
        PageFormat format;
        format.SetSizeFromPixels(GetImageWidth(drawn.bilevel.get()), GetImageHeight(drawn.bilevel.get()), dpi);
        result->StartPage(CString(), 1, format, dpi);
        result->AddSystems(*rec->Staves());
        aligned = AlignSystemBarlines(*rec, *result);
        rec->m_pBarlineItems->EmitAll(*result, 0);
    }
    ~Page()
    {
        if (rec)
            rec->ResetPage();
    }

    const BarlineEntry* Block(int g) const { return BarlineBlock(rec->m_pBarlines, g); }
    int Count(int g) const { return Block(g)[0].v[kBhEnd]; }
    const StaveRecord& Stave(int g) const { return rec->Staves()->records[g]; }
    std::string Dump() const { return dumpBeforeAlign + "--- aligned\n" + BarlineTableText(*rec); }
    std::vector<int> Lefts(int g) const
    {
        std::vector<int> out;
        for (int k = 1; k < Count(g); ++k)
            out.push_back(Block(g)[k].v[kBvLeft]);
        return out;
    }
    // End barline kinds of the bars of each page system.
    std::vector<std::vector<int>> BarKinds() const
    {
        std::vector<std::vector<int>> out(1);
        const CSystemManager* pManager = result->GetPart()->GetManager();
        for (int i = 0; i < pManager->GetSystemCount(); ++i) {
            const CSystem* pBar = pManager->GetSystem(i);
            out.back().push_back(pBar->GetEndBarline() ? pBar->GetEndBarline()->GetKind() : 0);
            if (result->IsLastBarOfSystem(pBar) && i + 1 < pManager->GetSystemCount())
                out.emplace_back();
        }
        return out;
    }

    bvtest::ScopedGuiApp app;
    ScopedSettings settings;
    omrkit::RenderedPage drawn;
    std::unique_ptr<CPageRecognizer> rec;
    CScore score;
    std::unique_ptr<CRecogPageResult> result;
    int staves = 0, detected = 0, aligned = 0;
    std::string dumpBeforeAlign;
};

int ScoreKindOf(const QString& kind)
{
    static const std::map<QString, int> kinds = {{"single", BARLINE_SINGLE},       {"thick", BARLINE_SINGLE},
                                                 {"double", BARLINE_DOUBLE},       {"final", BARLINE_FINAL},
                                                 {"repeat-start", BARLINE_BEGIN_REPEAT},
                                                 {"repeat-end", BARLINE_END_REPEAT},
                                                 {"repeat-both", BARLINE_END_BEGIN_REPEAT},
                                                 {"thin-thick-thin", BARLINE_END_BEGIN_REPEAT}};
    const auto it = kinds.find(kind);
    return it == kinds.end() ? -1 : it->second;
}

// The drawn barline kinds of every system at its first stave, left to
// right (the opening line left out).
std::vector<std::vector<int>> DrawnKinds(const QJsonObject& truth)
{
    std::vector<std::vector<int>> out;
    for (const QJsonValue& sv : truth["systems"].toArray()) {
        const int first = sv.toObject()["firstStave"].toInt();
        std::vector<std::pair<double, int>> bars;
        for (const QJsonValue& b : truth["barlines"].toArray()) {
            const QJsonObject bar = b.toObject();
            if (bar["firstStave"].toInt() == first && bar["kind"].toString() != "opening")
                bars.emplace_back(bar["x"].toDouble(), ScoreKindOf(bar["kind"].toString()));
        }
        std::sort(bars.begin(), bars.end());
        out.emplace_back();
        for (const auto& [x, kind] : bars)
            out.back().push_back(kind);
    }
    return out;
}

// --- gap lines and carried barlines on kit pages ---------------------------------

// Piano and quartet systems: every stave takes its barlines from the gaps
// (word 2 bit 2) at the x where the same barlines are found on the staves
// drawn alone; the gap links are set between the staves.
TEST(GapBarlines, JoinedSystemsCarryTheirLinesAtTheSingleStavePositions)
{
    for (const char* name : {"piano", "quartet"}) {
        SCOPED_TRACE(name);
        const PageSpec layout = KitPage(name);
        const Page joined(layout, 300, false);
        ASSERT_EQ(joined.detected, 1);
        // The same page with every barline stopping at its stave.
        PageSpec alone = layout;
        for (SystemSpec& s : alone.systems) {
            s.connected = false;
            s.openingLine = false;
            s.mark = GroupMark::None;
        }
        const Page single(alone, 300, false);
        ASSERT_EQ(single.staves, joined.staves);
        for (int g = 0; g < joined.staves; ++g) {
            SCOPED_TRACE(g);
            const StaveRecord& st = joined.Stave(g);
            EXPECT_NE(st.w[kSwBarlineFlags] & 2, 0) << joined.Dump();
            if (st.w[kSwSystem] & 8) {
                EXPECT_NE(st.w[kSwBarlineFlags] & 8, 0) << joined.Dump();
            }
            if (st.w[kSwSystem] & 4) {
                EXPECT_NE(st.w[kSwBarlineFlags] & 4, 0) << joined.Dump();
            }
            // Every line of the lone stave is carried within u.
            const std::vector<int> got = joined.Lefts(g), want = single.Lefts(g);
            for (const int x : want) {
                const bool found = std::any_of(got.begin(), got.end(), [x](int l) { return std::abs(l - x) <= 4; });
                EXPECT_TRUE(found) << x << '\n' << joined.Dump() << "--- single\n" << single.Dump();
            }
        }
    }
}

// Choir systems (barlines broken at every stave) get no gap entries but
// the bracket and the opening line, and no gap links; their staves are
// searched on their own.
TEST(GapBarlines, BrokenBarlinesGiveNoGapEntries)
{
    const Page page(KitPage("choir"), 300, false);
    ASSERT_EQ(page.staves, 4);
    for (int g = 0; g < page.staves; ++g) {
        SCOPED_TRACE(g);
        // Only the bracket and the opening line stand in the gaps.
        const BarlineEntry* gap = BarlineBlock(page.rec->m_pSpaceBarlines, g);
        for (int k = 1; k < gap[0].v[kBhEnd]; ++k)
            EXPECT_LE(gap[k].v[kBvLeft], page.Stave(g).w[kSwLeft] + 4) << BarlineBlockText(gap);
        EXPECT_EQ(page.Stave(g).w[kSwBarlineFlags] & (2 | 4 | 8), 0) << page.Dump();
        EXPECT_GE(page.Count(g), 4) << page.Dump();
    }
}

// Above 192 dpi a gap whose columns are all lighter than half its height
// (a short stroke hanging from the stave above) gives no entries and no
// links.
TEST(GapBarlines, AGapWithoutAColumnHalfItsHeightDarkGivesNothing)
{
    SystemSpec s;
    s.top = 300;
    s.staves = 2;
    s.connected = false;
    s.openingLine = false;
    s.barlines = {{1200, BarKind::Single}};
    // Strokes reaching a third of the way into the gap.
    s.ink = {InkSpec{0, 800, 88, 3.5, 30, false}, InkSpec{0, 1600, 88, 3.5, 30, false}};
    PageSpec p;
    p.name = "gap";
    p.height = 900;
    p.systems = {s};
    const Page page(p, 300, false);
    ASSERT_EQ(page.staves, 2);
    EXPECT_LE(BarlineBlock(page.rec->m_pSpaceBarlines, 1)[0].v[kBhEnd], 1) << page.Dump();
    EXPECT_EQ(page.Stave(0).w[kSwBarlineFlags] & 4, 0);
    EXPECT_EQ(page.Stave(1).w[kSwBarlineFlags] & 8, 0);
}

// Staggered staves: ends that do not line up set word 14 = 1 on the
// system's first stave, and the merged lines, mapped with the staves'
// drift, stay at the drawn x.
TEST(GapBarlines, StaggeredStavesMergeWithTheirDrift)
{
    const Page page(KitPage("staggered"), 300, false);
    ASSERT_EQ(page.staves, 6);
    for (const int f : {0, 3}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(page.Stave(f).w[kSwEndsAligned], 1) << page.Dump();
        EXPECT_NEAR(page.Stave(f + 1).w[kSwRightOffset], 30, 2);
        EXPECT_NEAR(page.Stave(f + 2).w[kSwRightOffset], 60, 2);
        const BarlineEntry* merged = BarlineBlock(page.rec->m_pSpaceBarlines, f);
        const std::string text = BarlineBlockText(merged);
        // The opening line and the three barlines.
        ASSERT_EQ(merged[0].v[kBhEnd], 5) << text;
        for (int k = 1; k < 5; ++k) {
            const int x = k == 1 ? 200 : 800 + 600 * (k - 2);
            EXPECT_EQ(merged[k].v[kBvKind], 4) << text;
            EXPECT_LE(merged[k].v[kBvLeft], x) << text;
            EXPECT_GE(merged[k].v[kBvRight], x + 3) << text;
        }
        for (int g = f; g < f + 3; ++g)
            EXPECT_EQ(page.Lefts(g).size(), 4u) << page.Dump();
    }
}

// --- the thickness vote -----------------------------------------------------

// Made-up blocks of two or three staves.
struct Table
{
    explicit Table(int staves, int dpi = 256)
    {
        rec.SetPage(2550, 3300, dpi);
        list = std::make_unique<StaveList>();
        *list = StaveList{};
        list->count = staves;
        for (int g = 0; g < staves; ++g) {
            StaveRecord& r = list->records[g];
            r.w[kSwSystem] = (g > 0 ? 8 : 0) | (g + 1 < staves ? 4 : 0);
            r.w[kSwSpacing] = 20;
            r.w[kSwLeft] = 200;
            r.w[kSwRight] = 2300;
            r.w[kSwSampleCount] = 2;
            for (int k = 0; k < 2; ++k) {
                std::int32_t* p = r.Sample(k);
                p[0] = k ? 2300 : 200;
                p[1] = 5;
                for (int l = 0; l < 5; ++l)
                    p[2 + l] = 300 + 200 * g + 20 * l;
            }
        }
        rec.m_pStaveList = list.get();
        table.assign(std::size_t(kMaxStaves * kBarlineEntriesPerStave), BarlineEntry{});
        rec.m_pBarlines = table.data();
        for (int g = 0; g < kMaxStaves; ++g)
            Block(g)[0].v[kBhEnd] = 1;
    }
    ~Table()
    {
        rec.m_pStaveList = nullptr;
        rec.m_pBarlines = nullptr;
    }
    BarlineEntry* Block(int g) { return BarlineBlock(table.data(), g); }
    // Appends (left, width, kind) entries to stave g.
    void Set(int g, const std::vector<std::array<int, 3>>& entries)
    {
        BarlineEntry* b = Block(g);
        int n = 1;
        for (const auto& [left, width, kind] : entries)
            b[n++] = BarlineEntry{{std::int16_t(left), std::int16_t(290 + 200 * g), std::int16_t(left + width),
                                   std::int16_t(390 + 200 * g), std::int16_t(kind)}};
        b[0].v[kBhEnd] = std::int16_t(n);
    }
    std::vector<int> Kinds(int g)
    {
        std::vector<int> out;
        for (int k = 1; k < Block(g)[0].v[kBhEnd]; ++k)
            out.push_back(Block(g)[k].v[kBvKind]);
        return out;
    }
    std::vector<int> Lefts(int g)
    {
        std::vector<int> out;
        for (int k = 1; k < Block(g)[0].v[kBhEnd]; ++k)
            out.push_back(Block(g)[k].v[kBvLeft]);
        return out;
    }

    CPageRecognizer rec;
    std::unique_ptr<StaveList> list;
    std::vector<BarlineEntry> table;
};

TEST(VoteBarlineThickness, ThinAndThickColumnsOfASystem)
{
    struct Case
    {
        const char* name;
        std::vector<std::array<int, 3>> a, b; // left, width, kind
        std::vector<int> kindsA, kindsB;
    };
    const Case cases[] = {
        // u = 4: widths 3 and 8 split at 6; a column is thick where both
        // staves are wider (j >= 2).
        {"two clusters",
         {{500, 3, 2}, {900, 8, 4}, {1300, 8, 2}, {1700, 3, 4}},
         {{500, 3, 2}, {900, 8, 2}, {1300, 3, 4}, {1700, 3, 2}},
         {2, 4, 2, 2},
         {2, 4, 2, 2}},
        // About the same widths: every column thin, bits 64 and 128 kept.
        {"uniform widths",
         {{500, 4, 4}, {900, 5, 4 | 64}, {1300, 4, 8}},
         {{500, 5, 2}, {900, 4, 4}, {1300, 4, 1}},
         {2, 2 | 64, 2},
         {2, 2, 2}},
        // Dark sides (64, 128) make a column thick beside a split.
        {"dark sides",
         {{500, 3, 2}, {900, 9, 4}, {1300, 3, 2 | 128}},
         {{500, 3, 2}, {900, 9, 4}, {1300, 3, 2}},
         {2, 4, 4},
         {2, 4, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table t(2);
        t.Set(0, c.a);
        t.Set(1, c.b);
        VoteBarlineThickness(t.rec, 0, 2);
        EXPECT_EQ(t.Kinds(0), c.kindsA);
        EXPECT_EQ(t.Kinds(1), c.kindsB);
    }
}

// --- the column alignment -----------------------------------------------------

TEST(AlignBarlineColumns, StrayLinesGoMissingLinesComeAndCountsAgree)
{
    struct Case
    {
        const char* name;
        int staves;
        std::vector<std::vector<std::array<int, 3>>> blocks;
        std::vector<std::vector<int>> lefts; // after
    };
    const Case cases[] = {
        {"a line on one stave of four is removed (i = 1 < q = 2)",
         4,
         {{{800, 4, 2}, {1400, 4, 2}},
          {{800, 4, 2}, {1100, 4, 2}, {1400, 4, 2}},
          {{801, 4, 2}, {1400, 4, 2}},
          {{800, 4, 2}, {1401, 4, 2}}},
         {{800, 1400}, {800, 1400}, {801, 1400}, {800, 1401}}},
        {"a line missing on one stave of three is inserted at the common x",
         3,
         {{{800, 4, 2}, {1400, 4, 2}}, {{802, 4, 2}}, {{801, 4, 2}, {1398, 4, 2}}},
         {{800, 1400}, {802, 1398}, {801, 1398}}},
        {"extra entries at a stave's end are dropped",
         2,
         {{{800, 4, 2}, {1400, 4, 2}, {2300, 4, 2}}, {{800, 4, 2}, {1400, 4, 2}}},
         {{800, 1400}, {800, 1400}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table t(c.staves);
        for (int g = 0; g < c.staves; ++g)
            t.Set(g, c.blocks[std::size_t(g)]);
        AlignBarlineColumns(t.rec);
        for (int g = 0; g < c.staves; ++g) {
            SCOPED_TRACE(g);
            EXPECT_EQ(t.Lefts(g), c.lefts[std::size_t(g)]);
        }
    }
    // A line missing in the middle of a stave: its later entries move up.
    {
        Table t(3, 300);
        t.Set(0, {{200, 4, 2}, {800, 4, 2}, {1400, 4, 2}, {2000, 4, 2}, {2346, 4, 2}});
        t.Set(1, {{200, 4, 2}, {800, 4, 2}, {2000, 4, 2}, {2346, 4, 2}});
        t.Set(2, {{200, 4, 2}, {800, 4, 2}, {1400, 4, 2}, {2000, 4, 2}, {2346, 4, 2}});
        AlignBarlineColumns(t.rec);
        const std::vector<int> all = {200, 800, 1400, 2000, 2346};
        for (int g = 0; g < 3; ++g)
            EXPECT_EQ(t.Lefts(g), all) << g;
    }
    // The inserted entry is u wide and takes the column's kind by the vote.
    Table t(3);
    t.Set(0, {{800, 4, 2}, {1400, 4, 2 | 16}});
    t.Set(1, {{802, 4, 2}});
    t.Set(2, {{801, 4, 2}, {1398, 4, 2 | 16}});
    AlignBarlineColumns(t.rec);
    const BarlineEntry& inserted = t.Block(1)[2];
    EXPECT_EQ(inserted.v[kBvRight] - inserted.v[kBvLeft], 4);
    EXPECT_EQ(inserted.v[kBvKind], 2 | 16);
}

// A block already holding 149 entries takes no insert: staves 0 and 1
// have a column stave 2 lacks while stave 2 is full (149 entries); every
// column after it would be inserted there. No block grows past 150 and the
// next block is untouched.
TEST(AlignBarlineColumns, AFullBlockTakesNoInsert)
{
    Table t(3, 128); // u = 2, E = 10
    std::vector<std::array<int, 3>> full, extra;
    for (int k = 0; k < 149; ++k)
        full.push_back({100 + 30 * k, 2, 2});
    for (int k = 0; k < 148; ++k) {
        extra.push_back({100 + 30 * k, 2, 2});
        if (k == 70)
            extra.push_back({100 + 30 * k + 15, 2, 2});
    }
    t.Set(0, extra);
    t.Set(1, extra);
    t.Set(2, full);
    t.Block(3)[0] = BarlineEntry{{77, 77, 77, 77, 77}};
    AlignBarlineColumns(t.rec);
    for (int g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        EXPECT_GE(t.Block(g)[0].v[kBhEnd], 2);
        EXPECT_LE(t.Block(g)[0].v[kBhEnd], kBarlineEntriesPerStave);
        EXPECT_EQ(t.Block(g)[0].v[kBhEnd], t.Block(0)[0].v[kBhEnd]);
    }
    EXPECT_EQ(t.Block(2)[72].v[kBvLeft], 100 + 30 * 71) << "no entry went into the full block";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(t.Block(3)[0].v[i], 77) << "the next block is untouched";
}

// --- boundaries and score barline kinds -----------------------------------------

// Every kit system gets as many bars as it has drawn measures, each
// closed by the drawn barline's score kind.
class KitSystems : public ::testing::TestWithParam<int>
{
};

TEST_P(KitSystems, GetTheirMeasuresAndBarlineKinds)
{
    for (const char* name : {"piano", "quartet", "choir", "single", "missing", "staggered", "group", "coda", "barzoo"}) {
        SCOPED_TRACE(name);
        const Page page(KitPage(name), GetParam(), true);
        ASSERT_EQ(page.aligned, 1);
        auto want = DrawnKinds(page.drawn.truth);
        auto got = page.BarKinds();
        if (std::string(name) == "coda") {
            // The coda gap splits the system in two: the same bars, in
            // two systems of the page.
            auto flat = [](const std::vector<std::vector<int>>& v) {
                std::vector<int> out;
                for (const auto& s : v)
                    out.insert(out.end(), s.begin(), s.end());
                return out;
            };
            EXPECT_EQ(flat(got), flat(want)) << page.Dump();
            continue;
        }
        EXPECT_EQ(got, want) << page.Dump();
    }
}

// (At 150 dpi the choir's final barline, a 5 px line beside 2 px ones,
// comes out as a double barline.)
INSTANTIATE_TEST_SUITE_P(Resolutions, KitSystems, ::testing::Values(200, 300, 600));

// Two thin lines closer than 4 u + u / 2 with dots on both give code 139
// (an end-and-begin repeat), without dots 131 (a double barline).
TEST(AlignSystemBarlines, CloseThinPairsWithAndWithoutDots)
{
    for (const bool dots : {true, false}) {
        SCOPED_TRACE(dots);
        SystemSpec s;
        s.top = 300;
        s.staves = 1;
        s.barlines = {{1200, BarKind::Double}, {2346, BarKind::Single}};
        if (dots) {
            for (const double x : {1178.0, 1230.0})
                for (const double y : {27.5, 49.5})
                    s.ink.push_back(InkSpec{0, x, y, 11, 11, true});
        }
        PageSpec p;
        p.name = "pair";
        p.height = 700;
        p.systems = {s};
        const Page page(p, 300, true);
        const auto got = page.BarKinds();
        ASSERT_EQ(got.size(), 1u) << page.Dump();
        const std::vector<int> want = {dots ? BARLINE_END_BEGIN_REPEAT : BARLINE_DOUBLE, BARLINE_SINGLE};
        EXPECT_EQ(got[0], want) << page.Dump();
    }
}

// The end line of a system within an eighth of the stave height of its
// right edge is centred on that edge.
TEST(AlignSystemBarlines, AFinalLineNearTheEdgeIsCentredOnIt)
{
    SystemSpec s;
    s.top = 300;
    s.staves = 1;
    s.barlines = {{1200, BarKind::Single}, {2342, BarKind::Single}};
    PageSpec p;
    p.name = "end";
    p.height = 700;
    p.systems = {s};
    const Page page(p, 300, true);
    const PageStave* pStave = page.result->GetPageSystems()->StaveByNumber(0);
    ASSERT_NE(pStave, nullptr);
    ASSERT_GE(page.Count(0), 3) << page.Dump();
    const BarlineEntry& end = page.Block(0)[page.Count(0) - 1];
    EXPECT_EQ(end.v[kBvLeft] + end.v[kBvRight], 2 * pStave->rect.right) << page.Dump();
}

// A system without a line near its start gets an opening entry at the
// stave's left end when its first entry lies more than dpi / 6 right of
// the start; a first line nearer than that gets none.
TEST(AlignSystemBarlines, OpeningEntriesWhereTheFirstLineIsFarRight)
{
    for (const double first : {250.0, 600.0}) {
        SCOPED_TRACE(first);
        SystemSpec s;
        s.top = 300;
        s.staves = 1;
        s.barlines = {{first, BarKind::Single}, {1200, BarKind::Single}, {2346, BarKind::Single}};
        PageSpec p;
        p.name = "open";
        p.height = 700;
        p.systems = {s};
        const Page page(p, 300, true);
        const std::vector<int> lefts = page.Lefts(0);
        ASSERT_FALSE(lefts.empty()) << page.Dump();
        const int leftEnd = page.Stave(0).w[kSwLeft];
        if (first > 250)
            EXPECT_EQ(lefts.front(), leftEnd) << page.Dump();
        else
            EXPECT_NE(lefts.front(), leftEnd) << page.Dump();
    }
}

// CheckOpeningBarlines on made-up blocks: a first entry more than dpi / 6
// right of the stave's start gets an opening entry at the stave's left
// end (header value 2 grows with it); a block already holding 149 entries
// takes none and the next block is untouched; an opening entry right
// before a line at the start goes.
TEST(CheckOpeningBarlines, OpeningEntriesAndTheFullBlock)
{
    ScopedSettings settings;
    Table t(4, 300);
    for (int g = 0; g < 4; ++g)
        t.list->records[g].w[kSwSystem] = 0; // four systems of one stave
    std::vector<std::array<int, 3>> full;
    for (int k = 0; k < 149; ++k)
        full.push_back({1000 + 8 * k, 2, 2});
    t.Set(0, {{1000, 4, 2}, {1600, 4, 2}});
    t.Set(1, full);
    t.Set(2, {{230, 4, 2}, {1600, 4, 2}});
    t.Set(3, {{200, 4, 8}, {210, 4, 2}, {1600, 4, 2}});
    t.Block(4)[0] = BarlineEntry{{77, 77, 77, 77, 77}};
    CScore score;
    score.UseOwnIdCounter(0);
    CRecogPageResult result(&score, nullptr);
    result.StartPart();
    PageFormat format;
    format.SetSizeFromPixels(2550, 3300, 300);
    result.StartPage(CString(), 1, format, 300);
    result.AddSystems(*t.list);
    ASSERT_EQ(result.GetPageSystems()->StaveCount(), 4);
    ASSERT_EQ(result.GetPageSystems()->StaveByNumber(0)->rect.left, 200);
    CheckOpeningBarlines(t.rec, result);
    EXPECT_EQ(t.Lefts(0), (std::vector<int>{200, 1000, 1600}));
    EXPECT_EQ(t.Block(0)[1].v[kBvRight], 204);
    EXPECT_EQ(t.Block(0)[0].v[kBhOpenBelow], 1);
    EXPECT_EQ(t.Block(1)[0].v[kBhEnd], 150);
    EXPECT_EQ(t.Block(1)[1].v[kBvLeft], 1000);
    EXPECT_EQ(t.Lefts(2), (std::vector<int>{230, 1600})) << "less than a sixth of an inch right";
    EXPECT_EQ(t.Lefts(3), (std::vector<int>{210, 1600})) << "a line right behind the opening entry";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(t.Block(4)[0].v[i], 77);
}

// A line at the stave's left end wider than 2 u is stored in the gap
// table with the width max(6, 2 u), centred on the left end.
TEST(GapBarlines, AWideOpeningLineIsNarrowedOnTheLeftEnd)
{
    SystemSpec s;
    s.top = 300;
    s.staves = 2;
    s.barlines = {{1200, BarKind::Single}};
    PageSpec p;
    p.name = "wide";
    p.height = 900;
    p.barThickness = 14;
    p.systems = {s};
    const Page page(p, 300, false);
    ASSERT_EQ(page.staves, 2);
    const BarlineEntry* gap = BarlineBlock(page.rec->m_pSpaceBarlines, 1);
    const int leftEnd = page.Stave(1).w[kSwLeft];
    bool found = false;
    for (int k = 1; k < gap[0].v[kBhEnd]; ++k)
        if (gap[k].v[kBvLeft] == leftEnd - 4 && gap[k].v[kBvRight] == leftEnd + 4)
            found = true;
    EXPECT_TRUE(found) << BarlineBlockText(gap) << "left end " << leftEnd;
}

// A carried line wider than max(u, 3) + 2 max(4, 2 u) (20 px at 300 dpi)
// is kind 32 on every stave before the vote; 10 px is thick, 4 px thin.
// (The gap step itself keeps no line that wide: the merged entry is set
// here.)
TEST(GapBarlines, FollowedLinesAreThinThickOrWide)
{
    for (const auto& [width, kind] : {std::pair{4, kBarThin}, std::pair{10, kBarThick}, std::pair{26, kBarWide}}) {
        SCOPED_TRACE(width);
        SystemSpec s;
        s.top = 300;
        s.staves = 2;
        s.barlines = {{1200, BarKind::Single, double(width)}};
        PageSpec p;
        p.name = "wide";
        p.height = 900;
        p.systems = {s};
        Page page(p, 300, false);
        ASSERT_EQ(page.staves, 2);
        BarlineEntry* merged = BarlineBlock(page.rec->m_pSpaceBarlines, 0);
        const int refY = page.Stave(0).FirstSample()[2];
        merged[0] = BarlineEntry{{2, 1, 0, 0, 0}};
        merged[1] = BarlineEntry{{1200, std::int16_t(refY - 4), std::int16_t(1200 + width), std::int16_t(refY + 300), 4}};
        // Staves joined to each other (no stem test) and by gap lines,
        // blocks empty.
        for (const int word : {kSwClosing, kSwBarlineFlags}) {
            page.rec->Staves()->records[0].w[word] |= 4;
            page.rec->Staves()->records[1].w[word] |= 8;
        }
        for (int g = 0; g < 2; ++g)
            BarlineBlock(page.rec->m_pBarlines, g)[0] = BarlineEntry{{1, 0, 0, 0, 0}};
        FollowGapBarline(*page.rec, 1, 0, 2, refY, true);
        for (int g = 0; g < 2; ++g) {
            const BarlineEntry* b = BarlineBlock(page.rec->m_pBarlines, g);
            ASSERT_EQ(b[0].v[kBhEnd], 2) << BarlineBlockText(b);
            EXPECT_EQ(b[1].v[kBvKind], kind) << BarlineBlockText(b);
            EXPECT_NEAR(b[1].v[kBvLeft], 1200, 2);
        }
    }
}

// The same on rotated, jittered and noisy pages.
TEST(AlignSystemBarlines, KitSystemsSurviveRotationJitterAndNoise)
{
    struct Variant
    {
        const char* name;
        double rotation;
        bool jitter;
        double noise;
    };
    const Variant variants[] = {{"rot+0.3", 0.3, false, 0}, {"rot-1", -1, false, 0}, {"jitter", 0, true, 0},
                                {"noise", 0, false, 0.01}};
    for (const char* name : {"piano", "quartet", "staggered"}) {
        for (const Variant& v : variants) {
            SCOPED_TRACE(std::string(name) + " " + v.name);
            const Page page(KitPage(name), 300, true, v.rotation, v.jitter, v.noise);
            EXPECT_EQ(page.BarKinds(), DrawnKinds(page.drawn.truth)) << page.Dump();
        }
    }
}

} // namespace barsystest
