// Beams from stems: tracing the beam leaving each beamed stem of the kit's
// "beams" page both ways (with the band search for a second beam), and the
// slanted beam search at both ends of the same stems; at 150, 300 and 600
// dpi, microseconds per stem.
#include "SymbolBench.h"

#include "Harness.h"
#include "KitBeams.h"

#include "Recognition/Recognizers/Beams/BeamTracing.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Recognizers/Beams/SlantedBeamSearch.h"

#include <cstdio>

namespace {

// Compares the cost of two ways to find beams at the same drawn stems: tracing along the beam from
// the stem's end, and the slanted search around the stem. BeamedStems first turns the page's truth
// ink into a list of stems with their stave and direction. BeamSection then runs both methods on
// each stem in turn, each under its own clock, and puts the stave parameters back after the
// tracing so that the search does not start from values the tracing changed.
struct BenchStem
{
    int stave;
    bool up;
    bv::CRect box;
};

// Relies on the ink being in the order of BeamGroups, with a group's stems ahead of its beams. A
// group of 3 stems and 2 beams gives three entries and moves k on by 5. If the ink ends early the
// list is just shorter.
std::vector<BenchStem> BeamedStems(const omrkit::Harness& h)
{
    const std::vector<omrkit::TruthInk> ink = omrkit::TruthInkOf(h.Drawn().truth);
    std::vector<BenchStem> out;
    std::size_t k = 0;
    for (const omrkit::BeamGroupSpec& g : omrkit::BeamGroups()) {
        for (int i = 0; i < g.stems && k + std::size_t(i) < ink.size(); ++i)
            out.push_back({g.stave, g.up, ink[k + std::size_t(i)].box});
        k += std::size_t(g.stems + g.beams);
    }
    return out;
}

int BeamSection()
{
    const auto pages = omrkit::StandardPages();
    const omrkit::PageSpec& page = *omrkit::FindPage(pages, "beams");
    std::printf("%-6s %8s %8s %8s %15s %17s\n", "dpi", "stems", "traced", "slanted", "trace us/stem",
                "slanted us/stem");
    for (int dpi : {150, 300, 600}) {
        omrkit::Harness h(page, omrkit::CleanVariant(dpi));
        if (!h.Ok()) {
            std::fprintf(stderr, "beams page at %d dpi: %s\n", dpi, h.Error().c_str());
            return 1;
        }
        const std::vector<BenchStem> stems = BeamedStems(h);
        const int rounds = 5;
        int traced = 0, slanted = 0;
        double traceMs = 0, slantedMs = 0;
        for (int r = 0; r < rounds; ++r) {
            for (const BenchStem& s : stems) {
                bv::CStaveParams& params = h.Params(s.stave);
                // Taken before the clock starts, since the tracing gets the harness's own
                // parameters and not a copy.
                const bv::CStaveParams saved = params;
                auto start = std::chrono::steady_clock::now();
                // One row inside the beamed end: a box from 100 to 160 starts at 101 for an up
                // stem and at 158 for a down stem.
                const int y = s.up ? s.box.top + 1 : s.box.bottom - 2;
                const int limit = s.up ? y + 1 : y;
                bv::BeamLine left(&h.Rec()), right(&h.Rec()), joined(&h.Rec());
                bv::TraceBeam(left, s.box.left - 1, y, 0, limit, params);
                bv::TraceBeam(right, s.box.right, y, h.Rec().PageWidth(), limit, params);
                // A stem counts as traced when the join succeeds or either side alone is valid, so
                // the first and last stems of a group, with a beam on one side only, count too.
                if (bv::JoinBeamTraces(joined, left, right) || left.valid || right.valid) {
                    ++traced;
                    // The left trace is used whenever it is valid, even if the right one is valid
                    // as well.
                    const bv::BeamLine& b = left.valid ? left : right;
                    // The thickness may be negative, hence the abs. With start.y 200 and thickness
                    // 8 the band runs from 209 to 217.
                    int y0 = b.start.y + std::abs(b.thickness) + 1, y1 = y0 + std::abs(b.thickness), far = 0;
                    const int x = (s.box.left + s.box.right) / 2;
                    bv::FindNextBeamBand(y0, y1, far, x, b.end.x, b.slope, params, h.Rec());
                }
                traceMs += symbolbench::MsSince(start);
                params = saved;

                start = std::chrono::steady_clock::now();
                bv::CLocStem stem(&h.Rec());
                stem.m_stemRect = s.box;
                bv::SlantedBeamSearch search(stem, h.Rec(), params);
                bv::BeamLine upper, lower;
                search.FindBeams(upper, lower);
                slantedMs += symbolbench::MsSince(start);
                // One valid end is enough, so a stem adds at most 1 per round.
                if (upper.valid || lower.valid)
                    ++slanted;
            }
        }
        // The times are divided by every stem of every round: 20 stems give 100, so 1 ms in total
        // is 10 microseconds per stem. The two counts are divided by the rounds alone.
        const double n = double(stems.size()) * rounds;
        std::printf("%-6d %8zu %8d %8d %15.1f %17.1f\n", dpi, stems.size(), traced / rounds, slanted / rounds,
                    traceMs * 1000 / n, slantedMs * 1000 / n);
    }
    return 0;
}

} // namespace

BV_SYMBOL_BENCH_SECTION("beams", BeamSection);
