#include "MIDI/NativeSounds/AudioExport.h"

#include "MIDI/MP3Encoder/MP3Encoder.h"
#include "MIDI/NativeSounds/AudioFileWriter.h"
#include "MIDI/NativeSounds/NativeSoundsPlayer.h"

namespace bv {

namespace audioexport {

constexpr int kVstSlot = 4;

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

bool RenderSongForMp3(CMidi* pMidi, const CString& strAudioPath, IAudioExportProgress* pProgress, int& nSampleOffset,
                      bool& bLittleEndian)
{
    nSampleOffset = 0;
    bLittleEndian = true;
    CNativeSoundsDevice* pDevice = nullptr;
    for (int i = 0; i < NativeSoundsPlayer::kDeviceCount && !pDevice; ++i)
        pDevice = NativeSoundsPlayer::GetDevice(i);
    if (!pDevice) {
        CFluidSynthFileWriter writer(8364, 8363, strAudioPath);
        return audioexport::RenderWith(writer, pMidi, pProgress);
    }
    pDevice->StartFileRender(strAudioPath);
    CAudioFileWriter* pWriter = pDevice->GetFileWriter();
    const bool bOk = pWriter && audioexport::RenderWith(*pWriter, pMidi, pProgress);
    pDevice->StopFileRender();
    if (bOk && pDevice->GetIndex() == audioexport::kVstSlot) {
        AudioFileInfo info;
        info.Read(strAudioPath);
        nSampleOffset = info.dataStart;
        bLittleEndian = info.fileType != 2;
    }
    return bOk;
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
