// MIDI files through the document with the real reader and writer: open,
// the error message of a damaged file, Save As types 1 and 2 and a round
// trip through the saved file.
#include "ScoreDocumentTestSupport.h"

#include "IO/Document/MidiFileServices.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiTrack.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "support/SourceTree.h"

#include <array>
#include <vector>

namespace scoredoctest {
namespace {

using Bytes = std::vector<unsigned char>;

// Format 1: a conductor with a tempo and a piano track with a C major chord
// and a note across the barline.
const Bytes kFormat1 = {
    'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 120,
    'M', 'T', 'r', 'k', 0, 0, 0, 11, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00,
    'M', 'T', 'r', 'k', 0, 0, 0, 27,
    0x00, 0xC0, 0x05, 0x00, 0x90, 60, 100, 0x00, 64, 90, 0x78, 0x80, 60, 0, 0x00, 64, 0,
    0x00, 0x90, 67, 80, 0x84, 0x40, 67, 0, 0x00, 0xFF, 0x2F, 0x00};

// The assertion's failure returns from this helper alone, so a caller carries on after a file that
// could not be opened. The QFile closes as it leaves scope, which puts all bytes on disk before a
// document or another process reads the path.
void WriteBytes(const QString& path, const Bytes& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// Flattens all tracks into rows of start time, total duration, key and velocity. The track is left
// out of the row and the rows are sorted, so a file with one merged track compares equal to one
// with separate tracks.
std::vector<std::array<int, 4>> Notes(bv::CMidi& midi)
{
    std::vector<std::array<int, 4>> rows;
    for (bv::CMidiTrack* t = midi.GetFirstTrack(); t; t = midi.GetNextTrack(t)) {
        for (bv::CMidiMeasure* m = t->GetFirstMeasure(); m; m = m->GetNext()) {
            for (bv::CMidiTrackEvent* e : m->GetEvents()) {
                auto* n = dynamic_cast<bv::CMidiNote*>(e);
                // A note held over a barline is stored as linked pieces in successive measures.
                // Only the piece without a predecessor gives a row, and its total duration covers
                // the whole chain; otherwise the note of 576 ticks would be listed more than once.
                if (n && !n->GetPreviousPiece())
                    rows.push_back({n->GetPlayTime(), n->GetTotalDuration(0), n->GetKey(), n->GetOnVelocity()});
            }
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

class MidiFileDocumentTest : public ScoreDocumentTest
{
protected:
    void SetUp() override
    {
        // The base class must start first, because Started() decides whether there is anything to
        // register the MIDI services with.
        ScoreDocumentTest::SetUp();
        if (Started())
            bv::RegisterMidiFileServices();
    }
};

} // namespace

TEST_F(MidiFileDocumentTest, AMidiFileOpensSavesAndOpensAgain)
{
    if (!Started())
        GTEST_SKIP();
    WriteBytes(TempPath("song.mid"), kFormat1);
    // The last row comes from the two-byte delta 0x84 0x40: 4 * 128 + 64 = 576 ticks. It starts at
    // tick 120, when the chord ends, and its note-on with velocity 0 serves as the release.
    const std::vector<std::array<int, 4>> expected = {{0, 120, 60, 100}, {0, 120, 64, 90}, {120, 576, 67, 80}};
    bv::CBrevisto4Doc doc;
    ASSERT_TRUE(doc.OnOpenDocument(TempPath("song.mid").toUtf8().constData()));
    EXPECT_FALSE(doc.HasOwnScore());
    ASSERT_NE(doc.GetMidi(), nullptr);
    EXPECT_EQ(doc.GetMidi()->GetPartCount(), 1);
    EXPECT_EQ(Notes(*doc.GetMidi()), expected);
    EXPECT_TRUE(m_boxes.empty());

    // Both saves come from the same open document, so the first must leave its format at 1 for the
    // second to start from the same state. The constants count formats from 0 while the file names
    // count types from 1: kSaveTypeMidi0 writes type1.mid.
    for (int nType : {bv::kSaveTypeMidi1, bv::kSaveTypeMidi0}) {
        const QString path = TempPath(nType == bv::kSaveTypeMidi1 ? "type2.midi" : "type1.mid");
        ASSERT_TRUE(doc.SaveAs(bv::CString(path.toUtf8().constData()), nType, true));
        EXPECT_EQ(doc.GetMidi()->GetFileFormat(), 1) << "the format is restored after the save";
        bv::CBrevisto4Doc again;
        ASSERT_TRUE(again.OnOpenDocument(path.toUtf8().constData()));
        EXPECT_EQ(Notes(*again.GetMidi()), expected);
        EXPECT_EQ(again.GetMidi()->GetFileFormat(), nType == bv::kSaveTypeMidi0 ? 0 : 1);
    }
}

TEST_F(MidiFileDocumentTest, ScoredumpListsTheNotesOfAMidiFile)
{
    if (!Started())
        GTEST_SKIP();
    WriteBytes(TempPath("song.mid"), kFormat1);
    QProcess dump;
    dump.start(bv::test::BuildPath("tests/IO/Document/scoredump"), QStringList{TempPath("song.mid")});
    ASSERT_TRUE(dump.waitForFinished(120000));
    ASSERT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    const QJsonObject root = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
    EXPECT_TRUE(root["parts"].toArray().isEmpty());
    const QJsonObject midi = root["midi"].toObject();
    EXPECT_EQ(midi["division"].toInt(), 120);
    EXPECT_EQ(midi["format"].toInt(), 1);
    // The tempo bytes 07 A1 20 in the conductor track make 0x07A120, which is 500000 microseconds
    // per quarter note.
    EXPECT_EQ(midi["tempo"].toArray()[0].toObject()["microseconds"].toInt(), 500000);
    const QJsonArray tracks = midi["tracks"].toArray();
    ASSERT_EQ(tracks.size(), 2);
    // Track 0 is the conductor, so the notes are expected in track 1. They are read in the order
    // the program prints them, without sorting.
    const QJsonArray notes = tracks[1].toObject()["notes"].toArray();
    ASSERT_EQ(notes.size(), 3);
    const QJsonObject last = notes[2].toObject();
    EXPECT_EQ(last["time"].toInt(), 120);
    EXPECT_EQ(last["duration"].toInt(), 576);
    EXPECT_EQ(last["key"].toInt(), 67);
    EXPECT_EQ(last["velocity"].toInt(), 80);
    EXPECT_EQ(last["channel"].toInt(), 0);

    // A damaged file ends the program with the reader's message.
    WriteBytes(TempPath("bad.mid"), Bytes(kFormat1.begin(), kFormat1.begin() + 30));
    QProcess bad;
    bad.start(bv::test::BuildPath("tests/IO/Document/scoredump"), QStringList{TempPath("bad.mid")});
    ASSERT_TRUE(bad.waitForFinished(120000));
    EXPECT_EQ(bad.exitCode(), 1);
    EXPECT_TRUE(bad.readAllStandardError().contains("Unexpected end of MIDI file"));
}

TEST_F(MidiFileDocumentTest, ADamagedMidiFileNamesTheFaultAndItsPosition)
{
    if (!Started())
        GTEST_SKIP();
    // The second track's declared length runs past the cut.
    const Bytes cut(kFormat1.begin(), kFormat1.begin() + 50);
    WriteBytes(TempPath("cut.rmi"), cut);
    bv::CBrevisto4Doc doc;
    EXPECT_FALSE(doc.OnOpenDocument(TempPath("cut.rmi").toUtf8().constData()));
    ASSERT_EQ(m_boxes.size(), 1u);
    // The header takes 14 bytes, the first track 19 and the second track's chunk header 8, so that
    // track's data begins at byte 41, which is 29 in hexadecimal. Only 9 of its declared 27 bytes
    // are left after the cut.
    EXPECT_EQ(m_boxes[0].text, "Unexpected end of MIDI file at position 29");
    EXPECT_EQ(m_boxes[0].title, "MIDI file");
}

} // namespace scoredoctest
