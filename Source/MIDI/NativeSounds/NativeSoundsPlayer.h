// The software output devices: four FluidSynth synthesizers and the VST
// host, reached by the sequencer through custom output procedures as MIDI
// output devices 0-4, ahead of the hardware outputs. The table owns the
// open devices; opening a port creates and starts one, closing destroys it.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"
#include "WinApi/MidiPorts.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bv {

class CAudioFileWriter;
class CWnd;
class IPropertiesOwner;

class CNativeSoundsDevice
{
public:
    explicit CNativeSoundsDevice(int nIndex);
    virtual ~CNativeSoundsDevice();
    CNativeSoundsDevice(const CNativeSoundsDevice&) = delete;
    CNativeSoundsDevice& operator=(const CNativeSoundsDevice&) = delete;

    // Builds the sound engine; true when it is ready to play.
    virtual bool Start() = 0;
    // Tears the engine down; true when the device may be destroyed.
    virtual bool Stop() = 0;
    virtual bool Reset() = 0;
    // False when the device has no volume of its own.
    virtual bool GetVolume(DWORD& dwVolume) = 0;
    // Left in bits 0-15, right in bits 16-31.
    virtual bool SetVolume(DWORD dwVolume) = 0;
    // A short message from the sequencer: a note-on also sets the
    // expression controller to its velocity and is played softer.
    virtual bool SendShortMessage(DWORD dwMessage);
    virtual void StartFileRender(const CString& strOutputPath);
    virtual void StopFileRender();
    // Owned by the device; null when no file render is set up.
    virtual CAudioFileWriter* GetFileWriter();
    // Whether a file render would have an instrument to play (none here).
    virtual bool CanRenderToFile() { return false; }
    virtual bool PlayShortMessage(DWORD dwMessage) = 0;
    // The editor window of a plug-in; null when there is none.
    virtual std::unique_ptr<CWnd> CreateEditor(UINT nPlugin);

    // Editor windows (GUI thread). With pTop the window is moved to the
    // right edge of the screen's work area at that top coordinate.
    bool ShowEditor(UINT nPlugin, const int* pTop = nullptr);
    bool HideEditor(UINT nPlugin);
    bool IsEditorVisible(UINT nPlugin) const;
    void CloseEditors();

    int GetIndex() const { return m_nIndex; }

private:
    int m_nIndex;
    std::map<UINT, std::unique_ptr<CWnd>> m_editors;
};

// The log name of a slot ("FluidSynth Device", ... "VST Device"); empty for
// any other index.
CString NativeSoundsDeviceName(int nIndex);

// Makes the VST device of slot 4; the VST host registers it. Without it the
// slot cannot be opened (7).
using VstDeviceFactory = std::function<CNativeSoundsDevice*(int nIndex)>;
VstDeviceFactory SetVstDeviceFactory(VstDeviceFactory factory);

// A line of the program's log (severity 0 information, 1 warning, 2 error).
void NativeSoundsLog(int nSeverity, const char* pszFile, int nLine, const std::string& strText);
// Whether verbose lines of the source file are written.
bool NativeSoundsVerbose(const char* pszFile);

namespace NativeSoundsPlayer {

inline constexpr int kDeviceCount = 5;
using DeviceTable = std::array<std::unique_ptr<CNativeSoundsDevice>, kDeviceCount>;

DeviceTable& GetDeviceTable();
// Null when the index is beyond the table or the slot is empty.
CNativeSoundsDevice* GetDevice(int nIndex);
// The devices the MIDI device dialog selects when none was ever chosen.
std::vector<CString> GetDefaultOutputDevices();
// At exit: stops every device, then destroys them all.
void ReleaseDevices();

// The custom output procedures of the sequencer.
UINT MidiOutGetNumDevs();
MMRESULT MidiOutGetDevCaps(UINT nDevice, LPMIDIOUTCAPSA pCaps, UINT nSize);
MMRESULT MidiOutOpen(void** ppDevice, UINT nDevice, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT MidiOutClose(void* pDevice);
MMRESULT MidiOutReset(void* pDevice);
MMRESULT MidiOutShortMsg(void* pDevice, DWORD dwMessage);
MMRESULT MidiOutGetVolume(void* pDevice, DWORD* pVolume);
MMRESULT MidiOutSetVolume(void* pDevice, DWORD dwVolume);

// Registers the eight procedures with the sequencer.
void RegisterWithSequencer();

} // namespace NativeSoundsPlayer

// A configuration object kept as one string setting of the application.
class CPropertyStringManager
{
public:
    explicit CPropertyStringManager(int nPropertyId) : propertyId(nPropertyId) {}

    virtual void Parse(const std::string& strText) = 0;
    virtual std::string Serialize() const = 0;

    // Reads the setting and parses it (an empty text without an application).
    void Load();
    void Save() const;
    int GetPropertyId() const { return propertyId; }

protected:
    ~CPropertyStringManager() = default;

    int propertyId;
};

} // namespace bv
