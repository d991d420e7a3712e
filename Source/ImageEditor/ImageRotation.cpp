/*
 * Turns images in two ways: into a newly allocated target, or within a packed bitmap's own pixels.
 * RotateDibImage brings the angle into one range, sends quarter and half turns to exact pixel
 * mappings, and computes other angles with sine and cosine into a target that encloses the turned
 * page. RotateImageInPlace builds on it and swaps the result into the record. ShearRotateDib works
 * separately, sliding rows and columns by whole pixels, so its bitmap keeps its size and what
 * leaves the edges is lost.
 */
#include "ImageRotation.h"

#include "BitCounts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace bv {

namespace rotation_detail {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegreesPerRadian = 57.29577951308232;

// The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1, shifted right by 5.
inline bool PixelBit(const unsigned char* pRow, int x)
{
    return (pRow[x >> 3] >> (7 - (x & 7))) & 1;
}

inline void SetPixelBit(unsigned char* pRow, int x)
{
    pRow[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
}

inline unsigned char* RowOf(const DibImage* pImage, int y)
{
    // Rows going down the picture lie at falling addresses from topRow. The product is formed in
    // ptrdiff_t so that a large image does not overflow an int.
    return pImage->topRow - std::ptrdiff_t(y) * pImage->stride;
}

double NormalisedAngle(double dAngle)
{
    // The result lies above -180 and up to 180: 270 becomes -90 and -180 becomes 180. fmod keeps
    // the sign and stays within 360 either way, so one correction is enough.
    dAngle = std::fmod(dAngle, 360.0);
    if (dAngle > 180.0)
        dAngle -= 360.0;
    if (dAngle <= -180.0)
        dAngle += 360.0;
    return dAngle;
}

// Bilevel or gray; else the message and false.
bool IsTurnable(const DibImage* pSource)
{
    const int nType = GetDibImageType(pSource);
    if (nType == DIB_BILEVEL || nType == DIB_GRAY8)
        return true;
    ReportImageMessage("Rotate", 1, "Image type not supported");
    return false;
}

// A target of the source's type and resolution, bilevel rows cleared.
int AllocTurned(DibImage* pTarget, const DibImage* pSource, int nWidth, int nHeight)
{
    const int nResult = AllocDibHeader(pTarget, nHeight, nWidth, GetDibImageType(pSource));
    if (nResult != 0)
        return nResult;
    SetImageXDpi(pTarget, GetImageXDpi(pSource));
    SetImageYDpi(pTarget, GetImageYDpi(pSource));
    // The turning loops write bilevel targets by setting bits alone, so the rows must start clear.
    // Gray loops assign each pixel and need no clearing.
    if (GetDibImageType(pSource) == DIB_BILEVEL)
        std::memset(pTarget->bits, 0, size_t(pTarget->stride) * size_t(nHeight));
    return 0;
}

// Target (c, r) takes source (map(c, r)); used by the quarter and half turns.
template <typename Map>
int TurnExactly(DibImage* pTarget, const DibImage* pSource, int nWidth, int nHeight, Map map)
{
    // The loops run over the target and ask the map for a source position, so each target pixel is
    // visited once and no gaps appear. The map must return positions inside the source, as none
    // are checked here.
    if (!pTarget || !pSource || !pSource->header)
        return -1;
    if (!IsTurnable(pSource))
        return -4;
    const int nResult = AllocTurned(pTarget, pSource, nWidth, nHeight);
    if (nResult != 0)
        return nResult;
    const bool bBilevel = GetDibImageType(pSource) == DIB_BILEVEL;
    for (int r = 0; r < nHeight; ++r) {
        unsigned char* pOut = RowOf(pTarget, r);
        for (int c = 0; c < nWidth; ++c) {
            int sx = 0;
            int sy = 0;
            map(c, r, sx, sy);
            const unsigned char* pIn = RowOf(pSource, sy);
            if (bBilevel) {
                if (PixelBit(pIn, sx))
                    SetPixelBit(pOut, c);
            } else {
                pOut[c] = pIn[sx];
            }
        }
    }
    return 0;
}

// Pixel access of a packed row of any depth below 8 bits.
inline unsigned PixelAt(const unsigned char* pRow, int p, int nBits)
{
    // With depths 1, 2 and 4 a pixel never crosses a byte boundary. For 4 bits and p = 3, bit is
    // 12 and shift is 0: the low half of byte 1.
    const int bit = p * nBits;
    const int shift = 8 - nBits - (bit & 7);
    return (pRow[bit >> 3] >> shift) & ((1u << nBits) - 1);
}

inline void PutPixel(unsigned char* pRow, int p, int nBits, unsigned value)
{
    const int bit = p * nBits;
    const int shift = 8 - nBits - (bit & 7);
    // The mask covers this pixel's bits alone, so its neighbours in the byte survive the write.
    const unsigned mask = ((1u << nBits) - 1) << shift;
    pRow[bit >> 3] = static_cast<unsigned char>((pRow[bit >> 3] & ~mask) | ((value << shift) & mask));
}

// Describes the bitmap being sheared. Row 0 is the first in memory, whichever way up the picture
// is; rowBytes includes the padding, and the pixels stay the caller's.
struct ShearGeometry
{
    int width;
    int height;
    int bits;
    int rowBytes;
    unsigned char* pixels;
};

// Moves the pixels of a row n places towards its end (back for negative n).
void ShiftRow(const ShearGeometry& g, int r, long n, std::vector<unsigned char>& scratch)
{
    if (n == 0)
        return;
    unsigned char* pRow = g.pixels + size_t(r) * size_t(g.rowBytes);
    if (g.bits >= 8) {
        // Whole bytes a pixel: one move and the vacated pixels cleared; the
        // row's padding is left as it is.
        const size_t nBytes = size_t(g.bits / 8);
        // A shift as wide as the row or wider moves nothing and clears it all: width 10 with n = 3
        // moves 7 pixels and vacates 3, n = -12 moves 0 and vacates 10.
        const size_t nMoved = size_t(std::max<long>(0, g.width - std::labs(n)));
        const size_t nVacated = size_t(g.width) - nMoved;
        if (n > 0) {
            std::memmove(pRow + nVacated * nBytes, pRow, nMoved * nBytes);
            std::memset(pRow, 0, nVacated * nBytes);
        } else {
            std::memmove(pRow, pRow + nVacated * nBytes, nMoved * nBytes);
            std::memset(pRow + nMoved * nBytes, 0, nVacated * nBytes);
        }
        return;
    }
    // Below 8 bits the row is rebuilt from a copy, because writing in place would overwrite bits
    // still to be read. The scratch buffer must hold at least rowBytes bytes.
    std::memcpy(scratch.data(), pRow, size_t(g.rowBytes));
    if (g.bits == 1) {
        // Whole bytes plus a remainder of bits; what lies outside the row
        // (its padding included) comes in as set bits.
        for (int bit = g.width; bit < g.rowBytes * 8; ++bit)
            scratch[size_t(bit >> 3)] |= static_cast<unsigned char>(0x80 >> (bit & 7));
        const auto byteAt = [&](long j) -> unsigned {
            return j >= 0 && j < g.rowBytes ? scratch[size_t(j)] : 0xFFu;
        };
        const long m = -n;
        // q is the whole-byte offset rounded down, which keeps rem between 0 and 7 for both
        // directions. For n = 3, m is -3, q is -1 and rem is 5, so byte i joins the low 3 bits of
        // source byte i - 1 to the high 5 bits of byte i.
        const long q = m >= 0 ? m / 8 : -((-m + 7) / 8);
        const int rem = int(m - q * 8);
        for (int i = 0; i < g.rowBytes; ++i) {
            const unsigned hi = byteAt(i + q);
            const unsigned value = rem == 0 ? hi : ((hi << rem) | (byteAt(i + q + 1) >> (8 - rem)));
            pRow[i] = static_cast<unsigned char>(value);
        }
        return;
    }
    // 2 and 4 bits.
    const unsigned vacated = (1u << g.bits) - 1;
    for (int p = 0; p < g.width; ++p) {
        const long src = p - n;
        PutPixel(pRow, p, g.bits, src >= 0 && src < g.width ? PixelAt(scratch.data(), int(src), g.bits) : vacated);
    }
}

// Moves each column c by (w / 2 - c) * s + 0.5 rows, truncated, towards
// higher memory rows; vacated pixels are cleared (set below 8 bits).
// Neighbouring columns mostly move alike: such a band moves as one span of
// each row, its rows taken in the order that reads each source row before
// it is overwritten.
void ShearColumns(const ShearGeometry& g, double s)
{
    // The middle column is the still point. With width 100 and s = 0.1, column 0 moves 5 rows (5.5
    // truncated), column 50 none and column 99 moves -4.
    const auto shiftOf = [&](int c) { return long((g.width / 2 - c) * s + 0.5); };
    const bool bPacked = g.bits < 8;
    const size_t nBytes = bPacked ? 0 : size_t(g.bits / 8);
    const auto row = [&](long r) { return g.pixels + size_t(r) * size_t(g.rowBytes); };
    for (int c0 = 0; c0 < g.width;) {
        const long m = shiftOf(c0);
        int c1 = c0 + 1;
        while (c1 < g.width && shiftOf(c1) == m)
            ++c1;
        // The band's bytes and, below 8 bits, the masks of its first and
        // last byte.
        size_t b0 = 0, b1 = 0;
        unsigned char first = 0xFF, last = 0xFF;
        if (bPacked) {
            // For 1 bit and columns 3 to 9, bit0 is 3 and bit1 is 10: the band spans bytes 0 and 1
            // with masks 0x1F and 0xC0. A band inside a single byte needs both limits at once,
            // hence the AND of the two masks.
            const size_t bit0 = size_t(c0) * size_t(g.bits), bit1 = size_t(c1) * size_t(g.bits);
            b0 = bit0 >> 3;
            b1 = (bit1 - 1) >> 3;
            first = static_cast<unsigned char>(0xFFu >> (bit0 & 7));
            last = static_cast<unsigned char>(0xFFu << (7 - ((bit1 - 1) & 7)));
            if (b0 == b1)
                first = last = static_cast<unsigned char>(first & last);
        } else {
            b0 = size_t(c0) * nBytes;
            b1 = size_t(c1) * nBytes - 1;
        }
        const auto moveRow = [&](long r) {
            unsigned char* pOut = row(r);
            const long src = r - m;
            const bool bInside = src >= 0 && src < g.height;
            if (!bPacked) {
                if (bInside)
                    std::memcpy(pOut + b0, row(src) + b0, b1 - b0 + 1);
                else
                    std::memset(pOut + b0, 0, b1 - b0 + 1);
                return;
            }
            const unsigned char* pIn = bInside ? row(src) : nullptr;
            for (size_t b = b0; b <= b1; ++b) {
                const unsigned char mask = b == b0 ? first : b == b1 ? last : 0xFF;
                const unsigned char value = pIn ? pIn[b] : 0xFF;
                pOut[b] = static_cast<unsigned char>((pOut[b] & ~mask) | (value & mask));
            }
        };
        // A positive shift reads from lower rows, so the work starts at the highest: with m = 2,
        // row 9 takes row 7 before row 7 is rewritten. A negative shift needs the opposite order,
        // and a band with m = 0 stays as it is.
        if (m > 0)
            for (long r = g.height - 1; r >= 0; --r)
                moveRow(r);
        else if (m < 0)
            for (long r = 0; r < g.height; ++r)
                moveRow(r);
        c0 = c1;
    }
}

} // namespace rotation_detail

using namespace rotation_detail;

int RotateImage90(DibImage* pTarget, const DibImage* pSource)
{
    const int w = GetImageWidth(pSource);
    const int h = GetImageHeight(pSource);
    // The target is h wide and w high. Its top left pixel comes from (w - 1, 0), the source's top
    // right corner, which makes the turn counter-clockwise.
    const int nResult = TurnExactly(pTarget, pSource, h, w, [w](int c, int r, int& sx, int& sy) {
        sx = w - 1 - r;
        sy = c;
    });
    // The two numbers are where the source's origin lands in the target: column 0, row w. The
    // other turns pass theirs in the same way.
    if (nResult == 0)
        RotateImagePlacement(pSource, pTarget, 0, w, kPi / 2);
    return nResult;
}

int RotateImageMinus90(DibImage* pTarget, const DibImage* pSource)
{
    const int w = GetImageWidth(pSource);
    const int h = GetImageHeight(pSource);
    // The target's top left pixel comes from (0, h - 1), the source's bottom left corner, which
    // makes the turn clockwise.
    const int nResult = TurnExactly(pTarget, pSource, h, w, [h](int c, int r, int& sx, int& sy) {
        sx = r;
        sy = h - 1 - c;
    });
    if (nResult == 0)
        RotateImagePlacement(pSource, pTarget, h, 0, -kPi / 2);
    return nResult;
}

int RotateImage180(DibImage* pTarget, const DibImage* pSource)
{
    const int w = GetImageWidth(pSource);
    const int h = GetImageHeight(pSource);
    int nResult = 0;
    // When the width is a multiple of 8 the row has no unused bits in its last byte, so whole
    // bytes can be taken in reverse order and mirrored through kReversedBits. Other widths would
    // need the bits shifted as well and go pixel by pixel.
    if (GetDibImageType(pSource) == DIB_BILEVEL && w % 8 == 0) {
        nResult = AllocTurned(pTarget, pSource, w, h);
        if (nResult == 0) {
            const int nBytes = w / 8;
            for (int r = 0; r < h; ++r) {
                const unsigned char* pIn = RowOf(pSource, h - 1 - r);
                unsigned char* pOut = RowOf(pTarget, r);
                for (int i = 0; i < nBytes; ++i)
                    pOut[i] = kReversedBits[pIn[nBytes - 1 - i]];
            }
        }
    } else {
        nResult = TurnExactly(pTarget, pSource, w, h, [w, h](int c, int r, int& sx, int& sy) {
            sx = w - 1 - c;
            sy = h - 1 - r;
        });
    }
    if (nResult == 0)
        RotateImagePlacement(pSource, pTarget, w, h, kPi);
    return nResult;
}

int RotateDibImage(DibImage* pTarget, const DibImage* pSource, double dAngle, int bFill)
{
    ReportImageMessage("Rotate", 3, "Rotation d'image d'un angle = %f", dAngle);
    if (!pTarget || !pSource || !pSource->header || !pSource->bits)
        return -1;
    // After this step the exact comparisons below also catch equivalent angles: 270 takes the -90
    // branch and 360 the plain clone. The clone comes before the type check, so a zero turn is not
    // refused here for its image type.
    dAngle = NormalisedAngle(dAngle);
    if (dAngle == -90.0)
        return RotateImageMinus90(pTarget, pSource);
    if (dAngle == 90.0)
        return RotateImage90(pTarget, pSource);
    if (dAngle == 180.0)
        return RotateImage180(pTarget, pSource);
    if (dAngle == 0.0)
        return CloneDibImage(pTarget, pSource);
    if (!IsTurnable(pSource))
        return -4;

    const int w = GetImageWidth(pSource);
    const int h = GetImageHeight(pSource);
    const double theta = dAngle / kDegreesPerRadian;
    const double cs = std::cos(theta);
    const double sn = std::sin(theta);
    // The size of the upright box around the turned page, rounded to the nearest pixel. For 100 x
    // 50 at 30 degrees, W is 25 + 86.6, giving 112, and H is 50 + 43.3, giving 93.
    const int W = int(std::floor(h * std::fabs(sn) + w * std::fabs(cs) + 0.5));
    const int H = int(std::floor(w * std::fabs(sn) + h * std::fabs(cs) + 0.5));
    const bool bBilevel = GetDibImageType(pSource) == DIB_BILEVEL;

    if (bBilevel && bFill) {
        // An angle too small to change the rounded size is treated as no turn: 100 x 100 at 0.1
        // degrees still measures 100 x 100 and is copied unchanged.
        if (W == w && H == h)
            return CloneDibImage(pTarget, pSource);
        const int nResult = AllocTurned(pTarget, pSource, W, H);
        if (nResult != 0)
            return nResult;
        const double hw = w / 2.0;
        const double hh = h / 2.0;
        const double HW = W / 2.0;
        const double HH = H / 2.0;
        for (int y = 0; y < h; ++y) {
            const unsigned char* pIn = RowOf(pSource, y);
            for (int x = 0; x < w; ++x) {
                // Eight clear pixels have nothing to carry over, so a zero byte is skipped whole:
                // 7 here and 1 from the loop.
                if ((x & 7) == 0 && pIn[x >> 3] == 0) {
                    x += 7;
                    continue;
                }
                if (!PixelBit(pIn, x))
                    continue;
                const long tc = long((x - hw) * cs + (y - hh) * sn + HW);
                const long tr = long((y - hh) * cs + HH - (x - hw) * sn);
                // Rounding of the box can push a corner pixel just outside the target, so the
                // position is tested before the write.
                if (tc >= 0 && tc < W && tr >= 0 && tr < H)
                    SetPixelBit(RowOf(pTarget, int(tr)), int(tc));
            }
        }
        RotateImagePlacement(pSource, pTarget, HW - hw * cs - hh * sn, HH - hh * cs + hw * sn, theta);
        return 0;
    }

    const int nResult = AllocTurned(pTarget, pSource, W, H);
    if (nResult != 0)
        return nResult;
    const int hw = w / 2;
    const int hh = h / 2;
    const int HW = W / 2;
    const int HH = H / 2;
    // Here the loop runs over the target and looks up a source pixel for each position, so every
    // pixel gets a value, either from the source or from the fill.
    for (int i = 0; i < H; ++i) {
        unsigned char* pOut = RowOf(pTarget, i);
        const int b = i - HH;
        for (int j = 0; j < W; ++j) {
            const int a = j - HW;
            const long x = long(a * cs + b * sn + hw + 0.5);
            const long y = long(b * cs - a * sn + hh + 0.5);
            const bool bInside = x >= 0 && x < w && y >= 0 && y < h;
            if (bBilevel) {
                if (bInside ? PixelBit(RowOf(pSource, int(y)), int(x)) : !bFill)
                    SetPixelBit(pOut, j);
            } else {
                pOut[j] = bInside ? RowOf(pSource, int(y))[x] : (bFill ? 255 : 0);
            }
        }
    }
    RotateImagePlacement(pSource, pTarget, HW - hw * cs - hh * sn, HH - hh * cs + hw * sn, theta);
    return 0;
}

int RotateImageInPlace(DibImage* pImage, double dAngle)
{
    if (!pImage)
        return -1;
    // The turn goes into a separate record, so a failure leaves the image as it was. On success
    // the old pixels are freed first and the plain struct copy hands the new buffers to pImage;
    // turned must not be freed after that.
    DibImage turned{};
    if (RotateDibImage(&turned, pImage, dAngle, 1) != 0) {
        FreeDibImageData(&turned);
        return -1;
    }
    FreeDibImageData(pImage);
    *pImage = turned;
    // AllocTurned copies the horizontal and vertical resolutions as they are, but after a quarter
    // turn the axes have changed places. The angle is normalised again so that 270 is recognised
    // too.
    const double dNormalised = NormalisedAngle(dAngle);
    if (dNormalised == 90.0 || dNormalised == -90.0) {
        const LONG x = pImage->header->biXPelsPerMeter;
        pImage->header->biXPelsPerMeter = pImage->header->biYPelsPerMeter;
        pImage->header->biYPelsPerMeter = x;
    }
    return 0;
}

bool ShearRotateDib(BITMAPINFOHEADER* pHeader, unsigned char* pBits, double dAngle)
{
    if (!pHeader || pHeader->biWidth < 1 || pHeader->biHeight < 1)
        return false;
    const int nBits = pHeader->biBitCount;
    if (nBits != 1 && nBits != 2 && nBits != 4 && nBits != 8 && nBits != 16 && nBits != 24 && nBits != 32)
        return false;
    if (!pBits)
        pBits = reinterpret_cast<unsigned char*>(pHeader) + (pHeader->biSize & 0xFFFF) +
                sizeof(RGBQUAD) * size_t(GetDibColorCount(pHeader));
    if (dAngle == 0.0)
        return true;
    ShearGeometry g{int(pHeader->biWidth), int(pHeader->biHeight), nBits, 0, pBits};
    // Rows are padded to four bytes: 100 pixels of 1 bit give (100 + 31) / 32 = 4 words, 16 bytes.
    // The 64-bit product keeps a wide row of deep pixels from overflowing.
    g.rowBytes = int((std::int64_t(g.width) * nBits + 31) / 32 * 4);
    const double theta = dAngle / 180.0 * 3.14159265359;
    // A turn by theta splits into a row shear by -tan(theta / 2), a column shear by sin(theta) and
    // the same row shear again. At 30 degrees t is about 0.268 and s is 0.5; for height 100, row 0
    // then moves by -12 and row 99 by 13.
    const double t = std::tan(theta / 2);
    const double s = std::sin(theta);
    std::vector<unsigned char> scratch(size_t(g.rowBytes));
    const auto shearRows = [&] {
        for (int r = 0; r < g.height; ++r)
            ShiftRow(g, r, long((g.height / 2 - r) * (-t) + 0.5), scratch);
    };
    shearRows();
    if (nBits != 32)
        ShearColumns(g, s);
    shearRows();
    // Padding bits of each row's last word.
    const int nUsed = g.width * nBits;
    // The shifts can leave pixel remains in the padding, so it is brought to one state at the end:
    // set below 8 bits, like the vacated pixels there, and clear for deeper ones.
    for (int r = 0; r < g.height; ++r) {
        unsigned char* pRow = g.pixels + size_t(r) * size_t(g.rowBytes);
        for (int bit = nUsed; bit < g.rowBytes * 8; ++bit) {
            const unsigned char mask = static_cast<unsigned char>(0x80 >> (bit & 7));
            if (nBits < 8)
                pRow[bit >> 3] |= mask;
            else
                pRow[bit >> 3] &= static_cast<unsigned char>(~mask);
        }
    }
    return true;
}

} // namespace bv
