// Message maps, command routing and the command dispatcher.
#include "AfxCmdTarget.h"
#include "CmdUI.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using namespace bv;

// One line of the call log. self is kept as a plain address, so a test can tell which object a
// handler ran on.
struct CmdCall
{
    const char* handler;
    UINT id;
    const void* self;
};

// The log is shared by all targets and tests; the fixture empties it before each test, and some
// tests again between steps.
std::vector<CmdCall>& cmdCalls()
{
    static std::vector<CmdCall> s_calls;
    return s_calls;
}

// Its handlers cover the different signatures the dispatcher has to call: without arguments, with
// an id, with a notification record, with a CCmdUI and with a result. The public fields let a test
// steer their answers.
class MapBaseTarget : public CCmdTarget
{
public:
    BOOL m_exResult = TRUE;
    BOOL m_continueRouting = FALSE;
    NMHDR* m_lastHeader = nullptr;

    // A handler that gets no id logs a fixed number, so that number does not prove which id was
    // sent.
    void OnCmd1024() { cmdCalls().push_back({"cmd1024", 1024, this}); }
    void OnEditChange1024() { cmdCalls().push_back({"edit1024", 1024, this}); }
    void OnRange(UINT id) { cmdCalls().push_back({"range", id, this}); }
    void OnTabChange(NMHDR* pHeader, LRESULT* pResult)
    {
        m_lastHeader = pHeader;
        *pResult = 7;
        cmdCalls().push_back({"tab", 2015, this});
    }
    void OnUpdate1100(CCmdUI* pCmdUI)
    {
        pCmdUI->m_bContinueRouting = m_continueRouting;
        cmdCalls().push_back({"update1100", 1100, this});
    }
    void OnBase1200() { cmdCalls().push_back({"base1200", 1200, this}); }
    BOOL OnEx1300(UINT id)
    {
        cmdCalls().push_back({"ex1300", id, this});
        return m_exResult;
    }
    // Bound to both 57602 and 20991, and logs 57602 in either case.
    void OnClose() { cmdCalls().push_back({"close", 57602, this}); }
    void OnThrow() { throw std::runtime_error("handler failed"); }
    void OnMessage() { cmdCalls().push_back({"message", 0, this}); }

    DECLARE_MESSAGE_MAP()
};

// Two ids occur twice on purpose. 1024 has a plain command and a control entry with code 0x0300,
// and 1100 has an update and a command entry, so a lookup by id alone would pick the wrong
// handler.
BEGIN_MESSAGE_MAP(MapBaseTarget, CCmdTarget)
    ON_COMMAND(1024, OnCmd1024)
    ON_CONTROL(0x0300, 1024, OnEditChange1024)
    ON_COMMAND_RANGE(1056, 1058, OnRange)
    ON_NOTIFY(-551, 2015, OnTabChange)
    ON_UPDATE_COMMAND_UI(1100, OnUpdate1100)
    ON_COMMAND(1100, OnCmd1024)
    ON_COMMAND(1200, OnBase1200)
    ON_COMMAND_EX(1300, OnEx1300)
    ON_COMMAND(57602, OnClose)
    ON_COMMAND(20991, OnClose)
    ON_COMMAND(1400, OnThrow)
    ON_MESSAGE_VOID(0x0402, OnMessage)
END_MESSAGE_MAP()

class MapDerivedTarget : public MapBaseTarget
{
public:
    void OnDerived1200() { cmdCalls().push_back({"derived1200", 1200, this}); }

    DECLARE_MESSAGE_MAP()
};

// Only 1200 is bound again; other ids have to be found through the link to the base class map.
BEGIN_MESSAGE_MAP(MapDerivedTarget, MapBaseTarget)
    ON_COMMAND(1200, OnDerived1200)
END_MESSAGE_MAP()

// The command-target part does not start the object.
struct CmdLeadingPart
{
    virtual ~CmdLeadingPart() = default;
    // Together with the virtual destructor this gives the first base a size, so the CCmdTarget
    // part starts at a different address than the whole object.
    char padding[40] = {};
};

class SecondBaseTarget : public CmdLeadingPart, public CCmdTarget
{
public:
    int m_marker = 4242;
    int m_seenMarker = 0;
    // Copies one member to another, which gives 4242 only when this points to the whole object; an
    // unadjusted pointer would read other memory.
    void OnCommand() { m_seenMarker = m_marker; }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SecondBaseTarget, CCmdTarget)
    ON_COMMAND(1500, OnCommand)
END_MESSAGE_MAP()

int g_cmdCursorRefreshes = 0;
CCmdTarget* g_cmdCursorTarget = nullptr;
// The hook is a free function and has no object to write to, so it leaves its count and last
// target in globals that SetUp resets.
void cmdCountCursorRefresh(CCmdTarget* pTarget)
{
    ++g_cmdCursorRefreshes;
    g_cmdCursorTarget = pTarget;
}

class CmdTargetMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cmdCalls().clear();
        g_cmdCursorRefreshes = 0;
        g_cmdCursorTarget = nullptr;
        AfxSetCommandCursorHook(cmdCountCursorRefresh);
    }
    void TearDown() override { AfxSetCommandCursorHook(nullptr); }

    static int commandCode(UINT message, int notifyCode)
    {
        // The message goes into the upper 16 bits and the code into the lower: WM_NOTIFY (0x004E)
        // with -551 gives 0x004EFDD9. Without the mask the sign bits of a negative code would fill
        // the upper half and destroy the message.
        return static_cast<int>((message << 16) | (static_cast<UINT>(notifyCode) & 0xFFFF));
    }
};

TEST_F(CmdTargetMapTest, CommandAndControlCodesReachOnlyTheirEntry)
{
    struct Case
    {
        int code;
        const char* expected;
    };
    // A bare 0x0300 and the same code packed with WM_COMMAND have to reach the same entry.
    const Case cases[] = {{0, "cmd1024"}, {0x0300, "edit1024"}, {commandCode(WM_COMMAND, 0x0300), "edit1024"}};
    for (const Case& c : cases) {
        MapBaseTarget target;
        cmdCalls().clear();
        EXPECT_TRUE(target.OnCmdMsg(1024, c.code, nullptr, nullptr)) << c.code;
        ASSERT_EQ(cmdCalls().size(), 1u) << c.code;
        EXPECT_STREQ(cmdCalls()[0].handler, c.expected);
    }
    MapBaseTarget target;
    cmdCalls().clear();
    EXPECT_FALSE(target.OnCmdMsg(1024, 0x0200, nullptr, nullptr));
    EXPECT_FALSE(target.OnCmdMsg(1025, 0, nullptr, nullptr));
    EXPECT_TRUE(cmdCalls().empty());
}

TEST_F(CmdTargetMapTest, RangeEntryPassesTheIdAndEndsAtItsBounds)
{
    MapBaseTarget target;
    // Both bounds belong to the range; 1055 and 1059 just outside it find no handler.
    for (UINT id : {1056u, 1057u, 1058u})
        EXPECT_TRUE(target.OnCmdMsg(id, 0, nullptr, nullptr));
    EXPECT_FALSE(target.OnCmdMsg(1055, 0, nullptr, nullptr));
    EXPECT_FALSE(target.OnCmdMsg(1059, 0, nullptr, nullptr));
    ASSERT_EQ(cmdCalls().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(cmdCalls()[i].handler, "range");
        EXPECT_EQ(cmdCalls()[i].id, 1056u + i);
    }
}

TEST_F(CmdTargetMapTest, NegativeNotificationCodeTravelsAsSixteenBits)
{
    MapBaseTarget target;
    NMHDR header;
    header.code = static_cast<UINT>(-551);
    LRESULT result = 0;
    // The dispatcher receives this record through the extra pointer, and the handler writes its 7
    // to result by way of it.
    AFX_NOTIFY notify{&result, &header};

    EXPECT_TRUE(target.OnCmdMsg(2015, commandCode(WM_NOTIFY, -551), &notify, nullptr));
    ASSERT_EQ(cmdCalls().size(), 1u);
    EXPECT_EQ(target.m_lastHeader, &header);
    EXPECT_EQ(result, 7);
    // The entry holds the code as 16 bits too: 65536 - 551 is 64985, or 0xFDD9. A sign-extended
    // value would not match.
    EXPECT_EQ(AfxFindMessageEntry(MapBaseTarget::GetThisMessageMap()->lpEntries, WM_NOTIFY, 0xFDD9, 2015)->nCode,
              0xFDD9u);
    // Without its record the notification is not handed over.
    EXPECT_FALSE(target.OnCmdMsg(2015, commandCode(WM_NOTIFY, -551), nullptr, nullptr));
    EXPECT_EQ(cmdCalls().size(), 1u);
}

TEST_F(CmdTargetMapTest, UpdateRequestWithoutCmdUIIsAnsweredWithoutACall)
{
    MapBaseTarget target;
    EXPECT_TRUE(target.OnCmdMsg(1100, CN_UPDATE_COMMAND_UI, nullptr, nullptr));
    EXPECT_TRUE(cmdCalls().empty());
}

TEST_F(CmdTargetMapTest, ContinueRoutingFlagTurnsTheAnswerAndIsCleared)
{
    MapBaseTarget target;
    CCmdUI cmdUI;
    cmdUI.m_nID = 1100;
    EXPECT_TRUE(target.OnCmdMsg(1100, CN_UPDATE_COMMAND_UI, &cmdUI, nullptr));

    target.m_continueRouting = TRUE;
    // The handler runs in both calls, but with the flag set the answer turns to FALSE. The flag is
    // cleared afterwards, so a reused CCmdUI does not carry it into the next request.
    EXPECT_FALSE(target.OnCmdMsg(1100, CN_UPDATE_COMMAND_UI, &cmdUI, nullptr));
    EXPECT_EQ(cmdUI.m_bContinueRouting, 0);
    ASSERT_EQ(cmdCalls().size(), 2u);
    EXPECT_STREQ(cmdCalls()[1].handler, "update1100");
    EXPECT_EQ(g_cmdCursorRefreshes, 0); // no cursor refresh after updates
}

TEST_F(CmdTargetMapTest, HandlerInfoProbeReportsWithoutCalling)
{
    MapDerivedTarget target;
    AFX_CMDHANDLERINFO info;
    // A non-null info turns the call into a question: it is filled with target and handler, and
    // nothing is run or refreshed.
    EXPECT_TRUE(target.OnCmdMsg(1200, 0, nullptr, &info));
    EXPECT_TRUE(cmdCalls().empty());
    EXPECT_EQ(g_cmdCursorRefreshes, 0);
    EXPECT_EQ(info.pTarget, &target);
    // The reported handler is the derived one and can be called.
    (info.pTarget->*info.handler.pfn)();
    // The single entry comes from the direct call through the reported pointer, not from the
    // probe.
    ASSERT_EQ(cmdCalls().size(), 1u);
    EXPECT_STREQ(cmdCalls()[0].handler, "derived1200");

    AFX_CMDHANDLERINFO none;
    EXPECT_FALSE(target.OnCmdMsg(4711, 0, nullptr, &none));
    EXPECT_EQ(none.pTarget, nullptr);
}

TEST_F(CmdTargetMapTest, DerivedEntryHidesTheBaseBindingButBaseEntriesStillServe)
{
    MapDerivedTarget derived;
    MapBaseTarget base;
    // The search starts at the map of the object's own class and stops at the first match, so 1200
    // ends there while 1024 goes on to the base map.
    EXPECT_TRUE(derived.OnCmdMsg(1200, 0, nullptr, nullptr));
    EXPECT_TRUE(base.OnCmdMsg(1200, 0, nullptr, nullptr));
    EXPECT_TRUE(derived.OnCmdMsg(1024, 0, nullptr, nullptr));
    ASSERT_EQ(cmdCalls().size(), 3u);
    EXPECT_STREQ(cmdCalls()[0].handler, "derived1200");
    EXPECT_STREQ(cmdCalls()[1].handler, "base1200");
    EXPECT_STREQ(cmdCalls()[2].handler, "cmd1024");
    EXPECT_EQ(cmdCalls()[2].self, static_cast<const void*>(&derived));
}

TEST_F(CmdTargetMapTest, ExtendedHandlerDecidesTheAnswer)
{
    MapBaseTarget target;
    EXPECT_TRUE(target.OnCmdMsg(1300, 0, nullptr, nullptr));
    target.m_exResult = FALSE;
    // The handler is called this time as well; its FALSE only becomes the answer.
    EXPECT_FALSE(target.OnCmdMsg(1300, 0, nullptr, nullptr));
    ASSERT_EQ(cmdCalls().size(), 2u);
    EXPECT_EQ(cmdCalls()[1].id, 1300u);
}

TEST_F(CmdTargetMapTest, CursorIsRefreshedAfterCommandsButNotAfterCloseOr20991)
{
    MapBaseTarget target;
    EXPECT_TRUE(target.OnCmdMsg(1024, 0, nullptr, nullptr));
    EXPECT_EQ(g_cmdCursorRefreshes, 1);
    EXPECT_EQ(g_cmdCursorTarget, &target);
    EXPECT_TRUE(target.OnCmdMsg(1057, 0, nullptr, nullptr));
    EXPECT_EQ(g_cmdCursorRefreshes, 2);
    EXPECT_TRUE(target.OnCmdMsg(57602, 0, nullptr, nullptr));
    EXPECT_TRUE(target.OnCmdMsg(20991, 0, nullptr, nullptr));
    EXPECT_EQ(g_cmdCursorRefreshes, 2);
    // All four handlers ran, yet only the first two commands refreshed the cursor.
    EXPECT_EQ(cmdCalls().size(), 4u);
}

TEST_F(CmdTargetMapTest, HandlerOfASecondBaseClassReceivesItsOwnThis)
{
    SecondBaseTarget target;
    CCmdTarget* pTarget = &target;
    // Makes sure the two addresses really differ, without which the test would prove nothing about
    // the adjustment of this.
    ASSERT_NE(static_cast<void*>(pTarget), static_cast<void*>(&target));
    EXPECT_TRUE(pTarget->OnCmdMsg(1500, 0, nullptr, nullptr));
    EXPECT_EQ(target.m_seenMarker, 4242);
}

TEST_F(CmdTargetMapTest, HandlerExceptionPassesThroughTheDispatcher)
{
    MapBaseTarget target;
    EXPECT_THROW(target.OnCmdMsg(1400, 0, nullptr, nullptr), std::runtime_error);
}

TEST_F(CmdTargetMapTest, PlainMessageEntriesAreNotCommands)
{
    // A WM_USER entry with signature 16 is found by message, code 0, id 0.
    MapBaseTarget target;
    EXPECT_TRUE(target.OnCmdMsg(0, commandCode(0x0402, 0), nullptr, nullptr));
    ASSERT_EQ(cmdCalls().size(), 1u);
    EXPECT_STREQ(cmdCalls()[0].handler, "message");

    // An entry with a window-message signature is not dispatched here.
    static const MessageMapEntry entries[] = {{WM_COMMAND, 0, 9, 9, 22, {}}, {0, 0, 0, 0, 0, {}}};
    const MessageMapEntry* pEntry = AfxFindMessageEntry(entries, WM_COMMAND, 0, 9);
    ASSERT_NE(pEntry, nullptr);
    // The lookup goes by message, code and id and finds the entry whatever its signature; it is
    // the dispatcher that turns signature 22 down.
    EXPECT_FALSE(AfxDispatchCmdMsg(&target, 9, 0, pEntry->handler, nullptr, pEntry->nSig, nullptr));
}

TEST_F(CmdTargetMapTest, EmptyRootMapAnswersFalse)
{
    CCmdTarget* pTarget = new MapBaseTarget;
    const MessageMap* pRoot = CCmdTarget::GetThisMessageMap();
    EXPECT_EQ(pRoot->pBaseMap, nullptr);
    // The map is asked for through a base pointer and must still be that of MapBaseTarget, one
    // step above the root.
    EXPECT_EQ(pTarget->GetMessageMap()->pBaseMap, pRoot);
    EXPECT_FALSE(pTarget->OnCmdMsg(1, 0, nullptr, nullptr));
    delete pTarget;
}

TEST_F(CmdTargetMapTest, DoUpdateEnablesExactlyWhenAHandlerExists)
{
    MapBaseTarget target;
    struct Case
    {
        UINT id;
        int enabled;
    };
    // 1024 has a command handler and no update handler; 4711 has neither.
    for (const Case& c : {Case{1024, TRUE}, Case{4711, FALSE}}) {
        CTestCmdUI probe;
        probe.m_nID = c.id;
        // TRUE asks for disabling when no handler is found. 1024 has no update entry, so its state
        // follows from a probe for a command handler, which must not run it.
        probe.DoUpdate(&target, TRUE);
        EXPECT_EQ(probe.m_bEnabled, c.enabled) << c.id;
    }
    EXPECT_TRUE(cmdCalls().empty());

    // The low half 0xFFFF is never asked.
    CTestCmdUI probe;
    // The low 16 bits of 0x1FFFF are 0xFFFF. The request counts as answered and the enabled state
    // is left alone.
    probe.m_nID = 0x1FFFF;
    EXPECT_TRUE(probe.DoUpdate(&target, TRUE));
    EXPECT_EQ(probe.m_bEnableChanged, 0);
}

} // namespace
