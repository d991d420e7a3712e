#include "ArpeggioPropDlg.h"

#include "DialogForms.h"

#include "DataExchange.h"
#include "Score/Model/Properties.h"

#include "ui_CArpeggioPropDlg.h"

#include <QPushButton>

namespace bv {

IMPLEMENT_DYNAMIC(CArpeggioPropDlg, CDialog)

BEGIN_MESSAGE_MAP(CArpeggioPropDlg, CDialog)
    ON_COMMAND(IDC_BACK_TO_DEFAULT, OnBackToDefault)
    ON_COMMAND(IDC_RESET_DEFAULTS, OnResetDefaults)
END_MESSAGE_MAP()

CArpeggioPropDlg::CArpeggioPropDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    elementdialogs::EnsureControlMap("CArpeggioPropDlg", {
                                                             {"slider1", IDC_SLIDER, ControlKind::Slid},
                                                             {"check1", IDC_APPLY_ALL, ControlKind::CBox},
                                                             {"btnDefault", IDC_BACK_TO_DEFAULT, ControlKind::Bton},
                                                             {"applyToLib", IDC_APPLY_TO_LIB, ControlKind::CBox},
                                                             {"btnResetDefaults", IDC_RESET_DEFAULTS, ControlKind::Bton},
                                                         });
    RegisterDataExchange();
    RegisterUIFactory([this]() {
        BVQtDialog* pWidget = CreateFormDialog<Ui::CArpeggioPropDlg>(this);
        if (auto* pUI = pWidget && pWidget->GetUI() ? static_cast<Ui::CArpeggioPropDlg*>(pWidget->GetUI()->GetUi())
                                                    : nullptr) {
            QObject::connect(pUI->btnDefault, &QPushButton::clicked, pWidget, [this]() { OnBackToDefault(); });
            QObject::connect(pUI->btnResetDefaults, &QPushButton::clicked, pWidget, [this]() { OnResetDefaults(); });
        }
        return pWidget;
    });
}

CArpeggioPropDlg::~CArpeggioPropDlg() = default;

int CArpeggioPropDlg::PositionOfValue(int nValue)
{
    switch (nValue) {
    case 0:
        return 0;
    case 32:
        return 1;
    case 96:
        return 3;
    case 128:
        return 4;
    default:
        return 2;
    }
}

int CArpeggioPropDlg::ValueOfPosition(int nPosition)
{
    return nPosition >= 0 && nPosition <= 3 ? nPosition * 32 : 128;
}

void CArpeggioPropDlg::SetPlaybackValue(int nValue)
{
    m_nPosition = PositionOfValue(nValue);
}

int CArpeggioPropDlg::GetPlaybackValue() const
{
    return ValueOfPosition(m_nPosition);
}

void CArpeggioPropDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SLIDER, m_slider);
    DDX_Slider(pDX, IDC_SLIDER, m_nPosition);
    DDX_Check(pDX, IDC_APPLY_ALL, m_bApplyAll);
    DDX_Check(pDX, IDC_APPLY_TO_LIB, m_bApplyToLib);
}

BOOL CArpeggioPropDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_slider.SetRange(0, 4, TRUE);
    m_slider.SetPos(m_nPosition);
    return TRUE;
}

void CArpeggioPropDlg::OnBackToDefault()
{
    // The boxes keep what the user ticked.
    if (!UpdateData(TRUE))
        return;
    IPropertiesOwner* pApp = GetGlobalApp();
    int nStored = pApp ? pApp->GetSettingInt(kSettingArpeggioPlayback) : -1;
    if (nStored < 0)
        nStored = 32;
    m_nPosition = PositionOfValue(nStored);
    UpdateData(FALSE);
}

void CArpeggioPropDlg::OnResetDefaults()
{
    if (IPropertiesOwner* pApp = GetGlobalApp())
        pApp->SetSettingInt(kSettingArpeggioPlayback, 32);
}

} // namespace bv
