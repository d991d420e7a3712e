/*
 * Draws a ruler band along the top or left edge of a zoom view and lets the user drag markers on
 * it. Painting, hit testing and dragging each read scroll position, page and zoom afresh from the
 * view, so the ruler holds no copy that could go stale. Marker positions are kept in logical units
 * from the page origin and become pixels only when drawn. A drag runs through HitTest, which picks
 * a marker id, DragMarker, which moves it, and EndDrag, which reports the result to a view that is
 * an IRulerDragSink.
 */
#include "UI/View/ViewRuler.h"

#include "AfxString.h"
#include "GDI/DC.h"
#include "GDI/GdiObjects.h"
#include "Score/Model/Properties.h"
#include "UI/View/ScrollZoomView.h"
#include "WinApi/WindowFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace bv {

namespace ruler_detail {

constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;
// Enough for any screen: a ruler never draws more marks than this.
constexpr int kMaxMarks = 20000;

int trunc(double d)
{
    if (!std::isfinite(d))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(d), static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

// Along the ruler and across it, as device points of this ruler.
CPoint at(bool bVertical, int along, int across)
{
    return bVertical ? CPoint(across, along) : CPoint(along, across);
}

void line(CDC* pDC, bool bVertical, int along1, int across1, int along2, int across2)
{
    const CPoint p1 = at(bVertical, along1, across1);
    const CPoint p2 = at(bVertical, along2, across2);
    pDC->MoveTo(p1.x, p1.y);
    pDC->LineTo(p2.x, p2.y);
}

} // namespace ruler_detail

double RulerScaleForZoom(double dZoom)
{
    int nUnits = 0;
    if (IPropertiesOwner* pApp = GetGlobalApp())
        nUnits = pApp->GetOptionInt(kOptionDisplayUnits);
    // The result is the pixel distance between whole ruler units: at zoom 1 it is 36 for unit 1
    // and 91.44 for unit 0, a ratio of 2.54. Other units get 1 pixel at any zoom.
    if (nUnits == 1)
        return 3600.0 * dZoom / 100.0;
    if (nUnits == 0)
        return 9144.0 * dZoom / 100.0;
    return 1.0;
}

RulerScaleMarks ComputeRulerScale(double a, double b, double c, double d)
{
    using ruler_detail::trunc;
    RulerScaleMarks marks;
    // Written as !(d > 0.0) so that NaN is refused as well; with a zero or negative d the loop
    // below would not reach 30.
    if (!(d > 0.0) || !std::isfinite(d) || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c))
        return marks;

    // Labels need at least 30 pixels between them, so k counts the units one step spans: d = 9
    // gives k = 4 and a step of 36.
    int k = 1;
    while (k * d < 30.0)
        ++k;
    const double g = k * d;
    const double f = g / 2.0;
    marks.step = g;
    marks.multiple = k;

    // Moves back from the page origin by whole units, then adds the scroll shift: a = -50, b =
    // 100, d = 36 gives 100 - 72 = 28 and h = -22.
    double h = trunc(a + (b - trunc(b / d) * d));
    // Marks more than two steps left of the corner never reach the band:
    // starting past them keeps a ruler far into a long score as cheap as
    // one at its start.
    const double dFirst = -(kRulerBand + 2.0 * g);
    // The jump is a whole number of steps, rounded down, so the remaining marks keep their places
    // and values.
    if (h < dFirst)
        h += std::floor((dFirst - h) / g) * g;
    // At least 1, because a d below 1 truncates to 0 and would cause a division by zero.
    const int nDivisor = std::max(1, trunc(d));
    for (double l = h; l < f + a + c && static_cast<int>(marks.labels.size()) < ruler_detail::kMaxMarks; l += g) {
        const long long nOffset =
            static_cast<long long>(trunc(l)) - static_cast<long long>(b) - static_cast<long long>(a);
        // Values count up on both sides of the page origin: with a = -50, b = 100 and d = 36, the
        // marks at -22, 14 and 50 are labelled 2, 1 and 0.
        marks.labels.push_back({trunc(l), static_cast<int>(std::llabs(nOffset / nDivisor))});
    }
    // Subdivisions are made only when a step is a single unit. With a step of 36 the ticks lie 18
    // pixels from the labels and the short ticks 9 pixels to either side of them.
    if (k != 1)
        return marks;
    for (double l = h - f; l < a + c && static_cast<int>(marks.ticks.size()) < ruler_detail::kMaxMarks; l += g)
        marks.ticks.push_back(trunc(l));
    for (double q = h - g / 4.0; q < a + c && static_cast<int>(marks.shortTicks.size()) < ruler_detail::kMaxMarks;
         q += g) {
        marks.shortTicks.push_back(trunc(q));
        marks.shortTicks.push_back(trunc(q + f));
    }
    return marks;
}

ViewRuler::ViewRuler(BOOL bVertical) : m_bVertical(bVertical ? 1 : 0) {}

ViewRuler::~ViewRuler() = default;

// A negative position becomes 0, the page origin. A marker with id 0 is drawn but cannot be
// dragged, since m_nDraggedId uses 0 for no marker.
void ViewRuler::AddMarker(int nPosition, int nID, BYTE side, BYTE simple)
{
    RulerMarker marker;
    marker.side = side;
    marker.simple = simple;
    marker.id = nID;
    marker.position = std::max(0, nPosition);
    m_markers.push_back(marker);
}

void ViewRuler::AddColouredMarker(int nPosition, int nID, BYTE side, BYTE simple, COLORREF fill, COLORREF dark,
                                  COLORREF light)
{
    AddMarker(nPosition, nID, side, simple);
    m_markers.back().fill = fill;
    m_markers.back().dark = dark;
    m_markers.back().light = light;
}

// False without a view or with a zoom that is not positive, so callers may divide by g.zoom. The
// page origin is in document pixels but the page length is logical, so only the length needs
// scaling.
bool ViewRuler::ReadGeometry(Geometry& g) const
{
    if (!m_pView)
        return false;
    m_pView->GetClientRect(&g.client);
    const CPoint ptScroll = m_pView->GetScrollPosition();
    const CPoint ptOrigin = m_pView->GetPageOrigin(1);
    const CPoint ptSize = m_pView->GetPageSize();
    g.scroll = m_bVertical ? ptScroll.y : ptScroll.x;
    g.pageOrigin = m_bVertical ? ptOrigin.y : ptOrigin.x;
    g.pageLength = m_bVertical ? ptSize.y : ptSize.x;
    g.zoom = m_pView->GetZoom();
    return g.zoom > 0.0;
}

// ---------------------------------------------------------------------------
// Painting

void ViewRuler::Paint(CDC* pDC)
{
    using namespace ruler_detail;
    Geometry g;
    if (!pDC || !ReadGeometry(g))
        return;
    const bool bVertical = m_bVertical != 0;

    const COLORREF face = GetSysColor(15);
    const COLORREF light = GetSysColor(22);
    const COLORREF shadow = GetSysColor(16);
    CPen penFace(PS_SOLID, 1, face);
    CBrush brushFace(face);
    CPen penLight(PS_SOLID, 1, light);
    CPen penShadow(PS_SOLID, 1, shadow);
    CPen penBlack(PS_SOLID, 1, kBlack);
    CBrush brushWhite(kWhite);

    pDC->SetViewportOrg(0, 0);
    CPen* pOldPen = pDC->SelectPen(&penFace);
    CBrush* pOldBrush = pDC->SelectBrush(&brushFace);

    // The band, its light outer and shadow inner edge.
    const int nLength = bVertical ? g.client.Height() : g.client.Width();
    if (bVertical)
        pDC->Rectangle(0, 0, kRulerBand, g.client.Height());
    else
        pDC->Rectangle(0, 0, g.client.Width(), kRulerBand);
    pDC->SelectPen(&penLight);
    line(pDC, bVertical, 0, 0, nLength, 0);
    pDC->SelectPen(&penShadow);
    line(pDC, bVertical, 0, kRulerBand - 1, nLength, kRulerBand - 1);

    // Along the ruler from here on, right of or below the corner.
    pDC->SetViewportOrg(bVertical ? CPoint(0, kRulerBand) : CPoint(kRulerBand, 0));
    // Where the page starts on the ruler: origin 20, scroll 120, zoom 10 and length 21000 give a
    // white strip from -100 to 2000.
    const int p = g.pageOrigin - g.scroll;
    const int nPageEnd = p + trunc(g.pageLength * g.zoom / 100.0);
    pDC->SelectPen(&penBlack);
    pDC->SelectBrush(&brushWhite);
    if (bVertical)
        pDC->Rectangle(3, p, 17, nPageEnd);
    else
        pDC->Rectangle(p, 3, nPageEnd, 17);

    PaintScale(pDC, g);

    for (const RulerMarker& marker : m_markers)
        PaintMarker(pDC, marker, trunc(marker.position * g.zoom / 100.0 + p));

    // The corner square.
    pDC->SetViewportOrg(0, 0);
    pDC->SelectPen(&penLight);
    pDC->SelectBrush(&brushFace);
    pDC->Rectangle(0, 0, kRulerBand, kRulerBand);
    pDC->SelectPen(&penShadow);
    pDC->MoveTo(18, 0);
    pDC->LineTo(18, 18);
    pDC->LineTo(0, 18);

    // The first pen and brush go back before the local ones are destroyed; GDI does not delete an
    // object that is still selected.
    pDC->SelectPen(pOldPen);
    pDC->SelectBrush(pOldBrush);
}

void ViewRuler::PaintScale(CDC* pDC, const Geometry& g)
{
    using namespace ruler_detail;
    const bool bVertical = m_bVertical != 0;
    const int nLength = bVertical ? g.client.Height() : g.client.Width();
    const RulerScaleMarks marks =
        ComputeRulerScale(-g.scroll, g.pageOrigin, static_cast<double>(nLength) + g.scroll, RulerScaleForZoom(g.zoom));

    // The font is made once and kept, as it does not depend on the zoom; 900 is 90 degrees in
    // tenths, so vertical labels read upwards.
    if (!m_pLabelFont) {
        LOGFONT lf{};
        lf.lfHeight = -10;
        lf.lfWeight = 400;
        lf.lfCharSet = 1;
        lf.lfPitchAndFamily = 32;
        if (bVertical) {
            lf.lfEscapement = 900;
            lf.lfOrientation = 900;
        }
        std::strncpy(lf.lfFaceName, "Arial", LF_FACESIZE - 1);
        m_pLabelFont = std::make_unique<CFont>();
        m_pLabelFont->CreateFontIndirect(&lf);
    }
    CFont* pOldFont = pDC->SelectFont(m_pLabelFont.get());
    const UINT nOldAlign = pDC->SetTextAlign(TA_CENTER | TA_BASELINE);
    const int nOldMode = pDC->SetBkMode(TRANSPARENT);
    const COLORREF oldColour = pDC->SetTextColor(kBlack);

    for (const RulerScaleMarks::Label& label : marks.labels) {
        CString text;
        text.Format("%i", label.value);
        const CPoint pt = at(bVertical, label.pos, 13);
        pDC->TextOut(pt.x, pt.y, text);
    }
    for (int l : marks.ticks)
        line(pDC, bVertical, l, 8, l, 12);
    for (int q : marks.shortTicks)
        line(pDC, bVertical, q, 9, q, 11);

    pDC->SetTextColor(oldColour);
    pDC->SetBkMode(nOldMode);
    pDC->SetTextAlign(nOldAlign);
    pDC->SelectFont(pOldFont);
}

void ViewRuler::PaintMarker(CDC* pDC, const RulerMarker& marker, int m)
{
    using namespace ruler_detail;
    const bool bVertical = m_bVertical != 0;
    if (bVertical && marker.simple) {
        CBrush brushFace(GetSysColor(15));
        CPen penBlack(PS_SOLID, 1, kBlack);
        CPen* pOldPen = pDC->SelectPen(&penBlack);
        CBrush* pOldBrush = pDC->SelectBrush(&brushFace);
        if (marker.side == 1) {
            pDC->Rectangle(2, m - 5, 4, m + 5);
            pDC->Rectangle(2, m - 1, 7, m + 1);
        } else {
            pDC->Rectangle(18, m - 5, 16, m + 5);
            pDC->Rectangle(18, m - 1, 13, m + 1);
        }
        pDC->SelectPen(pOldPen);
        pDC->SelectBrush(pOldBrush);
        return;
    }

    const bool bOuter = marker.side == 1;
    // The tip points to the middle of the band: side 1 has its base at 2 and its tip at 9, the
    // other side 17 and 10. HitTest splits the sides at 10 to match.
    const int t = bOuter ? 9 : 10;
    const int u = bOuter ? 4 : 15;
    const int v = bOuter ? 2 : 17;
    const POINT outline[5] = {at(bVertical, m, t), at(bVertical, m - 5, u), at(bVertical, m - 5, v),
                              at(bVertical, m + 5, v), at(bVertical, m + 5, u)};
    CBrush brushFill(marker.fill);
    CPen penBlack(PS_SOLID, 1, kBlack);
    CPen* pOldPen = pDC->SelectPen(&penBlack);
    CBrush* pOldBrush = pDC->SelectBrush(&brushFill);
    pDC->Polygon(outline, 5);

    // The bevel one pixel inside: light on the lit edges, dark on the rest.
    const int inward = bOuter ? 1 : -1;
    const CPoint inner[5] = {at(bVertical, m, t - inward), at(bVertical, m - 4, u), at(bVertical, m - 4, v + inward),
                             at(bVertical, m + 4, v + inward), at(bVertical, m + 4, u)};
    CPen penLight(PS_SOLID, 1, marker.light);
    CPen penDark(PS_SOLID, 1, marker.dark);
    for (int i = 0; i < 5; ++i) {
        const CPoint& from = inner[i];
        const CPoint& to = inner[(i + 1) % 5];
        const bool bLit = bOuter ? (i == 1 || i == 2) : i == 0;
        pDC->SelectPen(bLit ? &penLight : &penDark);
        pDC->MoveTo(from.x, from.y);
        pDC->LineTo(to.x, to.y);
    }
    pDC->SelectPen(pOldPen);
    pDC->SelectBrush(pOldBrush);
}

// ---------------------------------------------------------------------------
// Dragging

void ViewRuler::HitTest(int x, int y)
{
    m_nDraggedId = 0;
    Geometry g;
    if (!ReadGeometry(g))
        return;
    const int nAlong = m_bVertical ? y : x;
    const int nAcross = m_bVertical ? x : y;
    const double e = (static_cast<double>(g.scroll) + nAlong - g.pageOrigin - kRulerBand) * 100.0;
    const int f = ruler_detail::trunc(e / g.zoom);
    // Five pixels in logical units, the half width of a drawn marker: 200 pixels past the page
    // origin at zoom 10 give e = 20000, f = 2000 and a reach of 2050 - 2000 = 50.
    const int nReach = ruler_detail::trunc((e + 500.0) / g.zoom) - f;
    const BYTE side = nAcross < 10 ? 1 : 0;
    for (const RulerMarker& marker : m_markers) {
        // There is no early exit: of overlapping markers the last one wins, which is also the one
        // painted on top.
        if (marker.side == side && std::llabs(static_cast<long long>(marker.position) - f) < nReach)
            m_nDraggedId = marker.id;
    }
}

void ViewRuler::DragMarker(int nCoordinate)
{
    Geometry g;
    if (m_nDraggedId == 0 || !ReadGeometry(g))
        return;
    // The inverse of the marker formula in Paint; kRulerBand comes off because nCoordinate counts
    // from the window edge, while ruler positions start behind the corner.
    const double dPos =
        (static_cast<double>(g.scroll) - g.pageOrigin + nCoordinate - kRulerBand) * 100.0 / g.zoom;
    const int nPos = std::max(0, ruler_detail::trunc(dPos));
    for (RulerMarker& marker : m_markers) {
        if (marker.id == m_nDraggedId)
            marker.position = nPos;
    }
}

void ViewRuler::EndDrag()
{
    if (m_nDraggedId != 0) {
        const auto it = std::find_if(m_markers.begin(), m_markers.end(),
                                     [this](const RulerMarker& marker) { return marker.id == m_nDraggedId; });
        if (it != m_markers.end()) {
            // A click without movement is reported too, with the unchanged position. The cast
            // gives null for a missing view or one that is no sink, and then nothing is called.
            if (auto* pSink = dynamic_cast<IRulerDragSink*>(m_pView))
                pSink->OnRulerDragEnd(it->id, it->position);
        }
    }
    m_nDraggedId = 0;
}

} // namespace bv
