// The sequencer's timebase, song clock, timer tick and commands.
#include "MIDI/Timer/Timer16.h"

#include <atomic>
#include <algorithm>
#include <cstdlib>
#include <utility>

namespace bv {

namespace {

// One entry for each channel of each port, 32 x 16 = 512, indexed by port * 16 + channel.
constexpr int kChannelEntries = kSequencerPorts * 16;
constexpr std::uint32_t kMaxRate = 0xFFFF;
// Clicks closer together than this count as one, so a beat and a new time signature at the same
// spot do not sound twice.
constexpr std::int32_t kMinClickGapMs = 5;
constexpr std::uint32_t kMinPeriodMs = 10;

// What is tracked for one channel of one port. noteMask holds one bit per key, key 60 being bit 28
// of word 1, and soundingCount must equal the number of set bits. lockFlags holds back messages:
// 0x01 program changes, 0x02 controller 7, 0x04 controller 10, 0x80 everything.
struct ChannelState
{
    std::uint8_t soundingCount = 0;
    std::uint8_t lockFlags = 0;
    std::int8_t transposition = 0;
    std::uint32_t noteMask[4] = {0, 0, 0, 0};
};

// The sequencer's whole state in one object, so that InitializeDll16 can restore every default
// with a single assignment.
struct SequencerState
{
    // Timebase.
    std::uint32_t rate = 96;
    // Song ticks in a whole note, while rate is ticks per second. Together they define the tempo:
    // 1920 ticks at a rate of 960 make a whole note of 2 seconds.
    std::uint32_t wholeNoteTicks = 96;
    // Chooses which side a tempo change moves: wholeNoteTicks when set, rate when not.
    bool rateFixed = false;
    std::uint32_t tempo = 250;
    std::uint32_t tempoMultiplier = 1;
    std::uint32_t tempoScaleMul = 1;
    std::uint32_t tempoScaleDiv = 1;
    // While set, tempo commands that carry a tick time of 0 or more no longer replace the tempo.
    bool tempoLock = false;
    std::uint32_t meterNumerator = 4;
    std::uint32_t meterDenominator = 4;
    std::uint32_t measureTicks = 96;
    std::uint32_t measureMs = 0;
    std::uint32_t beatMs = 0;
    // The point from which the present rate applies, kept once for each direction of conversion.
    // Both pairs must describe the same point, or converting there and back would drift.
    std::int64_t msAnchorForTicks = 0;
    std::int64_t tickAnchorForTicks = 0;
    std::int64_t msAnchorForMs = 0;
    std::int64_t tickAnchorForMs = 0;

    // Song clock.
    std::int32_t startOffset = 0;
    // The song time of the current tick. lastMs is the one of the tick before until RunTick
    // updates it, and it also serves as the change point for commands.
    std::int32_t songMs = 0;
    std::int32_t lastMs = 0;
    std::int32_t songTicks = 0;
    std::int32_t lastPostedTicks = 0;
    std::uint32_t tickCount = 0;
    std::int32_t externalClockMs = 0;

    // Timer parameters.
    std::uint32_t periodMs = 0;
    std::uint32_t externalClockStep = 0;
    std::int32_t startTicks = 0;
    QWidget* pWnd = nullptr;
    std::uint64_t playBuffer = 0;
    // Bit 0x01 is external sync, 0x02 an accented measure click, 0x04 beat clicks, 0x40 echo while
    // recording. The three bools above the timer id are derived from it and must be renewed with
    // it.
    std::uint16_t flags = 0;
    std::uint32_t flagsMask = 0;
    std::uint32_t portMask = 0;
    bool externalSync = false;
    bool metronomeOn = false;
    bool echoWhileRecording = false;
    UINT_PTR timerId = 0;
    bool running = false;
    bool busy = false;

    // Metronome.
    int metronomePort = 0;
    int metronomeChannel = 9;
    int accentKey = 42;
    int accentVelocity = 120;
    int normalKey = 42;
    int normalVelocity = 90;
    std::uint32_t preRollMeasures = 2;
    std::int32_t nextMeasureMs = 0;
    std::int32_t nextBeatMs = 0;
    // Far enough before 0 that a first click at song time 0 passes the minimum gap.
    std::int32_t lastClickMs = -1000;
    bool accentSounding = false;
    bool normalSounding = false;
    DWORD accentOn = 0;
    DWORD normalOn = 0;
    DWORD accentOff = 0;
    DWORD normalOff = 0;

    // Channels and ports.
    ChannelState channels[kChannelEntries];
    std::int8_t globalTransposition = 0;
    SequencerPortVolume volumes[kSequencerPorts];
    bool soundEnabled = false;
    std::uint32_t enabledMask = 1;
    int openPortCount = 0;
    MMRESULT lastResult = 0;
    // 255 means no choice: echoed input then goes to all ports counted as open and keeps its own
    // channel.
    int thruPort = 255;
    int thruChannel = 255;

    // MIDI input.
    UINT inputCount = 0;
    HMIDIIN inputs[kSequencerPorts] = {};
    bool recording = false;
    std::uint64_t recordBuffer = 0;
    std::int32_t recordStartMs = 0;
    std::int32_t recordEndMs = 0x7FFFFFFF;
    std::int32_t recordOffset = 0;
    std::int32_t recordBase = 0;
    bool startOnInput = false;
    bool recordEndHandled = false;
    bool externalRunning = false;
    std::uint32_t inputMask = 0;
    std::uint32_t thruMask = 0;
    std::uint32_t savedInputMask = 0;
    std::uint32_t savedOutputMask = 0;
};

SequencerState& State()
{
    // The object is never destroyed, so a timer or input callback during process exit still finds
    // it.
    static SequencerState* pState = new SequencerState; // lives to process end
    return *pState;
}

SequencerClock g_clock = nullptr;
ISequencerPortOutput* g_pOutput = nullptr;
SequencerNoticePoster g_poster = nullptr;

// Under external sync time advances only with received MIDI clock messages. Otherwise the unsigned
// millisecond count is cast to signed; callers work with differences from startOffset, not with
// its absolute value.
std::int32_t Clock()
{
    const SequencerState& s = State();
    if (s.externalSync)
        return s.externalClockMs;
    return static_cast<std::int32_t>(g_clock ? g_clock() : timeGetTime());
}

void Post(SequencerNoticeKind kind, std::int64_t first, std::uint64_t second)
{
    if (g_poster)
        g_poster(SequencerNotice{kind, first, second});
}

ISequencerPortOutput* Output()
{
    return g_pOutput ? g_pOutput : SequencerPortTable();
}

bool PortOpen(int nPort)
{
    return nPort >= 0 && nPort < kSequencerPorts && Output()->IsPortOpen(nPort);
}

// A message for a closed or invalid port is dropped silently, and lastResult keeps the outcome of
// the last message really sent.
void SendToPort(int nPort, DWORD message)
{
    if (PortOpen(nPort))
        State().lastResult = Output()->Send(nPort, message);
}

// Packs status, data1 and data2 from the lowest byte up. Status 0x99 with key 42 and velocity 120
// gives 0x782A99; data bytes are cut to 7 bits so they cannot read as a status.
DWORD ShortMessage(int status, int data1, int data2)
{
    return DWORD(status & 0xFF) | (DWORD(data1 & 0x7F) << 8) | (DWORD(data2 & 0x7F) << 16);
}

// Microseconds per quarter, the unit ApplyTempoAt reckons in. The factors are widened to 64 bits
// before multiplying, and the divisor cannot be 0 because command 0x9D stores 1 in its place.
std::uint64_t EffectiveTempo()
{
    const SequencerState& s = State();
    return std::uint64_t(s.tempo) * s.tempoMultiplier * s.tempoScaleMul / s.tempoScaleDiv;
}

void ResetAnchors()
{
    SequencerState& s = State();
    s.msAnchorForTicks = s.tickAnchorForTicks = s.msAnchorForMs = s.tickAnchorForMs = 0;
}

// ---------------------------------------------------------------------------
// Metronome.

void RebuildClicks()
{
    // The note-offs carry the channel and key of their note-ons. A sounding click must be silenced
    // before either changes, since afterwards its matching note-off no longer exists.
    SequencerState& s = State();
    s.accentOn = ShortMessage(0x90 | s.metronomeChannel, s.accentKey, s.accentVelocity);
    s.normalOn = ShortMessage(0x90 | s.metronomeChannel, s.normalKey, s.normalVelocity);
    s.accentOff = ShortMessage(0x80 | s.metronomeChannel, s.accentKey, 0);
    s.normalOff = ShortMessage(0x80 | s.metronomeChannel, s.normalKey, 0);
}

void SilenceAccent()
{
    SequencerState& s = State();
    if (s.accentSounding) {
        SendToPort(s.metronomePort, s.accentOff);
        s.accentSounding = false;
    }
}

void SilenceNormal()
{
    SequencerState& s = State();
    if (s.normalSounding) {
        SendToPort(s.metronomePort, s.normalOff);
        s.normalSounding = false;
    }
}

// At most one click sounds at a time: the previous one gets its note-off here, when the next
// begins, instead of after a set length.
void Click(bool bAccent)
{
    SequencerState& s = State();
    SilenceAccent();
    SilenceNormal();
    SendToPort(s.metronomePort, bAccent ? s.accentOn : s.normalOn);
    (bAccent ? s.accentSounding : s.normalSounding) = true;
    s.lastClickMs = s.songMs;
}

void RunMetronome(std::int32_t dirSign, std::int64_t signedSongMs)
{
    SequencerState& s = State();
    // Playing forwards, nothing happens until the song time is past the next beat. The gap test
    // leaves the pending beat in place, so it is looked at again on the next tick.
    if (signedSongMs <= std::int64_t(dirSign) * s.nextBeatMs || std::abs(s.songMs - s.lastClickMs) < kMinClickGapMs)
        return;
    // The measure is tested first, as its start is a beat too. With measures of 2000 ms, beats of
    // 500 and the next measure at 4000, a tick at 4001 sets the next beat to 4500 and the next
    // measure to 6000. With flag 0x04 alone the measure start gets a normal click.
    if (signedSongMs > std::int64_t(dirSign) * s.nextMeasureMs) {
        s.nextBeatMs = s.nextMeasureMs + std::int32_t(s.beatMs);
        s.nextMeasureMs += std::int32_t(s.measureMs);
        if (s.soundEnabled && s.metronomeOn)
            Click((s.flags & 0x02) != 0);
    } else {
        s.nextBeatMs += std::int32_t(s.beatMs);
        if (s.soundEnabled && (s.flags & 0x04))
            Click(false);
    }
}

// ---------------------------------------------------------------------------
// Timebase changes.

void MeasureFromMeter()
{
    // Derives the lengths in sequence, each from the one before. 96 ticks per whole note in 3/4
    // give 72 ticks, which at a rate of 96 last 750 ms, with beats of 250 ms. A zero divisor
    // leaves the old value standing.
    SequencerState& s = State();
    if (s.meterDenominator != 0)
        s.measureTicks = std::uint32_t(std::uint64_t(s.wholeNoteTicks) * s.meterNumerator / s.meterDenominator);
    if (s.rate != 0)
        s.measureMs = std::uint32_t(std::uint64_t(s.measureTicks) * 1000 / s.rate);
    if (s.meterNumerator != 0)
        s.beatMs = s.measureMs / s.meterNumerator;
}

// Keeps the fraction of the interval still to run. If 250 of 500 ms remain at t = 1000 and the
// interval grows to 1000, the next click moves from 1250 to 1500. With no old interval there is no
// fraction, so the time stays.
std::int32_t Rephase(std::int32_t next, std::int32_t t, std::uint32_t newInterval, std::uint32_t oldInterval)
{
    if (oldInterval == 0)
        return next;
    return std::int32_t(t + std::int64_t(next - t) * newInterval / oldInterval);
}

// Applies the stored tempo at a change point: extra >= 0 is a tick time,
// -1 the last tick's song time, other negatives a tick time in the low bits.
void ApplyTempoAt(std::int32_t extra)
{
    SequencerState& s = State();
    std::int64_t changeTicks = 0;
    std::int64_t changeMs = 0;
    // Both coordinates of the change point are worked out with the old rate and anchors, so this
    // must come before either is replaced.
    if (extra == -1) {
        changeMs = s.lastMs;
        changeTicks = SequencerMsToTicks(s.lastMs);
    } else {
        changeTicks = extra & 0x7FFFFFFF;
        changeMs = SequencerTicksToMs(std::int32_t(changeTicks));
    }
    // From here on conversions start at the change point, which leaves the times of everything
    // before it out of the new rate's reach.
    s.tickAnchorForTicks = s.tickAnchorForMs = changeTicks;
    s.msAnchorForTicks = s.msAnchorForMs = changeMs;

    const std::uint64_t effective = EffectiveTempo();
    // With a fixed rate of 1000 and 500000 microseconds per quarter, a whole note becomes 2000
    // ticks, capped at 0xFFFF. Otherwise the ticks per whole note stay and the rate follows: 1920
    // ticks at that tempo give 960 per second.
    if (s.rateFixed) {
        s.wholeNoteTicks = std::uint32_t(std::min<std::uint64_t>(4 * effective * s.rate / 1000000, 0xFFFF));
    } else if (effective != 0) {
        const std::uint64_t rate = std::uint64_t(s.wholeNoteTicks) * 1000000 / (4 * effective);
        // A rate of 0 would divide every time conversion by 0.
        s.rate = std::uint32_t(std::clamp<std::uint64_t>(rate, 1, kMaxRate));
    }
    // MeasureFromMeter overwrites both lengths, and Rephase needs the old ones to scale the
    // pending clicks.
    const std::uint32_t oldMeasureMs = s.measureMs;
    const std::uint32_t oldBeatMs = s.beatMs;
    MeasureFromMeter();
    const std::int32_t t = std::int32_t(changeMs);
    s.nextMeasureMs = Rephase(s.nextMeasureMs, t, s.measureMs, oldMeasureMs);
    s.nextBeatMs = Rephase(s.nextBeatMs, t, s.beatMs, oldBeatMs);
}

void TempoCommand(std::uint32_t parameter, std::int32_t extra)
{
    SequencerState& s = State();
    bool bOrdinary = true;
    // Values 0 to 3 are not tempos but a multiplier for the stored tempo, 0 standing for 1. They
    // pass the tempo lock and do not set it.
    if (parameter <= 3) {
        s.tempoMultiplier = parameter == 0 ? 1 : parameter;
        bOrdinary = false;
    }
    // A tick time of 0 or more marks a change at a place in the song: it yields to the lock and is
    // announced. A negative one is silent, and with an ordinary tempo it sets the lock, so later
    // tempo changes in the song cannot override it.
    if (extra >= 0) {
        if (s.tempoLock && bOrdinary)
            return;
        if (bOrdinary)
            s.tempo = parameter;
        Post(SequencerNoticeKind::TimingChangeTime, 0, std::uint64_t(extra));
        Post(SequencerNoticeKind::TimingChange, 0x100, EffectiveTempo());
    } else if (bOrdinary) {
        s.tempoLock = true;
        s.tempo = parameter;
    }
    ApplyTempoAt(extra);
}

void TimeSignatureCommand(std::uint32_t parameter, std::int32_t extra)
{
    SequencerState& s = State();
    // The numerator is a plain number and the denominator a power of two: parameter 0x060300 is 6
    // and 2 to the 3rd, hence 6/8.
    s.meterNumerator = (parameter >> 16) & 0xFF;
    s.meterDenominator = 1u << ((parameter >> 8) & 0x1F);
    MeasureFromMeter();
    // Normally the new measure starts at the last tick's time and its click is due at once. If a
    // click sounded within the last 5 ms it already marks this start, so the next ones are placed
    // a full beat and a full measure later.
    if (std::abs(s.lastMs - s.lastClickMs) >= kMinClickGapMs) {
        s.nextBeatMs = s.nextMeasureMs = s.lastMs;
    } else {
        s.nextBeatMs = s.lastMs + std::int32_t(s.beatMs);
        s.nextMeasureMs = s.lastMs + std::int32_t(s.measureMs);
    }
    Post(SequencerNoticeKind::TimingChangeTime, 0, std::uint64_t(std::uint32_t(extra)));
    Post(SequencerNoticeKind::TimingChange, 0x200, parameter);
}

// ---------------------------------------------------------------------------
// Ports.

// Velocity scaling from the louder volume when the device cannot set it.
std::int32_t PercentFromVolume(const SequencerPortVolume& v)
{
    // Full volume gives -1, meaning no scaling. Anything lower gives 0 to 99: a louder side of
    // 32768 makes 50 percent.
    const std::uint32_t louder = std::max(v.left, v.right);
    return louder == 0xFFFF ? -1 : std::int32_t(louder * 100 / 65535);
}

// Afterwards percent is -2 if the device took the volume. Both negative values leave velocities
// alone in ProcessShortMessage, so volume is not applied twice.
void ApplyPortVolume(int nPort)
{
    SequencerPortVolume& v = State().volumes[nPort];
    if (Output()->SetVolume(nPort, DWORD(v.left) | (DWORD(v.right) << 16)) == MMSYSERR_NOERROR)
        v.percent = -2;
    else
        v.percent = PercentFromVolume(v);
}

void PortNotesOff(int nPort)
{
    SequencerState& s = State();
    for (int channel = 0; channel < 16; ++channel) {
        ChannelState& c = s.channels[nPort * 16 + channel];
        // The sustain pedal is released first, since notes held by it would go on sounding after
        // their note-offs. Controllers 120 and 123 then end what the note mask does not know
        // about.
        SendToPort(nPort, ShortMessage(0xB0 | channel, 64, 0));
        for (int key = 0; key < 128; ++key) {
            if (c.noteMask[key / 32] & (1u << (key % 32)))
                SendToPort(nPort, ShortMessage(0x80 | channel, key, 0));
        }
        std::fill(std::begin(c.noteMask), std::end(c.noteMask), 0u);
        c.soundingCount = 0;
        SendToPort(nPort, ShortMessage(0xB0 | channel, 120, 0));
        SendToPort(nPort, ShortMessage(0xB0 | channel, 123, 0));
    }
}

// The order matters because SendToPort drops messages for a closed port: click and note-offs go
// out first, then the recorded device volume is put back, and the port is closed last. A port that
// is not open is left untouched.
void ClosePort(int nPort)
{
    SequencerState& s = State();
    if (!PortOpen(nPort))
        return;
    if (nPort == s.metronomePort) {
        SilenceAccent();
        SilenceNormal();
    }
    PortNotesOff(nPort);
    // A deviceVolume of 0 also stands for nothing recorded, so it is not written back.
    if (s.volumes[nPort].deviceVolume != 0)
        Output()->SetVolume(nPort, s.volumes[nPort].deviceVolume);
    Output()->Close(nPort);
}

// Gives 3 for mask 9 and -1 for mask 0, in which case the port loop of EnableSound16 does not run.
int HighestBit(std::uint32_t mask)
{
    int highest = -1;
    for (int bit = 0; bit < 32; ++bit) {
        if (mask & (1u << bit))
            highest = bit;
    }
    return highest;
}

// Declared ahead because commands and ticks feed the record handler, which is defined with the
// input code below.
void HandleInput(bool bNamesInput, HMIDIIN hInput, std::uint32_t message, std::int32_t timeMs);

void ResetChannels()
{
    SequencerState& s = State();
    // Must come first: the note-offs are built from the note masks that the next loop clears.
    AllNotesOff16();
    for (ChannelState& c : s.channels)
        c = ChannelState{};
    for (SequencerPortVolume& v : s.volumes)
        v = SequencerPortVolume{};
    s.globalTransposition = 0;
    s.tempoLock = false;
}

// Puts the target port and channel into the buffered messages of a source.
void MoveChannel(std::uint32_t parameter)
{
    CircularEventBuffer* p = BufferFromHandle(State().playBuffer);
    if (!p || p->storedCount == 0)
        return;
    // Source and target are 11-bit numbers, the port in the upper 7 bits and the channel in the
    // lower 4, so 0x012 is port 1, channel 2.
    const std::uint32_t source = (parameter >> 12) & 0x7FF;
    const std::uint32_t target = parameter & 0x7FF;
    const DWORD sourcePort = source >> 4;
    const DWORD sourceChannel = source & 0xF;
    // Replaces bits 24-30 and the low 4 bits only; the kind of message, its data bytes and the
    // command bit stay.
    auto retarget = [&](std::uint32_t& word) {
        word = (word & ~(0x7Fu << 24) & ~0xFu) | ((target >> 4) << 24) | (target & 0xF);
    };
    // Walks the ring from the slot after tail up to head, wrapping at dataEnd. Head itself ends
    // the walk and is not changed.
    SequencerEvent* pSlot = p->tail;
    for (;;) {
        pSlot = pSlot + 1 == p->dataEnd ? p->dataBegin : pSlot + 1;
        if (pSlot == p->head)
            break;
        const std::uint32_t word = pSlot->message;
        // In a command, bits 24-30 are part of the command code and not a port, so commands must
        // be skipped.
        if ((word & 0x80000000u) || ((word >> 24) & 0x7F) != sourcePort || (word & 0xF) != sourceChannel)
            continue;
        retarget(pSlot->message);
        if (pSlot->reverseMessage != 0)
            retarget(pSlot->reverseMessage);
    }
}

void RunCommand(std::uint32_t word, std::int32_t extra)
{
    SequencerState& s = State();
    // The top byte selects the command and the low 24 bits carry its parameter. What extra means
    // depends on the command: a tick time for tempo and time signature, a port mask for the sound
    // commands.
    const std::uint32_t command = word >> 24;
    const std::uint32_t parameter = word & 0xFFFFFF;
    // The field is 7 bits wide and can reach 127, so cases that index a table with it test it
    // against the port count first.
    const int port = int((parameter >> 16) & 0x7F);
    const int channelIndex = port * 16 + int((parameter >> 12) & 0xF);
    const std::uint32_t byte1 = (parameter >> 8) & 0xFF;
    switch (command) {
    case 0x81:
        if (port < kSequencerPorts)
            s.channels[channelIndex].lockFlags = std::uint8_t(parameter & 0xFF);
        break;
    case 0x82:
        // All port and channel bits set address every channel at once. Sounding notes end before
        // the global value changes, because a later note-off would be transposed to a different
        // key than its note-on.
        if ((parameter & 0xFFF000) == 0xFFF000) {
            AllNotesOff16();
            s.globalTransposition = std::int8_t(parameter & 0xFF);
        } else if (port < kSequencerPorts) {
            s.channels[channelIndex].transposition = std::int8_t(parameter & 0xFF);
        }
        break;
    case 0x83:
    case 0x84:
        if (port < kSequencerPorts) {
            (command == 0x83 ? s.volumes[port].left : s.volumes[port].right) = std::uint16_t(parameter & 0xFFFF);
            // Scaling is off until ApplyPortVolume finds out whether the device takes the volume.
            // For a closed port that happens when EnableSound16 opens it.
            s.volumes[port].percent = -1;
            if (PortOpen(port))
                ApplyPortVolume(port);
        }
        break;
    case 0x85:
        if (port < kSequencerPorts)
            s.volumes[port].percent = std::int16_t(parameter & 0xFFFF);
        break;
    case 0x86:
        ResetChannels();
        break;
    case 0x87:
    case 0x88:
        // 0 would leave no timebase to convert with.
        if (((parameter >> 8) & 0xFFFF) != 0) {
            (command == 0x87 ? s.rate : s.wholeNoteTicks) = (parameter >> 8) & 0xFFFF;
            s.rateFixed = (parameter & 0xFF) != 0;
        }
        break;
    case 0x89:
        TempoCommand(parameter, extra);
        break;
    case 0x8A:
        if (byte1 < std::uint32_t(kSequencerPorts)) {
            // The note-off has to reach the port on which the click is sounding, so it is sent
            // before the port number changes.
            SilenceAccent();
            SilenceNormal();
            s.metronomePort = int(byte1);
        }
        break;
    case 0x8B:
        SilenceAccent();
        SilenceNormal();
        s.metronomeChannel = int(byte1 & 0xF);
        RebuildClicks();
        break;
    case 0x8C:
    case 0x8E:
        SilenceAccent();
        (command == 0x8C ? s.accentVelocity : s.accentKey) = int(byte1 & 0x7F);
        RebuildClicks();
        break;
    case 0x8D:
    case 0x8F:
        SilenceNormal();
        (command == 0x8D ? s.normalVelocity : s.normalKey) = int(byte1 & 0x7F);
        RebuildClicks();
        break;
    case 0x90:
        s.preRollMeasures = byte1;
        break;
    case 0x91:
        // First half of a pair: this names the flag bits that the next 0x92 may change.
        s.flagsMask = (parameter >> 8) & 0xFFFF;
        break;
    case 0x92: {
        const std::uint32_t newFlags = (parameter >> 8) & 0xFFFF;
        // With flags 0x05, mask 0x06 and new bits 0x02 the result is 0x03. The mask is used up
        // afterwards, so a 0x92 without a 0x91 before it changes no flag.
        s.flags = std::uint16_t((newFlags & s.flagsMask) | (s.flags & ~s.flagsMask));
        s.flagsMask = 0;
        s.externalSync = (s.flags & 0x01) != 0;
        s.metronomeOn = (s.flags & 0x06) != 0;
        s.echoWhileRecording = (s.flags & 0x40) != 0;
        break;
    }
    case 0x93:
        TimeSignatureCommand(parameter, extra);
        break;
    case 0x96:
        // Moves the song clock so that the given tick is now. RunTick sees the changed offset and
        // judges the remaining events by the new time.
        s.startOffset = Clock() - SequencerTicksToMs(std::int32_t(parameter));
        s.lastMs = 0;
        AllNotesOff16();
        break;
    case 0x97:
        s.thruPort = port;
        s.thruChannel = int((parameter >> 12) & 0xF);
        break;
    case 0x9E:
        HandleInput(true, nullptr, parameter, Clock());
        break;
    case 0x98:
        for (ChannelState& c : s.channels)
            c.lockFlags = 0;
        s.tempoLock = false;
        break;
    case 0x99:
        // Both branches run the ports through closing and opening but end in the state they began
        // with, sound on or sound off.
        if (s.soundEnabled) {
            DisableSound16();
            EnableSound16(std::uint32_t(extra));
        } else {
            EnableSound16(std::uint32_t(extra));
            DisableSound16();
        }
        break;
    case 0x9A:
        EnableSound16(std::uint32_t(extra));
        break;
    case 0x9B:
        DisableSound16();
        break;
    case 0x9C:
        MoveChannel(parameter);
        break;
    case 0x9D: {
        // Parameter 0x064032 is divisor 100 and multiplier 50, which halves the microseconds per
        // quarter and so doubles the speed. Storing 1 for 0 keeps EffectiveTempo from dividing by
        // 0 or giving 0.
        const std::uint32_t divisor = (parameter >> 12) & 0xFFF;
        const std::uint32_t multiplier = parameter & 0xFFF;
        s.tempoScaleDiv = divisor == 0 ? 1 : divisor;
        s.tempoScaleMul = multiplier == 0 ? 1 : multiplier;
        ApplyTempoAt(extra);
        break;
    }
    default:
        // 0x94 and 0x95 have no effect.
        break;
    }
}

// Transposes, scales and tracks a short message, then sends it unless the
// channel's locks hold it back.
void ProcessShortMessage(std::uint32_t word)
{
    SequencerState& s = State();
    const int port = int((word >> 24) & 0x7F);
    if (port >= kSequencerPorts)
        return;
    int status = int(word & 0xFF);
    int data1 = int((word >> 8) & 0x7F);
    int data2 = int((word >> 16) & 0x7F);
    ChannelState& channel = s.channels[port * 16 + (status & 0xF)];
    bool bMarked = false;
    // The mask matches note-off (0x80) and note-on (0x90), the messages that are transposed and
    // tracked. Key 0 is marked and not sent.
    if ((status & 0xE0) == 0x80) {
        if (data1 == 0) {
            bMarked = true;
        } else {
            // Both transpositions add up: key 60 with 12 and -2 becomes 70. A result outside 0-127
            // drops the note instead of wrapping it onto another key.
            const int key = data1 + channel.transposition + s.globalTransposition;
            if (key < 0 || key > 127) {
                bMarked = true; // never sent, never tracked
            } else {
                data1 = key;
                // At 50 percent a velocity of 100 becomes 50. The limit of 127 matters because
                // command 0x85 can store a percentage above 100.
                if (s.volumes[port].percent >= 0)
                    data2 = std::min(127, data2 * s.volumes[port].percent / 100);
                std::uint32_t& maskWord = channel.noteMask[key / 32];
                const std::uint32_t bit = 1u << (key % 32);
                if ((status & 0xF0) == 0x90) {
                    // The count moves only when the bit does, so a repeated note-on or a note-off
                    // without a note keeps soundingCount equal to the set bits.
                    if (!(maskWord & bit)) {
                        maskWord |= bit;
                        ++channel.soundingCount;
                    }
                } else if (maskWord & bit) {
                    maskWord &= ~bit;
                    --channel.soundingCount;
                }
            }
        }
    }
    // Tracking is already done at this point, so a note held back by a lock or a closed port still
    // counts as sounding.
    if (bMarked || !PortOpen(port))
        return;
    const int kind = status & 0xF0;
    if (channel.lockFlags & 0x80)
        return;
    if (kind == 0xC0 && (channel.lockFlags & 0x01))
        return;
    if (kind == 0xB0 && ((data1 == 7 && (channel.lockFlags & 0x02)) || (data1 == 10 && (channel.lockFlags & 0x04))))
        return;
    SendToPort(port, ShortMessage(status, data1, data2));
}

// One tick: bTimer for the periodic timer (song time from the clock, only
// due events), otherwise at the given song time taking every event.
void RunTick(bool bTimer, std::int32_t givenMs)
{
    // A tick that finds the lock taken gives up instead of waiting. For the timer nothing is lost,
    // since song time is read from the clock and the next tick takes all events that have become
    // due.
    if (!SequencerTryLock())
        return;
    struct Unlock
    {
        ~Unlock() { SequencerUnlock(); }
    } unlock;
    SequencerState& s = State();
    // A command run from the loop below can lead back here through HandleInput on the same thread,
    // which the lock does not stop; the flag turns that nested tick away.
    if (s.busy)
        return;
    s.busy = true;

    const std::int32_t now = Clock();
    // The timer reads its song time from the clock. A given time instead shifts the offset so that
    // later ticks carry on from it: at clock 5000 a given 2000 sets the offset to 3000, and 100 ms
    // later the song is at 2100.
    if (bTimer) {
        s.songMs = now - s.startOffset;
    } else {
        s.songMs = givenMs;
        s.startOffset = now - givenMs;
    }
    ++s.tickCount;
    s.songTicks = SequencerMsToTicks(s.songMs);

    CircularEventBuffer* pBuf = BufferFromHandle(s.playBuffer);
    // One Period notice is outstanding at a time, and movements of a single tick or millisecond
    // are not reported. The test needs the old lastMs, hence its place before the update.
    if (pBuf && !pBuf->pendingPeriod &&
        (std::abs(s.lastPostedTicks - s.songTicks) > 1 || std::abs(s.lastMs - s.songMs) > 1)) {
        s.lastPostedTicks = s.songTicks;
        pBuf->pendingPeriod = 1;
        Post(SequencerNoticeKind::Period, 0, std::uint64_t(std::uint32_t(s.songTicks)));
    }
    s.lastMs = s.songMs;
    // Evaluated at each use because a time origin marker can turn the direction inside the loop.
    auto dirSign = [&] { return pBuf && pBuf->direction > 0 ? 1 : -1; };
    std::int64_t signedSongMs = std::int64_t(dirSign()) * s.songMs;

    // Feeds a stop message into the record buffer once. The offset is added because HandleInput
    // subtracts it again, which puts the stop exactly at the record end.
    if (s.recording && !s.recordEndHandled && s.songMs > s.recordEndMs) {
        s.recordEndHandled = true;
        HandleInput(false, nullptr, 0xFC, s.recordEndMs + s.recordOffset);
    }
    if (bTimer)
        RunMetronome(dirSign(), signedSongMs);

    while (pBuf && pBuf->direction != 0) {
        SequencerEvent event;
        // Running dry ends the tick. The request for more events goes out when the count is under
        // the threshold and is not repeated while the last one is pending.
        if (!PeekEvent16(s.playBuffer, &event)) {
            const std::uint32_t count = pBuf->direction > 0 ? pBuf->forwardCount : pBuf->backwardCount;
            if (count < pBuf->fullThreshold && !pBuf->pendingBufferEmpty) {
                pBuf->pendingBufferEmpty = 1;
                Post(SequencerNoticeKind::BufferEmpty, 0, 0);
            }
            break;
        }
        const bool bForwards = pBuf->direction > 0;
        const std::uint32_t word = bForwards ? event.message : event.reverseMessage;
        // The marker restarts song time at its own tick and is taken without waiting to be due. At
        // song time 5000 with offset 1000, a marker at tick 0 makes the offset 6000 and the song
        // time 0. Its time is converted before the anchors are reset.
        if (word == kTimeOriginMarker) {
            GetEvent16(s.playBuffer, nullptr);
            const std::int32_t m = SequencerTicksToMs(std::int32_t(event.time));
            s.startOffset += s.songMs - m;
            s.songMs = m;
            s.lastMs = 0;
            pBuf->direction = 1;
            ResetAnchors();
            signedSongMs = s.songMs;
            continue;
        }
        // The sign turns the comparison round for backward play, where an event is due once the
        // song time has fallen to it. Without the timer every event is taken, due or not.
        if (bTimer && std::int64_t(dirSign()) * SequencerTicksToMs(std::int32_t(event.time)) > signedSongMs)
            break;
        // The event leaves the buffer before it is carried out, so whatever its command does to
        // the buffer meets the state after removal.
        GetEvent16(s.playBuffer, nullptr);
        SetPending_WM_TAKENEVENT16(s.playBuffer, 1);
        Post(SequencerNoticeKind::TakenEvent, std::int64_t(event.time),
             bForwards ? event.userData : event.reverseUserData);
        if (word & 0x80000000u) {
            const std::int32_t offsetBefore = s.startOffset;
            RunCommand(word, std::int32_t(event.time));
            // A command such as 0x96 has moved the song clock, so the song time is read again;
            // otherwise the events behind it would be compared with the old position.
            if (s.startOffset != offsetBefore) {
                s.songMs = s.lastMs = Clock() - s.startOffset;
                signedSongMs = std::int64_t(dirSign()) * s.songMs;
            }
        } else if (s.soundEnabled) {
            ProcessShortMessage(word);
        }
    }
    s.busy = false;
}

void TimerCallback(UINT_PTR, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    SequencerTimerTick();
}

void StoreTimerData(std::uint32_t periodMs, std::uint32_t measureMs, std::uint32_t beatMs, std::uint32_t clockMs,
                    std::int32_t startTicks, QWidget* pWnd, std::uint64_t playBuffer, std::uint16_t flags,
                    std::uint32_t portMask)
{
    SequencerState& s = State();
    // Enabling sound opens and closes ports to match the mask and may move the metronome to
    // another port. The click messages are rebuilt below from the stored channel and keys.
    EnableSound16(portMask);
    s.pWnd = pWnd;
    s.flags = flags;
    s.externalSync = (flags & 0x01) != 0;
    s.metronomeOn = (flags & 0x06) != 0;
    s.echoWhileRecording = (flags & 0x40) != 0;
    s.periodMs = periodMs;
    // The caller's lengths replace those derived from the meter, until a tempo or time signature
    // command computes them again.
    s.measureMs = measureMs;
    s.beatMs = beatMs;
    s.externalClockStep = clockMs;
    s.startTicks = startTicks;
    s.portMask = portMask;
    s.playBuffer = playBuffer;
    RebuildClicks();
    s.accentSounding = s.normalSounding = false;
}

// Moves a click time onto the grid of the interval so that the first click
// falls at or after the first event f.
std::int32_t FirstClickAfter(std::int32_t start, std::int32_t f, std::uint32_t interval)
{
    // An interval of 0 has no grid and would divide by 0.
    if (interval == 0)
        return start;
    const std::int32_t step = std::int32_t(interval);
    std::int32_t next = start;
    // With start 0, interval 500 and f = 1200 this gives 1500. For an event before the start the
    // next step goes back instead: start 2000 and f = 700 give 1000.
    if (f > start)
        next = start + step * ((f - start) / step + 1);
    if (f < next - step)
        next -= step * ((next - f) / step);
    return next;
}

} // namespace

// ---------------------------------------------------------------------------

std::int32_t SequencerTicksToMs(std::int32_t ticks)
{
    SequencerGuard guard;
    const SequencerState& s = State();
    // Measures from the anchor: at rate 960 tick 1920 is 2000 ms, and if the rate then drops to
    // 480 there, tick 2400 is 3000 ms. The 64-bit anchors keep the product from overflowing.
    return std::int32_t((ticks - s.tickAnchorForTicks) * 1000 / std::max<std::uint32_t>(s.rate, 1) +
                        s.msAnchorForTicks);
}

std::int32_t SequencerMsToTicks(std::int32_t ms)
{
    SequencerGuard guard;
    const SequencerState& s = State();
    // The 500 rounds positive distances to the nearest tick: at rate 96, 10 ms are 0.96 ticks and
    // give 1, while 1 ms gives 0.
    return std::int32_t(((ms - s.msAnchorForMs) * s.rate + 500) / 1000 + s.tickAnchorForMs);
}

// Drops the handle if it is the one being played, so later ticks find no buffer; any other handle
// changes nothing.
void ForgetPlayBuffer(std::uint64_t handle)
{
    SequencerGuard guard;
    if (State().playBuffer == handle)
        State().playBuffer = 0;
}

// Returns the previous clock so that a caller can put it back. Null selects timeGetTime again.
SequencerClock SetSequencerClock(SequencerClock clock)
{
    SequencerGuard guard;
    return std::exchange(g_clock, clock);
}

ISequencerPortOutput* SetSequencerPortOutput(ISequencerPortOutput* pOutput)
{
    SequencerGuard guard;
    return std::exchange(g_pOutput, pOutput);
}

SequencerNoticePoster SetSequencerNoticePoster(SequencerNoticePoster poster)
{
    SequencerGuard guard;
    return std::exchange(g_poster, poster);
}

int InitializeDll16(QWidget* pWnd)
{
    SequencerGuard guard;
    // Recording stops before the echo because StopRecord16 may restart the echo, which StopEcho16
    // then ends. Inputs, ports and timer must all be released before the assignment below wipes
    // their handles.
    StopRecord16();
    StopEcho16();
    DisableSound16();
    StopTimer16();
    SequencerState& s = State();
    s = SequencerState{};
    ResetChannels();
    s.inputCount = std::min<UINT>(midiInGetNumDevs(), kSequencerPorts);
    s.pWnd = pWnd;
    return 1;
}

// Resets the sequencer but carries the window across, since InitializeDll16 would replace it with
// null. The parameters are ignored.
int DllEntryPoint(std::uint32_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint32_t, std::uint16_t)
{
    SequencerGuard guard;
    QWidget* pWnd = State().pWnd;
    InitializeDll16(nullptr);
    State().pWnd = pWnd;
    return 1;
}

int StartTimer16(std::uint32_t periodMs, std::uint32_t measureMs, std::uint32_t beatMs, std::uint32_t clockMs,
                 std::int32_t startTicks, QWidget* pWnd, std::uint64_t playBuffer, std::uint16_t flags,
                 std::uint32_t portMask)
{
    SequencerGuard guard;
    SequencerState& s = State();
    StopTimer16();
    if (periodMs == 0)
        return s.running ? 1 : 0;
    periodMs = std::max(periodMs, kMinPeriodMs);
    s.tickCount = 0;
    // The start position is converted further down, and with the anchors at 0 it counts from the
    // beginning of the song.
    ResetAnchors();
    StoreTimerData(periodMs, measureMs, beatMs, clockMs, startTicks, pWnd, playBuffer, flags, portMask);
    if (CircularEventBuffer* pBuf = BufferFromHandle(playBuffer)) {
        // A direction of 0 is kept, so a buffer that is halted stays halted; any other is turned
        // forwards.
        if (pBuf->direction != 0)
            pBuf->direction = 1;
        pBuf->pendingPeriod = 0;
        SetPending_WM_TAKENEVENT16(playBuffer, 0);
    }
    const std::int32_t start = SequencerTicksToMs(startTicks);
    s.nextMeasureMs = s.nextBeatMs = start;
    const std::uint32_t next = GetNextTime16(playBuffer, nullptr);
    // An empty buffer starts the song clock at the start position.
    const std::int32_t first = next == kNoNextTime ? start : std::int32_t(next);
    // Makes the song time equal to first at this moment: clock 10000 and first 500 give an offset
    // of 9500, so playing begins with the first event and not with the silence before it.
    s.startOffset = Clock() - first;
    s.lastMs = 0;
    // With a pre-roll the clicks stay at the start position. Without one they are moved along
    // their grid to the first event, so the metronome does not run through the skipped time.
    if (s.preRollMeasures == 0) {
        s.nextMeasureMs = FirstClickAfter(start, first, s.measureMs);
        s.nextBeatMs = FirstClickAfter(start, first, s.beatMs);
    }
    // Under external sync no timer is set; HandleInput runs a tick for each MIDI clock message
    // received while the external side is running.
    if (!s.externalSync)
        s.timerId = timeSetEvent(periodMs, 1, &TimerCallback, 0, TIME_PERIODIC);
    s.running = s.externalSync || s.timerId != 0;
    return s.running ? 1 : 0;
}

int SetTimerData16(std::uint32_t periodMs, std::uint32_t measureMs, std::uint32_t beatMs, std::uint32_t clockMs,
                   std::int32_t startTicks, QWidget* pWnd, std::uint64_t playBuffer, std::uint16_t flags,
                   std::uint32_t portMask)
{
    SequencerGuard guard;
    StoreTimerData(periodMs, measureMs, beatMs, clockMs, startTicks, pWnd, playBuffer, flags, portMask);
    State().lastMs = startTicks;
    return 1;
}

void StopTimer16()
{
    SequencerGuard guard;
    SequencerState& s = State();
    // Clearing the id afterwards keeps a second call from killing a timer that no longer exists.
    if (s.timerId != 0)
        timeKillEvent(s.timerId);
    s.timerId = 0;
    s.running = false;
}

void GoToTime16(std::int32_t ticks, QWidget* pWnd, std::uint64_t playBuffer, int reset)
{
    SequencerGuard guard;
    SequencerState& s = State();
    s.pWnd = pWnd;
    s.playBuffer = playBuffer;
    if (reset) {
        s.lastMs = 0;
        ResetAnchors();
    }
    // Carries out every event in the buffer at the given song time. The conversion must follow the
    // anchor reset, which changes its result.
    RunTick(false, SequencerTicksToMs(ticks));
}

void SequencerTimerTick()
{
    RunTick(true, 0);
}

void EnableSound16(std::uint32_t portMask)
{
    SequencerGuard guard;
    SequencerState& s = State();
    s.enabledMask = portMask;
    const int highest = HighestBit(portMask);
    int firstEnabled = -1;
    // Mask 5 opens ports 0 and 2 and closes port 1. A port that fails to open is passed over and
    // does not stop the others.
    for (int nPort = 0; nPort <= highest; ++nPort) {
        if (!(portMask & (1u << nPort))) {
            ClosePort(nPort);
            continue;
        }
        if (!PortOpen(nPort) && !Output()->Open(nPort))
            continue;
        if (firstEnabled < 0)
            firstEnabled = nPort;
        SequencerPortVolume& v = s.volumes[nPort];
        // A percentage of 0 or more is velocity scaling already in force and is left alone.
        // Otherwise the device's volume is read before ApplyPortVolume overwrites it, so that
        // ClosePort has a value to put back.
        if (v.percent < 0) {
            DWORD volume = 0;
            if (Output()->GetVolume(nPort, &volume) == MMSYSERR_NOERROR)
                v.deviceVolume = volume;
            ApplyPortVolume(nPort);
        }
    }
    if (firstEnabled >= 0) {
        // Metronome and thru move to the first enabled port when their own is not open. A thru
        // port of 255 is no choice and stays so.
        if (!PortOpen(s.metronomePort))
            s.metronomePort = firstEnabled;
        if (s.thruPort != 255 && !PortOpen(s.thruPort))
            s.thruPort = firstEnabled;
    }
    s.soundEnabled = true;
    s.openPortCount = highest + 1;
    s.accentSounding = s.normalSounding = false;
    RebuildClicks();
}

// Goes through all 32 ports and not just those in the enabled mask, as the echo can open ports
// outside it.
void DisableSound16()
{
    SequencerGuard guard;
    for (int nPort = 0; nPort < kSequencerPorts; ++nPort)
        ClosePort(nPort);
    State().soundEnabled = false;
    State().enabledMask = 0;
}

void AllNotesOff16()
{
    SequencerGuard guard;
    SequencerState& s = State();
    if (s.soundEnabled) {
        for (int nPort = 0; nPort < s.openPortCount; ++nPort) {
            if (PortOpen(nPort))
                PortNotesOff(nPort);
        }
    }
    // What no open port can still sound is forgotten as well.
    for (ChannelState& c : s.channels) {
        std::fill(std::begin(c.noteMask), std::end(c.noteMask), 0u);
        c.soundingCount = 0;
    }
    s.accentSounding = s.normalSounding = false;
}

namespace {
// Atomic because the observer is exchanged without taking the sequencer's lock.
std::atomic<SequencerCommandObserver> g_commandObserver{nullptr};
} // namespace

SequencerCommandObserver SetSequencerCommandObserver(SequencerCommandObserver observer)
{
    return g_commandObserver.exchange(observer);
}

void MidiMessage16(std::uint32_t message, std::uint32_t extra)
{
    SequencerGuard guard;
    if (message & 0x80000000u) {
        // The observer sees the command before it runs and while the lock is held.
        if (SequencerCommandObserver observer = g_commandObserver.load())
            observer(message);
        RunCommand(message, std::int32_t(extra));
        return;
    }
    SequencerState& s = State();
    const int port = int((message >> 24) & 0x7F);
    // Sending to a port enables it: its bit joins the ports already enabled and those in extra.
    // The ports are set up again only if that adds a bit or sound is off.
    std::uint32_t mask = extra | s.enabledMask;
    if (port < kSequencerPorts)
        mask |= 1u << port;
    if (!s.soundEnabled || mask != s.enabledMask)
        EnableSound16(mask);
    if (port < kSequencerPorts) {
        // Goes straight to the port, so transposition, velocity scaling, channel locks and note
        // tracking do not apply. A port number of 32 or more addresses every open port.
        SendToPort(port, message);
        return;
    }
    for (int p = 0; p < kSequencerPorts; ++p)
        SendToPort(p, message);
}

SequencerPortVolume GetPortVolume16(int nPort)
{
    SequencerGuard guard;
    if (nPort < 0 || nPort >= kSequencerPorts)
        return SequencerPortVolume{};
    return State().volumes[nPort];
}

std::uint32_t GetOpenPorts16()
{
    SequencerGuard guard;
    std::uint32_t mask = 0;
    for (int nPort = 0; nPort < kSequencerPorts; ++nPort) {
        if (PortOpen(nPort))
            mask |= 1u << nPort;
    }
    return mask;
}

SequencerTiming GetSequencerTiming16()
{
    SequencerGuard guard;
    // Copies everything under one lock, so the values belong to the same tick.
    const SequencerState& s = State();
    SequencerTiming t;
    t.rate = s.rate;
    t.wholeNoteTicks = s.wholeNoteTicks;
    t.rateFixed = s.rateFixed;
    t.tempo = s.tempo;
    t.tempoMultiplier = s.tempoMultiplier;
    t.tempoLock = s.tempoLock;
    t.measureTicks = s.measureTicks;
    t.measureMs = s.measureMs;
    t.beatMs = s.beatMs;
    t.songMs = s.songMs;
    t.lastMs = s.lastMs;
    t.songTicks = s.songTicks;
    t.startOffset = s.startOffset;
    t.nextMeasureMs = s.nextMeasureMs;
    t.nextBeatMs = s.nextBeatMs;
    t.preRollMeasures = s.preRollMeasures;
    t.running = s.running;
    return t;
}

bool IsNoteSounding16(int nPort, int nChannel, int nKey)
{
    SequencerGuard guard;
    if (nPort < 0 || nPort >= kSequencerPorts || nChannel < 0 || nChannel > 15 || nKey < 0 || nKey > 127)
        return false;
    return (State().channels[nPort * 16 + nChannel].noteMask[nKey / 32] & (1u << (nKey % 32))) != 0;
}

int SoundingNoteCount16(int nPort, int nChannel)
{
    SequencerGuard guard;
    if (nPort < 0 || nPort >= kSequencerPorts || nChannel < 0 || nChannel > 15)
        return 0;
    return State().channels[nPort * 16 + nChannel].soundingCount;
}

// ---------------------------------------------------------------------------
// MIDI input: thru and recording.

namespace {

// Passed to midiInOpen and handed back to InputProc, where it decides between plain thru and the
// record handler.
constexpr DWORD_PTR kThruInstance = 0;
constexpr DWORD_PTR kRecordInstance = 1;

// One more than the device count because port 0 is the Mapper. The cap of 32 keeps both the port
// table and the mask shifts in range.
UINT OutputPortLimit()
{
    return std::min<UINT>(MidiOutGetNumDevs16() + 1, kSequencerPorts);
}

// Sends a received message unchanged to the thru ports.
void ThruSend(std::uint32_t message)
{
    const std::uint32_t mask = State().thruMask;
    for (UINT nPort = 0; nPort < OutputPortLimit(); ++nPort) {
        if (mask & (1u << nPort))
            SendToPort(int(nPort), message);
    }
}

// A handle that is not among the open inputs counts as input 0.
int InputIndex(HMIDIIN hInput)
{
    const SequencerState& s = State();
    for (UINT i = 0; i < s.inputCount; ++i) {
        if (s.inputs[i] == hInput)
            return int(i);
    }
    return 0;
}

void EchoWhileRecording(std::uint32_t message)
{
    SequencerState& s = State();
    std::uint32_t word = message & 0xFFFFFF;
    const int status = int(word & 0xFF);
    // The thru channel replaces the low 4 bits of channel messages only: 0x90 with channel 3
    // becomes 0x93. From 0xF0 on those bits are part of the status and must stay.
    if (s.thruChannel != 255 && status >= 0x80 && status < 0xF0)
        word = (word & ~0xFu) | std::uint32_t(s.thruChannel & 0xF);
    if (s.thruPort != 255) {
        SendToPort(s.thruPort, word);
        return;
    }
    for (int nPort = 0; nPort < s.openPortCount; ++nPort)
        SendToPort(nPort, word);
}

void InputProc(HMIDIIN hInput, UINT_PTR wMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1, DWORD_PTR dwParam2)
{
    // Open, close and other notices of the device are ignored. For short messages the first
    // parameter is the packed message and the second its time in milliseconds since the input was
    // started.
    if (wMsg != MIM_DATA)
        return;
    if (dwInstance == kThruInstance) {
        ThruSend(std::uint32_t(dwParam1));
        return;
    }
    SequencerGuard guard;
    HandleInput(true, hInput, std::uint32_t(dwParam1), std::int32_t(dwParam2));
}

void CloseInputs()
{
    SequencerState& s = State();
    for (HMIDIIN& h : s.inputs) {
        if (!h)
            continue;
        midiInStop(h);
        midiOutReset(reinterpret_cast<HMIDIOUT>(h));
        midiOutClose(reinterpret_cast<HMIDIOUT>(h));
        h = nullptr;
    }
}

// Opens the inputs of the mask (bit shift 0 for recording, 1 for thru).
int OpenInputs(std::uint32_t mask, int shift, DWORD_PTR instance)
{
    SequencerState& s = State();
    int started = 0;
    for (UINT i = 0; i < s.inputCount; ++i) {
        // For thru, bit i + 1 stands for input i, so mask 2 opens input 0; for recording it is
        // mask 1. An input that is already open is passed over and not counted.
        if (!(mask & (1u << (i + UINT(shift)))) || s.inputs[i])
            continue;
        HMIDIIN h = nullptr;
        if (midiInOpen(&h, i, reinterpret_cast<DWORD_PTR>(&InputProc), instance, CALLBACK_FUNCTION) != 0)
            continue;
        if (midiInStart(h) != 0) {
            midiOutClose(reinterpret_cast<HMIDIOUT>(h));
            continue;
        }
        // The handle is stored only once the input has started, so a filled slot means a running
        // input.
        s.inputs[i] = h;
        ++started;
    }
    return started;
}

// The record handler: open notices (no message) and data notices. Notices
// that name no input (the record end, the start notice) record nothing of
// their own but the record end's stop.
void HandleInput(bool bNamesInput, HMIDIIN hInput, std::uint32_t message, std::int32_t timeMs)
{
    SequencerState& s = State();
    // Inputs opened for recording do not reach the thru branch of InputProc, so their echo is sent
    // from here.
    if (s.thruMask != 0 && message != 0)
        ThruSend(message);
    const int status = int(message & 0xFF);
    if (status >= 0xF0) {
        // System messages are not recorded, apart from stop. Under external sync clock, start and
        // continue drive the song time and return here.
        if (s.externalSync) {
            switch (status) {
            case 0xF8:
                if (s.externalRunning) {
                    // The tick runs at the present external time and the step is added afterwards,
                    // so the first clock after a start plays time 0.
                    RunTick(false, Clock() - s.startOffset);
                    s.externalClockMs += std::int32_t(s.externalClockStep);
                }
                return;
            case 0xFA:
                // Start rewinds to 0, while continue (0xFB) resumes from the time that was
                // reached.
                s.externalClockMs = 0;
                s.recordBase = 0;
                s.externalRunning = true;
                return;
            case 0xFB:
                s.externalRunning = true;
                return;
            case 0xFC:
                s.externalRunning = false;
                break;
            default:
                return;
            }
        } else if (status != 0xFC) {
            return;
        }
    }
    // Runs once, on the first message or on the start notice. The offset is chosen so that this
    // moment becomes the record start: a message at 3000 with a start of 1000 gives an offset of
    // 2000, and 3000 - 2000 is 1000 again.
    if (s.startOnInput) {
        EnableSound16(s.portMask);
        if (s.periodMs != 0)
            StartTimer16(s.periodMs, s.measureMs, s.beatMs, s.externalClockStep, s.startTicks, s.pWnd, s.playBuffer,
                         s.flags, s.portMask);
        s.recordOffset = s.externalSync ? s.externalClockMs : timeMs - s.recordStartMs;
        s.startOnInput = false;
    }
    // Set after StartTimer16 on purpose, since that call places the song clock by the play buffer
    // and recording needs it placed by the input's time.
    s.startOffset = s.recordOffset + s.recordBase;
    if (message == 0)
        return;
    std::uint32_t word = message & 0xFFFFFF;
    std::int32_t v = (s.externalSync ? s.externalClockMs : timeMs) - s.recordOffset;
    if (bNamesInput) {
        word |= std::uint32_t(InputIndex(hInput)) << 24;
        // A message past the end is replaced by a stop at the end itself. The echo below still
        // sends the message as received.
        if (v > s.recordEndMs) {
            word = 0xFC;
            v = s.recordEndMs;
        }
        if (s.soundEnabled && s.echoWhileRecording)
            EchoWhileRecording(message);
    }
    CircularEventBuffer* pBuf = BufferFromHandle(s.recordBuffer);
    if (!pBuf)
        return;
    SequencerEvent event;
    event.time = std::uint32_t(SequencerMsToTicks(v));
    // Both directions get the same word, so a recorded event does the same when played backwards.
    event.message = event.reverseMessage = word;
    PutEvent16(s.recordBuffer, &event);
    // One notice covers all events that arrive until its pending flag is cleared.
    if (!pBuf->pendingInputEvent) {
        pBuf->pendingInputEvent = 1;
        Post(SequencerNoticeKind::InputEvent, 0, 0);
    }
}

} // namespace

int StartEcho16(std::uint32_t inputMask, std::uint32_t outputMask)
{
    SequencerGuard guard;
    SequencerState& s = State();
    // While recording, the inputs are already open and HandleInput does the echo, so only the
    // outputs are opened.
    if (!s.recording)
        OpenInputs(inputMask, 1, kThruInstance);
    for (UINT nPort = 0; nPort < OutputPortLimit(); ++nPort) {
        if ((outputMask & (1u << nPort)) && !PortOpen(int(nPort)) && !Output()->Open(int(nPort)))
            return 0;
    }
    // The masks are stored only when all outputs are open. The saved copies let StopRecord16 start
    // the echo again after a recording.
    s.thruMask = s.savedOutputMask = outputMask;
    s.savedInputMask = inputMask;
    return 1;
}

int StopEcho16()
{
    SequencerGuard guard;
    SequencerState& s = State();
    // During a recording the inputs must stay open, so just the saved masks are cleared, which
    // keeps StopRecord16 from restarting the echo.
    if (s.recording) {
        s.savedInputMask = s.savedOutputMask = 0;
    } else {
        CloseInputs();
        for (UINT nPort = 0; nPort < OutputPortLimit(); ++nPort)
            Output()->Close(int(nPort));
    }
    s.thruMask = 0;
    return 1;
}

int StartRecord16(std::uint32_t periodMs, QWidget* pWnd, std::uint64_t playBuffer, std::uint64_t recordBuffer,
                  std::int32_t startTicks, std::int32_t endTicks, int waitForInput, std::uint32_t inputMask)
{
    SequencerGuard guard;
    SequencerState& s = State();
    StopRecord16();
    // Inputs opened for thru fill the slots that OpenInputs needs and would not reach the record
    // handler, so the echo is ended first. StopEcho16 clears the thru mask; the masks are put back
    // for HandleInput and for the restart in StopRecord16.
    if (s.thruMask != 0) {
        const std::uint32_t input = s.savedInputMask;
        const std::uint32_t output = s.savedOutputMask;
        StopEcho16();
        s.savedInputMask = input;
        s.savedOutputMask = output;
        s.thruMask = output;
    } else {
        s.savedInputMask = s.savedOutputMask = 0;
    }
    s.recordStartMs = startTicks == -1 ? 0 : SequencerTicksToMs(startTicks);
    s.recordEndMs = endTicks == -1 || endTicks == 0x7FFFFFFF ? 0x7FFFFFFF : SequencerTicksToMs(endTicks);
    s.playBuffer = playBuffer;
    s.recordBuffer = recordBuffer;
    s.periodMs = periodMs;
    s.pWnd = pWnd;
    s.inputMask = inputMask;
    s.startOnInput = waitForInput != 0;
    s.recordEndHandled = false;
    s.lastMs = 0;
    ResetAnchors();
    if (CircularEventBuffer* pBuf = BufferFromHandle(recordBuffer)) {
        pBuf->pendingPeriod = 0;
        SetPending_WM_TAKENEVENT16(recordBuffer, 0);
    }
    s.recordBase = 0;
    s.startOffset = s.recordOffset = -s.recordStartMs;
    // If inputs are asked for and none can be opened, the call fails and recording stays false. A
    // mask of 0 records without any input, for messages that arrive through command 0x9E.
    if (inputMask != 0) {
        if (OpenInputs(inputMask, 0, kRecordInstance) == 0)
            return 0;
        s.recording = true;
    } else {
        s.recording = true;
        s.recordBase = Clock();
    }
    if (!waitForInput && !s.externalSync) {
        // Without waiting, the flag and a notice with message 0 take the same path as a first
        // input message would: ports and timer start, and nothing is recorded.
        s.startOnInput = true;
        HandleInput(false, nullptr, 0, Clock() - s.recordBase);
    }
    return s.recording ? 1 : 0;
}

void StopRecord16()
{
    SequencerGuard guard;
    SequencerState& s = State();
    const bool bWasRecording = s.recording;
    if (bWasRecording) {
        // The inputs close and the flag falls before StartEcho16, which opens inputs for thru only
        // when no recording is on and their slots are empty.
        CloseInputs();
        s.recording = false;
    }
    s.externalRunning = false;
    if (bWasRecording && s.savedOutputMask != 0)
        StartEcho16(s.savedInputMask, s.savedOutputMask);
}

bool IsRecording16()
{
    SequencerGuard guard;
    return State().recording;
}

} // namespace bv
