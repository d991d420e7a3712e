// The window layer's registrations with the runtime.
#include "WndServices.h"

#include "Threads/WinThread.h"
#include "Wnd.h"

#include <QWidget>

namespace bv {

LRESULT WindowObjectServices::CallWindowProc(CWnd* pWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return pWnd ? pWnd->WindowProc(message, wParam, lParam) : 0;
}

BOOL WindowObjectServices::PreTranslateThreadMessage(MSG* pMsg)
{
    CWinThread* pThread = AfxGetThread();
    return (pThread && pMsg) ? pThread->DispatchThreadMessageEx(pMsg) : FALSE;
}

BOOL WindowObjectServices::PreTranslateMessage(CWnd* pWnd, MSG* pMsg)
{
    return pWnd ? pWnd->PreTranslateMessage(pMsg) : FALSE;
}

CWnd* WindowObjectServices::WindowFromWidget(QWidget* pWidget)
{
    return CWnd::FromHandlePermanent(pWidget);
}

QWidget* WindowObjectServices::WidgetOfWindow(CWnd* pWnd)
{
    return pWnd ? pWnd->m_hWnd : nullptr;
}

CWnd* WindowObjectServices::TopLevelParentOf(CWnd* pWnd)
{
    return pWnd ? pWnd->GetTopLevelParent() : nullptr;
}

void AfxRefreshCursorAfterCommand(CCmdTarget* pTarget)
{
    // The class test has to pass before the static_cast below: only a target derived from CWnd may
    // be treated as one.
    if (!pTarget || !pTarget->IsKindOf(RUNTIME_CLASS(CWnd)))
        return;
    if (CWnd::GetCapture())
        return;
    auto* pWnd = static_cast<CWnd*>(pTarget);
    constexpr UINT kHitClient = 1;
    // Passes the window itself as the one under the cursor, with the client hit code and 0 for the
    // mouse message, since no mouse event caused this call.
    pWnd->OnSetCursor(pWnd, kHitClient, 0);
}

void AfxRegisterWindowLayer()
{
    // A local static outlives the call, so the registered pointer stays valid, and a second call
    // registers the same object again.
    static WindowObjectServices services;
    AfxSetWindowServices(&services);
    AfxSetCommandCursorHook(&AfxRefreshCursorAfterCommand);
}

} // namespace bv
