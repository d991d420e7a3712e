#include "ImageConversion.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>

namespace res = bv::res;
using bv::DibImage;
using bv::AllocDibHeader;
using bv::FreeDibImage;
using bv::FreeDibImageData;
using bv::GetDibPalette;

namespace {

struct DibDeleter
{
    void operator()(DibImage* p) const { FreeDibImage(p); }
};
using DibPtr = std::unique_ptr<DibImage, DibDeleter>;

// Pixel row y counted from the top of the picture.
const unsigned char* TopRow(const DibImage& dib, int y)
{
    return dib.topRow - y * dib.stride;
}

QImage MonoImage(QRgb c0, QRgb c1, int nColours = 2)
{
    QImage image(10, 3, QImage::Format_Mono);
    QList<QRgb> table = {c0, c1};
    table.resize(nColours);
    image.setColorTable(table);
    image.fill(0);
    image.setPixel(0, 0, 1);  // top-left pixel has index 1
    return image;
}

TEST(ImageConversionTest, BilevelPolarityFollowsTheColourTable)
{
    struct Case
    {
        QRgb c0;
        QRgb c1;
        int colours;
        bool inverted;
    };
    const Case cases[] = {
        {qRgb(0, 0, 0), qRgb(255, 255, 255), 2, true},     // black then white
        {qRgb(255, 255, 255), qRgb(0, 0, 0), 2, false},    // white then black
        {qRgb(0, 0, 0), qRgb(0, 0, 0), 1, false},          // one entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inverted);
        QImage image = MonoImage(c.c0, c.c1, c.colours);
        DibPtr dib(res::DibImageFromQImage(image));
        ASSERT_TRUE(dib);
        EXPECT_EQ(dib->header->biBitCount, 1);
        EXPECT_EQ(dib->stride, 4);
        const unsigned char top = TopRow(*dib, 0)[0];
        const unsigned char second = TopRow(*dib, 1)[0];
        if (c.inverted) {
            EXPECT_EQ(top, 0x7F);      // index 1 (white) became a clear bit
            EXPECT_EQ(second, 0xFF);   // black pixels are set bits
        } else {
            EXPECT_EQ(top, 0x80);
            EXPECT_EQ(second, 0x00);
        }
        // The record keeps its own palette: entry 0 white, 1 black.
        const bv::RGBQUAD* pPalette = GetDibPalette(dib.get());
        EXPECT_EQ(pPalette[0].rgbRed, 255);
        EXPECT_EQ(pPalette[1].rgbRed, 0);
    }
}

TEST(ImageConversionTest, LeastSignificantBitFirstPicturesKeepTheirPixelOrder)
{
    QImage image(10, 1, QImage::Format_MonoLSB);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    image.setPixel(1, 0, 1);
    image.setPixel(9, 0, 1);
    DibPtr dib(res::DibImageFromQImage(image));
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->bits[0], 0x40);  // leftmost pixel is bit 7
    EXPECT_EQ(dib->bits[1], 0x40);
}

TEST(ImageConversionTest, RowsAreBottomUpAndTheCallerImageIsMirrored)
{
    QImage image(3, 4, QImage::Format_Grayscale8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
            image.scanLine(y)[x] = static_cast<uchar>(10 * y + x);
    DibImage dib{};
    ASSERT_EQ(res::CopyQImageToDibImage(image, &dib), 0);
    EXPECT_EQ(dib.header->biBitCount, 8);
    EXPECT_EQ(dib.header->biHeight, 4);
    EXPECT_EQ(dib.stride, 4);
    EXPECT_EQ(dib.bits[0], 30);          // stored first: the bottom row
    EXPECT_EQ(TopRow(dib, 0)[2], 2);
    EXPECT_EQ(TopRow(dib, 3)[1], 31);
    EXPECT_EQ(image.scanLine(0)[0], 30);  // the caller's image is upside down
    FreeDibImageData(&dib);
}

TEST(ImageConversionTest, ResolutionStaysInPixelsPerMetre)
{
    QImage image(8, 8, QImage::Format_Grayscale8);
    image.fill(0);
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(7874);
    DibPtr dib(res::DibImageFromQImage(image));
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->header->biXPelsPerMeter, 11811);
    EXPECT_EQ(dib->header->biYPelsPerMeter, 7874);
}

TEST(ImageConversionTest, ColourPicturesKeepTheirColours)
{
    // Each format: a red picture; the record holds blue, green, red.
    struct Case
    {
        QImage::Format format;
        int bitCount;
    };
    const Case cases[] = {
        {QImage::Format_RGB888, 24}, {QImage::Format_BGR888, 24},       {QImage::Format_RGB16, 24},
        {QImage::Format_RGB32, 32},  {QImage::Format_RGBA8888, 32},     {QImage::Format_ARGB32_Premultiplied, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        QImage image(5, 2, c.format);
        image.fill(QColor(255, 0, 0));
        image.setPixelColor(4, 0, QColor(0, 0, 255));  // top-right blue
        DibPtr dib(res::DibImageFromQImage(image));
        ASSERT_TRUE(dib);
        ASSERT_EQ(dib->header->biBitCount, c.bitCount);
        const int bytes = c.bitCount / 8;
        const unsigned char* pRed = TopRow(*dib, 1);
        EXPECT_EQ(pRed[0], 0);
        EXPECT_EQ(pRed[1], 0);
        EXPECT_EQ(pRed[2], 255);
        const unsigned char* pBlue = TopRow(*dib, 0) + 4 * bytes;
        EXPECT_EQ(pBlue[0], 255);
        EXPECT_EQ(pBlue[2], 0);
    }
}

TEST(ImageConversionTest, IndexedPicturesAreReadThroughTheirTable)
{
    QImage gray(4, 1, QImage::Format_Indexed8);
    gray.setColorTable({qRgb(200, 200, 200), qRgb(50, 50, 50)});
    gray.fill(0);
    gray.setPixel(1, 0, 1);
    DibPtr dibGray(res::DibImageFromQImage(gray));
    ASSERT_TRUE(dibGray);
    EXPECT_EQ(dibGray->header->biBitCount, 8);
    EXPECT_EQ(dibGray->bits[0], 200);
    EXPECT_EQ(dibGray->bits[1], 50);

    QImage colour(4, 1, QImage::Format_Indexed8);
    colour.setColorTable({qRgb(0, 255, 0), qRgb(255, 0, 0)});
    colour.fill(1);
    DibPtr dibColour(res::DibImageFromQImage(colour));
    ASSERT_TRUE(dibColour);
    EXPECT_EQ(dibColour->header->biBitCount, 24);
    EXPECT_EQ(dibColour->bits[2], 255);  // red
    EXPECT_EQ(dibColour->bits[1], 0);
}

TEST(ImageConversionTest, WideAndEmptyPicturesAreNotConverted)
{
    QImage wide(4, 4, QImage::Format_RGBA64);
    wide.fill(Qt::white);
    EXPECT_EQ(res::DibImageFromQImage(wide), nullptr);
    QImage empty;
    EXPECT_EQ(res::DibImageFromQImage(empty), nullptr);
    DibImage dib{};
    EXPECT_EQ(res::CopyQImageToDibImage(wide, &dib), -1);
    EXPECT_EQ(dib.header, nullptr);
}

TEST(ImageConversionTest, RecordAllocationChecksItsArguments)
{
    DibImage dib{};
    EXPECT_EQ(AllocDibHeader(&dib, 1, 1, 5), -4);
    EXPECT_EQ(AllocDibHeader(&dib, 1, 1, 8), -4);
    EXPECT_EQ(AllocDibHeader(&dib, 0, 1, 0), -1);
    EXPECT_EQ(AllocDibHeader(nullptr, 1, 1, 0), -1);
    ASSERT_EQ(AllocDibHeader(&dib, 3, 1, 0), 0);
    EXPECT_EQ(dib.stride, 4);
    EXPECT_EQ(dib.topRow, dib.bits + 8);
    EXPECT_EQ(dib.header->biXPelsPerMeter, 7874);
    FreeDibImageData(&dib);
}

} // namespace
