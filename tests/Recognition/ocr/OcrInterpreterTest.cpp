/*
 * Checks how words read by an OCR engine become score objects. The term table is tested first, by
 * its stored bytes and through FindTerm, since the interpreter's outcomes follow its kinds and
 * values. The interpreter is then driven one word at a time through LookUpWord, or over whole
 * lines through Interpret. A scripted engine supplies the words and passes on a recording page
 * result, whose log keeps the adder calls in order for comparison. The recognizer argument answers
 * whether a symbol was already found at a word's place, which decides if a matching term is added
 * again.
 */
#include "RecordingPageResult.h"

#include "Recognition/ocr/OcrInterpreter.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/ocr/OcrTermTable.h"
#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/OttavaChunk.h"
#include "Score/Chunks/TempoLineChunk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace bv;
using ocrtest::RecordingPageResult;
using ocrtest::R;
using ocrtest::StubRecognizer;

namespace {

// An engine holding scripted results.
class ScriptedOcr : public DummyOcr
{
public:
    // Keeps the bare pointer, so the page result has to outlive the engine; the tests declare the
    // result first for that reason.
    explicit ScriptedOcr(IOcrPageResult* pResult) { m_pPageResult = pResult; }
    // Both overloads hand out the same list, so marks the interpreter sets on words, such as
    // bInserted, can be read back from results.
    const TextLineResultList& GetLineResults() const override { return results.lineResults; }
    TextLineResultList& GetLineResults() override { return results.lineResults; }
    const TextLineInfoList& GetLinesInfo() const override { return results.linesInfo; }
    OcrResults results;
};

// The default line number 101 has to equal nLine of the TextLineInfo a test adds, or the word
// would not belong to that line.
CharacterResult Word(const char* pszText, int left, int top, int right, int bottom, int nLine = 101)
{
    CharacterResult w;
    w.Recognized = pszText;
    w.rect = CRect(left, top, right, bottom);
    w.Group = 1;
    w.Line = nLine;
    return w;
}

// Gives the bytes in memory order as lowercase hex, two digits each, so the result for an integer
// shows its byte order as well as its value.
std::string Bytes(const void* p, std::size_t n)
{
    std::string out;
    // Two hex digits and the terminator need three characters, so four are enough.
    char buf[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<const unsigned char*>(p)[i]);
        out += buf;
    }
    return out;
}

} // namespace

TEST(OcrTermTable, RecordsAsStoredBytes)
{
    // 76 records then the one with an empty word, 208 bytes apart.
    int n = 0;
    // The table has no stored length; a record with an empty word ends it, and this loop relies on
    // that record being there.
    while (OcrTermTable[n].word[0] != 0)
        ++n;
    EXPECT_EQ(n, 76);
    // Measures the record size through the addresses: 76 records of 208 bytes put the ending
    // record 15808 bytes after the first.
    EXPECT_EQ(reinterpret_cast<const char*>(&OcrTermTable[76]) - reinterpret_cast<const char*>(&OcrTermTable[0]),
              76 * 208);

    const OcrTermRecord& first = OcrTermTable[0];
    EXPECT_STREQ(first.word, "p");
    // A kind is four ASCII letters packed with the first in the highest byte: 64 79 6E 73 is
    // "dyns". In memory the bytes are reversed.
    EXPECT_EQ(first.kind, 0x64796E73u);
    EXPECT_EQ(Bytes(&first.kind, 4), "736e7964"); // little-endian
    EXPECT_EQ(Bytes(&first.value, 4), "05000000");
    EXPECT_EQ(first.exact, 0);
    EXPECT_EQ(first.display[0], 0);

    const OcrTermRecord& cresc = OcrTermTable[13];
    EXPECT_STREQ(cresc.word, "cresc");
    EXPECT_EQ(cresc.kind, TermKind("cre-"));
    // The literal pins down the packing itself, since comparing with TermKind alone would still
    // pass if the helper and the table changed together.
    EXPECT_EQ(cresc.kind, 0x6372652Du);
    EXPECT_EQ(cresc.value, 1);
    EXPECT_EQ(cresc.exact, 1);
    EXPECT_STREQ(cresc.display, "cresc.");

    const OcrTermRecord& last = OcrTermTable[75];
    EXPECT_STREQ(last.word, "8vb");
    EXPECT_EQ(last.kind, 0x616C382Du);
    EXPECT_EQ(last.value, 6);
    EXPECT_EQ(last.exact, 1);

    // Rows as written, typos included, at their places.
    const struct
    {
        // Counted from 1, so the loop subtracts one to get the index.
        int nRecord;
        const char* pszWord;
        const char* pszKind;
        int nValue;
    } rows[] = {{28, "descel", "acc-", 4},     {31, "poco ritard", "acc-", 9}, {37, "rit_", "acc-", 9},
                {49, "a tempo", "temp", 9},    {60, "(l)- Coda", "repe", 8},   {65, "D.X. Al Coda", "repe", 2},
                {66, "D.X Al Coda", "repe", 2}, {69, "D S. Al C da", "repe", 2}, {70, "D. C. Al Coda", "repe", 1},
                {72, "Tr", "tri-", 0},          {74, "8 a", "al8-", 5}};
    for (const auto& row : rows) {
        const OcrTermRecord& rec = OcrTermTable[row.nRecord - 1];
        EXPECT_STREQ(rec.word, row.pszWord) << row.nRecord;
        // Reverses the letters' bytes to match the little-endian kind. For "acc-" the text gives
        // "6163632d", and taking the pairs from the back gives "2d636361".
        EXPECT_EQ(Bytes(&rec.kind, 4), Bytes(row.pszKind, 4).substr(6, 2) + Bytes(row.pszKind, 4).substr(4, 2) +
                                           Bytes(row.pszKind, 4).substr(2, 2) + Bytes(row.pszKind, 4).substr(0, 2))
            << row.nRecord;
        EXPECT_EQ(rec.value, row.nValue) << row.nRecord;
        EXPECT_EQ(rec.reserved, 0);
    }
    // Runs to 77 so that the ending record is covered too.
    for (int i = 0; i < 77; ++i)
        EXPECT_EQ(OcrTermTable[i].reserved, 0);
}

TEST(OcrTermTable, FindTermCases)
{
    const struct
    {
        // When this is false the remaining columns are not compared, so a miss says nothing about
        // what the out arguments hold.
        const char* pszText;
        bool bFound;
        const char* pszKind;
        int nValue;
        const char* pszDisplay;
    } cases[] = {
        {"MF", false, "", 0, ""},                 // exact row
        {"mf", true, "dyns", 7, ""},
        {"PP", true, "dyns", 4, ""},              // case ignored
        {"cresc-", true, "cre-", 1, "cresc."},    // round 2
        {"cresc.", true, "cre-", 1, "cresc."},
        {"rit.~", true, "acc-", 9, ""},           // reject mark removed in round 1
        {"D.S. al Coda", true, "repe", 2, ""},
        {"  a  tempo ", true, "temp", 9, ""},
        {"f*", true, "dyns", 8, ""},
        {"F", false, "", 0, ""},
        {"dim", true, "cre-", 2, "dim."},
        {"8vb", true, "al8-", 6, ""},
        {"Allegro", true, "temp", 5, ""},
        {"allegro", true, "temp", 5, ""},
        {"Tr", true, "tri-", 0, ""},
        {"hello", false, "", 0, ""},
        {"", false, "", 0, ""},
        {"-.-", false, "", 0, ""},
    };
    for (const auto& c : cases) {
        // The outputs start with values no matching case expects. A term without a display text
        // must therefore overwrite the "x" with an empty string, not leave it alone.
        std::uint32_t nKind = 0;
        std::int32_t nValue = -1;
        CString strDisplay = "x";
        const bool bFound = FindTerm(c.pszText, &nKind, &nValue, strDisplay, nullptr);
        EXPECT_EQ(bFound, c.bFound) << c.pszText;
        if (bFound) {
            char kind[5] = {0};
            // Unpacks the kind from the highest byte down, with shifts of 24, 16, 8 and 0; the
            // fifth, zeroed character ends the string.
            for (int i = 0; i < 4; ++i)
                kind[i] = char(nKind >> (24 - 8 * i));
            EXPECT_STREQ(kind, c.pszKind) << c.pszText;
            EXPECT_EQ(nValue, c.nValue) << c.pszText;
            EXPECT_STREQ(strDisplay.GetString(), c.pszDisplay) << c.pszText;
        }
    }
    // Null out arguments are allowed.
    CString strDisplay;
    // The display text is still passed, as it is taken by reference and is no optional pointer.
    EXPECT_TRUE(FindTerm("ff", nullptr, nullptr, strDisplay, nullptr));
}

// Dynamics, crescendos and octave lines are logged between a push and a pop, with a "near" call
// before the adder; the other kinds here go straight to their adder. The row given to "near" is
// the middle of the word's box: top 40 and bottom 60 give 50.
TEST(OcrInterpreter, EachKindReachesItsAdder)
{
    const CRect rect(100, 40, 140, 60);
    const std::string r = R(rect);
    const struct
    {
        // The last number of an adder's entry is the term's value from the table, except that
        // "8va" is logged with 0.
        const char* pszText;
        std::vector<std::string> log;
    } cases[] = {
        {"mf", {"push", "near 0 50", "dynamic 0 " + r + " 7", "pop"}},
        {"cresc-", {"push", "near 0 50", "crescendo 0 " + r + " 1", "pop"}},
        {"dim.", {"push", "near 0 50", "crescendo 0 " + r + " 2", "pop"}},
        {"8va", {"push", "near 0 50", "octave 0 " + r + " 0", "pop"}},
        {"rit.~", {"accelerando 0 " + r + " 9"}},
        {"Andante", {"tempo 0 " + r + " 4"}},
        {"D.S. al Coda", {"jump 0 " + r + " 2"}},
        {"tr", {"trill 0 " + r + " 0"}},
    };
    // Everything is made anew for each case, so a log holds the calls of one word only.
    for (const auto& c : cases) {
        RecordingPageResult result;
        ScriptedOcr engine(&result);
        COcrInterpreter interpreter(engine);
        StubRecognizer recognizer;
        EXPECT_TRUE(interpreter.LookUpWord(c.pszText, rect, &recognizer)) << c.pszText;
        EXPECT_EQ(result.log, c.log) << c.pszText;
    }
}

// A term's display text ends up as the object's uncommon name. Spellings without one, such as
// "crescendo" and "rit.~", leave the name empty.
TEST(OcrInterpreter, DataTextsAndOctaveKind)
{
    RecordingPageResult result;
    ScriptedOcr engine(&result);
    COcrInterpreter interpreter(engine);
    StubRecognizer recognizer;
    const CRect rect(0, 0, 10, 10);
    EXPECT_TRUE(interpreter.LookUpWord("cresc-", rect, &recognizer));
    EXPECT_TRUE(interpreter.LookUpWord("crescendo", rect, &recognizer));
    // Has to stop the test on a wrong count, because the next lines index the list.
    ASSERT_EQ(result.crescendos.size(), 2u);
    EXPECT_STREQ(result.crescendos[0]->GetUncommonName().GetString(), "cresc.");
    EXPECT_STREQ(result.crescendos[1]->GetUncommonName().GetString(), "");

    EXPECT_TRUE(interpreter.LookUpWord("poco rit", rect, &recognizer));
    EXPECT_TRUE(interpreter.LookUpWord("rit.~", rect, &recognizer));
    ASSERT_EQ(result.accelerandos.size(), 2u);
    EXPECT_STREQ(result.accelerandos[0]->GetUncommonName().GetString(), "poco rit.");
    EXPECT_STREQ(result.accelerandos[1]->GetUncommonName().GetString(), "");

    // The table tells the two apart by value, 6 for "8vb" and 5 for "8 a"; the chunk must come out
    // as bassa for the first and alta for the second.
    EXPECT_TRUE(interpreter.LookUpWord("8vb", rect, &recognizer));
    EXPECT_TRUE(interpreter.LookUpWord("8 a", rect, &recognizer));
    ASSERT_EQ(result.octaves.size(), 2u);
    EXPECT_EQ(result.octaves[0]->GetKind(), kOttavaBassa);
    EXPECT_EQ(result.octaves[1]->GetKind(), kOttavaAlta);
}

// The return value says that the word is a known term, not that something was added. A term over a
// symbol already found still returns true, so it is not mistaken for ordinary text.
TEST(OcrInterpreter, TermsOverFoundSymbolsAddNothingButMatch)
{
    RecordingPageResult result;
    ScriptedOcr engine(&result);
    COcrInterpreter interpreter(engine);
    StubRecognizer recognizer;
    // Makes the stub claim a found symbol of each of these kinds wherever it is asked.
    recognizer.dynamicOrPedal = recognizer.octaveLine = recognizer.trill = true;
    const CRect rect(0, 0, 10, 10);
    for (const char* psz : {"ff", "8va", "tr"})
        EXPECT_TRUE(interpreter.LookUpWord(psz, rect, &recognizer)) << psz;
    EXPECT_TRUE(result.log.empty());
    EXPECT_FALSE(interpreter.LookUpWord("Hallo", rect, &recognizer));
    EXPECT_TRUE(result.log.empty());
}

// The same questions answered by the page recognizer from its own items.
TEST(OcrInterpreter, ThePageRecognizerAnswersFromItsItems)
{
    RecordingPageResult result;
    ScriptedOcr engine(&result);
    COcrInterpreter interpreter(engine);
    CPageRecognizer recognizer;
    const CRect rect(100, 100, 140, 120);
    // The dynamic lies wholly inside the word's box, while the trill only overlaps its upper left
    // corner, from 100 to 120 across and 100 to 110 down. Both count as found there.
    recognizer.m_dynamics[kDynFF]->AddItem(0, CRect(110, 105, 130, 125), 0);
    recognizer.m_pTrills->AddTrill(0, CRect(90, 90, 120, 110));
    for (const char* psz : {"ff", "tr"})
        EXPECT_TRUE(interpreter.LookUpWord(psz, rect, &recognizer)) << psz;
    EXPECT_TRUE(result.log.empty()) << "found symbols are not added twice";
    // Drops the page's items, so the same word in the same box now finds its place free.
    recognizer.ResetPage();
    EXPECT_TRUE(interpreter.LookUpWord("ff", rect, &recognizer));
    EXPECT_FALSE(result.log.empty()) << "a free place gets the dynamic";
}

// Neither the tempo term nor its box belongs to one word: "a" and "tempo" are looked up together
// as "a tempo", value 9. The box is the union of both, with top 18 from the second word and left
// 10 from the first.
TEST(OcrInterpreter, TwoWordGroupMarksBothEntries)
{
    RecordingPageResult result;
    ScriptedOcr engine(&result);
    engine.results.lineResults.emplace_back();
    TextLineResult& line = engine.results.lineResults.back();
    line.results.push_back(Word("a", 10, 20, 18, 30));
    line.results.push_back(Word("tempo", 24, 18, 60, 32));
    TextLineInfo info;
    info.nLine = 101;
    // The y of the anchor point is the row that appears in the "below" call, here 20.
    info.AnchorPoint = {10, 20};
    info.lineHeight = 12;
    engine.results.linesInfo.push_back(info);

    COcrInterpreter interpreter(engine);
    StubRecognizer recognizer;
    interpreter.Interpret(&recognizer);
    const std::vector<std::string> expected = {"below 0 20", "tempo 0 " + R(CRect(10, 18, 60, 32)) + " 9"};
    EXPECT_EQ(result.log, expected);
    // Both words must be marked as used, not only the one that began the group.
    EXPECT_TRUE(line.results.front().bInserted);
    EXPECT_TRUE(line.results.back().bInserted);
}

TEST(OcrInterpreter, AssembledWordsBecomeTempoDynamicAndCrescendo)
{
    RecordingPageResult result;
    ScriptedOcr engine(&result);
    engine.results.lineResults.emplace_back();
    TextLineResult& line = engine.results.lineResults.back();
    line.results.push_back(Word("Allegro", 10, 10, 80, 30));
    line.results.push_back(Word("mf", 100, 16, 120, 30));
    line.results.push_back(Word("cresc.", 140, 16, 190, 30));
    COcrInterpreter interpreter(engine);
    // Interpret accepts a null recognizer; no symbol then counts as found, and the dynamic and the
    // crescendo are both added. Their "near" row is again the middle of the box, (16 + 30) / 2 =
    // 23.
    interpreter.Interpret(nullptr);
    // Without lines info the row is -1.
    const std::vector<std::string> expected = {
        "below 0 -1", "tempo 0 [10 10 70 20] 5", "push", "near 0 23", "dynamic 0 [100 16 20 14] 7", "pop",
        "push",       "near 0 23",                "crescendo 0 [140 16 50 14] 1", "pop"};
    EXPECT_EQ(result.log, expected);
    ASSERT_EQ(result.crescendos.size(), 1u);
    EXPECT_STREQ(result.crescendos[0]->GetUncommonName().GetString(), "cresc.");
}

// Words that form no term are joined into phrases and added as text, without reject marks:
// "ru~hig" becomes "ruhig". The dynamic inside the line is taken out first, which is why its calls
// stand before the texts in the log.
TEST(OcrInterpreter, OtherPhrasesGoToTheTextAdder)
{
    RecordingPageResult result;
    ScriptedOcr engine(&result);
    engine.results.lineResults.emplace_back();
    TextLineResult& line = engine.results.lineResults.back();
    line.results.push_back(Word("Sehr", 10, 10, 40, 30));
    line.results.push_back(Word("ru~hig", 50, 10, 90, 30));
    line.results.push_back(Word("3", 95, 10, 100, 30)); // a fingering, left out
    line.results.push_back(Word("mf", 100, 10, 120, 30));
    // The gap from "mf" is 180 pixels and twice the line height is 40, so "Ende" starts a phrase
    // of its own. The 60 pixels before "x" part that one as well.
    line.results.push_back(Word("Ende", 300, 10, 340, 30)); // beyond twice the line's height
    line.results.push_back(Word("x", 400, 10, 410, 30));    // alone: too short
    // Counts every character as italic, which makes the logged texts carry the italic flag.
    for (CharacterResult& w : line.results)
        w.iItalic = w.Recognized.GetLength();
    TextLineInfo info;
    info.nLine = 101;
    // With no anchor point, shown by -1, the row comes from the top of the line's rectangle, hence
    // 9 in the "below" calls.
    info.AnchorPoint = {-1, -1};
    info.rcLine = CRect(10, 9, 410, 30);
    info.lineHeight = 20;
    engine.results.linesInfo.push_back(info);

    COcrInterpreter interpreter(engine);
    StubRecognizer recognizer;
    // Equals the left edge of the word "3", which makes the stub report that word as a fingering.
    recognizer.fingeringLeft = 95;
    interpreter.Interpret(&recognizer);
    const std::vector<std::string> expected = {"below 0 9",
                                               "push",
                                               "near 0 20",
                                               "dynamic 0 [100 10 20 20] 7",
                                               "pop",
                                               "below 0 9",
                                               "text 0 [10 10 80 20] \"Sehr ruhig\" 40 italic",
                                               "text 0 [300 10 40 20] \"Ende\" 40 italic"};
    EXPECT_EQ(result.log, expected);
}

// Both rules ask for more than half. Two italic characters of four are not enough but three are,
// and one italic word of two is not enough but two of three are.
TEST(OcrInterpreter, ItalicWordsAndLines)
{
    CharacterResult w = Word("abcd", 0, 0, 1, 1);
    w.iItalic = 2;
    EXPECT_FALSE(IsItalicWord(w));
    w.iItalic = 3;
    EXPECT_TRUE(IsItalicWord(w));
    TextLineResult line;
    line.results.push_back(w);
    line.results.push_back(Word("x", 0, 0, 1, 1));
    EXPECT_FALSE(IsItalicLine(line));
    line.results.push_back(w);
    EXPECT_TRUE(IsItalicLine(line));
}
