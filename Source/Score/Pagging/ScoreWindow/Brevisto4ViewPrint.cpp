// Printing the score: the framework's print loop over the pages of the
// current part, each drawn through the score drawing at the printer's
// resolution.
#include "Brevisto4View.h"

#include "GDI/DC.h"
#include "IO/Document/ScoreDocument.h"
#include "Print.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace bv {

namespace viewprint_detail {

// Fine enough for the score drawing's whole-pixel geometry.
constexpr int kPrintResolution = 1200;
// Score units per millimetre.
constexpr double kUnitsPerMm = 360.0;

// Print pages count from 1, the vector from 0: page 3 is element 2. Page 0, a page past the end or
// a missing part gives null, which the callers check.
const PageLayout* PageOfPart(ScoreEditingContext* pContext, UINT nPrintPage)
{
    CPart* pPart = pContext ? pContext->GetCurrentPart() : nullptr;
    if (!pPart || nPrintPage < 1)
        return nullptr;
    const std::vector<PageLayout*>& pages = pPart->GetPages();
    return nPrintPage <= pages.size() ? pages[nPrintPage - 1] : nullptr;
}

// The page's paper, orientation and margins; the whole sheet is painted, so
// the drawing keeps the margins of the page itself.
QPageLayout LayoutOf(const PageFormat& format)
{
    // Converts score units to millimetres: a width of 75600 gives 210 mm and a height of 106920
    // gives 297 mm.
    const double w = format.width / kUnitsPerMm;
    const double h = format.height / kUnitsPerMm;
    // The shorter side is passed as the width because the size is described upright; the
    // orientation below turns it. A sheet of 297 by 210 mm thus becomes 210 by 297 in landscape.
    const QPageSize size(QSizeF(std::min(w, h), std::max(w, h)), QPageSize::Millimeter, QString(),
                         QPageSize::FuzzyMatch);
    const QMarginsF margins(format.leftMargin / kUnitsPerMm, format.topMargin / kUnitsPerMm,
                            format.rightMargin / kUnitsPerMm, format.bottomMargin / kUnitsPerMm);
    QPageLayout layout(size, w > h ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                       QPageLayout::Millimeter);
    // In full-page mode the paint rectangle is the whole sheet whatever the margins are. OnPrint
    // relies on this when it fits the page.
    layout.setMode(QPageLayout::FullPageMode);
    layout.setMargins(margins);
    return layout;
}

void ApplyPageFormat(QPrinter* pPrinter, const PageLayout* pPage)
{
    // A format without a positive width and height leaves the printer's layout as it was.
    if (pPrinter && pPage && pPage->GetFormat().width > 0 && pPage->GetFormat().height > 0)
        pPrinter->setPageLayout(LayoutOf(pPage->GetFormat()));
}

} // namespace viewprint_detail

BOOL CBrevisto4View::OnPreparePrinting(CPrintInfo* pInfo)
{
    using namespace viewprint_detail;
    CBrevisto4Doc* pDoc = GetDocument();
    // Printing is refused while the document is busy, and below also when the part has no pages.
    if (!pInfo || !m_pContext || (pDoc && pDoc->IsBusy()))
        return FALSE;
    const int nPages = m_pContext->GetPageCountOfPart();
    if (nPages < 1)
        return FALSE;
    pInfo->SetMinPage(1);
    pInfo->SetMaxPage(static_cast<UINT>(nPages));
    QPrinter* pPrinter = pInfo->GetPrinter();
    pPrinter->setResolution(kPrintResolution);
    // The first page's paper is set before the framework's preparation starts; later pages get
    // theirs in OnPreparePrintPage.
    ApplyPageFormat(pPrinter, PageOfPart(m_pContext.get(), 1));
    return DoPreparePrinting(pInfo);
}

// Sets the paper again for the page about to be printed, since pages of one part may differ in
// size or orientation.
void CBrevisto4View::OnPreparePrintPage(CPrintInfo* pInfo)
{
    if (pInfo)
        viewprint_detail::ApplyPageFormat(pInfo->GetPrinter(),
                                          viewprint_detail::PageOfPart(m_pContext.get(), pInfo->m_nCurPage));
}

void CBrevisto4View::OnPrint(CDC* pDC, CPrintInfo* pInfo)
{
    using namespace viewprint_detail;
    if (!pDC || !pInfo || !m_pContext)
        return;
    const PageLayout* pPage = PageOfPart(m_pContext.get(), pInfo->m_nCurPage);
    // The drawing index is looked up from the page itself, not derived from the print number. A
    // page the draw context does not know gives -1 and prints nothing.
    const int nIndex = pPage ? m_pContext->GetDrawContext().FindPageIndex(pPage) : -1;
    const PageGeometry* pGeometry = nIndex >= 0 ? m_pContext->GetDrawContext().GetPageGeometry(nIndex) : nullptr;
    // An empty geometry is turned away here because its width and height are divisors below.
    if (!pGeometry || pGeometry->right <= pGeometry->left || pGeometry->bottom <= pGeometry->top)
        return;
    // The painter's origin is the corner of the sheet's paint rectangle.
    QPrinter* pPrinter = pInfo->GetPrinter();
    const QRect paint = pPrinter->pageLayout().paintRectPixels(pPrinter->resolution());
    if (paint.width() <= 0 || paint.height() <= 0)
        return;
    // The smaller ratio lets the whole page fit. For 10000 by 14000 pixels and a page of 80000 by
    // 100000 units the ratios are 0.125 and 0.14, so 0.125 is used, a zoom of 12.5 percent.
    const double dScale = std::min(double(paint.width()) / (pGeometry->right - pGeometry->left),
                                   double(paint.height()) / (pGeometry->bottom - pGeometry->top));
    m_pContext->SetZoom(dScale * 100.0);
    if (m_pContext->EnsureCursor()) {
        // The page rectangle is read only after the zoom is set, as it has to be in printer
        // pixels.
        const CRect rectPage = m_pContext->GetDrawContext().GetPageRect(nIndex);
        const CPoint ptOld = pDC->GetViewportOrg();
        // Centres the page on the sheet and cancels its offset in the score. With 10000 pixels of
        // paper and a page from 200 to 9200, the origin is 500 - 200 = 300, and the page lands
        // from 500 to 9500.
        pDC->SetViewportOrg(CPoint((paint.width() - rectPage.Width()) / 2 - rectPage.left,
                                   (paint.height() - rectPage.Height()) / 2 - rectPage.top));
        m_pContext->DrawScore(pDC, &rectPage);
        pDC->SetViewportOrg(ptOld);
    }
    // The context is shared with the window, so the view's own zoom is put back after each printed
    // page, even if nothing was drawn.
    m_pContext->SetZoom(GetZoom());
    m_pContext->EnsureCursor();
}

} // namespace bv
