// The page-image record: types, header blocks, resolution, rectangles,
// inversion, the automatic threshold, normalisation, reduction and packed
// bitmaps.
#include "ImageTestSupport.h"

#include "ImageEditor/DibImage.h"

#include <gtest/gtest.h>

#include <random>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using namespace bv;
using namespace imagetest;

namespace {

// The header block is the 40-byte header plus four bytes for each palette entry: 48 for 2 entries,
// 104 for 16, 1064 for 256 and 40 for none. Strides are rounded up to four bytes: three RGB24
// pixels take 9 bytes and get 12, nine 4-bit pixels take 5 and get 8.
TEST(DibImage, TypesGiveTheirHeaderBlocksPalettesAndStrides)
{
    struct Row
    {
        int type;
        int bits;
        size_t headerBlock;
        int width;
        int stride;
    };
    const Row rows[] = {
        {DIB_BILEVEL, 1, 48, 1, 4},       {DIB_GRAY8, 8, 1064, 5, 8},   {DIB_RGB24, 24, 40, 3, 12},
        {DIB_PALETTE8, 8, 1064, 4, 4},    {DIB_4BIT, 4, 104, 9, 8},     {DIB_RGB32, 32, 40, 2, 8},
        {DIB_16BIT, 16, 1064, 3, 8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        DibPtr p(NewDibImage());
        // The height comes before the width in this call, so each image has three rows.
        ASSERT_EQ(AllocDibHeader(p.get(), 3, r.width, r.type), 0);
        EXPECT_EQ(p->header->biBitCount, r.bits);
        EXPECT_EQ(size_t(p->bits - reinterpret_cast<unsigned char*>(p->header)), r.headerBlock);
        EXPECT_EQ(p->stride, r.stride);
        // Rows are stored bottom up, so the top row of three is the last one, two strides after
        // the first byte.
        EXPECT_EQ(p->topRow, p->bits + 2 * r.stride);
        EXPECT_EQ(p->header->biSizeImage, DWORD(3 * r.stride));
        // A new header starts at 200 dots per inch, since 200 / 0.0254 rounds to 7874.
        EXPECT_EQ(p->header->biXPelsPerMeter, 7874);
        EXPECT_EQ(GetImageXDpi(p.get()), 200);
    }
    DibPtr p(NewDibImage());
    // An unknown type gives -4; a null record, an empty size or one too large gives -1. The last
    // case would need 70000 x 4 x 70000 bytes, about 19.6 billion, more than the 32-bit
    // biSizeImage can hold.
    EXPECT_EQ(AllocDibHeader(p.get(), 3, 3, 5), -4);
    EXPECT_EQ(AllocDibHeader(p.get(), 3, 3, 8), -4);
    EXPECT_EQ(AllocDibHeader(nullptr, 3, 3, DIB_BILEVEL), -1);
    EXPECT_EQ(AllocDibHeader(p.get(), 0, 3, DIB_BILEVEL), -1);
    EXPECT_EQ(AllocDibHeader(p.get(), 70000, 70000, DIB_RGB32), -1) << "too large to allocate";
}

TEST(DibImage, PalettesAndTheTypeReadBackFromTheHeader)
{
    DibPtr bilevel = NewImage(DIB_BILEVEL, 8, 2);
    // Entry 0 is white and entry 1 black, so a set bit is a black pixel throughout these tests.
    const RGBQUAD* pal = GetDibPalette(bilevel.get());
    EXPECT_EQ(pal[0].rgbRed, 255);
    EXPECT_EQ(pal[1].rgbRed, 0);
    DibPtr four = NewImage(DIB_4BIT, 8, 2);
    // Sixteen greys spread evenly over 0 to 255 are 17 apart, so entry 3 is 51.
    EXPECT_EQ(GetDibPalette(four.get())[3].rgbGreen, 51);
    DibPtr pal8 = NewImage(DIB_PALETTE8, 8, 2);
    EXPECT_EQ(GetDibImageType(pal8.get()), DIB_GRAY8) << "the identity palette reads as gray";
    // The type is worked out from the bit count and the palette. One entry that differs from its
    // own index is enough to make the image a palette image again.
    GetDibPalette(pal8.get())[7].rgbRed = 0;
    EXPECT_EQ(GetDibImageType(pal8.get()), DIB_PALETTE8);
    EXPECT_EQ(GetDibImageType(nullptr), -4);
}

// One pair of conversions: pixels per metre = round(dpi / 0.0254) and
// dpi = round(pixels per metre x 0.0254).
TEST(DibImage, ResolutionRoundsThroughInchesOf0Point0254Metres)
{
    // The odd values show the rounding: 11700 x 0.0254 is 297.18 and gives 297, while 39 x 0.0254
    // is 0.99 and gives 1 instead of 0.
    const struct
    {
        int nPelsPerMeter;
        int nDpi;
    } kCases[] = {{11811, 300}, {7874, 200}, {11700, 297}, {3937, 100}, {13780, 350}, {0, 0}, {39, 1}};
    DibPtr p = NewImage(DIB_BILEVEL, 8, 2);
    for (const auto& c : kCases) {
        SetImageXPelsPerMeter(p.get(), c.nPelsPerMeter);
        SetImageYPelsPerMeter(p.get(), c.nPelsPerMeter);
        EXPECT_EQ(GetImageXDpi(p.get()), c.nDpi) << c.nPelsPerMeter;
        EXPECT_EQ(GetImageYDpi(p.get()), c.nDpi) << c.nPelsPerMeter;
        EXPECT_EQ(PelsPerMeterToDpi(c.nPelsPerMeter), c.nDpi) << c.nPelsPerMeter;
    }
    // Going from dots per inch to pixels per metre and back must return the same number: 72 is
    // stored as 2835, which is 72.009 and reads as 72.
    for (const int nDpi : {300, 200, 100, 350, 600, 72, 1200}) {
        SetImageXDpi(p.get(), nDpi);
        SetImageYDpi(p.get(), nDpi);
        EXPECT_EQ(p->header->biXPelsPerMeter, DpiToPelsPerMeter(nDpi)) << nDpi;
        EXPECT_EQ(GetImageXDpi(p.get()), nDpi) << nDpi;
        EXPECT_EQ(GetImageYDpi(p.get()), nDpi) << nDpi;
    }
    EXPECT_EQ(DpiToPelsPerMeter(300), 11811);
    EXPECT_EQ(DpiToPelsPerMeter(200), 7874);
    // 299.99 / 0.0254 is about 11810.6; cutting the fraction would give 11810.
    EXPECT_EQ(DpiToPelsPerMeter(299.99), 11811) << "rounded, not cut";
    EXPECT_EQ(DpiToPelsPerMeter(1e12), INT_MAX) << "a damaged value stays in range";

    // A clone keeps the stored value as it is.
    SetImageXPelsPerMeter(p.get(), 11700);
    // 11700 reads as 297 dots per inch, and 297 converts back to 11693. A clone that went through
    // dots per inch would therefore change the value.
    DibPtr copy(NewDibImage());
    ASSERT_EQ(CloneDibImage(copy.get(), p.get()), 0);
    EXPECT_EQ(copy->header->biXPelsPerMeter, 11700);
}

TEST(DibImage, CopyRectClipsAtTheRightAndBottomAndGivesTheStandardPalette)
{
    DibPtr p = NewImage(DIB_BILEVEL, 20, 10);
    // The two marks sit at the corners of the part that will be cut out. Moved by (5, 3) they must
    // appear at (0, 0) and (14, 6).
    SetBitAt(p.get(), 19, 9);
    SetBitAt(p.get(), 5, 3);
    GetDibPalette(p.get())[0] = RGBQUAD{1, 2, 3, 0};
    p->x = 2;
    // From (5, 3) only 15 columns and 7 rows are left in the 20 x 10 image, so the size of 100 x
    // 100 is cut down to that.
    DibPtr cut(CopyImageRect(p.get(), 5, 3, 100, 100));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(GetImageWidth(cut.get()), 15);
    EXPECT_EQ(GetImageHeight(cut.get()), 7);
    EXPECT_TRUE(Bit(cut.get(), 0, 0));
    EXPECT_TRUE(Bit(cut.get(), 14, 6));
    EXPECT_EQ(CountSet(cut.get()), 2);
    // The changed entry 0 of the source is not carried over; the cut gets the usual white.
    EXPECT_EQ(GetDibPalette(cut.get())[0].rgbRed, 255);
    // The position moves with the left edge: 2 - 5 = -3.
    EXPECT_DOUBLE_EQ(cut->x, -3.0);
    // Clipping works at the right and bottom only; a negative start gives no image at all.
    EXPECT_EQ(CopyImageRect(p.get(), -1, 0, 4, 4), nullptr);
    DibPtr gray = NewImage(DIB_GRAY8, 6, 6);
    Gray(gray.get(), 4, 5) = 99;
    DibPtr grayCut(CopyImageRect(gray.get(), 4, 5, 2, 1));
    ASSERT_NE(grayCut, nullptr);
    EXPECT_EQ(Gray(grayCut.get(), 0, 0), 99);
    // A 4-bit image is refused with a null result.
    DibPtr four = NewImage(DIB_4BIT, 6, 6);
    EXPECT_EQ(CopyImageRect(four.get(), 0, 0, 2, 2), nullptr);
}

TEST(DibImage, FillIsClippedToTheImage)
{
    DibPtr p = NewImage(DIB_BILEVEL, 10, 10);
    // The rectangle starts left of the image and runs past its right and bottom edges. What
    // remains is columns 0 to 9 of rows 8 and 9, that is 20 pixels.
    EXPECT_EQ(FillImageRect(p.get(), -5, 8, 100, 100, 1), 0);
    EXPECT_EQ(CountSet(p.get()), 20);
    // The padding of the rows and the memory around stay untouched.
    EXPECT_EQ(GetImageRow(p.get(), 9)[2], 0);
    // Filling works on bilevel images only; a gray one returns -1.
    DibPtr gray = NewImage(DIB_GRAY8, 4, 4);
    EXPECT_EQ(FillImageRect(gray.get(), 0, 0, 1, 1, 1), -1);
}

TEST(DibImage, InversionOfEachType)
{
    DibPtr p = NewImage(DIB_BILEVEL, 3, 2);
    // Bilevel rows are turned byte by byte, so the five unused bits after the three pixels become
    // 1 as well. Code that reads whole bytes afterwards has to allow for that.
    ASSERT_EQ(InvertDibImage(p.get()), 0);
    EXPECT_EQ(p->bits[0], 0xFF) << "padding included";
    DibPtr gray = NewImage(DIB_GRAY8, 3, 1);
    Gray(gray.get(), 1, 0) = 10;
    ASSERT_EQ(InvertDibImage(gray.get()), 0);
    EXPECT_EQ(Gray(gray.get(), 1, 0), 245);
    EXPECT_EQ(gray->bits[3], 0) << "the padding of a gray row is not touched";
    // Rows longer than a word: every pixel turns, the padding stays.
    DibPtr wide = NewImage(DIB_GRAY8, 21, 3);
    // The largest value is 12 x 20 + 2 = 242, so nothing wraps around and each row holds 21
    // different levels.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 21; ++x)
            Gray(wide.get(), x, y) = static_cast<unsigned char>(12 * x + y);
    ASSERT_EQ(InvertDibImage(wide.get()), 0);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 21; ++x)
            ASSERT_EQ(Gray(wide.get(), x, y), 255 - (12 * x + y) % 256) << x << "," << y;
        // Byte 21 is the first padding byte of a row whose stride is 24.
        EXPECT_EQ(GetImageRow(wide.get(), y)[21], 0) << "row " << y;
    }
    DibPtr rgb = NewImage(DIB_RGB24, 3, 1);
    // An unsupported type returns -4 and must leave the pixels as they were; a null image returns
    // -1.
    EXPECT_EQ(InvertDibImage(rgb.get()), -4);
    EXPECT_EQ(rgb->bits[0], 0);
    EXPECT_EQ(InvertImageAt(nullptr), -1);
}

TEST(DibImage, BlackRatioCountsWholeBytesOnly)
{
    DibPtr p = NewImage(DIB_BILEVEL, 12, 2);
    SetBitAt(p.get(), 0, 0);
    SetBitAt(p.get(), 10, 0); // in the partial byte: not counted
    // Each row of 12 pixels has one whole byte, so 2 x 8 = 16 pixels are looked at and one of them
    // is set.
    EXPECT_DOUBLE_EQ(GetBlackRatio(p.get()), 1.0 / 16);
    // A row of three pixels has no whole byte to count, so this width needs its own handling; with
    // every bit of its byte set the ratio is 1.
    DibPtr narrow = NewImage(DIB_BILEVEL, 3, 1);
    narrow->bits[0] = 0xFF;
    EXPECT_DOUBLE_EQ(GetBlackRatio(narrow.get()), 1.0);
    // Rows of a whole word and more: 12 whole bytes, bits in the word, in
    // the bytes after it and in the partial thirteenth byte.
    DibPtr wide = NewImage(DIB_BILEVEL, 100, 3);
    for (int x : {0, 7, 8, 63, 64, 95})
        SetBitAt(wide.get(), x, 1);
    SetBitAt(wide.get(), 97, 1); // partial byte
    SetBitAt(wide.get(), 40, 2);
    // Six bits in row 1 and one in row 2 count; pixel 97 lies in the last partial byte and does
    // not. The divisor is 12 whole bytes, 96 pixels, in each of three rows.
    EXPECT_DOUBLE_EQ(GetBlackRatio(wide.get()), 7.0 / (96 * 3));
}

TEST(DibImage, AutomaticThresholdIsOtsuPlus20)
{
    DibPtr flat = NewImage(DIB_GRAY8, 10, 10);
    // One single level cannot be split into two classes, so the cut stays at 0 and only the added
    // 20 remains, whatever the level is.
    std::memset(flat->bits, 77, size_t(flat->stride) * 10);
    EXPECT_EQ(ComputeGrayThreshold(flat.get()), 20);
    DibPtr two = NewImage(DIB_GRAY8, 10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            Gray(two.get(), x, y) = x < 3 ? 40 : 200;
    // Every cut between the two levels separates them equally well. Taking the first keeps the
    // result near the dark level: 40 + 20 = 60.
    EXPECT_EQ(ComputeGrayThreshold(two.get()), 60) << "the first best cut is just above the dark level";
    DibPtr light = NewImage(DIB_GRAY8, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            Gray(light.get(), x, y) = x < 2 ? 250 : 255;
    // 250 + 20 would be 270, past the byte range, hence the cap.
    EXPECT_EQ(ComputeGrayThreshold(light.get()), 254) << "never above 254";
}

// The threshold sets a bit for every pixel darker than it, sixteen at a
// time or one by one at a row's end, and nothing past the width; thresholds
// outside the byte range set all or nothing.
TEST(DibImage, ThresholdSetsEveryDarkerPixelAtAnyWidth)
{
    // A fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::mt19937 random(3);
    // The widths lie below, at and just above one group of sixteen, and at larger sizes that leave
    // a rest of 8 and of 5 pixels.
    for (int w : {1, 15, 16, 17, 40, 101}) {
        DibPtr gray = NewImage(DIB_GRAY8, w, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x)
                Gray(gray.get(), x, y) = static_cast<unsigned char>(random());
        // Both extremes are forced into the image. The comparison is strict: threshold 0 leaves
        // even level 0 clear, 1 sets only level 0, 255 still leaves level 255 clear and 256 sets
        // everything.
        Gray(gray.get(), 0, 0) = 0;
        Gray(gray.get(), w - 1, 2) = 255;
        for (int t : {-5, 0, 1, 128, 255, 256}) {
            SCOPED_TRACE(testing::Message() << w << " " << t);
            DibPtr bilevel(NewDibImage());
            ASSERT_EQ(ThresholdGrayImage(bilevel.get(), gray.get(), t), 0);
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(Bit(bilevel.get(), x, y), Gray(gray.get(), x, y) < t) << x << "," << y;
                // Checks all bits up to the stride, since code that works on whole bytes or words
                // would pick up stray ones.
                for (int x = w; x < 8 * bilevel->stride; ++x)
                    ASSERT_FALSE(Bit(bilevel.get(), x, y)) << "padding " << x;
            }
        }
    }
}

// A gray stave page: five-line staves 16 pixels apart, heads and stems, a
// block of text-like strokes; ink 25 and paper 240 under the light given
// (a factor per pixel), then sensor noise of up to 4 levels either way.
DibPtr StavePage(const std::function<double(int, int)>& light, bool* pInk = nullptr, int w = 640, int h = 480)
{
    DibPtr page = NewImage(DIB_GRAY8, w, h);
    // One number is drawn for each pixel in a fixed order, so pages of the same size get the same
    // noise under any light.
    std::mt19937 random(11);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool ink = false;
            for (int top : {60, 220, 380}) {
                const int dy = y - top;
                // dy % 16 < 2 draws lines two pixels thick at 0, 16, 32, 48 and 64 below the top.
                // The limit of 66 ends the stave right after the fifth.
                ink = ink || (dy >= 0 && dy < 66 && dy % 16 < 2 && x >= 30 && x < w - 30);
                for (int k = 0; k < 12; ++k) {
                    // Twelve heads stand 48 pixels apart and go down in steps of 8, half a line
                    // distance, so they lie on lines and between them.
                    const int cx = 60 + 48 * k, cy = top + 8 * (k % 7);
                    const double ex = (x - cx) / 8.0, ey = (y - cy) / 5.5;
                    // A head is an ellipse 8 pixels wide and 5.5 high to each side of its centre;
                    // its stem is two pixels wide and 48 high, and starts at the height of the
                    // centre.
                    ink = ink || ex * ex + ey * ey <= 1.0 || (x >= cx + 6 && x < cx + 8 && y > cy - 48 && y <= cy);
                }
            }
            // Strokes of three pixels repeat every twelve, over rows 20 to 33.
            ink = ink || (y >= 20 && y < 34 && x >= 200 && x < 440 && (x / 3) % 4 == 0);
            // Records the drawn shape before light and noise are applied, one entry per pixel
            // without row padding. The caller's array must hold w x h entries.
            if (pInk)
                pInk[size_t(y) * w + x] = ink;
            // On full light paper is about 240 and ink about 25; at a quarter of the light paper
            // drops to about 60 and ink to about 6.
            const double v = (ink ? 25.0 : 240.0) * light(x, y) + int(random() % 9) - 4;
            Gray(page.get(), x, y) = static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
        }
    return page;
}

// Pixels of a bilevel page that differ from the drawn ink.
int InkMismatches(const DibImage* bilevel, const std::vector<char>& ink)
{
    // Both kinds of error count, ink that was lost and paper that turned black.
    int n = 0;
    for (int y = 0; y < GetImageHeight(bilevel); ++y)
        for (int x = 0; x < GetImageWidth(bilevel); ++x)
            n += Bit(bilevel, x, y) != bool(ink[size_t(y) * GetImageWidth(bilevel) + x]);
    return n;
}

// Whole rows are compared, padding included, so a stray bit behind the last pixel also counts as a
// difference.
bool SameBits(const DibImage* a, const DibImage* b)
{
    for (int y = 0; y < GetImageHeight(a); ++y)
        if (std::memcmp(GetImageRow(a, y), GetImageRow(b, y), size_t(a->stride)) != 0)
            return false;
    return GetImageHeight(a) == GetImageHeight(b) && a->stride == b->stride;
}

// Evenly lit pages, whatever their paper and ink, are cut as one level cuts
// them: at the automatic level or at a level given (bit for bit).
TEST(DibImage, AnEvenlyLitPageIsCutAtOneLevelAsBefore)
{
    struct Case
    {
        const char* what;
        double light;
    };
    for (const Case c : {Case{"white paper", 1.0}, Case{"grey paper", 0.8}, Case{"dim", 0.55}}) {
        SCOPED_TRACE(c.what);
        const DibPtr page = StavePage([&](int, int) { return c.light; });
        // Without uneven light the level for the page must be the plain automatic threshold.
        EXPECT_EQ(ComputeGrayPageLevel(page.get()), ComputeGrayThreshold(page.get()));
        for (int level : {kAutomaticGrayLevel, 0, 90, 200, 255, 300}) {
            SCOPED_TRACE(level);
            DibPtr local(NewDibImage()), global(NewDibImage());
            ASSERT_EQ(ThresholdGrayPage(local.get(), page.get(), level), 0);
            // kAutomaticGrayLevel is negative. ThresholdGrayImage takes a negative number as a
            // real threshold that sets nothing, so the automatic level has to be computed for it
            // first.
            ASSERT_EQ(ThresholdGrayImage(global.get(), page.get(), level < 0 ? ComputeGrayThreshold(page.get()) : level), 0);
            EXPECT_TRUE(SameBits(local.get(), global.get()));
        }
    }
}

// Light falling to a quarter across the page, towards a corner, or in a
// band (a binding's shadow): the local cut finds the drawn ink as on an
// evenly lit page, where one level for the page loses the dim side.
TEST(DibImage, APageUnevenlyLitIsCutByItsOwnLight)
{
    // Must agree with the default size of StavePage, which fills the ink array by its own width
    // and height.
    const int w = 640, h = 480;
    struct Case
    {
        const char* what;
        std::function<double(int, int)> light;
    };
    const Case cases[] = {
        {"falling to a quarter left to right", [](int x, int) { return 1.0 - 0.75 * x / (w - 1); }},
        {"falling to a quarter towards a corner",
         [](int x, int y) { return 1.0 - 0.75 * std::hypot(x, y) / std::hypot(w - 1, h - 1); }},
        {"a shadow along the right edge", [](int x, int) { return x < 480 ? 1.0 : 1.0 - 0.65 * (x - 480) / 159.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A vector of bool packs its entries into bits and has no bool array to write to, so chars
        // take its place.
        std::vector<char> ink(size_t(w) * h);
        const DibPtr page = StavePage(c.light, reinterpret_cast<bool*>(ink.data()));
        DibPtr local(NewDibImage()), global(NewDibImage());
        ASSERT_EQ(ThresholdGrayPage(local.get(), page.get(), kAutomaticGrayLevel), 0);
        ASSERT_EQ(ThresholdGrayImage(global.get(), page.get(), ComputeGrayThreshold(page.get())), 0);
        EXPECT_EQ(InkMismatches(local.get(), ink), 0);
        // More than 15360 of the 307200 pixels must come out wrong with a single level. Otherwise
        // the light would be too even to show that the local cut is needed.
        EXPECT_GT(InkMismatches(global.get(), ink), w * h / 20) << "one level for the page should fail here";
        EXPECT_EQ(local->header->biXPelsPerMeter, page->header->biXPelsPerMeter);
    }
}

// The level given is the cut on fully lit paper: where the light is full the
// pixels below it are black, and a higher level never blackens fewer pixels.
TEST(DibImage, TheLevelGivenIsTheCutWhereThePaperIsFullyLit)
{
    const int w = 640;
    // Full light up to column 159, then falling evenly to a quarter at column 639.
    const DibPtr page = StavePage([](int x, int) { return x < 160 ? 1.0 : 1.0 - 0.75 * (x - 160) / (w - 161); });
    int previous = -1;
    // The levels must rise, because each count is compared with the one before it.
    for (int level : {60, 120, 180, 235}) {
        SCOPED_TRACE(level);
        DibPtr local(NewDibImage());
        ASSERT_EQ(ThresholdGrayPage(local.get(), page.get(), level), 0);
        // Only the first 100 columns are compared, well away from column 160 where the light
        // starts to fall. There the local cut must equal the plain one.
        for (int y = 0; y < GetImageHeight(page.get()); y += 7)
            for (int x = 0; x < 100; ++x)
                ASSERT_EQ(Bit(local.get(), x, y), Gray(page.get(), x, y) < level) << x << "," << y;
        const int n = CountSet(local.get());
        EXPECT_GE(n, previous);
        previous = n;
    }
    DibPtr rgb = NewImage(DIB_RGB24, 4, 4);
    DibPtr out(NewDibImage());
    // Errors are told apart: -4 for an image that is not gray, -1 for a null target. The page
    // level has no error code and gives 20 instead, the same as for a page with nothing to split.
    EXPECT_EQ(ThresholdGrayPage(out.get(), rgb.get(), 100), -4);
    EXPECT_EQ(ThresholdGrayPage(nullptr, page.get(), 100), -1);
    EXPECT_EQ(ComputeGrayPageLevel(rgb.get()), 20);
}

// Wherever the light peaks or dips (between block centres too), at any
// width, the uneven cut is the pixel rule: black where level × 4096 <
// cut × light, the light as measured. Ink of every level over rippling
// light puts pixels next to the cut everywhere.
TEST(DibImage, AnUnevenlyLitPageIsCutPixelByPixelByItsLight)
{
    struct Case
    {
        const char* what;
        int w, h;
        double (*light)(int, int);
    };
    // The light swings between 0.6 and 1.0 in slanting waves, so its peaks and dips fall at many
    // different places in the rows and columns.
    const auto ripples = [](int x, int y) { return 0.6 + 0.2 * (1.0 + std::sin(x / 23.0 + y / 41.0)); };
    // Falls from 1.0 at the left edge to about 0.3 at the right.
    const auto falling = [](int x, int) { return 1.0 - 0.7 * x / 640.0; };
    const Case cases[] = {
        {"ripples, 641 wide", 641, 180, ripples}, {"ripples, 200 wide", 200, 130, ripples},
        {"ripples, 65 wide", 65, 90, ripples},    {"ripples, 64 wide", 64, 90, ripples},
        {"ripples, 17 wide", 17, 200, ripples},    {"falling, 640 wide", 640, 150, falling},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DibPtr page = NewImage(DIB_GRAY8, c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                // Every third diagonal carries ink of varying level from 0 to 239, the rest is
                // paper at 240. The paper around lets the light be measured, and the ink supplies
                // values close to any cut.
                const int level = (x + y) % 3 == 0 ? (7 * x + 13 * y) % 240 : 240;
                Gray(page.get(), x, y) = static_cast<unsigned char>(std::lround(level * c.light(x, y)));
            }
        const std::vector<int> light = MeasureGrayPageLight(page.get());
        // An empty result would mean an evenly lit page, and the index into light below would then
        // run out of range.
        ASSERT_EQ(light.size(), size_t(c.w) * c.h) << "the page should be taken as unevenly lit";
        for (int level : {kAutomaticGrayLevel, 0, 1, 128, 254, 255}) {
            SCOPED_TRACE(level);
            // The rule below needs the actual number, so the automatic level is looked up the way
            // the cut is expected to find it.
            const int cut = level < 0 ? ComputeGrayPageLevel(page.get()) : level;
            DibPtr local(NewDibImage());
            ASSERT_EQ(ThresholdGrayPage(local.get(), page.get(), level), 0);
            int wrong = 0;
            // Light 4096 stands for full light. With a cut of 128 and light 2048, a pixel is black
            // below 64, since 64 x 4096 equals 128 x 2048 and the comparison is strict. Products
            // of whole numbers avoid any rounding from a division.
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    wrong += Bit(local.get(), x, y) != (Gray(page.get(), x, y) * 4096 < cut * light[size_t(y) * c.w + x]);
            EXPECT_EQ(wrong, 0);
        }
    }
    // An evenly lit page has no light table; the empty vector is how the caller learns that one
    // level is enough.
    DibPtr even = NewImage(DIB_GRAY8, 40, 40);
    std::memset(even->bits, 200, size_t(even->stride) * 40);
    EXPECT_TRUE(MeasureGrayPageLight(even.get()).empty());
}

TEST(DibImage, ThresholdAndConversionsMakeBilevelPagesOfTheSameSize)
{
    DibPtr rgb = NewImage(DIB_RGB24, 10, 4);
    rgb->header->biXPelsPerMeter = 11811;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x)
            std::memset(GetImageRow(rgb.get(), y) + 3 * x, x < 8 ? 40 : 200, 3);
    // The conversion takes the address of the pointer and may put another record in its place, so
    // the smart pointer gives up the image first and a new one takes over the result.
    DibImage* pImage = rgb.release();
    ASSERT_EQ(ConvertImageType(&pImage, 100), 0);
    DibPtr owned(pImage);
    EXPECT_EQ(GetImageBitCount(pImage), 1);
    EXPECT_EQ(GetImageWidth(pImage), 10);
    EXPECT_EQ(pImage->header->biXPelsPerMeter, 11811);
    // 80 % dark: normalised so that the majority is set.
    EXPECT_TRUE(Bit(pImage, 0, 0));
    EXPECT_FALSE(Bit(pImage, 9, 0));
    // Ten pixels use two bits of the second byte; the mask 0x3F covers the other six.
    EXPECT_EQ(GetImageRow(pImage, 0)[1] & 0x3F, 0) << "the partial byte's unused bits are clear";

    DibPtr gray = NewImage(DIB_GRAY8, 9, 1);
    // The first eight pixels stay 0 and lie below 100; the ninth, at 200, does not. It falls into
    // the second byte, which must be clear.
    Gray(gray.get(), 8, 0) = 200;
    DibPtr bilevel(NewDibImage());
    ASSERT_EQ(ThresholdGrayImage(bilevel.get(), gray.get(), 100), 0);
    EXPECT_EQ(GetImageRow(bilevel.get(), 0)[0], 0xFF);
    EXPECT_EQ(GetImageRow(bilevel.get(), 0)[1], 0x00);

    DibPtr four = NewImage(DIB_4BIT, 4, 4);
    // The call is expected to refuse the type, so the smart pointer keeps the image.
    DibImage* pFour = four.get();
    EXPECT_EQ(ConvertImageType(&pFour, 128), -1);
    DibPtr sixteen = NewImage(DIB_16BIT, 2, 1);
    // A 16-bit pixel is stored with its low byte first, so 9 is the part that is kept and 200 is
    // dropped. The image is converted in place.
    GetImageRow(sixteen.get(), 0)[0] = 9;
    GetImageRow(sixteen.get(), 0)[1] = 200;
    ASSERT_EQ(ConvertImageToGray(sixteen.get()), 0);
    EXPECT_EQ(Gray(sixteen.get(), 0, 0), 9) << "the low-order byte";
}

TEST(DibImage, NormalisationLeavesExactlyHalfUninverted)
{
    DibPtr half = NewImage(DIB_BILEVEL, 16, 2);
    // Eight of sixteen pixels are set in each row, exactly half. Inversion happens only when fewer
    // than half are set.
    GetImageRow(half.get(), 0)[0] = 0xFF;
    GetImageRow(half.get(), 1)[0] = 0xFF;
    DibImage* p = half.get();
    // Without a model the standard colours are written back, so blue returns to 255, but the
    // reserved byte 7 is not touched.
    GetDibPalette(p)[0] = RGBQUAD{0, 0, 0, 7};
    ASSERT_EQ(NormalizeBilevelImage(&p, nullptr), 0);
    EXPECT_EQ(CountSet(p), 16);
    EXPECT_EQ(GetDibPalette(p)[0].rgbBlue, 255);
    EXPECT_EQ(GetDibPalette(p)[0].rgbReserved, 7);

    DibPtr sparse = NewImage(DIB_BILEVEL, 16, 2);
    // One pixel of 32 is set, so the image is inverted and 31 are set afterwards.
    SetBitAt(sparse.get(), 3, 1);
    p = sparse.get();
    ASSERT_EQ(NormalizeBilevelImage(&p, nullptr), 0);
    EXPECT_EQ(CountSet(p), 31);

    DibPtr model = NewImage(DIB_BILEVEL, 4, 4);
    GetDibPalette(model.get())[1] = RGBQUAD{9, 9, 9, 0};
    DibImage* pModel = model.get();
    // The image already has its majority set and is not turned again. The model is of another
    // size, which does not matter, as only its palette is used.
    p = sparse.get();
    ASSERT_EQ(NormalizeBilevelImage(&p, &pModel), 0);
    EXPECT_EQ(GetDibPalette(p)[1].rgbBlue, 9);
    EXPECT_EQ(CountSet(p), 31) << "a model only gives its palette";
}

TEST(DibImage, ReductionCountsBlocksByTheHalfTableAndInGeneral)
{
    DibPtr p = NewImage(DIB_BILEVEL, 20, 4);
    // Block (0,0) fully set; block (1,0) one pixel; block (9,1) three pixels.
    SetBitAt(p.get(), 0, 0);
    SetBitAt(p.get(), 1, 0);
    SetBitAt(p.get(), 0, 1);
    SetBitAt(p.get(), 1, 1);
    SetBitAt(p.get(), 2, 0);
    SetBitAt(p.get(), 18, 2);
    SetBitAt(p.get(), 19, 2);
    SetBitAt(p.get(), 19, 3);
    DibPtr half(NewDibImage());
    // Halving both sides makes blocks of 2 x 2. With n pixels set the gray is 255 x (4 - n) / 4,
    // cut to a whole number: 255, 191, 63 and 0 for n = 0, 1, 3 and 4.
    ASSERT_EQ(ReduceBilevelToGray(half.get(), p.get(), 10, 2), 0);
    EXPECT_EQ(Gray(half.get(), 0, 0), 0);
    EXPECT_EQ(Gray(half.get(), 1, 0), 191);
    EXPECT_EQ(Gray(half.get(), 2, 0), 255);
    EXPECT_EQ(Gray(half.get(), 9, 1), 63) << "the pixels after the whole table groups";

    DibPtr general(NewDibImage());
    // For other ratios the share of set pixels is cut first and then subtracted. The first block
    // has 5 of 24 pixels set, 255 x 5 / 24 gives 53 and the gray is 202. The third has 3 of 28 and
    // gives 228.
    ASSERT_EQ(ReduceBilevelToGray(general.get(), p.get(), 3, 1), 0);
    // Columns 0-5, 6-12, 13-19 over all four rows.
    EXPECT_EQ(Gray(general.get(), 0, 0), 255 - 255 * 5 / 24);
    EXPECT_EQ(Gray(general.get(), 1, 0), 255);
    EXPECT_EQ(Gray(general.get(), 2, 0), 255 - 255 * 3 / 28);

    // The preview is bilevel again: the full block, gray 0, becomes a set bit and the block with
    // one pixel, gray 191, stays clear.
    DibPtr preview(ReduceBilevelImage(p.get(), 10, 2, 20));
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(Bit(preview.get(), 0, 0));
    EXPECT_FALSE(Bit(preview.get(), 1, 0));
}

TEST(DibImage, BilevelRowsExpandBitForBitAtEveryWidth)
{
    // Widths around the groups of whole bytes the expansion takes at once.
    std::vector<unsigned char> bits(40);
    // A simple generator with a fixed start gives the same bits on each run. The bytes are taken
    // from bit 16 up, because the lowest bits of such a generator repeat quickly. Forty bytes
    // cover the widest row, 320 pixels.
    unsigned nSeed = 12345;
    for (unsigned char& b : bits) {
        nSeed = nSeed * 1103515245u + 12345u;
        b = static_cast<unsigned char>(nSeed >> 16);
    }
    for (const int nWidth : {1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 96, 263, 320}) {
        // A set bit becomes bSet and a clear one 255 - bSet, so the two values test both
        // polarities.
        for (const unsigned char bSet : {static_cast<unsigned char>(0), static_cast<unsigned char>(255)}) {
            // One byte past the row shows a write beyond it.
            std::vector<unsigned char> out(std::size_t(nWidth) + 1, 0x5A);
            ExpandBilevelRow(bits.data(), out.data(), nWidth, bSet);
            for (int x = 0; x < nWidth; ++x) {
                // The leftmost pixel is the highest bit of its byte: pixel 0 is 0x80 and pixel 7
                // is 0x01.
                const bool bBit = (bits[std::size_t(x >> 3)] & (0x80 >> (x & 7))) != 0;
                ASSERT_EQ(out[std::size_t(x)], bBit ? bSet : 255 - bSet)
                    << "width " << nWidth << ", set " << int(bSet) << ", pixel " << x;
            }
            // The guard value 0x5A is neither 0 nor 255, so a stray write of either result would
            // be seen.
            EXPECT_EQ(out[std::size_t(nWidth)], 0x5A) << "width " << nWidth;
        }
    }
}

TEST(DibImage, PackedBitmapsBecomeRecords)
{
    // Header, two palette entries (black, white), one row of 8 pixels.
    std::vector<unsigned char> packed(40 + 8 + 4, 0);
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = 8;
    header.biHeight = 1;
    header.biPlanes = 1;
    header.biBitCount = 1;
    header.biXPelsPerMeter = 11811;
    std::memcpy(packed.data(), &header, 40);
    // The palette follows the 40-byte header. Entry 0 stays zero and is black; entry 1, at byte
    // 44, becomes white, the reverse of the palette used by new images.
    packed[40 + 4] = packed[40 + 5] = packed[40 + 6] = 255;
    packed[48] = 0x0F;
    // The pixels start at byte 48, behind header and palette. This call gets no palette and copies
    // the bits as they are.
    DibPtr direct(CreateImageFromPackedDib(&header, packed.data() + 48));
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->bits[0], 0x0F);
    EXPECT_EQ(direct->header->biXPelsPerMeter, 11811);

    DibImage* pImage = nullptr;
    // Here the palette is taken into account. 0x0F has its right four pixels white; where a set
    // bit means black, the same picture is 0xF0.
    ASSERT_EQ(CreateImageFromDibOrBlank(0, 0, reinterpret_cast<BITMAPINFOHEADER*>(packed.data()), &pImage), 0);
    DibPtr owned(pImage);
    EXPECT_EQ(GetImageXDpi(pImage), 300) << "rounded dots per inch";
    // Black-then-white palette: inverted to 0xF0, then normalised (half set).
    EXPECT_EQ(pImage->bits[0], 0xF0);

    DibImage* pBlank = nullptr;
    // Without a bitmap a blank image is made; the height 5 comes before the width 7.
    ASSERT_EQ(CreateImageFromDibOrBlank(5, 7, nullptr, &pBlank), 0);
    DibPtr blank(pBlank);
    EXPECT_EQ(GetImageWidth(pBlank), 7);
    EXPECT_EQ(CreateImageFromDibOrBlank(5, 7, nullptr, nullptr), -1);
}

TEST(DibImage, FatalErrorsAndMessagesReachTheirHandlers)
{
    // Static, because the handlers are lambdas without captures and can reach no local variable of
    // the test.
    static std::string s_last;
    const ImageMessageHandler oldMessages = SetImageMessageHandler(
        [](const char* routine, int level, const char* text) { s_last = std::string(routine) + std::to_string(level) + text; });
    DibPtr rgb = NewImage(DIB_RGB24, 2, 2);
    InvertDibImage(rgb.get());
    // Routine, level and text are joined without separators, so the 1 in the middle shows that an
    // unsupported type is reported at level 1.
    EXPECT_EQ(s_last, "Invert1Image type not handled");
    s_last.clear();
    ReportImageMessage("Rotate", 3, "trace %d", 1);
    EXPECT_EQ(s_last, "") << "above the threshold";
    // The handler is shared by the whole program, so the old one goes back before other tests run.
    SetImageMessageHandler(oldMessages);

    const ImageErrorHandler oldErrors =
        SetImageErrorHandler([](const char* routine, const char* text) { s_last = std::string(routine) + ":" + text; });
    ReportImageError("AddImage", "Out of %s", "memory");
    EXPECT_EQ(s_last, "AddImage:Out of memory");
    SetImageErrorHandler(oldErrors);
    // The old handler must be in place again here: it prints the message and ends the process with
    // code 1. EXPECT_EXIT runs the call in a child process, so the test program itself goes on.
    EXPECT_EXIT(ReportImageError("PutInShell", "Out of memory"), ::testing::ExitedWithCode(1),
                "PutInShell: Out of memory\\.");
}

} // namespace
