// Logging: the switch parser, the settings built from the "log-file" switch,
// the file sink (fresh file per start), log lines with file and line, checks
// and the iconv conversions.
#include "Logging.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace bv;

struct LoggingSwitchCase
{
    std::vector<std::string> argv;
    bool bHas;
    const char* value;
};

TEST(AppLoggingCommandLine, SwitchesAndValues)
{
    const LoggingSwitchCase cases[] = {
        {{"prog"}, false, ""},
        {{"prog", "--log-file"}, true, ""},
        {{"prog", "--log-file="}, true, ""},
        {{"prog", "--log-file=/tmp/a b.log"}, true, "/tmp/a b.log"},
        {{"prog", "-log-file=x.log"}, true, "x.log"},
        {{"prog", "--log-file=Gr\xC3\xBC\xC3\x9F" "e.log"}, true, ""},
        {{"prog", "--log-filex=1"}, false, ""},
        {{"prog", "score.enf", "--log-file=b"}, true, "b"},
        {{"prog", "--", "--log-file=c"}, false, ""},
        {{"--log-file=ignored-as-program"}, false, ""},
        {{"prog", "--log-file=a", "--log-file=b"}, true, "b"},
    };
    for (const LoggingSwitchCase& c : cases) {
        SCOPED_TRACE(c.argv.back());
        CommandLine line(c.argv);
        EXPECT_EQ(line.HasSwitch("log-file"), c.bHas);
        EXPECT_EQ(line.GetSwitchValueASCII("log-file"), c.value);
    }
    CommandLine line({"prog", "score.enf", "--", "-x"});
    EXPECT_EQ(line.GetProgram(), "prog");
    EXPECT_EQ(line.GetArgs(), (std::vector<std::string>{"score.enf", "-x"}));
}

TEST(AppLoggingCommandLine, ProcessCommandLineIsParsedOnce)
{
    const char* fake[] = {"other", "--log-file=z"};
    CommandLine::Init(2, fake);
    const CommandLine* pFirst = CommandLine::ForCurrentProcess();
    ASSERT_NE(pFirst, nullptr);
    EXPECT_FALSE(CommandLine::Init(2, fake));
    EXPECT_EQ(CommandLine::ForCurrentProcess(), pFirst);
    // The system's own copy of this process's arguments is preferred.
    EXPECT_FALSE(pFirst->HasSwitch("log-file"));
}

class AppLoggingFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        logging::SetTextConversionHooks(&logging::IconvWideToUtf8, &logging::IconvUtf8ToWide);
        m_defaultPath = m_dir.filePath("Brevisto.log");
    }
    void TearDown() override
    {
        logging::CloseLogFile();
        logging::InitLogging(logging::LoggingSettings());
    }

    std::string read(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return "<missing>";
        return file.readAll().toStdString();
    }
    void write(const QString& path, const char* text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir m_dir;
    QString m_defaultPath;
};

TEST_F(AppLoggingFileTest, SettingsFollowTheSwitch)
{
    const CString defaultPath = m_defaultPath.toUtf8().constData();
    const std::string other = m_dir.filePath("other.log").toStdString();
    struct Case
    {
        std::vector<std::string> argv;
        bool bFile;
        std::string path;
    };
    const Case cases[] = {
        {{"prog"}, false, ""},
        {{"prog", "--log-file"}, true, m_defaultPath.toStdString()},
        {{"prog", "--log-file="}, true, m_defaultPath.toStdString()},
        {{"prog", "--log-file=Gr\xC3\xBC\xC3\x9F" "e.log"}, true, m_defaultPath.toStdString()},
        {{"prog", "--log-file=" + other}, true, other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.back());
        const logging::LoggingSettings s = BuildLoggingSettings(CommandLine(c.argv), defaultPath);
        EXPECT_TRUE(s.logging_dest & logging::kLogToSystemDebugLog);
        EXPECT_EQ((s.logging_dest & logging::kLogToFile) != 0, c.bFile);
        EXPECT_EQ(logging::WideToUtf8(s.log_file), c.path);
        EXPECT_EQ(s.delete_old, c.bFile ? logging::kDeleteOldLogFile : logging::kAppendToOldLogFile);
        EXPECT_TRUE(s.lock_log);
    }
}

TEST_F(AppLoggingFileTest, EmptyValueStartsTheDefaultFileAfresh)
{
    write(m_defaultPath, "line of an earlier run\n");
    const CString defaultPath = m_defaultPath.toUtf8().constData();
    ASSERT_TRUE(logging::InitLogging(BuildLoggingSettings(CommandLine({"prog", "--log-file="}), defaultPath)));
    BV_LOG(INFO) << "Application opened with file path argument";
    const int line = __LINE__ - 1;
    BV_LOG(WARNING) << "second " << 2;
    logging::CloseLogFile();

    const std::string text = read(m_defaultPath);
    EXPECT_EQ(text.find("earlier run"), std::string::npos) << text;
    EXPECT_NE(text.find(":INFO:LoggingTest.cpp(" + std::to_string(line) + ")] Application opened with file path "
                        "argument\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(":WARNING:LoggingTest.cpp("), std::string::npos) << text;
    EXPECT_NE(text.find("] second 2\n"), std::string::npos) << text;
}

TEST_F(AppLoggingFileTest, WithoutTheSwitchNoFileIsTouched)
{
    write(m_defaultPath, "kept\n");
    const CString defaultPath = m_defaultPath.toUtf8().constData();
    EXPECT_TRUE(logging::InitLogging(BuildLoggingSettings(CommandLine({"prog"}), defaultPath)));
    BV_LOG(INFO) << "to the system log only";
    EXPECT_EQ(read(m_defaultPath), "kept\n");
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(AppLoggingFileTest, UnwritableFileIsReportedAndLinesStillFlow)
{
    logging::LoggingSettings s;
    s.logging_dest = logging::kLogToFile | logging::kLogToSystemDebugLog;
    s.log_file = logging::Utf8ToWide(m_dir.filePath("missing/folder/Brevisto.log").toStdString());
    s.delete_old = logging::kDeleteOldLogFile;
    EXPECT_FALSE(logging::InitLogging(s));
    BV_LOG(INFO) << "still fine";
}

TEST(AppLoggingLines, HandlerSeesSeverityFileLineAndMessage)
{
    struct Seen
    {
        int severity;
        int line;
        std::string file;
        std::string message;
    };
    std::vector<Seen> seen;
    auto previous = logging::SetLogMessageHandler(
        [&seen](int severity, const char* file, int line, size_t start, const std::string& text) {
            seen.push_back({severity, line, file, text.substr(start)});
            return true;
        });
    int evaluated = 0;
    auto count = [&evaluated] { return ++evaluated; };

    BV_LOG(ERROR) << "bad " << count();
    const int errorLine = __LINE__ - 1;
    BV_LOG_IF(INFO, false) << "never " << count();
    const int previousLevel = logging::GetMinLogLevel();
    logging::SetMinLogLevel(logging::kLogWarning);
    BV_LOG(INFO) << "filtered " << count();
    BV_LOG(WARNING) << "kept";
    logging::SetMinLogLevel(previousLevel);
    BV_CHECK(evaluated == 1) << "not reached " << count();
    logging::SetLogMessageHandler(previous);

    EXPECT_EQ(evaluated, 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].severity, logging::kLogError);
    EXPECT_EQ(seen[0].line, errorLine);
    EXPECT_NE(seen[0].file.find("LoggingTest.cpp"), std::string::npos);
    EXPECT_EQ(seen[0].message, "bad 1\n");
    EXPECT_EQ(seen[1].severity, logging::kLogWarning);
    EXPECT_EQ(seen[1].message, "kept\n");
}

TEST(AppLoggingLines, VerboseLinesFollowTheVerbosityOfTheirFile)
{
    std::vector<std::pair<std::string, std::string>> seen;
    auto previous = logging::SetLogMessageHandler(
        [&seen](int severity, const char* file, int, size_t start, const std::string& text) {
            EXPECT_EQ(severity, logging::kLogVerbose);
            seen.emplace_back(file, text.substr(start));
            return true;
        });
    const char* dlg = "Source/ImageEditor/Scanning/ScanDlg";
    // Off by default.
    BV_VLOG_FILE(dlg, 1) << "off";
    EXPECT_EQ(logging::GetVerbosity("/x/Source/ImageEditor/Scanning/ScanDlg.cpp"), 0);
    EXPECT_TRUE(logging::SetVerbosityFromSpec("Scanning/ScanDlg=4,other=2"));
    BV_VLOG_FILE(dlg, 4) << "level four";
    BV_VLOG_FILE(dlg, 5) << "level five";
    BV_VLOG_FILE("Source/ImageEditor/Scanning/OtherScanDlg", 1) << "other file";
    BV_VLOG(1) << "this file";
    EXPECT_EQ(logging::GetVerbosity("/src/other.cpp"), 2);
    EXPECT_FALSE(logging::SetVerbosityFromSpec("bad,=3,x=,y=z,ok=1"));
    EXPECT_EQ(logging::GetVerbosity("ok.h"), 1);
    logging::SetVerbosity("Scanning/ScanDlg", 0);
    logging::SetVerbosity("other", 0);
    logging::SetVerbosity("ok", 0);
    BV_VLOG_FILE(dlg, 1) << "off again";
    logging::SetLogMessageHandler(previous);

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, dlg);
    EXPECT_EQ(seen[0].second, "level four\n");
}

TEST(AppLoggingDeathTest, FailedCheckWritesTheConditionAndAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH({ BV_CHECK(1 + 1 == 3) << "arithmetic"; }, "Check failed: 1 \\+ 1 == 3\\. arithmetic");
}

TEST(AppLoggingText, IconvConversions)
{
    const std::wstring wide = L"Gr\u00FC\u00DFe \u266A";
    std::string utf8;
    ASSERT_TRUE(logging::IconvWideToUtf8(wide, utf8));
    EXPECT_EQ(utf8, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x99\xAA");
    std::wstring back;
    ASSERT_TRUE(logging::IconvUtf8ToWide(utf8, back));
    EXPECT_EQ(back, wide);
    // A long text crosses the converter's buffer.
    const std::string longText(5000, 'a');
    ASSERT_TRUE(logging::IconvUtf8ToWide(longText, back));
    EXPECT_EQ(back.size(), 5000u);
    EXPECT_FALSE(logging::IconvUtf8ToWide("bad \xFF byte", back));
    EXPECT_TRUE(back.empty());
}

} // namespace
