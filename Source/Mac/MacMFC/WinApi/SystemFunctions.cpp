/*
 * Supplies Win32-style system calls on top of POSIX, the C++ library and Qt: reports for
 * unimplemented functions, time, timers, memory handles, small helpers and error numbers. Timer
 * calls are handed to an engine registered through hooks, and allocations can be refused by
 * another hook. Both kinds of hook are copied under a mutex and called after it is released. A
 * memory handle points to a record that holds the block and its size, so a handle stays the same
 * when its block moves.
 */
#include "WinApi/SystemFunctions.h"

#include "AfxGeometry.h"

#include <QApplication>
#include <QMessageBox>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

namespace bv {

// ---------------------------------------------------------------------------
// Not-implemented reports

bool IsNotImplementedReportSilenced()
{
    // Read anew at each report, so a change of the variable takes effect at once. The comparison
    // is exact and case-sensitive.
    return qEnvironmentVariable("BV_NOT_IMPLEMENTED") == QLatin1String("ignore")
        || qEnvironmentVariable("BV_NOT_IMPLEMENTED") == QLatin1String("ignore_assert");
}

void ReportNotImplemented(const char* tag, const char* file, int line)
{
    if (IsNotImplementedReportSilenced())
        return;
    // Null texts are replaced because passing null for %s is undefined.
    std::fprintf(stderr, "NOT_IMPLEMENTED_WARN: %s at %s:%d\n", tag ? tag : "", file ? file : "",
                 line);
}

void ReportNotImplementedAt(const char* file, int line)
{
    if (IsNotImplementedReportSilenced())
        return;
    std::fprintf(stderr, "NOT_IMPLEMENTED_WARN: %s:%d\n", file ? file : "", line);
}

void NotImplementedMessageBox()
{
    // A widget box needs a widget application; without one there is nothing
    // to show it on.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QMessageBox box(QMessageBox::Warning, QString(), QStringLiteral("Not implemented yet. "),
                    QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    // Blocks in a nested event loop until the user closes the box.
    box.exec();
}

BOOL NotImplementedMessageBoxFalse()
{
    NotImplementedMessageBox();
    return FALSE;
}

// ---------------------------------------------------------------------------
// Time

time64_t _time64(time64_t* pTime)
{
    // time() reads the coarse clock, which can lag a second boundary behind
    // the precise clock that file times and Qt use; read the precise one.
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const time64_t now = static_cast<time64_t>(ts.tv_sec);
    if (pTime)
        *pTime = now;
    return now;
}

char* _ctime64(const time64_t* pTime)
{
    if (!pTime)
        return nullptr;
    // One buffer per thread: the text lasts until the same thread calls again. ctime_r needs room
    // for 26 characters and ends the text with a newline.
    thread_local char buffer[64];
    const std::time_t t = static_cast<std::time_t>(*pTime);
    return ctime_r(&t, buffer);
}

std::tm* _gmtime64(const time64_t* pTime)
{
    if (!pTime)
        return nullptr;
    // Separate from the record in _localtime64, so a thread can hold a UTC and a local result side
    // by side. The next call here overwrites it.
    thread_local std::tm result;
    const std::time_t t = static_cast<std::time_t>(*pTime);
    return gmtime_r(&t, &result);
}

std::tm* _localtime64(const time64_t* pTime)
{
    if (!pTime)
        return nullptr;
    thread_local std::tm result;
    const std::time_t t = static_cast<std::time_t>(*pTime);
    return localtime_r(&t, &result);
}

// Reads the fields as local time and normalises them in place, so day 32 of January becomes 1
// February. -1 is also what mktime answers for a time it cannot represent.
time64_t _mktime64(std::tm* pTime)
{
    if (!pTime)
        return -1;
    return static_cast<time64_t>(std::mktime(pTime));
}

std::uint64_t HighResolutionNanoseconds()
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint64_t>(ns.count());
}

DWORD GetTickCount()
{
    // The first call sets the zero point, so ticks count from there and not from system start. The
    // 32-bit result wraps to 0 after 2^32 ms, about 49.7 days.
    static const std::uint64_t start = HighResolutionNanoseconds();
    return static_cast<DWORD>((HighResolutionNanoseconds() - start) / 1000000u);
}

DWORD timeGetTime()
{
    // Counts from the steady clock's own origin, so its values cannot be compared with those of
    // GetTickCount. It wraps at 2^32 ms as well.
    return static_cast<DWORD>(HighResolutionNanoseconds() / 1000000u);
}

void Sleep(DWORD dwMilliseconds)
{
    if (dwMilliseconds == 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);
    // The loop goes back to sleep after an early wake-up, so the full time passes. A wait of 0 has
    // already returned without yielding.
    while (std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_until(deadline);
}

namespace sysfn_detail {
// Function-local statics exist from their first use, so hooks can be set even while other static
// objects are being initialised.
std::mutex& timerHooksMutex()
{
    static std::mutex m;
    return m;
}
MultimediaTimerHooks& timerHooks()
{
    static MultimediaTimerHooks hooks;
    return hooks;
}
} // namespace sysfn_detail

void SetMultimediaTimerHooks(const MultimediaTimerHooks& hooks)
{
    std::lock_guard<std::mutex> lock(sysfn_detail::timerHooksMutex());
    sysfn_detail::timerHooks() = hooks;
}

// Answers a copy, so that callers run the hooks without holding the mutex and a hook may itself
// set or read the hooks.
MultimediaTimerHooks GetMultimediaTimerHooks()
{
    std::lock_guard<std::mutex> lock(sysfn_detail::timerHooksMutex());
    return sysfn_detail::timerHooks();
}

// 0 means that no timer was started; timeKillEvent refuses that value as an id.
UINT_PTR timeSetEvent(UINT uDelay, UINT uResolution, LPTIMECALLBACK fptc, DWORD_PTR dwUser,
                      UINT fuEvent)
{
    const MultimediaTimerHooks hooks = GetMultimediaTimerHooks();
    if (!hooks.start) {
        BV_NOT_IMPLEMENTED_WARN("multimedia timer engine");
        return 0;
    }
    return hooks.start(uDelay, uResolution, fptc, dwUser, fuEvent);
}

MMRESULT timeKillEvent(UINT_PTR uTimerID)
{
    if (uTimerID == 0)
        return MMSYSERR_INVALPARAM;
    const MultimediaTimerHooks hooks = GetMultimediaTimerHooks();
    if (!hooks.destroy)
        return MMSYSERR_INVALPARAM;
    hooks.destroy(uTimerID);
    return MMSYSERR_NOERROR;
}

// The multimedia timer engine takes any period of 10 ms and more.
MMRESULT timeGetDevCaps(TIMECAPS* ptc, UINT cbtc)
{
    // Never write past the caller's record.
    if (!ptc || cbtc < sizeof(TIMECAPS))
        return MMSYSERR_INVALPARAM;
    ptc->wPeriodMin = 10;
    ptc->wPeriodMax = 0xFFFFFFFFu;
    return MMSYSERR_NOERROR;
}

// ---------------------------------------------------------------------------
// Memory handles

namespace sysfn_detail {
// Never null after success: a zero-size request still gets a block.
void* allocBlock(SIZE_T size)
{
    return ::operator new(size ? size : 1, std::nothrow);
}

// Lets allocations skip the mutex as long as no hook is set.
std::atomic<bool> g_allocHookSet{false};
std::mutex g_allocHookMutex;
GlobalAllocFailureHook g_allocHook;

bool allocRefused(SIZE_T size, bool bReAlloc)
{
    if (!g_allocHookSet.load(std::memory_order_acquire))
        return false;
    GlobalAllocFailureHook hook;
    {
        std::lock_guard<std::mutex> lock(g_allocHookMutex);
        hook = g_allocHook;
    }
    // The hook is tested again because it may have been cleared between reading the flag and
    // taking the lock.
    return hook && hook(size, bReAlloc);
}
} // namespace sysfn_detail

GlobalAllocFailureHook SetGlobalAllocFailureHook(GlobalAllocFailureHook hook)
{
    std::lock_guard<std::mutex> lock(sysfn_detail::g_allocHookMutex);
    // The flag has to be set before the exchange, which moves the hook away and leaves nothing
    // reliable to test.
    sysfn_detail::g_allocHookSet.store(static_cast<bool>(hook), std::memory_order_release);
    return std::exchange(sysfn_detail::g_allocHook, std::move(hook));
}

// Answers the record as the handle, not the block; the data is reached through GlobalBlock. A
// failure at either allocation leaves nothing behind.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    if (sysfn_detail::allocRefused(dwBytes, false))
        return nullptr;
    auto* record = new (std::nothrow) GlobalMemoryRecord{nullptr, 0};
    if (!record)
        return nullptr;
    record->block = sysfn_detail::allocBlock(dwBytes);
    if (!record->block) {
        delete record;
        return nullptr;
    }
    record->size = dwBytes;
    if (uFlags & GMEM_ZEROINIT)
        std::memset(record->block, 0, dwBytes);
    return record;
}

// Keeps the handle and exchanges the block, so pointers taken from GlobalBlock become invalid
// unless the size is unchanged. On failure the old block and its contents remain.
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags)
{
    auto* record = static_cast<GlobalMemoryRecord*>(hMem);
    if (!record)
        return nullptr;
    if (sysfn_detail::allocRefused(dwBytes, true))
        return nullptr;
    if (record->size == dwBytes)
        return record;
    void* block = sysfn_detail::allocBlock(dwBytes);
    if (!block)
        return nullptr;
    // Growing from 8 to 12 bytes keeps 8 and, with GMEM_ZEROINIT, clears the 4 bytes from offset
    // 8. Shrinking from 12 to 8 keeps 8 and clears nothing.
    const SIZE_T oldSize = static_cast<SIZE_T>(record->size);
    const SIZE_T keep = oldSize < dwBytes ? oldSize : dwBytes;
    if (keep)
        std::memcpy(block, record->block, keep);
    if ((uFlags & GMEM_ZEROINIT) && dwBytes > keep)
        std::memset(static_cast<char*>(block) + keep, 0, dwBytes - keep);
    ::operator delete(record->block);
    record->block = block;
    record->size = dwBytes;
    return record;
}

// Null is accepted, and the answer is null in either case, so callers can assign it back to their
// handle.
HGLOBAL GlobalFree(HGLOBAL hMem)
{
    auto* record = static_cast<GlobalMemoryRecord*>(hMem);
    if (record) {
        ::operator delete(record->block);
        delete record;
    }
    return nullptr;
}

void* GlobalBlock(HGLOBAL hMem)
{
    return hMem ? static_cast<GlobalMemoryRecord*>(hMem)->block : nullptr;
}

// The size that was asked for: 0 for a zero-byte request, although its block has one byte.
ULONGLONG GlobalBlockSize(HGLOBAL hMem)
{
    return hMem ? static_cast<GlobalMemoryRecord*>(hMem)->size : 0;
}

void CopyMemory(void* pDest, const void* pSrc, SIZE_T nLength)
{
    // memcpy with a null pointer is undefined even for length 0, hence the test. The two ranges
    // must not overlap.
    if (nLength)
        std::memcpy(pDest, pSrc, nLength);
}

void ZeroMemory(void* pDest, SIZE_T nLength)
{
    if (nLength)
        std::memset(pDest, 0, nLength);
}

BOOL CopyRect(tagRECT* pDest, const tagRECT* pSrc)
{
    if (!pDest || !pSrc)
        return FALSE;
    pDest->left = pSrc->left;
    pDest->top = pSrc->top;
    pDest->right = pSrc->right;
    pDest->bottom = pSrc->bottom;
    return TRUE;
}

// Atomic, so that counters shared between threads cannot lose updates.
LONG InterlockedIncrement(LONG* pValue)
{
    // fetch_add answers the old value, so 1 is added to return the new one. Other threads must
    // change the counter through these functions too, as plain access beside an atomic_ref is a
    // data race.
    return std::atomic_ref<LONG>(*pValue).fetch_add(1) + 1;
}

LONG InterlockedDecrement(LONG* pValue)
{
    return std::atomic_ref<LONG>(*pValue).fetch_sub(1) - 1;
}

int MulDiv(int nNumber, int nNumerator, int nDenominator)
{
    if (nDenominator == 0)
        return -1;
    // The product is formed in 64 bits, where two ints cannot overflow. round takes halves away
    // from zero: 7 * 3 / 2 is 10.5 and gives 11, and -7 gives -11. An answer of -1 can be a true
    // result as well as the error value.
    const double x = static_cast<double>(static_cast<std::int64_t>(nNumber) * nNumerator)
        / static_cast<double>(nDenominator);
    const double r = std::round(x);
    // Results outside the int range are an overflow: the error value.
    if (r > 2147483647.0 || r < -2147483648.0)
        return -1;
    return static_cast<int>(r);
}

// ---------------------------------------------------------------------------
// Error numbers

DWORD Win32ErrorFromErrno(int err)
{
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case EPERM:
    case EACCES:
        return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENFILE:
        return ERROR_FILE_NOT_FOUND;
    case EIO:
        return ERROR_IO_DEVICE;
    case EBADF:
        return ERROR_BAD_FORMAT;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case EMFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
        return ERROR_HANDLE_DISK_FULL;
    case EDEADLK:
        return ERROR_LOCK_VIOLATION;
    // Further causes of failed opens, so that a failure never reads as
    // success.
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY:
    case ETXTBSY:
        return ERROR_BUSY;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case EFBIG:
        return ERROR_FILE_TOO_LARGE;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    case ENOSYS:
    case EOPNOTSUPP:
        return ERROR_NOT_SUPPORTED;
    // Unlisted numbers become a general failure, never ERROR_SUCCESS.
    default:
        return ERROR_GEN_FAILURE;
    }
}

// errno is kept per thread and successful calls need not reset it, so ask directly after the call
// that failed, before another one changes it.
DWORD GetLastError()
{
    return Win32ErrorFromErrno(errno);
}

} // namespace bv
