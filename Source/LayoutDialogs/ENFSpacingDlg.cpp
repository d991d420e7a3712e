/*
 * Turns typed or stepped spacing values into changes of the current line of music. Edits and spins
 * meet in OnRowValueChanged or OnSystemValueChanged, which check the text and pass on to
 * ApplyToLine; this reads the fields into the members, rolls back the open transaction and writes
 * the line again. A press on the list goes through OnLButtonDown to BeginRowEdit, which lays an
 * editor over the cell, and EndRowEdit takes it away. CanLeavePosition closes the transaction and
 * OnPositionChanged opens the next one and loads the new line, so a move needs both in that order.
 * Values loaded into the controls are written with signals blocked, since they would otherwise
 * come back as user input.
 */
#include "LayoutDialogs/ENFSpacingDlg.h"

#include "Score/Model/EditTransaction.h"
#include "Score/Model/Part.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"
#include "Score/Pagging/ScoreEditingContext.h"

#include "BVQtEvents.h"
#include "BVQtWidgets.h"
#include "DataExchange.h"
#include "WinApi/WindowFunctions.h"

#include "ui_CENFSpacingDlg.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>

namespace bv {

namespace spacingdlg_detail {

constexpr int kChangeSpacing = 44114;
// CreateDialogUI sends this code through OnCmdMsg and the message map's ON_CONTROL entries wait
// for it; if the two differ, typing no longer reaches the handlers.
constexpr UINT kEditChange = 0x0300;
constexpr UINT kSpinDelta = 0xFD2E;

// Null until the dialog widget and its form exist, so callers test the result before touching a
// control.
Ui::CENFSpacingDlg* FormOf(const CDialog& dialog)
{
    BVQtDialog* pWidget = dialog.GetDialogWidget();
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CENFSpacingDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
}

// The map is registered under the form's name and shared by later dialogs, so a second instance
// finds it and returns. The object names must match the form, as GetDlgItem and the data exchange
// work with the numbers given here.
void EnsureControlMap()
{
    using D = CENFSpacingDlg;
    if (FindDialogControlMap(QStringLiteral("CENFSpacingDlg")))
        return;
    RegisterDialogControlMap(QStringLiteral("CENFSpacingDlg"),
                             {
                                 {"listWidget", D::IDC_LIST, ControlKind::LBox},
                                 {"widgetTopDistance", D::IDC_TOP_WIDGET, 0},
                                 {"widgetBottomDistance", D::IDC_BOTTOM_WIDGET, 0},
                                 {"widgetLineDistance", D::IDC_LINE_WIDGET, 0},
                                 {"lineEditTopDistance", D::IDC_TOP, ControlKind::Edit},
                                 {"lineEditBottomDistance", D::IDC_BOTTOM, ControlKind::Edit},
                                 {"lineEditLineDistance", D::IDC_LINE, ControlKind::Edit},
                                 {"lineEditSpacing", D::IDC_SPACING, ControlKind::Edit},
                                 {"lineEditTopOffset", D::IDC_TOP_OFFSET, ControlKind::Edit},
                                 {"spinBoxTopDistance", D::IDC_SPIN_TOP, ControlKind::Spin},
                                 {"spinBoxBottomDistance", D::IDC_SPIN_BOTTOM, ControlKind::Spin},
                                 {"spinBoxLineDistance", D::IDC_SPIN_LINE, ControlKind::Spin},
                                 {"spinBoxSpacing", D::IDC_SPIN_SPACING, ControlKind::Spin},
                                 {"spinBoxTopOffset", D::IDC_SPIN_TOP_OFFSET, ControlKind::Spin},
                                 {"comboBoxCopySettings", D::IDC_COPY_TARGET, ControlKind::Comb},
                                 {"btnCopySettings", D::IDC_COPY, ControlKind::Bton},
                             });
}

// Round half away from zero, then the integer part.
int RoundToInt(double d)
{
    // Negative input is mirrored, rounded and mirrored back: 2.5 gives 3 and -2.5 gives -3.
    return static_cast<int>(d < 0 ? -std::floor(-d + 0.5) : std::floor(d + 0.5));
}

// The scale sets the decimals kept: with 10, 1.25 becomes 13.0 after the half is added, then 1.3;
// with 100 two decimals stay.
double RoundTo(double d, double dScale)
{
    return std::trunc(d * dScale + 0.5) / dScale;
}

QWidget* Control(const CWnd& dialog, int nID)
{
    CWnd* pItem = dialog.GetDlgItem(nID);
    return pItem ? pItem->m_hWnd : nullptr;
}

// The row editor of a list column: container, edit, spin.
struct RowEditor
{
    int container;
    int edit;
    int spin;
};
// The order follows the list columns 3, 4 and 5 that FillList writes, because BeginRowEdit indexes
// this table with the column less 3. Moving a column means moving its entry.
constexpr RowEditor kRowEditors[3] = {
    {CENFSpacingDlg::IDC_TOP_WIDGET, CENFSpacingDlg::IDC_TOP, CENFSpacingDlg::IDC_SPIN_TOP},
    {CENFSpacingDlg::IDC_BOTTOM_WIDGET, CENFSpacingDlg::IDC_BOTTOM, CENFSpacingDlg::IDC_SPIN_BOTTOM},
    {CENFSpacingDlg::IDC_LINE_WIDGET, CENFSpacingDlg::IDC_LINE, CENFSpacingDlg::IDC_SPIN_LINE},
};

} // namespace spacingdlg_detail

// Starting positions, used until the header is first resized. UpdateTabStops overwrites them, so a
// dialog opened later starts with the positions measured last.
int CENFSpacingDlg::s_tabStops[6] = {24, 140, 210, 300, 390, 480};

// Row values and line values have separate handlers, because a row value counts only while a row
// editor is open. The spin entry is a range, so the five spin ids must stay consecutive, from 2061
// to 2065.
BEGIN_MESSAGE_MAP(CENFSpacingDlg, CEMFPrevNextDialog)
    ON_COMMAND(CENFSpacingDlg::IDC_COPY, OnCopy)
    ON_CONTROL(spacingdlg_detail::kEditChange, CENFSpacingDlg::IDC_TOP, OnRowValueChanged)
    ON_CONTROL(spacingdlg_detail::kEditChange, CENFSpacingDlg::IDC_BOTTOM, OnRowValueChanged)
    ON_CONTROL(spacingdlg_detail::kEditChange, CENFSpacingDlg::IDC_LINE, OnRowValueChanged)
    ON_CONTROL(spacingdlg_detail::kEditChange, CENFSpacingDlg::IDC_SPACING, OnSystemValueChanged)
    ON_CONTROL(spacingdlg_detail::kEditChange, CENFSpacingDlg::IDC_TOP_OFFSET, OnSystemValueChanged)
    ON_WM_LBUTTONDOWN()
    ON_NOTIFY_RANGE(spacingdlg_detail::kSpinDelta, CENFSpacingDlg::IDC_SPIN_TOP, CENFSpacingDlg::IDC_SPIN_TOP_OFFSET,
                    OnSpinNotify)
END_MESSAGE_MAP()

CENFSpacingDlg::CENFSpacingDlg(CWnd* pParent) : CEMFPrevNextDialog(IDD, pParent)
{
    spacingdlg_detail::EnsureControlMap();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CENFSpacingDlg::~CENFSpacingDlg() = default;

bool CENFSpacingDlg::UsesMillimetres()
{
    return UsesMetricUnits();
}

// With 360 units to the millimetre an inch has 9144 units, so the other unit shown is a tenth of
// an inch: 9144 units give 10.0, while 3600 units give 10.0 in millimetres.
double CENFSpacingDlg::ToDisplay(std::int32_t nUnits, bool bMillimetres)
{
    return bMillimetres ? nUnits / 360.0 : nUnits * 10.0 / 9144.0;
}

// The inverse of ToDisplay, with the fraction of a unit dropped: 2.5 mm gives 900, and 0.1 of a
// tenth inch gives 91.44, stored as 91. A value may therefore come back slightly smaller after a
// round trip.
std::int32_t CENFSpacingDlg::ToUnits(double dDisplay, bool bMillimetres)
{
    const double d = bMillimetres ? dDisplay * 360.0 : dDisplay * 9144.0 / 10.0;
    // Converting a double outside the integer's range is undefined, so such values are clamped
    // first. The test is negated so that a NaN, which fails both comparisons, is caught here too
    // and ends as INT32_MIN.
    if (!(d > INT32_MIN && d < INT32_MAX))
        return d > 0 ? INT32_MAX : INT32_MIN;
    return static_cast<std::int32_t>(std::trunc(d));
}

BVQtDialog* CENFSpacingDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CENFSpacingDlg>(this);
    auto* pUI = pWidget && pWidget->GetUI() ? static_cast<Ui::CENFSpacingDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
    if (!pUI)
        return pWidget;
    if (QWidget* pPanel = GetPanelWidget())
        pUI->prevNextLayout_2->addWidget(pPanel);
    InstallResizeFollower(pUI->listWidgetLayout, pUI->listWidget);
    // The row editors stay hidden until BeginRowEdit places one over a cell; IsRowEditorOpen takes
    // the visibility of their edits as its state.
    for (QWidget* pEditor : {static_cast<QWidget*>(pUI->widgetTopDistance), static_cast<QWidget*>(pUI->widgetBottomDistance),
                             static_cast<QWidget*>(pUI->widgetLineDistance)})
        pEditor->hide();
    const struct
    {
        QLineEdit* edit;
        QSpinBox* spin;
        int editId;
        int spinId;
    } pairs[] = {
        {pUI->lineEditTopDistance, pUI->spinBoxTopDistance, IDC_TOP, IDC_SPIN_TOP},
        {pUI->lineEditBottomDistance, pUI->spinBoxBottomDistance, IDC_BOTTOM, IDC_SPIN_BOTTOM},
        {pUI->lineEditLineDistance, pUI->spinBoxLineDistance, IDC_LINE, IDC_SPIN_LINE},
        {pUI->lineEditSpacing, pUI->spinBoxSpacing, IDC_SPACING, IDC_SPIN_SPACING},
        {pUI->lineEditTopOffset, pUI->spinBoxTopOffset, IDC_TOP_OFFSET, IDC_SPIN_TOP_OFFSET},
    };
    for (const auto& p : pairs) {
        p.edit->installEventFilter(new BVQtStepSpinFilter(p.spin, p.edit));
        // The ids are copied into locals because the lambdas run long after the loop and its table
        // are gone.
        const int nEdit = p.editId;
        const int nSpin = p.spinId;
        // textChanged also fires for text set by code, which is why ExchangeToControls and
        // OnSpinChanged block the edit's signals before they write. With pWidget as context the
        // connection ends when the widget is destroyed.
        QObject::connect(p.edit, &QLineEdit::textChanged, pWidget, [this, nEdit]() {
            RunGuarded([&]() { OnCmdMsg(static_cast<UINT>(nEdit), static_cast<int>(spacingdlg_detail::kEditChange),
                                        nullptr, nullptr); },
                       "spacing edit");
        });
        QObject::connect(p.spin, &QSpinBox::valueChanged, pWidget,
                         [this, nSpin]() { RunGuarded([&]() { OnSpinChanged(nSpin); }, "spacing spin"); });
    }
    QObject::connect(pUI->btnCopySettings, &QPushButton::clicked, pWidget,
                     [this]() { RunGuarded([&]() { OnCopy(); }, "spacing copy"); });
    return pWidget;
}

// UpdateData(TRUE) fills the members from the controls and UpdateData(FALSE) does the reverse. The
// five values travel together, so one unreadable field affects an exchange meant for another; the
// change handlers check them beforehand.
void CENFSpacingDlg::DoDataExchange(CDataExchange* pDX)
{
    CEMFPrevNextDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LIST, m_list);
    DDX_Text(pDX, IDC_TOP, m_topDistance);
    DDX_Text(pDX, IDC_BOTTOM, m_bottomDistance);
    DDX_Text(pDX, IDC_LINE, m_lineDistance);
    DDX_Text(pDX, IDC_SPACING, m_systemSpacing);
    DDX_Text(pDX, IDC_TOP_OFFSET, m_topOffset);
    DDX_CBIndex(pDX, IDC_COPY_TARGET, m_copyTarget);
}

BOOL CENFSpacingDlg::OnInitDialog()
{
    CEMFPrevNextDialog::OnInitDialog();
    Ui::CENFSpacingDlg* pUI = spacingdlg_detail::FormOf(*this);
    QWidget* pWidget = GetDialogWidget();
    InstallEventFilter({QEvent::MouseButtonPress});
    if (pUI && pWidget) {
        // A press on the list selects its row (the list's own handling) and
        // reaches the dialog too.
        QPointer<QWidget> pGuard = pWidget;
        auto* pFilter = new LambdaEventFilter(pUI->listWidget->viewport());
        pFilter->SetHandler(QEvent::MouseButtonPress, [this, pGuard, pUI](QObject*, QEvent* pEvent) {
                if (!pGuard)
                    return false;
                auto* pMouse = static_cast<QMouseEvent*>(pEvent);
                if (pMouse->button() != Qt::LeftButton)
                    return false;
                // OnLButtonDown expects dialog coordinates, while the event gives them relative to
                // the list's viewport.
                const QPoint at = pUI->listWidget->viewport()->mapTo(pGuard, pMouse->position().toPoint());
                RunGuarded([&]() { OnLButtonDown(0, CPoint(at.x(), at.y())); }, "spacing list press");
                return true;
            });
        pUI->listWidget->viewport()->installEventFilter(pFilter);
        auto* pHeaderFilter = new LambdaEventFilter(pUI->widgetTab);
        // The labels move when the header is resized, so the columns are measured again; false
        // lets the header handle the event as usual.
        pHeaderFilter->SetHandler(QEvent::Resize, [this](QObject*, QEvent*) {
            UpdateTabStops();
            return false;
        });
        pUI->widgetTab->installEventFilter(pHeaderFilter);
    }
    m_list.InstallItemDelegate();
    m_list.ResetContent();
    m_list.SetTabStops(6, s_tabStops);
    m_list.SetListStyle(0x10015);
    m_list.SetBkSysColor(15);
    if (pUI) {
        // The spins hold whole steps, not display values: top and bottom run from 0.1 to 100.0 in
        // tenths, line from 0.01 to 10.00 in hundredths, spacing from 0.1 to 10.0 in tenths, and
        // the top offset in whole display units. These ranges limit the spins, not the text typed
        // into the edits.
        pUI->spinBoxTopDistance->setRange(1, 1000);
        pUI->spinBoxBottomDistance->setRange(1, 1000);
        pUI->spinBoxLineDistance->setRange(1, 1000);
        pUI->spinBoxSpacing->setRange(1, 100);
        pUI->spinBoxTopOffset->setRange(-3200, 3200);
    }
    FillList();
    // Must be set before OnPositionChanged, which opens the first undo group on it.
    m_transaction = m_context ? m_context->GetTransaction() : nullptr;
    OnPositionChanged();
    // Set last: a range that clamps a spin's value makes it signal a change, and until this flag
    // is set the change handlers drop such signals instead of writing to the score.
    m_initialised = true;
    return TRUE;
}

// Label positions go through global coordinates into those of the list's viewport, so that the
// text lines up with the header even though the two have different parents. The sixth stop is the
// header's width, closing the last column.
void CENFSpacingDlg::UpdateTabStops()
{
    Ui::CENFSpacingDlg* pUI = spacingdlg_detail::FormOf(*this);
    if (!pUI)
        return;
    QWidget* pTab = pUI->widgetTab;
    QWidget* pList = pUI->listWidget->viewport();
    auto xOf = [&](QWidget* pLabel) { return pList->mapFromGlobal(pLabel->mapToGlobal(QPoint(0, 0))).x(); };
    s_tabStops[0] = xOf(pUI->labelPartName);
    s_tabStops[1] = xOf(pUI->labelAbbr);
    s_tabStops[2] = xOf(pUI->labelTopDistance);
    s_tabStops[3] = xOf(pUI->labelBottomDistance);
    s_tabStops[4] = xOf(pUI->labelLineDistance);
    s_tabStops[5] = pTab->width();
    m_list.SetTabStops(6, s_tabStops);
}

void CENFSpacingDlg::FillList()
{
    m_list.ResetContent();
    SystemLayout* pLine = m_context ? m_context->GetCurrentLine() : nullptr;
    if (!pLine)
        return;
    const bool bMm = UsesMillimetres();
    for (StaffRowLayout* pRow : pLine->GetRows()) {
        CStaff* pStaff = pRow->GetStaff();
        CString text;
        const CString name = pStaff ? pStaff->GetName() : CString();
        const CString abbreviation = pStaff ? pStaff->GetShortName() : CString();
        // Staff numbers are shown from 1; a row without a staff gets 0 and empty names but still
        // takes a list entry, so that list index and row index stay equal, as BeginRowEdit and
        // ApplyToLine rely on.
        text.Format("%i.\t%s\t%s\t%.1lf\t%.1lf\t%.2lf", pStaff ? pStaff->GetIndex() + 1 : 0, name.GetString(),
                    abbreviation.GetString(), ToDisplay(pRow->GetGapAbove(), bMm), ToDisplay(pRow->GetGapBelow(), bMm),
                    ToDisplay(pRow->GetSpacing(), bMm));
        const int nIndex = m_list.AddString(text);
        // A nonzero value marks the row as editable; BeginRowEdit refuses rows holding 0.
        m_list.SetItemUserData(nIndex, 1);
    }
}

// Brings the spins in line with the members, so that the next step starts from the typed value.
// Rounding matters here: 0.29 * 100 is slightly below 29 in floating point, and plain truncation
// would give 28.
void CENFSpacingDlg::UpdateSpins()
{
    using spacingdlg_detail::RoundToInt;
    const struct
    {
        int id;
        int value;
    } spins[] = {
        {IDC_SPIN_TOP, RoundToInt(m_topDistance * 10)},   {IDC_SPIN_BOTTOM, RoundToInt(m_bottomDistance * 10)},
        {IDC_SPIN_LINE, RoundToInt(m_lineDistance * 100)}, {IDC_SPIN_SPACING, RoundToInt(m_systemSpacing * 10)},
        {IDC_SPIN_TOP_OFFSET, RoundToInt(m_topOffset)},
    };
    for (const auto& s : spins) {
        if (auto* pSpin = qobject_cast<QSpinBox*>(spacingdlg_detail::Control(*this, s.id))) {
            // Without the block, setValue would run OnSpinChanged, which rewrites the edit's text
            // while the user is typing in it.
            SignalBlocker blocker({pSpin});
            pSpin->setValue(s.value);
        }
    }
}

bool CENFSpacingDlg::IsRowEditorOpen() const
{
    for (const auto& e : spacingdlg_detail::kRowEditors) {
        QWidget* pEdit = spacingdlg_detail::Control(*this, e.edit);
        if (pEdit && pEdit->isVisible())
            return true;
    }
    return false;
}

// Looks at characters only: at least one ASCII digit, with points, commas and a leading minus
// allowed. An empty text, a lone "-" and "12a" are refused. A missing control counts as filled, so
// it does not hold up the others.
bool CENFSpacingDlg::EditHoldsNumber(int nID) const
{
    auto* pEdit = qobject_cast<QLineEdit*>(spacingdlg_detail::Control(*this, nID));
    if (!pEdit)
        return true;
    const QString text = pEdit->text();
    bool bDigit = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 128)
            bDigit = true;
        else if (!(c == '.' || c == ',' || (c == '-' && i == 0)))
            return false;
    }
    return bDigit;
}

// Rewrites the whole line from the state before the open group, so that repeated typing replaces
// the earlier result instead of piling up changes. bToEnd is handed to the row and line margin
// setters; OnCopy sets it for its first target.
void CENFSpacingDlg::ApplyToLine(bool bToEnd)
{
    UpdateData(TRUE);
    SystemLayout* pLine = m_context ? m_context->GetCurrentLine() : nullptr;
    if (!pLine || !m_transaction)
        return;
    const bool bMm = UsesMillimetres();
    struct Values
    {
        std::int32_t top;
        std::int32_t bottom;
        std::int32_t line;
    };
    std::vector<Values> rows;
    for (int i = 0; i < pLine->GetRowCount(); ++i) {
        const StaffRowLayout* pRow = pLine->GetRows()[static_cast<std::size_t>(i)];
        // The edited row takes its three values from the fields. Other rows keep their exact
        // units, without a trip through the rounded display values; with m_editRow at -1 this
        // holds for the whole line.
        if (i == m_editRow)
            rows.push_back({ToUnits(m_topDistance, bMm), ToUnits(m_bottomDistance, bMm), ToUnits(m_lineDistance, bMm)});
        else
            rows.push_back({pRow->GetGapAbove(), pRow->GetGapBelow(), pRow->GetSpacing()});
    }
    // The rows had to be read before this point: the rollback also discards what was typed earlier
    // at this position, including changes to other rows, and the loop below puts those back.
    // Typing "1" and then "12" thus leaves one group holding 12.
    m_transaction->Cancel();
    m_transaction->Begin(spacingdlg_detail::kChangeSpacing);
    // The cancel may have laid the part out again; the line is fetched anew.
    m_context->EnsureCursor();
    pLine = m_context->GetCurrentLine();
    if (!pLine)
        return;
    // The row count is checked against both sides, since the line fetched again may not have as
    // many rows as the one that was read.
    for (int i = 0; i < pLine->GetRowCount() && i < static_cast<int>(rows.size()); ++i) {
        const Values& v = rows[static_cast<std::size_t>(i)];
        pLine->SetStaffMeasureParams(m_transaction, i, v.top, v.bottom, v.line, bToEnd);
    }
    pLine->SetLineMargin(m_transaction, ToUnits(m_systemSpacing, bMm), bToEnd);
    // The top offset takes no bToEnd, so a copy passes it to the current line alone.
    pLine->SetSpaceAbove(m_transaction, ToUnits(m_topOffset, bMm));
    m_context->SyncWithScore();
    RefreshViews();
}

void CENFSpacingDlg::BeginRowEdit()
{
    UpdateData(TRUE);
    CPoint cell(0, 0);
    CRect rect;
    if (!HitTestListCell(&m_list, cell, rect, TRUE))
        return;
    const int nRow = m_list.GetCurSel();
    // Columns 0 to 2 hold the number, name and abbreviation and have no editor here.
    if (nRow < 0 || m_list.GetItemUserData(nRow) == 0 || cell.x < 3 || cell.x > 5)
        return;
    SystemLayout* pLine = m_context ? m_context->GetCurrentLine() : nullptr;
    if (!pLine || nRow >= pLine->GetRowCount())
        return;
    m_editCell = cell;
    m_editRow = nRow;
    const StaffRowLayout* pRow = pLine->GetRows()[static_cast<std::size_t>(nRow)];
    const bool bMm = UsesMillimetres();
    using spacingdlg_detail::RoundTo;
    // The three values are loaded whichever cell was pressed, because ApplyToLine writes all three
    // for the edited row; otherwise the row would receive values left over from another one.
    m_topDistance = RoundTo(ToDisplay(pRow->GetGapAbove(), bMm), 10);
    m_bottomDistance = RoundTo(ToDisplay(pRow->GetGapBelow(), bMm), 10);
    m_lineDistance = RoundTo(ToDisplay(pRow->GetSpacing(), bMm), 100);
    m_list.Invalidate();
    if (!ExchangeToControls())
        return;
    const spacingdlg_detail::RowEditor& e = spacingdlg_detail::kRowEditors[cell.x - 3];
    constexpr int kSpinWidth = 15;
    BeginCellEdit(&m_list, e.container, rect);
    // The spin takes the right 15 pixels and the edit the rest: a cell from 210 to 300 gets an
    // edit up to 285 and a spin from there.
    BeginCellEdit(&m_list, e.spin, CRect(rect.right - kSpinWidth, rect.top, rect.right, rect.bottom));
    BeginCellEdit(&m_list, e.edit, CRect(rect.left, rect.top, rect.right - kSpinWidth, rect.bottom));
    if (QWidget* pSpin = spacingdlg_detail::Control(*this, e.spin)) {
        pSpin->show();
        pSpin->update();
    }
    if (QWidget* pEdit = spacingdlg_detail::Control(*this, e.edit))
        pEdit->update();
    UpdateSpins();
}

// Closes the editor but leaves the transaction open, and fills the list again to show the new
// values. m_editRow is kept, so ApplyToLine still takes that row from the hidden fields until
// CanLeavePosition resets it.
void CENFSpacingDlg::EndRowEdit()
{
    UpdateData(TRUE);
    for (const auto& e : spacingdlg_detail::kRowEditors) {
        QWidget* pEdit = spacingdlg_detail::Control(*this, e.edit);
        if (!pEdit || !pEdit->isVisible())
            continue;
        for (int nID : {e.edit, e.spin, e.container}) {
            if (QWidget* p = spacingdlg_detail::Control(*this, nID))
                p->hide();
        }
    }
    FillList();
    m_list.SetCurSel(m_editRow);
    m_list.EnableWindow(TRUE);
}

void CENFSpacingDlg::OnLButtonDown(UINT nFlags, CPoint point)
{
    m_pressPoint = QPoint(point.x, point.y);
    // With an editor open, OnOK just closes it and the dialog stays. This comes before
    // BeginRowEdit, because EndRowEdit still needs the old m_editRow to restore the selection.
    if (IsRowEditorOpen())
        OnOK();
    const int nRow = ListRowAtDialogPoint(m_list, GetDialogWidget(), point);
    if (nRow >= 0) {
        if (m_list.GetCurSel() != nRow)
            m_list.SetCurSel(nRow);
        BeginRowEdit();
    }
    CEMFPrevNextDialog::OnLButtonDown(nFlags, point);
}

void CENFSpacingDlg::OnRowValueChanged()
{
    if (!m_initialised || !IsRowEditorOpen())
        return;
    // A field being retyped (empty, or not yet a number) applies nothing.
    for (int nID : {IDC_TOP, IDC_BOTTOM, IDC_LINE, IDC_SPACING, IDC_TOP_OFFSET})
        if (!EditHoldsNumber(nID))
            return;
    ApplyToLine(false);
    UpdateSpins();
}

// Needs no open row editor, unlike OnRowValueChanged, since the line's spacing and top offset have
// fields of their own.
void CENFSpacingDlg::OnSystemValueChanged()
{
    if (!m_initialised)
        return;
    for (int nID : {IDC_TOP, IDC_BOTTOM, IDC_LINE, IDC_SPACING, IDC_TOP_OFFSET})
        if (!EditHoldsNumber(nID))
            return;
    ApplyToLine(false);
    UpdateSpins();
}

void CENFSpacingDlg::OnSpinNotify(UINT nID, NMHDR*, LRESULT*)
{
    OnSpinChanged(static_cast<int>(nID));
}

// The value goes into the edit as text because ApplyToLine reads the edits, not the spins: 123 in
// the top spin becomes "12.3", and 29 in the line spin becomes "0.29".
void CENFSpacingDlg::OnSpinChanged(int nID)
{
    auto* pSpin = qobject_cast<QSpinBox*>(spacingdlg_detail::Control(*this, nID));
    if (!pSpin)
        return;
    const int nValue = pSpin->value();
    CString text;
    int nEdit = 0;
    switch (nID) {
    case IDC_SPIN_TOP: text.Format("%.1lf", nValue / 10.0); nEdit = IDC_TOP; break;
    case IDC_SPIN_BOTTOM: text.Format("%.1lf", nValue / 10.0); nEdit = IDC_BOTTOM; break;
    case IDC_SPIN_LINE: text.Format("%.02f", nValue / 100.0); nEdit = IDC_LINE; break;
    case IDC_SPIN_SPACING: text.Format("%.1lf", nValue / 10.0); nEdit = IDC_SPACING; break;
    case IDC_SPIN_TOP_OFFSET: text.Format("%.0lf", static_cast<double>(nValue)); nEdit = IDC_TOP_OFFSET; break;
    default: return;
    }
    if (auto* pEdit = qobject_cast<QLineEdit*>(spacingdlg_detail::Control(*this, nEdit))) {
        // The edit's signal is blocked and the handler called directly below, so one step is
        // applied once.
        SignalBlocker blocker({pEdit});
        pEdit->setText(QString::fromUtf8(text.GetString()));
    }
    // Relies on the numbering: the three row spins, 2061 to 2063, come before the two for the
    // line.
    if (nID <= IDC_SPIN_LINE)
        OnRowValueChanged();
    else
        OnSystemValueChanged();
}

void CENFSpacingDlg::OnCopy()
{
    UpdateData(TRUE);
    if (!m_context)
        return;
    // Index 0 applies the values with bToEnd set. Otherwise the current line is written first,
    // then its margin goes to the part's manager and its row distances to each row's staff.
    if (m_copyTarget == 0) {
        ApplyToLine(true);
    } else {
        ApplyToLine(false);
        // Fetched after ApplyToLine, whose rollback may have replaced the line; the distances read
        // below then include the latest edit.
        SystemLayout* pLine = m_context->GetCurrentLine();
        CPart* pPart = m_context->GetCurrentPart();
        CSystemManager* pManager = pPart ? pPart->GetManager() : nullptr;
        if (pLine && pManager && m_transaction) {
            pManager->SetLineMargins(m_transaction, ToUnits(m_systemSpacing, UsesMillimetres()));
            for (StaffRowLayout* pRow : pLine->GetRows()) {
                if (CStaff* pStaff = pRow->GetStaff())
                    pStaff->SetSpacingAll(m_transaction, pRow->GetGapAbove(), pRow->GetGapBelow(), pRow->GetSpacing());
            }
        }
    }
    // Closes the undo group holding the copy and opens a new one. Without this, the next typed
    // value would make ApplyToLine roll the copy back.
    CanLeavePosition();
    OnPositionChanged();
    m_context->SyncWithScore();
    RefreshViews();
}

// The first OK closes an open row editor; with none open, OK ends the undo group, keeping the
// changes, and closes the dialog.
void CENFSpacingDlg::OnOK()
{
    if (IsRowEditorOpen()) {
        EndRowEdit();
        return;
    }
    if (m_transaction)
        m_transaction->End();
    CDialog::OnOK();
}

// Rolls back what was applied since the last Begin. Groups already ended by moving to another line
// or by a copy remain, so after editing one line and moving on, Cancel leaves that line changed.
void CENFSpacingDlg::OnCancel()
{
    if (m_transaction)
        m_transaction->Cancel();
    if (m_context) {
        m_context->SyncWithScore();
        RefreshViews();
    }
    CDialog::OnCancel();
}

int CENFSpacingDlg::CanLeavePosition()
{
    EndRowEdit();
    // Reset after EndRowEdit, which selects this row, and before the next line is shown; a stale
    // index would put the old row's values into the new line.
    m_editRow = -1;
    if (m_transaction)
        m_transaction->End();
    return 1;
}

int CENFSpacingDlg::QueryApplyChanges()
{
    return CanLeavePosition();
}

void CENFSpacingDlg::OnPositionChanged()
{
    // The group is opened before anything can be typed, since ApplyToLine starts by cancelling it.
    if (m_transaction)
        m_transaction->Begin(spacingdlg_detail::kChangeSpacing);
    if (m_context)
        m_context->EnsureCursor();
    SystemLayout* pLine = m_context ? m_context->GetCurrentLine() : nullptr;
    if (pLine) {
        const bool bMm = UsesMillimetres();
        // Shown with one decimal, and the top offset as a whole number, to match the steps of
        // their spins. Without a line both members keep their previous values.
        m_systemSpacing = spacingdlg_detail::RoundTo(ToDisplay(pLine->GetLineMargin(), bMm), 10);
        m_topOffset = std::trunc(ToDisplay(pLine->GetSpaceAbove(), bMm) + 0.5);
    }
    FillList();
    ExchangeToControls();
    UpdateSpins();
}

// A loaded value must not pass for a typed one: unblocked, the first field written would start
// ApplyToLine while the others still held the old line's text. The result is that of the exchange,
// and BeginRowEdit opens no editor when it fails.
BOOL CENFSpacingDlg::ExchangeToControls()
{
    QList<QObject*> edits;
    for (int nID : {IDC_TOP, IDC_BOTTOM, IDC_LINE, IDC_SPACING, IDC_TOP_OFFSET})
        if (QWidget* p = spacingdlg_detail::Control(*this, nID))
            edits.append(p);
    SignalBlocker blocker(edits);
    return UpdateData(FALSE);
}

} // namespace bv
