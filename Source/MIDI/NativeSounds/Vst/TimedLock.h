// A lock that can be waited for with a time limit, made of a mutex and a
// condition so that thread checkers see every hand-over.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace bv {

class CTimedLock
{
public:
    // False when the lock was not free within the time.
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& timeout)
    {
        std::unique_lock<std::mutex> guard(mutex);
        if (!freed.wait_for(guard, timeout, [this] { return !held; }))
            return false;
        held = true;
        return true;
    }
    void lock()
    {
        std::unique_lock<std::mutex> guard(mutex);
        freed.wait(guard, [this] { return !held; });
        held = true;
    }
    void unlock()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            held = false;
        }
        freed.notify_one();
    }

private:
    std::mutex mutex;
    std::condition_variable freed;
    bool held = false;
};

} // namespace bv
