// Note heads and whole notes: FindHeadBesideStem calls per second beside
// the stems of the kit's heads page, and the whole-note pass (components
// and ledger lines) per page on its whole-notes page, at 300 and 600 dpi.
#include "SymbolBench.h"

#include "Harness.h"
#include "Kit.h"

#include "Recognition/Recognizers/Notes/NoteHeads.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Recognizers/Notes/WholeNoteSearch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// For each resolution it takes the stems from the drawn truth, times the head search in boxes
// beside them, then loads a second page and times the whole-note pass. A page that fails to load,
// or a heads page without usable stems, ends the section with 1.
int HeadsSection()
{
    const auto pages = omrkit::StandardPages();
    std::printf("%-6s %8s %16s %18s\n", "dpi", "heads", "head calls/s", "whole-note ms/page");
    for (int dpi : {300, 600}) {
        omrkit::Harness heads(*omrkit::FindPage(pages, "heads"), omrkit::CleanVariant(dpi));
        if (!heads.Ok()) {
            std::fprintf(stderr, "heads page at %d dpi: %s\n", dpi, heads.Error().c_str());
            return 1;
        }
        bv::CStaveParams& params = heads.Params(0);
        const int s = params.m_pStave->w[bv::kSwSpacing];
        std::vector<bv::CRect> boxes;
        // Stems going down from a head's left edge: the box right of them.
        const auto symbols = omrkit::TruthSymbols(heads.Drawn().truth);
        for (const auto& ink : omrkit::TruthInkOf(heads.Drawn().truth)) {
            // Keeps straight ink narrower than half a spacing and taller than two: with s = 20, a
            // width under 10 and a height over 40.
            if (ink.ellipse || ink.box.Width() >= s / 2 || ink.box.Height() <= 2 * s)
                continue;
            // A stem goes down when some symbol shares its left edge to within 3 pixels and ends
            // above the stem's bottom.
            const bool down = std::any_of(symbols.begin(), symbols.end(), [&](const omrkit::TruthSymbol& h) {
                return std::abs(h.box.left - ink.box.left) <= 3 && h.box.bottom < ink.box.bottom;
            });
            if (!down)
                continue;
            const int y = ink.box.top;
            // The box reaches half a spacing above and below the stem's top, where the head of a
            // down stem sits.
            boxes.emplace_back(ink.box.right, y - s / 2, ink.box.right + params.m_nHeadWidthA, y + s / 2);
        }
        // The loop below takes an index modulo boxes.size(), which must not be zero.
        if (boxes.empty())
            return 1;
        const int calls = 5000;
        int found = 0;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i) {
            bv::NoteRecord note(&heads.Rec());
            const bv::CRect& box = boxes[std::size_t(i) % boxes.size()];
            // Sums the answers of all 5000 calls, so the printed heads count repeats of the same
            // box.
            found += bv::FindHeadBesideStem(note, 0, 131, box, params);
        }
        const double headMs = symbolbench::MsSince(start);

        omrkit::Harness whole(*omrkit::FindPage(pages, "wholenotes"), omrkit::CleanVariant(dpi));
        if (!whole.Ok()) {
            std::fprintf(stderr, "whole-notes page at %d dpi: %s\n", dpi, whole.Error().c_str());
            return 1;
        }
        const int rounds = 5;
        start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r) {
            // A new pass each round keeps candidates from piling up; collecting them is part of
            // the measured time.
            bv::WholeNotePass pass(&whole.Rec(), nullptr);
            for (const auto& sym : omrkit::TruthSymbols(whole.Drawn().truth))
                if (sym.code == 97)
                    pass.AddCandidate(bv::RectXYWH(sym.box));
            std::vector<bv::WholeNoteHit> hits;
            pass.Run(hits);
        }
        const double wholeMs = symbolbench::MsSince(start) / rounds;
        std::printf("%-6d %8d %16.0f %18.2f\n", dpi, found, headMs > 0 ? calls * 1000.0 / headMs : 0.0, wholeMs);
    }
    return 0;
}

} // namespace

BV_SYMBOL_BENCH_SECTION("heads", HeadsSection);
