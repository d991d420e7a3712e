#include "Recognition/ocr/SvmTree.h"
#include "Recognition/ocr/TextAssembler.h"

#include <gtest/gtest.h>

#include <deque>

#include <string>
#include <vector>

using namespace bv;

namespace {

CharacterRecognizer& Recognizer()
{
    static CharacterRecognizer* p = new CharacterRecognizer();
    p->results = OcrResults();
    p->SetPageImage(nullptr, 0, 0);
    return *p;
}

struct Sym
{
    const char* text;
    int left, top, width, height;
    int group = 1;
};

// Files scripted characters and runs the text pass.
OcrResults RunOn(const std::vector<Sym>& syms, std::list<TextLineContext>* pLines = nullptr)
{
    CharacterRecognizer& rec = Recognizer();
    for (const Sym& s : syms) {
        CharacterResult r;
        r.Recognized = s.text;
        r.rect = CRect(s.left, s.top, s.left + s.width, s.top + s.height);
        r.Group = s.group;
        r.countBlack = s.width * s.height / 2;
        auto it = std::find_if(rec.results.symbols.begin(), rec.results.symbols.end(),
                               [&](const CharacterResult& x) { return x.rect.left > r.rect.left; });
        rec.results.symbols.insert(it, r);
    }
    TextAssembler assembler(rec);
    assembler.SetArea(CRect(0, 0, 2000, 2000));
    assembler.Run();
    if (pLines)
        *pLines = assembler.lines;
    return rec.results;
}

std::vector<std::string> Words(const OcrResults& r)
{
    std::vector<std::string> out;
    for (const CharacterResult& w : r.words)
        out.push_back(w.Recognized.GetString());
    return out;
}

// One character per entry of text, 10 wide and 20 high on baseline y,
// 1 pixel apart.
std::vector<Sym> Line(const std::string& text, int x, int y)
{
    std::vector<Sym> out;
    // A deque keeps the texts of earlier lines where they are.
    static std::deque<std::string> keep;
    for (char c : text) {
        keep.push_back(std::string(1, c));
    }
    std::size_t base = keep.size() - text.size();
    for (std::size_t i = 0; i < text.size(); ++i)
        out.push_back({keep[base + i].c_str(), x + int(i) * 11, y - 20, 10, 20});
    return out;
}

} // namespace

TEST(WordAssembly, DigitsAndLettersByPlace)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {{"l5", "15"}, {"O7", "07"}, {"I2", "12"}, {"lO", "IO"}, {"ll", "ll"},
                 {"l", "l"},   {"lI", "II"}, {"a7", "a7"}, {"lab", "lab"}};
    for (const auto& c : cases) {
        const OcrResults r = RunOn(Line(c.in, 100, 100));
        EXPECT_EQ(Words(r), std::vector<std::string>{c.out}) << c.in;
    }
}

TEST(WordAssembly, WordGaps)
{
    for (const auto& [gap, words] : std::vector<std::pair<int, std::vector<std::string>>>{
             {3, {"ab"}}, {9, {"a", "b"}}}) {
        const OcrResults r = RunOn({{"a", 100, 80, 10, 20}, {"b", 110 + gap, 80, 10, 20}});
        EXPECT_EQ(Words(r), words) << gap;
    }
}

TEST(WordAssembly, AFarPeriodIsCutOffAndDropped)
{
    // "cresc." as read at 28 px (gaps 2 1 1 2, then 4 before the period):
    // the period's gap exceeds 1.9 times the larger of the median and the
    // mean gap and 0.3 of the mean width, so it becomes a word of its own,
    // which is no word; at 48 px the letter gaps are wider and it stays.
    const struct
    {
        std::vector<int> widths, gaps;
        std::vector<std::string> words;
    } cases[] = {
        {{10, 9, 11, 9, 10, 3}, {2, 1, 1, 2, 4}, {"cresc"}},
        {{19, 16, 19, 15, 19, 6}, {2, 1, 3, 3, 4}, {"cresc."}},
    };
    static const char* const kTexts[] = {"c", "r", "e", "s", "c", "."};
    for (const auto& c : cases) {
        std::vector<Sym> syms;
        int x = 100;
        for (std::size_t i = 0; i < 6; ++i) {
            const int h = i == 5 ? c.widths[5] : 2 * c.widths[0];
            syms.push_back({kTexts[i], x, 200 - h, c.widths[i], h});
            if (i < 5)
                x += c.widths[i] + c.gaps[i];
        }
        const OcrResults r = RunOn(syms);
        EXPECT_EQ(Words(r), c.words);
        ASSERT_EQ(r.lineResults.size(), 1u);
        EXPECT_EQ(r.lineResults.front().results.size(), 6u) << "the line keeps the period";
    }
}

TEST(WordAssembly, RejectedGlyphsMarkedBySize)
{
    // Letters 10 wide: a reject 5 wide is "~", 16 wide "*"; a word made only
    // of rejects is not a word.
    const OcrResults r = RunOn({{"a", 100, 80, 10, 20},
                                {"b", 111, 80, 10, 20},
                                {"*", 122, 85, 5, 15, -1},
                                {"c", 128, 80, 10, 20},
                                {"*", 139, 80, 16, 20, -1},
                                {"d", 156, 80, 10, 20}});
    std::string line;
    for (const CharacterResult& s : r.symbols)
        line += s.Recognized.GetString();
    EXPECT_EQ(line, "ab~c*d");
    EXPECT_EQ(Words(r), std::vector<std::string>{"abcd"});
}

TEST(WordAssembly, PlaceInTheLine)
{
    // "-" on the baseline is "_"; a "p" not reaching below the baseline is
    // "P"; an "o" of capital height is "O".
    const OcrResults r = RunOn({{"a", 100, 80, 10, 20},
                                {"b", 111, 80, 10, 20},
                                {"c", 122, 80, 10, 20},
                                {"-", 133, 97, 10, 3},
                                {"p", 144, 82, 10, 20},
                                {"d", 155, 80, 10, 20}});
    std::string line;
    for (const CharacterResult& s : r.symbols)
        line += s.Recognized.GetString();
    EXPECT_EQ(line, "abc_Pd");
}

TEST(WordAssembly, ChordNameMark)
{
    // A rejected mark overlapping the A of "A*maj" is a "%" of Group 3.
    const OcrResults r = RunOn({{"A", 100, 80, 14, 20},
                                {"*", 110, 76, 8, 8, -1},
                                {"m", 120, 88, 12, 12},
                                {"a", 133, 88, 10, 12},
                                {"j", 144, 88, 5, 16}});
    ASSERT_GE(r.symbols.size(), 2u);
    const CharacterResult& mark = *std::next(r.symbols.begin());
    EXPECT_STREQ(mark.Recognized.GetString(), "%");
    EXPECT_EQ(mark.Group, 3);
}

TEST(TextLines, HeightsDuplicatesAndLetterlessLines)
{
    std::list<TextLineContext> lines;
    OcrResults r = RunOn({{"H", 100, 80, 14, 20}, {"K", 116, 78, 14, 22}}, &lines);
    ASSERT_EQ(r.linesInfo.size(), 1u);
    EXPECT_EQ(r.linesInfo.front().lineHeight, 21);
    EXPECT_EQ(r.linesInfo.front().nLine, 1);
    EXPECT_EQ(r.lineResults.size(), 1u);

    // Two "e" overlapping by 70 % of the second leave one.
    r = RunOn({{"e", 100, 80, 10, 10}, {"e", 103, 80, 10, 10}, {"x", 115, 80, 10, 10}});
    std::string line;
    for (const CharacterResult& s : r.symbols)
        line += s.Recognized.GetString();
    EXPECT_EQ(line, "ex");

    // A line of dashes and periods ends rejected; a reject near no line is
    // dropped.
    r = RunOn({{"-", 100, 90, 12, 3}, {".", 115, 95, 4, 4}, {"-", 122, 90, 12, 3}, {"*", 500, 400, 8, 8, -1}});
    ASSERT_EQ(r.symbols.size(), 3u);
    for (const CharacterResult& s : r.symbols)
        EXPECT_LT(s.Group, 0);
    EXPECT_TRUE(r.words.empty());
}

TEST(TextLines, TwoLinesNumberedTopToBottom)
{
    std::vector<Sym> syms = Line("de", 100, 200);
    for (const Sym& s : Line("ab", 300, 100))
        syms.push_back(s);
    const OcrResults r = RunOn(syms);
    ASSERT_EQ(r.lineResults.size(), 2u);
    EXPECT_STREQ(r.lineResults.front().results.front().Recognized.GetString(), "a");
    EXPECT_EQ(r.lineResults.front().results.front().sLine, 101);
    EXPECT_EQ(r.lineResults.back().results.front().sLine, 102);
    EXPECT_EQ(Words(r), (std::vector<std::string>{"ab", "de"}));
}
