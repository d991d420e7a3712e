/*
 * Converts a Qt image into a bitmap record in three stages: the image is flipped to bottom-up
 * order, brought into a pixel layout the record can hold, and copied row by row. InRecordLayout
 * chooses the layout and the record type together, so the type passed to AllocDibHeader fits the
 * copied bytes. Bilevel pictures get a last step that settles which bit value means black.
 */
#include "ImageConversion.h"

#include <QColor>

#include <algorithm>
#include <cstring>

namespace bv::res {

namespace image_conversion_detail {

// Entries may stand in any order, since the conversion to Grayscale8 replaces each index by its
// level. An empty table also counts as gray.
bool IsGrayTable(const QList<QRgb>& table)
{
    return std::all_of(table.begin(), table.end(),
                       [](QRgb c) { return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c); });
}

// The image in a layout whose bytes the record holds as they are: 1-bit
// most significant bit first, 8-bit gray levels, 24-bit blue-green-red,
// 32-bit blue-green-red-reserved. A null image for what cannot be converted.
QImage InRecordLayout(const QImage& image, int* pType)
{
    switch (image.format()) {
    case QImage::Format_Mono:
        *pType = DIB_BILEVEL;
        return image;
    case QImage::Format_MonoLSB:
        *pType = DIB_BILEVEL;
        return image.convertToFormat(QImage::Format_Mono);
    case QImage::Format_Grayscale8:
        *pType = DIB_PALETTE8;
        return image;
    case QImage::Format_Indexed8:
        if (IsGrayTable(image.colorTable())) {
            *pType = DIB_PALETTE8;
            return image.convertToFormat(QImage::Format_Grayscale8);
        }
        *pType = DIB_RGB24;
        return image.convertToFormat(QImage::Format_BGR888);
    case QImage::Format_Grayscale16:
        *pType = DIB_PALETTE8;
        return image.convertToFormat(QImage::Format_Grayscale8);
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        *pType = DIB_RGB32;
        return image;
    default:
        break;
    }
    // Formats not named above are sorted by depth alone. Depths without a case, such as 64, end in
    // the null image.
    switch (image.depth()) {
    case 8:
        // Alpha8: the levels as they are.
        *pType = DIB_PALETTE8;
        return image;
    case 16:
    case 24:
        *pType = DIB_RGB24;
        return image.convertToFormat(QImage::Format_BGR888);
    case 32:
        *pType = DIB_RGB32;
        // Keeps an alpha channel where there is one; premultiplied colours become plain ones in
        // ARGB32.
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    default:
        return QImage();
    }
}

} // namespace image_conversion_detail

int CopyQImageToDibImage(QImage& image, DibImage* pImage)
{
    if (!pImage)
        return -1;
    // Flips top to bottom only, so that row 0 becomes the bottom row. This changes the caller's
    // image even when the conversion fails further down.
    image = image.mirrored(false, true);
    const int nDepth = image.depth();
    if (image.isNull() || (nDepth != 1 && nDepth != 8 && nDepth != 16 && nDepth != 24 && nDepth != 32))
        return -1;

    int nType = -1;
    const QImage source = image_conversion_detail::InRecordLayout(image, &nType);
    if (source.isNull() || nType < 0)
        return -1;
    if (AllocDibHeader(pImage, source.height(), source.width(), nType) != 0)
        return -1;
    pImage->header->biXPelsPerMeter = image.dotsPerMeterX();
    pImage->header->biYPelsPerMeter = image.dotsPerMeterY();

    // Takes the shorter of the two row lengths, so that neither the source row nor the record's
    // row is overrun.
    const size_t rowBytes = std::min<size_t>(size_t(pImage->stride), size_t(source.bytesPerLine()));
    for (int y = 0; y < source.height(); ++y)
        std::memcpy(pImage->bits + size_t(y) * size_t(pImage->stride), source.constScanLine(y), rowBytes);

    // The record's bilevel convention is bit 0 white, bit 1 black.
    const QList<QRgb> table = image.colorTable();
    if (nType == DIB_BILEVEL && table.size() >= 2) {
        const auto sum = [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); };
        // A table with black first and white second gives 0 < 765, so the bits are flipped and
        // black becomes 1. White first needs no change, and neither do equal sums.
        if (sum(table[0]) < sum(table[1]))
            InvertDibImage(pImage);
    }
    return 0;
}

DibImage* DibImageFromQImage(QImage& image)
{
    DibImage* pImage = NewDibImage();
    if (!pImage)
        return nullptr;
    if (CopyQImageToDibImage(image, pImage) < 0) {
        // The copy has failed, so the still unshared record is released here and the caller has
        // nothing to free.
        FreeDibImage(pImage);
        return nullptr;
    }
    return pImage;
}

} // namespace bv::res
