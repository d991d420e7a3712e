// The global key-signature pass (every recogniser over every stave, the
// overlap resolution and the merge) on the kit's key pages at 300 dpi, net
// answers scripted from the drawing: ms per page and the staves whose item
// holds the drawn number of accidentals.
#include "SymbolBench.h"

#include "Harness.h"

#include "Recognition/Recognizers/ClefsKeysTimes/KeySignaturePass.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// The drawn symbols' vertical strokes as the staves' sign rectangles.
void FillSignRectangles(omrkit::Harness& h)
{
    // Strokes of all symbols are collected first, because the order in which they are stored runs
    // across symbols.
    std::vector<std::pair<int, bv::RectXYWH>> strokes;
    for (const auto& s : omrkit::TruthSymbols(h.Drawn().truth)) {
        const bv::RectXYWH box(s.box);
        int first = -1;
        // Goes one column past the box: that column counts as blank and so closes a run that
        // touches the right edge.
        for (int x = box.left; x <= box.left + box.width; ++x) {
            // A column belongs to a stroke when its profile reaches 60% of the box height, e.g. 30
            // for a height of 50.
            const bool ink = x < box.left + box.width &&
                             h.Rec().m_runPage.ColumnProfileInRect(bv::RectXYWH(x, box.top, 1, box.height), nullptr) *
                                     10 >=
                                 box.height * 6;
            if (ink && first < 0)
                first = x;
            if (!ink && first >= 0) {
                // x is the first column after the run, so ink in columns 10 to 12 ends at x = 13
                // with width 3.
                strokes.emplace_back(s.stave, bv::RectXYWH(first, box.top, x - first, box.height));
                first = -1;
            }
        }
    }
    // Rightmost first; if a stave's array fills up, its leftmost strokes are the ones left out.
    std::sort(strokes.begin(), strokes.end(), [](const auto& a, const auto& b) { return a.second.left > b.second.left; });
    for (const auto& [k, r] : strokes) {
        bv::CLocStave& stave = h.Stave(k);
        if (stave.m_nStrokes < bv::kStaveStrokes)
            stave.m_strokes[stave.m_nStrokes++] = r;
    }
}

int KeySigsSection()
{
    const auto pages = omrkit::StandardPages();
    std::printf("%-12s %8s %10s %8s\n", "page", "staves", "ms/page", "right");
    for (const char* name : {"keys-treble", "keys-bass", "keys-alto", "keys-tenor", "keysigs"}) {
        omrkit::Harness h(*omrkit::FindPage(pages, name));
        if (!h.Ok()) {
            std::fprintf(stderr, "%s: %s\n", name, h.Error().c_str());
            return 1;
        }
        // The scripted answers and the stroke rectangles must both be in place before the first
        // timed pass. They are set once and serve all rounds.
        h.AnswerNets(omrkit::AnswersForSymbols(h.Drawn().truth, noveral::NetId::MusicalSymbolsNet,
                                               {{128, bv::kNetLabelSharp}, {32, bv::kNetLabelFlat},
                                                {8, bv::kNetLabelNatural}}));
        FillSignRectangles(h);
        std::map<int, int> drawn;
        for (const auto& s : omrkit::TruthSymbols(h.Drawn().truth)) {
            // Naturals get a scripted answer above but don't count towards the drawn number.
            if (s.code == 128 || s.code == 32)
                ++drawn[s.stave];
        }
        const int rounds = 3;
        double ms = 0;
        int right = 0;
        for (int r = 0; r < rounds; ++r) {
            // Empties the list so that items don't add up over the rounds; the last round's items
            // remain for the check below.
            h.Rec().m_pKeySigns->Clear();
            const auto start = std::chrono::steady_clock::now();
            bv::RecognizeKeySignatures(h.Rec());
            ms += symbolbench::MsSince(start);
        }
        std::map<int, int> found;
        for (int i = 0; i < h.Rec().m_pKeySigns->GetCount(); ++i) {
            const auto& item = h.Rec().m_pKeySigns->KeyItem(i);
            // A stave may have several items; the largest accidental count stands for it.
            found[item.key] = std::max(found[item.key], int(item.accidentalCount));
        }
        for (int k = 0; k < h.StaveCount(); ++k)
            right += found[k] == (drawn[k] >= 2 ? drawn[k] : 0) ? 1 : 0;
        h.Rec().m_pKeySigns->Clear();
        std::printf("%-12s %8d %10.2f %8d\n", name, h.StaveCount(), ms / rounds, right);
    }
    return 0;
}

} // namespace

BV_SYMBOL_BENCH_SECTION("keysigs", KeySigsSection);
