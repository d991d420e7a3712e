// Writes the glyph features of a page image: its glyph components line by
// line, each as "line x y width height rawWidth rawHeight f0 ... f182".
// With --glyph the file is one glyph picture (PBM) and the line holds only
// the raw size and the features; --core reads that picture through the
// recognition core's picture interface (the glyph classifiers' reading)
// instead of the text engine's.
#include "GlyphFeatureDump.h"
#include "GlyphPbm.h"

#include "ImageEditor/ImageHolders.h"

#include <cstdio>
#include <cstring>
#include <iostream>

using namespace bv;

namespace {

// The page with its ink as 1 bits: PBM directly, TIFF and BMP through the
// page holder (whose bilevel pages keep paper as the set bits).
std::unique_ptr<CImage> LoadPage(const std::string& path, std::string& error)
{
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".pbm") == 0)
        return glyphpbm::ReadPbm(path, error);
    CGear gear;
    int rc = -1;
    try {
        rc = gear.LoadImageFile(path.c_str(), 0, 0);
    } catch (...) {
        rc = -1;
    }
    if (rc != 0 || !gear.image) {
        error = "cannot read " + path;
        return nullptr;
    }
    auto page = std::make_unique<CImage>(gear.image);
    gear.image = nullptr;
    if (page->GetWidth() <= 0 || !page->GetRow(0) || GetImageBitCount(page->image) != 1) {
        error = path + ": not a bilevel page";
        return nullptr;
    }
    const int nRowBytes = -page->GetRowStep();
    for (int y = 0; y < page->GetHeight(); ++y) {
        unsigned char* row = page->GetRow(y);
        for (int i = 0; i < nRowBytes; ++i)
            row[i] = static_cast<unsigned char>(~row[i]);
    }
    return page;
}

} // namespace

int main(int argc, char** argv)
{
    const bool bCore = argc == 4 && std::strcmp(argv[1], "--glyph") == 0 && std::strcmp(argv[2], "--core") == 0;
    const bool bGlyph = (argc == 3 && std::strcmp(argv[1], "--glyph") == 0) || bCore;
    if (argc != 2 && !bGlyph) {
        std::cerr << "usage: glyphfeatures [--glyph [--core]] FILE\n";
        return 2;
    }
    std::string error;
    auto page = LoadPage(argv[argc - 1], error);
    if (!page) {
        std::cerr << error << "\n";
        return 1;
    }
    CNormalizedPictureInterface picture;
    GlyphFeatureExtractor extractor;
    if (bCore) {
        CNormalizedPictureInterfaceOld core;
        std::cout << glyphpbm::CoreFeatureLine(core, extractor, *page) << "\n";
        return 0;
    }
    if (bGlyph) {
        std::cout << glyphpbm::FeatureLine(picture, extractor, *page) << "\n";
        return 0;
    }
    GlyphComponentFinder finder;
    finder.SetImage(page.release());
    finder.Run();
    int nLine = 0;
    for (const auto& line : finder.GetLines()) {
        for (const CBlob& blob : line->components) {
            auto ink = glyphpbm::InkPicture(blob);
            std::cout << nLine << " " << blob.left << " " << blob.top << " " << blob.width << " " << blob.height
                      << " " << glyphpbm::FeatureLine(picture, extractor, *ink) << "\n";
        }
        ++nLine;
    }
    return 0;
}
