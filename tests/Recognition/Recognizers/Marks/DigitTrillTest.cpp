// Single-digit and trill-mark candidates with scripted nets and words.
#include "Recognition/Recognizers/Marks/DigitCandidates.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Recognizers/Marks/TrillCandidates.h"

#include "ScriptedTextOcr.h"
#include "StavePage.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace digittest {

using namespace bv;
using bvtest::DrawnStaves;
using bvtest::ScriptedTextOcr;
using bvtest::ScriptedWord;

// Nets that answer one label for one net and keep the windows asked.
struct ScriptedNets
{
    // The provider captures this, so the object has to stay at its address while the nets can
    // still be asked. Both members exist before the constructor body runs, which makes filling
    // asked from the provider valid.
    ScriptedNets(noveral::NetId id, int code)
    {
        nets.SetAnswerProvider([this, id, code](noveral::NetId net, const noveral::Rect& rect)
                                   -> std::optional<noveral::ScriptedAnswer> {
            // Questions to other nets get no answer and are not recorded, so asked.size() counts
            // the windows of the chosen net alone.
            if (net != id)
                return std::nullopt;
            asked.push_back(rect);
            return noveral::ScriptedAnswer{code, 0.9f, {}};
        });
    }
    noveral::Noveral nets;
    std::vector<noveral::Rect> asked;
};

// A recognizer over a stave (spacing 30, top line at 300) with scripted
// nets and a text engine holding the given lines.
struct DigitPage
{
    // The lines go into the engine before m_textAreas.Build reads it; a line added afterwards
    // would be missing from the areas built here.
    explicit DigitPage(int nCode = 20, std::vector<std::vector<ScriptedWord>> lines = {})
        : page(1000, 600, {300}, 5, 30), nets(noveral::NetId::SingleDigitsNet, nCode)
    {
        page.Finish();
        page.rec.m_pNets = &nets.nets;
        for (const auto& words : lines)
            ocr.AddLine(words);
        page.rec.m_pOcr = &ocr;
        // What the symbol driver does once the engine has read the page.
        page.rec.m_textAreas.Build(&ocr, page.rec.Staves());
    }
    // Members die in reverse order, so ocr and nets go before page. Clearing the two pointers
    // first keeps the recognizer from holding addresses of dead objects during its own
    // destruction.
    ~DigitPage()
    {
        page.rec.m_pOcr = nullptr;
        page.rec.m_pNets = nullptr;
    }
    bool TryAdd(const RectXYWH& r, int nStave = 0)
    {
        // The parameters come from stave 0 whatever nStave says, so a test can pass a stave index
        // that does not exist and still hand over valid spacing values.
        return page.rec.m_pDigits->TryAdd(r, nStave, page.rec.GetStave(0).Params());
    }

    DrawnStaves page;
    ScriptedNets nets;
    ScriptedTextOcr ocr{nullptr, nullptr};
};

TEST(DigitCandidates, TheShapeTestScalesWithTheLineSpacing)
{
    // s = 30: widths 8 to 39, heights 23 to 48, never wider than high.
    struct Case
    {
        int w, h;
        bool bAccepted;
    };
    // Every refused size breaks a single limit: 26 x 25 is wider than high, 7 and 40 miss the
    // width range, 22 and 49 the height range. The neighbours 25, 8, 39, 23 and 48 are accepted.
    for (const Case& c : {Case{20, 30, true}, Case{25, 25, true}, Case{26, 25, false}, Case{7, 30, false},
                          Case{8, 30, true}, Case{20, 22, false}, Case{20, 23, true}, Case{30, 48, true},
                          Case{30, 49, false}, Case{39, 40, true}, Case{40, 40, false}}) {
        DigitPage f;
        EXPECT_EQ(f.TryAdd(RectXYWH(500, 150, c.w, c.h)), c.bAccepted) << c.w << 'x' << c.h;
        EXPECT_EQ(f.page.rec.m_pDigits->Digits().size(), c.bAccepted ? 1u : 0u);
    }
}

TEST(DigitCandidates, TheNetsLabelGivesTheDigitAndNoSymbolRefuses)
{
    struct Case
    {
        int code;
        int digit; // -1 refused
    };
    // The accepted codes lie 17 above their digits, as 20 gives 3. The last two codes stand for no
    // digit and must refuse although the rectangle is the same.
    for (const Case& c : {Case{18, 1}, Case{20, 3}, Case{22, 5}, Case{171, -1}, Case{0, -1}}) {
        DigitPage f(c.code);
        const RectXYWH r(500, 150, 25, 40);
        EXPECT_EQ(f.TryAdd(r), c.digit >= 0) << c.code;
        if (c.digit < 0)
            continue;
        ASSERT_EQ(f.page.rec.m_pDigits->Digits().size(), 1u);
        EXPECT_EQ(f.page.rec.m_pDigits->Digits()[0].digit, c.digit);
        EXPECT_EQ(f.page.rec.m_pDigits->Digits()[0].rect.ToCRect(), r.ToCRect());
        // The square of side (6 max(w, h) + 2) / 4 about the centre.
        ASSERT_EQ(f.nets.asked.size(), 1u);
        // The longer side is 40, so the side is 242 / 4 = 60 in whole numbers. The centre lies
        // midway between first and last pixel, rounded down: columns 500 and 524 give 512, rows
        // 150 and 189 give 169.
        EXPECT_EQ(f.nets.asked[0].x, 512 - 30);
        EXPECT_EQ(f.nets.asked[0].y, 169 - 30);
        EXPECT_EQ(f.nets.asked[0].width, 60);
        EXPECT_EQ(f.nets.asked[0].height, 60);
    }
}

TEST(DigitCandidates, WordsOverTheCandidate)
{
    // The candidate (500, 150, 25, 40) has an area of 1000.
    struct Case
    {
        std::string text;
        CRect rect;
        bool bRefused;
    };
    // This rectangle covers the candidate completely, so the cases using it differ by their text
    // alone.
    const CRect all(490, 140, 540, 200);
    // Length is not the whole rule: "abcd" refuses but "*abc" does not. Nor do bytes decide, since
    // the word of two dashes takes six bytes in UTF-8 and still lets the candidate through.
    const Case cases[] = {
        {"3:", all, true},          {"12", all, false},       {"3", all, false},
        {"*abc", all, false},       {"~ab", all, false},      {"~abc", all, true},
        {"abc", all, false},        {"abcd", all, true},      {"3\xE2\x80\x94", all, true},
        {"\xE2\x80\x94\xE2\x80\x94", all, false},
        // 22 x 34 = 748 of 1000 is below three quarters; 25 x 30 = 750 is not.
        {"word", CRect(500, 150, 522, 184), false}, {"word", CRect(500, 150, 525, 180), true},
    };
    for (const Case& c : cases) {
        // The word that matters comes second in its line, after one far from the candidate, so
        // looking at the first word alone would fail the refused cases. The net answers 20, a
        // valid digit, which leaves the text as the cause of a refusal.
        DigitPage f(20, {{{"x", CRect(0, 0, 5, 5), ""}, {c.text, c.rect, ""}}});
        EXPECT_EQ(f.page.rec.m_pDigits->IsInsideText(RectXYWH(500, 150, 25, 40)), c.bRefused) << c.text;
        EXPECT_EQ(f.TryAdd(RectXYWH(500, 150, 25, 40)), !c.bRefused) << c.text;
    }
}

TEST(DigitCandidates, WithoutATextEngineEveryCandidateCountsAsText)
{
    DigitPage f;
    f.page.rec.m_pOcr = nullptr;
    // A missing engine is answered with yes, so TryAdd refuses a candidate that the same page
    // accepts when an engine is present.
    EXPECT_TRUE(f.page.rec.m_pDigits->IsInsideText(RectXYWH(500, 150, 25, 40)));
    EXPECT_FALSE(f.TryAdd(RectXYWH(500, 150, 25, 40)));
}

TEST(DigitCandidates, ClefsAndSignaturesOfTheSameStaveRefuse)
{
    struct Case
    {
        const char* what;
        int manager; // 0 clef, 1 key, 2 time
        int key;
        CRect rect;
        bool bAccepted;
    };
    // The candidate covers columns 500 to 524 and rows 150 to 189, while the symbols start at row
    // 300, so sharing columns is enough to refuse. One shared column counts (a right edge of 501),
    // but a symbol starting at 525 only touches. The symbol's key must also equal the candidate's
    // stave.
    for (const Case& c : {Case{"clef over it", 0, 0, CRect(490, 300, 510, 420), false},
                          Case{"key over it", 1, 0, CRect(520, 300, 560, 420), false},
                          Case{"time over it", 2, 0, CRect(400, 300, 501, 420), false},
                          Case{"clef beside it", 0, 0, CRect(525, 300, 560, 420), true},
                          Case{"clef of another stave", 0, 1, CRect(490, 300, 510, 420), true}}) {
        DigitPage f;
        // The order here must match the manager numbers used in the cases.
        CLocMgr* managers[] = {f.page.rec.m_pClefs.get(), f.page.rec.m_pKeySigns.get(),
                               f.page.rec.m_pTimeSigns.get()};
        managers[c.manager]->AddItem(c.key, c.rect, 1);
        EXPECT_EQ(f.TryAdd(RectXYWH(500, 150, 25, 40)), c.bAccepted) << c.what;
    }
}

TEST(DigitCandidates, OutsideThePageOrTheStaves)
{
    DigitPage f;
    // The right edge would be 990 + 25 = 1015 on a page 1000 wide.
    EXPECT_FALSE(f.TryAdd(RectXYWH(990, 150, 25, 40))) << "reaches out of the page";
    // The candidate itself fits, but the square is centred on column 14 and would start at 14 - 30
    // = -16.
    EXPECT_FALSE(f.TryAdd(RectXYWH(2, 150, 25, 40))) << "the net's square reaches out of the page";
    EXPECT_FALSE(f.TryAdd(RectXYWH(500, 150, 25, 40), 1)) << "no stave 1";
    EXPECT_FALSE(f.TryAdd(RectXYWH(500, 150, 25, 40), -1));
    EXPECT_TRUE(f.page.rec.m_pDigits->Digits().empty());
    // The same rectangle is accepted on stave 0, which shows that the stave index caused the two
    // refusals above and gives the reset an entry to remove.
    EXPECT_TRUE(f.TryAdd(RectXYWH(500, 150, 25, 40)));
    f.page.rec.ResetPage();
    EXPECT_TRUE(f.page.rec.m_pDigits->Digits().empty()) << "the page's reset empties the list";
}

// --- trills ---------------------------------------------------------------------------------

// A "tr" with its top at y: the t (stem and cross bar), the r (stem and
// arm) one pixel apart, or touching.
void DrawTr(DrawnStaves& page, int y, bool bTouching = false)
{
    page.Fill(500, y, 5, 25);
    page.Fill(496, y + 6, 15, 4);
    // The cross bar ends at column 510, so 512 leaves one blank column. With 511 the bar's last
    // pixel (510, y + 9) and the stem's first (511, y + 10) meet at a corner, which joins them
    // only if diagonal neighbours count as connected.
    const int rx = bTouching ? 511 : 512;
    page.Fill(rx, y + 10, 4, 15);
    page.Fill(rx + 4, y + 10, 11, 4);
}

struct TrillPage
{
    explicit TrillPage(int nCode = 201) : page(1000, 500, {200}), nets(noveral::NetId::TrillNet, nCode) {}
    // Kept apart from the constructor so that a test can draw its ink and add its text lines
    // first. Without bOcr the recognizer has no engine, even if lines were added.
    void Finish(bool bOcr)
    {
        page.Finish();
        page.rec.m_pNets = &nets.nets;
        page.rec.m_pOcr = bOcr ? &ocr : nullptr;
    }
    ~TrillPage()
    {
        page.rec.m_pOcr = nullptr;
        page.rec.m_pNets = nullptr;
    }
    noveral::SymbolData Classify(const RectXYWH& r)
    {
        TrillCandidateTest test(&page.rec);
        return test.Classify(r);
    }

    DrawnStaves page;
    ScriptedNets nets;
    ScriptedTextOcr ocr{nullptr, nullptr};
};

TEST(TrillCandidates, ATrAboveTheStaveIsAssembledAndRead)
{
    TrillPage f;
    DrawTr(f.page, 100);
    f.Finish(true);
    const noveral::SymbolData d = f.Classify(RectXYWH(496, 100, 31, 25));
    EXPECT_EQ(d.code, 201);
    EXPECT_EQ(d.x, 496);
    EXPECT_EQ(d.y, 100);
    EXPECT_EQ(d.width, 31);
    EXPECT_EQ(d.height, 25);
    // The square of side 2 max(w, h) centred on the mark.
    ASSERT_EQ(f.nets.asked.size(), 1u);
    // The side is 2 * 31 = 62. The centre is column 511 and row 112, so the square starts at 511 -
    // 31 = 480 and 112 - 31 = 81.
    EXPECT_EQ(f.nets.asked[0].x, 480);
    EXPECT_EQ(f.nets.asked[0].y, 81);
    EXPECT_EQ(f.nets.asked[0].width, 62);
    EXPECT_EQ(f.nets.asked[0].height, 62);

    TrillCandidateTest test(&f.page.rec);
    // Given the t alone, 15 wide, the search returns the box of the r, starting past the blank
    // column 511. A width of 0 means that no second part was found, as for the glyph of width 20
    // below.
    const RectXYWH second = test.FindSecondPart(RectXYWH(496, 100, 15, 25), 20);
    EXPECT_EQ(second.ToCRect(), CRect(512, 110, 527, 125));
    EXPECT_EQ(test.FindSecondPart(RectXYWH(496, 100, 20, 25), 20).width, 0) << "a first glyph too wide";
}

TEST(TrillCandidates, TextAroundTheMark)
{
    struct Case
    {
        const char* what;
        bool bLeftInk, bRightInk, bLine, bEngine;
        bool bRead;
    };
    // A mark is refused when all four conditions hold together; each later case drops one of them
    // and is read.
    for (const Case& c : {Case{"inside a text line", true, true, true, true, false},
                          Case{"at the end of a text line", true, false, true, true, true},
                          Case{"ink on both sides but no line", true, true, false, true, true},
                          Case{"no text engine", true, true, true, false, true}}) {
        TrillPage f;
        DrawTr(f.page, 100);
        // This ink ends at column 494, leaving column 495 blank before the mark. The ink on the
        // right starts at 536, nine columns after the mark's last one, 526.
        if (c.bLeftInk)
            f.page.Fill(464, 100, 31, 25);
        if (c.bRightInk)
            f.page.Fill(536, 100, 22, 25);
        if (c.bLine)
            f.ocr.AddLine({{"alla", CRect(440, 95, 520, 128), ""}, {"tr", CRect(520, 95, 600, 128), ""}});
        f.Finish(c.bEngine);
        EXPECT_EQ(f.Classify(RectXYWH(496, 100, 31, 25)).code, c.bRead ? 201 : 0) << c.what;
    }
}

TEST(TrillCandidates, PlaceAndShapeRefusals)
{
    struct Case
    {
        const char* what;
        int y;
        bool bTouching;
        bool bLoneStroke;
        int code;
    };
    // The net would answer 201 for whatever it is shown, so a code of 0 comes from the checks
    // around it. At y = 190 the mark covers rows 190 to 214 and crosses the stave's top line at
    // 200.
    for (const Case& c : {Case{"above the stave", 100, false, false, 201},
                          Case{"one component", 100, true, false, 201},
                          Case{"below the last stave", 320, false, false, 0},
                          Case{"on the stave", 190, false, false, 0},
                          Case{"a lone stroke", 100, false, true, 0}}) {
        TrillPage f;
        if (c.bLoneStroke)
            f.page.Fill(500, c.y, 5, 25);
        else
            DrawTr(f.page, c.y, c.bTouching);
        f.Finish(true);
        // The box asked for is 31 x 25 even for the lone stroke, so its size cannot give the
        // stroke away; the ink inside has to.
        const noveral::SymbolData d = f.Classify(RectXYWH(496, c.y, 31, 25));
        EXPECT_EQ(d.code, c.code) << c.what;
        if (c.code == 0)
            EXPECT_EQ(d.width, 0) << c.what << ": a refusal is all zero";
    }
    TrillPage f;
    DrawTr(f.page, 100);
    f.Finish(true);
    // The box would end at 990 + 31 = 1021, beyond the page width of 1000.
    EXPECT_EQ(f.Classify(RectXYWH(990, 100, 31, 25)).code, 0) << "out of the page";
}

} // namespace digittest
