/*
 * Allocates, frees and inverts bitmap records whose header, palette and pixel rows share one heap
 * block. The record itself is a separate allocation: NewDibImage makes it, AllocDibHeader gives it
 * a block, and FreeDibImage releases both. The bits and topRow pointers lead into the block that
 * header owns, so they become invalid together with it.
 */
#include "DibImageSeam.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace bv::res {

namespace dib_seam_detail {

struct TypeLayout
{
    int bitCount;
    int paletteSize;
};

// Gives bits per pixel and palette entries for a type. An unknown type, such as 5, leaves the
// layout untouched.
bool LayoutOf(int nType, TypeLayout* pLayout)
{
    switch (nType) {
    case DIB_BILEVEL: *pLayout = {1, 2}; return true;
    case DIB_GRAY8:
    case DIB_PALETTE8: *pLayout = {8, 256}; return true;
    case DIB_RGB24: *pLayout = {24, 0}; return true;
    case DIB_4BIT: *pLayout = {4, 16}; return true;
    case DIB_RGB32: *pLayout = {32, 0}; return true;
    case DIB_16BIT: *pLayout = {16, 256}; return true;
    default: return false;
    }
}

// Largest pixel block the stand-in allocates (1 GiB).
constexpr std::int64_t kMaxPixelBytes = std::int64_t(1) << 30;

} // namespace dib_seam_detail

DibImage* NewDibImage()
{
    // The zeroed header matters: AllocDibHeader frees whatever block the record holds, and freeing
    // null does nothing.
    return static_cast<DibImage*>(std::calloc(1, sizeof(DibImage)));
}

int AllocDibHeader(DibImage* pImage, int nHeight, int nWidth, int nType)
{
    dib_seam_detail::TypeLayout layout{};
    // The type is tested first, so an unknown type answers -4 even when the record is null or the
    // size is wrong.
    if (!dib_seam_detail::LayoutOf(nType, &layout))
        return -4;
    if (!pImage || nHeight < 1 || nWidth < 1)
        return -1;
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits give (120 + 31) >> 3 = 18,
    // masked to 16, for 15 bytes of pixels. The product is taken in 64 bits because 32 * nWidth
    // can exceed an int.
    const std::int64_t stride = ((std::int64_t(layout.bitCount) * nWidth + 31) >> 3) & ~std::int64_t(3);
    const std::int64_t pixelBytes = stride * nHeight;
    if (pixelBytes > dib_seam_detail::kMaxPixelBytes)
        return -1;
    const size_t headerBytes = sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * size_t(layout.paletteSize);
    auto* pBlock = static_cast<unsigned char*>(std::malloc(headerBytes + size_t(pixelBytes)));
    if (!pBlock)
        return -1;
    // The old block goes only after the new one has been obtained, so a failed call leaves the
    // record's picture as it was.
    FreeDibImageData(pImage);

    auto* pHeader = reinterpret_cast<BITMAPINFOHEADER*>(pBlock);
    std::memset(pHeader, 0, sizeof(BITMAPINFOHEADER));
    pHeader->biSize = sizeof(BITMAPINFOHEADER);
    pHeader->biWidth = nWidth;
    pHeader->biHeight = nHeight;
    pHeader->biPlanes = 1;
    pHeader->biBitCount = static_cast<WORD>(layout.bitCount);
    pHeader->biCompression = BI_RGB;
    pHeader->biSizeImage = static_cast<DWORD>(pixelBytes);
    pHeader->biXPelsPerMeter = 7800;
    pHeader->biYPelsPerMeter = 7800;
    pHeader->biClrUsed = static_cast<DWORD>(layout.paletteSize);
    pHeader->biClrImportant = static_cast<DWORD>(layout.paletteSize);

    auto* pPalette = reinterpret_cast<RGBQUAD*>(pBlock + sizeof(BITMAPINFOHEADER));
    for (int i = 0; i < layout.paletteSize; ++i) {
        BYTE level = static_cast<BYTE>(i);
        // Bilevel has entry 0 white and entry 1 black. Four-bit levels are spread over the full
        // range, 17 * 15 being 255; the other palettes use the index as the level.
        if (nType == DIB_BILEVEL)
            level = i == 0 ? 255 : 0;
        else if (nType == DIB_4BIT)
            level = static_cast<BYTE>(17 * i);
        pPalette[i] = RGBQUAD{level, level, level, 0};
    }

    pImage->header = pHeader;
    pImage->bits = pBlock + headerBytes;
    pImage->stride = static_cast<std::int32_t>(stride);
    // The last row in memory is the top of the picture: with 3 rows of 4 bytes, topRow is bits +
    // 8.
    pImage->topRow = pImage->bits + (nHeight - 1) * stride;
    pImage->tag = 0;
    pImage->x = 0;
    pImage->y = 0;
    pImage->angle = 0;
    return 0;
}

void FreeDibImageData(DibImage* pImage)
{
    if (!pImage)
        return;
    // This one call releases header, palette and pixels. Clearing the pointers lets the function
    // be called again on the same record.
    std::free(pImage->header);
    pImage->header = nullptr;
    pImage->bits = nullptr;
    pImage->topRow = nullptr;
    pImage->stride = 0;
}

void FreeDibImage(DibImage* pImage)
{
    FreeDibImageData(pImage);
    std::free(pImage);
}

int InvertDibImage(DibImage* pImage)
{
    if (!pImage || !pImage->header)
        return -1;
    const BITMAPINFOHEADER& header = *pImage->header;
    if (header.biBitCount == 1) {
        // Whole bytes are flipped, padding bits included; the palette stays as it is.
        const size_t bytes = size_t(pImage->stride) * size_t(header.biHeight);
        for (size_t i = 0; i < bytes; ++i)
            pImage->bits[i] = static_cast<unsigned char>(~pImage->bits[i]);
        return 0;
    }
    const RGBQUAD* pPalette = GetDibPalette(pImage);
    bool gray = header.biBitCount == 8;
    // The palette must map each index to its own level, or 255 - index would not be the opposite
    // brightness. The test of gray in the condition also keeps a null palette from being read at
    // other depths.
    for (int i = 0; gray && i < 256; ++i)
        gray = pPalette[i].rgbBlue == i && pPalette[i].rgbGreen == i && pPalette[i].rgbRed == i;
    if (!gray)
        return -4;
    for (int y = 0; y < header.biHeight; ++y) {
        unsigned char* pRow = pImage->bits + size_t(y) * size_t(pImage->stride);
        for (int x = 0; x < header.biWidth; ++x)
            pRow[x] = static_cast<unsigned char>(255 - pRow[x]);
    }
    return 0;
}

RGBQUAD* GetDibPalette(DibImage* pImage)
{
    if (!pImage || !pImage->header || pImage->header->biBitCount > 8)
        return nullptr;
    // The palette is found by the size of BITMAPINFOHEADER, so it must follow the header directly.
    return reinterpret_cast<RGBQUAD*>(reinterpret_cast<unsigned char*>(pImage->header) + sizeof(BITMAPINFOHEADER));
}

} // namespace bv::res
