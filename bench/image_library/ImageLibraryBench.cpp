// Milliseconds of the page-image library's main operations on A4 pages at
// 350 dpi: reading a Group 4 page, thresholding a gray page at one level and
// by the page's light (evenly lit, and lit down to a quarter across the
// page), a 400 pixel preview, the three-shear turn by 0.5 degrees and the
// turn by 10 degrees.
// image_library_bench FILE...: every gray page of the files (scans) read and
// cut by its light, ms per page (best of five) and a hash of its bits, so
// that a faster cut can be shown to give the same pages.
#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageFiles.h"
#include "ImageEditor/ImageHolders.h"
#include "ImageEditor/ImageRotation.h"

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>

using namespace bv;

namespace {

constexpr int kWidth = 2894;  // 210 mm at 350 dpi
constexpr int kHeight = 4093; // 297 mm at 350 dpi
constexpr int kRounds = 5;

// Staff-like lines and scattered note heads on white.
DibImage* MusicPage()
{
    DibImage* p = NewBilevelImage(kHeight, kWidth);
    std::memset(p->bits, 0, size_t(p->stride) * kHeight);
    for (int system = 0; system < 12; ++system)
        for (int line = 0; line < 5; ++line)
            FillImageRect(p, 200, 300 + system * 320 + line * 25, kWidth - 400, 3, 1);
    std::mt19937 random(7);
    for (int i = 0; i < 3000; ++i)
        FillImageRect(p, 200 + int(random() % (kWidth - 420)), 280 + int(random() % (kHeight - 600)), 20, 16, 1);
    SetImageXDpi(p, 350);
    SetImageYDpi(p, 350);
    return p;
}

void Report(const char* what, const std::function<void()>& run)
{
    double best = 1e30;
    for (int i = 0; i < kRounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, ms);
    }
    std::printf("%-40s %9.2f ms\n", what, best);
}

// FNV-1a over the rows' bytes.
std::uint64_t HashBits(const DibImage* p)
{
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < GetImageHeight(p); ++y) {
        const unsigned char* pRow = GetImageRow(p, y);
        for (int i = 0; i < p->stride; ++i)
            h = (h ^ pRow[i]) * 1099511628211ull;
    }
    return h;
}

int CutPagesOfFiles(int argc, char** argv)
{
    int nFailed = 0;
    for (int i = 1; i < argc; ++i) {
        int nCode = 0;
        ImageShell* pShell = ReadImageFile(argv[i], &nCode);
        if (!pShell) {
            std::fprintf(stderr, "%s: not read (%d)\n", argv[i], nCode);
            ++nFailed;
            continue;
        }
        for (int k = 0; k < GetShellPageCount(pShell); ++k) {
            DibImage* pPage = GetShellPage(pShell, k);
            if (GetDibImageType(pPage) != DIB_GRAY8)
                continue;
            std::uint64_t nHash = 0;
            char label[64];
            std::snprintf(label, sizeof label, "page %d, level %d", k + 1, ComputeGrayPageLevel(pPage));
            std::printf("%s\n", argv[i]);
            Report(label, [&] {
                DibImage bilevel{};
                if (ThresholdGrayPage(&bilevel, pPage, kAutomaticGrayLevel) == 0)
                    nHash = HashBits(&bilevel);
                FreeDibImageData(&bilevel);
            });
            std::printf("%-40s %016llx\n", "  bits", static_cast<unsigned long long>(nHash));
        }
        FreeImageShell(pShell);
    }
    return nFailed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        return CutPagesOfFiles(argc, argv);
    QTemporaryDir dir;
    const QByteArray path = (dir.path() + "/page.tif").toUtf8();
    DibImage* page = MusicPage();
    if (SaveImagePages(path.constData(), &page, 1, kImageFormatSaveG4) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.constData());
        return 1;
    }
    int nPages = 0;
    Report("read a Group 4 A4 page (350 dpi)", [&] {
        int nCode = 0;
        ImageShell* pShell = ReadImageFile(path.constData(), &nCode);
        nPages = GetShellPageCount(pShell);
        FreeImageShell(pShell);
    });
    if (nPages != 1) {
        std::fprintf(stderr, "the page did not read back\n");
        return 1;
    }

    DibImage* gray = NewDibImage();
    BilevelToGray(gray, page);
    Report("threshold a gray A4 page", [&] {
        DibImage bilevel{};
        ThresholdGrayImage(&bilevel, gray, ComputeGrayThreshold(gray));
        FreeDibImageData(&bilevel);
    });
    Report("cut an evenly lit gray page by its light", [&] {
        DibImage bilevel{};
        ThresholdGrayPage(&bilevel, gray, kAutomaticGrayLevel);
        FreeDibImageData(&bilevel);
    });
    DibImage* dim = NewDibImage();
    CloneDibImage(dim, gray);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            unsigned char& v = GetImageRow(dim, y)[x];
            v = static_cast<unsigned char>(v * (4 * kWidth - 3 * x) / (4 * kWidth));
        }
    Report("cut a page lit down to a quarter", [&] {
        DibImage bilevel{};
        ThresholdGrayPage(&bilevel, dim, kAutomaticGrayLevel);
        FreeDibImageData(&bilevel);
    });
    FreeDibImage(dim);

    CGear gear;
    gear.SetImage(page);
    Report("400 pixel preview", [&] {
        CRect rect;
        int zoom = 0;
        gear.FitToSize(400, 400, &rect, &zoom);
    });

    DibImage* sheared = NewDibImage();
    CloneDibImage(sheared, page);
    Report("ShearRotateDib by 0.5 degrees", [&] { ShearRotateDib(sheared->header, sheared->bits, 0.5); });

    Report("RotateDibImage by 10 degrees", [&] {
        DibImage turned{};
        RotateDibImage(&turned, page, 10, 1);
        FreeDibImageData(&turned);
    });
    FreeDibImage(sheared);
    FreeDibImage(gray);
    FreeDibImage(page);
    return 0;
}
