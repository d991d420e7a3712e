// The VST render engine and the wave output: the MIDI queue and its sample
// offsets, the test sine through the engine into the null wave device, the
// float to 16-bit conversion, the buffer ring, ALSA's "null" PCM, the WAV
// writer, and the MP3 export through the VST device (a song played by the
// sequencer into it, and notes sent by the test).
#include "VstTestSupport.h"

#include "BVQtEvents.h"
#include "MIDI/MidiFileReader.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/NativeSounds/AudioExport.h"
#include "MIDI/NativeSounds/Vst/WaveOutput.h"
#include "MIDI/Playback/MidiPlayEngine.h"
#include "MIDI/Playback/MidiPlayback.h"
#include "MIDI/Playback/MidiPortManager.h"
#include "MIDI/Timer/Timer16.h"
#include "MidiTestSupport.h"
#include "PlaybackTestSupport.h"
#include "SmfTestBytes.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <thread>

using namespace bv;
using namespace vsttest;

namespace {

std::vector<std::int16_t> Samples(const std::vector<std::uint8_t>& bytes, std::size_t nFrom = 0)
{
    std::vector<std::int16_t> samples;
    for (std::size_t i = nFrom; i + 1 < bytes.size(); i += 2)
        samples.push_back(std::int16_t(bytes[i] | (bytes[i + 1] << 8)));
    return samples;
}

std::vector<std::uint8_t> ReadAll(const std::string& strPath)
{
    QFile file(QString::fromStdString(strPath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t n)
{
    return bytes[n] | (bytes[n + 1] << 8) | (bytes[n + 2] << 16) | (std::uint32_t(bytes[n + 3]) << 24);
}

// The exported WAV as the MP3 step reads it (44100 Hz 16-bit stereo from
// byte 44, its data size at byte 40, starting with a sounding block): its
// samples.
std::vector<std::int16_t> ExportedSamples(const std::string& strWav)
{
    AudioFileInfo info;
    EXPECT_TRUE(info.Read(CString(strWav)));
    EXPECT_EQ(info.dataStart, 44);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.bitsPerSample, 16);
    const std::vector<std::uint8_t> bytes = ReadAll(strWav);
    if (bytes.size() < 44 + 4 * 882) {
        ADD_FAILURE() << "no sounding block in " << strWav;
        return {};
    }
    EXPECT_EQ(U32At(bytes, 40), bytes.size() - 44);
    std::vector<std::int16_t> samples = Samples(bytes, 44);
    EXPECT_TRUE(std::any_of(samples.begin(), samples.begin() + 2 * 882, [](std::int16_t s) { return s != 0; }))
        << "the file starts with the first sounding block";
    return samples;
}

// The playback object of the export, playing while the test says so.
class FakePlayback : public CMidiPlayback
{
public:
    BOOL IsPlaying() const override { return playing.load() ? TRUE : FALSE; }
    static std::atomic<bool> playing;
};
std::atomic<bool> FakePlayback::playing{false};

class VstEngineTest : public VstTest
{
protected:
    void SetUp() override
    {
        VstTest::SetUp();
        m_oldFactory = CMidiPlayback::SetFactory([]() { return new FakePlayback; });
        FakePlayback::playing = false;
    }
    void TearDown() override
    {
        CMidiPlayback::DeleteGlobal();
        CMidiPlayback::SetFactory(m_oldFactory);
        VstTest::TearDown();
    }
    static WAVEFORMATEX CdFormat()
    {
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = 44100;
        format.nAvgBytesPerSec = 176400;
        format.nBlockAlign = 4;
        format.wBitsPerSample = 16;
        return format;
    }
    // Waits (at most two seconds) until the driver has handed every buffer back.
    static bool WaitPlayed(CVstOutWaveDevice& device)
    {
        for (int i = 0; i < 400 && device.CountQueued() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return device.CountQueued() == 0;
    }
    CMidiPlayback::Factory m_oldFactory;
};

TEST_F(VstEngineTest, QueueHoldsAThousandMessagesAndOffsetsStayInTheBlock)
{
    SetActive({"TestSine"});
    CVstHost host;
    ASSERT_TRUE(host.Start());
    CVstEngine& engine = host.GetEngine();
    for (int i = 0; i < 999; ++i)
        ASSERT_TRUE(engine.PostMidiMessageAt(0x403C90, 1000)) << i;
    EXPECT_TRUE(engine.PostMidiMessageAt(0x403C90, 1000)) << "the 1000th";
    EXPECT_FALSE(engine.PostMidiMessage(0x403C90)) << "the 1001st";
    EXPECT_EQ(engine.GetQueueCount(), 2000u);
    host.Stop();

    ASSERT_TRUE(host.Start());
    CVstEngine& fresh = host.GetEngine();
    EXPECT_EQ(fresh.GetQueueCount(), 0u);
    ASSERT_TRUE(fresh.PostMidiMessageAt(0x7F4590, 1005));
    ASSERT_TRUE(fresh.PostMidiMessageAt(0x004580, 1030));
    ASSERT_TRUE(fresh.PostMidiMessageAt(0x7F4890, 997));
    ASSERT_TRUE(fresh.PostMidiMessageAt(0x7F4990, 1000));
    vst::VstEvents* pEvents = fresh.BuildEvents(fresh.GetQueueCount(), 882, 1000);
    ASSERT_NE(pEvents, nullptr);
    ASSERT_EQ(pEvents->numEvents, 4);
    std::vector<int> offsets;
    for (int i = 0; i < 4; ++i) {
        auto* e = reinterpret_cast<vst::VstMidiEvent*>(pEvents->events[i]);
        offsets.push_back(e->deltaFrames);
        EXPECT_EQ(e->type, 1);
        EXPECT_EQ(e->byteSize, 32);
        EXPECT_EQ(e->flags, 1);
    }
    EXPECT_EQ(offsets, (std::vector<int>{220, 881, 0, 0})) << "5 ms after, 30 ms after, before, at the block time";
    auto* pFirst = reinterpret_cast<vst::VstMidiEvent*>(pEvents->events[0]);
    EXPECT_EQ(std::uint8_t(pFirst->midiData[0]), 0x90) << "status byte first";
    EXPECT_EQ(pFirst->midiData[1], 0x45);
    EXPECT_EQ(pFirst->midiData[2], 0x7F);
    CVstEngine::FreeEvents(pEvents);
}

TEST_F(VstEngineTest, SineReachesTheWaveDeviceUnchangedAndBypassSilencesIt)
{
    InstrumentState state("TestSine");
    ASSERT_TRUE(state);
    for (bool bBypass : {false, true}) {
        m_null.ClearPlayed();
        state->eventCount = 0;
        SetActive({"TestSine"});
        CVstDevice device;
        ASSERT_TRUE(device.Start());
        device.GetHost().GetPlugin(0)->GetEffect().bypassed = bBypass;
        EXPECT_TRUE(device.PlayShortMessage(0x7F4590)) << "A4 at velocity 127";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(device.PlayShortMessage(0x004580));
        ASSERT_TRUE(device.Stop());
        const std::vector<std::int16_t> samples = Samples(m_null.Played());
        ASSERT_GT(samples.size(), 2u * 882 * 5) << "blocks of 882 frames every 20 ms";
        EXPECT_EQ(samples.size() % (2 * 882), 0u);
        int nPeak = 0;
        bool bSame = true;
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
            nPeak = std::max(nPeak, std::abs(int(samples[i])));
            bSame = bSame && samples[i] == samples[i + 1];
        }
        EXPECT_TRUE(bSame) << "left and right alike";
        if (bBypass) {
            EXPECT_EQ(nPeak, 0) << "a bypassed effect is not processed";
            EXPECT_EQ(state->eventCount, 0);
        } else {
            // The note-off may come after the last block.
            ASSERT_GE(state->eventCount, 1) << "the note-on reached the plug-in";
            for (int i = 0; i < state->eventCount; ++i) {
                EXPECT_GE(state->deltaFrames[i], 0);
                EXPECT_LT(state->deltaFrames[i], 882);
            }
            // Amplitude 0.5 at gain 1 (1/sqrt 2 would give about 11585).
            EXPECT_GE(nPeak, 16370);
            EXPECT_LE(nPeak, 16384);
        }
    }
}

TEST_F(VstEngineTest, NoWaveDeviceFailsTheEngine)
{
    NoWaveDevices none;
    SetWaveOutBackend(&none);
    SetActive({"TestSine"});
    RegisterVstDevice();
    void* pHandle = nullptr;
    EXPECT_EQ(NativeSoundsPlayer::MidiOutOpen(&pHandle, 4, 0, 0, 0), 68u);
    EXPECT_TRUE(Logged("2 Engine initialization failed"));
    EXPECT_TRUE(Logged("2 VST Device initialization failed"));
    EXPECT_EQ(NativeSoundsPlayer::GetDevice(4), nullptr);
}

TEST_F(VstEngineTest, WaveOutputConvertsLimitsAndRefusesAFullRing)
{
    {
        CVstOutWaveDevice device;
        ASSERT_TRUE(device.Open(CdFormat(), WAVE_MAPPER, nullptr, 0, CALLBACK_FUNCTION));
        EXPECT_EQ(device.GetBufferCount(), 10);
        const float left[] = {1.5f, -2.0f, 0.5f, 0.0f, -1.0f, 1.0f, -0.5f};
        const float right[] = {0.25f, 0.0f, -0.0f, 2.0f, 1e-6f, -1e-6f, -0.25f};
        ASSERT_TRUE(device.WriteBlock(left, right, 7));
        ASSERT_TRUE(WaitPlayed(device));
        EXPECT_TRUE(device.Close());
        EXPECT_EQ(Samples(m_null.Played()),
                  (std::vector<std::int16_t>{32767, 8191, -32768, 0, 16383, 0, 0, 32767, -32768, 0, 32767, 0,
                                             -16384, -8192}));
    }
    HoldingWaveDevice holding;
    SetWaveOutBackend(&holding);
    CVstOutWaveDevice device;
    ASSERT_TRUE(device.Open(CdFormat(), WAVE_MAPPER, nullptr, 0, CALLBACK_FUNCTION));
    std::vector<float> block(882, 0.1f);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(device.WriteBlock(block.data(), block.data(), 882)) << i;
    EXPECT_EQ(device.CountQueued(), 10);
    EXPECT_FALSE(device.WriteBlock(block.data(), block.data(), 882)) << "every buffer is queued";
    EXPECT_TRUE(device.WriteBlock(block.data(), block.data(), 0)) << "nothing to write";
    holding.Release();
    ASSERT_TRUE(WaitPlayed(device));
    EXPECT_TRUE(device.WriteBlock(block.data(), block.data(), 882)) << "the buffers came back";
    ASSERT_TRUE(WaitPlayed(device));
    EXPECT_TRUE(device.Close());
}

TEST_F(VstEngineTest, WaveOutputTurnsBrokenSamplesIntoSilenceOrFullScale)
{
    CVstOutWaveDevice device;
    ASSERT_TRUE(device.Open(CdFormat(), WAVE_MAPPER, nullptr, 0, CALLBACK_FUNCTION));
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float left[] = {nan, inf, -inf};
    const float right[] = {0.5f, -inf, nan};
    ASSERT_TRUE(device.WriteBlock(left, right, 3));
    ASSERT_TRUE(WaitPlayed(device));
    EXPECT_TRUE(device.Close());
    EXPECT_EQ(Samples(m_null.Played()), (std::vector<std::int16_t>{0, 16383, 32767, -32768, -32768, 0}));
}

// Records the first sample of each buffer the driver hands back.
class RecordingWaveDevice : public CVstOutWaveDevice
{
public:
    void OnDone(WAVEHDR* pHeader) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            firstSamples.push_back(std::int16_t(std::uint8_t(pHeader->lpData[0]) | (pHeader->lpData[1] << 8)));
            flags.push_back(pHeader->dwFlags);
        }
        CVstOutWaveDevice::OnDone(pHeader);
    }
    std::mutex mutex;
    std::vector<std::int16_t> firstSamples;
    std::vector<DWORD> flags;
};

TEST_F(VstEngineTest, AlsaNullPcmReturnsEveryBufferInQueueOrder)
{
    AlsaWaveBackend alsa("null");
    SetWaveOutBackend(&alsa);
    ASSERT_EQ(waveOutGetNumDevs(), 1u);
    RecordingWaveDevice device;
    ASSERT_TRUE(device.Open(CdFormat(), WAVE_MAPPER, nullptr, 0, CALLBACK_FUNCTION));
    std::vector<std::int16_t> written;
    for (int i = 1; i <= 10; ++i) {
        std::vector<float> block(882, float(i) / 64.0f);
        ASSERT_TRUE(device.WriteBlock(block.data(), block.data(), 882)) << i;
        written.push_back(std::int16_t(float(i) / 64.0f * 32767.506f - 0.5f));
    }
    ASSERT_TRUE(WaitPlayed(device));
    std::lock_guard<std::mutex> lock(device.mutex);
    EXPECT_EQ(device.firstSamples, written) << "every buffer came back, in queue order";
    for (DWORD dwFlags : device.flags)
        EXPECT_TRUE(dwFlags & WHDR_DONE);
    EXPECT_TRUE(device.Close());
}

TEST_F(VstEngineTest, WavFileKeepsAllButLeadingSilenceAndGetsItsSizes)
{
    const std::string strPath = TempPath("render.wav");
    CWaveFileWriter writer{CString(strPath)};
    {
        CVstOutWaveDevice device;
        ASSERT_TRUE(device.Open(CdFormat(), WAVE_MAPPER, nullptr, 0, CALLBACK_FUNCTION));
        device.SetFileWriter(&writer);
        std::vector<float> silence(882, 0.0f);
        std::vector<float> note(882, 0.0f);
        note[500] = 0.5f;
        std::vector<float> negativeZero(882, -0.0f);
        for (const std::vector<float>* pBlock : {&silence, &negativeZero, &note, &silence}) {
            ASSERT_TRUE(device.WriteBlock(pBlock->data(), silence.data(), 882));
            ASSERT_TRUE(WaitPlayed(device));
        }
        EXPECT_TRUE(device.Close()) << "ends the writer's input";
    }
    soundtest::TestProgress progress;
    writer.Render(&progress);
    EXPECT_EQ(progress.ranges, std::vector<int>{1000});
    EXPECT_EQ(progress.ended, 1);
    const std::vector<std::uint8_t> bytes = ReadAll(strPath);
    const std::uint32_t nData = 2 * 3528 + CWaveFileWriter::kTrailingZeros;
    ASSERT_EQ(bytes.size(), 44u + nData) << "the rest after the note stays; the silence before it does not";
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(U32At(bytes, 4), nData + 36);
    EXPECT_EQ(U32At(bytes, 40), nData);
    EXPECT_EQ(U32At(bytes, 24), 44100u);
    EXPECT_EQ(U32At(bytes, 28), 176400u);
    EXPECT_EQ(Samples(bytes, 44)[1000], 16383) << "the note's sample";
    AudioFileInfo info;
    EXPECT_TRUE(info.Read(CString(strPath)));
    EXPECT_EQ(info.dataStart, 44);

    // A cancelled render deletes its file.
    const std::string strCancelled = TempPath("cancelled.wav");
    CWaveFileWriter cancelled{CString(strCancelled)};
    cancelled.SetFormat(2, 44100, 16, 0);
    progress.cancelled = true;
    cancelled.Render(&progress);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(strCancelled)));
}

TEST_F(VstEngineTest, ExportThroughTheVstDeviceGivesAWavThatEncodes)
{
    SetActive({"TestSine"});
    RegisterVstDevice();
    void* pHandle = nullptr;
    ASSERT_EQ(NativeSoundsPlayer::MidiOutOpen(&pHandle, 4, 0, 0, 0), 0u);
    auto* pDevice = static_cast<CNativeSoundsDevice*>(pHandle);
    MidiPortManager ports({}, 0);
    EXPECT_TRUE(ports.IsVstDeviceOpen()) << "the port manager learns that the VST device is open";
    const std::string strWav = TempPath("song.wav");
    const std::string strMp3 = TempPath("song.mp3");
    FakePlayback::playing = true;
    std::thread song([pDevice]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (DWORD dwKey : {60u, 64u, 67u}) {
            pDevice->SendShortMessage(0x640090u | dwKey << 8);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            pDevice->SendShortMessage(0x000080u | dwKey << 8);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        FakePlayback::playing = false;
    });
    soundtest::TestProgress progress;
    int nOffset = -1;
    bool bLittleEndian = false;
    const bool bRendered = RenderSongForMp3(nullptr, CString(strWav), &progress, nOffset, bLittleEndian);
    song.join();
    ASSERT_TRUE(bRendered);
    EXPECT_EQ(nOffset, 44);
    EXPECT_TRUE(bLittleEndian);
    const std::vector<std::int16_t> samples = ExportedSamples(strWav);
    ASSERT_GT(2 * samples.size(), CWaveFileWriter::kTrailingZeros + 10 * 3528) << "the notes were recorded";
    EXPECT_TRUE(EncodeMp3(CString(strWav), CString(strMp3), nOffset, bLittleEndian, &progress));
    EXPECT_GT(QFileInfo(QString::fromStdString(strMp3)).size(), 1000);
    EXPECT_EQ(NativeSoundsPlayer::MidiOutClose(pHandle), 0u);
    EXPECT_FALSE(ports.IsVstDeviceOpen());
}

// The export as the program runs it: the VST device opened by the port
// manager as the sequencer's port 5, a song read from a MIDI file played
// by the real playback object and sequencer, the render on a worker thread
// while this (GUI) thread handles the sequencer's notices.
class VstSongExportTest : public VstTest
{
protected:
    static constexpr int kVstPort = 5; // custom device 4

    void SetUp() override
    {
        VstTest::SetUp();
        QCoreApplication::instance()->installEventFilter(&m_tasks);
        NativeSoundsPlayer::RegisterWithSequencer();
        RegisterPlayback();
        InitializeDll16(nullptr);
        CMidiPlayback::GetOrCreate();
    }
    void TearDown() override
    {
        CMidiPlayback::DeleteGlobal();
        m_doc.Midi().DetachPlayEngine();
        InitializeDll16(nullptr); // closes the ports
        m_pPorts.reset();
        miditest::UnregisterPlayback();
        QCoreApplication::instance()->removeEventFilter(&m_tasks);
        VstTest::TearDown();
    }

    // C, E and G of 0.2 s each at 120 per quarter and 120 bpm: 0.6 s.
    static smftest::Bytes ShortSong()
    {
        using namespace smftest;
        return File(1, 120,
                    {Cat({Meta(0, 0x51, {0x07, 0xA1, 0x20}), Meta(0, 0x58, {4, 2, 24, 8}), EndOfTrack(144)}),
                     Cat({{0x00, 0x90, 60, 100},
                          {0x30, 0x80, 60, 0},
                          {0x00, 0x90, 64, 100},
                          {0x30, 0x80, 64, 0},
                          {0x00, 0x90, 67, 100},
                          {0x30, 0x80, 67, 0},
                          EndOfTrack(0)})});
    }

    GlobalEventFilter m_tasks; // runs the posted notices
    miditest::TestMidiDocument m_doc;
    std::unique_ptr<MidiPortManager> m_pPorts;
};

TEST_F(VstSongExportTest, SongPlayedByTheSequencerGivesAWavThatEncodes)
{
    miditest::UseResourceStrings();
    MidiFileReader reader(ShortSong());
    ASSERT_TRUE(reader.Read(m_doc.Midi())) << reader.GetErrorText().GetString();
    ASSERT_GT(m_doc.Instruments().GetCount(), 0);
    for (CMidiInstrument* pInstrument : m_doc.Instruments().GetInstruments())
        pInstrument->SetPort(kVstPort);

    SetActive({"TestSine"});
    RegisterVstDevice();
    const std::uint32_t mask = 1u << kVstPort;
    m_pPorts = std::make_unique<MidiPortManager>(BuildMidiOutputDeviceList(), mask);
    EnableSound16(mask); // as the port manager does at start
    CNativeSoundsDevice* pDevice = NativeSoundsPlayer::GetDevice(4);
    ASSERT_NE(pDevice, nullptr) << "the port opened the VST device";
    EXPECT_TRUE(m_pPorts->IsVstDeviceOpen());

    const std::string strWav = TempPath("song.wav");
    const std::string strMp3 = TempPath("song.mp3");
    soundtest::TestProgress progress;
    int nOffset = -1;
    bool bLittleEndian = false;
    std::atomic<bool> bDone{false};
    bool bRendered = false;
    std::thread job([&]() {
        bRendered = RenderSongForMp3(&m_doc.Midi(), CString(strWav), &progress, nOffset, bLittleEndian);
        bDone = true;
    });
    // The progress dialog's event loop; a render that never ends is cancelled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!bDone) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
        if (std::chrono::steady_clock::now() > deadline && !progress.IsCancelled())
            progress.Cancel();
    }
    job.join();
    ASSERT_FALSE(progress.IsCancelled()) << "the render ended with the song";
    ASSERT_TRUE(bRendered);
    EXPECT_FALSE(CMidiPlayback::Get()->IsPlaying());
    EXPECT_EQ(nOffset, 44);
    EXPECT_TRUE(bLittleEndian);

    const std::vector<std::int16_t> samples = ExportedSamples(strWav);
    ASSERT_GT(2 * samples.size(), std::size_t(CWaveFileWriter::kTrailingZeros));
    const std::size_t nSongBytes = 2 * samples.size() - CWaveFileWriter::kTrailingZeros;
    // 0.6 s of song is about 30 blocks of 3528 bytes: at least a third of it,
    // and the recording stops soon after the song (5 s at most).
    EXPECT_GE(nSongBytes, 10u * 3528) << "the song was recorded";
    EXPECT_LE(nSongBytes, 5u * 176400) << "the recording ends with the song";
    const auto loudest = std::max_element(samples.begin(), samples.end(),
                                          [](std::int16_t a, std::int16_t b) { return std::abs(a) < std::abs(b); });
    EXPECT_GT(std::abs(*loudest), 1000) << "the sine sounds";

    EXPECT_TRUE(EncodeMp3(CString(strWav), CString(strMp3), nOffset, bLittleEndian, &progress));
    EXPECT_GT(QFileInfo(QString::fromStdString(strMp3)).size(), 1000);

    // The one-job export takes the same two steps through the VST device.
    const std::string strOneJob = TempPath("one.mp3");
    soundtest::TestProgress oneJob;
    bDone = false;
    bool bExported = false;
    std::thread exportJob([&]() {
        bExported = ExportSongToMp3(&m_doc.Midi(), CString(strOneJob), &oneJob);
        bDone = true;
    });
    const auto exportDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!bDone) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
        if (std::chrono::steady_clock::now() > exportDeadline && !oneJob.IsCancelled())
            oneJob.Cancel();
    }
    exportJob.join();
    ASSERT_FALSE(oneJob.IsCancelled());
    EXPECT_TRUE(bExported);
    EXPECT_GT(QFileInfo(QString::fromStdString(strOneJob)).size(), 1000);
}

} // namespace
