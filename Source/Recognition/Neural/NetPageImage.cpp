// The page image of the nets from an 8-bit page record; reads the record's
// fields only.
#include "NetImage.h"

#include "ImageEditor/DibImage.h"

#include <cstring>

namespace noveral {

namespace {

// The size of an 8-bit page with pixels whose rows can be read; false for
// any other record.
bool ReadablePageSize(const bv::DibImage* page, std::int64_t& width, std::int64_t& height)
{
    if (!page || !page->header || !page->topRow || page->header->biBitCount != 8)
        return false;
    width = page->header->biWidth;
    height = page->header->biHeight;
    return width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX && page->stride >= width;
}

// Row y of the page, top row first.
const unsigned char* PageRow(const bv::DibImage* page, std::int64_t y)
{
    return page->topRow - y * std::ptrdiff_t(page->stride);
}

} // namespace

std::shared_ptr<Image> CopyImageToNetImage(const bv::DibImage* page)
{
    std::int64_t width = 0, height = 0;
    if (!ReadablePageSize(page, width, height))
        return nullptr;
    auto image = MakeImage(int(width), int(height), 2);
    for (std::int64_t y = 0; y < height; ++y)
        std::memcpy(image->Data() + y * width, PageRow(page, y), std::size_t(width));
    return image;
}

bool ImageHoldsPage(const Image& image, const bv::DibImage* page)
{
    std::int64_t width = 0, height = 0;
    if (!ReadablePageSize(page, width, height) || width != image.Width() || height != image.Height() ||
        image.Depth() != 1 || image.Spectrum() != 1)
        return false;
    for (std::int64_t y = 0; y < height; ++y)
        if (std::memcmp(image.Data() + y * width, PageRow(page, y), std::size_t(width)))
            return false;
    return true;
}

} // namespace noveral
