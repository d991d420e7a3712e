// The global key-signature recognisers on drawn staves (net answers
// scripted from the drawing), the manager's merge and natural rules, the
// stem clean-ups and the emission.
#include "Harness.h"

#include "Recognition/Recognizers/ClefsKeysTimes/KeySignaturePass.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace keysigpass {

using noveral::NetId;

// Builds the harness of a named page and prepares it for the recognisers: the net answers come
// from the drawing's truth, the strokes from the ink of the run page. A harness that is not Ok
// comes back without either, so callers check Ok() first. The name must be a standard page, since
// the result of FindPage is dereferenced at once.
std::unique_ptr<omrkit::Harness> KeyPage(const std::string& name)
{
    static const std::vector<omrkit::PageSpec> pages = omrkit::StandardPages();
    auto h = std::make_unique<omrkit::Harness>(*omrkit::FindPage(pages, name));
    if (h->Ok()) {
        // Maps the symbol family in the drawing's truth to the label the net is to answer: 128 is
        // a sharp, 32 a flat and 8 a natural. The emitted key chunks use 128 and 32 in the same
        // sense.
        h->AnswerNets(omrkit::AnswersForSymbols(h->Drawn().truth, NetId::MusicalSymbolsNet,
                                                {{128, bv::kNetLabelSharp}, {32, bv::kNetLabelFlat},
                                                 {8, bv::kNetLabelNatural}}));
        // The stave's marks: the vertical strokes of the drawn symbols
        // (columns of ink over 60% of the symbol's height), right to left.
        std::vector<std::pair<int, bv::RectXYWH>> strokes;
        for (const auto& s : omrkit::TruthSymbols(h->Drawn().truth)) {
            const bv::RectXYWH box(s.box);
            int first = -1;
            // The loop runs one column past the symbol, where ink is forced to false, so a stroke
            // that reaches the right edge is closed as well. Comparing ten times the count with
            // six times the height keeps the test in integers: in a symbol 50 rows high a column
            // with 30 black rows counts, one with 29 does not.
            for (int x = box.left; x <= box.left + box.width; ++x) {
                const bool ink = x < box.left + box.width &&
                                 h->Rec().m_runPage.ColumnProfileInRect(bv::RectXYWH(x, box.top, 1, box.height),
                                                                        nullptr) * 10 >= box.height * 6;
                if (ink && first < 0)
                    first = x;
                if (!ink && first >= 0) {
                    // The rectangle takes the full height of the symbol, not just the inked rows,
                    // and its width is the number of columns in the run: ink from column 40 to 42
                    // closes at 43 and gives a width of 3.
                    strokes.emplace_back(s.stave, bv::RectXYWH(first, box.top, x - first, box.height));
                    first = -1;
                }
            }
        }
        // The sort runs over the strokes of all staves together. Handing them out in that order
        // leaves each stave's own list right to left, so the leftmost stroke of a stave ends up at
        // m_nStrokes - 1.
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
    std::vector<omrkit::TruthSymbol> out;
    for (const auto& s : omrkit::TruthSymbols(h.Drawn().truth)) {
        if (s.stave == k)
            out.push_back(s);
    }
    // Sorted because the tests compare accidental i of a candidate with drawn symbol i, and the
    // truth's own order is not relied on.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.box.left < b.box.left; });
    return out;
}

// The staff position of a stroke-pair candidate's rectangle (it runs from
// y(p - 3) to y(p + 3)).
int PositionOf(omrkit::Harness& h, int k, const bv::RectXYWH& r)
{
    // The lines are taken at the middle column of the rectangle, so a stave that is not level is
    // still read where the stroke stands. The vertical centre of y(p - 3) to y(p + 3) is y(p),
    // which StavePositionAtY turns back into p.
    bv::KeyStaveView view(h.Rec(), h.Stave(k));
    bv::LinesAtX lines;
    view.LinesAt(r.left + r.width / 2, lines);
    return bv::StavePositionAtY(lines.w, r.top + r.height / 2);
}

// The recogniser a test wants, turned into an object by Make. Three of the flat entries share
// FlatSignatureRecognizer and differ in the number passed to it, while treble flats have a class
// of their own.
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
    // Reached for a value outside the enumerators; each named one returns from the switch.
    return nullptr;
}

// The candidates one recogniser writes for one stave.
std::vector<bv::KeySignatureCandidate> RunOne(omrkit::Harness& h, Which which, int k)
{
    // The recogniser writes into a caller-owned array, so it gets room for a whole group's worth
    // of candidates. Writing starts at index 0, which makes the returned number usable as the
    // length of the copy below.
    auto candidates = std::make_unique<bv::KeySignatureCandidate[]>(bv::kKeySigGroupCandidates);
    auto recognizer = Make(which, h.Rec());
    const int n = recognizer->RecognizeStave(h.Stave(k), candidates.get(), 0);
    return std::vector<bv::KeySignatureCandidate>(candidates.get(), candidates.get() + n);
}

// Keeps a GUI application alive for the whole of each test, as a member that is built before the
// test body runs and destroyed after it.
class KeySigRecognizers : public ::testing::Test
{
protected:
    bvtest::ScopedGuiApp app;
};

TEST_F(KeySigRecognizers, DrawnKeysGiveOneCandidateOverTheirAccidentals)
{
    struct Case
    {
        const char* page;
        int stave;
        Which which;
        int kind;
        int count;
        std::vector<int> positions; // checked for stroke-pair kinds
    };
    // Positions count half spaces downwards from the top line, which is 0. The treble sharps F, C,
    // G, D therefore read 0, 3, -1, 2. The same sharps sit two positions lower in the bass clef
    // (2, 5, 1, 4) and one lower in the alto clef (1, 4, 0). Flats leave the list empty and are
    // checked by overlap alone.
    const Case cases[] = {
        {"keys-treble", 4, Which::TrebleSharps, bv::kKeyAccSharps, 4, {0, 3, -1, 2}},
        {"keys-treble", 7, Which::TrebleSharps, bv::kKeyAccSharps, 7, {0, 3, -1, 2, 5, 1, 4}},
        {"keys-treble", 11, Which::TrebleFlats, bv::kKeyAccFlats, 4, {}},
        {"keys-treble", 14, Which::TrebleFlats, bv::kKeyAccFlats, 7, {}},
        {"keys-bass", 10, Which::BassFlats, bv::kKeyAccFlats, 3, {}},
        {"keys-bass", 14, Which::BassFlats, bv::kKeyAccFlats, 7, {}},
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
    // The harness is kept while consecutive cases name the same page, so cases are grouped by page
    // to save rebuilding it; keys-alto comes up twice and is built twice.
    std::string page;
    std::unique_ptr<omrkit::Harness> h;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " stave " + std::to_string(c.stave));
        if (page != c.page) {
            // One harness at a time: each puts its settings in place.
            h.reset();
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
        // Stops the test on a mismatch, because the loop below uses the expected count to index
        // the rectangles, the drawn symbols and the positions.
        ASSERT_EQ(best->count, c.count);
        const auto drawn = SymbolsOf(*h, c.stave);
        for (int i = 0; i < c.count; ++i) {
            const bv::RectXYWH& r = best->rects[i];
            // Candidate and drawing both run left to right, so they are compared index by index.
            // Any shared area is enough here, since a rectangle may cover just the strokes of an
            // accidental and not its whole box.
            EXPECT_GT(bv::IntersectionArea(r, bv::RectXYWH(drawn[i].box)), 0) << "accidental " << i;
            if (!c.positions.empty())
                EXPECT_EQ(PositionOf(*h, c.stave, r), c.positions[i]) << "accidental " << i;
        }
    }
}

TEST_F(KeySigRecognizers, MarksThatAreNoKeyGiveNoCandidateOrAShorterOne)
{
    // The limits follow from the space sp. With sp = 22 the second sharp must be at least (66 + 2)
    // / 4 = 17 and at most (66 + 1) / 2 = 33 pixels away; 0.7 spaces are about 15 and 2.2 spaces
    // about 48, so both staves fall outside.
    auto h = KeyPage("keysigs-odd");
    ASSERT_TRUE(h->Ok()) << h->Error();
    // Second sharp 0.7 spaces (closer than (3 sp + 2) / 4) and 2.2 spaces
    // (farther than (3 sp + 1) / 2) right of the first.
    EXPECT_TRUE(RunOne(*h, Which::TrebleSharps, 0).empty());
    EXPECT_TRUE(RunOne(*h, Which::TrebleSharps, 1).empty());
    // A fifth sharp beyond 1.5 times the mean spacing ends the key at four.
    const auto four = RunOne(*h, Which::TrebleSharps, 2);
    ASSERT_EQ(four.size(), 1u);
    EXPECT_EQ(four[0].count, 4);
}

TEST(KeySigProbes, InkPerMilleComparesAsTheTruncatedShare)
{
    // Every ink of strips up to 60 rows two columns wide, against the
    // templates' kind of thresholds and the edges of the range.
    for (const int threshold : {-1, 0, 1, 150, 333, 499, 500, 501, 750, 999, 1000, 1001}) {
        // Each area from 1 up is tried with each possible ink, so the share stays between 0 and
        // 1000 and the division is defined. Thresholds of -1 and 1001 lie outside that range and
        // must give the same answer for every strip.
        for (int area = 1; area <= 120; ++area) {
            for (int ink = 0; ink <= area; ++ink) {
                // The integer division is the definition both functions must match. One inked
                // pixel of three is 333.3 per mille but truncates to 333, so it has to pass "at
                // most 333" as well as "at least 333"; a comparison of the exact fractions would
                // fail the first.
                const int share = ink * 1000 / area;
                ASSERT_EQ(bv::InkPerMilleAtLeast(ink, area, threshold), share >= threshold)
                    << ink << " of " << area << " against " << threshold;
                ASSERT_EQ(bv::InkPerMilleAtMost(ink, area, threshold), share <= threshold)
                    << ink << " of " << area << " against " << threshold;
            }
        }
    }
}

TEST_F(KeySigRecognizers, ViewCountsAreThoseOfTheRunPageAskedAgainAndAgain)
{
    // The view keeps the column counts and the stave lines it took; every
    // strip the probes ask for, over and over at neighbouring columns and
    // across the page's edges, still counts what the run page counts, and
    // every column's lines are those of the stave record.
    auto h = KeyPage("keys-alto");
    ASSERT_TRUE(h->Ok()) << h->Error();
    const bv::CRleImage& page = h->Rec().m_runPage;
    const bv::KeyStaveView view(h->Rec(), h->Stave(3));
    ASSERT_TRUE(view.Valid());
    const int sp = view.Spacing();
    bv::LinesAtX lines;
    view.LinesAt(view.Left(), lines);
    // The bottom line is position 8, so -4 and 12 reach two spaces beyond the stave on either
    // side.
    const int top = bv::KeyStaveView::Y(lines, -4), bottom = bv::KeyStaveView::Y(lines, 12);
    // The reference count, taken straight from the run page. The strip is first cut to the page,
    // with right and bottom exclusive, and a strip that is empty, inverted or wholly outside
    // counts 0 without asking the page.
    auto plain = [&](int x, int w, int t, int b) {
        const int l = std::max(x, 0), r = std::min(x + w, page.Width());
        const int y0 = std::max(t, 0), y1 = std::min(b, page.Height());
        return r > l && y1 > y0 ? page.ColumnProfileInRect(bv::RectXYWH(l, y0, r - l, y1 - y0), nullptr) : 0;
    };
    struct Strip
    {
        int x, w, top, bottom;
    };
    // The special strips in order: over the left edge, over the right edge, starting above the
    // page, ending below it, no rows at all, rows upside down, and one four spaces wide.
    std::vector<Strip> strips = {{-3, 5, top, bottom},           {page.Width() - 2, 4, top, bottom},
                                 {view.Left(), 3, -20, top},      {view.Left(), 2, bottom, page.Height() + 9},
                                 {view.Left(), 2, top, top},      {view.Left() - 5, 3, bottom, top},
                                 {view.Left(), 4 * sp, top, bottom}};
    // Adds strips two columns wide and one space high at positions -2, 1, 4, 7 and 10.
    // Neighbouring strips share a column, and the second round repeats the columns shifted by one,
    // so kept counts are asked for again under other bounds.
    for (int round = 0; round < 2; ++round)
        for (int x = view.Left(); x < view.Left() + 12 * sp; ++x)
            for (int p = -2; p <= 10; p += 3)
                strips.push_back({x + round, 2, bv::KeyStaveView::Y(lines, p - 1), bv::KeyStaveView::Y(lines, p + 1)});
    int inked = 0;
    // The second pass repeats the same questions once the view has taken its counts, so an answer
    // that changes through being kept shows up.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Strip& s : strips) {
            const int n = plain(s.x, s.w, s.top, s.bottom);
            ASSERT_EQ(view.Black(s.x, s.w, s.top, s.bottom), n)
                << "pass " << pass << " strip " << s.x << "+" << s.w << " rows " << s.top << ".." << s.bottom;
            // The sum over single columns must equal the strip's count, also for columns off the
            // page and for empty or inverted rows, where both have to be 0.
            int columns = 0;
            for (int x = s.x; x < s.x + s.w; ++x)
                columns += view.ColumnBlack(x, s.top, s.bottom);
            ASSERT_EQ(columns, n) << "pass " << pass << " strip " << s.x << "+" << s.w << " column by column";
            // Counts the strips with ink, since a blank area would let the comparisons pass as 0
            // against 0.
            inked += n > 0;
        }
    }
    EXPECT_GT(inked, 100) << "the strips cross ink";
    // The first pass steps 7 columns at a time and the second goes one by one, so the second meets
    // columns already taken in between fresh ones. Both start 3 columns left of the stave and may
    // run up to 3 past its right end.
    for (int pass = 0; pass < 2; ++pass)
        for (int x = view.Left() - 3; x <= view.Right() + 3; x += pass ? 1 : 7) {
            bv::LinesAtX expected{};
            // The wanted column goes in through w[0], and the line rows come back in the same
            // array.
            expected.w[0] = x;
            bv::GetStaveLinesAt(expected, *h->Stave(3).Record());
            view.LinesAt(x, lines);
            ASSERT_TRUE(std::equal(std::begin(lines.w), std::end(lines.w), std::begin(expected.w)))
                << "pass " << pass << " column " << x;
        }
}

TEST_F(KeySigRecognizers, CClefKindWithoutPositionsNeverFindsAPair)
{
    auto h = KeyPage("keys-alto");
    ASSERT_TRUE(h->Ok()) << h->Error();
    bv::CClefSharpSignatureRecognizer r(h->Rec());
    bv::KeyStaveView view(h->Rec(), h->Stave(3));
    bv::KeySignatureCandidate c;
    // Kind 3 on the alto stave is the control: it finds a pair from the same starting offset, so
    // the refusals below come from the kind and not from the set-up.
    r.SetClefKind(3);
    EXPECT_TRUE(r.FindFirstAccidentals(view, view.Left() + 10, c));
    for (int k = 1; k < 8; ++k) {
        r.SetClefKind(4);
        bv::KeyStaveView other(h->Rec(), h->Stave(k));
        EXPECT_FALSE(r.FindFirstAccidentals(other, other.Left() + 10, c)) << "stave " << k;
    }
}

TEST_F(KeySigRecognizers, AltoPairWithInkBelowTheFirstSharpIsNoKey)
{
    // The first two alto sharps as stroke pairs; whether the pair check
    // takes them.
    auto firstPairs = [](omrkit::Harness& h, int k, bool& checked, bool& found) {
        bv::CClefSharpSignatureRecognizer r(h.Rec());
        r.SetClefKind(3);
        bv::KeyStaveView view(h.Rec(), h.Stave(k));
        const int sp = view.Spacing(), start = view.Left() + 10, end = view.Right() - 9;
        // 1 and 4 are the positions of the first two sharps in the alto clef, the same ones the
        // drawn alto key is checked for above.
        const bv::ProbeTemplate t1 = bv::BuildCClefSharpTemplate(1), t2 = bv::BuildCClefSharpTemplate(4);
        const bv::StrokePair p1 = bv::FindStrokePair(view, start, end - start, t1, t1);
        // A right stroke of width 0 means that no pair was found. This has to be ruled out first,
        // since the second search starts at the right edge of this stroke.
        ASSERT_GT(p1.right.width, 0);
        // The second sharp is sought from the end of the first over at most one and a half spaces,
        // 33 columns when a space is 22.
        const bv::StrokePair p2 = bv::FindStrokePair(view, p1.right.left + p1.right.width, (3 * sp + 1) / 2, t2, t2);
        ASSERT_GT(p2.right.width, 0);
        checked = r.CheckFirstPair(view, p1, p2);
        bv::KeySignatureCandidate c;
        found = r.FindFirstAccidentals(view, start, c);
    };
    bool checked = false, found = false;
    {
        // The block ends this harness before the next page is built, as two must not be in place
        // at the same time.
        auto clean = KeyPage("keys-alto");
        ASSERT_TRUE(clean->Ok()) << clean->Error();
        firstPairs(*clean, 3, checked, found);
        EXPECT_TRUE(checked);
        EXPECT_TRUE(found);
    }
    auto blotted = KeyPage("keysigs-odd");
    ASSERT_TRUE(blotted->Ok()) << blotted->Error();
    firstPairs(*blotted, 4, checked, found);
    EXPECT_FALSE(checked) << "more than 600 per mille of ink at position 7 between the first sharp's strokes";
    EXPECT_FALSE(found);
}

TEST_F(KeySigRecognizers, NaturalStrokesMustStandCentredOnTheirPositions)
{
    // The first two naturals of a cancelled treble key at 0 and 3, read at
    // their own positions and a space lower or higher.
    auto h = KeyPage("keysigs");
    ASSERT_TRUE(h->Ok()) << h->Error();
    bv::KeyStaveView view(h->Rec(), h->Stave(2));
    const int sp = view.Spacing(), start = view.Left() + 10, end = view.Right() - 9;
    // The first search may use the whole width of the stave. In both calls the template flag is
    // true for the strokes that face the other natural, the right one of the first and the left
    // one of the second.
    const bv::StrokePair p1 = bv::FindStrokePair(view, start, end - start, bv::BuildNaturalTemplate(0, 1, false),
                                                 bv::BuildNaturalTemplate(0, 0, true));
    ASSERT_GT(p1.right.width, 0);
    const int x2 = p1.right.left + p1.right.width;
    // The limit is measured from the left edge of the first natural's right stroke, but the search
    // starts at its right edge, so the stroke's width comes off. With a space of 22 the limit is
    // 45 / 3 = 15 columns, and a stroke 3 wide leaves 12 to search.
    const bv::StrokePair p2 = bv::FindStrokePair(view, x2, p1.right.left + (2 * sp + 1) / 3 - x2,
                                                 bv::BuildNaturalTemplate(3, 1, true),
                                                 bv::BuildNaturalTemplate(3, 0, false));
    ASSERT_GT(p2.right.width, 0);
    const bv::StrokePair pairs[2] = {p1, p2};
    // Two positions make one space: the pair 0 and 3 read a space lower is 2 and 5, and a space
    // higher -2 and 1. The strokes themselves stay the same in all three calls.
    EXPECT_TRUE(bv::CheckNaturalStrokes(view, pairs, 0, 3));
    EXPECT_FALSE(bv::CheckNaturalStrokes(view, pairs, 2, 5));
    EXPECT_FALSE(bv::CheckNaturalStrokes(view, pairs, -2, 1));
}

TEST_F(KeySigRecognizers, StrokeBalanceRefusesAStrokeAQuarterLighter)
{
    // Two bars 3 px wide above the stave, the right one shorter.
    struct Case
    {
        double right;
        bool kept;
    };
    // The left bar is 40 high, so the limit of three quarters lies at 30: that is still kept, and
    // 29 is the first height refused.
    for (const Case c : {Case{40, true}, Case{30, true}, Case{29, false}, Case{20, false}}) {
        omrkit::PageSpec page;
        page.name = "balance";
        page.height = 700;
        omrkit::SystemSpec s;
        s.top = 300;
        s.ink.push_back(omrkit::InkSpec{0, 600, -150, 3, 40, false});
        s.ink.push_back(omrkit::InkSpec{0, 620, -150, 3, c.right, false});
        page.systems.push_back(s);
        // Built inside the loop, so each case's harness is gone before the next one is made.
        omrkit::Harness h(page);
        ASSERT_TRUE(h.Ok()) << h.Error();
        bv::KeyStaveView view(h.Rec(), h.Stave(0));
        // The probe rows start 10 above the bars and run for 60, which holds the full 40 of the
        // left bar. Over two columns that is 80 black pixels against 60 for a right bar of 30 and
        // 58 for one of 29.
        const int top = h.LineRows(0)[0] - 160;
        EXPECT_EQ(bv::SharpSignatureRecognizer::CheckStrokeBalance(view, bv::RectXYWH(600, top, 2, 60),
                                                                   bv::RectXYWH(620, top, 2, 60)),
                  c.kept)
            << c.right;
    }
}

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
    // The box for reading the flat at position p starts two spaces above it at the stroke's left
    // edge and is one column wider than a space, so it takes in the area right of the stroke.
    auto box = [&](int p) { return bv::RectXYWH(r.left, bv::KeyStaveView::Y(lines, p - 4), view.Spacing() + 1, 40); };
    EXPECT_TRUE(bv::CheckFlatOnLine(view, 4, box(4), r));
    EXPECT_FALSE(bv::CheckFlatOnLine(view, 2, box(2), r));
    bv::TrebleFlatSignatureRecognizer t(h->Rec());
    // A rectangle of width 0 is the answer for "no flat"; the caller gets no separate flag.
    EXPECT_EQ(t.ClassifyFlat(view, 2, first, false).width, 0) << "read on the line of position 2 it is no flat";
    EXPECT_GT(t.ClassifyFlat(view, 4, first, true).width, 0);
}

} // namespace keysigpass

namespace keysigpass {

// Builds a candidate by hand, with count following the number of rectangles given. The rectangles
// are stored in the order listed, so tests list them left to right. An empty list gives a
// candidate without accidentals.
bv::KeySignatureCandidate Candidate(int stave, int kind, std::initializer_list<bv::RectXYWH> rects)
{
    bv::KeySignatureCandidate c;
    c.stave = stave;
    c.kind = kind;
    for (const bv::RectXYWH& r : rects)
        c.rects[c.count++] = r;
    return c;
}

// n rectangles 20 wide from x, each gap pixels after the previous.
std::vector<bv::CRect> Row(int x, std::initializer_list<int> gaps, int y = 100)
{
    // Gaps run from the right edge of one rectangle to the left edge of the next, and n gaps give
    // n + 1 rectangles: Row(100, {10, 12}) starts them at 100, 130 and 162 and ends at 182.
    std::vector<bv::CRect> out{bv::CRect(x, y, x + 20, y + 60)};
    for (int g : gaps) {
        const int l = out.back().right + g;
        out.push_back(bv::CRect(l, y, l + 20, y + 60));
    }
    return out;
}

TEST(KeySigGroups, OverlapKeepsTheLongerCandidateElseTheOneFurtherLeft)
{
    using R = bv::RectXYWH;
    struct Case
    {
        const char* name;
        bv::KeySignatureCandidate a; // group 0
        bv::KeySignatureCandidate b; // group 2
        int keptA;
        int keptB;
    };
    // The count decides first: b with three rectangles wins although a starts further left, at 90
    // against 100. Only equal counts go by the left edge. In the last two cases b moves from 143
    // to 142, which raises the shared columns from 7 to 8 of 50, or 140 to 160 per mille, and from
    // there on the two compete.
    const Case cases[] = {
        {"equal counts, b further left", Candidate(0, 0, {R(110, 0, 20, 50), R(140, 0, 20, 50)}),
         Candidate(0, 0, {R(100, 0, 20, 50), R(130, 0, 20, 50)}), 0, 1},
        {"equal counts, a further left", Candidate(0, 0, {R(100, 0, 20, 50), R(130, 0, 20, 50)}),
         Candidate(0, 0, {R(110, 0, 20, 50), R(140, 0, 20, 50)}), 1, 0},
        {"equal left edges: the one compared against stays", Candidate(0, 0, {R(100, 0, 20, 50), R(130, 0, 20, 50)}),
         Candidate(0, 0, {R(100, 0, 20, 50), R(130, 0, 20, 50)}), 0, 1},
        {"more rectangles win", Candidate(0, 0, {R(90, 0, 20, 50), R(120, 0, 20, 50)}),
         Candidate(0, 0, {R(100, 0, 20, 50), R(130, 0, 20, 50), R(160, 0, 20, 50)}), 0, 1},
        {"other staves", Candidate(0, 0, {R(100, 0, 20, 50), R(130, 0, 20, 50)}),
         Candidate(1, 0, {R(100, 0, 20, 50), R(130, 0, 20, 50)}), 1, 1},
        // 7 of 50 columns shared: 140 per mille.
        {"below 150 per mille", Candidate(0, 0, {R(100, 0, 20, 50), R(130, 0, 20, 50)}),
         Candidate(0, 0, {R(143, 0, 20, 50), R(173, 0, 20, 50)}), 1, 1},
        {"at 150 per mille", Candidate(0, 0, {R(100, 0, 20, 50), R(130, 0, 20, 49)}),
         Candidate(0, 0, {R(142, 0, 20, 50), R(172, 0, 20, 50)}), 1, 0},
    };
    auto groups = std::make_unique<bv::KeySignatureCandidateGroups>();
    for (const Case& c : cases) {
        groups->Clear();
        // The rivals go into different groups, because the rule has to work across groups. A
        // dropped candidate shows as a lower count in its own group.
        groups->Append(0, &c.a, 1);
        groups->Append(2, &c.b, 1);
        bv::ResolveOverlappingCandidates(*groups);
        EXPECT_EQ(groups->counts[0], c.keptA) << c.name;
        EXPECT_EQ(groups->counts[2], c.keptB) << c.name;
    }
}

TEST(KeySigManager, MergeReplacesOrDropsByKindCountAndGaps)
{
    struct Case
    {
        const char* name;
        int oldFlat;
        std::vector<bv::CRect> old;
        int newFlat;
        std::vector<bv::CRect> added;
        bool kept;
        int items;
    };
    // A new candidate replaces an overlapping item of another kind or with fewer accidentals, and
    // gives way to one with as many or more. The exception is an old key with an uneven gap: after
    // gaps of 10 and 12 a third of 40 exceeds 2 * 12 = 24 and the shorter key wins, while 20 does
    // not. In the last case the old row ends at 180 and the new one starts at 190, so both stay.
    const Case cases[] = {
        // Twice the largest of the first two gaps (24) is below the third (40).
        {"3 flats against 5 with gaps 10 12 40 11", 1, Row(100, {10, 12, 40, 11}), 1, Row(100, {10, 12}), true, 1},
        {"3 flats against 5 with gaps 10 12 20 11", 1, Row(100, {10, 12, 20, 11}), 1, Row(100, {10, 12}), false, 1},
        {"equal count and kind", 0, Row(100, {10, 10}), 0, Row(102, {10, 10}), false, 1},
        {"two against three", 0, Row(100, {10, 10}), 0, Row(100, {10}), false, 1},
        {"other kind", 0, Row(100, {10, 10}), 1, Row(100, {10, 10}), true, 1},
        {"more accidentals", 0, Row(100, {10}), 0, Row(100, {10, 10}), true, 1},
        {"touching edges only", 0, Row(100, {10, 10}), 0, Row(190, {10, 10}), true, 2},
    };
    for (const Case& c : cases) {
        // Adding and merging are used here on a manager without a page, hence the null pointer.
        bv::CLocMgrKeySign mgr(nullptr);
        bv::ShortRect boxes[8];
        for (std::size_t i = 0; i < c.old.size(); ++i)
            boxes[i] = bv::ShortRect{std::int16_t(c.old[i].left), std::int16_t(c.old[i].top),
                                     std::int16_t(c.old[i].right), std::int16_t(c.old[i].bottom)};
        // Puts in the old key the way the stave-start reading does, which leaves fromGlobalPass at
        // 0; a stored merge sets it to 1. The check below uses this to tell which of the two
        // survived.
        mgr.AddKeySignature(3, c.oldFlat, int(c.old.size()), boxes);
        EXPECT_EQ(mgr.MergeAccidentalCandidate(3, c.newFlat, int(c.added.size()), c.added.data()), c.kept) << c.name;
        ASSERT_EQ(mgr.GetCount(), c.items) << c.name;
        // The last item is the one to look at in each outcome: the untouched old key after a
        // refusal, the new key after a replacement, and the new key again when both stay.
        const auto& last = mgr.KeyItem(mgr.GetCount() - 1);
        EXPECT_EQ(last.accidentalCount, int(c.kept ? c.added.size() : c.old.size())) << c.name;
        EXPECT_EQ(last.fromGlobalPass, c.kept ? 1 : 0) << c.name;
        mgr.Clear();
    }
}

TEST(KeySigGroups, OverlappingNaturalsKeepTheLongerRunElseTheEvenerWidths)
{
    using R = bv::RectXYWH;
    // The widths are what differs: 16, 16, 16 against 10, 20, 18. With three naturals each the
    // even run has to win in either order, while against the run of two the uneven one wins by its
    // count.
    const auto even = Candidate(0, bv::kKeyAccNaturals, {R(100, 0, 16, 60), R(122, 0, 16, 60), R(144, 0, 16, 60)});
    const auto uneven = Candidate(0, bv::kKeyAccNaturals, {R(100, 5, 10, 60), R(122, 5, 20, 60), R(144, 5, 18, 60)});
    const auto shorter = Candidate(0, bv::kKeyAccNaturals, {R(100, 5, 16, 60), R(122, 5, 16, 60)});
    const auto apart = Candidate(0, bv::kKeyAccNaturals, {R(300, 5, 16, 60), R(322, 5, 16, 60)});
    struct Case
    {
        const char* name;
        std::vector<bv::KeySignatureCandidate> in;
        std::vector<int> keptFirstLeft; // first rectangle's width of each kept one
    };
    const Case cases[] = {
        {"even first", {even, uneven}, {16}},
        {"uneven first", {uneven, even}, {16}},
        {"equal widths: the later goes", {even, even}, {16}},
        {"more naturals win", {shorter, uneven}, {10}},
        {"apart", {shorter, apart}, {16, 16}},
    };
    for (const Case& c : cases) {
        std::vector<bv::KeySignatureCandidate> list = c.in;
        // An extra candidate of another stave stands just past the range handed over. Removing
        // closes the gaps in place, and this one shows whether the shifting goes too far.
        list.push_back(Candidate(1, bv::kKeyAccNaturals, {}));
        const int n = bv::NaturalSignatureRecognizer::RemoveOverlappingNaturals(list.data(), 0, int(c.in.size()));
        ASSERT_EQ(n, int(c.keptFirstLeft.size())) << c.name;
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(list[i].rects[0].width, c.keptFirstLeft[i]) << c.name;
        EXPECT_EQ(list.back().stave, 1) << c.name << ": nothing past the end is touched";
    }
}

class KeySigPass : public ::testing::Test
{
protected:
    bvtest::ScopedGuiApp app;
};

TEST_F(KeySigPass, NaturalsJoinTheItemRightOfThemOrStandAlone)
{
    auto h = KeyPage("keys-treble");
    ASSERT_TRUE(h->Ok()) << h->Error();
    bv::CLocMgrKeySign& mgr = *h->Rec().m_pKeySigns;
    const int sp = 22;
    // Two sharps at 600 to 620 and 630 to 650, level with the naturals, so that the cases differ
    // in horizontal distance alone.
    const std::vector<bv::CRect> sharps = Row(600, {10}, h->LineRows(0)[0] - 10);
    // Two naturals 16 wide and 4 apart, 36 columns in all, placed by their right edge.
    auto naturals = [&](int right) {
        const int top = h->LineRows(0)[0] - 10;
        return Candidate(0, bv::kKeyAccNaturals,
                         {bv::RectXYWH(right - 36, top, 16, 60), bv::RectXYWH(right - 16, top, 16, 60)});
    };
    struct Case
    {
        const char* name;
        int right; // the naturals' right edge (exclusive)
        bool stored;
        int naturalsOfItem;
        int items;
    };
    // Measured from the sharps' left edge at 600: naturals ending at 556 are 44 away, within three
    // spaces of 66, and join; at 524 they are 76 away and become an item of their own. Ending at
    // 615 they share 15 of their 36 columns, over a quarter, and are refused; at 605 it is 5 of
    // 36, and they join.
    const Case cases[] = {
        {"two spaces left", 600 - 2 * sp, true, 2, 1},
        {"beyond three spaces", 600 - 3 * sp - 10, true, 0, 2},
        {"overlapping a quarter and more", 615, false, 0, 1},
        {"overlapping less than a quarter", 605, true, 2, 1},
    };
    for (const Case& c : cases) {
        mgr.Clear();
        // The manager was just emptied, so this merge finds no rival and has to store the sharps
        // as item 0.
        ASSERT_TRUE(mgr.MergeAccidentalCandidate(0, 0, 2, sharps.data()));
        EXPECT_EQ(mgr.AttachNaturals(naturals(c.right)), c.stored) << c.name;
        ASSERT_EQ(mgr.GetCount(), c.items) << c.name;
        EXPECT_EQ(mgr.KeyItem(0).naturalCount, c.naturalsOfItem) << c.name;
        if (c.naturalsOfItem > 0)
            EXPECT_EQ(mgr.KeyItem(0).rect.left, c.right - 36) << c.name << ": the bounds take the naturals in";
        if (c.items == 2) {
            const auto& alone = mgr.KeyItem(1);
            // Naturals standing alone are stored as a flat key with no accidentals.
            EXPECT_EQ(alone.isFlat, 1);
            EXPECT_EQ(alone.accidentalCount, 0);
            EXPECT_EQ(alone.naturalCount, 2);
            // Top and bottom are taken from the item itself, so this checks the left and right
            // edges.
            EXPECT_EQ(alone.rect, bv::CRect(c.right - 36, alone.rect.top, c.right, alone.rect.bottom));
        }
    }
    mgr.Clear();
}

// A stem record with the rectangle of a drawn stem and head.
bv::CLocStem StemOver(bv::CPageRecognizer& rec, const bv::CRect& stem, const bv::CRect& head)
{
    // Sets just the two rectangles; the other fields stay as the constructor leaves them.
    bv::CLocStem s(&rec);
    s.m_stemRect = stem;
    s.m_headsRect = head;
    return s;
}

TEST_F(KeySigPass, StemsAndWeakKeysCleanEachOtherUp)
{
    auto h = KeyPage("keysigs-odd");
    ASSERT_TRUE(h->Ok()) << h->Error();
    bv::CPageRecognizer& rec = h->Rec();
    bv::CLocMgrKeySign& mgr = *rec.m_pKeySigns;
    const auto ink = omrkit::TruthInkOf(h->Drawn().truth);
    ASSERT_GE(ink.size(), 2u);
    // Relies on the order in which the page lists its extra ink: the head first, then the stem.
    const bv::CRect head = ink[0].box, stem = ink[1].box;
    // The two sharps of stave 3; the head stands half a space right of them.
    const auto pair = RunOne(*h, Which::TrebleSharps, 3);
    ASSERT_EQ(pair.size(), 1u);
    ASSERT_EQ(pair[0].count, 2);
    const bv::CRect r0 = bv::RectXYWH(pair[0].rects[0]).ToCRect(), r1 = bv::RectXYWH(pair[0].rects[1]).ToCRect();
    const bv::CRect two[2] = {r0, r1};
    // The third box is made up, 5 columns right of the second sharp, so the same place can carry a
    // key of three.
    const bv::CRect three[3] = {r0, r1, bv::CRect(r1.right + 5, r1.top, r1.right + 25, r1.bottom)};

    struct Case
    {
        const char* name;
        int count;
        bool global;
        bool removed;
    };
    // A key goes when it comes from the global pass and has just two accidentals. Changing either
    // one, to three accidentals or to a key from the stave start, keeps it beside the same stem.
    const Case cases[] = {
        {"two sharps of the pass", 2, true, true},
        {"three sharps of the pass", 3, true, false},
        {"two sharps of the stave start", 2, false, false},
    };
    bv::CLocStave& stave = rec.GetStave(3);
    for (const Case& c : cases) {
        mgr.Clear();
        // Stems live in the stave record and outlast a case, so the list is emptied to leave
        // exactly one stem each time.
        stave.m_nStems = 0;
        bv::CLocStem s = StemOver(rec, stem, head);
        stave.AddStemSorted(s);
        if (c.global) {
            // The two ways of storing decide the case: a merge marks the item as coming from the
            // global pass, AddKeySignature below does not.
            mgr.MergeAccidentalCandidate(3, 0, c.count, c.count == 2 ? two : three);
        } else {
            bv::ShortRect boxes[2];
            for (int i = 0; i < 2; ++i)
                boxes[i] = bv::ShortRect{std::int16_t(two[i].left), std::int16_t(two[i].top),
                                         std::int16_t(two[i].right), std::int16_t(two[i].bottom)};
            mgr.AddKeySignature(3, 0, 2, boxes);
        }
        bv::RemoveKeySignaturesOnStems(rec);
        EXPECT_EQ(mgr.GetCount(), c.removed ? 0 : 1) << c.name;
    }

    // A stem through the second sharp goes; the one right of the key stays.
    mgr.Clear();
    stave.m_nStems = 0;
    bv::CLocStem right = StemOver(rec, stem, head);
    stave.AddStemSorted(right);
    // A stem 2 columns wide, 8 columns into the second sharp and starting 20 rows above it, with
    // an empty head rectangle.
    bv::CLocStem through = StemOver(rec, bv::CRect(r1.left + 8, r1.top - 20, r1.left + 10, r1.bottom), bv::CRect());
    stave.AddStemSorted(through);
    mgr.MergeAccidentalCandidate(3, 0, 2, two);
    ASSERT_EQ(stave.StemCount(), 2);
    bv::RemoveStemsInKeySignatures(rec);
    ASSERT_EQ(stave.StemCount(), 1);
    // The rectangle is compared as well as the count, since a count of 1 would also result from
    // removing the wrong stem.
    EXPECT_EQ(stave.GetStem(0).m_stemRect, stem);
    mgr.Clear();
    stave.m_nStems = 0;
}

TEST_F(KeySigPass, PassMergesTheDrawnKeysAndEmitsThem)
{
    auto h = KeyPage("keysigs");
    ASSERT_TRUE(h->Ok()) << h->Error();
    bv::CPageRecognizer& rec = h->Rec();
    // Runs the whole pass over the page, so the recognisers, the overlap rules, the merge and the
    // joining of naturals are tested together on what they hand to each other.
    bv::RecognizeKeySignatures(rec);
    bv::CLocMgrKeySign& mgr = *rec.m_pKeySigns;
    struct Expected
    {
        int stave;
        int isFlat;
        int accidentals;
        int naturals;
    };
    // One entry per stave, in stave order. Stave 6 has its three naturals and two flats in a
    // single item, while the entries with naturals alone count as flat with 0 accidentals.
    const Expected expected[] = {
        {0, 0, 4, 0}, {1, 1, 4, 0}, {2, 1, 0, 3}, {3, 1, 0, 4}, {4, 1, 0, 3},
        {5, 1, 0, 3}, {6, 1, 2, 3}, {7, 0, 4, 0}, {8, 1, 3, 0},
    };
    // Lists what was found, so that a failing check prints all items and not just the one that
    // differs.
    std::string items;
    for (int i = 0; i < mgr.GetCount(); ++i) {
        const auto& it = mgr.KeyItem(i);
        items += "stave " + std::to_string(it.key) + " flat " + std::to_string(it.isFlat) + " acc " +
                 std::to_string(it.accidentalCount) + " nat " + std::to_string(it.naturalCount) + "\n";
    }
    ASSERT_EQ(mgr.GetCount(), int(std::size(expected))) << items;
    for (int i = 0; i < mgr.GetCount(); ++i) {
        const auto& it = mgr.KeyItem(i);
        // Looked up by the item's stave, so the order of the items in the manager does not matter.
        const Expected& e = expected[it.key];
        EXPECT_EQ(it.isFlat, e.isFlat) << items;
        EXPECT_EQ(it.accidentalCount, e.accidentals) << items;
        EXPECT_EQ(it.naturalCount, e.naturals) << items;
        EXPECT_EQ(it.fromGlobalPass, 1);
    }
    // One bar per stave: the key chunk of each (family 128 sharps, 32 flats;
    // naturals alone are a key of none).
    mgr.EmitAll(h->Result(), 0);
    bv::CSystemManager* pBars = h->Result().GetPart()->GetManager();
    ASSERT_EQ(pBars->GetSystemCount(), int(std::size(expected)));
    for (const Expected& e : expected) {
        // A stave with naturals alone must still get a chunk, with count 0 and the flats' family
        // 32, so a null pointer is a failure for each stave.
        const bv::CKeySignatureChunk* pKey = pBars->GetSystem(e.stave)->GetMeasure(0)->GetKeySignatureChunk();
        ASSERT_NE(pKey, nullptr) << "stave " << e.stave;
        EXPECT_EQ(pKey->GetCount(), e.accidentals) << "stave " << e.stave;
        EXPECT_EQ(pKey->GetFamily(), e.isFlat ? 32 : 128) << "stave " << e.stave;
    }
}

} // namespace keysigpass
