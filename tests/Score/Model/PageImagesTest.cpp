/*
 * Checks how scanned page images are located, rendered, listed, stored and drawn behind a part. A
 * PageImageRef holds a path and a page counted from 0, and Resolve has to find the file before
 * Render can give a bitmap. A PageImageList keeps such entries by slot, and a part carries them
 * along when another part is appended. The fixture gives each test its own temporary folder, and
 * small TIFF files written there serve as the scans.
 */
#include "LayoutTestSupport.h"
#include "ScoreFileTestSupport.h"

#include "GDI/Bitmap.h"
#include "support/ScopedGuiApp.h"
#include "WinApi/TextEncoding.h"
#include "Score/Model/PageImages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <QFile>
#include <QTemporaryDir>

namespace pageimagetest {

using namespace bv;
using scoretest::TestScoreDocument;

// Sets the pixels where x equals y and ignores the third argument, so all pages of a file look
// alike and the top-left pixel is set.
bool Diagonal(int x, int y, int)
{
    return x == y;
}

class PageImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Tests use A as the folder of the score and B as another place. C is deliberately not
        // created, so a path into it stands for a file that has gone.
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("A"));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("B"));
        res::RegisterResourceStringTable();
    }
    CString Path(const char* pszRelative) const { return CString(m_dir.filePath(pszRelative)); }
    bool Tiff(const char* pszRelative, int nPages, int nDpi = 300)
    {
        return scorefiletest::WriteTiff(m_dir.filePath(pszRelative), nPages, 24, 16, nDpi, Diagonal);
    }

    // Removed with its contents when the fixture is destroyed, so files do not carry over from one
    // test to the next.
    QTemporaryDir m_dir;
    scorefiletest::TiffLibrary m_library;
};

TEST_F(PageImageTest, AnEntryIsFoundAsStoredThenBesideTheScoreThenAsTheScoresImageFile)
{
    ASSERT_TRUE(Tiff("B/Scan.tif", 1));
    // The same name exists in both folders, so the result shows which place is tried first.
    ASSERT_TRUE(Tiff("A/Scan.tif", 1));
    ASSERT_TRUE(Tiff("A/Song.TIFF", 1));
    const CString strScore = Path("A/Song.enf");
    const CString strFolder = GetFolderPath(strScore);

    // As stored.
    PageImageRef stored(Path("B/Scan.tif").GetString(), 0);
    EXPECT_TRUE(stored.Resolve(strFolder, strScore));
    EXPECT_EQ(stored.GetPath(), Path("B/Scan.tif").GetString());

    // Moved: the same name in the score's folder.
    PageImageRef moved(Path("C/Scan.tif").GetString(), 0);
    // Song.TIFF is there as well, but a file with the stored name wins over one named like the
    // score.
    EXPECT_TRUE(moved.Resolve(strFolder, strScore));
    EXPECT_EQ(moved.GetPath(), Path("A/Scan.tif").GetString());

    // Gone: the score's folder's image file named like the score, whatever
    // the case of its extension.
    PageImageRef renamed(Path("C/Other.tif").GetString(), 0);
    // No file named Other.tif exists, so the search reaches its last step. A successful Resolve
    // replaces the stored path with the one found.
    EXPECT_TRUE(renamed.Resolve(strFolder, strScore));
    EXPECT_EQ(renamed.GetPath(), Path("A/Song.TIFF").GetString());
    EXPECT_TRUE(renamed.IsFound());
    EXPECT_EQ(renamed.GetWidth(), 24);
    EXPECT_EQ(renamed.GetHeight(), 16);
    EXPECT_NEAR(renamed.GetResolution(), 300.0, 0.5);

    // Nothing to be found keeps the stored path.
    ASSERT_TRUE(QFile::remove(m_dir.filePath("A/Song.TIFF")));
    ASSERT_TRUE(QFile::remove(m_dir.filePath("A/Scan.tif")));
    PageImageRef missing(Path("C/Other.tif").GetString(), 0);
    EXPECT_FALSE(missing.Resolve(strFolder, strScore));
    EXPECT_EQ(missing.GetPath(), Path("C/Other.tif").GetString());
    EXPECT_FALSE(missing.IsFound());
}

TEST_F(PageImageTest, APageBeyondTheFileStaysUnresolvedAndKnowsThePageCount)
{
    ASSERT_TRUE(Tiff("A/Two.tif", 2));
    // Page 3 counts from 0 and the file has pages 0 and 1. The file was opened, so its page count
    // is known although the page is not there.
    PageImageRef beyond(Path("A/Two.tif").GetString(), 3);
    // With an empty folder and score path, the stored path is the one place that can supply the
    // file.
    EXPECT_FALSE(beyond.Resolve(CString(), CString()));
    EXPECT_EQ(beyond.GetPageCount(), 2);
    PageImageRef second(Path("A/Two.tif").GetString(), 1);
    EXPECT_TRUE(second.Resolve(CString(), CString()));
    EXPECT_EQ(second.GetPageCount(), 2);
    // The first row of the picture holds the top-left pixel: stored bottom-up.
    const int nStride = ((24 + 7) / 8 + 3) & ~3;
    ASSERT_EQ(second.GetBits().size(), static_cast<std::size_t>(nStride * 16));
    // The top row is stored last, at byte 15 * 4 = 60, and the highest bit of a byte is its
    // leftmost pixel.
    EXPECT_EQ(second.GetBits()[static_cast<std::size_t>(15 * nStride)] & 0x80, 0x80);
}

TEST(PageImageScaleTest, LowResolutionsFitThePageAndTheRestScaleByTheResolution)
{
    struct Case
    {
        int width;
        int height;
        double resolution;
        // Expected page units per pixel; at 300 dpi this is 9144 / 300 = 30.48.
        double factor;
    };
    // At 150 dpi, fitting the page and using the resolution agree: 77724 / 1275 = 60.96. The small
    // 300 dpi image is not enlarged to fill the page, and the 2000 x 4000 one is not shrunk
    // although 2000 * 45.72 = 91440 is wider than it.
    const Case cases[] = {
        {1275, 1650, 150.0, 60.96},
        {2550, 3300, 300.0, 30.48},
        {100, 100, 300.0, 30.48},
        {2000, 4000, 200.0, 45.72},
        // A page whose header has no resolution counts as 300 dpi.
        {2550, 3300, 0.0, 30.48},
        {2550, 3300, -5.0, 30.48},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PageImageScale(c.width, c.height, 77724, 100584, c.resolution), c.factor, 1e-9)
            << c.width << "x" << c.height << " at " << c.resolution;
}

TEST_F(PageImageTest, RenderingScalesTheFoundPageAndReportsAMissingOne)
{
    bvtest::ScopedGuiApp app;
    ASSERT_TRUE(Tiff("A/Page.tif", 1, 300));
    PageImageRef page(Path("A/Page.tif").GetString(), 0);
    ASSERT_TRUE(page.Resolve(CString(), CString()));
    CString strMessage;
    // 24 x 16 pixels at 300 dpi are 731.52 x 487.68 page units; at 10 %.
    std::unique_ptr<CBitmap> pBitmap = page.Render(10, 77724, 100584, strMessage);
    ASSERT_NE(pBitmap, nullptr);
    // A tenth of those sizes is 73.15 x 48.77; the fractions are cut off, not rounded, which gives
    // 48 for the height.
    EXPECT_EQ(pBitmap->GetBitmapDimension(), CSize(73, 48));
    EXPECT_TRUE(strMessage.IsEmpty());

    // A header without a resolution renders as 300 dpi instead of dividing by 0.
    ASSERT_TRUE(Tiff("A/NoResolution.tif", 1, 0));
    PageImageRef unknown(Path("A/NoResolution.tif").GetString(), 0);
    ASSERT_TRUE(unknown.Resolve(CString(), CString()));
    EXPECT_LE(unknown.GetResolution(), 0.0);
    std::unique_ptr<CBitmap> pUnknown = unknown.Render(10, 77724, 100584, strMessage);
    ASSERT_NE(pUnknown, nullptr);
    EXPECT_EQ(pUnknown->GetBitmapDimension(), CSize(73, 48));
    EXPECT_TRUE(strMessage.IsEmpty());

    PageImageRef missing("/no/such/Scan.tif", 4);
    EXPECT_FALSE(missing.Resolve(CString(), CString()));
    // The null result comes with a text for the user, in which the page counts from 1: stored page
    // 4 appears as 5.
    EXPECT_EQ(missing.Render(100, 77724, 100584, strMessage), nullptr);
    EXPECT_STREQ(strMessage, "\n Image not found.\n\n File: /no/such/Scan.tif\n page: 5");
}

TEST_F(PageImageTest, AListKeepsItsEmptySlotsThroughItsRecord)
{
    ASSERT_TRUE(Tiff("A/Page.tif", 1));
    PageImageList list;
    EXPECT_TRUE(list.Set(0, Path("A/Page.tif"), 0, CString(), CString()));
    // Set returns whether the image was found, but stores the entry either way. Slot 3 also
    // stretches the list to four, leaving slots 1 and 2 empty.
    EXPECT_FALSE(list.Set(3, "/no/such/Scan.tif", 2, CString(), CString()));
    ASSERT_EQ(list.GetCount(), 4);
    CString strPath;
    int nPage = -1;
    EXPECT_FALSE(list.Get(-1, strPath, nPage));
    EXPECT_FALSE(list.Get(1, strPath, nPage));
    EXPECT_FALSE(list.Get(4, strPath, nPage));
    // Get succeeds for an entry whose file is missing; it fails just for empty slots and for
    // indexes outside the list.
    EXPECT_TRUE(list.Get(3, strPath, nPage));
    EXPECT_EQ(nPage, 2);
    EXPECT_FALSE(list.AllFound());

    EnfStreamWriter writer;
    list.Write(writer);
    auto pReader = EnfStreamReader::FromWriter(writer);
    PageImageList read;
    read.Read(*pReader);
    EXPECT_FALSE(pReader->HasError());
    ASSERT_EQ(read.GetCount(), 4);
    // Being found is not merely a stored flag to copy: the image file still exists, and the entry
    // is usable straight after Read.
    EXPECT_TRUE(read.GetEntry(0) && read.GetEntry(0)->IsFound());
    EXPECT_EQ(read.GetEntry(1), nullptr);
    EXPECT_EQ(read.GetEntry(2), nullptr);
    ASSERT_NE(read.GetEntry(3), nullptr);
    EXPECT_EQ(read.GetEntry(3)->GetPageNumber(), 2);

    std::vector<std::string> reports;
    // List reports empty slots too. The page number is given from 1, with 0 for an empty slot, and
    // the part number 7 is passed through unchanged.
    read.List(
        [&reports](const CString& strFile, int nNumber, int nCount, int nPart, int nSlot) {
            reports.push_back(std::string(strFile.GetString()) + "|" + std::to_string(nNumber) + "|"
                              + std::to_string(nCount) + "|" + std::to_string(nPart) + "|" + std::to_string(nSlot));
        },
        7);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0], std::string(Path("A/Page.tif").GetString()) + "|1|1|7|0");
    EXPECT_EQ(reports[1], "|0|0|7|1");
    // Stored page 2 is reported as 3, and a page count of -1 marks a file that could not be
    // opened.
    EXPECT_EQ(reports[3], "/no/such/Scan.tif|3|-1|7|3");

    // Larger than the list on purpose: PrepareCache has to cut it from six slots to four, as well
    // as clear the slots that have an image.
    PageImageList::BitmapCache cache(6);
    cache[1] = std::make_unique<CBitmap>();
    cache[0] = std::make_unique<CBitmap>();
    read.PrepareCache(cache);
    ASSERT_EQ(cache.size(), 4u);
    EXPECT_EQ(cache[0], nullptr) << "a page with an image is drawn anew";
    EXPECT_NE(cache[1], nullptr) << "an empty slot's cache stays";
}

TEST_F(PageImageTest, AppendingAPartTakesItsImagesAndShiftsItsMeasuresPages)
{
    TestScoreDocument doc;
    CPart* pFirst = scoretest::MakePart(doc, 1, 1);
    // CPart::SetPageImage counts pages from 1, while GetPageImage returns them from 0; "/c.tif"
    // set with 3 is therefore read back as 2.
    pFirst->SetPageImage(0, "/a.tif", 1, CString());
    pFirst->SetPageImage(1, "/b.tif", 1, CString());
    // A recognised page's part, outside the score.
    auto pOther = std::make_unique<CPart>(++doc.Counter());
    pOther->InitDefault(&doc.Score());
    pOther->GetManager()->AddSystem(nullptr, 1, true);
    pOther->SetPageImage(0, "/c.tif", 3, CString());
    CMeasure* pMoved = pOther->GetManager()->GetSystem(1)->GetMeasure(0);
    // Page 0 refers to the first image of its own part. After the append it must become 2, since
    // two images already stand before it.
    pMoved->SetRecogRect(RecogRect(CRect(1, 2, 3, 4), 0));

    pFirst->AppendPart(pOther.get(), false);
    EXPECT_EQ(pOther->GetPageImages().GetCount(), 0);
    EXPECT_EQ(pOther->GetManager()->GetSystemCount(), 0);
    // AppendPart has moved the systems and images over, so the emptied part can go while pMoved
    // stays valid as a measure of pFirst.
    pOther.reset();
    ASSERT_EQ(pFirst->GetPageImages().GetCount(), 3);
    CString strPath;
    int nPage = 0;
    ASSERT_TRUE(pFirst->GetPageImage(2, strPath, nPage));
    EXPECT_STREQ(strPath, "/c.tif");
    EXPECT_EQ(nPage, 2);
    EXPECT_EQ(pFirst->GetManager()->GetSystemCount(), 3);
    EXPECT_EQ(pMoved->GetRecogRect().page, 2);
    EXPECT_GRID_SOUND(pFirst);
}

TEST_F(PageImageTest, FindingMissingImagesSearchesTheHomeFolderAndStopsWhenCancelled)
{
    // The home folder is the temporary folder for this test.
    const QByteArray oldHome = qgetenv("HOME");
    // Must come before Qt is asked for the home folder, as that answer is taken from this
    // variable.
    qputenv("HOME", m_dir.path().toLocal8Bit());
    const QStringList homes = QStandardPaths::standardLocations(QStandardPaths::HomeLocation);
    ASSERT_FALSE(homes.isEmpty());
    const QString strHome = homes.front();
    EXPECT_EQ(strHome, m_dir.path());
    const QString strDeep = strHome + "/bv-page-image-test/deeper";
    ASSERT_TRUE(QDir().mkpath(strDeep));
    ASSERT_TRUE(scorefiletest::WriteTiff(strDeep + "/Lost.tif", 2, 8, 8, 300, Diagonal));

    PageImageList list;
    // The folder in the stored path does not exist; the file name Lost.tif is what the search has
    // to go by.
    EXPECT_FALSE(list.Set(0, "/gone/Lost.tif", 1, CString(), CString()));
    scorefiletest::RecordingProgress cancelled;
    cancelled.cancelled = true;
    // A cancelled search returns false and leaves the entry as it was, so the same list can be
    // searched again below.
    EXPECT_FALSE(list.FindMissing(&cancelled));
    EXPECT_FALSE(list.GetEntry(0)->IsFound());

    // A null progress is accepted: the search then runs without reporting. It goes down through
    // subfolders, as the file lies two levels below the home folder.
    EXPECT_TRUE(list.FindMissing(nullptr));
    EXPECT_TRUE(list.GetEntry(0)->IsFound());
    // Finding the file changes its path but not the page, which is the second of two in Lost.tif.
    EXPECT_EQ(list.GetEntry(0)->GetPageNumber(), 1);
    qputenv("HOME", oldHome);
}

} // namespace pageimagetest

namespace pageimagetest {

TEST_F(PageImageTest, PagesKnowTheirImageAndDrawItOnceRenderedFromTheCache)
{
    bvtest::ScopedGuiApp app;
    ASSERT_TRUE(Tiff("A/Page.tif", 1, 300));
    layouttest::LayoutFixture part(1, 12);
    part.UsePages(52000, 2 * 7008 + 5000 + 2000, 1000);
    part.Layout();
    ASSERT_GE(part.Pages().size(), 2u);
    CPart* pPart = part.Part();
    ASSERT_TRUE(pPart->SetPageImage(0, Path("A/Page.tif"), 1, CString()));
    // Page 1 names a file that is not there.
    pPart->SetPageImage(1, "/no/such/Scan.tif", 2, CString());

    CString strPath;
    int nPage = -1;
    ASSERT_TRUE(part.Pages()[0]->GetImageInfo(strPath, nPage));
    EXPECT_STREQ(strPath, Path("A/Page.tif"));
    EXPECT_EQ(nPage, 0);
    // The page reports its image information even though the file is missing; a page without an
    // entry returns false.
    EXPECT_TRUE(part.Pages()[1]->GetImageInfo(strPath, nPage));
    EXPECT_EQ(nPage, 1);
    if (part.Pages().size() > 2) {
        EXPECT_FALSE(part.Pages()[2]->GetImageInfo(strPath, nPage));
    }

    ScoreDrawContext context;
    context.SetScale(10);
    context.ResetGeometry(1);
    pPart->PlaceInView(context);
    PageImageList::BitmapCache cache;
    pPart->PreparePageImageCache(cache);
    // The cache has one slot for each image entry of the part, whatever the number of laid-out
    // pages.
    ASSERT_EQ(cache.size(), 2u);

    // A region away from every page renders nothing.
    const RECT far = {-5000, -5000, -4000, -4000};
    // Rendering happens on demand: a page outside the given region is skipped and its slot stays
    // null.
    pPart->DrawPageImages(context, &far, cache);
    EXPECT_EQ(cache[0], nullptr);

    // A null region means no limit, so both pages are drawn now and the one with a file fills its
    // slot.
    pPart->DrawPageImages(context, nullptr, cache);
    ASSERT_NE(cache[0], nullptr);
    EXPECT_EQ(cache[1], nullptr) << "a missing image draws its message, nothing is cached";
    const CBitmap* pFirst = cache[0].get();
    pPart->DrawPageImages(context, nullptr, cache);
    EXPECT_EQ(cache[0].get(), pFirst) << "the cached image is drawn again, not rendered anew";
}

} // namespace pageimagetest
