// The threshold dialog: its opening state, the percent label, the three ways
// out, and its message map against the program's listing.
#include "ImageEditor/ImageInfoDlg.h"
#include "ImageEditor/ImageView.h"
#include "ImageEditor/PreviewWnd.h"
#include "ImageEditor/RotateDlg.h"
#include "ImageEditor/ThresholdDlg.h"

#include "support/MessageMapListing.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

using namespace bv;
using namespace bvtest::maps;

namespace {

// Drives the threshold dialog without a user. Answer installs an action as the modal hook; the
// action works the dialog's own widgets, found by object name, and then ends the dialog by a
// button or by EndDialog. What it sees goes into locals captured by reference, so the checks can
// run after the dialog has closed. The last test opens no dialog: it compares the message maps of
// the image editor's classes with the listing.
class ThresholdDlgTest : public ::testing::Test
{
protected:
    void Answer(std::function<void(CThresholdDlg&)> action)
    {
        // The cast is unchecked, so code run under this hook may open no dialog but a
        // CThresholdDlg. The hook replaced here is kept for TearDown; a second call without
        // putting it back first would keep the first action instead.
        m_previous = SetDoModalAnswerHook([action](CDialog& dialog) { action(static_cast<CThresholdDlg&>(dialog)); });
    }
    void TearDown() override { SetDoModalAnswerHook(m_previous); }

    template <class T>
    static T* Child(CDialog& dialog, const char* name)
    {
        // Null when the dialog has no widget or when no child has both this name and this type.
        return dialog.GetDialogWidget() ? dialog.GetDialogWidget()->findChild<T*>(name) : nullptr;
    }
    static QPushButton* Button(CDialog& dialog, QDialogButtonBox::StandardButton which)
    {
        auto* box = Child<QDialogButtonBox>(dialog, "buttonBox");
        return box ? box->button(which) : nullptr;
    }

    bvtest::ScopedGuiApp m_app;
    DoModalAnswerHook m_previous;
};

TEST_F(ThresholdDlgTest, OpensAtTheLevelWithItsPercentAndMovesWithTheSlider)
{
    std::string percent;
    // The start values differ from the expected ones, so the checks fail if the action never runs.
    int slider = -1;
    int maximum = -1;
    bool descriptionShown = true;
    bool boxShown = true;
    std::string afterMove;
    QString previewText;
    Answer([&](CThresholdDlg& dlg) {
        auto* pSlider = Child<QSlider>(dlg, "slider");
        auto* pPercent = Child<QLabel>(dlg, "percentLabel");
        ASSERT_NE(pSlider, nullptr);
        ASSERT_NE(pPercent, nullptr);
        slider = pSlider->value();
        maximum = pSlider->maximum();
        percent = pPercent->text().toStdString();
        descriptionShown = !Child<QLabel>(dlg, "descriptionLabel")->isHidden();
        boxShown = !Child<QCheckBox>(dlg, "applyToAllCheckBox")->isHidden();
        previewText = Button(dlg, QDialogButtonBox::Reset)->text();
        // Moves the slider as a key press would. The label is read straight after, so it must
        // follow without a turn of the event loop.
        pSlider->triggerAction(QAbstractSlider::SliderToMaximum);
        afterMove = pPercent->text().toStdString();
        dlg.EndDialog(2);
    });
    CThresholdDlg dlg;
    dlg.m_nLevel = 137;
    dlg.HideDescription();
    dlg.m_bOfferApplyToAll = false;
    EXPECT_EQ(dlg.DoModal(), 2);
    EXPECT_EQ(slider, 137);
    EXPECT_EQ(maximum, 255);
    // 137 * 100 / 255 is 53.7, so the label cuts the fraction off and does not round.
    EXPECT_EQ(percent, "53%");
    EXPECT_FALSE(descriptionShown);
    EXPECT_FALSE(boxShown);
    EXPECT_EQ(previewText, QStringLiteral("Preview"));
    EXPECT_EQ(afterMove, "100%");
    EXPECT_EQ(dlg.m_nLevel, 137) << "the level is only read at OK or Preview";
}

TEST_F(ThresholdDlgTest, PreviewStoresTheLevelAndTheWindowAndEndsWith2012)
{
    Answer([](CThresholdDlg& dlg) {
        Child<QSlider>(dlg, "slider")->setValue(90);
        Child<QCheckBox>(dlg, "applyToAllCheckBox")->setChecked(false);
        // The Preview button is the box's Reset button with another text.
        Button(dlg, QDialogButtonBox::Reset)->click();
    });
    CThresholdDlg dlg;
    // Starts away from 90, so that 90 can only come from the slider.
    dlg.m_nLevel = 10;
    EXPECT_EQ(dlg.DoModal(), CThresholdDlg::IDPREVIEW);
    EXPECT_EQ(dlg.m_nLevel, 90);
    EXPECT_EQ(dlg.m_nApplyToAll, 0);
    EXPECT_NE(dlg.m_windowRect.Width(), 0);
}

TEST_F(ThresholdDlgTest, AskingReturnsTheChosenLevelOnlyOnOk)
{
    struct Row
    {
        QDialogButtonBox::StandardButton button;
        int expected;
    };
    // The slider goes to 201 in each row, but only OK hands that back. Preview gives the 150
    // passed in, although the dialog itself stores the level on that way out.
    for (const Row& row : {Row{QDialogButtonBox::Ok, 201}, Row{QDialogButtonBox::Cancel, 150},
                           Row{QDialogButtonBox::Reset, 150}}) {
        bool described = false;
        bool offered = true;
        Answer([&](CThresholdDlg& dlg) {
            described = !Child<QLabel>(dlg, "descriptionLabel")->isHidden();
            offered = !Child<QCheckBox>(dlg, "applyToAllCheckBox")->isHidden();
            Child<QSlider>(dlg, "slider")->setValue(201);
            Button(dlg, row.button)->click();
        });
        EXPECT_EQ(AskThresholdLevel(150), row.expected) << row.button;
        EXPECT_TRUE(described);
        EXPECT_FALSE(offered);
        // Puts the old hook back before the next row. Otherwise the next Answer would keep this
        // row's action as the previous hook, with references to locals that are gone.
        SetDoModalAnswerHook(m_previous);
    }
}

TEST(ImageEditorMessageMaps, TheEditorsMapsMatchTheListing)
{
    MapChecks checks;
    AddMapCheck<CThresholdDlg, CDialog>(checks, "CThresholdDlg", "CDialog",
                                        {BV_OWN(WM_COMMAND, 0, 2012, CThresholdDlg, pfn, void(), OnPreview)});
    AddMapCheck<CPreviewWnd, CStatic>(checks, "CPreviewWnd", "CStatic");
    AddMapCheck<CImageInfoDlg, CDialog>(
        checks, "CImageInfoDlg", "CDialog",
        {BV_OWN(WM_COMMAND, 0, 1056, CImageInfoDlg, pfn_u, void(UINT), OnUnitChanged)});
    // The listing's rows are ignored here: the class must have an empty map whatever they say.
    checks["CRotateDlg"] = [](const std::vector<ListedEntry>&) { ExpectEmptyMap<CRotateDlg, CDialog>("CRotateDlg"); };
    checks["CImageFrame"] = [](const std::vector<ListedEntry>&) {
        ExpectEmptyMap<CImageFrame, CMDIChildWnd>("CImageFrame");
    };
    AddBaseMapCheck<CImageView, CScrollView>(checks, "CImageView");
    std::set<std::string> checked;
    for (const auto& [cls, check] : checks)
        checked.insert(cls);
    // Fails both when a class of the editor has no check above and when a check names a class that
    // is not in the set.
    EXPECT_EQ(checked, ImageEditorClasses());
    const std::vector<ListedEntry> rows = ReadListing();
    for (const auto& [cls, check] : checks) {
        SCOPED_TRACE(cls);
        check(rows);
    }
}

} // namespace
