// Audio export speed: a generated 3-minute song of eight instrument tracks
// is rendered with the default soundfont to raw PCM, that is encoded to MP3
// with the program's default MP3 options, and then the export renders while
// it encodes; prints the render alone, the encoding alone and the overlapped
// export as multiples of real time (goal: at least 100 for the export).
// Not a test.
#include "MIDI/MP3Encoder/MP3Encoder.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiFileReader.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/NativeSounds/AudioExport.h"
#include "MIDI/NativeSounds/AudioFileWriter.h"
#include "MIDI/NativeSounds/FluidSynthDevice.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

using namespace bv;
using Clock = std::chrono::steady_clock;

constexpr int kDivision = 480;
constexpr int kTracks = 8;
constexpr int kSeconds = 180;

void PutVarLen(MidiByteVector& out, unsigned value)
{
    BYTE groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<BYTE>(value & 0x7F);
        value >>= 7;
    } while (value);
    while (n-- > 0)
        out.push_back(static_cast<BYTE>(groups[n] | (n > 0 ? 0x80 : 0)));
}

void PutChunk(MidiByteVector& file, const MidiByteVector& body)
{
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<BYTE>(body.size() >> shift));
    file.insert(file.end(), body.begin(), body.end());
}

// A conductor at 120 bpm and eight tracks of eighth notes (the last a drum
// track on channel 10) for three minutes.
MidiByteVector MakeSong()
{
    MidiByteVector file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, kTracks + 1, kDivision >> 8, kDivision & 0xFF};
    const unsigned nEighths = kSeconds * 4;
    MidiByteVector conductor = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 4, 2, 24, 8};
    PutVarLen(conductor, nEighths * kDivision / 2);
    conductor.insert(conductor.end(), {0xFF, 0x2F, 0x00});
    PutChunk(file, conductor);
    const BYTE programs[kTracks] = {0, 24, 32, 40, 48, 56, 73, 0};
    for (int t = 0; t < kTracks; ++t) {
        const BYTE channel = static_cast<BYTE>(t == kTracks - 1 ? 9 : t);
        MidiByteVector body = {0x00, static_cast<BYTE>(0xC0 | channel), programs[t]};
        for (unsigned i = 0; i < nEighths; ++i) {
            const BYTE key = channel == 9 ? BYTE(i % 2 ? 42 : 36) : BYTE(36 + t * 5 + (i * 7) % 24);
            body.insert(body.end(), {0x00, static_cast<BYTE>(0x90 | channel), key, 90});
            PutVarLen(body, kDivision / 2 - 20);
            body.insert(body.end(), {static_cast<BYTE>(0x80 | channel), key, 0});
            PutVarLen(body, 20);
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
    void Cancel() override { cancelled = true; }
    bool cancelled = false;
};

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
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
    if (!writer.Prepare(&midi)) {
        std::fprintf(stderr, "the temporary MIDI file could not be written\n");
        return 1;
    }
    NoProgress progress;
    const Clock::time_point renderStart = Clock::now();
    writer.Render(&progress);
    const double dRender = Seconds(renderStart);
    const double dAudio = double(QFileInfo(strRaw.ToQString()).size()) / (44100.0 * 4);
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
    overlappedEncoder.SetParameters(MP3ParametersFromOptions(2, 1, 1));
    std::FILE* pOutput = std::fopen(strOverlapped.GetString(), "wb");
    if (!pOutput) {
        std::fprintf(stderr, "the MP3 file could not be made\n");
        return 1;
    }
    const Clock::time_point exportStart = Clock::now();
    const bool bExported = RenderWhileEncoding(streaming, &midi, overlappedEncoder, pOutput, &progress);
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
    midi.RemoveAllParts();
    instruments.SetMidi(nullptr);
    return 0;
}
