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
    // Joining from the thread itself would deadlock: let it go and tell the
    // caller (the object must not be destroyed by its own thread).
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();
        m_nThreadId = 0;
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                                "CMacThread destroyed by its own thread");
    }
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
