// The page's text areas and the passes that read them: which words are
// text, the three-quarter cover test per stave, marks dropped from words,
// single digits the engine read becoming fingerings; the system-start
// analysis and the barline refinement after the stem passes.
#include "Recognition/Managers/LocManagers.h"
#include "Recognition/Managers/LocMgrBarline.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/Recognizers/Leftovers/NeuralTextPasses.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Passes/SystemStart.h"
#include "Recognition/PageRecognizer/TextAreas.h"

#include "ScopedRecogSettings.h"
#include "ScriptedTextOcr.h"
#include "StavePage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace textareastest {

using namespace bv;
using bvtest::DrawnStaves;
using bvtest::ScriptedTextOcr;
using bvtest::ScriptedWord;

TEST(TextAreas, WhichWordsAreText)
{
    struct Case
    {
        const char* text;
        bool words;
    };
    const Case cases[] = {{"Allegro", true}, {"Glo-", true},  {"ri-", true}, {"in", true},   {"Fl\xC3\xB6te", true},
                          {"a", false},      {"3", false},    {"12", false}, {"3:", false},  {"mf", false},
                          {"sfz", false},    {"pp", false},   {"tr", false}, {"", false},
                          // Marks read beside a mark's letters.
                          {"@tr", false},    {"p.", false},   {"mf:", false}};
    for (const Case& c : cases)
        EXPECT_EQ(TextAreaSet::IsWords(c.text), c.words) << c.text;
}

// Two staves (tops 200 and 500, spacing 20) and a text engine with the
// given words.
struct WordsPage
{
    explicit WordsPage(const std::vector<ScriptedWord>& words) : page(1400, 800, {200, 500})
    {
        page.Finish();
        ocr.AddLine(words);
        page.rec.m_pOcr = &ocr;
        page.rec.m_textAreas.Build(&ocr, page.rec.Staves());
    }
    ~WordsPage() { page.rec.m_pOcr = nullptr; }

    DrawnStaves page;
    ScriptedTextOcr ocr{nullptr, nullptr};
};

TEST(TextAreas, AWordCoversThreeQuartersOfARectangleOfItsStave)
{
    // "Allegro" above stave 0, lyrics "la" below stave 1.
    WordsPage f({{"Allegro", CRect(300, 140, 400, 180), ""}, {"la", CRect(600, 620, 640, 650), ""}});
    const TextAreaSet& areas = f.page.rec.m_textAreas;
    ASSERT_EQ(areas.Areas().size(), 2u);
    EXPECT_EQ(areas.Areas()[0].stave, 0);
    EXPECT_EQ(areas.Areas()[1].stave, 1);
    // A 40 x 25 box of 1000 pixels: 750 inside is enough, 725 is not.
    EXPECT_TRUE(areas.Contains(CRect(370, 150, 410, 175), 0));
    EXPECT_FALSE(areas.Contains(CRect(371, 150, 411, 175), 0));
    EXPECT_FALSE(areas.Contains(CRect(370, 150, 410, 175), 1)) << "a word of the other stave";
    EXPECT_TRUE(areas.Covers(CRect(610, 625, 630, 645)));
    EXPECT_FALSE(areas.Covers(CRect(700, 625, 720, 645)));
    f.page.rec.ResetPage();
    EXPECT_TRUE(f.page.rec.m_textAreas.Areas().empty()) << "the page's reset empties them";
}

// Unread, words are told by their glyph shapes (line spacing 20): a group of
// four letter-sized shapes is a word; a line with a word or with two groups
// of two holds words, and its single shapes are none; one pair alone ("mf")
// is no word, nor are shapes wider than two spacings (a hairpin). A mark
// the size of a whole word is not part of it.
TEST(TextAreas, UnreadWordsAreToldByTheirShapes)
{
    DrawnStaves page(1400, 800, {200, 500});
    page.Finish();
    auto letters = [](int x, int y, int n) {
        std::vector<CRect> r;
        for (int i = 0; i < n; ++i, x += 16)
            r.emplace_back(x, y, x + 12, y + 20);
        return r;
    };
    auto join = [](std::vector<CRect> a, const std::vector<CRect>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // A lyric line under stave 0: "Lord", "up", "a"; a line of syllables
    // over stave 1 ("la", "lu"); a hairpin beside two letters under it.
    const std::vector<std::vector<CRect>> lines = {
        join(join(letters(300, 320, 4), letters(400, 320, 2)), letters(480, 320, 1)),
        join(letters(300, 440, 2), letters(400, 440, 2)),
        {CRect(300, 660, 360, 680), CRect(362, 660, 374, 680), CRect(378, 660, 390, 680)},
    };
    TextAreaSet areas;
    areas.BuildUnread(lines, page.rec.Staves());
    ASSERT_EQ(areas.Areas().size(), 4u);
    EXPECT_EQ(areas.Areas()[0].rect, CRect(300, 320, 360, 340));
    EXPECT_EQ(areas.Areas()[0].letters, 4);
    EXPECT_EQ(areas.Areas()[1].rect, CRect(400, 320, 428, 340));
    EXPECT_EQ(areas.Areas()[3].rect, CRect(400, 440, 428, 460));
    for (const TextArea& a : areas.Areas()) {
        EXPECT_TRUE(a.words && a.wordsLine);
        EXPECT_FALSE(a.spelt) << "unread, no word is spelt out";
        EXPECT_TRUE(a.text.IsEmpty());
    }
    EXPECT_TRUE(areas.CoversAsPart(CRect(316, 322, 330, 338))) << "a letter of Lord";
    EXPECT_FALSE(areas.CoversAsPart(CRect(399, 439, 429, 461))) << "a mark as large as the pair";
    EXPECT_TRUE(areas.Covers(CRect(399, 439, 429, 461)));
}

// The notes' rules take only words spelt out: what the engine reads from
// note heads outside the staves (marks with a stray letter) is no such word.
TEST(TextAreas, WhichWordsAreSpeltOut)
{
    struct Case
    {
        const char* text;
        bool spelt;
    };
    const Case cases[] = {{"Adagio", true}, {"Ada#o", true}, {"Allegretto", true}, {"Fl\xC3\xB6te", true},
                          {"No.", false},   {"in", false},   {"c@'", false},      {"i:@", false},
                          {"J'^", false},   {"@S@", false},  {"'L", false},       {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(TextAreaSet::IsSpeltWord(c.text), c.spelt) << c.text;

    WordsPage f({{"Adagio", CRect(300, 140, 460, 180), ""}, {"i:@", CRect(600, 140, 640, 180), ""}});
    const TextAreaSet& areas = f.page.rec.m_textAreas;
    EXPECT_TRUE(areas.CoversSpeltWord(CRect(310, 150, 340, 170)));
    EXPECT_TRUE(areas.Covers(CRect(605, 150, 635, 170)));
    EXPECT_FALSE(areas.CoversSpeltWord(CRect(605, 150, 635, 170)));
}

TEST(TextAreas, CharactersCloserThanAThirdOfTheirHeightMakeAWord)
{
    // Characters 24 high: gaps of 3 join, the gap of 12 before "m" parts;
    // the "a" and the 3 far to the right stay alone, the letter a word of
    // its line, the digit not.
    WordsPage f({{"L", CRect(300, 150, 315, 174), ""},
                 {"a", CRect(318, 156, 330, 174), ""},
                 {"m", CRect(342, 156, 360, 174), ""},
                 {"i", CRect(362, 150, 368, 174), ""},
                 {"a", CRect(500, 156, 512, 174), ""},
                 {"3", CRect(700, 150, 714, 174), ""}});
    std::vector<std::string> texts;
    std::vector<bool> words;
    for (const TextArea& a : f.page.rec.m_textAreas.Areas()) {
        texts.push_back(a.text.GetString());
        words.push_back(a.words);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"La", "mi", "a", "3"}));
    EXPECT_EQ(words, (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(f.page.rec.m_textAreas.Areas()[0].rect, CRect(300, 150, 330, 174));
    // Alone on its line a letter is no word.
    WordsPage alone({{"f", CRect(500, 156, 512, 174), ""}});
    ASSERT_EQ(alone.page.rec.m_textAreas.Areas().size(), 1u);
    EXPECT_FALSE(alone.page.rec.m_textAreas.Areas()[0].words);
}

TEST(TextAreas, MarksInWordsAreDroppedAndMarkWordsKeepTheirMarks)
{
    WordsPage f({{"Allegro", CRect(300, 140, 400, 180), ""}, {"tr", CRect(800, 150, 830, 180), ""}});
    CPageRecognizer& rec = f.page.rec;
    const CRect inWord(320, 150, 340, 170), trWord(805, 155, 825, 175), free(1000, 150, 1020, 170);
    for (const CRect& r : {inWord, trWord, free}) {
        rec.m_pTrills->AddItem(0, r, 0);
        rec.m_pFingerings->AddItem(0, r, 3);
        rec.m_pMeasureRepeats->AddItem(0, r, 1);
        rec.m_pRests->AddItem(0, r, 4);
    }
    EXPECT_EQ(NeuralMarksPass(rec), 4);
    for (CLocMgr* p : std::initializer_list<CLocMgr*>{rec.m_pTrills.get(), rec.m_pFingerings.get(),
                                                      rec.m_pMeasureRepeats.get(), rec.m_pRests.get()}) {
        ASSERT_EQ(p->GetCount(), 2);
        EXPECT_EQ(p->GetItem(0).rect, trWord);
        EXPECT_EQ(p->GetItem(1).rect, free);
    }
}

// A digit drawn as a filled box and the word the engine read over it; the
// single-digit net answers label 20 (the digit 3).
struct DigitWordPage : WordsPage
{
    explicit DigitWordPage(const char* text)
        : WordsPage({{text, CRect(495, 160, 520, 195), ""}})
    {
        page.Fill(500, 165, 14, 26);
        page.Finish();
        nets.SetAnswerProvider([](noveral::NetId net, const noveral::Rect&) -> std::optional<noveral::ScriptedAnswer> {
            if (net != noveral::NetId::SingleDigitsNet)
                return std::nullopt;
            return noveral::ScriptedAnswer{20, 0.9f, {}};
        });
        page.rec.m_pNets = &nets;
    }
    ~DigitWordPage() { page.rec.m_pNets = nullptr; }
    int Run()
    {
        DigitCandidateList digits(&page.rec);
        return NeuralTextAreaPass(page.rec, digits, page.rec.m_runPage);
    }

    noveral::Noveral nets;
    recogtest::ScopedSettings settings;
};

TEST(NeuralTextAreaPass, ADigitTheEngineReadBecomesAFingeringOnce)
{
    DigitWordPage f("3");
    CPageRecognizer& rec = f.page.rec;
    ASSERT_EQ(f.Run(), 1);
    ASSERT_EQ(rec.m_pFingerings->GetCount(), 1);
    EXPECT_EQ(rec.m_pFingerings->GetItem(0).value, 3);
    EXPECT_EQ(rec.m_pFingerings->GetItem(0).rect, CRect(500, 165, 514, 191)) << "shrunk to its ink";
    EXPECT_EQ(f.Run(), 0) << "a fingering already holds it";
}

TEST(NeuralTextAreaPass, WordsOtherDigitsAndSuppressedFingeringsGiveNone)
{
    for (const char* text : {"7", "ab", "12"}) {
        DigitWordPage f(text);
        EXPECT_EQ(f.Run(), 0) << text;
    }
    DigitWordPage f("3");
    f.settings.Values().values[8391] = 1;
    EXPECT_EQ(f.Run(), 0);
}

// A stave (top 200) whose barline block holds the leading-area end 300 in
// entry 1 and strokes at 250 (inside the clef, key and time signature) and
// 600; the barline manager holds a bar boundary at each stroke.
struct StartPage
{
    StartPage() : page(1400, 500, {200})
    {
        page.Finish();
        block[0].v[0] = 3;
        block[1] = BarlineEntry{{100, 200, 300, 280, 2}};
        block[2] = BarlineEntry{{250, 200, 300, 240, 2}};
        block[3] = BarlineEntry{{600, 200, 604, 280, 2}};
        for (int x : {250, 600})
            page.rec.m_pBarlineItems->AddBarline(0, CRect(x - 100, 0, 0, 0), 0, 1);
    }
    bool Skipped(int i) const { return page.rec.m_pBarlineItems->Barline(i).skip != 0; }

    DrawnStaves page;
    BarlineEntry block[kBarlineEntriesPerStave] = {};
};

TEST(SystemStart, BarBoundariesInsideTheLeadingSymbolsBecomeStrokes)
{
    StartPage f;
    std::int16_t areas[kStartListElements] = {104, 104}, strokes[kStartListElements] = {4, 4};
    ASSERT_TRUE(AnalyseSystemStart(f.page.rec, f.page.staves, 0, f.block, 104, areas));
    EXPECT_EQ(areas[0], 108);
    EXPECT_EQ(areas[104], 104);
    EXPECT_EQ(areas[106], 300);
    EXPECT_EQ(AnalyseStartColumns(f.page.rec, f.page.staves, 0, 1, areas, strokes), 1);
    EXPECT_TRUE(f.Skipped(0));
    EXPECT_FALSE(f.Skipped(1));
    EXPECT_EQ(strokes[0], 8);
    EXPECT_EQ(strokes[4], 250);
    // No leading area right of the start column, or one far too wide.
    EXPECT_FALSE(AnalyseSystemStart(f.page.rec, f.page.staves, 0, f.block, 300, areas));
    f.block[1].v[2] = 100 + 17 * 20;
    EXPECT_FALSE(AnalyseSystemStart(f.page.rec, f.page.staves, 0, f.block, 104, areas));
}

TEST(RefineBarlines, ANoteStemOnABarBoundaryIsAStemAndANotelessStemGoes)
{
    StartPage f;
    CPageRecognizer& rec = f.page.rec;
    CLocStave& stave = rec.GetStave(0);
    auto addStem = [&](const CRect& r, int nNotes) {
        CLocStem stem(&rec);
        stem.m_stemRect = r;
        stem.m_searchRect = r;
        stem.m_nNotes = nNotes;
        stave.InsertStemAt(stave.StemCount(), stem);
    };
    // A stem with a note on the stroke at 250, a noteless one on the
    // stroke at 600 and a note stem beside it.
    addStem(CRect(250, 200, 253, 270), 1);
    addStem(CRect(600, 200, 603, 280), 0);
    addStem(CRect(640, 200, 643, 270), 1);
    EXPECT_EQ(rec.m_pBarlineItems->RefineBarlines(), 0) << "no barline table yet";
    rec.m_pBarlineItems->SetBarlineTable(f.block);
    EXPECT_EQ(rec.m_pBarlineItems->RefineBarlines(), 2);
    EXPECT_TRUE(f.Skipped(0));
    EXPECT_FALSE(f.Skipped(1));
    ASSERT_EQ(stave.StemCount(), 2);
    EXPECT_EQ(stave.GetStem(1).m_stemRect.left, 640);
}

} // namespace textareastest
