// Every MusicXML fixture under tests/IO/MusicXML/fixtures opens through the
// summary program (the document's own open path) into the summary committed
// beside it.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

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

} // namespace
