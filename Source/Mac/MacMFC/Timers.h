// Window timers (OnTimer on the GUI thread) and the periodic multimedia
// timer (a plain callback on a thread of its own).
#pragma once

#include "AfxTypes.h"
#include "Threads/MacThread.h"
#include "WinApi/SystemFunctions.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class QTimer;

namespace bv {

class CWnd;

using TIMERPROC = void (*)(HWND hWnd, UINT uMsg, UINT_PTR idEvent, DWORD dwTime);

class CMacTimer
{
public:
    virtual ~CMacTimer() = default;
    virtual BOOL Start(UINT nFirstDelay, UINT nPeriod) = 0;
    virtual BOOL Stop() = 0;
    virtual void Fire() = 0;
};

// One timer of a window. Its timeouts are posted as tasks that call the
// window's OnTimer only while this object is alive.
class CWndTimer : public QObject, public CMacTimer
{
public:
    CWndTimer(CWnd* pWnd, int nID);
    ~CWndTimer() override;

    // (Re)starts a repeating Qt timer with the period; the first delay is
    // the period too.
    BOOL Start(UINT nFirstDelay, UINT nPeriod) override;
    BOOL Start(UINT nPeriod) { return Start(nPeriod, nPeriod); }
    BOOL Stop() override;
    void Fire() override { OnTimeout(); }
    void OnTimeout();

    CWnd* GetWindow() const { return m_pWnd; }
    int GetID() const { return m_nID; }
    bool IsRunning() const { return m_pTimer != nullptr; }
    int GetPeriod() const;
    void SetTimerProc(TIMERPROC pfn) { m_pfnTimerProc = pfn; }
    TIMERPROC GetTimerProc() const { return m_pfnTimerProc; }

private:
    CWnd* m_pWnd;
    int m_nID;
    TIMERPROC m_pfnTimerProc = nullptr;
    QTimer* m_pTimer = nullptr;
    // Queued timeouts hold it weakly; it dies with this object.
    std::shared_ptr<CWnd*> m_token;
};

class CMultimediaTimerThread;

// A periodic timer whose callback runs on its own thread, on a fixed grid
// of deadlines one period apart (ticks missed by a slow callback are
// skipped). Deleting it stops the ticks; once the destructor returns no
// callback is running or will run.
class CMultimediaTimer : public CMacTimer
{
public:
    CMultimediaTimer();
    ~CMultimediaTimer() override;

    // Only TIME_PERIODIC is accepted. Starts the timer's thread; raises
    // std::system_error when no thread can be made.
    BOOL StartPeriodic(UINT uPeriod, UINT uResolution, LPTIMECALLBACK fptc, DWORD_PTR dwUser, UINT fuEvent);
    // The tick loop; runs on the timer's thread until stopped.
    BOOL Start(UINT nFirstDelay, UINT nPeriod) override;
    // Ends the ticking (a callback under way finishes).
    BOOL Stop() override;
    void Fire() override;

    bool IsRunning() const;
    UINT GetPeriod() const;

    // State shared with the timer's thread, so the thread can finish safely
    // when the timer is deleted from its own callback.
    struct Shared;

private:
    CMultimediaTimer(const CMultimediaTimer&) = delete;
    CMultimediaTimer& operator=(const CMultimediaTimer&) = delete;

    CMultimediaTimerThread* m_pThread = nullptr;
    std::shared_ptr<Shared> m_shared;
};

class CMultimediaTimerThread : public CMacThread
{
public:
    explicit CMultimediaTimerThread(std::shared_ptr<CMultimediaTimer::Shared> shared);
    // Waits for Run to finish (unless called from Run's own thread), so the
    // thread never calls into a half-destroyed object.
    ~CMultimediaTimerThread() override;
    void Run() override;

private:
    std::shared_ptr<CMultimediaTimer::Shared> m_shared;
};

// Makes timeSetEvent / timeKillEvent use CMultimediaTimer. Done at start-up;
// calling it again is harmless.
void RegisterMultimediaTimerEngine();

} // namespace bv
