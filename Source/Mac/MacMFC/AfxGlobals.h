// Framework-wide state and free functions: module state, per-thread state
// with the chain of framework try-blocks, message boxes, resource-text
// placeholders, path helpers, style changes and the time type.
#pragma once

#include "AfxTypes.h"
#include "AfxGeometry.h"

#include <cstdint>

class QDateTime;

namespace bv {

class CString;
class CException;
class CWnd;
class CWinApp;
class CWinThread;
class CFrameWnd;
class CView;
class CPushRoutingFrame;
class CPushRoutingView;

// A queued window message. Only the message number is ever written.
struct MSG
{
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    CPoint pt;
};

// Process-wide record: where the application object and the main window are.
struct AFX_MODULE_STATE
{
    CWnd* m_pMainWnd = nullptr;
    CWinApp* m_pCurrentWinApp = nullptr;
};

// One open framework try-block. The constructor pushes it onto the calling
// thread's chain; AfxTryCleanup (or the destructor, if the block is left
// some other way) pops it. An exception stored in m_pException is deleted
// when the block is cleaned up normally.
struct AfxExceptionLink
{
    AfxExceptionLink* m_pLinkPrev = nullptr;
    CException* m_pException = nullptr;

    AfxExceptionLink();
    ~AfxExceptionLink();
    AfxExceptionLink(const AfxExceptionLink&) = delete;
    AfxExceptionLink& operator=(const AfxExceptionLink&) = delete;

private:
    int m_uncaughtAtStart;
};

// Thread state. Every thread has its own record, so framework try-blocks
// may be open on several threads at once.
class _AFX_THREAD_STATE
{
public:
    _AFX_THREAD_STATE() = default;
    virtual ~_AFX_THREAD_STATE();

    MSG m_msgCur;
    CPoint m_ptCursorLast;
    UINT m_nMsgLast = 0;
    CFrameWnd* m_pRoutingFrame = nullptr;
    CPushRoutingFrame* m_pPushRoutingFrame = nullptr;
    CView* m_pRoutingView = nullptr;
    CPushRoutingView* m_pPushRoutingView = nullptr;
    AfxExceptionLink* m_pLinkTop = nullptr;
};

AFX_MODULE_STATE* AfxGetModuleState();
_AFX_THREAD_STATE* AfxGetThreadState();

// ---------------------------------------------------------------------------
// Seams filled by the window and application layers at start-up. Until one is
// registered the functions that need it answer neutrally (see each function).

class AfxWindowServices
{
public:
    virtual ~AfxWindowServices() = default;
    // The window object's WindowProc.
    virtual LRESULT CallWindowProc(CWnd* pWnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // The application thread's thread-message maps; TRUE when handled.
    virtual BOOL PreTranslateThreadMessage(MSG* pMsg) = 0;
    // The window object's PreTranslateMessage; TRUE when handled.
    virtual BOOL PreTranslateMessage(CWnd* pWnd, MSG* pMsg) = 0;
    // The framework window that owns a widget, or null.
    virtual CWnd* WindowFromWidget(QWidget* pWidget) = 0;
    // A window's widget, or null.
    virtual QWidget* WidgetOfWindow(CWnd* pWnd) = 0;
    // A window's top-level parent window, or null.
    virtual CWnd* TopLevelParentOf(CWnd* pWnd) = 0;
    virtual LONG GetWindowLong(HWND hWnd, int nIndex) = 0;
    virtual LONG SetWindowLong(HWND hWnd, int nIndex, LONG value) = 0;
    virtual BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT flags) = 0;
    // Copies the widget's class name into the buffer; returns its length.
    virtual int GetClassName(HWND hWnd, LPSTR buffer, int size) = 0;
};

// Registers (or with null removes) the window layer. Not owned.
void AfxSetWindowServices(AfxWindowServices* pServices);
AfxWindowServices* AfxGetWindowServices();

// The application's message box (CWinApp::DoMessageBox on the application
// object, or the CWinApp implementation without one).
using AfxMessageBoxHandler = int (*)(LPCSTR text, UINT type, UINT helpId);
void AfxSetMessageBoxHandler(AfxMessageBoxHandler handler);
AfxMessageBoxHandler AfxGetMessageBoxHandler();

// The CWinThread part of the application object.
using AfxThreadProvider = CWinThread* (*)();
void AfxSetThreadProvider(AfxThreadProvider provider);

// ---------------------------------------------------------------------------
// Application and windows

CWnd* AfxGetMainWnd();
// Null when there is no application object (or no provider is registered).
CWinThread* AfxGetThread();
// The window's WindowProc result; 0 for a null window or without a window layer.
LRESULT AfxCallWndProc(CWnd* pWnd, QWidget* hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// FALSE without a window layer.
BOOL AfxInternalPreTranslateMessage(MSG* pMsg);
LPCSTR AfxRegisterWndClass(UINT nClassStyle, LPCVOID hCursor = nullptr, LPCVOID hbrBackground = nullptr,
                           LPCVOID hIcon = nullptr);
void AfxSetWindowText(QWidget* hWnd, LPCSTR text);
BOOL AfxIsClassName(QWidget* hWnd, LPCSTR className);
// FALSE without a window layer (the style cannot be read).
BOOL AfxModifyStyle(QWidget* hWnd, int nStyleOffset, DWORD dwRemove, DWORD dwAdd, UINT nFlags);

// ---------------------------------------------------------------------------
// Message boxes. Without a registered handler they show nothing and return 0.

int AfxMessageBox(LPCSTR text, UINT nType = 0, UINT nIDHelp = 0);
int AfxMessageBox(UINT nIDPrompt, UINT nType = 0, UINT nIDHelp = static_cast<UINT>(-1));

// ---------------------------------------------------------------------------
// Resource texts with placeholders %1..%9, %A..%Z

void AfxFormatStrings(CString& rString, LPCSTR lpszFormat, LPCSTR const* rglpsz, int nString);
void AfxFormatString1(CString& rString, UINT nIDS, LPCSTR lpsz1);
void AfxFormatString2(CString& rString, UINT nIDS, LPCSTR lpsz1, LPCSTR lpsz2);
BOOL AfxExtractSubString(CString& rString, LPCSTR lpszFullString, int iSubString, char chSep = '\n');

// ---------------------------------------------------------------------------
// Paths and names

// Absolute form of the path into a buffer of MAX_PATH bytes. A result that
// would not fit is refused (FALSE, target untouched) rather than cut short.
BOOL AfxFullPath(LPSTR lpszPathOut, LPCSTR lpszFileIn);
// Title of the path (last component without the text after the last '.')
// into a buffer of nMax bytes. Returns 0, or the size needed (terminator
// included) when the buffer is too small; the text is then cut to fit.
UINT AfxGetFileTitle(LPCSTR lpszPathName, LPSTR lpszTitle, UINT nMax);
LPCSTR AfxFindExtension(LPCSTR lpszPathName);
BOOL AfxComparePath(LPCSTR lpszPath1, LPCSTR lpszPath2);

// ---------------------------------------------------------------------------
// Framework try-blocks

AfxExceptionLink** AfxGetExceptionContext();
// Pops the innermost link of this thread and deletes the exception it holds.
void AfxTryCleanup();

// ---------------------------------------------------------------------------
// Time: signed 64-bit seconds since 1970-01-01 00:00 UTC.

class CTime
{
public:
    CTime() = default;
    explicit CTime(std::int64_t time) : m_time(time) {}
    // Local date and time; throws the integer 0x80000003 on a bad date.
    // Years before 1900 give 0.
    CTime(const QDateTime& dateTime, int nDST = -1);

    static CTime GetCurrentTime();
    std::int64_t GetTime() const { return m_time; }

    CTime operator-(std::int64_t seconds) const { return CTime(m_time - seconds); }
    bool operator<(const CTime& other) const { return m_time < other.m_time; }
    bool operator<=(const CTime& other) const { return m_time <= other.m_time; }
    bool operator==(const CTime& other) const { return m_time == other.m_time; }

private:
    std::int64_t m_time = 0;
};

} // namespace bv

// Framework try-blocks. A handler receives the exception pointer; leaving
// END_CATCH deletes it unless the handler rethrew it with THROW_LAST.
#define TRY                                   \
    {                                         \
        ::bv::AfxExceptionLink _afxExcLink;   \
        try {
#define CATCH(class_name, e)                  \
        }                                     \
        catch (class_name * e) {              \
            _afxExcLink.m_pException = e;
#define AND_CATCH(class_name, e)              \
        }                                     \
        catch (class_name * e) {              \
            _afxExcLink.m_pException = e;
#define END_CATCH                             \
        }                                     \
    }
#define CATCH_ALL(e) CATCH(::bv::CException, e)
#define AND_CATCH_ALL(e) AND_CATCH(::bv::CException, e)
#define END_CATCH_ALL END_CATCH
#define THROW(e) throw e
#define THROW_LAST()                          \
    do {                                      \
        _afxExcLink.m_pException = nullptr;   \
        throw;                                \
    } while (0)
