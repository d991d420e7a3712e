/*
 * Edits which staves of the current part a system shows, with their names, abbreviations and voice
 * instruments. The list has a row for each regular staff of every part, but just the current
 * part's rows, m_rowCount of them from m_firstRow on, can be changed. Cell and check box edits go
 * into the working copy m_edits and reach the score when ApplyOrCommit runs with no cell editor
 * open; inserting or removing a staff changes the score at once and reloads the lists. Loading
 * follows a fixed order: ReloadModels, CountRows, InitRowFlags, FillList, RefreshList. While
 * m_loading is set, most Qt signal handlers ignore changes the code itself makes.
 */
#include "LayoutDialogs/EMFSystemDlg.h"

#include "IO/InstrumentNames.h"
#include "IO/InstrumentTemplates.h"
#include "LayoutDialogs/InstrumentTemplatesDialog.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreTables.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/StaffVoiceTable.h"
#include "Score/Model/StructureOperations.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"
#include "Score/Pagging/ScoreEditingContext.h"
#include "Score/Pagging/ScoreWindow/Brevisto4View.h"

#include "AfxGlobals.h"
#include "BVQtEvents.h"
#include "BVQtWidgets.h"
#include "CheckedMessageBox.h"
#include "DataExchange.h"
#include "FrameWnd.h"
#include "WinApi/WindowFunctions.h"

#include "ui_CEMFSystemDlg.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

namespace bv {

namespace systemdlg_detail {

// Notification codes that the ON_CONTROL entries of the message map pair with a control id.
constexpr UINT kSelChange = 1;
constexpr UINT kDblClk = 2;
constexpr UINT kSetFocus = 3;
constexpr int kUndoChangeScoreVoices = 44091;
constexpr UINT kFormatScoreCommand = 32947;
constexpr UINT kNoCheckedStaff = 167;
constexpr UINT kDataLossText = 47;
constexpr UINT kDontShowAgain = 30;
constexpr UINT kOkNewText = 24608;
constexpr UINT kOkText = 24604;
constexpr UINT kCancelText = 24603;
constexpr UINT kAddPartTitle = 52049;
constexpr UINT kAddPartText = 52050;
constexpr UINT kAddPartCheck = 124;
constexpr int kAnswerOkNew = 6;
constexpr int kAnswerOk = 7;
constexpr int kAnswerCancel = 2;
// Rows assumed visible at once when the scroll range is set: a list of 20 rows scrolls from 0 to
// 12, one of 8 or fewer not at all.
constexpr int kVisibleRows = 8;
constexpr int kMaxNameLength = 127;
constexpr int kMaxAbbreviationLength = 15;
// Starting columns, used until UpdateTabStops measures the header labels. Column 1, the name,
// starts at 12, the abbreviation at 66 and the four voices at 91, 149, 208 and 266; the last stop
// ends the fourth voice.
constexpr int kInitialTabStops[7] = {12, 66, 91, 149, 208, 266, 325};
// IsEditing and FinishCellEdit walk this list, so a new popup editor has to be added here and to
// the ones CreateDialogUI hides at the start.
constexpr int kEditorIds[5] = {CEMFSystemDlg::IDC_DUMMY_EDIT, CEMFSystemDlg::IDC_ABBR_EDITOR,
                               CEMFSystemDlg::IDC_DUMMY_COMBO, CEMFSystemDlg::IDC_VOICE_EDITOR,
                               CEMFSystemDlg::IDC_NAME_EDITOR};

// Null as long as the dialog has no widget or the widget has no form, so callers test the result.
// The unchecked cast relies on the form being the one CreateDialogUI makes.
Ui::CEMFSystemDlg* FormOf(const CDialog& dialog)
{
    BVQtDialog* pWidget = dialog.GetDialogWidget();
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CEMFSystemDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
}

// Maps the form's object names to control ids. The lookup makes repeated calls harmless, so every
// constructed dialog can call it and the map is registered once. The four voice boxes take
// consecutive ids, because the handlers get the voice number by subtracting IDC_VOICE_CHECK.
void EnsureControlMap()
{
    using D = CEMFSystemDlg;
    if (FindDialogControlMap(QStringLiteral("CEMFSystemDlg")))
        return;
    RegisterDialogControlMap(QStringLiteral("CEMFSystemDlg"),
                             {
                                 {"btnAddPart", D::IDC_ADD_PART, ControlKind::Bton},
                                 {"btnInstrumentTemplates", D::IDC_TEMPLATES, ControlKind::Bton},
                                 {"btnFormatScore", D::IDC_FORMAT_SCORE, ControlKind::Bton},
                                 {"btnInsertAbove", D::IDC_INSERT_ABOVE, ControlKind::Bton},
                                 {"btnInsertBelow", D::IDC_INSERT_BELOW, ControlKind::Bton},
                                 {"btnRemove", D::IDC_REMOVE, ControlKind::Bton},
                                 {"btnApplyToNew", D::IDC_APPLY_TO_NEW, ControlKind::Bton},
                                 {"btnApply", D::IDC_APPLY, ControlKind::Bton},
                                 {"comboBoxControllingSystem", D::IDC_CONTROLLING, ControlKind::Comb},
                                 {"checkBoxVisibility", D::IDC_APPLY_VISIBILITY, ControlKind::CBox},
                                 {"checkBoxPartNames", D::IDC_APPLY_NAMES, ControlKind::CBox},
                                 {"checkBoxVoices", D::IDC_APPLY_VOICES, ControlKind::CBox},
                                 {"comboBoxApplyTo", D::IDC_APPLY_TO, ControlKind::Comb},
                                 {"listWidget", D::IDC_LIST, ControlKind::LBox},
                                 {"popupLineEditAbbr", D::IDC_ABBR_EDITOR, ControlKind::Edit},
                                 {"popupComboBoxPartName", D::IDC_NAME_EDITOR, ControlKind::ComE},
                                 {"popupComboBoxVoices", D::IDC_VOICE_EDITOR, ControlKind::Comb},
                                 {"popupLineEditDummy", D::IDC_DUMMY_EDIT, ControlKind::Edit},
                                 {"popupComboBoxDummy", D::IDC_DUMMY_COMBO, ControlKind::Comb},
                                 {"checkBoxVoice1", D::IDC_VOICE_CHECK, ControlKind::CBox},
                                 {"checkBoxVoice2", D::IDC_VOICE_CHECK + 1, ControlKind::CBox},
                                 {"checkBoxVoice3", D::IDC_VOICE_CHECK + 2, ControlKind::CBox},
                                 {"checkBoxVoice4", D::IDC_VOICE_CHECK + 3, ControlKind::CBox},
                             });
}

CString ResourceText(UINT nID)
{
    CString text;
    text.LoadString(nID);
    return text;
}

CString Trimmed(const CString& text)
{
    CString result = text;
    result.TrimLeft();
    result.TrimRight();
    return result;
}

// The part's regular staves before the part, and of all parts.
int RegularStavesOf(const CPart* pPart)
{
    // A part without a manager counts as having no staves. GetRowText relies on this when it uses
    // the manager of a part with a positive count without testing it again.
    const CSystemManager* pManager = pPart ? pPart->GetManager() : nullptr;
    return pManager ? pManager->CountRegularStaves() : 0;
}

} // namespace systemdlg_detail

// Many of these handlers are also called straight from the Qt connections in CreateDialogUI. The
// row check range here spans eight ids, while the Qt path calls OnRowCheckChanged with
// IDC_FIRST_ROW_CHECK plus the list row, whatever its size.
BEGIN_MESSAGE_MAP(CEMFSystemDlg, CEMFPrevNextDialog)
    ON_COMMAND(CEMFSystemDlg::IDC_INSERT_ABOVE, OnInsertAbove)
    ON_COMMAND(CEMFSystemDlg::IDC_INSERT_BELOW, OnInsertBelow)
    ON_COMMAND(CEMFSystemDlg::IDC_REMOVE, OnRemove)
    ON_COMMAND(CEMFSystemDlg::IDC_APPLY_TO_NEW, OnApplyToNew)
    ON_COMMAND(CEMFSystemDlg::IDC_APPLY, ApplyEdits)
    ON_COMMAND(CEMFSystemDlg::IDC_TEMPLATES, OnInstrumentTemplates)
    ON_COMMAND(CEMFSystemDlg::IDC_FORMAT_SCORE, OnFormatScore)
    ON_COMMAND(CEMFSystemDlg::IDC_ADD_PART, OnAddPart)
    ON_COMMAND_RANGE(CEMFSystemDlg::IDC_FIRST_ROW_CHECK, CEMFSystemDlg::IDC_FIRST_ROW_CHECK + 7, OnRowCheckChanged)
    ON_COMMAND_RANGE(CEMFSystemDlg::IDC_VOICE_CHECK, CEMFSystemDlg::IDC_VOICE_CHECK + 3, OnVoiceCheckClicked)
    ON_COMMAND_RANGE(CEMFSystemDlg::IDC_APPLY_VISIBILITY, CEMFSystemDlg::IDC_APPLY_VISIBILITY + 3, OnApplyCheckClicked)
    ON_CONTROL(systemdlg_detail::kSelChange, CEMFSystemDlg::IDC_CONTROLLING, OnControllingSystemChanged)
    ON_CONTROL(systemdlg_detail::kSelChange, CEMFSystemDlg::IDC_APPLY_TO, OnApplyToChanged)
    ON_CONTROL(systemdlg_detail::kSelChange, CEMFSystemDlg::IDC_VOICE_EDITOR, OnVoiceEditorChanged)
    ON_CONTROL(systemdlg_detail::kDblClk, CEMFSystemDlg::IDC_LIST, OnListCellClick)
    ON_CONTROL(systemdlg_detail::kSetFocus, CEMFSystemDlg::IDC_CONTROLLING, OnControllingSystemFocus)
    ON_CONTROL(systemdlg_detail::kSetFocus, CEMFSystemDlg::IDC_APPLY_TO, OnApplyToFocus)
    ON_MESSAGE(CEMFSystemDlg::kMsgUpdateTabStops, OnUpdateTabStops)
    ON_WM_SHOWWINDOW()
    ON_WM_LBUTTONDOWN()
    ON_WM_VSCROLL()
    ON_WM_DESTROY()
    ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

CEMFSystemDlg::CEMFSystemDlg(CWnd* pParent) : CEMFPrevNextDialog(IDD, pParent)
{
    for (CButton& button : m_voiceButtons)
        button.m_nKind = ControlKind::CBox;
    // The empty deleter means this pointer owns nothing; it exists so that posted tasks can hold a
    // weak_ptr. It is a member, so it goes with the dialog, and a task that runs later fails to
    // lock and does nothing.
    m_self = std::shared_ptr<CEMFSystemDlg>(this, [](CEMFSystemDlg*) {});
    systemdlg_detail::EnsureControlMap();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CEMFSystemDlg::~CEMFSystemDlg() = default;

// Builds the widget, hides the editors, registers the scroll bar and wires the signals. If the
// form cannot be reached, the widget is returned without any of this.
BVQtDialog* CEMFSystemDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CEMFSystemDlg>(this);
    Ui::CEMFSystemDlg* pUI = pWidget && pWidget->GetUI() ? static_cast<Ui::CEMFSystemDlg*>(pWidget->GetUI()->GetUi())
                                                         : nullptr;
    if (!pUI)
        return pWidget;
    // Placing the panel in this layout gives it a Qt parent, after which the base destructor no
    // longer deletes it.
    if (QWidget* pPanel = GetPanelWidget())
        pUI->prevNextBtnLayout->addWidget(pPanel);
    // The editors must start hidden, because IsEditing takes any editor that is not hidden as an
    // open cell edit, which would disable Apply and turn OK into a commit.
    for (QWidget* pEditor : {static_cast<QWidget*>(pUI->popupLineEditAbbr),
                             static_cast<QWidget*>(pUI->popupComboBoxPartName),
                             static_cast<QWidget*>(pUI->popupComboBoxVoices),
                             static_cast<QWidget*>(pUI->popupLineEditDummy),
                             static_cast<QWidget*>(pUI->popupComboBoxDummy)})
        pEditor->hide();
    // The scroll bar belongs to the list widget and is not in the control map, so it is registered
    // by hand; DoDataExchange then binds m_scrollBar to it by this id.
    RegisterDlgItem(pUI->listWidget->verticalScrollBar(), IDC_SCROLL, ControlKind::Scrl);
    InstallResizeFollower(pUI->listWidgetLayout, pUI->listWidget);

    const struct
    {
        QPushButton* button;
        void (CEMFSystemDlg::*handler)();
    } buttons[] = {
        {pUI->btnAddPart, &CEMFSystemDlg::OnAddPart},
        {pUI->btnInstrumentTemplates, &CEMFSystemDlg::OnInstrumentTemplates},
        {pUI->btnFormatScore, &CEMFSystemDlg::OnFormatScore},
        {pUI->btnInsertAbove, &CEMFSystemDlg::OnInsertAbove},
        {pUI->btnInsertBelow, &CEMFSystemDlg::OnInsertBelow},
        {pUI->btnRemove, &CEMFSystemDlg::OnRemove},
        {pUI->btnApplyToNew, &CEMFSystemDlg::OnApplyToNew},
        {pUI->btnApply, &CEMFSystemDlg::ApplyEdits},
    };
    for (const auto& b : buttons) {
        auto handler = b.handler;
        QObject::connect(b.button, &QPushButton::clicked, pWidget,
                         [this, handler]() { RunGuarded([&]() { (this->*handler)(); }, "system manager button"); });
    }
    // setCurrentIndex emits this signal for changes made by code too, hence the m_loading test
    // here and in the next connection.
    QObject::connect(pUI->comboBoxControllingSystem, &QComboBox::currentIndexChanged, pWidget, [this]() {
        if (!m_loading)
            RunGuarded([&]() { OnControllingSystemChanged(); }, "controlling system");
    });
    QObject::connect(pUI->comboBoxApplyTo, &QComboBox::currentIndexChanged, pWidget, [this]() {
        if (!m_loading)
            RunGuarded([&]() { OnApplyToChanged(); }, "apply to");
    });
    // There is no m_loading test here, so EditCell blocks the combo's signals while it fills the
    // list and picks the current instrument.
    QObject::connect(pUI->popupComboBoxVoices, &QComboBox::currentIndexChanged, pWidget,
                     [this]() { OnVoiceEditorChanged(); });
    // The order of this array decides the ids: entries 0 to 3 become IDC_VOICE_CHECK + i, entries
    // 4 to 6 IDC_APPLY_VISIBILITY + i - 4. The part names box at index 5 thus gets
    // IDC_APPLY_VISIBILITY + 1.
    QCheckBox* checks[] = {pUI->checkBoxVoice1, pUI->checkBoxVoice2, pUI->checkBoxVoice3, pUI->checkBoxVoice4,
                           pUI->checkBoxVisibility, pUI->checkBoxPartNames, pUI->checkBoxVoices};
    for (int i = 0; i < 7; ++i) {
        const UINT nID = static_cast<UINT>(i < 4 ? IDC_VOICE_CHECK + i : IDC_APPLY_VISIBILITY + i - 4);
        // clicked is emitted for user actions and not for setChecked, so boxes set by the code do
        // not come back through this handler.
        QObject::connect(checks[i], &QCheckBox::clicked, pWidget, [this, nID]() {
            RunGuarded(
                [&]() {
                    // Sorting by a single comparison works as long as the voice ids are smaller
                    // than IDC_APPLY_VISIBILITY.
                    if (nID < static_cast<UINT>(IDC_APPLY_VISIBILITY))
                        OnVoiceCheckClicked(nID);
                    else
                        OnApplyCheckClicked(nID);
                },
                "system manager check box");
        });
    }
    QObject::connect(pUI->listWidget->model(), &QAbstractItemModel::dataChanged, pWidget,
                     [this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                         // Text and enabled state change through the same model signal, so changes
                         // that name other roles are skipped. An empty role list means that
                         // anything may have changed and is let through.
                         if (m_loading || (!roles.isEmpty() && !roles.contains(Qt::CheckStateRole)))
                             return;
                         // One signal can cover several rows; each is reported under the id of its
                         // list row, counted over all parts.
                         for (int row = first.row(); row <= last.row(); ++row) {
                             const UINT nID = static_cast<UINT>(IDC_FIRST_ROW_CHECK + row);
                             RunGuarded([&]() { OnRowCheckChanged(nID); }, "system manager row check");
                         }
                     });
    QObject::connect(pUI->listWidget, &QListWidget::currentRowChanged, pWidget, [this]() {
        if (m_loading)
            return;
        // The insert, remove and voice controls describe the selected row, so they are worked out
        // again when the selection moves.
        RunGuarded(
            [&]() {
                UpdateEditButtons();
                UpdateVoiceChecks();
            },
            "system manager selection");
    });
    QObject::connect(pUI->listWidget, &QListWidget::itemDoubleClicked, pWidget,
                     [this]() { RunGuarded([&]() { OnListCellClick(); }, "system manager double click"); });
    const struct
    {
        QComboBox* combo;
        void (CEMFSystemDlg::*handler)();
    } focusHooks[] = {{pUI->comboBoxControllingSystem, &CEMFSystemDlg::OnControllingSystemFocus},
                      {pUI->comboBoxApplyTo, &CEMFSystemDlg::OnApplyToFocus}};
    for (const auto& hook : focusHooks) {
        auto* pFilter = new LambdaEventFilter(hook.combo);
        auto handler = hook.handler;
        // Taking the focus closes an open cell editor through the handler. Returning false lets
        // the combo process the event as usual.
        pFilter->SetHandler(QEvent::FocusIn, [this, handler](QObject*, QEvent*) {
            RunGuarded([&]() { (this->*handler)(); }, "system manager focus");
            return false;
        });
        hook.combo->installEventFilter(pFilter);
    }
    auto* pResize = new LambdaEventFilter(pUI->widgetList);
    // Resizing moves the header labels, and the tab stops are measured from those.
    pResize->SetHandler(QEvent::Resize, [this](QObject*, QEvent*) {
        UpdateTabStops();
        return false;
    });
    pUI->widgetList->installEventFilter(pResize);
    return pWidget;
}

void CEMFSystemDlg::DoDataExchange(CDataExchange* pDX)
{
    CEMFPrevNextDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LIST, m_list);
    DDX_CBIndex(pDX, IDC_DUMMY_COMBO, m_dummyIndex);
    DDX_Text(pDX, IDC_ABBR_EDITOR, m_abbrText);
    DDX_CBIndex(pDX, IDC_CONTROLLING, m_controllingIndex);
    DDX_CBIndex(pDX, IDC_APPLY_TO, m_applyToIndex);
    DDX_CBString(pDX, IDC_NAME_EDITOR, m_nameText);
    DDX_Control(pDX, IDC_SCROLL, m_scrollBar);
    DDX_Text(pDX, IDC_DUMMY_EDIT, m_dummyValue);
    // This check runs on every UpdateData(TRUE), whichever editor is open. A dummy value outside 1
    // to 5000 makes the call fail, and ApplyOrCommit then stops before storing or applying
    // anything.
    DDV_MinMaxInt(pDX, m_dummyValue, 1, 5000);
    for (int v = 0; v < 4; ++v) {
        DDX_Control(pDX, IDC_VOICE_CHECK + v, m_voiceButtons[static_cast<std::size_t>(v)]);
        DDX_Check(pDX, IDC_VOICE_CHECK + v, m_voiceChecks[static_cast<std::size_t>(v)]);
    }
}

// Sets the dialog up in dependent steps: event filters, instrument names and label widths, then
// the models, the row numbering and the list, and last the state of the controls. The apply flags
// are cleared at the end, so the dialog opens with nothing marked for applying.
BOOL CEMFSystemDlg::OnInitDialog()
{
    using namespace systemdlg_detail;
    CEMFPrevNextDialog::OnInitDialog();
    Ui::CEMFSystemDlg* pUI = FormOf(*this);
    QWidget* pWidget = GetDialogWidget();
    InstallEventFilter({QEvent::MouseButtonPress, QEvent::Show, QEvent::Wheel});
    if (pUI && pWidget) {
        // A press on the list reaches the dialog too; the list still
        // selects the row and toggles its check box.
        QPointer<QWidget> pGuard = pWidget;
        // Installed on the viewport because that is where a Qt list receives its mouse events. The
        // position is mapped to the dialog, since OnLButtonDown expects dialog coordinates.
        auto* pFilter = new LambdaEventFilter(pUI->listWidget->viewport());
        pFilter->SetHandler(QEvent::MouseButtonPress, [this, pGuard, pUI](QObject*, QEvent* pEvent) {
            auto* pMouse = static_cast<QMouseEvent*>(pEvent);
            if (!pGuard || pMouse->button() != Qt::LeftButton)
                return false;
            const QPoint at = pUI->listWidget->viewport()->mapTo(pGuard, pMouse->position().toPoint());
            RunGuarded([&]() { OnLButtonDown(0, CPoint(at.x(), at.y())); }, "system manager list press");
            return false;
        });
        pUI->listWidget->viewport()->installEventFilter(pFilter);
    }
    // Posted so that the labels are measured after the dialog has been laid out; the fixed stops
    // set below serve until then.
    std::weak_ptr<CEMFSystemDlg> weak = m_self;
    PostTask([weak]() {
        if (std::shared_ptr<CEMFSystemDlg> self = weak.lock())
            self->OnUpdateTabStops(0, 0);
    });
    m_list.InstallItemDelegate();

    CScore* pScore = m_context ? m_context->GetScore() : nullptr;
    const InstrumentTemplateTable* pTable = pScore ? pScore->GetTemplateTable() : nullptr;
    const int nKind = pTable ? pTable->GetInstrumentNameKind() : 0;
    m_programNames.clear();
    // One name for each program number 0 to 127, so a program masked with 0x7F indexes this table
    // directly. The kind of name comes from the score's template table, or is 0 without one.
    for (int p = 0; p < 128; ++p)
        m_programNames.push_back(instnames::GetInstrumentName(p, nKind));
    if (pUI) {
        pUI->popupComboBoxVoices->hide();
        // The voice labels are made at least as wide as the instrument editor. Since the column
        // stops are taken from the labels, the editor then fits its column.
        pUI->popupComboBoxVoices->setMinimumContentsLength(12);
        const int nWidth = pUI->popupComboBoxVoices->sizeHint().width();
        for (QWidget* pLabel : {pUI->labelVoice1, pUI->labelVoice2, pUI->labelVoice3, pUI->labelVoice4})
            pLabel->setMinimumWidth(nWidth);
    }

    m_list.ResetContent();
    int stops[7];
    std::copy(std::begin(kInitialTabStops), std::end(kInitialTabStops), stops);
    m_list.SetTabStops(7, stops);
    m_list.SetListStyle(SLB_NOHILITEDISABLED | SLB_ELLIPSIS | SLB_NOREDRAW);
    m_list.SetBkSysColor(15);

    m_currentPartIndex = m_context && pScore ? pScore->IndexOfPart(m_context->GetCurrentPart()) : 0;
    ReloadModels(true);

    // The scope starts at kScopeAll and the controlling combo at its first entry. Both indexes
    // must be set before RefreshList, which derives the mode and the permissions from them.
    m_applyToIndex = ScopeIndexOf(kScopeAll);
    m_controllingIndex = 0;
    if (pUI) {
        m_loading = true;
        pUI->comboBoxApplyTo->setCurrentIndex(m_applyToIndex);
        pUI->comboBoxControllingSystem->setCurrentIndex(m_controllingIndex);
        m_loading = false;
        if (QLineEdit* pEdit = pUI->popupComboBoxPartName->lineEdit())
            pEdit->setMaxLength(kMaxNameLength);
        pUI->popupLineEditAbbr->setMaxLength(kMaxAbbreviationLength);
    }

    // The order matters: CountRows fixes m_firstRow and m_totalRows, InitRowFlags sizes the flags
    // by them, FillList creates the rows, and RefreshList needs both flags and rows.
    CountRows();
    InitRowFlags();
    FillList();
    if (m_scrollBar.m_hWnd)
        m_scrollBar.SetScrollPos(m_firstRow, TRUE);
    // Scrolls the first staff of the current part to the top, as rows of earlier parts may come
    // before it.
    m_list.SetTopIndex(std::max(0, m_firstRow));
    RefreshList();

    // Cleared after RefreshList, then the permissions, boxes and buttons are brought into line
    // with the cleared flags.
    m_edits.applyVisibility = m_edits.applyNames = m_edits.applyVoices = false;
    UpdatePermissions();
    UpdateApplyChecks();
    UpdateApplyButtons();
    return TRUE;
}

// ---------------------------------------------------------------------------
// Models and the list

void CEMFSystemDlg::ReloadModels(bool bReadPart)
{
    CPart* pPart = m_context ? m_context->GetCurrentPart() : nullptr;
    SystemLayout* pLine = m_context ? m_context->GetCurrentLine() : nullptr;
    // The three apply flags are saved and put back around the load, so the user's choice of what
    // to apply survives a reload.
    const bool bNames = m_edits.applyNames;
    const bool bVisibility = m_edits.applyVisibility;
    const bool bVoices = m_edits.applyVoices;
    // A full load replaces the working copy and drops unapplied edits. In the other branch names
    // and instruments stay, and just the line's check marks are cleared, to be set again from
    // m_lineRows below.
    if (bReadPart || m_edits.Rows().GetPart() != pPart) {
        m_edits.Load(pPart, pLine);
    } else {
        // The edited copy stays; the line's staves are read again.
        for (int r = 0; r < m_edits.Rows().Size(); ++r)
            m_edits.SetCheckedInLine(r, false);
    }
    m_edits.applyNames = bNames;
    m_edits.applyVisibility = bVisibility;
    m_edits.applyVoices = bVoices;
    m_rowCount = m_edits.Rows().Size();
    m_lineRows.LoadLine(pLine);
    m_mergedRows = SystemListModel();
    if (pPart) {
        m_mergedRows.LoadPart(pPart);
        m_mergedRows.MergeLineRows(m_lineRows);
    }
    // Starts from the staves shown anywhere in the part; the loop below adds those of the current
    // line. UpdateEditButtons uses the result to decide whether a staff may be removed.
    m_visibleAnywhere.assign(static_cast<std::size_t>(m_rowCount), 0);
    for (int r = 0; r < m_rowCount; ++r)
        m_visibleAnywhere[static_cast<std::size_t>(r)] = m_edits.Rows().IsShownAnywhere(r) ? 1 : 0;
    // The line can hold staves of other parts, and a negative index marks an entry without a
    // regular staff. Neither has a row in the working copy, so both are skipped.
    for (const SystemListEntry& entry : m_lineRows.Entries()) {
        const int r = entry.RegularIndex();
        if (entry.Part() != pPart || r < 0 || r >= m_rowCount)
            continue;
        m_edits.SetCheckedInLine(r, true);
        m_visibleAnywhere[static_cast<std::size_t>(r)] = 1;
    }
    // What was just read equals the score, so nothing is pending and no data loss needs a warning.
    m_modified = 0;
    m_dataLossPossible = 0;
    CSystemManager* pManager = pPart ? pPart->GetManager() : nullptr;
    // Tables of which voices occur on each staff, for the whole part and for the current line.
    // Without a manager they stay empty and VoiceHasNotes answers false.
    m_voicesInPart = pManager ? PartVoiceTable(*pManager) : StaffVoiceTable();
    m_voicesInLine = pManager && pLine ? LineVoiceTable(*pLine, pManager->GetStaffCount()) : StaffVoiceTable();
}

// Numbers the rows over all parts. With parts of 2, 3 and 1 regular staves and the second one
// current, m_firstRow is 2, m_totalRows is 6 and rows 2 to 4 belong to the current part.
void CEMFSystemDlg::CountRows()
{
    using systemdlg_detail::RegularStavesOf;
    CScore* pScore = m_context ? m_context->GetScore() : nullptr;
    m_firstRow = 0;
    m_totalRows = 0;
    const int nParts = pScore ? pScore->GetPartCount() : 0;
    for (int p = 0; p < nParts; ++p) {
        const int nStaves = RegularStavesOf(pScore->GetPart(p));
        if (p < m_currentPartIndex)
            m_firstRow += nStaves;
        m_totalRows += nStaves;
    }
    m_rowCount = m_edits.Rows().Size();
}

// Marks the rows outside the current part, which stay visible but cannot be edited. Other flags
// start at 0 and are filled in by RefreshList and UpdatePermissions.
void CEMFSystemDlg::InitRowFlags()
{
    m_rowFlags.assign(static_cast<std::size_t>(std::max(m_totalRows, 0)), 0);
    for (int row = 0; row < m_totalRows; ++row) {
        if (row < m_firstRow || row >= m_firstRow + m_rowCount)
            m_rowFlags[static_cast<std::size_t>(row)] = kRowOtherPart;
    }
}

// A row outside the table gives 0, which reads as an unlocked, unchecked row of the current part,
// so callers have to check the row range themselves.
BYTE CEMFSystemDlg::GetRowFlags(int nRow) const
{
    return nRow >= 0 && nRow < static_cast<int>(m_rowFlags.size()) ? m_rowFlags[static_cast<std::size_t>(nRow)] : 0;
}

// Translates an entry of the working copy into the staff's index in its part, which the voice
// tables and the kept voices use. The two can differ; -1 means no such entry or no staff.
int CEMFSystemDlg::StaffIndexOf(int nEntry) const
{
    CStaff* pStaff = nEntry >= 0 && nEntry < m_edits.Rows().Size() ? m_edits.Rows().StaffAt(nEntry) : nullptr;
    return pStaff ? pStaff->GetIndex() : -1;
}

bool CEMFSystemDlg::VoiceHasNotes(int nEntry, int nVoice) const
{
    // In super mode the whole part counts, otherwise just the current line, so the same cell can
    // be filled in one mode and empty in the other.
    const StaffVoiceTable& table = m_superMode ? m_voicesInPart : m_voicesInLine;
    const int nStaff = StaffIndexOf(nEntry);
    if (nStaff < 0 || nStaff >= static_cast<int>(table.size()) || nVoice < 0 || nVoice > 3)
        return false;
    return table[static_cast<std::size_t>(nStaff)][static_cast<std::size_t>(nVoice)] != 0;
}

// Super mode asks whether the staff is shown anywhere in the part, the normal mode whether it is
// checked for the current line. An entry out of range counts as hidden in super mode.
bool CEMFSystemDlg::IsVisibleInMode(int nEntry) const
{
    if (m_superMode)
        return nEntry >= 0 && nEntry < static_cast<int>(m_visibleAnywhere.size()) &&
               m_visibleAnywhere[static_cast<std::size_t>(nEntry)] != 0;
    return m_edits.IsCheckedInLine(nEntry);
}

int CEMFSystemDlg::ScopeCode() const
{
    return ScopeCodeAt(m_applyToIndex);
}

// Builds a row as tab-separated columns. The leading tab leaves column 0 empty, the name and
// abbreviation fill columns 1 and 2, and the voices 3 to 6.
CString CEMFSystemDlg::GetRowText(int nRow)
{
    CString text;
    if (nRow >= m_firstRow && nRow < m_firstRow + m_rowCount) {
        const int e = nRow - m_firstRow;
        const SystemListEntry& entry = m_edits.Rows().Entry(e);
        text.Format("\t%s\t%s", entry.name.GetString(), entry.abbreviation.GetString());
        for (int v = 0; v < 4; ++v) {
            // The tab is added even for a voice without notes, so the following instruments stay
            // in their own columns.
            text += "\t";
            const int nProgram = entry.voicePrograms[static_cast<std::size_t>(v)] & 0x7F;
            if (VoiceHasNotes(e, v) && nProgram < static_cast<int>(m_programNames.size()))
                text += m_programNames[static_cast<std::size_t>(nProgram)];
        }
        return text;
    }
    // A row of another part: its regular staff's names.
    CScore* pScore = m_context ? m_context->GetScore() : nullptr;
    // Walks the parts until the row falls into one. With 2, 3 and 1 staves, row 5 passes parts
    // starting at 0 and 2 and becomes staff 0 of the third part. A part with no staves is passed
    // over, so GetManager is not null where it is used.
    int nFirst = 0;
    for (int p = 0; pScore && p < pScore->GetPartCount(); ++p) {
        CPart* pPart = pScore->GetPart(p);
        const int nStaves = systemdlg_detail::RegularStavesOf(pPart);
        if (nRow < nFirst + nStaves) {
            CStaff* pStaff = pPart->GetManager()->GetRegularStaff(nRow - nFirst);
            if (pStaff)
                text.Format("\t%s\t%s", pStaff->GetName().GetString(), pStaff->GetShortName().GetString());
            return text;
        }
        nFirst += nStaves;
    }
    return text;
}

// Restores the earlier m_loading value instead of clearing it, so it can be called while a larger
// load is in progress. The flag keeps the text change from being handled as a row check.
void CEMFSystemDlg::RewriteRow(int nRow)
{
    const bool bLoading = m_loading;
    m_loading = true;
    m_list.SetItemText(nRow, GetRowText(nRow));
    m_loading = bLoading;
}

// Rebuilds all rows, so the caller restores scroll position and selection. Ossia staves and rows
// of other parts are shown disabled.
void CEMFSystemDlg::FillList()
{
    m_loading = true;
    m_list.ResetContent();
    for (int row = 0; row < m_totalRows; ++row) {
        m_list.AddString(GetRowText(row));
        const bool bOwn = row >= m_firstRow && row < m_firstRow + m_rowCount;
        m_list.SetItemEnabled(row, bOwn && !m_edits.Rows().Entry(row - m_firstRow).isOssia);
    }
    if (m_scrollBar.m_hWnd)
        m_scrollBar.SetScrollRange(0, std::max(0, m_list.GetCount() - systemdlg_detail::kVisibleRows), TRUE);
    m_loading = false;
}

// Recomputes the list after a change of mode or scope without rebuilding it. It clears the checked
// flag alone, so the marks for other parts' rows survive.
void CEMFSystemDlg::RefreshList()
{
    for (BYTE& flags : m_rowFlags)
        flags = static_cast<BYTE>(flags & ~kRowChecked);
    // Must be set before the loop below, because IsVisibleInMode and VoiceHasNotes both choose
    // their data by it.
    m_superMode = ControllingValueAt(m_controllingIndex) == kControllingSuper ? 1 : 0;
    // Rows of other parts get the checked flag too, although SyncRowChecks shows their boxes
    // unchecked; code that tests the flag has to rule out those rows first.
    for (int row = 0; row < static_cast<int>(m_rowFlags.size()); ++row) {
        const bool bOwn = row >= m_firstRow && row < m_firstRow + m_rowCount;
        if (!bOwn || IsVisibleInMode(row - m_firstRow))
            m_rowFlags[static_cast<std::size_t>(row)] |= kRowChecked;
    }
    // Scroll position, top row and selection are noted before the texts are rewritten and put back
    // afterwards, so the list does not jump under the user.
    const int nTop = m_list.GetTopIndex();
    const int nSelected = m_list.GetCurSel();
    const int nScroll = m_scrollBar.m_hWnd ? m_scrollBar.GetScrollPos() : 0;
    m_loading = true;
    for (int e = 0; e < m_rowCount; ++e) {
        const int row = m_firstRow + e;
        m_list.SetItemText(row, GetRowText(row));
        m_list.SetItemEnabled(row, !m_edits.Rows().Entry(e).isOssia);
    }
    m_loading = false;
    if (m_scrollBar.m_hWnd)
        m_scrollBar.SetScrollPos(nScroll, TRUE);
    m_list.SetTopIndex(std::max(0, nTop));
    if (nSelected >= 0)
        m_list.SetCurSel(nSelected);
    UpdatePermissions();
    UpdateApplyChecks();
    UpdateApplyButtons();
}

// Works out what the current mode and scope allow and passes it to rows, columns and buttons. Run
// it after any change to m_superMode or m_applyToIndex, since the other update methods read the
// stored m_permissions.
void CEMFSystemDlg::UpdatePermissions()
{
    m_permissions = PermissionsFor(m_superMode != 0, ScopeCode());
    for (int e = 0; e < m_rowCount && m_firstRow + e < static_cast<int>(m_rowFlags.size()); ++e) {
        BYTE& flags = m_rowFlags[static_cast<std::size_t>(m_firstRow + e)];
        flags = m_permissions.visibility ? static_cast<BYTE>(flags & ~kRowLocked) : static_cast<BYTE>(flags | kRowLocked);
    }
    SyncRowChecks();
    UpdateEditButtons();
    // Column 1 is the name and column 2 the abbreviation, which share one permission; columns 3 to
    // 6 hold the instruments of the four voices.
    m_list.SetColumnEnabled(1, m_permissions.names);
    m_list.SetColumnEnabled(2, m_permissions.names);
    for (int c = 3; c <= 6; ++c)
        m_list.SetColumnEnabled(c, m_permissions.instruments);
    // Comes after SyncRowChecks, which updates the voice boxes itself; in super mode they are then
    // cleared and disabled.
    if (m_superMode) {
        for (int v = 0; v < 4; ++v) {
            SetCheckItem(IDC_VOICE_CHECK + v, false);
            EnableItem(IDC_VOICE_CHECK + v, false);
        }
    } else {
        UpdateVoiceChecks();
    }
}

void CEMFSystemDlg::SyncRowChecks()
{
    // SetCheck changes the model, and without the flag each change would reach OnRowCheckChanged,
    // which flips the stored state. The flag is cleared outright at the end, so a caller in the
    // middle of its own loading has to set it again.
    m_loading = true;
    for (int row = 0; row < m_totalRows && row < m_list.GetCount(); ++row) {
        const BYTE flags = GetRowFlags(row);
        const bool bOwn = (flags & kRowOtherPart) == 0;
        m_list.SetCheck(row, bOwn && IsVisibleInMode(row - m_firstRow));
        // A box can be clicked if its row belongs to the current part and is not locked by the
        // permissions.
        m_list.EnableCheck(row, (flags & (kRowOtherPart | kRowLocked)) == 0);
    }
    if (QListWidget* pList = m_list.GetListWidget())
        pList->viewport()->update();
    m_loading = false;
    UpdateApplyButtons();
    UpdateEditButtons();
    UpdateVoiceChecks();
}

// Converts the selected list row to an entry of the working copy: with m_firstRow 2 and three
// rows, row 4 is entry 2 and row 5 gives -1. No selection gives -1 too.
int CEMFSystemDlg::SelectedEntry() const
{
    const int nRow = m_list.GetCurSel();
    if (nRow < m_firstRow || nRow >= m_firstRow + m_rowCount)
        return -1;
    return nRow - m_firstRow;
}

void CEMFSystemDlg::UpdateVoiceChecks()
{
    const int e = SelectedEntry();
    // Keeping or dropping voices makes sense for a checked staff of the current part, where the
    // permissions and the scope allow it. Otherwise the four boxes are shown empty and disabled,
    // while the stored choice in m_edits is left alone.
    const bool bOn = e >= 0 && m_permissions.voiceChecks && m_permissions.visibility &&
                     ScopeCode() != kScopeSuperSystem && (GetRowFlags(m_firstRow + e) & kRowChecked) != 0;
    const int nStaff = StaffIndexOf(e);
    for (int v = 0; v < 4; ++v) {
        EnableItem(IDC_VOICE_CHECK + v, bOn);
        const bool bKept = bOn && m_edits.IsVoiceKept(nStaff, v);
        SetCheckItem(IDC_VOICE_CHECK + v, bKept);
        // Kept equal to the box because UpdateData(FALSE), which EditCell calls, writes these
        // values back into the controls.
        m_voiceChecks[static_cast<std::size_t>(v)] = bKept ? 1 : 0;
    }
}

// A flag the new permissions no longer allow is switched off, not just greyed out, so it cannot
// take effect on the next apply. It does not come back by itself when the permission returns.
void CEMFSystemDlg::UpdateApplyChecks()
{
    EnableItem(IDC_APPLY_VISIBILITY, m_permissions.visibility);
    EnableItem(IDC_APPLY_NAMES, m_permissions.names);
    EnableItem(IDC_APPLY_VOICES, m_permissions.applyVoices);
    m_edits.applyVisibility = m_edits.applyVisibility && m_permissions.visibility && m_permissions.applyVisibility;
    m_edits.applyNames = m_edits.applyNames && m_permissions.names;
    m_edits.applyVoices = m_edits.applyVoices && m_permissions.applyVoices;
    WriteApplyChecks();
    UpdateApplyButtons();
}

void CEMFSystemDlg::WriteApplyChecks()
{
    SetCheckItem(IDC_APPLY_VISIBILITY, m_edits.applyVisibility);
    SetCheckItem(IDC_APPLY_NAMES, m_edits.applyNames);
    SetCheckItem(IDC_APPLY_VOICES, m_edits.applyVoices);
}

void CEMFSystemDlg::ReadApplyChecks()
{
    m_edits.applyVisibility = GetCheckItem(IDC_APPLY_VISIBILITY);
    m_edits.applyNames = GetCheckItem(IDC_APPLY_NAMES);
    m_edits.applyVoices = GetCheckItem(IDC_APPLY_VOICES);
}

void CEMFSystemDlg::UpdateApplyButtons()
{
    // During a cell edit OK stays enabled because it commits the cell, while Apply and Apply to
    // New wait until the editor is closed.
    if (IsEditing()) {
        EnableItem(IDC_APPLY, false);
        EnableItem(IDC_APPLY_TO_NEW, false);
        EnableItem(IDOK, true);
        return;
    }
    const bool bAny = m_edits.applyNames || m_edits.applyVisibility || m_edits.applyVoices || m_modified != 0;
    EnableItem(IDC_APPLY, bAny);
    EnableItem(IDOK, bAny);
    EnableItem(IDC_APPLY_TO_NEW, CanApplyToNew(bAny, m_superMode != 0, ScopeCode()));
}

void CEMFSystemDlg::UpdateEditButtons()
{
    const int nRow = m_list.GetCurSel();
    const int e = SelectedEntry();
    // Insert and Remove need a selected, enabled row of the current part and no open editor; in
    // any other case all three are switched off.
    if (IsEditing() || nRow < 0 || e < 0 || !m_list.GetItemEnabled(nRow)) {
        EnableItem(IDC_INSERT_ABOVE, false);
        EnableItem(IDC_INSERT_BELOW, false);
        EnableItem(IDC_REMOVE, false);
        return;
    }
    EnableItem(IDC_INSERT_ABOVE, m_permissions.insertAbove);
    EnableItem(IDC_INSERT_BELOW, m_permissions.insertBelow);
    bool bOther = false;
    // Looks for another staff that is visible somewhere in the part. Without one Remove stays
    // disabled, so the last visible staff cannot be taken out.
    for (int r = 0; r < m_rowCount && !bOther; ++r)
        bOther = r != e && m_visibleAnywhere[static_cast<std::size_t>(r)] != 0;
    EnableItem(IDC_REMOVE, m_permissions.remove && m_edits.Rows().CanRemoveStaff() && bOther);
}

bool CEMFSystemDlg::IsEditing() const
{
    for (int nID : systemdlg_detail::kEditorIds) {
        CWnd* pItem = GetDlgItem(nID);
        // isHidden reports the editor's own state, unlike isVisible, which is also false while the
        // dialog itself is not shown.
        if (pItem && pItem->m_hWnd && !pItem->m_hWnd->isHidden())
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Controls

void CEMFSystemDlg::EnableItem(int nID, bool bEnable)
{
    if (CWnd* pItem = GetDlgItem(nID))
        pItem->EnableWindow(bEnable ? TRUE : FALSE);
}

void CEMFSystemDlg::SetCheckItem(int nID, bool bCheck)
{
    CWnd* pItem = GetDlgItem(nID);
    if (auto* pBox = qobject_cast<QAbstractButton*>(pItem ? pItem->m_hWnd : nullptr)) {
        // Signals are blocked so that a box set by the code does not act like a user's change;
        // callers that want the handler's effect call it themselves.
        SignalBlocker blocker({pBox});
        pBox->setChecked(bCheck);
    }
}

// A missing control, or one that is not a button, counts as unchecked.
bool CEMFSystemDlg::GetCheckItem(int nID) const
{
    CWnd* pItem = GetDlgItem(nID);
    auto* pBox = qobject_cast<QAbstractButton*>(pItem ? pItem->m_hWnd : nullptr);
    return pBox && pBox->isChecked();
}

QComboBox* CEMFSystemDlg::Combo(int nID) const
{
    CWnd* pItem = GetDlgItem(nID);
    return qobject_cast<QComboBox*>(pItem ? pItem->m_hWnd : nullptr);
}

void CEMFSystemDlg::Select(int nRow)
{
    if (nRow >= 0 && nRow < m_list.GetCount() && m_list.GetCurSel() != nRow)
        m_list.SetCurSel(nRow);
}

LRESULT CEMFSystemDlg::OnUpdateTabStops(WPARAM, LPARAM)
{
    UpdateTabStops();
    return 0;
}

// Takes each column's start from the left edge of its header label, converted through global
// coordinates to those of the list. The seventh stop, the list's width, closes the last voice
// column.
void CEMFSystemDlg::UpdateTabStops()
{
    Ui::CEMFSystemDlg* pUI = systemdlg_detail::FormOf(*this);
    if (!pUI)
        return;
    QWidget* pList = pUI->listWidget->viewport();
    auto xOf = [&](QWidget* pLabel) { return pList->mapFromGlobal(pLabel->mapToGlobal(QPoint(0, 0))).x(); };
    int stops[7] = {xOf(pUI->labelPartName), xOf(pUI->labelAbbr),   xOf(pUI->labelVoice1), xOf(pUI->labelVoice2),
                    xOf(pUI->labelVoice3),   xOf(pUI->labelVoice4), pUI->listWidget->width()};
    m_list.SetTabStops(7, stops);
}

// ---------------------------------------------------------------------------
// In-place editing

void CEMFSystemDlg::OnListCellClick()
{
    UpdateData(TRUE);
    // A cell is a point with the column in x and the row in y. HitTestListCell replaces the column
    // with the one under the mouse press or cursor.
    CPoint cell(0, m_list.GetCurSel());
    CRect rect;
    if (!HitTestListCell(&m_list, cell, rect, TRUE))
        return;
    EditCell(cell.y, cell.x);
}

// Opens the editor that fits the column and returns true if it did. The row is selected even when
// no editor opens, so a click on a locked cell still updates the buttons.
bool CEMFSystemDlg::EditCell(int nRow, int nColumn)
{
    if (nRow < 0 || nRow >= m_list.GetCount())
        return false;
    Select(nRow);
    UpdateEditButtons();
    UpdateVoiceChecks();
    if ((GetRowFlags(nRow) & kRowOtherPart) || !m_list.GetItemEnabled(nRow))
        return false;
    // Outside super mode a staff must be checked for the line before its cells can be edited; in
    // super mode this test does not apply.
    if (!m_superMode && (GetRowFlags(nRow) & kRowChecked) == 0)
        return false;
    const int e = nRow - m_firstRow;
    Ui::CEMFSystemDlg* pUI = systemdlg_detail::FormOf(*this);
    if (!pUI || e < 0 || e >= m_rowCount)
        return false;
    const SystemListEntry& entry = m_edits.Rows().Entry(e);
    int nEditor = 0;
    if (nColumn == 1 && m_permissions.names) {
        QComboBox* pCombo = pUI->popupComboBoxPartName;
        SignalBlocker blocker({pCombo});
        pCombo->clear();
        QStringList names;
        // Offers the names already used in the part, leaving out repeats that differ just in case,
        // followed by all template names as they are.
        for (const SystemListEntry& each : m_edits.Rows().Entries()) {
            const QString name = each.name.ToQString();
            if (!names.contains(name, Qt::CaseInsensitive))
                names << name;
        }
        CScore* pScore = m_context ? m_context->GetScore() : nullptr;
        if (const IInstrumentTemplateTable* pTable = pScore ? pScore->GetInstrumentTemplates() : nullptr) {
            for (int t = 0; t < pTable->GetEntryCount(); ++t)
                names << pTable->GetName(t).ToQString();
        }
        pCombo->addItems(names);
        m_nameText = entry.name;
        nEditor = IDC_NAME_EDITOR;
    } else if (nColumn == 2 && m_permissions.names) {
        m_abbrText = entry.abbreviation;
        nEditor = IDC_ABBR_EDITOR;
    } else if (nColumn >= 3 && nColumn <= 6 && m_permissions.instruments && VoiceHasNotes(e, nColumn - 3)) {
        QComboBox* pCombo = pUI->popupComboBoxVoices;
        SignalBlocker blocker({pCombo});
        pCombo->clear();
        for (const CString& name : m_programNames)
            pCombo->addItem(name.ToQString());
        pCombo->setCurrentIndex(entry.voicePrograms[static_cast<std::size_t>(nColumn - 3)] & 0x7F);
        nEditor = IDC_VOICE_EDITOR;
    }
    // Copies m_nameText or m_abbrText, set just above, into the editor before it is shown. If the
    // exchange fails, no edit is started.
    if (nEditor == 0 || !UpdateData(FALSE))
        return false;
    // Remembered for ApplyOrCommit and FinishCellEdit, which store and redraw this cell even if
    // the selection has moved meanwhile.
    m_editCell = CPoint(nColumn, nRow);
    CPoint cell(nColumn, nRow);
    CRect rect;
    // Called with FALSE, so the column given is used and not the cursor's. The row comes from the
    // list's selection, which Select has already set.
    HitTestListCell(&m_list, cell, rect, FALSE);
    BeginCellEdit(&m_list, nEditor, rect);
    return true;
}

void CEMFSystemDlg::BeginCellEdit(CListBox* pList, int nID, const CRect& rect)
{
    // ApplyOrCommit uses this id to decide which value to read back; 0 means that no cell edit is
    // running.
    m_currentEditor = nID;
    CEMFPrevNextDialog::BeginCellEdit(pList, nID, rect);
    EnableItem(IDC_APPLY, false);
    EnableItem(IDC_APPLY_TO_NEW, false);
    EnableItem(IDOK, true);
    EnableItem(IDCANCEL, true);
    SyncRowChecks();
}

// Closes the editor for both commit and cancel. The row is rewritten from m_edits, so a commit
// must store its value first, while a cancel simply brings back the old text.
void CEMFSystemDlg::FinishCellEdit()
{
    const int nRow = m_editCell.y;
    const int nTop = m_list.GetTopIndex();
    m_list.m_rectExclude.SetRectEmpty();
    const int nEditor = m_currentEditor;
    m_currentEditor = 0;
    if (nRow >= 0 && nRow < m_list.GetCount())
        RewriteRow(nRow);
    // The editors have to be hidden before the update calls at the end, which test IsEditing and
    // would otherwise keep the buttons in their editing state.
    for (int nID : systemdlg_detail::kEditorIds) {
        if (CWnd* pItem = GetDlgItem(nID); pItem && pItem->m_hWnd && (nID == nEditor || !pItem->m_hWnd->isHidden()))
            pItem->m_hWnd->hide();
    }
    Select(nRow);
    m_list.SetTopIndex(std::max(0, nTop));
    if (QListWidget* pList = m_list.GetListWidget())
        pList->setEnabled(true);
    UpdateApplyButtons();
    UpdateEditButtons();
    SyncRowChecks();
}

void CEMFSystemDlg::CommitPartName()
{
    CScore* pScore = m_context ? m_context->GetScore() : nullptr;
    const int e = m_editCell.y - m_firstRow;
    // Calls the free function in namespace bv, which the member of the same name would hide
    // without the qualifier. The score's templates, if there are any, are passed along with the
    // name.
    if (e >= 0 && e < m_rowCount)
        bv::CommitPartName(m_edits.Rows(), e, m_nameText, pScore ? pScore->GetInstrumentTemplates() : nullptr);
    m_nameText = systemdlg_detail::Trimmed(m_nameText);
}

// ---------------------------------------------------------------------------
// Apply

int CEMFSystemDlg::ApplyOrCommit(BOOL bOK, int* pAnswer)
{
    using namespace systemdlg_detail;
    // With an editor open the call stores that one cell and returns 0, so OK closes the editor and
    // leaves the dialog open. Applying to the score takes a second call.
    if (IsEditing()) {
        const int e = m_editCell.y - m_firstRow;
        const bool bEntry = e >= 0 && e < m_rowCount;
        if (m_currentEditor == IDC_VOICE_EDITOR) {
            if (UpdateData(TRUE)) {
                const int v = m_editCell.x - 3;
                QComboBox* pCombo = Combo(IDC_VOICE_EDITOR);
                const int nProgram = pCombo ? pCombo->currentIndex() : -1;
                // A missing combo or an empty selection gives -1 and leaves the program as it was,
                // as does choosing the same instrument again.
                if (bEntry && v >= 0 && v < 4 && nProgram >= 0 && nProgram != m_edits.Rows().VoiceProgram(e, v))
                    m_edits.Rows().SetVoiceProgram(e, v, nProgram);
                m_modified = 1;
                FinishCellEdit();
                // Set after FinishCellEdit, so that the change is marked for applying;
                // UpdateApplyChecks then clears the mark again if the permissions forbid it.
                m_edits.applyVoices = true;
                UpdateApplyChecks();
            }
        } else if (m_currentEditor == IDC_ABBR_EDITOR) {
            if (UpdateData(TRUE)) {
                m_abbrText = Trimmed(m_abbrText);
                if (bEntry && m_editCell.x == 2)
                    m_edits.Rows().SetAbbreviation(e, m_abbrText);
                m_modified = 1;
                FinishCellEdit();
                m_edits.applyNames = true;
                UpdateApplyChecks();
            }
        } else if (m_currentEditor == IDC_NAME_EDITOR) {
            if (UpdateData(TRUE)) {
                m_nameText = Trimmed(m_nameText);
                if (m_editCell.x == 1)
                    CommitPartName();
                m_modified = 1;
                FinishCellEdit();
                // A committed name marks both names and instruments for applying, the same pairing
                // that OnApplyCheckClicked uses for the names box.
                m_edits.applyNames = true;
                m_edits.applyVoices = true;
                UpdateApplyChecks();
            }
        } else {
            FinishCellEdit();
        }
        UpdateEditButtons();
        UpdateApplyButtons();
        return 0;
    }

    if (!UpdateData(TRUE))
        return 0;
    // The boxes are the authority at this point, so their state replaces the flags before anything
    // is tested or applied.
    ReadApplyChecks();
    // Applying visibility with no staff checked would leave none to show, so it is refused with a
    // message and the dialog stays open.
    if (m_edits.applyVisibility && !m_edits.AnyChecked()) {
        AfxMessageBox(kNoCheckedStaff, CMB_ICONSTOP, 0);
        return 0;
    }
    IPropertiesOwner* pApp = GetGlobalApp();
    // The warning is limited to OK, as Apply passes FALSE and no answer pointer. It needs both a
    // cleared staff or voice, noted in m_dataLossPossible, and the option still being on.
    if (pAnswer && bOK && m_edits.applyVisibility && m_dataLossPossible && pApp && pApp->GetOptionBool(kWarnDataLoss)) {
        int nCheck = 0;
        // Escape and the close box answer Cancel: nothing lossy is applied.
        const INT_PTR nAnswer =
            ShowCheckedMessageBoxWithText(CMB_PRODUCT_TITLE_ID, kDataLossText, kDontShowAgain, ResourceText(kOkNewText),
                                          ResourceText(kOkText), ResourceText(kCancelText), &nCheck, kAnswerCancel);
        // The box says not to show the message again, so the option gets the opposite value. It is
        // stored whatever the answer, Cancel included.
        pApp->SetOptionBool(kWarnDataLoss, nCheck ? FALSE : TRUE);
        // Returns success without touching the score; OnOK looks at the answer to see whether the
        // edits go to a new part instead.
        if (nAnswer == kAnswerOkNew) {
            *pAnswer = kAnswerOkNew;
            return 1;
        }
        if (nAnswer != kAnswerOk) {
            *pAnswer = static_cast<int>(nAnswer);
            UpdateEditButtons();
            UpdateApplyButtons();
            return 0;
        }
    }
    const bool bAny = m_edits.applyNames || m_edits.applyVisibility || m_edits.applyVoices;
    // Nothing to apply, or no part or transaction to apply it to, still counts as success, so OK
    // can close the dialog. The pending mark is cleared.
    if (!m_context || !m_context->GetCurrentPart() || !m_context->GetTransaction() || !bAny) {
        m_modified = 0;
        UpdateApplyButtons();
        return 1;
    }
    const int nScope = ScopeCode();
    m_edits.ApplyToScore(*m_context, nScope);
    // Changing names alone, or applying with the super system scope, keeps the working copy and
    // just redraws the score. Every other case falls through to a full reload.
    if ((!m_edits.applyVisibility && !m_edits.applyVoices) || nScope == kScopeSuperSystem) {
        ReadApplyChecks();
        m_modified = 0;
        m_dataLossPossible = 0;
        RefreshViews();
        UpdateApplyButtons();
        return 1;
    }
    ReadApplyChecks();
    RefreshViews();
    // Visibility and voice changes can alter which staves the line holds, so models and rows are
    // read again from the score. The navigation buttons follow, as the neighbouring systems may
    // have changed too.
    OnPositionChanged();
    m_modified = 0;
    m_dataLossPossible = 0;
    UpdateApplyButtons();
    UpdateNavigationButtons(true);
    return 1;
}

// Writes the working copy to the part given by the caller, as part of the caller's transaction;
// beginning and ending that transaction is left to the caller.
void CEMFSystemDlg::ApplyChanges(EditTransaction& transaction, CPart* pPart)
{
    m_edits.ApplyToNewPart(pPart, &transaction);
}

// Runs without the data loss question. It also serves as the base dialog's hook, so edits pending
// at a move are applied through here.
void CEMFSystemDlg::ApplyEdits()
{
    ApplyOrCommit(FALSE);
}

void CEMFSystemDlg::OnOK()
{
    // Starts at 1, the value of IDOK, so a plain success ends the dialog with the usual OK result.
    int nAnswer = 1;
    if (!ApplyOrCommit(TRUE, &nAnswer))
        return;
    // The edits are meant for a new part, so the dialog ends through OnApplyToNew and the current
    // part stays unchanged.
    if (nAnswer == kEndApplyToNew) {
        OnApplyToNew();
        return;
    }
    EndDialog(nAnswer);
}

// The first Cancel during a cell edit throws away that cell's input and keeps the dialog open; the
// next one closes it.
void CEMFSystemDlg::OnCancel()
{
    if (IsEditing()) {
        FinishCellEdit();
        SyncRowChecks();
        return;
    }
    CEMFPrevNextDialog::OnCancel();
}

// Changes nothing in the score. It stores the boxes, turns names on regardless of their box, and
// ends with a result that tells the caller to apply the edits to a new part.
void CEMFSystemDlg::OnApplyToNew()
{
    UpdateData(TRUE);
    ReadApplyChecks();
    m_edits.applyNames = true;
    EndDialog(kEndApplyToNew);
}

int CEMFSystemDlg::CanLeavePosition()
{
    // OnOK with an editor open just commits the cell and does not close the dialog. The commit
    // sets m_modified, so the question that follows covers this cell as well.
    if (IsEditing())
        OnOK();
    return QueryApplyChanges();
}

// Repeats the loading sequence of OnInitDialog for the new position, in the same order, and drops
// unapplied cell edits. A part that is not found counts as the first one.
void CEMFSystemDlg::OnPositionChanged()
{
    CScore* pScore = m_context ? m_context->GetScore() : nullptr;
    m_currentPartIndex = pScore ? std::max(0, pScore->IndexOfPart(m_context->GetCurrentPart())) : 0;
    ReloadModels(true);
    CountRows();
    InitRowFlags();
    FillList();
    if (m_scrollBar.m_hWnd)
        m_scrollBar.SetScrollPos(m_firstRow, TRUE);
    m_list.SetTopIndex(std::max(0, m_firstRow));
    RefreshList();
}

// ---------------------------------------------------------------------------
// Handlers

void CEMFSystemDlg::OnRowCheckChanged(UINT nID)
{
    const int nRow = static_cast<int>(nID) - IDC_FIRST_ROW_CHECK;
    // The id holds the list row over all parts: with m_firstRow 2, row 3 becomes entry 1. Rows of
    // other parts fall outside the range and are ignored.
    const int r = nRow - m_firstRow;
    if (r < 0 || r >= m_rowCount)
        return;
    if (IsEditing())
        ApplyOrCommit(FALSE);
    // Overwrites all flags of the row, the lock included; UpdatePermissions below sets the lock
    // again if it is needed.
    if (nRow < static_cast<int>(m_rowFlags.size()))
        m_rowFlags[static_cast<std::size_t>(nRow)] = m_list.GetCheck(nRow) ? kRowChecked : 0;
    // Flips the stored state instead of reading the box, so one user click must lead to exactly
    // one call. The line's own row list is kept in step with the working copy.
    if (m_edits.IsCheckedInLine(r)) {
        const int nAt = m_lineRows.Find(r);
        if (nAt >= 0)
            m_lineRows.ClearInLine(nAt);
        m_edits.SetCheckedInLine(r, false);
        // Hiding a staff can lose its contents, so the next OK may ask first. Checking it again
        // does not take this mark back.
        m_dataLossPossible = 1;
    } else {
        const int nAt = m_lineRows.FindOrInsert(r);
        if (nAt >= 0)
            m_lineRows.SetInLine(nAt);
        m_edits.SetCheckedInLine(r, true);
    }
    m_visibleAnywhere[static_cast<std::size_t>(r)] = 1;
    Select(nRow);
    RewriteRow(nRow);
    UpdatePermissions();
    UpdateApplyButtons();
}

// Switching a voice off marks possible data loss, as hiding a staff does. The choice is stored
// under the staff's index, not the list row, and just when a row of the current part is selected.
void CEMFSystemDlg::OnVoiceCheckClicked(UINT nID)
{
    const int v = static_cast<int>(nID) - IDC_VOICE_CHECK;
    if (v < 0 || v > 3)
        return;
    const bool bOn = GetCheckItem(static_cast<int>(nID));
    m_voiceChecks[static_cast<std::size_t>(v)] = bOn ? 1 : 0;
    if (!bOn)
        m_dataLossPossible = 1;
    const int e = SelectedEntry();
    if (e >= 0)
        m_edits.SetVoiceKept(StaffIndexOf(e), v, bOn);
    if (IsEditing())
        ApplyOrCommit(FALSE);
}

void CEMFSystemDlg::OnApplyCheckClicked(UINT nID)
{
    const bool bOn = GetCheckItem(static_cast<int>(nID));
    switch (static_cast<int>(nID)) {
    case IDC_APPLY_VISIBILITY: m_edits.applyVisibility = bOn; break;
    case IDC_APPLY_NAMES:
        // The names box takes the voices box with it in both directions; the voices box can then
        // be changed on its own. SetCheckItem is silent, so the flags are set by hand.
        SetCheckItem(IDC_APPLY_VOICES, bOn);
        m_edits.applyNames = m_edits.applyVoices = bOn;
        break;
    case IDC_APPLY_VOICES: m_edits.applyVoices = bOn; break;
    default: break;
    }
    UpdateApplyButtons();
    if (IsEditing())
        ApplyOrCommit(FALSE);
}

// An empty combo reports -1, which is turned into the first entry. RefreshList then derives the
// mode from the index and updates rows, permissions and buttons.
void CEMFSystemDlg::OnControllingSystemChanged()
{
    if (QComboBox* pCombo = Combo(IDC_CONTROLLING))
        m_controllingIndex = std::max(0, pCombo->currentIndex());
    RefreshList();
}

void CEMFSystemDlg::OnApplyToChanged()
{
    if (QComboBox* pCombo = Combo(IDC_APPLY_TO))
        m_applyToIndex = std::max(0, pCombo->currentIndex());
    UpdateApplyButtons();
    RefreshList();
}

// Moving the focus to the combo commits an open cell. OnOK is harmless here because with an editor
// open it returns before ending the dialog; OnApplyToFocus does the same.
void CEMFSystemDlg::OnControllingSystemFocus()
{
    if (IsEditing())
        OnOK();
}

void CEMFSystemDlg::OnApplyToFocus()
{
    if (IsEditing())
        OnOK();
}

// Selects the second entry of the controlling combo and handles it as a change, unless super mode
// is already chosen. The combo's signal is held back by m_loading, so the handler runs once, from
// the call below.
void CEMFSystemDlg::OnAddPart()
{
    if (ControllingValueAt(m_controllingIndex) == kControllingSuper)
        return;
    if (QComboBox* pCombo = Combo(IDC_CONTROLLING)) {
        m_loading = true;
        pCombo->setCurrentIndex(1);
        m_loading = false;
    }
    OnControllingSystemChanged();
}

// Insert and Remove: pending edits committed, the row selected, then the
// staff edit when the row is one of the current part's.
template <class Edit>
void CEMFSystemDlg::EditSelectedStaff(Edit edit)
{
    const int nRow = m_list.GetCurSel();
    if (nRow < 0)
        return;
    // This may reload the whole list and lose the selection, which is why the row was noted before
    // and is selected again afterwards.
    ApplyOrCommit(FALSE);
    Select(nRow);
    if (nRow >= m_firstRow && nRow < m_firstRow + m_rowCount)
        edit(nRow);
    EnableItem(IDOK, true);
}

void CEMFSystemDlg::OnInsertAbove()
{
    EditSelectedStaff([this](int nRow) { InsertStaff(nRow - m_firstRow); });
}

// Position p puts the new staff before entry p, so inserting below entry 1 asks for position 2,
// and below the last entry for one past the end.
void CEMFSystemDlg::OnInsertBelow()
{
    EditSelectedStaff([this](int nRow) { InsertStaff(nRow - m_firstRow + 1); });
}

void CEMFSystemDlg::OnRemove()
{
    EditSelectedStaff([this](int nRow) { RemoveStaff(nRow); });
}

// Takes a position within the current part, unlike RemoveStaff, which takes a list row.
void CEMFSystemDlg::InsertStaff(int nPosition)
{
    CPart* pPart = m_context ? m_context->GetCurrentPart() : nullptr;
    if (!pPart || !InsertSystemStaff(pPart, nPosition, m_context->GetTransaction()))
        return;
    // The part is paginated anew before the context is synchronised with it; the reload in
    // OnPositionChanged then reads the line as it stands with the new staff.
    pPart->Repaginate();
    m_context->SyncWithScore();
    RefreshViews();
    OnPositionChanged();
    // The combo goes back to its first entry under m_loading, and the change is handled once by
    // the call that follows.
    if (QComboBox* pCombo = Combo(IDC_CONTROLLING)) {
        m_loading = true;
        pCombo->setCurrentIndex(0);
        m_loading = false;
    }
    OnControllingSystemChanged();
    const int nRow = m_firstRow + nPosition;
    if (nRow < m_list.GetCount()) {
        m_list.SetCheck(nRow, TRUE);
        OnRowCheckChanged(static_cast<UINT>(IDC_FIRST_ROW_CHECK + nRow));
    }
    // Setting the box is silent, so the handler is called to set the flag. UpdateApplyChecks then
    // withdraws it if the scope does not allow applying visibility.
    SetCheckItem(IDC_APPLY_VISIBILITY, true);
    OnApplyCheckClicked(IDC_APPLY_VISIBILITY);
    UpdateApplyChecks();
}

void CEMFSystemDlg::RemoveStaff(int nRow)
{
    const int e = nRow - m_firstRow;
    if (!m_context || e < 0 || e >= m_rowCount)
        return;
    // The staff pointer comes from the working copy, which still refers to the removed staff
    // afterwards; the reload below replaces it before it is used again. A failed removal leaves
    // everything as it was.
    if (!RemoveSystemStaff(m_edits.Rows().StaffAt(e), m_context->GetTransaction()))
        return;
    m_context->SyncWithScore();
    RefreshViews();
    OnPositionChanged();
    EnableItem(IDOK, true);
}

void CEMFSystemDlg::OnInstrumentTemplates()
{
    CScore* pScore = m_context ? m_context->GetScore() : nullptr;
    const InstrumentTemplateTable* pTable = pScore ? pScore->GetTemplateTable() : nullptr;
    EditTransaction* pTransaction = m_context ? m_context->GetTransaction() : nullptr;
    if (!pTable || !pTransaction)
        return;
    CInstrumentTemplatesDialog dialog(this);
    // The template dialog edits its own copy, so Cancel leaves the score's table unchanged.
    dialog.GetTable() = *pTable;
    if (dialog.DoModal() != IDOK)
        return;
    const ScoreTemplateTable table(dialog.GetTable());
    // Begin and End around the operation make the new table a single undo step.
    pTransaction->Begin(systemdlg_detail::kUndoChangeScoreVoices);
    pTransaction->Perform(new COpScoreVoicesChange(pScore, &table));
    pTransaction->End();
}

void CEMFSystemDlg::OnFormatScore()
{
    // Posted and not sent, so this call returns at once and the dialog can close before the main
    // window handles the command.
    if (CWnd* pMain = AfxGetMainWnd())
        pMain->PostMessage(WM_COMMAND, systemdlg_detail::kFormatScoreCommand);
    // Calls the base version, because this class's OnCancel would just close an open cell editor
    // and leave the dialog standing.
    CEMFPrevNextDialog::OnCancel();
}

void CEMFSystemDlg::ShowAddPartInfo()
{
    using namespace systemdlg_detail;
    IPropertiesOwner* pApp = GetGlobalApp();
    if (!pApp || !pApp->GetOptionBool(kShowAddPartInfo))
        return;
    int nCheck = 0;
    ShowCheckedMessageBox(kAddPartTitle, kAddPartText, kAddPartCheck, CMB_ICONINFORMATION, &nCheck, this);
    // Ticking the box turns the option off, so the message no longer appears; leaving it empty
    // keeps it on.
    pApp->SetOptionBool(kShowAddPartInfo, nCheck ? FALSE : TRUE);
}

// ---------------------------------------------------------------------------
// Window handlers

void CEMFSystemDlg::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CEMFPrevNextDialog::OnShowWindow(bShow, nStatus);
    if (!bShow)
        return;
    std::weak_ptr<CEMFSystemDlg> weak = m_self;
    // Posted so that the message box opens after the show event has been handled and not in the
    // middle of it.
    PostTask([weak]() {
        if (std::shared_ptr<CEMFSystemDlg> self = weak.lock())
            self->ShowAddPartInfo();
    });
}

// Commits an open cell, selects the row under the press and posts the start of a new edit. Presses
// on the list arrive here through the filter installed in OnInitDialog.
void CEMFSystemDlg::OnLButtonDown(UINT nFlags, CPoint point)
{
    Ui::CEMFSystemDlg* pUI = systemdlg_detail::FormOf(*this);
    QWidget* pDialog = GetDialogWidget();
    // A press inside the open name editor belongs to that editor, so it goes to the base and does
    // not commit the cell.
    if (pUI && pDialog && !pUI->popupComboBoxPartName->isHidden()) {
        const QRect editor(pUI->popupComboBoxPartName->mapTo(pDialog, QPoint(0, 0)),
                           pUI->popupComboBoxPartName->size());
        if (editor.contains(QPoint(point.x, point.y))) {
            CEMFPrevNextDialog::OnLButtonDown(nFlags, point);
            return;
        }
    }
    if (IsEditing())
        ApplyOrCommit(FALSE);
    const int nRow = ListRowAtDialogPoint(m_list, pDialog, point);
    if (nRow >= 0) {
        Select(nRow);
        // Stored because the edit starts in a posted task, by which time the cursor may have moved
        // to another column.
        m_pressPoint = QPoint(point.x, point.y);
        // After the list's own handling of the press, which takes the focus.
        std::weak_ptr<CEMFSystemDlg> weak = m_self;
        PostTask([weak]() {
            if (std::shared_ptr<CEMFSystemDlg> self = weak.lock())
                self->OnListCellClick();
        });
    }
    UpdateEditButtons();
    UpdateVoiceChecks();
    CEMFPrevNextDialog::OnLButtonDown(nFlags, point);
}

// Ignores the position and the bar passed in and works on the list's own bar, whose line and page
// steps both move one row.
void CEMFSystemDlg::OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    (void)nPos;
    (void)pScrollBar;
    ScrollListByBar(m_scrollBar, m_list, nSBCode);
}

BOOL CEMFSystemDlg::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    (void)nFlags;
    (void)pt;
    // The score view of the dialog's context scrolls the score behind it.
    auto* pMain = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    CFrameWnd* pFrame = pMain ? pMain->GetActiveFrame() : nullptr;
    auto* pView = dynamic_cast<CBrevisto4View*>(pFrame ? pFrame->GetActiveView() : nullptr);
    // Scrolls just when the active view shows the same context as this dialog, so another open
    // score is left alone. The sign is reversed: a wheel step of 120 scrolls by -120 vertically.
    if (pView && m_context && pView->GetContext() == m_context)
        static_cast<IEditingContextView*>(pView)->ScrollPanesBy(CSize(0, -zDelta));
    return TRUE;
}

} // namespace bv
