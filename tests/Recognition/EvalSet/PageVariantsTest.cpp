// The evaluation set's page tool (tools/evalset/pagevariants): its pages are
// the same bytes run to run, and a grey scan given as an LZW TIFF, as a
// JPEG-in-TIFF and as a PDF (turned into a TIFF by the program's own PDF
// conversion) reads as the same score through scoredump --recognize.
#include "EvalRun.h"
#include "EvalScore.h"
#include "PdfToTiff.h"
#include "support/SourceTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <vector>

namespace {

using namespace bv::evalset;

QString PageTool()
{
    return bv::test::BuildPath("tests/Recognition/EvalSet/pagevariants");
}

// Waits for the program to end and returns true on exit code 0. A program that does not start,
// crashes or overruns the wait gives false with no message, so callers wrap the call in
// ASSERT_TRUE; a non-zero exit code also records what the program wrote to standard error.
bool RunTool(const QString& program, const QStringList& arguments, QByteArray* out = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // The limit is 300000 ms, five minutes. A program that could not be started also ends up here,
    // since waitForFinished returns false for it.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit) {
        // kill() merely asks for the end; the wait after it makes sure the process is gone before
        // its QProcess is destroyed.
        process.kill();
        process.waitForFinished(-1);
        return false;
    }
    // Copied before the exit code is looked at, so the caller gets the output of a program that
    // reports an error too.
    if (out)
        *out = process.readAllStandardOutput();
    if (process.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.exitCode() == 0;
}

// An unreadable file and an empty one both give an empty array, so callers must check for that
// before comparing.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The zeros stand for "not read": libtiff has no compression scheme numbered 0, so a file that
// fails to open cannot match an expected TIFF.
struct TiffTags
{
    uint16_t compression = 0;
    uint16_t bits = 0;
    float dpi = 0;
};

TiffTags Tags(const QString& path)
{
    TiffTags tags;
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return tags;
    // TIFFGetField is variadic and writes through the pointer unchecked, so the field types must
    // be those libtiff uses: uint16_t for the first two tags, float for the resolution.
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &tags.compression);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &tags.bits);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &tags.dpi);
    TIFFClose(tif);
    return tags;
}

// A small grey page with long lines (a stave the plate wear breaks) and ink.
QString DrawPage(const QString& folder)
{
    QImage image(500, 360, QImage::Format_Grayscale8);
    image.fill(255);
    QPainter painter(&image);
    // Without a pen the rectangles below fill exactly 460 by 2 pixels. An outline would widen them
    // past the area the plate wear test takes for staff lines.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0));
    for (int line = 0; line < 5; ++line)
        painter.drawRect(20, 100 + 12 * line, 460, 2);
    painter.setBrush(QColor(60, 60, 60));
    // Eight heads, at x = 60 to 410. The remainder of x by 3 sets the height: 60 gives 0 and y
    // 118, between two lines; 160 gives 1 and y 124, on a line; 110 gives 2 and y 130.
    for (int x = 60; x < 460; x += 50)
        painter.drawEllipse(QPoint(x, 118 + (x % 3) * 6), 7, 5);
    painter.end();
    const QString path = folder + "/page.png";
    // An empty path tells the caller that the page could not be written.
    return image.save(path) ? path : QString();
}

// Runs the tool twice per case with the same options, into folders a and b, and compares b's files
// byte for byte with a's. The tags are checked as well, because two runs could agree on a wrong
// format.
TEST(PageVariants, EveryVariantIsTheSameBytesRunToRun)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = DrawPage(dir.path());
    ASSERT_FALSE(png.isEmpty());
    struct Case
    {
        const char* name;
        QStringList options;
        // The tool takes its outputs by position. An empty name is passed as an empty argument to
        // hold its place, and its entry in tags is left empty too, as both lists share one index.
        QStringList outputs;
        std::vector<TiffTags> tags; // per output; a zero compression is no TIFF
    };
    const std::vector<Case> cases = {
        {"bilevel", {}, {"300.tif", "200.tif", "turned.tif", "speckled.tif"},
         {{COMPRESSION_CCITTFAX4, 1, 300}, {COMPRESSION_CCITTFAX4, 1, 200}, {COMPRESSION_CCITTFAX4, 1, 300},
          {COMPRESSION_CCITTFAX4, 1, 300}}},
        {"bilevel plate", {"--plate"}, {"300.tif", "", "", "speckled.tif"},
         {{COMPRESSION_CCITTFAX4, 1, 300}, {}, {}, {COMPRESSION_CCITTFAX4, 1, 300}}},
        {"scan 400", {"--scan", "400"}, {"scan.tif", "jpeg.tif", "scan.pdf"},
         {{COMPRESSION_LZW, 8, 400}, {COMPRESSION_JPEG, 8, 400}, {}}},
        {"scan 200 plate", {"--plate", "--scan", "200"}, {"scan.tif", "", "scan.pdf"},
         {{COMPRESSION_LZW, 8, 200}, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the run loop so that the files of run a are still there to compare with
        // when run b ends.
        std::vector<QByteArray> first;
        for (const char* run : {"a", "b"}) {
            QDir(dir.path()).mkpath(run);
            QStringList arguments = c.options;
            arguments << png;
            for (const QString& name : c.outputs)
                arguments << (name.isEmpty() ? QString() : dir.path() + "/" + run + "/" + name);
            ASSERT_TRUE(RunTool(PageTool(), arguments));
            for (int i = 0; i < c.outputs.size(); ++i) {
                const QString path = dir.path() + "/" + run + "/" + c.outputs[i];
                // With an empty name the path would be that of the run's folder, so there is no
                // file to read.
                if (c.outputs[i].isEmpty())
                    continue;
                const QByteArray bytes = Bytes(path);
                ASSERT_FALSE(bytes.isEmpty()) << path.toStdString();
                if (first.size() < static_cast<size_t>(c.outputs.size()))
                    first.resize(static_cast<size_t>(c.outputs.size()));
                // An empty slot means this is the first run. That holds because empty files were
                // ruled out just above; otherwise run b could fill a slot instead of being
                // compared.
                if (first[static_cast<size_t>(i)].isEmpty()) {
                    first[static_cast<size_t>(i)] = bytes;
                } else {
                    EXPECT_EQ(bytes, first[static_cast<size_t>(i)]) << c.outputs[i].toStdString();
                }
                const TiffTags want = c.tags[static_cast<size_t>(i)];
                if (want.compression) {
                    const TiffTags got = Tags(path);
                    EXPECT_EQ(got.compression, want.compression) << c.outputs[i].toStdString();
                    EXPECT_EQ(got.bits, want.bits) << c.outputs[i].toStdString();
                    // Exact comparison is fine for these floats: 200, 300 and 400 are whole
                    // numbers a float holds exactly.
                    EXPECT_EQ(got.dpi, want.dpi) << c.outputs[i].toStdString();
                } else {
                    EXPECT_TRUE(bytes.startsWith("%PDF-1.4\n")) << c.outputs[i].toStdString();
                    EXPECT_TRUE(bytes.endsWith("%%EOF\n")) << c.outputs[i].toStdString();
                }
            }
        }
        // Cases share file names such as 300.tif. Clearing both folders keeps a file left by one
        // case from passing for the output of the next.
        QDir(dir.path() + "/a").removeRecursively();
        QDir(dir.path() + "/b").removeRecursively();
    }
}

// Makes the same page with and without --plate and sorts the differing pixels by whether they lie
// on a staff line as DrawPage drew it.
TEST(PageVariants, PlateWearBreaksTheStaffLinesOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = DrawPage(dir.path());
    ASSERT_FALSE(png.isEmpty());
    ASSERT_TRUE(RunTool(PageTool(), {png, dir.path() + "/plain.tif", "", "", ""}));
    ASSERT_TRUE(RunTool(PageTool(), {"--plate", png, dir.path() + "/plate.tif", "", "", ""}));
    const QImage plain(dir.path() + "/plain.tif"), plate(dir.path() + "/plate.tif");
    ASSERT_FALSE(plain.isNull());
    // Also catches a plate image that failed to load, as a null image has size 0 by 0.
    ASSERT_EQ(plain.size(), plate.size());
    int broken = 0, elsewhere = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            if (plain.pixel(x, y) == plate.pixel(x, y))
                continue;
            const bool onLine = x >= 20 && x < 480 && y >= 100 && y < 150 && (y - 100) % 12 < 2;
            (onLine ? broken : elsewhere) += 1;
        }
    // Without this, a --plate that did nothing would pass, since equal images have no differences
    // elsewhere.
    EXPECT_GT(broken, 0);
    EXPECT_EQ(elsewhere, 0);
}

// One short piece engraved by LilyPond at 300 dpi (a grey page) and what the
// generator's truth would say of it.
constexpr const char* kPiece =
    "\\version \"2.24.0\"\n\\header { tagline = ##f }\n"
    "\\score { \\new PianoStaff << \\new Staff \\relative c'' { \\clef treble \\time 4/4 \\key d \\major\n"
    "  d4 fis8 e d4 a | b8 cis d e fis2 | g16 fis e d cis8 b a4 d | e2 d \\bar \"|.\" }\n"
    "  \\new Staff \\relative c { \\clef bass \\key d \\major d2 a | b4 g a2 | g4 a a, d | a'2 d, } >>\n"
    "  \\layout {} }\n";
// Per measure: staff, onset, duration, pitch.
const std::vector<std::vector<const char*>> kPieceTruth = {
    {"0 0 1 D5", "0 1 1/2 F#5", "0 3/2 1/2 E5", "0 2 1 D5", "0 3 1 A4", "1 0 2 D3", "1 2 2 A2"},
    {"0 0 1/2 B4", "0 1/2 1/2 C#5", "0 1 1/2 D5", "0 3/2 1/2 E5", "0 2 2 F#5", "1 0 1 B2", "1 1 1 G2", "1 2 2 A2"},
    {"0 0 1/4 G5", "0 1/4 1/4 F#5", "0 1/2 1/4 E5", "0 3/4 1/4 D5", "0 1 1/2 C#5", "0 3/2 1/2 B4", "0 2 1 A4",
     "0 3 1 D5", "1 0 1 G2", "1 1 1 A2", "1 2 1 A1", "1 3 1 D2"},
    {"0 0 2 E5", "0 2 2 D5", "1 0 2 A2", "1 2 2 D2"},
};

// Turns kPieceTruth into the truth file's JSON. "0 3/2 1/2 E5" becomes staff 0, onset "3/2",
// duration "1/2" and pitches ["E5"]. Onsets and durations stay strings, counted in quarter notes,
// so the fractions remain exact.
QJsonObject PieceTruth()
{
    QJsonArray measures;
    for (const auto& events : kPieceTruth) {
        QJsonArray list;
        for (const char* event : events) {
            const QStringList f = QString::fromLatin1(event).split(' ');
            list.append(QJsonObject{{"staff", f[0].toInt()}, {"voice", 1}, {"onset", f[1]}, {"duration", f[2]},
                                    {"rest", false}, {"pitches", QJsonArray{f[3]}}, {"grace", false}});
        }
        measures.append(QJsonObject{{"events", list}});
    }
    return QJsonObject{{"measures", measures}};
}

// Runs scoredump on the image and has DumpMeasures turn the JSON it prints into measures, the form
// ScorePage compares.
bool Recognise(const QString& image, std::vector<Measure>& measures)
{
    QByteArray out;
    if (!RunTool(bv::test::BuildPath("tests/IO/Document/scoredump"), {"--recognize", image}, &out))
        return false;
    std::string error;
    const bool ok = DumpMeasures(QJsonDocument::fromJson(out).object(), measures, error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

// The piece engraved once and scanned at 300 dpi: scan.tif (LZW), jpeg.tif
// (JPEG-in-TIFF) and scan.pdf.
class ScannedPage : public ::testing::Test
{
protected:
    // Runs once for the suite and leaves one of three states for SetUp: no folder when a tool is
    // absent (skip), a folder with s_made false when a step failed (fail), or both set (run).
    static void SetUpTestSuite()
    {
        if (QStandardPaths::findExecutable("lilypond").isEmpty() || QStandardPaths::findExecutable("gs").isEmpty())
            return;
        s_dir = new QTemporaryDir;
        const QString ly = Path("piece.ly");
        QFile file(ly);
        if (!file.open(QIODevice::WriteOnly) || file.write(kPiece) < 0)
            return;
        // Closing flushes the text to disk before LilyPond opens the file.
        file.close();
        // LilyPond adds the extension to the name after -o, which gives the piece.png the page
        // tool reads. The tool does not run if the engraving failed.
        s_made = RunTool("lilypond", {"-dno-point-and-click", "--png", "-dresolution=300", "-o", Path("piece"), ly}) &&
                 RunTool(PageTool(), {"--scan", "300", Path("piece.png"), Path("scan.tif"), Path("jpeg.tif"),
                                      Path("scan.pdf")});
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (!s_dir)
            GTEST_SKIP() << "needs lilypond and Ghostscript (tools/setup.sh)";
        ASSERT_TRUE(s_made);
    }
    // Needs s_dir, so it may be called only after the folder is made.
    static QString Path(const QString& name) { return s_dir->filePath(name); }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline bool s_made = false;
};

TEST_F(ScannedPage, GreyTiffJpegInTiffAndPdfOfAPageGiveTheSameScore)
{
    // The PDF as the program converts it: its converter beside the program.
    const QString previous = bv::SetPdfConverterFolder(bv::test::BuildPath("Source/Brevisto4"));
    const QString converted = Path("converted.tif");
    const bool bConverted = bv::RunPdfConverter(bv::CString(QFile::encodeName(Path("scan.pdf")).constData()),
                                                bv::CString(QFile::encodeName(converted).constData()), nullptr);
    // Put back before the assertion, which leaves the test on failure and would otherwise keep the
    // changed folder for later tests in this process.
    bv::SetPdfConverterFolder(previous);
    ASSERT_TRUE(bConverted);
    EXPECT_EQ(Tags(converted).bits, 8);

    std::vector<Measure> fromLzw, fromJpeg, fromPdf;
    ASSERT_TRUE(Recognise(Path("scan.tif"), fromLzw));
    ASSERT_TRUE(Recognise(Path("jpeg.tif"), fromJpeg));
    ASSERT_TRUE(Recognise(converted, fromPdf));
    // Three empty readings would agree with one another, so the reference must first be shown to
    // hold the whole page.
    ASSERT_EQ(fromLzw.size(), 4u) << "the page's four measures";
    for (const auto& [name, found] : {std::pair{"JPEG-in-TIFF", &fromJpeg}, std::pair{"PDF", &fromPdf}}) {
        SCOPED_TRACE(name);
        // The LZW reading serves as the truth here: this test asks whether the formats agree, not
        // whether the notes are right.
        const Counts c = ScorePage(fromLzw, *found);
        EXPECT_EQ(c.correct, c.truthItems) << "pitch " << c.wrongPitch << ", duration " << c.wrongDuration
                                           << ", onset " << c.wrongOnset << ", missing " << c.missing
                                           << ", extra " << c.extra;
        // Needed beside the count of correct items, which can be full even when the other reading
        // has added notes.
        EXPECT_EQ(c.extra, 0);
        EXPECT_EQ(c.measuresFound, c.measuresPrinted);
    }
}

// The benchmark's runner converts a PDF page as the program does before
// recognising it, and a PDF that does not convert is a failed page.
TEST_F(ScannedPage, TheSetRunnerReadsAPdfPageAsItsTiffAndFailsABrokenOne)
{
    QFile truth(Path("piece.truth.json"));
    ASSERT_TRUE(truth.open(QIODevice::WriteOnly));
    truth.write(QJsonDocument(PieceTruth()).toJson());
    truth.close();
    QFile broken(Path("broken.pdf"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("%PDF-1.4 this is no PDF");
    broken.close();
    QJsonArray pages;
    // The order matters: the results are read below by index, 0 for the TIFF, 1 for the PDF and 2
    // for the broken file. All three share one truth file.
    for (const char* image : {"scan.tif", "scan.pdf", "broken.pdf"})
        pages.append(QJsonObject{{"piece", "piece"}, {"style", "lilypond"}, {"half", "dev"}, {"variant", image},
                                 {"image", image}, {"truth", "piece.truth.json"}});
    QFile manifest(Path("manifest-full.json"));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write(QJsonDocument(QJsonObject{{"pages", pages}}).toJson());
    manifest.close();

    RunOptions options;
    options.setFolder = s_dir->path();
    options.scoredump = bv::test::BuildPath("tests/IO/Document/scoredump");
    options.pdfConverter = bv::test::BuildPath("Source/Brevisto4/pdf2img64");
    options.jobs = 2;
    std::vector<PageResult> results;
    QString error;
    // The run as a whole must succeed despite the broken page, whose failure is reported in its
    // own result.
    ASSERT_TRUE(RunSet(options, results, error)) << error.toStdString();
    ASSERT_EQ(results.size(), 3u);
    const Counts& tiff = results[0].counts;
    const Counts& pdf = results[1].counts;
    EXPECT_TRUE(results[0].error.isEmpty()) << results[0].error.toStdString();
    EXPECT_TRUE(results[1].error.isEmpty()) << results[1].error.toStdString();
    // The notes in kPieceTruth by measure: 7 + 8 + 12 + 4 = 31.
    EXPECT_EQ(tiff.truthItems, 31);
    EXPECT_LE(tiff.ErrorRate(), 0.1);
    // The PDF is held to the TIFF's own counts, so a misreading the limit above allows must not
    // differ between the two.
    EXPECT_EQ(pdf.correct, tiff.correct);
    EXPECT_EQ(pdf.Errors(), tiff.Errors());
    EXPECT_TRUE(results[2].error.startsWith("PDF conversion failed")) << results[2].error.toStdString();
    // A page that fails counts its whole truth as missing, so it worsens the score instead of
    // dropping out of it.
    EXPECT_EQ(results[2].counts.missing, 31);
}

} // namespace
