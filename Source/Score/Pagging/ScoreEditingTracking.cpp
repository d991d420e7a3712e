// The editing context's services to its view: the page-image cache of the
// image pane, following the page under the pointer, scrolling to the line
// being worked on, the ruler markers and the editing timers.
#include "ScoreEditingContext.h"

#include "PaletteToolManager.h"

#include "GDI/Bitmap.h"
#include "GDI/DC.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/LayoutSeams.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Properties.h"

#include <algorithm>
#include <cstdint>

namespace bv {

namespace {

// Edit-mode bits of the hand tool and the zoom drag: no markers then.
constexpr DWORD kEditModeHandOrZoomDrag = 0x200800;

int ScaleByZoom(std::int64_t nValue, double dZoom)
{
    const double d = static_cast<double>(nValue) * dZoom / 100.0;
    return static_cast<int>(std::clamp(d, -2147483648.0, 2147483647.0));
}

} // namespace

// ---------------------------------------------------------------------------
// Page images

void ScoreEditingContext::DropPageImages()
{
    for (PageImageList::BitmapCache& cache : m_pageImageCache)
        cache.clear();
}

void ScoreEditingContext::RefreshPageImages()
{
    DropPageImages();
    m_pageImageCache.clear();
    if (!m_pScore || (m_pView && m_pView->IsScorePane()) || !m_pView)
        return;
    const int nParts = m_pScore->GetPartCount();
    m_pageImageCache.resize(static_cast<std::size_t>(nParts));
    for (int i = 0; i < nParts; ++i) {
        if (CPart* pPart = m_pScore->GetPart(i))
            m_pageImageCache[static_cast<std::size_t>(i)].resize(
                static_cast<std::size_t>(pPart->GetPageImages().GetCount()));
    }
}

int ScoreEditingContext::CountCachedPageImages() const
{
    int n = 0;
    for (const PageImageList::BitmapCache& cache : m_pageImageCache)
        n += static_cast<int>(std::count_if(cache.begin(), cache.end(), [](const auto& p) { return p != nullptr; }));
    return n;
}

void ScoreEditingContext::DrawPageImages(CDC* pDC, const RECT* pClip)
{
    if (!pDC || !EnsureCursor())
        return;
    // A part added since the cache was made gets its entries now.
    if (m_pageImageCache.size() != static_cast<std::size_t>(m_pScore->GetPartCount()))
        RefreshPageImages();
    m_drawContext.Attach(pDC, false, false);
    for (int i = 0; i < m_pScore->GetPartCount(); ++i) {
        CPart* pPart = m_pScore->GetPart(i);
        if (!pPart)
            continue;
        PageImageList::BitmapCache empty;
        PageImageList::BitmapCache& cache =
            static_cast<std::size_t>(i) < m_pageImageCache.size() ? m_pageImageCache[static_cast<std::size_t>(i)]
                                                                  : empty;
        pPart->DrawPageImages(m_drawContext, pClip, cache);
    }
    m_drawContext.Detach();
}

// ---------------------------------------------------------------------------
// Page tracking and scrolling

void ScoreEditingContext::RefreshPageLines()
{
    if (!EnsureCursor())
        return;
    for (SystemLayout* pLine : m_pPage->GetLines()) {
        if (!pLine)
            continue;
        pLine->InvalidateHeight();
        pLine->UpdateRowMetrics(m_drawContext);
    }
}

void ScoreEditingContext::TrackPage(CPoint ptView)
{
    const double dZoom = m_drawContext.GetScale();
    if (dZoom <= 0.0)
        return;
    const CPoint ptScore(static_cast<int>(ptView.x * 100.0 / dZoom), static_cast<int>(ptView.y * 100.0 / dZoom));
    const int nPage = m_drawContext.FindPage(ptScore);
    if (nPage < 0 || nPage == m_nPageIndex)
        return;
    m_nPageIndex = nPage;
    m_nLayoutStamp = 0;
    if (m_pScore && m_pScore->GetLayoutCounter() != 0)
        ValidateIndices();
}

void ScoreEditingContext::ScrollToLine(int nHitX, const CRect* pVisible)
{
    ScrollToAnchor(false, nHitX, pVisible);
}

void ScoreEditingContext::ScrollToLineTop(int nHitX, const CRect* pVisible)
{
    ScrollToAnchor(true, nHitX, pVisible);
}

void ScoreEditingContext::ScrollToAnchor(bool bLineTop, int nHitX, const CRect* pVisible)
{
    if (!EnsureCursor() || !m_pView || !m_pLine || m_pLine->GetRows().empty())
        return;
    StaffRowLayout* pFirst = m_pLine->GetRows().front();
    StaffRowLayout* pLast = m_pLine->GetRows().back();
    StaffRowLayout* pCurrent = m_pRow ? m_pRow : pFirst;
    const CPoint ptFirst = m_drawContext.GetStaffOrigin(pFirst);
    const CPoint ptLast = m_drawContext.GetStaffOrigin(pLast);
    const CPoint ptCurrent = m_drawContext.GetStaffOrigin(pCurrent);
    const std::int64_t nBottom = std::int64_t(ptLast.y) + 2 * std::int64_t(m_drawContext.GetStaffHeightOf(pLast));
    const double dZoom = m_drawContext.GetScale();

    CPoint ptAnchor = ptFirst;
    if (!bLineTop && pVisible && !(nBottom - ptFirst.y < pVisible->Height()))
        ptAnchor = ptCurrent;

    std::int64_t x = std::int64_t(ptAnchor.x) + ScaleByZoom(nHitX, dZoom);
    if (!pVisible) {
        m_pView->ScrollToPoint(CPoint(static_cast<int>(x), ptAnchor.y), 2, TRUE);
        return;
    }
    const std::int32_t nRowLeft = pCurrent->GetExtent().left;
    x += ScaleByZoom(nRowLeft, dZoom) - pVisible->Width() / 10;
    if (pVisible->left < x && x < pVisible->right)
        x = pVisible->left;

    std::int64_t y = pVisible->top;
    if (ptAnchor.y < pVisible->top || nBottom > pVisible->bottom) {
        y = ptAnchor.y;
        const std::int64_t nHeight = nBottom - ptAnchor.y;
        if (nHeight < pVisible->Height())
            y -= (std::int64_t(ptAnchor.y) + pVisible->Height() - nBottom) / 6;
    }
    const CPoint ptTarget(static_cast<int>(std::clamp<std::int64_t>(x, INT32_MIN, INT32_MAX)),
                          static_cast<int>(std::clamp<std::int64_t>(y, INT32_MIN, INT32_MAX)));
    if (ptTarget == pVisible->TopLeft())
        return;
    m_pView->ScrollToPoint(ptTarget, 2, TRUE);
}

void ScoreEditingContext::SetCursorToHit(ChunkHitRect* pHit)
{
    if (!pHit || !pHit->row || !m_pScore)
        return;
    SystemLayout* pLine = pHit->row->GetLine();
    PageLayout* pPage = pLine ? pLine->GetPage() : nullptr;
    if (!pPage)
        return;
    const std::vector<PageLayout*>& pages = m_pScore->GetPages();
    const auto it = std::find(pages.begin(), pages.end(), pPage);
    if (it == pages.end())
        return;
    m_pHotObject = pHit;
    m_nRowIndex = std::max(0, pLine->IndexOfStaffRow(pHit->row));
    m_nLineIndex = std::max(0, pPage->IndexOfLine(pLine));
    m_nPageIndex = static_cast<int>(it - pages.begin());
    m_pRow = pHit->row;
    m_pLine = pLine;
    m_pPage = pPage;
    m_pPart = pPage->GetPart();
}

void ScoreEditingContext::ScrollToHit(ChunkHitRect* pHit, bool bSamePart, bool bFirstRow)
{
    const CRect visible = m_pView ? m_pView->GetVisibleRect() : CRect();
    ScrollToObject(pHit, bSamePart, &visible, bFirstRow);
}

void ScoreEditingContext::ScrollToObject(ChunkHitRect* pHit, bool bSamePart, const CRect* pVisible, bool bFirstRow)
{
    if (!pHit || !pHit->row || !pHit->row->GetLine() || !pHit->row->GetLine()->GetPage())
        return;
    if (bSamePart && m_pPart && pHit->row->GetLine()->GetPage()->GetPart() != m_pPart)
        return;
    SetCursorToHit(pHit);
    m_nLayoutStamp = 0;
    // The forced validation drops the hot object; the layout is the same,
    // so the record stays valid.
    if (m_pScore && m_pScore->GetLayoutCounter() != 0 && ValidateIndices())
        m_pHotObject = pHit;
    if (bFirstRow)
        ScrollToLineTop(pHit->left, pVisible);
    else
        ScrollToLine(pHit->left, pVisible);
}

void ScoreEditingContext::UpdateViews()
{
    if (m_pView)
        m_pView->UpdateAllViews();
}

// ---------------------------------------------------------------------------
// Rulers

void ScoreEditingContext::PlaceRulerMarkers(IRulerMarkerSink& vertical, IRulerMarkerSink& horizontal)
{
    if (!EnsureCursor() || (m_pView && !m_pView->IsScorePane()))
        return;
    vertical.RemoveAllMarkers();
    horizontal.RemoveAllMarkers();
    if (m_bRenderingPicture || (PaletteToolManager::Instance()->GetMode() & kEditModeHandOrZoomDrag) != 0 || !m_pLine)
        return;

    const PageFormat& format = m_pPage->GetFormat();
    std::int32_t nWidth = 0;
    std::int32_t nHeight = 0;
    m_pPage->GetSize(nWidth, nHeight);

    horizontal.AddMarker(m_pLine->GetLeftIndent() + format.leftMargin, kMarkerLineLeft, 1, 0);
    horizontal.AddMarker(nWidth - m_pLine->GetRightIndent() - format.rightMargin, kMarkerLineRight, 1, 0);
    IPropertiesOwner* pDoc = m_pScore->GetDocumentProperties();
    const int nNames = pDoc ? pDoc->GetOptionInt(kOptionShowPartNames) : 0;
    const bool bNamesHere = ((nNames == 1 || nNames == 3) && m_pLine->IsFirstOfPart()) || nNames == 0 ||
                            nNames == 2 || nNames == 4;
    if (bNamesHere)
        horizontal.AddMarker(m_pLine->GetNamesOffset() + format.leftMargin, kMarkerPartNameIndent, 0, 0);

    if (format.topMargin != 0)
        vertical.AddMarker(format.topMargin, kMarkerTopMargin, 0, 1);
    if (format.bottomMargin != 0)
        vertical.AddMarker(nHeight - format.bottomMargin, kMarkerBottomMargin, 0, 1);
    vertical.AddMarker(m_pLine->GetContentTop(), kMarkerLineTop, 1, 1);

    const std::vector<StaffRowLayout*>& rows = m_pLine->GetRows();
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const StaffRowLayout* pRow = rows[static_cast<std::size_t>(i)];
        const std::int32_t y = m_pLine->GetRowY(pRow);
        const std::int32_t h = pRow->GetStaffHeight();
        vertical.AddColouredMarker(y, kMarkerRowTop + i, 1, 0, 0x0000FF, 0x000033, 0xCCCCFF);
        vertical.AddColouredMarker(y + h, kMarkerRowBottom + i, 0, 0, 0xFF0000, 0x330000, 0xFFCCCC);
        if (i + 1 == static_cast<int>(rows.size()))
            vertical.AddColouredMarker(y + h + pRow->GetGapBelow(), kMarkerRowGap + i, 1, 0, 0x0000FF, 0x000033,
                                       0xCCCCFF);
    }
}

// ---------------------------------------------------------------------------
// Timers

void ScoreEditingContext::OnTimer(UINT nTimerId)
{
    if (!m_pView)
        return;
    switch (nTimerId) {
    case kTimerDeferredUpdate:
        m_pView->UpdateAllViews();
        m_pView->StopViewTimer(kTimerDeferredUpdate);
        break;
    case kTimerEndNumberEntry:
        // Fret entry of tablature notes ends with its timeout.
        SetEditedTabNote(nullptr, false);
        break;
    default:
        break;
    }
}

} // namespace bv
