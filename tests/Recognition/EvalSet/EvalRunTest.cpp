// The benchmark's run of a made set: the pages of a piece of several pages
// are recognised by scoredump as one job and scored as one piece.
#include "EvalRun.h"
#include "support/SourceTree.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace bv::evalset;

// Lays out small evaluation sets in temporary folders and checks what RunSet answers for them.
// Entry makes one record of the manifest and Write stores a JSON object as a file; each test puts
// its truth and manifest in place first, since RunSet is given only the folder. The first test
// runs two pages as separate pieces and again as one piece and compares the counts; the second
// gives image paths that leave the folder and expects a refusal.
QJsonObject Entry(const QString& piece, const QStringList& images)
{
    return QJsonObject{{"piece", piece},     {"style", "lilypond"},
                       {"variant", "300"},   {"half", "dev"},
                       {"image", images[0]}, {"images", QJsonArray::fromStringList(images)},
                       {"truth", "pieces/empty.truth.json"}};
}

// False when the file can't be opened or nothing is written. The file closes as the function
// returns, so its content is there for the next reader.
bool Write(const QString& path, const QJsonObject& object)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0;
}

TEST(EvalRun, ThePagesOfAPieceAreRecognisedAsOneJobAndScoredAsOne)
{
    QTemporaryDir set;
    ASSERT_TRUE(set.isValid());
    const QDir folder(set.path());
    ASSERT_TRUE(folder.mkpath("lilypond/300") && folder.mkpath("pieces"));
    const QString pages = bv::test::SourcePath("tests/Recognition/RecogThread/pages/");
    ASSERT_TRUE(QFile::copy(pages + "lilypond-triplets.tif", folder.filePath("lilypond/300/two-p1.tif")));
    ASSERT_TRUE(QFile::copy(pages + "lilypond-lyrics.tif", folder.filePath("lilypond/300/two-p2.tif")));
    // A truth of no measures: every measure found counts, all of it extra.
    ASSERT_TRUE(Write(folder.filePath("pieces/empty.truth.json"), QJsonObject{{"measures", QJsonArray()}}));
    // The same two images stand alone and together, so the single runs supply the figures expected
    // of the pair.
    const QJsonArray entries{Entry("one-1", {"lilypond/300/two-p1.tif"}), Entry("one-2", {"lilypond/300/two-p2.tif"}),
                             Entry("two-1", {"lilypond/300/two-p1.tif", "lilypond/300/two-p2.tif"})};
    ASSERT_TRUE(Write(folder.filePath("manifest-full.json"), QJsonObject{{"pages", entries}}));

    RunOptions options;
    options.setFolder = set.path();
    options.scoredump = bv::test::BuildPath("tests/IO/Document/scoredump");
    options.jobs = 2;
    std::vector<PageResult> results;
    QString error;
    ASSERT_TRUE(RunSet(options, results, error)) << error.toStdString();
    ASSERT_EQ(results.size(), 3u);
    for (const PageResult& r : results)
        ASSERT_TRUE(r.error.isEmpty()) << r.piece.toStdString() << ": " << r.error.toStdString();
    // Without these two checks the sums below would also hold for 0 + 0.
    EXPECT_GT(results[0].counts.measuresFound, 0);
    EXPECT_GT(results[1].counts.measuresFound, 0);
    EXPECT_EQ(results[2].images.size(), 2);
    // With 5 measures on one page and 7 on the other the piece must show 12; reading only its
    // first page would give 5.
    EXPECT_EQ(results[2].counts.measuresFound, results[0].counts.measuresFound + results[1].counts.measuresFound);
    EXPECT_EQ(results[2].counts.extra, results[0].counts.extra + results[1].counts.extra);

    // Only the wanted kinds of piece are run.
    options.kinds = {"two"};
    // The same vector is passed again and must end with one result, so the three of the first run
    // may not stay in it.
    ASSERT_TRUE(RunSet(options, results, error)) << error.toStdString();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].piece, "two-1");
}

TEST(EvalRun, APageOfTheManifestOutsideTheSetIsRefused)
{
    QTemporaryDir set;
    ASSERT_TRUE(set.isValid());
    const QDir folder(set.path());
    ASSERT_TRUE(folder.mkpath("pieces"));
    ASSERT_TRUE(Write(folder.filePath("pieces/empty.truth.json"), QJsonObject{{"measures", QJsonArray()}}));
    // A path that climbs out, an absolute one and an empty one. Each comes second, after a plain
    // name, so looking at the first image alone is not enough.
    for (const QStringList& images : {QStringList{"a.tif", "../b.tif"}, QStringList{"a.tif", "/tmp/b.tif"},
                                      QStringList{"a.tif", ""}}) {
        SCOPED_TRACE(images.join(' ').toStdString());
        ASSERT_TRUE(Write(folder.filePath("manifest-full.json"), QJsonObject{{"pages", QJsonArray{Entry("x-1", images)}}}));
        RunOptions options;
        options.setFolder = set.path();
        std::vector<PageResult> results;
        QString error;
        EXPECT_FALSE(RunSet(options, results, error));
        // The text matters too: a.tif does not exist and no scoredump is set, so RunSet could fail
        // for other reasons.
        EXPECT_EQ(error, "a page of the manifest lies outside the set");
    }
}

} // namespace
