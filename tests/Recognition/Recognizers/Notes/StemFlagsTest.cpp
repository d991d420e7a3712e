// Stem flags: noise cleaning of the edge profile, tracing a drawn flag, the
// flag net's answer (only 202-206 count) and its window, the flag block of
// short runs, and the hymnal bands.
#include "AsciiPage.h"

#include "Recognition/Neural/Noveral.h"
#include "Recognition/Neural/ScriptedAnswers.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/StaveParams.h"
#include "Recognition/Recognizers/Notes/StemFlags.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using bv::CRect;

namespace h102fflags {

TEST(StemFlagProfile, NoiseIsInterpolated)
{
    struct Case
    {
        const char* name;
        std::vector<std::int16_t> in;
        int limit;
        std::vector<std::int16_t> out;
    };
    const Case cases[] = {
        {"a jump above 5 is noise", {4, 4, 12, 4, 4, 4}, 20, {4, 4, 4, 4, 4, 4}},
        {"a jump of 5 stays", {4, 4, 9, 8, 8, 8}, 20, {4, 4, 9, 8, 8, 8}},
        {"above the limit", {2, 3, 4, 9, 3, 3}, 8, {2, 3, 4, 4, 3, 3}},
        {"a value after a gap goes when the next is under two thirds of it", {6, 6, 30, 6, 3, 3}, 8, {6, 6, 5, 4, 3, 3}},
        {"a gap at the end falls to 0", {6, 6, 6, 6, 30, 30}, 8, {6, 6, 6, 6, 4, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int16_t> v = c.in;
        bv::CleanEdgeProfile(v.data(), int(v.size()), c.limit, true);
        EXPECT_EQ(c.out, v);
    }
}

// A 200 x 200 page at 300 dpi with a stave of spacing 12 (height 48) and
// an up stem at columns 100..102, rows 60..150.
struct FlagPage
{
    std::vector<std::string> rows = std::vector<std::string>(200, std::string(200, '.'));
    bvtest::DibPtr page;
    bv::CPageRecognizer rec;
    bv::StaveRecord record{};
    bv::CStaveParams params;
    std::vector<std::int16_t> buffers[bv::kStaveWorkBuffers];
    std::int16_t* table[bv::kStaveWorkBuffers] = {};
    noveral::Noveral nets;
    std::vector<noveral::Rect> asked;
    const CRect stem{100, 60, 103, 151};

    FlagPage()
    {
        record.w[bv::kSwSpacing] = 12;
        record.w[bv::kSwColumnBlack] = 10;
        record.w[bv::kSwSampleCount] = 1;
        record.Sample(0)[1] = 5;
        params.m_pStave = &record;
        params.m_nHeight = 48;
        for (int i = 0; i < bv::kStaveWorkBuffers; ++i) {
            buffers[i].assign(bv::kRleMaxLine, 0);
            table[i] = buffers[i].data();
        }
        params.m_ppWorkBuffers = table;
        Fill(100, 60, 103, 151);
    }
    void Fill(int left, int top, int right, int bottom)
    {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                rows[std::size_t(y)][std::size_t(x)] = '#';
    }
    // A flag leaving the stem's top: a band 5 wide moving right one column
    // every two rows, attached to the stem for its first rows.
    void Flag(int top, int bottom)
    {
        for (int y = top; y < bottom; ++y)
            Fill(101 + (y - top) / 2, y, 106 + (y - top) / 2, y + 1);
    }
    // The flag net answers code (no answer: the net itself, not loaded).
    void Encode(std::optional<int> code)
    {
        page = bvtest::AsciiPage(rows);
        rec.SetPage(200, 200, 300);
        ASSERT_EQ(1, rec.m_runPage.EncodePage(page->bits));
        nets.SetAnswerProvider([this, code](noveral::NetId net, const noveral::Rect& r)
                                   -> std::optional<noveral::ScriptedAnswer> {
            if (net != noveral::NetId::FlagNet || !code)
                return std::nullopt;
            asked.push_back(r);
            return noveral::ScriptedAnswer{*code, 1.0f, {}};
        });
        rec.m_pNets = &nets;
    }
};

TEST(StemFlags, OnlyTheNetsFlagLabelsCount)
{
    struct Case
    {
        const char* name;
        std::optional<int> code;
        int flags;
    };
    const Case cases[] = {
        {"one flag", 202, 1}, {"five flags", 206, 5}, {"none", 171, 0},
        {"a label beside the flag labels", 201, 0}, {"net not loaded", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlagPage f;
        f.Flag(60, 96);
        f.Encode(c.code);
        CRect flagRect;
        EXPECT_EQ(c.flags, bv::CountStemFlags(f.rec, f.stem, 1, flagRect, f.params));
        // The traced flag: from the last row attached to the stem down to
        // its end, right of the stem.
        EXPECT_EQ(103, flagRect.left);
        EXPECT_EQ(65, flagRect.top);
        EXPECT_EQ(96, flagRect.bottom);
        EXPECT_GE(flagRect.right, 120);
        if (c.code) {
            // A square of the stave height on the stem's middle column and
            // the middle row of the flag from the stem's top on.
            ASSERT_EQ(1u, f.asked.size());
            EXPECT_EQ(101 - 24, f.asked[0].x);
            EXPECT_EQ(60 + 18 - 24, f.asked[0].y);
            EXPECT_EQ(48, f.asked[0].width);
            EXPECT_EQ(48, f.asked[0].height);
        }
    }
}

TEST(StemFlags, NothingBesideTheStemIsNoFlagAndTheNetIsNotAsked)
{
    FlagPage f;
    f.Encode(204);
    CRect flagRect;
    EXPECT_EQ(0, bv::CountStemFlags(f.rec, f.stem, 1, flagRect, f.params));
    EXPECT_TRUE(f.asked.empty());
}

TEST(StemFlags, AFlagBlockOfShortRunsIsFoundAtTheFreeEnd)
{
    FlagPage f;
    // Short runs right of a down stem's bottom end, not touching the stem.
    for (int y = 120; y < 150; y += 2)
        f.Fill(106, y, 112, y + 1);
    f.Encode(171);
    CRect block;
    ASSERT_TRUE(f.rec.FindFlagBlock(f.stem, 0, block, f.params));
    EXPECT_EQ(CRect(103, 120, 118, 151), block);
    // Its top end holds nothing.
    EXPECT_FALSE(f.rec.FindFlagBlock(f.stem, 1, block, f.params));
    // The net's "none" gives no flags even with a block found.
    CRect flagRect;
    EXPECT_EQ(0, bv::CountStemFlags(f.rec, f.stem, 0, flagRect, f.params));
    EXPECT_EQ(1u, f.asked.size());
}

TEST(StemFlags, HymnalBandsCountByTheirThickness)
{
    FlagPage f;
    f.Fill(103, 62, 111, 71);  // 9 rows: one flag
    f.Fill(103, 76, 111, 94);  // 18 rows: (18 + 6) / 12 = two
    f.Fill(103, 100, 115, 110); // the whole strip dark: not a flag
    f.Fill(103, 114, 111, 118); // 4 rows: too thin
    f.Fill(103, 140, 111, 150); // inside the quarter stave at the fixed end
    f.Encode(std::nullopt);
    CRect flagRect;
    EXPECT_EQ(3, bv::CountStemFlagBands(f.rec, f.stem, 1, flagRect, f.params));
    EXPECT_EQ(CRect(103, 62, 115, 94), flagRect);
}

} // namespace h102fflags
