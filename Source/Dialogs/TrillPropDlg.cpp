#include "TrillPropDlg.h"

#include "DialogForms.h"

#include "DataExchange.h"
#include "Score/Model/Properties.h"

#include "ui_CTrillPropDlg.h"

#include <QPushButton>

#include <cmath>

namespace bv {

IMPLEMENT_DYNAMIC(CTrillPropDlg, CDialog)

BEGIN_MESSAGE_MAP(CTrillPropDlg, CDialog)
    ON_COMMAND(IDC_BACK_TO_DEFAULT, OnBackToDefault)
    ON_COMMAND(IDC_RESET_DEFAULTS, OnResetDefaults)
    ON_WM_HSCROLL()
END_MESSAGE_MAP()

CTrillPropDlg::CTrillPropDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    m_levelLabel.m_nKind = ControlKind::STTC;
    elementdialogs::EnsureControlMap("CTrillPropDlg", {
                                                          {"staticText", IDC_LEVEL_LABEL, ControlKind::STTC},
                                                          {"slider1", IDC_SLIDER, ControlKind::Slid},
                                                          {"example1", IDC_FIRST_EXAMPLE, ControlKind::STTC},
                                                          {"example2", IDC_FIRST_EXAMPLE + 1, ControlKind::STTC},
                                                          {"example3", IDC_FIRST_EXAMPLE + 2, ControlKind::STTC},
                                                          {"example4", IDC_FIRST_EXAMPLE + 3, ControlKind::STTC},
                                                          {"example5", IDC_FIRST_EXAMPLE + 4, ControlKind::STTC},
                                                          {"applyToLib", IDC_APPLY_TO_LIB, ControlKind::CBox},
                                                          {"check2", IDC_APPLY_ALL, ControlKind::CBox},
                                                          {"btnDefault", IDC_BACK_TO_DEFAULT, ControlKind::Bton},
                                                          {"btnResetDefaults", IDC_RESET_DEFAULTS, ControlKind::Bton},
                                                      });
    RegisterDataExchange();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CTrillPropDlg::~CTrillPropDlg() = default;

BVQtDialog* CTrillPropDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CTrillPropDlg>(this);
    auto* pUI = pWidget && pWidget->GetUI() ? static_cast<Ui::CTrillPropDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
    if (!pUI)
        return pWidget;
    // Wide until OnInitDialog gives it the slider's range.
    pUI->spinBox->setRange(0, 99);
    elementdialogs::RegisterSpinEdit(pUI->spinBox, IDC_LEVEL);
    QObject::connect(pUI->btnDefault, &QPushButton::clicked, pWidget, [this]() { OnBackToDefault(); });
    QObject::connect(pUI->btnResetDefaults, &QPushButton::clicked, pWidget, [this]() { OnResetDefaults(); });
    QObject::connect(pUI->spinBox, &QSpinBox::valueChanged, pWidget, [this](int v) { OnSpinChanged(v); });
    return pWidget;
}

void CTrillPropDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    auto* pUI = elementdialogs::FormOf<Ui::CTrillPropDlg>(*this);
    SignalBlocker blocker(pUI ? pUI->spinBox : nullptr);
    DDX_Control(pDX, IDC_LEVEL, m_levelEdit);
    DDX_Control(pDX, IDC_LEVEL_LABEL, m_levelLabel);
    DDX_Control(pDX, IDC_SLIDER, m_slider);
    DDX_Slider(pDX, IDC_SLIDER, m_level);
    DDX_Text(pDX, IDC_LEVEL, m_spinLevel);
    DDX_Check(pDX, IDC_APPLY_TO_LIB, m_applyFuture);
    DDX_Check(pDX, IDC_APPLY_ALL, m_applyAll);
    DDX_Text(pDX, IDC_FIRST_EXAMPLE, m_wholeCount);
    DDX_Text(pDX, IDC_FIRST_EXAMPLE + 1, m_halfCount);
    DDX_Text(pDX, IDC_FIRST_EXAMPLE + 2, m_quarterCount);
    DDX_Text(pDX, IDC_FIRST_EXAMPLE + 3, m_eighthCount);
    DDX_Text(pDX, IDC_FIRST_EXAMPLE + 4, m_sixteenthCount);
}

void CTrillPropDlg::RecomputeExamples()
{
    m_wholeCount = 4 * m_level;
    m_halfCount = 2 * m_level;
    m_quarterCount = static_cast<int>(std::ceil(m_level * 0.5)) * 2;
    m_eighthCount = static_cast<int>(std::ceil(m_level * 0.25)) * 2;
    m_sixteenthCount = static_cast<int>(std::ceil(m_level * 0.125)) * 2;
}

BOOL CTrillPropDlg::OnInitDialog()
{
    RecomputeExamples();
    CDialog::OnInitDialog();
    m_slider.SetRange(1, 32, TRUE);
    if (auto* pUI = elementdialogs::FormOf<Ui::CTrillPropDlg>(*this)) {
        SignalBlocker blocker(pUI->spinBox);
        pUI->spinBox->setRange(m_slider.GetRangeMin(), m_slider.GetRangeMax());
    }
    QObject::disconnect(m_connScroll);
    m_connScroll = QObject::connect(&m_slider, &CSliderCtrl::sliderActionTriggered, &m_slider,
                                    [this](UINT nCode, UINT nPos, CSliderCtrl* pSlider) {
                                        OnHScroll(static_cast<int>(nCode), static_cast<int>(nPos), pSlider);
                                    });
    return TRUE;
}

void CTrillPropDlg::Refresh()
{
    UpdateData(TRUE);
    m_spinLevel = m_level;
    RecomputeExamples();
    UpdateData(FALSE);
}

void CTrillPropDlg::OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    if (pScrollBar == &m_slider)
        Refresh();
    CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
}

void CTrillPropDlg::OnSpinChanged(int nValue)
{
    {
        auto* pUI = elementdialogs::FormOf<Ui::CTrillPropDlg>(*this);
        SignalBlocker blocker(pUI ? pUI->spinBox : nullptr);
        m_slider.SetPos(nValue);
    }
    Refresh();
}

int CTrillPropDlg::StoredLevel()
{
    IPropertiesOwner* pApp = GetGlobalApp();
    const int n = pApp ? pApp->GetSettingInt(kSettingTrillLevel) : -1;
    return n >= 0 ? (n & 0x3F) : 8;
}

void CTrillPropDlg::OnBackToDefault()
{
    // The boxes keep what the user ticked.
    if (!UpdateData(TRUE))
        return;
    m_level = m_spinLevel = StoredLevel();
    RecomputeExamples();
    UpdateData(FALSE);
}

void CTrillPropDlg::OnResetDefaults()
{
    if (IPropertiesOwner* pApp = GetGlobalApp())
        pApp->SetSettingInt(kSettingTrillLevel, 8);
}

void CTrillPropDlg::OnOK()
{
    CDialog::OnOK();
    if (GetEndCode() != IDOK)
        return;
    if (m_applyFuture)
        if (IPropertiesOwner* pApp = GetGlobalApp())
            pApp->SetSettingInt(kSettingTrillLevel, m_level & 0x3F);
}

} // namespace bv
