// The note search on every stem of the kit's "notes" page at 300 and 600
// dpi (both waves, without the head finder's test): ms per page and per stem.
#include "SymbolBench.h"

#include "Harness.h"
#include "Kit.h"

#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>
#include <vector>

namespace {

// Picks the stems out of the drawn ink, then runs the two steps of the note search on fresh stem
// records in each round.
int NotesSection()
{
    const auto pages = omrkit::StandardPages();
    std::printf("%-8s %8s %12s %12s\n", "dpi", "stems", "ms/page", "ms/stem");
    for (const int dpi : {300, 600}) {
        omrkit::Harness h(*omrkit::FindPage(pages, "notes"), omrkit::CleanVariant(dpi));
        if (!h.Ok()) {
            std::fprintf(stderr, "notes page: %s\n", h.Error().c_str());
            return 1;
        }
        // The stems: tall, narrow ink.
        std::vector<bv::CRect> stems;
        // Reads the first system only; the second element of an ink entry is its box as x, y,
        // width and height.
        for (const QJsonValue& v : h.Drawn().truth["systems"].toArray()[0].toObject()["ink"].toArray()) {
            const QJsonArray b = v.toArray()[1].toArray();
            const int w = b[2].toInt(), ht = b[3].toInt();
            // The width limit grows with the resolution: 8 pixels at 300 dpi, 16 at 600. The
            // height must be at least four times the width.
            if (w > 0 && w * 300 <= 8 * dpi && ht >= 4 * w)
                stems.emplace_back(b[0].toInt(), b[1].toInt(), b[0].toInt() + w, b[1].toInt() + ht);
        }
        // The parameters of stave 0 serve all stems.
        bv::CStaveParams& params = h.Params(0);
        const int rounds = 20;
        double ms = 0;
        for (int r = 0; r < rounds; ++r) {
            // New records each round, built before the clock starts, so no search begins with an
            // earlier round's notes.
            std::vector<bv::CLocStem> records;
            for (const bv::CRect& s : stems) {
                records.emplace_back(&h.Rec());
                records.back().Reset();
                records.back().m_stemRect = s;
            }
            const auto start = std::chrono::steady_clock::now();
            for (bv::CLocStem& stem : records) {
                // An exception gives up this step for one stem only; the others go on, and the
                // stem still takes part in the second wave.
                try {
                    stem.PrepareNoteSearch(params);
                } catch (const bv::CLocExc&) {
                }
            }
            // A separate loop, so that all stems have been through the preparation before the
            // first one is searched.
            for (bv::CLocStem& stem : records) {
                try {
                    stem.SearchNotes(params);
                } catch (const bv::CLocExc&) {
                }
            }
            ms += symbolbench::MsSince(start);
        }
        const double perPage = ms / rounds;
        std::printf("%-8d %8zu %12.3f %12.4f\n", dpi, stems.size(), perPage,
                    stems.empty() ? 0.0 : perPage / double(stems.size()));
    }
    return 0;
}

} // namespace

BV_SYMBOL_BENCH_SECTION("notes", NotesSection);
