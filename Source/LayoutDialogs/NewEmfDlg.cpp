/*
 * Collects the choices for a new score or an inserted part and leaves them in public members for
 * the caller to copy after IDOK. The constructor loads the template library and starting numbers,
 * and OnInitDialog turns the combo box into the full list or the shortened one. A selection then
 * goes through TemplateOfPosition to a template index, from which SelectSystemType refills the
 * numbers and staves. UpdateData moves values between controls and members, so handlers call it
 * with TRUE before reading members and with FALSE after changing them. OnOK finally copies the
 * numbers into m_settings.
 */
#include "LayoutDialogs/NewEmfDlg.h"

#include "LayoutDialogs/DocumentPageSetupDlg.h"

#include "BVQtWidgets.h"
#include "DataExchange.h"
#include "DialogControlMap.h"
#include "IO/Document/ScoreDocumentCommands.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "WinApi/WindowFunctions.h"

#include "ui_CNewEmfDlg.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace bv {

namespace newemf_detail {

constexpr UINT kClicked = 0;
constexpr UINT kSelChange = 1;
constexpr UINT kStringPartTitle = 43;
constexpr UINT kStringPartLabel = 42;

// Maps the form's widget names to the control ids used by the data exchange. Registration is keyed
// by form name, so a second dialog finds the map and returns.
void EnsureNewEmfControlMap()
{
    const QString form = QStringLiteral("CNewEmfDlg");
    if (FindDialogControlMap(form))
        return;
    RegisterDialogControlMap(form, {
                                       {"titleCheckBox", 1050, ControlKind::CBox},
                                       {"titleLineEdit", 1162, ControlKind::Edit},
                                       {"composerCheckBox", 1051, ControlKind::CBox},
                                       {"composerLineEdit", 1163, ControlKind::Edit},
                                       {"partLineEdit", 1164, ControlKind::Edit},
                                       {"labelSystemType", 1088, ControlKind::STTC},
                                       {"systemTypeComboBox", CNewEmfDlg::IDC_SYSTEM_TYPE, ControlKind::Comb},
                                       {"stavesPerSystemSpinBox", 1168, ControlKind::Spin},
                                       {"numOfSystemsSpinBox", 1169, ControlKind::Spin},
                                       {"measuresInSystemSpinBox", 1173, ControlKind::Spin},
                                       {"staffSpacingSpinBox", 1170, ControlKind::Spin},
                                       {"systemSpacingSpinBox", 1171, ControlKind::Spin},
                                       {"lineSpacingSpinBox", 1172, ControlKind::Spin},
                                       {"pageSetupPushButton", CNewEmfDlg::IDC_PAGE_SETUP, ControlKind::Bton},
                                       {"tempoPushButton", CNewEmfDlg::IDC_TEMPO, ControlKind::Bton},
                                       {"insertClefsCheckBox", 1040, ControlKind::CBox},
                                   });
}

// Gives null while there is no widget or no generated form behind it; callers then skip their
// control work.
Ui::CNewEmfDlg* NewEmfForm(BVQtDialog* pWidget)
{
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CNewEmfDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
}

} // namespace newemf_detail

using namespace newemf_detail;

IMPLEMENT_DYNAMIC(CNewEmfDlg, CDialog)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-local-typedefs"
BEGIN_MESSAGE_MAP(CNewEmfDlg, CDialog)
    ON_CONTROL(newemf_detail::kClicked, CNewEmfDlg::IDC_PAGE_SETUP, OnPageSetup)
    ON_CONTROL(newemf_detail::kClicked, CNewEmfDlg::IDC_TEMPO, OnTempo)
    ON_CONTROL(newemf_detail::kSelChange, CNewEmfDlg::IDC_SYSTEM_TYPE, OnSelchangeSystemType)
END_MESSAGE_MAP()
#pragma GCC diagnostic pop

CNewEmfDlg::CNewEmfDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    m_library.Load();
    for (CSpinButtonCtrl& spin : m_spins)
        spin.m_nKind = ControlKind::Spin;
    StaffSetup::Reset(m_staffSetup);
    // These are the minimums of kSpins in the same order, so the numbers are within range from the
    // start.
    m_values = {1, 1, 1, 72, 120, 18};
    EnsureNewEmfControlMap();
    RegisterDataExchange();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CNewEmfDlg::~CNewEmfDlg() = default;

BVQtDialog* CNewEmfDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CNewEmfDlg>(this);
    Ui::CNewEmfDlg* pUI = NewEmfForm(pWidget);
    if (!pUI)
        return pWidget;
    SetVerticalSizeConstraint(DLG_SIZE_FIXED);
    BVQtSpinBox* const spins[] = {pUI->stavesPerSystemSpinBox, pUI->numOfSystemsSpinBox,
                                  pUI->measuresInSystemSpinBox, pUI->staffSpacingSpinBox,
                                  pUI->systemSpacingSpinBox,   pUI->lineSpacingSpinBox};
    for (std::size_t i = 0; i < kSpins.size(); ++i) {
        // Wide until OnInitDialog sets the ranges, so values arrive unclamped.
        spins[i]->setRange(-99999, 99999);
        // The control map knows only the spin ids. Registering the mirror edit under nEdit is what
        // lets DDX_Text and GetDlgItem find the number field of each spin.
        CWnd::RegisterDlgItem(spins[i]->GetMirrorEdit(), kSpins[i].nEdit, ControlKind::Edit);
    }
    QObject::connect(pUI->systemTypeComboBox, qOverload<int>(&QComboBox::currentIndexChanged), pWidget,
                     [this]() { OnSelchangeSystemType(); });
    QObject::connect(pUI->pageSetupPushButton, &QPushButton::clicked, pWidget, [this]() { OnPageSetup(); });
    QObject::connect(pUI->tempoPushButton, &QPushButton::clicked, pWidget, [this]() { OnTempo(); });
    return pWidget;
}

void CNewEmfDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, 1050, m_settings.heading0);
    DDX_Text(pDX, 1162, m_settings.text1);
    DDX_Check(pDX, 1051, m_settings.heading1);
    DDX_Text(pDX, 1163, m_settings.text2);
    DDX_Text(pDX, 1164, m_settings.name);
    // After a read, kind holds the position in the list and not the template index. The two differ
    // when entries have been removed, so it must go through TemplateOfPosition before use.
    DDX_CBIndex(pDX, IDC_SYSTEM_TYPE, m_settings.kind);
    for (std::size_t i = 0; i < kSpins.size(); ++i) {
        DDX_Control(pDX, kSpins[i].nSpin, m_spins[i]);
        DDX_Text(pDX, kSpins[i].nEdit, m_values[i]);
        // As in MFC, the range check directly follows the exchange of its own field, so a failure
        // points at that field.
        DDV_MinMaxInt(pDX, m_values[i], kSpins[i].nMin, kSpins[i].nMax);
    }
    DDX_Check(pDX, 1040, m_settings.clefFlag);
}

INT_PTR CNewEmfDlg::DoModal()
{
    m_bNewScore = true;
    return CDialog::DoModal();
}

// Calls the base DoModal directly, because this class's own DoModal would switch back to new-score
// mode. With a null score the title and composer texts stay as they are.
INT_PTR CNewEmfDlg::SetFromScore(CScore* pScore)
{
    m_bNewScore = false;
    if (pScore) {
        m_settings.text1 = pScore->GetTitle();
        m_settings.text2 = pScore->GetSubtitle();
    }
    return CDialog::DoModal();
}

// In part-insert mode this counts offered entries until the wanted position is reached. With
// entries 0, 2 and 5 offered, position 1 gives nSeen 0 at entry 0 and 1 at entry 2, so the result
// is 2. A position that matches nothing, such as -1, gives template 0.
int CNewEmfDlg::TemplateOfPosition(int nPosition) const
{
    if (m_bNewScore)
        return nPosition;
    int nSeen = -1;
    for (int i = 0; i < kInsertCandidates; ++i)
        if (m_offered[static_cast<std::size_t>(i)] && ++nSeen == nPosition)
            return i;
    return 0;
}

BOOL CNewEmfDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    Ui::CNewEmfDlg* pUI = NewEmfForm(GetDialogWidget());
    if (!pUI)
        return TRUE;
    IPropertiesOwner* pApp = GetGlobalApp();
    m_settings.kind = pApp ? pApp->GetSettingInt(kSettingSystemType) : 0;
    QComboBox* pList = pUI->systemTypeComboBox;
    // Changing texts, removing items and setting the index below would otherwise emit
    // currentIndexChanged and run OnSelchangeSystemType on a half-prepared list, overwriting the
    // stored setting.
    const QSignalBlocker block(pList);
    // Item texts start with a five-character prefix whose first character, if a plus sign, marks
    // the entry as offered for parts. The mark is read before the prefix is cut off. The bound
    // also keeps i inside m_offered.
    for (int i = std::min(pList->count(), kEntryCount) - 1; i >= 0; --i) {
        const QString text = pList->itemText(i);
        m_offered[static_cast<std::size_t>(i)] = text.startsWith(QLatin1Char('+')) ? 1 : 0;
        pList->setItemText(i, text.mid(5));
    }
    m_format.ResetToDefault();
    m_format.SetPaper(PAPER_LETTER, ORIENTATION_PORTRAIT);
    m_format.paperKind = PAPER_UNSET; // the templates' Letter values
    for (std::size_t i = 0; i < kSpins.size(); ++i)
        m_spins[i].SetBuddy(GetDlgItem(kSpins[i].nEdit));
    int nTemplate = 0;
    if (m_bNewScore) {
        // The stored setting may not fit this list, so an index outside it falls back to the first
        // template.
        if (m_settings.kind < 0 || m_settings.kind >= pList->count())
            m_settings.kind = 0;
        pList->setCurrentIndex(m_settings.kind);
        nTemplate = m_settings.kind;
    } else {
        m_settings.kind = 0;
        // Runs from the end so that removing an item does not shift those still to be tested, and
        // item i keeps matching m_offered[i]. The limit is the same one TemplateOfPosition scans
        // to; both must change together.
        for (int i = pList->count() - 1; i >= 0; --i)
            if (i >= kInsertCandidates || !m_offered[static_cast<std::size_t>(i)])
                pList->removeItem(i);
        pList->setCurrentIndex(0);
        nTemplate = TemplateOfPosition(0);
    }
    SelectSystemType(nTemplate, true);
    for (std::size_t i = 0; i < kSpins.size(); ++i)
        m_spins[i].SetRange32(kSpins[i].nMin, kSpins[i].nMax);
    if (!m_bNewScore) {
        pUI->titleLineEdit->setEnabled(false);
        pUI->composerLineEdit->setEnabled(false);
        pUI->tempoPushButton->setEnabled(false);
        CString text;
        text.LoadString(kStringPartTitle);
        SetWindowText(text);
        text.LoadString(kStringPartLabel);
        pUI->labelSystemType->setText(text.ToQString());
    }
    UpdateData(FALSE);
    return TRUE;
}

// Loads everything that depends on the template into members, and does so even without a form. It
// does not show the numbers itself: the caller follows with UpdateData(FALSE).
void CNewEmfDlg::SelectSystemType(int nTemplate, bool /*bRefreshAll*/)
{
    StaffSetup::Reset(m_staffSetup);
    // The library is asked for variant 1 on A4 and for variant 0 on any other paper kind.
    const int nVariant = m_format.paperKind == PAPER_A4 ? 1 : 0;
    m_library.FillStaffSetup(m_staffSetup, nTemplate, nVariant);
    m_library.GetStaff(m_settings, m_staves, nTemplate, nVariant);
    // The clamped count serves only to index entries. With 3 staves the system gap comes from
    // entries[2], the last staff, while the staff gap comes from entries[0]. With 0 or 1 staves
    // both come from entries[0].
    const int nStaves = std::clamp<int>(m_staffSetup.staffCount, 0, kStaffSetupEntryCount);
    m_values[0] = m_staffSetup.staffCount;
    m_values[1] = m_staffSetup.systemsPerPage;
    m_values[2] = m_staffSetup.layoutValue;
    m_values[3] = m_staffSetup.entries[0].distance;
    m_values[4] = m_staffSetup.entries[static_cast<std::size_t>(std::max(nStaves - 1, 0))].distance;
    m_values[5] = m_staffSetup.entries[0].size;
    // Every template fixes the numbers.
    Ui::CNewEmfDlg* pUI = NewEmfForm(GetDialogWidget());
    if (!pUI)
        return;
    for (QWidget* p : {static_cast<QWidget*>(pUI->stavesPerSystemSpinBox), static_cast<QWidget*>(pUI->numOfSystemsSpinBox),
                       static_cast<QWidget*>(pUI->measuresInSystemSpinBox), static_cast<QWidget*>(pUI->staffSpacingSpinBox),
                       static_cast<QWidget*>(pUI->systemSpacingSpinBox), static_cast<QWidget*>(pUI->lineSpacingSpinBox),
                       static_cast<QWidget*>(pUI->insertClefsCheckBox)})
        p->setEnabled(false);
}

void CNewEmfDlg::OnSelchangeSystemType()
{
    // A failed exchange or range check stops here, before the setting or the numbers change.
    if (!UpdateData(TRUE))
        return;
    const int nTemplate = TemplateOfPosition(m_settings.kind);
    // Stores the template index, not the list position, because a new-score run later uses the
    // setting as an index into the full list.
    if (IPropertiesOwner* pApp = GetGlobalApp())
        pApp->SetSettingInt(kSettingSystemType, nTemplate);
    SelectSystemType(nTemplate, false);
    UpdateData(FALSE);
}

// The page setup works on a copy of the formats, which replaces m_formats only on IDOK.
void CNewEmfDlg::OnPageSetup()
{
    CDialogDocumentPageSetup setup;
    setup.m_formats = m_formats;
    setup.m_nPartCount = 1;
    // There is no score of this dialog to format yet.
    setup.EnableFormatScore(false);
    if (setup.DoModal() == IDOK)
        m_formats = setup.m_formats;
}

void CNewEmfDlg::OnTempo()
{
    const ScoreDocumentCommandHooks& hooks = GetScoreDocumentCommandHooks();
    if (!hooks.runTempoDialog)
        return;
    // The tempo dialog opens with its own defaults every time.
    int nBeatUnit = 4;
    bool bDotted = false;
    int nBpm = 120;
    // Leaving the tempo dialog without accepting keeps the tempo chosen earlier.
    if (!hooks.runTempoDialog(nBeatUnit, bDotted, nBpm))
        return;
    m_settings.tempoBeatUnit = nBeatUnit;
    m_settings.tempoDots = bDotted ? 1 : 0;
    m_settings.tempoBpm = nBpm;
}

void CNewEmfDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // The range checks treat each number alone, so the system gap can still be smaller than the
    // staff gap. It is then raised: a staff gap of 200 with a system gap of 150 becomes 200 and
    // 200.
    if (m_values[4] < m_values[3])
        m_values[4] = m_values[3];
    const int nTemplate = TemplateOfPosition(m_settings.kind);
    // From here on kind is a template index, which is how the callers read it. Mapping it a second
    // time would pick the wrong entry in part-insert mode.
    m_settings.kind = nTemplate;
    m_settings.staffCount = m_values[0];
    m_settings.lineCount = m_values[1];
    m_settings.barsPerLine = m_values[2];
    m_settings.staffGap = m_values[3];
    m_settings.systemGap = m_values[4];
    m_settings.lineSpacing = m_values[5];
    EndDialog(IDOK);
}

} // namespace bv
