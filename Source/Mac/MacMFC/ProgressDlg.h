// The "Please wait" progress dialog of long jobs and its multi-worker form.
// A worker thread reports through the position, message, done and cancel
// members; the dialog polls them every 500 ms on the GUI thread.
#pragma once

#include "Controls/Button.h"
#include "Controls/ProgressCtrl.h"
#include "Dialog.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace bv {

class CDataExchange;

class CProgressDlg : public CDialog
{
    DECLARE_DYNAMIC(CProgressDlg)
    DECLARE_MESSAGE_MAP()

public:
    enum { IDD = 309 };
    static constexpr UINT_PTR kProgressTimer = 17;
    static constexpr UINT kProgressPeriod = 500;
    // Controls of the form.
    static constexpr int IDC_PROGRESS = 2042;
    static constexpr int IDC_ELAPSED = 2049;
    static constexpr int IDC_REMAINING = 2050;
    static constexpr int IDC_TOTAL = 2051;
    static constexpr int IDC_MESSAGE = 2052;

    explicit CProgressDlg(CWnd* pParentWnd = nullptr);
    ~CProgressDlg() override;

    BOOL OnInitDialog() override;
    // Enter does not close the dialog.
    void OnOK() override {}
    // Raises the cancel flag and disables the button; the dialog stays up
    // until the job ends.
    void OnCancel() override;
    BOOL DestroyWindow() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // One tick of the poll timer.
    virtual void OnProgressTimer();

    void OnTimer(UINT_PTR nIDEvent) override;
    void OnWindowPosChanging(WINDOWPOS* lpwndpos) override;

    // Clock back to now, position 0. Any thread.
    void Restart();

    // The millisecond clock of the dialogs (GetTickCount unless replaced;
    // tests drive it). Returns the clock it replaces; null restores it.
    using TickSource = DWORD (*)();
    static TickSource SetTickSource(TickSource source);
    static DWORD CurrentTick();

    // Worker side: the message line to show from the next tick on. The text
    // is copied under a lock; the GUI thread alone touches m_strMessage.
    void SetProgressMessage(LPCSTR lpszMessage);
    // The text last handed over and not yet shown; FALSE when none waits.
    BOOL PeekProgressMessage(std::string& text) const;

    // ---- data --------------------------------------------------------------
    bool m_bDelayShow = true;
    CProgressCtrl m_progress;
    // Shared with the worker thread.
    std::atomic<double> m_dPosition{0.0};
    std::atomic<bool> m_bDone{false};
    std::atomic<DWORD> m_dwStartTime{0};
    std::atomic<bool> m_bCancelled{false};
    // GUI thread only.
    CString m_strElapsed;
    CString m_strRemaining;
    CString m_strTotal;
    CString m_strMessage;
    CButton m_btnCancel;

private:
    // Moves a waiting message into m_strMessage (GUI thread).
    void TakeProgressMessage();

    mutable std::mutex m_messageLock;
    std::string m_pendingMessage;
    bool m_bMessagePending = false;
};

// What the multi-worker dialog needs from the record that owns it (the
// multi-worker job object registers itself as owner).
class CMultithreadProgressOwner
{
public:
    // Fraction of the whole job done, 0.0 to 1.0.
    virtual double GetOverallPosition() = 0;
    // Raises the cancel flag of every worker and of the owner.
    virtual void CancelAll() = 0;

protected:
    ~CMultithreadProgressOwner() = default;
};

class CMultithreadProgressDlg : public CProgressDlg
{
    DECLARE_DYNAMIC(CMultithreadProgressDlg)

public:
    explicit CMultithreadProgressDlg(int nWorkerCount, CWnd* pParentWnd = nullptr);
    ~CMultithreadProgressDlg() override;

    void OnCancel() override;
    void OnProgressTimer() override;

    CMultithreadProgressOwner* m_pOwner = nullptr;
    // One null entry per worker.
    std::vector<void*> m_workerSlots;
};

} // namespace bv
