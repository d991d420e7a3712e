// The application's runner of score jobs: the job gets the progress calls
// of a CProgressInterface and its answer is the run's.
#include "Progress.h"
#include "ScoreProgressRunner.h"

#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

namespace {

using namespace bv;

class ScoreProgressRunnerTest : public ::testing::Test
{
protected:
    void SetUp() override { CProgressInterface::s_bRunInline = true; }
    void TearDown() override { CProgressInterface::s_bRunInline = false; }

    bvtest::ScopedGuiApp m_app;
};

TEST_F(ScoreProgressRunnerTest, TheJobRunsWithTheDialogsProgressAndItsAnswerIsTheRuns)
{
    CScoreProgressRunner runner;
    int nRuns = 0;
    const bool bDone = runner.Run("Loading", [&nRuns](IScoreProgress* pProgress) {
        ++nRuns;
        if (!pProgress)
            return false;
        pProgress->BeginSubRange(4);
        pProgress->Step(2);
        pProgress->EndSubRange();
        return !pProgress->IsCancelled();
    });
    EXPECT_TRUE(bDone);
    EXPECT_EQ(nRuns, 1);
    EXPECT_FALSE(runner.Run("Failing", [](IScoreProgress*) { return false; }));
    EXPECT_FALSE(runner.Run("Empty", ScoreProgressJob()));
}

TEST_F(ScoreProgressRunnerTest, InstallingMakesItTheModelsRunnerAndRemovingLeavesNone)
{
    IScoreProgressRunner* pOld = SetScoreProgressRunner(nullptr);
    InstallScoreProgressRunner();
    EXPECT_NE(GetScoreProgressRunner(), nullptr);
    int nRuns = 0;
    EXPECT_TRUE(RunScoreProgressJob("Through the model", [&nRuns](IScoreProgress* pProgress) {
        ++nRuns;
        return pProgress != nullptr;
    }));
    EXPECT_EQ(nRuns, 1);
    RemoveScoreProgressRunner();
    EXPECT_EQ(GetScoreProgressRunner(), nullptr);
    SetScoreProgressRunner(pOld);
}

} // namespace
