// Clefs and round blobs: RecognizeClef per stave on the kit's stave-start
// page, and RoundBlobFind calls per second on its dots page, at 300 and
// 600 dpi.
#include "SymbolBench.h"

#include "Kit.h"

#include "Recognition/Recognizers/ClefsKeysTimes/ClefRecognition.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/RoundBlobs.h"

#include <cstdio>

namespace {

// Measures clef recognition and round blob search separately, each on its own page with its own
// recognizer, once per resolution. Both need staff detection first, because the clef call takes a
// stave record and the blob windows are placed from the first stave's position and spacing. Only
// the calls themselves are timed; drawing the pages and finding the staves are not.
int ClefSection()
{
    const auto pages = omrkit::StandardPages();
    const omrkit::PageSpec& clefs = *omrkit::FindPage(pages, "clefs-start");
    const omrkit::PageSpec& dots = *omrkit::FindPage(pages, "clefs-dots");
    std::printf("%-6s %8s %16s %18s\n", "dpi", "staves", "clef ms/stave", "blob calls/s");
    for (int dpi : {300, 600}) {
        omrkit::Variant variant;
        variant.name = "bench";
        variant.dpi = dpi;
        const omrkit::RenderedPage drawn = omrkit::Render(clefs, variant);
        const bv::DibImage* image = drawn.bilevel.get();
        bv::CPageRecognizer rec;
        rec.SetPage(bv::GetImageWidth(image), bv::GetImageHeight(image), dpi);
        // The test for zero staves also protects the division by rounds times staves below.
        if (bv::FindStaves(rec, image->bits) != 1 || rec.Staves()->count == 0) {
            std::fprintf(stderr, "staff detection failed at %d dpi\n", dpi);
            return 1;
        }
        const int staves = rec.Staves()->count;
        // One work object serves all the clef calls, so setting it up is not timed.
        bv::ClefWork work;
        const int rounds = 5;
        auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r)
            for (int k = 0; k < staves; ++k) {
                bv::ShortRect out{0, 0, 0, 0};
                rec.RecognizeClef(out, work, rec.Staves()->records[k], k);
            }
        // With 12 staves the five rounds make 60 calls, and the time is divided by 60.
        const double clefMs = symbolbench::MsSince(start) / (rounds * staves);
        rec.ResetPage();

        const omrkit::RenderedPage dotPage = omrkit::Render(dots, variant);
        const bv::DibImage* dotImage = dotPage.bilevel.get();
        bv::CPageRecognizer blobs;
        blobs.SetPage(bv::GetImageWidth(dotImage), bv::GetImageHeight(dotImage), dpi);
        // At least one stave is needed, since record 0 is read next.
        if (bv::FindStaves(blobs, dotImage->bits) != 1 || blobs.Staves()->count == 0) {
            std::fprintf(stderr, "staff detection failed on the dots page at %d dpi\n", dpi);
            return 1;
        }
        const bv::StaveRecord& stave = blobs.Staves()->records[0];
        const int s = stave.w[bv::kSwSpacing];
        const int top = stave.FirstSample()[2];
        const int calls = 2000;
        // Adds up the hits so that each call's result is used; it is not printed, hence the cast
        // to void at the end.
        int found = 0;
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i) {
            // Moves the window 7 spacings per call and wraps so that it ends inside the stave.
            // With left 100, right 2100 and spacing 20 the offset is taken modulo 1920: call 13
            // starts at 1920, call 14 wraps to 140. The stave must be wider than 4 spacings.
            const int x = stave.w[bv::kSwLeft] + (i * 7 * s) % (stave.w[bv::kSwRight] - stave.w[bv::kSwLeft] - 4 * s);
            bv::ShortRect out{0, 0, 0, 0};
            // The window is 4 spacings wide and 6 high. The casts are needed because braces do not
            // allow narrowing from int.
            const bv::ShortRect window{std::int16_t(x), std::int16_t(top - s), std::int16_t(x + 4 * s),
                                   std::int16_t(top + 5 * s)};
            found += bv::RoundBlobFind(blobs, window, nullptr, nullptr, 3, s / 2 + 2, 0, out) != 0;
        }
        const double blobMs = symbolbench::MsSince(start);
        // 2000 calls in 50 ms print as 40000 per second; a measured time of zero prints 0 and
        // avoids the division.
        std::printf("%-6d %8d %16.3f %18.0f\n", dpi, staves, clefMs, blobMs > 0 ? calls * 1000.0 / blobMs : 0.0);
        (void)found;
        blobs.ResetPage();
    }
    return 0;
}

} // namespace

BV_SYMBOL_BENCH_SECTION("clefs", ClefSection);
