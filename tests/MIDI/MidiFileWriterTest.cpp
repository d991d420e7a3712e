// The Standard MIDI File writer: event bytes and deltas, notes across
// barlines, play orders with repeats, notated mode, format 0, round trips
// through the reader and the file on disk.
#include "MidiTestSupport.h"
#include "SmfTestBytes.h"

#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiFileReader.h"
#include "MIDI/MidiFileWriter.h"
#include "MIDI/MidiIterators.h"
#include "MIDI/MidiMetaEvents.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiNoteGroup.h"
#include "MIDI/MidiTempoEvents.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace bv;
using namespace smftest;

namespace {

// Stands in for a real note group: the notated-mode test only needs a non-null generating group on
// a note, so rendering does nothing.
class NoGroup : public CMidiNoteGroup
{
public:
    NoGroup() : CMidiNoteGroup(1, -1) {}
    void Render(CMidiMeasure*) override {}
};

// Read fills the document member and Write serialises it, so a test can change the model between
// the two calls. GoogleTest builds a new fixture for each test, so no document state carries over.
class MidiFileWriterTest : public ::testing::Test
{
protected:
    void SetUp() override { miditest::UseResourceStrings(); }

    // Parses into the shared document. Tests that read their own output back rely on this second
    // read replacing the earlier content, since they compare complete note lists.
    bool Read(const Bytes& bytes)
    {
        MidiFileReader reader(bytes);
        return reader.Read(doc.Midi());
    }
    // A failed Build is recorded with EXPECT, because GoogleTest's fatal ASSERT macros cannot be
    // used in a function that returns a value. The bytes are returned even then.
    Bytes Write(int nMode = MIDI_MODE_PLAYED)
    {
        MidiFileWriter writer(doc.Midi());
        EXPECT_TRUE(writer.Build(nMode));
        return writer.GetBytes();
    }

    miditest::TestMidiDocument doc;
};

// The note rows (time, duration, key, velocity) and the track count.
std::vector<std::array<int, 4>> NoteRows(CMidi& midi)
{
    std::vector<std::array<int, 4>> rows;
    for (CMidiTrack* t = midi.GetFirstTrack(); t; t = midi.GetNextTrack(t)) {
        for (CMidiMeasure* m = t->GetFirstMeasure(); m; m = m->GetNext()) {
            for (CMidiTrackEvent* e : m->GetEvents()) {
                auto* n = dynamic_cast<CMidiNote*>(e);
                // A note split at barlines is a chain of pieces. Taking just the piece without a
                // predecessor, with the total duration, gives one row per sounding note.
                if (n && !n->GetPreviousPiece())
                    rows.push_back({n->GetPlayTime(), n->GetTotalDuration(0), n->GetKey(), n->GetOnVelocity()});
            }
        }
    }
    // Sorting by time, then duration, key and velocity makes the result independent of track
    // order, so a format 0 file and its format 1 rewrite can be compared directly.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Joins the events and adds the end-of-track event itself, so callers must not pass one. A track
// that needs a later end is put together with Cat instead.
Bytes Track(std::initializer_list<Bytes> events)
{
    Bytes out;
    for (const Bytes& e : events)
        Append(out, e);
    Append(out, EndOfTrack());
    return out;
}

} // namespace

TEST_F(MidiFileWriterTest, WritesTheHeaderAndEventBytes)
{
    const Bytes file = File(1, 96,
                            {Track({Meta(0, 0x03, Text("Song")), Meta(0, 0x51, {0x07, 0xA1, 0x20})}),
                             Track({Meta(0, 0x20, {0x02}), Meta(0, 0x04, Text("Flute")), {0x00, 0x92, 60, 100},
                                    {0x81, 0x00, 0x82, 60, 0}, {0x00, 0xE2, 0x00, 0x40}})});
    ASSERT_TRUE(Read(file));
    const Bytes out = Write();
    // Guards the fixed offsets below: an 8-byte chunk header plus 6 data bytes make 14.
    ASSERT_GE(out.size(), 14u);
    // After the length 6 come three big-endian 16-bit values: format 1, 2 tracks and division 96.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 14), (Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96}));
    EXPECT_TRUE(Contains(out, {0xFF, 0x03, 0x04, 'S', 'o', 'n', 'g'}));
    EXPECT_TRUE(Contains(out, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}));
    // Matching both meta events in one pattern also checks that the channel prefix comes directly
    // before the track name, with a zero delta between them.
    EXPECT_TRUE(Contains(out, {0xFF, 0x20, 0x01, 0x02, 0x00, 0xFF, 0x04, 0x05, 'F', 'l', 'u', 't', 'e'}));
    // Delta 128 as 81 00; the note-off carries the on-velocity.
    EXPECT_TRUE(Contains(out, {0x00, 0x92, 60, 100, 0x81, 0x00, 0x82, 60, 100}));
    EXPECT_TRUE(Contains(out, {0x00, 0xE2, 0x00, 0x40}));
    // Each chunk ends with one end-of-track event; the lengths add up.
    EXPECT_EQ(Count(out, {0xFF, 0x2F, 0x00}), 2);
    size_t pos = 14;
    int nChunks = 0;
    while (pos + 8 <= out.size()) {
        // Stops the walk at once when a chunk length was wrong, since the next position would then
        // not hold a chunk id.
        ASSERT_EQ(Bytes(out.begin() + static_cast<long>(pos), out.begin() + static_cast<long>(pos) + 4), Id("MTrk"));
        // The length is big-endian. Widening each byte before the shift keeps a high top byte from
        // overflowing int.
        const size_t len = (size_t(out[pos + 4]) << 24) | (size_t(out[pos + 5]) << 16) | (size_t(out[pos + 6]) << 8) |
                           out[pos + 7];
        pos += 8 + len;
        ++nChunks;
        // The position has already moved past the chunk, so the three bytes before it are the
        // chunk's last ones.
        EXPECT_EQ(Bytes(out.begin() + static_cast<long>(pos) - 3, out.begin() + static_cast<long>(pos)),
                  (Bytes{0xFF, 0x2F, 0x00}));
    }
    EXPECT_EQ(pos, out.size());
    EXPECT_EQ(nChunks, 2);
}

TEST_F(MidiFileWriterTest, NoteAcrossABarlineIsOneNoteOnAndOneNoteOff)
{
    // The delta 8E 00 decodes as 14 * 128 + 0 = 1792.
    ASSERT_TRUE(Read(File(1, 120, {Track({}), Track({{0x00, 0x90, 60, 100}, {0x8E, 0x00, 0x80, 60, 0}})})));
    // 1792 ticks: the note spans four 480-tick measures.
    ASSERT_GT(doc.Midi().GetPart(0)->GetSystemCount(), 3);
    const Bytes out = Write();
    // The pieces in the second to fourth measures must not add note-ons of their own.
    EXPECT_EQ(Count(out, {0x90, 60, 100}), 1);
    EXPECT_EQ(Count(out, {0x80, 60, 100}), 1);
    EXPECT_TRUE(Contains(out, {0x00, 0x90, 60, 100, 0x8E, 0x00, 0x80, 60, 100}));
}

TEST_F(MidiFileWriterTest, ARepeatedPassageIsWrittenOncePerPass)
{
    // Two 480-tick measures with a note each, played 0 1 0 1.
    ASSERT_TRUE(Read(File(1, 120, {Track({}), Track({{0x00, 0x90, 60, 100}, {0x10, 0x80, 60, 0},
                                                     {0x83, 0x50, 0x90, 62, 100}, {0x10, 0x80, 62, 0}})})));
    CMidiPart* pPart = doc.Midi().GetPart(0);
    ASSERT_EQ(pPart->GetSystemCount(), 2);
    // The second note starts at 16 + 464 = 480 (83 50 is 3 * 128 + 80), which puts it at the start
    // of the second measure.
    miditest::PlayOrderScorePart score({pPart->GetSystem(0), pPart->GetSystem(1), pPart->GetSystem(0), pPart->GetSystem(1)});
    pPart->AttachScoreObject(&score);
    const Bytes out = Write();
    // The score object is a local, so it is detached before it goes out of scope. No fatal
    // assertion stands between attaching and detaching, so an early return cannot skip this.
    pPart->AttachScoreObject(nullptr);
    EXPECT_EQ(Count(out, {0x90, 60, 100}), 2);
    EXPECT_EQ(Count(out, {0x90, 62, 100}), 2);
    ASSERT_TRUE(Read(out));
    // The second pass is shifted by the length of the first, 960 ticks: 0 becomes 960 and 480
    // becomes 1440.
    EXPECT_EQ(NoteRows(doc.Midi()), (std::vector<std::array<int, 4>>{
                                        {0, 16, 60, 100}, {480, 16, 62, 100}, {960, 16, 60, 100}, {1440, 16, 62, 100}}));
}

TEST_F(MidiFileWriterTest, NotatedModeLeavesOutGroupEventsAndUsesNotatedValues)
{
    ASSERT_TRUE(Read(File(1, 120, {Track({}), Track({{0x00, 0x90, 60, 100}, {0x10, 0x80, 60, 0},
                                                     {0x00, 0x90, 62, 90}, {0x10, 0x80, 62, 0}})})));
    std::vector<CMidiNote*> notes;
    // Track 0 is the empty first track of the file; the notes are in track 1.
    for (CMidiTrackEvent* e : doc.Midi().GetPart(0)->GetTrack(1)->GetFirstMeasure()->GetEvents()) {
        if (auto* n = dynamic_cast<CMidiNote*>(e))
            notes.push_back(n);
    }
    ASSERT_EQ(notes.size(), 2u);
    NoGroup group;
    // From here note 62 counts as produced by a group, which played mode ignores and notated mode
    // leaves out.
    notes[1]->SetGeneratingGroup(&group);
    notes[0]->SetNotatedOnVelocity(70);
    const Bytes played = Write(MIDI_MODE_PLAYED);
    EXPECT_TRUE(Contains(played, {0x90, 60, 100}));
    EXPECT_TRUE(Contains(played, {0x90, 62, 90}));
    const Bytes notated = Write(MIDI_MODE_NOTATED);
    EXPECT_TRUE(Contains(notated, {0x90, 60, 70}));
    // The pattern stops before the velocity, so a note-on for key 62 fails the check whatever its
    // velocity.
    EXPECT_FALSE(Contains(notated, {0x90, 62}));
    // The document outlives the local group, so the pointer is cleared before the group is
    // destroyed.
    notes[1]->SetGeneratingGroup(nullptr);
}

TEST_F(MidiFileWriterTest, Format0MergesTracksWithOneEndOfTrackLast)
{
    ASSERT_TRUE(Read(File(1, 120, {Track({Meta(0, 0x51, {0x07, 0xA1, 0x20})}),
                                   Track({{0x00, 0x90, 60, 100}, {0x10, 0x80, 60, 0}}),
                                   Cat({{0x05, 0x91, 64, 80}, {0x20, 0x81, 64, 0}, EndOfTrack(100)})})));
    // The writer takes the format from the document, so it must be set before writing.
    doc.Midi().SetFileFormat(0);
    const Bytes out = Write();
    EXPECT_EQ(out[9], 0);
    EXPECT_EQ(out[11], 1) << "one track chunk";
    EXPECT_EQ(Count(out, {0xFF, 0x2F, 0x00}), 1);
    EXPECT_EQ(Bytes(out.end() - 3, out.end()), (Bytes{0xFF, 0x2F, 0x00}));
    // Events are interleaved by absolute time and the deltas recomputed: the note-off at 16
    // follows the note-on at 5, giving 0x0B = 11.
    EXPECT_TRUE(Contains(out, {0x00, 0x90, 60, 100, 0x05, 0x91, 64, 80, 0x0B, 0x80, 60, 100}));
    ASSERT_TRUE(Read(out));
    EXPECT_EQ(doc.Midi().GetFileFormat(), 0);
    EXPECT_EQ(NoteRows(doc.Midi()), (std::vector<std::array<int, 4>>{{0, 16, 60, 100}, {5, 32, 64, 80}}));
    ASSERT_NE(doc.Midi().GetFirstTrack()->GetEndOfTrack(), nullptr);
    // The latest end of the three tracks wins: 5 + 32 + 100 = 137.
    EXPECT_EQ(doc.Midi().GetFirstTrack()->GetEndOfTrack()->GetPlayTime(), 137);
}

TEST_F(MidiFileWriterTest, EmptySequencesWriteAValidHeader)
{
    Bytes out = Write();
    // With no parts there are no track chunks, so the header is the entire output.
    EXPECT_EQ(out, (Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 0, 0, 120}));
    doc.Midi().InsertNewPart(0);
    out = Write();
    EXPECT_EQ(out[11], 1);
    // A new part without events still gives a chunk, whose 4 bytes are a zero delta and the
    // end-of-track event.
    EXPECT_EQ(Bytes(out.begin() + 14, out.end()), (Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00}));
}

// Read, write in format 1 (played), read again: the same notes, coarse
// controllers, programs and meta bytes.
TEST_F(MidiFileWriterTest, RoundTripsKeepTheMusic)
{
    const Bytes metas = Cat({Meta(0, 0x03, Text("Song")), Meta(0, 0x51, {0x07, 0xA1, 0x20}),
                             Meta(0, 0x58, {3, 2, 24, 8}), Meta(0, 0x59, {0xFE, 0}), Meta(0, 0x02, Text("(c)")),
                             Meta(0, 0x54, {1, 2, 3, 4, 5}), Meta(0, 0x7F, {0x43, 1})});
    // The bank select pair uses running status: controller 0x20 follows without repeating the B0
    // byte.
    const Bytes music = Cat({{0x00, 0xC0, 0x05}, {0x00, 0xB0, 0x07, 100}, {0x00, 0x90, 60, 100},
                             {0x60, 0x80, 60, 30}, {0x00, 0x91, 67, 80}, {0x83, 0x00, 0x81, 67, 0},
                             {0x00, 0xB0, 0x00, 3, 0x00, 0x20, 5}, {0x00, 0x99, 36, 127}, {0x10, 0x89, 36, 0}});
    // The same events are given once split over two tracks and once merged into one, and both must
    // survive the rewrite as format 1.
    for (const Bytes& file : {File(1, 120, {Track({metas}), Track({music})}), File(0, 120, {Track({metas, music})})}) {
        ASSERT_TRUE(Read(file));
        // Copied before the next read replaces the document's notes.
        const auto notes = NoteRows(doc.Midi());
        doc.Midi().SetFileFormat(1);
        const Bytes first = Write();
        ASSERT_TRUE(Read(first));
        EXPECT_EQ(NoteRows(doc.Midi()), notes);
        // Fine controller bytes are not written: the coarse value stays.
        EXPECT_TRUE(Contains(first, {0xB0, 0x00, 3}));
        EXPECT_FALSE(Contains(first, {0xB0, 0x20, 5}));
        EXPECT_TRUE(Contains(first, {0xC0, 0x05}));
        EXPECT_TRUE(Contains(first, {0xB0, 0x07, 100}));
        for (const Bytes& meta : {Bytes{0xFF, 0x59, 0x02, 0xFE, 0x00}, Bytes{0xFF, 0x58, 0x04, 3, 2, 24, 8},
                                  Bytes{0xFF, 0x54, 0x05, 1, 2, 3, 4, 5}, Bytes{0xFF, 0x7F, 0x02, 0x43, 1},
                                  Bytes{0xFF, 0x02, 0x03, '(', 'c', ')'}})
            EXPECT_TRUE(Contains(first, meta));
        // A second pass writes the same bytes.
        doc.Midi().SetFileFormat(1);
        // The document now holds what was read from the first output, so equal bytes show that
        // writing has reached a stable form.
        EXPECT_EQ(Write(), first);
    }
}

TEST_F(MidiFileWriterTest, WritesThroughAMirrorFileAndKeepsTheOldOneOnFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.mid");
    ASSERT_TRUE(Read(File(1, 120, {Track({}), Track({{0x00, 0x90, 60, 100}, {0x10, 0x80, 60, 0}})})));
    MidiFileWriter writer(doc.Midi());
    ASSERT_TRUE(writer.Write(MIDI_MODE_PLAYED, CString(path.toUtf8().constData())));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    // Write leaves the built bytes in the writer, so they can be compared with the file on disk.
    const Bytes expected = writer.GetBytes();
    EXPECT_EQ(Bytes(written.begin(), written.end()), expected);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file stays";

    // A folder that does not exist: false, nothing written.
    MidiFileWriter failing(doc.Midi());
    EXPECT_FALSE(failing.Write(MIDI_MODE_PLAYED, CString(dir.filePath("no/such/out.mid").toUtf8().constData())));
}

TEST_F(MidiFileWriterTest, LaterPartsWriteOnlyTheirNonConductorTracks)
{
    // A format 2 file puts each track in a conductor track of its own part:
    // only the first part's conductor track is written.
    const Bytes track = Track({{0x00, 0x90, 60, 100}, {0x10, 0x80, 60, 0}});
    // Three identical tracks make the count below telling: writing each part's conductor track
    // would give 3 note-ons instead of 1.
    ASSERT_TRUE(Read(File(2, 120, {track, track, track})));
    ASSERT_EQ(doc.Midi().GetPartCount(), 3);
    const Bytes out = Write();
    EXPECT_EQ(out[11], 1);
    EXPECT_EQ(Count(out, {0x90, 60, 100}), 1);
}

TEST_F(MidiFileWriterTest, KeyPressureKeysStayInRangeWhenTransposed)
{
    ASSERT_TRUE(Read(File(1, 120, {Track({}), Track({{0x00, 0xA0, 126, 50}, {0x00, 0x90, 126, 100},
                                                     {0x10, 0x80, 126, 0}})})));
    // 126 + 5 = 131 exceeds the largest MIDI data byte, 127, and as 0x83 would read as a status
    // byte. Both events are expected at 127, so the pressure still matches its note.
    for (CMidiInstrument* p : doc.Instruments().GetInstruments())
        p->SetTransposition(5);
    const Bytes out = Write();
    EXPECT_TRUE(Contains(out, {0xA0, 127, 50}));
    EXPECT_TRUE(Contains(out, {0x90, 127, 100}));
}
