/*
 * Holds pens, brushes, fonts and regions as Windows-style descriptions next to the Qt values that
 * draw them, and converts between the two. The creating calls fill in the description first and
 * then attach the object's own address as its handle, so a handle is valid only while its object
 * lives. For text, the font description becomes a QFont for a given device, and measured widths
 * are kept until the description, the resolution or the set of available fonts changes. A region
 * is its list of rectangles or, when that list is empty, its one bounding rectangle.
 */
#include "GDI/GdiObjects.h"

#include "GDI/SymbolFont.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace bv {

namespace gdiobjects_detail {

constexpr int kFallbackDpi = 96;
// Texts whose widths one font keeps.
constexpr int kMaxCachedWidths = 512;

// Counts the changes of the available fonts (application fonts added or
// removed, a new application): widths measured before one are stale.
std::atomic<unsigned> g_nFontGeneration{0};

// Connects to each application object once, the first time it is seen, and returns the current
// count. The QPointer turns null when the application is destroyed, so a new one is noticed even
// at the same address, and the mutex keeps two threads from connecting twice. With no application
// the count is returned as it stands.
unsigned FontGeneration()
{
    static std::mutex s_mutex;
    static QPointer<QGuiApplication> s_pWatched;
    if (QGuiApplication* pApp = qGuiApp) {
        const std::lock_guard<std::mutex> lock(s_mutex);
        if (s_pWatched != pApp) {
            s_pWatched = pApp;
            QObject::connect(pApp, &QGuiApplication::fontDatabaseChanged, [] { ++g_nFontGeneration; });
            // Fonts may have changed before the signal was connected, so a newly seen application
            // counts as a change too.
            ++g_nFontGeneration;
        }
    }
    return g_nFontGeneration.load();
}

// Never returns zero or less, because ToQFont divides by the result.
int DeviceDpiY(const QPaintDevice* pDevice)
{
    if (pDevice == nullptr)
        return kFallbackDpi;
    const int dpi = pDevice->logicalDpiY();
    return dpi > 0 ? dpi : kFallbackDpi;
}

const QPaintDevice* PainterDevice(QPainter* pPainter)
{
    return pPainter != nullptr ? pPainter->device() : nullptr;
}

// Divides by 256, not 255, so a byte survives the round trip exactly: 200 gives 0.78125, and
// FractionsColour turns that back into 200. The top byte of the colour is not kept here.
void ColourFractions(COLORREF c, float& r, float& g, float& b)
{
    r = GetRValue(c) / 256.0f;
    g = GetGValue(c) / 256.0f;
    b = GetBValue(c) / 256.0f;
}

COLORREF FractionsColour(float r, float g, float b)
{
    auto byte = [](float f) {
        const int v = static_cast<int>(f * 256.0f);
        // A fraction of 1.0 gives 256, which would wrap to 0 in a byte without the clamp.
        return static_cast<BYTE>(std::clamp(v, 0, 255));
    };
    return RGB(byte(r), byte(g), byte(b));
}

} // namespace gdiobjects_detail

QColor COLORREFToQColor(COLORREF color)
{
    // The top byte is transparency, not opacity: 0 gives alpha 255, and 0x40 gives alpha 191. A
    // plain RGB() value is therefore opaque.
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color), 255 - ((color >> 24) & 0xFF));
}

// The inverse of COLORREFToQColor; an opaque colour gets a top byte of 0 and so equals the RGB()
// value of its parts.
COLORREF QColorToCOLORREF(const QColor& color)
{
    return static_cast<COLORREF>(color.red()) | (static_cast<COLORREF>(color.green()) << 8) |
           (static_cast<COLORREF>(color.blue()) << 16) |
           (static_cast<COLORREF>(255 - color.alpha()) << 24);
}

// ---------------------------------------------------------------------------
// CGdiObject

IMPLEMENT_DYNAMIC(CGdiObject, CObject)

CGdiObject::~CGdiObject()
{
    m_hObject = nullptr;
}

BOOL CGdiObject::CreateStockObject(int)
{
    return 0;
}

// A null argument leaves an earlier handle in place; use DeleteObject to drop it.
BOOL CGdiObject::Attach(HGDIOBJ hObject)
{
    if (hObject == nullptr)
        return 0;
    m_hObject = hObject;
    return 1;
}

HGDIOBJ CGdiObject::GetSafeHandle() const
{
    return m_hObject;
}

BOOL CGdiObject::DeleteObject()
{
    if (m_hObject == nullptr)
        return FALSE;
    m_hObject = nullptr;
    return TRUE;
}

// ---------------------------------------------------------------------------
// CPen

IMPLEMENT_DYNAMIC(CPen, CGdiObject)

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor)
{
    CreatePen(nPenStyle, nWidth, crColor);
}

// Sets everything but the handle, which the callers attach or leave alone. The QPen is solid
// whatever the style, so code that draws must ask GetStyle() to learn of PS_NULL.
void CPen::SetUp(int nPenStyle, double width, COLORREF crColor)
{
    gdiobjects_detail::ColourFractions(crColor, m_fRed, m_fGreen, m_fBlue);
    // Zero, negative and very thin widths become 0.9. Qt treats a width of 0 as a cosmetic pen
    // that ignores scaling, and the lower limit avoids that.
    m_fWidth = width > 0.9 ? static_cast<float>(width) : 0.9f;
    m_nStyle = nPenStyle;
    m_pen = QPen(COLORREFToQColor(crColor));
    m_pen.setStyle(Qt::SolidLine);
    m_pen.setWidthF(m_fWidth);
}

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor)
{
    SetUp(nPenStyle, nWidth, crColor);
    return Attach(this);
}

BOOL CPen::CreatePenIndirect(const LOGPEN* lpLogPen)
{
    if (lpLogPen == nullptr)
        return 0;
    SetUp(static_cast<int>(lpLogPen->lopnStyle), lpLogPen->lopnWidth.x, lpLogPen->lopnColor);
    return 1;
}

int CPen::GetLogPen(LOGPEN* pLogPen) const
{
    if (pLogPen == nullptr)
        return 0;
    pLogPen->lopnStyle = static_cast<UINT>(m_nStyle);
    // The fraction is cut off, so a pen created with width 0 is held as 0.9 and reads back as 0,
    // while 3 reads back as 3.
    pLogPen->lopnWidth.x = static_cast<LONG>(m_fWidth);
    pLogPen->lopnWidth.y = static_cast<LONG>(m_fWidth);
    pLogPen->lopnColor = gdiobjects_detail::FractionsColour(m_fRed, m_fGreen, m_fBlue);
    return 1;
}

BOOL CPen::CreateStockObject(int nIndex)
{
    if (nIndex != NULL_PEN)
        return 0;
    // Only the style changes; colour, width and the QPen keep their earlier values.
    m_nStyle = PS_NULL;
    return Attach(this);
}

// ---------------------------------------------------------------------------
// CBrush

IMPLEMENT_DYNAMIC(CBrush, CGdiObject)

CBrush::CBrush(COLORREF crColor)
{
    CreateSolidBrush(crColor);
}

// The QBrush carries the transparency of the top byte; the three fractions hold only the colour
// parts.
BOOL CBrush::CreateSolidBrush(COLORREF crColor)
{
    gdiobjects_detail::ColourFractions(crColor, m_fRed, m_fGreen, m_fBlue);
    m_brush = QBrush(COLORREFToQColor(crColor), Qt::SolidPattern);
    return Attach(this);
}

// ---------------------------------------------------------------------------
// CFont

IMPLEMENT_DYNAMIC(CFont, CGdiObject)

struct CFont::WidthCache
{
    // The description, font generation and resolutions below form the key under which the font and
    // widths are valid.
    LOGFONT logFont;
    unsigned nFontGeneration = 0;
    // Both resolutions are 0 when measuring without a device.
    int nDpiX = 0;
    int nDpiY = 0;
    QFont font;
    QHash<QString, int> widths;
};

CFont::CFont()
{
    // Gives every byte a defined value, since WidthsFor compares descriptions byte by byte.
    std::memset(&m_logFont, 0, sizeof(m_logFont));
}

// Defined here because the unique_ptr can only delete WidthCache where that type is complete.
CFont::~CFont() = default;

// Returns the one cache of this font, refilled in place when any part of its key differs.
// Switching between devices of different resolution therefore empties it each time. It is changed
// from const methods without a lock, so one font must not be measured from two threads at once.
CFont::WidthCache& CFont::WidthsFor(const QPaintDevice* pDevice) const
{
    const int nDpiX = pDevice != nullptr ? pDevice->logicalDpiX() : 0;
    const int nDpiY = pDevice != nullptr ? pDevice->logicalDpiY() : 0;
    const unsigned nGeneration = gdiobjects_detail::FontGeneration();
    // m_logFont is public and can be changed without a Create call, so the whole description is
    // compared on each use. Its 284 bytes contain no padding that could differ by chance.
    if (!m_pWidths || std::memcmp(&m_pWidths->logFont, &m_logFont, sizeof(LOGFONT)) != 0 ||
        m_pWidths->nFontGeneration != nGeneration || m_pWidths->nDpiX != nDpiX || m_pWidths->nDpiY != nDpiY) {
        if (!m_pWidths)
            m_pWidths = std::make_unique<WidthCache>();
        std::memcpy(&m_pWidths->logFont, &m_logFont, sizeof(LOGFONT));
        m_pWidths->nFontGeneration = nGeneration;
        m_pWidths->nDpiX = nDpiX;
        m_pWidths->nDpiY = nDpiY;
        // ToQFont reads the current m_logFont, the same description just copied into the key.
        m_pWidths->font = ToQFont(pDevice);
        m_pWidths->widths.clear();
    }
    return *m_pWidths;
}

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight,
                       BYTE bItalic, BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet,
                       BYTE nOutPrecision, BYTE nClipPrecision, BYTE nQuality,
                       BYTE nPitchAndFamily, const char* lpszFacename)
{
    LOGFONT lf;
    // The zero fill also terminates the face name copied below, and leaves it empty when the name
    // is null.
    std::memset(&lf, 0, sizeof(lf));
    lf.lfHeight = nHeight;
    lf.lfWidth = nWidth;
    lf.lfEscapement = nEscapement;
    lf.lfOrientation = nOrientation;
    lf.lfWeight = nWeight;
    lf.lfItalic = bItalic;
    lf.lfUnderline = bUnderline;
    lf.lfStrikeOut = cStrikeOut;
    lf.lfCharSet = nCharSet;
    lf.lfOutPrecision = nOutPrecision;
    lf.lfClipPrecision = nClipPrecision;
    lf.lfQuality = nQuality;
    lf.lfPitchAndFamily = nPitchAndFamily;
    if (lpszFacename != nullptr) {
        // Longer names are cut; the field always stays terminated.
        const std::size_t n = strnlen(lpszFacename, LF_FACESIZE - 1);
        std::memcpy(lf.lfFaceName, lpszFacename, n);
    }
    // Stored only once complete, so lpszFacename may point into this font's own description.
    m_logFont = lf;
    return Attach(this);
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont)
{
    if (lpLogFont == nullptr)
        return 0;
    std::memcpy(&m_logFont, lpLogFont, sizeof(LOGFONT));
    // The caller's array may be filled to its last byte, and later readers rely on a terminator.
    m_logFont.lfFaceName[LF_FACESIZE - 1] = '\0';
    return Attach(this);
}

int CFont::GetLogFont(LOGFONT* pLogFont) const
{
    if (pLogFont == nullptr)
        return 0;
    std::memcpy(pLogFont, &m_logFont, sizeof(LOGFONT));
    return 1;
}

int CFont::GetObject(int nCount, void* lpObject) const
{
    if (lpObject == nullptr)
        return static_cast<int>(sizeof(LOGFONT));
    if (nCount < static_cast<int>(sizeof(LOGFONT)))
        return 0;
    std::memcpy(lpObject, &m_logFont, sizeof(LOGFONT));
    return 1;
}

BOOL CFont::CreateStockObject(int nIndex)
{
    if (nIndex != ANSI_VAR_FONT && nIndex != DEFAULT_GUI_FONT)
        return 0;
    // The height of -10 means 10 device units, which ToQFont turns into 7.5 points at 96 dpi.
    return CreateFont(-10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
}

BOOL CFont::CreateFromQFont(const QFont& font, const QPaintDevice* pDevice)
{
    if (pDevice == nullptr)
        return 0;
    // The character set stays 0, so DecodeText reads this font's text as UTF-8.
    LOGFONT lf;
    std::memset(&lf, 0, sizeof(lf));
    const QByteArray family = font.family().toUtf8();
    std::memcpy(lf.lfFaceName, family.constData(),
                std::min<std::size_t>(static_cast<std::size_t>(family.size()), LF_FACESIZE - 1));
    const int w = font.weight();
    // Only full hundreds are kept. Anything else becomes normal, so 450 gives 400; 400 itself also
    // takes the default branch.
    switch (w) {
    case 100: case 200: case 300: case 500: case 600: case 700: case 800: case 900:
        lf.lfWeight = w;
        break;
    default:
        lf.lfWeight = FW_NORMAL;
        break;
    }
    double h;
    if (font.pointSizeF() > 0)
        h = gdiobjects_detail::DeviceDpiY(pDevice) * font.pointSizeF() / 72.0;
    else
        h = font.pixelSize(); // a font sized in pixels has no point size
    // The height is stored negative and without its fraction: 12 points at 96 dpi give -16, but 10
    // points give 13.33 and so -13, which ToQFont reads back as 9.75 points.
    lf.lfHeight = -std::abs(static_cast<LONG>(h));
    lf.lfItalic = font.italic() ? 1 : 0;
    lf.lfUnderline = font.underline() ? 1 : 0;
    lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
    m_logFont = lf;
    return Attach(this);
}

// Builds the QFont from face, weight, height and the three style flags; the other fields, such as
// width and escapement, have no effect on it.
QFont CFont::ToQFont(const QPaintDevice* pDevice) const
{
    QFont font;
    font.setFamily(QString::fromUtf8(m_logFont.lfFaceName, static_cast<int>(strnlen(m_logFont.lfFaceName, LF_FACESIZE))));
    if (m_logFont.lfWeight > 0) {
        // Rounds up to the next hundred and stops at 900: 450 becomes 500 and 950 becomes 900. A
        // weight of 0 leaves Qt's default.
        const int weight = std::min(900, ((m_logFont.lfWeight + 99) / 100) * 100);
        font.setWeight(static_cast<QFont::Weight>(weight));
    }
    // The sign of the height is ignored: 16 and -16 both give 12 points at 96 dpi. A height of 0
    // keeps Qt's default size.
    const double size = std::abs(static_cast<double>(m_logFont.lfHeight)) * 72.0 /
                        gdiobjects_detail::DeviceDpiY(pDevice);
    if (size > 0)
        font.setPointSizeF(size);
    font.setItalic(m_logFont.lfItalic != 0);
    font.setUnderline(m_logFont.lfUnderline != 0);
    font.setStrikeOut(m_logFont.lfStrikeOut != 0);
    return font;
}

void CFont::ApplyToPainter(QPainter* pPainter) const
{
    if (pPainter != nullptr)
        pPainter->setFont(ToQFont(pPainter->device()));
}

QString CFont::DecodeText(const char* pText, int nCount) const
{
    if (pText == nullptr || nCount <= 0)
        return QString();
    // In a symbol font each byte gives exactly one character, so nothing is decoded as UTF-8.
    if (m_logFont.lfCharSet == SYMBOL_CHARSET) {
        QString s;
        s.reserve(nCount);
        for (int i = 0; i < nCount; ++i)
            s.append(SymbolFontChar(static_cast<unsigned char>(pText[i])));
        return s;
    }
    return QString::fromUtf8(pText, nCount);
}

int CFont::GetTextWidth(QPainter* pPainter, const char* pText, int nCount) const
{
    const QString text = DecodeText(pText, nCount);
    if (text.isEmpty())
        return 0;
    const QPaintDevice* pDevice = gdiobjects_detail::PainterDevice(pPainter);
    // Labels, numbers and glyphs come back paint after paint: each is
    // measured once.
    WidthCache& cache = WidthsFor(pDevice);
    // The key is the decoded text, so a change of character set cannot mix up widths.
    if (const auto it = cache.widths.constFind(text); it != cache.widths.constEnd())
        return it.value();
    const QFontMetrics metrics(cache.font, const_cast<QPaintDevice*>(pDevice));
    const int nWidth = metrics.horizontalAdvance(text);
    // The cache is emptied as a whole when full: the 513th different text clears the other 512 and
    // is then stored alone.
    if (cache.widths.size() >= gdiobjects_detail::kMaxCachedWidths)
        cache.widths.clear();
    cache.widths.insert(text, nWidth);
    return nWidth;
}

// Measures ever longer prefixes and stops at the first that is too wide. With symbols 5 wide and a
// limit of 12, the prefixes measure 5, 10 and 15, so the result is 2. Each prefix is measured
// whole because kerning can make it differ from the sum of its characters. The width cache is
// bypassed, which keeps prefixes from crowding out whole texts.
int CFont::FitCount(QPainter* pPainter, const char* pText, int nCount, int nLimit) const
{
    if (pText == nullptr || nCount <= 0)
        return 0;
    const QPaintDevice* pDevice = gdiobjects_detail::PainterDevice(pPainter);
    const QFontMetrics metrics(ToQFont(pDevice), const_cast<QPaintDevice*>(pDevice));
    for (int n = 1; n <= nCount; ++n) {
        if (metrics.horizontalAdvance(DecodeText(pText, n)) > nLimit)
            return n - 1;
    }
    return nCount;
}

// ---------------------------------------------------------------------------
// CRgn

IMPLEMENT_DYNAMIC(CRgn, CGdiObject)

CRgn::~CRgn()
{
    m_rects.clear();
}

BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2)
{
    // Corners may come in any order: (10, 20, 4, 5) is stored as (4, 5, 10, 20).
    m_rcBound = CRect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    // Old rectangles would otherwise take precedence over the new bounding rectangle.
    m_rects.clear();
    return Attach(this);
}

int CRgn::CopyRgn(const CRgn* pRgnSrc)
{
    if (pRgnSrc == nullptr) {
        // No source stands for the whole device; the stored rectangles are left as they were.
        m_bWholeDevice = 1;
        return NULLREGION;
    }
    if (pRgnSrc != this) {
        m_rcBound = pRgnSrc->m_rcBound;
        m_rects = pRgnSrc->m_rects;
    }
    return m_rects.empty() ? SIMPLEREGION : COMPLEXREGION;
}

int CRgn::CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode)
{
    if (nCombineMode != RGN_OR)
        return 0;
    // Collected apart from m_rects, because this region may itself be one of the sources.
    std::vector<CRect> rects;
    for (const CRgn* pRgn : {pRgn1, pRgn2}) {
        if (pRgn == nullptr)
            continue;
        // A source without a list contributes its bounding rectangle. Overlapping rectangles are
        // kept as they are.
        if (pRgn->m_rects.empty())
            rects.push_back(pRgn->m_rcBound);
        else
            rects.insert(rects.end(), pRgn->m_rects.begin(), pRgn->m_rects.end());
    }
    m_rects = std::move(rects);
    return 0;
}

int CRgn::GetRgnBox(LPRECT lpRect) const
{
    // CombineRgn does not touch m_rcBound, so with a list the box is computed from the rectangles.
    CRect box = m_rcBound;
    if (!m_rects.empty()) {
        box = m_rects.front();
        for (std::size_t i = 1; i < m_rects.size(); ++i)
            box.UnionRect(&box, &m_rects[i]);
    }
    if (lpRect != nullptr)
        *lpRect = box;
    // The whole-device mark decides the answer first, though the box has still been written.
    if (m_bWholeDevice)
        return NULLREGION;
    return m_rects.empty() ? SIMPLEREGION : COMPLEXREGION;
}

void CRgn::IntersectWithRect(const RECT& rect)
{
    if (m_rects.empty()) {
        m_rcBound.IntersectRect(&m_rcBound, &rect);
    } else {
        // Rectangles are clipped in place and never removed, since an empty list would bring the
        // bounding rectangle back into force.
        for (CRect& r : m_rects)
            r.IntersectRect(&r, &rect);
    }
    // Once clipped, the region no longer stands for the whole device.
    m_bWholeDevice = 0;
}

QRegion CRgn::ToQRegion() const
{
    if (m_rects.empty())
        return QRegion(m_rcBound.ToQRect());
    QRegion region;
    // Adding to a QRegion unites the areas, so overlaps count once.
    for (const CRect& r : m_rects)
        region += r.ToQRect();
    return region;
}

} // namespace bv
