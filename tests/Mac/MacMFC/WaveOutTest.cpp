// The waveOut functions over a back end: the buffer states, the order of
// the done notices, reset and close while buffers are queued, the error
// answers; the timer periods and the dynamic library calls.
#include "WinApi/DynamicLibrary.h"
#include "WinApi/WaveOut.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One device whose stream plays only when the test lets it.
class GatedBackend : public bv::WaveOutBackend
{
public:
    bv::UINT GetDeviceCount() override { return 1; }
    std::string GetDeviceName(bv::UINT) override { return "gated"; }
    std::unique_ptr<bv::WaveOutStream> Open(bv::UINT, const bv::WAVEFORMATEX&) override
    {
        return std::make_unique<Stream>(*this);
    }
    // Moves the gate, unlike the other Open, which creates a stream. The flag changes under the
    // mutex the player waits with, so the wake-up can't get lost between its check and its wait.
    void Open(bool bOpen)
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = bOpen;
        wake.notify_all();
    }
    std::vector<std::size_t> played;

private:
    class Stream : public bv::WaveOutStream
    {
    public:
        explicit Stream(GatedBackend& owner) : m_owner(owner) {}
        // Blocks the calling thread until the gate is open. While it is shut, the first buffer
        // stays in here and the ones behind it remain queued, which gives the tests a steady state
        // to look at.
        bool Play(const void*, std::size_t nBytes) override
        {
            std::unique_lock<std::mutex> lock(m_owner.mutex);
            m_owner.wake.wait(lock, [this] { return m_owner.open; });
            m_owner.played.push_back(nBytes);
            return true;
        }
        // Does not free a Play that is waiting, so a reset can't finish until the gate opens.
        void Drop() override {}

    private:
        GatedBackend& m_owner;
    };
    std::mutex mutex;
    std::condition_variable wake;
    bool open = false;
};

// Collects the notices in the order they arrive; done holds just the headers of finished buffers,
// messages every notice.
struct Notices
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bv::UINT> messages;
    std::vector<bv::WAVEHDR*> done;
};

// The instance value given to waveOutOpen is the address of the Notices, and for WOM_DONE the
// first parameter is the header that came back. The lock is needed because the test waits on the
// same lists.
void Callback(bv::HWAVEOUT, bv::UINT uMsg, bv::DWORD_PTR dwInstance, bv::DWORD_PTR dw1, bv::DWORD_PTR)
{
    auto* pNotices = reinterpret_cast<Notices*>(dwInstance);
    std::lock_guard<std::mutex> lock(pNotices->mutex);
    pNotices->messages.push_back(uMsg);
    if (uMsg == bv::WOM_DONE)
        pNotices->done.push_back(reinterpret_cast<bv::WAVEHDR*>(dw1));
    pNotices->changed.notify_all();
}

bv::WAVEFORMATEX Format()
{
    // The derived fields must agree: 2 channels of 16 bits make 4 bytes a frame, and 44100 * 4 =
    // 176400 bytes a second.
    return {bv::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
}

class WaveOutTest : public ::testing::Test
{
protected:
    // The back end is a global setting, so the former one is kept and restored after the test.
    void SetUp() override { m_old = bv::SetWaveOutBackend(&m_backend); }
    void TearDown() override { bv::SetWaveOutBackend(m_old); }

    GatedBackend m_backend;
    bv::WaveOutBackend* m_old = nullptr;
};

TEST_F(WaveOutTest, BuffersComeBackInOrderAndResetReturnsTheRestUnplayed)
{
    Notices notices;
    const bv::WAVEFORMATEX format = Format();
    bv::HWAVEOUT hwo = nullptr;
    ASSERT_EQ(bv::waveOutOpen(&hwo, bv::WAVE_MAPPER, &format, reinterpret_cast<bv::DWORD_PTR>(&Callback),
                              reinterpret_cast<bv::DWORD_PTR>(&notices), bv::CALLBACK_FUNCTION),
              0u);
    std::vector<char> data(400);
    bv::WAVEHDR headers[4] = {};
    for (int i = 0; i < 4; ++i) {
        headers[i].lpData = data.data();
        // Lengths of 100, 200, 300 and 400 make each buffer recognisable in the played list. All
        // four share one block, which is as large as the longest needs.
        headers[i].dwBufferLength = bv::DWORD(100 * (i + 1));
        // A header must be prepared before it is written; this first attempt is refused and leaves
        // the header usable.
        EXPECT_EQ(bv::waveOutWrite(hwo, &headers[i], sizeof(bv::WAVEHDR)), bv::WAVERR_UNPREPARED);
        ASSERT_EQ(bv::waveOutPrepareHeader(hwo, &headers[i], sizeof(bv::WAVEHDR)), 0u);
        ASSERT_EQ(bv::waveOutWrite(hwo, &headers[i], sizeof(bv::WAVEHDR)), 0u);
    }
    // With the gate still shut the last buffer can't have been played, so neither its header nor
    // the device may be released yet.
    EXPECT_TRUE(headers[3].dwFlags & bv::WHDR_INQUEUE);
    EXPECT_EQ(bv::waveOutUnprepareHeader(hwo, &headers[3], sizeof(bv::WAVEHDR)), bv::WAVERR_STILLPLAYING);
    EXPECT_EQ(bv::waveOutClose(hwo), bv::WAVERR_STILLPLAYING);

    m_backend.Open(true);
    {
        std::unique_lock<std::mutex> lock(notices.mutex);
        notices.changed.wait(lock, [&] { return notices.done.size() == 4; });
    }
    EXPECT_EQ(notices.done, (std::vector<bv::WAVEHDR*>{&headers[0], &headers[1], &headers[2], &headers[3]}));
    EXPECT_EQ(m_backend.played, (std::vector<std::size_t>{100, 200, 300, 400}));
    bv::MMTIME time{};
    time.wType = bv::TIME_BYTES;
    ASSERT_EQ(bv::waveOutGetPosition(hwo, &time, sizeof time), 0u);
    // The position counts the bytes played since opening: 100 + 200 + 300 + 400.
    EXPECT_EQ(time.u.cb, 1000u);

    // Gate shut: the first buffer waits in the stream; the reset waits for
    // it and hands the others back unplayed; the notices keep queue order.
    m_backend.Open(false);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(bv::waveOutWrite(hwo, &headers[i], sizeof(bv::WAVEHDR)), 0u);
    // The reset blocks this thread until the first buffer has left the stream, so another thread
    // has to open the gate, a little later.
    std::thread opener([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        m_backend.Open(true);
    });
    EXPECT_EQ(bv::waveOutReset(hwo), 0u);
    opener.join();
    EXPECT_EQ(notices.done.size(), 7u);
    // Skips the four notices of the first pass. Played or not, the three buffers come back in the
    // order they were written.
    EXPECT_EQ(std::vector<bv::WAVEHDR*>(notices.done.begin() + 4, notices.done.end()),
              (std::vector<bv::WAVEHDR*>{&headers[0], &headers[1], &headers[2]}));
    for (auto& header : headers)
        EXPECT_EQ(bv::waveOutUnprepareHeader(hwo, &header, sizeof(bv::WAVEHDR)), 0u);
    bv::UINT nId = 0;
    EXPECT_EQ(bv::waveOutGetID(hwo, &nId), 0u);
    // The id is the one given on opening, so the mapper is reported as such and not as the device
    // behind it.
    EXPECT_EQ(nId, bv::WAVE_MAPPER);
    EXPECT_EQ(bv::waveOutClose(hwo), 0u);
    EXPECT_EQ(notices.messages.front(), bv::WOM_OPEN);
    EXPECT_EQ(notices.messages.back(), bv::WOM_CLOSE);
    EXPECT_EQ(bv::waveOutClose(hwo), bv::MMSYSERR_INVALHANDLE) << "a closed handle is not used again";
}

TEST_F(WaveOutTest, RefusalsAndErrorTexts)
{
    bv::HWAVEOUT hwo = nullptr;
    bv::WAVEFORMATEX format = Format();
    // The back end reports one device, so 0 is the only plain index and 1 is already out of range.
    EXPECT_EQ(bv::waveOutOpen(&hwo, 1, &format, 0, 0, bv::CALLBACK_FUNCTION), bv::MMSYSERR_BADDEVICEID);
    EXPECT_EQ(bv::waveOutOpen(&hwo, 0, &format, 0, 0, 0x50000), bv::MMSYSERR_NOTSUPPORTED) << "window callbacks";
    format.wFormatTag = 3;
    EXPECT_EQ(bv::waveOutOpen(&hwo, 0, &format, 0, 0, bv::CALLBACK_FUNCTION), bv::WAVERR_BADFORMAT);
    // None of the refused calls may have written a handle.
    EXPECT_EQ(hwo, nullptr);
    bv::WAVEOUTCAPSA caps{};
    EXPECT_EQ(bv::waveOutGetDevCapsA(0, &caps, sizeof caps), 0u);
    EXPECT_STREQ(caps.szPname, "gated");
    EXPECT_EQ(bv::waveOutGetDevCapsA(2, &caps, sizeof caps), bv::MMSYSERR_BADDEVICEID);

    char text[16];
    EXPECT_EQ(bv::waveOutGetErrorTextA(bv::WAVERR_STILLPLAYING, text, sizeof text), 0u);
    // Sixteen characters leave room for 15 and the closing zero, and "The buffers are" has exactly
    // 15.
    EXPECT_STREQ(text, "The buffers are") << "cut to the caller's buffer";
    EXPECT_EQ(bv::waveOutGetErrorTextA(1234, text, sizeof text), bv::MMSYSERR_BADERRNUM);

    // Each end needs an earlier begin with the same period, so the same call fails here and
    // succeeds after the begin. A period of 0 is refused outright.
    EXPECT_EQ(bv::timeEndPeriod(20), bv::TIMERR_NOCANDO) << "no matching begin";
    EXPECT_EQ(bv::timeBeginPeriod(20), 0u);
    EXPECT_EQ(bv::timeEndPeriod(20), 0u);
    EXPECT_EQ(bv::timeBeginPeriod(0), bv::TIMERR_NOCANDO);

    // A library that can't be loaded and an empty name both give null, and the calls that take a
    // handle answer null or 0 when handed that null.
    EXPECT_EQ(bv::LoadLibraryW(L"/no/such/library.so"), nullptr);
    EXPECT_EQ(bv::LoadLibraryW(L""), nullptr);
    EXPECT_EQ(bv::GetProcAddress(nullptr, "main"), nullptr);
    EXPECT_EQ(bv::FreeLibrary(nullptr), 0);
}

} // namespace
