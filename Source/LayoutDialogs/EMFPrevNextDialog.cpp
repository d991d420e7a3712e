/*
 * Moves a dialog through the score while it stays open and gives derived dialogs in-place editing
 * of list cells. A button click reaches its virtual handler and then NavigationStep, which asks
 * CanLeavePosition, moves the editing context, redraws the views and lets OnPositionChanged reload
 * the dialog. For cell editing, HitTestListCell turns the selected row and a column into a
 * rectangle, BeginCellEdit lays an editor over it and EndCellEdit rewrites the row. The context
 * must be set before the dialog initialises, since without one every navigation button is
 * disabled.
 */
#include "LayoutDialogs/EMFPrevNextDialog.h"

#include "Score/Model/Properties.h"
#include "Score/Pagging/ScoreEditingContext.h"

#include "BVQtEvents.h"
#include "CheckedMessageBox.h"
#include "Controls/ListBox.h"
#include "Controls/ScrollBar.h"
#include "Controls/ScrollListBox.h"
#include "DataExchange.h"

#include "ui_CEMFPrevNextWidget.h"

#include <QAbstractButton>

#include <algorithm>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <vector>

namespace bv {

namespace prevnext_detail {

constexpr UINT kQuestionText = 112;
constexpr UINT kDontShowAgain = 30;
constexpr UINT kApplyText = 24634;
constexpr UINT kDiscardText = 24650;
constexpr UINT kCancelText = 24603;
constexpr int kAnswerApply = 6;
constexpr int kAnswerDiscard = 7;
constexpr int kAnswerCancel = 2;

// The four id ranges below decide which controls BeginCellEdit accepts as cell editors. An editor
// whose id lies outside all of them is silently refused, so a new one needs an id inside a range.
bool IsLineEditId(int nID)
{
    return nID >= 1152 && nID <= 1167;
}
bool IsComboId(int nID)
{
    return nID >= 1136 && nID <= 1151;
}
bool IsSpinId(int nID)
{
    return nID >= 2061 && nID <= 2065;
}
bool IsStaticId(int nID)
{
    return nID >= 1113 && nID <= 1115;
}

CString LoadText(UINT nID)
{
    CString text;
    text.LoadString(nID);
    return text;
}

// The column boundaries of a list: its tab stops in pixels.
std::vector<int> TabStopsOf(CListBox* pList)
{
    // A CScrollListBox keeps its stops in its own array, which is read directly; a null array
    // gives an empty result, and HitTestListCell then treats the whole row as one column.
    std::vector<int> stops;
    if (auto* pScroll = dynamic_cast<CScrollListBox*>(pList)) {
        for (int i = 0; i < pScroll->m_nTabs && pScroll->m_pTabPositions; ++i)
            stops.push_back(pScroll->m_pTabPositions[i]);
        return stops;
    }
    // A plain list box is asked twice, first for the count and then for the values, so the buffer
    // has the right size before it is filled.
    const int nCount = pList->GetTabStopCount();
    if (nCount > 0) {
        stops.resize(static_cast<std::size_t>(nCount));
        pList->GetTabStops(nCount, stops.data());
    }
    return stops;
}

} // namespace prevnext_detail

QWidget* ListViewportOf(CListBox* pList)
{
    QListWidget* pWidget = pList ? pList->GetListWidget() : nullptr;
    return pWidget ? pWidget->viewport() : nullptr;
}

int ListRowAtDialogPoint(CListBox& list, const QWidget* pDialog, CPoint point)
{
    QListWidget* pList = list.GetListWidget();
    if (!pList || !pDialog)
        return -1;
    // The point is converted to viewport coordinates because itemAt expects them. Over empty space
    // itemAt gives null, for which row returns -1.
    const QPoint at = pList->viewport()->mapFrom(pDialog, QPoint(point.x, point.y));
    if (!pList->viewport()->rect().contains(at))
        return -1;
    return pList->row(pList->itemAt(at));
}

BEGIN_MESSAGE_MAP(CEMFPrevNextDialog, CDialog)
    ON_COMMAND(CEMFPrevNextDialog::IDC_PREV_PART, OnPrevPart)
    ON_COMMAND(CEMFPrevNextDialog::IDC_PREV_PAGE, OnPrevPage)
    ON_COMMAND(CEMFPrevNextDialog::IDC_PREV_SYSTEM, OnPrevSystem)
    ON_COMMAND(CEMFPrevNextDialog::IDC_NEXT_SYSTEM, OnNextSystem)
    ON_COMMAND(CEMFPrevNextDialog::IDC_NEXT_PAGE, OnNextPage)
    ON_COMMAND(CEMFPrevNextDialog::IDC_NEXT_PART, OnNextPart)
END_MESSAGE_MAP()

CEMFPrevNextDialog::CEMFPrevNextDialog(UINT nIDTemplate, CWnd* pParent)
    : CDialog(nIDTemplate, pParent), m_panelUi(std::make_unique<Ui::CEMFPrevNextWidget>())
{
    // Created without a parent, so this object owns the panel until a derived dialog puts it into
    // a layout. From then on the Qt parent destroys it.
    m_panelWidget = new QWidget();
    m_panelUi->setupUi(m_panelWidget);
    const struct
    {
        QPushButton* button;
        int id;
        void (CEMFPrevNextDialog::*step)();
    } buttons[] = {
        {m_panelUi->btnPrevPart, IDC_PREV_PART, &CEMFPrevNextDialog::OnPrevPart},
        {m_panelUi->btnPrevPage, IDC_PREV_PAGE, &CEMFPrevNextDialog::OnPrevPage},
        {m_panelUi->btnPrevSystem, IDC_PREV_SYSTEM, &CEMFPrevNextDialog::OnPrevSystem},
        {m_panelUi->btnNextSystem, IDC_NEXT_SYSTEM, &CEMFPrevNextDialog::OnNextSystem},
        {m_panelUi->btnNextPage, IDC_NEXT_PAGE, &CEMFPrevNextDialog::OnNextPage},
        {m_panelUi->btnNextPart, IDC_NEXT_PART, &CEMFPrevNextDialog::OnNextPart},
    };
    // Each button is registered under its id, which is how UpdateNavigationButtons finds it, and
    // then connected. The panel is the connection's context object, so the lambda cannot run once
    // the panel is gone.
    for (const auto& b : buttons) {
        RegisterDlgItem(b.button, b.id, 0);
        auto step = b.step;
        // Through the virtual table: a subclass's override gets the click.
        QObject::connect(b.button, &QAbstractButton::clicked, m_panelWidget,
                         [this, step]() { RunGuarded([&]() { (this->*step)(); }, "navigation button"); });
    }
}

// The QPointer becomes null when Qt has already destroyed the panel with its parent, so neither
// order of destruction deletes it twice.
CEMFPrevNextDialog::~CEMFPrevNextDialog()
{
    // A panel never placed in a dialog widget is still ours.
    if (m_panelWidget && !m_panelWidget->parent())
        delete m_panelWidget.data();
}

BOOL CEMFPrevNextDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdateNavigationButtons(true);
    return TRUE;
}

void CEMFPrevNextDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PREV_PART, m_btnPrevPart);
    DDX_Control(pDX, IDC_PREV_PAGE, m_btnPrevPage);
    DDX_Control(pDX, IDC_PREV_SYSTEM, m_btnPrevSystem);
    DDX_Control(pDX, IDC_NEXT_SYSTEM, m_btnNextSystem);
    DDX_Control(pDX, IDC_NEXT_PAGE, m_btnNextPage);
    DDX_Control(pDX, IDC_NEXT_PART, m_btnNextPart);
}

void CEMFPrevNextDialog::UpdateNavigationButtons(bool bEnable)
{
    // Relies on the six ids being consecutive, 1029 to 1034. Each button is enabled if its own
    // direction has a target; a null context or bEnable false leaves bOn at FALSE for all six.
    for (int nID = IDC_PREV_PART; nID <= IDC_NEXT_PART; ++nID) {
        CWnd* pButton = GetDlgItem(nID);
        if (!pButton)
            continue;
        BOOL bOn = FALSE;
        if (bEnable && m_context) {
            switch (nID) {
            case IDC_PREV_PART: bOn = m_context->HasPreviousPart(); break;
            case IDC_PREV_PAGE: bOn = m_context->HasPreviousPage(); break;
            case IDC_PREV_SYSTEM: bOn = m_context->HasPreviousLine(); break;
            case IDC_NEXT_SYSTEM: bOn = m_context->HasNextLine(); break;
            case IDC_NEXT_PAGE: bOn = m_context->HasNextPage(); break;
            default: bOn = m_context->HasNextPart(); break;
            }
        }
        pButton->EnableWindow(bOn);
    }
}

void CEMFPrevNextDialog::RefreshViews()
{
    if (m_context)
        m_context->UpdateViews();
}

// CanLeavePosition comes first because it may apply edits, and these belong to the position being
// left. When it returns 0 nothing moves. After a move the views are redrawn before
// OnPositionChanged reloads the dialog, and the buttons are updated last against the new position.
void CEMFPrevNextDialog::NavigationStep(int nID)
{
    if (!CanLeavePosition())
        return;
    if (m_context) {
        switch (nID) {
        case IDC_PREV_PART: m_context->GoToPreviousPart(); break;
        case IDC_PREV_PAGE: m_context->GoToPreviousPage(); break;
        case IDC_PREV_SYSTEM: m_context->GoToPreviousLine(); break;
        case IDC_NEXT_SYSTEM: m_context->GoToNextLine(); break;
        case IDC_NEXT_PAGE: m_context->GoToNextPage(); break;
        default: m_context->GoToNextPart(); break;
        }
        RefreshViews();
        OnPositionChanged();
    }
    UpdateNavigationButtons(true);
}

void CEMFPrevNextDialog::OnPrevPart()
{
    NavigationStep(IDC_PREV_PART);
}

void CEMFPrevNextDialog::OnPrevPage()
{
    NavigationStep(IDC_PREV_PAGE);
}

void CEMFPrevNextDialog::OnPrevSystem()
{
    NavigationStep(IDC_PREV_SYSTEM);
}

void CEMFPrevNextDialog::OnNextSystem()
{
    NavigationStep(IDC_NEXT_SYSTEM);
}

void CEMFPrevNextDialog::OnNextPage()
{
    NavigationStep(IDC_NEXT_PAGE);
}

void CEMFPrevNextDialog::OnNextPart()
{
    NavigationStep(IDC_NEXT_PART);
}

// The base returns an empty text, so a dialog that uses EndCellEdit has to override this or the
// edited row is rewritten blank.
CString CEMFPrevNextDialog::GetRowText(int)
{
    return CString();
}

int CEMFPrevNextDialog::CanLeavePosition()
{
    return 1;
}

int CEMFPrevNextDialog::QueryApplyChanges()
{
    using namespace prevnext_detail;
    // Without pending edits the move goes ahead at once, with no question and no look at the
    // stored option.
    if (m_modified == 0)
        return 1;
    IPropertiesOwner* pApp = GetGlobalApp();
    const int nSetting = pApp ? pApp->GetOptionInt(kMoveOption) : 0;
    if (nSetting == 1) {
        ApplyEdits();
        return 1;
    }
    // Setting 2, like any value other than 0 and 1, lets the move go on without applying. Without
    // an application object the setting counts as 0, so the question is asked each time and the
    // answer is not stored.
    if (nSetting != 0)
        return 1;
    const CString apply = prevnext_detail::LoadText(kApplyText);
    const CString discard = prevnext_detail::LoadText(kDiscardText);
    const CString cancel = prevnext_detail::LoadText(kCancelText);
    int nCheck = 0;
    // Escape and the close box keep the position and the edits.
    const INT_PTR nAnswer = ShowCheckedMessageBoxWithText(CMB_PRODUCT_TITLE_ID, kQuestionText, kDontShowAgain, apply,
                                                          discard, cancel, &nCheck, kAnswerCancel);
    // The check box makes the answer permanent: Apply stores 1 and Discard stores 2, so later
    // moves skip the question. Cancel stores nothing and its 0 makes NavigationStep stay where it
    // is.
    switch (nAnswer) {
    case kAnswerApply:
        ApplyEdits();
        if (nCheck && pApp)
            pApp->SetOptionInt(kMoveOption, 1);
        return 1;
    case kAnswerDiscard:
        m_modified = 0;
        if (nCheck && pApp)
            pApp->SetOptionInt(kMoveOption, 2);
        return 1;
    case kAnswerCancel:
        return 0;
    default:
        return 1;
    }
}

BOOL CEMFPrevNextDialog::HitTestListCell(CListBox* pList, CPoint& cell, CRect& rect, BOOL bByCursor)
{
    QWidget* pViewport = ListViewportOf(pList);
    QWidget* pDialog = GetDialogWidget();
    const int nRow = pList ? pList->GetCurSel() : -1;
    if (!pViewport || !pDialog || nRow < 0)
        return FALSE;
    CRect item;
    // GetItemRect returns 0 on success here, hence the test against 0 for failure.
    if (pList->GetItemRect(nRow, &item) != 0)
        return FALSE;
    const std::vector<int> stops = prevnext_detail::TabStopsOf(pList);
    // With bByCursor false the caller's column is used as given and cell is left unchanged;
    // otherwise both column and row are written back.
    int nColumn = cell.x;
    if (bByCursor) {
        const QPoint at = m_pressPoint ? pViewport->mapFrom(pDialog, *m_pressPoint)
                                       : pViewport->mapFromGlobal(QCursor::pos());
        nColumn = 0;
        // The last stop at or left of the point wins, so stops must ascend. With stops 12, 66, 91
        // a point at x = 70 passes the first two and gives column 2, while x = 5 passes none and
        // gives column 0.
        for (std::size_t k = 0; k < stops.size(); ++k) {
            if (at.x() >= stops[k])
                nColumn = static_cast<int>(k) + 1;
        }
        cell = CPoint(nColumn, nRow);
    }
    const int nStops = static_cast<int>(stops.size());
    // Column n runs from stop n - 1 to stop n: with stops 12, 66, 91 column 2 spans 66 to 91.
    // Column 0 starts at the item's left edge and the column after the last stop ends at its right
    // edge; without stops the cell is the whole row.
    const int nLeft = nColumn <= 0 || nStops == 0 ? item.left : stops[static_cast<std::size_t>(std::min(nColumn, nStops) - 1)];
    const int nRight = nColumn < nStops ? stops[static_cast<std::size_t>(std::max(nColumn, 0))] : item.right;
    const QPoint topLeft = pViewport->mapTo(pDialog, QPoint(nLeft, item.top));
    const QPoint bottomRight = pViewport->mapTo(pDialog, QPoint(nRight, item.bottom));
    rect = CRect(topLeft.x(), topLeft.y(), bottomRight.x(), bottomRight.y());
    return TRUE;
}

void CEMFPrevNextDialog::BeginCellEdit(CListBox* pList, int nID, const CRect& rect)
{
    using namespace prevnext_detail;
    QWidget* pDialog = GetDialogWidget();
    QWidget* pViewport = ListViewportOf(pList);
    if (!pDialog || !pViewport)
        return;
    if (!IsLineEditId(nID) && !IsComboId(nID) && !IsSpinId(nID) && !IsStaticId(nID))
        return;
    CWnd* pItem = GetDlgItem(nID);
    QWidget* pEditor = pItem ? pItem->m_hWnd : nullptr;
    if (!pEditor)
        return;
    // Dialog client -> list client, one row plus 3 pixels high, then into
    // the editor's parent.
    QPoint topLeft = pViewport->mapFrom(pDialog, QPoint(rect.left, rect.top));
    QPoint bottomRight = pViewport->mapFrom(pDialog, QPoint(rect.right, rect.bottom + 3));
    // The editor may have a parent other than the list's viewport, and setGeometry works in parent
    // coordinates, so both corners go through global coordinates.
    if (QWidget* pParent = pEditor->parentWidget()) {
        topLeft = pParent->mapFromGlobal(pViewport->mapToGlobal(topLeft));
        bottomRight = pParent->mapFromGlobal(pViewport->mapToGlobal(bottomRight));
    }
    pEditor->setGeometry(QRect(topLeft, bottomRight));
    // Raised after being shown, because the list may share its parent and would otherwise cover
    // it. A line edit gets its whole text selected, so that typing replaces the old value.
    pEditor->show();
    pEditor->raise();
    if (auto* pEdit = qobject_cast<QLineEdit*>(pEditor))
        pEdit->selectAll();
    pEditor->setFocus();
    if (!IsStaticId(nID))
        pEditor->update();
}

void CEMFPrevNextDialog::EndCellEdit(CListBox* pList, int nID, CPoint cell)
{
    using namespace prevnext_detail;
    // The row is replaced by deleting it and inserting the new text at the same index, which keeps
    // the other rows' numbers. An index outside the list is skipped.
    if (pList && cell.y >= 0 && cell.y < pList->GetCount()) {
        pList->DeleteString(static_cast<UINT>(cell.y));
        pList->InsertString(cell.y, GetRowText(cell.y));
    }
    if (auto* pScroll = dynamic_cast<CScrollListBox*>(pList))
        pScroll->m_rectExclude.SetRectEmpty();
    if (IsLineEditId(nID) || IsComboId(nID) || IsStaticId(nID)) {
        if (CWnd* pItem = GetDlgItem(nID); pItem && pItem->m_hWnd)
            pItem->m_hWnd->hide();
    }
}

void CEMFPrevNextDialog::ScrollListByBar(CScrollBar& bar, CListBox& list, int nSBCode)
{
    if (!bar.m_hWnd)
        return;
    int nMin = 0;
    int nMax = 0;
    bar.GetScrollRange(&nMin, &nMax);
    int nPosition = bar.GetScrollPos();
    switch (nSBCode) {
    // Line and page codes both move by one row. Any other code keeps the bar's position and only
    // brings the list into line with it.
    case SB_LINEUP:
    case SB_PAGEUP: --nPosition; break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN: ++nPosition; break;
    default: break;
    }
    // With a range of 0 to 5, a step down from 5 gives 6 and is clamped back to 5. The inner max
    // keeps the upper bound from falling below the lower one, which std::clamp requires.
    nPosition = std::clamp(nPosition, nMin, std::max(nMin, nMax));
    bar.SetScrollPos(nPosition, TRUE);
    list.SetTopIndex(std::max(0, nPosition));
}

} // namespace bv
