// Octave-line search and multi-measure rest reading on the kit's octaves
// page, ms per page for each text engine of the setting, with the engines
// each pass makes (one per dash chain, one per rest found) and the cost of
// making one counted apart.
#include "SymbolBench.h"

#include "Kit.h"

#include "Recognition/PageStructure/Barlines.h"
#include "Recognition/Recognizers/Rests/MultiRests.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/ocr/TesseractOcr.h"
#include "Score/Model/Properties.h"

#include <allheaders.h>

#include <cstdio>

namespace {

// Labels the table rows; the setting value 3 used below falls under "none".
const char* EngineName(int value)
{
    switch (value) {
    case 0: return "built-in";
    case 2: return "tesseract";
    default: return "none";
    }
}

// Renders the page once, then for each engine setting times the octave lines, the rests and the
// making of one engine. The global settings are swapped for a local set while it runs.
int OctaveRestSection()
{
    const auto pages = omrkit::StandardPages();
    omrkit::Variant variant;
    variant.name = "bench";
    const omrkit::RenderedPage drawn = omrkit::Render(*omrkit::FindPage(pages, "octaves"), variant);
    const bv::DibImage* image = drawn.bilevel.get();
    const int w = bv::GetImageWidth(image), h = bv::GetImageHeight(image);
    const omrkit::DibPtr gray = omrkit::GrayImage(drawn.gray, 300);
    Pix* pPix = pixCreate(w, h, 1);
    // Builds the one-bit image from the grey one: values below 128 become set pixels, so 127 is
    // ink and 128 is background.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (drawn.gray.constScanLine(y)[x] < 128)
                pixSetPixel(pPix, x, y, 1);
    pixSetResolution(pPix, 300, 300);
    bv::BVPix pix(pPix);

    bv::IPropertiesOwner settings;
    settings.CreateSettingSet(false);
    // The setting is registered here before the loop below assigns it a value.
    settings.RegisterInt(8359, false, 0);
    bv::IPropertiesOwner* pOld = bv::GetGlobalApp();
    // settings is a local object, so the old pointer has to be put back before the function
    // returns.
    bv::GetGlobalApp() = &settings;

    // Counts the engines made, each by the setting's choice.
    int nMade = 0;
    bv::TextOcrFactory counting = [&nMade](noveral::Noveral* pNets, bv::IOcrPageResult* pResult) {
        ++nMade;
        // Takes itself out while the engine is made, so CreateTextOcr chooses by the setting
        // instead of calling this factory again without end. Afterwards it puts itself back for
        // the next request.
        bv::TextOcrFactory self = bv::SetTextOcrFactory(nullptr);
        std::unique_ptr<bv::CTextOcr> engine = bv::CreateTextOcr(pNets, pResult);
        bv::SetTextOcrFactory(std::move(self));
        return engine;
    };

    std::printf("%-10s %7s %10s %8s %10s %8s %12s\n", "engine", "lines", "octave ms", "engines", "rests ms",
                "engines", "one engine ms");
    int result = 0;
    for (const int value : {0, 2, 3}) {
        settings.SetSettingInt(8359, value);
        const int rounds = 3;
        double octaveMs = 0, restMs = 0, makeMs = 0;
        int nLines = 0, nOctaveEngines = 0, nRestEngines = 0;
        for (int r = 0; r < rounds; ++r) {
            bv::CPageRecognizer rec;
            rec.SetPage(w, h, 300);
            // The measures read below are laid out for exactly two staves. A failure stops this
            // engine's rounds and makes the result 1, but the later engines still run.
            if (bv::FindStaves(rec, image->bits) != 1 || bv::GetBarlines(rec) != 1 || rec.Staves()->count != 2) {
                std::fprintf(stderr, "staff or barline detection failed\n");
                result = 1;
                break;
            }
            for (int k = 0; k < rec.Staves()->count; ++k)
                rec.GetStave(k).Params().Init(&rec.Staves()->records[k], rec.m_pPageInfo, 12, 14, 0);
            // These are pointers to images owned outside the loop; they are cleared again before
            // the page is reset.
            rec.m_pageImages = {drawn.bilevel->header, gray.get(), pix.Get()};
            // Installed only around the two measured passes, so the single engine made at the end
            // of the round is not counted.
            bv::TextOcrFactory previous = bv::SetTextOcrFactory(counting);

            nMade = 0;
            auto start = std::chrono::steady_clock::now();
            rec.FindOctaveLines(rec.Staves(), nullptr);
            octaveMs += symbolbench::MsSince(start);
            nLines = int(rec.m_pOctaveLines->Lines().size());
            nOctaveEngines = nMade;

            // Every measure between barlines of every stave.
            nMade = 0;
            start = std::chrono::steady_clock::now();
            for (int k = 0; k < rec.Staves()->count; ++k) {
                const bv::StaveRecord& stave = rec.Staves()->records[k];
                bv::MultiRestReader reader(&rec.m_runPage, &stave, &rec, nullptr);
                // The strip is 400 pixels high and starts 150 above the top line: a line at 500
                // gives 350 to 750.
                const int top = stave.FirstSample()[2] - 150, bottom = top + 400;
                int left = stave.w[bv::kSwLeft];
                // Right edges of three successive measures, in page pixels; each measure begins
                // where the one before ended.
                for (const int right : {stave.w[bv::kSwLeft] + (k == 0 ? 800 : 600), 1600, stave.w[bv::kSwRight]}) {
                    reader.ReadMeasure(bv::CRect(left, top, right, bottom));
                    left = right;
                }
            }
            restMs += symbolbench::MsSince(start);
            nRestEngines = nMade;
            bv::SetTextOcrFactory(std::move(previous));
            rec.m_pageImages = {};
            rec.ResetPage();

            start = std::chrono::steady_clock::now();
            // The engine is dropped at once, so the time covers both making and destroying it.
            bv::CreateTextOcr(nullptr, nullptr);
            makeMs += symbolbench::MsSince(start);
        }
        // Times are averages over the rounds, while the line and engine counts come from the last
        // round.
        std::printf("%-10s %7d %10.2f %8d %10.2f %8d %12.2f\n", EngineName(value), nLines, octaveMs / rounds,
                    nOctaveEngines, restMs / rounds, nRestEngines, makeMs / rounds);
    }
    bv::GetGlobalApp() = pOld;
    return result;
}

} // namespace

BV_SYMBOL_BENCH_SECTION("octaves", OctaveRestSection);
