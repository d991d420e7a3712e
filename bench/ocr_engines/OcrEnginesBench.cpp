// Speed of the text engines: RecognizePage of the built-in engine and of the
// Tesseract engine on a drawn 300 dpi page (title, tempo words, dynamics and
// lyrics-like lines around ten staves); prints seconds per page, engine
// creation included. Tesseract runs with its parallel loops kept on the
// calling thread, as the program does; with "--omp-team" also without that
// limit (on a busy machine the spinning OpenMP team can take minutes).
// Usage: ocr_engines_bench [runs] [--omp-team]
#include "DrawnPage.h"

#include "Recognition/Neural/Noveral.h"
#include "Recognition/ocr/BVOcr.h"
#include "Recognition/ocr/TesseractOcr.h"
#include "WinApi/TextEncoding.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace bv;
using ocrtest::DrawnPage;
using Clock = std::chrono::steady_clock;

namespace {

struct Figures
{
    double seconds = 0;
    std::size_t lines = 0;
    std::size_t symbols = 0;
};

Figures Time(int nRuns, const std::function<std::unique_ptr<CTextOcr>()>& make, DrawnPage& page,
             const ocrtest::HandStaves& staves)
{
    Figures f;
    const auto start = Clock::now();
    for (int i = 0; i < nRuns; ++i) {
        std::unique_ptr<CTextOcr> engine = make();
        engine->RecognizePage(page.Request(), staves, nullptr);
        f.lines = engine->GetLineResults().size();
        f.symbols = engine->GetSymbolResults().size();
    }
    f.seconds = std::chrono::duration<double>(Clock::now() - start).count() / nRuns;
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    const int nRuns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const bool bCompareTeam = argc > 2 && std::string(argv[2]) == "--omp-team";
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ocrtest::EnsureApp();
    DrawnPage page(2480, 3508);
    ocrtest::HandStaves staves;
    page.Text(700, 220, "Sonate in A", 100, "DejaVu Serif");
    page.Text(200, 380, "Allegro moderato", 50, "DejaVu Serif");
    const char* dynamics[] = {"p", "mf", "cresc.", "dim.", "f", "pp", "sempre legato", "rit.", "a tempo", "ff"};
    for (int i = 0; i < 10; ++i) {
        const int top = 480 + i * 300;
        page.Staff(180, 2300, top - 1, 25);
        staves.Add(180, 2299, top, 25);
        page.Text(260 + 150 * (i % 4), top + 160, dynamics[i], 44, "DejaVu Serif");
        page.Text(300, top + 230, "Wenn ich ein Vög - lein wär und auch zwei Flü - gel hätt", 36);
    }
    std::printf("page 2480 x 3508 at 300 dpi, 10 staves, %d runs each\n", nRuns);

    noveral::Noveral nets; // no trained weights are bound in yet: the text pass adds nothing
    const Figures bvocr = Time(nRuns, [&] { return std::make_unique<CBVOcr>(&nets, nullptr); }, page, staves);
    std::printf("built-in engine:               %.3f s/page (%zu lines, %zu characters)\n", bvocr.seconds,
                bvocr.lines, bvocr.symbols);

    const std::string data = std::string(GetResourcesDirPath().GetString()) + "/tesseract";
    for (const bool bSingle : {true, false}) {
        if (!bSingle && !bCompareTeam)
            break;
        tesseract_ocr::SetSingleThreadedEngines(bSingle);
        const Figures t =
            Time(nRuns, [&] { return std::make_unique<CTesseractOcr>(data, nullptr, true); }, page, staves);
        std::printf("Tesseract engine, %s: %.3f s/page (%zu lines, %zu characters)\n",
                    bSingle ? "one thread  " : "OpenMP team ", t.seconds, t.lines, t.symbols);
    }
    return 0;
}
