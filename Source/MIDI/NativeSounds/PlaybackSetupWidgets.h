// The settings pages the MIDI device dialog shows for a software device:
// the FluidSynth page of "Soundfont A" to "Soundfont D" with its soundfont
// library dialog.
#pragma once

#include "MIDI/NativeSounds/FluidSynthDevice.h"

#include "Dialog.h"
#include "FormWidget.h"

namespace Ui {
class CFluidSynthPlaybackSetupWidget;
class CFluidSynthSoundfontsLibraryDlg;
} // namespace Ui

namespace bv {

// A device settings page of the MIDI device dialog.
class IPlaybackSetupWidget
{
public:
    virtual ~IPlaybackSetupWidget() = default;
    // Writes the page's controls into the settings.
    virtual void Apply() = 0;
    // Fills the page's controls from the settings.
    virtual void Load() = 0;
};

class CFluidSynthPlaybackSetupWidget : public BVQtFormWidget, public IPlaybackSetupWidget
{
public:
    explicit CFluidSynthPlaybackSetupWidget(QWidget* pParent = nullptr);

    void Apply() override;
    void Load() override;
    // Edits the device of these settings from now on, and loads it.
    void SetDevice(int nSettingsId, int nSoundfontsId);

    void LoadControls();
    void SelectCurrentSoundfont();
    // Runs the library dialog; after OK the list shows the new library.
    void OpenLibrary();

    Ui::CFluidSynthPlaybackSetupWidget* GetForm() const;

private:
    CFluidSynthSoundfontsManager library;
    CFluidSynthSettingsManager settings;
    CFluidSynthSoundfontsManager soundfonts;
};

class CFluidSynthSoundfontsLibraryDlg : public CDialog
{
    Q_OBJECT
public:
    explicit CFluidSynthSoundfontsLibraryDlg(CWnd* pParent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;

    void OnAdd();
    void OnRemove();
    void OnReset();
    Ui::CFluidSynthSoundfontsLibraryDlg* GetForm() const;

private:
    BVQtDialog* CreateDialogUI();

    CFluidSynthSoundfontsManager library;
};

} // namespace bv
