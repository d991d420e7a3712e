// Command-state objects: enabling through an action or a menu position,
// check marks, texts, the probe and the registry's menu-bar lookup.
#include "AfxCmdTarget.h"
#include "AfxGlobals.h"
#include "BVQtActionManager.h"
#include "CmdUI.h"
#include "Menu.h"
#include "Wnd.h"

#include "../../support/ScopedGuiApp.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace bv;

// Checks how a CCmdUI turns Enable, SetCheck, SetRadio and SetText into changes on a QAction. It
// reaches the action either directly through m_pAction or by position through m_pMenu and
// m_nIndex. The first tests fill these fields by hand, and one uses CTestCmdUI, which records
// Enable and leaves the action alone. The last test lets BVQtActionManager fill them during a
// refresh and looks at which way it chose.
class CommandStateTest : public ::testing::Test
{
protected:
    bvtest::ScopedGuiApp m_app;
};

TEST_F(CommandStateTest, CheckAndRadioMakeTheActionCheckable)
{
    struct Case
    {
        bool radio;
        int value;
        bool checked;
    };
    // Any nonzero value counts as checked, so SetCheck(2) gives the same result as SetCheck(1).
    const Case cases[] = {{false, 1, true}, {false, 2, true}, {false, 0, false}, {true, TRUE, true}, {true, FALSE, false}};
    for (const Case& c : cases) {
        QAction action(nullptr);
        if (!c.checked)
            action.setCheckable(false);
        CCmdUI cmdUI;
        cmdUI.m_pAction = &action;
        if (c.radio)
            cmdUI.SetRadio(c.value);
        else
            cmdUI.SetCheck(c.value);
        // Holds for the value 0 as well: an unchecked item still becomes checkable.
        EXPECT_TRUE(action.isCheckable()) << c.radio << " " << c.value;
        EXPECT_EQ(action.isChecked(), c.checked) << c.radio << " " << c.value;
    }

    // A checked action unchecked by SetRadio(FALSE).
    QAction action(nullptr);
    CCmdUI cmdUI;
    cmdUI.m_pAction = &action;
    cmdUI.SetCheck(1);
    cmdUI.SetRadio(FALSE);
    EXPECT_FALSE(action.isChecked());
}

TEST_F(CommandStateTest, EnableAndTextOnTheActionWithoutAMenu)
{
    QAction action(nullptr);
    CCmdUI cmdUI;
    cmdUI.m_pAction = &action;
    EXPECT_EQ(cmdUI.m_bEnableChanged, 0);
    cmdUI.Enable(FALSE);
    EXPECT_FALSE(action.isEnabled());
    // Records that Enable was called, not the value passed, so FALSE sets it to 1 too.
    EXPECT_EQ(cmdUI.m_bEnableChanged, 1);
    // The text is read as UTF-8. The literal is split because a hex escape takes in every hex
    // digit that follows, and "ff" would become part of \x96.
    cmdUI.SetText("\xC3\x96" "ffnen");
    EXPECT_EQ(action.text(), QString::fromUtf8("\xC3\x96" "ffnen"));
}

TEST_F(CommandStateTest, MenuPositionAddressesTheItemAndSubMenusIgnoreEnable)
{
    CMenu menu;
    auto* pFirst = new BVQtAction(&menu);
    auto* pSecond = new BVQtAction(&menu);
    menu.addAction(pFirst);
    menu.addAction(pSecond);

    CCmdUI cmdUI;
    cmdUI.m_pMenu = &menu;
    // Positions count from zero, so index 1 addresses pSecond and pFirst must stay untouched.
    cmdUI.m_nIndex = 1;
    cmdUI.Enable(FALSE);
    EXPECT_TRUE(pFirst->isEnabled());
    EXPECT_FALSE(pSecond->isEnabled());
    EXPECT_EQ(cmdUI.m_bEnableChanged, 1);

    // Position-only items: check and rename the item at the index.
    cmdUI.SetCheck(1);
    EXPECT_TRUE(pSecond->isChecked());
    cmdUI.SetText("Second");
    EXPECT_EQ(pSecond->text(), QStringLiteral("Second"));
    EXPECT_TRUE(pFirst->text().isEmpty());

    CCmdUI popup;
    // Only its address is used, as a non-null m_pSubMenu that marks the item as a popup.
    int subMenuMarker = 0;
    popup.m_pMenu = &menu;
    popup.m_nIndex = 0;
    popup.m_pSubMenu = &subMenuMarker;
    popup.Enable(FALSE);
    EXPECT_TRUE(pFirst->isEnabled());
    // The ignored call must not be reported as a change either.
    EXPECT_EQ(popup.m_bEnableChanged, 0);
}

TEST_F(CommandStateTest, ProbeStartsEnabledAndRecordsOnlyEnable)
{
    CTestCmdUI probe;
    EXPECT_EQ(probe.m_bEnabled, TRUE);
    QAction action(nullptr);
    probe.m_pAction = &action;
    probe.SetCheck(1);
    probe.SetText("changed");
    EXPECT_FALSE(action.isCheckable());
    EXPECT_TRUE(action.text().isEmpty());
    probe.Enable(FALSE);
    // The answer is found in m_bEnabled alone; the action attached to the probe stays enabled.
    EXPECT_EQ(probe.m_bEnabled, FALSE);
    EXPECT_EQ(probe.m_bEnableChanged, 1);
    EXPECT_TRUE(action.isEnabled());
}

// The registry's state object goes through the menu only for menus that sit
// in a menu bar; both roads reach the same action.
TEST_F(CommandStateTest, RefreshFindsTheMenuBarMenuOfAnAction)
{
    CWnd mainWnd;
    CWnd* pOldMain = AfxGetModuleState()->m_pMainWnd;
    AfxGetModuleState()->m_pMainWnd = &mainWnd;

    QMainWindow window;
    // Declared after the window, so it is destroyed before the window it was built with.
    BVQtActionManager manager(&window);
    CMenu* pSeenMenu = nullptr;
    int nSeenIndex = -1;
    int nSeenMax = -1;
    bool bEnable = true;
    CommandRegistration reg;
    reg.nID = 40300;
    reg.nTargetKind = CommandTargetMainWindow;
    reg.accepts = [](CCmdTarget*) { return true; };
    reg.handler = [](CCmdTarget*) {};
    reg.update = [&](CCmdTarget*, CCmdUI* pCmdUI) {
        pSeenMenu = pCmdUI->m_pMenu;
        nSeenIndex = pCmdUI->m_nIndex;
        nSeenMax = pCmdUI->m_nIndexMax;
        pCmdUI->Enable(bEnable);
    };
    manager.Register(reg);
    BVQtAction* pAction = manager.FindAction(40300);
    ASSERT_NE(pAction, nullptr);

    auto* pBarMenu = new CMenu(&window);
    auto* pSubMenu = new CMenu(pBarMenu);
    pSubMenu->addAction(new BVQtAction(pSubMenu));
    // Added behind a filler item, so the expected position is 1 of 2 and cannot be mistaken for a
    // default of 0.
    pSubMenu->addAction(pAction);
    pBarMenu->addMenu(pSubMenu);
    window.menuBar()->addMenu(pBarMenu);
    // Holds the same action but is in no menu bar, so the lookup has to pass it over in favour of
    // pSubMenu.
    CMenu contextMenu;
    contextMenu.addAction(pAction);

    bEnable = false;
    manager.UpdateAllActions();
    EXPECT_EQ(pSeenMenu, pSubMenu);
    EXPECT_EQ(nSeenIndex, 1);
    EXPECT_EQ(nSeenMax, 2);
    EXPECT_FALSE(pAction->isEnabled());

    // Only in a context menu: the action itself is addressed.
    pSubMenu->removeAction(pAction);
    bEnable = true;
    manager.UpdateAllActions();
    // The context menu still contains the action, yet no menu is reported, and Enable works
    // through the action instead.
    EXPECT_EQ(pSeenMenu, nullptr);
    EXPECT_TRUE(pAction->isEnabled());

    // The module state outlives this test while mainWnd does not, so the old pointer has to go
    // back.
    AfxGetModuleState()->m_pMainWnd = pOldMain;
}

} // namespace
