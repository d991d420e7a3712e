#include "GDI/DC.h"

#include "GDI/WindowBackBuffer.h"
#include "WinApi/SystemFunctions.h"
#include "Wnd.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace bv {

namespace dc_detail {

std::vector<CDC*>* g_registry = nullptr;

CFont& DefaultFont()
{
    static CFont font;
    return font;
}

void EnsureDefaultFont()
{
    CFont& font = DefaultFont();
    if (font.GetSafeHandle() == nullptr)
        font.CreateFont(10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Geneva");
}

// (int)(v + 0.5), truncating toward zero.
int HalfUp(double v)
{
    return static_cast<int>(v + 0.5);
}

void DeletePainter(QPainter* pPainter, bool bImagePainter)
{
    if (bImagePainter)
        delete static_cast<ImagePainter*>(pPainter);
    else
        delete pPainter;
}

// Zero-terminated text, or empty for null.
QByteArray TerminatedBytes(const char* pText)
{
    return pText != nullptr ? QByteArray(pText) : QByteArray();
}

} // namespace dc_detail

IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)

// ---------------------------------------------------------------------------
// Construction and painter ownership

CDC::CDC()
{
    Register();
}

CDC::CDC(CWnd* pWnd, QPainter* pPainter, QPaintEvent* pPaintEvent)
    : m_hDC(pPainter), m_hAttribDC(pPainter), m_pPaintEvent(pPaintEvent), m_pWnd(pWnd)
{
    if (m_hDC != nullptr) {
        QColor colour = m_hDC->brush().color();
        colour.setAlpha(0);
        m_hDC->setBrush(QBrush(colour, Qt::SolidPattern));
    }
    if (m_pWnd != nullptr) {
        ResetClipToWindow();
        ApplyClip();
    }
    Register();
}

void CDC::Register()
{
    dc_detail::EnsureDefaultFont();
    m_pFont = &dc_detail::DefaultFont();
    // A context without a window clips nothing until a clip is selected.
    m_clipRgn.SetWholeDevice(TRUE);
    if (dc_detail::g_registry == nullptr)
        dc_detail::g_registry = new std::vector<CDC*>;
    dc_detail::g_registry->push_back(this);
}

CDC::~CDC()
{
    if (m_bClipInstalled && m_hDC != nullptr && m_hDC->isActive())
        m_hDC->restore();
    m_bClipInstalled = false;
    ReleaseAttribPainter();
    EndOutputPainter();
    for (CGdiObject* pObject : m_ownedObjects) {
        pObject->DeleteObject();
        delete pObject;
    }
    m_ownedObjects.clear();
    if (dc_detail::g_registry != nullptr) {
        auto& reg = *dc_detail::g_registry;
        reg.erase(std::remove(reg.begin(), reg.end(), this), reg.end());
        if (reg.empty()) {
            delete dc_detail::g_registry;
            dc_detail::g_registry = nullptr;
        }
    }
}

void CDC::EndOutputPainter()
{
    QPainter* pPainter = m_hDC;
    m_hDC = nullptr;
    if (pPainter != nullptr)
        dc_detail::DeletePainter(pPainter, m_bImagePainter);
    m_bImagePainter = false;
    if (WindowBackBuffer* pBuffer = m_pBackBuffer.data()) {
        m_pBackBuffer = nullptr;
        pBuffer->EndImmediate();
    }
}

void CDC::SetAttribPainter(QPainter* pPainter) { m_hAttribDC = pPainter; }
void CDC::AttachPainter(QPainter* pPainter) { m_hDC = pPainter; }
void CDC::ReleaseAttribPainter() { m_hAttribDC = nullptr; }
void CDC::ReleaseOutputPainter() { m_hDC = nullptr; }

void CDC::SetBackBuffer(WindowBackBuffer* pBuffer) { m_pBackBuffer = pBuffer; }
WindowBackBuffer* CDC::GetBackBuffer() const { return m_pBackBuffer.data(); }

BOOL CDC::Attach(QPainter* pPainter)
{
    if (pPainter == nullptr)
        return 0;
    m_hDC = pPainter;
    SetAttribPainter(pPainter);
    return 1;
}

QPainter* CDC::Detach()
{
    // The painter goes back without the clip this context installed.
    if (m_bClipInstalled && m_hDC != nullptr && m_hDC->isActive())
        m_hDC->restore();
    m_bClipInstalled = false;
    ReleaseAttribPainter();
    QPainter* pPainter = m_hDC;
    m_hDC = nullptr;
    m_bImagePainter = false;
    return pPainter;
}

BOOL CDC::DeleteDC()
{
    if (m_hDC == nullptr)
        return 0;
    ReleaseAttribPainter();
    m_bClipInstalled = false;
    EndOutputPainter();
    return 1;
}

CDC* CDC::FromHandle(QPainter* pPainter)
{
    if (dc_detail::g_registry == nullptr || pPainter == nullptr)
        return nullptr;
    for (CDC* pDC : *dc_detail::g_registry)
        if (pDC->m_hDC == pPainter)
            return pDC;
    return nullptr;
}

bool CDC::AttachBitmapBits(CBitmap* pBitmap)
{
    if (pBitmap == nullptr || pBitmap->GetRawBits() == nullptr)
        return false;
    if (m_hDC != nullptr) {
        if (m_bClipInstalled && m_hDC->isActive())
            m_hDC->restore();
        m_bClipInstalled = false;
        ReleaseAttribPainter();
        EndOutputPainter();
    }
    auto* pPainter = new ImagePainter(pBitmap->GetRawBits(), pBitmap->GetRawWidth(), pBitmap->GetRawHeight());
    m_hDC = pPainter;
    SetAttribPainter(pPainter);
    m_bImagePainter = true;
    ApplyClip();
    return true;
}

void CDC::AddOwnedObject(CGdiObject* pObject)
{
    if (pObject != nullptr)
        m_ownedObjects.push_back(pObject);
}

// ---------------------------------------------------------------------------
// Coordinates and attributes

CFont* CDC::SelectFont(CFont* pFont)
{
    CFont* pOld = m_pFont;
    m_pFont = pFont;
    return pOld;
}

COLORREF CDC::SetBkColor(COLORREF crColor)
{
    const COLORREF old = m_crBkColor;
    m_crBkColor = crColor;
    return old;
}

COLORREF CDC::SetTextColor(COLORREF crColor)
{
    const COLORREF old = m_crTextColor;
    m_crTextColor = crColor;
    return old;
}

int CDC::SetMapMode(int) { return 0; }

CPoint CDC::SetViewportOrg(int x, int y)
{
    const CPoint old = m_ptViewportOrg;
    m_ptViewportOrg = CPoint(x, y);
    return old;
}

CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight)
{
    const CPoint old = m_ptViewportOrg;
    m_ptViewportOrg.Offset(nWidth, nHeight);
    return old;
}

CSize CDC::SetViewportExt(int, int) { return CSize(0, 0); }
CSize CDC::SetWindowExt(int, int) { return CSize(0, 0); }

int CDC::GetClipBox(LPRECT lpRect) const
{
    return m_clipRgn.GetRgnBox(lpRect);
}

CPoint CDC::MoveTo(int x, int y)
{
    const CPoint old = m_ptCurrent;
    m_ptCurrent = CPoint(x + m_ptViewportOrg.x, y + m_ptViewportOrg.y);
    return old;
}

int CDC::SetBkMode(int nBkMode)
{
    const int old = m_nBkMode;
    m_nBkMode = nBkMode;
    return old;
}

UINT CDC::SetTextAlign(UINT nFlags)
{
    const UINT old = m_nTextAlign;
    m_nTextAlign = nFlags;
    return old;
}

CPen* CDC::SelectPen(CPen* pPen)
{
    CPen* pOld = m_pPen;
    m_pPen = pPen;
    return pOld;
}

CBrush* CDC::SelectBrush(CBrush* pBrush)
{
    CBrush* pOld = m_pBrush;
    m_pBrush = pBrush;
    return pOld;
}

CBitmap* CDC::SelectBitmap(CBitmap*)
{
    return nullptr;
}

int CDC::GetDeviceCaps(int nIndex) const
{
    QPainter* pPainter = m_hAttribDC != nullptr ? m_hAttribDC : m_hDC;
    const QPaintDevice* pDevice = pPainter != nullptr ? pPainter->device() : nullptr;
    if (pDevice == nullptr)
        return 0;
    if (nIndex == LOGPIXELSX)
        return pDevice->logicalDpiX();
    if (nIndex == LOGPIXELSY)
        return pDevice->logicalDpiY();
    return 0;
}

// ---------------------------------------------------------------------------
// Clipping

void CDC::ResetClipToWindow()
{
    if (m_pWnd == nullptr)
        return;
    CRect rc;
    m_pWnd->GetClientRect(&rc);
    m_clipRgn.CreateRectRgn(rc.left, rc.top, rc.right, rc.bottom);
    m_clipRgn.SetWholeDevice(TRUE);
}

namespace dc_detail {

void InstallClip(QPainter* pPainter, bool& bInstalled, const CRgn& rgn)
{
    if (pPainter == nullptr || !pPainter->isActive())
        return;
    if (bInstalled) {
        pPainter->restore();
        bInstalled = false;
    }
    if (rgn.IsWholeDevice())
        return;
    pPainter->save();
    bInstalled = true;
    pPainter->setClipping(true);
    if (rgn.GetRects().empty())
        pPainter->setClipRect(rgn.GetBoundingRect().ToQRect(), Qt::ReplaceClip);
    else
        pPainter->setClipRegion(rgn.ToQRegion(), Qt::ReplaceClip);
}

} // namespace dc_detail

void CDC::ApplyClip()
{
    dc_detail::InstallClip(m_hDC, m_bClipInstalled, m_clipRgn);
}

int CDC::SelectClipRgn(CRgn* pRgn)
{
    if (pRgn != nullptr) {
        m_clipRgn.CopyRgn(pRgn);
        m_clipRgn.SetWholeDevice(FALSE);
    } else {
        ResetClipToWindow();
        m_clipRgn.SetWholeDevice(TRUE);
    }
    ApplyClip();
    return 1;
}

int CDC::IntersectClipRect(int x1, int y1, int x2, int y2)
{
    const RECT rc{x1, y1, x2, y2};
    m_clipRgn.IntersectWithRect(rc);
    ApplyClip();
    return 1;
}

// ---------------------------------------------------------------------------
// Drawing

namespace dc_detail {

// The painter's form of a pen. Qt's raster engine draws a pen thinner than a
// pixel as a one-pixel line faded by its width; a thin pen (0.9, the width of
// every pen created thinner) is handed over one pixel wide, so its lines
// cover the same pixels in the pen's full colour.
QPen PainterPen(const QPen& pen)
{
    if (pen.widthF() <= 0 || pen.widthF() >= 1)
        return pen;
    QPen full(pen);
    full.setWidthF(1);
    return full;
}

void UsePen(QPainter* p, const CPen* pPen)
{
    if (pPen != nullptr)
        p->setPen(PainterPen(pPen->m_pen));
}

void UseBrush(QPainter* p, const CBrush* pBrush)
{
    if (pBrush != nullptr)
        p->setBrush(pBrush->m_brush);
}

// Whether Qt's outline of the rectangle is exactly its border pixels, each
// in the pen's colour: a solid, opaque, one-pixel pen, not antialiased, on a
// painter that moves by whole pixels, blends normally and does not clip,
// and a rectangle inside the device (Qt's stroke leaves out a corner pixel
// of one the device's edge cuts).
bool IsPlainHairline(QPainter* p, const QPen& pen, const QRect& rect)
{
    if (pen.style() != Qt::SolidLine || pen.widthF() > 1 || pen.brush().style() != Qt::SolidPattern ||
        pen.color().alpha() != 255 || p->testRenderHint(QPainter::Antialiasing) ||
        p->compositionMode() != QPainter::CompositionMode_SourceOver || p->hasClipping())
        return false;
    const QTransform transform = p->deviceTransform();
    if (transform.type() > QTransform::TxTranslate || transform.dx() != std::floor(transform.dx()) ||
        transform.dy() != std::floor(transform.dy()))
        return false;
    const QPaintDevice* pDevice = p->device();
    return pDevice != nullptr && QRect(0, 0, pDevice->width(), pDevice->height())
                                     .contains(rect.translated(static_cast<int>(transform.dx()),
                                                               static_cast<int>(transform.dy())));
}

} // namespace dc_detail

BOOL CDC::LineTo(int x, int y)
{
    const CPoint to(x + m_ptViewportOrg.x, y + m_ptViewportOrg.y);
    if (m_hDC != nullptr) {
        dc_detail::UsePen(m_hDC, m_pPen);
        const QLineF line(m_ptCurrent.x + 0.5, m_ptCurrent.y + 0.5, to.x + 0.5, to.y + 0.5);
        m_hDC->drawLines(&line, 1);
    }
    m_ptCurrent = to;
    return 1;
}

BOOL CDC::Rectangle(int x1, int y1, int x2, int y2)
{
    if (m_hDC == nullptr)
        return 1;
    const int l = std::min(x1, x2) + m_ptViewportOrg.x;
    const int t = std::min(y1, y2) + m_ptViewportOrg.y;
    const int w = std::abs(x2 - x1);
    const int h = std::abs(y2 - y1);
    dc_detail::UseBrush(m_hDC, m_pBrush);
    if (m_pPen != nullptr && m_pPen->m_nStyle == PS_NULL) {
        m_hDC->fillRect(QRect(l, t, w - 1, h - 1), m_hDC->brush());
        return 1;
    }
    if (m_pPen != nullptr) {
        dc_detail::UsePen(m_hDC, m_pPen);
    } else {
        QPen pen(QColor(0, 0, 0));
        pen.setWidthF(0.9);
        m_hDC->setPen(dc_detail::PainterPen(pen));
    }
    const QPen pen = m_hDC->pen();
    if (w > 1 && h > 1 && dc_detail::IsPlainHairline(m_hDC, pen, QRect(l, t, w, h))) {
        // The inside, then the four edges, as fills: the same pixels as the
        // fill under a stroked outline at a fraction of its cost.
        if (w > 2 && h > 2)
            m_hDC->fillRect(QRect(l + 1, t + 1, w - 2, h - 2), m_hDC->brush());
        const QBrush edge = pen.brush();
        m_hDC->fillRect(QRect(l, t, w, 1), edge);
        m_hDC->fillRect(QRect(l, t + h - 1, w, 1), edge);
        if (h > 2) {
            m_hDC->fillRect(QRect(l, t + 1, 1, h - 2), edge);
            m_hDC->fillRect(QRect(l + w - 1, t + 1, 1, h - 2), edge);
        }
        return 1;
    }
    m_hDC->fillRect(QRect(l, t, w - 1, h - 1), m_hDC->brush());
    if ((w == 1 || h == 1) && pen.widthF() <= 1) {
        // A one-pixel outline of a rectangle one pixel wide or high covers
        // all its pixels; Qt's outline of a rectangle of no width would leave
        // out the first row or column.
        m_hDC->fillRect(QRect(l, t, w, h), pen.brush());
        return 1;
    }
    const QBrush brush = m_hDC->brush();
    m_hDC->setBrush(Qt::NoBrush);
    m_hDC->drawRect(QRectF(l + 0.5, t + 0.5, w - 1, h - 1));
    m_hDC->setBrush(brush);
    return 1;
}

BOOL CDC::Ellipse(int x1, int y1, int x2, int y2)
{
    if (m_hDC == nullptr)
        return 1;
    const int l = std::min(x1, x2) + m_ptViewportOrg.x;
    const int t = std::min(y1, y2) + m_ptViewportOrg.y;
    dc_detail::UsePen(m_hDC, m_pPen);
    dc_detail::UseBrush(m_hDC, m_pBrush);
    m_hDC->drawEllipse(QRectF(l + 0.5, t + 0.5, std::abs(x2 - x1) - 1, std::abs(y2 - y1) - 1));
    return 1;
}

BOOL CDC::Polygon(const POINT* lpPoints, int nCount)
{
    if (m_hDC == nullptr || lpPoints == nullptr || nCount <= 0)
        return 1;
    QPolygon polygon;
    polygon.reserve(nCount);
    for (int i = 0; i < nCount; ++i)
        polygon << QPoint(dc_detail::HalfUp(double(lpPoints[i].x) + m_ptViewportOrg.x),
                          dc_detail::HalfUp(double(lpPoints[i].y) + m_ptViewportOrg.y));
    dc_detail::UsePen(m_hDC, m_pPen);
    dc_detail::UseBrush(m_hDC, m_pBrush);
    m_hDC->drawPolygon(polygon, Qt::OddEvenFill);
    return 1;
}

BOOL CDC::PolyBezier(const POINT* lpPoints, int nCount)
{
    // One cubic segment needs four points.
    if (lpPoints == nullptr || nCount < 4)
        return 0;
    if (m_hDC == nullptr)
        return 1;
    const double ox = m_ptViewportOrg.x;
    const double oy = m_ptViewportOrg.y;
    auto pt = [&](int i) {
        return QPointF(dc_detail::HalfUp(lpPoints[i].x + ox), dc_detail::HalfUp(lpPoints[i].y + oy));
    };
    QPainterPath path(QPointF(lpPoints[0].x + ox + 0.5, lpPoints[0].y + oy + 0.5));
    path.cubicTo(pt(1), pt(2), pt(3));
    m_hDC->save();
    dc_detail::UsePen(m_hDC, m_pPen);
    m_hDC->setBrush(Qt::NoBrush);
    m_hDC->drawPath(path);
    m_hDC->restore();
    return 1;
}

BOOL CDC::FillRect(LPCRECT lpRect, CBrush* pBrush)
{
    if (m_hDC == nullptr || lpRect == nullptr)
        return 1;
    if (pBrush != nullptr)
        m_hDC->setBrush(pBrush->m_brush);
    const QRect rect(dc_detail::HalfUp(double(lpRect->left) + m_ptViewportOrg.x),
                     dc_detail::HalfUp(double(lpRect->top) + m_ptViewportOrg.y),
                     lpRect->right - lpRect->left, lpRect->bottom - lpRect->top);
    m_hDC->fillRect(rect, m_hDC->brush());
    return 1;
}

BOOL CDC::FillSolidRect(LPCRECT lpRect, COLORREF crColor)
{
    if (lpRect == nullptr)
        return 1;
    return FillSolidRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                         lpRect->bottom - lpRect->top, crColor);
}

BOOL CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF crColor)
{
    if (m_hDC == nullptr)
        return 1;
    const CBrush brush(crColor);
    m_hDC->setBrush(brush.m_brush);
    m_hDC->fillRect(QRectF(x + m_ptViewportOrg.x + 0.5, y + m_ptViewportOrg.y + 0.5, cx, cy),
                    brush.m_brush);
    return 1;
}

BOOL CDC::PatBlt(int x, int y, int nWidth, int nHeight, DWORD)
{
    if (m_hDC == nullptr)
        return 1;
    dc_detail::UseBrush(m_hDC, m_pBrush);
    const QRect rect(dc_detail::HalfUp(double(x) + m_ptViewportOrg.x),
                     dc_detail::HalfUp(double(y) + m_ptViewportOrg.y), nWidth, nHeight);
    m_hDC->fillRect(rect, m_hDC->brush());
    return 1;
}

void CDC::FrameRect(LPCRECT lpRect, CBrush* pBrush)
{
    if (m_hDC == nullptr || lpRect == nullptr || pBrush == nullptr)
        return;
    const int l = std::min(lpRect->left, lpRect->right) + m_ptViewportOrg.x;
    const int t = std::min(lpRect->top, lpRect->bottom) + m_ptViewportOrg.y;
    const int w = std::abs(lpRect->right - lpRect->left);
    const int h = std::abs(lpRect->bottom - lpRect->top);
    m_hDC->save();
    m_hDC->setPen(QPen(pBrush->m_brush, 1, Qt::SolidLine));
    m_hDC->setBrush(Qt::NoBrush);
    m_hDC->drawRect(QRectF(l + 0.5, t + 0.5, w - 1, h - 1));
    m_hDC->restore();
}

void CDC::DrawDragRect(LPCRECT lpRect)
{
    if (m_hDC == nullptr || lpRect == nullptr)
        return;
    const double l = lpRect->left + m_ptViewportOrg.x + 0.5;
    const double t = lpRect->top + m_ptViewportOrg.y + 0.5;
    const int w = lpRect->right - lpRect->left;
    const int h = lpRect->bottom - lpRect->top;
    m_hDC->fillRect(QRectF(l, t, w, h), QColor(127, 127, 255, 51));
    QPen pen(QColor(127, 127, 255, 229));
    pen.setWidthF(2);
    m_hDC->setPen(pen);
    m_hDC->setBrush(Qt::NoBrush);
    m_hDC->drawRect(QRectF(l, t, w - 1, h - 1));
}

void CDC::DrawBitmap(LPCRECT lpDest, CBitmap* pBitmap, LPCRECT lpSource)
{
    if (m_hDC == nullptr || lpDest == nullptr || pBitmap == nullptr || pBitmap->GetPixmap() == nullptr)
        return;
    const QPixmap& pixmap = *pBitmap->GetPixmap();
    QRect source(0, 0, pixmap.width(), pixmap.height());
    if (lpSource != nullptr && !CRect(*lpSource).IsRectNull())
        source = CRect(*lpSource).ToQRect();
    m_hDC->drawPixmap(CRect(*lpDest).ToQRect(), pixmap, source);
}

void CDC::MakeBrushOpaque()
{
    if (m_hDC == nullptr)
        return;
    QColor colour = m_hDC->brush().color();
    colour.setAlpha(255);
    m_hDC->setBrush(QBrush(colour, Qt::SolidPattern));
}

void CDC::MakeBrushTransparent()
{
    if (m_hDC == nullptr)
        return;
    QColor colour = m_hDC->brush().color();
    colour.setAlpha(0);
    m_hDC->setBrush(QBrush(colour, Qt::SolidPattern));
}

// ---------------------------------------------------------------------------
// Text

BOOL CDC::TextOut(int x, int y, const char* lpszString, int nCount)
{
    if (m_hDC == nullptr || lpszString == nullptr)
        return 1;
    double px = x + m_ptViewportOrg.x;
    double py = y + m_ptViewportOrg.y;
    const QColor textColour = COLORREFToQColor(m_crTextColor);

    if (m_pFont == nullptr) {
        m_hDC->setBrush(QBrush(textColour, Qt::SolidPattern));
        m_hDC->save();
        m_hDC->setPen(textColour);
        m_hDC->drawText(QPointF(static_cast<int>(px), static_cast<int>(py)),
                        QString::fromLatin1(lpszString, std::max(0, nCount)));
        m_hDC->restore();
        return 1;
    }

    const LOGFONT& lf = m_pFont->m_logFont;
    const int w = m_pFont->GetTextWidth(m_hDC, lpszString, nCount);
    double f = 1.0;
    // An empty or zero-width text is drawn unstretched.
    if (lf.lfWidth != 0 && nCount > 0 && w > 0)
        f = lf.lfWidth / (static_cast<double>(w) / nCount);
    const bool vertical = lf.lfOrientation == 900;
    const int h = std::abs(lf.lfHeight);
    const UINT horz = m_nTextAlign & 6;
    const UINT vert = m_nTextAlign & 0x18;
    if (horz == TA_CENTER) {
        if (vertical)
            py = static_cast<int>(py + w * f * 0.5);
        else
            px = static_cast<int>(px - w * f * 0.5);
    } else if (horz == TA_RIGHT) {
        if (vertical)
            py = static_cast<int>(py + w * f);
        else
            px = static_cast<int>(px - w * f);
    }
    if (vert == TA_TOP) {
        const double l = h * f;
        if (vertical)
            px = static_cast<int>(px + l);
        else
            py = static_cast<int>(py + l);
    } else if (vert == TA_BOTTOM) {
        const double l = std::abs(lf.lfHeight / 4) * f;
        if (vertical)
            px = static_cast<int>(px - l);
        else
            py = static_cast<int>(py - l);
    }
    const int ix = static_cast<int>(px);
    const int iy = static_cast<int>(py);

    if (lf.lfCharSet == SYMBOL_CHARSET) {
        m_hDC->setBrush(QBrush(textColour, Qt::SolidPattern));
        m_hDC->save();
        m_pFont->ApplyToPainter(m_hDC);
        m_hDC->setPen(textColour);
        m_hDC->drawText(QPointF(ix, iy), m_pFont->DecodeText(lpszString, nCount));
        m_hDC->restore();
        return 1;
    }

    const QString text = QString::fromUtf8(lpszString);
    m_hDC->setPen(textColour);
    m_hDC->save();
    m_hDC->setFont(m_pFont->ToQFont(m_hDC->device()));
    m_hDC->save();
    m_hDC->scale(f, 1.0);
    if (vertical) {
        m_hDC->rotate(-90);
        m_hDC->translate(-iy, ix / f);
        m_hDC->drawText(QPointF(0, 0), text);
    } else if (lf.lfOrientation == 0) {
        m_hDC->drawText(QPointF(static_cast<int>(ix / f), iy), text);
    }
    m_hDC->restore();
    m_hDC->restore();
    return 1;
}

int CDC::DrawText(const char* lpszString, int, LPRECT lpRect, UINT nFormat)
{
    if (lpszString == nullptr || m_pFont == nullptr || lpRect == nullptr || m_hDC == nullptr)
        return 0;
    QByteArray bytes = dc_detail::TerminatedBytes(lpszString);
    CRect rect(*lpRect);
    rect.OffsetRect(m_ptViewportOrg.x, m_ptViewportOrg.y);
    int w = m_pFont->GetTextWidth(m_hDC, bytes.constData(), bytes.size());

    if ((nFormat & DT_END_ELLIPSIS) != 0 && w > rect.Width()) {
        const int e = m_pFont->GetTextWidth(m_hDC, "...", 3);
        int n = m_pFont->FitCount(m_hDC, bytes.constData(), bytes.size(), rect.Width() - e);
        if (m_pFont->m_logFont.lfCharSet != SYMBOL_CHARSET) {
            // Never end inside a multi-byte character.
            while (n > 0 && n < bytes.size() && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
                --n;
        }
        bytes = bytes.left(n) + "...";
        w = m_pFont->GetTextWidth(m_hDC, bytes.constData(), bytes.size());
    }

    const bool clip = (nFormat & DT_NOCLIP) == 0;
    if (clip) {
        CRgn temporary;
        temporary.CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
        dc_detail::InstallClip(m_hDC, m_bClipInstalled, temporary);
    }

    int x;
    if (nFormat & DT_CENTER)
        x = (rect.left - w + rect.right) / 2;
    else if (nFormat & DT_RIGHT)
        x = rect.right - w;
    else
        x = rect.left;
    const int h = std::abs(m_pFont->m_logFont.lfHeight);
    int y;
    if (nFormat & DT_VCENTER)
        y = (h + rect.top + rect.bottom) / 2;
    else if (nFormat & DT_BOTTOM)
        y = rect.bottom - h / 2;
    else
        y = rect.top + 3 * h / 4;

    m_hDC->save();
    m_hDC->setBrush(QBrush(COLORREFToQColor(m_crBkColor), Qt::SolidPattern));
    m_hDC->setPen(COLORREFToQColor(m_crTextColor));
    m_pFont->ApplyToPainter(m_hDC);
    m_hDC->drawText(QPointF(x, y), m_pFont->DecodeText(bytes.constData(), bytes.size()));
    m_hDC->restore();
    if (clip)
        ApplyClip();
    return 0;
}

BOOL CDC::ExtTextOut(int x, int, UINT nOptions, LPCRECT lpRect, const CString& str, const int*)
{
    if (m_pFont == nullptr || m_hDC == nullptr || lpRect == nullptr)
        return 0;
    CRect rect(*lpRect);
    rect.OffsetRect(m_ptViewportOrg.x, m_ptViewportOrg.y);
    const bool clip = (nOptions & ETO_CLIPPED) != 0;
    if (clip) {
        CRgn temporary;
        if (m_clipRgn.IsWholeDevice()) {
            temporary.CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
        } else {
            temporary.CopyRgn(&m_clipRgn);
            temporary.IntersectWithRect(rect);
        }
        dc_detail::InstallClip(m_hDC, m_bClipInstalled, temporary);
    }
    const QColor textColour = COLORREFToQColor(m_crTextColor);
    m_hDC->setBrush(QBrush(textColour, Qt::SolidPattern));
    m_pFont->ApplyToPainter(m_hDC);
    m_hDC->save();
    m_hDC->setPen(textColour);
    m_hDC->drawText(QPointF(x, rect.top + std::abs(m_pFont->m_logFont.lfHeight)),
                    QString::fromUtf8(str.GetString(), str.GetLength()));
    m_hDC->restore();
    if (clip)
        ApplyClip();
    return 0;
}

CSize CDC::GetTextExtent(const CString& str) const
{
    if (m_pFont == nullptr)
        return CSize(0, 0);
    return CSize(m_pFont->GetTextWidth(m_hAttribDC != nullptr ? m_hAttribDC : m_hDC, str.GetString(), str.GetLength()),
                 m_pFont->m_logFont.lfHeight);
}

CSize CDC::GetTextExtent(const char* lpszString, int nCount) const
{
    if (m_pFont == nullptr)
        return CSize(0, 0);
    return CSize(m_pFont->GetTextWidth(m_hAttribDC != nullptr ? m_hAttribDC : m_hDC, lpszString, nCount),
                 std::abs(m_pFont->m_logFont.lfHeight));
}

BOOL CDC::GetTextMetrics(LPTEXTMETRIC lpMetrics) const
{
    if (lpMetrics == nullptr || m_pFont == nullptr)
        return 0;
    LOGFONT lf;
    m_pFont->GetLogFont(&lf);
    const QString face = QString::fromUtf8(lf.lfFaceName, static_cast<int>(strnlen(lf.lfFaceName, LF_FACESIZE)));
    QString styled;
    if (lf.lfItalic && lf.lfWeight > FW_NORMAL)
        styled = face + QStringLiteral(" Bold Italic");
    else if (lf.lfItalic)
        styled = face + QStringLiteral(" Italic");
    else if (lf.lfWeight > FW_NORMAL)
        styled = face + QStringLiteral(" Bold");
    else
        styled = face;
    if (styled.isEmpty())
        return 0;
    const QByteArray styledBytes = styled.toUtf8();
    std::memset(lf.lfFaceName, 0, sizeof(lf.lfFaceName));
    std::memcpy(lf.lfFaceName, styledBytes.constData(),
                std::min<std::size_t>(static_cast<std::size_t>(styledBytes.size()), LF_FACESIZE - 1));
    CFont temporary;
    temporary.CreateFontIndirect(&lf);
    QPainter* pPainter = m_hAttribDC != nullptr ? m_hAttribDC : m_hDC;
    QPaintDevice* pDevice = pPainter != nullptr ? pPainter->device() : nullptr;
    const QFontMetrics metrics = pDevice != nullptr ? QFontMetrics(temporary.ToQFont(pDevice), pDevice)
                                                    : QFontMetrics(temporary.ToQFont(nullptr));
    std::memset(lpMetrics, 0, sizeof(TEXTMETRIC));
    lpMetrics->tmHeight = lf.lfHeight;
    lpMetrics->tmAscent = metrics.ascent();
    lpMetrics->tmDescent = metrics.descent();
    lpMetrics->tmInternalLeading = std::max<LONG>(0, metrics.ascent() + metrics.descent() - lf.lfHeight);
    lpMetrics->tmExternalLeading = metrics.leading();
    lpMetrics->tmAveCharWidth = metrics.averageCharWidth();
    lpMetrics->tmMaxCharWidth = metrics.maxWidth();
    lpMetrics->tmWeight = lf.lfWeight;
    lpMetrics->tmItalic = lf.lfItalic;
    lpMetrics->tmUnderlined = lf.lfUnderline;
    lpMetrics->tmStruckOut = lf.lfStrikeOut;
    lpMetrics->tmPitchAndFamily = lf.lfPitchAndFamily;
    lpMetrics->tmCharSet = 0;
    return 1;
}

int CDC::SetROP2(int nDrawMode)
{
    if (m_hDC == nullptr)
        return 0;
    // The mode is read back from the painter, so that a painter state the
    // caller saved and restored answers truly.
    const QPainter::CompositionMode current = m_hDC->compositionMode();
    const int nPrevious = current == QPainter::RasterOp_NotSource                ? R2_NOT
                          : current == QPainter::RasterOp_SourceXorDestination ? R2_XORPEN
                                                                                 : R2_COPYPEN;
    if (nDrawMode == R2_NOT) {
        m_hDC->setCompositionMode(QPainter::RasterOp_NotSource);
    } else if (nDrawMode == R2_XORPEN) {
        // Drawing the same picture twice gives the pixels back.
        m_hDC->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    } else if (nDrawMode == R2_COPYPEN) {
        m_hDC->setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        ReportNotImplemented("SetROP2::Mode", "Source/Mac/MacMFC/GDI/DC.cpp", __LINE__);
    }
    return nPrevious;
}

BOOL CDC::CreateCompatibleDC(CDC*) { return 0; }

BOOL CDC::BitBlt(int, int, int, int, CDC*, int, int, DWORD) { return 0; }

// ---------------------------------------------------------------------------

CPaintDC::CPaintDC(CWnd*) : CDC() {}

CPaintDC::~CPaintDC() = default;

} // namespace bv
