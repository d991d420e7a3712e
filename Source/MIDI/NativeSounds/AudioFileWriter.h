// Rendering a song to an audio file for the MP3 export: the writer a
// software device hands out, its FluidSynth form (a MIDI file of the song
// played by a FluidSynth instance of its own into raw PCM), and a reader of
// WAV and AIFF headers.
#pragma once

#include "AfxString.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace bv {

class CMidi;

// What rendering and encoding tell the progress dialog that runs them (on
// its worker thread) and read back from it.
class IAudioExportProgress
{
public:
    virtual ~IAudioExportProgress() = default;
    // Divides the current step into n parts.
    virtual void BeginSubRange(int nParts) = 0;
    // The part index within the current sub-range.
    virtual void SetStep(int nPart) = 0;
    virtual void Step(int nParts) = 0;
    virtual void EndSubRange() = 0;
    virtual bool IsCancelled() const = 0;
    virtual void Cancel() = 0;
};

class CAudioFileWriter
{
public:
    virtual ~CAudioFileWriter() = default;
    // Starts the song's playback (GUI thread).
    virtual bool Prepare(CMidi* pMidi);
    // Stops the song's playback (GUI thread).
    virtual bool Finish(CMidi* pMidi);
    // Writes the audio file (worker thread); a cancelled progress means failure.
    virtual void Render(IAudioExportProgress* pProgress) = 0;
};

// Receives rendered 16-bit PCM as it is made; false stops the render as a
// failure.
using PcmSink = std::function<bool(const unsigned char* pBytes, size_t nBytes)>;

// When a song's events fall, read from a standard MIDI file: the render
// writes large blocks where the player provably reaches no event, and single
// 64-frame blocks around events, so the samples and the length stay those of
// a render block by block.
struct SongEventTimes
{
    // Every tick that holds an event of any track, sorted, each once.
    std::vector<long long> ticks;
    // The most ticks a millisecond can pass at the song's fastest tempo; 0
    // when unknown (no large blocks).
    double fastestTicksPerMs = 0;

    // False (and nothing known) for a file that cannot be read, is larger
    // than 64 MB, uses SMPTE time or is malformed anywhere.
    bool Read(const std::string& strMidiPath);
    // Frames of the next write after the player's tick, a multiple of 64 from
    // 64 to nMaxFrames: the player's timer steps inside it send no event and
    // do not reach the song's end (nTotalTicks).
    int NextBlockFrames(long long nTick, long long nTotalTicks, double dSampleRate, int nMaxFrames) const;
};

class CFluidSynthFileWriter : public CAudioFileWriter
{
public:
    CFluidSynthFileWriter(int nSettingsPropertyId, int nSoundfontsPropertyId, const CString& strOutputPath);

    // Saves the song as a temporary format 1 MIDI file of its played
    // performance; false without a temporary folder, a song or the file.
    bool Prepare(CMidi* pMidi) override;
    bool Finish(CMidi* pMidi) override;
    void Render(IAudioExportProgress* pProgress) override;
    // Renders the song's stereo 16-bit little-endian PCM into the sink instead
    // of the file. False when the render could not start, the sink refused
    // bytes or the progress was cancelled; a failure that is not a cancel
    // cancels the progress.
    bool RenderPcm(IAudioExportProgress* pProgress, const PcmSink& sink);

    const CString& GetMidiPath() const { return midiPath; }
    const CString& GetOutputPath() const { return outputPath; }

private:
    int settingsPropertyId;
    int soundfontsPropertyId;
    CString outputPath;
    CString midiPath;
};

// The format of a WAV or AIFF file: where its samples start and whether
// they are big-endian (AIFF).
struct AudioFileInfo
{
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    int bytesPerSample = 0;
    int blockAlign = 0;
    int dataStart = 0;
    CString path;
    // 0 none, 1 WAV, 2 AIFF.
    int fileType = 0;

    // Tries AIFF, then WAV; only 44100 Hz PCM with 1, 2, 3, 4 or 6
    // channels is accepted.
    bool Read(const CString& strPath);

private:
    bool ReadAiff();
    bool ReadWav();
};

} // namespace bv
