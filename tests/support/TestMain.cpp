// Shared main of every test binary. No application object is created here:
// tests that need one make it themselves (see ScopedGuiApp.h), so that tests
// of the framework's own application class can construct theirs.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
