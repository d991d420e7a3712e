// MDI frames: child frames in sub-windows, the active child, command routing
// through the active child, titles, arrangements and closing.
#include "BVQtWidgets.h"
#include "CmdUI.h"
#include "MDIFrameWnd.h"
#include "support/ScopedGuiApp.h"
#include "SettingsServices.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace bv;

namespace {

// mdiTestStrings answers this id and no other. LoadFrame gets it in SetUp, and the main window
// titles expected below use the "Brevisto" half of its string.
constexpr UINT kMdiTestMainResource = 5201;
// The three ids differ in who maps them: this one is in the child's map, the next in both maps,
// the last in the main frame's map. The log then shows who was asked first.
constexpr UINT kMdiTestChildCmd = 42001;
constexpr UINT kMdiTestBothCmd = 42002;
constexpr UINT kMdiTestMainCmd = 42003;

// Children and main frame append to one shared log, so a test can compare the order of calls
// across objects. It outlives a test, which is why SetUp clears it.
std::vector<std::string>& mdiTestLog()
{
    static std::vector<std::string> s_log;
    return s_log;
}

CString mdiTestStrings(UINT nID)
{
    return nID == kMdiTestMainResource ? CString("Brevisto\nMain") : CString();
}

// Keeps settings in a map, so a test can preset a value or read back what the main frame stored.
// Flags share the int map as 0 or 1 and can be compared as ints.
class MdiTestSettings : public ISettingsOwner
{
public:
    int GetSettingInt(UINT nID) override
    {
        // Looks up with find so that reading adds no entry. An int nobody stored reads as -1, a
        // flag as FALSE.
        auto it = values.find(nID);
        return it == values.end() ? -1 : it->second;
    }
    void SetSettingInt(UINT nID, int nValue) override { values[nID] = nValue; }
    BOOL GetSettingBool(UINT nID) override
    {
        auto it = values.find(nID);
        return it != values.end() && it->second != 0;
    }
    void SetSettingBool(UINT nID, BOOL bValue) override { values[nID] = bValue ? 1 : 0; }
    std::map<UINT, int> values;
};

class MdiTestMain : public CMDIFrameWnd
{
    DECLARE_MESSAGE_MAP()
public:
    MdiTestMain()
    {
        // The area is a child of this window and is deleted with it. 600 by 300 divides evenly
        // among three children: rows 100 high or columns 200 wide.
        m_pWindow = new QWidget;
        m_pWindow->resize(600, 300);
        m_pArea = new BVQtMdiArea(m_pWindow);
        m_pArea->setGeometry(0, 0, 600, 300);
        Attach(m_pWindow);
        // The test deletes the frame and not the window, so the frame has to own it.
        m_bOwnsWidget = true;
    }
    // Both getters return the same area, so the frame code works on the test's area whichever one
    // it asks.
    QMdiArea* GetMDIClient() const override { return m_pArea; }
    QMdiArea* GetMDIArea() const override { return m_pArea; }
    void OnMainCmd() { mdiTestLog().push_back("main"); }
    void OnBothCmd() { mdiTestLog().push_back("main"); }

    QPointer<QWidget> m_pWindow;
    QPointer<QMdiArea> m_pArea;
};
BEGIN_MESSAGE_MAP(MdiTestMain, CMDIFrameWnd)
ON_COMMAND(kMdiTestMainCmd, OnMainCmd)
ON_COMMAND(kMdiTestBothCmd, OnBothCmd)
END_MESSAGE_MAP()

class MdiTestChild : public CChildFrame
{
    DECLARE_MESSAGE_MAP()
public:
    explicit MdiTestChild(std::string name) : m_name(std::move(name)) {}
    // Counted in a static because the object is gone by the time a test reads the number.
    ~MdiTestChild() override { ++s_deleted; }
    void OnChildCmd() { mdiTestLog().push_back(m_name); }
    void OnBothCmd() { mdiTestLog().push_back(m_name); }
    void OnMDIActivate(BOOL bActivate, CWnd* pActivate, CWnd* pDeactivate) override
    {
        // Logged before the base class runs, so anything the base sets off is logged after this
        // entry. Activating child "a" gives "a+", deactivating it "a-".
        mdiTestLog().push_back(m_name + (bActivate ? "+" : "-"));
        CChildFrame::OnMDIActivate(bActivate, pActivate, pDeactivate);
    }
    std::string m_name;
    static int s_deleted;
};
int MdiTestChild::s_deleted = 0;
BEGIN_MESSAGE_MAP(MdiTestChild, CChildFrame)
ON_COMMAND(kMdiTestChildCmd, OnChildCmd)
ON_COMMAND(kMdiTestBothCmd, OnBothCmd)
END_MESSAGE_MAP()

class MdiTestCmdUI : public CCmdUI
{
public:
    // Records the request instead of changing a menu item, so a test can read what the update
    // handler asked for.
    void Enable(BOOL bOn) override { enabled = bOn; }
    void SetCheck(int nCheck) override { checked = nCheck; }
    BOOL enabled = -1;
    // Starts at a value no test expects, so comparing with 0 or 1 also proves that SetCheck was
    // called.
    int checked = -1;
};

class MDITest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetResourceStringProvider(mdiTestStrings);
        // The provider points into this fixture, so TearDown must put the previous one back before
        // m_settings goes away.
        m_previousSettings = SetSettingsOwnerProvider([this]() -> ISettingsOwner* { return &m_settings; });
        mdiTestLog().clear();
        MdiTestChild::s_deleted = 0;
        m_previousMain = AfxGetModuleState()->m_pMainWnd;
        m_pMain = new MdiTestMain;
        AfxGetModuleState()->m_pMainWnd = m_pMain;
        // If loading fails, the test body is skipped but TearDown still runs, so the members it
        // uses are set before this line.
        ASSERT_TRUE(m_pMain->LoadFrame(kMdiTestMainResource, 0xCF8000, nullptr, nullptr));
        // Sized again after LoadFrame, so the row and column tests start from exactly 600 by 300
        // whatever loading did.
        m_pMain->m_pWindow->resize(600, 300);
        m_pMain->m_pArea->setGeometry(0, 0, 600, 300);
        m_pMain->m_pWindow->show();
    }

    void TearDown() override
    {
        // Close what is left, as the application's exit does.
        for (QMdiSubWindow* pSub : m_pMain->m_pArea->subWindowList()) {
            // subWindowList returns a copy, so destroying windows inside the loop does not disturb
            // it. The cast skips sub-windows without an MDI child frame.
            if (auto* pChild = dynamic_cast<CMDIChildWnd*>(CFrameWnd::FromWidget(pSub)))
                pChild->DestroyWindow();
        }
        // No event loop runs here, so deferred deletes are delivered by hand: once while the main
        // frame still exists, and again after it is deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Restored before the delete, so the module state does not point to a dead frame.
        AfxGetModuleState()->m_pMainWnd = m_previousMain;
        delete m_pMain;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetSettingsOwnerProvider(m_previousSettings);
        SetResourceStringProvider(nullptr);
    }

    // A child as the document template makes it: loaded, put into the area,
    // initially updated.
    MdiTestChild* addChild(const std::string& name, const char* title = "Untitled")
    {
        auto* pChild = new MdiTestChild(name);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method
        // returns the child.
        EXPECT_TRUE(pChild->LoadFrame(0, 0xCF8000, nullptr, nullptr));
        // Set before the initial update, because tests expect the main window to show this title
        // as soon as addChild returns.
        pChild->m_strTitle = title;
        m_pMain->m_pArea->addSubWindow(pChild->GetSubWindow());
        pChild->InitialUpdateFrame(nullptr, TRUE);
        return pChild;
    }

    // Declared first, so the application exists before the other members and is destroyed after
    // them.
    bvtest::ScopedGuiApp m_app;
    MdiTestSettings m_settings;
    SettingsOwnerProvider m_previousSettings;
    CWnd* m_previousMain = nullptr;
    MdiTestMain* m_pMain = nullptr;
};

} // namespace

TEST_F(MDITest, ChildLivesInSubWindowOfTheMainFrame)
{
    MdiTestChild* pChild = addChild("a");
    QMdiSubWindow* pSub = pChild->GetSubWindow();
    ASSERT_NE(pSub, nullptr);
    EXPECT_NE(qobject_cast<BVQtMdiWidget*>(pSub->widget()), nullptr);
    EXPECT_TRUE(pSub->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(pChild->GetMDIFrame(), m_pMain);
    EXPECT_EQ(CFrameWnd::FromWidget(pSub), pChild);
    // The child is active right after addChild; no MDIActivate call is needed.
    EXPECT_EQ(m_pMain->MDIGetActive(), pChild);
    EXPECT_EQ(m_pMain->GetActiveFrame(), pChild);
}

TEST_F(MDITest, RowsArrangementLeavesTabsAndStoresTheSetting)
{
    MdiTestChild* children[] = {addChild("a"), addChild("b"), addChild("c")};
    // Starts from tabs, so the row command also has to switch the view mode back.
    SetMdiTabbedMode(m_pMain->m_pArea, TRUE);
    ASSERT_EQ(m_pMain->m_pArea->viewMode(), QMdiArea::TabbedView);

    // Never checked while tabs are on.
    m_settings.values[BV_SETTING_MDI_ARRANGEMENT] = BV_MDI_ARRANGE_ROWS;
    // The stored arrangement already says rows, so the 0 below comes from the tabbed view. The
    // item stays enabled because choosing it is a way out of the tabs.
    MdiTestCmdUI tabbed;
    tabbed.m_nID = ID_WINDOW_TILE_HORZ;
    m_pMain->OnUpdateMDIWindowCmd(&tabbed);
    EXPECT_EQ(tabbed.checked, 0);
    EXPECT_TRUE(tabbed.enabled);

    ASSERT_TRUE(m_pMain->OnMDIWindowCmd(ID_WINDOW_TILE_HORZ));
    EXPECT_EQ(m_pMain->m_pArea->viewMode(), QMdiArea::SubWindowView);
    EXPECT_EQ(m_settings.values[BV_SETTING_MDI_TABBED], 0);
    EXPECT_EQ(m_settings.values[BV_SETTING_MDI_ARRANGEMENT], BV_MDI_ARRANGE_ROWS);
    // Rows follow creation order: "a" at y 0, "b" at 100, "c" at 200.
    int y = 0;
    for (MdiTestChild* pChild : children) {
        const QRect g = pChild->GetSubWindow()->geometry();
        EXPECT_EQ(g.y(), y);
        EXPECT_EQ(g.height(), 100);
        EXPECT_EQ(g.width(), 600);
        y += 100;
    }

    struct Row
    {
        UINT nID;
        int checked;
    };
    // Just the item matching the stored arrangement is checked. ID_WINDOW_NEW is no arrangement,
    // so it stays at 0.
    const Row rows[] = {{ID_WINDOW_NEW, 0},
                        {ID_WINDOW_ARRANGE, 0},
                        {ID_WINDOW_CASCADE, 0},
                        {ID_WINDOW_TILE_HORZ, 1},
                        {ID_WINDOW_TILE_VERT, 0}};
    for (const Row& r : rows) {
        MdiTestCmdUI state;
        state.m_nID = r.nID;
        m_pMain->OnUpdateMDIWindowCmd(&state);
        EXPECT_EQ(state.checked, r.checked) << r.nID;
    }

    ASSERT_TRUE(m_pMain->OnMDIWindowCmd(ID_WINDOW_TILE_VERT));
    EXPECT_EQ(m_settings.values[BV_SETTING_MDI_ARRANGEMENT], BV_MDI_ARRANGE_COLUMNS);
    // Three columns of 600 / 3 = 200 put the second child at x 200 with the full height of 300.
    EXPECT_EQ(children[1]->GetSubWindow()->geometry(), QRect(200, 0, 200, 300));
    ASSERT_TRUE(m_pMain->OnMDIWindowCmd(ID_WINDOW_CASCADE));
    EXPECT_EQ(m_settings.values[BV_SETTING_MDI_ARRANGEMENT], BV_MDI_ARRANGE_CASCADE);
    EXPECT_FALSE(m_pMain->OnMDIWindowCmd(ID_WINDOW_NEW));
}

TEST_F(MDITest, ArrangementWithoutChildrenOnlyRecordsAndDisablesItems)
{
    ASSERT_TRUE(m_pMain->OnMDIWindowCmd(ID_WINDOW_ARRANGE));
    EXPECT_EQ(m_settings.values[BV_SETTING_MDI_ARRANGEMENT], BV_MDI_ARRANGE_TILE);
    MdiTestCmdUI state;
    state.m_nID = ID_WINDOW_ARRANGE;
    m_pMain->OnUpdateMDIWindowCmd(&state);
    // Check mark and enabling are independent: the mark follows the stored setting, while the item
    // is disabled because the area has no children.
    EXPECT_EQ(state.checked, 1);
    EXPECT_FALSE(state.enabled);
}

TEST_F(MDITest, CommandsGoToTheActiveChildFirst)
{
    addChild("a");
    MdiTestChild* pB = addChild("b");
    m_pMain->MDIActivate(pB);
    ASSERT_EQ(m_pMain->MDIGetActive(), pB);

    struct Case
    {
        UINT nID;
        BOOL handled;
        std::vector<std::string> log;
    };
    // The id in both maps decides the test: "b" alone may be logged, so the active child's handler
    // ends the routing. The main frame's own id shows the fallback, and 42999 is in neither map.
    const Case cases[] = {
        {kMdiTestChildCmd, TRUE, {"b"}},
        {kMdiTestBothCmd, TRUE, {"b"}},
        {kMdiTestMainCmd, TRUE, {"main"}},
        {42999, FALSE, {}},
    };
    for (const Case& c : cases) {
        mdiTestLog().clear();
        EXPECT_EQ(m_pMain->OnCmdMsg(c.nID, 0, nullptr, nullptr), c.handled) << c.nID;
        EXPECT_EQ(mdiTestLog(), c.log) << c.nID;
    }

    // A system-range menu command is claimed even though nobody handles it.
    EXPECT_TRUE(m_pMain->OnCommand(0xF123, 0));
    EXPECT_FALSE(m_pMain->OnCommand(42999, 0));
}

TEST_F(MDITest, ActivationChangesReachBothChildren)
{
    MdiTestChild* pA = addChild("a");
    MdiTestChild* pB = addChild("b");
    // Makes "a" active first and clears the log, so that just the one switch from "a" to "b" is
    // recorded.
    m_pMain->MDIActivate(pA);
    mdiTestLog().clear();
    m_pMain->MDIActivate(pB);
    // The child losing activation is told before the one gaining it.
    EXPECT_EQ(mdiTestLog(), (std::vector<std::string>{"a-", "b+"}));
    EXPECT_EQ(m_pMain->MDIGetActive(), pB);
}

TEST_F(MDITest, TitlesOfChildAndMainWindow)
{
    MdiTestChild* pChild = addChild("a");
    // The title is built in the order title, window number, suffix: "Untitled" + ":2" + " (part
    // 1)".
    pChild->m_nWindow = 2;
    pChild->m_strTitleSuffix = " (part 1)";
    pChild->OnUpdateFrameTitle(TRUE);
    EXPECT_EQ(pChild->GetSubWindow()->windowTitle().toStdString(), "Untitled:2 (part 1)");
    // Without a document the main window shows the child's title.
    EXPECT_EQ(m_pMain->m_pWindow->windowTitle().toStdString(), "Brevisto - Untitled");

    pChild->m_strTitleSuffix.Empty();
    // 600 characters are cut to 515, which leaves no room for ":2".
    pChild->m_strTitle = CString(std::string(600, 'x').c_str());
    pChild->OnUpdateFrameTitle(TRUE);
    EXPECT_EQ(pChild->GetSubWindow()->windowTitle().toStdString(), std::string(515, 'x'));

    // 513 characters plus the two of ":2" make exactly 515, so nothing is cut.
    pChild->m_strTitle = CString(std::string(513, 'y').c_str());
    pChild->OnUpdateFrameTitle(TRUE);
    std::string numbered(513, 'y');
    numbered += ":2";
    EXPECT_EQ(pChild->GetSubWindow()->windowTitle().toStdString(), numbered);

    // A maximised child leaves only the main window's own title.
    pChild->GetSubWindow()->showMaximized();
    m_pMain->OnUpdateFrameTitle(TRUE);
    EXPECT_EQ(m_pMain->m_pWindow->windowTitle().toStdString(), "Brevisto");
}

TEST_F(MDITest, ClosingTheSubWindowDestroysTheFrameAfterItsHandler)
{
    MdiTestChild* pChild = addChild("a");
    // Turns null when Qt deletes the sub-window, so it can be checked after the close.
    QPointer<QMdiSubWindow> sub(pChild->GetSubWindow());
    EXPECT_EQ(m_pMain->m_pWindow->windowTitle().toStdString(), "Brevisto - Untitled");

    // The close event reaches OnClose, which destroys the frame from inside
    // its own handler.
    sub->close();
    EXPECT_EQ(CFrameWnd::FromWidget(sub.data()), nullptr);
    // The frame is already detached from its sub-window, but the object still exists: OnClose is
    // one of its own methods and must be able to return into it.
    EXPECT_EQ(MdiTestChild::s_deleted, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(MdiTestChild::s_deleted, 1);
    EXPECT_TRUE(sub.isNull());
    EXPECT_EQ(m_pMain->MDIGetActive(), nullptr);
    EXPECT_EQ(m_pMain->m_pWindow->windowTitle().toStdString(), "Brevisto");
}

TEST_F(MDITest, HidingTheActiveChildMakesItPseudoInactive)
{
    MdiTestChild* pChild = addChild("a");
    ASSERT_EQ(m_pMain->MDIGetActive(), pChild);
    mdiTestLog().clear();
    // Show command 0 hides the frame and 1 shows it again. Hiding sends the child a deactivation
    // although no other child takes over.
    pChild->ActivateFrame(0);
    EXPECT_TRUE(pChild->m_bPseudoInactive);
    EXPECT_EQ(mdiTestLog(), (std::vector<std::string>{"a-"}));
    pChild->ActivateFrame(1);
    EXPECT_FALSE(pChild->m_bPseudoInactive);
    EXPECT_EQ(mdiTestLog().back(), "a+");
}

TEST_F(MDITest, NewWindowWithoutActiveDocumentShowsTheMessage)
{
    addChild("a");
    int boxes = 0;
    AfxMessageBoxHandler previous = AfxGetMessageBoxHandler();
    // The lambda captures nothing, so it reaches the local counter through a static pointer, set
    // anew on each run.
    static int* s_pBoxes = nullptr;
    s_pBoxes = &boxes;
    AfxSetMessageBoxHandler([](LPCSTR, UINT, UINT nHelp) {
        // Counts just the box with this help id; any other box is answered with 1 but not counted.
        if (nHelp == 0xF109)
            ++*s_pBoxes;
        return 1;
    });
    EXPECT_FALSE(m_pMain->OnWindowNew());
    // Put back before the local counter goes out of scope, since the handler writes to it through
    // the pointer.
    AfxSetMessageBoxHandler(previous);
    EXPECT_EQ(boxes, 1);
}
