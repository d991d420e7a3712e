/*
 * Tests the System Report dialog from its text builder, through the modal run, to the option that
 * is written afterwards. The modal tests pass Run an answer that acts as the user on the live
 * dialog while DoModal is active; result and flags are checked once it has returned. Statistics
 * are set before the run, and the summary label then shows them. The answer hook is shared state,
 * so Run puts the earlier one back. Widgets may be used only inside an answer, while the dialog
 * object remains readable later.
 */
#include "SystemReportDlg.h"

#include "ui_CSummaryAfterRecogDlg.h"

#include "Score/Model/Properties.h"
#include "WinApp.h"
#include "support/ProfileAppFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <climits>
#include <functional>
#include <string>

#include "ResourceStrings.h"

using bv::INT_PTR;
using Stats = bv::CBrevisto4Doc::RecognitionStats;

namespace {

struct SystemReportApp : bv::CWinApp
{
    SystemReportApp(int& argc, char** argv) : bv::CWinApp("Brevisto System Report Test", argc, argv) {}
};

class SystemReportDlgTest : public bvtest::ProfileAppFixture<SystemReportApp>
{
protected:
    void SetUp() override
    {
        ProfileAppFixture::SetUp();
        if (Started())
            bv::res::RegisterResourceStringTable();
    }

    // The saved hook is empty unless a Run was cut short, so normally this just makes sure that no
    // answer stays installed.
    void TearDown() override
    {
        bv::SetDoModalAnswerHook(m_previousHook);
        ProfileAppFixture::TearDown();
    }

    // Only one hook can be saved, so runs must not be nested. An answer that neither closes the
    // dialog nor triggers a command leaves it to be cancelled with 2.
    INT_PTR Run(bv::CSummaryAfterRecogDlg& dlg, std::function<void(bv::CDialog&)> answer)
    {
        m_previousHook = bv::SetDoModalAnswerHook(std::move(answer));
        const INT_PTR result = dlg.DoModal();
        bv::SetDoModalAnswerHook(m_previousHook);
        m_previousHook = {};
        return result;
    }

    // The cast is unchecked and the widget must exist, so this is for use on the live dialog
    // inside an answer.
    static Ui::CSummaryAfterRecogDlg* FormOf(bv::CDialog& dlg)
    {
        return static_cast<Ui::CSummaryAfterRecogDlg*>(dlg.GetDialogWidget()->GetUI()->GetUi());
    }

    // The button box's push button with the caption, or null.
    static QPushButton* ButtonOf(bv::CDialog& dlg, const QString& caption)
    {
        // The form's button box starts without buttons, so the form has no member for them and
        // they are searched by caption. The text must match exactly.
        for (QAbstractButton* pButton : FormOf(dlg)->buttonBox->buttons()) {
            if (pButton->text() == caption)
                return qobject_cast<QPushButton*>(pButton);
        }
        return nullptr;
    }

    bv::DoModalAnswerHook m_previousHook;
};

// Eight integers in a row, so a swapped pair would still compile. The order is systems and pages,
// then parts, count and page of the largest system, then the same three for the smallest: (12, 3,
// 4, 1, 2, 2, 5, 0) means 12 systems on 3 pages, the largest with 4 parts found once on page 2,
// the smallest with 2 parts found five times.
Stats SysReportStats(int systems, int pages, int largestParts, int largestCount, int largestPage, int smallestParts,
                int smallestCount, int smallestPage)
{
    Stats s;
    s.nSystems = systems;
    s.nPages = pages;
    s.nLargestParts = largestParts;
    s.nLargestCount = largestCount;
    s.nLargestPage = largestPage;
    s.nSmallestParts = smallestParts;
    s.nSmallestCount = smallestCount;
    s.nSmallestPage = smallestPage;
    return s;
}

} // namespace

TEST_F(SystemReportDlgTest, SummaryLinesFollowTheCountsOfTheLargestAndSmallestSystems)
{
    struct Case
    {
        Stats stats;
        const char* expected;
    };
    // Only a count of exactly 1 gives "system on Page n"; other counts give "systems" and drop the
    // page. In the last case the counts are 2 and 28, so pages 4 and 3 do not appear. The first
    // line has no such choice and reads "1 system(s) found on 1 pages" for a single system.
    const Case cases[] = {
        {SysReportStats(12, 3, 4, 1, 2, 2, 5, 0),
         "Number of Systems Found = 12 system(s) found on 3 pages\r\n"
         "Largest System Found = 4 part(s) found in 1 system on Page 2\r\n"
         "Smallest System Found = 2 part(s) found in 5 systems\r\n"},
        // A count of 0 takes the plural form; the page is then not shown.
        {SysReportStats(0, 0, 0, 0, 7, 3, 0, 9),
         "Number of Systems Found = 0 system(s) found on 0 pages\r\n"
         "Largest System Found = 0 part(s) found in 0 systems\r\n"
         "Smallest System Found = 3 part(s) found in 0 systems\r\n"},
        {SysReportStats(1, 1, 6, 1, 1, 6, 1, 1),
         "Number of Systems Found = 1 system(s) found on 1 pages\r\n"
         "Largest System Found = 6 part(s) found in 1 system on Page 1\r\n"
         "Smallest System Found = 6 part(s) found in 1 system on Page 1\r\n"},
        {SysReportStats(30, 10, 8, 2, 4, 1, 28, 3),
         "Number of Systems Found = 30 system(s) found on 10 pages\r\n"
         "Largest System Found = 8 part(s) found in 2 systems\r\n"
         "Smallest System Found = 1 part(s) found in 28 systems\r\n"},
    };
    for (const Case& c : cases) {
        const bv::CString text = bv::CSummaryAfterRecogDlg::BuildSummaryText(c.stats);
        EXPECT_EQ(std::string(text.GetString()), std::string(c.expected));
    }
}

TEST_F(SystemReportDlgTest, NewDialogStartsFromEmptyStatisticsAndTheInfoText)
{
    bv::CSummaryAfterRecogDlg dlg;
    const Stats& s = dlg.GetStatistics();
    EXPECT_EQ(s.nSystems, 0);
    EXPECT_EQ(s.nLargestParts, 0);
    // The usual start for a minimum search: a real part count is below it and replaces it, just as
    // 0 serves for the largest.
    EXPECT_EQ(s.nSmallestParts, INT_MAX);
    EXPECT_EQ(s.nSmallestCount, 0);
    EXPECT_FALSE(dlg.GetDoNotShow());
    EXPECT_TRUE(dlg.GetSummaryText().IsEmpty());
    EXPECT_EQ(std::string(dlg.GetInfoText().GetString()),
              "Light leaking into the margins of scanned music and brackets that are cut off are the most likely "
              "causes of systems that are incorrectly joined or split. Press 'Open Image Editor' to locate and fix "
              "these causes. Select 'Open Super System' to view detailed information about the largest system "
              "found.");
}

TEST_F(SystemReportDlgTest, FormHasItsLayoutButtonsAndControls)
{
    // The bare form is checked first to show what it brings by itself. Its button box is empty, so
    // the three buttons found later are added by the dialog.
    QDialog plain;
    Ui::CSummaryAfterRecogDlg plainForm;
    plainForm.setupUi(&plain);
    EXPECT_EQ(plain.size(), QSize(545, 303));
    EXPECT_EQ(plainForm.verticalLayout->spacing(), 15);
    EXPECT_EQ(plainForm.verticalLayout->contentsMargins(), QMargins(20, 20, 20, 20));
    EXPECT_TRUE(plainForm.buttonBox->buttons().isEmpty());

    bv::CSummaryAfterRecogDlg dlg;
    dlg.SetStatistics(SysReportStats(12, 3, 4, 1, 2, 2, 5, 0));
    const INT_PTR result = Run(dlg, [&](bv::CDialog& live) {
        Ui::CSummaryAfterRecogDlg* form = FormOf(live);
        QWidget* w = live.GetDialogWidget();
        EXPECT_EQ(w->objectName(), "CSummaryAfterRecogDlg");
        EXPECT_EQ(w->windowTitle(), "System Report");
        EXPECT_EQ(form->checkBox->text(), "Do not show System Reports anymore");
        EXPECT_TRUE(form->buttonBox->centerButtons());
        EXPECT_TRUE(form->infoLabel->wordWrap());

        QStringList captions;
        for (QAbstractButton* pButton : form->buttonBox->buttons()) {
            captions << pButton->text();
            // All three share one role, so the role cannot tell which was pressed; the dialog's
            // result does, with 1 for the file and 3 for the image editor.
            EXPECT_EQ(form->buttonBox->buttonRole(pButton), QDialogButtonBox::AcceptRole);
        }
        EXPECT_EQ(captions, QStringList({"Open Image Editor", "Open Brevisto file", "Open Super System"}));
        QPushButton* pOpenFile = ButtonOf(live, "Open Brevisto file");
        ASSERT_NE(pOpenFile, nullptr);
        EXPECT_TRUE(pOpenFile->isDefault());
        // Id 1 is also the result this button gives. The test for null turns a missing control
        // into a failed check instead of a crash.
        EXPECT_EQ(live.GetDlgItem(1) ? live.GetDlgItem(1)->m_hWnd : nullptr, pOpenFile);

        // Super System is never available; the controls carry their ids.
        QPushButton* pSuper = ButtonOf(live, "Open Super System");
        ASSERT_NE(pSuper, nullptr);
        EXPECT_FALSE(pSuper->isEnabled());
        ASSERT_NE(live.GetDlgItem(4), nullptr);
        EXPECT_EQ(live.GetDlgItem(4)->m_hWnd, pSuper);
        ASSERT_NE(live.GetDlgItem(1187), nullptr);
        EXPECT_EQ(live.GetDlgItem(1187)->m_hWnd, form->checkBox);
        ASSERT_NE(live.GetDlgItem(1190), nullptr);
        EXPECT_EQ(live.GetDlgItem(1190)->m_hWnd, form->summaryLabel);
        ASSERT_NE(live.GetDlgItem(1191), nullptr);
        EXPECT_EQ(live.GetDlgItem(1191)->m_hWnd, form->infoLabel);

        EXPECT_EQ(form->summaryLabel->text(), "Number of Systems Found = 12 system(s) found on 3 pages\r\n"
                                              "Largest System Found = 4 part(s) found in 1 system on Page 2\r\n"
                                              "Smallest System Found = 2 part(s) found in 5 systems\r\n");
        EXPECT_TRUE(form->infoLabel->text().startsWith("Light leaking into the margins"));
        // The info text is set at nine tenths of the summary's size, for example 8.1 points beside
        // 9. The tolerance absorbs rounding in the font's size.
        EXPECT_NEAR(form->infoLabel->font().pointSizeF(), form->summaryLabel->font().pointSizeF() * 0.9, 0.01);

        // Fixed size in both directions.
        EXPECT_EQ(w->minimumSize(), w->maximumSize());
        // Closes the dialog explicitly, so the 2 checked below is the value given here.
        live.EndDialog(2);
    });
    EXPECT_EQ(result, 2);
}

TEST_F(SystemReportDlgTest, DoNotShowIsTakenOnlyWhenLeavingWithOpenBrevistoFile)
{
    struct Case
    {
        const char* name;
        bool tick;
        std::function<void(bv::CDialog&)> leave;
        INT_PTR result;
        bool doNotShow;
    };
    // Builds a leave function for a caption. The pointer is captured by value because the inner
    // lambda outlives this call, and it stays valid because the captions are string literals.
    auto click = [](const char* caption) {
        return [caption](bv::CDialog& d) {
            QPushButton* pButton = ButtonOf(d, caption);
            ASSERT_NE(pButton, nullptr);
            QTest::mouseClick(pButton, Qt::LeftButton);
        };
    };
    auto escape = [](bv::CDialog& d) { QTest::keyClick(FormOf(d)->checkBox, Qt::Key_Escape); };
    // The box counts only together with result 1. Clicking the disabled Super System button does
    // nothing, so the dialog stays open and ends as a cancel with 2. The last case sends command 3
    // without a button and must behave like the image editor's click.
    const Case cases[] = {
        {"ok ticked", true, click("Open Brevisto file"), 1, true},
        {"ok unticked", false, click("Open Brevisto file"), 1, false},
        {"image editor ticked", true, click("Open Image Editor"), 3, false},
        {"escape ticked", true, escape, 2, false},
        {"disabled super system", true, click("Open Super System"), 2, false},
        {"window closed ticked", true, [](bv::CDialog& d) { d.GetDialogWidget()->close(); }, 2, false},
        {"command 3 ticked", true, [](bv::CDialog& d) { d.OnCmdMsg(3, 0, nullptr, nullptr); }, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new owner for each case, so that an option switched off by one case cannot affect the
        // next.
        bv::IPropertiesOwner owner;
        owner.CreateOptionSet(false);
        owner.RegisterBool(bv::CSummaryAfterRecogDlg::OPTION_SHOW_REPORT, false, true);

        bv::CSummaryAfterRecogDlg dlg;
        const INT_PTR result = Run(dlg, [&](bv::CDialog& live) {
            FormOf(live)->checkBox->setChecked(c.tick);
            c.leave(live);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(dlg.GetDoNotShow(), c.doNotShow);
        // Has to run before the option is read below, because this call is what changes it. It
        // reports whether the wish was applied: "ok ticked" gives true and turns the option off,
        // while "image editor ticked" gives false and leaves it on.
        EXPECT_EQ(bv::CSummaryAfterRecogDlg::ApplyDoNotShow(dlg, owner), c.doNotShow);
        EXPECT_EQ(owner.GetOptionBool(bv::CSummaryAfterRecogDlg::OPTION_SHOW_REPORT) != 0, !c.doNotShow);
    }
}
