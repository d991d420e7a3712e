// The image library as the program registers it: a score part's page images
// read from real files, the recognition list's page headers, and the
// library's messages in the log.
#include "PageImageServices.h"

#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageFiles.h"
#include "Logging.h"
#include "Recognition/Job/RecogList.h"
#include "Score/Model/PageImages.h"
#include "GDI/Bitmap.h"

#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

using namespace bv;

namespace {

// The application object is a member, so it exists before SetUp runs and is destroyed after
// TearDown, and a test body can rely on it throughout. The temporary folder lives just as long and
// takes the image files with it when the fixture is destroyed.
class PageImageServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The current library is read before the installation, so that TearDown can put back the
        // one that was set before the test.
        m_oldLibrary = GetPageImageLibrary();
        InstallPageImageServices();
    }
    void TearDown() override
    {
        SetPageImageLibrary(m_oldLibrary);
        // Unlike the library pointer, the two handlers are set to null rather than restored,
        // because SetUp does not remember what they were.
        SetImageErrorHandler(nullptr);
        SetImageMessageHandler(nullptr);
    }
    std::string Path(const char* name) const { return (m_dir.path() + "/" + name).toStdString(); }

    // A page with a dark band over its top quarter.
    std::string WritePage(const char* name, int nType, int nFormat)
    {
        DibImage* p = NewDibImage();
        // The height comes before the width: 40 rows of 64 pixels.
        AllocDibHeader(p, 40, 64, nType);
        // Paper is 0 in a bilevel page and light gray, 230, in a gray one. The whole stride is
        // filled, so padding bytes have a known value too.
        std::memset(p->bits, nType == DIB_BILEVEL ? 0 : 230, size_t(p->stride) * 40);
        // Rows 0 to 9 of 40 form the band. A row of 64 pixels takes 64 / 8 = 8 bytes at one bit
        // per pixel and 64 bytes at eight bits, so the fill covers the pixels of the row exactly.
        for (int y = 0; y < 10; ++y)
            std::memset(GetImageRow(p, y), nType == DIB_BILEVEL ? 0xFF : 20, nType == DIB_BILEVEL ? 8 : 64);
        SetImageXDpi(p, 300);
        SetImageYDpi(p, 300);
        const std::string path = Path(name);
        // A failed save is recorded without leaving the function, so the image is still freed and
        // a path is still returned.
        EXPECT_EQ(SaveImagePages(path.c_str(), &p, 1, nFormat), 0);
        FreeDibImage(p);
        return path;
    }

    bvtest::ScopedGuiApp m_app;
    QTemporaryDir m_dir;
    IPageImageLibrary* m_oldLibrary = nullptr;
};

TEST_F(PageImageServicesTest, APartsPageImagesFromRealFilesRenderWithInkSet)
{
    // The gray page must meet the same expectations as the bilevel one: its band of 20 has to
    // arrive as set bits and its paper of 230 as clear bits.
    for (const auto& [name, type, format] : {std::tuple{"g4.tif", DIB_BILEVEL, kImageFormatSaveG4},
                                             std::tuple{"gray.tif", DIB_GRAY8, kImageFormatTiffLzw}}) {
        SCOPED_TRACE(name);
        const std::string path = WritePage(name, type, format);
        PageImageRef ref(path, 0);
        ASSERT_TRUE(ref.Resolve(CString(), CString()));
        EXPECT_EQ(ref.GetPageCount(), 1);
        EXPECT_EQ(ref.GetWidth(), 64);
        // 64 pixels at one bit each are 8 bytes, so 40 rows make 320 bytes in either case.
        const int stride = 8;
        ASSERT_EQ(ref.GetBits().size(), size_t(stride * 40));
        // Rows bottom-up: the last stored row is the top of the page.
        EXPECT_EQ(ref.GetBits()[size_t(39 * stride)], 0xFF) << "ink as set bits";
        EXPECT_EQ(ref.GetBits()[0], 0x00);
        CString strMessage;
        EXPECT_NE(ref.Render(100, 77724, 100584, strMessage), nullptr);
        EXPECT_TRUE(strMessage.IsEmpty());
    }
}

TEST_F(PageImageServicesTest, AScoreOfThirtyPagesFromOneTiffDecodesEachPageOnce)
{
    // Page i is 64 + i pixels wide, so each entry shows which page it got.
    std::vector<DibImage*> pages;
    // The widths run from 64 to 93, and no two pages share one, so a mixed-up page index shows as
    // a wrong width.
    for (int i = 0; i < 30; ++i) {
        DibImage* p = NewDibImage();
        ASSERT_EQ(AllocDibHeader(p, 40, 64 + i, DIB_BILEVEL), 0);
        std::memset(p->bits, 0, size_t(p->stride) * 40);
        std::memset(GetImageRow(p, 0), 0xFF, size_t(p->stride));
        SetImageXDpi(p, 300);
        SetImageYDpi(p, 300);
        pages.push_back(p);
    }
    const std::string path = Path("score.tif");
    ASSERT_EQ(SaveImagePages(path.c_str(), pages.data(), 30, kImageFormatSaveG4), 0);
    for (DibImage* p : pages)
        FreeDibImage(p);

    // The decode counter keeps running, so the test compares it with a value taken beforehand
    // instead of expecting an absolute number.
    const long long nBefore = ImagePageDecodeCount();
    PageImageList list;
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(list.Set(i, CString(path.c_str()), i, CString(), CString())) << i;
    EXPECT_EQ(ImagePageDecodeCount() - nBefore, 0) << "opening reads headers only";
    for (int i = 0; i < 30; ++i) {
        const PageImageRef* pRef = list.GetEntry(i);
        ASSERT_NE(pRef, nullptr);
        EXPECT_EQ(pRef->GetPageCount(), 30);
        EXPECT_EQ(pRef->GetWidth(), 64 + i);
    }
    // Page indexes start at 0, so 29 is the last page of this file and 30 is the first that must
    // be refused.
    EXPECT_FALSE(list.Set(30, CString(path.c_str()), 30, CString(), CString())) << "no 31st page";

    // Showing a page decodes that page alone, and its pixels are not kept.
    CString strMessage;
    const long long nShown = ImagePageDecodeCount();
    EXPECT_NE(list.RenderPage(16, 100, 77724, 100584, strMessage), nullptr);
    EXPECT_TRUE(strMessage.IsEmpty());
    EXPECT_EQ(ImagePageDecodeCount() - nShown, 1);
    EXPECT_NE(list.RenderPage(16, 200, 77724, 100584, strMessage), nullptr);
    EXPECT_EQ(ImagePageDecodeCount() - nShown, 2) << "a new zoom decodes again, nothing was held";
}

TEST_F(PageImageServicesTest, APageThatCanNoLongerBeReadShowsImageNotFound)
{
    // The file first holds a page of 64 by 40 pixels. The list takes its entry from that, and the
    // 20 by 20 page saved later under the same path no longer matches it.
    const std::string path = WritePage("later.tif", DIB_BILEVEL, kImageFormatSaveNone);
    PageImageList list;
    ASSERT_TRUE(list.Set(0, CString(path.c_str()), 0, CString(), CString()));
    // The file is replaced by one of another size after the score opened.
    DibImage* p = NewDibImage();
    ASSERT_EQ(AllocDibHeader(p, 20, 20, DIB_BILEVEL), 0);
    std::memset(p->bits, 0, size_t(p->stride) * 20);
    ASSERT_EQ(SaveImagePages(path.c_str(), &p, 1, kImageFormatSaveNone), 0);
    FreeDibImage(p);
    CString strMessage;
    EXPECT_EQ(list.RenderPage(0, 100, 77724, 100584, strMessage), nullptr);
    EXPECT_NE(strMessage.Find("Image not found"), -1) << strMessage.GetString();
    EXPECT_TRUE(list.GetEntry(0)->GetBits().empty());
}

TEST_F(PageImageServicesTest, RecognitionPagesGetTheirHeadersFromTheLibrary)
{
    const std::string path = WritePage("page.tif", DIB_BILEVEL, kImageFormatSaveNone);
    // Page numbers start at 1 here, whereas PageImageRef above counts from 0. For a file with one
    // page, 1 loads and 2 fails.
    CRecogPage page(CString(path.c_str()), 1);
    ASSERT_TRUE(page.LoadImages(1));
    EXPECT_EQ(page.GetHeader().width, 64);
    EXPECT_EQ(page.GetHeader().height, 40);
    // 300 dots per inch divided by 0.0254 metres per inch is 11811.02, kept as the whole number
    // 11811.
    EXPECT_EQ(page.GetHeader().xPixelsPerMetre, 11811);
    CRecogPage beyond(CString(path.c_str()), 2);
    EXPECT_FALSE(beyond.LoadImages(1));
}

TEST_F(PageImageServicesTest, LibraryMessagesGoToTheLogAndAFatalErrorDoesNotEndTheProgram)
{
    std::vector<std::string> lines;
    logging::LogMessageHandler old = logging::SetLogMessageHandler(
        [&lines](int, const char*, int, size_t start, const std::string& text) {
            lines.push_back(text.substr(start));
            return true;
        });
    const std::string path = Path("junk.tif");
    {
        // The inner block closes the file when it ends, so the text is on disk before the library
        // reads it. It starts with II, the byte order mark of a little-endian TIFF, but the rest
        // is no valid header.
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("II not really a tiff");
    }
    int nCode = 0;
    EXPECT_EQ(ReadImageFile(path.c_str(), &nCode), nullptr);
    // Reaching the lines after this call is part of the test: the report has to return to its
    // caller.
    ReportImageError("AddImage", "Out of memory");
    logging::SetLogMessageHandler(std::move(old));
    bool tiffLine = false;
    bool fatalLine = false;
    for (const std::string& line : lines) {
        // The flags gather over all the captured lines, so neither the order nor the number of
        // messages matters.
        tiffLine = tiffLine || line.find("image library") != std::string::npos;
        fatalLine = fatalLine || line.find("AddImage: Out of memory") != std::string::npos;
    }
    EXPECT_TRUE(tiffLine);
    EXPECT_TRUE(fatalLine);
}

} // namespace
