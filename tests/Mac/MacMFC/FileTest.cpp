#include "AfxExceptions.h"
#include "IO/File.h"
#include "IO/FileModes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace bv;

namespace {

class FileTestBase : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    std::string PathOf(const char* name) const { return (m_dir.path() + "/" + name).toStdString(); }

    static void WriteFile(const std::string& path, const std::string& content)
    {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(content.data(), static_cast<qint64>(content.size())), static_cast<qint64>(content.size()));
    }

    static std::string ReadFile(const std::string& path)
    {
        QFile f(QString::fromStdString(path));
        if (!f.open(QIODevice::ReadOnly))
            return "<missing>";
        return f.readAll().toStdString();
    }

    // Names in the folder that look like safe-save temporaries.
    QStringList Mirrors() const { return QDir(m_dir.path()).entryList({"MFC*"}, QDir::Files | QDir::Hidden); }

    QTemporaryDir m_dir;
};

class CFileTest : public FileTestBase
{
};
class CMirrorFileTest : public FileTestBase
{
};
class CFileFindTest : public FileTestBase
{
};

constexpr UINT kCreateWrite = CFile::modeCreate | CFile::modeWrite | CFile::typeBinary;

} // namespace

TEST_F(CFileTest, WriteThenReadBack)
{
    const std::string path = PathOf("a.bin");
    {
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), kCreateWrite));
        file.Write("hello world", 11);
        EXPECT_EQ(file.GetLength(), 11u);
        file.Close();
        EXPECT_FALSE(file.IsOpen());
        EXPECT_TRUE(file.GetFilePath().IsEmpty());
    }
    CFile file(path.c_str(), CFile::modeRead | CFile::typeBinary);
    EXPECT_STREQ(file.GetFilePath().GetString(), path.c_str());
    EXPECT_TRUE(file.GetFileName().IsEmpty());
    EXPECT_TRUE(file.GetFileTitle().IsEmpty());
    char buffer[32] = {};
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 11u);
    EXPECT_STREQ(buffer, "hello world");
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(file.Read(buffer, 0), 0u);
}

TEST_F(CFileTest, ReadWriteAccessUpdatesInPlace)
{
    struct Case
    {
        UINT flags;
        const char* expected;
    } cases[] = {
        {CFile::modeReadWrite, "abXYef"},
        {CFile::modeReadWrite | CFile::modeCreate | CFile::modeNoTruncate, "abXYef"},
        {CFile::modeReadWrite | CFile::modeCreate, "\0\0XY"},
    };
    for (const Case& c : cases) {
        const std::string path = PathOf("rw.bin");
        WriteFile(path, "abcdef");
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), c.flags)) << c.flags;
        EXPECT_EQ(file.Seek(2, CFile::begin), 2);
        file.Write("XY", 2);
        EXPECT_EQ(file.GetPosition(), 4u);
        file.Close();
        const std::string expected = c.flags & CFile::modeNoTruncate || !(c.flags & CFile::modeCreate)
                                         ? std::string(c.expected)
                                         : std::string(c.expected, 4);
        EXPECT_EQ(ReadFile(path), expected) << c.flags;
    }
}

TEST_F(CFileTest, FailedOpenReportsARealCause)
{
    struct Case
    {
        std::string path;
        UINT flags;
        int cause;
    } cases[] = {
        {PathOf("missing.enf"), CFile::modeRead, CFileException::fileNotFound},
        {PathOf("nofolder/x.enf"), kCreateWrite, CFileException::fileNotFound},
        {PathOf("missing.enf"), CFile::modeReadWrite, CFileException::fileNotFound},
        {PathOf("x.enf"), 3, CFileException::genericException},
        {"", CFile::modeRead, CFileException::badPath},
    };
    for (const Case& c : cases) {
        CFileException error;
        CFile file;
        EXPECT_FALSE(file.Open(c.path.c_str(), c.flags, &error)) << c.path;
        EXPECT_EQ(error.m_cause, c.cause) << c.path;
        EXPECT_STREQ(error.m_strFileName.GetString(), c.path.c_str());
        EXPECT_FALSE(file.IsOpen());
    }

    const std::string folder = PathOf("");
    CFileException error;
    CFile file;
    EXPECT_FALSE(file.Open(folder.c_str(), kCreateWrite, &error));
    EXPECT_NE(error.m_cause, CFileException::none);
}

TEST_F(CFileTest, ThrowingConstructorCarriesTheFailure)
{
    const std::string path = PathOf("missing.enf");
    try {
        CFile file(path.c_str(), CFile::modeRead);
        FAIL() << "expected a file exception";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
        EXPECT_EQ(e->m_lOsError, 2);
        EXPECT_STREQ(e->m_strFileName.GetString(), path.c_str());
        e->Delete();
    }
}

TEST_F(CFileTest, LongPathsAreAccepted)
{
    std::string folder = m_dir.path().toStdString();
    while (folder.size() < 300) {
        folder += "/" + std::string(40, 'd');
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    }
    const std::string path = folder + "/long.enf";
    ASSERT_GE(path.size(), 260u);
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kCreateWrite));
    file.Write("x", 1);
    EXPECT_STREQ(file.GetFilePath().GetString(), path.c_str());
    file.Close();
    EXPECT_EQ(ReadFile(path), "x");
}

TEST_F(CFileTest, SeekReturnsTheOffsetAndPositions)
{
    const std::string path = PathOf("hundred.bin");
    WriteFile(path, std::string(100, 'z'));
    CFile file(path.c_str(), CFile::modeRead);
    EXPECT_EQ(file.Seek(-4, CFile::end), -4);
    EXPECT_EQ(file.GetPosition(), 96u);
    EXPECT_EQ(file.Seek(-6, CFile::current), -6);
    EXPECT_EQ(file.GetPosition(), 90u);
    EXPECT_EQ(file.GetLength(), 100u);
    EXPECT_EQ(file.GetPosition(), 90u);
    EXPECT_EQ(file.Seek(10, CFile::begin), 10);
    EXPECT_EQ(file.GetPosition(), 10u);
    try {
        file.Seek(-1000, CFile::begin);
        FAIL() << "seeking before the start must fail";
    } catch (CFileException* e) {
        EXPECT_NE(e->m_cause, CFileException::none);
        e->Delete();
    }
}

TEST_F(CFileTest, ReversedReadsAndWritesAreBigEndian)
{
    const std::string path = PathOf("be.bin");
    {
        CFile file(path.c_str(), kCreateWrite);
        const std::uint32_t value = 0x11223344;
        file.WriteReversed(&value, sizeof(value));
    }
    EXPECT_EQ(ReadFile(path), std::string("\x11\x22\x33\x44"));

    WriteFile(path, std::string("\xAA\xBB\xCC\xDD\xEE", 5));
    CFile file(path.c_str(), CFile::modeRead);
    std::uint32_t value = 0;
    EXPECT_EQ(file.ReadReversed(&value, 4), 4u);
    EXPECT_EQ(value, 0xAABBCCDDu);
    value = 0xFFFFFFFF;
    EXPECT_EQ(file.ReadReversed(&value, 4), 1u);
    EXPECT_EQ(value, 0xEE000000u);
}

TEST_F(CFileTest, DuplicateSharesTheStreamAndClosesItOnce)
{
    const std::string path = PathOf("dup.bin");
    CFile file(path.c_str(), kCreateWrite);
    CFile* dup = file.Duplicate();
    EXPECT_TRUE(dup->m_bCloseOnDelete);
    EXPECT_TRUE(dup->GetFilePath().IsEmpty());
    EXPECT_EQ(dup->GetStream(), file.GetStream());
    file.Write("ab", 2);
    dup->Write("cd", 2);
    dup->Close();
    EXPECT_FALSE(dup->IsOpen());
    EXPECT_TRUE(file.IsOpen());
    file.Write("ef", 2);
    file.Close();
    delete dup;
    EXPECT_EQ(ReadFile(path), "abcdef");
}

TEST_F(CFileTest, StatusOfOpenFileAndPath)
{
    const std::string path = PathOf("status.bin");
    WriteFile(path, std::string(42, 'q'));
    CFile file(path.c_str(), CFile::modeRead);
    CFileStatus status;
    ASSERT_TRUE(file.GetStatus(status));
    EXPECT_EQ(status.m_size, 42u);
    EXPECT_STREQ(status.m_szFullName, path.c_str());
    EXPECT_EQ(status.m_attribute, 0);
    EXPECT_GT(status.m_mtime.GetTime(), 0);
    EXPECT_GT(status.m_ctime.GetTime(), 0);

    CFileStatus byName;
    ASSERT_TRUE(CFile::GetStatus(path.c_str(), byName));
    EXPECT_EQ(byName.m_size, 42u);
    EXPECT_STREQ(byName.m_szFullName, path.c_str());
    EXPECT_FALSE(CFile::GetStatus(PathOf("none.bin").c_str(), byName));
    EXPECT_FALSE(CFile::GetStatus(nullptr, byName));

    CFile closed;
    ASSERT_TRUE(closed.GetStatus(status));
    EXPECT_STREQ(status.m_szFullName, "");
}

TEST_F(CFileTest, RemoveAndRenameThrowOnFailure)
{
    const std::string a = PathOf("a.txt");
    const std::string b = PathOf("b.txt");
    WriteFile(a, "1");
    CFile::Rename(a.c_str(), b.c_str());
    EXPECT_EQ(ReadFile(b), "1");
    CFile::Remove(b.c_str());
    EXPECT_EQ(ReadFile(b), "<missing>");
    try {
        CFile::Remove(b.c_str());
        FAIL() << "removing a missing file must throw";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
        EXPECT_STREQ(e->m_strFileName.GetString(), b.c_str());
        e->Delete();
    }
}

TEST_F(CFileTest, ResourcePathsNeverTouchTheDisk)
{
    CFileException error;
    CFile file;
    EXPECT_FALSE(file.Open(":/no/such/resource.dat", CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// ---------------------------------------------------------------------------
// Safe save

TEST_F(CMirrorFileTest, OldContentStaysUntilClose)
{
    const std::string path = PathOf("song.enf");
    WriteFile(path, "old content");
    ::chmod(path.c_str(), 0640);

    CMirrorFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kCreateWrite));
    ASSERT_FALSE(file.GetMirrorName().IsEmpty());
    EXPECT_EQ(Mirrors().size(), 1);
    file.Write("new", 3);
    file.Flush();
    EXPECT_EQ(ReadFile(path), "old content");
    file.Close();

    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_TRUE(Mirrors().isEmpty());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(CMirrorFileTest, AbortRemovesTheMirrorAndKeepsTheOldFile)
{
    const std::string path = PathOf("song.enf");
    WriteFile(path, "old content");
    CMirrorFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kCreateWrite));
    file.Write("partial", 7);
    file.Abort();
    EXPECT_EQ(ReadFile(path), "old content");
    EXPECT_TRUE(Mirrors().isEmpty());
}

TEST_F(CMirrorFileTest, AbandonedSaveLeavesNoTemporaryFile)
{
    const std::string path = PathOf("song.enf");
    WriteFile(path, "old content");
    {
        CMirrorFile file;
        ASSERT_TRUE(file.Open(path.c_str(), kCreateWrite));
        file.Write("partial", 7);
    }
    EXPECT_EQ(ReadFile(path), "old content");
    EXPECT_TRUE(Mirrors().isEmpty());
}

TEST_F(CMirrorFileTest, NewFilesAndNonReplacingOpensGoDirect)
{
    const std::string fresh = PathOf("fresh.enf");
    CMirrorFile file;
    ASSERT_TRUE(file.Open(fresh.c_str(), kCreateWrite));
    EXPECT_TRUE(file.GetMirrorName().IsEmpty());
    file.Write("x", 1);
    file.Close();
    EXPECT_EQ(ReadFile(fresh), "x");

    // Reading, or creating without truncation, keeps working on the file itself.
    for (UINT flags : {UINT(CFile::modeRead), UINT(CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite)}) {
        CMirrorFile other;
        ASSERT_TRUE(other.Open(fresh.c_str(), flags));
        EXPECT_TRUE(other.GetMirrorName().IsEmpty());
        other.Close();
        EXPECT_EQ(ReadFile(fresh), "x");
    }
}

TEST_F(CMirrorFileTest, FailingWriteLeavesTheOldFileIntact)
{
    // Big blocks fail in Write; 4100 bytes in small pieces fail only when
    // Close pushes out the last buffered bytes.
    struct Case
    {
        UINT chunk;
        int chunks;
        bool abortAfterFailure;
    } cases[] = {{1024, 64, true}, {100, 41, false}};

    for (const Case& c : cases) {
        const std::string path = PathOf("song.enf");
        WriteFile(path, "old content");
        std::fflush(nullptr);

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The file system is "full" past 4 KiB for this process.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit {4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            int code = 1;
            CMirrorFile file;
            if (!file.Open(path.c_str(), kCreateWrite))
                ::_exit(2);
            try {
                std::vector<char> block(c.chunk, 'n');
                for (int i = 0; i < c.chunks; ++i)
                    file.Write(block.data(), c.chunk);
                file.Close();
                code = 3; // the failure went unnoticed
            } catch (CFileException* e) {
                code = e->m_cause == CFileException::diskFull ? 0 : 4;
                e->Delete();
                if (c.abortAfterFailure)
                    file.Abort();
            }
            ::_exit(code);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.chunk;
        EXPECT_EQ(ReadFile(path), "old content") << c.chunk;
        EXPECT_TRUE(Mirrors().isEmpty()) << c.chunk;
    }
}

TEST_F(CMirrorFileTest, FolderRemovedDuringSaveKeepsTheFailureVisible)
{
    QDir(m_dir.path()).mkdir("sub");
    const std::string path = PathOf("sub/song.enf");
    WriteFile(path, "old");
    CMirrorFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kCreateWrite));
    file.Write("new", 3);
    ASSERT_TRUE(QDir(m_dir.path() + "/sub").removeRecursively());
    try {
        file.Close();
        FAIL() << "replacing a file in a removed folder cannot succeed";
    } catch (CFileException* e) {
        EXPECT_NE(e->m_cause, CFileException::none);
        e->Delete();
    }
    EXPECT_NO_THROW(file.Abort());
}

// ---------------------------------------------------------------------------
// Folder search

TEST_F(CFileFindTest, PatternSelectsEntriesAndBuildsPaths)
{
    for (const char* name : {"a.enf", "b.enf", "c.txt"})
        WriteFile(PathOf(name), name);
    QDir(m_dir.path()).mkdir("folder.enf");

    const std::string root = m_dir.path().toStdString();
    CFileFind finder;
    ASSERT_TRUE(finder.FindFile((root + "/*.enf").c_str()));
    EXPECT_STREQ(finder.GetRootFolder().GetString(), root.c_str());
    EXPECT_TRUE(finder.GetFileName().IsEmpty());

    std::vector<std::string> names;
    std::vector<bool> folders;
    BOOL more = TRUE;
    while (more) {
        more = finder.FindNextFile();
        names.push_back(finder.GetFileName().GetString());
        folders.push_back(finder.IsFolder());
        EXPECT_STREQ(finder.GetFilePath().GetString(), (root + "/" + names.back()).c_str());
        EXPECT_STREQ(finder.GetFileUrl().GetString(), ("file://" + root + "/" + names.back()).c_str());
        EXPECT_FALSE(finder.IsDotEntry());
        CTime written;
        EXPECT_TRUE(finder.GetLastWriteTime(written));
        EXPECT_GT(written.GetTime(), 0);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a.enf", "b.enf", "folder.enf"}));
    EXPECT_EQ(folders, (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(finder.HasAttributes(0x10));
}

TEST_F(CFileFindTest, NoMatchAndNoSearch)
{
    CFileFind finder;
    EXPECT_FALSE(finder.FindNextFile());
    CTime time;
    QDateTime when;
    EXPECT_FALSE(finder.GetCreationTime(time));
    EXPECT_FALSE(finder.GetLastAccessTime(&when));
    EXPECT_FALSE(finder.HasAttributes(0xFFFFFFFF));
    EXPECT_FALSE(finder.IsFolder());
    EXPECT_FALSE(finder.FindFile((m_dir.path().toStdString() + "/*.none").c_str()));
    EXPECT_FALSE(finder.FindFile("no-slash-pattern"));
}

// A file made for the user gets 0666 less the umask, whatever mode the
// temporary file it was written as had.
TEST(NewFileModeTest, FollowsTheUmask)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("made.tif").toStdString();
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const mode_t previous = ::umask(022);
    for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077), mode_t(002)}) {
        ::umask(mask);
        EXPECT_EQ(NewFileMode(), 0666u & ~unsigned(mask)) << std::oct << mask;
        ASSERT_TRUE(ApplyNewFileMode(path.c_str()));
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666u & ~unsigned(mask)) << std::oct << mask;
    }
    ::umask(previous);
    EXPECT_FALSE(ApplyNewFileMode(dir.filePath("missing").toStdString().c_str()));
    EXPECT_FALSE(ApplyNewFileMode(nullptr));
}
