// The recognition job on drawn kit pages: page images loaded from files,
// page preparation's resolution and paper rules, the workers over a list
// with separators, unreadable and failing pages, the failure question and
// Cancel, the skew retry, the summary, and the same score from one worker
// and from eight.
#include "Recognition/RecogThread/PageDriver.h"
#include "Recognition/RecogThread/RecogEngine.h"

#include "Document/Document.h"
#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageFiles.h"
#include "ImageEditor/ImageHolders.h"
#include "Kit.h"
#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Job/RecogList.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Recognition/ocr/TesseractOcr.h"
#include "ResourceStrings.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Model/Staff.h"
#include "Score/Chunks/TieChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Model/SystemManager.h"
#include "support/ScopedGuiApp.h"
#include "support/SourceTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <tuple>
#include <vector>

namespace recogjobtest {

using namespace bv;

// The dialog as the job sees it: scripted answers, calls counted.
class ScriptedProgress : public IRecogWorkerProgress
{
public:
    // The second argument is what Ask returns to every question; a test that passes none answers 1
    // throughout. The first is only reported back through GetWorkerCount. The engine gets its own
    // worker count in its constructor, so a test passes the same number to both.
    explicit ScriptedProgress(int nWorkers, int nAnswer = 1) : m_nWorkers(nWorkers), m_nAnswer(nAnswer) {}
    int GetWorkerCount() const override { return m_nWorkers; }
    // No worker has a progress object of its own here, so a job run with this dialog has to cope
    // with null for each of them.
    IScoreProgress* GetWorker(int) override { return nullptr; }
    void SetWorkerText(int, const CString& strText) override
    {
        // Workers report their page from their own threads, so the list is filled under the lock.
        // The texts stand in the order the workers got there, which can differ from run to run; a
        // test that compares them sorts them first.
        std::lock_guard<std::mutex> lock(m_mutex);
        texts.emplace_back(strText.GetString());
    }
    void UnitDone() override { ++unitsDone; }
    bool IsCancelled() const override { return cancelled.load(); }
    void CancelAll() override { cancelled = true; }
    void ResetWorker(int) override {}
    void SetTextId(UINT nID) override { textIds.push_back(nID); }
    void BeginFinishing() override { ++finishing; }
    int Ask(const CString& strText, const CString& strCaption) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Caption and text are kept as one string, "caption: text", so a test can compare a
        // question whole or just check that none was asked.
        questions.emplace_back(std::string(strCaption.GetString()) + ": " + strText.GetString());
        return m_nAnswer;
    }

    // The counters and the cancel flag are atomic because they can be touched from several threads
    // at once, without taking the mutex that guards the two string lists.
    std::atomic<int> unitsDone{0};
    std::atomic<bool> cancelled{false};
    std::atomic<int> finishing{0};
    std::vector<UINT> textIds;
    std::vector<std::string> texts;
    std::vector<std::string> questions;

private:
    int m_nWorkers;
    int m_nAnswer;
    std::mutex m_mutex;
};

// Gives each test a temporary folder, a GUI application and a document, with helpers that draw kit
// pages, write them as TIFF files and run the job over them. Expected counts come from the drawn
// page's own truth record, so a changed drawing changes the expectation with it.
class RecogJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test writes files into
        // a folder that could not be made.
        ASSERT_TRUE(m_dir.isValid());
        res::RegisterResourceStringTable();
    }

    std::string Path(const std::string& name) const { return m_dir.path().toStdString() + "/" + name; }

    // The standard pages are built once and shared by all calls. An unknown name is recorded as a
    // failure and gives an empty page; ASSERT cannot be used here, since the function returns a
    // value.
    static omrkit::RenderedPage Draw(const std::string& page, int nDpi = 300, double dRotation = 0)
    {
        omrkit::Variant variant;
        variant.name = "test";
        variant.dpi = nDpi;
        variant.rotation = dRotation;
        static const std::vector<omrkit::PageSpec> s_pages = omrkit::StandardPages();
        const omrkit::PageSpec* pSpec = omrkit::FindPage(s_pages, page);
        EXPECT_NE(pSpec, nullptr) << page;
        return pSpec ? omrkit::Render(*pSpec, variant) : omrkit::RenderedPage();
    }

    // The pages into one multi-page Group 4 file.
    std::string WriteTiff(const std::string& name, const std::vector<const DibImage*>& pages)
    {
        // The first page is saved with 0 as the last argument and each later one with 1, which
        // adds it to the same file; page n of the file is therefore pages[n - 1]. The images stay
        // the caller's: WriteBlank frees its page after this call, and drawn pages are passed as
        // bare pointers out of their holders.
        const std::string path = Path(name);
        for (size_t i = 0; i < pages.size(); ++i) {
            CGear gear;
            EXPECT_EQ(gear.SetImage(const_cast<DibImage*>(pages[i])), 0);
            EXPECT_EQ(gear.SaveImageFile(path.c_str(), kImageFormatSaveG4, i == 0 ? 0 : 1), 0) << i;
        }
        return path;
    }

    std::string WriteBlank(const std::string& name, int nWidth, int nHeight, int nDpi)
    {
        DibImage* pPage = NewBilevelImage(nHeight, nWidth);
        EXPECT_NE(pPage, nullptr);
        // Filled with 1 bits, a page without ink. The resolution has to be set before the file is
        // written, because the tests of page sizes and resolution correction read it back from
        // there.
        FillImageRect(pPage, 0, 0, nWidth, nHeight, 1);
        SetImageXDpi(pPage, nDpi);
        SetImageYDpi(pPage, nDpi);
        const std::string path = WriteTiff(name, {pPage});
        FreeDibImage(pPage);
        return path;
    }

    // Counts the drawn systems, which is what the summary and the page statistics report. The
    // score's own GetSystemCount is compared with Bars instead.
    static int Systems(const omrkit::RenderedPage& page) { return page.truth["systems"].toArray().size(); }
    // Drawn bars: the barlines that close a measure (not a system's
    // opening line), which the barline alignment turns into the part's bars.
    static int Bars(const omrkit::RenderedPage& page)
    {
        int n = 0;
        // The comparison adds 1 or 0. An opening line followed by two single barlines and a final
        // one counts as 3.
        for (const QJsonValue& b : page.truth["barlines"].toArray())
            n += b.toObject()["kind"].toString() != QLatin1String("opening");
        return n;
    }

    // A page of its own file prepared by the job and run once through the
    // page driver as a first attempt, which may report a skew.
    struct FirstAttempt
    {
        // The comma expression sets the page score's id counter before the page result is built on
        // that score. A member initializer has no other place for a step that must come between
        // two members.
        explicit FirstAttempt(const std::string& path)
            : pPage(list.Append(path.c_str(), 1)), result((pageScore.UseOwnIdCounter(0), &pageScore), nullptr),
              worker(nullptr, 0), job(&score, &list, 1)
        {
            // The result must have a part open before a page is recognized into it. Tests that go
            // on to use the result close it with EndPart after releasing the page's images.
            result.StartPart();
            worker.m_pPageResult = &result;
            request.pPage = pPage;
        }
        // Has to succeed before Recognize, since it fills the request with the page images that
        // the recognizer reads.
        bool Prepare() { return job.PreparePage(request, worker); }
        int Recognize()
        {
            // Marked as a first attempt, a skewed page makes the call return 0 with the skew in
            // nReportedSkew and no system added; a level page is recognized at once and returns 1.
            // For the second attempt a test clears both request fields and calls the recognizer
            // itself.
            request.nFirstAttempt = 1;
            return worker.Recognizer().RecognizePage(request, nullptr);
        }

        // Members are built in the order they are declared, whatever the initializer list says:
        // the list before the page appended to it, the page score before the result that points to
        // it, the score and list before the job. Moving one of them can hand a constructor an
        // object that does not exist yet.
        CRecogList list;
        CRecogPage* pPage;
        CScore pageScore;
        CRecogPageResult result;
        CRecogThread worker;
        // The job is built on this score, while the recognized page goes into pageScore through
        // the result. A test of the first attempt therefore looks at the result's statistics and
        // not at this score.
        CScore score;
        CRecogJobEngine job;
        RecogPageRequest request;
    };

    // The page file through the whole job: systems and staves of its parts.
    static std::vector<std::pair<int, int>> RecognizedShapes(const std::string& path)
    {
        CRecogList whole;
        whole.Append(path.c_str(), 1);
        CScore wholeScore;
        // One worker and no dialog: the run must do its own skew retry without anyone to report
        // to, which the skew tests rely on when they send the same file through here.
        CRecogJobEngine wholeJob(&wholeScore, &whole, 1);
        EXPECT_TRUE(wholeJob.Run(nullptr));
        return PartShapes(wholeScore);
    }

    // Systems (bars of the part) and staves of every part of the score.
    static std::vector<std::pair<int, int>> PartShapes(const CScore& score)
    {
        // One pair for each part in score order. The first number grows with the measures and not
        // with the lines on the page: a part of two pages with four bars each and one stave gives
        // {8, 1}.
        std::vector<std::pair<int, int>> shapes;
        for (int p = 0; p < score.GetPartCount(); ++p) {
            const CSystemManager* pManager = score.GetPart(p)->GetManager();
            shapes.emplace_back(pManager->GetSystemCount(), pManager->GetStaffCount());
        }
        return shapes;
    }

    // The job over the list into the score of a document (only a score of a
    // document writes a file).
    bool RecogniseForSaving(CRecogList& list, CScore& score, int nWorkers)
    {
        // The score gets its document and an id counter of its own before the job merges pages
        // into it, so the merged objects are numbered in the score that is later saved.
        score.SetDocument(&m_document);
        score.UseOwnIdCounter(0);
        ScriptedProgress progress(nWorkers);
        CRecogJobEngine job(&score, &list, nWorkers);
        return job.Run(&progress);
    }

    // The score saved under the name and read back into reopened.
    void SaveAndReopen(CScore& score, const std::string& name, CScore& reopened)
    {
        const std::string saved = Path(name);
        {
            // The inner block ends the writer's life before the reader opens the same file.
            // SaveToFile is reached only if WriteEnf succeeded, so a half-written score is not
            // saved.
            EnfStreamWriter writer(CString(saved.c_str()));
            ASSERT_TRUE(score.WriteEnf(writer) && writer.SaveToFile());
        }
        EnfStreamReader reader(CString(saved.c_str()));
        // The order matters: load the bytes, read the file header, check the magic, and only then
        // read the score. A failed ASSERT leaves just this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop their own test as well.
        ASSERT_TRUE(reader.LoadFile());
        reader.ReadFileHeader();
        ASSERT_TRUE(reader.HasEnfMagic());
        reopened.UseOwnIdCounter(0);
        ASSERT_TRUE(reopened.ReadEnf(reader, nullptr));
    }

    // Declared first, the application is built before the document and the folder and destroyed
    // after them, and it outlives every score and job a test body makes.
    bvtest::ScopedGuiApp m_app;
    struct Document : bv::CDocument
    {
    } m_document;
    QTemporaryDir m_dir;
};

// ---- page preparation's arithmetic ----------------------------------------------------------

TEST(PagePreparation, LowResolutionsThatOverfillTheLetterPageAreCorrected)
{
    struct Case
    {
        const char* name;
        int width, height, dpi, expected;
    };
    // An expected 0 means the stated resolution stays. 1350 x 1650 at 150 dpi is 9 x 11 inches,
    // too wide for a letter page, and gets 157, at which 1650 rows make about 10.5 inches. 1200
    // columns are 8 inches and stay. 1275 columns are exactly 8.5 inches, so the width alone does
    // not settle it, and the 11 inches of height lead to the correction.
    const Case cases[] = {
        {"9 x 11 inches at 150 dpi", 1350, 1650, 150, 157},
        {"200 dpi is trusted", 1700, 2200, 200, 0},
        {"300 dpi is trusted", 2550, 3300, 300, 0},
        {"narrower than 8.5 inches", 1200, 1650, 150, 0},
        {"exactly 8.5 inches wide: the height decides", 1275, 1650, 150, 157},
        {"no resolution", 1350, 1650, 0, 0},
    };
    for (const Case& c : cases) {
        // The function takes pixels per metre, as an image header stores them, so the cases
        // convert first: 150 dpi becomes about 5906. The rounding must not shift the corrected
        // result.
        const int nPels = DpiToPelsPerMeter(c.dpi);
        EXPECT_EQ(CorrectedPageResolution(c.width, c.height, nPels, nPels), c.expected) << c.name;
    }
}

TEST(PagePreparation, PaperClassesLandscapeAndSkewAngles)
{
    struct Case
    {
        double width, height;
        int expected;
    };
    // The last case is the first one lying on its side: 11 x 8.5 has to fall in the same class as
    // 8.5 x 11.
    for (const Case& c : {Case{8.5, 11, 0}, Case{8.27, 11.69, 1}, Case{8.5, 14, 2}, Case{11, 17, 3}, Case{11, 8.5, 0}})
        EXPECT_EQ(PaperSizeClass(c.width, c.height), c.expected) << c.width << " x " << c.height;
    // A skew of n means one pixel of drift in n pixels, about 57.3 / n degrees, and the turn back
    // has the opposite sign: 100 gives -0.573 and -100 gives 0.573. 0 stands for a level page and
    // must give exactly 0, not a division by zero.
    EXPECT_NEAR(SkewRotationDegrees(100), -0.5729, 1e-3);
    EXPECT_NEAR(SkewRotationDegrees(-100), 0.5729, 1e-3);
    EXPECT_EQ(SkewRotationDegrees(0), 0.0);
}

TEST(PagePreparation, TheDriverReadsTheResolutionAsTheFileStatesIt)
{
    struct Case
    {
        int xPels, yPels, expected;
    };
    // Three stated resolutions must survive the trip through whole pixels per metre without being
    // off by one. Zero, negative and absurdly large values fall back to 300.
    const Case cases[] = {
        {DpiToPelsPerMeter(300), DpiToPelsPerMeter(300), 300},
        {DpiToPelsPerMeter(200), DpiToPelsPerMeter(200), 200},
        {DpiToPelsPerMeter(157), DpiToPelsPerMeter(157), 157},
        {0, 0, 300},
        {-5, -5, 300},
        {INT32_MAX, INT32_MAX, 300},
    };
    for (const Case& c : cases) {
        BITMAPINFOHEADER header{};
        header.biXPelsPerMeter = c.xPels;
        header.biYPelsPerMeter = c.yPels;
        EXPECT_EQ(PageDpiFromHeader(&header), c.expected) << c.xPels;
    }
    CPageRecognizer rec;
    rec.SetPage(1700, 2200, 200);
    // Rows are padded to four bytes: 1700 pixels need 212.5 bytes, and (1700 + 31) >> 3 is 216,
    // already a multiple of four. Dropping the 31 would give 212 and cut off the last pixels.
    EXPECT_EQ(rec.m_pPageInfo->bytesPerRow, ((1700 + 31) >> 3) & ~3);
    EXPECT_EQ(rec.m_nSmallUnit, 3);
    EXPECT_EQ(rec.m_nLargeUnit, 33);
}

// ---- page images -----------------------------------------------------------------------------

TEST_F(RecogJobTest, APageLoadsItsBilevelGrayAndTextEngineImages)
{
    // The same drawing at two resolutions, so the two pages of the file differ in width and stated
    // dpi. Loading page 2 by mistake from page 1 would show in both checks below.
    const omrkit::RenderedPage a = Draw("single");
    const omrkit::RenderedPage b = Draw("single", 200);
    const std::string path = WriteTiff("two.tif", {a.bilevel.get(), b.bilevel.get()});

    CRecogPage second(path.c_str(), 2);
    ASSERT_TRUE(second.LoadImages(1));
    EXPECT_TRUE(second.HasImages());
    EXPECT_EQ(second.GetBilevel().GetImageFormat(nullptr), 1);
    EXPECT_EQ(second.GetGray().GetImageFormat(nullptr), 8);
    EXPECT_FALSE(second.GetSource().HasImage()) << "the source holder is emptied";
    ASSERT_EQ(second.GetBilevel().Rotate(0.5), 0);
    EXPECT_EQ(second.GetBilevel().preview, nullptr) << "a page in recognition is never shown";
    EXPECT_EQ(second.GetHeader().width, GetImageWidth(b.bilevel.get()));
    EXPECT_EQ(PageDpiFromHeader(second.GetBilevel().GetImageHeader()), 200);
    ASSERT_NE(second.GetTesseractCopy(), nullptr);
    EXPECT_TRUE(second.GetTesseractCopy()->IsValid()) << "the text engine reads page 2 of the TIFF";
    EXPECT_TRUE(second.LoadImages(1)) << "loaded images answer at once";

    // With 0 the page stays in the source holder and no working images are made, so HasImages is
    // false although the file was read. With 1, as above, the source is converted and emptied.
    CRecogPage unconverted(path.c_str(), 1);
    ASSERT_TRUE(unconverted.LoadImages(0));
    EXPECT_TRUE(unconverted.GetSource().HasImage());
    EXPECT_FALSE(unconverted.HasImages());

    // Releasing drops the header too, so the size and resolution have to be taken from a page
    // before this call.
    second.ReleaseImages();
    EXPECT_FALSE(second.HasImages());
    EXPECT_FALSE(second.HasHeader());
}

TEST_F(RecogJobTest, PagesThatCannotBeReadLoadNothingAndThrowNothing)
{
    const std::string text = Path("notes.tif");
    // The stream is a temporary: it is closed and its text written out at the end of this
    // statement, before a page tries to open the file.
    std::ofstream(text) << "not an image at all";
    const std::string blank = WriteBlank("blank.tif", 64, 40, 300);
    struct Case
    {
        const char* name;
        std::string path;
        int page;
    };
    // Pages of a file are numbered from 1 and the blank file holds one, so both 2 and 0 must fail,
    // the first as past the end and the second as no page at all.
    const Case cases[] = {
        {"missing file", Path("missing.tif"), 1},
        {"text named .tif", text, 1},
        {"page past the end", blank, 2},
        {"page 0", blank, 0},
    };
    for (const Case& c : cases) {
        CRecogPage page(c.path.c_str(), c.page);
        EXPECT_FALSE(page.LoadImages(1)) << c.name;
        EXPECT_FALSE(page.HasImages()) << c.name;
    }
    // An entry with page number 0 and a list of its own is a group, the separator the other tests
    // put between parts. It has no image to load, whatever its name.
    CRecogPage group("/part", 0, new CRecogList);
    EXPECT_FALSE(group.LoadImages(1));
}

// The document only notes page sizes; the workers load the pages.
TEST_F(RecogJobTest, PageSizesAreReadWithoutLoadingAPage)
{
    // The sizes in inches are 8.5 x 11, 17 x 2 and 40 x 40. The last is read, but its 100 dpi is
    // not trusted, so it must not count toward the largest size.
    const std::string letter = WriteBlank("letter.tif", 2550, 3300, 300);
    const std::string wide = WriteBlank("wide.tif", 3400, 400, 200);
    const std::string coarse = WriteBlank("coarse.tif", 4000, 4000, 100);
    CRecogList list;
    struct Case
    {
        const char* name;
        std::string path;
        int page;
        bool read;
    };
    const Case cases[] = {
        {"8.5 x 11 at 300 dpi", letter, 1, true},
        {"17 x 2 at 200 dpi", wide, 1, true},
        {"100 dpi: read, not trusted", coarse, 1, true},
        {"page past the end", letter, 2, false},
        {"missing file", Path("missing.tif"), 1, false},
    };
    for (const Case& c : cases) {
        // All cases go into one list, so the largest sizes checked after the loop build up over
        // them. Width and height are kept apart: 17 comes from the wide page and 11 from the
        // letter page, though no page is 17 x 11.
        CRecogPage* pPage = list.Append(c.path.c_str(), c.page);
        EXPECT_EQ(list.NotePageSizeOf(*pPage), c.read) << c.name;
        EXPECT_FALSE(pPage->HasHeader()) << c.name << ": nothing decoded";
    }
    EXPECT_DOUBLE_EQ(list.GetLargestWidth(), 17.0);
    EXPECT_DOUBLE_EQ(list.GetLargestHeight(), 11.0);
    // A page outside the list, loaded in full, shows the contrast: once the images are there, the
    // header can be read and holds the pixels and resolution written to the file.
    CRecogPage loaded(letter.c_str(), 1);
    ASSERT_TRUE(loaded.LoadImages(1));
    RecogImageHeader header;
    ASSERT_TRUE(loaded.ReadHeader(header));
    EXPECT_EQ(header.width, 2550);
    EXPECT_EQ(header.height, 3300);
    EXPECT_EQ(PixelsPerMetreToDpi(header.xPixelsPerMetre), 300);
}

// ---- the job ---------------------------------------------------------------------------------

TEST_F(RecogJobTest, AThreePageFileBecomesOnePartWithEveryDrawnSystem)
{
    const omrkit::RenderedPage pages[] = {Draw("piano"), Draw("group"), Draw("single")};
    const std::string path = WriteTiff("three.tif", {pages[0].bilevel.get(), pages[1].bilevel.get(), pages[2].bilevel.get()});
    CRecogList list;
    // The group entry comes first and the three pages follow it with no separator between, which
    // is what makes them one part.
    list.Append("three", 0, new CRecogList);
    for (int n = 1; n <= 3; ++n)
        list.Append(path.c_str(), n);

    CScore score;
    ScriptedProgress progress(4);
    CRecogJobEngine job(&score, &list, 4);
    ASSERT_TRUE(job.Run(&progress));
    EXPECT_TRUE(progress.questions.empty());
    EXPECT_EQ(progress.unitsDone.load(), 3);
    // The order of the ids is checked along with their presence: running first, finishing once the
    // pages are through.
    EXPECT_EQ(progress.textIds, (std::vector<UINT>{kStrRecognitionRunning, kStrRecognitionFinishing}));
    EXPECT_EQ(progress.finishing.load(), 1);
    ASSERT_EQ(score.GetPartCount(), 1) << "the pages after one separator continue one part";
    // The part is counted in bars over all three pages, while the summary below counts the drawn
    // systems, so the two totals come from different entries of the truth record.
    EXPECT_EQ(score.GetPart(0)->GetManager()->GetSystemCount(), Bars(pages[0]) + Bars(pages[1]) + Bars(pages[2]));

    RecogSummary summary;
    // The results are attached after the run. The group page has the systems with the most staves,
    // three, so the largest count is that page's own number of systems; the single page supplies
    // the smallest, one.
    job.AttachResults(summary);
    EXPECT_EQ(summary.nPages, 3);
    EXPECT_EQ(summary.nSystems, Systems(pages[0]) + Systems(pages[1]) + Systems(pages[2]));
    EXPECT_EQ(summary.nLargestParts, 3) << "the group page's systems";
    EXPECT_EQ(summary.nLargestCount, Systems(pages[1]));
    EXPECT_EQ(summary.nSmallestParts, 1);
    // Wait cursors opened during the run must all be closed again, by whichever way a page left
    // the job.
    EXPECT_EQ(CRecogJobEngine::OpenWaitCursors(), 0);
    std::vector<std::string> texts = progress.texts;
    // Four workers may pick up and announce the pages in any order, so the texts are sorted before
    // comparing.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"three.tif, p. 1", "three.tif, p. 2", "three.tif, p. 3"}));
}

TEST_F(RecogJobTest, SeparatorsAndUnreadablePagesStartPartsAndTwoInARowStartOne)
{
    const omrkit::RenderedPage single = Draw("single");
    const std::string path = WriteTiff("one.tif", {single.bilevel.get()});
    struct Case
    {
        const char* name;
        std::vector<std::string> entries; // "[" a separator, "!" an unreadable page
        std::vector<std::pair<int, int>> parts; // pages and staves of each part
    };
    // An unreadable page splits a part just as a separator does, and the run still succeeds. Two
    // separators in a row leave no empty part behind, and a list that starts with a page needs no
    // separator.
    const Case cases[] = {
        {"one separator", {"[", "p", "p"}, {{2, 1}}},
        {"two separators in a row", {"[", "[", "p", "p"}, {{2, 1}}},
        {"a separator between", {"[", "p", "[", "p"}, {{1, 1}, {1, 1}}},
        {"an unreadable page between", {"[", "p", "!", "p"}, {{1, 1}, {1, 1}}},
        {"no separator first", {"p", "p"}, {{2, 1}}},
    };
    for (const Case& c : cases) {
        CRecogList list;
        for (const std::string& entry : c.entries) {
            if (entry == "[")
                list.Append("part", 0, new CRecogList);
            else
                list.Append(entry == "!" ? Path("missing.tif").c_str() : path.c_str(), 1);
        }
        CScore score;
        CRecogJobEngine job(&score, &list, 1);
        ASSERT_TRUE(job.Run(nullptr)) << c.name;
        std::vector<std::pair<int, int>> want = c.parts;
        for (auto& [bars, staves] : want)
            bars *= Bars(single);
        EXPECT_EQ(PartShapes(score), want) << c.name;
        EXPECT_EQ(CRecogJobEngine::OpenWaitCursors(), 0) << c.name;
    }
}

TEST_F(RecogJobTest, APartTakesTheNameOfTheGroupEntryThatStartsIt)
{
    const omrkit::RenderedPage single = Draw("single");
    const std::string path = WriteTiff("one.tif", {single.bilevel.get()});
    struct Case
    {
        const char* name;
        std::vector<std::string> entries; // "[name" a group entry, "!" an unreadable page, "p" a page
        int nWorkers;
        std::vector<std::string> parts;
    };
    const std::string queued = std::string("[") + kQueuedFilesGroup;
    // The last entry before a page gives the name, so "Flute" is lost to "Oboe". "Viola" outlives
    // its unreadable first page and goes to the part the next page starts. The entry for queued
    // files is a container and not a title: its name must not reach the score.
    const Case cases[] = {
        {"two named parts", {"[Violin", "p", "p", "[Cello", "p"}, 4, {"Violin", "Cello"}},
        {"the queued files' entry", {queued, "p", "p"}, 1, {""}},
        {"no group entry", {"p"}, 1, {""}},
        {"an unreadable first page", {"[Viola", "!", "p"}, 1, {"Viola"}},
        {"two entries in a row", {"[Flute", "[Oboe", "p"}, 1, {"Oboe"}},
    };
    for (const Case& c : cases) {
        CRecogList list;
        for (const std::string& entry : c.entries) {
            if (entry[0] == '[')
                list.Append(entry.substr(1).c_str(), 0, new CRecogList);
            else
                list.Append(entry == "!" ? Path("missing.tif").c_str() : path.c_str(), 1);
        }
        CScore score;
        CRecogJobEngine job(&score, &list, c.nWorkers);
        ASSERT_TRUE(job.Run(nullptr)) << c.name;
        std::vector<std::string> names;
        for (int p = 0; p < score.GetPartCount(); ++p)
            names.emplace_back(score.GetPart(p)->GetOwnName().GetString());
        EXPECT_EQ(names, c.parts) << c.name;
    }
}

TEST_F(RecogJobTest, AListOfSeparatorsOnlyBuildsNoScore)
{
    CRecogList list;
    list.Append("a", 0, new CRecogList);
    list.Append("b", 0, new CRecogList);
    CScore score;
    ScriptedProgress progress(8);
    // Eight workers find nothing to do: the run must end by itself, report false and leave the
    // score without a part and the job without a page result.
    CRecogJobEngine job(&score, &list, 8);
    EXPECT_FALSE(job.Run(&progress));
    EXPECT_EQ(score.GetPartCount(), 0);
    EXPECT_EQ(job.PageResultCount(), 0);
}

TEST_F(RecogJobTest, ALowResolutionPageIsCorrectedAndTheCallbackHears)
{
    const std::string path = WriteBlank("low.tif", 1350, 1650, 150);
    std::atomic<int> corrections{0};
    // The callback holds a reference to the local counter, so it must not stay installed once this
    // test ends; the last lines install the engine again without it and clear the factory.
    InstallRecognitionEngine([&corrections]() { ++corrections; });
    CRecogList list;
    CRecogPage* pPage = list.Append(path.c_str(), 1);
    // The worker is not started as a thread here. The test calls the job's steps itself, in the
    // order a worker needs them: prepare the page, use the images, release them.
    CRecogThread worker(nullptr, 0);
    CScore score;
    CRecogJobEngine job(&score, &list, 1);
    RecogPageRequest request;
    request.pPage = pPage;
    ASSERT_TRUE(job.PreparePage(request, worker));
    // 1350 x 1650 at 150 dpi is the 9 x 11 inch case of the arithmetic test. The corrected value
    // has to be in the image handed to recognition, not just reported to the callback.
    EXPECT_EQ(PageDpiFromHeader(request.ocrImages.bilevel), 157);
    EXPECT_EQ(corrections.load(), 1);
    EXPECT_EQ(request.nPageNumber, 1);
    job.ReleasePageImages(request, worker);
    EXPECT_EQ(CRecogJobEngine::OpenWaitCursors(), 0);

    const std::string trusted = WriteBlank("trusted.tif", 1700, 2200, 200);
    CRecogPage* pTrusted = list.Append(trusted.c_str(), 1);
    // A fresh request, so that no image pointer or page number of the first page is carried into
    // the second. 1700 x 2200 at 200 dpi is 8.5 x 11 inches and needs no correction, hence the
    // counter stays at 1.
    request = RecogPageRequest{};
    request.pPage = pTrusted;
    ASSERT_TRUE(job.PreparePage(request, worker));
    EXPECT_EQ(PageDpiFromHeader(request.ocrImages.bilevel), 200);
    EXPECT_EQ(corrections.load(), 1) << "a trusted resolution is not reported";
    job.ReleasePageImages(request, worker);
    InstallRecognitionEngine();
    SetRecogJobEngineFactory({});
}

TEST_F(RecogJobTest, ALongPathReachesThePageWhole)
{
    std::string folder = m_dir.path().toStdString();
    // Grows the path one folder at a time until it has at least 300 characters, so a fixed buffer
    // shorter than that anywhere on the way to the request would cut it.
    while (folder.size() < 300)
        folder += "/a-rather-long-folder-name-for-the-scans";
    // The folders must exist before the page is written. WriteBlank puts the temporary folder in
    // front of the name it gets, so the name has that folder and its slash taken off first.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const std::string name = folder.substr(m_dir.path().size() + 1) + "/page.tif";
    const std::string path = WriteBlank(name, 300, 200, 300);
    ASSERT_GT(path.size(), 300u);
    CRecogList list;
    list.Append(path.c_str(), 1);
    CScore score;
    CRecogJobEngine job(&score, &list, 1);
    CRecogThread worker(nullptr, 0);
    RecogPageRequest request;
    // Fetching takes the next page of the list and prepares it in one step, marking it as a first
    // attempt so that a skew can be reported. With the one page used up, the next fetch reports
    // the end of the list.
    ASSERT_EQ(job.FetchNextPage(request, worker, 0), CRecogJobEngine::kPageReady);
    EXPECT_EQ(std::string(request.strFileName.GetString()), path);
    EXPECT_EQ(request.nFetchMark, 4);
    EXPECT_EQ(request.nFirstAttempt, 1);
    job.ReleasePageImages(request, worker);
    EXPECT_EQ(job.FetchNextPage(request, worker, 0), CRecogJobEngine::kListEnd);
}

TEST_F(RecogJobTest, ASkewedPageIsTurnedOnceAndRecognised)
{
    const omrkit::RenderedPage turned = Draw("piano", 300, 1.0);
    const std::string path = WriteTiff("turned.tif", {turned.bilevel.get()});

    // The driver reports the skew on the first attempt only.
    FirstAttempt first(path);
    CRecogPageResult& result = first.result;
    CRecogThread& worker = first.worker;
    CRecogJobEngine& job = first.job;
    RecogPageRequest& request = first.request;
    ASSERT_TRUE(first.Prepare());
    EXPECT_EQ(first.Recognize(), 0);
    const int nSkew = request.nReportedSkew;
    ASSERT_NE(nSkew, 0) << "a page turned by one degree is skewed";
    EXPECT_EQ(result.GetStatistics().systemsAdded, 0) << "nothing is added before the skew report";
    // Kept for its address alone: after the reload the old image may be gone, so the pointer is
    // compared and not read.
    const Pix* pBefore = request.ocrImages.pix;
    ASSERT_NE(pBefore, nullptr);
    // Turns the page's images and points the request at the new ones. Had the request kept the old
    // text engine copy, text would be read from an image that no longer matches the turned staves.
    ASSERT_TRUE(job.RotateAndReloadPage(request, worker, nSkew));
    ASSERT_NE(request.ocrImages.pix, nullptr);
    EXPECT_NE(request.ocrImages.pix, pBefore) << "the text engine's copy is turned with the page";
    EXPECT_EQ(request.ocrImages.pix, first.pPage->GetTesseractCopy()->Get());
    // Both fields are cleared for the second try. The mark would let the recognizer stop at a skew
    // again, and the old skew would still be there for the check that none is reported this time.
    request.nFirstAttempt = 0;
    request.nReportedSkew = 0;
    EXPECT_EQ(worker.Recognizer().RecognizePage(request, nullptr), 1);
    EXPECT_EQ(request.nReportedSkew, 0);
    EXPECT_EQ(result.GetStatistics().systemsAdded, Systems(turned));
    job.ReleasePageImages(request, worker);
    EXPECT_EQ(CRecogJobEngine::OpenWaitCursors(), 0);
    result.EndPart();

    // Through the job.
    EXPECT_EQ(RecognizedShapes(path), (std::vector<std::pair<int, int>>{{Bars(turned), 2}}));
}

TEST_F(RecogJobTest, AToppledPageWithThinStaffLinesIsTurnedAndRecognised)
{
    struct Case
    {
        const char* name;
        double rotation; // degrees
        bool turned;     // the first attempt reports a skew
    };
    // Lines of one or two pixels on a page turned by a degree and a half run
    // through the rows in short pieces: staff detection finds no stave whose
    // drift would tell the skew.
    const Case cases[] = {
        {"turned down to the right", 1.5, true},
        {"turned up to the right", -1.5, true},
        {"level", 0, false},
    };
    static const std::vector<omrkit::PageSpec> s_pages = omrkit::StandardPages();
    const omrkit::PageSpec* pPiano = omrkit::FindPage(s_pages, "piano");
    ASSERT_NE(pPiano, nullptr);
    omrkit::PageSpec spec = *pPiano;
    spec.lineThickness = 1.5;
    for (const Case& c : cases) {
        omrkit::Variant variant;
        variant.name = "test";
        variant.rotation = c.rotation;
        const omrkit::RenderedPage page = omrkit::Render(spec, variant);
        const std::string path = WriteTiff(std::string("thin-") + c.name + ".tif", {page.bilevel.get()});

        FirstAttempt first(path);
        ASSERT_TRUE(first.Prepare()) << c.name;
        // A turned page must stop with 0 and leave its systems for the second attempt. The level
        // one must be recognized at once: a skew reported there would turn a straight page.
        EXPECT_EQ(first.Recognize(), c.turned ? 0 : 1) << c.name;
        const int nSkew = first.request.nReportedSkew;
        if (c.turned) {
            // Turned back by the angle it was turned by, within a tenth of a degree.
            ASSERT_NE(nSkew, 0) << c.name;
            // At 57.3 / n degrees, a tenth of a degree around 1.5 allows a skew of 36 to 40
            // pixels; 41 gives 1.40 and fails. The sign counts too: a page turned by 1.5 needs
            // -1.5, and the wrong sign would double the tilt.
            EXPECT_NEAR(SkewRotationDegrees(nSkew), -c.rotation, 0.1) << c.name;
            EXPECT_EQ(first.result.GetStatistics().systemsAdded, 0) << c.name;
        } else {
            EXPECT_EQ(nSkew, 0) << c.name;
        }
        first.job.ReleasePageImages(first.request, first.worker);
        first.result.EndPart();

        // Through the job, as the program runs it.
        EXPECT_EQ(RecognizedShapes(path), (std::vector<std::pair<int, int>>{{Bars(page), 2}})) << c.name;
    }
}

TEST_F(RecogJobTest, ALastSystemEndingLeftOfThePageMiddleIsRead)
{
    struct Case
    {
        const char* name;
        int dpi;
        double right; // of the last system
    };
    // Two full systems and a last one of two measures that ends left of the
    // page's middle, as engravers leave a piece's last line.
    const Case cases[] = {
        {"300 dpi", 300, 1000},
        {"200 dpi, thin lines", 200, 1000},
    };
    for (const Case& c : cases) {
        omrkit::PageSpec spec;
        spec.name = "shortlast";
        // The tops stand at 300 and 880, and the last system follows at 1460, so all three are
        // evenly spaced and only the length sets the last one apart.
        for (int k = 0; k < 2; ++k)
            spec.systems.push_back(omrkit::System(300 + k * 580, 2, omrkit::GroupMark::Brace, true,
                                                  {{740, omrkit::BarKind::Single}, {1280, omrkit::BarKind::Single},
                                                   {2346, omrkit::BarKind::Single}}));
        omrkit::SystemSpec last = omrkit::System(1460, 2, omrkit::GroupMark::Brace, true,
                                                 {{600, omrkit::BarKind::Single}, {c.right - 25, omrkit::BarKind::Final}});
        // The right end is moved in after the system is made, and its final barline stands 25
        // before that end, at 975. The coordinates are the same for both cases; the resolution is
        // applied when the page is rendered.
        last.right = c.right;
        spec.systems.push_back(last);
        omrkit::Variant variant;
        variant.name = "test";
        variant.dpi = c.dpi;
        const omrkit::RenderedPage page = omrkit::Render(spec, variant);
        const std::string path = WriteTiff("shortlast.tif", {page.bilevel.get()});
        CRecogList list;
        list.Append(path.c_str(), 1);
        CScore score;
        CRecogJobEngine job(&score, &list, 1);
        ASSERT_TRUE(job.Run(nullptr)) << c.name;
        RecogSummary summary;
        job.AttachResults(summary);
        // The summary counts the 3 drawn systems, while the part counts their bars, 3 + 3 + 2 = 8.
        // A lost last line would show in both numbers.
        EXPECT_EQ(summary.nSystems, 3) << c.name;
        EXPECT_EQ(PartShapes(score), (std::vector<std::pair<int, int>>{{Bars(page), 2}})) << c.name;
    }
}

TEST_F(RecogJobTest, OneWorkerAndEightBuildTheSameScore)
{
    const char* names[] = {"piano", "group", "single", "choir"};
    std::vector<omrkit::RenderedPage> drawn;
    for (const char* name : names)
        drawn.push_back(Draw(name));
    std::vector<const DibImage*> pages;
    // Four drawings are repeated to make sixteen pages; the list holds pointers into them, so the
    // drawings have to stay alive until the file is written.
    for (int i = 0; i < 16; ++i)
        pages.push_back(drawn[static_cast<size_t>(i % 4)].bilevel.get());
    const std::string path = WriteTiff("sixteen.tif", pages);
    std::string texts[2];
    for (int run = 0; run < 2; ++run) {
        const int nWorkers = run == 0 ? 1 : 8;
        CRecogList list;
        list.Append("all", 0, new CRecogList);
        for (int n = 1; n <= 16; ++n) {
            // A second group entry goes in before page 9, giving two parts of eight pages each.
            // The pages must be merged in list order even when eight workers finish them in
            // another, and across the border between two parts.
            if (n == 9)
                list.Append("second", 0, new CRecogList);
            list.Append(path.c_str(), n);
        }
        CScore score;
        ScriptedProgress progress(nWorkers);
        CRecogJobEngine job(&score, &list, nWorkers);
        ASSERT_TRUE(job.Run(&progress)) << nWorkers;
        EXPECT_EQ(score.GetPartCount(), 2);
        texts[run] = PageScoreText(score);
    }
    // Two empty texts would be equal as well, so the first is checked to hold something before the
    // comparison counts.
    EXPECT_FALSE(texts[0].empty());
    EXPECT_EQ(texts[0], texts[1]);
}

// Pages merge into the score with the document's numbers: saved, the score
// reads back as it was (a measure kept its page's number and repeated an id
// of the merged score, so the file did not open).
TEST_F(RecogJobTest, ARecognisedScoreSavedReadsBackTheSame)
{
    const omrkit::RenderedPage piano = Draw("piano");
    const omrkit::RenderedPage group = Draw("group");
    const std::string path = WriteTiff("two.tif", {piano.bilevel.get(), group.bilevel.get()});
    CRecogList list;
    list.Append(path.c_str(), 1);
    list.Append(path.c_str(), 2);
    CScore score;
    ASSERT_TRUE(RecogniseForSaving(list, score, 2));
    // The text is taken before saving, so the reopened score is compared with what the job built
    // and not with something the writer may have changed.
    const std::string text = PageScoreText(score);
    ASSERT_FALSE(text.empty());
    CScore reopened;
    ASSERT_NO_FATAL_FAILURE(SaveAndReopen(score, "two.enf", reopened));
    EXPECT_EQ(PageScoreText(reopened), text);
}

// Ties of every staff: whole ones (both notes) and halves.
std::pair<int, int> CountTies(const CScore& score)
{
    // A tie counts as whole when it has both its notes and as a half when either is missing. A
    // part without a system manager is skipped.
    int whole = 0;
    int halves = 0;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CSystemManager* pManager = score.GetPart(p)->GetManager();
        for (int s = 0; pManager && s < pManager->GetStaffCount(); ++s)
            for (const CLongChunkData* pData : pManager->GetStaff(s)->GetLongChunks())
                if (const auto* pTie = dynamic_cast<const CTieChunkData*>(pData))
                    ++((pTie->GetFirstNote() && pTie->GetSecondNote()) ? whole : halves);
    }
    return {whole, halves};
}

// A note tied over the line break: the first line ends with half a tie,
// the next starts with the other half; recognised, the score holds one
// tie, and so does the file it is saved to.
TEST_F(RecogJobTest, ATieOverALineBreakIsOneTieSavedAndReopened)
{
    omrkit::PageSpec spec;
    spec.name = "tie over the break";
    for (int line = 0; line < 2; ++line) {
        omrkit::SystemSpec s;
        s.top = 400 + 500 * line;
        s.barlines = {{2346, omrkit::BarKind::Single}};
        omrkit::GlyphSpec clef;
        clef.glyph = 0x6F;
        clef.code = 1;
        clef.x = 230;
        clef.pos = 6;
        clef.anchor = notationdraw::Anchor::Origin;
        s.glyphs.push_back(clef);
        // Quarters in the third space (C5), stems down.
        for (double x : {700.0, 1100.0, 1500.0, 1900.0}) {
            // The head's box starts at 33 - 10.5 = 22.5 and is 21 high, so its middle lies at 33,
            // the third space. The stem starts just below that middle on the head's left side and
            // runs 66 down.
            s.ink.push_back(omrkit::InkSpec{0, x, 33 - 10.5, 29, 21, true});
            s.ink.push_back(omrkit::InkSpec{0, x, 33 + 4, 3.5, 66, false});
        }
        // The first curve leaves the last head, drawn at 1900, and stops at 2330, just short of
        // the barline at 2346. The second starts at 330, clear of the clef, and ends at the first
        // head at 700. Each is lower at its note and higher at the break (17 and 7), so the two
        // look like one tie cut apart.
        if (line == 0)
            s.curves.push_back(omrkit::CurveSpec{0, 1915, 33 - 16, 2330, 33 - 26, -18, 5});
        else
            s.curves.push_back(omrkit::CurveSpec{0, 330, 33 - 26, 710, 33 - 16, -18, 5});
        spec.systems.push_back(s);
    }
    omrkit::Variant variant;
    variant.name = "test";
    const omrkit::RenderedPage drawn = omrkit::Render(spec, variant);
    const std::string path = WriteTiff("tie.tif", {drawn.bilevel.get()});
    CRecogList list;
    list.Append(path.c_str(), 1);
    CScore score;
    ASSERT_TRUE(RecogniseForSaving(list, score, 1));
    // Two halves left unjoined would give {0, 2}, and a tie kept along with its halves would give
    // more than one in all. The same count is asked of the reopened file.
    EXPECT_EQ(CountTies(score), std::make_pair(1, 0)) << "one whole tie, no halves";
    CScore reopened;
    ASSERT_NO_FATAL_FAILURE(SaveAndReopen(score, "tie.enf", reopened));
    EXPECT_EQ(CountTies(reopened), std::make_pair(1, 0));
}

TEST_F(RecogJobTest, TheSummaryProgramRecognisesPageImagesAndRefusesOtherFiles)
{
    const omrkit::RenderedPage piano = Draw("piano");
    const omrkit::RenderedPage group = Draw("group");
    const std::string first = WriteTiff("piano.tif", {piano.bilevel.get()});
    const std::string second = WriteTiff("group.tif", {group.bilevel.get()});
    const QString program = bv::test::BuildPath("tests/IO/Document/scoredump");
    QProcess dump;
    dump.start(program, {"--recognize", QString::fromStdString(first), QString::fromStdString(second)});
    // The exit code and the output mean something only once the program has ended, so the wait
    // comes first; it gives up after two minutes instead of hanging the test run.
    ASSERT_TRUE(dump.waitForFinished(120000));
    ASSERT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    const QJsonObject root = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
    ASSERT_EQ(root["parts"].toArray().size(), 1) << "the queued files make one part";
    EXPECT_EQ(root["measures"].toArray().size(), Bars(piano) + Bars(group))
        << "one bar per system until the symbol passes find the bar lines";

    const std::string text = Path("notes.tif");
    std::ofstream(text) << "not an image";
    QProcess refused;
    refused.start(program, {"--recognize", QString::fromStdString(text)});
    ASSERT_TRUE(refused.waitForFinished(120000));
    // A file that is no image ends the program with 1 and leaves standard output empty, so a
    // caller that reads the JSON does not get a score without notes instead of an error.
    EXPECT_EQ(refused.exitCode(), 1);
    EXPECT_TRUE(refused.readAllStandardOutput().isEmpty());
}

TEST_F(RecogJobTest, TheSummaryProgramPrintsTheSameScoreForEveryWorkerCount)
{
    const omrkit::RenderedPage piano = Draw("piano");
    const omrkit::RenderedPage choir = Draw("choir");
    const std::string path = WriteTiff("three.tif", {piano.bilevel.get(), choir.bilevel.get(), piano.bilevel.get()});
    const QString program = bv::test::BuildPath("tests/IO/Document/scoredump");
    // The worker options go between the command and the page file. Each call overwrites nExit and
    // returns the raw output, so the scores are compared byte for byte.
    auto run = [&](const QStringList& workers, int& nExit) {
        QProcess dump;
        dump.start(program, QStringList{"--recognize"} << workers << QString::fromStdString(path));
        EXPECT_TRUE(dump.waitForFinished(120000));
        nExit = dump.exitCode();
        return dump.readAllStandardOutput();
    };
    int nExit = -1;
    // With no option the program picks its own number of workers. This output is the one the fixed
    // counts are held against, so it is first checked to hold at least a measure for each of the
    // three pages.
    const QByteArray programCount = run({}, nExit);
    ASSERT_EQ(nExit, 0);
    EXPECT_GE(QJsonDocument::fromJson(programCount).object()["measures"].toArray().size(), 3);
    for (const QStringList& workers : {QStringList{"--workers", "1"}, QStringList{"--workers", "3"}}) {
        EXPECT_EQ(run(workers, nExit), programCount) << workers.join(' ').toStdString();
        EXPECT_EQ(nExit, 0);
    }
    // A count that is no whole number from 1 up is refused before any page is read.
    for (const QStringList& workers : {QStringList{"--workers", "0"}, QStringList{"--workers", "2x"},
                                       QStringList{"--workers"}}) {
        EXPECT_TRUE(run(workers, nExit).isEmpty());
        EXPECT_EQ(nExit, 2) << workers.join(' ').toStdString();
    }
}

// The stems page draws four stemmed quarter notes: E4 (stem up), F4,
// F5 (on the top line, stem down) and E4 again, with bars, beams and
// blocks around them that are not notes.
TEST_F(RecogJobTest, TheSummaryProgramReadsTheNotesOfStemmedHeads)
{
    // The drawn page is a temporary that lives to the end of this statement, long enough for the
    // file to be written from it.
    const std::string path = WriteTiff("stems.tif", {Draw("stems").bilevel.get()});
    QProcess dump;
    dump.start(bv::test::BuildPath("tests/IO/Document/scoredump"), {"--recognize", QString::fromStdString(path)});
    ASSERT_TRUE(dump.waitForFinished(120000));
    ASSERT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    const QJsonObject root = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
    std::vector<std::string> pitches;
    for (const QJsonValue& m : root["measures"].toArray()) {
        for (const QJsonValue& e : m.toObject()["events"].toArray()) {
            const QJsonObject event = e.toObject();
            // Rests are passed over, so the list holds just the sounding events, measure by
            // measure in the order of the output.
            if (event["rest"].toBool())
                continue;
            std::string chord;
            // The notes of a chord are joined with a plus, as in "E4+G4". A beam or block wrongly
            // read as a second head on a stem would therefore change the string and fail the
            // comparison, as would an extra event.
            for (const QJsonValue& p : event["pitches"].toArray())
                chord += (chord.empty() ? "" : "+") + p.toString().toStdString();
            pitches.push_back(chord);
        }
    }
    EXPECT_EQ(pitches, (std::vector<std::string>{"E4", "F4", "F5", "E4"}));
}

// An old plate's thin, broken staff lines turned by 1.5 degrees: the first
// look finds one stave, whose first and last samples lie off its line (it
// drifted as if by 2 degrees); the rows' runs over the page tell the turn.
TEST_F(RecogJobTest, AnOldPlateTurnedWithOneStaveFoundIsTurnedBackByItsOwnAngle)
{
    const std::string path =
        bv::test::SourcePath("tests/Recognition/RecogThread/engraved/oldplate-solo-turned.tif").toStdString();
    FirstAttempt first(path);
    ASSERT_TRUE(first.Prepare());
    EXPECT_EQ(first.Recognize(), 0);
    const int nSkew = first.request.nReportedSkew;
    ASSERT_NE(nSkew, 0);
    // About 57.3 / 38 gives the 1.5 degrees wanted. The single stave's drift of about 2 degrees
    // would be a skew near 29 and falls outside the tolerance, so the test fails if the stave's
    // own ends are believed.
    EXPECT_NEAR(SkewRotationDegrees(nSkew), -1.5, 0.1);
    ASSERT_TRUE(first.job.RotateAndReloadPage(first.request, first.worker, nSkew));
    // The same second attempt as for the drawn page: not a first try, no skew left over, and the
    // systems are now added to the result.
    first.request.nFirstAttempt = 0;
    first.request.nReportedSkew = 0;
    EXPECT_EQ(first.worker.Recognizer().RecognizePage(first.request, nullptr), 1);
    EXPECT_EQ(first.result.GetStatistics().systemsAdded, 5) << "the part's five systems";
    first.job.ReleasePageImages(first.request, first.worker);
    first.result.EndPart();
}

// Staves found on a turned page give its skew in whole pixels per pixel of
// drift from the ends of their top lines, a few pixels off for thin lines
// (40 for the small LilyPond page turned by 1.5 degrees, which is 38): the
// rows' runs bring it to the page's own angle, the page is turned back by
// that.
TEST_F(RecogJobTest, ATurnedPageIsTurnedBackByItsOwnAngle)
{
    for (const char* page : {"lilypond-small-quartet-turned.tif", "musixtex-chorale4-turned.tif"}) {
        SCOPED_TRACE(page);
        FirstAttempt first(
            (bv::test::SourcePath("tests/Recognition/RecogThread/engraved/") + QString::fromUtf8(page)).toStdString());
        ASSERT_TRUE(first.Prepare());
        EXPECT_EQ(first.Recognize(), 0);
        // The tolerance leaves room for one value: a skew of 38 gives 1.508 degrees, while 37
        // gives 1.549 and 39 gives 1.469, both too far off. The 40 read from the stave ends would
        // turn the page by 1.43.
        EXPECT_NEAR(SkewRotationDegrees(first.request.nReportedSkew), -1.5, 0.03);
        // The test ends at the reported angle; the page is not turned or read a second time, so
        // its images are released and the part closed right after the first attempt.
        first.job.ReleasePageImages(first.request, first.worker);
        first.result.EndPart();
    }
}

} // namespace recogjobtest
