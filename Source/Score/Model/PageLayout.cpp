/*
 * Stacks laid-out lines on one page of a part, decides whether the next one still fits, and
 * answers where lines, bars and rows are. Lines enter through AddLine, which settles width, rows
 * and height in turn; an accepted line belongs to the page. Neighbouring pages are reached through
 * the part's page list, so a page without a part stands alone. Drawing has two separate passes,
 * DrawBackground and Draw, and vertical positions are summed from the lines' current heights
 * instead of being stored.
 */
#include "Score/Model/PageLayout.h"

#include <algorithm>
#include <climits>

#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/LayoutSeams.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <limits>

namespace bv {

namespace {

int PageAppOptionInt(UINT nId)
{
    IPropertiesOwner* pApp = GetGlobalApp();
    return pApp ? pApp->GetOptionInt(nId) : 0;
}

} // namespace

// Options 3 and 4 mirror each other: on PAGESLOT_LEFT option 3 gives 1 and option 4 gives -1, and
// on other slots the reverse. A value without a case, such as 2, gives 0.
int PageNumberAlignment(int nOption, int nPageSlot)
{
    switch (nOption) {
    case 0:
        return -1;
    case 1:
        return 1;
    case 3:
        return nPageSlot == PAGESLOT_LEFT ? 1 : -1;
    case 4:
        return nPageSlot == PAGESLOT_LEFT ? -1 : 1;
    default:
        return 0;
    }
}

PageLayout::PageLayout(const PageFormat& format, int nPageIndex, CPart* pPart, ScoreLayoutPools* pPools)
    : m_format(format), m_nPageIndex(nPageIndex), m_pPart(pPart), m_pPools(pPools)
{
    m_lines.reserve(10);
}

// Lines are owned once AddLine has answered true; the part and the pools are borrowed and left
// alone.
PageLayout::~PageLayout()
{
    for (SystemLayout* pLine : m_lines)
        delete pLine;
}

// False means that the line has to go on another page. It then stays the caller's, although it has
// already been justified to this page's width and may have its rows.
bool PageLayout::AddLine(SystemLayout* pLine)
{
    if (!pLine)
        return false;
    pLine->Justify(GetUsableWidth());
    if (m_pPools)
        pLine->CreateRows(m_pPools->ForRows());
    const std::int32_t nUsable = GetUsableHeight();
    // Read once the rows are made, and kept in 64 bits so that the sums below cannot overflow.
    const std::int64_t nLineHeight = pLine->GetHeight();
    // The first line is taken whatever its height, or a line too high for a page would be refused
    // by one page after another. Later lines must fit: with 90000 usable, 6000 of headings, 60000
    // used and a line of 25000, the sum is 91000 and the line is refused.
    if (!m_lines.empty()) {
        if (nUsable < std::int64_t(m_nHeadingSpace) + m_nSubheadingSpace + m_nUsedHeight + nLineHeight)
            return false;
        if (pLine->StartsNewPage())
            return false;
    }
    if (nLineHeight > nUsable)
        pLine->ShrinkRowGaps(static_cast<std::int32_t>(
            std::min<std::int64_t>(nLineHeight - nUsable, std::numeric_limits<std::int32_t>::max())));
    m_lines.push_back(pLine);
    // The height is asked for again because ShrinkRowGaps may have changed it.
    m_nUsedHeight = static_cast<std::int32_t>(std::min<std::int64_t>(
        std::int64_t(m_nUsedHeight) + pLine->GetHeight(), std::numeric_limits<std::int32_t>::max()));
    pLine->SetPage(this);
    pLine->ComputeBarOffsets();
    return true;
}

// Counts the first line only: margins of 5000 each, 6000 of headings and a line of 20000 make
// 36000. The format itself changes, so GetUsableHeight answers differently afterwards. An empty
// page keeps its height.
void PageLayout::FitHeightToContent()
{
    if (m_lines.empty())
        return;
    m_format.height = m_nHeadingSpace + m_nSubheadingSpace + m_format.bottomMargin + m_format.topMargin +
                      m_lines.front()->GetHeight();
}

void PageLayout::GetSize(std::int32_t& nWidth, std::int32_t& nHeight) const
{
    nWidth = m_format.width;
    nHeight = m_format.height;
}

std::int32_t PageLayout::GetUsableWidth() const
{
    return m_format.width - m_format.rightMargin - m_format.leftMargin;
}

// Heading spaces are not taken off here; AddLine counts them as used height.
std::int32_t PageLayout::GetUsableHeight() const
{
    return m_format.height - m_format.bottomMargin - m_format.topMargin;
}

// With a top margin of 5000, 6000 of headings and lines of 20000 and 25000, the third line starts
// at 56000. A line that is not on the page gets the position below the last one.
std::int32_t PageLayout::GetLineY(const SystemLayout* pLine) const
{
    std::int64_t y = std::int64_t(m_format.topMargin) + m_nHeadingSpace + m_nSubheadingSpace;
    for (const SystemLayout* pEach : m_lines) {
        if (pEach == pLine)
            break;
        y += pEach->GetHeight();
    }
    return static_cast<std::int32_t>(y);
}

int PageLayout::IndexOfLine(const SystemLayout* pLine) const
{
    const auto it = std::find(m_lines.begin(), m_lines.end(), pLine);
    return it == m_lines.end() ? -1 : static_cast<int>(it - m_lines.begin());
}

bool PageLayout::IsFirstLine(const SystemLayout* pLine) const
{
    return !m_lines.empty() && m_lines.front() == pLine;
}

bool PageLayout::IsLastLine(const SystemLayout* pLine) const
{
    return !m_lines.empty() && m_lines.back() == pLine;
}

const std::vector<PageLayout*>* PageLayout::PartPages() const
{
    return m_pPart ? &m_pPart->GetPages() : nullptr;
}

// Goes by the place in the part's list, not by m_nPageIndex.
bool PageLayout::IsFirstPage() const
{
    const std::vector<PageLayout*>* pPages = PartPages();
    return pPages && !pPages->empty() && pPages->front() == this;
}

PageLayout* PageLayout::NextPage() const
{
    const std::vector<PageLayout*>* pPages = PartPages();
    if (!pPages)
        return nullptr;
    const auto it = std::find(pPages->begin(), pPages->end(), this);
    // Null for the last page and for a page that is not in the list. The end test comes first,
    // since the end iterator must not be advanced.
    return it == pPages->end() || it + 1 == pPages->end() ? nullptr : *(it + 1);
}

PageLayout* PageLayout::PreviousPage() const
{
    const std::vector<PageLayout*>* pPages = PartPages();
    if (!pPages)
        return nullptr;
    const auto it = std::find(pPages->begin(), pPages->end(), this);
    return it == pPages->end() || it == pPages->begin() ? nullptr : *(it - 1);
}

// Null or a line from elsewhere gives this page's first line, so a walk can start with null. Pages
// without lines are skipped when crossing, but starting on such a page gives null at once.
SystemLayout* PageLayout::NextLine(const SystemLayout* pLine, bool bAcrossPages) const
{
    if (m_lines.empty())
        return nullptr;
    if (!pLine)
        return m_lines.front();
    const int nIndex = IndexOfLine(pLine);
    if (nIndex < 0)
        return m_lines.front();
    if (nIndex + 1 < GetLineCount())
        return m_lines[static_cast<std::size_t>(nIndex + 1)];
    if (!bAcrossPages)
        return nullptr;
    for (PageLayout* pPage = NextPage(); pPage; pPage = pPage->NextPage())
        if (!pPage->m_lines.empty())
            return pPage->m_lines.front();
    return nullptr;
}

// Mirrors NextLine with one difference: null gives the last line, but a line from elsewhere gives
// null.
SystemLayout* PageLayout::PreviousLine(const SystemLayout* pLine, bool bAcrossPages) const
{
    if (m_lines.empty())
        return nullptr;
    if (!pLine)
        return m_lines.back();
    const int nIndex = IndexOfLine(pLine);
    if (nIndex < 0)
        return nullptr;
    if (nIndex > 0)
        return m_lines[static_cast<std::size_t>(nIndex - 1)];
    if (!bAcrossPages)
        return nullptr;
    for (PageLayout* pPage = PreviousPage(); pPage; pPage = pPage->PreviousPage())
        if (!pPage->m_lines.empty())
            return pPage->m_lines.back();
    return nullptr;
}

SystemLayout* PageLayout::FindLineOfBar(const CSystem* pBar) const
{
    for (SystemLayout* pLine : m_lines)
        for (const BarSlot& slot : pLine->GetBarSlots())
            if (slot.bar == pBar)
                return pLine;
    return nullptr;
}

// The first and last index bound the line, both included: bars 4 to 7 answer to 6. A line without
// bars is passed over.
SystemLayout* PageLayout::FindLineOfBarIndex(int nIndex) const
{
    for (SystemLayout* pLine : m_lines) {
        const CSystem* pFirst = pLine->FirstSystem();
        const CSystem* pLast = pLine->LastSystem();
        if (pFirst && pLast && nIndex >= pFirst->GetIndex() && nIndex <= pLast->GetIndex())
            return pLine;
    }
    return nullptr;
}

SystemLayout* PageLayout::FindLineOfBarNumber(int nNumber) const
{
    for (SystemLayout* pLine : m_lines) {
        const CSystem* pFirst = pLine->FirstSystem();
        const CSystem* pLast = pLine->LastSystem();
        const CBarlineChunk* pBegin = pFirst ? pFirst->GetBeginBarline() : nullptr;
        // Both ends use the begin barline of their bar, so a line with 9 at its first bar and 12
        // at its last still answers to 12. If the ranges of two lines overlap, the upper line
        // wins.
        const CBarlineChunk* pEnd = pLast ? pLast->GetBeginBarline() : nullptr;
        if (pBegin && pEnd && nNumber >= pBegin->GetBarNumber() && nNumber <= pEnd->GetBarNumber())
            return pLine;
    }
    return nullptr;
}

// The used height summed by AddLine is left as it is; GetLineY and Draw ask the lines again and so
// follow new heights.
void PageLayout::RelayoutRows()
{
    for (SystemLayout* pLine : m_lines)
        pLine->LayoutRows(false);
}

// --- view ----------------------------------------------------------------------------------------------------------

void PageLayout::PlaceInView(ScoreDrawContext& context)
{
    context.RegisterPage(this, m_format.width, m_format.height, m_format.leftMargin, m_format.topMargin,
                         m_format.rightMargin, m_format.bottomMargin, m_nHeadingSpace, m_nSubheadingSpace,
                         m_format.pageSlot == PAGESLOT_HEADER || m_format.pageSlot == PAGESLOT_RIGHT);
    for (SystemLayout* pLine : m_lines)
        pLine->PlaceInView(context);
}

void PageLayout::UpdateRowMetrics(ScoreDrawContext& context)
{
    for (SystemLayout* pLine : m_lines)
        pLine->UpdateRowMetrics(context);
}

bool PageLayout::GetImageInfo(CString& strPath, int& nPageNumber) const
{
    return m_pPart && m_pPart->GetPageImage(m_nPageIndex, strPath, nPageNumber);
}

// The text is used only when there is no picture. The flag true sets this pass apart from Draw,
// which passes false.
void PageLayout::DrawBackground(ScoreDrawContext& context, CBitmap* pImage, const RECT* pClip, const CString& strText)
{
    context.BeginPageDrawing(this, true);
    if (pImage)
        context.DrawPagePicture(this, pImage, pClip);
    else if (!strText.IsEmpty())
        context.DrawPageNote(this, strText, pClip);
}

void PageLayout::Draw(ScoreDrawContext& context, ScoreContext* pEditing, const RECT* pClip)
{
    context.BeginPageDrawing(this, false);
    if (pEditing) {
        const bool bFrame = PageAppOptionInt(kOptionShowMargins) != 0 && !pEditing->IsOutputState();
        const PageFormatList* pFormats = m_pPart ? m_pPart->GetPageFormatList() : nullptr;
        const bool bCentred = pEditing->IsViewOutputMode() && !pEditing->IsRenderingImage() && pFormats &&
                              pFormats->GetPageType() == PAGETYPE_CENTER_ON_PAGE;
        if (bFrame || bCentred)
            context.DrawPageFrame(this, m_format.topMargin, m_format.bottomMargin, m_format.leftMargin,
                                  m_format.rightMargin);
    }
    DrawPageNumber(context);
    DrawHeadings(context);
    // From here on x counts from the left margin, as the lines need it; number and headings are
    // drawn before the shift.
    context.SetXOrigin(context.GetPageOrigin(context.GetCurrentPage()).x + m_format.leftMargin);
    if (pEditing && pEditing->GetCurrentPage() == this) {
        // IndexOfLine makes sure that the line is on this page before it gets its marks.
        if (SystemLayout* pLine = pEditing->GetCurrentLine(); pLine && IndexOfLine(pLine) >= 0) {
            if (pEditing->ShowsLineFrame())
                pLine->DrawLineFrame(context);
            if (pEditing->ShowsLineBracket())
                pLine->DrawLineBracket(context);
        }
    }
    // A line is drawn when the band from the top of the line above it to the
    // bottom of the line below it meets the clip; lines further away cost
    // nothing (their symbols stay within that band).
    const int nPageTop = context.GetPageRect(context.GetCurrentPage()).top;
    // Same start as in GetLineY, but carried along by the loop, which saves summing the heights
    // afresh for each line.
    std::int64_t y = std::int64_t(m_format.topMargin) + m_nHeadingSpace + m_nSubheadingSpace;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        SystemLayout* pLine = m_lines[i];
        const std::int64_t nHeight = pLine->GetHeight();
        if (pClip) {
            // The first line's band starts at the top of the page, and the last one's goes a whole
            // page height further down. A line at 56000 with a height of 20000, between neighbours
            // of 25000 and 15000, has a band from 31000 to 91000 before scaling.
            const std::int64_t nAbove = i > 0 ? m_lines[i - 1]->GetHeight() : std::int64_t(y);
            const std::int64_t nBelow = i + 1 < m_lines.size() ? m_lines[i + 1]->GetHeight() : m_format.height;
            const std::int64_t nTop = nPageTop + context.Scaled(static_cast<int>(std::max<std::int64_t>(0, y - nAbove)));
            const std::int64_t nBottom = nPageTop + context.Scaled(static_cast<int>(
                                                        std::min<std::int64_t>(INT32_MAX, y + nHeight + nBelow))) + 1;
            if (nBottom < pClip->top || nTop > pClip->bottom) {
                // A skipped line still takes up its room, or the lines after it would be placed
                // too high in the test.
                y += nHeight;
                continue;
            }
        }
        pLine->Draw(context, pEditing, pClip);
        y += nHeight;
    }
}

void PageLayout::DrawPageNumber(ScoreDrawContext& context)
{
    IPropertiesOwner* pDoc = m_pPart ? m_pPart->GetDocumentProperties() : nullptr;
    // Without a document each option reads as 0: the number then stands at the top of each page
    // and counts from 0.
    auto option = [pDoc](UINT nId) { return pDoc ? pDoc->GetOptionInt(nId) : 0; };
    const int nMode = option(kOptionPageNumbers);
    // Mode 0 numbers each page, mode 1 leaves out the first, and other values switch the numbers
    // off.
    if (!(nMode == 0 || (nMode == 1 && m_nPageIndex != 0)))
        return;
    const bool bAtTop = option(kOptionPageNumberPlace) == 0;
    const int nAlignment = PageNumberAlignment(option(kOptionPageNumberAlignment), m_format.pageSlot);
    // A first number of 5 gives the page with index 2 the number 7.
    const int nNumber = option(kOptionFirstPageNumber) + m_nPageIndex;
    context.DrawPageNumber(this, bAtTop, bAtTop ? m_format.topMargin : m_format.bottomMargin, m_format.leftMargin,
                           m_format.rightMargin, nAlignment, nNumber);
}

void PageLayout::DrawHeadings(ScoreDrawContext& context)
{
    const CScore* pScore = m_pPart ? m_pPart->GetScore() : nullptr;
    if (m_nHeadingSpace != 0) {
        CString text = pScore ? pScore->GetTitle() : CString();
        // The part's name joins the title only in a score of several parts. m_pPart cannot be null
        // here, because the score was reached through it.
        if (pScore && pScore->GetPartCount() > 1 && !m_pPart->GetOwnName().IsEmpty())
            text += " - " + m_pPart->GetOwnName();
        const int nPosition = m_pPart ? m_pPart->GetParam(PARTPARAM_HEADING_POS0) : 0;
        context.DrawPageHeader(nPosition + m_nHeadingSpace, text);
    }
    if (m_nSubheadingSpace != 0) {
        const CString text = pScore ? pScore->GetSubtitle() : CString();
        const int nPosition = m_pPart ? m_pPart->GetParam(PARTPARAM_HEADING_POS1) : 0;
        // The position includes both spaces, as the subheading lies below the heading: with both
        // params at 0, spaces of 6000 and 3000 give positions of 6000 and 9000.
        context.DrawPageComposer(nPosition + m_nSubheadingSpace + m_nHeadingSpace, text);
    }
}

bool PageLayout::FindNearestRow(const CPoint& point, ScoreDrawContext& context, StaffRowLayout*& pRow,
                                SystemLayout*& pLine) const
{
    bool bFound = false;
    std::uint32_t nBest = 0;
    for (SystemLayout* pEach : m_lines) {
        StaffRowLayout* pCandidate = nullptr;
        const std::uint32_t d = pEach->RowDistance(point, context, pCandidate);
        // A line without a candidate row is ignored whatever distance it returns. bFound is needed
        // because nBest starts at 0, which no distance could beat; on a tie the earlier line
        // stays.
        if (pCandidate && (!bFound || d < nBest)) {
            bFound = true;
            nBest = d;
            pRow = pCandidate;
            pLine = pEach;
        }
    }
    return bFound;
}

bool PageLayout::FindRowAt(const CPoint& point, ScoreDrawContext& context, StaffRowLayout*& pRow,
                           SystemLayout*& pLine) const
{
    // The first hit ends the search; without one, pRow and pLine keep the caller's values.
    for (SystemLayout* pEach : m_lines) {
        if (StaffRowLayout* pFound = pEach->FindRowAt(point, context)) {
            pRow = pFound;
            pLine = pEach;
            return true;
        }
    }
    return false;
}

// Each line is asked, wherever it lies; the page makes no test of its own against the rectangle.
void PageLayout::CollectMeasuresInRect(ISelectionRect& selection, ScoreDrawContext& context)
{
    for (SystemLayout* pLine : m_lines)
        pLine->CollectMeasuresInRect(selection, context);
}

void PageLayout::CollectChunksInRect(ISelectionRect& selection, ScoreDrawContext& context, int a, int b, int c)
{
    for (SystemLayout* pLine : m_lines)
        pLine->CollectChunksInRect(selection, context, a, b, c);
}

} // namespace bv
