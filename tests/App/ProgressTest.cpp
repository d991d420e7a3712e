// Progress facility: sub-range arithmetic, jobs on the worker thread behind
// the dialog (driven tick by tick from the test), inline jobs, failing jobs,
// the multi-worker form, and questions asked from worker threads.
#include "GuiThreadMessageBox.h"
#include "Progress.h"
#include "ScoreProgressRunner.h"

#include "AfxExceptions.h"
#include "BVQtEvents.h"
#include "Dialog.h"
#include "Timers.h"
#include "WinApi/WindowFunctions.h"

#include "support/ScopedGuiApp.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace bv;

class ProgressFacilityTest : public ::testing::Test
{
protected:
    void SetUp() override { QCoreApplication::instance()->installEventFilter(&m_filter); }
    void TearDown() override
    {
        SetDoModalAnswerHook({});
        CProgressInterface::s_bRunInline = false;
        QCoreApplication::sendPostedEvents(nullptr, BVQtTaskEventType);
        QCoreApplication::instance()->removeEventFilter(&m_filter);
    }

    // Processes events until pred holds; false after a generous bound.
    static bool waitFor(const std::function<bool()>& pred)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // One timeout of the dialog's poll timer, as the timer delivers it; none
    // when the real timer has already ended the dialog.
    static void tick(CDialog& dlg)
    {
        if (!dlg.m_pTimers)
            return;
        auto it = dlg.m_pTimers->find(static_cast<int>(CProgressDlg::kProgressTimer));
        if (it == dlg.m_pTimers->end())
            return;
        it->second->Fire();
        QCoreApplication::sendPostedEvents(nullptr, BVQtTaskEventType);
    }

    // Stands in for the user: waits for the job to end, then lets the next
    // tick close the dialog. Records the dialog's end code.
    void answerWhenDone()
    {
        SetDoModalAnswerHook([this](CDialog& live) {
            ++m_modalRuns;
            auto& dlg = static_cast<CProgressDlg&>(live);
            QObject::connect(live.GetDialogWidget(), &QDialog::finished, [this](int code) { m_endCode = code; });
            ASSERT_TRUE(waitFor([&dlg] { return dlg.m_bDone.load(); }));
            tick(live);
        });
    }

    bvtest::ScopedGuiApp m_app;
    GlobalEventFilter m_filter;
    int m_modalRuns = 0;
    int m_endCode = -1;
};

// ---------------------------------------------------------------------------
// Position arithmetic

struct ProgressRangeOp
{
    char op; // 'b' begin, 'e' end, 's' step, 'S' set step
    int n;
    double working;
    double shown;
};

struct ProgressRangeCase
{
    const char* name;
    std::vector<ProgressRangeOp> ops;
};

TEST_F(ProgressFacilityTest, SubRangesDivideThePosition)
{
    const ProgressRangeCase cases[] = {
        {"top level step fills the bar", {{'s', 1, 1.0, 1.0}}},
        {"nested ranges and their end",
         {{'b', 2, 0.0, 0.0},
          {'s', 1, 0.5, 0.5},
          {'b', 4, 0.5, 0.5},
          {'s', 1, 0.625, 0.625},
          {'e', 0, 0.5, 0.625},
          {'s', 1, 1.0, 1.0}}},
        {"set step inside a nested range",
         {{'b', 2, 0.0, 0.0}, {'s', 1, 0.5, 0.5}, {'b', 4, 0.5, 0.5}, {'s', 1, 0.625, 0.625}, {'S', 0, 0.5, 0.5}}},
        {"three of four then set step 2",
         {{'b', 4, 0.0, 0.0}, {'s', 1, 0.25, 0.25}, {'s', 1, 0.5, 0.5}, {'s', 1, 0.75, 0.75}, {'S', 2, 0.5, 0.5}}},
        {"begin then end changes nothing",
         {{'b', 3, 0.0, 0.0}, {'s', 1, 1.0 / 3, 1.0 / 3}, {'b', 5, 1.0 / 3, 1.0 / 3}, {'e', 0, 1.0 / 3, 1.0 / 3},
          {'s', 1, 2.0 / 3, 2.0 / 3}}},
        {"steps are not clamped", {{'b', 2, 0.0, 0.0}, {'s', 3, 1.5, 1.5}}},
        {"end without a range is ignored", {{'e', 0, 0.0, 0.0}, {'s', 1, 1.0, 1.0}}},
        {"a range of no parts counts as one", {{'b', 0, 0.0, 0.0}, {'s', 1, 1.0, 1.0}}},
    };
    for (const ProgressRangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CProgressInterface progress([](CProgressInterface*) { return true; }, true);
        EXPECT_EQ(progress.GetWorkingPosition(), 0.0);
        for (const ProgressRangeOp& op : c.ops) {
            switch (op.op) {
            case 'b':
                progress.BeginSubRange(op.n);
                break;
            case 'e':
                progress.EndSubRange();
                break;
            case 's':
                EXPECT_DOUBLE_EQ(progress.Step(op.n), op.working);
                break;
            default:
                EXPECT_DOUBLE_EQ(progress.SetStep(op.n), op.working);
                break;
            }
            EXPECT_DOUBLE_EQ(progress.GetWorkingPosition(), op.working) << op.op << op.n;
            EXPECT_DOUBLE_EQ(progress.m_dPosition.load(), op.shown) << op.op << op.n;
        }
        progress.Reset();
        EXPECT_EQ(progress.m_dPosition.load(), 0.0);
        EXPECT_DOUBLE_EQ(progress.Step(1), 1.0);
    }
}

TEST_F(ProgressFacilityTest, SetTextRepublishesThePositionAndHandsTheTextOver)
{
    CProgressInterface progress([](CProgressInterface*) { return true; }, true);
    progress.BeginSubRange(4);
    progress.Step(1);
    progress.m_dPosition.store(0.0); // as if something else had drawn
    progress.SetText("Reading page 2");
    EXPECT_DOUBLE_EQ(progress.m_dPosition.load(), 0.25);
    std::string text;
    ASSERT_TRUE(progress.PeekProgressMessage(text));
    EXPECT_EQ(text, "Reading page 2");
    // A string id the table does not hold gives the empty text.
    progress.SetTextId(0xFFFF0);
    ASSERT_TRUE(progress.PeekProgressMessage(text));
    EXPECT_EQ(text, "");
}

// ---------------------------------------------------------------------------
// Running jobs

TEST_F(ProgressFacilityTest, JobRunsOnAWorkerBehindTheDialogAndGivesItsResult)
{
    for (const bool bSucceed : {true, false}) {
        SCOPED_TRACE(bSucceed);
        m_modalRuns = 0;
        m_endCode = -1;
        std::thread::id jobThread;
        CProgressInterface progress(
            [&](CProgressInterface* p) {
                jobThread = std::this_thread::get_id();
                p->BeginSubRange(2);
                p->Step(1);
                p->Step(1);
                p->EndSubRange();
                return bSucceed;
            },
            true);
        answerWhenDone();
        EXPECT_EQ(progress.Run(), bSucceed ? 1 : 0);
        EXPECT_EQ(m_modalRuns, 1);
        EXPECT_EQ(m_endCode, 0);
        EXPECT_NE(jobThread, std::this_thread::get_id());
        EXPECT_NE(jobThread, std::thread::id());
    }
}

int progressPlainCallback(CProgressInterface* pProgress, void* pUserData)
{
    auto* pSeen = static_cast<std::atomic<CProgressInterface*>*>(pUserData);
    pSeen->store(pProgress);
    return 7;
}

TEST_F(ProgressFacilityTest, PlainCallbackGetsTheObjectAndItsUserData)
{
    std::atomic<CProgressInterface*> seen{nullptr};
    CProgressInterface progress(&progressPlainCallback, &seen, true);
    answerWhenDone();
    EXPECT_EQ(progress.Run(), 1);
    EXPECT_EQ(seen.load(), &progress);
}

TEST_F(ProgressFacilityTest, InlineModeRunsOnTheCallingThreadWithoutADialog)
{
    SetDoModalAnswerHook([this](CDialog& live) {
        ++m_modalRuns;
        live.EndDialog(0);
    });
    CProgressInterface::s_bRunInline = true;
    std::thread::id jobThread;
    CProgressInterface progress(
        [&](CProgressInterface* p) {
            jobThread = std::this_thread::get_id();
            p->Step(1);
            return true;
        },
        true);
    EXPECT_EQ(progress.Run(), 1);
    EXPECT_EQ(jobThread, std::this_thread::get_id());
    EXPECT_EQ(m_modalRuns, 0);
    EXPECT_TRUE(progress.m_bDone.load());
    EXPECT_DOUBLE_EQ(progress.m_dPosition.load(), 1.0);
}

TEST_F(ProgressFacilityTest, FailingJobsEndTheDialogWithResultZero)
{
    struct Case
    {
        const char* name;
        CProgressInterface::Job job;
    };
    const Case cases[] = {
        {"standard exception", [](CProgressInterface*) -> bool { throw std::runtime_error("disk gone"); }},
        {"framework exception", [](CProgressInterface*) -> bool { throw new CUserException; }},
        {"empty job", CProgressInterface::Job()},
    };
    for (const bool bInline : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (bInline ? " inline" : " with dialog"));
            m_modalRuns = 0;
            m_endCode = -1;
            answerWhenDone();
            CProgressInterface::s_bRunInline = bInline;
            CProgressInterface progress(c.job, true);
            EXPECT_EQ(progress.Run(), 0);
            EXPECT_TRUE(progress.m_bDone.load());
            EXPECT_EQ(m_modalRuns, bInline ? 0 : 1);
            if (!bInline) {
                EXPECT_EQ(m_endCode, 0);
            }
        }
    }
}

TEST_F(ProgressFacilityTest, CancelIsSeenByTheJobWhichEndsTheDialog)
{
    std::atomic<bool> started{false};
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> release{false};
    CProgressInterface progress(
        [&](CProgressInterface* p) {
            started = true;
            while (!p->IsCancelled())
                std::this_thread::yield();
            sawCancel = true;
            while (!release.load())
                std::this_thread::yield();
            return false;
        },
        true);
    SetDoModalAnswerHook([&](CDialog& live) {
        auto& dlg = static_cast<CProgressDlg&>(live);
        // Should an assertion leave early, the job still ends.
        struct Unblock
        {
            CProgressInterface& progress;
            std::atomic<bool>& release;
            ~Unblock()
            {
                progress.Cancel();
                release = true;
            }
        } unblock{progress, release};
        QObject::connect(live.GetDialogWidget(), &QDialog::finished, [this](int code) { m_endCode = code; });
        ASSERT_TRUE(waitFor([&] { return started.load(); }));
        tick(live);
        EXPECT_EQ(m_endCode, -1); // the job still runs: the dialog stays
        dlg.OnCancel();           // the Cancel button
        ASSERT_TRUE(waitFor([&] { return sawCancel.load(); }));
        tick(live);
        EXPECT_EQ(m_endCode, -1) << "cancelling alone does not end the dialog";
        release = true;
        ASSERT_TRUE(waitFor([&] { return dlg.m_bDone.load(); }));
        tick(live);
    });
    EXPECT_EQ(progress.Run(), 0);
    EXPECT_TRUE(progress.IsCancelled());
    EXPECT_EQ(m_endCode, 0);
}

// ---------------------------------------------------------------------------
// Multi-worker form

TEST_F(ProgressFacilityTest, OverallPositionAddsUnitsAndChildren)
{
    CMultithreadProgress progress(2, 4, nullptr, nullptr);
    ASSERT_EQ(progress.m_children.size(), 2u);
    EXPECT_EQ(progress.m_pOwner, &progress);
    progress.m_nUnitsDone = 1;
    progress.GetChild(0)->BeginSubRange(2);
    progress.GetChild(0)->Step(1);
    progress.GetChild(1)->BeginSubRange(4);
    progress.GetChild(1)->Step(1);
    EXPECT_DOUBLE_EQ(progress.GetOverallPosition(), 0.4375);

    progress.ResetChild(0);
    EXPECT_DOUBLE_EQ(progress.GetOverallPosition(), 0.3125);
    progress.m_nTotal = 0;
    EXPECT_EQ(progress.GetOverallPosition(), 0.0);
    EXPECT_EQ(progress.GetChild(2), nullptr);
}

TEST_F(ProgressFacilityTest, CancelAllReachesEveryChildAndTheCoordinator)
{
    CMultithreadProgress progress(3, 3, nullptr, nullptr);
    EXPECT_FALSE(progress.IsCancelled());
    progress.CancelAll();
    EXPECT_TRUE(progress.IsCancelled());
    for (const auto& child : progress.m_children)
        EXPECT_TRUE(child->IsCancelled());
}

struct ProgressMultiJobData
{
    std::atomic<int> workersRun{0};
    bool bThrow = false;
};

int progressMultiCallback(CMultithreadProgress* pProgress, void* pUserData)
{
    auto* pData = static_cast<ProgressMultiJobData*>(pUserData);
    if (pData->bThrow)
        throw std::runtime_error("worker failed");
    std::vector<std::thread> workers;
    for (int i = 0; i < pProgress->GetWorkerCount(); ++i) {
        workers.emplace_back([pProgress, pData, i] {
            CProgressInterface* pChild = pProgress->GetChild(i);
            pChild->BeginSubRange(2);
            pChild->Step(1);
            pChild->Step(1);
            pProgress->ResetChild(i);
            pProgress->m_nUnitsDone.fetch_add(1);
            pData->workersRun.fetch_add(1);
        });
    }
    for (auto& worker : workers)
        worker.join();
    return 5;
}

TEST_F(ProgressFacilityTest, MultiWorkerRunReturnsTheCallbackResult)
{
    for (const bool bThrow : {false, true}) {
        SCOPED_TRACE(bThrow);
        ProgressMultiJobData data;
        data.bThrow = bThrow;
        m_endCode = -1;
        CMultithreadProgress progress(3, 3, &progressMultiCallback, &data);
        answerWhenDone();
        EXPECT_EQ(progress.Run(), bThrow ? 0 : 5);
        EXPECT_EQ(m_endCode, 0);
        if (!bThrow) {
            EXPECT_EQ(data.workersRun.load(), 3);
            EXPECT_DOUBLE_EQ(progress.GetOverallPosition(), 1.0);
            EXPECT_DOUBLE_EQ(progress.m_dPosition.load(), 1.0); // copied by the closing tick
        }
    }
}

TEST_F(ProgressFacilityTest, ARecognitionJobSeesOneProgressSlotPerWorkerAndItsAnswerIsTheRuns)
{
    for (const bool bSucceed : {true, false}) {
        SCOPED_TRACE(bSucceed);
        answerWhenDone();
        int nWorkers = 0;
        std::vector<IScoreProgress*> workerSlots;
        bool bSameSlot = false;
        const bool bDone = RunRecognitionWorkers(3, 2, [&](IRecogWorkerProgress* pProgress) {
            nWorkers = pProgress->GetWorkerCount();
            for (int i = 0; i < 4; ++i)
                workerSlots.push_back(pProgress->GetWorker(i));
            bSameSlot = pProgress->GetWorker(1) == workerSlots[1];
            pProgress->SetWorkerText(0, "Sonata, p. 1");
            workerSlots[0]->BeginSubRange(2);
            workerSlots[0]->Step(1);
            pProgress->UnitDone();
            return bSucceed && !pProgress->IsCancelled();
        });
        EXPECT_EQ(bDone, bSucceed);
        EXPECT_EQ(nWorkers, 3);
        ASSERT_EQ(workerSlots.size(), 4u);
        EXPECT_NE(workerSlots[0], nullptr);
        EXPECT_NE(workerSlots[0], workerSlots[2]);
        EXPECT_EQ(workerSlots[3], nullptr) << "no slot past the workers";
        EXPECT_TRUE(bSameSlot);
    }
    EXPECT_FALSE(RunRecognitionWorkers(2, 1, {}));
}

TEST_F(ProgressFacilityTest, ARecognitionJobCancelsEveryWorkerAndStartsItsFinishingPhase)
{
    answerWhenDone();
    bool bCancelledBefore = true;
    bool bEveryWorkerCancelled = false;
    bool bFinishingReset = false;
    RunRecognitionWorkers(3, 4, [&](IRecogWorkerProgress* pProgress) {
        bCancelledBefore = pProgress->IsCancelled();
        pProgress->UnitDone();
        pProgress->GetWorker(0)->BeginSubRange(2);
        pProgress->GetWorker(0)->Step(1);
        pProgress->BeginFinishing();
        pProgress->SetTextId(272);
        bFinishingReset = !pProgress->GetWorker(0)->IsCancelled();
        pProgress->CancelAll();
        bEveryWorkerCancelled = pProgress->IsCancelled();
        for (int i = 0; i < pProgress->GetWorkerCount(); ++i)
            bEveryWorkerCancelled = bEveryWorkerCancelled && pProgress->GetWorker(i)->IsCancelled();
        return true;
    });
    EXPECT_FALSE(bCancelledBefore);
    EXPECT_TRUE(bFinishingReset);
    EXPECT_TRUE(bEveryWorkerCancelled) << "Cancel after a failed page reaches every worker";
}

// ---------------------------------------------------------------------------
// Questions from worker threads

TEST_F(ProgressFacilityTest, QuestionsOfTwoWorkersComeOneAtATime)
{
    std::mutex logLock;
    std::vector<std::string> shown;
    std::atomic<int> open{0};
    std::atomic<int> overlap{0};
    auto previous = SetMessageBoxAnswerHook([&](QMessageBox& box) {
        if (open.fetch_add(1) != 0)
            ++overlap;
        {
            std::lock_guard<std::mutex> guard(logLock);
            shown.push_back(box.text().toStdString());
        }
        // While this box is up, the GUI thread keeps serving events: a second
        // question posted now would run nested here.
        for (int i = 0; i < 50; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        open.fetch_sub(1);
        return static_cast<int>(box.text() == "first" ? QMessageBox::Ok : QMessageBox::Cancel);
    });

    std::atomic<int> answerFirst{-1};
    std::atomic<int> answerSecond{-1};
    std::thread first([&] { answerFirst = MessageBoxOnGuiThread("first", "WARNING"); });
    std::thread second([&] { answerSecond = MessageBoxOnGuiThread("second", "WARNING"); });
    EXPECT_TRUE(waitFor([&] { return answerFirst.load() != -1 && answerSecond.load() != -1; }));
    first.join();
    second.join();
    SetMessageBoxAnswerHook(previous);

    EXPECT_EQ(answerFirst.load(), IDOK);
    EXPECT_EQ(answerSecond.load(), IDCANCEL);
    EXPECT_EQ(overlap.load(), 0);
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(ProgressFacilityTest, QuestionOnTheGuiThreadIsShownDirectly)
{
    int calls = 0;
    auto previous = SetMessageBoxAnswerHook([&](QMessageBox& box) {
        ++calls;
        EXPECT_EQ(box.text(), "Recognition failed for page 3");
        EXPECT_EQ(box.windowTitle(), "WARNING");
        return static_cast<int>(QMessageBox::Cancel);
    });
    EXPECT_EQ(MessageBoxOnGuiThread("Recognition failed for page 3", "WARNING"), IDCANCEL);
    SetMessageBoxAnswerHook(previous);
    EXPECT_EQ(calls, 1);
}

TEST_F(ProgressFacilityTest, QuestionFromAJobIsAnsweredWhileTheDialogRuns)
{
    auto previous = SetMessageBoxAnswerHook([](QMessageBox&) { return static_cast<int>(QMessageBox::Ok); });
    CProgressInterface progress(
        [](CProgressInterface*) { return MessageBoxOnGuiThread("Continue?", "WARNING") == IDOK; }, true);
    answerWhenDone();
    EXPECT_EQ(progress.Run(), 1);
    SetMessageBoxAnswerHook(previous);
}

TEST_F(ProgressFacilityTest, QuestionNobodyRunsStillWakesItsCaller)
{
    // Without the task filter the posted question is dropped unrun.
    QCoreApplication::instance()->removeEventFilter(&m_filter);
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = MessageBoxOnGuiThread("lost?", "WARNING"); });
    EXPECT_TRUE(waitFor([&] { return answer.load() != -1; }));
    worker.join();
    EXPECT_EQ(answer.load(), 0);
    QCoreApplication::instance()->installEventFilter(&m_filter);
}

} // namespace
