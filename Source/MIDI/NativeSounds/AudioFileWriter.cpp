#include "MIDI/NativeSounds/AudioFileWriter.h"

#include "MIDI/NativeSounds/AudioJobSupport.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiFileWriter.h"
#include "MIDI/NativeSounds/FluidSynthDevice.h"

#include "WinApi/FileFunctions.h"

#include <fluidsynth.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

namespace bv {

bool CAudioFileWriter::Prepare(CMidi* pMidi)
{
    if (pMidi)
        pMidi->StartPlayback();
    return true;
}

bool CAudioFileWriter::Finish(CMidi* pMidi)
{
    if (pMidi)
        pMidi->StopPlayback();
    return true;
}

// ---------------------------------------------------------------------------

namespace audiofile {

// The FluidSynth objects of one file render; deleted in reverse order.
struct FluidSynthRenderer
{
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    fluid_audio_driver_t* driver = nullptr; // never created
    fluid_file_renderer_t* renderer = nullptr;

    FluidSynthRenderer() = default;
    FluidSynthRenderer(const FluidSynthRenderer&) = delete;
    FluidSynthRenderer& operator=(const FluidSynthRenderer&) = delete;
    ~FluidSynthRenderer()
    {
        if (renderer)
            delete_fluid_file_renderer(renderer);
        if (driver)
            delete_fluid_audio_driver(driver);
        if (player)
            delete_fluid_player(player);
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }
};

} // namespace audiofile

CFluidSynthFileWriter::CFluidSynthFileWriter(int nSettingsPropertyId, int nSoundfontsPropertyId,
                                             const CString& strOutputPath)
    : settingsPropertyId(nSettingsPropertyId), soundfontsPropertyId(nSoundfontsPropertyId), outputPath(strOutputPath)
{
}

bool CFluidSynthFileWriter::Prepare(CMidi* pMidi)
{
    char folder[MAX_PATH] = {};
    if (GetTempPathA(MAX_PATH, folder) == 0)
        return false;
    char name[MAX_PATH] = {};
    if (GetTempFileNameA(folder, "mid", 0, name, MAX_PATH) == 0)
        return false;
    if (std::strlen(name) + 5 <= MAX_PATH)
        std::strcat(name, ".mid");
    if (!pMidi)
        return false;
    // A format 1 file of the played performance, whatever the song's own format.
    const int nFormat = pMidi->GetFileFormat();
    pMidi->SetFileFormat(1);
    MidiFileWriter writer(*pMidi);
    const bool bWritten = writer.Write(0, CString(name));
    pMidi->SetFileFormat(nFormat);
    if (!bWritten)
        return false;
    midiPath = name;
    return true;
}

bool CFluidSynthFileWriter::Finish(CMidi*)
{
    return true;
}

void CFluidSynthFileWriter::Render(IAudioExportProgress* pProgress)
{
    if (outputPath.IsEmpty() || midiPath.IsEmpty())
        return;
    CFluidSynthSoundfontsManager soundfonts(soundfontsPropertyId);
    soundfonts.Load();
    const std::string strSoundfont = RenderSoundfontPath(soundfonts);

    audiofile::FluidSynthRenderer r;
    r.settings = new_fluid_settings();
    bool bStarted = false;
    if (r.settings) {
        // FluidSynth reads these when the synthesizer and the player are
        // made, so they are set first; the file keys win over the device's.
        // Only the samples of the presets the song selects are loaded (a
        // general MIDI soundfont is mostly unused by one song); the device's
        // settings may say otherwise.
        fluid_settings_setint(r.settings, "synth.dynamic-sample-loading", 1);
        CFluidSynthSettingsManager settings(settingsPropertyId);
        settings.Load();
        ApplyFluidSynthSettings(r.settings, settings);
        fluid_settings_setstr(r.settings, "audio.driver", "file");
        fluid_settings_setstr(r.settings, "audio.file.name", outputPath.GetString());
        fluid_settings_setstr(r.settings, "audio.file.type", "raw");
        fluid_settings_setstr(r.settings, "player.timing-source", "sample");
        fluid_settings_setint(r.settings, "synth.lock-memory", 0);
        r.synth = new_fluid_synth(r.settings);
    }
    if (r.synth) {
        r.player = new_fluid_player(r.synth);
        fluid_synth_sfload(r.synth, strSoundfont.c_str(), 1);
    }
    if (r.player) {
        fluid_player_add(r.player, midiPath.GetString());
        if (fluid_player_get_status(r.player) != FLUID_PLAYER_PLAYING) {
            r.renderer = new_fluid_file_renderer(r.synth);
            bStarted = r.renderer && fluid_player_play(r.player) != FLUID_FAILED;
        }
    }
    bool bSubRange = false;
    if (!bStarted) {
        if (pProgress)
            pProgress->Cancel();
    } else {
        long long t0 = audiojob::NowNs();
        // The song's length in ticks, known once the player has loaded the
        // file; FluidSynth walks every event to count it, so it is taken
        // once rather than for every block.
        int nTotal = 0;
        while (fluid_player_get_status(r.player) == FLUID_PLAYER_PLAYING) {
            if (nTotal <= 0)
                nTotal = fluid_player_get_total_ticks(r.player);
            const long long now = audiojob::NowNs();
            if (now - t0 >= audiojob::kCheckIntervalNs) {
                if (pProgress && pProgress->IsCancelled())
                    break;
                const int nTick = fluid_player_get_current_tick(r.player);
                if (pProgress) {
                    if (!bSubRange) {
                        pProgress->BeginSubRange(nTotal);
                        bSubRange = true;
                    }
                    pProgress->SetStep(nTick);
                }
                t0 = now;
            }
            // FluidSynth's player runs on for a while after the song's last
            // event; the audio ends with the song.
            if (nTotal > 0 && fluid_player_get_current_tick(r.player) >= nTotal)
                break;
            if (fluid_file_renderer_process_block(r.renderer) != FLUID_OK)
                break;
        }
    }
    if (r.player) {
        fluid_player_stop(r.player);
        fluid_player_join(r.player);
    }
    if (r.renderer) {
        delete_fluid_file_renderer(r.renderer);
        r.renderer = nullptr;
    }
    if (bSubRange && pProgress)
        pProgress->EndSubRange();
}

// ---------------------------------------------------------------------------
// WAV and AIFF headers

namespace audiofile {

using audiojob::FilePtr;

std::uint32_t Be32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint16_t Be16(const unsigned char* p)
{
    return std::uint16_t((p[0] << 8) | p[1]);
}
std::uint32_t Le32(const unsigned char* p)
{
    return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}
std::uint16_t Le16(const unsigned char* p)
{
    return std::uint16_t((p[1] << 8) | p[0]);
}

bool ReadAt(std::FILE* f, long long pos, unsigned char* pBuffer, size_t nBytes)
{
    return std::fseek(f, long(pos), SEEK_SET) == 0 && std::fread(pBuffer, 1, nBytes, f) == nBytes;
}

// Opens the file and checks the form ids at 0 and 8 in its first 24 bytes.
FilePtr OpenForm(const CString& strPath, const char* pszForm, const char* pszType, long long& nSize)
{
    FilePtr f(std::fopen(strPath.GetString(), "rb"));
    unsigned char head[24];
    if (!f || !ReadAt(f.get(), 0, head, sizeof head) || std::memcmp(head, pszForm, 4) != 0 ||
        std::memcmp(head + 8, pszType, 4) != 0)
        return nullptr;
    if (std::fseek(f.get(), 0, SEEK_END) != 0)
        return nullptr;
    nSize = std::ftell(f.get());
    return f;
}

// Position of the chunk with the id, walking from offset 12; -1 when it is
// missing. Chunk bodies are padded to an even length.
long long FindChunk(std::FILE* f, long long nFileSize, const char* pszId, bool bBigEndian)
{
    long long pos = 12;
    for (int nGuard = 0; nGuard < 100000 && pos + 8 <= nFileSize; ++nGuard) {
        unsigned char header[8];
        if (!ReadAt(f, pos, header, sizeof header))
            return -1;
        if (std::memcmp(header, pszId, 4) == 0)
            return pos;
        const std::uint32_t nSize = bBigEndian ? Be32(header + 4) : Le32(header + 4);
        pos += 8 + (long long)nSize + (nSize & 1u);
    }
    return -1;
}

bool AcceptedChannels(int nChannels)
{
    return nChannels == 1 || nChannels == 2 || nChannels == 3 || nChannels == 4 || nChannels == 6;
}

} // namespace audiofile

bool AudioFileInfo::Read(const CString& strPath)
{
    *this = AudioFileInfo();
    path = strPath;
    return ReadAiff() || ReadWav();
}

bool AudioFileInfo::ReadAiff()
{
    using namespace audiofile;
    long long nSize = 0;
    FilePtr f = OpenForm(path, "FORM", "AIFF", nSize);
    if (!f)
        return false;
    const long long nComm = FindChunk(f.get(), nSize, "COMM", true);
    unsigned char comm[22];
    if (nComm < 0 || !ReadAt(f.get(), nComm, comm, sizeof comm))
        return false;
    const int nChannels = Be16(comm + 8);
    const std::uint32_t nFrames = Be32(comm + 10);
    const int nBits = Be16(comm + 14);
    static const unsigned char k44100[4] = {0x40, 0x0E, 0xAC, 0x44};
    if (nFrames == 0 || std::memcmp(comm + 16, k44100, 4) != 0 || nBits < 1 || nBits > 128 ||
        !AcceptedChannels(nChannels))
        return false;
    const long long nSsnd = FindChunk(f.get(), nSize, "SSND", true);
    unsigned char ssnd[16];
    if (nSsnd < 0 || !ReadAt(f.get(), nSsnd, ssnd, sizeof ssnd))
        return false;
    const long long nStart = nSsnd + 16 + (long long)Be32(ssnd + 8);
    if (nStart > nSize || nStart > INT_MAX)
        return false;
    channels = nChannels;
    sampleRate = 44100;
    bitsPerSample = nBits;
    bytesPerSample = (nBits + 7) / 8;
    blockAlign = channels * bytesPerSample;
    dataStart = int(nStart);
    fileType = 2;
    return true;
}

bool AudioFileInfo::ReadWav()
{
    using namespace audiofile;
    long long nSize = 0;
    FilePtr f = OpenForm(path, "RIFF", "WAVE", nSize);
    if (!f)
        return false;
    const long long nFmt = FindChunk(f.get(), nSize, "fmt ", false);
    unsigned char fmt[24];
    if (nFmt < 0 || !ReadAt(f.get(), nFmt, fmt, sizeof fmt))
        return false;
    const int nTag = Le16(fmt + 8);
    const int nChannels = Le16(fmt + 10);
    const std::uint32_t nRate = Le32(fmt + 12);
    const int nAlign = Le16(fmt + 20);
    const int nBits = Le16(fmt + 22);
    if (nTag != 1 || nRate != 44100 || nBits < 1 || nBits > 128 || !AcceptedChannels(nChannels))
        return false;
    const long long nData = FindChunk(f.get(), nSize, "data", false);
    if (nData < 0 || nData + 8 > nSize || nData + 8 > INT_MAX)
        return false;
    channels = nChannels;
    sampleRate = 44100;
    bitsPerSample = nBits;
    bytesPerSample = (nBits + 7) / 8;
    blockAlign = nAlign;
    dataStart = int(nData + 8);
    fileType = 1;
    return true;
}

} // namespace bv
