#include "MIDI/NativeSounds/Vst/VstDevice.h"

#include "MIDI/NativeSounds/Vst/VstEditorWnd.h"
#include "MIDI/Playback/MidiPortManager.h"

namespace bv {

CVstDevice::CVstDevice(int nIndex) : CNativeSoundsDevice(nIndex) {}

CVstDevice::~CVstDevice()
{
    // The editor windows go while their plug-in is still there.
    CloseEditors();
    StopFileRender();
}

bool CVstDevice::Start()
{
    if (!host.Start())
        return false;
    return host.GetEngine().StartTimer();
}

bool CVstDevice::Stop()
{
    CloseEditors();
    if (!host.GetEngine().StopTimer())
        return false;
    return host.Stop();
}

bool CVstDevice::Reset()
{
    if (!host.GetEngine().StopTimer())
        return false;
    return host.GetEngine().StartTimer();
}

bool CVstDevice::GetVolume(DWORD& dwVolume)
{
    dwVolume = 0xFFFFFFFFu;
    return false;
}

bool CVstDevice::SetVolume(DWORD)
{
    return true;
}

void CVstDevice::StartFileRender(const CString& strOutputPath)
{
    auto pWriter = std::make_unique<CWaveFileWriter>(strOutputPath);
    host.GetEngine().SetFileWriter(pWriter.get());
    fileWriter = std::move(pWriter);
}

void CVstDevice::StopFileRender()
{
    if (!fileWriter)
        return;
    host.GetEngine().SetFileWriter(nullptr);
    fileWriter->EndOfInput();
    fileWriter.reset();
}

CAudioFileWriter* CVstDevice::GetFileWriter()
{
    return fileWriter.get();
}

bool CVstDevice::CanRenderToFile()
{
    for (int i = 0; i < host.GetPluginCount(); ++i)
        if (CVstPluginImpl* pPlugin = host.GetPlugin(i); pPlugin && pPlugin->IsLoaded())
            return true;
    return false;
}

bool CVstDevice::PlayShortMessage(DWORD dwMessage)
{
    return host.GetEngine().PostMidiMessage(dwMessage);
}

std::unique_ptr<CWnd> CVstDevice::CreateEditor(UINT nPlugin)
{
    auto pWnd = std::make_unique<CVstEditorWnd>();
    CVstPluginImpl* pPlugin = host.GetPlugin(int(nPlugin));
    if (!pPlugin || !pPlugin->GetEffect().HasEditor() || !pPlugin->GetEffect().GetEditorLink())
        return nullptr;
    CVstEffect& effect = pPlugin->GetEffect();
    CRect rect;
    effect.GetEditorRect(rect);
    if (!pWnd->OpenEditor(effect.GetEditorLink(), rect, nullptr))
        return nullptr;
    std::string strName;
    effect.GetEffectName(strName);
    pWnd->SetWindowText(strName.c_str());
    pWnd->ShowWindow(0);
    return pWnd;
}

void RegisterVstDevice()
{
    SetVstDeviceFactory([](int nIndex) -> CNativeSoundsDevice* { return new CVstDevice(nIndex); });
    SetVstDeviceOpenQuery([]() { return NativeSoundsPlayer::GetDevice(4) != nullptr; });
}

} // namespace bv
