#include "StaffPropDlg.h"

#include "DialogForms.h"

#include "AfxGlobals.h"
#include "CheckedMessageBox.h"
#include "Controls/SpinButtonCtrl.h"
#include "DataExchange.h"
#include "DrumSetDlg.h"
#include "Score/Model/Properties.h"
#include "Score/Pagging/ScoreEditDialogs.h"

#include "ui_CStaffPropDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace bv {

namespace staffdlg_detail {

constexpr UINT kClicked = 0;
constexpr UINT kSelChange = 1;
// "Notify if changing staff properties will cause losing data".
constexpr UINT kOptionNotifyDataLoss = 1063;
constexpr UINT kHideQuestion = 52037;
constexpr UINT kDoNotDisplay = 124;

} // namespace staffdlg_detail

const CStaffPropDlg::StaffType CStaffPropDlg::kStaffTypes[10] = {
    {5, 0x8000, 0, 0}, {6, 0x7FFF, 0, 2}, {5, 0x8000, 0, 2}, {4, 0x8001, 0, 2}, {-1, 0x8001, 0, 2},
    {1, 0x8004, 0, 1}, {3, 0x8002, 2, 1}, {3, 0x8002, 0, 1}, {4, 0x8001, 0, 1}, {5, 0x8000, 0, 1},
};

IMPLEMENT_DYNAMIC(CStaffPropDlg, CDialog)

BEGIN_MESSAGE_MAP(CStaffPropDlg, CDialog)
    ON_COMMAND(IDC_VISIBILITY, OnVisibilityClicked)
    ON_COMMAND(IDC_HIDE, OnHide)
    ON_COMMAND(IDC_SHOW, OnShow)
    ON_COMMAND(IDC_SPACING, OnSpacingClicked)
    ON_COMMAND(IDC_SET_MEASURES, OnSetMeasuresClicked)
    ON_COMMAND(IDC_APPLY_TYPE, OnApplyTypeToggled)
    ON_COMMAND(IDC_PERCUSSION_MAP, OnPercussionMap)
    ON_COMMAND(IDC_CUSTOM_TAB, OnCustomTab)
    ON_COMMAND(IDC_OPEN_SPACING, OnOpenSpacing)
    ON_CONTROL(staffdlg_detail::kSelChange, IDC_STAFF_TYPE, OnStaffTypeChanged)
    ON_CONTROL(staffdlg_detail::kSelChange, IDC_APPLY_TO, OnScopeChanged)
END_MESSAGE_MAP()

CStaffPropDlg::CStaffPropDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    InitDefaultTablatureTuning(m_Tablature);
    elementdialogs::EnsureControlMap("CStaffPropDlg", {
                                                          {"partname", IDC_PART_NAME, ControlKind::STTC},
                                                          {"check1", IDC_VISIBILITY, ControlKind::CBox},
                                                          {"radio1", IDC_HIDE, ControlKind::RBut},
                                                          {"radio2", IDC_SHOW, ControlKind::RBut},
                                                          {"check4", IDC_APPLY_TYPE, ControlKind::CBox},
                                                          {"combo2", IDC_STAFF_TYPE, ControlKind::Comb},
                                                          {"button1", IDC_PERCUSSION_MAP, ControlKind::Bton},
                                                          {"button5", IDC_CUSTOM_TAB, ControlKind::Bton},
                                                          {"convertfingerings", IDC_CONVERT_FINGERINGS, ControlKind::CBox},
                                                          {"check2", IDC_SPACING, ControlKind::CBox},
                                                          {"openSpacing", IDC_OPEN_SPACING, ControlKind::Bton},
                                                          {"check3", IDC_SET_MEASURES, ControlKind::CBox},
                                                          {"spin1", IDC_SPIN, ControlKind::Spin},
                                                          {"applyto", IDC_APPLY_TO, ControlKind::Comb},
                                                      });
    RegisterDataExchange();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CStaffPropDlg::~CStaffPropDlg() = default;

BVQtDialog* CStaffPropDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CStaffPropDlg>(this);
    auto* pUI = pWidget && pWidget->GetUI() ? static_cast<Ui::CStaffPropDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
    if (!pUI)
        return pWidget;
    elementdialogs::RegisterSpinEdit(pUI->spin1, IDC_MEASURES);
    auto notify = [this](int nID, UINT nCode) { OnCmdMsg(static_cast<UINT>(nID), static_cast<int>(nCode), nullptr, nullptr); };
    const std::pair<QAbstractButton*, int> buttons[] = {
        {pUI->check1, IDC_VISIBILITY},   {pUI->radio1, IDC_HIDE},           {pUI->radio2, IDC_SHOW},
        {pUI->check2, IDC_SPACING},      {pUI->check3, IDC_SET_MEASURES},   {pUI->check4, IDC_APPLY_TYPE},
        {pUI->button1, IDC_PERCUSSION_MAP}, {pUI->button5, IDC_CUSTOM_TAB}, {pUI->openSpacing, IDC_OPEN_SPACING},
    };
    for (const auto& [pButton, nID] : buttons) {
        const int id = nID;
        QObject::connect(pButton, &QAbstractButton::clicked, pWidget, [notify, id]() { notify(id, staffdlg_detail::kClicked); });
    }
    QObject::connect(pUI->combo2, &QComboBox::currentIndexChanged, pWidget,
                     [notify]() { notify(IDC_STAFF_TYPE, staffdlg_detail::kSelChange); });
    QObject::connect(pUI->applyto, &QComboBox::currentIndexChanged, pWidget,
                     [notify]() { notify(IDC_APPLY_TO, staffdlg_detail::kSelChange); });
    return pWidget;
}

void CStaffPropDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_MEASURES, m_nMeasures);
    DDV_MinMaxInt(pDX, m_nMeasures, 1, 20);
    DDX_CBIndex(pDX, IDC_APPLY_TO, m_nApplyTo);
    DDX_CBIndex(pDX, IDC_STAFF_TYPE, m_nStaffType);
    DDX_Check(pDX, IDC_VISIBILITY, m_bVisibility);
    DDX_Check(pDX, IDC_SPACING, m_bApplySpacing);
    DDX_Check(pDX, IDC_SET_MEASURES, m_bSetMeasures);
    DDX_Check(pDX, IDC_APPLY_TYPE, m_bApplyStaffType);
    DDX_Check(pDX, IDC_CONVERT_FINGERINGS, m_bConvertFingerings);
    if (pDX->m_bSaveAndValidate) {
        m_nShow = IsDlgButtonChecked(IDC_SHOW) ? 1 : 0;
    } else {
        if (m_nShow > 2)
            m_nShow = 0;
        CheckRadioButton(IDC_HIDE, IDC_SHOW, m_nShow ? IDC_SHOW : IDC_HIDE);
    }
    DDX_Text(pDX, IDC_PART_NAME, m_strPartName);
}

const CStaffPropDlg::StaffType& CStaffPropDlg::Row() const
{
    return kStaffTypes[std::clamp(m_nStaffType, 0, 9)];
}

BOOL CStaffPropDlg::SelectStaffType(int nLines, int nGlyph, int nHidden, int nKind)
{
    for (int i = 0; i < 10; ++i) {
        const StaffType& t = kStaffTypes[i];
        if (t.lines == nLines && t.glyph == nGlyph && t.hidden == nHidden && t.kind == nKind) {
            m_nStaffType = i;
            return TRUE;
        }
    }
    return FALSE;
}

void CStaffPropDlg::GetStaffTypeFields(int& nLines, int& nGlyph, int& nHidden, int& nKind) const
{
    const StaffType& t = Row();
    nLines = t.lines;
    nGlyph = t.glyph;
    nHidden = t.hidden;
    nKind = t.kind;
}

void CStaffPropDlg::RefreshEnables()
{
    // A staff cannot be hidden in all parts.
    if (m_nApplyTo == 0 && m_bVisibility)
        m_nShow = 1;
    const StaffType& row = Row();
    elementdialogs::EnableItem(*this, IDC_SPACING, m_bHasLine);
    elementdialogs::EnableItem(*this, IDC_HIDE, m_bVisibility && m_nApplyTo != 0);
    elementdialogs::EnableItem(*this, IDC_SHOW, m_bVisibility != FALSE);
    elementdialogs::EnableItem(*this, IDC_SPIN, m_bSetMeasures != FALSE);
    elementdialogs::EnableItem(*this, IDC_MEASURES, m_bSetMeasures != FALSE);
    elementdialogs::EnableItem(*this, IDC_STAFF_TYPE, m_bApplyStaffType != FALSE);
    elementdialogs::EnableItem(*this, IDC_CONVERT_FINGERINGS, m_bApplyStaffType && m_bWasTablature && row.kind == 2);
    elementdialogs::EnableItem(*this, IDC_PERCUSSION_MAP, row.kind == 1);
    elementdialogs::EnableItem(*this, IDC_CUSTOM_TAB, row.lines == -1 && m_bApplyStaffType);
}

void CStaffPropDlg::OnRefresh()
{
    if (!UpdateData(TRUE))
        return;
    RefreshEnables();
    UpdateData(FALSE);
}

BOOL CStaffPropDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (auto* pSpin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_SPIN))) {
        pSpin->SetRange(1, 20);
        pSpin->SetBuddy(GetDlgItem(IDC_MEASURES));
    }
    // Its state comes from the caller.
    elementdialogs::EnableItem(*this, IDC_APPLY_TYPE, false);
    m_bWasTablature = Row().kind == 2;
    RefreshEnables();
    UpdateData(FALSE);
    return TRUE;
}

void CStaffPropDlg::OnScopeChanged()
{
    if (!UpdateData(TRUE))
        return;
    m_bScopeChosen = true;
    if (m_nApplyTo == 0)
        m_nShow = 1;
    RefreshEnables();
    UpdateData(FALSE);
}

void CStaffPropDlg::OnStaffTypeChanged()
{
    if (!UpdateData(TRUE))
        return;
    if (!m_bScopeChosen)
        m_nApplyTo = 1;
    RefreshEnables();
    UpdateData(FALSE);
}

void CStaffPropDlg::OnApplyTypeToggled()
{
    OnRefresh();
    OnStaffTypeChanged();
}

void CStaffPropDlg::OnHide()
{
    CheckRadioButton(IDC_HIDE, IDC_SHOW, IDC_HIDE);
}

void CStaffPropDlg::OnShow()
{
    CheckRadioButton(IDC_HIDE, IDC_SHOW, IDC_SHOW);
}

void CStaffPropDlg::OnPercussionMap()
{
    if (!UpdateData(TRUE))
        return;
    const StaffType& row = Row();
    if (row.kind != 1)
        return;
    CDrumSetDlg dialog(this);
    dialog.m_drumSets = m_DrumSets;
    // A two-line staff is three lines with one hidden.
    dialog.m_nLines = row.hidden ? row.lines - 1 : row.lines;
    if (dialog.DoModal() == IDOK) {
        m_DrumSets = dialog.m_drumSets;
        m_bDrumSetChanged = TRUE;
    }
}

void CStaffPropDlg::OnCustomTab()
{
    if (!UpdateData(TRUE) || Row().kind != 2)
        return;
    CCustTabDlg dialog(this);
    dialog.m_tuning = m_Tablature;
    if (dialog.DoModal() == IDOK)
        m_Tablature = dialog.m_tuning;
}

void CStaffPropDlg::OnOpenSpacing()
{
    EndDialog(kAnswerSpacing);
}

void CStaffPropDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    IPropertiesOwner* pApp = GetGlobalApp();
    if (m_bVisibility && m_nShow == 0 && pApp && pApp->GetOptionBool(staffdlg_detail::kOptionNotifyDataLoss)) {
        CCheckedMessageBox box(this);
        const INT_PTR nAnswer =
            box.ShowIds(CMB_PRODUCT_TITLE_ID, staffdlg_detail::kHideQuestion, staffdlg_detail::kDoNotDisplay, CMB_YESNO | CMB_ICONQUESTION, 0);
        if (box.m_nCheck)
            pApp->SetOptionBool(staffdlg_detail::kOptionNotifyDataLoss, FALSE);
        if (nAnswer == IDNO)
            return;
    }
    EndDialog(IDOK);
}

INT_PTR RunStaffDialog(StaffDialogValues& values)
{
    CStaffPropDlg dialog(AfxGetMainWnd());
    dialog.m_strPartName = values.strName;
    dialog.m_bHasLine = values.bHasRange;
    dialog.m_nShow = values.bHasRange ? 1 : 0;
    dialog.m_nMeasures = std::clamp(values.nBarsPerLine, 1, 20);
    dialog.m_DrumSets = values.drums;
    if (!values.tuning.empty()) {
        // The values hold the last string first.
        const int nCount = std::min<int>(static_cast<int>(values.tuning.size()), CustomTabTuning::kMaxStrings);
        for (int i = 0; i < nCount; ++i)
            dialog.m_Tablature.notes[static_cast<std::size_t>(i)] = values.tuning[values.tuning.size() - 1 - static_cast<std::size_t>(i)];
        dialog.m_Tablature.nStringCount = nCount;
    } else if (values.nStringCount > 0) {
        dialog.m_Tablature.nStringCount = std::min(values.nStringCount, CustomTabTuning::kMaxStrings);
    }
    if (values.nTypeMode != 0)
        dialog.SelectStaffType(values.presetType.nLines, values.presetType.nScale, values.presetType.nThird,
                               values.presetType.nKind);
    else
        dialog.m_nStaffType = values.nTypeRow;
    if (values.bChangeType) {
        dialog.m_bApplyStaffType = TRUE;
        dialog.m_nStaffType = values.nTypeRow;
    }
    const INT_PTR nAnswer = dialog.DoModal();
    if (nAnswer != IDOK)
        return nAnswer;
    values.nScope = dialog.m_nApplyTo;
    values.bVisibility = dialog.m_bVisibility != FALSE;
    values.bShow = dialog.m_nShow != 0;
    values.bApplyValue = dialog.m_bApplySpacing != FALSE;
    values.bBarsPerLine = dialog.m_bSetMeasures != FALSE;
    values.nBarsPerLine = dialog.m_nMeasures;
    values.bStaffType = dialog.m_bApplyStaffType != FALSE;
    values.bCapo = dialog.m_bConvertFingerings == 1;
    values.nChosenRow = dialog.m_nStaffType;
    dialog.GetStaffTypeFields(values.chosenType.nLines, values.chosenType.nScale, values.chosenType.nThird,
                              values.chosenType.nKind);
    values.bDrumSet = dialog.m_bDrumSetChanged != FALSE;
    values.drums = dialog.m_DrumSets;
    const int nStrings = std::clamp(static_cast<int>(dialog.m_Tablature.nStringCount), 1, CustomTabTuning::kMaxStrings);
    values.nStringCount = nStrings;
    values.tuning.assign(static_cast<std::size_t>(nStrings), 0);
    for (int i = 0; i < nStrings; ++i)
        values.tuning[static_cast<std::size_t>(nStrings - 1 - i)] = dialog.m_Tablature.notes[static_cast<std::size_t>(i)];
    return nAnswer;
}

} // namespace bv
