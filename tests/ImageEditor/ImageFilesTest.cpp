// TIFF and BMP files: reading as stored and as bilevel, the tags written,
// the format codes, the safe replacement of the target and hostile input.
#include "ImageTestSupport.h"

#include "ImageEditor/ImageFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <random>

using namespace bv;
using namespace imagetest;

namespace {

// Wraps the raw reader for the tests. The code is copied out even when the returned shell is null,
// because the refusal tests check the code of a file that could not be read.
ShellPtr Read(const std::string& path, int* pCode = nullptr)
{
    int nCode = 0;
    ShellPtr shell(ReadImageFile(path.c_str(), &nCode));
    if (pCode)
        *pCode = nCode;
    return shell;
}

class ImageFilesTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each TEST_F, so this member is created anew for
    // each test and no test depends on files another one wrote.
    TempFolder m_dir;
};

TEST_F(ImageFilesTest, TiffPagesAreReadWithTheirPolarityResolutionAndOrientation)
{
    // All three pages store the same bytes: 0x80 in row 0, the leftmost pixel, and zeros below.
    // Differences in the results therefore come from the tags alone.
    TiffPage whiteIsZero;
    whiteIsZero.row = [](std::uint32_t y, std::vector<unsigned char>& line) { line[0] = y == 0 ? 0x80 : 0; };
    TiffPage blackIsZero = whiteIsZero;
    blackIsZero.photometric = PHOTOMETRIC_MINISBLACK;
    blackIsZero.tags = [](TIFF* t) {
        // 118.11 per centimetre times 2.54 is 299.9994, which explains the 299 expected below:
        // rounding would give 300.
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 118.11f);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 118.11f);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, std::uint16_t(RESUNIT_CENTIMETER));
    };
    TiffPage upsideDown = whiteIsZero;
    upsideDown.tags = [](TIFF* t) {
        TIFFSetField(t, TIFFTAG_ORIENTATION, std::uint16_t(ORIENTATION_BOTLEFT));
        // The two resolutions differ on purpose, so swapped axes would show up in the checks of
        // the third page.
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 150.0f);
    };
    ASSERT_TRUE(WriteTiff(m_dir.Path("three.tif"), {whiteIsZero, blackIsZero, upsideDown}));
    int nCode = 0;
    ShellPtr shell = Read(m_dir.Path("three.tif"), &nCode);
    ASSERT_NE(shell, nullptr);
    // For a TIFF the code is the compression tag of the file, here 1 for uncompressed; the round
    // trip test compares it with other schemes.
    EXPECT_EQ(nCode, 1);
    ASSERT_EQ(GetShellPageCount(shell.get()), 3);
    const DibImage* p0 = GetShellPage(shell.get(), 0);
    EXPECT_TRUE(Bit(p0, 0, 0)) << "WhiteIsZero: read unchanged";
    EXPECT_EQ(CountSet(p0), 1);
    EXPECT_EQ(GetImageXDpi(p0), 200) << "no resolution tags";
    EXPECT_EQ(GetImageYDpi(p0), 200);
    const DibImage* p1 = GetShellPage(shell.get(), 1);
    EXPECT_FALSE(Bit(p1, 0, 0)) << "BlackIsZero: black read as set bits";
    // The default page has 32 pixels, so inverting a page with one set bit leaves 32 - 1 = 31 set.
    EXPECT_EQ(CountSet(p1), 31);
    EXPECT_EQ(GetImageXDpi(p1), 299) << "centimetres times 2.54, truncated";
    const DibImage* p2 = GetShellPage(shell.get(), 2);
    // Bottom-left orientation stores the last row first. Row 0 of the file thus lands on y = 3 of
    // the four rows, and its marked pixel moves with it.
    EXPECT_TRUE(Bit(p2, 0, 3)) << "bottom-left orientation: the file's first row is the last";
    EXPECT_EQ(GetImageXDpi(p2), 300);
    EXPECT_EQ(GetImageYDpi(p2), 150);
}

TEST_F(ImageFilesTest, AnUnsupportedLaterPageGivesNoShellAtAll)
{
    TiffPage first;
    TiffPage sixteen;
    // Sixteen bits per sample is the unsupported part. It sits on the second page so that the
    // reader has already met a good page when it has to give up.
    sixteen.bits = 16;
    sixteen.photometric = PHOTOMETRIC_MINISBLACK;
    ASSERT_TRUE(WriteTiff(m_dir.Path("mixed.tif"), {first, sixteen}));
    EXPECT_EQ(Read(m_dir.Path("mixed.tif")), nullptr);
    // Starts at 7 so that the 0 expected afterwards proves the failing count overwrites the
    // caller's value instead of leaving it alone.
    int nCount = 7;
    EXPECT_EQ(CountImageFilePages(m_dir.Path("mixed.tif").c_str(), &nCount), -1);
    EXPECT_EQ(nCount, 0);
    // Headers are given for what can be decoded only.
    int w = 0;
    // Page numbers start at 1 here, unlike the shell's page indexes, which start at 0. Null may be
    // passed for values the caller does not want.
    EXPECT_TRUE(ReadImagePageHeader(m_dir.Path("mixed.tif").c_str(), 1, &w, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(ReadImagePageHeader(m_dir.Path("mixed.tif").c_str(), 2, &w, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(ImageFilesTest, GrayAndColourPagesBecomeBilevelAtTheAutomaticThreshold)
{
    TiffPage gray;
    gray.bits = 8;
    gray.photometric = PHOTOMETRIC_MINISBLACK;
    gray.row = [](std::uint32_t, std::vector<unsigned char>& line) {
        for (size_t i = 0; i < line.size(); ++i)
            line[i] = i < 2 ? 10 : 240;
    };
    TiffPage rgb = gray;
    rgb.samples = 3;
    rgb.photometric = PHOTOMETRIC_RGB;
    // With three samples per pixel the first 6 bytes are two dark pixels, the same picture as the
    // gray page, so both pages can share one expected bilevel row.
    rgb.row = [](std::uint32_t, std::vector<unsigned char>& line) {
        for (size_t i = 0; i < line.size(); ++i)
            line[i] = i < 6 ? 10 : 240;
    };
    ASSERT_TRUE(WriteTiff(m_dir.Path("gray.tif"), {gray, rgb}));
    ShellPtr asStored = Read(m_dir.Path("gray.tif"));
    ASSERT_NE(asStored, nullptr);
    EXPECT_EQ(GetImageBitCount(GetShellPage(asStored.get(), 0)), 8);
    EXPECT_EQ(GetImageBitCount(GetShellPage(asStored.get(), 1)), 24);
    int nCode = 0;
    // The 0 asks for the automatic threshold. It has to fall between the levels 10 and 240 used on
    // both pages.
    ShellPtr bilevel(ReadImageFileAsBilevel(m_dir.Path("gray.tif").c_str(), 0, &nCode));
    ASSERT_NE(bilevel, nullptr);
    for (int i = 0; i < 2; ++i) {
        const DibImage* p = GetShellPage(bilevel.get(), i);
        EXPECT_EQ(GetImageBitCount(p), 1);
        // 0xC0 is 11000000 in binary: the two dark pixels become set bits and the six light ones
        // stay clear.
        EXPECT_EQ(GetImageRow(p, 0)[0], 0xC0) << i;
    }
    int nCount = 0;
    // The decode counter keeps running across reads, so it is sampled here and compared afterwards
    // rather than checked against a fixed number.
    const long long nDecodes = ImagePageDecodeCount();
    EXPECT_EQ(CountImageFilePages(m_dir.Path("gray.tif").c_str(), &nCount), 0);
    EXPECT_EQ(nCount, 2);
    EXPECT_EQ(ImagePageDecodeCount(), nDecodes) << "pages are counted, not decoded";
}

TEST_F(ImageFilesTest, WrittenPagesRoundTripInEveryFormat)
{
    // A width of 37 is no multiple of 8, so rows end in a partly used byte. The marks sit at x =
    // 0, 3, up to 30, inside the first 32 pixels that the comparison below covers.
    DibPtr bilevel = NewImage(DIB_BILEVEL, 37, 11);
    for (int i = 0; i < 11; ++i)
        SetBitAt(bilevel.get(), i * 3, i);
    SetImageXDpi(bilevel.get(), 300);
    SetImageYDpi(bilevel.get(), 300);
    DibPtr gray = NewImage(DIB_GRAY8, 9, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            Gray(gray.get(), x, y) = static_cast<unsigned char>(x * 20 + y);
    struct Row
    {
        int format;
        std::uint16_t compression;
        bool gray;
    };
    // Each row pairs a requested format code with the compression expected in the file. The codes
    // 40, 262184, 524328 and 65576 lead to the same four schemes as 1, 4, 5 and 32773. Group 4
    // codes bilevel data only, so code 4 has no gray row.
    const Row rows[] = {{1, 1, false},           {4, 4, false},         {5, 5, false},      {32773, 32773, false},
                        {40, 1, false},          {262184, 4, false},    {524328, 5, false}, {65576, 32773, false},
                        {1, 1, true},            {5, 5, true},          {32773, 32773, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.format);
        DibImage* page = r.gray ? gray.get() : bilevel.get();
        // The path is the same in each round, so from the second round on a save also has to
        // replace an existing file.
        const std::string path = m_dir.Path("round.tif");
        ASSERT_EQ(SaveImagePages(path.c_str(), &page, 1, r.format), 0);
        int nCode = 0;
        ShellPtr shell = Read(path, &nCode);
        ASSERT_NE(shell, nullptr);
        EXPECT_EQ(nCode, r.compression);
        const DibImage* back = GetShellPage(shell.get(), 0);
        ASSERT_EQ(GetImageWidth(back), GetImageWidth(page));
        ASSERT_EQ(GetImageHeight(back), GetImageHeight(page));
        ASSERT_EQ(GetImageBitCount(back), GetImageBitCount(page));
        for (int y = 0; y < GetImageHeight(page); ++y)
            EXPECT_EQ(std::memcmp(GetImageRow(back, y), GetImageRow(page, y), r.gray ? 9 : 4), 0) << y;
        // The test sets a resolution on the bilevel page alone, so there is nothing to compare for
        // gray.
        if (!r.gray) {
            EXPECT_EQ(GetImageXDpi(back), 300);
        }
    }
    // The single-page writer: code 40 uncompressed, anything else Group 4.
    ASSERT_EQ(SaveSinglePageTiff(m_dir.Path("single.tif").c_str(), bilevel.get(), 5), 0);
    int nCode = 0;
    EXPECT_NE(Read(m_dir.Path("single.tif"), &nCode), nullptr);
    EXPECT_EQ(nCode, 4);
}

TEST_F(ImageFilesTest, TagsOfAWrittenPage)
{
    // A fixed clock makes the date tag predictable. The struct counts years from 1900 and months
    // from 0, so 124 and 2 mean March 2024; tm_isdst = -1 lets mktime work out daylight saving for
    // the local zone.
    const ImageClock old = SetImageClock([] {
        std::tm t{};
        t.tm_year = 124;
        t.tm_mon = 2;
        t.tm_mday = 5;
        t.tm_hour = 14;
        t.tm_min = 7;
        t.tm_sec = 9;
        t.tm_isdst = -1;
        return std::mktime(&t);
    });
    DibPtr page = NewImage(DIB_BILEVEL, 8, 2);
    SetBitAt(page.get(), 0, 0);
    ASSERT_EQ(SaveSinglePageTiff(m_dir.Path("tags.tif").c_str(), page.get(), 40), 0);
    // The previous clock is put back as soon as the page is written, because the replacement would
    // otherwise reach later tests.
    SetImageClock(old);
    // Opened with libtiff directly, so the tags are checked without going through the project's
    // own reader.
    TIFF* t = TIFFOpen(m_dir.Path("tags.tif").c_str(), "r");
    ASSERT_NE(t, nullptr);
    char* dateTime = nullptr;
    char* software = nullptr;
    // MINISWHITE is 0, so the variable starts at 9: a missing tag would then fail the check
    // instead of passing by chance.
    std::uint16_t photometric = 9;
    std::uint32_t rowsPerStrip = 0;
    // The strings returned by libtiff belong to the open handle. They must not be freed, and must
    // not be used after TIFFClose.
    ASSERT_EQ(TIFFGetField(t, TIFFTAG_DATETIME, &dateTime), 1);
    EXPECT_STREQ(dateTime, "2024:03:05 14:07:09");
    ASSERT_EQ(TIFFGetField(t, TIFFTAG_SOFTWARE, &software), 1);
    EXPECT_STREQ(software, "KORVU");
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
    TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // Equal to the page height of 2, so the whole page is one strip.
    EXPECT_EQ(rowsPerStrip, 2u);
    float x = 0;
    ASSERT_EQ(TIFFGetField(t, TIFFTAG_XRESOLUTION, &x), 1);
    EXPECT_FLOAT_EQ(x, 200.0f);
    std::uint16_t unit = 0;
    // TIFF defaults to inches when the unit tag is absent, so a missing tag counts as RESUNIT_INCH
    // here.
    EXPECT_EQ(TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &unit) == 1 ? unit : RESUNIT_INCH, RESUNIT_INCH);
    TIFFClose(t);
}

TEST_F(ImageFilesTest, UnknownFormatsWriteNothingAndFailuresKeepTheOldFile)
{
    ShellPtr shell(NewImageShell());
    DibImage page{};
    // The size is given as height, then width: 4 rows of 8 pixels. The width of 8 and the file
    // size checked at the end rely on this.
    ASSERT_EQ(AllocDibHeader(&page, 4, 8, DIB_BILEVEL), 0);
    std::memset(page.bits, 0, size_t(page.stride) * 4);
    ASSERT_EQ(AddImage(shell.get(), &page), 0);
    ASSERT_TRUE(m_dir.Write("keep.tif", "old contents"));
    // Code 3 is not a known format. It is tried on an existing file and on a new name, to show
    // that neither is touched.
    EXPECT_EQ(SaveImageShell(m_dir.Path("keep.tif").c_str(), shell.get(), 3), -4);
    EXPECT_EQ(m_dir.Read("keep.tif"), QByteArray("old contents"));
    EXPECT_EQ(SaveImageShell(m_dir.Path("new.tif").c_str(), shell.get(), 3), -4);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(m_dir.Path("new.tif"))));

    // An RGB page cannot be written: the old file stays, no temporary remains.
    DibPtr rgb = NewImage(DIB_RGB24, 4, 4);
    EXPECT_EQ(SaveSinglePageTiff(m_dir.Path("keep.tif").c_str(), rgb.get(), 40), -4);
    EXPECT_EQ(m_dir.Read("keep.tif"), QByteArray("old contents"));
    QDir folder(QFileInfo(QString::fromStdString(m_dir.Path("keep.tif"))).absolutePath());
    // Hidden files are listed too, so a leftover temporary with a dot name would be seen. The list
    // must match exactly, so a test file added to the folder above this line has to be added here
    // as well.
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), QStringList{"keep.tif"});

    // A folder that does not exist.
    EXPECT_EQ(SaveImageShell(m_dir.Path("none/x.tif").c_str(), shell.get(), 40), -5);
    EXPECT_EQ(SaveImageShell(m_dir.Path("none/x.tif").c_str(), shell.get(), 262184), -1);
    EXPECT_EQ(WriteBmpFile(m_dir.Path("none/x.bmp").c_str(), shell.get()), -2);

    // BMP: only the first page.
    DibImage second{};
    // The second page is 9 pixels wide against 8 for the first, which lets the width check tell
    // which of them was written.
    ASSERT_EQ(AllocDibHeader(&second, 9, 9, DIB_BILEVEL), 0);
    ASSERT_EQ(AddImage(shell.get(), &second), 0);
    ASSERT_EQ(SaveImageShell(m_dir.Path("first.bmp").c_str(), shell.get(), 1024), 0);
    int nCode = 0;
    ShellPtr back = Read(m_dir.Path("first.bmp"), &nCode);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(nCode, 1024);
    EXPECT_EQ(GetShellPageCount(back.get()), 1);
    EXPECT_EQ(GetImageWidth(GetShellPage(back.get(), 0)), 8);
    // File header 14, information header 40, two colour entries of 4 bytes each, and 4 rows whose
    // single pixel byte is padded to 4 bytes: 78 in all.
    EXPECT_EQ(m_dir.Read("first.bmp").size(), 14 + 40 + 8 + 16);
}

TEST_F(ImageFilesTest, BmpPolarityAndRefusals)
{
    // The length is passed explicitly because the row contains zero bytes, at which a plain C
    // string would end. 0xF0 sets the left four pixels.
    const QByteArray oneRow("\xF0\0\0\0", 4);
    ASSERT_TRUE(m_dir.Write("wb.bmp", MakeBmp(8, 1, 1, {0xFFFFFF, 0x000000}, oneRow)));
    ASSERT_TRUE(m_dir.Write("bw.bmp", MakeBmp(8, 1, 1, {0x000000, 0xFFFFFF}, oneRow)));
    ShellPtr wb = Read(m_dir.Path("wb.bmp"));
    ShellPtr bw = Read(m_dir.Path("bw.bmp"));
    ASSERT_NE(wb, nullptr);
    ASSERT_NE(bw, nullptr);
    EXPECT_EQ(GetShellPage(wb.get(), 0)->bits[0], 0xF0) << "white then black: as stored";
    // In memory a set bit means black. Here colour 1 is white, so the bits are flipped and 0xF0
    // becomes 0x0F.
    EXPECT_EQ(GetShellPage(bw.get(), 0)->bits[0], 0x0F) << "black then white: inverted";
    // Pixels per metre: 300 dpi / 0.0254 = 11811.02.
    EXPECT_EQ(GetShellPage(wb.get(), 0)->header->biXPelsPerMeter, 11811);

    std::vector<std::uint32_t> ramp(256);
    for (std::uint32_t i = 0; i < 256; ++i)
        ramp[i] = i * 0x010101;
    ASSERT_TRUE(m_dir.Write("gray.bmp", MakeBmp(4, 1, 8, ramp, QByteArray("\x05\x06\x07\x08", 4))));
    ShellPtr gray = Read(m_dir.Path("gray.bmp"));
    ASSERT_NE(gray, nullptr);
    EXPECT_EQ(GetDibImageType(GetShellPage(gray.get(), 0)), DIB_GRAY8);
    EXPECT_EQ(GetShellPage(gray.get(), 0)->bits[0], 5);

    int nCode = 0;
    ASSERT_TRUE(m_dir.Write("rle.bmp", MakeBmp(8, 8, 8, ramp, QByteArray(), 1)));
    EXPECT_EQ(Read(m_dir.Path("rle.bmp"), &nCode), nullptr);
    // The refused file still reports a code, which Read passes on although the shell is null.
    EXPECT_EQ(nCode, 1025);
    int nCount = 0;
    EXPECT_EQ(CountImageFilePages(m_dir.Path("rle.bmp").c_str(), &nCount), -2040);

    QByteArray v5 = MakeBmp(8, 1, 1, {0x00000000, 0x00000000}, oneRow);
    // A longer information header: its colour table follows it.
    v5.insert(54, QByteArray(84, '\0'));
    Put32(v5, 14, 124);
    Put32(v5, 10, 54 + 84 + 8);
    // Black and white are written at the moved position alone; the bytes where a 40-byte header
    // would have its table stay zero. The inverted result thus shows that the reader honours the
    // header length.
    Put32(v5, 54 + 84, 0x000000);
    Put32(v5, 54 + 84 + 4, 0xFFFFFF);
    Put32(v5, 2, std::uint32_t(v5.size()));
    ASSERT_TRUE(m_dir.Write("v5.bmp", v5));
    ShellPtr longHeader = Read(m_dir.Path("v5.bmp"));
    ASSERT_NE(longHeader, nullptr);
    EXPECT_EQ(GetShellPage(longHeader.get(), 0)->bits[0], 0x0F);

    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    // The damaged files start from a well-formed one, and fields are patched by offset: 2 is the
    // file size, 10 the pixel offset, 18 the width and 22 the height.
    QByteArray zeroWidth = MakeBmp(8, 1, 1, {0xFFFFFF, 0}, oneRow);
    Put32(zeroWidth, 18, 0);
    QByteArray negativeHeight = MakeBmp(8, 1, 1, {0xFFFFFF, 0}, oneRow);
    // A negative height marks rows stored top-down in BMP; this reader is expected to refuse it.
    Put32(negativeHeight, 22, std::uint32_t(-1));
    QByteArray noPalette = MakeBmp(8, 1, 1, {}, oneRow);
    QByteArray huge = MakeBmp(8, 1, 24, {}, oneRow);
    // Both sides at the largest signed 32-bit value, so the row size in bits and the image size
    // overflow 32-bit arithmetic.
    Put32(huge, 18, 0x7FFFFFFF);
    Put32(huge, 22, 0x7FFFFFFF);
    QByteArray shortPixels = MakeBmp(64, 64, 24, {});
    shortPixels.chop(1);
    // The size field is corrected after the cut, so the header agrees with the file length and the
    // one missing pixel byte is what must be noticed.
    Put32(shortPixels, 2, std::uint32_t(shortPixels.size()));
    QByteArray badOffset = MakeBmp(8, 1, 1, {0xFFFFFF, 0}, oneRow);
    // Offset 20 points into the information header, which spans bytes 14 to 53.
    Put32(badOffset, 10, 20);
    const Case cases[] = {
        {"tiny.bmp", QByteArray("BM\x10\0", 4)},
        {"headers.bmp", MakeBmp(8, 1, 1, {0xFFFFFF, 0}, oneRow).left(53)},
        {"zero.bmp", zeroWidth},
        {"negative.bmp", negativeHeight},
        {"nopalette.bmp", noPalette},
        {"huge.bmp", huge},
        {"short.bmp", shortPixels},
        {"offset.bmp", badOffset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_dir.Write(c.name, c.bytes));
        EXPECT_EQ(Read(m_dir.Path(c.name)), nullptr);
    }
}

TEST_F(ImageFilesTest, PageHeadersWithoutPixels)
{
    TiffPage first;
    first.width = 255;
    first.height = 330;
    first.tags = [](TIFF* t) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
    };
    TiffPage second;
    second.width = 120;
    second.height = 80;
    ASSERT_TRUE(WriteTiff(m_dir.Path("pages.tif"), {first, second}));
    int w = 0, h = 0, x = 0, y = 0, bits = 0;
    ASSERT_TRUE(ReadImagePageHeader(m_dir.Path("pages.tif").c_str(), 1, &w, &h, &x, &y, &bits));
    EXPECT_EQ(w, 255);
    EXPECT_EQ(h, 330);
    // Resolutions come back in pixels per metre here, not in dpi as from GetImageXDpi.
    EXPECT_EQ(x, 11811);
    EXPECT_EQ(bits, 1);
    ASSERT_TRUE(ReadImagePageHeader(m_dir.Path("pages.tif").c_str(), 2, &w, &h, &x, &y, &bits));
    EXPECT_EQ(w, 120);
    // 200 / 0.0254 = 7874.02. The variable still held 11811 from the first page, so this also
    // shows that the call wrote it.
    EXPECT_EQ(y, 7874) << "200 dpi without resolution tags";
    // Page 3 lies past the end and page 0 before the start, as numbering begins at 1.
    EXPECT_FALSE(ReadImagePageHeader(m_dir.Path("pages.tif").c_str(), 3, &w, &h, &x, &y, &bits));
    EXPECT_FALSE(ReadImagePageHeader(m_dir.Path("pages.tif").c_str(), 0, &w, &h, &x, &y, &bits));
    ASSERT_TRUE(m_dir.Write("one.bmp", MakeBmp(64, 48, 1, {0xFFFFFF, 0})));
    ASSERT_TRUE(ReadImagePageHeader(m_dir.Path("one.bmp").c_str(), 1, &w, &h, &x, &y, &bits));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(x, 11811);
    EXPECT_FALSE(ReadImagePageHeader(m_dir.Path("one.bmp").c_str(), 2, &w, &h, &x, &y, &bits));
    EXPECT_FALSE(ReadImagePageHeader(m_dir.Path("missing.tif").c_str(), 1, &w, &h, &x, &y, &bits));
}

// Damaged copies of valid files: every read ends with a shell or null,
// never past its input (the sanitizer build checks the latter).
TEST_F(ImageFilesTest, DamagedFilesAreRefusedOrReadWithinBounds)
{
    DibPtr page = NewImage(DIB_BILEVEL, 40, 30);
    for (int i = 0; i < 30; ++i)
        SetBitAt(page.get(), i, i);
    DibImage* p = page.get();
    ASSERT_EQ(SaveImagePages(m_dir.Path("seed.tif").c_str(), &p, 1, 262184), 0);
    ASSERT_EQ(SaveImagePages(m_dir.Path("seed2.tif").c_str(), &p, 1, 5), 0);
    ShellPtr shell(NewImageShell());
    DibImage copy{};
    // The shell gets its own clone, while the original page stays with its DibPtr.
    ASSERT_EQ(CloneDibImage(&copy, p), 0);
    ASSERT_EQ(AddImage(shell.get(), &copy), 0);
    ASSERT_EQ(WriteBmpFile(m_dir.Path("seed.bmp").c_str(), shell.get()), 0);
    // A fixed seed gives the same sequence of numbers on each run, which helps to repeat a
    // failure.
    std::mt19937 random(1234);
    for (const char* seed : {"seed.tif", "seed2.tif", "seed.bmp"}) {
        const QByteArray original = m_dir.Read(seed);
        ASSERT_FALSE(original.isEmpty());
        for (int round = 0; round < 150; ++round) {
            QByteArray bytes = original;
            // Between 1 and 8 bytes are overwritten. A random value may equal the old one, so a
            // round can leave a byte as it was.
            const int flips = 1 + int(random() % 8);
            for (int i = 0; i < flips; ++i)
                bytes[int(random() % std::uint32_t(bytes.size()))] = char(random() & 0xFF);
            // One round in five, 30 of the 150 per seed, also cuts the file to a length from 0 to
            // one less than its size, so an empty file is possible.
            if (round % 5 == 0)
                bytes.truncate(int(random() % std::uint32_t(bytes.size())));
            ASSERT_TRUE(m_dir.Write("fuzz.img", bytes));
            int nCode = 0;
            ShellPtr read(ReadImageFile(m_dir.Path("fuzz.img").c_str(), &nCode));
            ShellPtr bilevel(ReadImageFileAsBilevel(m_dir.Path("fuzz.img").c_str(), 0, &nCode));
            // The BMP parser is given the damaged TIFF bytes too, so it must also cope with input
            // of another format.
            ShellPtr fromBytes(ReadBmpBytes(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                            size_t(bytes.size()), &nCode));
            // Null is an accepted outcome, but a shell that is returned must hold at least one
            // page. The other two results are not examined: those calls just have to return.
            if (read) {
                EXPECT_GT(GetShellPageCount(read.get()), 0);
            }
        }
    }
}

} // namespace
