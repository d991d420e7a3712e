// The list of pages of a recognition run and the reading of page-image
// headers: groups, page counting, the first real page, the largest page
// size, and TIFF and BMP headers read from files (hostile ones included).
#include "Recognition/RecogJob.h"
#include "Recognition/RecogList.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using bv::CRecogList;
using bv::CRecogPage;
using bv::CString;
using bv::RecogImageHeader;

TEST(RecogList, GroupsNestListsAndOnlyRealEntriesCountAsPages)
{
    CRecogList list;
    auto* pNested = new CRecogList;
    pNested->Append("/scans/inner.tif", 1);
    pNested->Append("/scans/inner.tif", 2);
    list.Append("/dummy", 0, pNested);
    list.Append("/scans/a.tif", 1);
    list.Append("/scans/b.tif", 3);
    list.Append("/second", 0, new CRecogList);

    // GetCount counts the direct entries, groups included, so it sees /dummy, a.tif, b.tif and
    // /second. CountPages looks inside groups and does not count the group entries themselves: 2 +
    // 1 + 1 + 0. That both give 4 is chance, so one result does not vouch for the other.
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.CountPages(), 4) << "two nested pages and two of the list";
    ASSERT_NE(list.FindFirstRealPage(), nullptr);
    // The search goes into a group before it moves on, so the nested inner.tif comes before a.tif,
    // which stands one level higher.
    EXPECT_STREQ(list.FindFirstRealPage()->GetPath().GetString(), "/scans/inner.tif");

    std::vector<std::string> order;
    // The cursor walks the top level only: groups show up as entries with page number 0 and their
    // nested pages are left out. The number printed is the page within the file, not the index,
    // hence "#3" for the third entry.
    for (CRecogPage* p = list.GetFirstPage(); p; p = list.GetNextPage())
        order.push_back(std::string(p->GetPath().GetString()) + "#" + std::to_string(p->GetPageNumber()));
    EXPECT_EQ(order, (std::vector<std::string>{"/dummy#0", "/scans/a.tif#1", "/scans/b.tif#3", "/second#0"}));
    EXPECT_EQ(list.GetFirstPage()->GetPath(), CString("/dummy")) << "the cursor starts again";
    // Valid indexes run from 0 to 3, so 4 and -1 test one step beyond both ends.
    EXPECT_EQ(list.GetAt(4), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
}

TEST(RecogList, AListOfGroupsOnlyHasNoRealPage)
{
    CRecogList list;
    list.Append("/dummy", 0, new CRecogList);
    EXPECT_EQ(list.CountPages(), 0);
    EXPECT_EQ(list.FindFirstRealPage(), nullptr);
}

TEST(RecogList, TheLargestSizeOnlyGrowsInEachDirection)
{
    CRecogList list;
    EXPECT_EQ(list.GetLargestWidth(), 0.0);
    // Width and height are kept as separate maxima. A portrait and a landscape page together give
    // 11 by 11, a size neither page has, and the 7 by 7 page changes nothing.
    list.NotePageSize(8.5, 11.0);
    list.NotePageSize(11.0, 8.5);
    list.NotePageSize(7.0, 7.0);
    EXPECT_DOUBLE_EQ(list.GetLargestWidth(), 11.0);
    EXPECT_DOUBLE_EQ(list.GetLargestHeight(), 11.0);
}

TEST(RecogList, AGroupEntryLoadsNoImageAndTheReaderSeamIsAsked)
{
    struct Call
    {
        std::string path;
        int page;
    };
    std::vector<Call> calls;
    // The reader is global and its lambda holds a reference to the local calls vector, so the
    // previous reader has to be back in place before this test returns.
    const bv::RecogImageReader old =
        bv::SetRecogImageReader([&calls](const CString& strPath, int nPage, RecogImageHeader& header) {
            calls.push_back({strPath.GetString(), nPage});
            header.width = 100;
            header.height = 200;
            // Page 2 is refused although the header has been filled in already. That lets the
            // check on the second page show that a failed read leaves the page without a header.
            return nPage != 2;
        });
    CRecogPage group("/dummy", 0, new CRecogList);
    CRecogPage first("/x.tif", 1);
    CRecogPage second("/x.tif", 2);
    EXPECT_FALSE(group.LoadImages(true));
    EXPECT_TRUE(first.LoadImages(true));
    EXPECT_TRUE(first.IsKept());
    EXPECT_EQ(first.GetHeader().height, 200);
    EXPECT_FALSE(second.LoadImages(true));
    EXPECT_FALSE(second.HasHeader());
    // The old reader is restored ahead of the ASSERT below, because a failing ASSERT leaves the
    // test at once and would skip the restore.
    bv::SetRecogImageReader(old);
    ASSERT_EQ(calls.size(), 2u) << "the group entry never reaches the image library";
    EXPECT_EQ(calls[1].page, 2);
}

TEST(RecogList, DotsPerInchAreRoundedFromPixelsPerMetre)
{
    // A metre value times 0.0254 gives dots per inch: 11811 gives 299.9994 and 7874 gives
    // 199.9996, so cutting off the fraction would yield 299 and 199. A file without a resolution
    // stays at 0.
    EXPECT_EQ(bv::PixelsPerMetreToDpi(11811), 300);
    EXPECT_EQ(bv::PixelsPerMetreToDpi(5906), 150);
    EXPECT_EQ(bv::PixelsPerMetreToDpi(7874), 200);
    EXPECT_EQ(bv::PixelsPerMetreToDpi(0), 0);
}

// ---- headers of real files -------------------------------------------------------------------

class ImageHeaderTest : public ::testing::Test
{
protected:
    QString Path(const char* name) const { return m_dir.path() + "/" + name; }

    // One bilevel directory per entry: width, height, resolution, unit.
    struct Directory
    {
        std::uint32_t width;
        std::uint32_t height;
        float resolution;
        std::uint16_t unit;
    };
    bool WriteTiff(const QString& path, const std::vector<Directory>& directories)
    {
        TIFF* pTiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
        if (!pTiff)
            return false;
        for (const Directory& d : directories) {
            TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, d.width);
            TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, d.height);
            TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(pTiff, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
            TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, d.height);
            TIFFSetField(pTiff, TIFFTAG_XRESOLUTION, d.resolution);
            TIFFSetField(pTiff, TIFFTAG_YRESOLUTION, d.resolution);
            TIFFSetField(pTiff, TIFFTAG_RESOLUTIONUNIT, d.unit);
            // A row of one-bit pixels is rounded up to whole bytes: 255 pixels need (255 + 7) / 8
            // = 32. With the min-is-white setting the zero bytes are white pixels.
            std::vector<unsigned char> row((d.width + 7) / 8, 0);
            for (std::uint32_t y = 0; y < d.height; ++y)
                TIFFWriteScanline(pTiff, row.data(), y, 0);
            // Closes the current directory, so the fields set in the next round belong to a new
            // page of the same file.
            TIFFWriteDirectory(pTiff);
        }
        TIFFClose(pTiff);
        return true;
    }
    static void Put32(QByteArray& bytes, int nOffset, std::int32_t nValue)
    {
        // Writes the lowest byte first, whatever the byte order of the machine. The cast to
        // unsigned gives negative values a defined pattern: -48 becomes D0 FF FF FF.
        for (int i = 0; i < 4; ++i)
            bytes[nOffset + i] = static_cast<char>((static_cast<std::uint32_t>(nValue) >> (8 * i)) & 0xFF);
    }
    bool WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    QByteArray BmpHeader(std::int32_t nWidth, std::int32_t nHeight, std::int32_t nPpm)
    {
        // The 54 bytes are the 14-byte file header and the 40-byte info header, with no pixel data
        // after them. Fields not set below stay zero.
        QByteArray bytes(54, '\0');
        bytes[0] = 'B';
        bytes[1] = 'M';
        Put32(bytes, 14, 40);
        Put32(bytes, 18, nWidth);
        Put32(bytes, 22, nHeight);
        Put32(bytes, 38, nPpm);
        Put32(bytes, 42, nPpm);
        return bytes;
    }

    QTemporaryDir m_dir;
};

TEST_F(ImageHeaderTest, EachTiffDirectoryGivesItsSizeAndResolution)
{
    const QString path = Path("pages.tif");
    // The two directories use different units to test the conversion. 59.055 dots per centimetre
    // are 5905.5 per metre, which is 149.9997 per inch and rounds to 150.
    ASSERT_TRUE(WriteTiff(path, {{255, 330, 300.0f, RESUNIT_INCH}, {120, 80, 59.055f, RESUNIT_CENTIMETER}}));
    const CString strPath(path.toUtf8().constData());
    RecogImageHeader first;
    ASSERT_TRUE(bv::ReadImageFileHeader(strPath, 1, first));
    EXPECT_EQ(first.width, 255);
    EXPECT_EQ(first.height, 330);
    EXPECT_EQ(bv::PixelsPerMetreToDpi(first.xPixelsPerMetre), 300);
    RecogImageHeader second;
    ASSERT_TRUE(bv::ReadImageFileHeader(strPath, 2, second));
    EXPECT_EQ(second.width, 120);
    EXPECT_EQ(bv::PixelsPerMetreToDpi(second.yPixelsPerMetre), 150);
    RecogImageHeader none;
    // Page numbers start at 1, so with two directories both 3 and 0 are out of range.
    EXPECT_FALSE(bv::ReadImageFileHeader(strPath, 3, none)) << "past the last directory";
    EXPECT_FALSE(bv::ReadImageFileHeader(strPath, 0, none));
}

TEST_F(ImageHeaderTest, ABmpIsOnePageAndATopDownOneKeepsItsHeight)
{
    // A negative height in a BMP marks rows stored from the top down. The reader has to return its
    // absolute value, while a negative width is refused in the next test.
    QByteArray bytes = BmpHeader(64, -48, 11811);
    ASSERT_TRUE(WriteFile(Path("page.bmp"), bytes));
    const CString strPath(Path("page.bmp").toUtf8().constData());
    RecogImageHeader header;
    ASSERT_TRUE(bv::ReadImageFileHeader(strPath, 1, header));
    EXPECT_EQ(header.width, 64);
    EXPECT_EQ(header.height, 48);
    EXPECT_EQ(header.xPixelsPerMetre, 11811);
    EXPECT_FALSE(bv::ReadImageFileHeader(strPath, 2, header));
}

TEST_F(ImageHeaderTest, DamagedOrForeignFilesAreRefused)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    QByteArray negativeWidth = BmpHeader(-5, 10, 0);
    QByteArray smallInfo = BmpHeader(5, 10, 0);
    // Overwrites the size field of the info header, 40 in BmpHeader, with 12. Width and height
    // stay valid, so the refusal comes from the header size alone.
    Put32(smallInfo, 14, 12);
    // The explicit lengths 4 and 10 are needed because those literals contain zero bytes, at which
    // a plain C string would end.
    const Case cases[] = {
        {"empty.tif", QByteArray()},
        {"short.bmp", QByteArray("BM\x10\x00", 4)},
        {"negative.bmp", negativeWidth},
        {"oldinfo.bmp", smallInfo},
        {"cut.tif", QByteArray("II*\0\x08\0\0\0\xff\xff", 10)},
        {"text.tif", QByteArray("not an image at all")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFile(Path(c.name), c.bytes));
        RecogImageHeader header;
        EXPECT_FALSE(bv::ReadImageFileHeader(CString(Path(c.name).toUtf8().constData()), 1, header));
    }
    RecogImageHeader header;
    EXPECT_FALSE(bv::ReadImageFileHeader(CString(Path("missing.tif").toUtf8().constData()), 1, header));
}

TEST(RecogJob, WithoutTheDriverNothingRunsAndTheDialogCancels)
{
    // Both setters return what was installed before. Only EXPECT checks stand between here and the
    // restore at the end, so a failed check cannot skip it.
    const bv::RecogJobEngineFactory oldFactory = bv::SetRecogJobEngineFactory({});
    const bv::RecognitionDialog oldDialog = bv::SetRecognitionDialog({});
    EXPECT_FALSE(bv::IsRecognitionAvailable());
    CRecogList list;
    bv::CRecogJob job(nullptr, &list, 4);
    EXPECT_FALSE(job.Run(nullptr));
    bv::RecogSummary summary;
    job.AttachResults(summary);
    // A job that did not run leaves the summary at its starting value: INT_MAX, from which a
    // minimum can only go down.
    EXPECT_EQ(summary.nSmallestParts, INT_MAX);
    EXPECT_FALSE(bv::RunRecognitionDialog(list));
    bv::SetRecogJobEngineFactory(oldFactory);
    bv::SetRecognitionDialog(oldDialog);
}

} // namespace
