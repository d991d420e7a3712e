#include "BarlinePropertiesDlg.h"

#include "DialogForms.h"

#include "DataExchange.h"

#include "ui_CBarlinePropertiesDlg.h"

namespace bv {

IMPLEMENT_DYNAMIC(CBarlinePropertiesDlg, CDialog)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-local-typedefs"
BEGIN_MESSAGE_MAP(CBarlinePropertiesDlg, CDialog)
END_MESSAGE_MAP()
#pragma GCC diagnostic pop

CBarlinePropertiesDlg::CBarlinePropertiesDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    m_btnSplitSystems.m_nKind = ControlKind::CBox;
    elementdialogs::EnsureControlMap("CBarlinePropertiesDlg", {
                                                                  {"check1", IDC_INVISIBLE, ControlKind::CBox},
                                                                  {"combo6", IDC_PAGE_LAYOUT, ControlKind::Comb},
                                                                  {"static1", IDC_REPEAT_LABEL, ControlKind::STTC},
                                                                  {"combo2", IDC_REPEAT, ControlKind::Comb},
                                                                  {"static2", IDC_PLAYBACK_LABEL, ControlKind::STTC},
                                                                  {"combo1", IDC_PLAYBACK, ControlKind::Comb},
                                                                  {"static3", IDC_BEATS_LABEL, ControlKind::STTC},
                                                                  {"check2", IDC_SPLIT, ControlKind::CBox},
                                                              });
    RegisterDataExchange();
    RegisterFormFactory<Ui::CBarlinePropertiesDlg>();
}

CBarlinePropertiesDlg::~CBarlinePropertiesDlg() = default;

void CBarlinePropertiesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_CBIndex(pDX, IDC_PLAYBACK, m_nPlayback);
    DDX_CBIndex(pDX, IDC_PAGE_LAYOUT, m_nPageLayout);
    DDX_Check(pDX, IDC_INVISIBLE, m_bInvisible);
    DDX_Check(pDX, IDC_SPLIT, m_bSplitSystems);
    DDX_Control(pDX, IDC_SPLIT, m_btnSplitSystems);
    DDX_Control(pDX, IDC_REPEAT, m_comboRepeat);
    DDX_Control(pDX, IDC_REPEAT_LABEL, m_staticRepeat);
    DDX_Control(pDX, IDC_PLAYBACK_LABEL, m_staticPlayback);
    DDX_Control(pDX, IDC_PLAYBACK, m_comboPlayback);
    DDX_Control(pDX, IDC_BEATS_LABEL, m_staticBeats);
    DDX_CBIndex(pDX, IDC_REPEAT, m_nRepeatIndex);
}

BOOL CBarlinePropertiesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_bCanSplit == 0)
        m_btnSplitSystems.EnableWindow(FALSE);
    if (m_bIsRepeat == 0) {
        m_comboRepeat.EnableWindow(FALSE);
        m_staticRepeat.EnableWindow(FALSE);
    }
    if (m_bCanSetPlayback == 0) {
        m_comboPlayback.EnableWindow(FALSE);
        m_staticPlayback.EnableWindow(FALSE);
        m_staticBeats.EnableWindow(FALSE);
    }
    return TRUE;
}

} // namespace bv
