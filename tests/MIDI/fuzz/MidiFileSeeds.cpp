// Writes the seed corpus of the MIDI file fuzz target into the folder given:
// small files of each format with running status, every kind of channel
// event, meta events, system exclusive messages, overlapping and
// unterminated notes, a wrapped file and a long measure.
#include "SmfTestBytes.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace smftest;

Bytes Conductor(int nBeats, int nBeatUnitLog2)
{
    return Cat({Meta(0, 0x03, Text("Song")), Meta(0, 0x51, {0x07, 0xA1, 0x20}),
                Meta(0, 0x58, {bv::BYTE(nBeats), bv::BYTE(nBeatUnitLog2), 24, 8}), Meta(0, 0x59, {0xFE, 0x01}),
                EndOfTrack(1920)});
}

// Notes on channel 0 with running status, a controller, a bend, pressure,
// a program change, a text and a lyric.
Bytes Melody()
{
    return Cat({Meta(0, 0x03, Text("Piano")), {0x00, 0xC0, 0x05}, {0x00, 0x90, 60, 100}, {0x60, 64, 90},
                {0x60, 60, 0}, {0x00, 64, 0}, {0x00, 0xB0, 0x40, 0x7F}, {0x00, 0xE0, 0x00, 0x50},
                {0x00, 0xD0, 0x30}, {0x00, 0xA0, 62, 0x20}, Meta(0, 0x05, Text("la")), {0x00, 0x90, 67, 80},
                {0x81, 0x40, 0x80, 67, 40}, {0x00, 0xB0, 0x40, 0x00}, EndOfTrack(0)});
}

// Notes that overlap, a note never ended and system exclusive messages.
Bytes Overlaps()
{
    return Cat({{0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {0x00, 0x91, 48, 70}, {0x10, 0x91, 52, 70},
                {0x10, 0x91, 55, 70}, {0x10, 0x81, 48, 0}, {0x00, 0x91, 48, 70}, {0x20, 0x81, 52, 0},
                {0x00, 0xF7, 0x02, 0xF3, 0x01}, {0x00, 0x91, 72, 90}, EndOfTrack(0x40)});
}

Bytes Drums()
{
    return Cat({Meta(0, 0x04, Text("Kit")), Meta(0, 0x20, {9}), {0x00, 0x99, 36, 100}, {0x00, 42, 80},
                {0x30, 0x89, 36, 0}, {0x00, 42, 0}, {0x30, 0x99, 38, 100}, {0x30, 0x89, 38, 0}, EndOfTrack(0)});
}

// Many notes, each still sounding when the next starts, in one long
// measure.
Bytes LongMeasure()
{
    Bytes body;
    for (int i = 0; i < 64; ++i)
        Append(body, {0x08, 0x90, bv::BYTE(40 + i % 40), 90});
    for (int i = 0; i < 64; ++i)
        Append(body, {0x04, 0x80, bv::BYTE(40 + i % 40), 0});
    Append(body, EndOfTrack(0));
    return body;
}

// The file inside a RIFF "RMID" wrapper.
Bytes Wrapped(const Bytes& smf)
{
    Bytes data = Id("data");
    Append(data, U32LE(static_cast<unsigned>(smf.size())));
    Append(data, smf);
    Bytes form = Id("RMID");
    Append(form, data);
    Bytes out = Id("RIFF");
    Append(out, U32LE(static_cast<unsigned>(form.size())));
    Append(out, form);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: midi_file_seeds <folder>\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    const Bytes format1 = File(1, 480, {Conductor(4, 2), Melody(), Overlaps(), Drums()});
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"format0.mid", File(0, 96, {Cat({Meta(0, 0x58, {3, 2, 24, 8}), Melody()})})},
        {"format1.mid", format1},
        {"format2.mid", File(2, 120, {Melody(), Drums()})},
        {"smpte.mid", File(1, 0xE728, {Conductor(6, 3), Overlaps()})},
        {"long_measure.mid", File(1, 96, {Conductor(255, 0), LongMeasure()})},
        {"wrapped.rmi", Wrapped(format1)},
    };
    int nWritten = 0;
    for (const auto& [name, bytes] : files) {
        const std::string path = std::string(argv[1]) + "/" + name;
        if (std::FILE* pFile = std::fopen(path.c_str(), "wb")) {
            nWritten += std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
            std::fclose(pFile);
        }
    }
    return nWritten == static_cast<int>(files.size()) ? 0 : 1;
}
