/*
 * Turns the test view's logical size and page origin into pixels at the current zoom and sets its
 * scroll range from them, while its wheel overrides count each call and pass it on to the base
 * class unless told only to record.
 */
#include "ViewTestSupport.h"

#include <cmath>

namespace bvtest {

using bv::CScrollZoomView;
IMPLEMENT_DYNCREATE(TestZoomView, CScrollZoomView)

TestZoomView::TestZoomView()
{
    m_dZoom = 100.0 / GetZoomCalibration();
    // Display unit 2 gives a calibration of 0, so the quotient is infinite and the zoom starts at
    // 1.
    if (!std::isfinite(m_dZoom))
        m_dZoom = 1.0;
}

bv::CSize TestZoomView::DocumentPixels() const
{
    return bv::CSize(static_cast<int>(m_logicalSize.cx * m_dZoom / 100.0),
                     static_cast<int>(m_logicalSize.cy * m_dZoom / 100.0));
}

void TestZoomView::OnUpdate(bv::CView*, bv::LPARAM, bv::CObject*)
{
    UpdateScrollRange(DocumentPixels(), m_line);
}

bv::CPoint TestZoomView::GetPageOrigin(int nFlag)
{
    if (nFlag == 0)
        return m_pageOrigin;
    return bv::CPoint(static_cast<int>(m_pageOrigin.x * m_dZoom / 100.0),
                      static_cast<int>(m_pageOrigin.y * m_dZoom / 100.0));
}

void TestZoomView::WheelZoomIn(bv::UINT nFlags, short zDelta, bv::CPoint pt)
{
    ++wheelIns;
    if (!recordWheelOnly)
        CScrollZoomView::WheelZoomIn(nFlags, zDelta, pt);
}

void TestZoomView::WheelZoomOut(bv::UINT nFlags, short zDelta, bv::CPoint pt)
{
    ++wheelOuts;
    if (!recordWheelOnly)
        CScrollZoomView::WheelZoomOut(nFlags, zDelta, pt);
}

} // namespace bvtest
