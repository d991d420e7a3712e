#include "Threads/MacThread.h"

#include <atomic>
#include <cerrno>
#include <memory>
#include <system_error>

namespace bv {

namespace macthread_detail {
DWORD nextThreadId()
{
    static std::atomic<DWORD> counter{0};
    DWORD id = ++counter;
    if (id == 0)
        id = ++counter;
    return id;
}
} // namespace macthread_detail

CMacThread::CMacThread() = default;

CMacThread::~CMacThread() noexcept(false)
{
    if (!m_thread.joinable())
        return;
    // std::thread::join raises resource_deadlock_would_occur from its own
    // thread; let that reach the caller as the documented system error.
    m_thread.join();
    m_nThreadId = 0;
}

bool CMacThread::Start()
{
    if (m_thread.joinable())
        throw std::system_error(std::make_error_code(std::errc::device_or_resource_busy),
                                "CMacThread::Start: a thread is already attached");
    auto start = std::make_unique<StartRecord>(StartRecord{this, &CMacThread::RunThunk});
    try {
        m_thread = std::thread(&CMacThread::ThreadProc, start.get());
    } catch (const std::system_error&) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "CMacThread::Start");
    }
    start.release(); // the new thread frees it
    m_nThreadId = macthread_detail::nextThreadId();
    return true;
}

void CMacThread::RunThunk(CMacThread* pThread)
{
    pThread->Run();
}

void CMacThread::ThreadProc(StartRecord* pStart)
{
    std::unique_ptr<StartRecord> start(pStart);
    // No exception may leave a thread procedure.
    try {
        start->pfn(start->pThread);
    } catch (...) {
    }
}

} // namespace bv
