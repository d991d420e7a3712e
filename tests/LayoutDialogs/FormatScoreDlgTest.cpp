// The Format Score dialog: what it shows of the opener's values, enabling
// by its boxes, Find Optimal, the hidden automatic scale, and the scale it
// refuses.
#include "LayoutDialogs/FormatScoreDlg.h"
#include "LayoutDialogs/PageLayoutDialogs.h"

#include "PageLayoutFixture.h"
#include "Score/Pagging/ScoreEditDialogs.h"
#include "WinApi/WindowFunctions.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

namespace {

using namespace bv;
using pagelayouttest::Child;
using pagelayouttest::PageLayoutTest;

TEST_F(PageLayoutTest, FormatScoreShowsTheValuesAndHandsBackTheChoices)
{
    if (!Started())
        return;
    FormatDialogValues values;
    values.nBarsPerLine = 3;
    values.nUnitLabelId = 52000;
    // Chosen so that rounding shows: the field displays 0.11, and that rounded text, not 0.109, is
    // what OK hands back at the end.
    values.dLineSpacing = 0.109;
    values.dIndent = 0.5;
    values.nOptimalPercent = 99;
    SetDoModalAnswerHook([](CDialog& d) {
        EXPECT_EQ(Child<QLineEdit>(d, "lineEditBetweenSystems")->text(), QString("0.11"));
        EXPECT_EQ(Child<QLineEdit>(d, "lineEditIndent")->text(), QString("0.50"));
        EXPECT_EQ(Child<QLabel>(d, "labelUnitIndent")->text(), QString("inches"));
        EXPECT_FALSE(Child<QPushButton>(d, "btnOpenPageSetup")->isVisibleTo(d.GetDialogWidget()));
        // Each box enables its controls.
        EXPECT_FALSE(Child<QLineEdit>(d, "lineEditOverStaff")->isEnabled());
        Child<QCheckBox>(d, "checkBoxSetupSpacing")->setChecked(true);
        EXPECT_TRUE(Child<QLineEdit>(d, "lineEditOverStaff")->isEnabled());
        // Checking the spacing box must not enable Find Optimal, which belongs to the scale box
        // alone.
        EXPECT_FALSE(Child<QPushButton>(d, "btnFingOptimal")->isEnabled());
        Child<QCheckBox>(d, "checkBoxScaleScore")->setChecked(true);
        // A click on a disabled button does nothing, so a failure here would otherwise show up
        // only as a wrong percent below.
        ASSERT_TRUE(Child<QPushButton>(d, "btnFingOptimal")->isEnabled());
        Child<QPushButton>(d, "btnFingOptimal")->click();
        EXPECT_EQ(Child<QSpinBox>(d, "spinBoxScale")->value(), 99);
        d.OnOK();
    });
    EXPECT_EQ(RunFormatScoreDialog(values), IDOK);
    // The flags mirror the boxes: spacing and scale were checked, and the indent box was left
    // alone, so its flag stays false.
    EXPECT_TRUE(values.bSpacing);
    EXPECT_TRUE(values.bTextScale);
    EXPECT_FALSE(values.bIndent);
    EXPECT_EQ(values.nTextScale, 99);
    // Read back from the two-decimal text.
    EXPECT_DOUBLE_EQ(values.dLineSpacing, 0.11);
    EXPECT_EQ(values.nBarsPerLine, 3);
}

TEST_F(PageLayoutTest, FitToPageAndCancelHandBackNothing)
{
    if (!Started())
        return;
    for (const char* button : {"btnFitToPage", ""}) {
        SCOPED_TRACE(button);
        FormatDialogValues values;
        values.nUnitLabelId = 52001;
        // The pointer is captured by value, as it belongs to one pass of the loop. A pass with a
        // button name clicks that button; the other one cancels.
        SetDoModalAnswerHook([button](CDialog& d) {
            // With this box checked, OK would set bIndent. The final check therefore shows that
            // the choices are dropped, not merely that there were none.
            Child<QCheckBox>(d, "checkBoxSetupIndents")->setChecked(true);
            if (*button)
                Child<QPushButton>(d, button)->click();
            else
                d.OnCancel();
        });
        // 10 is the end code by which the opener recognises Fit to Page; it is neither IDOK nor
        // IDCANCEL.
        EXPECT_EQ(RunFormatScoreDialog(values), *button ? 10 : IDCANCEL);
        EXPECT_FALSE(values.bIndent);
    }
}

TEST_F(PageLayoutTest, AScaleThatWouldOverflowAScoreLengthIsRefused)
{
    if (!Started())
        return;
    std::vector<QString> messages;
    const MessageBoxAnswerHook oldBox = SetMessageBoxAnswerHook([&](QMessageBox& box) {
        messages.push_back(box.text());
        return static_cast<int>(QMessageBox::Ok);
    });
    FormatDialogValues values;
    values.nUnitLabelId = 52000;
    // The largest signed 32-bit value is 2147483647. A length of 1000000000 reaches 2140000000 at
    // 214 %, which fits, and 2150000000 at 215 %, which does not.
    values.nLargestLength = 1000000000; // at most 214 %
    int nTries = 0;
    SetDoModalAnswerHook([&](CDialog& d) {
        Child<QCheckBox>(d, "checkBoxScaleScore")->setChecked(true);
        auto* pScale = Child<QSpinBox>(d, "spinBoxScale")->findChild<QLineEdit*>();
        ASSERT_NE(pScale, nullptr);
        // 250 % would give 2500000000. The spin box has to accept the number, because a value
        // clamped to the limit would raise no message; the refusal comes from OnOK.
        Child<QSpinBox>(d, "spinBoxScale")->setValue(250);
        d.OnOK();
        ++nTries;
        EXPECT_TRUE(d.GetDialogWidget()->isVisible() || d.GetEndCode() != IDOK);
        // After the refusal the same dialog goes on. 200 % gives 2000000000, which fits, so the
        // second OnOK ends it and only one message is counted.
        Child<QSpinBox>(d, "spinBoxScale")->setValue(200);
        d.OnOK();
    });
    EXPECT_EQ(RunFormatScoreDialog(values), IDOK);
    EXPECT_EQ(values.nTextScale, 200);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QString("Please enter an integer between 10 and 214."));
    SetMessageBoxAnswerHook(oldBox);
}

TEST_F(PageLayoutTest, TheHiddenRunChecksTheScaleAtTheOptimalPercent)
{
    if (!Started())
        return;
    CFormatScoreDlg dialog;
    dialog.m_unitText = "inches";
    dialog.m_optimalPercent = 87;
    // Create builds the dialog without running it, so no answer hook takes part. The unit and the
    // percent are set beforehand, and the test must destroy the window itself.
    ASSERT_TRUE(dialog.Create(CFormatScoreDlg::IDD, nullptr));
    dialog.PrepareAutoScale();
    // PrepareAutoScale does what checking the scale box and pressing Find Optimal would do, but
    // leaves the results in the members and the dialog hidden.
    EXPECT_EQ(dialog.m_scaleScore, 1);
    EXPECT_EQ(dialog.m_scalePercent, 87);
    EXPECT_FALSE(dialog.GetDialogWidget()->isVisible());
    dialog.DestroyWindow();
}

} // namespace
