#include "AddEmptyPagesDlg.h"

#include "DialogForms.h"

#include "DataExchange.h"

#include "ui_CAddEmptyPagesDlg.h"
#include "ui_CPartNameDlg.h"

namespace bv {

IMPLEMENT_DYNAMIC(CAddEmptyPagesDlg, CDialog)
IMPLEMENT_DYNAMIC(CPartNameDlg, CDialog)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-local-typedefs"
BEGIN_MESSAGE_MAP(CAddEmptyPagesDlg, CDialog)
END_MESSAGE_MAP()
BEGIN_MESSAGE_MAP(CPartNameDlg, CDialog)
END_MESSAGE_MAP()
#pragma GCC diagnostic pop

CAddEmptyPagesDlg::CAddEmptyPagesDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    m_spinSystems.m_nKind = ControlKind::Spin;
    m_spinMeasures.m_nKind = ControlKind::Spin;
    elementdialogs::EnsureControlMap("CAddEmptyPagesDlg",
                                     {
                                         {"spinBoxNSystems", IDC_SYSTEMS_SPIN, ControlKind::Spin},
                                         {"spinBoxNMeasures", IDC_MEASURES_SPIN, ControlKind::Spin},
                                     });
    RegisterDataExchange();
    RegisterUIFactory([this]() {
        BVQtDialog* pWidget = CreateFormDialog<Ui::CAddEmptyPagesDlg>(this);
        if (auto* pUI = pWidget && pWidget->GetUI() ? static_cast<Ui::CAddEmptyPagesDlg*>(pWidget->GetUI()->GetUi())
                                                    : nullptr) {
            // Wide ranges until OnInitDialog sets them, so that the numbers
            // arrive unclamped.
            pUI->spinBoxNSystems->setRange(-99999, 99999);
            pUI->spinBoxNMeasures->setRange(-99999, 99999);
            elementdialogs::RegisterSpinEdit(pUI->spinBoxNSystems, IDC_SYSTEMS);
            elementdialogs::RegisterSpinEdit(pUI->spinBoxNMeasures, IDC_MEASURES);
        }
        return pWidget;
    });
}

CAddEmptyPagesDlg::~CAddEmptyPagesDlg() = default;

void CAddEmptyPagesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SYSTEMS, m_nSystems);
    DDX_Text(pDX, IDC_MEASURES, m_nMeasures);
    DDX_Control(pDX, IDC_SYSTEMS_SPIN, m_spinSystems);
    DDX_Control(pDX, IDC_MEASURES_SPIN, m_spinMeasures);
}

BOOL CAddEmptyPagesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_spinSystems.SetRange32(1, 100);
    m_spinMeasures.SetRange32(1, 10);
    m_spinSystems.SetBuddy(GetDlgItem(IDC_SYSTEMS));
    m_spinMeasures.SetBuddy(GetDlgItem(IDC_MEASURES));
    return TRUE;
}

CPartNameDlg::CPartNameDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    elementdialogs::EnsureControlMap("CPartNameDlg", {{"lineEdit", IDC_NAME, ControlKind::Edit}});
    RegisterDataExchange();
    RegisterUIFactory([this]() {
        BVQtDialog* pWidget = CreateFormDialog<Ui::CPartNameDlg>(this);
        SetVerticalSizeConstraint(DLG_SIZE_FIXED);
        return pWidget;
    });
}

CPartNameDlg::~CPartNameDlg() = default;

void CPartNameDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_NAME, m_strPartName);
    DDV_MaxChars(pDX, m_strPartName, kMaxNameLength);
}

} // namespace bv
