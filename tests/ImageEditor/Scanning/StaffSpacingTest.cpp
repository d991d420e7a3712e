// Staff spacing, skew and the resolution suggestion on drawn pages.
#include "ImageEditor/Scanning/StaffSpacing.h"

#include "ImageEditor/DibImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace bv {
namespace {

struct PageDeleter
{
    void operator()(DibImage* pImage) const { FreeDibImage(pImage); }
};
using Page = std::unique_ptr<DibImage, PageDeleter>;

// A white bilevel page (set bits are white) of the given resolution.
Page WhitePage(int nWidth, int nHeight, int nDpi = 100)
{
    Page page(NewBilevelImage(nHeight, nWidth));
    for (int y = 0; y < nHeight; ++y)
        std::memset(GetImageRow(page.get(), y), 0xFF, static_cast<size_t>(GetImageStride(page.get())));
    SetImageXDpi(page.get(), nDpi);
    SetImageYDpi(page.get(), nDpi);
    return page;
}

void Black(DibImage* pImage, int x, int y)
{
    if (x < 0 || y < 0 || x >= GetImageWidth(pImage) || y >= GetImageHeight(pImage))
        return;
    GetImageRow(pImage, y)[x >> 3] &= static_cast<unsigned char>(~(0x80 >> (x & 7)));
}

void FillRows(DibImage* pImage, int y, int nRows)
{
    for (int r = y; r < y + nRows; ++r)
        for (int x = 0; x < GetImageWidth(pImage); ++x)
            Black(pImage, x, r);
}

// Staves of five lines from row nTop down the page, nGap rows between
// staves; each line drops nDrop rows for every 100 pixels to the right.
void DrawStaves(DibImage* pImage, int nSpacing, int nThickness, int nTop, int nGap, int nDrop = 0)
{
    const int nStaffHeight = 4 * nSpacing + nThickness;
    for (int nStaff = nTop; nStaff + nStaffHeight + nDrop * 10 < GetImageHeight(pImage);
         nStaff += nStaffHeight + nGap)
        for (int l = 0; l < 5; ++l)
            for (int x = 0; x < GetImageWidth(pImage); ++x)
                for (int t = 0; t < nThickness; ++t)
                    Black(pImage, x, nStaff + l * nSpacing + t + nDrop * x / 100);
}

TEST(StaffSpacing, NullImageGivesNothing)
{
    int nSpacing = 7;
    EXPECT_EQ(MeasureStaffSpacingAndSkew(nullptr, true, nSpacing), 0.0);
    EXPECT_EQ(nSpacing, 0);
    EXPECT_EQ(SuggestScanResolution(nullptr), 0);
}

TEST(StaffSpacing, SuggestionTargetsTwentyThreePixelsBetweenLines)
{
    struct Case
    {
        int nSpacing;
        int nThickness;
        int nExpected;
    };
    const Case cases[] = {
        {10, 2, 230}, {4, 1, 570}, {3, 1, 600}, {40, 3, 150}, {19, 2, 100}, {23, 2, 100}, {27, 2, 100},
        {15, 2, 150}, {30, 2, 150}, {8, 1, 280},
    };
    for (const Case& c : cases) {
        Page page = WhitePage(800, 1600);
        DrawStaves(page.get(), c.nSpacing, c.nThickness, 30, 3 * c.nSpacing + 7);
        int nSpacing = 0;
        MeasureStaffSpacingAndSkew(page.get(), true, nSpacing);
        EXPECT_EQ(nSpacing, c.nSpacing) << c.nSpacing;
        EXPECT_EQ(SuggestScanResolution(page.get()), c.nExpected) << c.nSpacing;
    }
    // The page keeps its horizontal resolution when the spacing fits.
    Page page = WhitePage(800, 1600, 100);
    SetImageXDpi(page.get(), 120);
    DrawStaves(page.get(), 22, 2, 30, 80);
    EXPECT_EQ(SuggestScanResolution(page.get()), 120);
    // No staves at all: nothing measured, the page's resolution.
    Page blank = WhitePage(800, 1600, 150);
    EXPECT_EQ(SuggestScanResolution(blank.get()), 150);
}

TEST(StaffSpacing, TiltedStavesGiveTheirAngle)
{
    struct Case
    {
        int nDrop;
        double dDegrees;
    };
    for (const Case& c : {Case{1, -0.573}, Case{0, 0.0}, Case{-2, 1.146}}) {
        Page page = WhitePage(1000, 1400);
        DrawStaves(page.get(), 12, 2, 60, 50, c.nDrop);
        int nSpacing = 0;
        const double dAngle = MeasureStaffSpacingAndSkew(page.get(), false, nSpacing);
        EXPECT_NEAR(dAngle, c.dDegrees, 0.05) << c.nDrop;
        EXPECT_GT(nSpacing, 0);
    }
}

TEST(StaffSpacing, WithoutFiveStripsOfStavesTheAngleIsZeroAndTheLastSpacingStays)
{
    // Two lines 17 rows apart: no staff, so no strip is kept in any window.
    Page page = WhitePage(800, 1000);
    FillRows(page.get(), 300, 2);
    FillRows(page.get(), 317, 2);
    int nSpacing = 0;
    EXPECT_EQ(MeasureStaffSpacingAndSkew(page.get(), true, nSpacing), 0.0);
    // The histogram is not used on this path.
    EXPECT_EQ(nSpacing, 17);

    // Staves only in the left eighth of the middle half: fewer than five
    // strips hold them.
    Page narrow = WhitePage(800, 1000);
    for (int l = 0; l < 5; ++l)
        for (int x = 200; x < 250; ++x)
            for (int t = 0; t < 2; ++t)
                Black(narrow.get(), x, 300 + 10 * l + t);
    EXPECT_EQ(MeasureStaffSpacingAndSkew(narrow.get(), false, nSpacing), 0.0);
    EXPECT_EQ(nSpacing, 10);
}

TEST(StaffSpacing, RunsTallerThanAFifthOfAnInchGiveNoLineCentre)
{
    // At 100 dpi runs of up to 21 rows are lines; a line 40 rows below the
    // block gives the second centre only when the block counts.
    struct Case
    {
        int nBlockRows;
        int nExpected;
    };
    for (const Case& c : {Case{21, 51}, Case{22, 0}, Case{40, 0}}) {
        Page page = WhitePage(800, 1000);
        FillRows(page.get(), 300, c.nBlockRows);
        FillRows(page.get(), 300 + c.nBlockRows + 40, 1);
        int nSpacing = 0;
        MeasureStaffSpacingAndSkew(page.get(), false, nSpacing);
        EXPECT_EQ(nSpacing, c.nExpected) << c.nBlockRows;
    }
}

} // namespace
} // namespace bv
