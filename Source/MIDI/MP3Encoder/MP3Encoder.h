// MP3 encoding of 16-bit PCM at 44100 Hz through LAME, set up from the MP3
// export options (8368 mode, 8369 bitrate, 8370 quality).
#pragma once

#include "AfxString.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

struct lame_global_struct;

namespace bv {

class IAudioExportProgress;

struct MP3EncoderParameters
{
    int channels = 2;
    int sampleRate = 44100;
    std::uint16_t bitrate = 224;
    // LAME's mode: 0 stereo, 1 joint stereo, 3 mono.
    std::uint8_t mode = 1;
    // LAME's quality 0-9, 0 best.
    std::uint8_t quality = 5;
};

// Fills the buffer with up to nBytes of PCM and sets nRead; fewer only at
// the end of the input. False: the input was abandoned.
using PcmSource = std::function<bool(unsigned char* pBuffer, size_t nBytes, size_t& nRead)>;

class MP3Encoder
{
public:
    explicit MP3Encoder(bool bLittleEndian);
    ~MP3Encoder();
    MP3Encoder(const MP3Encoder&) = delete;
    MP3Encoder& operator=(const MP3Encoder&) = delete;

    // True when LAME accepted them.
    bool SetParameters(const MP3EncoderParameters& parameters);
    // Encodes the input from the sample offset into the output. False when a
    // file cannot be opened, a write fails or the progress was cancelled
    // (the output is then partial, without its last frames and tags).
    bool Encode(IAudioExportProgress* pProgress, const CString& strInput, const CString& strOutput,
                long long nSampleOffset);
    // Encodes PCM from the source into the open output, with flush and tags
    // at its end. Steps the progress (when there is one) by the bytes read
    // and stops without flush and tags when it is cancelled. False when the
    // source was abandoned, a write failed or the progress was cancelled.
    bool EncodeFrom(IAudioExportProgress* pProgress, const PcmSource& source, std::FILE* pOutput);

    lame_global_struct* GetHandle() const { return m_pLame; }

private:
    lame_global_struct* m_pLame = nullptr;
    bool littleEndian;
};

// The parameters the three MP3 options give (-1 for an absent option).
MP3EncoderParameters MP3ParametersFromOptions(int nMode, int nBitrate, int nQuality);
// Reads the options of the application and sets them on the encoder.
bool SetExportParameters(MP3Encoder& encoder);

} // namespace bv
