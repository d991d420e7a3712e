#include "MidiMetronomeDialog.h"

#include "ui_CMidiMetronomeDialog.h"

#include "DataExchange.h"
#include "IO/InstrumentNames.h"
#include "MIDI/Dialogs/MidiDialogSupport.h"
#include "MIDI/Playback/MidiPortManager.h"
#include "MIDI/Playback/PlaybackSettings.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>

namespace bv {

namespace metronome_detail {

constexpr int kMidiMapperId = -1;

// The enabled device record of a port, or null.
const MidiOutputDevice* DeviceOfPort(int nPort)
{
    MidiPortManager* pManager = MidiPortManager::Get();
    if (!pManager)
        return nullptr;
    for (const MidiOutputDevice& device : pManager->GetDevices()) {
        if (device.GetPort() == nPort)
            return &device;
    }
    return nullptr;
}

} // namespace metronome_detail

CMidiMetronomeDialog::CMidiMetronomeDialog(CWnd* pParent)
    : CDialog(IDD, pParent),
      m_metronomeOn(GetPlaybackSettingBool(kSettingMetronomeOn) ? TRUE : FALSE),
      m_primaryOn(GetPlaybackSettingBool(kSettingMetronomePrimaryOn) ? TRUE : FALSE),
      m_secondaryOn(GetPlaybackSettingBool(kSettingMetronomeSecondaryOn) ? TRUE : FALSE),
      m_synchroOn(GetPlaybackSettingBool(kSettingMetronomeSynchro) ? TRUE : FALSE),
      m_leadIn(GetMetronomeLeadIn(0)),
      m_primaryVolume(GetPlaybackSettingInt(kSettingMetronomePrimaryVelocity)),
      m_secondaryVolume(GetPlaybackSettingInt(kSettingMetronomeSecondaryVelocity)),
      m_channel(GetPlaybackSettingInt(kSettingMetronomeChannel)),
      m_port(GetPlaybackSettingInt(kSettingMetronomePort)),
      m_primaryPitch(GetPlaybackSettingInt(kSettingMetronomePrimaryKey)),
      m_secondaryPitch(GetPlaybackSettingInt(kSettingMetronomeSecondaryKey))
{
    for (CSpinButtonCtrl* pSpin : {&m_spinLeadIn, &m_spinPrimaryVolume, &m_spinSecondaryVolume})
        pSpin->m_nKind = ControlKind::Spin;
    for (CComboBox* pCombo : {&m_comboChannel, &m_comboPort, &m_comboPrimaryPitch, &m_comboSecondaryPitch})
        pCombo->m_nKind = ControlKind::Comb;
    RegisterDataExchange();
    mididlg::EnsureControlMap("CMidiMetronomeDialog",
                              {{"checkBoxMetronome", IDC_METRONOME, ControlKind::CBox},
                               {"checkBoxStep", IDC_STEP, ControlKind::CBox},
                               {"checkBoxSynchro", IDC_SYNCHRO, ControlKind::CBox},
                               {"checkBoxPrimaryBeat", IDC_PRIMARY_ON, ControlKind::CBox},
                               {"checkBoxSecondaryBeat", IDC_SECONDARY_ON, ControlKind::CBox},
                               {"comboBoxMIDIChannel", IDC_CHANNEL, ControlKind::Comb},
                               {"comboBoxMIDIPort", IDC_PORT, ControlKind::Comb},
                               {"comboBoxPrimaryPitch", IDC_PRIMARY_PITCH, ControlKind::Comb},
                               {"comboBoxSecondaryPitch", IDC_SECONDARY_PITCH, ControlKind::Comb},
                               {"spinBoxLeadInMeas", IDC_LEAD_IN, ControlKind::Spin},
                               {"spinBoxPrimaryVolume", IDC_PRIMARY_VOLUME, ControlKind::Spin},
                               {"spinBoxSecondaryVolume", IDC_SECONDARY_VOLUME, ControlKind::Spin}});
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CMidiMetronomeDialog::~CMidiMetronomeDialog() = default;

Ui::CMidiMetronomeDialog* CMidiMetronomeDialog::Form() const
{
    return mididlg::FormOf<Ui::CMidiMetronomeDialog>(GetDialogWidget());
}

BVQtDialog* CMidiMetronomeDialog::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CMidiMetronomeDialog>(this);
    auto* pUI = mididlg::FormOf<Ui::CMidiMetronomeDialog>(pWidget);
    if (!pUI)
        return pWidget;
    CWnd::RegisterDlgItem(pUI->spinBoxLeadInMeas->GetMirrorEdit(), IDC_LEAD_IN_EDIT, ControlKind::Edit);
    CWnd::RegisterDlgItem(pUI->spinBoxPrimaryVolume->GetMirrorEdit(), IDC_PRIMARY_VOLUME_EDIT, ControlKind::Edit);
    CWnd::RegisterDlgItem(pUI->spinBoxSecondaryVolume->GetMirrorEdit(), IDC_SECONDARY_VOLUME_EDIT,
                          ControlKind::Edit);
    for (int n = 1; n <= 16; ++n)
        pUI->comboBoxMIDIChannel->addItem(QString::number(n));
    auto quietly = [this](auto fn) {
        return [this, fn]() {
            if (m_nQuiet == 0)
                (this->*fn)();
        };
    };
    connect(pUI->checkBoxMetronome, &QAbstractButton::clicked, this, quietly(&CMidiMetronomeDialog::OnMetronomeClicked));
    connect(pUI->checkBoxStep, &QAbstractButton::clicked, this, quietly(&CMidiMetronomeDialog::OnStepClicked));
    connect(pUI->checkBoxSynchro, &QAbstractButton::clicked, this, quietly(&CMidiMetronomeDialog::OnSynchroClicked));
    connect(pUI->comboBoxMIDIPort, &QComboBox::currentIndexChanged, this,
            quietly(&CMidiMetronomeDialog::OnPortChanged));
    connect(pUI->comboBoxMIDIChannel, &QComboBox::currentIndexChanged, this,
            quietly(&CMidiMetronomeDialog::OnChannelChanged));
    connect(pUI->comboBoxPrimaryPitch, &QComboBox::currentIndexChanged, this,
            quietly(&CMidiMetronomeDialog::OnPrimaryPitchChanged));
    connect(pUI->comboBoxSecondaryPitch, &QComboBox::currentIndexChanged, this,
            quietly(&CMidiMetronomeDialog::OnSecondaryPitchChanged));
    connect(pUI->spinBoxLeadInMeas, &QSpinBox::valueChanged, this, [this](int n) {
        if (m_nQuiet == 0)
            OnLeadInChanged(n);
    });
    connect(pUI->spinBoxPrimaryVolume, &QSpinBox::valueChanged, this, [this](int n) {
        if (m_nQuiet == 0)
            m_primaryVolume = n;
    });
    connect(pUI->spinBoxSecondaryVolume, &QSpinBox::valueChanged, this, [this](int n) {
        if (m_nQuiet == 0)
            m_secondaryVolume = n;
    });
    return pWidget;
}

void CMidiMetronomeDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    ++m_nQuiet;
    DDX_Control(pDX, IDC_CHANNEL, m_comboChannel);
    DDX_Control(pDX, IDC_PORT, m_comboPort);
    DDX_Control(pDX, IDC_PRIMARY_PITCH, m_comboPrimaryPitch);
    DDX_Control(pDX, IDC_SECONDARY_PITCH, m_comboSecondaryPitch);
    DDX_Control(pDX, IDC_LEAD_IN, m_spinLeadIn);
    DDX_Control(pDX, IDC_PRIMARY_VOLUME, m_spinPrimaryVolume);
    DDX_Control(pDX, IDC_SECONDARY_VOLUME, m_spinSecondaryVolume);
    DDX_Check(pDX, IDC_METRONOME, m_metronomeOn);
    DDX_Check(pDX, IDC_PRIMARY_ON, m_primaryOn);
    DDX_Check(pDX, IDC_SECONDARY_ON, m_secondaryOn);
    DDX_Check(pDX, IDC_SYNCHRO, m_synchroOn);
    DDX_Check(pDX, IDC_STEP, m_stepOn);
    DDX_Text(pDX, IDC_LEAD_IN_EDIT, m_leadIn);
    DDX_Text(pDX, IDC_PRIMARY_VOLUME_EDIT, m_primaryVolume);
    DDX_Text(pDX, IDC_SECONDARY_VOLUME_EDIT, m_secondaryVolume);
    DDX_CBIndex(pDX, IDC_CHANNEL, m_channel);
    --m_nQuiet;
}

BOOL CMidiMetronomeDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_spinLeadIn.SetBuddy(GetDlgItem(IDC_LEAD_IN_EDIT));
    m_spinPrimaryVolume.SetBuddy(GetDlgItem(IDC_PRIMARY_VOLUME_EDIT));
    m_spinSecondaryVolume.SetBuddy(GetDlgItem(IDC_SECONDARY_VOLUME_EDIT));
    ++m_nQuiet;
    m_comboPrimaryPitch.ResetContent();
    m_comboSecondaryPitch.ResetContent();
    m_comboPort.ResetContent();
    MidiPortManager* pManager = MidiPortManager::Instance();
    const std::uint32_t nMask = pManager->GetPortMask();
    for (const MidiOutputDevice& device : pManager->GetDevices()) {
        if (!device.IsEnabledIn(nMask) || device.id == metronome_detail::kMidiMapperId)
            continue;
        CString strLetter;
        strLetter.Format("%c", device.GetPort() + 64);
        const int nIndex = m_comboPort.AddString(strLetter);
        m_comboPort.SetItemData(nIndex, static_cast<DWORD_PTR>(device.GetPort()));
        m_comboPort.EnableItem(nIndex, TRUE);
    }
    m_comboPort.SetCurSel(0);
    for (int i = 0; i < m_comboPort.GetCount(); ++i) {
        if (static_cast<int>(m_comboPort.GetItemData(i)) == m_port)
            m_comboPort.SetCurSel(i);
    }
    if (m_comboPort.GetCurSel() >= 0)
        m_port = static_cast<int>(m_comboPort.GetItemData(m_comboPort.GetCurSel()));
    --m_nQuiet;
    FillPitchLists();
    return TRUE;
}

void CMidiMetronomeDialog::FillPitchLists()
{
    const MidiOutputDevice* pDevice = metronome_detail::DeviceOfPort(m_port);
    const BOOL bDrum = pDevice && pDevice->IsDrumChannel(m_channel) ? TRUE : FALSE;
    ++m_nQuiet;
    for (auto [pCombo, nKey] : {std::pair{&m_comboPrimaryPitch, m_primaryPitch},
                                std::pair{&m_comboSecondaryPitch, m_secondaryPitch}}) {
        if (!pCombo->m_hWnd)
            continue;
        pCombo->ResetContent();
        instnames::FillNoteNameCombo(*pCombo, bDrum, instnames::kDrumKindGm);
        pCombo->SetCurSel(127 - nKey);
    }
    --m_nQuiet;
}

void CMidiMetronomeDialog::SetCheck(int nID, int bChecked)
{
    ++m_nQuiet;
    CheckDlgButton(nID, bChecked ? 1 : 0);
    --m_nQuiet;
}

void CMidiMetronomeDialog::OnPortChanged()
{
    const int nSel = m_comboPort.GetCurSel();
    if (nSel >= 0)
        m_port = static_cast<int>(m_comboPort.GetItemData(nSel));
    FillPitchLists();
}

void CMidiMetronomeDialog::OnChannelChanged()
{
    m_channel = m_comboChannel.GetCurSel();
    FillPitchLists();
}

void CMidiMetronomeDialog::OnPrimaryPitchChanged()
{
    const int nSel = m_comboPrimaryPitch.GetCurSel();
    if (nSel >= 0)
        m_primaryPitch = static_cast<int>(m_comboPrimaryPitch.GetItemData(nSel));
}

void CMidiMetronomeDialog::OnSecondaryPitchChanged()
{
    const int nSel = m_comboSecondaryPitch.GetCurSel();
    if (nSel >= 0)
        m_secondaryPitch = static_cast<int>(m_comboSecondaryPitch.GetItemData(nSel));
}

void CMidiMetronomeDialog::OnMetronomeClicked()
{
    m_metronomeOn = m_metronomeOn ? FALSE : TRUE;
    SetCheck(IDC_METRONOME, m_metronomeOn);
    if (m_metronomeOn) {
        m_stepOn = FALSE;
        SetCheck(IDC_STEP, FALSE);
    }
}

void CMidiMetronomeDialog::OnStepClicked()
{
    m_stepOn = m_stepOn ? FALSE : TRUE;
    SetCheck(IDC_STEP, m_stepOn);
    if (m_stepOn) {
        m_metronomeOn = FALSE;
        SetCheck(IDC_METRONOME, FALSE);
    }
}

void CMidiMetronomeDialog::OnSynchroClicked()
{
    m_synchroOn = m_synchroOn ? FALSE : TRUE;
    SetCheck(IDC_SYNCHRO, m_synchroOn);
}

void CMidiMetronomeDialog::OnLeadInChanged(int nValue)
{
    m_leadIn = nValue;
    if (nValue != 0) {
        m_synchroOn = FALSE;
        SetCheck(IDC_SYNCHRO, FALSE);
    }
}

void CMidiMetronomeDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (m_comboPort.GetCurSel() >= 0)
        m_port = static_cast<int>(m_comboPort.GetItemData(m_comboPort.GetCurSel()));
    if (m_comboPrimaryPitch.GetCurSel() >= 0)
        m_primaryPitch = static_cast<int>(m_comboPrimaryPitch.GetItemData(m_comboPrimaryPitch.GetCurSel()));
    if (m_comboSecondaryPitch.GetCurSel() >= 0)
        m_secondaryPitch = static_cast<int>(m_comboSecondaryPitch.GetItemData(m_comboSecondaryPitch.GetCurSel()));
    SetPlaybackSettingBool(kSettingMetronomeOn, m_metronomeOn != 0);
    SetPlaybackSettingBool(kSettingMetronomePrimaryOn, m_primaryOn != 0);
    SetPlaybackSettingBool(kSettingMetronomeSecondaryOn, m_secondaryOn != 0);
    SetPlaybackSettingBool(kSettingMetronomeSynchro, m_synchroOn != 0);
    SetPlaybackSettingInt(kSettingMetronomeLeadIn, m_leadIn);
    SetPlaybackSettingInt(kSettingMetronomePrimaryVelocity, m_primaryVolume);
    SetPlaybackSettingInt(kSettingMetronomeSecondaryVelocity, m_secondaryVolume);
    SetPlaybackSettingInt(kSettingMetronomePrimaryKey, m_primaryPitch);
    SetPlaybackSettingInt(kSettingMetronomeSecondaryKey, m_secondaryPitch);
    SetPlaybackSettingInt(kSettingMetronomeChannel, m_channel);
    SetPlaybackSettingInt(kSettingMetronomePort, m_port);
    CDialog::OnOK();
}

void RunMidiMetronomeDialog()
{
    CMidiMetronomeDialog dialog(nullptr);
    dialog.DoModal();
}

} // namespace bv
