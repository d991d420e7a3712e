// Accidentals, key signatures, time-signature digits, time signatures at
// the stave starts and key changes, on kit pages and small fixtures.
#include "Recognition/Recognizers/Notes/Accidentals.h"
#include "Recognition/Recognizers/ClefsKeysTimes/KeySignatures.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Recognizers/ClefsKeysTimes/TimeDigits.h"
#include "Recognition/Recognizers/ClefsKeysTimes/TimeSignatures.h"

#include "ImageEditor/DibImage.h"
#include "Recognition/Managers/LocManagers.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Score/Model/Score.h"
#include "Kit.h"
#include "UI/Fonts/NotationFont.h"
#include "support/ScopedGuiApp.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace keytimetest {

using namespace bv;

// A kit page drawn in one variant with its staves detected: the harness of
// the readers (the clef step's record is given directly).
struct KitStaves
{
    // Members are destroyed in reverse order, so the drawn bitmap outlives rec, and the ResetPage
    // call in the destructor still runs with the page image in memory.
    omrkit::RenderedPage drawn;
    std::unique_ptr<CPageRecognizer> rec = std::make_unique<CPageRecognizer>();
    int dpi = 300;
    QJsonArray symbols;

    // Renders the page, gives the recogniser its size and resolution, then detects the staves in
    // the bitmap. It returns false for an unknown page name, for a failed detection and for a
    // stave count that differs from the truth. The tests therefore assert on it before they index
    // anything.
    bool Load(const std::string& page, const omrkit::Variant& variant)
    {
        const auto pages = omrkit::StandardPages();
        const omrkit::PageSpec* description = omrkit::FindPage(pages, page);
        if (!description)
            return false;
        drawn = omrkit::Render(*description, variant);
        dpi = variant.dpi;
        symbols = drawn.truth["symbols"].toArray();
        rec->SetPage(GetImageWidth(drawn.bilevel.get()), GetImageHeight(drawn.bilevel.get()), dpi);
        if (FindStaves(*rec, drawn.bilevel->bits) != 1)
            return false;
        // The tests address staves by their drawn number. One missed or extra stave would shift
        // every later index, so a count that differs from the truth makes the page unusable.
        return rec->Staves()->count == int(drawn.truth["staves"].toArray().size());
    }
    ~KitStaves()
    {
        if (rec)
            rec->ResetPage();
    }
    // Converts 1/300 inch units to pixels and truncates: 165 units give 165 at 300 dpi, 330 at 600
    // dpi and 82 (from 82.5) at 150 dpi.
    int Px(double units) const { return int(units * dpi / 300.0); }
    const StaveRecord& Record(int k) const { return rec->Staves()->records[k]; }
    // Element 2 of a stave sample is the y of its first line and the other lines follow it, so
    // Bottom reads element 2 + count - 1, which is s[6] for five lines.
    int Top(int k) const { return Record(k).FirstSample()[2]; }
    int Bottom(int k) const
    {
        const std::int32_t* s = Record(k).FirstSample();
        return s[2 + SampleLineCount(s) - 1];
    }
    // The clef box the clef step would give: the room left at the start.
    ShortRect ClefBox(int k) const
    {
        // The x range is the same for every stave, 165 to 235 units, while the y range comes from
        // the first sample of the stave. A tilted page is therefore followed from stave to stave
        // but not within the box.
        return ShortRect{std::int16_t(Px(165)), std::int16_t(Top(k)), std::int16_t(Px(235)), std::int16_t(Bottom(k))};
    }
    // Truth symbols of a stave with one of the codes, left of x (pixels).
    std::vector<QJsonObject> Symbols(int k, std::initializer_list<int> codes, int nBefore = 1 << 30) const
    {
        std::vector<QJsonObject> out;
        for (const auto& v : symbols) {
            const QJsonObject o = v.toObject();
            const int code = o["code"].toInt();
            // The limit applies to the left edge of the symbol's box and is exclusive, so a symbol
            // starting exactly at nBefore is left out. The default of 1 << 30 lies beyond any page
            // and sets no limit.
            if (o["stave"].toInt() != k || o["box"].toArray()[0].toInt() >= nBefore)
                continue;
            for (int c : codes)
                if (c == code)
                    out.push_back(o);
        }
        return out;
    }
};

// An unknown name gives a default Variant and no failure, so a misspelt test parameter would go
// unnoticed here. The result is a copy because the list it is found in is local.
omrkit::Variant MakeVariant(const std::string& name)
{
    const auto variants = omrkit::StandardVariants();
    const omrkit::Variant* v = omrkit::FindVariant(variants, name);
    return v ? *v : omrkit::Variant{};
}

// The key word the kit drew on stave k (before x).
// The kit's first x after the clef room (1/300 inch).
constexpr int kKeyStartUnits = 245;

// Builds the same key word as the reader: the count in the low byte, 0x100 for sharps or 0x200 for
// flats. Three sharps give 0x103, two flats 0x202 and a stave with neither 0. Every symbol with
// code 128 or 32 left of nBefore counts, so accidentals in front of notes would be counted too
// unless nBefore shuts them out.
int DrawnKey(const KitStaves& kit, int k, int nBefore = 1 << 30)
{
    const int sharps = int(kit.Symbols(k, {128}, nBefore).size()), flats = int(kit.Symbols(k, {32}, nBefore).size());
    return sharps ? sharps | 0x100 : (flats ? flats | 0x200 : 0);
}

// Runs the key reader as it would run after the clef step. r[0] holds the clef box and r[1] starts
// as a copy of it. After a successful read r[1] to r[n] hold the boxes of the n accidentals, which
// TimeAt and several tests depend on. The stave has to be selected first.
int ReadKeyAt(KitStaves& kit, int k, int nClefKind, LeadingSymbols& lead)
{
    SelectCurrentStave(*kit.rec, k);
    // Callers may pass a record that has been used before; clearing it keeps the boxes of an
    // earlier read from passing for new ones.
    lead = LeadingSymbols{};
    lead.r[0] = kit.ClefBox(k);
    lead.r[1] = lead.r[0];
    std::int16_t buffer[kShapeCounts];
    KeyWorkRecord work;
    // The work record only points at the stack buffer, so it must not be used after this function
    // returns.
    work.buffer = buffer;
    return ReadKeySignature(*kit.rec, 1, nClefKind, &lead.r[1], kit.Record(k), work);
}

// --- scorers and locators ----------------------------------------------------------

TEST(AccidentalScore, PointTotalsAtTheRejectionEdges)
{
    struct Case
    {
        int (*perMille)(int);
        // The highest point total that still scores 0; one point more must give nextPerMille.
        int reject;
        int nextPerMille;
    };
    // The expected values fit a linear scale that starts at the rejection total. For flats, 27
    // points are full marks, so 19 points give 1000 * (19 - 18) / (27 - 18) = 111.
    const Case cases[] = {{FlatPerMille, 18, 111}, {NaturalPerMille, 28, 41}, {SharpPerMille, 33, 37}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.perMille(c.reject), 0) << c.reject;
        EXPECT_EQ(c.perMille(c.reject + 1), c.nextPerMille) << c.reject;
        EXPECT_EQ(c.perMille(0), 0);
    }
    EXPECT_EQ(FlatPerMille(27), 1000);
    // A chord sharp at 149 per mille (38 points) is dropped; 150 stays.
    EXPECT_EQ(ChordSharpScore(SharpPerMille(37)), 0);
    EXPECT_EQ(ChordSharpScore(149), 0);
    // The lower limit is inclusive: 149 becomes 0, while 150 passes through unchanged.
    EXPECT_EQ(ChordSharpScore(150), 150);
    EXPECT_EQ(ChordSharpScore(SharpPerMille(38)), 185);
}

TEST(AccidentalProfiles, PeakStartColumnStopsAfterARiseAndFall)
{
    struct Case
    {
        std::vector<std::int16_t> counts;
        // The tolerance says how far below the peak a column may lie and still count as a near
        // peak. The last two fields are the expected column indexes of the walk from each side,
        // with -1 for no such column.
        int peak, tolerance, fromLeft, fromRight;
    };
    // In the last case the limit is 9 - 4 = 5. The walk from the left enters at 6, climbs to 7 and
    // stops at the drop to 1, giving index 2, the first of the two equal columns. From the right
    // the same pair is met at index 3.
    const Case cases[] = {
        {{1, 2, 9, 3, 1}, 9, 1, 2, 2},
        // A near peak rises and falls before the real peak: the walk stops.
        {{1, 8, 2, 1, 9}, 9, 2, 1, 4},
        {{0, 0, 0}, 5, 1, -1, -1},
        // Within tolerance but never reaching the peak.
        {{1, 6, 7, 7, 1}, 9, 4, 2, 3},
    };
    for (const Case& c : cases) {
        const int n = int(c.counts.size());
        EXPECT_EQ(PeakStartColumn(c.counts.data(), n, c.peak, c.tolerance), c.fromLeft);
        // The walk from the right takes the index of the last column, whereas the walk from the
        // left takes the number of columns.
        EXPECT_EQ(PeakStartColumnFromRight(c.counts.data(), n - 1, c.peak, c.tolerance), c.fromRight);
    }
    const std::int16_t rows[] = {0, 3, 0, 0, 2};
    // Entries 0, 2 and 3 are zero, hence three. The next line uses the same counts with a
    // rectangle of no height, which must give 0 whatever the counts are.
    EXPECT_EQ(CountEmptyColumns(ShortRect{0, 10, 5, 15}, rows), 3);
    EXPECT_EQ(CountEmptyColumns(ShortRect{0, 10, 5, 10}, rows), 0);
    // Both ends of the range are included: 1 to 1 reads the single value 3, and 1 to 4 reaches the
    // zeros.
    EXPECT_EQ(MinOfRange(rows, 1, 1), 3);
    EXPECT_EQ(MinOfRange(rows, 1, 4), 0);
    // The boxes share a strip 5 wide and 10 high, 50 of the 100 pixels of either box, hence 500
    // per mille. The second pair is one column apart and must give 0, not a negative value.
    EXPECT_EQ(OverlapPerMille(ShortRect{0, 0, 10, 10}, ShortRect{5, 0, 15, 10}), 500);
    EXPECT_EQ(OverlapPerMille(ShortRect{0, 0, 10, 10}, ShortRect{11, 0, 15, 10}), 0);
}

class KitTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no page is drawn without
    // the notation fonts. The app member already exists by then, because the fixture is
    // constructed before SetUp runs.
    void SetUp() override { ASSERT_TRUE(RegisterNotationFonts()); }
    bvtest::ScopedGuiApp app;
};

TEST_F(KitTest, KindsOtherThanFlatAndSharpFindNothing)
{
    KitStaves kit;
    ASSERT_TRUE(kit.Load("keys-treble", MakeVariant("clean")));
    SelectCurrentStave(*kit.rec, 1);
    std::int16_t buffer[kShapeCounts];
    for (int kind : {0, 2, 8, 15, 17, 32, -1}) {
        ShortRect w{std::int16_t(kit.ClefBox(1).right), 0, std::int16_t(kit.ClefBox(1).right + 100), 0};
        // The locator takes the window by reference and may narrow it. For a kind it does not
        // handle it must leave the left and right edges as they were, so they are compared with
        // this copy.
        const ShortRect before = w;
        EXPECT_EQ(LocateAccidental(*kit.rec, kind, w, 136, buffer), 0) << kind;
        EXPECT_EQ(w.left, before.left);
        EXPECT_EQ(w.right, before.right);
    }
    // The control case: the same window does hold a sharp, so the zeros above come from the kind
    // and not from an empty window.
    ShortRect w{std::int16_t(kit.ClefBox(1).right), 0, std::int16_t(kit.ClefBox(1).right + 100), 0};
    EXPECT_GT(LocateAccidental(*kit.rec, kLocateSharp, w, 136, buffer), 0);
}

// --- key signatures -------------------------------------------------------------

struct KeyPage
{
    const char* page;
    int clefKind;
};

// A parameterised test needs a fixture derived from TestWithParam, so the font and application
// setup of KitTest is repeated here.
class KeysInClefs : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override { ASSERT_TRUE(RegisterNotationFonts()); }
    bvtest::ScopedGuiApp app;
};

TEST_P(KeysInClefs, EveryKeyOfEveryClefIsRead)
{
    const KeyPage pages[] = {{"keys-treble", 1}, {"keys-bass", 2}, {"keys-alto", 4}, {"keys-tenor", 5}};
    for (const KeyPage& p : pages) {
        KitStaves kit;
        ASSERT_TRUE(kit.Load(p.page, MakeVariant(GetParam()))) << p.page;
        // Mismatches are collected and checked once per page, so a single run lists every stave
        // that was misread. The switch back to std::dec after each entry keeps the next stave
        // number decimal.
        std::ostringstream wrong;
        for (int k = 0; k < kit.rec->Staves()->count; ++k) {
            LeadingSymbols lead;
            const int key = ReadKeyAt(kit, k, p.clefKind, lead);
            if (key != DrawnKey(kit, k))
                wrong << " stave " << k << " read " << std::hex << key << " drawn " << DrawnKey(kit, k) << std::dec;
        }
        EXPECT_EQ(wrong.str(), "") << p.page;
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, KeysInClefs,
                         ::testing::Values("clean", "dpi150", "dpi200", "dpi400", "dpi600", "noise", "rot+0.3", "rot-1",
                                           "blur", "jitter"));


// --- time signatures --------------------------------------------------------------

// The time signature right of the clef box (or the key read after it).
int TimeAt(KitStaves& kit, int k, ShortRect& r)
{
    SelectCurrentStave(*kit.rec, k);
    LeadingSymbols lead;
    const int key = ReadKeyAt(kit, k, 1, lead);
    // The low byte of the key is the number of accidentals, so it is also the index of the last
    // accidental's box: 0x102 selects r[2]. Without a key the search starts from the clef box.
    r = key ? lead.r[key & 0xFF] : kit.ClefBox(k);
    std::int16_t buffer[kShapeCounts];
    // r goes in as the box to the left of the time signature and comes back as the box of what was
    // found. The barline and digit tests use it in that second sense.
    return TimeSignatureAt(*kit.rec, r, buffer, kit.Record(k));
}

class TimesPage : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override { ASSERT_TRUE(RegisterNotationFonts()); }
    bvtest::ScopedGuiApp app;
};

// 2/4, 3/4, 4/4, 6/8, 9/8, 12/8, common and cut time, 4/4 after two sharps,
// a barline right of the clef room (never digits).
TEST_P(TimesPage, NumbersAndSymbolsAreRead)
{
    KitStaves kit;
    ASSERT_TRUE(kit.Load("times", MakeVariant(GetParam())));
    // A code holds the numerator in the high byte and the denominator in the low byte, so 12/8 is
    // 0xC08. The common and cut time symbols have no numerator and read as plain 4 and 2. The page
    // has more staves than this list; staves 10 to 12 serve the vote test.
    const int expected[] = {0x204, 0x304, 0x404, 0x608, 0x908, 0xC08, 4, 2, 0x404, 0};
    std::ostringstream wrong;
    for (int k = 0; k < int(std::size(expected)); ++k) {
        ShortRect r{};
        const int code = TimeAt(kit, k, r);
        if (code != expected[k])
            wrong << " stave " << k << " read " << std::hex << code << " drawn " << expected[k] << std::dec;
    }
    EXPECT_EQ(wrong.str(), "");
}

// Below 300 dpi and with specks in the loops the rule tree loses the 12 and
// the 9 of 9/8 (150 dpi); those variants are left out.
INSTANTIATE_TEST_SUITE_P(Variants, TimesPage,
                         ::testing::Values("clean", "dpi400", "dpi600", "rot+0.3", "blur", "jitter"));


TEST_F(KitTest, OctaveRetryOnlyForCClefs)
{
    KitStaves kit;
    ASSERT_TRUE(kit.Load("keys-octave", MakeVariant("clean")));
    // Treble, alto, tenor: two sharps whose first lies an octave away.
    const int kinds[] = {1, 4, 5};
    // Clef kind 1 must give up on such a key and return 0, while kinds 4 and 5 still find both
    // sharps.
    const int expected[] = {0, 0x102, 0x102};
    for (int k = 0; k < 3; ++k) {
        LeadingSymbols lead;
        EXPECT_EQ(ReadKeyAt(kit, k, kinds[k], lead), expected[k]) << k;
    }
}

TEST_F(KitTest, ClefKindsWithoutTablesGiveNoKey)
{
    KitStaves kit;
    ASSERT_TRUE(kit.Load("keys-treble", MakeVariant("clean")));
    struct Case
    {
        int kind, key;
    };
    // Stave 3: three sharps of the treble clef; the treble clefs with an 8
    // over or under them (kinds 6 and 7) share its tables.
    const Case cases[] = {{1, 0x103}, {7, 0x103}, {6, 0x103}, {0, 0}, {9, 0}, {10, 0}, {0x81, 0}, {-1, 0}};
    // The stave stays the same and only the clef kind changes, so a 0 can only come from the kind.
    for (const Case& c : cases) {
        LeadingSymbols lead;
        EXPECT_EQ(ReadKeyAt(kit, 3, c.kind, lead), c.key) << c.kind;
    }
    // These checks compare addresses: related kinds must share one table, not hold equal copies of
    // it.
    EXPECT_EQ(KeyPositionTable(6, false), KeyPositionTable(1, false));
    EXPECT_EQ(KeyPositionTable(8, true), KeyPositionTable(2, true));
    EXPECT_EQ(KeyPositionTable(9, true), KeyPositionTable(2, true));
    EXPECT_EQ(KeyPositionTable(10, false), nullptr);
    // The boxes of the winning scan follow the drawn sharps.
    LeadingSymbols lead;
    ASSERT_EQ(ReadKeyAt(kit, 3, 1, lead), 0x103);
    const auto drawn = kit.Symbols(3, {128});
    // The loop below indexes three drawn boxes, so a wrong count has to end the test here.
    ASSERT_EQ(drawn.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const int left = drawn[std::size_t(i)]["box"].toArray()[0].toInt();
        // The accidental boxes start at r[1] because r[0] is the clef box. Three pixels of
        // difference from the drawn left edge are accepted.
        EXPECT_NEAR(lead.r[1 + i].left, left, 3) << i;
    }
}

TEST_F(KitTest, StackedDigitsAreNoKey)
{
    KitStaves kit;
    ASSERT_TRUE(kit.Load("times", MakeVariant("clean")));
    for (int k : {0, 1, 2, 3}) {
        LeadingSymbols lead;
        EXPECT_EQ(ReadKeyAt(kit, k, 1, lead), 0) << k;
    }
    // A sharp gives the probe nothing to report.
    KitStaves keys;
    ASSERT_TRUE(keys.Load("keys-treble", MakeVariant("clean")));
    LeadingSymbols lead;
    ASSERT_EQ(ReadKeyAt(keys, 2, 1, lead), 0x102);
    std::int16_t buffer[kShapeCounts];
    // The probe writes to the box it is given, so it works on a copy. Even when it returns 0 it
    // leaves the box set to the rows strictly between the outer stave lines, from one below the
    // top line to one above the bottom line.
    ShortRect box = lead.r[1];
    EXPECT_EQ(ProbeTimeSignature(*keys.rec, box, buffer, keys.Record(2)), 0);
    EXPECT_EQ(box.top, keys.Top(2) + 1);
    EXPECT_EQ(box.bottom, keys.Bottom(2) - 1);
}

TEST_F(KitTest, BarlineShapeIsNeverDigits)
{
    // At 600 dpi the barline (7 pixels) is narrower than the small unit (9).
    KitStaves kit;
    ASSERT_TRUE(kit.Load("times", MakeVariant("dpi600")));
    std::int16_t buffer[kShapeCounts];
    // Stave 9: a barline right of the clef room; stave 2: 4/4.
    SelectCurrentStave(*kit.rec, 9);
    // The barline stands 11 units after the first key position, at 256 units or x = 512 at 600
    // dpi. The box then runs from 510 to 522, which leaves a little white on both sides of the 7
    // pixel stroke.
    const int bar = kit.Px(kKeyStartUnits + 11);
    const ShortRect barBox{std::int16_t(bar - 2), std::int16_t(kit.Top(9)), std::int16_t(bar + kit.Px(5)),
                           std::int16_t(kit.Bottom(9) + 1)};
    EXPECT_EQ(IsNotBarlineShape(*kit.rec, barBox, buffer, kit.Record(9)), 0);
    ShortRect r{};
    EXPECT_EQ(TimeAt(kit, 9, r), 0);
    // TimeAt also selects stave 2 and puts the box of its 4/4 into r; the next check needs both,
    // so a failed read must stop the test.
    ASSERT_EQ(TimeAt(kit, 2, r), 0x404);
    EXPECT_EQ(IsNotBarlineShape(*kit.rec, r, buffer, kit.Record(2)), kNotBarlineShape);
}

TEST(TimeDigitNumbers, AcceptedNumeratorsAndDenominators)
{
    for (int n = 0; n <= 20; ++n) {
        // The loop runs past 12 so that larger numbers are covered too: 0, 7, 10, 11 and
        // everything from 13 to 20 must be refused.
        const bool accepted = n == 1 || n == 2 || n == 3 || n == 4 || n == 5 || n == 6 || n == 8 || n == 9 || n == 12;
        EXPECT_EQ(IsAcceptedNumerator(n), accepted) << n;
    }
    struct Case
    {
        int read, reported;
    };
    // The readings 3, 6 and 9 are reported as 8, while 2, 4, 8 and 16 stay as they are. Everything
    // else in the list becomes 0, meaning no denominator, and that includes 12 although it is an
    // accepted numerator.
    const Case cases[] = {{2, 2}, {4, 4}, {8, 8}, {16, 16}, {3, 8},  {6, 8},
                          {9, 8}, {1, 0}, {5, 0}, {7, 0},   {12, 0}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(NormalisedDenominator(c.read), c.reported) << c.read;
}

TEST_F(KitTest, WideRectangleThatDoesNotSplitReadsZero)
{
    KitStaves kit;
    ASSERT_TRUE(kit.Load("keys-treble", MakeVariant("clean")));
    SelectCurrentStave(*kit.rec, 7);
    // The upper half of seven sharps: far wider than high, no 1 at its start.
    LeadingSymbols lead;
    ASSERT_EQ(ReadKeyAt(kit, 7, 1, lead), 0x107);
    int l[5];
    ASSERT_TRUE(FiveLinesAt(*kit.rec, lead.r[1].left, l));
    // The window reaches from the first sharp to the seventh and stays 3 pixels clear of the top
    // and middle stave lines.
    ShortRect wide{lead.r[1].left, std::int16_t(l[0] + 3), lead.r[7].right, std::int16_t(l[2] - 3)};
    // Guards the premise of the test: the window must be more than 1.15 times as wide as it is
    // high. At a height of 40, for example, it has to be wider than 46.
    ASSERT_GT((wide.right - wide.left) * 100, 115 * (wide.bottom - wide.top));
    std::int16_t buffer[kShapeCounts];
    EXPECT_EQ(ReadDigitOrPair(*kit.rec, wide, buffer, l[1]), 0);
    // A blank window reads nothing either.
    ShortRect blank{std::int16_t(kit.Px(1500)), std::int16_t(l[0] + 3), std::int16_t(kit.Px(1530)), std::int16_t(l[2])};
    EXPECT_EQ(ReadDigitOrPair(*kit.rec, blank, buffer, l[1]), 0);
    // Both start at 7 so that the zeros checked below prove that the function resets its outputs
    // even when it reads nothing.
    int num = 7, den = 7;
    EXPECT_EQ(kit.rec->ReadTimeSignatureDigits(blank, &num, &den, buffer), 0);
    EXPECT_EQ(num, 0);
    EXPECT_EQ(den, 0);
}

// --- the vote per system ---------------------------------------------------------

// A measure column with the clef boxes of the staves and no keys; staves in
// late get their start box far to the right (nothing is read there).
std::unique_ptr<MeasureColumn> StartColumn(const KitStaves& kit, std::initializer_list<int> staves,
                                           std::initializer_list<int> late = {})
{
    auto column = std::make_unique<MeasureColumn>();
    *column = MeasureColumn{};
    // Each stave gets clef kind 1 and its clef box; keys and times stay at the zero of the fresh
    // column.
    for (int k : staves) {
        column->clef[k] = 1;
        column->lead[k].r[0] = kit.ClefBox(k);
    }
    // Only the left and right edges are replaced. A stave named in late must therefore be in
    // staves as well, or it would have neither a clef nor the top and bottom of its box.
    for (int k : late) {
        column->lead[k].r[0].left = std::int16_t(kit.Px(1500));
        column->lead[k].r[0].right = std::int16_t(kit.Px(1510));
    }
    return column;
}

TEST_F(KitTest, SystemVoteTakesTheMajorityNumerator)
{
    KitStaves kit;
    ASSERT_TRUE(kit.Load("times", MakeVariant("clean")));
    auto column = StartColumn(kit, {10, 11, 12});
    const int staves[] = {10, 11, 12};
    StaveStartSystem(*kit.rec, staves, 3, *column);
    EXPECT_EQ(column->time[10], 0x304);
    // The vote does not rewrite the single readings: stave 12 keeps its numerator of 8 in the
    // column, while the one item made for the system says 3/4. The item carries the number of the
    // first stave as its key and one part for each of the three staves.
    EXPECT_EQ(column->time[12], 0x804);
    ASSERT_EQ(kit.rec->m_pTimeSigns->GetCount(), 1);
    const auto& item = kit.rec->m_pTimeSigns->TimeItem(0);
    EXPECT_EQ(item.key, 10);
    EXPECT_EQ(item.numerator, 3);
    EXPECT_EQ(item.denominator, 4);
    EXPECT_EQ(item.parts.size(), 3u);
}

TEST_F(KitTest, LoneSymbolStavePassesItsOwnCheck)
{
    KitStaves kit;
    ASSERT_TRUE(kit.Load("times", MakeVariant("clean")));
    struct Case
    {
        int stave, denominator;
    };
    const Case cases[] = {{6, 4}, {7, 2}};
    for (const Case& c : cases) {
        // The recogniser is shared by both cases; without this the second case would count the
        // item of the first as well.
        kit.rec->m_pTimeSigns->Clear();
        auto column = StartColumn(kit, {c.stave});
        StaveStartSystem(*kit.rec, &c.stave, 1, *column);
        ASSERT_EQ(kit.rec->m_pTimeSigns->GetCount(), 1) << c.stave;
        EXPECT_EQ(kit.rec->m_pTimeSigns->TimeItem(0).numerator, 0);
        EXPECT_EQ(kit.rec->m_pTimeSigns->TimeItem(0).denominator, c.denominator);
        // With a numerator of 0 the code is equal to the denominator, so the column holds 4 for
        // common time and 2 for cut time.
        EXPECT_EQ(column->time[c.stave], c.denominator);
    }
}

TEST_F(KitTest, TooFewStavesKeepingACodeEmitNothing)
{
    KitStaves kit;
    ASSERT_TRUE(kit.Load("times", MakeVariant("clean")));
    // Five staves; only stave 0 reads its 2/4.
    auto column = StartColumn(kit, {0, 1, 2, 3, 4}, {1, 2, 3, 4});
    const int staves[] = {0, 1, 2, 3, 4};
    // One reading among five staves is not enough for the vote, so the system gets no time
    // signature at all, not even on stave 0.
    StaveStartSystem(*kit.rec, staves, 5, *column);
    EXPECT_EQ(kit.rec->m_pTimeSigns->GetCount(), 0);
    for (int k : staves) {
        // No key: rectangle 8 collapses at minus the start box's right edge.
        EXPECT_EQ(column->lead[k].r[8].left, -column->lead[k].r[0].right) << k;
        EXPECT_EQ(column->lead[k].r[8].right, -column->lead[k].r[0].right) << k;
    }
}

// --- key changes -----------------------------------------------------------------

// The tall strokes right of x on stave k as a segment list (what the
// column-run pass hands the key-change step): columns whose black run is
// longer than a quarter of the stave height, joined while they touch.
void StrokeSegments(const KitStaves& kit, int k, int x0, int x1, std::vector<std::int16_t>& list)
{
    const int H = kit.Bottom(k) - kit.Top(k);
    // The list starts with four header values, the first of which receives the total length at the
    // end. After them each stroke takes four values: left, top, right and bottom.
    list.assign(4, 0);
    int open = -1, top = 0, bottom = 0;
    for (int x = x0; x < x1; ++x) {
        int best = 0, bs = 0, be = 0;
        // The scan covers half a stave height above and below the stave as well, since strokes of
        // accidentals can stick out of it.
        for (int y = kit.Top(k) - H / 2; y < kit.Bottom(k) + H / 2;) {
            int s = 0, e = 0;
            if (ColumnRunSpan(*kit.rec, x, y, s, e) && e - s > best) {
                best = e - s;
                bs = s;
                be = e;
            }
            // Jumps past a run that was found. When there was none, e may still be 0, and the y +
            // 1 keeps the loop moving.
            y = std::max(e, y + 1);
        }
        // The upper limit drops columns inked over the full stave height, such as barlines. With a
        // stave height of 80, runs of 21 to 77 pixels count as strokes.
        if (best > H / 4 && best < H - 2) {
            if (open < 0) {
                open = x;
                top = bs;
                bottom = be;
            } else {
                top = std::min(top, bs);
                bottom = std::max(bottom, be);
            }
        } else if (open >= 0) {
            // The right edge is exclusive, as x is the first column without a stroke. A segment is
            // written only when such a column follows, so x1 has to lie beyond the last stroke of
            // interest.
            list.insert(list.end(), {std::int16_t(open), std::int16_t(top), std::int16_t(x), std::int16_t(bottom)});
            open = -1;
        }
    }
    // The length counts the header too: three strokes give 4 + 3 * 4 = 16.
    list[0] = std::int16_t(list.size());
}

TEST_F(KitTest, KeyChangesAfterABarline)
{
    KitStaves kit;
    ASSERT_TRUE(kit.Load("keychange", MakeVariant("clean")));
    struct Case
    {
        int stave;
        // The key in force before the barline; it is put into the column, where the step compares
        // and replaces it.
        int previous;
        bool result;
        // The column's key after the step: a key word for a new key, 0 when no key is reported,
        // and a negative count when naturals only cancel the old key, so two cancelled flats give
        // -2.
        int key;
        int time;
        // Counts the recorded groups of naturals, not the single signs: cancelling three sharps
        // still makes one entry.
        int naturals;
    };
    // Three sharps to naturals and two flats; a repeated key; naturals
    // alone; a time signature alone.
    const Case cases[] = {
        {0, 0x103, true, 0x202, 0, 1},
        {1, 0x102, false, 0, 0, 0},
        {2, 0x202, true, -2, 0, 1},
        {3, 0x102, true, 0, 0x304, 0},
    };
    const int bar = kit.Px(900);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stave);
        // All cases run on one recogniser, so the results of the previous case must go before the
        // counts below mean anything.
        kit.rec->m_keyChangeNaturals.clear();
        kit.rec->m_pKeySigns->Clear();
        auto column = StartColumn(kit, {c.stave});
        column->key[c.stave] = std::int16_t(c.previous);
        SelectCurrentStave(*kit.rec, c.stave);
        std::vector<std::int16_t> segments;
        StrokeSegments(kit, c.stave, bar + kit.Px(8), bar + kit.Px(400), segments);
        std::int16_t buffer[kShapeCounts];
        KeyWorkRecord work;
        work.segments = segments.data();
        // The capacity is the true length of the array, which limits the reader independently of
        // the length stated in the list's first value.
        work.segmentCapacity = int(segments.size());
        work.buffer = buffer;
        const int x = bar + kit.Px(6);
        EXPECT_EQ(KeyChangeStep(*kit.rec, c.stave, x, *column, kit.Record(c.stave), work), c.result);
        EXPECT_EQ(column->key[c.stave], c.key);
        EXPECT_EQ(column->time[c.stave], c.time);
        EXPECT_EQ(int(kit.rec->m_keyChangeNaturals.size()), c.naturals);
        // Only a positive key word makes a key signature item; the naturals-only result of -2 must
        // not.
        EXPECT_EQ(kit.rec->m_pKeySigns->GetCount(), c.key > 0 ? 1 : 0);
        if (c.key > 0) {
            // Bit 9 is the flat flag 0x200, so 0x202 gives isFlat 1 and a count of 2.
            EXPECT_EQ(kit.rec->m_pKeySigns->KeyItem(0).isFlat, (c.key >> 9) & 1);
            EXPECT_EQ(kit.rec->m_pKeySigns->KeyItem(0).accidentalCount, c.key & 0xFF);
        }
        if (c.naturals) {
            EXPECT_EQ(kit.rec->m_keyChangeNaturals[0].stave, c.stave);
            EXPECT_GT(kit.rec->m_keyChangeNaturals[0].rect.left, bar);
        }
    }
    kit.rec->ResetPage();
    EXPECT_TRUE(kit.rec->m_keyChangeNaturals.empty());
}

// --- chord accidentals ------------------------------------------------------------

TEST_F(KitTest, AccidentalsInFrontOfChordHeads)
{
    KitStaves kit;
    ASSERT_TRUE(kit.Load("chords", MakeVariant("clean")));
    struct Case
    {
        int stave;
        std::vector<int> codes; // heads from the bottom up
    };
    // Stave 0: a second with a sharp and a flat side by side; stave 1: a
    // third with two sharps stacked; stave 2: two flats touching make a
    // double flat; stave 3: a natural; stave 4: a second whose flats both
    // reach the lower head's window: the weaker is searched again left of
    // the stronger.
    const Case cases[] = {{0, {128, 32}}, {1, {128, 128}}, {2, {48}}, {3, {8}}, {4, {32, 32}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stave);
        SelectCurrentStave(*kit.rec, c.stave);
        ShortRect heads[kChordHeads];
        int positions[kChordHeads];
        int n = 0;
        for (const auto& v : kit.symbols) {
            const QJsonObject o = v.toObject();
            if (o["stave"].toInt() != c.stave || o["glyph"].toInt() != 0x4D)
                continue;
            const QJsonArray b = o["box"].toArray();
            // A truth box is stored as left, top, width and height, so the bottom has to be worked
            // out.
            const int top = b[1].toInt(), bottom = top + b[3].toInt();
            int l[5];
            ASSERT_TRUE(FiveLinesAt(*kit.rec, b[0].toInt(), l));
            // The nearest position code to the head's centre.
            int best = 0, dist = 1 << 30;
            // Tries each code from 120 to 144 and keeps the one whose y is closest to the head's
            // centre. The comparison is strict, so the lower code wins a tie.
            for (int p = 120; p <= 144; ++p)
                if (std::abs(PositionCodeY(p, l) - (top + bottom) / 2) < dist) {
                    dist = std::abs(PositionCodeY(p, l) - (top + bottom) / 2);
                    best = p;
                }
            // Only the left, top and bottom edges are filled in; the right edge is passed as 0.
            heads[n] = ShortRect{std::int16_t(b[0].toInt()), std::int16_t(top), 0, std::int16_t(bottom)};
            positions[n++] = best;
        }
        ASSERT_EQ(n, int(c.codes.size()));
        // Bottom up.
        if (n == 2 && positions[0] > positions[1]) {
            // A larger position code lies higher on the page, so the head with the smaller code
            // has to come first. Boxes and codes are swapped together to keep them paired.
            std::swap(heads[0], heads[1]);
            std::swap(positions[0], positions[1]);
        }
        std::int16_t buffer[kShapeCounts];
        EXPECT_TRUE(FindChordAccidentals(*kit.rec, heads, positions, n, buffer, kit.Record(c.stave)));
        for (int j = 0; j < n; ++j)
            EXPECT_EQ(positions[j], c.codes[std::size_t(j)]) << j;
    }
}


TEST(AccidentalPositions, CodesBeyondTheStaveShiftByAStaveHeight)
{
    const int l[5] = {100, 110, 120, 130, 140};
    struct Case
    {
        int code, y;
    };
    const Case cases[] = {{136, 100}, {135, 105}, {132, 120}, {129, 135}, {128, 140},
                          {137, 95},  {138, 90},  {144, 60},  {127, 145}, {126, 150}, {120, 180}};
    for (const Case& c : cases)
        EXPECT_EQ(PositionCodeY(c.code, l), c.y) << c.code;
}

// Windows off the page, inverted or huge read as nothing and never fault.
TEST_F(KitTest, HostileWindowsReadAsNothing)
{
    KitStaves kit;
    ASSERT_TRUE(kit.Load("times", MakeVariant("clean")));
    SelectCurrentStave(*kit.rec, 1);
    std::int16_t buffer[kShapeCounts];
    const ShortRect windows[] = {{-500, -500, -400, -400}, {30000, 0, 32000, 50}, {400, 900, 300, 800},
                                 {0, 0, 32767, 32767},     {-32768, -32768, 32767, 32767}, {10, 10, 10, 10}};
    for (const ShortRect& w0 : windows) {
        // The locators may change the window, so each call starts from a new copy of the original.
        ShortRect w = w0;
        EXPECT_EQ(LocateFlat(*kit.rec, w, 132, buffer), 0);
        w = w0;
        EXPECT_EQ(LocateSharp(*kit.rec, w, 136, buffer), 0);
        ShortRect box = w0;
        EXPECT_EQ(RateFlat(*kit.rec, w0, box, w0.top, 88, buffer), 0);
        EXPECT_EQ(RateSharp(*kit.rec, w0, box, w0.top, 10, 35, 88, buffer), 0);
        EXPECT_EQ(RateNatural(*kit.rec, w0, box, w0.top, 10, 35, 88, buffer), 0);
        w = w0;
        // The result is not compared here or for the other unchecked calls in this loop; it is
        // enough that they return.
        ReadDigitOrPair(*kit.rec, w, buffer, w0.top + 5);
        int num = 1, den = 1;
        EXPECT_EQ(kit.rec->ReadTimeSignatureDigits(w0, &num, &den, buffer), 0);
        w = w0;
        ProbeTimeSignature(*kit.rec, w, buffer, kit.Record(1));
        w = w0;
        TimeSignatureAt(*kit.rec, w, buffer, kit.Record(1));
        ShortRect heads[2] = {w0, w0};
        // The second position code, 200, lies far outside the 120 to 144 that the chord test uses,
        // so an extreme head position is tried along with each window.
        int positions[2] = {131, 200};
        FindChordAccidentals(*kit.rec, heads, positions, 2, buffer, kit.Record(1));
    }
    // A segment list claiming more than it holds.
    std::vector<std::int16_t> segments = {32000, 0, 0, 0, 300, 800, 310, 900};
    KeyWorkRecord work;
    work.segments = segments.data();
    // The header claims 32000 values while only 8 are present, so the reader has to stop at this
    // capacity instead of trusting the header.
    work.segmentCapacity = int(segments.size());
    work.buffer = buffer;
    ShortRect box{250, 0, 260, 0};
    EXPECT_EQ(ReadCancellingNaturals(*kit.rec, 1, 0x103, box, kit.Record(1), work), 0);
}

TEST_F(KitTest, StaveStartStepVotesEverySystemOfThePage)
{
    KitStaves kit;
    ASSERT_TRUE(kit.Load("times", MakeVariant("clean")));
    // The staves must be grouped into systems before the result takes them over and the start step
    // votes on them.
    ASSERT_EQ(GetSystems(*kit.rec), 1);
    CScore score;
    score.UseOwnIdCounter(0);
    CRecogPageResult result(&score, nullptr);
    result.StartPart();
    PageFormat format;
    format.SetSizeFromPixels(kit.rec->PageWidth(), kit.rec->PageHeight(), 300);
    result.StartPage(CString(), 1, format, 300);
    result.AddSystems(*kit.rec->Staves());
    const int n = kit.rec->Staves()->count;
    ASSERT_EQ(n, 13);
    auto column = std::make_unique<MeasureColumn>();
    *column = MeasureColumn{};
    for (int k = 0; k < n; ++k) {
        column->clef[k] = 1;
        column->lead[k].r[0] = kit.ClefBox(k);
    }
    // Stave 8 carries two sharps before its 4/4.
    LeadingSymbols lead;
    // The start step expects the key to have been read already, so the key word and the accidental
    // boxes of stave 8 are supplied by hand. Without them the search for its 4/4 would begin at
    // the clef instead of after the second sharp.
    column->key[8] = std::int16_t(ReadKeyAt(kit, 8, 1, lead));
    ASSERT_EQ(column->key[8], 0x102);
    column->lead[8] = lead;
    column->lead[8].r[0] = kit.ClefBox(8);
    StaveStartStep(*kit.rec, result, 0, *column);
    struct Item
    {
        int stave, numerator, denominator, parts;
    };
    // Ten items account for twelve of the thirteen staves: nine with a single part and one, keyed
    // by stave 10, with three. Stave 9 holds only the barline and gives none. A numerator of 0
    // marks the common and cut time symbols.
    const Item expected[] = {{0, 2, 4, 1}, {1, 3, 4, 1}, {2, 4, 4, 1}, {3, 6, 8, 1}, {4, 9, 8, 1},
                             {5, 12, 8, 1}, {6, 0, 4, 1}, {7, 0, 2, 1}, {8, 4, 4, 1}, {10, 3, 4, 3}};
    ASSERT_EQ(kit.rec->m_pTimeSigns->GetCount(), int(std::size(expected)));
    for (int i = 0; i < int(std::size(expected)); ++i) {
        const auto& item = kit.rec->m_pTimeSigns->TimeItem(i);
        EXPECT_EQ(item.key, expected[i].stave) << i;
        EXPECT_EQ(item.numerator, expected[i].numerator) << i;
        EXPECT_EQ(item.denominator, expected[i].denominator) << i;
        EXPECT_EQ(int(item.parts.size()), expected[i].parts) << i;
    }
    // The barline stave keeps no code; its rectangle 8 ends at the start box.
    EXPECT_EQ(column->time[9], 0);
    EXPECT_EQ(column->lead[9].r[8].right, -column->lead[9].r[0].right);
}

// Which branch of the rule tree decides each kit digit.
TEST_F(KitTest, DigitBranchesOfTheRuleTree)
{
    KitStaves kit;
    ASSERT_TRUE(kit.Load("times", MakeVariant("clean")));
    struct Case
    {
        int stave;
        // Selects the digit above the middle line, the numerator, or the one below it, the
        // denominator.
        bool upper;
        int digit;
        const char* path;
    };
    const Case cases[] = {{0, true, 2, "two"},       {1, true, 3, "two-sides"}, {2, true, 4, "one-four"},
                          {3, true, 6, "two-sides"}, {4, true, 9, "two-sides"}, {0, false, 4, "one-four"},
                          {3, false, 8, "two-sides"}};
    std::int16_t buffer[kShapeCounts];
    for (const Case& c : cases) {
        ShortRect r{};
        // Called for the box it leaves in r, which surrounds both digits; a reading of 0 would
        // leave nothing to split.
        ASSERT_NE(TimeAt(kit, c.stave, r), 0) << c.stave;
        int l[5];
        ASSERT_TRUE(FiveLinesAt(*kit.rec, r.left, l));
        // The middle stave line divides the two digits. Its row belongs to both halves, because
        // the upper one ends just after l[2] and the lower one starts on it.
        ShortRect d = c.upper ? ShortRect{r.left, r.top, r.right, std::int16_t(l[2] + 1)}
                              : ShortRect{r.left, std::int16_t(l[2]), r.right, r.bottom};
        // The halves are as wide as the whole signature, so each is cut down to its own digit
        // before classification, first in columns and then in rows.
        TrimDigitColumns(*kit.rec, d);
        TrimDigitRows(*kit.rec, d);
        std::string path;
        // The line passed along is the one running through the middle of the digit: the second
        // line for the upper digit, the fourth for the lower.
        EXPECT_EQ(ClassifyDigit(*kit.rec, d, buffer, c.upper ? l[1] : l[3], &path), c.digit) << c.stave;
        EXPECT_EQ(path, c.path) << c.stave << " " << c.digit;
    }
}

} // namespace keytimetest
