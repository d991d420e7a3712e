#include "LayoutDialogs/RelinkDlg.h"

#include "Score/Model/EditTransaction.h"
#include "Score/Model/Part.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"
#include "Score/Pagging/ScoreEditingContext.h"

#include "AfxGlobals.h"
#include "BVQtEvents.h"
#include "BVQtWidgets.h"
#include "DataExchange.h"
#include "WinApi/WindowFunctions.h"

#include "ui_CRelinkDlg.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace relinkdlg_detail {

constexpr int kRelinkParts = 44102;
constexpr int kMergeSystems = 44101;
constexpr UINT kCheckMore = 78;
constexpr UINT kCheckFewer = 79;
constexpr UINT kSelChange = 1;
constexpr UINT kSetFocus = 3;
constexpr UINT kEditChange = 5;
constexpr int kVisibleRows = 10;
// "Apply to" index -> scope code.
constexpr int kScopes[2] = {CRelinkDlg::kScopeLine, CRelinkDlg::kScopeOnward};

Ui::CRelinkDlg* FormOf(const CDialog& dialog)
{
    BVQtDialog* pWidget = dialog.GetDialogWidget();
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CRelinkDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
}

void EnsureControlMap()
{
    using D = CRelinkDlg;
    if (FindDialogControlMap(QStringLiteral("CRelinkDlg")))
        return;
    RegisterDialogControlMap(QStringLiteral("CRelinkDlg"), {
                                                              {"listWidget", D::IDC_LIST, ControlKind::LBox},
                                                              {"comboBoxApply", D::IDC_APPLY_TO, ControlKind::Comb},
                                                              {"comboBoxString", D::IDC_STRING_COMBO, ControlKind::ComE},
                                                              {"lineEditString", D::IDC_STRING_EDIT, ControlKind::Edit},
                                                              {"btnApply", D::IDC_APPLY, ControlKind::Bton},
                                                              {"checkBoxMerge", D::IDC_MERGE, ControlKind::CBox},
                                                          });
}

} // namespace relinkdlg_detail

BEGIN_MESSAGE_MAP(CRelinkDlg, CEMFPrevNextDialog)
    ON_COMMAND(CRelinkDlg::IDC_APPLY, ApplyEdits)
    ON_COMMAND(CEMFPrevNextDialog::IDC_PREV_PART, OnPrevPart)
    ON_COMMAND(CEMFPrevNextDialog::IDC_PREV_PAGE, OnPrevPage)
    ON_COMMAND(CEMFPrevNextDialog::IDC_PREV_SYSTEM, OnPrevSystem)
    ON_COMMAND(CEMFPrevNextDialog::IDC_NEXT_SYSTEM, OnNextSystem)
    ON_COMMAND(CEMFPrevNextDialog::IDC_NEXT_PAGE, OnNextPage)
    ON_COMMAND(CEMFPrevNextDialog::IDC_NEXT_PART, OnNextPart)
    ON_COMMAND_RANGE(CRelinkDlg::IDC_FIRST_CHECK, CRelinkDlg::IDC_FIRST_CHECK + 9, OnCheckChanged)
    ON_CONTROL(relinkdlg_detail::kSelChange, CRelinkDlg::IDC_STRING_COMBO, OnStringSelChange)
    ON_CONTROL(relinkdlg_detail::kSetFocus, CRelinkDlg::IDC_APPLY_TO, OnApplyToFocus)
    ON_CONTROL(relinkdlg_detail::kEditChange, CRelinkDlg::IDC_STRING_COMBO, OnStringEditChange)
    ON_WM_VSCROLL()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CRelinkDlg::CRelinkDlg(CWnd* pParent) : CEMFPrevNextDialog(IDD, pParent)
{
    m_mergeCheck.m_nKind = ControlKind::CBox;
    m_self = std::shared_ptr<CRelinkDlg>(this, [](CRelinkDlg*) {});
    relinkdlg_detail::EnsureControlMap();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CRelinkDlg::~CRelinkDlg() = default;

BVQtDialog* CRelinkDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CRelinkDlg>(this);
    Ui::CRelinkDlg* pUI = pWidget && pWidget->GetUI() ? static_cast<Ui::CRelinkDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
    if (!pUI)
        return pWidget;
    if (QWidget* pPanel = GetPanelWidget())
        pUI->prevNextLayout->addWidget(pPanel);
    pUI->comboBoxString->hide();
    pUI->lineEditString->hide();
    // The list's own scroll bar is the dialog's scroll control.
    RegisterDlgItem(pUI->listWidget->verticalScrollBar(), IDC_SCROLL, ControlKind::Scrl);
    QObject::connect(pUI->btnApply, &QPushButton::clicked, pWidget,
                     [this]() { RunGuarded([&]() { ApplyEdits(); }, "relink apply"); });
    QObject::connect(pUI->listWidget->model(), &QAbstractItemModel::dataChanged, pWidget,
                     [this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                         if (m_loading || (!roles.isEmpty() && !roles.contains(Qt::CheckStateRole)))
                             return;
                         for (int row = first.row(); row <= last.row(); ++row) {
                             const int nRow = row;
                             RunGuarded([&]() { OnCheckChanged(static_cast<UINT>(IDC_FIRST_CHECK + nRow)); },
                                        "relink check");
                         }
                     });
    auto* pFilter = new LambdaEventFilter(pUI->widget);
    pFilter->SetHandler(QEvent::Resize, [this](QObject*, QEvent*) {
        SetTabStopFromHeader();
        return false;
    });
    pUI->widget->installEventFilter(pFilter);
    return pWidget;
}

void CRelinkDlg::DoDataExchange(CDataExchange* pDX)
{
    CEMFPrevNextDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MERGE, m_mergeCheck);
    DDX_Control(pDX, IDC_LIST, m_list);
    DDX_Control(pDX, IDC_SCROLL, m_scrollBar);
    DDX_CBIndex(pDX, IDC_APPLY_TO, m_applyTo);
    DDX_CBString(pDX, IDC_STRING_COMBO, m_strString);
    DDX_Text(pDX, IDC_STRING_EDIT, m_strEdit);
}

BOOL CRelinkDlg::OnInitDialog()
{
    CEMFPrevNextDialog::OnInitDialog();
    int stops[2] = {86, 140};
    m_list.SetTabStops(2, stops);
    m_list.SetListStyle(0x10010);
    m_list.SetBkSysColor(15);
    // "System": the place of the line scope among the System Manager's
    // scopes (128, 4, 32, 8, 16).
    m_applyTo = 0;
    if (auto* pCombo = qobject_cast<QComboBox*>(GetDlgItem(IDC_APPLY_TO) ? GetDlgItem(IDC_APPLY_TO)->m_hWnd : nullptr))
        pCombo->setCurrentIndex(m_applyTo);
    LoadLine();
    std::weak_ptr<CRelinkDlg> weak = m_self;
    PostTask([weak]() {
        if (std::shared_ptr<CRelinkDlg> self = weak.lock())
            self->SetTabStopFromHeader();
    });
    return TRUE;
}

void CRelinkDlg::SetTabStopFromHeader()
{
    Ui::CRelinkDlg* pUI = relinkdlg_detail::FormOf(*this);
    if (!pUI)
        return;
    QWidget* pViewport = pUI->listWidget->viewport();
    int stop = pViewport->mapFromGlobal(pUI->labelAbbr->mapToGlobal(QPoint(0, 0))).x();
    m_list.SetTabStops(1, &stop);
}

CString CRelinkDlg::GetRowText(int nRow)
{
    CPart* pPart = m_context ? m_context->GetCurrentPart() : nullptr;
    CSystemManager* pManager = pPart ? pPart->GetManager() : nullptr;
    CStaff* pStaff = pManager ? pManager->GetRegularStaff(nRow) : nullptr;
    CString text;
    if (pStaff) {
        const CString name = pStaff->GetName();
        const CString abbreviation = pStaff->GetShortName();
        text.Format("%s\t%s", name.GetString(), abbreviation.GetString());
    }
    return text;
}

void CRelinkDlg::LoadLine()
{
    m_loading = true;
    if (m_context)
        m_context->EnsureCursor();
    SystemLayout* pLine = m_context ? m_context->GetCurrentLine() : nullptr;
    CPart* pPart = m_context ? m_context->GetCurrentPart() : nullptr;
    CSystemManager* pManager = pPart ? pPart->GetManager() : nullptr;
    m_rowCount = m_checkedCount = pLine ? pLine->CountNonOssiaRows() : 0;
    m_staffCount = pManager ? pManager->CountRegularStaves() : 0;
    m_list.ResetContent();
    m_checked.assign(static_cast<std::size_t>(m_staffCount), 0);
    for (int i = 0; i < m_staffCount; ++i)
        m_list.AddString(GetRowText(i));
    if (m_scrollBar.m_hWnd)
        m_scrollBar.SetScrollRange(0, std::max(0, m_list.GetCount() - relinkdlg_detail::kVisibleRows), TRUE);
    if (pLine && pManager) {
        for (StaffRowLayout* pRow : pLine->GetRows()) {
            CStaff* pStaff = pRow->GetStaff();
            if (!pStaff || pStaff->IsOssia())
                continue;
            const int i = pManager->GetRegularStaffIndex(pStaff);
            if (i >= 0 && i < m_staffCount)
                m_checked[static_cast<std::size_t>(i)] = 1;
        }
    }
    if (QListWidget* pList = m_list.GetListWidget()) {
        SignalBlocker blocker({pList, pList->model()});
        for (int i = 0; i < m_staffCount; ++i)
            m_list.SetCheck(i, m_checked[static_cast<std::size_t>(i)]);
        pList->viewport()->update();
    }
    m_loading = false;
}

void CRelinkDlg::OnCheckChanged(UINT nID)
{
    const int nRow = static_cast<int>(nID) - IDC_FIRST_CHECK;
    if (nRow < 0 || nRow >= m_staffCount)
        return;
    const int nNow = m_list.GetCheck(nRow) ? 1 : 0;
    int& entry = m_checked[static_cast<std::size_t>(nRow)];
    m_list.SetCurSel(nRow);
    if (nNow == entry)
        return;
    entry = nNow;
    m_checkedCount += nNow ? 1 : -1;
    m_modified = 1;
}

bool CRelinkDlg::ApplyRelink()
{
    using namespace relinkdlg_detail;
    UpdateData(TRUE);
    if (m_checkedCount != m_rowCount) {
        CString count;
        count.Format("%u", static_cast<unsigned>(std::abs(m_checkedCount - m_rowCount)));
        CString text;
        AfxFormatString1(text, m_checkedCount < m_rowCount ? kCheckMore : kCheckFewer, count);
        AfxMessageBox(text.GetString(), 0, 0);
        return false;
    }
    m_modified = 0;
    m_staffIndices.clear();
    for (int i = 0; i < m_staffCount; ++i)
        if (m_checked[static_cast<std::size_t>(i)])
            m_staffIndices.push_back(i);
    EditTransaction* pTransaction = m_context ? m_context->GetTransaction() : nullptr;
    SystemLayout* pLine = m_context ? m_context->GetCurrentLine() : nullptr;
    CPart* pPart = m_context ? m_context->GetCurrentPart() : nullptr;
    if (!pTransaction || !pLine || !pPart)
        return true;
    const int nScope = kScopes[m_applyTo == 1 ? 1 : 0];
    pTransaction->Begin(kRelinkParts);
    pLine->ApplyToBars(pTransaction, m_staffIndices.data(), static_cast<int>(m_staffIndices.size()), nScope);
    if (CSystemManager* pManager = pPart->GetManager()) {
        pManager->RelinkLongChunks();
        pManager->DeleteUnusedOssias(pTransaction);
    }
    pTransaction->End();
    return true;
}

void CRelinkDlg::ApplyEdits()
{
    ApplyRelink();
    if (m_context) {
        if (CPart* pPart = m_context->GetCurrentPart())
            pPart->Repaginate();
        m_context->UpdateViews();
    }
}

void CRelinkDlg::OnOK()
{
    UpdateData(TRUE);
    if (!ApplyRelink())
        return;
    if (m_context)
        if (CPart* pPart = m_context->GetCurrentPart())
            pPart->Repaginate();
    CDialog::OnOK();
}

int CRelinkDlg::CanLeavePosition()
{
    return QueryApplyChanges();
}

void CRelinkDlg::PanelStep(int nID)
{
    if (!CanLeavePosition())
        return;
    // The panel asks again; nothing is pending any more unless kept.
    const int nModified = m_modified;
    m_modified = 0;
    NavigationStep(nID);
    m_modified = nModified;
    LoadLine();
}

void CRelinkDlg::OnPrevPart()
{
    PanelStep(IDC_PREV_PART);
}

void CRelinkDlg::OnPrevPage()
{
    PanelStep(IDC_PREV_PAGE);
}

void CRelinkDlg::OnNextPage()
{
    PanelStep(IDC_NEXT_PAGE);
}

void CRelinkDlg::OnNextPart()
{
    PanelStep(IDC_NEXT_PART);
}

void CRelinkDlg::OnPrevSystem()
{
    SystemStep(false);
}

void CRelinkDlg::OnNextSystem()
{
    SystemStep(true);
}

void CRelinkDlg::SystemStep(bool bNext)
{
    using namespace relinkdlg_detail;
    UpdateData(TRUE);
    const bool bMerge = m_mergeCheck.m_hWnd && m_mergeCheck.GetCheck() != 0;
    if (!bMerge) {
        PanelStep(bNext ? IDC_NEXT_SYSTEM : IDC_PREV_SYSTEM);
        return;
    }
    if (!CanLeavePosition())
        return;
    SystemLayout* pLine = m_context ? m_context->GetCurrentLine() : nullptr;
    EditTransaction* pTransaction = m_context ? m_context->GetTransaction() : nullptr;
    if (!pLine || !pTransaction)
        return;
    if (!(bNext ? pLine->CanMergeWithNext() : pLine->CanMergeWithPrevious()))
        return;
    pTransaction->Begin(kMergeSystems);
    if (bNext ? pLine->MergeWithNext(pTransaction) : pLine->MergeWithPrevious(pTransaction))
        pTransaction->End();
    else
        pTransaction->Cancel();
    m_context->SyncWithScore();
    RefreshViews();
    OnPositionChanged();
    UpdateNavigationButtons(true);
    LoadLine();
}

void CRelinkDlg::OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    (void)nPos;
    (void)pScrollBar;
    ScrollListByBar(m_scrollBar, m_list, nSBCode);
}

void CRelinkDlg::OnStringSelChange()
{
    UpdateData(TRUE);
}

void CRelinkDlg::OnApplyToFocus()
{
    // The scope is read when applying; the exchange keeps it current.
    UpdateData(TRUE);
}

void CRelinkDlg::OnStringEditChange()
{
    UpdateData(TRUE);
}

} // namespace bv
