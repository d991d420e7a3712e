// The end of a page: every stave's stems with their notes and a rest per
// measure-width step written into the page result, on the drawn A4 piano
// page at 300 and 350 dpi, ms per emission.
#include "SymbolBench.h"

#include "Harness.h"

#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"

#include <cstdio>

namespace {

// Stems every 60 pixels across each stave, solid heads walking up the
// stave, every fourth stem with a second note; a rest between stems.
void FillPage(omrkit::Harness& h)
{
    bv::CPageRecognizer& rec = h.Rec();
    const int scale100 = h.Dpi() * 100 / 300;
    for (int k = 0; k < h.StaveCount(); ++k) {
        const std::vector<int> rows = h.LineRows(k);
        const int space = (rows.back() - rows.front()) / 4;
        bv::CLocStave& stave = h.Stave(k);
        int n = 0;
        for (int x = 300 * scale100 / 100; x < 2200 * scale100 / 100 && n < 200; x += 60 * scale100 / 100, ++n) {
            bv::CLocStem stem(&rec);
            const int position = 128 + n % 9;
            const int y = rows.back() - (position - 128) * space / 2;
            stem.m_stemRect = bv::CRect(x, y - 3 * space, x + 3, y);
            const int notes = n % 4 == 0 ? 2 : 1;
            for (int j = 0; j < notes; ++j) {
                const int yj = y - j * space;
                bv::StemNote& note = stem.GetNote(j);
                note.SetFound(position + 2 * j, bv::CRect(x - space - 4, yj - space / 2, x + 1, yj + space / 2));
                note.solid = 1;
                note.headLeft = 1;
            }
            stem.m_nNotes = notes;
            stem.UpdateBounds(true);
            stem.OrderNotes();
            stem.UpdateDirection();
            stave.AddStemSorted(stem);
            rec.m_pRests->AddRest(k, bv::CRect(x + 25, rows[1], x + 25 + space, rows[3]), 4, 114);
        }
    }
}

int EmissionSection()
{
    const auto pages = omrkit::StandardPages();
    const omrkit::PageSpec& page = *omrkit::FindPage(pages, "piano");
    std::printf("%-6s %8s %8s %12s\n", "dpi", "stems", "rests", "emission ms");
    for (int dpi : {300, 350}) {
        const int rounds = 3;
        double ms = 0;
        int stems = 0, rests = 0;
        for (int r = 0; r < rounds; ++r) {
            omrkit::Harness h(page, omrkit::CleanVariant(dpi));
            if (!h.Ok()) {
                std::fprintf(stderr, "harness failed at %d dpi: %s\n", dpi, h.Error().c_str());
                return 1;
            }
            FillPage(h);
            stems = 0;
            for (int k = 0; k < h.StaveCount(); ++k)
                stems += h.Stave(k).StemCount();
            rests = h.Rec().m_pRests->GetCount();
            const auto start = std::chrono::steady_clock::now();
            bv::EmitRecognizedItems(h.Rec(), h.Result(), 0);
            ms += symbolbench::MsSince(start);
        }
        std::printf("%-6d %8d %8d %12.2f\n", dpi, stems, rests, ms / rounds);
    }
    return 0;
}

} // namespace

BV_SYMBOL_BENCH_SECTION("emission", EmissionSection);
