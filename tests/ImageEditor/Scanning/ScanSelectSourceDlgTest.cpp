// The "Select Source" dialog over the process-wide manager and the test
// device, the status animation and the application's scanning entries.
#include "ImageEditor/Scanning/ScanSelectSourceDlg.h"
#include "ImageEditor/Scanning/ScanningTestSupport.h"

#include "AppServices.h"
#include "Dialog.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace bv {
namespace {

TEST(CycleTrailingDots, MovesAllDotsToTheEndOneMoreEachTime)
{
    struct Case
    {
        const char* text;
        int n;
        const char* expected;
    };
    const Case cases[] = {
        {"A.B...", 6, "AB....."},
        {"Refreshing device list.", 6, "Refreshing device list.."},
        {"Refreshing device list.....", 6, "Refreshing device list."},
        {"Device list refreshed", 6, "Device list refreshed"},
        {"", 6, ""},
        {"a.b", 6, "a.b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CycleTrailingDots(CString(c.text), c.n), CString(c.expected)) << c.text;

    std::vector<int> dots;
    CString text("Wait.");
    for (int i = 0; i < 5; ++i) {
        text = CycleTrailingDots(text, 6);
        dots.push_back(text.GetLength() - 4);
    }
    EXPECT_EQ(dots, (std::vector<int>{2, 3, 4, 5, 1}));
}

class ScanSelectSourceDlgTest : public bvtest::ScanningFixture
{
protected:
    static QListWidget* List(CDialog& dialog)
    {
        return dialog.GetDialogWidget()->findChild<QListWidget*>("listWidget");
    }
    static QLabel* Status(CDialog& dialog) { return dialog.GetDialogWidget()->findChild<QLabel*>("status"); }
    static QPushButton* Refresh(CDialog& dialog)
    {
        return dialog.GetDialogWidget()->findChild<QPushButton*>("btnRefresh");
    }
};

TEST_F(ScanSelectSourceDlgTest, RefreshesAStaleListPreselectsTheConnectedDeviceAndStoresTheChoice)
{
    CScannerDeviceManager& manager = CScannerDeviceManager::Instance();
    // The process-wide manager keeps its list from an earlier run of this
    // test (--gtest_repeat): its clock goes an hour on for each run, so the
    // list is stale again.
    static std::int64_t s_nRuns = 0;
    const std::int64_t nNow = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch() + std::chrono::hours(++s_nRuns))
                                  .count();
    manager.SetClock([nNow] { return nNow; });
    ASSERT_TRUE(manager.SelectDevice("test:1"));
    m_owner.SetSettingInt(216, 1);

    bool bChecked = false;
    DoModalAnswerHook previous = SetDoModalAnswerHook([&](CDialog& dialog) {
        auto* pDialog = dynamic_cast<CScanSelectSourceDlg*>(&dialog);
        ASSERT_NE(pDialog, nullptr);
        EXPECT_EQ(dialog.GetDialogWidget()->windowTitle(), QString("Select Source"));
        // The list was stale: a refresh runs and its status animates.
        EXPECT_EQ(Status(dialog)->text(), QString("Refreshing device list."));
        EXPECT_FALSE(Refresh(dialog)->isEnabled());
        pDialog->OnTimer(CScanSelectSourceDlg::kAnimationTimer);
        EXPECT_EQ(Status(dialog)->text(), QString("Refreshing device list.."));
        FinishRefresh(manager);
        EXPECT_EQ(Status(dialog)->text(), QString("Device list refreshed"));
        EXPECT_TRUE(Refresh(dialog)->isEnabled());
        pDialog->OnTimer(CScanSelectSourceDlg::kAnimationTimer);
        EXPECT_EQ(Status(dialog)->text(), QString("Device list refreshed"));

        QListWidget* pList = List(dialog);
        ASSERT_EQ(pList->count(), 2);
        EXPECT_EQ(pList->item(0)->text(), QString("Noname frontend-tester"));
        EXPECT_EQ(pList->item(1)->data(Qt::UserRole).toString(), QString("test:1"));
        EXPECT_EQ(pList->item(1)->toolTip(), QString("virtual device"));
        ASSERT_EQ(pList->selectedItems().size(), 1);
        EXPECT_EQ(pList->selectedItems()[0], pList->item(1));
        bChecked = true;
        dialog.OnOK();
    });
    // Through the application's entry, as the program runs it.
    const ScanDialogHooks before = SetScanDialogHooks({});
    RegisterScanningServices();
    EXPECT_TRUE(AskScanningAvailable());
    EXPECT_TRUE(RunSelectSourceDialog());
    SetScanDialogHooks(before);
    SetDoModalAnswerHook(std::move(previous));
    EXPECT_TRUE(bChecked);
    EXPECT_EQ(m_owner.GetSettingInt(216), 8);
    EXPECT_EQ(m_owner.GetSettingString(8344), CString("test:1"));
    EXPECT_EQ(m_owner.GetSettingString(8389), CString("Noname frontend-tester"));
    EXPECT_EQ(m_owner.GetSettingString(8390), CString("virtual device"));
    manager.ReleaseDevice();
}

TEST_F(ScanSelectSourceDlgTest, OkWithoutSelectionStoresTheFirstDeviceAndCancelStoresNothing)
{
    CScannerDeviceManager& manager = CScannerDeviceManager::Instance();
    manager.RefreshDeviceList();
    FinishRefresh(manager);
    ASSERT_FALSE(manager.IsDeviceListStale());
    struct Case
    {
        bool bOk;
        int nResult;
        const char* stored;
    };
    for (const Case& c : {Case{false, 2, ""}, Case{true, 1, "test:0"}}) {
        DoModalAnswerHook previous = SetDoModalAnswerHook([&](CDialog& dialog) {
            // A fresh list is not refreshed again.
            EXPECT_TRUE(Status(dialog)->text().isEmpty());
            EXPECT_TRUE(List(dialog)->selectedItems().isEmpty());
            if (c.bOk)
                dialog.OnOK();
            else
                dialog.OnCancel();
        });
        CScanSelectSourceDlg dialog;
        EXPECT_EQ(dialog.DoModal(), c.nResult);
        SetDoModalAnswerHook(std::move(previous));
        EXPECT_EQ(m_owner.GetSettingString(8344), CString(c.stored));
    }
}

} // namespace
} // namespace bv
