#include "MIDI/NativeSounds/FluidSynthDevice.h"

#include "MIDI/NativeSounds/AudioFileWriter.h"
#include "Score/Model/Properties.h"

#include "WinApi/TextEncoding.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QListWidgetItem>

#include <fluidsynth.h>

#include <cstdio>
#include <cstdlib>

namespace bv {

// ---------------------------------------------------------------------------
// Settings strings

void CFluidSynthSettingsManager::Parse(const std::string& strText)
{
    m_items.clear();
    for (const std::string& strItem : SplitString(strText, ';')) {
        const std::vector<std::string> pieces = SplitString(strItem, ':');
        if (pieces.size() >= 2)
            m_items[pieces[0]] = pieces[1];
    }
}

std::string CFluidSynthSettingsManager::Serialize() const
{
    std::vector<std::string> items;
    items.reserve(m_items.size());
    for (const auto& [strKey, strValue] : m_items)
        items.push_back(strKey + ":" + strValue);
    return JoinStrings(items, ';');
}

void CFluidSynthSettingsManager::Set(const std::string& strKey, const std::string& strValue)
{
    m_items[strKey] = strValue;
}

void CFluidSynthSettingsManager::SetInt(const std::string& strKey, int nValue)
{
    Set(strKey, std::to_string(nValue));
}

void CFluidSynthSettingsManager::SetFloat(const std::string& strKey, float fValue)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", double(fValue));
    Set(strKey, buffer);
}

bool CFluidSynthSettingsManager::Contains(const std::string& strKey) const
{
    return m_items.count(strKey) != 0;
}

std::string CFluidSynthSettingsManager::Get(const std::string& strKey) const
{
    auto it = m_items.find(strKey);
    return it == m_items.end() ? std::string() : it->second;
}

// ---------------------------------------------------------------------------
// Soundfont lists

const std::vector<std::string>& DefaultSoundfontNames()
{
    static const std::vector<std::string> names = {"FluidR3_GM.sf2", "SGM-v2.01-YamahaGrand-Guit-Bass-v2.7.sf2",
                                                   "GeneralUser_GS_v1.442.sf2"};
    return names;
}

bool IsDefaultSoundfontName(const std::string& strName)
{
    for (const std::string& strDefault : DefaultSoundfontNames())
        if (strName == strDefault)
            return true;
    return false;
}

std::string GetSoundfontResourcePath(const std::string& strName)
{
    return std::string(GetResourcesDirPath().GetString()) + "/" + strName;
}

std::string RenderSoundfontPath(const CFluidSynthSoundfontsManager& soundfonts)
{
    return soundfonts.GetCount() > 0 ? soundfonts.GetPath(0) : GetSoundfontResourcePath("FluidR3_GM.sf2");
}

void CFluidSynthSoundfontsManager::Parse(const std::string& strText)
{
    m_entries = SplitString(strText, ';');
}

std::string CFluidSynthSoundfontsManager::Serialize() const
{
    return JoinStrings(m_entries, ';');
}

std::string CFluidSynthSoundfontsManager::GetPath(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return std::string();
    const std::string& strEntry = m_entries[size_t(nIndex)];
    return IsDefaultSoundfontName(strEntry) ? GetSoundfontResourcePath(strEntry) : strEntry;
}

bool CFluidSynthSoundfontsManager::IsDefault(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() && IsDefaultSoundfontName(m_entries[size_t(nIndex)]);
}

void CFluidSynthSoundfontsManager::Add(const std::string& strPath)
{
    const std::string strName = GetFileName(CString(strPath.c_str())).GetString();
    m_entries.push_back(IsDefaultSoundfontName(strName) ? strName : strPath);
}

void CFluidSynthSoundfontsManager::ResetToDefaults()
{
    Clear();
    for (const std::string& strName : DefaultSoundfontNames())
        m_entries.push_back(strName);
}

void CFluidSynthSoundfontsManager::FillList(QListWidget* pList)
{
    Load();
    if (!pList)
        return;
    pList->clear();
    for (int i = 0; i < GetCount(); ++i) {
        const QString path = QString::fromStdString(GetPath(i));
        auto* pItem = new QListWidgetItem(GetFileName(CString(path)).ToQString(), pList);
        pItem->setData(Qt::UserRole, path);
        if (!IsDefault(i))
            pItem->setToolTip(path);
    }
}

// ---------------------------------------------------------------------------
// Registration

void RegisterSoundfontSettings(IPropertiesOwner& owner)
{
    const std::vector<std::string>& names = DefaultSoundfontNames();
    const std::pair<UINT, const std::string*> lists[] = {
        {8363, &names[0]}, {8379, &names[1]}, {8381, &names[2]}, {8383, &names[0]}};
    for (const auto& [nId, pName] : lists)
        owner.RegisterString(nId, true, CString(GetSoundfontResourcePath(*pName).c_str()), false);
    CFluidSynthSoundfontsManager library(8392);
    library.ResetToDefaults();
    owner.RegisterString(8392, true, CString(library.Serialize().c_str()), false);
}

void RegisterFluidSynthSettings(IPropertiesOwner& owner, int nSettingId)
{
    CFluidSynthSettingsManager settings(nSettingId);
    settings.SetFloat("synth.gain", 1.0f);
    settings.Set("synth.midi-bank-select", "gs");
    settings.SetInt("synth.chorus.active", 1);
    settings.SetFloat("synth.chorus.depth", 8.0f);
    settings.SetFloat("synth.chorus.level", 2.0f);
    settings.SetInt("synth.chorus.nr", 3);
    settings.SetFloat("synth.chorus.speed", 0.3f);
    owner.RegisterString(UINT(nSettingId), true, CString(settings.Serialize().c_str()), false);
}

void RegisterSynthesizerSettings(IPropertiesOwner& owner)
{
    RegisterSoundfontSettings(owner);
    for (int nId : {8364, 8380, 8382, 8384})
        RegisterFluidSynthSettings(owner, nId);
}

void ApplyFluidSynthSettings(fluid_settings_t* pSettings, const CFluidSynthSettingsManager& manager)
{
    if (!pSettings)
        return;
    for (const auto& [strKey, strValue] : manager.GetItems()) {
        switch (fluid_settings_get_type(pSettings, strKey.c_str())) {
        case FLUID_NUM_TYPE:
            fluid_settings_setnum(pSettings, strKey.c_str(), std::atof(strValue.c_str()));
            break;
        case FLUID_INT_TYPE:
            fluid_settings_setint(pSettings, strKey.c_str(), std::atoi(strValue.c_str()));
            break;
        case FLUID_STR_TYPE:
            fluid_settings_setstr(pSettings, strKey.c_str(), strValue.c_str());
            break;
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// The device

CFluidSynthDevice::CFluidSynthDevice(int nIndex, int nSettingsPropertyId, int nSoundfontsPropertyId)
    : CNativeSoundsDevice(nIndex), settingsPropertyId(nSettingsPropertyId), soundfontsPropertyId(nSoundfontsPropertyId)
{
}

CFluidSynthDevice::~CFluidSynthDevice()
{
    m_pFileWriter.reset();
    Stop();
}

bool CFluidSynthDevice::Start()
{
    Stop();
    m_pSettings = new_fluid_settings();
    if (m_pSettings) {
        ApplySettings();
        UseTestSoundFolder();
        m_pSynth = new_fluid_synth(m_pSettings);
    }
    if (m_pSynth)
        m_pDriver = new_fluid_audio_driver(m_pSettings, m_pSynth);
    // Soundfonts are large: they are read only for a device that can sound.
    if (m_pDriver)
        LoadSoundfonts();
    return m_pSettings && m_pSynth && m_pDriver;
}

void CFluidSynthDevice::UseTestSoundFolder()
{
    const QString folder = qEnvironmentVariable(kTestSoundFolderVariable);
    if (folder.isEmpty() || !m_pSettings)
        return;
    const QString stem = QDir(folder).filePath(QStringLiteral("soundfont-%1").arg(QChar('a' + GetIndex())));
    fluid_settings_setstr(m_pSettings, "audio.driver", "file");
    fluid_settings_setstr(m_pSettings, "audio.file.name", (stem + ".raw").toLocal8Bit().constData());
    fluid_settings_setstr(m_pSettings, "audio.file.type", "raw");
    std::lock_guard<std::mutex> lock(m_traceLock);
    m_trace.reset(std::fopen((stem + ".events").toLocal8Bit().constData(), "a"));
}

bool CFluidSynthDevice::Stop()
{
    if (m_pDriver) {
        delete_fluid_audio_driver(m_pDriver);
        m_pDriver = nullptr;
    }
    if (m_pSynth) {
        delete_fluid_synth(m_pSynth);
        m_pSynth = nullptr;
    }
    if (m_pSettings) {
        delete_fluid_settings(m_pSettings);
        m_pSettings = nullptr;
    }
    return true;
}

bool CFluidSynthDevice::Reset()
{
    return Start();
}

bool CFluidSynthDevice::GetVolume(DWORD& dwVolume)
{
    dwVolume = 0xFFFFFFFFu;
    return false;
}

bool CFluidSynthDevice::SetVolume(DWORD)
{
    return false;
}

bool CFluidSynthDevice::SendShortMessage(DWORD dwMessage)
{
    return PlayShortMessage(dwMessage);
}

void CFluidSynthDevice::StartFileRender(const CString& strOutputPath)
{
    m_pFileWriter = std::make_unique<CFluidSynthFileWriter>(settingsPropertyId, soundfontsPropertyId, strOutputPath);
}

void CFluidSynthDevice::StopFileRender()
{
    m_pFileWriter.reset();
}

CAudioFileWriter* CFluidSynthDevice::GetFileWriter()
{
    return m_pFileWriter.get();
}

bool CFluidSynthDevice::CanRenderToFile()
{
    CFluidSynthSoundfontsManager soundfonts(soundfontsPropertyId);
    soundfonts.Load();
    return QFileInfo(QString::fromStdString(RenderSoundfontPath(soundfonts))).isReadable();
}

void CFluidSynthDevice::ApplySettings()
{
    CFluidSynthSettingsManager settings(settingsPropertyId);
    settings.Load();
    ApplyFluidSynthSettings(m_pSettings, settings);
}

void CFluidSynthDevice::LoadSoundfonts()
{
    CFluidSynthSoundfontsManager soundfonts(soundfontsPropertyId);
    soundfonts.Load();
    for (int i = 0; i < soundfonts.GetCount() && m_pSynth; ++i)
        fluid_synth_sfload(m_pSynth, soundfonts.GetPath(i).c_str(), 1); // a failure is skipped
}

bool CFluidSynthDevice::PlayShortMessage(DWORD dwMessage)
{
    {
        std::lock_guard<std::mutex> lock(m_traceLock);
        if (m_trace) {
            std::fprintf(m_trace.get(), "%06X\n", unsigned(dwMessage & 0xFFFFFFu));
            std::fflush(m_trace.get());
        }
    }
    const int nStatus = int(dwMessage & 0xFFu);
    const int d1 = int((dwMessage >> 8) & 0xFFu);
    const int d2 = int((dwMessage >> 16) & 0xFFu);
    fluid_midi_event_t* pEvent = new_fluid_midi_event();
    if (!pEvent)
        return false;
    bool bConvertible = true;
    fluid_midi_event_set_type(pEvent, nStatus & 0xF0);
    fluid_midi_event_set_channel(pEvent, nStatus & 0x0F);
    switch (nStatus & 0xF0) {
    case 0x80:
    case 0x90:
        fluid_midi_event_set_key(pEvent, d1);
        fluid_midi_event_set_velocity(pEvent, d2);
        break;
    case 0xA0:
        fluid_midi_event_set_key(pEvent, d1);
        fluid_midi_event_set_value(pEvent, d2);
        break;
    case 0xB0:
        fluid_midi_event_set_control(pEvent, d1);
        fluid_midi_event_set_value(pEvent, d2);
        break;
    case 0xC0:
    case 0xD0:
        fluid_midi_event_set_program(pEvent, d1);
        break;
    case 0xE0:
        fluid_midi_event_set_pitch(pEvent, d1 | (d2 << 7));
        break;
    case 0xF0:
        if (nStatus < 0xF8 || nStatus == 0xFD) {
            bConvertible = false;
        } else {
            fluid_midi_event_set_type(pEvent, nStatus);
        }
        break;
    default: // a data byte where the status belongs
        bConvertible = false;
        break;
    }
    bool bResult = false;
    if (bConvertible && m_pSynth)
        bResult = fluid_synth_handle_midi_event(m_pSynth, pEvent) != FLUID_FAILED;
    delete_fluid_midi_event(pEvent);
    return bResult;
}

} // namespace bv
