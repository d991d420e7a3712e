// Accidentals, key signatures, time-signature digits, time signatures at
// the stave starts and key changes, on kit pages and small fixtures.
#include "Recognition/Accidentals.h"
#include "Recognition/KeySignatures.h"
#include "Recognition/PageRecognizer.h"
#include "Recognition/TimeDigits.h"
#include "Recognition/TimeSignatures.h"

#include "ImageEditor/DibImage.h"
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
    // Declared before rec and so destroyed after it: the bitmap whose bits were handed to
    // FindStaves outlives the reader.
    omrkit::RenderedPage drawn;
    std::unique_ptr<CPageRecognizer> rec = std::make_unique<CPageRecognizer>();
    int dpi = 300;
    QJsonArray symbols;

    // Gives false when the page name is unknown, when stave detection fails, or when it finds
    // another number of staves than were drawn. The last check matters for every test here,
    // because one index k is used both for the detected records and for the drawn truth.
    bool Load(const std::string& page, const omrkit::Variant& variant)
    {
        const auto pages = omrkit::StandardPages();
        const omrkit::PageSpec* spec = omrkit::FindPage(pages, page);
        if (!spec)
            return false;
        drawn = omrkit::Render(*spec, variant);
        dpi = variant.dpi;
        symbols = drawn.truth["symbols"].toArray();
        // The reader is told the page's size and resolution before it looks for staves in the
        // bits.
        rec->SetPage(GetImageWidth(drawn.bilevel.get()), GetImageHeight(drawn.bilevel.get()), dpi);
        if (FindStaves(*rec, drawn.bilevel->bits) != 1)
            return false;
        return rec->Staves()->count == int(drawn.truth["staves"].toArray().size());
    }
    ~KitStaves()
    {
        if (rec)
            rec->ResetPage();
    }
    // Kit measures are in pixels at 300 dpi. A measure of 165 becomes 330 at 600 dpi and 82 at 150
    // dpi, the half pixel being cut off.
    int Px(double units) const { return int(units * dpi / 300.0); }
    const StaveRecord& Record(int k) const { return rec->Staves()->records[k]; }
    // The row of the first line is word 2 of a sample and the other lines follow it. Bottom uses
    // the same layout: with five lines it reads word 2 + 5 - 1 = 6.
    int Top(int k) const { return Record(k).FirstSample()[2]; }
    int Bottom(int k) const
    {
        const std::int32_t* s = Record(k).FirstSample();
        return s[2 + SampleLineCount(s) - 1];
    }
    // The clef box the clef step would give: the room left at the start.
    ShortRect ClefBox(int k) const
    {
        // The rows come from the detected stave, the columns from fixed kit measures. At 300 dpi
        // the box runs from 165 to 235, and its right edge is where several tests start looking
        // for accidentals.
        return ShortRect{std::int16_t(Px(165)), std::int16_t(Top(k)), std::int16_t(Px(235)), std::int16_t(Bottom(k))};
    }
    // Truth symbols of a stave with one of the codes, left of x (pixels).
    std::vector<QJsonObject> Symbols(int k, std::initializer_list<int> codes, int nBefore = 1 << 30) const
    {
        // Keeps the symbols in the order of the truth list. The limit is compared with a symbol's
        // left edge, so one that starts before nBefore and reaches past it is still included; the
        // default limit lies beyond any page.
        std::vector<QJsonObject> out;
        for (const auto& v : symbols) {
            const QJsonObject o = v.toObject();
            const int code = o["code"].toInt();
            if (o["stave"].toInt() != k || o["box"].toArray()[0].toInt() >= nBefore)
                continue;
            for (int c : codes)
                if (c == code)
                    out.push_back(o);
        }
        return out;
    }
};

omrkit::Variant MakeVariant(const std::string& name)
{
    // A name that is not among the standard variants gives a default Variant and no failure.
    const auto variants = omrkit::StandardVariants();
    const omrkit::Variant* v = omrkit::FindVariant(variants, name);
    return v ? *v : omrkit::Variant{};
}

// The key word the kit drew on stave k (before x).
int DrawnKey(const KitStaves& kit, int k, int nBefore = 1 << 30)
{
    // Builds the word in the form ReadKeySignature returns: the count in the low bits, with 0x100
    // added for sharps or 0x200 for flats. Three sharps are 0x103, four flats 0x204 and an open
    // key 0. Sharps decide if a stave has both.
    const int sharps = int(kit.Symbols(k, {128}, nBefore).size()), flats = int(kit.Symbols(k, {32}, nBefore).size());
    return sharps ? sharps | 0x100 : (flats ? flats | 0x200 : 0);
}

// Reads the key of stave k as if the clef step had just run. The stave must be selected first, and
// both leading boxes start as the clef box, since the reader is given the second one to work from.
// The count buffer is lent to the work record for this call only.
int ReadKeyAt(KitStaves& kit, int k, int nClefKind, LeadingSymbols& lead)
{
    SelectCurrentStave(*kit.rec, k);
    lead = LeadingSymbols{};
    lead.r[0] = kit.ClefBox(k);
    lead.r[1] = lead.r[0];
    std::int16_t buffer[kShapeCounts];
    KeyWorkRecord work;
    work.buffer = buffer;
    return ReadKeySignature(*kit.rec, 1, nClefKind, &lead.r[1], kit.Record(k), work);
}

// --- scorers and locators ----------------------------------------------------------

TEST(AccidentalScore, PointTotalsAtTheRejectionEdges)
{
    struct Case
    {
        int (*perMille)(int);
        int reject;
        int nextPerMille;
    };
    // Each row holds the highest point total that is still refused and the score of the next one.
    // For flats the scale runs from 18 to 27 points, so 19 points give 1000 / 9 = 111 after
    // cutting, and 27 give the full 1000.
    const Case cases[] = {{FlatPerMille, 18, 111}, {NaturalPerMille, 28, 41}, {SharpPerMille, 33, 37}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.perMille(c.reject), 0) << c.reject;
        EXPECT_EQ(c.perMille(c.reject + 1), c.nextPerMille) << c.reject;
        EXPECT_EQ(c.perMille(0), 0);
    }
    EXPECT_EQ(FlatPerMille(27), 1000);
}

TEST(AccidentalProfiles, PeakStartColumnStopsAfterARiseAndFall)
{
    struct Case
    {
        std::vector<std::int16_t> counts;
        int peak, tolerance, fromLeft, fromRight;
    };
    // A column counts when it is within the tolerance of the peak, and the result moves on only to
    // a higher one. In the last row the limit is 9 - 4 = 5: from the left 6 gives way to 7 in
    // column 2, from the right the 7 in column 3 stays because column 2 is merely equal. With no
    // column near the peak the answer is -1.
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
        // The walk from the right takes the index of the last column, not the number of columns.
        EXPECT_EQ(PeakStartColumnFromRight(c.counts.data(), n - 1, c.peak, c.tolerance), c.fromRight);
    }
    // Three of the five counts are zero, but a box without height reports none empty. MinOfRange
    // includes both ends, so 1 to 1 gives the 3 itself. The overlapping boxes share 50 of 100
    // pixels, hence 500 per mille.
    const std::int16_t rows[] = {0, 3, 0, 0, 2};
    EXPECT_EQ(CountEmptyColumns(ShortRect{0, 10, 5, 15}, rows), 3);
    EXPECT_EQ(CountEmptyColumns(ShortRect{0, 10, 5, 10}, rows), 0);
    EXPECT_EQ(MinOfRange(rows, 1, 1), 3);
    EXPECT_EQ(MinOfRange(rows, 1, 4), 0);
    EXPECT_EQ(OverlapPerMille(ShortRect{0, 0, 10, 10}, ShortRect{5, 0, 15, 10}), 500);
    EXPECT_EQ(OverlapPerMille(ShortRect{0, 0, 10, 10}, ShortRect{11, 0, 15, 10}), 0);
}

class KitTest : public ::testing::Test
{
protected:
    // The app member is built before SetUp runs, so the fonts are registered with the application
    // in place. A failed assertion here keeps the test body from running.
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
        // A copy is needed because the locator can move the window it is given. For an unknown
        // kind both edges must come back as they were, besides the zero result.
        const ShortRect before = w;
        EXPECT_EQ(LocateAccidental(*kit.rec, kind, w, 136, buffer), 0) << kind;
        EXPECT_EQ(w.left, before.left);
        EXPECT_EQ(w.right, before.right);
    }
    ShortRect w{std::int16_t(kit.ClefBox(1).right), 0, std::int16_t(kit.ClefBox(1).right + 100), 0};
    // The counter-check: the same window does hold a sharp, so the zeros above come from the kind
    // and not from an empty search area.
    EXPECT_GT(LocateAccidental(*kit.rec, kLocateSharp, w, 136, buffer), 0);
}

// --- key signatures -------------------------------------------------------------

struct KeyPage
{
    const char* page;
    int clefKind;
};

class KeysInClefs : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override { ASSERT_TRUE(RegisterNotationFonts()); }
    bvtest::ScopedGuiApp app;
};

// Runs once per variant over four pages, one for each clef. Misread staves are gathered in one
// string and not reported singly, so a failure lists every wrong stave of a page. The words are
// printed in hex to keep the sharp or flat mark apart from the count.
TEST_P(KeysInClefs, EveryKeyOfEveryClefIsRead)
{
    const KeyPage pages[] = {{"keys-treble", 1}, {"keys-bass", 2}, {"keys-alto", 4}, {"keys-tenor", 5}};
    for (const KeyPage& p : pages) {
        KitStaves kit;
        ASSERT_TRUE(kit.Load(p.page, MakeVariant(GetParam()))) << p.page;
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

INSTANTIATE_TEST_SUITE_P(Variants, KeysInClefs, ::testing::Values("clean", "dpi150", "dpi600", "noise", "rot+0.3"));

} // namespace keytimetest
namespace keytimetest {
// Prints measurements for tuning and checks little: apart from the fixture's fonts, only the
// loading of the page can fail. It shows glyph sizes, the drawn sharps of stave 3, the ink counts
// per column right of the clef box, and what LocateSharp returns.
TEST_F(KitTest, DebugDump)
{
    for (int g : {0x72, 0x74, 0x76, 0x4D, 0x6A, 0x6B, 0x30, 0x31, 0x34, 0x38, 0x26, 0x3F, 0x6F, 0x70, 0x71}) {
        const QRectF b = notationdraw::GlyphPath(g).boundingRect();
        printf("glyph %x w %.1f h %.1f  -> sp22 w %.1f h %.1f\n", g, b.width(), b.height(), b.width() * 22 / 75, b.height() * 22 / 75);
    }
    KitStaves kit;
    ASSERT_TRUE(kit.Load("keys-treble", MakeVariant("clean")));
    SelectCurrentStave(*kit.rec, 3);
    for (auto& o : kit.Symbols(3, {128})) {
        const QJsonArray b = o["box"].toArray();
        printf("sym %d %d %d %d\n", b[0].toInt(), b[1].toInt(), b[2].toInt(), b[3].toInt());
    }
    printf("clef %d %d lines top %d bottom %d\n", kit.ClefBox(3).left, kit.ClefBox(3).right, kit.Top(3), kit.Bottom(3));
    std::int16_t buf[kShapeCounts];
    // The counts are written into buf, so the later LocateSharp call, which gets the same buffer,
    // may come only after they are printed.
    ShapeCounts p = ShapeColumns(*kit.rec, kit.ClefBox(3).right, kit.Top(3), kit.ClefBox(3).right + 100, kit.Bottom(3), buf);
    for (int i = 0; i < p.n; ++i) printf("%d ", p[i]);
    printf("\n");
    ShortRect w{std::int16_t(kit.ClefBox(3).right), 0, std::int16_t(kit.ClefBox(3).right + 88), 0};
    printf("locate %d\n", LocateSharp(*kit.rec, w, 136, buf));
}
}
