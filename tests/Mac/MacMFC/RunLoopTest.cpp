/*
 * Exercises the idle pass, the choice of main window, the result of the run loop and the
 * pre-translate walk on real Qt widgets. The RunLoopTest fixture installs hooks that make the
 * thread walk a test-owned vector of windows and show commands, and RunLoopLogWnd objects record
 * what reaches them. The hooks and the list pointer are shared by the whole process, so the
 * fixture saves the old hooks before a test and restores them afterwards. The last test clears the
 * hooks to reach a real CFrameWnd.
 */
#include "FrameWnd.h"
#include "Threads/WinThread.h"
#include "Wnd.h"

#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

namespace {

using bv::CWnd;

// Logs the messages its WindowProc receives.
class RunLoopLogWnd : public CWnd
{
public:
    explicit RunLoopLogWnd(QWidget* w) : CWnd(w) {}
    // Answers 0 without calling the base class, so a message is recorded but has no further effect
    // on the window.
    bv::LRESULT WindowProc(bv::UINT message, bv::WPARAM wParam, bv::LPARAM lParam) override
    {
        messages.push_back(message);
        lastWParam = wParam;
        lastLParam = lParam;
        return 0;
    }
    // Counts the calls and gives a preset answer, which lets a test choose the window at which the
    // walk ends.
    bv::BOOL PreTranslateMessage(bv::MSG*) override
    {
        ++preTranslateCalls;
        return answerPreTranslate;
    }
    std::vector<bv::UINT> messages;
    bv::WPARAM lastWParam = 0;
    bv::LPARAM lastLParam = 0;
    int preTranslateCalls = 0;
    bv::BOOL answerPreTranslate = FALSE;
};

// The frame list the idle pass walks: (frame, pending show command).
std::vector<std::pair<CWnd*, int>>* g_runLoopFrames = nullptr;

void runLoopForEachFrame(void (*visit)(CWnd*, int&, void*), void* context)
{
    if (!g_runLoopFrames)
        return;
    // Entries are taken by reference, so when the visitor resets a show command the change lands
    // in the vector that the tests read.
    for (auto& entry : *g_runLoopFrames)
        visit(entry.first, entry.second, context);
}

// The tests store log windows in m_pMainWnd through a cast to CFrameWnd. This hook casts back, so
// the thread reaches them as CWnd objects.
CWnd* runLoopFrameAsWindow(bv::CFrameWnd* pFrame)
{
    return reinterpret_cast<CWnd*>(pFrame);
}

class RunLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = bv::CWinThread::GetWindowHooks();
        bv::CWinThread::WindowHooks hooks;
        hooks.frameAsWindow = &runLoopFrameAsWindow;
        hooks.forEachFrame = &runLoopForEachFrame;
        bv::CWinThread::SetWindowHooks(hooks);
        g_runLoopFrames = &frames;
    }
    void TearDown() override
    {
        // The list pointer is cleared before the fixture's vector is destroyed;
        // runLoopForEachFrame then visits nothing.
        g_runLoopFrames = nullptr;
        bv::CWinThread::SetWindowHooks(m_saved);
    }

    // A top-level widget with its logging window.
    RunLoopLogWnd& makeWindow(bool visible)
    {
        widgets.push_back(std::make_unique<QWidget>());
        if (visible)
            widgets.back()->show();
        windows.push_back(std::make_unique<RunLoopLogWnd>(widgets.back().get()));
        // The reference stays valid when later calls grow the vector, because the vector holds
        // pointers and not the windows themselves.
        return *windows.back();
    }

    // Members are destroyed in reverse order: the windows go before the widgets they wrap, and app
    // outlives them all.
    bvtest::ScopedGuiApp app;
    bv::CWinThread thread;
    std::vector<std::pair<CWnd*, int>> frames;
    std::vector<std::unique_ptr<QWidget>> widgets;
    std::vector<std::unique_ptr<RunLoopLogWnd>> windows;

private:
    bv::CWinThread::WindowHooks m_saved;
};

TEST_F(RunLoopTest, IdleCountDecidesTheAnswer)
{
    RunLoopLogWnd& mainWnd = makeWindow(true);
    RunLoopLogWnd& child = makeWindow(false);
    CWnd::AddChild(&mainWnd, 7, &child);
    thread.m_pMainWnd = reinterpret_cast<bv::CFrameWnd*>(&mainWnd);

    // A count of 1 sends no message at all.
    EXPECT_FALSE(thread.OnIdle(1));
    EXPECT_TRUE(mainWnd.messages.empty());

    // Count 0 runs the update pass and answers FALSE. The child gets the message too although its
    // widget was never shown, since it is linked to the main window.
    EXPECT_FALSE(thread.OnIdle(0));
    EXPECT_EQ(mainWnd.messages, std::vector<bv::UINT>{0x0363});
    EXPECT_EQ(mainWnd.lastWParam, 1u);
    EXPECT_EQ(mainWnd.lastLParam, 0);
    EXPECT_EQ(child.messages, std::vector<bv::UINT>{0x0363});

    // A negative count runs the same pass but answers TRUE.
    EXPECT_TRUE(thread.OnIdle(-1));
    EXPECT_EQ(mainWnd.messages.size(), 2u);
    mainWnd.RemoveChild(&child);
}

TEST_F(RunLoopTest, IdlePassAppliesPendingShowCommands)
{
    RunLoopLogWnd& mainWnd = makeWindow(true);
    RunLoopLogWnd& toMaximise = makeWindow(false);
    RunLoopLogWnd& toHide = makeWindow(true);
    RunLoopLogWnd& hiddenIdle = makeWindow(false);
    RunLoopLogWnd& visibleIdle = makeWindow(true);
    thread.m_pMainWnd = reinterpret_cast<bv::CFrameWnd*>(&mainWnd);
    // Here 3 maximises, 0 hides and -1 means nothing is pending. A frame gets the message if it is
    // visible or has a command pending, so the hidden toMaximise receives it and hiddenIdle does
    // not.
    frames = {{&mainWnd, 5}, {&toMaximise, 3}, {&toHide, 0}, {&hiddenIdle, -1}, {&visibleIdle, -1}};

    EXPECT_FALSE(thread.OnIdle(0));
    // The main window is updated once, not again as a frame, and keeps its command.
    EXPECT_EQ(mainWnd.messages.size(), 1u);
    EXPECT_EQ(frames[0].second, 5);
    EXPECT_EQ(toMaximise.messages, std::vector<bv::UINT>{0x0363});
    EXPECT_TRUE(toMaximise.m_hWnd->isVisible());
    EXPECT_TRUE(toMaximise.m_hWnd->isMaximized());
    EXPECT_EQ(toHide.messages, std::vector<bv::UINT>{0x0363});
    EXPECT_FALSE(toHide.m_hWnd->isVisible());
    EXPECT_TRUE(hiddenIdle.messages.empty());
    EXPECT_EQ(visibleIdle.messages, std::vector<bv::UINT>{0x0363});
    // Starts at 1 because entry 0 is the main window, whose command stays at 5.
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].second, -1) << i;

    // The commands were consumed: the next pass only updates visible frames.
    EXPECT_FALSE(thread.OnIdle(0));
    EXPECT_EQ(toMaximise.messages.size(), 2u);
    // toHide is now hidden with nothing pending, so its count stays at 1, while the visible
    // toMaximise has reached 2.
    EXPECT_EQ(toHide.messages.size(), 1u);
    EXPECT_TRUE(toMaximise.m_hWnd->isVisible());
}

TEST_F(RunLoopTest, MainWindowAnswer)
{
    RunLoopLogWnd& mainWnd = makeWindow(true);
    RunLoopLogWnd& active = makeWindow(true);
    QApplication::setActiveWindow(nullptr);
    EXPECT_EQ(thread.GetMainWnd(), nullptr);
    thread.m_pMainWnd = reinterpret_cast<bv::CFrameWnd*>(&mainWnd);
    EXPECT_EQ(thread.GetMainWnd(), &mainWnd);
    // m_pActiveWnd takes precedence over m_pMainWnd.
    thread.m_pActiveWnd = &active;
    EXPECT_EQ(thread.GetMainWnd(), &active);

    thread.m_pActiveWnd = nullptr;
    thread.m_pMainWnd = nullptr;
    QApplication::setActiveWindow(active.m_hWnd);
    // With both thread members null, the answer comes from Qt's active window. The next check
    // means something only if Qt accepted the activation, hence the assert.
    ASSERT_EQ(QApplication::activeWindow(), active.m_hWnd);
    EXPECT_EQ(thread.GetMainWnd(), &active);
    QApplication::setActiveWindow(nullptr);
}

TEST_F(RunLoopTest, RunAnswersOneWhateverTheLoopReturned)
{
    // A zero timer fires only once an event loop is running, so the exit happens inside Run. The
    // loop ends with 3, yet Run answers 1.
    QTimer::singleShot(0, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(thread.Run(), 1);
}

TEST_F(RunLoopTest, PreTranslateWalksUpToTheStopWidget)
{
    // Controls lead to their parent widgets.
    QWidget top;
    auto* middle = new QWidget(&top);
    auto* leaf = new QWidget(middle);
    auto* bare = new QWidget(leaf); // no window object: skipped
    CWnd::RegisterDlgItem(middle, 11, 0);
    CWnd::RegisterDlgItem(leaf, 12, 0);
    CWnd::RegisterDlgItem(bare, 13, 0);
    RunLoopLogWnd topWnd(&top);
    RunLoopLogWnd middleWnd(middle);
    RunLoopLogWnd leafWnd(leaf);

    bv::MSG msg;
    // The message is aimed at the innermost widget, so the walk passes bare, leaf, middle and top
    // in that order.
    msg.hwnd = bare;
    msg.message = 0x0100;

    // Nobody handles it: the walk reaches the top.
    EXPECT_FALSE(CWnd::WalkPreTranslateTree(&top, &msg));
    EXPECT_EQ(leafWnd.preTranslateCalls, 1);
    EXPECT_EQ(middleWnd.preTranslateCalls, 1);
    EXPECT_EQ(topWnd.preTranslateCalls, 1);

    // It stops after the stop widget.
    EXPECT_FALSE(CWnd::WalkPreTranslateTree(middle, &msg));
    EXPECT_EQ(middleWnd.preTranslateCalls, 2);
    EXPECT_EQ(topWnd.preTranslateCalls, 1);

    // The first window that answers TRUE ends it.
    middleWnd.answerPreTranslate = TRUE;
    EXPECT_TRUE(CWnd::WalkPreTranslateTree(&top, &msg));
    // middleWnd is asked once in each of the three walks; topWnd was reached only by the first.
    EXPECT_EQ(middleWnd.preTranslateCalls, 3);
    EXPECT_EQ(topWnd.preTranslateCalls, 1);

    EXPECT_FALSE(leafWnd.FilterToolTipMessage(&msg));
    // A null message is answered with FALSE.
    EXPECT_FALSE(CWnd::WalkPreTranslateTree(&top, nullptr));
    leafWnd.Detach();
    middleWnd.Detach();
    topWnd.Detach();
}

TEST_F(RunLoopTest, BaseThreadAnswers)
{
    bv::MSG msg;
    EXPECT_FALSE(thread.IsIdleMessage(&msg));
    EXPECT_EQ(thread.ExitInstance(), 0);
    EXPECT_FALSE(thread.InitInstance());
}

} // namespace

// Without hooks the idle pass walks the real global frame list.
TEST(RunLoopFrameListTest, IdleAppliesPendingShowCommandsOfRealFrames)
{
    bvtest::ScopedGuiApp app;
    // SetWindowHooks returns the hooks it replaces, which are put back at the end.
    const bv::CWinThread::WindowHooks saved = bv::CWinThread::SetWindowHooks({});
    {
        // The inner scope destroys the frame and the thread before the earlier hooks return.
        bv::CWinThread thread;
        bv::CFrameWnd frame;
        frame.Attach(new QWidget);
        // The widget has no Qt parent that would delete it, so the frame is marked as its owner.
        frame.m_bOwnsWidget = true;

        frame.m_nShowDelay = 1; // show normal
        EXPECT_FALSE(thread.OnIdle(0));
        EXPECT_TRUE(frame.m_hWnd->isVisible());
        EXPECT_EQ(frame.m_nShowDelay, -1);

        frame.m_nShowDelay = 0; // hide
        // The negative count changes only the answer; the pending command is still applied and
        // reset to -1.
        EXPECT_TRUE(thread.OnIdle(-1));
        EXPECT_FALSE(frame.m_hWnd->isVisible());
        EXPECT_EQ(frame.m_nShowDelay, -1);

        // Nothing pending: a hidden frame stays hidden.
        thread.OnIdle(0);
        EXPECT_FALSE(frame.m_hWnd->isVisible());
    }
    bv::CWinThread::SetWindowHooks(saved);
}
