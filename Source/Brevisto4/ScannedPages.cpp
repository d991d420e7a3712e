/*
 * Turns a scanned page into black and white and writes it to a TIFF file. ComputeGrayThreshold
 * picks a level from the page's luminance histogram, ConvertToBilevel applies a level to the page
 * in place, and CTiffPageWriter accepts only the 1-bit pages that result. Page rows are stored
 * bottom-up, so the row at y from the top is found at height - 1 - y throughout. A writer is
 * opened, given its pages one by one and closed, and the result of Close tells whether the data
 * was flushed.
 */
#include "ScannedPages.h"

#include "DibImageSeam.h"

#include <tiffio.h>

#include <QFile>

#include <array>
#include <cstring>
#include <vector>

namespace bv::scanpages {

namespace scanpages_detail {

// Integer weights in thousandths that add up to 1000, with 500 added to round to nearest. The
// result stays within 0 to 255: white gives 255, pure red 76, pure green 150.
int luminance(int r, int g, int b)
{
    return (r * 299 + g * 587 + b * 114 + 500) / 1000;
}

// Luminance of every pixel of a row (counted from the top); false for a
// page type without one.
bool rowLuminance(const res::DibImage* pPage, int nRowFromTop, std::vector<unsigned char>& out)
{
    // The caller has checked the page with hasPixels; nothing is tested again here.
    const BITMAPINFOHEADER& header = *pPage->header;
    const int width = header.biWidth;
    // The factors are widened before the multiplication, so the offset does not overflow an int on
    // a very large page.
    const unsigned char* pRow = pPage->bits + size_t(header.biHeight - 1 - nRowFromTop) * size_t(pPage->stride);
    const RGBQUAD* pPalette = res::GetDibPalette(const_cast<res::DibImage*>(pPage));
    out.resize(size_t(width));
    switch (header.biBitCount) {
    case 4:
        for (int x = 0; x < width; ++x) {
            // Two pixels share a byte, the left one in the high half. Pixel 5 is the low half of
            // byte 2.
            const int index = (x & 1) ? (pRow[x / 2] & 0x0F) : (pRow[x / 2] >> 4);
            const RGBQUAD& c = pPalette[index];
            out[size_t(x)] = static_cast<unsigned char>(luminance(c.rgbRed, c.rgbGreen, c.rgbBlue));
        }
        return true;
    case 8:
        for (int x = 0; x < width; ++x) {
            const RGBQUAD& c = pPalette[pRow[x]];
            out[size_t(x)] = static_cast<unsigned char>(luminance(c.rgbRed, c.rgbGreen, c.rgbBlue));
        }
        return true;
    case 24:
    case 32: {
        const int step = header.biBitCount / 8;
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = pRow + size_t(x) * size_t(step);
            // The bytes of a pixel are stored blue, green, red. A fourth byte, at 32 bits, is
            // ignored.
            out[size_t(x)] = static_cast<unsigned char>(luminance(p[2], p[1], p[0]));
        }
        return true;
    }
    default:
        return false;
    }
}

bool hasPixels(const res::DibImage* pPage)
{
    // Requiring a positive height also rejects top-down bitmaps, whose height is negative and for
    // which the bottom-up row arithmetic would be wrong.
    return pPage && pPage->header && pPage->bits && pPage->header->biWidth > 0 && pPage->header->biHeight > 0;
}

} // namespace scanpages_detail

int PageBitCount(const res::DibImage* pPage)
{
    return pPage && pPage->header ? pPage->header->biBitCount : 0;
}

int ComputeGrayThreshold(const res::DibImage* pPage)
{
    if (!scanpages_detail::hasPixels(pPage) || pPage->header->biBitCount == 1)
        return 128;
    std::array<std::uint64_t, 256> histogram{};
    std::vector<unsigned char> row;
    for (int y = 0; y < pPage->header->biHeight; ++y) {
        if (!scanpages_detail::rowLuminance(pPage, y, row))
            return 128;
        for (unsigned char level : row)
            ++histogram[level];
    }
    // Otsu: the split that maximises the between-class variance.
    double total = 0;
    double sum = 0;
    for (int i = 0; i < 256; ++i) {
        total += double(histogram[size_t(i)]);
        sum += double(i) * double(histogram[size_t(i)]);
    }
    double weightBelow = 0;
    double sumBelow = 0;
    double best = -1;
    int threshold = 128;
    // Level t belongs to the dark class, so the loop stops at 254 to leave at least one level for
    // the light class.
    for (int t = 0; t < 255; ++t) {
        weightBelow += double(histogram[size_t(t)]);
        // Nothing is lost from sumBelow by skipping, since the counts up to here are zero.
        if (weightBelow == 0)
            continue;
        const double weightAbove = total - weightBelow;
        // No pixels are left above, so no further split exists. A page of one single level never
        // reaches the comparison and keeps 128.
        if (weightAbove == 0)
            break;
        sumBelow += double(t) * double(histogram[size_t(t)]);
        const double meanBelow = sumBelow / weightBelow;
        const double meanAbove = (sum - sumBelow) / weightAbove;
        const double between = weightBelow * weightAbove * (meanBelow - meanAbove) * (meanBelow - meanAbove);
        // Strictly greater, so the first of several equal splits wins. With equal numbers of
        // pixels at 50 and 200, every t from 50 to 199 scores the same and the threshold is 51.
        // The added 1 fits ConvertToBilevel, which blackens levels below the threshold.
        if (between > best) {
            best = between;
            threshold = t + 1;
        }
    }
    return threshold;
}

int ConvertToBilevel(res::DibImage* pPage, int nThreshold)
{
    if (!scanpages_detail::hasPixels(pPage))
        return -1;
    const BITMAPINFOHEADER source = *pPage->header;
    if (source.biBitCount == 1)
        return 0;
    // Checked before the loop below, which can then ignore the result of rowLuminance.
    if (source.biBitCount != 4 && source.biBitCount != 8 && source.biBitCount != 24 && source.biBitCount != 32)
        return -4;

    res::DibImage* pTarget = res::NewDibImage();
    if (!pTarget)
        return -1;
    // The height comes before the width in this call.
    if (res::AllocDibHeader(pTarget, source.biHeight, source.biWidth, res::DIB_BILEVEL) != 0) {
        res::FreeDibImage(pTarget);
        return -1;
    }
    // The resolution is carried over because WritePage takes the TIFF resolution from these
    // fields.
    pTarget->header->biXPelsPerMeter = source.biXPelsPerMeter;
    pTarget->header->biYPelsPerMeter = source.biYPelsPerMeter;
    // All bits start as white, and the loop only sets the black ones.
    std::memset(pTarget->bits, 0, size_t(pTarget->stride) * size_t(source.biHeight));

    // Palette entry 1 of a bilevel page is black.
    std::vector<unsigned char> row;
    for (int y = 0; y < source.biHeight; ++y) {
        scanpages_detail::rowLuminance(pPage, y, row);
        unsigned char* pOut = pTarget->bits + size_t(source.biHeight - 1 - y) * size_t(pTarget->stride);
        for (int x = 0; x < source.biWidth; ++x) {
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
            if (row[size_t(x)] < nThreshold)
                pOut[x / 8] = static_cast<unsigned char>(pOut[x / 8] | (0x80 >> (x % 8)));
        }
    }

    // The old pixels are released only now that the new ones are complete, so each failure return
    // above leaves the page as it was.
    res::FreeDibImageData(pPage);
    pPage->header = pTarget->header;
    pPage->bits = pTarget->bits;
    pPage->stride = pTarget->stride;
    pPage->topRow = pTarget->topRow;
    // The page owns these buffers from here on. Clearing the pointers keeps FreeDibImage from
    // releasing them with the empty shell.
    pTarget->header = nullptr;
    pTarget->bits = nullptr;
    pTarget->topRow = nullptr;
    res::FreeDibImage(pTarget);
    return 0;
}

// ---------------------------------------------------------------------------
// CTiffPageWriter

CTiffPageWriter::~CTiffPageWriter()
{
    // The result is lost here, so a caller who needs to know about a failed flush calls Close
    // itself.
    Close();
}

bool CTiffPageWriter::Open(const QString& strPath, DWORD dwOptions)
{
    // A writer can be used again: a file still open is closed first and the page count starts
    // over.
    Close();
    m_dwOptions = dwOptions;
    m_nPages = 0;
    const QByteArray path = QFile::encodeName(strPath);
    m_pTiff = TIFFOpen(path.constData(), "w");
    return m_pTiff != nullptr;
}

bool CTiffPageWriter::WritePage(const res::DibImage* pPage)
{
    TIFF* tiff = static_cast<TIFF*>(m_pTiff);
    if (!tiff || !scanpages_detail::hasPixels(pPage) || pPage->header->biBitCount != 1)
        return false;
    const BITMAPINFOHEADER& header = *pPage->header;
    const std::uint32_t width = std::uint32_t(header.biWidth);
    const std::uint32_t height = std::uint32_t(header.biHeight);

    // Which palette entry is white decides how the bits read.
    const RGBQUAD* pPalette = res::GetDibPalette(const_cast<res::DibImage*>(pPage));
    const bool zeroIsWhite =
        !pPalette || scanpages_detail::luminance(pPalette[0].rgbRed, pPalette[0].rgbGreen, pPalette[0].rgbBlue) >= 128;

    // Only the exact G4 value selects compression; any other option value writes uncompressed
    // data.
    const bool g4 = m_dwOptions == kTiffWriteG4;
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, zeroIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, g4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_NONE);
    // Group 4 puts the whole page into one strip. The default strip size is worked out from the
    // width and sample fields, which is why they are set earlier.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, g4 ? height : TIFFDefaultStripSize(tiff, 0));
    if (header.biXPelsPerMeter > 0 && header.biYPelsPerMeter > 0) {
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // Pixels per metre times 0.0254 gives pixels per inch: 11811 becomes about 300.
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(double(header.biXPelsPerMeter) * 0.0254));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(double(header.biYPelsPerMeter) * 0.0254));
    }
    // Pages count from 0, and a total of 0 means that the number of pages is not known.
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, std::uint16_t(m_nPages), std::uint16_t(0));

    // Whole bytes that hold the width, without the padding of the stride. A width of 10 takes 2
    // bytes, and the mask below keeps the top 2 bits of the second one. The copy leaves the
    // caller's page untouched.
    const size_t rowBytes = (size_t(width) + 7) / 8;
    std::vector<unsigned char> row(rowBytes);
    for (std::uint32_t y = 0; y < height; ++y) {
        const unsigned char* pRow = pPage->bits + size_t(height - 1 - y) * size_t(pPage->stride);
        std::memcpy(row.data(), pRow, rowBytes);
        // Bits past the width stay clear.
        if (width % 8)
            row[rowBytes - 1] = static_cast<unsigned char>(row[rowBytes - 1] & (0xFF << (8 - width % 8)));
        if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0)
            return false;
    }
    // Ends this page and lets the next call start a new one; the page is counted only after this
    // has succeeded.
    if (!TIFFWriteDirectory(tiff))
        return false;
    ++m_nPages;
    return true;
}

bool CTiffPageWriter::Close()
{
    if (!m_pTiff)
        return true;
    TIFF* tiff = static_cast<TIFF*>(m_pTiff);
    // Cleared first, so a second Close returns true and does nothing.
    m_pTiff = nullptr;
    // TIFFClose returns no result, so the flush is done separately to learn of a write error.
    const bool flushed = TIFFFlush(tiff) == 1;
    TIFFClose(tiff);
    return flushed;
}

} // namespace bv::scanpages
