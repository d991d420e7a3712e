/*
 * Adapts the application's progress dialogs to the interfaces that score and recognition jobs are
 * written against. A job gets an adapter that forwards its calls to the dialog running it, and its
 * bool answer travels back through the dialog's Run as 1 or another value. The adapters live only
 * as long as the job's call, so a job must not keep their pointers.
 */
#include "ScoreProgressRunner.h"

#include "GuiThreadMessageBox.h"
#include "Progress.h"

#include <map>
#include <memory>
#include <mutex>

namespace bv {

namespace scoreprogress {

void ProgressCalls::BeginSubRange(int nParts)
{
    m_pProgress->BeginSubRange(nParts);
}

void ProgressCalls::Step(int nParts)
{
    m_pProgress->Step(nParts);
}

void ProgressCalls::EndSubRange()
{
    m_pProgress->EndSubRange();
}

bool ProgressCalls::IsCancelled() const
{
    return m_pProgress->IsCancelled();
}

// One instance, built on first use; its fixed address is what the removal compares against.
CScoreProgressRunner& Runner()
{
    static CScoreProgressRunner runner;
    return runner;
}

// The multi-worker dialog as a recognition job sees it.
class WorkerCalls : public IRecogWorkerProgress
{
public:
    explicit WorkerCalls(CMultithreadProgress* pProgress) : m_pProgress(pProgress) {}
    int GetWorkerCount() const override { return m_pProgress->GetWorkerCount(); }
    IScoreProgress* GetWorker(int nIndex) override
    {
        CProgressInterface* pChild = m_pProgress->GetChild(nIndex);
        if (!pChild)
            return nullptr;
        // The lock guards the map, as workers may ask from several threads. A child gets its
        // adapter on the first request and the same one afterwards; the map owns it, so callers
        // must not delete it.
        std::lock_guard<std::mutex> lock(m_mutex);
        std::unique_ptr<ProgressCalls>& pCalls = m_workers[pChild];
        if (!pCalls)
            pCalls = std::make_unique<ProgressCalls>(pChild);
        return pCalls.get();
    }
    void SetWorkerText(int nIndex, const CString& strText) override
    {
        if (CProgressInterface* pChild = m_pProgress->GetChild(nIndex))
            pChild->SetText(strText);
    }
    void UnitDone() override { ++m_pProgress->m_nUnitsDone; }
    bool IsCancelled() const override { return m_pProgress->IsCancelled(); }
    void CancelAll() override { m_pProgress->CancelAll(); }
    void ResetWorker(int nIndex) override { m_pProgress->ResetChild(nIndex); }
    void SetTextId(UINT nID) override { m_pProgress->SetTextId(nID); }
    // Puts the count back to 0 of 1 before the restart, so the closing phase runs as a single
    // unit: one UnitDone completes it. Child 0 is reset to show that work.
    void BeginFinishing() override
    {
        m_pProgress->m_nUnitsDone = 0;
        m_pProgress->m_nTotal = 1;
        m_pProgress->Restart();
        m_pProgress->ResetChild(0);
    }
    int Ask(const CString& strText, const CString& strCaption) override
    {
        return MessageBoxOnGuiThread(strText.GetString(), strCaption.GetString());
    }

private:
    CMultithreadProgress* m_pProgress;
    std::mutex m_mutex;
    std::map<CProgressInterface*, std::unique_ptr<ProgressCalls>> m_workers;
};

struct WorkerJob
{
    // Points at the caller's function without copying it, so that function must outlive the
    // dialog's Run.
    const std::function<bool(IRecogWorkerProgress*)>* pJob;
};

// Plain function with the signature the dialog takes; the job arrives through the untyped pointer,
// which must be a WorkerJob.
int runWorkerJob(CMultithreadProgress* pProgress, void* pUserData)
{
    const auto* pJob = static_cast<WorkerJob*>(pUserData);
    WorkerCalls calls(pProgress);
    return (*pJob->pJob)(&calls) ? 1 : 0;
}

} // namespace scoreprogress

bool RunRecognitionWorkers(int nWorkers, int nTotal, const std::function<bool(IRecogWorkerProgress*)>& job)
{
    if (!job)
        return false;
    scoreprogress::WorkerJob data{&job};
    CMultithreadProgress progress(nWorkers, nTotal, &scoreprogress::runWorkerJob, &data);
    return progress.Run() == 1;
}

bool CScoreProgressRunner::Run(const CString& strText, const ScoreProgressJob& job)
{
    if (!job)
        return false;
    CProgressInterface progress(
        [&job](CProgressInterface* pProgress) {
            scoreprogress::ProgressCalls calls(pProgress);
            return job(&calls);
        },
        true);
    progress.SetText(strText);
    return progress.Run() == 1;
}

void InstallScoreProgressRunner()
{
    SetScoreProgressRunner(&scoreprogress::Runner());
}

// Clears the slot only while it holds this runner; one installed by other code stays in place.
void RemoveScoreProgressRunner()
{
    if (GetScoreProgressRunner() == &scoreprogress::Runner())
        SetScoreProgressRunner(nullptr);
}

} // namespace bv
