/*
 * Renders songs to audio samples and reads the WAV, AIFF and MIDI files involved.
 * CFluidSynthFileWriter works in two steps: Prepare writes the song to a temporary MIDI file, and
 * RenderPcm plays that file through FluidSynth and passes 16-bit samples through libsndfile to a
 * sink, which for Render is a file. SongEventTimes reads the same MIDI file so that RenderPcm can
 * use large blocks between events. AudioFileInfo finds the format and start of the samples in a
 * finished audio file. Render returns nothing, so failures reach its caller as a cancelled
 * progress.
 */
#include "MIDI/NativeSounds/AudioFileWriter.h"

#include "MIDI/NativeSounds/AudioJobSupport.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiFileWriter.h"
#include "MIDI/NativeSounds/FluidSynthDevice.h"

#include "WinApi/FileFunctions.h"

#include <fluidsynth.h>
#include <sndfile.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace bv {

// The base writer renders from the song's own playback state: Prepare starts playback and Finish
// stops it.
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
    fluid_file_renderer_t* renderer = nullptr; // never created: the samples go through libsndfile

    FluidSynthRenderer() = default;
    FluidSynthRenderer(const FluidSynthRenderer&) = delete;
    FluidSynthRenderer& operator=(const FluidSynthRenderer&) = delete;
    // The player uses the synthesizer and the synthesizer uses the settings, so each goes before
    // what it depends on. The null tests cover a setup that stopped halfway.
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

// Writes the song to a temporary MIDI file and keeps its path. midiPath is set only after a
// successful write, and Render and RenderPcm do nothing while it is empty.
bool CFluidSynthFileWriter::Prepare(CMidi* pMidi)
{
    char folder[MAX_PATH] = {};
    if (GetTempPathA(MAX_PATH, folder) == 0)
        return false;
    char name[MAX_PATH] = {};
    if (GetTempFileNameA(folder, "mid", 0, name, MAX_PATH) == 0)
        return false;
    // Five more bytes are needed, four for the extension and one for the terminator; a name
    // without room for them is used as it is.
    if (std::strlen(name) + 5 <= MAX_PATH)
        std::strcat(name, ".mid");
    if (!pMidi)
        return false;
    // A format 1 file of the played performance, whatever the song's own format.
    const int nFormat = pMidi->GetFileFormat();
    pMidi->SetFileFormat(1);
    MidiFileWriter writer(*pMidi);
    const bool bWritten = writer.Write(0, CString(name));
    // Restored before the result is tested, so a failed write also leaves the song with its own
    // format.
    pMidi->SetFileFormat(nFormat);
    if (!bWritten)
        return false;
    midiPath = name;
    return true;
}

// Nothing to undo: this writer's Prepare does not start the song's playback.
bool CFluidSynthFileWriter::Finish(CMidi*)
{
    return true;
}

void CFluidSynthFileWriter::Render(IAudioExportProgress* pProgress)
{
    if (outputPath.IsEmpty() || midiPath.IsEmpty())
        return;
    audiojob::FilePtr file(std::fopen(outputPath.GetString(), "wb"));
    if (!file) {
        // Cancelling is how a file that cannot be opened is reported, since the method has no
        // result.
        if (pProgress)
            pProgress->Cancel();
        return;
    }
    // The 1 MiB buffer has to be set before the first write to the stream.
    std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 20);
    std::FILE* f = file.get();
    const bool bRendered =
        RenderPcm(pProgress, [f](const unsigned char* p, size_t n) { return std::fwrite(p, 1, n, f) == n; });
    // The last buffered samples reach the disk only now.
    if (std::fclose(file.release()) != 0 && bRendered && pProgress)
        pProgress->Cancel();
}

namespace audiofile {

// libsndfile writes a raw file through these into the sink.
struct PcmOutput
{
    // Borrowed from the caller for the length of one render.
    const PcmSink* sink = nullptr;
    // Serves as both length and position, as the output only ever grows at its end.
    sf_count_t written = 0;
    bool failed = false;
};

sf_count_t OutputLength(void* p)
{
    return static_cast<PcmOutput*>(p)->written;
}
// The request is ignored and the end of the output reported: a sink cannot go back, and a raw file
// has no header to rewrite.
sf_count_t OutputSeek(sf_count_t, int, void* p)
{
    return static_cast<PcmOutput*>(p)->written;
}
sf_count_t OutputRead(void*, sf_count_t, void*)
{
    return 0;
}
sf_count_t OutputWrite(const void* pData, sf_count_t nBytes, void* p)
{
    auto* pOut = static_cast<PcmOutput*>(p);
    // A failure sticks, so the sink is not called again after refusing once. The 0 returned
    // reaches the render loop as a short write.
    if (pOut->failed || nBytes < 0 || !(*pOut->sink)(static_cast<const unsigned char*>(pData), size_t(nBytes))) {
        pOut->failed = true;
        return 0;
    }
    pOut->written += nBytes;
    return nBytes;
}
sf_count_t OutputTell(void* p)
{
    return static_cast<PcmOutput*>(p)->written;
}

struct SndfileCloser
{
    void operator()(SNDFILE* p) const { sf_close(p); }
};

// FluidSynth's block, and the largest write (its mixer renders at most 8192
// frames at once).
constexpr int kBlockFrames = 64;
constexpr int kMaxBlockFrames = 8192;

} // namespace audiofile

// Sets up FluidSynth and libsndfile, then pulls blocks from the synthesizer until the song's last
// tick, a cancel or a failure. Setup problems do not return early: they leave bStarted false, so
// one shared ending closes everything and reports the failure.
bool CFluidSynthFileWriter::RenderPcm(IAudioExportProgress* pProgress, const PcmSink& sink)
{
    if (midiPath.IsEmpty())
        return false;
    CFluidSynthSoundfontsManager soundfonts(soundfontsPropertyId);
    soundfonts.Load();
    const std::string strSoundfont = RenderSoundfontPath(soundfonts);
    SongEventTimes events;
    // The result can be ignored: a failed read leaves no tempo in events, and NextBlockFrames then
    // answers plain 64-frame blocks.
    events.Read(midiPath.GetString());

    audiofile::FluidSynthRenderer r;
    r.settings = new_fluid_settings();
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
        fluid_settings_setstr(r.settings, "audio.file.type", "raw");
        // Ties the player's clock to the samples rendered instead of real time, so the song can
        // render as fast as the machine allows.
        fluid_settings_setstr(r.settings, "player.timing-source", "sample");
        fluid_settings_setint(r.settings, "synth.lock-memory", 0);
        r.synth = new_fluid_synth(r.settings);
    }
    if (r.synth) {
        r.player = new_fluid_player(r.synth);
        fluid_synth_sfload(r.synth, strSoundfont.c_str(), 1);
    }
    double dSampleRate = 44100;
    // FluidSynth's file output writes blocks of the period; a period other
    // than its 64 frames, from the device's settings, is kept as it was.
    int nPeriod = audiofile::kBlockFrames;
    if (r.settings) {
        fluid_settings_getnum(r.settings, "synth.sample-rate", &dSampleRate);
        fluid_settings_getint(r.settings, "audio.period-size", &nPeriod);
    }
    // The upper limit also protects the buffer below, which holds 8192 stereo frames.
    if (nPeriod < 1 || nPeriod > audiofile::kMaxBlockFrames)
        nPeriod = audiofile::kBlockFrames;

    // The samples go through libsndfile as FluidSynth's own raw file output
    // sends them: 16-bit, the file type's byte order, clipped.
    audiofile::PcmOutput output;
    // The sink must be in place before sf_open_virtual, which may already call back into output.
    output.sink = &sink;
    SF_VIRTUAL_IO io{audiofile::OutputLength, audiofile::OutputSeek, audiofile::OutputRead, audiofile::OutputWrite,
                     audiofile::OutputTell};
    SF_INFO info{};
    info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16;
    info.samplerate = int(dSampleRate + 0.5);
    info.channels = 2;
    std::unique_ptr<SNDFILE, audiofile::SndfileCloser> pcm;
    bool bStarted = false;
    if (r.player) {
        fluid_player_add(r.player, midiPath.GetString());
        if (fluid_player_get_status(r.player) != FLUID_PLAYER_PLAYING) {
            pcm.reset(sf_open_virtual(&io, SFM_WRITE, &info, &output));
            if (pcm) {
                // Samples beyond full scale are held at the 16-bit limits instead of wrapping
                // round; the next command maps -1.0 to 1.0 onto that full scale.
                sf_command(pcm.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
                sf_command(pcm.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
            }
            bStarted = pcm && fluid_player_play(r.player) != FLUID_FAILED;
        }
    }
    bool bSubRange = false;
    bool bFailed = !bStarted;
    bool bCancelled = false;
    if (bStarted) {
        // Two interleaved channels of the largest block, 16384 floats.
        std::vector<float> buffer(size_t(2 * audiofile::kMaxBlockFrames));
        long long t0 = audiojob::NowNs();
        // The song's length in ticks, known once the player has loaded the
        // file; FluidSynth walks every event to count it, so it is taken
        // once rather than for every block.
        int nTotal = 0;
        while (fluid_player_get_status(r.player) == FLUID_PLAYER_PLAYING) {
            if (nTotal <= 0)
                nTotal = fluid_player_get_total_ticks(r.player);
            const long long now = audiojob::NowNs();
            // Cancelling and the progress are looked at only once per interval, however short the
            // blocks are.
            if (now - t0 >= audiojob::kCheckIntervalNs) {
                if (pProgress && pProgress->IsCancelled()) {
                    bCancelled = true;
                    break;
                }
                const int nTick = fluid_player_get_current_tick(r.player);
                // The range opens once the player knows the song's length.
                if (pProgress && !bSubRange && nTotal > 0) {
                    // The range is counted in ticks, so the player's current tick serves directly
                    // as the step.
                    pProgress->BeginSubRange(nTotal);
                    bSubRange = true;
                }
                if (bSubRange)
                    pProgress->SetStep(nTick);
                t0 = now;
            }
            // FluidSynth's player runs on for a while after the song's last
            // event; the audio ends with the song.
            const int nTick = fluid_player_get_current_tick(r.player);
            if (nTotal > 0 && nTick >= nTotal)
                break;
            // Only the standard period is widened to larger blocks; another period is used
            // unchanged for each block.
            const int nFrames = nPeriod != audiofile::kBlockFrames
                                    ? nPeriod
                                    : events.NextBlockFrames(nTick, nTotal, dSampleRate, audiofile::kMaxBlockFrames);
            // Left and right share one buffer, with offsets 0 and 1 and a stride of 2, which gives
            // the interleaved frames libsndfile expects.
            if (fluid_synth_write_float(r.synth, nFrames, buffer.data(), 0, 2, buffer.data(), 1, 2) != FLUID_OK ||
                sf_writef_float(pcm.get(), buffer.data(), nFrames) != nFrames) {
                bFailed = true;
                break;
            }
        }
    }
    if (r.player) {
        // The player is stopped and joined before the renderer's destructor deletes it and the
        // synthesizer.
        fluid_player_stop(r.player);
        fluid_player_join(r.player);
    }
    // Closed before output.failed is read, because closing may still write through the callbacks.
    // The output is declared earlier than this pointer, so it is alive for those calls on every
    // path.
    pcm.reset();
    if (output.failed)
        bFailed = true;
    // Closes the range however the loop ended, but only if it was opened.
    if (bSubRange && pProgress)
        pProgress->EndSubRange();
    // Tells a caller who sees only the progress that the render failed; after a user's cancel
    // there is nothing to add.
    if (bFailed && !bCancelled && pProgress)
        pProgress->Cancel();
    return !bFailed && !bCancelled && !(pProgress && pProgress->IsCancelled());
}

// ---------------------------------------------------------------------------
// WAV and AIFF headers

namespace audiofile {

using audiojob::FilePtr;

std::uint32_t Be32(const unsigned char* p)
{
    // Each byte is widened before the shift, since a promoted int would overflow when a first byte
    // of 0x80 or more moves up 24 bits.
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
    // A short read counts as a failure, so callers need not check how many bytes arrived.
    return std::fseek(f, long(pos), SEEK_SET) == 0 && std::fread(pBuffer, 1, nBytes, f) == nBytes;
}

// Opens the file and checks the form ids at 0 and 8 in its first 24 bytes.
FilePtr OpenForm(const CString& strPath, const char* pszForm, const char* pszType, long long& nSize)
{
    FilePtr f(std::fopen(strPath.GetString(), "rb"));
    unsigned char head[24];
    // The type sits at 8 because bytes 4 to 7 hold the form's size. A file shorter than 24 bytes
    // is refused here.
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
    // The first chunk follows the form id, its size and its type, four bytes each.
    long long pos = 12;
    for (int nGuard = 0; nGuard < 100000 && pos + 8 <= nFileSize; ++nGuard) {
        unsigned char header[8];
        if (!ReadAt(f, pos, header, sizeof header))
            return -1;
        if (std::memcmp(header, pszId, 4) == 0)
            return pos;
        const std::uint32_t nSize = bBigEndian ? Be32(header + 4) : Le32(header + 4);
        // The header's 8 bytes come on top of the size, and an odd size adds one: a chunk at 12
        // with size 5 is followed by one at 26. The 64-bit sum moves forward by at least 8 and
        // cannot wrap.
        pos += 8 + (long long)nSize + (nSize & 1u);
    }
    return -1;
}

bool AcceptedChannels(int nChannels)
{
    return nChannels == 1 || nChannels == 2 || nChannels == 3 || nChannels == 4 || nChannels == 6;
}

} // namespace audiofile

// Starts from default values and tries AIFF, then WAV. Each reader sets the fields only after its
// last check, so a failed AIFF attempt leaves nothing behind for the WAV one.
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
    // The 8-byte chunk header, channels (2), frames (4), bits (2) and the first 6 bytes of the
    // 10-byte sample rate.
    unsigned char comm[22];
    if (nComm < 0 || !ReadAt(f.get(), nComm, comm, sizeof comm))
        return false;
    const int nChannels = Be16(comm + 8);
    const std::uint32_t nFrames = Be32(comm + 10);
    const int nBits = Be16(comm + 14);
    static const unsigned char k44100[4] = {0x40, 0x0E, 0xAC, 0x44};
    // The rate is an 80-bit float, so its leading bytes are compared instead of being converted.
    if (nFrames == 0 || std::memcmp(comm + 16, k44100, 4) != 0 || nBits < 1 || nBits > 128 ||
        !AcceptedChannels(nChannels))
        return false;
    const long long nSsnd = FindChunk(f.get(), nSize, "SSND", true);
    unsigned char ssnd[16];
    if (nSsnd < 0 || !ReadAt(f.get(), nSsnd, ssnd, sizeof ssnd))
        return false;
    // The samples follow the chunk header, the offset and block size fields, 16 bytes in all, plus
    // the offset itself. A chunk at 38 with offset 0 puts them at 54.
    const long long nStart = nSsnd + 16 + (long long)Be32(ssnd + 8);
    if (nStart > nSize || nStart > INT_MAX)
        return false;
    channels = nChannels;
    sampleRate = 44100;
    bitsPerSample = nBits;
    // Rounded up to whole bytes: 12 bits take 2 bytes, 24 bits take 3.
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
    // The 8-byte chunk header and the 16 bytes of the basic format fields.
    unsigned char fmt[24];
    if (nFmt < 0 || !ReadAt(f.get(), nFmt, fmt, sizeof fmt))
        return false;
    const int nTag = Le16(fmt + 8);
    const int nChannels = Le16(fmt + 10);
    const std::uint32_t nRate = Le32(fmt + 12);
    const int nAlign = Le16(fmt + 20);
    const int nBits = Le16(fmt + 22);
    // Tag 1 is plain PCM; other encodings are refused, as is a rate other than 44100.
    if (nTag != 1 || nRate != 44100 || nBits < 1 || nBits > 128 || !AcceptedChannels(nChannels))
        return false;
    const long long nData = FindChunk(f.get(), nSize, "data", false);
    if (nData < 0 || nData + 8 > nSize || nData + 8 > INT_MAX)
        return false;
    channels = nChannels;
    sampleRate = 44100;
    bitsPerSample = nBits;
    bytesPerSample = (nBits + 7) / 8;
    // Taken from the file, unlike the AIFF value, which is computed because COMM has no such
    // field.
    blockAlign = nAlign;
    // The samples start right after the chunk header, so a data chunk at 36 gives 44.
    dataStart = int(nData + 8);
    fileType = 1;
    return true;
}

// ---------------------------------------------------------------------------
// Event times of a MIDI file

namespace audiofile {

// The MIDI file is read into memory whole, so larger ones are refused.
constexpr long long kMaxMidiFileBytes = 64LL << 20;
// The player's tempo until the song sets one.
constexpr long long kDefaultTempo = 500000;

// A variable-length number at pos, within end; false when it runs past end
// or has more than four bytes.
bool ReadVarLen(const std::vector<unsigned char>& data, size_t& pos, size_t end, unsigned long long& value)
{
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= end)
            return false;
        const unsigned char c = data[pos++];
        // Seven bits a byte, highest first, with the top bit meaning that more follow: 81 48 is 1
        // * 128 + 72 = 200.
        value = (value << 7) | (c & 0x7Fu);
        if (!(c & 0x80u))
            return true;
    }
    return false;
}

} // namespace audiofile

// Walks the track chunks and collects the absolute tick of each event, together with the fastest
// tempo found. Malformed input ends in false with the results still empty, because they are stored
// only at the end.
bool SongEventTimes::Read(const std::string& strMidiPath)
{
    using namespace audiofile;
    ticks.clear();
    fastestTicksPerMs = 0;
    FilePtr f(std::fopen(strMidiPath.c_str(), "rb"));
    if (!f || std::fseek(f.get(), 0, SEEK_END) != 0)
        return false;
    const long nSize = std::ftell(f.get());
    // 14 bytes is the smallest header chunk: id, length and three 16-bit fields.
    if (nSize < 14 || nSize > kMaxMidiFileBytes || std::fseek(f.get(), 0, SEEK_SET) != 0)
        return false;
    std::vector<unsigned char> data(static_cast<size_t>(nSize));
    if (std::fread(data.data(), 1, data.size(), f.get()) != data.size())
        return false;
    if (std::memcmp(data.data(), "MThd", 4) != 0 || Be32(&data[4]) < 6)
        return false;
    const int nDivision = Be16(&data[12]);
    // A set top bit means time-code division, which has no ticks per quarter note for the tempo
    // formula below.
    if (nDivision == 0 || (nDivision & 0x8000))
        return false;
    std::vector<long long> found;
    long long nFastestTempo = kDefaultTempo;
    // Uses the header's stated length, so a header longer than 6 bytes is stepped over correctly.
    size_t pos = 8 + size_t(Be32(&data[4]));
    while (pos + 8 <= data.size()) {
        const size_t nLength = Be32(&data[pos + 4]);
        const size_t nBody = pos + 8;
        // Compared with what is left rather than added to the position, so a huge length cannot
        // overflow the sum.
        if (nLength > data.size() - nBody)
            return false;
        const size_t end = nBody + nLength;
        if (std::memcmp(&data[pos], "MTrk", 4) == 0) {
            size_t p = nBody;
            // Deltas add up within one track, and every track starts again at tick 0.
            long long nTick = 0;
            unsigned char status = 0;
            while (p < end) {
                unsigned long long nDelta = 0;
                if (!ReadVarLen(data, p, end, nDelta) || p >= end)
                    return false;
                nTick += (long long)nDelta;
                found.push_back(nTick);
                unsigned char b = data[p];
                if (b & 0x80) {
                    ++p;
                    // Only channel messages set the running status; meta and system exclusive
                    // events leave it alone.
                    if (b < 0xF0)
                        status = b;
                } else {
                    // A data byte in the status position repeats the last status. p stays on it,
                    // as it is already the first data byte. With no status yet, b becomes 0 and is
                    // refused below.
                    b = status;
                }
                unsigned long long nSkip = 0;
                if (b == 0xFF) {
                    if (p >= end)
                        return false;
                    const unsigned char type = data[p++];
                    if (!ReadVarLen(data, p, end, nSkip) || nSkip > end - p)
                        return false;
                    if (type == 0x51 && nSkip == 3) {
                        // Microseconds per quarter note, so the smallest value is the fastest
                        // tempo: 07 A1 20 is 500000, or 120 beats a minute.
                        const long long nTempo = (data[p] << 16) | (data[p + 1] << 8) | data[p + 2];
                        if (nTempo <= 0)
                            return false;
                        nFastestTempo = std::min(nFastestTempo, nTempo);
                    }
                } else if (b == 0xF0 || b == 0xF7) {
                    if (!ReadVarLen(data, p, end, nSkip))
                        return false;
                } else if (b >= 0x80 && b < 0xF0) {
                    // Program change and channel pressure carry one data byte, the other channel
                    // messages two.
                    nSkip = (b & 0xF0) == 0xC0 || (b & 0xF0) == 0xD0 ? 1 : 2;
                } else {
                    return false;
                }
                if (nSkip > end - p)
                    return false;
                p += size_t(nSkip);
            }
        }
        // The next chunk starts from the stated length, and chunks that are not tracks are skipped
        // the same way.
        pos = end;
    }
    if (found.empty())
        return false;
    // The ticks come track by track, while the binary search in NextBlockFrames needs them in
    // order; events at the same tick need only one entry.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    ticks = std::move(found);
    // With 480 ticks per quarter note and a tempo of 500000 this is 0.96 ticks per millisecond.
    fastestTicksPerMs = double(nDivision) * 1000.0 / double(nFastestTempo);
    return true;
}

// Answers the largest multiple of 64 frames, up to the maximum, that should end before the next
// event. Time is reckoned at the song's fastest tempo, so at slower tempos the block just ends
// earlier than it needs to.
int SongEventTimes::NextBlockFrames(long long nTick, long long nTotalTicks, double dSampleRate, int nMaxFrames) const
{
    constexpr int kBlock = 64;
    if (fastestTicksPerMs <= 0 || nTotalTicks <= 0 || dSampleRate <= 0 || nMaxFrames < kBlock)
        return kBlock;
    long long nNext = nTotalTicks;
    // Finds the first event strictly after the current tick; with none left, the song's end is the
    // limit.
    const auto it = std::upper_bound(ticks.begin(), ticks.end(), nTick);
    if (it != ticks.end() && *it < nNext)
        nNext = *it;
    // The player's tick at a step is its millisecond (rounded down) over the
    // tempo, rounded: a few ticks and milliseconds of margin cover both.
    const double dMs = (double(nNext - nTick) - 3.0) / fastestTicksPerMs - 2.0;
    if (dMs <= 0)
        return kBlock;
    // Rounded down to whole blocks: 94.875 ms at 44100 Hz is 65 blocks, or 4160 frames. The limit
    // of 8192 frames would be 128 blocks.
    const double dBlocks = std::floor(dMs * dSampleRate / (1000.0 * kBlock));
    const double dMax = double(nMaxFrames / kBlock);
    return kBlock * int(std::max(1.0, std::min(dBlocks, dMax)));
}

} // namespace bv
