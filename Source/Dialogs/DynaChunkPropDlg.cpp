#include "DynaChunkPropDlg.h"

#include "DialogForms.h"

#include "DataExchange.h"

#include "ui_CDynaChunkPropDlg.h"

#include <QPushButton>

namespace bv {

IMPLEMENT_DYNAMIC(CDynaChunkPropDlg, CDialog)

CDynaChunkPropDlg::CDynaChunkPropDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    m_btnNone.m_nKind = ControlKind::CBox;
    m_btnApplyAll.m_nKind = ControlKind::CBox;
    m_btnApplyToLib.m_nKind = ControlKind::CBox;
    m_btnResetDefaults.m_nKind = ControlKind::Bton;
    m_strNoneText.LoadString(63507);
    elementdialogs::EnsureControlMap("CDynaChunkPropDlg", {
                                                              {"none", IDC_NONE, ControlKind::CBox},
                                                              {"btnDefault", IDC_BACK_TO_DEFAULT, ControlKind::Bton},
                                                              {"uncommonLabel", IDC_UNCOMMON_LABEL, ControlKind::STTC},
                                                              {"edit1", IDC_UNCOMMON_NAME, ControlKind::Edit},
                                                              {"uncommonLabel2", IDC_UNCOMMON_HINT, ControlKind::STTC},
                                                              {"check1", IDC_APPLY_ALL, ControlKind::CBox},
                                                              {"applyToLib", IDC_APPLY_TO_LIB, ControlKind::CBox},
                                                              {"btnResetDefaults", IDC_RESET_DEFAULTS, ControlKind::Bton},
                                                              {"slider1Name", IDC_START_NAME, ControlKind::STTC},
                                                              {"slider1", IDC_START_SLIDER, ControlKind::Slid},
                                                              {"slider2Name", IDC_END_NAME, ControlKind::STTC},
                                                              {"slider2", IDC_END_SLIDER, ControlKind::Slid},
                                                          });
    RegisterDataExchange();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CDynaChunkPropDlg::~CDynaChunkPropDlg() = default;

BVQtDialog* CDynaChunkPropDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CDynaChunkPropDlg>(this);
    auto* pUI = pWidget && pWidget->GetUI() ? static_cast<Ui::CDynaChunkPropDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
    if (!pUI)
        return pWidget;
    elementdialogs::RegisterSpinEdit(pUI->spinBoxStart, IDC_START_EDIT);
    elementdialogs::RegisterSpinEdit(pUI->spinBoxEnd, IDC_END_EDIT);
    pUI->labelStart->hide();
    pUI->labelEnd->hide();
    QObject::connect(pUI->btnDefault, &QPushButton::clicked, pWidget, [this]() { OnBackToDefault(); });
    QObject::connect(pUI->btnResetDefaults, &QPushButton::clicked, pWidget, [this]() { OnResetDefaults(); });
    QObject::connect(pUI->none, &QCheckBox::toggled, pWidget, [this](bool) { UpdateNoneState(); });
    QObject::connect(pUI->spinBoxStart, &QSpinBox::valueChanged, pWidget, [this](int v) { OnStartNumberChanged(v); });
    QObject::connect(pUI->spinBoxEnd, &QSpinBox::valueChanged, pWidget, [this](int v) { OnEndNumberChanged(v); });
    return pWidget;
}

void CDynaChunkPropDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    auto* pUI = elementdialogs::FormOf<Ui::CDynaChunkPropDlg>(*this);
    SignalBlocker blocker({pUI ? pUI->spinBoxStart : nullptr, pUI ? pUI->spinBoxEnd : nullptr});
    DDX_Control(pDX, IDC_NONE, m_btnNone);
    DDX_Control(pDX, IDC_END_EDIT, m_editEnd);
    DDX_Control(pDX, IDC_START_EDIT, m_editStart);
    DDX_Control(pDX, IDC_END_SLIDER, m_sliderEnd);
    DDX_Control(pDX, IDC_START_SLIDER, m_sliderStart);
    DDX_Control(pDX, IDC_APPLY_ALL, m_btnApplyAll);
    DDX_Control(pDX, IDC_UNCOMMON_NAME, m_editUncommonName);
    DDX_Control(pDX, IDC_UNCOMMON_LABEL, m_staticUncommon);
    DDX_Control(pDX, IDC_UNCOMMON_HINT, m_staticUncommonHint);
    DDX_Control(pDX, IDC_APPLY_TO_LIB, m_btnApplyToLib);
    DDX_Control(pDX, IDC_RESET_DEFAULTS, m_btnResetDefaults);
    DDX_Check(pDX, IDC_APPLY_ALL, m_bApplyAll);
    DDX_Text(pDX, IDC_START_NAME, m_strStartName);
    DDX_Text(pDX, IDC_END_NAME, m_strEndName);
    DDX_Check(pDX, IDC_APPLY_TO_LIB, m_bApplyToLib);
    DDX_Check(pDX, IDC_NONE, m_bNone);
    DDX_Slider(pDX, IDC_START_SLIDER, m_nStart);
    DDX_Slider(pDX, IDC_END_SLIDER, m_nEnd);
    DDX_Text(pDX, IDC_START_EDIT, m_nStartEdit);
    DDX_Text(pDX, IDC_END_EDIT, m_nEndEdit);
    DDX_Text(pDX, IDC_UNCOMMON_NAME, m_strUncommonName);
}

BOOL CDynaChunkPropDlg::OnInitDialog()
{
    using elementdialogs::ShowItem;
    if (auto* pUI = elementdialogs::FormOf<Ui::CDynaChunkPropDlg>(*this)) {
        SignalBlocker blocker({pUI->slider1, pUI->slider2, pUI->spinBoxStart, pUI->spinBoxEnd});
        pUI->slider2->setRange(m_nMin, m_nMax);
        pUI->slider1->setRange(m_nMin, m_nMax);
        pUI->spinBoxStart->setRange(m_nMin, m_nMax);
        pUI->spinBoxEnd->setRange(m_nMin, m_nMax);
    }
    CDialog::OnInitDialog();
    if (auto* pUI = elementdialogs::FormOf<Ui::CDynaChunkPropDlg>(*this)) {
        pUI->labelStart->setVisible(m_bShowPercent);
        pUI->labelEnd->setVisible(m_bShowPercent);
    }
    SetWindowText(m_strCaption);
    SetDlgItemText(IDC_APPLY_ALL, m_strApplyAllText);
    m_nStartEdit = m_nStart;
    m_nEndEdit = m_nEnd;
    if (m_bHideNone)
        ShowItem(*this, IDC_NONE, false);
    else
        SetDlgItemText(IDC_NONE, m_strNoneText);
    if (auto* pUI = elementdialogs::FormOf<Ui::CDynaChunkPropDlg>(*this)) {
        if (m_bHideStart) {
            pUI->slider1->hide();
            pUI->spinBoxStart->hide();
            pUI->labelStart->hide();
        }
        if (m_bHideEnd) {
            pUI->slider2->hide();
            pUI->spinBoxEnd->hide();
            pUI->labelEnd->hide();
        }
    }
    if (!m_bShowUncommonName) {
        ShowItem(*this, IDC_UNCOMMON_NAME, false);
        ShowItem(*this, IDC_UNCOMMON_LABEL, false);
        ShowItem(*this, IDC_UNCOMMON_HINT, false);
    }
    if (!m_bShowApplyAll)
        ShowItem(*this, IDC_APPLY_ALL, false);
    if (!m_bShowApplyToLib)
        ShowItem(*this, IDC_APPLY_TO_LIB, false);
    if (!m_bShowResetDefaults)
        ShowItem(*this, IDC_RESET_DEFAULTS, false);
    UpdateData(FALSE);
    if (!m_bHideNone)
        UpdateNoneState();
    // The sliders' actions reach the horizontal-scroll handler.
    QObject::disconnect(m_connStart);
    QObject::disconnect(m_connEnd);
    const auto toScroll = [this](UINT nCode, UINT nPos, CSliderCtrl* pSlider) {
        OnHScroll(static_cast<int>(nCode), static_cast<int>(nPos), pSlider);
    };
    m_connStart = QObject::connect(&m_sliderStart, &CSliderCtrl::sliderActionTriggered, &m_sliderStart, toScroll);
    m_connEnd = QObject::connect(&m_sliderEnd, &CSliderCtrl::sliderActionTriggered, &m_sliderEnd, toScroll);
    return TRUE;
}

void CDynaChunkPropDlg::UpdateNoneState()
{
    m_sliderEnd.EnableWindow(IsDlgButtonChecked(IDC_NONE) ? FALSE : TRUE);
}

void CDynaChunkPropDlg::OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    if (pScrollBar == &m_sliderStart || pScrollBar == &m_sliderEnd)
        LinkValues(pScrollBar->GetDlgCtrlID());
    CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
}

void CDynaChunkPropDlg::LinkValues(int nMovedID)
{
    UpdateData(TRUE);
    const bool bEndMoved = nMovedID == IDC_END_SLIDER;
    if (m_bIncreasing && m_nEnd < m_nStart) {
        if (bEndMoved)
            m_nStart = m_nEnd;
        else
            m_nEnd = m_nStart;
    }
    if (m_bDecreasing && m_nStart < m_nEnd) {
        if (bEndMoved)
            m_nStart = m_nEnd;
        else
            m_nEnd = m_nStart;
    }
    m_nStartEdit = m_nStart;
    m_nEndEdit = m_nEnd;
    UpdateData(FALSE);
}

void CDynaChunkPropDlg::FollowTypedValue(bool bEndMoved)
{
    UpdateData(TRUE);
    int& follower = bEndMoved ? m_nStart : m_nEnd;
    if (m_bIncreasing && m_nEnd < m_nStart)
        follower = bEndMoved ? m_nEnd : m_nStart;
    if (m_bDecreasing && m_nStart < m_nEnd)
        follower = bEndMoved ? m_nEnd : m_nStart;
    m_nStartEdit = m_nStart;
    m_nEndEdit = m_nEnd;
    UpdateData(FALSE);
}

void CDynaChunkPropDlg::OnStartNumberChanged(int nValue)
{
    m_sliderStart.SetPos(nValue);
    FollowTypedValue(false);
}

void CDynaChunkPropDlg::OnEndNumberChanged(int nValue)
{
    m_sliderEnd.SetPos(nValue);
    FollowTypedValue(true);
}

void CDynaChunkPropDlg::OnBackToDefault()
{
    // What the user typed elsewhere stays.
    if (!UpdateData(TRUE))
        return;
    m_nStart = m_nStartEdit = m_nDefaultStart;
    m_nEnd = m_nEndEdit = m_nDefaultEnd;
    if (!m_bHideNone)
        m_bNone = m_bDefaultNone ? 1 : 0;
    UpdateData(FALSE);
    if (!m_bHideNone)
        UpdateNoneState();
}

void CDynaChunkPropDlg::OnResetDefaults()
{
    m_nDefaultStart = m_nFactoryStart;
    m_nDefaultEnd = m_nFactoryEnd;
    m_bDefaultsReset = true;
    if (!m_bHideNone)
        m_bDefaultNone = m_bFactoryNone;
}

void CDynaChunkPropDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    m_strUncommonName.TrimLeft();
    m_strUncommonName.TrimRight();
    UpdateData(FALSE);
    CDialog::OnOK();
}

} // namespace bv
