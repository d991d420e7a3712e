#include "MIDI/NativeSounds/NativeSoundsPlayer.h"

#include "Logging.h"

#include "MIDI/NativeSounds/FluidSynthDevice.h"
#include "MIDI/Timer/Timer16.h"
#include "Score/Model/Properties.h"

#include "AfxGeometry.h"
#include "ScreenUtilities.h"
#include "Wnd.h"

#include <cstring>
#include <mutex>
#include <utility>

namespace bv {

namespace nativesounds {

struct SlotInfo
{
    const char* logName;
    int settingsId;
    int soundfontsId;
};

constexpr SlotInfo kSlots[NativeSoundsPlayer::kDeviceCount] = {
    {"FluidSynth Device", 8364, 8363},
    {"FluidSynth Device 2", 8380, 8379},
    {"FluidSynth Device 3", 8382, 8381},
    {"FluidSynth Device 4", 8384, 8383},
    {"VST Device", 0, 0},
};

MIDIOUTCAPSA MakeCaps(const char* pszName, DWORD dwSupport)
{
    MIDIOUTCAPSA caps{};
    std::strncpy(caps.szPname, pszName, sizeof caps.szPname - 1);
    caps.wTechnology = 7; // software synthesizer
    caps.wNotes = 0;
    caps.dwSupport = dwSupport;
    return caps;
}

const std::array<MIDIOUTCAPSA, NativeSoundsPlayer::kDeviceCount>& Capabilities()
{
    static const std::array<MIDIOUTCAPSA, NativeSoundsPlayer::kDeviceCount> caps = {
        MakeCaps("Soundfont A", 5), MakeCaps("Soundfont B", 5), MakeCaps("Soundfont C", 5),
        MakeCaps("Soundfont D", 5), MakeCaps("VST", 0)};
    return caps;
}

VstDeviceFactory& VstFactory()
{
    static VstDeviceFactory s_factory;
    return s_factory;
}

std::string LogName(const CNativeSoundsDevice* pDevice)
{
    return NativeSoundsDeviceName(pDevice ? pDevice->GetIndex() : -1).GetString();
}

} // namespace nativesounds

#define NS_LOG(severity, text) NativeSoundsLog(severity, __FILE__, __LINE__, text)

// ---------------------------------------------------------------------------

CNativeSoundsDevice::CNativeSoundsDevice(int nIndex) : m_nIndex(nIndex) {}

CNativeSoundsDevice::~CNativeSoundsDevice() = default;

bool CNativeSoundsDevice::SendShortMessage(DWORD dwMessage)
{
    if ((dwMessage & 0xF0u) == 0x90u) {
        const DWORD dwVelocity = (dwMessage >> 16) & 0xFFu;
        const DWORD dwExpression =
            (dwMessage & 0xFF000000u) | (dwVelocity << 16) | (11u << 8) | 0xB0u | (dwMessage & 0x0Fu);
        if (!PlayShortMessage(dwExpression))
            return false;
        if (dwVelocity <= 90)
            dwMessage = (dwMessage & ~0x00FF0000u) | ((dwVelocity * 70 / 90) << 16);
    }
    return PlayShortMessage(dwMessage);
}

void CNativeSoundsDevice::StartFileRender(const CString&) {}

void CNativeSoundsDevice::StopFileRender() {}

CAudioFileWriter* CNativeSoundsDevice::GetFileWriter()
{
    return nullptr;
}

std::unique_ptr<CWnd> CNativeSoundsDevice::CreateEditor(UINT)
{
    return nullptr;
}

bool CNativeSoundsDevice::ShowEditor(UINT nPlugin, const int* pTop)
{
    auto it = m_editors.find(nPlugin);
    if (it == m_editors.end()) {
        std::unique_ptr<CWnd> pWnd = CreateEditor(nPlugin);
        if (!pWnd || !pWnd->m_hWnd)
            return false;
        it = m_editors.emplace(nPlugin, std::move(pWnd)).first;
    }
    CWnd* pWnd = it->second.get();
    if (pTop) {
        CRect work;
        GetPrimaryScreenWorkArea(&work);
        CRect frame;
        pWnd->GetWindowRect(&frame);
        pWnd->SetWindowPos(nullptr, work.right - frame.Width(), *pTop, 0, 0, 0x1 | 0x4);
    }
    pWnd->ShowWindow(5);
    return true;
}

bool CNativeSoundsDevice::HideEditor(UINT nPlugin)
{
    auto it = m_editors.find(nPlugin);
    if (it == m_editors.end())
        return false;
    it->second->ShowWindow(0);
    return true;
}

bool CNativeSoundsDevice::IsEditorVisible(UINT nPlugin) const
{
    auto it = m_editors.find(nPlugin);
    return it != m_editors.end() && it->second->m_hWnd && it->second->m_hWnd->isVisible();
}

void CNativeSoundsDevice::CloseEditors()
{
    for (auto& [nPlugin, pWnd] : m_editors)
        pWnd->OnClose();
    m_editors.clear();
}

// ---------------------------------------------------------------------------

CString NativeSoundsDeviceName(int nIndex)
{
    if (nIndex < 0 || nIndex >= NativeSoundsPlayer::kDeviceCount)
        return CString();
    return CString(nativesounds::kSlots[nIndex].logName);
}

VstDeviceFactory SetVstDeviceFactory(VstDeviceFactory factory)
{
    return std::exchange(nativesounds::VstFactory(), std::move(factory));
}

void NativeSoundsLog(int nSeverity, const char* pszFile, int nLine, const std::string& strText)
{
    if (logging::ShouldCreateLogMessage(nSeverity))
        logging::LogMessage(pszFile, nLine, nSeverity).stream() << strText;
}

bool NativeSoundsVerbose(const char*)
{
    return logging::ShouldCreateLogMessage(logging::kLogVerbose);
}

// ---------------------------------------------------------------------------

namespace NativeSoundsPlayer {

DeviceTable& GetDeviceTable()
{
    static DeviceTable* s_pTable = new DeviceTable;
    return *s_pTable;
}

CNativeSoundsDevice* GetDevice(int nIndex)
{
    if (nIndex < 0 || nIndex >= kDeviceCount)
        return nullptr;
    return GetDeviceTable()[size_t(nIndex)].get();
}

std::vector<CString> GetDefaultOutputDevices()
{
    const auto& caps = nativesounds::Capabilities();
    return {CString(caps[0].szPname), CString(caps[1].szPname)};
}

void ReleaseDevices()
{
    DeviceTable& table = GetDeviceTable();
    for (auto& pDevice : table)
        if (pDevice)
            pDevice->Stop();
    for (auto& pDevice : table)
        pDevice.reset();
}

UINT MidiOutGetNumDevs()
{
    return kDeviceCount;
}

MMRESULT MidiOutGetDevCaps(UINT nDevice, LPMIDIOUTCAPSA pCaps, UINT nSize)
{
    if (!pCaps || nSize != sizeof(MIDIOUTCAPSA))
        return 11;
    if (nDevice >= UINT(kDeviceCount))
        return MMSYSERR_BADDEVICEID;
    std::memcpy(pCaps, &nativesounds::Capabilities()[nDevice], sizeof(MIDIOUTCAPSA));
    return MMSYSERR_NOERROR;
}

MMRESULT MidiOutOpen(void** ppDevice, UINT nDevice, DWORD_PTR, DWORD_PTR, DWORD)
{
    if (nDevice >= UINT(kDeviceCount))
        return MMSYSERR_BADDEVICEID;
    if (!ppDevice)
        return 11;
    std::unique_ptr<CNativeSoundsDevice> pDevice;
    const nativesounds::SlotInfo& slot = nativesounds::kSlots[nDevice];
    if (nDevice < 4)
        pDevice = std::make_unique<CFluidSynthDevice>(int(nDevice), slot.settingsId, slot.soundfontsId);
    else if (const VstDeviceFactory& factory = nativesounds::VstFactory())
        pDevice.reset(factory(int(nDevice)));
    if (!pDevice)
        return MMSYSERR_NOMEM;
    const std::string strName = slot.logName;
    if (!pDevice->Start()) {
        NS_LOG(2, strName + " initialization failed");
        pDevice->Stop();
        return 68;
    }
    NS_LOG(0, strName + " was successfully initialized");
    *ppDevice = pDevice.get();
    GetDeviceTable()[nDevice] = std::move(pDevice);
    return MMSYSERR_NOERROR;
}

MMRESULT MidiOutClose(void* pHandle)
{
    auto* pDevice = static_cast<CNativeSoundsDevice*>(pHandle);
    if (!pDevice) {
        NS_LOG(2, "Closing attempt of invalid output device handle");
        return MMSYSERR_INVALHANDLE;
    }
    const std::string strName = nativesounds::LogName(pDevice);
    if (!pDevice->Stop()) {
        NS_LOG(2, strName + " cannot be finalized");
        return 65;
    }
    const int nIndex = pDevice->GetIndex();
    DeviceTable& table = GetDeviceTable();
    // The table owns what it opened; anything else is not ours to delete.
    if (nIndex >= 0 && nIndex < kDeviceCount && table[size_t(nIndex)].get() == pDevice)
        table[size_t(nIndex)].reset();
    NS_LOG(0, strName + " was successfully closed");
    return MMSYSERR_NOERROR;
}

MMRESULT MidiOutReset(void* pHandle)
{
    auto* pDevice = static_cast<CNativeSoundsDevice*>(pHandle);
    if (!pDevice)
        return MMSYSERR_INVALHANDLE;
    if (pDevice->Reset())
        NS_LOG(0, nativesounds::LogName(pDevice) + " was successfully reset");
    return MMSYSERR_NOERROR;
}

MMRESULT MidiOutShortMsg(void* pHandle, DWORD dwMessage)
{
    auto* pDevice = static_cast<CNativeSoundsDevice*>(pHandle);
    if (!pDevice)
        return MMSYSERR_INVALHANDLE;
    return pDevice->SendShortMessage(dwMessage) ? MMSYSERR_NOERROR : 67;
}

MMRESULT MidiOutGetVolume(void* pHandle, DWORD* pVolume)
{
    auto* pDevice = static_cast<CNativeSoundsDevice*>(pHandle);
    if (!pDevice)
        return MMSYSERR_INVALHANDLE;
    DWORD dwVolume = 0;
    if (!pDevice->GetVolume(dwVolume))
        return MMSYSERR_NOTSUPPORTED;
    if (pVolume)
        *pVolume = dwVolume;
    return MMSYSERR_NOERROR;
}

MMRESULT MidiOutSetVolume(void* pHandle, DWORD dwVolume)
{
    auto* pDevice = static_cast<CNativeSoundsDevice*>(pHandle);
    if (!pDevice)
        return MMSYSERR_INVALHANDLE;
    return pDevice->SetVolume(dwVolume) ? MMSYSERR_NOERROR : MMSYSERR_NOTSUPPORTED;
}

void RegisterWithSequencer()
{
    RegisterCustomMidiOutGetNumDevsProc16(&MidiOutGetNumDevs);
    RegisterCustomMidiOutGetDevCapsAProc16(&MidiOutGetDevCaps);
    RegisterCustomMidiOutOpenProc16(&MidiOutOpen);
    RegisterCustomMidiOutCloseProc16(&MidiOutClose);
    RegisterCustomMidiOutResetProc16(&MidiOutReset);
    RegisterCustomMidiOutShortMsgProc16(&MidiOutShortMsg);
    RegisterCustomMidiOutGetVolumeProc16(&MidiOutGetVolume);
    RegisterCustomMidiOutSetVolumeProc16(&MidiOutSetVolume);
}

} // namespace NativeSoundsPlayer

// ---------------------------------------------------------------------------

void CPropertyStringManager::Load()
{
    IPropertiesOwner* pOwner = GetGlobalApp();
    Parse(pOwner ? std::string(pOwner->GetSettingString(UINT(propertyId)).GetString()) : std::string());
}

void CPropertyStringManager::Save() const
{
    if (IPropertiesOwner* pOwner = GetGlobalApp())
        pOwner->SetSettingString(UINT(propertyId), CString(Serialize().c_str()));
}

} // namespace bv
