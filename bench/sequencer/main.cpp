// Sequencer speed: 1,000,000 events put into and taken out of a circular
// buffer, and one timer tick over a buffer of 10,000 due events sent to a
// counting port; prints nanoseconds per event (best of several runs).
// Not a test.
#include "MIDI/Timer/Timer16.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using namespace bv;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr std::uint32_t kPutTakeEvents = 1000000;
constexpr std::uint32_t kTickEvents = 10000;

DWORD g_now = 0;

DWORD FakeClock()
{
    return g_now;
}

class CountingPorts : public ISequencerPortOutput
{
public:
    bool IsPortOpen(int nPort) override { return nPort == 0; }
    MMRESULT Send(int, DWORD) override
    {
        ++sent;
        return 0;
    }
    bool Open(int nPort) override { return nPort == 0; }
    void Close(int) override {}
    MMRESULT GetVolume(int, DWORD*) override { return MMSYSERR_NOTSUPPORTED; }
    MMRESULT SetVolume(int, DWORD) override { return MMSYSERR_NOTSUPPORTED; }

    std::uint64_t sent = 0;
};

double Nanoseconds(Clock::duration d, std::uint64_t events)
{
    return std::chrono::duration<double, std::nano>(d).count() / double(events);
}

// Puts until the buffer is full, takes until it is empty, and again.
double PutAndTake()
{
    const std::uint64_t h = AllocCircularBuffer16(4096);
    SequencerEvent e;
    std::uint64_t checksum = 0;
    const auto start = Clock::now();
    std::uint32_t put = 0;
    std::uint32_t taken = 0;
    while (taken < kPutTakeEvents) {
        while (put < kPutTakeEvents && !IsBufFull16(h)) {
            e.time = put;
            e.message = 0x00403C90u;
            PutEvent16(h, &e);
            ++put;
        }
        while (GetEvent16(h, &e)) {
            checksum += e.time;
            ++taken;
        }
    }
    const auto elapsed = Clock::now() - start;
    FreeCircularBuffer16(h);
    if (checksum != std::uint64_t(kPutTakeEvents) * (kPutTakeEvents - 1) / 2)
        std::fprintf(stderr, "put/take lost events\n");
    return Nanoseconds(elapsed, kPutTakeEvents);
}

// One timer tick that finds every event of the buffer due.
double Tick(CountingPorts& ports)
{
    const std::uint64_t h = AllocCircularBuffer16(kTickEvents * 4);
    // Song time 0 on this buffer, then fill it.
    GoToTime16(0, nullptr, h, 1);
    for (std::uint32_t i = 0; i < kTickEvents; ++i) {
        SequencerEvent e;
        e.time = i / 4;
        const std::uint32_t key = 36 + i % 48;
        e.message = (i % 2 ? 0x80u : 0x90u) | (key << 8) | (100u << 16);
        PutEvent16(h, &e);
    }
    ports.sent = 0;
    g_now += 1000000;
    const auto start = Clock::now();
    SequencerTimerTick();
    const auto elapsed = Clock::now() - start;
    if (ports.sent != kTickEvents)
        std::fprintf(stderr, "tick sent %llu of %u\n", static_cast<unsigned long long>(ports.sent), kTickEvents);
    FreeCircularBuffer16(h);
    return Nanoseconds(elapsed, kTickEvents);
}

} // namespace

int main()
{
    CountingPorts ports;
    SetSequencerClock(&FakeClock);
    SetSequencerPortOutput(&ports);
    InitializeDll16(nullptr);
    EnableSound16(0x1);
    MidiMessage16(0x87000000u | (1000u << 8), 0); // 1 tick = 1 ms

    double bestPutTake = 1e30;
    double bestTick = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        bestPutTake = std::min(bestPutTake, PutAndTake());
        bestTick = std::min(bestTick, Tick(ports));
    }
    std::printf("put+take %u events: %.1f ns per event\n", kPutTakeEvents, bestPutTake);
    std::printf("tick over %u due events: %.1f ns per event\n", kTickEvents, bestTick);
    InitializeDll16(nullptr);
    SetSequencerPortOutput(nullptr);
    SetSequencerClock(nullptr);
    return 0;
}
