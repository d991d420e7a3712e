// The progress facility of long jobs: a job runs on a worker thread while the
// "Please wait" dialog runs modally on the GUI thread. The job reports a text,
// a position divided among nested sub-ranges, and reads the cancel flag.
#pragma once

#include "ProgressDlg.h"
#include "Threads/MacThread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace bv {

class CProgressInterface;
class CMultithreadProgress;

// The worker thread of a CProgressInterface.
class CMacProgressThread : public CMacThread
{
public:
    ~CMacProgressThread() noexcept(false) override = default;
    void Run() override;

    CProgressInterface* m_pOwner = nullptr;
};

// The coordinating thread of a CMultithreadProgress.
class CMProgressThread : public CMacThread
{
public:
    ~CMProgressThread() noexcept(false) override = default;
    void Run() override;

    CMultithreadProgress* m_pOwner = nullptr;
};

class CProgressInterface : public CProgressDlg
{
public:
    using Job = std::function<bool(CProgressInterface*)>;
    using Callback = int (*)(CProgressInterface* pProgress, void* pUserData);

    CProgressInterface(const Job& job, bool bFlag);
    CProgressInterface(Callback pfnCallback, void* pUserData, bool bFlag);
    ~CProgressInterface() override;

    // Runs the job behind the dialog (or inline, see s_bRunInline); 1 when
    // the job succeeded, 0 when it failed, threw or was empty. Called once,
    // on the GUI thread.
    int Run();

    void SetText(const CString& text);
    // A missing string gives the empty text.
    void SetTextId(UINT nID);

    // Divides the current part into nParts parts (fewer than 1 counts as 1).
    void BeginSubRange(int nParts);
    // Back to the position the matching BeginSubRange started at; the shown
    // position stays. Nothing happens without an open sub-range.
    void EndSubRange();
    double Step(int nParts);
    double SetStep(int nIndex);

    void Cancel() { m_bCancelled.store(true); }
    bool IsCancelled() const { return m_bCancelled.load(); }
    void Reset();

    // Any thread.
    double GetWorkingPosition() const { return m_dWorkingPosition.load(); }
    bool GetFlag() const { return m_bFlag; }
    int GetResult() const { return m_nResult.load(); }

    // While true (GUI thread only), Run executes jobs on the calling thread
    // without a dialog.
    static bool s_bRunInline;

private:
    friend class CMacProgressThread;

    struct SubRange
    {
        double dWorkingPosition;
        double dStep;
        double dBase;
        int nPartCount;
        int nPartIndex;
    };

    double Publish();

    std::unique_ptr<CMacProgressThread> m_pThread;
    std::atomic<double> m_dWorkingPosition{0.0};
    double m_dStep = 1.0;
    double m_dBase = 0.0;
    int m_nPartCount = 1;
    int m_nPartIndex = 0;
    std::vector<SubRange> m_stack;
    std::atomic<int> m_nResult{0};
    Job m_job;
    bool m_bFlag = true;
};

class CMultithreadProgress : public CMultithreadProgressDlg, public CMultithreadProgressOwner
{
public:
    using Callback = int (*)(CMultithreadProgress* pProgress, void* pUserData);

    CMultithreadProgress(int nWorkers, int nTotal, Callback pfnCallback, void* pUserData);
    ~CMultithreadProgress() override;

    // Starts the coordinating thread and runs the dialog; returns the
    // callback's result (0 when it threw or there is none).
    int Run();

    void ResetChild(int nIndex);
    void CancelAll() override;
    // (units done + sum of the children's working positions) / total;
    // 0 while the total is not positive.
    double GetOverallPosition() override;
    void SetTextId(UINT nID);
    bool IsCancelled() const { return m_bCancelled.load(); }

    int GetWorkerCount() const { return m_nWorkers; }
    CProgressInterface* GetChild(int nIndex) const;

    // Read and written by the job.
    std::atomic<int> m_nTotal{1};
    std::atomic<int> m_nUnitsDone{0};
    std::vector<std::unique_ptr<CProgressInterface>> m_children;

private:
    friend class CMProgressThread;

    int m_nWorkers = 0;
    std::unique_ptr<CMProgressThread> m_pThread;
    std::atomic<int> m_nResult{0};
    Callback m_pfnCallback = nullptr;
    void* m_pUserData = nullptr;
};

} // namespace bv
