// The time-signature page pass on the drawn "times" page and the neural
// pass over leftover symbols on the drawn "keys-treble" page (every drawn
// symbol handed over as a leftover, the nets unloaded), at 300 and 350 dpi:
// ms per page.
#include "SymbolBench.h"

#include "Harness.h"

#include "Recognition/PageRecognizer/ComponentFinder.h"
#include "Recognition/Recognizers/Leftovers/NeuralSymbolPass.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Recognizers/ClefsKeysTimes/TimeSignaturePass.h"

#include <cstdio>
#include <map>

namespace {

// Only the pass itself is timed: the harness, the net answers and the component finder are set up
// before the clock starts. A harness that fails at 300 dpi ends the section with 1, so the 350 dpi
// row is not printed.
int TimeSignaturesSection()
{
    const auto pages = omrkit::StandardPages();
    // The name has to be one that StandardPages holds, because the result is dereferenced at once.
    const omrkit::PageSpec& page = *omrkit::FindPage(pages, "times");
    std::printf("%-6s %8s %10s\n", "dpi", "items", "pass ms");
    for (int dpi : {300, 350}) {
        omrkit::Harness h(page, omrkit::CleanVariant(dpi));
        if (!h.Ok()) {
            std::fprintf(stderr, "harness failed at %d dpi: %s\n", dpi, h.Error().c_str());
            return 1;
        }
        std::map<int, int> labels;
        // The answers keep each drawn number's own label: 2 gives 171 + 2 = 173 and 12 gives 183.
        // 10 and 11 are not in the list.
        for (int n : {2, 3, 4, 5, 6, 7, 8, 9, 12})
            labels[171 + n] = 171 + n;
        auto answers = omrkit::AnswersForSymbols(h.Drawn().truth, noveral::NetId::TimeSignNumbersNet, labels);
        auto symbols = omrkit::AnswersForSymbols(h.Drawn().truth, noveral::NetId::SemicircleTimeSignNet,
                                                 {{125, 125}, {126, 126}});
        // Both nets' answers are joined first, so that one AnswerNets call hands over the whole
        // set.
        answers.insert(answers.end(), symbols.begin(), symbols.end());
        h.AnswerNets(answers);
        bv::CComponentFinder finder(*h.Nets().PageImage());
        // The recogniser gets only the address of a local of this loop turn. It is cleared again
        // after the pass because the finder is destroyed before the harness, which was declared
        // earlier.
        h.Rec().m_pComponentFinder = &finder;
        const auto start = std::chrono::steady_clock::now();
        bv::RecognizeTimeSignatures(h.Rec(), h.Result());
        const double ms = symbolbench::MsSince(start);
        h.Rec().m_pComponentFinder = nullptr;
        std::printf("%-6d %8d %10.2f\n", dpi, h.Rec().m_pTimeSigns->GetCount(), ms);
    }
    return 0;
}

// No net answers are set here, unlike in the time-signature section, so the row gives the cost of
// the pass without any.
int NeuralSection()
{
    const auto pages = omrkit::StandardPages();
    const omrkit::PageSpec& page = *omrkit::FindPage(pages, "keys-treble");
    std::printf("%-6s %10s %10s\n", "dpi", "leftovers", "pass ms");
    for (int dpi : {300, 350}) {
        omrkit::Harness h(page, omrkit::CleanVariant(dpi));
        if (!h.Ok()) {
            std::fprintf(stderr, "harness failed at %d dpi: %s\n", dpi, h.Error().c_str());
            return 1;
        }
        std::vector<bv::RectXYWH> rects;
        // Turns edges into position and size with no extra pixel: left 10 and right 30 give a
        // width of 20.
        for (const auto& s : omrkit::TruthSymbols(h.Drawn().truth))
            rects.push_back(bv::RectXYWH(s.box.left, s.box.top, s.box.right - s.box.left, s.box.bottom - s.box.top));
        const auto start = std::chrono::steady_clock::now();
        bv::RunNeuralSymbolPass(h.Rec(), rects);
        const double ms = symbolbench::MsSince(start);
        std::printf("%-6d %10zu %10.2f\n", dpi, rects.size(), ms);
    }
    return 0;
}

} // namespace

// The quoted text is the section's name, which main sorts by and compares with the command-line
// arguments. A non-zero return from the function counts there as a failure.
BV_SYMBOL_BENCH_SECTION("timesigs", TimeSignaturesSection);
BV_SYMBOL_BENCH_SECTION("neural", NeuralSection);
