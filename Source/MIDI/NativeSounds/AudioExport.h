// The two stages of the MP3 export of a song: rendering it to a temporary
// audio file and encoding that file. The export command owns the paths, the
// progress dialogs and the temporary MP3.
#pragma once

#include "AfxString.h"

#include <cstdio>

namespace bv {

class CFluidSynthFileWriter;
class CMidi;
class MP3Encoder;
class CNativeSoundsDevice;
class IAudioExportProgress;

// The first open software device that can render a song, or null.
CNativeSoundsDevice* FindRenderingDevice();
// Whether any part of the song has a note.
bool SongHasNotes(CMidi* pMidi);
// Whether the 16-bit samples from the offset have a sample above silence.
bool AudioFileHasSound(const CString& strPath, int nSampleOffset, bool bLittleEndian);

// Renders the song into the audio file through the first open software
// device that can render (the synthesizer the user hears), else through a
// FluidSynth render with device 0's settings (8364, 8363). Gives where the
// samples start and their byte order. False when the render could not be
// prepared, failed or was cancelled, or when a song with notes came out
// silent.
bool RenderSongForMp3(CMidi* pMidi, const CString& strAudioPath, IAudioExportProgress* pProgress,
                      int& nSampleOffset, bool& bLittleEndian);

// Encodes the audio file into the MP3 file with the MP3 options. False when
// LAME refuses the options, a file fails or the progress was cancelled.
bool EncodeMp3(const CString& strAudioPath, const CString& strMp3Path, int nSampleOffset, bool bLittleEndian,
               IAudioExportProgress* pProgress);

// Renders the song and encodes it into the MP3 file with the MP3 options at
// once: the render hands its samples to an encoder thread through a bounded
// queue, and the progress follows the render. A device that cannot hand out
// its samples (the VST host) renders to a temporary file first, encoded in
// the same job. False when the render could not be prepared, failed or was
// cancelled, a song with notes came out silent, LAME refused the options or
// the MP3 file could not be written; the MP3 file is then incomplete.
bool ExportSongToMp3(CMidi* pMidi, const CString& strMp3Path, IAudioExportProgress* pProgress);
// Its core: prepares the writer and renders with it while a thread encodes
// the samples with the set-up encoder into the open output.
bool RenderWhileEncoding(CFluidSynthFileWriter& writer, CMidi* pMidi, MP3Encoder& encoder, std::FILE* pOutput,
                         IAudioExportProgress* pProgress);

} // namespace bv
