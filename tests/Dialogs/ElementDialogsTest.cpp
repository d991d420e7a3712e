// The element dialogs on their own, answered through the modal hook: Go To's
// kinds, range and clamping; the range dialog's linked values and defaults;
// signatures, measure, repeats, arpeggio, expression glossary, trill,
// tuplet, empty pages and part name; their maps and German form texts.
#include "ElementDialogsTestSupport.h"

#include "Dialogs/AddEmptyPagesDlg.h"
#include "Dialogs/AltEndRepDlg.h"
#include "Dialogs/ArpeggioPropDlg.h"
#include "Dialogs/BracketDlg.h"
#include "Dialogs/BarlinePropertiesDlg.h"
#include "Dialogs/DynaChunkPropDlg.h"
#include "Dialogs/ElementDialogServices.h"
#include "Dialogs/ExpressionDlg.h"
#include "Dialogs/FirstPageDlg.h"
#include "Dialogs/GotoDlg.h"
#include "Dialogs/SignaturePropertiesDlgs.h"
#include "Dialogs/StaffPropDlg.h"
#include "Dialogs/StemPropDlg.h"
#include "Dialogs/TempoDlg.h"
#include "Dialogs/TextStylesDlg.h"
#include "Dialogs/TrillPropDlg.h"
#include "Dialogs/TupletPropertiesDlg.h"

#include "AfxGlobals.h"
#include "BVQtWidgets.h"
#include "NeighbourServices.h"
#include "Score/Pagging/ScoreEditDialogs.h"
#include "Score/Pagging/ScoreEditingContext.h"

#include "support/FormTexts.h"
#include "support/MessageMapListing.h"
#include "support/SourceTree.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTranslator>

#include <string>
#include <vector>

using namespace bv;
using namespace elementdialogtest;

namespace {

// The kind before any test ran.
const int kGoToKindAtStart = CGotoDlg::s_nLastKind;

// Gives the text field of a spin box, so a test can enter raw text that setValue could not
// express, such as "abc". The result is null when the box is not found.
QLineEdit* SpinEdit(CDialog& dialog, const char* name)
{
    auto* pSpin = Child<BVQtSpinBox>(dialog, name);
    return pSpin ? pSpin->GetMirrorEdit() : nullptr;
}

QString Text(CDialog& dialog, const char* name)
{
    auto* pLabel = Child<QLabel>(dialog, name);
    return pLabel ? pLabel->text() : QString();
}

// What one look at an open Go To dialog shows. The part flag starts as true because the tests
// expect false, so a dialog that was not looked at does not pass.
struct GoToSeen
{
    bool part = true;
    bool page = false;
    bool measure = false;
    QString range;
    QString number;
};

GoToSeen SeeGoTo(CDialog& dialog)
{
    GoToSeen seen;
    // isHidden asks about the button itself, while isVisible would also be false if only a parent
    // were not shown.
    seen.part = !Child<QRadioButton>(dialog, "radioButton1")->isHidden();
    seen.page = Child<QRadioButton>(dialog, "radioButton2")->isChecked();
    seen.measure = Child<QRadioButton>(dialog, "radioButton3")->isChecked();
    seen.range = Text(dialog, "label2");
    seen.number = SpinEdit(dialog, "scrollBar1")->text();
    return seen;
}

// A dialog for pages 1 ... 12 and bars 3 ... 40.
void FillGoTo(CGotoDlg& dialog)
{
    // Index 1 is the page kind and index 2 the measure kind. The minimum for pages is not set
    // here; the tests that see "1 ... 12" rely on the dialog's own start value of 1.
    dialog.m_nMax[1] = 12;
    dialog.m_nNumber[1] = 2;
    dialog.m_nMin[2] = 3;
    dialog.m_nMax[2] = 40;
    dialog.m_nNumber[2] = 9;
}

// Opens a filled dialog, notes what it shows and cancels it.
GoToSeen OpenAndCancelGoTo()
{
    GoToSeen seen;
    AnswerScope answer([&](CDialog& dialog) {
        seen = SeeGoTo(dialog);
        Press(dialog, QDialogButtonBox::Cancel);
    });
    CGotoDlg dialog;
    FillGoTo(dialog);
    dialog.DoModal();
    return seen;
}

// The string table, the dialogs in the hooks and no Go To request left.
class ElementDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseStringTable();
        InstallElementDialogs();
        // Taking the request discards one that an earlier test may have left, which would
        // otherwise decide the kind the next dialog opens on.
        TakeGoToRequestMode();
    }
    // As a member it is built before SetUp runs, so the Qt application exists before the first
    // widget does.
    bvtest::ScopedGuiApp m_app;
};

using GoToDialogTest = ElementDialogTest;
using RangeDialogTest = ElementDialogTest;
using SmallDialogsTest = ElementDialogTest;

} // namespace

TEST_F(GoToDialogTest, AFreshProcessOpensOnMeasureWithItsRangeAndNumber)
{
    EXPECT_EQ(kGoToKindAtStart, 2);
    // The last kind is a static shared by all dialogs, so the start value is put back here and the
    // test does not depend on which tests ran before it.
    CGotoDlg::s_nLastKind = kGoToKindAtStart;
    GoToSeen seen;
    AnswerScope answer([&](CDialog& dialog) {
        seen = SeeGoTo(dialog);
        Press(dialog, QDialogButtonBox::Ok);
    });
    CGotoDlg dialog;
    FillGoTo(dialog);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_FALSE(seen.part) << "the score-part kind is never offered";
    EXPECT_TRUE(seen.measure);
    EXPECT_EQ(seen.range, QStringLiteral("3 ... 40"));
    EXPECT_EQ(seen.number, QStringLiteral("9"));
    EXPECT_EQ(CGotoDlg::s_nLastKind, 2);
    EXPECT_EQ(dialog.m_nNumber[2], 9);
    EXPECT_EQ(dialog.m_bNewView, 0) << "the box starts unchecked";
}

TEST_F(GoToDialogTest, AKindClickedOnceIsTheNextDialogsKindEvenAfterCancel)
{
    // The inner block ends the first answer before OpenAndCancelGoTo sets up its own.
    CGotoDlg::s_nLastKind = 2;
    {
        AnswerScope answer([](CDialog& dialog) {
            Click(dialog, "radioButton2");
            Press(dialog, QDialogButtonBox::Cancel);
        });
        CGotoDlg dialog;
        FillGoTo(dialog);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
    const GoToSeen seen = OpenAndCancelGoTo();
    // The kind is remembered at the click and not at OK, so the cancelled dialog still decides how
    // the next one opens.
    EXPECT_TRUE(seen.page);
    EXPECT_EQ(seen.range, QStringLiteral("1 ... 12"));
    EXPECT_EQ(seen.number, QStringLiteral("2"));
}

TEST_F(GoToDialogTest, APreselectionTakesEffectOnceAndTheScorePartKindShowsAsPage)
{
    struct Case
    {
        UINT bits;
        bool page;
    };
    for (const Case& c : {Case{0x100, true}, Case{BV_REQUEST_GOTO_FIELD2, false}, Case{BV_REQUEST_GOTO_FIELD1, true}}) {
        // The remembered kind is set to the opposite of the expected one (1 is page, 2 is
        // measure), so only the request can bring about the right result. Without this the cases
        // could pass through the memory alone.
        CGotoDlg::s_nLastKind = c.page ? 2 : 1;
        SetGoToRequest(c.bits);
        const GoToSeen seen = OpenAndCancelGoTo();
        EXPECT_EQ(seen.page, c.page) << c.bits;
        EXPECT_EQ(seen.measure, !c.page) << c.bits;
        EXPECT_EQ(GetAppRequestWord() & BV_REQUEST_GOTO_MASK, 0u) << "the request is consumed";
    }
}

TEST_F(GoToDialogTest, TypedNumbersAreClampedToTheKindsRange)
{
    struct Case
    {
        const char* typed;
        int expected;
    };
    // Pages run from 1 to 12: 999 is cut to 12, -5 is raised to 1, and text that is no number also
    // gives 1. OK closes the dialog in every case instead of refusing the entry.
    for (const Case& c : {Case{"999", 12}, Case{"abc", 1}, Case{"7", 7}, Case{"-5", 1}}) {
        CGotoDlg::s_nLastKind = 1;
        AnswerScope answer([&](CDialog& dialog) {
            SpinEdit(dialog, "scrollBar1")->setText(QString::fromLatin1(c.typed));
            Press(dialog, QDialogButtonBox::Ok);
        });
        CGotoDlg dialog;
        FillGoTo(dialog);
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(CGotoDlg::s_nLastKind, 1);
        EXPECT_EQ(dialog.m_nNumber[1], c.expected) << c.typed;
    }
}

TEST_F(GoToDialogTest, ANumberTypedForOneKindSurvivesASwitchAndBack)
{
    CGotoDlg::s_nLastKind = 1;
    std::vector<QString> shown;
    AnswerScope answer([&](CDialog& dialog) {
        // One field serves all kinds. Leaving the page kind has to store the typed 5 before the
        // field shows the measure number 9, or the switch back would show the old 2.
        QLineEdit* pEdit = SpinEdit(dialog, "scrollBar1");
        pEdit->setText("5");
        Click(dialog, "radioButton3");
        shown.push_back(pEdit->text());
        shown.push_back(Text(dialog, "label2"));
        Click(dialog, "radioButton2");
        shown.push_back(pEdit->text());
        Press(dialog, QDialogButtonBox::Ok);
    });
    CGotoDlg dialog;
    FillGoTo(dialog);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(shown, (std::vector<QString>{"9", "3 ... 40", "5"}));
    EXPECT_EQ(dialog.m_nNumber[1], 5);
    EXPECT_EQ(dialog.m_nNumber[2], 9);
}

TEST_F(GoToDialogTest, TheNewViewBoxIsOfferedOnlyWhenAskedAndComesBackChecked)
{
    // m_bNewView has two meanings: going in it says whether the box is offered, coming out whether
    // it is checked. The box opens unchecked even when offered, so the click is what brings back
    // the 1.
    for (int nOffered : {0, 1}) {
        CGotoDlg::s_nLastKind = 2;
        bool enabled = false;
        AnswerScope answer([&](CDialog& dialog) {
            auto* pBox = Child<QCheckBox>(dialog, "checkBox1");
            enabled = pBox->isEnabled();
            if (enabled)
                pBox->click();
            Press(dialog, QDialogButtonBox::Ok);
        });
        CGotoDlg dialog;
        FillGoTo(dialog);
        dialog.m_bNewView = nOffered;
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(enabled, nOffered != 0);
        EXPECT_EQ(dialog.m_bNewView, nOffered);
    }
}

TEST_F(GoToDialogTest, ThePaintFrameDrawsTheConnectorTowardsTheChosenKind)
{
    CGotoDlg::s_nLastKind = 2;
    int inked = 0;
    int width = 0;
    AnswerScope answer([&](CDialog& dialog) {
        QWidget* pFrame = Child<BVQtPaintFrame>(dialog, "frame");
        ASSERT_NE(pFrame, nullptr);
        // A fixed size makes the result independent of the layout the form would give the frame.
        pFrame->resize(120, 60);
        const QImage image = pFrame->grab().toImage();
        // The width is taken from the image and not from the widget, because a grabbed pixmap can
        // be larger than 120 pixels on a scaled display.
        width = image.width();
        // The corner pixel stands for the background, and whatever differs from it counts as
        // drawn. For an image 120 wide at least 60 such pixels are needed, which a connector
        // across the frame reaches even where parts of it are left out.
        const QRgb background = image.pixel(0, 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != background)
                    ++inked;
        Press(dialog, QDialogButtonBox::Cancel);
    });
    CGotoDlg dialog;
    FillGoTo(dialog);
    dialog.DoModal();
    EXPECT_GE(inked, width / 2) << "a line from the number across the frame";
}

// ---------------------------------------------------------------------------
// The range dialog

namespace {

// Each value is shown twice, by a slider and by a number box, and both are kept so that a pair out
// of step is noticed. The starting -1 lies outside the ranges used here.
struct RangeSeen
{
    int startSlider = -1;
    int endSlider = -1;
    int startNumber = -1;
    int endNumber = -1;
};

RangeSeen SeeRange(CDialog& dialog)
{
    RangeSeen seen;
    seen.startSlider = Child<QSlider>(dialog, "slider1")->value();
    seen.endSlider = Child<QSlider>(dialog, "slider2")->value();
    seen.startNumber = Child<QSpinBox>(dialog, "spinBoxStart")->value();
    seen.endNumber = Child<QSpinBox>(dialog, "spinBoxEnd")->value();
    return seen;
}

// Sets the slider values and the number values alike, so the dialog opens with both views in step.
// The limits 10 and 200 are also what the slider tests reach when they drag to either end.
void FillRange(CDynaChunkPropDlg& dialog, bool bIncreasing, int nStart, int nEnd)
{
    dialog.m_nMin = 10;
    dialog.m_nMax = 200;
    dialog.m_bIncreasing = bIncreasing;
    dialog.m_bDecreasing = !bIncreasing;
    dialog.m_nStart = dialog.m_nStartEdit = nStart;
    dialog.m_nEnd = dialog.m_nEndEdit = nEnd;
}

} // namespace

TEST_F(RangeDialogTest, TheMovedValueWinsAndPushesTheOtherAlong)
{
    struct Case
    {
        const char* name;
        bool increasing;
        int start;
        int end;
        std::function<void(CDialog&)> move;
        int expectedStart;
        int expectedEnd;
    };
    const auto slide = [](const char* name, QAbstractSlider::SliderAction action) {
        // The name and the action are captured by value, because the returned function runs long
        // after slide has returned. triggerAction moves the slider the way a user action does.
        return [name, action](CDialog& dialog) { Child<QSlider>(dialog, name)->triggerAction(action); };
    };
    const auto type = [](const char* name, int value) {
        return [name, value](CDialog& dialog) { Child<QSpinBox>(dialog, name)->setValue(value); };
    };
    // With an increasing range of 70 to 130, typing 150 as the start pushes the end up to 150.
    // With a decreasing range of 100 to 50, typing 120 as the end pushes the start up to 120. The
    // value just moved is kept and the other follows only as far as the order demands, so a start
    // of 90 leaves 130 alone.
    const Case cases[] = {
        {"start dragged past the end", true, 70, 130, slide("slider1", QAbstractSlider::SliderToMaximum), 200, 200},
        {"end dragged below the start", true, 70, 130, slide("slider2", QAbstractSlider::SliderToMinimum), 10, 10},
        {"start typed above the end", true, 70, 130, type("spinBoxStart", 150), 150, 150},
        {"end typed below the start", true, 70, 130, type("spinBoxEnd", 40), 40, 40},
        {"decreasing: end typed above the start", false, 100, 50, type("spinBoxEnd", 120), 120, 120},
        {"decreasing: start dragged below the end", false, 100, 50, slide("slider1", QAbstractSlider::SliderToMinimum),
         10, 10},
        {"a move within the order changes one value", true, 70, 130, type("spinBoxStart", 90), 90, 130},
    };
    for (const Case& c : cases) {
        RangeSeen seen;
        AnswerScope answer([&](CDialog& dialog) {
            c.move(dialog);
            // Read while the dialog is still open, so the check covers the live link between the
            // controls. The members are compared after OK to show that the same values are stored.
            seen = SeeRange(dialog);
            Press(dialog, QDialogButtonBox::Ok);
        });
        CDynaChunkPropDlg dialog;
        FillRange(dialog, c.increasing, c.start, c.end);
        EXPECT_EQ(dialog.DoModal(), IDOK) << c.name;
        EXPECT_EQ(seen.startSlider, c.expectedStart) << c.name;
        EXPECT_EQ(seen.startNumber, c.expectedStart) << c.name;
        EXPECT_EQ(seen.endSlider, c.expectedEnd) << c.name;
        EXPECT_EQ(seen.endNumber, c.expectedEnd) << c.name;
        EXPECT_EQ(dialog.m_nStart, c.expectedStart) << c.name;
        EXPECT_EQ(dialog.m_nEnd, c.expectedEnd) << c.name;
    }
}

TEST_F(RangeDialogTest, ResetDefaultsThenBackToDefaultShowsTheFactoryValues)
{
    RangeSeen afterReset;
    RangeSeen afterBack;
    AnswerScope answer([&](CDialog& dialog) {
        Click(dialog, "btnResetDefaults");
        afterReset = SeeRange(dialog);
        Click(dialog, "btnDefault");
        afterBack = SeeRange(dialog);
        Press(dialog, QDialogButtonBox::Ok);
    });
    CDynaChunkPropDlg dialog;
    FillRange(dialog, false, 90, 80);
    // Four different pairs are in play: 90/80 shown, 77/66 as defaults and 100/50 from the
    // factory. Reset replaces the defaults only, and Back to Default then copies them to the
    // controls, so 100/50 at the end proves that both steps worked in this order.
    dialog.m_nDefaultStart = 77;
    dialog.m_nDefaultEnd = 66;
    dialog.m_nFactoryStart = 100;
    dialog.m_nFactoryEnd = 50;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(afterReset.startSlider, 90) << "Reset Defaults leaves the shown values";
    EXPECT_EQ(afterReset.endNumber, 80);
    EXPECT_EQ(afterBack.startSlider, 100);
    EXPECT_EQ(afterBack.endSlider, 50);
    EXPECT_EQ(afterBack.endNumber, 50);
    EXPECT_TRUE(dialog.m_bDefaultsReset);
    EXPECT_EQ(dialog.m_nDefaultStart, 100);
    EXPECT_EQ(dialog.m_nDefaultEnd, 50);
}

TEST_F(RangeDialogTest, CancelAfterResetDefaultsLeavesTheCallersRecordAlone)
{
    RangeDialogValues values;
    values.nTitleId = 63009;
    values.nBeginLabelId = 61466;
    values.nEndLabelId = 61465;
    values.nApplyAllTextId = 61462;
    values.bPercent = true;
    values.nMin = 15;
    values.nMax = 100;
    values.nFactoryBegin = 100;
    values.nFactoryEnd = 50;
    values.nDefaultBegin = 77;
    values.nDefaultEnd = 77;
    values.nBegin = 90;
    values.nEnd = 60;
    // A copy of the record as the caller filled it, for comparison after Cancel.
    const RangeDialogValues before = values;
    QString title;
    bool percentShown = false;
    AnswerScope answer([&](CDialog& dialog) {
        title = dialog.GetDialogWidget()->windowTitle();
        percentShown = !Child<QLabel>(dialog, "labelStart")->isHidden();
        Click(dialog, "btnResetDefaults");
        Press(dialog, QDialogButtonBox::Cancel);
    });
    // The call goes through the installed hook, so the copying between the record and the dialog
    // is tested along with the dialog. The reset changed only the dialog's own defaults, and
    // Cancel must not carry them back.
    EXPECT_EQ(GetScoreEditDialogs().range(values), IDCANCEL);
    EXPECT_EQ(title, QStringLiteral("Ritenuto Properties"));
    EXPECT_TRUE(percentShown);
    EXPECT_FALSE(values.bReset);
    EXPECT_EQ(values.nDefaultBegin, before.nDefaultBegin);
    EXPECT_EQ(values.nDefaultEnd, before.nDefaultEnd);
    EXPECT_EQ(values.nBegin, 90);
}

TEST_F(RangeDialogTest, NoneDisablesOnlyTheEndSlider)
{
    std::vector<bool> enabled;
    AnswerScope answer([&](CDialog& dialog) {
        Click(dialog, "none");
        for (const char* name : {"slider1", "spinBoxStart", "slider2", "spinBoxEnd"})
            enabled.push_back(Child<QWidget>(dialog, name)->isEnabled());
        Press(dialog, QDialogButtonBox::Ok);
    });
    CDynaChunkPropDlg dialog;
    FillRange(dialog, true, 20, 30);
    // The box has to be made available first, as the test clicks it.
    dialog.m_bHideNone = false;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // In the order of the names above: of the two controls for the end value only the slider is
    // disabled, while its number box stays usable.
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(dialog.m_bNone, 1);
}

TEST_F(RangeDialogTest, TheUncommonNameComesBackTrimmed)
{
    struct Case
    {
        const char* typed;
        const char* expected;
    };
    // Spaces are removed at both ends but kept inside the name. A blank entry replaces "old" with
    // an empty text; it does not mean that the old name is kept.
    for (const Case& c : {Case{"    ", ""}, Case{"  poco rit.  ", "poco rit."}, Case{"", ""}}) {
        AnswerScope answer([&](CDialog& dialog) {
            Child<QLineEdit>(dialog, "edit1")->setText(QString::fromLatin1(c.typed));
            Press(dialog, QDialogButtonBox::Ok);
        });
        CDynaChunkPropDlg dialog;
        FillRange(dialog, true, 20, 30);
        dialog.m_bShowUncommonName = true;
        dialog.m_strUncommonName = "old";
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_STREQ(dialog.m_strUncommonName.GetString(), c.expected) << '"' << c.typed << '"';
    }
}

TEST_F(RangeDialogTest, OneValueRecordsUseTheEndRowAndTheirFlagBox)
{
    RangeDialogValues values;
    values.nTitleId = 61480;
    values.nBeginLabelId = 61479;
    values.nApplyAllTextId = 61481;
    values.bApplyAll = true;
    // Without an end value the start row is hidden and the single value moves to the end row. Its
    // label comes from nBeginLabelId, and the 45 typed into the end box returns as nBegin.
    values.bHasEnd = false;
    // The record's flag is shown by the box named "none", so the click on that box is what turns
    // bFlag true.
    values.bHasFlag = true;
    values.bPercent = true;
    values.nMin = 10;
    values.nMax = 50;
    values.nFactoryBegin = 25;
    values.nDefaultBegin = 40;
    values.nBegin = 30;
    values.bFlag = false;
    bool startShown = true;
    bool applyAllChecked = false;
    QString endName;
    QString noneText;
    AnswerScope answer([&](CDialog& dialog) {
        startShown = !Child<QSlider>(dialog, "slider1")->isHidden();
        applyAllChecked = Child<QCheckBox>(dialog, "check1")->isChecked();
        endName = Text(dialog, "slider2Name");
        noneText = Child<QCheckBox>(dialog, "none")->text();
        Child<QSpinBox>(dialog, "spinBoxEnd")->setValue(45);
        Click(dialog, "none");
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(GetScoreEditDialogs().range(values), IDOK);
    EXPECT_FALSE(startShown);
    EXPECT_TRUE(applyAllChecked);
    EXPECT_EQ(endName, QStringLiteral("Extend duration:"));
    EXPECT_EQ(noneText, QStringLiteral("None"));
    EXPECT_EQ(values.nBegin, 45);
    EXPECT_TRUE(values.bFlag);
    EXPECT_TRUE(values.bApplyAll);
}

// ---------------------------------------------------------------------------
// Signatures, measure, repeats

TEST_F(SmallDialogsTest, TypedTimeSignaturesFollowTheirRules)
{
    struct Case
    {
        const char* typed;
        int numerator;
        int denominator;
    };
    // The old signature is 6/8.
    const Case cases[] = {
        {"5/4", 5, 4}, {"c", 4, 0},   {" C| ", 2, 0}, {"4", 4, 4},   {"-3/4", 3, 4}, {"3", 6, 8},
        {"7/6", 6, 8}, {"0/4", 6, 8}, {"/4", 6, 8},   {"9/128", 9, 128}, {"", 6, 8}, {"99999999999/4", INT_MAX, 4},
    };
    // "c" and " C| " become symbols, stored with denominator 0. The minus sign of "-3/4" is
    // dropped, and a numerator too large for an int ends at INT_MAX. Entries such as "3", "7/6",
    // "0/4" and an empty text are not taken: the old 6/8 stays, yet the dialog still closes with
    // IDOK.
    for (const Case& c : cases) {
        QString shown;
        AnswerScope answer([&](CDialog& dialog) {
            auto* pCombo = Child<QComboBox>(dialog, "combo1");
            shown = pCombo->currentText();
            // Sets the text of the editable box without choosing a row, as typing would.
            pCombo->setEditText(QString::fromLatin1(c.typed));
            Press(dialog, QDialogButtonBox::Ok);
        });
        TimeSignatureDialogValues values;
        values.nNumerator = 6;
        values.nDenominator = 8;
        EXPECT_EQ(GetScoreEditDialogs().timeSignature(values), IDOK) << c.typed;
        EXPECT_EQ(shown, QStringLiteral("6/8"));
        EXPECT_EQ(values.nNumerator, c.numerator) << c.typed;
        EXPECT_EQ(values.nDenominator, c.denominator) << c.typed;
    }
}

TEST_F(SmallDialogsTest, SymbolSignaturesShowAsTheirLetters)
{
    for (int nNumerator : {4, 2}) {
        QString shown;
        AnswerScope answer([&](CDialog& dialog) {
            shown = Child<QComboBox>(dialog, "combo1")->currentText();
            Press(dialog, QDialogButtonBox::Ok);
        });
        CTimeSignaturePropertiesDlg dialog;
        dialog.m_nNumerator = nNumerator;
        // Denominator 0 marks a symbol signature and the numerator picks it: 4 shows as C and 2 as
        // C|. Both numbers must come back unchanged, or opening the dialog and pressing OK would
        // turn the symbol into figures.
        dialog.m_nDenominator = 0;
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(shown, nNumerator == 2 ? QStringLiteral("C|") : QStringLiteral("C"));
        EXPECT_EQ(dialog.m_nNumerator, nNumerator);
        EXPECT_EQ(dialog.m_nDenominator, 0);
    }
}

TEST_F(SmallDialogsTest, ThreeFlatsOpenAtIndexFourAndIndexSevenIsNoAccidentalOfTheSharpKind)
{
    QString shown;
    AnswerScope answer([&](CDialog& dialog) {
        auto* pCombo = Child<QComboBox>(dialog, "combo1");
        shown = pCombo->currentText();
        pCombo->setCurrentIndex(7);
        Press(dialog, QDialogButtonBox::Ok);
    });
    KeySignatureDialogValues values;
    // The index is 7 minus the number of flats.
    values.nIndex = 7 - 3;
    EXPECT_EQ(GetScoreEditDialogs().keySignature(values), IDOK);
    EXPECT_EQ(shown, QStringLiteral("3b"));
    EXPECT_EQ(values.nIndex, 7);
    // The caller gets the number of accidentals from the distance to 7 and the kind from the side,
    // so index 7 itself gives none and falls on the sharp side.
    EXPECT_EQ(std::abs(values.nIndex - 7), 0);
    EXPECT_FALSE(values.nIndex < 7) << "the sharp kind";
}

TEST_F(SmallDialogsTest, TheMeasureDialogOffersRepeatsAndPlaybackOnlyWhenItMay)
{
    struct Case
    {
        const char* name;
        bool repeat;
        int repeatIndex;
        bool playbackAllowed;
        bool playback;
        QString repeatText;
    };
    // Each of the two boxes is enabled by a flag of its own. Repeat index 0 shows "2 (Default)"
    // and index 3 shows "5". A disabled box still has to hand its value back, as the third case
    // shows with playback turned on.
    const Case cases[] = {
        {"plain barline", false, 0, true, false, "2 (Default)"},
        {"five passes", true, 3, true, false, "5"},
        {"played as written", true, 0, false, true, "2 (Default)"},
    };
    for (const Case& c : cases) {
        bool repeatEnabled = false;
        bool playbackEnabled = false;
        QString repeatText;
        AnswerScope answer([&](CDialog& dialog) {
            repeatEnabled = Child<QComboBox>(dialog, "combo2")->isEnabled();
            repeatText = Child<QComboBox>(dialog, "combo2")->currentText();
            playbackEnabled = Child<QComboBox>(dialog, "combo1")->isEnabled();
            Press(dialog, QDialogButtonBox::Ok);
        });
        MeasureDialogValues values;
        values.bKindFlag = c.repeat;
        values.nRepeat = c.repeatIndex;
        values.bPlaybackFlag = c.playbackAllowed;
        values.bPlayback = c.playback;
        EXPECT_EQ(GetScoreEditDialogs().measure(values), IDOK) << c.name;
        EXPECT_EQ(repeatEnabled, c.repeat) << c.name;
        EXPECT_EQ(repeatText, c.repeatText) << c.name;
        EXPECT_EQ(playbackEnabled, c.playbackAllowed) << c.name;
        EXPECT_EQ(values.nRepeat, c.repeatIndex) << c.name;
        EXPECT_EQ(values.bPlayback, c.playback) << c.name;
    }
}

TEST_F(SmallDialogsTest, RepeatPassesAreTheCheckedBoxesAndHigherBitsStay)
{
    std::vector<bool> checked;
    AnswerScope answer([&](CDialog& dialog) {
        // The boxes are numbered from 1, so box i stands for bit i - 1.
        for (int i = 1; i <= 8; ++i)
            checked.push_back(Child<QCheckBox>(dialog, ("checkBox" + std::to_string(i)).c_str())->isChecked());
        Click(dialog, "checkBox1");
        Click(dialog, "checkBox8");
        Press(dialog, QDialogButtonBox::Ok);
    });
    // 0x05 has bits 0 and 2, which ticks boxes 1 and 3. Clicking box 1 removes 0x01 and clicking
    // box 8 adds 0x80. The bit 0x100 has no box and must pass through untouched.
    int nEnding = 0x05 | 0x100;
    EXPECT_EQ(GetEditingDialogHooks().repeats(nEnding), IDOK);
    EXPECT_EQ(checked, (std::vector<bool>{true, false, true, false, false, false, false, false}));
    EXPECT_EQ(nEnding, 0x04 | 0x80 | 0x100);
}

// ---------------------------------------------------------------------------
// Arpeggio and trill

TEST(ArpeggioValues, PositionsAndValuesMapByTheTable)
{
    struct Case
    {
        int value;
        int position;
    };
    // The five table values are multiples of 32. A value outside the table, such as 50 or -1, is
    // shown at the middle position 2 and not at the nearest one.
    for (const Case& c : {Case{0, 0}, Case{32, 1}, Case{64, 2}, Case{96, 3}, Case{128, 4}, Case{50, 2}, Case{-1, 2}})
        EXPECT_EQ(CArpeggioPropDlg::PositionOfValue(c.value), c.position) << c.value;
    for (int nPosition : {0, 1, 2, 3})
        EXPECT_EQ(CArpeggioPropDlg::ValueOfPosition(nPosition), nPosition * 32);
    EXPECT_EQ(CArpeggioPropDlg::ValueOfPosition(4), 128);
    // A position beyond the table gives the value of the last one.
    EXPECT_EQ(CArpeggioPropDlg::ValueOfPosition(9), 128);
}

TEST_F(SmallDialogsTest, ArpeggioResetWritesTheSettingAtOnceAndBackToDefaultReadsIt)
{
    SettingsScope settings;
    // 96 is neither the value in use nor the one that Reset writes, so the 32 found at the end can
    // only come from the reset.
    settings.App().SetSettingInt(1062, 96);
    std::vector<int> positions;
    AnswerScope answer([&](CDialog& dialog) {
        auto* pSlider = Child<QSlider>(dialog, "slider1");
        positions.push_back(pSlider->value());
        Click(dialog, "btnResetDefaults");
        positions.push_back(pSlider->value());
        Click(dialog, "btnDefault");
        positions.push_back(pSlider->value());
        Press(dialog, QDialogButtonBox::Cancel);
    });
    ArpeggioDialogValues values;
    values.nStyle = 50;
    EXPECT_EQ(GetScoreEditDialogs().arpeggio(values), IDCANCEL);
    // The style 50 is not in the table and opens at position 2. Reset leaves the slider there, and
    // Back to Default reads the new setting 32, which is position 1.
    EXPECT_EQ(positions, (std::vector<int>{2, 2, 1}));
    // The setting was written by the button itself, so Cancel does not bring 96 back. The style
    // does stay at 50 and is not rounded to the 64 of the position shown.
    EXPECT_EQ(settings.App().GetSettingInt(1062), 32);
    EXPECT_EQ(values.nStyle, 50);
}

TEST_F(SmallDialogsTest, ArpeggioOkReportsTheValueAndTheBoxes)
{
    AnswerScope answer([&](CDialog& dialog) {
        // Position 3 is reported as 3 * 32 = 96. The two boxes clicked next come back as bApplyAll
        // and bMakeDefault.
        Child<QSlider>(dialog, "slider1")->setValue(3);
        Click(dialog, "check1");
        Click(dialog, "applyToLib");
        Press(dialog, QDialogButtonBox::Ok);
    });
    ArpeggioDialogValues values;
    values.nStyle = 64;
    EXPECT_EQ(GetScoreEditDialogs().arpeggio(values), IDOK);
    EXPECT_EQ(values.nStyle, 96);
    EXPECT_TRUE(values.bApplyAll);
    EXPECT_TRUE(values.bMakeDefault);
}

TEST_F(SmallDialogsTest, TrillExamplesFollowTheLevel)
{
    struct Case
    {
        int level;
        std::vector<QString> examples;
    };
    // The first example is four times the level and each further one half of that, raised to an
    // even number of at least 2. Level 3 gives 12 and 6, then 3 raised to 4, then 1.5 and 0.75
    // both raised to 2.
    const Case cases[] = {
        {1, {"4", "2", "2", "2", "2"}},
        {3, {"12", "6", "4", "2", "2"}},
        {8, {"32", "16", "8", "4", "2"}},
        {32, {"128", "64", "32", "16", "8"}},
    };
    for (const Case& c : cases) {
        std::vector<QString> shown;
        AnswerScope answer([&](CDialog& dialog) {
            for (const char* name : {"example1", "example2", "example3", "example4", "example5"})
                shown.push_back(Text(dialog, name));
            Press(dialog, QDialogButtonBox::Cancel);
        });
        CTrillPropDlg dialog;
        // The slider and the number box have a member each, and both are set so that the dialog
        // opens with the two in step.
        dialog.m_level = dialog.m_spinLevel = c.level;
        dialog.DoModal();
        EXPECT_EQ(shown, c.examples) << c.level;
    }
}

TEST_F(SmallDialogsTest, TrillSliderAndNumberMoveTogether)
{
    std::vector<QString> shown;
    AnswerScope answer([&](CDialog& dialog) {
        Child<QSlider>(dialog, "slider1")->triggerAction(QAbstractSlider::SliderToMaximum);
        shown.push_back(SpinEdit(dialog, "spinBox")->text());
        shown.push_back(Text(dialog, "example1"));
        Child<QSpinBox>(dialog, "spinBox")->setValue(3);
        shown.push_back(QString::number(Child<QSlider>(dialog, "slider1")->value()));
        shown.push_back(Text(dialog, "example3"));
        Press(dialog, QDialogButtonBox::Ok);
    });
    TrillDialogValues values;
    // The level shares its number with other bits. The dialog shows only the 8, and setting the
    // level to 3 must leave 0x40 in place.
    values.nValue = 0x40 | 8;
    EXPECT_EQ(GetScoreEditDialogs().trill(values), IDOK);
    // The slider at its maximum gives level 32 with 4 * 32 = 128 as first example. Typing 3 moves
    // the slider to 3 and makes the third example 4.
    EXPECT_EQ(shown, (std::vector<QString>{"32", "128", "3", "4"}));
    EXPECT_EQ(values.nValue, 0x40 | 3) << "the bits above the level stay";
}

TEST_F(SmallDialogsTest, TrillDefaultsForFutureFiles)
{
    SettingsScope settings;
    settings.App().SetSettingInt(1030, 5);
    // Reset Defaults writes 8 at once; Cancel keeps it.
    {
        std::vector<QString> levels;
        AnswerScope answer([&](CDialog& dialog) {
            Click(dialog, "btnResetDefaults");
            levels.push_back(SpinEdit(dialog, "spinBox")->text());
            Click(dialog, "btnDefault");
            levels.push_back(SpinEdit(dialog, "spinBox")->text());
            Press(dialog, QDialogButtonBox::Cancel);
        });
        TrillDialogValues values;
        values.nValue = 12;
        EXPECT_EQ(GetScoreEditDialogs().trill(values), IDCANCEL);
        // Reset changes the setting but not the level shown, so the box still reads 12. Only Back
        // to Default fetches the 8.
        EXPECT_EQ(levels, (std::vector<QString>{"12", "8"}));
        EXPECT_EQ(settings.App().GetSettingInt(1030), 8);
    }
    // OK with the future-files box stores the level; the next Back to
    // default shows it.
    {
        AnswerScope answer([&](CDialog& dialog) {
            Child<QSpinBox>(dialog, "spinBox")->setValue(20);
            Click(dialog, "applyToLib");
            Press(dialog, QDialogButtonBox::Ok);
        });
        TrillDialogValues values;
        values.nValue = 12;
        EXPECT_EQ(GetScoreEditDialogs().trill(values), IDOK);
        EXPECT_EQ(settings.App().GetSettingInt(1030), 20);
    }
    QString level;
    AnswerScope answer([&](CDialog& dialog) {
        Click(dialog, "btnDefault");
        level = SpinEdit(dialog, "spinBox")->text();
        Press(dialog, QDialogButtonBox::Cancel);
    });
    // A dialog built directly, without a record, so the 20 can only come from the setting stored
    // in the block before.
    CTrillPropDlg dialog;
    dialog.DoModal();
    EXPECT_EQ(level, QStringLiteral("20"));
}

// ---------------------------------------------------------------------------
// Tuplet, empty pages, part name

TEST_F(SmallDialogsTest, ATupletShowingOneNumberOpensWithValueNumberTickedAndTheSymbolRowDisabled)
{
    // The flags start opposite to the expected values, so a callback that does not run cannot
    // pass.
    bool ticked = false;
    bool symbolEnabled = true;
    bool symbolScopeEnabled = true;
    QString division;
    AnswerScope answer([&](CDialog& dialog) {
        ticked = Child<QCheckBox>(dialog, "check1")->isChecked();
        symbolEnabled = Child<QCheckBox>(dialog, "check2")->isEnabled();
        symbolScopeEnabled = Child<QComboBox>(dialog, "combo6")->isEnabled();
        division = SpinEdit(dialog, "spin1")->text();
        // Takes the tick away again. Only the way of showing changes with it: the numbers stay 3
        // and 2, and the caller sees bSingleNumber as false.
        Click(dialog, "check1");
        Press(dialog, QDialogButtonBox::Ok);
    });
    TupletDialogValues values;
    values.nActual = 3;
    values.nNormal = 2;
    values.bSingleNumber = true;
    EXPECT_EQ(GetScoreEditDialogs().tuplet(values), IDOK);
    EXPECT_TRUE(ticked);
    EXPECT_FALSE(symbolEnabled);
    EXPECT_FALSE(symbolScopeEnabled);
    EXPECT_EQ(division, QStringLiteral("3"));
    EXPECT_FALSE(values.bSingleNumber) << "the caller writes 3:2";
    EXPECT_EQ(values.nActual, 3);
    EXPECT_EQ(values.nNormal, 2);
    EXPECT_TRUE(values.bVisible);
}

TEST_F(SmallDialogsTest, EmptyPagesOpenWithThePagesLinesAndTheLinesBars)
{
    std::vector<QString> shown;
    AnswerScope answer([&](CDialog& dialog) {
        shown.push_back(SpinEdit(dialog, "spinBoxNSystems")->text());
        shown.push_back(SpinEdit(dialog, "spinBoxNMeasures")->text());
        // Only the bars are changed, so the 12 lines that come back show that an untouched box
        // returns what it was given.
        Child<QSpinBox>(dialog, "spinBoxNMeasures")->setValue(6);
        Press(dialog, QDialogButtonBox::Ok);
    });
    EmptyPagesDialogValues values;
    values.nLines = 12;
    values.nBarsPerLine = 4;
    EXPECT_EQ(GetScoreEditDialogs().emptyPages(values), IDOK);
    EXPECT_EQ(shown, (std::vector<QString>{"12", "4"}));
    EXPECT_EQ(values.nLines, 12);
    EXPECT_EQ(values.nBarsPerLine, 6);
}

namespace {

// Static for the same reason as any store for a message box handler: the handler is a plain
// function and cannot reach a test's local variables. Each round of the test clears it.
std::vector<std::string>& prompts()
{
    static std::vector<std::string> s_prompts;
    return s_prompts;
}

int recordPrompt(LPCSTR text, UINT, UINT)
{
    prompts().emplace_back(text ? text : "");
    return IDOK;
}

} // namespace

TEST_F(SmallDialogsTest, APartNameLongerThan64CharactersIsRefusedWithThePrompt)
{
    struct Case
    {
        int length;
        bool accepted;
    };
    const AfxMessageBoxHandler previous = AfxGetMessageBoxHandler();
    AfxSetMessageBoxHandler(&recordPrompt);
    // 64 characters is the longest name accepted, although the prompt speaks of text shorter than
    // 64. An empty name is accepted too and replaces "Violin".
    for (const Case& c : {Case{65, false}, Case{64, true}, Case{0, true}}) {
        prompts().clear();
        const QString name(c.length, QLatin1Char('x'));
        bool stillOpen = false;
        AnswerScope answer([&](CDialog& dialog) {
            Child<QLineEdit>(dialog, "lineEdit")->setText(name);
            Press(dialog, QDialogButtonBox::Ok);
            stillOpen = dialog.GetDialogWidget()->isVisible();
            // After a refusal the dialog is still open and must be cancelled, or DoModal would not
            // return. After an accepted name it has closed already, and a second button press
            // would have no open dialog to act on.
            if (stillOpen)
                Press(dialog, QDialogButtonBox::Cancel);
        });
        CPartNameDlg dialog;
        dialog.m_strPartName = "Violin";
        const INT_PTR nAnswer = dialog.DoModal();
        EXPECT_EQ(nAnswer, c.accepted ? IDOK : IDCANCEL) << c.length;
        EXPECT_EQ(stillOpen, !c.accepted) << c.length;
        if (c.accepted) {
            EXPECT_TRUE(prompts().empty());
            EXPECT_EQ(dialog.m_strPartName.GetLength(), c.length);
        } else {
            EXPECT_EQ(prompts(), (std::vector<std::string>{"Please enter text shorter than 64 characters"}));
        }
    }
    AfxSetMessageBoxHandler(previous);
}

// ---------------------------------------------------------------------------
// Expression glossary

namespace {

std::vector<ExpressionDefinition> ShippedGlossary()
{
    std::vector<ExpressionDefinition> list;
    // EXPECT is used because ASSERT can only stand in a function that returns nothing. If loading
    // fails, the test goes on with the list as it is.
    EXPECT_TRUE(LoadExpressionDefinitions(list, ":/expressions.mdt"));
    return list;
}

} // namespace

TEST(ExpressionGlossary, TheShippedFileHasItsFourSectionsInLatin1)
{
    bvtest::ScopedGuiApp app;
    QFile file(":/expressions.mdt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(QString::fromUtf8(bytes).isValidUtf16() && bytes.contains("\xc3")) << "not UTF-8";
    // A hex escape in a string literal takes in every hex digit that follows it. Here it ends at
    // the n; a word with a letter from a to f after the escape would need the literal to be split.
    EXPECT_TRUE(bytes.contains("Dr\xe4ngend|")) << "German letters in Latin-1";
    int counts[4] = {0, 0, 0, 0};
    int englishDefinitions = 0;
    for (const ExpressionDefinition& entry : ShippedGlossary()) {
        // These two checks must come before the counting, because the language is used as an index
        // into an array of four.
        ASSERT_GE(entry.language, 0);
        ASSERT_LE(entry.language, 3);
        ++counts[entry.language];
        EXPECT_FALSE(entry.term.IsEmpty());
        if (entry.language == kExpressionEnglish && !entry.definition.IsEmpty())
            ++englishDefinitions;
    }
    EXPECT_EQ(counts[kExpressionItalian], 145);
    EXPECT_EQ(counts[kExpressionGerman], 66);
    EXPECT_EQ(counts[kExpressionFrench], 28);
    EXPECT_EQ(counts[kExpressionEnglish], 212);
    // The English section has terms only, so the dialog has no definition to show for them.
    EXPECT_EQ(englishDefinitions, 0);
}

TEST(ExpressionGlossary, ShortLinesUnknownSectionsAndLinesWithoutABar)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("glossary.mdt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Lines before the first section count as Italian. "ab|" is too short and gives no entry,
    // "@Klingon" leaves German in force, and "@french" shows that the letter case of a section
    // name does not matter. The last line is built to pass the length limit.
    file.write("  Lento|slow  \n@GERMAN\nab|\nZart|tender\n@Klingon\nkein Strich\n@french\n" +
               QByteArray("L\xe9ger|light\n") + QByteArray(2000, 'y') + "|long\n");
    file.close();
    std::vector<ExpressionDefinition> list;
    ASSERT_TRUE(LoadExpressionDefinitions(list, path.toUtf8().constData()));
    // Guards the fixed indices below; the exact number is checked once the reason for the sixth
    // entry has been given.
    ASSERT_GE(list.size(), 5u);
    EXPECT_EQ(list[0].language, kExpressionItalian);
    EXPECT_STREQ(list[0].term.GetString(), "Lento");
    EXPECT_STREQ(list[0].definition.GetString(), "slow");
    EXPECT_EQ(list[1].language, kExpressionGerman);
    EXPECT_STREQ(list[1].term.GetString(), "Zart") << "three characters or fewer are not offered";
    EXPECT_EQ(list[2].language, kExpressionGerman) << "an unknown section changes nothing";
    // A line without a bar is a definition with an empty term and not the other way round.
    EXPECT_STREQ(list[2].term.GetString(), "");
    EXPECT_STREQ(list[2].definition.GetString(), "kein Strich");
    EXPECT_EQ(list[3].language, kExpressionFrench);
    EXPECT_STREQ(list[3].term.GetString(), "L\xc3\xa9ger") << "Latin-1 read as UTF-8";
    // A line longer than 1023 characters goes on as the next line.
    ASSERT_EQ(list.size(), 6u);
    // The first 1023 characters of the long line contain no bar, so they become a definition. The
    // remaining 2000 - 1023 = 977 characters form the next line, which has the bar and so splits
    // into a term and "long".
    EXPECT_EQ(list[4].definition.GetLength(), 1023);
    EXPECT_EQ(list[5].term.GetLength(), 2000 - 1023);
    EXPECT_STREQ(list[5].definition.GetString(), "long");
    std::vector<ExpressionDefinition> none;
    // A missing file counts as success with an empty list, so a caller cannot tell it from an
    // empty glossary by the return value.
    EXPECT_TRUE(LoadExpressionDefinitions(none, dir.filePath("missing.mdt").toUtf8().constData()));
    EXPECT_TRUE(none.empty());
}

namespace {

struct ExpressionSeen
{
    int language = -1;
    QString definition;
    int items = 0;
};

ExpressionSeen SeeExpression(CDialog& dialog)
{
    ExpressionSeen seen;
    int index = 0;
    // The position of the checked button in this list is compared with the language constants, so
    // the buttons must stay in the order Italian, German, French, English. If none is checked, the
    // language stays at -1.
    for (const char* name : {"radio1", "radio2", "radio3", "radio4"}) {
        if (Child<QRadioButton>(dialog, name)->isChecked())
            seen.language = index;
        ++index;
    }
    seen.definition = Text(dialog, "definition");
    seen.items = Child<QComboBox>(dialog, "combo1")->count();
    return seen;
}

} // namespace

TEST_F(SmallDialogsTest, TheExpressionDialogOpensOnTheTermsLanguageWithItsDefinition)
{
    struct Case
    {
        const char* text;
        int language;
        const char* definition;
    };
    const Case cases[] = {
        {"Langsam", kExpressionGerman, "slow"},
        {"xyzzy", kExpressionItalian, ""},
        {"cantabile", kExpressionItalian, "in a singing style"},
        {"Retenu", kExpressionFrench, "held back"},
    };
    for (const Case& c : cases) {
        // English is not the answer to any of the cases, so the language seen must come from the
        // term. An unknown term such as "xyzzy" falls back to Italian with no definition instead
        // of keeping English.
        CExpressionDlg::s_nLanguage = kExpressionEnglish;
        ExpressionSeen seen;
        QString shownText;
        AnswerScope answer([&](CDialog& dialog) {
            seen = SeeExpression(dialog);
            shownText = Child<QComboBox>(dialog, "combo1")->currentText();
            Press(dialog, QDialogButtonBox::Ok);
        });
        CString text(c.text);
        EXPECT_EQ(GetEditingDialogHooks().expression(text), IDOK) << c.text;
        EXPECT_EQ(seen.language, c.language) << c.text;
        EXPECT_EQ(seen.definition, QString::fromUtf8(c.definition)) << c.text;
        EXPECT_EQ(shownText, QString::fromLatin1(c.text));
        EXPECT_STREQ(text.GetString(), c.text);
    }
}

TEST_F(SmallDialogsTest, ATermTypedInAnotherLetterCaseShowsItsDefinition)
{
    QString definition;
    AnswerScope answer([&](CDialog& dialog) {
        Child<QComboBox>(dialog, "combo1")->setEditText("ADAGIO");
        definition = Text(dialog, "definition");
        Press(dialog, QDialogButtonBox::Ok);
    });
    CString text;
    EXPECT_EQ(GetEditingDialogHooks().expression(text), IDOK);
    EXPECT_EQ(definition, QStringLiteral("slow and at ease"));
    // The lookup ignores letter case, but the text handed back is the one typed and not the
    // spelling in the glossary.
    EXPECT_STREQ(text.GetString(), "ADAGIO");
}

TEST_F(SmallDialogsTest, FrenchChosenOnceIsTheNextDialogsLanguage)
{
    // The language is a static shared by all dialogs, so the test sets its start value instead of
    // relying on earlier tests.
    CExpressionDlg::s_nLanguage = kExpressionItalian;
    QString kept;
    {
        AnswerScope answer([&](CDialog& dialog) {
            Child<QComboBox>(dialog, "combo1")->setEditText("my own words");
            // The click refills the list with French terms, which must not overwrite words the
            // user typed. It also stores the language at once, so the Cancel that follows does not
            // undo the choice.
            Click(dialog, "radio3");
            kept = Child<QComboBox>(dialog, "combo1")->currentText();
            Press(dialog, QDialogButtonBox::Cancel);
        });
        CString text;
        EXPECT_EQ(GetEditingDialogHooks().expression(text), IDCANCEL);
        EXPECT_TRUE(text.IsEmpty()) << "Cancel changes nothing";
    }
    EXPECT_EQ(kept, QStringLiteral("my own words")) << "the typed text stays";
    ExpressionSeen seen;
    AnswerScope answer([&](CDialog& dialog) {
        seen = SeeExpression(dialog);
        Press(dialog, QDialogButtonBox::Cancel);
    });
    CExpressionDlg dialog;
    dialog.DoModal();
    EXPECT_EQ(seen.language, kExpressionFrench);
    // The 28 items are the French entries counted in the test of the shipped file, so both numbers
    // change together when the glossary does.
    EXPECT_EQ(seen.items, 28);
}

// ---------------------------------------------------------------------------
// Maps and forms

TEST(ElementDialogMaps, TheMapsMatchTheListing)
{
    using namespace bvtest::maps;
    // The checks are collected by class name and run only at the end, after their names have been
    // compared with the full set of dialog classes.
    MapChecks checks;
    AddMapCheck<CGotoDlg, CDialog>(checks, "CGotoDlg", "CDialog",
                                   {BV_OWN(WM_COMMAND, 0, 1056, CGotoDlg, pfn_u, void(UINT), OnLocationClicked)});
    AddMapCheck<CGoToCtrl, CStatic>(checks, "CGoToCtrl", "CStatic");
    AddMapCheck<CArpeggioPropDlg, CDialog>(
        checks, "CArpeggioPropDlg", "CDialog",
        {BV_OWN(WM_COMMAND, 0, 1164, CArpeggioPropDlg, pfn, void(), OnBackToDefault),
         BV_OWN(WM_COMMAND, 0, 1165, CArpeggioPropDlg, pfn, void(), OnResetDefaults)});
    AddMapCheck<CTrillPropDlg, CDialog>(checks, "CTrillPropDlg", "CDialog",
                                        {BV_OWN(WM_COMMAND, 0, 1164, CTrillPropDlg, pfn, void(), OnBackToDefault),
                                         BV_OWN(WM_COMMAND, 0, 1165, CTrillPropDlg, pfn, void(), OnResetDefaults)});
    // Four ids lead to the same handler, one for each language button, so the handler itself has
    // to find out which one is checked.
    AddMapCheck<CExpressionDlg, CDialog>(
        checks, "CExpressionDlg", "CDialog",
        {BV_OWN(WM_COMMAND, 0, 1179, CExpressionDlg, pfn, void(), OnLanguage),
         BV_OWN(WM_COMMAND, 0, 1180, CExpressionDlg, pfn, void(), OnLanguage),
         BV_OWN(WM_COMMAND, 0, 1181, CExpressionDlg, pfn, void(), OnLanguage),
         BV_OWN(WM_COMMAND, 0, 1182, CExpressionDlg, pfn, void(), OnLanguage),
         BV_OWN(WM_COMMAND, 1, 2036, CExpressionDlg, pfn, void(), OnExpressionSelected),
         BV_OWN(WM_COMMAND, 5, 2036, CExpressionDlg, pfn, void(), OnExpressionChanged)});
    AddBaseMapCheck<CDynaChunkPropDlg, CDialog>(checks, "CDynaChunkPropDlg");
    AddBaseMapCheck<CTempoDlg, CDialog>(checks, "CTempoDlg");
    AddBaseMapCheck<CFirstPageDlg, CDialog>(checks, "CFirstPageDlg");
    AddMapCheck<CTextCtrl, CStatic>(checks, "CTextCtrl", "CStatic");
    AddMapCheck<CStaffPropDlg, CDialog>(
        checks, "CStaffPropDlg", "CDialog",
        {BV_OWN(WM_COMMAND, 0, 1158, CStaffPropDlg, pfn, void(), OnVisibilityClicked),
         BV_OWN(WM_COMMAND, 0, 1179, CStaffPropDlg, pfn, void(), OnHide),
         BV_OWN(WM_COMMAND, 0, 1180, CStaffPropDlg, pfn, void(), OnShow),
         BV_OWN(WM_COMMAND, 0, 1182, CStaffPropDlg, pfn, void(), OnSpacingClicked),
         BV_OWN(WM_COMMAND, 0, 2008, CStaffPropDlg, pfn, void(), OnSetMeasuresClicked),
         BV_OWN(WM_COMMAND, 0, 2009, CStaffPropDlg, pfn, void(), OnApplyTypeToggled),
         BV_OWN(WM_COMMAND, 0, 2012, CStaffPropDlg, pfn, void(), OnPercussionMap),
         BV_OWN(WM_COMMAND, 0, 2013, CStaffPropDlg, pfn, void(), OnCustomTab),
         BV_OWN(WM_COMMAND, 0, 2014, CStaffPropDlg, pfn, void(), OnOpenSpacing),
         BV_OWN(WM_COMMAND, 1, 2047, CStaffPropDlg, pfn, void(), OnStaffTypeChanged),
         BV_OWN(WM_COMMAND, 1, 2053, CStaffPropDlg, pfn, void(), OnScopeChanged)});
    AddMapCheck<CTextStylesLibDialog, CDialog>(
        checks, "CTextStylesLibDialog", "CDialog",
        {BV_OWN(WM_COMMAND, 0, 2012, CTextStylesLibDialog, pfn, void(), OnRemove)});
    AddMapCheck<CTextStylesDlg, CDialog>(
        checks, "CTextStylesDlg", "CDialog",
        {BV_OWN(WM_COMMAND, 0, 1024, CTextStylesDlg, pfn, void(), OnAddStyle),
         BV_OWN(WM_COMMAND, 0, 1025, CTextStylesDlg, pfn, void(), OnSelectFont),
         BV_OWN(WM_COMMAND, 0, 1026, CTextStylesDlg, pfn, void(), OnDeleteStyle),
         BV_OWN(WM_COMMAND, 0, 1027, CTextStylesDlg, pfn, void(), OnSelectColor),
         BV_OWN(WM_COMMAND, 0, 2012, CTextStylesDlg, pfn, void(), OnSaveStyle),
         BV_OWN(WM_COMMAND, 0, 2016, CTextStylesDlg, pfn, void(), OnLoadStyles),
         BV_OWN(WM_COMMAND, 1, 1120, CTextStylesDlg, pfn, void(), OnStyleSelected)});
    AddMapCheck<CStemPropDlg, CDialog>(
        checks, "CStemPropDlg", "CDialog",
        {BV_OWN(WM_COMMAND, 0, 2012, CStemPropDlg, pfn, void(), OnBackToDefault),
         BV_OWN(WM_COMMAND, 0, 2013, CStemPropDlg, pfn, void(), OnDontUse),
         BV_OWN(WM_COMMAND, 0, 2016, CStemPropDlg, pfn, void(), OnResetDefaults),
         BV_OWN(WM_NOTIFY, 0xFDD9, 2007, CStemPropDlg, pfn_NOTIFY, void(NMHDR*, LRESULT*), OnSelChangeTab)});
    AddMapCheck<CTempoCtrl, CStatic>(checks, "CTempoCtrl", "CStatic");
    AddMapCheck<CBracketDlg, CDialog>(
        checks, "CBracketDlg", "CDialog",
        {BV_OWN(WM_COMMAND, 0, 1024, CBracketDlg, pfn, void(), OnBraceSet),
         BV_OWN(WM_COMMAND, 0, 1025, CBracketDlg, pfn, void(), OnBraceClear),
         BV_OWN(WM_COMMAND, 0, 1026, CBracketDlg, pfn, void(), OnClearSelected),
         BV_OWN(WM_COMMAND, 0, 1027, CBracketDlg, pfn, void(), OnBarlineSet),
         BV_OWN(WM_COMMAND, 0, 1028, CBracketDlg, pfn, void(), OnBarlineClear),
         BV_OWN(WM_COMMAND, 0, 1029, CBracketDlg, pfn, void(), OnGrandSet),
         BV_OWN(WM_COMMAND, 0, 1030, CBracketDlg, pfn, void(), OnGrandClear),
         BV_OWN(WM_COMMAND, 0, 1040, CBracketDlg, pfn, void(), OnGroupsCorrection),
         BV_OWN(WM_COMMAND, 0, 1041, CBracketDlg, pfn, void(), OnByBrackets),
         BV_OWN(WM_COMMAND, 0, 1042, CBracketDlg, pfn, void(), OnBreakByStaff),
         BV_OWN(WM_COMMAND, 1, 1120, CBracketDlg, pfn, void(), OnSelChange)});
    // The class is a template parameter that no argument can supply, so the calls below have to
    // name operator() to pass it.
    const auto empty = [&checks]<class C>(const char* name) {
        // The name is captured by value because the check runs later, after this lambda has
        // returned. The listing's rows are ignored, as these classes are only expected to have an
        // empty map.
        checks[name] = [name](const std::vector<ListedEntry>&) { ExpectEmptyMap<C, CDialog>(name); };
    };
    empty.operator()<CAddEmptyPagesDlg>("CAddEmptyPagesDlg");
    empty.operator()<CAltEndRepDlg>("CAltEndRepDlg");
    empty.operator()<CBarlinePropertiesDlg>("CBarlinePropertiesDlg");
    empty.operator()<CKeySignaturePropertiesDlg>("CKeySignaturePropertiesDlg");
    empty.operator()<CPartNameDlg>("CPartNameDlg");
    empty.operator()<CTimeSignaturePropertiesDlg>("CTimeSignaturePropertiesDlg");
    empty.operator()<CTupletPropertiesDlg>("CTupletPropertiesDlg");
    empty.operator()<CTextStylesNewDlg>("CTextStylesNewDlg");
    std::set<std::string> checked;
    for (const auto& [cls, check] : checks)
        checked.insert(cls);
    // The comparison works both ways: a dialog class without a check fails here, and so does a
    // check for a class that is not in the set. A new dialog therefore needs an entry above.
    EXPECT_EQ(checked, ElementDialogClasses());
    const std::vector<ListedEntry> rows = ReadListing();
    for (const auto& [cls, check] : checks) {
        SCOPED_TRACE(cls);
        check(rows);
    }
}

TEST(ElementDialogForms, EveryTextHasAGermanTranslationInItsFormsContext)
{
    QTranslator translator;
    // The compiled translation is read from the build folder, so it must have been built before
    // this test runs. The forms below come from the source folder.
    ASSERT_TRUE(translator.load(bv::test::BuildPath("Source/Brevisto4/translations/Brevisto_de.qm")));
    for (const char* pszForm :
         {"CGotoDlg", "CDynaChunkPropDlg", "CBarlinePropertiesDlg", "CArpeggioPropDlg", "CKeySignaturePropertiesDlg",
          "CTimeSignaturePropertiesDlg", "CExpressionDlg", "CAltEndRepDlg", "CAddEmptyPagesDlg", "CPartNameDlg",
          "CTrillPropDlg", "CTupletPropertiesDlg", "CBracketDlg", "CTempoDlg", "CFirstPageDlg", "CStemPropDlg",
          "CTextStylesDlg", "CTextStylesLibDialog", "CTextStylesNewDlg", "CCustTabDlg", "CDrumSetDlg",
          "CStaffPropDlg"}) {
        const auto texts = bv::test::ReadFormTexts(
            bv::test::SourcePath((std::string("Source/Dialogs/Forms/") + pszForm + ".ui").c_str()));
        for (const bv::test::FormText& t : texts) {
            // Qt looks a text up by its context, and for these forms that is the form's class
            // name. A form with another name inside would miss its translations even if the texts
            // were right.
            EXPECT_EQ(t.context, QLatin1String(pszForm));
            // translate gives an empty string when the file has no entry for the text in that
            // context, which is how a missing translation shows.
            EXPECT_FALSE(translator.translate(pszForm, t.text.toUtf8().constData()).isEmpty())
                << pszForm << ": " << t.text.toStdString();
        }
        // Without this check a form from which no texts were read would pass, since the loop above
        // would have nothing to test.
        EXPECT_GT(texts.size(), 1u) << pszForm;
    }
}
