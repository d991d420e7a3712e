// Screen work area, id-addressed profile values and the program's colour
// dialog.
#include "AfxString.h"
#include "ColorDialog.h"
#include "ScreenUtilities.h"
#include "WinApi/Profile.h"
#include "WinApi/WindowFunctions.h"
#include "WinApp.h"

#include "support/ScopedGuiApp.h"
#include "support/ProfileAppFixture.h"

#include <QColor>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace bv;

constexpr UINT kZoomId = 40901;
constexpr UINT kWholeId = 40902;
constexpr UINT kRectId = 40903;
constexpr UINT kHundredId = 40904;
// Left out of the fixture's table on purpose, to test an id without a string.
constexpr UINT kMissingId = 40905;

// A resource table for the duration of one test.
class ScreenScopedStrings
{
public:
    // The lambda keeps its own copy of the table, so the caller's map may go away. An unknown id
    // answers an empty string.
    explicit ScreenScopedStrings(std::map<UINT, std::string> table)
    {
        SetResourceStringProvider([table](UINT nID) {
            auto it = table.find(nID);
            return it == table.end() ? CString() : CString(it->second.c_str());
        });
    }
    // Clears the provider instead of restoring an earlier one, so two of these objects must not be
    // alive at the same time.
    ~ScreenScopedStrings() { SetResourceStringProvider(nullptr); }
};

class ScreenProfileApp : public CWinApp
{
public:
    ScreenProfileApp(int& argc, char** argv) : CWinApp("Brevisto Screen Test", argc, argv) {}
};

class ProfileByIdTest : public bvtest::ProfileAppFixture<ScreenProfileApp>
{
protected:
    // Direct access to the store behind the by-id functions, to check what they wrote or to plant
    // a value for them to read.
    CMacPreferences store() { return ProfileStore(); }

    // Each string holds section, key and default, separated by line feeds. The first two entries
    // name the same section and key and differ only in the default, so a value stored through one
    // id is read through the other.
    ScreenScopedStrings m_strings{{
        {kZoomId, "Zoom\nLevel\n-25"},
        {kHundredId, "Zoom\nLevel\n100"},
        {kWholeId, "Scan"},
        {kRectId, "Scan View\nRect\n"},
    }};
};

TEST(ProfileAddressSplit, PartsAndDefaults)
{
    struct Case
    {
        const char* text;
        const char* section;
        const char* key;
        const char* def;
    };
    // A missing part repeats the one before it: "Scan" alone is section, key and default, and
    // "Scan\nFlags" uses Flags twice. A line feed with nothing after it gives an empty default
    // instead.
    const Case cases[] = {
        {"Zoom\nLevel\n-25", "Zoom", "Level", "-25"},
        {"Zoom\nLevel\n100", "Zoom", "Level", "100"},
        {"Scan", "Scan", "Scan", "Scan"},
        {"Scan\nFlags", "Scan", "Flags", "Flags"},
        {"A\nB\n", "A", "B", ""},
        {"", "", "", ""},
        // Everything after the second line feed is the default.
        {"A\nB\n12\n3", "A", "B", "12\n3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ProfileAddress a = SplitProfileAddress(CString(c.text));
        EXPECT_STREQ(a.strSection.GetString(), c.section);
        EXPECT_STREQ(a.strKey.GetString(), c.key);
        EXPECT_STREQ(a.strDefault.GetString(), c.def);
    }
    EXPECT_EQ(ParseProfileDefault(CString("-25")), -25);
    EXPECT_EQ(ParseProfileDefault(CString("100")), 100);
    EXPECT_EQ(ParseProfileDefault(CString("")), 0);
    // A '-' ends the parsing: what stands before it is not read.
    EXPECT_EQ(ParseProfileDefault(CString("9-12")), -12);
    // Characters are not checked: '1' + ':' (ten) reads as 1 * 10 + 10.
    EXPECT_EQ(ParseProfileDefault(CString("1:")), 20);
}

TEST(ProfileAddressSplit, LongDefaultsWrapWithoutFault)
{
    // Far more digits than an int holds: the sum wraps, as 32-bit
    // arithmetic does, and is the same on every run.
    const CString digits("99999999999999999999999999999999");
    // The wrapped value itself is not pinned down here, only that it is repeatable. The next line
    // fixes one case: 4294967296 is 2 to the power of 32 and wraps to 0.
    EXPECT_EQ(ParseProfileDefault(digits), ParseProfileDefault(digits));
    EXPECT_EQ(ParseProfileDefault(CString("4294967296")), 0);
}

TEST_F(ProfileByIdTest, IntReadsDefaultThenStoredValue)
{
    EXPECT_EQ(GetProfileIntById(kZoomId), -25);
    EXPECT_EQ(GetProfileIntById(kHundredId), 100);
    // A missing string: empty section, key and default.
    EXPECT_EQ(GetProfileIntById(kMissingId), 0);

    // After this write the default no longer counts, so the id whose default is 100 reads 150 as
    // well.
    EXPECT_TRUE(WriteProfileIntById(kZoomId, 150));
    EXPECT_EQ(store().GetInt("Zoom", "Level", 0), 150);
    EXPECT_EQ(GetProfileIntById(kHundredId), 150);

    // A string without line feeds is section and key at once.
    EXPECT_TRUE(WriteProfileIntById(kWholeId, 7));
    EXPECT_EQ(store().GetInt("Scan", "Scan", 0), 7);
    EXPECT_EQ(GetProfileIntById(kWholeId), 7);
}

TEST_F(ProfileByIdTest, RectRoundTripCutsToSixteenBits)
{
    // Filled beforehand, so that a failed read can be seen to leave the caller's rectangle alone.
    CRect read(5, 5, 5, 5);
    EXPECT_FALSE(GetProfileRectById(kRectId, &read));
    EXPECT_EQ(read, CRect(5, 5, 5, 5));

    // Coordinates are stored as four 16-bit values in the order left, top, right, bottom. 70000
    // does not fit and is cut to 70000 - 65536 = 4464, while -1 keeps its sign.
    ASSERT_TRUE(WriteProfileRectById(kRectId, CRect(-1, 0, 70000, 10)));
    BYTE* pData = nullptr;
    UINT nBytes = 0;
    ASSERT_TRUE(store().GetBinary("Scan View", "Rect", &pData, &nBytes));
    ASSERT_EQ(nBytes, 8u);
    std::int16_t raw[4];
    std::memcpy(raw, pData, sizeof(raw));
    // GetBinary hands over an array that the caller has to delete.
    delete[] pData;
    EXPECT_EQ(raw[0], -1);
    EXPECT_EQ(raw[1], 0);
    EXPECT_EQ(raw[2], 4464);
    EXPECT_EQ(raw[3], 10);

    ASSERT_TRUE(GetProfileRectById(kRectId, &read));
    EXPECT_EQ(read, CRect(-1, 0, 4464, 10));
}

TEST_F(ProfileByIdTest, ShortOrLongStoredRectValues)
{
    // Three bytes: the first coordinate whole, the low byte of the second;
    // the rest is zero.
    const std::int16_t partial[2] = {-300, 0x0102};
    BYTE bytes[3];
    std::memcpy(bytes, partial, 3);
    ASSERT_TRUE(store().SetBinary("Scan View", "Rect", bytes, 3));
    CRect read(9, 9, 9, 9);
    ASSERT_TRUE(GetProfileRectById(kRectId, &read));
    // The expected value is built by copying the one stored byte into a zeroed integer, so it
    // matches whichever byte order the machine uses.
    std::int16_t expectTop = 0;
    std::memcpy(&expectTop, &bytes[2], 1);
    EXPECT_EQ(read, CRect(-300, expectTop, 0, 0));

    // A longer block: only the first 8 bytes count.
    const std::int16_t longer[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(store().SetBinary("Scan View", "Rect", reinterpret_cast<const BYTE*>(longer), sizeof(longer)));
    ASSERT_TRUE(GetProfileRectById(kRectId, &read));
    EXPECT_EQ(read, CRect(1, 2, 3, 4));
}

TEST(ProfileByIdNoApp, AnswersDefaultsAndFailures)
{
    // The no-application answers can be tested only while no application object exists, so an
    // object left by an earlier test has to stop this one.
    ASSERT_EQ(QCoreApplication::instance(), nullptr) << "a test before this one left its application object behind";
    ScreenScopedStrings strings({{kZoomId, "Zoom\nLevel\n-25"}});
    // Without an application the default from the string still answers. Writes report failure, and
    // a rectangle read leaves its target as it was.
    EXPECT_EQ(GetProfileIntById(kZoomId), -25);
    EXPECT_FALSE(WriteProfileIntById(kZoomId, 1));
    CRect r(1, 2, 3, 4);
    EXPECT_FALSE(GetProfileRectById(kZoomId, &r));
    EXPECT_EQ(r, CRect(1, 2, 3, 4));
    EXPECT_FALSE(WriteProfileRectById(kZoomId, CRect(0, 0, 1, 1)));
}

TEST(PrimaryScreenWorkArea, FirstScreenAvailableGeometry)
{
    CRect none(1, 2, 3, 4);
    ASSERT_EQ(QCoreApplication::instance(), nullptr) << "a test before this one left its application object behind";
    // Has to run before the application object below is made. Unlike a failed profile read, this
    // call overwrites the rectangle with zeros.
    GetPrimaryScreenWorkArea(&none);
    EXPECT_EQ(none, CRect(0, 0, 0, 0));

    bvtest::ScopedGuiApp app;
    ASSERT_FALSE(QGuiApplication::screens().isEmpty());
    const QRect avail = QGuiApplication::screens().first()->availableGeometry();
    CRect area;
    GetPrimaryScreenWorkArea(&area);
    // Right and bottom are exclusive, so they are origin plus size; QRect's own right() and
    // bottom() would each be one less.
    EXPECT_EQ(area, CRect(avail.x(), avail.y(), avail.x() + avail.width(), avail.y() + avail.height()));
    EXPECT_GT(area.Width(), 0);

    RECT viaSpi{0, 0, 0, 0};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &viaSpi, 0));
    EXPECT_EQ(CRect(viaSpi), area);
}

// Sets the common dialogs' answering hook for one test and restores it.
class ColorAnswer
{
public:
    // Setting a hook returns the one in force before, which is kept here for the destructor.
    // Nested objects therefore unwind in the right order.
    explicit ColorAnswer(CommonDialogAnswerHook hook) : m_previous(SetCommonDialogAnswerHook(std::move(hook))) {}
    ~ColorAnswer() { SetCommonDialogAnswerHook(std::move(m_previous)); }

private:
    CommonDialogAnswerHook m_previous;
};

TEST(BVColorDialog, OpensOnTheOpaqueColour)
{
    bvtest::ScopedGuiApp app;
    // A COLORREF holds red in its lowest byte, then green, then blue. 0x800000FF is therefore red
    // with 0x80 in the top byte, which the dialog drops.
    CBVColorDlg dlg(0x800000FF);
    EXPECT_EQ(dlg.GetColor(), 0x000000FFu);
    const QColor shown = dlg.currentColor();
    EXPECT_EQ(shown.red(), 255);
    EXPECT_EQ(shown.green(), 0);
    EXPECT_EQ(shown.blue(), 0);
    EXPECT_EQ(shown.alpha(), 255);

    // Every transparency value gives the same opaque start.
    for (COLORREF t : {0x00u, 0x01u, 0x7Fu, 0xFFu}) {
        CBVColorDlg other((t << 24) | 0x00336699u);
        EXPECT_EQ(other.GetColor(), 0x00336699u) << t;
        EXPECT_EQ(other.currentColor().alpha(), 255) << t;
    }
}

TEST(BVColorDialog, ModalRunsThroughTheAnsweringHook)
{
    bvtest::ScopedGuiApp app;
    int seen = 0;
    {
        // The hook answers in place of the user, and the dialog is not visible while it runs. It
        // captures seen by reference, so the inner scope makes sure it is removed before seen goes
        // away.
        ColorAnswer answer([&seen](QDialog& dialog) {
            ++seen;
            EXPECT_FALSE(dialog.isVisible());
            static_cast<QColorDialog&>(dialog).setCurrentColor(QColor(0, 128, 0));
            return static_cast<int>(QDialog::Accepted);
        });
        CBVColorDlg dlg(0xFF0000FF);
        // An accepted dialog answers 1 and takes over the chosen colour: green 128 is 0x80 in the
        // middle byte, hence 0x00008000. A rejected one answers 2.
        EXPECT_EQ(dlg.DoModal(), 1);
        EXPECT_EQ(dlg.GetColor(), 0x00008000u);
    }
    {
        ColorAnswer answer([&seen](QDialog& dialog) {
            ++seen;
            static_cast<QColorDialog&>(dialog).setCurrentColor(QColor(0, 0, 255));
            return static_cast<int>(QDialog::Rejected);
        });
        CBVColorDlg dlg(0x40FF0000);
        EXPECT_EQ(dlg.DoModal(), 2);
        // Cancelled: the opaque initial colour stays.
        EXPECT_EQ(dlg.GetColor(), 0x00FF0000u);
    }
    // One call for each dialog, which shows that both runs really went through the hook.
    EXPECT_EQ(seen, 2);
}

} // namespace
