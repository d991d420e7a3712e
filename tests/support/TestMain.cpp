// Shared main of every test binary. No application object is created here:
// tests that need one make it themselves (see ScopedGuiApp.h), so that tests
// of the framework's own application class can construct theirs.
#include "WinApi/WindowFunctions.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <QMessageBox>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Tests that look up the checkout's files also work when run by hand.
    setenv("BV_TEST_SOURCE_DIR", bv::test::kSourceRoot, 0);
    ::testing::InitGoogleTest(&argc, argv);
    // A message box that a test did not expect must never wait for a user.
    bv::SetMessageBoxAnswerHook([](QMessageBox& box) {
        ADD_FAILURE() << "unexpected message box: " << box.text().toStdString();
        return static_cast<int>(QMessageBox::Cancel);
    });
    return RUN_ALL_TESTS();
}
