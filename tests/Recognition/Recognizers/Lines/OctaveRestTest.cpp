// Octave lines above and below the staves and multi-measure rests with
// their counts, on small drawn pages with scripted text engines.
#include "Recognition/Recognizers/Rests/MultiRests.h"
#include "Recognition/Managers/LocMgr.h"
#include "Recognition/Recognizers/Lines/OctaveLines.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"

#include "AsciiPage.h"
#include "ScriptedTextOcr.h"
#include "StavePage.h"

#include "Mac/MacMFC/SettingsServices.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreServices.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace octtest {

using namespace bv;
using bvtest::ScopedTextOcr;
using bvtest::ScriptedWord;
using bvtest::DrawnStaves;

// Ten dashes 12 x 3 every 20 pixels from x, their top at y, then a hook 3
// wide one gap after the last: down from the dashes (bDown) or up to them.
void DrawOctaveLine(DrawnStaves& page, int x, int y, bool bDown, int nDashes = 10)
{
    // With x at 400 the dashes start at 400, 420 and so on to 580, so the last one ends at 592 and
    // each gap is 8 wide.
    for (int i = 0; i < nDashes; ++i)
        page.Fill(x + 20 * i, y, 12, 3);
    // For x at 400 and ten dashes this is 400 + 180 + 12 + 6 = 598. A downward hook starts on the
    // dashes' top row; an upward one covers y - 29 to y + 2 and so ends on their bottom row. Both
    // therefore meet the level of the dashes.
    const int hx = x + 20 * (nDashes - 1) + 12 + 6;
    if (bDown)
        page.Fill(hx, y, 3, 32);
    else
        page.Fill(hx, y - 29, 3, 32);
}

// The engine reads the text given wherever it is asked, at the rectangle.
bvtest::TextScript Reads(const std::string& text, CRect rect)
{
    // The requested region is ignored, so a test using this script checks what is done with the
    // text, not where it was looked for. Text and rectangle are captured by value because the
    // script outlives this call.
    return [text, rect](const CRect&) { return std::vector<ScriptedWord>{{text, rect, ""}}; };
}

// Progress sink that counts what the search reports and asks for cancellation after a chosen
// number of steps. Depth goes up and down with the sub-ranges, so a value of 0 after the search
// shows that each one begun was also ended, even on a cancelled run.
class CountingProgress : public IScoreProgress
{
public:
    explicit CountingProgress(int nCancelAfter) : m_nCancelAfter(nCancelAfter) {}
    void BeginSubRange(int) override { ++depth; }
    void Step(int) override { ++steps; }
    void EndSubRange() override { --depth; }
    // With a limit of 1 this is false until the first Step and true from then on, so one unit of
    // work is completed before the search is told to stop. A limit above the number of steps never
    // cancels.
    bool IsCancelled() const override { return steps >= m_nCancelAfter; }
    int depth = 0;
    int steps = 0;

private:
    int m_nCancelAfter;
};

// --- octave lines -------------------------------------------------------------------

TEST(OctaveLines, LinesAboveAndBelowAreReadAndKeptWithTheirHooks)
{
    // The stave's lines run from 300 to 380, so dashes at 230 lie above it and dashes at 470 below
    // it.
    DrawnStaves page(1200, 800, {300});
    DrawOctaveLine(page, 400, 230, true);
    DrawOctaveLine(page, 400, 470, false);
    page.Finish();
    // The script tells the two requests apart by the region's top: 200 for the upper chain, 440
    // for the lower. An empty word comes first in each answer, so the reader has to pass over it
    // to reach the 8.
    ScopedTextOcr ocr([](const CRect& region) {
        const bool bAbove = region.top < 300;
        return std::vector<ScriptedWord>{{"", CRect(0, 0, 0, 0), ""},
                                         {bAbove ? "8va" : "8vb", bAbove ? CRect(340, 215, 390, 240)
                                                                         : CRect(340, 460, 390, 485), ""}};
    });
    page.rec.FindOctaveLines(&page.staves, nullptr);
    const std::vector<OctaveLine>& lines = page.rec.m_pOctaveLines->Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(ocr.made, 2) << "one engine per chain";
    // Text window: the first dash widened by 6w left and 3w elsewhere.
    ASSERT_EQ(ocr.asked.size(), 2u);
    // The first dash is (400, 230, 412, 233). Going out 60 to the left and 30 on the other three
    // sides gives (340, 200, 442, 263).
    EXPECT_EQ(ocr.asked[0], CRect(400 - 60, 230 - 30, 412 + 30, 233 + 30));
    // Left, top and bottom come from the text's rectangle, which already spans the dash rows 230
    // to 232. The right edge is the last dash's end, 592, less 20, which is 572.
    EXPECT_EQ(lines[0].rect, CRect(340, 215, 592 - 20, 240)) << "right: the last dash less one spacing";
    // The hook is 1 when it points down and -1 when it points up, as the lower line shows.
    EXPECT_EQ(lines[0].hook, 1);
    EXPECT_EQ(lines[0].stave, 0);
    EXPECT_EQ(lines[0].dashes.size(), 10u);
    EXPECT_EQ(lines[1].rect, CRect(340, 460, 572, 485));
    EXPECT_EQ(lines[1].hook, -1);

    // The first probe lies inside the upper line's rectangle, 340 to 572 by 215 to 240. The second
    // covers the stave's rows 300 to 380, between the two lines, and must hit neither.
    EXPECT_TRUE(page.rec.OverlapsOctaveLine(CRect(500, 230, 510, 236)));
    EXPECT_FALSE(page.rec.OverlapsOctaveLine(CRect(500, 300, 510, 380)));
    // The image is set by hand so that the reset has a pointer to clear; the page object still
    // owns the picture.
    page.rec.m_pageImages.gray = page.image.get();
    page.rec.ResetPage();
    EXPECT_EQ(page.rec.m_pageImages.gray, nullptr) << "no page's images outlive it";
    EXPECT_TRUE(page.rec.m_pOctaveLines->Lines().empty());
    // The same probe that hit before the reset must miss now, so the overlap query has no memory
    // of the old lines.
    EXPECT_FALSE(page.rec.OverlapsOctaveLine(CRect(500, 230, 510, 236)));
}

TEST(OctaveLines, InkJoinedAtACornerOrRoundABendIsOneDash)
{
    // Ten dashes 12 x 4: two bars meeting only corner to corner; a U whose
    // arms a bottom bar joins; and a J whose right arm rises from the bar
    // to a flag reaching past it. Then a hook.
    DrawnStaves page(1200, 800, {300});
    // Dashes 0, 3, 6 and 9 are corner pairs, 1, 4 and 7 are U shapes, and 2, 5 and 8 are J shapes.
    // Each has an outer box of 12 x 4, so a single expected rectangle formula serves them all.
    for (int i = 0; i < 10; ++i) {
        const int x = 400 + 20 * i, y = 230;
        if (i % 3 == 0) {
            // The first bar ends at column x + 5, row y + 1, and the second starts at column x +
            // 6, row y + 2. They share no edge, so only diagonal contact joins them.
            page.Fill(x, y, 6, 2);
            page.Fill(x + 6, y + 2, 6, 2);
        } else if (i % 3 == 1) {
            // Scanned from the top, the two arms look like separate pieces until the last row, y +
            // 3, joins them. They have to be merged at that point.
            page.Fill(x, y, 2, 4);
            page.Fill(x + 10, y, 2, 4);
            page.Fill(x, y + 3, 12, 1);
        } else {
            // The right arm starts one row below the left one, and its flag on row y + 1 reaches
            // column x + 11. The box is 12 wide only if the flag is counted with the rest.
            page.Fill(x, y, 2, 4);
            page.Fill(x, y + 3, 10, 1);
            page.Fill(x + 8, y + 1, 2, 3);
            page.Fill(x + 8, y + 1, 4, 1);
        }
    }
    // The hook stands at 598, where DrawOctaveLine would put it for ten dashes from 400.
    page.Fill(400 + 20 * 9 + 12 + 6, 230, 3, 32);
    page.Finish();
    ScopedTextOcr ocr(Reads("8va", CRect(340, 215, 390, 240)));
    page.rec.FindOctaveLines(&page.staves, nullptr);
    const std::vector<OctaveLine>& lines = page.rec.m_pOctaveLines->Lines();
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].dashes.size(), 10u);
    // Comparing whole boxes catches a split dash as well as a lost one: half a corner pair, for
    // instance, would be 6 x 2 instead of 12 x 4.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(lines[0].dashes[std::size_t(i)], CRect(400 + 20 * i, 230, 412 + 20 * i, 234)) << "dash " << i;
}

TEST(OctaveLines, OnlyATextStartingWith8OrGMakesALine)
{
    // Each text becomes one word of the engine's answer, in the order listed; bLine says whether a
    // line must result from it.
    struct Case
    {
        std::vector<std::string> texts;
        bool bLine;
    };
    // The comparison is case sensitive, as g passes and G does not, and a B is not taken for an 8
    // here. The pair of an empty text and 8va shows that empty words are skipped; the empty list
    // stands for an engine that reads nothing.
    const Case cases[] = {{{"8va"}, true},  {{"g"}, true},      {{"8"}, true},    {{"Bva"}, false},
                          {{"va"}, false},  {{"", "8va"}, true}, {{}, false},     {{"G"}, false}};
    for (const Case& c : cases) {
        DrawnStaves page(1200, 800, {300});
        DrawOctaveLine(page, 400, 230, true);
        page.Finish();
        // Capturing the case by reference is sound because the scripted engine is destroyed at the
        // end of each round, before the case goes.
        ScopedTextOcr ocr([&c](const CRect&) {
            std::vector<ScriptedWord> words;
            for (const std::string& t : c.texts)
                words.push_back({t, CRect(340, 215, 390, 240), ""});
            return words;
        });
        page.rec.FindOctaveLines(&page.staves, nullptr);
        EXPECT_EQ(page.rec.m_pOctaveLines->Lines().size(), c.bLine ? 1u : 0u)
            << (c.texts.empty() ? std::string("nothing") : c.texts.back());
    }
}

TEST(OctaveLines, AHookPointingAwayFromTheStaveRejectsTheLine)
{
    struct Case
    {
        int y;
        bool bDown;
        bool bKept;
    };
    // Above the stave (top line 300) the hook must point down, below it up.
    for (const Case& c : {Case{230, true, true}, Case{230, false, false}, Case{470, false, true},
                          Case{470, true, false}}) {
        DrawnStaves page(1200, 800, {300});
        DrawOctaveLine(page, 400, c.y, c.bDown);
        page.Finish();
        // The text rectangle moves with the dashes, from 15 above their top to 10 below it: 215 to
        // 240 for y 230, and 455 to 480 for y 470.
        ScopedTextOcr ocr(Reads("8va", CRect(340, c.y - 15, 390, c.y + 10)));
        page.rec.FindOctaveLines(&page.staves, nullptr);
        EXPECT_EQ(page.rec.m_pOctaveLines->Lines().size(), c.bKept ? 1u : 0u) << c.y << ' ' << c.bDown;
        // An engine is made in all four cases, so a wrong hook does not spare the chain its text
        // request; the line is missing because of the hook and not because the text went unread.
        EXPECT_EQ(ocr.made, 1);
    }
}

TEST(OctaveLines, ASingleDashIsNeverRead)
{
    DrawnStaves page(1200, 800, {300});
    // One dash forms no chain, so the search must stop before any engine is made, although the
    // script would answer 8va.
    page.Fill(400, 230, 12, 3);
    // This block puts ink where the text would stand, left of the dash, so the missing request
    // cannot be put down to an empty window.
    page.Fill(360, 215, 20, 25);
    page.Finish();
    ScopedTextOcr ocr(Reads("8va", CRect(340, 215, 390, 240)));
    page.rec.FindOctaveLines(&page.staves, nullptr);
    EXPECT_EQ(ocr.made, 0);
    EXPECT_TRUE(page.rec.m_pOctaveLines->Lines().empty());
}

TEST(OctaveLines, DashesTouchingTheBandsTopRowOrItsLastTwoRowsAreNotCollected)
{
    // The upper band of the only stave (top line 300, height 80) runs from
    // row 140 to row 299.
    struct Case
    {
        int y;
        bool bCollected;
    };
    // The dashes are 3 rows high. At 295 they cover rows 295 to 297 and are taken; at 296 they
    // reach row 298, one of the last two, and are dropped. At 140 they touch the band's first row,
    // at 141 they do not.
    for (const Case& c : {Case{140, false}, Case{141, true}, Case{295, true}, Case{296, false}}) {
        DrawnStaves page(1200, 800, {300});
        for (int i = 0; i < 4; ++i)
            page.Fill(400 + 20 * i, c.y, 12, 3);
        page.Finish();
        // The text x makes no line, so the number of engines made is the measure here: 1 means
        // that the four dashes were collected as a chain, 0 that they were not.
        ScopedTextOcr ocr(Reads("x", CRect(340, 215, 390, 240)));
        page.rec.FindOctaveLines(&page.staves, nullptr);
        EXPECT_EQ(ocr.made, c.bCollected ? 1 : 0) << c.y;
    }
}

TEST(OctaveLines, OfTwoOverlappingLinesTheOneNearerItsStaveIsKept)
{
    // Distance runs from the middle of the line's rectangle to the middle of its own stave. In the
    // first case the rows 300 to 330 have their middle at 315, 75 from 240, and the rows 320 to
    // 350 have theirs at 335, 205 from 540, so the first line stays. The last two cases keep both:
    // one pair is apart horizontally, the other belongs to one stave.
    struct Case
    {
        CRect first;
        int firstStave;
        CRect second;
        int secondStave;
        int kept; // the line kept (0 or 1), -1 both
    };
    // Staves at 200 (middle 240) and 500 (middle 540).
    const Case cases[] = {
        {CRect(300, 300, 500, 330), 0, CRect(350, 320, 550, 350), 1, 0},
        {CRect(350, 420, 550, 450), 0, CRect(300, 430, 500, 460), 1, 1},
        // Equal distances (150): the first of the pair goes.
        {CRect(300, 380, 500, 400), 0, CRect(350, 380, 550, 400), 1, 1},
        {CRect(300, 300, 500, 330), 0, CRect(600, 320, 700, 350), 1, -1},
        {CRect(300, 300, 500, 330), 0, CRect(350, 320, 550, 350), 0, -1},
    };
    for (const Case& c : cases) {
        DrawnStaves page(1200, 800, {200, 500});
        page.Finish();
        ScopedTextOcr ocr(Reads("8", CRect(0, 0, 1, 1)));
        OctaveLineList& list = *page.rec.m_pOctaveLines;
        // The page has no dashes, so this finds nothing; it is called because it hands the list
        // the staves, which Validate is not given.
        list.FindAll(&page.staves, nullptr);
        OctaveLine a, b;
        a.rect = c.first;
        a.stave = c.firstStave;
        b.rect = c.second;
        b.stave = c.secondStave;
        // The pair replaces the list's content directly, so Validate is tested without any drawing
        // or text reading.
        list.MutableLines() = {a, b};
        list.Validate();
        if (c.kept == -1) {
            EXPECT_EQ(list.Lines().size(), 2u);
        } else {
            ASSERT_EQ(list.Lines().size(), 1u);
            EXPECT_EQ(list.Lines()[0].rect, c.kept == 0 ? c.first : c.second);
        }
    }
}

TEST(OctaveLines, ACancelledSearchKeepsWhatItFound)
{
    DrawnStaves page(1200, 1100, {300, 700});
    DrawOctaveLine(page, 400, 230, true);
    DrawOctaveLine(page, 400, 630, true);
    page.Finish();
    // The answer is placed relative to the region asked for, so one script serves both staves: the
    // text comes out 15 rows above the dashes whether they are at 230 or at 630.
    ScopedTextOcr ocr([](const CRect& region) {
        return std::vector<ScriptedWord>{{"8va", CRect(340, region.top + 15, 390, region.top + 40), ""}};
    });
    // The limit is reached with the step for the first stave, so the second stave's line must stay
    // unfound.
    CountingProgress progress(1);
    page.rec.FindOctaveLines(&page.staves, &progress);
    ASSERT_EQ(page.rec.m_pOctaveLines->Lines().size(), 1u);
    EXPECT_EQ(page.rec.m_pOctaveLines->Lines()[0].stave, 0);
    EXPECT_EQ(progress.steps, 1);
    EXPECT_EQ(progress.depth, 0) << "the sub-range is closed";

    // A limit of 100 is out of reach for two staves, so this run shows that the line missing
    // before was lost to the cancellation alone.
    CountingProgress whole(100);
    page.rec.ResetPage();
    // The stave list and each stave's parameters are set again after the reset, before the second
    // search uses them.
    page.rec.m_pStaveList = &page.staves;
    for (int i = 0; i < page.staves.count; ++i)
        page.rec.GetStave(i).Params().Init(&page.staves.records[i], page.rec.m_pPageInfo, 12, 14, 0);
    page.rec.FindOctaveLines(&page.staves, &whole);
    EXPECT_EQ(page.rec.m_pOctaveLines->Lines().size(), 2u);
    // One step is reported for each stave.
    EXPECT_EQ(whole.steps, 2);
    EXPECT_EQ(whole.depth, 0);
}


// Takes the place of the settings owner for as long as it lives: staff linking reads as 0, other
// integers as -1, flags as FALSE, and writes are dropped.
class LinkingOff : public ISettingsOwner
{
public:
    // The provider holds this object's address, so the object must stay where it is until the
    // destructor has put the previous provider back.
    LinkingOff() { m_previous = SetSettingsOwnerProvider([this]() -> ISettingsOwner* { return this; }); }
    ~LinkingOff() override { SetSettingsOwnerProvider(m_previous); }
    int GetSettingInt(UINT nId) override { return nId == kSettingStaffLinking ? 0 : -1; }
    void SetSettingInt(UINT, int) override {}
    BOOL GetSettingBool(UINT) override { return FALSE; }
    void SetSettingBool(UINT, BOOL) override {}

private:
    SettingsOwnerProvider m_previous;
};

TEST(OctaveLines, KeptLinesAreWrittenIntoTheMeasuresOfTheirStaves)
{
    // Declared first and so destroyed last, which keeps linking off for the whole life of the
    // score and the result.
    LinkingOff settings;
    CScore score;
    score.UseOwnIdCounter(0);
    CRecogPageResult result(&score, nullptr);
    result.StartPart();
    PageFormat format;
    format.SetSizeFromPixels(1200, 1100, 300);
    result.StartPage(CString(), 1, format, 300);
    // Two systems of two staves each.
    DrawnStaves page(1200, 1100, {200, 400, 700, 900});
    // Staves 0 and 2 get 4 in both words, staves 1 and 3 get 0 and 8, which pairs stave 0 with 1
    // and stave 2 with 3. The words must be set before AddSystems reads the records.
    for (int k = 0; k < 4; ++k) {
        page.staves.records[k].w[kSwSystem] = k % 2 == 0 ? 4 : 0;
        page.staves.records[k].w[kSwClosing] = k % 2 == 0 ? 4 : 8;
    }
    result.AddSystems(page.staves);
    page.Finish();
    const std::string before = PageScoreText(score);
    ScopedTextOcr ocr(Reads("8", CRect(0, 0, 1, 1)));
    OctaveLineList& list = *page.rec.m_pOctaveLines;
    list.FindAll(&page.staves, nullptr);
    OctaveLine above, below, lost;
    above.rect = CRect(300, 150, 600, 170);
    above.stave = 0;
    above.hook = 1;
    below.rect = CRect(300, 1000, 600, 1020);
    below.stave = 3;
    below.hook = -1;
    lost.rect = CRect(300, 600, 600, 620);
    // The page has staves 0 to 3, so index 9 matches none of them.
    lost.stave = 9;
    list.MutableLines() = {above, below, lost};
    EmitRecognizedItems(page.rec, result, 0);
    const std::string after = PageScoreText(score);
    // The chunks of the measure at the rectangle.
    auto measureText = [&after](const char* rect) {
        // The cut runs from the measure's rectangle to the next word "measure", so it holds the
        // chunks of that one measure. For the last measure the search gives npos, and substr then
        // stops at the end of the text.
        const std::size_t at = after.find(rect);
        if (at == std::string::npos)
            return std::string();
        return after.substr(at, after.find("measure", at) - at);
    };
    // Nothing of the kind is in the score before the emission, so what is found afterwards was
    // written by it.
    EXPECT_EQ(before.find("al8["), std::string::npos);
    EXPECT_NE(measureText("rect 100,200,1100,280").find("al8["), std::string::npos) << after;
    EXPECT_NE(measureText("rect 100,900,1100,980").find("al8["), std::string::npos) << after;
    std::size_t n = 0;
    for (std::size_t at = after.find("al8["); at != std::string::npos; at = after.find("al8[", at + 1))
        ++n;
    EXPECT_EQ(n, 2u) << "a line of a stave the page does not have is not written";
}

// --- multi-measure rests -----------------------------------------------------------------

// The H sign in a stave whose lines are at 200, 220, ... 280: strokes from
// line 1 to line 3, a bar 15 thick on the middle line between them.
void DrawMultiRest(DrawnStaves& page, int x, bool bLeft = true, bool bRight = true, int nBarEnd = 60)
{
    if (bLeft)
        page.Fill(x, 219, 4, 44);
    page.Fill(x + 4, 233, nBarEnd, 15);
    if (bRight)
        page.Fill(x + 4 + nBarEnd, 219, 4, 44);
}

TEST(MultiRests, TheSignIsFoundAndItsCountRead)
{
    // The count 2 goes with the cases where nothing usable is read: it is what Count gives then,
    // while ReadCount returns false. Digits are joined from left to right, so B, O, I, t, g become
    // 9, 0, 1, 1, 3.
    struct Case
    {
        std::vector<ScriptedWord> words;
        int count;
        bool bRead;
    };
    const Case cases[] = {
        {{{"1", CRect(), ""}, {"2", CRect(), ""}}, 12, true},
        {{{"l", CRect(), ""}, {"2", CRect(), ""}}, 12, true},
        {{{"x", CRect(), "5"}}, 5, true},
        {{{"x", CRect(), "y"}}, 2, false},
        {{}, 2, false},
        {{{"0", CRect(), ""}}, 2, false},
        {{{"B", CRect(), ""}, {"O", CRect(), ""}, {"I", CRect(), ""}, {"t", CRect(), ""}, {"g", CRect(), ""}},
         90113, true},
        // A long run of digits stops growing instead of overflowing.
        {std::vector<ScriptedWord>(40, {"9", CRect(), ""}), 999999, true},
    };
    for (const Case& c : cases) {
        DrawnStaves page(1000, 500, {200});
        DrawMultiRest(page, 400);
        page.Finish();
        ScopedTextOcr ocr([&c](const CRect&) { return c.words; });
        MultiRestReader reader(&page.rec.m_runPage, &page.staves.records[0], &page.rec, nullptr);
        const CRect measure(350, 100, 550, 300);
        ASSERT_TRUE(reader.ReadMeasure(measure));
        EXPECT_EQ(reader.SignRect(), CRect(400, 220, 468, 260));
        EXPECT_EQ(reader.Count(), c.count) << (c.words.empty() ? "none" : c.words[0].text);
        // ReadMeasure has already asked once for the count; this call asks again, which is why two
        // requests are expected below.
        EXPECT_EQ(reader.ReadCount(measure), c.bRead);
        ASSERT_EQ(ocr.asked.size(), 2u);
        // A quarter of the sign in from each side, from 5 rows above the
        // measure's top to the top line.
        EXPECT_EQ(ocr.asked[0], CRect(400 + 17, 95, 468 - 17, 200));
    }
}

TEST(MultiRests, CharactersTheEnginesReadForDigits)
{
    struct Case
    {
        char ch;
        int value;
    };
    // Case matters: O is 0 but o is no digit. The last byte is negative where char is signed, and
    // it must give -1 like other characters that stand for no digit.
    for (const Case& c : {Case{'0', 0}, Case{'7', 7}, Case{'9', 9}, Case{'B', 9}, Case{'I', 1}, Case{'l', 1},
                          Case{'t', 1}, Case{'O', 0}, Case{'g', 3}, Case{'o', -1}, Case{'S', -1}, Case{' ', -1},
                          Case{'\xE2', -1}})
        EXPECT_EQ(OcrDigitValue(c.ch), c.value) << c.ch;
}

TEST(MultiRests, ShapesThatAreNotTheSign)
{
    struct Case
    {
        const char* what;
        bool bLeft, bRight;
        int nBar;
        bool bFound;
    };
    // With a bar length of 0 the strokes stand side by side at 400 and 404, so that case has both
    // strokes and nothing between them.
    for (const Case& c : {Case{"both strokes", true, true, 60, true}, Case{"bar alone", false, false, 60, false},
                          Case{"no right stroke", true, false, 60, false}, Case{"no bar", true, true, 0, false}}) {
        DrawnStaves page(1000, 500, {200});
        DrawMultiRest(page, 400, c.bLeft, c.bRight, c.nBar);
        page.Finish();
        ScopedTextOcr ocr(Reads("3", CRect()));
        MultiRestReader reader(&page.rec.m_runPage, &page.staves.records[0], &page.rec, nullptr);
        EXPECT_EQ(reader.ReadMeasure(CRect(350, 100, 550, 300)), c.bFound) << c.what;
    }
}

TEST(MultiRests, ABarTouchingTheSecondLineEndsThereAsTheRightStroke)
{
    DrawnStaves page(1000, 500, {200});
    DrawMultiRest(page, 400, true, false, 60);
    // The bar's end reaches up to the second line.
    page.Fill(464, 220, 4, 28);
    page.Finish();
    ScopedTextOcr ocr(Reads("4", CRect()));
    MultiRestReader reader(&page.rec.m_runPage, &page.staves.records[0], &page.rec, nullptr);
    ASSERT_TRUE(reader.ReadMeasure(CRect(350, 100, 550, 300)));
    // The rectangle equals that of a sign with both strokes, because the piece ends at 468 where
    // the stroke would.
    EXPECT_EQ(reader.SignRect(), CRect(400, 220, 468, 260));
    EXPECT_EQ(reader.Count(), 4);
}

TEST(MultiRests, OnlyFiveLineStavesAndMeasuresWithinTheSamples)
{
    {
        // The last argument gives the stave four lines. The sign is drawn as in the other tests,
        // so the line count is what makes the reader refuse.
        DrawnStaves page(1000, 500, {200}, 4);
        DrawMultiRest(page, 400);
        page.Finish();
        ScopedTextOcr ocr(Reads("3", CRect()));
        MultiRestReader reader(&page.rec.m_runPage, &page.staves.records[0], &page.rec, nullptr);
        EXPECT_FALSE(reader.ReadMeasure(CRect(350, 100, 550, 300)));
    }
    DrawnStaves page(1000, 500, {200});
    DrawMultiRest(page, 400);
    page.Finish();
    ScopedTextOcr ocr(Reads("3", CRect()));
    MultiRestReader reader(&page.rec.m_runPage, &page.staves.records[0], &page.rec, nullptr);
    // The samples run from 100 to 900.
    EXPECT_FALSE(reader.ReadMeasure(CRect(850, 100, 1000, 300)));
    // The first measure starts inside the samples but runs past 900, the second lies wholly left
    // of 100. Both are refused before an engine is made.
    EXPECT_FALSE(reader.ReadMeasure(CRect(-200, 100, 0, 300)));
    EXPECT_EQ(ocr.made, 0);
}

} // namespace octtest
