// "Staff properties" through the staff hook: scope and visibility, the
// staff-type table, the percussion map it opens, hiding with the data-loss
// question, and the spacing answer.
#include "ElementDialogsTestSupport.h"

#include "Dialogs/DrumSetDlg.h"
#include "Dialogs/ElementDialogServices.h"
#include "Dialogs/StaffPropDlg.h"

#include "CheckedMessageBox.h"
#include "Score/Pagging/ScoreEditDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

using namespace bv;
using namespace elementdialogtest;

namespace {

// m_app is declared first, so it is built before m_settings and destroyed after it.
class StaffPropDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseStringTable();
        m_settings.App().CreateOptionSet(false);
        // Option 1063 decides whether hiding a staff asks first.
        // HidingAsksUnlessTheOptionIsOffAndNoKeepsTheDialog sets it both ways.
        m_settings.App().RegisterBool(1063, false, TRUE);
    }

    bvtest::ScopedGuiApp m_app;
    SettingsScope m_settings;
};

} // namespace

TEST_F(StaffPropDlgTest, SelectStaffTypeMatchesAllFourNumbers)
{
    struct Case
    {
        // The four numbers in the order SelectStaffType takes them. The first two pairs of cases
        // differ in one number each: kind 1 or 0 gives row 9 or 0 for five lines, and hidden 2 or
        // 0 gives row 6 or 7 for three lines.
        int lines, glyph, hidden, kind;
        BOOL found;
        int row;
    };
    const Case cases[] = {
        {5, 0x8000, 0, 1, TRUE, 9}, {5, 0x8000, 0, 0, TRUE, 0}, {3, 0x8002, 2, 1, TRUE, 6},
        {3, 0x8002, 0, 1, TRUE, 7}, {6, 0x7FFF, 0, 2, TRUE, 1}, {7, 0x7FFE, 0, 2, FALSE, 3},
    };
    for (const Case& c : cases) {
        CStaffPropDlg dialog;
        // No matching case expects row 3, so a 3 after the call shows that a failed search leaves
        // m_nStaffType alone, as with the seven lines of the last case.
        dialog.m_nStaffType = 3;
        EXPECT_EQ(dialog.SelectStaffType(c.lines, c.glyph, c.hidden, c.kind), c.found) << c.lines << " " << c.kind;
        EXPECT_EQ(dialog.m_nStaffType, c.row) << c.lines << " " << c.kind;
    }
}

TEST_F(StaffPropDlgTest, AllPartsCannotHideAndAStaffTypeChoosesTheEntirePart)
{
    StaffDialogValues values;
    values.bHasRange = true;
    bool bHideEnabled = true;
    bool bShowChecked = false;
    int nScopeAfterType = -1;
    AnswerScope answer([&](CDialog& dialog) {
        // Setting the index with live signals stands for the user's own choice. Scope 0 is all
        // parts, which disables radio1 (hide) and leaves radio2 (show) checked.
        Child<QComboBox>(dialog, "applyto")->setCurrentIndex(0);
        Click(dialog, "check1");
        bHideEnabled = Child<QRadioButton>(dialog, "radio1")->isEnabled();
        bShowChecked = Child<QRadioButton>(dialog, "radio2")->isChecked();
        // The user chose the scope: a staff type leaves it.
        Child<QComboBox>(dialog, "combo2")->setCurrentIndex(9);
        nScopeAfterType = Child<QComboBox>(dialog, "applyto")->currentIndex();
        Press(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_EQ(RunStaffDialog(values), IDOK);
    EXPECT_FALSE(bHideEnabled);
    EXPECT_TRUE(bShowChecked);
    EXPECT_EQ(nScopeAfterType, 0);
    EXPECT_EQ(values.nScope, 0);
    EXPECT_TRUE(values.bVisibility && values.bShow);

    // Without a chosen scope a staff type switches it to "Entire part".
    StaffDialogValues typed;
    typed.bChangeType = true;
    typed.nTypeRow = 1;
    AnswerScope again([&](CDialog& dialog) {
        // With its signals blocked, the box moves to scope 3 without the dialog hearing of it.
        // There is then no user choice to respect, and the new type may pull the scope to index 1.
        Child<QComboBox>(dialog, "applyto")->blockSignals(true);
        Child<QComboBox>(dialog, "applyto")->setCurrentIndex(3);
        Child<QComboBox>(dialog, "applyto")->blockSignals(false);
        Child<QComboBox>(dialog, "combo2")->setCurrentIndex(2);
        nScopeAfterType = Child<QComboBox>(dialog, "applyto")->currentIndex();
        Press(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_EQ(RunStaffDialog(typed), IDOK);
    EXPECT_EQ(nScopeAfterType, 1);
    EXPECT_TRUE(typed.bStaffType);
    EXPECT_EQ(typed.nChosenRow, 2);
    EXPECT_EQ(typed.chosenType.nLines, 5);
    EXPECT_EQ(typed.chosenType.nKind, 2);
}

TEST_F(StaffPropDlgTest, ATwoLinePercussionStaffOpensItsMapWithTwoLines)
{
    StaffDialogValues values;
    values.nTypeMode = 1;
    // Three lines with a hidden value of 2 select row 6 and give the map two lines. The hidden
    // value is therefore no count of lines to take off, which would leave one.
    values.presetType = StaffTypeRow{3, 0x8002, 2, 1};
    int nRow = -1;
    int nMapLines = 0;
    // Both dialogs come to this one handler. Clicking button1 opens the percussion map, which is
    // told apart by its type and closed with its own OK.
    AnswerScope answer([&](CDialog& dialog) {
        if (auto* pMap = dynamic_cast<CDrumSetDlg*>(&dialog)) {
            nMapLines = pMap->m_nLines;
            Press(dialog, QDialogButtonBox::Ok);
            return;
        }
        nRow = Child<QComboBox>(dialog, "combo2")->currentIndex();
        Click(dialog, "button1");
        Press(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_EQ(RunStaffDialog(values), IDOK);
    EXPECT_EQ(nRow, 6);
    EXPECT_EQ(nMapLines, 2);
    EXPECT_TRUE(values.bDrumSet);
}

TEST_F(StaffPropDlgTest, HidingAsksUnlessTheOptionIsOffAndNoKeepsTheDialog)
{
    struct Case
    {
        BOOL option;
        std::vector<int> answers; // of the question, in turn
        int asked;
    };
    // With the option off the question must not come, so no answers are supplied. With it on, the
    // first OK is answered IDNO and the second IDYES, which makes two questions.
    for (const Case& c : {Case{FALSE, {}, 0}, Case{TRUE, {IDNO, IDYES}, 2}}) {
        m_settings.App().SetOptionBool(1063, c.option);
        StaffDialogValues values;
        values.bHasRange = true;
        int nAsked = 0;
        bool bOpenAfterNo = false;
        AnswerScope answer([&](CDialog& dialog) {
            if (auto* pBox = dynamic_cast<CCheckedMessageBox*>(&dialog)) {
                dialog.EndDialog(c.answers[static_cast<std::size_t>(nAsked++)]);
                (void)pBox;
                return;
            }
            Click(dialog, "check1");
            Click(dialog, "radio1");
            Press(dialog, QDialogButtonBox::Ok);
            // A widget still visible after OK means that the answer was IDNO. The hide choice must
            // still be checked then, and a second OK brings the question up again. With the option
            // off the first OK closes the dialog and this block is skipped.
            if (dialog.GetDialogWidget()->isVisible()) {
                bOpenAfterNo = Child<QRadioButton>(dialog, "radio1")->isChecked();
                Press(dialog, QDialogButtonBox::Ok);
            }
        });
        ASSERT_EQ(RunStaffDialog(values), IDOK) << c.option;
        EXPECT_EQ(nAsked, c.asked) << c.option;
        EXPECT_EQ(bOpenAfterNo, c.option != FALSE) << "No keeps the dialog and its choices";
        EXPECT_TRUE(values.bVisibility);
        EXPECT_FALSE(values.bShow);
    }
}

TEST_F(StaffPropDlgTest, OpenSpacingEndsWith2014)
{
    StaffDialogValues values;
    // The click alone ends the dialog, without OK, and the hook returns 2014 where the other tests
    // get IDOK.
    AnswerScope answer([](CDialog& dialog) { Click(dialog, "openSpacing"); });
    EXPECT_EQ(RunStaffDialog(values), 2014);
}

// "Convert fingerings" of a tablature staff switched to a tablature type
// reaches the caller as it was left.
TEST_F(StaffPropDlgTest, ConvertFingeringsReachesTheCaller)
{
    for (bool bConvert : {true, false}) {
        SCOPED_TRACE(bConvert);
        StaffDialogValues values;
        values.nTypeMode = 2;
        // The staff starts with the six-line type that SelectStaffType finds at row 1 and is
        // switched to row 2, also of kind 2. In this case the box must be enabled, and both of its
        // states must come back in bCapo.
        values.presetType = StaffTypeRow{6, 0x7FFF, 0, 2};
        values.bChangeType = true;
        values.nTypeRow = 2;
        bool bEnabled = false;
        AnswerScope answer([&](CDialog& dialog) {
            auto* pBox = Child<QCheckBox>(dialog, "convertfingerings");
            bEnabled = pBox->isEnabled();
            pBox->setChecked(bConvert);
            Press(dialog, QDialogButtonBox::Ok);
        });
        ASSERT_EQ(RunStaffDialog(values), IDOK);
        EXPECT_TRUE(bEnabled);
        EXPECT_EQ(values.bCapo, bConvert);
        EXPECT_EQ(values.nChosenRow, 2);
    }
}
