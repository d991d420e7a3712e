// The Standard MIDI File reader: formats, the RMID wrapper, running status,
// note pairing, controllers, programs, time signatures, every error and the
// limits that keep hostile files bounded.
#include "MidiTestSupport.h"
#include "SmfTestBytes.h"

#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiFileReader.h"
#include "MIDI/MidiFileWriter.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiMetaEvents.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiSysExEvents.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTextEvents.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>

using namespace bv;
using namespace smftest;

namespace {

struct NoteRow
{
    int track;
    int time;
    int duration;
    int key;
    int velocity;
    int offVelocity;
    int channel;
    bool operator==(const NoteRow&) const = default;
};

std::ostream& operator<<(std::ostream& os, const NoteRow& n)
{
    return os << "{t" << n.track << " @" << n.time << " d" << n.duration << " k" << n.key << " v" << n.velocity
              << " off" << n.offVelocity << " ch" << n.channel << "}";
}

// Every track event of the sequence, tracks numbered across parts.
template <class Fn>
void ForEachEvent(CMidi& midi, Fn&& fn)
{
    int nTrack = 0;
    for (int p = 0; p < midi.GetPartCount(); ++p) {
        CMidiPart* pPart = midi.GetPart(p);
        for (int t = 0; t < pPart->GetTrackCount(); ++t, ++nTrack) {
            for (CMidiMeasure* m = pPart->GetTrack(t)->GetFirstMeasure(); m; m = m->GetNext()) {
                for (CMidiTrackEvent* e : m->GetEvents())
                    fn(nTrack, e);
            }
        }
    }
}

std::vector<NoteRow> Notes(CMidi& midi)
{
    std::vector<NoteRow> rows;
    ForEachEvent(midi, [&](int nTrack, CMidiTrackEvent* e) {
        auto* n = dynamic_cast<CMidiNote*>(e);
        if (!n || n->GetPreviousPiece())
            return;
        rows.push_back({nTrack, n->GetPlayTime(), n->GetTotalDuration(0), n->GetKey(), n->GetOnVelocity(),
                        n->GetLastPiece()->GetOffVelocity(), n->GetInstrument() ? n->GetInstrument()->GetChannel() : -1});
    });
    return rows;
}

template <class T>
std::vector<T*> EventsOf(CMidi& midi)
{
    std::vector<T*> out;
    ForEachEvent(midi, [&](int, CMidiTrackEvent* e) {
        if (auto* p = dynamic_cast<T*>(e))
            out.push_back(p);
    });
    return out;
}

class MidiFileReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { miditest::UseResourceStrings(); }

    bool Read(const Bytes& bytes)
    {
        reader = std::make_unique<MidiFileReader>(bytes);
        return reader->Read(doc.Midi());
    }
    CString Error() const { return reader->GetErrorText(); }
    CString Message(UINT nId) const
    {
        CString s;
        s.LoadString(nId);
        return s;
    }

    miditest::TestMidiDocument doc;
    std::unique_ptr<MidiFileReader> reader;
};

// A format 1 file: conductor with tempo and 3/4, one track with two notes
// on channel 0 and a controller.
Bytes Format1()
{
    return File(1, 120,
                {Cat({Meta(0, 0x03, Text("Song")), Meta(0, 0x51, {0x07, 0xA1, 0x20}), Meta(0, 0x58, {2, 2, 24, 8}),
                      EndOfTrack(720)}),
                 Cat({Meta(0, 0x03, Text("Piano")), {0x00, 0xC0, 0x05}, {0x00, 0x90, 60, 100}, {0x78, 0x80, 60, 40},
                      {0x00, 0xB0, 0x07, 90}, {0x00, 0x90, 64, 80}, {0x81, 0x70, 0x80, 64, 0}, EndOfTrack(0)})});
}

} // namespace

TEST_F(MidiFileReaderTest, ReadsFormat1IntoOnePartWithItsTracks)
{
    ASSERT_TRUE(Read(Format1())) << Error().GetString();
    CMidi& midi = doc.Midi();
    ASSERT_EQ(midi.GetPartCount(), 1);
    EXPECT_EQ(midi.GetPart(0)->GetTrackCount(), 2);
    EXPECT_EQ(midi.GetDivision(), 120);
    EXPECT_EQ(midi.GetFileFormat(), 1);
    EXPECT_EQ(midi.GetPart(0)->GetTrack(1)->GetName(), CString("Piano"));
    EXPECT_EQ(Notes(midi), (std::vector<NoteRow>{{1, 0, 120, 60, 100, 40, 0}, {1, 120, 240, 64, 80, 64, 0}}));
    CMidiSystem* pFirst = midi.GetPart(0)->GetFirstSystem();
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->GetNumerator(), 2);
    EXPECT_EQ(pFirst->GetDenominator(), 4);
    EXPECT_EQ(pFirst->GetLength(), 240);
    // The note of 240 ticks from 120 crosses the barline at 240.
    const std::vector<CMidiNote*> pieces = EventsOf<CMidiNote>(midi);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[2]->GetPreviousPiece(), pieces[1]);
    ASSERT_EQ(EventsOf<CMidiTempo>(midi).size(), 1u);
    EXPECT_EQ(EventsOf<CMidiTempo>(midi)[0]->GetMicrosecondsPerQuarter(), 500000);
}

TEST_F(MidiFileReaderTest, RmidWrapperReadsLikeTheBareFile)
{
    const Bytes bare = Format1();
    // An odd-sized chunk before "data" is followed by its pad byte.
    Bytes body = Cat({Id("RMID"), Id("LIST"), U32LE(3), {'a', 'b', 'c', 0}, Id("data"),
                      U32LE(static_cast<unsigned>(bare.size())), bare});
    const Bytes wrapped = Cat({Id("RIFF"), U32LE(static_cast<unsigned>(body.size())), body});
    ASSERT_TRUE(Read(bare));
    const std::vector<NoteRow> expected = Notes(doc.Midi());
    ASSERT_TRUE(Read(wrapped)) << Error().GetString();
    EXPECT_EQ(Notes(doc.Midi()), expected);
    EXPECT_EQ(doc.Midi().GetPart(0)->GetTrackCount(), 2);

    // A wrapper without "RMID" or without "data" fails with no text.
    Bytes noRmid = wrapped;
    noRmid[8] = 'X';
    EXPECT_FALSE(Read(noRmid));
    EXPECT_TRUE(Error().IsEmpty());
    const Bytes noData = Cat({Id("RIFF"), U32LE(12), Id("RMID"), Id("LIST"), U32LE(0)});
    EXPECT_FALSE(Read(noData));
    EXPECT_EQ(doc.Midi().GetPartCount(), 0);
}

TEST_F(MidiFileReaderTest, TrackCountZeroSucceedsWithoutParts)
{
    ASSERT_TRUE(Read(Header(1, 0, 96)));
    EXPECT_EQ(doc.Midi().GetPartCount(), 0);
    EXPECT_EQ(doc.Midi().GetDivision(), 96);
}

TEST_F(MidiFileReaderTest, Format0PutsEveryChannelInOneTrackWithItsInstruments)
{
    const Bytes file = File(0, 120, {Cat({{0x00, 0x90, 60, 90}, {0x00, 0x91, 62, 91}, {0x00, 0x99, 36, 92},
                                          {0x60, 0x80, 60, 0}, {0x00, 0x81, 62, 0}, {0x00, 0x89, 36, 0},
                                          EndOfTrack()})});
    ASSERT_TRUE(Read(file)) << Error().GetString();
    CMidi& midi = doc.Midi();
    ASSERT_EQ(midi.GetPartCount(), 1);
    EXPECT_EQ(midi.GetPart(0)->GetTrackCount(), 1);
    EXPECT_EQ(midi.GetFileFormat(), 0);
    EXPECT_EQ(Notes(midi), (std::vector<NoteRow>{{0, 0, 96, 60, 90, 64, 0}, {0, 0, 96, 62, 91, 64, 1},
                                                 {0, 0, 96, 36, 92, 64, 9}}));
    ASSERT_EQ(doc.Instruments().GetCount(), 3);
    int nPercussion = 0;
    for (CMidiInstrument* p : doc.Instruments().GetInstruments()) {
        EXPECT_TRUE(p->IsFixedChannel());
        EXPECT_EQ(p->GetProgram(), 0);
        if (p->IsPercussion()) {
            ++nPercussion;
            EXPECT_EQ(p->GetChannel(), 9);
        }
    }
    EXPECT_EQ(nPercussion, 1);
}

TEST_F(MidiFileReaderTest, Format2GivesOnePartPerTrack)
{
    const Bytes track = Cat({{0x00, 0x90, 60, 90}, {0x10, 0x80, 60, 0}, EndOfTrack()});
    ASSERT_TRUE(Read(File(2, 120, {track, track, track})));
    EXPECT_EQ(doc.Midi().GetPartCount(), 3);
    EXPECT_EQ(doc.Midi().GetFileFormat(), 1);
    EXPECT_EQ(Notes(doc.Midi()).size(), 3u);
}

TEST_F(MidiFileReaderTest, NoteOffsPairWithTheLatestNoteOn)
{
    struct Case
    {
        const char* name;
        Bytes events;
        std::vector<NoteRow> notes;
    };
    const std::vector<Case> cases = {
        {"velocity 0 note-on ends with 64",
         {0x00, 0x90, 60, 100, 0x40, 60, 0},
         {{0, 0, 64, 60, 100, 64, 0}}},
        {"note-off velocity 0 gives 64",
         {0x00, 0x90, 60, 100, 0x40, 0x80, 60, 0},
         {{0, 0, 64, 60, 100, 64, 0}}},
        {"two on, two off: the first off ends the second note",
         {0x00, 0x90, 60, 100, 0x10, 60, 50, 0x10, 0x80, 60, 11, 0x10, 60, 22},
         {{0, 0, 48, 60, 100, 22, 0}, {0, 16, 16, 60, 50, 11, 0}}},
        {"a note-off without an open note is ignored",
         {0x00, 0x80, 61, 10, 0x00, 0x90, 60, 100, 0x08, 0x80, 60, 30},
         {{0, 0, 8, 60, 100, 30, 0}}},
        {"key and velocity above 127 read as 127",
         {0x00, 0x90, 0xFF, 0xF0, 0x08, 0x80, 0x7F, 1},
         {{0, 0, 8, 127, 127, 1, 0}}},
        {"a note-off's key and velocity above 127 read as 127",
         {0x00, 0x90, 0x7F, 5, 0x08, 0x80, 0xFF, 0xF0},
         {{0, 0, 8, 127, 5, 127, 0}}},
        {"note-offs in running status on another channel's note",
         {0x00, 0x91, 60, 70, 0x00, 0x90, 60, 80, 0x04, 0x80, 60, 9, 0x04, 0x81, 60, 0, 0x00, 60, 3},
         {{0, 0, 8, 60, 70, 64, 1}, {0, 0, 4, 60, 80, 9, 0}}},
        {"a velocity 0 note-on's key above 127 ends key 127",
         {0x00, 0x90, 0x7F, 5, 0x08, 0x90, 0xFF, 0},
         {{0, 0, 8, 127, 5, 64, 0}}},
        {"a velocity 0 note-on without an open note is ignored",
         {0x00, 0x90, 61, 0, 0x00, 0x90, 60, 100, 0x08, 60, 0},
         {{0, 0, 8, 60, 100, 64, 0}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Read(File(0, 120, {Cat({c.events, EndOfTrack(1)})}))) << c.name;
        EXPECT_EQ(Notes(doc.Midi()), c.notes) << c.name;
    }
}

TEST_F(MidiFileReaderTest, EitherKindOfNoteOffNumbersTheLaterEventsAlike)
{
    // Each note-off takes an object id whether or not it ends a note, so
    // the controller behind it stands as far from the note's id either way.
    struct Case
    {
        const char* name;
        Bytes byNoteOff;
        Bytes byVelocity0;
    };
    const std::vector<Case> cases = {
        {"ending a note", {0x00, 0x90, 60, 100, 0x08, 0x80, 60, 64}, {0x00, 0x90, 60, 100, 0x08, 0x90, 60, 0}},
        {"ending nothing", {0x00, 0x90, 60, 100, 0x08, 0x80, 61, 64}, {0x00, 0x90, 60, 100, 0x08, 0x90, 61, 0}},
    };
    const auto controllerId = [this](const Bytes& events) {
        const Bytes controller = {0x00, 0xB0, 0x07, 90};
        EXPECT_TRUE(Read(File(0, 120, {Cat({events, controller, EndOfTrack(1)})})));
        const auto controls = EventsOf<CMidiControlEvent>(doc.Midi());
        const auto notes = EventsOf<CMidiNote>(doc.Midi());
        return controls.size() == 1 && notes.size() == 1 ? controls[0]->GetId() - notes[0]->GetId() : -1;
    };
    for (const Case& c : cases) {
        const int nId = controllerId(c.byNoteOff);
        EXPECT_GT(nId, 0) << c.name;
        EXPECT_EQ(controllerId(c.byVelocity0), nId) << c.name;
    }
}

TEST_F(MidiFileReaderTest, EndOfTrackEndsOpenNotesAndLaterBytesAreIgnored)
{
    ASSERT_TRUE(Read(File(0, 120, {Cat({{0x00, 0x90, 60, 70}, EndOfTrack(50), {0x00, 0x90, 62, 70}})})));
    EXPECT_EQ(Notes(doc.Midi()), (std::vector<NoteRow>{{0, 0, 50, 60, 70, 70, 0}}));
    ASSERT_NE(doc.Midi().GetPart(0)->GetTrack(0)->GetEndOfTrack(), nullptr);
    EXPECT_EQ(doc.Midi().GetPart(0)->GetTrack(0)->GetEndOfTrack()->GetPlayTime(), 50);

    // Without an end-of-track event a note never ended keeps no duration.
    ASSERT_TRUE(Read(File(0, 120, {Bytes{0x00, 0x90, 60, 70}})));
    EXPECT_EQ(Notes(doc.Midi()), (std::vector<NoteRow>{{0, 0, 0, 60, 70, 0, 0}}));
}

TEST_F(MidiFileReaderTest, AReaderReadAgainKeepsNothingOfItsEarlierRead)
{
    // A note-off for no open note, then a program and a note never ended:
    // the note stays open when the read ends.
    const Bytes bytes = File(0, 120, {Bytes{0x00, 0x80, 60, 64, 0x00, 0xC0, 0x05, 0x00, 0x90, 60, 70}});
    MidiFileReader once(bytes);
    ASSERT_TRUE(once.Read(doc.Midi()));
    const std::vector<NoteRow> first = Notes(doc.Midi());
    ASSERT_EQ(first, (std::vector<NoteRow>{{0, 0, 0, 60, 70, 0, 0}}));

    miditest::TestMidiDocument other;
    ASSERT_TRUE(once.Read(other.Midi()));
    // The second read's note-off ends nothing of the first sequence, and its
    // notes play on instruments of its own sequence.
    EXPECT_EQ(Notes(doc.Midi()), first);
    EXPECT_EQ(Notes(other.Midi()), first);
    const auto notes = EventsOf<CMidiNote>(other.Midi());
    ASSERT_EQ(notes.size(), 1u);
    ASSERT_NE(notes[0]->GetInstrument(), nullptr);
    EXPECT_EQ(notes[0]->GetInstrument()->GetList(), other.Midi().GetInstrumentList());
}

// Every track read holds exactly one end-of-track event, at its chunk's end,
// whatever the format (format 2 gives each chunk a part of its own).
TEST_F(MidiFileReaderTest, EveryTrackReadHoldsOneEndOfTrackAtItsEnd)
{
    const Bytes notes = Cat({{0x00, 0x90, 60, 70}, {0x30, 0x80, 60, 0}, {0x00, 0xFF, 0x01, 0x00}});
    for (const int nFormat : {0, 1, 2}) {
        SCOPED_TRACE(nFormat);
        ASSERT_TRUE(Read(nFormat == 0 ? File(0, 120, {Cat({notes, EndOfTrack(20)})})
                                      : File(nFormat, 120, {Cat({notes, EndOfTrack(20)}), Cat({notes, notes, EndOfTrack(5)})})));
        std::vector<int> ends;
        for (int p = 0; p < doc.Midi().GetPartCount(); ++p) {
            for (int t = 0; t < doc.Midi().GetPart(p)->GetTrackCount(); ++t) {
                const CMidiTrack* pTrack = doc.Midi().GetPart(p)->GetTrack(t);
                const CMidiTrackEvent* pEnd = pTrack->FindPreviousEvent(nullptr, MIDI_STATUS_META, 0x2F);
                ASSERT_NE(pEnd, nullptr);
                EXPECT_EQ(pEnd, pTrack->GetEndOfTrack());
                EXPECT_EQ(pTrack->FindPreviousEvent(pEnd, MIDI_STATUS_META, 0x2F), nullptr) << "a second end";
                ends.push_back(pEnd->GetPlayTime());
            }
        }
        EXPECT_EQ(ends, nFormat == 0 ? std::vector<int>({68}) : std::vector<int>({68, 101}));
    }
}

TEST_F(MidiFileReaderTest, RunningStatusSurvivesMetaAndSysEx)
{
    const Bytes events = Cat({{0x00, 0x90, 60, 100}, Meta(0, 0x01, Text("x")), {0x00, 0xF0, 0x02, 0x7E, 0xF7},
                              {0x00, 62, 100}, {0x10, 60, 0}, {0x00, 62, 0}, EndOfTrack()});
    ASSERT_TRUE(Read(File(0, 120, {events}))) << Error().GetString();
    EXPECT_EQ(Notes(doc.Midi()), (std::vector<NoteRow>{{0, 0, 16, 60, 100, 64, 0}, {0, 0, 16, 62, 100, 64, 0}}));
}

TEST_F(MidiFileReaderTest, CoarseAndFineControllersMergeOnlyAtOneTick)
{
    ASSERT_TRUE(Read(File(0, 120, {Cat({{0x00, 0xB0, 0, 3, 0x00, 32, 5}, EndOfTrack()})})));
    std::vector<CMidiControlEvent*> controls = EventsOf<CMidiControlEvent>(doc.Midi());
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0]->GetControlValue(), 389);

    ASSERT_TRUE(Read(File(0, 120, {Cat({{0x00, 0xB0, 0, 3, 0x01, 32, 5}, EndOfTrack()})})));
    controls = EventsOf<CMidiControlEvent>(doc.Midi());
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0]->GetControlValue(), 3 << 7);
    EXPECT_EQ(controls[1]->GetController(), 32);
    EXPECT_EQ(controls[1]->GetControlValue(), 5);
}

TEST_F(MidiFileReaderTest, ProgramChangeToAnotherProgramStartsANewInstrument)
{
    ASSERT_TRUE(Read(File(0, 120, {Cat({{0x00, 0xC3, 5, 0x00, 0x93, 60, 90, 0x10, 0x83, 60, 0},
                                        {0x00, 0xC3, 5}, EndOfTrack()})})));
    ASSERT_EQ(doc.Instruments().GetCount(), 2);
    CMidiInstrument* pUnused = doc.Instruments().GetInstruments().front();
    CMidiInstrument* pUsed = doc.Instruments().GetInstruments().back();
    EXPECT_EQ(pUnused->GetProgram(), 0);
    EXPECT_EQ(pUnused->GetUseCount(), 0);
    EXPECT_EQ(pUsed->GetProgram(), 5);
    EXPECT_EQ(pUsed->GetChannel(), 3);
    // Both program changes and the note use the program-5 instrument.
    EXPECT_EQ(pUsed->GetUseCount(), 3);
    for (CMidiProgramChange* p : EventsOf<CMidiProgramChange>(doc.Midi())) {
        EXPECT_EQ(p->GetInstrument(), pUsed);
        EXPECT_TRUE(p->FollowsInstrument());
    }
}

TEST_F(MidiFileReaderTest, TimeSignaturePastHalfItsMeasureStartsTheNext)
{
    // Division 480: a 4/4 measure is 1920 ticks.
    ASSERT_TRUE(Read(File(1, 480, {Cat({Meta(900, 0x58, {3, 2, 24, 8}), EndOfTrack(3000)})})));
    CMidiPart* pPart = doc.Midi().GetPart(0);
    EXPECT_EQ(pPart->GetFirstSystem()->GetNumerator(), 3);
    EXPECT_EQ(pPart->GetFirstSystem()->GetLength(), 1440);

    ASSERT_TRUE(Read(File(1, 480, {Cat({Meta(1000, 0x58, {3, 2, 24, 8}), EndOfTrack(3000)})})));
    pPart = doc.Midi().GetPart(0);
    EXPECT_EQ(pPart->GetFirstSystem()->GetNumerator(), 4);
    ASSERT_NE(pPart->GetFirstSystem()->GetNext(), nullptr);
    EXPECT_EQ(pPart->GetFirstSystem()->GetNext()->GetNumerator(), 3);
    EXPECT_EQ(pPart->GetFirstSystem()->GetNext()->GetStartTime(), 1920);

    // Numerator or denominator 0 is read but not applied.
    ASSERT_TRUE(Read(File(1, 480, {Cat({Meta(0, 0x58, {0, 2, 24, 8}), Meta(0, 0x58, {3, 9, 24, 8}), EndOfTrack(10)})})));
    EXPECT_EQ(doc.Midi().GetPart(0)->GetFirstSystem()->GetNumerator(), 4);
    EXPECT_EQ(doc.Midi().GetPart(0)->GetFirstSystem()->GetDenominator(), 4);
}

TEST_F(MidiFileReaderTest, ReadsEveryMetaTypeAndSystemMessage)
{
    const Bytes events = Cat({Meta(0, 0x00, {0x01, 0x02}), Meta(0, 0x01, Text("text")), Meta(0, 0x02, Text("(c)")),
                              Meta(0, 0x05, Text("la")), Meta(0, 0x06, Text("mark")), Meta(0, 0x07, Text("cue")),
                              Meta(0, 0x08, Text("prog")), Meta(0, 0x09, Text("dev")), Meta(0, 0x21, {0x01}),
                              Meta(0, 0x54, {1, 2, 3, 4, 5}), Meta(0, 0x59, {0xFD, 1}), Meta(0, 0x59, {0x0A, 0}),
                              Meta(0, 0x7F, {0x43, 0x10}), Meta(0, 0x60, {9, 9, 9}), Meta(0, 0x51, {}),
                              Meta(0, 0x20, {0x02}), Meta(0, 0x04, Text("Flute")),
                              // SysEx with and without its closing F7, an escape,
                              // and empty ones that are dropped.
                              {0x00, 0xF0, 0x03, 0x41, 0x10, 0xF7}, {0x00, 0xF0, 0x02, 0x41, 0x10},
                              {0x00, 0xF7, 0x02, 0xF8, 0x01}, {0x00, 0xF0, 0x00}, {0x00, 0xF7, 0x00},
                              EndOfTrack()});
    ASSERT_TRUE(Read(File(0, 120, {events}))) << Error().GetString();
    std::vector<int> metaTypes;
    for (CMidiMetaEvent* p : EventsOf<CMidiMetaEvent>(doc.Midi()))
        metaTypes.push_back(p->GetMetaType());
    EXPECT_EQ(metaTypes, (std::vector<int>{0x00, 0x01, 0x02, 0x05, 0x06, 0x07, 0x08, 0x09, 0x21, 0x54, 0x59, 0x59,
                                           0x7F, 0x60, 0x51, 0x20, 0x04, 0x2F}));
    const std::vector<CMidiMetaKeySignature*> keys = EventsOf<CMidiMetaKeySignature>(doc.Midi());
    EXPECT_EQ(keys[0]->GetKey(), -3);
    EXPECT_EQ(keys[1]->GetKey(), 7);
    EXPECT_EQ(EventsOf<CMidiTempo>(doc.Midi())[0]->GetMicrosecondsPerQuarter(), 500000) << "empty: defaults";
    EXPECT_EQ(EventsOf<CMidiMetaNumber>(doc.Midi())[0]->GetNumber(), 0x0102u);
    EXPECT_EQ(EventsOf<CMidiMetaData>(doc.Midi())[1]->GetData(), (MidiByteVector{9, 9, 9}));
    // The instrument name follows the channel prefix and names channel 2.
    CMidiInstrumentNameText* pName = EventsOf<CMidiInstrumentNameText>(doc.Midi())[0];
    ASSERT_NE(pName->GetInstrument(), nullptr);
    EXPECT_EQ(pName->GetInstrument()->GetChannel(), 2);
    EXPECT_EQ(pName->GetInstrument()->GetName(), CString("Flute"));

    std::vector<CMidiSysExEvent*> sysex = EventsOf<CMidiSysExEvent>(doc.Midi());
    ASSERT_EQ(sysex.size(), 3u);
    EXPECT_EQ(sysex[0]->GetRawData(), (MidiByteVector{0x41, 0x10, 0xF7}));
    EXPECT_EQ(sysex[1]->GetRawData(), (MidiByteVector{0x41, 0x10}));
    ASSERT_NE(dynamic_cast<CMidiSysCommon*>(sysex[2]), nullptr);
    EXPECT_EQ(sysex[2]->GetMessageType(), 0xF8);
    EXPECT_EQ(sysex[2]->GetRawData(), (MidiByteVector{0x01}));
}

TEST_F(MidiFileReaderTest, InstrumentNameBeforeAnyChannelIsNotLinked)
{
    ASSERT_TRUE(Read(File(0, 120, {Cat({Meta(0, 0x04, Text("Oboe")), EndOfTrack()})})));
    EXPECT_EQ(EventsOf<CMidiInstrumentNameText>(doc.Midi())[0]->GetInstrument(), nullptr);
}

TEST_F(MidiFileReaderTest, TracksMergeByTimeAndTheLastReadGoesOnFirst)
{
    // Three tracks with events at tick 0 and 10: at the start file order,
    // afterwards the order in which they were read stays.
    const Bytes t = Cat({{0x00, 0xB0, 0x07, 1}, {0x0A, 0xB0, 0x07, 2}, EndOfTrack()});
    ASSERT_TRUE(Read(File(1, 120, {t, t, t})));
    int nId = 0;
    std::vector<std::pair<int, int>> order; // (time, track) by object id
    std::map<int, std::pair<int, int>> byId;
    ForEachEvent(doc.Midi(), [&](int nTrack, CMidiTrackEvent* e) {
        if (dynamic_cast<CMidiControlEvent*>(e))
            byId[e->GetId()] = {e->GetPlayTime(), nTrack};
    });
    for (auto& [id, v] : byId) {
        order.push_back(v);
        nId = id;
    }
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {10, 2}, {10, 1}, {10, 0}}));
    (void)nId;
}

TEST_F(MidiFileReaderTest, ManyTracksMergeByTimeThenTheLastQueuedFirst)
{
    // Tracks of controllers with small deltas (many ties): the read order,
    // seen in the events' ids, against the rule itself: the earliest next
    // event; at one time the track queued last, at the start file order.
    // Uneven: tracks of 0 to 12 events, some chunks empty (no end event), so
    // tracks drop out at different times.
    struct Case
    {
        int nTracks;
        unsigned nSeed;
        bool bUneven = false;
    };
    for (const Case c : {Case{9, 1u}, Case{13, 2u}, Case{16, 3u}, Case{5, 4u}, Case{1, 5u, true}, Case{2, 6u, true},
                         Case{3, 7u, true}, Case{17, 8u, true}, Case{33, 9u, true}}) {
        std::mt19937 random(c.nSeed);
        const int kEvents = 12;
        std::vector<std::vector<int>> times(c.nTracks);
        std::vector<Bytes> bodies(c.nTracks);
        for (int t = 0; t < c.nTracks; ++t) {
            int nTime = 0;
            const int nCount = c.bUneven ? static_cast<int>(random() % (kEvents + 1)) : kEvents;
            if (nCount == 0 && random() % 2)
                continue; // an empty chunk
            for (int i = 0; i < nCount; ++i) {
                const unsigned nDelta = std::vector<unsigned>{0, 1, 2, 5}[random() % 4];
                nTime += static_cast<int>(nDelta);
                times[t].push_back(nTime);
                Append(bodies[t], Cat({VarLen(nDelta), {0xB0, 0x07, BYTE(i)}}));
            }
            Append(bodies[t], EndOfTrack());
        }
        Bytes file = Header(1, c.nTracks, 120);
        for (const Bytes& body : bodies)
            Append(file, Chunk("MTrk", body));
        ASSERT_TRUE(Read(file)) << c.nSeed;

        std::map<int, std::pair<int, int>> byId; // id -> (track, index in track)
        ForEachEvent(doc.Midi(), [&](int nTrack, CMidiTrackEvent* e) {
            if (auto* p = dynamic_cast<CMidiControlEvent*>(e))
                byId[e->GetId()] = {nTrack, p->GetControlValue() >> 7}; // coarse value
        });
        std::vector<std::pair<int, int>> read;
        for (const auto& entry : byId)
            read.push_back(entry.second);

        struct Queued
        {
            int nTrack, nNext;
            long nStamp;
        };
        std::vector<Queued> queue;
        for (int t = 0; t < c.nTracks; ++t) {
            if (!times[t].empty())
                queue.push_back({t, 0, -t});
        }
        std::vector<std::pair<int, int>> expected;
        for (long nStamp = 1; !queue.empty(); ++nStamp) {
            auto due = std::min_element(queue.begin(), queue.end(), [&](const Queued& a, const Queued& b) {
                const int ta = times[a.nTrack][a.nNext], tb = times[b.nTrack][b.nNext];
                return ta < tb || (ta == tb && a.nStamp > b.nStamp);
            });
            expected.push_back({due->nTrack, due->nNext});
            if (++due->nNext == static_cast<int>(times[due->nTrack].size()))
                queue.erase(due);
            else
                due->nStamp = nStamp;
        }
        EXPECT_EQ(read, expected) << c.nTracks << " tracks, seed " << c.nSeed;
    }
}

TEST_F(MidiFileReaderTest, ErrorsNameTheirTextAndLeaveNoParts)
{
    struct Case
    {
        const char* name;
        Bytes file;
        UINT error;
        int position; // -1: not checked
    };
    const Bytes good = Format1();
    const std::vector<Case> cases = {
        {"data byte first in a track", File(0, 120, {Bytes{0x00, 0x40, 0x40}}), 311, 23},
        {"status F1", File(0, 120, {Bytes{0x00, 0xF1, 0x00}}), 311, 23},
        {"no MThd", Cat({Id("MThx"), U32(6), {0, 0, 0, 1, 0, 120}}), 24674, -1},
        {"header shorter than 6", Chunk("MThd", {0, 0, 0, 1}), 24674, -1},
        {"division 0", Header(0, 1, 0), 24674, -1},
        {"too few bytes", Bytes{'M', 'T', 'h'}, 24668, -1},
        {"header body cut", Cat({Id("MThd"), U32(6), {0, 1, 0}}), 312, -1},
        {"fewer track chunks than declared", Cat({Header(1, 3, 120), Chunk("MTrk", EndOfTrack())}), 310, -1},
        {"track chunk longer than the file", Cat({Header(0, 1, 120), Id("MTrk"), U32(40), EndOfTrack()}), 312, -1},
        {"delta cut", File(0, 120, {Bytes{0x00, 0x90, 60, 10, 0x81}}), 312, -1},
        {"channel event cut", File(0, 120, {Bytes{0x00, 0x90, 60}}), 312, -1},
        // The key is read; the position stays behind it.
        {"note-on cut after its key", File(0, 120, {Bytes{0x00, 0x90, 60}}), 312, 25},
        {"note-on cut before its key", File(0, 120, {Bytes{0x00, 0x90}}), 312, 24},
        {"controller cut after its number", File(0, 120, {Bytes{0x00, 0xB0, 7}}), 312, 25},
        {"note-off cut", File(0, 120, {Bytes{0x00, 0x90, 60, 10, 0x10, 0x80, 60}}), 312, -1},
        {"meta length past the end", File(0, 120, {Bytes{0x00, 0xFF, 0x01, 0x20, 'a'}}), 312, -1},
        {"sysex length past the end", File(0, 120, {Bytes{0x00, 0xF0, 0x05, 1, 2}}), 312, -1},
        {"meta length cut", File(0, 120, {Bytes{0x00, 0xFF, 0x01, 0x81}}), 312, -1},
        // Quantities cut after two bytes are read up to the end.
        {"delta cut after two bytes", File(0, 120, {Bytes{0x00, 0x90, 60, 10, 0x81, 0x81}}), 312, 28},
        {"meta length cut after two bytes", File(0, 120, {Bytes{0x00, 0xFF, 0x01, 0x81, 0x81}}), 312, 27},
    };
    for (const Case& c : cases) {
        miditest::BuildParts(doc.Midi(), 1, 1, 2);
        EXPECT_FALSE(Read(c.file)) << c.name;
        EXPECT_EQ(Error(), Message(c.error)) << c.name;
        if (c.position >= 0) {
            EXPECT_EQ(reader->GetPosition(), c.position) << c.name;
        }
        EXPECT_EQ(doc.Midi().GetPartCount(), 0) << c.name;
    }
}

TEST_F(MidiFileReaderTest, UnknownChunksWhereATrackIsDueAreSkipped)
{
    const Bytes file = Cat({Header(1, 1, 120), Chunk("XFIH", {1, 2, 3}),
                            Chunk("MTrk", Cat({{0x00, 0x90, 60, 1, 0x05, 0x80, 60, 0}, EndOfTrack()}))});
    ASSERT_TRUE(Read(file)) << Error().GetString();
    EXPECT_EQ(Notes(doc.Midi()).size(), 1u);
}

TEST_F(MidiFileReaderTest, MeaninglessMetaLengthsFailWithoutText)
{
    // A tempo shorter than three bytes: the event cannot read itself.
    EXPECT_FALSE(Read(File(0, 120, {Cat({Meta(0, 0x51, {1, 2}), EndOfTrack()})})));
    EXPECT_EQ(doc.Midi().GetPartCount(), 0);
}

TEST_F(MidiFileReaderTest, HugeDeltasDropTheTrackAndTheReadGoesOn)
{
    // The second track's time passes the 32-bit range; the third needs more
    // systems than allowed. Both keep what was read before.
    const Bytes overflow = Cat({{0x00, 0x90, 60, 1, 0x05, 0x80, 60, 0}, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 61, 1},
                                EndOfTrack()});
    const Bytes far = Cat({{0x00, 0x90, 62, 1, 0x05, 0x80, 62, 0}, {0x9F, 0xFF, 0xFF, 0x7F, 0x90, 63, 1},
                           EndOfTrack()});
    const Bytes fine = Cat({{0x00, 0x90, 64, 1, 0x05, 0x80, 64, 0}, EndOfTrack(10)});
    ASSERT_TRUE(Read(File(1, 120, {fine, overflow, far})));
    EXPECT_EQ(Error(), Message(316));
    std::vector<int> keys;
    for (const NoteRow& n : Notes(doc.Midi()))
        keys.push_back(n.key);
    EXPECT_EQ(keys, (std::vector<int>{64, 60, 62}));
    EXPECT_LE(doc.Midi().GetPart(0)->GetSystemCount(), kMidiReaderMaxSystems);

    // A note held longer than the bound allows drops its track too.
    ASSERT_TRUE(Read(File(0, 1, {Cat({{0x00, 0x90, 60, 1}, {0x8F, 0xFF, 0xFF, 0x7F, 0x80, 60, 0}, EndOfTrack()})})));
    EXPECT_EQ(Error(), Message(316));
    EXPECT_LE(doc.Midi().GetPart(0)->GetSystemCount(), kMidiReaderMaxSystems);
}

TEST_F(MidiFileReaderTest, ANoteOverManyMeasuresIsOneChain)
{
    // Division 1: a 4/4 measure is 4 ticks; the note spans 50,000 of them.
    ASSERT_TRUE(Read(File(0, 1, {Cat({{0x00, 0x90, 60, 1}, {0x8C, 0x9A, 0x40, 0x80, 60, 0}, EndOfTrack()})})));
    EXPECT_EQ(Notes(doc.Midi()), (std::vector<NoteRow>{{0, 0, 200000, 60, 1, 64, 0}}));
    EXPECT_EQ(doc.Midi().GetPart(0)->GetSystemCount(), 50001);
    doc.Midi().RemoveAllParts();
}

// Notes that each still sound when the next starts, in few measures (bars
// of 255 whole notes, as a damaged file may give): every note goes before
// the ends listed behind it, yet is put in its place, so reading, writing
// and reading back sort a measure's whole list a few times in all, not once
// a note.
TEST_F(MidiFileReaderTest, OverlappingNotesInLongMeasuresAreNotSortedOnceANote)
{
    constexpr int kNotes = 1500;
    Bytes body = Meta(0, 0x58, {255, 0, 24, 8});
    for (int i = 0; i < kNotes; ++i)
        Append(body, {0x08, 0x90, BYTE(30 + i % 60), 90});
    for (int i = 0; i < kNotes; ++i)
        Append(body, {0x01, 0x80, BYTE(30 + i % 60), 0});
    Append(body, EndOfTrack());
    const Bytes file = File(0, 96, {body});

    const long long nBefore = MidiMeasureSortCount();
    ASSERT_TRUE(Read(file));
    const long long nRead = MidiMeasureSortCount() - nBefore;
    const std::vector<NoteRow> notes = Notes(doc.Midi());
    ASSERT_EQ(notes.size(), size_t(kNotes));
    // Every note still sounds when the last one starts.
    for (const NoteRow& n : notes)
        EXPECT_GT(n.time + n.duration, kNotes * 8) << n;
    EXPECT_LE(nRead, 4) << "whole-measure sorts while reading";

    for (int nMode : {MIDI_MODE_PLAYED, MIDI_MODE_NOTATED}) {
        MidiFileWriter writer(doc.Midi());
        ASSERT_TRUE(writer.Build(nMode)) << nMode;
        miditest::TestMidiDocument again;
        const long long nStart = MidiMeasureSortCount();
        MidiFileReader second(writer.GetBytes());
        ASSERT_TRUE(second.Read(again.Midi())) << nMode;
        EXPECT_LE(MidiMeasureSortCount() - nStart, 4) << nMode;
        const std::vector<NoteRow> read = Notes(again.Midi());
        ASSERT_EQ(read.size(), notes.size()) << nMode;
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].time, notes[i].time) << i;
            EXPECT_EQ(read[i].duration, notes[i].duration) << i;
        }
        again.Midi().RemoveAllParts();
    }
    EXPECT_LE(MidiMeasureSortCount() - nBefore, 32) << "whole-measure sorts in all";
    doc.Midi().RemoveAllParts();
}

// However the notes fall into measures, reading a file, writing it in both
// modes and reading each back keep the measures' lists in order in about
// n log n list steps and comparisons for n events, not one walk over the
// notes sounding per note: notes overlapping across two bars of 255 whole
// notes, each sounding over the next 500, one chord of them all, notes of
// no length at one time.
namespace {

struct TimedBytes
{
    int time;
    Bytes bytes;
};
struct OrderCostCase
{
    const char* name;
    std::vector<TimedBytes> events;
};
constexpr int kOrderCostNotes = 6000;

Bytes OrderCostNoteOn(int i)
{
    return {0x90, BYTE(20 + i % 100), 90};
}

Bytes OrderCostNoteOff(int i)
{
    return {0x80, BYTE(20 + i % 100), 0};
}

} // namespace

class MidiOrderCostTest : public MidiFileReaderTest
{
protected:
    void ExpectNLogN(OrderCostCase& c);
};

// Reads the case's track (in 255/1 bars), writes it in both modes and reads
// each back: each read within 8 n log2 n steps, a few whole sorts in all.
void MidiOrderCostTest::ExpectNLogN(OrderCostCase& c)
{
    SCOPED_TRACE(c.name);
    std::stable_sort(c.events.begin(), c.events.end(),
                     [](const TimedBytes& a, const TimedBytes& b) { return a.time < b.time; });
    Bytes body = Meta(0, 0x58, {255, 0, 24, 8});
    int nTime = 0;
    for (const TimedBytes& e : c.events) {
        Append(body, VarLen(static_cast<unsigned>(e.time - nTime)));
        Append(body, e.bytes);
        nTime = e.time;
    }
    Append(body, EndOfTrack());
    const double n = static_cast<double>(c.events.size());
    const double nBound = 8 * n * std::log2(n);

    const long long nSteps = MidiMeasureOrderSteps();
    const long long nSorts = MidiMeasureSortCount();
    ASSERT_TRUE(Read(File(0, 96, {body})));
    ASSERT_EQ(Notes(doc.Midi()).size(), size_t(kOrderCostNotes));
    EXPECT_LE(MidiMeasureOrderSteps() - nSteps, nBound) << "reading";
    for (int nMode : {MIDI_MODE_PLAYED, MIDI_MODE_NOTATED}) {
        MidiFileWriter writer(doc.Midi());
        ASSERT_TRUE(writer.Build(nMode)) << nMode;
        miditest::TestMidiDocument again;
        const long long nStart = MidiMeasureOrderSteps();
        MidiFileReader second(writer.GetBytes());
        ASSERT_TRUE(second.Read(again.Midi())) << nMode;
        EXPECT_EQ(Notes(again.Midi()).size(), size_t(kOrderCostNotes)) << nMode;
        EXPECT_LE(MidiMeasureOrderSteps() - nStart, nBound) << "reading back, mode " << nMode;
        again.Midi().RemoveAllParts();
    }
    EXPECT_LE(MidiMeasureSortCount() - nSorts, 32) << "whole-measure sorts in all";
    doc.Midi().RemoveAllParts();
}

TEST_F(MidiOrderCostTest, KeepingMeasuresInOrderCostsNLogNStepsHoweverNotesFall)
{
    std::vector<OrderCostCase> cases = {{"overlapping across two bars", {}},
                                        {"each over the next 500", {}},
                                        {"one chord", {}},
                                        {"no length at one time", {}}};
    for (int i = 0; i < kOrderCostNotes; ++i) {
        const Bytes on = OrderCostNoteOn(i);
        const Bytes off = OrderCostNoteOff(i);
        cases[0].events.insert(cases[0].events.end(), {{24 * i, on}, {24 * kOrderCostNotes + i, off}});
        cases[1].events.insert(cases[1].events.end(), {{8 * i, on}, {8 * i + 4001, off}});
        cases[2].events.insert(cases[2].events.end(), {{0, on}, {960, off}});
        cases[3].events.insert(cases[3].events.end(), {{0, on}, {0, off}});
    }
    for (OrderCostCase& c : cases)
        ExpectNLogN(c);
}

// A program change after a new note's end of no length at the same time
// leaves two events out of place at the end of the list; the next note's
// end puts them in place without sorting the whole list.
TEST_F(MidiOrderCostTest, AProgramChangeBeforeEachNoteOfAChordCostsNLogNSteps)
{
    OrderCostCase c{"a program change before each note of a chord", {}};
    for (int i = 0; i < kOrderCostNotes; ++i)
        c.events.insert(c.events.end(),
                        {{0, {0xC0, BYTE(i % 128)}}, {0, OrderCostNoteOn(i)}, {960, OrderCostNoteOff(i)}});
    ExpectNLogN(c);
}

// Each sustain value goes before the notes and volumes already listed at
// its time, among the sustain values by value: put in its place, not by
// sorting the list once a controller.
TEST_F(MidiOrderCostTest, SustainValuesAmongOtherControllersAtOneTimeCostNLogNSteps)
{
    OrderCostCase c{"a sustain value and a volume before each note of a chord", {}};
    for (int i = 0; i < kOrderCostNotes; ++i)
        c.events.insert(c.events.end(), {{0, {0xB0, 64, BYTE((i * 37) % 128)}},
                                         {0, {0xB0, 7, BYTE((i * 53) % 128)}},
                                         {0, OrderCostNoteOn(i)},
                                         {960, OrderCostNoteOff(i)}});
    ExpectNLogN(c);
}

TEST_F(MidiFileReaderTest, ReadsFromAFileAndReportsAMissingOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.mid");
    const Bytes bytes = Format1();
    std::FILE* f = std::fopen(path.toUtf8().constData(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    MidiFileReader fromFile(CString(path.toUtf8().constData()));
    ASSERT_TRUE(fromFile.Read(doc.Midi()));
    EXPECT_EQ(Notes(doc.Midi()).size(), 2u);

    MidiFileReader missing(CString(dir.filePath("none.mid").toUtf8().constData()));
    EXPECT_FALSE(missing.Read(doc.Midi()));
    EXPECT_EQ(missing.GetErrorText(), Message(24668));
}

// Every cut and many random flips of the fixtures: the reader returns, with
// the sequence whole or without parts.
TEST_F(MidiFileReaderTest, CutAndFlippedFilesNeverCrash)
{
    const Bytes track = Cat({{0x00, 0x90, 60, 100, 0x10, 62, 90}, Meta(0, 0x58, {3, 2, 24, 8}),
                             {0x00, 0xF0, 0x02, 0x01, 0xF7, 0x20, 0x80, 60, 0, 0x00, 62, 0},
                             {0x00, 0xB0, 0, 3, 0x00, 32, 5, 0x00, 0xC1, 7}, Meta(0, 0x20, {1}),
                             Meta(0, 0x04, Text("x")), EndOfTrack()});
    std::vector<Bytes> seeds = {Format1(), File(0, 96, {track}), File(2, 480, {track, track})};
    Bytes body = Cat({Id("RMID"), Id("data"), U32LE(static_cast<unsigned>(seeds[0].size())), seeds[0]});
    seeds.push_back(Cat({Id("RIFF"), U32LE(static_cast<unsigned>(body.size())), body}));

    for (const Bytes& seed : seeds) {
        for (size_t n = 0; n < seed.size(); ++n) {
            const Bytes prefix(seed.begin(), seed.begin() + static_cast<long>(n));
            if (!Read(prefix)) {
                EXPECT_EQ(doc.Midi().GetPartCount(), 0);
            }
        }
    }
    std::mt19937 random(61);
    for (int i = 0; i < 3000; ++i) {
        Bytes mutated = seeds[static_cast<size_t>(i) % seeds.size()];
        const int nFlips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < nFlips; ++f)
            mutated[random() % mutated.size()] = static_cast<BYTE>(random());
        if (random() % 4 == 0)
            mutated.resize(random() % mutated.size());
        if (!Read(mutated)) {
            EXPECT_EQ(doc.Midi().GetPartCount(), 0);
        }
    }
}

// One note held over many 1/4 bars is cut into one piece a bar; keeping the
// bars in order costs a few steps a piece, read and read back.
TEST_F(MidiOrderCostTest, ANoteHeldOverManyMeasuresCostsStepsInItsPieces)
{
    constexpr int kMeasures = 20000;
    Bytes body = Meta(0, 0x58, {1, 2, 24, 8});
    Append(body, {0x00, 0x90, 60, 90});
    Append(body, VarLen(96u * kMeasures));
    Append(body, {0x80, 60, 0});
    Append(body, EndOfTrack());
    const long long nBound = 8LL * kMeasures;
    const long long nSteps = MidiMeasureOrderSteps();
    ASSERT_TRUE(Read(File(0, 96, {body})));
    EXPECT_LE(MidiMeasureOrderSteps() - nSteps, nBound) << "reading";
    ASSERT_EQ(Notes(doc.Midi()).size(), 1u);
    EXPECT_EQ(Notes(doc.Midi())[0].duration, 96 * kMeasures);
    EXPECT_EQ(EventsOf<CMidiNote>(doc.Midi()).size(), size_t(kMeasures));
    for (int nMode : {MIDI_MODE_PLAYED, MIDI_MODE_NOTATED}) {
        MidiFileWriter writer(doc.Midi());
        ASSERT_TRUE(writer.Build(nMode)) << nMode;
        miditest::TestMidiDocument again;
        const long long nStart = MidiMeasureOrderSteps();
        MidiFileReader second(writer.GetBytes());
        ASSERT_TRUE(second.Read(again.Midi())) << nMode;
        EXPECT_LE(MidiMeasureOrderSteps() - nStart, nBound) << "reading back, mode " << nMode;
        ASSERT_EQ(Notes(again.Midi()).size(), 1u) << nMode;
        again.Midi().RemoveAllParts();
    }
    doc.Midi().RemoveAllParts();
}

// A note held across barlines is cut into pieces; written in either mode
// and read back it keeps its length and pieces (in notation its end was
// written a bar early, at the start of its last piece's bar).
TEST_F(MidiFileReaderTest, ANoteAcrossBarlinesKeepsItsLengthWrittenInEitherMode)
{
    struct Case
    {
        const char* name;
        BYTE nBeats;
        int nStart;
        int nLength;
        size_t nPieces;
    };
    const Case cases[] = {
        {"one bar", 1, 0, 96, 1},         {"two bars", 1, 0, 192, 2},
        {"five bars", 1, 0, 480, 5},      {"from inside a bar of 4/4", 4, 48, 800, 3},
        {"to inside the last bar", 4, 0, 400, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes body = Meta(0, 0x58, {c.nBeats, 2, 24, 8});
        Append(body, VarLen(static_cast<unsigned>(c.nStart)));
        Append(body, {0x90, 60, 90});
        Append(body, VarLen(static_cast<unsigned>(c.nLength)));
        Append(body, {0x80, 60, 0});
        Append(body, EndOfTrack());
        ASSERT_TRUE(Read(File(0, 96, {body})));
        ASSERT_EQ(EventsOf<CMidiNote>(doc.Midi()).size(), c.nPieces);
        for (int nMode : {MIDI_MODE_PLAYED, MIDI_MODE_NOTATED}) {
            MidiFileWriter writer(doc.Midi());
            ASSERT_TRUE(writer.Build(nMode)) << nMode;
            miditest::TestMidiDocument again;
            MidiFileReader second(writer.GetBytes());
            ASSERT_TRUE(second.Read(again.Midi())) << nMode;
            const std::vector<NoteRow> notes = Notes(again.Midi());
            ASSERT_EQ(notes.size(), 1u) << nMode;
            EXPECT_EQ(notes[0].time, c.nStart) << nMode;
            EXPECT_EQ(notes[0].duration, c.nLength) << nMode;
            EXPECT_EQ(EventsOf<CMidiNote>(again.Midi()).size(), c.nPieces) << nMode;
            again.Midi().RemoveAllParts();
        }
        doc.Midi().RemoveAllParts();
    }
}
// Notes held over many bars are cut into a piece a bar: the pieces a file
// may add are bounded by its size, so a few hundred bytes of notes held
// over 20,000 bars drop their track instead of making a piece a bar each.
TEST_F(MidiFileReaderTest, NotesHeldOverManyBarsAreBoundedByTheFileSize)
{
    constexpr int kNotes = 40;
    constexpr unsigned kBars = 20000;
    Bytes body;
    for (int i = 0; i < kNotes; ++i)
        Append(body, {0x00, 0x90, BYTE(30 + i), 90});
    // Division 1: a 4/4 bar is 4 ticks.
    Append(body, VarLen(4 * kBars));
    for (int i = 0; i < kNotes; ++i) {
        if (i > 0)
            Append(body, {0x00});
        Append(body, {0x80, BYTE(30 + i), 0});
    }
    Append(body, EndOfTrack());
    const Bytes file = File(0, 1, {body});
    ASSERT_TRUE(Read(file)) << Error().GetString();
    EXPECT_EQ(Error(), Message(316));
    const size_t nBound = size_t(kMidiReaderBasePieces) + size_t(kMidiReaderPiecesPerByte) * file.size() + kNotes;
    EXPECT_LE(EventsOf<CMidiNote>(doc.Midi()).size(), nBound);
    // The notes that fit are whole.
    const std::vector<NoteRow> notes = Notes(doc.Midi());
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0].duration, int(4 * kBars));
    doc.Midi().RemoveAllParts();
}
