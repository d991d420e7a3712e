// Rendering a song to an audio file for the MP3 export: the writer a
// software device hands out, its FluidSynth form (a MIDI file of the song
// played by a FluidSynth instance of its own into raw PCM), and a reader of
// WAV and AIFF headers.
#pragma once

#include "AfxString.h"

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

class CFluidSynthFileWriter : public CAudioFileWriter
{
public:
    CFluidSynthFileWriter(int nSettingsPropertyId, int nSoundfontsPropertyId, const CString& strOutputPath);

    // Saves the song as a temporary format 1 MIDI file of its played
    // performance; false without a temporary folder, a song or the file.
    bool Prepare(CMidi* pMidi) override;
    bool Finish(CMidi* pMidi) override;
    void Render(IAudioExportProgress* pProgress) override;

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
