// Recognition start in the score document: the page list from the Begin
// Recognition dialog or from queued files (PDF files converted to a fresh
// TIFF), preparation with or without a progress dialog, the largest trusted
// page size, the job, the proposed name, and what a failure leaves behind.
#include "ScoreDocumentTestSupport.h"

#include "IO/Document/ScoreDocumentCommands.h"
#include "ImageEditor/ImageFiles.h"
#include "Recognition/Job/RecogJob.h"
#include "Recognition/Job/RecogList.h"
#include "Score/Model/ScoreServices.h"
#include "View.h"

#include <QFile>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using bv::CBrevisto4Doc;
using bv::CRecogList;
using bv::CString;

// A document needs a view for recognition to succeed: without one the job still runs, but
// OnNewDocument returns false. Tests declare the view before the document, so the document, which
// was given its address, is destroyed first.
class RecognitionTestView : public bv::CView
{
public:
    void OnDraw(bv::CDC*) override {}
};

// What the job saw of its list when it ran.
struct JobRun
{
    // The engine copies these values while it runs, because the document no longer has its page
    // list once OnNewDocument returns. The page count leaves out group entries, which the entries
    // vector includes: two files of 4 and 3 pages give 7 pages but 8 entries.
    int workers = 0;
    int pages = 0;
    double largestWidth = 0.0;
    double largestHeight = 0.0;
    std::vector<std::string> entries; // "path#page"
    bool scoreIsTheDocuments = false;
};

class RecordingProgress : public bv::IScoreProgress
{
public:
    void BeginSubRange(int) override {}
    void Step(int) override
    {
        // With cancelAfter at 3 the first two steps pass and the third sets the flag, which then
        // stays set. The default of 1 << 30 is far beyond the steps a test takes, so it amounts to
        // no cancellation.
        if (++steps >= cancelAfter)
            cancelled = true;
    }
    void EndSubRange() override {}
    bool IsCancelled() const override { return cancelled; }
    int steps = 0;
    int cancelAfter = 1 << 30;
    bool cancelled = false;
};

// Runs the job at once on the calling thread and hands back its result. Each call adds one text,
// so the size of texts tells how many times a progress dialog would have appeared.
class RecordingRunner : public bv::IScoreProgressRunner
{
public:
    bool Run(const CString& strText, const bv::ScoreProgressJob& job) override
    {
        texts.emplace_back(strText.GetString());
        RecordingProgress progress;
        progress.cancelAfter = cancelAfter;
        return job(&progress);
    }
    std::vector<std::string> texts;
    int cancelAfter = 1 << 30;
};

// Replaces the progress runner, the engine factory, the dialog and the application hooks with
// versions that record calls and answer from the members below. These lambdas read the members
// when called, so a test can set its inputs after SetUp and change them between documents.
class RecognitionStartTest : public scoredoctest::ScoreDocumentTest
{
protected:
    void SetUp() override
    {
        ScoreDocumentTest::SetUp();
        if (!Started())
            return;
        m_props.SetSettingString(bv::kSettingScoreFolder, "/music");
        m_oldRunner = bv::SetScoreProgressRunner(&m_runner);
        // Each setter returns what was installed before, and TearDown needs that value to put the
        // earlier state back. The lambdas hold this fixture's address, so they must not stay
        // installed after it is gone.
        m_oldFactory = bv::SetRecogJobEngineFactory(
            [this](bv::CScore* pScore, CRecogList* pList, int nWorkers) -> std::unique_ptr<bv::IRecogJobEngine> {
                return std::make_unique<Engine>(this, pScore, pList, nWorkers);
            });
        m_oldDialog = bv::SetRecognitionDialog([this](CRecogList& list) {
            ++m_dialogRuns;
            // A leading '[' marks a group entry, added as page 0 with a list of its own; other
            // entries are added as page 1 of their path. An entry must not be an empty string,
            // since its first character is read.
            for (const std::string& entry : m_dialogEntries) {
                if (entry.front() == '[')
                    list.Append(entry.substr(1).c_str(), 0, new CRecogList);
                else
                    list.Append(entry.c_str(), 1);
            }
            return m_bDialogOk;
        });
        bv::RecognitionAppHooks hooks;
        hooks.queuedImageFiles = [this] { return m_queued; };
        hooks.isScanRequested = [this] { return m_bScanRequested; };
        hooks.clearScanRequest = [this] { ++m_scanRequestClears; };
        hooks.clearResolutionCorrection = [this] { ++m_correctionClears; };
        hooks.postMainWindowCommand = [this](bv::UINT nCommand) { m_posted.push_back(nCommand); };
        // Keeps only the file name and swaps its extension, so a PDF at /some/folder/x.PDF maps to
        // Converted/x.tif under the temporary folder, away from a TIFF that lies beside the PDF.
        hooks.convertedPdfTiffPath = [this](const CString& strPdf) {
            QString name = QString::fromUtf8(strPdf.GetString()).section('/', -1);
            name = name.left(name.lastIndexOf('.')) + ".tif";
            return CString((m_temp.path() + "/Converted/" + name).toUtf8().constData());
        };
        // Records the pair of paths and writes no file. A test that queues a PDF therefore has to
        // enter the converted path in m_pageCounts to give it pages.
        hooks.convertPdfToTiff = [this](const CString& strPdf, CString& strTiff) {
            m_conversions.emplace_back(std::string(strPdf.GetString()) + " -> " + strTiff.GetString());
            return m_bConversionWorks;
        };
        // A path that the test did not enter counts as -1, which keeps it apart from a file with
        // zero pages.
        hooks.countImageFilePages = [this](const CString& strPath) {
            const auto it = m_pageCounts.find(strPath.GetString());
            return it == m_pageCounts.end() ? -1 : it->second;
        };
        hooks.report = [this](const CString& strText) { m_reports.emplace_back(strText.GetString()); };
        m_oldHooks = bv::SetRecognitionAppHooks(hooks);
    }

    void TearDown() override
    {
        if (Started()) {
            // The documents go first, while the hooks they may call are still the fixture's own.
            // The earlier services then return in the reverse order of their installation, before
            // the base class shuts down.
            m_docs.clear();
            bv::SetRecognitionAppHooks(m_oldHooks);
            bv::SetRecognitionDialog(m_oldDialog);
            bv::SetRecogJobEngineFactory(m_oldFactory);
            bv::SetScoreProgressRunner(m_oldRunner);
        }
        ScoreDocumentTest::TearDown();
    }

    // Stands between the document and a real recognition: it notes what it was given, and
    // m_bJobSucceeds decides the outcome. The score and list pointers are borrowed and are read
    // only during Run.
    class Engine : public bv::IRecogJobEngine
    {
    public:
        Engine(RecognitionStartTest* pTest, bv::CScore* pScore, CRecogList* pList, int nWorkers)
            : m_pTest(pTest), m_pScore(pScore), m_pList(pList), m_nWorkers(nWorkers)
        {
        }
        bool Run(bv::IRecogWorkerProgress*) override
        {
            JobRun run;
            run.workers = m_nWorkers;
            run.pages = m_pList->CountPages();
            run.largestWidth = m_pList->GetLargestWidth();
            run.largestHeight = m_pList->GetLargestHeight();
            for (int i = 0; i < m_pList->GetCount(); ++i) {
                bv::CRecogPage* pPage = m_pList->GetAt(i);
                run.entries.push_back(std::string(pPage->GetPath().GetString()) + "#" +
                                      std::to_string(pPage->GetPageNumber()));
            }
            // True when the score is attached to a document at the time the job runs.
            run.scoreIsTheDocuments = m_pScore && m_pScore->GetDocument() != nullptr;
            m_pTest->m_runs.push_back(run);
            return m_pTest->m_bJobSucceeds;
        }
        // The value 42 comes from nowhere else in the test, so finding it in the document's
        // statistics proves that the summary was taken from the engine.
        void AttachResults(bv::RecogSummary& summary) override { summary.nPages = 42; }

    private:
        RecognitionStartTest* m_pTest;
        bv::CScore* m_pScore;
        CRecogList* m_pList;
        int m_nWorkers;
    };

    // A new document of the Begin Recognition launch, with a view.
    bool Recognise(CBrevisto4Doc& doc, RecognitionTestView& view, bv::DWORD dwOtherFlags = 0)
    {
        // The view and the launch flags must be in place before OnNewDocument, which takes the
        // recognition path because of the flag and needs the view to finish.
        doc.AddView(&view);
        m_flags = bv::kLaunchBeginRecognition | dwOtherFlags;
        return doc.OnNewDocument() != FALSE;
    }

    // A blank bilevel page of that size and resolution as a TIFF file.
    std::string WritePage(const char* name, int nWidth, int nHeight, int nDpiX, int nDpiY)
    {
        const std::string path = (m_temp.path() + "/" + name).toStdString();
        // The height comes before the width in this call, unlike in the parameters of WritePage
        // and in FillImageRect. The image belongs to this function, which frees it after saving.
        bv::DibImage* pPage = bv::NewBilevelImage(nHeight, nWidth);
        EXPECT_NE(pPage, nullptr);
        bv::FillImageRect(pPage, 0, 0, nWidth, nHeight, 1);
        bv::SetImageXPelsPerMeter(pPage, bv::DpiToPelsPerMeter(nDpiX));
        bv::SetImageYPelsPerMeter(pPage, bv::DpiToPelsPerMeter(nDpiY));
        EXPECT_EQ(bv::SaveSinglePageTiff(path.c_str(), pPage, bv::kImageFormatSaveG4), 0);
        bv::FreeDibImage(pPage);
        return path;
    }

    RecordingRunner m_runner;
    bv::IScoreProgressRunner* m_oldRunner = nullptr;
    bv::RecogJobEngineFactory m_oldFactory;
    bv::RecognitionDialog m_oldDialog;
    bv::RecognitionAppHooks m_oldHooks;
    std::vector<std::string> m_dialogEntries;
    bool m_bDialogOk = true;
    int m_dialogRuns = 0;
    std::vector<CString> m_queued;
    std::map<std::string, int> m_pageCounts;
    bool m_bConversionWorks = true;
    std::vector<std::string> m_conversions;
    bool m_bScanRequested = false;
    int m_scanRequestClears = 0;
    int m_correctionClears = 0;
    std::vector<bv::UINT> m_posted;
    std::vector<std::string> m_reports;
    bool m_bJobSucceeds = true;
    std::vector<JobRun> m_runs;
};

TEST_F(RecognitionStartTest, ARecognisedScoreIsNamedAfterItsFirstRealPage)
{
    // The group entry comes first on purpose: the proposed name has to skip it and come from the
    // first real page, giving "Sonata in C.enf" in the score folder.
    m_dialogEntries = {"[/dummy", "/scans/Sonata in C.tif", "/scans/second.tif"};
    RecognitionTestView view;
    CBrevisto4Doc doc;
    ASSERT_TRUE(Recognise(doc, view));
    EXPECT_STREQ(doc.GetPathName().GetString(), "/music/Sonata in C.enf");
    EXPECT_TRUE(doc.m_bForceSaveAs);
    EXPECT_EQ(m_props.GetSettingInt(bv::kSettingRecognitionRuns), 1);
    EXPECT_EQ(doc.m_stats.nPages, 42) << "the job's summary";
    EXPECT_EQ(doc.m_pRecogList, nullptr);
    ASSERT_EQ(m_runs.size(), 1u);
    EXPECT_TRUE(m_runs[0].scoreIsTheDocuments);
    EXPECT_GE(m_runs[0].workers, 1);
    EXPECT_NE(doc.GetScore(), nullptr);
    EXPECT_NE(doc.GetMidi(), nullptr) << "a recognised score gets its MIDI model";
    EXPECT_EQ(m_scanRequestClears, 1);
    EXPECT_EQ(m_correctionClears, 1);
    EXPECT_TRUE(m_posted.empty());
}

TEST_F(RecognitionStartTest, TheScoreFolderGetsItsSlashAndAnEmptyListGivesABareExtension)
{
    struct Case
    {
        const char* folder;
        std::vector<std::string> entries;
        const char* name;
    };
    // The first case has a dot in a directory name, which must not be taken for the start of the
    // extension, and a folder that already ends in a slash. The second has neither an extension
    // nor a trailing slash, so one slash is added.
    const Case cases[] = {
        {"/music/", {"/a/b.c/page.tiff"}, "/music/page.enf"},
        {"/music", {"/scans/x"}, "/music/x.enf"},
        {"/music", {}, "/music/.enf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_props.SetSettingString(bv::kSettingScoreFolder, c.folder);
        m_dialogEntries = c.entries;
        RecognitionTestView view;
        CBrevisto4Doc doc;
        ASSERT_TRUE(Recognise(doc, view));
        EXPECT_STREQ(doc.GetPathName().GetString(), c.name);
    }
}

TEST_F(RecognitionStartTest, SixDialogPagesArePreparedBehindAProgressDialogAndFiveAreNot)
{
    // The two counts sit on either side of the limit: five pages are prepared silently, six go
    // through the runner once. The recorded texts are cleared because both rounds share one
    // fixture.
    for (const int nPages : {5, 6}) {
        SCOPED_TRACE(nPages);
        m_runner.texts.clear();
        m_dialogEntries.assign(static_cast<size_t>(nPages), "/scans/page.tif");
        RecognitionTestView view;
        CBrevisto4Doc doc;
        ASSERT_TRUE(Recognise(doc, view));
        EXPECT_EQ(m_runner.texts.size(), nPages == 6 ? 1u : 0u);
        if (nPages == 6) {
            EXPECT_EQ(m_runner.texts[0], "Pre-processing image");
        }
    }
}

TEST_F(RecognitionStartTest, QueuedFilesAreAddedInsideThePreparationWhichNeverShowsProgress)
{
    m_queued = {"/scans/one.tif", "/scans/two.tif"};
    // The four pages of the first file fill entries 1 to 4 and the three of the second fill
    // entries 5 to 7, after the group entry at 0. Seven pages would exceed the dialog's limit of
    // five had they been counted beforehand.
    m_pageCounts = {{"/scans/one.tif", 4}, {"/scans/two.tif", 3}};
    RecognitionTestView view;
    CBrevisto4Doc doc;
    ASSERT_TRUE(Recognise(doc, view));
    EXPECT_EQ(m_dialogRuns, 0) << "queued files replace the dialog";
    EXPECT_TRUE(m_runner.texts.empty()) << "seven pages, yet counted before they were added";
    ASSERT_EQ(m_runs.size(), 1u);
    EXPECT_EQ(m_runs[0].pages, 7);
    ASSERT_EQ(m_runs[0].entries.size(), 8u);
    EXPECT_EQ(m_runs[0].entries[0], "/dummy#0");
    EXPECT_EQ(m_runs[0].entries[1], "/scans/one.tif#1");
    EXPECT_EQ(m_runs[0].entries[7], "/scans/two.tif#3");
    EXPECT_STREQ(doc.GetPathName().GetString(), "/music/one.enf") << "never the group entry's path";
}

TEST_F(RecognitionStartTest, AQueuedPdfIsConvertedToAFreshTiffAndTheOneBesideItStays)
{
    // The upper-case extension checks that a PDF is recognised whatever its case. The file beside
    // it already has the name a plain change of extension would give, so its unchanged content
    // shows that the conversion did not aim at it.
    const QString pdf = TempPath("x.PDF");
    const QString beside = TempPath("x.tif");
    {
        QFile file(beside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("existing page");
    }
    const std::string converted = (m_temp.path() + "/Converted/x.tif").toStdString();
    m_queued = {CString(pdf.toUtf8().constData())};
    m_pageCounts = {{converted, 2}};
    RecognitionTestView view;
    CBrevisto4Doc doc;
    ASSERT_TRUE(Recognise(doc, view));
    EXPECT_EQ(m_conversions, std::vector<std::string>{pdf.toStdString() + " -> " + converted});
    ASSERT_EQ(m_runs.size(), 1u);
    EXPECT_EQ(m_runs[0].entries, (std::vector<std::string>{"/dummy#0", converted + "#1", converted + "#2"}));
    QFile file(beside);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("existing page"));
}

TEST_F(RecognitionStartTest, OnlyPagesOfTrustedResolutionRaiseTheLargestSize)
{
    struct Case
    {
        const char* name;
        int width, height, dpiX, dpiY;
        double largestWidth;
        double largestHeight;
    };
    // Size is pixels divided by resolution: 2550 / 300 = 8.5 and 3300 / 300 = 11 inches, or 2400 /
    // 1200 = 2 and 1200 / 1200 = 1. One direction out of range disqualifies the whole page, so 300
    // by 150 dpi leaves both sizes at zero.
    const Case cases[] = {
        {"300 dpi letter", 2550, 3300, 300, 300, 8.5, 11.0},
        {"150 dpi", 2550, 3300, 150, 150, 0.0, 0.0},
        {"one direction below 200", 2550, 3300, 300, 150, 0.0, 0.0},
        {"1200 dpi is still trusted", 2400, 1200, 1200, 1200, 2.0, 1.0},
        {"above 1200", 2550, 3300, 1300, 1300, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_runs.clear();
        const std::string path = WritePage("p.tif", c.width, c.height, c.dpiX, c.dpiY);
        m_dialogEntries = {"[/dummy", path, (m_temp.path() + "/unreadable.tif").toStdString()};
        RecognitionTestView view;
        CBrevisto4Doc doc;
        ASSERT_TRUE(Recognise(doc, view)) << "an unreadable page is only left out of the sizes";
        ASSERT_EQ(m_runs.size(), 1u);
        // The resolution is stored in pixels per metre, where 300 dpi is about 11811.02, so the
        // result in inches is compared with a tolerance.
        EXPECT_NEAR(m_runs[0].largestWidth, c.largestWidth, 1e-3);
        EXPECT_NEAR(m_runs[0].largestHeight, c.largestHeight, 1e-3);
    }
}

TEST_F(RecognitionStartTest, AFailureLeavesNoDocumentClearsTheLaunchBitsAndAsksForAScanOnlyWhenRequested)
{
    enum Failure
    {
        kJob,
        kCancelledDialog,
        kFailedConversion,
        kCancelledPreparation,
        kNoView,
        kNoDriver,
    };
    struct Case
    {
        const char* name;
        Failure failure;
        bool scanRequested;
    };
    const Case cases[] = {
        {"failed job", kJob, false},
        {"failed job after a scan request", kJob, true},
        {"cancelled dialog", kCancelledDialog, false},
        {"failed PDF conversion", kFailedConversion, false},
        {"cancelled preparation", kCancelledPreparation, false},
        {"no view to show the score", kNoView, false},
        {"no recognition driver", kNoDriver, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_runs.clear();
        m_posted.clear();
        m_reports.clear();
        m_queued.clear();
        // Exactly one thing is broken per case; every other switch is set back to its working
        // value, because all cases share the fixture.
        m_bJobSucceeds = c.failure != kJob;
        m_bDialogOk = c.failure != kCancelledDialog;
        m_bConversionWorks = c.failure != kFailedConversion;
        m_bScanRequested = c.scanRequested;
        // Cancelling needs a progress dialog, and that appears only above five dialog pages, hence
        // the six entries below. The third step then cancels the preparation before the job
        // starts.
        m_runner.cancelAfter = c.failure == kCancelledPreparation ? 3 : 1 << 30;
        m_dialogEntries.assign(6, "/scans/page.tif");
        // Queued files replace the dialog, so this one PDF is the whole input and its failed
        // conversion ends the start.
        if (c.failure == kFailedConversion)
            m_queued = {CString(TempPath("only.pdf").toUtf8().constData())};
        // An empty factory means that no recognition driver is present. The checks that follow are
        // all EXPECT, which do not leave the function, so the saved factory is put back at the end
        // of the round.
        bv::RecogJobEngineFactory saved;
        if (c.failure == kNoDriver)
            saved = bv::SetRecogJobEngineFactory({});

        RecognitionTestView view;
        CBrevisto4Doc doc;
        if (c.failure != kNoView)
            doc.AddView(&view);
        // 0xA032 | 0x4 is 0xA036, and clearing 0xA033 from the flags leaves 0x4, a bit outside the
        // launch mask that has to survive.
        m_flags = bv::kLaunchBeginRecognition | 0xA032 | 0x4;
        EXPECT_FALSE(doc.OnNewDocument());
        EXPECT_EQ(m_flags, 0x4u) << "the launch bits 0xA033 go, the others stay";
        EXPECT_EQ(m_props.GetSettingInt(bv::kSettingRecognitionRuns), 0);
        EXPECT_EQ(doc.m_pRecogList, nullptr);
        EXPECT_EQ(m_posted, c.scanRequested ? std::vector<bv::UINT>{32867} : std::vector<bv::UINT>{});
        // The job is reached in two of the failures: when it fails itself, and when the missing
        // view is noticed only after it has run. The others stop before an engine runs.
        EXPECT_EQ(m_runs.size(), c.failure == kJob || c.failure == kNoView ? 1u : 0u);
        EXPECT_EQ(m_reports.size(), c.failure == kNoDriver ? 1u : 0u);
        if (c.failure == kNoDriver)
            bv::SetRecogJobEngineFactory(saved);
    }
}

} // namespace
