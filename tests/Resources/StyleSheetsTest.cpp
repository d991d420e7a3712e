/*
 * Compares the style sheets built from picture ids with their exact expected text, including rule
 * order, spacing and line ends. Most expected strings take their paths from SheetPath, so they
 * follow the image table, while the close button test spells its paths out. Across the builders,
 * an optional id of 0 leaves its rule out, and an id without a picture still gives a rule with an
 * empty url(). Tests that deal with picture sizes create a GUI application first, which QPixmap
 * needs.
 */
#include "StyleSheets.h"

#include "support/ScopedGuiApp.h"
#include "WinApi/ResourceImages.h"

#include <gtest/gtest.h>

#include <QPixmap>
#include <QString>

namespace res = bv::res;

namespace {

// Uses the image table's own lookup, so a moved picture does not break the tests that call it.
// Those tests pin the rules around the path and not the path itself.
QString SheetPath(int nImage)
{
    return QString::fromUtf8(bv::ResourceImagePath(nImage));
}

// An id the resource image table does not hold.
constexpr int kNoImage = 1;

// For rules of equal weight Qt lets the later one win. A checked box under the pointer therefore
// shows its checked picture, and a disabled box shows the disabled one whatever else applies.
TEST(StyleSheetsTest, CheckBoxRulesInStateOrder)
{
    const QString rule = QStringLiteral("QCheckBox::indicator%1 { image: url(%2); subcontrol-position: center; }");
    // The unchecked rule is written even for id 0, as the next check shows, while the other three
    // states vanish when their id is 0.
    EXPECT_EQ(res::CheckBoxStyleSheet(20815, 0, 0, 0), rule.arg(QStringLiteral(":unchecked"), SheetPath(20815)));
    EXPECT_EQ(res::CheckBoxStyleSheet(0, 0, 0, 0),
              QStringLiteral("QCheckBox::indicator:unchecked { image: url(); subcontrol-position: center; }"));
    // Arguments unchecked, checked, hover, disabled; rules unchecked, hover,
    // checked, disabled.
    EXPECT_EQ(res::CheckBoxStyleSheet(20815, 20814, 64266, 64267),
              rule.arg(QStringLiteral(":unchecked"), SheetPath(20815)) +
                  rule.arg(QStringLiteral(":hover"), SheetPath(64266)) +
                  rule.arg(QStringLiteral(":checked"), SheetPath(20814)) +
                  rule.arg(QStringLiteral(":disabled"), SheetPath(64267)));
}

// Four ids make five rules, because checked and pressed share one picture. The literal paths also
// tie the close button's ids to the right files, which SheetPath could not reveal.
TEST(StyleSheetsTest, ToolButtonRulesAndTheTaskWindowCloseButton)
{
    EXPECT_EQ(res::ToolButtonImageStyleSheet(64245, 64246, 64247, 64247),
              QStringLiteral("QToolButton { border: none; image: url(:/icons/task_window/Task_CloseWindow_up.svg) top "
                             "center no-repeat;}\n"
                             "QToolButton:hover { border: none; image: url(:/icons/task_window/Task_CloseWindow_over.svg) "
                             "top center no-repeat;}\n"
                             "QToolButton:checked { border: none; image: "
                             "url(:/icons/task_window/Task_CloseWindow_down.svg) top center no-repeat;}\n"
                             "QToolButton:pressed { border: none; image: "
                             "url(:/icons/task_window/Task_CloseWindow_down.svg) top center no-repeat;}\n"
                             "QToolButton:disabled { border: none; image: "
                             "url(:/icons/task_window/Task_CloseWindow_over.svg) top center no-repeat;}\n"));
    // An id that is not 0 but has no picture still gives the base rule, which keeps "border: none"
    // in force.
    EXPECT_EQ(res::ToolButtonImageStyleSheet(kNoImage, 0, 0, 0),
              QStringLiteral("QToolButton { border: none; image: url() top center no-repeat;}\n"));
}

// The ids go in as pressed, hover, disabled, but the rules come out as hover, checked, pressed,
// disabled. So 647990, the first argument, fills %2 and appears twice. The last argument is 0 for
// vertical and 1 for horizontal.
TEST(StyleSheetsTest, SliderHandleRules)
{
    // With no picture for any state the sheet is empty, not a set of blank rules.
    EXPECT_EQ(res::SliderHandleStyleSheet(0, 0, 0, 1), QString());
    EXPECT_EQ(res::SliderHandleStyleSheet(647990, 647992, 647991, 0),
              QStringLiteral("QSlider::handle:vertical::hover { border: none; image: url(%1)}\n"
                             "QSlider::handle:vertical::checked { border: none; image: url(%2)}\n"
                             "QSlider::handle:vertical::pressed { border: none; image: url(%2)}\n"
                             "QSlider::handle:vertical::disabled { border: none; image: url(%3)}\n")
                  .arg(SheetPath(647992), SheetPath(647990), SheetPath(647991)));
}

// The ids are groove, handle, add-page and sub-page, followed by the direction. A page without a
// picture is not left out but shrunk to nothing along the slider's axis: height 0px when vertical,
// width 0px when horizontal.
TEST(StyleSheetsTest, GrooveRulesCollapseEmptyPages)
{
    bvtest::ScopedGuiApp app;
    EXPECT_EQ(res::SliderGrooveStyleSheet(761, 0, 0, 0, 0),
              QStringLiteral("QSlider::groove:vertical { image: url(%1) top center no-repeat;  }\n"
                             "QSlider::add-page:vertical { height: 0px; }\n"
                             "QSlider::sub-page:vertical { height: 0px; }\n")
                  .arg(SheetPath(761)));
    // Handle id 0 drops the handle rule, and pages with pictures get image rules in place of the
    // zero size.
    EXPECT_EQ(res::SliderGrooveStyleSheet(761, 0, 668, 669, 1),
              QStringLiteral("QSlider::groove:horizontal { image: url(%1) top center no-repeat;  }\n"
                             "QSlider::add-page:horizontal { image: url(%2) top center no-repeat;  }\n"
                             "QSlider::sub-page:horizontal { image: url(%3) top center no-repeat;  }\n")
                  .arg(SheetPath(761), SheetPath(668), SheetPath(669)));
    // A handle picture that does not load has size 0 x 0.
    EXPECT_EQ(res::SliderGrooveStyleSheet(kNoImage, kNoImage, 0, 0, 1),
              QStringLiteral("QSlider::groove:horizontal { image: url() top center no-repeat;  }\n"
                             "QSlider::handle:horizontal { image: url() top center no-repeat; width: 0; height: 0; }\n"
                             "QSlider::add-page:horizontal { width: 0px; }\n"
                             "QSlider::sub-page:horizontal { width: 0px; }\n"));
}

TEST(StyleSheetsTest, SliderSheetIsHorizontalGrooveThenHandleStates)
{
    bvtest::ScopedGuiApp app;
    const QPixmap handle(SheetPath(647989));
    // Without this stop, a picture that fails to load would measure 0 x 0 here as well as in the
    // builder, and the size comparison would prove nothing.
    ASSERT_FALSE(handle.isNull()) << "the program's pictures are not linked in";
    // Measured from the picture itself, so a redrawn handle of another size needs no change here.
    const QString size = QStringLiteral("width: %1; height: %2;").arg(handle.width()).arg(handle.height());
    // The state rules are taken from SliderHandleStyleSheet, whose text has its own test above.
    // What is checked here is that they come after the groove sheet, in the horizontal form, with
    // pressed, hover and disabled passed on in that order.
    EXPECT_EQ(res::SliderStyleSheet(761, 647989, 647990, 647992, 647991),
              QStringLiteral("QSlider::groove:horizontal { image: url(%1) top center no-repeat;  }\n"
                             "QSlider::handle:horizontal { image: url(%2) top center no-repeat; %3 }\n"
                             "QSlider::add-page:horizontal { width: 0px; }\n"
                             "QSlider::sub-page:horizontal { width: 0px; }\n")
                      .arg(SheetPath(761), SheetPath(647989), size) +
                  res::SliderHandleStyleSheet(647990, 647992, 647991, 1));
}

} // namespace
