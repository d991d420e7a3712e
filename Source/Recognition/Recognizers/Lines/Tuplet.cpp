// The tuplet record and the recognizer's word engine.
#include "Recognition/Recognizers/Lines/Tuplet.h"

#include "Recognition/PageRecognizer/PageRecognizer.h"

#include <algorithm>

namespace bv {

// Keeps a tuplet's parts, bounding rectangle, number and stave in step while a search builds it
// up. Setting a part updates the bounding rectangle, from which the overlap tests and the region
// for the number are derived. The page, locator and recognizer are plain pointers that copies
// share and the tuplet does not free. The word engine accessor stands apart from the record: it
// makes the engine on first use and hands it out with empty results.
CTuplet::CTuplet(CRleImage* pPage, CPageRecognizer* pRecognizer, CLocLineSymbols* pLocator)
    : m_pPage(pPage), m_pLocator(pLocator), m_pRecognizer(pRecognizer)
{
}

CTuplet::CTuplet(const CTuplet& other) : CObject()
{
    *this = other;
}

CTuplet& CTuplet::operator=(const CTuplet& other)
{
    if (this == &other)
        return *this;
    m_pPage = other.m_pPage;
    m_nSide = other.m_nSide;
    m_nStave = other.m_nStave;
    m_rect = other.m_rect;
    m_leftPart = other.m_leftPart;
    m_rightPart = other.m_rightPart;
    m_pLocator = other.m_pLocator;
    m_pRecognizer = other.m_pRecognizer;
    // The field is public, so a value written past SetNumber, such as 0, becomes 3 on copying.
    m_nNumber = other.m_nNumber < 2 ? 3 : other.m_nNumber;
    m_numberRect = other.m_numberRect;
    m_nKind = other.m_nKind;
    return *this;
}

CTuplet::~CTuplet() = default;

void CTuplet::SetLeftPart(const CRect& rect)
{
    m_leftPart = rect;
    if (m_rect.IsRectEmpty()) {
        m_rect = rect;
        return;
    }
    m_rect.top = std::min(m_rect.top, rect.top);
    m_rect.bottom = std::max(m_rect.bottom, rect.bottom);
    // The outer edge is replaced, not merged: a second left part can also move it inwards, while
    // the rows only grow.
    m_rect.left = rect.left;
}

void CTuplet::SetRightPart(const CRect& rect)
{
    m_rightPart = rect;
    if (m_rect.IsRectEmpty()) {
        m_rect = rect;
        return;
    }
    m_rect.top = std::min(m_rect.top, rect.top);
    m_rect.bottom = std::max(m_rect.bottom, rect.bottom);
    m_rect.right = rect.right;
}

void CTuplet::SetStave(int nStave)
{
    const int nLast = m_pRecognizer ? m_pRecognizer->StaveCount() - 1 : 0;
    // With no staves nLast is -1; the inner max keeps the clamp's bounds in order and the stave
    // becomes 0.
    m_nStave = std::clamp(nStave, 0, std::max(nLast, 0));
}

void CTuplet::SetNumber(int nNumber)
{
    m_nNumber = nNumber < 2 ? 3 : nNumber;
}

bool CTuplet::Complete() const
{
    return !m_leftPart.IsRectEmpty() && !m_rightPart.IsRectEmpty();
}

bool CTuplet::Intersects(const CRect& r) const
{
    return m_rect.left <= r.right && r.left <= m_rect.right && m_rect.top <= r.bottom && r.top <= m_rect.bottom;
}

bool CTuplet::Covers(const CRect& r) const
{
    return Complete() && r.left >= m_rect.left - 10 && r.right <= m_rect.right + 10 && r.top >= m_rect.top - 10 &&
           r.bottom <= m_rect.bottom + 10;
}

CRect CTuplet::NumberRegion(int nWidth) const
{
    const int h = m_rect.Height();
    // For rows 100 to 120, side +1 gives a region of rows 100 to 140 and side -1 one of 80 to 120.
    const int nEdge = m_nSide > 0 ? m_rect.bottom : m_rect.top;
    const bool bLeft = !m_leftPart.IsRectEmpty();
    const bool bRight = !m_rightPart.IsRectEmpty();
    if (bLeft && bRight)
        return CRect(m_leftPart.right + 1, nEdge - h, m_rightPart.left, nEdge + h);
    if (nWidth > 0 && bLeft)
        return CRect(m_leftPart.right + 1, nEdge - h, m_leftPart.right + 1 + nWidth, nEdge + h);
    if (nWidth > 0 && bRight)
        return CRect(m_rightPart.left - nWidth, nEdge - h, m_rightPart.left, nEdge + h);
    return CRect();
}

bool NumberRectCovers(const CRect& numberRect, const CRect& rect)
{
    const long long nArea = static_cast<long long>(rect.Width()) * rect.Height();
    if (nArea <= 0)
        return false;
    const int w = std::min(numberRect.right, rect.right) - std::max(numberRect.left, rect.left);
    const int h = std::min(numberRect.bottom, rect.bottom) - std::max(numberRect.top, rect.top);
    if (w <= 0 || h <= 0)
        return false;
    // Of a 10 by 10 rectangle, 65 covered pixels give 650 and pass; 64 give 640 and fail.
    return static_cast<long long>(w) * h * 1000 / nArea > 649;
}

bool CanReadTupletNumber(const CPageRecognizer& rec)
{
    const OcrPageImages& images = rec.m_pageImages;
    return images.bilevel && images.gray && images.pix;
}

CTextOcr* CPageRecognizer::WordOcr()
{
    if (!m_pWordOcr)
        m_pWordOcr = CreateTextOcr(m_pNets, nullptr);
    // The engine is reused, so a caller must finish with its results before asking for the engine
    // again.
    if (m_pWordOcr)
        m_pWordOcr->GetSymbolResults().clear();
    return m_pWordOcr.get();
}

} // namespace bv
