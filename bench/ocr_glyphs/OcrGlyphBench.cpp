// Timing of the glyph component finder and the glyph features on a text-heavy
// A4 page at 350 dpi drawn with DejaVu Serif; prints components per second
// and features per second.
#include "Recognition/ocr/GlyphComponents.h"
#include "Recognition/ocr/GlyphFeatures.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <memory>

using namespace bv;
using Clock = std::chrono::steady_clock;

namespace {

// Qt draws the text into an 8-bit gray canvas, which is then copied pixel by pixel into the
// one-bit image the finder works on. The caller owns the result.
std::unique_ptr<CImage> DrawPage()
{
    const int w = 2893, h = 4092; // A4 at 350 dpi
    QImage canvas(w, h, QImage::Format_Grayscale8);
    canvas.fill(255);
    QPainter painter(&canvas);
    // addApplicationFont gives -1 when the file cannot be loaded. The page is then drawn in
    // whatever font "Serif" resolves to, so its figures do not compare with those of a DejaVu
    // page.
    const int id = QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
    QFont font(id >= 0 ? QFontDatabase::applicationFontFamilies(id).value(0) : QString("Serif"));
    font.setPixelSize(48);
    // Without antialiasing the strokes have no gray edges, so the cut at 128 below does not change
    // their shape.
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QString text = "Allegro ma non troppo, dolce e cantabile; Menuetto: Trio? 1234567890 "
                         "crescendo poco a poco, rit. a tempo. Gr\u00E4fin Jubil\u00E4um";
    // Baselines are not set directly: each line gets a box 70 pixels high. The boxes start at 150,
    // 220 and so on up to 3930, the last value below 4092 - 150 = 3942, which makes 55 lines.
    for (int y = 150; y < h - 150; y += 70)
        painter.drawText(QRect(150, y, w - 300, 70), Qt::AlignLeft | Qt::TextSingleLine, text);
    // Painting has to be finished before the canvas rows are read.
    painter.end();
    auto page = std::make_unique<CImage>(w, h);
    for (int y = 0; y < h; ++y) {
        const uchar* src = canvas.constScanLine(y);
        // A set pixel in the page means ink, so dark gray values below 128 become true.
        for (int x = 0; x < w; ++x)
            page->SetPixel(x, y, src[x] < 128);
    }
    return page;
}

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts need the application object, so it is made before DrawPage; the platform variable has
    // to be set before that, as it is read on construction.
    QGuiApplication app(argc, argv);
    auto page = DrawPage();
    const int nRuns = 3;
    std::size_t nComponents = 0;
    double tFind = 0;
    std::vector<std::unique_ptr<CImage>> glyphs;
    for (int run = 0; run < nRuns; ++run) {
        // Every run works on its own copy, since release() gives the image away to the finder. The
        // copying stays outside the timed span, and the page itself remains for the next run and
        // for the sizes printed at the end.
        auto copy = std::make_unique<CImage>(page->GetWidth(), page->GetHeight());
        copy->Paste(0, 0, *page);
        GlyphComponentFinder finder;
        finder.SetImage(copy.release());
        const auto t0 = Clock::now();
        finder.Run();
        tFind += Seconds(t0, Clock::now());
        // Start again in each run: the count is that of one page, and the rate below multiplies it
        // by nRuns.
        nComponents = 0;
        for (const auto& line : finder.GetLines())
            nComponents += line->components.size();
        // The glyphs are gathered once, after the clock of the first run was read. Their pixels
        // are copied into images of their own because the finder, and the lines it holds, end with
        // the run.
        if (run == 0)
            for (const auto& line : finder.GetLines())
                for (const CBlob& blob : line->components) {
                    auto ink = std::make_unique<CImage>(blob.width, blob.height);
                    // The polarity turns round here: a zero pixel in the blob's picture is ink,
                    // and becomes a set pixel in the copy.
                    for (int y = 0; y < blob.height; ++y)
                        for (int x = 0; x < blob.width; ++x)
                            ink->SetPixel(x, y, blob.GetPicture()->GetPixel(x, y) == 0);
                    glyphs.push_back(std::move(ink));
                }
    }
    CNormalizedPictureInterface picture;
    GlyphFeatureExtractor extractor;
    // The extractor refers to this one picture throughout; the loop only attaches another glyph to
    // it, so the picture must outlive the extractor's use.
    extractor.picture = &picture;
    CVector features(kGlyphFeatureCount);
    const auto t0 = Clock::now();
    for (const auto& glyph : glyphs) {
        // The rectangle covers the whole glyph. Attaching comes first, then the preparation, then
        // the features, all three inside the timed span.
        picture.Attach(glyph.get(), CRect(0, 0, glyph->GetWidth(), glyph->GetHeight()), 0, 0);
        extractor.PrepareGlyphFeatures();
        int w, h;
        extractor.ComputeGlyphFeatures(kGlyphFeatureCount, features, w, h);
    }
    const double tFeatures = Seconds(t0, Clock::now());
    std::printf("page %dx%d, %zu components in lines\n", page->GetWidth(), page->GetHeight(), nComponents);
    // tFind is the sum over all runs. With 3000 components, 3 runs and 0.6 s in total this prints
    // 15000 components per second and 0.200 s per page.
    std::printf("components per second: %.0f (%.3f s per page)\n", double(nComponents) * nRuns / tFind,
                tFind / nRuns);
    std::printf("features per second: %.0f glyphs (%zu glyphs in %.3f s)\n", double(glyphs.size()) / tFeatures,
                glyphs.size(), tFeatures);
    return 0;
}
