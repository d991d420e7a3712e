// What the score view needs of the main frame's Scan View Window: its open
// state, view flags and zoom modes, the region it shows, its image and its
// painter. The main frame registers its window; without one the score view's
// scan-view commands do nothing.
#pragma once

#include "AfxGeometry.h"
#include "AfxTypes.h"

namespace bv {

class CBitmap;
class CDC;

// Painting of the Scan View Window's client area; the score view paints it.
class IScanViewPainter
{
public:
    virtual ~IScanViewPainter() = default;
    virtual void DrawScanView(CDC* pDC, int nTag) = 0;
};

class IScanViewWindow
{
public:
    // View flags: the page image, the score rendered over it, follow the
    // pointer.
    static constexpr unsigned kImageView = 0x100;
    static constexpr unsigned kScoreView = 0x200;
    static constexpr unsigned kFollow = 0x10000;

    virtual ~IScanViewWindow() = default;
    virtual bool IsOpen() const = 0;
    virtual void SetOpen(bool bOpen) = 0;
    virtual bool IsVisible() const = 0;
    virtual void Show(bool bShow) = 0;
    virtual unsigned GetFlags() const = 0;
    virtual void SetViewFlags(unsigned nClear, unsigned nSet) = 0;
    // Zoom mode entries 0, 1, 2: 100, 50 and 25 percent.
    virtual void SetZoomMode(int nIndex) = 0;
    virtual bool IsZoomModeSet(int nIndex) const = 0;
    virtual int GetZoomPercent() const = 0;
    virtual CPoint GetRegion() const = 0;
    virtual void SetRegion(CPoint ptCentre, int nTag) = 0;
    virtual CRect GetClientArea() const = 0;
    // The page (1 = first) of the image file.
    virtual void LoadImagePage(const char* lpszPath, int nPage) = 0;
    virtual void UnloadImage() = 0;
    virtual bool HasImage() const = 0;
    // The loaded page scaled to the percentage; null without an image.
    virtual CBitmap* GetScaledBitmap(int nPercent) = 0;
    // The view that paints the window (null: none).
    virtual void SetPainter(IScanViewPainter* pPainter) = 0;
    virtual IScanViewPainter* GetPainter() const = 0;
    virtual void Repaint() = 0;
};

// Returns the window it replaces.
IScanViewWindow* SetScanViewWindow(IScanViewWindow* pWindow);
IScanViewWindow* GetScanViewWindow();

} // namespace bv
