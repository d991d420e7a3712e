/*
 * Holds one module record for the process, one state record per thread, and three hooks that other
 * layers fill in. The window, message-box and thread functions read a hook at call time and fall
 * back to a default while it is empty. Framework try-blocks form a stack linked through the thread
 * record: construction pushes a link, and AfxTryCleanup or the link's destructor pops it. The
 * text, path and time helpers store nothing in these records.
 */
#include "AfxGlobals.h"

#include "AfxExceptions.h"
#include "AfxString.h"
#include "WinApi/FileFunctions.h"
#include "WinApi/SystemFunctions.h"

#include <QDateTime>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <strings.h>
#include <system_error>
#include <vector>

namespace bv {

namespace afx_globals_detail {

AFX_MODULE_STATE g_moduleState;
// Each thread gets its own record, so the try-block chain in m_pLinkTop is changed without a lock,
// and a link must be popped on the thread that pushed it.
thread_local _AFX_THREAD_STATE t_threadState;

std::atomic<AfxWindowServices*> g_windowServices{nullptr};
std::atomic<AfxMessageBoxHandler> g_messageBoxHandler{nullptr};
std::atomic<AfxThreadProvider> g_threadProvider{nullptr};

// Argument number of a placeholder character after '%', or -1.
int PlaceholderIndex(char ch)
{
    // '1' to '9' give 0 to 8 and 'A' to 'Z' give 9 to 34, so %A is the tenth argument. Anything
    // else, including '0', lower-case letters and the terminator, gives -1, and the '%' stays
    // ordinary text.
    if (ch >= '1' && ch <= '9')
        return ch - '1';
    if (ch >= 'A' && ch <= 'Z')
        return ch - 'A' + 9;
    return -1;
}

} // namespace afx_globals_detail

using namespace afx_globals_detail;

_AFX_THREAD_STATE::~_AFX_THREAD_STATE() = default;

AFX_MODULE_STATE* AfxGetModuleState()
{
    return &g_moduleState;
}

_AFX_THREAD_STATE* AfxGetThreadState()
{
    return &t_threadState;
}

// ---------------------------------------------------------------------------
// Seams

void AfxSetWindowServices(AfxWindowServices* pServices)
{
    g_windowServices.store(pServices);
}

AfxWindowServices* AfxGetWindowServices()
{
    return g_windowServices.load();
}

void AfxSetMessageBoxHandler(AfxMessageBoxHandler handler)
{
    g_messageBoxHandler.store(handler);
}

AfxMessageBoxHandler AfxGetMessageBoxHandler()
{
    return g_messageBoxHandler.load();
}

void AfxSetThreadProvider(AfxThreadProvider provider)
{
    g_threadProvider.store(provider);
}

// ---------------------------------------------------------------------------
// Application and windows

CWnd* AfxGetMainWnd()
{
    return AfxGetModuleState()->m_pMainWnd;
}

CWinThread* AfxGetThread()
{
    // Read once into a local, so a provider removed by another thread between the test and the
    // call cannot turn into a null call.
    AfxThreadProvider provider = g_threadProvider.load();
    return provider ? provider() : nullptr;
}

LRESULT AfxCallWndProc(CWnd* pWnd, QWidget* /*hWnd*/, UINT message, WPARAM wParam, LPARAM lParam)
{
    AfxWindowServices* services = AfxGetWindowServices();
    if (!pWnd || !services)
        return 0;
    return services->CallWindowProc(pWnd, message, wParam, lParam);
}

BOOL AfxInternalPreTranslateMessage(MSG* pMsg)
{
    AfxWindowServices* services = AfxGetWindowServices();
    if (!pMsg || !services)
        return FALSE;

    // Only a message without a target window goes to the thread's maps, and only once an
    // application object is recorded.
    if (AfxGetModuleState()->m_pCurrentWinApp && !pMsg->hwnd) {
        if (services->PreTranslateThreadMessage(pMsg))
            return TRUE;
    }

    CWnd* pMainWnd = AfxGetMainWnd();
    QWidget* mainWidget = pMainWnd ? services->WidgetOfWindow(pMainWnd) : nullptr;
    // Offers the message from the target widget outwards; the first window that handles it ends
    // the search. The main window is compared after its own turn, so it still sees the message
    // before the walk stops.
    for (QWidget* widget = pMsg->hwnd; widget; widget = widget->parentWidget()) {
        if (CWnd* pWnd = services->WindowFromWidget(widget)) {
            if (services->PreTranslateMessage(pWnd, pMsg))
                return TRUE;
        }
        if (widget == mainWidget)
            break;
    }

    // A target under another top-level window leads to one more offer, to the main window, whose
    // answer is final.
    if (pMainWnd && pMsg->hwnd) {
        CWnd* pWnd = services->WindowFromWidget(pMsg->hwnd);
        if (pWnd && services->TopLevelParentOf(pWnd) != pMainWnd)
            return services->PreTranslateMessage(pMainWnd, pMsg);
    }
    return FALSE;
}

LPCSTR AfxRegisterWndClass(UINT, LPCVOID, LPCVOID, LPCVOID)
{
    return "";
}

void AfxSetWindowText(QWidget* hWnd, LPCSTR text)
{
    if (hWnd)
        hWnd->setWindowTitle(QString::fromUtf8(text ? text : ""));
}

BOOL AfxIsClassName(QWidget* hWnd, LPCSTR className)
{
    char buffer[32] = {};
    if (AfxWindowServices* services = AfxGetWindowServices()) {
        services->GetClassName(hWnd, buffer, static_cast<int>(sizeof(buffer)));
        buffer[sizeof(buffer) - 1] = '\0';
    }
    return className && strcasecmp(buffer, className) == 0 ? TRUE : FALSE;
}

BOOL AfxModifyStyle(QWidget* hWnd, int nStyleOffset, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    AfxWindowServices* services = AfxGetWindowServices();
    if (!services)
        return FALSE;
    const DWORD oldStyle = static_cast<DWORD>(services->GetWindowLong(hWnd, nStyleOffset));
    // Removal comes before adding, so a bit in both masks ends up set: old 0x5, remove 0x1, add
    // 0x3 gives 0x4 | 0x3 = 0x7.
    const DWORD newStyle = (oldStyle & ~dwRemove) | dwAdd;
    if (newStyle == oldStyle)
        return FALSE;
    services->SetWindowLong(hWnd, nStyleOffset, static_cast<LONG>(newStyle));
    if (nFlags != 0)
        services->SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, nFlags | 0x0017);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Message boxes

int AfxMessageBox(LPCSTR text, UINT nType, UINT nIDHelp)
{
    AfxMessageBoxHandler handler = AfxGetMessageBoxHandler();
    return handler ? handler(text ? text : "", nType, nIDHelp) : 0;
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp)
{
    CString text;
    if (!text.LoadString(nIDPrompt))
        text.Empty();
    if (nIDHelp == static_cast<UINT>(-1))
        nIDHelp = nIDPrompt;
    return AfxMessageBox(text.GetString(), nType, nIDHelp);
}

// ---------------------------------------------------------------------------
// Resource texts

void AfxFormatStrings(CString& rString, LPCSTR lpszFormat, LPCSTR const* rglpsz, int nString)
{
    if (!lpszFormat) {
        rString.Empty();
        return;
    }
    auto argument = [&](int index) -> LPCSTR {
        return (index < nString && rglpsz) ? rglpsz[index] : nullptr;
    };

    // The first pass only measures, so the length limit is checked before memory is reserved. It
    // must branch exactly like the second pass. For "%1 of %2" with "3" and "10" it counts 1 + 4 +
    // 2 = 7.
    std::size_t total = 0;
    for (LPCSTR p = lpszFormat; *p; ++p) {
        int index = p[0] == '%' ? PlaceholderIndex(p[1]) : -1;
        if (index < 0) {
            ++total;
            continue;
        }
        ++p;
        if (index < nString) {
            LPCSTR arg = argument(index);
            total += arg ? std::strlen(arg) : 0;
        } else {
            total += 1;
        }
    }
    if (total > static_cast<std::size_t>(INT_MAX - 1))
        throw std::length_error("formatted text too long");

    std::string out;
    out.reserve(total);
    for (LPCSTR p = lpszFormat; *p; ++p) {
        // At the end of the format p[1] is the terminator, so a lone trailing '%' is copied. There
        // is no escape for '%': "%%1" yields a '%' followed by argument 1.
        int index = p[0] == '%' ? PlaceholderIndex(p[1]) : -1;
        if (index < 0) {
            out.push_back(*p);
            continue;
        }
        ++p;
        // A number beyond nString prints '?', while a null argument within it prints nothing.
        if (index < nString) {
            if (LPCSTR arg = argument(index))
                out.append(arg);
        } else {
            out.push_back('?');
        }
    }
    // rString is written only here, so the format and arguments may point into its old text, and
    // the length error above leaves it unchanged.
    rString = CString(out.data(), static_cast<int>(out.size()));
}

void AfxFormatString1(CString& rString, UINT nIDS, LPCSTR lpsz1)
{
    CString format;
    if (!format.LoadString(nIDS))
        return;
    LPCSTR args[1] = {lpsz1};
    AfxFormatStrings(rString, format.GetString(), args, 1);
}

void AfxFormatString2(CString& rString, UINT nIDS, LPCSTR lpsz1, LPCSTR lpsz2)
{
    CString format;
    if (!format.LoadString(nIDS))
        return;
    LPCSTR args[2] = {lpsz1, lpsz2};
    AfxFormatStrings(rString, format.GetString(), args, 2);
}

BOOL AfxExtractSubString(CString& rString, LPCSTR lpszFullString, int iSubString, char chSep)
{
    if (!lpszFullString)
        return FALSE;
    // Each round drops one field and its separator: for "a\nb\nc" and index 1 the pointer ends on
    // "b". Running out of separators empties rString, unlike a null source, which leaves it alone.
    while (iSubString-- > 0) {
        lpszFullString = std::strchr(lpszFullString, chSep);
        if (!lpszFullString) {
            rString.Empty();
            return FALSE;
        }
        ++lpszFullString;
    }
    LPCSTR end = std::strchr(lpszFullString, chSep);
    std::size_t length = end ? static_cast<std::size_t>(end - lpszFullString) : std::strlen(lpszFullString);
    rString = CString(lpszFullString, static_cast<int>(length));
    return TRUE;
}

// ---------------------------------------------------------------------------
// Paths

BOOL AfxFullPath(LPSTR lpszPathOut, LPCSTR lpszFileIn)
{
    if (!lpszPathOut || !lpszFileIn)
        return FALSE;
    const std::size_t length = std::strlen(lpszFileIn);
    if (length > static_cast<std::size_t>(INT_MAX))
        throw std::system_error(EINVAL, std::generic_category());
    if (length == 0)
        return FALSE;

    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(lpszFileIn), ec);
    if (ec)
        return FALSE;
    // Dots are resolved on the text alone, with no disk access: "/a/b/../c" becomes "/a/c" even if
    // b is a symbolic link.
    const std::string text = full.lexically_normal().string();
    // Equality is refused too, because the terminator needs the last byte.
    if (text.size() >= static_cast<std::size_t>(MAX_PATH))
        return FALSE;
    std::memcpy(lpszPathOut, text.c_str(), text.size() + 1);
    return TRUE;
}

UINT AfxGetFileTitle(LPCSTR lpszPathName, LPSTR lpszTitle, UINT nMax)
{
    if (!lpszPathName)
        lpszPathName = "";
    std::string title(lpszPathName);
    std::size_t dot = title.rfind('.');
    if (dot != std::string::npos)
        title.erase(dot);
    std::size_t slash = title.rfind('/');
    if (slash != std::string::npos)
        title.erase(0, slash + 1);

    // Counts the terminator. For "report" this is 7: a buffer of 7 returns 0, a buffer of 4
    // receives "rep" and returns 7. A null or zero-sized buffer turns the call into a size query.
    const std::size_t needed = title.size() + 1;
    if (!lpszTitle || nMax == 0)
        return static_cast<UINT>(needed);
    const std::size_t copied = std::min<std::size_t>(title.size(), nMax - 1);
    std::memcpy(lpszTitle, title.data(), copied);
    lpszTitle[copied] = '\0';
    return needed <= nMax ? 0 : static_cast<UINT>(needed);
}

LPCSTR AfxFindExtension(LPCSTR lpszPathName)
{
    if (!lpszPathName)
        return "";
    LPCSTR dot = std::strrchr(lpszPathName, '.');
    return dot ? dot : lpszPathName + std::strlen(lpszPathName);
}

BOOL AfxComparePath(LPCSTR lpszPath1, LPCSTR lpszPath2)
{
    if (!lpszPath1 || !lpszPath2)
        return lpszPath1 == lpszPath2 ? TRUE : FALSE;
    return strcasecmp(lpszPath1, lpszPath2) == 0 ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Framework try-blocks

AfxExceptionLink::AfxExceptionLink()
    : m_uncaughtAtStart(std::uncaught_exceptions())
{
    // The count taken above is the destructor's baseline. A block opened while another exception
    // is already unwinding starts above zero and so is not mistaken for one left by a throw.
    AfxExceptionLink** head = AfxGetExceptionContext();
    m_pLinkPrev = *head;
    *head = this;
}

AfxExceptionLink::~AfxExceptionLink()
{
    AfxExceptionLink** head = AfxGetExceptionContext();
    if (*head != this)
        return; // already popped by AfxTryCleanup
    if (std::uncaught_exceptions() > m_uncaughtAtStart) {
        // Left by a throw from the handler: the caught exception may be the
        // one in flight, so it must not be deleted here.
        m_pException = nullptr;
    }
    AfxTryCleanup();
}

AfxExceptionLink** AfxGetExceptionContext()
{
    return &AfxGetThreadState()->m_pLinkTop;
}

void AfxTryCleanup()
{
    AfxExceptionLink** head = AfxGetExceptionContext();
    AfxExceptionLink* link = *head;
    if (!link)
        return;
    *head = link->m_pLinkPrev;
    // The link is off the chain and its pointer cleared before Delete runs, so a try-block opened
    // during deletion nests under the outer one and the exception is not deleted twice.
    if (CException* e = link->m_pException) {
        link->m_pException = nullptr;
        e->Delete();
    }
}

// ---------------------------------------------------------------------------
// CTime

CTime::CTime(const QDateTime& dateTime, int nDST)
{
    // Thrown as a plain unsigned value, so CATCH_ALL, which takes CException pointers, lets it
    // pass.
    constexpr unsigned kBadDate = BV_E_INVALIDARG;
    QDateTime local;
    SYSTEMTIME st{};
    if (!FileTimeToLocalFileTime(&dateTime, &local) || !FileTimeToSystemTime(&local, &st) || !local.isValid()) {
        m_time = 0;
        throw kBadDate;
    }
    if (st.wYear < 1900) {
        m_time = 0;
        return;
    }
    std::tm t{};
    t.tm_sec = st.wSecond;
    t.tm_min = st.wMinute;
    t.tm_hour = st.wHour;
    t.tm_mday = st.wDay;
    t.tm_mon = st.wMonth - 1;
    t.tm_year = st.wYear - 1900;
    // A negative value, the default, leaves it to _mktime64 to work out daylight saving for that
    // date.
    t.tm_isdst = nDST;
    const time64_t result = _mktime64(&t);
    if (result == -1)
        throw kBadDate;
    m_time = result;
}

CTime CTime::GetCurrentTime()
{
    return CTime(static_cast<std::int64_t>(_time64(nullptr)));
}

} // namespace bv
