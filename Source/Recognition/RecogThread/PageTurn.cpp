#include "Recognition/RecogThread/PageTurn.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bv {

namespace {

// Positions in 1/65536 pixel.
constexpr int kFracBits = 16;
constexpr std::int64_t kOne = std::int64_t(1) << kFracBits;
// A pixel is ink when at least half of its mix is. A stroke one pixel thin
// (a hairline, the loop of a small 8, a thin staff line) mixes to less
// than half where it steps from row to row and would break there: within
// such a stroke, which leaves at most 6 of the 16 pixels around the point
// inked, 7/16 is enough.
constexpr std::int64_t kHalf = kOne * kOne / 2;
constexpr std::int64_t kThinShare = kOne * kOne / 16 * 7;
constexpr int kThinInk = 6;

struct Layout
{
    int width = 0, height = 0, stride = 0;
};

// Ink (1) or paper (0) of a pixel of a bilevel copy, memory row r (row 0 at
// the bottom); outside the page is paper.
inline int InkAt(const std::vector<unsigned char>& bits, const Layout& l, int x, int r)
{
    if (x < 0 || r < 0 || x >= l.width || r >= l.height)
        return 0;
    return ((bits[std::size_t(r) * std::size_t(l.stride) + std::size_t(x >> 3)] >> (7 - (x & 7))) & 1) ? 0 : 1;
}

inline int GrayAt(const std::vector<unsigned char>& bits, const Layout& l, int x, int r)
{
    if (x < 0 || r < 0 || x >= l.width || r >= l.height)
        return 0;
    return bits[std::size_t(r) * std::size_t(l.stride) + std::size_t(x)];
}

} // namespace

bool TurnPageImage(DibImage* pImage, double dAngle)
{
    if (!pImage || !pImage->header || !pImage->bits)
        return false;
    const BITMAPINFOHEADER& h = *pImage->header;
    const int nBits = h.biBitCount;
    if ((nBits != 1 && nBits != 8) || h.biWidth < 1 || h.biHeight == 0)
        return false;
    if (dAngle == 0.0)
        return true;
    Layout l;
    l.width = int(h.biWidth);
    l.height = int(h.biHeight < 0 ? -std::int64_t(h.biHeight) : h.biHeight);
    l.stride = int((std::int64_t(l.width) * nBits + 31) / 32 * 4);
    unsigned char* pBits = pImage->bits;
    const std::size_t nBytes = std::size_t(l.stride) * std::size_t(l.height);
    const std::vector<unsigned char> source(pBits, pBits + nBytes);

    // The shear turn's frame: rows counted from the bottom, its centre at
    // column w / 2 and row h / 2 (both rounded down). It maps (X, Y) to
    // (X cos + Y sin, Y cos - X sin); each target pixel reads the source
    // at the inverse.
    const double theta = dAngle / 180.0 * 3.14159265358979323846;
    const double c = std::cos(theta), s = std::sin(theta);
    const int cx = l.width / 2, cy = l.height / 2;
    const auto fixed = [](double v) { return std::int64_t(std::llround(v * double(kOne))); };
    const std::int64_t stepX = fixed(c), stepR = fixed(s);
    for (int r = 0; r < l.height; ++r) {
        const double Y = r - cy, X0 = -cx;
        std::int64_t fx = fixed(X0 * c - Y * s + cx);
        std::int64_t fr = fixed(X0 * s + Y * c + cy);
        unsigned char* pRow = pBits + std::size_t(r) * std::size_t(l.stride);
        if (nBits == 1)
            std::memset(pRow, 0xFF, std::size_t(l.stride));
        for (int x = 0; x < l.width; ++x, fx += stepX, fr += stepR) {
            // Floor division keeps the fraction positive left of and below
            // the page.
            const std::int64_t ix = fx >> kFracBits, ir = fr >> kFracBits;
            const std::int64_t ax = fx - (ix << kFracBits), ar = fr - (ir << kFracBits);
            const int x0 = int(ix), r0 = int(ir);
            if (nBits == 1) {
                int i00, i10, i01, i11;
                if (x0 >= 0 && r0 >= 0 && x0 + 1 < l.width && r0 + 1 < l.height) {
                    const unsigned char* p0 = source.data() + std::size_t(r0) * std::size_t(l.stride);
                    const unsigned char* p1 = p0 + l.stride;
                    const int shift = 7 - (x0 & 7);
                    // Both neighbours in one byte of paper: paper.
                    if (shift > 0 && p0[x0 >> 3] == 0xFF && p1[x0 >> 3] == 0xFF)
                        continue;
                    const int x1 = x0 + 1, shift1 = 7 - (x1 & 7);
                    i00 = !((p0[x0 >> 3] >> shift) & 1), i10 = !((p0[x1 >> 3] >> shift1) & 1);
                    i01 = !((p1[x0 >> 3] >> shift) & 1), i11 = !((p1[x1 >> 3] >> shift1) & 1);
                } else {
                    i00 = InkAt(source, l, x0, r0), i10 = InkAt(source, l, x0 + 1, r0);
                    i01 = InkAt(source, l, x0, r0 + 1), i11 = InkAt(source, l, x0 + 1, r0 + 1);
                }
                if ((i00 | i10 | i01 | i11) == 0)
                    continue;
                const std::int64_t low = i00 * (kOne - ax) + i10 * ax;
                const std::int64_t high = i01 * (kOne - ax) + i11 * ax;
                const std::int64_t ink = low * (kOne - ar) + high * ar;
                bool isInk = ink >= kHalf;
                if (!isInk && ink >= kThinShare) {
                    int n = 0;
                    for (int dy = -1; dy <= 2; ++dy)
                        for (int dx = -1; dx <= 2; ++dx)
                            n += InkAt(source, l, x0 + dx, r0 + dy);
                    isInk = n <= kThinInk;
                }
                if (isInk)
                    pRow[x >> 3] &= static_cast<unsigned char>(~(0x80 >> (x & 7)));
            } else {
                int v00, v10, v01, v11;
                if (x0 >= 0 && r0 >= 0 && x0 + 1 < l.width && r0 + 1 < l.height) {
                    const unsigned char* p0 = source.data() + std::size_t(r0) * std::size_t(l.stride) + std::size_t(x0);
                    v00 = p0[0], v10 = p0[1], v01 = p0[l.stride], v11 = p0[l.stride + 1];
                    if (v00 == v10 && v00 == v01 && v00 == v11) {
                        pRow[x] = static_cast<unsigned char>(v00);
                        continue;
                    }
                } else {
                    v00 = GrayAt(source, l, x0, r0), v10 = GrayAt(source, l, x0 + 1, r0);
                    v01 = GrayAt(source, l, x0, r0 + 1), v11 = GrayAt(source, l, x0 + 1, r0 + 1);
                }
                const std::int64_t low = v00 * (kOne - ax) + v10 * ax;
                const std::int64_t high = v01 * (kOne - ax) + v11 * ax;
                const std::int64_t value = (low * (kOne - ar) + high * ar + kOne * kOne / 2) >> (2 * kFracBits);
                pRow[x] = static_cast<unsigned char>(value > 255 ? 255 : value);
            }
        }
    }
    return true;
}

} // namespace bv
