// The evaluation set's page tool (tools/evalset/pagevariants): its pages are
// the same bytes run to run, and a grey scan given as an LZW TIFF, as a
// JPEG-in-TIFF and as a PDF (turned into a TIFF by the program's own PDF
// conversion) reads as the same score through scoredump --recognize.
#include "EvalScore.h"
#include "PdfToTiff.h"
#include "support/SourceTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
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

bool RunTool(const QString& program, const QStringList& arguments, QByteArray* out = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished(-1);
        return false;
    }
    if (out)
        *out = process.readAllStandardOutput();
    if (process.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.exitCode() == 0;
}

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0));
    for (int line = 0; line < 5; ++line)
        painter.drawRect(20, 100 + 12 * line, 460, 2);
    painter.setBrush(QColor(60, 60, 60));
    for (int x = 60; x < 460; x += 50)
        painter.drawEllipse(QPoint(x, 118 + (x % 3) * 6), 7, 5);
    painter.end();
    const QString path = folder + "/page.png";
    return image.save(path) ? path : QString();
}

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
                if (c.outputs[i].isEmpty())
                    continue;
                const QByteArray bytes = Bytes(path);
                ASSERT_FALSE(bytes.isEmpty()) << path.toStdString();
                if (first.size() < static_cast<size_t>(c.outputs.size()))
                    first.resize(static_cast<size_t>(c.outputs.size()));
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
                    EXPECT_EQ(got.dpi, want.dpi) << c.outputs[i].toStdString();
                } else {
                    EXPECT_TRUE(bytes.startsWith("%PDF-1.4\n")) << c.outputs[i].toStdString();
                    EXPECT_TRUE(bytes.endsWith("%%EOF\n")) << c.outputs[i].toStdString();
                }
            }
        }
        QDir(dir.path() + "/a").removeRecursively();
        QDir(dir.path() + "/b").removeRecursively();
    }
}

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
    ASSERT_EQ(plain.size(), plate.size());
    int broken = 0, elsewhere = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            if (plain.pixel(x, y) == plate.pixel(x, y))
                continue;
            const bool onLine = x >= 20 && x < 480 && y >= 100 && y < 150 && (y - 100) % 12 < 2;
            (onLine ? broken : elsewhere) += 1;
        }
    EXPECT_GT(broken, 0);
    EXPECT_EQ(elsewhere, 0);
}

// One short piece engraved by LilyPond at 300 dpi: a grey page.
QString EngravePage(const QString& folder)
{
    const QString ly = folder + "/piece.ly";
    QFile file(ly);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("\\version \"2.24.0\"\n\\header { tagline = ##f }\n"
               "\\score { \\new PianoStaff << \\new Staff \\relative c'' { \\clef treble \\time 4/4 \\key d \\major\n"
               "  d4 fis8 e d4 a | b8 cis d e fis2 | g16 fis e d cis8 b a4 d | e2 d \\bar \"|.\" }\n"
               "  \\new Staff \\relative c { \\clef bass \\key d \\major d2 a | b4 g a2 | g4 a a, d | a'2 d, } >>\n"
               "  \\layout {} }\n");
    file.close();
    if (!RunTool("lilypond", {"-dno-point-and-click", "--png", "-dresolution=300", "-o", folder + "/piece", ly}))
        return {};
    const QString png = folder + "/piece.png";
    return QFileInfo::exists(png) ? png : QString();
}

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

TEST(PageVariants, GreyTiffJpegInTiffAndPdfOfAPageGiveTheSameScore)
{
    if (QStandardPaths::findExecutable("lilypond").isEmpty() || QStandardPaths::findExecutable("gs").isEmpty())
        GTEST_SKIP() << "needs lilypond and Ghostscript (tools/setup.sh)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = EngravePage(dir.path());
    ASSERT_FALSE(png.isEmpty());
    const QString lzw = dir.path() + "/scan.tif", jpeg = dir.path() + "/jpeg.tif", pdf = dir.path() + "/scan.pdf";
    ASSERT_TRUE(RunTool(PageTool(), {"--scan", "300", png, lzw, jpeg, pdf}));

    // The PDF as the program converts it: its converter beside the program.
    const QString previous = bv::SetPdfConverterFolder(bv::test::BuildPath("Source/Brevisto4"));
    const QString converted = dir.path() + "/converted.tif";
    const bool bConverted = bv::RunPdfConverter(bv::CString(QFile::encodeName(pdf).constData()),
                                                bv::CString(QFile::encodeName(converted).constData()), nullptr);
    bv::SetPdfConverterFolder(previous);
    ASSERT_TRUE(bConverted);
    EXPECT_EQ(Tags(converted).bits, 8);

    std::vector<Measure> fromLzw, fromJpeg, fromPdf;
    ASSERT_TRUE(Recognise(lzw, fromLzw));
    ASSERT_TRUE(Recognise(jpeg, fromJpeg));
    ASSERT_TRUE(Recognise(converted, fromPdf));
    ASSERT_EQ(fromLzw.size(), 4u) << "the page's four measures";
    for (const auto& [name, found] : {std::pair{"JPEG-in-TIFF", &fromJpeg}, std::pair{"PDF", &fromPdf}}) {
        SCOPED_TRACE(name);
        const Counts c = ScorePage(fromLzw, *found);
        EXPECT_EQ(c.correct, c.truthItems) << "pitch " << c.wrongPitch << ", duration " << c.wrongDuration
                                           << ", onset " << c.wrongOnset << ", missing " << c.missing
                                           << ", extra " << c.extra;
        EXPECT_EQ(c.extra, 0);
        EXPECT_EQ(c.measuresFound, c.measuresPrinted);
    }
}

} // namespace
