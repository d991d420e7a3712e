// The drawn pictures and cursors compiled into the program.
#include "support/SourceTree.h"
#include "WinApi/Cursors.h"
#include "WinApi/ResourceImages.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>

#include <set>
#include <string>

namespace {

// The one table path that names no picture.
const char* const kPicturesKnownMissing = ":/icons/tfoolbars/Console_color.png";

// Any pixel that is not fully transparent.
bool PicturesHasInk(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

class PicturesTest : public ::testing::Test
{
protected:
    bvtest::ScopedGuiApp m_app;
};

TEST_F(PicturesTest, EveryImageOfTheTableLoadsExceptTheKnownHole)
{
    int loaded = 0;
    for (const auto& [id, path] : bv::GetResourceImageMap().images) {
        if (!path)
            continue;
        const QString name = QString::fromUtf8(path);
        const QPixmap pixmap(name);
        if (name == QLatin1String(kPicturesKnownMissing)) {
            EXPECT_TRUE(pixmap.isNull()) << id;
            EXPECT_FALSE(QFile::exists(name));
            continue;
        }
        ASSERT_FALSE(pixmap.isNull()) << id << " " << path;
        EXPECT_TRUE(PicturesHasInk(pixmap.toImage())) << id << " " << path;
        EXPECT_FALSE(QIcon(name).isNull()) << id;
        ++loaded;
    }
    EXPECT_EQ(loaded, 1354);
}

TEST_F(PicturesTest, PathsWithoutTheSlashAfterTheColonResolve)
{
    const char* path = bv::ResourceImagePath(64250);
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path, ":icons/midiconsole/btnDefaultTempo_up.svg");
    EXPECT_FALSE(QPixmap(QString::fromUtf8(path)).isNull());
}

TEST_F(PicturesTest, StateVariantsDifferFromEachOther)
{
    // Open: white 520, colour 521, grey 522; play button: down 652, up 653, grey 654, over 655.
    for (const auto& ids : {std::vector<int>{520, 521, 522}, std::vector<int>{652, 653, 654, 655},
                            std::vector<int>{64386, 64387, 64388}}) {
        std::set<QByteArray> contents;
        for (int id : ids) {
            QFile file(QString::fromUtf8(bv::ResourceImagePath(id)));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << id;
            contents.insert(file.readAll());
        }
        EXPECT_EQ(contents.size(), ids.size());
    }
}

TEST_F(PicturesTest, CommandsOfDifferentMeaningHaveDifferentPictures)
{
    std::set<QByteArray> contents;
    int count = 0;
    for (const auto& [id, path] : bv::GetResourceImageMap().images) {
        const QString name = QString::fromUtf8(path ? path : "");
        if (!name.endsWith(QLatin1String("_color.svg")) || name.contains(QLatin1String("_ls_")))
            continue;
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        contents.insert(file.readAll());
        ++count;
    }
    // Only a few commands share a picture on purpose (copy, paste, new, open, scan...).
    EXPECT_GT(count, 250);
    EXPECT_GT(contents.size(), size_t(count) * 9 / 10);
}

TEST_F(PicturesTest, EveryCursorOfTheTableLoadsThroughTheCursorLoader)
{
    int loaded = 0;
    for (const auto& [id, path] : bv::GetResourceImageMap().cursors) {
        ASSERT_NE(path, nullptr);
        QFile file(QString::fromUtf8(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        EXPECT_EQ(file.size() % 4, 2) << path;
        bv::HCURSOR cursor = bv::LoadCursorA(nullptr, id);
        ASSERT_NE(cursor, nullptr) << id << " " << path;
        const QCursor& qc = cursor->GetCursor();
        const QPixmap pixmap = qc.pixmap();
        ASSERT_FALSE(pixmap.isNull()) << path;
        EXPECT_EQ(pixmap.size(), QSize(32, 32)) << path;
        EXPECT_TRUE(PicturesHasInk(pixmap.toImage())) << path;
        EXPECT_GE(qc.hotSpot().x(), 0);
        EXPECT_LT(qc.hotSpot().x(), 32);
        EXPECT_GE(qc.hotSpot().y(), 0);
        EXPECT_LT(qc.hotSpot().y(), 32);
        ++loaded;
    }
    EXPECT_EQ(loaded, 427);
    bv::FreeCursorCache();
}

TEST_F(PicturesTest, ReversedStemNoteCursorsShowTheStemTheOtherWay)
{
    // Notes 16402-16408 and their beamed forms (+768, +832, +896) have a
    // reversed-stem cursor at +2048 that must not look the same.
    auto image = [](int id) {
        const char* path = bv::ResourceCursorPath(id);
        return path ? QImage(QString::fromUtf8(path)).convertToFormat(QImage::Format_ARGB32) : QImage();
    };
    int compared = 0;
    for (int tool = 16402; tool <= 16408; ++tool) {
        for (int beam : {0, 768, 832, 896}) {
            if (beam != 0 && tool < 16404)
                continue;
            const QImage upright = image(tool + beam);
            const QImage reversed = image(tool + beam + 2048);
            ASSERT_FALSE(upright.isNull()) << tool + beam;
            ASSERT_FALSE(reversed.isNull()) << tool + beam + 2048;
            EXPECT_NE(upright, reversed) << tool + beam;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 22);
}

TEST_F(PicturesTest, InsertAndDeleteCursorsShowTheirSign)
{
    // 16437 accent insert, 16949 accent delete: the same symbol, a "+" or a "-" at the hot spot.
    QImage ins(QString::fromUtf8(bv::ResourceCursorPath(16437)));
    QImage del(QString::fromUtf8(bv::ResourceCursorPath(16437 + 512)));
    ASSERT_FALSE(ins.isNull());
    ASSERT_FALSE(del.isNull());
    ins = ins.convertToFormat(QImage::Format_ARGB32);
    del = del.convertToFormat(QImage::Format_ARGB32);
    // The vertical bar of the "+" above the hot spot (5, 5).
    EXPECT_LT(qGray(ins.pixel(5, 2)), 100);
    EXPECT_GT(qAlpha(ins.pixel(5, 2)), 200);
    EXPECT_GT(qAlpha(ins.pixel(3, 5)), 200);
    EXPECT_TRUE(qAlpha(del.pixel(5, 1)) == 0 || qGray(del.pixel(5, 1)) > 200);
    EXPECT_GT(qAlpha(del.pixel(3, 5)), 200);
    EXPECT_LT(qGray(del.pixel(3, 5)), 100);
}

TEST_F(PicturesTest, ProgramPicturesOutsideTheTableLoad)
{
    for (const char* path : {":/splash/OstrelSplash_eng.png", ":/splash/OstrelSplash_ger.png",
                             ":/logo/BV64_Window_Logo.tif", ":/logo/VELKARI.png", ":/logo/AboutBanner_eng.png",
                             ":/logo/AboutBanner_ger.png", ":/logo/WelcomeBanner_eng.svg",
                             ":/logo/WelcomeBanner_ger.svg", ":/icons/sub_window/BV64_logo.png",
                             ":/icons/task_window/TaskWindowTitleBar.svg",
                             ":/icons/task_window/TaskWindowLogo.svg"}) {
        const QPixmap pixmap{QString::fromUtf8(path)};
        EXPECT_FALSE(pixmap.isNull()) << path;
    }
    // No picture for an empty language code.
    EXPECT_TRUE(QPixmap(QStringLiteral(":/splash/OstrelSplash_.png")).isNull());
}

TEST_F(PicturesTest, DrawingAgainGivesTheSameBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"),
                  {bv::test::SourcePath("tools/pictures/make_pictures.py"), bv::test::SourcePath("Source/Mac/MacMFC/WinApi/ResourceImageTable.inc"),
                   dir.path(), bv::test::BuildPath("Source/Resources/Pictures/bv_render_pictures")});
    ASSERT_TRUE(process.waitForFinished(120000));
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    const QDir built(bv::test::BuildPath("Source/Resources/Pictures/pictures"));
    const QDir fresh(dir.path());
    int compared = 0;
    QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString freshPath = it.next();
        const QString rel = fresh.relativeFilePath(freshPath);
        QFile a(freshPath);
        QFile b(built.filePath(rel));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly)) << rel.toStdString();
        ASSERT_TRUE(b.open(QIODevice::ReadOnly)) << rel.toStdString();
        if (rel.startsWith(QLatin1String("src/")))
            continue; // sources name their own folder
        EXPECT_EQ(a.readAll(), b.readAll()) << rel.toStdString();
        ++compared;
    }
    EXPECT_GT(compared, 1700);
}

} // namespace
