/*
 * Checks a list of text styles and the library file that keeps such a list between runs. The first
 * group works on CETextStyleMgr in memory: its six defaults, lookup by index, name and equality,
 * merging two lists, and the trip through an ENF stream and back. The second group uses
 * CETextStyleLib, whose constructor loads the library file and whose destructor saves it, so the
 * tests open and close scopes to decide when the file is read or written. Their fixture points
 * XDG_DATA_HOME at a temporary folder before it asks for the library path.
 */
#include "IO/TextStyles.h"

#include "Score/Model/EnfStream.h"
#include "ScoreIOTestSupport.h"
#include "support/ScopedGuiApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bv {
namespace {

using TextStylesTest = bvtest::ResourceStringsFixture;

// Fields not passed in stay zero, so a made style is neither bold nor italic and has no frame.
// pszFace must fit lfFaceName together with its terminator.
tagETextStyle MakeStyle(const char* pszName, LONG nHeight, const char* pszFace = "Arial")
{
    tagETextStyle style{};
    SetTextStyleName(style, CString(pszName));
    style.font.lfHeight = nHeight;
    std::strcpy(style.font.lfFaceName, pszFace);
    return style;
}

// Fixes the order as well as the values, since other tests rely on index 4 being " Part names" and
// index 5 being " Rehearsal Marks". The leading space belongs to the name.
TEST_F(TextStylesTest, NewListHoldsTheSixDefaults)
{
    struct Case
    {
        const char* name;
        LONG height;
        LONG weight;
        BYTE italic;
        BYTE charSet;
        COLORREF colour;
        DWORD frame;
    };
    const Case cases[] = {
        {"Default", -16, 0, 0, 1, 0, 0},       {"Lyric", -13, 0, 0, 1, 0xFF0000, 0},
        {" Title", -32, 700, 1, 1, 0, 0},      {" Composer", -18, 700, 1, 1, 0, 0},
        {" Part names", -12, 700, 1, 1, 0, 0}, {" Rehearsal Marks", -16, 700, 0, 0, 0, 1},
    };
    const CETextStyleMgr list;
    ASSERT_EQ(list.GetSize(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const tagETextStyle& s = list[i];
        const Case& c = cases[i];
        EXPECT_EQ(bvtest::Str(TextStyleName(s)), c.name);
        EXPECT_EQ(s.font.lfHeight, c.height);
        EXPECT_EQ(s.font.lfWeight, c.weight);
        EXPECT_EQ(s.font.lfItalic, c.italic);
        EXPECT_EQ(s.font.lfCharSet, c.charSet);
        EXPECT_EQ(s.colour, c.colour);
        EXPECT_EQ(s.frame, c.frame);
        EXPECT_STREQ(s.font.lfFaceName, "Times New Roman");
        EXPECT_EQ(s.font.lfWidth, 0);
    }
}

TEST_F(TextStylesTest, SetDefaultsKeepsOtherFieldsAndFillsAShortList)
{
    CETextStyleMgr list;
    // The width is not one of the values SetDefaults writes, so 7 survives, while the height goes
    // from -99 back to -32. The seventh entry lies past the defaults and is left alone.
    list.ElementAt(2).font.lfWidth = 7;
    list.ElementAt(2).font.lfHeight = -99;
    list.Add(MakeStyle("Mine", -20));
    list.SetDefaults();
    EXPECT_EQ(list[2].font.lfWidth, 7);
    EXPECT_EQ(list[2].font.lfHeight, -32);
    EXPECT_EQ(list.GetSize(), 7);
    EXPECT_EQ(bvtest::Str(TextStyleName(list[6])), "Mine");

    // Only two defaults remain here; SetDefaults has to append the missing four, and entry 5 must
    // come back with its frame.
    list.SetSize(2);
    list.SetDefaults();
    ASSERT_EQ(list.GetSize(), 6);
    EXPECT_EQ(list[5].frame, 1u);
}

TEST_F(TextStylesTest, LookupsStayInsideTheList)
{
    CETextStyleMgr list;
    // Comparing addresses proves that GetStyle hands out the entry itself. Index 6 is one past the
    // end of a fresh list, and like -1 it falls back to entry 0.
    EXPECT_EQ(&list.GetStyle(3), &list[3]);
    EXPECT_EQ(&list.GetStyle(6), &list[0]);
    EXPECT_EQ(&list.GetStyle(-1), &list[0]);

    // With no entry 0 to fall back to, GetStyle still has to return something readable, a style of
    // zeros.
    CETextStyleMgr empty;
    empty.RemoveAll();
    EXPECT_EQ(empty.GetStyle(0).font.lfHeight, 0);
    EXPECT_EQ(empty.GetStyle(5).name[0], 0);
    EXPECT_EQ(empty.FindEqual(list[0]), -1);
    EXPECT_EQ(empty.FindByName("Default"), -1);
    // Copies from an empty list are zeroed styles.
    EXPECT_EQ(list.FindOrAdd(empty, 4), 6);
    // The zeroed style equals none of the six defaults, so FindOrAdd appended it at index 6.
    EXPECT_EQ(list[6].font.lfHeight, 0);
    EXPECT_EQ(empty.AddRecognitionStyle(14, false), 0);
    EXPECT_EQ(bvtest::Str(TextStyleName(empty[0])), "Recognition 14");
}

TEST_F(TextStylesTest, EqualityIgnoresWeightAndFindsByName)
{
    CETextStyleMgr list;
    tagETextStyle plain = MakeStyle("Plain", -14);
    // The list already holds the six defaults, so the plain style lands at index 6.
    const int nPlain = list.Add(plain);

    struct Case
    {
        const char* what;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*change)(tagETextStyle&);
        bool bEqual;
    };
    const Case cases[] = {
        {"weight", [](tagETextStyle& s) { s.font.lfWeight = 700; }, true},
        {"escapement", [](tagETextStyle& s) { s.font.lfEscapement = 90; }, true},
        {"strike-out", [](tagETextStyle& s) { s.font.lfStrikeOut = 1; }, true},
        {"charset", [](tagETextStyle& s) { s.font.lfCharSet = 2; }, true},
        {"bytes after the name", [](tagETextStyle& s) { s.name[40] = 'x'; }, true},
        {"height", [](tagETextStyle& s) { s.font.lfHeight = -15; }, false},
        {"width", [](tagETextStyle& s) { s.font.lfWidth = 3; }, false},
        {"italic", [](tagETextStyle& s) { s.font.lfItalic = 1; }, false},
        {"underline", [](tagETextStyle& s) { s.font.lfUnderline = 1; }, false},
        {"colour", [](tagETextStyle& s) { s.colour = 5; }, false},
        {"frame", [](tagETextStyle& s) { s.frame = 1; }, false},
        {"name", [](tagETextStyle& s) { s.name[0] = 'p'; }, false},
        {"face", [](tagETextStyle& s) { s.font.lfFaceName[0] = 'a'; }, false},
    };
    // Each round changes one field of a fresh copy. A field that counts for equality makes the
    // search fail with -1; one that does not still finds the original. The byte at name[40] lies
    // behind the terminator of "Plain", so the name comparison must stop at the terminator.
    for (const Case& c : cases) {
        tagETextStyle changed = plain;
        c.change(changed);
        EXPECT_EQ(list.FindEqual(changed), c.bEqual ? nPlain : -1) << c.what;
    }

    // A bold copy of a plain style is not added again.
    CETextStyleMgr other;
    // Weight plays no part in equality, so the bold copy at index 6 of the other list matches the
    // plain style here and the size stays 7.
    tagETextStyle bold = plain;
    bold.font.lfWeight = 700;
    const int nBold = other.Add(bold);
    EXPECT_EQ(list.FindOrAdd(other, nBold), nPlain);
    EXPECT_EQ(list.GetSize(), 7);
    // An index out of range takes the other list's entry 0.
    EXPECT_EQ(list.FindOrAdd(other, 99), 0);

    // The match is exact: " Title" is found only with its leading space.
    EXPECT_EQ(list.FindByName(" Title"), 2);
    EXPECT_EQ(list.FindByName("Title"), -1);
    EXPECT_EQ(list.FindByName("Plain"), nPlain);
}

// The target holds the six defaults and "Shared" at 6. From the source, the defaults map to
// themselves, "New" at 6 is appended as 7, and "Shared" at 7 is matched to the existing 6. Only
// one entry is added, giving 8.
TEST_F(TextStylesTest, MergeMapsEveryIndex)
{
    CETextStyleMgr target;
    target.Add(MakeStyle("Shared", -20));
    CETextStyleMgr source;
    source.Add(MakeStyle("New", -22));
    source.Add(MakeStyle("Shared", -20));
    std::map<std::int32_t, std::int32_t> map;
    target.MergeFrom(source, map);
    const std::map<std::int32_t, std::int32_t> expected = {{0, 0}, {1, 1}, {2, 2}, {3, 3},
                                                           {4, 4}, {5, 5}, {6, 7}, {7, 6}};
    EXPECT_EQ(map, expected);
    EXPECT_EQ(target.GetSize(), 8);
}

TEST_F(TextStylesTest, RecognitionStylesByHeightAndItalic)
{
    // The height argument is positive and stored negated, 12 as -12. The search starts after the
    // six defaults, otherwise (12, true) would return 4 instead of 6, and (16, false) would return
    // 0, whose height is -16 without italics.
    CETextStyleMgr list;
    const int nItalic = list.AddRecognitionStyle(12, true);
    EXPECT_EQ(nItalic, 6);
    EXPECT_EQ(bvtest::Str(TextStyleName(list[6])), "Recognition 12");
    EXPECT_EQ(list[6].font.lfHeight, -12);
    EXPECT_STREQ(list[6].font.lfFaceName, "Times New Roman");
    EXPECT_EQ(list.FindRecognitionStyle(12, true), nItalic);
    EXPECT_EQ(list.FindRecognitionStyle(12, false), -1);
    // The defaults below 6 never count: style 4 has height -12 and is italic.
    EXPECT_EQ(list.FindRecognitionStyle(16, false), -1);
    const int nPlain = list.AddRecognitionStyle(12, false);
    EXPECT_EQ(list.FindRecognitionStyle(12, false), nPlain);
    // Italic is compared as zero or not zero, so a stored 2 still counts as italic.
    list.ElementAt(nItalic).font.lfItalic = 2;
    EXPECT_EQ(list.FindRecognitionStyle(12, true), nItalic);
}

TEST_F(TextStylesTest, EnfFormRoundTrips)
{
    CETextStyleMgr list;
    // Nearly every field gets a value other than zero, so one that is dropped on the way would
    // read back as zero and show. Character set and italic are covered by the defaults, some of
    // which have them set to 1. The name is not pure ASCII on purpose.
    tagETextStyle odd = MakeStyle("Überschrift", -40, "DejaVu Sans");
    odd.font.lfWidth = 3;
    odd.font.lfEscapement = -4;
    odd.font.lfOrientation = 5;
    odd.font.lfWeight = 600;
    odd.font.lfUnderline = 1;
    odd.font.lfStrikeOut = 1;
    odd.font.lfOutPrecision = 3;
    odd.font.lfClipPrecision = 4;
    odd.font.lfQuality = 5;
    odd.font.lfPitchAndFamily = 0x22;
    odd.colour = 0x123456;
    odd.frame = 5;
    list.Add(odd);

    EnfStreamWriter writer;
    list.WriteEnf(writer);
    auto reader = EnfStreamReader::FromWriter(writer);
    CETextStyleMgr read;
    // A new list starts with six defaults; clearing it makes sure that all seven entries come from
    // the stream.
    read.RemoveAll();
    ASSERT_TRUE(read.ReadEnf(*reader));
    // Reading must use up exactly what was written, or whatever follows the list in a stream would
    // be read from the wrong place.
    EXPECT_TRUE(reader->AtEnd());
    ASSERT_EQ(read.GetSize(), 7);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        // Comparing the encoded records covers all stored fields at once and leaves out bytes in
        // memory that are not stored.
        std::uint8_t a[kTextStyleRecordSize];
        std::uint8_t b[kTextStyleRecordSize];
        EncodeTextStyle(list[i], a);
        EncodeTextStyle(read[i], b);
        EXPECT_EQ(std::memcmp(a, b, sizeof(a)), 0);
    }
}

// The ENF form of a list of n styles named "S<i>".
EnfStreamWriter* WriteNamedStyles(EnfStreamWriter& writer, int n)
{
    CETextStyleMgr list;
    // Without this the six defaults would come before "S0" and the stored count would be n + 6.
    list.RemoveAll();
    for (int i = 0; i < n; ++i)
        list.Add(MakeStyle(("S" + std::to_string(i)).c_str(), -10 - i));
    list.WriteEnf(writer);
    return &writer;
}

// In a stream of version 585 the list has no rehearsal style of its own, so ReadEnf puts one in at
// index 5. Entries from 5 on move up by one: "S5" ends at index 6. A list shorter than five is
// first filled with nameless entries, so that the style still lands at 5.
TEST_F(TextStylesTest, OlderStreamsGetTheRehearsalStyle)
{
    struct Case
    {
        int nStored;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {8, {"S0", "S1", "S2", "S3", "S4", " Rehearsal Marks", "S5", "S6", "S7"}},
        {6, {"S0", "S1", "S2", "S3", "S4", " Rehearsal Marks", "S5"}},
        {5, {"S0", "S1", "S2", "S3", "S4", " Rehearsal Marks"}},
        {2, {"S0", "S1", "", "", "", " Rehearsal Marks"}},
        {0, {"", "", "", "", "", " Rehearsal Marks"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nStored);
        EnfStreamWriter writer;
        WriteNamedStyles(writer, c.nStored);
        auto reader = EnfStreamReader::FromWriter(writer);
        // The version has to be set before ReadEnf, which decides by it whether to insert the
        // style.
        reader->SetVersion(585);
        CETextStyleMgr list;
        ASSERT_TRUE(list.ReadEnf(*reader));
        // Has to be an ASSERT, because the loop below indexes names by the size of the list.
        ASSERT_EQ(list.GetSize(), static_cast<int>(c.names.size()));
        for (int i = 0; i < list.GetSize(); ++i)
            EXPECT_EQ(bvtest::Str(TextStyleName(list[i])), c.names[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(list[5].frame, 1u);
        EXPECT_EQ(list[5].font.lfWeight, 700);
        EXPECT_STREQ(list[5].font.lfFaceName, "Times New Roman");
    }
    // The current version reads the list as stored.
    EnfStreamWriter writer;
    // Here the reader keeps its own version, so eight stored styles stay eight.
    WriteNamedStyles(writer, 8);
    auto reader = EnfStreamReader::FromWriter(writer);
    CETextStyleMgr list;
    ASSERT_TRUE(list.ReadEnf(*reader));
    EXPECT_EQ(list.GetSize(), 8);
}

TEST_F(TextStylesTest, CorruptCountsFailWithoutAllocating)
{
    // The counts are one that becomes -1 as a signed 32-bit number, the largest positive one, and
    // one just a single style more than the data holds.
    for (std::uint32_t nCount : {0xFFFFFFFFu, 0x7FFFFFFFu, 3u}) {
        SCOPED_TRACE(nCount);
        // The count is written by hand, since WriteEnf would store the true number of styles.
        EnfStreamWriter writer;
        writer.WriteU32(nCount);
        // Two styles' worth of data for a larger count.
        CETextStyleMgr two;
        two.SetSize(2);
        two.WriteStyleEnf(writer, 0);
        two.WriteStyleEnf(writer, 1);
        auto reader = EnfStreamReader::FromWriter(writer);
        CETextStyleMgr list;
        EXPECT_FALSE(list.ReadEnf(*reader));
        EXPECT_TRUE(reader->HasError());
    }
    // A stream cut short.
    const std::uint8_t bytes[] = {0, 0};
    // Two bytes are not even enough for the four-byte count.
    auto reader = EnfStreamReader::FromBytes(bytes, sizeof(bytes));
    CETextStyleMgr list;
    EXPECT_FALSE(list.ReadEnf(*reader));
}

// The library file lives in a folder of its own for every test.
class TextStyleLibraryTest : public TextStylesTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldXdg = qgetenv("XDG_DATA_HOME");
        // Kept apart from the value, because an unset variable and an empty one both give an empty
        // QByteArray, and TearDown must restore the right one.
        m_bHadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
        // Other fixtures of this binary turn the test locations on.
        QStandardPaths::setTestModeEnabled(false);
        m_path = CETextStyleLib::GetLibraryPath().ToQString();
        // Stops the test before it can touch a library outside the temporary folder.
        ASSERT_TRUE(m_path.startsWith(m_dir.path())) << m_path.toStdString();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(m_path).absolutePath()));
    }
    void TearDown() override
    {
        if (m_bHadXdg)
            qputenv("XDG_DATA_HOME", m_oldXdg);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    // Four bytes of magic, then four version bytes whose last one is 1. Header(0, 1) gives the
    // same bytes in reverse, 1 0 0 0.
    static QByteArray Header(std::uint8_t version3 = 1, std::uint8_t version0 = 0)
    {
        QByteArray bytes("STSL", 4);
        bytes += static_cast<char>(version0);
        bytes += '\0';
        bytes += '\0';
        bytes += static_cast<char>(version3);
        return bytes;
    }
    static QByteArray Record(const tagETextStyle& style)
    {
        std::uint8_t bytes[kTextStyleRecordSize];
        EncodeTextStyle(style, bytes);
        return QByteArray(reinterpret_cast<const char*>(bytes), kTextStyleRecordSize);
    }
    QStringList FolderEntries() const
    {
        // Hidden files are listed too, so that a temporary file left by a save is noticed.
        return QDir(QFileInfo(m_path).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    }

    bvtest::ScopedGuiApp m_app;
    QTemporaryDir m_dir;
    QString m_path;
    QByteArray m_oldXdg;
    bool m_bHadXdg = false;
};

TEST_F(TextStyleLibraryTest, SavedFileIsLittleEndian)
{
    {
        CETextStyleLib lib;
        // The constructor has already tried to load, and in the fresh folder there is nothing to
        // find.
        EXPECT_EQ(lib.GetSize(), 0);
        tagETextStyle style = MakeStyle("Big", -0x123456);
        style.colour = 0xAABBCC;
        lib.Add(style);
        ASSERT_TRUE(lib.Save());
    }
    const QByteArray bytes = bvtest::ReadBytes(m_path);
    ASSERT_EQ(bytes.size(), 8 + kTextStyleRecordSize);
    EXPECT_EQ(bytes.left(8), Header());
    // Offsets count from the start of the first record, behind the eight header bytes.
    const auto at = [&](int n) { return static_cast<std::uint8_t>(bytes[8 + n]); };
    // -0x123456 is FF ED CB AA, least significant byte first.
    EXPECT_EQ(at(64), 0xAA);
    EXPECT_EQ(at(65), 0xCB);
    EXPECT_EQ(at(66), 0xED);
    EXPECT_EQ(at(67), 0xFF);
    // The colour 0xAABBCC is stored as CC BB AA from offset 348.
    EXPECT_EQ(at(348), 0xCC);
    EXPECT_EQ(at(350), 0xAA);
    EXPECT_EQ(bytes.mid(8, 4), QByteArray("Big\0", 4));
    EXPECT_EQ(bytes.mid(8 + 92, 6), QByteArray("Arial\0", 6));
}

// Load accepts a file only with the right magic and version bytes. A cut-off last record makes the
// result false, yet the whole records before it are kept.
TEST_F(TextStyleLibraryTest, LoadResults)
{
    const tagETextStyle a = MakeStyle("A", -10);
    const tagETextStyle b = MakeStyle("B", -20);
    struct Case
    {
        const char* what;
        QByteArray bytes;
        int nStyles;
        bool bResult;
    };
    const Case cases[] = {
        {"header only", Header(), 0, true},
        {"two records", Header() + Record(a) + Record(b), 2, true},
        {"two records and a partial one", Header() + Record(a) + Record(b) + QByteArray(100, 'x'), 2, false},
        {"version bytes reversed", Header(0, 1) + Record(a), 0, false},
        {"foreign magic", QByteArray("STSX\0\0\0\1", 8) + Record(a), 0, false},
        {"short header", QByteArray("STSL\0\0", 6), 0, false},
        {"empty file", QByteArray(), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(bvtest::WriteBytes(m_path, c.bytes));
        CETextStyleLib lib;
        // The constructor has already loaded the file; clearing the list lets the size below show
        // what this Load call brought in.
        lib.RemoveAll();
        EXPECT_EQ(lib.Load(), c.bResult);
        ASSERT_EQ(lib.GetSize(), c.nStyles);
        if (c.nStyles == 2) {
            EXPECT_EQ(bvtest::Str(TextStyleName(lib[1])), "B");
            EXPECT_EQ(lib[1].font.lfHeight, -20);
        }
        // The destructor writes the library back.
    }
    // The last library written back the empty list.
    EXPECT_EQ(bvtest::ReadBytes(m_path), Header());

    QFile::remove(m_path);
    CETextStyleLib none;
    EXPECT_FALSE(none.Load());
    EXPECT_EQ(none.GetSize(), 0);
}

TEST_F(TextStyleLibraryTest, ChangesReachTheFileWhenTheLibraryGoes)
{
    {
        // Save is not called anywhere in this test: the end of each scope writes the file and the
        // next constructor reads it.
        CETextStyleLib lib;
        lib.Add(MakeStyle("Kept", -11));
    }
    {
        CETextStyleLib lib;
        ASSERT_EQ(lib.GetSize(), 1);
        EXPECT_EQ(bvtest::Str(TextStyleName(lib[0])), "Kept");
        lib.Add(MakeStyle("Second", -12));
    }
    CETextStyleLib lib;
    EXPECT_EQ(lib.GetSize(), 2);
}

TEST_F(TextStyleLibraryTest, SecondLocationIsTheProgramFolderNeverTheCurrentFolder)
{
    const QString program = CETextStyleLib::GetProgramFolderPath().ToQString();
    EXPECT_EQ(program, QCoreApplication::applicationDirPath() + "/Brevstyl.tsl");
    EXPECT_TRUE(QFileInfo(program).isAbsolute());
    // Load would find a library there and the expectations at the end would fail for the wrong
    // reason.
    ASSERT_FALSE(QFileInfo::exists(program)) << "a library beside the test program spoils this test";

    // A library in the current folder is not read.
    QTemporaryDir cwd;
    ASSERT_TRUE(bvtest::WriteBytes(cwd.filePath("Brevstyl.tsl"), Header() + Record(MakeStyle("Here", -9))));
    const QString oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwd.path()));
    QFile::remove(m_path);
    // Both start with values that the expectations reject. They outlive the library, so that the
    // old folder is restored before anything is checked.
    bool bLoaded = true;
    int nSize = -1;
    {
        CETextStyleLib lib;
        lib.RemoveAll();
        bLoaded = lib.Load();
        nSize = lib.GetSize();
    }
    QDir::setCurrent(oldCwd);
    EXPECT_FALSE(bLoaded);
    EXPECT_EQ(nSize, 0);
}

TEST_F(TextStyleLibraryTest, AFailedWriteLeavesTheOldFile)
{
    const QByteArray old = Header() + Record(MakeStyle("Old", -10));
    ASSERT_TRUE(bvtest::WriteBytes(m_path, old));
    // Output still buffered would be copied into the child by fork and could appear twice.
    std::fflush(nullptr);

    // The file size limit cannot be raised again by an ordinary process, so it is set in a child
    // that ends with the test.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The disk is "full" past 1 KiB for this process.
        std::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit returns an error instead of killing the
        // process. The old style and the twenty new ones take more than 350 bytes each, well over
        // 1024 in all.
        struct rlimit limit {1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto* pLib = new CETextStyleLib; // never destroyed: _exit skips the saving destructor
        for (int i = 0; i < 20; ++i)
            pLib->Add(MakeStyle("New", -20 - i));
        ::_exit(pLib->Save() ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code to judge. Code 0 means that Save reported the
    // failure, 3 that it claimed success.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save reported success";
    EXPECT_EQ(bvtest::ReadBytes(m_path), old);
    // The failed save must not leave a half-written file beside the library.
    EXPECT_EQ(FolderEntries(), QStringList{"Brevstyl.tsl"});
}

} // namespace
} // namespace bv
