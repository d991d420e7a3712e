#include "TupletPropertiesDlg.h"

#include "DialogForms.h"

#include "DataExchange.h"

#include "ui_CTupletPropertiesDlg.h"

namespace bv {

IMPLEMENT_DYNAMIC(CTupletPropertiesDlg, CDialog)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-local-typedefs"
BEGIN_MESSAGE_MAP(CTupletPropertiesDlg, CDialog)
END_MESSAGE_MAP()
#pragma GCC diagnostic pop

CTupletPropertiesDlg::CTupletPropertiesDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    m_divisionSpin.m_nKind = ControlKind::Spin;
    m_valueSpin.m_nKind = ControlKind::Spin;
    elementdialogs::EnsureControlMap("CTupletPropertiesDlg", {
                                                                 {"spin1", IDC_DIVISION_SPIN, ControlKind::Spin},
                                                                 {"spin2", IDC_VALUE_SPIN, ControlKind::Spin},
                                                                 {"check1", IDC_HIDE_VALUE, ControlKind::CBox},
                                                                 {"combo1", IDC_VALUE_SCOPE, ControlKind::Comb},
                                                                 {"check2", IDC_HIDE_SYMBOL, ControlKind::CBox},
                                                                 {"combo6", IDC_SYMBOL_SCOPE, ControlKind::Comb},
                                                             });
    RegisterDataExchange();
    RegisterUIFactory([this]() {
        BVQtDialog* pWidget = CreateFormDialog<Ui::CTupletPropertiesDlg>(this);
        if (auto* pUI = pWidget && pWidget->GetUI()
                            ? static_cast<Ui::CTupletPropertiesDlg*>(pWidget->GetUI()->GetUi())
                            : nullptr) {
            // Wide until OnInitDialog limits them, so the ratio arrives as it is.
            pUI->spin1->setRange(-99999, 99999);
            pUI->spin2->setRange(-99999, 99999);
            elementdialogs::RegisterSpinEdit(pUI->spin1, IDC_DIVISION);
            elementdialogs::RegisterSpinEdit(pUI->spin2, IDC_VALUE);
        }
        return pWidget;
    });
}

CTupletPropertiesDlg::~CTupletPropertiesDlg() = default;

void CTupletPropertiesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_DIVISION, m_division);
    DDX_Text(pDX, IDC_VALUE, m_value);
    DDX_Control(pDX, IDC_DIVISION_SPIN, m_divisionSpin);
    DDX_Control(pDX, IDC_VALUE_SPIN, m_valueSpin);
    DDX_Check(pDX, IDC_HIDE_VALUE, m_hideValue);
    DDX_CBIndex(pDX, IDC_VALUE_SCOPE, m_hideValueScope);
    DDX_Check(pDX, IDC_HIDE_SYMBOL, m_hideSymbol);
    DDX_CBIndex(pDX, IDC_SYMBOL_SCOPE, m_hideSymbolScope);
}

BOOL CTupletPropertiesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_divisionSpin.SetRange32(1, 100);
    m_valueSpin.SetRange32(1, 100);
    m_divisionSpin.SetBuddy(GetDlgItem(IDC_DIVISION));
    m_valueSpin.SetBuddy(GetDlgItem(IDC_VALUE));
    // The symbol's hidden state is shown but not changed here.
    elementdialogs::EnableItem(*this, IDC_HIDE_SYMBOL, false);
    elementdialogs::EnableItem(*this, IDC_SYMBOL_SCOPE, false);
    return TRUE;
}

} // namespace bv
