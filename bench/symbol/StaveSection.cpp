// The ground every pass stands on: staff and barline detection on a drawn
// A4 piano page at 300 and 350 dpi, ms per page.
#include "SymbolBench.h"

#include "Kit.h"

#include "Recognition/PageStructure/Barlines.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"

#include <cstdio>

namespace {

// Renders the page once per resolution and times the two detections one after the other, without
// the rendering.
int StaveSection()
{
    const auto pages = omrkit::StandardPages();
    const omrkit::PageSpec& page = *omrkit::FindPage(pages, "piano");
    std::printf("%-6s %8s %10s %12s\n", "dpi", "staves", "staves ms", "barlines ms");
    for (int dpi : {300, 350}) {
        omrkit::Variant variant;
        variant.name = "bench";
        // The same dpi goes to the drawing and to SetPage, so the recogniser is told the true
        // resolution.
        variant.dpi = dpi;
        const omrkit::RenderedPage drawn = omrkit::Render(page, variant);
        const bv::DibImage* image = drawn.bilevel.get();
        const int rounds = 5;
        double staveMs = 0, barMs = 0;
        int staves = 0;
        for (int r = 0; r < rounds; ++r) {
            // A new recogniser each round, so the detections don't start from staves or barlines
            // found before.
            bv::CPageRecognizer rec;
            rec.SetPage(bv::GetImageWidth(image), bv::GetImageHeight(image), dpi);
            auto start = std::chrono::steady_clock::now();
            // Barline detection follows on the same recogniser, so a failed stave search ends the
            // section before it.
            if (bv::FindStaves(rec, image->bits) != 1) {
                std::fprintf(stderr, "staff detection failed at %d dpi\n", dpi);
                return 1;
            }
            staveMs += symbolbench::MsSince(start);
            staves = rec.Staves()->count;
            // Restarting the clock keeps the stave time out of the barline figure.
            start = std::chrono::steady_clock::now();
            if (bv::GetBarlines(rec) != 1) {
                std::fprintf(stderr, "barline detection failed at %d dpi\n", dpi);
                return 1;
            }
            barMs += symbolbench::MsSince(start);
        }
        // The stave count is the last round's; 60 ms over the 5 rounds would print as 12.00.
        std::printf("%-6d %8d %10.2f %12.2f\n", dpi, staves, staveMs / rounds, barMs / rounds);
    }
    return 0;
}

} // namespace

BV_SYMBOL_BENCH_SECTION("staves", StaveSection);
