/*
 * Runs the text recognition pass on painted pages with scripted net answers, so that its line,
 * merging and cleaning rules can be tested without weights. Script paints ink rectangles and
 * stores an answer for each exact box; Recognize scans that page, feeds the found objects to the
 * recognizer and returns the symbols and lines. Boxes that the recognizer forms by joining pieces
 * need an answer of their own, without ink. Labels turns the resulting codes back into text for
 * comparison.
 */
#include "NetTestSupport.h"

#include "Recognition/Neural/Noveral.h"
#include "Recognition/Neural/TextSymbolRecognizer.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace noveral {
namespace {

// Matches the AllNet's labels, ASCII minus 31: 'm' is 109 - 31 = 78. Labels adds the 31 back.
constexpr std::int32_t Code(char c)
{
    return std::int32_t(c) - 31;
}

// The AllNet's answers per rectangle; the ink of each answered piece.
class Script
{
public:
    void Piece(const Rect& r, char label, float score, bool ink = true)
    {
        // Ink and answer share one rectangle because the lookup needs the exact box of the scanned
        // object.
        Answer(r, label, score);
        if (ink)
            m_ink.push_back(r);
    }
    void Answer(const Rect& r, char label, float score)
    {
        ScriptedAnswer answer;
        // The weak '~' is a runner-up, so that the answer carries more than one candidate.
        answer.candidates = {{Code(label), score, 0}, {Code('~'), 0.001f, 0}};
        (*m_answers)[Key(r)] = answer;
    }
    AnswerProvider Provider() const
    {
        // The lambda holds shared pointers, not the Script, so it stays valid after the Script is
        // gone and its record of questions remains readable through Asked.
        auto answers = m_answers;
        auto asked = m_asked;
        return [answers, asked](NetId net, const Rect& r) -> std::optional<ScriptedAnswer> {
            // Recorded before any filtering, so questions that get no answer are listed too.
            asked->push_back(r);
            if (net != NetId::AllNet)
                return std::nullopt;
            // A box that is off by one pixel finds nothing and falls through to the net.
            auto it = answers->find(Key(r));
            if (it == answers->end())
                return std::nullopt;
            return it->second;
        };
    }
    std::shared_ptr<Image> Page() const
    {
        auto page = test::WhitePage(400, 400);
        for (const Rect& r : m_ink)
            FillImageRect(*page, r.x, r.y, r.width, r.height, 0);
        return page;
    }
    const std::vector<Rect>& Asked() const { return *m_asked; }

private:
    // The map needs an ordered key, which a tuple of the four numbers provides.
    static std::tuple<int, int, int, int> Key(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

    std::shared_ptr<std::map<std::tuple<int, int, int, int>, ScriptedAnswer>> m_answers =
        std::make_shared<std::map<std::tuple<int, int, int, int>, ScriptedAnswer>>();
    std::shared_ptr<std::vector<Rect>> m_asked = std::make_shared<std::vector<Rect>>();
    std::vector<Rect> m_ink;
};

struct Outcome
{
    SymbolList symbols;
    std::vector<TextLine> lines;
};

// The scanner and the recognizer over the whole page, the AllNet unloaded.
Outcome Recognize(const Script& script, const Rect& region = {0, 0, 400, 400})
{
    const auto page = script.Page();
    VerScanner scanner(page, region);
    // The scan must run before its result is handed to the recognizer below.
    scanner.Run();
    AllNet net;
    Outcome outcome;
    // The recognizer is given a pointer to this, so it has to be a named object that lives through
    // Run.
    const AnswerProvider answers = script.Provider();
    TextSymbolRecognizer recognizer(page, region, net, scanner.Result(), outcome.symbols, 4, nullptr);
    recognizer.SetAnswerProvider(&answers);
    EXPECT_TRUE(recognizer.Run());
    outcome.lines = recognizer.Lines();
    return outcome;
}

std::string Labels(const SymbolList& symbols)
{
    std::string text;
    for (const auto& s : symbols)
        text += char(s->candidates[0].code + 31);
    return text;
}

// A lone 'j' fixes the whole line by thirds of its height: 30 / 3 = 10, giving 300, 310, 320 and
// 330.
TEST(TextSymbolRecognizerTest, ATallDescendingFirstSymbolSetsTheLine)
{
    Script script;
    script.Piece({100, 300, 8, 30}, 'j', 0.99f);
    const Outcome outcome = Recognize(script);
    ASSERT_EQ(outcome.lines.size(), 1u);
    const TextLine& line = outcome.lines[0];
    EXPECT_EQ(line.top, 300);
    EXPECT_EQ(line.mid, 310);
    EXPECT_EQ(line.base, 320);
    EXPECT_EQ(line.descender, 330);
    EXPECT_EQ(Labels(outcome.symbols), "j");
}

TEST(TextSymbolRecognizerTest, TheMRuleNeedsAScoreAbove092)
{
    for (const float score : {0.95f, 0.92f}) {
        Script script;
        script.Piece({100, 100, 12, 20}, 'n', 0.99f);
        script.Piece({113, 90, 4, 30}, 'l', 0.99f);
        // The box around both pieces: x from 100 to 113 + 4 = 117, y from 90 to 120. The limit is
        // exclusive, so at 0.92 the pieces stay "nl".
        script.Answer({100, 90, 17, 30}, 'm', score);
        const Outcome outcome = Recognize(script);
        ASSERT_EQ(outcome.lines.size(), 1u);
        if (score > 0.93f) {
            ASSERT_EQ(Labels(outcome.symbols), "m");
            EXPECT_EQ(outcome.symbols[0]->x, 100);
            EXPECT_EQ(outcome.symbols[0]->y, 90);
            EXPECT_EQ(outcome.symbols[0]->width, 17);
            EXPECT_EQ(outcome.symbols[0]->height, 30);
        } else {
            EXPECT_EQ(Labels(outcome.symbols), "nl");
        }
    }
}

TEST(TextSymbolRecognizerTest, SpecksAreDroppedUnlessTheyArePunctuation)
{
    Script script;
    script.Piece({100, 100, 10, 14}, 'a', 0.99f);
    // Both specks have the same size and score, so only the label decides which one is kept.
    script.Piece({116, 105, 4, 4}, 'x', 0.5f);
    script.Piece({116, 112, 4, 4}, '.', 0.5f);
    const Outcome outcome = Recognize(script);
    EXPECT_EQ(Labels(outcome.symbols), "a.");
}

// A pair of dots is absorbed into the vowel: flag 1 is set and the box grows up to the dots, from
// 94 to 114, height 20. A single dot stays a symbol of its own and leaves the letter unchanged.
TEST(TextSymbolRecognizerTest, TwoDotsOverAVowelSetTheBit)
{
    for (const bool both : {true, false}) {
        Script script;
        script.Piece({100, 100, 12, 14}, 'a', 0.99f);
        script.Piece({101, 94, 3, 3}, '.', 0.9f);
        if (both)
            script.Piece({107, 94, 3, 3}, '.', 0.9f);
        const Outcome outcome = Recognize(script);
        if (both) {
            ASSERT_EQ(Labels(outcome.symbols), "a");
            EXPECT_EQ(outcome.symbols[0]->candidates[0].flags, 1u);
            EXPECT_EQ(outcome.symbols[0]->y, 94);
            EXPECT_EQ(outcome.symbols[0]->height, 20);
        } else {
            ASSERT_EQ(Labels(outcome.symbols), "a.");
            EXPECT_EQ(outcome.symbols[0]->candidates[0].flags, 0u);
            EXPECT_EQ(outcome.symbols[0]->y, 100);
        }
    }
}

TEST(TextSymbolRecognizerTest, ADotAboveAStrokeMergesIntoI)
{
    Script script;
    // A taller letter sets the line's top above the dot.
    script.Piece({80, 100, 8, 30}, 'h', 0.99f);
    script.Piece({100, 110, 3, 20}, 'l', 0.99f);
    script.Piece({100, 104, 3, 3}, '.', 0.9f);
    // The joined box runs from the dot's top at 104 to the stroke's foot at 130, height 26. A
    // score of 0.5 suffices here, unlike in the 'm' rule.
    script.Answer({100, 104, 3, 26}, 'i', 0.5f);
    const Outcome outcome = Recognize(script);
    ASSERT_EQ(Labels(outcome.symbols), "hi");
    EXPECT_EQ(outcome.symbols[1]->y, 104);
    EXPECT_EQ(outcome.symbols[1]->height, 26);
}

TEST(TextSymbolRecognizerTest, MarksInsideALetterAreCleanedButLettersStay)
{
    for (const char inner : {'.', '1'}) {
        Script script;
        // A "C" of three bars, one object around the inner mark.
        script.Piece({100, 100, 3, 20}, 'C', 0.99f, true);
        script.Piece({100, 100, 14, 3}, 'C', 0.99f, true);
        script.Piece({100, 117, 14, 3}, 'C', 0.99f, true);
        // The touching bars are asked about as one box, 14 by 20, so this is the answer that
        // counts for the letter.
        script.Answer({100, 100, 14, 20}, 'C', 0.99f);
        // Lies in the letter's opening without touching a bar, so it is scanned as a separate
        // object.
        script.Piece({106, 108, 5, 5}, inner, 0.5f);
        const Outcome outcome = Recognize(script);
        ASSERT_EQ(outcome.lines.size(), 1u);
        EXPECT_EQ(outcome.lines[0].symbols.size(), inner == '.' ? 1u : 2u) << inner;
    }
}

TEST(TextSymbolRecognizerTest, ObjectsTouchingTheRegionBorderAreNeverClassified)
{
    Script script;
    script.Piece({0, 50, 5, 10}, 'l', 0.99f);
    script.Piece({50, 50, 5, 10}, 'l', 0.99f);
    // Ends at 395 + 5 = 400, the right edge of the region, just as the first piece starts at the
    // left edge.
    script.Piece({395, 50, 5, 10}, 'l', 0.99f);
    const Outcome outcome = Recognize(script);
    ASSERT_EQ(outcome.symbols.size(), 1u);
    EXPECT_EQ(outcome.symbols[0]->x, 50);
    // The record of questions shows that the border objects were not even put to the net, rather
    // than dropped afterwards.
    for (const Rect& r : script.Asked())
        EXPECT_EQ(r.x, 50);
}

// Neither piece can found a line: the 'l' scores too low at 0.9, and the parenthesis does not
// qualify even at 0.99. Without a line no symbols are output.
TEST(TextSymbolRecognizerTest, UnconfidentRegionsGiveNoLine)
{
    Script script;
    script.Piece({50, 50, 5, 10}, 'l', 0.9f);
    script.Piece({60, 50, 5, 10}, '(', 0.99f);
    const Outcome outcome = Recognize(script);
    EXPECT_TRUE(outcome.lines.empty());
    EXPECT_TRUE(outcome.symbols.empty());
}

TEST(TextSymbolRecognizerTest, TheOwnerRunsThePassWithScriptedAnswersAndAppends)
{
    Script script;
    script.Piece({100, 100, 12, 20}, 'n', 0.99f);
    script.Piece({113, 90, 4, 30}, 'l', 0.99f);
    script.Answer({100, 90, 17, 30}, 'm', 0.95f);
    Noveral owner;
    owner.AddImage(script.Page());
    owner.SetAnswerProvider(script.Provider());
    SymbolList output;
    // An entry already in the list must survive in first place, since the pass appends.
    output.push_back(std::make_shared<ComplexSymbolData>(Rect{1, 1, 1, 1}, 4));
    owner.RecognizeTextSymbols({50, 50, 200, 200}, output, 4);
    ASSERT_EQ(output.size(), 2u);
    EXPECT_EQ(output[0]->x, 1);
    EXPECT_EQ(output[1]->candidates[0].code, Code('m'));
    // The script offers two candidates, yet the record has the four slots requested in the call.
    EXPECT_EQ(output[1]->candidates.size(), 4u);
}

} // namespace
} // namespace noveral
