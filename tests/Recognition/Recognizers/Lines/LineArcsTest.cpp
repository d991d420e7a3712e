// Slurs traced from seeds on drawn pages (above and below the stave, the
// refusal of flat arcs, the tie code of level ends, known arcs, clefs),
// the clean-up of arcs forming closed shapes, and hairpins: the drawn
// crescendo and diminuendo and the refused wedges.
#include "Harness.h"
#include "../../ScriptedTextOcr.h"

#include "Recognition/Recognizers/Lines/ArcTracing.h"
#include "Recognition/Recognizers/Lines/Hairpins.h"
#include "Recognition/Recognizers/Lines/LineSymbols.h"
#include "Recognition/Managers/LocManagers.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/SlurChunk.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace linearcstest {

using namespace bv;

// A drawn page with a locator over its first stave.
struct LinePage
{
    explicit LinePage(const omrkit::PageSpec& spec)
    {
        bvtest::ScopedGuiApp app;
        Build(spec);
    }
    // A page of the kit.
    explicit LinePage(const char* kitPage)
    {
        bvtest::ScopedGuiApp app;
        Build(*omrkit::FindPage(omrkit::StandardPages(), kitPage));
    }

    void Build(const omrkit::PageSpec& spec)
    {
        h = std::make_unique<omrkit::Harness>(spec);
        if (!h->Ok())
            return;
        loc = std::make_unique<CLocLineSymbols>(&h->Rec().m_runPage, &h->Rec());
        loc->m_pStaves = h->Rec().Staves();
        loc->m_nStaves = h->Rec().Staves()->count;
        loc->SetCurrentStave(0);
    }

    // The band scan's seeds inside the box (runs longer than W, rows top
    // down or bottom up) that no staff line or known arc takes, handed to
    // the hairpin searches and then the arc tracing as asked (both: the
    // locator's own examination); the number of seeds used.
    int Scan(const CRect& box, bool bDownward, bool bHairpins = true, bool bArcs = true)
    {
        const auto examine = [&](const CRect& seed) {
            if (bHairpins && bArcs) {
                loc->ExamineSeed(seed, bDownward);
                return;
            }
            if (!loc->SeedIsFree(seed))
                return;
            if (bHairpins) {
                if (!HairpinPointLeft(*loc, seed))
                    HairpinPointRight(*loc, seed);
            } else if (bArcs) {
                TraceArcFromSeed(*loc, seed, bDownward);
            }
        };
        const int W = loc->W();
        int used = 0;
        for (int i = 0; i < box.Height(); ++i) {
            const int y = bDownward ? box.top + i : box.bottom - 1 - i;
            for (int x = box.left; x < box.right;) {
                std::int16_t a = std::int16_t(x), e = 0;
                const bool black = h->Rec().m_runPage.RowRunAt(&a, &e, y) == 0;
                if (black && e - a > W) {
                    const std::size_t before = Arcs().size();
                    examine(CRect(a, y, e, y + 1));
                    if (Arcs().size() != before)
                        ++used;
                }
                x = std::max<int>(e, x + 1);
            }
        }
        return used;
    }

    std::vector<CArcheInfo*> Arcs() const
    {
        std::vector<CArcheInfo*> arcs;
        for (int i = 0; i < loc->m_arcs.GetSize(); ++i)
            arcs.push_back(loc->m_arcs[i]);
        return arcs;
    }

    void ClearArcs() { loc->Reset(); }

    std::unique_ptr<omrkit::Harness> h;
    std::unique_ptr<CLocLineSymbols> loc;
};

// The bar (of the page's part) holding the measure, -1 when none.
int BarOf(const CScore& score, const CMeasure* pMeasure)
{
    const CSystemManager* pManager = score.GetPart(0) ? score.GetPart(0)->GetManager() : nullptr;
    for (int b = 0; pManager && pMeasure && b < pManager->GetSystemCount(); ++b)
        if (pManager->GetSystem(b) == pMeasure->GetSystem())
            return b;
    return -1;
}

// Page boxes of the manifest's curves and wedges.
std::vector<CRect> DrawnBoxes(const QJsonObject& truth, const char* key)
{
    std::vector<CRect> boxes;
    for (const QJsonValue& system : truth["systems"].toArray())
        for (const QJsonValue& item : system.toObject()[key].toArray())
            boxes.push_back(omrkit::TruthBox(item.toArray()[1]));
    return boxes;
}

CRect Grown(CRect r, int d)
{
    r.InflateRect(d, d);
    return r;
}

omrkit::PageSpec OneStave(const std::string& name)
{
    omrkit::PageSpec p;
    p.name = name;
    p.width = 1600;
    p.height = 700;
    omrkit::SystemSpec s;
    s.top = 300;
    s.left = 100;
    s.right = 1500;
    s.space = 22;
    s.barlines = {{1495, omrkit::BarKind::Single}};
    p.systems.push_back(s);
    return p;
}

// --- slurs ---------------------------------------------------------------------

class SlurPage : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { page = new LinePage("slurs"); }
    static void TearDownTestSuite()
    {
        delete page;
        page = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(page->h && page->h->Ok()) << (page->h ? page->h->Error() : "");
        page->ClearArcs();
        curves = DrawnBoxes(page->h->Drawn().truth, "curves");
        ASSERT_EQ(curves.size(), 3u);
    }

    static LinePage* page;
    std::vector<CRect> curves;
};
LinePage* SlurPage::page = nullptr;

TEST_F(SlurPage, SlurAboveTheStaveIsTracedFromItsTopWithBothEnds)
{
    const CRect drawn = curves[0];
    EXPECT_GE(page->Scan(Grown(drawn, 4), true, false), 1);
    const std::vector<CArcheInfo*> arcs = page->Arcs();
    ASSERT_EQ(arcs.size(), 1u) << "one arc, the other seeds of the slur known";
    const CArcheInfo& arc = *arcs[0];
    // The ends differ by a line spacing and more: a slur.
    EXPECT_EQ(arc.m_nCode, kArcSlur);
    EXPECT_EQ(arc.m_nBelow, 0);
    EXPECT_EQ(arc.m_nStave, 0);
    EXPECT_NEAR(arc.m_leftEnd.x, drawn.left, 12);
    EXPECT_NEAR(arc.m_rightEnd.x, drawn.right, 12);
    EXPECT_LE(arc.m_rect.top, drawn.top + 1);
    EXPECT_LT(arc.m_leftEnd.y, drawn.bottom + 2);
    EXPECT_GT(arc.m_leftEnd.y, arc.m_rightEnd.y + page->loc->C());
}

// The engine read the slur's box as a character of a line of text (a
// title's number beside its words): the curve is no arc. A lone digit is
// no such line, and the slur under it stays.
TEST_F(SlurPage, ACurveInALineOfTextIsNoArc)
{
    const CRect drawn = curves[0];
    CPageRecognizer& rec = page->h->Rec();
    const CRect word(drawn.left - 300, drawn.top - 10, drawn.left - 40, drawn.bottom + 10);
    struct Case
    {
        std::vector<bvtest::ScriptedWord> line;
        bool traced;
    };
    const Case cases[] = {{{{"Dance", word, ""}, {"37", Grown(drawn, 10), ""}}, false},
                          {{{"37", Grown(drawn, 10), ""}}, true}};
    for (const Case& c : cases) {
        bvtest::ScriptedTextOcr ocr(nullptr, nullptr);
        ocr.AddLine(c.line);
        rec.m_textAreas.Build(&ocr, rec.Staves());
        page->ClearArcs();
        page->Scan(Grown(drawn, 4), true, false);
        EXPECT_EQ(page->Arcs().size(), c.traced ? 1u : 0u) << c.line.size() << " word(s)";
    }
    rec.m_textAreas.Clear();
}

TEST_F(SlurPage, SlurBelowTheStaveIsTracedFromItsBottom)
{
    const CRect drawn = curves[1];
    EXPECT_GE(page->Scan(Grown(drawn, 4), false, false), 1);
    const std::vector<CArcheInfo*> arcs = page->Arcs();
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(arcs[0]->m_nBelow, 1);
    EXPECT_EQ(arcs[0]->m_nCode, kArcSlur);
    EXPECT_NEAR(arcs[0]->m_leftEnd.x, drawn.left, 12);
    EXPECT_NEAR(arcs[0]->m_rightEnd.x, drawn.right, 12);
    EXPECT_GE(arcs[0]->m_rect.bottom, drawn.bottom - 2);
}

TEST_F(SlurPage, TheSameSeedTracedAgainIsKnown)
{
    const CRect drawn = curves[0];
    page->Scan(Grown(drawn, 4), true, false);
    ASSERT_EQ(page->Arcs().size(), 1u);
    CArcheInfo copy = *page->Arcs()[0];
    EXPECT_TRUE(IsKnownArc(*page->loc, copy));
    // An arc elsewhere is not.
    copy.m_rect.OffsetRect(0, 200);
    copy.SetEnds(CPoint(copy.m_leftEnd.x, copy.m_leftEnd.y + 200), CPoint(copy.m_rightEnd.x, copy.m_rightEnd.y + 200));
    EXPECT_FALSE(IsKnownArc(*page->loc, copy));
}

TEST_F(SlurPage, ASeedInsideTheStaveMeetingAClefIsNeverTraced)
{
    // The tie below two equal notes lies inside the stave.
    const CRect drawn = curves[2];
    page->h->Rec().m_pClefs->AddItem(0, Grown(drawn, 2), 0);
    EXPECT_EQ(page->Scan(Grown(drawn, 3), false, false), 0);
    EXPECT_TRUE(page->Arcs().empty());
    page->h->Rec().m_pClefs->Clear();
}

// --- flat and level arcs on pages of their own ----------------------------------

struct ArcCase
{
    const char* name;
    double bowInC;   // the bow in stroke widths C (negative: above)
    double endDrop;  // the right end's drop in pixels
    bool traced;
    int code;
};

class DrawnArc : public ::testing::TestWithParam<ArcCase>
{
};

TEST_P(DrawnArc, RiseAndEndHeightsDecide)
{
    const ArcCase& c = GetParam();
    // C of a 22-pixel stave, taken from a plain page.
    static int C = 0;
    if (C == 0) {
        LinePage plain(OneStave("plain"));
        ASSERT_TRUE(plain.h->Ok());
        C = plain.loc->C();
    }
    omrkit::PageSpec spec = OneStave(c.name);
    const double bow = c.bowInC * C;
    // Above the stave: ends 40 pixels above the top line.
    spec.systems[0].curves.push_back(omrkit::CurveSpec{0, 400, -60, 700, -60 + c.endDrop, bow, 0.8 * C});
    LinePage page(spec);
    ASSERT_TRUE(page.h->Ok()) << page.h->Error();
    const std::vector<CRect> boxes = DrawnBoxes(page.h->Drawn().truth, "curves");
    ASSERT_EQ(boxes.size(), 1u);
    page.Scan(Grown(boxes[0], 4), true, false);
    const std::vector<CArcheInfo*> arcs = page.Arcs();
    if (!c.traced) {
        EXPECT_TRUE(arcs.empty()) << c.name;
        return;
    }
    ASSERT_EQ(arcs.size(), 1u) << c.name;
    EXPECT_EQ(arcs[0]->m_nCode, c.code) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Arcs, DrawnArc,
                         ::testing::Values(
                             // Ends less than 0.6 C below the top: no arc.
                             ArcCase{"flat", -0.3, 0, false, 0},
                             // Level ends: a tie's code; ends a line spacing apart: a slur's.
                             ArcCase{"level", -4, 0, true, kArcTie},
                             ArcCase{"sloped", -4, 22, true, kArcSlur}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- clean-up --------------------------------------------------------------------

struct CleanUpCase
{
    const char* name;
    int secondBelow;    // direction of the second arc
    int leftDistance;   // distance of the second arc's left end (pixels, along x)
    int secondCode;
    bool bothRemoved;
};

class ArcCleanUp : public ::testing::TestWithParam<CleanUpCase>
{
};

TEST_P(ArcCleanUp, OppositeArcsSharingAnEndAreRemoved)
{
    const CleanUpCase& c = GetParam();
    static LinePage* page = nullptr;
    if (!page)
        page = new LinePage(OneStave("cleanup"));
    ASSERT_TRUE(page->h->Ok());
    page->ClearArcs();
    // Below the stave: away from the first stave's top.
    const int y = page->loc->BottomY(600) + 80;
    auto arc = [&](int below, int code, CPoint left, CPoint right) {
        auto* p = new CArcheInfo(page->loc->m_pPage, &page->h->Rec());
        p->m_nCode = code;
        p->m_nBelow = below;
        p->m_rect = CRect(left.x + 20, y - 10, right.x - 20, y - 6);
        p->SetEnds(left, right);
        page->loc->AddArc(p);
    };
    arc(0, kArcSlur, CPoint(500, y), CPoint(700, y));
    arc(c.secondBelow, c.secondCode, CPoint(500 + c.leftDistance, y), CPoint(760, y + 30));
    CleanUpArcs(*page->loc);
    EXPECT_EQ(page->Arcs().size(), c.bothRemoved ? 0u : 2u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Pairs, ArcCleanUp,
                         ::testing::Values(CleanUpCase{"opposite9", 1, 9, kArcSlur, true},
                                           CleanUpCase{"opposite10", 1, 10, kArcSlur, false},
                                           CleanUpCase{"sameDirection", 0, 0, kArcSlur, false},
                                           CleanUpCase{"tieAndSlur", 1, 3, kArcTie, true},
                                           CleanUpCase{"hairpinStays", 1, 0, kArcHairpinOpening, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArcCleanUpFirstStave, BelowArcAboveTheFirstStaveGoesWithTheArcsInsideIt)
{
    LinePage page(OneStave("above"));
    ASSERT_TRUE(page.h->Ok());
    const int top = page.loc->TopY(600);
    auto add = [&](int below, CRect rect, CPoint left, CPoint right) {
        auto* p = new CArcheInfo(page.loc->m_pPage, &page.h->Rec());
        p->m_nCode = kArcSlur;
        p->m_nBelow = below;
        p->m_rect = rect;
        p->SetEnds(left, right);
        page.loc->AddArc(p);
    };
    add(1, CRect(450, top - 60, 650, top - 56), CPoint(400, top - 90), CPoint(700, top - 90));
    // Above its bottom and between its ends: removed with it.
    add(0, CRect(500, top - 120, 600, top - 116), CPoint(480, top - 100), CPoint(620, top - 100));
    // Beside it: kept.
    add(0, CRect(900, top - 120, 1000, top - 116), CPoint(880, top - 100), CPoint(1020, top - 100));
    CleanUpArcs(*page.loc);
    ASSERT_EQ(page.Arcs().size(), 1u);
    EXPECT_EQ(page.Arcs()[0]->m_rect.left, 900);
}

// --- hairpins --------------------------------------------------------------------

TEST(HairpinPage, CrescendoAndDiminuendoAreFoundWithTheirLines)
{
    LinePage page("hairpins");
    ASSERT_TRUE(page.h->Ok()) << page.h->Error();
    const std::vector<CRect> wedges = DrawnBoxes(page.h->Drawn().truth, "wedges");
    ASSERT_EQ(wedges.size(), 2u);
    const int codes[2] = {kArcHairpinOpening, kArcHairpinClosing};
    for (int k = 0; k < 2; ++k) {
        page.ClearArcs();
        page.Scan(Grown(wedges[std::size_t(k)], 3), true, true, false);
        page.Scan(Grown(wedges[std::size_t(k)], 3), false, true, false);
        const std::vector<CArcheInfo*> arcs = page.Arcs();
        ASSERT_EQ(arcs.size(), 1u) << "wedge " << k;
        const CArcheInfo& pin = *arcs[0];
        EXPECT_EQ(pin.m_nCode, codes[k]);
        EXPECT_EQ(pin.m_nStave, 0);
        EXPECT_NEAR(pin.m_rect.left, wedges[std::size_t(k)].left, 8);
        EXPECT_NEAR(pin.m_rect.right, wedges[std::size_t(k)].right, 8);
        EXPECT_NEAR(pin.m_rect.top, wedges[std::size_t(k)].top, 4);
        EXPECT_NEAR(pin.m_rect.bottom, wedges[std::size_t(k)].bottom, 4);
        EXPECT_EQ(pin.m_body, pin.m_rect);
    }
}

struct WedgeCase
{
    const char* name;
    double widthInW;   // wedge length in head widths W
    double opening;    // pixels
    double y;          // centre row from the top line
    double upperShort; // share of the length the upper line stops short
    double staffLine;  // thickness of the staff lines
    bool filled;
    bool found;
};

class DrawnWedge : public ::testing::TestWithParam<WedgeCase>
{
};

TEST_P(DrawnWedge, OnlyProperHairpinsAreTaken)
{
    const WedgeCase& c = GetParam();
    // Glyphs are measured with the notation fonts, which need an application.
    const int W = [] {
        bvtest::ScopedGuiApp app;
        return omrkit::HeadWidth(false, 22);
    }();
    omrkit::PageSpec spec = OneStave(c.name);
    const double length = c.widthInW * W;
    spec.systems[0].wedges.push_back(omrkit::WedgeSpec{0, 400, 400 + length, c.y, c.opening, true, 2.5, c.filled});
    spec.systems[0].wedges[0].upperShort = c.upperShort * length;
    spec.lineThickness = c.staffLine;
    LinePage page(spec);
    ASSERT_TRUE(page.h->Ok()) << page.h->Error();
    const std::vector<CRect> boxes = DrawnBoxes(page.h->Drawn().truth, "wedges");
    ASSERT_EQ(boxes.size(), 1u);
    page.Scan(Grown(boxes[0], 3), true, true, false);
    page.Scan(Grown(boxes[0], 3), false, true, false);
    bool found = false;
    std::string what;
    for (const CArcheInfo* p : page.Arcs()) {
        found = found || p->IsHairpin();
        what += " " + std::to_string(p->m_nCode) + " (" + std::to_string(p->m_rect.left) + "," +
                std::to_string(p->m_rect.top) + "," + std::to_string(p->m_rect.right) + "," +
                std::to_string(p->m_rect.bottom) + ")";
    }
    EXPECT_EQ(found, c.found) << c.name << ": drawn (" << boxes[0].left << "," << boxes[0].top << ","
                              << boxes[0].right << "," << boxes[0].bottom << "), found" << what << ", W "
                              << page.loc->W() << ", T " << page.loc->T() << ", C " << page.loc->C();
}

INSTANTIATE_TEST_SUITE_P(Wedges, DrawnWedge,
                         ::testing::Values(WedgeCase{"proper", 12, 26, 150, 0, 2.4, false, true},
                                           WedgeCase{"properThickLines", 12, 26, 150, 0, 4, false, true},
                                           WedgeCase{"narrow", 1.6, 26, 150, 0, 2.4, false, false},
                                           // Lower than 0.6 T with lines 4 thick.
                                           WedgeCase{"low", 12, 8, 150, 0, 4, false, false},
                                           WedgeCase{"filled", 12, 26, 150, 0, 2.4, true, false},
                                           WedgeCase{"unequal", 12, 26, 150, 0.45, 2.4, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The stave rule on two staves 90 pixels apart (m = 2 at spacing 22):
// rectangles by their top and bottom rows relative to a line of the
// first stave, and the stave they belong to (-1: refused).
struct StaveRuleCase
{
    const char* name;
    bool fromBottomLine; // rows relative to the bottom line (else the top line)
    int top;
    int bottom;
    int stave;
};

class HairpinStaveRule : public ::testing::TestWithParam<StaveRuleCase>
{
};

TEST_P(HairpinStaveRule, MarginsAndTheNearerStave)
{
    const StaveRuleCase& c = GetParam();
    static LinePage* page = nullptr;
    if (!page) {
        omrkit::PageSpec spec = OneStave("two");
        spec.systems[0].staves = 2;
        spec.systems[0].gap = 90;
        page = new LinePage(spec);
    }
    ASSERT_TRUE(page->h->Ok()) << page->h->Error();
    page->loc->SetCurrentStave(0);
    ASSERT_EQ(page->loc->S(), 22);
    const int x = 800;
    const int line = c.fromBottomLine ? page->loc->BottomY(x) : page->loc->TopY(x);
    const CRect rect(x - 100, line + c.top, x + 100, line + c.bottom);
    EXPECT_EQ(HairpinStave(*page->loc, rect), c.stave) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Rects, HairpinStaveRule,
                         ::testing::Values(StaveRuleCase{"belowWithinMargin", true, 2, 20, -1},
                                           StaveRuleCase{"belowBeyondMargin", true, 3, 20, 0},
                                           // Centre row 45 of the 90-pixel gap: nearer the next stave's
                                           // line minus m (88) than this one's plus m (2)? Equal: next.
                                           StaveRuleCase{"gapMiddle", true, 35, 55, 1},
                                           StaveRuleCase{"nearThisStave", true, 10, 40, 0},
                                           StaveRuleCase{"touchingNextStave", true, 60, 88, -1},
                                           StaveRuleCase{"aboveWithinMargin", false, -20, -2, -1},
                                           StaveRuleCase{"aboveBeyondMargin", false, -20, -3, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the pass and the emission --------------------------------------------------

TEST(LineSymbolPass, DrawnSlursBecomeSlursOfTheScore)
{
    LinePage page("slurs");
    ASSERT_TRUE(page.h->Ok()) << page.h->Error();
    page.loc->Recognize(page.h->Rec().Staves(), nullptr);
    int slurs = 0;
    for (const CArcheInfo* p : page.Arcs())
        slurs += p->m_nCode == kArcSlur;
    EXPECT_GE(slurs, 2);
    page.loc->Emit(page.h->Result(), 0, page.h->Rec());
    const CStaff* pStaff = page.h->Score().GetPart(0)->GetManager()->GetStaff(0);
    int inScore = 0;
    for (const CLongChunkData* pData : pStaff->GetLongChunks())
        inScore += dynamic_cast<const CSlurChunkData*>(pData) != nullptr;
    // The slurs above and below the stave, and the tie inside it (the
    // score has no notes it could tie).
    EXPECT_EQ(inScore, 3);
    EXPECT_EQ(page.Arcs().front()->m_nCode, kArcSlur);
}

TEST(LineSymbolPass, CrescendoAndDiminuendoReachTheScoreInTheirMeasures)
{
    LinePage page("hairpins");
    ASSERT_TRUE(page.h->Ok()) << page.h->Error();
    page.loc->Recognize(page.h->Rec().Staves(), nullptr);
    // The barline between the two measures, as the barline items place it.
    ASSERT_TRUE(page.h->Result().SeekMeasure(0, 0));
    const int left = page.h->Rec().Staves()->records[0].w[kSwLeft];
    ASSERT_NE(page.h->Result().SplitBarAt(0, 800 - left, page.loc->H()), nullptr);
    page.loc->Emit(page.h->Result(), 0, page.h->Rec());
    const CStaff* pStaff = page.h->Score().GetPart(0)->GetManager()->GetStaff(0);
    std::vector<std::pair<int, int>> found; // kind, bar
    for (const CLongChunkData* pData : pStaff->GetLongChunks()) {
        const auto* pHairpin = dynamic_cast<const CHairpinChunkData*>(pData);
        if (!pHairpin)
            continue;
        const int begin = BarOf(page.h->Score(), pHairpin->GetBeginAnchor()->GetMeasure());
        EXPECT_EQ(begin, BarOf(page.h->Score(), pHairpin->GetEndAnchor()->GetMeasure()));
        found.emplace_back(pHairpin->GetKind(), begin);
    }
    std::sort(found.begin(), found.end());
    const std::vector<std::pair<int, int>> expected{{kDynamicKindCrescendo, 0}, {kDynamicKindDecrescendo, 1}};
    EXPECT_EQ(found, expected) << page.h->ScoreText();
}

// --- identity and merge -------------------------------------------------------------

struct ArcSpec
{
    int below;
    CRect rect;
    CPoint left;
    CPoint right;
};

CArcheInfo MakeArc(CLocLineSymbols& loc, const ArcSpec& a, int code = kArcSlur)
{
    CArcheInfo arc(loc.m_pPage, loc.m_pRecognizer);
    arc.m_nCode = code;
    arc.m_nBelow = a.below;
    arc.m_rect = a.rect;
    arc.SetEnds(a.left, a.right);
    return arc;
}

struct IdentityCase
{
    const char* name;
    ArcSpec known;
    ArcSpec fresh;
    bool same;
    // The known arc afterwards: its rectangle's left and right, its ends' x.
    int rectLeft, rectRight, leftX, rightX;
};

class ArcIdentity : public ::testing::TestWithParam<IdentityCase>
{
};

TEST_P(ArcIdentity, KnownArcsTakeWhatTheNewOneAdds)
{
    const IdentityCase& c = GetParam();
    static LinePage* page = nullptr;
    if (!page)
        page = new LinePage(OneStave("identity"));
    ASSERT_TRUE(page->h->Ok());
    page->ClearArcs();
    page->loc->AddArc(new CArcheInfo(MakeArc(*page->loc, c.known)));
    CArcheInfo fresh = MakeArc(*page->loc, c.fresh);
    EXPECT_EQ(IsKnownArc(*page->loc, fresh), c.same) << c.name;
    const CArcheInfo& known = *page->Arcs()[0];
    EXPECT_EQ(known.m_rect.left, c.rectLeft) << c.name;
    EXPECT_EQ(known.m_rect.right, c.rectRight) << c.name;
    EXPECT_EQ(known.m_leftEnd.x, c.leftX) << c.name;
    EXPECT_EQ(known.m_rightEnd.x, c.rightX) << c.name;
    // The body follows the ends.
    EXPECT_EQ(known.m_body.left, known.m_leftEnd.x) << c.name;
    EXPECT_EQ(known.m_body.right, known.m_rightEnd.x) << c.name;
}

// A slur above with its seed strip 200..400 at rows 100..104 and ends 40
// below at 150 and 450.
const ArcSpec kKnown{0, CRect(200, 100, 400, 104), CPoint(150, 140), CPoint(450, 140)};

INSTANTIATE_TEST_SUITE_P(
    Arcs, ArcIdentity,
    ::testing::Values(
        IdentityCase{"apart", kKnown, {0, CRect(700, 100, 900, 104), CPoint(650, 140), CPoint(950, 140)}, false,
                     200, 400, 150, 450},
        IdentityCase{"sharedLeftEnd", kKnown, {0, CRect(220, 110, 300, 114), CPoint(150, 140), CPoint(320, 130)},
                     true, 200, 400, 150, 450},
        IdentityCase{"newEndOpen", kKnown, {0, CRect(300, 120, 420, 124), CPoint(260, 135), CPoint(420, 124)},
                     true, 200, 400, 150, 450},
        IdentityCase{"knownEndOpenTakesTheNew", {0, CRect(200, 100, 400, 104), CPoint(150, 140), CPoint(400, 104)},
                     {0, CRect(190, 98, 420, 102), CPoint(140, 140), CPoint(470, 142)}, true, 190, 420, 140, 470},
        IdentityCase{"oppositeOverlapping", kKnown, {1, CRect(200, 136, 400, 140), CPoint(150, 104), CPoint(450, 104)},
                     true, 200, 400, 150, 450},
        // Same rows, the new strip one pixel right of the known one: the
        // known arc reaches on to the new right end.
        IdentityCase{"continuesRight", kKnown, {0, CRect(401, 100, 600, 104), CPoint(380, 140), CPoint(650, 140)},
                     true, 200, 600, 150, 650},
        IdentityCase{"otherRows", kKnown, {0, CRect(401, 103, 600, 107), CPoint(380, 140), CPoint(650, 140)}, false,
                     200, 400, 150, 450}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArcMerge, AnOpenEndedArcJoinsTheArcItLeadsTo)
{
    LinePage page(OneStave("merge"));
    ASSERT_TRUE(page.h->Ok());
    // A known arc starting at (480, 140); a new one ending open at its
    // strip's right edge, x 441, less than 1.5 W before it.
    ASSERT_LT(480 - 441, 1.5 * page.loc->W());
    const ArcSpec known{0, CRect(520, 100, 700, 104), CPoint(480, 140), CPoint(750, 140)};
    page.loc->AddArc(new CArcheInfo(MakeArc(*page.loc, known)));
    CArcheInfo open = MakeArc(*page.loc, {0, CRect(300, 100, 441, 104), CPoint(250, 140), CPoint(441, 138)});
    EXPECT_TRUE(MergesWithKnownArc(*page.loc, open));
    ASSERT_EQ(page.Arcs().size(), 1u);
    EXPECT_EQ(page.Arcs()[0]->m_leftEnd, CPoint(250, 140));
    EXPECT_EQ(page.Arcs()[0]->m_rightEnd, CPoint(750, 140));
    // Too far away (more than 1.5 W): not merged.
    CArcheInfo far = MakeArc(*page.loc, {0, CRect(100, 300, 200, 304), CPoint(50, 340), CPoint(200, 338)});
    EXPECT_FALSE(MergesWithKnownArc(*page.loc, far));
}

} // namespace linearcstest
