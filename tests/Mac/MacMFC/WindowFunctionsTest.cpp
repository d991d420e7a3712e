/*
 * Checks Win32-style window, message-box, scrolling and drawing functions that work on Qt objects,
 * comparing their answers with the state of real widgets. Widget tests build children under the
 * fixture's parent and give some of them a control id; that id decides whether a widget is treated
 * as a control or as a framework window. Small guard objects swap process-wide settings (an
 * environment variable, the message-box hook, the string provider) and put them back or clear them
 * at scope end. Message boxes are answered through the hook, so no user is needed. Tests of posted
 * work flush Qt's event queue themselves, because no event loop is running.
 */
#include "AfxString.h"
#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "GDI/DC.h"
#include "GDI/GdiObjects.h"
#include "WinApi/WindowFunctions.h"
#include "WinApp.h"
#include "Wnd.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace bv;

namespace winfntest {

// Turns a plain integer into a widget pointer, so that tests can pass values such as 1 or -1 that
// address no object. The result may be compared or handed to functions that refuse it, but must
// not be dereferenced.
QWidget* Handle(std::intptr_t v)
{
    return reinterpret_cast<QWidget*>(v);
}

// A dialog-like parent with a few controls.
class WinFnFixture : public ::testing::Test
{
protected:
    // Must stay declared before m_parent: members are built in declaration order and destroyed in
    // reverse, and a QWidget may exist only while the application object does.
    bvtest::ScopedGuiApp m_app;
    QWidget m_parent;
};

// Restores the not-implemented switch.
class ScopedNotImplementedSwitch
{
public:
    // A null value removes the variable, which is a different state from setting it to an empty
    // string.
    explicit ScopedNotImplementedSwitch(const char* value)
    {
        // The old text is copied because the pointer from getenv may stop being valid once setenv
        // or unsetenv runs.
        if (const char* old = std::getenv("BV_NOT_IMPLEMENTED")) {
            m_had = true;
            m_old = old;
        }
        if (value)
            setenv("BV_NOT_IMPLEMENTED", value, 1);
        else
            unsetenv("BV_NOT_IMPLEMENTED");
    }
    // Puts back the earlier state, so a value set outside the test run survives the test.
    ~ScopedNotImplementedSwitch()
    {
        if (m_had)
            setenv("BV_NOT_IMPLEMENTED", m_old.c_str(), 1);
        else
            unsetenv("BV_NOT_IMPLEMENTED");
    }

private:
    // Tells a variable that was unset from one that was set to an empty string; m_old is empty in
    // both cases.
    bool m_had = false;
    std::string m_old;
};

// Answers message boxes from code for one scope. The hook receives the box and returns a
// QMessageBox button as an int. Because the replaced hook is kept and reinstalled, guards may nest
// as long as they end in reverse order.
class ScopedAnswerHook
{
public:
    explicit ScopedAnswerHook(MessageBoxAnswerHook hook) : m_previous(SetMessageBoxAnswerHook(std::move(hook))) {}
    ~ScopedAnswerHook() { SetMessageBoxAnswerHook(std::move(m_previous)); }

private:
    MessageBoxAnswerHook m_previous;
};

// Installs a string provider that knows a single id and gives an empty string for the others. The
// destructor clears the provider instead of restoring an earlier one, so two of these must not be
// nested.
class ScopedStringTable
{
public:
    explicit ScopedStringTable(UINT id, const char* text)
    {
        const std::string value(text);
        // The lambda holds its own copy of the text, since it outlives the constructor call and
        // the caller's pointer may not.
        SetResourceStringProvider([id, value](UINT n) { return n == id ? CString(value.c_str()) : CString(); });
    }
    ~ScopedStringTable() { SetResourceStringProvider(nullptr); }
};

} // namespace winfntest

using winfntest::WinFnFixture;

TEST(WinFnIdentity, KindTagsAreBigEndianLetters)
{
    // The first letter lands in the highest byte: 'E' 0x45, 'd' 0x64, 'i' 0x69, 't' 0x74 give
    // 0x45646974.
    EXPECT_EQ(KindTag("Edit"), 0x45646974u);
    EXPECT_EQ(ControlKind::View, 0x56696577u);
}

TEST_F(WinFnFixture, ClassifiesWidgetsByTheirControlId)
{
    // Four children cover the combinations: no id, an ordinary control, a view, and a WPID
    // property that holds a plain int and so must not count as a control id.
    QWidget bare(&m_parent);
    QWidget edit(&m_parent);
    QWidget view(&m_parent);
    QWidget plainProperty(&m_parent);
    SetControlID(&edit, ControlID{5, ControlKind::Edit});
    SetControlID(&view, ControlID{6, ControlKind::View});
    plainProperty.setProperty("WPID", 42);   // not a user type

    // A view is both a control and a framework window, while an edit is only a control. The
    // pointer values 1, -1 and -2 have to be refused by value, since looking inside them would
    // touch memory that is no object.
    struct Case
    {
        const char* name;
        QObject* object;
        bool control;
        bool framework;
        BOOL window;
    } cases[] = {
        {"bare", &bare, false, true, TRUE},
        {"edit", &edit, true, false, TRUE},
        {"view", &view, true, true, TRUE},
        {"plain property", &plainProperty, false, true, TRUE},
        {"null", nullptr, false, false, FALSE},
        {"1", winfntest::Handle(1), false, false, FALSE},
        {"-1", winfntest::Handle(-1), false, false, FALSE},
        {"-2", winfntest::Handle(-2), false, false, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsControlWidget(c.object), c.control);
        EXPECT_EQ(IsFrameworkWindow(c.object), c.framework);
        EXPECT_EQ(IsWindow(c.object), c.window);
    }

    // Starts at 99 so that a failed lookup can be seen to write nothing. GetControlID answers 0 on
    // success and 1 when the widget has no id.
    ControlID id{99, 99};
    EXPECT_EQ(GetControlID(&bare, id), 1);
    EXPECT_EQ(id, (ControlID{99, 99}));   // left untouched
    EXPECT_EQ(GetControlID(&edit, id), 0);
    EXPECT_EQ(id, (ControlID{5, ControlKind::Edit}));
    EXPECT_EQ(GetDlgCtrlID(&edit), 5);
    // Zero stands for both a widget without an id and a null pointer, so callers cannot tell the
    // two apart from this result.
    EXPECT_EQ(GetDlgCtrlID(&bare), 0);
    EXPECT_EQ(GetDlgCtrlID(nullptr), 0);
}

TEST_F(WinFnFixture, ControlIdChangesKeepTheKind)
{
    QWidget edit(&m_parent);
    QWidget bare(&m_parent);
    SetControlID(&edit, ControlID{5, ControlKind::Edit});

    // The call answers the old id, 5. It carries only a number, so the kind has to be taken over
    // from the id already stored.
    EXPECT_EQ(SetWindowLongA(&edit, GWL_ID, 7), 5);
    ControlID id;
    ASSERT_EQ(GetControlID(&edit, id), 0);
    EXPECT_EQ(id, (ControlID{7, ControlKind::Edit}));
    EXPECT_EQ(GetWindowLongA(&edit, GWL_ID), 7);

    // Without a stored id there is no kind to keep, so the widget must not become a control as a
    // side effect.
    EXPECT_EQ(SetWindowLongA(&bare, GWL_ID, 7), 0);
    EXPECT_FALSE(IsControlWidget(&bare));
    EXPECT_EQ(SetWindowLongA(nullptr, GWL_ID, 7), 0);
    EXPECT_EQ(SetWindowLongA(&edit, 12345, 1), 0);
}

TEST_F(WinFnFixture, ControlStylesAreStoredAndFrameworkStylesRebuilt)
{
    QWidget edit(&m_parent);
    SetControlID(&edit, ControlID{5, ControlKind::Edit});
    // No style has been stored yet, so a control reads as WS_CHILD; the first store below
    // therefore answers WS_CHILD as the previous value.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(&edit, GWL_STYLE)), WS_CHILD);
    EXPECT_EQ(static_cast<DWORD>(SetWindowLongA(&edit, GWL_STYLE, 0x50010000)), WS_CHILD);
    EXPECT_EQ(GetWindowLongA(&edit, GWL_STYLE), 0x50010000);
    EXPECT_EQ(edit.property("CPWS").toByteArray().size(), 4);

    EXPECT_EQ(SetWindowLongA(&edit, GWL_EXSTYLE, 0x200), 0);
    EXPECT_EQ(SetWindowLongA(&edit, GWL_EXSTYLE, 0x300), 0);   // the getter never reads it
    // The property is read directly because the getter does not report the extended style. The
    // four raw bytes are copied into a DWORD, which avoids any alignment assumption about the byte
    // array.
    const QByteArray ex = edit.property("CPES").toByteArray();
    ASSERT_EQ(ex.size(), 4);
    DWORD stored = 0;
    std::memcpy(&stored, ex.constData(), 4);
    EXPECT_EQ(stored, 0x300u);

    // A short style block is not read past its end.
    const char shortBlock[2] = {1, 2};
    // Two bytes cannot fill a four-byte style, so the getter has to fall back to WS_CHILD as if
    // nothing were stored.
    SetWindowProperty(&edit, "CPWS", shortBlock, 2);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(&edit, GWL_STYLE)), WS_CHILD);

    // For framework windows the style is worked out from the Qt window flags at each read. Storing
    // 0x12345 answers the current style, changes nothing and leaves no CPWS property behind.
    struct Case
    {
        Qt::WindowFlags flags;
        DWORD expected;
    } cases[] = {
        {Qt::Window | Qt::FramelessWindowHint, 0},
        {Qt::Window | Qt::CustomizeWindowHint, WS_BORDER | WS_THICKFRAME},
    };
    for (const Case& c : cases) {
        QWidget top(nullptr, c.flags);
        SCOPED_TRACE(static_cast<int>(c.flags));
        EXPECT_EQ(static_cast<DWORD>(SetWindowLongA(&top, GWL_STYLE, 0x12345)), c.expected);
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(&top, GWL_STYLE)), c.expected);   // not kept
        EXPECT_FALSE(top.property("CPWS").isValid());
    }

    // Qt may add button hints to a title; the caption follows the title hint.
    QWidget titled(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Only the caption and frame bits are compared, so button bits that come with the title do not
    // fail the test.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(&titled, GWL_STYLE)) & (WS_CAPTION | WS_THICKFRAME),
              WS_CAPTION | WS_THICKFRAME);
    QWidget boxes(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(&boxes, GWL_STYLE)) & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
              WS_MINIMIZEBOX | WS_MAXIMIZEBOX);

    // The disabled, visible and maximized bits come from the live widget, so the style must be
    // read after all three states are set.
    QWidget top(nullptr, Qt::Window | Qt::FramelessWindowHint);
    top.setEnabled(false);
    top.show();
    top.setWindowState(Qt::WindowMaximized);
    const DWORD style = static_cast<DWORD>(GetWindowLongA(&top, GWL_STYLE));
    EXPECT_EQ(style & (WS_DISABLED | WS_VISIBLE | WS_MAXIMIZE), WS_DISABLED | WS_VISIBLE | WS_MAXIMIZE);
    EXPECT_EQ(style & WS_MINIMIZE, 0u);
    EXPECT_EQ(GetWindowLongA(&top, GWL_EXSTYLE), 0);
    EXPECT_EQ(GetWindowLongA(nullptr, GWL_STYLE), 0);
}

TEST_F(WinFnFixture, DialogItemsAreFoundByIdAndKindOrder)
{
    // Two controls share id 10, one of them nested inside the group, so the lookup must descend
    // below direct children and take the kind into account.
    QWidget group(&m_parent);
    QWidget button(&m_parent);
    QWidget nestedEdit(&group);
    QWidget progress(&m_parent);
    SetControlID(&button, ControlID{10, ControlKind::Bton});
    SetControlID(&nestedEdit, ControlID{10, ControlKind::Edit});
    SetControlID(&progress, ControlID{11, ControlKind::PrBr});

    // Starts as a non-null pointer so that the miss further down can be seen to clear it.
    // FindDlgItem answers 0 for a hit and 1 for a miss.
    QWidget* found = &m_parent;
    EXPECT_EQ(FindDlgItem(&m_parent, ControlID{10, ControlKind::Bton}, found), 0);
    EXPECT_EQ(found, &button);
    EXPECT_EQ(FindDlgItem(&m_parent, ControlID{10, ControlKind::Slid}, found), 1);
    EXPECT_EQ(found, nullptr);

    // Silences the report that the last lookup would write to stderr, where the group has become a
    // control and is refused as a parent.
    winfntest::ScopedNotImplementedSwitch quiet("ignore");
    // 'Edit' is tried before 'Bton', whatever the widget order.
    EXPECT_EQ(GetDlgItem(&m_parent, 10), &nestedEdit);
    // 'PrBr' is never tried.
    EXPECT_EQ(GetDlgItem(&m_parent, 11), nullptr);
    // A control is not searched as a parent.
    SetControlID(&group, ControlID{12, ControlKind::GBox});
    EXPECT_EQ(GetDlgItem(&group, 10), nullptr);
}

// An id no control of a window carries is an answer; a parent that is no
// window cannot be searched and is reported unless silenced.
TEST_F(WinFnFixture, AnAbsentIdIsNullAndOnlyANonWindowParentIsReported)
{
    // Giving this widget a control id makes it a parent that cannot be searched, which the second
    // half of the test relies on.
    QWidget control(&m_parent);
    SetControlID(&control, ControlID{12, ControlKind::GBox});
    // The cast lets the list deduce one element type. Both settings leave reporting switched on,
    // as the table below shows, so an empty stderr proves that an absent id is not reported at
    // all.
    for (const char* value : {static_cast<const char*>(nullptr), "other"}) {
        winfntest::ScopedNotImplementedSwitch sw(value);
        testing::internal::CaptureStderr();
        for (int nID : {4711, 0, 65535})
            EXPECT_EQ(GetDlgItem(&m_parent, nID), nullptr) << nID;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    // Just the two listed ignore values silence the report; an unrelated value such as "other"
    // behaves like an unset variable.
    struct Case
    {
        const char* value;
        bool reported;
    } cases[] = {{nullptr, true}, {"ignore", false}, {"ignore_assert", false}, {"other", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        winfntest::ScopedNotImplementedSwitch sw(c.value);
        // Each capture has to be collected before the next one starts, so every pass reads only
        // its own output.
        testing::internal::CaptureStderr();
        EXPECT_EQ(GetDlgItem(&control, 4711), nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.reported) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test. The newline count then proves that one call writes a single line.
            EXPECT_EQ(err.rfind("NOT_IMPLEMENTED_WARN: HiView API at ", 0), 0u) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
        } else {
            EXPECT_EQ(err, "");
        }
    }
}

TEST_F(WinFnFixture, SiblingsAndChildrenSkipNonWidgets)
{
    QWidget first(&m_parent);
    // Sits between the two widgets in the parent's child list, so a search that took the direct
    // neighbour would return something that is no widget.
    QObject between(&m_parent);
    QWidget second(&m_parent);
    QWidget grandChild(&second);

    EXPECT_EQ(GetWindow(&first, GW_HWNDNEXT), &second);
    EXPECT_EQ(GetWindow(&second, GW_HWNDPREV), &first);
    EXPECT_EQ(GetWindow(&first, GW_HWNDPREV), nullptr);
    EXPECT_EQ(GetWindow(&second, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetWindow(&m_parent, GW_CHILD), &first);
    EXPECT_EQ(GetNextWindow(&first, GW_HWNDNEXT), &second);
    // Relations other than next, previous and child are answered with null.
    for (UINT code : {0u, 1u, 4u, 6u})
        EXPECT_EQ(GetWindow(&first, code), nullptr) << code;
    EXPECT_EQ(GetWindow(&m_parent, GW_HWNDNEXT), nullptr);   // no parent
    EXPECT_EQ(GetTopWindow(&second), &grandChild);
    EXPECT_EQ(GetTopWindow(&grandChild), nullptr);
    EXPECT_EQ(GetTopWindow(nullptr), nullptr);

    // Controls answer nothing.
    SetControlID(&first, ControlID{1, ControlKind::Edit});
    // The same call found the second widget above; giving the first one a control id is enough to
    // turn the answer into null.
    EXPECT_EQ(GetWindow(&first, GW_HWNDNEXT), nullptr);

    EXPECT_EQ(IsChild(&m_parent, &second), TRUE);
    // Only direct children count here, whereas Win32's IsChild accepts any descendant.
    EXPECT_EQ(IsChild(&m_parent, &grandChild), FALSE);
    EXPECT_EQ(IsChild(&m_parent, nullptr), FALSE);
}

TEST_F(WinFnFixture, ParentOfControlIsItsWidgetAndOfWindowTheMainWindow)
{
    QWidget edit(&m_parent);
    QWidget child(&m_parent);
    SetControlID(&edit, ControlID{3, ControlKind::Edit});
    // A control answers its Qt parent. The plain child has the same Qt parent, but is a framework
    // window and is answered with the main window, which is null in this test.
    EXPECT_EQ(GetParent(&edit), &m_parent);
    // No main window is registered here.
    EXPECT_EQ(GetParent(&child), nullptr);
    EXPECT_EQ(GetParent(nullptr), nullptr);
}

TEST_F(WinFnFixture, EnableReportsThePreviousDisabledState)
{
    QWidget w(&m_parent);
    // The answer is TRUE when the window was disabled before the call, so the first disable gives
    // FALSE and the second gives TRUE.
    EXPECT_EQ(EnableWindow(&w, FALSE), FALSE);
    EXPECT_EQ(IsWindowEnabled(&w), FALSE);
    EXPECT_EQ(EnableWindow(&w, FALSE), TRUE);
    // Any non-zero value enables, not just TRUE; the answer still describes the disabled state
    // before the call.
    EXPECT_EQ(EnableWindow(&w, 2), TRUE);
    EXPECT_EQ(IsWindowEnabled(&w), TRUE);
    EXPECT_EQ(EnableWindow(nullptr, TRUE), FALSE);
    EXPECT_EQ(IsWindowEnabled(nullptr), FALSE);
}

TEST_F(WinFnFixture, DestroyWindowDeletesAtTheNextEventLoopReturn)
{
    // QPointer turns null when its widget is deleted, which makes the moment of deletion visible.
    QPointer<QWidget> w = new QWidget(&m_parent);
    EXPECT_EQ(DestroyWindow(w), TRUE);
    EXPECT_FALSE(w.isNull());   // still usable until then
    // Deferred deletions need an explicit flush here, since no event loop is running to return to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(DestroyWindow(nullptr), FALSE);
    EXPECT_EQ(DestroyWindow(winfntest::Handle(-1)), FALSE);
}

TEST_F(WinFnFixture, WindowRectangleFollowsMoves)
{
    m_parent.setGeometry(100, 50, 400, 300);
    QWidget child(&m_parent);
    // Right and bottom are exclusive edges: 110 - 10 gives width 100 and 70 - 20 gives height 50.
    RECT target{10, 20, 110, 70};
    EXPECT_EQ(MoveWindow(&child, &target), TRUE);
    EXPECT_EQ(child.geometry(), QRect(10, 20, 100, 50));
    RECT r{};
    EXPECT_EQ(GetWindowRect(&child, &r), TRUE);
    // The window rectangle is in screen coordinates. The expected corner is asked from Qt instead
    // of being computed from the parent's geometry, which the window system may shift.
    const QPoint global = child.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(r.left, global.x());
    EXPECT_EQ(r.top, global.y());
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(r.bottom - r.top, 50);
    EXPECT_EQ(GetWindowRect(nullptr, &r), FALSE);
    EXPECT_EQ(GetWindowRect(&child, nullptr), FALSE);
}

TEST_F(WinFnFixture, ScrollPositionsUseSliders)
{
    QScrollBar bar(Qt::Horizontal, &m_parent);
    bar.setRange(0, 100);
    // The answer is TRUE and not the previous position, which is what Win32 would return. A widget
    // that is no slider also gets TRUE below, although its position stays 0.
    EXPECT_EQ(SetScrollPos(&bar, 0, 40, TRUE), TRUE);
    EXPECT_EQ(GetScrollPos(&bar, 0), 40);
    QWidget plain(&m_parent);
    EXPECT_EQ(SetScrollPos(&plain, 0, 40, TRUE), TRUE);
    EXPECT_EQ(GetScrollPos(&plain, 0), 0);
    // Non-zero starting values prove that both outputs are written; the bar's own upper limit of
    // 100 is not reported.
    int lo = 5, hi = 9;
    GetScrollRange(&bar, 0, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    EXPECT_EQ(ShowScrollBar(&bar, 0, FALSE), TRUE);
    EXPECT_EQ(ShowScrollBar(&bar, 0, TRUE), FALSE);
}

TEST_F(WinFnFixture, FocusChangesAnswerThePreviousFocus)
{
    // A separate top-level widget is used because it has to be shown and made active for its
    // children to take the focus.
    QWidget top;
    QWidget a(&top);
    QWidget b(&top);
    a.setFocusPolicy(Qt::StrongFocus);
    b.setFocusPolicy(Qt::StrongFocus);
    SetControlID(&a, ControlID{1, ControlKind::Edit});
    SetControlID(&b, ControlID{2, ControlKind::Edit});
    top.show();
    QApplication::setActiveWindow(&top);
    a.setFocus();
    EXPECT_EQ(SetFocus(&b), &a);
    EXPECT_EQ(top.focusWidget(), &b);
    EXPECT_EQ(SetFocus(nullptr), nullptr);
    // A platform may refuse to activate the window, so the expected value depends on whether
    // activation took place.
    EXPECT_EQ(GetLastActivePopup(&top), GetActiveWindow() == &top ? &top : nullptr);
    EXPECT_EQ(GetLastActivePopup(&a), nullptr);
}

TEST(WinFnSystem, ColoursWorkAreaAndStrings)
{
    // The last two rows expect 0, so an index without a colour, even a negative one, must be
    // answered and not used to read out of bounds.
    struct Case
    {
        int index;
        DWORD colour;
    } cases[] = {{5, 0xFFFFFF}, {12, 0xEBEBEB}, {13, 0x96C6FB}, {15, 0xEFEFEF}, {16, 0xDCDCDC},
                 {17, 0xC0C0C0}, {18, 0x00FF7F}, {22, 0xE1E1E1}, {1, 0},          {-3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GetSysColor(c.index), c.colour) << c.index;

    // The buffer size includes the terminator: size 4 stores "012" and answers 3, while size 1
    // leaves room for the terminator alone and answers 0.
    winfntest::ScopedStringTable strings(900, "0123456789");
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(LoadStringA(nullptr, 900, buffer, 4), 3);
    EXPECT_STREQ(buffer, "012");
    EXPECT_EQ(LoadStringA(nullptr, 900, buffer, 1), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(LoadStringA(nullptr, 901, buffer, 8), 0);
    EXPECT_EQ(LoadStringA(nullptr, 900, nullptr, 8), 0);

    // Created only now, because the work area comes from a screen; the colours and strings above
    // work without an application object.
    bvtest::ScopedGuiApp app;
    RECT area{-1, -1, -1, -1};
    EXPECT_EQ(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0), TRUE);
    EXPECT_GT(area.right, area.left);
    // Keeps its -1 values through both refused calls, a non-zero last argument and an unknown
    // action, which proves that failure writes nothing.
    RECT untouched{-1, -1, -1, -1};
    EXPECT_EQ(SystemParametersInfoA(SPI_GETWORKAREA, 0, &untouched, 1), FALSE);
    EXPECT_EQ(SystemParametersInfoA(47, 0, &untouched, 0), FALSE);
    EXPECT_EQ(untouched.left, -1);
    EXPECT_EQ(SystemParametersInfoA(SPI_GETWORKAREA, 0, nullptr, 0), FALSE);
}

TEST(WinFnStubs, AnswerTheirNeutralValues)
{
    // Pre-filled to show that the class-name call leaves the buffer alone when it answers 0.
    // MapDialogRect below does answer TRUE, yet hands the rectangle back unconverted.
    char name[4] = "abc";
    EXPECT_EQ(GetClassNameA(nullptr, name, 4), 0);
    EXPECT_STREQ(name, "abc");
    RECT r{1, 2, 3, 4};
    EXPECT_EQ(MapDialogRect(nullptr, &r), TRUE);
    EXPECT_EQ(r.right, 3);
    EXPECT_EQ(DefFrameProcA(nullptr, nullptr, 1, 2, 3), 0);
    EXPECT_EQ(TranslateAcceleratorA(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(IsDialogMessageA(nullptr, nullptr), FALSE);
    EXPECT_EQ(PostThreadMessageA(0, 0, 0, 0), FALSE);
}

// ---------------------------------------------------------------------------
// Message box

TEST_F(WinFnFixture, MessageBoxTypesChooseIconAndButtons)
{
    // The lowest hex digit selects the buttons and the next one the icon: 0x24 is button set 4
    // (Yes and No) with icon 2 (Question). In 0x56 neither digit is known, so the box falls back
    // to Ok without an icon.
    struct Case
    {
        UINT type;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    } cases[] = {
        {0x00, QMessageBox::NoIcon, QMessageBox::Ok},
        {0x11, QMessageBox::Critical, QMessageBox::Ok | QMessageBox::Cancel},
        {0x22, QMessageBox::Question, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore},
        {0x33, QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
        {0x24, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No},
        {0x45, QMessageBox::Information, QMessageBox::Retry | QMessageBox::Cancel},
        {0x56, QMessageBox::NoIcon, QMessageBox::Ok},
        {0x324, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No},   // default-button bits ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QString title, text;
        bool modal = false;
        QWidget* parent = nullptr;
        // What the box shows is copied out while the hook runs, because the box must not be used
        // after the call. The button returned here has no bearing on the checks.
        winfntest::ScopedAnswerHook hook([&](QMessageBox& box) {
            icon = box.icon();
            buttons = box.standardButtons();
            title = box.windowTitle();
            text = box.text();
            modal = box.isModal();
            parent = box.parentWidget();
            return static_cast<int>(QMessageBox::Ok);
        });
        // The text holds the two UTF-8 bytes of an accented letter, so a Latin-1 conversion would
        // show up as a wrong string. The space after the escape also ends it, as a following hex
        // digit would be taken into it.
        MessageBoxA(&m_parent, "Caf\xC3\xA9 text", "Caption", c.type);
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_EQ(title, QStringLiteral("Caption"));
        EXPECT_EQ(text, QString::fromUtf8("Caf\xC3\xA9 text"));
        EXPECT_TRUE(modal);
        EXPECT_EQ(parent, &m_parent);
    }
}

TEST_F(WinFnFixture, MessageBoxAnswersTheWin32Id)
{
    // Close and NoButton have no Win32 id and give 0. The pressed button is translated without
    // regard to the buttons on display: the box offers Yes and No, yet Ok still answers 1.
    struct Case
    {
        QMessageBox::StandardButton pressed;
        int id;
    } cases[] = {{QMessageBox::Ok, 1},    {QMessageBox::Cancel, 2}, {QMessageBox::Abort, 3},
                 {QMessageBox::Retry, 4}, {QMessageBox::Ignore, 5}, {QMessageBox::Yes, 6},
                 {QMessageBox::No, 7},    {QMessageBox::Close, 0},  {QMessageBox::NoButton, 0}};
    for (const Case& c : cases) {
        winfntest::ScopedAnswerHook hook([&](QMessageBox&) { return static_cast<int>(c.pressed); });
        EXPECT_EQ(MessageBoxA(nullptr, "t", "c", MB_YESNO | MB_ICONQUESTION), c.id) << c.pressed;
    }
    // Insertion-position values are never used as parents.
    QWidget* parent = &m_parent;
    winfntest::ScopedAnswerHook hook([&](QMessageBox& box) {
        parent = box.parentWidget();
        return static_cast<int>(QMessageBox::Yes);
    });
    EXPECT_EQ(MessageBoxA(winfntest::Handle(-1), nullptr, nullptr, MB_YESNO), IDYES);
    EXPECT_EQ(parent, nullptr);
}

TEST_F(WinFnFixture, MessageBoxFromAWorkerRunsOnTheGuiThread)
{
    // Atomic because the hook might run on either thread, and finding out which one is the purpose
    // of the test.
    std::atomic<QThread*> hookThread{nullptr};
    winfntest::ScopedAnswerHook hook([&](QMessageBox& box) {
        hookThread = QThread::currentThread();
        // Answers No only if the worker's text arrived intact, so the IDNO check below covers the
        // argument as well as the result.
        return static_cast<int>(box.text() == QStringLiteral("from worker") ? QMessageBox::No : QMessageBox::Yes);
    });
    std::atomic<int> answer{-1};
    std::atomic<bool> done{false};
    // The worker blocks inside the call until the GUI thread has answered the box. Joining it
    // before processing events would leave both threads waiting for each other.
    std::thread worker([&] {
        answer = MessageBoxA(nullptr, "from worker", "c", MB_YESNO);
        done = true;
    });
    // The GUI thread keeps its queue moving until the worker has its answer.
    for (int i = 0; i < 100000 && !done; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(answer.load(), IDNO);
    EXPECT_EQ(hookThread.load(), QCoreApplication::instance()->thread());
}

TEST_F(WinFnFixture, ApplicationMessageBoxesGoThroughTheWindowLayer)
{
    UINT seenIcon = 0;
    QString seenText;
    winfntest::ScopedAnswerHook hook([&](QMessageBox& box) {
        seenIcon = static_cast<UINT>(box.icon());
        seenText = box.text();
        return static_cast<int>(QMessageBox::Cancel);
    });
    // Without an application object the framework's own box is used; it
    // is shown through the window layer's message box.
    EXPECT_EQ(CWinApp::DoMessageBoxWithoutApp("Save changes?", MB_YESNOCANCEL, 0), IDCANCEL);
    EXPECT_EQ(seenText, QStringLiteral("Save changes?"));
    EXPECT_EQ(seenIcon, static_cast<UINT>(QMessageBox::Warning));
}

TEST_F(WinFnFixture, PostMessageTriggersTheCommandLater)
{
    GlobalEventFilter filter;
    qApp->installEventFilter(&filter);
    BVQtActionManager* pManager = BVQtActionManager::Instance();
    ASSERT_NE(pManager, nullptr);
    CommandRegistration registration;
    // Registering the command is what makes an action with this id available to FindAction below.
    registration.nID = 32775;
    registration.nTargetKind = CommandTargetApplication;
    registration.accepts = [](CCmdTarget*) { return false; };
    registration.handler = [](CCmdTarget*) {};
    pManager->Register(registration);
    BVQtAction* pAction = pManager->FindAction(32775);
    ASSERT_NE(pAction, nullptr);
    int triggered = 0;
    // Counts the action's own signal, so the result does not depend on the registration, whose
    // accept function refuses every target.
    QObject::connect(pAction, &QAction::triggered, [&triggered] { ++triggered; });

    // Window, message and lParam are ignored; only the low 32 bits of wParam count.
    const WPARAM wParam = (static_cast<WPARAM>(1) << 32 | 32775u);
    EXPECT_EQ(PostMessageA(winfntest::Handle(-1), 0x1234, wParam, 99), TRUE);
    // Still zero, because posting only queues the command; the flush below delivers events of this
    // one type.
    EXPECT_EQ(triggered, 0);
    QCoreApplication::sendPostedEvents(nullptr, BVQtTaskEventType);
    EXPECT_EQ(triggered, 1);
    // The filter is a local object, so it is taken off the application before it goes out of
    // scope.
    qApp->removeEventFilter(&filter);
}

TEST_F(WinFnFixture, SetWindowPosNeedsWindowObjects)
{
    QWidget bare(&m_parent);
    QWidget other(&m_parent);
    // The widget is valid but has no CWnd attached, and the position is set through the window
    // object, so the call is refused.
    EXPECT_EQ(SetWindowPos(&bare, nullptr, 1, 2, 3, 4, 0), FALSE);
    EXPECT_EQ(SetWindowPos(nullptr, nullptr, 1, 2, 3, 4, 0), FALSE);

    CWnd wnd;
    ASSERT_TRUE(wnd.Attach(&bare));
    // An insert-after widget without a window object refuses.
    EXPECT_EQ(SetWindowPos(&bare, &other, 1, 2, 3, 4, 0), FALSE);
    // The four numbers are left, top, width and height, not two corners, so the geometry becomes
    // exactly (5, 6, 70, 80).
    EXPECT_EQ(SetWindowPos(&bare, nullptr, 5, 6, 70, 80, 0x0004), TRUE);
    EXPECT_EQ(bare.geometry(), QRect(5, 6, 70, 80));
    // The widget lives on the stack, so the window object has to give it up before either is
    // destroyed.
    wnd.Detach();
}

TEST(WinFnCapture, ReleaseCaptureEmptiesTheSlot)
{
    bvtest::ScopedGuiApp app;
    QWidget widget;
    CWnd wnd;
    ASSERT_TRUE(wnd.Attach(&widget));
    // Fills the slot through the class, while the release below goes through the free function;
    // the test proves that both work on the same slot.
    wnd.SetCapture();
    EXPECT_EQ(CWnd::GetCapture(), &wnd);
    EXPECT_EQ(ReleaseCapture(), TRUE);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    wnd.Detach();
}

TEST(WinFnDrawing, SelectObjectChoosesByTheObjectsClass)
{
    bvtest::ScopedGuiApp app;
    // Painting into an image gives a real painter without showing a window.
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    CBrush red(RGB(255, 0, 0));
    CBrush blue(RGB(0, 0, 255));
    CPen pen(PS_SOLID, 1, RGB(0, 255, 0));
    CPen pen2(PS_SOLID, 2, RGB(0, 255, 0));
    CRgn region;

    // A painter without a device context selects nothing.
    EXPECT_EQ(SelectObject(&painter, &red), nullptr);

    CDC dc;
    // Attaching makes the painter known as this context's handle. SelectObject receives only the
    // painter and depends on that lookup, which the next check confirms.
    ASSERT_TRUE(dc.Attach(&painter));
    ASSERT_EQ(CDC::FromHandle(&painter), &dc);
    // The first answer is ignored, since it concerns whatever was selected before. The second
    // selection must answer the red brush.
    SelectObject(&painter, &red);
    EXPECT_EQ(SelectObject(&painter, &blue), static_cast<void*>(&red));
    // Pens and brushes are remembered separately: selecting pen2 answers the first pen, although a
    // brush was selected in between the contexts' setup and now.
    SelectObject(&painter, &pen);
    EXPECT_EQ(SelectObject(&painter, &pen2), static_cast<void*>(&pen));
    EXPECT_EQ(SelectObject(&painter, &region), nullptr);
    EXPECT_EQ(SelectObject(&painter, nullptr), nullptr);
    EXPECT_EQ(SelectObject(nullptr, &red), nullptr);
    // Detached first, so the context does not hold on to a painter that has already ended.
    dc.Detach();
    painter.end();
}
