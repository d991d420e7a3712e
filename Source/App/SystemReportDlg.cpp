/*
 * Builds the report dialog from its form, fills in the summary and turns the chosen button into
 * the result of DoModal. The constructor registers the control map and the UI factory; the caller
 * then sets the statistics, which must happen before DoModal because the summary text is composed
 * once, in OnInitDialog. Data exchange moves the texts and the check box between members and
 * controls, and the caller afterwards passes the dialog to ApplyDoNotShow.
 */
#include "SystemReportDlg.h"

#include "CheckedFormat.h"
#include "DataExchange.h"
#include "WinApi/WindowFunctions.h"
#include "Score/Model/Properties.h"

#include "ui_CSummaryAfterRecogDlg.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>

#include <climits>

namespace bv {

namespace sysreportdlg_detail {

constexpr UINT kInfoTextId = 61489;
constexpr UINT kSystemsLineId = 63032;
constexpr UINT kLargestOneLineId = 63033;
constexpr UINT kLargestManyLineId = 63034;
constexpr UINT kSmallestOneLineId = 63035;
constexpr UINT kSmallestManyLineId = 63036;

// The English lines, used when a loaded string is missing or not a format
// of exactly two integers (FormatIntegers).
constexpr const char* kSystemsLine = "Number of Systems Found = %i system(s) found on %i pages\r\n";
constexpr const char* kLargestOneLine = "Largest System Found = %i part(s) found in 1 system on Page %i\r\n";
constexpr const char* kLargestManyLine = "Largest System Found = %i part(s) found in %i systems\r\n";
constexpr const char* kSmallestOneLine = "Smallest System Found = %i part(s) found in 1 system on Page %i\r\n";
constexpr const char* kSmallestManyLine = "Smallest System Found = %i part(s) found in %i systems\r\n";

// Null when the widget or its UI holder is missing, so callers must test the result. The cast is
// unchecked and holds only for widgets made from this form.
Ui::CSummaryAfterRecogDlg* FormOf(BVQtDialog* pWidget)
{
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CSummaryAfterRecogDlg*>(pWidget->GetUI()->GetUi())
                                       : nullptr;
}

// Ties the form's widget names to the control ids that DoDataExchange uses. The lookup first makes
// repeated construction of the dialog register the map once.
void EnsureControlMap()
{
    const QString form = QStringLiteral("CSummaryAfterRecogDlg");
    if (FindDialogControlMap(form))
        return;
    RegisterDialogControlMap(form, {{"checkBox", CSummaryAfterRecogDlg::IDC_DO_NOT_SHOW, 0},
                                    {"summaryLabel", CSummaryAfterRecogDlg::IDC_SUMMARY, 0},
                                    {"infoLabel", CSummaryAfterRecogDlg::IDC_INFO, 0}});
}

} // namespace sysreportdlg_detail

BEGIN_MESSAGE_MAP(CSummaryAfterRecogDlg, CDialog)
    ON_COMMAND(3, OnOpenImageEditor)
    ON_COMMAND(4, OnOpenSuperSystem)
END_MESSAGE_MAP()

CSummaryAfterRecogDlg::CSummaryAfterRecogDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    // Start value for a minimum, above any real part count. SetStatistics overwrites the whole
    // block, this field included.
    m_stats.nSmallestParts = INT_MAX;
    m_strInfo.LoadString(sysreportdlg_detail::kInfoTextId);
    sysreportdlg_detail::EnsureControlMap();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CSummaryAfterRecogDlg::~CSummaryAfterRecogDlg() = default;

BVQtDialog* CSummaryAfterRecogDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CSummaryAfterRecogDlg>(this);
    Ui::CSummaryAfterRecogDlg* pUI = sysreportdlg_detail::FormOf(pWidget);
    if (!pUI || !pUI->buttonBox || !pUI->infoLabel || !pUI->summaryLabel)
        return pWidget;

    QFont font = pUI->summaryLabel->font();
    // Qt answers -1 for a font sized in pixels; such a font is taken over unscaled. Otherwise the
    // info text is a tenth smaller, 10 points becoming 9.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.9);
    pUI->infoLabel->setFont(font);

    auto* pImageEditor = new QPushButton(QCoreApplication::translate("QObject", "Open Image Editor"));
    auto* pOpenFile = new QPushButton(QCoreApplication::translate("QObject", "Open Brevisto file"));
    auto* pSuperSystem = new QPushButton(QCoreApplication::translate("QObject", "Open Super System"));
    // The button box takes ownership of the buttons added to it, so none is deleted here.
    pUI->buttonBox->addButton(pImageEditor, QDialogButtonBox::AcceptRole);
    pUI->buttonBox->addButton(pOpenFile, QDialogButtonBox::AcceptRole);
    pUI->buttonBox->addButton(pSuperSystem, QDialogButtonBox::AcceptRole);
    pOpenFile->setDefault(true);
    // These buttons are created in code and are not in the form's control map, so they get their
    // ids here; OnInitDialog finds the super system button through its id.
    RegisterDlgItem(pOpenFile, IDOK, 0);
    RegisterDlgItem(pSuperSystem, IDC_OPEN_SUPER_SYSTEM, 0);

    QObject::connect(pImageEditor, &QPushButton::clicked, pWidget, [this]() { OnOpenImageEditor(); });
    QObject::connect(pSuperSystem, &QPushButton::clicked, pWidget, [this]() { OnOpenSuperSystem(); });
    SetSizeConstraints(DLG_SIZE_FIXED, DLG_SIZE_FIXED);
    return pWidget;
}

// The second number of a line depends on the count: a largest system of 5 parts found once on page
// 2 gives "5 ... in 1 system on Page 2", found 3 times it gives "5 ... in 3 systems". A count of 0
// also takes the plural line.
CString CSummaryAfterRecogDlg::BuildSummaryText(const CBrevisto4Doc::RecognitionStats& stats)
{
    using namespace sysreportdlg_detail;
    CString text = FormatIntegers(kSystemsLineId, kSystemsLine, {stats.nSystems, stats.nPages});
    if (stats.nLargestCount == 1)
        text += FormatIntegers(kLargestOneLineId, kLargestOneLine, {stats.nLargestParts, stats.nLargestPage});
    else
        text += FormatIntegers(kLargestManyLineId, kLargestManyLine, {stats.nLargestParts, stats.nLargestCount});
    if (stats.nSmallestCount == 1)
        text += FormatIntegers(kSmallestOneLineId, kSmallestOneLine, {stats.nSmallestParts, stats.nSmallestPage});
    else
        text += FormatIntegers(kSmallestManyLineId, kSmallestManyLine, {stats.nSmallestParts, stats.nSmallestCount});
    return text;
}

BOOL CSummaryAfterRecogDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_strSummary = BuildSummaryText(m_stats);
    // Greys the button out on every start of the dialog.
    if (CWnd* pSuperSystem = GetDlgItem(IDC_OPEN_SUPER_SYSTEM))
        pSuperSystem->EnableWindow(FALSE);
    // Has to follow the composing of m_strSummary, since this call copies the members into the
    // controls.
    UpdateData(FALSE);
    return TRUE;
}

void CSummaryAfterRecogDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_DO_NOT_SHOW, m_bDoNotShow);
    DDX_Text(pDX, IDC_SUMMARY, m_strSummary);
    DDX_Text(pDX, IDC_INFO, m_strInfo);
}

void CSummaryAfterRecogDlg::OnOpenImageEditor()
{
    EndDialog(RESULT_OPEN_IMAGE_EDITOR);
}

void CSummaryAfterRecogDlg::OnOpenSuperSystem()
{
    EndDialog(RESULT_OPEN_SUPER_SYSTEM);
}

// Writes only to switch the option off; an unticked box leaves the stored value alone and never
// switches it back on.
bool CSummaryAfterRecogDlg::ApplyDoNotShow(const CSummaryAfterRecogDlg& dlg, IPropertiesOwner& owner)
{
    if (!dlg.GetDoNotShow())
        return false;
    owner.SetOptionBool(OPTION_SHOW_REPORT, FALSE);
    return true;
}

} // namespace bv
