/*
 * Checks the operations of an attached window object against live Qt widgets: button states,
 * texts, showing, placing, repainting, styles, bar layout, capture, messages, coordinates and data
 * exchange. The tests share a fixture that builds a form, gives its controls ids and kinds, and
 * attaches one window object to the form. A test that needs a control's own window object attaches
 * a further one and detaches it before the fixture tears down. Capture and the data exchange hooks
 * outlive a single test, so the tests that change them put them back.
 */
#include "AfxExceptions.h"
#include "AfxGlobals.h"
#include "WinApi/WindowFunctions.h"
#include "Wnd.h"
#include "WndOperations.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <memory>
#include <vector>

using namespace bv;

namespace wnd_operations_test {

// A form: a framework window with controls registered by id and kind.
class FormFixture : public ::testing::Test
{
protected:
    // The controls get their ids before the form is attached, so lookups by id through wnd find
    // them. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        form = std::make_unique<QWidget>();
        form->resize(300, 200);
        check = Add<QCheckBox>(10, ControlKind::CBox);
        radio1 = Add<QRadioButton>(21, ControlKind::RBut);
        radio2 = Add<QRadioButton>(22, ControlKind::RBut);
        push = Add<QPushButton>(30, ControlKind::Bton);
        edit = Add<QLineEdit>(40, ControlKind::Edit);
        combo = Add<QComboBox>(50, ControlKind::Comb);
        // Filling an empty combo box selects its first item, so the current text starts as "one".
        combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
        // Qt ignores setChecked on a button that is not checkable, and the check by id 30 depends
        // on it.
        push->setCheckable(true);
        ASSERT_TRUE(wnd.Attach(form.get()));
    }
    // Runs before the members are destroyed, so the form still exists when wnd lets go of it.
    void TearDown() override { wnd.Detach(); }

    template <class T>
    T* Add(int nID, std::uint32_t kind)
    {
        // The form owns the control through Qt's parent link; the returned pointer must not be
        // deleted by a test.
        auto* w = new T(form.get());
        SetControlID(w, ControlID{static_cast<std::uint32_t>(nID), kind});
        return w;
    }

    // Declared first, so the application exists before any widget is built and goes only after the
    // form and wnd are gone.
    bvtest::ScopedGuiApp m_app;
    std::unique_ptr<QWidget> form;
    CWnd wnd;
    QCheckBox* check = nullptr;
    QRadioButton* radio1 = nullptr;
    QRadioButton* radio2 = nullptr;
    QPushButton* push = nullptr;
    QLineEdit* edit = nullptr;
    QComboBox* combo = nullptr;
};

// Counts paint events without drawing, which tells an immediate repaint from one that is merely
// scheduled.
class PaintCounter : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

} // namespace wnd_operations_test

using namespace wnd_operations_test;
using WndOperationsTest = FormFixture;

TEST_F(WndOperationsTest, ButtonsByIdCheckBoxFirst)
{
    // An id that matches no control answers 2, which keeps it apart from unchecked (0) and checked
    // (1).
    EXPECT_EQ(wnd.IsDlgButtonChecked(99), 2u);
    wnd.CheckDlgButton(10, 1);
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(wnd.IsDlgButtonChecked(10), 1u);
    wnd.CheckDlgButton(10, 2); // only 0 and 1 count
    EXPECT_TRUE(check->isChecked());
    wnd.CheckDlgButton(10, 0);
    EXPECT_EQ(wnd.IsDlgButtonChecked(10), 0u);
    wnd.CheckDlgButton(30, 1);
    EXPECT_TRUE(push->isChecked());

    // The first two arguments bound the id range and the third names the button to check: 21, 22,
    // 22 leaves 21 off and 22 on.
    wnd.CheckRadioButton(21, 22, 22);
    EXPECT_FALSE(radio1->isChecked());
    EXPECT_TRUE(radio2->isChecked());
    wnd.CheckRadioButton(21, 22, 21);
    EXPECT_TRUE(radio1->isChecked());
    EXPECT_FALSE(radio2->isChecked());
}

// The kind of a control decides what a text call does. A check box takes a new text but leaves the
// caller's string alone on reading; a combo box reports its current text but ignores a new one.
TEST_F(WndOperationsTest, TextsFollowTheKindTable)
{
    check->setText(QStringLiteral("old"));
    CWnd checkWnd;
    checkWnd.Attach(check);
    // Filled beforehand, so a string left alone can be told from one that was emptied.
    CString text("untouched");
    checkWnd.GetWindowText(text);
    EXPECT_STREQ(text, "untouched");
    checkWnd.SetWindowText("new");
    EXPECT_EQ(check->text(), QStringLiteral("new"));
    checkWnd.Detach();

    CWnd comboWnd;
    comboWnd.Attach(combo);
    // "two" is an existing item, so the unchanged current text shows that setting a text does not
    // select an item either.
    comboWnd.SetWindowText("two");
    EXPECT_EQ(combo->currentText(), QStringLiteral("one"));
    comboWnd.GetWindowText(text);
    EXPECT_STREQ(text, "one");
    comboWnd.Detach();

    // Setting a text blocks the widget's signals meanwhile.
    CWnd editWnd;
    ASSERT_TRUE(editWnd.SubclassDlgItem(40, &wnd));
    int edits = 0;
    QObject::connect(edit, &QLineEdit::textChanged, [&edits] { ++edits; });
    // -12 travels as the unsigned value 4294967284 and is written as signed text. Reading it
    // returns the same bits, which the cast turns back into -12.
    wnd.SetDlgItemInt(40, static_cast<UINT>(-12));
    EXPECT_EQ(edit->text(), QStringLiteral("-12"));
    // Qt emits textChanged for changes made by code too, so a count of zero proves the block; the
    // next check proves it was lifted again.
    EXPECT_EQ(edits, 0);
    EXPECT_FALSE(edit->signalsBlocked());
    EXPECT_EQ(static_cast<int>(wnd.GetDlgItemInt(40)), -12);
    // The answer is the length of the text: "-12" has 3 characters.
    EXPECT_EQ(wnd.GetDlgItemText(40, text), 3);

    editWnd.Detach();
    wnd.SetWindowText("Form title");
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Form title"));
}

TEST_F(WndOperationsTest, ShowWindowWithoutAWindowReportsIt)
{
    CWnd empty;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(empty.ShowWindow(1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CWnd::ShowWindow() : not a window\n");
}

TEST_F(WndOperationsTest, ShowWindowOnControlsRefusesWindowCommands)
{
    CWnd editWnd;
    editWnd.Attach(edit);
    // A child counts as visible only while its ancestors are shown, so the form has to be shown
    // first.
    form->show();
    for (int command : {2, 3, 6}) {
        EXPECT_FALSE(editWnd.ShowWindow(command)) << command;
        EXPECT_TRUE(edit->isVisible()) << command;
    }
    // A command that is carried out answers TRUE whatever the visibility was before: hiding starts
    // from visible, showing from hidden, and both succeed. Command 11 is refused.
    EXPECT_TRUE(editWnd.ShowWindow(0));
    EXPECT_FALSE(edit->isVisible());
    EXPECT_TRUE(editWnd.ShowWindow(5));
    EXPECT_TRUE(edit->isVisible());
    EXPECT_FALSE(editWnd.ShowWindow(11));
    editWnd.Detach();
}

TEST_F(WndOperationsTest, MaximiseThenRestoreReturnsToTheEarlierRectangle)
{
    form->setGeometry(50, 60, 300, 200);
    form->show();
    CRect before;
    wnd.GetWindowRect(&before);
    EXPECT_TRUE(wnd.ShowWindow(3));
    // Maximising saves the earlier rectangle in m_rectNormal, and the restore by command 9 has to
    // end on that same rectangle.
    EXPECT_EQ(CRect(wnd.m_rectNormal), before);
    EXPECT_TRUE(wnd.ShowWindow(9));
    EXPECT_FALSE(wnd.IsZoomed());
    CRect after;
    wnd.GetWindowRect(&after);
    EXPECT_EQ(after, before);
}

TEST_F(WndOperationsTest, SetWindowPosOnChildControlsAndRaising)
{
    CWnd editWnd;
    editWnd.Attach(edit);
    edit->setGeometry(5, 6, 70, 20);
    // Flag 0x1 keeps the size and 0x2 keeps the position, so with both set the 100s and 10s are
    // ignored. The next two calls set one flag each and change only the other half.
    EXPECT_TRUE(editWnd.SetWindowPos(nullptr, 100, 100, 10, 10, 0x1 | 0x2));
    EXPECT_EQ(edit->geometry(), QRect(5, 6, 70, 20));
    editWnd.SetWindowPos(nullptr, 30, 40, 0, 0, 0x1);
    EXPECT_EQ(edit->geometry(), QRect(30, 40, 70, 20));
    editWnd.SetWindowPos(nullptr, 0, 0, 90, 25, 0x2);
    EXPECT_EQ(edit->geometry(), QRect(30, 40, 90, 25));
    editWnd.Detach();

    // Two framework windows inside the form: raising reorders the siblings.
    auto* lower = new QWidget(form.get());
    auto* upper = new QWidget(form.get());
    CWnd lowerWnd;
    lowerWnd.Attach(lower);
    // Qt moves a raised widget to the end of its parent's child list, so last() is the top
    // sibling. wndTopMost answers TRUE without raising a child, flag 0x4 suppresses the raise for
    // wndTop, and only the third call puts lower on top.
    EXPECT_TRUE(lowerWnd.SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, 0x1 | 0x2));
    EXPECT_EQ(form->children().last(), upper);
    EXPECT_TRUE(lowerWnd.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, 0x1 | 0x2 | 0x4));
    EXPECT_EQ(form->children().last(), upper);
    EXPECT_TRUE(lowerWnd.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, 0x1 | 0x2));
    EXPECT_EQ(form->children().last(), lower);
    lowerWnd.Detach();
}

TEST_F(WndOperationsTest, RedrawWindowUpdatesOrRepaintsByFlags)
{
    auto* canvas = new PaintCounter;
    canvas->setParent(form.get());
    canvas->resize(50, 50);
    form->show();
    QCoreApplication::processEvents();
    CWnd canvasWnd;
    canvasWnd.Attach(canvas);
    // Showing the form has already painted the canvas, so counting starts again from zero.
    canvas->paints = 0;

    // 0x101 paints before the call returns: the count is 1 although no events were processed.
    EXPECT_TRUE(canvasWnd.RedrawWindow(nullptr, nullptr, 0x101));
    EXPECT_EQ(canvas->paints, 1);

    // With a region given, the call answers TRUE but paints nothing. The pointer is really the
    // canvas, so this works only while the region is not read through.
    EXPECT_TRUE(canvasWnd.RedrawWindow(nullptr, reinterpret_cast<CRgn*>(canvas), 0x101));
    EXPECT_EQ(canvas->paints, 1);

    EXPECT_TRUE(canvasWnd.RedrawWindow(nullptr, nullptr, 0x1));
    EXPECT_EQ(canvas->paints, 1);
    // 0x1 alone only schedules the paint. The loop ends at the second paint, and its limit of 100
    // rounds turns a missing paint into a failure instead of a hang.
    for (int i = 0; i < 100 && canvas->paints < 2; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(canvas->paints, 2);
    canvasWnd.Detach();

    CWnd empty;
    EXPECT_FALSE(empty.RedrawWindow());
    EXPECT_FALSE(empty.Invalidate());
}

TEST_F(WndOperationsTest, StylesAndScrollBarsWithoutControls)
{
    CWnd editWnd;
    editWnd.Attach(edit);
    const DWORD style = editWnd.GetStyle();
    const QRect geometry = edit->geometry();
    // Adding bits that are already set changes nothing, and ModifyStyle reports that as FALSE.
    EXPECT_FALSE(editWnd.ModifyStyle(0, style, 0x20));
    EXPECT_TRUE(editWnd.ModifyStyle(0, 0x00800000));
    EXPECT_EQ(editWnd.GetStyle() & 0x00800000u, 0x00800000u);
    EXPECT_TRUE(editWnd.ModifyStyle(0x00800000, 0, 0x20));
    EXPECT_EQ(edit->geometry(), geometry); // the frame refresh moves nothing
    EXPECT_EQ(editWnd.GetStyle(), style);
    editWnd.Detach();

    // Without a scroll bar the call answers 1, not the position 40, and the position still reads
    // as 0.
    EXPECT_EQ(wnd.SetScrollPos(1, 40), 1);
    EXPECT_EQ(wnd.GetScrollPos(1), 0);
    EXPECT_EQ(wnd.GetScrollLimit(0), 0);
    SCROLLINFO* none = nullptr;
    EXPECT_FALSE(wnd.SetScrollInfo(0, none));
}

TEST_F(WndOperationsTest, QueriesOfRepositionBars)
{
    CRect out(1, 2, 3, 4);
    const CRect given(5, 6, 70, 80);
    // Flag 1 only asks for the room left over. No bars are there, so the given rectangle comes
    // back whole, and without one the form's 300 by 200 client area does. A given rectangle with
    // FALSE as last argument yields an empty one.
    wnd.RepositionBars(0, 0xFFFF, 0, 1, &out, &given, TRUE);
    EXPECT_EQ(out, given);
    wnd.RepositionBars(0, 0xFFFF, 0, 0x8001, &out, nullptr, TRUE);
    EXPECT_EQ(out, CRect(0, 0, 300, 200));
    wnd.RepositionBars(0, 0xFFFF, 0, 1, &out, &given, FALSE);
    EXPECT_EQ(out, CRect(0, 0, 0, 0));
    wnd.RepositionBars(0, 0xFFFF, 0, 1, &out, nullptr, FALSE);
    EXPECT_EQ(out, CRect(0, 0, 300, 200));
    // Values no query above produces, to show that flag 0 leaves the output rectangle untouched.
    out = CRect(9, 9, 9, 9);
    wnd.RepositionBars(0, 0xFFFF, 0, 0, &out, nullptr, TRUE);
    EXPECT_EQ(out, CRect(9, 9, 9, 9));
}

TEST_F(WndOperationsTest, CaptureIsBookkeeping)
{
    CWnd other;
    EXPECT_EQ(wnd.SetCapture(), nullptr);
    // SetCapture returns the previous holder. other has no widget at all, so the capture is just a
    // remembered object; releasing it keeps the pointer from outliving this test.
    EXPECT_EQ(other.SetCapture(), &wnd);
    EXPECT_EQ(CWnd::GetCapture(), &other);
    EXPECT_TRUE(CWnd::ReleaseCapture());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(WndOperationsTest, MessagesAndModalFlags)
{
    EXPECT_EQ(wnd.SendMessage(0x0111, 40001, 0), 0);
    EXPECT_EQ(wnd.SendMessage(0x000F), 0);
    EXPECT_EQ(CWnd::GetCurrentMessage(), nullptr);

    wnd.m_nFlags = 0x4;
    EXPECT_FALSE(wnd.ContinueModal());
    // The modal result 7 goes to m_nModalResult; the answer matches the flags, which stay at 0x4.
    EXPECT_EQ(wnd.EndModalLoop(7), 0x4);
    EXPECT_EQ(wnd.m_nModalResult, 7);
    EXPECT_EQ(wnd.m_nFlags, 0x4u);
}

TEST_F(WndOperationsTest, CoordinatesMapThroughTheWidget)
{
    form->move(100, 50);
    form->show();
    CWnd editWnd;
    editWnd.Attach(edit);
    edit->move(10, 20);
    CPoint point(1, 2);
    editWnd.ClientToScreen(&point);
    // Compared with Qt's own mapping rather than fixed numbers, so the test holds wherever the
    // form really lands on the screen.
    EXPECT_EQ(point, CPoint(edit->mapToGlobal(QPoint(1, 2))));
    editWnd.ScreenToClient(&point);
    EXPECT_EQ(point, CPoint(1, 2));
    CRect rect(0, 0, 30, 10);
    editWnd.ClientToScreen(&rect);
    EXPECT_EQ(rect.Size(), CSize(30, 10));
    EXPECT_EQ(rect.TopLeft(), CPoint(edit->mapToGlobal(QPoint(0, 0))));

    CRect client;
    editWnd.GetClientRect(&client);
    // HitTestClient takes screen coordinates, so the client corner is shifted by the edit's global
    // origin to hit its first pixel.
    EXPECT_EQ(editWnd.HitTestClient(client.TopLeft() + CSize(edit->mapToGlobal(QPoint(0, 0)).x(), edit->mapToGlobal(QPoint(0, 0)).y())), 1);
    EXPECT_EQ(editWnd.HitTestClient(CPoint(-1000, -1000)), 0);
    EXPECT_EQ(wnd.HitTestClient(CPoint(form->mapToGlobal(QPoint(1, 1)))), 0); // no inner widget
    editWnd.Detach();
}

namespace wnd_operations_test {
// Globals, because the exception is created inside the exchange and the test never holds it. The
// count is reset for each case; type and id keep the last report.
int g_reports = 0;
UINT g_reportType = 0;
UINT g_reportId = 0;

class ReportingException : public CSimpleException
{
public:
    int ReportError(UINT nType, UINT nMessageID) override
    {
        ++g_reports;
        g_reportType = nType;
        g_reportId = nMessageID;
        return 0;
    }
};

// A window whose exchange throws what the test asks for.
class ExchangeWnd : public CWnd
{
public:
    // 0 returns normally, 1 throws the user exception, 2 throws a ReportingException.
    int mode = 0;
    CDataExchange* seen = nullptr;
    void DoDataExchange(CDataExchange* pDX) override
    {
        seen = pDX;
        if (mode == 1)
            AfxThrowUserException();
        if (mode == 2)
            throw new ReportingException;
    }
};

struct ExchangeRecord
{
    static int made;
    static int freed;
};
int ExchangeRecord::made = 0;
int ExchangeRecord::freed = 0;

} // namespace wnd_operations_test

TEST_F(WndOperationsTest, UpdateDataTurnsExceptionsIntoFalse)
{
    ExchangeWnd exchangeWnd;
    // The hooks are shared by the whole program. Setting returns the earlier ones, which are kept
    // for the end of the test.
    const DataExchangeHooks registered = SetDataExchangeHooks({}); // this test's own layer only
    EXPECT_FALSE(exchangeWnd.UpdateData(TRUE)); // no exchange layer yet
    EXPECT_EQ(exchangeWnd.seen, nullptr);

    // Only its address is used, as a recognisable exchange pointer; nothing may read it as a
    // CDataExchange.
    static char token;
    DataExchangeHooks hooks;
    hooks.create = [](CWnd*, BOOL) {
        ++ExchangeRecord::made;
        return reinterpret_cast<CDataExchange*>(&token);
    };
    hooks.destroy = [](CDataExchange*) { ++ExchangeRecord::freed; };
    SetDataExchangeHooks(hooks);

    struct Case
    {
        int mode;
        BOOL result;
        int reports;
    };
    // A user exception gives FALSE silently, while any other simple exception, as in mode 2, is
    // reported once before FALSE is returned.
    for (const Case& c : {Case{0, TRUE, 0}, Case{1, FALSE, 0}, Case{2, FALSE, 1}}) {
        exchangeWnd.mode = c.mode;
        g_reports = 0;
        EXPECT_EQ(exchangeWnd.UpdateData(TRUE), c.result) << c.mode;
        EXPECT_EQ(g_reports, c.reports) << c.mode;
        EXPECT_EQ(exchangeWnd.seen, reinterpret_cast<CDataExchange*>(&token));
    }
    EXPECT_EQ(g_reportType, 0x30u);
    EXPECT_EQ(g_reportId, 61704u);
    // Three updates create and free three exchange objects, so the two that threw released theirs
    // as well.
    EXPECT_EQ(ExchangeRecord::made, 3);
    EXPECT_EQ(ExchangeRecord::freed, 3);
    EXPECT_EQ(*AfxGetExceptionContext(), nullptr);

    // The EXPECT checks above do not leave the test early, so the earlier hooks are put back even
    // after a failed check.
    SetDataExchangeHooks(registered);
}
