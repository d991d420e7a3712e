// The time-signature page pass on the kit's drawn time signatures, with
// the nets answering from the ground truth, and the manager's item
// comparison, courtesy test and emission.
#include "Harness.h"

#include "Recognition/PageRecognizer/ComponentFinder.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Recognition/Recognizers/ClefsKeysTimes/TimeSignaturePass.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>

namespace timesigtest {

using bv::CLocMgrTimeSign;
using bv::CRect;
using noveral::NetId;

const omrkit::PageSpec& Page(const char* name)
{
    static const std::vector<omrkit::PageSpec> pages = [] {
        bvtest::ScopedGuiApp app;
        return omrkit::StandardPages();
    }();
    return *omrkit::FindPage(pages, name);
}

// The harness of a page with the numbers and semicircle nets answering
// the drawn labels (the map may replace some), and the page-wide component
// finder in place.
struct TimePage
{
    explicit TimePage(const char* name, std::map<int, int> numberLabels = {})
        : app(), h(Page(name))
    {
        if (!h.Ok())
            return;
        if (numberLabels.empty())
            for (int n : {2, 3, 4, 5, 6, 7, 8, 9, 12})
                numberLabels[171 + n] = 171 + n;
        auto answers = omrkit::AnswersForSymbols(h.Drawn().truth, NetId::TimeSignNumbersNet, numberLabels);
        auto symbols = omrkit::AnswersForSymbols(h.Drawn().truth, NetId::SemicircleTimeSignNet, {{125, 125}, {126, 126}});
        answers.insert(answers.end(), symbols.begin(), symbols.end());
        h.AnswerNets(answers);
        finder = std::make_unique<bv::CComponentFinder>(*h.Nets().PageImage());
        h.Rec().m_pComponentFinder = finder.get();
    }
    ~TimePage() { h.Rec().m_pComponentFinder = nullptr; }

    CLocMgrTimeSign& Mgr() { return *h.Rec().m_pTimeSigns; }
    std::string Items()
    {
        std::ostringstream out;
        for (int i = 0; i < Mgr().GetCount(); ++i) {
            const auto& t = Mgr().TimeItem(i);
            out << t.key << ":" << t.numerator << "/" << t.denominator << " parts " << t.parts.size() << " ["
                << t.rect.left << "," << t.rect.top << "," << t.rect.right << "," << t.rect.bottom << "]\n";
        }
        return out.str();
    }
    const CLocMgrTimeSign::TTimeSignData* ItemOf(int nStave)
    {
        for (int i = 0; i < Mgr().GetCount(); ++i)
            if (Mgr().TimeItem(i).key == nStave)
                return &Mgr().TimeItem(i);
        return nullptr;
    }

    bvtest::ScopedGuiApp app;
    omrkit::Harness h;
    std::unique_ptr<bv::CComponentFinder> finder;
};

// Items of the "times" page: one stave per system for 2/4, 3/4, 4/4, 6/8,
// 9/8, 12/8, common time, cut time, 4/4 after two sharps and a barline
// alone, then a system of three staves reading 3/4, 3/4 and 8/4.
TEST(TimeSignaturePass, DrawnNumbersAndSymbols)
{
    TimePage t("times");
    ASSERT_TRUE(t.h.Ok()) << t.h.Error();
    bv::RecognizeTimeSignatures(t.h.Rec(), t.h.Result());
    struct Case
    {
        int stave, numerator, denominator, parts;
    } cases[] = {{0, 2, 4, 1}, {1, 3, 4, 1}, {2, 4, 4, 1}, {3, 6, 8, 1}, {4, 9, 8, 1},
                 {6, 0, 4, 1}, {7, 0, 2, 1}, {8, 4, 4, 1}, {10, 3, 4, 2}};
    for (const Case& c : cases) {
        const auto* pItem = t.ItemOf(c.stave);
        ASSERT_NE(pItem, nullptr) << c.stave << "\n" << t.Items();
        EXPECT_EQ(pItem->numerator, c.numerator) << c.stave;
        EXPECT_EQ(pItem->denominator, c.denominator) << c.stave;
        EXPECT_EQ(int(pItem->parts.size()), c.parts) << c.stave;
        for (const auto& part : pItem->parts)
            EXPECT_EQ(part.fromStaveStart, 1);
    }
    // Nothing on the stave of a barline alone, and 8/4 has no symbol code:
    // the lower stave of the last system adds no part and no item.
    EXPECT_EQ(t.ItemOf(9), nullptr);
    EXPECT_EQ(t.ItemOf(11), nullptr);
    EXPECT_EQ(t.ItemOf(12), nullptr);
    // The two parts of the system's 3/4 lie on staves 10 and 11.
    const auto* pSystem = t.ItemOf(10);
    const CRect upper = pSystem->parts[0].rect;
    const CRect lower = pSystem->parts[1].rect;
    EXPECT_LT(upper.bottom, lower.top);
    EXPECT_EQ(pSystem->rect, CRect(std::min(upper.left, lower.left), upper.top, std::max(upper.right, lower.right), lower.bottom));

    // Emitted, each item widens the leading room of its system's first bar;
    // the systems without an item keep none.
    t.Mgr().EmitAll(t.h.Result(), 0);
    std::istringstream text(t.h.ScoreText());
    std::string line;
    std::vector<int> leads;
    bool bFirstMeasure = false;
    while (std::getline(text, line)) {
        if (line.rfind(" bar ", 0) == 0)
            bFirstMeasure = true;
        else if (bFirstMeasure && line.find("measure 0") != std::string::npos) {
            leads.push_back(std::stoi(line.substr(line.find(" lead ") + 6)));
            bFirstMeasure = false;
        }
    }
    ASSERT_EQ(leads.size(), 11u) << t.h.ScoreText();
    for (int k = 0; k < 11; ++k)
        EXPECT_EQ(leads[std::size_t(k)] != 0, k != 5 && k != 9) << "system " << k;
}

TEST(TimeSignaturePass, NumbersWithoutSymbolCodeAreDropped)
{
    // Every 8 read as 3: 6 over 3 and 9 over 3 have no symbol code.
    std::map<int, int> labels;
    for (int n : {2, 3, 4, 5, 6, 7, 9, 12})
        labels[171 + n] = 171 + n;
    labels[179] = 174;
    TimePage t("times", labels);
    ASSERT_TRUE(t.h.Ok()) << t.h.Error();
    bv::RecognizeTimeSignatures(t.h.Rec(), t.h.Result());
    EXPECT_EQ(t.ItemOf(3), nullptr) << t.Items();
    EXPECT_EQ(t.ItemOf(4), nullptr) << t.Items();
    ASSERT_NE(t.ItemOf(1), nullptr);
}

TEST(TimeSignaturePass, StaveStartItemsAgainstTheScan)
{
    TimePage t("times");
    ASSERT_TRUE(t.h.Ok()) << t.h.Error();
    // The per-system analysis read 4/4 where 3/4 is drawn, and 2/4 where
    // 2/4 is drawn.
    const CRect threeFour(255, 349, 291, 439);
    const CRect twoFour(256, 149, 291, 239);
    t.Mgr().AddTimeSignature(true, 1, threeFour, 4, 4);
    t.Mgr().AddTimeSignature(true, 0, twoFour, 2, 4);
    bv::RecognizeTimeSignatures(t.h.Rec(), t.h.Result());
    const auto* pThree = t.ItemOf(1);
    ASSERT_NE(pThree, nullptr);
    EXPECT_EQ(pThree->numerator, 3) << "the scan's item wins";
    EXPECT_EQ(pThree->parts.size(), 1u);
    EXPECT_EQ(pThree->parts[0].fromStaveStart, 1);
    // Equal values merge into the first item without its covered part.
    const auto* pTwo = t.ItemOf(0);
    ASSERT_NE(pTwo, nullptr);
    EXPECT_EQ(pTwo->numerator, 2);
    ASSERT_EQ(pTwo->parts.size(), 1u);
    EXPECT_EQ(pTwo->parts[0].fromStaveStart, 0);
    int nOnStaveZero = 0;
    for (int i = 0; i < t.Mgr().GetCount(); ++i)
        nOnStaveZero += t.Mgr().TimeItem(i).key == 0;
    EXPECT_EQ(nOnStaveZero, 1);
}

TEST(TimeSignaturePass, CompareByPartsAndSource)
{
    TimePage t("times");
    ASSERT_TRUE(t.h.Ok()) << t.h.Error();
    auto item = [](int key, int num, std::vector<int> sources, int top) {
        CLocMgrTimeSign::TTimeSignData d;
        d.key = key;
        d.numerator = num;
        d.denominator = 4;
        for (int s : sources) {
            d.parts.push_back({CRect(100, top, 130, top + 60), std::uint8_t(s)});
            top += 200;
        }
        d.rect = CRect(100, d.parts.front().rect.top, 130, d.parts.back().rect.bottom);
        return d;
    };
    struct Case
    {
        std::vector<int> a, b;
        int expected;
    } cases[] = {
        {{1}, {0, 0}, 1},  // all from the scan beats the stave start
        {{0, 0}, {1}, -1},
        {{0}, {0, 0}, -1}, // otherwise more parts win
        {{1, 1}, {1}, 1},
        {{1}, {1}, 1},     // a tie keeps the first
    };
    for (const Case& c : cases) {
        auto a = item(10, 3, c.a, 2100);
        const auto b = item(10, 4, c.b, 2100);
        EXPECT_EQ(bv::CompareTimeSignatures(t.h.Rec(), t.h.Result(), a, b), c.expected);
    }
    // Different systems or no horizontal overlap: both stay.
    auto a = item(0, 3, {1}, 150);
    auto b = item(1, 4, {1}, 350);
    EXPECT_EQ(bv::CompareTimeSignatures(t.h.Rec(), t.h.Result(), a, b), 0);
    auto c = item(10, 3, {1}, 2100);
    auto d = item(11, 4, {1}, 2300);
    d.rect.left += 100;
    d.rect.right += 100;
    EXPECT_EQ(bv::CompareTimeSignatures(t.h.Rec(), t.h.Result(), c, d), 0);
}

TEST(TimeSignaturePass, CourtesySignatureAtTheLineEnd)
{
    TimePage t("times");
    ASSERT_TRUE(t.h.Ok()) << t.h.Error();
    const int nRight = t.h.Rec().Staves()->records[10].w[bv::kSwRight];
    const int nTop = t.h.LineRows(10).front();
    const int nTop11 = t.h.LineRows(11).front();
    // In the end square of stave 10, right-most of its system.
    t.Mgr().AddTimeSignature(true, 10, CRect(nRight - 40, nTop, nRight - 5, nTop + 88), 3, 4);
    EXPECT_TRUE(t.Mgr().IsCourtesySignature(0, t.h.Result()));
    // A further item right of it in the same system takes the test over.
    t.Mgr().AddTimeSignature(true, 11, CRect(nRight - 38, nTop11, nRight - 2, nTop11 + 88), 2, 4);
    EXPECT_FALSE(t.Mgr().IsCourtesySignature(0, t.h.Result()));
    EXPECT_TRUE(t.Mgr().IsCourtesySignature(1, t.h.Result()));
    // Left of the square: written.
    t.Mgr().AddTimeSignature(true, 0, CRect(500, 150, 540, 240), 3, 4);
    EXPECT_FALSE(t.Mgr().IsCourtesySignature(2, t.h.Result()));
}

TEST(TimeSignaturePass, StemsAgainstDigitsAndRemoval)
{
    TimePage t("times");
    ASSERT_TRUE(t.h.Ok()) << t.h.Error();
    bv::CLocStave& stave = t.h.Stave(1);
    const std::vector<int> rows = t.h.LineRows(1);
    const int sp = 22;
    int m = 0;
    CRect r;
    for (m = 250; m < 330 && r.right <= r.left; m += 3)
        r = bv::FindTimeSignatureDigits(t.h.Rec(), stave, m);
    ASSERT_GT(r.right, r.left);
    m -= 3;
    struct Case
    {
        int top;
        bool rejects;
    } cases[] = {{rows.front() - 2 * sp - 2, true}, {rows.front() - 3, false}};
    for (const Case& c : cases) {
        stave.m_nStems = 1;
        stave.m_stems[0].m_stemRect = CRect(r.left + 6, c.top, r.left + 9, rows.back());
        const CRect found = bv::FindTimeSignatureDigits(t.h.Rec(), stave, m);
        EXPECT_EQ(found.right <= found.left, c.rejects) << c.top;
    }
    // A stem inside the item is removed, one beside it stays.
    bv::RecognizeTimeSignatures(t.h.Rec(), t.h.Result());
    stave.m_nStems = 2;
    stave.m_stems[0].m_stemRect = CRect(800, rows.front(), 803, rows.back());
    stave.m_stems[1].m_stemRect = CRect(r.left + 6, rows.front(), r.left + 9, rows.back());
    t.Mgr().RemoveStemsInTimeSignatures(t.h.Rec());
    ASSERT_EQ(stave.m_nStems, 1);
    EXPECT_EQ(stave.m_stems[0].m_stemRect.left, 800);
}

// Two systems of two staves: 3/4 at the start and a courtesy 2/4 at the
// end of the first; 2/4, common and cut time on the second.
TEST(TimeSignaturePass, SystemsWithCourtesySignature)
{
    TimePage t("timesigs-systems");
    ASSERT_TRUE(t.h.Ok()) << t.h.Error();
    bv::RecognizeTimeSignatures(t.h.Rec(), t.h.Result());
    struct Expected
    {
        int stave, numerator, denominator;
        bool courtesy;
    } expected[] = {{0, 3, 4, false}, {0, 2, 4, true}, {2, 2, 4, false}, {2, 0, 4, false}, {2, 0, 2, false}};
    ASSERT_EQ(t.Mgr().GetCount(), 5) << t.Items();
    for (const Expected& e : expected) {
        int nFound = -1;
        for (int i = 0; i < t.Mgr().GetCount(); ++i) {
            const auto& item = t.Mgr().TimeItem(i);
            if (item.key == e.stave && item.numerator == e.numerator && item.denominator == e.denominator)
                nFound = i;
        }
        ASSERT_GE(nFound, 0) << e.stave << " " << e.numerator << "/" << e.denominator << "\n" << t.Items();
        EXPECT_EQ(t.Mgr().TimeItem(nFound).parts.size(), 2u) << "one part per stave";
        EXPECT_EQ(t.Mgr().IsCourtesySignature(nFound, t.h.Result()), e.courtesy) << e.numerator << "/" << e.denominator;
    }
}

// The memo of the scan's space probes answers as the probes do, whichever
// is asked first (narrow or wide, a column or its neighbours), on a
// straight and on a turned, speckled page whose line rows change along the
// staves; columns and positions outside it are probed too.
TEST(TimeSignaturePass, SpaceProbeMemoAnswersAsTheProbes)
{
    bvtest::ScopedGuiApp app;
    omrkit::Variant turned = omrkit::CleanVariant();
    turned.name = "turned";
    turned.rotation = 0.7;
    turned.noise = 0.002;
    for (const omrkit::Variant& variant : {omrkit::CleanVariant(), turned}) {
        SCOPED_TRACE(variant.name);
        omrkit::HarnessOptions options;
        options.exactStaves = false;
        omrkit::Harness h(Page("times"), variant, options);
        ASSERT_TRUE(h.Ok()) << h.Error();
        ASSERT_GT(h.Rec().StaveCount(), 0);
        int nInked = 0, nDiffer = 0;
        for (int s = 0; s < h.Rec().StaveCount(); ++s) {
            const bv::CLocStave& stave = h.Rec().GetStave(s);
            ASSERT_NE(stave.Record(), nullptr);
            const int left = stave.Record()->w[bv::kSwLeft], right = stave.Record()->w[bv::kSwRight];
            for (const bool bWideFirst : {false, true}) {
                bv::SpaceProbeMemo memo(h.Rec(), stave, left, right);
                for (int x = left - 3; x < right + 3; x += 1 + (x % 3)) {
                    for (int p = -2; p <= 2 * bv::kMaxSampleLines + 1; ++p) {
                        const bool narrow = bv::SpaceInkProbe(h.Rec(), stave, x, p, false);
                        const bool wide = bv::SpaceInkProbe(h.Rec(), stave, x, p, true);
                        nInked += narrow;
                        nDiffer += narrow != wide;
                        for (int ask = 0; ask < 2; ++ask) {
                            const bool bWide = (ask == 0) == bWideFirst;
                            ASSERT_EQ(memo.Inked(x, p, bWide), bWide ? wide : narrow)
                                << "stave " << s << " column " << x << " position " << p << (bWide ? " wide" : "");
                        }
                    }
                }
            }
        }
        // The page gives both answers, and narrow and wide ones apart.
        EXPECT_GT(nInked, 0);
        EXPECT_GT(nDiffer, 0);
    }
}

// The compiled-in numbers and semicircle nets, nothing scripted, read the
// drawn signatures of the "times" page as drawn.
TEST(TimeSignaturePass, CompiledNetsReadTheDrawnPage)
{
    bvtest::ScopedGuiApp app;
    omrkit::HarnessOptions options;
    options.loadNets = true;
    omrkit::Harness h(Page("times"), omrkit::CleanVariant(), options);
    ASSERT_TRUE(h.Ok()) << h.Error();
    bv::CComponentFinder finder(*h.Nets().PageImage());
    h.Rec().m_pComponentFinder = &finder;
    bv::RecognizeTimeSignatures(h.Rec(), h.Result());
    h.Rec().m_pComponentFinder = nullptr;
    const int expected[][3] = {{0, 2, 4}, {1, 3, 4}, {2, 4, 4}, {3, 6, 8}, {4, 9, 8},
                               {6, 0, 4}, {7, 0, 2}, {8, 4, 4}, {10, 3, 4}};
    const CLocMgrTimeSign& mgr = *h.Rec().m_pTimeSigns;
    for (const auto& e : expected) {
        bool bFound = false;
        for (int i = 0; i < mgr.GetCount(); ++i) {
            const auto& t = mgr.TimeItem(i);
            bFound = bFound || (t.key == e[0] && t.numerator == e[1] && t.denominator == e[2]);
        }
        EXPECT_TRUE(bFound) << "stave " << e[0] << ": " << e[1] << "/" << e[2];
    }
}

} // namespace timesigtest
