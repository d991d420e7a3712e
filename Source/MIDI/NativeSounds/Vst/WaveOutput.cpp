/*
 * Turns blocks of float samples into PCM, plays them through the Windows wave output and can copy
 * them to a WAV file. The device keeps a fixed set of buffers: WriteBlock fills a free one and
 * hands it to the driver, and the driver's done notice frees it again. For a file, WriteBlock also
 * pushes the same bytes into a pool of blocks, which Render empties to disk on its caller's
 * thread. The device must be open before blocks are written, and the file ends when EndOfInput has
 * been called and the filled blocks are used up, or on cancelling.
 */
#include "MIDI/NativeSounds/Vst/WaveOutput.h"

#include "MIDI/Midi.h"
#include "MIDI/NativeSounds/AudioJobSupport.h"
#include "MIDI/Playback/MidiPlayEngine.h"
#include "MIDI/Playback/MidiPlayback.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace bv {

namespace waveoutput {

// One below WAVE_MAPPER (0xFFFFFFFF), so the error value cannot be mistaken for the mapper's ID.
constexpr UINT kIdError = 0xFFFFFFFEu;

// Lowest byte first, as WAV files need, whatever the machine's byte order: 0x01020304 is stored as
// 04 03 02 01.
void PutU32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void PutU16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// The file position is left behind the four bytes, so this suits patching after the data has been
// written.
bool WriteU32At(std::FILE* pFile, long nOffset, std::uint32_t v)
{
    unsigned char bytes[4];
    PutU32(bytes, v);
    return std::fseek(pFile, nOffset, SEEK_SET) == 0 && std::fwrite(bytes, 1, 4, pFile) == 4;
}

// A float sample as a 16-bit one: limited to -1..1, scaled in single
// precision and truncated toward zero.
int ToPcm16(float x)
{
    // A plug-in's broken sample: not a number is silence, an infinity full
    // scale (casting either to int is undefined).
    if (std::isnan(x))
        return 0;
    // Infinity has to be handled before the formula below, where infinity minus infinity would
    // give a NaN.
    if (std::isinf(x))
        x = x > 0 ? 1.0f : -1.0f;
    // Limits without a branch: 2.0 gives (3 - 1) / 2 = 1, -3.0 gives (2 - 4) / 2 = -1, and 0.5
    // gives (1.5 - 0.5) / 2 = 0.5.
    const float clamped = (std::fabs(x + 1.0f) - std::fabs(x - 1.0f)) / 2.0f;
    // The odd factor and the offset reach both ends of the range: 1.0 gives about 32767.006 and so
    // 32767, -1.0 gives about -32768.006 and so -32768, and 0 gives -0.5, which truncates to 0.
    return static_cast<int>(clamped * 32767.506f - 0.5f);
}

} // namespace waveoutput

// ---------------------------------------------------------------------------

CWaveDevice::~CWaveDevice() = default;

void CWaveDevice::SetFormat(const WAVEFORMATEX& newFormat)
{
    // The device keeps its own copy, so the caller's structure need not outlive the call.
    format = std::make_unique<WAVEFORMATEX>(newFormat);
}

void CWaveDevice::FreeFormat()
{
    format.reset();
}

// ---------------------------------------------------------------------------

COutWaveDevice::~COutWaveDevice()
{
    if (handle)
        waveOutClose(handle);
}

UINT COutWaveDevice::GetNumDevs()
{
    return waveOutGetNumDevs();
}

bool COutWaveDevice::Open(const WAVEFORMATEX& newFormat, UINT nDeviceId, LPWAVEOUTPROC callback, DWORD_PTR target,
                          DWORD dwFlags)
{
    SetFormat(newFormat);
    // Only function callbacks are accepted, because the done notices arrive through DriverProc or
    // a function of the same type.
    if ((dwFlags & CALLBACK_TYPEMASK) != CALLBACK_FUNCTION) {
        Close();
        return false;
    }
    HWAVEOUT h = nullptr;
    // Without a callback and target of the caller's, the driver calls DriverProc with this object.
    // The open notice can arrive before the handle member is set below.
    const MMRESULT nResult =
        waveOutOpen(&h, nDeviceId, format.get(), reinterpret_cast<DWORD_PTR>(callback ? callback : &DriverProc),
                    target ? target : reinterpret_cast<DWORD_PTR>(this), dwFlags);
    if (nResult != MMSYSERR_NOERROR) {
        Close();
        return false;
    }
    handle = h;
    return true;
}

bool COutWaveDevice::Close()
{
    bool bOk = true;
    if (handle) {
        // waveOutClose fails while buffers are still queued. The handle is then kept, so closing
        // can be tried again after a Reset, but the format and the capabilities are dropped in
        // either case.
        bOk = waveOutClose(handle) == MMSYSERR_NOERROR;
        if (bOk)
            handle = nullptr;
    }
    capabilities.reset();
    FreeFormat();
    return bOk;
}

bool COutWaveDevice::Reset()
{
    // Resetting stops playback and gives the queued buffers back as done.
    return handle && waveOutReset(handle) == MMSYSERR_NOERROR;
}

UINT COutWaveDevice::GetID()
{
    UINT nId = 0;
    return handle && waveOutGetID(handle, &nId) == MMSYSERR_NOERROR ? nId : waveoutput::kIdError;
}

const WAVEOUTCAPSA* COutWaveDevice::Capabilities()
{
    // Asked for once and kept until Close. A failed query is not remembered, so the next call
    // tries again. The open handle is passed in place of a device number, which Windows allows.
    if (!capabilities && handle) {
        auto pCaps = std::make_unique<WAVEOUTCAPSA>();
        if (waveOutGetDevCapsA(reinterpret_cast<UINT_PTR>(handle), pCaps.get(), sizeof(WAVEOUTCAPSA)) ==
            MMSYSERR_NOERROR)
            capabilities = std::move(pCaps);
    }
    return capabilities.get();
}

WORD COutWaveDevice::GetManufacturerId()
{
    // Calling Capabilities first fills the cache that is read next. The getters below work the
    // same way and give 0 or null without an open device.
    return Capabilities() ? capabilities->wMid : WORD(0);
}

WORD COutWaveDevice::GetProductId()
{
    return Capabilities() ? capabilities->wPid : WORD(0);
}

UINT COutWaveDevice::GetDriverVersion()
{
    return Capabilities() ? capabilities->vDriverVersion : 0u;
}

const char* COutWaveDevice::GetProductName()
{
    // The text belongs to the cached capabilities, so the pointer is valid only until Close.
    return Capabilities() ? capabilities->szPname : nullptr;
}

DWORD COutWaveDevice::GetFormats()
{
    return Capabilities() ? capabilities->dwFormats : 0u;
}

WORD COutWaveDevice::GetChannels()
{
    return Capabilities() ? capabilities->wChannels : WORD(0);
}

MMRESULT COutWaveDevice::Message(UINT uMsg, DWORD_PTR dw1, DWORD_PTR dw2)
{
    return waveOutMessage(handle, uMsg, dw1, dw2);
}

bool COutWaveDevice::GetPosition(MMTIME& time)
{
    // The caller sets the wanted unit in wType. The driver may answer in another one, so wType has
    // to be checked again afterwards.
    return waveOutGetPosition(handle, &time, sizeof(MMTIME)) == MMSYSERR_NOERROR;
}

bool COutWaveDevice::PrepareHeader(WAVEHDR& header)
{
    return waveOutPrepareHeader(handle, &header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
}

bool COutWaveDevice::UnprepareHeader(WAVEHDR& header)
{
    // Fails while the driver still has the buffer, so it belongs after the done notice or a Reset.
    return waveOutUnprepareHeader(handle, &header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
}

bool COutWaveDevice::Write(WAVEHDR& header)
{
    return waveOutWrite(handle, &header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
}

bool COutWaveDevice::GetErrorText(MMRESULT nError, CString& strText)
{
    char text[256] = {};
    if (waveOutGetErrorTextA(nError, text, sizeof text) != MMSYSERR_NOERROR)
        return false;
    strText = CString(text);
    return true;
}

// Translates the driver's notices into virtual calls. For a finished buffer the first parameter is
// its header.
void COutWaveDevice::OnDriverMessage(UINT uMsg, DWORD_PTR dw1, DWORD_PTR)
{
    if (uMsg == WOM_OPEN)
        OnOpen();
    else if (uMsg == WOM_CLOSE)
        OnClose();
    else if (uMsg == WOM_DONE)
        OnDone(reinterpret_cast<WAVEHDR*>(dw1));
}

void COutWaveDevice::OnDone(WAVEHDR*) {}

void COutWaveDevice::DriverProc(HWAVEOUT, UINT uMsg, DWORD_PTR dwInstance, DWORD_PTR dw1, DWORD_PTR dw2)
{
    // The instance value is the target given to Open. Whoever passes a target but no callback must
    // therefore pass a COutWaveDevice.
    if (auto* pDevice = reinterpret_cast<COutWaveDevice*>(dwInstance))
        pDevice->OnDriverMessage(uMsg, dw1, dw2);
}

// ---------------------------------------------------------------------------

CVstOutWaveDevice::~CVstOutWaveDevice()
{
    // Lets a Render running on another thread finish its file instead of waiting for more data.
    if (fileWriter)
        fileWriter->EndOfInput();
    if (handle) {
        // Done here and not left to the base destructor, which runs when the buffers of this class
        // are already gone. The reset fetches queued buffers back, as closing would fail
        // otherwise, and the null handle keeps the base from closing twice.
        waveOutReset(handle);
        waveOutClose(handle);
        handle = nullptr;
    }
    FreeBuffers();
}

bool CVstOutWaveDevice::Open(const WAVEFORMATEX& newFormat, UINT nDeviceId, LPWAVEOUTPROC callback, DWORD_PTR target,
                             DWORD dwFlags)
{
    if (!COutWaveDevice::Open(newFormat, nDeviceId, callback, target, dwFlags))
        return false;
    // The bytes of 20 ms: at 44100 Hz and 4 bytes per frame, 4410 * 4 / 5 = 3528 bytes, or 882
    // frames.
    const DWORD nBytes = (newFormat.nSamplesPerSec + 9) / 10 * newFormat.nBlockAlign / 5;
    std::lock_guard<CTimedLock> guard(deviceLock);
    try {
        for (int i = 0; i < kBufferCount; ++i) {
            Buffer buffer;
            buffer.header = std::make_unique<WAVEHDR>();
            std::memset(buffer.header.get(), 0, sizeof(WAVEHDR));
            buffer.data.assign(nBytes, 0);
            buffer.header->lpData = buffer.data.data();
            buffer.header->dwBufferLength = nBytes;
            // The map entry is made before the move, which empties the local header pointer.
            // Moving keeps both the header and the sample memory at their addresses, so the key
            // and lpData stay valid.
            buffers.try_emplace(buffer.header.get(), false);
            storage.push_back(std::move(buffer));
        }
    } catch (const std::bad_alloc&) {
        storage.clear();
        buffers.clear();
        COutWaveDevice::Close();
        return false;
    }
    return true;
}

void CVstOutWaveDevice::FreeBuffers()
{
    // The map goes first, as its keys point to headers owned by the storage.
    buffers.clear();
    storage.clear();
}

bool CVstOutWaveDevice::Close()
{
    if (fileWriter)
        fileWriter->EndOfInput();
    // Buffers still with the driver come back before their memory goes.
    if (handle && CountQueued() > 0)
        waveOutReset(handle);
    // The lock is not held while resetting and closing, so a done notice arriving meanwhile can
    // still take it.
    const bool bOk = COutWaveDevice::Close();
    std::lock_guard<CTimedLock> guard(deviceLock);
    FreeBuffers();
    return bOk;
}

void CVstOutWaveDevice::OnDone(WAVEHDR* pHeader)
{
    // With the lock busy the header stays prepared; it is unprepared
    // before its next use.
    if (deviceLock.try_lock_for(std::chrono::milliseconds(1))) {
        UnprepareHeader(*pHeader);
        deviceLock.unlock();
    }
    // The map itself changes only while no buffer is with the driver.
    auto it = buffers.find(pHeader);
    if (it != buffers.end()) {
        pHeader->dwFlags |= WHDR_DONE;
        // Cleared last: WriteBlock may take the header as soon as it reads false.
        it->second = false;
    }
}

int CVstOutWaveDevice::CountQueued()
{
    std::lock_guard<CTimedLock> guard(deviceLock);
    int n = 0;
    for (const auto& [pHeader, bQueued] : buffers)
        n += bQueued.load() ? 1 : 0;
    return n;
}

bool CVstOutWaveDevice::WriteBlock(const float* pLeft, const float* pRight, UINT nFrames)
{
    const UINT nCount = UINT(std::max<size_t>(buffers.size(), 1));
    // About a fifth of a second's share per buffer. With ten buffers at hand it is 4410 / 5 = 882
    // frames; the lower bound of 1 above avoids a division by zero.
    const UINT nPartFrames = (nCount + 44099) / nCount / 5;
    if (nFrames == 0)
        return true;
    if (!format)
        return false;
    bool bSilent = true;
    // A missing channel counts as silent, and the scan stops at the first sample that is not zero.
    for (UINT i = 0; i < nFrames && bSilent; ++i)
        bSilent = (!pLeft || pLeft[i] == 0.0f) && (!pRight || pRight[i] == 0.0f);
    const float* channels[2] = {pLeft, pRight};
    const UINT nBlockAlign = format->nBlockAlign;
    const UINT nSampleBytes = format->wBitsPerSample / 8;
    for (UINT nStart = 0; nStart < nFrames; nStart += nPartFrames) {
        const UINT nPart = std::min(nPartFrames, nFrames - nStart);
        // The part is lost when the lock cannot be had within a second.
        if (!deviceLock.try_lock_for(std::chrono::seconds(1)))
            continue;
        // Takes over the lock already held and releases it on each way out of this pass, the early
        // returns included.
        std::lock_guard<CTimedLock> guard(deviceLock, std::adopt_lock);
        WAVEHDR* pHeader = nullptr;
        for (auto& [pCandidate, bQueued] : buffers)
            if (!bQueued.load()) {
                pHeader = pCandidate;
                break;
            }
        // With every buffer at the driver the rest of the block is dropped; waiting here would
        // hold up the caller.
        if (!pHeader)
            return false;
        // A header the done notice could not unprepare is unprepared now.
        if (pHeader->dwFlags & WHDR_PREPARED)
            UnprepareHeader(*pHeader);
        auto* pBytes = reinterpret_cast<unsigned char*>(pHeader->lpData);
        // The capacity is taken from the storage, because dwBufferLength may have been shortened
        // by an earlier, smaller part.
        const UINT nCapacity = UINT(storage.front().data.size());
        for (UINT i = 0; i < nPart; ++i)
            for (UINT c = 0; c < 2 && c < format->nChannels; ++c) {
                // Samples are interleaved: in 16-bit stereo the right sample of frame 3 lies at 3
                // * 4 + 2 = 14. Samples that would pass the end of the buffer are skipped.
                const UINT nAt = i * nBlockAlign + c * nSampleBytes;
                if (!channels[c] || nAt + nSampleBytes > nCapacity)
                    continue;
                // 8-bit PCM is unsigned with its middle at 128, so 32767 becomes 127 + 128 = 255,
                // 0 becomes 128 and -32768 becomes 0.
                const int s = waveoutput::ToPcm16(channels[c][nStart + i]);
                if (format->wBitsPerSample == 16)
                    waveoutput::PutU16(pBytes + nAt, std::uint16_t(s));
                else if (format->wBitsPerSample == 8)
                    pBytes[nAt] = static_cast<unsigned char>(s / 256 + 128);
            }
        // Marked before Write, since the done notice may come before Write returns; marking
        // afterwards could leave a finished buffer taken for good.
        buffers[pHeader] = true;
        pHeader->dwBufferLength = std::min(nPart * nBlockAlign, nCapacity);
        pHeader->dwBytesRecorded = pHeader->dwBufferLength;
        // Only leading silence stays out of the file.
        if (fileWriter && (writerSounding || !bSilent)) {
            writerSounding = true;
            fileWriter->PushData(pHeader->lpData, pHeader->dwBufferLength);
        }
        pHeader->dwFlags &= ~WHDR_DONE;
        if (!PrepareHeader(*pHeader) || !Write(*pHeader)) {
            // The driver did not take the buffer, so no done notice will free it.
            buffers[pHeader] = false;
            return false;
        }
    }
    return true;
}

void CVstOutWaveDevice::SetFileWriter(CWaveFileWriter* pWriter)
{
    if (pWriter) {
        // The writer is prepared before it is attached, so the first block finds room. One hundred
        // blocks of 20 ms hold two seconds of sound.
        pWriter->Preallocate(100, format ? (format->nSamplesPerSec + 9) / 10 * format->nBlockAlign / 5 : 0);
        // Without a format the channel count is 0, which keeps WriteHeader waiting until a later
        // SetFormat or the end of input.
        if (format)
            pWriter->SetFormat(format->nChannels, format->nSamplesPerSec, format->wBitsPerSample, 0);
        else
            pWriter->SetFormat(0, 0, 0, 0);
    }
    // If the lock cannot be had in time, the former writer stays attached.
    if (!deviceLock.try_lock_for(std::chrono::seconds(1)))
        return;
    // The former writer gets no more data, so its Render is told to finish. A null argument only
    // detaches it.
    if (fileWriter)
        fileWriter->EndOfInput();
    fileWriter = pWriter;
    writerSounding = false;
    deviceLock.unlock();
}

// ---------------------------------------------------------------------------

CWaveFileWriter::CWaveFileWriter(const CString& strPath) : path(strPath) {}

CWaveFileWriter::~CWaveFileWriter()
{
    // Render uses this object until it has closed the file, so destruction waits for that. The
    // lock is released during the sleep, as Render needs it to clear the flag.
    for (;;) {
        {
            std::lock_guard<std::recursive_mutex> guard(lock);
            if (!fileOpen)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The pool is filled in advance so that PushData need not allocate memory while sound is being
// rendered.
void CWaveFileWriter::Preallocate(int nCount, std::uint32_t nSize)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (int i = 0; i < nCount; ++i) {
        Block block;
        block.data.resize(nSize);
        freeList.push_back(std::move(block));
    }
}

void CWaveFileWriter::SetFormat(WORD nChannels, DWORD nRate, WORD nBits, DWORD nValue)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    // A channel count other than 0 is the sign WriteHeader waits for.
    channels = nChannels;
    sampleRate = nRate;
    bitsPerSample = nBits;
    fourth = nValue;
}

void CWaveFileWriter::EndOfInput()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Blocks already filled are still written; Drain leaves its loop only when none is left or the
    // user cancels.
    endOfInput = true;
}

void CWaveFileWriter::PushData(const void* pData, std::uint32_t nLength)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    // With no free block the data is dropped and the caller is not told, so rendering does not
    // wait for the disk.
    if (freeList.empty())
        return;
    // A block that is too small goes to the back, so the next call tries another one; the data of
    // this call is lost.
    if (freeList.front().data.size() < nLength) {
        freeList.splice(freeList.end(), freeList, freeList.begin());
        return;
    }
    std::memcpy(freeList.front().data.data(), pData, nLength);
    freeList.front().length = nLength;
    // Splicing moves the list node without copying the samples. Appending here and taking from the
    // front in Drain keeps the blocks in order.
    filledList.splice(filledList.end(), freeList, freeList.begin());
}

bool CWaveFileWriter::WriteHeader(std::FILE* pFile)
{
    for (;;) {
        {
            std::lock_guard<std::recursive_mutex> guard(lock);
            // Waits until the format is known. The end of input also ends the wait, so an export
            // that gets no format cannot hang here.
            if (channels != 0 || endOfInput)
                break;
        }
        if (progress->IsCancelled())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    unsigned char header[44] = {};
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        std::memcpy(header, "RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes, so an empty file has 44 - 8 = 36. Render
        // corrects this and the data size, still 0, at the end.
        waveoutput::PutU32(header + 4, 36);
        std::memcpy(header + 8, "WAVEfmt ", 8);
        waveoutput::PutU32(header + 16, 16);
        waveoutput::PutU16(header + 20, 1);
        waveoutput::PutU16(header + 22, channels);
        waveoutput::PutU32(header + 24, sampleRate);
        // Bytes per second: 16 bits * 2 channels * 44100 / 8 = 176400. The block size after it is
        // 16 * 2 / 8 = 4.
        waveoutput::PutU32(header + 28, std::uint32_t(bitsPerSample) * channels * sampleRate / 8);
        waveoutput::PutU16(header + 32, std::uint16_t(bitsPerSample * channels / 8));
        waveoutput::PutU16(header + 34, bitsPerSample);
        std::memcpy(header + 36, "data", 4);
    }
    return std::fwrite(header, 1, sizeof header, pFile) == sizeof header;
}

void CWaveFileWriter::Drain(std::FILE* pFile)
{
    CMidiPlayback* pPlayback = CMidiPlayback::GetOrCreate();
    for (;;) {
        {
            std::lock_guard<std::recursive_mutex> guard(lock);
            if (endOfInput && filledList.empty())
                break;
        }
        if (progress->IsCancelled())
            break;
        bool bWritten = false;
        do {
            // The block is moved to a local list so that the disk write runs without the lock and
            // does not hold up PushData.
            std::list<Block> taken;
            {
                std::lock_guard<std::recursive_mutex> guard(lock);
                if (!filledList.empty())
                    taken.splice(taken.end(), filledList, filledList.begin());
            }
            bWritten = !taken.empty();
            if (bWritten) {
                Block& block = taken.front();
                // Only blocks written in full are counted, as the sizes in the header come from
                // this sum.
                if (std::fwrite(block.data.data(), 1, block.length, pFile) == block.length)
                    dataBytes += block.length;
                std::lock_guard<std::recursive_mutex> guard(lock);
                freeList.splice(freeList.end(), taken);
            }
            if (CMidiPlayEngine* pEngine = pPlayback ? pPlayback->GetEngine() : nullptr) {
                // Progress in thousandths of the play range: position 30 of 120 gives step 250.
                // SetStep is called only when the step changes.
                const int nStep = static_cast<int>(pEngine->GetPosition() * 1000.0 / songEnd);
                if (nStep != lastStep) {
                    lastStep = nStep;
                    progress->SetStep(nStep);
                }
            }
            // The end of playback ends the input, so playback has to be running before the first
            // pass. The inner loop goes on until the filled list is empty.
            if (!pPlayback || !pPlayback->IsPlaying())
                EndOfInput();
        } while (bWritten && !progress->IsCancelled());
        if (!bWritten)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    static const char zeros[4096] = {};
    for (std::uint32_t nLeft = kTrailingZeros; nLeft > 0;) {
        // Written in pieces of at most 4096 bytes: 10000 would go as 4096, 4096 and 1808. The
        // zeros count as sample data in the header.
        const std::uint32_t n = std::min<std::uint32_t>(nLeft, sizeof zeros);
        if (std::fwrite(zeros, 1, n, pFile) != n)
            break;
        dataBytes += n;
        nLeft -= n;
    }
}

void CWaveFileWriter::Render(IAudioExportProgress* pProgress)
{
    if (!pProgress)
        return;
    progress = pProgress;
    progress->BeginSubRange(1000);
    lastStep = 0;
    songEnd = 1;
    CMidiPlayback* pPlayback = CMidiPlayback::GetOrCreate();
    if (CMidi* pMidi = pPlayback ? pPlayback->GetMidi() : nullptr)
        songEnd = std::max(1, pMidi->GetPlayRangeEnd());
    // Opening with "wb" replaces an existing file of that name.
    audiojob::FilePtr file(std::fopen(path.GetString(), "wb"));
    if (!file) {
        progress->EndSubRange();
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        // From here on the destructor waits for this call.
        fileOpen = true;
    }
    dataBytes = 0;
    if (WriteHeader(file.get()))
        Drain(file.get());
    // The sizes are known only now. They lie at offsets 4 and 40: with 3528 bytes of data they
    // become 3564 and 3528.
    waveoutput::WriteU32At(file.get(), 4, dataBytes + 36);
    waveoutput::WriteU32At(file.get(), 40, dataBytes);
    // Closed before the removal below, as Windows does not delete a file that is open this way.
    file.reset();
    progress->EndSubRange();
    if (progress->IsCancelled())
        std::remove(path.GetString());
    std::lock_guard<std::recursive_mutex> guard(lock);
    // This has to stay the last step, because a waiting destructor goes on once the flag is
    // cleared and the lock released.
    fileOpen = false;
}

} // namespace bv
