// Every text of the five menu bars and the five popup menus has a German
// translation of the same shape, and under German the About entry, which is
// put together from a translated prefix and the product title, is German.
#include "support/SourceTree.h"
#include "MenuTable.h"

#include "support/TranslationShape.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// Menu texts German writes as English does; texts without a word ("50%",
// "&20%", "001") are recognised by their form.
const char* const kMtrSameInGerman[] = {
    "&Ball", "&Hand\tShift+H", "&Transparent", "&Zoom", "Horizontal", "Index", "Jukebox...",
    "Ossia", "Ru&bato", "S&wing", "System", "Zoom &25%", "Zoom &50%",
};

constexpr unsigned kMtrAboutCommand = 57664;

struct MtrMenuText
{
    std::string menu; // "bar 129", "popup 380"
    QString text;
};

// Texts of tests/App/data/menus.tsv (source, id, level, kind, text, command),
// the About entry left out: its text is built, not looked up whole.
std::vector<MtrMenuText> MtrReadMenuTexts(std::set<std::string>& menus)
{
    std::vector<MtrMenuText> texts;
    QFile file(bv::test::SourcePath("tests/App/data/menus.tsv"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return texts;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList cols = line.split(QLatin1Char('\t'));
        if (cols.size() != 6)
            continue;
        const std::string menu = (cols[0] + QLatin1Char(' ') + cols[1]).toStdString();
        menus.insert(menu);
        if (cols[4].isEmpty() || cols[5].toUInt() == kMtrAboutCommand)
            continue;
        QString text = cols[4];
        text.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
        texts.push_back({menu, text});
    }
    return texts;
}

TEST(MenuTranslations, EveryMenuTextHasAGermanTranslationOfTheSameShape)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(bv::test::BuildPath("Source/Brevisto4/translations/Brevisto_de.qm")));
    std::set<QString> same;
    for (const char* text : kMtrSameInGerman)
        same.insert(QString::fromUtf8(text));

    std::set<std::string> menus;
    const std::vector<MtrMenuText> texts = MtrReadMenuTexts(menus);
    const std::set<std::string> expectedMenus = {"bar 128", "bar 129", "bar 130", "bar 20753", "bar 271",
                                                 "popup 22502", "popup 63577", "popup 64754", "popup 847", "popup 380"};
    ASSERT_EQ(menus, expectedMenus);
    ASSERT_GT(texts.size(), 300u);

    std::set<QString> used;
    for (const MtrMenuText& t : texts) {
        const QByteArray source = t.text.toUtf8();
        const QString german = translator.translate("QObject", source.constData());
        const std::string where = t.menu + ": \"" + source.toStdString() + "\"";
        if (same.count(t.text) || bvtest::HasNoWords(t.text)) {
            used.insert(t.text);
            EXPECT_TRUE(german.isEmpty() || german == t.text) << where << " -> " << german.toStdString();
            continue;
        }
        EXPECT_FALSE(german.isEmpty()) << where << " has no German translation";
        EXPECT_NE(german, t.text) << where << " is not in the same-in-German list";
        EXPECT_EQ(bvtest::TranslationShapeDifference(t.text, german), "") << where << " -> " << german.toStdString();
    }
    for (const QString& text : same)
        EXPECT_TRUE(used.count(text)) << "\"" << text.toStdString() << "\" is no longer a menu text";

    // The About entry looks up its prefix alone.
    const QString about = translator.translate("QObject", "&About ");
    EXPECT_FALSE(about.isEmpty());
    EXPECT_NE(about, QStringLiteral("&About "));
    EXPECT_EQ(bvtest::TranslationShapeDifference(QStringLiteral("&About "), about), "") << about.toStdString();
}

// The menu table is built once per process, so the German build runs in a
// fresh child process.
[[noreturn]] void MtrCheckAboutUnderGerman()
{
    int argc = 1;
    char name[] = "bv-menu-de";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTranslator translator;
    if (!translator.load(bv::test::BuildPath("Source/Brevisto4/translations/Brevisto_de.qm")) ||
        !QCoreApplication::installTranslator(&translator)) {
        std::fprintf(stderr, "no German translation\n");
        std::_Exit(2);
    }
    const std::vector<bv::MenuItemDef>& bar = bv::GetMenuTable().at(128);
    const bv::MenuItemDef& help = bar.back();
    const bv::MenuItemDef& about = help.items.back();
    const QString expected = QStringLiteral("&\u00DCber Brevisto 64 Ostrel ...");
    std::fprintf(stderr, "help \"%s\", about %u \"%s\"\n", help.text.toUtf8().constData(), about.CommandId(),
                 about.text.toUtf8().constData());
    const bool ok = help.text == QStringLiteral("&Hilfe") && about.CommandId() == kMtrAboutCommand &&
                    about.text == expected && bv::GetAboutMenuText() == expected;
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
}

TEST(MenuTranslationsDeathTest, AboutEntryOfTheMainBarIsGermanUnderGerman)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(MtrCheckAboutUnderGerman(), ::testing::ExitedWithCode(0), "");
}

} // namespace
