/*
 * Keeps bitmaps as one allocated block of header, palette and bottom-up rows, and copies,
 * converts, thresholds and reduces them. AllocDibHeader lays out the block; an operation with a
 * separate target calls it first and then fills the rows, which is why target and source must be
 * different records. Gray pages become black and white in steps: the paper's light is measured in
 * blocks, a level is chosen with that light evened out, and each row is packed with a cut lowered
 * where the light is weaker. Functions with a status return 0 for success and a negative number
 * for failure.
 */
#include "DibImage.h"

#include "BitCounts.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bv {

namespace dib_detail {

struct TypeLayout
{
    int bitCount;
    int paletteSize;
};

bool LayoutOf(int nType, TypeLayout* pLayout)
{
    switch (nType) {
    case DIB_BILEVEL: *pLayout = {1, 2}; return true;
    case DIB_GRAY8:
    case DIB_PALETTE8: *pLayout = {8, 256}; return true;
    case DIB_RGB24: *pLayout = {24, 0}; return true;
    case DIB_4BIT: *pLayout = {4, 16}; return true;
    case DIB_RGB32: *pLayout = {32, 0}; return true;
    // Room for 256 palette entries lies before the pixels of a 16-bit image, while
    // GetDibColorCount and GetDibPalette report none above 8 bits. The pixels must be reached
    // through bits or the row functions, not by adding a palette size worked out from the bit
    // count.
    case DIB_16BIT: *pLayout = {16, 256}; return true;
    default: return false;
    }
}

std::atomic<ImageErrorHandler> g_errorHandler{nullptr};
std::atomic<ImageMessageHandler> g_messageHandler{nullptr};
constexpr int kMessageThreshold = 1;
constexpr size_t kMaxMessage = 1024;

bool HasPixels(const DibImage* pImage)
{
    return pImage && pImage->header && pImage->bits;
}

int Width(const DibImage* pImage)
{
    return static_cast<int>(pImage->header->biWidth);
}

int Height(const DibImage* pImage)
{
    return static_cast<int>(pImage->header->biHeight);
}

// Row 0 is the top of the picture and lies last in memory, so going down the picture means going
// back by one stride. With three rows of 4 bytes, row 0 is at bits + 8 and row 2 at bits. y is not
// checked, and the product is formed in ptrdiff_t so that large images do not overflow an int.
const unsigned char* Row(const DibImage* pImage, int y)
{
    return pImage->topRow - std::ptrdiff_t(y) * pImage->stride;
}

unsigned char* Row(DibImage* pImage, int y)
{
    return pImage->topRow - std::ptrdiff_t(y) * pImage->stride;
}

int ColourSum(const RGBQUAD& entry)
{
    return entry.rgbBlue + entry.rgbGreen + entry.rgbRed;
}

// The caller's record takes the fields of the new one; the old block goes.
void TakeOver(DibImage* pImage, DibImage& fresh)
{
    // The old block must go first, because the assignment overwrites the pointer to it. Afterwards
    // the block of fresh belongs to pImage and the caller must not free it through fresh.
    FreeDibImageData(pImage);
    *pImage = fresh;
}

int TypeOfBitCount(int nBitCount)
{
    switch (nBitCount) {
    case 1: return DIB_BILEVEL;
    case 4: return DIB_4BIT;
    // An 8-bit image made with this type gets the gray ramp from AllocDibHeader as its palette, so
    // GetDibImageType reports it as DIB_GRAY8 until other colours are written.
    case 8: return DIB_PALETTE8;
    case 16: return DIB_16BIT;
    case 24: return DIB_RGB24;
    case 32: return DIB_RGB32;
    default: return -1;
    }
}

// Whole pixel bytes for the size, or -1 when they overflow.
std::int64_t PixelBytes(int nBitCount, std::int64_t width, std::int64_t height)
{
    if (width < 1 || height < 1)
        return -1;
    // Rows are padded to whole 32-bit words: 33 pixels of 1 bit take 8 bytes, 10 pixels of 24 bits
    // take 32. A stride of 2^31 or more is refused because the record keeps it in 32 bits.
    const std::int64_t stride = ((std::int64_t(nBitCount) * width + 31) / 32) * 4;
    if (stride > (std::int64_t(1) << 31) - 1 || height > kMaxDibPixelBytes)
        return -1;
    return stride * height;
}

using HalfTable = std::array<std::array<std::uint32_t, 256>, 256>;

// Four target levels (most significant byte the leftmost) for one byte of
// the upper and one of the lower source row.
const HalfTable& HalfReductionTable()
{
    // Built on first use under the language's guarded static initialization, so threads may race
    // to it. It takes 256 KB and is never freed, which keeps the reference valid up to program
    // exit.
    static const HalfTable* pTable = [] {
        auto* pNew = new HalfTable;
        for (int upper = 0; upper < 256; ++upper)
            for (int lower = 0; lower < 256; ++lower) {
                std::uint32_t packed = 0;
                for (int k = 0; k < 4; ++k) {
                    // k runs over the four pixel pairs of the byte from the left, at shifts 6, 4,
                    // 2 and 0. Two bits of each row form a 2 × 2 block; 0 to 4 set bits give the
                    // levels 255, 191, 127, 63 and 0.
                    const int shift = 6 - 2 * k;
                    const int set = std::popcount(unsigned((upper >> shift) & 3)) +
                                    std::popcount(unsigned((lower >> shift) & 3));
                    packed = (packed << 8) | std::uint32_t(255 * (4 - set) / 4);
                }
                (*pNew)[upper][lower] = packed;
            }
        return pNew;
    }();
    return *pTable;
}

inline bool BitAt(const unsigned char* pRow, int x)
{
    return (pRow[x >> 3] >> (7 - (x & 7))) & 1;
}

inline void SetBit(unsigned char* pRow, int x, bool bOn)
{
    const unsigned char mask = static_cast<unsigned char>(0x80 >> (x & 7));
    if (bOn)
        pRow[x >> 3] |= mask;
    else
        pRow[x >> 3] &= static_cast<unsigned char>(~mask);
}

// Goes through whole dpi and therefore rounds: 11800 pixels per metre read as 300 dpi and are
// stored as 11811. CopyPelsPerMeter below keeps the exact value.
void CopyDpi(DibImage* pTarget, const DibImage* pSource)
{
    SetImageXDpi(pTarget, GetImageXDpi(pSource));
    SetImageYDpi(pTarget, GetImageYDpi(pSource));
}

void CopyPelsPerMeter(DibImage* pTarget, const DibImage* pSource)
{
    pTarget->header->biXPelsPerMeter = pSource->header->biXPelsPerMeter;
    pTarget->header->biYPelsPerMeter = pSource->header->biYPelsPerMeter;
}

// A gray image of the source's size and resolution, each row written by
// the function of the source row, the target row and the width.
template <typename RowFn>
int ToGrayRows(DibImage* pTarget, const DibImage* pSource, int nBitCount, RowFn row)
{
    if (!pTarget || !HasPixels(pSource))
        return -1;
    if (pSource->header->biBitCount != nBitCount)
        return -4;
    const int w = Width(pSource);
    const int h = Height(pSource);
    // This frees the target's former block before any source row is read, so the target must not
    // be the source record.
    const int nResult = AllocDibHeader(pTarget, h, w, DIB_GRAY8);
    if (nResult != 0)
        return nResult;
    CopyPelsPerMeter(pTarget, pSource);
    for (int y = 0; y < h; ++y) {
        const unsigned char* pIn = Row(pSource, y);
        unsigned char* pOut = Row(pTarget, y);
        row(pIn, pOut, w);
        // The block comes from malloc, so the padding is cleared explicitly; a row of 10 pixels
        // has 2 such bytes.
        std::memset(pOut + w, 0, size_t(pTarget->stride - w));
    }
    return 0;
}

// The same, each pixel from the function of the source row and column.
template <typename PixelFn>
int ToGray(DibImage* pTarget, const DibImage* pSource, int nBitCount, PixelFn pixel)
{
    return ToGrayRows(pTarget, pSource, nBitCount, [&pixel](const unsigned char* pIn, unsigned char* pOut, int w) {
        for (int x = 0; x < w; ++x)
            pOut[x] = pixel(pIn, x);
    });
}

// The gray conversion of a bilevel, 24-, 32- or 16-bit image; -1 for other
// types.
int AnyToGray(DibImage* pTarget, const DibImage* pSource)
{
    // 8-bit and 4-bit images fall to the default, so an image with a colour palette is refused
    // rather than converted by its indices.
    switch (GetDibImageType(pSource)) {
    case DIB_BILEVEL: return BilevelToGray(pTarget, pSource);
    case DIB_RGB24: return Rgb24ToGray(pTarget, pSource);
    case DIB_RGB32: return Rgb32ToGray(pTarget, pSource);
    case DIB_16BIT: return Gray16ToGray(pTarget, pSource);
    default: return -1;
    }
}

} // namespace dib_detail

using namespace dib_detail;

// --- diagnostics --------------------------------------------------------------

void ExitOnImageError(const char* lpszRoutine, const char* lpszMessage)
{
    std::fprintf(stderr, "%s: %s.\n", lpszRoutine ? lpszRoutine : "", lpszMessage ? lpszMessage : "");
    std::exit(1);
}

ImageErrorHandler SetImageErrorHandler(ImageErrorHandler handler)
{
    // The exchange returns the former handler, which lets a caller put it back later. Setting null
    // brings back ExitOnImageError.
    return g_errorHandler.exchange(handler);
}

ImageMessageHandler SetImageMessageHandler(ImageMessageHandler handler)
{
    return g_messageHandler.exchange(handler);
}

// Text beyond 1024 characters is cut off. Without a handler the process ends with exit code 1;
// with one, control comes back to the caller, which must still handle the failure itself.
void ReportImageError(const char* lpszRoutine, const char* lpszFormat, ...)
{
    char text[kMaxMessage + 1];
    va_list args;
    va_start(args, lpszFormat);
    std::vsnprintf(text, sizeof(text), lpszFormat, args);
    va_end(args);
    ImageErrorHandler handler = g_errorHandler.load();
    (handler ? handler : &ExitOnImageError)(lpszRoutine, text);
}

void ReportImageMessage(const char* lpszRoutine, int nLevel, const char* lpszFormat, ...)
{
    // Loaded once into a local, so a handler removed by another thread between the test and the
    // call cannot lead to a call through null.
    ImageMessageHandler handler = g_messageHandler.load();
    if (nLevel > kMessageThreshold || !handler)
        return;
    char text[kMaxMessage + 1];
    va_list args;
    va_start(args, lpszFormat);
    std::vsnprintf(text, sizeof(text), lpszFormat, args);
    va_end(args);
    handler(lpszRoutine, nLevel, text);
}

// --- record and header ----------------------------------------------------------

DibImage* NewDibImage()
{
    // Zeroed memory is the valid empty record: the null header tells the other functions that
    // there are no pixels. It comes from calloc and so has to be released with FreeDibImage, not
    // delete.
    return static_cast<DibImage*>(std::calloc(1, sizeof(DibImage)));
}

// Gives the record a fresh block for the size and type. The record must be zeroed or hold a valid
// image, because its old block is freed here. The palette, the default resolution and zeroed
// placement are set, but the pixels are not: the caller has to write them.
int AllocDibHeader(DibImage* pImage, int nHeight, int nWidth, int nType)
{
    TypeLayout layout{};
    if (!LayoutOf(nType, &layout))
        return -4;
    if (!pImage)
        return -1;
    const std::int64_t pixelBytes = PixelBytes(layout.bitCount, nWidth, nHeight);
    if (pixelBytes < 0 || pixelBytes > kMaxDibPixelBytes)
        return -1;
    // Divides without remainder, as PixelBytes returned stride × height.
    const std::int64_t stride = pixelBytes / nHeight;
    const size_t headerBytes = sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * size_t(layout.paletteSize);
    auto* pBlock = static_cast<unsigned char*>(std::malloc(headerBytes + size_t(pixelBytes)));
    if (!pBlock)
        return -1;
    // Freed only after the new block is at hand, so a bad size, an unknown type or lack of memory
    // leaves the old image untouched.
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
    pHeader->biXPelsPerMeter = kDefaultPelsPerMeter;
    pHeader->biYPelsPerMeter = kDefaultPelsPerMeter;
    pHeader->biClrUsed = static_cast<DWORD>(layout.paletteSize);
    pHeader->biClrImportant = static_cast<DWORD>(layout.paletteSize);

    auto* pPalette = reinterpret_cast<RGBQUAD*>(pBlock + sizeof(BITMAPINFOHEADER));
    for (int i = 0; i < layout.paletteSize; ++i) {
        // Three gray ramps: bilevel has entry 0 white and entry 1 black, 4-bit spreads its 16
        // entries from 0 to 255 in steps of 17, and 8-bit uses the index itself. The last is what
        // GetDibImageType recognises as gray.
        BYTE level = static_cast<BYTE>(i);
        if (nType == DIB_BILEVEL)
            level = i == 0 ? 255 : 0;
        else if (nType == DIB_4BIT)
            level = static_cast<BYTE>(17 * i);
        pPalette[i] = RGBQUAD{level, level, level, 0};
    }

    pImage->header = pHeader;
    pImage->bits = pBlock + headerBytes;
    pImage->stride = static_cast<std::int32_t>(stride);
    // The top row is the last one stored; Row counts back from here.
    pImage->topRow = pImage->bits + (std::int64_t(nHeight) - 1) * stride;
    pImage->tag = 0;
    pImage->x = 0;
    pImage->y = 0;
    pImage->angle = 0;
    return 0;
}

DibImage* NewBilevelImage(int nHeight, int nWidth)
{
    DibImage* pImage = NewDibImage();
    if (pImage && AllocDibHeader(pImage, nHeight, nWidth, DIB_BILEVEL) != 0) {
        FreeDibImage(pImage);
        return nullptr;
    }
    return pImage;
}

void FreeDibImageData(DibImage* pImage)
{
    if (!pImage)
        return;
    // The header is the start of the block, so this releases palette and pixels with it. The
    // cleared pointers make a second call harmless and leave the record ready for AllocDibHeader.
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

int CloneDibImage(DibImage* pTarget, const DibImage* pSource)
{
    if (!pTarget || !HasPixels(pSource))
        return -1;
    const int nType = GetDibImageType(pSource);
    const int nResult = AllocDibHeader(pTarget, Height(pSource), Width(pSource), nType);
    if (nResult != 0)
        return nResult;
    // One copy serves for all rows, because equal width and type give equal strides.
    std::memcpy(pTarget->bits, pSource->bits, size_t(pTarget->stride) * size_t(Height(pSource)));
    CopyPelsPerMeter(pTarget, pSource);
    if (pSource->header->biBitCount <= 8) {
        // The target has the full palette of its type while the source may use fewer entries. Just
        // the common ones are copied; the rest keep the ramp written by AllocDibHeader.
        const int nEntries = std::min(GetDibColorCount(pTarget->header), GetDibColorCount(pSource->header));
        std::memcpy(GetDibPalette(pTarget), GetDibPalette(pSource), sizeof(RGBQUAD) * size_t(nEntries));
    }
    pTarget->tag = pSource->tag;
    pTarget->x = pSource->x;
    pTarget->y = pSource->y;
    pTarget->angle = pSource->angle;
    return 0;
}

int GetDibImageType(const DibImage* pImage)
{
    if (!pImage || !pImage->header)
        return -4;
    switch (pImage->header->biBitCount) {
    case 1: return DIB_BILEVEL;
    case 4: return DIB_4BIT;
    case 16: return DIB_16BIT;
    case 24: return DIB_RGB24;
    case 32: return DIB_RGB32;
    // An 8-bit image counts as gray only when it has 256 palette entries and each equals its own
    // index in all three colours. Changing a single entry thus changes the type, and with it which
    // functions accept the image.
    case 8: {
        if (GetDibColorCount(pImage->header) < 256)
            return DIB_PALETTE8;
        const RGBQUAD* pPalette = GetDibPalette(pImage);
        for (int i = 0; i < 256; ++i)
            if (pPalette[i].rgbBlue != i || pPalette[i].rgbGreen != i || pPalette[i].rgbRed != i)
                return DIB_PALETTE8;
        return DIB_GRAY8;
    }
    default: return -4;
    }
}

int GetDibColorCount(const BITMAPINFOHEADER* pHeader)
{
    if (!pHeader || pHeader->biBitCount > 8)
        return 0;
    // A count of zero in the header means the full palette of the bit depth, so 2 entries for 1
    // bit and 256 for 8. Larger counts are held at 256, the most an 8-bit index can reach.
    if (pHeader->biClrUsed != 0)
        return static_cast<int>(std::min<DWORD>(pHeader->biClrUsed, 256));
    return 1 << pHeader->biBitCount;
}

RGBQUAD* GetDibPalette(DibImage* pImage)
{
    if (!pImage || !pImage->header || pImage->header->biBitCount > 8)
        return nullptr;
    // The palette follows directly on a header of the plain size, which is the only layout
    // AllocDibHeader makes; biSize is not consulted.
    return reinterpret_cast<RGBQUAD*>(reinterpret_cast<unsigned char*>(pImage->header) + sizeof(BITMAPINFOHEADER));
}

const RGBQUAD* GetDibPalette(const DibImage* pImage)
{
    return GetDibPalette(const_cast<DibImage*>(pImage));
}

BITMAPINFOHEADER* GetImageHeader(const DibImage* pImage)
{
    return pImage ? pImage->header : nullptr;
}

unsigned char* GetImageBits(const DibImage* pImage)
{
    return pImage ? pImage->bits : nullptr;
}

int GetImageWidth(const DibImage* pImage)
{
    return pImage && pImage->header ? Width(pImage) : 0;
}

int GetImageHeight(const DibImage* pImage)
{
    return pImage && pImage->header ? Height(pImage) : 0;
}

int GetImageBitCount(const DibImage* pImage)
{
    return pImage && pImage->header ? pImage->header->biBitCount : 0;
}

void GetImageSize(const DibImage* pImage, int* pWidth, int* pHeight)
{
    if (pWidth)
        *pWidth = GetImageWidth(pImage);
    if (pHeight)
        *pHeight = GetImageHeight(pImage);
}

int GetImageStride(const DibImage* pImage)
{
    return pImage ? pImage->stride : 0;
}

unsigned char* GetImageRow(const DibImage* pImage, int y)
{
    return HasPixels(pImage) ? const_cast<unsigned char*>(Row(pImage, y)) : nullptr;
}

int GetImageRowStep(const DibImage* pImage)
{
    // Negative, because rows lie bottom-up: adding the step to a row's address gives the row below
    // it in the picture.
    return pImage ? -pImage->stride : 0;
}

int DpiToPelsPerMeter(double dDpi)
{
    // A damaged resolution cannot overflow the header's field.
    const double dValue = std::round(dDpi / 0.0254);
    // The comparisons are negated so that a NaN, for which every comparison is false, enters this
    // branch too and ends as 0. Ordinary values pass: 300 dpi gives 11811, and PelsPerMeterToDpi
    // turns that back into 300.
    if (!(dValue > INT_MIN) || !(dValue < INT_MAX))
        return dValue > 0 ? INT_MAX : dValue < 0 ? INT_MIN : 0;
    return static_cast<int>(dValue);
}

int PelsPerMeterToDpi(int nPelsPerMeter)
{
    return static_cast<int>(std::lround(nPelsPerMeter * 0.0254));
}

int GetImageXDpi(const DibImage* pImage)
{
    return pImage && pImage->header ? PelsPerMeterToDpi(pImage->header->biXPelsPerMeter) : 0;
}

int GetImageYDpi(const DibImage* pImage)
{
    return pImage && pImage->header ? PelsPerMeterToDpi(pImage->header->biYPelsPerMeter) : 0;
}

void SetImageXDpi(DibImage* pImage, int nDpi)
{
    if (pImage && pImage->header)
        pImage->header->biXPelsPerMeter = DpiToPelsPerMeter(nDpi);
}

void SetImageYDpi(DibImage* pImage, int nDpi)
{
    if (pImage && pImage->header)
        pImage->header->biYPelsPerMeter = DpiToPelsPerMeter(nDpi);
}

void SetImageXPelsPerMeter(DibImage* pImage, int nValue)
{
    if (pImage && pImage->header)
        pImage->header->biXPelsPerMeter = nValue;
}

void SetImageYPelsPerMeter(DibImage* pImage, int nValue)
{
    if (pImage && pImage->header)
        pImage->header->biYPelsPerMeter = nValue;
}

void RotateImagePlacement(const DibImage* pSource, DibImage* pTarget, double dx, double dy, double theta)
{
    if (!pSource || !pTarget)
        return;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    // Both coordinates are read before the target is written, so source and target may be the same
    // record. At angle 0 just the shift remains: (10, 20) moved by (-5, -7) becomes (5, 13). At a
    // quarter turn (10, 20) becomes (20, -10) before the shift.
    const double sx = pSource->x;
    const double sy = pSource->y;
    pTarget->angle = pSource->angle + theta;
    pTarget->x = c * sx + s * sy + dx;
    pTarget->y = c * sy - s * sx + dy;
    pTarget->tag = pSource->tag;
}

// --- rectangles -----------------------------------------------------------------

DibImage* CopyImageRect(const DibImage* pImage, int x, int y, int nWidth, int nHeight)
{
    if (!HasPixels(pImage))
        return nullptr;
    // Only the right and bottom edges are clipped: 20 columns from x = 90 of a 100-pixel image
    // become 10. A negative origin, or one past the edge that leaves no width, is refused by
    // CopyImageRectInto and gives null.
    if (std::int64_t(x) + nWidth >= Width(pImage))
        nWidth = Width(pImage) - x;
    if (std::int64_t(y) + nHeight >= Height(pImage))
        nHeight = Height(pImage) - y;
    DibImage* pCopy = NewDibImage();
    if (!pCopy)
        return nullptr;
    if (CopyImageRectInto(pCopy, pImage, x, y, nWidth, nHeight) != 0) {
        FreeDibImage(pCopy);
        return nullptr;
    }
    return pCopy;
}

int CopyImageRectInto(DibImage* pTarget, const DibImage* pSource, int x, int y, int nWidth, int nHeight)
{
    if (!pTarget || !HasPixels(pSource))
        return -1;
    if (x < 0 || y < 0 || nWidth <= 0 || nHeight <= 0 || std::int64_t(x) + nWidth > Width(pSource) ||
        std::int64_t(y) + nHeight > Height(pSource))
        return -4;
    // Images with a colour palette and 4-bit images are refused with -4, since the palette of the
    // source is not carried over here.
    const int nType = GetDibImageType(pSource);
    int nBytesPerPixel = 0;
    switch (nType) {
    case DIB_BILEVEL: break;
    case DIB_GRAY8: nBytesPerPixel = 1; break;
    case DIB_RGB24: nBytesPerPixel = 3; break;
    case DIB_RGB32: nBytesPerPixel = 4; break;
    case DIB_16BIT: nBytesPerPixel = 2; break;
    default: return -4;
    }
    const int nResult = AllocDibHeader(pTarget, nHeight, nWidth, nType);
    if (nResult != 0)
        return nResult;
    for (int r = 0; r < nHeight; ++r) {
        const unsigned char* pIn = Row(pSource, y + r);
        unsigned char* pOut = Row(pTarget, r);
        if (nType == DIB_BILEVEL) {
            std::memset(pOut, 0, size_t(pTarget->stride));
            // A start on a byte boundary allows copying whole bytes; otherwise each bit has to
            // move to a new place within its byte.
            if ((x & 7) == 0) {
                std::memcpy(pOut, pIn + (x >> 3), size_t((nWidth + 7) / 8));
                // The last byte copied may hold pixels beyond the rectangle. For a width ending in
                // 3 pixels, 0xFF00 >> 3 has the low byte 0xE0, which keeps the three leftmost
                // bits.
                if (nWidth & 7)
                    pOut[nWidth >> 3] &= static_cast<unsigned char>(0xFF00 >> (nWidth & 7));
            } else {
                for (int c = 0; c < nWidth; ++c)
                    if (BitAt(pIn, x + c))
                        SetBit(pOut, c, true);
            }
        } else {
            std::memcpy(pOut, pIn + size_t(x) * size_t(nBytesPerPixel), size_t(nWidth) * size_t(nBytesPerPixel));
        }
    }
    CopyDpi(pTarget, pSource);
    // Shifting by the negative corner keeps the position relative to the same origin: a source
    // placed at x = 10 and cut at x = 4 gives a copy placed at 6.
    RotateImagePlacement(pSource, pTarget, -x, -y, 0);
    return 0;
}

int FillImageRect(DibImage* pImage, int x, int y, int nWidth, int nHeight, int nValue)
{
    if (!HasPixels(pImage) || pImage->header->biBitCount != 1)
        return -1;
    // The rectangle is clipped on all four sides, with the far edges computed in 64 bits. x = -5
    // with width 10 fills columns 0 to 4; a negative size fills nothing.
    const int x0 = std::max(0, x);
    const int y0 = std::max(0, y);
    const int x1 = static_cast<int>(std::min<std::int64_t>(Width(pImage), std::int64_t(x) + std::max(0, nWidth)));
    const int y1 = static_cast<int>(std::min<std::int64_t>(Height(pImage), std::int64_t(y) + std::max(0, nHeight)));
    for (int r = y0; r < y1; ++r) {
        unsigned char* pRow = Row(pImage, r);
        for (int c = x0; c < x1; ++c)
            SetBit(pRow, c, nValue != 0);
    }
    return 0;
}

// --- pixel operations -----------------------------------------------------------

namespace dib_detail {

// Every byte flipped, eight at a time (a page's plane is megabytes).
void FlipBytes(unsigned char* p, std::size_t n)
{
    // memcpy moves the words because a row of pixels need not start on an eight-byte boundary.
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        word = ~word;
        std::memcpy(p + i, &word, 8);
    }
    for (; i < n; ++i)
        p[i] = static_cast<unsigned char>(~p[i]);
}

} // namespace dib_detail

int InvertDibImage(DibImage* pImage)
{
    if (!HasPixels(pImage))
        return -1;
    const int nType = GetDibImageType(pImage);
    if (nType == DIB_BILEVEL) {
        // Flips the plane in one go, padding included. The gray branch below goes row by row and
        // leaves the padding alone. Neither touches the palette, so it is the pixels that change
        // and not their meaning.
        dib_detail::FlipBytes(pImage->bits, size_t(pImage->stride) * size_t(Height(pImage)));
        return 0;
    }
    if (nType == DIB_GRAY8) {
        // 255 - v is every bit of v flipped.
        const int nWidth = Width(pImage), nHeight = Height(pImage);
        for (int y = 0; y < nHeight; ++y)
            dib_detail::FlipBytes(Row(pImage, y), size_t(nWidth));
        return 0;
    }
    ReportImageMessage("Invert", 1, "Image type not handled");
    return -4;
}

int InvertImage(DibImage* pImage)
{
    InvertDibImage(pImage);
    return 0;
}

int InvertImageAt(DibImage** ppImage)
{
    if (!ppImage || !*ppImage)
        return -1;
    InvertDibImage(*ppImage);
    return 0;
}

double GetBlackRatio(const DibImage* pImage)
{
    if (!HasPixels(pImage) || pImage->header->biBitCount != 1)
        return 0.0;
    // Only whole bytes are looked at: a width of 20 counts 2 bytes, so 16 columns, and the last 4
    // are left out of both the count and the total. A width below 8 counts as one byte.
    const int nBytes = std::min(std::max(Width(pImage), 8) / 8, int(pImage->stride));
    std::int64_t set = 0;
    for (int y = 0; y < Height(pImage); ++y)
        set += SetBitsOfRow(Row(pImage, y), 8 * std::size_t(nBytes));
    const double counted = 8.0 * double(nBytes) * double(Height(pImage));
    return counted > 0 ? double(set) / counted : 0.0;
}

namespace dib_detail {

// The counts of the 256 levels over every pixel of a gray image; four
// tables side by side, so that equal neighbours do not wait on one counter
// (a page is megapixels).
std::array<std::int64_t, 256> CountGrayLevels(const DibImage* pImage)
{
    const int w = Width(pImage);
    const int h = Height(pImage);
    // 64-bit counters in four tables, added up at the end. The pixels left over when the width is
    // no multiple of four all go to the first table.
    std::array<std::array<std::int64_t, 256>, 4> part{};
    for (int y = 0; y < h; ++y) {
        const unsigned char* pRow = Row(pImage, y);
        int x = 0;
        for (; x + 4 <= w; x += 4) {
            ++part[0][pRow[x]];
            ++part[1][pRow[x + 1]];
            ++part[2][pRow[x + 2]];
            ++part[3][pRow[x + 3]];
        }
        for (; x < w; ++x)
            ++part[0][pRow[x]];
    }
    std::array<std::int64_t, 256> counts{};
    for (int v = 0; v < 256; ++v)
        counts[v] = part[0][v] + part[1][v] + part[2][v] + part[3][v];
    return counts;
}

// Packs one row: a bit set where the level is below nLevel.
void PackRowBelow(const unsigned char* pIn, int nLevel, unsigned char* pOut, std::size_t nStride, int w)
{
#if defined(__SSE2__)
    // Sixteen pixels at a time, compared as signed bytes after moving both
    // sides by 128; the mask has the first pixel in its lowest bit.
    const bool bAll = nLevel > 255, bNone = nLevel <= 0;
    // SSE2 compares bytes only as signed, and flipping the top bit maps 0..255 to -128..127 in the
    // same order. With a cut of 128, level 100 becomes -28 and lies below the cut's 0, while level
    // 200 becomes 72 and does not.
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i limit = _mm_set1_epi8(static_cast<char>((bAll || bNone ? 0 : nLevel) ^ 0x80));
    // A cut of 0 or less, or above 255, does not fit this byte comparison, so such rows go
    // entirely through the plain loop, which compares as int. Otherwise a width of 100 gives 96
    // pixels here and 4 there.
    const int nWhole = bAll || bNone ? 0 : w & ~15;
#else
    const int nWhole = 0;
#endif
    // The whole sixteens are written below; the rest starts clear.
    std::memset(pOut + nWhole / 8, 0, nStride - std::size_t(nWhole / 8));
#if defined(__SSE2__)
    for (int x = 0; x < nWhole; x += 16) {
        const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pIn + x)), bias);
        const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, limit)));
        pOut[x >> 3] = kReversedBits[mask & 0xFF];
        pOut[(x >> 3) + 1] = kReversedBits[mask >> 8];
    }
#endif
    // Bits gather in a local byte that is stored after every eighth pixel; a last incomplete byte
    // is stored behind the loop. For 100 pixels the final 4 become the high half of byte 12.
    unsigned char byte = 0;
    for (int x = nWhole; x < w; ++x) {
        if (pIn[x] < nLevel)
            byte |= static_cast<unsigned char>(0x80 >> (x & 7));
        if ((x & 7) == 7) {
            pOut[x >> 3] = byte;
            byte = 0;
        }
    }
    if (w & 7)
        pOut[w >> 3] = byte;
}

// Otsu's cut + 20 of the 256 counts, at most 254.
int GrayLevelOfCounts(const std::int64_t* pCounts)
{
    double total = 0;
    for (int v = 0; v < 256; ++v)
        total += double(pCounts[v]);
    // No pixels at all give 20, the same as a cut of 0 plus the offset.
    if (total <= 0)
        return 20;
    std::array<double, 256> p{};
    double mu = 0;
    double second = 0;
    for (int v = 0; v < 256; ++v) {
        p[v] = double(pCounts[v]) / total;
        mu += v * p[v];
        second += double(v) * v * p[v];
    }
    const double sigma2 = second - mu * mu;
    double w0 = 0;
    double s0 = 0;
    int best = 0;
    double bestEta = 0;
    for (int t = 0; t < 256; ++t) {
        // w0 and s0 are the share and the level sum of the levels up to t, w1 and s1 those above
        // it. Dividing gives the mean of each side; for an empty side a fixed mean stands in, so
        // nothing is divided by zero.
        w0 += p[t];
        s0 += t * p[t];
        const double w1 = 1.0 - w0;
        const double s1 = mu - s0;
        const double m0 = w0 > 0 ? s0 / w0 : 0.0;
        const double m1 = w1 > 0 ? s1 / w1 : 255.0;
        const double between = m0 * s0 + m1 * s1 - mu * mu;
        // Apart from rounding this equals between × sigma2, so eta is the square root of between /
        // sigma2. It is largest where the two sides lie furthest apart. An image of one level has
        // no variance, eta stays 0 and the result is 20.
        const double under = (m0 * m0 * w0 + m1 * m1 * w1 - mu * mu) * sigma2;
        const double eta = under > 0 ? between / std::sqrt(under) : 0.0;
        // The strict comparison keeps the first of equal cuts. With half the pixels at 60 and half
        // at 220, every t from 60 to 219 scores the same, 60 is kept and 80 returned, which marks
        // the 60s as ink and leaves the 220s as paper.
        if (t == 0 || eta > bestEta) {
            best = t;
            bestEta = eta;
        }
    }
    return std::min(best + 20, 254);
}

} // namespace dib_detail

int ComputeGrayThreshold(const DibImage* pImage)
{
    // Only the bit depth is tested, not the palette: the pixel bytes are taken as levels as they
    // are.
    if (!HasPixels(pImage) || pImage->header->biBitCount != 8)
        return 20;
    return dib_detail::GrayLevelOfCounts(dib_detail::CountGrayLevels(pImage).data());
}

namespace dib_detail {

// The target gets a bilevel header of the gray image's size and resolution
// (its pixels not yet written).
int AllocBilevelOfGray(DibImage* pTarget, const DibImage* pGray)
{
    if (!pTarget || !HasPixels(pGray))
        return -1;
    if (pGray->header->biBitCount != 8)
        return -4;
    const int nResult = AllocDibHeader(pTarget, Height(pGray), Width(pGray), DIB_BILEVEL);
    if (nResult == 0)
        CopyPelsPerMeter(pTarget, pGray);
    return nResult;
}

} // namespace dib_detail

int ThresholdGrayImage(DibImage* pTarget, const DibImage* pGray, int nThreshold)
{
    if (const int nResult = dib_detail::AllocBilevelOfGray(pTarget, pGray))
        return nResult;
    // One cut for the whole image, and a pixel strictly below it becomes a set bit: a threshold of
    // 0 sets none and 256 sets all. ThresholdGrayPage is the version that follows the light.
    const int w = Width(pGray);
    for (int y = 0; y < Height(pGray); ++y)
        dib_detail::PackRowBelow(Row(pGray, y), nThreshold, Row(pTarget, y), std::size_t(pTarget->stride), w);
    return 0;
}

// ---- gray pages to black and white by the page's own light ----

namespace dib_detail {

// Light factors are in 1/4096 of the page's full light.
constexpr int kFullLight = 4096;

// The paper's light over a gray page, in square blocks of a few line
// spacings: per block the factor by which the cut is lowered there.
struct PaperLight
{
    int cols = 1;
    int rows = 1;
    // Values run from 1024, a quarter of full light, to 4096. The lower bound matters to
    // AutomaticLevel, which divides by the light.
    std::vector<int> factor; // per block, row by row
    bool even = true;        // evenly lit: one cut for the whole page
};

// Block i of n over a length starts at i × length / n.
int BlockEdge(int i, int n, int nLength)
{
    // The end of one block is the start of the next and the last edge is the length itself, so
    // blocks cover the page without gaps or overlap: 100 pixels in 3 blocks have the edges 0, 33,
    // 66 and 100.
    return int(std::int64_t(i) * nLength / n);
}

// n blocks of about nBlock pixels over a length.
int BlockCount(int nLength, int nBlock)
{
    return std::max(1, (nLength + nBlock / 2) / nBlock);
}

// The brightest fifth of a block's pixels (every other row and column) is
// paper unless ink covers four fifths of it; its lowest level is the
// block's paper level.
std::vector<int> BlockPaperLevels(const DibImage* pGray, int nCols, int nRows)
{
    const int w = Width(pGray);
    const int h = Height(pGray);
    std::vector<int> levels(std::size_t(nCols) * std::size_t(nRows), 0);
    // One histogram per block across the page, reused and cleared for each row of blocks. Rows can
    // then be read once from left to right, and memory does not grow with the height.
    std::vector<std::uint32_t> hist(std::size_t(nCols) * 256);
    for (int by = 0; by < nRows; ++by) {
        std::fill(hist.begin(), hist.end(), 0u);
        const int y0 = BlockEdge(by, nRows, h);
        const int y1 = BlockEdge(by + 1, nRows, h);
        for (int y = y0; y < y1; y += 2) {
            const unsigned char* pRow = Row(pGray, y);
            for (int bx = 0; bx < nCols; ++bx) {
                std::uint32_t* pHist = &hist[std::size_t(bx) * 256];
                const int x1 = BlockEdge(bx + 1, nCols, w);
                for (int x = BlockEdge(bx, nCols, w); x < x1; x += 2)
                    ++pHist[pRow[x]];
            }
        }
        for (int bx = 0; bx < nCols; ++bx) {
            const std::uint32_t* pHist = &hist[std::size_t(bx) * 256];
            std::uint64_t n = 0;
            for (int v = 0; v < 256; ++v)
                n += pHist[v];
            std::uint64_t above = 0;
            // Goes down from white until a fifth of the samples is at or above the level: of 1000
            // samples, the level where the 200th brightest lies. Stray bright pixels therefore do
            // not decide it.
            int v = 255;
            for (; v > 0; --v) {
                above += pHist[v];
                if (5 * above >= n)
                    break;
            }
            levels[std::size_t(by) * nCols + bx] = v;
        }
    }
    // A block all ink takes the paper of its neighbours: the (lower) median
    // of the block and its neighbours when that is brighter (a median, not
    // the brightest, where light falls steeply).
    std::vector<int> spread(levels.size());
    std::vector<int> around;
    for (int by = 0; by < nRows; ++by)
        for (int bx = 0; bx < nCols; ++bx) {
            around.clear();
            for (int j = std::max(0, by - 1); j <= std::min(nRows - 1, by + 1); ++j)
                for (int i = std::max(0, bx - 1); i <= std::min(nCols - 1, bx + 1); ++i)
                    around.push_back(levels[std::size_t(j) * nCols + i]);
            // A corner block has 4 values and takes the second lowest; an inner one has 9 and
            // takes the fifth. Results go to a separate vector, so a raised block does not raise
            // its neighbours in turn.
            const auto middle = around.begin() + std::ptrdiff_t((around.size() - 1) / 2);
            std::nth_element(around.begin(), middle, around.end());
            spread[std::size_t(by) * nCols + bx] = std::max(levels[std::size_t(by) * nCols + bx], *middle);
        }
    return spread;
}

// Blocks of about nBlock pixels and their light against the page's
// brightest paper. A page whose paper is everywhere within a tenth of its
// own level of the brightest is evenly lit and keeps one cut; light is taken
// as falling to a quarter at most, so a black area the size of a few blocks
// is not taken for paper in the dark.
PaperLight MeasureLightInBlocks(const DibImage* pGray, int nBlock)
{
    PaperLight light;
    light.cols = BlockCount(Width(pGray), nBlock);
    light.rows = BlockCount(Height(pGray), nBlock);
    const std::vector<int> levels = BlockPaperLevels(pGray, light.cols, light.rows);
    const int nPaper = *std::max_element(levels.begin(), levels.end());
    light.factor.assign(levels.size(), kFullLight);
    // With the brightest paper at 220, a block at 200 still passes, 200 + 20 = 220, but one at 199
    // gives 218 and makes the page uneven. Below 16 the levels are too coarse to tell light from
    // rounding, and the page counts as even.
    light.even = nPaper < 16 || std::all_of(levels.begin(), levels.end(),
                                            [nPaper](int level) { return level + level / 10 >= nPaper; });
    if (light.even)
        return light;
    // Rounded division by the brightest level. With paper at 220, a block at 110 gets 2048, half
    // the light; a block at 30 is first raised to the quarter, 55, and gets 1024.
    for (std::size_t i = 0; i < levels.size(); ++i)
        light.factor[i] = (kFullLight * std::max(levels[i], (nPaper + 3) / 4) + nPaper / 2) / nPaper;
    return light;
}

// The line spacing of the page: the commonest length of a dark run and the
// light run after it down some hundred columns, dark being below six tenths
// of the block's paper. 0 when the page shows no such rhythm.
int MeasureLineSpacing(const DibImage* pGray, const std::vector<int>& levels, const PaperLight& light)
{
    const int w = Width(pGray);
    const int h = Height(pGray);
    constexpr int kLongest = 256;
    std::array<int, kLongest + 1> counts{};
    // Row by row over the columns, each column with its last dark start.
    const int nStep = std::max(1, w / 100);
    std::vector<int> columns;
    for (int x = nStep / 2; x < w; x += nStep)
        columns.push_back(x);
    std::vector<int> blockOf(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c)
        blockOf[c] = std::min(light.cols - 1, int(std::int64_t(columns[c]) * light.cols / w));
    std::vector<int> lastDarkStart(columns.size(), -1);
    std::vector<char> dark(columns.size(), 0);
    for (int y = 0; y < h; ++y) {
        const int* pPaper = &levels[std::size_t(std::min(light.rows - 1, int(std::int64_t(y) * light.rows / h))) * light.cols];
        const unsigned char* pRow = Row(pGray, y);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // Six tenths in whole numbers: on paper of level 200 a pixel is dark below 120. Using
            // the block's own paper keeps a shaded part of the page from being read as one dark
            // run.
            const bool bInk = 10 * int(pRow[columns[c]]) < 6 * pPaper[blockOf[c]];
            if (bInk && !dark[c]) {
                // The distance from one dark start to the next is a dark run plus the light run
                // after it, which for staff lines is their spacing. Distances above 256 are not
                // counted, but the new start is still remembered.
                if (lastDarkStart[c] >= 0 && y - lastDarkStart[c] <= kLongest)
                    ++counts[std::size_t(y - lastDarkStart[c])];
                lastDarkStart[c] = y;
            }
            dark[c] = bInk;
        }
    }
    // Runs of one or two pixels are noise; the mode over three lengths.
    int nBest = 0;
    int nBestCount = 0;
    // Each length is summed with its two neighbours, as rounding and slight slant spread one
    // spacing over adjacent lengths. d stays from 4 to 255, so the indices 3 to 256 fit the table.
    for (int d = 4; d < kLongest; ++d) {
        const int n = counts[std::size_t(d) - 1] + counts[std::size_t(d)] + counts[std::size_t(d) + 1];
        if (n > nBestCount) {
            nBest = d;
            nBestCount = n;
        }
    }
    // Fewer than 50 hits are taken as chance, and the caller then falls back to its first block
    // size.
    return nBestCount >= 50 ? nBest : 0;
}

// The page's light in blocks of three line spacings; the first look, for
// the spacing, uses blocks of a thirty-second of the page's shorter side.
PaperLight MeasurePaperLight(const DibImage* pGray)
{
    // A page of 2480 × 3508 starts with blocks of 77 pixels. If the spacing is then found to be
    // 20, the light is measured again in blocks of 60; without a spacing the first size is used
    // again.
    const int nFirst = std::clamp(std::min(Width(pGray), Height(pGray)) / 32, 16, 256);
    PaperLight first;
    first.cols = BlockCount(Width(pGray), nFirst);
    first.rows = BlockCount(Height(pGray), nFirst);
    const std::vector<int> levels = BlockPaperLevels(pGray, first.cols, first.rows);
    const int nSpacing = MeasureLineSpacing(pGray, levels, first);
    return MeasureLightInBlocks(pGray, nSpacing > 0 ? std::clamp(3 * nSpacing, 16, 512) : nFirst);
}

// Walks the rows of a page and gives each one's light per pixel, the
// blocks' factors taken bilinearly between block centres.
class LightRows
{
public:
    // Works out once, per column, which two block centres surround it and how much the right one
    // counts, since this is the same for every row. The light is kept by reference and must
    // outlive this object. SetRow has to be called before At or Range, which read the row it
    // leaves in m_columns.
    LightRows(const PaperLight& light, int w, int h)
        : m_light(light), m_columns(std::size_t(light.cols) + 1), m_segment(std::size_t(w)), m_wx(std::size_t(w))
    {
        m_centres = Centres(light.cols, w);
        // x only grows, so i moves on without searching from the start again. Pixels left of the
        // first centre stay with block 0 at weight 0, and so get its light unchanged.
        for (int x = 0, i = 0; x < w; ++x) {
            while (i + 1 < light.cols && m_centres[std::size_t(i) + 1] <= x)
                ++i;
            m_segment[std::size_t(x)] = i;
            m_wx[std::size_t(x)] = Weight(x, m_centres, i, light.cols);
        }
        m_rowCentres = Centres(light.rows, h);
    }

    // Takes row y; false when the row is fully lit.
    bool SetRow(int y)
    {
        int j = 0;
        while (j + 1 < m_light.rows && m_rowCentres[std::size_t(j) + 1] <= y)
            ++j;
        const int wy = Weight(y, m_rowCentres, j, m_light.rows);
        const int j1 = std::min(j + 1, m_light.rows - 1);
        bool bFull = true;
        for (int i = 0; i < m_light.cols; ++i) {
            const int a = m_light.factor[std::size_t(j) * m_light.cols + i];
            const int b = m_light.factor[std::size_t(j1) * m_light.cols + i];
            // Blends the two rows of blocks above and below y and leaves the result multiplied by
            // 256; full light is thus 4096 × 256. The factor is taken out again in At and Range.
            m_columns[std::size_t(i)] = a * (256 - wy) + b * wy;
            bFull = bFull && m_columns[std::size_t(i)] == kFullLight * 256;
        }
        // The last block leads on to itself.
        m_columns[std::size_t(m_light.cols)] = m_columns[std::size_t(m_light.cols) - 1];
        return !bFull;
    }

    // The light (1/4096) of pixel x of the row taken: between two block
    // centres at a time, a × (256 - w) + b × w (at most 2^20 × 256).
    int At(int x) const
    {
        const int* pPair = m_columns.data() + m_segment[std::size_t(x)];
        // The shift by 16 removes both weights of 256. Halfway between a column at 4096 and one at
        // 2048 the result is 3072. The largest intermediate value is 2^28, which fits an int.
        return (pPair[0] * 256 + (pPair[1] - pPair[0]) * m_wx[std::size_t(x)]) >> 16;
    }

    // The least and the most light over pixels x0 to x1 of the row taken,
    // whose ends' light is given. The light runs monotonically from one
    // block centre to the next (and is flat beyond the outer ones), so it is
    // at its extremes at the ends or at a centre between them.
    void Range(int x0, int nLight0, int x1, int nLight1, int& nLeast, int& nMost) const
    {
        nLeast = std::min(nLight0, nLight1);
        nMost = std::max(nLight0, nLight1);
        // Looks at the centres behind x0 up to the one that leads x1. At a centre the weight is 0,
        // so its light is the stored value without the factor 256.
        for (int i = m_segment[std::size_t(x0)] + 1; i <= m_segment[std::size_t(x1)]; ++i) {
            const int nCentre = m_columns[std::size_t(i)] >> 8;
            nLeast = std::min(nLeast, nCentre);
            nMost = std::max(nMost, nCentre);
        }
    }

private:
    std::vector<int> Centres(int nBlocks, int nLength) const
    {
        std::vector<int> centres(static_cast<std::size_t>(nBlocks));
        for (int i = 0; i < nBlocks; ++i) {
            centres[std::size_t(i)] = (BlockEdge(i, nBlocks, nLength) + BlockEdge(i + 1, nBlocks, nLength)) / 2;
        }
        return centres;
    }

    // The share (1/256) of block i + 1 at position p; none before the first
    // centre and after the last.
    static int Weight(int p, const std::vector<int>& centres, int i, int nBlocks)
    {
        if (i + 1 >= nBlocks || p <= centres[std::size_t(i)])
            return 0;
        const int nSpan = centres[std::size_t(i) + 1] - centres[std::size_t(i)];
        // With centres at 50 and 150, position 75 gives 25 × 256 / 100 = 64, a quarter of the next
        // block. The divisor is held at 1 or more in case two centres coincide.
        return std::clamp((p - centres[std::size_t(i)]) * 256 / std::max(1, nSpan), 0, 256);
    }

    const PaperLight& m_light;
    std::vector<int> m_columns;  // per block of the row taken, and the last again
    std::vector<int> m_segment;  // per pixel, the block whose centre leads it
    std::vector<int> m_wx;       // per pixel, the next block's share
    std::vector<int> m_centres;
    std::vector<int> m_rowCentres;
};

// The automatic level of a page: Otsu's cut + 20 of the page with its
// light evened out (each level over its light, every other row and column
// counted), the plain one of the page when it is evenly lit.
int AutomaticLevel(const DibImage* pGray, const PaperLight& light)
{
    if (light.even)
        return ComputeGrayThreshold(pGray);
    const int w = Width(pGray);
    const int h = Height(pGray);
    LightRows rows(light, w, h);
    std::array<std::int64_t, 256> counts{};
    for (int y = 0; y < h; y += 2) {
        const unsigned char* pRow = Row(pGray, y);
        // SetRow must run before At is used, and its answer also picks the short way: a fully lit
        // row counts its levels as they are.
        if (!rows.SetRow(y)) {
            for (int x = 0; x < w; x += 2)
                ++counts[pRow[x]];
            continue;
        }
        // Raises the level to what it would be in full light: 90 at half light counts as 180.
        // Results above 255 go to the last counter.
        for (int x = 0; x < w; x += 2)
            ++counts[std::size_t(std::min(255, pRow[x] * kFullLight / rows.At(x)))];
    }
    return GrayLevelOfCounts(counts.data());
}

// A pixel is ink when level × 4096 < cut × light: the cut is the least
// level that is not, ceil(cut × light / 4096).
inline int CutOfLight(int nByteCut, int nLight)
{
    // Rounding up keeps the comparison exact with whole levels. A cut of 180 at light 2048 gives
    // 90; at 2049 it is a little over 90 and becomes 91, so level 90 is ink there. For cuts up to
    // 255 the result fits a byte.
    return (nByteCut * nLight + kFullLight - 1) / kFullLight;
}

// Packs one dimmed row (the one rows has taken), cut at nByteCut on fully
// lit paper.
void PackRowByLight(const unsigned char* pIn, const LightRows& rows, int nByteCut, unsigned char* pOut,
                    std::size_t nStride, int w)
{
    int nWhole = 0;
#if defined(__SSE2__)
    // Sixty-four pixels at a time against the least and the most cut over
    // them (taken up to the first of the next, whose light the next need
    // too), sixteen to a comparison: only a pixel between the two cuts needs
    // its own, and light changes too slowly for many to.
    nWhole = w & ~15;
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    int nLight = nWhole > 0 ? rows.At(0) : 0;
    for (int x0 = 0; x0 < nWhole; x0 += 64) {
        const int x1 = std::min(x0 + 64, nWhole);
        // The last group may end at the row's end, where no next pixel exists, so the last pixel
        // is used instead.
        const int xNext = std::min(x1, w - 1);
        const int nNextLight = rows.At(xNext);
        int nLeast = 0, nMost = 0;
        rows.Range(x0, nLight, xNext, nNextLight, nLeast, nMost);
        nLight = nNextLight;
        const __m128i least = _mm_set1_epi8(static_cast<char>(CutOfLight(nByteCut, nLeast) ^ 0x80));
        const __m128i most = _mm_set1_epi8(static_cast<char>(CutOfLight(nByteCut, nMost) ^ 0x80));
        for (int x = x0; x < x1; x += 16) {
            const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pIn + x)), bias);
            // A pixel below the least cut is ink whatever its own light. With cuts of 118 and 121
            // over the group, level 117 is ink, 121 is paper, and only 118 to 120 stay open for
            // the loop below, which takes them from the lowest bit up.
            unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, least)));
            for (unsigned open = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, most))) & ~mask; open;
                 open &= open - 1) {
                const int k = std::countr_zero(open);
                if (pIn[x + k] < CutOfLight(nByteCut, rows.At(x + k)))
                    mask |= 1u << k;
            }
            pOut[x >> 3] = kReversedBits[mask & 0xFF];
            pOut[(x >> 3) + 1] = kReversedBits[mask >> 8];
        }
    }
#endif
    // Clears the remaining pixels and the padding, as the loop below only sets bits. Without SSE2
    // this is the entire row.
    std::memset(pOut + nWhole / 8, 0, nStride - std::size_t(nWhole / 8));
    for (int x = nWhole; x < w; ++x)
        if (pIn[x] < CutOfLight(nByteCut, rows.At(x)))
            pOut[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
}

} // namespace dib_detail

// Returns the light of every pixel, row by row from the top, at index y × width + x and in 1/4096.
// An empty vector means either an evenly lit page or an image that is not 8-bit, so the caller
// must test for it before indexing. A page of 2480 × 3508 takes about 35 MB.
std::vector<int> MeasureGrayPageLight(const DibImage* pGray)
{
    using namespace dib_detail;
    if (!HasPixels(pGray) || pGray->header->biBitCount != 8)
        return {};
    const PaperLight light = MeasurePaperLight(pGray);
    if (light.even)
        return {};
    const int w = Width(pGray);
    const int h = Height(pGray);
    LightRows rows(light, w, h);
    // Filled with full light beforehand, so rows that SetRow reports as fully lit need no writing.
    std::vector<int> lit(std::size_t(w) * std::size_t(h), kFullLight);
    for (int y = 0; y < h; ++y)
        if (rows.SetRow(y))
            for (int x = 0; x < w; ++x)
                lit[std::size_t(y) * w + x] = rows.At(x);
    return lit;
}

int ComputeGrayPageLevel(const DibImage* pGray)
{
    if (!HasPixels(pGray) || pGray->header->biBitCount != 8)
        return 20;
    return dib_detail::AutomaticLevel(pGray, dib_detail::MeasurePaperLight(pGray));
}

int ThresholdGrayPage(DibImage* pTarget, const DibImage* pGray, int nLevel)
{
    using namespace dib_detail;
    if (const int nResult = AllocBilevelOfGray(pTarget, pGray))
        return nResult;
    const PaperLight light = MeasurePaperLight(pGray);
    // A negative level asks for the automatic one, computed from the same light that the rows are
    // cut with, so the level and the lowered cuts fit together.
    const int nCut = nLevel < 0 ? AutomaticLevel(pGray, light) : nLevel;
    const int w = Width(pGray);
    const int h = Height(pGray);
    if (light.even) {
        for (int y = 0; y < h; ++y)
            PackRowBelow(Row(pGray, y), nCut, Row(pTarget, y), std::size_t(pTarget->stride), w);
        return 0;
    }
    LightRows rows(light, w, h);
    // CutOfLight feeds byte comparisons, so the cut for dimmed rows is held to a byte. Fully lit
    // rows use nCut as it is, since PackRowBelow handles values outside that range itself.
    const int nByteCut = std::clamp(nCut, 0, 255);
    for (int y = 0; y < h; ++y) {
        if (rows.SetRow(y))
            PackRowByLight(Row(pGray, y), rows, nByteCut, Row(pTarget, y), std::size_t(pTarget->stride), w);
        else
            PackRowBelow(Row(pGray, y), nCut, Row(pTarget, y), std::size_t(pTarget->stride), w);
    }
    return 0;
}

// Writes nWidth bytes, one per pixel. With bSet 255 a set bit gives 255 and a clear one 0; any
// other value of bSet gives the reverse, so it selects between two outputs and is not written as a
// level.
void ExpandBilevelRow(const unsigned char* pBits, unsigned char* pOut, int nWidth, unsigned char bSet)
{
    // The eight bytes of every bilevel byte, a set bit giving 255.
    static const auto expanded = [] {
        std::array<std::array<unsigned char, 8>, 256> table{};
        for (int v = 0; v < 256; ++v)
            for (int b = 0; b < 8; ++b)
                table[v][b] = (v & (0x80 >> b)) ? 255 : 0;
        return table;
    }();
    const unsigned char flip = bSet == 255 ? 0 : 255;
    const int nWhole = nWidth >> 3;
    int k = 0;
#if defined(__SSE2__)
    // Four bytes at a time: each byte spread over eight lanes, and each
    // lane compared with its own bit (a page's plane is megabytes).
    const __m128i bits = _mm_set_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m128i flips = _mm_set1_epi8(static_cast<char>(flip));
    for (; k + 4 <= nWhole; k += 4) {
        std::int32_t four;
        std::memcpy(&four, pBits + k, 4);
        __m128i spread = _mm_cvtsi32_si128(four);
        // The bytes a b c d become aabbccdd, then aaaabbbbccccdddd; the two last unpacks give
        // eight of a and eight of b, then eight of c and eight of d. Four source bytes thus fill
        // 32 pixels.
        spread = _mm_unpacklo_epi8(spread, spread);
        spread = _mm_unpacklo_epi16(spread, spread);
        const __m128i first = _mm_unpacklo_epi32(spread, spread);
        const __m128i second = _mm_unpackhi_epi32(spread, spread);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut + 8 * k),
                         _mm_xor_si128(_mm_cmpeq_epi8(_mm_and_si128(first, bits), bits), flips));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut + 8 * k + 16),
                         _mm_xor_si128(_mm_cmpeq_epi8(_mm_and_si128(second, bits), bits), flips));
    }
#endif
    for (; k < nWhole; ++k) {
        std::uint64_t eight;
        std::memcpy(&eight, expanded[pBits[k]].data(), 8);
        if (flip)
            eight = ~eight;
        std::memcpy(pOut + 8 * k, &eight, 8);
    }
    for (int x = nWhole * 8; x < nWidth; ++x)
        pOut[x] = expanded[pBits[x >> 3]][x & 7] ^ flip;
}

int BilevelToGray(DibImage* pTarget, const DibImage* pSource)
{
    // A set bit is black.
    return ToGrayRows(pTarget, pSource, 1, [](const unsigned char* pIn, unsigned char* pOut, int w) {
        ExpandBilevelRow(pIn, pOut, w, 0);
    });
}

int Rgb24ToGray(DibImage* pTarget, const DibImage* pSource)
{
    return ToGray(pTarget, pSource, 24, [](const unsigned char* pRow, int x) {
        const unsigned char* p = pRow + 3 * size_t(x);
        // The plain mean of the three colours, without weights for the eye: 10, 20 and 40 give 23.
        return static_cast<unsigned char>((p[0] + p[1] + p[2]) / 3);
    });
}

int Rgb32ToGray(DibImage* pTarget, const DibImage* pSource)
{
    return ToGray(pTarget, pSource, 32, [](const unsigned char* pRow, int x) {
        const unsigned char* p = pRow + 4 * size_t(x);
        // The fourth byte of the pixel is skipped.
        return static_cast<unsigned char>((p[0] + p[1] + p[2]) / 3);
    });
}

int Gray16ToGray(DibImage* pTarget, const DibImage* pSource)
{
    return ToGray(pTarget, pSource, 16, [](const unsigned char* pRow, int x) { return pRow[2 * size_t(x)]; });
}

int ConvertImageToGray(DibImage* pImage)
{
    if (!HasPixels(pImage))
        return -1;
    if (GetDibImageType(pImage) == DIB_GRAY8)
        return 0;
    // The result is built in a record of its own, so a type that cannot be converted leaves pImage
    // as it was.
    DibImage fresh{};
    if (AnyToGray(&fresh, pImage) != 0) {
        FreeDibImageData(&fresh);
        return -1;
    }
    TakeOver(pImage, fresh);
    return 0;
}

// Takes over pImage and frees it in every case, also when the conversion fails and null is
// returned. The caller must not use the old pointer after the call.
DibImage* RgbImageToGray(DibImage* pImage)
{
    DibImage* pGray = NewDibImage();
    if (pGray && Rgb24ToGray(pGray, pImage) != 0) {
        FreeDibImage(pGray);
        pGray = nullptr;
    }
    FreeDibImage(pImage);
    return pGray;
}

int ConvertImageToBilevel(DibImage* pImage, int nThreshold)
{
    if (!HasPixels(pImage))
        return -1;
    const int nType = GetDibImageType(pImage);
    if (nType == DIB_BILEVEL)
        return 0;
    // This step already replaces the image, so if thresholding then fails, the caller is left with
    // a gray image instead of the original.
    if (nType != DIB_GRAY8 && ConvertImageToGray(pImage) != 0)
        return -1;
    DibImage fresh{};
    // A negative threshold passes through and selects the automatic level.
    if (ThresholdGrayPage(&fresh, pImage, nThreshold) != 0) {
        FreeDibImageData(&fresh);
        return -1;
    }
    TakeOver(pImage, fresh);
    return 0;
}

int ConvertImageType(DibImage** ppImage, int nThreshold)
{
    if (!ppImage || !*ppImage)
        return -1;
    const bool bWasBilevel = GetDibImageType(*ppImage) == DIB_BILEVEL;
    if (ConvertImageToBilevel(*ppImage, nThreshold) != 0)
        return -1;
    if (!bWasBilevel && GetDibImageType(*ppImage) == DIB_BILEVEL)
        NormalizeBilevelImage(ppImage, nullptr);
    return 0;
}

int NormalizeBilevelImage(DibImage** ppImage, DibImage** ppModel)
{
    if (!ppImage || !HasPixels(*ppImage))
        return -1;
    DibImage* pImage = *ppImage;
    RGBQUAD* pPalette = GetDibPalette(pImage);
    // With a model only its first two palette entries are taken over; the pixels are not changed.
    // If either image has no such palette, nothing happens and 0 is still returned.
    if (ppModel && *ppModel) {
        const RGBQUAD* pModel = GetDibPalette(*ppModel);
        if (pPalette && pModel && GetDibColorCount(pImage->header) >= 2 && GetDibColorCount((*ppModel)->header) >= 2)
            std::memcpy(pPalette, pModel, 2 * sizeof(RGBQUAD));
        return 0;
    }
    if (GetDibImageType(pImage) != DIB_BILEVEL)
        return 0;
    if (GetBlackRatio(pImage) < 0.5)
        InvertDibImage(pImage);
    pPalette[0].rgbBlue = pPalette[0].rgbGreen = pPalette[0].rgbRed = 255;
    pPalette[1].rgbBlue = pPalette[1].rgbGreen = pPalette[1].rgbRed = 0;
    return 0;
}

int ReduceBilevelToGray(DibImage* pTarget, const DibImage* pBilevel, int nWidth, int nHeight)
{
    if (!pTarget || !HasPixels(pBilevel))
        return -1;
    if (pBilevel->header->biBitCount != 1 || nWidth < 1 || nHeight < 1)
        return -4;
    const int w = Width(pBilevel);
    const int h = Height(pBilevel);
    const int nResult = AllocDibHeader(pTarget, nHeight, nWidth, DIB_GRAY8);
    if (nResult != 0)
        return nResult;
    std::memset(pTarget->bits, 255, size_t(pTarget->stride) * size_t(nHeight));

    // Exact halving has a fast way: one byte of the upper and one of the lower row hold four 2 × 2
    // blocks, looked up together. With an odd width or height the last column or row is not read:
    // 101 columns give 50 pixels and leave out column 100.
    if (nWidth == w / 2 && nHeight == h / 2) {
        const HalfTable& table = HalfReductionTable();
        const int nGroups = nWidth / 4;
        for (int j = 0; j < nHeight; ++j) {
            const unsigned char* pUpper = Row(pBilevel, 2 * j);
            const unsigned char* pLower = Row(pBilevel, 2 * j + 1);
            unsigned char* pOut = Row(pTarget, j);
            for (int g = 0; g < nGroups; ++g) {
                const std::uint32_t levels = table[pUpper[g]][pLower[g]];
                pOut[4 * g] = static_cast<unsigned char>(levels >> 24);
                pOut[4 * g + 1] = static_cast<unsigned char>(levels >> 16);
                pOut[4 * g + 2] = static_cast<unsigned char>(levels >> 8);
                pOut[4 * g + 3] = static_cast<unsigned char>(levels);
            }
            // The one to three pixels that do not fill a group of four are counted bit by bit,
            // with the same formula as the table.
            for (int i = 4 * nGroups; i < nWidth; ++i) {
                const int set = BitAt(pUpper, 2 * i) + BitAt(pUpper, 2 * i + 1) + BitAt(pLower, 2 * i) +
                                BitAt(pLower, 2 * i + 1);
                pOut[i] = static_cast<unsigned char>(255 * (4 - set) / 4);
            }
        }
        CopyDpi(pTarget, pBilevel);
        return 0;
    }

    // Column and row bounds of the blocks; each block at least one pixel.
    std::vector<int> colStart(size_t(nWidth) + 1);
    for (int i = 0; i < nWidth; ++i)
        colStart[size_t(i)] = int(std::int64_t(i) * w / nWidth);
    colStart[size_t(nWidth)] = w;
    std::vector<std::int64_t> setCount(static_cast<size_t>(nWidth), 0);
    int rowStart = 0;
    for (int j = 0; j < nHeight; ++j) {
        // Blocks may be less than one row high when the image is enlarged, so each is widened to
        // at least one row. Keeping the unwidened end for the next start prevents drift: 2 rows
        // brought to 4 use the source rows 0, 0, 1, 1.
        int rowEnd = int(std::min<std::int64_t>(h, (std::int64_t(j) + 1) * h / nHeight));
        const int nominalEnd = rowEnd;
        int first = std::min(rowStart, h - 1);
        if (rowEnd <= first)
            rowEnd = first + 1;
        std::fill(setCount.begin(), setCount.end(), 0);
        for (int r = first; r < rowEnd; ++r) {
            const unsigned char* pRow = Row(pBilevel, r);
            for (int i = 0; i < nWidth; ++i) {
                // The same rule for columns: the start stays inside the row and at least one pixel
                // is taken. The loop further down must compute the same bounds, or the count and
                // the area would not match.
                const int c0 = std::min(colStart[size_t(i)], w - 1);
                const int c1 = std::max(colStart[size_t(i) + 1], c0 + 1);
                std::int64_t n = 0;
                int c = c0;
                while (c < c1) {
                    // Whole bytes are counted through the table when the position is on a byte
                    // boundary and all eight pixels belong to the block; the ends go bit by bit.
                    if ((c & 7) == 0 && c + 8 <= c1) {
                        n += kSetBitsOfByte[pRow[c >> 3]];
                        c += 8;
                    } else {
                        n += BitAt(pRow, c);
                        ++c;
                    }
                }
                setCount[size_t(i)] += n;
            }
        }
        unsigned char* pOut = Row(pTarget, j);
        for (int i = 0; i < nWidth; ++i) {
            const int c0 = std::min(colStart[size_t(i)], w - 1);
            const int c1 = std::max(colStart[size_t(i) + 1], c0 + 1);
            const std::int64_t pixels = std::int64_t(c1 - c0) * (rowEnd - first);
            // The area is at least one pixel, so the division is defined. A 3 × 3 block with 4 set
            // bits gives 255 - 1020 / 9 = 142.
            pOut[i] = static_cast<unsigned char>(255 - 255 * setCount[size_t(i)] / pixels);
        }
        rowStart = nominalEnd;
    }
    CopyDpi(pTarget, pBilevel);
    return 0;
}

// Reduces through a temporary gray image, freed on both ways out, and returns a new image that the
// caller must free, or null. When halving, a threshold of 128 makes a pixel ink once two of its
// four source pixels are set, as their level is 127.
DibImage* ReduceBilevelImage(const DibImage* pBilevel, int nWidth, int nHeight, int nThreshold)
{
    DibImage gray{};
    if (ReduceBilevelToGray(&gray, pBilevel, nWidth, nHeight) != 0) {
        FreeDibImageData(&gray);
        return nullptr;
    }
    DibImage* pResult = NewDibImage();
    if (pResult && ThresholdGrayImage(pResult, &gray, nThreshold) != 0) {
        FreeDibImage(pResult);
        pResult = nullptr;
    }
    FreeDibImageData(&gray);
    return pResult;
}

// --- packed bitmaps ---------------------------------------------------------------

DibImage* CreateImageFromPackedDib(const BITMAPINFOHEADER* pHeader, const void* pBits)
{
    if (!pHeader || !pBits)
        return nullptr;
    const int nType = TypeOfBitCount(pHeader->biBitCount);
    // A height below 1 is refused, which also covers top-down bitmaps, whose height is negative.
    if (nType < 0 || pHeader->biWidth < 1 || pHeader->biHeight < 1)
        return nullptr;
    DibImage* pImage = NewDibImage();
    if (!pImage || AllocDibHeader(pImage, pHeader->biHeight, pHeader->biWidth, nType) != 0) {
        FreeDibImage(pImage);
        return nullptr;
    }
    pImage->header->biXPelsPerMeter = pHeader->biXPelsPerMeter;
    pImage->header->biYPelsPerMeter = pHeader->biYPelsPerMeter;
    // The caller has to supply stride × height bytes in the same bottom-up, 32-bit padded form,
    // since the length cannot be checked here. No palette is read; the one from AllocDibHeader
    // stays.
    std::memcpy(pImage->bits, pBits, size_t(pImage->stride) * size_t(pHeader->biHeight));
    return pImage;
}

DibImage* CreateImageFromGlobalDib(HGLOBAL hDib)
{
    const auto* pBlock = static_cast<const unsigned char*>(GlobalBlock(hDib));
    const std::uint64_t size = GlobalBlockSize(hDib);
    if (!pBlock || size < sizeof(BITMAPINFOHEADER))
        return nullptr;
    BITMAPINFOHEADER header;
    // Copied out first, so the checks and the later use work on one aligned header.
    std::memcpy(&header, pBlock, sizeof(header));
    const int nType = TypeOfBitCount(header.biBitCount);
    if (nType < 0 || header.biSize < sizeof(BITMAPINFOHEADER) || header.biWidth < 1 || header.biHeight < 1)
        return nullptr;
    std::uint64_t colours = header.biClrUsed;
    if (colours == 0 && header.biBitCount <= 8)
        colours = std::uint64_t(1) << header.biBitCount;
    // Header, then four bytes per palette entry, then the pixels: with a header of 40 bytes and
    // two colours they start at 48. The sum is formed in 64 bits because the colour count comes
    // from the block itself.
    const std::uint64_t offset = std::uint64_t(header.biSize) + 4 * colours;
    const std::int64_t pixelBytes = PixelBytes(header.biBitCount, header.biWidth, header.biHeight);
    // offset is tested first, so size - offset cannot wrap around below zero. Past this point the
    // block is known to hold the whole palette and all the pixels.
    if (pixelBytes < 0 || offset > size || std::uint64_t(pixelBytes) > size - offset)
        return nullptr;
    DibImage* pImage = NewDibImage();
    if (!pImage || AllocDibHeader(pImage, header.biHeight, header.biWidth, nType) != 0) {
        FreeDibImage(pImage);
        return nullptr;
    }
    SetImageXDpi(pImage, PelsPerMeterToDpi(header.biXPelsPerMeter));
    SetImageYDpi(pImage, PelsPerMeterToDpi(header.biYPelsPerMeter));
    std::memcpy(pImage->bits, pBlock + offset, size_t(pixelBytes));
    if (header.biBitCount == 1 && colours >= 2) {
        RGBQUAD entries[2];
        std::memcpy(entries, pBlock + header.biSize, sizeof(entries));
        // In this module's images a set bit is black. If the block's palette has entry 0 darker
        // than entry 1, its set bits mean the lighter colour, and flipping the pixels brings them
        // in line with the palette AllocDibHeader wrote.
        if (ColourSum(entries[0]) < ColourSum(entries[1]))
            InvertDibImage(pImage);
    }
    return pImage;
}

int CreateImageFromDibOrBlank(int nHeight, int nWidth, const BITMAPINFOHEADER* pPacked, DibImage** ppImage)
{
    if (!ppImage)
        return -1;
    DibImage* pImage = nullptr;
    if (pPacked) {
        std::uint64_t colours = pPacked->biClrUsed;
        if (colours == 0)
            colours = pPacked->biBitCount == 1 ? 2 : pPacked->biBitCount == 4 ? 16 : pPacked->biBitCount == 8 ? 256 : 0;
        const std::int64_t pixelBytes = PixelBytes(pPacked->biBitCount, pPacked->biWidth, pPacked->biHeight);
        if (pixelBytes >= 0) {
            // The size follows from the header alone, so the caller must pass a bitmap that really
            // is this long. For 100 × 50 pixels of 1 bit and a 40-byte header that is 40 + 8 + 16
            // × 50 = 848 bytes.
            const std::uint64_t packedSize = std::uint64_t(pPacked->biSize & 0xFFFF) + 4 * colours + std::uint64_t(pixelBytes);
            if (HGLOBAL hMem = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(packedSize))) {
                std::memcpy(GlobalBlock(hMem), pPacked, size_t(packedSize));
                // Goes through a global block to use the checks and the palette handling of
                // CreateImageFromGlobalDib. The image gets its own copy of the pixels, so the
                // block can be freed right after.
                pImage = CreateImageFromGlobalDib(hMem);
                GlobalFree(hMem);
            }
        }
    } else {
        pImage = NewBilevelImage(nHeight, nWidth);
    }
    // On failure *ppImage keeps its former value; on success it is overwritten without freeing
    // what it pointed to, so the caller must have released that before.
    if (!pImage)
        return -1;
    *ppImage = pImage;
    if (GetDibImageType(pImage) == DIB_BILEVEL)
        NormalizeBilevelImage(ppImage, nullptr);
    return 0;
}

} // namespace bv
