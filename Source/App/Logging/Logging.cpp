/*
 * Turns log streams into finished lines for the system log, stderr and an optional file, and
 * parses the command line that configures them. A LogMessage formats its prefix on construction
 * and delivers the line on destruction, first to the installed handler and then, unless that took
 * it, to the sinks described by one shared State. The minimum level and the per-module verbosities
 * live outside State and are tested by the macros before a message is built. At start-up the text
 * hooks must come first, since the file name passes through them.
 */
#include "Logging.h"

#include "WinApi/TextEncoding.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

namespace bv {
namespace logging {

namespace logging_detail {

// Indexed directly by severity 0 to 3, so the order must follow LogSeverity.
const char* const kSeverityNames[] = {"INFO", "WARNING", "ERROR", "FATAL"};
constexpr size_t kMaxCommandLineBytes = 1u << 20;

// The lock guards all the other fields. An fd of -1 means that no file is open.
struct State
{
    std::mutex lock;
    unsigned destinations = kLogToSystemDebugLog;
    int fd = -1;
    bool lockFile = true;
    bool syslogOpen = false;
    LogMessageHandler handler;
    WideToUtf8Hook wideToUtf8 = nullptr;
    Utf8ToWideHook utf8ToWide = nullptr;
};

// A function-local static is built on first use, so a line logged during static initialisation
// finds it ready.
State& GetState()
{
    static State state;
    return state;
}

// Atomic and outside State, so the level test takes no lock.
std::atomic<int> g_minLevel{kLogInfo};

// Values outside 0 to 3 are folded to the ends, which keeps the array index in range: -1 gives
// VERBOSE, 7 gives FATAL.
const char* SeverityName(int severity)
{
    if (severity < 0)
        return "VERBOSE";
    if (severity > kLogFatal)
        return "FATAL";
    return kSeverityNames[severity];
}

int SyslogPriority(int severity)
{
    switch (severity) {
    case kLogWarning:
        return LOG_WARNING;
    case kLogError:
        return LOG_ERR;
    case kLogFatal:
        return LOG_CRIT;
    case kLogInfo:
        return LOG_INFO;
    default:
        return LOG_DEBUG;
    }
}

// Whole buffer, retrying short writes.
void WriteAll(int fd, const char* data, size_t size)
{
    // If 60 of 100 bytes go out, the next round writes the last 40. EINTR repeats the same call;
    // other errors drop the rest without telling the caller.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

// Through iconv; false when the converter cannot be opened or refuses.
bool Convert(const char* to, const char* from, const char* in, size_t inBytes, std::string& out)
{
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    char buffer[1024];
    char* pIn = const_cast<char*>(in);
    bool ok = true;
    // Each round fills the buffer at most once, and iconv itself advances pIn and lowers inBytes:
    // 3000 ASCII bytes going to UTF-8 take rounds of 1024, 1024 and 952. Empty input skips the
    // loop and succeeds.
    while (inBytes > 0) {
        char* pOut = buffer;
        size_t outLeft = sizeof(buffer);
        const size_t rc = iconv(cd, &pIn, &inBytes, &pOut, &outLeft);
        out.append(buffer, sizeof(buffer) - outLeft);
        // E2BIG only says that the buffer is full, so the loop goes on. An invalid or cut-off
        // sequence ends it, and the part already converted is discarded below.
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    if (!ok)
        out.clear();
    return ok;
}

} // namespace logging_detail

bool IconvWideToUtf8(const std::wstring& in, std::string& out)
{
    // iconv counts bytes, not characters: with a four-byte wchar_t, three characters are passed as
    // 12.
    return logging_detail::Convert("UTF-8", "WCHAR_T", reinterpret_cast<const char*>(in.data()),
                                   in.size() * sizeof(wchar_t), out);
}

bool IconvUtf8ToWide(const std::string& in, std::wstring& out)
{
    std::string bytes;
    out.clear();
    if (!logging_detail::Convert("WCHAR_T", "UTF-8", in.data(), in.size(), bytes))
        return false;
    out.assign(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    return true;
}

void SetTextConversionHooks(WideToUtf8Hook wideToUtf8, Utf8ToWideHook utf8ToWide)
{
    auto& state = logging_detail::GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    state.wideToUtf8 = wideToUtf8;
    state.utf8ToWide = utf8ToWide;
}

std::string WideToUtf8(const std::wstring& text)
{
    // The pointer is copied under the lock and called after its release. The mutex is not
    // recursive, so a hook that logs would otherwise deadlock in ~LogMessage.
    WideToUtf8Hook hook;
    {
        auto& state = logging_detail::GetState();
        std::lock_guard<std::mutex> guard(state.lock);
        hook = state.wideToUtf8;
    }
    std::string out;
    if (!hook || !hook(text, out))
        return {};
    return out;
}

std::wstring Utf8ToWide(const std::string& text)
{
    Utf8ToWideHook hook;
    {
        auto& state = logging_detail::GetState();
        std::lock_guard<std::mutex> guard(state.lock);
        hook = state.utf8ToWide;
    }
    std::wstring out;
    if (!hook || !hook(text, out))
        return {};
    return out;
}

bool InitLogging(const LoggingSettings& settings)
{
    auto& state = logging_detail::GetState();
    // The name is converted outside the lock (the hooks take it too).
    std::string path;
    if ((settings.logging_dest & kLogToFile) && !settings.log_file.empty())
        path = WideToUtf8(settings.log_file);

    std::lock_guard<std::mutex> guard(state.lock);
    // A repeated call closes the earlier file first, so its descriptor does not leak.
    if (state.fd >= 0) {
        ::close(state.fd);
        state.fd = -1;
    }
    state.destinations = settings.logging_dest;
    state.lockFile = settings.lock_log;
    // openlog keeps the pointer to the name, so the name must outlive the call, as a literal does.
    if ((state.destinations & kLogToSystemDebugLog) && !state.syslogOpen) {
        openlog("Brevisto", LOG_PID, LOG_USER);
        state.syslogOpen = true;
    }
    if (!(settings.logging_dest & kLogToFile))
        return true;
    // Reached when the name was empty or could not be converted. Clearing the bit keeps
    // destinations in step with fd.
    if (path.empty()) {
        state.destinations &= ~kLogToFile;
        return false;
    }
    // O_APPEND puts each write at the current end, also when other processes append to the file;
    // O_CLOEXEC closes the descriptor in programs this process executes.
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    if (settings.delete_old == kDeleteOldLogFile)
        flags |= O_TRUNC;
    state.fd = ::open(path.c_str(), flags, 0600);
    if (state.fd < 0) {
        state.destinations &= ~kLogToFile;
        return false;
    }
    return true;
}

void CloseLogFile()
{
    auto& state = logging_detail::GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.fd >= 0)
        ::close(state.fd);
    state.fd = -1;
    state.destinations &= ~kLogToFile;
}

void SetMinLogLevel(int level)
{
    // Capped at kLogFatal, so fatal lines cannot be filtered out: 7 is stored as 3.
    logging_detail::g_minLevel.store(level < kLogFatal ? level : kLogFatal);
}

int GetMinLogLevel()
{
    return logging_detail::g_minLevel.load();
}

// Tested by BV_LOG_IF and not by LogMessage, so failed checks are written whatever the level.
bool ShouldCreateLogMessage(int severity)
{
    return severity >= logging_detail::g_minLevel.load();
}

namespace logging_detail {

struct Verbosities
{
    std::mutex lock;
    std::vector<std::pair<std::string, int>> modules;
};

Verbosities& GetVerbosities()
{
    static Verbosities s_verbosities;
    return s_verbosities;
}

// The path without its extension ends with the module at a folder boundary.
bool ModuleMatches(const std::string& module, const char* file)
{
    std::string path(file ? file : "");
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.resize(dot);
    // "Source/App/MainFrame.cpp" has become "Source/App/MainFrame". The module "MainFrame"
    // matches, as a slash stands before it; "Frame" does not, as an "n" does. A null file gives an
    // empty path and matches nothing.
    if (module.empty() || path.size() < module.size()
        || path.compare(path.size() - module.size(), module.size(), module) != 0)
        return false;
    return path.size() == module.size() || path[path.size() - module.size() - 1] == '/';
}

} // namespace logging_detail

void SetVerbosity(const std::string& module, int level)
{
    auto& verbosities = logging_detail::GetVerbosities();
    std::lock_guard<std::mutex> guard(verbosities.lock);
    // A known name is changed in place, so it keeps its position in the list, which matters to
    // GetVerbosity.
    for (auto& entry : verbosities.modules) {
        if (entry.first == module) {
            entry.second = level;
            return;
        }
    }
    verbosities.modules.emplace_back(module, level);
}

int GetVerbosity(const char* file)
{
    auto& verbosities = logging_detail::GetVerbosities();
    std::lock_guard<std::mutex> guard(verbosities.lock);
    int level = 0;
    // The last matching entry wins. With "MainFrame" set to 1 and then "App/MainFrame" to 3,
    // Source/App/MainFrame.cpp gets 3, and setting "MainFrame" to 5 later does not change that.
    for (const auto& entry : verbosities.modules)
        if (logging_detail::ModuleMatches(entry.first, file))
            level = entry.second;
    return level;
}

bool ShouldCreateVerboseMessage(const char* file, int level)
{
    return level > 0 && GetVerbosity(file) >= level;
}

bool SetVerbosityFromSpec(const std::string& spec)
{
    bool bAllGood = true;
    std::stringstream items(spec);
    std::string item;
    while (std::getline(items, item, ',')) {
        const size_t equals = item.rfind('=');
        char* pEnd = nullptr;
        const long level = equals == std::string::npos ? -1 : std::strtol(item.c_str() + equals + 1, &pEnd, 10);
        // pEnd must reach the end of the item, which rejects "X=3x". An empty item between two
        // commas counts as malformed, while an empty spec has no items and returns true.
        if (equals == 0 || equals == std::string::npos || equals + 1 == item.size() || !pEnd || *pEnd != '\0'
            || level < 0 || level > 100) {
            bAllGood = false;
            continue;
        }
        SetVerbosity(item.substr(0, equals), static_cast<int>(level));
    }
    return bAllGood;
}

LogMessageHandler SetLogMessageHandler(LogMessageHandler handler)
{
    auto& state = logging_detail::GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    return std::exchange(state.handler, std::move(handler));
}

LogMessage::LogMessage(const char* file, int line, int severity) : m_severity(severity), m_file(file), m_line(line)
{
    Init(file, line);
}

LogMessage::LogMessage(const char* file, int line, const char* condition)
    : m_severity(kLogFatal), m_file(file), m_line(line)
{
    // Init runs first, so m_messageStart points at "Check failed", not past it.
    Init(file, line);
    m_stream << "Check failed: " << (condition ? condition : "") << ". ";
}

// Writes the prefix, with only the base name of the file; m_file keeps the full path for the
// handler. Local time 5 March, 14:07:09 and 42,000 microseconds gives "0305/140709.042".
void LogMessage::Init(const char* file, int line)
{
    const char* name = file ? file : "";
    if (const char* slash = std::strrchr(name, '/'))
        name = slash + 1;

    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof(stamp), "%02d%02d/%02d%02d%02d.%03ld", local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec, static_cast<long>(now.tv_usec / 1000));

    m_stream << '[' << ::getpid() << ':' << std::hash<std::thread::id>()(std::this_thread::get_id()) << ':'
             << stamp << ':' << logging_detail::SeverityName(m_severity) << ':' << name << '(' << line << ")] ";
    m_messageStart = static_cast<size_t>(m_stream.tellp());
}

LogMessage::~LogMessage()
{
    m_stream << '\n';
    const std::string text = m_stream.str();
    auto& state = logging_detail::GetState();

    // The handler is copied and then called without the lock, so it may itself log or install
    // another handler.
    LogMessageHandler handler;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        handler = state.handler;
    }
    bool bTaken = false;
    if (handler)
        bTaken = handler(m_severity, m_file, m_line, m_messageStart, text);

    if (!bTaken) {
        // Held over all sinks, so lines from several threads do not mix. Errors reach stderr
        // whatever the destinations are.
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.destinations & kLogToSystemDebugLog)
            syslog(logging_detail::SyslogPriority(m_severity), "%s", text.c_str());
        if (m_severity >= kLogError)
            std::fputs(text.c_str(), stderr);
        if ((state.destinations & kLogToFile) && state.fd >= 0) {
            // Other processes writing the same file wait for the whole line.
            if (state.lockFile)
                ::flock(state.fd, LOCK_EX);
            logging_detail::WriteAll(state.fd, text.data(), text.size());
            if (state.lockFile)
                ::flock(state.fd, LOCK_UN);
        }
    }
    // Outside the test above: a handler that took the line does not prevent the abort.
    if (m_severity >= kLogFatal)
        std::abort();
}

} // namespace logging

// ---------------------------------------------------------------------------
// CommandLine

namespace commandline_detail {
std::once_flag g_initOnce;
std::unique_ptr<CommandLine> g_current;

// The arguments the kernel holds for this process, NUL-separated; bounded.
bool ReadOwnArguments(std::vector<std::string>& args)
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    if (!in)
        return false;
    std::string data;
    char buffer[4096];
    // The last block is short, so read fails although gcount is above 0: 5000 bytes arrive as 4096
    // and 904.
    while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0) {
        data.append(buffer, static_cast<size_t>(in.gcount()));
        if (data.size() > logging::logging_detail::kMaxCommandLineBytes)
            return false;
    }
    if (data.empty())
        return false;
    size_t start = 0;
    // Empty arguments are kept, and the final NUL adds none: "app", NUL, "--x", NUL, NUL gives
    // "app", "--x" and "".
    while (start < data.size()) {
        size_t end = data.find('\0', start);
        if (end == std::string::npos)
            end = data.size();
        args.emplace_back(data, start, end - start);
        start = end + 1;
    }
    return true;
}

bool IsAscii(const std::string& text)
{
    for (unsigned char c : text)
        if (c > 0x7F)
            return false;
    return true;
}
} // namespace commandline_detail

CommandLine::CommandLine(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return;
    m_program = argv.front();
    bool bSwitchesEnded = false;
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (!bSwitchesEnded && arg == "--") {
            bSwitchesEnded = true;
            continue;
        }
        // A lone "-" is no switch and stays an argument.
        if (!bSwitchesEnded && arg.size() > 1 && arg[0] == '-') {
            const size_t nameStart = arg.compare(0, 2, "--") == 0 ? 2 : 1;
            // The first "=" ends the name: in "--vmodule=App/MainFrame=2" nameStart is 2 and eq is
            // 9, giving "vmodule" and "App/MainFrame=2".
            const size_t eq = arg.find('=', nameStart);
            std::string name = arg.substr(nameStart, eq == std::string::npos ? std::string::npos : eq - nameStart);
            std::string value = eq == std::string::npos ? std::string() : arg.substr(eq + 1);
            // Something like "--=x" has no name and falls through to the arguments.
            if (!name.empty()) {
                m_switches.emplace_back(std::move(name), std::move(value));
                continue;
            }
        }
        m_args.push_back(arg);
    }
}

bool CommandLine::Init(int argc, const char* const* argv)
{
    bool bDone = false;
    // Concurrent callers wait here until the first has finished; only the call that did the
    // parsing returns true.
    std::call_once(commandline_detail::g_initOnce, [&] {
        std::vector<std::string> args;
        if (!commandline_detail::ReadOwnArguments(args)) {
            args.clear();
            for (int i = 0; argv && i < argc; ++i)
                args.emplace_back(argv[i] ? argv[i] : "");
        }
        commandline_detail::g_current = std::make_unique<CommandLine>(args);
        bDone = true;
    });
    return bDone;
}

const CommandLine* CommandLine::ForCurrentProcess()
{
    return commandline_detail::g_current.get();
}

bool CommandLine::HasSwitch(const std::string& name) const
{
    for (const auto& entry : m_switches)
        if (entry.first == name)
            return true;
    return false;
}

std::string CommandLine::GetSwitchValueASCII(const std::string& name) const
{
    // The last occurrence wins.
    for (auto it = m_switches.rbegin(); it != m_switches.rend(); ++it) {
        // Only the last occurrence counts: if its value is not ASCII the result is empty, even
        // when an earlier one is ASCII.
        if (it->first == name)
            return commandline_detail::IsAscii(it->second) ? it->second : std::string();
    }
    return {};
}

// ---------------------------------------------------------------------------

logging::LoggingSettings BuildLoggingSettings(const CommandLine& commandLine, const CString& defaultLogFile)
{
    logging::LoggingSettings settings;
    settings.logging_dest = logging::kLogToSystemDebugLog;
    settings.lock_log = true;
    settings.delete_old = logging::kAppendToOldLogFile;
    if (commandLine.HasSwitch("log-file")) {
        std::string path = commandLine.GetSwitchValueASCII("log-file");
        if (path.empty())
            path = static_cast<const char*>(defaultLogFile);
        // Depends on the installed hook; if the conversion fails, logging to the file stays off.
        const std::wstring widePath = logging::Utf8ToWide(path);
        if (!widePath.empty()) {
            settings.logging_dest |= logging::kLogToFile;
            settings.log_file = widePath;
            settings.delete_old = logging::kDeleteOldLogFile;
        }
    }
    return settings;
}

void InitLogging(int argc, char** argv)
{
    // The order matters: building the settings and opening the file both convert the name through
    // these hooks.
    logging::SetTextConversionHooks(&logging::IconvWideToUtf8, &logging::IconvUtf8ToWide);
    CommandLine::Init(argc, argv);
    const CommandLine* pCommandLine = CommandLine::ForCurrentProcess();
    const logging::LoggingSettings settings =
        pCommandLine ? BuildLoggingSettings(*pCommandLine, GetAppDataPath("Brevisto.log")) : logging::LoggingSettings();
    logging::InitLogging(settings);
    if (pCommandLine && pCommandLine->HasSwitch("vmodule"))
        logging::SetVerbosityFromSpec(pCommandLine->GetSwitchValueASCII("vmodule"));
}

} // namespace bv
