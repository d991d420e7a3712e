// The program's own start gives libtiff nothing to complain about.
#include "Brevisto4App.h"
#include "support/ProfileAppFixture.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The libtiff handlers in force, put back when the test ends.
class SavedTiffHandlers
{
public:
    // libtiff hands out the handler in force only in exchange for a new one. Null is therefore set
    // for a moment to read each handler, and the body puts both back at once.
    SavedTiffHandlers() : m_error(TIFFSetErrorHandler(nullptr)), m_warning(TIFFSetWarningHandler(nullptr))
    {
        TIFFSetErrorHandler(m_error);
        TIFFSetWarningHandler(m_warning);
    }
    ~SavedTiffHandlers()
    {
        TIFFSetErrorHandler(m_error);
        TIFFSetWarningHandler(m_warning);
    }

private:
    TIFFErrorHandler m_error;
    TIFFErrorHandler m_warning;
};

} // namespace

namespace {

// Any libtiff message while the application object starts.
std::vector<std::string>& StartTiffMessages()
{
    // A libtiff handler of this type is a plain function without a context argument, so the
    // messages have to be kept in shared storage. SetUp empties it.
    static std::vector<std::string> messages;
    return messages;
}

void RecordStartTiffMessage(const char* module, const char* format, va_list args)
{
    // A longer message is cut to 511 characters and still ends in a zero.
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    StartTiffMessages().push_back(std::string(module ? module : "") + ": " + text);
}

class AppStartTiffTest : public bvtest::ProfileAppFixture<bv::CBrevisto4App>
{
protected:
    void SetUp() override
    {
        // The recording handlers go in before the base SetUp, which starts the application.
        // Messages from the start would otherwise be missed.
        StartTiffMessages().clear();
        TIFFSetErrorHandler(&RecordStartTiffMessage);
        TIFFSetWarningHandler(&RecordStartTiffMessage);
        ProfileAppFixture::SetUp();
    }

    // Built with the fixture, hence before SetUp swaps the handlers, and destroyed after TearDown,
    // which puts the earlier ones back.
    SavedTiffHandlers m_savedHandlers;
};

} // namespace

TEST_F(AppStartTiffTest, TheWindowIconIsTheLogoAndReadsWithoutATiffMessage)
{
    ASSERT_TRUE(Started());
    const QIcon icon = QGuiApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>({QSize(64, 64)}));
    // The streamed part is evaluated only on failure, when the list has an entry, so front() is
    // not called on an empty list.
    EXPECT_TRUE(StartTiffMessages().empty()) << StartTiffMessages().front();
}
