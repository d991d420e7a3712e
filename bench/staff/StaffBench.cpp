// Staff and barline detection timings: FindStaves (run-length encoding,
// long runs, stave building, systems and skew) and GetBarlines (candidates,
// their tests, repeat dots, braces and brackets) on kit pages at 300 and
// 600 dpi, in ms per page; and the page eraser clearing the middle of the
// page (staff lines spared) and encoding the runs again.
#include "Kit.h"

#include "Recognition/PageStructure/Barlines.h"
#include "Recognition/PageRecognizer/PageEraser.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const auto pages = omrkit::StandardPages();
    const auto variants = omrkit::StandardVariants();
    const int rounds = 5;
    std::printf("%-10s %-8s %8s %8s %8s %10s %10s\n", "page", "variant", "staves", "ms/page", "barlines", "bars ms",
                "erase ms");
    for (const char* variantName : {"clean", "dpi600"})
        for (const char* pageName : {"single", "piano", "group", "choir", "crowded", "barzoo"}) {
            const omrkit::Variant& variant = *omrkit::FindVariant(variants, variantName);
            const omrkit::RenderedPage drawn = omrkit::Render(*omrkit::FindPage(pages, pageName), variant);
            const bv::DibImage* image = drawn.bilevel.get();
            bv::CPageRecognizer rec;
            rec.SetPage(bv::GetImageWidth(image), bv::GetImageHeight(image), variant.dpi);
            int staves = 0;
            const auto start = std::chrono::steady_clock::now();
            for (int r = 0; r < rounds; ++r) {
                if (bv::FindStaves(rec, image->bits) != 1) {
                    std::fprintf(stderr, "%s %s: staff detection failed\n", pageName, variantName);
                    return 1;
                }
                staves = rec.Staves()->count;
            }
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / rounds;
            // Barlines of the detected staves; every round starts from the
            // same staves (the table is rebuilt by staff detection).
            double barMs = 0;
            int barlines = 0;
            for (int r = 0; r < rounds; ++r) {
                bv::FindStaves(rec, image->bits);
                const auto barStart = std::chrono::steady_clock::now();
                if (bv::GetBarlines(rec) != 1) {
                    std::fprintf(stderr, "%s %s: barline detection failed\n", pageName, variantName);
                    return 1;
                }
                barMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - barStart).count();
                barlines = 0;
                for (int g = 0; g < rec.Staves()->count; ++g)
                    barlines += bv::BarlineBlock(rec.m_pBarlines, g)[0].v[bv::kBhEnd] - 1;
            }
            // EraseRect over the middle of a copy of the page, then RebuildRuns.
            const bv::BITMAPINFOHEADER* header = image->header;
            const std::size_t bytes = header->biSize + 8 + std::size_t(image->stride) * bv::GetImageHeight(image);
            std::vector<std::uint8_t> copy(bytes);
            bv::RecogPageRequest request;
            request.ocrImages.bilevel = reinterpret_cast<const bv::BITMAPINFOHEADER*>(copy.data());
            bv::PageEraser eraser(&rec.m_runPage);
            const bv::CRect middle(bv::GetImageWidth(image) / 8, bv::GetImageHeight(image) / 8,
                                   bv::GetImageWidth(image) * 7 / 8, bv::GetImageHeight(image) * 7 / 8);
            double eraseMs = 0;
            for (int r = 0; r < rounds; ++r) {
                std::memcpy(copy.data(), header, bytes);
                eraser.Bind(request, *rec.Staves(), 3);
                const auto eraseStart = std::chrono::steady_clock::now();
                eraser.EraseRect(middle);
                if (eraser.RebuildRuns() != 1) {
                    std::fprintf(stderr, "%s %s: re-encoding failed\n", pageName, variantName);
                    return 1;
                }
                eraseMs +=
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - eraseStart).count();
            }
            std::printf("%-10s %-8s %8d %8.1f %8d %10.2f %10.2f\n", pageName, variantName, staves, ms, barlines,
                        barMs / rounds, eraseMs / rounds);
        }
    return 0;
}
