// The line-symbol pass: the band scan of every stave with its seeds handed
// to the registered searches, and the tie search between the stems' notes;
// on the piano, beams, slurs and hairpins pages at 300 and 600 dpi, ms per
// page, and the emission of what it found.
#include "SymbolBench.h"

#include "Harness.h"

#include "Recognition/Recognizers/Lines/ArcTracing.h"
#include "Recognition/Recognizers/Lines/Ending.h"
#include "Recognition/Recognizers/Lines/Hairpins.h"
#include "Recognition/Recognizers/Lines/LineSymbols.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Recognizers/Lines/Tuplet.h"

#include <cstdio>

namespace {

int LineSymbolSection()
{
    const auto pages = omrkit::StandardPages();
    std::printf("%-8s %-6s %8s %10s %10s\n", "page", "dpi", "arcs", "pass ms", "emit ms");
    for (const char* name : {"piano", "beams", "slurs", "hairpins"}) {
        const omrkit::PageSpec* pPage = omrkit::FindPage(pages, name);
        if (!pPage)
            continue;
        for (int dpi : {300, 600}) {
            omrkit::Harness h(*pPage, omrkit::CleanVariant(dpi));
            if (!h.Ok()) {
                std::fprintf(stderr, "%s page at %d dpi: %s\n", name, dpi, h.Error().c_str());
                return 1;
            }
            bv::CPageRecognizer& rec = h.Rec();
            bv::CLocLineSymbols& loc = *rec.m_pLineSymbols;
            const int rounds = 5;
            double passMs = 0, emitMs = 0;
            int arcs = 0;
            for (int r = 0; r < rounds; ++r) {
                loc.Reset();
                auto start = std::chrono::steady_clock::now();
                loc.Recognize(rec.m_pStaveList, nullptr);
                passMs += symbolbench::MsSince(start);
                arcs = loc.m_arcs.GetSize();
                start = std::chrono::steady_clock::now();
                loc.Emit(h.Result(), 0, rec);
                emitMs += symbolbench::MsSince(start);
            }
            loc.Reset();
            std::printf("%-8s %-6d %8d %10.2f %10.2f\n", name, dpi, arcs, passMs / rounds, emitMs / rounds);
        }
    }
    return 0;
}

} // namespace

BV_SYMBOL_BENCH_SECTION("linesymbols", LineSymbolSection);
