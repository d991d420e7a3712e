// The rest recogniser: whole and half rests by their place on the staff,
// the typed rests by their templates, the shape measurements and the rests
// net's labels, on drawn staves with the notation font's rests.
#include "DrawnGlyph.h"
#include "DrawnPage.h"

#include "NotationDraw.h"
#include "support/ScopedGuiApp.h"
#include "UI/Fonts/NotationFont.h"

#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/Recognizers/Rests/RestRecognizer.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <gtest/gtest.h>

#include <QPainterPath>

#include <memory>
#include <optional>
#include <vector>

namespace resttest {

using namespace bv;
using drawntest::kM;
using notationdraw::Anchor;

constexpr int kTop = 200; // lines at 200, 220, 240, 260, 280

// Font codes of the rests.
constexpr int kWholeGlyph = 0x61;
constexpr int kHalfGlyph = 0x63;
constexpr int kQuarterGlyph = 0x64;
constexpr int kEighthGlyph = 0x65;
constexpr int kSixteenthGlyph = 0x66;
constexpr int kThirtySecondGlyph = 0x67;

// A drawn stave (lines drawn) with a rest recogniser over it.
struct RestPage : drawntest::DrawnPage
{
    RestPage() : drawntest::DrawnPage(700, 500, kTop, true) {}

    CRect Glyph(int code, double x, double y, Anchor anchor)
    {
        return drawntest::FillGlyph(*this, code, x, y, anchor);
    }
    void Finish()
    {
        ASSERT_TRUE(Encode());
        rec.GetStave(0).Params().Init(&staves.records[0], rec.m_pPageInfo, 12, 14, 0);
        profile.assign(2000, 0);
        recognizer = std::make_unique<CRestRecognizer>(&rec, &rec.m_runPage, nullptr, nullptr, &staves,
                                                       profile.data(), int(profile.size()));
    }
    int Classify(CRect r, int stave = 0)
    {
        int value = 0, confidence = 0;
        return recognizer->IsRest(r, stave, value, confidence) ? value : 0;
    }

    bvtest::ScopedGuiApp app;
    std::vector<std::int16_t> profile;
    std::unique_ptr<CRestRecognizer> recognizer;
};

double Y(double pos)
{
    return kTop + pos * kM / 2.0;
}

TEST(RestClassifier, WholeAndHalfRestsByTheirLine)
{
    RestPage f;
    const CRect whole = f.Glyph(kWholeGlyph, 150, Y(2), Anchor::Top);
    const CRect half = f.Glyph(kHalfGlyph, 300, Y(4), Anchor::Bottom);
    f.Finish();
    EXPECT_EQ(f.Classify(whole), kRestWhole);
    EXPECT_EQ(f.Classify(half), kRestHalf);
    // Not changed for whole and half rests.
    CRect r = whole;
    int value = 0, confidence = 0;
    ASSERT_TRUE(f.recognizer->IsRest(r, 0, value, confidence));
    EXPECT_EQ(r, whole);
    EXPECT_EQ(confidence, 0);
}

TEST(RestClassifier, BlockBetweenTwoLedgerLinesIsRefused)
{
    RestPage f;
    // Above the stave: ledger lines at 140 and 160, a block resting between
    // them touching both.
    f.Fill(120, 140, 80, 2);
    f.Fill(120, 160, 80, 2);
    f.Fill(145, 142, 28, 18);
    f.Finish();
    CRect q(145, 142, 173, 160);
    EXPECT_TRUE(f.recognizer->SetStave(q, 0));
    EXPECT_FALSE(f.recognizer->IsWholeOrHalfRest(q));
    EXPECT_EQ(f.Classify(CRect(145, 142, 173, 160)), 0);
    // One ledger line only: a whole rest hanging from it.
    RestPage g;
    g.Fill(120, 140, 80, 2);
    g.Fill(145, 142, 28, 10);
    g.Finish();
    CRect one(145, 142, 173, 152);
    ASSERT_TRUE(g.recognizer->SetStave(one, 0));
    EXPECT_TRUE(g.recognizer->IsWholeOrHalfRest(one));
    EXPECT_TRUE(g.recognizer->m_bHangs);
}

TEST(RestClassifier, TypedRestsInAndOutsideTheStave)
{
    // In the stave the glyphs stand on their own origin as engraved (the
    // thirty-second rest's hooks in the spaces); outside it they are
    // centred on the position.
    struct Case
    {
        int glyph;
        double pos;
        Anchor anchor;
        int value;
    };
    const Case cases[] = {
        {kQuarterGlyph, 4, Anchor::Origin, kRestQuarter},
        {kEighthGlyph, 4, Anchor::Origin, kRestEighth},
        {kSixteenthGlyph, 4, Anchor::Origin, kRestSixteenth},
        {kThirtySecondGlyph, 5, Anchor::Origin, kRestThirtySecond},
        {kQuarterGlyph, -7, Anchor::Centre, kRestQuarter},
        {kEighthGlyph, -6, Anchor::Centre, kRestEighth},
        {kSixteenthGlyph, -8, Anchor::Centre, kRestSixteenth},
        {kThirtySecondGlyph, 16, Anchor::Centre, kRestThirtySecond},
    };
    for (const Case& c : cases) {
        RestPage f;
        const CRect box = f.Glyph(c.glyph, 300, Y(c.pos), c.anchor);
        f.Finish();
        CRect r = box;
        int value = 0, confidence = 0;
        EXPECT_TRUE(f.recognizer->IsRest(r, 0, value, confidence));
        EXPECT_EQ(value, c.value) << "glyph " << c.glyph << " at " << c.pos;
        // The measured rectangle is given back, with the template's score.
        EXPECT_GE(confidence, 85);
        EXPECT_GE(r.Height(), box.Height() - kM / 2);
    }
}

TEST(RestClassifier, SizeAndStaveLimitsComeFirst)
{
    RestPage f;
    f.Fill(300, 150, 12, 170); // taller than H + 4m = 160
    f.Fill(400, 225, 12, 18);  // not taller than m once fitted
    const CRect eighthBox = f.Glyph(kEighthGlyph, 500, Y(4), Anchor::Centre);
    f.Finish();
    EXPECT_EQ(f.Classify(CRect(300, 150, 312, 320)), 0);
    EXPECT_EQ(f.Classify(CRect(400, 225, 412, 243)), 0);
    // A stave above 35 is never classified.
    CRect r = eighthBox;
    EXPECT_FALSE(f.recognizer->SetStave(r, 36));
    EXPECT_EQ(f.Classify(eighthBox, 36), 0);
}

TEST(RestClassifier, QuarterScoreVerdicts)
{
    struct Case
    {
        double score;
        QuarterVerdict verdict;
    };
    const Case cases[] = {
        {0.836, QuarterVerdict::Accept}, {0.835, QuarterVerdict::Retry},  {0.75, QuarterVerdict::Retry},
        {0.7, QuarterVerdict::Retry},    {0.699, QuarterVerdict::Refuse}, {0.0, QuarterVerdict::Refuse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuarterVerdictOf(c.score), c.verdict) << c.score;
    // The unbounded last row of the quarter template always contributes.
    const RestTemplateRow rows[2] = {{0.0, 1.0, 0.5}, {0.0, 0.0, 0.2, false}};
    const double values[2] = {2.0, 0.7};
    EXPECT_DOUBLE_EQ(RestTemplateScore(rows, values, 2), 0.25);
}

TEST(RestMeasures, FullRowShareIgnoresBandsOnStaffLines)
{
    RestPage f;
    f.Fill(200, 219, 20, 4); // across the line at 220
    f.Fill(300, 227, 20, 4); // between the lines at 220 and 240
    f.Finish();
    CRect q(200, 205, 220, 235);
    ASSERT_TRUE(f.recognizer->SetStave(q, 0));
    EXPECT_DOUBLE_EQ(f.recognizer->FullRowShare(q), 1.0);
    const CRect between(300, 205, 320, 235);
    EXPECT_DOUBLE_EQ(f.recognizer->FullRowShare(between), 1.0 - 4.0 / 30.0);
}

TEST(RestMeasures, JaggedProfileAroundAnEmptyColumn)
{
    struct Case
    {
        int spacing;
        int height; // of the columns beside the gap
        bool jagged;
    };
    // The limit is m, and 0.75 m from m = 20 on.
    const Case cases[] = {{20, 15, false}, {20, 16, true}, {19, 19, false}, {19, 20, true}};
    for (const Case& c : cases) {
        RestPage f;
        f.staves.records[0].w[kSwSpacing] = c.spacing;
        f.Fill(300, 100, 6, c.height);
        f.Fill(307, 100, 6, c.height);
        f.Finish();
        const CRect q(300, 100, 313, 130);
        ASSERT_TRUE(f.recognizer->SetStave(q, 0));
        EXPECT_EQ(f.recognizer->IsJagged(q), c.jagged) << c.spacing << " " << c.height;
    }
}

TEST(RestMeasures, StraightStrokeRefusesAQuarterRest)
{
    RestPage f;
    f.Fill(300, 90, 6, 30); // a vertical stroke 1.5 m long
    const CRect quarter = f.Glyph(kQuarterGlyph, 450, Y(-7), Anchor::Centre);
    f.Finish();
    CRect q(300, 90, 306, 120);
    ASSERT_TRUE(f.recognizer->SetStave(q, 0));
    EXPECT_GT(f.recognizer->StraightRun(q), 1.0);
    EXPECT_FALSE(f.recognizer->IsQuarterRest(q));
    ASSERT_TRUE(f.recognizer->SetStave(quarter, 0));
    EXPECT_LE(f.recognizer->StraightRun(quarter), 1.0);
}

TEST(RestMeasures, HookWindowOnTheUpperHookMovesDown)
{
    // A ball continuing down from the top, then a second ball two spacings
    // below the top.
    auto measure = [](bool bUpperHook) {
        RestPage f;
        f.Fill(300, 100, 12, 30);
        f.Fill(300, 140, 12, 12);
        f.Fill(312, 100, 4, 60); // the stroke on the right
        f.Finish();
        const CRect q(300, 100, 320, 170);
        EXPECT_TRUE(f.recognizer->SetStave(q, 0));
        if (bUpperHook)
            f.recognizer->m_hook1Box = CRect(300, 100, 312, 112);
        f.recognizer->MeasureSixteenthHook2(q);
        return f.recognizer->m_flagBox;
    };
    EXPECT_EQ(measure(false).top, 100);
    EXPECT_GE(measure(true).top, 120);
}

TEST(RestMeasures, EighthFlagDescentStopsAtTheRectangle)
{
    // A solid column reaching the page bottom: the flag's descent ends at
    // q's bottom.
    RestPage f;
    f.Fill(300, 300, 14, 200);
    f.Finish();
    const CRect q(300, 300, 314, 330);
    ASSERT_TRUE(f.recognizer->SetStave(q, 0));
    f.recognizer->MeasureEighthFlag(q);
    EXPECT_LE(f.recognizer->m_flagBox.bottom, q.bottom);
    EXPECT_FALSE(f.recognizer->m_flagBox.IsRectNull());
    // The next component starts with no boxes of this one.
    ASSERT_TRUE(f.recognizer->SetStave(CRect(400, 100, 420, 140), 0));
    EXPECT_TRUE(f.recognizer->m_flagBox.IsRectNull());
    EXPECT_TRUE(f.recognizer->m_stemBox.IsRectNull());
}

// --- the rests net ---

struct NetPage : RestPage
{
    void Answer(int code)
    {
        nets.SetAnswerProvider([this, code](noveral::NetId id, const noveral::Rect& r) -> std::optional<noveral::ScriptedAnswer> {
            if (id != noveral::NetId::RestsNet)
                return std::nullopt;
            asked.push_back(r);
            noveral::ScriptedAnswer a;
            a.code = code;
            a.confidence = 1.0f;
            return a;
        });
        rec.m_pNets = &nets;
    }
    ~NetPage() { rec.m_pNets = nullptr; }
    noveral::Noveral nets;
    std::vector<noveral::Rect> asked;
};

TEST(RestNet, LabelsGiveRestValues)
{
    struct Case
    {
        int label;
        int value;
        int labelOut;
    };
    const Case cases[] = {{115, 5, 115}, {199, 5, 199}, {200, 5, 200}, {116, 6, 116}, {117, 7, 117},
                          {114, 4, 114}, {195, 4, 195}, {120, 15, 120}, {0, 15, 0}};
    for (const Case& c : cases) {
        NetPage f;
        const RectXYWH region(300, 225, 14, 30);
        f.Fill(region.left, region.top, region.width, region.height); // ink where the net looks
        f.Finish();
        f.Answer(c.label);
        noveral::SymbolData out;
        EXPECT_EQ(f.recognizer->ClassifyNetLabel(region, RectXYWH(270, 200, 81, 81), out, f.rec.GetStave(0)), c.value)
            << c.label;
        EXPECT_EQ(out.code, c.labelOut);
        EXPECT_EQ(out.x, 300);
        EXPECT_EQ(out.height, 30);
    }
}

TEST(RestNet, BrokenQuarterPiecesAreStretched)
{
    // b = (9m + 2) / 4 = 45.
    struct Case
    {
        int label;
        int height;
        RectXYWH expected;
        int labelOut;
    };
    const Case cases[] = {
        {197, 30, RectXYWH(300, 210, 14, 45), 114},
        {198, 30, RectXYWH(300, 195, 14, 45), 114},
        {197, 45, RectXYWH(300, 210, 14, 45), 197},
    };
    for (const Case& c : cases) {
        NetPage f;
        f.Finish();
        f.Answer(c.label);
        noveral::SymbolData out;
        EXPECT_EQ(f.recognizer->ClassifyNetLabel(RectXYWH(300, 210, 14, c.height), RectXYWH(270, 200, 81, 81), out,
                                                 f.rec.GetStave(0)),
                  kRestQuarter);
        EXPECT_EQ(RectXYWH(out.x, out.y, out.width, out.height).ToCRect(), c.expected.ToCRect()) << c.label;
        EXPECT_EQ(out.code, c.labelOut);
    }
}

TEST(RestNet, WholeOrHalfByTheInkBetweenRestAndLines)
{
    NetPage f;
    const CRect whole = f.Glyph(kWholeGlyph, 150, Y(2), Anchor::Top);
    const CRect half = f.Glyph(kHalfGlyph, 300, Y(4), Anchor::Bottom);
    // Solid blocks on a line and above the staff.
    for (const CRect& r : {CRect(450, 235, 470, 246), CRect(450, 170, 470, 180), CRect(450, 120, 470, 130)})
        f.Fill(r.left, r.top, r.Width(), r.Height());
    f.Finish();
    f.Answer(194);
    auto classify = [&](const CRect& r) {
        noveral::SymbolData out;
        const int v = f.recognizer->ClassifyNetLabel(RectXYWH(r), RectXYWH(r.left - 30, kTop, 81, 81), out,
                                                     f.rec.GetStave(0));
        return std::make_pair(v, out.code);
    };
    EXPECT_EQ(classify(whole), std::make_pair(2, 112));
    EXPECT_EQ(classify(half), std::make_pair(3, 113));
    // Centred on a line: neither line gap is searched, a whole rest.
    EXPECT_EQ(classify(CRect(450, 235, 470, 246)), std::make_pair(2, 112));
    // Outside the staff: a half rest when its bottom is within 2m of the top line.
    EXPECT_EQ(classify(CRect(450, 170, 470, 180)), std::make_pair(3, 113));
    EXPECT_EQ(classify(CRect(450, 120, 470, 130)), std::make_pair(2, 112));
}

// What the net names must have the rest's shape: a whole or half rest is
// a solid block half a space tall, the upper part of a broken eighth rest
// holds its ball, and whole quarter, sixteenth and thirty-second rests stand
// at least a space (m = 20) tall. The piece of a slur hanging under a line,
// 3 pixels thick, or an accent 12 pixels tall is none, whatever the net says.
TEST(RestNet, ABoxTooThinOrTooShortForItsRestIsNone)
{
    struct Case
    {
        const char* what;
        int label;
        int thickness; // ink rows under the line, the box 2 rows more
        int value;
    };
    const Case cases[] = {
        {"an arc's piece named a whole rest", 194, 3, kRestNone},
        {"a thin block", 194, 7, kRestWhole},
        {"a whole rest", 194, 10, kRestWhole},
        {"an arc's piece named an eighth rest's upper part", 199, 3, kRestNone},
        {"an eighth rest's upper part", 199, 9, kRestEighth},
        {"a short box named a sixteenth rest", 116, 10, kRestNone},
        {"a sixteenth rest", 116, 30, kRestSixteenth},
        {"a short box named a thirty-second rest", 117, 10, kRestNone},
        {"a short box named a quarter rest", 114, 10, kRestNone},
        {"a box a space tall named a quarter rest", 114, 18, kRestQuarter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetPage f;
        // Under the second line (y 220, 2 rows), 20 wide.
        f.Fill(400, 222, 20, c.thickness);
        f.Finish();
        f.Answer(c.label);
        noveral::SymbolData out;
        EXPECT_EQ(f.recognizer->ClassifyNetLabel(RectXYWH(400, 220, 20, 2 + c.thickness), RectXYWH(370, kTop, 81, 81),
                                                 out, f.rec.GetStave(0)),
                  c.value);
    }
}

// A quarter rest, found whole (114) or as its upper piece (197), has no
// straight stroke a space and a half long: the font's quarter rest named
// so is one; a sharp's two strokes, two spaces long, named so are none.
TEST(RestNet, AQuarterRestHasNoLongStraightStroke)
{
    for (const int label : {114, 197})
        for (const bool bSharp : {false, true}) {
            SCOPED_TRACE(std::to_string(label) + (bSharp ? " on a sharp" : " on the font's quarter rest"));
            NetPage f;
            CRect box;
            if (bSharp) {
                f.Fill(402, 210, 3, 40);
                f.Fill(412, 206, 3, 40);
                f.Fill(398, 220, 22, 5);
                f.Fill(398, 232, 22, 5);
                box = CRect(398, 206, 420, 250);
            } else {
                box = f.Glyph(kQuarterGlyph, 400, Y(4), Anchor::Centre);
                if (label == 197)
                    box.bottom = (box.top + box.bottom) / 2;
            }
            f.Finish();
            f.Answer(label);
            noveral::SymbolData out;
            EXPECT_EQ(f.recognizer->ClassifyNetLabel(RectXYWH(box), RectXYWH(box.left - 30, kTop, 81, 81), out,
                                                     f.rec.GetStave(0)),
                      bSharp ? kRestNone : kRestQuarter);
        }
}

TEST(RestNet, RegionsOutsideTheLimitsAreNeverSent)
{
    // d = (m + 1) / 2 = 10; the line span f = 81.
    struct Case
    {
        RectXYWH region;
        bool sent;
    };
    const Case cases[] = {
        {RectXYWH(300, 225, 10, 30), true},  {RectXYWH(300, 225, 9, 30), false},
        {RectXYWH(300, 200, 14, 81), true},  {RectXYWH(300, 200, 14, 82), false},
        {RectXYWH(300, 150, 14, 30), false}, // above the band
        {RectXYWH(300, 225, 14, 6), false},  // lower than (2m + 3) / 6
    };
    for (const Case& c : cases) {
        NetPage f;
        f.Fill(c.region.left, c.region.top, c.region.width, c.region.height);
        f.Finish();
        f.Answer(116);
        int value = -3;
        const noveral::SymbolData out = f.recognizer->ClassifyWithNet(c.region, f.rec.GetStave(0), value);
        EXPECT_EQ(!f.asked.empty(), c.sent) << c.region.left << "," << c.region.top << " " << c.region.width << "x"
                                           << c.region.height;
        EXPECT_EQ(value, c.sent ? kRestSixteenth : -3);
        EXPECT_EQ(out.width != 0, c.sent);
        if (c.sent) {
            // The square of the line span centred on the region.
            EXPECT_EQ(f.asked[0].width, 81);
            EXPECT_EQ(f.asked[0].y, (2 * c.region.top - 1 + c.region.height) / 2 - 40);
        }
    }
}

TEST(RestNet, ExtensionStopsAtUnevenInk)
{
    NetPage f;
    f.Fill(300, 210, 20, 40); // even ink 20 wide
    f.Fill(320, 210, 10, 20); // half as high: ends the extension
    f.Finish();
    LinesAtX lines{};
    lines.w[0] = 305;
    GetStaveLinesAt(lines, f.staves.records[0]);
    const RectXYWH r = f.recognizer->ExtendRight(RectXYWH(300, 210, 12, 40), f.rec.GetStave(0), lines);
    // The strip over columns 318-320 is still within a fifth of the mean;
    // the next one is not.
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.width, 21);
}

} // namespace resttest
