#include "GDI/Bitmap.h"

#include "WinApi/ResourceImages.h"
#include "WinApi/SystemFunctions.h"

#include <QImage>
#include <QLoggingCategory>
#include <QPixmap>

#include <algorithm>
#include <cstring>
#include <new>

namespace bv {

namespace bitmap_detail {

// Largest picture made from bits (pixels); larger requests fail.
constexpr long long kMaxPixels = 1LL << 28;

bool ValidSize(int w, int h)
{
    return w > 0 && h > 0 && static_cast<long long>(w) * h <= kMaxPixels;
}

std::uint32_t* NewPixels(int w, int h)
{
    return new (std::nothrow) std::uint32_t[static_cast<std::size_t>(w) * static_cast<std::size_t>(h)];
}

int MonoStride(int w) { return (((w + 7) / 8) + 3) & ~3; }
int GreyStride(int w) { return (w + 3) & ~3; }

// Bottom-up rows: the picture's row y is stored row (h - 1 - y).
bool MonoInk(const BYTE* bits, int stride, int h, int x, int y)
{
    const BYTE* row = bits + static_cast<std::size_t>(h - 1 - y) * stride;
    return (row[x >> 3] & (0x80 >> (x & 7))) != 0;
}

int PixelGreyAverage(std::uint32_t px)
{
    return (static_cast<int>(px & 0xFF) + static_cast<int>((px >> 8) & 0xFF) +
            static_cast<int>((px >> 16) & 0xFF)) / 3;
}

// Box of a target coordinate: inclusive source range.
void BoxRange(int t, int target, int source, int box, int& from, int& to)
{
    const long long a = static_cast<long long>(t) * source / target - box / 2;
    from = static_cast<int>(std::max<long long>(0, a));
    to = static_cast<int>(std::min<long long>(a + box, source - 1));
}

// Fills a target of tw x th pixels, each from the inclusive source box
// (x0, x1, y0, y1) that covers it.
template <class PixelOfBox>
void ScaleByBoxes(std::uint32_t* pOut, int tw, int th, int sw, int sh, PixelOfBox pixelOfBox)
{
    const int g = (sw + tw / 2) / tw;
    const int h = (sh + th / 2) / th;
    for (int y = 0; y < th; ++y) {
        int y0, y1;
        BoxRange(y, th, sh, h, y0, y1);
        for (int x = 0; x < tw; ++x) {
            int x0, x1;
            BoxRange(x, tw, sw, g, x0, x1);
            pOut[static_cast<std::size_t>(y) * tw + x] = pixelOfBox(x0, x1, y0, y1);
        }
    }
}

} // namespace bitmap_detail

// ---------------------------------------------------------------------------
// ImagePainter

ImagePainter::ImagePainter(std::uint32_t* pBits, int nWidth, int nHeight)
    : m_pImage(new QImage(reinterpret_cast<uchar*>(pBits), nWidth, nHeight, nWidth * 4,
                          QImage::Format_ARGB32_Premultiplied))
{
    begin(m_pImage);
}

ImagePainter::~ImagePainter()
{
    if (isActive())
        end();
    delete m_pImage;
}

// ---------------------------------------------------------------------------
// CBitmap

IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)

CBitmap::CBitmap(int nResourceID, int nKind)
{
    LoadBitmap(nResourceID, nKind);
}

CBitmap::~CBitmap()
{
    FreeBits();
    delete m_pPixmap;
    m_pPixmap = nullptr;
}

void CBitmap::FreeBits()
{
    delete[] m_pBits;
    m_pBits = nullptr;
    m_nBitsWidth = 0;
    m_nBitsHeight = 0;
}

void CBitmap::RebuildPixmap()
{
    if (m_pBits == nullptr)
        return;
    const QImage image(reinterpret_cast<const uchar*>(m_pBits), m_nBitsWidth, m_nBitsHeight,
                       m_nBitsWidth * 4, QImage::Format_ARGB32_Premultiplied);
    auto* pPixmap = new QPixmap(m_nBitsWidth, m_nBitsHeight);
    pPixmap->convertFromImage(image);
    delete m_pPixmap;
    m_pPixmap = pPixmap;
}

void CBitmap::AdoptBits(std::uint32_t* pBits, int nWidth, int nHeight)
{
    FreeBits();
    m_pBits = pBits;
    m_nBitsWidth = nWidth;
    m_nBitsHeight = nHeight;
    RebuildPixmap();
    Attach(this);
}

BOOL CBitmap::LoadBitmap(int nResourceID, int nKind)
{
    const char* path = ResourceImagePath(nKind, nResourceID);
    if (path == nullptr) {
        QMessageLogger(__FILE__, __LINE__, nullptr).warning("Bitmap resource %d doesn't exist", nResourceID);
        return 0;
    }
    auto* pPixmap = new QPixmap(QString::fromUtf8(path));
    delete m_pPixmap;
    m_pPixmap = pPixmap;
    if (pPixmap->isNull()) {
        QMessageLogger(__FILE__, __LINE__, nullptr).warning("Bitmap %s was not loaded.", path);
        return 0;
    }
    return Attach(this);
}

int CBitmap::GetBitmap(BITMAP* pBitmap) const
{
    if (pBitmap == nullptr || m_pPixmap == nullptr)
        return 0;
    const int depth = m_pPixmap->depth();
    pBitmap->bmType = 0;
    pBitmap->bmWidth = m_pPixmap->width();
    pBitmap->bmHeight = m_pPixmap->height();
    pBitmap->bmWidthBytes = ((m_pPixmap->width() * depth + 31) / 32) * 4;
    pBitmap->bmPlanes = 1;
    pBitmap->bmBitsPixel = static_cast<WORD>(depth);
    pBitmap->bmBits = nullptr;
    return 1;
}

CSize CBitmap::GetBitmapDimension() const
{
    return m_pPixmap != nullptr ? CSize(m_pPixmap->width(), m_pPixmap->height()) : CSize();
}

void CBitmap::SetPixmap(QPixmap* pPixmap)
{
    if (pPixmap != m_pPixmap)
        delete m_pPixmap;
    m_pPixmap = pPixmap;
    FreeBits();
    m_bTransparent = 0;
}

BOOL CBitmap::CreateFromBits(int nWidth, int nHeight, const void* pBits, bool bTransparent,
                             bool bInvert)
{
    if (pBits == nullptr || !bitmap_detail::ValidSize(nWidth, nHeight))
        return 0;
    std::uint32_t* pOut = bitmap_detail::NewPixels(nWidth, nHeight);
    if (pOut == nullptr)
        return 0;
    std::uint32_t ink = 0xFF000000u;
    std::uint32_t paper = bTransparent ? 0u : 0xFFFFFFFFu;
    if (bInvert)
        std::swap(ink, paper);
    const auto* bits = static_cast<const BYTE*>(pBits);
    const int stride = bitmap_detail::MonoStride(nWidth);
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
            pOut[static_cast<std::size_t>(y) * nWidth + x] =
                bitmap_detail::MonoInk(bits, stride, nHeight, x, y) ? ink : paper;
    m_bTransparent = bTransparent ? 1 : 0;
    AdoptBits(pOut, nWidth, nHeight);
    return 1;
}

BOOL CBitmap::CreateFromBitsScaled(int nTargetWidth, int nTargetHeight, int nSourceWidth,
                                   int nSourceHeight, const void* pBits, bool bTransparent,
                                   bool bInvert)
{
    if (nTargetWidth == nSourceWidth && nTargetHeight == nSourceHeight)
        return CreateFromBits(nSourceWidth, nSourceHeight, pBits, bTransparent, bInvert);
    if (pBits == nullptr || !bitmap_detail::ValidSize(nTargetWidth, nTargetHeight) ||
        !bitmap_detail::ValidSize(nSourceWidth, nSourceHeight))
        return 0;
    std::uint32_t* pOut = bitmap_detail::NewPixels(nTargetWidth, nTargetHeight);
    if (pOut == nullptr)
        return 0;
    const auto* bits = static_cast<const BYTE*>(pBits);
    const int stride = bitmap_detail::MonoStride(nSourceWidth);
    bitmap_detail::ScaleByBoxes(pOut, nTargetWidth, nTargetHeight, nSourceWidth, nSourceHeight,
                                [&](int x0, int x1, int y0, int y1) -> std::uint32_t {
        int n = 0, ink = 0;
        for (int sy = y0; sy <= y1; ++sy)
            for (int sx = x0; sx <= x1; ++sx) {
                ++n;
                if (bitmap_detail::MonoInk(bits, stride, nSourceHeight, sx, sy))
                    ++ink;
            }
        const int paper = n - ink;
        if (n == 0)
            return bTransparent ? 0u : 0xFFFFFFFFu;
        if (!bTransparent) {
            const std::uint32_t grey = static_cast<std::uint32_t>((bInvert ? ink : paper) * 255 / n);
            return 0xFF000000u | grey * 0x010101u;
        }
        return static_cast<std::uint32_t>((bInvert ? paper : ink) * 255 / n) << 24;
    });
    m_bTransparent = bTransparent ? 1 : 0;
    AdoptBits(pOut, nTargetWidth, nTargetHeight);
    return 1;
}

BOOL CBitmap::CreateFromGreyBits(int nWidth, int nHeight, const void* pBytes)
{
    if (pBytes == nullptr || !bitmap_detail::ValidSize(nWidth, nHeight))
        return 0;
    std::uint32_t* pOut = bitmap_detail::NewPixels(nWidth, nHeight);
    if (pOut == nullptr)
        return 0;
    const auto* bytes = static_cast<const BYTE*>(pBytes);
    const std::size_t count = static_cast<std::size_t>(nWidth) * nHeight;
    for (std::size_t i = 0; i < count; ++i)
        pOut[i] = 0xFF000000u | static_cast<std::uint32_t>(bytes[i]) * 0x010101u;
    m_bTransparent = 0;
    AdoptBits(pOut, nWidth, nHeight);
    return 1;
}

BOOL CBitmap::CreateFromGreyBitsScaled(int nTargetWidth, int nTargetHeight, int nSourceWidth,
                                       int nSourceHeight, const void* pBytes, bool bTransparent)
{
    if (pBytes == nullptr || !bitmap_detail::ValidSize(nTargetWidth, nTargetHeight) ||
        !bitmap_detail::ValidSize(nSourceWidth, nSourceHeight))
        return 0;
    std::uint32_t* pOut = bitmap_detail::NewPixels(nTargetWidth, nTargetHeight);
    if (pOut == nullptr)
        return 0;
    const auto* bytes = static_cast<const BYTE*>(pBytes);
    const int stride = bitmap_detail::GreyStride(nSourceWidth);
    bitmap_detail::ScaleByBoxes(pOut, nTargetWidth, nTargetHeight, nSourceWidth, nSourceHeight,
                                [&](int x0, int x1, int y0, int y1) -> std::uint32_t {
        long long sum = 0;
        int n = 0;
        for (int sy = y0; sy <= y1; ++sy) {
            const BYTE* row = bytes + static_cast<std::size_t>(nSourceHeight - 1 - sy) * stride;
            for (int sx = x0; sx <= x1; ++sx) {
                sum += row[sx];
                ++n;
            }
        }
        const std::uint32_t p = n > 0 ? static_cast<std::uint32_t>(sum / n) : 255u;
        return bTransparent ? (255u - p) << 24 : 0xFF000000u | p * 0x010101u;
    });
    m_bTransparent = bTransparent ? 1 : 0;
    AdoptBits(pOut, nTargetWidth, nTargetHeight);
    return 1;
}

void CBitmap::MakeTransparent()
{
    if (m_pBits == nullptr || m_bTransparent != 0)
        return;
    m_bTransparent = 1;
    const std::size_t count = static_cast<std::size_t>(m_nBitsWidth) * m_nBitsHeight;
    for (std::size_t i = 0; i < count; ++i)
        m_pBits[i] = (255u - (m_pBits[i] & 0xFFu)) << 24;
    RebuildPixmap();
}

void CBitmap::MakeOpaque()
{
    if (m_pBits == nullptr || m_bTransparent != 1)
        return;
    m_bTransparent = 0;
    const std::size_t count = static_cast<std::size_t>(m_nBitsWidth) * m_nBitsHeight;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t grey = 255u - (m_pBits[i] >> 24);
        m_pBits[i] = 0xFF000000u | grey * 0x010101u;
    }
    RebuildPixmap();
}

bool CBitmap::GetBits(const BITMAPINFOHEADER* pHeader, void* pDest) const
{
    if (m_pBits == nullptr || pHeader == nullptr || pDest == nullptr)
        return false;
    const int w = pHeader->biWidth;
    const int h = pHeader->biHeight;
    if (!bitmap_detail::ValidSize(w, h))
        return false;
    auto* out = static_cast<BYTE*>(pDest);
    // Pixels outside the raw bits (a header larger than the picture) read as black.
    auto pixel = [this](int x, int y) -> std::uint32_t {
        if (x >= m_nBitsWidth || y >= m_nBitsHeight)
            return 0;
        return m_pBits[static_cast<std::size_t>(y) * m_nBitsWidth + x];
    };
    if (pHeader->biBitCount == 1) {
        const int stride = bitmap_detail::MonoStride(w);
        for (int y = 0; y < h; ++y) {
            BYTE* row = out + static_cast<std::size_t>(h - 1 - y) * stride;
            std::memset(row, 0, static_cast<std::size_t>(stride));
            for (int x = 0; x < w; ++x)
                if (bitmap_detail::PixelGreyAverage(pixel(x, y)) > 127)
                    row[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
        }
        return true;
    }
    if (pHeader->biBitCount == 24) {
        const int stride = (w * 3 + 3) & ~3;
        for (int y = 0; y < h; ++y) {
            BYTE* row = out + static_cast<std::size_t>(h - 1 - y) * stride;
            std::memset(row, 0, static_cast<std::size_t>(stride));
            for (int x = 0; x < w; ++x) {
                const std::uint32_t px = pixel(x, y);
                row[x * 3] = static_cast<BYTE>(px & 0xFF);
                row[x * 3 + 1] = static_cast<BYTE>((px >> 8) & 0xFF);
                row[x * 3 + 2] = static_cast<BYTE>((px >> 16) & 0xFF);
            }
        }
        return true;
    }
    return false;
}

void* CBitmap::ToPackedDIB(const BITMAPINFOHEADER* pHeader)
{
    FreeBits();
    if (m_pPixmap == nullptr || pHeader == nullptr)
        return nullptr;
    const int w = m_pPixmap->width();
    const int h = m_pPixmap->height();
    const int bitCount = pHeader->biBitCount;
    if (!bitmap_detail::ValidSize(w, h) || (bitCount != 1 && bitCount != 8))
        return nullptr;
    const int stride = bitCount == 1 ? bitmap_detail::MonoStride(w) : bitmap_detail::GreyStride(w);
    const DWORD colours = pHeader->biClrUsed != 0 ? pHeader->biClrUsed : (1u << bitCount);
    // The caller's header and colour table are read as described by the
    // header; implausible descriptions are refused.
    if (pHeader->biSize < sizeof(BITMAPINFOHEADER) || pHeader->biSize > 1024 || colours > 256)
        return nullptr;
    const std::size_t head = pHeader->biSize + 4u * colours;

    std::uint32_t* pPixels = bitmap_detail::NewPixels(w, h);
    if (pPixels == nullptr)
        return nullptr;
    std::memset(pPixels, 0, static_cast<std::size_t>(w) * h * 4);
    {
        ImagePainter painter(pPixels, w, h);
        painter.drawPixmap(0, 0, *m_pPixmap);
    }

    HGLOBAL hMem = GlobalAlloc(GMEM_MOVEABLE, head + static_cast<std::size_t>(h) * stride);
    if (hMem == nullptr) {
        delete[] pPixels;
        return nullptr;
    }
    auto* out = static_cast<BYTE*>(GlobalBlock(hMem));
    std::memcpy(out, pHeader, head);
    auto* pOutHeader = reinterpret_cast<BITMAPINFOHEADER*>(out);
    pOutHeader->biWidth = w;
    pOutHeader->biHeight = h;
    pOutHeader->biSizeImage = static_cast<DWORD>(h) * static_cast<DWORD>(stride);
    BYTE* rows = out + head;
    for (int y = 0; y < h; ++y) {
        BYTE* row = rows + static_cast<std::size_t>(h - 1 - y) * stride;
        std::memset(row, 0, static_cast<std::size_t>(stride));
        for (int x = 0; x < w; ++x) {
            const int avg = bitmap_detail::PixelGreyAverage(pPixels[static_cast<std::size_t>(y) * w + x]);
            if (bitCount == 1) {
                if (avg > 127)
                    row[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
            } else {
                row[x] = static_cast<BYTE>(avg);
            }
        }
    }
    delete[] pPixels;
    return hMem;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int, int)
{
    return 0;
}

} // namespace bv
