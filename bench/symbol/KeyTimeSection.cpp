// Key signatures, time signatures and chord accidentals read per stave on
// the kit's pages at 300 dpi: microseconds per stave and the staves read as
// drawn.
#include "SymbolBench.h"

#include "Kit.h"

#include "Recognition/Recognizers/Notes/Accidentals.h"
#include "Recognition/Recognizers/ClefsKeysTimes/KeySignatures.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Recognizers/ClefsKeysTimes/TimeSignatures.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>
#include <memory>

namespace {

// A rendered page together with the recogniser that has read its staves. Load must succeed before
// StartBox is used, since that reads the stave records.
struct BenchPage
{
    omrkit::RenderedPage drawn;
    std::unique_ptr<bv::CPageRecognizer> rec = std::make_unique<bv::CPageRecognizer>();

    bool Load(const char* name)
    {
        const auto pages = omrkit::StandardPages();
        omrkit::Variant variant;
        variant.name = "bench";
        drawn = omrkit::Render(*omrkit::FindPage(pages, name), variant);
        rec->SetPage(bv::GetImageWidth(drawn.bilevel.get()), bv::GetImageHeight(drawn.bilevel.get()), 300);
        // Needs both a successful search and at least one stave, so callers can divide by the
        // stave count.
        return bv::FindStaves(*rec, drawn.bilevel->bits) == 1 && rec->Staves()->count > 0;
    }
    // Also runs when Load has failed and the caller returns early; the drawn image still exists at
    // this point.
    ~BenchPage() { rec->ResetPage(); }
    bv::ShortRect StartBox(int k) const
    {
        // In a sample the line heights start at index 2, so with five lines the box runs from s[2]
        // to s[6]. Its left and right edges are fixed page columns.
        const std::int32_t* s = rec->Staves()->records[k].FirstSample();
        return bv::ShortRect{165, std::int16_t(s[2]), 235, std::int16_t(s[2 + bv::SampleLineCount(s) - 1])};
    }
    int Drawn(int k, int code) const
    {
        int n = 0;
        // Adds 1 only when both the stave and the code match.
        for (const auto& v : drawn.truth["symbols"].toArray())
            n += v.toObject()["stave"].toInt() == k && v.toObject()["code"].toInt() == code ? 1 : 0;
        return n;
    }
};

int KeyTimeSection()
{
    std::printf("%-22s %8s %10s %8s\n", "reader", "staves", "us/stave", "right");
    // One work buffer serves all three readers in turn and is not cleared between calls.
    std::int16_t buffer[bv::kShapeCounts];
    {
        BenchPage page;
        if (!page.Load("keys-treble"))
            return 1;
        const int n = page.rec->Staves()->count, rounds = 20;
        int right = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r)
            for (int k = 0; k < n; ++k) {
                // The readers are called with this stave made current first; each of the three
                // loops does the same.
                bv::SelectCurrentStave(*page.rec, k);
                // Built anew for each call, so nothing the reader writes into the box or the work
                // record reaches the next stave.
                bv::LeadingSymbols lead{};
                lead.r[1] = page.StartBox(k);
                bv::KeyWorkRecord work;
                work.buffer = buffer;
                const int key = bv::ReadKeySignature(*page.rec, 1, 1, &lead.r[1], page.rec->Staves()->records[k], work);
                const int sharps = page.Drawn(k, 128), flats = page.Drawn(k, 32);
                // The count sits in the low byte and the kind above it: three sharps give 0x103,
                // two flats 0x202, a stave without either 0.
                const int drawnKey = sharps ? sharps | 0x100 : (flats ? flats | 0x200 : 0);
                // Only the first round is scored, which keeps the figure comparable with the
                // number of staves.
                right += r == 0 && key == drawnKey ? 1 : 0;
            }
        // Milliseconds to microseconds per read: 40 ms over 20 rounds of 10 staves is 200 us.
        std::printf("%-22s %8d %10.1f %8d\n", "key signature", n, symbolbench::MsSince(start) * 1000 / (rounds * n),
                    right);
    }
    {
        BenchPage page;
        if (!page.Load("times"))
            return 1;
        const int n = 8, rounds = 20;
        // One expected code per stave, from the top of the stave list down; its length must match
        // n.
        const int expected[] = {0x204, 0x304, 0x404, 0x608, 0x908, 0xC08, 4, 2};
        int right = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r)
            for (int k = 0; k < n; ++k) {
                bv::SelectCurrentStave(*page.rec, k);
                bv::ShortRect box = page.StartBox(k);
                const int code = bv::TimeSignatureAt(*page.rec, box, buffer, page.rec->Staves()->records[k]);
                right += r == 0 && code == expected[k] ? 1 : 0;
            }
        std::printf("%-22s %8d %10.1f %8d\n", "time signature", n, symbolbench::MsSince(start) * 1000 / (rounds * n),
                    right);
    }
    {
        BenchPage page;
        if (!page.Load("chords"))
            return 1;
        const int n = page.rec->Staves()->count, rounds = 20;
        int found = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r)
            for (int k = 0; k < n; ++k) {
                bv::SelectCurrentStave(*page.rec, k);
                // heads and positions run in parallel: entry m of both describes the same note
                // head.
                bv::ShortRect heads[bv::kChordHeads];
                int positions[bv::kChordHeads];
                int m = 0;
                for (const auto& v : page.drawn.truth["symbols"].toArray()) {
                    const QJsonObject o = v.toObject();
                    // Takes only this stave's symbols with the one glyph, and no more than the two
                    // arrays can hold.
                    if (o["stave"].toInt() != k || o["glyph"].toInt() != 0x4D || m >= bv::kChordHeads)
                        continue;
                    const QJsonArray b = o["box"].toArray();
                    int l[5];
                    // Without the five lines at the head's left edge no position can be worked
                    // out, so the head is left out and m stays put.
                    if (!bv::FiveLinesAt(*page.rec, b[0].toInt(), l))
                        continue;
                    const int cy = b[1].toInt() + b[3].toInt() / 2;
                    int best = 128;
                    // Picks the position code whose height is nearest the head's centre. Code 128
                    // is the starting choice, and only a strictly nearer one replaces it.
                    for (int p = 120; p <= 144; ++p)
                        if (std::abs(bv::PositionCodeY(p, l) - cy) < std::abs(bv::PositionCodeY(best, l) - cy))
                            best = p;
                    heads[m] = bv::ShortRect{std::int16_t(b[0].toInt()), std::int16_t(b[1].toInt()), 0,
                                             std::int16_t(b[1].toInt() + b[3].toInt())};
                    positions[m++] = best;
                }
                const bool any =
                    bv::FindChordAccidentals(*page.rec, heads, positions, m, buffer, page.rec->Staves()->records[k]);
                // Counts the staves of the first round where something was found; unlike the two
                // readers above, this is not compared with the drawing.
                found += r == 0 && any ? 1 : 0;
            }
        std::printf("%-22s %8d %10.1f %8d\n", "chord accidentals", n, symbolbench::MsSince(start) * 1000 / (rounds * n),
                    found);
    }
    return 0;
}

} // namespace

BV_SYMBOL_BENCH_SECTION("keystimes", KeyTimeSection);
