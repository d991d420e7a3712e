/*
 * Checks which picture a theme gives for a command, and that the pictures named by the icon tables
 * can be loaded. GetCommandIcon takes the command, a state, an icon set and a palette flag; the
 * themes answer from the main or the palette table, and MapImageResource does the same for slider
 * parts. The tests first fix the table sizes, then sample lookups in both themes, and last walk
 * whole tables, turning ids into resource paths. An id of 0 means that there is no picture.
 */
#include "CommandIcons.h"
#include "Themes.h"

#include "support/ScopedGuiApp.h"
#include "WinApi/ResourceImages.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <set>

namespace res = bv::res;

namespace {

// The GUI application is declared first, so it exists before the themes and goes after them;
// QPixmap cannot be used without one.
class CommandIconsTest : public ::testing::Test
{
protected:
    bvtest::ScopedGuiApp m_app;
    res::CLightTheme m_light;
    res::CDarkTheme m_dark;

    // Asks for states 0 to 3 in order, so that one comparison covers a command's whole row.
    std::array<int, 4> States(const res::CTheme& theme, int nCommand, int nIconSet = 0, bool bPalette = false) const
    {
        return {theme.GetCommandIcon(nCommand, 0, nIconSet, bPalette), theme.GetCommandIcon(nCommand, 1, nIconSet, bPalette),
                theme.GetCommandIcon(nCommand, 2, nIconSet, bPalette), theme.GetCommandIcon(nCommand, 3, nIconSet, bPalette)};
    }
};

// Ids the records name that the resource image table does not hold.
bool IsKnownHole(int nImage)
{
    return nImage >= 878 && nImage <= 884;
}

// An id without a path gives a null string, which makes the name checks on it fail instead of
// crashing.
QString PathOf(int nImage)
{
    const char* pszPath = bv::ResourceImagePath(nImage);
    return pszPath ? QString::fromUtf8(pszPath) : QString();
}

TEST_F(CommandIconsTest, TablesHoldTheirCounts)
{
    const auto& main = res::MainCommandIcons();
    // The table may hold several records per command. One command has three and the 25 listed
    // below have two, which makes 2 + 25 = 27 beyond the first: 276 + 27 = 303. So the remaining
    // commands have one each.
    EXPECT_EQ(main.size(), 303u);
    std::set<int> commands;
    for (const auto& [command, record] : main)
        commands.insert(command);
    EXPECT_EQ(commands.size(), 276u);
    EXPECT_EQ(main.count(16416), 3u);
    for (int command : {16447, 16546, 16479, 16490, 16467, 16403, 16425, 16499, 16410, 16432, 16415, 16418, 16420,
                        16441, 16443, 16522, 16527, 16513, 16536, 32867, 32863, 57600, 16529, 16530, 16531})
        EXPECT_EQ(main.count(command), 2u) << command;
    EXPECT_EQ(res::PaletteCommandIcons().size(), 86u);
    EXPECT_EQ(res::SliderImageTable(false).size(), 4u);
    EXPECT_EQ(res::SliderImageTable(true).size(), 4u);
}

// Commands 57601 and 57603 follow the common pattern, in which states 0 and 1 share a picture. The
// others have pictures of their own per state, so a mixed-up column would show at once.
TEST_F(CommandIconsTest, StatesChooseTheThemeColumn)
{
    using States4 = std::array<int, 4>;
    EXPECT_EQ(States(m_light, 57601), (States4{521, 521, 520, 522}));
    EXPECT_EQ(States(m_dark, 57601), (States4{520, 520, 520, 522}));
    EXPECT_EQ(States(m_light, 57603), (States4{549, 549, 548, 550}));
    EXPECT_EQ(States(m_light, 1173), (States4{653, 655, 652, 654}));
    EXPECT_EQ(States(m_dark, 1173), (States4{647910, 647912, 647909, 647911}));
    EXPECT_EQ(States(m_light, 647968), (States4{20815, 64266, 20814, 64267}));
    EXPECT_EQ(States(m_dark, 647968), (States4{647955, 64266, 647954, 64267}));
    EXPECT_EQ(States(m_light, 902), (States4{40916, 40917, 40918, 40919}));
    EXPECT_EQ(States(m_dark, 902), (States4{647905, 647905, 647905, 647904}));
    // Any other state is the normal one.
    EXPECT_EQ(m_light.GetCommandIcon(57601, 7, 0, false), 521);
    EXPECT_EQ(m_dark.GetCommandIcon(57601, 7, 0, false), 520);
    EXPECT_EQ(m_light.GetCommandIcon(57601, -3, 0, false), 521);
}

TEST_F(CommandIconsTest, PaletteSizeIconSetsAndMissingCommands)
{
    // The same command has a small picture and a normal one, and the palette flag chooses between
    // them.
    EXPECT_EQ(m_light.GetCommandIcon(16467, 0, 0, true), 64386);
    EXPECT_EQ(m_light.GetCommandIcon(16467, 0, 0, false), 41425);
    EXPECT_EQ(m_dark.GetCommandIcon(16467, 3, 5, true), 64388);  // icon set plays no part
    // 16403 has no small picture: the main set answers.
    ASSERT_EQ(res::PaletteCommandIcons().count(16403), 0u);
    // Checked against 0 first, since two missing pictures would also be equal.
    EXPECT_NE(m_light.GetCommandIcon(16403, 0, 1, true), 0);
    EXPECT_EQ(m_light.GetCommandIcon(16403, 0, 1, true), m_light.GetCommandIcon(16403, 0, 1, false));
    EXPECT_EQ(m_light.GetCommandIcon(32867, 0, 0, false), 553);
    EXPECT_EQ(PathOf(553), QStringLiteral(":/icons/toolbars/input_output/Scan_color.svg"));
    // This command has two main records. Icon set 0 takes one of them and any of these other sets
    // takes the second, not only set 1.
    for (int iconSet : {1, 2, 9})
        EXPECT_EQ(m_light.GetCommandIcon(32867, 0, iconSet, false), 41721) << iconSet;
    EXPECT_EQ(PathOf(41721), QStringLiteral(":/icons/task_window/Task_Scan_color.svg"));
    EXPECT_EQ(States(m_light, 32867, 1), (std::array<int, 4>{41721, 41721, 41722, 64241}));
    EXPECT_EQ(m_light.GetCommandIcon(16529, 0, 0, false), 585);    // Text Edit_color
    EXPECT_EQ(m_light.GetCommandIcon(16529, 0, 1, false), 41569);  // tt01_color
    EXPECT_EQ(PathOf(m_light.GetCommandIcon(16531, 0, 1, false)),
              QStringLiteral(":/icons/palettes/TextTools/tt31_color.svg"));
    // The casts give the braced list a single element type, which the two theme classes alone
    // would not. Command 41744 answers its own number in each state, while command 1 is unknown
    // and gives 0 even after the palette lookup has turned to the main table.
    for (const res::CTheme* pTheme : {static_cast<const res::CTheme*>(&m_light), static_cast<const res::CTheme*>(&m_dark)})
        for (int state = 0; state < 4; ++state) {
            EXPECT_EQ(pTheme->GetCommandIcon(41744, state, 0, false), 41744);
            EXPECT_EQ(pTheme->GetCommandIcon(41744, state, 1, true), 41744);
            EXPECT_EQ(pTheme->GetCommandIcon(1, state, 0, false), 0);
            EXPECT_EQ(pTheme->GetCommandIcon(1, state, 0, true), 0);
        }
}

// The second argument is an index from 0 to 5 into the slider's record. An unknown id, or an index
// of 6 or -1, gives 0. Slider 647997 has the same picture at index 0 in both themes.
TEST_F(CommandIconsTest, SliderPicturesByTheme)
{
    EXPECT_EQ(m_light.MapImageResource(647969, 0), 761);
    EXPECT_EQ(m_light.MapImageResource(647969, 1), 761);
    EXPECT_EQ(m_dark.MapImageResource(647969, 0), 647941);
    EXPECT_EQ(m_dark.MapImageResource(647969, 1), 647941);
    EXPECT_EQ(m_light.MapImageResource(647997, 0), 761);
    EXPECT_EQ(m_dark.MapImageResource(647997, 0), 761);
    EXPECT_EQ(m_light.MapImageResource(1175, 4), 64249);
    EXPECT_EQ(m_dark.MapImageResource(64712, 5), 647948);
    EXPECT_EQ(m_light.MapImageResource(1, 0), 0);
    EXPECT_EQ(m_light.MapImageResource(1175, 6), 0);
    EXPECT_EQ(m_light.MapImageResource(1175, -1), 0);
    // Handles are the up, over, down and grey pictures of each knob.
    const char* const suffixes[] = {"_up.svg", "_over.svg", "_down.svg", "_grey.svg"};
    for (bool dark : {false, true})
        for (const auto& [id, images] : res::SliderImageTable(dark))
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(PathOf(images[size_t(i + 2)]).endsWith(QLatin1String(suffixes[i])))
                    << id << " " << i << " " << PathOf(images[size_t(i + 2)]).toStdString();
}

// Every record names pictures of the image table and, but for 22 main
// records, follows the colour, white, grey pattern.
TEST_F(CommandIconsTest, RecordsNameTablePicturesInTheirPattern)
{
    int nPattern = 0;
    // The counter is captured by reference, so it runs on from the main table into the palette
    // table.
    const auto check = [&nPattern](int command, const res::CommandIconRecord& r) {
        for (int image : r) {
            if (!IsKnownHole(image)) {
                EXPECT_NE(bv::ResourceImagePath(image), nullptr) << command << " " << image;
            }
        }
        const QString c = PathOf(r[0]);
        const QString w = PathOf(r[2]);
        const QString g = PathOf(r[3]);
        // Of the eight images, 0 and 1 are the colour picture, 2 and 4 to 6 the white one, 3 and 7
        // the grey one. Such a record suits light states in the first half and dark states in the
        // second: 521, 521, 520, 522 and then 520, 520, 520, 522.
        const bool shape = r[1] == r[0] && r[4] == r[2] && r[5] == r[2] && r[6] == r[2] && r[7] == r[3];
        // Without a path the file names cannot be compared, so the equal ids alone have to count.
        if (shape && IsKnownHole(r[0])) {
            ++nPattern;  // the pattern over pictures the table lacks
            return;
        }
        if (shape && c.contains(QLatin1String("_color.")) && w.contains(QLatin1String("_white.")) &&
            g.contains(QLatin1String("_grey."))) {
            ++nPattern;
            // Colour and grey must show the same drawing: "a/Open_color.svg" and "b/Open_grey.svg"
            // both reduce to "Open", whatever their folders.
            EXPECT_EQ(c.section(QLatin1String("_color."), 0, 0).section(QLatin1Char('/'), -1),
                      g.section(QLatin1String("_grey."), 0, 0).section(QLatin1Char('/'), -1))
                << command;
        }
    };
    for (const auto& [command, record] : res::MainCommandIcons())
        check(command, record);
    // 22 main records have pictures of their own per state.
    EXPECT_EQ(nPattern, 281);
    for (const auto& [command, record] : res::PaletteCommandIcons()) {
        check(command, record);
        EXPECT_TRUE(PathOf(record[0]).contains(QLatin1String("_ls_"))) << command;
    }
    // All 86 palette records must fit the pattern; unlike the main table, it is allowed no
    // exceptions.
    EXPECT_EQ(nPattern, 281 + 86);
}

TEST_F(CommandIconsTest, ReachablePicturesLoad)
{
    // Fails early if the icon resources are not linked in at all, instead of once for each
    // picture.
    ASSERT_TRUE(QFile::exists(QStringLiteral(":/icons/toolbars/input_output/Open_color.svg")));
    // Many records share pictures, so a set loads each of them once.
    std::set<int> images;
    for (const auto& [command, record] : res::MainCommandIcons())
        images.insert(record.begin(), record.end());
    for (const auto& [command, record] : res::PaletteCommandIcons())
        images.insert(record.begin(), record.end());
    for (bool dark : {false, true})
        for (const auto& [id, record] : res::SliderImageTable(dark))
            images.insert(record.begin(), record.end());
    for (int image : images) {
        if (IsKnownHole(image))
            continue;
        const QString path = PathOf(image);
        // For SVG files QPixmap and QIcon go through different Qt plugins, so one may work while
        // the other fails.
        EXPECT_FALSE(QPixmap(path).isNull()) << image << " " << path.toStdString();
        EXPECT_FALSE(QIcon(path).pixmap(16, 16).isNull()) << image;
    }
}

} // namespace
