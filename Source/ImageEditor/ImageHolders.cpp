/*
 * Keeps page images in memory and lets callers read, change, show and save them. In CGear a load
 * runs as a chain: decode the page, copy it, normalise it, size the display rectangle, then build
 * the preview. The preview takes its size from that rectangle, so code that changes the image must
 * refresh the rectangle first. By default target points at the image field, so work done through
 * it follows a replaced image.
 */
#include "ImageHolders.h"

#include "ImageFiles.h"
#include "ImageRotation.h"

#include "IO/File.h"
#include "Wnd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace bv {

namespace holders_detail {

constexpr int kErrorNoPages = -2010;
constexpr int kErrorNoSuchPage = -2006;
// A preview block is set only when at least 236 of 255 of its pixels are.
constexpr int kPreviewThreshold = 20;

bool IsBilevel(const DibImage* pImage)
{
    return pImage && pImage->header && pImage->header->biBitCount == 1;
}

} // namespace holders_detail

using namespace holders_detail;

// --- CImage -----------------------------------------------------------------------

CImage::CImage(int nWidth, int nHeight) : image(NewBilevelImage(nHeight, nWidth))
{
}

CImage::CImage(CImage&& other) noexcept : image(std::exchange(other.image, nullptr))
{
}

CImage::CImage(const BITMAPINFOHEADER* pPacked)
{
    // The pixels start right behind the header and two 4-byte palette entries, at byte 48 for a
    // 40-byte header. A null pointer leaves the holder empty.
    if (pPacked)
        image = CreateImageFromPackedDib(pPacked, reinterpret_cast<const unsigned char*>(pPacked) +
                                                      (pPacked->biSize & 0xFFFF) + 2 * sizeof(RGBQUAD));
}

CImage::~CImage()
{
    FreeDibImage(image);
}

int CImage::GetWidth() const
{
    return GetImageWidth(image);
}

int CImage::GetHeight() const
{
    return GetImageHeight(image);
}

int CImage::RowBytes() const
{
    // Rows are padded to a multiple of 4 bytes: 33 pixels need 5 bytes and take 8. The sum holds
    // for one bit per pixel only.
    return ((GetWidth() + 7) / 8 + 3) & ~3;
}

int CImage::GetPixel(int x, int y) const
{
    if (!IsBilevel(image) || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight())
        return 0;
    const unsigned char* pRow = GetRow(y);
    // The leftmost pixel is the highest bit of its byte: x = 10 is in byte 1, shifted down by 5.
    return (pRow[x >> 3] >> (7 - (x & 7))) & 1;
}

void CImage::SetPixel(int x, int y, int nValue)
{
    if (!IsBilevel(image) || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight())
        return;
    unsigned char* pRow = GetRow(y);
    const unsigned char mask = static_cast<unsigned char>(0x80 >> (x & 7));
    if (nValue)
        pRow[x >> 3] |= mask;
    else
        pRow[x >> 3] &= static_cast<unsigned char>(~mask);
}

unsigned char* CImage::GetRow(int y) const
{
    if (!image || !image->topRow)
        return nullptr;
    // The bitmap is stored bottom-up, so lower lines of the picture sit at lower addresses. y is
    // not checked here; GetPixel and SetPixel check it before they call.
    return image->topRow - std::ptrdiff_t(y) * RowBytes();
}

int CImage::GetRowStep() const
{
    return -RowBytes();
}

CImage CImage::CopyRect(const CRect& rect) const
{
    if (rect.IsRectEmpty())
        return CImage(CopyImageRect(image, 0, 0, GetWidth(), GetHeight()));
    return CImage(CopyImageRect(image, rect.left, rect.top, rect.Width(), rect.Height()));
}

void CImage::Paste(int x, int y, const CImage& source)
{
    if (!IsBilevel(image) || !IsBilevel(source.image))
        return;
    // The bounds are source coordinates, cut to the part that lands inside this image. With x = -3
    // the copy starts at source column 3, which goes to column 0; a source wholly outside gives an
    // empty range.
    const int x0 = std::max(0, -x);
    const int y0 = std::max(0, -y);
    const int x1 = std::min(source.GetWidth(), GetWidth() - x);
    const int y1 = std::min(source.GetHeight(), GetHeight() - y);
    for (int r = y0; r < y1; ++r)
        for (int c = x0; c < x1; ++c)
            SetPixel(x + c, y + r, source.GetPixel(c, r));
}

int CImage::Fill(int nValue)
{
    return FillImageRect(image, 0, 0, GetWidth(), GetHeight(), nValue);
}

DibImage* CImage::Detach()
{
    return std::exchange(image, nullptr);
}

void CImage::Attach(DibImage* pImage)
{
    // Attaching the image already held must do nothing, or the free below would release the very
    // image being kept.
    if (pImage == image)
        return;
    FreeDibImage(image);
    image = pImage;
}

// --- CGear ------------------------------------------------------------------------

CGear::~CGear()
{
    FreeImages();
}

int CGear::FreeImages()
{
    error = 0;
    FreeDibImage(image);
    FreeDibImage(preview);
    image = nullptr;
    preview = nullptr;
    return 0;
}

int CGear::LoadImageFile(const char* lpszPath, int nPage, int bAskThreshold, DibImage* pGray)
{
    error = -1;
    if (!lpszPath || !*lpszPath) {
        MakePreview();
        return -1;
    }
    // The file is opened before FreeImages, so one that cannot be opened leaves the page held so
    // far in place.
    CFile file(lpszPath, CFile::modeRead | CFile::shareDenyNone);
    error = 0;
    FreeImages();
    // Only the asked page is decoded.
    DibImage page{};
    const int nRead = ReadImagePageAsBilevel(lpszPath, nPage, bAskThreshold, &page, pGray);
    if (nRead != 0) {
        FreeDibImageData(&page);
        // By now the old page is gone, so a failed read leaves the holder empty.
        error = nRead == -2 ? kErrorNoSuchPage : kErrorNoPages;
        return error;
    }
    image = CopyImageRect(&page, 0, 0, GetImageWidth(&page), GetImageHeight(&page));
    FreeDibImageData(&page);
    if (target && IsBilevel(*target))
        NormalizeBilevelImage(target, nullptr);
    UpdateDisplayRect();
    // A copy that failed for want of memory is a failure, not a success.
    error = image ? 0 : -1;
    MakePreview();
    return error;
}

int CGear::SaveImageFile(const char* lpszPath, int nFormat, int nAppend)
{
    error = -1;
    if (!image || !lpszPath || !*lpszPath)
        return error;
    // In memory the set bits are normally the paper, so the image is inverted for the write and
    // inverted back at the end. An early return in between would leave the held page in negative.
    InvertImage(image);
    ImageShell* pShell = nAppend > 0 ? ReadTiffFileAsBilevel(lpszPath, 0) : nullptr;
    if (pShell) {
        // The shell borrows the holder's pixels and must not release them.
        if (AddImage(pShell, image) == 0) {
            if (SaveImageShell(lpszPath, pShell, nFormat) == 0)
                error = 0;
            // The page just added is the last one. Its pointers are cleared whether or not the
            // save worked, because the shell is freed in both cases.
            DibImage* pBorrowed = pShell->pages[pShell->count - 1];
            pBorrowed->header = nullptr;
            pBorrowed->bits = nullptr;
            pBorrowed->topRow = nullptr;
        }
        FreeImageShell(pShell);
    } else if (SaveSinglePageTiff(lpszPath, image, nFormat) == 0) {
        error = 0;
    }
    InvertImage(image);
    return error;
}

// Keeps a copy, so the caller still owns pImage. No preview is built here; MakePreview or
// FitToSize has to do that afterwards.
int CGear::SetImage(DibImage* pImage)
{
    if (!pImage || !pImage->header || !target)
        return -1;
    if (image && image->bits) {
        FreeDibImage(image);
        FreeDibImage(preview);
        image = nullptr;
        preview = nullptr;
    }
    image = CopyImageRect(pImage, 0, 0, GetImageWidth(pImage), GetImageHeight(pImage));
    if (!image)
        return -1;
    const RGBQUAD* pSource = GetDibPalette(pImage);
    if (pSource && GetDibColorCount(pImage->header) >= 2) {
        for (DibImage* pInto : {image, *target}) {
            RGBQUAD* pPalette = GetDibPalette(pInto);
            if (pPalette && GetDibColorCount(pInto->header) >= 2)
                std::memcpy(pPalette, pSource, 2 * sizeof(RGBQUAD));
        }
    }
    return 0;
}

// What is copied is the image behind the other holder's target. With none there the result is -1
// and this holder keeps its own image, but zoom and rectangles are still taken over.
int CGear::CopyFrom(const CGear& other)
{
    DibImage* pOther = other.target ? *other.target : nullptr;
    if (pOther)
        error = SetImage(pOther);
    zoom = other.zoom;
    displayRect = other.displayRect;
    imageRect = other.imageRect;
    return pOther ? error : -1;
}

void CGear::UpdateDisplayRect()
{
    const int w = GetImageWidth(image);
    const int h = GetImageHeight(image);
    imageRect.right = imageRect.left + w;
    imageRect.bottom = imageRect.top + h;
    // zoom is a percentage and the division rounds down: 1701 pixels at 33 give 561. The top-left
    // corner stays where it is.
    displayRect.right = displayRect.left + zoom * w / 100;
    displayRect.bottom = displayRect.top + zoom * h / 100;
}

int CGear::FitToWindow(CWnd* pWnd, CRect* pRect, int* pZoom)
{
    error = -1;
    if (!image || !pWnd)
        return error;
    CRect client;
    pWnd->GetClientRect(&client);
    return FitToSize(client.Width(), client.Height(), pRect, pZoom);
}

int CGear::FitToSize(int nClientWidth, int nClientHeight, CRect* pRect, int* pZoom)
{
    error = -1;
    const int w = GetImageWidth(image);
    const int h = GetImageHeight(image);
    if (!image || nClientWidth <= 0 || nClientHeight <= 0 || w <= 0 || h <= 0)
        return error;
    error = 0;
    // The side that fills up first sets the scale. For a 1000 x 1600 image in a 500 x 400 window,
    // 1.25 > 0.625, so the height decides: scale 0.25, a 250 x 400 rectangle, centred with x0 =
    // 125.
    const bool bWider = double(nClientWidth) / nClientHeight > double(w) / h;
    const double scale = bWider ? double(nClientHeight) / h : double(nClientWidth) / w;
    int x0 = 0;
    int y0 = 0;
    if (bWider)
        x0 = int(nClientWidth - w * scale) / 2;
    else
        y0 = int(nClientHeight - h * scale) / 2;
    displayRect = CRect(0, 0, int(w * scale), int(h * scale));
    displayRect.OffsetRect(x0, y0);
    if (pRect)
        *pRect = displayRect;
    // The percentage is rounded down, then raised by one when the third decimal of the scale is 6
    // to 9. A height of 1600 shown at 1100 has scale 0.6875, so 68 becomes 69, while 0.625 stays
    // at 62.
    zoom = bWider ? displayRect.Height() * 100 / h : displayRect.Width() * 100 / w;
    if (static_cast<long long>(scale * 1000) % 10 > 5)
        ++zoom;
    if (pZoom)
        *pZoom = zoom;
    MakePreview();
    return error;
}

void CGear::MakePreview()
{
    if (!image)
        return;
    // The old preview goes even when makesPreview is off, so none from an earlier page or size
    // remains.
    FreeDibImage(preview);
    preview = nullptr;
    if (!makesPreview)
        return;
    preview = ReduceBilevelImage(image, displayRect.Width(), displayRect.Height(), kPreviewThreshold);
    if (!preview)
        return;
    const int h = GetImageHeight(preview);
    const size_t nStride = size_t(preview->stride);
    std::vector<unsigned char> scratch(nStride);
    // Reverses the order of the rows in place: of 5 rows, 0 and 4 change places, then 1 and 3, and
    // row 2 stays.
    for (int i = 0; i < h / 2; ++i) {
        unsigned char* pA = preview->bits + size_t(i) * nStride;
        unsigned char* pB = preview->bits + size_t(h - 1 - i) * nStride;
        std::memcpy(scratch.data(), pA, nStride);
        std::memcpy(pA, pB, nStride);
        std::memcpy(pB, scratch.data(), nStride);
    }
    const size_t nBytes = nStride * size_t(h);
    for (size_t i = 0; i < nBytes; ++i)
        preview->bits[i] = static_cast<unsigned char>(~preview->bits[i]);
}

int CGear::Rotate(double dAngle)
{
    if (!image)
        return -1;
    // The first two colours are put back after the turn, whatever it does to the palette. The
    // palette is looked up again then, not reached through the earlier pointer.
    RGBQUAD saved[2] = {};
    RGBQUAD* pPalette = GetDibPalette(image);
    const bool bPalette = pPalette && GetDibColorCount(image->header) >= 2;
    if (bPalette)
        std::memcpy(saved, pPalette, sizeof(saved));
    RotateTargetImage(target ? *target : nullptr, dAngle);
    if (bPalette)
        std::memcpy(GetDibPalette(image), saved, sizeof(saved));
    UpdateDisplayRect();
    MakePreview();
    return 0;
}

int CGear::SetDisplayOptions(int nMode, int nPaperColor, int nInkColor)
{
    if (!image)
        return -1;
    // -1 asks for the default colour. It needs its own test because masking alone would turn -1
    // into 0xFFFFFF, which is wrong for black ink.
    paperColor = (nPaperColor == -1 ? 0xFFFFFFu : std::uint32_t(nPaperColor)) & 0xFFFFFFu;
    inkColor = (nInkColor == -1 ? 0u : std::uint32_t(nInkColor)) & 0xFFFFFFu;
    displayMode = nMode;
    error = 0;
    return 0;
}

unsigned char* CGear::GetImageBits() const
{
    return bv::GetImageBits(image);
}

BITMAPINFOHEADER* CGear::GetImageHeader() const
{
    return bv::GetImageHeader(image);
}

CSize CGear::GetImageSize() const
{
    return image ? CSize(GetImageWidth(image), GetImageHeight(image)) : CSize(0, 0);
}

int CGear::GetImageFormat(CSize* pSize)
{
    // Without an image the result is 0 and pSize is left untouched.
    if (!image || !image->header) {
        error = -1;
        return 0;
    }
    if (pSize)
        *pSize = GetImageSize();
    return image->header->biBitCount;
}

double CGear::GetXDpi() const
{
    if (!image || !image->header)
        return 0.0;
    return PelsPerMeterToDpi(image->header->biXPelsPerMeter);
}

int CGear::IsUncompressedBilevel() const
{
    return image && image->header && image->header->biBitCount <= 1 && image->header->biCompression == 0 ? 1 : 0;
}

// Hands out the image's own buffer, not a copy, so the pointer must not be used after the image is
// freed.
int GetTargetBits(DibImage* pImage, unsigned char** ppBits)
{
    if (!pImage || !ppBits)
        return -1;
    *ppBits = pImage->bits;
    return 0;
}

int GetTargetHeader(DibImage* pImage, BITMAPINFOHEADER** ppHeader)
{
    if (!pImage || !ppHeader)
        return -1;
    *ppHeader = pImage->header;
    return 0;
}

int RotateTargetImage(DibImage* pImage, double dAngle)
{
    if (!pImage || !pImage->header)
        return -1;
    ShearRotateDib(pImage->header, pImage->bits, dAngle);
    return 0;
}

} // namespace bv
