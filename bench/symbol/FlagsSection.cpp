// Stem flags and vertical strokes: the flag count of every drawn stem of
// the flags page with the compiled-in flag net (µs per stem), and both
// stroke finders over the whole staves of the flags and piano pages with
// the hand-over to the staves (ms per page).
#include "SymbolBench.h"

#include "Harness.h"

#include "Recognition/PageRecognizer/ColumnRuns.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Recognizers/Notes/StemFlags.h"

#include <cstdio>
#include <memory>

namespace {

// Holds two separate benches. The first counts flags at the drawn stems again and again on one
// harness with the nets loaded. The second finds vertical strokes stave by stave and hands them to
// the staves, with a new harness for each page and resolution. In the second the calls depend on
// each other: the zones of a stave are worked out first, the scan uses them, and the hand-over
// comes last, after which the stave's stems can be counted.
int FlagsSection()
{
    const auto pages = omrkit::StandardPages();
    omrkit::HarnessOptions options;
    // Has to be set before the harness is built, which takes the options in its constructor.
    options.loadNets = true;
    omrkit::Harness h(*omrkit::FindPage(pages, "flags"), omrkit::CleanVariant(300), options);
    if (!h.Ok()) {
        std::fprintf(stderr, "harness failed: %s\n", h.Error().c_str());
        return 1;
    }
    std::vector<bv::CRect> stems;
    // Ink that is not an ellipse is taken as a stem, in the order of the truth list.
    for (const omrkit::TruthInk& ink : omrkit::TruthInkOf(h.Drawn().truth))
        if (!ink.ellipse)
            stems.push_back(ink.box);
    const int rounds = 50;
    int flags = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < stems.size(); ++i) {
            bv::CRect flagRect;
            // The first five stems are passed 1 and the rest 0, so this depends on the order of
            // the truth ink; a change to the drawn page may need a change here.
            flags += bv::CountStemFlags(h.Rec(), stems[i], i < 5 ? 1 : 0, flagRect, h.Params(0));
        }
    }
    const double ms = symbolbench::MsSince(start);
    // With 20 stems there are 1000 calls, so 3 ms in total is 3 microseconds per stem. An empty
    // list prints 0 and avoids the division.
    const double perStem = stems.empty() ? 0.0 : ms * 1000.0 / double(rounds * stems.size());
    std::printf("%-8s %8s %10s %12s\n", "dpi", "stems", "flags", "µs per stem");
    // The flag total covers all rounds and is divided to give the count for one pass over the
    // page.
    std::printf("%-8d %8zu %10d %12.2f\n", 300, stems.size(), flags / rounds, perStem);
    return 0;
}

// Makes a single pass for each page and resolution, so the printed time is one run and not a mean,
// and will vary more than those of sections with rounds.
int StrokesSection()
{
    const auto pages = omrkit::StandardPages();
    std::printf("%-8s %-6s %8s %10s %10s\n", "page", "dpi", "staves", "stems", "ms");
    for (const char* name : {"flags", "piano"}) {
        for (int dpi : {300, 600}) {
            omrkit::Harness h(*omrkit::FindPage(pages, name), omrkit::CleanVariant(dpi));
            if (!h.Ok()) {
                std::fprintf(stderr, "harness failed on %s at %d dpi: %s\n", name, dpi, h.Error().c_str());
                return 1;
            }
            bv::CPageRecognizer& rec = h.Rec();
            const bv::StaveList& list = *rec.Staves();
            // One work area on the heap serves all staves, allocated before the clock starts.
            auto work = std::make_unique<bv::ColumnRunWork>();
            const auto start = std::chrono::steady_clock::now();
            int stems = 0;
            for (int k = 0; k < list.count; ++k) {
                // The first stave has no neighbour above and the last none below; null stands for
                // both.
                const bv::StaveRecord* pAbove = k > 0 ? &list.records[k - 1] : nullptr;
                const bv::StaveRecord* pBelow = k + 1 < list.count ? &list.records[k + 1] : nullptr;
                bv::ZoneRecord zones;
                bv::StaveZones(rec, list.records[k], pAbove, pBelow, zones);
                rec.ScanMeasureStrokes(k, pAbove, list.records[k], pBelow, *work, zones);
                // An exception from the hand-over does not end the run: the stave is counted with
                // the stems it has by then, and the loop goes on.
                try {
                    rec.HandStrokesToStave(k);
                } catch (...) {
                }
                stems += rec.GetStave(k).StemCount();
            }
            const double ms = symbolbench::MsSince(start);
            std::printf("%-8s %-6d %8d %10d %10.2f\n", name, dpi, list.count, stems, ms);
        }
    }
    return 0;
}

} // namespace

BV_SYMBOL_BENCH_SECTION("flags", FlagsSection);
BV_SYMBOL_BENCH_SECTION("strokes", StrokesSection);
