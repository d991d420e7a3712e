// The undo and redo drop-down and its hover-selecting list.
#include "UndoRedoDropDown.h"

#include "BVQtEvents.h"
#include "BVQtWidgets.h"
#include "DataExchange.h"
#include "Document/Document.h"
#include "MainFrameServices.h"
#include "NeighbourServices.h"
#include "View.h"

#include "ui_CDialogUndoRedo.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QListWidget>

#include <algorithm>

namespace bv {

namespace undodropdown_detail {

constexpr int kShowCommand = 5;
constexpr int kMaxRows = 31;
constexpr int kWidth = 200;
constexpr int kLabelHeight = 19;
constexpr int kEndApplied = 1;
constexpr int kEndDismissed = 2;

// The early return makes repeated calls cheap: each dialog's constructor comes through here, but
// the map for the form is registered once. It ties the form's widget names to the numeric ids that
// DDX_Control and SetDlgItemText use later.
void ensureControlMap()
{
    const QString form = QStringLiteral("CDialogUndoRedo");
    if (FindDialogControlMap(form))
        return;
    RegisterDialogControlMap(form, {{"listWidget", CDialogUndoRedo::IDC_LIST, 0},
                                    {"label", CDialogUndoRedo::IDC_LABEL, 0}});
}

// Move events pass through untouched, so they travel up to the dialog.
bool passMoveOn(QObject*, QEvent* pEvent)
{
    // Ignoring the event makes Qt offer it to the parent widget, and answering false keeps the
    // filter from swallowing it.
    pEvent->ignore();
    return false;
}

} // namespace undodropdown_detail

// ---------------------------------------------------------------------------
// CMenuListBox

BEGIN_MESSAGE_MAP(CMenuListBox, CWnd)
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

int CMenuListBox::RowFromPoint(CPoint point) const
{
    const int nCount = GetCount();
    if (nCount <= 0)
        return -1;
    int h = GetItemHeight(0);
    // Keeps the division below from dividing by zero when the list reports no usable row height.
    if (h <= 0)
        h = 1;
    const int nTop = std::max(GetTopIndex(), 0);
    // With rows 16 high and row 3 at the top, y = 40 gives 40 / 16 + 3 = row 5. In a list of 5
    // rows the result is then held to the last row, 4, so the space below the rows counts as the
    // last one.
    const int nRow = point.y / h + nTop;
    return std::min(nRow, nCount - 1);
}

void CMenuListBox::SelectRun(int nLast)
{
    QListWidget* pList = GetListWidget();
    if (!pList)
        return;
    // Both the list and its selection model are muted, because each has selection signals of its
    // own. Passing -1 for nLast clears the whole selection, as no index is at or below it.
    SignalBlocker blocker({pList, pList->selectionModel()});
    for (int i = 0; i < pList->count(); ++i) {
        if (QListWidgetItem* pItem = pList->item(i))
            pItem->setSelected(i <= nLast);
    }
}

void CMenuListBox::OnLButtonDown(UINT, CPoint)
{
    // Handled: the list does not select on its own.
}

void CMenuListBox::OnMouseMove(UINT nFlags, CPoint point)
{
    if (point.y < 0) {
        // Above the list nothing is selected. The point (0, 0) is a signal to the dialog rather
        // than a position: its x of 0 empties the label.
        SelectRun(-1);
        if (m_pOwner) {
            m_pOwner->m_bListReport = true;
            m_pOwner->OnMouseMove(0, CPoint(0, 0));
            m_pOwner->m_bListReport = false;
        }
    } else {
        m_nHover = RowFromPoint(point);
        SelectRun(m_nHover);
        if (m_pOwner) {
            m_pOwner->m_bListReport = true;
            // An x of -1 marks the point as a report, with y carrying the row index instead of a
            // coordinate.
            m_pOwner->OnMouseMove(nFlags, CPoint(-1, m_nHover));
            m_pOwner->m_bListReport = false;
        }
    }
    CWnd::OnMouseMove(nFlags, point);
}

void CMenuListBox::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (point.y < 0) {
        SelectRun(-1);
        // Released above the list: nothing is chosen.
        m_nHover = -1;
    } else {
        // The row is worked out again from the release point, and m_nHover must be set before
        // OnSelChange is called, since that is where the dialog reads its count.
        m_nHover = RowFromPoint(point);
        SelectRun(m_nHover);
    }
    if (m_pOwner)
        m_pOwner->OnSelChange();
    CWnd::OnLButtonUp(nFlags, point);
}

void CMenuListBox::InstallViewportFilter()
{
    QListWidget* pList = GetListWidget();
    if (!pList)
        return;
    // Only press and release are filtered here. Moves reach OnMouseMove by way of the dialog,
    // which converts them to list coordinates.
    InstallEventFilter({QEvent::MouseButtonPress, QEvent::MouseButtonRelease}, pList->viewport());
}

// ---------------------------------------------------------------------------
// CDialogUndoRedo

IMPLEMENT_DYNAMIC(CDialogUndoRedo, CDialog)

BEGIN_MESSAGE_MAP(CDialogUndoRedo, CDialog)
    ON_WM_ACTIVATE()
    ON_CONTROL(1, CDialogUndoRedo::IDC_LIST, OnSelChange)
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CDialogUndoRedo::CDialogUndoRedo(CWnd* pParentWnd) : CDialog(IDD, pParentWnd)
{
    undodropdown_detail::ensureControlMap();
    RegisterDataExchange();
    m_list.m_pOwner = this;
    RegisterFormFactory<Ui::CDialogUndoRedo>();
}

CDialogUndoRedo::~CDialogUndoRedo() = default;

void CDialogUndoRedo::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_LIST, m_list);
}

BOOL CDialogUndoRedo::OnInitDialog()
{
    if (!CDialog::OnInitDialog())
        return FALSE;
    if (QWidget* pWidget = m_hWnd) {
        // A Qt::Popup window closes when the user clicks outside it. Changing the flags hides a
        // widget, so the drop-down appears only with the ShowWindow call in ShowFor.
        pWidget->setWindowFlags((pWidget->windowFlags() & ~Qt::Dialog) | Qt::Popup);
        pWidget->setMouseTracking(true);
    }
    InstallEventFilter({QEvent::MouseMove});
    if (QListWidget* pList = m_list.GetListWidget()) {
        auto* pFilter = new LambdaEventFilter(GetDialogWidget());
        pFilter->SetHandler(QEvent::MouseMove, &undodropdown_detail::passMoveOn);
        pList->viewport()->installEventFilter(pFilter);
        // Without mouse tracking Qt sends moves only while a button is down, and hovering would
        // select nothing.
        pList->viewport()->setMouseTracking(true);
        pList->installEventFilter(pFilter);
        pList->setMouseTracking(true);
    }
    m_list.InstallViewportFilter();
    return TRUE;
}

void CDialogUndoRedo::PlaceBelow(const CRect& buttonRect, int nCount)
{
    using namespace undodropdown_detail;
    // An empty list has no row to measure, so its height counts as 0 and only the label's 19
    // pixels remain.
    int h = m_list.GetCount() > 0 ? m_list.GetItemHeight(0) : 0;
    if (h < 0)
        h = 0;
    // With 5 groups and rows 16 high this gives 6 rows, so the window is 6 * 16 + 19 = 115 high.
    // With 40 groups the limit of 31 rows applies, and the height is 515.
    const int nRows = std::min(std::max(nCount, 0) + 1, kMaxRows);
    CRect rect(buttonRect.left, buttonRect.bottom, buttonRect.left + kWidth,
               buttonRect.bottom + h * nRows + kLabelHeight);
    MoveWindow(&rect, TRUE);
}

int CDialogUndoRedo::ShowFor(CDocument* pDoc, UINT nCommand, const CRect& buttonRect)
{
    IOperationHistory* pHistory = GetDocumentOperationHistory(pDoc);
    if (!pDoc || !pHistory)
        return 0;
    // The window is made on first use and kept for later calls.
    if (!m_hWnd && !Create(IDD, GetDialogParent()))
        return 0;
    const int nCount = pHistory->GetGroupCount(nCommand);
    // The list is filled before PlaceBelow, which measures the first row. The command is stored
    // because the label texts and OnSelChange choose between undo and redo by it.
    pHistory->FillUndoRedoList(&m_list, nCommand);
    m_nCommand = nCommand;
    PlaceBelow(buttonRect, nCount);
    ShowWindow(undodropdown_detail::kShowCommand);
    return 1;
}

void CDialogUndoRedo::OnMouseMove(UINT nFlags, CPoint point)
{
    // A real move over the list is handed to the list in its own coordinates, and the list calls
    // back here with m_bListReport set. That flag skips this block, so the report goes on to the
    // label code.
    if (!m_bListReport && m_list.m_hWnd) {
        CRect listRect;
        m_list.GetWindowRect(&listRect);
        ScreenToClient(&listRect);
        if (listRect.PtInRect(point)) {
            m_list.OnMouseMove(nFlags, CPoint(point.x - listRect.left, point.y - listRect.top));
            SetCapture();
            return;
        }
    }
    const bool bRedo = m_nCommand == BV_ID_EDIT_REDO;
    if (point.x == -1) {
        CString text;
        if (point.y == 0) {
            text.LoadString(bRedo ? IDS_REDO_1 : IDS_UNDO_1);
        } else {
            CString format;
            format.LoadString(bRedo ? IDS_REDO_N : IDS_UNDO_N);
            // Row indices start at 0, so a report of row 2 announces 3 steps; row 0 has a singular
            // text of its own.
            text.Format(static_cast<LPCSTR>(format), point.y + 1);
        }
        SetDlgItemText(IDC_LABEL, text);
    } else if (point.x == 0) {
        SetDlgItemText(IDC_LABEL, "");
    }
    CDialog::OnMouseMove(nFlags, point);
}

void CDialogUndoRedo::OnSelChange()
{
    CView* pView = m_pMainFrame ? m_pMainFrame->GetCurrentView() : nullptr;
    CDocument* pDoc = pView ? pView->GetDocument() : nullptr;
    if (!pDoc)
        return;
    const int n = m_list.m_nHover;
    // After a release above the list m_nHover is -1: nothing is applied and the drop-down stays
    // open.
    if (n < 0)
        return;
    if (IOperationHistory* pHistory = GetDocumentOperationHistory(pDoc)) {
        const bool bRedo = m_nCommand == BV_ID_EDIT_REDO;
        // The chosen row is included, so row 2 means three steps. The views are updated once,
        // after the whole run, not after each step.
        for (int i = 0; i <= n; ++i) {
            if (bRedo)
                pHistory->Redo();
            else
                pHistory->Undo();
        }
    }
    if (DocumentHasOwnScore(pDoc)) {
        RepaginateDocumentScore(pDoc);
        RepaginateDocumentScore(pDoc);
    }
    pDoc->UpdateAllViews(nullptr, 0, nullptr);
    ReleaseCapture();
    EndDialog(undodropdown_detail::kEndApplied);
}

void CDialogUndoRedo::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CDialog::OnActivate(nState, pWndOther, bMinimized);
    // State 0 means the window lost activation. The drop-down then closes without applying
    // anything, and the capture taken while hovering is given back.
    if (nState == 0) {
        ReleaseCapture();
        EndDialog(undodropdown_detail::kEndDismissed);
    }
}

} // namespace bv
