/*
 * Manages a grid of pane windows inside a QSplitter that lives in an MDI child's layout. A pane's
 * place is its child ID, computed from row and column, so panes are found, moved and deleted by
 * ID. Two record arrays, sized by the maximum counts, hold sizes per row and column, while m_nRows
 * and m_nCols say how much of the grid is in use. Creation sets the counts, then builds the
 * splitter and records in CreateCommon, and only then the views. For a drag, HitTest turns a point
 * into a code, StartTracking prepares the tracker rectangles and limits, and OnMouseMove shifts
 * them within those limits. Layout and bar drawing are empty steps here; the visible division is
 * set as a ratio through SetSplitterRatio.
 */
#include "Controls/SplitterWnd.h"

#include "AfxExceptions.h"
#include "BVQtEvents.h"
#include "BVQtWidgets.h"
#include "Controls/ScrollBar.h"
#include "FrameWnd.h"
#include "GDI/DC.h"
#include "ScrollView.h"
#include "WinApi/Keyboard.h"
#include "WinApi/SystemFunctions.h"

#include <QCursor>
#include <QLayout>
#include <QMdiSubWindow>

#include <algorithm>

namespace bv {

IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
    ON_WM_SETCURSOR()
    ON_WM_MOUSEMOVE()
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_LBUTTONUP()
    ON_WM_KEYDOWN()
    ON_WM_SIZE()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_WM_NCCREATE()
    ON_WND_MESSAGE_SIG(::bv::WM_SYSCOMMAND, 27, pfn_v_w_l, void(::bv::WPARAM, ::bv::LPARAM), OnSysCommand)
    ON_WM_CANCELMODE()
    ON_MESSAGE_VOID(::bv::WM_DISPLAYCHANGE, OnDisplayChangeMsgVoid)
    ON_MESSAGE_VOID(::bv::WM_SETTINGCHANGE, OnDisplayChangeMsgVoid)
    ON_MESSAGE_VOID(::bv::WM_SETTINGCHANGE, OnDisplayChangeMsgVoid)
    ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

namespace splitter_detail {

constexpr DWORD kWsHScroll = 0x00100000;
constexpr DWORD kWsVScroll = 0x00200000;
constexpr int kVkReturn = 13;
constexpr int kVkEscape = 27;
constexpr int kVkControl = 17;
constexpr int kVkLeft = 37;
constexpr int kVkUp = 38;
constexpr int kVkRight = 39;
constexpr int kVkDown = 40;

// Codes whose tracker moves up and down only; the drag and arrow-key handlers use this to pick the
// axis.
bool isRowCode(int ht)
{
    return ht == CSplitterWnd::vSplitterBox || (ht >= CSplitterWnd::vSplitterBar1 && ht <= CSplitterWnd::vSplitterBar15);
}

// Codes whose tracker moves left and right only.
bool isColumnCode(int ht)
{
    return ht == CSplitterWnd::hSplitterBox || (ht >= CSplitterWnd::hSplitterBar1 && ht <= CSplitterWnd::hSplitterBar15);
}

// Codes that move two trackers at once. There are 225 crossings because 15 row bars can meet 15
// column bars.
bool isCrossingCode(int ht)
{
    return ht == CSplitterWnd::bothSplitterBox ||
           (ht >= CSplitterWnd::splitterIntersection1 && ht <= CSplitterWnd::splitterIntersection225);
}

} // namespace splitter_detail

CSplitterWnd::CSplitterWnd() = default;

CSplitterWnd::~CSplitterWnd()
{
    // The splitter owns both arrays; they stay null until CreateCommon runs, and delete[] accepts
    // that.
    delete[] m_pColInfo;
    delete[] m_pRowInfo;
}

// ---------------------------------------------------------------------------
// Queries

CWnd* CSplitterWnd::GetPane(int row, int col) const
{
    // Null when no child is registered under the cell's ID, so callers test the result for each
    // cell.
    return GetDlgItemIfRegistered(IdFromRowCol(row, col));
}

const CSplitterWnd::CRowColInfo* CSplitterWnd::GetRowRecord(int row) const
{
    // Checked against the maximum, not the rows in use, because a record exists before its row has
    // any pane.
    return (m_pRowInfo && row >= 0 && row < m_nMaxRows) ? &m_pRowInfo[row] : nullptr;
}

const CSplitterWnd::CRowColInfo* CSplitterWnd::GetColumnRecord(int col) const
{
    return (m_pColInfo && col >= 0 && col < m_nMaxCols) ? &m_pColInfo[col] : nullptr;
}

void CSplitterWnd::GetRowInfo(int row, int& cyCur, int& cyMin) const
{
    // Without a record the output arguments keep what the caller put there, so initialise them
    // before the call.
    if (const CRowColInfo* p = GetRowRecord(row)) {
        cyCur = p->nCurSize;
        cyMin = p->nMinSize;
    }
}

void CSplitterWnd::SetRowInfo(int row, int cyIdeal, int cyMin)
{
    if (m_pRowInfo && row >= 0 && row < m_nMaxRows) {
        // Only the record changes; nothing is laid out from here.
        m_pRowInfo[row].nIdealSize = cyIdeal;
        m_pRowInfo[row].nMinSize = cyMin;
    }
}

void CSplitterWnd::GetColumnInfo(int col, int& cxCur, int& cxMin) const
{
    if (const CRowColInfo* p = GetColumnRecord(col)) {
        cxCur = p->nCurSize;
        cxMin = p->nMinSize;
    }
}

void CSplitterWnd::SetColumnInfo(int col, int cxIdeal, int cxMin)
{
    if (m_pColInfo && col >= 0 && col < m_nMaxCols) {
        m_pColInfo[col].nIdealSize = cxIdeal;
        m_pColInfo[col].nMinSize = cxMin;
    }
}

QSplitter* CSplitterWnd::GetSplitterWidget() const
{
    return qobject_cast<QSplitter*>(m_hWnd);
}

void CSplitterWnd::DestroyPanes()
{
    for (int col = 0; col < m_nCols; ++col) {
        for (int row = 0; row < m_nRows; ++row) {
            // The lookup goes by ID, so m_nRows and m_nCols must still describe the existing
            // panes. A pane pointer is not to be used after its OnNcDestroy, which may delete the
            // object.
            if (CWnd* pPane = GetPane(row, col)) {
                pPane->DestroyWindow();
                pPane->OnNcDestroy();
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Creation

BOOL CSplitterWnd::CreateCommon(CWnd* pParentWnd, SIZE sizeMin, DWORD dwStyle, UINT nID)
{
    // The parent must be an MDI child whose content widget has a layout. Otherwise the function
    // returns before building anything, so there is nothing to undo.
    auto* pSub = pParentWnd ? qobject_cast<QMdiSubWindow*>(pParentWnd->m_pOuterWidget) : nullptr;
    QWidget* pContent = pSub ? pSub->widget() : nullptr;
    if (!pContent || !pContent->layout())
        return FALSE;

    auto* pSplitter = new BVQtSplitter(Qt::Vertical);
    // The splitter is created without a parent; adding it to the layout makes it a child of the
    // content widget.
    pContent->layout()->addWidget(pSplitter);
    Attach(pSplitter);
    m_pInnerWidget = pSplitter;
    m_pOuterWidget = pSub;
    m_bOwnsWidget = true;
    // Registers the splitter under its ID in the parent, as the panes will later be registered in
    // the splitter.
    CWnd::AddChild(pParentWnd, static_cast<int>(nID), this);
    m_pParentWnd = pParentWnd;
    pSplitter->show();

    BOOL bOk = TRUE;
    try {
        // Creation may run again on the same object, so old records go first. The pointers are
        // nulled before the new allocations: if one throws, the destructor must not free the old
        // arrays a second time.
        delete[] m_pColInfo;
        delete[] m_pRowInfo;
        m_pColInfo = nullptr;
        m_pRowInfo = nullptr;
        // A negative count would turn into a huge size_t; it is treated as zero and gives an empty
        // array.
        m_pColInfo = new CRowColInfo[static_cast<size_t>(std::max(0, m_nMaxCols))];
        for (int i = 0; i < m_nMaxCols; ++i)
            m_pColInfo[i] = CRowColInfo{static_cast<int>(sizeMin.cx), static_cast<int>(sizeMin.cx), -1};
        m_pRowInfo = new CRowColInfo[static_cast<size_t>(std::max(0, m_nMaxRows))];
        for (int i = 0; i < m_nMaxRows; ++i)
            m_pRowInfo[i] = CRowColInfo{static_cast<int>(sizeMin.cy), static_cast<int>(sizeMin.cy), -1};
        SetScrollStyle(dwStyle);
    } catch (CException* e) {
        // An MFC exception caught by pointer is released through its own Delete, not with the
        // delete operator.
        e->Delete();
        bOk = FALSE;
    } catch (const std::bad_alloc&) {
        bOk = FALSE;
    }
    if (!bOk) {
        // Takes back the widget and registration made above; any records already allocated are
        // left to the destructor.
        DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

BOOL CSplitterWnd::CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle, UINT nID)
{
    // Must precede CreateCommon, which sizes the records from the maximum counts. With maximum and
    // current counts equal, SplitColumn finds no free column and HitTest reports no splitter box.
    // No panes are made here; the caller fills each cell with CreateView.
    m_nMaxRows = m_nRows = nRows;
    m_nMaxCols = m_nCols = nCols;
    return CreateCommon(pParentWnd, SIZE{0, 0}, dwStyle, nID);
}

BOOL CSplitterWnd::Create(CWnd* pParentWnd, int nMaxRows, int nMaxCols, SIZE sizeMin, CCreateContext* pContext,
                          DWORD dwStyle, UINT nID)
{
    m_nMaxRows = nMaxRows;
    m_nMaxCols = nMaxCols;
    // A dynamic splitter starts with one column and two rows, whatever the maximum counts are.
    m_nCols = 1;
    m_nRows = 2;
    if (!CreateCommon(pParentWnd, sizeMin, dwStyle, nID))
        return FALSE;
    // Kept for later, since SplitColumn creates the panes of a new column from this class. A null
    // context leaves it null, and CreateView then fails.
    m_pDynamicViewClass = pContext ? pContext->m_pNewViewClass : nullptr;
    if (!CreateView(0, 0, m_pDynamicViewClass, sizeMin, pContext) ||
        !CreateView(1, 0, m_pDynamicViewClass, sizeMin, pContext)) {
        // One missing pane fails the whole creation, and the window is taken down again.
        DestroyWindow();
        return FALSE;
    }
    // The second row exists from the start, so the first is given ratio 0 until SplitRow moves the
    // divider.
    CollapseFirstPane();
    if (m_pColInfo && m_nMaxCols > 0)
        m_pColInfo[0].nIdealSize = sizeMin.cx;
    if (m_pRowInfo && m_nMaxRows > 0)
        m_pRowInfo[0].nIdealSize = sizeMin.cy;
    return TRUE;
}

BOOL CSplitterWnd::CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext)
{
    // The wished size is recorded before the view is made, so it stays in the record even when
    // creation fails below.
    if (m_pColInfo && col >= 0 && col < m_nMaxCols)
        m_pColInfo[col].nIdealSize = sizeInit.cx;
    if (m_pRowInfo && row >= 0 && row < m_nMaxRows)
        m_pRowInfo[row].nIdealSize = sizeInit.cy;

    CCreateContext contextT;
    // Without a context from the caller, one is filled from the active view, so the new pane opens
    // on the same document, and the view gets its initial update here. A caller that passes a
    // context sends that update itself.
    const bool bSendInitialUpdate = pContext == nullptr;
    if (!pContext) {
        if (CWnd* pActive = GetActivePane(); pActive && pActive->IsKindOf(RUNTIME_CLASS(CView))) {
            auto* pView = static_cast<CView*>(pActive);
            contextT.m_pLastView = pView;
            contextT.m_pCurrentDoc = pView->GetDocument();
        }
        pContext = &contextT;
    }

    if (!pViewClass)
        return FALSE;
    CWnd* pWnd = nullptr;
    try {
        CObject* pObject = pViewClass->CreateObject();
        // The runtime class can describe any CObject. One that is not a window is deleted at once,
        // as nobody else holds it.
        pWnd = dynamic_cast<CWnd*>(pObject);
        if (!pWnd) {
            delete pObject;
            return FALSE;
        }
    } catch (CException* e) {
        e->Delete();
        return FALSE;
    }

    const CRect rect(0, 0, sizeInit.cx, sizeInit.cy);
    // The ID derived from row and column is what makes the view findable through GetPane.
    if (!pWnd->Create(nullptr, nullptr, 0x50000000, rect, this, static_cast<UINT>(IdFromRowCol(row, col)),
                      pContext)) {
        // A failed Create leaves the object with this function, which has to free it.
        delete pWnd;
        return FALSE;
    }
    if (pWnd->m_hWnd)
        pWnd->m_hWnd->show();
    ReportNotImplemented("HIView API", "Source/Mac/MacMFC/Controls/SplitterWnd", 400);
    // Sent only after the window exists and is shown.
    if (bSendInitialUpdate && pWnd->IsKindOf(RUNTIME_CLASS(CView)))
        static_cast<CView*>(pWnd)->OnInitialUpdate();
    return TRUE;
}

// ---------------------------------------------------------------------------
// Layout, drawing and tracking steps without visible effect

void CSplitterWnd::RecalcLayout() {}
void CSplitterWnd::OnDrawSplitter(CDC*, int, const CRect&) {}
void CSplitterWnd::OnInvertTracker(const CRect&) {}
// Reports failure, so SplitColumn gives up before changing anything when m_bHasHScroll is set.
BOOL CSplitterWnd::CreateScrollBarCtrl(DWORD, UINT)
{
    return FALSE;
}
void CSplitterWnd::GetInsideRect(CRect&) const {}
void CSplitterWnd::DrawAllSplitBars(CDC*, int, int) {}
void CSplitterWnd::SetSplitCursor(int) {}
void CSplitterWnd::StopTracking(BOOL) {}
void CSplitterWnd::OnSysCommand(WPARAM, LPARAM) {}

LRESULT CSplitterWnd::OnDisplayChangeMsg()
{
    // A hidden or minimised splitter is not laid out on a display change.
    if (m_hWnd && !m_hWnd->isMinimized() && m_hWnd->isVisible())
        RecalcLayout();
    return 0;
}

void CSplitterWnd::OnDisplayChangeMsgVoid()
{
    // Adapter for the message map entries that expect a handler without arguments or result.
    OnDisplayChangeMsg();
}

void CSplitterWnd::CollapseFirstPane()
{
    if (QSplitter* pSplitter = GetSplitterWidget())
        SetSplitterRatio(pSplitter, 0.0f);
}

// Places the divider as a share of the client height. With a height of 400, position 100 gives
// 0.25, and 390 would give 0.975 but is capped at 0.95, so the lower pane keeps some room. The
// height test also prevents a division by zero. The second argument is ignored.
void CSplitterWnd::SetSplitPosition(int nPos, int)
{
    QSplitter* pSplitter = GetSplitterWidget();
    CRect rectClient;
    GetClientRect(&rectClient);
    if (!pSplitter || rectClient.Height() <= 0)
        return;
    const float ratio = std::min(0.95f, static_cast<float>(nPos) / static_cast<float>(rectClient.Height()));
    SetSplitterRatio(pSplitter, ratio);
}

// ---------------------------------------------------------------------------
// Splitting and joining

void CSplitterWnd::DeleteView(int row, int col)
{
    if (CWnd* pPane = GetPane(row, col)) {
        // Ends in PostNcDestroy, which deletes a view object.
        pPane->DestroyWindow();
        pPane->OnNcDestroy();
    }
}

void CSplitterWnd::OnDestroy()
{
    // The pane views go with the splitter, as a child frame's own view does.
    for (int row = 0; row < m_nRows; ++row)
        for (int col = 0; col < m_nCols; ++col)
            DeleteView(row, col);
    CWnd::OnDestroy();
}

BOOL CSplitterWnd::SplitRow(int cyBefore)
{
    // Creates no pane: Create has already made the second row, so splitting only moves the
    // divider.
    SetSplitPosition(cyBefore);
    return TRUE;
}

// Adds one column to the right of the last one and fills every row of it with a new view. If the
// border is 2, the splitter 7 and the last column 300 wide, splitting at 102 leaves 100 on the
// left and 300 - 7 - 100 = 193 for the new column. All size checks come before the first change,
// so an early FALSE leaves the grid as it was.
BOOL CSplitterWnd::SplitColumn(int cxBefore)
{
    cxBefore -= m_cxBorder;
    const int colNew = m_nCols;
    // The test for fewer than one column protects the index colNew - 1 below.
    if (!m_pColInfo || colNew < 1 || colNew >= m_nMaxCols)
        return FALSE;
    if (cxBefore < m_pColInfo[colNew - 1].nMinSize)
        return FALSE;
    const int cxNew = m_pColInfo[colNew - 1].nCurSize - m_cxSplitter - cxBefore;
    if (cxNew < m_pColInfo[colNew].nMinSize)
        return FALSE;
    // The new column needs its own horizontal bar, numbered after the column.
    if (m_bHasHScroll && !CreateScrollBarCtrl(0, AFX_IDW_HSCROLL_FIRST + static_cast<UINT>(colNew)))
        return FALSE;

    // Raised before the views are created, so the new column already counts as part of the grid;
    // the failure path lowers it again.
    m_nCols += 1;
    for (int row = 0; row < m_nRows; ++row) {
        const SIZE size{cxNew, m_pRowInfo ? m_pRowInfo[row].nCurSize : 0};
        if (!CreateView(row, colNew, m_pDynamicViewClass, size, nullptr)) {
            // Undoes the rows already done. If row 2 fails, rows 1 and 0 lose their new view, then
            // the scroll bar goes and the count drops.
            for (int r = row - 1; r >= 0; --r)
                DeleteView(r, colNew);
            if (m_bHasHScroll) {
                if (CWnd* pBar = GetDlgItemIfRegistered(static_cast<int>(AFX_IDW_HSCROLL_FIRST) + colNew))
                    pBar->DestroyWindow();
            }
            m_nCols -= 1;
            return FALSE;
        }
    }
    // Recorded only once every view exists, so a failed split keeps the old width.
    m_pColInfo[colNew - 1].nIdealSize = cxBefore;
    m_pColInfo[colNew].nIdealSize = cxNew;
    RecalcLayout();
    return TRUE;
}

void CSplitterWnd::DeleteRow(int rowDelete)
{
    if (rowDelete < 0 || rowDelete >= m_nRows)
        return;
    // Looked up before the loop, because renumbering gives this ID to the next row's bar. After
    // deleting row 1 of 3, the bar of row 2 carries row 1's ID, and a late lookup would destroy
    // the wrong one.
    CWnd* pScrollDel = m_bHasVScroll
                           ? GetDlgItemIfRegistered(static_cast<int>(AFX_IDW_VSCROLL_FIRST) + rowDelete)
                           : nullptr;
    for (int col = 0; col < m_nCols; ++col) {
        // The pane goes first, which frees its ID for the row below.
        DeleteView(rowDelete, col);
        // Runs upwards so that each pane moves into an ID just vacated: with row 1 deleted, row 2
        // becomes 1, then row 3 becomes 2. The other direction would collide.
        for (int row = rowDelete + 1; row < m_nRows; ++row) {
            if (CWnd* pPane = GetPane(row, col))
                RenumberChild(pPane, IdFromRowCol(row - 1, col));
            // A row has one vertical bar however many columns there are, so the bars move only in
            // the last column's pass.
            if (m_bHasVScroll && col == m_nCols - 1) {
                if (CWnd* pBar = GetDlgItemIfRegistered(static_cast<int>(AFX_IDW_VSCROLL_FIRST) + row))
                    RenumberChild(pBar, static_cast<int>(AFX_IDW_VSCROLL_FIRST) + row - 1);
            }
        }
    }
    // Lowered after the loops, whose bounds still need the old count.
    m_nRows -= 1;
    if (pScrollDel)
        pScrollDel->DestroyWindow();
    RecalcLayout();
}

// Same method as DeleteRow with the axes exchanged: panes to the right shift one column left, and
// horizontal bars are renumbered only in the last row's pass.
void CSplitterWnd::DeleteColumn(int colDelete)
{
    if (colDelete < 0 || colDelete >= m_nCols)
        return;
    // Must be fetched before the renumbering hands its ID to the bar of the next column.
    CWnd* pScrollDel = m_bHasHScroll
                           ? GetDlgItemIfRegistered(static_cast<int>(AFX_IDW_HSCROLL_FIRST) + colDelete)
                           : nullptr;
    for (int row = 0; row < m_nRows; ++row) {
        DeleteView(row, colDelete);
        for (int col = colDelete + 1; col < m_nCols; ++col) {
            if (CWnd* pPane = GetPane(row, col))
                RenumberChild(pPane, IdFromRowCol(row, col - 1));
            if (m_bHasHScroll && row == m_nRows - 1) {
                if (CWnd* pBar = GetDlgItemIfRegistered(static_cast<int>(AFX_IDW_HSCROLL_FIRST) + col))
                    RenumberChild(pBar, static_cast<int>(AFX_IDW_HSCROLL_FIRST) + col - 1);
            }
        }
    }
    m_nCols -= 1;
    if (pScrollDel)
        pScrollDel->DestroyWindow();
    RecalcLayout();
}

void CSplitterWnd::RenumberChild(CWnd* pChild, int nNewID)
{
    // Children are registered by ID, so the old entry is removed before the child is added under
    // the new one. The control's own ID follows, or GetDlgCtrlID in the scroll handlers would give
    // the old column or row.
    RemoveChild(pChild);
    CWnd::AddChild(this, nNewID, pChild);
    if (pChild->m_hWnd)
        pChild->SetDlgCtrlID(nNewID);
}

// ---------------------------------------------------------------------------
// Active pane

CWnd* CSplitterWnd::GetActivePane(int* pRow, int* pCol)
{
    CWnd* pView = nullptr;
    // Climbs to the nearest living frame and takes its active view; the focus window is the
    // fallback.
    for (CWnd* p = m_pParentWnd; p; p = p->m_pParentWnd) {
        if (IsLiveWindowObject(p) && p->IsFrameWnd()) {
            pView = static_cast<CFrameWnd*>(p)->GetActiveView();
            break;
        }
    }
    if (!pView)
        pView = CWnd::GetFocus();
    // In this case the row and column arguments are not written, so a caller cannot count on -1
    // being there.
    if (!pView)
        return nullptr;
    // The pane test never matches here: there is no active pane.
    if (pRow)
        *pRow = -1;
    if (pCol)
        *pCol = -1;
    return nullptr;
}

void CSplitterWnd::SetActivePane(int row, int col, CWnd* pWnd)
{
    // A window passed in wins over row and column, which serve only to look one up.
    if (!pWnd)
        pWnd = GetPane(row, col);
    if (!pWnd)
        return;
    // Views are activated through the nearest frame, which keeps track of its active view; other
    // windows simply get the focus.
    if (pWnd->IsKindOf(RUNTIME_CLASS(CView))) {
        for (CWnd* p = m_pParentWnd; p; p = p->m_pParentWnd) {
            if (IsLiveWindowObject(p) && p->IsFrameWnd()) {
                static_cast<CFrameWnd*>(p)->SetActiveView(static_cast<CView*>(pWnd), TRUE);
                return;
            }
        }
        // A view with no frame above it is left alone and does not get the focus either.
        return;
    }
    pWnd->SetFocus();
}

BOOL CSplitterWnd::CanActivateNext(BOOL)
{
    return FALSE;
}

void CSplitterWnd::ActivateNext(BOOL) {}

BOOL CSplitterWnd::DoScroll(CView*, UINT, BOOL)
{
    return FALSE;
}

BOOL CSplitterWnd::DoScrollBy(CView*, CSize, BOOL)
{
    return FALSE;
}

// ---------------------------------------------------------------------------
// Hit testing and tracking

int CSplitterWnd::HitTest(CPoint pt) const
{
    CRect rectClient;
    GetClientRect(&rectClient);
    // Negative amounts shrink the rectangle, so the border itself never counts as a hit.
    rectClient.InflateRect(-m_cxBorder, -m_cyBorder);
    CRect rectInside;
    GetInsideRect(rectInside);

    // The box for adding a row exists only while there is a vertical bar and room for another row.
    // It is tested before the bars.
    if (m_bHasVScroll && m_nRows < m_nMaxRows &&
        CRect(rectInside.right, rectClient.top, rectClient.right, rectClient.top + m_cySplitter - 1).PtInRect(pt))
        return vSplitterBox;
    if (m_bHasHScroll && m_nCols < m_nMaxCols &&
        CRect(rectClient.left, rectInside.bottom, rectClient.left + m_cxSplitter - 1, rectClient.bottom).PtInRect(pt))
        return hSplitterBox;

    // Walks the column gaps from left to right. With the left edge at 0, columns 100 wide and a
    // gap of 7, the first band covers x 100 to 106 and the second 207 to 213, since PtInRect
    // leaves out the right edge.
    CRect rectBand = rectClient;
    int col = 0;
    for (; col < m_nCols - 1; ++col) {
        rectBand.left += m_pColInfo ? m_pColInfo[col].nCurSize : 0;
        rectBand.right = rectBand.left + m_cxSplitterGap;
        if (rectBand.PtInRect(pt))
            break;
        rectBand.left = rectBand.right;
    }
    rectBand = rectClient;
    int row = 0;
    for (; row < m_nRows - 1; ++row) {
        rectBand.top += m_pRowInfo ? m_pRowInfo[row].nCurSize : 0;
        rectBand.bottom = rectBand.top + m_cySplitterGap;
        if (rectBand.PtInRect(pt))
            break;
        rectBand.top = rectBand.bottom;
    }
    // The loop stops early only on a hit, so an index below the last column means that a gap was
    // found.
    const bool bColHit = m_nCols > 1 && col < m_nCols - 1;
    const bool bRowHit = m_nRows > 1 && row < m_nRows - 1;
    // Tested before the single bars, because a crossing lies on both. Codes run row by row, 15 to
    // a row: row 1, column 2 is the first crossing plus 17.
    if (bColHit && bRowHit)
        return splitterIntersection1 + row * 15 + col;
    if (bColHit)
        return hSplitterBar1 + col;
    if (bRowHit)
        return vSplitterBar1 + row;
    return noHit;
}

// Besides filling the rectangle, this resets m_ptTrackOffset and narrows m_rectLimit, so it is no
// plain query: the caller must set m_rectLimit first and save the offset if it calls twice.
void CSplitterWnd::GetHitRect(int ht, CRect& rectHit)
{
    CRect rectClient;
    GetClientRect(&rectClient);
    rectClient.InflateRect(-m_cxBorder, -m_cyBorder);
    int x = rectClient.top;
    int y = rectClient.left;
    int cx = rectClient.Width();
    int cy = rectClient.Height();
    m_ptTrackOffset = CPoint(0, 0);

    if (ht == vSplitterBox) {
        // If the splitter is 7 high and the border 2, the tracker is 7 - 4 + 1 = 4 high and the
        // offset -2, which centres it on the pointer.
        cy = m_cySplitter - 2 * m_cyBorder + 1;
        m_ptTrackOffset.y = -(cy / 2);
        // The limit applies to the tracker's top edge, so its own height is taken off to keep all
        // of it inside.
        m_rectLimit.bottom -= cy;
    } else if (ht == hSplitterBox) {
        cx = m_cxSplitter - 2 * m_cxBorder + 1;
        m_ptTrackOffset.x = -(cx / 2);
        m_rectLimit.right -= cx;
    } else if (ht >= vSplitterBar1 && ht <= vSplitterBar15) {
        const int row = ht - vSplitterBar1;
        cy = m_cySplitter - 2 * m_cyBorder + 1;
        m_ptTrackOffset.y = -(cy / 2);
        // Adds up the rows above, each with its gap. For row 1 below a 100-high row and a gap of
        // 7, y moves down by 107 to the start of that row.
        for (int r = 0; r < row && m_pRowInfo && r < m_nMaxRows; ++r)
            y += m_pRowInfo[r].nCurSize + m_cySplitterGap;
        // A bar cannot be dragged above the start of its own row.
        m_rectLimit.top = y;
        y += (m_pRowInfo && row < m_nMaxRows ? m_pRowInfo[row].nCurSize : 0) + m_cyBorderShare + 1;
        m_rectLimit.bottom -= cy;
    } else if (ht >= hSplitterBar1 && ht <= hSplitterBar15) {
        const int col = ht - hSplitterBar1;
        cx = m_cxSplitter - 2 * m_cxBorder + 1;
        m_ptTrackOffset.x = -(cx / 2);
        for (int c = 0; c < col && m_pColInfo && c < m_nMaxCols; ++c)
            x += m_pColInfo[c].nCurSize + m_cxSplitterGap;
        m_rectLimit.left = x;
        x += (m_pColInfo && col < m_nMaxCols ? m_pColInfo[col].nCurSize : 0) + m_cxBorderShare + 1;
        m_rectLimit.right -= cx;
    }
    rectHit = CRect(x, y, x + cx, y + cy);
}

void CSplitterWnd::StartTracking(int ht)
{
    if (ht == noHit)
        return;
    // Comes before the GetHitRect calls, which narrow this rectangle.
    GetInsideRect(m_rectLimit);
    if (ht >= splitterIntersection1 && ht <= splitterIntersection225) {
        // Reverses HitTest's numbering: an offset of 17 is row 1, column 2.
        const int row = (ht - splitterIntersection1) / 15;
        const int col = (ht - splitterIntersection1) % 15;
        GetHitRect(row + vSplitterBar1, m_rectTracker);
        // The second GetHitRect call clears the offset and sets only x, so the y part is saved
        // here and put back afterwards.
        const int yOffset = m_ptTrackOffset.y;
        m_bTracking2 = TRUE;
        GetHitRect(col + hSplitterBar1, m_rectTracker2);
        m_ptTrackOffset.y = yOffset;
    } else if (ht == bothSplitterBox) {
        GetHitRect(vSplitterBox, m_rectTracker);
        const int yOffset = m_ptTrackOffset.y;
        m_bTracking2 = TRUE;
        GetHitRect(hSplitterBox, m_rectTracker2);
        m_ptTrackOffset.y = yOffset;
        // With no bar to start from, both trackers begin in the middle of the allowed area.
        m_rectTracker.OffsetRect(0, m_rectLimit.Height() / 2);
        m_rectTracker2.OffsetRect(m_rectLimit.Width() / 2, 0);
    } else {
        GetHitRect(ht, m_rectTracker);
    }
    // OnMouseMove treats tracking as lost unless this window holds the capture, and the focus
    // brings the arrow keys, Return and Escape to OnKeyDown.
    SetCapture();
    SetFocus();
    RedrawWindow(nullptr, nullptr, 0x0180);
    m_bTracking = TRUE;
    OnInvertTracker(m_rectTracker);
    if (m_bTracking2)
        OnInvertTracker(m_rectTracker2);
    // Remembered for OnMouseMove and OnKeyDown, which choose the axis from it.
    m_htTrack = ht;
    SetSplitCursor(ht);
}

void CSplitterWnd::TrackRowSize(int y, int row)
{
    if (!m_pRowInfo || row < 0 || row >= m_nMaxRows)
        return;
    // Going through screen coordinates into the pane's own turns the position into a height: for a
    // pane that starts at 107, a y of 150 asks for a row 43 high.
    CPoint pt(0, y);
    ClientToScreen(&pt);
    if (CWnd* pPane = GetPane(row, 0))
        pPane->ScreenToClient(&pt);
    m_pRowInfo[row].nIdealSize = pt.y;
    // Dragged below its minimum, the row gets an ideal size of 0, and in a dynamic splitter it is
    // removed altogether.
    if (pt.y < m_pRowInfo[row].nMinSize) {
        m_pRowInfo[row].nIdealSize = 0;
        if (GetStyle() & SPLS_DYNAMIC_SPLIT)
            DeleteRow(row);
    } else if (row + 1 < m_nMaxRows &&
               m_pRowInfo[row].nCurSize + m_pRowInfo[row + 1].nCurSize < pt.y + m_pRowInfo[row + 1].nMinSize) {
        // The next row would fall below its minimum. With two rows of 100 and a minimum of 20, a
        // height of 190 leaves it 10: 200 is less than 210, so a dynamic splitter drops it.
        if (GetStyle() & SPLS_DYNAMIC_SPLIT)
            DeleteRow(row + 1);
    }
}

// Works like TrackRowSize along x: the position becomes a width measured from the left edge of the
// pane in row 0, and the same two tests decide whether this column or the next is removed.
void CSplitterWnd::TrackColumnSize(int x, int col)
{
    if (!m_pColInfo || col < 0 || col >= m_nMaxCols)
        return;
    CPoint pt(x, 0);
    ClientToScreen(&pt);
    if (CWnd* pPane = GetPane(0, col))
        pPane->ScreenToClient(&pt);
    m_pColInfo[col].nIdealSize = pt.x;
    if (pt.x < m_pColInfo[col].nMinSize) {
        m_pColInfo[col].nIdealSize = 0;
        if (GetStyle() & SPLS_DYNAMIC_SPLIT)
            DeleteColumn(col);
    } else if (col + 1 < m_nMaxCols &&
               m_pColInfo[col].nCurSize + m_pColInfo[col + 1].nCurSize < pt.x + m_pColInfo[col + 1].nMinSize) {
        if (GetStyle() & SPLS_DYNAMIC_SPLIT)
            DeleteColumn(col + 1);
    }
}

BOOL CSplitterWnd::DoKeyboardSplit()
{
    int ht = noHit;
    // Existing bars come first, then the boxes that would add a row or column. With a maximum of
    // one row and one column there is nothing to move and the result is FALSE.
    if (m_nRows > 1 && m_nCols > 1)
        ht = splitterIntersection1;
    else if (m_nRows > 1)
        ht = vSplitterBar1;
    else if (m_nCols > 1)
        ht = hSplitterBar1;
    else if (m_nMaxRows > 1 && m_nMaxCols > 1)
        ht = bothSplitterBox;
    else if (m_nMaxRows > 1)
        ht = vSplitterBox;
    else if (m_nMaxCols > 1)
        ht = hSplitterBox;
    else
        return FALSE;

    StartTracking(ht);
    CPoint pt(m_rectTracker.Width() / 2, m_rectTracker.Height() / 2);
    // A nonzero offset marks an axis that is being tracked, and on that axis the point starts at
    // the tracker and not at half its size.
    if (m_ptTrackOffset.y != 0)
        pt.y = m_rectTracker.top;
    if (m_ptTrackOffset.x != 0)
        pt.x = m_bTracking2 ? m_rectTracker2.left : m_rectTracker.left;
    // OnMouseMove adds the offset, so it is taken off here: a tracker top of 100 with offset -2
    // gives 102, which the next move turns back into 100.
    pt.x -= m_ptTrackOffset.x;
    pt.y -= m_ptTrackOffset.y;
    ClientToScreen(&pt);
    SetCursorPosNoOp(pt);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Messages

BOOL CSplitterWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CWnd::OnCommand(wParam, lParam))
        return TRUE;
    // Commands that the base class does not handle go to the parent frame. The result is TRUE
    // either way, so the sender cannot tell whether anyone acted.
    if (CWnd* pFrame = GetParentFrame())
        pFrame->SendMessage(WM_COMMAND, wParam, lParam);
    return TRUE;
}

BOOL CSplitterWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (CWnd::OnNotify(wParam, lParam, pResult))
        return TRUE;
    // The frame's answer is not passed on; the sender gets a result of 0.
    if (CWnd* pFrame = GetParentFrame())
        pFrame->SendMessage(WM_NOTIFY, wParam, lParam);
    if (pResult)
        *pResult = 0;
    return TRUE;
}

void CSplitterWnd::OnCancelMode()
{
    StopTracking(FALSE);
}

void CSplitterWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect rectClient;
    GetClientRect(&rectClient);
    rectClient.InflateRect(-m_cxBorder, -m_cyBorder);
    CRect rectInside;
    GetInsideRect(rectInside);
    // Same condition as in HitTest, so a box is drawn exactly when it can be hit; change both
    // together.
    if (m_bHasVScroll && m_nRows < m_nMaxRows)
        OnDrawSplitter(&dc, 0,
                       CRect(rectInside.right, rectClient.top, rectClient.right, rectClient.top + m_cySplitter));
    if (m_bHasHScroll && m_nCols < m_nMaxCols)
        OnDrawSplitter(&dc, 0,
                       CRect(rectClient.left, rectInside.bottom, rectClient.left + m_cxSplitter, rectClient.bottom));
    DrawAllSplitBars(&dc, rectInside.right, rectInside.bottom);
}

void CSplitterWnd::OnSize(UINT nType, int cx, int cy)
{
    // Layout is skipped for an empty size, but the base class hears of every change.
    if (nType != 1 && cx > 0 && cy > 0)
        RecalcLayout();
    CWnd::OnSize(nType, cx, cy);
}

BOOL CSplitterWnd::OnNcCreate(LPCREATESTRUCT lpCreateStruct)
{
    CWnd::OnNcCreate(lpCreateStruct);
    return FALSE;
}

void CSplitterWnd::OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    auto* pBar = dynamic_cast<CScrollBar*>(pScrollBar);
    if (!pBar)
        return;
    // The bar's ID tells which column it serves.
    const int col = pBar->GetDlgCtrlID() - static_cast<int>(AFX_IDW_HSCROLL_FIRST);
    const int nOldPos = pBar->GetScrollPos();
    for (int row = 0; row < m_nRows; ++row) {
        CWnd* pPane = GetPane(row, col);
        if (!pPane)
            break;
        pPane->OnHScroll(nSBCode, nPos, pScrollBar);
        // All panes of a column share this bar, and each reads its position and moves it. With the
        // bar at 10 and a step of 1, the first pane sets it to 11; it goes back to 10 so the next
        // pane takes the same step. The last pane's position stays.
        if (row < m_nRows - 1)
            pBar->SetScrollPos(nOldPos, FALSE);
    }
}

void CSplitterWnd::OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    auto* pBar = dynamic_cast<CScrollBar*>(pScrollBar);
    if (!pBar)
        return;
    // The bar's ID gives the row, whose panes share the bar; between panes the position is put
    // back as in OnHScroll.
    const int row = pBar->GetDlgCtrlID() - static_cast<int>(AFX_IDW_VSCROLL_FIRST);
    const int nOldPos = pBar->GetScrollPos();
    for (int col = 0; col < m_nCols; ++col) {
        CWnd* pPane = GetPane(row, col);
        if (!pPane)
            break;
        pPane->OnVScroll(nSBCode, nPos, pScrollBar);
        if (col < m_nCols - 1)
            pBar->SetScrollPos(nOldPos, FALSE);
    }
}

BOOL CSplitterWnd::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    const bool bHorz = (nFlags & MK_HWHEEL) != 0;
    for (int row = 0; row < m_nRows; ++row) {
        for (int col = 0; col < m_nCols; ++col) {
            CWnd* pPane = GetPane(row, col);
            // Only scroll views take the wheel; empty cells and other panes are passed over.
            if (!pPane || !pPane->IsKindOf(RUNTIME_CLASS(CScrollView)))
                continue;
            auto* pView = static_cast<CScrollView*>(pPane);
            CScrollBar* pBar = pView->GetScrollBarCtrl(bHorz ? 0 : 1);
            // A missing or disabled bar means that this pane does not scroll in the wheel's
            // direction.
            if (!pBar || !static_cast<CWnd*>(pBar)->IsWindowEnabled())
                continue;
            const int nOldPos = pBar->GetScrollPos();
            pView->DoMouseWheel(nFlags, zDelta, pt);
            // Panes in a row share a vertical bar and panes in a column a horizontal one. The
            // position is restored after each pane but the last of its group, so all of them
            // scroll from the same start and the bar moves once.
            const bool bLast = bHorz ? row == m_nRows - 1 : col == m_nCols - 1;
            if (!bLast)
                pBar->SetScrollPos(nOldPos, FALSE);
        }
    }
    return TRUE;
}

BOOL CSplitterWnd::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    // Over the splitter itself, outside a drag, the cursor counts as settled and the base class is
    // not asked.
    if (nHitTest == 1 && pWnd == this && !m_bTracking)
        return TRUE;
    return CWnd::OnSetCursor(pWnd, nHitTest, message);
}

void CSplitterWnd::OnLButtonDown(UINT nFlags, CPoint point)
{
    // A further press during a drag must not restart tracking and reset its limits.
    if (m_bTracking)
        return;
    StartTracking(HitTest(point));
    CWnd::OnLButtonDown(nFlags, point);
}

void CSplitterWnd::OnLButtonUp(UINT nFlags, CPoint point)
{
    StopTracking(TRUE);
    CWnd::OnLButtonUp(nFlags, point);
}

void CSplitterWnd::OnLButtonDblClk(UINT, CPoint point)
{
    // The click is resolved to a code first, before tracking is stopped.
    const int ht = HitTest(point);
    StopTracking(FALSE);
    if (!(GetStyle() & SPLS_DYNAMIC_SPLIT))
        return;
    // A double click on a box splits in the middle: a first row of 300 is split at 150. On a bar
    // it removes the row or column before that bar.
    if (ht == vSplitterBox)
        SplitRow((m_pRowInfo ? m_pRowInfo[0].nCurSize : 0) / 2);
    else if (ht == hSplitterBox)
        SplitColumn((m_pColInfo ? m_pColInfo[0].nCurSize : 0) / 2);
    else if (ht >= vSplitterBar1 && ht <= vSplitterBar15)
        DeleteRow(ht - vSplitterBar1);
    else if (ht >= hSplitterBar1 && ht <= hSplitterBar15)
        DeleteColumn(ht - hSplitterBar1);
    else if (ht >= splitterIntersection1 && ht <= splitterIntersection225) {
        // Deleting the row does not shift any column, so the column number taken from the same
        // code still holds.
        DeleteRow((ht - splitterIntersection1) / 15);
        DeleteColumn((ht - splitterIntersection1) % 15);
    }
}

void CSplitterWnd::OnMouseMove(UINT, CPoint pt)
{
    // Another window has taken the capture, so the button release may never arrive here.
    if (CWnd::GetCapture() != this)
        StopTracking(FALSE);
    if (!m_bTracking) {
        SetSplitCursor(HitTest(pt));
        return;
    }
    // Applied before the limits, so they hold for the tracker's edge and not for the pointer.
    pt.Offset(m_ptTrackOffset);
    // std::clamp requires the lower bound first. GetHitRect can shrink a small limit until its
    // edges cross, hence the min and max.
    pt.y = std::clamp(static_cast<int>(pt.y), static_cast<int>(std::min(m_rectLimit.top, m_rectLimit.bottom)),
                      static_cast<int>(std::max(m_rectLimit.top, m_rectLimit.bottom)));
    pt.x = std::clamp(static_cast<int>(pt.x), static_cast<int>(std::min(m_rectLimit.left, m_rectLimit.right)),
                      static_cast<int>(std::max(m_rectLimit.left, m_rectLimit.right)));
    // Calls OnInvertTracker at the old place and again at the new one, the order that a tracker
    // drawn by inversion needs to erase itself. An unchanged position is skipped.
    auto moveVertical = [this](CRect& rect, int y) {
        if (rect.top != y) {
            OnInvertTracker(rect);
            rect.OffsetRect(0, y - rect.top);
            OnInvertTracker(rect);
        }
    };
    auto moveHorizontal = [this](CRect& rect, int x) {
        if (rect.left != x) {
            OnInvertTracker(rect);
            rect.OffsetRect(x - rect.left, 0);
            OnInvertTracker(rect);
        }
    };
    if (splitter_detail::isRowCode(m_htTrack)) {
        moveVertical(m_rectTracker, pt.y);
    } else if (splitter_detail::isColumnCode(m_htTrack)) {
        moveHorizontal(m_rectTracker, pt.x);
    } else if (splitter_detail::isCrossingCode(m_htTrack)) {
        // Matches StartTracking: the first rectangle belongs to the row bar, the second to the
        // column bar.
        moveVertical(m_rectTracker, pt.y);
        moveHorizontal(m_rectTracker2, pt.x);
    }
}

void CSplitterWnd::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    const QPoint cursor = QCursor::pos();
    CPoint pt(cursor.x(), cursor.y());
    // Arrow keys move by 16 pixels, or by 1 while Control is down; GetKeyState is negative for a
    // pressed key.
    const int nStep = (GetKeyState(splitter_detail::kVkControl) < 0) ? 1 : 16;
    int dx = 0;
    int dy = 0;
    switch (static_cast<int>(nChar)) {
    case splitter_detail::kVkReturn: StopTracking(TRUE); return;
    case splitter_detail::kVkEscape: StopTracking(FALSE); return;
    case splitter_detail::kVkLeft: dx = -1; break;
    case splitter_detail::kVkUp: dy = -1; break;
    case splitter_detail::kVkRight: dx = 1; break;
    case splitter_detail::kVkDown: dy = 1; break;
    default: CWnd::OnKeyDown(nChar, nRepCnt, nFlags); return;
    }
    // A row bar ignores left and right, a column bar up and down; a crossing follows both.
    if (splitter_detail::isRowCode(m_htTrack))
        dx = 0;
    if (splitter_detail::isColumnCode(m_htTrack))
        dy = 0;
    // The limits are in client coordinates and the cursor position in screen coordinates, so the
    // point is converted for the step and back again after it. A step right from x 95 gives 111,
    // or 105 if the limit ends there.
    ScreenToClient(&pt);
    pt.Offset(dx * nStep, dy * nStep);
    pt.x = std::clamp(static_cast<int>(pt.x), static_cast<int>(std::min(m_rectLimit.left, m_rectLimit.right)),
                      static_cast<int>(std::max(m_rectLimit.left, m_rectLimit.right)));
    pt.y = std::clamp(static_cast<int>(pt.y), static_cast<int>(std::min(m_rectLimit.top, m_rectLimit.bottom)),
                      static_cast<int>(std::max(m_rectLimit.top, m_rectLimit.bottom)));
    ClientToScreen(&pt);
    SetCursorPosNoOp(pt);
}

} // namespace bv
