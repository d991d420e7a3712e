// Owners of page images: CImage holds one bilevel image with pixel access;
// CGear holds a page while it is loaded, previewed, turned, converted and
// saved. A bilevel image in a CGear is normalised: its set bits are the
// majority of its pixels (normally the paper), palette entry 0 white.
#pragma once

#include "DibImage.h"

#include "AfxGeometry.h"

namespace bv {

class CWnd;

class CImage
{
public:
    CImage() = default;
    // A new bilevel image; its pixels are not cleared.
    CImage(int nWidth, int nHeight);
    explicit CImage(DibImage* pImage) : image(pImage) {}
    CImage(CImage&& other) noexcept;
    // A packed 1-bit bitmap: header, two palette entries, pixels.
    explicit CImage(const BITMAPINFOHEADER* pPacked);
    virtual ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    int GetWidth() const;
    int GetHeight() const;
    // Bit of column x in row y counted from the top.
    int GetPixel(int x, int y) const;
    void SetPixel(int x, int y, int nValue);
    unsigned char* GetRow(int y) const;
    int GetRowStep() const;
    // The rectangle (left, top, width, height), or the whole image when it
    // is empty.
    CImage CopyRect(const CRect& rect) const;
    // The source's top-left pixel goes to (x, y); what falls outside this
    // image is not written.
    void Paste(int x, int y, const CImage& source);
    int Fill(int nValue);
    DibImage* Detach();
    void Attach(DibImage* pImage);

    DibImage* image = nullptr;

private:
    int RowBytes() const;
};

class CGear
{
public:
    CGear() = default;
    virtual ~CGear();
    CGear(const CGear&) = delete;
    CGear& operator=(const CGear&) = delete;

    int FreeImages();
    // 0, -1, -2010 (no pages in the file), -2006 (no such page). A file that
    // cannot be opened throws the framework's file exception. A page stored
    // in 8-bit gray is also given to pGray when that is given (the caller
    // frees it).
    int LoadImageFile(const char* lpszPath, int nPage, int bAskThreshold, DibImage* pGray = nullptr);
    // Writes the image with its ink as set bits; append > 0 adds it to the
    // existing file as its last page. 0 or -1.
    int SaveImageFile(const char* lpszPath, int nFormat, int nAppend);
    int SetImage(DibImage* pImage);
    int CopyFrom(const CGear& other);
    void UpdateDisplayRect();
    int FitToWindow(CWnd* pWnd, CRect* pRect, int* pZoom);
    int FitToSize(int nClientWidth, int nClientHeight, CRect* pRect, int* pZoom);
    void MakePreview();
    int Rotate(double dAngle);
    int SetDisplayOptions(int nMode, int nPaperColor, int nInkColor);

    unsigned char* GetImageBits() const;
    BITMAPINFOHEADER* GetImageHeader() const;
    CSize GetImageSize() const;
    int GetImageFormat(CSize* pSize);
    double GetXDpi() const;
    int IsUncompressedBilevel() const;
    bool HasImage() const { return image != nullptr; }

    std::int32_t error = 0;
    std::int32_t zoom = 100;
    DibImage* image = nullptr;
    DibImage* preview = nullptr;
    DibImage** target = &image;
    std::uint32_t inkColor = 0;
    std::uint32_t paperColor = 0xFFFFFF;
    std::int32_t displayMode = 0;
    CRect displayRect{0, 0, 0, 0};
    CRect imageRect{0, 0, 0, 0};
    std::uint32_t rasterOp = 0xCC0020;
    // A holder that is never shown (a page in recognition) makes no preview.
    bool makesPreview = true;
};

// Helpers on the image a holder's target points at.
int GetTargetBits(DibImage* pImage, unsigned char** ppBits);
int GetTargetHeader(DibImage* pImage, BITMAPINFOHEADER** ppHeader);
int RotateTargetImage(DibImage* pImage, double dAngle);

} // namespace bv
