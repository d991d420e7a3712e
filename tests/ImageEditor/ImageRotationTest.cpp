// Quarter and half turns, turns by any angle in both directions, and the
// in-place three-shear turn.
#include "ImageTestSupport.h"

#include "ImageEditor/ImageRotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace bv;
using namespace imagetest;

namespace {

TEST(ImageRotation, AQuarterTurnPutsTheRightmostColumnOnTop)
{
    DibPtr gray = NewImage(DIB_GRAY8, 100, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            Gray(gray.get(), x, y) = static_cast<unsigned char>((x * 7 + y * 3) & 0xFF);
    DibPtr turned(NewDibImage());
    ASSERT_EQ(RotateDibImage(turned.get(), gray.get(), 90, 1), 0);
    ASSERT_EQ(GetImageWidth(turned.get()), 50);
    ASSERT_EQ(GetImageHeight(turned.get()), 100);
    for (int c = 0; c < 50; ++c)
        EXPECT_EQ(Gray(turned.get(), c, 0), Gray(gray.get(), 99, c)) << c;
    EXPECT_EQ(Gray(turned.get(), 0, 99), Gray(gray.get(), 0, 0));

    DibPtr minus(NewDibImage());
    ASSERT_EQ(RotateDibImage(minus.get(), gray.get(), 270, 1), 0);
    EXPECT_EQ(Gray(minus.get(), 0, 0), Gray(gray.get(), 0, 49)) << "270 turns as -90";
    DibPtr again(NewDibImage());
    ASSERT_EQ(RotateDibImage(again.get(), gray.get(), 450, 1), 0);
    EXPECT_EQ(Gray(again.get(), 0, 0), Gray(gray.get(), 99, 0)) << "450 turns as 90";
}

TEST(ImageRotation, AHalfTurnOfAnOddWidthFillsEveryRow)
{
    DibPtr p = NewImage(DIB_BILEVEL, 13, 3);
    SetBitAt(p.get(), 0, 0);
    SetBitAt(p.get(), 12, 2);
    SetBitAt(p.get(), 5, 1);
    DibPtr turned(NewDibImage());
    ASSERT_EQ(RotateDibImage(turned.get(), p.get(), 180, 1), 0);
    EXPECT_TRUE(Bit(turned.get(), 12, 2));
    EXPECT_TRUE(Bit(turned.get(), 0, 0));
    EXPECT_TRUE(Bit(turned.get(), 7, 1));
    EXPECT_EQ(CountSet(turned.get()), 3);

    DibPtr wide = NewImage(DIB_BILEVEL, 16, 2);
    SetBitAt(wide.get(), 1, 0);
    DibPtr byBytes(NewDibImage());
    ASSERT_EQ(RotateDibImage(byBytes.get(), wide.get(), 180, 0), 0);
    EXPECT_TRUE(Bit(byBytes.get(), 14, 1));
    EXPECT_EQ(CountSet(byBytes.get()), 1);
}

TEST(ImageRotation, OtherTypesAreRefused)
{
    DibPtr rgb = NewImage(DIB_RGB24, 10, 10);
    DibPtr turned(NewDibImage());
    EXPECT_EQ(RotateDibImage(turned.get(), rgb.get(), 30, 1), -4);
    EXPECT_EQ(RotateDibImage(turned.get(), rgb.get(), 90, 1), -4);
    EXPECT_EQ(RotateImageInPlace(rgb.get(), 30), -1);
}

TEST(ImageRotation, TheFillFlagChoosesTheCornersOfABackwardTurn)
{
    DibPtr gray = NewImage(DIB_GRAY8, 40, 30);
    std::memset(gray->bits, 128, size_t(gray->stride) * 30);
    for (int fill : {1, 0}) {
        DibPtr turned(NewDibImage());
        ASSERT_EQ(RotateDibImage(turned.get(), gray.get(), 10, fill), 0);
        EXPECT_EQ(GetImageWidth(turned.get()), int(std::floor(30 * std::sin(10 / 57.29577951308232) +
                                                              40 * std::cos(10 / 57.29577951308232) + 0.5)));
        EXPECT_EQ(Gray(turned.get(), 0, 0), fill ? 255 : 0);
        EXPECT_EQ(Gray(turned.get(), GetImageWidth(turned.get()) / 2, GetImageHeight(turned.get()) / 2), 128);
    }
    // A positive angle turns the backward rotation clockwise: the top-left
    // corner of a tall dark bar moves right.
    DibPtr bar = NewImage(DIB_GRAY8, 41, 41);
    std::memset(bar->bits, 255, size_t(bar->stride) * 41);
    for (int y = 0; y < 41; ++y)
        Gray(bar.get(), 20, y) = 0;
    DibPtr turned(NewDibImage());
    ASSERT_EQ(RotateDibImage(turned.get(), bar.get(), 20, 1), 0);
    const int W = GetImageWidth(turned.get());
    int topDark = -1;
    for (int x = 0; x < W; ++x)
        if (Gray(turned.get(), x, GetImageHeight(turned.get()) / 2 - 15) == 0)
            topDark = x;
    EXPECT_GT(topDark, W / 2);
}

TEST(ImageRotation, TheForwardTurnOfABilevelPageTurnsCounterClockwise)
{
    DibPtr bar = NewImage(DIB_BILEVEL, 41, 41);
    for (int y = 0; y < 41; ++y)
        SetBitAt(bar.get(), 20, y);
    DibPtr turned(NewDibImage());
    ASSERT_EQ(RotateDibImage(turned.get(), bar.get(), 20, 1), 0);
    const int W = GetImageWidth(turned.get());
    int topSet = -1;
    for (int x = 0; x < W; ++x)
        if (Bit(turned.get(), x, GetImageHeight(turned.get()) / 2 - 15))
            topSet = x;
    ASSERT_GE(topSet, 0);
    EXPECT_LT(topSet, W / 2);
    EXPECT_FALSE(Bit(turned.get(), 0, 0)) << "clear corners with the fill flag";
    DibPtr noFill(NewDibImage());
    ASSERT_EQ(RotateDibImage(noFill.get(), bar.get(), 20, 0), 0);
    EXPECT_TRUE(Bit(noFill.get(), 0, 0)) << "set corners without it";
}

TEST(ImageRotation, InPlaceQuarterTurnsExchangeTheResolutions)
{
    for (double angle : {90.0, 270.0, -90.0, 450.0}) {
        DibPtr p = NewImage(DIB_BILEVEL, 20, 10);
        SetImageXDpi(p.get(), 300);
        SetImageYDpi(p.get(), 150);
        ASSERT_EQ(RotateImageInPlace(p.get(), angle), 0) << angle;
        EXPECT_EQ(GetImageWidth(p.get()), 10) << angle;
        EXPECT_EQ(GetImageXDpi(p.get()), 150) << angle;
        EXPECT_EQ(GetImageYDpi(p.get()), 300) << angle;
    }
    DibPtr p = NewImage(DIB_BILEVEL, 20, 10);
    SetImageXDpi(p.get(), 300);
    ASSERT_EQ(RotateImageInPlace(p.get(), 180), 0);
    EXPECT_EQ(GetImageXDpi(p.get()), 300);
}

TEST(ImageRotation, ShearTurnKeepsTheSizeAndZeroIsTheIdentity)
{
    DibPtr p = NewImage(DIB_BILEVEL, 64, 64);
    for (int i = 10; i < 54; ++i)
        SetBitAt(p.get(), 32, i);
    const std::vector<unsigned char> before(p->bits, p->bits + p->stride * 64);
    ASSERT_TRUE(ShearRotateDib(p->header, p->bits, 0));
    EXPECT_EQ(std::vector<unsigned char>(p->bits, p->bits + p->stride * 64), before);
    ASSERT_TRUE(ShearRotateDib(p->header, nullptr, 0));

    // Turning a vertical bar by 10 degrees: still about as long, now slanted,
    // and the vacated corners are set.
    ASSERT_TRUE(ShearRotateDib(p->header, nullptr, 10));
    EXPECT_EQ(GetImageWidth(p.get()), 64);
    int bar = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (Bit(p.get(), x, y) && x > 8 && x < 56 && y > 8 && y < 56)
                ++bar;
    EXPECT_GE(bar, 40);
    EXPECT_LE(bar, 50);
    EXPECT_TRUE(Bit(p.get(), 0, 0));
}

// The byte-wise shifts of 1-bit rows give what the pixel-wise shifts of a
// 4-bit copy of the same picture give.
TEST(ImageRotation, ShearTurnOfBilevelRowsMatchesThePixelWiseTurn)
{
    std::mt19937 random(99);
    for (double angle : {0.5, -3.0, 12.0, -40.0}) {
        SCOPED_TRACE(angle);
        const int w = 53;
        const int h = 37;
        DibPtr bilevel = NewImage(DIB_BILEVEL, w, h);
        DibPtr nibbles = NewImage(DIB_4BIT, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (random() % 3 == 0) {
                    SetBitAt(bilevel.get(), x, y);
                    GetImageRow(nibbles.get(), y)[x / 2] |= static_cast<unsigned char>(x % 2 ? 0x0F : 0xF0);
                }
        ASSERT_TRUE(ShearRotateDib(bilevel->header, bilevel->bits, angle));
        ASSERT_TRUE(ShearRotateDib(nibbles->header, nibbles->bits, angle));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int nibble = (GetImageRow(nibbles.get(), y)[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
                ASSERT_EQ(Bit(bilevel.get(), x, y), nibble == 0x0F) << x << "," << y;
            }
    }
}

// The pixels of an image by memory row (as the shear turn counts rows),
// each as a number.
std::vector<unsigned> PixelsOf(const DibImage* p)
{
    const int w = GetImageWidth(p), h = GetImageHeight(p), bits = GetImageBitCount(p);
    std::vector<unsigned> px(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = p->bits + size_t(y) * size_t(p->stride);
        for (int x = 0; x < w; ++x) {
            unsigned v = 0;
            if (bits < 8) {
                const int bit = x * bits;
                v = (row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
            } else {
                for (int k = 0; k < bits / 8; ++k)
                    v = v << 8 | row[size_t(x) * size_t(bits / 8) + size_t(k)];
            }
            px[size_t(y) * size_t(w) + size_t(x)] = v;
        }
    }
    return px;
}

// The three shears, pixel by pixel: rows by round((h / 2 - r) * -tan(a / 2)),
// columns by round((w / 2 - c) * sin(a)) (not for 32 bits), rows again;
// vacated pixels are set below 8 bits and cleared from 8 bits on.
std::vector<unsigned> PixelWiseShearTurn(const DibImage* p, double angle)
{
    const int w = GetImageWidth(p), h = GetImageHeight(p), bits = GetImageBitCount(p);
    const unsigned vacated = bits < 8 ? (1u << bits) - 1 : 0u;
    std::vector<unsigned> px = PixelsOf(p);
    const double theta = angle / 180.0 * 3.14159265359;
    const double t = std::tan(theta / 2), s = std::sin(theta);
    const auto shearRows = [&] {
        for (int y = 0; y < h; ++y) {
            const long n = long((h / 2 - y) * (-t) + 0.5);
            std::vector<unsigned> old(px.begin() + long(y) * w, px.begin() + long(y + 1) * w);
            for (int x = 0; x < w; ++x)
                px[size_t(y) * size_t(w) + size_t(x)] = x - n >= 0 && x - n < w ? old[size_t(x - n)] : vacated;
        }
    };
    shearRows();
    if (bits != 32)
        for (int x = 0; x < w; ++x) {
            const long m = long((w / 2 - x) * s + 0.5);
            std::vector<unsigned> old(static_cast<size_t>(h), 0u);
            for (int y = 0; y < h; ++y)
                old[size_t(y)] = px[size_t(y) * size_t(w) + size_t(x)];
            for (int y = 0; y < h; ++y)
                px[size_t(y) * size_t(w) + size_t(x)] = y - m >= 0 && y - m < h ? old[size_t(y - m)] : vacated;
        }
    shearRows();
    return px;
}

// The in-place turn moves rows and bands of columns as whole spans: at every
// depth it gives what moving pixel by pixel gives, also where a band starts
// inside a byte and where a column moves out of the picture altogether.
TEST(ImageRotation, ShearTurnMatchesThePixelWiseShearsAtEveryDepth)
{
    std::mt19937 random(7);
    const struct
    {
        int type, width, height;
        double angle;
    } cases[] = {{DIB_BILEVEL, 53, 37, 2.5},  {DIB_BILEVEL, 53, 37, -12.0}, {DIB_BILEVEL, 200, 7, 30.0},
                 {DIB_4BIT, 41, 29, -3.0},    {DIB_4BIT, 41, 29, 20.0},     {DIB_GRAY8, 61, 45, 1.2},
                 {DIB_GRAY8, 61, 45, -33.0},  {DIB_GRAY8, 150, 5, -25.0},   {DIB_RGB24, 23, 31, 8.0},
                 {DIB_RGB24, 23, 31, -70.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.width << "x" << c.height << " " << c.angle);
        DibPtr p = NewImage(c.type, c.width, c.height);
        ASSERT_TRUE(p);
        for (size_t i = 0; i < size_t(p->stride) * size_t(c.height); ++i)
            p->bits[i] = static_cast<unsigned char>(random());
        const std::vector<unsigned> expected = PixelWiseShearTurn(p.get(), c.angle);
        ASSERT_TRUE(ShearRotateDib(p->header, p->bits, c.angle));
        const std::vector<unsigned> turned = PixelsOf(p.get());
        for (size_t i = 0; i < turned.size(); ++i)
            ASSERT_EQ(turned[i], expected[i]) << i % size_t(c.width) << "," << i / size_t(c.width);
    }
}

} // namespace
