// The Scanning page's button runs the program's scanner selection command
// and leaves the dialog open with nothing committed.
#include "LayoutDialogs/PreferencesFixture.h"

#include "AppServices.h"

#include <QCheckBox>

namespace {

using namespace bv;
using prefstest::PreferencesTest;

TEST_F(PreferencesTest, SelectScannerDriverRunsTheScannerCommandAndCommitsNothing)
{
    CBrevisto4App::RegisterCommands();
    m_app->PendingActionFlags |= kPendingScannerAvailable;
    int nSelections = 0;
    ScanDialogHooks hooks;
    hooks.selectSource = [&nSelections] {
        ++nSelections;
        return true;
    };
    const ScanDialogHooks oldHooks = SetScanDialogHooks(hooks);
    RunProgram([&](CDialogPropertiesManager& d) {
        auto* pTaskWindow = Find<QCheckBox>(d, "chBoxShowTaskWindow");
        ASSERT_TRUE(pTaskWindow->isChecked());
        pTaskWindow->setChecked(false);
        Find<QPushButton>(d, "btnSelectScanner")->click();
        EXPECT_EQ(nSelections, 1);
        EXPECT_TRUE(IsOpen(d));
        EXPECT_TRUE(m_app->GetOptionBool(kOptionShowTaskWindow)) << "the click commits nothing";
        EXPECT_FALSE(pTaskWindow->isChecked()) << "the user's change is still pending";
        Press(d, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(nSelections, 1);
    EXPECT_TRUE(m_app->GetOptionBool(kOptionShowTaskWindow));
    SetScanDialogHooks(oldHooks);
}

} // namespace
