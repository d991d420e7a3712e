// Window-message dispatch: the signature table, the cache, commands,
// notifications and reflection.
#include "CmdUI.h"
#include "Wnd.h"
#include "WinApi/WindowFunctions.h"

#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <cstdint>
#include <vector>

using namespace bv;

namespace {

// Records the handlers reached through CWnd's bindings and the class's own.
class DispatchProbeWnd : public CWnd
{
    // Declares the map that the BEGIN_MESSAGE_MAP block below fills in; handlers without an entry
    // there can still be reached through CWnd's own map.
    DECLARE_MESSAGE_MAP()

public:
    std::vector<std::tuple<UINT, int, int>> sizes;
    // Set by the test: the wheel handler returns it, and so decides whether the message counts as
    // handled.
    BOOL wheelAnswer = FALSE;
    int wheelCalls = 0;
    short lastDelta = 0;
    CPoint lastWheelPoint;
    int sig53Calls = 0;
    int keyCalls = 0;
    UINT lastKey = 0;
    int commandCalls = 0;
    int updateCalls = 0;
    // Passed to the CCmdUI by the update handler; FALSE makes the command look disabled to the
    // probe that runs before it.
    BOOL enableCommand = TRUE;
    int scrollCalls = 0;
    int lastScrollCode = 0;
    int lastScrollPos = 0;
    int notifyCalls = 0;
    int wmUserCalls = 0;
    LRESULT wmUserAnswer = 0;

    void OnSize(UINT nType, int cx, int cy) override { sizes.emplace_back(nType, cx, cy); }
    BOOL OnMouseWheel(UINT, short zDelta, CPoint pt) override
    {
        ++wheelCalls;
        lastDelta = zDelta;
        lastWheelPoint = pt;
        return wheelAnswer;
    }
    void OnKeyDown(UINT nChar, UINT, UINT) override
    {
        ++keyCalls;
        lastKey = nChar;
    }
    void OnVScroll(int nSBCode, int nPos, CWnd*) override
    {
        ++scrollCalls;
        lastScrollCode = nSBCode;
        lastScrollPos = nPos;
    }
    // Bound with a command signature to a window message, so the counter is expected to stay at
    // zero.
    void OnSig53() { ++sig53Calls; }
    void OnCommand2001() { ++commandCalls; }
    void OnUpdate2001(CCmdUI* pCmdUI)
    {
        ++updateCalls;
        pCmdUI->Enable(enableCommand);
    }
    void OnNotify1500(NMHDR*, LRESULT* pResult)
    {
        ++notifyCalls;
        *pResult = 77;
    }
    // Adds both arguments to the preset answer, so one returned number shows that wParam, lParam
    // and the result all came through unshortened.
    LRESULT OnUser7(WPARAM wParam, LPARAM lParam)
    {
        ++wmUserCalls;
        return wmUserAnswer + static_cast<LRESULT>(wParam) + lParam;
    }
};

// A private message number, used to bring a command signature into window-message dispatch.
constexpr UINT kSig53Message = WM_USER + 50;

// The notification code 0xFDD9 is -551 in 16 bits (0x10000 - 0xFDD9 = 551), which is the code the
// notification test sends.
BEGIN_MESSAGE_MAP(DispatchProbeWnd, CWnd)
    ON_WM_SIZE()
    ON_WM_MOUSEWHEEL()
    ON_WM_KEYDOWN()
    ON_WM_VSCROLL()
    ON_COMMAND_SIG(kSig53Message, 0, 0, 0, AfxSigCmd_v, pfn, void(), OnSig53)
    ON_COMMAND(2001, OnCommand2001)
    ON_UPDATE_COMMAND_UI(2001, OnUpdate2001)
    ON_NOTIFY(0xFDD9, 1500, OnNotify1500)
    ON_MESSAGE(WM_USER + 7, OnUser7)
END_MESSAGE_MAP()

// A control that catches reflected commands and control colours.
class ReflectingChild : public CWnd
{
    // Both entries of this map are reflections: they are reached when a parent passes a child's
    // own message back to it, or through OnChildNotify directly.
    DECLARE_MESSAGE_MAP()

public:
    int editChanges = 0;
    int colourCalls = 0;
    UINT lastColourType = 0;
    // Null by default, which makes the colour handler's answer count as not handled.
    CBrush* brush = nullptr;

    void OnEditChange() { ++editChanges; }
    CBrush* CtlColor(CDC*, UINT nCtlColor)
    {
        ++colourCalls;
        lastColourType = nCtlColor;
        return brush;
    }
};

BEGIN_MESSAGE_MAP(ReflectingChild, CWnd)
    ON_CONTROL_REFLECT(0x0300, OnEditChange)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class WndDispatchTest : public ::testing::Test
{
protected:
    bvtest::ScopedGuiApp app;
};

} // namespace

TEST_F(WndDispatchTest, SizeMessageReachesTheOverride)
{
    DispatchProbeWnd wnd;
    // The width is the low word of lParam and the height the high word; wParam 0 arrives as the
    // size type.
    EXPECT_EQ(wnd.WindowProc(WM_SIZE, 0, MAKELPARAM(640, 480)), 0);
    ASSERT_EQ(wnd.sizes.size(), 1u);
    EXPECT_EQ(wnd.sizes[0], std::make_tuple(0u, 640, 480));
}

// Signature 52: the wheel answer decides whether the message was handled;
// the delta is the high word of wParam and the point is zero-extended.
TEST_F(WndDispatchTest, WheelAnswerZeroLeavesTheMessageUnhandled)
{
    DispatchProbeWnd wnd;
    // As a WORD, -120 is 0xFF88, and the handler must get it back as a signed short.
    const WPARAM w = MAKEWPARAM(0x0004, static_cast<WORD>(-120));
    // 0xFFF0 tells the two extensions apart: zero-extended it is 65520, sign-extended it would be
    // -16.
    const LPARAM l = MAKELPARAM(0xFFF0, 20);

    LRESULT result = 99;
    wnd.wheelAnswer = FALSE;
    EXPECT_FALSE(wnd.OnWndMsg(WM_MOUSEWHEEL, w, l, &result));
    EXPECT_EQ(result, 99) << "the result is written only when handled";

    wnd.wheelAnswer = TRUE;
    EXPECT_TRUE(wnd.OnWndMsg(WM_MOUSEWHEEL, w, l, &result));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(wnd.wheelCalls, 2);
    EXPECT_EQ(wnd.lastDelta, -120);
    EXPECT_EQ(wnd.lastWheelPoint.x, 0xFFF0);
    EXPECT_EQ(wnd.lastWheelPoint.y, 20);
}

TEST_F(WndDispatchTest, CommandSignatureMetByAWindowMessageIsHandledWithoutACall)
{
    DispatchProbeWnd wnd;
    LRESULT result = 5;
    // The entry is found, so the message counts as handled and the result is set to 0, but the
    // function behind a command signature is not called.
    EXPECT_TRUE(wnd.OnWndMsg(kSig53Message, 1, 2, &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(wnd.sig53Calls, 0);
}

TEST_F(WndDispatchTest, UnknownMessageIsUnhandledEveryTime)
{
    DispatchProbeWnd wnd;
    LRESULT result = 3;
    // Repeated so that the miss is tested both on a first lookup and once the cache may already
    // remember it.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(wnd.OnWndMsg(WM_USER + 300, 0, 0, &result));
        EXPECT_EQ(result, 3);
    }
    EXPECT_EQ(wnd.WindowProc(WM_USER + 300, 0, 0), 0);
}

TEST_F(WndDispatchTest, PrivateMessageGetsFullResultAndArguments)
{
    DispatchProbeWnd wnd;
    wnd.wmUserAnswer = 1000;
    // 1000 preset + 20 from wParam + 3 from lParam = 1023.
    EXPECT_EQ(wnd.WindowProc(WM_USER + 7, 20, 3), 1023);
    EXPECT_EQ(wnd.wmUserCalls, 1);
}

// Signature 39 sign-extends both words of wParam.
TEST_F(WndDispatchTest, ScrollCodeAndPositionAreSignExtended)
{
    DispatchProbeWnd wnd;
    // The position is stored as 0xFFFD and must come back as -3, not 65533.
    wnd.WindowProc(WM_VSCROLL, MAKEWPARAM(5, static_cast<WORD>(-3)), 0);
    EXPECT_EQ(wnd.scrollCalls, 1);
    EXPECT_EQ(wnd.lastScrollCode, 5);
    EXPECT_EQ(wnd.lastScrollPos, -3);
}

// A base-class binding (CWnd's map) reaches the derived override.
TEST_F(WndDispatchTest, CWndBindingReachesTheMostDerivedOverride)
{
    // Has no message map of its own, so the entry is found in CWnd's map and the override is
    // reached by an ordinary virtual call.
    class ParentNotifyProbe : public CWnd
    {
    public:
        int calls = 0;
        WPARAM w = 0;
        void OnParentNotify(WPARAM wParam, LPARAM) override
        {
            ++calls;
            w = wParam;
        }
    } wnd;
    LRESULT result = 4;
    EXPECT_TRUE(wnd.OnWndMsg(WM_PARENTNOTIFY, 0x201, 0, &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(wnd.calls, 1);
    EXPECT_EQ(wnd.w, 0x201u);
}

namespace {

// Two window classes with hand-built maps whose messages are chosen so that
// both land in the same cache slot.
struct CollidingA : CWnd
{
    // Two entries: the first is filled in by the test, the second stays zero and ends the table.
    static MessageMapEntry entries[2];
    static MessageMap map;
    int calls = 0;
    LRESULT Handle(WPARAM, LPARAM)
    {
        ++calls;
        return 11;
    }
    // Overridden by hand instead of through the macros, because the test needs the map's address
    // to compute a colliding message.
    const MessageMap* GetMessageMap() const override { return &map; }
};
struct CollidingB : CWnd
{
    static MessageMapEntry entries[2];
    static MessageMap map;
    int calls = 0;
    LRESULT Handle(WPARAM, LPARAM)
    {
        ++calls;
        return 22;
    }
    const MessageMap* GetMessageMap() const override { return &map; }
};
MessageMapEntry CollidingA::entries[2] = {};
MessageMapEntry CollidingB::entries[2] = {};
MessageMap CollidingA::map = {CWnd::GetThisMessageMap(), CollidingA::entries};
MessageMap CollidingB::map = {CWnd::GetThisMessageMap(), CollidingB::entries};

// Repeats the dispatcher's cache index: message XOR the low 32 bits of the map address, reduced to
// 512 slots. If the dispatcher's formula changes, this must change too, or the test no longer
// produces a collision.
UINT SlotFor(UINT msg, const MessageMap* map)
{
    return (msg ^ static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(map))) & 0x1FF;
}

} // namespace

TEST_F(WndDispatchTest, ClassesCollidingInTheCacheStillDispatchCorrectly)
{
    const UINT msgA = WM_USER + 0x200;
    const auto lowA = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&CollidingA::map));
    const auto lowB = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&CollidingB::map));
    // Solves the slot formula for the second message. If the map addresses end in 0x040 and 0x060,
    // msgA 0x600 falls in slot 0x040; msgB becomes 0x1000 | 0x020, and 0x020 ^ 0x060 is 0x040
    // again. Bit 0x1000 lies outside the mask and keeps the two messages different.
    const UINT msgB = 0x1000 | ((msgA ^ lowA ^ lowB) & 0x1FF);
    ASSERT_EQ(SlotFor(msgA, &CollidingA::map), SlotFor(msgB, &CollidingB::map));
    ASSERT_NE(msgA, msgB);

    // Filled in at run time, since msgB depends on where the maps were placed in memory.
    CollidingA::entries[0] = {msgA, 0, 0, 0, AfxSig_lwl,
                              BV_HANDLER_OF(CollidingA, pfn_l_w_l, LRESULT(WPARAM, LPARAM), Handle)};
    CollidingB::entries[0] = {msgB, 0, 0, 0, AfxSig_lwl,
                              BV_HANDLER_OF(CollidingB, pfn_l_w_l, LRESULT(WPARAM, LPARAM), Handle)};

    CollidingA a;
    CollidingB b;
    // Alternating the classes makes each lookup meet a slot last used by the other one. A slot
    // match alone is therefore not enough: map and message must be compared as well.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a.WindowProc(msgA, 0, 0), 11);
        EXPECT_EQ(b.WindowProc(msgB, 0, 0), 22);
        // Each class's message is unknown to the other.
        LRESULT r = 0;
        EXPECT_FALSE(a.OnWndMsg(msgB, 0, 0, &r));
        EXPECT_FALSE(b.OnWndMsg(msgA, 0, 0, &r));
    }
    EXPECT_EQ(a.calls, 4);
    EXPECT_EQ(b.calls, 4);
}

// WM_COMMAND without a control: the state probe runs first; a disabled
// command is swallowed (TRUE) without calling the handler.
TEST_F(WndDispatchTest, MenuCommandProbesItsStateFirst)
{
    // An lParam of 0 means that no control sent the command, so it is treated as coming from a
    // menu.
    DispatchProbeWnd wnd;
    LRESULT result = 0;
    wnd.enableCommand = FALSE;
    EXPECT_TRUE(wnd.OnWndMsg(WM_COMMAND, 2001, 0, &result));
    EXPECT_EQ(wnd.updateCalls, 1);
    EXPECT_EQ(wnd.commandCalls, 0);

    wnd.enableCommand = TRUE;
    EXPECT_TRUE(wnd.OnWndMsg(WM_COMMAND, 2001, 0, &result));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(wnd.commandCalls, 1);

    EXPECT_FALSE(wnd.OnWndMsg(WM_COMMAND, 0, 0, &result)) << "id 0";
    EXPECT_FALSE(wnd.OnWndMsg(WM_COMMAND, 2002, 0, &result)) << "no handler";
}

TEST_F(WndDispatchTest, CommandFromAWidgetWithoutWindowObjectIsNotRouted)
{
    DispatchProbeWnd wnd;
    QWidget bare;
    LRESULT result = 0;
    // The sender cannot be turned into a window object, so routing stops before even the state
    // probe runs.
    EXPECT_FALSE(wnd.OnWndMsg(WM_COMMAND, 2001, reinterpret_cast<LPARAM>(&bare), &result));
    EXPECT_EQ(wnd.commandCalls, 0);
    EXPECT_EQ(wnd.updateCalls, 0);
}

TEST_F(WndDispatchTest, ReflectedCommandReachesTheChildEntryFirst)
{
    DispatchProbeWnd parent;
    QWidget childWidget;
    ReflectingChild child;
    // Links the widget to the child object, which is how the parent finds the child from the
    // widget pointer in lParam.
    ASSERT_TRUE(child.Attach(&childWidget));

    const LPARAM l = reinterpret_cast<LPARAM>(&childWidget);
    LRESULT result = 0;
    // The low word is the command id and the high word the notification code; 0x0300 matches the
    // child's reflected entry.
    EXPECT_TRUE(parent.OnWndMsg(WM_COMMAND, MAKEWPARAM(2001, 0x0300), l, &result));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(child.editChanges, 1);
    EXPECT_EQ(parent.commandCalls, 0) << "the child handled it";

    // Another code is not reflected back: the parent's map gets it.
    EXPECT_TRUE(parent.OnWndMsg(WM_COMMAND, MAKEWPARAM(2001, 0), l, &result));
    EXPECT_EQ(parent.commandCalls, 1);
    EXPECT_EQ(child.editChanges, 1);
    child.Detach();
}

TEST_F(WndDispatchTest, NotificationUsesTheSenderWidgetsControlId)
{
    DispatchProbeWnd wnd;
    QWidget sender;
    // This id, 1500, selects the map entry; the 9999 in the header below differs on purpose.
    SetControlID(&sender, ControlID{1500, ControlKind::Tabs});

    NMHDR header;
    header.hwndFrom = &sender;
    header.idFrom = 9999; // not used for dispatch
    // As a UINT this is 0xFFFFFDD9, while the map entry holds 0xFDD9, so the match depends on the
    // low 16 bits.
    header.code = static_cast<UINT>(-551);
    LRESULT result = 0;
    EXPECT_TRUE(wnd.OnWndMsg(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header), &result));
    EXPECT_EQ(wnd.notifyCalls, 1);
    EXPECT_EQ(result, 77);

    header.hwndFrom = nullptr;
    EXPECT_FALSE(wnd.OnWndMsg(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header), &result));
    EXPECT_FALSE(wnd.OnWndMsg(WM_NOTIFY, 0, 0, &result)) << "a missing header";
    EXPECT_EQ(wnd.notifyCalls, 1);
}

TEST_F(WndDispatchTest, ReflectedControlColourNeedsABrush)
{
    ReflectingChild child;
    LRESULT result = 0;
    // A null brush: not handled.
    EXPECT_FALSE(child.OnChildNotify(WM_CTLCOLOREDIT, 0, 0, &result));
    EXPECT_EQ(child.colourCalls, 1);
    // The type is the distance from the first colour message: WM_CTLCOLOREDIT gives 1 and
    // WM_CTLCOLORSTATIC below gives 6.
    EXPECT_EQ(child.lastColourType, 1u);

    // Only the pointer value is compared, so an address without an object behind it will do;
    // nothing may dereference it.
    auto* fakeBrush = reinterpret_cast<CBrush*>(static_cast<std::uintptr_t>(0x1000));
    child.brush = fakeBrush;
    EXPECT_TRUE(child.OnChildNotify(WM_CTLCOLORSTATIC, 0, 0, &result));
    EXPECT_EQ(result, reinterpret_cast<LRESULT>(fakeBrush));
    EXPECT_EQ(child.lastColourType, 6u);
    // Without a result pointer the answer is still read back.
    EXPECT_TRUE(child.OnChildNotify(WM_CTLCOLORBTN, 0, 0, nullptr));
    // Messages that are not reflected are refused.
    EXPECT_FALSE(child.OnChildNotify(WM_SIZE, 0, 0, &result));
}

TEST_F(WndDispatchTest, DescendantsReceiveMessagesInIdOrder)
{
    struct Recorder : CWnd
    {
        // Shared by the four recorders, so one vector shows the order across windows.
        std::vector<int>* order = nullptr;
        int tag = 0;
        void OnParentNotify(WPARAM, LPARAM) override { order->push_back(tag); }
    };
    std::vector<int> order;
    Recorder parent, first, second, grandChild;
    for (Recorder* r : {&parent, &first, &second, &grandChild})
        r->order = &order;
    first.tag = 1;
    second.tag = 2;
    grandChild.tag = 3;
    // The child with the higher id is added first, so the expected order can come only from the
    // ids and not from insertion.
    CWnd::AddChild(&parent, 20, &second);
    CWnd::AddChild(&parent, 10, &first);
    CWnd::AddChild(&first, 5, &grandChild);

    parent.SendMessageToDescendants(WM_PARENTNOTIFY, 0, 0, FALSE);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    order.clear();
    // The deep walk finishes a child's own descendants before moving on to its next sibling: 1,
    // then 3 below it, then 2.
    parent.SendMessageToDescendants(WM_PARENTNOTIFY, 0, 0, TRUE);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2}));
    // The maps hold pointers to other locals, and the children are destroyed before the parent, so
    // the entries are dropped while their targets still exist.
    parent.m_mapChildren.clear();
    first.m_mapChildren.clear();
}

// A handler that throws: the exception leaves the dispatcher unchanged.
TEST_F(WndDispatchTest, HandlerExceptionPassesThroughTheDispatcher)
{
    struct Thrower : CWnd
    {
        void OnParentNotify(WPARAM, LPARAM) override { throw 42; }
    } wnd;
    // The thrown value must arrive as an int, which shows that it was neither swallowed nor
    // wrapped on the way out.
    EXPECT_THROW(wnd.WindowProc(WM_PARENTNOTIFY, 0, 0), int);
}
