// CMacThread: one native thread of execution owned by an object whose
// virtual Run is the thread body.
#pragma once

#include "AfxTypes.h"

#include <thread>

namespace bv {

class CMacThread
{
public:
    CMacThread();
    // Joins an attached thread. Destroying the object from its own thread
    // raises std::system_error (resource deadlock would occur).
    virtual ~CMacThread() noexcept(false);

    // The thread body.
    virtual void Run() = 0;

    // Starts a thread that calls Run. Raises std::system_error when no
    // thread can be made, or when a thread is already attached.
    bool Start();

    DWORD GetThreadId() const { return m_nThreadId; }
    bool IsAttached() const { return m_thread.joinable(); }

    static void RunThunk(CMacThread* pThread);

private:
    struct StartRecord
    {
        CMacThread* pThread;
        void (*pfn)(CMacThread*);
    };
    static void ThreadProc(StartRecord* pStart);

    CMacThread(const CMacThread&) = delete;
    CMacThread& operator=(const CMacThread&) = delete;

    std::thread m_thread;
    DWORD m_nThreadId = 0;
};

} // namespace bv
