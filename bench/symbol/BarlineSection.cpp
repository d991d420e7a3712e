// Barlines of systems: barline detection with the gap lines, their merge
// and carrying and the thickness vote; the alignment of a page's systems
// into measure boundaries with the barline items; their emission. On the
// quartet and piano pages at 300 and 350 dpi, ms per page.
#include "SymbolBench.h"

#include "Kit.h"

#include "Recognition/PageStructure/Barlines.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Score/Model/Score.h"

#include <cstdio>

namespace {

// Times three stages of barline work in turn on one recognizer: detection, alignment of the
// systems and emission of the barline items. Each round builds a new recognizer, score and result,
// so a round never starts with items left by the one before. Staff detection comes first because
// the barline search works on its staves, and the page result needs its part, page and systems in
// place before the alignment is given it. A failed detection ends the section with 1.
int BarlineSection()
{
    const auto pages = omrkit::StandardPages();
    std::printf("%-9s %-6s %12s %10s %10s\n", "page", "dpi", "barlines ms", "align ms", "emit ms");
    for (const char* name : {"quartet", "piano"}) {
        const omrkit::PageSpec& page = *omrkit::FindPage(pages, name);
        for (int dpi : {300, 350}) {
            omrkit::Variant variant;
            variant.name = "bench";
            variant.dpi = dpi;
            const omrkit::RenderedPage drawn = omrkit::Render(page, variant);
            const bv::DibImage* image = drawn.bilevel.get();
            const int rounds = 5;
            double barMs = 0, alignMs = 0, emitMs = 0;
            for (int r = 0; r < rounds; ++r) {
                bv::CPageRecognizer rec;
                rec.SetPage(bv::GetImageWidth(image), bv::GetImageHeight(image), dpi);
                // Staff detection runs before the clock starts, so its cost stays out of all three
                // columns.
                if (bv::FindStaves(rec, image->bits) != 1) {
                    std::fprintf(stderr, "staff detection failed on %s at %d dpi\n", name, dpi);
                    return 1;
                }
                auto start = std::chrono::steady_clock::now();
                if (bv::GetBarlines(rec) != 1) {
                    std::fprintf(stderr, "barline detection failed on %s at %d dpi\n", name, dpi);
                    return 1;
                }
                barMs += symbolbench::MsSince(start);
                // Declared before the result that takes its address, so the score is destroyed
                // after it.
                bv::CScore score;
                score.UseOwnIdCounter(0);
                bv::CRecogPageResult result(&score, nullptr);
                result.StartPart();
                bv::PageFormat format;
                format.SetSizeFromPixels(bv::GetImageWidth(image), bv::GetImageHeight(image), dpi);
                result.StartPage(bv::CString(), 1, format, dpi);
                result.AddSystems(*rec.Staves());
                // The clock is restarted here so that setting up the score and the result is not
                // charged to the alignment.
                start = std::chrono::steady_clock::now();
                bv::AlignSystemBarlines(rec, result);
                alignMs += symbolbench::MsSince(start);
                start = std::chrono::steady_clock::now();
                rec.m_pBarlineItems->EmitAll(result, 0);
                emitMs += symbolbench::MsSince(start);
                rec.ResetPage();
            }
            // Each sum covers five rounds, so 10 ms in total prints as 2.00 per page.
            std::printf("%-9s %-6d %12.2f %10.2f %10.2f\n", name, dpi, barMs / rounds, alignMs / rounds,
                        emitMs / rounds);
        }
    }
    return 0;
}

} // namespace

BV_SYMBOL_BENCH_SECTION("barlines", BarlineSection);
