// The stem checks on the kit's "notes" page at 300 and 600 dpi: after the
// note search (with the head finder's test), the final check of every stem, the conflict rules and the
// accidental sharing of overlapping pairs, and the split test: ms per page.
#include "SymbolBench.h"

#include "Harness.h"
#include "Kit.h"

#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/Recognizers/Notes/NoteHeads.h"
#include "Recognition/Passes/NoteSearch.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Passes/StemChecks.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>
#include <vector>

namespace {

// Times the checks that follow the note search as one run: the final check of each stem, the
// conflict rules for pairs, and the split test. The stems are picked from the page's truth ink by
// shape and searched for notes once; each round then works on copies of them. Pairs are compared
// only if their search rectangles overlap, and edges that merely touch do not count. The gone
// flags link the passes: a stem dropped by one is skipped by the next, while its record stays in
// place so the indexes hold.
bool conflictBoundsMeet(const bv::CRect& a, const bv::CRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

int ConflictSection()
{
    const auto pages = omrkit::StandardPages();
    std::printf("%-8s %8s %8s %12s\n", "dpi", "stems", "removed", "ms/page");
    for (const int dpi : {300, 600}) {
        omrkit::Harness h(*omrkit::FindPage(pages, "notes"), omrkit::CleanVariant(dpi));
        if (!h.Ok()) {
            std::fprintf(stderr, "notes page: %s\n", h.Error().c_str());
            return 1;
        }
        std::vector<bv::CRect> stems;
        for (const QJsonValue& v : h.Drawn().truth["systems"].toArray()[0].toObject()["ink"].toArray()) {
            // Element 1 of an ink entry is its box, read as left, top, width and height.
            const QJsonArray b = v.toArray()[1].toArray();
            const int w = b[2].toInt(), ht = b[3].toInt();
            // Keeps thin upright ink: at most 8 pixels wide at 300 dpi or 16 at 600, and at least
            // four times as high as wide. A box of 3 by 70 passes, one of 30 by 24 does not.
            if (w > 0 && w * 300 <= 8 * dpi && ht >= 4 * w)
                stems.emplace_back(b[0].toInt(), b[1].toInt(), b[0].toInt() + w, b[1].toInt() + ht);
        }
        bv::CStaveParams& params = h.Params(0);
        // The searched stems, once; each round checks fresh copies.
        std::vector<bv::CLocStem> searched;
        for (const bv::CRect& s : stems) {
            searched.emplace_back(&h.Rec());
            searched.back().Reset();
            searched.back().m_stemRect = s;
            // A stem whose search throws stays in the list as far as it got, and the rounds check
            // it like the others.
            try {
                searched.back().PrepareNoteSearch(params);
                searched.back().SearchNotes(params);
            } catch (const bv::CLocExc&) {
            }
        }
        const int rounds = 50;
        double ms = 0;
        int nRemoved = 0;
        for (int r = 0; r < rounds; ++r) {
            // Copied before the clock starts, so each round begins with the same searched stems
            // and the copying is not timed.
            std::vector<bv::CLocStem> records = searched;
            std::vector<bool> gone(records.size(), false);
            const auto start = std::chrono::steady_clock::now();
            for (std::size_t i = 0; i < records.size(); ++i) {
                // A result of 1 removes the stem; if the check throws, the stem is kept.
                try {
                    gone[i] = records[i].FinalCheck(params) == 1;
                } catch (const bv::CLocExc&) {
                }
            }
            for (std::size_t i = 0; i < records.size(); ++i) {
                // The test of gone[i] ends the inner loop as soon as stem i itself loses a
                // conflict, so it cannot remove later stems.
                for (std::size_t k = i + 1; k < records.size() && !gone[i]; ++k) {
                    if (gone[k] || !conflictBoundsMeet(records[i].m_searchRect, records[k].m_searchRect))
                        continue;
                    // Starts at 0 for each pair, as it names the loser: nonzero removes stem i, 0
                    // removes stem k. The rules are tried in order and the first that applies ends
                    // the test, so later ones depend on the earlier ones having declined.
                    // Accidentals are shared only if none applies and both stems stay.
                    int flag = 0;
                    if (bv::ResolveAccidentalCut(records[i], records[k], flag, params) ||
                        bv::ResolveFlagOverlap(records[i], records[k], flag, params) ||
                        bv::ResolveSharedHeads(records[i], records[k], flag, params))
                        gone[flag ? i : k] = true;
                    else
                        bv::ShareAccidentals(records[i], records[k], params);
                }
            }
            for (std::size_t i = 0; i < records.size(); ++i) {
                // Receives nothing from earlier turns and is dropped at the end of this one, so a
                // stem made by the split is not checked itself.
                bv::CLocStem added(&h.Rec());
                try {
                    if (!gone[i] && records[i].NeedsSplit(params))
                        records[i].Split(added);
                } catch (const bv::CLocExc&) {
                }
            }
            ms += symbolbench::MsSince(start);
            // Counted after the clock is read, and in the first round only, so the figure is per
            // page and not fifty times as high.
            if (r == 0)
                for (bool g : gone)
                    nRemoved += g ? 1 : 0;
        }
        std::printf("%-8d %8zu %8d %12.3f\n", dpi, stems.size(), nRemoved, ms / rounds);
    }
    return 0;
}

} // namespace

BV_SYMBOL_BENCH_SECTION("conflicts", ConflictSection);
