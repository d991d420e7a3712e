// Combo boxes and list boxes: item data, searches, selection, sorted
// insertion, bounded text copies, owner drawing and silent programmatic
// changes.
#include "Controls/ComboBox.h"
#include "Controls/ListBox.h"
#include "WinApi/WindowFunctions.h"
#include "Wnd.h"

#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QWidget>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace bv;

namespace {

constexpr int kComboId = 100;
constexpr int kEditComboId = 101;
constexpr int kListId = 200;

// A form with a combo box, an editable combo box and a list box, and the
// dialog window over it.
class ComboListFixture : public ::testing::Test
{
protected:
    // Declared first so that it is built before the widgets and destroyed after them, as Qt
    // requires of the application object.
    bvtest::ScopedGuiApp app;
    QWidget form;
    // The three controls are children of the form, which deletes them; the pointers here do not
    // own anything.
    QComboBox* combo = new QComboBox(&form);
    QComboBox* editCombo = new QComboBox(&form);
    QListWidget* list = new QListWidget(&form);
    std::unique_ptr<CWnd> dialog;

    // The controls are registered with their ids before the dialog window is made, so that
    // GetDlgItem can find them. A kind of 0 leaves the choice of wrapper to the widget, while the
    // editable combo is given its kind explicitly.
    void SetUp() override
    {
        editCombo->setEditable(true);
        CWnd::RegisterDlgItem(combo, kComboId, 0);
        CWnd::RegisterDlgItem(editCombo, kEditComboId, ControlKind::ComE);
        CWnd::RegisterDlgItem(list, kListId, 0);
        dialog = std::make_unique<CWnd>(&form);
        dialog->m_pOuterWidget = &form;
    }
    // Drops the window object while the form and its controls still exist. A test may already have
    // reset it, in which case this does nothing.
    void TearDown() override { dialog.reset(); }

    // These accessors answer null when the wrapper for an id is missing or has another class,
    // which the first test checks for all three.
    CComboBox* Combo() { return dynamic_cast<CComboBox*>(dialog->GetDlgItem(kComboId)); }
    CComboBox* EditCombo() { return dynamic_cast<CComboBox*>(dialog->GetDlgItem(kEditComboId)); }
    CListBox* List() { return dynamic_cast<CListBox*>(dialog->GetDlgItem(kListId)); }

    static void Fill(CComboBox* pCombo, std::initializer_list<const char*> texts)
    {
        for (const char* t : texts)
            pCombo->AddString(t);
    }
    static void Fill(CListBox* pList, std::initializer_list<const char*> texts)
    {
        for (const char* t : texts)
            pList->AddString(t);
    }
    // Reads the rows from the Qt widget and not through CListBox, so a mistake in the wrapper
    // cannot hide itself.
    std::vector<std::string> ListTexts() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < list->count(); ++i)
            out.push_back(list->item(i)->text().toStdString());
        return out;
    }
};

// The combo's "no data" answer is 32 bits of ones without sign extension. With 64-bit pointers it
// differs from the list box's answer, which is -1 widened to the full width.
constexpr DWORD_PTR kNoComboData = 0xFFFFFFFFu;

// ---------------------------------------------------------------------------
// Combo boxes

TEST_F(ComboListFixture, ComboWrappersComeFromTheRegisteredFactories)
{
    CComboBox* pCombo = Combo();
    ASSERT_NE(pCombo, nullptr);
    EXPECT_EQ(pCombo->GetComboWidget(), combo);
    ASSERT_NE(EditCombo(), nullptr);
    EXPECT_EQ(EditCombo()->m_nKind, ControlKind::ComE);
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->GetListWidget(), list);
}

TEST_F(ComboListFixture, ComboItemDataFollowsItsItemThroughInsertDeleteAndReset)
{
    CComboBox* pCombo = Combo();
    Fill(pCombo, {"a", "b", "c"});
    // Success answers 1 here, while the list box's SetItemData answers 0. Row 1 is left without
    // data on purpose, to show that data is not handed to a neighbour when rows shift.
    ASSERT_EQ(pCombo->SetItemData(0, 10), 1);
    ASSERT_EQ(pCombo->SetItemData(2, 30), 1);

    // The rows are now x, a, b, c, so the values 10 and 30 must have moved to rows 1 and 3.
    EXPECT_EQ(pCombo->InsertString(0, "x"), 0);
    EXPECT_EQ(pCombo->GetItemData(0), kNoComboData) << "the new item has no data";
    EXPECT_EQ(pCombo->GetItemData(1), 10u);
    EXPECT_EQ(pCombo->GetItemData(2), kNoComboData);
    EXPECT_EQ(pCombo->GetItemData(3), 30u) << "c moved to row 3 with its data";

    // The answer is the number of rows left. The rows are then x, b, c, which puts c and its 30 in
    // row 2.
    EXPECT_EQ(pCombo->DeleteString(1), 3); // a goes, and its data with it
    EXPECT_EQ(pCombo->GetItemData(0), kNoComboData);
    EXPECT_EQ(pCombo->GetItemData(2), 30u);

    pCombo->ResetContent();
    EXPECT_EQ(pCombo->GetCount(), 0);
    pCombo->AddString("new");
    EXPECT_EQ(pCombo->GetItemData(0), kNoComboData) << "a reset drops the old data";
}

TEST_F(ComboListFixture, ComboItemDataBoundsAndAcceptsTheCountIndex)
{
    CComboBox* pCombo = Combo();
    Fill(pCombo, {"a", "b"});
    EXPECT_EQ(pCombo->SetItemData(-1, 5), CB_ERR);
    EXPECT_EQ(pCombo->SetItemData(3, 5), CB_ERR);
    // An index equal to the count is accepted but attaches the value to no row, so reading it back
    // still answers "no data".
    EXPECT_EQ(pCombo->SetItemData(2, 5), 1);
    EXPECT_EQ(pCombo->GetItemData(2), kNoComboData) << "no item at the count";
    EXPECT_EQ(pCombo->GetItemData(-1), kNoComboData);
}

TEST_F(ComboListFixture, ComboSelectStringWrapsAfterTheStartRow)
{
    CComboBox* pCombo = Combo();
    Fill(pCombo, {"a", "b", "a", "c"});
    struct Case
    {
        int start;
        const char* text;
        int expected;
    };
    // The search starts behind the given row and wraps until it reaches that row again. A start
    // below -1 or at the count fails outright, and the item "a" is no match for the longer "ab".
    const Case cases[] = {
        {1, "a", 2},  // rows 2, 3, 0, 1: the later a first
        {2, "a", 0},  // rows 3, 0: wraps to the first a
        {1, "b", 1},  // the start row itself comes last
        {-1, "c", 3}, // from row 0
        {1, "B", -1}, // case-sensitive
        {0, "ab", -1},
        {-2, "a", -1},
        {4, "a", -1},
    };
    for (const Case& c : cases) {
        // Clearing the selection first makes the second check meaningful: a failed search must
        // leave it at -1, and a hit must really select the row.
        pCombo->SetCurSel(-1);
        EXPECT_EQ(pCombo->SelectString(c.start, c.text), c.expected) << c.start << " " << c.text;
        EXPECT_EQ(pCombo->GetCurSel(), c.expected) << c.start << " " << c.text;
    }
}

TEST_F(ComboListFixture, ComboFindStringExactSkipsTheStartRowWithoutWrapping)
{
    CComboBox* pCombo = Combo();
    Fill(pCombo, {"a", "b", "c"});
    // The search runs from the row behind the start to the end and stops there. Starting at 1
    // therefore misses the "b" in row 1, where SelectString would come round to it.
    EXPECT_EQ(pCombo->FindStringExact(-1, "b"), 1);
    EXPECT_EQ(pCombo->FindStringExact(1, "b"), CB_ERR);
    EXPECT_EQ(pCombo->FindStringExact(0, "B"), CB_ERR);
    EXPECT_EQ(pCombo->FindStringExact(-2, "b"), CB_ERR);
    EXPECT_EQ(pCombo->FindStringExact(-1, nullptr), CB_ERR);
}

TEST_F(ComboListFixture, ComboSetCurSelBounds)
{
    CComboBox* pCombo = Combo();
    Fill(pCombo, {"a", "b", "c"});
    EXPECT_EQ(pCombo->SetCurSel(1), 1);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(pCombo->SetCurSel(3), CB_ERR);
    EXPECT_EQ(combo->currentIndex(), 1) << "a bad index changes nothing";
    // Clearing the selection answers -1, the same number as CB_ERR, so the return value cannot
    // tell the two apart. The widget's own index is checked for that reason.
    EXPECT_EQ(pCombo->SetCurSel(-1), -1);
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(pCombo->GetCurSel(), -1);
}

TEST_F(ComboListFixture, EditableComboAnswersItsRealSelection)
{
    CComboBox* pCombo = EditCombo();
    Fill(pCombo, {"one", "two", "three"});
    EXPECT_EQ(pCombo->SetCurSel(2), 2);
    EXPECT_EQ(pCombo->GetCurSel(), 2);
    // Changes the widget behind the wrapper's back, so GetCurSel has to ask the widget and cannot
    // rely on a remembered index.
    editCombo->setCurrentIndex(1); // as the user would
    EXPECT_EQ(pCombo->GetCurSel(), 1);
}

TEST_F(ComboListFixture, ComboDeleteStringBounds)
{
    CComboBox* pCombo = Combo();
    // An empty combo answers 0 whatever the index, so the result is not an error even though
    // nothing was deleted. With rows present, an index at or past the count answers CB_ERR.
    EXPECT_EQ(pCombo->DeleteString(5), 0) << "an empty combo answers its count";
    Fill(pCombo, {"a", "b"});
    EXPECT_EQ(pCombo->DeleteString(2), CB_ERR);
    EXPECT_EQ(pCombo->DeleteString(static_cast<UINT>(-1)), CB_ERR);
    EXPECT_EQ(pCombo->DeleteString(0), 1);
    EXPECT_EQ(combo->itemText(0), "b");
}

TEST_F(ComboListFixture, ComboGetLBTextIsBoundedAndTerminated)
{
    CComboBox* pCombo = Combo();
    // The literal is split because a hex escape takes in as many hex digits as follow, and "b"
    // would be read as one of them.
    Fill(pCombo, {"abcdef", "\xC3\xA4" "b"});
    char buffer[16];
    struct Case
    {
        int index;
        int size;
        int expected;
        const char* text;
    };
    // The size includes the terminating zero and the answer does not: size 4 leaves room for "abc"
    // and answers 3. A character is copied whole or not at all, so size 2 gives an empty string
    // for a first character of two bytes.
    const Case cases[] = {
        {0, 8, 6, "abcdef"},
        {0, 4, 3, "abc"},
        {0, 1, 0, ""},
        {1, 2, 0, ""},             // the two-byte character does not fit
        {1, 3, 2, "\xC3\xA4"},     // it does now
        {1, 4, 3, "\xC3\xA4" "b"},
    };
    for (const Case& c : cases) {
        // The filler shows whether anything was written behind the permitted size, which the last
        // check in the loop looks for.
        std::memset(buffer, 'Z', sizeof buffer);
        EXPECT_EQ(pCombo->GetLBText(c.index, buffer, c.size), c.expected) << c.index << "/" << c.size;
        EXPECT_STREQ(buffer, c.text) << c.index << "/" << c.size;
        EXPECT_EQ(buffer[c.size], 'Z') << "nothing written past the buffer";
    }
    EXPECT_EQ(pCombo->GetLBText(2, buffer, 8), CB_ERR);
    EXPECT_EQ(pCombo->GetLBText(-1, buffer, 8), CB_ERR);
    EXPECT_EQ(pCombo->GetLBText(0, buffer, 0), CB_ERR);
    EXPECT_EQ(pCombo->GetLBText(0, nullptr, 8), CB_ERR);

    CString text("old");
    pCombo->GetLBText(0, text);
    EXPECT_STREQ(text.GetString(), "abcdef");
    // The CString overload returns no error, but a bad index empties the text. The list box's
    // GetText leaves it unchanged instead.
    pCombo->GetLBText(9, text);
    EXPECT_TRUE(text.IsEmpty());
}

TEST_F(ComboListFixture, ComboLimitTextOnlyForEditableCombos)
{
    EXPECT_EQ(Combo()->LimitText(5), FALSE);
    EXPECT_EQ(EditCombo()->LimitText(5), TRUE);
    EXPECT_EQ(editCombo->lineEdit()->maxLength(), 5);
    EXPECT_EQ(EditCombo()->LimitText(0), TRUE);
    EXPECT_GT(editCombo->lineEdit()->maxLength(), 5) << "0 lifts the limit";
}

// An item object that adds itself as a coloured entry.
class ColourItem : public BVQtComboBoxItem
{
public:
    void InsertInto(QComboBox* pCombo, int nIndex) override { pCombo->insertItem(nIndex, "red"); }
};

TEST_F(ComboListFixture, ComboWithoutStringsInsertsItemObjectsAndKeepsThemAsData)
{
    CComboBox* pCombo = Combo();
    pCombo->AddString("first");
    // Removes the has-strings style, after which the string argument is taken as a pointer to an
    // item object. The plain text above had to be added before this.
    SetWindowLongA(combo, GWL_STYLE, 0);
    ColourItem item;
    // The object inserts its own entry, and its address becomes the row's data. It must therefore
    // live as long as that data is used.
    EXPECT_EQ(pCombo->InsertString(0, reinterpret_cast<LPCSTR>(&item)), 0);
    EXPECT_EQ(combo->itemText(0), "red");
    EXPECT_EQ(pCombo->GetItemData(0), reinterpret_cast<DWORD_PTR>(&item));
    EXPECT_EQ(pCombo->InsertString(0, nullptr), CB_ERR);
}

TEST_F(ComboListFixture, ComboCreateBuildsAPlainComboWithStrings)
{
    CComboBox created;
    EXPECT_FALSE(created.Create(0, CRect(0, 0, 80, 20), nullptr, 300)) << "no parent, no widget";
    // The form becomes the parent widget because it is the dialog's widget. The has-strings style
    // is present afterwards even though the style passed in is 0.
    ASSERT_TRUE(created.Create(0, CRect(0, 0, 80, 20), dialog.get(), 301));
    ASSERT_NE(created.GetComboWidget(), nullptr);
    EXPECT_EQ(created.GetComboWidget()->parentWidget(), &form);
    EXPECT_FALSE(created.GetComboWidget()->isEditable());
    EXPECT_NE(created.GetStyle() & CBS_HASSTRINGS, 0u);
    EXPECT_EQ(created.AddString("x"), 0);
    EXPECT_EQ(created.GetCount(), 1);
}

TEST_F(ComboListFixture, ComboReflectedOwnerDrawMessagesReachTheHooks)
{
    struct Hooked : CComboBox
    {
        int drawn = 0;
        void DrawItem(LPDRAWITEMSTRUCT) override { ++drawn; }
        int CompareItem(LPCOMPAREITEMSTRUCT) override { return -3; }
    } hooked;
    LRESULT result = 0;
    DRAWITEMSTRUCT dis;
    // The message carries the address of its structure in the LPARAM. For a comparison the hook's
    // return value comes back through result, with its sign kept.
    EXPECT_TRUE(hooked.OnChildNotify(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis), &result));
    EXPECT_EQ(hooked.drawn, 1);
    COMPAREITEMSTRUCT cis;
    EXPECT_TRUE(hooked.OnChildNotify(WM_COMPAREITEM, 0, reinterpret_cast<LPARAM>(&cis), &result));
    EXPECT_EQ(result, -3);
}

// ---------------------------------------------------------------------------
// List boxes

TEST_F(ComboListFixture, SortedListBoxInsertsInByteOrderAfterEqualTexts)
{
    // Sorting is switched on by the window style, and AddString then picks the row itself and
    // answers where the text went.
    SetWindowLongA(list, GWL_STYLE, static_cast<LONG>(LBS_HASSTRINGS | LBS_SORT));
    CListBox* pList = List();
    EXPECT_EQ(pList->AddString("b"), 0);
    // Bytes are compared, so "B" (0x42) goes before "b" (0x62), and "a" then lands between them in
    // row 1. The second "b" goes behind its equal, into row 3.
    EXPECT_EQ(pList->AddString("B"), 0);
    EXPECT_EQ(pList->AddString("a"), 1);
    EXPECT_EQ(pList->AddString("b"), 3);
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"B", "a", "b", "b"}));
    pList->AddString("\xC3\xA4"); // above every ASCII byte
    pList->AddString("ab");
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"B", "a", "ab", "b", "b", "\xC3\xA4"}));
}

TEST_F(ComboListFixture, UnsortedListBoxAppends)
{
    CListBox* pList = List();
    Fill(pList, {"b", "a"});
    // -1 appends, and the answer is the new row, 2. Of the other values, 5 lies past the count of
    // 4 and -2 is below -1, so both fail and add nothing.
    EXPECT_EQ(pList->InsertString(-1, "c"), 2);
    EXPECT_EQ(pList->InsertString(1, "x"), 1);
    EXPECT_EQ(pList->InsertString(5, "y"), LB_ERR);
    EXPECT_EQ(pList->InsertString(-2, "y"), LB_ERR);
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"b", "x", "a", "c"}));
}

TEST_F(ComboListFixture, ListBoxSelectionQueries)
{
    CListBox* pList = List();
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    Fill(pList, {"a", "b", "c", "d"});
    EXPECT_EQ(pList->SetSel(1, TRUE), 1);
    // GetCurSel answers a row only while exactly one is selected; with two it reports an error,
    // although both rows are valid.
    EXPECT_EQ(pList->GetCurSel(), 1);
    EXPECT_EQ(pList->SetSel(3, TRUE), 1);
    EXPECT_EQ(pList->GetCurSel(), LB_ERR) << "two selected rows";
    EXPECT_EQ(pList->GetSelCount(), 2);
    // The -9 marks entries that GetSelItems has not written, so the limit on the number of rows
    // can be checked.
    int rows[4] = {-9, -9, -9, -9};
    EXPECT_EQ(pList->GetSelItems(1, rows), 1);
    EXPECT_EQ(rows[0], 1);
    EXPECT_EQ(rows[1], -9) << "at most max rows";
    EXPECT_EQ(pList->GetSelItems(4, rows), 2);
    EXPECT_EQ(rows[1], 3);

    // A range whose first row lies behind its last selects nothing and answers 0.
    EXPECT_EQ(pList->SelItemRange(TRUE, 5, 2), 0);
    EXPECT_EQ(pList->GetSelCount(), 2);
    EXPECT_EQ(pList->SetSel(-1, FALSE), 1);
    EXPECT_EQ(pList->GetSelCount(), 0);
    // The answer is the length of the range as asked for, 1 - (-3) + 1 = 5, and not the number of
    // rows selected. Only rows 0 and 1 exist within it.
    EXPECT_EQ(pList->SelItemRange(TRUE, -3, 1), 5);
    EXPECT_EQ(pList->GetSel(0), 1);
    EXPECT_EQ(pList->GetSel(1), 1);
    EXPECT_EQ(pList->GetSel(2), 0);
    EXPECT_EQ(pList->SetSel(4, TRUE), LB_ERR);
}

TEST_F(ComboListFixture, ListBoxAnswersErrorsAtTheCount)
{
    CListBox* pList = List();
    Fill(pList, {"a", "b"});
    // With two rows, index 2 is the first invalid one. The combo's SetItemData accepts its count,
    // but the list box refuses it in each of these calls.
    EXPECT_EQ(pList->GetItemData(2), static_cast<DWORD_PTR>(-1));
    EXPECT_EQ(pList->GetSel(2), LB_ERR);
    EXPECT_EQ(pList->SetItemData(2, 1), LB_ERR);
    EXPECT_EQ(pList->DeleteString(2), LB_ERR);
    EXPECT_EQ(pList->SetCurSel(2), LB_ERR);
    RECT r;
    EXPECT_EQ(pList->GetItemRect(2, &r), LB_ERR);
    CString text("keep");
    pList->GetText(2, text);
    EXPECT_STREQ(text.GetString(), "keep");
    pList->GetText(1, text);
    EXPECT_STREQ(text.GetString(), "b");
}

TEST_F(ComboListFixture, ListBoxSetCurSelSelectsAndClears)
{
    CListBox* pList = List();
    EXPECT_EQ(pList->SetCurSel(0), LB_ERR) << "empty list";
    Fill(pList, {"a", "b", "c"});
    // Success answers 0 and not the row, unlike the combo's SetCurSel. Clearing with -1 also
    // counts as success, so LB_ERR stays free for real errors.
    EXPECT_EQ(pList->SetCurSel(2), 0);
    EXPECT_EQ(pList->GetCurSel(), 2);
    EXPECT_EQ(pList->SetCurSel(-1), 0);
    EXPECT_EQ(pList->GetCurSel(), LB_ERR);
    EXPECT_EQ(pList->GetSelCount(), 0);
}

TEST_F(ComboListFixture, ListBoxFindStringExactIncludesTheStartRow)
{
    CListBox* pList = List();
    Fill(pList, {"a", "b"});
    // Here the start row is searched too, so row 1 finds its own "b", where the combo's version
    // skips it. The search does not wrap, which is why "a" is not found from row 1.
    EXPECT_EQ(pList->FindStringExact(1, "b"), 1);
    EXPECT_EQ(pList->FindStringExact(-1, "a"), 0);
    EXPECT_EQ(pList->FindStringExact(1, "a"), LB_ERR);
    EXPECT_EQ(pList->FindStringExact(0, "B"), LB_ERR);
    EXPECT_EQ(pList->FindStringExact(3, "a"), LB_ERR);
    EXPECT_EQ(pList->FindStringExact(0, nullptr), LB_ERR);
}

TEST_F(ComboListFixture, ListBoxItemDataLivesInTheItem)
{
    CListBox* pList = List();
    Fill(pList, {"a", "b"});
    // A row without data answers 0, where the combo answers kNoComboData.
    EXPECT_EQ(pList->GetItemData(0), 0u);
    EXPECT_EQ(pList->SetItemData(1, 0x1234), 0);
    pList->InsertString(0, "z");
    EXPECT_EQ(pList->GetItemData(2), 0x1234u) << "the value moves with its item";

    // Without strings the argument is a pointer to keep, not text to copy: it becomes the data of
    // the new row 3, and the row's text stays empty.
    pList->m_bHasStrings = FALSE;
    int record = 0;
    EXPECT_EQ(pList->InsertString(-1, reinterpret_cast<LPCSTR>(&record)), 3);
    EXPECT_EQ(pList->GetItemData(3), reinterpret_cast<DWORD_PTR>(&record));
    EXPECT_TRUE(list->item(3)->text().isEmpty());
}

TEST_F(ComboListFixture, ListBoxCaretAndPointQueries)
{
    form.resize(200, 300);
    // A fixed size makes the layout predictable: three rows end well above y = 290, so that point
    // hits none.
    list->setGeometry(0, 0, 200, 300);
    CListBox* pList = List();
    Fill(pList, {"a", "b", "c"});
    list->setCurrentRow(0);
    // The caret index is kept as given, although the list has only three rows and its current row
    // is 0.
    EXPECT_EQ(pList->SetCaretIndex(4), 0);
    EXPECT_EQ(pList->GetCaretIndex(), 4);

    BOOL outside = TRUE;
    // A point below the last row answers LB_ERR, yet outside is set to FALSE just as for a hit. A
    // caller has to check the return value and cannot go by the flag.
    EXPECT_EQ(pList->ItemFromPoint(CPoint(5, 290), outside), static_cast<UINT>(LB_ERR));
    EXPECT_EQ(outside, FALSE);
    RECT r;
    ASSERT_EQ(pList->GetItemRect(1, &r), 0);
    // The bottom edge is inclusive, so the height is the difference plus one.
    EXPECT_EQ(r.bottom - r.top + 1, pList->GetItemHeight(1));
    outside = TRUE;
    EXPECT_EQ(pList->ItemFromPoint(CPoint(r.left + 1, r.top + 1), outside), 1u);
    EXPECT_EQ(outside, FALSE);
    EXPECT_EQ(pList->GetTopIndex(), 0);
    EXPECT_EQ(pList->SetItemHeight(0, 40), 1);
    EXPECT_EQ(pList->SetItemHeight(7, 40), LB_ERR);
}

TEST_F(ComboListFixture, ProgrammaticChangesEmitNoSignals)
{
    CComboBox* pCombo = Combo();
    CListBox* pList = List();
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    // The spies listen on the widgets themselves, where an unblocked insertion or selection would
    // be reported. Handlers must not mistake a change made by the program for one made by the
    // user.
    QSignalSpy comboIndex(combo, &QComboBox::currentIndexChanged);
    QSignalSpy comboText(combo, &QComboBox::currentTextChanged);
    QSignalSpy listRow(list, &QListWidget::currentRowChanged);
    QSignalSpy listSelection(list, &QListWidget::itemSelectionChanged);

    Fill(pCombo, {"a", "b", "c"});
    pCombo->InsertString(0, "first");
    pCombo->SetCurSel(2);
    // Selects row 3, so the deletion that follows removes the selected row, a case in which an
    // unblocked Qt combo would announce a new index.
    pCombo->SelectString(-1, "c");
    pCombo->DeleteString(3);
    pCombo->ResetContent();

    Fill(pList, {"a", "b", "c", "d"});
    pList->InsertString(0, "first");
    pList->SetCurSel(1);
    pList->SetSel(2, TRUE);
    pList->SelItemRange(TRUE, 0, 3);
    pList->SetSel(-1, FALSE);
    pList->SetTopIndex(3);

    EXPECT_EQ(comboIndex.count(), 0);
    EXPECT_EQ(comboText.count(), 0);
    EXPECT_EQ(listRow.count(), 0);
    EXPECT_EQ(listSelection.count(), 0);
    // Blocking has to end with each call; left on, it would also swallow the user's own changes.
    EXPECT_FALSE(combo->signalsBlocked()) << "signals are live again afterwards";
    EXPECT_FALSE(list->signalsBlocked());

    list->setCurrentRow(2); // a user-like change is seen
    EXPECT_EQ(listRow.count(), 1);
}

// Records the order in which the owner-drawn hooks run.
class HookedListBox : public CListBox
{
public:
    // Each entry includes the row count at the time of the call, which tells whether a hook ran
    // before or after its operation.
    std::vector<std::string> calls;
    LRESULT OnInsertString(WPARAM w, LPARAM) override
    {
        calls.push_back("insert " + std::to_string(w) + " of " + std::to_string(GetCount()));
        return 0;
    }
    LRESULT OnDeleteString(WPARAM w, LPARAM) override
    {
        calls.push_back("delete " + std::to_string(w) + " of " + std::to_string(GetCount()));
        return 0;
    }
    LRESULT OnResetContent(WPARAM, LPARAM) override
    {
        calls.push_back("reset of " + std::to_string(GetCount()));
        return 0;
    }
    LRESULT OnSetTabStops(WPARAM w, LPARAM) override
    {
        calls.push_back("tabs " + std::to_string(w) + " stored " + std::to_string(GetTabStopCount()));
        return 1;
    }
};

TEST_F(ComboListFixture, ListBoxHooksRunAroundTheirOperations)
{
    HookedListBox hooked;
    ASSERT_TRUE(hooked.Attach(list));
    hooked.m_pInnerWidget = list;
    hooked.AddString("a");
    hooked.InsertString(0, "b");
    hooked.DeleteString(1);
    int stops[3] = {10, 20, 30};
    EXPECT_EQ(hooked.SetTabStops(3, stops), 1);
    hooked.ResetContent();
    // Insert hooks run after the row is in, so the first sees 1 row. Delete and reset hooks run
    // before anything is removed, so the delete still sees 2 rows and the reset 1. The tab stops
    // are already stored when their hook is called.
    EXPECT_EQ(hooked.calls, (std::vector<std::string>{"insert 0 of 1", "insert 0 of 2", "delete 1 of 2",
                                                      "tabs 3 stored 3", "reset of 1"}));
    EXPECT_EQ(hooked.GetCount(), 0);

    int out[3] = {0, 0, 0};
    hooked.GetTabStops(2, out);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 20);
    EXPECT_EQ(out[2], 0);
    // Asking for 4 of 3 stored stops writes nothing at all, not even the three that exist; out has
    // room for only three.
    hooked.GetTabStops(4, out); // more than stored: nothing
    EXPECT_EQ(out[2], 0);
    // The list belongs to the form, so the local window object lets go of it before it is
    // destroyed.
    hooked.Detach();
}

TEST_F(ComboListFixture, ListBoxKeyHooksAnswerSignExtendedResults)
{
    struct Keys : CListBox
    {
        UINT key = 0, caret = 0;
        int VKeyToItem(UINT nKey, UINT nIndex) override
        {
            key = nKey;
            caret = nIndex;
            return -2;
        }
    } keys;
    LRESULT result = 0;
    // The low word of the WPARAM is the key and the high word the caret row. The hook's -2 must
    // arrive as -2 and not as a large positive number.
    EXPECT_TRUE(keys.OnChildNotify(WM_VKEYTOITEM, MAKELONG(0x26, 3), 0, &result));
    EXPECT_EQ(keys.key, 0x26u);
    EXPECT_EQ(keys.caret, 3u);
    EXPECT_EQ(result, -2);
    // This hook is not overridden, so the default answer 0 has to replace the -2 left in result.
    EXPECT_TRUE(keys.OnChildNotify(WM_CHARTOITEM, MAKELONG('a', 1), 0, &result));
    EXPECT_EQ(result, 0);
}

// The dialog that receives the rows of an owner-drawn list.
class DrawingDialog : public CWnd
{
public:
    using CWnd::CWnd;
    std::vector<std::pair<int, UINT>> drawn; // control id, row
    void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct) override
    {
        drawn.emplace_back(nIDCtl, lpDrawItemStruct->itemID);
        EXPECT_NE(lpDrawItemStruct->hDC, nullptr);
    }
};

TEST_F(ComboListFixture, OwnerDrawnRowsReachTheDialogAndStopWithTheListBox)
{
    // The fixture's window object goes first, so that the form and its list belong to the drawing
    // dialog alone.
    dialog.reset();
    auto drawing = std::make_unique<DrawingDialog>(&form);
    drawing->m_pOuterWidget = &form;
    auto* pList = dynamic_cast<CListBox*>(drawing->GetDlgItem(kListId));
    ASSERT_NE(pList, nullptr);
    form.resize(200, 200);
    list->setGeometry(0, 0, 200, 200);
    Fill(pList, {"a", "b"});
    pList->InstallItemDelegate();
    pList->InstallItemDelegate(); // replaces the first one
    // Renders the list at once without showing it, which makes the delegate draw its rows during
    // this call.
    list->grab();
    ASSERT_FALSE(drawing->drawn.empty());
    EXPECT_EQ(drawing->drawn.front().first, kListId);
    bool sawRow1 = false;
    // A row may be drawn more than once and among others, so the loop looks for row 1 anywhere in
    // the record.
    for (const auto& d : drawing->drawn)
        sawRow1 = sawRow1 || d.second == 1;
    EXPECT_TRUE(sawRow1);

    // The list outlives its window object: painting no longer reaches it.
    auto owned = std::make_unique<CListBox>();
    ASSERT_TRUE(owned->Attach(list));
    // The dialog must forget the child before it is deleted, or it would keep a pointer to a dead
    // object.
    drawing->RemoveChild(pList);
    delete pList;
    // The new window object installs its own delegate and is then destroyed. If that delegate
    // stayed active, the next painting would call into a deleted object.
    owned->InstallItemDelegate();
    owned.reset();
    const size_t before = drawing->drawn.size();
    list->grab();
    EXPECT_EQ(drawing->drawn.size(), before);
    EXPECT_EQ(list->count(), 2) << "the list keeps its rows";
}

} // namespace
