/*
 * Tests Win32-style keyboard, cursor and atom calls that run on top of Qt. The cursor tests build
 * small cursor files in memory, have rcc compile them into a resource bundle, and load them by
 * numeric id as a program would. Much of what is tested lies behind free functions and outlives a
 * single test, so guard objects empty the cursor cache and put back the log hooks, while the Caps
 * Lock and atom tests undo their own changes. Tests that touch widgets or cursors need a
 * ScopedGuiApp alive before the first Qt GUI object and until the last one is gone.
 */
#include "Win/DynamicDataExchange.h"
#include "WinApi/Cursors.h"
#include "WinApi/Keyboard.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QResource>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cstring>
#include <string>
#include <vector>

using namespace bv;

namespace kbcurtest {

// A 32 x 32 monochrome cursor file with the given hot spot.
QByteArray CursorFile(int hotX, int hotY)
{
    // The result is 326 bytes: a 6 byte directory, one 16 byte entry and 304 bytes of image.
    // Values are written in file order, so moving a line corrupts the file.
    QByteArray data;
    // Writes the low byte first: 304 is 0x0130 and becomes 0x30, 0x01. put32 builds on it with the
    // low half first, so -1 becomes four 0xFF bytes.
    auto put16 = [&data](int v) {
        data.append(static_cast<char>(v & 0xFF));
        data.append(static_cast<char>((v >> 8) & 0xFF));
    };
    auto put32 = [&](int v) {
        put16(v & 0xFFFF);
        put16((v >> 16) & 0xFFFF);
    };
    put16(0);
    // Type 2 marks a cursor; with type 1, an icon, the two hot spot fields of the entry would mean
    // colour planes and bit depth.
    put16(2);
    put16(1);
    data.append(char(32));
    data.append(char(32));
    data.append(char(2));
    data.append(char(0));
    put16(hotX);
    put16(hotY);
    // Image size: a 40 byte header, two palette entries of 4 bytes, and two bitmaps of 32 rows
    // with 4 bytes each (2 * 32 * 4 = 256).
    put32(40 + 8 + 256);
    // The image starts right after the directory and its single entry: 6 + 16 = 22.
    put32(22);
    put32(40);
    put32(32);
    // The height counts picture and mask together, so a cursor of 32 rows states 64 here.
    put32(64);
    put16(1);
    put16(1);
    for (int i = 0; i < 6; ++i)
        put32(0);
    put32(0);
    put32(0x00FFFFFF);
    // Bitmap rows are stored bottom up, so the 16 rows of set bits, which pick the white palette
    // entry, form the lower half of the picture.
    for (int row = 0; row < 32; ++row)
        put32(row < 16 ? -1 : 0);   // picture
    for (int row = 0; row < 32; ++row)
        put32(0);   // mask: all opaque
    return data;
}

// Compiles files into a binary resource bundle under /cursors/palettes and
// registers it for the life of the object.
class ScopedCursorResources
{
public:
    // Any failed step returns early and leaves m_registered false, so a test must check
    // Registered() before it relies on the files. The aliases go into the XML unescaped and must
    // not contain markup characters.
    explicit ScopedCursorResources(const std::vector<std::pair<QString, QByteArray>>& files)
    {
        const QString rcc = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/rcc");
        if (!QFile::exists(rcc) || !m_dir.isValid())
            return;
        QString qrc = QStringLiteral("<RCC><qresource prefix=\"/cursors/palettes\">");
        int n = 0;
        for (const auto& [alias, bytes] : files) {
            const QString name = QStringLiteral("f%1.bin").arg(n++);
            // f closes at the end of each pass, which flushes the bytes to disk before rcc reads
            // them.
            QFile f(m_dir.filePath(name));
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                return;
            qrc += QStringLiteral("<file alias=\"%1\">%2</file>").arg(alias, name);
        }
        qrc += QStringLiteral("</qresource></RCC>");
        QFile q(m_dir.filePath(QStringLiteral("c.qrc")));
        if (!q.open(QIODevice::WriteOnly) || q.write(qrc.toUtf8()) < 0)
            return;
        // Closed by hand because q is still in scope when rcc starts; buffered text would
        // otherwise be missing from the file it reads.
        q.close();
        m_rccPath = m_dir.filePath(QStringLiteral("c.rcc"));
        QProcess process;
        process.start(rcc, {QStringLiteral("-binary"), q.fileName(), QStringLiteral("-o"), m_rccPath});
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return;
        m_registered = QResource::registerResource(m_rccPath);
    }
    // The destructor body runs before the members are destroyed, so the bundle is unregistered
    // while m_dir still holds the file.
    ~ScopedCursorResources()
    {
        if (m_registered)
            QResource::unregisterResource(m_rccPath);
    }
    bool Registered() const { return m_registered; }

private:
    QTemporaryDir m_dir;
    QString m_rccPath;
    bool m_registered = false;
};

// m_app is a member, so it exists before SetUp and is destroyed after TearDown. Both cache
// clean-ups therefore run with a live application, and no test sees cursors left by another.
class CursorCacheFixture : public ::testing::Test
{
protected:
    void SetUp() override { FreeCursorCache(); }
    void TearDown() override { FreeCursorCache(); }
    bvtest::ScopedGuiApp m_app;
};

// Records log output as "file|text" lines. The hooks capture nothing and reach their data through
// static functions, so instances share one list and must not overlap: a new one clears the lines,
// and the first to go removes the hooks.
class ScopedDdeLog
{
public:
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> s_lines;
        return s_lines;
    }
    // Read by the hook on each query, so a test can silence the log midway without installing the
    // hooks again. The destructor sets it back to true for the next user.
    static bool& Accepts()
    {
        static bool s_accepts = true;
        return s_accepts;
    }
    ScopedDdeLog()
    {
        Lines().clear();
        DdeLogHooks hooks;
        hooks.acceptsLevel = [](int level) { return level == 0 && Accepts(); };
        hooks.write = [](int, const char* file, int, const char* text) {
            Lines().push_back(std::string(file) + "|" + text);
        };
        SetDdeLogHooks(hooks);
    }
    ~ScopedDdeLog()
    {
        SetDdeLogHooks(DdeLogHooks{});
        Accepts() = true;
    }
};

} // namespace kbcurtest

// ---------------------------------------------------------------------------
// Key tables

TEST(KeyboardTables, SizesAndOneWayEntries)
{
    const auto& vk = VirtualKeyToQtKeyTable();
    const auto& qt = QtKeyToVirtualKeyTable();
    EXPECT_EQ(vk.size(), 90u);
    EXPECT_EQ(qt.size(), 83u);

    // Two virtual keys may share one Qt key, as '0' and VK_NUMPAD0 do, so this table cannot simply
    // be inverted to get the other one.
    struct VkCase
    {
        int vk;
        int qtKey;
    } vkCases[] = {{'0', Qt::Key_0},           {'Z', Qt::Key_Z},           {VK_NUMPAD0, Qt::Key_0},
                   {VK_NUMPAD9, Qt::Key_9},    {VK_RETURN, Qt::Key_Enter}, {VK_OEM_4, Qt::Key_BracketLeft},
                   {VK_OEM_6, Qt::Key_BracketRight}, {VK_F15, Qt::Key_F15}, {VK_NUMLOCK, Qt::Key_NumLock},
                   {VK_OEM_7, Qt::Key_QuoteLeft}};
    for (const VkCase& c : vkCases) {
        // Asserted first because at() throws when the key is absent.
        ASSERT_EQ(vk.count(static_cast<BYTE>(c.vk)), 1u) << c.vk;
        EXPECT_EQ(vk.at(static_cast<BYTE>(c.vk)), c.qtKey) << c.vk;
    }

    // A result of 0 means the Qt key has no virtual key. The directions differ: VK_OEM_4 gives
    // Key_BracketLeft above, yet Key_BracketLeft gives 0 here and Key_BraceLeft is what leads back
    // to VK_OEM_4.
    struct QtCase
    {
        int qtKey;
        BYTE vk;
    } qtCases[] = {{Qt::Key_0, '0'},          {Qt::Key_Return, VK_RETURN},   {Qt::Key_Enter, VK_RETURN},
                   {Qt::Key_Asterisk, 106},   {Qt::Key_Equal, 146},          {Qt::Key_BraceLeft, VK_OEM_4},
                   {Qt::Key_BraceRight, VK_OEM_6}, {Qt::Key_BracketLeft, 0}, {Qt::Key_BracketRight, 0},
                   {Qt::Key_F1, VK_F1},       {Qt::Key_Alt, 0},              {Qt::Key_Meta, 0},
                   {0x2000000, 0},            {-5, 0}};
    for (const QtCase& c : qtCases)
        EXPECT_EQ(VirtualKeyOfQtKey(c.qtKey), c.vk) << std::hex << c.qtKey;

    EXPECT_EQ(vk.count(VK_MENU), 0u);
}

TEST(KeyboardState, OnlyShiftControlAndCapsLockAreReported)
{
    bvtest::ScopedGuiApp app;
    // Ordinary keys report 0, and so do values outside the byte range such as 300 and -1, which
    // must not be used as an index unchecked.
    for (int key : {VK_MENU, int('A'), int('0'), VK_F1, 300, -1, 223})
        EXPECT_EQ(GetKeyState(key), 0) << key;

    SetCapsLockOn(TRUE);
    EXPECT_EQ(GetKeyState(VK_CAPITAL), 1);
    EXPECT_EQ(IsCapsLockOn(), TRUE);
    SetCapsLockOn(FALSE);
    EXPECT_EQ(GetKeyState(VK_CAPITAL), 0);
    EXPECT_EQ(IsCapsLockOn(), FALSE);
}

TEST(KeyboardState, ShiftAndControlFollowTheLiveModifiers)
{
    bvtest::ScopedGuiApp app;
    QWidget w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QWindow* window = w.windowHandle();
    ASSERT_NE(window, nullptr);

    // Sent to the QWindow, not the widget, so that the press takes Qt's window system path, where
    // the application's modifier state is updated.
    QTest::keyPress(window, Qt::Key_Shift, Qt::ShiftModifier);
    // A held key sets the top bit. Read as a signed 16 bit number that is -32768, so the cast is
    // needed for the comparison with 0x8000.
    EXPECT_EQ(static_cast<std::uint16_t>(GetKeyState(VK_SHIFT)), 0x8000);
    EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
    QTest::keyRelease(window, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);

    QTest::keyPress(window, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(static_cast<std::uint16_t>(GetKeyState(VK_CONTROL)), 0x8000);
    QTest::keyRelease(window, Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
}

TEST(KeyboardState, CapsLockPressesToggleOnceEach)
{
    bvtest::ScopedGuiApp app;
    // Fixes the starting point, because the checks below count toggles: off, on, off, on, and then
    // an ordinary key that must change nothing.
    SetCapsLockOn(FALSE);
    QWidget top;
    QWidget child(&top);
    child.setFocusPolicy(Qt::StrongFocus);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    child.setFocus();

    // The press propagates from the child to its parent; it counts once.
    QTest::keyClick(&child, Qt::Key_CapsLock);
    EXPECT_EQ(IsCapsLockOn(), TRUE);
    QTest::keyClick(&child, Qt::Key_CapsLock);
    EXPECT_EQ(IsCapsLockOn(), FALSE);
    QTest::keyClick(top.windowHandle(), Qt::Key_CapsLock);
    EXPECT_EQ(IsCapsLockOn(), TRUE);
    QTest::keyClick(&child, Qt::Key_A);
    EXPECT_EQ(IsCapsLockOn(), TRUE);
    SetCapsLockOn(FALSE);
}

// ---------------------------------------------------------------------------
// Cursors

using kbcurtest::CursorCacheFixture;

TEST_F(CursorCacheFixture, StandardIdsGiveCachedShapes)
{
    // Some ids share a shape, such as 32512 and 32641 for the arrow. The pointer checks in the
    // loop show that loading an id twice gives the same object, so a caller must not delete it.
    struct Case
    {
        int id;
        Qt::CursorShape shape;
    } cases[] = {{32512, Qt::ArrowCursor},     {32513, Qt::IBeamCursor},      {32514, Qt::WaitCursor},
                 {32515, Qt::CrossCursor},     {32516, Qt::UpArrowCursor},    {32640, Qt::SizeAllCursor},
                 {32641, Qt::ArrowCursor},     {32642, Qt::SizeFDiagCursor},  {32643, Qt::SizeBDiagCursor},
                 {32644, Qt::SizeHorCursor},   {32645, Qt::SizeVerCursor},    {32646, Qt::SizeAllCursor},
                 {32648, Qt::BlankCursor},     {32649, Qt::OpenHandCursor},   {32650, Qt::BusyCursor},
                 {32651, Qt::WhatsThisCursor}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        HCURSOR cursor = LoadCursorA(nullptr, c.id);
        auto* theme = dynamic_cast<CThemeCursor*>(cursor);
        ASSERT_NE(theme, nullptr);
        EXPECT_EQ(theme->GetShape(), c.shape);
        EXPECT_EQ(theme->GetCursor().shape(), c.shape);
        EXPECT_EQ(LoadCursorA(nullptr, c.id), cursor);
        EXPECT_EQ(FindCachedCursor(c.id), cursor);
    }
    // The id is taken modulo 65536.
    EXPECT_EQ(LoadCursorA(nullptr, 32512 + 65536), LoadCursorA(nullptr, 32512));
    // An id without a shape yields null and leaves no entry in the cache.
    EXPECT_EQ(LoadCursorA(nullptr, 32647), nullptr);
    EXPECT_EQ(FindCachedCursor(32647), nullptr);
    EXPECT_EQ(LoadThemeCursor(16437), nullptr);
}

TEST_F(CursorCacheFixture, SetCursorPutsTheShapeOnTheWidget)
{
    QWidget w;
    // The return value is null here and in the later calls, even once a cross is set, so it tells
    // neither the previous cursor nor whether the call succeeded.
    EXPECT_EQ(SetCursor(LoadCursorA(nullptr, IDC_CROSS), &w), nullptr);
    EXPECT_EQ(w.cursor().shape(), Qt::CrossCursor);
    // A null cursor leaves the widget's cursor alone.
    EXPECT_EQ(SetCursor(nullptr, &w), nullptr);
    EXPECT_EQ(w.cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(SetCursor(LoadCursorA(nullptr, 54321), &w), nullptr);
    EXPECT_EQ(w.cursor().shape(), Qt::CrossCursor);

    // Starts at an unlikely position so that a call which writes nothing is noticed.
    POINT pt{-99999, -99999};
    EXPECT_EQ(GetCursorPos(&pt), TRUE);
    EXPECT_EQ(pt.x, QCursor::pos().x());
}

TEST_F(CursorCacheFixture, FreeingTheCacheDropsEveryCursor)
{
    ASSERT_NE(LoadCursorA(nullptr, IDC_WAIT), nullptr);
    FreeCursorCache();
    // The lookup does not load on a miss; only LoadCursorA fills the cache again, as the last
    // check shows.
    EXPECT_EQ(FindCachedCursor(IDC_WAIT), nullptr);
    FreeCursorCache();   // twice is harmless
    EXPECT_NE(LoadCursorA(nullptr, IDC_WAIT), nullptr);
}

TEST_F(CursorCacheFixture, CursorImagesGiveTheirHotSpot)
{
    // 1AAccent_ins is id 16437, 1AAccInv_ins 16438, 1AFermat_ins 16439.
    QByteArray truncated = kbcurtest::CursorFile(3, 4).left(50);   // 50 % 4 == 2, too short
    // A whole file has 326 bytes and 326 % 4 == 2; one more byte gives 327 % 4 == 3. The truncated
    // file keeps the remainder 2, so only its shortness can get it rejected.
    QByteArray oddLength = kbcurtest::CursorFile(3, 4) + QByteArray(1, '\0');
    {
        // Lives in an inner scope so that this bundle is unregistered before the corrected file is
        // registered under the same alias.
        kbcurtest::ScopedCursorResources resources({{QStringLiteral("1AAccent_ins.cur"), kbcurtest::CursorFile(5, 7)},
                                                    {QStringLiteral("1AAccInv_ins.cur"), oddLength},
                                                    {QStringLiteral("1AFermat_ins.cur"), truncated}});
        ASSERT_TRUE(resources.Registered()) << "the resource compiler did not build the test cursors";

        auto* cursor = dynamic_cast<CNamedPixMapCursor*>(LoadCursorA(nullptr, 16437));
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(cursor->GetCursor().hotSpot(), QPoint(5, 7));
        EXPECT_EQ(cursor->GetCursor().pixmap().size(), QSize(32, 32));
        EXPECT_EQ(LoadCursorA(nullptr, 16437), cursor);

        QWidget w;
        SetCursor(cursor, &w);
        EXPECT_EQ(w.cursor().shape(), Qt::BitmapCursor);

        EXPECT_EQ(LoadCursorA(nullptr, 16438), nullptr);
        // The failure is not remembered, which is what lets the same id succeed at the end of the
        // test.
        EXPECT_EQ(FindCachedCursor(16438), nullptr);
        EXPECT_EQ(LoadCursorA(nullptr, 16439), nullptr);
        // Listed, but no such file.
        EXPECT_EQ(LoadCursorA(nullptr, 16440), nullptr);
    }
    // A rejected id is tried again later.
    kbcurtest::ScopedCursorResources fixed({{QStringLiteral("1AAccInv_ins.cur"), kbcurtest::CursorFile(1, 2)}});
    ASSERT_TRUE(fixed.Registered());
    auto* again = LoadCursorA(nullptr, 16438);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetCursor().hotSpot(), QPoint(1, 2));
}

// ---------------------------------------------------------------------------
// DDE atoms

TEST(DdeAtomTable, CountsNamesWithoutRegardToCase)
{
    const ATOM a = GlobalAddAtomA("BvTestAtom");
    ASSERT_GE(a, 0xC000);
    // The second add finds the same atom and raises its count to 2, so two deletes are needed
    // before the name disappears.
    EXPECT_EQ(GlobalAddAtomA("bvtestatom"), a);
    EXPECT_EQ(GlobalFindAtomA("BVTESTATOM"), a);
    char name[6] = {};
    // Six bytes hold five characters and the terminator. The spelling of the first add is the one
    // kept.
    EXPECT_EQ(GlobalGetAtomNameA(a, name, sizeof(name)), 5u);
    EXPECT_STREQ(name, "BvTes");

    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtomA("BvTestAtom"), a);   // still counted once
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtomA("BvTestAtom"), 0);
    // Delete returns 0 on success and the atom itself on failure.
    EXPECT_EQ(GlobalDeleteAtom(a), a);   // unknown now
    EXPECT_EQ(GlobalGetAtomNameA(a, name, sizeof(name)), 0u);

    EXPECT_EQ(GlobalAddAtomA(nullptr), 0);
    EXPECT_EQ(GlobalAddAtomA(""), 0);
    // Names may have at most 255 bytes: 256 is refused and 255 is accepted just below.
    EXPECT_EQ(GlobalAddAtomA(std::string(256, 'x').c_str()), 0);
    const ATOM longest = GlobalAddAtomA(std::string(255, 'y').c_str());
    EXPECT_NE(longest, 0);
    EXPECT_EQ(GlobalDeleteAtom(longest), 0);
}

TEST(DdeAtomTable, MainWindowAtomsLiveWithTheirRecord)
{
    bvtest::ScopedGuiApp app;
    // Takes the file name after the last slash and cuts it at its first dot: "/opt/t/demo.x.y"
    // gives "demo".
    QString appName = QCoreApplication::applicationFilePath().section(QLatin1Char('/'), -1);
    appName = appName.section(QLatin1Char('.'), 0, 0);
    const QByteArray name = appName.toUtf8();

    kbcurtest::ScopedDdeLog log;
    ATOM appAtom = 0;
    ATOM topicAtom = 0;
    {
        // The inner scope ends the record's life before the last two lookups, which expect both
        // atoms to be gone with it.
        DdeAtoms atoms;
        DDEEnable(atoms, nullptr);
        ASSERT_NE(atoms.m_pAppAtom, nullptr);
        ASSERT_NE(atoms.m_pTopicAtom, nullptr);
        appAtom = *atoms.m_pAppAtom;
        topicAtom = *atoms.m_pTopicAtom;
        EXPECT_EQ(GlobalFindAtomA(name.constData()), appAtom);
        EXPECT_EQ(GlobalFindAtomA("system"), topicAtom);

        ASSERT_EQ(kbcurtest::ScopedDdeLog::Lines().size(), 1u);
        const std::string expected = "Source/Win/DynamicDataExchange|DDEEnable atom app: " + std::to_string(appAtom) +
                                     " (" + name.toStdString() + "), atom system topic: " +
                                     std::to_string(topicAtom) + " (system)";
        EXPECT_EQ(kbcurtest::ScopedDdeLog::Lines()[0], expected);

        // Enabling again replaces the cells without leaking counts.
        kbcurtest::ScopedDdeLog::Accepts() = false;
        // A count left over from the first call would keep the names findable after the record is
        // destroyed, and the closing checks would fail.
        DDEEnable(atoms, nullptr);
        EXPECT_EQ(kbcurtest::ScopedDdeLog::Lines().size(), 1u);
    }
    EXPECT_EQ(GlobalFindAtomA(name.constData()), 0);
    EXPECT_EQ(GlobalFindAtomA("system"), 0);
}
