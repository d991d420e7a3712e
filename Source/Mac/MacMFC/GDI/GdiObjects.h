// Drawing objects: pens, brushes, fonts and regions over their Qt values,
// the COLORREF colour word and its conversions. A created object's handle
// is its own address.
#pragma once

#include "AfxGeometry.h"
#include "AfxObject.h"
#include "AfxTypes.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPen>
#include <QRegion>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;

namespace bv {

// ---------------------------------------------------------------------------
// Colours: red | green << 8 | blue << 16 | t << 24, alpha = 255 - t.

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
           (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

QColor COLORREFToQColor(COLORREF color);
COLORREF QColorToCOLORREF(const QColor& color);

// ---------------------------------------------------------------------------
// Handles and constants

class CGdiObject;
class CPen;
class CBrush;
class CFont;
class CBitmap;
class CRgn;

// Handles are the objects' own addresses.
using HGDIOBJ = void*;
using HPEN = CPen*;
using HBRUSH = CBrush*;
using HFONT = CFont*;
using HBITMAP = CBitmap*;
using HRGN = CRgn*;

// Pen styles (only PS_NULL changes anything: fill without outline).
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int ANSI_VAR_FONT = 12;
constexpr int DEFAULT_GUI_FONT = 17;

// Font fields.
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr int FW_DONTCARE = 0;
constexpr int FW_THIN = 100;
constexpr int FW_LIGHT = 300;
constexpr int FW_NORMAL = 400;
constexpr int FW_MEDIUM = 500;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;
constexpr int FW_HEAVY = 900;

// Region results and combine modes.
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

// ---------------------------------------------------------------------------
// Records

constexpr int LF_FACESIZE = 256;

struct LOGFONT
{
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONT) == 284, "font description is 284 bytes");
using LPLOGFONT = LOGFONT*;
using LOGFONTA = LOGFONT;

struct LOGPEN
{
    UINT lopnStyle;
    POINT lopnWidth; // x is the width, y unused
    COLORREF lopnColor;
};
using LPLOGPEN = LOGPEN*;

struct BITMAP
{
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};
using LPBITMAP = BITMAP*;

#pragma pack(push, 2)
struct BITMAPINFOHEADER
{
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40, "bitmap header is 40 bytes");
using LPBITMAPINFOHEADER = BITMAPINFOHEADER*;

struct RGBQUAD
{
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO
{
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

constexpr DWORD BI_RGB = 0;

// ---------------------------------------------------------------------------

class CGdiObject : public CObject
{
    DECLARE_DYNAMIC(CGdiObject)
public:
    CGdiObject() = default;
    ~CGdiObject() override;

    // Creates the stock object of that index; 0 when the class has none.
    virtual BOOL CreateStockObject(int nIndex);

    // 0 for null; else stores the handle and answers 1.
    BOOL Attach(HGDIOBJ hObject);
    HGDIOBJ GetSafeHandle() const;
    // Drops the handle; the Qt value stays usable. TRUE when there was one.
    BOOL DeleteObject();
    operator HGDIOBJ() const { return m_hObject; }

    HGDIOBJ m_hObject = nullptr;
};

class CPen : public CGdiObject
{
    DECLARE_DYNAMIC(CPen)
public:
    CPen() = default;
    CPen(int nPenStyle, int nWidth, COLORREF crColor);

    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor);
    // Like CreatePen from the record, but leaves the handle as it is.
    BOOL CreatePenIndirect(const LOGPEN* lpLogPen);
    int GetLogPen(LOGPEN* pLogPen) const;
    BOOL CreateStockObject(int nIndex) override;

    const QPen& GetQPen() const { return m_pen; }
    int GetStyle() const { return m_nStyle; }
    float GetWidth() const { return m_fWidth; }

    float m_fRed = 0.0f;
    float m_fGreen = 0.0f;
    float m_fBlue = 0.0f;
    float m_fWidth = 0.0f;
    int m_nStyle = PS_SOLID;
    QPen m_pen;

private:
    void SetUp(int nPenStyle, double width, COLORREF crColor);
};

class CBrush : public CGdiObject
{
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    explicit CBrush(COLORREF crColor);

    BOOL CreateSolidBrush(COLORREF crColor);

    const QBrush& GetQBrush() const { return m_brush; }

    float m_fRed = 0.0f;
    float m_fGreen = 0.0f;
    float m_fBlue = 0.0f;
    QBrush m_brush;
};

class CFont : public CGdiObject
{
    DECLARE_DYNAMIC(CFont)
public:
    CFont();
    ~CFont() override;

    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight,
                    BYTE bItalic, BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet,
                    BYTE nOutPrecision, BYTE nClipPrecision, BYTE nQuality,
                    BYTE nPitchAndFamily, const char* lpszFacename);
    BOOL CreateFontIndirect(const LOGFONT* lpLogFont);
    int GetLogFont(LOGFONT* pLogFont) const;
    // Null buffer: the size needed (284); a smaller size: 0; else copies, 1.
    virtual int GetObject(int nCount, void* lpObject) const;
    BOOL CreateStockObject(int nIndex) override;

    static CFont* FromHandle(HFONT hFont) { return hFont; }

    // Rebuilds the description from a Qt font for a device; 0 for a null device.
    BOOL CreateFromQFont(const QFont& font, const QPaintDevice* pDevice);
    QFont ToQFont(const QPaintDevice* pDevice) const;
    void ApplyToPainter(QPainter* pPainter) const;
    // Advance of count bytes (symbol bytes mapped, others UTF-8).
    int GetTextWidth(QPainter* pPainter, const char* pText, int nCount) const;
    // Leading bytes whose width stays within the limit.
    int FitCount(QPainter* pPainter, const char* pText, int nCount, int nLimit) const;
    // The text a byte string stands for in this font.
    QString DecodeText(const char* pText, int nCount) const;

    const LOGFONT& GetLogFontRef() const { return m_logFont; }

    LOGFONT m_logFont;

private:
    // The Qt font and the widths measured with this description on a device
    // of one resolution; dropped when either changes.
    struct WidthCache;
    WidthCache& WidthsFor(const QPaintDevice* pDevice) const;
    mutable std::unique_ptr<WidthCache> m_pWidths;
};

class CRgn : public CGdiObject
{
    DECLARE_DYNAMIC(CRgn)
public:
    CRgn() = default;
    ~CRgn() override;

    BOOL CreateRectRgn(int x1, int y1, int x2, int y2);
    BOOL CreateRectRgnIndirect(LPCRECT lpRect)
    {
        return CreateRectRgn(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
    }
    int CopyRgn(const CRgn* pRgnSrc);
    int CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode);
    int GetRgnBox(LPRECT lpRect) const;
    void IntersectWithRect(const RECT& rect);

    // The region as Qt sees it: the rectangles, or the bounding rectangle.
    QRegion ToQRegion() const;
    const std::vector<CRect>& GetRects() const { return m_rects; }
    const CRect& GetBoundingRect() const { return m_rcBound; }
    BOOL IsWholeDevice() const { return m_bWholeDevice != 0; }
    void SetWholeDevice(BOOL bWhole) { m_bWholeDevice = bWhole ? 1 : 0; }

    std::vector<CRect> m_rects;
    CRect m_rcBound;
    BYTE m_bWholeDevice = 0;
};

} // namespace bv
