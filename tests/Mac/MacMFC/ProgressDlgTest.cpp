// Progress dialogs: the poll tick (driven from the test), clocks, the
// done/cancel protocol, the message hand-over from a worker thread and the
// multi-worker form.
#include "BVQtEvents.h"
#include "Dialog.h"
#include "ProgressDlg.h"
#include "Timers.h"

#include "support/ScopedGuiApp.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace bv;

// The time in milliseconds, moved on by the tests themselves, so the clock texts do not depend on
// how long a test takes. It is atomic so that dialog calls made on a worker thread may read it
// too.
std::atomic<DWORD> g_progressNow{0};
DWORD progressTestTick()
{
    return g_progressNow.load();
}

class ProgressDlgTest : public ::testing::Test
{
protected:
    // Runs after m_app has been built. The filter has to be in place before task events are
    // posted, and the tick source before a dialog reads the time.
    void SetUp() override
    {
        QCoreApplication::instance()->installEventFilter(&m_filter);
        g_progressNow = 500000;
        m_previousTick = CProgressDlg::SetTickSource(&progressTestTick);
    }
    // Undoes SetUp. Task events still waiting are sent while the filter is installed, so none is
    // left over for the next test.
    void TearDown() override
    {
        SetDoModalAnswerHook({});
        CProgressDlg::SetTickSource(m_previousTick);
        QCoreApplication::sendPostedEvents(nullptr, BVQtTaskEventType);
        QCoreApplication::instance()->removeEventFilter(&m_filter);
    }

    // Runs the dialog modally; the body acts in place of the user.
    static INT_PTR run(CProgressDlg& dlg, const std::function<void(CProgressDlg&)>& body)
    {
        // The hook keeps a reference to body, so it must be cleared again before this function
        // returns. The cast holds because dlg is the only dialog run through it.
        SetDoModalAnswerHook([&body](CDialog& live) { body(static_cast<CProgressDlg&>(live)); });
        const INT_PTR result = dlg.DoModal();
        SetDoModalAnswerHook({});
        return result;
    }

    // One timeout of the poll timer, delivered as the timer delivers it.
    static void tick(CProgressDlg& dlg)
    {
        // A failing assert leaves only this helper, not the test that called it.
        ASSERT_NE(dlg.m_pTimers, nullptr);
        auto it = dlg.m_pTimers->find(static_cast<int>(CProgressDlg::kProgressTimer));
        ASSERT_NE(it, dlg.m_pTimers->end());
        // After the timer has fired, posted task events are sent at once instead of waiting for
        // the event loop, so the caller can check the effects on its next line.
        it->second->Fire();
        QCoreApplication::sendPostedEvents(nullptr, BVQtTaskEventType);
    }

    // A label that is not found gives a text of its own, so it cannot pass for one that is empty.
    static QString label(CProgressDlg& dlg, const char* name)
    {
        auto* p = dlg.m_hWnd ? dlg.m_hWnd->findChild<QLabel*>(name) : nullptr;
        return p ? p->text() : QStringLiteral("<missing>");
    }
    static QProgressBar* bar(CProgressDlg& dlg) { return dlg.m_hWnd->findChild<QProgressBar*>("progressBar"); }
    static QPushButton* cancelButton(CProgressDlg& dlg)
    {
        auto* box = dlg.m_hWnd->findChild<QDialogButtonBox*>("buttonBox");
        return box ? box->button(QDialogButtonBox::Cancel) : nullptr;
    }

    // Members are built in this order and destroyed in reverse, so the filter exists only while
    // the application does.
    bvtest::ScopedGuiApp m_app;
    GlobalEventFilter m_filter;
    CProgressDlg::TickSource m_previousTick = nullptr;
};

TEST_F(ProgressDlgTest, FormTimerAndRangeAfterInitialisation)
{
    CProgressDlg dlg;
    const INT_PTR result = run(dlg, [](CProgressDlg& live) {
        ASSERT_NE(live.m_hWnd, nullptr);
        EXPECT_EQ(live.m_hWnd->objectName(), "CProgressDlg");
        EXPECT_EQ(live.m_hWnd->windowTitle(), "Please wait");
        EXPECT_EQ(live.GetDlgCtrlID(), CProgressDlg::IDD);
        // The number is written out here, while tick looks the timer up by kProgressTimer; the two
        // must agree.
        auto it = live.m_pTimers->find(17);
        ASSERT_NE(it, live.m_pTimers->end());
        EXPECT_EQ(it->second->GetPeriod(), 500);
        EXPECT_EQ(bar(live)->minimum(), 0);
        // With a range of 0 to 1000, the bar shows the position from 0.0 to 1.0 in thousandths.
        EXPECT_EQ(bar(live)->maximum(), 1000);
        for (const char* name : {"messageLabel", "time1Label", "time2Label", "time3Label"})
            EXPECT_EQ(label(live, name), "") << name;
        // The dialog's control members must be attached to the very widgets found by name.
        EXPECT_EQ(live.m_progress.m_hWnd, bar(live));
        EXPECT_EQ(live.m_btnCancel.m_hWnd, cancelButton(live));
        // No job sets m_bDone here, so the body ends the dialog itself.
        live.EndDialog(0);
    });
    EXPECT_EQ(result, 0);
    // The window is gone and its timer with it.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_TRUE(!dlg.m_pTimers || dlg.m_pTimers->count(17) == 0);
}

TEST_F(ProgressDlgTest, WorkerJobEndsTheDialogAtTheNextTick)
{
    CProgressDlg dlg;
    int ticks = 0;
    const INT_PTR result = run(dlg, [&](CProgressDlg& live) {
        QSignalSpy finished(live.m_hWnd, SIGNAL(finished(int)));
        std::thread worker([&live] {
            for (int i = 1; i <= 100; ++i) {
                // The last round stores 100 / 200 = 0.5, which the tick shows as 500 of 1000. Of
                // the hundred messages only the latest counts, since no tick comes in between.
                live.m_dPosition.store(i / 200.0);
                live.SetProgressMessage(("Page " + std::to_string(i)).c_str());
            }
        });
        // Joining before the tick fixes what the tick will find.
        worker.join();
        tick(live);
        ++ticks;
        EXPECT_EQ(finished.count(), 0);
        EXPECT_EQ(label(live, "messageLabel"), "Page 100");
        EXPECT_EQ(bar(live)->value(), 500);

        std::thread finisher([&live] {
            live.SetProgressMessage("Done");
            live.m_dPosition.store(1.0);
            // Set last, so that a tick that sees the flag also finds the final message and
            // position. The closing tick still shows both, as the checks below require.
            live.m_bDone.store(true);
        });
        finisher.join();
        tick(live);
        ++ticks;
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(label(live, "messageLabel"), "Done");
        EXPECT_EQ(bar(live)->value(), 1000);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ticks, 2);
}

TEST_F(ProgressDlgTest, JobDoneBeforeTheFirstTickEndsAtTheFirstTick)
{
    CProgressDlg dlg;
    // Set before DoModal, so opening the dialog must neither reset the flag nor close the dialog
    // on its own; only the tick may do that.
    dlg.m_bDone = true;
    bool endedByTick = false;
    const INT_PTR result = run(dlg, [&](CProgressDlg& live) {
        QSignalSpy finished(live.m_hWnd, SIGNAL(finished(int)));
        EXPECT_EQ(finished.count(), 0);
        tick(live);
        endedByTick = finished.count() == 1 && finished.at(0).at(0).toInt() == 0;
    });
    EXPECT_TRUE(endedByTick);
    EXPECT_EQ(result, 0);
}

TEST_F(ProgressDlgTest, ClocksFollowElapsedTimeAndPosition)
{
    struct Step
    {
        DWORD elapsedMs;
        double position;
        const char* current;
        const char* remaining;
        const char* total;
    };
    // The total is the elapsed time divided by the position, and the rest is the difference: 90 s
    // / 0.25 = 360 s, leaving 270 s. The last row shows that elapsed time is cut to whole seconds
    // first: 3725999 ms gives 3725 s, and 3725 / 0.5 = 7450 s, or 02:04:10. Dividing the
    // milliseconds would give 02:04:11.
    const Step steps[] = {
        // Below 0.01 only the elapsed clock moves; the others stay empty.
        {1500, 0.005, "00:00:01", "", ""},
        {90000, 0.25, "00:01:30", "00:04:30", "00:06:00"},
        // At 0.01 the estimates keep their previous text.
        {3725000, 0.01, "01:02:05", "00:04:30", "00:06:00"},
        {3725999, 0.5, "01:02:05", "01:02:05", "02:04:10"},
    };
    CProgressDlg dlg;
    const DWORD start = g_progressNow.load();
    run(dlg, [&](CProgressDlg& live) {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.elapsedMs);
            // Each step counts from the start, not from the step before it.
            g_progressNow = start + s.elapsedMs;
            live.m_dPosition = s.position;
            tick(live);
            EXPECT_EQ(label(live, "time1Label"), s.current);
            EXPECT_EQ(label(live, "time2Label"), s.remaining);
            EXPECT_EQ(label(live, "time3Label"), s.total);
            EXPECT_EQ(live.m_strElapsed, CString(s.current));
        }
        // Restart from the worker side: clocks back to zero on the next tick.
        std::thread restarter([&live] { live.Restart(); });
        restarter.join();
        // Restart resets the position at once, but the labels and the bar belong to the GUI thread
        // and follow at the next tick. The test clock has not moved since, so the elapsed time is
        // then zero.
        EXPECT_EQ(live.m_dPosition.load(), 0.0);
        tick(live);
        EXPECT_EQ(label(live, "time1Label"), "00:00:00");
        EXPECT_EQ(bar(live)->value(), 0);
        live.EndDialog(0);
    });
}

TEST_F(ProgressDlgTest, OutOfRangePositionsStayDefined)
{
    CProgressDlg dlg;
    run(dlg, [&](CProgressDlg& live) {
        // Converting NaN or a value too large for the integer type is undefined in C++, so the
        // position has to be limited before it reaches the bar or the clocks. The last value is
        // positive but so small that a division by it would give an enormous total.
        for (double position : {std::nan(""), 1.0e300, -1.0e300, 1.0e-300}) {
            live.m_dPosition = position;
            g_progressNow += 5000;
            tick(live);
            EXPECT_FALSE(label(live, "time1Label").isEmpty());
        }
        live.EndDialog(0);
    });
}

TEST_F(ProgressDlgTest, CancelRaisesTheFlagAndKeepsTheDialogUp)
{
    CProgressDlg dlg;
    const INT_PTR result = run(dlg, [&](CProgressDlg& live) {
        QSignalSpy finished(live.m_hWnd, SIGNAL(finished(int)));
        QPushButton* cancel = cancelButton(live);
        ASSERT_NE(cancel, nullptr);

        // Enter does not close the dialog.
        QTest::keyClick(live.m_hWnd, Qt::Key_Return);
        EXPECT_EQ(finished.count(), 0);
        EXPECT_FALSE(live.m_bCancelled.load());

        // Cancelling is only a request to the job. The button is disabled against a second click,
        // and the dialog stays open because the worker may still be using it.
        cancel->click();
        EXPECT_TRUE(live.m_bCancelled.load());
        EXPECT_FALSE(cancel->isEnabled());
        EXPECT_EQ(finished.count(), 0);

        // Esc takes the cancel path too; still open.
        QTest::keyClick(live.m_hWnd, Qt::Key_Escape);
        EXPECT_EQ(finished.count(), 0);
        // A tick that finds the cancel flag without m_bDone must not close the dialog either.
        tick(live);
        EXPECT_EQ(finished.count(), 0);

        // The job notices the flag and returns.
        live.m_bDone = true;
        tick(live);
        EXPECT_EQ(finished.count(), 1);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(ProgressDlgTest, FirstShowRequestIsSwallowedWhenDelayed)
{
    CProgressDlg dlg;
    WINDOWPOS pos;
    // 0x40 is the show bit. The first request that carries it loses it, 0x41 becoming 0x01, and
    // clears m_bDelayShow; the next one passes unchanged.
    pos.flags = 0x40 | 0x1;
    dlg.OnWindowPosChanging(&pos);
    EXPECT_EQ(pos.flags, 0x1u);
    EXPECT_FALSE(dlg.m_bDelayShow);
    pos.flags = 0x40;
    dlg.OnWindowPosChanging(&pos);
    EXPECT_EQ(pos.flags, 0x40u);

    CProgressDlg other;
    // Without the show bit, the flags stay as they are and the delay is not used up.
    pos.flags = 0x2;
    other.OnWindowPosChanging(&pos);
    EXPECT_EQ(pos.flags, 0x2u);
    EXPECT_TRUE(other.m_bDelayShow);
}

TEST_F(ProgressDlgTest, MessagesFromAWorkerArriveWhole)
{
    CProgressDlg dlg;
    run(dlg, [&](CProgressDlg& live) {
        std::atomic<bool> stop{false};
        std::thread worker([&] {
            for (int i = 0; i < 3000; ++i) {
                // The long tail takes the text beyond the small buffer inside typical string
                // objects, so an unguarded hand-over would touch heap memory that the other thread
                // may be freeing.
                const std::string text = "Recognising page " + std::to_string(i) + std::string(40, 'x');
                live.SetProgressMessage(text.c_str());
                live.m_dPosition.store(i / 3000.0);
                // Restart joins in six times, at 0, 500 and so on up to 2500, to mix resets with
                // the messages.
                if (i % 500 == 0)
                    live.Restart();
            }
            live.SetProgressMessage("last");
            stop = true;
        });
        int bad = 0;
        while (!stop.load()) {
            // Called directly rather than through the timer, so the GUI side reads as often as it
            // can while the worker writes.
            live.OnProgressTimer();
            const std::string shown = live.m_strMessage.GetString();
            // Empty text is allowed because the worker may not have handed over anything yet.
            if (!shown.empty() && shown.rfind("Recognising page ", 0) != 0 && shown != "last")
                ++bad;
        }
        worker.join();
        EXPECT_EQ(bad, 0);
        // The loop may have shown "last" already; the next tick surely does.
        live.OnProgressTimer();
        std::string waiting;
        // The tick has taken the message, so nothing is waiting.
        EXPECT_FALSE(live.PeekProgressMessage(waiting));
        EXPECT_EQ(live.m_strMessage, CString("last"));
        EXPECT_EQ(label(live, "messageLabel"), "last");
        live.SetProgressMessage("queued");
        // Peeking only copies the waiting text; the tick after it still finds and shows it.
        EXPECT_TRUE(live.PeekProgressMessage(waiting));
        EXPECT_EQ(waiting, "queued");
        live.OnProgressTimer();
        EXPECT_EQ(label(live, "messageLabel"), "queued");
        // A text set on the GUI thread stays until a worker hands over a new one.
        live.m_strMessage = "Merging";
        // UpdateData(FALSE) carries the member's text to the label. The tick that follows has no
        // new message, so it must not bring back "queued".
        live.UpdateData(FALSE);
        live.OnProgressTimer();
        EXPECT_EQ(label(live, "messageLabel"), "Merging");
        live.EndDialog(0);
    });
}

// An owner with a fixed position that counts cancel requests. Its plain members are enough because
// this test touches them from one thread only.
class FakeProgressOwner : public CMultithreadProgressOwner
{
public:
    double GetOverallPosition() override { return position; }
    void CancelAll() override { ++cancels; }
    double position = 0.0;
    int cancels = 0;
};

TEST_F(ProgressDlgTest, MultiWorkerFormShowsTheOwnersPositionAndCancelsAll)
{
    CMultithreadProgressDlg dlg(3);
    EXPECT_EQ(dlg.m_pOwner, nullptr);
    ASSERT_EQ(dlg.m_workerSlots.size(), 3u);
    for (void* slot : dlg.m_workerSlots)
        EXPECT_EQ(slot, nullptr);
    EXPECT_TRUE(dlg.IsKindOf(RUNTIME_CLASS(CProgressDlg)));
    // The derived dialog adds no message entries of its own, so it must hand out the base class's
    // map.
    EXPECT_EQ(dlg.GetMessageMap(), CProgressDlg::GetThisMessageMap());

    FakeProgressOwner owner;
    // 0.4375 is 7/16 and exact in binary. Times 1000 it gives 437.5, which the bar shows as 437,
    // so the value is cut and not rounded.
    owner.position = 0.4375;
    dlg.m_pOwner = &owner;
    const INT_PTR result = run(dlg, [&](CProgressDlg& live) {
        tick(live);
        EXPECT_EQ(bar(live)->value(), 437);
        // The tick also copies the owner's position into the dialog's own member.
        EXPECT_DOUBLE_EQ(live.m_dPosition.load(), 0.4375);
        cancelButton(live)->click();
        EXPECT_TRUE(live.m_bCancelled.load());
        // At least one call is required; the exact number is left open.
        EXPECT_GE(owner.cancels, 1);
        live.m_bDone = true;
        tick(live);
    });
    EXPECT_EQ(result, 0);

    // Without an owner the position is the dialog's own.
    CMultithreadProgressDlg lone(0);
    EXPECT_TRUE(lone.m_workerSlots.empty());
    // A negative worker count gives no slots, instead of turning into a huge unsigned size.
    CMultithreadProgressDlg negative(-4);
    EXPECT_TRUE(negative.m_workerSlots.empty());
    run(lone, [&](CProgressDlg& live) {
        live.m_dPosition = 0.75;
        tick(live);
        EXPECT_EQ(bar(live)->value(), 750);
        // With m_pOwner null, cancelling must still raise the flag and must not call through the
        // pointer.
        live.OnCancel();
        EXPECT_TRUE(live.m_bCancelled.load());
        live.EndDialog(0);
    });
}

TEST(ProgressDlgMessageMap, TimerAndPositionEntriesOverTheDialogMap)
{
    const MessageMap* map = CProgressDlg::GetThisMessageMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->pBaseMap, CDialog::GetThisMessageMap());
    std::vector<std::pair<UINT, int>> entries;
    // The table has no length; an entry with signature 0 ends it.
    for (const MessageMapEntry* e = map->lpEntries; e->nSig != 0; ++e)
        entries.emplace_back(e->nMessage, static_cast<int>(e->nSig));
    // The pairs are message and signature: 0x0113 is WM_TIMER and 0x0046 is WM_WINDOWPOSCHANGING.
    // Comparing whole vectors also fixes their order and rules out further entries.
    EXPECT_EQ(entries, (std::vector<std::pair<UINT, int>>{{0x0113, 17}, {0x0046, 48}}));
}

} // namespace
