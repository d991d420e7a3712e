// The floor of recognition quality: a few generated pages per engraver,
// made from the committed seeds (tools/evalset/seeds.json, the pieces marked
// "ci") and cached in the build folder, recognised through scoredump; the
// note error of each engraver must stay at or under its floor
// (tools/evalset/floors.json).
#include "EvalRun.h"
#include "support/SourceTree.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using namespace bv::evalset;

TEST(RecognitionFloor, NoteErrorOfEachEngraverStaysAtOrUnderItsFloor)
{
    QFile floorsFile(bv::test::SourcePath("tools/evalset/floors.json"));
    ASSERT_TRUE(floorsFile.open(QIODevice::ReadOnly));
    const QJsonObject floors = QJsonDocument::fromJson(floorsFile.read(1 << 20)).object().value("floors").toObject();
    ASSERT_FALSE(floors.isEmpty());

    RunOptions options;
    options.sourceRoot = QString::fromUtf8(bv::test::kSourceRoot);
    options.setFolder = bv::test::BuildPath("evalset/ci");
    options.subset = "ci";
    options.variants = {"300"};
    options.scoredump = bv::test::BuildPath("tests/IO/Document/scoredump");
    options.pageTool = bv::test::BuildPath("tests/Recognition/EvalSet/pagevariants");
    options.jobs = std::clamp(QThread::idealThreadCount(), 1, 4);
    QString error;
    ASSERT_TRUE(MakeSet(options, error)) << error.toStdString();
    std::vector<PageResult> results;
    ASSERT_TRUE(RunSet(options, results, error)) << error.toStdString();

    std::map<QString, Counts> byEngraver;
    for (const PageResult& page : results) {
        byEngraver[page.engraver] += page.counts;
        std::printf("%s: %.1f %% note error%s%s\n", qPrintable(page.image), 100.0 * page.counts.ErrorRate(),
                    page.error.isEmpty() ? "" : ", ", qPrintable(page.error));
    }
    for (auto it = floors.begin(); it != floors.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        ASSERT_TRUE(byEngraver.count(it.key())) << "no page of this engraver";
        const Counts& c = byEngraver[it.key()];
        std::printf("%s: %.2f %% note error over %d items, floor %.2f %%\n", qPrintable(it.key()),
                    100.0 * c.ErrorRate(), c.truthItems, 100.0 * it.value().toDouble());
        EXPECT_LE(c.ErrorRate(), it.value().toDouble())
            << "pitch " << c.wrongPitch << ", duration " << c.wrongDuration << ", onset " << c.wrongOnset
            << ", missing " << c.missing << ", extra " << c.extra << " of " << c.truthItems << " items";
    }
}

} // namespace
