#include "MIDI/NativeSounds/AudioExport.h"

#include "MIDI/MP3Encoder/MP3Encoder.h"
#include "MIDI/NativeSounds/AudioFileWriter.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/NativeSounds/AudioJobSupport.h"
#include "MIDI/NativeSounds/NativeSoundsPlayer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bv {

namespace audioexport {

constexpr int kVstSlot = 4;
// A sample below this (about -66 dB of full scale) counts as silence.
constexpr int kSilencePeak = 16;

bool RenderWith(CAudioFileWriter& writer, CMidi* pMidi, IAudioExportProgress* pProgress)
{
    if (!writer.Prepare(pMidi))
        return false;
    writer.Render(pProgress);
    const bool bOk = !(pProgress && pProgress->IsCancelled());
    if (!bOk)
        writer.Finish(pMidi);
    return bOk;
}

} // namespace audioexport

CNativeSoundsDevice* FindRenderingDevice()
{
    for (int i = 0; i < NativeSoundsPlayer::kDeviceCount; ++i) {
        CNativeSoundsDevice* pDevice = NativeSoundsPlayer::GetDevice(i);
        if (pDevice && pDevice->CanRenderToFile())
            return pDevice;
    }
    return nullptr;
}

bool SongHasNotes(CMidi* pMidi)
{
    for (int p = 0; pMidi && p < pMidi->GetPartCount(); ++p) {
        const CMidiPart* pPart = pMidi->GetPart(p);
        for (int t = 0; pPart && t < pPart->GetTrackCount(); ++t) {
            const CMidiTrack* pTrack = pPart->GetTrack(t);
            for (int m = 0; pTrack && m < pTrack->GetMeasureCount(); ++m) {
                const CMidiMeasure* pMeasure = pTrack->GetMeasure(m);
                if (!pMeasure)
                    continue;
                for (CMidiTrackEvent* pEvent : pMeasure->GetEvents())
                    if (dynamic_cast<CMidiNote*>(pEvent))
                        return true;
            }
        }
    }
    return false;
}

bool AudioFileHasSound(const CString& strPath, int nSampleOffset, bool bLittleEndian)
{
    audiojob::FilePtr f(std::fopen(strPath.GetString(), "rb"));
    if (!f || nSampleOffset < 0 || std::fseek(f.get(), long(nSampleOffset), SEEK_SET) != 0)
        return false;
    std::vector<unsigned char> buffer(1 << 16);
    size_t nRead = 0;
    while ((nRead = std::fread(buffer.data(), 1, buffer.size(), f.get())) >= 2) {
        for (size_t i = 0; i + 1 < nRead; i += 2) {
            const unsigned lo = bLittleEndian ? buffer[i] : buffer[i + 1];
            const unsigned hi = bLittleEndian ? buffer[i + 1] : buffer[i];
            const int nSample = std::int16_t(std::uint16_t(lo | (hi << 8)));
            if (std::abs(nSample) >= audioexport::kSilencePeak)
                return true;
        }
    }
    return false;
}

bool RenderSongForMp3(CMidi* pMidi, const CString& strAudioPath, IAudioExportProgress* pProgress, int& nSampleOffset,
                      bool& bLittleEndian)
{
    nSampleOffset = 0;
    bLittleEndian = true;
    bool bOk = false;
    if (CNativeSoundsDevice* pDevice = FindRenderingDevice()) {
        pDevice->StartFileRender(strAudioPath);
        CAudioFileWriter* pWriter = pDevice->GetFileWriter();
        bOk = pWriter && audioexport::RenderWith(*pWriter, pMidi, pProgress);
        pDevice->StopFileRender();
        if (bOk && pDevice->GetIndex() == audioexport::kVstSlot) {
            AudioFileInfo info;
            info.Read(strAudioPath);
            nSampleOffset = info.dataStart;
            bLittleEndian = info.fileType != 2;
        }
    } else {
        CFluidSynthFileWriter writer(8364, 8363, strAudioPath);
        bOk = audioexport::RenderWith(writer, pMidi, pProgress);
    }
    if (!bOk)
        return false;
    // Silence where the song has notes is a failed render, not an empty MP3.
    if (SongHasNotes(pMidi) && !AudioFileHasSound(strAudioPath, nSampleOffset, bLittleEndian)) {
        NativeSoundsLog(2, __FILE__, __LINE__, "The rendered song is silent");
        return false;
    }
    return true;
}

bool EncodeMp3(const CString& strAudioPath, const CString& strMp3Path, int nSampleOffset, bool bLittleEndian,
               IAudioExportProgress* pProgress)
{
    MP3Encoder encoder(bLittleEndian);
    if (!SetExportParameters(encoder))
        return false;
    return encoder.Encode(pProgress, strAudioPath, strMp3Path, nSampleOffset);
}

} // namespace bv
