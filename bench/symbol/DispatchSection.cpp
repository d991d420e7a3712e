// The candidate dispatcher on the kit's "restvalues" page at 300 dpi: the
// page run (flags 0xC042) and the stem-group run (every flag but 0x20 and
// 0x40), and the rest recogniser over the drawn rests, ms per page (nets
// not consulted).
#include "SymbolBench.h"

#include "Harness.h"
#include "Kit.h"

#include "Recognition/Recognizers/Leftovers/CandidateDispatcher.h"
#include "Recognition/Managers/LocManagers.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Recognizers/Rests/RestRecognizer.h"

#include <cstdio>
#include <vector>

namespace {

// Runs three timed steps over one page: the dispatcher as the page pass calls it, the dispatcher
// with a wider set of flags, and the rest recogniser on the boxes of the drawn rests. Each round
// builds a new harness, so the first step starts from a page without rests from earlier rounds.
// The steps share the recognizer's rest list, which is why it is emptied between the two
// dispatcher runs.
int DispatchSection()
{
    const auto pages = omrkit::StandardPages();
    const omrkit::PageSpec& page = *omrkit::FindPage(pages, "restvalues");
    std::printf("%-8s %8s %12s %12s %8s %10s\n", "dpi", "boxes", "page ms", "group ms", "rests", "rests ms");
    const int rounds = 10;
    double pageMs = 0, groupMs = 0, restMs = 0;
    int boxes = 0, found = 0, drawn = 0;
    for (int r = 0; r < rounds; ++r) {
        omrkit::Harness h(page);
        if (!h.Ok()) {
            std::fprintf(stderr, "%s\n", h.Error().c_str());
            return 1;
        }
        bv::CPageRecognizer& rec = h.Rec();
        // Uses the run page the recognizer points to if there is one, otherwise its own.
        bv::CRleImage* rle = rec.m_pRunPage ? rec.m_pRunPage : &rec.m_runPage;
        auto start = std::chrono::steady_clock::now();
        bv::RunPageCandidateDispatch(rec, rec.m_pageInfo, rec.m_pStaveList, nullptr);
        pageMs += symbolbench::MsSince(start);
        // Without this the count taken below would include the rests of the page run.
        rec.m_pRests->Clear();

        start = std::chrono::steady_clock::now();
        {
            bv::CLocCandidateDispatcher d(rle, nullptr, rec.m_pageInfo, rec.m_pStaveList, &rec, nullptr);
            // Clears two bits and keeps the other flags the constructor set; this has to happen
            // before Run.
            d.m_nFlags &= ~(0x20u | bv::kDispatchDynamics);
            d.Run(nullptr);
            // Read while the dispatcher still exists. The block ends before the clock is read, so
            // its destruction is part of the group time.
            boxes = d.BoxCount();
        }
        groupMs += symbolbench::MsSince(start);
        found = rec.m_pRests->GetCount();

        const std::vector<omrkit::TruthSymbol> symbols = omrkit::TruthSymbols(h.Drawn().truth);
        drawn = int(symbols.size());
        // Scratch space for the recogniser, allocated before the clock starts.
        std::vector<std::int16_t> profile(4096);
        start = std::chrono::steady_clock::now();
        bv::CRestRecognizer rests(&rec, rle, nullptr, nullptr, rec.m_pStaveList, profile.data(), int(profile.size()));
        for (const omrkit::TruthSymbol& s : symbols) {
            // A copy, so the truth box stays as drawn whatever IsRest does with it.
            bv::CRect box = s.box;
            int value = 0, confidence = 0;
            rests.IsRest(box, 0, value, confidence);
        }
        restMs += symbolbench::MsSince(start);
    }
    // The times are means over ten rounds, while boxes, found and drawn are those of the last
    // round.
    std::printf("%-8d %8d %12.3f %12.3f %4d/%-3d %10.3f\n", 300, boxes, pageMs / rounds, groupMs / rounds, found, drawn,
                restMs / rounds);
    return 0;
}

} // namespace

BV_SYMBOL_BENCH_SECTION("dispatch", DispatchSection);
