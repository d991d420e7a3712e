// The device table and the sequencer's custom output procedures, the base
// expression mapping and the log lines of opening and closing.
#include "NativeSoundsTestSupport.h"
#include "Logging.h"

#include "MIDI/Playback/MidiPortManager.h"
#include "MIDI/Timer/Timer16.h"
#include "WinApp.h"
#include "support/ProfileAppFixture.h"
#include "Wnd.h"

#include <QWidget>

#include <cstring>

using namespace bv;
using namespace soundtest;

namespace {

class DeviceTableTest : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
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
        SetVstDeviceFactory(nullptr);
        SoundTest::TearDown();
    }

    std::vector<std::string> m_log;
    logging::LogMessageHandler m_oldHandler;
};

TEST_F(DeviceTableTest, CountAndCapabilitiesWithoutOpening)
{
    EXPECT_EQ(NativeSoundsPlayer::MidiOutGetNumDevs(), 5u);
    const char* names[] = {"Soundfont A", "Soundfont B", "Soundfont C", "Soundfont D", "VST"};
    for (UINT i = 0; i < 5; ++i) {
        MIDIOUTCAPSA caps;
        std::memset(&caps, 0xCC, sizeof caps);
        ASSERT_EQ(NativeSoundsPlayer::MidiOutGetDevCaps(i, &caps, sizeof caps), 0u);
        EXPECT_STREQ(caps.szPname, names[i]);
        EXPECT_EQ(caps.wTechnology, 7);
        EXPECT_EQ(caps.wNotes, 0);
        EXPECT_EQ(caps.dwSupport, i < 4 ? 5u : 0u);
        EXPECT_EQ(NativeSoundsPlayer::GetDevice(int(i)), nullptr);
    }
    MIDIOUTCAPSA caps{};
    EXPECT_EQ(NativeSoundsPlayer::MidiOutGetDevCaps(0, &caps, 52), 11u) << "the full Win32 size";
    EXPECT_EQ(NativeSoundsPlayer::MidiOutGetDevCaps(0, nullptr, 44), 11u);
    EXPECT_EQ(NativeSoundsPlayer::MidiOutGetDevCaps(5, &caps, 44), 2u);
    EXPECT_EQ(NativeSoundsPlayer::GetDefaultOutputDevices(),
              (std::vector<CString>{CString("Soundfont A"), CString("Soundfont B")}));
    EXPECT_EQ(NativeSoundsDeviceName(1), CString("FluidSynth Device 2"));
    EXPECT_EQ(NativeSoundsDeviceName(4), CString("VST Device"));
    EXPECT_EQ(NativeSoundsDeviceName(5), CString(""));
}

TEST_F(DeviceTableTest, OpenRefusalsCreateNothing)
{
    void* pDevice = nullptr;
    EXPECT_EQ(NativeSoundsPlayer::MidiOutOpen(&pDevice, 5, 0, 0, 0), 2u);
    EXPECT_EQ(NativeSoundsPlayer::MidiOutOpen(nullptr, 0, 0, 0, 0), 11u);
    EXPECT_EQ(NativeSoundsPlayer::MidiOutOpen(&pDevice, 4, 0, 0, 0), 7u) << "no VST host registered";
    EXPECT_EQ(pDevice, nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(NativeSoundsPlayer::GetDevice(i), nullptr);
    EXPECT_EQ(NativeSoundsPlayer::MidiOutClose(nullptr), 5u);
    EXPECT_EQ(NativeSoundsPlayer::MidiOutReset(nullptr), 5u);
    EXPECT_EQ(NativeSoundsPlayer::MidiOutShortMsg(nullptr, 0x90), 5u);
    DWORD dwVolume = 0;
    EXPECT_EQ(NativeSoundsPlayer::MidiOutGetVolume(nullptr, &dwVolume), 5u);
    EXPECT_EQ(NativeSoundsPlayer::MidiOutSetVolume(nullptr, 0), 5u);
    EXPECT_EQ(m_log, (std::vector<std::string>{"2 Closing attempt of invalid output device handle"}));
}

TEST_F(DeviceTableTest, NoAudioDriverFailsTheOpenWith68)
{
    SetString(8380, "audio.driver:no-such-driver");
    SetString(8379, TinySoundfont());
    void* pDevice = nullptr;
    EXPECT_EQ(NativeSoundsPlayer::MidiOutOpen(&pDevice, 1, 0, 0, 0), 68u);
    EXPECT_EQ(pDevice, nullptr);
    EXPECT_EQ(NativeSoundsPlayer::GetDevice(1), nullptr);
    EXPECT_EQ(m_log, (std::vector<std::string>{"2 FluidSynth Device 2 initialization failed"}));
}

TEST_F(DeviceTableTest, OpenFillsTheSlotAndCloseEmptiesIt)
{
    SetString(8382, FileDriverSettings(TempPath("c.raw")));
    SetString(8381, TinySoundfont());
    void* pDevice = nullptr;
    ASSERT_EQ(NativeSoundsPlayer::MidiOutOpen(&pDevice, 2, 0, 0, 0), 0u);
    EXPECT_EQ(pDevice, NativeSoundsPlayer::GetDevice(2));
    auto* pFluid = dynamic_cast<CFluidSynthDevice*>(NativeSoundsPlayer::GetDevice(2));
    ASSERT_NE(pFluid, nullptr);
    EXPECT_EQ(pFluid->GetIndex(), 2);
    EXPECT_EQ(pFluid->GetSettingsPropertyId(), 8382);
    EXPECT_EQ(pFluid->GetSoundfontsPropertyId(), 8381);

    DWORD dwVolume = 7;
    EXPECT_EQ(NativeSoundsPlayer::MidiOutGetVolume(pDevice, &dwVolume), 8u);
    EXPECT_EQ(NativeSoundsPlayer::MidiOutSetVolume(pDevice, 0xFFFFFFFF), 8u);
    EXPECT_EQ(NativeSoundsPlayer::MidiOutShortMsg(pDevice, 0x643C90), 0u);
    EXPECT_EQ(NativeSoundsPlayer::MidiOutShortMsg(pDevice, 0xF0), 67u);
    EXPECT_EQ(NativeSoundsPlayer::MidiOutReset(pDevice), 0u);

    EXPECT_EQ(NativeSoundsPlayer::MidiOutClose(pDevice), 0u);
    EXPECT_EQ(NativeSoundsPlayer::GetDevice(2), nullptr);
    EXPECT_EQ(m_log, (std::vector<std::string>{"0 FluidSynth Device 3 was successfully initialized",
                                               "0 FluidSynth Device 3 was successfully reset",
                                               "0 FluidSynth Device 3 was successfully closed"}));
}

// A device whose stop can be refused.
class StubbornDevice : public RecordingDevice
{
public:
    using RecordingDevice::RecordingDevice;
    bool Start() override { return bStart; }
    bool Stop() override
    {
        ++nStops;
        return bStop;
    }
    bool bStart = true;
    bool bStop = false;
    int nStops = 0;
};

TEST_F(DeviceTableTest, RefusedStopKeepsTheDeviceAndReleaseEmptiesTheTable)
{
    StubbornDevice* pMade = nullptr;
    SetVstDeviceFactory([&](int nIndex) { return pMade = new StubbornDevice(nIndex); });
    void* pDevice = nullptr;
    ASSERT_EQ(NativeSoundsPlayer::MidiOutOpen(&pDevice, 4, 0, 0, 0), 0u);
    ASSERT_EQ(pDevice, pMade);
    EXPECT_EQ(NativeSoundsPlayer::MidiOutClose(pDevice), 65u);
    EXPECT_EQ(NativeSoundsPlayer::GetDevice(4), pMade);
    EXPECT_EQ(m_log.back(), "2 VST Device cannot be finalized");

    EXPECT_EQ(NativeSoundsPlayer::MidiOutSetVolume(pDevice, 0x1234), 0u);
    NativeSoundsPlayer::ReleaseDevices();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(NativeSoundsPlayer::GetDevice(i), nullptr);
}

TEST_F(DeviceTableTest, NoteOnsGetTheExpressionMapping)
{
    RecordingDevice device(4);
    struct Case
    {
        DWORD in;
        std::vector<DWORD> out;
    };
    const Case cases[] = {
        {0x5A3C91, {0x5A0BB1, 0x463C91}},             // 90 -> 70, after expression 90
        {0x5B3C90, {0x5B0BB0, 0x5B3C90}},             // 91 unchanged
        {0x013C90, {0x010BB0, 0x003C90}},             // 1 -> 0
        {0x7F000000u | 0x403C9F, {0x7F400BBF, 0x7F313C9F}}, // 64 -> 49, top byte kept
        {0x403C80, {0x403C80}},                       // note-off untouched
        {0x0007B0, {0x0007B0}},
    };
    for (const Case& c : cases) {
        device.played.clear();
        EXPECT_TRUE(NativeSoundsPlayer::MidiOutShortMsg(&device, c.in) == 0);
        EXPECT_EQ(device.played, c.out) << std::hex << c.in;
    }
}

TEST_F(DeviceTableTest, RegisteredProceduresMakeTheDevicesSequencerOutputs)
{
    NativeSoundsPlayer::RegisterWithSequencer();
    EXPECT_GE(MidiOutGetNumDevs16(), 5u);
    MIDIOUTCAPSA caps{};
    ASSERT_EQ(MidiOutGetDevCapsA16(3, &caps, sizeof caps), 0u);
    EXPECT_STREQ(caps.szPname, "Soundfont D");

    SetString(8364, FileDriverSettings(TempPath("a.raw")));
    SetString(8363, TinySoundfont());
    HSEQPORT hPort = nullptr;
    ASSERT_EQ(MidiOutOpen16(&hPort, 0, 0, 0, 0), 0u);
    EXPECT_NE(NativeSoundsPlayer::GetDevice(0), nullptr);
    EXPECT_EQ(MidiOutShortMsg16(hPort, 0x403C90), 0u);
    EXPECT_EQ(MidiOutClose16(hPort), 0u);
    EXPECT_EQ(NativeSoundsPlayer::GetDevice(0), nullptr);
}

// An editor window made on demand.
class EditorDevice : public RecordingDevice
{
public:
    using RecordingDevice::RecordingDevice;
    std::unique_ptr<CWnd> CreateEditor(UINT nPlugin) override
    {
        ++nCreated;
        if (nPlugin == 1)
            return nullptr;
        auto pWnd = std::make_unique<CWnd>();
        if (nPlugin == 0)
            pWnd->Attach(new QWidget(pParent, Qt::Window));
        return pWnd;
    }
    QWidget* pParent = nullptr;
    int nCreated = 0;
};

TEST_F(DeviceTableTest, EditorWindowsAreMadeOnceAndHidden)
{
    QWidget parent;
    EditorDevice device(4);
    device.pParent = &parent;
    EXPECT_FALSE(device.ShowEditor(1)) << "no editor for the plug-in";
    EXPECT_FALSE(device.ShowEditor(2)) << "a window without a widget";
    EXPECT_FALSE(device.HideEditor(1));
    EXPECT_TRUE(device.ShowEditor(0));
    EXPECT_TRUE(device.IsEditorVisible(0));
    const int nTop = 40;
    EXPECT_TRUE(device.ShowEditor(0, &nTop));
    EXPECT_EQ(device.nCreated, 3) << "the second show only moves and shows";
    EXPECT_TRUE(device.HideEditor(0));
    EXPECT_FALSE(device.IsEditorVisible(0));
    device.CloseEditors();
    EXPECT_FALSE(device.HideEditor(0));
}

} // namespace

namespace {

class SelectionApp : public CWinApp
{
public:
    SelectionApp(int& argc, char** argv) : CWinApp("Brevisto Output Selection Test", argc, argv) {}
};

// The saved selection read from a profile of its own over the device list
// the sequencer builds with the software devices registered, as the
// program registers them.
class SavedSelectionTest : public bvtest::ProfileAppFixture<SelectionApp>
{
protected:
    void SetUp() override
    {
        ProfileAppFixture::SetUp();
        NativeSoundsPlayer::RegisterWithSequencer();
        m_oldSource = SetDefaultOutputNamesSource(&NativeSoundsPlayer::GetDefaultOutputDevices);
        m_oldHandler = logging::SetLogMessageHandler([this](int, const char*, int, size_t nStart, const std::string& s) {
            m_log += s.substr(nStart);
            return true;
        });
    }
    void TearDown() override
    {
        logging::SetLogMessageHandler(std::move(m_oldHandler));
        SetDefaultOutputNamesSource(std::move(m_oldSource));
        ProfileAppFixture::TearDown();
    }
    // The names of the enabled devices.
    std::vector<std::string> Enabled()
    {
        const std::vector<MidiOutputDevice> devices = BuildMidiOutputDeviceList();
        const std::uint32_t mask = LoadSavedOutputPorts(devices);
        std::vector<std::string> names;
        for (const MidiOutputDevice& device : devices)
            if (device.IsEnabledIn(mask))
                names.push_back(device.GetName());
        return names;
    }

    std::string m_log;
    logging::LogMessageHandler m_oldHandler;
    DefaultOutputNamesSource m_oldSource;
};

} // namespace

TEST_F(SavedSelectionTest, FreshProfileEnablesTheFirstTwoSynthesizers)
{
    ASSERT_TRUE(Started());
    EXPECT_EQ(Enabled(), (std::vector<std::string>{"Soundfont A", "Soundfont B"}));
    EXPECT_EQ(m_log, "");
    ASSERT_TRUE(m_app->WriteProfileString("Midi Devs", "OutDevNames", ""));
    EXPECT_EQ(Enabled(), (std::vector<std::string>{"Soundfont A", "Soundfont B"})) << "an empty entry";
}

TEST_F(SavedSelectionTest, SavedNamesAndAGoneDeviceFallingBackToTheLast)
{
    ASSERT_TRUE(Started());
    ASSERT_TRUE(m_app->WriteProfileString("Midi Devs", "OutDevNames", "VST\n"));
    EXPECT_EQ(Enabled(), (std::vector<std::string>{"VST"}));

    ASSERT_TRUE(m_app->WriteProfileString("Midi Devs", "OutDevNames", "USB Keys Synth\n"));
    const std::vector<MidiOutputDevice> devices = BuildMidiOutputDeviceList();
    EXPECT_EQ(Enabled(), (std::vector<std::string>{devices.back().GetName()}));
    EXPECT_NE(m_log.find("\"USB Keys Synth\" is not present"), std::string::npos) << m_log;
}
