#include "CustTabDlg.h"

#include "DialogForms.h"

#include "DataExchange.h"
#include "MIDI/MidiNote.h"

#include "ui_CCustTabDlg.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <vector>

namespace bv {

namespace custtab_detail {

constexpr UINT kSelChange = 1;  // CBN_SELCHANGE
constexpr UINT kEditChange = 0x0300; // EN_CHANGE
constexpr int kNoteCount = 128;

std::vector<DialogControlEntry> ControlMap()
{
    static const std::array<std::string, 40> names = [] {
        std::array<std::string, 40> all;
        for (int n = 1; n <= CustomTabTuning::kMaxStrings; ++n) {
            all[static_cast<std::size_t>(n - 1)] = "cmbString" + std::to_string(n);
            all[static_cast<std::size_t>(n + 19)] = "stcString" + std::to_string(n);
        }
        return all;
    }();
    std::vector<DialogControlEntry> entries = {
        {"static0", -1, ControlKind::STTC},
        {"numStringsUpdown", CCustTabDlg::IDC_SPIN, ControlKind::Spin},
        {"name", CCustTabDlg::IDC_NAME, ControlKind::STTC},
        {"loadTemplate", CCustTabDlg::IDC_LOAD, ControlKind::Bton},
        {"saveAsTemplate", CCustTabDlg::IDC_SAVE, ControlKind::Bton},
    };
    for (int i = 0; i < CustomTabTuning::kMaxStrings; ++i) {
        entries.push_back({names[static_cast<std::size_t>(i)].c_str(), CCustTabDlg::IDC_FIRST_COMBO + i,
                           ControlKind::Comb});
        entries.push_back({names[static_cast<std::size_t>(i + 20)].c_str(), CCustTabDlg::IDC_FIRST_LABEL + i,
                           ControlKind::STTC});
    }
    return entries;
}

} // namespace custtab_detail

void InitDefaultTablatureTuning(CustomTabTuning& tuning)
{
    static constexpr std::array<std::int32_t, 6> kStandard = {76, 71, 67, 62, 57, 52};
    tuning.notes.fill(64);
    std::copy(kStandard.begin(), kStandard.end(), tuning.notes.begin());
    tuning.nStringCount = 6;
}

// ---------------------------------------------------------------------------
// Template dialogs

BOOL CCustTabLoadTemplateDlg::OnInitDialog()
{
    CLoadTemplateDlg::OnInitDialog();
    m_store.Load();
    elementdialogs::FillTemplateNames(m_comboTemplates, m_store.GetTemplates(), true);
    return TRUE;
}

BOOL CCustTabSaveTemplateDlg::OnInitDialog()
{
    CSaveTemplateDlg::OnInitDialog();
    TabTemplateStore store;
    store.Load();
    elementdialogs::FillTemplateNames(m_comboName, store.GetTemplates(), false);
    return TRUE;
}

// ---------------------------------------------------------------------------
// The dialog

IMPLEMENT_DYNAMIC(CCustTabDlg, CDialog)

BEGIN_MESSAGE_MAP(CCustTabDlg, CDialog)
    ON_COMMAND(IDC_SAVE, OnSaveTemplate)
    ON_COMMAND(IDC_LOAD, OnLoadTemplate)
    ON_CONTROL(custtab_detail::kSelChange, 12101, OnStringNoteChanged)
    ON_CONTROL(custtab_detail::kSelChange, 12102, OnStringNoteChanged)
    ON_CONTROL(custtab_detail::kSelChange, 12103, OnStringNoteChanged)
    ON_CONTROL(custtab_detail::kSelChange, 12104, OnStringNoteChanged)
    ON_CONTROL(custtab_detail::kSelChange, 12105, OnStringNoteChanged)
    ON_CONTROL(custtab_detail::kSelChange, 12106, OnStringNoteChanged)
    ON_CONTROL(custtab_detail::kSelChange, 12107, OnStringNoteChanged)
    ON_CONTROL(custtab_detail::kSelChange, 12108, OnStringNoteChanged)
    ON_CONTROL(custtab_detail::kSelChange, 12109, OnStringNoteChanged)
    ON_CONTROL(custtab_detail::kSelChange, 12110, OnStringNoteChanged)
    ON_CONTROL(custtab_detail::kSelChange, 12111, OnStringNoteChanged)
    ON_CONTROL(custtab_detail::kSelChange, 12112, OnStringNoteChanged)
    ON_CONTROL(custtab_detail::kSelChange, 12113, OnStringNoteChanged)
    ON_CONTROL(custtab_detail::kSelChange, 12114, OnStringNoteChanged)
    ON_CONTROL(custtab_detail::kSelChange, 12115, OnStringNoteChanged)
    ON_CONTROL(custtab_detail::kSelChange, 12116, OnStringNoteChanged)
    ON_CONTROL(custtab_detail::kSelChange, 12117, OnStringNoteChanged)
    ON_CONTROL(custtab_detail::kSelChange, 12118, OnStringNoteChanged)
    ON_CONTROL(custtab_detail::kSelChange, 12119, OnStringNoteChanged)
    ON_CONTROL(custtab_detail::kSelChange, 12120, OnStringNoteChanged)
    ON_CONTROL(custtab_detail::kEditChange, IDC_COUNT, OnStringCountChanged)
    ON_WM_TIMER()
END_MESSAGE_MAP()

CCustTabDlg::CCustTabDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    InitDefaultTablatureTuning(m_tuning);
    m_labelName.m_nKind = ControlKind::STTC;
    for (CStatic& label : m_labelStrings)
        label.m_nKind = ControlKind::STTC;
    elementdialogs::EnsureControlMap("CCustTabDlg", custtab_detail::ControlMap());
    RegisterDataExchange();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CCustTabDlg::~CCustTabDlg() = default;

BVQtDialog* CCustTabDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CCustTabDlg>(this);
    auto* pUI = pWidget && pWidget->GetUI() ? static_cast<Ui::CCustTabDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
    if (!pUI)
        return pWidget;
    elementdialogs::RegisterSpinEdit(pUI->numStringsUpdown, IDC_COUNT);
    QObject::connect(pUI->loadTemplate, &QPushButton::clicked, pWidget, [this]() { OnLoadTemplate(); });
    QObject::connect(pUI->saveAsTemplate, &QPushButton::clicked, pWidget, [this]() { OnSaveTemplate(); });
    QObject::connect(pUI->numStringsUpdown, &QSpinBox::valueChanged, pWidget, [this](int) { OnStringCountChanged(); });
    for (int n = 1; n <= CustomTabTuning::kMaxStrings; ++n) {
        auto* pCombo = pWidget->findChild<QComboBox*>(QStringLiteral("cmbString%1").arg(n));
        // A hidden string keeps its cell of the grid.
        QSizePolicy policy = pCombo ? pCombo->sizePolicy() : QSizePolicy();
        policy.setRetainSizeWhenHidden(true);
        if (pCombo) {
            pCombo->setSizePolicy(policy);
            QObject::connect(pCombo, &QComboBox::currentIndexChanged, pWidget, [this](int) { OnStringNoteChanged(); });
        }
        if (auto* pLabel = pWidget->findChild<QWidget*>(QStringLiteral("stcString%1").arg(n))) {
            QSizePolicy labelPolicy = pLabel->sizePolicy();
            labelPolicy.setRetainSizeWhenHidden(true);
            pLabel->setSizePolicy(labelPolicy);
        }
    }
    return pWidget;
}

void CCustTabDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // Showing data is no change of the user's.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    if (BVQtDialog* pWidget = GetDialogWidget()) {
        for (QComboBox* pCombo : pWidget->findChildren<QComboBox*>())
            blockers.push_back(std::make_unique<QSignalBlocker>(pCombo));
        if (auto* pSpin = pWidget->findChild<QSpinBox*>("numStringsUpdown"))
            blockers.push_back(std::make_unique<QSignalBlocker>(pSpin));
    }
    for (int i = 0; i < CustomTabTuning::kMaxStrings; ++i) {
        DDX_Control(pDX, IDC_FIRST_COMBO + i, m_comboStrings[static_cast<std::size_t>(i)]);
        std::int32_t& nNote = m_tuning.notes[static_cast<std::size_t>(i)];
        // A note without an entry shows no selection and is kept.
        int nIndex = nNote >= 0 && nNote < custtab_detail::kNoteCount ? 127 - nNote : -1;
        DDX_CBIndex(pDX, IDC_FIRST_COMBO + i, nIndex);
        if (pDX->m_bSaveAndValidate && nIndex >= 0 && nIndex < custtab_detail::kNoteCount)
            nNote = 127 - nIndex;
        DDX_Control(pDX, IDC_FIRST_LABEL + i, m_labelStrings[static_cast<std::size_t>(i)]);
    }
    int nCount = m_tuning.nStringCount;
    DDX_Text(pDX, IDC_COUNT, nCount);
    if (pDX->m_bSaveAndValidate)
        m_tuning.nStringCount = std::clamp(nCount, 1, CustomTabTuning::kMaxStrings);
    DDX_Control(pDX, IDC_SPIN, m_spinCount);
    DDX_Control(pDX, IDC_NAME, m_labelName);
}

BOOL CCustTabDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_spinCount.SetBuddy(GetDlgItem(IDC_COUNT));
    for (CComboBox& combo : m_comboStrings) {
        QSignalBlocker blocker(combo.m_hWnd);
        combo.ResetContent();
        for (int nNote = 127; nNote >= 0; --nNote)
            combo.AddString(MidiKeyName(nNote));
    }
    m_spinCount.SetRange(1, CustomTabTuning::kMaxStrings);
    m_store.Load();
    m_tuning.nStringCount = std::clamp(m_tuning.nStringCount, 1, CustomTabTuning::kMaxStrings);
    ShowStrings();
    UpdateData(FALSE);
    UpdateTemplateName();
    m_bInitialized = true;
    return TRUE;
}

void CCustTabDlg::ShowStrings()
{
    for (int i = 0; i < CustomTabTuning::kMaxStrings; ++i) {
        const bool bShow = i < m_tuning.nStringCount;
        elementdialogs::ShowItem(*this, IDC_FIRST_COMBO + i, bShow);
        elementdialogs::ShowItem(*this, IDC_FIRST_LABEL + i, bShow);
    }
}

void CCustTabDlg::UpdateTemplateName()
{
    const std::string name = m_store.FindMatch(m_tuning.nStringCount, m_tuning.notes.data());
    m_labelName.SetWindowText(CString(name));
}

void CCustTabDlg::OnStringCountChanged()
{
    if (!m_bInitialized)
        return;
    UpdateData(TRUE);
    ShowStrings();
    UpdateData(FALSE);
    UpdateTemplateName();
}

void CCustTabDlg::OnStringNoteChanged()
{
    SetTimer(kNoteTimer, kNoteTimerPeriod);
}

void CCustTabDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kNoteTimer) {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    KillTimer(kNoteTimer);
    UpdateData(TRUE);
    UpdateTemplateName();
}

void CCustTabDlg::OnLoadTemplate()
{
    CCustTabLoadTemplateDlg dialog(this);
    if (dialog.DoModal() != IDOK || dialog.m_strTemplate.IsEmpty())
        return;
    const TabTemplate& entry = dialog.m_store.FindOrAdd(std::string(dialog.m_strTemplate.GetString()));
    // A template the dialog cannot hold (not from the store's reader) is refused.
    if (entry.nStringCount < 1 || entry.nStringCount > CustomTabTuning::kMaxStrings)
        return;
    m_tuning.nStringCount = entry.nStringCount;
    const int nCopy = std::min<int>(entry.nStringCount, static_cast<int>(entry.notes.size()));
    std::copy_n(entry.notes.begin(), nCopy, m_tuning.notes.begin());
    UpdateData(FALSE);
    ShowStrings();
    UpdateTemplateName();
}

void CCustTabDlg::OnSaveTemplate()
{
    UpdateData(TRUE);
    CCustTabSaveTemplateDlg dialog(this);
    // The name without the blanks around it, so that no look-alike of a
    // template is made.
    const bool bSave = dialog.DoModal() == IDOK;
    dialog.m_strName.TrimLeft();
    dialog.m_strName.TrimRight();
    if (bSave && !dialog.m_strName.IsEmpty()) {
        TabTemplateStore store;
        store.Load();
        const std::string name(dialog.m_strName.GetString());
        TabTemplate& entry = store.FindOrAdd(name);
        entry.storedName = TabTemplateStore::StoredName(name);
        entry.nStringCount = m_tuning.nStringCount;
        entry.notes.assign(m_tuning.notes.begin(), m_tuning.notes.begin() + m_tuning.nStringCount);
        entry.bBuiltIn = false;
        store.Save();
    }
    m_store.Load();
}

void CCustTabDlg::OnOK()
{
    m_bInitialized = false;
    CDialog::OnOK();
}

void CCustTabDlg::OnCancel()
{
    m_bInitialized = false;
    CDialog::OnCancel();
}

} // namespace bv
