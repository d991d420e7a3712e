// Dispatch through message maps on classes whose command-target part does
// not start the object (dialogs put their Qt object first): every handler
// runs on its own object, through both dispatchers and the handler-info
// probe. And the scroll view's middle-button binding.
#include "BVQtEvents.h"
#include "CmdUI.h"
#include "Dialog.h"
#include "ScrollView.h"
#include "Wnd.h"

#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace bv;

namespace {

// One handler call: its name, the address of the object it ran on, and a number made from its
// arguments.
struct Call
{
    std::string handler;
    const void* self;
    UINT value;
};

// A dialog: QObject first, CDialog (and so CCmdTarget) after it.
class QtFirstDialog : public CDialog
{
    DECLARE_MESSAGE_MAP()

public:
    QtFirstDialog() : CDialog(static_cast<CWnd*>(nullptr)) {}

    std::vector<Call> calls;
    BOOL updateEnable = TRUE;

    // Stores this as the handler sees it. A handler called with an address that was not adjusted
    // from CCmdTarget to the dialog would record a different one.
    void Record(const char* handler, UINT value) { calls.push_back({handler, this, value}); }

    // Packs all three arguments into one number, so a swapped or lost one shows: cx 30, cy 40 and
    // type 2 give 30042.
    void OnSize(UINT nType, int cx, int cy) override { Record("size", static_cast<UINT>(cx * 1000 + cy + nType)); }
    void OnTimer(UINT_PTR nIDEvent) override { Record("timer", static_cast<UINT>(nIDEvent)); }
    void OnMouseMove(UINT nFlags, CPoint point) override { Record("move", static_cast<UINT>(point.x * 100 + point.y)); }
    LRESULT OnUser5(WPARAM wParam, LPARAM)
    {
        Record("user5", static_cast<UINT>(wParam));
        // A result other than 0, to show that the handler's return value reaches the caller of
        // OnWndMsg.
        return 55;
    }
    void OnCommand3000() { Record("cmd3000", 3000); }
    BOOL OnCommandEx(UINT nID)
    {
        Record("cmdex", nID);
        return TRUE;
    }
    void OnRange(UINT nID) { Record("range", nID); }
    int OnCommandWithResult()
    {
        Record("cmdresult", 3030);
        // Dropped by the map entry, so it must not reach the caller as a result.
        return 7;
    }
    void OnUpdate3000(CCmdUI* pCmdUI)
    {
        Record("update3000", 3000);
        pCmdUI->Enable(updateEnable);
    }
    void OnTab(NMHDR* pHeader, LRESULT* pResult)
    {
        Record("tab", pHeader->code);
        *pResult = 9;
    }
};

// One entry for each handler form under test. The range covers 3010 to 3012, and the notification
// is mapped by the low 16 bits of its code.
BEGIN_MESSAGE_MAP(QtFirstDialog, CDialog)
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_USER + 5, OnUser5)
    ON_COMMAND(3000, OnCommand3000)
    ON_COMMAND_EX(3001, OnCommandEx)
    ON_COMMAND_RANGE(3010, 3012, OnRange)
    ON_COMMAND_DROPPING_RESULT(3030, pfn_i_v, int(), OnCommandWithResult)
    ON_UPDATE_COMMAND_UI(3000, OnUpdate3000)
    ON_NOTIFY(0xFDD9, 3020, OnTab)
END_MESSAGE_MAP()

class QtFirstDispatchTest : public ::testing::Test
{
protected:
    bvtest::ScopedGuiApp m_app;
    QtFirstDialog m_dlg;
};

TEST_F(QtFirstDispatchTest, WindowMessagesReachTheHandlersOnTheirOwnObject)
{
    ASSERT_NE(static_cast<const void*>(&m_dlg), static_cast<const void*>(static_cast<CCmdTarget*>(&m_dlg)))
        << "the command-target part must not start the object for this test";
    struct Case
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        const char* handler;
        UINT value;
        LRESULT result;
    };
    const std::vector<Case> cases = {
        {WM_SIZE, 2, MAKELPARAM(30, 40), "size", 30 * 1000 + 40 + 2, 0},
        {WM_TIMER, 17, 0, "timer", 17, 0},
        {WM_MOUSEMOVE, 0, MAKELPARAM(5, 6), "move", 506, 0},
        {WM_USER + 5, 8, 0, "user5", 8, 55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        // Cleared for each case, so a size of 1 proves that exactly one handler ran, and ran once.
        m_dlg.calls.clear();
        // Starts at -1, so a result of 0 must have been written by the dispatcher.
        LRESULT result = -1;
        EXPECT_TRUE(m_dlg.OnWndMsg(c.message, c.wParam, c.lParam, &result));
        EXPECT_EQ(result, c.result);
        ASSERT_EQ(m_dlg.calls.size(), 1u);
        EXPECT_EQ(m_dlg.calls[0].handler, c.handler);
        EXPECT_EQ(m_dlg.calls[0].self, &m_dlg);
        EXPECT_EQ(m_dlg.calls[0].value, c.value);
    }
}

TEST_F(QtFirstDispatchTest, CommandsUpdatesAndNotificationsReachTheHandlersOnTheirOwnObject)
{
    // Calls go through the base pointer, whose address differs from the dialog's, so dispatch has
    // to convert it back.
    CCmdTarget* pTarget = &m_dlg;
    EXPECT_TRUE(pTarget->OnCmdMsg(3000, CN_COMMAND, nullptr, nullptr));
    EXPECT_TRUE(pTarget->OnCmdMsg(3001, CN_COMMAND, nullptr, nullptr));
    EXPECT_TRUE(pTarget->OnCmdMsg(3011, CN_COMMAND, nullptr, nullptr));
    EXPECT_TRUE(pTarget->OnCmdMsg(3030, CN_COMMAND, nullptr, nullptr)); // the handler's 7 is dropped

    CTestCmdUI cmdUI;
    cmdUI.m_nID = 3000;
    // The default is TRUE, so a FALSE in cmdUI shows that the handler read this dialog's own
    // field.
    m_dlg.updateEnable = FALSE;
    EXPECT_TRUE(pTarget->OnCmdMsg(3000, CN_UPDATE_COMMAND_UI, &cmdUI, nullptr));
    EXPECT_FALSE(cmdUI.m_bEnabled);

    NMHDR header;
    // The low 16 bits, 0xFDD9, are what the map entry holds and what MAKELONG packs with WM_NOTIFY
    // below. The handler still sees the full 32-bit code through the header.
    header.code = 0xFFFFFDD9; // -551
    LRESULT notifyResult = 0;
    AFX_NOTIFY notify{&notifyResult, &header};
    EXPECT_TRUE(pTarget->OnCmdMsg(3020, static_cast<int>(MAKELONG(0xFDD9, WM_NOTIFY)), &notify, nullptr));
    EXPECT_EQ(notifyResult, 9);

    const std::vector<std::pair<std::string, UINT>> expected = {
        {"cmd3000", 3000}, {"cmdex", 3001}, {"range", 3011}, {"cmdresult", 3030}, {"update3000", 3000},
        {"tab", 0xFFFFFDD9}};
    // Must hold before the loop, which indexes calls by the expected size.
    ASSERT_EQ(m_dlg.calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(m_dlg.calls[i].handler, expected[i].first);
        EXPECT_EQ(m_dlg.calls[i].value, expected[i].second);
        EXPECT_EQ(m_dlg.calls[i].self, &m_dlg) << expected[i].first;
    }
}

// The probe reports the target and a handler that, called through its
// caller, runs on the dialog itself.
TEST_F(QtFirstDispatchTest, HandlerInfoGivesACallableHandler)
{
    AFX_CMDHANDLERINFO info;
    // Passing a handler info makes OnCmdMsg report the handler without running it, so calls stays
    // empty.
    EXPECT_TRUE(m_dlg.OnCmdMsg(3000, CN_COMMAND, nullptr, &info));
    EXPECT_TRUE(m_dlg.calls.empty());
    ASSERT_EQ(info.pTarget, static_cast<CCmdTarget*>(&m_dlg));
    // The stored caller takes the CCmdTarget pointer and has to get from there to the dialog,
    // which the self check below confirms.
    info.handler.call.pfn(info.pTarget);
    ASSERT_EQ(m_dlg.calls.size(), 1u);
    EXPECT_EQ(m_dlg.calls[0].handler, "cmd3000");
    EXPECT_EQ(m_dlg.calls[0].self, &m_dlg);
}

// A scroll view takes WM_MBUTTONDOWN to its middle-button handler; a view
// derived without a map of its own gets it through the scroll view's map.
class MiddleButtonView : public CScrollView
{
public:
    std::vector<std::pair<UINT, CPoint>> presses;
    void OnDraw(CDC*) override {}
    // Records the press without calling the base class, so the test sees just the dispatch.
    void OnMButtonDown(UINT nFlags, CPoint point) override { presses.emplace_back(nFlags, point); }
};

TEST(ScrollViewMap, MiddleButtonMessageReachesTheMiddleButtonHandler)
{
    // This test has no fixture, so it makes its own application before the view.
    bvtest::ScopedGuiApp app;
    MiddleButtonView view;
    LRESULT result = -1;
    // As a WORD, -3 is 0xFFFD. It must be read back as signed, or x would come out as 65533.
    EXPECT_TRUE(view.OnWndMsg(WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT, MAKELPARAM(static_cast<WORD>(-3), 40), &result));
    EXPECT_EQ(result, 0);
    ASSERT_EQ(view.presses.size(), 1u);
    EXPECT_EQ(view.presses[0].first, MK_MBUTTON | MK_SHIFT);
    EXPECT_EQ(view.presses[0].second, CPoint(-3, 40));
}

} // namespace
