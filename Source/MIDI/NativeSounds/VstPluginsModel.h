// The VST instrument lists (setting 8374, the library, and 1824, the active
// plug-in) in their text form "name|path|type;...", the VST page of the
// playback set-up, the "VST Playback Setup" dialog and the default lists.
#pragma once

#include "MIDI/NativeSounds/NativePluginsManagerWidget.h"

#include "AfxString.h"
#include "Dialog.h"

#include <memory>
#include <vector>

namespace Ui {
class CVstPlaybackSetupDialog;
} // namespace Ui

namespace bv {

class CVstPluginsModel : public CNativePluginsModel
{
public:
    class VstPlugin : public Plugin
    {
    public:
        std::unique_ptr<Plugin> Clone() const override;

        CString path;
    };

    explicit CVstPluginsModel(int nPropertyId);

    void LoadFromString(const CString& strText) override;
    CString SaveToString() const override;
    QString GetToolTip(int nRow) const override;

    // Examines the library with the probe callback; an instrument is added
    // under its effect name. False when it does not load, is no instrument
    // or its name is listed already.
    bool AddPluginFile(const CString& strPath);
    // The entries whose type has a bit of the mask (all for 0).
    std::vector<const VstPlugin*> FindByType(std::uint8_t nMask) const;
};

struct VstPluginLists
{
    CString library;
    CString active;
};

// The instruments found through the two products' registry entries, and
// the first instrument among them as the active one.
VstPluginLists BuildDefaultVstPluginLists();
std::vector<CString> FindDefaultVstInstruments();
// A REG_SZ value under HKEY_LOCAL_MACHINE; false when missing or of
// another type.
bool ReadRegistryString(const char* pszKey, const char* pszValue, CString& strText);

class CVstPluginsManageWidget : public CNativePluginsManagerWidget
{
public:
    explicit CVstPluginsManageWidget(QWidget* pParent = nullptr);

    void AttachModels() override;
    void AddPlugin() override;
    void ResetPlugins() override;

    CVstPluginsModel& GetLibrary() { return library; }
    CVstPluginsModel& GetActive() { return active; }

private:
    CVstPluginsModel library{8374};
    CVstPluginsModel active{1824};
};

class CVstPlaybackSetupDialog : public CDialog
{
public:
    explicit CVstPlaybackSetupDialog(CWnd* pParent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnAdd();
    void OnChange();
    Ui::CVstPlaybackSetupDialog* GetForm() const;
};

// The set-up command's dialog: modal; 1 on OK.
INT_PTR RunVstPlaybackSetupDialog();

} // namespace bv
