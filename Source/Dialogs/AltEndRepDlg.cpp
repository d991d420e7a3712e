#include "AltEndRepDlg.h"

#include "DialogForms.h"

#include "DataExchange.h"

#include "ui_CAltEndRepDlg.h"

namespace bv {

IMPLEMENT_DYNAMIC(CAltEndRepDlg, CDialog)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-local-typedefs"
BEGIN_MESSAGE_MAP(CAltEndRepDlg, CDialog)
END_MESSAGE_MAP()
#pragma GCC diagnostic pop

CAltEndRepDlg::CAltEndRepDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    elementdialogs::EnsureControlMap("CAltEndRepDlg", {
                                                          {"checkBox1", IDC_FIRST_PASS, ControlKind::CBox},
                                                          {"checkBox2", IDC_FIRST_PASS + 1, ControlKind::CBox},
                                                          {"checkBox3", IDC_FIRST_PASS + 2, ControlKind::CBox},
                                                          {"checkBox4", IDC_FIRST_PASS + 3, ControlKind::CBox},
                                                          {"checkBox5", IDC_FIRST_PASS + 4, ControlKind::CBox},
                                                          {"checkBox6", IDC_FIRST_PASS + 5, ControlKind::CBox},
                                                          {"checkBox7", IDC_FIRST_PASS + 6, ControlKind::CBox},
                                                          {"checkBox8", IDC_FIRST_PASS + 7, ControlKind::CBox},
                                                      });
    RegisterDataExchange();
    RegisterFormFactory<Ui::CAltEndRepDlg>();
}

CAltEndRepDlg::~CAltEndRepDlg() = default;

void CAltEndRepDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t bit = 1u << i;
        int nChecked = (m_nPasses & bit) ? 1 : 0;
        DDX_Check(pDX, IDC_FIRST_PASS + i, nChecked);
        if (nChecked)
            m_nPasses |= bit;
        else
            m_nPasses &= ~bit;
    }
}

} // namespace bv
