// Lock objects for worker threads: a counting semaphore and a recursive
// critical section. Lock waits at most the time-out in milliseconds (0 only
// tries, INFINITE waits until the object is free) and answers FALSE when
// the time ran out.
#pragma once

#include "AfxObject.h"

namespace bv {

constexpr DWORD INFINITE = 0xFFFFFFFF;

class CSyncObject : public CObject
{
    DECLARE_DYNAMIC(CSyncObject)

public:
    ~CSyncObject() override;

    virtual BOOL Lock(DWORD dwTimeout = INFINITE);
    virtual BOOL Unlock(LONG lCount, LONG* lpPrevCount = nullptr);
    virtual BOOL Unlock() = 0;

protected:
    CSyncObject() = default;

    void* m_pImpl = nullptr;
};

// Counts taken slots: created with (initial, maximum) it has
// maximum - initial slots in use; Lock takes one, Unlock gives back.
class CSemaphore : public CSyncObject
{
    DECLARE_DYNAMIC(CSemaphore)

public:
    explicit CSemaphore(LONG lInitialCount = 1, LONG lMaxCount = 1);
    ~CSemaphore() override;

    BOOL Lock(DWORD dwTimeout = INFINITE) override;
    BOOL Unlock(LONG lCount, LONG* lpPrevCount = nullptr) override;
    BOOL Unlock() override;
};

class CCriticalSection : public CSyncObject
{
    DECLARE_DYNAMIC(CCriticalSection)

public:
    CCriticalSection();
    ~CCriticalSection() override;

    BOOL Lock(DWORD dwTimeout = INFINITE) override;
    // Does not release: only Unlock() does.
    BOOL Unlock(LONG lCount, LONG* lpPrevCount = nullptr) override;
    BOOL Unlock() override;
};

} // namespace bv
