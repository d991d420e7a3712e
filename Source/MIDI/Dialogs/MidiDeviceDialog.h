// "Playback Setup": the MIDI output devices with a check box each (checked
// is an enabled port), the settings page of the highlighted device, and on
// OK or Apply the enabled set stored in the profile and handed to the port
// manager.
#pragma once

#include "Controls/ScrollListBox.h"
#include "Dialog.h"
#include "MIDI/Playback/MidiPlayback.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Ui {
class CMidiDeviceDlg;
} // namespace Ui

namespace bv {

class CFluidSynthPlaybackSetupWidget;

class CMidiDeviceDialog : public CDialog
{
    Q_OBJECT

public:
    static constexpr UINT IDD = 20602;
    static constexpr int IDC_LIST_OUTPUT = 20978;
    // Rows for at most this many records, "MIDI Mapper" included.
    static constexpr int kMaxRecords = 32;

    explicit CMidiDeviceDialog(CWnd* pParent);
    ~CMidiDeviceDialog() override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    void LoadDevices();
    void FillDeviceList();
    void UpdateSettingsPage();
    void ApplySettings();
    void OnRefresh();
    void OnSelectionChanged();
    BOOL IsDeviceSelected(int nDeviceId) const;
    // The saved selection's ports over a fresh device list.
    static std::uint32_t ReadEnabledPorts();

    std::uint32_t m_portMask = 0;
    std::vector<MidiOutputDevice> m_devices;
    CCheckScrollListBox m_deviceList;

private:
    BVQtDialog* CreateDialogUI();
    Ui::CMidiDeviceDlg* Form() const;
    CFluidSynthPlaybackSetupWidget* m_pFluidPage = nullptr;
};

// What the application does after a new device set-up was applied to the
// port manager (every open document takes it); returns the hook it replaces.
using PlaybackSetupAppliedHook = std::function<void()>;
PlaybackSetupAppliedHook SetPlaybackSetupAppliedHook(PlaybackSetupAppliedHook hook);

// The main window's devices command: the dialog, modal, without a parent.
INT_PTR DoMidiDeviceDialog();

} // namespace bv
