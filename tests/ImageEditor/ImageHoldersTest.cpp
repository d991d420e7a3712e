// The image holders: CImage's pixel access, CGear's loading, fitting,
// previews, turning and saving.
#include "ImageTestSupport.h"

#include "ImageEditor/ImageHolders.h"

#include "AfxExceptions.h"

#include <gtest/gtest.h>

using namespace bv;
using namespace imagetest;

namespace {

// A bilevel page whose first tenth of rows is ink (set bits black).
DibPtr InkedPage(int nWidth, int nHeight)
{
    DibPtr page = NewImage(DIB_BILEVEL, nWidth, nHeight);
    FillImageRect(page.get(), 0, 0, nWidth, nHeight / 10, 1);
    return page;
}

TEST(CImageHolder, PixelsRowsRectanglesAndPasting)
{
    CImage image(20, 10);
    ASSERT_EQ(image.Fill(0), 0);
    image.SetPixel(3, 2, 1);
    EXPECT_EQ(image.GetPixel(3, 2), 1);
    EXPECT_EQ(image.GetPixel(4, 2), 0);
    EXPECT_EQ(image.GetPixel(30, 2), 0) << "outside reads as clear";
    EXPECT_EQ(image.GetRowStep(), -4);
    EXPECT_EQ(image.GetRow(2)[0], 0x10);
    CImage whole = image.CopyRect(CRect(0, 0, 0, 0));
    EXPECT_EQ(whole.GetWidth(), 20);
    EXPECT_EQ(whole.GetPixel(3, 2), 1);
    CImage part = image.CopyRect(CRect(2, 1, 6, 4));
    EXPECT_EQ(part.GetWidth(), 4);
    EXPECT_EQ(part.GetPixel(1, 1), 1);

    CImage stamp(3, 3);
    stamp.Fill(1);
    image.Paste(18, -1, stamp);
    EXPECT_EQ(image.GetPixel(19, 0), 1);
    EXPECT_EQ(image.GetPixel(18, 1), 1);
    EXPECT_EQ(image.GetPixel(18, 2), 0);
    CImage moved(std::move(image));
    EXPECT_EQ(image.image, nullptr);
    DibImage* pRaw = moved.Detach();
    EXPECT_EQ(moved.image, nullptr);
    moved.Attach(pRaw);
    EXPECT_EQ(moved.GetWidth(), 20);
    CImage gray(NewImage(DIB_GRAY8, 4, 4).release());
    EXPECT_EQ(gray.Fill(1), -1);
}

TEST(CGearHolder, FittingIntoAWindowGivesTheRectangleAndZoom)
{
    CGear gear;
    DibPtr page = InkedPage(2000, 3000);
    DibImage* pPage = page.get();
    NormalizeBilevelImage(&pPage, nullptr);
    ASSERT_EQ(gear.SetImage(pPage), 0);
    CRect rect;
    int zoom = 0;
    ASSERT_EQ(gear.FitToSize(400, 300, &rect, &zoom), 0);
    EXPECT_EQ(rect, CRect(100, 0, 300, 300));
    EXPECT_EQ(zoom, 10);
    ASSERT_NE(gear.preview, nullptr);
    EXPECT_EQ(GetImageWidth(gear.preview), 200);
    // The preview holds its top row first and shows the ink as set bits.
    EXPECT_TRUE(Bit(gear.preview, 0, 299)) << "memory row 0 is the picture's top";
    EXPECT_FALSE(Bit(gear.preview, 0, 0));
    CGear empty;
    EXPECT_EQ(empty.FitToSize(400, 300, &rect, &zoom), -1);
    EXPECT_EQ(gear.FitToSize(0, 300, &rect, &zoom), -1);
}

TEST(CGearHolder, APageOfAMultiPageFileIsDecodedAlone)
{
    TempFolder dir;
    std::vector<DibPtr> pages;
    std::vector<DibImage*> raw;
    for (int i = 0; i < 30; ++i) {
        pages.push_back(InkedPage(100 + i, 50));
        raw.push_back(pages.back().get());
    }
    const std::string path = dir.Path("score.tif");
    ASSERT_EQ(SaveImagePages(path.c_str(), raw.data(), 30, kImageFormatSaveG4), 0);

    CGear gear;
    for (const int nPage : {17, 30, 1}) {
        SCOPED_TRACE(nPage);
        const long long nBefore = ImagePageDecodeCount();
        ASSERT_EQ(gear.LoadImageFile(path.c_str(), nPage, 0), 0);
        EXPECT_EQ(ImagePageDecodeCount() - nBefore, 1);
        EXPECT_EQ(gear.GetImageSize(), CSize(99 + nPage, 50));
        EXPECT_EQ(CountSet(gear.image), (99 + nPage) * 45) << "its own ink: 45 paper rows";
    }
    EXPECT_EQ(gear.LoadImageFile(path.c_str(), 31, 0), -2006);
}

TEST(CGearHolder, LoadingNormalisesAndSavingWritesInkAsSetBits)
{
    TempFolder dir;
    DibPtr page = InkedPage(100, 50);
    DibImage* p = page.get();
    ASSERT_EQ(SaveImagePages(dir.Path("page.tif").c_str(), &p, 1, 40), 0);

    CGear gear;
    EXPECT_THROW(
        {
            try {
                gear.LoadImageFile(dir.Path("missing.tif").c_str(), 1, 0);
            } catch (CException* e) {
                e->Delete();
                throw 1;
            }
        },
        int);
    EXPECT_EQ(gear.LoadImageFile(dir.Path("page.tif").c_str(), 0, 0), -2006);
    EXPECT_EQ(gear.image, nullptr);
    EXPECT_EQ(gear.LoadImageFile(dir.Path("page.tif").c_str(), 2, 0), -2006);
    ASSERT_TRUE(dir.Write("junk.tif", "not an image"));
    EXPECT_EQ(gear.LoadImageFile(dir.Path("junk.tif").c_str(), 1, 0), -2010);

    ASSERT_EQ(gear.LoadImageFile(dir.Path("page.tif").c_str(), 1, 0), 0);
    ASSERT_NE(gear.image, nullptr);
    EXPECT_EQ(CountSet(gear.image), 90 * 50) << "10 % ink: 90 % set bits";
    EXPECT_EQ(gear.imageRect, CRect(0, 0, 100, 50));
    EXPECT_EQ(gear.GetImageSize(), CSize(100, 50));
    EXPECT_EQ(gear.IsUncompressedBilevel(), 1);
    EXPECT_DOUBLE_EQ(gear.GetXDpi(), 200.0);

    const std::vector<unsigned char> before(gear.image->bits, gear.image->bits + gear.image->stride * 50);
    ASSERT_EQ(gear.SaveImageFile(dir.Path("saved.tif").c_str(), 40, 0), 0);
    EXPECT_EQ(std::vector<unsigned char>(gear.image->bits, gear.image->bits + gear.image->stride * 50), before);
    TIFF* t = TIFFOpen(dir.Path("saved.tif").c_str(), "r");
    ASSERT_NE(t, nullptr);
    std::uint16_t photometric = 9;
    std::uint16_t compression = 9;
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
    EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
    EXPECT_EQ(compression, COMPRESSION_NONE);
    std::vector<unsigned char> row(size_t(TIFFScanlineSize(t)));
    ASSERT_EQ(TIFFReadScanline(t, row.data(), 0, 0), 1);
    EXPECT_EQ(row[0], 0xFF) << "the ink rows are set (black)";
    ASSERT_EQ(TIFFReadScanline(t, row.data(), 20, 0), 1);
    EXPECT_EQ(row[0], 0x00);
    TIFFClose(t);

    // Appending rewrites the file with the page added as its last.
    ASSERT_EQ(gear.SaveImageFile(dir.Path("saved.tif").c_str(), 262184, 1), 0);
    int nCount = 0;
    ASSERT_EQ(CountImageFilePages(dir.Path("saved.tif").c_str(), &nCount), 0);
    EXPECT_EQ(nCount, 2);
    EXPECT_EQ(std::vector<unsigned char>(gear.image->bits, gear.image->bits + gear.image->stride * 50), before);
    int nCode = 0;
    ShellPtr shell(ReadImageFile(dir.Path("saved.tif").c_str(), &nCode));
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(nCode, 4);
    EXPECT_EQ(CountSet(GetShellPage(shell.get(), 1)), 10 * 50);
    CGear none;
    EXPECT_EQ(none.SaveImageFile(dir.Path("none.tif").c_str(), 40, 0), -1);
}

TEST(CGearHolder, TurningCopyingAndDisplayOptions)
{
    CGear gear;
    EXPECT_EQ(gear.Rotate(5), -1);
    EXPECT_EQ(gear.SetDisplayOptions(1, -1, -1), -1);
    DibPtr page = InkedPage(64, 64);
    GetDibPalette(page.get())[1] = RGBQUAD{0, 0, 200, 0};
    ASSERT_EQ(gear.SetImage(page.get()), 0);
    EXPECT_EQ(GetDibPalette(gear.image)[1].rgbRed, 200) << "the given palette entries";
    ASSERT_EQ(gear.Rotate(3), 0);
    EXPECT_EQ(GetImageWidth(gear.image), 64);
    EXPECT_EQ(GetDibPalette(gear.image)[1].rgbRed, 200);

    ASSERT_EQ(gear.SetDisplayOptions(2, -1, -1), 0);
    EXPECT_EQ(gear.paperColor, 0xFFFFFFu);
    EXPECT_EQ(gear.inkColor, 0u);
    ASSERT_EQ(gear.SetDisplayOptions(2, 0x7F123456, 0x01ABCDEF), 0);
    EXPECT_EQ(gear.paperColor, 0x123456u);
    EXPECT_EQ(gear.inkColor, 0xABCDEFu);

    gear.zoom = 50;
    gear.UpdateDisplayRect();
    EXPECT_EQ(gear.displayRect, CRect(0, 0, 32, 32));
    CGear copy;
    ASSERT_EQ(copy.CopyFrom(gear), 0);
    EXPECT_EQ(copy.zoom, 50);
    EXPECT_EQ(copy.displayRect, gear.displayRect);
    ASSERT_NE(copy.image, gear.image);
    EXPECT_EQ(CountSet(copy.image), CountSet(gear.image));
    CGear empty;
    EXPECT_EQ(copy.CopyFrom(empty), -1);
    CSize size;
    EXPECT_EQ(empty.GetImageFormat(&size), 0);
    EXPECT_EQ(empty.error, -1);
    EXPECT_EQ(DpiToPelsPerMeter(300), 11811);
}

} // namespace
