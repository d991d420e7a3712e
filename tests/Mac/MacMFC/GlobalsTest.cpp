/*
 * Checks the framework's global functions: message formatting, path handling, message boxes,
 * window calls, exception blocks and CTime. Much of this runs through hooks shared by the whole
 * program, namely the string provider, the message box handler, the window services and the module
 * state. The tests install fakes there, call the global function, inspect what the fakes recorded
 * and put the shared state back. The exception tests count destructions and watch the head of the
 * thread's chain of open try-blocks, which must be null again once the outermost block is left.
 */
#include "AfxExceptions.h"
#include "AfxGlobals.h"
#include "AfxString.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QWidget>

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace bv;

namespace {

// Counts destructions so tests can see when the framework frees an exception.
class CountedException : public CFileException
{
public:
    explicit CountedException(int* deaths) : CFileException(CFileException::genericException), m_deaths(deaths) {}
    // Overrides the base destructor, so a delete through a base class pointer is counted as well.
    // The counter belongs to the test and must outlive the exception.
    ~CountedException() override { ++*m_deaths; }

private:
    int* m_deaths;
};

// A resource table installed for one test.
class ScopedStrings
{
public:
    // The provider keeps its own copy of the table, so the argument may go away. An unknown id
    // gives an empty string, which the callers treat as missing.
    explicit ScopedStrings(std::map<UINT, std::string> table)
    {
        SetResourceStringProvider([table](UINT id) {
            auto it = table.find(id);
            return it == table.end() ? CString() : CString(it->second.c_str());
        });
    }
    // Clears the provider instead of restoring an earlier one, so two of these must not be nested.
    ~ScopedStrings() { SetResourceStringProvider(nullptr); }
};

} // namespace

TEST(AfxGlobalsFormat, PlaceholdersAreReplacedOrMarked)
{
    const char* x = "x";
    const char* ten[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "tenth"};
    struct Case
    {
        const char* format;
        const char* const* args;
        int count;
        const char* expected;
    } cases[] = {
        {"%1 and %2%", &x, 1, "x and ?%"},
        {"%0 %% %z", &x, 1, "%0 %% %z"},
        {"<%A>", ten, 10, "<tenth>"},
        {"%A", ten, 9, "?"},
        {"%1%1", &x, 1, "xx"},
        {"", &x, 1, ""},
    };
    for (const Case& c : cases) {
        // The old content must be gone afterwards, even when the format is empty.
        CString out("old");
        AfxFormatStrings(out, c.format, c.args, c.count);
        EXPECT_STREQ(out.GetString(), c.expected) << c.format;
    }

    // A null argument within the count inserts nothing; it is not marked as missing.
    const char* nullArg[1] = {nullptr};
    CString out;
    AfxFormatStrings(out, "[%1]", nullArg, 1);
    EXPECT_STREQ(out.GetString(), "[]");
}

TEST(AfxGlobalsFormat, FormatString1LeavesTargetWhenStringIsMissing)
{
    ScopedStrings strings({{700, "Cannot open %1."}});
    CString target("unchanged");
    AfxFormatString1(target, 700, "a.enf");
    EXPECT_STREQ(target.GetString(), "Cannot open a.enf.");

    // The string has no %2, so the second argument is left unused.
    CString two("unchanged");
    AfxFormatString2(two, 700, "1", "2");
    EXPECT_STREQ(two.GetString(), "Cannot open 1.");

    // Id 500 never loads.
    CString other("unchanged");
    AfxFormatString1(other, 500, "x");
    EXPECT_STREQ(other.GetString(), "unchanged");
}

TEST(AfxGlobalsFormat, ExtractSubString)
{
    struct Case
    {
        const char* full;
        int index;
        char sep;
        BOOL result;
        const char* expected;
    } cases[] = {
        {"a\nb\nc", 1, '\n', TRUE, "b"},
        {"a\nb\nc", 0, '\n', TRUE, "a"},
        {"a\nb\nc", 2, '\n', TRUE, "c"},
        {"a\nb\nc", 3, '\n', FALSE, ""},
        {"Settings\nKey\n0", 1, '\n', TRUE, "Key"},
        {"a;;b", 1, ';', TRUE, ""},
    };
    for (const Case& c : cases) {
        CString out("before");
        EXPECT_EQ(AfxExtractSubString(out, c.full, c.index, c.sep), c.result) << c.index;
        EXPECT_STREQ(out.GetString(), c.expected) << c.index;
    }
    CString untouched("keep");
    // A null source also returns FALSE but leaves the target alone, unlike an index that is too
    // high.
    EXPECT_FALSE(AfxExtractSubString(untouched, nullptr, 0));
    EXPECT_STREQ(untouched.GetString(), "keep");
}

TEST(AfxGlobalsPaths, FileTitleCutsAtLastDotThenLastSlash)
{
    struct Case
    {
        const char* path;
        const char* title;
    } cases[] = {
        {"/a/b/song.enf", "song"}, {"/a.b/c", "a"}, {"noext", "noext"}, {"/dir/", ""}, {"x.tar.gz", "x.tar"},
    };
    for (const Case& c : cases) {
        char buffer[MAX_PATH];
        EXPECT_EQ(AfxGetFileTitle(c.path, buffer, sizeof(buffer)), 0u) << c.path;
        EXPECT_STREQ(buffer, c.title) << c.path;
    }
}

TEST(AfxGlobalsPaths, FileTitleNeverWritesPastTheBuffer)
{
    char buffer[8];
    std::memset(buffer, 'Z', sizeof(buffer));
    // The title has 14 characters, so the return value 15 is the size needed with the terminator.
    // The given size of 5 holds four characters and the terminator.
    EXPECT_EQ(AfxGetFileTitle("/folder/averylongtitle.enf", buffer, 5), 15u);
    EXPECT_STREQ(buffer, "aver");
    // The byte just past the size given must still hold the filler.
    EXPECT_EQ(buffer[5], 'Z');
    // Three characters and the terminator fill the four bytes exactly, which counts as success and
    // returns 0.
    EXPECT_EQ(AfxGetFileTitle("/x/abc.d", buffer, 4), 0u);
    EXPECT_STREQ(buffer, "abc");
}

TEST(AfxGlobalsPaths, ExtensionAndComparison)
{
    const char* name = "song.v2.enf";
    EXPECT_EQ(AfxFindExtension(name), name + 7);
    const char* bare = "README";
    EXPECT_STREQ(AfxFindExtension(bare), "");
    // With no dot the result points at the terminator, six characters in, so it can be read as an
    // empty string without a null check.
    EXPECT_EQ(AfxFindExtension(bare), bare + 6);

    EXPECT_TRUE(AfxComparePath("/Data/Song.ENF", "/data/song.enf"));
    EXPECT_FALSE(AfxComparePath("/data/song.enf", "/data/song.en"));
}

TEST(AfxGlobalsPaths, FullPathResolvesAndRefusesWhatDoesNotFit)
{
    char out[MAX_PATH];
    ASSERT_TRUE(AfxFullPath(out, "/tmp/a/../b/./c.enf"));
    EXPECT_STREQ(out, "/tmp/b/c.enf");

    ASSERT_TRUE(AfxFullPath(out, "rel.enf"));
    EXPECT_EQ(std::string(out), QDir::currentPath().toStdString() + "/rel.enf");

    // Copies five bytes to include the terminator, so the buffer can be compared as a string after
    // the refused call.
    std::memcpy(out, "keep", 5);
    std::string longPath = "/" + std::string(300, 'p');
    EXPECT_FALSE(AfxFullPath(out, longPath.c_str()));
    EXPECT_STREQ(out, "keep");
    EXPECT_FALSE(AfxFullPath(out, ""));
}

TEST(AfxGlobalsMessageBox, GoesThroughTheRegisteredHandler)
{
    struct Call
    {
        std::string text;
        UINT type;
        UINT help;
    };
    // Static because the handler lambda captures nothing and could not reach a local variable. It
    // would keep entries if the test ran twice in one process, hence the clear.
    static std::vector<Call> calls;
    calls.clear();
    ScopedStrings strings({{61705, "Failed to save."}});
    const AfxMessageBoxHandler previous = AfxGetMessageBoxHandler();
    AfxSetMessageBoxHandler(nullptr);

    // With no handler registered the result is 0, and nothing is recorded.
    EXPECT_EQ(AfxMessageBox("no handler"), 0);

    AfxSetMessageBoxHandler([](LPCSTR text, UINT type, UINT help) {
        calls.push_back({text, type, help});
        return 6;
    });
    // Given an id and no help number, the id itself is passed as the help number; the next call
    // shows an explicit 42 taking its place.
    EXPECT_EQ(AfxMessageBox(61705u, 0x30u), 6);
    EXPECT_EQ(AfxMessageBox(61705u, 0u, 42u), 6);
    // An id without a string still reaches the handler, with empty text.
    EXPECT_EQ(AfxMessageBox(99999u), 6);
    EXPECT_EQ(AfxMessageBox("plain", 4u, 7u), 6);
    // Restored before the ASSERT below, which leaves the function when it fails and would
    // otherwise leave this test's handler installed.
    AfxSetMessageBoxHandler(previous);

    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].text, "Failed to save.");
    EXPECT_EQ(calls[0].type, 0x30u);
    EXPECT_EQ(calls[0].help, 61705u);
    EXPECT_EQ(calls[1].help, 42u);
    EXPECT_EQ(calls[2].text, "");
    EXPECT_EQ(calls[2].help, 99999u);
    EXPECT_EQ(calls[3].text, "plain");
    EXPECT_EQ(calls[3].help, 7u);
}

namespace {

// Stands in for the window layer with one style value for every window and index. It counts the
// calls that change something, so a test can tell "no change" from "changed to the same value".
class FakeWindowServices : public AfxWindowServices
{
public:
    LONG style = 0;
    int setLongCalls = 0;
    int setPosCalls = 0;
    UINT lastPosFlags = 0;

    LRESULT CallWindowProc(CWnd*, UINT message, WPARAM wParam, LPARAM) override
    {
        // Message plus wParam gives a result that shows both were passed through: 5 + 1 = 6 in the
        // test below.
        return static_cast<LRESULT>(message + wParam);
    }
    BOOL PreTranslateThreadMessage(MSG*) override { return FALSE; }
    BOOL PreTranslateMessage(CWnd*, MSG*) override { return FALSE; }
    CWnd* WindowFromWidget(QWidget*) override { return nullptr; }
    QWidget* WidgetOfWindow(CWnd*) override { return nullptr; }
    CWnd* TopLevelParentOf(CWnd*) override { return nullptr; }
    LONG GetWindowLong(HWND, int) override { return style; }
    LONG SetWindowLong(HWND, int, LONG value) override
    {
        ++setLongCalls;
        LONG old = style;
        style = value;
        return old;
    }
    BOOL SetWindowPos(HWND, HWND, int, int, int, int, UINT flags) override
    {
        ++setPosCalls;
        lastPosFlags = flags;
        return TRUE;
    }
    int GetClassName(HWND, LPSTR, int) override { return 0; }
};

// Installs window services for one scope and puts back those found before, so scopes can be
// nested. It doesn't own the object, which must therefore be declared before it.
class ScopedServices
{
public:
    explicit ScopedServices(AfxWindowServices* services) : m_previous(AfxGetWindowServices())
    {
        AfxSetWindowServices(services);
    }
    ~ScopedServices() { AfxSetWindowServices(m_previous); }

private:
    AfxWindowServices* m_previous;
};

} // namespace

TEST(AfxGlobalsWindows, ModifyStyleChangesOnlyWhenTheStyleChanges)
{
    {
        ScopedServices none(nullptr);
        EXPECT_FALSE(AfxModifyStyle(nullptr, -16, 0, 0x10, 0));
    }

    FakeWindowServices services;
    ScopedServices scope(&services);
    services.style = 0x10;

    // Removing and adding the same bit leaves 0x10 as it was, so neither the style nor the
    // position is written, although flags were given.
    EXPECT_FALSE(AfxModifyStyle(nullptr, -16, 0x10, 0x10, 0x20));
    EXPECT_EQ(services.setLongCalls, 0);
    EXPECT_EQ(services.setPosCalls, 0);

    // Bits to remove come before bits to add: 0x10 loses 0x10, gains 0x4 and ends as 0x4. With
    // zero flags no SetWindowPos follows.
    EXPECT_TRUE(AfxModifyStyle(nullptr, -16, 0x10, 0x4, 0));
    EXPECT_EQ(services.style, 0x4);
    EXPECT_EQ(services.setPosCalls, 0);

    EXPECT_TRUE(AfxModifyStyle(nullptr, -20, 0, 0x100, 0x20));
    EXPECT_EQ(services.setPosCalls, 1);
    // The flags passed on are the caller's 0x20 combined with 0x17 from AfxModifyStyle.
    EXPECT_EQ(services.lastPosFlags, 0x37u);
}

TEST(AfxGlobalsWindows, CallWndProcNeedsAWindow)
{
    {
        ScopedServices none(nullptr);
        EXPECT_EQ(AfxCallWndProc(nullptr, nullptr, 5, 1, 0), 0);
    }
    FakeWindowServices services;
    ScopedServices scope(&services);
    // Used purely as a non-null address. The fake doesn't look inside it, and no code under this
    // call may do so.
    auto* fakeWnd = reinterpret_cast<CWnd*>(&services);
    EXPECT_EQ(AfxCallWndProc(fakeWnd, nullptr, 5, 1, 0), 6);
    EXPECT_EQ(AfxCallWndProc(nullptr, nullptr, 5, 1, 0), 0);
    EXPECT_FALSE(AfxIsClassName(nullptr, "Button"));
    EXPECT_STREQ(AfxRegisterWndClass(0), "");
}

namespace {

// Window layer over plain widgets; window objects are only tags here.
class RoutingServices : public FakeWindowServices
{
public:
    std::map<QWidget*, CWnd*> windows;
    std::map<CWnd*, QWidget*> widgets;
    std::map<CWnd*, CWnd*> topLevel;
    CWnd* handler = nullptr;
    bool threadHandles = false;
    std::vector<CWnd*> asked;
    int threadAsked = 0;

    // Records the widget, its window object and its top-level window together, so that lookups in
    // either direction agree.
    void Bind(QWidget* widget, CWnd* wnd, CWnd* top)
    {
        windows[widget] = wnd;
        widgets[wnd] = widget;
        topLevel[wnd] = top;
    }
    BOOL PreTranslateThreadMessage(MSG*) override
    {
        ++threadAsked;
        return threadHandles;
    }
    BOOL PreTranslateMessage(CWnd* pWnd, MSG*) override
    {
        // Noted before answering, so the list also contains windows that declined, in the order
        // they were asked.
        asked.push_back(pWnd);
        return pWnd == handler;
    }
    // Looks before indexing, because operator[] would add a null entry for an unknown widget.
    CWnd* WindowFromWidget(QWidget* w) override { return windows.count(w) ? windows[w] : nullptr; }
    QWidget* WidgetOfWindow(CWnd* p) override { return widgets.count(p) ? widgets[p] : nullptr; }
    CWnd* TopLevelParentOf(CWnd* p) override { return topLevel.count(p) ? topLevel[p] : nullptr; }
};

} // namespace

TEST(AfxGlobalsWindows, PreTranslateWalksUpToTheMainWindow)
{
    bvtest::ScopedGuiApp app;
    // Four distinct addresses serve as window and application objects; they are compared but not
    // dereferenced.
    char tags[4] = {};
    auto* mainWnd = reinterpret_cast<CWnd*>(&tags[0]);
    auto* childWnd = reinterpret_cast<CWnd*>(&tags[1]);
    auto* floatingWnd = reinterpret_cast<CWnd*>(&tags[2]);
    QWidget mainWidget;
    // The walk must step over this widget to reach the main window. Both inner widgets are deleted
    // by their parent.
    QWidget* middle = new QWidget(&mainWidget); // no window object
    QWidget* child = new QWidget(middle);
    QWidget floating;

    RoutingServices services;
    services.Bind(&mainWidget, mainWnd, mainWnd);
    services.Bind(child, childWnd, mainWnd);
    services.Bind(&floating, floatingWnd, floatingWnd);
    ScopedServices scope(&services);

    AFX_MODULE_STATE* state = AfxGetModuleState();
    // The module state is shared, so a full copy is taken and written back at the end. The checks
    // in between are EXPECTs, which don't leave the function early.
    const AFX_MODULE_STATE saved = *state;
    state->m_pMainWnd = mainWnd;

    MSG msg;
    msg.hwnd = child;
    services.handler = mainWnd;
    EXPECT_TRUE(AfxInternalPreTranslateMessage(&msg));
    // The walk starts at the message's own window and climbs the parents, skipping the widget
    // without a window object.
    EXPECT_EQ(services.asked, (std::vector<CWnd*>{childWnd, mainWnd}));

    services.asked.clear();
    services.handler = nullptr;
    EXPECT_FALSE(AfxInternalPreTranslateMessage(&msg));
    // When nobody handles the message, the main window, reached by climbing, is not asked a second
    // time.
    EXPECT_EQ(services.asked, (std::vector<CWnd*>{childWnd, mainWnd}));

    // A window outside the main window is offered to the main window last.
    services.asked.clear();
    services.handler = mainWnd;
    msg.hwnd = &floating;
    EXPECT_TRUE(AfxInternalPreTranslateMessage(&msg));
    EXPECT_EQ(services.asked, (std::vector<CWnd*>{floatingWnd, mainWnd}));

    // Thread messages go to the application only when there is one.
    msg.hwnd = nullptr;
    services.threadHandles = true;
    EXPECT_FALSE(AfxInternalPreTranslateMessage(&msg));
    EXPECT_EQ(services.threadAsked, 0);
    state->m_pCurrentWinApp = reinterpret_cast<CWinApp*>(&tags[3]);
    EXPECT_TRUE(AfxInternalPreTranslateMessage(&msg));
    EXPECT_EQ(services.threadAsked, 1);

    *state = saved;
}

// ---------------------------------------------------------------------------
// Framework try-blocks

TEST(AfxGlobalsTryBlock, CaughtExceptionIsDeletedWhenTheBlockEnds)
{
    // The handler doesn't delete the exception: it is still alive inside the CATCH block and is
    // freed when the block closes. Code that keeps the pointer beyond END_CATCH would hold a dead
    // object.
    int deaths = 0;
    bool handled = false;
    TRY
    {
        EXPECT_NE(*AfxGetExceptionContext(), nullptr);
        THROW(new CountedException(&deaths));
    }
    CATCH(CFileException, e)
    {
        handled = e->m_cause == CFileException::genericException;
        EXPECT_EQ(deaths, 0);
    }
    END_CATCH
    EXPECT_TRUE(handled);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(*AfxGetExceptionContext(), nullptr);
}

TEST(AfxGlobalsTryBlock, RethrownExceptionReachesTheOuterBlockAndDiesOnce)
{
    int deaths = 0;
    int innerSeen = 0;
    int outerSeen = 0;
    TRY
    {
        TRY
        {
            THROW(new CountedException(&deaths));
        }
        AND_CATCH(CFileException, e)
        {
            ++innerSeen;
            // Passes the same object on. The inner block must give up its hold without deleting
            // it, otherwise the outer handler would read freed memory and the count would already
            // be 1.
            THROW_LAST();
        }
        END_CATCH
    }
    CATCH_ALL(e)
    {
        ++outerSeen;
        EXPECT_EQ(deaths, 0);
        // The counting class declares no runtime class of its own, so it is recognised as its
        // base.
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CFileException)));
    }
    END_CATCH_ALL
    EXPECT_EQ(innerSeen, 1);
    EXPECT_EQ(outerSeen, 1);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(*AfxGetExceptionContext(), nullptr);
}

TEST(AfxGlobalsTryBlock, ChainIsRestoredWhenAForeignExceptionPassesThrough)
{
    EXPECT_THROW(
        {
            TRY
            {
                throw std::runtime_error("not ours");
            }
            CATCH(CException, e)
            {
                ADD_FAILURE() << "framework handler must not see it";
            }
            END_CATCH
        },
        std::runtime_error);
    // No framework handler ran, so the link must have been removed while the stack was unwound.
    // Otherwise the chain would point into a frame that no longer exists.
    EXPECT_EQ(*AfxGetExceptionContext(), nullptr);
}

TEST(AfxGlobalsTryBlock, ExplicitCleanupPopsAndDeletes)
{
    int deaths = 0;
    {
        AfxExceptionLink outer;
        {
            // Constructing a link puts it at the head of the chain and remembers the previous
            // head.
            AfxExceptionLink inner;
            EXPECT_EQ(*AfxGetExceptionContext(), &inner);
            EXPECT_EQ(inner.m_pLinkPrev, &outer);
            inner.m_pException = new CountedException(&deaths);
            // Deletes the exception held by the innermost link and takes that link off the chain,
            // before its scope ends.
            AfxTryCleanup();
            EXPECT_EQ(deaths, 1);
            EXPECT_EQ(*AfxGetExceptionContext(), &outer);
        }
        // The destructor of inner has run by now and must not pop a second time, or outer would be
        // lost from the chain.
        EXPECT_EQ(*AfxGetExceptionContext(), &outer);
    }
    EXPECT_EQ(*AfxGetExceptionContext(), nullptr);
}

TEST(AfxGlobalsTryBlock, EachThreadHasItsOwnChain)
{
    AfxExceptionLink mine;
    // Starts as a non-null value so that the null seen later must have come from the worker.
    AfxExceptionLink* seenByOther = &mine;
    _AFX_THREAD_STATE* otherState = nullptr;
    std::thread worker([&] {
        seenByOther = *AfxGetExceptionContext();
        otherState = AfxGetThreadState();
    });
    // Joined before the results are read, since the worker writes to this function's variables.
    worker.join();
    EXPECT_EQ(seenByOther, nullptr);
    EXPECT_NE(otherState, AfxGetThreadState());
    EXPECT_EQ(*AfxGetExceptionContext(), &mine);
    EXPECT_EQ(AfxGetModuleState(), AfxGetModuleState());
}

// ---------------------------------------------------------------------------
// CTime

TEST(AfxGlobalsTime, FromLocalDateTime)
{
    QDateTime local(QDate(2021, 3, 14), QTime(15, 9, 26), Qt::LocalTime);
    EXPECT_EQ(CTime(local).GetTime(), local.toSecsSinceEpoch());

    QDateTime utc(QDate(2000, 1, 1), QTime(0, 0, 0), Qt::UTC);
    EXPECT_EQ(CTime(utc).GetTime(), 946684800);

    // A date before 1970 gives 0 here instead of a negative count.
    QDateTime old(QDate(1899, 12, 31), QTime(12, 0, 0), Qt::LocalTime);
    EXPECT_EQ(CTime(old).GetTime(), 0);

    // An invalid date throws a plain unsigned, not a framework exception. The braces matter: with
    // parentheses the statement would be read as a declaration and nothing would be constructed.
    EXPECT_THROW(CTime{QDateTime()}, unsigned);
}

TEST(AfxGlobalsTime, ArithmeticAndOrder)
{
    CTime zero;
    EXPECT_EQ(zero.GetTime(), 0);
    CTime t(1000);
    EXPECT_EQ((t - 400).GetTime(), 600);
    EXPECT_TRUE(t - 1 < t);
    EXPECT_TRUE(t <= t);
    EXPECT_FALSE(t < t);

    // The clock is read before and after, so the test also holds when a second passes in between.
    const std::int64_t before = QDateTime::currentSecsSinceEpoch();
    const std::int64_t now = CTime::GetCurrentTime().GetTime();
    EXPECT_GE(now, before);
    EXPECT_LE(now, QDateTime::currentSecsSinceEpoch());
}
