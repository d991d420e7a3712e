// File bytes, short messages and data reading of the channel events, the
// system-exclusive events and notes.
#include "MIDI/MidiByteBuffer.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiSysExEvents.h"
#include "MIDI/MidiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace bv;

namespace midi_event_bytes_test {

using ByteList = std::vector<int>;

// Compares events with literal bytes in both directions: events are set up through their setters
// and written out, or filled by reading a byte list and then queried. Make creates the events and
// the fixture keeps them, outside any measure, so no score or undo history takes part. The
// fixture's single instrument supplies channel, port, transposition and mute state. Events that
// point to it pick up its current settings when they are written, so a test can change the
// instrument after attaching events and compare again.
ByteList Written(const CMidiTrackEvent& event, int nMode = MIDI_MODE_PLAYED)
{
    MidiByteBuffer buffer;
    // A non-fatal check, because gtest's ASSERT macros cannot be used in a function that returns a
    // value. After a failed write the bytes gathered so far are still returned and compared.
    EXPECT_TRUE(event.WriteSmf(buffer, nMode));
    ByteList bytes;
    for (BYTE b : buffer.ToVector())
        bytes.push_back(b);
    return bytes;
}

// Each value is cut to its low eight bits. Values from 128 to 255 pass through unchanged, which
// the clamping rows of the reading test depend on.
MidiByteVector Data(std::initializer_list<int> values)
{
    MidiByteVector bytes;
    for (int v : values)
        bytes.push_back(static_cast<BYTE>(v));
    return bytes;
}

// Detached events with an instrument of a test document.
class MidiEventBytesTest : public ::testing::Test
{
protected:
    // Channel 3 is chosen so that an attached event shows it in the low half of its status byte:
    // 0xE0 becomes 0xE3, while an event without an instrument stays at 0xE0.
    MidiEventBytesTest()
    {
        miditest::UseResourceStrings();
        m_pInstrument = m_doc.Instruments().CreateInstrument();
        m_pInstrument->SetChannel(3);
        m_pInstrument->SetPort(0);
        m_pInstrument->SetTransposition(0);
    }

    // The fixture owns the event, so the returned pointer stays valid until the test ends and must
    // not be deleted by the caller.
    template <typename T, typename... Args>
    T* Make(Args&&... args)
    {
        auto event = std::make_unique<T>(std::forward<Args>(args)...);
        // Taken before the move, which leaves the unique_ptr empty.
        T* p = event.get();
        m_events.push_back(std::move(event));
        return p;
    }

    miditest::TestMidiDocument m_doc;
    CMidiInstrument* m_pInstrument = nullptr;
    // Declared after m_doc, so the events are destroyed before the document that created their
    // instrument.
    std::vector<std::unique_ptr<CMidiTrackEvent>> m_events;
};

TEST_F(MidiEventBytesTest, ChannelEventsWriteTheirOwnStatusAndDataBytes)
{
    struct Case
    {
        const char* name;
        std::function<CMidiTrackEvent*()> make;
        ByteList bytes;
    };
    // A bend is shifted by 8192 into 14 bits and written low seven bits first. -8192 gives 0 and
    // bytes 00 00, 8191 gives 16383 and 7F 7F, and 0 gives 8192, which is 64 * 128, so 00 40.
    const Case cases[] = {
        {"bend -8192", [&] { auto* p = Make<CMidiPitchBend>(1); p->SetBend(-8192); return p; }, {0xE0, 0x00, 0x00}},
        {"bend 8191", [&] { auto* p = Make<CMidiPitchBend>(1); p->SetBend(8191); return p; }, {0xE0, 0x7F, 0x7F}},
        {"bend 0", [&] { auto* p = Make<CMidiPitchBend>(1); return p; }, {0xE0, 0x00, 0x40}},
        {"bend channel 3",
         [&] {
             auto* p = Make<CMidiPitchBend>(1);
             p->SetInstrument(m_pInstrument);
             return p;
         },
         {0xE3, 0x00, 0x40}},
        {"controller 1 MSB 64 LSB 5",
         [&] {
             auto* p = Make<CMidiControlEvent>(1);
             p->SetController(1);
             // The shift binds tighter than the or, so this is 8197. The file bytes carry only the
             // upper part, 0x40; the 5 does not appear in them.
             p->SetControlValue(64 << 7 | 5);
             return p;
         },
         {0xB0, 0x01, 0x40}},
        {"controller 64 keeps 7 bits",
         [&] {
             auto* p = Make<CMidiControlEvent>(1);
             p->SetController(64);
             // 511 lies beyond a seven-bit value, and this controller has no second part to take
             // the rest, so one data byte of 127 is written.
             p->SetControlValue(0x1FF);
             return p;
         },
         {0xB0, 0x40, 0x7F}},
        {"channel pressure",
         [&] {
             auto* p = Make<CMidiChannelPressure>(1);
             p->SetPressure(90);
             p->SetInstrument(m_pInstrument);
             return p;
         },
         {0xD3, 90}},
        {"program change",
         [&] {
             auto* p = Make<CMidiProgramChange>(1);
             p->SetProgram(19);
             return p;
         },
         {0xC0, 19}},
        {"key pressure",
         [&] {
             auto* p = Make<CMidiKeyPressure>(1);
             p->SetKey(60);
             p->SetPressure(33);
             return p;
         },
         {0xA0, 60, 33}},
        {"sysex", [&] { auto* p = Make<CMidiSysExEvent>(1); p->SetDataBytes(Data({0x7E, 0x7F, 0x09, 0x01, 0xF7})); return p; },
         {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
        {"empty sysex", [&] { return Make<CMidiSysExEvent>(1); }, {0xF0, 0x00}},
        {"song position",
         [&] {
             // A system-common message is written as an 0xF7 block whose length counts the type
             // byte too: F2 10 20 makes length 3. The bytes handed to SetDataBytes therefore begin
             // with the type.
             auto* p = Make<CMidiSysCommon>(1, 0xF2);
             p->SetDataBytes(Data({0xF2, 0x10, 0x20}));
             return p;
         },
         {0xF7, 0x03, 0xF2, 0x10, 0x20}},
        {"tune request", [&] { return Make<CMidiSysCommon>(1, 0xF6); }, {0xF7, 0x01, 0xF6}},
    };
    // Each event is built only when its row is reached. The check is non-fatal, so the rows after
    // a failing one still run.
    for (const Case& c : cases)
        EXPECT_EQ(Written(*c.make()), c.bytes) << c.name;
}

TEST_F(MidiEventBytesTest, CoarseControllerKeepsFourteenBitsAndSendsTheLsbAsSecondMessage)
{
    auto* p = Make<CMidiControlEvent>(1);
    p->SetController(1);
    // The setter returns the stored value: 64 * 128 + 5 = 8197, with nothing lost from the lower
    // seven bits.
    EXPECT_EQ(p->SetControlValue(64 << 7 | 5), 8197);
    EXPECT_EQ(p->GetMessageCount(), 1);
    // The message count stays 1, yet index 2 delivers the lower part. The status is in the lowest
    // byte, then the controller, 1 + 32 = 33, then the value 5.
    const DWORD dwLsb = p->GetShortMessage(2);
    EXPECT_EQ(dwLsb & 0xFF, 0xB0u);
    EXPECT_EQ((dwLsb >> 8) & 0xFF, 33u);
    EXPECT_EQ((dwLsb >> 16) & 0xFF, 5u);
    EXPECT_EQ(p->GetShortMessage(-1), 0u);

    // Replaces only the lower seven bits: 8192 + 127 = 8319.
    p->SetDataByte(0x7F);
    EXPECT_EQ(p->GetControlValue(), 64 << 7 | 0x7F);
    // Setting the upper part also clears the lower one. The result is 3 * 128 = 384, not 384 + 127
    // = 511.
    p->SetCoarseByte(3);
    EXPECT_EQ(p->GetControlValue(), 384);
}

TEST_F(MidiEventBytesTest, ControllerParametersFollowTheValueWidth)
{
    auto* pCoarse = Make<CMidiControlEvent>(1);
    pCoarse->SetController(1);
    pCoarse->SetControlValue(64 << 7 | 5);
    // Indices count from zero and the value starts at index 5. A 14-bit controller fills 5 and 6,
    // with 8197 shown as 64 and 5; a seven-bit one ends at 5, which makes its count 6.
    EXPECT_EQ(pCoarse->GetParamCount(), 7);
    EXPECT_EQ(pCoarse->GetParamLabel(5), CString("MSB"));
    EXPECT_EQ(pCoarse->GetParamLabel(6), CString("LSB"));
    EXPECT_EQ(pCoarse->GetParamText(5, 0), CString("64"));
    EXPECT_EQ(pCoarse->GetParamText(6, 0), CString("5"));
    EXPECT_EQ(pCoarse->GetParamText(0, 0), CString("@ Modulation"));

    auto* pSustain = Make<CMidiControlEvent>(2);
    pSustain->SetController(64);
    pSustain->SetControlValue(127);
    EXPECT_EQ(pSustain->GetParamCount(), 6);
    EXPECT_EQ(pSustain->GetParamLabel(5), CString("Value"));
    EXPECT_EQ(pSustain->GetParamText(5, 0), CString("127"));
}

TEST_F(MidiEventBytesTest, MutedVolumeIsWrittenAsZeroAndKeepsItsValue)
{
    auto* p = Make<CMidiControlEvent>(1);
    p->SetController(7);
    p->SetControlValue(100 << 7);
    p->SetInstrument(m_pInstrument);
    auto* pPan = Make<CMidiControlEvent>(2);
    pPan->SetController(10);
    pPan->SetControlValue(100 << 7);
    pPan->SetInstrument(m_pInstrument);
    EXPECT_EQ(Written(*p), (ByteList{0xB3, 7, 100}));

    m_pInstrument->SetMute(true);
    // Mute is looked up at write time, so the event needs no call of its own. The stored 12800
    // stays as it was, as the next check shows.
    EXPECT_EQ(Written(*p), (ByteList{0xB3, 7, 0}));
    EXPECT_EQ(p->GetControlValue(), 100 << 7);
    // The pan controller has the same value and the same muted instrument but is written in full,
    // so the mute acts on controller 7 and not on controller 10.
    EXPECT_EQ(Written(*pPan), (ByteList{0xB3, 10, 100}));
}

TEST_F(MidiEventBytesTest, TransposedKeysAreClampedInTheFileOnly)
{
    // 120 + 12 = 132 is above the key range and is written as 127. With the 10 set further down,
    // the note reaches 130 and ends at 127 as well.
    m_pInstrument->SetTransposition(12);
    auto* pPressure = Make<CMidiKeyPressure>(1);
    pPressure->SetKey(120);
    pPressure->SetPressure(5);
    pPressure->SetInstrument(m_pInstrument);
    EXPECT_EQ(Written(*pPressure), (ByteList{0xA3, 127, 5}));

    m_pInstrument->SetTransposition(10);
    auto* pNote = Make<CMidiNote>(2, 120, 90, 0, 60);
    pNote->SetInstrument(m_pInstrument);
    // Gives the note two different velocities, so the two writes below show that the mode picks
    // between them: 90 as played and 70 as notated.
    pNote->SetNotatedOnVelocity(70);
    EXPECT_EQ(Written(*pNote), (ByteList{0x93, 127, 90}));
    EXPECT_EQ(Written(*pNote, MIDI_MODE_NOTATED), (ByteList{0x93, 127, 70}));
    MidiByteBuffer end;
    // The end of a note is written by a separate call. Its key has to be transposed and clamped
    // like the start, or the note-off would not match the note-on in the file.
    ASSERT_TRUE(pNote->WriteSmfEnd(end, MIDI_MODE_PLAYED));
    EXPECT_EQ(end.ToVector(), Data({0x83, 127, 90}));
    // Playback keeps the untransposed key.
    EXPECT_EQ((pNote->GetShortMessage(1) >> 8) & 0x7F, 120u);
    EXPECT_EQ(pNote->GetShortMessage(1) & 0xFF, 0x93u);
    // For a note, index -1 yields the note-off message; for a controller the same index yields 0.
    EXPECT_EQ(pNote->GetShortMessage(-1) & 0xFF, 0x83u);
}

TEST_F(MidiEventBytesTest, ReadsDataBytesBack)
{
    struct Case
    {
        const char* name;
        std::function<CMidiEvent*()> make;
        MidiByteVector input;
        std::function<void(CMidiEvent*)> check;
    };
    // Controller 0 takes its byte as the upper part, so 3 becomes 3 * 128 = 384, while controller
    // 40 keeps 3. Bend bytes 00 40 give 64 * 128 - 8192 = 0.
    const Case cases[] = {
        {"controller 0 MSB", [&] { return Make<CMidiControlEvent>(1); }, Data({0, 3}),
         [](CMidiEvent* p) { EXPECT_EQ(static_cast<CMidiControlEvent*>(p)->GetControlValue(), 384); }},
        {"controller 40 value", [&] { return Make<CMidiControlEvent>(1); }, Data({40, 3}),
         [](CMidiEvent* p) { EXPECT_EQ(static_cast<CMidiControlEvent*>(p)->GetControlValue(), 3); }},
        {"pitch bend", [&] { return Make<CMidiPitchBend>(1); }, Data({0x00, 0x40}),
         [](CMidiEvent* p) { EXPECT_EQ(static_cast<CMidiPitchBend*>(p)->GetBend(), 0); }},
        {"pitch bend low", [&] { return Make<CMidiPitchBend>(1); }, Data({0x00, 0x00}),
         [](CMidiEvent* p) { EXPECT_EQ(static_cast<CMidiPitchBend*>(p)->GetBend(), -8192); }},
        {"key pressure clamps", [&] { return Make<CMidiKeyPressure>(1); }, Data({0x85, 9}),
         [](CMidiEvent* p) {
             // 0x85 is 133 and is limited to 127; masking to seven bits would have given 5.
             EXPECT_EQ(static_cast<CMidiKeyPressure*>(p)->GetKey(), 127);
             EXPECT_EQ(static_cast<CMidiKeyPressure*>(p)->GetPressure(), 9);
         }},
        {"note", [&] { return Make<CMidiNote>(1, MIDI_STATUS_NOTE_ON); }, Data({60, 100}),
         [](CMidiEvent* p) {
             auto* pNote = static_cast<CMidiNote*>(p);
             EXPECT_EQ(pNote->GetKey(), 60);
             EXPECT_EQ(pNote->GetOnVelocity(), 100);
             EXPECT_EQ(pNote->GetStatus(), MIDI_STATUS_NOTE_ON);
         }},
        {"velocity 0 is a note-off", [&] { return Make<CMidiNote>(1, MIDI_STATUS_NOTE_ON); }, Data({60, 0}),
         [](CMidiEvent* p) {
             auto* pNote = static_cast<CMidiNote*>(p);
             // A note-on with velocity 0 turns into a note-off while reading, and both velocities
             // become 64 instead of keeping the 0.
             EXPECT_EQ(pNote->GetStatus(), MIDI_STATUS_NOTE_OFF);
             EXPECT_EQ(pNote->GetOnVelocity(), 64);
             EXPECT_EQ(pNote->GetNotatedOnVelocity(), 64);
         }},
        {"note bytes above 127", [&] { return Make<CMidiNote>(1, MIDI_STATUS_NOTE_ON); }, Data({200, 255}),
         [](CMidiEvent* p) {
             EXPECT_EQ(static_cast<CMidiNote*>(p)->GetKey(), 127);
             EXPECT_EQ(static_cast<CMidiNote*>(p)->GetOnVelocity(), 127);
         }},
    };
    for (const Case& c : cases) {
        // The checks inside the lambdas carry no row name of their own, so the trace adds it to
        // their failure messages.
        SCOPED_TRACE(c.name);
        CMidiEvent* p = c.make();
        MidiByteBuffer reader(c.input);
        ASSERT_TRUE(p->ReadData(reader));
        // Reading must use up exactly the event's own bytes; in a longer stream, a leftover byte
        // would be taken for the start of the next item.
        EXPECT_EQ(reader.GetRemaining(), 0);
        c.check(p);
    }

    auto* pProgram = Make<CMidiProgramChange>(1);
    MidiByteBuffer empty;
    EXPECT_FALSE(pProgram->ReadData(empty));
}

TEST_F(MidiEventBytesTest, SystemCommonKeepsItsTypeInFrontOfTheData)
{
    auto* p = Make<CMidiSysCommon>(1, 0xF2);
    p->SetDataBytes(Data({0xF2, 0x10, 0x20}));
    EXPECT_EQ(p->GetDataBytes(), Data({0xF2, 0x10, 0x20}));
    EXPECT_EQ(p->GetRawData(), Data({0x10, 0x20}));
    EXPECT_EQ(p->GetParamText(0, 0), CString("Song Position"));
    // The first byte replaces the type given at construction, so the same object changes from 0xF2
    // to 0xF3 and its displayed name follows.
    p->SetDataBytes(Data({0xF3, 0x05}));
    EXPECT_EQ(p->GetSubType(), 0xF3);
    EXPECT_EQ(p->GetRawData(), Data({0x05}));
    EXPECT_EQ(p->GetParamText(0, 0), CString("Song Selection"));

    // A type without a name of its own falls back to a general text and has no message to send.
    auto* pUnknown = Make<CMidiSysCommon>(2, 0xF9);
    EXPECT_EQ(pUnknown->GetParamText(0, 0), CString("Simple"));
    EXPECT_EQ(pUnknown->GetMessageCount(), 0);
}

TEST_F(MidiEventBytesTest, SystemBlocksReadOnlyWhatRemains)
{
    // A length past the end is refused before anything is allocated.
    auto* pSysEx = Make<CMidiSysExEvent>(1);
    // Known contents, so that a refused read can be seen to leave the event untouched.
    pSysEx->SetDataBytes(Data({1, 2}));
    MidiByteBuffer shortReader(Data({0x7E, 0x7F}));
    EXPECT_FALSE(pSysEx->ReadData(0x0FFFFFFF, shortReader));
    EXPECT_FALSE(pSysEx->ReadData(-1, shortReader));
    EXPECT_EQ(pSysEx->GetRawData(), Data({1, 2}));
    // The refused reads consumed nothing, which is why the same reader can serve the valid read of
    // two bytes that follows.
    EXPECT_EQ(shortReader.GetPosition(), 0);

    ASSERT_TRUE(pSysEx->ReadData(2, shortReader));
    EXPECT_EQ(pSysEx->GetRawData(), Data({0x7E, 0x7F}));

    // An empty block is valid; a system-common event keeps its type.
    MidiByteBuffer none;
    ASSERT_TRUE(pSysEx->ReadData(0, none));
    EXPECT_TRUE(pSysEx->GetRawData().empty());
    auto* pCommon = Make<CMidiSysCommon>(2, 0xF8);
    ASSERT_TRUE(pCommon->ReadData(0, none));
    EXPECT_EQ(pCommon->GetSubType(), 0xF8);

    MidiByteBuffer typed(Data({0xF1, 0x33}));
    // The length counts the type byte: of the two bytes, 0xF1 becomes the type and only 0x33 is
    // left as data.
    ASSERT_TRUE(pCommon->ReadData(2, typed));
    EXPECT_EQ(pCommon->GetSubType(), 0xF1);
    EXPECT_EQ(pCommon->GetRawData(), Data({0x33}));
}

TEST_F(MidiEventBytesTest, StatusNamesAndControllerNamesComeFromTheStringTable)
{
    // These texts are compared letter for letter with the string table, so a spelling changed
    // there must be changed here too.
    EXPECT_EQ(MidiStatusName(0xF7), CString("System Exclusive"));
    EXPECT_EQ(MidiStatusName(0xD0), CString("Channel Presure"));
    EXPECT_EQ(MidiStatusName(0xA0), CString("Poly. key press."));
    EXPECT_TRUE(MidiStatusName(0x85).IsEmpty());

    // Numbers outside the controller range still get a name: -4 has the name of controller 0, and
    // 300 also yields a text, not an empty string.
    const std::pair<int, const char*> names[] = {
        {0, "@ Bank"},
        {23, "@ Undefined"},
        {70, "@ Ctrl1 (Variation)"},
        {84, "@ Portamento Ctrl"},
        {96, "@ Data increment"},
        {101, "@ Pegistered MSB"},
        {121, "~ Reset All Contr."},
        {-4, "@ Bank"},
        {300, "~ Poly Mode On"},
    };
    for (const auto& [n, text] : names)
        EXPECT_EQ(MidiControllerName(n), CString(text)) << n;
}

TEST_F(MidiEventBytesTest, PortOutsideTheTableContributesNothingToTheStatusWord)
{
    auto* p = Make<CMidiChannelPressure>(1);
    p->SetInstrument(m_pInstrument);
    m_pInstrument->SetPort(5);
    // The port goes into the top byte, 5 << 24, above the status 0xD0 + 3. A port of -1 must leave
    // that byte zero; shifted as it is, it would fill it with ones.
    EXPECT_EQ(p->GetStatusWord(1), 0x050000D3u);
    m_pInstrument->SetPort(-1);
    EXPECT_EQ(p->GetStatusWord(1), 0x000000D3u);
}

} // namespace midi_event_bytes_test
