// The custom pop-ups: their forms, the denominator's steps, the ranges, the
// values reaching the custom values and the pop-ups following their tools.
#include "PaletteFixture.h"

#include "PaletteCustomDlgs.h"

#include "Controls/SpinButtonCtrl.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

using namespace bv;

namespace {

// The pop-ups are made here without a main window: CreatePalettes gets a null frame and m_pFrame
// stays null, so the base TearDown has only the manager's palettes to release.
class PalettePopupsTest : public bvtest::PaletteFixture
{
protected:
    void SetUp() override
    {
        PaletteFixture::SetUp();
        if (!Started())
            return;
        ASSERT_EQ(Manager().CreatePalettes(nullptr), 1);
        // The accessors below dereference what the manager returns. A fatal failure in SetUp keeps
        // googletest from running the test body, so a missing rest pop-up ends the test here.
        ASSERT_NE(Manager().GetRestPopup(), nullptr);
    }

    // The three accessors ask the manager on each call, so after a second CreatePalettes they
    // reach the pop-ups it holds then.
    static CPalCustomRestDlg& Rest() { return *Manager().GetRestPopup(); }
    static CPalCustomTimeSignatureDlg& Time() { return *Manager().GetTimeSignaturePopup(); }
    static CPalCustomRhytmicGroupDlg& Group() { return *Manager().GetRhythmicGroupPopup(); }
    // The handle is tested first, so a pop-up without a widget counts as not shown.
    static bool Shown(CWnd& popup) { return popup.m_hWnd && popup.m_hWnd->isVisible(); }
};

TEST_F(PalettePopupsTest, FormsAndStartValues)
{
    struct Row
    {
        CDialog* pDialog;
        const char* pszTitle;
        QSize size;
        std::vector<int> values; // spin boxes in order
    };
    const Row rows[] = {
        {&Rest(), "Multiple-measure Rest", QSize(184, 44), {2}},
        {&Time(), "Time Signature", QSize(184, 76), {4, 4}},
        {&Group(), "Rhythmic Groups", QSize(184, 67), {3, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszTitle);
        QWidget* pWidget = row.pDialog->GetDialogWidget();
        ASSERT_NE(pWidget, nullptr);
        EXPECT_EQ(pWidget->windowTitle().toStdString(), row.pszTitle);
        EXPECT_TRUE(pWidget->windowFlags().testFlag(Qt::Tool));
        EXPECT_FALSE(pWidget->isVisible());
        // Index 0 picks the first edit and spin, index 1 the second. The rest row has one value,
        // so only its first pair is looked up.
        for (size_t i = 0; i < row.values.size(); ++i) {
            const int nEdit = i == 0 ? kPopupFirstEdit : kPopupSecondEdit;
            const int nSpin = i == 0 ? kPopupFirstSpin : kPopupSecondSpin;
            CWnd* pEdit = row.pDialog->GetDlgItem(nEdit);
            ASSERT_NE(pEdit, nullptr) << nEdit;
            // Each start value is checked twice, as the text of the line edit and as the number in
            // the spin box, because the two are separate controls tied by the buddy link.
            EXPECT_EQ(CString(qobject_cast<QLineEdit*>(pEdit->m_hWnd)->text()), CString(std::to_string(row.values[i]).c_str()));
            auto* pSpin = dynamic_cast<CSpinButtonCtrl*>(row.pDialog->GetDlgItem(nSpin));
            ASSERT_NE(pSpin, nullptr) << nSpin;
            EXPECT_EQ(pSpin->GetBuddy(), pEdit) << "the spin's buddy is its line edit";
            EXPECT_EQ(qobject_cast<QSpinBox*>(pSpin->m_hWnd)->value(), row.values[i]);
        }
    }
    // The rhythmic group's colon sits centred between its two spin boxes.
    auto* pColon = Group().GetDialogWidget()->findChild<QLabel*>(QStringLiteral("static2"));
    ASSERT_NE(pColon, nullptr);
    EXPECT_EQ(pColon->text(), QStringLiteral(":"));
    EXPECT_TRUE(pColon->alignment() & Qt::AlignHCenter);
    auto* pGrid = Group().GetDialogWidget()->findChild<QGridLayout*>(QStringLiteral("gridLayout"));
    ASSERT_NE(pGrid, nullptr);
    int nRow = 0, nColumn = 0, nRowSpan = 0, nColumnSpan = 0;
    // The call fills four values, but only row and column are compared; the spans are there
    // because it needs somewhere to write them.
    pGrid->getItemPosition(pGrid->indexOf(pColon), &nRow, &nColumn, &nRowSpan, &nColumnSpan);
    EXPECT_EQ(std::make_pair(nRow, nColumn), std::make_pair(1, 1));
}

// One change of the denominator: set nStart, then step by nStep or, when that is 0, set nTyped,
// and expect nExpected.
struct DenominatorRow
{
    const char* pszWhat;
    int nStart;
    int nStep; // 0: type nTyped instead
    int nTyped;
    int nExpected;
};

TEST_F(PalettePopupsTest, DenominatorTakesOneAndEvenValues)
{
    // An odd value above 1 moves on in the direction of the change. From 4 a step up gives 5,
    // which becomes 6; 7 after 8 is a way down and becomes 6, while 5 after 2 is a way up and
    // becomes 6. Down from 2 stops at 1, the one odd value allowed.
    const DenominatorRow rows[] = {
        {"up from 4", 4, 1, 0, 6},    {"down from 4", 4, -1, 0, 2}, {"down from 2", 2, -1, 0, 1},
        {"up from 1", 1, 1, 0, 2},    {"7 typed after 8", 8, 0, 7, 6}, {"5 typed after 2", 2, 0, 5, 6},
        {"63 typed after 64", 64, 0, 63, 62}, {"up from 62", 62, 1, 0, 64},
    };
    QSpinBox* pSpin = Time().GetSpinBox(1);
    ASSERT_NE(pSpin, nullptr);
    for (const DenominatorRow& row : rows) {
        SCOPED_TRACE(row.pszWhat);
        pSpin->setValue(row.nStart);
        // The result depends on the value before the change, so the start must have arrived first.
        // The starts are 1 or even and therefore stand as set.
        ASSERT_EQ(Time().m_nDenominator, row.nStart);
        if (row.nStep != 0)
            pSpin->stepBy(row.nStep);
        else
            pSpin->setValue(row.nTyped);
        EXPECT_EQ(pSpin->value(), row.nExpected);
        EXPECT_EQ(Time().m_nDenominator, row.nExpected);
        EXPECT_EQ(GetPaletteCustomValues().nDenominator, row.nExpected);
    }
    // The numerator takes any value.
    Time().GetSpinBox(0)->setValue(7);
    EXPECT_EQ(GetPaletteCustomValues().nNumerator, 7);
}

TEST_F(PalettePopupsTest, SpinsStopAtTheirRanges)
{
    struct Row
    {
        QSpinBox* pSpin;
        int nUpper;
    };
    // The second step up and the second step down must change nothing: the rest count goes 126,
    // 127, 127 and then 2, 1, 1. The denominator has no row because it doesn't move in single
    // steps.
    const Row rows[] = {{Rest().GetSpinBox(), 127}, {Time().GetSpinBox(0), 64}, {Group().GetSpinBox(0), 64},
                        {Group().GetSpinBox(1), 64}};
    for (const Row& row : rows) {
        ASSERT_NE(row.pSpin, nullptr);
        SCOPED_TRACE(row.pSpin->objectName().toStdString());
        row.pSpin->setValue(row.nUpper - 1);
        row.pSpin->stepBy(1);
        row.pSpin->stepBy(1);
        EXPECT_EQ(row.pSpin->value(), row.nUpper);
        row.pSpin->setValue(2);
        row.pSpin->stepBy(-1);
        row.pSpin->stepBy(-1);
        EXPECT_EQ(row.pSpin->value(), 1);
    }
    // Every box in the table ended at 1, so the custom values must show the stopped value too.
    EXPECT_EQ(GetPaletteCustomValues().nMeasureCount, 1);
    EXPECT_EQ(GetPaletteCustomValues().nDivisions, 1);
    EXPECT_EQ(GetPaletteCustomValues().nValue, 1);
}

TEST_F(PalettePopupsTest, PopupsFollowTheirTools)
{
    struct Row
    {
        UINT nTool;
        bool bRest;
        bool bTime;
        bool bGroup;
    };
    // The rows build on each other, so their order matters. The fourth selects 16431 while it is
    // already chosen, and the rest pop-up goes away again.
    const Row rows[] = {
        {16431, true, false, false}, {16403, false, false, false}, {16431, true, false, false},
        {16431, false, false, false}, {16497, false, true, false}, {16503, false, false, true},
        {16416, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.nTool);
        Manager().SelectTool(row.nTool);
        EXPECT_EQ(Shown(Rest()), row.bRest);
        EXPECT_EQ(Shown(Time()), row.bTime);
        EXPECT_EQ(Shown(Group()), row.bGroup);
    }
}

TEST_F(PalettePopupsTest, ChangesReachTheCustomValuesWithoutReselecting)
{
    Manager().SelectTool(16431);
    Rest().GetSpinBox()->setValue(12);
    EXPECT_EQ(GetPaletteCustomValues().nMeasureCount, 12);
    // The rhythmic group's tool isn't selected at this point; its spin boxes pass their values on
    // all the same.
    Group().GetSpinBox(0)->setValue(5);
    Group().GetSpinBox(1)->setValue(2);
    EXPECT_EQ(GetPaletteCustomValues().nDivisions, 5);
    EXPECT_EQ(GetPaletteCustomValues().nValue, 2);

    // A tool picked up from the score writes the values itself, under the
    // restoring bit: the pop-ups then pass nothing on and stay as they are.
    Manager().SelectTool(16403);
    // The second argument names the bits to set and the first those to clear, so this turns
    // restoring on and the later call with the arguments swapped turns it off.
    Manager().SetMode(0, kModeRestoring);
    GetPaletteCustomValues().nMeasureCount = 40;
    Rest().GetSpinBox()->setValue(13);
    Manager().SelectTool(16431);
    // The 40 has outlived both the spin box's change to 13 and the selection of the tool.
    EXPECT_EQ(GetPaletteCustomValues().nMeasureCount, 40);
    EXPECT_FALSE(Shown(Rest()));

    // Choosing the tool copies the pop-up's value.
    Manager().SetMode(kModeRestoring, 0);
    // Another tool goes first, since selecting 16431 while it is still chosen would drop it
    // instead of choosing it anew.
    Manager().SelectTool(16403);
    Manager().SelectTool(16431);
    // The 13 was entered while restoring. The box kept it, and only this selection hands it on.
    EXPECT_EQ(GetPaletteCustomValues().nMeasureCount, 13);
    EXPECT_TRUE(Shown(Rest()));
}

// A second rest dialog (the properties mode's) does not touch the custom
// values.
TEST_F(PalettePopupsTest, AnotherRestDialogLeavesTheCustomValues)
{
    CPalCustomRestDlg other(nullptr);
    // The count is set before Create, and the spin box made there starts from it.
    other.m_nCount = 30;
    ASSERT_TRUE(other.Create(CPalCustomRestDlg::IDD, nullptr));
    EXPECT_EQ(other.GetSpinBox()->value(), 30);
    other.GetSpinBox()->setValue(31);
    EXPECT_EQ(other.m_nCount, 31);
    // Still the start value 2, although the other dialog went to 30 and 31.
    EXPECT_EQ(GetPaletteCustomValues().nMeasureCount, 2);
}

// The pop-ups start from the custom values, except while restoring.
TEST_F(PalettePopupsTest, NewPopupsTakeTheCustomValues)
{
    // Each number differs from its start value (2, 4, 4, 3, 1), so a pop-up that ignored the
    // custom values would show. The denominator 8 is even and stays as given.
    GetPaletteCustomValues() = PaletteCustomValues{9, 5, 8, 7, 2};
    Manager().CreatePalettes(nullptr);
    EXPECT_EQ(Rest().GetSpinBox()->value(), 9);
    EXPECT_EQ(Time().GetSpinBox(0)->value(), 5);
    EXPECT_EQ(Time().GetSpinBox(1)->value(), 8);
    EXPECT_EQ(Group().GetSpinBox(0)->value(), 7);
    EXPECT_EQ(Group().GetSpinBox(1)->value(), 2);

    Manager().SetMode(0, kModeRestoring);
    Manager().CreatePalettes(nullptr);
    Manager().SetMode(kModeRestoring, 0);
    // The custom count is still 9, so a 0 here shows that the new pop-up did not read it.
    EXPECT_EQ(Rest().m_nCount, 0) << "constructed with 0";
}

} // namespace
