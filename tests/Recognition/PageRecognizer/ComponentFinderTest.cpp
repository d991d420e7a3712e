// The component finder on small drawn images, and the 1-bit page's 8-bit
// image.
#include "Recognition/PageRecognizer/ComponentFinder.h"

#include "ImageEditor/DibImage.h"
#include "Recognition/Neural/NetImage.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace componentfindertest {

using bv::CComponentFinder;
using bv::ImagePoint;

// '#' ink, anything else paper.
noveral::Image Picture(const std::vector<std::string>& rows)
{
    noveral::Image image(int(rows[0].size()), int(rows.size()), 1, 1, 255);
    for (int y = 0; y < int(rows.size()); ++y)
        for (int x = 0; x < int(rows[0].size()); ++x)
            image.At(x, y) = rows[std::size_t(y)][std::size_t(x)] == '#' ? 0 : 255;
    return image;
}

void ExpectRect(const noveral::Rect& r, int x, int y, int w, int h)
{
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
}

// Two strokes touching at one corner, a separate dot, and a U shape whose
// arms meet only through the bottom row.
const std::vector<std::string> kStrokes = {
    "##......#.",
    ".##.......",
    "..##......",
    "....##....",
    ".....##...",
    "#.#.......",
    "#.#.......",
    "###.......",
};

TEST(ComponentFinder, DiagonalContactJoinsStrokes)
{
    const noveral::Image image = Picture(kStrokes);
    CComponentFinder finder(image);
    ExpectRect(finder.Grow({0, 0}), 0, 0, 7, 5);
    // From the other stroke's end the same component.
    ExpectRect(finder.Grow({6, 4}), 0, 0, 7, 5);
    // The U is grown through its bottom row, the lone dot alone.
    ExpectRect(finder.Grow({2, 5}), 0, 5, 3, 3);
    ExpectRect(finder.Grow({8, 0}), 8, 0, 1, 1);
}

TEST(ComponentFinder, SeedOnPaperGrowsThePaper)
{
    const noveral::Image image = Picture({
        "#####",
        "#...#",
        "#...#",
        "#####",
    });
    CComponentFinder finder(image);
    ExpectRect(finder.Grow({2, 1}), 1, 1, 3, 2);
    // The ring itself spans the whole image.
    ExpectRect(finder.Grow({0, 0}), 0, 0, 5, 4);
}

TEST(ComponentFinder, RegionAndSizeLimit)
{
    const noveral::Image image = Picture(kStrokes);
    CComponentFinder finder(image);
    // A region cutting the stroke keeps the box inside it.
    const noveral::Rect region{0, 0, 4, 3};
    ExpectRect(finder.Grow({0, 0}, region), 0, 0, 4, 3);
    // The component is 7 x 5: a limit one narrower or one lower stops it.
    struct Case
    {
        int w, h;
        bool whole;
    } cases[] = {{7, 5, true}, {6, 5, false}, {7, 4, false}, {0, 0, true}, {1, 0, false}};
    for (const Case& c : cases) {
        finder.m_nMaxWidth = c.w;
        finder.m_nMaxHeight = c.h;
        const noveral::Rect r = finder.Grow({0, 0});
        if (c.whole)
            ExpectRect(r, 0, 0, 7, 5);
        else
            ExpectRect(r, 0, 0, 0, 0);
    }
    // A seed outside the image grows nothing.
    finder.m_nMaxWidth = finder.m_nMaxHeight = 0;
    ExpectRect(finder.Grow({20, 0}), 0, 0, 0, 0);
}

TEST(ComponentFinder, SeedSearches)
{
    const noveral::Image image = Picture({
        "..........",
        "....#.....",
        "..#....#..",
        "..........",
        ".#......#.",
        "..........",
    });
    const noveral::Rect all{0, 0, 10, 6};
    const ImagePoint top = bv::FindTopmostInk(image, all);
    EXPECT_EQ(top.x, 4);
    EXPECT_EQ(top.y, 1);
    const ImagePoint low = bv::FindLowestInk(image, all);
    EXPECT_EQ(low.x, 1);
    EXPECT_EQ(low.y, 4);
    const ImagePoint none = bv::FindLowestInk(image, noveral::Rect{0, 0, 10, 1});
    EXPECT_EQ(none.x, -1);
    EXPECT_EQ(none.y, -1);
    // Centre (4, 2) is paper; the spiral runs (5, 2), (5, 3), (4, 3),
    // (3, 3), (3, 2), (3, 1), (4, 1): the ink.
    const ImagePoint near = bv::FindInkNearCentre(image, noveral::Rect{0, 0, 9, 6});
    EXPECT_EQ(near.x, 4);
    EXPECT_EQ(near.y, 1);
    // A one-row rectangle with a paper centre: the spiral leaves it at its
    // second step, though ink lies further along the row.
    const ImagePoint row = bv::FindInkNearCentre(image, noveral::Rect{1, 2, 5, 1});
    EXPECT_EQ(row.x, -1);
    EXPECT_EQ(row.y, -1);
}

TEST(ComponentFinder, BilevelImageIsTopRowFirst)
{
    // 9 x 2 page, rows bottom-up, 4 bytes per row; a set bit is paper.
    const std::uint8_t bits[8] = {0xFF, 0x80, 0, 0, 0x7F, 0x00, 0, 0};
    const noveral::Image image = bv::MakeBilevelImageArray(bits, 9, 2);
    ASSERT_EQ(image.Width(), 9);
    ASSERT_EQ(image.Height(), 2);
    // Top row is the second stored row: ink at x 0 and x 8.
    EXPECT_EQ(image.At(0, 0), 0);
    EXPECT_EQ(image.At(1, 0), 255);
    EXPECT_EQ(image.At(7, 0), 255);
    EXPECT_EQ(image.At(8, 0), 0);
    // Bottom row: paper through x 8.
    EXPECT_EQ(image.At(0, 1), 255);
    EXPECT_EQ(image.At(8, 1), 255);
    EXPECT_TRUE(bv::MakeBilevelImageArray(nullptr, 9, 2).IsEmpty());
}

// The darkness counted on the bits is the expanded image's, whatever the
// padding bits hold: random pages of many widths and ink shares, pages
// all ink or all paper, and pages exactly half dark.
TEST(ComponentFinder, DarknessCountedOnTheBitsIsTheImagesDarkness)
{
    std::mt19937 random(5);
    struct Case
    {
        int width, height, inkPercent;
    };
    const Case cases[] = {{1, 1, 50},  {7, 3, 40},   {8, 5, 60},   {9, 4, 50},   {31, 6, 45},  {32, 7, 55},
                          {33, 9, 50}, {64, 5, 52},  {65, 8, 48},  {100, 11, 50}, {129, 3, 0}, {129, 3, 100},
                          {200, 20, 49}, {200, 20, 51}};
    for (const Case& c : cases) {
        for (int round = 0; round < 4; ++round) {
            const std::size_t rowBytes = ((std::size_t(c.width) + 31) >> 3) & ~std::size_t(3);
            std::vector<std::uint8_t> bits(rowBytes * std::size_t(c.height));
            for (int y = 0; y < c.height; ++y)
                for (std::size_t b = 0; b < rowBytes * 8; ++b) {
                    // Padding holds anything; a set bit is paper.
                    const bool bPaper = int(b) >= c.width ? random() % 2 == 0
                                                          : int(random() % 100) >= c.inkPercent;
                    if (bPaper)
                        bits[std::size_t(y) * rowBytes + b / 8] |= std::uint8_t(0x80 >> (b % 8));
                }
            const noveral::Image image = bv::MakeBilevelImageArray(bits.data(), c.width, c.height);
            EXPECT_EQ(bv::BilevelImageArrayMostlyDark(bits.data(), c.width, c.height), noveral::ImageIsMostlyDark(image))
                << c.width << " x " << c.height << " at " << c.inkPercent << "% ink, round " << round;
        }
    }
    // Half ink is not mostly dark; one more ink pixel is.
    std::vector<std::uint8_t> half = {0xF0, 0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(bv::BilevelImageArrayMostlyDark(half.data(), 8, 1));
    half[0] = 0xE0;
    EXPECT_TRUE(bv::BilevelImageArrayMostlyDark(half.data(), 8, 1));
    EXPECT_FALSE(bv::BilevelImageArrayMostlyDark(nullptr, 8, 1));
}

// The job gives the nets the finder's image when the page's gray copy holds
// the same bytes: so it must, for a bilevel page prepared as the job
// prepares it (gray copy, then inverted), and a byte off must tell.
TEST(ComponentFinder, TheGrayCopyOfABilevelPageHoldsTheFindersBytes)
{
    const int nWidth = 37, nHeight = 11;
    bv::DibImage* pBilevel = bv::NewBilevelImage(nHeight, nWidth);
    ASSERT_TRUE(pBilevel);
    for (int y = 0; y < nHeight; ++y)
        for (int i = 0; i < (nWidth + 7) / 8; ++i)
            bv::GetImageRow(pBilevel, y)[i] = std::uint8_t((y * 37 + i * 101) ^ 0x5A);
    bv::DibImage* pGray = bv::NewDibImage();
    ASSERT_EQ(bv::BilevelToGray(pGray, pBilevel), 0);
    bv::InvertImage(pGray);
    noveral::Image finder = bv::MakeBilevelImageArray(pBilevel->bits, nWidth, nHeight);
    EXPECT_TRUE(noveral::ImageHoldsPage(finder, pGray));

    finder.At(nWidth - 1, nHeight - 1) ^= 0xFF;
    EXPECT_FALSE(noveral::ImageHoldsPage(finder, pGray));
    const noveral::Image narrower = bv::MakeBilevelImageArray(pBilevel->bits, nWidth - 1, nHeight);
    EXPECT_FALSE(noveral::ImageHoldsPage(narrower, pGray));
    EXPECT_FALSE(noveral::ImageHoldsPage(finder, nullptr));
    EXPECT_FALSE(noveral::ImageHoldsPage(finder, pBilevel));
    bv::FreeDibImage(pGray);
    bv::FreeDibImage(pBilevel);
}

} // namespace componentfindertest
