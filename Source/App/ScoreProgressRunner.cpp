#include "ScoreProgressRunner.h"

#include "Progress.h"

namespace bv {

namespace scoreprogress {

// The calls of a score job on the dialog that runs it.
class ProgressCalls : public IScoreProgress
{
public:
    explicit ProgressCalls(CProgressInterface* pProgress) : m_pProgress(pProgress) {}
    void BeginSubRange(int nParts) override { m_pProgress->BeginSubRange(nParts); }
    void Step(int nParts) override { m_pProgress->Step(nParts); }
    void EndSubRange() override { m_pProgress->EndSubRange(); }
    bool IsCancelled() const override { return m_pProgress->IsCancelled(); }

private:
    CProgressInterface* m_pProgress;
};

CScoreProgressRunner& Runner()
{
    static CScoreProgressRunner runner;
    return runner;
}

} // namespace scoreprogress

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

void RemoveScoreProgressRunner()
{
    if (GetScoreProgressRunner() == &scoreprogress::Runner())
        SetScoreProgressRunner(nullptr);
}

} // namespace bv
