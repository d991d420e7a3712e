// The beam manager's beam building over the stems of the kit's "beams"
// page (end strokes traced as the stem pass leaves them): at 150, 300 and
// 600 dpi, microseconds per page and the beams kept.
#include "SymbolBench.h"

#include "Harness.h"
#include "KitBeams.h"

#include "Recognition/Recognizers/Beams/BeamTracing.h"
#include "Recognition/Managers/LocManagers.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"

#include <cstdio>

namespace {

// The drawn stems of every group, each with its traced end stroke.
void LoadStems(omrkit::Harness& h)
{
    // The ink list is walked in step with BeamGroups: for each group the stems come first, then
    // its beams.
    const std::vector<omrkit::TruthInk> ink = omrkit::TruthInkOf(h.Drawn().truth);
    // Drops the stems of the previous round; without it AddStemSorted would add the same stems to
    // them again.
    for (int k = 0; k < h.StaveCount(); ++k)
        h.Stave(k).m_nStems = 0;
    std::size_t k = 0;
    for (const omrkit::BeamGroupSpec& g : omrkit::BeamGroups()) {
        bv::CStaveParams& params = h.Params(g.stave);
        // The second test stops at the end of the ink if it holds fewer boxes than the groups call
        // for.
        for (int i = 0; i < g.stems && k + std::size_t(i) < ink.size(); ++i) {
            const bv::CRect box = ink[k + std::size_t(i)].box;
            // The trace starts one row inside the beamed end of the stem. A box from 100 to 160
            // gives y 101 and limit 102 for an up stem, y 158 and limit 158 for a down stem.
            const int y = g.up ? box.top + 1 : box.bottom - 2;
            const int limit = g.up ? y + 1 : y;
            bv::BeamLine left(&h.Rec()), right(&h.Rec()), joined(&h.Rec());
            // The left trace starts in the column before the stem and heads for column 0, the
            // right one starts at the box's right edge and heads for the page width.
            bv::TraceBeam(left, box.left - 1, y, 0, limit, params);
            bv::TraceBeam(right, box.right, y, h.Rec().PageWidth(), limit, params);
            bv::JoinBeamTraces(joined, left, right);
            joined.Normalize();
            bv::CLocStem stem(&h.Rec());
            stem.m_stemRect = box;
            stem.m_searchRect = box;
            stem.m_nDirection = g.up ? 0 : 1;
            stem.EndStroke(g.up ? 0 : 1) = joined;
            h.Stave(g.stave).AddStemSorted(stem);
        }
        // Steps over the beams too: a group of 4 stems and 1 beam moves k on by 5.
        k += std::size_t(g.stems + g.beams);
    }
}

int BeamManagerSection()
{
    const auto pages = omrkit::StandardPages();
    const omrkit::PageSpec& page = *omrkit::FindPage(pages, "beams");
    std::printf("%-6s %8s %8s %12s\n", "dpi", "stems", "beams", "build us");
    for (int dpi : {150, 300, 600}) {
        omrkit::Harness h(page, omrkit::CleanVariant(dpi));
        if (!h.Ok()) {
            std::fprintf(stderr, "beams page at %d dpi: %s\n", dpi, h.Error().c_str());
            return 1;
        }
        // The tracing and the beam building work with the harness's own stave parameters, so
        // copies are kept and put back after each round to give every round the same start.
        std::vector<bv::CStaveParams> saved;
        for (int k = 0; k < h.StaveCount(); ++k)
            saved.push_back(h.Params(k));
        const int rounds = 5;
        double ms = 0;
        int stems = 0, beams = 0;
        for (int r = 0; r < rounds; ++r) {
            // Loading includes the tracing of the end strokes, so it stays outside the clock.
            LoadStems(h);
            stems = 0;
            for (int k = 0; k < h.StaveCount(); ++k)
                stems += h.Stave(k).StemCount();
            const auto start = std::chrono::steady_clock::now();
            h.Rec().m_pBeams->BuildBeams();
            ms += symbolbench::MsSince(start);
            // The count has to be read before Clear empties the manager for the next round.
            beams = h.Rec().m_pBeams->BeamCount();
            h.Rec().m_pBeams->Clear();
            for (int k = 0; k < h.StaveCount(); ++k)
                h.Params(k) = saved[std::size_t(k)];
        }
        // Milliseconds over five rounds become microseconds per page: 2 ms in total prints as
        // 400.0.
        std::printf("%-6d %8d %8d %12.1f\n", dpi, stems, beams, ms * 1000 / rounds);
    }
    return 0;
}

} // namespace

BV_SYMBOL_BENCH_SECTION("beam manager", BeamManagerSection);
