// Helpers of the OCR tests: blank bilevel pages with ink drawn as set bits.
#pragma once

#include "ImageEditor/ImageHolders.h"

#include <cstring>
#include <memory>

namespace ocrtest {

inline std::unique_ptr<bv::CImage> BlankPage(int nWidth, int nHeight)
{
    auto page = std::make_unique<bv::CImage>(nWidth, nHeight);
    for (int y = 0; y < nHeight; ++y)
        std::memset(page->GetRow(y), 0, std::size_t(-page->GetRowStep()));
    return page;
}

inline void FillBox(bv::CImage& page, int x, int y, int w, int h, int nValue = 1)
{
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            page.SetPixel(i, j, nValue);
}

} // namespace ocrtest
