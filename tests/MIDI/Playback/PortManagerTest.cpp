// Channel allocation, reservations and moving instruments between channels
// of the port manager, over a device list built here (the MIDI Mapper and
// one device with channel 9 for drums, or none).
#include "Logging.h"
#include "MIDI/MidiTestSupport.h"
#include "MIDI/Playback/MidiPortManager.h"
#include "MIDI/Timer/Timer16.h"
#include "Score/Model/Properties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace bv;

namespace {

// A staff that only tells its index.
class IndexStaff : public IMidiScoreStaff
{
public:
    explicit IndexStaff(int nIndex) : m_nIndex(nIndex) {}
    CString GetName() override { return CString(); }
    void SetName(const CString&) override {}
    void SetNames(EditTransaction*, const CString&, const CString&) override {}
    CMidiInstrument* GetInstrument(int) override { return nullptr; }
    void SetInstrument(CMidiInstrument*, int) override {}
    int GetProgram() override { return 0; }
    int GetTransposition() override { return 0; }
    bool IsPercussion() override { return false; }
    void ChangeVoiceInstrument(EditTransaction*, int, int) override {}
    void Delete(EditTransaction*) override {}
    int GetPartIndex() override { return 0; }
    int GetStaffIndex() override { return m_nIndex; }
    IMidiScore* GetScore() override { return nullptr; }

private:
    int m_nIndex;
};

std::vector<MidiOutputDevice> Devices(std::uint16_t drumChannels)
{
    std::vector<MidiOutputDevice> devices(2);
    devices[0].id = -1;
    devices[1].id = 0;
    for (MidiOutputDevice& d : devices) {
        MidiChannelConfiguration config;
        config.drumChannels = drumChannels;
        d.configurations.push_back(config);
    }
    return devices;
}

class PortManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { m_pOld = SetMidiPortManager(nullptr); }
    void TearDown() override
    {
        m_manager.reset();
        SetMidiPortManager(m_pOld);
    }

    // Port 1 alone is enabled.
    MidiPortManager& Manager(std::uint16_t drumChannels = 0x200, std::uint32_t mask = 0x2)
    {
        m_manager = std::make_unique<MidiPortManager>(Devices(drumChannels), mask);
        return *m_manager;
    }

    CMidiInstrument* Add(int nProgram, bool bDrum = false)
    {
        CMidiInstrument* p = m_doc.Instruments().CreateInstrument();
        p->SetProgram(nProgram);
        p->SetPercussion(bDrum);
        p->SetPort(0);
        p->SetChannel(0);
        p->AddUse(1);
        m_instruments.push_back(p);
        return p;
    }

    IndexStaff m_staves[2] = {IndexStaff(0), IndexStaff(1)}; // outlive the instruments
    miditest::TestMidiDocument m_doc;
    std::unique_ptr<MidiPortManager> m_manager;
    std::vector<CMidiInstrument*> m_instruments;
    IMidiPortManager* m_pOld = nullptr;
};

TEST_F(PortManagerTest, MelodicInstrumentsGetTheirOwnChannelsSkippingDrumsAndFixedOnes)
{
    MidiPortManager& manager = Manager();
    for (int i = 0; i < 10; ++i)
        Add(i);
    ASSERT_TRUE(manager.AssignChannels(&m_doc.Midi()));
    std::vector<int> channels;
    for (CMidiInstrument* p : m_instruments) {
        EXPECT_EQ(p->GetPort(), 1);
        channels.push_back(p->GetChannel());
    }
    EXPECT_EQ(channels, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10}));

    CMidiInstrument* pFixed = Add(50);
    pFixed->SetFixedChannel(true);
    pFixed->SetPort(1);
    pFixed->SetChannel(2);
    ASSERT_TRUE(manager.AssignChannels(&m_doc.Midi()));
    EXPECT_EQ(m_instruments[2]->GetChannel(), 3);
    EXPECT_EQ(pFixed->GetChannel(), 2);
}

TEST_F(PortManagerTest, TooManyInstrumentsShareChannelsByStaffAndProgram)
{
    MidiPortManager& manager = Manager();
    for (int i = 0; i < 16; ++i)
        Add(i % 2 == 0 ? 0 : 40)->SetStaff(&m_staves[i / 8], 0);
    ASSERT_TRUE(manager.AssignChannels(&m_doc.Midi()));
    for (CMidiInstrument* p : m_instruments) {
        const int nStaff = p->GetStaff()->GetStaffIndex();
        const int nExpected = nStaff * 2 + (p->GetProgram() == 40 ? 1 : 0);
        EXPECT_EQ(p->GetChannel(), nExpected);
    }
}

TEST_F(PortManagerTest, DrumsShareTheDrumChannel)
{
    MidiPortManager& manager = Manager();
    CMidiInstrument* pA = Add(0, true);
    CMidiInstrument* pB = Add(0, true);
    ASSERT_TRUE(manager.AssignChannels(&m_doc.Midi()));
    EXPECT_EQ(pA->GetChannel(), 9);
    EXPECT_EQ(pB->GetChannel(), 9);
    EXPECT_EQ(pB->GetPort(), 1);
}

TEST_F(PortManagerTest, WithoutADrumChannelMelodicAllocationStillRuns)
{
    MidiPortManager& manager = Manager(0);
    CMidiInstrument* pMelodic = Add(0);
    pMelodic->SetChannel(5);
    Add(0, true);
    Add(0, true);
    EXPECT_FALSE(manager.AssignChannels(&m_doc.Midi()));
    EXPECT_EQ(pMelodic->GetChannel(), 0);
    EXPECT_EQ(pMelodic->GetPort(), 1);
}

TEST_F(PortManagerTest, AnEmptyMaskAllocatesNothing)
{
    MidiPortManager& manager = Manager(0x200, 0);
    CMidiInstrument* p = Add(0);
    p->SetChannel(5);
    EXPECT_FALSE(manager.AssignChannels(&m_doc.Midi()));
    EXPECT_EQ(p->GetChannel(), 5);
    EXPECT_EQ(manager.GetFirstPort(), -1);
}

TEST_F(PortManagerTest, AFixedInstrumentOnAMissingPortCountsAsOnADisabledOne)
{
    MidiPortManager& manager = Manager();
    CMidiInstrument* pFixed = Add(0);
    pFixed->SetFixedChannel(true);
    pFixed->SetPort(7);
    pFixed->SetChannel(0);
    CMidiInstrument* pOther = Add(1);
    ASSERT_TRUE(manager.AssignChannels(&m_doc.Midi()));
    EXPECT_EQ(pFixed->GetPort(), 1);
    EXPECT_EQ(pOther->GetChannel(), 1);
    EXPECT_TRUE(manager.Reserve(pFixed));
    EXPECT_EQ(pFixed->GetPort(), 1);
}

TEST_F(PortManagerTest, ReservationsAreCounted)
{
    MidiPortManager& manager = Manager();
    CMidiInstrument* p = Add(40);
    ASSERT_TRUE(manager.Reserve(p));
    ASSERT_TRUE(manager.Reserve(p));
    const int nChannel = p->GetChannel();
    EXPECT_EQ(manager.GetChannelSettings(1, nChannel)->program, 40);
    manager.Release(p);
    EXPECT_TRUE(manager.IsReserved(p));
    EXPECT_EQ(manager.GetChannelSettings(1, nChannel)->program, 40);
    manager.Release(p);
    EXPECT_FALSE(manager.IsReserved(p));
    EXPECT_EQ(manager.GetChannelSettings(1, nChannel)->program, 255);
}

TEST_F(PortManagerTest, MovingToTheDrumChannelReroutesBufferedEvents)
{
    SetSequencerPortOutput(nullptr);
    InitializeDll16(nullptr);
    MidiPortManager& manager = Manager();
    CMidiInstrument* p = Add(0);
    ASSERT_TRUE(manager.Reserve(p));
    ASSERT_EQ(p->GetPort(), 1);
    ASSERT_EQ(p->GetChannel(), 0);
    // A buffered note of the instrument's channel follows it.
    const std::uint64_t buffer = AllocCircularBuffer16(64);
    SequencerEvent e;
    e.time = 100;
    e.message = 0x01000000u | 0x403C90;
    PutEvent16(buffer, &e);
    SetTimerData16(10, 0, 0, 0, 0, nullptr, buffer, 0, 0);

    EXPECT_TRUE(manager.SetInstrumentOutput(p, 1, 9));
    EXPECT_TRUE(p->IsPercussion());
    SequencerEvent moved;
    ASSERT_TRUE(PeekEvent16(buffer, &moved));
    EXPECT_EQ(moved.message, 0x01000000u | 0x403C99);
    // The same pair again: nothing to re-route, still accepted.
    EXPECT_TRUE(manager.SetInstrumentOutput(p, 1, 9));
    EXPECT_FALSE(manager.SetInstrumentOutput(p, 2, 0));
    EXPECT_FALSE(manager.SetInstrumentOutput(p, 1, 16));
    InitializeDll16(nullptr);
    FreeCircularBuffer16(buffer);
}

// What each application hook around a device map saw: the list size, the
// port mask and the ports open at that moment.
struct DeviceMapStep
{
    char hook;
    size_t devices;
    std::uint32_t mask;
    std::uint32_t openPorts;
    bool operator==(const DeviceMapStep&) const = default;
};
std::vector<DeviceMapStep> g_deviceMapSteps;

void RecordDeviceMapStep(char hook)
{
    MidiPortManager* pManager = MidiPortManager::Get();
    g_deviceMapSteps.push_back({hook, pManager->GetDevices().size(), pManager->GetPortMask(), GetOpenPorts16()});
}

// The scores' bar spacing is recomputed before the new map is installed; the
// console is reopened once the new ports are open; without hooks the map is
// installed all the same.
TEST_F(PortManagerTest, ADeviceMapUpdatesTheScoresFirstAndReopensTheConsoleLast)
{
    SetSequencerPortOutput(nullptr);
    InitializeDll16(nullptr);
    MidiPortManager& manager = Manager(0x200, 0x1);
    ASSERT_EQ(MidiPortManager::Get(), &manager);
    g_deviceMapSteps.clear();
    const DeviceMapHook oldUpdate = SetScoreMeasuresUpdateHook([] { RecordDeviceMapStep('U'); });
    const DeviceMapHook oldReopen = SetMidiConsoleReopenHook([] { RecordDeviceMapStep('R'); });
    std::vector<MidiOutputDevice> mapperOnly = Devices(0x200);
    mapperOnly.resize(1);
    EXPECT_TRUE(manager.ApplyDeviceMap(mapperOnly, 0x1));
    EXPECT_EQ(g_deviceMapSteps, (std::vector<DeviceMapStep>{{'U', 2, 0x1, 0x0}, {'R', 1, 0x1, 0x1}}));

    SetScoreMeasuresUpdateHook(oldUpdate);
    SetMidiConsoleReopenHook(oldReopen);
    g_deviceMapSteps.clear();
    EXPECT_TRUE(manager.ApplyDeviceMap(Devices(0x200), 0x1));
    EXPECT_TRUE(g_deviceMapSteps.empty());
    EXPECT_EQ(manager.GetDevices().size(), 2u);
    CMidiPlayback::DeleteGlobal();
    StopEcho16();
    DisableSound16();
    InitializeDll16(nullptr);
}

} // namespace

namespace {

MidiOutputDevice NamedDevice(int nId, const char* pszName)
{
    MidiOutputDevice device;
    device.id = nId;
    std::strncpy(device.caps.szPname, pszName, sizeof device.caps.szPname - 1);
    return device;
}

// The MIDI Mapper, the five software devices and one hardware port.
std::vector<MidiOutputDevice> SoundDevices()
{
    std::vector<MidiOutputDevice> devices;
    const char* names[] = {"MIDI Mapper", "Soundfont A", "Soundfont B", "Soundfont C",
                           "Soundfont D", "VST",         "Port 128:0"};
    for (int i = 0; i < 7; ++i)
        devices.push_back(NamedDevice(i - 1, names[i]));
    return devices;
}

class SavedOutputPortsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldSource = SetDefaultOutputNamesSource(
            [] { return std::vector<CString>{CString("Soundfont A"), CString("Soundfont B")}; });
        m_oldHandler = logging::SetLogMessageHandler(
            [this](int nSeverity, const char*, int, size_t nStart, const std::string& strText) {
                std::string strMessage = strText.substr(nStart);
                while (!strMessage.empty() && strMessage.back() == '\n')
                    strMessage.pop_back();
                m_log.push_back(std::to_string(nSeverity) + " " + strMessage);
                return true;
            });
    }
    void TearDown() override
    {
        logging::SetLogMessageHandler(std::move(m_oldHandler));
        SetDefaultOutputNamesSource(std::move(m_oldSource));
    }

    std::vector<std::string> m_log;
    logging::LogMessageHandler m_oldHandler;
    DefaultOutputNamesSource m_oldSource;
};

} // namespace

TEST_F(SavedOutputPortsTest, SavedNamesEnableTheirPortsAndAnEmptySelectionTheDefaults)
{
    struct Case
    {
        const char* saved;
        std::uint32_t mask;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"", 0x6, {}},
        {"VST\n", 0x20, {}},
        {"Soundfont B\nSoundfont A\n", 0x6, {}},
        {"Soundfont C\nPort 128:0", 0x48, {}},
        {"Gone Synth\n", 0x40, {"1 Output device \"Gone Synth\" is not present"}},
        {"soundfont a\nVST\n", 0x20, {"1 Output device \"soundfont a\" is not present"}},
        {"\n\n", 0x40, {}},
    };
    for (const Case& c : cases) {
        m_log.clear();
        EXPECT_EQ(ReadEnabledPorts(SoundDevices(), CString(c.saved)), c.mask) << c.saved;
        EXPECT_EQ(m_log, c.log) << c.saved;
    }
}

TEST_F(SavedOutputPortsTest, WithoutDefaultsOrDevicesTheLastDeviceOrNothing)
{
    EXPECT_EQ(ReadEnabledPorts({}, CString("VST\n")), 0u);
    EXPECT_EQ(ReadEnabledPorts({}, CString()), 0u);
    // Defaults that are not present: the last device.
    std::vector<MidiOutputDevice> hardware = {NamedDevice(-1, "MIDI Mapper"), NamedDevice(0, "Port 20:0"),
                                              NamedDevice(1, "Port 20:1")};
    EXPECT_EQ(ReadEnabledPorts(hardware, CString()), 0x4u);
    SetDefaultOutputNamesSource(nullptr);
    EXPECT_EQ(ReadEnabledPorts(SoundDevices(), CString()), 0x40u) << "nothing preset without a source";
}

TEST(PortManagerColourTest, ChannelColoursAreTheSixteenBaseColoursOfThePreferences)
{
    IPropertiesOwner owner;
    owner.CreateOptionSet(false);
    for (UINT i = 0; i < 16; ++i)
        owner.RegisterDword(1284 + i, false, 0x010203u * (i + 1));
    IPropertiesOwner* pOld = GetGlobalApp();
    GetGlobalApp() = &owner;
    MidiPortManager manager(Devices(0x200), 0x2);
    EXPECT_EQ(manager.GetChannelColor(0), 0x010203u);
    EXPECT_EQ(manager.GetChannelColor(9), 0x010203u * 10);
    EXPECT_EQ(manager.GetChannelColor(15), 0x010203u * 16);
    EXPECT_EQ(manager.GetChannelColor(17), 0x010203u * 2) << "channels wrap at 16";
    EXPECT_EQ(manager.GetChannelColor(-1), 0x010203u * 16);
    owner.SetOptionDword(1289, 0xABCDEF);
    EXPECT_EQ(manager.GetChannelColor(5), 0xABCDEFu) << "read when asked";
    GetGlobalApp() = pOld;
    EXPECT_EQ(manager.GetChannelColor(0), pOld ? pOld->GetOptionDword(1284) : 0u);
}
