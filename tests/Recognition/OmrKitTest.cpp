// The recognition test kit: every kit page encodes into runs that give the
// page back (also after its TIFF, Group 4 and gray copies are read again),
// the manifest matches the drawing, and a second run of the program writes
// the same bytes.
#include "RunPageCheck.h"

#include "Kit.h"

#include "ImageEditor/ImageFiles.h"
#include "ImageEditor/ImageHolders.h"
#include "UI/Fonts/NotationFont.h"
#include "support/ScopedGuiApp.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <bit>

namespace {

using bvtest::DecodesBack;
using bvtest::RunPage;

// Pixels that differ between two bilevel pages, over their width.
int DifferingPixels(const bv::DibImage* a, const bv::DibImage* b)
{
    // Pages of unequal size give -1, never 0, so the callers' check for 0 fails on a size mismatch
    // as it does on a wrong pixel.
    const int width = bv::GetImageWidth(a), height = bv::GetImageHeight(a);
    if (width != bv::GetImageWidth(b) || height != bv::GetImageHeight(b))
        return -1;
    int n = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* ra = bv::GetImageRow(a, y);
        const std::uint8_t* rb = bv::GetImageRow(b, y);
        for (int i = 0; i < (width + 7) / 8; ++i) {
            // The last byte of a row may be only partly used, and the mask keeps its leading bits.
            // At width 37 the fifth byte has 37 - 32 = 5 valid bits, so the mask is 0xF8 and
            // whatever the three padding bits hold is not counted.
            const int bits = std::min(8, width - 8 * i);
            const std::uint8_t mask = std::uint8_t(0xFF << (8 - bits));
            n += std::popcount(unsigned((ra[i] ^ rb[i]) & mask));
        }
    }
    return n;
}

// Copies the full rectangle into a page with its own owner, so a caller can hand it to RunPage or
// let the source go and still use it.
bvtest::DibPtr Copy(const bv::DibImage* page)
{
    return bvtest::DibPtr(bv::CopyImageRect(page, 0, 0, bv::GetImageWidth(page), bv::GetImageHeight(page)));
}

// Loads through a CGear that lives only for this call. A failed load gives null, which the callers
// must check before they use the page.
bvtest::DibPtr LoadBilevel(const std::string& path)
{
    bv::CGear gear;
    if (gear.LoadImageFile(path.c_str(), 1, 0) != 0)
        return nullptr;
    // The gear goes out of scope on return, so the caller gets a copy and not the gear's own
    // image.
    return Copy(gear.image);
}

// Reads the first page of a gray file and turns it into a bilevel one at threshold 128, so that it
// can be compared bit by bit with the drawing. Null stands for an unreadable file, a page that is
// not 8-bit, or a failed conversion.
bvtest::DibPtr LoadGrayThresholded(const std::string& path)
{
    int code = 0;
    bv::ImageShell* shell = bv::ReadImageFile(path.c_str(), &code);
    if (!shell)
        return nullptr;
    // The copy has to be made before the shell is freed below, because the page is read out of
    // that shell.
    bv::DibImage* page = bv::CopyImageRect(bv::GetShellPage(shell, 0), 0, 0,
                                           bv::GetImageWidth(bv::GetShellPage(shell, 0)),
                                           bv::GetImageHeight(bv::GetShellPage(shell, 0)));
    bv::FreeImageShell(shell);
    // The order of the tests matters: the null check comes first, and the bit count is read before
    // the conversion changes the page. A file that was already bilevel is therefore refused, which
    // proves that the gray copy really holds 8 bits per pixel.
    if (!page || bv::GetImageBitCount(page) != 8 || bv::ConvertImageType(&page, 128) != 0) {
        bv::FreeDibImage(page);
        return nullptr;
    }
    return bvtest::DibPtr(page);
}

class OmrKit : public ::testing::Test
{
protected:
    // The fixture's members are constructed before SetUp runs, so the GUI application already
    // exists when the fonts are registered. If registration fails, the fatal assertion keeps the
    // test body from running.
    void SetUp() override { ASSERT_TRUE(bv::RegisterNotationFonts()); }
    bvtest::ScopedGuiApp app;
};

// One test per kit page, so that ctest runs them side by side.
class OmrKitPage : public OmrKit, public ::testing::WithParamInterface<std::string>
{
};

// Each variant is drawn once and encoded straight from memory, then again from files read back.
// Comparing pixels before encoding tells a fault in the file round trip from one in the runs.
TEST_P(OmrKitPage, EveryVariantDecodesBackFromItsRuns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    const auto pages = omrkit::StandardPages();
    const omrkit::PageSpec* page = omrkit::FindPage(pages, GetParam());
    // A name in the suite's list that the kit does not know stops here.
    ASSERT_NE(page, nullptr);
    const omrkit::PageSpec& spec = *page;
    for (const omrkit::Variant& variant : omrkit::StandardVariants()) {
        SCOPED_TRACE(spec.name + "-" + variant.name);
        omrkit::RenderedPage drawn = omrkit::Render(spec, variant);
        ASSERT_TRUE(drawn.bilevel);
        EXPECT_EQ(drawn.truth["pixelsPerMeter"].toInt(), omrkit::PelsPerMeter(variant.dpi));
        {
            // The page is given a copy because the drawing is still needed below as the reference
            // for the files.
            RunPage page(Copy(drawn.bilevel.get()), variant.dpi);
            ASSERT_EQ(page.Encode(), 1);
            EXPECT_TRUE(DecodesBack(page));
        }
        // The Group 4 copy of every variant read back; all files of the small
        // page's variants and of the plain variant of the others.
        if (spec.name != "single" && variant.name != "clean") {
            // The same file name is reused for each variant. The temporary folder belongs to this
            // one test, so pages tested side by side do not overwrite each other.
            const std::string path = folder + "/g4.tif";
            bv::CGear gear;
            ASSERT_EQ(gear.SetImage(drawn.bilevel.get()), 0);
            ASSERT_EQ(gear.SaveImageFile(path.c_str(), bv::kImageFormatSaveG4, 0), 0);
            bvtest::DibPtr read = LoadBilevel(path);
            ASSERT_TRUE(read);
            EXPECT_EQ(DifferingPixels(read.get(), drawn.bilevel.get()), 0);
            // The move leaves read empty, so the pixel comparison has to come before it.
            RunPage page(std::move(read), variant.dpi);
            ASSERT_EQ(page.Encode(), 1);
            EXPECT_TRUE(DecodesBack(page));
            continue;
        }
        const std::string base = spec.name + "-" + variant.name;
        std::string error;
        ASSERT_TRUE(omrkit::WritePage(drawn, folder, base, &error)) << error;
        for (const char* suffix : {".tif", "-g4.tif", "-gray.tif"}) {
            SCOPED_TRACE(suffix);
            const std::string path = folder + "/" + base + suffix;
            bvtest::DibPtr read = std::string(suffix) == "-gray.tif" ? LoadGrayThresholded(path) : LoadBilevel(path);
            ASSERT_TRUE(read);
            EXPECT_EQ(DifferingPixels(read.get(), drawn.bilevel.get()), 0);
            // The kit stores round(dpi / 0.0254) pixels per metre; the file
            // keeps the resolution the image library makes of it.
            EXPECT_EQ(bv::GetImageXDpi(read.get()), bv::GetImageXDpi(drawn.bilevel.get()));
            EXPECT_EQ(bv::GetImageYDpi(read.get()), bv::GetImageYDpi(drawn.bilevel.get()));
            RunPage page(std::move(read), variant.dpi);
            ASSERT_EQ(page.Encode(), 1);
            EXPECT_TRUE(DecodesBack(page));
        }
        QFile::remove(QString::fromStdString(folder + "/" + base + "-gray.tif"));
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, OmrKitPage,
                         ::testing::Values("single", "piano", "group", "choir", "open", "coda", "lines", "border",
                                           "crowded", "barzoo", "clefs-start", "clefs-inside", "clefs-dots", "stems",
                                           "rests", "quartet", "staggered", "missing", "keys-treble", "keys-bass",
                                           "keys-alto", "keys-tenor", "keys-octave", "keychange", "times", "chords",
                                           "octaves", "wholenotes", "marks", "keysigs", "keysigs-odd", "beams", "flags",
                                           "arpeggios", "restvalues", "notes", "timesigs-systems", "ossia", "heads",
                                           "slurs", "hairpins"));

TEST_F(OmrKit, EveryPageIsTested)
{
    // Only the number is compared, so a new page makes this fail until the count is raised. A
    // renamed page shows up in OmrKitPage instead, where its old name is no longer found.
    EXPECT_EQ(omrkit::StandardPages().size(), 41u) << "add a new page to the list of OmrKitPage";
}

TEST_F(OmrKit, ManifestMatchesTheDrawing)
{
    const auto pages = omrkit::StandardPages();
    const auto variants = omrkit::StandardVariants();
    for (const char* name : {"single", "piano", "group", "choir"}) {
        SCOPED_TRACE(name);
        const omrkit::RenderedPage drawn = omrkit::Render(*omrkit::FindPage(pages, name),
                                                          *omrkit::FindVariant(variants, "clean"));
        const bv::DibImage* image = drawn.bilevel.get();
        const QJsonArray staves = drawn.truth["staves"].toArray();
        // Without this, an empty stave list would skip the loop and pass.
        ASSERT_FALSE(staves.isEmpty());
        for (const QJsonValue& v : staves) {
            const QJsonObject stave = v.toObject();
            const int left = stave["left"].toInt(), right = stave["right"].toInt();
            const QJsonArray rows = stave["lineRows"].toArray(), thick = stave["lineThickness"].toArray();
            for (int k = 0; k < rows.size(); ++k) {
                const int row = rows[k].toInt();
                int inkRow = 0, above = 0;
                for (int x = left; x < right; ++x) {
                    inkRow += bvtest::IsInk(image, x, row) && bvtest::IsInk(image, x, row + thick[k].toInt() - 1);
                    above += bvtest::IsInk(image, x, row - 1);
                }
                EXPECT_EQ(inkRow, right - left) << "line " << k << " is ink from end to end";
                EXPECT_LT(above, (right - left) / 10) << "only barlines cross the row above line " << k;
            }
            EXPECT_NEAR(stave["spacing"].toDouble(), 22.0, 2.5);
        }
        for (const QJsonValue& v : drawn.truth["barlines"].toArray()) {
            const QJsonObject bar = v.toObject();
            const QJsonArray box = bar["box"].toArray();
            for (const QJsonValue& s : bar["strokes"].toArray()) {
                const int x = s.toArray()[0].toInt(), w = s.toArray()[1].toInt();
                const int top = box[1].toInt(), bottom = top + box[3].toInt();
                // Counts the rows in which both edge columns of the stroke are ink. The total must
                // equal the box height, so a gap or a stroke narrower than stated fails.
                int ink = 0;
                for (int y = top; y < bottom; ++y)
                    ink += bvtest::IsInk(image, x, y) && bvtest::IsInk(image, x + w - 1, y);
                EXPECT_EQ(ink, bottom - top) << bar["kind"].toString().toStdString();
            }
        }
    }
    // The choir system's barlines stop at every stave; the piano's run through.
    const omrkit::RenderedPage choir = omrkit::Render(*omrkit::FindPage(pages, "choir"), variants[0]);
    // A barline that starts and ends on the same stave counts as broken.
    int broken = 0;
    for (const QJsonValue& v : choir.truth["barlines"].toArray())
        broken += v.toObject()["firstStave"] == v.toObject()["lastStave"];
    EXPECT_EQ(broken, 3 * 4);
    const omrkit::RenderedPage piano = omrkit::Render(*omrkit::FindPage(pages, "piano"), variants[0]);
    EXPECT_EQ(piano.truth["systems"].toArray()[0].toObject()["mark"].toString(), "brace");
    EXPECT_EQ(piano.truth["barlines"].toArray()[1].toObject()["lastStave"].toInt(), 1);
    // 200 / 0.0254 is 7874.02, which rounds to 7874.
    EXPECT_EQ(omrkit::Render(*omrkit::FindPage(pages, "piano"), *omrkit::FindVariant(variants, "dpi200"))
                  .truth["pixelsPerMeter"]
                  .toInt(),
              7874);
}

TEST_F(OmrKit, ASecondRunWritesTheSameBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = bv::test::BuildPath("tests/Recognition/omrkit");
    for (const char* run : {"a", "b"}) {
        QProcess process;
        process.start(program, {dir.filePath(run), "--pages", "single,choir", "--variants", "clean,rot-1,noise,jitter"});
        // The wait also returns false if the program could not be started. The limit is two
        // minutes for each run.
        ASSERT_TRUE(process.waitForFinished(120000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
    QDirIterator files(dir.filePath("a"), QDir::Files);
    int compared = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        QFile a(path), b(dir.filePath("b/") + QFileInfo(path).fileName());
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        ASSERT_TRUE(b.open(QIODevice::ReadOnly)) << b.fileName().toStdString();
        EXPECT_TRUE(a.readAll() == b.readAll()) << path.toStdString();
        ++compared;
    }
    // Two pages in four variants with four files each make 32. The count also catches an empty
    // folder, for which the loop above would compare nothing and pass.
    EXPECT_EQ(compared, 2 * 4 * 4);
}

} // namespace
