// The one object that knows the output devices and decides on which port
// and channel every instrument plays: automatic channel allocation,
// reservations while instruments sound, and the per-channel settings the
// MIDI console shows.
#pragma once

#include "AfxString.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/Playback/MidiPlayback.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace bv {

class CMidi;
class CMidiInstrument;

class MidiPortManager : public IMidiPortManager
{
public:
    // Builds the device list, enables the saved selection, makes the
    // playback object and starts MIDI thru.
    MidiPortManager();
    // A manager over a given device list and mask (nothing is enabled).
    MidiPortManager(std::vector<MidiOutputDevice> devices, std::uint32_t portMask);
    ~MidiPortManager() override;
    MidiPortManager(const MidiPortManager&) = delete;
    MidiPortManager& operator=(const MidiPortManager&) = delete;

    // The instance, made on first use.
    static MidiPortManager* Instance();
    // The instance, or null.
    static MidiPortManager* Get();
    static void DeleteInstance();

    // The colour of a channel (mod 16): one of the sixteen base colours of
    // the preferences; 0 without an application.
    std::uint32_t GetChannelColor(int nChannel) const;

    // --- IMidiPortManager ---
    int GetFirstPort() override;
    std::uint32_t GetPortMask() override { return m_portMask; }
    bool IsPercussionChannel(int nPort, int nChannel) override;
    bool AssignChannels(CMidi* pMidi) override;
    bool HasChannelEntry(CMidiInstrument* pInstrument) override { return IsReserved(pInstrument); }
    void UpdateProgram(CMidiInstrument* pInstrument, int nProgram) override { SetChannelProgram(nProgram, pInstrument); }
    void UpdatePan(CMidiInstrument* pInstrument) override;
    void UpdateVolume(CMidiInstrument* pInstrument) override;
    void UpdateTransposition(CMidiInstrument* pInstrument, int nSemitones) override
    {
        SetChannelTransposition(nSemitones, pInstrument);
    }
    bool ReadChannelEntry(CMidiInstrument* pInstrument, int& nProgram, int& nPan, int& nVolume,
                          int& nTransposition) override;
    bool IsVstDeviceOpen() override;

    // --- allocation and reservations ---
    bool IsReserved(CMidiInstrument* pInstrument) const;
    bool Reserve(CMidiInstrument* pInstrument);
    bool ReserveAll(CMidi* pMidi);
    bool Claim(int nPort, int nChannel, CMidiInstrument* pInstrument);
    void Release(CMidiInstrument* pInstrument);
    void ReleaseAll(CMidi* pMidi);
    bool SetInstrumentOutput(CMidiInstrument* pInstrument, int nPort, int nChannel);
    void SendDeviceVolumes();
    void SetChannelProgram(int nProgram, CMidiInstrument* pInstrument);
    void SetChannelVolume(int nVolume, CMidiInstrument* pInstrument);
    void SetChannelPan(int nPan, CMidiInstrument* pInstrument);
    void SetChannelTransposition(int nTransposition, CMidiInstrument* pInstrument);
    void RefreshChannelUsers(int nPort, int nChannel);
    bool ApplyDeviceMap(const std::vector<MidiOutputDevice>& devices, std::uint32_t portMask);

    const std::vector<MidiOutputDevice>& GetDevices() const { return m_devices; }
    // The device record of a port (its index in the list), or null.
    MidiOutputDevice* GetDevice(int nPort)
    {
        return nPort >= 0 && nPort < int(m_devices.size()) ? &m_devices[size_t(nPort)] : nullptr;
    }
    int GetReservationCount(CMidiInstrument* pInstrument) const;
    // The channel record of a port and channel, or null.
    MidiChannelSettings* GetChannelSettings(int nPort, int nChannel);

private:
    using Taken = std::multiset<std::tuple<int, int, CMidiInstrument*>>;
    bool IsDeviceEnabled(int nPort) const;
    bool IsDrum(int nPort, int nChannel) const;
    Taken CollectFixedChannels(bool bDrum, CMidi* pMidi);
    bool FindNextFreeChannel(int& nPort, int& nChannel, bool bDrum, const Taken& taken) const;
    void StartChannel(int& nPort, int& nChannel, bool bDrum, const Taken& taken) const;
    bool AllocateKind(CMidi* pMidi, bool bDrum);
    bool AllocateGrouped(CMidi* pMidi, const Taken& taken);
    void RemoveUser(CMidiInstrument* pInstrument);

    std::vector<MidiOutputDevice> m_devices;
    std::uint32_t m_portMask = 1;
    std::map<CMidiInstrument*, std::uint32_t> m_reservations;
    std::multimap<std::pair<int, int>, CMidiInstrument*> m_users;
};

// What the application does around a new device map: recomputing the bar
// spacing of every open score (first), and closing and reopening the MIDI
// console for the active score document when it is open (last). Each
// returns the hook it replaces; null hooks do nothing.
using DeviceMapHook = void (*)();
DeviceMapHook SetScoreMeasuresUpdateHook(DeviceMapHook hook);
DeviceMapHook SetMidiConsoleReopenHook(DeviceMapHook hook);

// The names of the output devices enabled when the user never chose any;
// the software sound devices register it (without it nothing is preset).
// Returns the source it replaces.
using DefaultOutputNamesSource = std::function<std::vector<CString>()>;
DefaultOutputNamesSource SetDefaultOutputNamesSource(DefaultOutputNamesSource source);

// The port mask of a saved selection: the devices named one per line
// (exact names, the first device of a name); an empty selection names the
// default devices present, in device order. When no name matches, the bit
// of the last device of the list (0 for no device). Names that match no
// device are logged. The device dialog and the port manager share it.
std::uint32_t ReadEnabledPorts(const std::vector<MidiOutputDevice>& devices, const CString& strSaved);

// ReadEnabledPorts over "OutDevNames" of "Midi Devs" in the profile.
std::uint32_t LoadSavedOutputPorts(const std::vector<MidiOutputDevice>& devices);

// Whether the VST software device is open; the VST device registers it
// (without it the answer is no).
void SetVstDeviceOpenQuery(std::function<bool()> query);

} // namespace bv
