// CBitmap: a picture as a Qt pixmap, optionally with raw 32-bit pixels
// built from 1-bit or 8-bit bottom-up rows; ImagePainter paints straight
// into such raw pixels.
#pragma once

#include "GDI/GdiObjects.h"

#include <QPainter>

#include <cstdint>

class QImage;
class QPixmap;

namespace bv {

class CDC;

// Resource tables CBitmap::LoadBitmap can read.
constexpr int BV_BITMAP_IMAGE = 0;
constexpr int BV_BITMAP_CURSOR = 1;

// A painter over a caller's pixel buffer (premultiplied ARGB, rows of
// width x 4 bytes). The buffer is not copied and never freed here.
class ImagePainter : public QPainter
{
public:
    ImagePainter(std::uint32_t* pBits, int nWidth, int nHeight);
    ~ImagePainter();

    QImage* GetImage() const { return m_pImage; }

private:
    QImage* m_pImage;
};

class CBitmap : public CGdiObject
{
    DECLARE_DYNAMIC(CBitmap)
public:
    CBitmap() = default;
    CBitmap(int nResourceID, int nKind);
    ~CBitmap() override;

    BOOL LoadBitmap(int nResourceID, int nKind = BV_BITMAP_IMAGE);
    int GetBitmap(BITMAP* pBitmap) const;
    CSize GetBitmapDimension() const;
    // Takes ownership; drops the raw bits; keeps the handle.
    void SetPixmap(QPixmap* pPixmap);
    QPixmap* GetPixmap() const { return m_pPixmap; }

    BOOL CreateFromBits(int nWidth, int nHeight, const void* pBits, bool bTransparent,
                        bool bInvert);
    BOOL CreateFromBitsScaled(int nTargetWidth, int nTargetHeight, int nSourceWidth,
                              int nSourceHeight, const void* pBits, bool bTransparent,
                              bool bInvert);
    BOOL CreateFromGreyBits(int nWidth, int nHeight, const void* pBytes);
    BOOL CreateFromGreyBitsScaled(int nTargetWidth, int nTargetHeight, int nSourceWidth,
                                  int nSourceHeight, const void* pBytes, bool bTransparent);

    // A packed bitmap (header, colour table, rows) of the header's format in
    // a memory handle, or null.
    void* ToPackedDIB(const BITMAPINFOHEADER* pHeader);
    // Raw bits into rows of the header's format (1 or 24 bits).
    bool GetBits(const BITMAPINFOHEADER* pHeader, void* pDest) const;

    void MakeOpaque();
    void MakeTransparent();

    BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);

    // The raw pixels (top row first), or null.
    std::uint32_t* GetRawBits() const { return m_pBits; }
    int GetRawWidth() const { return m_nBitsWidth; }
    int GetRawHeight() const { return m_nBitsHeight; }
    BYTE IsTransparent() const { return m_bTransparent; }

    QPixmap* m_pPixmap = nullptr;
    std::uint32_t* m_pBits = nullptr;
    BYTE m_bTransparent = 0;

private:
    void FreeBits();
    // Takes the buffer as the raw bits and builds the pixmap from it.
    void AdoptBits(std::uint32_t* pBits, int nWidth, int nHeight);
    void RebuildPixmap();

    int m_nBitsWidth = 0;
    int m_nBitsHeight = 0;
};

} // namespace bv
