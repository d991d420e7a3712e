// The program's logging: log streams with severity, source file and line,
// checks, a system-log sink and an optional file sink; the parsed command
// line of the process; and InitLogging, which sets them up at start-up.
#pragma once

#include "AfxString.h"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace bv {
namespace logging {

enum LogSeverity : int {
    kLogVerbose = -1,
    kLogInfo = 0,
    kLogWarning = 1,
    kLogError = 2,
    kLogFatal = 3,
};

// Where lines go (bits).
enum LoggingDestination : unsigned {
    kLogNone = 0,
    kLogToFile = 1u << 0,
    kLogToSystemDebugLog = 1u << 1,
};

enum OldFileDeletionState { kAppendToOldLogFile, kDeleteOldLogFile };

struct LoggingSettings
{
    unsigned logging_dest = kLogToSystemDebugLog;
    std::wstring log_file;
    bool lock_log = true;
    OldFileDeletionState delete_old = kAppendToOldLogFile;
};

// Sets the destinations; with a file, opens it (started afresh when told to
// delete the old one). False when the file cannot be opened; the other
// destinations are set up anyway.
bool InitLogging(const LoggingSettings& settings);
// Closes the log file; lines go nowhere but the system log afterwards.
void CloseLogFile();
// Lines below this level are dropped (kLogInfo unless changed).
void SetMinLogLevel(int level);
int GetMinLogLevel();

// Text conversion hooks for wide text (the log file's name). Each answers
// false when it cannot convert.
using WideToUtf8Hook = bool (*)(const std::wstring& in, std::string& out);
using Utf8ToWideHook = bool (*)(const std::string& in, std::wstring& out);
void SetTextConversionHooks(WideToUtf8Hook wideToUtf8, Utf8ToWideHook utf8ToWide);
// Through the installed hooks; empty text when no hook is set or it fails.
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);

// Conversions through iconv ("UTF-8" and "WCHAR_T").
bool IconvWideToUtf8(const std::wstring& in, std::string& out);
bool IconvUtf8ToWide(const std::string& in, std::wstring& out);

// Sees every finished line before the sinks (severity, file, line, the
// formatted line with its prefix, the offset of the message in it); true
// when it took the line and the sinks are to be skipped. Returns the
// handler it replaces.
using LogMessageHandler =
    std::function<bool(int severity, const char* file, int line, size_t messageStart, const std::string& text)>;
LogMessageHandler SetLogMessageHandler(LogMessageHandler handler);

// One log line: collects the stream and writes it when destroyed. A fatal
// line aborts the process after it has been written.
class LogMessage
{
public:
    LogMessage(const char* file, int line, int severity);
    // A failed check: the line starts with "Check failed: <condition>. ".
    LogMessage(const char* file, int line, const char* condition);
    ~LogMessage();

    std::ostream& stream() { return m_stream; }

private:
    void Init(const char* file, int line);

    std::ostringstream m_stream;
    int m_severity;
    const char* m_file;
    int m_line;
    size_t m_messageStart = 0;

    LogMessage(const LogMessage&) = delete;
    LogMessage& operator=(const LogMessage&) = delete;
};

// Swallows the stream of a line that is not written.
struct LogMessageVoidify
{
    void operator&(std::ostream&) {}
};

bool ShouldCreateLogMessage(int severity);

// Verbose lines carry a level (1 and up) in place of a severity and are
// written only when the verbosity of their source file reaches it; every
// file's verbosity is 0 (off) unless set. A module names a source path
// without its extension ("Source/ImageEditor/Scanning/ScanDlg"); it matches
// every file whose path ends with it.
void SetVerbosity(const std::string& module, int level);
int GetVerbosity(const char* file);
bool ShouldCreateVerboseMessage(const char* file, int level);
// "module=level" pairs separated by commas (the "vmodule" switch); false
// when one is malformed (the well-formed ones are kept).
bool SetVerbosityFromSpec(const std::string& spec);

} // namespace logging

// ---------------------------------------------------------------------------
// The parsed command line. Switches are "--name" or "--name=value" (a single
// '-' works too); a bare "--" ends the switches. The first argument is the
// program.
class CommandLine
{
public:
    explicit CommandLine(const std::vector<std::string>& argv);

    // Parses the process's own command line, once per process (later calls
    // do nothing). argc/argv stand in where the system's copy is unreadable.
    static bool Init(int argc, const char* const* argv);
    // Null before Init.
    static const CommandLine* ForCurrentProcess();

    bool HasSwitch(const std::string& name) const;
    // The switch's value when it is pure ASCII, else (or when absent) empty.
    std::string GetSwitchValueASCII(const std::string& name) const;
    const std::vector<std::string>& GetArgs() const { return m_args; }
    const std::string& GetProgram() const { return m_program; }

private:
    std::string m_program;
    std::vector<std::pair<std::string, std::string>> m_switches;
    std::vector<std::string> m_args;
};

// Start-up of the program's logging: system log always, and the file named
// by the "log-file" switch (an empty or non-ASCII value gives
// "Brevisto.log" in the application data folder), started afresh each time.
void InitLogging(int argc, char** argv);

// The settings InitLogging builds from a command line; defaultLogFile is the
// file an empty "log-file" value stands for.
logging::LoggingSettings BuildLoggingSettings(const CommandLine& commandLine, const CString& defaultLogFile);

} // namespace bv

#define BV_LOG_SEVERITY_VERBOSE ::bv::logging::kLogVerbose
#define BV_LOG_SEVERITY_INFO ::bv::logging::kLogInfo
#define BV_LOG_SEVERITY_WARNING ::bv::logging::kLogWarning
#define BV_LOG_SEVERITY_ERROR ::bv::logging::kLogError
#define BV_LOG_SEVERITY_FATAL ::bv::logging::kLogFatal

#define BV_LOG_STREAM(severity) ::bv::logging::LogMessage(__FILE__, __LINE__, BV_LOG_SEVERITY_##severity).stream()

// BV_LOG(INFO) << "text"; BV_LOG_IF(WARNING, cond) << ...;
#define BV_LOG_IF(severity, condition)                                                                          \
    !((condition) && ::bv::logging::ShouldCreateLogMessage(BV_LOG_SEVERITY_##severity))                         \
        ? (void)0                                                                                                \
        : ::bv::logging::LogMessageVoidify() & BV_LOG_STREAM(severity)
#define BV_LOG(severity) BV_LOG_IF(severity, true)

// BV_VLOG(2) << "text": a verbose line of this file; BV_VLOG_FILE names the
// source path the line carries.
#define BV_VLOG_FILE(file, level)                                                                               \
    !::bv::logging::ShouldCreateVerboseMessage(file, level)                                                     \
        ? (void)0                                                                                                \
        : ::bv::logging::LogMessageVoidify() &                                                                  \
              ::bv::logging::LogMessage(file, __LINE__, ::bv::logging::kLogVerbose).stream()
#define BV_VLOG(level) BV_VLOG_FILE(__FILE__, level)

// BV_CHECK(cond) << "more"; a failed check writes a fatal line and aborts.
#define BV_CHECK(condition)                                                                                     \
    (condition) ? (void)0                                                                                       \
                : ::bv::logging::LogMessageVoidify() &                                                          \
                      ::bv::logging::LogMessage(__FILE__, __LINE__, #condition).stream()

#ifdef NDEBUG
#define BV_DCHECK(condition)                                                                                    \
    true ? (void)0 : ::bv::logging::LogMessageVoidify() & ::bv::logging::LogMessage(__FILE__, __LINE__, #condition).stream()
#else
#define BV_DCHECK(condition) BV_CHECK(condition)
#endif
