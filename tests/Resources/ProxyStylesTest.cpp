#include "ProxyStyles.h"

#include "BVQtWidgets.h"
#include "GDI/Bitmap.h"
#include "ThemeServices.h"
#include "Themes.h"
#include "WinApi/ResourceImages.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyleOptionTitleBar>
#include <QStyleOptionToolButton>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace bv;

namespace proxy_styles_test {

// A window-layer theme with distinct colours for the highlight roles.
class HighlightTheme : public bv::CTheme
{
public:
    HighlightTheme()
    {
        SetColor(14, QColor(QStringLiteral("#d4d4d4")));
        SetColor(16, QColor(QStringLiteral("#0b74c3")));
    }
    QColor GetTextColor() const override { return QColor(Qt::black); }
};

class ProxyStyleFixture : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetThemeHooks({});
        res::RegisterCurrentTheme(nullptr);
    }
    void InstallHighlightTheme()
    {
        ThemeHooks hooks;
        hooks.currentTheme = [this] { return &m_theme; };
        SetThemeHooks(hooks);
    }

    bvtest::ScopedGuiApp m_app;
    HighlightTheme m_theme;
};

QImage Blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

QStyleOptionToolButton ToolOption(QStyle::State state)
{
    QStyleOptionToolButton opt;
    opt.rect = QRect(0, 0, 32, 32);
    opt.state = state;
    return opt;
}

QStyleOptionTitleBar TitleOption(int nWidth, Qt::WindowStates states, bool bActive = true)
{
    QStyleOptionTitleBar opt;
    opt.rect = QRect(0, 0, nWidth, 28);
    opt.subControls = QStyle::SC_All;
    opt.titleBarFlags = Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    opt.titleBarState = static_cast<int>(states);
    if (bActive)
        opt.titleBarState |= static_cast<int>(QStyle::State_Active);
    opt.state = QStyle::State_Enabled;
    return opt;
}

// Records the order of the title-bar parts it is asked to draw.
class RecordingWindowStyle : public BVQtWindowStyle
{
public:
    void drawTitleBarSubControl(SubControl sc, const QStyleOptionTitleBar* opt, QPainter* p,
                                const QWidget* widget) const override
    {
        drawn.push_back(sc);
        BVQtWindowStyle::drawTitleBarSubControl(sc, opt, p, widget);
    }
    mutable std::vector<SubControl> drawn;
};

} // namespace proxy_styles_test

using namespace proxy_styles_test;
using ProxyStyleToolBtn = ProxyStyleFixture;
using ProxyStyleWindow = ProxyStyleFixture;
using ProxyStyleCombo = ProxyStyleFixture;

// ---------------------------------------------------------------------------
// Tool button

TEST_F(ProxyStyleToolBtn, HighlightFollowsTheStateFirstMatchWins)
{
    InstallHighlightTheme();
    struct Case
    {
        const char* name;
        QStyle::State state;
        const char* fill; // null: nothing painted
    };
    const Case cases[] = {
        {"normal", QStyle::State_Enabled, nullptr},
        {"hover", QStyle::State_Enabled | QStyle::State_MouseOver, "#d4d4d4"},
        {"pressed", QStyle::State_Enabled | QStyle::State_Sunken, "#0b74c3"},
        {"on", QStyle::State_Enabled | QStyle::State_On, "#0b74c3"},
        {"on under the mouse", QStyle::State_Enabled | QStyle::State_On | QStyle::State_MouseOver, "#0b74c3"},
        {"disabled", QStyle::State_None, nullptr},
        {"disabled but on", QStyle::State_On | QStyle::State_Sunken | QStyle::State_MouseOver, nullptr},
    };
    // Unknown image ids: no icon, so only the highlight shows.
    BVQtToolBtnStyle style(1, 1, 1, 1);
    for (const Case& c : cases) {
        QImage image = Blank(32, 32);
        {
            QPainter painter(&image);
            const QStyleOptionToolButton opt = ToolOption(c.state);
            style.drawComplexControl(QStyle::CC_ToolButton, &opt, &painter);
        }
        const QColor centre = image.pixelColor(16, 16);
        if (c.fill) {
            EXPECT_EQ(centre.name(), QString::fromLatin1(c.fill)) << c.name;
            EXPECT_EQ(centre.alpha(), 255) << c.name;
            // Rounded corners with radius 6 leave the corner pixel clear.
            EXPECT_LT(image.pixelColor(0, 0).alpha(), 60) << c.name;
        } else {
            EXPECT_EQ(centre.alpha(), 0) << c.name;
        }
    }
}

TEST_F(ProxyStyleToolBtn, WrongOptionDrawsNothingAndOtherControlsGoToTheBase)
{
    InstallHighlightTheme();
    BVQtToolBtnStyle style(1, 1, 1, 1);
    QImage image = Blank(32, 32);
    {
        QPainter painter(&image);
        QStyleOptionComplex plain; // not a tool-button option
        plain.rect = QRect(0, 0, 32, 32);
        plain.state = QStyle::State_Enabled | QStyle::State_On;
        style.drawComplexControl(QStyle::CC_ToolButton, &plain, &painter);
        style.drawComplexControl(QStyle::CC_ToolButton, nullptr, &painter);
    }
    EXPECT_EQ(image.pixelColor(16, 16).alpha(), 0);
    EXPECT_EQ(style.Image(0), 1u);
}

TEST_F(ProxyStyleToolBtn, PaintsThePictureOfTheState)
{
    const int nPicture = 64741; // a title-bar close picture
    const char* path = ResourceImagePath(nPicture);
    ASSERT_NE(path, nullptr);
    ASSERT_TRUE(QFile::exists(QString::fromUtf8(path))) << "the program's pictures are not linked in";
    // The picture only in the disabled slot.
    BVQtToolBtnStyle style(1, 1, 1, static_cast<UINT>(nPicture));
    auto inked = [&style](QStyle::State state) {
        QImage image = Blank(32, 32);
        {
            QPainter painter(&image);
            const QStyleOptionToolButton opt = ToolOption(state);
            style.drawComplexControl(QStyle::CC_ToolButton, &opt, &painter);
        }
        int n = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                n += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
        return n;
    };
    EXPECT_GT(inked(QStyle::State_None), 0);
    EXPECT_EQ(inked(QStyle::State_Enabled), 0);
}

// ---------------------------------------------------------------------------
// MDI sub-window

TEST_F(ProxyStyleWindow, MetricsHoldWithAndWithoutAnOption)
{
    BVQtWindowStyle style;
    EXPECT_EQ(style.pixelMetric(QStyle::PM_TitleBarHeight), 28);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_MdiSubWindowFrameWidth), 6);
    const QStyleOptionTitleBar opt = TitleOption(100, Qt::WindowNoState);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_TitleBarHeight, &opt), 28);
}

TEST_F(ProxyStyleWindow, ButtonsLineUpAtTheRightEnd)
{
    BVQtWindowStyle style;
    const QStyleOptionTitleBar normal = TitleOption(400, Qt::WindowNoState);
    const int right = normal.rect.right(); // 399
    const QRect close = style.subControlRect(QStyle::CC_TitleBar, &normal, QStyle::SC_TitleBarCloseButton);
    const QRect max = style.subControlRect(QStyle::CC_TitleBar, &normal, QStyle::SC_TitleBarMaxButton);
    const QRect min = style.subControlRect(QStyle::CC_TitleBar, &normal, QStyle::SC_TitleBarMinButton);
    EXPECT_EQ(close, QRect(right - 30, 0, 30, 28));
    EXPECT_EQ(close.right(), right - 1);
    EXPECT_EQ(max, QRect(right - 60, 0, 30, 28));
    EXPECT_EQ(min, QRect(right - 90, 0, 30, 28));
    EXPECT_TRUE(style.subControlRect(QStyle::CC_TitleBar, &normal, QStyle::SC_TitleBarNormalButton).isNull());
    EXPECT_TRUE(style.subControlRect(QStyle::CC_TitleBar, &normal, QStyle::SC_TitleBarShadeButton).isNull());

    // Maximised: minimise, restore, close; maximise hidden.
    const QStyleOptionTitleBar maximised = TitleOption(400, Qt::WindowMaximized);
    EXPECT_EQ(style.subControlRect(QStyle::CC_TitleBar, &maximised, QStyle::SC_TitleBarMinButton).left(), right - 90);
    EXPECT_EQ(style.subControlRect(QStyle::CC_TitleBar, &maximised, QStyle::SC_TitleBarNormalButton).left(), right - 60);
    EXPECT_EQ(style.subControlRect(QStyle::CC_TitleBar, &maximised, QStyle::SC_TitleBarCloseButton).left(), right - 30);
    EXPECT_TRUE(style.subControlRect(QStyle::CC_TitleBar, &maximised, QStyle::SC_TitleBarMaxButton).isNull());

    // Minimised: restore, maximise, close.
    const QStyleOptionTitleBar minimised = TitleOption(400, Qt::WindowMinimized);
    EXPECT_TRUE(style.subControlRect(QStyle::CC_TitleBar, &minimised, QStyle::SC_TitleBarMinButton).isNull());
    EXPECT_EQ(style.subControlRect(QStyle::CC_TitleBar, &minimised, QStyle::SC_TitleBarNormalButton).left(), right - 90);

    // Only a close button.
    QStyleOptionTitleBar closeOnly = TitleOption(400, Qt::WindowNoState);
    closeOnly.titleBarFlags = Qt::WindowSystemMenuHint;
    EXPECT_EQ(style.subControlRect(QStyle::CC_TitleBar, &closeOnly, QStyle::SC_TitleBarCloseButton).left(), right - 30);
}

TEST_F(ProxyStyleWindow, ButtonWidthIsTheHeightTimesFifteenFourteenths)
{
    BVQtWindowStyle style;
    const struct
    {
        int h;
        int b;
    } cases[] = {{28, 30}, {14, 15}, {20, 21}, {42, 45}, {1, 1}};
    for (const auto& c : cases) {
        QStyleOptionTitleBar opt = TitleOption(300, Qt::WindowNoState);
        opt.rect.setHeight(c.h);
        EXPECT_EQ(style.subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarCloseButton).width(), c.b)
            << "height " << c.h;
    }
}

TEST_F(ProxyStyleWindow, LabelSitsBetweenTheSystemMenuAndTheButtons)
{
    BVQtWindowStyle style;
    const QStyleOptionTitleBar opt = TitleOption(400, Qt::WindowNoState);
    EXPECT_EQ(style.subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarSysMenu), QRect(2, 0, 28, 28));
    // Left edge moved by the system menu's right coordinate (29), right edge
    // by three buttons, then 4 pixels of margin on each side.
    const QRect label = style.subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarLabel);
    EXPECT_EQ(label.left(), 29 + 4);
    EXPECT_EQ(label.right(), 399 - 90 - 4);

    QStyleOptionTitleBar noMenu = opt;
    noMenu.titleBarFlags = Qt::WindowMinimizeButtonHint;
    const QRect wide = style.subControlRect(QStyle::CC_TitleBar, &noMenu, QStyle::SC_TitleBarLabel);
    EXPECT_EQ(wide.left(), 4);
    EXPECT_EQ(wide.right(), 399 - 30 - 4);
}

TEST_F(ProxyStyleWindow, TitleBarPartsAreDrawnInOrderAndOnlyWhenVisible)
{
    RecordingWindowStyle style;
    QImage image = Blank(400, 28);
    QPainter painter(&image);
    const QStyleOptionTitleBar maximised = TitleOption(400, Qt::WindowMaximized);
    style.drawComplexControl(QStyle::CC_TitleBar, &maximised, &painter);
    using S = QStyle::SubControl;
    EXPECT_EQ(style.drawn, (std::vector<S>{QStyle::SC_TitleBarSysMenu, QStyle::SC_TitleBarLabel,
                                            QStyle::SC_TitleBarMinButton, QStyle::SC_TitleBarNormalButton,
                                            QStyle::SC_TitleBarCloseButton}));
    // The whole bar is filled with the title grey.
    EXPECT_EQ(image.pixelColor(200, 1).name(), QStringLiteral("#dddddd"));

    style.drawn.clear();
    QStyleOptionTitleBar labelOnly = TitleOption(400, Qt::WindowNoState);
    labelOnly.subControls = QStyle::SC_TitleBarLabel;
    style.drawComplexControl(QStyle::CC_TitleBar, &labelOnly, &painter);
    EXPECT_EQ(style.drawn, (std::vector<S>{QStyle::SC_TitleBarLabel}));
}

TEST_F(ProxyStyleWindow, TitleTextIsBlackWhenActiveGreyOtherwiseAndElided)
{
    BVQtWindowStyle style;
    auto textColours = [&style](bool bActive, const QString& text) {
        QImage image = Blank(200, 28);
        QPainter painter(&image);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        QStyleOptionTitleBar opt = TitleOption(200, Qt::WindowNoState, bActive);
        opt.subControls = QStyle::SC_TitleBarLabel;
        opt.text = text;
        style.drawComplexControl(QStyle::CC_TitleBar, &opt, &painter);
        painter.end();
        // The darkest pixel of the text and the right-most inked column.
        QColor darkest(Qt::white);
        int rightmost = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.lightness() < darkest.lightness())
                    darkest = c;
                if (c.lightness() < 0xc0)
                    rightmost = std::max(rightmost, x);
            }
        return std::make_pair(darkest, rightmost);
    };
    EXPECT_EQ(textColours(true, QStringLiteral("Score")).first.name(), QStringLiteral("#000000"));
    EXPECT_EQ(textColours(false, QStringLiteral("Score")).first.name(), QStringLiteral("#8f8f8f"));
    // No buttons in the label-only option: the label ends at 199 - 4.
    const int right = textColours(true, QString(80, QLatin1Char('W'))).second;
    EXPECT_GT(right, 150);
    EXPECT_LE(right, 195);
}

TEST_F(ProxyStyleWindow, SubWindowFrameAndTitleAreGreyOffscreen)
{
    QMdiArea area;
    area.resize(400, 300);
    QMdiSubWindow* sub = area.addSubWindow(new QWidget);
    auto* pStyle = new BVQtWindowStyle;
    pStyle->setParent(sub);
    sub->setStyle(pStyle);
    sub->setWindowTitle(QStringLiteral("Score1"));
    area.show();
    sub->setGeometry(10, 10, 240, 160);
    sub->show();
    const QImage shot = sub->grab().toImage();
    const int w = shot.width();
    const int h = shot.height();
    // Left, right and bottom bands.
    EXPECT_EQ(shot.pixelColor(3, h / 2).name(), QStringLiteral("#dddddd"));
    EXPECT_EQ(shot.pixelColor(w - 4, h / 2).name(), QStringLiteral("#dddddd"));
    EXPECT_EQ(shot.pixelColor(w / 2, h - 4).name(), QStringLiteral("#dddddd"));
    // Outer lines.
    EXPECT_EQ(shot.pixelColor(0, h / 2).name(), QStringLiteral("#b3b3b3"));
    EXPECT_EQ(shot.pixelColor(w / 2, h - 1).name(), QStringLiteral("#b3b3b3"));
    // The 28-pixel title bar, between the title and the buttons.
    EXPECT_EQ(shot.pixelColor(w - 100, 2).name(), QStringLiteral("#dddddd"));
    EXPECT_EQ(shot.pixelColor(w - 100, 26).name(), QStringLiteral("#dddddd"));
}

TEST_F(ProxyStyleWindow, RegisteredMakersGiveTheProgramStyles)
{
    const ProxyStyleMakers previous = SetProxyStyleMakers({});
    RegisterProxyStyles();
    std::unique_ptr<QStyle> window(CreateSubWindowStyle());
    EXPECT_NE(qobject_cast<BVQtWindowStyle*>(window.get()), nullptr);
    {
        BVQtStyledComboBox combo;
        EXPECT_NE(qobject_cast<BVQtComboBoxStyle*>(combo.style()), nullptr);
    }
    SetProxyStyleMakers(previous);
}

// ---------------------------------------------------------------------------
// Combo box

TEST_F(ProxyStyleCombo, ArrowImagesComeFromTheThemeAtConstruction)
{
    {
        BVQtComboBoxStyle none;
        EXPECT_EQ(none.ArrowImage(0), 0);
    }
    res::CLightTheme light;
    res::RegisterCurrentTheme(&light);
    BVQtComboBoxStyle style;
    const char* names[] = {"arrow_up", "arrow_over", "arrow_down", "arrow_grey"};
    for (int nState = 0; nState < 4; ++nState) {
        const char* path = ResourceImagePath(style.ArrowImage(nState));
        ASSERT_NE(path, nullptr) << nState;
        EXPECT_NE(std::string(path).find(names[nState]), std::string::npos) << path;
    }
    res::RegisterCurrentTheme(nullptr);
    // The style keeps what it read.
    EXPECT_NE(style.ArrowImage(0), 0);
}

TEST_F(ProxyStyleCombo, WithoutAnArrowTheEditFieldTakesTheWholeBox)
{
    BVQtComboBoxStyle style;
    BVQtStyledComboBox combo;
    combo.resize(120, 24);
    QStyleOptionComboBox opt;
    opt.initFrom(&combo);
    opt.rect = QRect(0, 0, 120, 24);
    opt.subControls = QStyle::SC_All;

    combo.SetShowArrow(FALSE);
    EXPECT_EQ(style.subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, &combo), opt.rect);
    EXPECT_EQ(style.subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxListBoxPopup, &combo), opt.rect);
    EXPECT_EQ(style.subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, &combo), QRect(0, 0, 0, 0));

    // An option without the arrow does the same for any widget.
    QStyleOptionComboBox noArrow = opt;
    noArrow.subControls &= ~QStyle::SC_ComboBoxArrow;
    EXPECT_EQ(style.subControlRect(QStyle::CC_ComboBox, &noArrow, QStyle::SC_ComboBoxEditField), opt.rect);

    // With the arrow the base style answers.
    combo.SetShowArrow(TRUE);
    EXPECT_NE(style.subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, &combo), opt.rect);
}

TEST_F(ProxyStyleCombo, LabelOfANonEditableBoxIsCentred)
{
    BVQtComboBoxStyle style;
    QStyleOptionComboBox opt;
    opt.rect = QRect(0, 0, 200, 24);
    opt.subControls = QStyle::SC_ComboBoxEditField; // no arrow: the field is the whole box
    opt.state = QStyle::State_Enabled;
    opt.currentText = QStringLiteral("Piano");
    opt.palette.setColor(QPalette::ButtonText, Qt::black);
    QImage image = Blank(200, 24);
    {
        QPainter painter(&image);
        style.drawComplexControl(QStyle::CC_ComboBox, &opt, &painter);
    }
    int left = 200;
    int right = -1;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 200; ++x)
            if (image.pixelColor(x, y).alpha() > 100) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, left);
    EXPECT_NEAR((left + right) / 2.0, 99.5, 3.0);
}

// ---------------------------------------------------------------------------
// Pictures by state

namespace proxy_styles_test {

QImage PictureAt(int nImageID, const QRect& target, const QSize& size)
{
    QImage image = Blank(size.width(), size.height());
    CBitmap bitmap;
    bitmap.LoadBitmap(nImageID, BV_BITMAP_IMAGE);
    if (bitmap.GetPixmap() && !bitmap.GetPixmap()->isNull()) {
        QPainter painter(&image);
        painter.drawPixmap(target, *bitmap.GetPixmap());
    }
    return image;
}

bool PicturesLinked(std::initializer_list<int> ids)
{
    for (int nID : ids) {
        const char* path = ResourceImagePath(nID);
        if (!path || !QFile::exists(QString::fromUtf8(path)))
            return false;
    }
    return true;
}

// Answers an arrow rectangle of a fixed size.
class FixedArrowComboStyle : public BVQtComboBoxStyle
{
public:
    explicit FixedArrowComboStyle(const QRect& arrow) : m_arrow(arrow) {}
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                         const QWidget* widget = nullptr) const override
    {
        if (cc == CC_ComboBox && sc == SC_ComboBoxArrow)
            return m_arrow;
        return BVQtComboBoxStyle::subControlRect(cc, opt, sc, widget);
    }
    QRect m_arrow;
};

} // namespace proxy_styles_test

TEST_F(ProxyStyleCombo, ArrowPictureFollowsTheStateCentredOnTheArrow)
{
    res::CLightTheme light;
    res::RegisterCurrentTheme(&light);
    struct Case
    {
        const char* name;
        QStyle::State state;
        int nPicture; // state of the expected picture
        QRect arrow;
        QRect target;
    };
    const QStyle::State on = QStyle::State_Enabled;
    const Case cases[] = {
        {"normal", on, 0, QRect(10, 10, 20, 16), QRect(16, 15, 8, 6)},
        {"hover", on | QStyle::State_MouseOver, 1, QRect(10, 10, 20, 16), QRect(16, 15, 8, 6)},
        {"pressed under the mouse", on | QStyle::State_MouseOver | QStyle::State_Sunken, 2, QRect(10, 10, 20, 16),
         QRect(16, 15, 8, 6)},
        {"disabled under the mouse", QStyle::State_MouseOver | QStyle::State_Sunken, 3, QRect(10, 10, 20, 16),
         QRect(16, 15, 8, 6)},
        // Smaller than the picture: offsets truncate toward zero.
        {"small arrow", on, 0, QRect(10, 10, 5, 3), QRect(9, 9, 8, 6)},
    };
    for (const Case& c : cases) {
        FixedArrowComboStyle style(c.arrow);
        ASSERT_TRUE(PicturesLinked({style.ArrowImage(0), style.ArrowImage(1), style.ArrowImage(2), style.ArrowImage(3)}))
            << "the program's pictures are not linked in";
        QStyleOptionComboBox opt;
        opt.rect = QRect(0, 0, 40, 36);
        opt.subControls = QStyle::SC_ComboBoxArrow;
        opt.state = c.state;
        QImage drawn = Blank(40, 36);
        {
            QPainter painter(&drawn);
            style.drawComplexControl(QStyle::CC_ComboBox, &opt, &painter);
        }
        EXPECT_EQ(drawn, PictureAt(style.ArrowImage(c.nPicture), c.target, QSize(40, 36))) << c.name;
    }
    // The four pictures differ, so the comparison above tells them apart.
    FixedArrowComboStyle style{QRect()};
    EXPECT_NE(PictureAt(style.ArrowImage(1), QRect(0, 0, 8, 6), QSize(8, 6)),
              PictureAt(style.ArrowImage(3), QRect(0, 0, 8, 6), QSize(8, 6)));
}

TEST_F(ProxyStyleWindow, ButtonPictureIsDownWhenPressedOverWhenHoveredElseUp)
{
    // Close button pictures: up 64741, over 64744, down 64742.
    ASSERT_TRUE(PicturesLinked({64741, 64744, 64742})) << "the program's pictures are not linked in";
    // The three pictures differ, so the comparisons below tell them apart.
    const QRect cell(0, 0, 30, 28);
    EXPECT_NE(PictureAt(64741, cell, cell.size()), PictureAt(64744, cell, cell.size()));
    EXPECT_NE(PictureAt(64744, cell, cell.size()), PictureAt(64742, cell, cell.size()));
    EXPECT_NE(PictureAt(64741, cell, cell.size()), PictureAt(64742, cell, cell.size()));
    BVQtWindowStyle style;
    struct Case
    {
        const char* name;
        QStyle::State state;
        bool bActive; // the close button is the active sub-control
        int nPicture;
    };
    const Case cases[] = {
        {"plain", QStyle::State_Enabled, false, 64741},
        {"hover", QStyle::State_Enabled | QStyle::State_MouseOver, true, 64744},
        {"pressed under the mouse", QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Sunken, true,
         64742},
        {"mouse over another part", QStyle::State_Enabled | QStyle::State_MouseOver, false, 64741},
    };
    for (const Case& c : cases) {
        QStyleOptionTitleBar opt = TitleOption(200, Qt::WindowNoState);
        opt.subControls = QStyle::SC_TitleBarCloseButton;
        opt.state = c.state;
        opt.activeSubControls = c.bActive ? QStyle::SC_TitleBarCloseButton : QStyle::SC_None;
        QImage drawn = Blank(200, 28);
        {
            QPainter painter(&drawn);
            style.drawComplexControl(QStyle::CC_TitleBar, &opt, &painter);
        }
        QImage expected = Blank(200, 28);
        {
            QPainter painter(&expected);
            painter.fillRect(expected.rect(), QColor(QStringLiteral("#dddddd")));
            CBitmap bitmap;
            bitmap.LoadBitmap(c.nPicture, BV_BITMAP_IMAGE);
            painter.drawPixmap(QRect(199 - 30, 0, 30, 28), *bitmap.GetPixmap());
        }
        EXPECT_EQ(drawn, expected) << c.name;
    }
}
