// The wave output of the VST engine: an object layer over the waveOut
// functions, its VST form with ten 882-frame buffers fed from float blocks,
// and the WAV file writer that records what is played while a song is
// exported.
#pragma once

#include "MIDI/NativeSounds/AudioFileWriter.h"
#include "MIDI/NativeSounds/Vst/TimedLock.h"

#include "AfxString.h"
#include "WinApi/WaveOut.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace bv {

class CWaveFileWriter;

class CWaveDevice
{
public:
    CWaveDevice() = default;
    virtual ~CWaveDevice();
    CWaveDevice(const CWaveDevice&) = delete;
    CWaveDevice& operator=(const CWaveDevice&) = delete;

    virtual void SetFormat(const WAVEFORMATEX& format);
    virtual void FreeFormat();
    const WAVEFORMATEX* GetFormat() const { return format.get(); }

protected:
    std::unique_ptr<WAVEFORMATEX> format;
};

class COutWaveDevice : public CWaveDevice
{
public:
    ~COutWaveDevice() override;

    virtual UINT GetNumDevs();
    // Only notification by function; without callback and target the
    // object itself gets the notifications (OnDriverMessage).
    virtual bool Open(const WAVEFORMATEX& format, UINT nDeviceId, LPWAVEOUTPROC callback, DWORD_PTR target,
                      DWORD dwFlags);
    virtual bool Close();
    virtual bool Reset();
    // 0xFFFFFFFE on error.
    virtual UINT GetID();
    virtual WORD GetManufacturerId();
    virtual WORD GetProductId();
    virtual UINT GetDriverVersion();
    // Null when the capabilities cannot be read.
    virtual const char* GetProductName();
    virtual DWORD GetFormats();
    virtual WORD GetChannels();
    virtual MMRESULT Message(UINT uMsg, DWORD_PTR dw1, DWORD_PTR dw2);
    virtual bool GetPosition(MMTIME& time);
    virtual bool PrepareHeader(WAVEHDR& header);
    virtual bool UnprepareHeader(WAVEHDR& header);
    virtual bool GetErrorText(MMRESULT nError, CString& strText);
    virtual void OnDriverMessage(UINT uMsg, DWORD_PTR dw1, DWORD_PTR dw2);
    virtual void OnOpen() {}
    virtual void OnClose() {}
    virtual void OnDone(WAVEHDR* pHeader);

    bool Write(WAVEHDR& header);
    bool IsOpen() const { return handle != nullptr; }

protected:
    const WAVEOUTCAPSA* Capabilities();

    HWAVEOUT handle = nullptr;
    std::unique_ptr<WAVEOUTCAPSA> capabilities;

private:
    static void DriverProc(HWAVEOUT hwo, UINT uMsg, DWORD_PTR dwInstance, DWORD_PTR dw1, DWORD_PTR dw2);
};

class CVstOutWaveDevice : public COutWaveDevice
{
public:
    static constexpr int kBufferCount = 10;

    ~CVstOutWaveDevice() override;

    bool Open(const WAVEFORMATEX& format, UINT nDeviceId, LPWAVEOUTPROC callback, DWORD_PTR target,
              DWORD dwFlags) override;
    // Lets the driver hand back what is queued, then closes and frees the
    // buffers; ends the attached writer's input.
    bool Close() override;
    void OnDone(WAVEHDR* pHeader) override;

    // Render thread: converts to 16-bit PCM in parts of one buffer and
    // queues them; false when a part found no free buffer or the driver
    // refused it (the rest of the block is lost).
    bool WriteBlock(const float* pLeft, const float* pRight, UINT nFrames);
    int CountQueued();
    int GetBufferCount() const { return int(buffers.size()); }
    // The writer (owned by the caller) or null; the former one's input ends.
    void SetFileWriter(CWaveFileWriter* pWriter);
    CWaveFileWriter* GetFileWriter() const { return fileWriter; }

private:
    void FreeBuffers();

    struct Buffer
    {
        std::unique_ptr<WAVEHDR> header;
        std::vector<char> data;
    };
    std::vector<Buffer> storage;
    // Header → queued (from the hand-over to the driver to its done notice).
    std::map<WAVEHDR*, std::atomic<bool>> buffers;
    CTimedLock deviceLock;
    CWaveFileWriter* fileWriter = nullptr;
    // Set once the attached writer got its first sounding block.
    bool writerSounding = false;
};

class CWaveFileWriter : public CAudioFileWriter
{
public:
    static constexpr std::uint32_t kTrailingZeros = 91728;

    explicit CWaveFileWriter(const CString& strPath);
    ~CWaveFileWriter() override;

    void Preallocate(int nCount, std::uint32_t nSize);
    void SetFormat(WORD nChannels, DWORD nRate, WORD nBits, DWORD nValue);
    void EndOfInput();
    // Copies the bytes into a free block; lost without one big enough.
    void PushData(const void* pData, std::uint32_t nLength);
    // Writes the file while the song plays (progress worker thread).
    void Render(IAudioExportProgress* pProgress) override;

    const CString& GetPath() const { return path; }
    std::uint32_t GetDataBytes() const { return dataBytes; }

private:
    struct Block
    {
        std::vector<char> data;
        std::uint32_t length = 0;
    };
    bool WriteHeader(std::FILE* pFile);
    void Drain(std::FILE* pFile);

    CString path;
    std::recursive_mutex lock;
    std::list<Block> freeList;
    std::list<Block> filledList;
    bool endOfInput = false;
    bool fileOpen = false;
    IAudioExportProgress* progress = nullptr;
    WORD channels = 0;
    DWORD sampleRate = 0;
    WORD bitsPerSample = 0;
    DWORD fourth = 0;
    std::uint32_t dataBytes = 0;
    int lastStep = 0;
    int songEnd = 1;
};

} // namespace bv
