// Every MusicXML fixture under tests/IO/MusicXML/fixtures opens through the
// summary program (the document's own open path) into the summary committed
// beside it.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "support/SourceTree.h"

#include <gtest/gtest.h>

namespace {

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
