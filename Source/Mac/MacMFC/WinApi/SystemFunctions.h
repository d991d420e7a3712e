// Win32 and C-runtime style system functions: time, multimedia timers,
// memory handles, counters, error numbers, and the not-implemented report
// that the whole emulation layer uses for calls it does not carry out.
#pragma once

#include "AfxTypes.h"
#include "Threads/MacThread.h"

#include <cstdint>
#include <ctime>
#include <functional>

namespace bv {

struct tagRECT;

// ---------------------------------------------------------------------------
// Not-implemented reports

// True when BV_NOT_IMPLEMENTED is exactly "ignore" or "ignore_assert".
bool IsNotImplementedReportSilenced();

// "NOT_IMPLEMENTED_WARN: <tag> at <file>:<line>" on stderr unless silenced.
void ReportNotImplemented(const char* tag, const char* file, int line);
// "NOT_IMPLEMENTED_WARN: <file>:<line>" on stderr unless silenced.
void ReportNotImplementedAt(const char* file, int line);

#define BV_NOT_IMPLEMENTED_WARN(tag) ::bv::ReportNotImplemented((tag), __FILE__, __LINE__)
#define BV_NOT_IMPLEMENTED_WARN_HERE() ::bv::ReportNotImplementedAt(__FILE__, __LINE__)

// The modal warning box "Not implemented yet. ", shown whatever
// BV_NOT_IMPLEMENTED holds. Needs a QApplication; without one nothing is shown.
void NotImplementedMessageBox();
BOOL NotImplementedMessageBoxFalse();
template <class T>
T* NotImplementedMessageBoxPtr(T* p)
{
    NotImplementedMessageBox();
    return p;
}

// ---------------------------------------------------------------------------
// Time

using time64_t = std::int64_t;

time64_t _time64(time64_t* pTime);
// The returned buffers are per thread and reused by the next call.
char* _ctime64(const time64_t* pTime);
std::tm* _gmtime64(const time64_t* pTime);
std::tm* _localtime64(const time64_t* pTime);
time64_t _mktime64(std::tm* pTime);

// Milliseconds since the first call in the process (the first call gives 0).
DWORD GetTickCount();
// The high-resolution clock in milliseconds.
DWORD timeGetTime();
// Nanoseconds of the high-resolution (monotonic) clock.
std::uint64_t HighResolutionNanoseconds();
void Sleep(DWORD dwMilliseconds);

// Multimedia timers. The event id is the timer object itself.
using MMRESULT = UINT;
using LPTIMECALLBACK = void (*)(UINT_PTR uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1,
                                DWORD_PTR dw2);

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr UINT TIME_ONESHOT = 0;
constexpr UINT TIME_PERIODIC = 1;

struct TIMECAPS
{
    UINT wPeriodMin;
    UINT wPeriodMax;
};

// Seam for the periodic timer engine: the window and timer layer registers
// these. start makes and starts a timer and answers its id, or 0 when
// starting failed (the timer already destroyed); destroy stops and deletes it.
struct MultimediaTimerHooks
{
    UINT_PTR (*start)(UINT uDelay, UINT uResolution, LPTIMECALLBACK fptc, DWORD_PTR dwUser,
                      UINT fuEvent) = nullptr;
    void (*destroy)(UINT_PTR uTimerID) = nullptr;
};
void SetMultimediaTimerHooks(const MultimediaTimerHooks& hooks);
MultimediaTimerHooks GetMultimediaTimerHooks();

// 0 when the timer could not be started (or no timer engine is registered).
UINT_PTR timeSetEvent(UINT uDelay, UINT uResolution, LPTIMECALLBACK fptc, DWORD_PTR dwUser,
                      UINT fuEvent);
MMRESULT timeKillEvent(UINT_PTR uTimerID);
MMRESULT timeGetDevCaps(TIMECAPS* ptc, UINT cbtc);

// ---------------------------------------------------------------------------
// Memory handles: the handle is the address of this record; the program
// reads the block through its first field.

struct GlobalMemoryRecord
{
    void* block;
    ULONGLONG size;
};
using HGLOBAL = HANDLE;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// Null when the memory cannot be had.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// The same handle, or null on failure (the old block then stays valid).
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
HGLOBAL GlobalFree(HGLOBAL hMem);
// The block of a handle (null for a null handle) and its size.
void* GlobalBlock(HGLOBAL hMem);
ULONGLONG GlobalBlockSize(HGLOBAL hMem);
// Test hook: while set, a GlobalAlloc or GlobalReAlloc for which it answers
// true fails as when memory is short. Returns the hook it replaces; an empty
// hook restores normal allocation.
using GlobalAllocFailureHook = std::function<bool(SIZE_T nBytes, bool bReAlloc)>;
GlobalAllocFailureHook SetGlobalAllocFailureHook(GlobalAllocFailureHook hook);

void CopyMemory(void* pDest, const void* pSrc, SIZE_T nLength);
void ZeroMemory(void* pDest, SIZE_T nLength);
BOOL CopyRect(tagRECT* pDest, const tagRECT* pSrc);

LONG InterlockedIncrement(LONG* pValue);
LONG InterlockedDecrement(LONG* pValue);

// a * b / c rounded to the nearest integer; -1 when c is 0.
int MulDiv(int nNumber, int nNumerator, int nDenominator);

// ---------------------------------------------------------------------------
// Error numbers

// The C runtime's errno as a Win32 error code.
DWORD GetLastError();
// The Win32 error code of a C error number.
DWORD Win32ErrorFromErrno(int err);

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_BAD_FORMAT = 11;
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_LOCK_VIOLATION = 33;
constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_OPEN_FAILED = 110;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_BUSY = 170;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
constexpr DWORD ERROR_DIRECTORY = 267;
constexpr DWORD ERROR_IO_DEVICE = 1117;
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

} // namespace bv
