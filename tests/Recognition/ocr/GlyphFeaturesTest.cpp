/*
 * Checks the 183 numbers GlyphFeatureExtractor computes for a glyph on its 64 x 64 grid.
 * GridPicture lets a test ink grid cells directly, so expected values can be worked out by hand,
 * while the later tests go through a real page and Attach. The extractor is given a picture,
 * PrepareGlyphFeatures runs first, and ComputeGlyphFeatures then fills the vector and reports the
 * raw box size. The Features helper wraps that sequence; tests that need the run maps or reuse one
 * extractor spell it out.
 */
#include "Recognition/ocr/GlyphFeatures.h"

#include "OcrTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace bv;
using ocrtest::BlankPage;
using ocrtest::FillBox;

namespace {

// A picture whose grid is drawn directly; its raw box is w x h.
struct GridPicture : CNormalizedPictureInterface
{
    // Sets only the raw box; the ink on the grid is independent of it, so size and shape can be
    // tested apart.
    GridPicture(int w = 20, int h = 20)
    {
        right = w;
        bottom = h;
    }
    void Ink(int x, int y, int w = 1, int h = 1)
    {
        // The grid is indexed column first, then row. There is no range check, so x + w and y + h
        // must stay within 64.
        for (int i = x; i < x + w; ++i)
            for (int j = y; j < y + h; ++j)
                grid[i][j] = 1;
    }
};

// The extractor only points at the picture, which has to outlive the call. If pRaw is given, it
// must have room for two ints: width, then height.
std::vector<double> Features(CPictureInterface& picture, int* pRaw = nullptr)
{
    GlyphFeatureExtractor extractor;
    extractor.picture = &picture;
    extractor.PrepareGlyphFeatures();
    CVector v(kGlyphFeatureCount);
    int w = 0, h = 0;
    extractor.ComputeGlyphFeatures(kGlyphFeatureCount, v, w, h);
    if (pRaw) {
        pRaw[0] = w;
        pRaw[1] = h;
    }
    std::vector<double> out;
    for (int i = 0; i < v.GetCount(); ++i)
        out.push_back(v[i]);
    return out;
}

} // namespace

TEST(GlyphFeatures, VectorCopiesAndDefaults)
{
    CVector a(3);
    EXPECT_EQ(a[2], 0.0);
    a[1] = 2.5;
    CVector b;
    EXPECT_EQ(b.GetCount(), 0);
    b = a;
    EXPECT_EQ(b.GetCount(), 3);
    EXPECT_EQ(b[1], 2.5);
    CVector c(b);
    EXPECT_EQ(c[1], 2.5);
    // Assignment takes over the source's length, so b grows from 0 to 3 elements and shrinks back
    // to 0.
    b = CVector();
    EXPECT_EQ(b.GetCount(), 0);
}

TEST(GlyphFeatures, EmptyPicture)
{
    GridPicture p;
    const std::vector<double> f = Features(p);
    ASSERT_EQ(f.size(), 183u);
    // Feature 0 is left out because it depends on the raw box, not on the ink.
    for (int i = 1; i <= 118; ++i)
        EXPECT_EQ(f[std::size_t(i)], 0) << i;
    // These are the edge profiles: a scan that meets no ink reports the full grid size, 64, rather
    // than 0.
    for (int i = 119; i <= 150; ++i)
        EXPECT_EQ(f[std::size_t(i)], 64) << i;
    for (int i = 151; i <= 182; ++i)
        EXPECT_EQ(f[std::size_t(i)], 0) << i;
    EXPECT_EQ(p.normalised, 1);
}

// Feature 0 is ten times height over width, without the fraction and capped at 99: 20 x 19 gives
// 9.5 and so 9, 1 x 10 gives 100 and so 99. A width of 0 counts as 1, which avoids a division by
// zero and makes 0 x 3 give 30.
TEST(GlyphFeatures, FeatureZeroFromRawBox)
{
    const struct
    {
        int w, h;
        double f0;
    } cases[] = {{1, 10, 99}, {10, 99, 99}, {10, 98, 98}, {10, 5, 5}, {20, 19, 9}, {0, 3, 30}};
    for (const auto& c : cases) {
        GridPicture p(c.w, c.h);
        int raw[2];
        EXPECT_EQ(Features(p, raw)[0], c.f0) << c.w << "x" << c.h;
        EXPECT_EQ(raw[0], std::max(1, c.w));
        EXPECT_EQ(raw[1], c.h);
    }
}

TEST(GlyphFeatures, EqualRunsClassVertical)
{
    GridPicture p;
    p.Ink(30, 20, 1, 9); // vertical through (30, 24)
    p.Ink(26, 24, 9, 1); // horizontal through it
    GlyphFeatureExtractor e;
    e.picture = &p;
    e.PrepareGlyphFeatures();
    const RunLengthMaps& m = e.runLengthMaps;
    const std::size_t centre = std::size_t(m.Index(30, 24));
    EXPECT_EQ(m.V[centre], 9);
    EXPECT_EQ(m.Hz[centre], 9);
    EXPECT_EQ(m.D[centre], 1);
    // The centre has runs of 9 both ways, and the tie goes to vertical, class 1. Class 2 is
    // horizontal and 0 is paper.
    EXPECT_EQ(m.direction[centre], 1);
    EXPECT_EQ(m.direction[std::size_t(m.Index(27, 24))], 2);
    EXPECT_EQ(m.direction[std::size_t(m.Index(0, 0))], 0);
    // Still 9 although only 8 pixels are classed horizontal, since the centre went to vertical:
    // this is not a tally of the classes.
    EXPECT_EQ(e.runCounts.horizontal, 9);
    EXPECT_EQ(e.runCounts.vertical, 9);
}

TEST(GlyphFeatures, DiagonalRunsAndTies)
{
    GridPicture p;
    for (int k = 0; k < 6; ++k)
        p.Ink(10 + k, 40 + k); // diagonal
    for (int k = 0; k < 5; ++k)
        p.Ink(40 + k, 20 - k); // anti-diagonal
    const std::vector<double> f = Features(p);
    // Neighbours on a diagonal share no row or column, so the straight runs are 1 long, while
    // features 3 and 4 give the two diagonal lengths.
    EXPECT_EQ(f[1], 1);
    EXPECT_EQ(f[2], 1);
    EXPECT_EQ(f[3], 6);
    EXPECT_EQ(f[4], 5);
}

TEST(GlyphFeatures, TopProfileBinZeroedByOneColumn)
{
    GridPicture p;
    p.Ink(3, 0);
    p.Ink(0, 10, 3, 1);
    p.Ink(4, 20, 4, 1);
    p.Ink(9, 30);
    const std::vector<double> f = Features(p);
    // A profile bin spans 8 columns and takes the nearest ink. Columns 0 to 7 meet ink at rows 10,
    // 0 and 20, so the single pixel at (3, 0) brings the bin to 0.
    EXPECT_EQ(f[119], 0);
    EXPECT_EQ(f[120], 30); // column 9 meets ink at row 30
    EXPECT_EQ(f[121], 64);
    EXPECT_EQ(f[135], 3); // left profile: row 0 meets ink at column 3
    EXPECT_EQ(f[136], 0); // row 10 starts with ink
}

TEST(GlyphFeatures, VerticalBandShares)
{
    GridPicture p;
    p.Ink(10, 0, 1, 16);
    p.Ink(40, 20, 8, 1);
    const std::vector<double> f = Features(p);
    // Percentages over four bands of 16 rows: the vertical stroke lies wholly in rows 0 to 15, the
    // horizontal one at row 20 in the second band.
    EXPECT_EQ(std::vector<double>(f.begin() + 69, f.begin() + 73), (std::vector<double>{100, 0, 0, 0}));
    EXPECT_EQ(std::vector<double>(f.begin() + 73, f.begin() + 77), (std::vector<double>{0, 100, 0, 0}));
    // Column band 0 (x 0..15) holds the vertical stroke.
    EXPECT_EQ(std::vector<double>(f.begin() + 85, f.begin() + 89), (std::vector<double>{100, 0, 0, 0}));
    // Zone x 0, y 0: V 16 over 16 pixels -> mean 1.
    EXPECT_EQ(f[5], 1);
    // Zone densities: 16 of 256 in cell 0 -> 6.25 -> 6.
    EXPECT_EQ(f[101], 6);
    // Column projection bin 2 (x 8..11): 16 / 4.
    EXPECT_EQ(f[153], 4);
}

TEST(GlyphFeatures, SolidGlyphThroughPicture)
{
    auto page = BlankPage(40, 40);
    FillBox(*page, 5, 5, 10, 10);
    CNormalizedPictureInterface picture;
    picture.Attach(page.get(), CRect(0, 0, 10, 10), 5, 5);
    int raw[2];
    const std::vector<double> f = Features(picture, raw);
    // The raw size is right minus left, so a box 10 pixels wide gives 9; feature 0 is then 10 x 9
    // / 9 = 10.
    EXPECT_EQ(raw[0], 9);
    EXPECT_EQ(raw[1], 9);
    EXPECT_EQ(f[0], 10);
    // The grid holds a solid square from column 6 to 61.
    EXPECT_EQ(f[1], 56);
    EXPECT_EQ(f[2], 56);
    EXPECT_EQ(f[117], 56);
    EXPECT_EQ(f[118], 56);
    // The raw size differs from the 64 the picture reports while normalised, so the flag must be
    // on again once the extractor is done.
    EXPECT_EQ(picture.normalised, 1);
}

TEST(GlyphFeatures, RandomGlyphsStayWithinBounds)
{
    std::mt19937 rng(11);
    auto page = BlankPage(120, 120);
    CNormalizedPictureInterface picture;
    // One extractor and one picture serve all 20 glyphs, so values left over from an earlier glyph
    // could show up as a broken bound.
    GlyphFeatureExtractor e;
    e.picture = &picture;
    CVector v(kGlyphFeatureCount);
    for (int n = 0; n < 20; ++n) {
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x)
                page->SetPixel(x, y, int(rng() % 100) < 40);
        // Sides run from 2 to 101; with the offset (3, 4) the box still ends inside the 120 x 120
        // page.
        const int w = 2 + int(rng() % 100), h = 2 + int(rng() % 100);
        picture.Attach(page.get(), CRect(0, 0, w, h), 3, 4);
        // Needed after each Attach, since the run maps describe the glyph attached before.
        e.PrepareGlyphFeatures();
        int rw, rh;
        e.ComputeGlyphFeatures(kGlyphFeatureCount, v, rw, rh);
        for (int i = 0; i < kGlyphFeatureCount; ++i) {
            ASSERT_GE(v[i], 0) << i;
            ASSERT_LE(v[i], GlyphFeatureBound(i)) << i;
        }
    }
}
