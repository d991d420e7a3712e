/*
 * Drives the bridge that turns Qt events into MFC-style window handlers and compares what the
 * handlers saw with fixed expectations. A test wraps a widget in a logging or plain window, lists
 * the event types it wants through InstallEventFilter, then sends an event through Qt or hands it
 * straight to the filter when the return value matters. Characters, set-cursor events and posted
 * tasks arrive later, so those tests pump processEvents before looking at the result. The later
 * tests cover the task queue, guarded member calls and two stand-alone filters, with no logging
 * window involved.
 */
#include "AfxExceptions.h"
#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "Wnd.h"

#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bv::CPoint;
using bv::CWnd;
using bv::BOOL;
using bv::UINT;

// A window that logs the handlers the bridge calls. Overridden handlers
// keep the event (they do not call the base) unless passOn is set.
class EvbLogWnd : public CWnd
{
public:
    explicit EvbLogWnd(QWidget* w) : CWnd(w) {}

    // One log shared by the handlers, so comparing the whole vector checks the order of calls and
    // also that nothing extra was called.
    std::vector<std::string> calls;
    // Filled by both OnKeyDown and OnChar. A test that listens to key presses as well as
    // characters finds key codes and characters mixed here.
    std::vector<UINT> chars;
    // Mouse press, move and wheel add to flags and points together, so equal indexes belong to the
    // same call. deltas grows for wheel calls only and lines up with flags only when a window
    // receives nothing but wheel events.
    std::vector<UINT> flags;
    std::vector<int> deltas;
    std::vector<CPoint> points;
    // Read by OnLButtonDown and OnKeyDown only; the other handlers ignore it. Calling the base is
    // how a handler reports that it did not keep the event.
    bool passOn = false;
    // Tested before throwStd, and after the call is logged. The framework exception is thrown as a
    // pointer to a heap object, MFC style, so whoever catches it has to release it.
    bool throwFramework = false;
    bool throwStd = false;
    bool refuseClose = true;

    // Calls the base, which asks for default processing: the button
    // handler after it still decides.
    int OnMouseActivate(CWnd* pFrame, UINT nHitTest, UINT message) override
    {
        calls.push_back("activate");
        return CWnd::OnMouseActivate(pFrame, nHitTest, message);
    }
    void OnLButtonDown(UINT nFlags, CPoint pt) override
    {
        calls.push_back("ldown");
        flags.push_back(nFlags);
        points.push_back(pt);
        if (throwFramework)
            throw new bv::CUserException();
        if (throwStd)
            throw std::runtime_error("handler failed");
        if (passOn)
            CWnd::OnLButtonDown(nFlags, pt);
    }
    void OnMouseMove(UINT nFlags, CPoint pt) override
    {
        calls.push_back("move");
        flags.push_back(nFlags);
        points.push_back(pt);
    }
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override
    {
        calls.push_back("keydown");
        chars.push_back(nChar);
        if (passOn)
            CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
    }
    void OnChar(UINT nChar, UINT, UINT) override
    {
        calls.push_back("char");
        chars.push_back(nChar);
    }
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override
    {
        calls.push_back("wheel");
        flags.push_back(nFlags);
        deltas.push_back(zDelta);
        points.push_back(pt);
        return TRUE;
    }
    // Logs "cursor" only for the exact arguments expected: this window, hit test 1 and message 0.
    // Anything else becomes "cursor?", so a wrong argument shows up as a mismatch in calls.
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override
    {
        calls.push_back(pWnd == this && nHitTest == 1 && message == 0 ? "cursor" : "cursor?");
        return TRUE;
    }
    void OnSize(UINT nType, int cx, int cy) override
    {
        calls.push_back("size " + std::to_string(nType) + " " + std::to_string(cx) + "x" + std::to_string(cy));
    }
    // While refuseClose is set the base is not reached, which is how a window vetoes its own
    // closing.
    void OnClose() override
    {
        calls.push_back("close");
        if (!refuseClose)
            CWnd::OnClose();
    }
};

// Only the base handlers: every event goes back to Qt.
class EvbPlainWnd : public CWnd
{
public:
    explicit EvbPlainWnd(QWidget* w) : CWnd(w) {}
};

// Fixture that gives each test a GUI application, a 200x100 widget and a global filter installed
// on the application object.
class EventBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widget = std::make_unique<QWidget>();
        widget->resize(200, 100);
        QCoreApplication::instance()->installEventFilter(&global);
    }
    void TearDown() override
    {
        QCoreApplication::instance()->removeEventFilter(&global);
        // Drains events a test left in the queue while the widget and the application still exist.
        QCoreApplication::processEvents();
    }

    // Finds the filter a window keeps for a watched object, or null if there is none. The pointer
    // serves purely as a map key and is not followed, so it can also be asked about an object that
    // has been deleted. Using find avoids adding an empty entry, which operator[] would do.
    static bv::Qt2MfcEventFilter* filterOf(CWnd& wnd, QObject* watched)
    {
        auto it = wnd.m_mapFilters.find(watched);
        return it == wnd.m_mapFilters.end() ? nullptr : it->second;
    }

    // Must stay the first member: members are destroyed in reverse order, so the widget goes
    // before the application it needs.
    bvtest::ScopedGuiApp app;
    bv::GlobalEventFilter global;
    std::unique_ptr<QWidget> widget;
};

// Puts the global position (1000, 500) away from the local one, so a mix-up cannot go unnoticed:
// local (7, 9) has global (1007, 509), and a handler expected to get (7, 9) would fail with the
// other.
QMouseEvent makeMouse(QEvent::Type type, QPointF local, Qt::MouseButton button, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers modifiers)
{
    return QMouseEvent(type, local, local + QPointF(1000, 500), button, buttons, modifiers);
}

TEST_F(EventBridgeTest, LineEditGetsTextUnlessKeyDownKeepsIt)
{
    struct Case
    {
        bool overrideKeepsKey;
        const char* expected;
    };
    // The plain window lets key presses through to the line edit, which then holds "ab". The
    // logging window keeps them in OnKeyDown, so the edit stays empty.
    for (const Case& c : {Case{false, "ab"}, Case{true, ""}}) {
        SCOPED_TRACE(c.overrideKeepsKey);
        QLineEdit edit;
        std::unique_ptr<CWnd> wnd;
        if (c.overrideKeepsKey)
            wnd = std::make_unique<EvbLogWnd>(&edit);
        else
            wnd = std::make_unique<EvbPlainWnd>(&edit);
        wnd->InstallEventFilter({QEvent::KeyPress, QEvent::KeyRelease});
        QTest::keyClicks(&edit, "ab");
        EXPECT_EQ(edit.text().toStdString(), c.expected);
        wnd->Detach();
    }
}

TEST_F(EventBridgeTest, TypedLetterGivesKeyDownThenOneCharLater)
{
    EvbLogWnd wnd(widget.get());
    wnd.InstallEventFilter({QEvent::KeyPress, bv::BVQtCharEventType});
    // The press carries the text U+00E9. The key-down handler runs inside sendEvent, while the
    // character waits for the event loop and is received because its event type is in the
    // installed list too.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString(QChar(0xE9)));
    QCoreApplication::sendEvent(widget.get(), &press);
    ASSERT_EQ(wnd.calls, std::vector<std::string>{"keydown"});
    QCoreApplication::processEvents();
    ASSERT_EQ(wnd.calls, (std::vector<std::string>{"keydown", "char"}));
    // OnKeyDown has already put its key code in chars, so only the last entry is the character.
    EXPECT_EQ(wnd.chars.back(), 0xE9u);

    // A key without text gives no character.
    wnd.calls.clear();
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, QString());
    QCoreApplication::sendEvent(widget.get(), &shift);
    QCoreApplication::processEvents();
    EXPECT_EQ(wnd.calls, std::vector<std::string>{"keydown"});
    wnd.Detach();
}

TEST_F(EventBridgeTest, CommittedTextGivesOneCharPerCodePoint)
{
    EvbLogWnd wnd(widget.get());
    wnd.InstallEventFilter({QEvent::InputMethod, bv::BVQtCharEventType});
    QInputMethodEvent commit;
    // In UTF-16 this string has three units: 'a', then the pair 0xD834 0xDD1E for U+1D11E. The
    // expected result is two OnChar calls, the second with the joined value 0x1D11E, not one call
    // for each half.
    commit.setCommitString(QString::fromUcs4(U"a\U0001D11E"));
    QCoreApplication::sendEvent(widget.get(), &commit);
    EXPECT_TRUE(wnd.chars.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(wnd.chars, (std::vector<UINT>{'a', 0x1D11Eu}));
    wnd.Detach();
}

TEST_F(EventBridgeTest, KeyCodesOutsideTheMapGiveZero)
{
    // A code that is too large, a negative one and a real Qt key without a mapping all answer 0
    // instead of failing. Callers can therefore pass on what Qt delivers without checking the
    // range first.
    EXPECT_EQ(bv::Qt2MfcEventFilter::QtKeyToVirtualKey(0x2000000), 0u);
    EXPECT_EQ(bv::Qt2MfcEventFilter::QtKeyToVirtualKey(-1), 0u);
    EXPECT_EQ(bv::Qt2MfcEventFilter::QtKeyToVirtualKey(Qt::Key_Eacute), 0u);
    EXPECT_EQ(bv::Qt2MfcEventFilter::QtKeyToVirtualKey(Qt::Key_A), static_cast<UINT>('A'));
}

TEST_F(EventBridgeTest, DiagonalWheelGivesHorizontalThenVertical)
{
    EvbLogWnd wnd(widget.get());
    wnd.InstallEventFilter({QEvent::Wheel});
    // One Qt event with both axes set must become two handler calls. The x part comes first with
    // delta 120 and flags 0x8000 + 0x1 + 0x4 = 0x8005, then the y part with delta -120 and flags
    // 0x0005. The point is taken from the global position (10.5, -2.5), not the local (5, 5);
    // adding a half and rounding down would give -2 where -3 is expected.
    QWheelEvent wheel(QPointF(5, 5), QPointF(10.5, -2.5), QPoint(), QPoint(120, -120), Qt::LeftButton,
                      Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget.get(), &wheel);
    ASSERT_EQ(wnd.flags.size(), 2u);
    EXPECT_EQ(wnd.flags[0], 0x8000u | 0x1u | 0x4u);
    EXPECT_EQ(wnd.deltas[0], 120);
    EXPECT_EQ(wnd.flags[1], 0x1u | 0x4u);
    EXPECT_EQ(wnd.deltas[1], -120);
    // Halves round away from zero.
    EXPECT_EQ(wnd.points[0], CPoint(11, -3));
    wnd.Detach();
}

TEST_F(EventBridgeTest, MouseFlagsPackButtonsAndModifiers)
{
    struct Case
    {
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        UINT expected;
    };
    // The first row is left 0x1 + Shift 0x4 + Control 0x8 = 0x000D, with Alt adding nothing. The
    // second is right 0x2 + middle 0x10 = 0x0012. Meta has its own bit 0x4000, and buttons or
    // modifiers without a bit, such as Back and the keypad, leave the result at 0.
    const Case cases[] = {
        {Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, 0x000D},
        {Qt::RightButton | Qt::MiddleButton, Qt::NoModifier, 0x0012},
        {Qt::NoButton, Qt::MetaModifier, 0x4000},
        {Qt::BackButton, Qt::KeypadModifier, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bv::Qt2MfcEventFilter::MouseFlags(c.buttons, c.modifiers), c.expected);

    EvbLogWnd wnd(widget.get());
    // The set-cursor type has to be listed as well, otherwise the event that follows a move would
    // not reach OnSetCursor.
    wnd.InstallEventFilter({QEvent::MouseMove, bv::BVQtSetCursorEventType});
    QMouseEvent move = makeMouse(QEvent::MouseMove, QPointF(7, 9), Qt::NoButton, Qt::LeftButton,
                                 Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    QCoreApplication::sendEvent(widget.get(), &move);
    ASSERT_EQ(wnd.flags.size(), 1u);
    EXPECT_EQ(wnd.flags[0], 0x000Du);
    EXPECT_EQ(wnd.points[0], CPoint(7, 9));
    // The set-cursor event follows through the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(wnd.calls, (std::vector<std::string>{"move", "cursor"}));
    wnd.Detach();
}

TEST_F(EventBridgeTest, HandledFlagDecidesWhetherQtSeesThePress)
{
    struct Case
    {
        bool useOverride;
        bool passOn;
        bool consumed;
    };
    // Base handler only: not consumed. Override that keeps the press: consumed. Override that
    // calls the base: not consumed, the same as having no override.
    for (const Case& c : {Case{false, false, false}, Case{true, false, true}, Case{true, true, false}}) {
        SCOPED_TRACE(std::to_string(c.useOverride) + std::to_string(c.passOn));
        std::unique_ptr<CWnd> wnd;
        if (c.useOverride) {
            auto log = std::make_unique<EvbLogWnd>(widget.get());
            // Set before the move below, because the CWnd pointer that takes over has no passOn
            // member.
            log->passOn = c.passOn;
            wnd = std::move(log);
        } else {
            wnd = std::make_unique<EvbPlainWnd>(widget.get());
        }
        wnd->InstallEventFilter({QEvent::MouseButtonPress});
        bv::Qt2MfcEventFilter* filter = filterOf(*wnd, widget.get());
        ASSERT_NE(filter, nullptr);
        QMouseEvent press = makeMouse(QEvent::MouseButtonPress, QPointF(3, 4), Qt::LeftButton, Qt::LeftButton,
                                      Qt::NoModifier);
        // The filter is called directly so that its answer and the accepted flag are seen before
        // the widget's own press handling can change them. A new event starts out accepted, so a
        // false flag in the pass-on cases shows it was cleared on the way.
        EXPECT_EQ(filter->eventFilter(widget.get(), &press), c.consumed);
        EXPECT_EQ(press.isAccepted(), c.consumed);
        if (c.useOverride) {
            auto* log = static_cast<EvbLogWnd*>(wnd.get());
            // One press makes two calls, activation first and then the button handler.
            EXPECT_EQ(log->calls, (std::vector<std::string>{"activate", "ldown"}));
            EXPECT_EQ(log->flags[0], 0x1u);
        }
        wnd->Detach();
    }
}

TEST_F(EventBridgeTest, UnlistedTypesAndDetachedWindowsPassOn)
{
    EvbLogWnd wnd(widget.get());
    wnd.InstallEventFilter({QEvent::Resize});
    bv::Qt2MfcEventFilter* filter = filterOf(wnd, widget.get());
    ASSERT_NE(filter, nullptr);
    QMouseEvent press = makeMouse(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                                  Qt::NoModifier);
    // Only Resize is listed, so the press is turned down without touching the window. The exact
    // comparison of calls further down confirms that no handler ran for it.
    EXPECT_FALSE(filter->eventFilter(widget.get(), &press));
    QResizeEvent resize(QSize(30, 40), QSize(20, 10));
    EXPECT_TRUE(filter->eventFilter(widget.get(), &resize));
    EXPECT_EQ(wnd.calls, std::vector<std::string>{"size 0 30x40"});
    // A second install on the same object adds types to the same filter.
    wnd.InstallEventFilter({QEvent::MouseButtonPress});
    // Getting the same pointer back matters: two filters on one object would deliver each event
    // twice.
    EXPECT_EQ(filterOf(wnd, widget.get()), filter);
    EXPECT_TRUE(filter->HandlesEventType(QEvent::MouseButtonPress));

    // After this the filter is still installed but has no window to call, so even a listed type
    // passes on and the log stays at one entry.
    filter->ClearWindow();
    EXPECT_FALSE(filter->eventFilter(widget.get(), &resize));
    EXPECT_EQ(wnd.calls.size(), 1u);
    wnd.Detach();
}

TEST_F(EventBridgeTest, RefusedCloseKeepsTheWindow)
{
    EvbLogWnd wnd(widget.get());
    wnd.InstallEventFilter({QEvent::Close});
    QCloseEvent close;
    // The event starts out accepted, and the handler that skips the base must turn that into
    // ignored, which is what makes Qt keep the widget open. The window also stays attached to its
    // widget.
    QCoreApplication::sendEvent(widget.get(), &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(wnd.m_hWnd, widget.get());
    EXPECT_EQ(wnd.calls, std::vector<std::string>{"close"});
    wnd.Detach();
}

TEST_F(EventBridgeTest, DefaultCloseProceeds)
{
    EvbLogWnd wnd(widget.get());
    wnd.refuseClose = false;
    wnd.InstallEventFilter({QEvent::Close});
    bv::Qt2MfcEventFilter* filter = filterOf(wnd, widget.get());
    ASSERT_NE(filter, nullptr);
    QPointer<bv::Qt2MfcEventFilter> guard(filter);
    QCloseEvent close;
    // Starting from ignored makes the later isAccepted check meaningful, since a new event would
    // already be accepted.
    close.ignore();
    // The base OnClose destroys the window; the event goes on to Qt.
    EXPECT_FALSE(filter->eventFilter(widget.get(), &close));
    EXPECT_TRUE(close.isAccepted());
    EXPECT_EQ(wnd.m_hWnd, nullptr);
}

TEST_F(EventBridgeTest, ExceptionsStopAtTheFilter)
{
    EvbLogWnd wnd(widget.get());
    wnd.InstallEventFilter({QEvent::MouseButtonPress});
    // The first round throws a framework exception by pointer, the second a standard one by value.
    // Neither may escape into Qt's event delivery, and each must leave its class name or message
    // on stderr.
    for (int i = 0; i < 2; ++i) {
        wnd.throwFramework = i == 0;
        wnd.throwStd = i == 1;
        QMouseEvent press = makeMouse(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                                      Qt::NoModifier);
        testing::internal::CaptureStderr();
        EXPECT_NO_THROW(QCoreApplication::sendEvent(widget.get(), &press));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(i == 0 ? "CUserException" : "handler failed"), std::string::npos) << err;
    }
    wnd.Detach();
}

// A handler that deletes its own window.
class EvbSelfDeletingWnd : public CWnd
{
public:
    // deleted must point to something that outlives the window, because the destructor writes
    // through it.
    explicit EvbSelfDeletingWnd(QWidget* w, bool* deleted) : CWnd(w), m_deleted(deleted) {}
    ~EvbSelfDeletingWnd() override { *m_deleted = true; }
    int OnMouseActivate(CWnd*, UINT, UINT) override
    {
        // No member may be used after this line, so the method returns a plain constant.
        // Activation runs before the button handler, which means the bridge still has a call to
        // make when the window disappears and has to notice that.
        delete this;
        return 0;
    }
    void OnLButtonDown(UINT, CPoint) override { ADD_FAILURE() << "called on a deleted window"; }

private:
    bool* m_deleted;
};

TEST_F(EventBridgeTest, WindowDyingInAHandlerEndsTheDispatch)
{
    bool deleted = false;
    // Made with new because the handler deletes it. The test must neither delete it nor call
    // Detach afterwards.
    auto* wnd = new EvbSelfDeletingWnd(widget.get(), &deleted);
    wnd->InstallEventFilter({QEvent::MouseButtonPress});
    QMouseEvent press = makeMouse(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                                  Qt::NoModifier);
    QCoreApplication::sendEvent(widget.get(), &press);
    EXPECT_TRUE(deleted);
    // Later events pass on untouched.
    QCoreApplication::sendEvent(widget.get(), &press);
    QCoreApplication::processEvents();
}

TEST_F(EventBridgeTest, WatchedObjectDyingFirstLeavesNoEntry)
{
    EvbLogWnd wnd(widget.get());
    auto* extra = new QWidget(widget.get());
    // The second argument watches an object other than the window's own widget, and the filter is
    // stored under that object.
    wnd.InstallEventFilter({QEvent::Resize}, extra);
    ASSERT_NE(filterOf(wnd, extra), nullptr);
    delete extra;
    // From here on extra is a dangling address, good only as a lookup key. An entry left behind
    // could later match a new object created at the same address.
    EXPECT_EQ(filterOf(wnd, extra), nullptr);
    QCoreApplication::processEvents();
    wnd.Detach();
}

TEST_F(EventBridgeTest, HandledInputRefreshesCommandStatesWithAMainWindow)
{
    EvbLogWnd wnd(widget.get());
    // All three types are listed, so a count of 0 below comes from the kind of event and not from
    // the window failing to receive it.
    wnd.InstallEventFilter({QEvent::MouseButtonPress, QEvent::MouseMove, QEvent::Resize});
    // The registration outlives this test: it reaches the window only
    // through this record, which is cleared at the end.
    struct Probe
    {
        bv::CWnd* target = nullptr;
        int updates = 0;
    };
    // Shared by value with the lambdas, so the record lives as long as the registration does.
    // Capturing wnd itself would leave a dangling reference in the registry.
    auto probe = std::make_shared<Probe>();
    probe->target = &wnd;
    bv::CommandRegistration reg;
    reg.nID = 41977;
    reg.nTargetKind = bv::CommandTargetMainWindow;
    // With target cleared this answers false for every object, which switches the leftover
    // registration off for later tests.
    reg.accepts = [probe](bv::CCmdTarget* p) { return probe->target && p == probe->target; };
    reg.handler = [](bv::CCmdTarget*) {};
    reg.update = [probe](bv::CCmdTarget*, bv::CCmdUI*) { ++probe->updates; };

    bv::AFX_MODULE_STATE* state = bv::AfxGetModuleState();
    // The module state is reached through a global getter, so the old pointer is kept and put back
    // before wnd goes out of scope.
    bv::CWnd* savedMain = state->m_pMainWnd;
    state->m_pMainWnd = &wnd;
    bv::BVQtActionManager* registry = bv::BVQtActionManager::Instance();
    registry->Register(reg);

    struct Case
    {
        bool withMainWindow;
        QEvent::Type type;
        int expectedUpdates;
    };
    // A handled button press refreshes command states once, but only with a main window. Moves and
    // resizes do not refresh, although the window handles them too.
    const Case cases[] = {
        {true, QEvent::MouseButtonPress, 1},
        {true, QEvent::MouseMove, 0},
        {true, QEvent::Resize, 0},
        {false, QEvent::MouseButtonPress, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        state->m_pMainWnd = c.withMainWindow ? &wnd : nullptr;
        // Reset after the main window is switched and just before the event, so the count belongs
        // to that single event. It is read without pumping the queue, so the refresh must happen
        // inside sendEvent.
        probe->updates = 0;
        if (c.type == QEvent::Resize) {
            QResizeEvent resize(QSize(5, 5), QSize(4, 4));
            QCoreApplication::sendEvent(widget.get(), &resize);
        } else {
            // Qt reports no changed button for a move, only the held ones, so the two types need
            // different button arguments.
            QMouseEvent mouse = makeMouse(c.type, QPointF(1, 1), c.type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                                          Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget.get(), &mouse);
        }
        state->m_pMainWnd = &wnd;
        EXPECT_EQ(probe->updates, c.expectedUpdates);
    }
    // Must be done before wnd is destroyed, as the registration still holds the record.
    probe->target = nullptr;
    state->m_pMainWnd = savedMain;
    QCoreApplication::processEvents();
    wnd.Detach();
}

// ---------------------------------------------------------------------------
// Posted tasks

TEST_F(EventBridgeTest, TasksRunLaterInPostingOrder)
{
    // Each callable returns something different, or nothing, and the queue drops the result. They
    // capture this vector by reference, so the queue has to be pumped before the test returns.
    std::vector<int> order;
    bv::PostTask([&order] { order.push_back(1); });
    bv::PostTask([&order] { order.push_back(2); return true; });
    bv::PostTask([&order]() -> long { order.push_back(3); return 7; });
    bv::PostTask([&order] { order.push_back(4); return std::string("discarded"); });
    EXPECT_TRUE(order.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(EventBridgeTest, TaskRunAnswersTheResult)
{
    // Run answers a std::any, and any_cast needs the exact type or it throws. These checks
    // therefore fix the stored type as well as the value: a bool stays a bool, and a void task
    // answers the int 0.
    bv::BVQtTaskEventTmpl<bool> yes([] { return true; });
    EXPECT_EQ(std::any_cast<bool>(yes.Run()), true);
    // 1 << 40 does not fit in 32 bits, so a result narrowed to int on the way would be caught.
    bv::BVQtTaskEventTmpl<std::int64_t> big([] { return std::int64_t(1) << 40; });
    EXPECT_EQ(std::any_cast<std::int64_t>(big.Run()), std::int64_t(1) << 40);
    bv::BVQtTaskEventTmpl<void> nothing([] {});
    EXPECT_EQ(std::any_cast<int>(nothing.Run()), 0);
    EXPECT_EQ(static_cast<int>(nothing.type()), 1000);
    // Run itself lets the exception out. Containing it is left to the code that runs tasks from
    // the queue, as the next test shows.
    bv::BVQtTaskEventTmpl<void> empty{std::function<void()>()};
    EXPECT_THROW(empty.Run(), std::bad_function_call);
}

TEST_F(EventBridgeTest, FailingTasksAreReportedAndTheQueueGoesOn)
{
    bool later = false;
    bool deleted = false;
    // Reports its own destruction, which shows that whoever caught the thrown pointer also deleted
    // it.
    struct TrackedException : bv::CUserException
    {
        bool* flag;
        explicit TrackedException(bool* f) : flag(f) {}
        ~TrackedException() override { *flag = true; }
    };
    // Three failures of different kinds are queued: an empty function, a framework exception
    // thrown by pointer, and an int that no handler for std::exception would catch. The fourth
    // task must still run in the same processEvents call.
    bv::PostTaskEvent(new bv::BVQtTaskEventTmpl<void>(std::function<void()>()));
    bv::PostTask([&deleted] { throw new TrackedException(&deleted); });
    bv::PostTask([] { throw 42; });
    bv::PostTask([&later] { later = true; });
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(QCoreApplication::processEvents());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(later);
    EXPECT_TRUE(deleted); // the framework exception was released
    EXPECT_NE(err.find("posted task"), std::string::npos);
}

struct EvbGuarded
{
    int calls = 0;
    void Step() { ++calls; }
};

TEST_F(EventBridgeTest, GuardedMemberCallRunsOnlyWhileAlive)
{
    auto alive = std::make_shared<EvbGuarded>();
    auto dead = std::make_shared<EvbGuarded>();
    EvbGuarded* deadRaw = dead.get();
    int deadCalls = 0;
    bv::PostGuardedMemberCall(std::weak_ptr<EvbGuarded>(alive), &EvbGuarded::Step, alive.get());
    // The weak pointer does not keep the object alive, so the reset below destroys it while the
    // call is still queued. The raw pointer then dangles and must not be used unless the weak
    // pointer can still be locked.
    bv::PostGuardedMemberCall(std::weak_ptr<EvbGuarded>(dead), &EvbGuarded::Step, deadRaw);
    EXPECT_EQ(alive->calls, 0); // never synchronous
    // Copied before the reset, because the count disappears with the object.
    deadCalls = dead->calls;
    dead.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(alive->calls, 1);
    EXPECT_EQ(deadCalls, 0);
}

// ---------------------------------------------------------------------------
// Lambda filters

TEST_F(EventBridgeTest, LambdaFilterKeepsTheFirstHandler)
{
    bv::LambdaEventFilter filter;
    int first = 0;
    int second = 0;
    // The two handlers return different values and count separately, so both the result and the
    // counters tell which one ran. A second handler for the same type is dropped and does not
    // replace the first.
    filter.SetHandler(QEvent::Resize, [&first](QObject*, QEvent*) { ++first; return true; });
    filter.SetHandler(QEvent::Resize, [&second](QObject*, QEvent*) { ++second; return false; });
    QResizeEvent resize(QSize(1, 1), QSize(2, 2));
    EXPECT_TRUE(filter.eventFilter(widget.get(), &resize));
    // A type without a handler answers false, so the event goes on to its receiver.
    QEvent other(QEvent::Leave);
    EXPECT_FALSE(filter.eventFilter(widget.get(), &other));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST_F(EventBridgeTest, StepSpinFilterStepsFromWheelAndArrowKeys)
{
    QSpinBox spin;
    spin.setRange(0, 100);
    spin.setValue(50);
    QWidget neighbour;
    // Declared after spin and neighbour, so it is destroyed before both of them.
    bv::BVQtStepSpinFilter filter(&spin);
    neighbour.installEventFilter(&filter);

    struct Case
    {
        QPoint angle;
        int expected;
    };
    // The rows build on each other from the start value 50, so their order matters: 51, 50, 49,
    // 48. Only a positive vertical angle steps up; zero and a purely horizontal turn both step
    // down.
    for (const Case& c : {Case{QPoint(0, 120), 51}, Case{QPoint(0, -120), 50}, Case{QPoint(0, 0), 49},
                          Case{QPoint(120, 0), 48}}) {
        QWheelEvent wheel(QPointF(1, 1), QPointF(1, 1), QPoint(), c.angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        EXPECT_TRUE(filter.eventFilter(&neighbour, &wheel));
        EXPECT_EQ(spin.value(), c.expected);
    }
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    EXPECT_TRUE(filter.eventFilter(&neighbour, &up));
    EXPECT_EQ(spin.value(), 49);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    EXPECT_TRUE(filter.eventFilter(&neighbour, &down));
    EXPECT_EQ(spin.value(), 48);
    // Keys other than Up and Down are passed on and leave the value alone.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    EXPECT_FALSE(filter.eventFilter(&neighbour, &other));
    EXPECT_EQ(spin.value(), 48);
}

} // namespace
