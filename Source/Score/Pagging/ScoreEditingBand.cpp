// The editing context's rubber band: the scrolling towards a band dragged
// outside the client area (timer 2) and the drawing of the band between
// paints.
#include "ScoreEditingContext.h"

#include "PaletteToolManager.h"

#include "GDI/DC.h"
#include "Score/Model/EditTransaction.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace bv {

namespace {

// Saturates a 64-bit result to the int range. Callers widen before adding or subtracting, so
// INT_MAX + 1 ends at INT_MAX instead of overflowing.
int Clamp32(std::int64_t n)
{
    return static_cast<int>(std::clamp<std::int64_t>(n, INT_MIN, INT_MAX));
}

} // namespace

void ScoreEditingContext::ResetRubberBandDrawing()
{
    if (m_pRubberBand)
        m_pRubberBand->m_nFirstDraw = 1;
}

// Limits the corner to the visible rectangle, moves the band there and draws it. Without a view
// the band still follows, but nothing is painted.
void ScoreEditingContext::DragRubberBand(const ClickPoint& position, const CRect& visible)
{
    ClickPoint corner = position;
    const int nLeft = Clamp32(std::int64_t(visible.left) + 1);
    const int nRight = Clamp32(std::int64_t(visible.right) - 2);
    const int nTop = Clamp32(std::int64_t(visible.top) + 1);
    const int nBottom = Clamp32(std::int64_t(visible.bottom) - 2);
    // A range from 0 to 100 admits 1 to 98. In a very narrow rectangle, 10 to 11, the limits come
    // out as 11 and 9; std::max then makes both 11, because std::clamp requires ordered bounds.
    const int x = std::clamp(corner.x, nLeft, std::max(nLeft, nRight));
    const int y = std::clamp(corner.y, nTop, std::max(nTop, nBottom));
    // A corrected coordinate takes its score units from its new pixels.
    const ClickPoint clamped = ClickPoint::FromDevice(x, y, m_drawContext.GetScale());
    if (x != corner.x) {
        corner.x = x;
        corner.scoreX = clamped.scoreX;
    }
    if (y != corner.y) {
        corner.y = y;
        corner.scoreY = clamped.scoreY;
    }
    if (!m_pRubberBand)
        return;
    m_pRubberBand->MoveTo(corner);
    if (!m_pView)
        return;
    const CSelectionRect::DrawRects rects = m_pRubberBand->PrepareDraw(visible, m_pView->GetScrollOffset());
    // The painter cannot take the old band back: a repaint replaces it and
    // draws the band anew.
    if (rects.bHasOld) {
        m_pView->RepaintView();
        return;
    }
    CDC* pDC = m_pView->GetOverlayDC();
    if (!pDC)
        return;
    m_drawContext.Attach(pDC, false, false);
    m_drawContext.DrawDragRectangle(&rects.newBand);
    m_drawContext.Detach();
    m_pView->ReleaseOverlayDC(pDC);
}

// The fresh paint has already replaced the earlier band, so bHasOld is ignored and the new
// rectangle is drawn directly.
void ScoreEditingContext::RedrawRubberBand(CDC* pDC)
{
    if (!m_pRubberBand || !pDC || !m_pView)
        return;
    const CSelectionRect::DrawRects rects =
        m_pRubberBand->PrepareDraw(m_pView->GetVisibleRect(), m_pView->GetScrollOffset());
    m_drawContext.Attach(pDC, false, false);
    m_drawContext.DrawDragRectangle(&rects.newBand);
    m_drawContext.Detach();
}

void ScoreEditingContext::AutoScrollBand()
{
    if (!m_pView || !m_pRubberBand)
        return;
    const CRect client = m_pView->GetClientArea();
    const CPoint scroll = m_pView->GetScrollOffset();
    const CPoint limit = m_pView->GetScrollMaximum();
    // The drag point includes the scroll offset; taking it off allows a comparison with the client
    // edges. With scroll 200, right edge 800 and drag point 1100, x is 900 and dx 50. One pixel
    // outside halves to 0 and does not scroll.
    const std::int64_t x = std::int64_t(m_dragPoint.x) - scroll.x;
    const std::int64_t y = std::int64_t(m_dragPoint.y) - scroll.y;
    // Half the distance past each edge the view can still scroll over.
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    if (x < client.left && scroll.x > 0)
        dx = (x - client.left) / 2;
    else if (x > client.right && scroll.x < limit.x)
        dx = (x - client.right) / 2;
    if (y < client.top && scroll.y > 0)
        dy = (y - client.top) / 2;
    else if (y > client.bottom && scroll.y < limit.y)
        dy = (y - client.bottom) / 2;
    if (dx == 0 && dy == 0)
        return;
    const CSize step(Clamp32(dx), Clamp32(dy));
    m_pView->ScrollPanesBy(step);
    // The pointer keeps its place on screen while the score slides under it, so the drag point
    // advances by the same step.
    const ClickPoint moved = ClickPoint::FromDevice(step.cx, step.cy, m_drawContext.GetScale());
    m_dragPoint.x = Clamp32(std::int64_t(m_dragPoint.x) + moved.x);
    m_dragPoint.y = Clamp32(std::int64_t(m_dragPoint.y) + moved.y);
    m_dragPoint.scoreX = Clamp32(std::int64_t(m_dragPoint.scoreX) + moved.scoreX);
    m_dragPoint.scoreY = Clamp32(std::int64_t(m_dragPoint.scoreY) + moved.scoreY);
    // The band was last drawn at the old scroll position, so it is reset before the drag below can
    // treat it as an old band. The visible rectangle is read after the scroll.
    ResetRubberBandDrawing();
    m_pView->RepaintView();
    DragRubberBand(m_dragPoint, m_pView->GetVisibleRect());
}

} // namespace bv
