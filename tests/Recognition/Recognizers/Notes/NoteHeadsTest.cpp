// Note heads beside stems: the kit's engraved heads (solid and hollow, in
// spaces, on lines and on ledger lines) found beside their stems, the
// solid shortcut, the width gate and the net's confirmation.
#include "StavePage.h"

#include "Harness.h"
#include "Kit.h"

#include "Recognition/Recognizers/Notes/NoteHeads.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <cmath>

#include <sstream>

namespace h101heads {

using namespace bv;

// A kit head with its stem and the head-sized box left of the stem.
struct KitHead
{
    CRect head;
    CRect stem;
    CRect box;
    int position = 0; // code: 136 - half spaces from the top line
    bool solid = false;
};

// The kit's heads with a stem below their left edge; the box right of
// the stem.
std::vector<KitHead> HeadsOf(const omrkit::Harness& h, int nHeadWidth, int nSpace)
{
    std::vector<KitHead> out;
    const auto ink = omrkit::TruthInkOf(h.Drawn().truth);
    const auto rows = h.LineRows(0);
    for (const auto& sym : omrkit::TruthSymbols(h.Drawn().truth)) {
        if (sym.code != 169 && sym.code != 170)
            continue;
        KitHead k;
        k.head = sym.box;
        k.solid = sym.code == 170;
        for (const auto& i : ink)
            if (!i.ellipse && i.box.Width() < nSpace / 2 && std::abs(i.box.left - sym.box.left) <= 3 &&
                i.box.bottom > sym.box.bottom)
                k.stem = i.box;
        if (k.stem.IsRectEmpty())
            continue; // the dotted head
        const int cy = (sym.box.top + sym.box.bottom) / 2;
        k.box = CRect(k.stem.right, cy - nSpace / 2, k.stem.right + nHeadWidth, cy + nSpace / 2);
        const int half = int(std::lround((cy - rows[0]) * 2.0 / nSpace));
        k.position = 136 - half;
        out.push_back(k);
    }
    return out;
}

std::string Describe(const KitHead& k, const NoteRecord& n)
{
    std::ostringstream s;
    s << "head " << k.head.left << "," << k.head.top << ".." << k.head.right << "," << k.head.bottom << " stem "
      << k.stem.left << "," << k.stem.top << ".." << k.stem.right << " box " << k.box.left << ".." << k.box.right
      << " pos " << k.position << (k.solid ? " solid" : " hollow")
      << " -> found " << n.found << " solid " << n.solid << " score " << n.score << " hollowLike " << n.testMark
      << " box " << n.headRect.left << ".." << n.headRect.right;
    return s.str();
}

// (dpi, noise share)
class KitHeads : public ::testing::TestWithParam<std::pair<int, double>>
{
};

TEST_P(KitHeads, SolidAndHollowHeadsAreToldApartOnLinesSpacesAndLedgers)
{
    bvtest::ScopedGuiApp app;
    const int dpi = GetParam().first;
    omrkit::Variant variant = omrkit::CleanVariant(dpi);
    variant.noise = GetParam().second;
    variant.seed = 7;
    omrkit::Harness h(*omrkit::FindPage(omrkit::StandardPages(), "heads"), variant);
    ASSERT_TRUE(h.Ok()) << h.Error();
    CStaveParams& params = h.Params(0);
    const int space = params.m_pStave->w[kSwSpacing];
    const auto heads = HeadsOf(h, params.m_nHeadWidthA, space);
    ASSERT_EQ(heads.size(), 12u);
    // On noisy pages a speck inside a head may cost it a rule: every head
    // found must have its kind, and at most two may be missed.
    const bool noisy = GetParam().second > 0;
    int missed = 0;
    for (const KitHead& k : heads) {
        // At 150 dpi a hollow head on a line is 10 rows high and its hole
        // bottom holds too few steps for the hole rules: not asked there.
        if (dpi == 150 && !k.solid && (k.position & 1) == 0)
            continue;
        NoteRecord note(&h.Rec());
        const int found = FindHeadBesideStem(note, 0, k.position, k.box, params);
        EXPECT_EQ(note.headLeft, 0);
        EXPECT_EQ(note.position, k.position);
        if (!found) {
            ++missed;
            if (!noisy)
                ADD_FAILURE() << "missed: " << Describe(k, note);
            continue;
        }
        EXPECT_EQ(note.solid, k.solid ? 1 : 0) << Describe(k, note);
        EXPECT_LE(std::abs(note.headRect.right - k.head.right), space / 3) << Describe(k, note);
        if (!k.solid) {
            EXPECT_EQ(note.testMark, 1) << Describe(k, note);
        }
    }
    EXPECT_LE(missed, 2);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, KitHeads,
                         ::testing::Values(std::make_pair(150, 0.0), std::make_pair(300, 0.0), std::make_pair(600, 0.0),
                                           std::make_pair(150, 0.004), std::make_pair(300, 0.004)));

TEST(KitHeadNet, HollowCandidatesFollowTheNet)
{
    bvtest::ScopedGuiApp app;
    omrkit::Harness h(*omrkit::FindPage(omrkit::StandardPages(), "heads"));
    ASSERT_TRUE(h.Ok()) << h.Error();
    CStaveParams& params = h.Params(0);
    const int space = params.m_pStave->w[kSwSpacing];
    const auto heads = HeadsOf(h, params.m_nHeadWidthA, space);
    // label -> expected (found, solid) of a hollow head asked with the check.
    const struct
    {
        int label;
        bool check;
        int found;
        int solid;
    } cases[] = {{169, true, 1, 0}, {170, true, 1, 1}, {171, true, 0, 0}, {171, false, 1, 0}, {0, true, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        h.AnswerNets(omrkit::AnswersForSymbols(h.Drawn().truth, noveral::NetId::NoteheadsNet, {{169, c.label}}));
        for (const KitHead& k : heads) {
            if (k.solid)
                continue;
            NoteRecord note(&h.Rec());
            note.firstSearch = c.check ? 1 : 0;
            FindHeadBesideStem(note, 0, k.position, k.box, params);
            EXPECT_EQ(note.found, c.found) << Describe(k, note);
            EXPECT_EQ(note.solid, c.solid) << Describe(k, note);
        }
    }
}

TEST(HeadScores, SolidBoxScoresOneWithoutRulesAndWidthGate)
{
    bvtest::DrawnStaves page(800, 400, {100});
    page.Fill(300, 150, 30, 20); // a solid block, far wider than high rules allow
    page.Fill(500, 150, 4, 20);  // a sliver beside a stem
    page.Fill(504, 120, 3, 50);
    page.Finish();
    CStaveParams& params = page.rec.GetStave(0).Params();
    params.m_nHeadWidthA = 26;
    params.m_nHeadWidthB = 27;

    NoteRecord note(&page.rec);
    note.headRect = CRect(300, 150, 330, 170);
    std::vector<std::int16_t> counts(30, 20);
    double score = 0.0;
    EXPECT_EQ(FilledHeadScore(note, counts.data(), score, params), 1);
    EXPECT_EQ(score, 1.0);
    // Mostly white inside: no head, whatever the rules.
    std::vector<std::int16_t> sparse(30, 5);
    score = 0.0;
    EXPECT_EQ(FilledHeadScore(note, sparse.data(), score, params), 0);

    // The sliver's width (4) is at most half the box: nothing is tested.
    NoteRecord sliver(&page.rec);
    EXPECT_EQ(FindHeadBesideStem(sliver, 1, 131, CRect(478, 150, 504, 170), params), 0);
    EXPECT_EQ(sliver.testMark, 0);
    EXPECT_EQ(sliver.score, 0.0);
}

TEST(HeadWidths, DropAndHalfHeightEstimates)
{
    // A head of 10 columns beside the stem, then paper.
    std::vector<std::int16_t> c = {12, 14, 16, 16, 16, 16, 16, 14, 12, 10, 0, 0, 0, 0, 0, 0};
    const int n = int(c.size());
    EXPECT_EQ(HeadWidthByHalfHeight(c.data(), n, 10, 16, false), 10);
    std::vector<std::int16_t> r(c.rbegin(), c.rend());
    EXPECT_EQ(HeadWidthByHalfHeight(r.data(), n, 10, 16, true), 10);
    EXPECT_EQ(HeadWidthByDrop(c.data(), n, 10, false), HeadWidthByDrop(r.data(), n, 10, true));
    // Two heads side by side: the notch between them ends the first.
    std::vector<std::int16_t> two = {14, 16, 16, 16, 16, 16, 14, 12, 4, 12, 14, 16, 16, 16, 16, 14, 12, 0, 0, 0};
    EXPECT_EQ(HeadWidthByHalfHeight(two.data(), int(two.size()), 6, 16, false), 9);
    EXPECT_EQ(HeadWidthByDrop(nullptr, 0, 10, false), -1);
}

TEST(HeadNetWindow, SquareOfThreeHalvesSpacingCentredOnTheBox)
{
    const RectXYWH w = HeadNetWindow(RectXYWH(100, 200, 27, 21), 22);
    EXPECT_EQ(w.width, 66);
    EXPECT_EQ(w.height, 66);
    EXPECT_EQ(w.left, 100 + 13 - 33);
    EXPECT_EQ(w.top, 200 + 10 - 33);
}

} // namespace h101heads

namespace h101heads {

// The kit's heads with their stem up on the right: the box left of the stem.
TEST(KitHeadsLeftOfStem, SolidAndHollowAreToldApart)
{
    bvtest::ScopedGuiApp app;
    for (const int dpi : {300, 600}) {
        omrkit::Harness h(*omrkit::FindPage(omrkit::StandardPages(), "heads"), omrkit::CleanVariant(dpi));
        ASSERT_TRUE(h.Ok()) << h.Error();
        CStaveParams& params = h.Params(0);
        const int space = params.m_pStave->w[kSwSpacing];
        const auto ink = omrkit::TruthInkOf(h.Drawn().truth);
        const auto rows = h.LineRows(0);
        int n = 0;
        for (const auto& sym : omrkit::TruthSymbols(h.Drawn().truth)) {
            if (sym.code != 169 && sym.code != 170)
                continue;
            KitHead k;
            k.head = sym.box;
            k.solid = sym.code == 170;
            for (const auto& i : ink)
                if (!i.ellipse && i.box.Width() < space / 2 && std::abs(i.box.right - sym.box.right) <= space / 4 &&
                    i.box.top < sym.box.top)
                    k.stem = i.box;
            if (k.stem.IsRectEmpty())
                continue;
            const int cy = (sym.box.top + sym.box.bottom) / 2;
            k.box = CRect(k.stem.left - params.m_nHeadWidthA, cy - space / 2, k.stem.left, cy + space / 2);
            k.position = 136 - int(std::lround((cy - rows[0]) * 2.0 / space));
            ++n;
            NoteRecord note(&h.Rec());
            const int found = FindHeadBesideStem(note, 1, k.position, k.box, params);
            EXPECT_EQ(found, 1) << dpi << " " << Describe(k, note);
            EXPECT_EQ(note.solid, k.solid ? 1 : 0) << dpi << " " << Describe(k, note);
            EXPECT_EQ(note.headLeft, 1);
            if (found) {
                EXPECT_EQ(note.headRect.right, k.stem.left);
                EXPECT_LE(std::abs(note.headRect.left - k.head.left), space / 3) << dpi << " " << Describe(k, note);
            }
        }
        EXPECT_EQ(n, 4);
    }
}

} // namespace h101heads
