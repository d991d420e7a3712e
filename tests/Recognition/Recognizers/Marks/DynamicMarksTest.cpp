// Shape moments, the dynamic-mark symbols and the dynamic and pedal-mark
// recogniser on small drawn pages; its examined regions against a walk
// through every item.
#include "DrawnPage.h"

#include "Recognition/Recognizers/Marks/DynamicRecognizer.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/ShapeMoments.h"
#include "Recognition/Recognizers/Marks/Symbols.h"
#include "Score/Model/Properties.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace dyntest {

using namespace bv;

using drawntest::kM;

// The drawn page with a dynamic recogniser bound to it.
struct DrawnPage : drawntest::DrawnPage
{
    using drawntest::DrawnPage::DrawnPage;

    // Encodes the page and binds a recogniser to it.
    CDynamicRecognizer& Recognizer()
    {
        EXPECT_TRUE(Encode());
        dyn = std::make_unique<CDynamicRecognizer>(&rec.m_runPage, nullptr, &staves, profile.data(),
                                                   int(profile.size()), &rec);
        return *dyn;
    }

    std::vector<std::int16_t> profile = std::vector<std::int16_t>(4096);
    std::unique_ptr<CDynamicRecognizer> dyn;
};

void SetFeatures(CDynamicRecognizer& dyn, std::initializer_list<int> f, int nBlack = 0)
{
    int k = 0;
    for (int v : f)
        dyn.m_features[k++] = v;
    dyn.m_nBlack = nBlack;
}

// A p of height 1.6 m: a stem from the top to the bottom and a square bowl
// on the upper part.
CRect DrawP(DrawnPage& d, int x, int y)
{
    d.Fill(x, y, 5, 32);
    d.Fill(x, y, 24, 4);
    d.Fill(x + 20, y, 4, 20);
    d.Fill(x, y + 16, 24, 4);
    return CRect(x, y, x + 24, y + 32);
}

// An italic f: a stem 7 wide slanting from right of the middle at the top
// to the left, a hook bar at the top and a crossbar.
CRect DrawF(DrawnPage& d, int x, int y)
{
    for (int i = 0; i < 48; ++i)
        d.Fill(x + 14 - i * 10 / 47, y + i, 7, 1);
    d.Fill(x + 14, y, 10, 4);
    d.Fill(x, y + 14, 22, 4);
    return CRect(x, y, x + 24, y + 48);
}

// An m of three strokes joined at the top, or not joined when bGap.
CRect DrawM(DrawnPage& d, int x, int y, bool bGap)
{
    for (int k = 0; k < 3; ++k)
        d.Fill(x + k * 10, y, 3, 24);
    if (!bGap)
        d.Fill(x, y, 23, 3);
    return CRect(x, y, x + 23, y + 24);
}

// --- shape moments ----------------------------------------------------------------

TEST(ShapeMoments, InvariantsOfSimpleShapes)
{
    DrawnPage d;
    d.Fill(10, 10, 30, 30);   // square
    d.Fill(100, 10, 80, 8);   // horizontal bar
    d.Fill(200, 10, 1, 40);   // one pixel wide
    ASSERT_EQ(d.rec.m_runPage.EncodePage(d.page->bits), 1);
    CShapeMoments m(&d.rec.m_runPage);

    m.Compute(CRect(10, 10, 40, 40));
    EXPECT_EQ(m.InkCount(), 900);
    EXPECT_GT(m.Invariant1(), 0.0);
    EXPECT_NEAR(m.Invariant2(), 0.0, 1e-12) << "u20 = u02 and u11 = 0";

    m.Compute(CRect(100, 10, 180, 18));
    EXPECT_GT(m.Invariant1(), 0.0);
    EXPECT_NEAR(m.Invariant2() / m.Invariant1(), 1.0, 0.05);

    struct Case
    {
        const char* name;
        CRect rect;
        int ink;
    } cases[] = {{"one pixel wide", CRect(200, 10, 201, 50), 40},
                 {"no ink", CRect(300, 100, 340, 140), 0},
                 {"empty", CRect(50, 50, 50, 90), 0}};
    for (const Case& c : cases) {
        m.Compute(c.rect);
        EXPECT_EQ(m.InkCount(), c.ink) << c.name;
        const double v[] = {m.Invariant1(), m.Invariant2(), m.Invariant3(),
                            m.Invariant4(), m.Invariant5(), m.Invariant6()};
        for (double x : v)
            EXPECT_EQ(x, 0.0) << c.name;
    }
}

TEST(ShapeMoments, ScaledCoordinatesUseTheIntegerHalvesAndTheHalfDiagonal)
{
    // One ink pixel at the left end of a 3 x 4 box: x = (0 - 1) / 2.5.
    DrawnPage d;
    d.Set(20, 20);
    d.Set(22, 23);
    ASSERT_EQ(d.rec.m_runPage.EncodePage(d.page->bits), 1);
    CShapeMoments m(&d.rec.m_runPage);
    m.Compute(CRect(20, 20, 23, 24));
    EXPECT_DOUBLE_EQ(m.m_dScale, 2.5);
    // Pixels (0, 0) and (2, 3): x -0.4 and 0.4, y -0.8 and 0.4.
    EXPECT_NEAR(m.m_dMeanX, 0.0, 1e-12);
    EXPECT_NEAR(m.m_dMeanY, -0.2, 1e-12);
    EXPECT_NEAR(m.CentralMoment(2, 0), 0.16, 1e-12);
    EXPECT_NEAR(m.CentralMoment(0, 2), (0.64 + 0.16) / 2 - 0.04, 1e-12);
    EXPECT_NEAR(m.CentralMoment(1, 1), (0.32 + 0.16) / 2, 1e-12);
}

// --- dynamic-mark symbols ------------------------------------------------------------

TEST(DynamicSymbols, DistanceStageWithInjectedFeatures)
{
    DrawnPage d;
    // A block no column of which is black over its height: ff's profile
    // tests pass.
    d.Fill(100, 100, 30, 47);
    d.Fill(130, 103, 20, 47);
    // A large square for sfz.
    d.Fill(300, 100, 60, 60);
    CDynamicRecognizer& dyn = d.Recognizer();
    CSymbol& ff = *d.rec.m_dynamics[kDynFF];
    CSymbol& sfz = *d.rec.m_dynamics[kDynSFZ];
    const CRect block(100, 100, 150, 150), square(300, 100, 360, 160);

    struct Case
    {
        const char* name;
        CSymbol* symbol;
        CRect rect;
        std::vector<int> f;
        int expected;
    } cases[] = {
        {"sfz at its prototype", &sfz, square, {285, 158, 34, 11, 0, 2}, 0},
        {"sfz at the limit", &sfz, square, {305, 158, 34, 11, 0, 2}, 20},
        {"sfz past the limit", &sfz, square, {306, 158, 34, 11, 0, 2}, -1},
        {"sfz too small", &sfz, CRect(300, 100, 355, 160), {285, 158, 34, 11, 0, 2}, -1},
        {"ff 25 from A", &ff, block, {290, 156, 11, 12, 0, 4}, 25},
        {"ff 25 from B", &ff, block, {250, 189, 11, 10, 0, 0}, 25},
        {"ff 26 from A, far from B", &ff, block, {265, 156, 11, 12, 0, 30}, -1},
        {"ff nearer B", &ff, block, {252, 164, 11, 10, 0, 1}, 2},
    };
    for (const Case& c : cases) {
        SetFeatures(dyn, {c.f[0], c.f[1], c.f[2], c.f[3], c.f[4], c.f[5]}, 2000);
        EXPECT_EQ(c.symbol->MatchComponent(c.rect, 0, dyn), c.expected) << c.name;
    }
    // ff needs a fifth of the box black.
    SetFeatures(dyn, {265, 156, 11, 12, 0, 4}, 499);
    EXPECT_EQ(ff.MatchComponent(block, 0, dyn), -1);
    SetFeatures(dyn, {265, 156, 11, 12, 0, 4}, 500);
    EXPECT_EQ(ff.MatchComponent(block, 0, dyn), 0);
    // A stave the list does not hold matches nothing.
    EXPECT_EQ(ff.MatchComponent(block, 1, dyn), -1);
}

// A stair block filling the rectangle: its two halves offset by three
// rows, so no column is black over the height and every row has ink.
void DrawStairs(DrawnPage& d, const CRect& r)
{
    const int w = r.Width(), h = r.Height(), half = w / 2 + 1;
    d.Fill(r.left, r.top, half, h - 3);
    d.Fill(r.left + half, r.top + 3, w - half, h - 3);
}

TEST(DynamicSymbols, SizeWindowBounds)
{
    struct Case
    {
        const char* name;
        int symbol;
        int w;
        int h;
        bool bAccepted;
    } cases[] = {
        {"f at w = m", kDynF, kM, 48, true},
        {"f narrower than m", kDynF, kM - 1, 48, false},
        {"f just below w = 1.5 h", kDynF, 59, 40, true},
        {"f at w = 1.5 h", kDynF, 60, 40, false},
        {"f at h = 4 m", kDynF, 30, 80, true},
        {"f taller than 4 m", kDynF, 30, 81, false},
        {"ff at w = 1.5 h", kDynFF, 63, 42, true},
        {"ff wider than 1.5 h", kDynFF, 64, 42, false},
        {"ff lower than 2.1 m", kDynFF, 60, 41, false},
    };
    for (const Case& c : cases) {
        DrawnPage d;
        const CRect r(100, 100, 100 + c.w, 100 + c.h);
        DrawStairs(d, r);
        CDynamicRecognizer& dyn = d.Recognizer();
        CSymbol& sym = *d.rec.m_dynamics[c.symbol];
        SetFeatures(dyn, {sym.m_prototype[0], sym.m_prototype[1], sym.m_prototype[2], sym.m_prototype[3],
                          sym.m_prototype[4], sym.m_prototype[5]},
                    c.w * c.h / 2);
        EXPECT_EQ(sym.MatchComponent(r, 0, dyn), c.bAccepted ? 0 : -1) << c.name;
    }
}

TEST(DynamicSymbols, PAtWidthMPassesItsSizeWindow)
{
    // A p exactly m wide: stem 5, bowl to the right edge.
    DrawnPage d;
    const int x = 100, y = 100;
    d.Fill(x, y, 5, 32);
    d.Fill(x, y, kM, 4);
    d.Fill(x + kM - 4, y, 4, 20);
    d.Fill(x, y + 16, kM, 4);
    CDynamicRecognizer& dyn = d.Recognizer();
    SetFeatures(dyn, {265, 136, 66, 21, 0, 7});
    EXPECT_EQ(d.rec.m_dynamics[kDynP]->MatchComponent(CRect(x, y, x + kM, y + 32), 0, dyn), 0);
    // h below 1.4 m (27 < 28) is refused.
    EXPECT_EQ(d.rec.m_dynamics[kDynP]->MatchComponent(CRect(x, y, x + kM, y + 27), 0, dyn), -1);
}

TEST(DynamicSymbols, MarksWithoutPrototypeNeverMatch)
{
    DrawnPage d;
    d.Fill(100, 100, 60, 60);
    CDynamicRecognizer& dyn = d.Recognizer();
    for (int k : {kDynPPPP, kDynPPP, kDynFFF, kDynFFFF}) {
        for (int f1 : {0, 265, 300}) {
            SetFeatures(dyn, {f1, 0, 0, 0, 0, 0}, 3600);
            EXPECT_EQ(d.rec.m_dynamics[k]->MatchComponent(CRect(100, 100, 160, 160), 0, dyn), -1) << k;
        }
        EXPECT_EQ(static_cast<CDynamicSymbol&>(*d.rec.m_dynamics[k]).ChunkType(), 0) << k;
    }
    // sf and sfz are kept but never written.
    EXPECT_EQ(static_cast<CDynamicSymbol&>(*d.rec.m_dynamics[kDynSF]).ChunkType(), 0);
    EXPECT_EQ(static_cast<CDynamicSymbol&>(*d.rec.m_dynamics[kDynSFZ]).ChunkType(), 0);
}

TEST(DynamicSymbols, ShapeTestsOnDrawnLetters)
{
    DrawnPage d;
    const CRect p = DrawP(d, 100, 100);
    const CRect f = DrawF(d, 200, 100);
    const CRect m = DrawM(d, 300, 100, false);
    const CRect mGap = DrawM(d, 400, 100, true);
    CDynamicRecognizer& dyn = d.Recognizer();
    auto& sym = static_cast<CDynamicSymbol&>(*d.rec.m_dynamics[kDynP]);

    CRect copy = p;
    EXPECT_TRUE(sym.IsP(copy, 0));
    copy = f;
    EXPECT_FALSE(sym.IsP(copy, 0));
    EXPECT_TRUE(sym.IsF(f, 0));
    // m in the left half of a box twice its width.
    EXPECT_TRUE(sym.LeftHalfIsM(CRect(m.left, m.top, m.left + 2 * m.Width() + 2, m.bottom), 0));
    EXPECT_FALSE(sym.LeftHalfIsM(CRect(mGap.left, mGap.top, mGap.left + 2 * mGap.Width() + 2, mGap.bottom), 0));

    // The p matcher: at its prototype it answers 0; with f6 = 0 it is
    // refused before any distance.
    SetFeatures(dyn, {265, 136, 66, 21, 0, 7});
    EXPECT_EQ(d.rec.m_dynamics[kDynP]->MatchComponent(p, 0, dyn), 0);
    SetFeatures(dyn, {265, 136, 66, 21, 0, 0});
    EXPECT_EQ(d.rec.m_dynamics[kDynP]->MatchComponent(p, 0, dyn), -1);
    // The f is not a p, whatever its features.
    SetFeatures(dyn, {265, 136, 66, 21, 0, 7});
    EXPECT_EQ(d.rec.m_dynamics[kDynP]->MatchComponent(f, 0, dyn), -1);
}

// --- recogniser ------------------------------------------------------------------

// A list entry answering a fixed distance, counting its calls.
class ScriptedSymbol : public CDynamicSymbol
{
public:
    explicit ScriptedSymbol(CPageRecognizer* p, std::function<int(const CRect&)> answer)
        : CDynamicSymbol(p), m_answer(std::move(answer))
    {
    }
    int MatchComponent(const CRect& r, int, const CDynamicRecognizer&) override
    {
        ++calls;
        return m_answer(r);
    }
    int calls = 0;

private:
    std::function<int(const CRect&)> m_answer;
};

// Setting 522 for the scope.
class PedalSetting
{
public:
    explicit PedalSetting(bool bOn)
    {
        m_owner.CreateSettingSet(false);
        m_owner.RegisterBool(kSettingRecognizePedals, false, false);
        m_owner.SetSettingBool(kSettingRecognizePedals, bOn ? TRUE : FALSE);
        m_pOld = GetGlobalApp();
        GetGlobalApp() = &m_owner;
    }
    ~PedalSetting() { GetGlobalApp() = m_pOld; }

private:
    IPropertiesOwner m_owner;
    IPropertiesOwner* m_pOld = nullptr;
};

struct RecogniserFixture : DrawnPage
{
    RecogniserFixture() : DrawnPage(600, 400, 200)
    {
        // A blob above the stave, 2 m tall.
        Fill(100, 120, 30, 40);
        Recognizer();
        for (int k = 0; k < CDynamicRecognizer::kSymbols; ++k) {
            scripted.push_back(std::make_unique<ScriptedSymbol>(&rec, [](const CRect&) { return -1; }));
            dyn->m_symbols[k] = scripted.back().get();
        }
    }
    void Answer(int k, std::function<int(const CRect&)> f)
    {
        scripted[std::size_t(k)] = std::make_unique<ScriptedSymbol>(&rec, std::move(f));
        dyn->m_symbols[k] = scripted[std::size_t(k)].get();
    }
    ScriptedSymbol& S(int k) { return *scripted[std::size_t(k)]; }

    std::vector<std::unique_ptr<ScriptedSymbol>> scripted;
};

TEST(DynamicRecognizer, ExaminedRegionsAnswerAsAWalkThroughEveryItem)
{
    struct Case
    {
        const char* name;
        std::uint32_t seed;
        bool outside; // some regions left of the page or far right of it
    };
    const Case cases[] = {{"on the page", 3, false}, {"speckles and wide marks", 17, false}, {"outside", 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(c.seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
        auto anyRect = [&] {
            const int left = c.outside && pick(0, 9) == 0 ? pick(-200, -1) : pick(0, 2600);
            const int width = pick(0, 9) == 0 ? pick(-3, 0) : (pick(0, 4) == 0 ? pick(40, 300) : pick(1, 20));
            const int right = c.outside && pick(0, 19) == 0 ? (1 << 16) + pick(1, 100) : left + width;
            const int top = pick(0, 3300);
            return CRect(left, top, right, top + pick(-2, 60));
        };
        CExaminedRegions examined(nullptr);
        CSymbol walked(nullptr);
        // The second round asks only once it holds more items than the
        // first: what the first left must be gone by then.
        for (int round = 0; round < 2; ++round) {
            for (int n = 0; n < 1500 + 300 * round; ++n) {
                const CRect r = anyRect();
                const int stave = pick(0, 3);
                examined.AddItem(stave, r, 0);
                walked.AddItem(stave, r, 0);
                if (n % 7 != 0 || (round == 1 && n < 1600))
                    continue;
                // Regions asked about: new ones, and ones inside an item.
                CRect q = anyRect();
                if (pick(0, 1) == 0) {
                    const CRect& held = walked.GetItem(pick(0, walked.GetCount() - 1)).rect;
                    q = CRect(held.left + pick(0, 2), held.top + pick(0, 2), held.right - pick(0, 2),
                              held.bottom - pick(0, 2));
                }
                bool bCovered = false;
                for (int i = 0; i < walked.GetCount(); ++i) {
                    const CRect& w = walked.GetItem(i).rect;
                    bCovered = bCovered || (walked.GetItem(i).key == stave && w.left <= q.left && w.top <= q.top &&
                                            w.right >= q.right && w.bottom >= q.bottom);
                }
                ASSERT_EQ(examined.Covers(stave, q), bCovered) << n;
                const RectXYWH asked(q.left, q.top, q.right - q.left, q.bottom - q.top);
                ASSERT_EQ(examined.MaxOverlap(asked), walked.MaxOverlap(asked)) << n;
            }
            examined.Clear();
            walked.Clear();
        }
        EXPECT_EQ(examined.MaxOverlap(RectXYWH(0, 0, 3000, 3000)), 0);
        EXPECT_FALSE(examined.Covers(0, CRect(10, 10, 11, 11)));
    }
}

TEST(DynamicRecognizer, FitsTheBlobAndGivesItToTheNearestSymbol)
{
    RecogniserFixture f;
    CRect fitted(110, 130, 115, 135);
    ASSERT_TRUE(f.dyn->FitRegion(fitted, 0));
    EXPECT_EQ(fitted.left, 100);
    EXPECT_EQ(fitted.right, 129) << "the column after the rectangle decides, as the steps say";
    EXPECT_LE(fitted.top, 120);
    EXPECT_GE(fitted.bottom, 158);

    // Ties go to the earlier symbol; 80 never wins; negative never wins.
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> answers; // list index, distance
        int winner;                               // list index, -1 none
    } cases[] = {
        {"tie keeps the earlier", {{11, 30}, {12, 30}}, 11},
        {"smaller later wins", {{4, 40}, {8, 39}}, 8},
        {"80 never wins", {{6, 80}}, -1},
        {"79 wins", {{6, 79}}, 6},
        {"nothing", {}, -1},
    };
    for (const Case& c : cases) {
        RecogniserFixture g;
        for (auto [k, v] : c.answers)
            g.Answer(k, [v = v](const CRect&) { return v; });
        CRect r(110, 130, 115, 135);
        const bool bAdded = g.dyn->ClassifyComponent(r, 0);
        EXPECT_EQ(bAdded, c.winner >= 0) << c.name;
        for (int k = 0; k < CDynamicRecognizer::kSymbols; ++k)
            EXPECT_EQ(g.S(k).GetCount(), k == c.winner ? 1 : 0) << c.name << " " << k;
        EXPECT_EQ(g.dyn->Examined().GetCount(), 1) << c.name;
    }
}

TEST(DynamicRecognizer, ExaminedRegionsAndRecognisedMarksAreSkipped)
{
    RecogniserFixture f;
    f.Answer(7, [](const CRect&) { return 10; });
    f.dyn->Examined().AddItem(0, CRect(90, 110, 140, 170), 0);
    CRect r(110, 130, 115, 135);
    EXPECT_FALSE(f.dyn->ClassifyComponent(r, 0));
    EXPECT_EQ(f.S(7).calls, 0) << "skipped before any measure";
    // The same region under another stave key is examined.
    RecogniserFixture g;
    g.Answer(7, [](const CRect&) { return 10; });
    g.dyn->Examined().AddItem(1, CRect(90, 110, 140, 170), 0);
    EXPECT_TRUE(g.dyn->ClassifyComponent(r, 0));
    // A second piece of the recognised mark now meets it.
    CRect piece(120, 150, 122, 152);
    EXPECT_FALSE(g.dyn->ClassifyComponent(piece, 0));
    EXPECT_EQ(piece, g.S(7).GetItem(0).rect) << "the mark's rectangle is handed back";
}

TEST(DynamicRecognizer, ARegionAcrossTheStavesBottomLineIsRefusedAndRemembered)
{
    DrawnPage d(600, 400, 100);
    d.Fill(100, 160, 30, 60); // crosses the bottom line at y 180
    d.Fill(300, 20, 30, 100); // taller than four spacings
    CDynamicRecognizer& dyn = d.Recognizer();
    CRect r(110, 170, 115, 175);
    EXPECT_FALSE(dyn.ClassifyComponent(r, 0));
    ASSERT_EQ(dyn.Examined().GetCount(), 1);
    CRect again(112, 190, 114, 195);
    EXPECT_FALSE(dyn.ClassifyComponent(again, 0));
    EXPECT_EQ(dyn.Examined().GetCount(), 1) << "inside the remembered region";
    CRect tall(310, 50, 315, 55);
    EXPECT_FALSE(dyn.FitRegion(tall, 0));
}

TEST(DynamicRecognizer, PedalMarksNeedTheSettingAndThePedalNet)
{
    struct Case
    {
        const char* name;
        bool bSetting;
        int nListIndex;
        int nLabel;
        bool bAdded;
    } cases[] = {
        {"setting off", false, 13, 158, false},
        {"Ped. with 158", true, 13, 158, true},
        {"Ped. with 159", true, 13, 159, false},
        {"star with 159", true, 14, 159, true},
        {"net not loaded", true, 13, 0, false},
    };
    for (const Case& c : cases) {
        PedalSetting setting(c.bSetting);
        RecogniserFixture f;
        noveral::Noveral nets;
        std::vector<noveral::Rect> asked;
        nets.SetAnswerProvider([&](noveral::NetId id, const noveral::Rect& rect) -> std::optional<noveral::ScriptedAnswer> {
            if (id != noveral::NetId::PedalsNet || c.nLabel == 0)
                return std::nullopt;
            asked.push_back(rect);
            noveral::ScriptedAnswer a;
            a.code = c.nLabel;
            a.confidence = 0.9f;
            return a;
        });
        f.rec.m_pNets = &nets;
        f.Answer(c.nListIndex, [](const CRect&) { return 12; });
        CRect r(110, 130, 115, 135);
        EXPECT_EQ(f.dyn->ClassifyComponent(r, 0), c.bAdded) << c.name;
        EXPECT_EQ(f.S(c.nListIndex).GetCount(), c.bAdded ? 1 : 0) << c.name;
        EXPECT_EQ(f.S(c.nListIndex).calls, c.bSetting ? 1 : 0) << c.name;
        if (!asked.empty()) {
            // The fitted 29 x 39 box as a square of side 39 centred across
            // it, grown by 4 on every side.
            EXPECT_EQ(asked[0].x, 100 - 5 - 4) << c.name;
            EXPECT_EQ(asked[0].width, 47) << c.name;
            EXPECT_EQ(asked[0].height, 47) << c.name;
        }
        f.rec.m_pNets = nullptr;
    }
}

TEST(DynamicRecognizer, APExtendedLeftThatMatchesMpGoesToMp)
{
    RecogniserFixture f;
    f.Fill(60, 120, 30, 40); // the m, left of the blob, joined to it
    f.Fill(85, 150, 20, 4);
    ASSERT_EQ(f.rec.m_runPage.EncodePage(f.page->bits), 1);
    f.Answer(3, [](const CRect&) { return 10; });                              // p
    f.Answer(4, [](const CRect& r) { return r.left < 95 ? 30 : -1; }); // mp on the wider box
    CRect r(110, 130, 115, 135);
    EXPECT_TRUE(f.dyn->ClassifyComponent(r, 0));
    EXPECT_EQ(f.S(3).GetCount(), 0);
    ASSERT_EQ(f.S(4).GetCount(), 1);
    EXPECT_LT(f.S(4).GetItem(0).rect.left, 95);
    // Without a match of the wider box the p keeps it.
    RecogniserFixture g;
    g.Answer(3, [](const CRect&) { return 10; });
    g.Answer(4, [](const CRect&) { return 80; });
    CRect r2(110, 130, 115, 135);
    EXPECT_TRUE(g.dyn->ClassifyComponent(r2, 0));
    EXPECT_EQ(g.S(3).GetCount(), 1);
}

} // namespace dyntest
