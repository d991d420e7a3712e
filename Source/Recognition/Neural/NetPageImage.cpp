// The page image of the nets from an 8-bit page record; reads the record's
// fields only.
#include "NetImage.h"

#include "ImageEditor/DibImage.h"

#include <cstring>

namespace noveral {

std::shared_ptr<Image> CopyImageToNetImage(const bv::DibImage* page)
{
    if (!page || !page->header || !page->topRow || page->header->biBitCount != 8)
        return nullptr;
    const std::int64_t width = page->header->biWidth;
    const std::int64_t height = page->header->biHeight;
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX || page->stride < width)
        return nullptr;
    auto image = MakeImage(int(width), int(height), 2);
    for (std::int64_t y = 0; y < height; ++y)
        std::memcpy(image->Data() + y * width, page->topRow - y * std::ptrdiff_t(page->stride), std::size_t(width));
    return image;
}

bool ImageHoldsPage(const Image& image, const bv::DibImage* page)
{
    if (!page || !page->header || !page->topRow || page->header->biBitCount != 8)
        return false;
    const std::int64_t width = page->header->biWidth;
    const std::int64_t height = page->header->biHeight;
    if (width != image.Width() || height != image.Height() || image.Depth() != 1 || image.Spectrum() != 1 ||
        page->stride < width)
        return false;
    for (std::int64_t y = 0; y < height; ++y)
        if (std::memcmp(image.Data() + y * width, page->topRow - y * std::ptrdiff_t(page->stride), std::size_t(width)))
            return false;
    return true;
}

} // namespace noveral
