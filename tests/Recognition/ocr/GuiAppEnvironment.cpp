// The drawn pages make one GUI application for the whole run; it goes when
// the tests end, so the font database lets go of what it took.
#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

class GuiAppEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { delete QCoreApplication::instance(); }
};

const auto* const g_pGuiApp = ::testing::AddGlobalTestEnvironment(new GuiAppEnvironment);

} // namespace
