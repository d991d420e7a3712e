#include "SignaturePropertiesDlgs.h"

#include "DialogForms.h"

#include "DataExchange.h"

#include "ui_CKeySignaturePropertiesDlg.h"
#include "ui_CTimeSignaturePropertiesDlg.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace bv {

namespace signaturedlg_detail {

// The integer at the start of the text (after blanks): 0 for none; kept
// within +-INT_MAX so that its absolute value exists.
int LeadingInt(const char* psz)
{
    const long n = std::strtol(psz, nullptr, 10);
    return static_cast<int>(std::clamp<long>(n, -INT_MAX, INT_MAX));
}

} // namespace signaturedlg_detail

IMPLEMENT_DYNAMIC(CKeySignaturePropertiesDlg, CDialog)
IMPLEMENT_DYNAMIC(CTimeSignaturePropertiesDlg, CDialog)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-local-typedefs"
BEGIN_MESSAGE_MAP(CKeySignaturePropertiesDlg, CDialog)
END_MESSAGE_MAP()
BEGIN_MESSAGE_MAP(CTimeSignaturePropertiesDlg, CDialog)
END_MESSAGE_MAP()
#pragma GCC diagnostic pop

CKeySignaturePropertiesDlg::CKeySignaturePropertiesDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    elementdialogs::EnsureControlMap("CKeySignaturePropertiesDlg", {
                                                                       {"combo1", IDC_KEY, ControlKind::Comb},
                                                                       {"check1", IDC_NO_COURTESY, ControlKind::CBox},
                                                                   });
    RegisterDataExchange();
    RegisterFormFactory<Ui::CKeySignaturePropertiesDlg>();
}

CKeySignaturePropertiesDlg::~CKeySignaturePropertiesDlg() = default;

void CKeySignaturePropertiesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_NO_COURTESY, m_bNoCourtesy);
    DDX_CBIndex(pDX, IDC_KEY, m_nKey);
}

CTimeSignaturePropertiesDlg::CTimeSignaturePropertiesDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    elementdialogs::EnsureControlMap("CTimeSignaturePropertiesDlg",
                                     {
                                         {"combo1", IDC_SIGNATURE, ControlKind::Comb},
                                         {"check1", IDC_NO_COURTESY, ControlKind::CBox},
                                     });
    RegisterDataExchange();
    RegisterFormFactory<Ui::CTimeSignaturePropertiesDlg>();
}

CTimeSignaturePropertiesDlg::~CTimeSignaturePropertiesDlg() = default;

void CTimeSignaturePropertiesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_CBString(pDX, IDC_SIGNATURE, m_strSignature);
    DDX_Check(pDX, IDC_NO_COURTESY, m_bNoCourtesy);
}

BOOL CTimeSignaturePropertiesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_nDenominator != 0)
        m_strSignature.Format("%i/%i", m_nNumerator, m_nDenominator);
    else
        m_strSignature = m_nNumerator == 2 ? "C|" : "C";
    UpdateData(FALSE);
    return TRUE;
}

void CTimeSignaturePropertiesDlg::ParseSignature(const CString& strText, int& nNumerator, int& nDenominator)
{
    CString text = strText;
    text.TrimLeft();
    text.TrimRight();
    if (text == "c" || text == "C") {
        nNumerator = 4;
        nDenominator = 0;
        return;
    }
    if (text == "c|" || text == "C|") {
        nNumerator = 2;
        nDenominator = 0;
        return;
    }
    const int v = signaturedlg_detail::LeadingInt(text.GetString());
    const int p = text.Find('/');
    const int w = signaturedlg_detail::LeadingInt(text.GetString() + (p >= 0 ? p + 1 : 0));
    const bool bPowerOfTwo = w == 1 || w == 2 || w == 4 || w == 8 || w == 16 || w == 32 || w == 64 || w == 128;
    if (v != 0 && p != 0 && bPowerOfTwo) {
        nNumerator = std::abs(v);
        nDenominator = std::abs(w);
    }
}

void CTimeSignaturePropertiesDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    m_strSignature.TrimLeft();
    m_strSignature.TrimRight();
    ParseSignature(m_strSignature, m_nNumerator, m_nDenominator);
    CDialog::OnOK();
}

} // namespace bv
