// The global key-signature recognisers on drawn staves (net answers
// scripted from the drawing), the manager's merge and natural rules, the
// stem clean-ups and the emission.
#include "Harness.h"

#include "Recognition/KeySignatureRecognizers.h"
#include "Recognition/PageRecognizer.h"
#include "Recognition/RecogPageResult.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace keysigpass {

using noveral::NetId;

// Draws a named page, scripts the symbol net to answer from the drawn sharps, flats and naturals,
// and fills each stave's stroke list from the ink. The name must be one of the standard pages,
// because the result of FindPage is dereferenced at once. A harness that failed is returned
// without answers or strokes, so callers assert Ok() before they use it.
std::unique_ptr<omrkit::Harness> KeyPage(const std::string& name)
{
    static const std::vector<omrkit::PageSpec> pages = omrkit::StandardPages();
    auto h = std::make_unique<omrkit::Harness>(*omrkit::FindPage(pages, name));
    if (h->Ok()) {
        h->AnswerNets(omrkit::AnswersForSymbols(h->Drawn().truth, NetId::MusicalSymbolsNet,
                                                {{128, bv::kNetLabelSharp}, {32, bv::kNetLabelFlat},
                                                 {8, bv::kNetLabelNatural}}));
        // The stave's marks: the vertical strokes of the drawn symbols
        // (columns of ink over 60% of the symbol's height), right to left.
        std::vector<std::pair<int, bv::RectXYWH>> strokes;
        for (const auto& s : omrkit::TruthSymbols(h->Drawn().truth)) {
            const bv::RectXYWH box(s.box);
            int first = -1;
            // The loop runs one column past the box on purpose. That column counts as blank
            // without being measured, which closes a stroke that reaches the right edge; otherwise
            // such a stroke would be lost.
            for (int x = box.left; x <= box.left + box.width; ++x) {
                // Whole-number form of the 60% test: in a box 50 rows high a column counts as
                // stroke from 30 black rows on.
                const bool ink = x < box.left + box.width &&
                                 h->Rec().m_runPage.ColumnProfileInRect(bv::RectXYWH(x, box.top, 1, box.height),
                                                                        nullptr) * 10 >= box.height * 6;
                if (ink && first < 0)
                    first = x;
                if (!ink && first >= 0) {
                    // x is the first column after the stroke, so x - first is its width: ink in
                    // columns 10 to 12 closes at x = 13 with width 3.
                    strokes.emplace_back(s.stave, bv::RectXYWH(first, box.top, x - first, box.height));
                    first = -1;
                }
            }
        }
        // The strokes of the whole page are sorted together. Appending them in this order leaves
        // each stave's own list running right to left, so its last entry is the leftmost stroke.
        // The flat-on-a-line test below depends on that.
        std::sort(strokes.begin(), strokes.end(),
                  [](const auto& a, const auto& b) { return a.second.left > b.second.left; });
        for (const auto& [k, r] : strokes) {
            bv::CLocStave& stave = h->Stave(k);
            stave.m_strokes[stave.m_nStrokes++] = r;
        }
    }
    return h;
}

// The drawn symbols of stave k, left to right.
std::vector<omrkit::TruthSymbol> SymbolsOf(const omrkit::Harness& h, int k)
{
    // The order of the truth list is not relied on. Sorting by left edge lets the caller compare
    // the i-th drawn symbol with the i-th rectangle of a candidate.
    std::vector<omrkit::TruthSymbol> out;
    for (const auto& s : omrkit::TruthSymbols(h.Drawn().truth)) {
        if (s.stave == k)
            out.push_back(s);
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.box.left < b.box.left; });
    return out;
}

// The staff position of a stroke-pair candidate's rectangle (it runs from
// y(p - 3) to y(p + 3)).
int PositionOf(omrkit::Harness& h, int k, const bv::RectXYWH& r)
{
    // The rectangle reaches equally far above and below its position, so its middle row is the row
    // of p itself. The stave lines are taken at the rectangle's middle column, which keeps the
    // answer right where the lines are not level.
    bv::KeyStaveView view(h.Rec(), h.Stave(k));
    bv::LinesAtX lines;
    view.LinesAt(r.left + r.width / 2, lines);
    return bv::StavePositionAtY(lines.w, r.top + r.height / 2);
}

// Names the recogniser together with its clef setting, so that the case table can stay plain data.
// Make turns a value into an object.
enum class Which
{
    TrebleSharps,
    TrebleFlats,
    BassSharps,
    BassFlats,
    SopranoFlats,
    AltoFlats,
    CClefSharps,
    Naturals,
};

// The three flat cases that share FlatSignatureRecognizer differ in the number passed along: 1 for
// bass, 5 for soprano and 3 for alto. The switch covers every enumerator, so the null return is
// reached only by a value outside the enum.
std::unique_ptr<bv::KeySignatureRecognizer> Make(Which which, bv::CPageRecognizer& rec)
{
    switch (which) {
    case Which::TrebleSharps: return std::make_unique<bv::TrebleSharpSignatureRecognizer>(rec);
    case Which::TrebleFlats: return std::make_unique<bv::TrebleFlatSignatureRecognizer>(rec);
    case Which::BassSharps: return std::make_unique<bv::BassSharpSignatureRecognizer>(rec);
    case Which::BassFlats: return std::make_unique<bv::FlatSignatureRecognizer>(rec, 1);
    case Which::SopranoFlats: return std::make_unique<bv::FlatSignatureRecognizer>(rec, 5);
    case Which::AltoFlats: return std::make_unique<bv::FlatSignatureRecognizer>(rec, 3);
    case Which::CClefSharps: return std::make_unique<bv::CClefSharpSignatureRecognizer>(rec);
    case Which::Naturals: return std::make_unique<bv::NaturalSignatureRecognizer>(rec);
    }
    return nullptr;
}

// The candidates one recogniser writes for one stave.
std::vector<bv::KeySignatureCandidate> RunOne(omrkit::Harness& h, Which which, int k)
{
    // The recogniser writes into a caller-owned array and returns how many entries it filled. Only
    // those first n are copied out; the rest of the array says nothing about the stave.
    auto candidates = std::make_unique<bv::KeySignatureCandidate[]>(bv::kKeySigGroupCandidates);
    auto recognizer = Make(which, h.Rec());
    const int n = recognizer->RecognizeStave(h.Stave(k), candidates.get(), 0);
    return std::vector<bv::KeySignatureCandidate>(candidates.get(), candidates.get() + n);
}

class KeySigRecognizers : public ::testing::Test
{
protected:
    // As a member of the fixture, the application object exists before a test body draws its page
    // and outlives the harness that is local to the body.
    bvtest::ScopedGuiApp app;
};

// Each case runs one recogniser on one stave and takes its longest candidate. That candidate must
// have the drawn number of accidentals, each rectangle must share ink area with the symbol drawn
// at the same place in the row, and for sharps and naturals the staff position must match too.
TEST_F(KeySigRecognizers, DrawnKeysGiveOneCandidateOverTheirAccidentals)
{
    struct Case
    {
        const char* page;
        int stave;
        Which which;
        int kind;
        int count;
        // Positions count half spaces downwards from the top line, which is 0. The treble sharps
        // F, C, G, D are therefore 0, 3, -1, 2, with G just above the stave. An empty list skips
        // the position check, as the flat cases do.
        std::vector<int> positions; // checked for stroke-pair kinds
    };
    const Case cases[] = {
        {"keys-treble", 4, Which::TrebleSharps, bv::kKeyAccSharps, 4, {0, 3, -1, 2}},
        {"keys-treble", 7, Which::TrebleSharps, bv::kKeyAccSharps, 7, {0, 3, -1, 2, 5, 1, 4}},
        {"keys-treble", 11, Which::TrebleFlats, bv::kKeyAccFlats, 4, {}},
        {"keys-bass", 10, Which::BassFlats, bv::kKeyAccFlats, 3, {}},
        {"keys-bass", 7, Which::BassSharps, bv::kKeyAccSharps, 7, {2, 5, 1, 4, 7, 3, 6}},
        {"keys-alto", 3, Which::CClefSharps, bv::kKeyAccSharps, 3, {1, 4, 0}},
        {"keys-tenor", 4, Which::CClefSharps, bv::kKeyAccSharps, 4, {6, 2, 5, 1}},
        {"keys-alto", 12, Which::AltoFlats, bv::kKeyAccFlats, 5, {}},
        {"keysigs", 0, Which::CClefSharps, bv::kKeyAccSharps, 4, {5, 1, 4, 0}},
        {"keysigs", 1, Which::SopranoFlats, bv::kKeyAccFlats, 4, {}},
        {"keysigs", 2, Which::Naturals, bv::kKeyAccNaturals, 3, {0, 3, -1}},
        {"keysigs", 3, Which::Naturals, bv::kKeyAccNaturals, 4, {6, 3, 7, 4}},
        {"keysigs", 4, Which::Naturals, bv::kKeyAccNaturals, 3, {1, 4, 0}},
    };
    std::string page;
    std::unique_ptr<omrkit::Harness> h;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " stave " + std::to_string(c.stave));
        // The harness is kept while neighbouring cases name the same page, since drawing one is
        // the costly part. Cases of one page are best kept together: "keys-alto" appears in two
        // places and is drawn twice.
        if (page != c.page) {
            h = KeyPage(c.page);
            page = c.page;
        }
        ASSERT_TRUE(h->Ok()) << h->Error();
        std::vector<bv::KeySignatureCandidate> found = RunOne(*h, c.which, c.stave);
        // Shorter runs inside the key (C-clef scans of several clefs) may
        // come too; the longest is the key.
        ASSERT_FALSE(found.empty());
        const auto best = std::max_element(found.begin(), found.end(),
                                           [](const auto& a, const auto& b) { return a.count < b.count; });
        EXPECT_EQ(best->stave, c.stave);
        EXPECT_EQ(best->kind, c.kind);
        // This must stop the case on a mismatch, because the loop below uses c.count to index both
        // the candidate's rectangles and the drawn symbols.
        ASSERT_EQ(best->count, c.count);
        const auto drawn = SymbolsOf(*h, c.stave);
        for (int i = 0; i < c.count; ++i) {
            const bv::RectXYWH& r = best->rects[i];
            // Any shared area is enough here. The exact height is judged by the position check
            // that follows, where the case gives positions.
            EXPECT_GT(bv::IntersectionArea(r, bv::RectXYWH(drawn[i].box)), 0) << "accidental " << i;
            if (!c.positions.empty())
                EXPECT_EQ(PositionOf(*h, c.stave, r), c.positions[i]) << "accidental " << i;
        }
    }
}

TEST_F(KeySigRecognizers, MarksThatAreNoKeyGiveNoCandidateOrAShorterOne)
{
    auto h = KeyPage("keysigs-odd");
    ASSERT_TRUE(h->Ok()) << h->Error();
    // Second sharp 0.7 spaces (closer than (3 sp + 2) / 4) and 2.2 spaces
    // (farther than (3 sp + 1) / 2) right of the first.
    EXPECT_TRUE(RunOne(*h, Which::TrebleSharps, 0).empty());
    // As an example, with 22 pixels to a space the limits are 17 and about 33 pixels, while the
    // two drawn distances are about 15 and 48. One pair falls below the range and the other above
    // it.
    EXPECT_TRUE(RunOne(*h, Which::TrebleSharps, 1).empty());
    // A fifth sharp beyond 1.5 times the mean spacing ends the key at four.
    const auto four = RunOne(*h, Which::TrebleSharps, 2);
    // The size is asserted first because the next line reads element 0, and exactly one candidate
    // also shows that the fifth sharp did not start a key of its own.
    ASSERT_EQ(four.size(), 1u);
    EXPECT_EQ(four[0].count, 4);
}

// The same recogniser object is switched between two clef kinds. Kind 3 finds a first pair on
// stave 3, which proves that the page and the search start are good. Kind 4 then finds none on
// staves 1 to 7, stave 3 included, so the refusal comes from the kind and not from the drawing.
TEST_F(KeySigRecognizers, CClefKindWithoutPositionsNeverFindsAPair)
{
    auto h = KeyPage("keys-alto");
    ASSERT_TRUE(h->Ok()) << h->Error();
    bv::CClefSharpSignatureRecognizer r(h->Rec());
    bv::KeyStaveView view(h->Rec(), h->Stave(3));
    bv::KeySignatureCandidate c;
    r.SetClefKind(3);
    EXPECT_TRUE(r.FindFirstAccidentals(view, view.Left() + 10, c));
    for (int k = 1; k < 8; ++k) {
        r.SetClefKind(4);
        bv::KeyStaveView other(h->Rec(), h->Stave(k));
        EXPECT_FALSE(r.FindFirstAccidentals(other, other.Left() + 10, c)) << "stave " << k;
    }
}

// The left bar is 40 rows high and the right one varies at equal width, so the heights compare the
// ink directly. A right bar of 30 rows, exactly three quarters, is still kept; 29 is the first one
// refused.
TEST_F(KeySigRecognizers, StrokeBalanceRefusesAStrokeAQuarterLighter)
{
    // Two bars 3 px wide above the stave, the right one shorter.
    struct Case
    {
        double right;
        bool kept;
    };
    for (const Case c : {Case{40, true}, Case{30, true}, Case{29, false}, Case{20, false}}) {
        omrkit::PageSpec page;
        page.name = "balance";
        page.height = 700;
        omrkit::SystemSpec s;
        s.top = 300;
        s.ink.push_back(omrkit::InkSpec{0, 600, -150, 3, 40, false});
        s.ink.push_back(omrkit::InkSpec{0, 620, -150, 3, c.right, false});
        page.systems.push_back(s);
        omrkit::Harness h(page);
        ASSERT_TRUE(h.Ok()) << h.Error();
        bv::KeyStaveView view(h.Rec(), h.Stave(0));
        // The bars start 150 rows above the stave and the window 160 above it. With 60 rows the
        // window holds the 40-row bar completely, with about ten blank rows at either end, so the
        // stave lines add no ink to the comparison.
        const int top = h.LineRows(0)[0] - 160;
        EXPECT_EQ(bv::SharpSignatureRecognizer::CheckStrokeBalance(view, bv::RectXYWH(600, top, 2, 60),
                                                                   bv::RectXYWH(620, top, 2, 60)),
                  c.kept)
            << c.right;
    }
}

// One drawn flat is tested against two assumed positions. The stroke rectangle stays the same and
// only the assumed line moves, so the different answers come from where the ink lies around that
// line.
TEST_F(KeySigRecognizers, FlatOnALineNeedsInkAboveTheLineRightOfItsStroke)
{
    auto h = KeyPage("keys-treble");
    ASSERT_TRUE(h->Ok()) << h->Error();
    bv::CLocStave& stave = h->Stave(10);
    bv::KeyStaveView view(h->Rec(), stave);
    // The first flat (on the line of position 4): its stroke is the
    // leftmost sign rectangle.
    const int first = stave.m_nStrokes - 1;
    const bv::RectXYWH r = stave.m_strokes[first];
    bv::LinesAtX lines;
    view.LinesAt(r.left, lines);
    // The box starts four positions, or two spaces, above the assumed line and is one space and a
    // pixel wide. For position 4 it starts at the top line; for position 2 it starts one space
    // above the stave.
    auto box = [&](int p) { return bv::RectXYWH(r.left, bv::KeyStaveView::Y(lines, p - 4), view.Spacing() + 1, 40); };
    EXPECT_TRUE(bv::CheckFlatOnLine(view, 4, box(4), r));
    EXPECT_FALSE(bv::CheckFlatOnLine(view, 2, box(2), r));
    bv::TrebleFlatSignatureRecognizer t(h->Rec());
    // A rectangle of zero width is how ClassifyFlat says that there is no flat.
    EXPECT_EQ(t.ClassifyFlat(view, 2, first, false).width, 0) << "read on the line of position 2 it is no flat";
    EXPECT_GT(t.ClassifyFlat(view, 4, first, true).width, 0);
}

} // namespace keysigpass
