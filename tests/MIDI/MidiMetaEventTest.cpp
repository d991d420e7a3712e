// Meta events: the type catalogue of the factory, their file bytes, data
// bytes and reading, texts, lyrics, tempo, time and key signatures.
#include "MIDI/MidiByteBuffer.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiEventFactory.h"
#include "MIDI/MidiMetaEvents.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiParams.h"
#include "MIDI/MidiSysExEvents.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTestSupport.h"
#include "MIDI/MidiTextEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

using namespace bv;

namespace midi_meta_event_test {

// Takes ints so that characters and values above 0x7F, such as 0xFD, can stand in one list; the
// cast keeps the low eight bits of each.
MidiByteVector Data(std::initializer_list<int> values)
{
    MidiByteVector bytes;
    for (int v : values)
        bytes.push_back(static_cast<BYTE>(v));
    return bytes;
}

// Serialises one event in played mode into a fresh buffer, so the bytes hold no delta time before
// the event. EXPECT_TRUE doesn't stop the test, so whatever was written is still returned and
// compared.
MidiByteVector Written(const CMidiTrackEvent& event)
{
    MidiByteBuffer buffer;
    EXPECT_TRUE(event.WriteSmf(buffer, MIDI_MODE_PLAYED));
    return buffer.ToVector();
}

// A sequence of one part with four 4/4 systems and one track besides the
// conductor track.
class MidiMetaEventTest : public ::testing::Test
{
protected:
    // The label expectations compare against resource strings, so these are set up before a test
    // body runs.
    MidiMetaEventTest() : m_doc(1, 4, 2) { miditest::UseResourceStrings(); }

    // Index 1 skips the conductor track, which holds index 0.
    CMidiTrack* Track() const { return m_doc.Midi().GetPart(0)->GetTrack(1); }
    CMidiMeasure* Measure(int n) const { return Track()->GetMeasure(n); }
    CMidiSystem* System(int n) const { return m_doc.Midi().GetPart(0)->GetSystem(n); }

    // Takes the next object id from the document and narrows the factory's result to T. T may be
    // the base class when a test needs only the virtual interface. The caller owns the event until
    // it releases it.
    template <typename T>
    std::unique_ptr<T> Create(int nStatus, int nSubType)
    {
        return std::unique_ptr<T>(dynamic_cast<T*>(CreateMidiTrackEvent(m_doc.Midi().NextObjectId(), nStatus, nSubType)));
    }

    // Mutable so that the const accessors above can still reach the model for changes.
    mutable miditest::MidiModelFixtureDoc m_doc;
};

TEST(MidiEventFactoryTest, StatusAndMetaTypeChooseTheClass)
{
    // The first two fields go into the factory, the last two are what must come out. The sub type
    // is listed apart from the kind because an event need not report the kind it was asked for.
    struct Case
    {
        int status;
        int kind;
        // A type_info can't be copied, so the row holds a reference; the object it names lives
        // until the program ends.
        const std::type_info& type;
        int subType;
    };
    // For channel events the kind doesn't choose the class: a note asked for with kind 7 reports
    // sub type 0, and a control event reports -1. Under 0xF7 the kind 0xF2 selects a system common
    // event. For 0xFF the kind is the meta type; text types run up to 0x09, while 0x0A already
    // gives plain data.
    const Case cases[] = {
        {0x90, 7, typeid(CMidiNote), 0},
        {0xA0, 0, typeid(CMidiKeyPressure), 0},
        {0xB0, 0, typeid(CMidiControlEvent), -1},
        {0xC0, 0, typeid(CMidiProgramChange), 0},
        {0xD0, 0, typeid(CMidiChannelPressure), 0},
        {0xE0, 0, typeid(CMidiPitchBend), 0},
        {0xF0, 0, typeid(CMidiSysExEvent), 0xF0},
        {0xF7, 0xF2, typeid(CMidiSysCommon), 0xF2},
        {0xFF, 0x00, typeid(CMidiMetaNumber), 0x00},
        {0xFF, 0x20, typeid(CMidiMetaNumber), 0x20},
        {0xFF, 0x21, typeid(CMidiMetaNumber), 0x21},
        {0xFF, 0x01, typeid(CMidiMetaText), 0x01},
        {0xFF, 0x06, typeid(CMidiMetaText), 0x06},
        {0xFF, 0x09, typeid(CMidiMetaText), 0x09},
        {0xFF, 0x02, typeid(CMidiCopyrightText), 0x02},
        {0xFF, 0x03, typeid(CMidiTrackNameText), 0x03},
        {0xFF, 0x04, typeid(CMidiInstrumentNameText), 0x04},
        {0xFF, 0x05, typeid(CMidiLyricText), 0x05},
        {0xFF, 0x2F, typeid(CMidiMetaEOT), 0x2F},
        {0xFF, 0x51, typeid(CMidiTempo), 0x51},
        {0xFF, 0x54, typeid(CMidiMetaSMPTE), 0x54},
        {0xFF, 0x58, typeid(CMidiTimeSignature), 0x58},
        {0xFF, 0x59, typeid(CMidiMetaKeySignature), 0x59},
        {0xFF, 0x0A, typeid(CMidiMetaData), 0x0A},
        {0xFF, 0x7F, typeid(CMidiMetaData), 0x7F},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CMidiTrackEvent> event(CreateMidiTrackEvent(42, c.status, c.kind));
        // Must be fatal, since the next line dereferences the pointer to get its dynamic type.
        ASSERT_TRUE(event) << std::hex << c.status << " " << c.kind;
        EXPECT_EQ(typeid(*event), c.type) << std::hex << c.status << " " << c.kind;
        EXPECT_EQ(event->GetId(), 42);
        EXPECT_EQ(event->GetStatus(), c.status);
        EXPECT_EQ(event->GetSubType(), c.subType);
    }
    // Statuses without a class give null instead of a default event. 0xF1 is refused as a status
    // although 0xF2 is accepted as a kind under 0xF7.
    for (int nStatus : {0x80, 0x00, 0xF1, 0xFE})
        EXPECT_EQ(CreateMidiTrackEvent(1, nStatus, 0), nullptr) << nStatus;
}

TEST_F(MidiMetaEventTest, MetaEventsWriteTheirBytes)
{
    miditest::UseResourceStrings();
    struct Case
    {
        const char* name;
        // A function rather than a finished event, so that each one is built inside the loop,
        // under the trace that names its case.
        std::function<std::unique_ptr<CMidiTrackEvent>()> make;
        MidiByteVector bytes;
        const char* statusText;
    };
    // Expected bytes are 0xFF, the type, the data length, then the data. A new tempo event holds
    // 07 A1 20, which is 500000 microseconds or 120 BPM. A time signature outside any measure
    // falls back to 4/4, written as 4 and the power 2.
    const Case cases[] = {
        {"sequence number", [&] { return Create<CMidiTrackEvent>(0xFF, 0x00); }, Data({0xFF, 0x00, 0x02, 0x00, 0x00}),
         "# Number"},
        {"channel prefix",
         [&] {
             auto p = Create<CMidiMetaNumber>(0xFF, 0x20);
             // The meta type fixes the width of a number: one byte here, two for type 0x00 and
             // four for type 0x33 below.
             p->StoreValue(3);
             return std::unique_ptr<CMidiTrackEvent>(std::move(p));
         },
         Data({0xFF, 0x20, 0x01, 0x03}), "# Channel Prefix"},
        {"four-byte number",
         [&] {
             // Built directly instead of through the factory. The value goes out high byte first.
             auto p = std::make_unique<CMidiMetaNumber>(1, 0x33, 0);
             p->StoreValue(0x01020304);
             return std::unique_ptr<CMidiTrackEvent>(std::move(p));
         },
         Data({0xFF, 0x33, 0x04, 0x01, 0x02, 0x03, 0x04}), "# Undefined"},
        {"smpte",
         [&] {
             auto p = Create<CMidiMetaSMPTE>(0xFF, 0x54);
             p->StoreOffset(1, 2, 3, 4, 5);
             return std::unique_ptr<CMidiTrackEvent>(std::move(p));
         },
         Data({0xFF, 0x54, 0x05, 0x01, 0x02, 0x03, 0x04, 0x05}), "# SMPTE Offset"},
        {"sequencer specific",
         [&] {
             auto p = Create<CMidiMetaData>(0xFF, 0x7F);
             // The leading zeros belong to the data and must survive, so the length is 3.
             p->AssignData(Data({0x00, 0x00, 0x41}));
             return std::unique_ptr<CMidiTrackEvent>(std::move(p));
         },
         Data({0xFF, 0x7F, 0x03, 0x00, 0x00, 0x41}), "# Sequencer Specyfic"},
        {"empty data", [&] { return Create<CMidiTrackEvent>(0xFF, 0x60); }, Data({0xFF, 0x60, 0x00}), "# Undefined"},
        {"marker",
         [&] {
             auto p = Create<CMidiMetaText>(0xFF, 0x06);
             p->SetText(CString("Verse"));
             return std::unique_ptr<CMidiTrackEvent>(std::move(p));
         },
         Data({0xFF, 0x06, 0x05, 'V', 'e', 'r', 's', 'e'}), "# Marker"},
        {"end of track", [&] { return Create<CMidiTrackEvent>(0xFF, 0x2F); }, Data({0xFF, 0x2F, 0x00}),
         "# End of Track"},
        {"new tempo", [&] { return Create<CMidiTrackEvent>(0xFF, 0x51); }, Data({0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}),
         "# Tempo"},
        {"key signature",
         [&] {
             auto p = Create<CMidiMetaKeySignature>(0xFF, 0x59);
             // Three flats are written as a signed byte: 256 - 3 = 253, or 0xFD.
             p->SetKey(-3);
             p->SetMode(1);
             return std::unique_ptr<CMidiTrackEvent>(std::move(p));
         },
         Data({0xFF, 0x59, 0x02, 0xFD, 0x01}), "# Key Signature"},
        {"detached time signature", [&] { return Create<CMidiTrackEvent>(0xFF, 0x58); },
         Data({0xFF, 0x58, 0x04, 0x04, 0x02, 0x78, 0x08}), "# Time Signature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CMidiTrackEvent> event = c.make();
        ASSERT_TRUE(event);
        EXPECT_EQ(Written(*event), c.bytes);
        EXPECT_EQ(event->GetParamText(0, 0), CString(c.statusText));
    }
}

TEST_F(MidiMetaEventTest, DataBytesRoundTripThroughReadData)
{
    auto smpte = Create<CMidiMetaSMPTE>(0xFF, 0x54);
    smpte->SetDataBytes(Data({1, 2, 3, 4, 5}));
    EXPECT_EQ(smpte->GetHours(), 1);
    EXPECT_EQ(smpte->GetMinutes(), 2);
    EXPECT_EQ(smpte->GetSeconds(), 3);
    EXPECT_EQ(smpte->GetFrames(), 4);
    EXPECT_EQ(smpte->GetFractionalFrames(), 5);
    EXPECT_EQ(smpte->GetDataBytes(), Data({1, 2, 3, 4, 5}));
    // Four bytes can't fill the five fields, so the call changes nothing and the earlier offset
    // remains.
    smpte->SetDataBytes(Data({9, 9, 9, 9}));
    EXPECT_EQ(smpte->GetDataBytes(), Data({1, 2, 3, 4, 5}));

    auto number = Create<CMidiMetaNumber>(0xFF, 0x00);
    // A sequence number takes two bytes. With a stated length of 3 it still reads only 12 34 and
    // leaves the third byte in the buffer for the caller.
    MidiByteBuffer three(Data({0x12, 0x34, 0x56}));
    ASSERT_TRUE(number->ReadData(3, three));
    EXPECT_EQ(number->GetNumber(), 0x1234u);
    EXPECT_EQ(three.GetRemaining(), 1);
    // One byte is too short for this number, so reading fails and the old value stays.
    MidiByteBuffer one(Data({0x01}));
    EXPECT_FALSE(number->ReadData(1, one));
    EXPECT_EQ(number->GetNumber(), 0x1234u);

    auto data = Create<CMidiMetaData>(0xFF, 0x7F);
    MidiByteBuffer reader(Data({0x00, 0x00, 0x41}));
    ASSERT_TRUE(data->ReadData(3, reader));
    EXPECT_EQ(Written(*data), Data({0xFF, 0x7F, 0x03, 0x00, 0x00, 0x41}));
    // A stated length far beyond the buffer must fail before the stored bytes are touched.
    MidiByteBuffer shortReader(Data({0x01}));
    EXPECT_FALSE(data->ReadData(0x7FFFFFFF, shortReader));
    EXPECT_EQ(data->GetData(), Data({0x00, 0x00, 0x41}));
    // Length zero is valid and clears the data, unlike a failed read, which keeps it.
    MidiByteBuffer empty;
    ASSERT_TRUE(data->ReadData(0, empty));
    EXPECT_TRUE(data->GetData().empty());

    auto key = Create<CMidiMetaKeySignature>(0xFF, 0x59);
    // 0xFA read as a signed byte is 250 - 256 = -6, shown as six flats.
    key->SetDataBytes(Data({0xFA, 0x01}));
    EXPECT_EQ(key->GetKey(), -6);
    EXPECT_EQ(key->GetMode(), 1);
    EXPECT_EQ(key->GetParamText(5, 0), CString("6 b"));
    EXPECT_EQ(key->GetParamText(6, 0), CString("minor"));
    // Nine sharps lie outside the range of -7 to 7 and are clamped to 7.
    key->SetDataBytes(Data({0x09, 0x00}));
    EXPECT_EQ(key->GetKey(), 7);
    EXPECT_EQ(key->GetParamText(6, 0), CString("major"));

    auto tempo = Create<CMidiTempo>(0xFF, 0x51);
    EXPECT_EQ(tempo->GetParamText(5, 0), CString("120"));
    // 0x0F4240 is 1000000 microseconds per quarter, so 60 BPM.
    tempo->SetDataBytes(Data({0x0F, 0x42, 0x40}));
    EXPECT_EQ(tempo->GetMicrosecondsPerQuarter(), 1000000);
    EXPECT_EQ(tempo->GetBpm(), 60);
    // A tempo needs three bytes; two are ignored.
    tempo->SetDataBytes(Data({0x01, 0x02}));
    EXPECT_EQ(tempo->GetMicrosecondsPerQuarter(), 1000000);
}

TEST_F(MidiMetaEventTest, TimeSignatureShowsAndSetsItsSystem)
{
    // The event takes its values from the system of its measure, so this is set on the system, not
    // on the event.
    System(1)->SetTimeSignature(6, 8, 24, 8);
    auto owned = Create<CMidiTimeSignature>(0xFF, 0x58);
    // The measure receives the bare pointer, so the smart pointer must let go first or it would
    // delete an event still in the track.
    CMidiTimeSignature* pEvent = owned.release();
    Measure(1)->AddEvent(pEvent);
    // Asks for a later position on purpose: the played offset stays 0, at the start of the
    // measure.
    pEvent->SetTimes(480, 480);
    EXPECT_EQ(pEvent->GetPlayedOffset(), 0);
    EXPECT_EQ(Written(*pEvent), Data({0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08}));
    EXPECT_EQ(pEvent->GetMessageCount(), 1);
    // Below the top byte 0x93 come the numerator 06 and the denominator as a power of two, 03 for
    // 8. The parameter text shows the 8 itself.
    EXPECT_EQ(pEvent->GetShortMessage(1), 0x93060300u);
    EXPECT_EQ(pEvent->GetParamText(6, 0), CString("8"));

    // Read from a file: the system takes the values; zero parts are read but not applied.
    MidiByteBuffer reader(Data({0x03, 0x02, 0x18, 0x08, 0x00, 0x02, 0x18, 0x08, 0x05, 0x09, 0x18, 0x08}));
    // The buffer holds three messages of four bytes. The first, 03 02, means 3 over 2^2, so 3/4.
    ASSERT_TRUE(pEvent->ReadData(4, reader));
    EXPECT_EQ(System(1)->GetNumerator(), 3);
    EXPECT_EQ(System(1)->GetDenominator(), 4);
    // Numerator 0 is not applied, yet its four bytes are consumed so that the next message starts
    // in the right place.
    ASSERT_TRUE(pEvent->ReadData(4, reader));
    EXPECT_EQ(reader.GetPosition(), 8);
    // The power 9 would mean a denominator of 512; this too is consumed without changing the 3/4.
    ASSERT_TRUE(pEvent->ReadData(4, reader));
    EXPECT_EQ(reader.GetPosition(), 12);
    EXPECT_EQ(System(1)->GetNumerator(), 3);
    EXPECT_EQ(System(1)->GetDenominator(), 4);
    EXPECT_GT(System(1)->GetLength(), 0);
    MidiByteBuffer shortReader(Data({0x03, 0x02, 0x18}));
    EXPECT_FALSE(pEvent->ReadData(3, shortReader));
}

TEST_F(MidiMetaEventTest, InstrumentNameWritesAChannelPrefixFirst)
{
    CMidiInstrument* pInstrument = m_doc.Instruments().CreateInstrument();
    pInstrument->SetChannel(9);
    pInstrument->SetName(CString("Drums"));
    auto name = Create<CMidiInstrumentNameText>(0xFF, 0x04);
    name->SetInstrument(pInstrument);
    // Channel 9 goes out as a complete prefix event, followed by a zero delta time and then the
    // name event. The data bytes alone leave the prefix out.
    EXPECT_EQ(Written(*name), Data({0xFF, 0x20, 0x01, 0x09, 0x00, 0xFF, 0x04, 0x05, 'D', 'r', 'u', 'm', 's'}));
    EXPECT_EQ(name->GetDataBytes(), Data({'D', 'r', 'u', 'm', 's'}));

    // The text read becomes the linked instrument's name.
    MidiByteBuffer reader(Data({'B', 'a', 's', 's'}));
    ASSERT_TRUE(name->ReadData(4, reader));
    EXPECT_EQ(pInstrument->GetName(), CString("Bass"));
    // Without an instrument there is no channel to write, so the prefix disappears, while the
    // event keeps the text it read last.
    name->SetInstrument(nullptr);
    EXPECT_EQ(Written(*name), Data({0xFF, 0x04, 0x04, 'B', 'a', 's', 's'}));
}

TEST_F(MidiMetaEventTest, TextsReadTheirLengthOrNothing)
{
    auto text = Create<CMidiMetaText>(0xFF, 0x01);
    MidiByteBuffer reader(Data({'a', 'b'}));
    // A negative length is an error, whereas a length beyond the buffer is accepted below with an
    // empty text.
    EXPECT_FALSE(text->ReadData(-1, reader));
    // Five bytes are asked for and two are there: none is consumed, so the next read still starts
    // at 'a'.
    ASSERT_TRUE(text->ReadData(5, reader));
    EXPECT_TRUE(text->GetMetaText().IsEmpty());
    EXPECT_EQ(reader.GetPosition(), 0);
    ASSERT_TRUE(text->ReadData(2, reader));
    EXPECT_EQ(text->GetMetaText(), CString("ab"));
}

TEST(MidiLyricTest, UnlinkedTextsGiveTheirSyllable)
{
    struct Case
    {
        const char* text;
        const char* syllable;
        char kind;
    };
    // A final '-' or space is cut off and becomes the kind; without one the kind is '-'. Empty
    // text gives "_" as a placeholder, and a lone space stays as the syllable instead of being cut
    // to nothing.
    const Case cases[] = {
        {"la-", "la", '-'}, {"la ", "la", ' '}, {"", "_", ' '}, {"a", "a", '-'}, {" ", " ", ' '},
    };
    for (const Case& c : cases) {
        CMidiLyricText lyric(1);
        lyric.SetText(CString(c.text));
        // With no note linked, the time comes from the event's own offset and the duration is 0.
        lyric.SetPlayedOffset(30);
        const TimedLyric timed = lyric.GetTimedLyric();
        EXPECT_EQ(timed.m_syllable.m_strText, CString(c.syllable)) << '"' << c.text << '"';
        EXPECT_EQ(timed.m_syllable.m_chKind, c.kind) << '"' << c.text << '"';
        EXPECT_EQ(timed.m_nTime, 30);
        EXPECT_EQ(timed.m_nDuration, 0);
    }
}

TEST(MidiTempoTest, ConversionsAndCommandWords)
{
    EXPECT_EQ(MicrosecondsPerQuarterToBpm(500000), 120);
    // Zero and negative tempos give 0 instead of a division by zero or a negative rate.
    EXPECT_EQ(MicrosecondsPerQuarterToBpm(0), 0);
    EXPECT_EQ(MicrosecondsPerQuarterToBpm(-5), 0);
    // 60000000 / 61 is about 983606.56, so the result is cut off, not rounded.
    EXPECT_EQ(MicrosecondsPerQuarterToBpm(61), 983606);
    // The command goes into the top byte and the value into the lower 24 bits: 500000 is 0x07A120.
    EXPECT_EQ(MakeSequencerCommand24(0x89, 500000), 0x8907A120u);
    EXPECT_EQ(MidiDenominatorPower(8), 3);
    EXPECT_EQ(MidiDenominatorPower(1), 0);
    // Zero is no power of two and gives 0, the same result as a denominator of 1.
    EXPECT_EQ(MidiDenominatorPower(0), 0);

    CMidiTempo tempo(1);
    // Zero BPM is stored as 0 microseconds, matching the conversion the other way.
    tempo.SetBpm(0);
    EXPECT_EQ(tempo.GetMicrosecondsPerQuarter(), 0);
    tempo.SetBpm(60);
    EXPECT_EQ(tempo.GetMicrosecondsPerQuarter(), 1000000);
    EXPECT_EQ(tempo.GetShortMessage(1), MakeSequencerCommand24(0x89, 1000000));
}

} // namespace midi_meta_event_test
