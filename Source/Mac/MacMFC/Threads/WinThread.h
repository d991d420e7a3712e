// The thread object of the GUI thread. The application object is its only
// instance; the event loop is Qt's.
#pragma once

#include "AfxCmdTarget.h"
#include "AfxGlobals.h"

namespace bv {

class CWnd;
class CFrameWnd;

class CWinThread : public CCmdTarget
{
    DECLARE_DYNAMIC(CWinThread)

public:
    CWinThread();
    ~CWinThread() override;

    virtual BOOL InitInstance();
    // Runs the Qt event loop; answers 1 whatever it returned.
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Count above 0: FALSE at once. Otherwise sends the idle update (0x0363)
    // to the main window and the other frames (applying their pending show
    // commands), then answers TRUE only for a negative count.
    virtual BOOL OnIdle(LONG lCount);
    virtual BOOL IsIdleMessage(MSG* pMsg);
    virtual int ExitInstance();
    // The active-window override, else the main window, else the window of
    // the application's active Qt window.
    virtual CWnd* GetMainWnd();
    // Destroys the object when m_bAutoDelete is set.
    virtual void Delete();

    // Start-up step of the application's InitInstance; answers TRUE.
    BOOL BaseInitInstance();
    // Offers a window-less message to the thread's message maps: handlers
    // bound with ON_MESSAGE (or, from 0xC000 on, registered-message entries
    // whose signature field points at the registered number).
    BOOL DispatchThreadMessageEx(MSG* pMsg);

    CFrameWnd* m_pMainWnd = nullptr;
    CWnd* m_pActiveWnd = nullptr;
    BOOL m_bAutoDelete = TRUE;

    // How the thread object reaches frames. An empty entry means the frame
    // object itself and the global frame list; tests put fakes here.
    struct WindowHooks
    {
        // The CWnd part of a frame.
        CWnd* (*frameAsWindow)(CFrameWnd* pFrame) = nullptr;
        // Calls visit for every frame of the global frame list, from its
        // head, with the frame's pending show command (-1: none).
        void (*forEachFrame)(void (*visit)(CWnd* pFrame, int& nShowDelay, void* context), void* context) = nullptr;
    };
    // Returns the hooks it replaces.
    static WindowHooks SetWindowHooks(const WindowHooks& hooks);
    static const WindowHooks& GetWindowHooks();
};

} // namespace bv
