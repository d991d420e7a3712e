// PDF conversion: the converter program on a real PDF, the progress reader,
// the path rule, the question about an existing TIFF and the failures, run
// through a stand-in converter script where the real one cannot fail on cue.
#include "AssociateSeams.h"
#include "DialogControlMap.h"
#include "ImageAssociateNotFoundDlg.h"
#include "IO/Document/DocumentSeams.h"
#include "ImageEditor/ImageFiles.h"
#include "PdfToTiff.h"
#include "Progress.h"
#include "ProgressDlg.h"
#include "ResourceStrings.h"
#include "WinApi/WindowFunctions.h"
#include "WinApp.h"
#include "support/ProfileAppFixture.h"
#include "support/SourceTree.h"
#include "ui_CImageAssociateNotFoundDlg.h"
#include "ui_CPDFtoTIFFDlg.h"
#include "ui_CPdfToTiffFileExistDlg.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <utility>

#include <sys/stat.h>

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace bv;

namespace {

struct PdfTestApp : CWinApp
{
    PdfTestApp(int& argc, char** argv) : CWinApp("Brevisto PDF Test", argc, argv) {}
};

// Paths cross between QString and CString as UTF-8 in both directions, so names outside ASCII
// survive the trip.
CString C(const QString& s)
{
    return CString(s.toUtf8().constData());
}

QString Q(const CString& s)
{
    return QString::fromUtf8(static_cast<LPCSTR>(s));
}

// A file that cannot be opened gives an empty array, the same as an empty file. Where the
// difference matters, the tests also look at the folder.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the file or empties an existing one first. A short write counts as a failure.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A two-page PDF made by Ghostscript from a tiny PostScript program.
bool MakeTwoPagePdf(const QString& folder, const QString& pdf)
{
    const QString ps = folder + QStringLiteral("/pages.ps");
    if (!WriteFile(ps, "%!PS\n/Helvetica findfont 40 scalefont setfont\n"
                       "72 700 moveto (One) show 72 100 moveto 300 0 rlineto stroke showpage\n"
                       "72 700 moveto (Two) show showpage\n"))
        return false;
    // Looked up on the search path. Without Ghostscript the function returns false and the calling
    // test fails.
    const QString gs = QStandardPaths::findExecutable(QStringLiteral("gs"));
    if (gs.isEmpty())
        return false;
    // Ghostscript reads a percent sign in the output name as a page number pattern, so it is
    // doubled: "Two Pages %d.pdf" is passed as "Two Pages %%d.pdf".
    const int nCode = QProcess::execute(gs, {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-q", "-sDEVICE=pdfwrite",
                                             "-sOutputFile=" + QString(pdf).replace("%", "%%"), "-f", ps});
    // Removed whether or not the run succeeded, so that only the PDF is left in the folder.
    QFile::remove(ps);
    return nCode == 0 && QFileInfo(pdf).size() > 0;
}

// Runs each test in its own temporary folder, which also serves as the converter's folder. Message
// boxes are recorded instead of shown, and the global hooks and settings it changes are kept for
// TearDown to put back.
class PdfToTiffTest : public bvtest::ProfileAppFixture<PdfTestApp>
{
protected:
    void SetUp() override
    {
        ProfileAppFixture::SetUp();
        // Without a started application none of the rest is set up. TearDown makes the matching
        // check on m_app.
        if (!Started())
            return;
        res::RegisterResourceStringTable();
        ASSERT_TRUE(m_dir.isValid());
        // The flag is static and outlives the test, so its value is kept before it is changed.
        m_bWasInline = CProgressInterface::s_bRunInline;
        CProgressInterface::s_bRunInline = true;
        // Stands in for every message box: it notes text and icon and answers OK. It captures the
        // fixture, so it must be taken out again before the fixture goes.
        m_previousBox = SetMessageBoxAnswerHook([this](QMessageBox& box) {
            m_boxes.push_back(box.text().toStdString());
            m_icons.push_back(box.icon());
            return IDOK;
        });
        // The folder starts empty, so there is no converter until a test installs a script or
        // names another folder.
        m_previousFolder = SetPdfConverterFolder(m_dir.path());
    }
    void TearDown() override
    {
        if (m_app) {
            SetMessageBoxAnswerHook(std::move(m_previousBox));
            SetDoModalAnswerHook(std::move(m_previousModal));
            SetPdfConverterFolder(m_previousFolder);
            CProgressInterface::s_bRunInline = m_bWasInline;
        }
        // Last, so that the application still exists while the hooks are being put back.
        ProfileAppFixture::TearDown();
    }

    QString Path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    // A stand-in converter: records its arguments, runs the body (with the
    // TIFF argument in $6) and exits with the body's code.
    void InstallScript(const QByteArray& body)
    {
        // The file name under which the conversion looks for its program in the converter folder.
        const QString script = Path("pdf2img64");
        // Each argument goes on a line of its own, and the quoted "$@" keeps one with spaces
        // whole. The record is overwritten at each run, so it shows the last one only.
        ASSERT_TRUE(WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + Path("args.txt").toUtf8() + "\"\n" +
                                          body + "\n"));
        // A newly written file is not executable, and the converter could not be started without
        // this bit.
        ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QStringList Arguments() const
    {
        // The text ends with a line end, so splitting leaves an empty last piece, which is
        // removed. If the converter never ran, the result is an empty list.
        QStringList args = QString::fromUtf8(ReadAll(Path("args.txt"))).split('\n');
        if (!args.isEmpty() && args.back().isEmpty())
            args.removeLast();
        return args;
    }
    // Files of the folder apart from the converter and its record.
    QStringList Leftovers(const QString& folder) const
    {
        // Hidden files are listed too, so that a temporary file whose name begins with a dot does
        // not go unnoticed. The names come sorted, which lets the tests compare whole lists.
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        names.removeAll("pdf2img64");
        names.removeAll("args.txt");
        return names;
    }
    void AnswerExists(std::function<void(CDialog&)> answer)
    {
        // The hook is called in place of running the dialog. It counts the call before answering,
        // so a test can require exactly one question.
        m_previousModal = SetDoModalAnswerHook([this, answer](CDialog& dialog) {
            ++m_nAsked;
            answer(dialog);
        });
    }
    // Checks the radio button by its object name and closes with OK, which is when the dialog
    // takes over the choice. If the button is missing, the dialog is left unanswered.
    static void Choose(CDialog& dialog, const char* radio)
    {
        auto* pRadio = dialog.GetDialogWidget()->findChild<QRadioButton*>(radio);
        ASSERT_NE(pRadio, nullptr);
        pRadio->setChecked(true);
        dialog.OnOK();
    }

    // Holds the inputs, the script, its record and the results, and is deleted along with the
    // fixture.
    QTemporaryDir m_dir;
    // Texts in the order of the boxes; m_icons holds the icon for the same index.
    std::vector<std::string> m_boxes;
    std::vector<QMessageBox::Icon> m_icons;
    int m_nAsked = 0;
    MessageBoxAnswerHook m_previousBox;
    DoModalAnswerHook m_previousModal;
    QString m_previousFolder;
    bool m_bWasInline = false;
};

// ---------------------------------------------------------------------------
// The real converter

TEST_F(PdfToTiffTest, ConverterMakesATwoPageGrayTiffAt350Dpi)
{
    // The space and the "%d" are deliberate: a name must not be split or taken as a page number
    // pattern anywhere along the way.
    const QString pdf = Path("Two Pages %d.pdf");
    ASSERT_TRUE(MakeTwoPagePdf(m_dir.path(), pdf));
    const QString program = bv::test::BuildPath("Source/Brevisto4") + QStringLiteral("/pdf2img64");
    // Fatal, since everything below runs this program.
    ASSERT_TRUE(QFileInfo(program).isExecutable());

    // Its own lines, one per page.
    QProcess direct;
    direct.start(program, {"-r", "350", "-gray", "-multipage", pdf, Path("direct.tif")});
    // Waits without a time limit; a slow machine is not a failure.
    ASSERT_TRUE(direct.waitForFinished(-1));
    EXPECT_EQ(direct.exitCode(), 0);
    // Compared to the letter, because PdfProgressReader finds its numbers in exactly these lines.
    EXPECT_EQ(QString::fromUtf8(direct.readAllStandardOutput()),
              QStringLiteral("Processing page 1 of 2...\nProcessing page 2 of 2...\n"));

    // Through the program's conversion, beside the PDF.
    SetPdfConverterFolder(QFileInfo(program).absolutePath());
    CString strTiff = ConvertedPdfTiffPath(C(pdf));
    EXPECT_EQ(Q(strTiff), Path("Two Pages %d.tif"));
    // With this mask a normally created file gets 0666 without 027, which is 0640. That differs
    // from the 0600 of a private temporary file, so the check below can tell them apart.
    const mode_t previousMask = ::umask(027);
    ASSERT_TRUE(ConvertPdfToTiff(C(pdf), strTiff, nullptr));
    ::umask(previousMask);
    // The path is passed in and out. It stays as it was because no TIFF stood there before.
    EXPECT_EQ(Q(strTiff), Path("Two Pages %d.tif"));
    EXPECT_TRUE(m_boxes.empty());
    // The user's file, not a private temporary one.
    struct stat st {};
    ASSERT_EQ(::stat(strTiff.GetString(), &st), 0);
    // Keeps the permission bits and drops the file type.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    int nPages = 0;
    // Returns 0 on success and gives the page count through the pointer.
    ASSERT_EQ(CountImageFilePages(strTiff.GetString(), &nPages), 0);
    EXPECT_EQ(nPages, 2);
    // Pages are numbered from 1 here.
    for (int nPage = 1; nPage <= 2; ++nPage) {
        int w = 0, h = 0, xppm = 0, yppm = 0, bits = 0;
        ASSERT_TRUE(ReadImagePageHeader(strTiff.GetString(), nPage, &w, &h, &xppm, &yppm, &bits));
        EXPECT_EQ(bits, 8);
        // The header gives pixels per metre: 350 dpi is about 13780. Converting back must give the
        // round value again.
        EXPECT_EQ(PelsPerMeterToDpi(xppm), 350);
        EXPECT_EQ(PelsPerMeterToDpi(yppm), 350);
        // Letter is 8.5 by 11 inches, so about 2975 by 3850 pixels; A4 is about 2894 by 4092. The
        // limits leave room for either.
        EXPECT_GT(w, 2000); // a Letter or A4 page at 350 dpi
        EXPECT_GT(h, 3000);
    }
    // Compressed: an uncompressed gray page would be over 10 MB.
    EXPECT_LT(QFileInfo(Q(strTiff)).size(), 4 * 1024 * 1024);
    EXPECT_FALSE(Leftovers(m_dir.path()).join(',').contains(".part"));
}

TEST_F(PdfToTiffTest, ConverterRefusesADamagedPdfAndLeavesNoTiff)
{
    const QString program = bv::test::BuildPath("Source/Brevisto4") + QStringLiteral("/pdf2img64");
    // Begins like a PDF but has no objects behind the header, so the refusal cannot rest on the
    // first bytes alone.
    ASSERT_TRUE(WriteFile(Path("bad.pdf"), "%PDF-1.4 this is no PDF"));
    QProcess direct;
    direct.start(program, {"-r", "350", "-gray", "-multipage", Path("bad.pdf"), Path("bad.tif")});
    ASSERT_TRUE(direct.waitForFinished(-1));
    // The conversion relies on this exit code to recognise a failure, so the program must not
    // report success here.
    EXPECT_NE(direct.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(Path("bad.tif")));
}

// ---------------------------------------------------------------------------
// Progress lines

TEST_F(PdfToTiffTest, ProgressReaderOpensOnceAndFollowsTheLastLine)
{
    struct Case
    {
        // Each entry is passed to one call of Read, as output arrives in pieces.
        std::vector<const char*> chunks;
        // The number of parts the progress was opened with, which is fixed by the first chunk.
        int nOpened;
        int nPage;
        double dPosition;
    };
    // Position is page divided by opened parts, so page 3 of 12 gives 0.25. Of two lines in one
    // chunk the last counts. In the fifth case "no line" already opens the progress with 1 part;
    // the later total of 5 comes too late, and page 1 of 1 gives 1.0. A line without a page number
    // still supplies its total.
    const std::vector<Case> cases = {
        {{"Processing page 3 of 12...\n"}, 12, 3, 3.0 / 12},
        {{"Processing page 3 of 12...\n", "Processing page 4 of 12...\n"}, 12, 4, 4.0 / 12},
        {{"GPL Ghostscript 10\n"}, 1, 0, 0.0},
        {{"Processing page 1 of 4...\nProcessing page 2 of 4...\n"}, 4, 2, 0.5},
        {{"no line", "Processing page 1 of 5...\n"}, 1, 1, 1.0},
        {{"Processing page  of 6...\n"}, 6, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunks.front());
        CProgressInterface progress([](CProgressInterface*) { return true; }, true);
        // The reader keeps page, total and opened parts between chunks, so each case needs a new
        // one.
        PdfProgressReader reader;
        for (const char* chunk : c.chunks)
            reader.Read(QString::fromUtf8(chunk), &progress);
        EXPECT_EQ(reader.GetOpenedParts(), c.nOpened);
        EXPECT_EQ(reader.GetPage(), c.nPage);
        EXPECT_NEAR(progress.GetWorkingPosition(), c.dPosition, 1e-9);
    }
}

// The lines are found as the pattern "Processing page ([0-9]*) of
// ([0-9]*)..." finds them: the regular expression is the reference on
// chunks pieced together from the line's parts, dots and line ends. A line
// of 100,000 digits, which overflowed the stack of the expression's
// engine, reads as any other.
TEST_F(PdfToTiffTest, ProgressLinesAreFoundAsThePatternFindsThemHoweverLong)
{
    // The last three dots are not escaped, so they match three characters of nearly any kind, but
    // no line end. The pieces below contain "x", a space and line ends to try this out.
    const std::regex line("Processing page ([0-9]*) of ([0-9]*)...", std::regex::ECMAScript);
    // The ten digits of one piece reach the length at which a number is ignored; shorter pieces
    // can also join up to such a length.
    const char* const pieces[] = {"Processing page ", " of ", "1", "23", "4567890123", ".", "...", "\n", "\r", "x", " "};
    // A fixed seed gives the same chunks at each run, so a failure can be repeated.
    std::mt19937 random(177);
    for (int i = 0; i < 3000; ++i) {
        std::string chunk;
        const int nPieces = 1 + static_cast<int>(random() % 12);
        for (int n = 0; n < nPieces; ++n)
            chunk += pieces[random() % std::size(pieces)];
        // The values of a reader that has found no line: page 0 of 1.
        int nPage = 0, nTotal = 1;
        // Goes through the matches from left to right, so the last usable number wins.
        for (auto it = std::sregex_iterator(chunk.begin(), chunk.end(), line); it != std::sregex_iterator(); ++it) {
            // An empty number or one of ten or more digits leaves the earlier value in place. Nine
            // digits give at most 999999999, which fits an int.
            if ((*it)[1].length() > 0 && (*it)[1].length() < 10)
                nPage = std::stoi((*it)[1].str());
            if ((*it)[2].length() > 0 && (*it)[2].length() < 10)
                nTotal = std::stoi((*it)[2].str());
        }
        PdfProgressReader reader;
        // The reader accepts a null progress and then only keeps the numbers.
        reader.Read(QString::fromStdString(chunk), nullptr);
        ASSERT_EQ(std::make_pair(reader.GetPage(), reader.GetTotal()), std::make_pair(nPage, nTotal)) << chunk;
    }
    PdfProgressReader reader;
    reader.Read(QString::fromStdString("Processing page 2 of 5...\nProcessing page " + std::string(100000, '7') +
                                       " of 9...\n"),
                nullptr);
    // The page of 100,000 digits is ignored and 2 remains, while the total on the same line is
    // still taken as 9. So the two numbers are judged separately.
    EXPECT_EQ(reader.GetPage(), 2);
    EXPECT_EQ(reader.GetTotal(), 9);
}

TEST_F(PdfToTiffTest, ConversionFollowsTheConvertersLinesAndTakesItsArguments)
{
    InstallScript("echo 'Processing page 1 of 2...'\necho 'Processing page 2 of 2...'\nprintf 'II*' > \"$6\"\nexit 0");
    ASSERT_TRUE(WriteFile(Path("a.pdf"), "%PDF"));
    CProgressInterface progress([](CProgressInterface*) { return true; }, true);
    // Calls the step that runs the program directly, so neither the question about an existing
    // TIFF nor a message box comes into it.
    EXPECT_TRUE(RunPdfConverter(C(Path("a.pdf")), C(Path("a.tif")), &progress));
    EXPECT_EQ(ReadAll(Path("a.tif")), QByteArray("II*"));
    const QStringList args = Arguments();
    // Fatal, because the sixth argument is read below.
    ASSERT_EQ(args.size(), 6);
    // The order of the arguments is part of the agreement with the converter: options first, then
    // the PDF, then the TIFF.
    EXPECT_EQ(args.mid(0, 5), (QStringList{"-r", "350", "-gray", "-multipage", Path("a.pdf")}));
    // Written under a temporary name in the TIFF's folder, then renamed.
    EXPECT_EQ(QFileInfo(args[5]).absolutePath(), QFileInfo(Path("a.tif")).absolutePath());
    // A run that breaks off therefore never leaves a half-written file under the final name.
    EXPECT_NE(args[5], Path("a.tif"));
    // Both names and nothing else: the temporary file has become a.tif.
    EXPECT_EQ(Leftovers(m_dir.path()), (QStringList{"a.pdf", "a.tif"}));
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(PdfToTiffTest, FailuresShowTheMessageAndLeaveNoFile)
{
    struct Case
    {
        const char* what;
        const char* script; // null: no converter at all
    };
    // The four ways to fail: the program cannot be started, it reports an error, it ends by a
    // signal, or it reports success without writing a TIFF. The script sends the signal to itself
    // through $$. The second and third leave a partial file that has to be cleared away.
    const std::vector<Case> cases = {
        {"no converter", nullptr},
        {"exit 1 after a partial file", "echo 'Processing page 1 of 2...'\nprintf 'partial' > \"$6\"\nexit 1"},
        {"crash", "printf 'partial' > \"$6\"\nkill -SEGV $$"},
        {"exit 0 without a file", "exit 0"},
    };
    ASSERT_TRUE(WriteFile(Path("x.pdf"), "%PDF"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes away the script of the case before, so that a case without one really has no
        // converter.
        QFile::remove(Path("pdf2img64"));
        if (c.script)
            InstallScript(c.script);
        m_boxes.clear();
        m_icons.clear();
        // Set anew for each case, since the call may change the path.
        CString strTiff = C(Path("x.tif"));
        EXPECT_FALSE(ConvertPdfToTiff(C(Path("x.pdf")), strTiff, nullptr));
        // One box with the same text, whatever the cause.
        EXPECT_EQ(m_boxes, std::vector<std::string>{"PDF to Tiff conversion failed."});
        EXPECT_EQ(m_icons, std::vector<QMessageBox::Icon>{QMessageBox::Critical});
        EXPECT_EQ(Leftovers(m_dir.path()), QStringList{"x.pdf"});
    }
}

// ---------------------------------------------------------------------------
// On the progress window's own worker thread, as the program runs it

TEST_F(PdfToTiffTest, ConversionOnTheProgressWorkerFinishesOrIsCancelled)
{
    struct Case
    {
        const char* what;
        const char* script;
        bool bCancel;
        bool bOk;
        QStringList left;
    };
    // The second script would sleep for a minute and then create a file ending in ".end". That
    // file shows up among the leftovers if the converter is not ended in time.
    const std::vector<Case> cases = {
        {"two pages", "echo 'Processing page 1 of 2...'\necho 'Processing page 2 of 2...'\nprintf 'II*' > \"$6\"",
         false, true, {"w.pdf", "w.tif"}},
        // Cancel once the first page is under way: the converter is ended
        // before it gets to its last line, and its partial file goes.
        {"cancelled", "echo 'Processing page 1 of 2...'\nprintf 'partial' > \"$6\"\ni=0\nwhile [ $i -lt 60 ]; do sleep 1; i=$((i+1)); done\ntouch \"$6.end\"",
         true, false, {"w.pdf"}},
    };
    // Sends the work to the thread of the progress window instead of running it in place. TearDown
    // puts the flag back.
    CProgressInterface::s_bRunInline = false;
    ASSERT_TRUE(WriteFile(Path("w.pdf"), "%PDF"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A TIFF left from the first case would bring up the question about an existing file
        // before the progress window.
        QFile::remove(Path("w.tif"));
        InstallScript(c.script);
        m_boxes.clear();
        int nProgressRuns = 0;
        // A value that no progress can have, so a position that was never read cannot pass for a
        // result.
        double dPosition = -1.0;
        // Called where the progress window would run its own event loop, so it has to process
        // events itself until the worker is done.
        m_previousModal = SetDoModalAnswerHook([&](CDialog& dialog) {
            auto* pProgress = dynamic_cast<CProgressDlg*>(&dialog);
            ASSERT_NE(pProgress, nullptr);
            ++nProgressRuns;
            // Polls in steps of at most 5 ms and gives up after 30 seconds, half the time the
            // sleeping script would need. The condition is tested once more at the end, so one met
            // at the last moment still counts.
            const auto waitFor = [](const std::function<bool()>& pred) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!pred() && std::chrono::steady_clock::now() < deadline)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                return pred();
            };
            if (c.bCancel) {
                // A position above zero means that the first line has arrived, so the converter is
                // certainly running when Cancel comes.
                ASSERT_TRUE(waitFor([pProgress] { return pProgress->m_dPosition.load() > 0.0; }));
                pProgress->OnCancel();
            }
            // Waited for after a cancel as well, so that the worker has finished before the dialog
            // counts as closed.
            ASSERT_TRUE(waitFor([pProgress] { return pProgress->m_bDone.load(); }));
            dPosition = pProgress->m_dPosition.load();
        });
        CString strTiff = C(Path("w.tif"));
        EXPECT_EQ(ConvertPdfToTiff(C(Path("w.pdf")), strTiff, nullptr), c.bOk);
        SetDoModalAnswerHook(std::move(m_previousModal));
        EXPECT_EQ(nProgressRuns, 1);
        // Cancelling ends in the failure message, success in no box at all.
        EXPECT_EQ(m_boxes.size(), c.bOk ? 0u : 1u);
        if (c.bOk) {
            // The last line was page 2 of 2, so the position must have reached the end.
            EXPECT_DOUBLE_EQ(dPosition, 1.0);
            EXPECT_EQ(ReadAll(Path("w.tif")), QByteArray("II*"));
        }
        // After a cancel only the PDF is left: the partial TIFF was removed and the script never
        // came to its last line.
        EXPECT_EQ(Leftovers(m_dir.path()), c.left);
    }
}

// ---------------------------------------------------------------------------
// Where the TIFF goes

TEST_F(PdfToTiffTest, PathRuleBesideThePdfElseTheApplicationDataFolder)
{
    EXPECT_EQ(Q(ConvertedPdfTiffPath(C(Path("x.pdf")))), Path("x.tif"));
    // Only the last extension is replaced, in upper or lower case; the dot inside the name stays.
    EXPECT_EQ(Q(ConvertedPdfTiffPath(C(Path("my.score.PDF")))), Path("my.score.tif"));
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // In the first folder no file can be created and the second does not exist. Either way the
    // TIFF keeps its name but moves to the application data folder.
    for (const char* pdf : {"/proc/x.pdf", "/nonexistent-folder-of-brevisto/x.pdf"}) {
        SCOPED_TRACE(pdf);
        const QString tiff = Q(ConvertedPdfTiffPath(CString(pdf)));
        EXPECT_TRUE(tiff.startsWith(appData + "/")) << tiff.toStdString();
        EXPECT_EQ(QFileInfo(tiff).fileName(), QStringLiteral("x.tif"));
    }
    EXPECT_TRUE(Leftovers(m_dir.path()).isEmpty()); // the probe is gone
}

TEST_F(PdfToTiffTest, ExistingTiffIsOfferedBeforeAnyConversion)
{
    InstallScript("printf 'new' > \"$6\"\nexit 0");
    ASSERT_TRUE(WriteFile(Path("x.pdf"), "%PDF"));
    // Recognisable contents, so that overwriting the file would show.
    ASSERT_TRUE(WriteFile(Path("x.tif"), "users own file"));

    struct Case
    {
        const char* what;
        std::function<void(CDialog&)> answer;
        bool bResult;
        // Whether the converter ran at all, told by the record its script leaves behind.
        bool bConverted;
        bool bBeside; // the path given back is still x.tif beside the PDF
    };
    // The last row presses OK without touching a button and gets the same result as "radio1",
    // which is therefore the preset choice.
    const std::vector<Case> cases = {
        {"use this file", [](CDialog& d) { Choose(d, "radio2"); }, true, false, true},
        {"cancel", [](CDialog& d) { d.OnCancel(); }, false, false, true},
        {"convert again", [](CDialog& d) { Choose(d, "radio1"); }, true, true, false},
        {"OK untouched converts again", [](CDialog& d) { d.OnOK(); }, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record of an earlier case would look like a conversion in this one.
        QFile::remove(Path("args.txt"));
        m_nAsked = 0;
        m_boxes.clear();
        QString shownPath;
        // The shown path is read before the answer, while the dialog is still open.
        AnswerExists([&](CDialog& dialog) {
            shownPath = dialog.GetDialogWidget()->findChild<QLineEdit*>("edit1")->text();
            c.answer(dialog);
        });
        CString strTiff = C(Path("x.tif"));
        EXPECT_EQ(ConvertPdfToTiff(C(Path("x.pdf")), strTiff, nullptr), c.bResult);
        EXPECT_EQ(m_nAsked, 1);
        EXPECT_EQ(shownPath, Path("x.tif"));
        EXPECT_EQ(QFileInfo::exists(Path("args.txt")), c.bConverted);
        // Only a new conversion changes the path. After "use this file" and after a cancel it
        // still names the TIFF beside the PDF.
        EXPECT_EQ(Q(strTiff) == Path("x.tif"), c.bBeside);
        EXPECT_TRUE(m_boxes.empty());
        // Checked in all cases: even converting again must leave the existing file untouched.
        EXPECT_EQ(ReadAll(Path("x.tif")), QByteArray("users own file"));
        if (c.bConverted) {
            // The new TIFF goes to the application data folder, and the changed path tells the
            // caller where to find it.
            EXPECT_TRUE(Q(strTiff).startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
            EXPECT_EQ(ReadAll(Q(strTiff)), QByteArray("new"));
            // This folder lies outside the temporary one and is not cleaned up with it.
            QFile::remove(Q(strTiff));
        }
    }
}

// ---------------------------------------------------------------------------
// Forms

TEST_F(PdfToTiffTest, FormsHaveTheirNamesSizesIdsAndGroup)
{
    struct Case
    {
        const char* form;
        std::vector<std::pair<const char*, int>> ids;
    };
    CPDFtoTIFFDlg converting;
    CPdfToTiffFileExistDlg exists;
    // The preset choice, checked on the object before its window exists; the checked first button
    // confirms it in the window below.
    EXPECT_EQ(exists.m_nChoice, CPdfToTiffFileExistDlg::kConvertAgain);
    const std::vector<Case> cases = {
        {"CPDFtoTIFFDlg", {{"edit1", 1185}, {"edit4", 1186}}},
        {"CPdfToTiffFileExistDlg", {{"edit1", 1185}, {"radio1", 1179}, {"radio2", 1180}}},
    };
    std::vector<QWidget*> widgets;
    // Opened without a modal loop, so its controls can be filled and read directly further down.
    ASSERT_TRUE(converting.Create(CPDFtoTIFFDlg::IDD, nullptr));
    widgets.push_back(converting.GetDialogWidget());
    // The other form is looked at from inside DoModal, where its window exists, and is then
    // cancelled.
    AnswerExists([&](CDialog& dialog) {
        auto* pWidget = dialog.GetDialogWidget();
        EXPECT_EQ(pWidget->objectName(), QStringLiteral("CPdfToTiffFileExistDlg"));
        EXPECT_EQ(pWidget->windowTitle(), QStringLiteral("PDF to Tiff conversion"));
        auto* pRadio1 = pWidget->findChild<QRadioButton*>("radio1");
        auto* pRadio2 = pWidget->findChild<QRadioButton*>("radio2");
        ASSERT_TRUE(pRadio1 && pRadio2);
        EXPECT_TRUE(pRadio1->isChecked());
        // Checked for null before the comparison, since two buttons without a group would also
        // compare equal.
        ASSERT_NE(pRadio1->group(), nullptr);
        EXPECT_EQ(pRadio1->group(), pRadio2->group());
        EXPECT_EQ(pRadio1->group()->objectName(), QStringLiteral("buttonGroup"));
        EXPECT_EQ(pRadio2->text(), QStringLiteral("Don't convert PDF, just use this file."));
        dialog.OnCancel();
    });
    EXPECT_EQ(exists.DoModal(), IDCANCEL);
    EXPECT_EQ(m_nAsked, 1);

    QWidget* pConverting = converting.GetDialogWidget();
    ASSERT_NE(pConverting, nullptr);
    EXPECT_EQ(pConverting->objectName(), QStringLiteral("CPDFtoTIFFDlg"));
    EXPECT_EQ(pConverting->windowTitle(), QStringLiteral("PDF to Tiff conversion"));
    converting.m_strPdfPath = "/a/b.pdf";
    converting.m_strTiffPath = "/a/b.tif";
    // With FALSE the members are copied to the controls; with TRUE it would go the other way.
    converting.UpdateData(FALSE);
    EXPECT_EQ(pConverting->findChild<QLineEdit*>("edit1")->text(), QStringLiteral("/a/b.pdf"));
    EXPECT_EQ(pConverting->findChild<QLineEdit*>("edit4")->text(), QStringLiteral("/a/b.tif"));
    EXPECT_TRUE(pConverting->findChild<QLineEdit*>("edit4")->isReadOnly());
    // Ends the window opened by Create, which no modal loop closes.
    converting.DestroyWindow();

    // The sizes the forms are laid out at.
    QDialog plain;
    // The form is set up on a plain dialog, so the size is that of the form itself, without what
    // the dialog class may do to it.
    Ui::CPDFtoTIFFDlg convertingForm;
    convertingForm.setupUi(&plain);
    EXPECT_EQ(plain.size(), QSize(394, 143));
    QDialog plain2;
    Ui::CPdfToTiffFileExistDlg existsForm;
    existsForm.setupUi(&plain2);
    EXPECT_EQ(plain2.size(), QSize(388, 178));
    QDialog plain3;
    Ui::CImageAssociateNotFoundDlg notFoundForm;
    notFoundForm.setupUi(&plain3);
    EXPECT_EQ(plain3.size(), QSize(504, 290));

    for (const Case& c : cases) {
        // The form name is part of the lookup, because control names such as "edit1" occur in more
        // than one form.
        for (const auto& [name, id] : c.ids)
            EXPECT_EQ(FindDialogControlId(QString::fromUtf8(c.form), QString::fromUtf8(name)), id) << c.form << name;
    }
}

// ---------------------------------------------------------------------------
// Missing page images

TEST_F(PdfToTiffTest, ImageNotFoundDialogGivesTheCheckedChoice)
{
    struct Case
    {
        const char* radio; // null: untouched
        int nChoice;
    };
    // Puts the real dialog behind the function that GetImageAssociateNotFoundDialog returns.
    InstallImageAssociateNotFoundDialog();
    // Without a click the result is 2, the same as for the ignore button, so that one is preset.
    for (const Case& c : {Case{nullptr, 2}, Case{"radioButtonSearch", 0}, Case{"radioButtonOpen", 1},
                          Case{"radioButtonIgnore", 2}}) {
        SCOPED_TRACE(c.radio ? c.radio : "untouched");
        AnswerExists([&](CDialog& dialog) {
            // Makes sure that the expected dialog came up before its buttons are looked for.
            ASSERT_NE(dynamic_cast<CImageAssociateNotFoundDlg*>(&dialog), nullptr);
            QWidget* pWidget = dialog.GetDialogWidget();
            EXPECT_EQ(pWidget->objectName(), QStringLiteral("CImageAssociateNotFoundDlg"));
            EXPECT_EQ(pWidget->windowTitle(), QStringLiteral("Associated Image File"));
            if (c.radio)
                Choose(dialog, c.radio);
            else
                dialog.OnOK();
        });
        // None of the choices is -1, so an unwritten result cannot pass.
        int nChoice = -1;
        // Calling an empty function object would throw, so its presence is checked first.
        ASSERT_TRUE(GetImageAssociateNotFoundDialog());
        EXPECT_EQ(GetImageAssociateNotFoundDialog()(nullptr, nChoice), IDOK);
        EXPECT_EQ(nChoice, c.nChoice);
    }
    // The function is global, so it is cleared for the tests that follow.
    SetImageAssociateNotFoundDialog(nullptr);
}

} // namespace
