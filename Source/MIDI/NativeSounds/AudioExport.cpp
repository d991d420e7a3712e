/*
 * Turns a song into an MP3, either by encoding the samples while they are rendered or by way of a
 * temporary audio file. ExportSongToMp3 picks the path from the rendering device: FluidSynth, or
 * no device, goes through RenderWhileEncoding, and another device through RenderSongForMp3 and
 * EncodeMp3. In the first path the calling thread renders and a second thread encodes, with
 * PcmQueue as their only channel for samples, end and failure. Both paths refuse a silent result
 * for a song that has notes.
 */
#include "MIDI/NativeSounds/AudioExport.h"

#include "MIDI/MP3Encoder/MP3Encoder.h"
#include "MIDI/NativeSounds/AudioFileWriter.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/NativeSounds/AudioJobSupport.h"
#include "MIDI/NativeSounds/FluidSynthDevice.h"
#include "MIDI/NativeSounds/NativeSoundsPlayer.h"

#include <QDir>
#include <QTemporaryFile>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace bv {

namespace audioexport {

// The device index whose output file is parsed for a header, to learn where the samples start and
// their byte order.
constexpr int kVstSlot = 4;
// A sample below this (about -66 dB of full scale) counts as silence.
constexpr int kSilencePeak = 16;

// Whether 16-bit samples hold one above silence.
bool HasSound(const unsigned char* p, size_t nBytes, bool bLittleEndian)
{
    // Samples are taken as byte pairs; an odd last byte is left out.
    for (size_t i = 0; i + 1 < nBytes; i += 2) {
        const unsigned lo = bLittleEndian ? p[i] : p[i + 1];
        const unsigned hi = bLittleEndian ? p[i + 1] : p[i];
        // The pair is joined unsigned and then read as signed: F0 FF in little-endian order is
        // 0xFFF0, or -16, which just counts as sound. Widening to int before abs keeps -32768 in
        // range.
        if (std::abs(int(std::int16_t(std::uint16_t(lo | (hi << 8))))) >= kSilencePeak)
            return true;
    }
    return false;
}

// Render returns nothing, so its outcome is read from the progress, which the FluidSynth writer
// cancels when it fails. Finish is called only on that path.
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

// PCM chunks from the render to the encoder thread; the render waits while
// the queue is full.
class PcmQueue
{
public:
    static constexpr size_t kChunkBytes = 1 << 16;
    // 32 chunks of 64 KiB cap the queue at 2 MiB, about 12 seconds of 16-bit stereo at 44100 Hz.
    static constexpr size_t kMaxChunks = 32;

    // Render side: false once the encoder has given up.
    bool Push(std::vector<unsigned char>&& chunk)
    {
        std::unique_lock lock(m_mutex);
        // The failure flag is part of the condition because a failed encoder takes no more chunks;
        // a render waiting on a full queue would otherwise never wake.
        m_changed.wait(lock, [this] { return m_chunks.size() < kMaxChunks || m_bEncoderFailed; });
        if (m_bEncoderFailed)
            return false;
        m_chunks.push_back(std::move(chunk));
        m_changed.notify_all();
        return true;
    }
    // Render side: the end of the samples, or (abandoned) their loss.
    void Close(bool bAbandoned)
    {
        // Chunks still queued are read to the end after a normal close, but dropped after an
        // abandoned one, since Read tests that flag first.
        std::lock_guard lock(m_mutex);
        m_bClosed = true;
        m_bAbandoned = bAbandoned;
        m_changed.notify_all();
    }
    // Encoder side: fills the buffer as a file read would; false when the
    // render abandoned the samples.
    bool Read(unsigned char* p, size_t nBytes, size_t& nRead)
    {
        nRead = 0;
        while (nRead < nBytes) {
            // The lock is taken only to fetch the next chunk; the copying below works on the
            // encoder thread's own chunk without it. A read of 100000 bytes takes 65536 from one
            // full chunk and 34464 from the next.
            if (m_nOffset == m_current.size()) {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_chunks.empty() || m_bClosed; });
                if (m_bAbandoned)
                    return false;
                // Empty after the wait means closed: the end of the samples, reported as true with
                // a short or zero nRead.
                if (m_chunks.empty())
                    return true;
                m_current = std::move(m_chunks.front());
                m_chunks.pop_front();
                m_nOffset = 0;
                // A place in the queue is free again, which a waiting Push must hear of.
                m_changed.notify_all();
            }
            const size_t n = std::min(nBytes - nRead, m_current.size() - m_nOffset);
            std::memcpy(p + nRead, m_current.data() + m_nOffset, n);
            m_nOffset += n;
            nRead += n;
        }
        return true;
    }
    // Encoder side: stops the render's pushes.
    void EncoderFailed()
    {
        std::lock_guard lock(m_mutex);
        m_bEncoderFailed = true;
        m_changed.notify_all();
    }

private:
    // Guards the queue and the three flags, which both threads use.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<unsigned char>> m_chunks;
    bool m_bClosed = false;
    bool m_bAbandoned = false;
    bool m_bEncoderFailed = false;
    // The encoder thread's own.
    std::vector<unsigned char> m_current;
    size_t m_nOffset = 0;
};

} // namespace audioexport

// Fills fixed-size chunks from the writer's samples and pushes them to the encoder thread, then
// closes the queue and joins. An encoder failure travels back through Push, which makes the sink
// refuse and so stops the render.
bool RenderWhileEncoding(CFluidSynthFileWriter& writer, CMidi* pMidi, MP3Encoder& encoder, std::FILE* pOutput,
                         IAudioExportProgress* pProgress)
{
    using namespace audioexport;
    if (!writer.Prepare(pMidi))
        return false;
    PcmQueue queue;
    // Written by the encoder thread and read here only after the join, which orders the two
    // accesses.
    bool bEncoded = false;
    std::thread encoding([&] {
        bEncoded = encoder.EncodeFrom(
            nullptr, [&queue](unsigned char* p, size_t n, size_t& nRead) { return queue.Read(p, n, nRead); },
            pOutput);
        if (!bEncoded)
            queue.EncoderFailed();
    });
    // Should the render throw, the encoder is told and waited for.
    struct Joiner
    {
        // Declared after the queue and the thread, so it is destroyed before them. Closing first
        // wakes an encoder waiting in Read; joining then keeps std::thread's destructor from
        // ending the program. After the normal join below it does nothing.
        PcmQueue& queue;
        std::thread& thread;
        ~Joiner()
        {
            if (thread.joinable()) {
                queue.Close(true);
                thread.join();
            }
        }
    } joiner{queue, encoding};
    std::vector<unsigned char> chunk;
    chunk.reserve(PcmQueue::kChunkBytes);
    bool bSound = false;
    bool bRendered = writer.RenderPcm(pProgress, [&](const unsigned char* p, size_t n) {
        // The test stops at the first audible block, so later blocks cost nothing.
        if (!bSound)
            bSound = HasSound(p, n, true);
        while (n > 0) {
            const size_t nTake = std::min(n, PcmQueue::kChunkBytes - chunk.size());
            chunk.insert(chunk.end(), p, p + nTake);
            p += nTake;
            n -= nTake;
            if (chunk.size() == PcmQueue::kChunkBytes) {
                if (!queue.Push(std::move(chunk)))
                    return false;
                // The pushed vector was moved from, so a new one with its space reserved takes its
                // place.
                chunk = std::vector<unsigned char>();
                chunk.reserve(PcmQueue::kChunkBytes);
            }
        }
        return true;
    });
    // The last chunk is usually shorter than 64 KiB and has not been pushed by the sink.
    if (bRendered && !chunk.empty())
        bRendered = queue.Push(std::move(chunk));
    // Must come before the join: the encoder keeps waiting for chunks until the queue is closed.
    queue.Close(!bRendered);
    encoding.join();
    if (!bRendered) {
        writer.Finish(pMidi);
        return false;
    }
    // Silence where the song has notes is a failed render, not an empty MP3.
    if (!bSound && SongHasNotes(pMidi)) {
        NativeSoundsLog(2, __FILE__, __LINE__, "The rendered song is silent");
        return false;
    }
    // The encoder can still fail after the last push has succeeded, so its own result decides
    // here.
    return bEncoded;
}

namespace audioexport {

// Renders to a temporary audio file, then encodes it.
bool RenderThenEncode(CMidi* pMidi, const CString& strMp3Path, IAudioExportProgress* pProgress)
{
    // Opened only to create a unique file and then closed, so that the renderer can write it by
    // path. The object stays alive through the encoding and removes the file when it is destroyed.
    QTemporaryFile audio(QDir::temp().filePath(QStringLiteral("nativeAudioFile.XXXXXX")));
    if (!audio.open())
        return false;
    const CString strAudio(audio.fileName());
    audio.close();
    int nSampleOffset = 0;
    bool bLittleEndian = true;
    // The render must come first, as it fills in the offset and byte order the encoder is given.
    return RenderSongForMp3(pMidi, strAudio, pProgress, nSampleOffset, bLittleEndian) &&
           EncodeMp3(strAudio, strMp3Path, nSampleOffset, bLittleEndian, pProgress);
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
    // The null tests sit in the loop conditions, so a null song, part or track counts as having no
    // notes.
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
    // Full reads have an even size, so no sample is split between two buffers; fewer than two
    // bytes hold no sample and end the loop.
    while ((nRead = std::fread(buffer.data(), 1, buffer.size(), f.get())) >= 2)
        if (audioexport::HasSound(buffer.data(), nRead, bLittleEndian))
            return true;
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
        // Ends the file render whether or not it succeeded, and before the file's header is read.
        pDevice->StopFileRender();
        if (bOk && pDevice->GetIndex() == audioexport::kVstSlot) {
            AudioFileInfo info;
            info.Read(strAudioPath);
            nSampleOffset = info.dataStart;
            // File type 2 is AIFF, whose samples are big-endian; WAV samples are little-endian.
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

bool ExportSongToMp3(CMidi* pMidi, const CString& strMp3Path, IAudioExportProgress* pProgress)
{
    CNativeSoundsDevice* pDevice = FindRenderingDevice();
    // A null device gives a null result here too, so the test below sends only an existing device
    // of another kind through the temporary file.
    auto* pFluidSynth = dynamic_cast<CFluidSynthDevice*>(pDevice);
    if (pDevice && !pFluidSynth)
        return audioexport::RenderThenEncode(pMidi, strMp3Path, pProgress);
    MP3Encoder encoder(true);
    if (!SetExportParameters(encoder))
        return false;
    // Opened only once the encoder has taken its options, because "wb" empties a file already
    // there.
    audiojob::FilePtr out(std::fopen(strMp3Path.GetString(), "wb"));
    if (!out)
        return false;
    bool bOk = false;
    if (pFluidSynth) {
        pFluidSynth->StartFileRender(CString());
        auto* pWriter = dynamic_cast<CFluidSynthFileWriter*>(pFluidSynth->GetFileWriter());
        bOk = pWriter && RenderWhileEncoding(*pWriter, pMidi, encoder, out.get(), pProgress);
        pFluidSynth->StopFileRender();
    } else {
        // The output path can stay empty: RenderPcm hands its samples to the sink and does not use
        // the path.
        CFluidSynthFileWriter writer(8364, 8363, CString());
        bOk = RenderWhileEncoding(writer, pMidi, encoder, out.get(), pProgress);
    }
    // Closing comes first in the condition so that it happens even after a failed export, and its
    // result counts because the last buffered bytes may fail to reach the disk. release() keeps
    // the pointer from closing the file again.
    return std::fclose(out.release()) == 0 && bOk;
}

} // namespace bv
