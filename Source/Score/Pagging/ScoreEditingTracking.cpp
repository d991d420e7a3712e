// The editing context's services to its view: the page-image cache of the
// image pane, following the page under the pointer, scrolling to the line
// being worked on, the ruler markers and the editing timers.
#include "ScoreEditingContext.h"

#include "AfxGlobals.h"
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
#include "Score/Model/LineSnapshot.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/ScoreServices.h"
#include "IO/DocumentProperties.h"
#include "Score/Chunks/TabNoteChunk.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>

namespace bv {

namespace {

// Edit-mode bits of the hand tool and the zoom drag: no markers then.
constexpr DWORD kEditModeHandOrZoomDrag = 0x200800;

// Positions and margins are added up in 64 bits and held at the 32-bit limits here, so a sum such
// as 2147483647 + 10 stays at 2147483647 and does not wrap to a negative coordinate.
std::int32_t ClampTo32(std::int64_t n)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

// The zoom is a percentage: 150 at a zoom of 200 gives 300. The fraction is cut off towards zero.
int ScaleByZoom(std::int64_t nValue, double dZoom)
{
    const double d = static_cast<double>(nValue) * dZoom / 100.0;
    // The limits are applied while the value is still a double, because converting a double
    // outside the int range is undefined.
    return static_cast<int>(std::clamp(d, -2147483648.0, 2147483647.0));
}

} // namespace

// ---------------------------------------------------------------------------
// Page images

void ScoreEditingContext::DropPageImages()
{
    // Only the inner lists are emptied. The outer list keeps one entry per part, so the count test
    // in DrawPageImages does not notice a drop; RefreshPageImages is what makes the slots again.
    for (PageImageList::BitmapCache& cache : m_pageImageCache)
        cache.clear();
}

void ScoreEditingContext::RefreshPageImages()
{
    DropPageImages();
    m_pageImageCache.clear();
    // Without a score or a view, and for the score pane, the cache stays empty: only the image
    // pane gets slots.
    if (!m_pScore || (m_pView && m_pView->IsScorePane()) || !m_pView)
        return;
    const int nParts = m_pScore->GetPartCount();
    m_pageImageCache.resize(static_cast<std::size_t>(nParts));
    // A null part leaves an empty list at its index, so the position in the cache goes on matching
    // the part number.
    for (int i = 0; i < nParts; ++i) {
        if (CPart* pPart = m_pScore->GetPart(i))
            m_pageImageCache[static_cast<std::size_t>(i)].resize(
                static_cast<std::size_t>(pPart->GetPageImages().GetCount()));
    }
}

// RefreshPageImages makes the slots empty, so the count covers the images filled in since then and
// not the images the parts name.
int ScoreEditingContext::CountCachedPageImages() const
{
    int n = 0;
    for (const PageImageList::BitmapCache& cache : m_pageImageCache)
        n += static_cast<int>(std::count_if(cache.begin(), cache.end(), [](const auto& p) { return p != nullptr; }));
    return n;
}

// The draw context is attached to pDC for this one call and detached before the return, so no
// reference to the caller's device context is left behind. The cache is passed on to the score,
// which draws from it.
void ScoreEditingContext::DrawPageImages(CDC* pDC, const RECT* pClip)
{
    if (!pDC || !EnsureCursor())
        return;
    // A part added since the cache was made gets its entries now.
    if (m_pageImageCache.size() != static_cast<std::size_t>(m_pScore->GetPartCount()))
        RefreshPageImages();
    BindTextStyles();
    m_drawContext.Attach(pDC, false, false);
    m_pScore->DrawPageImages(m_drawContext, pClip, m_pageImageCache);
    m_drawContext.Detach();
}

// ---------------------------------------------------------------------------
// Page tracking and scrolling

void ScoreEditingContext::RefreshPageLines()
{
    // The loop uses m_pPage without a test of its own and relies on EnsureCursor having succeeded.
    if (!EnsureCursor())
        return;
    BindTextStyles();
    for (SystemLayout* pLine : m_pPage->GetLines()) {
        if (!pLine)
            continue;
        // The old height is invalidated before the row metrics are worked out again; the other
        // order would throw away a state that was just refreshed.
        pLine->InvalidateHeight();
        pLine->UpdateRowMetrics(m_drawContext);
    }
}

// Makes the page under a view position the current one. The position is first taken back to score
// units: x = 300 at a zoom of 200 becomes 150.
void ScoreEditingContext::TrackPage(CPoint ptView)
{
    const double dZoom = m_drawContext.GetScale();
    if (dZoom <= 0.0)
        return;
    const CPoint ptScore(static_cast<int>(ptView.x * 100.0 / dZoom), static_cast<int>(ptView.y * 100.0 / dZoom));
    const int nPage = m_drawContext.FindPage(ptScore);
    // A negative index means that no page lies under the point, and the cursor then stays where it
    // was. The same page again costs nothing, which matters for a method that follows the pointer.
    if (nPage < 0 || nPage == m_nPageIndex)
        return;
    m_nPageIndex = nPage;
    // Clearing the stamp forces the validation to resolve the line and row for the new page index.
    // The counter is tested first because a counter of 0 would equal the cleared stamp.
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

// Works out the top left corner the view should scroll to, in zoomed view coordinates. The anchor
// is the line's first staff or the cursor's row; each axis then keeps its present position if what
// matters is already in sight. Without a visible rectangle the view goes straight to the anchor.
void ScoreEditingContext::ScrollToAnchor(bool bLineTop, int nHitX, const CRect* pVisible)
{
    if (!EnsureCursor() || !m_pView || !m_pLine || m_pLine->GetRows().empty())
        return;
    StaffRowLayout* pFirst = m_pLine->GetRows().front();
    StaffRowLayout* pLast = m_pLine->GetRows().back();
    // The cursor may have a line and no row; the first row then stands in for it.
    StaffRowLayout* pCurrent = m_pRow ? m_pRow : pFirst;
    const CPoint ptFirst = m_drawContext.GetStaffOrigin(pFirst);
    const CPoint ptLast = m_drawContext.GetStaffOrigin(pLast);
    const CPoint ptCurrent = m_drawContext.GetStaffOrigin(pCurrent);
    // The lower edge is taken two staff heights below the origin of the last staff: an origin at
    // 900 and a height of 40 give 980.
    const std::int64_t nBottom = std::int64_t(ptLast.y) + 2 * std::int64_t(m_drawContext.GetStaffHeightOf(pLast));
    const double dZoom = m_drawContext.GetScale();

    CPoint ptAnchor = ptFirst;
    if (!bLineTop && pVisible && !(nBottom - ptFirst.y < pVisible->Height()))
        ptAnchor = ptCurrent;

    // nHitX is in unzoomed score units while the staff origin is already in view units, so only
    // the first is scaled.
    std::int64_t x = std::int64_t(ptAnchor.x) + ScaleByZoom(nHitX, dZoom);
    if (!pVisible) {
        m_pView->ScrollToPoint(CPoint(static_cast<int>(x), ptAnchor.y), 2, TRUE);
        return;
    }
    // A tenth of the window's width is left free to the left of the target, 100 in a window 1000
    // wide.
    const std::int32_t nRowLeft = pCurrent->GetExtent().left;
    x += ScaleByZoom(nRowLeft, dZoom) - pVisible->Width() / 10;
    // A target strictly inside the visible width causes no sideways movement. With 0 to 1000 in
    // sight, an x of 400 keeps the left edge at 0.
    if (pVisible->left < x && x < pVisible->right)
        x = pVisible->left;

    // The vertical position changes only when the anchor lies above the window or the line's lower
    // edge lies below it.
    std::int64_t y = pVisible->top;
    if (ptAnchor.y < pVisible->top || nBottom > pVisible->bottom) {
        y = ptAnchor.y;
        // A stretch that fits is moved down by a sixth of the spare height. With the anchor at
        // 1000, the bottom at 1500 and a window of 800, 300 are spare and y becomes 950. A stretch
        // that does not fit starts exactly at the anchor.
        const std::int64_t nHeight = nBottom - ptAnchor.y;
        if (nHeight < pVisible->Height())
            y -= (std::int64_t(ptAnchor.y) + pVisible->Height() - nBottom) / 6;
    }
    const CPoint ptTarget(static_cast<int>(std::clamp<std::int64_t>(x, INT32_MIN, INT32_MAX)),
                          static_cast<int>(std::clamp<std::int64_t>(y, INT32_MIN, INT32_MAX)));
    // No scroll is sent when the view already stands there.
    if (ptTarget == pVisible->TopLeft())
        return;
    m_pView->ScrollToPoint(ptTarget, 2, TRUE);
}

// Moves the whole cursor to the row of a hit rectangle. Each test comes before the first member is
// written, so a hit whose row has no line or page, or whose page is not in this score, leaves the
// old cursor as a consistent set.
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
    // A failed search gives a negative index; it is raised to 0 so that the stored indices stay
    // usable as positions.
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

// Selects the hit and scrolls to its line. bFirstRow brings the first staff of the line into view
// even when the line is taller than the window.
void ScoreEditingContext::ScrollToObject(ChunkHitRect* pHit, bool bSamePart, const CRect* pVisible, bool bFirstRow)
{
    if (!pHit || !pHit->row || !pHit->row->GetLine() || !pHit->row->GetLine()->GetPage())
        return;
    // With bSamePart set, a hit in another part is ignored and neither the cursor nor the scroll
    // position changes. Without a current part there is nothing to compare, and the hit is
    // accepted.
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
    // The image pane returns before the markers are removed, so a call for it leaves the rulers as
    // they are.
    if (!EnsureCursor() || (m_pView && !m_pView->IsScorePane()))
        return;
    // The old markers go before the mode is tested. With the hand tool, during a zoom drag or
    // while a picture is rendered the rulers thus end up empty and not with outdated markers.
    vertical.RemoveAllMarkers();
    horizontal.RemoveAllMarkers();
    if (m_bRenderingPicture || (PaletteToolManager::Instance()->GetMode() & kEditModeHandOrZoomDrag) != 0 || !m_pLine)
        return;

    const PageFormat& format = m_pPage->GetFormat();
    std::int32_t nWidth = 0;
    std::int32_t nHeight = 0;
    m_pPage->GetSize(nWidth, nHeight);

    // Markers stand at page positions, so the margin is added to the indent: 100 plus a margin of
    // 500 gives 600. RunIndentJob takes the margin off again when the marker is dropped.
    horizontal.AddMarker(m_pLine->GetLeftIndent() + format.leftMargin, kMarkerLineLeft, 1, 0);
    // The right side counts from the page's far edge: a width of 6000, an indent of 100 and a
    // margin of 500 put the marker at 5400.
    horizontal.AddMarker(nWidth - m_pLine->GetRightIndent() - format.rightMargin, kMarkerLineRight, 1, 0);
    IPropertiesOwner* pDoc = m_pScore->GetDocumentProperties();
    const int nNames = pDoc ? pDoc->GetOptionInt(kOptionShowPartNames) : 0;
    // Option values 1 and 3 give the names marker only to the first line of a part, while 0, 2 and
    // 4 give it to each line. Without a document the value is 0; a value outside 0 to 4 gives no
    // marker.
    const bool bNamesHere = ((nNames == 1 || nNames == 3) && m_pLine->IsFirstOfPart()) || nNames == 0 ||
                            nNames == 2 || nNames == 4;
    if (bNamesHere)
        horizontal.AddMarker(m_pLine->GetNamesOffset() + format.leftMargin, kMarkerPartNameIndent, 0, 0);

    // The part's two heading blocks, where the page has room for them: the
    // inverse of the offset drags.
    const std::int64_t nHeading = m_pPage->GetHeadingSpace();
    const std::int64_t nSubheading = m_pPage->GetSubheadingSpace();
    // With a top margin of 500, a heading space of 300 and a stored offset of 20 the marker stands
    // at 820. The top offset drag in ApplyRulerDrag subtracts the same terms, so the two formulas
    // must change together.
    if (m_pPart && nHeading != 0)
        vertical.AddMarker(ClampTo32(m_pPart->GetParam(PARTPARAM_HEADING_POS0) + nHeading + format.topMargin),
                           kMarkerTopMargin, 0, 1);
    if (m_pPart && nSubheading != 0)
        vertical.AddMarker(ClampTo32(m_pPart->GetParam(PARTPARAM_HEADING_POS1) + format.topMargin + nHeading +
                                     nSubheading),
                           kMarkerBottomMargin, 0, 1);
    vertical.AddMarker(m_pLine->GetContentTop(), kMarkerLineTop, 1, 1);

    const std::vector<StaffRowLayout*>& rows = m_pLine->GetRows();
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const StaffRowLayout* pRow = rows[static_cast<std::size_t>(i)];
        const std::int32_t y = m_pLine->GetRowY(pRow);
        const std::int32_t h = pRow->GetStaffHeight();
        // The row index travels in the low byte of the marker id and the kind above it.
        // ApplyRulerDrag takes the two apart, so the kind constants need a zero low byte and a
        // line can number at most 256 rows.
        vertical.AddColouredMarker(y, kMarkerRowTop + i, 1, 0, 0x0000FF, 0x000033, 0xCCCCFF);
        vertical.AddColouredMarker(y + h, kMarkerRowBottom + i, 0, 0, 0xFF0000, 0x330000, 0xFFCCCC);
        // Only the last row gets a gap marker. Between two rows the lower row's top marker already
        // moves the gap.
        if (i + 1 == static_cast<int>(rows.size()))
            vertical.AddColouredMarker(y + h + pRow->GetGapBelow(), kMarkerRowGap + i, 1, 0, 0x0000FF, 0x000033,
                                       0xCCCCFF);
    }
}

// Turns a dropped ruler marker into one undoable edit. The switch only checks the input and
// prepares the change as a function; nothing is modified until RunEdit runs it at the end, so each
// refusal before that leaves the score untouched.
BOOL ScoreEditingContext::ApplyRulerDrag(int nCode, int nValue)
{
    constexpr int kUndoChangePosition = 44134;
    if (!EnsureCursor() || !m_pLine)
        return FALSE;
    // The high byte is the kind and the low byte the row: a code of 0x0302 would mean kind 0x0300
    // and row 2.
    const int nKind = nCode & 0xFF00;
    const int nRow = nCode & 0xFF;
    const std::vector<StaffRowLayout*>& rows = m_pLine->GetRows();
    StaffRowLayout* pRow = nRow < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(nRow)] : nullptr;
    const bool bRowCode = nKind == kMarkerRowTop || nKind == kMarkerRowBottom || nKind == kMarkerRowGap;
    if (bRowCode && !pRow)
        return FALSE;
    // Kinds that do not belong to a row must come with row 0; another value is not a code
    // PlaceRulerMarkers can have given.
    if (!bRowCode && nRow != 0)
        return FALSE;
    const PageFormat& format = m_pPage->GetFormat();
    std::int32_t nWidth = 0;
    std::int32_t nHeight = 0;
    m_pPage->GetSize(nWidth, nHeight);
    SystemLayout* pLine = m_pLine;
    // The row's position is read now and copied into the edits, so they measure the drag from the
    // layout the user saw.
    const std::int32_t nRowTop = pRow ? pLine->GetRowY(pRow) : 0;
    const std::int64_t v = nValue;

    std::function<void(EditTransaction&)> edit;
    switch (nKind) {
    case kMarkerLineLeft:
    case kMarkerLineRight:
        edit = [this, v, bLeft = nKind == kMarkerLineLeft](EditTransaction& t) { RunIndentJob(t, bLeft, v); };
        break;
    case kMarkerPartNameIndent:
        // Copying by value also copies the page format behind the reference, so the edit does not
        // depend on the page object keeping it.
        edit = [=](EditTransaction& t) { pLine->SetNamesOffset(&t, ClampTo32(v - format.leftMargin)); };
        break;
    case kMarkerLineTop:
        edit = [=](EditTransaction& t) { pLine->SetSpaceAbove(&t, ClampTo32(v - pLine->GetTop())); };
        break;
    case kMarkerRowTop:
        // The gap moves between this row and the one above, which share it.
        edit = [=](EditTransaction&) { SetRowGap(nRow, ClampTo32(v - nRowTop)); };
        break;
    case kMarkerRowBottom: {
        // The spacing is a quotient by this difference, so a staff whose top and bottom line
        // coincide cannot be resized by its marker.
        const std::int64_t nLines = std::int64_t(pRow->GetTopLine()) - pRow->GetBottomLine();
        if (nLines <= 0)
            return FALSE;
        edit = [=](EditTransaction& t) {
            // With a difference of 8, a marker dropped 40 below the row's top gives 40 * 2 / 8 =
            // 10. Results below 3 become 2, which also catches a marker dragged above the row.
            std::int64_t nSpacing = (v - nRowTop) * 2 / nLines;
            if (nSpacing < 3)
                nSpacing = 2;
            pRow->SetSpacing(&t, ClampTo32(nSpacing));
        };
        break;
    }
    case kMarkerRowGap:
        edit = [=](EditTransaction& t) {
            // The gap starts under the staff: a row at 1000 with a height of 40 and a marker at
            // 1100 give 60. A marker dropped inside the staff gives 0 and no negative gap.
            pRow->SetGapBelow(&t, ClampTo32(std::max<std::int64_t>(0, v - nRowTop - pRow->GetStaffHeight())));
        };
        break;
    case kDragPartTopOffset:
        edit = [=, pPart = m_pPart, pPage = m_pPage](EditTransaction& t) {
            pPart->SetParam(&t, PARTPARAM_HEADING_POS0,
                            ClampTo32(v - format.topMargin - pPage->GetHeadingSpace()));
        };
        break;
    case kDragPartBottomOffset:
        edit = [=, pPart = m_pPart, pPage = m_pPage](EditTransaction& t) {
            pPart->SetParam(&t, PARTPARAM_HEADING_POS1,
                            ClampTo32(v - format.topMargin - pPage->GetHeadingSpace() - pPage->GetSubheadingSpace()));
        };
        break;
    case kDragPageTopMargin:
    case kDragPageBottomMargin:
    case kDragPageLeftMargin:
    case kDragPageRightMargin: {
        const PageFormatList* pList = m_pPart ? m_pPart->GetPageFormatList() : nullptr;
        const int nPage = GetPageNumber();
        if (!pList || nPage < 0)
            return FALSE;
        // The margins are changed in a copy of the list. The part sees it only through
        // ApplyPageTemplates inside the transaction, and the shared pointer keeps the copy alive
        // until then.
        auto pChanged = std::make_shared<PageFormatList>(*pList);
        PageFormat* pFormat = pChanged->GetFormatSource(nPage);
        if (!pFormat)
            return FALSE;
        // Each margin grows by how far its marker moved inwards.
        switch (nKind) {
        case kDragPageTopMargin:
            pFormat->topMargin = ClampTo32(pFormat->topMargin + (v - format.topMargin));
            break;
        case kDragPageBottomMargin:
            // On a page 8000 high with a bottom margin of 500 the marker stands at 7500; dropped
            // at 7400 it adds 100 and the margin becomes 600.
            pFormat->bottomMargin =
                ClampTo32(pFormat->bottomMargin + (std::int64_t(nHeight) - format.bottomMargin - v));
            break;
        case kDragPageLeftMargin:
            pFormat->leftMargin = ClampTo32(pFormat->leftMargin + (v - format.leftMargin));
            break;
        default:
            pFormat->rightMargin = ClampTo32(pFormat->rightMargin + (std::int64_t(nWidth) - format.rightMargin - v));
            break;
        }
        // Side margins change the line widths: the line breaks are kept
        // when the document asks for it.
        IPropertiesOwner* pDoc = m_pScore->GetDocumentProperties();
        const bool bKeepLines = (nKind == kDragPageLeftMargin || nKind == kDragPageRightMargin) && pDoc &&
                                pDoc->GetOptionBool(docprop::kMinimizeReformatting);
        edit = [pPart = m_pPart, pChanged, bKeepLines](EditTransaction& t) {
            pPart->ApplyPageTemplates(&t, *pChanged, bKeepLines, nullptr);
        };
        break;
    }
    default:
        return FALSE;
    }
    // A freshly recognised score is an ordinary one after a layout change.
    CScore* pScore = m_pScore;
    // Score and part are held in locals because the edit and the new layout can move the cursor
    // members while the step runs.
    CPart* pPart = m_pPart;
    // The prepared edit is captured by reference, so RunEdit has to call this function before it
    // returns.
    return RunEdit(kUndoChangePosition, [this, pScore, pPart, &edit](EditTransaction& t) {
        edit(t);
        if (pScore->GetParam(0) != 0)
            pScore->SetParam(&t, 0, 0);
        // The new layout is finished inside the same undo step.
        if (pPart) {
            // Repaginating can replace the pages and lines the cursor points to, so the cursor is
            // resolved again before the layout is finished.
            pPart->Repaginate();
            EnsureCursor();
            pPart->FinishLayout(&t);
        }
    });
}

// Sets one indent of the current line from a page position, as a progress job of two steps. When
// the document keeps its line breaks, they are recorded before the change and put back after it;
// otherwise the snapshot is never taken.
void ScoreEditingContext::RunIndentJob(EditTransaction& transaction, bool bLeft, std::int64_t nValue)
{
    IPropertiesOwner* pDoc = m_pScore->GetDocumentProperties();
    const bool bKeepLines = pDoc && pDoc->GetOptionBool(docprop::kMinimizeReformatting);
    RunProgressJob(CString(), [&](IScoreProgress* pProgress) {
        if (pProgress)
            pProgress->BeginSubRange(2);
        LineSnapshot keeper(m_pPart, pProgress);
        if (bKeepLines) {
            // The snapshot lays the part out again: the cursor follows.
            keeper.Take(true);
            m_nLayoutStamp = 0;
            ValidateIndices();
        }
        // Line and page are read from the cursor here and not handed in, because taking the
        // snapshot may have replaced both.
        if (m_pLine && m_pPage) {
            const PageFormat& format = m_pPage->GetFormat();
            std::int32_t nWidth = 0;
            std::int32_t nHeight = 0;
            m_pPage->GetSize(nWidth, nHeight);
            // These are the inverses of the marker positions: on a page 6000 wide with a right
            // margin of 500, a drop at 5300 gives a right indent of 200.
            if (bLeft)
                m_pLine->SetLeftIndent(&transaction, ClampTo32(nValue - format.leftMargin));
            else
                m_pLine->SetRightIndent(&transaction,
                                        ClampTo32(std::int64_t(nWidth) - format.rightMargin - nValue));
        }
        if (pProgress)
            pProgress->Step(1);
        if (bKeepLines)
            keeper.Restore(&transaction);
        if (pProgress) {
            pProgress->Step(1);
            pProgress->EndSubRange();
        }
        return true;
    });
}

// ---------------------------------------------------------------------------
// Timers

void ScoreEditingContext::OnTimer(UINT nTimerId)
{
    if (!m_pView)
        return;
    switch (nTimerId) {
    case kTimerAutoScroll:
        AutoScrollBand();
        break;
    case kTimerDeferredUpdate:
        m_pView->UpdateAllViews();
        // The timer would fire again by itself; stopping it makes the deferred update happen once.
        m_pView->StopViewTimer(kTimerDeferredUpdate);
        break;
    case kTimerEndNumberEntry:
        EndNumberEntry();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Fret entry

CTabulatureNoteChunk* ScoreEditingContext::GetNumberTarget()
{
    if (!m_pNumberTarget)
        return nullptr;
    // A re-layout may have followed the note's deletion: it is trusted only
    // while a laid-out row still names it.
    if (!m_pScore || (m_pScore->GetLayoutCounter() != m_nNumberTargetLayout && !FindHitRectOf(m_pNumberTarget))) {
        m_pNumberTarget = nullptr;
        return nullptr;
    }
    // Remembering the counter limits the search through the rows to one per new layout; until the
    // next one the pointer is returned directly.
    m_nNumberTargetLayout = m_pScore->GetLayoutCounter();
    return m_pNumberTarget;
}

void ScoreEditingContext::BeginNumberEntry(CTabulatureNoteChunk* pNote, bool bFirst)
{
    // A previous target ends first.
    EndNumberEntry();
    // A null note is allowed and simply ends the entry that was running.
    if (!pNote)
        return;
    m_pNumberTarget = pNote;
    m_nNumberTargetLayout = m_pScore ? m_pScore->GetLayoutCounter() : 0;
    pNote->SetFretEntry(bFirst ? kFretEntryStarted : kFretEntryRunning);
    IPropertiesOwner* pApp = GetGlobalApp();
    const std::uint32_t nSeconds =
        pApp ? static_cast<std::uint32_t>(pApp->GetOptionInt(kOptionFretEntrySeconds)) & 0x1FFFFFFFu : 0;
    if (m_pView) {
        // With 0 seconds no timer is started, and the entry lasts until another call ends it.
        if (nSeconds != 0)
            m_pView->StartViewTimer(kTimerEndNumberEntry, nSeconds * 1000u);
        m_pView->RepaintView();
    }
}

// The note is reached through GetNumberTarget, which drops a target that is no longer laid out, so
// a deleted note is not written to. The timer is stopped even when no target is left.
void ScoreEditingContext::EndNumberEntry()
{
    if (CTabulatureNoteChunk* pNote = GetNumberTarget())
        pNote->SetFretEntry(kFretEntryIdle);
    m_pNumberTarget = nullptr;
    if (m_pView) {
        m_pView->StopViewTimer(kTimerEndNumberEntry);
        m_pView->RepaintView();
    }
}

// ---------------------------------------------------------------------------
// Highlight of single objects

ChunkHitRect* ScoreEditingContext::FindHitRectOf(const CChunk* pChunk) const
{
    // Searches the pages in order and returns the first rectangle that names the chunk, or null
    // for a chunk that is not laid out. The result belongs to its row and must not be kept across
    // a new layout.
    if (!pChunk || !m_pScore)
        return nullptr;
    for (PageLayout* pPage : m_pScore->GetPages()) {
        if (!pPage)
            continue;
        for (SystemLayout* pLine : pPage->GetLines()) {
            if (!pLine)
                continue;
            for (StaffRowLayout* pRow : pLine->GetRows()) {
                if (!pRow)
                    continue;
                for (const PoolIndexList* pList : {&pRow->GetMainList(), &pRow->GetSpanningList()}) {
                    for (std::int32_t nIndex : *pList) {
                        ChunkHitRect* pHit = pRow->GetHitRect(nIndex);
                        if (pHit && pHit->chunk == pChunk)
                            return pHit;
                    }
                }
            }
        }
    }
    return nullptr;
}

// Lays out the rows of each line again. Hit rectangles found earlier are stale afterwards, so
// callers have to look them up anew, as the view's play highlight does.
void ScoreEditingContext::RebuildDisplayLists()
{
    if (!m_pScore)
        return;
    for (PageLayout* pPage : m_pScore->GetPages()) {
        if (!pPage)
            continue;
        for (SystemLayout* pLine : pPage->GetLines()) {
            if (pLine)
                pLine->LayoutRows(false);
        }
    }
    // The hot object's rectangle went back to its pool.
    m_pHotObject = nullptr;
}


} // namespace bv
