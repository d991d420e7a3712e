// List, tree and tab controls: creation without widgets, cells and their
// numbers, row data, selection positions, searches, bounded text copies
// and tab changes reaching the parent.
#include "Controls/ListCtrl.h"
#include "Controls/TabCtrl.h"
#include "Controls/TreeCtrl.h"
#include "WinApi/WindowFunctions.h"
#include "Wnd.h"

#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWidget>

#include <cstring>
#include <memory>
#include <vector>

using namespace bv;

namespace {

constexpr int kTableId = 400;
constexpr int kTabsId = 401;
constexpr int kTreeId = 402;

// The dialog of the form; it records the tab notifications it gets.
class TabOwnerDialog : public CWnd
{
    DECLARE_MESSAGE_MAP()
public:
    using CWnd::CWnd;
    // Headers are stored by value, since the pointer passed to the handler need not stay valid
    // after the call.
    std::vector<NMHDR> notified;
    void OnTabChanged(NMHDR* pHeader, LRESULT* pResult)
    {
        notified.push_back(*pHeader);
        *pResult = 0;
    }
};

// The entry matches on both the notification code and the control id, so kTabsId here must be the
// id under which SetUp registers the tab widget.
BEGIN_MESSAGE_MAP(TabOwnerDialog, CWnd)
ON_NOTIFY(TCN_SELCHANGE, kTabsId, OnTabChanged)
END_MESSAGE_MAP()

class ListTreeTabFixture : public ::testing::Test
{
protected:
    // Member order matters: app must be built before any widget and destroyed after them. The
    // three controls are children of form, which deletes them, so they are held as plain pointers.
    bvtest::ScopedGuiApp app;
    QWidget form;
    QTableWidget* table = new QTableWidget(0, 3, &form);
    QTabWidget* tabs = new QTabWidget(&form);
    QTreeWidget* tree = new QTreeWidget(&form);
    std::unique_ptr<TabOwnerDialog> dialog;
    // List controls are bound by their own kind tag (the dialog lookup by
    // id does not try 'LCtr'), so this one is attached directly.
    CListCtrl listCtrl;

    void SetUp() override
    {
        // The first tab added becomes current, and no wrapper is listening yet. Tests therefore
        // start at index 0 with an empty notification list.
        tabs->addTab(new QWidget, "one");
        tabs->addTab(new QWidget, "two");
        tabs->addTab(new QWidget, "three");
        // The ids are registered before the dialog is created, so that its GetDlgItem can find the
        // widgets by number.
        CWnd::RegisterDlgItem(table, kTableId, 0);
        CWnd::RegisterDlgItem(tabs, kTabsId, 0);
        CWnd::RegisterDlgItem(tree, kTreeId, 0);
        dialog = std::make_unique<TabOwnerDialog>(&form);
        listCtrl.Attach(table);
    }
    void TearDown() override
    {
        // Both wrappers let go of their widgets here, while form and its children still exist.
        listCtrl.Detach();
        dialog.reset();
    }

    CListCtrl* List() { return &listCtrl; }
    // Gives null when the lookup finds nothing or a wrapper of another type, so tests assert the
    // result before using it.
    CTabCtrl* Tabs() { return dynamic_cast<CTabCtrl*>(dialog->GetDlgItem(kTabsId)); }

    // Five rows "r0".."r4" in column 0.
    CListCtrl* FiveRows()
    {
        CListCtrl* pList = List();
        for (int i = 0; i < 5; ++i)
            pList->InsertItem(i, ("r" + std::to_string(i)).c_str());
        return pList;
    }
};

TEST_F(ListTreeTabFixture, WrappersComeFromTheRegisteredFactories)
{
    EXPECT_EQ(List()->GetTableWidget(), table);
    EXPECT_EQ(listCtrl.m_nKind, ControlKind::LCtr);
    ASSERT_NE(Tabs(), nullptr);
    EXPECT_EQ(Tabs()->GetTabWidget(), tabs);
    EXPECT_NE(dynamic_cast<CTreeCtrl*>(dialog->GetDlgItem(kTreeId)), nullptr);
}

// These classes only wrap existing widgets: Create and CreateEx report failure and leave m_hWnd
// null. A control in that state must still answer calls, with a count of 0 and an insert result of
// -1.
TEST_F(ListTreeTabFixture, CreateBuildsNoWidgetForAnyOfTheThree)
{
    const RECT rect{0, 0, 50, 50};
    CListCtrl list;
    CTabCtrl tab;
    CTreeCtrl tree;
    EXPECT_FALSE(list.Create(0, rect, dialog.get(), 10));
    EXPECT_FALSE(list.CreateEx(0x200, 0, rect, dialog.get(), 10));
    EXPECT_FALSE(tab.Create(0, rect, dialog.get(), 11));
    EXPECT_FALSE(tab.CreateEx(0x200, 0, rect, dialog.get(), 11));
    EXPECT_FALSE(tree.Create(0, rect, dialog.get(), 12));
    EXPECT_FALSE(tree.CreateEx(0x200, 0, rect, dialog.get(), 12));
    EXPECT_EQ(list.m_hWnd, nullptr);
    EXPECT_EQ(tab.m_hWnd, nullptr);
    EXPECT_EQ(tree.m_hWnd, nullptr);
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.InsertItem(0, "x"), -1);
}

TEST_F(ListTreeTabFixture, InsertItemFillsEveryColumnAndChecksTheRow)
{
    CListCtrl* pList = List();
    // Valid rows run from 0 to the current count, where the count itself appends. In an empty
    // table both -1 and 1 are refused and no row is added.
    EXPECT_EQ(pList->InsertItem(-1, "x"), -1);
    EXPECT_EQ(pList->InsertItem(1, "x"), -1);
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(pList->InsertItem(0, "b"), 0);
    LVITEM item;
    item.iItem = 0;
    item.pszText = const_cast<LPSTR>("a");
    // Inserting at 0 pushes "b" down to row 1, which the following checks rely on.
    EXPECT_EQ(pList->InsertItem(&item), 0);
    ASSERT_EQ(pList->GetItemCount(), 2);
    // A QTableWidget returns null for a cell that was never set, so the insert has to create an
    // item in every column, not just the first.
    for (int c = 0; c < 3; ++c)
        EXPECT_NE(table->item(1, c), nullptr) << c;
    EXPECT_EQ(table->item(0, 0)->text(), "a");
    EXPECT_EQ(table->item(1, 0)->text(), "b");
    EXPECT_TRUE(pList->SetItemText(1, 2, "c"));
    EXPECT_FALSE(pList->SetItemText(2, 0, "c"));
    EXPECT_FALSE(pList->SetItemText(0, 3, "c")) << "no such cell";
    // One row is left afterwards, so row 1 no longer exists, and the "c" set in row 1 is now found
    // in row 0.
    EXPECT_TRUE(pList->DeleteItem(0));
    EXPECT_FALSE(pList->DeleteItem(1));
    EXPECT_EQ(table->item(0, 2)->text(), "c");
}

TEST_F(ListTreeTabFixture, CellTextThatReadsAsANumberIsStoredAsOne)
{
    CListCtrl* pList = List();
    pList->InsertItem(0, "");
    struct Case
    {
        const char* text;
        bool number;
        const char* shown;
    };
    // Storing as a number normalises the text: "007" becomes the integer 7 and reads back as "7".
    // One stray character, as in "42a", keeps the whole text a string.
    const Case cases[] = {{"42", true, "42"}, {"42a", false, "42a"}, {"007", true, "7"}, {"-5", true, "-5"},
                          {"", false, ""}};
    for (const Case& c : cases) {
        ASSERT_TRUE(pList->SetItemText(0, 1, c.text));
        const QVariant v = table->item(0, 1)->data(Qt::DisplayRole);
        EXPECT_EQ(v.typeId() == QMetaType::Int, c.number) << c.text;
        EXPECT_EQ(table->item(0, 1)->text().toStdString(), c.shown) << c.text;
    }
}

TEST_F(ListTreeTabFixture, GetItemTextIsBoundedAndTerminated)
{
    CListCtrl* pList = List();
    pList->InsertItem(0, "abcdef");
    // The two escaped bytes are one UTF-8 character. The literal is split because "b" would
    // otherwise be read as another hex digit of the escape.
    pList->SetItemText(0, 1, "\xC3\xA4" "b");
    char buffer[8];
    struct Case
    {
        int column;
        int length;
        int expected;
        const char* text;
    };
    // The length includes the terminator. Length 4 leaves room for "abc". In column 1, length 2
    // leaves one byte, too little for the two byte character, so nothing is copied instead of half
    // of it; length 3 fits it exactly.
    const Case cases[] = {
        {0, 4, 3, "abc"}, {0, 7, 6, "abcdef"}, {0, 1, 0, ""}, {1, 2, 0, ""}, {1, 3, 2, "\xC3\xA4"}, {2, 4, 0, ""},
    };
    for (const Case& c : cases) {
        // The filler exposes a write beyond the stated length. The largest length is 7, so
        // buffer[c.length] stays inside the 8 bytes.
        std::memset(buffer, 'Z', sizeof buffer);
        EXPECT_EQ(pList->GetItemText(0, c.column, buffer, c.length), c.expected) << c.column << "/" << c.length;
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(buffer[c.length], 'Z') << "nothing written past the buffer";
    }
    // A null buffer asks for the full length in bytes without the terminator: 6 for "abcdef", and
    // 2 + 1 = 3 for column 1.
    EXPECT_EQ(pList->GetItemText(0, 0, nullptr, 0), 6);
    EXPECT_EQ(pList->GetItemText(0, 1, nullptr, 0), 3) << "bytes, not characters";
    EXPECT_EQ(pList->GetItemText(5, 0, nullptr, 0), 0) << "a missing cell reads as empty";
}

TEST_F(ListTreeTabFixture, RowDataLivesInTheFirstCell)
{
    CListCtrl* pList = FiveRows();
    int record = 0;
    // 0 is the answer for a row without data as well as for a missing row, so it cannot tell the
    // two apart.
    EXPECT_EQ(pList->GetItemData(2), 0u);
    EXPECT_TRUE(pList->SetItemData(2, reinterpret_cast<DWORD_PTR>(&record)));
    EXPECT_FALSE(pList->SetItemData(5, 1));
    EXPECT_EQ(pList->GetItemData(5), 0u);
    // Row 2 becomes row 1, and its data moves along because it is held by the cell and not by the
    // row number.
    pList->DeleteItem(0);
    EXPECT_EQ(pList->GetItemData(1), reinterpret_cast<DWORD_PTR>(&record));
    LVITEM item;
    item.iItem = 1;
    item.iSubItem = 1;
    item.pszText = const_cast<LPSTR>("sub");
    EXPECT_TRUE(pList->SetItem(&item));
    EXPECT_EQ(table->item(1, 1)->text(), "sub");
}

TEST_F(ListTreeTabFixture, SelectedRowsIterateByPosition)
{
    CListCtrl* pList = FiveRows();
    EXPECT_EQ(pList->GetFirstSelectedItemPosition(), nullptr);
    EXPECT_EQ(pList->GetNextItem(-1, LVNI_SELECTED), -1);

    EXPECT_TRUE(pList->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_TRUE(pList->SetItemState(3, LVIS_SELECTED, LVIS_SELECTED));
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(table->item(3, c)->isSelected()) << "the whole row";
    // Counts rows, not cells: six cells are selected across the two rows.
    EXPECT_EQ(pList->GetSelectedCount(), 2u);

    POSITION pos = pList->GetFirstSelectedItemPosition();
    // A position is the row plus one, so that row 0 stays distinct from null, the end mark. Row 1
    // is 2 and row 3 is 4; each step returns the row for pos and then moves pos to the next
    // selected row, or to null.
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(pos), 2);
    EXPECT_EQ(pList->GetNextSelectedItem(pos), 1);
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(pos), 4);
    EXPECT_EQ(pList->GetNextSelectedItem(pos), 3);
    EXPECT_EQ(pos, nullptr);

    EXPECT_EQ(pList->GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(pList->GetNextItem(1, LVNI_SELECTED), 3);
    EXPECT_EQ(pList->GetNextItem(3, LVNI_SELECTED), -1);
    // Only the search for selected rows is answered; other flags give -1 even though rows exist.
    EXPECT_EQ(pList->GetNextItem(-1, LVNI_ALL), -1);

    EXPECT_TRUE(pList->SetItemState(3, 0, 0)) << "mask without the selected bit";
    EXPECT_TRUE(table->item(3, 0)->isSelected());
    // The mask decides which bits are changed and the state gives their new value: a 0 state with
    // the bit in the mask deselects, while a mask without it changes nothing.
    EXPECT_TRUE(pList->SetItemState(3, 0, LVIS_SELECTED));
    EXPECT_FALSE(table->item(3, 0)->isSelected());
    EXPECT_FALSE(pList->SetItemState(5, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_EQ(pList->GetSelectedCount(), 1u);
}

TEST_F(ListTreeTabFixture, FindItemLooksInEveryColumnAfterTheStart)
{
    CListCtrl* pList = FiveRows();
    pList->SetItemText(3, 1, "cab");
    pList->SetItemText(4, 0, "ab");
    pList->SetItemText(1, 2, "xaby");
    LVFINDINFO partial;
    partial.flags = LVFI_PARTIAL | LVFI_STRING;
    partial.psz = "ab";
    LVFINDINFO exact;
    exact.flags = LVFI_STRING;
    exact.psz = "ab";
    // Partial means the text occurs anywhere in any column, and the start row is excluded. Rows 1
    // ("xaby"), 3 ("cab") and 4 ("ab") match in turn, while the exact search accepts row 4 alone.
    EXPECT_EQ(pList->FindItem(&partial, -1), 1);
    EXPECT_EQ(pList->FindItem(&partial, 1), 3);
    EXPECT_EQ(pList->FindItem(&partial, 3), 4);
    EXPECT_EQ(pList->FindItem(&partial, 4), -1);
    EXPECT_EQ(pList->FindItem(&exact, -1), 4);
    exact.psz = nullptr;
    EXPECT_EQ(pList->FindItem(&exact, -1), -1);
    EXPECT_EQ(pList->FindItem(nullptr, -1), -1);
}

TEST_F(ListTreeTabFixture, SortItemsLeavesTheRowsAlone)
{
    CListCtrl* pList = List();
    // Inserted in reverse alphabetical order, so a sort by text would be visible in the checks
    // below.
    pList->InsertItem(0, "b");
    pList->InsertItem(1, "a");
    auto compare = [](LPARAM a, LPARAM b, LPARAM) -> int { return static_cast<int>(a - b); };
    EXPECT_FALSE(pList->SortItems(compare, 0));
    EXPECT_EQ(table->item(0, 0)->text(), "b");
    EXPECT_EQ(table->item(1, 0)->text(), "a");
}

TEST_F(ListTreeTabFixture, TabChangesReachTheParentsNotifyHandler)
{
    CTabCtrl* pTabs = Tabs();
    ASSERT_NE(pTabs, nullptr);
    tabs->setCurrentIndex(2);
    ASSERT_EQ(dialog->notified.size(), 1u);
    EXPECT_EQ(dialog->notified[0].hwndFrom, tabs);
    EXPECT_EQ(dialog->notified[0].idFrom, static_cast<UINT_PTR>(kTabsId));
    EXPECT_EQ(dialog->notified[0].code, static_cast<UINT>(TCN_SELCHANGE));
    // A direct call also reaches the handler and returns the 0 that it stored in the result; the
    // list grows to 2.
    EXPECT_EQ(pTabs->OnSelChange(0, 0), 0);
    EXPECT_EQ(dialog->notified.size(), 2u);

    // Attaching again does not double the notifications.
    pTabs->OnWidgetAttached();
    // One change must add one entry, from 2 to 3. A second signal connection would make it 4.
    tabs->setCurrentIndex(0);
    EXPECT_EQ(dialog->notified.size(), 3u);
}

TEST_F(ListTreeTabFixture, TabWithoutParentAnswersItsIdAndGoneWrapperHearsNothing)
{
    CTabCtrl* pTabs = Tabs();
    ASSERT_NE(pTabs, nullptr);
    // Without a parent there is nobody to notify, so the control's own id, 401, comes back instead
    // of a handler's result.
    pTabs->m_pParentWnd = nullptr;
    EXPECT_EQ(pTabs->OnSelChange(0, 0), kTabsId);
    EXPECT_TRUE(dialog->notified.empty());
    pTabs->m_pParentWnd = dialog.get();

    // The wrapper is taken out of the dialog before it is deleted, so that the dialog keeps no
    // pointer to it when TearDown destroys it.
    dialog->RemoveChild(pTabs);
    delete pTabs;
    tabs->setCurrentIndex(1); // no window object left to call
    EXPECT_TRUE(dialog->notified.empty());
}

TEST_F(ListTreeTabFixture, ReflectedDrawItemReachesTheDrawHooks)
{
    // Local subclasses count calls to the virtual hook. Neither control has a widget, since the
    // reflected message is handed straight to OnChildNotify, which must report it as handled.
    struct DrawnList : CListCtrl
    {
        int drawn = 0;
        void DrawItem(LPDRAWITEMSTRUCT) override { ++drawn; }
    } list;
    struct DrawnTabs : CTabCtrl
    {
        int drawn = 0;
        void DrawItem(LPDRAWITEMSTRUCT) override { ++drawn; }
    } tab;
    DRAWITEMSTRUCT dis;
    LRESULT result = 0;
    EXPECT_TRUE(list.OnChildNotify(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis), &result));
    EXPECT_TRUE(tab.OnChildNotify(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis), &result));
    EXPECT_EQ(list.drawn, 1);
    EXPECT_EQ(tab.drawn, 1);
}

} // namespace
