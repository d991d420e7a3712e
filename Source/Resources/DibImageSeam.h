// Stand-in for the page-image library's bitmap record and the few of its
// functions the Qt image conversion needs. It follows the library's record
// (header block with palette and bottom-up rows) so the conversion's output
// is what the library will take; it goes once the library exists.
#pragma once

#include "GDI/GdiObjects.h"

#include <cstdint>

namespace bv::res {

enum DibImageType : int
{
    DIB_BILEVEL = 0,
    DIB_GRAY8 = 1,
    DIB_RGB24 = 2,
    DIB_PALETTE8 = 3,
    DIB_4BIT = 4,
    DIB_RGB32 = 6,
    DIB_16BIT = 7
};

struct DibImage
{
    // Header, palette, then the pixel rows, as one block.
    BITMAPINFOHEADER* header;
    // Bottom row of the picture.
    unsigned char* bits;
    std::int32_t stride;
    // Top row: bits + (height - 1) * stride.
    unsigned char* topRow;
    std::int32_t tag;
    double x;
    double y;
    double angle;
};

// A record with every field zero; null when memory is short.
DibImage* NewDibImage();
// Header, standard palette and pixel rows (not cleared) for the type.
// 0, -1 without a record, for a size below 1 or when memory is short, -4 for
// an unknown type.
int AllocDibHeader(DibImage* pImage, int nHeight, int nWidth, int nType);
void FreeDibImageData(DibImage* pImage);
void FreeDibImage(DibImage* pImage);
// Bilevel: every byte of every row complemented; gray: 255 - level of each
// pixel; other types: -4, unchanged.
int InvertDibImage(DibImage* pImage);
// Palette entries after the header (null above 8 bits per pixel).
RGBQUAD* GetDibPalette(DibImage* pImage);

} // namespace bv::res
