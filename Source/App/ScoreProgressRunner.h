// Runs the score model's jobs (reading a score file, finding moved page
// images) behind the application's progress dialog.
#pragma once

#include "Recognition/Job/RecogJob.h"
#include "Score/Model/ScoreServices.h"

#include <functional>

namespace bv {

class CProgressInterface;

namespace scoreprogress {

// The calls of a score job on the dialog that runs it.
class ProgressCalls : public IScoreProgress
{
public:
    explicit ProgressCalls(CProgressInterface* pProgress) : m_pProgress(pProgress) {}
    void BeginSubRange(int nParts) override;
    void Step(int nParts) override;
    void EndSubRange() override;
    bool IsCancelled() const override;

private:
    CProgressInterface* m_pProgress;
};

} // namespace scoreprogress

class CScoreProgressRunner : public IScoreProgressRunner
{
public:
    // A CProgressInterface with the text runs the job; its answer is the
    // job's.
    bool Run(const CString& strText, const ScoreProgressJob& job) override;
};

// Makes the application's runner the score model's (once the application
// object exists); the removal puts back none.
void InstallScoreProgressRunner();
// Runs a recognition job behind the multi-worker progress dialog
// (CMultithreadProgress) with the workers and total; the job's answer.
bool RunRecognitionWorkers(int nWorkers, int nTotal, const std::function<bool(IRecogWorkerProgress*)>& job);
void RemoveScoreProgressRunner();

} // namespace bv
