// The application's runner of score jobs: the job gets the progress calls
// of a CProgressInterface and its answer is the run's.
#include "AfxExceptions.h"
#include "Progress.h"
#include "ScoreEditingContext.h"
#include "ScoreProgressRunner.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreTestSupport.h"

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

// An editing job through this runner: the dialog's worker keeps the job's
// framework exception, and the context still closes the job's undo group.
TEST_F(ScoreProgressRunnerTest, AnEditingJobStoppedByAFrameworkExceptionClosesItsGroup)
{
    scoretest::TestScoreDocument doc;
    scoretest::MakePart(doc, 1, 2);
    IScoreProgressRunner* pOld = SetScoreProgressRunner(nullptr);
    InstallScoreProgressRunner();
    ScoreEditingContext context(&doc.Score(), &doc.Transaction(), nullptr);
    EditTransaction& t = doc.Transaction();
    const int nBefore = doc.Score().GetParam(0);
    EXPECT_FALSE(context.RunProgressJob("Formatting", [&](IScoreProgress*) -> bool {
        t.Begin(44166);
        doc.Score().SetParam(&t, 0, nBefore ? 0 : 1);
        throw new CFileException(CFileException::genericException);
    }));
    RemoveScoreProgressRunner();
    SetScoreProgressRunner(pOld);
    EXPECT_EQ(t.GetDepth(), 0);
    EXPECT_EQ(doc.History().UndoCount(), 1);
    EXPECT_NE(doc.Score().GetParam(0), nBefore);
}

} // namespace
