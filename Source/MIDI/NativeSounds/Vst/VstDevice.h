// The VST device, slot 4 of the software sound devices: the VST host with
// its render engine behind the device operations.
#pragma once

#include "MIDI/NativeSounds/NativeSoundsPlayer.h"
#include "MIDI/NativeSounds/Vst/VstHost.h"

#include <memory>

namespace bv {

class CVstDevice : public CNativeSoundsDevice
{
public:
    explicit CVstDevice(int nIndex = 4);
    ~CVstDevice() override;

    bool Start() override;
    bool Stop() override;
    bool Reset() override;
    bool GetVolume(DWORD& dwVolume) override;
    bool SetVolume(DWORD dwVolume) override;
    void StartFileRender(const CString& strOutputPath) override;
    void StopFileRender() override;
    CAudioFileWriter* GetFileWriter() override;
    // With a loaded plug-in only: the host alone renders silence.
    bool CanRenderToFile() override;
    bool PlayShortMessage(DWORD dwMessage) override;
    std::unique_ptr<CWnd> CreateEditor(UINT nPlugin) override;

    CVstHost& GetHost() { return host; }

private:
    CVstHost host;
    std::unique_ptr<CWaveFileWriter> fileWriter;
};

// Makes slot 4 open a CVstDevice and tells the port manager when it is open.
void RegisterVstDevice();

} // namespace bv
