/*
 * Keeps the geometry of one traced arc consistent and supplies the area arithmetic for comparing
 * arcs. The body rectangle is derived from the two ends, the rectangle and the below flag, so it
 * goes stale when one of them is written directly; SetEnds refreshes it, other writers call
 * UpdateBody themselves.
 */
#include "Recognition/Recognizers/Lines/ArcRecord.h"

#include <algorithm>

namespace bv {

int ArcLineSegment::YAt(int x) const
{
    if (first.x == second.x)
        return second.y;
    const double dSlope = double(first.y - second.y) / double(first.x - second.x);
    // Measured from the second point: for (0, 10) and (4, 12) the slope is 0.5, and x = 3 gives 12
    // - 0.5 = 11.5, cut to 11.
    return int(second.y + dSlope * double(x - second.x));
}

CArcheInfo::CArcheInfo(CRleImage* pPage, CPageRecognizer* pRecognizer) : m_pPage(pPage), m_pRecognizer(pRecognizer)
{
}

CArcheInfo::CArcheInfo(const CArcheInfo& other) : CObject()
{
    *this = other;
}

CArcheInfo& CArcheInfo::operator=(const CArcheInfo& other)
{
    if (this == &other)
        return *this;
    m_pPage = other.m_pPage;
    m_rect = other.m_rect;
    m_nStave = other.m_nStave;
    m_nCode = other.m_nCode;
    m_lines[0] = other.m_lines[0];
    m_lines[1] = other.m_lines[1];
    m_nPlaced = other.m_nPlaced;
    m_leftEnd = other.m_leftEnd;
    m_rightEnd = other.m_rightEnd;
    m_body = other.m_body;
    m_nBelow = other.m_nBelow;
    m_pRecognizer = other.m_pRecognizer;
    return *this;
}

CArcheInfo::~CArcheInfo() = default;

void CArcheInfo::UpdateBody()
{
    m_body.left = m_leftEnd.x;
    m_body.right = m_rightEnd.x;
    if (m_nBelow) {
        m_body.top = std::min(m_leftEnd.y, m_rightEnd.y);
        m_body.bottom = m_rect.bottom;
    } else {
        m_body.top = m_rect.top;
        m_body.bottom = std::max(m_leftEnd.y, m_rightEnd.y);
    }
}

void CArcheInfo::SetEnds(const CPoint& left, const CPoint& right)
{
    m_leftEnd = left;
    m_rightEnd = right;
    UpdateBody();
}

std::int64_t RectArea(const CRect& r)
{
    // An inverted rectangle counts as empty, which RectOverlapArea relies on for rectangles that
    // do not meet.
    if (r.right <= r.left || r.bottom <= r.top)
        return 0;
    return std::int64_t(r.right - r.left) * std::int64_t(r.bottom - r.top);
}

std::int64_t RectOverlapArea(const CRect& a, const CRect& b)
{
    const CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom));
    return RectArea(r);
}

} // namespace bv
