// Menu bars and popup menus: the tables against a fixture written entry by
// entry, the menus built from them, shared actions and lookups that miss.
#include "MenuTable.h"
#include "PopupMenus.h"

#include "BVQtActionManager.h"
#include "Brevisto4App.h"
#include "MainFrame.h"
#include "MainFrameServices.h"
#include "Menu.h"

#include "../support/ScopedGuiApp.h"
#include "../support/SourceTree.h"

#include <QFile>
#include <QStyleOptionMenuItem>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace bv;

// One fixture row made into a tree node.
struct MtFixtureNode
{
    std::string kind; // item, separator, popup, ref
    std::string text;
    // Stays 0 for rows with no number. In a "ref" row it holds the id of the popup to show, not a
    // command to run.
    UINT command = 0;
    std::vector<MtFixtureNode> items;
};

// Expected menus in file order. A bar id maps to several top-level menus, while a popup id maps to
// one root whose children are its entries.
struct MtFixture
{
    std::map<int, std::vector<MtFixtureNode>> bars;
    std::map<int, MtFixtureNode> popups;
    // Ids from "item" rows only. Numbers of "ref" rows name popups and must stay out, because
    // SetUp registers each id in this set as a command.
    std::set<UINT> commands;
};

// A raw tab would split the row into an extra column, so the file spells a tab in a label as
// backslash and t. "Play-Pause\tSpace" in the file becomes the label, a real tab and "Space".
// Other escapes pass through unchanged.
std::string MtUnescape(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
    return out.toStdString();
}

// Reads tests/App/data/menus.tsv: source, id, level, kind, text, command.
bool MtLoadFixture(MtFixture& fixture, std::string& error)
{
    const QString path = bv::test::SourcePath("tests/App/data/menus.tsv");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = "cannot open " + path.toStdString();
        return false;
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    // Open nodes per level of the current tree.
    std::vector<MtFixtureNode*> open;
    // Counts skipped blank and comment lines too, so the number in an error is the line's place in
    // the file.
    int lineNo = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNo;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList cols = line.split(QLatin1Char('\t'));
        // Splitting keeps empty fields, so a separator row with no text and no command must still
        // have all five tabs.
        if (cols.size() != 6) {
            error = "bad column count at line " + std::to_string(lineNo);
            return false;
        }
        MtFixtureNode node;
        node.kind = cols[3].toStdString();
        node.text = MtUnescape(cols[4]);
        // toUInt gives 0 for an empty or unreadable cell, which is how rows without a command get
        // 0.
        node.command = cols[5].toUInt();
        const int id = cols[1].toInt();
        const int level = cols[2].toInt();
        if (node.kind == "item")
            fixture.commands.insert(node.command);
        if (level == 0) {
            MtFixtureNode* pRoot = nullptr;
            if (cols[0] == QLatin1String("bar")) {
                // Growing this vector may move the bar's earlier roots. That is harmless, because
                // open is reset below to point at the newest root alone.
                fixture.bars[id].push_back(node);
                pRoot = &fixture.bars[id].back();
            } else {
                // A second root with the same popup id replaces the first one, children included.
                fixture.popups[id] = node;
                pRoot = &fixture.popups[id];
            }
            // From here open[n] is the latest node at level n, starting with the root at level 0.
            // The pointer must lead to the stored copy, as children added to the local node would
            // be lost.
            open.assign(1, pRoot);
            continue;
        }
        // A row may go at most one level deeper than the row before it. With levels 0 and 1 open
        // the size is 2, so level 2 is accepted and level 3 is an error. A child row before any
        // root fails as well, since 1 > 0.
        if (level > static_cast<int>(open.size())) {
            error = "level jumps at line " + std::to_string(lineNo);
            return false;
        }
        // Keeps only the ancestors of the new row. After rows at levels 0, 1 and 2, a row at level
        // 1 cuts the list to the root, which becomes its parent.
        open.resize(static_cast<size_t>(level));
        // This may move the parent's children in memory. Pointers to those siblings were dropped
        // by the resize above, and the ancestors that remain do not live in this vector.
        open.back()->items.push_back(node);
        open.push_back(&open.back()->items.back());
    }
    return true;
}

// Gives a table entry the fixture's word for its kind. The table has no separate kind for a
// sub-menu taken from the popup table: it is a Popup with a nonzero id, so that number alone
// decides between "ref" and "popup".
const char* MtKindName(MenuItemKind kind, UINT command)
{
    switch (kind) {
    case MenuItemKind::Item:
        return "item";
    case MenuItemKind::Separator:
        return "separator";
    case MenuItemKind::Popup:
        return command != 0 ? "ref" : "popup";
    }
    return "?";
}

// Table entry against fixture node, recursively; where names the place.
void MtExpectDefMatches(const MenuItemDef& def, const MtFixtureNode& want, const std::string& where)
{
    const std::string here = where + "/" + want.text;
    EXPECT_EQ(MtKindName(def.kind, def.CommandId()), want.kind) << here;
    EXPECT_EQ(def.text.toStdString(), want.text) << here;
    EXPECT_EQ(def.CommandId(), want.command) << here;
    // The fixture has no way to write a callback, so entries compared with it must all work
    // through command ids.
    EXPECT_FALSE(def.HasCallback()) << here;
    // The loop below indexes both lists with one counter, so unequal sizes must stop here. The
    // assertion leaves only this call; the caller goes on with the next sibling.
    ASSERT_EQ(def.items.size(), want.items.size()) << here;
    for (size_t i = 0; i < def.items.size(); ++i)
        MtExpectDefMatches(def.items[i], want.items[i], here);
}

// Built menu against fixture entries; sub-menus named by popup id are
// compared with that popup's fixture.
void MtExpectMenuMatches(const QMenu& menu, const MtFixtureNode& want, const MtFixture& fixture,
                       const std::string& where)
{
    const std::string here = where + "/" + want.text;
    const MtFixtureNode* pWant = &want;
    // A "ref" row has no entries of its own in the fixture. Title and entries are both taken from
    // the popup's root row instead, while the failure path keeps the text of the "ref" row.
    if (want.kind == "ref") {
        const auto it = fixture.popups.find(static_cast<int>(want.command));
        ASSERT_NE(it, fixture.popups.end()) << here;
        pWant = &it->second;
    }
    EXPECT_EQ(menu.title().toStdString(), pWant->text) << here;
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(static_cast<size_t>(actions.size()), pWant->items.size()) << here;
    for (size_t i = 0; i < pWant->items.size(); ++i) {
        const MtFixtureNode& item = pWant->items[i];
        QAction* pAction = actions[static_cast<qsizetype>(i)];
        const std::string at = here + "[" + std::to_string(i) + "]";
        if (item.kind == "separator") {
            EXPECT_TRUE(pAction->isSeparator()) << at;
        } else if (item.kind == "item") {
            // The cast gives null for a plain QAction, so an entry not backed by a registered
            // command stops here with its text in the message.
            auto* pCommand = qobject_cast<BVQtAction*>(pAction);
            ASSERT_NE(pCommand, nullptr) << at << " " << pAction->text().toStdString();
            EXPECT_EQ(pCommand->GetCommandID(), static_cast<int>(item.command)) << at;
            EXPECT_EQ(pCommand->text().toStdString(), item.text) << at;
            // Compares pointers, not ids: the menu must hold the registry's own action, since a
            // copy with the same id and text would not share its state.
            EXPECT_EQ(pCommand, BVQtActionManager::Instance()->FindAction(static_cast<int>(item.command))) << at;
        } else {
            ASSERT_NE(pAction->menu(), nullptr) << at;
            // Handles both "popup" and "ref" rows; the call itself resolves a "ref".
            MtExpectMenuMatches(*pAction->menu(), item, fixture, here);
        }
    }
}

// Walks depth first and adds a sub-menu's own label before its entries. Separators are added too,
// so the list is longer than the number of commands.
void MtCollectTexts(const QMenu& menu, std::vector<std::string>& texts)
{
    for (QAction* pAction : menu.actions()) {
        texts.push_back(pAction->text().toStdString());
        if (pAction->menu())
            MtCollectTexts(*pAction->menu(), texts);
    }
}

// Separator rules on one entry list and every sub-list.
void MtExpectSeparatorsWellPlaced(const std::vector<MenuItemDef>& items, const std::string& where)
{
    for (size_t i = 0; i < items.size(); ++i) {
        const bool bSep = items[i].kind == MenuItemKind::Separator;
        if (bSep) {
            EXPECT_NE(i, 0u) << where << " starts with a separator";
            // Written as i + 1 against the size, so no unsigned subtraction is needed. A list
            // holding just one separator fails both this check and the one above.
            EXPECT_NE(i + 1, items.size()) << where << " ends with a separator";
            if (i > 0) {
                EXPECT_NE(items[i - 1].kind, MenuItemKind::Separator) << where << " has two in a row at " << i;
            }
            EXPECT_TRUE(items[i].text.isEmpty()) << where;
            EXPECT_EQ(items[i].CommandId(), 0u) << where;
        }
        // Entries without a sub-list pass an empty vector, which ends the recursion.
        MtExpectSeparatorsWellPlaced(items[i].items, where + "/" + items[i].text.toStdString());
    }
}

using MtMenuList = std::vector<std::unique_ptr<CMenu>>;

// Takes over the raw pointers, so the menus are deleted when the list goes out of scope. This
// needs menus without a Qt parent, which would delete them a second time. Order is kept, so index
// 3 is the fourth menu of the bar.
MtMenuList MtAdoptMenus(const QList<CMenu*>& menus)
{
    MtMenuList owned;
    for (CMenu* pMenu : menus)
        owned.emplace_back(pMenu);
    return owned;
}

// Looks at direct entries only and returns the first match, or null. The title must match in full,
// with its "&" mnemonic.
const QMenu* MtFindSubMenu(const QMenu& menu, const char* title)
{
    for (QAction* pAction : menu.actions()) {
        if (pAction->menu() && pAction->menu()->title() == QString::fromUtf8(title))
            return pAction->menu();
    }
    return nullptr;
}

// A GUI application, the process registry with every fixture command known
// (registrations that accept no target, so they never run), and the popup
// table as the framework's menu source.
class AppMenuTableTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Read once for the whole suite. A load failure is only recorded here, and SetUp then
        // reports it for each test.
        s_fixture = new MtFixture;
        s_loaded = MtLoadFixture(*s_fixture, s_error);
    }
    static void TearDownTestSuite()
    {
        delete s_fixture;
        s_fixture = nullptr;
    }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test compares against a
        // half-read fixture.
        ASSERT_TRUE(s_loaded) << s_error;
        m_registry = BVQtActionManager::Instance();
        // Must come before a test builds a menu, because menu entries are expected to be the
        // registry's actions for these ids.
        for (UINT nID : s_fixture->commands)
            KnowCommand(nID);
        RegisterPopupMenuTable();
    }

    void KnowCommand(UINT nID)
    {
        // Leaves an id alone if it is already known, be it from an earlier test or from the
        // program's own registrations, so repeated SetUp calls add nothing twice.
        if (m_registry->FindAction(static_cast<int>(nID)))
            return;
        CommandRegistration reg;
        reg.nID = static_cast<int>(nID);
        // View kind: the program's own registrations of these ids are not
        // view commands, so the program test below tells them apart.
        reg.nTargetKind = CommandTargetView;
        reg.accepts = [](CCmdTarget*) { return false; };
        reg.handler = [](CCmdTarget*) {};
        m_registry->Register(reg);
    }

    // Being a member, it is built before SetUp and destroyed after the test body, so menus local
    // to a test are gone before the application is.
    bvtest::ScopedGuiApp m_app;
    BVQtActionManager* m_registry = nullptr;
    static MtFixture* s_fixture;
    static bool s_loaded;
    static std::string s_error;
};

MtFixture* AppMenuTableTest::s_fixture = nullptr;
bool AppMenuTableTest::s_loaded = false;
std::string AppMenuTableTest::s_error;

// The program's own modules register every command of the main menu bar, so
// the bar shows no placeholder entry.
TEST(AppMenuProgramCommandsTest, MainMenuBarCommandsAreRegisteredByTheProgram)
{
    bvtest::ScopedGuiApp app;
    BVQtActionManager* pRegistry = BVQtActionManager::Instance();
    // One known id is taken as the sign that this batch has already been registered; the check
    // below does the same for the application's batch.
    if (!pRegistry->FindAction(22433))
        CMainFrame::RegisterCommands();
    if (!pRegistry->FindAction(57600))
        CBrevisto4App::RegisterCommands();

    std::vector<UINT> ids;
    // Walks the tree with a stack instead of recursion. The pointers lead into the table itself,
    // so pushing onto the stack does not disturb the list being read. The ids come out in no menu
    // order, which the checks do not need.
    std::vector<const std::vector<MenuItemDef>*> open{&GetMenuTable().at(128)};
    while (!open.empty()) {
        const std::vector<MenuItemDef>* pItems = open.back();
        open.pop_back();
        for (const MenuItemDef& item : *pItems) {
            if (item.kind == MenuItemKind::Item)
                ids.push_back(item.CommandId());
            open.push_back(&item.items);
        }
    }
    // Without a fixed count, an empty or cut-off table would let the loop below pass with little
    // or nothing checked.
    ASSERT_EQ(ids.size(), 21u);
    for (UINT nID : ids) {
        BVQtAction* pAction = pRegistry->FindAction(static_cast<int>(nID));
        ASSERT_NE(pAction, nullptr) << nID;
        const std::vector<CommandEntry>& entries = pAction->GetEntries();
        // An action known only through KnowCommand has just a view entry and fails here. So does
        // an action with no entries, because any_of is false for an empty range.
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                                [](const CommandEntry& e) { return e.nTargetKind != CommandTargetView; }))
            << nID;
    }
}

TEST_F(AppMenuTableTest, TablesMatchFixtureEntryByEntry)
{
    const MenuTable& table = GetMenuTable();
    // The loop visits fixture ids only, so equal sizes are what rules out extra bars in the table.
    // The popup check below relies on the same rule.
    ASSERT_EQ(table.size(), s_fixture->bars.size());
    for (const auto& [id, tops] : s_fixture->bars) {
        const auto it = table.find(id);
        ASSERT_NE(it, table.end()) << id;
        ASSERT_EQ(it->second.size(), tops.size()) << id;
        for (size_t i = 0; i < tops.size(); ++i)
            MtExpectDefMatches(it->second[i], tops[i], std::to_string(id));
    }
    const PopupMenuTable& popups = GetPopupMenuTable();
    ASSERT_EQ(popups.size(), s_fixture->popups.size());
    for (const auto& [id, popup] : s_fixture->popups) {
        // Goes through the lookup function rather than the map, so the lookup is tested along with
        // the data.
        const PopupMenuResult result = LoadPopupMenuTable(static_cast<UINT>(id));
        ASSERT_TRUE(result.found) << id;
        MtExpectDefMatches(result.entry, popup, "popup " + std::to_string(id));
    }
}

TEST_F(AppMenuTableTest, BuiltMenusMatchFixtureWithSharedActions)
{
    for (const auto& [id, tops] : s_fixture->bars) {
        // Each bar is compared before the next one is built. Actions are shared and take the text
        // of the menu built last, so building all bars first could change labels still to be
        // checked.
        const MtMenuList menus = MtAdoptMenus(LoadMenuTable(static_cast<UINT>(id)));
        ASSERT_EQ(menus.size(), tops.size()) << id;
        for (size_t i = 0; i < tops.size(); ++i) {
            EXPECT_EQ(menus[i]->parent(), nullptr);
            MtExpectMenuMatches(*menus[i], tops[i], *s_fixture, std::to_string(id));
        }
    }
    for (const auto& [id, popup] : s_fixture->popups) {
        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(static_cast<UINT>(id))) << id;
        MtExpectMenuMatches(menu, popup, *s_fixture, "popup " + std::to_string(id));
    }
}

TEST_F(AppMenuTableTest, MainMenuBarHasItsFourMenusAndNoPlaceholders)
{
    const MtMenuList menus = MtAdoptMenus(LoadMenuTable(128));
    std::vector<std::string> titles;
    for (const auto& pMenu : menus)
        titles.push_back(pMenu->title().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "Playback", "&Help"}));

    std::vector<std::string> texts;
    for (const auto& pMenu : menus)
        MtCollectTexts(*pMenu, texts);
    // Texts are compared whole, "&" included, and at every depth, so a match in a nested sub-menu
    // counts too.
    for (const char* absent : {"NotImpl", "&Close", "&Save", "Revert to Factory Settings..."})
        EXPECT_EQ(std::count(texts.begin(), texts.end(), absent), 0) << absent;
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Reset to Factory Settings..."), 1);
}

TEST_F(AppMenuTableTest, SeparatorsNeverStartEndOrRepeat)
{
    for (const auto& [id, tops] : GetMenuTable()) {
        for (const MenuItemDef& top : tops) {
            EXPECT_EQ(top.kind, MenuItemKind::Popup) << id;
            // Id 0 means a top-level menu carries its entries itself and is not a reference to a
            // popup.
            EXPECT_EQ(top.CommandId(), 0u) << id;
            MtExpectSeparatorsWellPlaced(top.items, std::to_string(id) + "/" + top.text.toStdString());
        }
    }
    for (const auto& [id, popup] : GetPopupMenuTable()) {
        EXPECT_EQ(popup.kind, MenuItemKind::Popup) << id;
        EXPECT_EQ(popup.CommandId(), 0u) << id;
        MtExpectSeparatorsWellPlaced(popup.items, "popup " + std::to_string(id));
    }
}

TEST_F(AppMenuTableTest, UnknownIdsGiveNothing)
{
    // 22502 and 63577 are valid popup ids, and 128 and 129 in the loop below are valid bar ids.
    // Each lookup must miss on the other's ids.
    for (UINT nID : {0u, 1u, 22502u, 63577u, 0xFFFFFFFFu})
        EXPECT_TRUE(LoadMenuTable(nID).isEmpty()) << nID;

    for (UINT nID : {0u, 128u, 129u, 0xFFFFFFFFu}) {
        const PopupMenuResult result = LoadPopupMenuTable(nID);
        EXPECT_FALSE(result.found) << nID;
        // A miss still returns an entry to read, but an empty one, so callers have to test found
        // rather than the entry.
        EXPECT_EQ(result.entry.kind, MenuItemKind::Item);
        EXPECT_EQ(result.entry.CommandId(), 0u);
        EXPECT_TRUE(result.entry.text.isEmpty());
        EXPECT_TRUE(result.entry.items.empty());

        CMenu menu;
        EXPECT_FALSE(menu.LoadMenu(nID)) << nID;
        EXPECT_TRUE(menu.actions().isEmpty());
        EXPECT_TRUE(menu.title().isEmpty());
    }
}

TEST_F(AppMenuTableTest, AboutEntryCarriesUntranslatedProductTitle)
{
    EXPECT_EQ(GetAboutMenuText().toStdString(), "&About Brevisto 64 Ostrel ...");
    for (const auto& [id, tops] : GetMenuTable()) {
        const MenuItemDef& help = tops.back();
        ASSERT_EQ(help.text, QStringLiteral("&Help")) << id;
        // Calling back() on an empty list is undefined, so this must stop the test before the next
        // two lines.
        ASSERT_FALSE(help.items.empty());
        EXPECT_EQ(help.items.back().CommandId(), 57664u) << id;
        EXPECT_EQ(help.items.back().text, GetAboutMenuText()) << id;
    }
}

TEST_F(AppMenuTableTest, ActionIsSharedSoTheMenuBuiltLastNamesIt)
{
    const MtMenuList score = MtAdoptMenus(LoadMenuTable(129));
    // Has to be built after the score bar: the checks below expect the shared action to carry this
    // bar's text.
    const MtMenuList midi = MtAdoptMenus(LoadMenuTable(20753));
    BVQtAction* pConsole = m_registry->FindAction(32872);
    ASSERT_NE(pConsole, nullptr);
    EXPECT_EQ(pConsole->text(), QStringLiteral("&Playback console..."));

    CMenu* pScore = static_cast<CMenu*>(score[3].get());
    CMenu* pMidi = static_cast<CMenu*>(midi[4].get());
    ASSERT_EQ(pScore->title(), QStringLiteral("&Playback"));
    ASSERT_EQ(pMidi->title(), QStringLiteral("&Playback"));
    QAction* pInScore = pScore->FindAction(32872, MF_BYCOMMAND);
    QAction* pInMidi = pMidi->FindAction(32872, MF_BYCOMMAND);
    EXPECT_EQ(pInScore, pConsole);
    EXPECT_EQ(pInMidi, pConsole);
    // The score menu was built with "Playback Console...", yet it now shows the other bar's label,
    // because both menus hold the same action.
    EXPECT_EQ(pInScore->text(), QStringLiteral("&Playback console..."));

    // Check marks, enabling and keys live on the one action.
    pConsole->setCheckable(true);
    // setChecked has no effect on an action that is not checkable, so the call above must come
    // first.
    pConsole->setChecked(true);
    pConsole->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+K")));
    EXPECT_TRUE(pInScore->isChecked());
    EXPECT_EQ(pInMidi->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+K")));
    // The registry's action outlives these menus, so key and check mark are cleared to keep them
    // out of later tests.
    pConsole->setShortcut(QKeySequence());
    pConsole->setChecked(false);

    // Building the score bar again gives the command its score text back.
    const MtMenuList scoreAgain = MtAdoptMenus(LoadMenuTable(129));
    EXPECT_EQ(pInMidi->text(), QStringLiteral("Playback Console..."));
}

// Reads the text a menu draws for an entry (label column after the tab).
class MtStyleProbe : public QMenu
{
public:
    // initStyleOption is protected in QMenu, hence the subclass. The action need not belong to
    // this menu, and nothing is painted or shown.
    QString DrawnText(QAction* pAction)
    {
        QStyleOptionMenuItem option;
        initStyleOption(&option, pAction);
        return option.text;
    }
};

TEST_F(AppMenuTableTest, KeyLabelsTakeThePlaceOfTheActionShortcut)
{
    const MtMenuList score = MtAdoptMenus(LoadMenuTable(129));
    QAction* pPlay = static_cast<CMenu*>(score[3].get())->FindAction(32869, MF_BYCOMMAND);
    QAction* pOpen = static_cast<CMenu*>(score[0].get())->FindAction(57601, MF_BYCOMMAND);
    ASSERT_NE(pPlay, nullptr);
    ASSERT_NE(pOpen, nullptr);
    EXPECT_EQ(pPlay->text(), QStringLiteral("Play-Pause\tSpace"));

    // Both actions are shared through the registry, so their keys are saved here and put back at
    // the end.
    const QKeySequence playKey = pPlay->shortcut();
    const QKeySequence openKey = pOpen->shortcut();
    pPlay->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    pOpen->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    MtStyleProbe probe;
    // The text already has a tab, so Qt keeps "Space" as the key column and ignores Ctrl+P.
    // "&Open..." has no tab, so there the shortcut is appended.
    EXPECT_EQ(probe.DrawnText(pPlay), QStringLiteral("Play-Pause\tSpace"));
    // Native text differs between platforms, so the expected label is computed instead of written
    // out.
    EXPECT_EQ(probe.DrawnText(pOpen), QStringLiteral("&Open...\t") + QKeySequence(QStringLiteral("Ctrl+O")).toString(QKeySequence::NativeText));
    pPlay->setShortcut(playKey);
    pOpen->setShortcut(openKey);
}

TEST_F(AppMenuTableTest, PopupEdgeCases)
{
    const PopupMenuResult context = LoadPopupMenuTable(22502);
    ASSERT_TRUE(context.found);
    EXPECT_EQ(context.entry.text, QStringLiteral("001"));
    std::map<MenuItemKind, int> counts;
    for (const MenuItemDef& item : context.entry.items)
        ++counts[item.kind];
    // The three kinds counted below add up to this size: 5 + 4 + 2 = 11.
    EXPECT_EQ(context.entry.items.size(), 11u);
    EXPECT_EQ(counts[MenuItemKind::Item], 5);
    EXPECT_EQ(counts[MenuItemKind::Popup], 4);
    EXPECT_EQ(counts[MenuItemKind::Separator], 2);

    // Each lookup is a fresh copy.
    PopupMenuResult copy = LoadPopupMenuTable(847);
    // Emptying the copy must leave the table alone, so the next lookup still finds 11 entries.
    copy.entry.items.clear();
    EXPECT_EQ(LoadPopupMenuTable(847).entry.items.size(), 11u);

    CMenu zoom;
    ASSERT_TRUE(zoom.LoadMenu(63577));
    EXPECT_EQ(zoom.GetMenuItemCount(), 16);
    // Positions start at 0, so 14 and 15 are the last two of the 16 entries.
    EXPECT_EQ(zoom.GetMenuItemID(14), 40284u);
    EXPECT_EQ(zoom.GetMenuItemID(15), 40285u);

    // The score bar's View > Zoom is the popup; the image bar has its own twelve.
    const MtMenuList score = MtAdoptMenus(LoadMenuTable(129));
    const MtMenuList image = MtAdoptMenus(LoadMenuTable(130));
    const QMenu* pScoreZoom = MtFindSubMenu(*score[2], "&Zoom");
    const QMenu* pImageZoom = MtFindSubMenu(*image[2], "&Zoom");
    ASSERT_NE(pScoreZoom, nullptr);
    ASSERT_NE(pImageZoom, nullptr);
    EXPECT_EQ(pScoreZoom->actions().size(), 16);
    EXPECT_EQ(pImageZoom->actions().size(), 12);
    EXPECT_EQ(pImageZoom->actions().back()->text(), QStringLiteral("400%"));
    const QMenu* pScanView = MtFindSubMenu(*score[4], "Scan View Window");
    ASSERT_NE(pScanView, nullptr);
    EXPECT_EQ(pScanView->actions().size(), 8);
}

TEST_F(AppMenuTableTest, CallbackEntryRunsItsOwnAction)
{
    int runs = 0;
    MenuItemDef popup;
    popup.kind = MenuItemKind::Popup;
    popup.text = QStringLiteral("Tools");
    MenuItemDef item;
    item.kind = MenuItemKind::Item;
    // Captures runs by reference, so the counter has to be declared before the menu and outlive
    // it.
    item.command = MenuItemDef::Callback([&runs] { ++runs; });
    item.text = QStringLiteral("Run");
    popup.items.push_back(item);
    MenuItemDef copy = popup; // copies the sub-tree
    // Emptying the original shows that the copy owns its sub-tree: with a shared list, copy.items
    // would now be empty too.
    popup.items.clear();
    ASSERT_EQ(copy.items.size(), 1u);
    EXPECT_TRUE(copy.items[0].HasCallback());
    // An entry with a callback reports id 0, so its action cannot be found by command id and is
    // taken from the menu by position below.
    EXPECT_EQ(copy.items[0].CommandId(), 0u);

    CMenu menu;
    ASSERT_TRUE(menu.BuildFromResource(copy.ToResourceNode()));
    ASSERT_EQ(menu.actions().size(), 1);
    QAction* pAction = menu.actions().front();
    EXPECT_EQ(pAction->text(), QStringLiteral("Run"));
    pAction->trigger();
    // The callback runs inside trigger(), with no event loop needed. Exactly 1 also shows that it
    // was connected once.
    EXPECT_EQ(runs, 1);
}

} // namespace
