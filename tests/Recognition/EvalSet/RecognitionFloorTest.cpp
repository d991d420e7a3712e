// The floor of recognition quality: a few generated pages per engraving
// style, made from the committed seeds (tools/evalset/seeds.json, the pieces
// marked "ci") and cached in the build folder, recognised through scoredump;
// the note error of each style must stay at or under its floor
// (tools/evalset/floors.json), and every style made has a floor. With text
// recognition on, no tuplet comes from a line of text.
#include "EvalRun.h"
#include "support/SourceTree.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

using namespace bv::evalset;

// The CI pieces at 300 dpi, made (or found) in the build folder.
RunOptions CiSet()
{
    RunOptions options;
    options.sourceRoot = QString::fromUtf8(bv::test::kSourceRoot);
    options.setFolder = bv::test::BuildPath("evalset/ci");
    options.subset = "ci";
    options.variants = {"300"};
    options.scoredump = bv::test::BuildPath("tests/IO/Document/scoredump");
    options.pageTool = bv::test::BuildPath("tests/Recognition/EvalSet/pagevariants");
    options.jobs = std::clamp(QThread::idealThreadCount(), 1, 4);
    return options;
}

// The measures (by index) holding a note or rest of a tuplet: a duration
// whose denominator is a multiple of three. Grace notes do not count.
std::set<int> TupletMeasures(const QJsonArray& measures)
{
    std::set<int> found;
    for (int i = 0; i < measures.size(); ++i)
        for (const QJsonValue& event : measures[i].toObject().value("events").toArray()) {
            const QJsonObject e = event.toObject();
            const QString duration = e.value("duration").toString();
            const int slash = duration.indexOf('/');
            if (!e.value("grace").toBool() && slash > 0 && duration.mid(slash + 1).toInt() % 3 == 0)
                found.insert(i);
        }
    return found;
}

TEST(RecognitionFloor, NoteErrorOfEachStyleStaysAtOrUnderItsFloor)
{
    QFile floorsFile(bv::test::SourcePath("tools/evalset/floors.json"));
    ASSERT_TRUE(floorsFile.open(QIODevice::ReadOnly));
    const QJsonObject floors = QJsonDocument::fromJson(floorsFile.read(1 << 20)).object().value("floors").toObject();
    ASSERT_FALSE(floors.isEmpty());

    const RunOptions options = CiSet();
    QString error;
    ASSERT_TRUE(MakeSet(options, error)) << error.toStdString();
    std::vector<PageResult> results;
    ASSERT_TRUE(RunSet(options, results, error)) << error.toStdString();

    std::map<QString, Counts> byStyle;
    for (const PageResult& page : results) {
        EXPECT_EQ(page.half, "dev") << qPrintable(page.image) << ": the slice is taken from the development half";
        byStyle[page.style] += page.counts;
        std::printf("%s: %.1f %% note error%s%s\n", qPrintable(page.image), 100.0 * page.counts.ErrorRate(),
                    page.error.isEmpty() ? "" : ", ", qPrintable(page.error));
    }
    for (auto it = floors.begin(); it != floors.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        ASSERT_TRUE(byStyle.count(it.key())) << "no page of this style";
        const Counts& c = byStyle[it.key()];
        std::printf("%s: %.2f %% note error over %d items, floor %.2f %%\n", qPrintable(it.key()),
                    100.0 * c.ErrorRate(), c.truthItems, 100.0 * it.value().toDouble());
        EXPECT_LE(c.ErrorRate(), it.value().toDouble())
            << "pitch " << c.wrongPitch << ", duration " << c.wrongDuration << ", onset " << c.wrongOnset
            << ", missing " << c.missing << ", extra " << c.extra << " of " << c.truthItems << " items";
    }
    for (const auto& [style, counts] : byStyle)
        EXPECT_TRUE(floors.contains(style)) << qPrintable(style) << " has no floor";
}

// Curves inside what the text engine read on a line with words (a title's
// "No. 37", fermatas over a last chord read as "*:N" on the line of a staff
// name) were traced as a tuplet's arc: with the words read they are no
// slur, tie or tuplet, so no measure that prints no tuplet gets one. On the
// styles that showed the fault: the newer styles find tuplets that are not
// printed with text recognition off as well (verovio-petaluma).
const QStringList kTextStyles{"lilypond", "verovio"};

TEST(RecognitionFloor, WithTextRecognitionNoTupletComesFromALineOfText)
{
    const RunOptions options = CiSet();
    QString error;
    ASSERT_TRUE(MakeSet(options, error)) << error.toStdString();
    QFile manifestFile(options.setFolder + "/manifest-ci.json");
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly));
    const QJsonArray pages = QJsonDocument::fromJson(manifestFile.readAll()).object().value("pages").toArray();
    const QDir folder(options.setFolder);
    int nPages = 0;
    for (const QJsonValue& value : pages) {
        const QJsonObject page = value.toObject();
        if (page.value("variant").toString() != "300" || !kTextStyles.contains(page.value("style").toString()))
            continue;
        const QString image = page.value("image").toString();
        SCOPED_TRACE(image.toStdString());
        QFile truthFile(folder.filePath(page.value("truth").toString()));
        ASSERT_TRUE(truthFile.open(QIODevice::ReadOnly));
        const std::set<int> printed =
            TupletMeasures(QJsonDocument::fromJson(truthFile.readAll()).object().value("measures").toArray());
        QProcess dump;
        dump.start(options.scoredump, {"--recognize", "--text", folder.filePath(image)});
        ASSERT_TRUE(dump.waitForFinished(600000) && dump.exitCode() == 0);
        const std::set<int> found =
            TupletMeasures(QJsonDocument::fromJson(dump.readAllStandardOutput()).object().value("measures").toArray());
        for (int m : found)
            EXPECT_TRUE(printed.count(m)) << "a tuplet in measure " << m + 1 << ", which prints none";
        ++nPages;
    }
    EXPECT_EQ(nPages, 8) << "four pieces in each of the two styles";
}

} // namespace

namespace {

// The turned pages of the CI pieces in one style, recognised.
std::vector<PageResult> TurnedPages(const QString& style)
{
    RunOptions options = CiSet();
    options.styles = {style};
    options.variants = {"turned"};
    QString error;
    std::vector<PageResult> results;
    EXPECT_TRUE(MakeSet(options, error) && RunSet(options, results, error)) << error.toStdString();
    EXPECT_FALSE(results.empty());
    for (const PageResult& page : results)
        EXPECT_TRUE(page.error.isEmpty()) << page.image.toStdString() << ": " << page.error.toStdString();
    return results;
}

} // namespace

// A page of thick lines turned 1.5 degrees, on which staff detection finds
// only some of the staves, drifting but too few to agree on a direction, is
// measured by its rows' runs and turned back: every measure it prints is
// found.
TEST(RecognitionFloor, ATurnedPageOfThickLinesIsTurnedBackAndReadWhole)
{
    for (const PageResult& page : TurnedPages("verovio-bravura"))
        EXPECT_EQ(page.counts.measuresFound, page.counts.measuresPrinted) << page.image.toStdString();
}

// A turned page of thin lines, turned back, draws its systems' thin start
// lines a pixel to either side from row to row: the staves they join stay
// one system, and no system breaks into staves of their own, which would
// give their measures twice.
TEST(RecognitionFloor, ATurnedPageOfThinLinesKeepsItsSystemsWhole)
{
    for (const PageResult& page : TurnedPages("musixtex"))
        EXPECT_LE(page.counts.measuresFound, page.counts.measuresPrinted) << page.image.toStdString();
}
