#include "Recognition/ocr/GlyphPicture.h"

#include "OcrTestSupport.h"

#include <gtest/gtest.h>

using namespace bv;
using ocrtest::BlankPage;
using ocrtest::FillBox;

TEST(GlyphPicture, RoundDecimal)
{
    const struct
    {
        double x;
        int n;
    } cases[] = {{2.5, 2},  {2.56, 3}, {2.6, 3},  {2.46, 2}, {1.5, 1},   {1.56, 2}, {0.96, 1},
                 {-0.6, 0}, {-1.7, -1}, {1.9, 2}, {0.4, 0},  {63.0, 63}, {0.0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundDecimal(c.x), c.n) << c.x;
}

TEST(GlyphPicture, PlainPictureSkipsLastColumnInSize)
{
    auto page = BlankPage(40, 40);
    FillBox(*page, 10, 10, 5, 8);
    CPictureInterface p;
    EXPECT_EQ(p.GetPixel(0, 0), -1);
    p.image = page.get();
    p.left = 10;
    p.top = 10;
    p.right = 14;
    p.bottom = 17;
    EXPECT_EQ(p.GetWidth(), 4);
    EXPECT_EQ(p.GetHeight(), 7);
    EXPECT_EQ(p.GetPixel(4, 7), 1);
    EXPECT_EQ(p.GetPixel(5, 0), -1);
    EXPECT_EQ(p.GetPixel(-1, 0), -1);
    const PictureRun run = p.HorizontalRun(2, 3);
    EXPECT_EQ(run.value, 1);
    EXPECT_EQ(run.start.x, 0);
    EXPECT_EQ(run.end.x, 5);
    EXPECT_EQ(run.length, 5);
    EXPECT_EQ(p.VerticalRun(9, 0).length, 0);
}

TEST(GlyphPicture, SolidSquareCentroidRadiusAndGrid)
{
    auto page = BlankPage(50, 50);
    FillBox(*page, 20, 15, 10, 10);
    CNormalizedPictureInterface p;
    p.Attach(page.get(), CRect(0, 0, 10, 10), 20, 15);
    EXPECT_EQ(p.top, 15);
    EXPECT_EQ(p.bottom, 24);
    EXPECT_EQ(p.centroid.x, 4);
    EXPECT_EQ(p.centroid.y, 4);
    EXPECT_DOUBLE_EQ(p.scale, 0.1875);
    EXPECT_EQ(p.GetWidth(), 64);
    EXPECT_EQ(p.GetHeight(), 64);
    EXPECT_EQ(p.GetPixel(32, 32), 1);
    EXPECT_EQ(p.GetPixel(0, 0), 0);
    EXPECT_EQ(p.GetPixel(63, 63), 0);
    EXPECT_EQ(p.GetPixel(64, 0), -1);
    EXPECT_EQ(p.GetPixel(-1, 5), -1);
    // Offsets left of the centroid truncate toward it: gx 6 gives -4.875
    // (-4, column 0), gx 5 gives -5.0625 (-5, outside).
    EXPECT_EQ(p.GetPixel(6, 32), 1);
    EXPECT_EQ(p.GetPixel(5, 32), 0);
    // Right of it: gx 61 gives 5.4375 (5, the box's last column), gx 62
    // gives 5.625 (6, outside).
    EXPECT_EQ(p.GetPixel(61, 32), 1);
    EXPECT_EQ(p.GetPixel(62, 32), 0);
    p.SetNormalized(false);
    EXPECT_EQ(p.GetWidth(), 9);
    EXPECT_EQ(p.GetPixel(9, 9), 1);
}

TEST(GlyphPicture, TrimSparseRowsByBoxWidth)
{
    auto page = BlankPage(60, 60);
    // 20 wide: rows of 2 ink pixels go, a row of 3 stays.
    FillBox(*page, 5, 5, 2, 1);
    FillBox(*page, 5, 6, 20, 10);
    FillBox(*page, 5, 16, 3, 1);
    FillBox(*page, 5, 17, 2, 1);
    CNormalizedPictureInterface p;
    p.Attach(page.get(), CRect(0, 0, 20, 13), 5, 5);
    EXPECT_EQ(p.top, 6);
    EXPECT_EQ(p.bottom, 16);
    // 5 wide: only empty rows go.
    auto narrow = BlankPage(20, 20);
    FillBox(*narrow, 3, 3, 1, 1);
    FillBox(*narrow, 3, 4, 5, 5);
    p.Attach(narrow.get(), CRect(0, 0, 5, 8), 3, 2);
    EXPECT_EQ(p.top, 3);
    EXPECT_EQ(p.bottom, 8);
}

TEST(GlyphPicture, EmptyAndDetachedPictures)
{
    CNormalizedPictureInterface p;
    p.Attach(nullptr, CRect(0, 0, 10, 10), 0, 0);
    for (int x = 0; x < 64; ++x)
        ASSERT_EQ(p.GetPixel(x, x), 0);
    p.AttachScaled(nullptr, CRect(0, 0, 10, 10), 0, 0);
    EXPECT_EQ(p.GetPixel(5, 40), 1);
    CNormalizedPictureInterfaceOld old;
    old.Attach(nullptr);
    EXPECT_EQ(old.GetPixel(0, 0), 1);
}

TEST(GlyphPicture, PlainScalingOfBothVariants)
{
    auto page = BlankPage(32, 16);
    FillBox(*page, 0, 0, 16, 16); // left half inked
    CNormalizedPictureInterfaceOld old;
    old.Attach(page.get());
    EXPECT_EQ(old.right, 31);
    EXPECT_EQ(old.bottom, 15);
    // Column offset RoundDecimal(31 / 64 x gx): gx 32 gives 15.5 -> 15,
    // gx 33 gives 15.98 -> 16.
    EXPECT_EQ(old.GetPixel(32, 10), 1);
    EXPECT_EQ(old.GetPixel(33, 10), 0);
    CNormalizedPictureInterface p;
    p.AttachScaled(page.get(), CRect(0, 0, 32, 16), 0, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(p.GetPixel(x, y), old.GetPixel(x, y));
    EXPECT_EQ(p.normalised, 1);
}

TEST(GlyphPicture, SplitColumnFindsNearJointOnly)
{
    // Two 10-wide letters joined by a bar in the bottom row; the gap column
    // at the joint is empty down to the last row.
    auto page = BlankPage(60, 30);
    FillBox(*page, 0, 0, 10, 20);
    FillBox(*page, 12, 0, 10, 20);
    FillBox(*page, 0, 19, 22, 1);
    CPictureInterface p;
    p.image = page.get();
    p.right = 21;
    p.bottom = 19;
    EXPECT_EQ(FindSplitColumn(p), 10); // mid 10, the gap column
    // The same letters further right: the joint lies beyond the steps.
    auto wide = BlankPage(80, 30);
    FillBox(*wide, 0, 0, 30, 20);
    FillBox(*wide, 32, 0, 8, 20);
    FillBox(*wide, 0, 19, 40, 1);
    CPictureInterface q;
    q.image = wide.get();
    q.right = 39;
    q.bottom = 19;
    EXPECT_EQ(FindSplitColumn(q), 19);
    q.right = 47; // mid 23, steps 11: column 30 lies within reach
    EXPECT_EQ(FindSplitColumn(q), 30);
}
