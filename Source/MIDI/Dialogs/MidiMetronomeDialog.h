// "Metronome Settings": whether and how the sequencer clicks (keys and
// volumes of both beats, port, channel, lead-in and synchronisation). Modal;
// OK writes the settings, Cancel writes nothing.
#pragma once

#include "Controls/ComboBox.h"
#include "Controls/SpinButtonCtrl.h"
#include "Dialog.h"

namespace Ui {
class CMidiMetronomeDialog;
} // namespace Ui

namespace bv {

class CButton;

class CMidiMetronomeDialog : public CDialog
{
    Q_OBJECT

public:
    static constexpr UINT IDD = 20618;
    static constexpr int IDC_CHANNEL = 20905;
    static constexpr int IDC_METRONOME = 21032;
    static constexpr int IDC_STEP = 21033;
    static constexpr int IDC_PORT = 21034;
    static constexpr int IDC_SYNCHRO = 21035;
    static constexpr int IDC_LEAD_IN_EDIT = 21036;
    static constexpr int IDC_LEAD_IN = 21037;
    static constexpr int IDC_PRIMARY_ON = 21038;
    static constexpr int IDC_PRIMARY_PITCH = 21039;
    static constexpr int IDC_PRIMARY_VOLUME_EDIT = 21040;
    static constexpr int IDC_PRIMARY_VOLUME = 21041;
    static constexpr int IDC_SECONDARY_ON = 21042;
    static constexpr int IDC_SECONDARY_PITCH = 21043;
    static constexpr int IDC_SECONDARY_VOLUME_EDIT = 21044;
    static constexpr int IDC_SECONDARY_VOLUME = 21045;

    explicit CMidiMetronomeDialog(CWnd* pParent);
    ~CMidiMetronomeDialog() override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    virtual void OnMetronomeClicked();
    virtual void OnStepClicked();
    virtual void OnSynchroClicked();
    virtual void OnPortChanged();
    virtual void OnChannelChanged();
    virtual void OnPrimaryPitchChanged();
    virtual void OnSecondaryPitchChanged();
    void OnLeadInChanged(int nValue);

    int m_metronomeOn;
    int m_primaryOn;
    int m_secondaryOn;
    int m_synchroOn;
    int m_leadIn;
    int m_primaryVolume;
    int m_secondaryVolume;
    int m_channel;
    int m_stepOn = FALSE;
    int m_port;
    int m_primaryPitch;
    int m_secondaryPitch;

    CComboBox m_comboChannel;
    CComboBox m_comboPort;
    CComboBox m_comboPrimaryPitch;
    CComboBox m_comboSecondaryPitch;
    CSpinButtonCtrl m_spinLeadIn;
    CSpinButtonCtrl m_spinPrimaryVolume;
    CSpinButtonCtrl m_spinSecondaryVolume;

private:
    BVQtDialog* CreateDialogUI();
    Ui::CMidiMetronomeDialog* Form() const;
    // Both pitch lists for the chosen port and channel, reselected.
    void FillPitchLists();
    // A check box of the form set without running its handler.
    void SetCheck(int nID, int bChecked);
    int m_nQuiet = 0;
};

// The score document's metronome command: runs the dialog modally.
void RunMidiMetronomeDialog();

} // namespace bv
