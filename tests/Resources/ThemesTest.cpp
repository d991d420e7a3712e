/*
 * Compares the light and dark themes' role colours, style sheets, palette output and option ids
 * with literal expected values. The fixture installs an application palette with known highlight
 * colours before it builds both themes, because two roles are taken from that palette during
 * construction. Tests that go through the window layer first register a theme as current; this
 * passes a plain pointer to a theme the fixture owns, so teardown clears it again. The karaoke
 * test swaps in option callbacks over a local map and finally puts back what the first swap
 * returned.
 */
#include "Themes.h"

#include "StyleSheets.h"

#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QStringList>

#include <map>
#include <memory>

namespace res = bv::res;

namespace {

// One row of the colour table: a role number and the lower-case #rrggbb text that QColor::name()
// returns for it in each theme.
struct ThemeRoleCase
{
    int role;
    const char* light;
    const char* dark;
};

// Roles 23 and 24 have no row because they follow the application palette instead of a fixed
// colour; HighlightRolesComeFromThePaletteAtConstruction covers them.
const ThemeRoleCase kThemeRoleCases[] = {
    {0, "#ffffff", "#1e1e1e"},  {1, "#3a393a", "#dddddd"},  {2, "#ffffff", "#dddddd"},  {3, "#939393", "#777777"},
    {4, "#ececec", "#3a3a3a"},  {5, "#cccccc", "#757575"},  {6, "#0b74c3", "#494949"},  {7, "#ececec", "#dddddd"},
    {8, "#1f5074", "#424242"},  {9, "#0b74c3", "#dddddd"},  {10, "#78a5d6", "#777777"}, {11, "#ffffff", "#494949"},
    {12, "#ececec", "#3a3a3a"}, {13, "#d3d3d3", "#525252"}, {14, "#d4d4d4", "#000000"}, {15, "#b3b3b3", "#525252"},
    {16, "#0b74c3", "#0b74c3"}, {17, "#0b74c3", "#0b74c3"}, {18, "#ececec", "#303030"}, {19, "#ececec", "#303030"},
    {20, "#3a393a", "#4f4f4f"}, {21, "#ffffc0", "#ffffc0"}, {22, "#3a3a3a", "#3a3a3a"}, {25, "#ffff00", "#909000"},
    {26, "#00ff00", "#009900"}, {27, "#ffffff", "#999999"},
};

// A GUI application whose palette has recognisable highlight colours, and
// both themes built over it.
class ThemesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedPalette = QGuiApplication::palette();
        QPalette palette = m_savedPalette;
        palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0x12, 0x34, 0x56));
        palette.setColor(QPalette::Active, QPalette::HighlightedText, QColor(0xab, 0xcd, 0xef));
        QApplication::setPalette(palette);
        // The themes read their highlight roles while being constructed, so the test palette has
        // to be installed before this point.
        m_light = std::make_unique<res::CLightTheme>();
        m_dark = std::make_unique<res::CDarkTheme>();
    }
    void TearDown() override
    {
        // Runs while the themes still exist, so the registered pointer does not outlive the theme
        // it names.
        res::RegisterCurrentTheme(nullptr);
        QApplication::setPalette(m_savedPalette);
    }

    // Declared first, so it is constructed before the palette and the themes and destroyed after
    // them.
    bvtest::ScopedGuiApp m_app;
    QPalette m_savedPalette;
    std::unique_ptr<res::CLightTheme> m_light;
    std::unique_ptr<res::CDarkTheme> m_dark;
};

TEST_F(ThemesTest, RolesHoldTheirThemeColours)
{
    for (const ThemeRoleCase& c : kThemeRoleCases) {
        SCOPED_TRACE(c.role);
        // name() leaves out the alpha channel, so a translucent colour would still match the table
        // text; the separate alpha check below catches that for the light theme.
        EXPECT_EQ(m_light->GetColor(c.role).name(), QString::fromLatin1(c.light));
        EXPECT_EQ(m_dark->GetColor(c.role).name(), QString::fromLatin1(c.dark));
        EXPECT_EQ(m_light->GetColor(c.role).alpha(), 255);
    }
    // Unlike the table, this range has no gap: it also asks for roles 23 and 24.
    for (int role = 0; role < res::THEME_ROLE_COUNT; ++role) {
        EXPECT_TRUE(m_light->HasColor(role)) << role;
        EXPECT_TRUE(m_dark->HasColor(role)) << role;
    }
    EXPECT_EQ(m_light->GetTextColor(), QColor(0x3a, 0x39, 0x3a));
}

TEST_F(ThemesTest, HighlightRolesComeFromThePaletteAtConstruction)
{
    for (const res::CTheme* pTheme : {static_cast<const res::CTheme*>(m_light.get()),
                                      static_cast<const res::CTheme*>(m_dark.get())}) {
        EXPECT_EQ(pTheme->GetColor(23), QColor(0x12, 0x34, 0x56));
        EXPECT_EQ(pTheme->GetColor(24), QColor(0xab, 0xcd, 0xef));
    }
    // A later palette change does not reach a built theme.
    QPalette palette = QGuiApplication::palette();
    // The themes built in SetUp keep 0x123456 after this change, while the temporary theme
    // constructed below picks up red. Code that wants new highlight colours therefore has to build
    // a new theme.
    palette.setColor(QPalette::Active, QPalette::Highlight, Qt::red);
    QApplication::setPalette(palette);
    EXPECT_EQ(m_light->GetColor(23), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(res::CLightTheme().GetColor(23), QColor(Qt::red));
}

TEST_F(ThemesTest, RegisteredThemeAnswersTheWindowLayer)
{
    EXPECT_EQ(res::GetCurrentTheme(), nullptr);
    res::RegisterCurrentTheme(m_light.get());
    EXPECT_EQ(res::GetCurrentTheme(), m_light.get());
    EXPECT_EQ(bv::GetCurrentTheme(), m_light.get());
    EXPECT_EQ(bv::GetThemeColor(4), 0xECECECu);
    // The window layer's value has red in the low byte: role 6 is #0b74c3, so 0x0b comes last and
    // the number is 0xC3740B. Role 4 is a grey and reads the same in either byte order, so only
    // this line shows the swap.
    EXPECT_EQ(bv::GetThemeColor(6), 0xC3740Bu);
    res::RegisterCurrentTheme(m_dark.get());
    EXPECT_EQ(bv::GetThemeColor(6), 0x494949u);
    res::RegisterCurrentTheme(nullptr);
    EXPECT_EQ(bv::GetCurrentTheme(), nullptr);
    EXPECT_EQ(res::GetCurrentTheme(), nullptr);
}

TEST_F(ThemesTest, WindowLayerSlidersAndCombosUseTheRegisteredTheme)
{
    // With no theme registered the window layer answers with an empty sheet instead of failing.
    EXPECT_TRUE(bv::SliderStyleSheet(761, 647989, 647990, 647992, 647991).IsEmpty());
    res::RegisterCurrentTheme(m_dark.get());
    EXPECT_EQ(QString::fromUtf8(bv::SliderStyleSheet(761, 647989, 647990, 647992, 647991).GetString()),
              res::SliderStyleSheet(761, 647989, 647990, 647992, 647991));
    // The context-menu title label as the window layer asks for it.
    EXPECT_STREQ(bv::GetCurrentTheme()->CenteredLabelStyleSheet(),
                 "QLabel { qproperty-alignment: AlignCenter; background: #494949; center; font: bold; color: #dddddd; }");
    // Checked on its own first, so that an icon resource that does not load is not mistaken for a
    // fault in the arrow pixmaps.
    ASSERT_FALSE(QPixmap(QStringLiteral(":icons/midiconsole/arrow_up.svg")).isNull());
    const QPixmap enabled = bv::GetCurrentTheme()->GetComboArrowPixmap(TRUE);
    const QPixmap disabled = bv::GetCurrentTheme()->GetComboArrowPixmap(FALSE);
    EXPECT_FALSE(enabled.isNull());
    EXPECT_FALSE(disabled.isNull());
    // QPixmap has no equality operator, so the pixels are compared as images.
    EXPECT_NE(enabled.toImage(), disabled.toImage());
}

TEST_F(ThemesTest, ApplyToPaletteSetsTheTableRolesAndKeepsTheRest)
{
    QPalette palette;
    // Link and BrightText are not among the roles in the cases below, so these two odd colours
    // must come through ApplyToPalette untouched.
    palette.setColor(QPalette::Active, QPalette::Link, QColor(1, 2, 3));
    palette.setColor(QPalette::Disabled, QPalette::BrightText, QColor(4, 5, 6));
    m_dark->ApplyToPalette(palette);

    // The two numbers are theme roles, not colours. The active one is expected in both the Active
    // and Inactive groups: for Base in the dark theme that is role 0, #1e1e1e, while Disabled
    // takes role 18, #303030.
    struct PaletteCase
    {
        QPalette::ColorRole role;
        int active;
        int disabled;
    };
    const PaletteCase cases[] = {
        {QPalette::Base, 0, 18},       {QPalette::Window, 4, 19},      {QPalette::Button, 4, 19},
        {QPalette::WindowText, 1, 3},  {QPalette::Text, 1, 3},         {QPalette::ButtonText, 1, 3},
        {QPalette::PlaceholderText, 1, 3}, {QPalette::Light, 4, 19},   {QPalette::Midlight, 4, 19},
        {QPalette::Mid, 4, 19},        {QPalette::Dark, 5, 20},        {QPalette::Shadow, 5, 20},
        {QPalette::ToolTipBase, 21, 21}, {QPalette::ToolTipText, 22, 22}, {QPalette::Highlight, 23, 23},
        {QPalette::HighlightedText, 24, 24},
    };
    for (const PaletteCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.role));
        EXPECT_EQ(palette.color(QPalette::Active, c.role), m_dark->GetColor(c.active));
        EXPECT_EQ(palette.color(QPalette::Inactive, c.role), m_dark->GetColor(c.active));
        EXPECT_EQ(palette.color(QPalette::Disabled, c.role), m_dark->GetColor(c.disabled));
        EXPECT_EQ(palette.brush(QPalette::Active, c.role).style(), Qt::SolidPattern);
    }
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Link), QColor(1, 2, 3));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::BrightText), QColor(4, 5, 6));
}

TEST_F(ThemesTest, FixedSheetsInTheLightThemeAreUnchanged)
{
    EXPECT_EQ(m_light->ToolBarStyleSheet(),
              QStringLiteral("QToolBar { border:none; background: #ececec; spacing: 2px; padding: 2px; }"));
    EXPECT_EQ(m_light->StatusBarStyleSheet(), QStringLiteral("QStatusBar { background-color: #ececec; }"));
    EXPECT_EQ(m_dark->StatusBarStyleSheet(), QStringLiteral("QStatusBar { background-color: #3a3a3a; }"));

    const QString fixed = QStringLiteral(
        "QTabWidget:pane { background: #0b74c3;}\n"
        "QTabWidget::tab-bar { height: 38px; left: 58px;}\n"
        "QTabBar::tab { background: #0b74c3; color: #00ff40; border-top-left-radius: 5px; "
        "border-top-right-radius: 5px;\tmin-width: 144px; min-height: 38px;}\n"
        "QTabBar::tab:selected { background: #ececec; color: #ff0505; }\n"
        "QTabBar::tab:hover:!selected { background: #1f5074;}\n"
        "QTabBar::tab:disabled { background: #0b74c3; color: #78a5d6;}");
    // The literal carries two colours that stand for the tab text: #00ff40 becomes #ececec for a
    // normal tab and #ff0505 becomes #0b74c3 for the selected one. The rest must match character
    // for character.
    QString expected = fixed;
    expected.replace(QStringLiteral("#00ff40"), QStringLiteral("#ececec"));
    expected.replace(QStringLiteral("#ff0505"), QStringLiteral("#0b74c3"));
    EXPECT_EQ(m_light->TabWidgetStyleSheet(), expected);
}

TEST_F(ThemesTest, DarkTabWidgetSheetTakesTheDarkRoles)
{
    const QStringList lines = m_dark->TabWidgetStyleSheet().split(QLatin1Char('\n'));
    // Stops before the indexing below if the count differs. Five newlines separate six rules, with
    // none after the last; rule 1 holds only geometry, so it is not compared here.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("QTabWidget:pane { background: #494949;}"));
    EXPECT_EQ(lines[2], QStringLiteral("QTabBar::tab { background: #494949; color: #dddddd; border-top-left-radius: "
                                       "5px; border-top-right-radius: 5px;\tmin-width: 144px; min-height: 38px;}"));
    EXPECT_EQ(lines[3], QStringLiteral("QTabBar::tab:selected { background: #3a3a3a; color: #dddddd; }"));
    EXPECT_EQ(lines[4], QStringLiteral("QTabBar::tab:hover:!selected { background: #424242;}"));
    EXPECT_EQ(lines[5], QStringLiteral("QTabBar::tab:disabled { background: #494949; color: #777777;}"));
}

TEST_F(ThemesTest, FilledSheets)
{
    // Each argument fills both a minimum and a maximum, which pins the size: 2 gives the width and
    // 44 the height. The selector's frameShape 5 is QFrame::VLine, and #cccccc is light role 5.
    EXPECT_EQ(m_light->FrameStyleSheet(2, 44),
              QStringLiteral("QFrame[frameShape=\"5\"] {    border: none;    background: #cccccc;    min-width: 2px;    "
                             "max-width: 2px;    min-height: 44px;    max-height: 44px; }"));
    EXPECT_EQ(m_light->WidgetBackgroundStyleSheet(), QStringLiteral("QWidget {background: #0b74c3;}"));
    EXPECT_EQ(m_dark->PanelBackgroundStyleSheet(), QStringLiteral("QWidget {background: #3a3a3a;}"));
    EXPECT_STREQ(m_light->CenteredLabelStyleSheet(),
                 "QLabel { qproperty-alignment: AlignCenter; background: #0b74c3; center; font: bold; color: #ececec; }");
    EXPECT_EQ(m_light->ToolButtonStyleSheet(),
              QStringLiteral("QToolButton { color: #3a393a; border: 1px solid #d3d3d3; background-color: #ececec;}\n"
                             "QToolButton:hover { color: #3a393a; border: 1px solid #b3b3b3; background-color: #d4d4d4;}\n"
                             "QToolButton:checked { color: #ffffff; border: 1px solid #0b74c3; background-color: #0b74c3;}\n"
                             "QToolButton:pressed { color: #ffffff; border: 1px solid #0b74c3; background-color: #0b74c3;}\n"
                             "QToolButton:disabled { color: #939393; border: 1px solid #d3d3d3; background-color: #ececec;}\n"));
}

TEST_F(ThemesTest, ImageVariantAndKaraokeOptionIds)
{
    // States 0 to 3 map to themselves in the light theme and to state plus 4 in the dark one.
    // Others fall back to state 0 and do not wrap: 7 gives 0, where 7 % 4 would give 3.
    const int states[] = {0, 1, 2, 3, 7, -1};
    const int light[] = {0, 1, 2, 3, 0, 0};
    const int dark[] = {4, 5, 6, 7, 4, 4};
    for (size_t i = 0; i < std::size(states); ++i) {
        EXPECT_EQ(m_light->ImageVariantIndex(states[i]), light[i]) << states[i];
        EXPECT_EQ(m_dark->ImageVariantIndex(states[i]), dark[i]) << states[i];
    }
    // Kind 5 gets the id of kind 0, so an unknown kind falls back to the first option.
    const int kinds[] = {0, 1, 2, 5};
    const int lightIds[] = {1445, 1446, 1447, 1445};
    const int darkIds[] = {8385, 8386, 8387, 8385};
    for (size_t i = 0; i < std::size(kinds); ++i) {
        EXPECT_EQ(m_light->KaraokeColorOptionId(kinds[i]), lightIds[i]);
        EXPECT_EQ(m_dark->KaraokeColorOptionId(kinds[i]), darkIds[i]);
    }
}

TEST_F(ThemesTest, KaraokeColoursGoThroughTheOptionStore)
{
    // Without a store: 0, writes dropped.
    const res::ThemeOptionAccess none = res::SetThemeOptionAccess({});
    EXPECT_EQ(m_light->GetKaraokeColor(1), 0u);
    m_light->SetKaraokeColor(1, 0x123456);

    std::map<bv::UINT, bv::DWORD> options = {{1445, 0x111111}, {1446, 0x222222}, {8387, 0x333333}};
    res::ThemeOptionAccess access;
    access.getDword = [&options](bv::UINT nId, bv::DWORD* pValue) {
        const auto it = options.find(nId);
        if (it == options.end())
            return false;
        *pValue = it->second;
        return true;
    };
    // Changes an existing entry but does not insert one, so the write to the absent id 1447 leaves
    // the map without that key.
    access.setDword = [&options](bv::UINT nId, bv::DWORD dwValue) {
        const auto it = options.find(nId);
        if (it != options.end())
            it->second = dwValue;
    };
    res::SetThemeOptionAccess(access);
    EXPECT_EQ(m_light->GetKaraokeColor(0), 0x111111u);
    EXPECT_EQ(m_light->GetKaraokeColor(1), 0x222222u);
    EXPECT_EQ(m_light->GetKaraokeColor(2), 0u);  // absent
    EXPECT_EQ(m_dark->GetKaraokeColor(2), 0x333333u);
    m_light->SetKaraokeColor(1, 0xABCDEF);
    m_light->SetKaraokeColor(2, 0x010101);       // absent: ignored
    EXPECT_EQ(options[1446], 0xABCDEFu);
    EXPECT_EQ(options.count(1447), 0u);
    // The callbacks hold a reference to the local map, so they must be replaced before the map
    // goes out of scope.
    res::SetThemeOptionAccess(none);
}

} // namespace
