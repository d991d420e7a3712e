// The README against the program: every menu path its tour names is a path
// of the menu table, and every benchmark it names is built.
#include "MenuTable.h"

#include "../support/ScopedGuiApp.h"
#include "../support/SourceTree.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

using namespace bv;

QString ReadmeText()
{
    QFile file(bv::test::SourcePath("README.md"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The section under a "## " heading, up to the next one.
QString Section(const QString& text, const QString& heading)
{
    const qsizetype start = text.indexOf("## " + heading + "\n");
    if (start < 0)
        return {};
    const qsizetype end = text.indexOf("\n## ", start + 1);
    return text.mid(start, end < 0 ? -1 : end - start);
}

// A menu text as the user reads it: no mnemonic mark, no key label.
QString Shown(const QString& text)
{
    QString shown = text.section('\t', 0, 0);
    shown.remove('&');
    return shown;
}

bool HasPath(const std::vector<MenuItemDef>& items, const QStringList& path, int depth = 0)
{
    for (const MenuItemDef& item : items) {
        if (Shown(item.text) != path[depth])
            continue;
        if (depth + 1 == path.size())
            return item.kind == MenuItemKind::Item;
        if (item.kind == MenuItemKind::Popup && HasPath(item.items, path, depth + 1))
            return true;
    }
    return false;
}

TEST(ReadmeTest, EveryMenuPathOfTheTourIsInTheMenuTable)
{
    bvtest::ScopedGuiApp app;
    const QString tour = Section(ReadmeText(), "A short tour");
    ASSERT_FALSE(tour.isEmpty());
    // Paths are written in bold, "**File > Open...**", and may wrap.
    const QRegularExpression bold(R"(\*\*([^*]+)\*\*)");
    int nPaths = 0;
    for (auto it = bold.globalMatch(tour); it.hasNext();) {
        const QString written = it.next().captured(1).simplified();
        const QStringList path = written.split(" > ");
        if (path.size() < 2)
            continue;
        ++nPaths;
        bool bFound = false;
        for (const auto& [nId, bar] : GetMenuTable())
            bFound = bFound || HasPath(bar, path);
        EXPECT_TRUE(bFound) << written.toStdString();
    }
    EXPECT_GE(nPaths, 15);
}

TEST(ReadmeTest, EveryBenchmarkItNamesIsBuilt)
{
    const QString developers = Section(ReadmeText(), "For developers");
    // The list after "Benchmarks print figures", each as `folder/program`.
    const QString benchmarks = developers.mid(developers.indexOf("Benchmarks print figures"));
    const QRegularExpression named(R"(`([a-z_]+/[a-z_]+|[a-z_]+_bench)[ `])");
    int nNamed = 0;
    for (auto it = named.globalMatch(benchmarks); it.hasNext();) {
        const QString path = "bench/" + it.next().captured(1);
        ++nNamed;
        EXPECT_TRUE(QFileInfo(bv::test::BuildPath(path.toUtf8().constData())).isExecutable()) << path.toStdString();
    }
    EXPECT_GE(nNamed, 20);
}

} // namespace
