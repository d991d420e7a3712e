// Writes the seeds of the page recognition fuzz entry (PageBytes.h) into
// the folder given: drawn kit pages, whole at a low resolution and as
// pieces of at most 1200 x 1200 pixels at the usual ones, clean, turned
// and speckled.
#include "PageBytes.h"

#include "ImageEditor/DibImage.h"
#include "Kit.h"
#include "UI/Fonts/NotationFont.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The piece of the page at (x, y) in the entry's bytes.
Bytes PieceBytes(const bv::DibImage* pImage, int x, int y, int nDpi)
{
    // main keeps x and y at least kMinSide short of the right and bottom edges, so on pages that
    // large each side lies in 64..1200. The stored difference then lies in 0..1136, which the
    // modulo in pagebytes::Side leaves unchanged: 1200 is stored as 1136, bytes 0x70 0x04.
    const int nWidth = std::min(pagebytes::kMaxSide, bv::GetImageWidth(pImage) - x);
    const int nHeight = std::min(pagebytes::kMaxSide, bv::GetImageHeight(pImage) - y);
    const int w = nWidth - pagebytes::kMinSide;
    const int h = nHeight - pagebytes::kMinSide;
    Bytes out = {std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(h), std::uint8_t(h >> 8),
                 std::uint8_t(std::clamp((nDpi - 100) / 2, 0, 255))};
    for (int r = 0; r < nHeight; ++r) {
        const unsigned char* pRow = bv::GetImageRow(pImage, y + r);
        std::uint8_t byte = 0;
        for (int c = 0; c < nWidth; ++c) {
            const int nX = x + c;
            // The image holds ink as clear bits and the entry's bytes hold it as set bits, so the
            // bit is inverted here; the fuzz entry inverts it back when it fills its page.
            const bool bInk = !(pRow[nX / 8] & (0x80 >> (nX % 8)));
            byte = std::uint8_t(byte | (bInk ? 0x80 >> (c % 8) : 0));
            // A byte goes out at its eighth pixel or at the row's last one, so each row takes
            // (width + 7) / 8 bytes and the unused low bits stay 0, which is paper.
            if (c % 8 == 7 || c + 1 == nWidth) {
                out.push_back(byte);
                byte = 0;
            }
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: page_recognition_seeds <folder>\n");
        return 2;
    }
    // This must come before the application object, which picks its platform when constructed; the
    // 0 keeps a platform the environment already names.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    if (!bv::RegisterNotationFonts())
        return 1;
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    struct Seed
    {
        const char* page;
        const char* variant;
        int dpi;
        double rotation;
        double noise;
        int x, y;
    };
    const Seed seeds[] = {
        {"piano", "whole", 100, 0, 0, 0, 0},
        {"piano", "top", 300, 0, 0, 0, 0},
        {"beams", "top", 200, 0, 0, 0, 0},
        {"crowded", "turned", 300, 1.0, 0, 0, 200},
        {"flags", "speckled", 300, 0, 0.01, 600, 0},
    };
    const std::vector<omrkit::PageSpec> pages = omrkit::StandardPages();
    int nWritten = 0;
    for (const Seed& s : seeds) {
        // An unknown page name falls back to the first standard page, and the file is then named
        // after the page really drawn.
        const omrkit::PageSpec* pSpec = omrkit::FindPage(pages, s.page);
        if (!pSpec)
            pSpec = &pages.front();
        omrkit::Variant variant;
        variant.name = s.variant;
        variant.dpi = s.dpi;
        variant.rotation = s.rotation;
        variant.noise = s.noise;
        const omrkit::RenderedPage drawn = omrkit::Render(*pSpec, variant);
        if (!drawn.bilevel)
            continue;
        const bv::DibImage* pImage = drawn.bilevel.get();
        // A start too near the edge is pulled back so that the smallest piece still fits: on an
        // image 500 wide, x 600 becomes 436.
        const int x = std::min(s.x, bv::GetImageWidth(pImage) - pagebytes::kMinSide);
        const int y = std::min(s.y, bv::GetImageHeight(pImage) - pagebytes::kMinSide);
        const Bytes bytes = PieceBytes(pImage, x, y, s.dpi);
        const std::string path = std::string(argv[1]) + "/" + pSpec->name + "-" + s.variant + ".page";
        if (std::FILE* pFile = std::fopen(path.c_str(), "wb")) {
            // Only files written in full count, and one of them is enough for exit code 0.
            nWritten += std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
            std::fclose(pFile);
        }
    }
    return nWritten > 0 ? 0 : 1;
}
