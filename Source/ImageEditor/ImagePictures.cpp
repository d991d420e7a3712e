/*
 * Moves pixels between page images, CBitmap and QImage. On the way out, BitmapFromImageRect clips
 * and cuts the source, then hands 1-bit pixels straight to the bitmap and brings other depths to
 * 8-bit gray first. On the way in, a new page is allocated, filled, given its resolutions and
 * released to the caller, who must free it. Temporary images sit in ImagePtr, so an early return
 * on failure frees them.
 */
#include "ImageEditor/ImagePictures.h"

#include "GDI/Bitmap.h"

#include <QImage>

#include <algorithm>
#include <memory>
#include <vector>

namespace bv {

namespace {

struct ImageDeleter
{
    void operator()(DibImage* p) const { FreeDibImage(p); }
};
using ImagePtr = std::unique_ptr<DibImage, ImageDeleter>;

int Level(const RGBQUAD& q)
{
    return (int(q.rgbRed) + q.rgbGreen + q.rgbBlue) / 3;
}

// Whether a set bit of a 1-bit image is the light colour.
bool SetBitIsLight(const DibImage* pImage)
{
    // Without a palette of two colours the answer is false, so a set bit counts as dark. Equal
    // levels give false too.
    const RGBQUAD* pPalette = GetDibPalette(pImage);
    if (!pPalette || GetDibColorCount(pImage->header) < 2)
        return false;
    return Level(pPalette[1]) > Level(pPalette[0]);
}

} // namespace

BOOL BitmapFromImageRect(CBitmap* pBitmap, const DibImage* pImage, const CRect& source, const CRect& target)
{
    if (!pBitmap || !pImage || !pImage->header || !pImage->bits)
        return FALSE;
    const int nWidth = GetImageWidth(pImage);
    const int nHeight = GetImageHeight(pImage);
    CRect src = source;
    // The source is clipped to the image but the target keeps its size: columns 0 to 200 of an
    // image 100 wide become 0 to 100, stretched over the full target width.
    src.IntersectRect(&src, CRect(0, 0, nWidth, nHeight));
    if (src.IsRectEmpty() || target.Width() <= 0 || target.Height() <= 0)
        return FALSE;
    ImagePtr part;
    const DibImage* pSource = pImage;
    if (src != CRect(0, 0, nWidth, nHeight)) {
        part.reset(CopyImageRect(pImage, src.left, src.top, src.Width(), src.Height()));
        if (!part)
            return FALSE;
        pSource = part.get();
    }
    const int w = GetImageWidth(pSource);
    const int h = GetImageHeight(pSource);
    if (GetImageBitCount(pSource) == 1)
        return pBitmap->CreateFromBitsScaled(target.Width(), target.Height(), w, h, pSource->bits, false,
                                             SetBitIsLight(pSource));
    ImagePtr gray;
    // The conversion works on a clone because pImage belongs to the caller. An 8-bit image that is
    // not DIB_GRAY8 goes through it too.
    if (GetImageBitCount(pSource) != 8 || GetDibImageType(pSource) != DIB_GRAY8) {
        gray.reset(NewDibImage());
        if (!gray || CloneDibImage(gray.get(), pSource) != 0 || ConvertImageToGray(gray.get()) != 0)
            return FALSE;
        pSource = gray.get();
    }
    const RGBQUAD* pPalette = GetDibPalette(pSource);
    std::vector<unsigned char> bytes(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const unsigned char* pRow = GetImageRow(pSource, y);
        for (int x = 0; x < w; ++x)
            bytes[size_t(y) * w + x] = pPalette ? static_cast<unsigned char>(Level(pPalette[pRow[x]])) : pRow[x];
    }
    if (target.Width() == w && target.Height() == h)
        return pBitmap->CreateFromGreyBits(w, h, bytes.data());
    // The scaled form reads padded bottom-up rows.
    const int nStride = (w + 3) & ~3;
    // Rows are padded to a multiple of four bytes, so w = 5 gives a stride of 8. Row y lands at h
    // - 1 - y: with h = 3, the top row is stored last.
    std::vector<unsigned char> rows(static_cast<size_t>(nStride) * h, 0);
    for (int y = 0; y < h; ++y)
        std::copy_n(&bytes[size_t(y) * w], w, &rows[size_t(h - 1 - y) * nStride]);
    return pBitmap->CreateFromGreyBitsScaled(target.Width(), target.Height(), w, h, rows.data(), false);
}

BOOL BitmapFromImage(CBitmap* pBitmap, const DibImage* pImage)
{
    if (!pImage || !pImage->header)
        return FALSE;
    const CRect whole(0, 0, GetImageWidth(pImage), GetImageHeight(pImage));
    return BitmapFromImageRect(pBitmap, pImage, whole, whole);
}

DibImage* ImageFromBitmap(const CBitmap& bitmap, bool bBilevel, int nXPelsPerMeter, int nYPelsPerMeter)
{
    const int w = bitmap.GetRawWidth();
    const int h = bitmap.GetRawHeight();
    if (!bitmap.GetRawBits() || w <= 0 || h <= 0)
        return nullptr;
    ImagePtr page(NewDibImage());
    if (!page)
        return nullptr;
    if (bBilevel) {
        // AllocDibHeader takes the height before the width and returns 0 on success.
        if (AllocDibHeader(page.get(), h, w, DIB_BILEVEL) != 0)
            return nullptr;
        if (!bitmap.GetBits(page->header, page->bits))
            return nullptr;
        // Light pixels come out set; the library's set bit is black.
        InvertDibImage(page.get());
    } else {
        // The 24-bit pixels go into a temporary image, from which Rgb24ToGray fills the still
        // empty page.
        ImagePtr rgb(NewDibImage());
        if (!rgb || AllocDibHeader(rgb.get(), h, w, DIB_RGB24) != 0 || !bitmap.GetBits(rgb->header, rgb->bits))
            return nullptr;
        if (Rgb24ToGray(page.get(), rgb.get()) != 0)
            return nullptr;
    }
    SetImageXPelsPerMeter(page.get(), nXPelsPerMeter);
    SetImageYPelsPerMeter(page.get(), nYPelsPerMeter);
    return page.release();
}

DibImage* ImageFromQImage(const QImage& image, bool bBilevel)
{
    if (image.isNull())
        return nullptr;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const int w = gray.width();
    const int h = gray.height();
    ImagePtr page(NewDibImage());
    if (!page || AllocDibHeader(page.get(), h, w, bBilevel ? DIB_BILEVEL : DIB_GRAY8) != 0)
        return nullptr;
    for (int y = 0; y < h; ++y) {
        const uchar* pIn = gray.constScanLine(y);
        unsigned char* pOut = GetImageRow(page.get(), y);
        if (bBilevel) {
            // Bits are only ORed in below, so the row must start cleared. Level 127 sets a bit and
            // 128 does not; x = 10 sets 0x20 in byte 1.
            std::fill_n(pOut, GetImageStride(page.get()), 0);
            for (int x = 0; x < w; ++x)
                if (pIn[x] < 128)
                    pOut[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
        } else {
            std::copy_n(pIn, w, pOut);
        }
    }
    const int nXPels = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : 0;
    const int nYPels = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() : 0;
    SetImageXPelsPerMeter(page.get(), nXPels);
    SetImageYPelsPerMeter(page.get(), nYPels);
    return page.release();
}

DibImage* ThresholdedCopy(const DibImage* pImage)
{
    if (!pImage || GetImageBitCount(pImage) != 8)
        return nullptr;
    ImagePtr copy(NewDibImage());
    if (!copy || ThresholdGrayPage(copy.get(), pImage, kAutomaticGrayLevel) != 0)
        return nullptr;
    return copy.release();
}

} // namespace bv
