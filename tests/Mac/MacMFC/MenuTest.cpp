// Menus built from the menu table, item operations, context-menu titles and
// recent-file entries.
#include "AfxGlobals.h"
#include "BVQtActionManager.h"
#include "CmdUI.h"
#include "MainFrameServices.h"
#include "Menu.h"
#include "ThemeServices.h"
#include "WinApp.h"

#include "../../support/ScopedGuiApp.h"

#include <QLabel>
#include <QTimer>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace bv;

// Tests put menu descriptions into m_table, and LoadMenu fetches them through the loader installed
// here. Items with a command id use actions from the shared registry, so state set on an action
// can outlast a test.
class MenuTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_registry = BVQtActionManager::Instance();
        // The registry is one for the program: a test starts from fresh
        // item states whatever ran before it.
        for (int nID : {41001, 41002, 41003, 41010}) {
            RegisterId(nID);
            if (BVQtAction* pAction = m_registry->FindAction(nID)) {
                pAction->setEnabled(true);
                pAction->setChecked(false);
            }
        }
        // The loader reads m_table at the time of the call, so a test must fill the table before
        // LoadMenu. An unknown id returns FALSE, which makes LoadMenu fail.
        SetPopupMenuTableLoader([this](UINT nID, MenuResourceNode& out) {
            auto it = m_table.find(nID);
            if (it == m_table.end())
                return FALSE;
            out = it->second;
            return TRUE;
        });
    }

    // The loader captures this fixture, so it must be removed before the fixture is destroyed.
    void TearDown() override { SetPopupMenuTableLoader(nullptr); }

    // Registers an id so that the registry has an action for it. The handler is empty and accepts
    // turns down every target, because these tests need the action and not a working command.
    void RegisterId(int nID)
    {
        CommandRegistration reg;
        reg.nID = nID;
        reg.nTargetKind = CommandTargetApplication;
        reg.accepts = [](CCmdTarget*) { return false; };
        reg.handler = [](CCmdTarget*) {};
        m_registry->Register(reg);
    }

    static MenuResourceNode Command(UINT nID, const char* text)
    {
        MenuResourceNode node;
        node.nKind = MenuResourceNode::Command;
        node.nID = nID;
        node.strText = QString::fromUtf8(text);
        return node;
    }
    static MenuResourceNode Separator()
    {
        MenuResourceNode node;
        node.nKind = MenuResourceNode::Separator;
        return node;
    }
    // A popup with an id but no children stands for another table entry, as 701 does in the first
    // test.
    static MenuResourceNode Popup(UINT nID, const char* text, std::vector<MenuResourceNode> children = {})
    {
        MenuResourceNode node;
        node.nKind = MenuResourceNode::Popup;
        node.nID = nID;
        node.strText = QString::fromUtf8(text);
        node.children = std::move(children);
        return node;
    }

    // Puts a menu into a form that one comparison can check, with "---" for a separator.
    static std::vector<std::string> Texts(const QMenu& menu)
    {
        std::vector<std::string> out;
        for (QAction* pAction : menu.actions())
            out.push_back(pAction->isSeparator() ? "---" : pAction->text().toStdString());
        return out;
    }

    // Declared first, so the application exists before the tests build menus and outlives the
    // other members.
    bvtest::ScopedGuiApp m_app;
    BVQtActionManager* m_registry = nullptr;
    std::map<UINT, MenuResourceNode> m_table;
};

TEST_F(MenuTableTest, LoadMenuBuildsItemsSeparatorsAndPopups)
{
    int runs = 0;
    MenuResourceNode callable = Command(0, "Run");
    // An item with id 0 has no registry action; it runs this function when triggered.
    callable.fnRun = [&runs] { ++runs; };
    // Covers each kind of node: a registered id, a separator, an id without an action (shown as
    // "NotImpl"), a callable, a popup with its own children, and a popup that takes title and
    // items from entry 701.
    m_table[700] = Popup(700, "Edit",
                         {Command(41001, "Copy"), Separator(), Command(49990, "Missing"), callable,
                          Popup(0, "More", {Command(41002, "Paste")}), Popup(701, "Linked")});
    m_table[701] = Popup(701, "Linked title", {Command(41003, "Cut")});

    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(700));
    // A loaded menu's handle points to the menu itself; DestroyMenu sets it to null, as the
    // tracking test checks.
    EXPECT_EQ(menu.m_hMenu, &menu);
    EXPECT_EQ(menu.title().toStdString(), "Edit");
    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"Copy", "---", "NotImpl", "Run", "More", "Linked title"}));
    // The menu holds the registry's own action and not a copy, so a change made through one menu
    // shows in the others.
    EXPECT_EQ(menu.actions()[0], m_registry->FindAction(41001));

    auto* pMore = dynamic_cast<CMenu*>(menu.actions()[4]->menu());
    ASSERT_NE(pMore, nullptr);
    EXPECT_EQ(pMore->actions().value(0), m_registry->FindAction(41002));
    auto* pLinked = dynamic_cast<CMenu*>(menu.actions()[5]->menu());
    ASSERT_NE(pLinked, nullptr);
    EXPECT_EQ(pLinked->actions().value(0), m_registry->FindAction(41003));

    menu.actions()[3]->trigger();
    EXPECT_EQ(runs, 1);

    CMenu unknown;
    EXPECT_FALSE(unknown.LoadMenu(799));
    EXPECT_EQ(unknown.GetMenuItemCount(), 0);
}

TEST_F(MenuTableTest, MenuThatNamesItselfStopsInsteadOfRecursing)
{
    // 710 contains 711, which leads back to 710. Loading follows the chain 710, 711, 710 and
    // leaves the second 710 as an empty submenu.
    m_table[710] = Popup(710, "Loop", {Command(41001, "Copy"), Popup(711, "Again")});
    m_table[711] = Popup(711, "Again", {Popup(710, "Back")});
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(710));
    auto* pAgain = dynamic_cast<CMenu*>(menu.actions()[1]->menu());
    ASSERT_NE(pAgain, nullptr);
    auto* pBack = dynamic_cast<CMenu*>(pAgain->actions()[0]->menu());
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetMenuItemCount(), 0);
}

TEST_F(MenuTableTest, ItemOperationsByIdAndPosition)
{
    // Positions used below: 0 is Copy, 1 the separator, 2 Paste.
    m_table[720] = Popup(720, "Ops", {Command(41001, "Copy"), Separator(), Command(41002, "Paste")});
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(720));
    BVQtAction* pCopy = m_registry->FindAction(41001);
    pCopy->setChecked(false);
    pCopy->setEnabled(true);

    // The return value is the state before the call: 0 for unchecked here, then MF_CHECKED on the
    // next call.
    EXPECT_EQ(menu.CheckMenuItem(41001, MF_BYCOMMAND | MF_CHECKED), 0u);
    EXPECT_TRUE(pCopy->isChecked());
    EXPECT_EQ(menu.CheckMenuItem(41001, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    // 41003 is registered but not in this menu, so the lookup goes by the menu's items and not by
    // the registry. Position 7 is past the three items and also gives -1.
    EXPECT_EQ(menu.CheckMenuItem(41003, MF_BYCOMMAND | MF_CHECKED), static_cast<UINT>(-1));
    EXPECT_EQ(menu.CheckMenuItem(7, MF_BYPOSITION | MF_CHECKED), static_cast<UINT>(-1));

    EXPECT_EQ(menu.EnableMenuItem(2, MF_BYPOSITION | MF_GRAYED), 0u);
    EXPECT_FALSE(m_registry->FindAction(41002)->isEnabled());
    // The previous state comes back as both flags, MF_GRAYED and MF_DISABLED, after the item was
    // grayed by position.
    EXPECT_EQ(menu.EnableMenuItem(41002, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED | MF_DISABLED);
    EXPECT_TRUE(m_registry->FindAction(41002)->isEnabled());

    struct IdCase
    {
        int nPos;
        UINT nID;
    };
    // The separator at 1, the position past the end at 3 and the negative one all give -1 as an
    // unsigned value.
    for (const IdCase& c : {IdCase{0, 41001u}, IdCase{1, static_cast<UINT>(-1)}, IdCase{2, 41002u},
                            IdCase{3, static_cast<UINT>(-1)}, IdCase{-1, static_cast<UINT>(-1)}})
        EXPECT_EQ(menu.GetMenuItemID(c.nPos), c.nID) << c.nPos;

    // The first letter takes two bytes in UTF-8 and "ffnen" five, so the length of 7 below counts
    // bytes. The literal is split because "f" is a hex digit and would otherwise become part of
    // the escape.
    pCopy->setText(QString::fromUtf8("\xC3\x96" "ffnen"));
    CString text;
    EXPECT_EQ(menu.GetMenuString(41001, text, MF_BYCOMMAND), 7);
    EXPECT_STREQ(text.GetString(), "\xC3\x96" "ffnen");
    EXPECT_EQ(menu.GetMenuString(41003, text, MF_BYCOMMAND), 0);

    EXPECT_TRUE(menu.DeleteMenu(41001, MF_BYCOMMAND));
    // The item is already gone, so a second delete fails. The registry still has the action,
    // because deleting takes it out of this menu only.
    EXPECT_FALSE(menu.DeleteMenu(41001, MF_BYCOMMAND));
    EXPECT_EQ(menu.GetMenuItemCount(), 2);
    EXPECT_EQ(m_registry->FindAction(41001), pCopy);
}

TEST_F(MenuTableTest, SharedActionCarriesOneStateInEveryMenu)
{
    m_table[730] = Popup(730, "A", {Command(41010, "Shared")});
    m_table[731] = Popup(731, "B", {Command(41001, "Other")});
    CMenu first;
    CMenu second;
    ASSERT_TRUE(first.LoadMenu(730));
    ASSERT_TRUE(second.LoadMenu(731));
    // Inserting an id that another menu already shows puts the same action into both, and the text
    // given here renames it in both.
    ASSERT_TRUE(second.InsertMenu(0, MF_BYPOSITION, 41010, "Shared in B"));
    EXPECT_EQ(first.actions()[0], second.actions()[0]);
    // The last text given wins everywhere.
    EXPECT_EQ(first.actions()[0]->text().toStdString(), "Shared in B");
    EXPECT_EQ(second.EnableMenuItem(41010, MF_BYCOMMAND | MF_GRAYED), 0u);
    EXPECT_FALSE(first.actions()[0]->isEnabled());
    // The action outlives the test, so its state is put back.
    first.actions()[0]->setEnabled(true);
}

TEST_F(MenuTableTest, InsertMenuNeedsAnItemToGoBeforeAndARegistryAction)
{
    m_table[740] = Popup(740, "Ins", {Command(41001, "Copy")});
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(740));
    EXPECT_FALSE(menu.InsertMenu(1, MF_BYPOSITION, 41002, "Paste")); // past the end
    // The position is valid, but 49991 has no registry action, so nothing is inserted.
    EXPECT_FALSE(menu.InsertMenu(0, MF_BYPOSITION, 49991, "Nothing"));
    // A separator needs no id. It goes before Copy, then Paste goes to position 0, which gives
    // Paste, separator, Copy.
    EXPECT_TRUE(menu.InsertMenu(41001, MF_BYCOMMAND | MF_SEPARATOR));
    EXPECT_TRUE(menu.InsertMenu(0, MF_BYPOSITION, 41002, "Paste"));
    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"Paste", "---", "Copy"}));
    // Inserting an item before itself leaves it in place.
    EXPECT_TRUE(menu.InsertMenu(41002, MF_BYCOMMAND, 41002, "Paste again"));
    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"Paste again", "---", "Copy"}));
}

TEST_F(MenuTableTest, ContextMenuTitleGoesFirstWithTheThemeStyle)
{
    class TitleTheme : public CTheme
    {
    public:
        TitleTheme() { SetColor(5, QColor(1, 2, 3)); }
        QColor GetTextColor() const override { return QColor(4, 5, 6); }
    };
    // The theme is a local object that the hook hands out by pointer, so the hooks are reset at
    // the end of the test, before the theme goes away.
    TitleTheme theme;
    ThemeHooks hooks;
    hooks.currentTheme = [&theme]() -> CTheme* { return &theme; };
    SetThemeHooks(hooks);

    CMenu empty;
    // A title can be added to an empty menu, although there is no item to insert it before.
    AddContextMenuTitle(&empty, CString("Note"));
    ASSERT_EQ(empty.GetMenuItemCount(), 1);
    auto* pTitle = qobject_cast<QWidgetAction*>(empty.actions()[0]);
    ASSERT_NE(pTitle, nullptr);
    QWidget host;
    // A widget action makes its widget on request, so the test asks for one with a host as parent,
    // and releases it before the host is destroyed.
    auto* pLabel = qobject_cast<QLabel*>(pTitle->requestWidget(&host));
    ASSERT_NE(pLabel, nullptr);
    EXPECT_EQ(pLabel->text().toStdString(), "Note");
    EXPECT_EQ(pLabel->styleSheet(), QString::fromUtf8(theme.CenteredLabelStyleSheet().GetString()));
    pTitle->releaseWidget(pLabel);

    m_table[750] = Popup(750, "Ctx", {Command(41001, "Copy")});
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(750));
    AddContextMenuTitle(&menu, CString("Rest"));
    // "Rest" is read from the action's text, so the title is set on the action as well as shown in
    // the label.
    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"Rest", "Copy"}));
    SetThemeHooks(ThemeHooks());
}

TEST_F(MenuTableTest, TrackPopupRunsTheChosenItemBeforeReturning)
{
    int runs = 0;
    MenuResourceNode item = Command(0, "Choose");
    item.fnRun = [&runs] { ++runs; };
    m_table[760] = Popup(760, "Track", {item});
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(760));
    QAction* pItem = menu.actions()[0];
    // Choose the item from inside the menu's own loop.
    QTimer::singleShot(0, &menu, [&menu, pItem] {
        pItem->trigger();
        menu.close();
    });
    // TrackPopupMenu blocks in its own loop, where the zero timer fires. The item's function has
    // therefore run by the time the call returns 1.
    EXPECT_EQ(menu.TrackPopupMenu(TPM_LEFTALIGN, 10, 10, nullptr), 1);
    EXPECT_EQ(runs, 1);

    EXPECT_TRUE(menu.DestroyMenu());
    EXPECT_EQ(menu.m_hMenu, nullptr);
    // The first call cleared the handle, so a second one has nothing to destroy and fails.
    EXPECT_FALSE(menu.DestroyMenu());
}

class MenuRecentFileTest : public MenuTableTest
{
protected:
    void SetUp() override
    {
        MenuTableTest::SetUp();
        // Four consecutive ids, one for each entry of the lists of size 4 used below. The first is
        // also the placeholder's id.
        for (int nID = 57616; nID <= 57619; ++nID)
            RegisterId(nID);
    }

    // Menu: Open, placeholder 57616, then tail item (unless omitted).
    void BuildMenu(CMenu& menu, bool bTail)
    {
        std::vector<MenuResourceNode> items{Command(41001, "Open"), Command(57616, "Recent File")};
        if (bTail)
            items.push_back(Command(41002, "Exit"));
        m_table[770] = Popup(770, "File", items);
        ASSERT_TRUE(menu.LoadMenu(770));
    }

    // Sets up the command-UI object for the placeholder, which BuildMenu puts at index 1, with the
    // item count from before the update.
    void Update(CRecentFileList& list, CMenu& menu, CCmdUI& cmdUI)
    {
        cmdUI.m_nID = 57616;
        cmdUI.m_pMenu = &menu;
        cmdUI.m_nIndex = 1;
        cmdUI.m_nIndexMax = menu.GetMenuItemCount();
        list.UpdateMenu(&cmdUI);
    }
};

TEST_F(MenuRecentFileTest, EntriesBecomeNumberedItemsBeforeTheNextItem)
{
    CRecentFileList list(0, "Recent File List", "File%d", 4);
    // Two of the four slots are filled; the empty ones produce no items.
    list.m_arrNames[0] = "/music/a.enf";
    list.m_arrNames[1] = "/music/b c.enf";
    CMenu menu;
    BuildMenu(menu, true);
    CCmdUI cmdUI;
    Update(list, menu, cmdUI);

    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"Open", "1 /music/a.enf", "2 /music/b c.enf", "Exit"}));
    // Ids count up from the placeholder's: the first entry keeps 57616, the second gets 57617.
    EXPECT_EQ(menu.GetMenuItemID(2), 57617u);
    // The index has moved on to the last entry, at 2, and the maximum has grown from 3 to 4 with
    // the added item.
    EXPECT_EQ(cmdUI.m_nIndex, 2);
    EXPECT_EQ(cmdUI.m_nIndexMax, 4);
    EXPECT_EQ(cmdUI.m_bEnableChanged, TRUE);
    // The placeholder's own text is kept, since the entries overwrite it on the shared action.
    EXPECT_STREQ(list.m_strOriginal.GetString(), "Recent File");

    // A shorter list later drops the extra entry.
    list.m_arrNames[1] = "";
    // Starts again at index 1 with a fresh object, as for a new menu update. The entry 57617 left
    // by the first one is removed.
    CCmdUI again;
    Update(list, menu, again);
    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"Open", "1 /music/a.enf", "Exit"}));
}

TEST_F(MenuRecentFileTest, PlaceholderAsLastItemLeavesNoEntries)
{
    CRecentFileList list(0, "Recent File List", "File%d", 4);
    list.m_arrNames[0] = "/music/a.enf";
    CMenu menu;
    BuildMenu(menu, false);
    CCmdUI cmdUI;
    Update(list, menu, cmdUI);
    // Entries are inserted before the item that follows the placeholder. With no such item the
    // placeholder goes and nothing takes its place.
    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"Open"}));
}

TEST_F(MenuRecentFileTest, EmptyListShowsThePlaceholderDisabled)
{
    CRecentFileList list(0, "Recent File List", "File%d", 4);
    CMenu menu;
    BuildMenu(menu, true);
    CCmdUI cmdUI;
    // Gives the object the placeholder's action, which is the one found disabled after the update.
    cmdUI.m_pAction = m_registry->FindAction(57616);
    Update(list, menu, cmdUI);
    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"Open", "Recent File", "Exit"}));
    EXPECT_FALSE(m_registry->FindAction(57616)->isEnabled());
    // SetUp does not reset the recent-file ids, so the shared action is enabled again here for
    // later tests.
    m_registry->FindAction(57616)->setEnabled(true);
}

} // namespace
