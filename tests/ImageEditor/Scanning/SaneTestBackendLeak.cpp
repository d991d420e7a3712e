// The SANE test back end keeps the read buffer of its reader thread when a
// read is jammed or cancelled (the thread is cancelled while it holds it).
// That buffer belongs to the back end, not to us: the module stays loaded so
// the leak report can name it, and only that module's leaks are suppressed.
#include <gtest/gtest.h>

#include <dlfcn.h>

#ifdef BV_SANE_TEST_BACKEND
namespace {

class KeepSaneTestBackendLoaded : public ::testing::Environment
{
public:
    void SetUp() override { dlopen(BV_SANE_TEST_BACKEND, RTLD_LAZY | RTLD_NODELETE); }
};

const auto* const g_pKeepLoaded = ::testing::AddGlobalTestEnvironment(new KeepSaneTestBackendLoaded);

} // namespace

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libsane-test.so\n";
}
#endif
