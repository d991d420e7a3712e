#include "DrawnPage.h"

#include "Recognition/Neural/Noveral.h"
#include "Recognition/ocr/BVOcr.h"
#include "Score/Model/ScoreServices.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace bv;
using ocrtest::DrawnPage;
using ocrtest::HandStaves;
using ocrtest::LogCapture;

namespace {

constexpr int NetCode(char c)
{
    return int(c) - 31;
}

CharacterResult ReadAs(const char* text, const CRect& rect, int nGroup = 1)
{
    CharacterResult r;
    r.rect = rect;
    r.Recognized = text;
    r.Group = nGroup;
    return r;
}

std::shared_ptr<noveral::ComplexSymbolData> Net(const CRect& box, char best, float score, float second = 0.0001f,
                                                std::uint32_t flags = 0)
{
    auto n = std::make_shared<noveral::ComplexSymbolData>(noveral::Rect{box.left, box.top, box.Width(), box.Height()}, 0);
    n->candidates = {{NetCode(best), score, flags}, {NetCode('~'), second, 0}};
    return n;
}

std::string JoinedTexts(const CharacterResultList& list)
{
    std::string out;
    for (const CharacterResult& r : list)
        out += std::string(r.Recognized.GetString()) + "|";
    return out;
}

// Counts the progress calls.
class CountingProgress : public IScoreProgress
{
public:
    void BeginSubRange(int nParts) override { parts.push_back(nParts); }
    void Step(int n) override { steps += n; }
    void EndSubRange() override { ++ends; }
    bool IsCancelled() const override { return false; }
    std::vector<int> parts;
    int steps = 0;
    int ends = 0;
};

} // namespace

TEST(BVOcrLabels, TextsAndCodesOfTheNetSymbols)
{
    const struct
    {
        int code;
        const char* text;
    } texts[] = {{0, "X"}, {1, " "}, {NetCode('a'), "a"}, {NetCode('Z'), "Z"}, {62, "}"}, {95, "~"}};
    for (const auto& t : texts) {
        const auto text = LabelText(t.code);
        ASSERT_TRUE(text.has_value()) << t.code;
        EXPECT_STREQ(text->GetString(), t.text);
    }
    EXPECT_FALSE(LabelText(96).has_value());
    EXPECT_FALSE(LabelText(-1).has_value());

    const struct
    {
        const char* label;
        int code;
    } codes[] = {{"a", NetCode('a')}, {"7", NetCode('7')}, {"\"", 3}, {",", 13}, {"_", 64}, {"!", 0}, {"(", 0},
                 {"_A", NetCode('A')}, {"sa", 8},  {"sd", 15}, {"sh", 120}, {"st", 30}, {"sz", 0},   {"abc", 0},
                 {"\x8A", 0}};
    for (const auto& c : codes)
        EXPECT_EQ(LabelCode(c.label), c.code) << c.label;

    EXPECT_DOUBLE_EQ(NetThresholdsFor(NetCode('e')).rejectBelow, 0.03);
    EXPECT_DOUBLE_EQ(NetThresholdsFor(NetCode('x')).rejectBelow, 0.01);
    EXPECT_DOUBLE_EQ(NetThresholdsFor(NetCode('w')).confirmAlternative, 0.63);
    EXPECT_DOUBLE_EQ(NetThresholdsFor(13).replaceRejectedSecond, 0.18);
    EXPECT_DOUBLE_EQ(NetThresholdsFor(NetCode('B')).replaceReadBest, 0.3845);
    EXPECT_DOUBLE_EQ(NetThresholdsFor(NetCode('z')).replaceReadSecond, 0.0007);
    EXPECT_DOUBLE_EQ(NetThresholdsFor(200).addNew, 0.44);
}

TEST(BVOcrArbitration, NetSymbolsConfirmRejectReplaceAndAdd)
{
    const struct
    {
        const char* name;
        std::vector<CharacterResult> read;
        std::vector<std::shared_ptr<noveral::ComplexSymbolData>> nets;
        std::string texts;
        int firstGroup;
        CRect firstRect;
        std::string firstAlternative;
    } cases[] = {
        {"r and n under an m", {ReadAs("r", CRect(10, 10, 16, 30)), ReadAs("n", CRect(17, 10, 25, 30))},
         {Net(CRect(10, 10, 25, 30), 'm', 0.95f)}, "m|", 1, CRect(10, 10, 25, 30), ""},
        {"c below the reject score", {ReadAs("c", CRect(10, 10, 20, 30))}, {Net(CRect(10, 10, 20, 30), 'c', 0.005f)},
         "*|", -1, CRect(10, 10, 20, 30), "c"},
        {"rejected e confirmed by its alternative", {[] {
             CharacterResult r = ReadAs("*", CRect(10, 10, 20, 30), -1);
             r.Alternative = "e";
             return r;
         }()},
         {Net(CRect(10, 10, 20, 30), 'e', 0.2f, 0.5f)}, "e|", 1, CRect(10, 10, 20, 30), ""},
        {"read O kept for a net o", {ReadAs("O", CRect(10, 10, 30, 30))},
         {Net(CRect(10, 10, 30, 30), 'o', 0.99995f, 0.0001f)}, "O|", 1, CRect(10, 10, 30, 30), ""},
        {"read O with the two-dot bit", {ReadAs("O", CRect(10, 10, 30, 30))},
         {Net(CRect(10, 10, 30, 30), 'o', 0.99995f, 0.0001f, 1)}, "\x9A|", 1, CRect(10, 10, 30, 30), ""},
        {"a read letter below the replace score stays", {ReadAs("h", CRect(10, 10, 20, 30))},
         {Net(CRect(10, 10, 20, 30), 'b', 0.6f, 0.01f)}, "h|", 1, CRect(10, 10, 20, 30), ""},
        {"an unmatched net symbol is added in order", {ReadAs("a", CRect(40, 10, 50, 30))},
         {Net(CRect(10, 10, 20, 30), 'W', 0.5f)}, "W|a|", 1, CRect(10, 10, 20, 30), ""},
        {"a weak unmatched net symbol is not added", {ReadAs("a", CRect(40, 10, 50, 30))},
         {Net(CRect(10, 10, 20, 30), 'W', 0.3f)}, "a|", 1, CRect(40, 10, 50, 30), ""},
        {"an underscore becomes a dash", {ReadAs("*", CRect(10, 10, 20, 14), -1)},
         {Net(CRect(10, 10, 20, 14), '_', 0.9f, 0.01f)}, "-|", 1, CRect(10, 10, 20, 14), ""},
        {"a colon takes the period below it", {ReadAs(".", CRect(10, 10, 14, 14)), ReadAs(".", CRect(10, 20, 14, 24))},
         {Net(CRect(10, 10, 14, 24), ':', 0.95f)}, ":|", 1, CRect(10, 10, 14, 24), ""},
    };
    for (const auto& c : cases) {
        CBVOcr engine(nullptr, nullptr);
        for (const CharacterResult& r : c.read)
            engine.GetSymbolResults().push_back(r);
        engine.NetSymbols() = c.nets;
        engine.ArbitrateNetSymbols();
        EXPECT_EQ(JoinedTexts(engine.GetSymbolResults()), c.texts) << c.name;
        const CharacterResult& first = engine.GetSymbolResults().front();
        EXPECT_EQ(first.Group, c.firstGroup) << c.name;
        EXPECT_EQ(first.rect, c.firstRect) << c.name;
        EXPECT_STREQ(first.Alternative.GetString(), c.firstAlternative.c_str()) << c.name;
    }
}

TEST(BVOcrArbitration, StrayPeriodsOverlappingLettersAreDropped)
{
    CBVOcr engine(nullptr, nullptr);
    CharacterResultList& s = engine.GetSymbolResults();
    s.push_back(ReadAs("d", CRect(10, 10, 20, 30)));
    s.push_back(ReadAs(".", CRect(18, 26, 22, 30)));  // overlaps the d
    s.push_back(ReadAs("o", CRect(30, 15, 40, 30)));
    s.push_back(ReadAs(".", CRect(42, 26, 46, 30)));  // free
    s.push_back(ReadAs(",", CRect(50, 26, 54, 32), -1)); // rejected: never dropped
    s.push_back(ReadAs(",", CRect(60, 26, 64, 32)));
    s.push_back(ReadAs("x", CRect(63, 15, 70, 30)));  // overlaps the comma before it
    engine.RemoveStrayMarks();
    EXPECT_EQ(JoinedTexts(s), "d|o|.|,|x|");
}

TEST(BVOcrTest, ReadNumberFilesOneRejectedCharacter)
{
    DrawnPage page(300, 200);
    page.Text(50, 120, "12", 60);
    CBVOcr engine(nullptr, nullptr);
    EXPECT_EQ(engine.ReadNumber(page.Images(), CRect(40, 40, 200, 140)), -1);
    ASSERT_EQ(engine.GetSymbolResults().size(), 1u);
    EXPECT_STREQ(engine.GetSymbolResults().front().Recognized.GetString(), "*");
    EXPECT_EQ(engine.GetSymbolResults().front().rect, CRect(40, 40, 200, 140));
}

TEST(BVOcrTest, UmlautLettersAreReadAgainByTesseract)
{
    DrawnPage page(400, 200);
    page.Text(100, 130, "a", 80);
    const CRect box = page.InkBox(CRect(0, 0, 400, 200));
    ASSERT_FALSE(box.IsRectEmpty());
    for (const bool bData : {true, false}) {
        CBVOcr engine(nullptr, nullptr);
        QTemporaryDir empty;
        if (!bData)
            engine.SetTesseractDataFolder(empty.path().toStdString());
        engine.GetSymbolResults().push_back(ReadAs("\x8A", box, -1));
        engine.GetSymbolResults().push_back(ReadAs("b", CRect(300, 50, 330, 130)));
        LogCapture log;
        engine.RereadGlyphsWithTesseract(page.Images());
        const CharacterResult& s = engine.GetSymbolResults().front();
        if (bData) {
            EXPECT_STREQ(s.Recognized.GetString(), "\xC3\xA4");
            EXPECT_EQ(s.Group, 1);
            EXPECT_TRUE(log.Lines().empty());
        } else {
            EXPECT_STREQ(s.Recognized.GetString(), "\x8A");
            EXPECT_EQ(s.Group, -1);
            EXPECT_EQ(log.Count("no language data"), 1);
        }
        EXPECT_STREQ(engine.GetSymbolResults().back().Recognized.GetString(), "b");
    }
    // Without language data the engine's own classifier still reads a page.
    DrawnPage words(600, 400);
    words.Text(60, 100, "Largo", 50);
    HandStaves staves;
    staves.Add(40, 559, 200, 16);
    QTemporaryDir empty;
    CBVOcr engine(nullptr, nullptr);
    engine.SetTesseractDataFolder(empty.path().toStdString());
    engine.RecognizePage(words.Request(), staves, nullptr);
    EXPECT_GE(engine.GetSymbolResults().size(), 4u);
    EXPECT_EQ(engine.GetLineResults().size(), 1u);
}

TEST(BVOcrTest, APageIsReadAroundItsStavesButNotItsWideShapes)
{
    DrawnPage page(600, 600);
    page.Text(60, 100, "Andante", 40);
    page.Text(60, 420, "dolce", 40);
    page.Box(250, 405, 320, 6); // at least half the page wide, on the line of "dolce"
    HandStaves staves;
    staves.Add(40, 559, 200, 16);
    CountingProgress progress;
    CBVOcr engine(nullptr, nullptr);
    engine.RecognizePage(page.Request(), staves, &progress);

    ASSERT_EQ(engine.GetTextRegions().size(), 2u);
    EXPECT_EQ(engine.GetTextRegions()[0], CRect(0, 0, 600, 200));
    EXPECT_EQ(engine.GetTextRegions()[1], CRect(0, 264, 600, 600));
    ASSERT_FALSE(engine.GetSymbolResults().empty());
    auto wide = [](const CTextOcr& e) {
        int n = 0;
        for (const CharacterResult& s : e.GetSymbolResults())
            n += s.rect.Width() >= 300 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(wide(engine), 0) << JoinedTexts(engine.GetSymbolResults());
    EXPECT_EQ(engine.GetLineResults().size(), 2u);
    EXPECT_EQ(engine.GetLinesInfo().size(), 2u);
    // Lines + regions + 5 parts, every one stepped.
    ASSERT_EQ(progress.parts.size(), 1u);
    EXPECT_GE(progress.parts[0], 2 + 2 + 5);
    EXPECT_EQ(progress.steps, progress.parts[0]);
    EXPECT_EQ(progress.ends, 1);

    // The same wide shape is read when its region is asked for.
    CBVOcr region(nullptr, nullptr);
    region.RecognizeRegion(page.Images(), CRect(40, 360, 590, 440));
    EXPECT_EQ(wide(region), 1) << JoinedTexts(region.GetSymbolResults());
}

TEST(BVOcrTest, APageWithoutTextAreaReadsNothing)
{
    DrawnPage page(400, 300);
    HandStaves staves;
    StaveSample top;
    top.x = 0;
    top.lineYs = {0, 10, 20, 30, 300};
    staves.AddSamples(top, top);
    CBVOcr engine(nullptr, nullptr);
    CountingProgress progress;
    engine.RecognizePage(page.Request(), staves, &progress);
    EXPECT_TRUE(engine.GetSymbolResults().empty());
    EXPECT_TRUE(progress.parts.empty());
}

TEST(BVOcrTest, TheNetsTextPassRunsThroughTheScriptedAllNet)
{
    DrawnPage page(600, 400);
    page.Text(60, 120, "Lento", 50);
    HandStaves staves;
    staves.Add(40, 559, 200, 16);
    noveral::Noveral nets;
    nets.AddImage(page.NetImage());
    auto asked = std::make_shared<std::vector<noveral::Rect>>();
    nets.SetAnswerProvider([asked](noveral::NetId id, const noveral::Rect& r) -> std::optional<noveral::ScriptedAnswer> {
        if (id != noveral::NetId::AllNet)
            return std::nullopt;
        asked->push_back(r);
        noveral::ScriptedAnswer answer;
        // Sure enough to replace what the classifier read.
        answer.candidates = {{NetCode('x'), 0.99995f, 0}, {NetCode('y'), 0.0001f, 0}};
        return answer;
    });
    CBVOcr engine(&nets, nullptr);
    engine.RecognizePage(page.Request(), staves, nullptr);
    ASSERT_FALSE(asked->empty());
    for (const noveral::Rect& r : *asked)
        EXPECT_LT(r.y + r.height, 200);
    EXPECT_FALSE(engine.NetSymbols().empty());
    // The net's answers replaced the classifier's letters.
    int nReplaced = 0;
    for (const CharacterResult& s : engine.GetSymbolResults())
        nReplaced += s.Recognized == "x" ? 1 : 0;
    EXPECT_GE(nReplaced, 3) << JoinedTexts(engine.GetSymbolResults());
}
