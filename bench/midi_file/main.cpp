// Standard MIDI File speed: a generated format 1 file of 16 tracks and
// 200,000 notes is read into a sequence and written back; prints the sizes,
// times and MB/s of each (best of several runs), then the read of the same
// notes in 64/4 measures (hundreds of events per measure), and the read of
// notes that all overlap in bars of 255 whole notes (a damaged file's
// meter: thousands of events in one measure, each note listed before the
// ends of the notes still sounding), the 16000 of them and a chord of
// 16000 notes read, written in both modes and read back, a chord of 6000
// notes each after a program change at its time and 6000 controllers at
// one time (sustain values among others) the same way, and the slowest
// input the MIDI file fuzzer has found the same way. Not a test.
#include "MIDI/Midi.h"
#include "MIDI/MidiFileReader.h"
#include "MIDI/MidiFileWriter.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiTrackEvent.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <vector>

namespace {

using namespace bv;
using Clock = std::chrono::steady_clock;

constexpr int kTracks = 16;
constexpr int kNotes = 200000;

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

void PutU32(MidiByteVector& out, unsigned value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<BYTE>(value >> shift));
}

// Conductor with tempo and the meter (beats of a quarter), then 15 tracks
// of eighth notes with a controller every four beats, one channel each.
MidiByteVector MakeFile(BYTE nBeats)
{
    MidiByteVector file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, kTracks, 0x01, 0xE0};
    MidiByteVector conductor = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, nBeats, 2, 24, 8};
    const int nPerTrack = kNotes / (kTracks - 1) + 1;
    PutVarLen(conductor, static_cast<unsigned>(nPerTrack) * 240u);
    conductor.insert(conductor.end(), {0xFF, 0x2F, 0x00});
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    PutU32(file, static_cast<unsigned>(conductor.size()));
    file.insert(file.end(), conductor.begin(), conductor.end());
    int nLeft = kNotes;
    for (int t = 1; t < kTracks; ++t) {
        const BYTE channel = static_cast<BYTE>((t - 1) % 16);
        MidiByteVector body = {0x00, static_cast<BYTE>(0xC0 | channel), static_cast<BYTE>(t * 3)};
        const int nCount = std::min(nLeft, nPerTrack);
        nLeft -= nCount;
        for (int i = 0; i < nCount; ++i) {
            if (i % 8 == 0)
                body.insert(body.end(), {0x00, static_cast<BYTE>(0xB0 | channel), 0x07, static_cast<BYTE>(i % 128)});
            const BYTE key = static_cast<BYTE>(40 + (i * 7 + t) % 48);
            body.insert(body.end(), {0x00, static_cast<BYTE>(0x90 | channel), key, 90});
            PutVarLen(body, 200);
            body.insert(body.end(), {static_cast<BYTE>(0x80 | channel), key, 0});
            PutVarLen(body, 40);
            body.insert(body.end(), {0xFF, 0x01, 0x00});
        }
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        PutU32(file, static_cast<unsigned>(body.size()));
        file.insert(file.end(), body.begin(), body.end());
    }
    return file;
}

// One track of nNotes notes, one every 8 ticks, all ended after the last
// starts, in 255/1 bars.
MidiByteVector MakeOverlapFile(int nNotes)
{
    MidiByteVector body = {0x00, 0xFF, 0x58, 0x04, 255, 0, 24, 8};
    for (int i = 0; i < nNotes; ++i)
        body.insert(body.end(), {0x08, 0x90, static_cast<BYTE>(30 + i % 60), 90});
    for (int i = 0; i < nNotes; ++i)
        body.insert(body.end(), {0x01, 0x80, static_cast<BYTE>(30 + i % 60), 0});
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    MidiByteVector file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    PutU32(file, static_cast<unsigned>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The fuzzer's slowest input (580 bytes): overlapping notes in 255/1 bars
// whose deltas spread them over some 1,700 measures.
const BYTE kSlowestFuzzInput[] = {
    0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x02, 0x00, 0x60, 0x4D, 0x54,
    0x72, 0x6B, 0x00, 0x00, 0x00, 0x22, 0x00, 0xFF, 0x03, 0x04, 0x53, 0x6F, 0x6E, 0x67, 0x00, 0xFF,
    0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 0xFF, 0x00, 0x18, 0x08, 0x00, 0xFF, 0x59,
    0x02, 0xFE, 0x01, 0x8F, 0x00, 0xFF, 0x2F, 0x00, 0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x02, 0x04,
    0x08, 0x90, 0x28, 0x5A, 0x08, 0x90, 0x29, 0x5A, 0x08, 0x90, 0x2A, 0x5A, 0x08, 0x90, 0x2B, 0x5A,
    0x08, 0x90, 0x2C, 0x5A, 0x08, 0x90, 0x2D, 0x5A, 0x08, 0x90, 0x2E, 0x5A, 0x08, 0x90, 0x2F, 0x5A,
    0x08, 0x90, 0x30, 0x5A, 0x08, 0x90, 0x31, 0x5A, 0x08, 0x90, 0x32, 0x5A, 0x08, 0x90, 0x33, 0x5A,
    0x08, 0x90, 0x34, 0x5A, 0x08, 0x90, 0x35, 0x5A, 0x08, 0x90, 0x36, 0x5A, 0x08, 0x90, 0x37, 0x9B,
    0x08, 0x90, 0x38, 0x5A, 0x08, 0x90, 0x39, 0x5A, 0x08, 0x90, 0x3A, 0x5A, 0x08, 0x90, 0x3B, 0x5A,
    0x08, 0x90, 0x3C, 0x5A, 0x08, 0x90, 0x3D, 0x5A, 0x08, 0x90, 0x3E, 0x5A, 0x08, 0x90, 0x3F, 0x5A,
    0x08, 0x90, 0x40, 0x5A, 0x08, 0x90, 0x41, 0x5A, 0x08, 0x90, 0x42, 0x5A, 0x08, 0x90, 0x43, 0x5A,
    0x08, 0x90, 0x44, 0x5A, 0x08, 0x90, 0x45, 0x5A, 0x00, 0x90, 0x46, 0x5A, 0x08, 0x90, 0x47, 0x5A,
    0x08, 0x90, 0x48, 0x5A, 0x08, 0x90, 0x49, 0x5A, 0x08, 0x90, 0x4A, 0x5A, 0x08, 0x90, 0x4B, 0x5A,
    0x08, 0x90, 0x4C, 0x5A, 0x08, 0x90, 0x4D, 0x5A, 0x08, 0x90, 0x4E, 0x5A, 0x08, 0x90, 0x4F, 0x5A,
    0x08, 0x90, 0x28, 0x5A, 0x00, 0x90, 0x46, 0x5A, 0x08, 0x90, 0x47, 0x5A, 0x24, 0x90, 0x48, 0x5A,
    0x08, 0x90, 0x49, 0x5A, 0x08, 0x90, 0x4A, 0x5A, 0x08, 0x90, 0x4B, 0x5A, 0x08, 0x90, 0x4C, 0x5A,
    0x08, 0x90, 0x4D, 0x5A, 0x08, 0x90, 0x4E, 0x5A, 0x08, 0x90, 0x4F, 0x5A, 0x08, 0x90, 0x28, 0x5A,
    0x08, 0x90, 0x29, 0x5A, 0x08, 0x90, 0x2A, 0x5A, 0x08, 0x90, 0x3B, 0x5A, 0x08, 0x90, 0x2C, 0x5A,
    0x08, 0x90, 0x2D, 0x5A, 0x08, 0x90, 0x2E, 0x5A, 0x07, 0x90, 0x2F, 0x60, 0x08, 0x90, 0x30, 0x5A,
    0x08, 0x90, 0x31, 0x5A, 0x08, 0x90, 0x32, 0x5A, 0x08, 0x90, 0x33, 0x5A, 0x08, 0x90, 0x34, 0x5A,
    0x08, 0x90, 0x28, 0x00, 0x04, 0x80, 0x29, 0x00, 0x04, 0x80, 0x2A, 0x00, 0x04, 0x80, 0x2B, 0x00,
    0x04, 0x80, 0x2C, 0x00, 0x04, 0x80, 0x2D, 0x00, 0x04, 0x80, 0x2E, 0x00, 0x04, 0x80, 0x2F, 0x00,
    0x04, 0x80, 0x30, 0x00, 0x04, 0x32, 0x80, 0x80, 0x00, 0x31, 0x04, 0x00, 0x04, 0x80, 0x33, 0x00,
    0x04, 0x80, 0x34, 0x00, 0x04, 0x80, 0x35, 0x00, 0x04, 0x80, 0x36, 0x00, 0x04, 0x80, 0x37, 0x00,
    0x04, 0x80, 0x38, 0x00, 0x04, 0x80, 0x39, 0x00, 0x04, 0x80, 0x3A, 0x00, 0x04, 0x80, 0x3B, 0x00,
    0x04, 0x80, 0x3C, 0x00, 0x04, 0x80, 0x3D, 0x00, 0x04, 0x80, 0x3E, 0x00, 0x04, 0x80, 0x3F, 0x00,
    0x04, 0x80, 0x40, 0x00, 0x04, 0x80, 0x41, 0x00, 0x04, 0x80, 0x42, 0x00, 0x04, 0x80, 0x43, 0x00,
    0x04, 0x80, 0x44, 0x00, 0x04, 0x80, 0x45, 0x00, 0x04, 0x80, 0x46, 0x00, 0x04, 0x80, 0x47, 0x00,
    0x04, 0x80, 0x48, 0x00, 0x04, 0x80, 0x49, 0x00, 0x04, 0x80, 0x4A, 0x00, 0x04, 0x80, 0x61, 0x00,
    0x04, 0x80, 0x4C, 0x00, 0x04, 0x80, 0x4D, 0x00, 0x04, 0x80, 0x4E, 0x00, 0x04, 0x80, 0x4F, 0x00,
    0xFC, 0x7F, 0xD7, 0xFF, 0xFB, 0x7F, 0xD6, 0xFF, 0x04, 0x80, 0x2A, 0x00, 0x04, 0x80, 0x2B, 0x00,
    0x04, 0x80, 0x2C, 0x00, 0x04, 0x80, 0x2D, 0x00, 0x04, 0x80, 0x2E, 0x00, 0x04, 0x80, 0x2F, 0x00,
    0x04, 0x80, 0x30, 0x00, 0x04, 0x80, 0x31, 0x00, 0x04, 0x80, 0x32, 0x00, 0x04, 0x80, 0x36, 0x00,
    0x04, 0x80, 0x34, 0x00, 0x04, 0x80, 0x35, 0x00, 0x04, 0x80, 0x6B, 0x00, 0x00, 0x00, 0x22, 0x00,
    0xFF, 0x03, 0x04, 0x53, 0x6F, 0x6E, 0x67, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x00,
    0x04, 0x80, 0x3C, 0x00, 0x04, 0x80, 0x3D, 0x00, 0x04, 0x80, 0xC1, 0xFF, 0xFB, 0x7F, 0xC1, 0x00,
    0x06, 0xFF, 0x2F, 0x00,
};

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Best time of reading the file, and with bRoundTrip of writing it in both
// modes and reading each back as the fuzzer does; negative when a read
// alone fails.
double BestTime(const MidiByteVector& file, int nRuns, bool bRoundTrip)
{
    double best = 1e9;
    for (int run = 0; run < nRuns; ++run) {
        MidiInstrumentList instruments(nullptr);
        CMidi midi;
        midi.SetOwnInstrumentList(&instruments);
        instruments.SetMidi(&midi);
        MidiFileReader reader(file);
        const Clock::time_point start = Clock::now();
        const bool bRead = reader.Read(midi);
        if (!bRead && !bRoundTrip) {
            std::fprintf(stderr, "read failed: %s\n", reader.GetErrorText().GetString());
            return -1;
        }
        // A damaged file the fuzzer found is timed as the fuzzer runs it.
        for (int nMode : {MIDI_MODE_PLAYED, MIDI_MODE_NOTATED}) {
            if (!bRead || !bRoundTrip)
                break;
            MidiFileWriter writer(midi);
            if (writer.Build(nMode)) {
                CMidi again;
                MidiFileReader second(writer.GetBytes());
                second.Read(again);
            }
        }
        best = std::min(best, Seconds(start));
        midi.RemoveAllParts();
        instruments.SetMidi(nullptr);
    }
    return best;
}

double BestRead(const MidiByteVector& file, int nRuns)
{
    return BestTime(file, nRuns, false);
}

double BestRoundTrip(const MidiByteVector& file, int nRuns)
{
    return BestTime(file, nRuns, true);
}

// One track of nNotes notes all starting at once and ending a bar later.
MidiByteVector MakeChordFile(int nNotes)
{
    MidiByteVector body = {0x00, 0xFF, 0x58, 0x04, 255, 0, 24, 8};
    for (int i = 0; i < nNotes; ++i)
        body.insert(body.end(), {0x00, 0x90, static_cast<BYTE>(20 + i % 100), 90});
    for (int i = 0; i < nNotes; ++i) {
        PutVarLen(body, i == 0 ? 384 : 0);
        body.insert(body.end(), {0x80, static_cast<BYTE>(20 + i % 100), 0});
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    MidiByteVector file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    PutU32(file, static_cast<unsigned>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// One track in 255/1 bars: nNotes notes all starting at once, each after a
// program change, and ending a bar later.
MidiByteVector MakeProgramChordFile(int nNotes)
{
    MidiByteVector body = {0x00, 0xFF, 0x58, 0x04, 255, 0, 24, 8};
    for (int i = 0; i < nNotes; ++i) {
        body.insert(body.end(), {0x00, 0xC0, static_cast<BYTE>(i % 128)});
        body.insert(body.end(), {0x00, 0x90, static_cast<BYTE>(20 + i % 100), 90});
    }
    for (int i = 0; i < nNotes; ++i) {
        PutVarLen(body, i == 0 ? 960 : 0);
        body.insert(body.end(), {0x80, static_cast<BYTE>(20 + i % 100), 0});
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    MidiByteVector file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    PutU32(file, static_cast<unsigned>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// One track in 255/1 bars: nEvents controllers at one time, every other
// one a sustain value, the rest volumes, their values scattered.
MidiByteVector MakeControllerRunFile(int nEvents)
{
    MidiByteVector body = {0x00, 0xFF, 0x58, 0x04, 255, 0, 24, 8};
    for (int i = 0; i < nEvents; ++i)
        body.insert(body.end(), {0x00, 0xB0, static_cast<BYTE>(i % 2 ? 64 : 7), static_cast<BYTE>((i * 37) % 128)});
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    MidiByteVector file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    PutU32(file, static_cast<unsigned>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

} // namespace

int main()
{
    const MidiByteVector file = MakeFile(4);
    const double mb = static_cast<double>(file.size()) / (1024.0 * 1024.0);
    double bestRead = 1e9, bestWrite = 1e9;
    size_t nWritten = 0;
    for (int run = 0; run < 3; ++run) {
        MidiInstrumentList instruments(nullptr);
        CMidi midi;
        midi.SetOwnInstrumentList(&instruments);
        instruments.SetMidi(&midi);
        MidiFileReader reader(file);
        const Clock::time_point start = Clock::now();
        if (!reader.Read(midi)) {
            std::fprintf(stderr, "read failed: %s\n", reader.GetErrorText().GetString());
            return 1;
        }
        bestRead = std::min(bestRead, Seconds(start));
        MidiFileWriter writer(midi);
        const Clock::time_point writeStart = Clock::now();
        if (!writer.Build(MIDI_MODE_PLAYED)) {
            std::fprintf(stderr, "write failed\n");
            return 1;
        }
        bestWrite = std::min(bestWrite, Seconds(writeStart));
        nWritten = writer.GetBytes().size();
        midi.RemoveAllParts();
        instruments.SetMidi(nullptr);
    }
    const double writtenMb = static_cast<double>(nWritten) / (1024.0 * 1024.0);
    std::printf("midi file: %d tracks, %d notes, %.2f MB\n", kTracks, kNotes, mb);
    std::printf("read:  %.3f s, %.1f MB/s (goal: at least 50)\n", bestRead, mb / bestRead);
    std::printf("write: %.3f s, %.1f MB/s (%.2f MB written)\n", bestWrite, writtenMb / bestWrite, writtenMb);
    const MidiByteVector longMeasures = MakeFile(64);
    const double longRead = BestRead(longMeasures, 3);
    if (longRead < 0)
        return 1;
    const double longMb = static_cast<double>(longMeasures.size()) / (1024.0 * 1024.0);
    std::printf("read in 64/4 measures: %.3f s, %.1f MB/s\n", longRead, longMb / longRead);
    for (int nNotes : {4000, 16000}) {
        const MidiByteVector overlaps = MakeOverlapFile(nNotes);
        const double overlapRead = BestRead(overlaps, 3);
        if (overlapRead < 0)
            return 1;
        std::printf("read of %d overlapping notes in 255/1 measures (%zu bytes): %.3f s\n", nNotes, overlaps.size(),
                    overlapRead);
    }
    const MidiByteVector overlaps = MakeOverlapFile(16000);
    std::printf("the same 16000 notes read, written twice and read back: %.3f s\n", BestRoundTrip(overlaps, 3));
    const MidiByteVector chord = MakeChordFile(16000);
    std::printf("a chord of 16000 notes (%zu bytes) read, written twice and read back: %.3f s\n", chord.size(),
                BestRoundTrip(chord, 3));
    const MidiByteVector programChord = MakeProgramChordFile(6000);
    std::printf("a chord of 6000 notes each after a program change (%zu bytes) read, written twice and read back: "
                "%.3f s\n",
                programChord.size(), BestRoundTrip(programChord, 3));
    const MidiByteVector controllers = MakeControllerRunFile(6000);
    std::printf("6000 controllers at one time, sustain values among volumes (%zu bytes) read, written twice and read "
                "back: %.3f s\n",
                controllers.size(), BestRoundTrip(controllers, 3));
    const MidiByteVector slowest(std::begin(kSlowestFuzzInput), std::end(kSlowestFuzzInput));
    std::printf("the fuzzer's slowest input (%zu bytes) read, written twice and read back: %.3f s\n", slowest.size(),
                BestRoundTrip(slowest, 3));
    return 0;
}
