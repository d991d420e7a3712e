// The FluidSynth software synthesizer behind "Soundfont A" to "Soundfont D",
// and the two string settings it is built from: FluidSynth settings as
// "key:value" pairs and the list of soundfonts to load.
#pragma once

#include "MIDI/NativeSounds/AudioJobSupport.h"
#include "MIDI/NativeSounds/NativeSoundsPlayer.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_audio_driver_t;

class QListWidget;

namespace bv {

class CFluidSynthFileWriter;
class IPropertiesOwner;

// Key/value pairs in byte order of the keys, stored as
// "key:value;key:value" without escaping.
class CFluidSynthSettingsManager : public CPropertyStringManager
{
public:
    explicit CFluidSynthSettingsManager(int nPropertyId) : CPropertyStringManager(nPropertyId) {}

    void Parse(const std::string& strText) override;
    std::string Serialize() const override;

    void Set(const std::string& strKey, const std::string& strValue);
    void SetInt(const std::string& strKey, int nValue);
    void SetFloat(const std::string& strKey, float fValue);
    bool Contains(const std::string& strKey) const;
    // Empty when the key is absent.
    std::string Get(const std::string& strKey) const;
    const std::map<std::string, std::string>& GetItems() const { return m_items; }

private:
    std::map<std::string, std::string> m_items;
};

// The soundfonts of a device or of the library: the default names bare,
// any other soundfont by its full path; stored joined with ";".
class CFluidSynthSoundfontsManager : public CPropertyStringManager
{
public:
    explicit CFluidSynthSoundfontsManager(int nPropertyId) : CPropertyStringManager(nPropertyId) {}

    void Parse(const std::string& strText) override;
    std::string Serialize() const override;

    int GetCount() const { return int(m_entries.size()); }
    // The file to load: a default name in the resources folder, else the
    // entry itself; empty beyond the list.
    std::string GetPath(int nIndex) const;
    bool IsDefault(int nIndex) const;
    void Add(const std::string& strPath);
    void Clear() { m_entries.clear(); }
    void ResetToDefaults();
    // Loads the manager and shows its entries in the list (text the file
    // name, user data the path, a tool tip for non-default entries).
    void FillList(QListWidget* pList);

private:
    std::vector<std::string> m_entries;
};

// "FluidR3_GM.sf2", "SGM-v2.01-YamahaGrand-Guit-Bass-v2.7.sf2",
// "GeneralUser_GS_v1.442.sf2".
const std::vector<std::string>& DefaultSoundfontNames();
bool IsDefaultSoundfontName(const std::string& strName);
// The resources folder, "/" and the name.
std::string GetSoundfontResourcePath(const std::string& strName);

// The one soundfont a file render plays: the first of the list, or the
// resources' "FluidR3_GM.sf2" for an empty list.
std::string RenderSoundfontPath(const CFluidSynthSoundfontsManager& soundfonts);

// Registration of the settings (in the application's order).
void RegisterSoundfontSettings(IPropertiesOwner& owner);
void RegisterFluidSynthSettings(IPropertiesOwner& owner, int nSettingId);
// Both: the soundfont lists and library, then the four devices' settings.
void RegisterSynthesizerSettings(IPropertiesOwner& owner);

// Applies the pairs to a FluidSynth settings object by FluidSynth's type of
// each key; unknown keys are skipped.
void ApplyFluidSynthSettings(_fluid_hashtable_t* pSettings, const CFluidSynthSettingsManager& manager);

// Set to a folder (tests only), every FluidSynth device plays through
// FluidSynth's file driver into "soundfont-a.raw" (b, c, d by slot) there
// and notes each short message it plays, as six hex digits a line, in
// "soundfont-a.events".
inline constexpr char kTestSoundFolderVariable[] = "BREVISTO_TEST_SOUND_FOLDER";

class CFluidSynthDevice : public CNativeSoundsDevice
{
public:
    CFluidSynthDevice(int nIndex, int nSettingsPropertyId, int nSoundfontsPropertyId);
    ~CFluidSynthDevice() override;

    bool Start() override;
    bool Stop() override;
    bool Reset() override;
    bool GetVolume(DWORD& dwVolume) override;
    bool SetVolume(DWORD dwVolume) override;
    bool SendShortMessage(DWORD dwMessage) override;
    void StartFileRender(const CString& strOutputPath) override;
    void StopFileRender() override;
    CAudioFileWriter* GetFileWriter() override;
    // When the soundfont a file render plays (the first listed) is there.
    bool CanRenderToFile() override;
    bool PlayShortMessage(DWORD dwMessage) override;

    void ApplySettings();
    void LoadSoundfonts();

    int GetSettingsPropertyId() const { return settingsPropertyId; }
    int GetSoundfontsPropertyId() const { return soundfontsPropertyId; }
    // The running synthesizer (null when stopped).
    _fluid_synth_t* GetSynthesizer() const { return m_pSynth; }

private:
    void UseTestSoundFolder();

    int settingsPropertyId;
    int soundfontsPropertyId;
    _fluid_hashtable_t* m_pSettings = nullptr;
    _fluid_synth_t* m_pSynth = nullptr;
    _fluid_audio_driver_t* m_pDriver = nullptr;
    std::unique_ptr<CFluidSynthFileWriter> m_pFileWriter;
    std::mutex m_traceLock;
    audiojob::FilePtr m_trace;
};

} // namespace bv
