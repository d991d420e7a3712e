// Device contexts: Win32-style drawing calls over one QPainter. Logical
// coordinates plus the viewport origin are device pixels; mapping modes
// and extents are accepted and ignored.
#pragma once

#include "AfxGeometry.h"
#include "AfxObject.h"
#include "AfxString.h"
#include "AfxTypes.h"
#include "GDI/Bitmap.h"
#include "GDI/GdiObjects.h"

#include <QPointer>

#include <vector>

class QPainter;
class QPaintEvent;

namespace bv {

class CWnd;
class WindowBackBuffer;

// Text alignment (SetTextAlign).
constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;

// DrawText formats.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_EXTERNALLEADING = 0x0200;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

// ExtTextOut options.
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Raster operations (SetROP2).
constexpr int R2_BLACK = 1;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_COPYPEN = 13;
constexpr int R2_WHITE = 16;

// Block transfers (accepted, never carried out).
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Mapping modes (accepted, never applied).
constexpr int MM_TEXT = 1;
constexpr int MM_LOMETRIC = 2;
constexpr int MM_HIMETRIC = 3;
constexpr int MM_LOENGLISH = 4;
constexpr int MM_HIENGLISH = 5;
constexpr int MM_TWIPS = 6;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;

// GetDeviceCaps indices.
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

struct TEXTMETRIC
{
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
using LPTEXTMETRIC = TEXTMETRIC*;
using TEXTMETRICA = TEXTMETRIC;

class CDC : public CObject
{
    DECLARE_DYNAMIC(CDC)
public:
    CDC();
    // A context drawing on the painter (owned from now on). With a window,
    // the clip is that window's client rectangle, flagged as no clipping.
    CDC(CWnd* pWnd, QPainter* pPainter, QPaintEvent* pPaintEvent);
    ~CDC() override;

    virtual void SetAttribPainter(QPainter* pPainter);
    virtual void AttachPainter(QPainter* pPainter);
    virtual void ReleaseAttribPainter();
    virtual void ReleaseOutputPainter();
    virtual CFont* SelectFont(CFont* pFont);
    virtual COLORREF SetBkColor(COLORREF crColor);
    virtual COLORREF SetTextColor(COLORREF crColor);
    virtual int SetMapMode(int nMapMode);
    virtual CPoint SetViewportOrg(int x, int y);
    virtual CPoint OffsetViewportOrg(int nWidth, int nHeight);
    virtual CSize SetViewportExt(int cx, int cy);
    virtual CSize SetWindowExt(int cx, int cy);
    virtual int GetClipBox(LPRECT lpRect) const;
    virtual BOOL TextOut(int x, int y, const char* lpszString, int nCount);
    virtual int DrawText(const char* lpszString, int nCount, LPRECT lpRect, UINT nFormat);

    // Painter ownership.
    BOOL Attach(QPainter* pPainter);
    QPainter* Detach();
    BOOL DeleteDC();
    static CDC* FromHandle(QPainter* pPainter);
    bool AttachBitmapBits(CBitmap* pBitmap);
    int IsPrinting() const { return m_bPrinting; }
    QPainter* GetSafeHdc() const { return m_hDC; }
    operator QPainter*() const { return m_hDC; }

    // Coordinates and attributes.
    CPoint GetViewportOrg() const { return m_ptViewportOrg; }
    CPoint SetViewportOrg(POINT point) { return SetViewportOrg(point.x, point.y); }
    CSize SetViewportExt(SIZE size) { return SetViewportExt(size.cx, size.cy); }
    CSize SetWindowExt(SIZE size) { return SetWindowExt(size.cx, size.cy); }
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
    CPoint GetCurrentPosition() const { return m_ptCurrent; }
    int SetBkMode(int nBkMode);
    int GetBkMode() const { return m_nBkMode; }
    UINT SetTextAlign(UINT nFlags);
    UINT GetTextAlign() const { return m_nTextAlign; }
    COLORREF GetTextColor() const { return m_crTextColor; }
    COLORREF GetBkColor() const { return m_crBkColor; }
    CPen* SelectPen(CPen* pPen);
    CBrush* SelectBrush(CBrush* pBrush);
    CBitmap* SelectBitmap(CBitmap* pBitmap);
    CPen* SelectObject(CPen* pPen) { return SelectPen(pPen); }
    CBrush* SelectObject(CBrush* pBrush) { return SelectBrush(pBrush); }
    CFont* SelectObject(CFont* pFont) { return SelectFont(pFont); }
    CBitmap* SelectObject(CBitmap* pBitmap) { return SelectBitmap(pBitmap); }
    CPen* GetCurrentPen() const { return m_pPen; }
    CBrush* GetCurrentBrush() const { return m_pBrush; }
    CFont* GetCurrentFont() const { return m_pFont; }
    int GetDeviceCaps(int nIndex) const;
    COLORREF GetNearestColor(COLORREF crColor) const { return crColor; }

    // Clipping.
    int SelectClipRgn(CRgn* pRgn);
    int IntersectClipRect(int x1, int y1, int x2, int y2);
    int IntersectClipRect(LPCRECT lpRect)
    {
        return IntersectClipRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
    }
    const CRgn& GetClipRegion() const { return m_clipRgn; }

    // Drawing.
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
    BOOL Rectangle(int x1, int y1, int x2, int y2);
    BOOL Rectangle(LPCRECT lpRect)
    {
        return Rectangle(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
    }
    BOOL Ellipse(int x1, int y1, int x2, int y2);
    BOOL Ellipse(LPCRECT lpRect)
    {
        return Ellipse(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
    }
    BOOL Polygon(const POINT* lpPoints, int nCount);
    BOOL PolyBezier(const POINT* lpPoints, int nCount);
    BOOL FillRect(LPCRECT lpRect, CBrush* pBrush);
    BOOL FillSolidRect(LPCRECT lpRect, COLORREF crColor);
    BOOL FillSolidRect(int x, int y, int cx, int cy, COLORREF crColor);
    BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop);
    void FrameRect(LPCRECT lpRect, CBrush* pBrush);
    void DrawDragRect(LPCRECT lpRect);
    void DrawBitmap(LPCRECT lpDest, CBitmap* pBitmap, LPCRECT lpSource);
    void MakeBrushOpaque();
    void MakeBrushTransparent();

    // Text.
    BOOL TextOut(int x, int y, const CString& str) { return TextOut(x, y, str, str.GetLength()); }
    int DrawText(const CString& str, LPRECT lpRect, UINT nFormat)
    {
        return DrawText(str, str.GetLength(), lpRect, nFormat);
    }
    BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, const CString& str,
                    const int* lpDxWidths = nullptr);
    CSize GetTextExtent(const CString& str) const;
    CSize GetTextExtent(const char* lpszString, int nCount) const;
    BOOL GetTextMetrics(LPTEXTMETRIC lpMetrics) const;

    // R2_NOT paints the inverse of the source colour, R2_XORPEN the
    // exclusive-or of source and destination, R2_COPYPEN draws normally;
    // other modes are reported as not implemented and change
    // nothing. Returns the mode in effect before the call (0 without a
    // painter).
    int SetROP2(int nDrawMode);

    // Accepted and never carried out: no pixels move.
    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc,
                DWORD dwRop);

    // Objects the context releases and deletes when it is destroyed.
    void AddOwnedObject(CGdiObject* pObject);

    // Immediate drawing on a window's back buffer: the buffer is told when
    // the painter is given up, so the changed pixels reach the screen.
    void SetBackBuffer(WindowBackBuffer* pBuffer);
    WindowBackBuffer* GetBackBuffer() const;

    // The painting state, in declaration order.
    QPainter* m_hDC = nullptr;       // output painter, owned
    QPainter* m_hAttribDC = nullptr; // attribute painter (same painter)
    QPaintEvent* m_pPaintEvent = nullptr;
    CWnd* m_pWnd = nullptr;
    CPen* m_pPen = nullptr;
    CBrush* m_pBrush = nullptr;
    CFont* m_pFont = nullptr;
    CRgn m_clipRgn;
    bool m_bClipInstalled = false;
    int m_nBkMode = OPAQUE;
    COLORREF m_crTextColor = 0;
    COLORREF m_crBkColor = 0xFFFFFF;
    UINT m_nTextAlign = 0;
    CPoint m_ptCurrent;
    CPoint m_ptViewportOrg;
    bool m_bImagePainter = false;
    int m_bPrinting = 0;
    std::vector<CGdiObject*> m_ownedObjects;

protected:
    // Installs the clip region on the painter (or removes it).
    void ApplyClip();

private:
    void Register();
    void ResetClipToWindow();
    void EndOutputPainter();

    QPointer<WindowBackBuffer> m_pBackBuffer;
};

class CPaintDC : public CDC
{
    DECLARE_DYNAMIC(CPaintDC)
public:
    // Draws only once a painter is attached.
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
};

} // namespace bv
