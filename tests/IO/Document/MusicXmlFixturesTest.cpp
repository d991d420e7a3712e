// Every MusicXML fixture under tests/IO/MusicXML/fixtures opens through the
// summary program (the document's own open path) into the summary committed
// beside it.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "support/SourceTree.h"

#include <gtest/gtest.h>

namespace {

// The summary of one fixture, or an empty object when the program failed.
QJsonObject Summary(const QString& name)
{
    const QDir fixtures(bv::test::SourcePath("tests/IO/MusicXML/fixtures"));
    QProcess dump;
    dump.start(bv::test::BuildPath("tests/IO/Document/scoredump"), QStringList{fixtures.filePath(name)});
    if (!dump.waitForFinished(120000) || dump.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
}

QString PitchText(const QJsonArray& pitches)
{
    QStringList list;
    for (const QJsonValue& pitch : pitches)
        list << pitch.toString();
    return list.join(' ');
}

// Where one construct puts its notes: file, bar, staff, voice, onset (in
// quarters from the bar's start) and the pitches sounding there.
TEST(MusicXmlFixturesTest, NotesLandOnTheirStaffAtTheirTimeWithTheirPitch)
{
    struct Row
    {
        const char* file;
        int measure;
        int staff;
        int voice;
        const char* onset;
        const char* pitches;
    };
    const Row rows[] = {
        // A chord over both staves, and voice 1 visiting staff 2 for two notes.
        {"chord_across_staves.xml", 1, 0, 0, "0", "C5 E5"},
        {"chord_across_staves.xml", 1, 1, 0, "0", "C3"},
        {"chord_across_staves.xml", 1, 0, 0, "1", "D5"},
        {"chord_across_staves.xml", 1, 1, 0, "3/2", "E3"},
        {"chord_across_staves.xml", 1, 1, 0, "2", "F3"},
        {"chord_across_staves.xml", 1, 0, 0, "5/2", "G5"},
        {"chord_across_staves.xml", 1, 0, 0, "3", "A5"},
        {"chord_across_staves.xml", 1, 1, 1, "2", "C2"},
        {"chord_across_staves.xml", 2, 1, 0, "0", "D3"},
        // Voice 1 visits staff 2 while its own voice 5 holds a half note.
        {"voice_visits_other_staff.xml", 1, 0, 0, "5/2", "G5"},
        {"voice_visits_other_staff.xml", 1, 1, 0, "3/2", "E3"},
        {"voice_visits_other_staff.xml", 1, 1, 0, "2", "F3"},
        {"voice_visits_other_staff.xml", 1, 1, 1, "0", "G2"},
        {"voice_visits_other_staff.xml", 1, 1, 1, "2", "C2"},
        // A bass clef after beat 2 in voice 1; voice 2 goes on with a chord at 3.5.
        {"clef_mid_measure.xml", 1, 0, 0, "2", "C3"},
        {"clef_mid_measure.xml", 1, 0, 1, "1", "A4"},
        {"clef_mid_measure.xml", 1, 0, 1, "5/2", "F2 A2"},
        {"clef_mid_measure.xml", 2, 0, 0, "0", "G2"},
        {"clef_mid_measure.xml", 2, 0, 1, "1/2", "B2 D3"},
        {"clef_mid_measure.xml", 2, 0, 1, "1", "E4"},
        // Voice 2 after a forward of one quarter, with and without a voice.
        {"forward_voice_two.xml", 1, 0, 1, "1", "E4"},
        {"forward_voice_two.xml", 1, 0, 1, "2", "F4"},
        {"forward_voice_two.xml", 2, 0, 1, "1", "G4"},
        {"forward_voice_two.xml", 2, 0, 1, "2", "B4"},
        {"forward_voice_two.xml", 3, 0, 1, "2", "D4"},
        // Notes lasting their durations, not their types.
        {"durations_against_types.xml", 1, 0, 0, "0", "E5"},
        {"durations_against_types.xml", 1, 0, 0, "1/8", "F5"},
        {"durations_against_types.xml", 1, 0, 0, "1/4", "G5"},
        {"durations_against_types.xml", 1, 0, 0, "1", "A5"},
        {"durations_against_types.xml", 1, 0, 0, "2", "B5"},
        {"durations_against_types.xml", 1, 0, 1, "3/2", "D4"},
        {"durations_against_types.xml", 1, 0, 1, "2", "E4"},
        {"durations_against_types.xml", 2, 0, 0, "1/4", "C5"},
        {"durations_against_types.xml", 2, 0, 0, "1/2", "D5"},
        {"durations_against_types.xml", 2, 0, 0, "1", "E5"},
        // Strings and frets under drop-D tuning; a pitch that disagrees wins.
        {"tablature_tuning.xml", 1, 1, 0, "0", "F2 D3"},
        {"tablature_tuning.xml", 1, 1, 0, "1", "Bb2"},
        {"tablature_tuning.xml", 1, 1, 0, "3", "E5"},
        {"tablature_tuning.xml", 2, 1, 0, "0", "A2"},
        {"tablature_tuning.xml", 2, 1, 0, "2", "D4"},
        {"tablature.xml", 1, 0, 0, "0", "E2 B2"},
        // Unpitched notes by their display step and octave.
        {"percussion_kit.xml", 1, 0, 0, "0", "C5 G5"},
        {"percussion_kit.xml", 1, 0, 1, "2", "F4"},
        {"percussion_kit.xml", 1, 1, 0, "2", "E4"},
        {"percussion.xml", 1, 0, 0, "0", "C5"},
    };
    QString strFile;
    QJsonObject summary;
    for (const Row& row : rows) {
        if (strFile != row.file) {
            strFile = row.file;
            summary = Summary(strFile);
            ASSERT_FALSE(summary.isEmpty()) << row.file;
        }
        QStringList found;
        for (const QJsonValue& measure : summary["measures"].toArray()) {
            if (measure["number"].toInt() != row.measure)
                continue;
            for (const QJsonValue& event : measure["events"].toArray()) {
                if (event["staff"].toInt() == row.staff && event["voice"].toInt() == row.voice &&
                    event["onset"].toString() == row.onset && !event["rest"].toBool())
                    found << PitchText(event["pitches"].toArray());
            }
        }
        EXPECT_EQ(found, QStringList{row.pitches}) << row.file << " bar " << row.measure << " staff " << row.staff
                                                   << " voice " << row.voice << " at " << row.onset;
    }
}

// No note of any fixture is spelled with an alteration beyond a double
// sharp or flat (one never set, or mapped wrongly, would show).
TEST(MusicXmlFixturesTest, EveryPitchIsAStepAnAlterationOfTwoAtMostAndAnOctave)
{
    const QDir fixtures(bv::test::SourcePath("tests/IO/MusicXML/fixtures"));
    const QRegularExpression spelling("^[A-G](#|x|b|bb)?-?[0-9]+$");
    for (const QString& name : fixtures.entryList({"*.xml"}, QDir::Files, QDir::Name)) {
        const QJsonObject summary = Summary(name);
        ASSERT_FALSE(summary.isEmpty()) << name.toStdString();
        for (const QJsonValue& measure : summary["measures"].toArray()) {
            for (const QJsonValue& event : measure["events"].toArray()) {
                for (const QJsonValue& pitch : event["pitches"].toArray())
                    EXPECT_TRUE(spelling.match(pitch.toString()).hasMatch())
                        << name.toStdString() << ": " << pitch.toString().toStdString();
            }
        }
    }
}

TEST(MusicXmlFixturesTest, EveryFixtureGivesItsCommittedSummary)
{
    const QDir fixtures(bv::test::SourcePath("tests/IO/MusicXML/fixtures"));
    const QStringList files = fixtures.entryList({"*.xml"}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 14);
    for (const QString& name : files) {
        QFile expectedFile(fixtures.filePath(QFileInfo(name).completeBaseName() + ".json"));
        ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly)) << name.toStdString();
        const QJsonObject expected = QJsonDocument::fromJson(expectedFile.readAll()).object();

        QProcess dump;
        dump.start(bv::test::BuildPath("tests/IO/Document/scoredump"), QStringList{fixtures.filePath(name)});
        ASSERT_TRUE(dump.waitForFinished(120000)) << name.toStdString();
        ASSERT_EQ(dump.exitCode(), 0) << name.toStdString() << dump.readAllStandardError().toStdString();
        QJsonObject actual = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
        actual.remove("file");
        EXPECT_EQ(actual, expected) << name.toStdString() << "\n"
                                    << QJsonDocument(actual).toJson(QJsonDocument::Indented).toStdString();
    }
}

// 400 empty parts and 10,000 empty measures (118 KB) would make four million
// measures: the document refuses the file with the reader's message.
TEST(MusicXmlFixturesTest, AScorePastTheMeasureBudgetIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("budget.xml");
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\"><part-list>";
    for (int i = 0; i < 400; ++i)
        text += "<score-part id=\"P" + QByteArray::number(i) + "\"><part-name/></score-part>";
    text += "</part-list><part id=\"P0\">";
    for (int i = 0; i < 10000; ++i)
        text += "<measure/>";
    text += "</part></score-partwise>\n";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    QProcess dump;
    dump.start(bv::test::BuildPath("tests/IO/Document/scoredump"), QStringList{path});
    ASSERT_TRUE(dump.waitForFinished(120000));
    EXPECT_EQ(dump.exitCode(), 1);
    EXPECT_TRUE(dump.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(dump.readAllStandardError().contains("The file could not be read."));
}

} // namespace
