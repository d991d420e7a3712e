// Tuplet marks: the record, number reading with a scripted text engine,
// brackets and half brackets, numbers over beams, arcs with a number, and
// the rules that decide what is emitted.
#include "ScopedRecogSettings.h"
#include "ScriptedTextOcr.h"
#include "StavePage.h"

#include "Recognition/Recognizers/Lines/ArcRecord.h"
#include "Recognition/Recognizers/Beams/BeamRecords.h"
#include "Recognition/Recognizers/Lines/LineSymbols.h"
#include "Recognition/Managers/LocManagers.h"
#include "Recognition/Recognizers/Lines/OctaveLines.h"
#include "Recognition/PageRecognizer/RecogGeometry.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Recognition/Recognizers/Lines/Tuplet.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tuplettest {

using namespace bv;

// Two five-line staves (tops 150 and 400, spacing 20, lines 2 rows thick,
// W 14) with the recognizer's locators, the page's three images (the
// scripted engine reads none of them), tuplet recognition on, and every
// word engine a scripted one: a region touching one of the listed words
// reads it.
struct TupletPage
{
    TupletPage() : page(1000, 600, {150, 400})
    {
        // Recognition is switched on here for all tests; those that need it off change this value
        // or put a second settings scope over it.
        settings.Values().values[kSettingTupletRecognition] = 1;
        page.rec.CreateLocators(&page.rec.m_runPage, nullptr, &page.rec);
    }
    // The image pointers are borrowed from the drawn page and from pixStandIn, so they are cleared
    // before the members they point to go away.
    ~TupletPage() { page.rec.m_pageImages = {}; }
    // Encodes the drawing, sets the staves up and the locator on stave 0.
    void Ready(bool bImages = true)
    {
        // Finish comes first because the image pointers and the locator below use what it
        // prepares. Tests therefore draw before calling Ready; ink added afterwards would not be
        // in the encoded page.
        page.Finish();
        // The scripted engines read none of the three images; a stand-in
        // marks the page's picture as present.
        if (bImages)
            page.rec.m_pageImages = {page.image->header, page.image.get(), reinterpret_cast<Pix*>(pixStandIn)};
        Loc().m_pStaves = &page.staves;
        Loc().m_nStaves = page.staves.count;
        Loc().SetCurrentStave(0);
    }
    CLocLineSymbols& Loc() { return *page.rec.m_pLineSymbols; }
    CArray<CTuplet*>& Tuplets() { return Loc().m_tuplets; }
    // A filled block standing for a printed digit.
    CRect Digit(int x, int y, int w = 12, int h = 22)
    {
        page.Fill(x, y, w, h);
        // Right and bottom are exclusive: a digit at (500, 100) of 12 x 22 covers columns 500 to
        // 511 and gives (500, 100, 512, 122). The tests compare number rectangles with this value.
        return CRect(x, y, x + w, y + h);
    }
    // A horizontal line (2 rows) from x0 to x1 inclusive at row y, with
    // hooks of the given reach at its ends (positive down, negative up, 0
    // none).
    void Bracket(int x0, int x1, int y, int nLeftHook, int nRightHook)
    {
        page.Fill(x0, y, x1 - x0 + 1, 2);
        // The right hook starts at x1 - 1 and is 2 wide, so it ends exactly at x1. With y 100 a
        // hook of 14 covers rows 100 to 114 and one of -14 covers rows 87 to 101; both include the
        // line's own two rows.
        for (const auto& [x, h] : {std::pair{x0, nLeftHook}, std::pair{x1 - 1, nRightHook}}) {
            if (h > 0)
                page.Fill(x, y, 2, h + 1);
            else if (h < 0)
                page.Fill(x, y + 1 + h, 2, -h + 1);
        }
    }
    void Word(const std::string& text, const CRect& rect) { words.push_back({text, rect, {}}); }

    // Declared before the other members, so the settings are in force while the page is built and
    // are given back last.
    recogtest::ScopedSettings settings;
    std::vector<bvtest::ScriptedWord> words;
    // A word is returned whole when its rectangle shares some area with the region; meeting at an
    // edge is not enough. The script reads the words at request time, so they may be added after
    // the engine is installed. It holds this object's address, so a TupletPage must not be copied
    // or moved.
    bvtest::ScopedTextOcr ocr{[this](const CRect& region) {
        std::vector<bvtest::ScriptedWord> out;
        for (const bvtest::ScriptedWord& w : words) {
            CRect common;
            if (common.IntersectRect(&w.rect, &region))
                out.push_back(w);
        }
        return out;
    }};
    bvtest::DrawnStaves page;
    alignas(16) unsigned char pixStandIn[16] = {};
};

TEST(TupletRecord, PartsGrowTheBoundsAndPlaceTheNumberRegion)
{
    // The null arguments show that the record's geometry works without a page or a recognizer.
    CTuplet t(nullptr, nullptr);
    EXPECT_EQ(t.m_nKind, CTuplet::kUnconfirmed);
    EXPECT_EQ(t.m_nNumber, 3);
    EXPECT_TRUE(t.NumberRegion(30).IsRectEmpty()) << "no part, no region";
    t.SetLeftPart(CRect(100, 50, 140, 60));
    EXPECT_FALSE(t.Complete());
    t.SetSide(-1);
    // The region starts one column after the part, at 141, and takes the 30 passed in as its
    // width. Its rows go the part's height, 10, to either side of the part's top: 50 - 10 to 50 +
    // 10.
    EXPECT_EQ(t.NumberRegion(30), CRect(141, 40, 171, 60)) << "beside the lone part, around its top";
    EXPECT_TRUE(t.NumberRegion(0).IsRectEmpty());
    t.SetRightPart(CRect(180, 45, 220, 58));
    EXPECT_TRUE(t.Complete());
    // The bounds are the union of both parts: top 45 from the right one, bottom 60 from the left
    // one.
    EXPECT_EQ(t.m_rect, CRect(100, 45, 220, 60));
    // With both parts set the region fills the space between them, 141 to 180, and the width
    // argument no longer matters. The bounds are 15 high, so it spans 45 - 15 to 45 + 15; for side
    // 1 it is 60 - 15 to 60 + 15.
    EXPECT_EQ(t.NumberRegion(0), CRect(141, 30, 180, 60));
    t.SetSide(1);
    EXPECT_EQ(t.NumberRegion(0), CRect(141, 45, 180, 75)) << "side +1 looks around the bottom";

    EXPECT_TRUE(t.Intersects(CRect(220, 60, 230, 70))) << "bounds inclusive";
    EXPECT_FALSE(t.Intersects(CRect(221, 60, 230, 70)));
    // The rectangle may reach 10 beyond the bounds on each side: 90 against a left edge of 100
    // passes, 89 does not.
    EXPECT_TRUE(t.Covers(CRect(90, 35, 230, 70)));
    EXPECT_FALSE(t.Covers(CRect(89, 35, 230, 70)));

    // A number below 2 is refused and the old one kept. The next line writes the field directly to
    // get round that check, so that the copy has something to correct.
    t.SetNumber(1);
    EXPECT_EQ(t.m_nNumber, 3);
    t.m_nNumber = 0;
    const CTuplet copy(t);
    EXPECT_EQ(copy.m_nNumber, 3) << "a copy never keeps a number below 2";
    EXPECT_EQ(copy.m_rect, t.m_rect);
}

TEST(TupletNumbers, OnlyTwoToTenAreAccepted)
{
    const struct
    {
        const char* text;
        int expected;
    } cases[] = {{"3", 3}, {"2", 2}, {"10", 10}, {"1", -1}, {"11", -1}, {"O", -1}, {"x", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TupletPage p;
        const CRect digit = p.Digit(500, 100);
        p.Word(c.text, digit);
        p.Ready();
        // The region is both input and output: it says where to look and, on success, returns the
        // number's own rectangle. Each case needs a fresh one.
        CRect region(480, 90, 530, 125);
        EXPECT_EQ(ReadTupletNumber(p.page.rec, 0, region, true), c.expected);
        if (c.expected > 0)
            EXPECT_EQ(region, digit) << "the region becomes the number's rectangle";
    }
}

TEST(TupletNumbers, TimeSignaturesPageWordsAndMissingImages)
{
    {
        TupletPage p;
        p.Word("3", p.Digit(500, 100));
        p.Ready();
        // The sign shares columns 480 to 520 and all 35 rows with the region, which is 40 of its
        // 50 columns or 80 percent. The reader gives up before an engine is made.
        p.page.rec.m_pTimeSigns->AddItem(0, CRect(470, 85, 520, 125), 0);
        CRect region(480, 90, 530, 125);
        EXPECT_EQ(ReadTupletNumber(p.page.rec, 0, region, true), -1) << "over half on a time signature";
        EXPECT_EQ(p.ocr.made, 0);
    }
    {
        TupletPage p;
        p.Word("3", p.Digit(500, 100));
        // The word is scripted and its ink drawn, so the absent images are the one reason for the
        // failure.
        p.Ready(false);
        CRect region(480, 90, 530, 125);
        EXPECT_EQ(ReadTupletNumber(p.page.rec, 0, region, true), -1) << "no page images";
        EXPECT_TRUE(p.ocr.asked.empty());
    }
    {
        // The page's own words come first; no word engine is asked.
        TupletPage p;
        p.Ready();
        auto pPageOcr = std::make_unique<bvtest::ScriptedTextOcr>(nullptr, nullptr);
        // The first word has no digit and is passed over. The second yields 6, its leading digit,
        // and the region takes over that word's rectangle.
        pPageOcr->AddLine({{"abc", CRect(480, 95, 500, 110), {}}, {"6/8", CRect(505, 95, 520, 115), {}}});
        p.page.rec.m_pOcr = pPageOcr.get();
        CRect region(480, 90, 530, 125);
        EXPECT_EQ(ReadTupletNumber(p.page.rec, 0, region, true), 6);
        EXPECT_EQ(region, CRect(505, 95, 520, 115));
        EXPECT_TRUE(p.ocr.asked.empty());
        // The page engine is destroyed before the TupletPage, as it was declared later. The
        // recognizer's plain pointer is cleared so that it is not left dangling.
        p.page.rec.m_pOcr = nullptr;
    }
}

TEST(TupletNumbers, ARegionAcrossTheTopLineIsMovedAboveIt)
{
    TupletPage p;
    // The digit covers rows 118 to 139, wholly above the stave's top line at 150. The region below
    // starts at 138, so it has two of those rows and otherwise the stave.
    const CRect digit = p.Digit(500, 118, 12, 22);
    p.Word("5", digit);
    p.Ready();
    // Ink of the region lies only above the line: the blob at its middle is
    // empty until the region moves off the line.
    CRect region(485, 138, 530, 172);
    EXPECT_EQ(ReadTupletNumber(p.page.rec, 0, region, true), 5);
    EXPECT_EQ(region, digit);
    // A second region is needed because the successful call has changed the first one into the
    // digit's rectangle.
    CRect once(485, 138, 530, 172);
    EXPECT_EQ(ReadTupletNumber(p.page.rec, 0, once, false), -1) << "only two-digit reading moves it";
}

TEST(TupletNumbers, OneWordRequestsKeepToTheirHeightsAndReadTheTens)
{
    TupletPage p;
    const CRect one = p.Digit(500, 100, 10, 22);
    const CRect zero = p.Digit(513, 100, 10, 22);
    p.Word("1", one);
    p.Word("0", zero);
    p.Ready();
    // This region is 10 high against a spacing of 20, the next one 95 against a limit of 60. Both
    // contain the digit, but they are turned down before an engine is asked.
    CRect flat(480, 100, 530, 110);
    EXPECT_EQ(ReadWordDigit(p.page.rec, 0, flat), -1) << "lower than a line spacing";
    CRect tall(480, 30, 530, 125);
    EXPECT_EQ(ReadWordDigit(p.page.rec, 0, tall), -1) << "higher than three spacings";
    EXPECT_TRUE(p.ocr.asked.empty());
    // Two calls must give the same pointer; the count after it shows that the engine was made once
    // and then reused.
    EXPECT_EQ(p.page.rec.WordOcr(), p.page.rec.WordOcr()) << "one word engine per recognizer";
    EXPECT_EQ(p.ocr.made, 1);

    // The blob at the centre reads 1, the digit right of it makes it 10.
    CRect region(495, 95, 512, 125);
    EXPECT_EQ(ReadTupletNumber(p.page.rec, 0, region, true), 10);
    // The result spans both digits, from 500 where the 1 starts to 523 where the 0 ends, although
    // the region given stopped at 512.
    EXPECT_EQ(region, CRect(500, 100, 523, 122));
    // The region ends at 512 and the 0 starts at 513, so the tens can be completed only by looking
    // beyond the region. With the last argument false that look is not taken, and a bare 1 is
    // below the smallest number accepted.
    CRect single(495, 95, 512, 125);
    EXPECT_EQ(ReadTupletNumber(p.page.rec, 0, single, false), -1) << "1 alone";
}

TEST(TupletLines, TheThinLineWalkJumpsOnlyItsGapAndStopsAtThickInk)
{
    // The gap is the break drawn in the line; leftGap and rightGap are what the walk may jump on
    // each side. A break of 5 stops a walk allowed 3, at 340, and is crossed by one allowed 5, to
    // 390. With 0 allowed a break of 2 stops it too.
    const struct
    {
        int gap, leftGap, rightGap, left, right;
    } cases[] = {{2, 0, 0, 295, 340}, {2, 3, 3, 295, 390}, {5, 3, 3, 295, 340}, {5, 3, 5, 295, 390}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gap << " " << c.rightGap);
        TupletPage p;
        p.page.Fill(300, 100, 41, 2);
        // The second piece lies one row lower than the first, so the walk also has to follow a
        // small step. Its width is chosen to end at column 390 whatever the gap.
        p.page.Fill(341 + c.gap, 101, 390 - 341 - c.gap + 1, 2);
        // A thick block at the left end, a thin line going on beyond it.
        p.page.Fill(295, 90, 5, 20);
        // This line covers columns 270 to 294 and touches the block. A walk that went through
        // thick ink would end at 270 instead of 295.
        p.page.Fill(270, 95, 25, 2);
        p.Ready();
        // The walk starts from a short stretch inside the first piece and moves both ends outwards
        // in place.
        int l = 310, r = 320;
        ExtendThinLine(p.page.rec.m_runPage, l, r, 100, 10, c.leftGap, c.rightGap);
        EXPECT_EQ(l, c.left) << "the walk stops at the thick block";
        EXPECT_EQ(r, c.right);
    }
}

TEST(TupletBrackets, HookLengthsDecideABracket)
{
    // Hooks of 14 make a bracket. Hooks of 6 and 7 are too short, one of 40 on either end is too
    // long, and two of good length pointing opposite ways do not belong together.
    const struct
    {
        int left, right;
        bool bracket;
    } cases[] = {{14, 14, true}, {6, 7, false}, {14, 40, false}, {40, 40, false}, {14, -14, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << ", " << c.right);
        TupletPage p;
        p.Bracket(300, 420, 100, c.left, c.right);
        // The number stands below the line at rows 106 to 126 and centred on it, column 360, so
        // the rejected cases fail on their hooks and not for lack of a number.
        p.Word("5", p.Digit(354, 106, 12, 21));
        p.Ready();
        EXPECT_EQ(TryTupletBracket(p.Loc(), CRect(300, 100, 421, 101)), c.bracket);
        if (!c.bracket) {
            // A refused line must leave no half-made record behind.
            EXPECT_EQ(p.Tuplets().GetSize(), 0);
            continue;
        }
        ASSERT_EQ(p.Tuplets().GetSize(), 1);
        const CTuplet& t = *p.Tuplets()[0];
        EXPECT_EQ(t.m_nKind, CTuplet::kBracket);
        EXPECT_EQ(t.m_nSide, -1);
        EXPECT_EQ(t.m_nNumber, 5);
        EXPECT_EQ(t.m_nStave, 0);
        EXPECT_TRUE(t.Complete());
        EXPECT_EQ(t.m_rect.left, 300);
        // The line ends at column 420 inclusive, so the exclusive right edge is 421.
        EXPECT_EQ(t.m_rect.right, 421);
    }
}

TEST(TupletBrackets, HalfBracketsBesideANumberPairIntoOne)
{
    TupletPage p;
    // The halves leave columns 341 to 379 free, and the digit stands there at 354 to 365, at the
    // height of the line. Only the outer end of each half has a hook.
    p.Bracket(300, 340, 100, 14, 0);
    p.Bracket(380, 420, 100, 0, 14);
    const CRect digit = p.Digit(354, 92, 12, 22);
    p.Word("3", digit);
    p.Ready();
    // The call succeeds for a half as well; it files a record with one part, which a later call
    // can complete.
    EXPECT_TRUE(TryTupletBracket(p.Loc(), CRect(300, 100, 341, 101)));
    ASSERT_EQ(p.Tuplets().GetSize(), 1);
    EXPECT_EQ(p.Tuplets()[0]->m_nKind, CTuplet::kUnconfirmed) << "a lone half waits";
    EXPECT_FALSE(p.Tuplets()[0]->Complete());
    EXPECT_TRUE(TryTupletBracket(p.Loc(), CRect(380, 100, 421, 101)));
    // Still one record: the second half went into the waiting one instead of getting its own.
    ASSERT_EQ(p.Tuplets().GetSize(), 1);
    const CTuplet& t = *p.Tuplets()[0];
    EXPECT_TRUE(t.Complete());
    EXPECT_EQ(t.m_nKind, CTuplet::kBracket);
    EXPECT_EQ(t.m_nNumber, 3);
    EXPECT_EQ(t.m_numberRect, digit);
    EXPECT_EQ(t.m_rect.left, 300);
    EXPECT_EQ(t.m_rect.right, 421);
}

TEST(TupletBrackets, FailedPairingLeavesTheHalfAsItWas)
{
    TupletPage p;
    p.Bracket(300, 340, 100, 14, 0);
    p.Bracket(380, 420, 100, 0, 14);
    p.Ready();
    EXPECT_TRUE(TryTupletBracket(p.Loc(), CRect(300, 100, 341, 101)));
    // Taken by value, as the comparison below needs the bounds from before the second call.
    const CRect before = p.Tuplets()[0]->m_rect;
    EXPECT_TRUE(TryTupletBracket(p.Loc(), CRect(380, 100, 421, 101)));
    ASSERT_EQ(p.Tuplets().GetSize(), 2) << "no number: the second half stays apart";
    EXPECT_EQ(p.Tuplets()[0]->m_rect, before);
    // Pairing has to try the right part before it can look for the number between the halves. When
    // no number is read, nothing of that attempt may remain in the first record.
    EXPECT_TRUE(p.Tuplets()[0]->m_rightPart.IsRectEmpty());
}

TEST(TupletBrackets, PageWordsStartSearchesOnlyForThreeFiveAndSix)
{
    const struct
    {
        const char* text;
        int tuplets;
    } cases[] = {{"3", 1}, {"6", 1}, {"4", 0}, {"8", 0}};
    // A 4 and an 8 have the same halves around them and still give nothing, so the digit alone
    // makes the difference.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TupletPage p;
        p.Bracket(300, 340, 100, 14, 0);
        p.Bracket(376, 416, 100, 0, 14);
        // The word lies between the halves, which end at 341 and start at 376. No ink is drawn for
        // it: the number comes from the page's words, not from a word engine.
        const CRect word(350, 92, 366, 114);
        p.Ready();
        auto pPageOcr = std::make_unique<bvtest::ScriptedTextOcr>(nullptr, nullptr);
        pPageOcr->AddLine({{c.text, word, {}}});
        p.page.rec.m_pOcr = pPageOcr.get();
        FindTextNumberBrackets(p.Loc());
        // Cleared before the assertion, because a failing ASSERT returns at once and would leave
        // the recognizer pointing to a destroyed engine.
        p.page.rec.m_pOcr = nullptr;
        ASSERT_EQ(p.Tuplets().GetSize(), c.tuplets);
        if (c.tuplets) {
            const CTuplet& t = *p.Tuplets()[0];
            EXPECT_TRUE(t.Complete());
            EXPECT_EQ(t.m_nKind, CTuplet::kBracket);
            EXPECT_EQ(t.m_nNumber, c.text[0] - '0');
            EXPECT_EQ(t.m_nSide, -1);
        }
    }
}

TEST(TupletBrackets, OneSidedCompletionNeedsBalancedGaps)
{
    // A half with a number and a plain line beyond it, on either side; the
    // number in the middle completes it, one hard against the line does not.
    const struct
    {
        bool leftHalf;
        int digitX;
        bool complete;
    } cases[] = {{true, 354, true}, {true, 368, false}, {false, 354, true}, {false, 342, false}};
    // With the left half, the digit at 354 leaves 13 before it and 16 after it, while at 368 it
    // leaves 27 and 2. With the right half, 354 leaves 15 and 14, and 342 leaves 3 and 26. The
    // even pairs complete the bracket, the lopsided ones do not.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.leftHalf << " " << c.digitX);
        TupletPage p;
        if (c.leftHalf) {
            p.Bracket(300, 340, 100, 14, 0);
            // Zero hooks make this a plain line, so it cannot count as a half bracket by itself;
            // it can only serve as the missing side.
            p.Bracket(382, 420, 100, 0, 0);
        } else {
            p.Bracket(300, 338, 100, 0, 0);
            p.Bracket(380, 420, 100, 0, 14);
        }
        p.Word("3", p.Digit(c.digitX, 92, 12, 22));
        p.Ready();
        CTuplet half(&p.page.rec.m_runPage, &p.page.rec, &p.Loc());
        half.SetSide(-1);
        if (c.leftHalf)
            half.SetLeftPart(CRect(300, 100, 341, 115));
        else
            half.SetRightPart(CRect(380, 100, 421, 115));
        // The list holds pointers, so a heap copy goes in and the local record is just a template
        // for it.
        p.Tuplets().Add(new CTuplet(half));
        CompleteOneSided(p.Loc(), *p.Tuplets()[0]);
        const CTuplet& t = *p.Tuplets()[0];
        EXPECT_EQ(t.Complete(), c.complete);
        if (!c.complete)
            continue;
        EXPECT_EQ(t.m_nKind, CTuplet::kBracket);
        EXPECT_EQ(t.m_nNumber, 3);
        // The new part takes its columns from the plain line: it starts at 382 on the right, or
        // covers 300 to 338 on the left. Its rows, 100 to 115, are those of the half already
        // there.
        if (c.leftHalf)
            EXPECT_EQ(t.m_rightPart.left, 382);
        else
            EXPECT_EQ(t.m_leftPart, CRect(300, 100, 339, 115));
    }
}

TEST(TupletBeams, NumberOverABeamMakesABeamTuplet)
{
    TupletPage p;
    // Up stems from the stave to a beam above it; the number above the beam.
    p.page.Fill(300, 100, 101, 6);
    p.page.Fill(300, 100, 3, 100);
    p.page.Fill(398, 100, 3, 100);
    const CRect digit = p.Digit(344, 68, 12, 22);
    p.Word("3", digit);
    p.Ready();
    CLocStave& stave = p.page.rec.GetStave(0);
    // The right stem is inserted first, so stem 0 is the one at 398 and stem 1 the one at 300.
    // Each goes in at the current count, which appends it.
    for (int x : {398, 300}) {
        CLocStem stem(&p.page.rec);
        stem.m_stemRect = CRect(x, 100, x + 3, 200);
        stave.InsertStemAt(stave.StemCount(), stem);
    }
    CLocBeamPage beam(&p.page.rec);
    // The beam must know its stems before the search: with both added the tuplet is found, with
    // one, further down, it is not.
    ASSERT_GE(beam.AddStem(0, 0, 0), 0);
    ASSERT_GE(beam.AddStem(0, 1, 0), 0);
    CTuplet t(&p.page.rec.m_runPage, &p.page.rec, &p.Loc());
    // The segment's ends must run from left to right; the same beam given the other way round is
    // refused.
    EXPECT_FALSE(BeamTupletSearch(p.Loc(), LineSegment(400, 100, 300, 100, 6), beam, t)) << "right to left";
    ASSERT_TRUE(BeamTupletSearch(p.Loc(), LineSegment(300, 100, 400, 100, 6), beam, t));
    EXPECT_EQ(t.m_nKind, CTuplet::kBeam);
    EXPECT_EQ(t.m_nNumber, 3);
    EXPECT_EQ(t.m_numberRect, digit);
    EXPECT_EQ(t.m_nSide, -1) << "the number above the beam";
    // The left part begins 7 columns before the beam's start, and the right part ends at the
    // beam's end, 400.
    EXPECT_EQ(t.m_leftPart.left, 300 - 7);
    EXPECT_EQ(t.m_rightPart.right, 400);
    EXPECT_TRUE(t.Complete());

    CLocBeamPage single(&p.page.rec);
    single.AddStem(0, 0, 0);
    CTuplet u(&p.page.rec.m_runPage, &p.page.rec, &p.Loc());
    EXPECT_FALSE(BeamTupletSearch(p.Loc(), LineSegment(300, 100, 400, 100, 6), single, u)) << "one stem";
}

TEST(TupletArcs, AnArcWithANumberBecomesATupletAndBracketsDropArcs)
{
    TupletPage p;
    const CRect digit = p.Digit(394, 62, 12, 22);
    p.Word("3", digit);
    p.Ready();
    CArcheInfo arc(&p.page.rec.m_runPage, &p.page.rec);
    // The arc's middle column is 400, and so is the digit's, whose rows 62 to 83 lie just above
    // the arc's top at 90.
    arc.m_rect = CRect(340, 90, 460, 110);
    arc.m_body = CRect(345, 92, 455, 108);
    arc.m_nBelow = 1;
    arc.m_nStave = 0;
    arc.m_nCode = kArcSlur;
    {
        // A second settings scope without the tuplet switch covers the page's own until the block
        // ends. The same arc is then tried again with recognition on.
        recogtest::ScopedSettings off;
        EXPECT_FALSE(ArcIsTuplet(p.Loc(), arc)) << "tuplet recognition off";
        EXPECT_EQ(p.Tuplets().GetSize(), 0);
    }
    EXPECT_TRUE(ArcIsTuplet(p.Loc(), arc));
    ASSERT_EQ(p.Tuplets().GetSize(), 1);
    EXPECT_EQ(p.Tuplets()[0]->m_nKind, CTuplet::kArc);
    EXPECT_EQ(p.Tuplets()[0]->m_nSide, 1);
    EXPECT_EQ(p.Tuplets()[0]->m_numberRect, digit);
    EXPECT_TRUE(ArcIsTuplet(p.Loc(), arc)) << "a second look finds the tuplet already there";
    // The second look answers true without adding a record, so asking repeatedly about one arc
    // does not pile up tuplets.
    EXPECT_EQ(p.Tuplets().GetSize(), 1);

    // A bracket's parts drop the arcs they cover by half.
    CTuplet bracket(&p.page.rec.m_runPage, &p.page.rec, &p.Loc());
    bracket.SetLeftPart(CRect(600, 100, 660, 115));
    bracket.SetRightPart(CRect(690, 100, 750, 115));
    bracket.m_nKind = CTuplet::kBracket;
    p.Tuplets().Add(new CTuplet(bracket));
    // The first arc lies wholly inside the left part, 600 to 660, and goes. The second shares
    // columns 650 to 659 with it, 10 of its 30, and stays.
    for (const CRect& r : {CRect(600, 100, 640, 110), CRect(650, 100, 680, 110)}) {
        auto* pArc = new CArcheInfo(&p.page.rec.m_runPage, &p.page.rec);
        pArc->m_rect = r;
        p.Loc().AddArc(pArc);
    }
    DropArcsUnderBrackets(p.Loc());
    ASSERT_EQ(p.Loc().m_arcs.GetSize(), 1);
    EXPECT_EQ(p.Loc().m_arcs[0]->m_rect, CRect(650, 100, 680, 110)) << "a third under the part stays";
}

TEST(TupletEmission, DuplicatesOctaveEightsAndUnconfirmedAreNotEmitted)
{
    TupletPage p;
    p.Ready();
    // Builds a complete record around a number: two parts 40 wide, one on each side and of the
    // same height, added as a heap copy. Kind, number and side are then what sets the records
    // apart.
    auto add = [&p](int nKind, const CRect& number, int nNumber = 3, int nSide = 1) {
        CTuplet t(&p.page.rec.m_runPage, &p.page.rec, &p.Loc());
        t.SetLeftPart(CRect(number.left - 40, number.top, number.left, number.bottom));
        t.SetRightPart(CRect(number.right, number.top, number.right + 40, number.bottom));
        t.m_numberRect = number;
        t.m_nNumber = nNumber;
        t.m_nKind = nKind;
        t.m_nSide = nSide;
        p.Tuplets().Add(new CTuplet(t));
    };
    // Records 0 and 1 have nearly the same number rectangle, side and number but differ in kind,
    // and the bracket wins over the beam. Record 2 repeats record 1 on the other side.
    add(CTuplet::kBeam, CRect(300, 100, 312, 122));
    add(CTuplet::kBracket, CRect(302, 102, 314, 124));
    add(CTuplet::kBracket, CRect(302, 102, 314, 124), 3, -1);
    add(CTuplet::kUnconfirmed, CRect(600, 100, 612, 122));
    // This 8 overlaps the octave line's rectangle added below, 790 to 900 by 60 to 80, so it is
    // taken for the line's own figure.
    add(CTuplet::kBracket, CRect(800, 60, 812, 82), 8);
    add(CTuplet::kArc, CRect(700, 100, 712, 122));
    OctaveLine octave;
    octave.rect = CRect(790, 60, 900, 80);
    p.page.rec.m_pOctaveLines->MutableLines().push_back(octave);

    const CArray<CTuplet*>& all = p.Tuplets();
    EXPECT_TRUE(IsTupletDuplicate(all, 0)) << "a beam tuplet under a bracket of the same stave and side";
    EXPECT_FALSE(IsTupletDuplicate(all, 1));
    EXPECT_FALSE(IsTupletDuplicate(all, 2)) << "the other side";
    // In order: the beam doubled by a bracket, that bracket, its twin on the other side, the
    // unconfirmed record, the octave's 8, and the arc.
    const bool expected[] = {false, true, true, false, false, true};
    for (int i = 0; i < all.GetSize(); ++i)
        EXPECT_EQ(IsTupletEmittable(p.page.rec, all, i), expected[i]) << i;

    // The fingering query skips the octave's 8 too.
    EXPECT_EQ(p.Loc().FindTupletNumberAt(CRect(800, 60, 812, 82)), nullptr);
    // Records 1 and 2 share this rectangle and record 0 overlaps it; the answer is record 1, the
    // first of them that can be emitted.
    EXPECT_EQ(p.Loc().FindTupletNumberAt(CRect(302, 102, 314, 124)), all[1]);
}

TEST(TupletSetting, OffFindsNothingOnFindsTheBracket)
{
    for (const bool bOn : {false, true}) {
        SCOPED_TRACE(bOn);
        TupletPage p;
        p.settings.Values().values[kSettingTupletRecognition] = bOn ? 1 : 0;
        p.Bracket(300, 420, 100, 14, 14);
        p.Word("3", p.Digit(354, 106, 12, 21));
        p.Ready();
        // The whole recognition runs here, not a single step as in the tests above, so the setting
        // is checked where it takes effect.
        p.Loc().Recognize(&p.page.staves, nullptr);
        if (!bOn) {
            EXPECT_EQ(p.Tuplets().GetSize(), 0);
            continue;
        }
        // Each row of the line is a seed; the copies are duplicates.
        int nEmittable = 0;
        // The raw number of records is left open, since it depends on the seeds. What counts is
        // that a single one survives the filter.
        for (int i = 0; i < p.Tuplets().GetSize(); ++i)
            nEmittable += IsTupletEmittable(p.page.rec, p.Tuplets(), i) ? 1 : 0;
        EXPECT_EQ(nEmittable, 1);
    }
}

// The tuplets the emission wrote into a page result over the two staves.
struct EmittedTuplets
{
    // The order matters: the part and page must be open before the systems are added, and the
    // cursor must stand on a measure before Emit. The page must be Ready, as its stave records are
    // read here.
    explicit EmittedTuplets(TupletPage& p)
    {
        result = std::make_unique<CRecogPageResult>(&score, nullptr);
        result->StartPart();
        PageFormat format;
        format.SetSizeFromPixels(1000, 600, 300);
        result->StartPage(CString(), 1, format, 300);
        result->AddSystems(p.page.staves);
        result->SeekMeasure(0, 0);
        p.Loc().Emit(*result, 0, p.page.rec);
    }
    // Collects the tuplets staff by staff from the long chunks, which also hold other kinds; the
    // cast picks out the right ones. The pointers belong to the score, so they are valid only
    // while this object lives.
    std::vector<CTupletChunkData*> All() const
    {
        std::vector<CTupletChunkData*> out;
        CSystemManager* pManager = result->GetPart()->GetManager();
        for (int i = 0; i < pManager->GetStaffCount(); ++i)
            for (CLongChunkData* pLong : pManager->GetStaff(i)->GetLongChunks())
                if (auto* pTuplet = dynamic_cast<CTupletChunkData*>(pLong))
                    out.push_back(pTuplet);
        return out;
    }
    // Declared before the result, which is built on its address, so the result is destroyed first.
    CScore score;
    std::unique_ptr<CRecogPageResult> result;
};

TEST(TupletEmission, DuplicatesAreWrittenOnceAndTripletsOnlyKeepsThrees)
{
    for (const bool bTripletsOnly : {false, true}) {
        SCOPED_TRACE(bTripletsOnly);
        TupletPage p;
        // Set before the emission, where the choice is made; the records in the list are the same
        // in both rounds.
        p.settings.Values().values[kSettingTripletsOnly] = bTripletsOnly ? 1 : 0;
        p.Ready();
        auto add = [&p](int nKind, const CRect& number, int nNumber) {
            CTuplet t(&p.page.rec.m_runPage, &p.page.rec, &p.Loc());
            t.SetLeftPart(CRect(number.left - 60, number.top, number.left, number.bottom));
            t.SetRightPart(CRect(number.right, number.top, number.right + 60, number.bottom));
            t.m_numberRect = number;
            t.m_nNumber = nNumber;
            t.m_nKind = nKind;
            t.m_nSide = -1;
            p.Tuplets().Add(new CTuplet(t));
        };
        // The first two are one triplet seen twice, as a beam and as a bracket, and must be
        // written once. The 5 stands apart and depends on the setting alone.
        add(CTuplet::kBeam, CRect(300, 100, 312, 122), 3);
        add(CTuplet::kBracket, CRect(302, 102, 314, 124), 3);
        add(CTuplet::kBracket, CRect(600, 100, 612, 122), 5);
        const EmittedTuplets emitted(p);
        std::vector<int> counts;
        for (const CTupletChunkData* pTuplet : emitted.All())
            counts.push_back(pTuplet->GetActualCount());
        // The expected list is {3, 5} without the restriction and {3} with it. A duplicate getting
        // through would show as a second 3.
        const std::vector<int> expected = bTripletsOnly ? std::vector<int>{3} : std::vector<int>{3, 5};
        EXPECT_EQ(counts, expected);
    }
}

TEST(TupletBeams, ATripletsNumberOverItsBeamReachesTheScore)
{
    TupletPage p;
    p.page.Fill(300, 100, 101, 6);
    for (int x : {300, 350, 398})
        p.page.Fill(x, 100, 3, 100);
    p.Word("3", p.Digit(344, 68, 12, 22));
    p.Ready();
    // Stems right to left, each meeting the beam at its upper end.
    CLocStave& stave = p.page.rec.GetStave(0);
    // Appended from right to left, so stem indices 0, 1 and 2 stand for columns 398, 350 and 300.
    for (int x : {398, 350, 300}) {
        CLocStem stem(&p.page.rec);
        stem.m_stemRect = CRect(x, 100, x + 3, 200);
        StemBeamEnd& e = stem.m_beamEnds[0];
        // The end values match the drawn beam: its top row is 100 and it is 6 rows thick.
        e.y0 = 100;
        e.step = 6;
        // A side counts 1 where the beam goes on from the stem. The stem at 398 has it on the
        // left, the one at 300 on the right, and the middle one on both.
        e.countLeft = x > 300 ? 1 : 0;
        e.countRight = x < 398 ? 1 : 0;
        stave.InsertStemAt(stave.StemCount(), stem);
    }
    CLocBeamPage beam(&p.page.rec);
    BeamLine line(LineSegment(300, 100, 400, 100, 6), &p.page.rec);
    beam.SetLine(line);
    for (int j = 0; j < 3; ++j)
        ASSERT_GE(beam.AddStem(0, j, 0), 0);

    // The beam is registered after its line and its three stems are set, and before the search,
    // which is given only the locator and so has to find the beam through the recognizer.
    p.page.rec.m_pBeams->AddBeam(beam);
    FindBeamTuplets(p.Loc());
    ASSERT_EQ(p.Tuplets().GetSize(), 1);
    EXPECT_EQ(p.Tuplets()[0]->m_nKind, CTuplet::kBeam);

    // From here the record goes through the emission rules into a score, so the test covers the
    // way from a beam with a number to the written chunk.
    const EmittedTuplets emitted(p);
    ASSERT_EQ(emitted.All().size(), 1u);
    EXPECT_EQ(emitted.All()[0]->GetActualCount(), 3);
}

// A tuplet of a stave the page has no measure for is not written at all,
// not into the stave the cursor stood on before.
TEST(TupletEmission, ATupletOfAStaveWithoutAMeasureIsNotEmitted)
{
    TupletPage p;
    p.Ready();
    CTuplet t(&p.page.rec.m_runPage, &p.page.rec, &p.Loc());
    const CRect number(300, 100, 312, 122);
    t.SetLeftPart(CRect(number.left - 60, number.top, number.left, number.bottom));
    t.SetRightPart(CRect(number.right, number.top, number.right + 60, number.bottom));
    t.m_numberRect = number;
    t.m_nNumber = 3;
    t.m_nKind = CTuplet::kBracket;
    t.m_nSide = -1;
    // The page has staves 0 and 1, so 7 has no measure. The record is otherwise a complete,
    // confirmed bracket that would be written.
    t.m_nStave = 7;
    p.Tuplets().Add(new CTuplet(t));
    // The helper has put the cursor on the first stave's measure before emitting, so a record that
    // merely failed to move it would end up there and make the list non-empty.
    const EmittedTuplets emitted(p);
    EXPECT_TRUE(emitted.All().empty());
}

} // namespace tuplettest
