// The FluidSynth device: its settings strings and soundfont lists, the
// registered defaults, short messages as FluidSynth receives them and real
// sound through the file audio driver.
#include "NativeSoundsTestSupport.h"

#include "MIDI/Timer/Timer16.h"
#include "WinApi/TextEncoding.h"

#include <fluidsynth.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

using namespace bv;
using namespace soundtest;

namespace {

const char kDefaultSettings[] =
    "synth.chorus.active:1;synth.chorus.depth:8.000000;synth.chorus.level:2.000000;synth.chorus.nr:3;"
    "synth.chorus.speed:0.300000;synth.gain:1.000000;synth.midi-bank-select:gs";

using SettingsTest = SoundTest;

TEST_F(SettingsTest, RegisteredDefaults)
{
    for (int nId : {8364, 8380, 8382, 8384})
        EXPECT_EQ(GetString(nId), kDefaultSettings) << nId;
    const std::string strResources = GetResourcesDirPath().GetString();
    EXPECT_EQ(GetString(8363), strResources + "/FluidR3_GM.sf2");
    EXPECT_EQ(GetString(8379), strResources + "/SGM-v2.01-YamahaGrand-Guit-Bass-v2.7.sf2");
    EXPECT_EQ(GetString(8381), strResources + "/GeneralUser_GS_v1.442.sf2");
    EXPECT_EQ(GetString(8383), strResources + "/FluidR3_GM.sf2");
    EXPECT_EQ(GetString(8392),
              "FluidR3_GM.sf2;SGM-v2.01-YamahaGrand-Guit-Bass-v2.7.sf2;GeneralUser_GS_v1.442.sf2");
}

TEST_F(SettingsTest, SettingsStringsParseAndSerialize)
{
    CFluidSynthSettingsManager settings(8364);
    settings.SetFloat("synth.chorus.speed", 0.3f);
    EXPECT_EQ(settings.Get("synth.chorus.speed"), "0.300000");
    settings.SetInt("synth.polyphony", -12);
    settings.Set("b", "");
    settings.Set("a.b", "x");
    EXPECT_EQ(settings.Serialize(), "a.b:x;b:;synth.chorus.speed:0.300000;synth.polyphony:-12");
    EXPECT_TRUE(settings.Contains("b"));

    settings.Parse(settings.Serialize());
    EXPECT_FALSE(settings.Contains("b")) << "a pair with an empty value is dropped";
    EXPECT_EQ(settings.Get("b"), "");
    EXPECT_EQ(settings.Get("a.b"), "x");

    settings.Parse("noColon;k:v:w;;z:1");
    EXPECT_EQ(settings.Serialize(), "k:v;z:1") << "only the first two pieces count";

    settings.Save();
    EXPECT_EQ(GetString(8364), "k:v;z:1");
    CFluidSynthSettingsManager loaded(8364);
    loaded.Load();
    EXPECT_EQ(loaded.GetItems(), settings.GetItems());
}

TEST_F(SettingsTest, SoundfontListsKeepDefaultNamesBare)
{
    const std::string strResources = GetResourcesDirPath().GetString();
    CFluidSynthSoundfontsManager list(8363);
    list.Add("/elsewhere/FluidR3_GM.sf2");
    list.Add("/elsewhere/fluidr3_gm.sf2");
    list.Add("/my/own.sf2");
    EXPECT_EQ(list.Serialize(), "FluidR3_GM.sf2;/elsewhere/fluidr3_gm.sf2;/my/own.sf2");
    EXPECT_EQ(list.GetPath(0), strResources + "/FluidR3_GM.sf2");
    EXPECT_EQ(list.GetPath(1), "/elsewhere/fluidr3_gm.sf2");
    EXPECT_EQ(list.GetPath(3), "");
    EXPECT_TRUE(list.IsDefault(0));
    EXPECT_FALSE(list.IsDefault(1));
    EXPECT_FALSE(list.IsDefault(3));
    EXPECT_FALSE(IsDefaultSoundfontName("fluidr3_gm.sf2"));
    EXPECT_FALSE(IsDefaultSoundfontName("FluidR3_GM.sf2 "));

    list.Parse("");
    EXPECT_EQ(list.GetCount(), 0);
    list.ResetToDefaults();
    EXPECT_EQ(list.GetCount(), 3);
}

// A started device on the file driver with the given extra settings.
class FluidDeviceTest : public SoundTest
{
protected:
    std::unique_ptr<CFluidSynthDevice> StartDevice(const std::string& strMore, const std::string& strSoundfonts)
    {
        SetString(8364, FileDriverSettings(TempPath("out.raw"), strMore));
        SetString(8363, strSoundfonts);
        auto pDevice = std::make_unique<CFluidSynthDevice>(0, 8364, 8363);
        EXPECT_TRUE(pDevice->Start());
        return pDevice;
    }
};

TEST_F(FluidDeviceTest, SettingsApplyByTheirFluidSynthType)
{
    auto pDevice = StartDevice("synth.gain:0.5;synth.polyphony:32;no.such.key:3", TinySoundfont());
    ASSERT_NE(pDevice->GetSynthesizer(), nullptr);
    EXPECT_FLOAT_EQ(fluid_synth_get_gain(pDevice->GetSynthesizer()), 0.5f);
    EXPECT_EQ(fluid_synth_get_polyphony(pDevice->GetSynthesizer()), 32);
    EXPECT_EQ(fluid_synth_sfcount(pDevice->GetSynthesizer()), 1);

    // A reset reads the settings again.
    SetString(8364, FileDriverSettings(TempPath("out.raw"), "synth.gain:0.25"));
    ASSERT_TRUE(pDevice->Reset());
    EXPECT_FLOAT_EQ(fluid_synth_get_gain(pDevice->GetSynthesizer()), 0.25f);
    EXPECT_TRUE(pDevice->Stop());
    EXPECT_EQ(pDevice->GetSynthesizer(), nullptr);
}

TEST_F(FluidDeviceTest, SoundfontsLoadInListOrderSkippingFailures)
{
    auto pDevice = StartDevice("", "");
    EXPECT_EQ(fluid_synth_sfcount(pDevice->GetSynthesizer()), 0) << "an empty list starts a silent device";

    pDevice = StartDevice("", "/no/such.sf2;" + TinySoundfont() + ";fluidr3_gm.sf2");
    EXPECT_EQ(fluid_synth_sfcount(pDevice->GetSynthesizer()), 1);

    if (!QFileInfo::exists(QString::fromStdString(GetSoundfontResourcePath("FluidR3_GM.sf2"))))
        GTEST_SKIP() << "fluid-soundfont-gm is not installed";
    pDevice = StartDevice("", "FluidR3_GM.sf2");
    ASSERT_EQ(fluid_synth_sfcount(pDevice->GetSynthesizer()), 1);
    fluid_sfont_t* pFont = fluid_synth_get_sfont(pDevice->GetSynthesizer(), 0);
    EXPECT_EQ(std::string(fluid_sfont_get_name(pFont)), GetSoundfontResourcePath("FluidR3_GM.sf2"));
}

TEST_F(FluidDeviceTest, SoundfontsAreReadOnlyOnceTheAudioDriverExists)
{
    SetString(8364, "audio.driver:no-such-driver");
    SetString(8363, TinySoundfont() + ";" + TinySoundfont());
    CFluidSynthDevice device(0, 8364, 8363);
    EXPECT_FALSE(device.Start());
    ASSERT_NE(device.GetSynthesizer(), nullptr) << "what was made stays until the next stop";
    EXPECT_EQ(fluid_synth_sfcount(device.GetSynthesizer()), 0);

    // Through the open procedure: 68, and the slot stays empty.
    void* pHandle = nullptr;
    EXPECT_EQ(NativeSoundsPlayer::MidiOutOpen(&pHandle, 0, 0, 0, 0), 68u);
    EXPECT_EQ(NativeSoundsPlayer::GetDevice(0), nullptr);

    // A device that starts has every listed soundfont before its first note.
    auto pStarted = StartDevice("", TinySoundfont() + ";" + TinySoundfont());
    EXPECT_EQ(fluid_synth_sfcount(pStarted->GetSynthesizer()), 2);
}

TEST_F(FluidDeviceTest, TestSoundFolderTakesEachDevicesSoundAndMessages)
{
    const QString folder = QString::fromStdString(TempPath("sound"));
    ASSERT_TRUE(QDir().mkpath(folder));
    qputenv(kTestSoundFolderVariable, folder.toLocal8Bit());
    SetString(8380, "synth.gain:1.0");
    SetString(8379, TinySoundfont());
    {
        CFluidSynthDevice device(1, 8380, 8379);
        const bool bStarted = device.Start();
        qunsetenv(kTestSoundFolderVariable);
        ASSERT_TRUE(bStarted);
        EXPECT_TRUE(device.SendShortMessage(0x644591u));
        // The driver writes as the clock goes; the note is held until it is heard.
        const std::string strRaw = (folder + "/soundfont-b.raw").toStdString();
        for (int i = 0; i < 400 && Rms(ReadSamples(strRaw)) <= 10.0; ++i)
            QThread::msleep(25);
        EXPECT_TRUE(device.SendShortMessage(0x004581u));
        EXPECT_FALSE(device.PlayShortMessage(0xF0u));
        EXPECT_TRUE(device.Stop());
    }
    QFile events(folder + "/soundfont-b.events");
    ASSERT_TRUE(events.open(QIODevice::ReadOnly));
    EXPECT_EQ(events.readAll(), QByteArray("644591\n004581\n0000F0\n"));
    const std::vector<std::int16_t> samples = ReadSamples((folder + "/soundfont-b.raw").toStdString());
    EXPECT_GT(Rms(samples), 10.0);
    EXPECT_FALSE(QFileInfo::exists(folder + "/soundfont-a.raw"));
}

TEST_F(FluidDeviceTest, ShortMessagesAsFluidSynthReceivesThem)
{
    auto pDevice = StartDevice("", TinySoundfont());
    fluid_synth_t* pSynth = pDevice->GetSynthesizer();
    ASSERT_NE(pSynth, nullptr);
    int nValue = 0;

    EXPECT_TRUE(pDevice->PlayShortMessage(0x011EE3));
    fluid_synth_get_pitch_bend(pSynth, 3, &nValue);
    EXPECT_EQ(nValue, 0x1E | (0x01 << 7)) << "d1 | d2 << 7";
    EXPECT_TRUE(pDevice->PlayShortMessage(0x4000E3));
    fluid_synth_get_pitch_bend(pSynth, 3, &nValue);
    EXPECT_EQ(nValue, 8192);

    EXPECT_TRUE(pDevice->PlayShortMessage(0x0A07B2));
    fluid_synth_get_cc(pSynth, 2, 7, &nValue);
    EXPECT_EQ(nValue, 10);
    EXPECT_TRUE(pDevice->PlayShortMessage(0x0000C2 | (5 << 8)));
    int nFont = 0, nBank = 0, nProgram = 0;
    fluid_synth_get_program(pSynth, 2, &nFont, &nBank, &nProgram);
    EXPECT_EQ(nProgram, 5);

    for (DWORD dwStatus : {0xF0u, 0xF4u, 0xF5u, 0xFDu, 0x3Cu})
        EXPECT_FALSE(pDevice->PlayShortMessage(dwStatus)) << std::hex << dwStatus;
    EXPECT_TRUE(pDevice->PlayShortMessage(0xFF)) << "a system reset";
    fluid_synth_get_cc(pSynth, 2, 7, &nValue);
    EXPECT_EQ(nValue, 100) << "the reset reached the synthesizer";

    // No expression mapping: controller 11 keeps its value.
    EXPECT_EQ(NativeSoundsPlayer::MidiOutShortMsg(pDevice.get(), 0x283C90), 0u);
    fluid_synth_get_cc(pSynth, 0, 11, &nValue);
    EXPECT_EQ(nValue, 127);
    EXPECT_GT(fluid_synth_get_active_voice_count(pSynth), 0);

    pDevice->Stop();
    EXPECT_FALSE(pDevice->PlayShortMessage(0x403C90)) << "no synthesizer";
}

TEST_F(FluidDeviceTest, VolumeIsNotSupportedAndFileRenderMakesAWriter)
{
    CFluidSynthDevice device(1, 8380, 8379);
    DWORD dwVolume = 0;
    EXPECT_FALSE(device.GetVolume(dwVolume));
    EXPECT_EQ(dwVolume, 0xFFFFFFFFu);
    EXPECT_EQ(NativeSoundsPlayer::MidiOutGetVolume(&device, &dwVolume), 8u);
    EXPECT_EQ(NativeSoundsPlayer::MidiOutSetVolume(&device, 0), 8u);

    EXPECT_EQ(device.GetFileWriter(), nullptr);
    device.StartFileRender(CString("/tmp/x.raw"));
    auto* pWriter = dynamic_cast<CFluidSynthFileWriter*>(device.GetFileWriter());
    ASSERT_NE(pWriter, nullptr);
    EXPECT_EQ(pWriter->GetOutputPath(), CString("/tmp/x.raw"));
    device.StopFileRender();
    EXPECT_EQ(device.GetFileWriter(), nullptr);
}

TEST_F(FluidDeviceTest, ScaleThroughTheSequencerSoundsForItsPlayedTime)
{
    NativeSoundsPlayer::RegisterWithSequencer();
    const std::string strOut = TempPath("scale.raw");
    SetString(8364, FileDriverSettings(strOut, "synth.gain:1.0"));
    SetString(8363, TinySoundfont());

    QElapsedTimer clock;
    clock.start();
    HSEQPORT hPort = nullptr;
    ASSERT_EQ(MidiOutOpen16(&hPort, 0, 0, 0, 0), 0u);
    for (int nKey : {60, 62, 64, 65, 67, 69, 71, 72}) {
        EXPECT_EQ(MidiOutShortMsg16(hPort, 0x640090u | DWORD(nKey) << 8), 0u);
        QThread::msleep(60);
        EXPECT_EQ(MidiOutShortMsg16(hPort, 0x000080u | DWORD(nKey) << 8), 0u);
    }
    QThread::msleep(100);
    ASSERT_EQ(MidiOutClose16(hPort), 0u);
    const double dPlayed = double(clock.elapsed()) / 1000.0;

    const std::vector<std::int16_t> samples = ReadSamples(strOut);
    const double dSeconds = double(samples.size()) / 2 / 44100;
    EXPECT_GT(Rms(samples), 10.0) << "the scale is heard";
    // The driver renders in step with the clock; a busy machine may lag.
    EXPECT_LE(dSeconds, dPlayed + 0.1);
    EXPECT_GE(dSeconds, dPlayed * 0.3);
}

} // namespace
