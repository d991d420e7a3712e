// The symbol driver's stave helpers (head factors, closing entry, stave
// neighbours, barline blocks), the stem measures and the thin-stem flag,
// the ossia search's row tests and list insertion, and the dynamics that
// words of the text take back.
#include "Harness.h"
#include "Kit.h"
#include "Recognition/PageStructure/Barlines.h"
#include "Recognition/Recognizers/Beams/BeamRecords.h"
#include "Recognition/Managers/LocManagers.h"
#include "Recognition/Passes/OssiaGlyphPasses.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Passes/SignPasses.h"
#include "Recognition/Recognizers/Marks/Symbols.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Recognition/ocr/TextOcr.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace signpassestest {

using namespace bv;

// A five-line stave record with lines from y0 every s pixels between x0
// and x1 (two samples).
StaveRecord FiveLines(int x0, int x1, int y0, int s)
{
    StaveRecord r{};
    r.w[kSwLeft] = x0;
    r.w[kSwRight] = x1;
    r.w[kSwSpacing] = s;
    r.w[kSwSampleCount] = 2;
    for (int k = 0; k < 2; ++k) {
        std::int32_t* p = r.Sample(k);
        p[0] = k ? x1 : x0;
        p[1] = 5;
        for (int l = 0; l < 5; ++l)
            p[2 + l] = y0 + l * s;
    }
    return r;
}

TEST(SignDriverStaves, HeadFactorsFromTheStaveHeight)
{
    struct Case
    {
        int lines, height, spacing, lo, hi;
    };
    // Three lines or more: from H; fewer: from the spacing.
    const Case cases[] = {
        {5, 83, 20, 24, 26},
        {5, 40, 10, 11, 13},
        {3, 83, 40, 24, 26},
        {2, 20, 20, 30, 25},
        {1, 0, 9, 14, 11},
    };
    for (const Case& c : cases) {
        StaveRecord r{};
        r.w[kSwSpacing] = c.spacing;
        std::int32_t* p = r.Sample(0);
        p[1] = c.lines;
        for (int l = 0; l < c.lines; ++l)
            p[2 + l] = 100 + (c.lines > 1 ? l * c.height / (c.lines - 1) : 0);
        const std::uint16_t f = StaveHeadFactors(r);
        EXPECT_EQ(HeadFactorLo(f), c.lo) << c.lines << " lines, H " << c.height;
        EXPECT_EQ(HeadFactorHi(f), c.hi) << c.lines << " lines, H " << c.height;
    }
}

TEST(SignDriverStaves, AStaveWithoutBarlinesGetsOneClosingEntryAtItsRightEnd)
{
    const StaveRecord stave = FiveLines(100, 2000, 300, 20);
    std::vector<BarlineEntry> block(kBarlineEntriesPerStave, BarlineEntry{});
    block[0].v[0] = 1;
    block[1] = BarlineEntry{{100, 300, 103, 380, 1}};
    block[2] = BarlineEntry{{7, 7, 7, 7, 7}};
    EXPECT_TRUE(SetClosingEntry(block.data(), stave, 4));
    EXPECT_EQ(block[0].v[4], 2);
    EXPECT_EQ(block[0].v[0], 1); // the end index stays
    const std::int16_t expected[5] = {2000 - 8, 300, 2000, 380, 1};
    EXPECT_TRUE(std::equal(expected, expected + 5, block[2].v));

    // With barlines the working count is the end index and nothing moves.
    block[0].v[0] = 3;
    block[2] = BarlineEntry{{900, 300, 903, 380, 1}};
    EXPECT_FALSE(SetClosingEntry(block.data(), stave, 4));
    EXPECT_EQ(block[0].v[4], 3);
    EXPECT_EQ(block[2].v[0], 900);
}

// A split system: its left part (staves 2, 3) and its right part (4, 5)
// side by side, between a plain stave with an ossia below it and an ossia
// above a plain stave.
TEST(SignDriverStaves, NeighboursPassOverOssiasAndTheOtherPartOfASplitSystem)
{
    auto list = std::make_unique<StaveList>();
    *list = StaveList{};
    list->count = 8;
    list->records[1].w[kSwOssia] = 1;
    list->records[6].w[kSwOssia] = 1;
    list->records[2].w[kSwSplit] = 0x1 | 0x2;
    list->records[3].w[kSwSplit] = 0x1 | 0x4;
    list->records[4].w[kSwSplit] = 0x10 | 0x20;
    list->records[5].w[kSwSplit] = 0x10 | 0x40;
    struct Case
    {
        int d, previous, next;
    };
    const Case cases[] = {{0, -1, 2}, {2, 0, 3}, {3, 2, 7}, {4, 0, 5}, {5, 4, 7}, {7, 5, -1}};
    for (const Case& c : cases) {
        SetCurrentStave(*list, c.d);
        EXPECT_EQ(list->current, c.d);
        EXPECT_EQ(list->currentRecord, &list->records[c.d]);
        EXPECT_EQ(list->previous, c.previous) << c.d;
        EXPECT_EQ(list->next, c.next) << c.d;
    }
    // Barline blocks belong to the staves found by staff detection.
    const int blocks[8] = {0, -1, 1, 2, 3, 4, -1, 5};
    for (int d = 0; d < 8; ++d)
        EXPECT_EQ(BarlineBlockOf(*list, d), blocks[d]) << d;
    EXPECT_EQ(BarlineBlockOf(*list, 8), -1);
}

class StemFixture : public ::testing::Test
{
protected:
    // Stave i gets stems of these widths.
    void Stems(int i, const std::vector<int>& widths)
    {
        CLocStave& stave = rec.GetStave(i);
        int x = 2000;
        for (int w : widths) {
            CLocStem& stem = stave.m_stems[stave.m_nStems++];
            stem.m_stemRect = CRect(x, 100, x + w, 180);
            x -= 20;
        }
    }
    CPageRecognizer rec;
};

TEST_F(StemFixture, ThinStemFlagFromTheCountsOfThinAndWideStems)
{
    struct Case
    {
        int thin, wide;
        bool flag;
    };
    // Thin: width below 3; wide: above 2.
    for (const Case& c : {Case{40, 100, false}, Case{50, 100, true}, Case{3, 0, true}, Case{0, 4, false}}) {
        rec.ResetPage();
        std::vector<int> widths(std::size_t(c.thin), 2);
        widths.insert(widths.end(), std::size_t(c.wide) / 2, 3);
        Stems(0, widths);
        Stems(1, std::vector<int>(std::size_t(c.wide - c.wide / 2), 5));
        rec.TestThinStems();
        EXPECT_EQ(rec.m_bThinStems != 0, c.flag) << c.thin << " thin, " << c.wide << " wide";
    }
    EXPECT_TRUE(ThinStemsWanted(0, 0, 0));
}

TEST_F(StemFixture, MedianStemWidthIsTheMiddleOfTheSortedWidths)
{
    Stems(0, {2, 3, 5, 4});
    Stems(1, {});
    rec.GetStave(1).Params().m_nStemWidth = 7;
    rec.MeasureStemWidths();
    EXPECT_EQ(rec.GetStave(0).Params().m_nStemWidth, 4);
    // Nothing stored without stems.
    EXPECT_EQ(rec.GetStave(1).Params().m_nStemWidth, 7);
}

TEST_F(StemFixture, TheSideVoteClearsTheSmallerGroupAndTheZeroGroupOnATie)
{
    struct Case
    {
        int set, zero;
        bool setKeeps, zeroKeeps;
    };
    for (const Case& c : {Case{3, 3, true, false}, Case{2, 4, false, true}, Case{4, 2, true, false},
                          Case{3, 0, true, true}}) {
        rec.ResetPage();
        Stems(0, std::vector<int>(std::size_t(c.set + c.zero), 3));
        CLocStave& stave = rec.GetStave(0);
        for (int j = 0; j < stave.StemCount(); ++j) {
            CLocStem& st = stave.GetStem(j);
            st.m_nSideMark = 2;
            st.m_nSide = j < c.set ? 1 : 0;
            st.m_sideMarkRect = CRect(1, 1, 5, 5);
        }
        rec.SideVote();
        for (int j = 0; j < stave.StemCount(); ++j) {
            const bool keeps = j < c.set ? c.setKeeps : c.zeroKeeps;
            EXPECT_EQ(stave.GetStem(j).m_nSideMark, keeps ? 2 : 0) << c.set << "/" << c.zero << " stem " << j;
            EXPECT_EQ(stave.GetStem(j).m_sideMarkRect.IsRectEmpty(), !keeps);
        }
    }
}

// A stem with its beams at the top end: a head found inside the beams goes,
// the head at the other end stays, and a stem keeps its last note.
TEST_F(StemFixture, AHeadInsideTheStemsOwnBeamsGoes)
{
    struct Case
    {
        const char* name;
        bool beams;
        std::vector<int> headTops;
        std::vector<int> kept;
    };
    const Case cases[] = {
        {"a head in the beams and one at the foot", true, {100, 168}, {168}},
        {"only the head in the beams", true, {100}, {100}},
        {"no beams", false, {100, 168}, {100, 168}},
    };
    for (const Case& c : cases) {
        rec.ResetPage();
        Stems(0, {3});
        Stems(1, {});
        CLocStem& stem = rec.GetStave(0).GetStem(0);
        stem.SetRecognizer(&rec);
        if (c.beams)
            ASSERT_EQ(stem.TestEndStrokeAt(100, 1900, 2003, 10, 0.0, 0), 1) << c.name;
        for (std::size_t k = 0; k < c.headTops.size(); ++k)
            stem.m_notes[k].SetFound(130 - int(k), CRect(1980, c.headTops[k], 2000, c.headTops[k] + 12));
        stem.m_nNotes = int(c.headTops.size());
        rec.DropHeadsInOwnBeams();
        std::vector<int> kept;
        for (int k = 0; k < stem.m_nNotes; ++k)
            kept.push_back(stem.m_notes[k].headRect.top);
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, c.kept) << c.name;
    }
}

TEST(SignDriverStems, AStrokeCoveredToHalfItsAreaIsNotAStemMiddle)
{
    // 10 x 10 stroke against a 10 x 5 stem inside it: 50 / 50 = 1000.
    EXPECT_TRUE(StrokeCoveredByStem(RectXYWH(0, 0, 10, 10), RectXYWH(0, 0, 10, 5)));
    // Exactly 500 per mille of the smaller area.
    EXPECT_TRUE(StrokeCoveredByStem(RectXYWH(0, 0, 4, 10), RectXYWH(2, 0, 4, 10)));
    EXPECT_FALSE(StrokeCoveredByStem(RectXYWH(0, 0, 4, 10), RectXYWH(3, 0, 4, 10)));
    EXPECT_FALSE(StrokeCoveredByStem(RectXYWH(0, 0, 0, 10), RectXYWH(0, 0, 4, 10)));
}

// Row profile with five line rows at the given ys (two rows thick) in 80
// rows; the rest lower than the threshold.
std::vector<std::int16_t> Profile(const std::vector<int>& ys)
{
    std::vector<std::int16_t> counts(80, 3);
    for (int y : ys) {
        counts[std::size_t(y)] = 100;
        counts[std::size_t(y + 1)] = 100;
    }
    return counts;
}

TEST(OssiaSearch, FiveLineRowsWithRegularGaps)
{
    struct Case
    {
        std::vector<int> ys;
        int found;
        bool regular;
    };
    const Case cases[] = {
        {{10, 20, 32, 44, 56}, 5, true},   // gaps 10, 12, 12, 12
        {{10, 20, 33, 46, 59}, 5, false},  // 10 then 13
        {{10, 20, 30, 40}, 4, false},      // four rows only
        {{10, 20, 30, 40, 50, 60}, 5, true},
    };
    for (const Case& c : cases) {
        const std::vector<std::int16_t> counts = Profile(c.ys);
        int rows[5] = {};
        const int n = OssiaLineRows(counts.data(), int(counts.size()), 70, 8, rows);
        EXPECT_EQ(n, c.found) << c.ys.size();
        if (n == 5)
            EXPECT_EQ(OssiaGapsRegular(rows), c.regular) << c.ys[2];
        // The second row of each thick line is not a line of its own.
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(rows[k], c.ys[std::size_t(k)]);
    }
}

TEST(OssiaSearch, AFullStaveListTakesNoOssia)
{
    CPageRecognizer rec;
    rec.SetPage(2400, 3300, 300);
    auto list = std::make_unique<StaveList>();
    *list = StaveList{};
    list->count = kMaxStaves;
    for (int i = 0; i < kMaxStaves; ++i)
        list->records[i] = FiveLines(100, 2000, 100 + 90 * i, 16);
    int x = 0;
    EXPECT_EQ(rec.AddOssiaStave(CRect(100, 10, 800, 90), *list, 3, x, true), 0);
    EXPECT_EQ(list->count, kMaxStaves);
    EXPECT_EQ(x, 0);
}

// The kit's ossia page: the short staff over the second measure of the
// first stave becomes a stave of its own above it; a page without one gets
// none. The barline blocks are as before.
TEST(OssiaPass, AnOssiaOverAMeasureBecomesAStaveAboveIt)
{
    bvtest::ScopedGuiApp app;
    for (const auto& [page, ossias] : {std::pair<const char*, int>{"ossia", 1}, {"piano", 0}}) {
        SCOPED_TRACE(page);
        omrkit::Harness h(*omrkit::FindPage(omrkit::StandardPages(), page));
        ASSERT_TRUE(h.Ok()) << h.Error();
        CPageRecognizer& rec = h.Rec();
        StaveList& list = *rec.Staves();
        const int n = list.count;
        std::string blocks;
        for (int i = 0; i < n; ++i)
            blocks += BarlineBlockText(BarlineBlock(rec.m_pBarlines, i));
        EXPECT_EQ(rec.OssiaPass(list, rec.m_pBarlines, &h.Result()), 0);
        ASSERT_EQ(list.count, n + ossias);
        std::string after;
        for (int i = 0; i < n; ++i)
            after += BarlineBlockText(BarlineBlock(rec.m_pBarlines, i));
        EXPECT_EQ(after, blocks);
        for (int i = 0; i < list.count; ++i)
            EXPECT_EQ(list.records[i].w[kSwOssia], ossias && i == 0 ? 1 : 0) << i;
        if (!ossias) {
            EXPECT_EQ(h.ScoreText().find("ossia 1"), std::string::npos);
            continue;
        }
        const StaveRecord& o = list.records[0];
        EXPECT_EQ(o.SampleCount(), 2);
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(o.Sample(0)[2 + k], 700 - 150 + 16 * k, 1) << k;
        EXPECT_EQ(o.w[kSwSpacing], 16);
        EXPECT_GT(o.w[kSwLeft], 900);
        EXPECT_LE(o.w[kSwLeft], 950);
        EXPECT_GE(o.w[kSwRight], 1450);
        EXPECT_LT(o.w[kSwRight], 1500);
        // The ossia's system goes on with the stave below it.
        EXPECT_NE(o.w[kSwSystem] & 4, 0);
        EXPECT_NE(list.records[1].w[kSwSystem] & 8, 0);
        EXPECT_NE(h.ScoreText().find("ossia 1"), std::string::npos) << h.ScoreText();
    }
}

// A stem copied into both staves of the piano page's first system (lines
// 299-387 and 477-565, gap middle 432): which stave loses it.
TEST(SharedStems, TheStaveOfTheHeadsKeepsAStemBothStavesHold)
{
    bvtest::ScopedGuiApp app;
    omrkit::Harness h(*omrkit::FindPage(omrkit::StandardPages(), "piano"));
    ASSERT_TRUE(h.Ok()) << h.Error();
    CPageRecognizer& rec = h.Rec();
    struct Case
    {
        const char* name;
        int headTop;      // -1: no note
        bool taken;
        bool sameRects;
        int extraNotes;   // on the copy in stave 1
        int expected;
    };
    const Case cases[] = {
        {"not taken", 450, false, false, 0, -1},
        {"the same rectangle", 450, true, true, 0, -1},
        {"different note counts", 450, true, false, 1, -1},
        {"a head inside the upper stave's lines", 340, true, false, 0, 1},
        {"a head in the lower half of the gap", 450, true, false, 0, 0},
        {"a head in the upper half of the gap", 395, true, false, 0, 1},
        {"no notes", -1, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        rec.GetStave(0).m_nStems = 0;
        rec.GetStave(1).m_nStems = 0;
        CLocStem stem(&rec);
        stem.m_stemRect = CRect(1000, 330, 1003, 470);
        stem.m_searchRect = stem.m_stemRect;
        if (c.headTop >= 0) {
            stem.m_notes[0].SetFound(130, CRect(1003, c.headTop, 1030, c.headTop + 16));
            stem.m_nNotes = 1;
        }
        rec.GetStave(0).InsertStemAt(0, stem);
        if (!c.sameRects)
            stem.m_stemRect.left -= 1;
        if (c.extraNotes) {
            stem.m_notes[1].SetFound(120, CRect(1003, 300, 1030, 316));
            stem.m_nNotes = 2;
        }
        rec.GetStave(1).InsertStemAt(0, stem);
        rec.GetStave(0).GetStem(0).m_nTaken = c.taken ? 1 : 0;
        rec.GetStave(1).GetStem(0).m_nTaken = 1;
        EXPECT_EQ(rec.DecideSharedStem(0, 0, 1, 0), c.expected) << c.name;
    }
}

TEST(DynamicsInWords, AFiveLetterWordTakesBackEveryDynamicButFp)
{
    CPageRecognizer rec;
    auto pOcr = std::make_unique<DummyOcr>();
    TextLineResult line;
    CharacterResult word;
    word.rect = CRect(100, 100, 300, 140);
    word.Recognized = "dolce";
    line.results.push_back(word);
    pOcr->GetLineResults().push_back(line);
    rec.m_pOcr = pOcr.get();
    rec.m_textAreas.Build(pOcr.get(), nullptr);
    // Every dynamic symbol gets an item touching the word, and one far off.
    for (int k = 0; k < kDynamicSymbols; ++k) {
        rec.m_dynamics[k]->AddItem(0, CRect(150, 110, 200, 130), k);
        rec.m_dynamics[k]->AddItem(0, CRect(1500, 110, 1600, 130), k);
    }
    rec.DropDynamicsInWords();
    for (int k = 0; k < kDynamicSymbols; ++k)
        EXPECT_EQ(rec.m_dynamics[k]->GetCount(), k == kDynFP ? 2 : 1) << k;
    // A two-letter word reaches only p and f; the engine's characters of a
    // word count as the word.
    rec.ResetPage();
    TextLineResult& letters = pOcr->GetLineResults().front();
    letters.results.front().Recognized = "m";
    letters.results.front().rect = CRect(100, 100, 130, 140);
    word.Recognized = "f";
    word.rect = CRect(132, 100, 160, 140);
    letters.results.push_back(word);
    rec.m_textAreas.Build(pOcr.get(), nullptr);
    for (int k = 0; k < kDynamicSymbols; ++k)
        rec.m_dynamics[k]->AddItem(0, CRect(150, 110, 200, 130), k);
    rec.DropDynamicsInWords();
    for (int k = 0; k < kDynamicSymbols; ++k)
        EXPECT_EQ(rec.m_dynamics[k]->GetCount(), k == kDynP || k == kDynF ? 0 : 1) << k;
    rec.m_pOcr = nullptr;
}

// The engine's reading of a pp's own ink ("^g?", three characters, one a
// letter) leaves the pp, which holds the area; a word read there ("pia")
// or signs read over more than the mark ("^g?" beside a word's ink) take
// it back.
TEST(DynamicsInWords, SignsReadFromTheMarksOwnInkLeaveIt)
{
    struct Case
    {
        const char* text;
        CRect area;
        int kept;
    };
    const Case cases[] = {{"^g?", CRect(550, 247, 616, 283), 1},
                          {"pia", CRect(550, 247, 616, 283), 0},
                          {"^g?", CRect(550, 247, 716, 283), 0}};
    for (const Case& c : cases) {
        CPageRecognizer rec;
        DummyOcr ocr;
        TextLineResult line;
        CharacterResult word;
        word.rect = c.area;
        word.Recognized = c.text;
        line.results.push_back(word);
        ocr.GetLineResults().push_back(line);
        rec.m_textAreas.Build(&ocr, nullptr);
        rec.m_dynamics[kDynPP]->AddItem(0, CRect(552, 248, 615, 282), kDynPP);
        rec.DropDynamicsInWords();
        EXPECT_EQ(rec.m_dynamics[kDynPP]->GetCount(), c.kept) << c.text << " " << c.area.right;
    }
}

} // namespace signpassestest
