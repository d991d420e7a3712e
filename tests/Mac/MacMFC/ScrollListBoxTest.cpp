/*
 * Tests CScrollListBox and its check-box variant on real QListWidgets: row records, column
 * drawing, text shortening, colours, and the messages passed to the parent. The fixture attaches
 * box to a list inside form and gives it a NotifiedParent that logs scrolls and clicks. Drawing
 * tests mostly go through DrawRow, which hands the box a painter and reads the texts back from a
 * RecordingDC on that same painter. Notifications are posted and not sent, so a test must run
 * processEvents before it looks at parent.notices.
 */
#include "BVQtEvents.h"
#include "Controls/ScrollBar.h"
#include "Controls/ScrollListBox.h"
#include "GDI/DC.h"
#include "ThemeServices.h"
#include "WinApi/WindowFunctions.h"
#include "Wnd.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>

#include <memory>
#include <string>
#include <vector>

using namespace bv;

namespace scroll_list_box_test {

// One recorded text with the horizontal bounds of its rectangle and the colours in force when it
// was drawn.
struct TextCall
{
    std::string text;
    int left;
    int right;
    COLORREF textColor;
    COLORREF bkColor;
};

// A device context that records the texts drawn on it.
class RecordingDC : public CDC
{
public:
    explicit RecordingDC(QPainter* pPainter) : CDC(nullptr, pPainter, nullptr) {}
    // A negative count means the string ends at its terminator; otherwise exactly nCount bytes are
    // taken. The colours are read from the context at this moment, so they show what the box had
    // set before drawing. The base call then does the real drawing, and its result goes back to
    // the box unchanged.
    int DrawText(const char* lpszString, int nCount, LPRECT lpRect, UINT nFormat) override
    {
        const std::string text = nCount < 0 ? std::string(lpszString) : std::string(lpszString, nCount);
        calls.push_back({text, lpRect->left, lpRect->right, GetTextColor(), GetBkColor()});
        return CDC::DrawText(lpszString, nCount, lpRect, nFormat);
    }
    std::vector<TextCall> calls;
};

// The meaning of a and b depends on the message: scroll code and position for a scroll, flags and
// packed point for a click. A click leaves wnd null.
struct Notice
{
    UINT message;
    int a;
    int b;
    CWnd* wnd;
};

// A parent that records the scroll and click notifications of its list.
class NotifiedParent : public CWnd
{
    DECLARE_MESSAGE_MAP()
public:
    explicit NotifiedParent(QWidget* w) : CWnd(w) {}
    void OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar) override
    {
        notices.push_back({WM_VSCROLL, nSBCode, nPos, pScrollBar});
    }
    void OnLButtonDown(UINT nFlags, CPoint point) override
    {
        // Packs the point into one number: (15, 26) becomes 150026. This is unambiguous while y
        // stays between 0 and 9999.
        notices.push_back({WM_LBUTTONDOWN, static_cast<int>(nFlags), point.x * 10000 + point.y, nullptr});
    }
    std::vector<Notice> notices;
};

// Routes the two posted messages to the overrides above; without an entry here a message would not
// reach its handler.
BEGIN_MESSAGE_MAP(NotifiedParent, CWnd)
ON_WM_VSCROLL()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

class ScrollListBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The filter has to be in place before a test posts anything, and it stays until TearDown
        // has processed the remaining events.
        QCoreApplication::instance()->installEventFilter(&global);
        form.resize(400, 300);
        list = new QListWidget(&form);
        // The offset of (10, 20) matters to the click test, which expects it to be added to the
        // list's own coordinates.
        list->setGeometry(10, 20, 300, 200);
        box.Attach(list);
        // Notifications and the scroll bar lookup both go through this pointer, so it is set by
        // hand here.
        box.m_pParentWnd = &parent;
    }
    void TearDown() override
    {
        // The rows and their records are cleared while the list is still attached to the box.
        box.ResetContent();
        box.Detach();
        parent.Detach();
        // Delivers what is still queued while the filter is installed, so nothing is carried over
        // into the next test.
        QCoreApplication::processEvents();
        QCoreApplication::instance()->removeEventFilter(&global);
    }

    // Draws one row on a fresh recording context and answers its texts.
    std::vector<TextCall> DrawRow(int row, bool selected, int width = 300)
    {
        // The image is declared before the context, so it is destroyed after the context that
        // draws on it.
        QImage image(width, 20, QImage::Format_ARGB32);
        auto* painter = new QPainter(&image);
        RecordingDC dc(painter);
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_LISTBOX;
        dis.itemID = static_cast<UINT>(row);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = selected ? ODS_SELECTED : 0;
        dis.hDC = painter;
        dis.rcItem = RECT{0, 0, width, 20};
        // The box receives only the painter in hDC, yet its texts must arrive in dc. The recording
        // context therefore has to exist on that painter before this call.
        box.DrawItem(&dis);
        lastExtentLimit = 0;
        if (!dc.calls.empty())
            lastExtent = dc.GetTextExtent(CString(dc.calls.back().text.c_str())).cx;
        return dc.calls;
    }

    // app comes first because widgets need a running QApplication, and form precedes parent
    // because parent is constructed on it.
    bvtest::ScopedGuiApp app;
    GlobalEventFilter global;
    QWidget form;
    NotifiedParent parent{&form};
    // form deletes the list as its Qt child, so the fixture never does.
    QListWidget* list = nullptr;
    CScrollListBox box;
    int lastExtent = 0;
    int lastExtentLimit = 0;
};

// ---------------------------------------------------------------------------
// Row records

TEST_F(ScrollListBoxTest, RowsGetRecordsThatFollowTheirRows)
{
    for (const char* text : {"a", "b", "c"})
        box.AddString(text);
    // A new row starts enabled, and SetItemUserData answers 0 on success.
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(box.GetItemEnabled(row), TRUE);
        EXPECT_EQ(box.SetItemUserData(row, 100 + row), 0);
    }
    ASSERT_NE(box.GetItemRecord(0), nullptr);
    EXPECT_EQ(box.GetItemRecord(0)->color, GetThemeColor(BV_THEME_TEXT));

    // DeleteString answers the number of rows left. Removing b moves c from row 2 to row 1, and
    // its value 102 must move with it.
    EXPECT_EQ(box.DeleteString(1), 2);
    EXPECT_EQ(box.GetItemUserData(1), 102) << "the row that moved up keeps its own value";
    EXPECT_EQ(box.GetItemUserData(0), 100);

    box.InsertString(0, "z");
    // The inserted row gets a fresh record with value 0, and a moves down to row 1 with its 100.
    EXPECT_EQ(box.GetItemUserData(0), 0);
    EXPECT_EQ(box.GetItemUserData(1), 100);

    box.ResetContent();
    EXPECT_EQ(box.GetCount(), 0);
    EXPECT_EQ(box.GetItemUserData(0), -1);
}

TEST_F(ScrollListBoxTest, RowsWithoutARecordAnswerMinusOne)
{
    box.AddString("a");
    // Item data the list did not make is never taken for a record.
    box.SetItemData(0, 12345);
    // Row 0 exists but has no record, row 1 is past the end and -1 lies before the start. All
    // three must give the same answer.
    const struct
    {
        int row;
    } rows[] = {{0}, {1}, {-1}};
    for (const auto& r : rows) {
        EXPECT_EQ(box.GetItemEnabled(r.row), -1) << r.row;
        EXPECT_EQ(box.SetItemEnabled(r.row, FALSE), -1) << r.row;
        EXPECT_EQ(box.SetItemUserData(r.row, 1), -1) << r.row;
        EXPECT_EQ(box.GetItemUserData(r.row), -1) << r.row;
    }
    EXPECT_TRUE(DrawRow(0, false).empty());
    // A row without a record can still be deleted, leaving a count of 0.
    EXPECT_EQ(box.DeleteString(0), 0);
}

TEST_F(ScrollListBoxTest, AddStringMessageNeverReplacesARecord)
{
    box.AddString("a");
    box.SetItemUserData(0, 7);
    // The message goes straight to WindowProc with a null string, and the record that row 0
    // already has must survive it.
    box.WindowProc(LB_ADDSTRING, 0, 0);
    EXPECT_EQ(box.GetItemUserData(0), 7);
}

TEST_F(ScrollListBoxTest, SetItemTextKeepsTheRecordAndTheSelection)
{
    box.AddString("a");
    box.AddString("b");
    box.SetItemUserData(1, 55);
    list->setCurrentRow(1);
    ASSERT_EQ(box.GetCurSel(), 1);
    // Success answers the row number, here 1; row 2, just past the end, and row -1 answer -1.
    EXPECT_EQ(box.SetItemText(1, "changed"), 1);
    CString text;
    box.GetText(1, text);
    EXPECT_STREQ(text, "changed");
    EXPECT_EQ(box.GetItemUserData(1), 55);
    EXPECT_EQ(box.GetCurSel(), 1);
    EXPECT_EQ(box.SetItemText(2, "x"), -1);
    EXPECT_EQ(box.SetItemText(-1, "x"), -1);
}

TEST_F(ScrollListBoxTest, SettersStoreAndRejectOutOfRangeValues)
{
    box.SetListStyle(0x10015);
    // Of 0x10015 only 0x15 is kept, so bit 16 does not reach the stored style.
    EXPECT_EQ(box.m_nStyle, 0x15u);
    // A negative gap is refused and the old value stays. An accepted one answers the previous gap,
    // so setting 4 gives 0 and then setting 6 gives 4.
    EXPECT_EQ(box.SetColumnGap(-1), -1);
    EXPECT_EQ(box.m_nColumnGap, 0);
    EXPECT_EQ(box.SetColumnGap(4), 0);
    EXPECT_EQ(box.SetColumnGap(6), 4);

    // Without tab stops the one column can still be switched.
    EXPECT_EQ(box.SetColumnEnabled(0, FALSE), 0);
    EXPECT_EQ(box.SetColumnEnabled(1, FALSE), -1);
    // Two stops make three columns, numbered 0 to 2. Column 2 is therefore accepted and answers
    // its own index, while 3 and -1 are refused.
    int stops[] = {60, 120};
    box.SetTabStops(2, stops);
    EXPECT_EQ(box.m_nTabs, 2);
    EXPECT_EQ(box.m_pTabPositions[1], 120);
    EXPECT_EQ(box.SetColumnEnabled(2, FALSE), 2);
    EXPECT_EQ(box.SetColumnEnabled(3, FALSE), -1);
    EXPECT_EQ(box.SetColumnEnabled(-1, FALSE), -1);
    box.SetBkSysColor(15);
    EXPECT_EQ(box.m_nBkSysColor, 15);
}

// ---------------------------------------------------------------------------
// Drawing

TEST_F(ScrollListBoxTest, TabStopsSplitTheRowIntoColumns)
{
    int stops[] = {60, 120};
    box.SetTabStops(2, stops);
    box.AddString("a\tb\tc\td");
    const std::vector<TextCall> calls = DrawRow(0, false);
    ASSERT_EQ(calls.size(), 3u) << "d is beyond the last column";
    // The stops 60 and 120 cut the 300 wide row at those positions. Each text starts 5 to the
    // right of its column's left edge, giving 5, 65 and 125, and ends at the next stop or at the
    // row's right edge.
    const struct
    {
        const char* text;
        int left;
        int right;
    } expected[] = {{"a", 5, 60}, {"b", 65, 120}, {"c", 125, 300}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].text, expected[i].text);
        EXPECT_EQ(calls[i].left, expected[i].left) << i;
        EXPECT_EQ(calls[i].right, expected[i].right) << i;
    }

    // Missing pieces are empty; a check column draws no text.
    box.AddString("x");
    const std::vector<TextCall> shortRow = DrawRow(1, false);
    ASSERT_EQ(shortRow.size(), 3u);
    // The row has no tabs, but columns 1 and 2 are still drawn, with empty text.
    EXPECT_EQ(shortRow[1].text, "");
    box.m_nCheckColumn = 1;
    const std::vector<TextCall> checked = DrawRow(0, false);
    ASSERT_EQ(checked.size(), 2u);
    EXPECT_EQ(checked[0].text, "a");
    EXPECT_EQ(checked[1].text, "c");
}

TEST_F(ScrollListBoxTest, TooWideTextsAreShortenedToFitTheColumnLessTheGap)
{
    int stops[] = {40};
    box.SetTabStops(1, stops);
    box.SetListStyle(SLB_ELLIPSIS);
    // The gap is taken off the column's width: a gap of 0 leaves 40 for the text, a gap of 6
    // leaves 34.
    for (int gap : {0, 6}) {
        box.SetColumnGap(gap);
        // Removes the previous round's row, so that the row added below is row 0 again.
        box.ResetContent();
        // Measure a text about twice the column's width.
        QImage image(10, 10, QImage::Format_ARGB32);
        auto* painter = new QPainter(&image);
        CDC probe(nullptr, painter, nullptr);
        std::string wide = "W";
        // Text width depends on the font in use, so the string grows until it measures at least 80
        // and no fixed length is assumed.
        while (probe.GetTextExtent(CString(wide.c_str())).cx < 80)
            wide += "W";
        box.AddString((wide + "\trest").c_str());
        const std::vector<TextCall> calls = DrawRow(0, false);
        ASSERT_EQ(calls.size(), 2u);
        const std::string& shown = calls[0].text;
        // Ensures that something is left in front of the dots, and keeps size() - 3 below from
        // wrapping.
        ASSERT_GT(shown.size(), 3u);
        EXPECT_EQ(shown.substr(shown.size() - 3), "...") << gap;
        EXPECT_LE(probe.GetTextExtent(CString(shown.c_str())).cx, 40 - gap) << gap;
        EXPECT_EQ(calls[1].text, "rest");
    }
}

TEST_F(ScrollListBoxTest, ShorteningKeepsFittingTextsAndEmptiesAnEmptyRoom)
{
    QImage image(10, 10, QImage::Format_ARGB32);
    auto* painter = new QPainter(&image);
    CDC dc(nullptr, painter, nullptr);
    EXPECT_STREQ(box.ShortenText(&dc, "ab", CRect(0, 0, 200, 20)), "ab");
    // No room at all gives an empty string, whereas a width of 2 still gives the three dots.
    EXPECT_STREQ(box.ShortenText(&dc, "ab", CRect(0, 0, 0, 20)), "");
    EXPECT_STREQ(box.ShortenText(&dc, "WWWW", CRect(0, 0, 2, 20)), "...");
    // Multi-byte characters are never cut in half.
    const CString shortened = box.ShortenText(&dc, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
                                              CRect(0, 0, 30, 20));
    // Decoding a sequence cut in the middle puts in a replacement character, which encodes to
    // different bytes. The round trip is therefore equal only if the shortened text holds whole
    // characters.
    EXPECT_TRUE(QString::fromUtf8(static_cast<const char*>(shortened)).toUtf8() ==
                QByteArray(static_cast<const char*>(shortened)));
}

TEST_F(ScrollListBoxTest, ColoursFollowSelectionStyleAndEnabledFlags)
{
    // A COLORREF keeps red in its lowest byte.
    const COLORREF red = 0x0000FF;
    // The cases show which setting wins. An item colour beats the highlighted text colour but
    // leaves the highlight background alone. SLB_NOHILITEDISABLED takes the highlight away from a
    // disabled row even when it is selected, and under SLB_ENABLEDIFANY the disabled item is still
    // drawn in the normal text colour.
    const struct
    {
        const char* name;
        UINT style;
        BOOL itemEnabled;
        bool redItem;
        bool selected;
        int textRole; // -1: red
        int bkRole;
    } cases[] = {
        {"plain", 0, TRUE, false, false, BV_THEME_TEXT, BV_THEME_LIST_BACKGROUND},
        {"selected", 0, TRUE, false, true, BV_THEME_HIGHLIGHTED_TEXT, BV_THEME_HIGHLIGHT},
        {"keep text", SLB_KEEPSELTEXT, TRUE, false, true, BV_THEME_TEXT, BV_THEME_HIGHLIGHT},
        {"disabled not highlighted", SLB_NOHILITEDISABLED, FALSE, false, true, BV_THEME_DISABLED_TEXT,
         BV_THEME_LIST_BACKGROUND},
        {"disabled", 0, FALSE, false, false, BV_THEME_DISABLED_TEXT, BV_THEME_LIST_BACKGROUND},
        {"item colour wins", SLB_ITEMCOLOR, TRUE, true, true, -1, BV_THEME_HIGHLIGHT},
        {"enabled if any", SLB_ENABLEDIFANY, FALSE, false, false, BV_THEME_TEXT, BV_THEME_LIST_BACKGROUND},
    };
    for (const auto& c : cases) {
        // A new row each round gives a new record, so neither the enabled flag nor the red colour
        // carries over to the next case.
        box.ResetContent();
        box.AddString("row");
        box.SetListStyle(c.style);
        box.SetItemEnabled(0, c.itemEnabled);
        if (c.redItem)
            box.GetItemRecord(0)->color = red;
        const std::vector<TextCall> calls = DrawRow(0, c.selected);
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls[0].textColor, c.textRole < 0 ? red : GetThemeColor(c.textRole)) << c.name;
        EXPECT_EQ(calls[0].bkColor, GetThemeColor(c.bkRole)) << c.name;
    }
    // A disabled list draws every text in the disabled colour.
    box.SetListStyle(0);
    // The last case left the row disabled; it is enabled again so that only the disabled list can
    // cause the colour.
    box.SetItemEnabled(0, TRUE);
    list->setEnabled(false);
    const std::vector<TextCall> calls = DrawRow(0, true);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].textColor, GetThemeColor(BV_THEME_DISABLED_TEXT));
    // The row is selected and no style is set, yet a disabled list shows no highlight background.
    EXPECT_EQ(calls[0].bkColor, GetThemeColor(BV_THEME_LIST_BACKGROUND));
}

TEST_F(ScrollListBoxTest, ExcludedAreaIsClippedOutOfTheRow)
{
    box.AddString("row");
    box.m_rectExclude = CRect(0, 0, 100, 20);
    QImage image(300, 20, QImage::Format_ARGB32);
    auto* painter = new QPainter(&image);
    RecordingDC dc(painter);
    CRect clip;
    dc.GetClipBox(&clip);
    // An empty clip box is replaced by the whole row, so that the comparisons below have real
    // edges to work with.
    if (clip.IsRectEmpty())
        clip = CRect(0, 0, 300, 20);
    DRAWITEMSTRUCT dis;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.hDC = painter;
    dis.rcItem = RECT{0, 0, 300, 20};
    box.DrawItem(&dis);
    CRect kept;
    dc.GetClipRegion().GetRgnBox(&kept);
    // The excluded area covers x from 0 to 100 over the full height, so only the left edge of the
    // clip moves.
    EXPECT_EQ(kept.left, 100);
    EXPECT_EQ(kept.top, clip.top);
    EXPECT_EQ(kept.right, clip.right);
    EXPECT_EQ(kept.bottom, clip.bottom);
    ASSERT_EQ(dc.calls.size(), 1u) << "the row is still drawn";
}

// ---------------------------------------------------------------------------
// Scroll bar and notifications

TEST_F(ScrollListBoxTest, VerticalScrollBarIsTheParentsScrollBarControl)
{
    // The bar is a child of form and not of the list: the box finds it by asking its parent window
    // for the control with this id.
    auto* bar = new QScrollBar(Qt::Vertical, &form);
    CWnd::RegisterDlgItem(bar, IDC_SCROLLLIST_VSCROLL, 0);
    CScrollBar* pBar = box.GetScrollBarCtrl(SB_VERT);
    ASSERT_NE(pBar, nullptr);
    EXPECT_EQ(pBar->m_hWnd, bar);
    EXPECT_EQ(box.GetScrollBarCtrl(SB_HORZ), nullptr);

    // This parent has a control with the right id but of the wrong type, and a line edit must not
    // be handed out as a scroll bar.
    QWidget otherForm;
    CWnd otherParent(&otherForm);
    auto* edit = new QLineEdit(&otherForm);
    CWnd::RegisterDlgItem(edit, IDC_SCROLLLIST_VSCROLL, 0);
    box.m_pParentWnd = &otherParent;
    EXPECT_EQ(box.GetScrollBarCtrl(SB_VERT), nullptr);
    // otherParent is local to this test, so the box is pointed back at the fixture's parent before
    // it goes.
    box.m_pParentWnd = &parent;
    otherParent.Detach();
}

TEST_F(ScrollListBoxTest, KeysScrollsAndSelectionReachTheParentsScrollHandler)
{
    // Pairs each key with the scroll code the parent should receive. Key 0x41 gives the same code
    // as 0x26, so it too produces a notice.
    const struct
    {
        UINT key;
        int code;
    } keys[] = {{0x21, 2}, {0x22, 3}, {0x23, 7}, {0x24, 6}, {0x28, 1}, {0x26, 0}, {0x41, 0}};
    for (const auto& k : keys)
        box.OnKeyDown(k.key, 1, 0);
    EXPECT_TRUE(parent.notices.empty()) << "delivered later, as a posted message";
    QCoreApplication::processEvents();
    ASSERT_EQ(parent.notices.size(), std::size(keys));
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        EXPECT_EQ(parent.notices[i].message, WM_VSCROLL);
        EXPECT_EQ(parent.notices[i].a, keys[i].code) << keys[i].key;
        // The window passed along is the list box itself, not a scroll bar.
        EXPECT_EQ(parent.notices[i].wnd, &box);
    }

    parent.notices.clear();
    // A scroll of the list passes its code and position on unchanged, while a selection change
    // arrives as code 0 with position 0.
    box.OnVScroll(SB_THUMBTRACK, 17, nullptr);
    box.OnSelChange();
    QCoreApplication::processEvents();
    ASSERT_EQ(parent.notices.size(), 2u);
    EXPECT_EQ(parent.notices[0].a, static_cast<int>(SB_THUMBTRACK));
    EXPECT_EQ(parent.notices[0].b, 17);
    EXPECT_EQ(parent.notices[1].a, 0);
    EXPECT_EQ(parent.notices[1].b, 0);
}

TEST_F(ScrollListBoxTest, ClicksReachTheParentInItsCoordinates)
{
    // The list sits at (10, 20) in the form, so (5, 6) arrives as (15, 26), packed as 150026. The
    // flags are passed on as they are.
    box.OnLButtonDown(0x1, CPoint(5, 6));
    QCoreApplication::processEvents();
    ASSERT_EQ(parent.notices.size(), 1u);
    EXPECT_EQ(parent.notices[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(parent.notices[0].a, 1);
    EXPECT_EQ(parent.notices[0].b, 15 * 10000 + 26);
}

TEST_F(ScrollListBoxTest, NotificationsForAParentThatWentAreDropped)
{
    auto* gone = new NotifiedParent(&form);
    box.m_pParentWnd = gone;
    // Queues a notification for gone, which is deleted before the queue is processed.
    box.OnKeyDown(0x22, 1, 0);
    box.m_pParentWnd = &parent;
    // Cuts the links between gone and the shared form before the delete, on the widget's side and
    // on the window's side.
    form.setProperty("CWnd", QVariant());
    gone->m_hWnd = nullptr;
    delete gone;
    // Makes parent the form's window again, so a notification that was looked up only by widget
    // would wrongly show up in parent.notices.
    parent.SetHandleBackPointer();
    QCoreApplication::processEvents();
    EXPECT_TRUE(parent.notices.empty());

    // This box has no parent window at all; its key and click must be dropped quietly.
    CScrollListBox orphan;
    QListWidget loose;
    orphan.Attach(&loose);
    orphan.OnKeyDown(0x22, 1, 0);
    orphan.OnLButtonDown(0, CPoint(1, 1));
    QCoreApplication::processEvents();
    EXPECT_TRUE(parent.notices.empty());
    orphan.Detach();
}

// ---------------------------------------------------------------------------
// Check-box rows

TEST_F(ScrollListBoxTest, CheckListRowsStartUncheckedAndCountOnlyFullChecks)
{
    QListWidget checkList;
    CCheckScrollListBox checks;
    checks.Attach(&checkList);
    for (const char* text : {"a", "b", "c"})
        checks.AddString(text);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(checkList.item(row)->checkState(), Qt::Unchecked);
        EXPECT_EQ(checks.GetItemEnabled(row), TRUE) << "the row still has its record";
    }
    checks.SetCheck(0, TRUE);
    // The partial state is set directly on the Qt item. It counts as unchecked, so only row 0 is
    // included in the count of 1.
    checkList.item(1)->setCheckState(Qt::PartiallyChecked);
    EXPECT_EQ(checks.GetCheckedCount(), 1);
    EXPECT_TRUE(checks.GetCheck(0));
    EXPECT_FALSE(checks.GetCheck(1));
    // Row 3 does not exist and answers false.
    EXPECT_FALSE(checks.GetCheck(3));
    checks.SetCheck(0, FALSE);
    EXPECT_EQ(checks.GetCheckedCount(), 0);

    // Enabling works through the item's Qt::ItemIsUserCheckable flag, which is read here directly
    // from the widget.
    checks.EnableCheck(2, FALSE);
    EXPECT_FALSE(checkList.item(2)->flags() & Qt::ItemIsUserCheckable);
    checks.EnableCheck(2, TRUE);
    EXPECT_TRUE(checkList.item(2)->flags() & Qt::ItemIsUserCheckable);
    // As in TearDown, the rows are cleared while the widget is still attached.
    checks.ResetContent();
    checks.Detach();
}

} // namespace scroll_list_box_test
