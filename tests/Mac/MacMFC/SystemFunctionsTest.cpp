/*
 * Checks a set of Windows-style system calls in namespace bv: not-implemented reports, clocks,
 * timers, memory handles, interlocked counters, error codes and a thread base class. Some of them
 * read state that outlives a test, namely the environment variable BV_NOT_IMPLEMENTED, the
 * registered timer hooks and errno. The tests therefore put the variable and the hooks back
 * afterwards, and set errno right before the call that reads it. Tables drive the parameterized
 * tests with one row per case, and the thread tests use promises to fix the order of events
 * between two threads.
 */
#include "AfxGeometry.h"
#include "WinApi/SystemFunctions.h"

#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QMessageBox>
#include <QTimer>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Keeps BV_NOT_IMPLEMENTED as it was before the test.
class SysFnEnvGuard
{
public:
    // Whether the variable was set is kept apart from its value, because qgetenv gives an empty
    // array both for an unset variable and for an empty one, and the destructor must tell the two
    // apart.
    SysFnEnvGuard() : m_had(qEnvironmentVariableIsSet("BV_NOT_IMPLEMENTED")), m_old(qgetenv("BV_NOT_IMPLEMENTED")) {}
    ~SysFnEnvGuard()
    {
        if (m_had)
            qputenv("BV_NOT_IMPLEMENTED", m_old);
        else
            qunsetenv("BV_NOT_IMPLEMENTED");
    }

private:
    bool m_had;
    QByteArray m_old;
};

struct ReportSwitchCase
{
    const char* value; // null: variable unset
    bool silenced;
};

class SysFnReportSwitch : public ::testing::TestWithParam<ReportSwitchCase>
{
protected:
    // As a fixture member it is built before the test body changes the variable and restores it
    // after each row, even when a check fails.
    SysFnEnvGuard m_guard;
};

TEST_P(SysFnReportSwitch, SilencesOnlyTheExactValues)
{
    const ReportSwitchCase& c = GetParam();
    if (c.value)
        qputenv("BV_NOT_IMPLEMENTED", c.value);
    else
        qunsetenv("BV_NOT_IMPLEMENTED");

    ::testing::internal::CaptureStderr();
    bv::ReportNotImplemented("Some tag", "Source/X.cpp", 42);
    bv::ReportNotImplementedAt("Source/Y.cpp", 7);
    const std::string out = ::testing::internal::GetCapturedStderr();

    if (c.silenced)
        EXPECT_EQ(out, "");
    else
        EXPECT_EQ(out, "NOT_IMPLEMENTED_WARN: Some tag at Source/X.cpp:42\n"
                       "NOT_IMPLEMENTED_WARN: Source/Y.cpp:7\n");
}

INSTANTIATE_TEST_SUITE_P(Values, SysFnReportSwitch,
                         ::testing::Values(ReportSwitchCase{nullptr, false}, ReportSwitchCase{"ignore", true},
                                           ReportSwitchCase{"ignore_assert", true},
                                           ReportSwitchCase{"IGNORE", false}, ReportSwitchCase{"assert", false},
                                           ReportSwitchCase{"ignore ", false}, ReportSwitchCase{"", false}));

TEST(SysFnReport, MacroNamesThisFileAndLine)
{
    SysFnEnvGuard guard;
    qunsetenv("BV_NOT_IMPLEMENTED");
    ::testing::internal::CaptureStderr();
    // The macro must stay on the line directly below this one, with nothing put in between, or the
    // expected number no longer matches.
    const int line = __LINE__ + 1;
    BV_NOT_IMPLEMENTED_WARN("Macro tag");
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "NOT_IMPLEMENTED_WARN: Macro tag at " + std::string(__FILE__) + ":" + std::to_string(line) + "\n");
}

TEST(SysFnReport, MessageBoxFormsShowTheWarningWhateverTheSwitch)
{
    bvtest::ScopedGuiApp app;
    SysFnEnvGuard guard;
    qputenv("BV_NOT_IMPLEMENTED", "ignore");
    std::vector<QString> texts;
    std::vector<QMessageBox::Icon> icons;
    // Closes every box as soon as the modal loop runs.
    QTimer closer;
    // Each call below blocks in its own modal loop until the box is closed, so the timer has to be
    // running first. With interval 0 it fires whenever that loop has handled its pending events.
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Only visible boxes count, so one that was already accepted but still exists is not
            // recorded twice.
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                texts.push_back(box->text());
                icons.push_back(box->icon());
                box->accept();
            }
        }
    });
    closer.start();
    int value = 5;
    EXPECT_EQ(bv::NotImplementedMessageBoxPtr(&value), &value);
    EXPECT_EQ(bv::NotImplementedMessageBoxFalse(), FALSE);
    bv::NotImplementedMessageBox();
    closer.stop();
    ASSERT_EQ(texts.size(), 3u);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i], QStringLiteral("Not implemented yet. "));
        EXPECT_EQ(icons[i], QMessageBox::Warning);
    }
}

TEST(SysFnTime, DevCapsFillsRecordQuietly)
{
    SysFnEnvGuard guard;
    qunsetenv("BV_NOT_IMPLEMENTED");
    // The starting values 1 and 2 differ from the expected answer, so a call that writes nothing
    // would be noticed.
    bv::TIMECAPS caps{1, 2};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(bv::timeGetDevCaps(&caps, sizeof(caps)), 0u);
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(caps.wPeriodMin, 10u);
    EXPECT_EQ(caps.wPeriodMax, 0xFFFFFFFFu);
    EXPECT_EQ(out, "") << "a finished function says nothing";

    // A record too small for the answer is not written.
    bv::TIMECAPS small{1, 2};
    EXPECT_EQ(bv::timeGetDevCaps(&small, 4), bv::MMSYSERR_INVALPARAM);
    EXPECT_EQ(small.wPeriodMin, 1u);
    EXPECT_EQ(bv::timeGetDevCaps(nullptr, sizeof(caps)), bv::MMSYSERR_INVALPARAM);
}

TEST(SysFnTime, Time64StoresWhatItReturns)
{
    bv::time64_t stored = -5;
    const bv::time64_t returned = bv::_time64(&stored);
    EXPECT_EQ(stored, returned);
    EXPECT_GT(returned, 1600000000);

    EXPECT_EQ(bv::_gmtime64(nullptr), nullptr);
    EXPECT_EQ(bv::_localtime64(nullptr), nullptr);
    EXPECT_EQ(bv::_ctime64(nullptr), nullptr);
    const bv::time64_t sunday = 1710028800; // 2024-03-10 00:00:00 UTC
    std::tm* tm = bv::_gmtime64(&sunday);
    ASSERT_NE(tm, nullptr);
    // The record counts years from 1900 and months from 0, so 124 and 2 stand for March 2024;
    // weekday 0 is Sunday.
    EXPECT_EQ(tm->tm_year, 124);
    EXPECT_EQ(tm->tm_mon, 2);
    EXPECT_EQ(tm->tm_mday, 10);
    EXPECT_EQ(tm->tm_wday, 0);
    // Setting tm_isdst to -1 lets the conversion work out daylight saving itself. The fields are
    // taken as local time, so the result depends on the time zone and only failure is checked.
    std::tm copy = *tm;
    copy.tm_isdst = -1;
    EXPECT_NE(bv::_mktime64(&copy), -1);
}

TEST(SysFnTime, SleepWaitsAtLeastTheTimeOnTheTickCount)
{
    const bv::DWORD before = bv::GetTickCount();
    bv::Sleep(25);
    const bv::DWORD after = bv::GetTickCount();
    // The difference is unsigned, so it stays right even if the tick count wraps between the two
    // readings.
    EXPECT_GE(after - before, 25u);
    const bv::DWORD t0 = bv::timeGetTime();
    bv::Sleep(0);
    EXPECT_GE(bv::timeGetTime(), t0);
}

TEST(SysFnTimer, NoEngineGivesNoTimer)
{
    SysFnEnvGuard guard;
    qputenv("BV_NOT_IMPLEMENTED", "ignore");
    // The hooks outlast the test, so they are saved here and put back at the end. With empty hooks
    // no timer can start, and 0 is the answer for that.
    const bv::MultimediaTimerHooks saved = bv::GetMultimediaTimerHooks();
    bv::SetMultimediaTimerHooks({});
    EXPECT_EQ(bv::timeSetEvent(10, 1, nullptr, 0, bv::TIME_PERIODIC), 0u);
    EXPECT_EQ(bv::timeKillEvent(0), bv::MMSYSERR_INVALPARAM);
    bv::SetMultimediaTimerHooks(saved);
}

namespace sysfn_timer {
int destroyed = 0;
bv::UINT_PTR lastStarted = 0;
// Builds an id that shows which arguments arrived: delay 10 and user value 5 give 0x1000 + 15.
// Anything but a periodic timer is refused with 0, and lastStarted then keeps the earlier id.
bv::UINT_PTR start(bv::UINT delay, bv::UINT, bv::LPTIMECALLBACK, bv::DWORD_PTR user, bv::UINT flags)
{
    if (flags != bv::TIME_PERIODIC)
        return 0;
    lastStarted = 0x1000 + delay + user;
    return lastStarted;
}
void destroy(bv::UINT_PTR id)
{
    // Counts only a kill that brings back the id handed out by start, so the count also checks
    // that the id is passed on unchanged.
    if (id == lastStarted)
        ++destroyed;
}
} // namespace sysfn_timer

TEST(SysFnTimer, RegisteredEngineStartsAndKills)
{
    const bv::MultimediaTimerHooks saved = bv::GetMultimediaTimerHooks();
    bv::MultimediaTimerHooks hooks;
    hooks.start = &sysfn_timer::start;
    hooks.destroy = &sysfn_timer::destroy;
    bv::SetMultimediaTimerHooks(hooks);

    const bv::UINT_PTR id = bv::timeSetEvent(10, 1, nullptr, 5, bv::TIME_PERIODIC);
    EXPECT_EQ(id, 0x1000u + 15u);
    EXPECT_EQ(bv::timeSetEvent(10, 1, nullptr, 5, bv::TIME_ONESHOT), 0u);
    EXPECT_EQ(bv::timeKillEvent(id), bv::MMSYSERR_NOERROR);
    EXPECT_EQ(sysfn_timer::destroyed, 1);
    EXPECT_EQ(bv::timeKillEvent(0), bv::MMSYSERR_INVALPARAM);
    EXPECT_EQ(sysfn_timer::destroyed, 1);
    bv::SetMultimediaTimerHooks(saved);
}

struct MulDivCase
{
    int a, b, c, expected;
};

class SysFnMulDiv : public ::testing::TestWithParam<MulDivCase>
{
};

TEST_P(SysFnMulDiv, RoundsToNearest)
{
    const MulDivCase& m = GetParam();
    EXPECT_EQ(bv::MulDiv(m.a, m.b, m.c), m.expected) << m.a << "*" << m.b << "/" << m.c;
}

// Rounding is the same on both sides of zero: 8 / 3 = 2.67 gives 3 and -8 / 3 gives -3, while 7 /
// 3 = 2.33 gives 2. A zero divisor returns -1, as does 2000000000 * 4 / 2 = 4000000000, which is
// above the int limit of 2147483647.
INSTANTIATE_TEST_SUITE_P(Table, SysFnMulDiv,
                         ::testing::Values(MulDivCase{10, 10, 10, 10}, MulDivCase{7, 1, 3, 2},
                                           MulDivCase{8, 1, 3, 3}, MulDivCase{1, 1, 3, 0},
                                           MulDivCase{5, 7, 0, -1}, MulDivCase{0, 0, 0, -1},
                                           MulDivCase{-7, 1, 3, -2}, MulDivCase{-8, 1, 3, -3},
                                           // the product needs 64 bits
                                           MulDivCase{100000, 100000, 100000, 100000},
                                           MulDivCase{2000000000, 2, 4, 1000000000},
                                           // a result beyond int is the error value
                                           MulDivCase{2000000000, 4, 2, -1}));

TEST(SysFnMemory, AllocZeroFillsAndFrees)
{
    bv::HGLOBAL h = bv::GlobalAlloc(bv::GHND, 64);
    ASSERT_NE(h, nullptr);
    // The handle is the address of a record holding the block and its size, not the block itself,
    // so data has to be reached through GlobalBlock.
    auto* record = static_cast<bv::GlobalMemoryRecord*>(h);
    ASSERT_NE(record->block, nullptr);
    EXPECT_EQ(record->size, 64u);
    EXPECT_EQ(bv::GlobalBlock(h), record->block);
    const std::vector<char> zeros(64, 0);
    EXPECT_EQ(std::memcmp(record->block, zeros.data(), 64), 0);
    EXPECT_EQ(bv::GlobalFree(h), nullptr);
    EXPECT_EQ(bv::GlobalFree(nullptr), nullptr);

    // A zero-size block is still a block.
    bv::HGLOBAL empty = bv::GlobalAlloc(0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(bv::GlobalBlock(empty), nullptr);
    EXPECT_EQ(bv::GlobalBlockSize(empty), 0u);
    bv::GlobalFree(empty);
}

TEST(SysFnMemory, ReAllocKeepsBytesAndZeroesTheGrownTail)
{
    bv::HGLOBAL h = bv::GlobalAlloc(bv::GMEM_MOVEABLE, 4);
    ASSERT_NE(h, nullptr);
    std::memcpy(bv::GlobalBlock(h), "abcd", 4);
    // Kept to show that asking for the present size leaves the block where it is. After the growth
    // the address is fetched again, as only the handle is checked to stay the same.
    void* block = bv::GlobalBlock(h);

    EXPECT_EQ(bv::GlobalReAlloc(h, 4, bv::GMEM_ZEROINIT), h);
    EXPECT_EQ(bv::GlobalBlock(h), block);

    EXPECT_EQ(bv::GlobalReAlloc(h, 10, bv::GMEM_ZEROINIT), h);
    EXPECT_EQ(bv::GlobalBlockSize(h), 10u);
    EXPECT_EQ(std::memcmp(bv::GlobalBlock(h), "abcd\0\0\0\0\0\0", 10), 0);

    EXPECT_EQ(bv::GlobalReAlloc(h, 2, 0), h);
    EXPECT_EQ(bv::GlobalBlockSize(h), 2u);
    EXPECT_EQ(std::memcmp(bv::GlobalBlock(h), "ab", 2), 0);
    EXPECT_EQ(bv::GlobalReAlloc(nullptr, 8, 0), nullptr);
    bv::GlobalFree(h);
}

TEST(SysFnMemory, CopyZeroAndRect)
{
    char dst[4] = {'x', 'x', 'x', 'x'};
    bv::CopyMemory(dst, "ab", 2);
    EXPECT_EQ(std::memcmp(dst, "abxx", 4), 0);
    bv::ZeroMemory(dst + 1, 2);
    EXPECT_EQ(std::memcmp(dst, "a\0\0x", 4), 0);
    bv::CopyMemory(nullptr, nullptr, 0);

    bv::tagRECT src{1, 2, 3, 4};
    bv::tagRECT out{0, 0, 0, 0};
    EXPECT_EQ(bv::CopyRect(&out, &src), 1);
    EXPECT_EQ(out.left, 1);
    EXPECT_EQ(out.top, 2);
    EXPECT_EQ(out.right, 3);
    EXPECT_EQ(out.bottom, 4);
}

TEST(SysFnCounters, InterlockedLosesNoUpdatesAcrossThreads)
{
    bv::LONG counter = 0;
    EXPECT_EQ(bv::InterlockedIncrement(&counter), 1);
    EXPECT_EQ(bv::InterlockedDecrement(&counter), 0);
    EXPECT_EQ(bv::InterlockedDecrement(&counter), -1);
    counter = 0;
    constexpr int kThreads = 4;
    constexpr int kRounds = 100000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&counter] {
            // Four threads add 100000 each, so anything but 400000 at the end means that updates
            // were lost.
            for (int i = 0; i < kRounds; ++i)
                bv::InterlockedIncrement(&counter);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, kThreads * kRounds);
}

struct ErrnoCase
{
    int err;
    bv::DWORD code;
};

class SysFnLastError : public ::testing::TestWithParam<ErrnoCase>
{
};

TEST_P(SysFnLastError, MapsErrno)
{
    errno = GetParam().err;
    EXPECT_EQ(bv::GetLastError(), GetParam().code) << "errno " << GetParam().err;
}

INSTANTIATE_TEST_SUITE_P(Table, SysFnLastError,
                         ::testing::Values(ErrnoCase{0, 0}, ErrnoCase{EPERM, 5}, ErrnoCase{EACCES, 5},
                                           ErrnoCase{ENOENT, 2}, ErrnoCase{ENFILE, 2},
                                           ErrnoCase{EIO, 1117}, ErrnoCase{EBADF, 11},
                                           ErrnoCase{EINVAL, 87}, ErrnoCase{EMFILE, 4},
                                           ErrnoCase{ENOSPC, 39}, ErrnoCase{EDEADLK, 33},
                                           // failures that must not read as success
                                           ErrnoCase{ENAMETOOLONG, 206}, ErrnoCase{ENOTDIR, 3},
                                           ErrnoCase{EISDIR, 5}, ErrnoCase{EROFS, 19},
                                           ErrnoCase{EEXIST, 80}, ErrnoCase{ELOOP, 1921},
                                           ErrnoCase{ECHILD, 31}));

// ---------------------------------------------------------------------------
// CMacThread

class SysFnWorker : public bv::CMacThread
{
public:
    explicit SysFnWorker(std::promise<void>* gate) : m_gate(gate) {}
    ~SysFnWorker() override = default;
    // Waits at the gate so that the test can look at the running thread for as long as it needs; a
    // null gate lets it run straight through.
    void Run() override
    {
        if (m_gate)
            m_gate->get_future().wait();
        // Set last, because the test takes it as the sign that Run is done with the object's
        // members.
        m_ran = true;
    }
    // Written by the worker and polled by the test thread, hence atomic.
    std::atomic<bool> m_ran{false};

private:
    std::promise<void>* m_gate;
};

TEST(SysFnThread, RunsBodyAndDestructorJoins)
{
    // The gate is declared outside the block so that it outlives the thread that waits on it.
    std::promise<void> gate;
    bool ran = false;
    {
        SysFnWorker worker(&gate);
        EXPECT_EQ(worker.GetThreadId(), 0u);
        EXPECT_TRUE(worker.Start());
        EXPECT_NE(worker.GetThreadId(), 0u);
        EXPECT_TRUE(worker.IsAttached());
        // A second start while attached is refused.
        EXPECT_THROW(worker.Start(), std::system_error);
        gate.set_value();
        // The base destructor joins; wait here so that Run has ended before
        // the derived part goes.
        while (!worker.m_ran)
            std::this_thread::yield();
        ran = worker.m_ran.load();
    }
    EXPECT_TRUE(ran);
}

// Deletes itself from within Run, so the joining base destructor is run by the very thread it
// would wait for. Either outcome is sent through the promise: an empty code if nothing was thrown,
// else the code of the caught system_error.
class SysFnSelfDeleter : public bv::CMacThread
{
public:
    explicit SysFnSelfDeleter(std::promise<std::error_code>* result, std::promise<void>* started)
        : m_result(result), m_started(started)
    {
    }
    void Run() override
    {
        // Copied to a local first, because the member must not be read once the object has been
        // destroyed.
        std::promise<std::error_code>* result = m_result;
        // Waits until Start has returned in the test, so that the object is not destroyed while
        // Start may still be using it.
        m_started->get_future().wait();
        try {
            delete this;
            result->set_value(std::error_code());
        } catch (const std::system_error& e) {
            result->set_value(e.code());
        }
    }

private:
    std::promise<std::error_code>* m_result;
    std::promise<void>* m_started;
};

TEST(SysFnThread, DestroyingFromOwnThreadRaisesDeadlock)
{
    std::promise<std::error_code> result;
    std::promise<void> started;
    // Run deletes the object, so the test must not touch the pointer once started is set.
    auto* thread = new SysFnSelfDeleter(&result, &started);
    thread->Start();
    started.set_value();
    const std::error_code code = result.get_future().get();
    EXPECT_EQ(code, std::make_error_code(std::errc::resource_deadlock_would_occur));
}

} // namespace
