/*
 * Runs a thread object's message and idle work on top of the Qt event loop. Run enters the loop;
 * OnIdle refreshes command states in the main window and then in the other frames, carrying out
 * their delayed show or hide. Frames are reached through replaceable hooks, or through the
 * CFrameWnd list when none are set. Thread messages are matched against the message maps, and
 * window messages can be offered to a chain of parents before normal handling.
 */
#include "Threads/WinThread.h"

#include "FrameWnd.h"
#include "Timers.h"
#include "WinApi/SystemFunctions.h"
#include "WinApi/WindowFunctions.h"
#include "Wnd.h"

#include <QApplication>
#include <QWidget>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace bv {

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

namespace winthread_detail {
constexpr const char* kModule = "Source/Mac/MacMFC/Threads/WinThread";

CWinThread::WindowHooks& hooks()
{
    static CWinThread::WindowHooks s_hooks;
    return s_hooks;
}
} // namespace winthread_detail

// Hands back a copy of the earlier hooks so that the caller can put them back.
CWinThread::WindowHooks CWinThread::SetWindowHooks(const WindowHooks& hooks)
{
    WindowHooks previous = winthread_detail::hooks();
    winthread_detail::hooks() = hooks;
    return previous;
}

const CWinThread::WindowHooks& CWinThread::GetWindowHooks()
{
    return winthread_detail::hooks();
}

CWinThread::CWinThread()
{
    // Clears the thread's message record, so no earlier message is taken for the current or last
    // one.
    _AFX_THREAD_STATE* pState = AfxGetThreadState();
    pState->m_msgCur.message = 0;
    pState->m_nMsgLast = 0;
    // The cursor position needs a GUI application.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QPoint pos = QCursor::pos();
        pState->m_ptCursorLast = CPoint(pos.x(), pos.y());
    }
    // The periodic timer engine behind timeSetEvent.
    RegisterMultimediaTimerEngine();
    ReportNotImplementedAt(winthread_detail::kModule, 57);
}

CWinThread::~CWinThread()
{
    ReportNotImplemented("tags: event loop message timer", winthread_detail::kModule, 82);
}

BOOL CWinThread::InitInstance()
{
    return FALSE;
}

BOOL CWinThread::BaseInitInstance()
{
    ReportNotImplementedAt(winthread_detail::kModule, 530);
    return TRUE;
}

int CWinThread::Run()
{
    QCoreApplication::exec();
    return 1;
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg)
{
    return AfxInternalPreTranslateMessage(pMsg);
}

namespace winthread_detail {
struct IdlePass
{
    CWnd* pMainWnd;
};

void idleUpdate(CWnd* pWnd)
{
    // What AfxCallWndProc does for a window, without needing the services.
    pWnd->WindowProc(WM_IDLEUPDATECMDUI, 1, 0);
    // The window goes first, then its descendants at all depths. The 1 asks for commands without a
    // handler to be disabled.
    pWnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, 1, 0, TRUE);
}

// nShowDelay is -1 when nothing is pending, 0 for a pending hide, and above 0 for a pending show
// command. A hide comes before the update and a show after it, so with 5 the frame's commands are
// refreshed first and ShowWindow(5) follows.
void idleFrame(CWnd* pFrame, int& nShowDelay, void* context)
{
    const auto* pass = static_cast<const IdlePass*>(context);
    // OnIdle has already updated the main window, so it is skipped here.
    if (!pFrame || !pFrame->m_hWnd || pFrame == pass->pMainWnd)
        return;
    const int nShow = nShowDelay;
    if (nShow == 0)
        pFrame->ShowWindow(0);
    if (pFrame->IsWindowVisible() || nShow >= 0)
        idleUpdate(pFrame);
    if (nShow > 0)
        pFrame->ShowWindow(nShow);
    // Marks the request as done; otherwise the next idle pass would repeat it.
    nShowDelay = -1;
}
} // namespace winthread_detail

namespace winthread_detail {
// The frame's CWnd part: the registered hook, else the frame object itself.
CWnd* frameWindow(CFrameWnd* pFrame)
{
    if (!pFrame)
        return nullptr;
    if (hooks().frameAsWindow)
        return hooks().frameAsWindow(pFrame);
    return pFrame;
}

void forEachFrame(void (*visit)(CWnd* pFrame, int& nShowDelay, void* context), void* context)
{
    if (hooks().forEachFrame) {
        hooks().forEachFrame(visit, context);
        return;
    }
    for (CFrameWnd* pFrame = CFrameWnd::GetFirstFrame(); pFrame;) {
        // The next frame is fetched before the visit, because the visit may destroy the current
        // one.
        CFrameWnd* pNext = pFrame->m_pNextFrameWnd;
        visit(pFrame, pFrame->m_nShowDelay, context);
        pFrame = pNext;
    }
}
} // namespace winthread_detail

BOOL CWinThread::OnIdle(LONG lCount)
{
    // The whole update happens in one pass, so positive counts have nothing left to do.
    if (lCount > 0)
        return FALSE;
    CWnd* pMainWnd = winthread_detail::frameWindow(m_pMainWnd);
    if (pMainWnd && pMainWnd->m_hWnd)
        winthread_detail::idleUpdate(pMainWnd);
    winthread_detail::IdlePass pass{pMainWnd};
    winthread_detail::forEachFrame(&winthread_detail::idleFrame, &pass);
    // Count 0 does the full pass and answers FALSE; only a negative count answers TRUE.
    return lCount < 0;
}

BOOL CWinThread::IsIdleMessage(MSG* /*pMsg*/)
{
    return FALSE;
}

int CWinThread::ExitInstance()
{
    return 0;
}

CWnd* CWinThread::GetMainWnd()
{
    // The active window wins over the main window; Qt's active window is the last resort and needs
    // a QApplication.
    if (m_pActiveWnd)
        return m_pActiveWnd;
    if (m_pMainWnd)
        return winthread_detail::frameWindow(m_pMainWnd);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    return CWnd::FromHandle(QApplication::activeWindow());
}

void CWinThread::Delete()
{
    // The object may be gone after this call, so callers must not touch it again. Auto-delete
    // requires an object made with new.
    if (m_bAutoDelete)
        delete this;
}

BOOL CWinThread::DispatchThreadMessageEx(MSG* pMsg)
{
    if (!pMsg)
        return FALSE;
    // Starts at the most derived class, so its entry wins over one in a base class.
    for (const MessageMap* pMap = GetMessageMap(); pMap; pMap = pMap->pBaseMap) {
        const MessageMapEntry* lpEntry = nullptr;
        if (pMsg->message < 0xC000) {
            lpEntry = AfxFindMessageEntry(pMap->lpEntries, pMsg->message, 0, 0);
        } else {
            // Registered messages get their number at run time. Their entries all carry 0xC000,
            // and nSig holds the address of the variable with the real number, so that is what
            // must be compared.
            for (const MessageMapEntry* p = pMap->lpEntries; p && static_cast<UINT>(p->nSig) != 0; ++p) {
                if (p->nMessage == 0xC000 && *reinterpret_cast<const UINT*>(p->nSig) == pMsg->message) {
                    lpEntry = p;
                    break;
                }
            }
        }
        // The first match decides: an entry with another signature ends the search with FALSE,
        // without trying base maps. Registered messages skip the signature test because their nSig
        // is an address.
        if (lpEntry) {
            // Only the (wParam, lParam) and argument-less forms fit here.
            if (pMsg->message >= 0xC000 || static_cast<UINT>(lpEntry->nSig) == AfxSig_lwl)
                lpEntry->handler.call.pfn_l_w_l(this, pMsg->wParam, pMsg->lParam);
            else if (static_cast<UINT>(lpEntry->nSig) == AfxSig_vv)
                lpEntry->handler.call.pfn(this);
            else
                return FALSE;
            return TRUE;
        }
    }
    return FALSE;
}

// ---------------------------------------------------------------------------
// Pre-translation helpers of CWnd

BOOL CWnd::WalkPreTranslateTree(QWidget* hWndStop, MSG* pMsg)
{
    if (!pMsg)
        return FALSE;
    // Goes from the target window up through its parents, passing over those without a permanent
    // CWnd. The stop test comes last, so hWndStop itself still gets its turn. If it is not among
    // the parents, the walk ends at the top.
    for (QWidget* hWnd = pMsg->hwnd; hWnd; hWnd = ::bv::GetParent(hWnd)) {
        if (CWnd* pWnd = CWnd::FromHandlePermanent(hWnd)) {
            if (pWnd->PreTranslateMessage(pMsg))
                return TRUE;
        }
        if (hWnd == hWndStop)
            break;
    }
    return FALSE;
}

BOOL CWnd::FilterToolTipMessage(MSG* /*pMsg*/)
{
    // There are no tool tips to relay keyboard and mouse messages to.
    return FALSE;
}

} // namespace bv
