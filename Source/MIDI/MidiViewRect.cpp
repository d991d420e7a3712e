/*
 * Keeps the drawn rectangles of MIDI events, links the pieces of an event that spans several
 * cells, and paints them. The links form a doubly linked chain, and the setters, the destructor
 * and the walks in both directions rely on the two sides agreeing. Model coordinates are relative
 * to a cell; GetCellBounds adds the cell's corner, while Draw goes through ToPixels alone and
 * expects the device origin at the cell. The highlight count is shared by the whole chain, and the
 * fill colour follows from it or from the event's selection.
 */
#include "MIDI/MidiViewRect.h"

#include "GDI/DC.h"
#include "GDI/GdiObjects.h"
#include "MIDI/MidiTrackEvent.h"

#include <algorithm>

namespace bv {

// --- CMidiRect -----------------------------------------------------------------

CMidiRect::CMidiRect(const CRect& rect, CMidiTrackEvent* pEvent) : CRect(rect), m_pEvent(pEvent) {}

// Each neighbour's link is cleared only if it still points here. The neighbours are not joined to
// each other, so destroying a middle piece leaves two separate chains.
CMidiRect::~CMidiRect()
{
    if (m_pPrevious && m_pPrevious->m_pNext == this)
        m_pPrevious->m_pNext = nullptr;
    if (m_pNext && m_pNext->m_pPrevious == this)
        m_pNext->m_pPrevious = nullptr;
}

// Relinks both sides at once. With A and B linked, C.SetPrevious(A) first clears B's previous
// link, then makes C the next of A, so no piece keeps a link that is not returned.
void CMidiRect::SetPrevious(CMidiRect* pRect)
{
    if (m_pPrevious == pRect)
        return;
    if (m_pPrevious && m_pPrevious->m_pNext == this)
        m_pPrevious->m_pNext = nullptr;
    m_pPrevious = pRect;
    if (pRect) {
        if (pRect->m_pNext && pRect->m_pNext != this && pRect->m_pNext->m_pPrevious == pRect)
            pRect->m_pNext->m_pPrevious = nullptr;
        pRect->m_pNext = this;
    }
}

void CMidiRect::SetNext(CMidiRect* pRect)
{
    if (m_pNext == pRect)
        return;
    if (m_pNext && m_pNext->m_pPrevious == this)
        m_pNext->m_pPrevious = nullptr;
    m_pNext = pRect;
    if (pRect) {
        if (pRect->m_pPrevious && pRect->m_pPrevious != this && pRect->m_pPrevious->m_pNext == pRect)
            pRect->m_pPrevious->m_pNext = nullptr;
        pRect->m_pPrevious = this;
    }
}

CMidiRect* CMidiRect::GetFirstPiece()
{
    CMidiRect* pRect = this;
    // The comparison with this ends the walk should the links form a ring.
    while (pRect->m_pPrevious && pRect->m_pPrevious != this)
        pRect = pRect->m_pPrevious;
    return pRect;
}

CRect CMidiRect::GetCellBounds() const
{
    CRect rect(*this);
    rect.OffsetRect(m_ptCell);
    return rect;
}

CRect CMidiRect::GetChainBounds() const
{
    CRect bounds = GetCellBounds();
    // Both walks start beside this piece and end at null or on coming back to it.
    for (const CMidiRect* p = m_pPrevious; p && p != this; p = p->m_pPrevious) {
        const CRect piece = p->GetCellBounds();
        bounds.UnionRect(&bounds, &piece);
    }
    for (const CMidiRect* p = m_pNext; p && p != this; p = p->m_pNext) {
        const CRect piece = p->GetCellBounds();
        bounds.UnionRect(&bounds, &piece);
    }
    return bounds;
}

void CMidiRect::AddHighlight(CMidiRect* pRect, bool bOn)
{
    if (!pRect)
        return;
    // A count rather than a flag, so overlapping highlights end only with the last one taken off;
    // an unmatched removal stays at 0.
    auto add = [bOn](CMidiRect* p) { p->m_nHighlight = std::max(0, p->m_nHighlight + (bOn ? 1 : -1)); };
    add(pRect);
    for (CMidiRect* p = pRect->m_pPrevious; p && p != pRect; p = p->m_pPrevious)
        add(p);
    for (CMidiRect* p = pRect->m_pNext; p && p != pRect; p = p->m_pNext)
        add(p);
}

bool CMidiRect::IsSelectedEvent() const
{
    return m_pEvent && m_pEvent->IsSelected();
}

bool CMidiRect::IsInRangeEvent() const
{
    return m_pEvent && m_pEvent->IsInRange();
}

COLORREF CMidiRect::GetFillColor() const
{
    return (m_nHighlight > 0 || IsSelectedEvent()) ? m_crHighlight : m_crNormal;
}

CRect CMidiRect::ToPixels(double dHScale, double dVScale) const
{
    // Each side is scaled and truncated by itself, so two rectangles with a common edge get the
    // same pixel there: 10 at scale 0.25 becomes 2 for both.
    return CRect(static_cast<int>(left * dHScale), static_cast<int>(top * dVScale), static_cast<int>(right * dHScale),
                 static_cast<int>(bottom * dVScale));
}

void CMidiRect::Draw(CDC* pDC, double dHScale, double dVScale, int nOutline)
{
    CRect px = ToPixels(dHScale, dVScale);
    // Only the last piece gives up a pixel on the right; earlier ones run to the full width
    // towards their continuation.
    if (!m_pNext)
        px.right -= 1;
    pDC->FillSolidRect(&px, GetFillColor());
    const bool bInRange = IsInRangeEvent();
    if (nOutline == 0 && !bInRange)
        return;
    // This pen is used only for an event in the range; otherwise the outline takes the pen already
    // selected in the DC.
    CPen rangePen(PS_SOLID, 2, m_crOutline);
    CPen* pOldPen = bInRange ? pDC->SelectPen(&rangePen) : nullptr;
    pDC->MoveTo(px.left, px.top);
    pDC->LineTo(px.right, px.top);
    // The vertical sides are drawn only at the ends of the chain, so the pieces read as one event.
    if (!m_pNext)
        pDC->LineTo(px.right, px.bottom);
    pDC->MoveTo(px.right, px.bottom);
    pDC->LineTo(px.left, px.bottom);
    if (!m_pPrevious)
        pDC->LineTo(px.left, px.top);
    if (bInRange)
        pDC->SelectPen(pOldPen);
}

// --- CMidiPChRect --------------------------------------------------------------

CMidiPChRect::CMidiPChRect(int nTime, CMidiTrackEvent* pEvent) : CMidiRect(CRect(nTime, 0, nTime, 256), pEvent) {}

CMidiPChRect::~CMidiPChRect() = default;

CRect CMidiPChRect::GetPixelBounds(double dHScale, double dVScale) const
{
    const CRect px = ToPixels(dHScale, dVScale);
    // The rectangle has no width, so the triangle's size comes from its height alone: 256 units at
    // scale 0.125 give 32 pixels, 16 to each side.
    const int nHalf = (px.bottom - px.top) / 2;
    const int x0 = static_cast<int>(m_ptCell.x * dHScale);
    const int y0 = static_cast<int>(m_ptCell.y * dVScale);
    return CRect(px.left - nHalf + x0, px.top + y0, px.left + nHalf + x0, px.bottom + y0);
}

bool CMidiPChRect::HitTest(int x, int y, double dHScale, double dVScale) const
{
    const CRect px = ToPixels(dHScale, dVScale);
    const int nHalf = (px.bottom - px.top) / 2;
    x -= static_cast<int>(m_ptCell.x * dHScale);
    y -= static_cast<int>(m_ptCell.y * dVScale);
    const int nDist = std::abs(x - px.left);
    // The triangle narrows by one pixel a side for every two down. With a height of 32, a point 4
    // pixels from the centre hits down to 24 below the top.
    return nDist <= nHalf && y >= px.top && y <= px.bottom - 2 * nDist;
}

void CMidiPChRect::Draw(CDC* pDC, double dHScale, double dVScale, int)
{
    const CRect px = ToPixels(dHScale, dVScale);
    const int nHalf = (px.bottom - px.top) / 2;
    const POINT points[3] = {{px.left - nHalf, px.top}, {px.left, px.bottom}, {px.left + nHalf, px.top}};
    CBrush brush(GetFillColor());
    CBrush* pOldBrush = pDC->SelectBrush(&brush);
    const bool bInRange = IsInRangeEvent();
    CPen rangePen(PS_SOLID, 2, m_crOutline);
    CPen* pOldPen = bInRange ? pDC->SelectPen(&rangePen) : nullptr;
    pDC->Polygon(points, 3);
    // The old pen and brush go back before the local ones are destroyed, as GDI objects must not
    // be deleted while selected.
    if (bInRange)
        pDC->SelectPen(pOldPen);
    pDC->SelectBrush(pOldBrush);
}

} // namespace bv
