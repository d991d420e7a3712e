/*
 * Blocks threads until a semaphore slot or a critical section is free. The base class holds an
 * untyped pointer, which each derived class fills in its constructor, casts back in its methods
 * and deletes in its destructor. No thread may still hold or wait for the object by then.
 */
#include "Threads/SyncObjects.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace bv {

namespace syncobj_detail {

// inUse and maxCount are read and changed under the mutex once the constructor is done; a slot is
// free while inUse is below maxCount.
struct SemaphoreRecord
{
    std::mutex mutex;
    std::condition_variable cond;
    LONG maxCount = 0;
    LONG inUse = 0;
};

SemaphoreRecord* semaphore(void* p)
{
    return static_cast<SemaphoreRecord*>(p);
}

std::recursive_timed_mutex* section(void* p)
{
    return static_cast<std::recursive_timed_mutex*>(p);
}

std::chrono::milliseconds timeout(DWORD dwTimeout)
{
    return std::chrono::milliseconds(dwTimeout);
}

} // namespace syncobj_detail

IMPLEMENT_DYNAMIC(CSyncObject, CObject)
IMPLEMENT_DYNAMIC(CSemaphore, CSyncObject)
IMPLEMENT_DYNAMIC(CCriticalSection, CSyncObject)

CSyncObject::~CSyncObject() = default;

BOOL CSyncObject::Lock(DWORD)
{
    return FALSE;
}

BOOL CSyncObject::Unlock(LONG, LONG*)
{
    return TRUE;
}

// ---------------------------------------------------------------------------

CSemaphore::CSemaphore(LONG lInitialCount, LONG lMaxCount)
{
    auto* record = new syncobj_detail::SemaphoreRecord;
    record->maxCount = lMaxCount;
    // With (1, 3) two slots count as taken, so one Lock succeeds at once. A negative initial count
    // starts with all slots taken.
    if (lInitialCount < 0)
        record->inUse = lMaxCount;
    else if (lInitialCount > lMaxCount)
        record->inUse = 0; // never more free slots than the maximum
    else
        record->inUse = lMaxCount - lInitialCount;
    m_pImpl = record;
}

CSemaphore::~CSemaphore()
{
    delete syncobj_detail::semaphore(m_pImpl);
    m_pImpl = nullptr;
}

BOOL CSemaphore::Lock(DWORD dwTimeout)
{
    auto* record = syncobj_detail::semaphore(m_pImpl);
    std::unique_lock<std::mutex> lock(record->mutex);
    // The wait tests this again after every wake-up, so a spurious one, or a slot lost to another
    // thread, does not end it early.
    const auto slotFree = [record] { return record->inUse < record->maxCount; };
    if (dwTimeout == INFINITE)
        record->cond.wait(lock, slotFree);
    else if (!record->cond.wait_for(lock, syncobj_detail::timeout(dwTimeout), slotFree))
        return FALSE;
    // The mutex is still held, so the slot just seen free cannot go to another thread.
    ++record->inUse;
    return TRUE;
}

BOOL CSemaphore::Unlock(LONG lCount, LONG* lpPrevCount)
{
    // A negative count would take slots instead of giving them back.
    if (lCount < 0)
        return FALSE;
    auto* record = syncobj_detail::semaphore(m_pImpl);
    {
        std::lock_guard<std::mutex> lock(record->mutex);
        // Reports the taken slots before the release, not the free ones.
        if (lpPrevCount)
            *lpPrevCount = record->inUse;
        // Giving back more than was taken stops at 0: with 2 in use, a count of 5 leaves 0.
        record->inUse = lCount >= record->inUse ? 0 : record->inUse - lCount;
    }
    // Wakes all waiters, since one call can free several slots.
    record->cond.notify_all();
    return TRUE;
}

BOOL CSemaphore::Unlock()
{
    return Unlock(1, nullptr);
}

// ---------------------------------------------------------------------------

CCriticalSection::CCriticalSection()
{
    m_pImpl = new std::recursive_timed_mutex;
}

CCriticalSection::~CCriticalSection()
{
    delete syncobj_detail::section(m_pImpl);
    m_pImpl = nullptr;
}

BOOL CCriticalSection::Lock(DWORD dwTimeout)
{
    std::recursive_timed_mutex* pMutex = syncobj_detail::section(m_pImpl);
    // INFINITE is a marker, not a length; as milliseconds it would end after about 49 days.
    if (dwTimeout == INFINITE) {
        pMutex->lock();
        return TRUE;
    }
    if (dwTimeout == 0)
        return pMutex->try_lock() ? TRUE : FALSE;
    return pMutex->try_lock_for(syncobj_detail::timeout(dwTimeout)) ? TRUE : FALSE;
}

BOOL CCriticalSection::Unlock(LONG, LONG*)
{
    return TRUE;
}

BOOL CCriticalSection::Unlock()
{
    // The mutex is recursive: the owning thread must call this once for each successful Lock.
    syncobj_detail::section(m_pImpl)->unlock();
    return TRUE;
}

} // namespace bv
