// Rendering a song to raw PCM with FluidSynth, MP3 encoding read back with
// LAME's own decoder, the MP3 options and the WAV/AIFF header reader.
#include "NativeSoundsTestSupport.h"

#include "MIDI/MP3Encoder/MP3Encoder.h"
#include "MIDI/MidiFileReader.h"
#include "MIDI/NativeSounds/AudioExport.h"
#include "MIDI/NativeSounds/AudioJobSupport.h"
#include "MidiTestSupport.h"
#include "SmfTestBytes.h"

#include <lame/lame.h>

#include <QFileInfo>

#include <cstdio>

using namespace bv;
using namespace soundtest;
using smftest::Bytes;

namespace {

// Two tracks ending at 4 s (960 ticks at 120 per quarter and 120 bpm).
Bytes FourSecondSong()
{
    using namespace smftest;
    // The tempo bytes 07 A1 20 are 500000 microseconds a quarter, so 960 ticks are 8 quarters or 4
    // seconds. In the second track 87 40 is the same time as a variable-length number, 7 * 128 +
    // 64 = 960, and the one note sounds for the whole song.
    return File(1, 120,
                {Cat({Meta(0, 0x51, {0x07, 0xA1, 0x20}), Meta(0, 0x58, {4, 2, 24, 8}), EndOfTrack(960)}),
                 Cat({{0x00, 0x90, 60, 100}, {0x87, 0x40, 0x80, 60, 0}, EndOfTrack(0)})});
}

// What the tests need to know of an MP3: its length in stereo frames, its loudness over both
// channels, and the bitrate and mode from its headers. The mode stays -1 until a header has been
// parsed.
struct Decoded
{
    long long frames = 0;
    double rms = 0;
    int bitrate = 0;
    int mode = -1;
    bool ok = false;
};

// Decodes an MP3 file with LAME's decoder.
Decoded DecodeMp3(const std::string& strPath)
{
    Decoded d;
    std::FILE* f = std::fopen(strPath.c_str(), "rb");
    if (!f)
        return d;
    hip_t hip = hip_decode_init();
    std::vector<unsigned char> chunk(4096);
    // One MP3 frame gives at most 1152 samples a channel, and the decoder returns one frame at a
    // time, so the buffers have room to spare.
    std::vector<short> left(1152 * 4), right(1152 * 4);
    double sum = 0;
    auto take = [&](int n) {
        for (int i = 0; i < n; ++i)
            sum += double(left[size_t(i)]) * left[size_t(i)] + double(right[size_t(i)]) * right[size_t(i)];
        d.frames += n;
    };
    size_t nRead = 0;
    while ((nRead = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) {
        mp3data_struct info{};
        int n = hip_decode1_headers(hip, chunk.data(), nRead, left.data(), right.data(), &info);
        // The fields of info mean something only once a header has been parsed; the first bytes of
        // a file may not be enough for that.
        if (info.header_parsed) {
            d.bitrate = info.bitrate;
            d.mode = info.mode;
        }
        // A chunk of 4096 bytes can hold several frames. Calls with no new bytes hand them out one
        // by one until the decoder returns 0 for needing more input, or a negative number on an
        // error.
        while (n > 0) {
            take(n);
            n = hip_decode1_headers(hip, chunk.data(), 0, left.data(), right.data(), &info);
        }
        if (n < 0)
            break;
    }
    std::fclose(f);
    hip_decode_exit(hip);
    // The sum holds the squares of both channels, hence two samples to a frame. With no frames the
    // result is 0 and nothing is divided by zero.
    d.rms = d.frames ? std::sqrt(sum / double(2 * d.frames)) : 0;
    d.ok = true;
    return d;
}

class AudioExportTest : public SoundTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because the settings, temporary paths and soundfont used
        // below come from it.
        SoundTest::SetUp();
        miditest::UseResourceStrings();
        MidiFileReader reader(FourSecondSong());
        ASSERT_TRUE(reader.Read(m_doc.Midi())) << reader.GetErrorText().GetString();
        // 8363 is the string with device 0's soundfont list. 8364 holds that device's settings,
        // and 8379 and 8380 are the same pair for device 1.
        SetString(8363, TinySoundfont());
    }
    // The three numbers are choices, not values: bitrate 1, for example, stands for 224 kbit. A
    // test that does not call this sees the options as absent.
    void RegisterMp3Options(int nMode, int nBitrate, int nQuality)
    {
        m_owner.RegisterInt(8368, false, nMode);
        m_owner.RegisterInt(8369, false, nBitrate);
        m_owner.RegisterInt(8370, false, nQuality);
    }
    // Raw stereo 16-bit PCM: a 441 Hz tone of the given frames.
    std::string WriteTone(const char* name, int nFrames, int nExtraBytes = 0)
    {
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < nFrames; ++i) {
            // One period takes 100 samples, and 44100 / 100 = 441 Hz. Both channels get the same
            // sample, low byte first.
            const auto s = std::int16_t(8000 * std::sin(2 * M_PI * i / 100.0));
            for (int c = 0; c < 2; ++c) {
                bytes.push_back(std::uint8_t(s & 0xFF));
                bytes.push_back(std::uint8_t((s >> 8) & 0xFF));
            }
        }
        // Extra bytes, when they are not a multiple of four, leave an incomplete stereo frame at
        // the end.
        bytes.insert(bytes.end(), size_t(nExtraBytes), 0x11);
        WriteFile(TempPath(name), bytes);
        return TempPath(name);
    }

    miditest::TestMidiDocument m_doc;
};

TEST_F(AudioExportTest, SongRendersToRawPcmOfItsLengthAndEncodesToMp3)
{
    const std::string strRaw = TempPath("song.raw");
    TestProgress progress;
    // Both start with values that the render must not return, so the checks below show that it has
    // set them.
    int nOffset = -1;
    bool bLittle = false;
    ASSERT_TRUE(RenderSongForMp3(&m_doc.Midi(), CString(strRaw.c_str()), &progress, nOffset, bLittle));
    EXPECT_EQ(nOffset, 0);
    EXPECT_TRUE(bLittle);
    EXPECT_FALSE(progress.cancelled);
    const long long nBytes = QFileInfo(QString::fromStdString(strRaw)).size();
    // 4 seconds of 44100 frames with two 16-bit samples each, 705600 bytes. Rendering stops at the
    // end of a block, so the file may differ by 64 frames of 4 bytes.
    const long long nExpected = 4LL * 44100 * 4;
    EXPECT_NEAR(double(nBytes), double(nExpected), 64.0 * 4) << "4 s within one block";
    const std::vector<std::int16_t> samples = ReadSamples(strRaw);
    EXPECT_GT(Rms(samples), 10.0);

    // Joint stereo at 224 kbit, which the decoded file has to show at the end of the test.
    RegisterMp3Options(2, 1, 1);
    const std::string strMp3 = TempPath("song.mp3");
    TestProgress encodeProgress;
    ASSERT_TRUE(EncodeMp3(CString(strRaw.c_str()), CString(strMp3.c_str()), nOffset, bLittle, &encodeProgress));
    // The encoder opens one range as long as the raw file in bytes and steps through all of it,
    // then ends the job once.
    EXPECT_EQ(encodeProgress.ranges, std::vector<int>{int(nBytes)});
    EXPECT_EQ(encodeProgress.stepped, nBytes);
    EXPECT_EQ(encodeProgress.ended, 1);

    const Decoded decoded = DecodeMp3(strMp3);
    ASSERT_TRUE(decoded.ok);
    // The MP3 may not be shorter than the PCM, but it can be longer by a few frames of 1152
    // samples.
    EXPECT_GE(decoded.frames, nBytes / 4);
    EXPECT_LT(decoded.frames, nBytes / 4 + 4 * 1152) << "delay, padding and the tag frame";
    EXPECT_GT(decoded.rms, 5.0);
    EXPECT_EQ(decoded.bitrate, 224);
    EXPECT_EQ(decoded.mode, 1) << "joint stereo";
}

// --- Rendered samples -------------------------------------------------------

// A track body from events at absolute ticks (sorted), ended at the last tick.
Bytes TrackAt(std::initializer_list<std::pair<unsigned, Bytes>> events, unsigned nEnd)
{
    Bytes body;
    unsigned nTick = 0;
    for (const auto& [nAt, bytes] : events) {
        // MIDI stores the time since the previous event. The subtraction is unsigned, so an event
        // out of order, or an end before the last event, would wrap to a huge delta.
        smftest::Append(body, smftest::VarLen(nAt - nTick));
        smftest::Append(body, bytes);
        nTick = nAt;
    }
    smftest::Append(body, smftest::EndOfTrack(nEnd - nTick));
    return body;
}

Bytes Tempo(unsigned nMicroseconds)
{
    // The event without its delta time, which TrackAt puts in front. The value is three bytes,
    // high byte first: 500000 becomes 07 A1 20.
    return {0xFF, 0x51, 0x03, BYTE(nMicroseconds >> 16), BYTE(nMicroseconds >> 8), BYTE(nMicroseconds)};
}

// A run of short notes on a channel from tick to tick.
Bytes NoteRun(int nChannel, unsigned nFrom, unsigned nTo, unsigned nStep, unsigned nEnd, int nProgram = 0)
{
    Bytes body = {0x00, BYTE(0xC0 | nChannel), BYTE(nProgram)};
    unsigned nTick = 0;
    int nKey = 48;
    // Only notes that fit whole are written; a rest shorter than nStep before nTo stays silent.
    for (unsigned t = nFrom; t + nStep <= nTo; t += nStep) {
        smftest::Append(body, smftest::VarLen(t - nTick));
        smftest::Append(body, {BYTE(0x90 | nChannel), BYTE(nKey), 100});
        // Each note ends one tick before the next begins. With steps of 10 from 10 to 40 the notes
        // are 10-19, 20-29 and 30-39.
        smftest::Append(body, smftest::VarLen(nStep - 1));
        smftest::Append(body, {BYTE(0x80 | nChannel), BYTE(nKey), 0});
        nTick = t + nStep - 1;
        // Keys climb by five semitones and wrap within two octaves from 48: 48, 53, 58, 63, 68,
        // then 49.
        nKey = 48 + (nKey - 48 + 5) % 24;
    }
    smftest::Append(body, smftest::EndOfTrack(nEnd - nTick));
    return body;
}

QByteArray FileBytes(const std::string& strPath)
{
    QFile file(QString::fromStdString(strPath));
    // A file that cannot be opened reads as empty, so two missing files would compare equal; tests
    // that compare contents need a check of the size or the success as well.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The 64-bit FNV-1a hash, which depends on the order of the bytes and not just on their sum. The
// multiplication is meant to wrap.
std::uint64_t Fnv1a(const QByteArray& bytes)
{
    std::uint64_t h = 14695981039346656037ull;
    for (char c : bytes) {
        // The cast keeps bytes of 0x80 and above from being sign-extended where char is signed,
        // which would change the upper bits of the hash.
        h ^= std::uint8_t(c);
        h *= 1099511628211ull;
    }
    return h;
}

// The raw PCM of songs through the export's render, pinned to the block by
// block render the export has always made: every sample and the length.
TEST_F(AudioExportTest, RenderedPcmKeepsEverySampleAndTheLength)
{
    using smftest::File;
    struct Case
    {
        const char* name;
        Bytes song;
        // The length is a whole number of 64-frame blocks. The shortest song lasts 10 ticks, 41.7
        // ms or about 1837.5 frames, which takes 29 blocks: 29 * 64 * 4 = 7424 bytes.
        long long bytes;
        std::uint64_t digest;
        // The tiny soundfont unless set.
        const char* soundfont = nullptr;
    };
    const Case cases[] = {
        // 120, 300, 45, 200 and 600 bpm; the song ends in the fastest.
        {"tempo changes",
         File(1, 120,
              {TrackAt({{0, Tempo(500000)}, {500, Tempo(200000)}, {1000, Tempo(1333333)}, {1210, Tempo(300000)},
                        {1700, Tempo(100000)}},
                       2000),
               NoteRun(0, 0, 1990, 30, 1990), NoteRun(1, 7, 1960, 45, 2000)}),
         1185536, 0x8462be9858307e1eull},
        // 97 ticks a quarter; the last 50 ticks at 3000 bpm end off any block.
        {"odd division, very fast end",
         File(1, 97, {TrackAt({{0, Tempo(250000)}, {1493, Tempo(20000)}}, 1543), NoteRun(2, 3, 1540, 17, 1543)}),
         680960, 0x2326ecdd0e61ce6full},
        // Shorter than any large block.
        {"shorter than a block", File(1, 120, {TrackAt({{0, Tempo(500000)}}, 10), NoteRun(0, 0, 10, 9, 10)}), 7424,
         0x87cc39ac79dd6d1bull},
        // A note track that runs past the conductor's end, with a slow tempo.
        {"notes past the conductor",
         File(1, 480, {TrackAt({{0, Tempo(700000)}, {960, Tempo(90000)}}, 1000), NoteRun(3, 0, 3333, 101, 3337)}),
         326144, 0x8c394c42e7a53611ull},
        // The default soundfont: piano, bass, strings and drums whose one-shot
        // sounds end by themselves, through four tempos.
        {"band with drums",
         File(1, 240,
              {TrackAt({{0, Tempo(600000)}, {480, Tempo(333333)}, {960, Tempo(857142)}, {1200, Tempo(250000)}},
                       1500),
               NoteRun(0, 0, 1490, 40, 1500), NoteRun(1, 10, 1480, 120, 1490, 33), NoteRun(2, 0, 1500, 300, 1500, 48),
               NoteRun(9, 5, 1495, 30, 1497)}),
         535552, 0xc9ef878b20cbe3c4ull, "FluidR3_GM.sf2"},
    };
    for (const Case& c : cases) {
        // Set for each case, so the soundfont of one case does not carry over into the next.
        SetString(8363, c.soundfont ? GetSoundfontResourcePath(c.soundfont) : TinySoundfont());
        miditest::TestMidiDocument doc;
        MidiFileReader reader(c.song);
        ASSERT_TRUE(reader.Read(doc.Midi())) << c.name << ": " << reader.GetErrorText().GetString();
        const std::string strRaw = TempPath("pinned.raw");
        int nOffset = -1;
        bool bLittle = false;
        TestProgress progress;
        ASSERT_TRUE(RenderSongForMp3(&doc.Midi(), CString(strRaw.c_str()), &progress, nOffset, bLittle)) << c.name;
        QFile file(QString::fromStdString(strRaw));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
        const QByteArray bytes = file.readAll();
        // The length is checked apart from the digest, which tells a render that stopped at
        // another block from one with other samples. A mismatch prints the digest found in hex.
        EXPECT_EQ(bytes.size(), c.bytes) << c.name;
        EXPECT_EQ(Fnv1a(bytes), c.digest) << c.name << std::hex << " 0x" << Fnv1a(bytes);
    }
}

// A period set in the device's settings keeps FluidSynth's file output's
// blocks of that many frames, and the end found once per block.
TEST_F(AudioExportTest, PeriodOfTheSettingsKeepsItsBlocks)
{
    std::vector<qsizetype> sizes;
    for (const char* settings : {"", "audio.period-size:512"}) {
        SetString(8364, settings);
        const std::string strRaw = TempPath("period.raw");
        int nOffset = -1;
        bool bLittle = false;
        TestProgress progress;
        ASSERT_TRUE(RenderSongForMp3(&m_doc.Midi(), CString(strRaw.c_str()), &progress, nOffset, bLittle));
        sizes.push_back(FileBytes(strRaw).size());
    }
    EXPECT_EQ(sizes[0] % (64 * 4), 0);
    // The render ends only with a whole block, so the file is a multiple of 512 frames of 4 bytes.
    EXPECT_EQ(sizes[1] % (512 * 4), 0);
    EXPECT_GE(sizes[1], sizes[0]);
    // Both runs overshoot the same end of the song, and a block of 512 frames can add less than
    // one such block to the length.
    EXPECT_LT(sizes[1], sizes[0] + 512 * 4);
}

TEST_F(AudioExportTest, EventTimesAreReadFromEveryTrackAndBadFilesGiveNone)
{
    using smftest::File;
    struct Case
    {
        const char* name;
        Bytes file;
        bool ok;
        // The ticks of all tracks merged in rising order, each listed once, with the tracks' ends
        // included.
        std::vector<long long> ticks;
        // The rate at the fastest tempo anywhere in the file, since that leaves the least time
        // before a given tick.
        double ticksPerMs;
    };
    const Bytes notes = NoteRun(0, 10, 40, 10, 45);
    Bytes truncated = File(1, 480, {notes});
    // The track's header still promises the full length, so its data would run past the end of the
    // file.
    truncated.resize(truncated.size() - 3);
    // In the first case the second track's note ends at 5 through running status, and its tick
    // falls between those of the first track. 500 ticks in 250 ms make 2 a millisecond. Without a
    // tempo event the MIDI default of 500 ms a quarter applies: 480 / 500 = 0.96. A division with
    // its top bit set counts SMPTE frames and is refused.
    const Case cases[] = {
        // Running status, a sysex and a tempo of 250000 (two ticks a ms at 500 ticks a quarter).
        {"two tracks",
         File(1, 500,
              {TrackAt({{0, Tempo(400000)}, {7, {0xF0, 0x02, 0x7E, 0xF7}}, {20, Tempo(250000)}}, 30),
               Bytes{0x00, 0x90, 60, 90, 0x05, 60, 0, 0x00, 0xFF, 0x2F, 0x00}}),
         true, {0, 5, 7, 20, 30}, 2.0},
        {"default tempo", File(1, 480, {notes}), true, {0, 10, 19, 20, 29, 30, 39, 45}, 0.96},
        {"SMPTE time", File(1, 0xE728, {notes}), false, {}, 0},
        {"track past the file's end", truncated, false, {}, 0},
        {"tempo of zero", File(1, 480, {TrackAt({{0, Tempo(0)}}, 10)}), false, {}, 0},
        {"no track", smftest::Header(1, 0, 480), false, {}, 0},
    };
    for (const Case& c : cases) {
        WriteFile(TempPath("times.mid"), c.file);
        SongEventTimes times;
        EXPECT_EQ(times.Read(TempPath("times.mid")), c.ok) << c.name;
        // A file that is refused must leave no ticks and a rate of zero, even when some of its
        // events could be read before the trouble.
        EXPECT_EQ(times.ticks, c.ticks) << c.name;
        EXPECT_DOUBLE_EQ(times.fastestTicksPerMs, c.ticksPerMs) << c.name;
    }
    EXPECT_FALSE(SongEventTimes().Read(TempPath("missing.mid")));
}

TEST_F(AudioExportTest, LargeBlocksStopShortOfTheNextEventAndTheEnd)
{
    SongEventTimes times;
    times.ticks = {0, 1000, 1003, 5000};
    times.fastestTicksPerMs = 0.96; // 480 a quarter at 120 bpm
    struct Case
    {
        // The song position, and the length as the player reports it, which may be shorter than
        // the last event's tick or still 0.
        long long tick, total;
        int frames;
    };
    // A large block is a gain in speed only while nothing happens inside it. Close to an event the
    // result falls back to 64 frames, the smallest block, so events and the end are still met at
    // the same block boundaries.
    const Case cases[] = {
        {0, 5000, 8192},   // a second to the next event: the largest block
        {990, 5000, 192},  // 10 ticks (10.4 ms) away: three blocks
        {996, 5000, 64},   // inside the margin
        {1000, 5000, 64},  // three ticks to the next
        {4990, 5000, 192}, // the end counts as an event
        {4990, 4995, 64},  // and so does the player's total
        {6000, 9000, 8192}, // past the last event only the total bounds it
        {0, 0, 64},        // the total is not known yet
    };
    for (const Case& c : cases)
        EXPECT_EQ(times.NextBlockFrames(c.tick, c.total, 44100, 8192), c.frames) << c.tick << " of " << c.total;
    // 15 * 64 = 960 is the largest multiple that fits into 1000; 16 * 64 = 1024 would not.
    EXPECT_EQ(times.NextBlockFrames(0, 5000, 44100, 1000), 960) << "a multiple of 64 within the largest";
    EXPECT_EQ(SongEventTimes().NextBlockFrames(0, 5000, 44100, 8192), 64) << "nothing known";
    // Over a song, no block's steps reach the next event: the frames at the
    // fastest tempo, with the player's rounding, stay short of it.
    for (long long t = 0; t < 5000; t += 7) {
        const int n = times.NextBlockFrames(t, 5000, 44100, 8192);
        // The smallest block is always allowed, even if an event falls within it, so the bound
        // does not apply.
        if (n == 64)
            continue;
        // The first event strictly after t. One exists for each t in the loop because the last
        // tick, 5000, is above them all.
        const auto next = *std::upper_bound(times.ticks.begin(), times.ticks.end(), t);
        // The block's frames turned into milliseconds with one more for rounding, then into ticks
        // at the fastest tempo with one more tick.
        EXPECT_LT(double(t) + (n * 1000.0 / 44100 + 1) * 0.96 + 1, double(next)) << t;
    }
}

TEST_F(AudioExportTest, SinkThatRefusesBytesFailsTheRender)
{
    CFluidSynthFileWriter writer(8364, 8363, CString(TempPath("unused.raw").c_str()));
    ASSERT_TRUE(writer.Prepare(&m_doc.Midi()));
    long long nTaken = 0;
    TestProgress progress;
    EXPECT_FALSE(writer.RenderPcm(&progress, [&](const unsigned char*, size_t n) {
        // Takes a little over 100000 bytes and then refuses. The render has to stop there, well
        // short of the song's 705600 bytes.
        if (nTaken > 100000)
            return false;
        nTaken += (long long)n;
        return true;
    }));
    EXPECT_TRUE(progress.cancelled) << "the job reports the failure";
    EXPECT_LT(nTaken, 4LL * 44100 * 4);

    std::vector<unsigned char> pcm;
    TestProgress whole;
    // The same prepared writer renders the whole song after the failed attempt, so a refusal
    // leaves nothing behind that would shorten the next render.
    EXPECT_TRUE(writer.RenderPcm(&whole, [&](const unsigned char* p, size_t n) {
        pcm.insert(pcm.end(), p, p + n);
        return true;
    }));
    EXPECT_FALSE(whole.cancelled);
    EXPECT_NEAR(double(pcm.size()), 4.0 * 44100 * 4, 64.0 * 4);
}

namespace {

// Each reading a check interval on: every block of a job checks its
// progress, whatever else reads the clock meanwhile.
std::atomic<long long> g_nSteppedNs{0};
long long SteppedClockNs()
{
    // fetch_add returns the old value, so successive readings are one check interval apart. It is
    // atomic because rendering and encoding may read the clock at the same time.
    return g_nSteppedNs.fetch_add(audiojob::kCheckIntervalNs, std::memory_order_relaxed);
}

// Installs the stepped clock for one scope. The destructor takes it out again even when an ASSERT
// leaves the test early, so later tests do not run on it.
struct SteppedClock
{
    SteppedClock() { audiojob::SetClockNs(&SteppedClockNs); }
    ~SteppedClock() { audiojob::SetClockNs(nullptr); }
};

} // namespace

// Rendering while encoding gives the MP3 that rendering and then encoding
// gives, byte for byte, in one job whose progress is the render's.
TEST_F(AudioExportTest, OverlappedExportWritesTheMp3OfRenderThenEncode)
{
    // The progress of two separate runs is compared below; on real time the number of progress
    // checks would vary with the speed of the machine.
    const SteppedClock clock;
    RegisterMp3Options(2, 1, 1);
    SetString(8380, FileDriverSettings(TempPath("live.raw")));
    SetString(8379, TinySoundfont());
    // First with no device open, where device 0's settings are used, then with device 1 open,
    // which renders the song itself. The device stays open, so this order matters.
    for (bool bDevice : {false, true}) {
        void* pDevice = nullptr;
        if (bDevice) {
            ASSERT_EQ(NativeSoundsPlayer::MidiOutOpen(&pDevice, 1, 0, 0, 0), 0u);
        }
        const std::string strRaw = TempPath("two.raw");
        int nOffset = -1;
        bool bLittle = false;
        TestProgress render;
        // The reference: the song rendered to a raw file, then that file encoded in a second step
        // with the same options.
        ASSERT_TRUE(RenderSongForMp3(&m_doc.Midi(), CString(strRaw.c_str()), &render, nOffset, bLittle));
        ASSERT_TRUE(EncodeMp3(CString(strRaw.c_str()), CString(TempPath("two.mp3").c_str()), nOffset, bLittle,
                              nullptr));

        TestProgress progress;
        ASSERT_TRUE(ExportSongToMp3(&m_doc.Midi(), CString(TempPath("one.mp3").c_str()), &progress)) << bDevice;
        EXPECT_FALSE(progress.cancelled);
        const QByteArray mp3 = FileBytes(TempPath("one.mp3"));
        // 4 seconds at 224 kbit are 112000 bytes, and nine tenths of that are asked for. This also
        // keeps the comparison below from passing on two empty files.
        EXPECT_GT(mp3.size(), 4 * 224000 / 8 * 9 / 10) << bDevice;
        EXPECT_TRUE(mp3 == FileBytes(TempPath("two.mp3"))) << bDevice;
        ASSERT_EQ(render.ranges.size(), 1u) << bDevice;
        EXPECT_GT(render.ranges[0], 0) << "a range opened before the song's length was known";
        EXPECT_EQ(progress.ranges, render.ranges) << "the render's ticks";
        EXPECT_EQ(progress.lastStep, render.lastStep);
        EXPECT_EQ(progress.ended, render.ended);
        // The stepped total belongs to the encoder's own progress. In the joint job it must stay
        // at zero, or the bar would advance for both halves of the work.
        EXPECT_EQ(progress.stepped, 0) << "no steps of the encoder";
        // The writer must be gone from the device after the export. In the first round device 1
        // does not exist, which counts as having none.
        EXPECT_EQ(NativeSoundsPlayer::GetDevice(1) ? NativeSoundsPlayer::GetDevice(1)->GetFileWriter() : nullptr,
                  nullptr);
    }
}

TEST_F(AudioExportTest, OverlappedExportFailsOnCancelSilenceAndUnwritableFiles)
{
    RegisterMp3Options(2, 1, 1);
    struct Case
    {
        const char* name;
        const char* soundfont;
        std::string mp3;
        bool cancelled;
    };
    const std::string strMp3 = TempPath("out.mp3");
    SetString(8363, TinySoundfont());
    // A complete export first, to have a size that the cancelled one must stay below.
    ASSERT_TRUE(ExportSongToMp3(&m_doc.Midi(), CString(TempPath("complete.mp3").c_str()), nullptr));
    const qsizetype nComplete = FileBytes(TempPath("complete.mp3")).size();
    // Each case fails in another place: the job, the sound, opening the output and writing it.
    // Writes to /dev/full fail with a full disk, and the case is skipped on systems that lack it.
    const Case cases[] = {
        {"cancelled", nullptr, strMp3, true},
        {"silent", "/no/such.sf2", strMp3, false},
        {"no folder", nullptr, "/no/such/folder/out.mp3", false},
        {"disk full", nullptr, "/dev/full", false},
    };
    for (const Case& c : cases) {
        if (c.mp3 == "/dev/full" && !QFileInfo::exists("/dev/full"))
            continue;
        SetString(8363, c.soundfont ? std::string(c.soundfont) : TinySoundfont());
        // Removes what the case before has written, so the size read below is that of this case.
        std::remove(strMp3.c_str());
        TestProgress progress;
        // Set before the job starts, so it is cancelled at the first check.
        progress.cancelled = c.cancelled;
        EXPECT_FALSE(ExportSongToMp3(&m_doc.Midi(), CString(c.mp3.c_str()), &progress)) << c.name;
        if (c.cancelled) {
            // The encoder stopped without the last chunk, the flush and the tags.
            EXPECT_LT(FileBytes(strMp3).size(), nComplete) << c.name;
        }
    }
    EXPECT_FALSE(ExportSongToMp3(nullptr, CString(strMp3.c_str()), nullptr));
}

TEST_F(AudioExportTest, OpenDeviceRendersWithItsOwnSettingsAndFirstSoundfontOnly)
{
    SetString(8380, FileDriverSettings(TempPath("live.raw")));
    // The list is separated by semicolons. Only the first entry is used for the export; the
    // missing file after it does no harm.
    SetString(8379, TinySoundfont() + ";/no/such.sf2;FluidR3_GM.sf2");
    void* pDevice = nullptr;
    ASSERT_EQ(NativeSoundsPlayer::MidiOutOpen(&pDevice, 1, 0, 0, 0), 0u);
    // With device 0 left without sound, a loud result can only come from device 1.
    SetString(8363, "/no/such.sf2") ; // device 0's list would render silence

    const std::string strRaw = TempPath("device.raw");
    int nOffset = -1;
    bool bLittle = false;
    TestProgress progress;
    ASSERT_TRUE(RenderSongForMp3(&m_doc.Midi(), CString(strRaw.c_str()), &progress, nOffset, bLittle));
    EXPECT_EQ(NativeSoundsPlayer::GetDevice(1)->GetFileWriter(), nullptr) << "the writer is gone";
    EXPECT_GT(Rms(ReadSamples(strRaw)), 10.0) << "rendered with device 1's first soundfont";
}

TEST_F(AudioExportTest, DevicesWithoutAnInstrumentAreSkippedForTheFileRenderer)
{
    // Device 1 lists a soundfont that is gone; slot 4 holds a device that
    // cannot render (as the VST host without a plug-in).
    SetString(8380, FileDriverSettings(TempPath("live.raw")));
    // The usable soundfont stands second. As only the first entry counts, the device has no
    // instrument and is passed over.
    SetString(8379, "/no/such.sf2;" + TinySoundfont());
    void* pDevice = nullptr;
    ASSERT_EQ(NativeSoundsPlayer::MidiOutOpen(&pDevice, 1, 0, 0, 0), 0u);
    NativeSoundsPlayer::GetDeviceTable()[4] = std::make_unique<RecordingDevice>(4);
    // Neither device can render, so the export falls back to device 0's file renderer, whose
    // soundfont SetUp has set.
    EXPECT_EQ(FindRenderingDevice(), nullptr);

    const std::string strRaw = TempPath("fallback.raw");
    int nOffset = -1;
    bool bLittle = false;
    TestProgress progress;
    ASSERT_TRUE(RenderSongForMp3(&m_doc.Midi(), CString(strRaw.c_str()), &progress, nOffset, bLittle));
    EXPECT_EQ(nOffset, 0);
    EXPECT_TRUE(bLittle);
    EXPECT_GT(Rms(ReadSamples(strRaw)), 10.0) << "device 0's settings and first soundfont";

    // Once device 1's first soundfont is there, it renders.
    SetString(8379, TinySoundfont());
    // The search looks at the current settings: with a first soundfont that exists, the device
    // that is already open is taken.
    EXPECT_EQ(FindRenderingDevice(), NativeSoundsPlayer::GetDevice(1));
}

TEST_F(AudioExportTest, SilenceWhereTheSongHasNotesIsAFailedRender)
{
    SetString(8363, "/no/such.sf2");
    const std::string strRaw = TempPath("silent.raw");
    int nOffset = 0;
    bool bLittle = true;
    TestProgress progress;
    EXPECT_TRUE(SongHasNotes(&m_doc.Midi()));
    // The file is written in full and then found to be silent although the song has notes, and
    // that is what makes the render fail.
    EXPECT_FALSE(RenderSongForMp3(&m_doc.Midi(), CString(strRaw.c_str()), &progress, nOffset, bLittle));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(strRaw))) << "it was rendered, silent";

    // A song without notes may well be silent.
    miditest::TestMidiDocument empty;
    using namespace smftest;
    // Only a tempo and the end of the track, so silence is the right result and the render
    // succeeds.
    MidiFileReader reader(File(1, 120, {Cat({Meta(0, 0x51, {0x07, 0xA1, 0x20}), EndOfTrack(480)})}));
    ASSERT_TRUE(reader.Read(empty.Midi()));
    EXPECT_FALSE(SongHasNotes(&empty.Midi()));
    EXPECT_TRUE(RenderSongForMp3(&empty.Midi(), CString(TempPath("rest.raw").c_str()), &progress, nOffset, bLittle));
}

TEST_F(AudioExportTest, SoundIsFoundPastTheHeaderInEitherByteOrder)
{
    using smftest::Cat;
    struct Case
    {
        Bytes bytes;
        int offset;
        bool little;
        bool sound;
    };
    // The limit lies near 16: samples of 15 and -15 (F1 FF) are still silence, -16 (F0 FF) and 32
    // are sound. The bytes 20 00 are 32 or 8192 depending on the order, loud enough either way.
    // Loud bytes before the offset, as in the second and last cases, must not count.
    const Case cases[] = {
        {Bytes(4000, 0), 0, true, false},
        {Cat({Bytes(44, 0x7F), Bytes(4000, 0)}), 44, true, false},
        {Cat({Bytes(2000, 0), Bytes{0x20, 0x00}, Bytes(100, 0)}), 0, true, true},
        {Cat({Bytes(2000, 0), Bytes{0x20, 0x00}, Bytes(100, 0)}), 0, false, true},
        {Cat({Bytes(2000, 0), Bytes{0x0F, 0x00}}), 0, true, false},
        {Cat({Bytes(2000, 0), Bytes{0xF1, 0xFF}}), 0, true, false},
        {Cat({Bytes(2000, 0), Bytes{0xF0, 0xFF}}), 0, true, true},
        {Bytes{0x00, 0x40, 0x00, 0x00}, 2, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a file of its own. The counter is raised here, so a failure message
        // numbers the cases from one.
        const std::string strPath = TempPath(("s" + std::to_string(n++) + ".raw").c_str());
        WriteFile(strPath, c.bytes);
        EXPECT_EQ(AudioFileHasSound(CString(strPath.c_str()), c.offset, c.little), c.sound) << n;
    }
    // A file that cannot be read has no sound.
    EXPECT_FALSE(AudioFileHasSound(CString(TempPath("none.raw").c_str()), 0, true));
}

TEST_F(AudioExportTest, RenderThatCannotStartCancelsTheJob)
{
    TestProgress progress;
    int nOffset = 0;
    bool bLittle = true;
    // The raw file cannot be created. The job is marked as cancelled, so whoever watches the
    // progress learns of the failure too.
    EXPECT_FALSE(RenderSongForMp3(&m_doc.Midi(), CString("/no/such/folder/x.raw"), &progress, nOffset, bLittle));
    EXPECT_TRUE(progress.cancelled);
    EXPECT_FALSE(RenderSongForMp3(nullptr, CString(TempPath("x.raw").c_str()), &progress, nOffset, bLittle));

    CFluidSynthFileWriter writer(8364, 8363, CString(TempPath("y.raw").c_str()));
    TestProgress untouched;
    // Rendering needs the MIDI file that Prepare writes; without it the call returns without
    // creating the output.
    writer.Render(&untouched);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(TempPath("y.raw")))) << "nothing before Prepare";
    ASSERT_TRUE(writer.Prepare(&m_doc.Midi()));
    EXPECT_TRUE(writer.GetMidiPath().Right(4) == CString(".mid"));
    EXPECT_TRUE(QFileInfo::exists(writer.GetMidiPath().ToQString()));
}

TEST_F(AudioExportTest, AbsentOptionsGive64KbitQuality5Stereo)
{
    MP3Encoder encoder(true);
    // No options were registered in this test, so the defaults apply.
    ASSERT_TRUE(SetExportParameters(encoder));
    EXPECT_EQ(lame_get_brate(encoder.GetHandle()), 64);
    EXPECT_EQ(lame_get_quality(encoder.GetHandle()), 5);
    EXPECT_EQ(lame_get_mode(encoder.GetHandle()), STEREO);

    struct Case
    {
        int mode, bitrate, quality;
        int lameMode, kbits, lameQuality;
    };
    // Choices on the left, LAME's values on the right. Modes 0, 1 and 2 become mono (3), stereo
    // (0) and joint stereo (1), and a higher quality choice gives a lower LAME number, which is
    // the better one. The last row shows that choices out of range fall back to the defaults.
    const Case cases[] = {{0, 0, 0, 3, 192, 7}, {1, 1, 1, 0, 224, 5}, {2, 2, 2, 1, 256, 2}, {7, 9, 9, 0, 64, 5}};
    for (const Case& c : cases) {
        const MP3EncoderParameters p = MP3ParametersFromOptions(c.mode, c.bitrate, c.quality);
        // The input has two channels in each case, even where the MP3 is to be mono, because the
        // PCM is always stereo.
        EXPECT_EQ(p.channels, 2);
        EXPECT_EQ(p.sampleRate, 44100);
        EXPECT_EQ(p.mode, c.lameMode);
        EXPECT_EQ(p.bitrate, c.kbits);
        EXPECT_EQ(p.quality, c.lameQuality);
    }
    MP3EncoderParameters refused;
    refused.channels = 3;
    MP3Encoder other(true);
    EXPECT_FALSE(other.SetParameters(refused)) << "LAME refuses three channels";
}

TEST_F(AudioExportTest, IncompleteLastFrameIsDroppedAndByteOrderHonoured)
{
    RegisterMp3Options(1, 0, 0);
    const std::string strEven = WriteTone("even.raw", 44100);
    // Three bytes are less than a stereo frame of four, so this file must encode to the same
    // length as the one without them.
    const std::string strOdd = WriteTone("odd.raw", 44100, 3);
    ASSERT_TRUE(EncodeMp3(CString(strEven.c_str()), CString(TempPath("even.mp3").c_str()), 0, true, nullptr));
    ASSERT_TRUE(EncodeMp3(CString(strOdd.c_str()), CString(TempPath("odd.mp3").c_str()), 0, true, nullptr));
    const Decoded even = DecodeMp3(TempPath("even.mp3"));
    const Decoded odd = DecodeMp3(TempPath("odd.mp3"));
    EXPECT_EQ(even.frames, odd.frames);
    EXPECT_GT(even.rms, 1000.0);

    // The same tone read as big-endian is noise of another loudness.
    ASSERT_TRUE(EncodeMp3(CString(strEven.c_str()), CString(TempPath("swapped.mp3").c_str()), 0, false, nullptr));
    const Decoded swapped = DecodeMp3(TempPath("swapped.mp3"));
    EXPECT_GT(std::abs(swapped.rms - even.rms), 1000.0);

    // The input is opened before the output is created, so a missing raw file leaves no empty MP3
    // behind.
    EXPECT_FALSE(EncodeMp3(CString(TempPath("missing.raw").c_str()), CString(TempPath("m.mp3").c_str()), 0, true,
                           nullptr));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(TempPath("m.mp3")))) << "no output without input";
}

TEST_F(AudioExportTest, CancelledEncodingStopsWithoutTags)
{
    // Two minutes of PCM, about 21 MB, leave plenty unread when the encoder notices the cancelled
    // job.
    const std::string strLong = WriteTone("long.raw", 44100 * 120);
    TestProgress progress;
    progress.cancelled = true;
    const std::string strMp3 = TempPath("cancelled.mp3");
    EXPECT_FALSE(EncodeMp3(CString(strLong.c_str()), CString(strMp3.c_str()), 0, true, &progress));
    // A cancelled job still has to be ended, and just once.
    EXPECT_EQ(progress.ended, 1);
    EXPECT_LT(progress.stepped, QFileInfo(QString::fromStdString(strLong)).size());
    // Removed at once because of its size.
    std::remove(strLong.c_str());
}

// --- WAV and AIFF headers ---------------------------------------------------

Bytes Le16(int v)
{
    return {BYTE(v), BYTE(v >> 8)};
}

Bytes Be16(int v)
{
    return {BYTE(v >> 8), BYTE(v)};
}

Bytes LeChunk(const char* id, const Bytes& body)
{
    Bytes out = smftest::Id(id);
    smftest::Append(out, smftest::U32LE(unsigned(body.size())));
    smftest::Append(out, body);
    // RIFF chunks start on even offsets. The padding byte is not included in the size written
    // above.
    if (body.size() % 2)
        out.push_back(0);
    return out;
}

Bytes Wav(int nRate, int nChannels, bool bExtraChunk)
{
    using namespace smftest;
    // The 16 bytes of a PCM format chunk: format 1, channels, rate, bytes a second, bytes a frame
    // and bits a sample.
    Bytes fmt = Cat({Le16(1), Le16(nChannels), U32LE(unsigned(nRate)), U32LE(unsigned(nRate * nChannels * 2)),
                     Le16(nChannels * 2), Le16(16)});
    Bytes body = Id("WAVE");
    if (bExtraChunk)
        Append(body, LeChunk("LIST", Text("odd")));
    // The LIST chunk with its three letters takes 8 + 3 + 1 = 12 bytes ahead of this one, which
    // moves the samples from 44 to 56.
    Append(body, LeChunk("fmt ", fmt));
    Append(body, LeChunk("data", Bytes(16, 0)));
    return LeChunk("RIFF", body);
}

Bytes Aiff(bool bChunkBeforeComm, unsigned nSsndOffset)
{
    using namespace smftest;
    // The rate is an 80-bit extended float: 40 0E is an exponent of 15 after the bias, and the
    // mantissa AC 44 read as an integer is 44100.
    Bytes comm = Cat({Be16(2), U32(1000), Be16(16), {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}});
    Bytes body = Id("AIFF");
    if (bChunkBeforeComm)
        Append(body, Chunk("NAME", Text("tone!")));
    if (bChunkBeforeComm)
        body.push_back(0);
    Append(body, Chunk("COMM", comm));
    // The chunk begins with an offset to the first sample and a block size, so the samples start 8
    // + nSsndOffset bytes into its body.
    Append(body, Chunk("SSND", Cat({U32(nSsndOffset), U32(0), Bytes(8, 0)})));
    return Chunk("FORM", body);
}

TEST_F(AudioExportTest, HeaderReaderAcceptsOnly44100PcmLayouts)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        int fileType;
        int dataStart;
    };
    Bytes truncated = Wav(44100, 2, false);
    // 30 bytes end in the middle of the format chunk.
    truncated.resize(30);
    // A plain WAV has its samples at 12 + 24 + 8 = 44, a plain AIFF at 12 + 26 + 16 = 54. The NAME
    // chunk adds 8 + 5 + 1 = 14, and the offset in the sound chunk its 4. The far offset would
    // carry the start beyond the file and the range of an int, and is refused.
    const Case cases[] = {
        {"plain.wav", Wav(44100, 2, false), 1, 44},
        {"list.wav", Wav(44100, 2, true), 1, 56},
        {"rate.wav", Wav(48000, 2, false), 0, 0},
        {"five.wav", Wav(44100, 5, false), 0, 0},
        {"short.wav", truncated, 0, 0},
        {"plain.aif", Aiff(false, 0), 2, 54},
        {"named.aif", Aiff(true, 4), 2, 54 + 14 + 4},
        {"far.aif", Aiff(false, 0x7FFFFFF0u), 0, 0},
        {"empty.aif", Bytes(), 0, 0},
    };
    for (const Case& c : cases) {
        WriteFile(TempPath(c.name), c.bytes);
        AudioFileInfo info;
        EXPECT_EQ(info.Read(CString(TempPath(c.name).c_str())), c.fileType != 0) << c.name;
        EXPECT_EQ(info.fileType, c.fileType) << c.name;
        EXPECT_EQ(info.dataStart, c.dataStart) << c.name;
        // The format fields are checked only for accepted files; for the others just the type and
        // the start must be zero.
        if (c.fileType) {
            EXPECT_EQ(info.channels, 2) << c.name;
            EXPECT_EQ(info.sampleRate, 44100) << c.name;
            EXPECT_EQ(info.blockAlign, 4) << c.name;
        }
    }
}

// A device in the VST slot whose writer records an AIFF file: big-endian
// samples after a header, as the one-job export meets them from a device
// that cannot hand out its samples.
class AiffDevice : public RecordingDevice
{
public:
    AiffDevice(int nIndex, Bytes file) : RecordingDevice(nIndex), m_file(std::move(file)) {}
    // This answer is what lets FindRenderingDevice choose the device.
    bool CanRenderToFile() override { return true; }
    void StartFileRender(const CString& strPath) override
    {
        // Kept so that the test can look for the file after the export has chosen its name.
        paths.push_back(strPath.GetString());
        m_pWriter = std::make_unique<Writer>(strPath.GetString(), m_file);
    }
    void StopFileRender() override { m_pWriter.reset(); }
    CAudioFileWriter* GetFileWriter() override { return m_pWriter.get(); }

    std::vector<std::string> paths;

private:
    class Writer : public CAudioFileWriter
    {
    public:
        Writer(std::string strPath, const Bytes& file) : m_strPath(std::move(strPath)), m_file(file) {}
        bool Prepare(CMidi*) override { return true; }
        bool Finish(CMidi*) override { return true; }
        // Writes the prepared file whatever the song is, so the MP3 can be predicted without any
        // synthesizer.
        void Render(IAudioExportProgress*) override { WriteFile(m_strPath, m_file); }

    private:
        std::string m_strPath;
        // Refers to the device's own copy, so a writer must not outlive its device. The device
        // declares m_file before m_pWriter, and members are destroyed in reverse order, so the
        // writer goes first.
        const Bytes& m_file;
    };
    Bytes m_file;
    std::unique_ptr<Writer> m_pWriter;
};

// A second of a 441 Hz stereo tone, big-endian, its samples nSsndOffset
// bytes into the sound chunk.
Bytes AiffTone(unsigned nSsndOffset)
{
    using namespace smftest;
    constexpr unsigned kFrames = 44100;
    // Filler between the chunk's header and the first sample. It is not zero, so samples read from
    // too early a start would differ.
    Bytes samples(nSsndOffset, 0x5A);
    for (unsigned i = 0; i < kFrames; ++i) {
        // Converted to 16 bits signed first and then to unsigned, which keeps the bit pattern of
        // negative samples for Be16.
        const auto v = std::uint16_t(std::int16_t(8000 * std::sin(2 * M_PI * i / 100.0)));
        for (int c = 0; c < 2; ++c)
            Append(samples, Be16(v));
    }
    Bytes comm = Cat({Be16(2), U32(kFrames), Be16(16), {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}});
    Bytes body = Id("AIFF");
    Append(body, Chunk("COMM", comm));
    Append(body, Chunk("SSND", Cat({U32(nSsndOffset), U32(0), samples})));
    return Chunk("FORM", body);
}

// The one-job export through a device that renders to a file encodes that
// file from where its samples start and in their byte order, and removes it.
TEST_F(AudioExportTest, OneJobExportThroughAFileRenderingDeviceEncodesItsSamplesAndRemovesTheFile)
{
    RegisterMp3Options(2, 1, 1);
    // An offset of 6 is not a multiple of the 4-byte frame, so ignoring it would also mix up the
    // channels' samples.
    const Bytes aiff = AiffTone(6);
    WriteFile(TempPath("tone.aif"), aiff);
    AudioFileInfo info;
    ASSERT_TRUE(info.Read(CString(TempPath("tone.aif").c_str())));
    ASSERT_EQ(info.fileType, 2);
    // The form's header with its type, the COMM chunk's header and body, the sound chunk's header
    // with its two fields, and the offset: 60 bytes.
    ASSERT_EQ(info.dataStart, 12 + 8 + 18 + 16 + 6);
    auto encoded = [&](const char* name, int nOffset, bool bLittle) {
        EXPECT_TRUE(EncodeMp3(CString(TempPath("tone.aif").c_str()), CString(TempPath(name).c_str()), nOffset, bLittle,
                              nullptr));
        return FileBytes(TempPath(name));
    };
    const QByteArray expected = encoded("expected.mp3", info.dataStart, false);
    // These two encodings show that a wrong byte order or start would be noticed; without them an
    // equal MP3 at the end would prove little.
    ASSERT_NE(expected, encoded("little.mp3", info.dataStart, true)) << "the byte order shows in the MP3";
    ASSERT_NE(expected, encoded("header.mp3", 0, false)) << "so does the header read as samples";

    // The table owns the device; the plain pointer is kept to ask it about its paths and writer
    // afterwards.
    auto* pDevice = new AiffDevice(4, aiff);
    NativeSoundsPlayer::GetDeviceTable()[4].reset(pDevice);
    ASSERT_EQ(FindRenderingDevice(), pDevice);
    TestProgress progress;
    ASSERT_TRUE(ExportSongToMp3(&m_doc.Midi(), CString(TempPath("one.mp3").c_str()), &progress));
    EXPECT_FALSE(progress.cancelled);
    // Byte for byte the MP3 made from the correct start and byte order, so the export must have
    // read both from the AIFF header.
    EXPECT_TRUE(FileBytes(TempPath("one.mp3")) == expected);
    ASSERT_EQ(pDevice->paths.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(pDevice->paths[0]))) << "the rendered file is removed";
    EXPECT_EQ(pDevice->GetFileWriter(), nullptr) << "the render was stopped";
}

} // namespace
