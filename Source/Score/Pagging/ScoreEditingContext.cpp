/*
 * Keeps a view's place in a laid-out score and carries out navigation, page queries, drawing and
 * undoable edits from there. Indices are the lasting state; ValidateIndices turns them into page,
 * line and row pointers and rebuilds the drawing context's page table. Navigation changes the
 * indices, then AfterJump validates and scrolls. Queries and drawing call EnsureCursor before they
 * follow the pointers, and give a neutral result when it fails. RunEdit wraps a change in an undo
 * group, lays the music out again and ensures the cursor once more. While a printing pass runs,
 * the answers given to the layout suppress the editing marks.
 */
#include "ScoreEditingContext.h"

#include "PaletteToolManager.h"
#include "TextEditor.h"

#include "GDI/DC.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/StaffVoiceTable.h"
#include "Score/Model/ChunkHitRect.h"
#include "IO/TextStyles.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/SystemLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace bv {

namespace editingcontext_detail {

// Controller display: velocity (0x10) or tempo (0x20) edited and the view
// not invisible (low nibble 0).
bool controllerEdited(BYTE flags, BYTE kind)
{
    // Flags 0x12 with kind 0x10 give true; 0x10 alone gives false because the display mode is 0.
    return (flags & 0xF0) == kind && (flags & 0x0F) != 0;
}

// A function-local static is constructed on first use, so a dialog can register even during the
// static initialisation of another source file.
GoToDialogHook& goToDialog()
{
    static GoToDialogHook s_hook;
    return s_hook;
}

// Answers 0 for a null system or one without a begin barline, so callers need no check of their
// own.
int barNumberOf(const CSystem* pBar)
{
    const CBarlineChunk* pBarline = pBar ? pBar->GetBeginBarline() : nullptr;
    return pBarline ? pBarline->GetBarNumber() : 0;
}

} // namespace editingcontext_detail

GoToDialogHook SetGoToDialogHook(GoToDialogHook hook)
{
    GoToDialogHook previous = std::move(editingcontext_detail::goToDialog());
    editingcontext_detail::goToDialog() = std::move(hook);
    return previous;
}

// The score may be null; the id counter then stays null and no style owner is set. The cursor is
// not validated here: the stamp starts at 0, which makes the first EnsureCursor do it.
ScoreEditingContext::ScoreEditingContext(CScore* pScore, EditTransaction* pTransaction, IEditingContextView* pView)
    : m_pScore(pScore), m_pTransaction(pTransaction), m_pView(pView)
{
    if (m_pScore) {
        m_pIdCounter = m_pScore->GetIdCounter();
        m_drawContext.SetStyleOwner(m_pScore->GetDocumentProperties());
    }
}

// Defined here because the header only forward-declares CTextEditor, and destroying its unique_ptr
// needs the complete type.
ScoreEditingContext::~ScoreEditingContext() = default;

void ScoreEditingContext::BindTextStyles()
{
    // Reading a file replaces the score's style list.
    m_drawContext.SetTextStyles(m_pScore ? m_pScore->GetTextStyleMgr() : nullptr);
}

// ---------------------------------------------------------------------------
// Cursor

void ScoreEditingContext::ClearCursor()
{
    m_pPart = nullptr;
    m_pPage = nullptr;
    m_pLine = nullptr;
    m_pRow = nullptr;
    m_pHotObject = nullptr;
    // ValidateIndices can leave the page index at -1 for a score without pages; it returns to 0 so
    // that a later layout starts at the first page.
    m_nPageIndex = std::max(0, m_nPageIndex);
    m_nLineIndex = std::max(0, m_nLineIndex);
    m_nRowIndex = std::max(0, m_nRowIndex);
    // Stamp 0 means not validated, so the next EnsureCursor tries again.
    m_nLayoutStamp = 0;
}

// Works from the outside in: page, then part, line and row, each taken from the one before. TRUE
// promises a page only; part, line and row can still be null, and callers that need them must
// test.
BOOL ScoreEditingContext::ValidateIndices()
{
    if (!m_pScore) {
        ClearCursor();
        return FALSE;
    }
    const std::vector<PageLayout*>& pages = m_pScore->GetPages();
    const int n = static_cast<int>(pages.size());
    // With 3 pages, index 7 becomes 2. With none it becomes -1, which the next test turns into a
    // cleared cursor.
    if (m_nPageIndex >= n)
        m_nPageIndex = n - 1;
    if (m_nPageIndex < 0 || !pages[static_cast<size_t>(m_nPageIndex)]) {
        ClearCursor();
        return FALSE;
    }
    PageLayout* pPage = pages[static_cast<size_t>(m_nPageIndex)];
    const int m = pPage->GetLineCount();
    if (m == 0) {
        ClearCursor();
        return FALSE;
    }
    m_pPage = pPage;
    m_pPart = pPage->GetPart();
    m_nPartIndex = m_pPart ? m_pScore->IndexOfPart(m_pPart) : 0;
    if (m_nPartIndex < 0)
        m_nPartIndex = 0;

    // The page has at least one line at this point, so the clamp bounds are in order.
    m_nLineIndex = std::clamp(m_nLineIndex, 0, m - 1);
    m_pLine = pPage->GetLines()[static_cast<size_t>(m_nLineIndex)];
    const int r = m_pLine ? m_pLine->GetRowCount() : 0;
    // A line without rows has r = 0, which makes the index -1 and the row pointer null.
    if (m_nRowIndex >= r)
        m_nRowIndex = r - 1;
    m_pRow = (m_nRowIndex >= 0 && m_nRowIndex < r) ? m_pLine->GetRows()[static_cast<size_t>(m_nRowIndex)] : nullptr;
    // A line without rows leaves the row index at 0 for the next layout.
    m_nRowIndex = std::max(0, m_nRowIndex);

    // The page table of the drawing context, for the score's view mode.
    BindTextStyles();
    // The old geometry is cleared before the score places its pages again. Page origins, the
    // layout extent and the scroll target of AfterJump are read from this table.
    m_drawContext.ResetGeometry(m_pScore->GetViewMode());
    m_pScore->PlaceInView(m_drawContext);

    // The stamp records the layout these pointers belong to; a different counter later makes
    // EnsureCursor derive them again.
    m_nLayoutStamp = static_cast<std::uint32_t>(m_pScore->GetLayoutCounter());
    // The hot object points at a hit record that a new layout may have replaced, so it is not
    // carried over.
    m_pHotObject = nullptr;
    return TRUE;
}

BOOL ScoreEditingContext::EnsureCursor()
{
    if (!m_pScore)
        return FALSE;
    // The quick way out when nothing was laid out since the last validation. A stamp of 0 fails
    // this test whatever the counter holds, which is how SetCursor, SetZoom and AfterJump force a
    // validation.
    if (m_nLayoutStamp != 0 && m_nLayoutStamp == static_cast<std::uint32_t>(m_pScore->GetLayoutCounter()) &&
        m_pPage)
        return TRUE;
    return ValidateIndices();
}

void ScoreEditingContext::SyncWithScore()
{
    // The layout runs first because it can move the counter that the next test compares.
    if (m_pPart)
        m_pPart->Repaginate();
    if (m_pScore && m_nLayoutStamp != static_cast<std::uint32_t>(m_pScore->GetLayoutCounter()))
        ValidateIndices();
}

void ScoreEditingContext::SetCursor(int nPageIndex, int nLineIndex, int nRowIndex)
{
    m_nPageIndex = std::max(0, nPageIndex);
    m_nLineIndex = std::max(0, nLineIndex);
    m_nRowIndex = std::max(0, nRowIndex);
    // The old pointers stay set until then, so reading GetCurrentPage without EnsureCursor still
    // gives the previous page.
    m_nLayoutStamp = 0;
}

int ScoreEditingContext::GetPartIndex()
{
    EnsureCursor();
    return m_nPartIndex;
}

// ---------------------------------------------------------------------------
// Navigation

int ScoreEditingContext::FirstPageIndexOfPart(const CPart* pPart) const
{
    if (!pPart || pPart->GetPages().empty())
        return -1;
    // Converts the part's page to its index among all pages of the score, which is the numbering
    // m_nPageIndex uses. The callers have passed EnsureCursor, so the score is set.
    return m_pScore->IndexOfPage(pPart->GetPages().front());
}

int ScoreEditingContext::LastPageIndexOfPart(const CPart* pPart) const
{
    if (!pPart || pPart->GetPages().empty())
        return -1;
    return m_pScore->IndexOfPage(pPart->GetPages().back());
}

BOOL ScoreEditingContext::HasNextPart()
{
    if (!EnsureCursor())
        return FALSE;
    return m_nPartIndex < GetPartCount() - 1;
}

BOOL ScoreEditingContext::HasNextPage()
{
    if (!EnsureCursor())
        return FALSE;
    // The page number counts within the part, so the last page of a part still has a next page
    // when another part follows. HasNextLine builds on this answer in the same way.
    return HasNextPart() || GetPageNumber() < GetPageCountOfPart() - 1;
}

BOOL ScoreEditingContext::HasNextLine()
{
    if (!EnsureCursor())
        return FALSE;
    return HasNextPage() || m_nLineIndex < m_pPage->GetLineCount() - 1;
}

BOOL ScoreEditingContext::HasPreviousPart()
{
    if (!EnsureCursor())
        return FALSE;
    return m_nPartIndex > 0;
}

BOOL ScoreEditingContext::HasPreviousPage()
{
    if (!EnsureCursor())
        return FALSE;
    return m_nPartIndex >= 1 || GetPageNumber() > 0;
}

BOOL ScoreEditingContext::HasPreviousLine()
{
    if (!EnsureCursor())
        return FALSE;
    return m_nPartIndex > 0 || GetPageNumber() > 0 || m_nLineIndex > 0;
}

// Validation clamps the new indices and rebuilds the page table before the staff origin is read
// from it. The cursor has moved even when there is no view, or no row to scroll to.
void ScoreEditingContext::AfterJump()
{
    m_nLayoutStamp = 0;
    if (!ValidateIndices() || !m_pView || !m_pLine || m_pLine->GetRows().empty())
        return;
    const CPoint ptFirst = m_drawContext.GetStaffOrigin(m_pLine->GetRows().front());
    m_pView->ScrollToPoint(ptFirst, 2, TRUE);
}

void ScoreEditingContext::GoToNextPage()
{
    if (!HasNextPage())
        return;
    // The index runs over the whole score, so one step past a part's last page enters the next
    // part. The row index is kept and clamped by the validation.
    m_nPageIndex += 1;
    m_nLineIndex = 0;
    AfterJump();
}

void ScoreEditingContext::GoToNextPart()
{
    if (!EnsureCursor() || m_nPartIndex >= GetPartCount() - 1)
        return;
    const int nLast = LastPageIndexOfPart(m_pPart);
    if (nLast < 0)
        return;
    // Relies on the score listing its pages part after part: if the current part holds pages 3 to
    // 5, the next one starts at 6.
    m_nPageIndex = nLast + 1;
    m_nLineIndex = 0;
    AfterJump();
}

void ScoreEditingContext::GoToNextLine()
{
    if (!HasNextLine())
        return;
    if (m_nLineIndex >= m_pPage->GetLineCount() - 1) {
        m_nPageIndex += 1;
        m_nLineIndex = 0;
    } else {
        m_nLineIndex += 1;
    }
    AfterJump();
}

void ScoreEditingContext::GoToPreviousPage()
{
    // HasPreviousPage can be true at page 0 when the part index is above 0, for example after a
    // part without pages. The second test keeps the index from becoming -1.
    if (!HasPreviousPage() || m_nPageIndex == 0)
        return;
    m_nPageIndex -= 1;
    m_nLineIndex = 0;
    AfterJump();
}

void ScoreEditingContext::GoToPreviousPart()
{
    if (!EnsureCursor() || m_nPartIndex <= 0)
        return;
    const int nFirst = FirstPageIndexOfPart(m_pPart);
    if (nFirst <= 0)
        return;
    // Lands on the last page of the part before, not on its first: a part starting at page 6 leads
    // to page 5.
    m_nPageIndex = nFirst - 1;
    m_nLineIndex = 0;
    AfterJump();
}

void ScoreEditingContext::GoToPreviousLine()
{
    if (!HasPreviousLine())
        return;
    if (m_nLineIndex == 0) {
        if (m_nPageIndex == 0)
            return;
        m_nPageIndex -= 1;
        // The clamp of the validation makes it the last line.
        m_nLineIndex = INT_MAX;
    } else {
        m_nLineIndex -= 1;
    }
    AfterJump();
}

// ---------------------------------------------------------------------------
// Go To

void ScoreEditingContext::GoTo()
{
    using editingcontext_detail::barNumberOf;
    if (!EnsureCursor() || !editingcontext_detail::goToDialog())
        return;
    GoToRequest request;
    // The dialog counts from 1 and the cursor from 0. The page number is that of the whole score,
    // not of the part.
    request.nPartNumber = m_nPartIndex + 1;
    request.nPageNumber = m_nPageIndex + 1;
    request.nBarNumber = barNumberOf(m_pLine ? m_pLine->FirstSystem() : nullptr);
    request.nPartCount = GetPartCount();
    request.nPageCount = static_cast<int>(m_pScore->GetPages().size());
    if (const CSystemManager* pManager = m_pPart ? m_pPart->GetManager() : nullptr) {
        request.nFirstBar = barNumberOf(pManager->GetFirstSystem());
        request.nLastBar = barNumberOf(pManager->GetLastSystem());
    }
    if (editingcontext_detail::goToDialog()(request) != 1)
        return;
    ScoreEditingContext* pTarget = this;
    if (request.bNewWindow && m_pView) {
        // When no other window could be opened, the jump happens in this one.
        if (ScoreEditingContext* pOther = m_pView->OpenWindowForGoTo())
            pTarget = pOther;
    }
    pTarget->JumpTo(request.nKind, request.nTarget);
}

// Each case finds its target before it writes an index, so a failed request leaves the position
// alone.
BOOL ScoreEditingContext::JumpTo(int nKind, int nTarget)
{
    if (!EnsureCursor())
        return FALSE;
    switch (nKind) {
    case GoToRequest::kPart: {
        // A number outside 1 to the part count gives a null part, which FirstPageIndexOfPart
        // answers with -1 and so ends in FALSE.
        CPart* pPart = (nTarget >= 1 && nTarget <= GetPartCount()) ? m_pScore->GetPart(nTarget - 1) : nullptr;
        const int nFirst = FirstPageIndexOfPart(pPart);
        if (nFirst < 0)
            return FALSE;
        m_nPageIndex = nFirst;
        m_nLineIndex = 0;
        break;
    }
    case GoToRequest::kPage:
        if (nTarget < 1 || nTarget > static_cast<int>(m_pScore->GetPages().size()))
            return FALSE;
        m_nPageIndex = nTarget - 1;
        m_nLineIndex = 0;
        break;
    case GoToRequest::kBar: {
        SystemLayout* pFound = nullptr;
        PageLayout* pFoundPage = nullptr;
        // Pages are searched in order and the first match wins, so a bar number that occurs on two
        // pages of the part leads to the earlier one.
        for (PageLayout* pPage : m_pPart ? m_pPart->GetPages() : std::vector<PageLayout*>()) {
            if (SystemLayout* pLine = pPage ? pPage->FindLineOfBarNumber(nTarget) : nullptr) {
                pFound = pLine;
                pFoundPage = pPage;
                break;
            }
        }
        const int nPage = pFoundPage ? m_pScore->IndexOfPage(pFoundPage) : -1;
        if (!pFound || nPage < 0)
            return FALSE;
        m_nPageIndex = nPage;
        m_nLineIndex = std::max(0, pFoundPage->IndexOfLine(pFound));
        break;
    }
    default:
        return FALSE;
    }
    AfterJump();
    return TRUE;
}

// ---------------------------------------------------------------------------
// Queries

int ScoreEditingContext::GetPartCount() const
{
    return m_pScore ? m_pScore->GetPartCount() : 0;
}

int ScoreEditingContext::GetPageCountOfPart()
{
    if (!EnsureCursor() || !m_pPart)
        return 0;
    return static_cast<int>(m_pPart->GetPages().size());
}

// Finds the page by comparing pointers in the part's own list. The result differs from
// m_nPageIndex for later parts: score page 6 in a part starting at page 4 is number 2.
int ScoreEditingContext::GetPageNumber()
{
    if (!EnsureCursor() || !m_pPart)
        return -1;
    const std::vector<PageLayout*>& pages = m_pPart->GetPages();
    const auto it = std::find(pages.begin(), pages.end(), m_pPage);
    return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}

CSize ScoreEditingContext::GetPageSize()
{
    if (!EnsureCursor())
        return CSize(0, 0);
    std::int32_t nWidth = 0;
    std::int32_t nHeight = 0;
    m_pPage->GetSize(nWidth, nHeight);
    return CSize(nWidth, nHeight);
}

CString ScoreEditingContext::GetPageDescription()
{
    if (!EnsureCursor())
        return CString();
    return m_pPage->GetSizeDescription();
}

CPoint ScoreEditingContext::GetPageOrigin(BOOL bScaled)
{
    if (!EnsureCursor())
        return CPoint(0, 0);
    const CPoint pt = m_drawContext.GetPageOrigin(m_nPageIndex);
    if (!bScaled)
        return pt;
    const double z = GetZoom();
    // Truncates toward zero: 301 at zoom 50 gives 150, not 151.
    return CPoint(static_cast<int>(std::trunc(pt.x * z / 100.0)), static_cast<int>(std::trunc(pt.y * z / 100.0)));
}

CPoint ScoreEditingContext::GetCursorPageOriginScaled() const
{
    return m_drawContext.GetPageOriginScaled(m_nPageIndex);
}

CSize ScoreEditingContext::GetLayoutExtent()
{
    // The result is not tested, because the extents come from the drawing context and not from a
    // cursor pointer.
    EnsureCursor();
    const double z = GetZoom();
    return CSize(static_cast<int>(std::trunc(m_drawContext.GetExtentWidth() * z / 100.0)),
                 static_cast<int>(std::trunc(m_drawContext.GetExtentHeight() * z / 100.0)));
}

BOOL ScoreEditingContext::GetCurrentPageImage(CString& strPath, int& nPageNumber)
{
    // GetPageNumber ensures the cursor as well, so the part pointer tested next is current. The
    // part is asked with its own page number.
    const int nPage = GetPageNumber();
    if (nPage < 0 || !m_pPart)
        return FALSE;
    return m_pPart->GetPageImage(nPage, strPath, nPageNumber) ? TRUE : FALSE;
}

BOOL ScoreEditingContext::HasCurrentPageImage()
{
    CString strPath;
    int nPageNumber = 0;
    return GetCurrentPageImage(strPath, nPageNumber);
}

// Maps the point by proportion: horizontally within the measure, vertically between two reference
// positions of the staff. The image is set at the very end, so each early return leaves it at -1.
ScoreEditingContext::ScanPosition ScoreEditingContext::GetScanPosition(CPoint ptView)
{
    ScanPosition result;
    result.point = ptView;
    const double z = GetZoom();
    // Written as a negated comparison so that a NaN zoom is rejected along with zero and negative
    // ones before the division.
    if (!EnsureCursor() || !m_pRow || !(z > 0.0))
        return result;
    const int nScoreX = static_cast<int>(std::trunc(ptView.x * 100.0 / z));
    int nOffset = 0;
    CMeasure* pMeasure = m_pRow->FindMeasureAtX(nScoreX, nOffset, false);
    if (!pMeasure)
        return result;
    const RecogRect& recog = pMeasure->GetRecogRect();
    const long long nBarWidth = pMeasure->GetSystemWidth();
    const long long nWidth = recog.rect.Width();
    // With a bar 400 wide, an offset of 100 and a recognised rectangle 800 wide from 50, x is 200
    // + 50 = 250. A bar of width 0 gives the left edge instead of a division by zero.
    const long long x = (nBarWidth != 0 ? nWidth * nOffset / nBarWidth : 0) + recog.rect.left;

    // The row becomes the current object before staff positions are converted to heights.
    m_drawContext.SetCurrentObject(m_pRow);
    const int y0 = m_drawContext.PositionToY(0x88000);
    const int y1 = m_drawContext.PositionToY(0x88008);
    long long y = recog.rect.bottom;
    // A point at y0 maps to the rectangle's bottom and one at y1 to a full height above it. With
    // y0 200, y1 160, bottom 900 and height 80, a point at 180 gives 900 - 80 * 20 / 40 = 860.
    // Equal heights leave y at the bottom.
    if (y0 != y1)
        y -= static_cast<long long>(recog.rect.Height() * static_cast<long long>(y0 - ptView.y)) / (y0 - y1);
    result.point = CPoint(static_cast<int>(x), static_cast<int>(y));
    result.image = recog.page;
    return result;
}

void ScoreEditingContext::SetZoom(double dZoom)
{
    m_drawContext.SetScale(dZoom);
    // Forces the next use to rebuild the page table for the new zoom.
    m_nLayoutStamp = 0;
    RefreshPageImages();
}

// ---------------------------------------------------------------------------
// Staff commands

BOOL ScoreEditingContext::IsOssiaRow()
{
    if (!EnsureCursor() || !m_pRow || !m_pRow->GetStaff())
        return FALSE;
    return m_pRow->GetStaff()->IsOssia();
}

BOOL ScoreEditingContext::CanRemoveStaff()
{
    if (!EnsureCursor() || !m_pLine)
        return FALSE;
    // More than one is needed so that a non-ossia row remains after the removal.
    return m_pLine->CountNonOssiaRows() > 1;
}

bool ScoreEditingContext::GetVoiceTable(StaffVoiceTable& table, bool bLine)
{
    table.clear();
    if (!EnsureCursor() || !m_pPart || !m_pPart->GetManager())
        return false;
    if (!bLine) {
        m_pPart->GetManager()->GetVoiceFlags(table);
        return true;
    }
    if (!m_pLine)
        return false;
    table = LineVoiceTable(*m_pLine, m_pPart->GetManager()->GetStaffCount());
    return true;
}

// Below four regular staves a staff can always be added; else only a
// neighbouring regular staff (nStep -1 above, +1 below) that has no row in
// the line can be shown.
BOOL ScoreEditingContext::CanInsertRegularStaff(int nStep)
{
    if (!EnsureCursor() || !m_pPart || !m_pPart->GetManager())
        return FALSE;
    const CSystemManager* pManager = m_pPart->GetManager();
    if (pManager->CountRegularStaves() < 4)
        return TRUE;
    const CStaff* pStaff = m_pRow ? m_pRow->GetStaff() : nullptr;
    const int n = pStaff ? pStaff->GetRegularIndex() : -1;
    // Regular staves have indices 0 to 3, so nothing can be shown above 0 or below 3. A missing
    // row, or a staff with a negative regular index, also ends here.
    if (n < 0 || n + nStep < 0 || n + nStep > 3)
        return FALSE;
    const CStaff* pNeighbour = pManager->GetRegularStaff(n + nStep);
    // The line needs no null test: n is not negative only when there is a row, and ValidateIndices
    // takes the row from the line.
    return pNeighbour && !m_pLine->ContainsStaff(pNeighbour);
}

BOOL ScoreEditingContext::CanInsertStaffAbove()
{
    return CanInsertRegularStaff(-1);
}

BOOL ScoreEditingContext::CanInsertStaffBelow()
{
    return CanInsertRegularStaff(+1);
}

// ---------------------------------------------------------------------------
// Controller display

void ScoreEditingContext::SetControllerView(int nMode)
{
    // Replaces the display mode and keeps the edited controller: flags 0x11 with mode 2 become
    // 0x12. This takes effect even when there is no palette.
    m_nControllerFlags = static_cast<BYTE>((m_nControllerFlags & 0xF0) | (nMode & 0x0F));
    PaletteToolManager* pTools = PaletteToolManager::Instance();
    if (!pTools)
        return;
    if (nMode == kControllersFilled || nMode == kControllersLines) {
        // The palette state is saved before the mode is changed and the tool cleared; the other
        // way round, the emptied state would be what comes back later.
        pTools->RememberState();
        pTools->StoreModeInCurrentState();
        pTools->SetMode(kExclusiveModes, 0);
        pTools->ClearToolSelection(true);
    } else if (!pTools->GetLastUsedList().IsEmpty()) {
        pTools->RestoreCurrentState();
    }
}

void ScoreEditingContext::ShowVelocityControllers()
{
    // Switches the edited controller and keeps the display mode, so 0x23 becomes 0x13. In mode 0
    // the lane stays hidden until SetControllerView raises the mode.
    m_nControllerFlags = static_cast<BYTE>((m_nControllerFlags & 0x0F) | kControllersVelocity);
}

void ScoreEditingContext::ShowTempoControllers()
{
    m_nControllerFlags = static_cast<BYTE>((m_nControllerFlags & 0x0F) | kControllersTempo);
}

// ---------------------------------------------------------------------------
// Drawing

void ScoreEditingContext::DrawScore(CDC* pDC, const RECT* pClip)
{
    if (!pDC || !EnsureCursor())
        return;
    IPropertiesOwner* pApp = GetGlobalApp();
    // Printing, following playback and rendering a picture all count as output.
    const bool bOutput =
        pDC->IsPrinting() || (m_pView && m_pView->IsFollowingPlayback()) || m_bRenderingPicture;
    // Output is monochrome unless the application allows colours; without an application object it
    // is monochrome too.
    const bool bMonochrome = bOutput && !(pApp && pApp->GetOptionBool(kOptionPrintColours));
    BindTextStyles();
    // A printed page carries the music only: no cursor line, handles, lanes
    // or inactive rows.
    struct PrintingPass
    {
        bool& flag;
        // Clears the flag on every way out, exceptions included. Left set, it would keep lanes,
        // frames and the current chunk hidden on screen.
        ~PrintingPass() { flag = false; }
    } pass{m_bPrinting};
    m_bPrinting = pDC->IsPrinting() != FALSE;
    m_drawContext.Attach(pDC, bMonochrome, bOutput);
    m_drawContext.SetColouredVoices(pApp && (pApp->GetSettingDword(kSettingScoreColouring) & 3) != 0);
    // On screen every page that meets the clip is laid on its paper (the page
    // background) before the music; printed and rendered pictures keep the
    // medium's own.
    if (!pDC->IsPrinting() && !m_bRenderingPicture) {
        std::vector<PageImageList::BitmapCache> noImages;
        // Images are off for this call alone, so the background pass draws no scans; the switch is
        // restored before the music is drawn.
        m_drawContext.SetImagePages(false);
        m_pScore->DrawPageImages(m_drawContext, pClip, noImages);
        m_drawContext.SetImagePages(true);
    }
    // Passes this object as the ScoreContext, so the layout asks it about the current row, lanes
    // and handles while it draws.
    m_pScore->DrawPages(m_drawContext, pClip, this);
    m_drawContext.Detach();
}

// ---------------------------------------------------------------------------
// Edits

BOOL ScoreEditingContext::RunEdit(int nUndoNameId, const std::function<void(EditTransaction&)>& edit, bool bAllParts)
{
    if (!EnsureCursor() || !m_pTransaction)
        return FALSE;
    m_pTransaction->Begin(nUndoNameId);
    // An empty function still opens and closes the group, and the layout below still runs.
    if (edit)
        edit(*m_pTransaction);
    m_pTransaction->End();
    // The layout comes after the group has ended, so it sees the finished change.
    if (bAllParts)
        m_pScore->Repaginate(nullptr);
    else if (m_pPart)
        m_pPart->Repaginate();
    // The layout may have replaced pages, lines and rows, so the pointers are derived again and
    // the indices clamped to what is left. The TRUE below says that the edit ran, not that the
    // cursor is valid.
    EnsureCursor();
    return TRUE;
}

// ---------------------------------------------------------------------------
// What the layout asks

CChunk* ScoreEditingContext::GetCurrentChunk() const
{
    // Answers null while printing, so the hot object is not reported to a printed page.
    return m_pHotObject && !m_bPrinting ? m_pHotObject->chunk : nullptr;
}

bool ScoreEditingContext::ShowsVelocityLane() const
{
    return !m_bPrinting && editingcontext_detail::controllerEdited(m_nControllerFlags, 0x10);
}

bool ScoreEditingContext::ShowsTempoLane() const
{
    return !m_bPrinting && editingcontext_detail::controllerEdited(m_nControllerFlags, 0x20);
}

bool ScoreEditingContext::IsShapeHandleMode() const
{
    // The mode bits come from the palette and not from this context, so a change there shows at
    // the next drawing.
    return !m_bPrinting && (GetPaletteEditMode() & kEditModeShapeHandles) != 0;
}

bool ScoreEditingContext::ShowsHiddenObjects() const
{
    return !m_bPrinting && (GetPaletteEditMode() & kEditModeShowHidden) != 0;
}

} // namespace bv
