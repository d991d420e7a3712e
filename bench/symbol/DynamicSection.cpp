// The stemless recognisers on the kit's "wholenotes" page at 300 dpi: the
// whole-note classifier over the whole-head boxes and the dynamic and pedal
// recogniser over the pedal marks, ms per page (nets not consulted).
#include "SymbolBench.h"

#include "Kit.h"

#include "Recognition/Recognizers/Marks/DynamicRecognizer.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Recognizers/Notes/WholeNoteClassifier.h"

#include <QJsonArray>

#include <cstdio>
#include <vector>

namespace {

// Times two recognisers that work on symbols without stems, giving them boxes taken from the
// page's truth so that no search for candidates is included. BoxesOf collects the boxes for a set
// of symbol codes, once for the heads and once for the marks. The page is drawn once, but every
// round has a new recognizer that finds the staves and encodes the runs before either clock
// starts, since both recognisers are built on the run page and the staves.
std::vector<bv::CRect> BoxesOf(const omrkit::RenderedPage& drawn, std::initializer_list<int> codes)
{
    std::vector<bv::CRect> out;
    for (const QJsonValue& v : drawn.truth["symbols"].toArray()) {
        const QJsonObject o = v.toObject();
        for (int code : codes) {
            if (o["code"].toInt() == code) {
                const QJsonArray b = o["box"].toArray();
                // The truth gives left, top, width and height; the box is grown by 2 pixels on
                // each side. A box of 100, 50, 30, 20 becomes 98, 48, 132, 72.
                out.emplace_back(b[0].toInt() - 2, b[1].toInt() - 2, b[0].toInt() + b[2].toInt() + 2,
                                 b[1].toInt() + b[3].toInt() + 2);
            }
        }
    }
    return out;
}

int DynamicSection()
{
    const auto pages = omrkit::StandardPages();
    omrkit::Variant variant;
    variant.name = "bench";
    variant.dpi = 300;
    const omrkit::RenderedPage drawn = omrkit::Render(*omrkit::FindPage(pages, "wholenotes"), variant);
    const bv::DibImage* image = drawn.bilevel.get();
    const std::vector<bv::CRect> heads = BoxesOf(drawn, {97});
    const std::vector<bv::CRect> marks = BoxesOf(drawn, {158, 159});
    std::printf("%-8s %8s %12s %10s %12s\n", "dpi", "heads", "whole ms", "marks", "dynamic ms");
    const int rounds = 20;
    double wholeMs = 0, dynamicMs = 0;
    for (int r = 0; r < rounds; ++r) {
        bv::CPageRecognizer rec;
        rec.SetPage(bv::GetImageWidth(image), bv::GetImageHeight(image), 300);
        // The order matters: the page is encoded only once the staves are found, and either
        // failure ends the section.
        if (bv::FindStaves(rec, image->bits) != 1 || rec.m_runPage.EncodePage(image->bits) != 1) {
            std::fprintf(stderr, "staff detection failed\n");
            return 1;
        }
        // One buffer serves both recognisers in turn. It is passed with its size and allocated
        // outside the timed parts.
        std::vector<std::int16_t> profile(4096);
        auto start = std::chrono::steady_clock::now();
        // Built after the clock starts, so the construction counts towards the whole-note time, as
        // it does for the dynamic recogniser below.
        bv::CWholeNoteClassifier whole(&rec.m_runPage, rec.Staves(), profile.data(), int(profile.size()), &rec);
        for (const bv::CRect& box : heads) {
            // Set to 0 for each box; the answer is dropped, as only the time matters here.
            int out = 0;
            whole.ClassifyCandidate(box, 0, out, nullptr);
        }
        wholeMs += symbolbench::MsSince(start);
        start = std::chrono::steady_clock::now();
        bv::CDynamicRecognizer dyn(&rec.m_runPage, nullptr, rec.Staves(), profile.data(), int(profile.size()), &rec);
        // Taken by value, so a change to the box during the call does not reach the list used by
        // the next round.
        for (bv::CRect box : marks)
            dyn.ClassifyComponent(box, 0);
        dynamicMs += symbolbench::MsSince(start);
        rec.ResetPage();
    }
    // Times are per round over all boxes, so they grow with the counts printed beside them and are
    // not per symbol.
    std::printf("%-8d %8zu %12.3f %10zu %12.3f\n", 300, heads.size(), wholeMs / rounds, marks.size(),
                dynamicMs / rounds);
    return 0;
}

} // namespace

BV_SYMBOL_BENCH_SECTION("dynamics", DynamicSection);
