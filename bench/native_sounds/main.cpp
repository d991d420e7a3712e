// Audio export speed: a generated 3-minute song of eight instrument tracks
// is rendered with the default soundfont to raw PCM, that is encoded to MP3
// with the program's default MP3 options, and then the export renders while
// it encodes; prints the render alone, the encoding alone and the overlapped
// export as multiples of real time (goal: at least 100 for the export).
// With "--cores [runs]" it then renders the song that many times (20 when
// not given) with FluidSynth's "synth.cpu-cores" at 2, 3 and 4 and compares
// every sample with the render on one core.
// Not a test.
#include "MIDI/MP3Encoder/MP3Encoder.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiFileReader.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/NativeSounds/AudioExport.h"
#include "MIDI/NativeSounds/AudioFileWriter.h"
#include "MIDI/NativeSounds/FluidSynthDevice.h"
#include "Score/Model/Properties.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace bv;
using Clock = std::chrono::steady_clock;

// Ticks per quarter note, so an eighth is 240. The file header stores it in two bytes, 480 being 1
// x 256 + 224.
constexpr int kDivision = 480;
// The conductor isn't counted here, so the header says one track more. The program table has an
// entry for each of these tracks, and the last one is the drum track.
constexpr int kTracks = 8;
constexpr int kSeconds = 180;

// Writes a MIDI variable-length number. The groups of 7 bits are collected from the lowest up and
// written out in reverse, with the high bit set on all but the last byte: 220 is 1 x 128 + 92 and
// becomes 0x81 0x5C. Five groups are enough for 32 bits.
void PutVarLen(MidiByteVector& out, unsigned value)
{
    BYTE groups[5];
    int n = 0;
    // The test comes after the body so that zero still yields one byte.
    do {
        groups[n++] = static_cast<BYTE>(value & 0x7F);
        value >>= 7;
    } while (value);
    while (n-- > 0)
        out.push_back(static_cast<BYTE>(groups[n] | (n > 0 ? 0x80 : 0)));
}

// Wraps finished track data into a chunk. The length stands before the data, so the body must be
// complete when it gets here.
void PutChunk(MidiByteVector& file, const MidiByteVector& body)
{
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    // The length goes out as four bytes, highest first.
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<BYTE>(body.size() >> shift));
    file.insert(file.end(), body.begin(), body.end());
}

// A conductor at 120 bpm and eight tracks of eighth notes (the last a drum
// track on channel 10) for three minutes.
MidiByteVector MakeSong()
{
    MidiByteVector file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, kTracks + 1, kDivision >> 8, kDivision & 0xFF};
    // At 120 quarters a minute four eighths pass each second, so 180 seconds take 720 of them.
    const unsigned nEighths = kSeconds * 4;
    MidiByteVector conductor = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 4, 2, 24, 8};
    // The conductor's end waits 720 x 240 = 172,800 ticks, so that this track lasts as long as the
    // notes.
    PutVarLen(conductor, nEighths * kDivision / 2);
    conductor.insert(conductor.end(), {0xFF, 0x2F, 0x00});
    PutChunk(file, conductor);
    const BYTE programs[kTracks] = {0, 24, 32, 40, 48, 56, 73, 0};
    for (int t = 0; t < kTracks; ++t) {
        // Channels count from 0 in the file, so 9 is the drum channel 10; the other tracks use 0
        // to 6.
        const BYTE channel = static_cast<BYTE>(t == kTracks - 1 ? 9 : t);
        MidiByteVector body = {0x00, static_cast<BYTE>(0xC0 | channel), programs[t]};
        for (unsigned i = 0; i < nEighths; ++i) {
            // Drums alternate between two keys. Elsewhere steps of 7 modulo 24 reach all 24 keys
            // of the track's range before repeating, and the highest possible key is 36 + 30 + 23
            // = 89, within MIDI's 127.
            const BYTE key = channel == 9 ? BYTE(i % 2 ? 42 : 36) : BYTE(36 + t * 5 + (i * 7) % 24);
            body.insert(body.end(), {0x00, static_cast<BYTE>(0x90 | channel), key, 90});
            PutVarLen(body, kDivision / 2 - 20);
            body.insert(body.end(), {static_cast<BYTE>(0x80 | channel), key, 0});
            PutVarLen(body, 20);
            // A delta time must be followed by an event, so an empty text event takes up the 20
            // ticks of rest. Each round then adds 220 + 20 = 240 ticks, and the next note or the
            // track's end can start with a delta of 0.
            body.insert(body.end(), {0xFF, 0x01, 0x00});
        }
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        PutChunk(file, body);
    }
    return file;
}

// A progress nobody watches.
class NoProgress : public IAudioExportProgress
{
public:
    void BeginSubRange(int) override {}
    void SetStep(int) override {}
    void Step(int) override {}
    void EndSubRange() override {}
    bool IsCancelled() const override { return false; }
    // A cancel is only recorded, since IsCancelled keeps answering false; main reads the flag
    // after the render to learn whether it failed.
    void Cancel() override { cancelled = true; }
    bool cancelled = false;
};

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The song's PCM rendered with the settings of property 8364 set to the
// text; empty when the render failed.
std::vector<std::int16_t> RenderWith(CMidi& midi, IPropertiesOwner& owner, const char* pszSettings, double& dSeconds)
{
    // The settings have to be in the property before the writer, which is given the ids of both
    // properties, prepares and renders.
    owner.SetSettingString(8364, CString(pszSettings));
    CFluidSynthFileWriter writer(8364, 8363, CString());
    std::vector<std::int16_t> samples;
    if (!writer.Prepare(&midi))
        return samples;
    // Room for two seconds more than the song, 182 x 44,100 x 2 samples, is taken before the clock
    // starts, so copying a growing buffer doesn't weigh on the measured speed.
    samples.reserve(size_t(kSeconds + 2) * 44100 * 2);
    NoProgress progress;
    const Clock::time_point start = Clock::now();
    // Blocks arrive as bytes, two to a sample, and are copied because a byte pointer need not be
    // aligned for 16-bit reads.
    const bool bOk = writer.RenderPcm(&progress, [&samples](const unsigned char* p, size_t n) {
        const size_t nOld = samples.size();
        samples.resize(nOld + n / 2);
        std::memcpy(samples.data() + nOld, p, n / 2 * 2);
        return true;
    });
    dSeconds = Seconds(start);
    // Removes the MIDI file made for this render, on failure too; otherwise each of the many runs
    // would leave one behind.
    std::remove(writer.GetMidiPath().GetString());
    // A partial render is dropped, so that an empty result stands for failure.
    if (!bOk)
        samples.clear();
    return samples;
}

// Renders on 1 core and then runs times on 2, 3 and 4 cores, and prints for
// each core count the runs that differ, the samples that differ and the
// largest difference.
int CompareCores(CMidi& midi, int nRuns)
{
    IPropertiesOwner owner;
    owner.CreateSettingSet(false);
    // The default soundfont and FluidSynth's own settings but the cores.
    owner.RegisterString(8363, false, CString(), false);
    owner.RegisterString(8364, false, CString(), false);
    // The global pointer refers to a local object from here on, so both ways out of the function
    // put the old one back.
    IPropertiesOwner* pOld = GetGlobalApp();
    GetGlobalApp() = &owner;
    double dSeconds = 0;
    const std::vector<std::int16_t> reference = RenderWith(midi, owner, "synth.cpu-cores:1", dSeconds);
    if (reference.empty()) {
        std::fprintf(stderr, "the render on one core failed\n");
        GetGlobalApp() = pOld;
        return 1;
    }
    // Two channels at 44,100 samples a second: 15,876,000 samples would be 180 seconds.
    const double dAudio = double(reference.size()) / (2 * 44100.0);
    std::printf("one core, the reference: %.0fx real time, %zu samples\n", dAudio / dSeconds, reference.size());
    // One core is run again against the reference, which shows whether repeated renders agree at
    // all before the other counts are judged.
    for (int nCores : {1, 2, 3, 4}) {
        const std::string strSettings = "synth.cpu-cores:" + std::to_string(nCores);
        int nRunsDiffering = 0;
        long long nSamplesDiffering = 0;
        long long nLengthsDiffering = 0;
        int nLargest = 0;
        // The starting values lie at the wrong ends, so the first run replaces them.
        double dFastest = 0, dSlowest = 1e9;
        for (int r = 0; r < nRuns; ++r) {
            const std::vector<std::int16_t> samples = RenderWith(midi, owner, strSettings.c_str(), dSeconds);
            dFastest = std::max(dFastest, dAudio / dSeconds);
            dSlowest = std::min(dSlowest, dAudio / dSeconds);
            // Another length counts as one differing sample, so such a run is reported even when
            // the part both have in common is equal.
            long long nDiffering = samples.size() == reference.size() ? 0 : 1;
            nLengthsDiffering += nDiffering;
            for (size_t i = 0; i < std::min(samples.size(), reference.size()); ++i) {
                // Widened to int first, because two 16-bit samples can lie up to 65,535 apart.
                const int d = std::abs(int(samples[i]) - int(reference[i]));
                if (d) {
                    ++nDiffering;
                    nLargest = std::max(nLargest, d);
                }
            }
            nSamplesDiffering += nDiffering;
            nRunsDiffering += nDiffering ? 1 : 0;
        }
        std::printf("cores %d: %d runs at %.0f-%.0fx real time; %d runs differ from one core (%lld of another "
                    "length), %lld samples in all, largest difference %d\n",
                    nCores, nRuns, dSlowest, dFastest, nRunsDiffering, nLengthsDiffering, nSamplesDiffering,
                    nLargest);
    }
    GetGlobalApp() = pOld;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!QFileInfo::exists(QString::fromStdString(GetSoundfontResourcePath("FluidR3_GM.sf2")))) {
        std::fprintf(stderr, "FluidR3_GM.sf2 is missing beside the program\n");
        return 1;
    }
    QTemporaryDir temp;
    MidiInstrumentList instruments(nullptr);
    CMidi midi;
    midi.SetOwnInstrumentList(&instruments);
    instruments.SetMidi(&midi);
    MidiFileReader reader(MakeSong());
    if (!reader.Read(midi)) {
        std::fprintf(stderr, "read failed: %s\n", reader.GetErrorText().GetString());
        return 1;
    }
    const CString strRaw(temp.filePath("song.raw").toUtf8().constData());
    const CString strMp3(temp.filePath("song.mp3").toUtf8().constData());

    // Settings and soundfont ids that nothing registered: FluidSynth's own
    // settings and the default soundfont.
    CFluidSynthFileWriter writer(-1, -1, strRaw);
    // Preparing writes the temporary MIDI file and stays outside the clock, which covers the
    // rendering alone.
    if (!writer.Prepare(&midi)) {
        std::fprintf(stderr, "the temporary MIDI file could not be written\n");
        return 1;
    }
    NoProgress progress;
    const Clock::time_point renderStart = Clock::now();
    writer.Render(&progress);
    const double dRender = Seconds(renderStart);
    // The length comes from the size of the raw file at 4 bytes a frame (two channels of 16 bits):
    // 31,752,000 bytes are 180 seconds.
    const double dAudio = double(QFileInfo(strRaw.ToQString()).size()) / (44100.0 * 4);
    // Failure shows in the recorded cancel or in a file without audio.
    if (progress.cancelled || dAudio <= 0) {
        std::fprintf(stderr, "rendering failed\n");
        return 1;
    }

    MP3Encoder encoder(true);
    if (!encoder.SetParameters(MP3ParametersFromOptions(2, 1, 1))) {
        std::fprintf(stderr, "LAME refused the parameters\n");
        return 1;
    }
    const Clock::time_point encodeStart = Clock::now();
    if (!encoder.Encode(&progress, strRaw, strMp3, 0)) {
        std::fprintf(stderr, "encoding failed\n");
        return 1;
    }
    const double dEncode = Seconds(encodeStart);

    const CString strOverlapped(temp.filePath("overlapped.mp3").toUtf8().constData());
    CFluidSynthFileWriter streaming(-1, -1, CString());
    MP3Encoder overlappedEncoder(true);
    // Both encoders need the same options, since the two MP3 files are compared byte for byte at
    // the end.
    overlappedEncoder.SetParameters(MP3ParametersFromOptions(2, 1, 1));
    std::FILE* pOutput = std::fopen(strOverlapped.GetString(), "wb");
    if (!pOutput) {
        std::fprintf(stderr, "the MP3 file could not be made\n");
        return 1;
    }
    const Clock::time_point exportStart = Clock::now();
    const bool bExported = RenderWhileEncoding(streaming, &midi, overlappedEncoder, pOutput, &progress);
    // Closing writes out what is still buffered and can fail by itself. It is done before either
    // result is tested, so the file is closed after a failed export too, and its time belongs to
    // the export.
    const bool bClosed = std::fclose(pOutput) == 0;
    const double dExport = Seconds(exportStart);
    if (!bExported || !bClosed) {
        std::fprintf(stderr, "the overlapped export failed\n");
        return 1;
    }
    auto bytes = [](const CString& strPath) {
        QFile file(strPath.ToQString());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    std::printf("song: %d tracks, %.1f s of audio, %.1f MB raw, %.2f MB MP3 (224 kbit/s joint stereo)\n", kTracks,
                dAudio, double(QFileInfo(strRaw.ToQString()).size()) / 1e6,
                double(QFileInfo(strMp3.ToQString()).size()) / 1e6);
    std::printf("render: %.2f s, %.0fx real time\n", dRender, dAudio / dRender);
    std::printf("encode: %.2f s, %.0fx real time\n", dEncode, dAudio / dEncode);
    std::printf("render then encode: %.2f s, %.0fx real time\n", dRender + dEncode, dAudio / (dRender + dEncode));
    std::printf("export, rendering while encoding: %.2f s, %.0fx real time (goal: at least 100); %s MP3\n", dExport,
                dAudio / dExport, bytes(strOverlapped) == bytes(strMp3) ? "the same" : "ANOTHER");
    int nResult = 0;
    // The option counts only as the first argument. A run count that isn't a number reads as 0 and
    // is raised to 1.
    if (argc > 1 && std::strcmp(argv[1], "--cores") == 0)
        nResult = CompareCores(midi, argc > 2 ? std::max(1, std::atoi(argv[2])) : 20);
    // The list and the song point at each other. The song is destroyed first, being declared
    // later, so the list has to let go of it here.
    midi.RemoveAllParts();
    instruments.SetMidi(nullptr);
    return nResult;
}
