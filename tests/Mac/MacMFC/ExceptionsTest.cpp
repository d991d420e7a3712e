/*
 * Checks how the exception classes carry a cause, an OS error and a file name from the throwing
 * helpers to the handler, and how a cause becomes message text. Exceptions thrown by the helpers
 * are caught by pointer and released with Delete(), while those checked only for their text live
 * on the stack. The file message tests need a string provider, which is installed for the length
 * of one test because the text is looked up by a number derived from the cause.
 */
#include "AfxExceptions.h"
#include "AfxGlobals.h"
#include "AfxString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

using namespace bv;

namespace {

// The file-error texts and the unnamed-file text, for one test.
class FileErrorStrings
{
public:
    FileErrorStrings()
    {
        // Cause texts sit at 61856 plus the cause: not found is cause 2 and has id 61858, disk
        // full is cause 13 and has id 61869.
        SetResourceStringProvider([](UINT id) -> CString {
            static const std::map<UINT, const char*> table = {
                {61446, "The file is unnamed"}, {61856, "No error"},        {61857, "Generic error occured"},
                {61858, "File was not found"},  {61861, "Access denied"},   {61869, "The disk is full"},
                {61870, "The end of file occured"},
            };
            auto it = table.find(id);
            // An id outside the table gives an empty string, which the test with cause 99 relies
            // on.
            return it == table.end() ? CString() : CString(it->second);
        });
    }
    // The provider outlives this object unless it is reset, and later tests would then see these
    // texts.
    ~FileErrorStrings() { SetResourceStringProvider(nullptr); }
};

// Reports its own destruction through a flag that belongs to the test, so the flag must outlive
// the object.
class Doomed : public CUserException
{
public:
    explicit Doomed(bool* died) : m_died(died) {}
    ~Doomed() override { *m_died = true; }

private:
    bool* m_died;
};

} // namespace

TEST(FrameworkExceptions, OsErrorsMapToCauses)
{
    // Several OS errors share one cause, such as 2 and 107 for cause 2. The last three rows, 1117,
    // -1 and 1, fall to cause 1, the generic one.
    struct Case
    {
        LONG os;
        int cause;
    } cases[] = {
        {0, 0},    {2, 2},   {107, 2},  {3, 3},   {267, 3},  {4, 4},   {113, 4}, {5, 5},   {999, 5},
        {183, 5},  {11, 6},  {193, 6},  {16, 7},  {145, 7},  {62, 8},  {25, 9},  {132, 9}, {21, 10},
        {997, 10}, {32, 11}, {167, 12}, {39, 13}, {112, 13}, {38, 14}, {1117, 1}, {-1, 1}, {1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFileException::OsErrorToException(c.os), c.cause) << c.os;
}

TEST(FrameworkExceptions, ThrowOsErrorThrowsOnlyForRealErrors)
{
    // OS error 0 means success, so the helper returns normally.
    EXPECT_NO_THROW(CFileException::ThrowOsError(0, "a.enf"));
    try {
        CFileException::ThrowOsError(2, "a.enf");
        FAIL() << "expected a file exception";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
        EXPECT_EQ(e->m_lOsError, 2);
        EXPECT_STREQ(e->m_strFileName.GetString(), "a.enf");
        // Catching by pointer frees nothing, so the handler has to release the exception itself.
        e->Delete();
    }
}

TEST(FrameworkExceptions, ThrowHelpersMakeTheRightKinds)
{
    try {
        AfxThrowArchiveException(CArchiveException::endOfFile, nullptr);
    } catch (CException* e) {
        // The handler catches the base class, so the kind is asserted before the cast; a wrong
        // kind ends the test here.
        ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(CArchiveException)));
        EXPECT_FALSE(e->IsKindOf(RUNTIME_CLASS(CFileException)));
        auto* archive = static_cast<CArchiveException*>(e);
        EXPECT_EQ(archive->m_cause, CArchiveException::endOfFile);
        // A null file name arrives as an empty string.
        EXPECT_TRUE(archive->m_strFileName.IsEmpty());
        e->Delete();
    }
    try {
        AfxThrowUserException();
    } catch (CException* e) {
        ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(CUserException)));
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CSimpleException)));
        auto* user = static_cast<CUserException*>(e);
        EXPECT_FALSE(user->m_bInitialized);
        EXPECT_FALSE(user->m_bLoaded);
        e->Delete();
    }
    try {
        AfxThrowFileException(CFileException::diskFull, -1, nullptr);
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::diskFull);
        // When the cause is given directly, the OS error is stored as passed and does not alter
        // the cause.
        EXPECT_EQ(e->m_lOsError, -1);
        EXPECT_TRUE(e->m_strFileName.IsEmpty());
        e->Delete();
    }
}

TEST(FrameworkExceptions, FileMessageIsTheCauseText)
{
    FileErrorStrings strings;
    char buffer[64];
    UINT help = 0;

    CFileException unnamed(CFileException::fileNotFound);
    ASSERT_TRUE(unnamed.GetErrorMessage(buffer, sizeof(buffer), &help));
    EXPECT_STREQ(buffer, "File was not found");
    EXPECT_EQ(help, 61858u);

    // The file name is stored but does not appear in the text.
    CFileException named(CFileException::diskFull, 39, "/x/song.enf");
    ASSERT_TRUE(named.GetErrorMessage(buffer, sizeof(buffer), nullptr));
    EXPECT_STREQ(buffer, "The disk is full");

    CFileException strange(99);
    // The old content proves that an unknown cause writes an empty string rather than leaving the
    // buffer alone.
    std::strcpy(buffer, "junk");
    EXPECT_TRUE(strange.GetErrorMessage(buffer, sizeof(buffer), &help));
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(help, 61856u + 99u);
}

TEST(FrameworkExceptions, FileMessageRespectsTheBuffer)
{
    FileErrorStrings strings;
    CFileException e(CFileException::accessDenied);

    // With a size of 1 there is room for the terminator alone; the second byte shows that nothing
    // is written past the given size.
    char one[2] = {'A', 'B'};
    EXPECT_TRUE(e.GetErrorMessage(one, 1, nullptr));
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(one[1], 'B');

    char small[6];
    EXPECT_TRUE(e.GetErrorMessage(small, sizeof(small), nullptr));
    // Six bytes hold five characters and the terminator.
    EXPECT_STREQ(small, "Acces");

    UINT help = 77;
    char untouched[4] = "abc";
    // A null buffer or a zero size fails before the help id is written, so 77 survives.
    EXPECT_FALSE(e.GetErrorMessage(nullptr, 10, &help));
    EXPECT_FALSE(e.GetErrorMessage(untouched, 0, &help));
    EXPECT_EQ(help, 77u);
    EXPECT_STREQ(untouched, "abc");
}

TEST(FrameworkExceptions, ArchiveAndUserExceptionsHaveNoText)
{
    char buffer[8] = "abc";
    UINT help = 5;
    CArchiveException archive(CArchiveException::badClass, "f");
    // An archive exception leaves both outputs as they were, whereas the user exception below
    // clears them before it fails.
    EXPECT_FALSE(archive.GetErrorMessage(buffer, sizeof(buffer), &help));
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(help, 5u);

    CUserException user;
    EXPECT_FALSE(user.GetErrorMessage(buffer, sizeof(buffer), &help));
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(help, 0u);

    user.m_bLoaded = TRUE;
    std::strcpy(user.m_szMessage, "loaded text");
    EXPECT_TRUE(user.GetErrorMessage(buffer, sizeof(buffer), nullptr));
    // Eight bytes hold seven characters and the terminator, so the cut falls just after the space.
    EXPECT_STREQ(buffer, "loaded ");
}

TEST(FrameworkExceptions, DeleteHonoursTheAutoDeleteFlag)
{
    bool died = false;
    auto* kept = new Doomed(&died);
    kept->m_bAutoDelete = FALSE;
    // With the flag off the object survives Delete(), which is why it can be used again below.
    kept->Delete();
    EXPECT_FALSE(died);
    kept->m_bAutoDelete = TRUE;
    kept->Delete();
    EXPECT_TRUE(died);
}
