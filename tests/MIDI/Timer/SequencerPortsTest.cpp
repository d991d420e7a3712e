// The sequencer's own port table: custom devices through registered
// procedures, hardware outputs through the MIDI system (a fake back end),
// the MIDI Mapper, port volumes, immediate messages and MIDI thru.
#include "../../Mac/MacMFC/FakeMidiBackend.h"
#include "MIDI/Timer/Timer16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace bv;

namespace {

// Two custom devices that record what reaches them.
struct CustomDevices
{
    struct Device
    {
        int id = 0;
        bool open = false;
        int resets = 0;
        std::vector<DWORD> sent;
        DWORD volume = 0x12345678;
        std::vector<DWORD> volumesSet;
    };
    Device devices[2];
};
CustomDevices* g_custom = nullptr;

UINT CustomCount()
{
    return 2;
}

MMRESULT CustomCaps(UINT device, LPMIDIOUTCAPSA pCaps, UINT)
{
    std::snprintf(pCaps->szPname, sizeof pCaps->szPname, "Custom %u", device);
    return 0;
}

MMRESULT CustomOpen(void** ppDevice, UINT device, DWORD_PTR, DWORD_PTR, DWORD)
{
    g_custom->devices[device].id = int(device);
    g_custom->devices[device].open = true;
    *ppDevice = &g_custom->devices[device];
    return 0;
}

MMRESULT CustomClose(void* pDevice)
{
    static_cast<CustomDevices::Device*>(pDevice)->open = false;
    return 0;
}

MMRESULT CustomReset(void* pDevice)
{
    ++static_cast<CustomDevices::Device*>(pDevice)->resets;
    return 0;
}

MMRESULT CustomSend(void* pDevice, DWORD message)
{
    static_cast<CustomDevices::Device*>(pDevice)->sent.push_back(message);
    return 0;
}

MMRESULT CustomGetVolume(void* pDevice, DWORD* pVolume)
{
    *pVolume = static_cast<CustomDevices::Device*>(pDevice)->volume;
    return 0;
}

MMRESULT CustomSetVolume(void* pDevice, DWORD volume)
{
    static_cast<CustomDevices::Device*>(pDevice)->volumesSet.push_back(volume);
    return 0;
}

void RegisterCustom(bool bOn)
{
    RegisterCustomMidiOutGetNumDevsProc16(bOn ? &CustomCount : nullptr);
    RegisterCustomMidiOutGetDevCapsAProc16(bOn ? &CustomCaps : nullptr);
    RegisterCustomMidiOutOpenProc16(bOn ? &CustomOpen : nullptr);
    RegisterCustomMidiOutCloseProc16(bOn ? &CustomClose : nullptr);
    RegisterCustomMidiOutResetProc16(bOn ? &CustomReset : nullptr);
    RegisterCustomMidiOutShortMsgProc16(bOn ? &CustomSend : nullptr);
    RegisterCustomMidiOutGetVolumeProc16(bOn ? &CustomGetVolume : nullptr);
    RegisterCustomMidiOutSetVolumeProc16(bOn ? &CustomSetVolume : nullptr);
}

class SequencerPortsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_custom = &m_custom;
        RegisterCustom(true);
        m_backend = std::make_shared<bvtest::FakeMidiBackend>();
        m_backend->outPortNames = {"Synth A", "Synth B"};
        m_system = CreateMidiSystem(m_backend);
        ASSERT_NE(m_system, nullptr);
        SetSequencerPortOutput(nullptr);
        InitializeDll16(nullptr);
    }

    void TearDown() override
    {
        InitializeDll16(nullptr);
        m_system.reset();
        RegisterCustom(false);
        g_custom = nullptr;
    }

    // Short messages sent to hardware output n (device 2 + n, port 3 + n).
    std::vector<std::vector<unsigned char>> Hardware(unsigned n) const
    {
        for (const auto& c : m_backend->Clients()) {
            if (!c->input && c->open && c->port == n)
                return c->sent;
        }
        return {};
    }

    CustomDevices m_custom;
    std::shared_ptr<bvtest::FakeMidiBackend> m_backend;
    std::unique_ptr<RtMidiClients> m_system;
};

TEST_F(SequencerPortsTest, DevicesAreNumberedCustomFirstThenHardware)
{
    EXPECT_EQ(MidiOutGetNumDevs16(), 4u);
    MIDIOUTCAPSA caps{};
    ASSERT_EQ(MidiOutGetDevCapsA16(1, &caps, sizeof caps), 0u);
    EXPECT_STREQ(caps.szPname, "Custom 1");
    ASSERT_EQ(MidiOutGetDevCapsA16(3, &caps, sizeof caps), 0u);
    EXPECT_STREQ(caps.szPname, "Synth B");
    EXPECT_EQ(MidiOutGetDevCapsA16(4, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
}

TEST_F(SequencerPortsTest, MapperAcceptsSendsAndAnswersInvalidHandle)
{
    HSEQPORT h = nullptr;
    ASSERT_EQ(MidiOutOpen16(&h, kMidiMapperDevice, 0, 0, 0), 0u);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(MidiOutShortMsg16(h, 0x7F3C90), MMSYSERR_INVALHANDLE);
    DWORD volume = 0;
    EXPECT_EQ(MidiOutGetVolume16(h, &volume), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(MidiOutClose16(h), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(MidiOutShortMsg16(nullptr, 0x90), MMSYSERR_INVALHANDLE);
}

TEST_F(SequencerPortsTest, MissingCustomProceduresAnswerInvalidHandle)
{
    RegisterCustomMidiOutShortMsgProc16(nullptr);
    HSEQPORT h = nullptr;
    ASSERT_EQ(MidiOutOpen16(&h, 0, 0, 0, 0), 0u);
    EXPECT_EQ(MidiOutShortMsg16(h, 0x90), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(MidiOutClose16(h), 0u);
}

TEST_F(SequencerPortsTest, EnablingASmallerMaskClosesOnlyTheDroppedPorts)
{
    EnableSound16(0x7);
    EXPECT_EQ(GetOpenPorts16(), 0x7u);
    EnableSound16(0x5);
    EXPECT_EQ(GetOpenPorts16(), 0x5u);
    EXPECT_FALSE(m_custom.devices[0].open);
    EXPECT_TRUE(m_custom.devices[1].open);
    // Ports above the highest bit are left as they are.
    EnableSound16(0x7);
    EnableSound16(0x3);
    EXPECT_EQ(GetOpenPorts16(), 0x7u);
}

TEST_F(SequencerPortsTest, ClosingRestoresTheDeviceVolumeAndResets)
{
    EnableSound16(0x3);
    EXPECT_EQ(GetPortVolume16(1).percent, -2);
    EXPECT_EQ(GetPortVolume16(1).deviceVolume, 0x12345678u);
    DisableSound16();
    EXPECT_EQ(GetOpenPorts16(), 0u);
    ASSERT_FALSE(m_custom.devices[0].volumesSet.empty());
    EXPECT_EQ(m_custom.devices[0].volumesSet.front(), 0xFFFFFFFFu);
    EXPECT_EQ(m_custom.devices[0].volumesSet.back(), 0x12345678u);
    EXPECT_EQ(m_custom.devices[0].resets, 1);
}

TEST_F(SequencerPortsTest, HardwarePortWithoutVolumeScalesVelocities)
{
    // Port 3 is hardware output 0, which cannot set its volume.
    MidiMessage16(MakeSequencerCommand16(0x84, 3, 0x4000), 0);
    MidiMessage16(MakeSequencerCommand16(0x83, 3, 0x8000), 0);
    EnableSound16(0x9);
    EXPECT_EQ(GetPortVolume16(3).percent, 50);
    SequencerEvent e;
    e.message = 0x03000000u | 0x643C90;
    const std::uint64_t buffer = AllocCircularBuffer16(64);
    PutEvent16(buffer, &e);
    GoToTime16(0, nullptr, buffer, 1);
    FreeCircularBuffer16(buffer);
    const auto sent = Hardware(0);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), (std::vector<unsigned char>{0x90, 0x3C, 50}));
}

TEST_F(SequencerPortsTest, ImmediateMessagesOpenTheirPortOrReachEveryOpenPort)
{
    MidiMessage16(0x01000000u | 0x403C90, 0);
    EXPECT_EQ(GetOpenPorts16(), 0x3u);
    ASSERT_EQ(m_custom.devices[0].sent.size(), 1u);
    EXPECT_EQ(m_custom.devices[0].sent[0] & 0xFFFFFF, 0x403C90u);
    EXPECT_FALSE(IsNoteSounding16(1, 0, 0x3C)); // immediate messages are not tracked

    MidiMessage16(0x7F000000u | 0x0040B0, 0x4);
    EXPECT_EQ(m_custom.devices[0].sent.size(), 2u);
    EXPECT_EQ(m_custom.devices[1].sent.size(), 1u);
}

TEST_F(SequencerPortsTest, AllNotesOffSendsControllersAndTrackedNoteOffs)
{
    EnableSound16(0x6);
    const std::uint64_t buffer = AllocCircularBuffer16(64);
    SequencerEvent e;
    e.message = 0x01000000u | 0x403C92;
    PutEvent16(buffer, &e);
    GoToTime16(0, nullptr, buffer, 1);
    FreeCircularBuffer16(buffer);
    m_custom.devices[0].sent.clear();
    m_custom.devices[1].sent.clear();
    AllNotesOff16();
    for (const auto& device : m_custom.devices) {
        std::map<int, int> controllers;
        int noteOffs = 0;
        for (DWORD word : device.sent) {
            if ((word & 0xF0) == 0xB0 && ((word >> 16) & 0xFF) == 0)
                ++controllers[int((word >> 8) & 0xFF)];
            else if ((word & 0xF0) == 0x80)
                ++noteOffs;
        }
        EXPECT_EQ(controllers[64], 16);
        EXPECT_EQ(controllers[120], 16);
        EXPECT_EQ(controllers[123], 16);
        EXPECT_EQ(noteOffs, device.id == 0 ? 1 : 0);
    }
    EXPECT_NE(std::find(m_custom.devices[0].sent.begin(), m_custom.devices[0].sent.end(), DWORD(0x003C82)),
              m_custom.devices[0].sent.end());
}

TEST_F(SequencerPortsTest, ThruOpensItsOutputPortsAndStopClosesThem)
{
    EXPECT_EQ(StartEcho16(0, 0x9), 1);
    EXPECT_EQ(GetOpenPorts16() & 0x9u, 0x9u);
    EXPECT_EQ(m_backend->OpenClientCount(false), 1);
    EXPECT_EQ(StopEcho16(), 1);
    EXPECT_EQ(GetOpenPorts16(), 0u);
    EXPECT_EQ(m_backend->OpenClientCount(false), 0);
}

TEST_F(SequencerPortsTest, RecordingWithoutInputsStoresCommandedInput)
{
    const std::uint64_t record = AllocCircularBuffer16(64);
    const std::uint64_t play = AllocCircularBuffer16(64);
    ASSERT_EQ(StartRecord16(0, nullptr, play, record, -1, -1, 1, 0), 1);
    EXPECT_TRUE(IsRecording16());
    MidiMessage16(MakeSequencerCommand24(0x9E, 0x403C90), 0);
    SequencerEvent e;
    ASSERT_EQ(IsBufEmpty16(record), 0);
    GetEvent16(record, &e);
    EXPECT_EQ(e.message, 0x403C90u);
    StopRecord16();
    EXPECT_FALSE(IsRecording16());
    FreeCircularBuffer16(play);
    FreeCircularBuffer16(record);
}

} // namespace
