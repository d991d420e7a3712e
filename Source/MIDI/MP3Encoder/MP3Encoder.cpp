/*
 * Encodes 16-bit PCM to MP3 through one LAME handle that the encoder owns from construction to
 * destruction. SetParameters has to come first, because it is where lame_init_params prepares the
 * handle. Encode opens the two files and passes a reading callback to EncodeFrom, which reads a
 * block, splits it into channels, encodes and writes it until the source is empty, then flushes
 * and adds the tags. Cancellation, an abandoned source or a failed write skips that ending and
 * makes the result false.
 */
#include "MIDI/MP3Encoder/MP3Encoder.h"

#include "MIDI/NativeSounds/AudioFileWriter.h"
#include "MIDI/NativeSounds/AudioJobSupport.h"
#include "MIDI/NativeSounds/NativeSoundsPlayer.h"
#include "Score/Model/Properties.h"

#include <lame/lame.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <sstream>
#include <vector>

namespace bv {

namespace mp3 {

// Samples per channel in one block. A stereo block reads 8192 × 2 × 2 = 32768 bytes, and the
// output buffer comes to 10240 + 7200 = 17440 bytes.
constexpr int kBlockFrames = 8192;
// LAME's worst case for one block (1.25 × samples + 7200); a smaller buffer
// makes lame_encode_buffer refuse the block and its audio would be lost.
constexpr int kOutputBytes = kBlockFrames * 5 / 4 + 7200;
using audiojob::FilePtr;
using audiojob::kCheckIntervalNs;
using audiojob::NowNs;

// A count of zero is a success, since LAME may only buffer a block and return no bytes for it.
bool WriteAll(std::FILE* f, const unsigned char* p, int nBytes)
{
    return nBytes <= 0 || std::fwrite(p, 1, size_t(nBytes), f) == size_t(nBytes);
}

} // namespace mp3

// If lame_init fails the handle is null, and SetParameters, Encode and EncodeFrom then return
// false.
MP3Encoder::MP3Encoder(bool bLittleEndian) : m_pLame(lame_init()), littleEndian(bLittleEndian) {}

MP3Encoder::~MP3Encoder()
{
    if (m_pLame)
        lame_close(m_pLame);
}

bool MP3Encoder::SetParameters(const MP3EncoderParameters& p)
{
    if (NativeSoundsVerbose(__FILE__)) {
        std::ostringstream text;
        text << "MP3Encoder parameters:\n"
             << "    number of channels: " << p.channels << "\n"
             << "    samplerate: " << p.sampleRate << "\n"
             << "    bitrate: " << p.bitrate << "\n"
             << "    mode: " << (p.mode == 3 ? "Mono" : p.mode == 0 ? "Stereo" : "JStereo") << "\n"
             << "    quality: " << int(p.quality);
        NativeSoundsLog(0, __FILE__, __LINE__, text.str());
    }
    if (!m_pLame)
        return false;
    // A setter that refuses its value leaves LAME's own in place: that set-up
    // counts as refused too.
    bool bAccepted = lame_set_num_channels(m_pLame, p.channels) >= 0;
    // The setter stands before && so that it runs even when an earlier value was refused.
    bAccepted = lame_set_in_samplerate(m_pLame, p.sampleRate) >= 0 && bAccepted;
    bAccepted = lame_set_brate(m_pLame, p.bitrate) >= 0 && bAccepted;
    bAccepted = lame_set_mode(m_pLame, MPEG_mode(p.mode)) >= 0 && bAccepted;
    bAccepted = lame_set_quality(m_pLame, p.quality) >= 0 && bAccepted;
    return lame_init_params(m_pLame) >= 0 && bAccepted;
}

bool MP3Encoder::Encode(IAudioExportProgress* pProgress, const CString& strInput, const CString& strOutput,
                        long long nSampleOffset)
{
    using namespace mp3;
    if (!m_pLame)
        return false;
    FilePtr in(std::fopen(strInput.GetString(), "rb"));
    if (!in || std::fseek(in.get(), 0, SEEK_END) != 0)
        return false;
    // Opened only after the input has proved readable, because "wb" empties an existing output
    // file.
    FilePtr out(std::fopen(strOutput.GetString(), "wb"));
    if (!out)
        return false;
    const long long nInputSize = std::ftell(in.get());
    // The offset is used as a byte position from the start of the input.
    if (nInputSize < 0 || std::fseek(in.get(), long(nSampleOffset), SEEK_SET) != 0)
        return false;
    // Progress is counted in bytes, as EncodeFrom steps it, and limited to what an int can hold.
    const int nParts = int(std::min<long long>(nInputSize, INT_MAX));
    if (pProgress)
        pProgress->BeginSubRange(nParts);

    std::FILE* pIn = in.get();
    const bool bOk = EncodeFrom(
        pProgress,
        [pIn](unsigned char* p, size_t n, size_t& nRead) {
            nRead = std::fread(p, 1, n, pIn);
            return true;
        },
        out.get());
    if (pProgress)
        pProgress->EndSubRange();
    // Closing writes out what is still buffered, so a failure here counts as a failed write.
    // release() keeps FilePtr from closing the file again.
    return std::fclose(out.release()) == 0 && bOk;
}

bool MP3Encoder::EncodeFrom(IAudioExportProgress* pProgress, const PcmSource& source, std::FILE* pOutput)
{
    using namespace mp3;
    if (!m_pLame || !pOutput)
        return false;
    const int c = lame_get_num_channels(m_pLame) == 2 ? 2 : 1;
    std::vector<short> input(size_t(c) * kBlockFrames);
    std::vector<short> left(kBlockFrames), right(kBlockFrames);
    std::vector<unsigned char> output(kOutputBytes);
    bool bOk = true;
    bool bCancelled = false;
    long long t0 = NowNs();
    size_t n = 0;
    bool bAbandoned = !source(reinterpret_cast<unsigned char*>(input.data()), input.size() * sizeof(short), n);
    while (!bAbandoned && n > 0) {
        // Bytes to frames: 32768 bytes of stereo give 8192. An incomplete frame at the end is
        // dropped.
        const int nFrames = int(n / (size_t(c) * 2));
        for (int i = 0; i < nFrames; ++i) {
            if (c == 2) {
                left[size_t(i)] = input[size_t(2 * i)];
                right[size_t(i)] = input[size_t(2 * i + 1)];
            } else {
                left[size_t(i)] = input[size_t(i)];
                right[size_t(i)] = 0;
            }
            if (!littleEndian) {
                // The unsigned cast keeps the sign bit from spreading in the right shift: 0x8012
                // becomes 0x1280.
                left[size_t(i)] = short(std::uint16_t(left[size_t(i)]) >> 8 | std::uint16_t(left[size_t(i)]) << 8);
                right[size_t(i)] =
                    short(std::uint16_t(right[size_t(i)]) >> 8 | std::uint16_t(right[size_t(i)]) << 8);
            }
        }
        const int nEncoded =
            lame_encode_buffer(m_pLame, left.data(), right.data(), nFrames, output.data(), int(output.size()));
        if (nEncoded < 0)
            bOk = false;
        else if (!WriteAll(pOutput, output.data(), nEncoded))
            bOk = false;
        if (pProgress)
            pProgress->Step(int(n));
        const long long now = NowNs();
        // Cancellation is asked for only once per interval, not for each block.
        if (now - t0 >= kCheckIntervalNs) {
            if (pProgress && pProgress->IsCancelled()) {
                bCancelled = true;
                break;
            }
            t0 = now;
        }
        if (!bOk)
            break;
        if (!source(reinterpret_cast<unsigned char*>(input.data()), input.size() * sizeof(short), n)) {
            bAbandoned = true;
            break;
        }
    }
    if (!bCancelled && !bAbandoned && bOk) {
        const int nFlushed = lame_encode_flush(m_pLame, output.data(), int(output.size()));
        bOk = WriteAll(pOutput, output.data(), nFlushed);
        std::vector<unsigned char> tag(kOutputBytes);
        // The ID3v1 tag belongs at the end of the file, so it is written before the seek. A
        // returned size above the buffer's means that LAME filled in nothing.
        const size_t nId3v1 = lame_get_id3v1_tag(m_pLame, tag.data(), tag.size());
        if (nId3v1 > 0 && nId3v1 <= tag.size())
            bOk = WriteAll(pOutput, tag.data(), int(nId3v1)) && bOk;
        // The ID3v2 tag and then the LAME frame overwrite the start of the stream. The frame holds
        // totals known only after the flush, so the output has to be seekable.
        std::fseek(pOutput, 0, SEEK_SET);
        const size_t nId3v2 = lame_get_id3v2_tag(m_pLame, tag.data(), tag.size());
        if (nId3v2 > 0 && nId3v2 <= tag.size())
            bOk = WriteAll(pOutput, tag.data(), int(nId3v2)) && bOk;
        const size_t nLameTag = lame_get_lametag_frame(m_pLame, tag.data(), tag.size());
        if (nLameTag > 0 && nLameTag <= tag.size())
            bOk = WriteAll(pOutput, tag.data(), int(nLameTag)) && bOk;
    }
    return bOk && !bCancelled && !bAbandoned;
}

MP3EncoderParameters MP3ParametersFromOptions(int nMode, int nBitrate, int nQuality)
{
    MP3EncoderParameters p;
    // The input stays two-channel even for mode 3; LAME then mixes it down to mono.
    p.channels = 2;
    p.sampleRate = 44100;
    // Values outside the listed ones take the last alternative: three absent options (-1) give
    // stereo, 64 kbit/s and quality 5.
    p.mode = nMode == 0 ? 3 : nMode == 2 ? 1 : 0;
    p.bitrate = nBitrate == 0 ? 192 : nBitrate == 1 ? 224 : nBitrate == 2 ? 256 : 64;
    p.quality = nQuality == 0 ? 7 : nQuality == 2 ? 2 : 5;
    return p;
}

bool SetExportParameters(MP3Encoder& encoder)
{
    IPropertiesOwner* pOwner = GetGlobalApp();
    auto option = [pOwner](UINT nId) { return pOwner ? pOwner->GetOptionInt(nId) : -1; };
    return encoder.SetParameters(MP3ParametersFromOptions(option(8368), option(8369), option(8370)));
}

} // namespace bv
