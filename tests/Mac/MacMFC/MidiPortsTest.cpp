/*
 * Checks the Windows-style MIDI port calls against a fake back end that records clients and sent
 * bytes, and in one test against the real one. The fixture creates a MIDI system over the fake;
 * tests then open ports, send packed messages or inject input bytes, and read the results from the
 * recorded client states or from a log filled by the input callback. The calls share the one
 * current system that GetMidiSystem returns, so it must exist before a port is opened and be gone
 * before a test expects none.
 */
#include "FakeMidiBackend.h"

#include "WinApi/MidiPorts.h"
#include "WinApi/SequencerServices.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <cstring>
#include <mutex>
#include <thread>

using bvtest::FakeMidiBackend;

namespace {

struct MidiCall
{
    bv::HMIDIIN handle;
    bv::UINT_PTR msg;
    bv::DWORD_PTR p1;
    bv::DWORD_PTR p2;
};

// The callback's instance value is the address of one of these.
struct MidiCallLog
{
    // Guards calls, because the callback can run on an input thread while the test reads. echo and
    // echoTo are read without it and so have to be set before input starts.
    std::mutex mutex;
    std::vector<MidiCall> calls;
    bool echo = false;
    bv::HMIDIOUT echoTo = nullptr;

    std::vector<MidiCall> Calls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};

// The log must stay alive as long as callbacks can arrive, since only its address passes through
// the API, as an integer.
void MidiTestCallback(bv::HMIDIIN h, bv::UINT_PTR msg, bv::DWORD_PTR instance, bv::DWORD_PTR p1,
                      bv::DWORD_PTR p2)
{
    auto* log = reinterpret_cast<MidiCallLog*>(instance);
    {
        std::lock_guard<std::mutex> lock(log->mutex);
        log->calls.push_back({h, msg, p1, p2});
    }
    // The lock is released before this call, so the callback does not send with the log's mutex
    // held and a slow send does not hold up Calls(). p1 is already packed the way midiOutShortMsg
    // expects, so it is passed on unchanged.
    if (log->echo && msg == bv::MIM_DATA)
        bv::midiOutShortMsg(log->echoTo, static_cast<bv::DWORD>(p1));
}

bv::DWORD_PTR MidiTestCallbackArg()
{
    return reinterpret_cast<bv::DWORD_PTR>(&MidiTestCallback);
}

class MidiPortsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        backend = std::make_shared<FakeMidiBackend>();
        // The third name is longer than a capability record can hold, for the truncation check in
        // DeviceCapabilities. The size of the list also makes 0 to 2 the valid output ports.
        backend->outPortNames = {"Synth A", "Synth B", std::string(40, 'x')};
        backend->inPortNames = {"Keyboard"};
        system = bv::CreateMidiSystem(backend);
        ASSERT_TRUE(system);
        ASSERT_EQ(bv::GetMidiSystem(), system.get());
    }
    void TearDown() override
    {
        // Destroying the system must also clear the current pointer, or the tests that expect no
        // system would find a stale one. After a test that has already reset it, this reset does
        // nothing.
        system.reset();
        EXPECT_EQ(bv::GetMidiSystem(), nullptr);
    }

    bv::HMIDIOUT OpenOut(unsigned port)
    {
        bv::HMIDIOUT h = nullptr;
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. A test that depends on the handle has to check it itself.
        EXPECT_EQ(bv::midiOutOpen(&h, port, 0, 0, bv::CALLBACK_NULL), bv::MMSYSERR_NOERROR);
        return h;
    }
    // The clients that opened a port, in order.
    std::vector<std::shared_ptr<FakeMidiBackend::ClientState>> PortClients(bool input)
    {
        std::vector<std::shared_ptr<FakeMidiBackend::ClientState>> result;
        // The two enumerating clients have an empty portName, so they are skipped and index 0 is
        // the first port that the test opened.
        for (const auto& c : backend->Clients()) {
            if (c->input == input && !c->portName.empty())
                result.push_back(c);
        }
        return result;
    }

    std::shared_ptr<FakeMidiBackend> backend;
    std::unique_ptr<bv::RtMidiClients> system;
};

} // namespace

TEST(MidiPortsLength, StatusByteTable)
{
    const struct
    {
        int from, to, bytes;
    } table[] = {{0x00, 0x7F, 0}, {0x80, 0xBF, 3}, {0xC0, 0xDF, 2}, {0xE0, 0xEF, 3},
                 {0xF0, 0xF0, 0}, {0xF1, 0xF1, 2}, {0xF2, 0xF2, 3}, {0xF3, 0xF3, 2},
                 {0xF4, 0xF5, 0}, {0xF6, 0xFF, 1}};
    int covered = 0;
    for (const auto& row : table) {
        for (int s = row.from; s <= row.to; ++s, ++covered)
            EXPECT_EQ(bv::MidiMessageLength(static_cast<bv::BYTE>(s)), row.bytes) << std::hex << s;
    }
    // The rows add up to all byte values: 128 + 64 + 32 + 16 for the first four, and 16 for those
    // from 0xF0 to 0xFF. A row that is dropped or shortened changes the sum.
    EXPECT_EQ(covered, 256);
}

TEST_F(MidiPortsTest, CreatesTheTwoEnumeratingClients)
{
    auto clients = backend->Clients();
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_TRUE(clients[0]->input);
    EXPECT_EQ(clients[0]->clientName, "BVMIDIIn");
    EXPECT_EQ(clients[0]->queueLimit, 100u);
    EXPECT_FALSE(clients[1]->input);
    EXPECT_EQ(clients[1]->clientName, "BVMIDIOut");
    EXPECT_EQ(bv::midiOutGetNumDevs(), 3u);
    // The fake has one input, yet the input count is 0; opening input port 0 works all the same in
    // the input tests.
    EXPECT_EQ(bv::midiInGetNumDevs(), 0u);
}

TEST_F(MidiPortsTest, ShortMessagePacking)
{
    bv::HMIDIOUT h = OpenOut(1);
    ASSERT_NE(h, nullptr);
    // The status is the lowest byte, followed by the data bytes: 0x00403C90 goes out as 90 3C 40.
    // The status decides the length, so 0x7F7F05D3 sends only D3 05 and drops the upper two bytes.
    // An empty list means that the message is refused and nothing is sent.
    const struct
    {
        bv::DWORD msg;
        bv::MMRESULT result;
        std::vector<unsigned char> bytes;
    } table[] = {
        {0x00403C90, bv::MMSYSERR_NOERROR, {0x90, 0x3C, 0x40}},
        {0x000005C0, bv::MMSYSERR_NOERROR, {0xC0, 0x05}},
        {0x7F7F05D3, bv::MMSYSERR_NOERROR, {0xD3, 0x05}},
        {0x00402000 | 0xE1, bv::MMSYSERR_NOERROR, {0xE1, 0x20, 0x40}},
        {0x0000F212, bv::MIDIERR_BADOPENMODE, {}}, // a data byte in the status place
        {0x00000F3, bv::MMSYSERR_NOERROR, {0xF3, 0x00}},
        {0xFFFFFFF8, bv::MMSYSERR_NOERROR, {0xF8}},
        {0x000000F0, bv::MIDIERR_BADOPENMODE, {}},
        {0x00403C7F, bv::MIDIERR_BADOPENMODE, {}},
        {0x000000F5, bv::MIDIERR_BADOPENMODE, {}},
    };
    auto port = PortClients(false).at(0);
    for (const auto& row : table) {
        const std::size_t before = port->sent.size();
        SCOPED_TRACE(row.msg);
        const bv::MMRESULT result = bv::midiOutShortMsg(h, row.msg);
        EXPECT_EQ(result, row.result);
        if (row.bytes.empty()) {
            EXPECT_EQ(port->sent.size(), before);
        } else {
            ASSERT_EQ(port->sent.size(), before + 1);
            EXPECT_EQ(port->sent.back(), row.bytes);
        }
    }
    EXPECT_EQ(bv::midiOutShortMsg(nullptr, 0x90), bv::MMSYSERR_ERROR);
    backend->throwOnSend = true;
    EXPECT_EQ(bv::midiOutShortMsg(h, 0x00403C90), bv::MMSYSERR_ERROR);
}

TEST_F(MidiPortsTest, OpenChecksItsArguments)
{
    bv::HMIDIOUT h = nullptr;
    EXPECT_EQ(bv::midiOutOpen(&h, 0, 0, 0, bv::CALLBACK_FUNCTION), bv::MMSYSERR_ERROR);
    EXPECT_EQ(bv::midiOutOpen(nullptr, 0, 0, 0, 0), bv::MMSYSERR_ERROR);
    EXPECT_EQ(bv::midiOutOpen(&h, 7, 0, 0, 0), bv::MMSYSERR_ERROR);
    backend->throwOnOpen = true;
    EXPECT_EQ(bv::midiOutOpen(&h, 0, 0, 0, 0), bv::MMSYSERR_ERROR);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(backend->OpenClientCount(false), 0);
}

TEST_F(MidiPortsTest, EachOpenPortKeepsItsOwnClient)
{
    bv::HMIDIOUT a = OpenOut(0);
    bv::HMIDIOUT b = OpenOut(1);
    ASSERT_NE(a, b);
    auto ports = PortClients(false);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0]->port, 0u);
    EXPECT_EQ(ports[1]->port, 1u);
    EXPECT_EQ(ports[0]->portName, "BVMIDIPort");

    EXPECT_EQ(bv::midiOutShortMsg(a, 0x00403C90), bv::MMSYSERR_NOERROR);
    EXPECT_EQ(bv::midiOutShortMsg(b, 0x00000AC1), bv::MMSYSERR_NOERROR);
    ASSERT_EQ(ports[0]->sent.size(), 1u);
    EXPECT_EQ(ports[0]->sent[0][0], 0x90);
    ASSERT_EQ(ports[1]->sent.size(), 1u);
    EXPECT_EQ(ports[1]->sent[0][0], 0xC1);

    // Closing one leaves the other open and usable; the closed handle is refused.
    EXPECT_EQ(bv::midiOutClose(a), bv::MMSYSERR_NOERROR);
    EXPECT_TRUE(ports[0]->destroyed);
    EXPECT_TRUE(ports[1]->open);
    EXPECT_EQ(bv::midiOutShortMsg(b, 0x00403C91), bv::MMSYSERR_NOERROR);
    // A closed handle gets INVALHANDLE, which is distinct from the plain error for a null handle
    // in ShortMessagePacking.
    EXPECT_EQ(bv::midiOutShortMsg(a, 0x00403C91), bv::MMSYSERR_INVALHANDLE);
    EXPECT_EQ(bv::midiOutClose(a), bv::MMSYSERR_INVALHANDLE);
    EXPECT_EQ(bv::midiOutReset(b), bv::MMSYSERR_NOERROR);
    bv::DWORD volume = 0;
    EXPECT_EQ(bv::midiOutGetVolume(b, &volume), bv::MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ(bv::midiOutSetVolume(b, 0xFFFF), bv::MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ(bv::midiOutClose(b), bv::MMSYSERR_NOERROR);
    EXPECT_EQ(backend->OpenClientCount(false), 0);
}

TEST_F(MidiPortsTest, DeviceCapabilities)
{
    bv::MIDIOUTCAPSA caps;
    EXPECT_EQ(bv::midiOutGetDevCapsA(0, nullptr, sizeof caps), bv::MMSYSERR_INVALPARAM);
    // Size 48 is refused, yet the much smaller 4 further down is accepted: a short size limits the
    // copy and is no error.
    EXPECT_EQ(bv::midiOutGetDevCapsA(0, &caps, 48), bv::MMSYSERR_INVALPARAM);
    EXPECT_EQ(bv::midiOutGetDevCapsA(3, &caps, sizeof caps), bv::MMSYSERR_BADDEVICEID);

    // The 0x55 pattern shows which bytes the call writes, so a field that reads 0 afterwards must
    // have been set by the call.
    std::memset(&caps, 0x55, sizeof caps);
    ASSERT_EQ(bv::midiOutGetDevCapsA(1, &caps, sizeof caps), bv::MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Synth B");
    EXPECT_EQ(caps.wTechnology, bv::MOD_MIDIPORT);
    EXPECT_EQ(caps.dwSupport, 0u);
    EXPECT_EQ(caps.wNotes, 0u);

    ASSERT_EQ(bv::midiOutGetDevCapsA(2, &caps, sizeof caps), bv::MMSYSERR_NOERROR);
    EXPECT_EQ(std::string(caps.szPname), std::string(31, 'x'));

    // Only the first size bytes reach the caller.
    std::memset(&caps, 0x55, sizeof caps);
    ASSERT_EQ(bv::midiOutGetDevCapsA(0, &caps, 4), bv::MMSYSERR_NOERROR);
    EXPECT_EQ(std::memcmp(caps.szPname, "Synt", 4), 0);
    // Byte 4 keeps the pattern, so a short copy is not terminated and the caller must not read it
    // as a string.
    EXPECT_EQ(static_cast<unsigned char>(caps.szPname[4]), 0x55);
}

TEST_F(MidiPortsTest, InputOpensCallsBackAndDeliversShortMessages)
{
    MidiCallLog log;
    const auto instance = reinterpret_cast<bv::DWORD_PTR>(&log);
    bv::HMIDIIN h = nullptr;
    EXPECT_EQ(bv::midiInOpen(&h, 0, 0, instance, bv::CALLBACK_FUNCTION), bv::MMSYSERR_INVALPARAM);
    EXPECT_EQ(bv::midiInOpen(&h, 0, MidiTestCallbackArg(), instance, 0), bv::MMSYSERR_INVALPARAM);
    EXPECT_EQ(bv::midiInOpen(nullptr, 0, MidiTestCallbackArg(), instance, bv::CALLBACK_FUNCTION),
              bv::MMSYSERR_INVALPARAM);
    EXPECT_EQ(bv::midiInOpen(&h, 5, MidiTestCallbackArg(), instance, bv::CALLBACK_FUNCTION),
              bv::MMSYSERR_ERROR);
    EXPECT_TRUE(log.Calls().empty());

    ASSERT_EQ(bv::midiInOpen(&h, 0, MidiTestCallbackArg(), instance, bv::CALLBACK_FUNCTION),
              bv::MMSYSERR_NOERROR);
    ASSERT_NE(h, nullptr);
    auto calls = log.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].handle, h);
    EXPECT_EQ(calls[0].msg, bv::MIM_OPEN);
    EXPECT_EQ(calls[0].p1, 0u);
    EXPECT_EQ(calls[0].p2, 0u);
    auto port = PortClients(true).at(0);
    EXPECT_EQ(port->portName, "BVMIDIPort");
    EXPECT_EQ(port->queueLimit, 100u);

    // Nothing arrives before start.
    EXPECT_EQ(backend->Inject(0, {0x90, 0x3C, 0x40}), 0);
    ASSERT_EQ(bv::midiInStart(h), bv::MMSYSERR_NOERROR);
    EXPECT_EQ(backend->Inject(0, {0x90, 0x3C, 0x40}, 12.5), 1);
    // Inject's result tells where a message stops. The 0 before the start means that the back end
    // had no receiver, while the 1 for a dropped message means that it was handed over and then
    // discarded before the callback.
    EXPECT_EQ(backend->Inject(0, {0xF0, 0x7E, 0x7F, 0xF7}), 1); // system exclusive: dropped
    EXPECT_EQ(backend->Inject(0, {0x3C, 0x40}), 1);             // no status: dropped
    EXPECT_EQ(backend->Inject(0, {0xC2, 0x07, 0x55}), 1);       // extra byte ignored
    EXPECT_EQ(backend->Inject(0, {0xB0}), 1);                   // short message: zero-filled
    calls = log.Calls();
    // One open notice plus three data messages. C2 07 55 keeps two bytes and packs to 0x07C2; the
    // lone B0 becomes 0xB0 with zero data bytes.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].msg, bv::MIM_DATA);
    EXPECT_EQ(calls[1].handle, h);
    EXPECT_EQ(calls[1].p1, 0x00403C90u);
    EXPECT_LT(calls[1].p2, 60000u); // milliseconds since start, not the library's seconds
    EXPECT_EQ(calls[2].p1, 0x000007C2u);
    EXPECT_EQ(calls[3].p1, 0x000000B0u);

    ASSERT_EQ(bv::midiInStop(h), bv::MMSYSERR_NOERROR);
    backend->Inject(0, {0x90, 0x3C, 0x40});
    EXPECT_EQ(log.Calls().size(), 4u);

    // An input handle is closed through midiOutClose.
    auto asOut = reinterpret_cast<bv::HMIDIOUT>(h);
    EXPECT_EQ(bv::midiOutReset(asOut), bv::MMSYSERR_NOERROR);
    EXPECT_EQ(bv::midiOutClose(asOut), bv::MMSYSERR_NOERROR);
    EXPECT_TRUE(port->destroyed);
    EXPECT_EQ(bv::midiInStart(h), bv::MMSYSERR_INVALHANDLE);
    EXPECT_EQ(bv::midiInStart(nullptr), bv::MMSYSERR_INVALPARAM);
    EXPECT_EQ(bv::midiInStop(nullptr), bv::MMSYSERR_INVALPARAM);
}

TEST_F(MidiPortsTest, RefusedCallbackStillStartsTheClock)
{
    MidiCallLog log;
    bv::HMIDIIN h = nullptr;
    ASSERT_EQ(bv::midiInOpen(&h, 0, MidiTestCallbackArg(), reinterpret_cast<bv::DWORD_PTR>(&log),
                             bv::CALLBACK_FUNCTION),
              bv::MMSYSERR_NOERROR);
    // Set after the open, which has to succeed, so that the failure falls on midiInStart alone;
    // the input then has no receiver and Inject reports 0.
    backend->throwOnCallback = true;
    EXPECT_EQ(bv::midiInStart(h), bv::MMSYSERR_ERROR);
    EXPECT_EQ(backend->Inject(0, {0x90, 0x3C, 0x40}), 0);
}

TEST_F(MidiPortsTest, EchoFromTheInputThreadWhileTheCallerSends)
{
    bv::HMIDIOUT out = OpenOut(0);
    MidiCallLog log;
    log.echo = true;
    log.echoTo = out;
    bv::HMIDIIN in = nullptr;
    ASSERT_EQ(bv::midiInOpen(&in, 0, MidiTestCallbackArg(), reinterpret_cast<bv::DWORD_PTR>(&log),
                             bv::CALLBACK_FUNCTION),
              bv::MMSYSERR_NOERROR);
    ASSERT_EQ(bv::midiInStart(in), bv::MMSYSERR_NOERROR);

    constexpr int kCount = 500;
    // Two threads send on the same output: this one through the echo in the callback, the test's
    // own directly. Lost messages or mixed-up status bytes would show in the counts below.
    std::thread input([this] {
        for (int i = 0; i < kCount; ++i)
            backend->Inject(0, {0x90, static_cast<unsigned char>(i & 0x7F), 0x40});
    });
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(bv::midiOutShortMsg(out, 0x000000B0 | (7u << 8)), bv::MMSYSERR_NOERROR);
    input.join();

    auto port = PortClients(false).at(0);
    int echoed = 0, own = 0;
    for (const auto& bytes : port->sent)
        (bytes[0] == 0x90 ? echoed : own)++;
    EXPECT_EQ(echoed, kCount);
    EXPECT_EQ(own, kCount);
    // The extra call is the open notice, so 501 in all.
    EXPECT_EQ(log.Calls().size(), static_cast<std::size_t>(kCount + 1));
}

TEST_F(MidiPortsTest, DestroyingTheRecordClosesEverything)
{
    bv::HMIDIOUT out = OpenOut(0);
    MidiCallLog log;
    bv::HMIDIIN in = nullptr;
    ASSERT_EQ(bv::midiInOpen(&in, 0, MidiTestCallbackArg(), reinterpret_cast<bv::DWORD_PTR>(&log),
                             bv::CALLBACK_FUNCTION),
              bv::MMSYSERR_NOERROR);
    ASSERT_EQ(bv::midiInStart(in), bv::MMSYSERR_NOERROR);
    // Both ports are still open here. The system must close them itself, and afterwards the old
    // handle gets the plain error as if no system had existed, not INVALHANDLE.
    system.reset();
    EXPECT_EQ(bv::GetMidiSystem(), nullptr);
    for (const auto& c : backend->Clients())
        EXPECT_TRUE(c->destroyed) << c->clientName;
    EXPECT_EQ(backend->Inject(0, {0x90, 0x3C, 0x40}), 0);
    EXPECT_EQ(bv::midiOutShortMsg(out, 0x00403C90), bv::MMSYSERR_ERROR);
    EXPECT_EQ(bv::midiOutClose(out), bv::MMSYSERR_ERROR);
}

// Every call without a MIDI system: device counts 0, everything else 1,
// except the argument checks that come first.
static void ExpectMidiPortsAnswerAsWithoutSystem()
{
    EXPECT_EQ(bv::GetMidiSystem(), nullptr);
    EXPECT_EQ(bv::midiOutGetNumDevs(), 0u);
    EXPECT_EQ(bv::midiInGetNumDevs(), 0u);
    bv::MIDIOUTCAPSA caps;
    EXPECT_EQ(bv::midiOutGetDevCapsA(0, &caps, sizeof caps), bv::MMSYSERR_ERROR);
    EXPECT_EQ(bv::midiOutGetDevCapsA(0, &caps, 0), bv::MMSYSERR_NOERROR);
    bv::HMIDIOUT out = nullptr;
    EXPECT_EQ(bv::midiOutOpen(&out, 0, 0, 0, 0), bv::MMSYSERR_ERROR);
    // A non-null value keeps the null checks from answering first, so the results come from the
    // absence of a system.
    auto fakeOut = reinterpret_cast<bv::HMIDIOUT>(&caps);
    EXPECT_EQ(bv::midiOutShortMsg(fakeOut, 0x00403C90), bv::MMSYSERR_ERROR);
    EXPECT_EQ(bv::midiOutReset(fakeOut), bv::MMSYSERR_ERROR);
    EXPECT_EQ(bv::midiOutClose(fakeOut), bv::MMSYSERR_ERROR);
    bv::DWORD volume = 0;
    EXPECT_EQ(bv::midiOutGetVolume(fakeOut, &volume), bv::MMSYSERR_ERROR);
    EXPECT_EQ(bv::midiOutSetVolume(fakeOut, 0), bv::MMSYSERR_ERROR);
    MidiCallLog log;
    bv::HMIDIIN in = nullptr;
    EXPECT_EQ(bv::midiInOpen(&in, 0, MidiTestCallbackArg(), reinterpret_cast<bv::DWORD_PTR>(&log),
                             bv::CALLBACK_FUNCTION),
              bv::MMSYSERR_ERROR);
    EXPECT_TRUE(log.Calls().empty());
    auto fakeIn = reinterpret_cast<bv::HMIDIIN>(&caps);
    EXPECT_EQ(bv::midiInStart(fakeIn), bv::MMSYSERR_ERROR);
    EXPECT_EQ(bv::midiInStop(fakeIn), bv::MMSYSERR_ERROR);
}

TEST(MidiPortsFailure, ClientConstructorFailureLeavesNoSystem)
{
    auto backend = std::make_shared<FakeMidiBackend>();
    backend->outPortNames = {"Synth A"};
    backend->throwOnCreate = true;
    auto system = bv::CreateMidiSystem(backend);
    EXPECT_EQ(system, nullptr);
    ExpectMidiPortsAnswerAsWithoutSystem();

    // The record itself reports the failure to its creator.
    bv::RtMidiClients record(backend);
    // The record becomes the current system on construction, before its clients exist, so
    // CreateMidiSystem has to dispose of it on failure for the checks above to hold.
    EXPECT_EQ(bv::GetMidiSystem(), &record);
    EXPECT_FALSE(record.CreateMidiClients());
}

TEST(MidiPortsFailure, NoSystemBeforeStartUp)
{
    ExpectMidiPortsAnswerAsWithoutSystem();
}

TEST(MidiPortsRtMidi, RealBackEndAnswersCleanly)
{
    const bool haveSequencer = QFileInfo::exists("/dev/snd/seq");
    auto system = bv::CreateMidiSystem();
    // A null system is a valid outcome, depending on the machine; the calls must then answer as in
    // the tests without one.
    if (!system) {
        ExpectMidiPortsAnswerAsWithoutSystem();
        return;
    }
    const bv::UINT count = bv::midiOutGetNumDevs();
    if (!haveSequencer) {
        EXPECT_EQ(count, 0u);
    }
    bv::MIDIOUTCAPSA caps;
    // The number of ports depends on the machine, so the argument is relative: count is one past
    // the last valid device.
    EXPECT_EQ(bv::midiOutGetDevCapsA(count, &caps, sizeof caps), bv::MMSYSERR_BADDEVICEID);
    bv::HMIDIOUT out = nullptr;
    EXPECT_EQ(bv::midiOutOpen(&out, count + 5, 0, 0, 0), bv::MMSYSERR_ERROR);
    MidiCallLog log;
    bv::HMIDIIN in = nullptr;
    EXPECT_EQ(bv::midiInOpen(&in, 1000, MidiTestCallbackArg(), reinterpret_cast<bv::DWORD_PTR>(&log),
                             bv::CALLBACK_FUNCTION),
              bv::MMSYSERR_ERROR);
    EXPECT_TRUE(log.Calls().empty());
    system.reset();
    ExpectMidiPortsAnswerAsWithoutSystem();
}

TEST(MidiPortsSequencer, StartHookIsCalledWithTheMainWindowAndRestored)
{
    static QWidget* seen = nullptr;
    static int calls = 0;
    bv::InitializeSequencer(nullptr); // no hook: nothing happens
    auto previous = bv::SetInitializeSequencerHook([](QWidget* w) {
        seen = w;
        ++calls;
    });
    // The hook only stores the address and the test only compares it, so no real widget is needed.
    auto* marker = reinterpret_cast<QWidget*>(0x1000);
    bv::InitializeSequencer(marker);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, marker);
    // Setting a hook returns the one it replaces. Putting previous back keeps the lambda from
    // being called by later tests, and the last call shows that the count stays at 1.
    auto mine = bv::SetInitializeSequencerHook(previous);
    EXPECT_NE(mine, nullptr);
    bv::InitializeSequencer(marker);
    EXPECT_EQ(calls, 1);
}
