// libtiff's messages go to the program's log, and the program's own start
// gives libtiff nothing to complain about.
#include "TiffMessages.h"

#include "Brevisto4App.h"
#include "Logging.h"
#include "support/ProfileAppFixture.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>
#include <QTemporaryDir>

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The libtiff handlers in force, put back when the test ends.
class SavedTiffHandlers
{
public:
    // The handlers in force are taken from the return values of the setters, so reading them
    // briefly installs null for both.
    SavedTiffHandlers() : m_error(TIFFSetErrorHandler(nullptr)), m_warning(TIFFSetWarningHandler(nullptr))
    {
        // Without these two calls the process would be left with no handlers from construction on.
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

// Whatever the process writes to its standard error while one of these lives.
class CapturedStderr
{
public:
    CapturedStderr() : m_file(std::tmpfile())
    {
        // Text buffered before the capture has to reach the real standard error, not the file.
        std::fflush(stderr);
        // The redirection works on descriptor 2, so it also catches output that C libraries write.
        // The duplicate is what Release later puts back.
        m_saved = ::dup(2);
        if (m_file)
            ::dup2(::fileno(m_file), 2);
    }
    ~CapturedStderr()
    {
        Release();
        if (m_file)
            std::fclose(m_file);
    }
    std::string Text()
    {
        // Releasing first flushes the last text into the file and lets later test failures print
        // normally again.
        Release();
        std::string text;
        // The placeholder is not empty, so a comparison with "" fails when there was no temporary
        // file, instead of passing unseen.
        if (!m_file)
            return "<no capture>";
        std::rewind(m_file);
        char buffer[256];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof(buffer), m_file)) > 0)
            text.append(buffer, n);
        return text;
    }

private:
    void Release()
    {
        // After the first call m_saved is -1, so the destructor can follow Text without restoring
        // twice.
        if (m_saved < 0)
            return;
        // The flush must come before dup2, or buffered text would miss the file.
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    std::FILE* m_file;
    int m_saved = -1;
};

struct TiffLogLine
{
    int severity;
    std::string message;
};

class TiffMessagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bv::RouteTiffMessagesToLog();
        m_previousLog = bv::logging::SetLogMessageHandler(
            [this](int severity, const char*, int, size_t start, const std::string& text) {
                // The text before start is dropped, and one closing newline with it, so the tests
                // compare the bare message.
                std::string message = text.substr(start);
                if (!message.empty() && message.back() == '\n')
                    message.pop_back();
                m_lines.push_back({severity, message});
                return true;
            });
    }
    // The handler captures this, so it must be replaced before the fixture is destroyed.
    void TearDown() override { bv::logging::SetLogMessageHandler(std::move(m_previousLog)); }

    SavedTiffHandlers m_savedHandlers;
    bv::logging::LogMessageHandler m_previousLog;
    std::vector<TiffLogLine> m_lines;
};

} // namespace

// Errors and warnings alike are expected at warning severity. A null or empty module leaves out
// the module part together with its colon, as in "libtiff: no module 7 tag".
TEST_F(TiffMessagesTest, ErrorsAndWarningsBecomeLogWarningsWithTheirModule)
{
    const std::string longText(3000, 'x');
    const struct
    {
        bool error;
        const char* module;
        const char* text;
        std::string expected;
    } cases[] = {
        {true, "Scan.tif", "bad value %d in %s", "libtiff: Scan.tif: bad value 7 in tag"},
        {false, "TIFFReadDirectory", "unknown field %d in %s", "libtiff: TIFFReadDirectory: unknown field 7 in tag"},
        {true, nullptr, "no module %d %s", "libtiff: no module 7 tag"},
        {false, "", "empty module %d %s", "libtiff: empty module 7 tag"},
    };
    for (const auto& c : cases) {
        m_lines.clear();
        CapturedStderr captured;
        if (c.error)
            TIFFError(c.module, c.text, 7, "tag");
        else
            TIFFWarning(c.module, c.text, 7, "tag");
        EXPECT_EQ(captured.Text(), "") << c.expected;
        ASSERT_EQ(m_lines.size(), 1u) << c.expected;
        EXPECT_EQ(m_lines[0].severity, bv::logging::kLogWarning) << c.expected;
        EXPECT_EQ(m_lines[0].message, c.expected);
    }

    // A message longer than the bound is cut, not overrun.
    m_lines.clear();
    TIFFError("m", "%s", longText.c_str());
    ASSERT_EQ(m_lines.size(), 1u);
    // The bound applies to libtiff's formatted text alone; the prefix "libtiff: m: " comes on top
    // of it.
    EXPECT_EQ(m_lines[0].message, "libtiff: m: " + longText.substr(0, bv::kMaxTiffMessage));
}

TEST_F(TiffMessagesTest, AFileThatIsNoTiffIsReportedInTheLogOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = dir.filePath("garbage.tif").toUtf8();
    std::FILE* file = std::fopen(path.constData(), "wb");
    ASSERT_NE(file, nullptr);
    // A TIFF begins with the byte order mark II or MM, so the leading BM makes the open fail at
    // the header.
    std::fputs("BM not a tiff at all", file);
    std::fclose(file);

    CapturedStderr captured;
    TIFF* tiff = TIFFOpen(path.constData(), "r");
    EXPECT_EQ(tiff, nullptr);
    if (tiff)
        TIFFClose(tiff);
    EXPECT_EQ(captured.Text(), "");
    ASSERT_FALSE(m_lines.empty());
    EXPECT_EQ(m_lines[0].severity, bv::logging::kLogWarning);
    EXPECT_NE(m_lines[0].message.find("libtiff: "), std::string::npos) << m_lines[0].message;
    EXPECT_NE(m_lines[0].message.find("Not a TIFF"), std::string::npos) << m_lines[0].message;
}

namespace {

// Any libtiff message while the application object starts.
std::vector<std::string>& StartTiffMessages()
{
    // A libtiff handler is a plain function without user data, so the recorder needs storage it
    // can reach without an object.
    static std::vector<std::string> messages;
    return messages;
}

void RecordStartTiffMessage(const char* module, const char* format, va_list args)
{
    char text[512];
    // Longer messages are cut to 511 characters and the terminating null.
    std::vsnprintf(text, sizeof(text), format, args);
    StartTiffMessages().push_back(std::string(module ? module : "") + ": " + text);
}

class AppStartTiffTest : public bvtest::ProfileAppFixture<bv::CBrevisto4App>
{
protected:
    void SetUp() override
    {
        // The list lives as long as the process, so entries of an earlier test must go.
        StartTiffMessages().clear();
        // The recorder goes in before the base SetUp, because messages raised during that call
        // would otherwise be missed.
        TIFFSetErrorHandler(&RecordStartTiffMessage);
        TIFFSetWarningHandler(&RecordStartTiffMessage);
        ProfileAppFixture::SetUp();
    }

    // This member is constructed before SetUp runs, so it holds the handlers from before the
    // recorder.
    SavedTiffHandlers m_savedHandlers;
};

} // namespace

TEST_F(AppStartTiffTest, TheWindowIconIsTheLogoAndReadsWithoutATiffMessage)
{
    ASSERT_TRUE(Started());
    const QIcon icon = QGuiApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>({QSize(64, 64)}));
    // The streamed front() is evaluated only when the check fails, that is, when the list has an
    // entry.
    EXPECT_TRUE(StartTiffMessages().empty()) << StartTiffMessages().front();
}
