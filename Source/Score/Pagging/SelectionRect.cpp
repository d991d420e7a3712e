/*
 * Tracks a rubber band from its fixed first corner to a moving one and works out what a redraw
 * needs. Start comes first, MoveTo follows each movement, and PrepareDraw pairs the new band with
 * the one it replaces.
 */
#include "SelectionRect.h"

#include <cmath>
#include <cstdlib>

namespace bv {

ClickPoint ClickPoint::FromDevice(int x, int y, double dZoom)
{
    ClickPoint pt;
    pt.x = x;
    pt.y = y;
    // At zoom 200, x = 151 gives 75.5, cut to 75; -3 gives -1.
    if (dZoom > 0.0 && std::isfinite(dZoom)) {
        pt.scoreX = static_cast<int>(std::trunc(x * 100.0 / dZoom));
        pt.scoreY = static_cast<int>(std::trunc(y * 100.0 / dZoom));
    }
    return pt;
}

void CSelectionRect::Start(const ClickPoint& pt)
{
    m_firstCorner = pt;
    m_secondCorner = pt;
    m_previousCorner = pt;
}

void CSelectionRect::MoveTo(const ClickPoint& pt)
{
    m_previousCorner = m_secondCorner;
    m_secondCorner = pt;
}

bool CSelectionRect::IsLargerThanClick() const
{
    // Widened before subtracting so far-apart corners cannot overflow. A difference of exactly 40
    // still counts as a click.
    const long long dx = static_cast<long long>(m_secondCorner.x) - m_firstCorner.x;
    const long long dy = static_cast<long long>(m_secondCorner.y) - m_firstCorner.y;
    return std::llabs(dx) > 40 || std::llabs(dy) > 40;
}

void CSelectionRect::SetDirection()
{
    m_bUpward = m_secondCorner.y < m_firstCorner.y;
}

CSelectionRect::DrawRects CSelectionRect::PrepareDraw(const CRect& visible, CPoint scroll)
{
    DrawRects rects;
    rects.newBand = CRect(m_firstCorner.x, m_firstCorner.y, m_secondCorner.x, m_secondCorner.y);
    rects.oldBand = CRect(m_firstCorner.x, m_firstCorner.y, m_previousCorner.x, m_previousCorner.y);
    // The last scroll must move to slot 1 before slot 0 is overwritten, or the clip offset would
    // be 0.
    m_scroll[1][0] = m_scroll[0][0];
    m_scroll[1][1] = m_scroll[0][1];
    m_scroll[0][0] = scroll.x;
    m_scroll[0][1] = scroll.y;
    rects.clip = visible;
    rects.clip.OffsetRect(m_scroll[1][0] - m_scroll[0][0], m_scroll[1][1] - m_scroll[0][1]);
    rects.bHasOld = m_nFirstDraw == 0;
    m_nFirstDraw = 0;
    return rects;
}

} // namespace bv
