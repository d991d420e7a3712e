/*
 * Runs the Win32-style file, time, temporary-name and clipboard functions and pins down their
 * return values and what they leave in output arguments on failure. The wildcard table needs no
 * disk; the folder tests work on real files in a temporary directory owned by their fixture. The
 * temporary-name fixture builds on that one and also redirects TMPDIR and the application name,
 * which belong to the whole process and are put back afterwards. The first clipboard test needs a
 * process without an application object, so the later ones create theirs only for their own scope.
 */
#include "WinApi/FileFunctions.h"

#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------
// Wildcards

struct FileFnSpecCase
{
    // Either string may be null; the last two rows of the table expect no match then.
    const char* name;
    const char* pattern;
    bool match;
};

void PrintTo(const FileFnSpecCase& c, std::ostream* os)
{
    *os << '"' << c.name << "\" ~ \"" << c.pattern << '"';
}

class FileFnMatchSpec : public ::testing::TestWithParam<FileFnSpecCase>
{
};

TEST_P(FileFnMatchSpec, Table)
{
    const FileFnSpecCase& c = GetParam();
    EXPECT_EQ(bv::MatchFileSpec(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

// Matching is case-sensitive and covers the whole name. A question mark stands for one character
// in "a?c", but straight after a star it matches only a real question mark: "*?" accepts "a?" and
// refuses "abc". The names "." and ".." match nothing, not even themselves as a pattern. "*.*"
// needs a real dot, so "ab" fails, and a lone star accepts even an empty name.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileFnMatchSpec,
    ::testing::Values(FileFnSpecCase{"score.enf", "*.enf", true}, FileFnSpecCase{"score.enf.bak", "*.enf", false},
                      FileFnSpecCase{"abc", "a?c", true}, FileFnSpecCase{"abc", "*?", false},
                      FileFnSpecCase{"a?", "*?", true}, FileFnSpecCase{"abc", "abc", true},
                      FileFnSpecCase{"abc", "ABC", false}, FileFnSpecCase{"abc", "ab", false},
                      FileFnSpecCase{"ab", "abc", false}, FileFnSpecCase{"abc", "abc*", true},
                      FileFnSpecCase{"abc", "a**c", true}, FileFnSpecCase{"abc", "*", true},
                      FileFnSpecCase{".", "*", false}, FileFnSpecCase{"..", "*", false},
                      FileFnSpecCase{"..", "..", false}, FileFnSpecCase{"a.", "*.", false},
                      FileFnSpecCase{"a.b", "*.*", true}, FileFnSpecCase{"ab", "*.*", false},
                      FileFnSpecCase{"aXbXc", "*X*X*", true}, FileFnSpecCase{"aaab", "*ab", true},
                      FileFnSpecCase{"a.enf", "*.ENF", false}, FileFnSpecCase{"abc", "", false},
                      FileFnSpecCase{"", "*", true}, FileFnSpecCase{"x", nullptr, false},
                      FileFnSpecCase{nullptr, "*", false}));

// ---------------------------------------------------------------------------
// A folder of files

class FileFnFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp keeps the test body from running without a folder.
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path().toStdString();
    }

    std::string Path(const std::string& name) const { return m_root + "/" + name; }

    void Write(const std::string& name, const QByteArray& bytes) const
    {
        QFile f(QString::fromStdString(Path(name)));
        // A failed assertion leaves only this helper: the test is marked as failed but carries on.
        // The file is closed when f goes out of scope, so the bytes are on disk when the helper
        // returns.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    std::vector<std::string> FindAll(const std::string& pattern) const
    {
        std::vector<std::string> names;
        bv::WIN32_FIND_DATAA data{};
        // The first match comes with the handle itself, so the loop below stores a name before it
        // asks for the next one. A failed search has no handle to close and gives an empty list.
        bv::HANDLE h = bv::FindFirstFileA(Path(pattern).c_str(), &data);
        if (h == bv::INVALID_HANDLE_VALUE)
            return names;
        do
            names.emplace_back(data.cFileName);
        while (bv::FindNextFileA(h, &data));
        EXPECT_EQ(bv::FindClose(h), 1);
        return names;
    }

    // Removes the folder and its contents when the fixture is destroyed, after each test.
    QTemporaryDir m_dir;
    std::string m_root;
};

TEST_F(FileFnFolder, FindReportsMatchingEntriesInNameOrder)
{
    Write("a.enf", "12345");
    Write("B.ENF", "x");
    Write("c.txt", "x");
    Write(".hidden.enf", "x");
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("sub"));

    // B.ENF is missing because case counts, and .hidden.enf is missing although the pattern fits
    // its name.
    EXPECT_EQ(FindAll("*.enf"), (std::vector<std::string>{"a.enf"}));
    // The order ignores case: by byte value B.ENF would come before a.enf. The hidden file is left
    // out here too, and the folder is listed among the files.
    EXPECT_EQ(FindAll("*"), (std::vector<std::string>{"a.enf", "B.ENF", "c.txt", "sub"}));
    EXPECT_TRUE(FindAll("*.mid").empty());

    bv::WIN32_FIND_DATAA data{};
    bv::HANDLE h = bv::FindFirstFileA(Path("a.*").c_str(), &data);
    ASSERT_NE(h, bv::INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "a.enf");
    EXPECT_EQ(data.nFileSize, 5u);
    EXPECT_EQ(data.dwFileAttributes, bv::FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(data.dwReserved, 0u);
    EXPECT_EQ(data.cAlternateFileName[0], '\0');
    const QFileInfo info(QString::fromStdString(Path("a.enf")));
    // Compared in UTC, the form in which the find functions report times.
    EXPECT_EQ(data.ftLastWriteTime, info.lastModified().toUTC());
    EXPECT_EQ(data.ftLastWriteTime.timeSpec(), Qt::UTC);
    // Running out of matches does not close the handle; FindClose is still needed.
    EXPECT_EQ(bv::FindNextFileA(h, &data), 0);
    bv::FindClose(h);

    h = bv::FindFirstFileA(Path("s*").c_str(), &data);
    ASSERT_NE(h, bv::INVALID_HANDLE_VALUE);
    // Masked so that other attribute bits on the folder would not matter.
    EXPECT_EQ(data.dwFileAttributes & bv::FILE_ATTRIBUTE_DIRECTORY, bv::FILE_ATTRIBUTE_DIRECTORY);
    bv::FindClose(h);
}

TEST_F(FileFnFolder, FindRefusesBadArguments)
{
    bv::WIN32_FIND_DATAA data{};
    // The pattern must contain a slash; a bare name is not looked up in the current folder.
    EXPECT_EQ(bv::FindFirstFileA("no-slash-here", &data), bv::INVALID_HANDLE_VALUE);
    EXPECT_EQ(bv::FindFirstFileA(nullptr, &data), bv::INVALID_HANDLE_VALUE);
    EXPECT_EQ(bv::FindFirstFileA(Path("missing/*").c_str(), &data), bv::INVALID_HANDLE_VALUE);
    // Null and INVALID_HANDLE_VALUE both count as no handle, so the result of a failed search can
    // be passed on and simply fails again.
    EXPECT_EQ(bv::FindNextFileA(nullptr, &data), 0);
    EXPECT_EQ(bv::FindNextFileA(bv::INVALID_HANDLE_VALUE, &data), 0);
    EXPECT_EQ(bv::FindClose(nullptr), 0);
    EXPECT_EQ(bv::FindClose(bv::INVALID_HANDLE_VALUE), 0);
}

TEST_F(FileFnFolder, FindPassesOverEntriesThatVanished)
{
    Write("a", "x");
    Write("b", "x");
    Write("c", "x");
    bv::WIN32_FIND_DATAA data{};
    bv::HANDLE h = bv::FindFirstFileA(Path("*").c_str(), &data);
    ASSERT_NE(h, bv::INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "a");
    // Removed while the search is open, after "a" has been delivered. The next call must go on to
    // "c" instead of reporting "b" or ending early.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(Path("b"))));
    ASSERT_EQ(bv::FindNextFileA(h, &data), 1);
    EXPECT_STREQ(data.cFileName, "c");
    EXPECT_EQ(bv::FindNextFileA(h, &data), 0);
    bv::FindClose(h);
}

TEST_F(FileFnFolder, LongPathsWork)
{
    // Folder paths beyond 260 bytes are not refused.
    std::string deep = m_root;
    // Each level adds a slash and 50 letters, so six levels add 306 bytes and the path passes 300
    // whatever the root is. Each single name stays short enough for common file systems.
    for (int i = 0; i < 6; ++i)
        deep += "/" + std::string(50, char('a' + i));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(deep)));
    ASSERT_GT(deep.size(), 300u);
    {
        QFile f(QString::fromStdString(deep + "/long.enf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    bv::WIN32_FIND_DATAA data{};
    bv::HANDLE h = bv::FindFirstFileA((deep + "/*.enf").c_str(), &data);
    ASSERT_NE(h, bv::INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "long.enf");
    bv::FindClose(h);
    EXPECT_EQ(bv::GetFileAttributesA((deep + "/long.enf").c_str()), 0u);
    EXPECT_EQ(bv::CreateDirectoryA((deep + "/more").c_str()), 1);

    // The buffer is larger than MAX_PATH, so its size is passed explicitly. The non-zero filling
    // means that the terminator has to come from the function.
    std::vector<char> name(1024, '\x7f');
    ASSERT_EQ(bv::GetTempFileNameA(deep.c_str(), "tmp", 0, name.data(), static_cast<bv::DWORD>(name.size())), 1u);
    EXPECT_TRUE(QFileInfo::exists(QString::fromUtf8(name.data())));
    EXPECT_GT(std::strlen(name.data()), 300u);
}

TEST_F(FileFnFolder, AttributesOfMissingWritableAndReadOnly)
{
    Write("rw", "x");
    Write("ro", "x");
    // Takes the write permission from everyone, the owner included.
    ASSERT_EQ(::chmod(Path("ro").c_str(), 0444), 0);
    EXPECT_EQ(bv::GetFileAttributesA(Path("missing").c_str()), bv::INVALID_FILE_ATTRIBUTES);
    // A plain writable file gives 0 here, while the find functions report FILE_ATTRIBUTE_NORMAL
    // for one.
    EXPECT_EQ(bv::GetFileAttributesA(Path("rw").c_str()), 0u);
    EXPECT_EQ(bv::GetFileAttributesA(Path("ro").c_str()), bv::FILE_ATTRIBUTE_READONLY);
    // A folder gives 0 as well, without the directory bit, so this call tells whether a path
    // exists but not whether it is a folder.
    EXPECT_EQ(bv::GetFileAttributesA(m_root.c_str()), 0u);
    EXPECT_EQ(bv::GetFileAttributesA(nullptr), bv::INVALID_FILE_ATTRIBUTES);
}

TEST_F(FileFnFolder, FileSizeKeepsThePosition)
{
    Write("ten", "0123456789");
    std::FILE* f = std::fopen(Path("ten").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Moves off the start so that a size found by seeking must also restore the position.
    ASSERT_EQ(std::fseek(f, 3, SEEK_SET), 0);
    bv::DWORD high = 77;
    EXPECT_EQ(bv::GetFileSize(f, &high), 10u);
    // The high part is cleared on success and, as checked below, on failure too.
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(std::ftell(f), 3);
    EXPECT_EQ(bv::GetFileSize(f, nullptr), 10u);
    std::fclose(f);
    high = 77;
    EXPECT_EQ(bv::GetFileSize(nullptr, &high), bv::INVALID_FILE_SIZE);
    EXPECT_EQ(high, 0u);
}

TEST_F(FileFnFolder, FileTimeOfExistingAndMissingPaths)
{
    Write("t", "x");
    bv::FILETIME created, accessed, written;
    ASSERT_EQ(bv::GetFileTime(Path("t").c_str(), &created, &accessed, &written), 1);
    const QFileInfo info(QString::fromStdString(Path("t")));
    EXPECT_EQ(written, info.lastModified().toUTC());
    EXPECT_TRUE(created.isValid());
    EXPECT_TRUE(accessed.isValid());
    // Null outputs are skipped, so a caller can ask for just one of the times.
    EXPECT_EQ(bv::GetFileTime(Path("t").c_str(), nullptr, nullptr, &written), 1);

    // A recognisable date shows that a missing path returns 0 without writing to the output.
    bv::FILETIME untouched = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    EXPECT_EQ(bv::GetFileTime(Path("missing").c_str(), &untouched, nullptr, nullptr), 0);
    EXPECT_EQ(untouched, QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC));
}

TEST(FileFnTime, SystemTimeFields)
{
    // 10 March 2024 was a Sunday. Qt numbers Sunday as 7 while SYSTEMTIME uses 0, so the
    // conversion has to wrap it; Saturday is 6 in both.
    const bv::FILETIME sunday(QDate(2024, 3, 10), QTime(13, 14, 15, 16), Qt::UTC);
    bv::SYSTEMTIME st{};
    ASSERT_EQ(bv::FileTimeToSystemTime(&sunday, &st), 1);
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDayOfWeek, 0);
    EXPECT_EQ(st.wDay, 10);
    EXPECT_EQ(st.wHour, 13);
    EXPECT_EQ(st.wMinute, 14);
    EXPECT_EQ(st.wSecond, 15);
    EXPECT_EQ(st.wMilliseconds, 16);
    const bv::FILETIME saturday(QDate(2024, 3, 9), QTime(0, 0), Qt::UTC);
    ASSERT_EQ(bv::FileTimeToSystemTime(&saturday, &st), 1);
    EXPECT_EQ(st.wDayOfWeek, 6);
    EXPECT_EQ(bv::FileTimeToSystemTime(nullptr, &st), 0);
    EXPECT_EQ(bv::FileTimeToSystemTime(&sunday, nullptr), 0);

    bv::FILETIME local;
    ASSERT_EQ(bv::FileTimeToLocalFileTime(&sunday, &local), 1);
    // QDateTime compares moments in time, so the converted value equals its source in any time
    // zone. Only the time spec checked next shows that a conversion took place.
    EXPECT_EQ(local, sunday);
    EXPECT_EQ(local.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(bv::FileTimeToLocalFileTime(nullptr, &local), 0);
}

TEST_F(FileFnFolder, CreateAndDeleteReportWhatHappened)
{
    EXPECT_EQ(bv::CreateDirectoryA(Path("new").c_str()), 1);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(Path("new"))).isDir());
    // An existing folder counts as a failure, so 0 does not mean that the folder is absent.
    EXPECT_EQ(bv::CreateDirectoryA(Path("new").c_str()), 0);
    // Missing parent folders are not created along the way.
    EXPECT_EQ(bv::CreateDirectoryA(Path("no/parent").c_str()), 0);
    EXPECT_EQ(bv::CreateDirectoryA(nullptr), 0);

    Write("gone", "x");
    EXPECT_EQ(bv::DeleteFileA(Path("gone").c_str()), 1);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("gone"))));
    EXPECT_EQ(bv::DeleteFileA(Path("gone").c_str()), 0);
    EXPECT_EQ(bv::DeleteFileA(nullptr), 0);
    // A folder is not a file: it stays.
    EXPECT_EQ(bv::DeleteFileA(Path("new").c_str()), 0);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(Path("new"))).isDir());
}

TEST_F(FileFnFolder, DeleteRaisesOtherFailures)
{
    // A file used as a folder is neither a deleted file nor a missing one.
    Write("plain", "x");
    // A return of 0 covers a missing file, a null name and a folder; other failures like this one
    // reach the caller as an exception.
    EXPECT_THROW(bv::DeleteFileA(Path("plain/child").c_str()), std::filesystem::filesystem_error);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(Path("plain"))));
}

// ---------------------------------------------------------------------------
// Temporary names and folders

class FileFnTemp : public FileFnFolder
{
protected:
    void SetUp() override
    {
        // Must come first, because the folder it prepares becomes TMPDIR below.
        FileFnFolder::SetUp();
        // Remembered apart from the value, since qgetenv gives an empty result both for an unset
        // variable and for an empty one.
        m_hadTmp = qEnvironmentVariableIsSet("TMPDIR");
        m_oldTmp = qgetenv("TMPDIR");
        m_oldApp = QCoreApplication::applicationName();
        qputenv("TMPDIR", m_dir.path().toUtf8());
        // The application name becomes the last part of the temporary path.
        QCoreApplication::setApplicationName(QStringLiteral("FileFnApp"));
    }
    void TearDown() override
    {
        // Puts back an unset variable as unset; an empty TMPDIR would be a different state for
        // later tests.
        if (m_hadTmp)
            qputenv("TMPDIR", m_oldTmp);
        else
            qunsetenv("TMPDIR");
        QCoreApplication::setApplicationName(m_oldApp);
    }

    bool m_hadTmp = false;
    QByteArray m_oldTmp;
    QString m_oldApp;
};

TEST_F(FileFnTemp, TempPathIsAPrivateFolderOfTheApplication)
{
    char buffer[bv::MAX_PATH];
    const bv::DWORD n = bv::GetTempPathA(sizeof(buffer), buffer);
    // Both sides are compared as canonical paths, because the temporary folder may be reached
    // through a symbolic link, as is usual on macOS.
    const std::string expected = QDir(m_dir.path()).canonicalPath().toStdString() + "/FileFnApp";
    ASSERT_GT(n, 0u);
    EXPECT_EQ(QDir(QString::fromUtf8(buffer)).canonicalPath().toStdString(), expected);
    // The result is the length without the terminator.
    EXPECT_EQ(n, std::strlen(buffer));
    struct stat st;
    // lstat does not follow links, so a link placed where the folder belongs would fail the
    // directory check.
    ASSERT_EQ(::lstat(buffer, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask keeps the permission bits, and 0700 leaves access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Too small a buffer gives nothing rather than a cut path.
    char small[8] = "xxxxxxx";
    EXPECT_EQ(bv::GetTempPathA(sizeof(small), small), 0u);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(bv::GetTempPathA(0, nullptr), 0u);
}

TEST_F(FileFnTemp, TempPathAvoidsAFolderOthersCanWrite)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("FileFnApp"));
    // Set with chmod because the umask would reduce the mode given to a newly made folder. A
    // folder that others can write to must not be used, even though it has the right name.
    ASSERT_EQ(::chmod(Path("FileFnApp").c_str(), 0777), 0);
    char buffer[bv::MAX_PATH];
    ASSERT_GT(bv::GetTempPathA(sizeof(buffer), buffer), 0u);
    const std::string got(buffer);
    EXPECT_NE(got, Path("FileFnApp"));
    // The fallback adds the effective user id: for user 501 the folder is FileFnApp-501.
    EXPECT_EQ(got, Path("FileFnApp-" + std::to_string(::geteuid())));
    struct stat st;
    ASSERT_EQ(::lstat(buffer, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(FileFnTemp, TempFileNamesCountUpAndAreCreatedExclusively)
{
    char first[bv::MAX_PATH];
    char second[bv::MAX_PATH];
    ASSERT_EQ(bv::GetTempFileNameA(m_root.c_str(), "tmp", 0, first), 1u);
    ASSERT_EQ(bv::GetTempFileNameA(m_root.c_str(), "tmp", 0, second), 1u);
    // A name is the prefix, a counter, an underscore and a second number, such as tmp7_123. The
    // folder path is escaped because it may contain characters that mean something in a pattern.
    const QRegularExpression shape(QStringLiteral("^%1/tmp(\\d+)_(\\d+)$")
                                       .arg(QRegularExpression::escape(m_dir.path())));
    const auto m1 = shape.match(QString::fromUtf8(first));
    const auto m2 = shape.match(QString::fromUtf8(second));
    ASSERT_TRUE(m1.hasMatch()) << first;
    ASSERT_TRUE(m2.hasMatch()) << second;
    // Only the counter can be predicted: tmp7 is followed by tmp8, whatever numbers come after the
    // underscore.
    EXPECT_EQ(m2.captured(1).toInt(), m1.captured(1).toInt() + 1);
    // The names are reserved: the files exist, private to the user.
    struct stat st;
    ASSERT_EQ(::lstat(first, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Masks the bits for group and others, none of which may be set.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_TRUE(QFileInfo::exists(QString::fromUtf8(second)));
}

TEST_F(FileFnTemp, UniqueNumberDrawsTheSameValueAndSkipsTakenNames)
{
    char first[bv::MAX_PATH];
    char second[bv::MAX_PATH];
    // The same non-zero number is passed twice. The part after the underscore repeats and the
    // counter keeps the names apart, as in u5_99 and u6_99.
    ASSERT_EQ(bv::GetTempFileNameA(m_root.c_str(), "u", 1234, first), 1u);
    ASSERT_EQ(bv::GetTempFileNameA(m_root.c_str(), "u", 1234, second), 1u);
    const std::string a(first), b(second);
    EXPECT_NE(a, b);
    // Searches from the end, since the folder path may contain underscores of its own.
    EXPECT_EQ(a.substr(a.rfind('_')), b.substr(b.rfind('_')));
}

TEST_F(FileFnTemp, TempFileNameLeavesTheProgramsGeneratorAlone)
{
    // Records two values of the sequence, then restarts it from the same seed and makes temporary
    // names between the first and the second. If the function drew from or reseeded the C
    // generator, the second value would differ.
    std::srand(4242);
    const int expected1 = std::rand();
    const int expected2 = std::rand();
    std::srand(4242);
    const int got1 = std::rand();
    char name[bv::MAX_PATH];
    ASSERT_EQ(bv::GetTempFileNameA(m_root.c_str(), "g", 0, name), 1u);
    // Repeated with a non-zero number, because that case derives its second part from the number
    // passed.
    ASSERT_EQ(bv::GetTempFileNameA(m_root.c_str(), "g", 7, name), 1u);
    const int got2 = std::rand();
    EXPECT_EQ(got1, expected1);
    EXPECT_EQ(got2, expected2);
}

TEST_F(FileFnTemp, TempFileNameIsBoundedByTheBuffer)
{
    char small[12];
    // Filled so that the empty string on failure must have been written. Twelve bytes cannot hold
    // the folder path plus a name.
    std::memset(small, 'x', sizeof(small));
    EXPECT_EQ(bv::GetTempFileNameA(m_root.c_str(), "tmp", 0, small, sizeof(small)), 0u);
    EXPECT_EQ(small[0], '\0');
    char name[bv::MAX_PATH];
    // A missing folder is an error; it is not created for the caller.
    EXPECT_EQ(bv::GetTempFileNameA(Path("missing-folder").c_str(), "tmp", 0, name), 0u);
    EXPECT_EQ(bv::GetTempFileNameA(nullptr, "tmp", 0, name), 0u);
    EXPECT_EQ(bv::GetTempFileNameA(m_root.c_str(), "tmp", 0, nullptr), 0u);
}

// ---------------------------------------------------------------------------
// Module name and shell

TEST(FileFnShell, ModuleFileNameIsNotAvailable)
{
    // The variable is saved and removed so that the output checked here does not depend on the
    // environment the tests are started in.
    const bool had = qEnvironmentVariableIsSet("BV_NOT_IMPLEMENTED");
    const QByteArray old = qgetenv("BV_NOT_IMPLEMENTED");
    qunsetenv("BV_NOT_IMPLEMENTED");
    char buffer[16] = "garbage";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(bv::GetModuleFileNameA(nullptr, buffer, sizeof(buffer)), 0u);
    // Ends the capture as well as returning the text, so it must run before later output is
    // expected on stderr.
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_STREQ(buffer, "");
    // A match at position 0 means that the output begins with this prefix.
    EXPECT_EQ(out.rfind("NOT_IMPLEMENTED_WARN: ", 0), 0u);
    EXPECT_EQ(out.find(" at "), std::string::npos) << out;
    EXPECT_NE(out.find("FileFunctions.cpp:"), std::string::npos) << out;
    if (had)
        qputenv("BV_NOT_IMPLEMENTED", old);
}

TEST(FileFnShell, PathFromItemListIsBounded)
{
    char buffer[400];
    std::memset(buffer, 'z', sizeof(buffer));
    // The item list argument is simply a path string here, copied to the buffer.
    EXPECT_EQ(SHGetPathFromIDListA("/a/b", buffer), 1);
    EXPECT_STREQ(buffer, "/a/b");
    const std::string longPath(350, 'p');
    std::memset(buffer, 'z', sizeof(buffer));
    EXPECT_EQ(SHGetPathFromIDListA(longPath.c_str(), buffer), 1);
    // The 350 characters are cut to 259, which with the terminator fills 260 bytes. The byte at
    // index 260 still holds its filling, so nothing was written beyond that.
    EXPECT_EQ(std::strlen(buffer), 259u);
    EXPECT_EQ(buffer[260], 'z');
    EXPECT_EQ(SHGetPathFromIDListA(nullptr, buffer), 0);
    EXPECT_EQ(SHGetPathFromIDListA("/a", nullptr), 0);
    EXPECT_EQ(SHBrowseForFolderA(nullptr), nullptr);
    EXPECT_EQ(SHCreateDirectory(nullptr, L"/x"), 0);
}

// ---------------------------------------------------------------------------
// Clipboard

TEST(FileFnClipboard, NeedsAGuiApplication)
{
    // Depends on earlier tests cleaning up. With an application object in place the calls below
    // could succeed and the test would prove nothing.
    ASSERT_EQ(QCoreApplication::instance(), nullptr) << "a test before this one left its application object behind";
    EXPECT_EQ(bv::OpenClipboard(nullptr), 0);
    EXPECT_EQ(bv::IsClipboardFormatAvailable(bv::CF_TEXT), 0);
    EXPECT_EQ(bv::GetClipboardData(bv::CF_TEXT), nullptr);
}

TEST(FileFnClipboard, TextRoundTrip)
{
    // Declared before the first clipboard call, as those calls fail without a GUI application.
    bvtest::ScopedGuiApp app;
    ASSERT_EQ(bv::OpenClipboard(nullptr), 1);
    ASSERT_EQ(bv::EmptyClipboard(), 1);
    EXPECT_EQ(bv::IsClipboardFormatAvailable(bv::CF_TEXT), 0);

    // Four bytes: the three letters and the terminator.
    bv::HGLOBAL in = bv::GlobalAlloc(bv::GMEM_MOVEABLE, 4);
    std::memcpy(bv::GlobalBlock(in), "abc", 4);
    // Success returns the handle that was passed in. The caller still owns the block and frees it
    // below, unlike in Win32, where the clipboard takes it over.
    EXPECT_EQ(bv::SetClipboardData(bv::CF_TEXT, in), in);
    EXPECT_EQ(bv::IsClipboardFormatAvailable(bv::CF_TEXT), 1);
    // Asking for another format fails even while text is present.
    EXPECT_EQ(bv::IsClipboardFormatAvailable(2), 0);
    bv::GlobalFree(in);

    // Each successful read hands out a block that the caller must free; here it arrives after the
    // original block is gone.
    bv::HANDLE out = bv::GetClipboardData(bv::CF_TEXT);
    ASSERT_NE(out, nullptr);
    // The size counts the terminator too.
    EXPECT_EQ(bv::GlobalBlockSize(out), 4u);
    EXPECT_EQ(std::memcmp(bv::GlobalBlock(out), "abc\0", 4), 0);
    bv::GlobalFree(out);

    EXPECT_EQ(bv::EmptyClipboard(), 1);
    EXPECT_EQ(bv::IsClipboardFormatAvailable(bv::CF_TEXT), 0);
    EXPECT_EQ(bv::GetClipboardData(bv::CF_TEXT), nullptr);
    EXPECT_EQ(bv::SetClipboardData(bv::CF_TEXT, nullptr), nullptr);
    EXPECT_EQ(bv::GetClipboardData(5), nullptr);
}

TEST(FileFnClipboard, TextWithoutTerminatorStaysInsideItsBlock)
{
    bvtest::ScopedGuiApp app;
    ASSERT_EQ(bv::OpenClipboard(nullptr), 1);
    // The block is exactly as long as the text, with no terminator, so the length has to come from
    // the block size and not from a search for a zero byte.
    bv::HGLOBAL in = bv::GlobalAlloc(bv::GMEM_MOVEABLE, 3);
    std::memcpy(bv::GlobalBlock(in), "xyz", 3);
    EXPECT_EQ(bv::SetClipboardData(bv::CF_TEXT, in), in);
    bv::GlobalFree(in);
    // Read through Qt directly, so the check does not depend on GetClipboardData.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("xyz"));
}

TEST(FileFnClipboard, ImageRoundTrip)
{
    bvtest::ScopedGuiApp app;
    ASSERT_EQ(bv::OpenClipboard(nullptr), 1);
    bv::EmptyClipboard();
    // Unequal sides would reveal a swapped width and height.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    auto* pixmap = new QPixmap(QPixmap::fromImage(image));
    // For images the handle is a plain pointer to a QPixmap, not a global memory block.
    EXPECT_EQ(bv::SetClipboardData(bv::CF_DIB, pixmap), pixmap);
    EXPECT_EQ(bv::IsClipboardFormatAvailable(bv::CF_DIB), 1);
    // Deleted before the image is read back, which shows that the clipboard does not depend on the
    // caller's pixmap.
    delete pixmap;
    // The returned pixmap belongs to the caller, who deletes it with its real type; GlobalFree is
    // for the text blocks.
    auto* back = static_cast<QPixmap*>(bv::GetClipboardData(bv::CF_DIB));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->size(), QSize(3, 2));
    EXPECT_EQ(back->toImage().pixelColor(1, 1), QColor(Qt::red));
    delete back;
}

} // namespace
