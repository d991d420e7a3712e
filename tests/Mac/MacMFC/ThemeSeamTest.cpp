/*
 * Checks that theme colours, style sheets, arrow pixmaps and widget styles come from registered
 * callbacks, and what is used when none are registered. TestTheme supplies fixed, easily
 * recognised colours, and the fixture makes it current only in tests that call Install. TearDown
 * resets the theme hooks after each test. The style makers are registered separately, so the test
 * that replaces them has to put the previous ones back itself.
 */
#include "BVQtWidgets.h"
#include "ThemeServices.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPalette>

#include <memory>
#include <stdexcept>
#include <string>

using namespace bv;

namespace theme_seam_test {

// Sets only roles 0 and 5, so other roles count as missing until a test adds them. The text colour
// comes from an override and not from a role.
class TestTheme : public CTheme
{
public:
    TestTheme()
    {
        SetColor(0, QColor(10, 20, 30));
        SetColor(5, QColor(0x12, 0x34, 0x56));
    }
    QColor GetTextColor() const override { return QColor(0xFE, 0xDC, 0xBA); }
    // A solid red square that CountRed can find in a rendered widget; the flag makes no
    // difference.
    QPixmap GetComboArrowPixmap(BOOL) const override
    {
        QPixmap arrow(8, 8);
        arrow.fill(QColor(255, 0, 0));
        return arrow;
    }
};

class ThemeFixture : public ::testing::Test
{
protected:
    // The hook captures this and returns the address of m_theme, so it must not outlive the
    // fixture; TearDown clears it in time.
    void Install()
    {
        ThemeHooks hooks;
        hooks.currentTheme = [this] { return &m_theme; };
        SetThemeHooks(hooks);
    }
    void TearDown() override { SetThemeHooks({}); }

    // Declared before m_theme, so the application exists before the theme is built and is
    // destroyed after it.
    bvtest::ScopedGuiApp m_app;
    TestTheme m_theme;
};

// Counts nearly pure red pixels; the limits leave room for blending at the edges of the arrow.
int CountRed(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                ++n;
        }
    return n;
}

} // namespace theme_seam_test

using namespace theme_seam_test;
using ThemeSeamTest = ThemeFixture;

TEST_F(ThemeSeamTest, ColoursComeFromTheCurrentThemeAsColorRefs)
{
    Install();
    EXPECT_EQ(GetCurrentTheme(), &m_theme);
    // Red sits in the low byte, then green, then blue. An opaque colour leaves the top byte 0.
    EXPECT_EQ(GetThemeColor(0), 10u | (20u << 8) | (30u << 16));
    m_theme.SetColor(1, QColor(1, 2, 3, 55));
    // The top byte holds the inverted alpha: 255 - 55 = 200.
    EXPECT_EQ(GetThemeColor(1), 1u | (2u << 8) | (3u << 16) | (200u << 24));
    try {
        // Role 27 was not set in TestTheme; the lookup must throw, and the message text is checked
        // as well as the type.
        GetThemeColor(27);
        FAIL() << "a missing role must raise";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()), "invalid map<K, T> key");
    }
}

TEST_F(ThemeSeamTest, WithoutAThemeThePaletteAnswersTheControlRoles)
{
    EXPECT_EQ(GetCurrentTheme(), nullptr);
    // With no theme installed, role 23 falls back to the highlight colour of the active palette,
    // while role 17 gives 0.
    const QColor highlight = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    const COLORREF expected = static_cast<COLORREF>(highlight.red()) |
                              (static_cast<COLORREF>(highlight.green()) << 8) |
                              (static_cast<COLORREF>(highlight.blue()) << 16);
    EXPECT_EQ(GetThemeColor(23), expected);
    EXPECT_EQ(GetThemeColor(17), 0u);
}

// Called on m_theme directly, so no hook is needed. The colours appear as lower-case hex.
TEST_F(ThemeSeamTest, CenteredLabelStyleSheetUsesRoleFiveAndTheTextColour)
{
    EXPECT_STREQ(m_theme.CenteredLabelStyleSheet(),
                 "QLabel { qproperty-alignment: AlignCenter; background: #123456; center; font: bold; color: #fedcba; }");
}

TEST_F(ThemeSeamTest, SliderStyleSheetComesFromTheRegisteredBuilder)
{
    EXPECT_TRUE(SliderStyleSheet(1, 2, 3, 4, 5).IsEmpty());
    ThemeHooks hooks;
    // Echoes its five arguments, so a swapped or dropped colour would show in the result.
    hooks.sliderStyleSheet = [](COLORREF a, COLORREF b, COLORREF c, COLORREF d, COLORREF e) {
        CString s;
        s.Format("%u %u %u %u %u", a, b, c, d, e);
        return s;
    };
    SetThemeHooks(hooks);
    EXPECT_STREQ(SliderStyleSheet(1, 2, 3, 4, 5), "1 2 3 4 5");
}

TEST_F(ThemeSeamTest, StyledComboDrawsTheThemeArrowOnlyWhenShown)
{
    Install();
    BVQtStyledComboBox combo;
    combo.addItem(QStringLiteral("item"));
    combo.resize(120, 26);
    // grab renders the widget without showing it; any red must come from the theme's arrow.
    EXPECT_GT(CountRed(combo.grab().toImage()), 0);

    combo.SetShowArrow(FALSE);
    EXPECT_EQ(CountRed(combo.grab().toImage()), 0);
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.subControls = QStyle::SC_All;
    // A null rectangle means the style reserves no arrow area at all, beyond merely not painting
    // it.
    EXPECT_TRUE(combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, &combo).isNull());
}

TEST_F(ThemeSeamTest, MdiSubWindowTitleIsGrey)
{
    QMdiArea area;
    area.resize(300, 200);
    QMdiSubWindow* sub = area.addSubWindow(new QWidget);
    // A widget does not own its style; this one goes with the sub-window.
    auto* style = new BVQtPlainWindowStyle;
    style->setParent(sub);
    sub->setStyle(style);
    sub->setGeometry(0, 0, 200, 120);
    area.show();
    sub->show();
    const QImage shot = sub->grab().toImage();
    // A pixel of the title bar, right of the icon and left of the buttons.
    const QColor c = shot.pixelColor(shot.width() / 2, 6);
    // Equal channels mean grey of any lightness, so the test does not depend on the exact shade.
    EXPECT_EQ(c.red(), c.green());
    EXPECT_EQ(c.green(), c.blue());
}

TEST_F(ThemeSeamTest, StyleMakersMakeTheSubWindowAndComboStyles)
{
    // Without makers the plain styles are made.
    std::unique_ptr<QStyle> plainWindow(CreateSubWindowStyle());
    // The caller owns the style it gets, hence the unique_ptr.
    EXPECT_NE(qobject_cast<BVQtPlainWindowStyle*>(plainWindow.get()), nullptr);
    std::unique_ptr<QStyle> plainCombo(CreateComboBoxStyle());
    EXPECT_NE(qobject_cast<BVQtPlainComboBoxStyle*>(plainCombo.get()), nullptr);

    int nMade = 0;
    ProxyStyleMakers makers;
    makers.subWindowStyle = [&nMade] {
        ++nMade;
        auto* pStyle = new QProxyStyle;
        pStyle->setObjectName(QStringLiteral("registered window"));
        return pStyle;
    };
    makers.comboBoxStyle = [&nMade] {
        ++nMade;
        auto* pStyle = new QProxyStyle;
        pStyle->setObjectName(QStringLiteral("registered combo"));
        return pStyle;
    };
    // The makers capture the local nMade by reference, so the previous set is kept here and
    // restored before the test ends.
    const ProxyStyleMakers previous = SetProxyStyleMakers(makers);
    {
        BVQtStyledComboBox combo;
        EXPECT_EQ(combo.style()->objectName(), QStringLiteral("registered combo"));
        std::unique_ptr<QStyle> window(CreateSubWindowStyle());
        EXPECT_EQ(window->objectName(), QStringLiteral("registered window"));
    }
    // One call came from the combo and one from CreateSubWindowStyle.
    EXPECT_EQ(nMade, 2);
    // The setter returns the set it replaces, so this restores the old makers and also shows that
    // both of the test's own were stored.
    const ProxyStyleMakers mine = SetProxyStyleMakers(previous);
    EXPECT_TRUE(mine.subWindowStyle && mine.comboBoxStyle);
}
