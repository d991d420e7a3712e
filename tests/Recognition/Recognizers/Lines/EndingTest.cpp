// Volta endings on drawn brackets: the line and hook rules, the stave an
// ending belongs to, dense ink inside the bracket, the ending numbers read
// by a scripted text engine, and the barlines a recognised page marks.
#include "Harness.h"
#include "ScriptedTextOcr.h"
#include "StavePage.h"

#include "Recognition/Recognizers/Lines/Ending.h"
#include "Recognition/Recognizers/Lines/LineSymbols.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace endingtest {

using namespace bv;

// Staves of spacing S 20 (lines 2 thick); W 14, C 9.
constexpr int kS = 20;
// The tests do their sums with this copy; the locator measures its own width from the drawn
// staves, and BracketsFromSeeds asserts that the two agree.
constexpr int kW = 14;

// The locator over a page of drawn staves, brackets drawn on it, and a
// scripted text engine for the numbers.
struct EndingPage
{
    // The locator is built from addresses inside page, so page has to be constructed first. With
    // the default script the engine yields no words, and an accepted ending keeps the number mask
    // 0.
    explicit EndingPage(const std::vector<int>& tops, bvtest::TextScript script = {})
        : ocr(std::move(script)), page(1200, 700, tops), loc(&page.rec.m_runPage, &page.rec)
    {
    }
    // A bracket line t rows thick from x0 to x1 (exclusive) at row y with
    // hooks 3 columns wide and left / right rows long (0: none).
    void Bracket(int x0, int x1, int y, int left, int right, int t = 3)
    {
        // Hook lengths count from the line's top row, not from below the line: a hook of 40 on a
        // line at row 130 ends at row 170. The right hook covers the last three columns before x1,
        // so it never widens the bracket.
        page.Fill(x0, y, x1 - x0, t);
        if (left > 0)
            page.Fill(x0, y, 3, left);
        if (right > 0)
            page.Fill(x1 - 3, y, 3, right);
    }
    // Draws come before this call and seeds after it. The stave count is copied into the locator
    // here, while the staves themselves stay owned by page.
    void Finish()
    {
        page.Finish();
        loc.m_pStaves = &page.staves;
        loc.m_nStaves = page.staves.count;
        loc.SetCurrentStave(0);
    }
    // The downward seed along the bracket's top row.
    bool Seed(int stave, int x0, int x1, int y)
    {
        // The scanned stave has to be current before the seed is tried. It need not be the stave
        // that gets the ending: a line at row 301 scanned from stave 0 goes to stave 1.
        loc.SetCurrentStave(stave);
        return EndingFromSeed(loc, CRect(x0, y, x1, y + 1));
    }
    // Null while no ending is stored, so callers check that the seed was accepted before they
    // dereference it.
    const CEnding* Last() const { return loc.m_endings.GetSize() ? loc.m_endings[loc.m_endings.GetSize() - 1] : nullptr; }

    // Declaration order is construction order: the text engine first, then the page, then the
    // locator that points into the page. Destruction runs the other way, so the locator goes
    // before what it points to.
    bvtest::ScopedTextOcr ocr;
    bvtest::DrawnStaves page;
    CLocLineSymbols loc;
};

TEST(VoltaEnding, BracketsFromSeeds)
{
    // Most rows sit on either side of a limit. A lone right hook needs 1.5 S = 30 rows, so 30
    // passes and 29 fails; the line needs 5 W = 70 columns, so 300 to 370 passes and 300 to 369
    // fails. A hook of 75 from row 130 ends at 205, past the top line at 200. Below stave 0, row
    // 301 is taken for stave 1 and row 299 is refused. Refused rows leave out the last three
    // fields, which become zero and are not read.
    struct Case
    {
        const char* name;
        std::vector<int> tops;
        int stave; // the stave scanned
        int y, x0, x1, left, right, thickness;
        bool accepted;
        int endingStave;
        bool leftHook, rightHook;
    };
    // Stave 0 has its lines at 200..280, stave 1 at 450..530.
    const Case cases[] = {
        {"a left hook above the stave", {200, 450}, 0, 130, 300, 700, 40, 0, 3, true, 0, true, false},
        {"two hooks", {200, 450}, 0, 130, 300, 700, 40, 40, 3, true, 0, true, true},
        {"a left hook and a short right one", {200, 450}, 0, 130, 300, 700, 40, 20, 3, true, 0, true, false},
        {"only a right hook of 1.5 S", {200, 450}, 0, 130, 300, 700, 0, 30, 3, true, 0, false, true},
        {"only a right hook shorter than 1.5 S", {200, 450}, 0, 130, 300, 700, 0, 29, 3, false},
        {"no hooks", {200, 450}, 0, 130, 300, 700, 0, 0, 3, false},
        {"less than S above the stave", {200, 450}, 0, 200 - kS + 1, 300, 700, 15, 0, 3, false},
        {"a hook reaching into the stave", {200, 450}, 0, 130, 300, 700, 75, 0, 3, false},
        {"a line exactly 5 W long", {200, 450}, 0, 130, 300, 300 + 5 * kW, 40, 0, 3, true, 0, true, false},
        {"a line shorter than 5 W", {200, 450}, 0, 130, 300, 300 + 5 * kW - 1, 40, 0, 3, false},
        {"a line as thick as C", {200, 450}, 0, 130, 300, 700, 40, 0, 9, false},
        {"more than S below the stave: the next stave's", {200, 450}, 0, 280 + kS + 1, 300, 700, 40, 0, 3, true, 1,
         true, false},
        {"less than S below the stave", {200, 450}, 0, 280 + kS - 1, 300, 700, 40, 0, 3, false},
        {"below the last stave", {200}, 0, 330, 300, 700, 40, 0, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndingPage p(c.tops);
        p.Bracket(c.x0, c.x1, c.y, c.left, c.right, c.thickness);
        p.Finish();
        // The table's limits are written in kW and kS, so they would test other distances if the
        // locator measured different values.
        ASSERT_EQ(p.loc.Params().m_nHeadWidthB, kW);
        ASSERT_EQ(p.loc.S(), kS);
        EXPECT_EQ(p.Seed(c.stave, c.x0, c.x1, c.y), c.accepted);
        ASSERT_EQ(p.loc.m_endings.GetSize(), c.accepted ? 1 : 0);
        // A refused seed stores no ending, and Last() would be null below.
        if (!c.accepted)
            continue;
        const CEnding& e = *p.Last();
        EXPECT_EQ(e.m_nStave, c.endingStave);
        EXPECT_EQ(e.m_bLeftHook != 0, c.leftHook);
        EXPECT_EQ(e.m_bRightHook != 0, c.rightHook);
        EXPECT_EQ(e.m_rect, CRect(c.x0, c.y, c.x1, c.y + std::max({c.left, c.right, c.thickness})));
        EXPECT_EQ(e.m_nNumbers, 0) << "nothing was read";
    }
}

TEST(VoltaEnding, SeedsOfAFoundEndingAndDenseInkAreRefused)
{
    EndingPage p({200, 450});
    p.Bracket(300, 700, 130, 40, 0);
    // A second bracket with a solid block under its line, off the staves.
    p.Bracket(800, 1100, 130, 40, 0);
    // Rows 152 to 159 lie inside the bracket's height of 130 to 170 and clear of its line, so the
    // block counts as ink within the bracket and not as a thicker line.
    p.page.Fill(800, 152, 150, 8);
    p.Finish();
    EXPECT_TRUE(p.Seed(0, 300, 700, 130));
    // Depends on the seed before it: the line covers rows 130 to 132, so row 131 falls on an
    // ending already stored and must not add a second one.
    EXPECT_FALSE(p.Seed(0, 300, 700, 131)) << "the next row of the same line";
    EXPECT_FALSE(p.Seed(0, 800, 1100, 130));
    EXPECT_EQ(p.loc.m_endings.GetSize(), 1);
}

TEST(VoltaEnding, ALineOnTheBeamBandOfAStemWithNotesIsNoEnding)
{
    struct Case
    {
        const char* name;
        int notes;
        int bandTop; // the beam band at the stem's top end, 3 rows
        bool accepted;
    };
    const Case cases[] = {
        {"the band on the line", 1, 130, false},
        {"a stem without notes", 0, 130, true},
        {"the band below the line", 1, 160, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndingPage p({200, 450});
        p.Bracket(300, 700, 130, 40, 0);
        p.Finish();
        CLocStem stem(&p.page.rec);
        // No ink is drawn for the stem, which crosses the line at its middle. The bracket looks
        // the same in all three cases, so the outcome turns on the stem's note count and beam band
        // alone.
        stem.m_stemRect = CRect(500, 110, 503, 260);
        stem.m_nNotes = c.notes;
        stem.m_beamEnds[0].countLeft = 1;
        stem.m_beamEnds[0].y0 = c.bandTop;
        // The band covers bandTop up to bandTop + 3. From 130 it coincides with the line's rows;
        // from 160 it misses them, and the line is accepted although the stem has a note.
        stem.m_beamEnds[0].lastLeft = c.bandTop + 3;
        p.page.rec.GetStave(0).InsertStemAt(0, stem);
        EXPECT_EQ(p.Seed(0, 300, 700, 130), c.accepted);
    }
}

TEST(VoltaEnding, ABracketInsideAGuitarItemIsNoEnding)
{
    // Worked out for the bracket's top at 130: an item from 140 to 230 is 90 high and counts from
    // 140 - 15 = 125, so the bracket is inside. One from 150 to 230 counts from about 137, below
    // the bracket's top. The third starts at column 320, right of the bracket's left end at 300.
    struct Case
    {
        const char* name;
        CRect item;
        bool accepted;
    };
    // The bracket is (300, 130, 700, 170); an item counts from a sixth of
    // its height above its top.
    const Case cases[] = {
        {"inside the raised item", CRect(290, 140, 710, 230), false},
        {"its top above the raised item", CRect(290, 150, 710, 230), true},
        {"wider than the item", CRect(320, 100, 710, 230), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndingPage p({200, 450});
        p.Bracket(300, 700, 130, 40, 0);
        // The item below is added through the recognizer's guitar locator, so the locators are
        // created first. The seed still runs on p.loc.
        p.page.rec.CreateLocators(&p.page.rec.m_runPage, nullptr, &p.page.rec);
        p.Finish();
        p.page.rec.m_pGuitar->AddItem(0, c.item, 0);
        EXPECT_EQ(p.Seed(0, 300, 700, 130), c.accepted);
    }
}

// Words placed relative to the region the engine is asked to read.
struct Word
{
    const char* text;
    int dx, dy; // from the region's left and top
};

TEST(VoltaEnding, NumbersReadAfterTheLeftHook)
{
    struct Case
    {
        const char* name;
        std::vector<Word> words;
        // A bit mask in which ending n sets bit n - 1: 1 and 2 give 1 + 2 = 3, 3 gives 4, and 1
        // with 8 gives 0x81. A 9 sets no bit.
        int numbers;
    };
    const Case cases[] = {
        {"1. and 2.", {{"1.", 4, 5}, {"2.", 40, 5}}, 3},
        {"I and l read as 1, 8 as itself", {{"I", 4, 5}, {"8", 30, 5}}, 0x81},
        {"l", {{"l", 4, 5}}, 1},
        {"a word starting with 9", {{"9.", 4, 5}}, 0},
        {"a word 2 S right of the start is skipped", {{"3", 2 * kS, 5}}, 0},
        {"one just nearer is read", {{"3", 2 * kS - 1, 5}}, 4},
        {"a word 2 S below the top is skipped", {{"2", 4, 2 * kS}}, 0},
        {"nothing read", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Word> words = c.words;
        EndingPage p({200, 450}, [words](const CRect& region) {
            std::vector<bvtest::ScriptedWord> out;
            for (const Word& w : words)
                out.push_back({w.text, CRect(region.left + w.dx, region.top + w.dy, region.left + w.dx + 14,
                                             region.top + w.dy + 22)});
            return out;
        });
        p.Bracket(300, 700, 130, 40, 0);
        p.Finish();
        ASSERT_TRUE(p.Seed(0, 300, 700, 130));
        EXPECT_EQ(p.Last()->m_nNumbers, c.numbers);
        // Asked once; when nothing was read, once more for one word.
        ASSERT_EQ(p.ocr.asked.size(), c.words.empty() ? 2u : 1u);
        EXPECT_EQ(p.ocr.asked.front(), p.ocr.asked.back());
        const CRect& asked = p.ocr.asked[0];
        EXPECT_GT(asked.left, 303) << "past the hook";
        EXPECT_GE(asked.top, 130);
        EXPECT_LE(asked.top, 134) << "on the bracket line";
        EXPECT_LE(asked.bottom, 200) << "above the stave";
        EXPECT_GT(asked.bottom, 170) << "below the bracket";
    }

    // Without a left hook nothing is read.
    EndingPage q({200, 450}, [](const CRect&) { return std::vector<bvtest::ScriptedWord>{{"1.", CRect()}}; });
    q.Bracket(300, 700, 130, 0, 40);
    q.Finish();
    ASSERT_TRUE(q.Seed(0, 300, 700, 130));
    // The bracket is accepted for its right hook of 40, and the script would have answered "1.",
    // so an empty list shows that the engine was not asked at all.
    EXPECT_TRUE(q.ocr.asked.empty());
    EXPECT_EQ(q.Last()->m_nNumbers, 0);
}

// A drawn bracket over the measure between two barlines, recognised by the
// locator's pass and written into the page.
omrkit::PageSpec EndingPageSpec(double hookRight)
{
    omrkit::SystemSpec s;
    s.top = 400;
    s.barlines = {{800, omrkit::BarKind::Single}, {1500, omrkit::BarKind::Single}};
    // The line runs from 820 to 1480, inside the barlines at 800 and 1500, and the right hook at
    // 1477 ends flush with it. The negative y puts the bracket above the stave, and the hooks of
    // 50 stop 20 short of it.
    s.ink.push_back({0, 820, -70, 660, 3});
    s.ink.push_back({0, 820, -70, 3, 50});
    if (hookRight > 0)
        s.ink.push_back({0, 1477, -70, 3, hookRight});
    omrkit::PageSpec p;
    p.name = "ending";
    p.width = 2550;
    p.height = 1200;
    p.systems = {s};
    return p;
}

struct BarlineMarks
{
    std::vector<std::uint32_t> numbers;
    int closing = 0;
};

// Walks the begin and end barline of each system in the first part, skipping absent ones. A
// barline with a non-zero ending mask adds that mask, and one that closes an ending raises the
// count; the same barline may do both.
BarlineMarks MarksOf(const CScore& score)
{
    BarlineMarks marks;
    const CSystemManager* pManager = score.GetPart(0)->GetManager();
    for (int b = 0; b < pManager->GetSystemCount(); ++b) {
        for (const CBarlineChunk* pBar : {pManager->GetSystem(b)->GetBeginBarline(), pManager->GetSystem(b)->GetEndBarline()}) {
            if (!pBar)
                continue;
            if (pBar->GetAltEndings() != 0)
                marks.numbers.push_back(pBar->GetAltEndings());
            if (pBar->IsAltEnd())
                ++marks.closing;
        }
    }
    return marks;
}

TEST(VoltaEnding, ARecognisedPageMarksItsBarlines)
{
    struct Case
    {
        const char* name;
        double hookRight;
        std::vector<const char*> words;
        // The mask as written to the score, not as read: when no number was read, the barline gets
        // 255, the bits of endings 1 to 8, instead of 0.
        std::uint32_t numbers;
        int closing;
    };
    const Case cases[] = {
        {"1. and 2. with a closing hook", 50, {"1.", "2."}, 3, 1},
        {"nothing read, open on the right", 0, {}, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bvtest::ScopedGuiApp app;
        const std::vector<const char*> texts = c.words;
        bvtest::ScopedTextOcr ocr([texts](const CRect& region) {
            std::vector<bvtest::ScriptedWord> out;
            // The words start 6 and 36 columns into the region. Both must stay near its left edge,
            // since words too far right are skipped and the mask would not reach 3.
            int x = region.left + 6;
            for (const char* t : texts) {
                out.push_back({t, CRect(x, region.top + 4, x + 16, region.top + 30)});
                x += 30;
            }
            return out;
        });
        {
            omrkit::Harness h(EndingPageSpec(c.hookRight));
            ASSERT_TRUE(h.Ok()) << h.Error();
            CLocLineSymbols& loc = *h.Rec().m_pLineSymbols;
            loc.Recognize(h.Rec().Staves(), nullptr);
            ASSERT_EQ(loc.m_endings.GetSize(), 1);
            // Recognize leaves the ending in the locator; the barlines are marked by this step, so
            // the score is read after it.
            loc.Emit(h.Result(), 0, h.Rec());
            const BarlineMarks marks = MarksOf(h.Score());
            ASSERT_EQ(marks.numbers.size(), 1u);
            EXPECT_EQ(marks.numbers[0], c.numbers);
            EXPECT_EQ(marks.closing, c.closing);
        }
    }
}

} // namespace endingtest
