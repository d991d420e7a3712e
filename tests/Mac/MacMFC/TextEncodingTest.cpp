/*
 * Pins down the results of the text conversion, path, string list, unit, paper, rectangle,
 * clipboard and font helpers, mostly by comparing direct calls or small tables with fixed values.
 * The tests share no state. Those that touch the application folders, temporary path, clipboard or
 * fonts create their own ScopedGuiApp, and those that create files or folders work inside a
 * QTemporaryDir that is removed at the end of the test. Many cases fix edge behaviour, such as
 * invalid bytes, empty input, unknown indexes and flags other than TRUE, that callers may depend
 * on.
 */
#include "AfxCollections.h"
#include "IO/File.h"
#include "WinApi/TextEncoding.h"

#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace bv;

TEST(TextEncodingConvertTest, RoundTripsThroughUtf32AndWide)
{
    // One character of each UTF-8 length, 1, 2, 3 and 4 bytes, so 10 bytes make 4 characters.
    const std::string utf8 = "A\xC3\xA9\xE2\x99\xAB\xF0\x9D\x84\x9E";
    const std::u32string utf32 = Utf8ToUtf32(utf8);
    EXPECT_EQ(utf32, (std::u32string{U'A', U'\u00e9', U'\u266b', U'\U0001D11E'}));
    EXPECT_EQ(Utf32ToUtf8(utf32), utf8);

    const std::wstring wide = Utf8ToWide(utf8);
    // Four units means wchar_t holds a whole code point here; with 16-bit units the last character
    // would need a surrogate pair and the size would be 5.
    EXPECT_EQ(wide.size(), 4u);
    std::string back;
    // The converters report success and write through the last argument, so the test stops here if
    // there is nothing valid to compare.
    ASSERT_EQ(ConvertWideToUtf8(wide.data(), wide.size(), back), TRUE);
    EXPECT_EQ(back, utf8);

    std::wstring wideOut;
    ASSERT_EQ(ConvertUtf8ToWide(utf8.data(), utf8.size(), wideOut), TRUE);
    EXPECT_EQ(wideOut, wide);
}

TEST(TextEncodingConvertTest, NonLatinTextConvertsWhole)
{
    // Three UTF-8 bytes per character.
    const std::wstring text = L"\u65e5\u672c\u8a9e\u306e\u6587";
    std::string out;
    ASSERT_EQ(ConvertWideToUtf8(text.data(), text.size(), out), TRUE);
    EXPECT_EQ(out.size(), 15u);
    EXPECT_EQ(QString::fromUtf8(out.data(), static_cast<int>(out.size())), QString::fromWCharArray(text.c_str()));
}

// The helpers fail in different ways. Utf8ToUtf32 and Utf32ToUtf8 drop the whole text,
// ConvertUtf8ToWide returns FALSE and leaves its output as it was, and Utf8ToWide keeps the valid
// part before the first bad byte.
TEST(TextEncodingConvertTest, InvalidInputGivesEmptyOrFalse)
{
    // The bytes FF and FE cannot occur in UTF-8, so only "ok" precedes the error.
    const std::string bad = "ok\xFF\xFEmore";
    EXPECT_TRUE(Utf8ToUtf32(bad).empty());
    std::wstring wide = L"unchanged";
    EXPECT_EQ(ConvertUtf8ToWide(bad.data(), bad.size(), wide), FALSE);
    EXPECT_EQ(wide, L"unchanged");
    EXPECT_EQ(Utf8ToWide(bad), std::wstring(L"ok"));
    // 0x110000 is one past the last Unicode code point; the valid 'a' before it is lost too.
    EXPECT_TRUE(Utf32ToUtf8(std::u32string{U'a', static_cast<char32_t>(0x110000)}).empty());
    // A truncated sequence at the end is invalid too.
    EXPECT_TRUE(Utf8ToUtf32("ab\xE2\x99").empty());
    // Empty input gives the same result as invalid input, so the return value alone does not tell
    // them apart.
    EXPECT_TRUE(Utf8ToUtf32("").empty());
}

// The extension starts at the last dot of the name, while the title ends at the first one:
// "name.old.enf" gives ".enf" and "name". Dots in folder names do not count, and "." and ".." have
// neither extension nor title.
TEST(TextEncodingPathTest, SplitsNames)
{
    struct Case
    {
        const char* input;
        const char* extension;
        const char* folder;
        // Folder with its trailing slash. For "/x" only this form shows the root, as the plain
        // folder is empty.
        const char* folderSlash;
        const char* name;
        const char* title;
    };
    const std::vector<Case> cases = {
        {"a.b.c", ".c", "", "", "a.b.c", "a"},
        {".profile", ".profile", "", "", ".profile", ""},
        {"..", "", "", "", "..", ""},
        {".", "", "", "", ".", ""},
        {"/x", "", "", "/", "x", "x"},
        {"a/b/c", "", "a/b", "a/b/", "c", "c"},
        {"dir/name.old.enf", ".enf", "dir", "dir/", "name.old.enf", "name"},
        {"my.scores/song.enf", ".enf", "my.scores", "my.scores/", "song.enf", "song"},
        {"noext", "", "", "", "noext", "noext"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const CString in(c.input);
        EXPECT_EQ(GetFileExtension(in), c.extension);
        EXPECT_EQ(GetFolderPath(in), c.folder);
        EXPECT_EQ(GetFolderPath(in, TRUE), c.folderSlash);
        EXPECT_EQ(GetFileName(in), c.name);
        EXPECT_EQ(GetFileTitleFromPath(in), c.title);
    }
}

TEST(TextEncodingPathTest, ApplicationFolders)
{
    bvtest::ScopedGuiApp app;
    const QString dir = QCoreApplication::applicationDirPath();
    EXPECT_EQ(GetResourcesDirPath(), CString(dir + "/resources"));
    EXPECT_EQ(GetApplicationDirPath(), CString(dir));
    EXPECT_EQ(GetApplicationDirPath("x.txt"), CString(dir + "/x.txt"));
    // The module file name is not known, so only the relative name remains.
    EXPECT_EQ(GetProgramFilePath("tool.exe"), "tool.exe");
    // Index 3 is the home folder, as the next check confirms.
    const CString home = GetStandardFolder(3);
    EXPECT_EQ(home, CString(QDir::homePath()));
    EXPECT_EQ(GetStandardFolderPath("sub", 3), home + "/sub");
    // An empty name adds no slash, so the folder comes back unchanged.
    EXPECT_EQ(GetStandardFolderPath("", 3), home);
}

TEST(TextEncodingPathTest, CreateDirectoryPathMakesEveryLevel)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A backslash is an ordinary file name character on this platform, so "two\three" is one
    // folder and the path adds three levels, not four.
    const CString path = CString(dir.path()) + "/one/two\\three/four";
    CreateDirectoryPath(path);
    EXPECT_TRUE(QFileInfo(dir.path() + "/one/two\\three/four").isDir());
    EXPECT_TRUE(QFileInfo(dir.path() + "/one").isDir());
    CreateDirectoryPath(path); // already there: nothing fails
    EXPECT_TRUE(QFileInfo(dir.path() + "/one/two\\three/four").isDir());
}

namespace {

// Creates an empty file, closed when f goes out of scope. A failed ASSERT leaves only this
// function, not the test that called it.
void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Directory listings come in no fixed order, so the results are sorted before they are compared.
std::vector<std::string> Sorted(const CStringArray& a)
{
    std::vector<std::string> v;
    for (int i = 0; i < a.GetSize(); ++i)
        v.push_back(a[i].ToStdString());
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(TextEncodingPathTest, ListFilesRecursiveFollowsTheFlag)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    ASSERT_TRUE(QDir(root).mkpath("sub/deeper"));
    Touch(root + "/a.txt");
    Touch(root + "/noext");
    Touch(root + "/sub/b.txt");
    Touch(root + "/sub/deeper/c.txt");
    // A link back to the top must not make the walk endless.
    QFile::link(root, root + "/sub/loop");

    // Results are expected to start with the root exactly as it was passed in.
    const std::string r = root.toStdString();
    CStringArray flat;
    ListFilesRecursive(CString(root), flat, FALSE);
    EXPECT_EQ(Sorted(flat), (std::vector<std::string>{r + "/a.txt", r + "/noext"}));

    CStringArray notExactlyOne;
    // 2 is nonzero but not TRUE, and still only the two top-level files are listed: recursion
    // needs the flag to equal TRUE.
    ListFilesRecursive(CString(root), notExactlyOne, 2);
    EXPECT_EQ(notExactlyOne.GetSize(), 2);

    CStringArray deep;
    ListFilesRecursive(CString(root), deep, TRUE);
    EXPECT_EQ(Sorted(deep), (std::vector<std::string>{r + "/a.txt", r + "/noext", r + "/sub/b.txt",
                                                      r + "/sub/deeper/c.txt"}));
    // Opening each entry shows that the listed paths can be used as they are.
    for (int i = 0; i < deep.GetSize(); ++i) {
        CFile file;
        EXPECT_TRUE(file.Open(deep[i].GetString(), CFile::modeRead)) << deep[i].GetString();
    }
}

TEST(TextEncodingPathTest, MakeTempFilePathStaysInTheTemporaryFolder)
{
    bvtest::ScopedGuiApp app;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An unset variable reads as empty, which is how the code below decides between removing
    // TMPDIR and restoring it.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", dir.path().toUtf8());
    const CString path = MakeTempFilePath("mp3");
    // An extension with a path in it could lead out of the folder, so the result must be empty.
    // Both calls come before TMPDIR is restored, and the checks after it, so a failed ASSERT
    // cannot leave the changed value behind.
    const CString escape = MakeTempFilePath("../x");
    if (oldTmp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);

    ASSERT_FALSE(path.IsEmpty());
    EXPECT_TRUE(path.ToQString().startsWith(dir.path() + "/"));
    // The argument serves both as the start of the name and as the extension.
    EXPECT_TRUE(GetFileName(path).ToQString().startsWith("mp3"));
    EXPECT_EQ(GetFileExtension(path), ".mp3");
    EXPECT_TRUE(escape.IsEmpty());
}

// Joining writes no separator for a leading empty string but keeps an inner one. Splitting drops
// the empty piece after a final separator, so "a;;b;" gives three pieces, ";" gives one empty
// piece and "" gives none. The two are therefore not exact inverses.
TEST(TextEncodingTextTest, JoinAndSplit)
{
    EXPECT_EQ(JoinStrings({"", "a", "b"}, ';'), "a;b");
    EXPECT_EQ(JoinStrings({"a", "", "b"}, ';'), "a;;b");
    EXPECT_EQ(JoinStrings({}, ';'), "");
    EXPECT_EQ(SplitString("a;;b;", ';'), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitString("", ';'), std::vector<std::string>{});
    EXPECT_EQ(SplitString(";", ';'), std::vector<std::string>{""});
    EXPECT_EQ(SplitString("abc", ';'), std::vector<std::string>{"abc"});
}

TEST(TextEncodingUnitTest, ConvertLengthUnit)
{
    struct Case
    {
        double value;
        int from;
        int to;
        // Dots per unit of the other side: unit 0 is divided by it on the way out and multiplied
        // on the way in. It has no effect between units 1 and 2.
        int density;
        double expected;
    };
    // Examples: 2 of unit 1 at density 150 make 300 of unit 0, and 100 of unit 0 at 1000 make 0.1
    // of unit 2. Units 1 and 2 differ by the factor 0.0254, as inches and metres do. An unknown
    // unit, or a zero density where one is needed, gives 0.
    const std::vector<Case> cases = {
        {300, 0, 1, 300, 1.0},    {1, 1, 2, 0, 0.0254},  {3, 0, 3, 300, 0.0},  {2, 1, 0, 150, 300.0},
        {0.0254, 2, 1, 0, 1.0},   {5, 2, 0, 100, 500.0}, {7, 2, 2, 0, 7.0},    {100, 0, 2, 1000, 0.1},
        {10, 0, 1, 0, 0.0},       {1, 5, 0, 10, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "->" << c.to);
        EXPECT_NEAR(ConvertLengthUnit(c.value, c.from, c.to, c.density), c.expected, 1e-9);
    }
}

TEST(TextEncodingUnitTest, PaperSizes)
{
    EXPECT_DOUBLE_EQ(GetPaperWidthInches(0), 8.5);
    EXPECT_DOUBLE_EQ(GetPaperHeightInches(0), 11.0);
    EXPECT_DOUBLE_EQ(GetPaperWidthInches(1), 8.284);
    EXPECT_DOUBLE_EQ(GetPaperHeightInches(1), 11.716);
    EXPECT_DOUBLE_EQ(GetPaperHeightInches(2), 14.0);
    EXPECT_DOUBLE_EQ(GetPaperWidthInches(3), 8.5);
    // Indexes past either end give 0.0 instead of failing, so a caller has to expect a zero size.
    EXPECT_DOUBLE_EQ(GetPaperWidthInches(4), 0.0);
    EXPECT_DOUBLE_EQ(GetPaperHeightInches(-1), 0.0);
}

TEST(TextEncodingRectTest, XYWHConversions)
{
    const RectXYWH r(10, 20, 30, 40);
    EXPECT_EQ(r.ToCRect(), CRect(10, 20, 40, 60));
    CRect out;
    // Despite its name this writes into the argument: right is 10 + 30 = 40 and bottom is 20 + 40
    // = 60.
    r.SetCRect(out);
    EXPECT_EQ(out, CRect(10, 20, 40, 60));
    const RectXYWH back(CRect(-5, 5, 5, 25));
    EXPECT_EQ(back.left, -5);
    EXPECT_EQ(back.width, 10);
    EXPECT_EQ(back.height, 20);

    // The fields are 16 bits wide, so 0x10005 keeps only its low half, 5, and right becomes 5 + 3
    // = 8.
    const ShortRect s = ShortRectFromXYWH(RectXYWH(0x10005, 7, 3, 2));
    EXPECT_EQ(s.left, 5);
    EXPECT_EQ(s.top, 7);
    EXPECT_EQ(s.right, 8);
    EXPECT_EQ(s.bottom, 9);

    POINT a{3, 4};
    POINT b{0, 0};
    // The destination comes first.
    CopyPoint(&b, &a);
    EXPECT_EQ(b.x, 3);
    EXPECT_EQ(b.y, 4);
}

TEST(TextEncodingClipboardTest, TextRoundTripsWithoutTheTerminator)
{
    bvtest::ScopedGuiApp app;
    ASSERT_EQ(SetClipboardText(CString("clip \xC3\xA9")), TRUE);
    const CString text = GetClipboardText();
    EXPECT_EQ(text, "clip \xC3\xA9");
    // The length counts bytes: five for "clip " and two for the accented letter. A terminator kept
    // from the clipboard would make it 8.
    EXPECT_EQ(text.GetLength(), 7);
}

TEST(TextEncodingFontTest, FamiliesAreSortedByBytes)
{
    bvtest::ScopedGuiApp app;
    FontFamilyList list;
    list.Load();
    const auto& families = list.Families();
    // strcmp orders by byte value, so capitals come before small letters; a sort by locale or
    // without regard to case could fail here. Equal neighbours are accepted.
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end(),
                               [](const CString& a, const CString& b) { return std::strcmp(a, b) < 0; }));
}
