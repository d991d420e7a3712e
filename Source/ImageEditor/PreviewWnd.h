// A static control that shows a whole page reduced to a gray picture of its
// client area. The scanning dialog also keeps a copy of the shown page, draws
// its scan area over the picture and asks for the rectangle of the content.
#pragma once

#include "ImageHolders.h"

#include "AfxGeometry.h"
#include "AfxString.h"
#include "Controls/Static.h"
#include "GDI/Bitmap.h"

#include <cstdint>

namespace bv {

class CDC;

class CPreviewWnd : public CStatic
{
    DECLARE_MESSAGE_MAP()

public:
    CPreviewWnd();
    ~CPreviewWnd() override;

    // 1 when a picture was made, else 0. With bCopy the window keeps its own
    // copy of the page (for FindContentRect).
    int ShowGear(CGear& gear, bool bCopy);
    int ShowImage(DibImage* pImage, bool bCopy);
    // A page image (ink in set bits); only 1-bit images are shown.
    int ShowDibImage(DibImage* pImage);
    // The page (1-based) of the file; no file empties the window.
    int ShowImageFile(const CString* pPath, int nPage);
    // The content of the kept copy in picture coordinates; false when empty.
    bool FindContentRect(CRect& rect);

    void OnPaint() override;
    void OnDraw(CDC* pDC) override;

    std::int32_t DisplayWidth = 0;
    std::int32_t DisplayHeight = 0;
    std::int32_t ImageWidth = 0;
    std::int32_t ImageHeight = 0;
    std::int32_t ReductionFactor = 1;
    CPoint ImageOffset{0, 0};
    bool InvertDisplay = false;
    bool BitmapValid = false;
    CBitmap Bitmap;
    CRect DrawnRect{0, 0, 0, 0};
    CGear Holder;

private:
    void BuildPicture(const unsigned char* pBits, int nWidth, int nHeight);
    void DropPicture();
    void Repaint();
    void PlacePicture();
    // One pass of the content search; true when the rectangle changed.
    bool RefineContentRect(CRect& rect) const;
};

} // namespace bv
