// The barline manager: ordered items, groups of strokes and their split by
// system, the covering rule with its one bridged gap, the cluster removal,
// and emission (aligned items and groups reach the score, raw detections
// never do).
#include "Recognition/Managers/LocMgrBarline.h"

#include "Kit.h"
#include "ScopedRecogSettings.h"
#include "support/ScopedGuiApp.h"

#include "Mac/MacMFC/SettingsServices.h"
#include "Recognition/PageStructure/Barlines.h"
#include "Recognition/PageRecognizer/PageEraser.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <map>
#include <memory>
#include <vector>

namespace barmgrtest {

using namespace bv;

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


// A drawn page read by staff detection, its stave objects set up, and a
// page result holding its systems.
struct DrawnPage
{
    explicit DrawnPage(const omrkit::PageSpec& layout)
    {
        omrkit::Variant v;
        v.name = "test";
        v.dpi = 300;
        drawn = omrkit::Render(layout, v);
        rec = std::make_unique<CPageRecognizer>();
        rec->SetPage(GetImageWidth(drawn.bilevel.get()), GetImageHeight(drawn.bilevel.get()), 300);
        ok = FindStaves(*rec, drawn.bilevel->bits) == 1;
        if (!ok)
            return;
        for (int k = 0; k < rec->Staves()->count; ++k)
            rec->GetStave(k).Params().Init(&rec->Staves()->records[k], rec->m_pPageInfo, 12, 14, 0);
        score.UseOwnIdCounter(0);
        result = std::make_unique<CRecogPageResult>(&score, nullptr);
        result->StartPart();
        PageFormat format;
        format.SetSizeFromPixels(GetImageWidth(drawn.bilevel.get()), GetImageHeight(drawn.bilevel.get()), 300);
        result->StartPage(CString(), 1, format, 300);
        result->AddSystems(*rec->Staves());
    }
    ~DrawnPage()
    {
        if (rec)
            rec->ResetPage();
    }
    int Bars() const { return result->GetPart()->GetManager()->GetSystemCount(); }
    // Top and bottom line rows of page stave k (drawn).
    std::pair<int, int> Lines(int k) const
    {
        const QJsonArray rows = drawn.truth["staves"].toArray()[k].toObject()["lineRows"].toArray();
        return {rows.first().toInt(), rows.last().toInt()};
    }

    bvtest::ScopedGuiApp app;
    ScopedSettings settings;
    omrkit::RenderedPage drawn;
    std::unique_ptr<CPageRecognizer> rec;
    CScore score;
    std::unique_ptr<CRecogPageResult> result;
    bool ok = false;
};

omrkit::PageSpec TwoStaves(double barX)
{
    omrkit::SystemSpec s;
    s.top = 300;
    s.staves = 2;
    s.barlines = {{barX, omrkit::BarKind::Single}};
    omrkit::PageSpec p;
    p.name = "pair";
    p.height = 1000;
    p.systems = {s};
    return p;
}

TEST(BarlineManager, ItemsStayInStaveAndLeftOrderWithEqualOnesInArrivalOrder)
{
    CLocMgrBarline mgr(nullptr);
    struct Add
    {
        int key, left, type;
    };
    const Add adds[] = {{1, 500, 1}, {0, 900, 2}, {1, 200, 3}, {0, 100, 4}, {1, 500, 5}, {2, 0, 6}, {0, 900, 7}};
    for (const Add& a : adds)
        mgr.AddBarline(a.key, CRect(a.left, 0, 0, 0), 0, a.type);
    const std::vector<int> expected = {4, 2, 7, 3, 1, 5, 6};
    std::vector<int> got;
    for (int i = 0; i < mgr.GetCount(); ++i)
        got.push_back(mgr.Barline(i).value);
    EXPECT_EQ(got, expected);
    mgr.Clear();
    EXPECT_EQ(mgr.GetCount(), 0);
}

TEST(BarlineManager, UncoveredSpansOfTheRows)
{
    struct Case
    {
        const char* name;
        std::vector<RectXYWH> members;
        std::vector<std::pair<int, int>> expected;
    };
    const Case cases[] = {
        {"no members", {}, {{100, 200}}},
        {"one member in the middle", {RectXYWH(0, 120, 3, 30)}, {{100, 119}, {150, 200}}},
        {"overlapping members merge", {RectXYWH(0, 140, 3, 30), RectXYWH(0, 90, 3, 60)}, {{170, 200}}},
        {"covering all", {RectXYWH(0, 50, 3, 300)}, {}},
        {"two gaps", {RectXYWH(0, 100, 3, 20), RectXYWH(0, 130, 3, 20), RectXYWH(0, 160, 3, 41)},
         {{120, 129}, {150, 159}}},
        {"outside the range", {RectXYWH(0, 300, 3, 20)}, {{100, 200}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::pair<int, int> out[kMaxUncoveredSpans];
        const int n = UncoveredSpans(100, 200, c.members.data(), int(c.members.size()), out);
        const std::vector<std::pair<int, int>> got(out, out + n);
        EXPECT_EQ(got, c.expected);
    }
    // Never more than 100 spans.
    std::vector<RectXYWH> many;
    for (int k = 0; k < 150; ++k)
        many.push_back(RectXYWH(0, 2 * k + 1, 1, 1));
    std::pair<int, int> out[kMaxUncoveredSpans];
    EXPECT_EQ(UncoveredSpans(0, 400, many.data(), int(many.size()), out), kMaxUncoveredSpans);
}

// A group takes at most 100 members; bounds are the union.
TEST(BarlineManager, AGroupHoldsAHundredMembers)
{
    BarlineGroup g;
    for (int k = 0; k < 120; ++k)
        g.AddRect(RectXYWH(100, 10 * k, 3, 8), 5 - k % 3);
    EXPECT_EQ(g.count, kBarlineGroupMembers);
    EXPECT_EQ(g.firstStave, 3);
    EXPECT_EQ(g.bounds.top, 0);
    EXPECT_EQ(g.bounds.height, 998);
}

// Strokes on the drawn barline of a two-stave system: a stroke at the
// group's x + width + 1 joins it, one at + 2 starts a new group; covering
// groups become one group from the first top line to the second bottom
// line; a group missing a stave is dropped.
TEST(BarlineManager, GroupsOfStrokesSplitBySystem)
{
    DrawnPage page(TwoStaves(1200));
    ASSERT_TRUE(page.ok);
    ASSERT_EQ(page.rec->Staves()->count, 2);
    const auto [top0, bottom0] = page.Lines(0);
    const auto [top1, bottom1] = page.Lines(1);
    struct Case
    {
        const char* name;
        std::vector<RectXYWH> strokes;
        int groups;
    };
    const Case cases[] = {
        {"joins at + 1",
         {RectXYWH(1200, top0 - 5, 4, bottom0 - top0 + 10), RectXYWH(1205, top1 - 5, 4, bottom1 - top1 + 10)}, 1},
        {"a new group at + 2",
         {RectXYWH(1200, top0 - 5, 4, bottom0 - top0 + 10), RectXYWH(1206, top1 - 5, 4, bottom1 - top1 + 10)}, 0},
        {"the lower stave missed", {RectXYWH(1200, top0 - 5, 4, bottom0 - top0 + 10)}, 0},
        {"one stroke through both", {RectXYWH(1200, top0 - 5, 4, bottom1 - top0 + 10)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLocMgrBarline& mgr = *page.rec->m_pBarlineItems;
        mgr.Clear();
        mgr.SetPageResult(page.result.get());
        for (const RectXYWH& r : c.strokes)
            mgr.AddCandidateStroke(r);
        mgr.Sort();
        ASSERT_EQ(int(mgr.Groups().size()), c.groups);
        if (c.groups == 1) {
            const BarlineGroup& g = mgr.Groups()[0];
            EXPECT_EQ(g.count, 1);
            EXPECT_EQ(g.firstStave, 0);
            EXPECT_NEAR(g.bounds.top, top0, 1);
            EXPECT_NEAR(g.bounds.top + g.bounds.height - 1, bottom1, 1);
            EXPECT_EQ(g.bounds.left, 1200);
        }
    }
}

// One short gap in the strokes over a stave is bridged when a column near
// the middle is over 90 % black there (the drawn barline); over white
// paper, or with two gaps, the run breaks.
TEST(BarlineManager, OneShortGapBridgedByABlackColumn)
{
    DrawnPage page(TwoStaves(1200));
    ASSERT_TRUE(page.ok);
    const auto [top0, bottom0] = page.Lines(0);
    const auto [top1, bottom1] = page.Lines(1);
    const int mid = (top0 + bottom0) / 2;
    struct Case
    {
        const char* name;
        int x;
        std::vector<std::pair<int, int>> pieces; // row ranges over stave 0
        int groups;
    };
    const Case cases[] = {
        {"one gap on the barline", 1200, {{top0 - 5, mid - 4}, {mid + 4, bottom0 + 5}}, 1},
        {"one gap on white paper", 1600, {{top0 - 5, mid - 4}, {mid + 4, bottom0 + 5}}, 0},
        {"two gaps on the barline", 1200, {{top0 - 5, mid - 20}, {mid - 10, mid + 10}, {mid + 20, bottom0 + 5}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLocMgrBarline& mgr = *page.rec->m_pBarlineItems;
        mgr.Clear();
        mgr.SetPageResult(page.result.get());
        for (const auto& [a, b] : c.pieces)
            mgr.AddCandidateStroke(RectXYWH(c.x, a, 4, b - a));
        mgr.AddCandidateStroke(RectXYWH(c.x, bottom0 + 5, 4, bottom1 - bottom0 + 5));
        mgr.Sort();
        EXPECT_EQ(int(mgr.Groups().size()), c.groups);
    }
}

// Aligned items and groups reach the score; raw detections are erased
// from the working page but never emitted; a cluster crossing a group
// removes it.
TEST(BarlineManager, EmissionErasureAndClusters)
{
    DrawnPage page(TwoStaves(1200));
    ASSERT_TRUE(page.ok);
    const auto [top0, bottom0] = page.Lines(0);
    const auto [top1, bottom1] = page.Lines(1);
    CLocMgrBarline& mgr = *page.rec->m_pBarlineItems;
    const int left = page.result->GetPageSystems()->StaveByNumber(0)->rect.left;
    const int before = page.Bars();

    // Raw detections alone: nothing reaches the score.
    mgr.AddBarline(0, CRect(1200, top0, 1204, bottom0), 1, 1);
    mgr.AddBarline(1, CRect(1200, top1, 1204, bottom1), 1, 1);
    mgr.EmitAll(*page.result, 0);
    EXPECT_EQ(page.Bars(), before);
    // ... but they are erased and overlap.
    EXPECT_EQ(mgr.MaxOverlap(RectXYWH(1198, top0, 10, 10)), 4 * 10);
    EXPECT_EQ(mgr.MaxOverlap(RectXYWH(1800, top0, 10, 10)), 0);

    // An aligned item splits the bar and gives its type.
    mgr.AddBarline(0, CRect(1200 - left, 0, 0, 0), 0, BARLINE_DOUBLE);
    mgr.EmitAll(*page.result, 0);
    ASSERT_EQ(page.Bars(), before + 1);
    EXPECT_EQ(page.result->GetPart()->GetManager()->GetSystem(1)->GetBeginBarline()->GetKind(), BARLINE_DOUBLE);

    // A group through both staves, emitted at the system's first stave.
    mgr.Clear();
    mgr.SetPageResult(page.result.get());
    mgr.AddCandidateStroke(RectXYWH(1700, top0 - 5, 4, bottom1 - top0 + 10));
    mgr.AddCandidateStroke(RectXYWH(2000, top0 - 5, 4, bottom1 - top0 + 10));
    mgr.Sort();
    ASSERT_EQ(mgr.Groups().size(), 2u);
    // A cluster meeting the second group removes it.
    const std::int16_t cluster[4] = {2003, std::int16_t(top1), 2010, std::int16_t(top1 + 20)};
    mgr.RemoveGroupsCrossing(1, cluster);
    ASSERT_EQ(mgr.Groups().size(), 1u);
    EXPECT_EQ(mgr.Groups()[0].bounds.left, 1700);
    mgr.EmitAll(*page.result, 0);
    EXPECT_EQ(page.Bars(), before + 2);
    EXPECT_EQ(mgr.MaxOverlap(RectXYWH(1700, top1, 2, 2)), 4);
}

// On a page of several systems a group through the second system's staves
// starts at its first stave (2) and splits only that system's bar; a
// stroke from a stave of one system into part of the next covers neither
// system and makes no group.
TEST(BarlineManager, GroupsBelongToTheSystemTheyCover)
{
    DrawnPage page(KitPage("piano"));
    ASSERT_TRUE(page.ok);
    ASSERT_GE(page.rec->Staves()->count, 6);
    const int top2 = page.Lines(2).first, bottom3 = page.Lines(3).second;
    const int top1 = page.Lines(1).first;
    CLocMgrBarline& mgr = *page.rec->m_pBarlineItems;
    mgr.SetPageResult(page.result.get());
    mgr.AddCandidateStroke(RectXYWH(1500, top2 - 5, 4, bottom3 - top2 + 10));
    mgr.AddCandidateStroke(RectXYWH(1000, top1 - 5, 4, top2 + 20 - top1));
    mgr.Sort();
    ASSERT_EQ(mgr.Groups().size(), 1u);
    EXPECT_EQ(mgr.Groups()[0].firstStave, 2);
    const CSystemManager* pManager = page.result->GetPart()->GetManager();
    const int before = pManager->GetSystemCount();
    std::vector<const CSystem*> firsts;
    for (int k = 0; k < page.result->SystemCount(); ++k)
        firsts.push_back(page.result->GetSystemBars()[std::size_t(k)]);
    mgr.EmitAll(*page.result, 0);
    ASSERT_EQ(pManager->GetSystemCount(), before + 1);
    // The new bar follows the second system's first bar.
    EXPECT_EQ(pManager->GetSystem(2)->GetBeginBarline(), firsts[1]->GetEndBarline());
    EXPECT_FALSE(page.result->IsLastBarOfSystem(firsts[1]));
}

} // namespace barmgrtest
