// A part in the view: placing its pages, drawing the pages a region meets
// and the page images behind them.
#include "Score/Model/Part.h"

#include "GDI/Bitmap.h"
#include "Score/Model/LayoutSeams.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Score.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <cmath>

namespace bv {

namespace partdrawing {

// The page's rectangle in the view meets the region (any page without one).
bool MeetsRegion(ScoreDrawContext& context, const PageLayout* pPage, const RECT* pRegion)
{
    // Without a region the view isn't asked at all, so even a page that has no index in it counts
    // as met.
    if (!pRegion)
        return true;
    const int nIndex = context.FindPageIndex(pPage);
    if (nIndex < 0)
        return false;
    CRect page = context.GetPageRect(nIndex);
    CRect region(*pRegion);
    CRect meet;
    // IntersectRect reports FALSE for an empty overlap, so touching edges don't count: a page
    // spanning 0 to 100 and a region starting at 100 do not meet.
    return meet.IntersectRect(&page, &region) != FALSE;
}

} // namespace partdrawing

void CPart::PlaceInView(ScoreDrawContext& context)
{
    for (PageLayout* pPage : m_pages)
        pPage->PlaceInView(context);
}

void CPart::CollectMeasuresInRect(ISelectionRect* pSelection, ScoreDrawContext& context)
{
    if (!pSelection || !pSelection->HasRect())
        return;
    for (PageLayout* pPage : m_pages)
        pPage->CollectMeasuresInRect(*pSelection, context);
}

void CPart::CollectChunksInRect(ISelectionRect& selection, ScoreDrawContext& context, int a, int b, int c)
{
    for (PageLayout* pPage : m_pages)
        pPage->CollectChunksInRect(selection, context, a, b, c);
}

void CPart::DrawPages(ScoreDrawContext& context, const RECT* pRegion, ScoreContext* pEditing)
{
    for (PageLayout* pPage : m_pages) {
        if (partdrawing::MeetsRegion(context, pPage, pRegion))
            pPage->Draw(context, pEditing, pRegion);
    }
}

// Draws the background of each page the region meets, rendering missing images into the cache on
// the way. The slots are indexed by page index within this part, not by the view index MeetsRegion
// works with.
void CPart::DrawPageImages(ScoreDrawContext& context, const RECT* pRegion, PageImageList::BitmapCache& cache)
{
    const int nZoom = static_cast<int>(std::lround(context.GetScale()));
    for (PageLayout* pPage : m_pages) {
        if (!partdrawing::MeetsRegion(context, pPage, pRegion))
            continue;
        const int nIndex = pPage->GetPageIndex();
        // A page without a slot still gets its background, only with no image behind it; nothing
        // is rendered for it.
        if (nIndex < 0 || nIndex >= static_cast<int>(cache.size())) {
            pPage->DrawBackground(context, nullptr, pRegion);
            continue;
        }
        CString strMessage;
        std::unique_ptr<CBitmap>& slot = cache[static_cast<std::size_t>(nIndex)];
        // A filled slot is reused whatever nZoom is now, so an image for another scale is rendered
        // only after the slot has been emptied. A render that yields no bitmap leaves the slot
        // null and is tried again at the next drawing.
        if (!slot && m_pageImages.GetEntry(nIndex)) {
            std::int32_t nWidth = 0;
            std::int32_t nHeight = 0;
            pPage->GetSize(nWidth, nHeight);
            slot = m_pageImages.RenderPage(nIndex, nZoom, nWidth, nHeight, strMessage);
        }
        // strMessage can hold text only when RenderPage ran in this pass; with a reused bitmap it
        // is empty.
        pPage->DrawBackground(context, slot.get(), pRegion, strMessage);
    }
}

// --- the score ----------------------------------------------------------------------------------

void CScore::PlaceInView(ScoreDrawContext& context)
{
    for (CPart* pPart : m_parts) {
        if (pPart)
            pPart->PlaceInView(context);
    }
}

void CScore::DrawPages(ScoreDrawContext& context, const RECT* pRegion, ScoreContext* pEditing)
{
    for (CPart* pPart : m_parts) {
        if (pPart)
            pPart->DrawPages(context, pRegion, pEditing);
    }
}

void CScore::DrawPageImages(ScoreDrawContext& context, const RECT* pRegion,
                            std::vector<std::vector<std::unique_ptr<CBitmap>>>& caches)
{
    // Caches are matched to parts by position, so a null part is skipped but keeps its place in
    // the count.
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        if (!m_parts[i])
            continue;
        // Stands in for a part beyond the end of caches. Being empty, it sends each page down the
        // branch that draws without an image. It has to be a named object because DrawPageImages
        // takes the cache by non-const reference.
        PageImageList::BitmapCache none;
        m_parts[i]->DrawPageImages(context, pRegion, i < caches.size() ? caches[i] : none);
    }
}

void CScore::RelayoutAllRows()
{
    for (CPart* pPart : m_parts) {
        if (!pPart)
            continue;
        for (PageLayout* pPage : pPart->GetPages())
            pPage->RelayoutRows();
    }
}

} // namespace bv
