/*
 * Checks the store behind the profile calls: typed values under a section and a name, their
 * defaults and removal, private profile structures, and registry functions that find no key.
 * Before each test the fixture points the user-scope settings path at a temporary folder.
 * CMacPreferences, a raw QSettings and plain file access then all meet at the same store file.
 * Several tests read through a second preferences object, so that a value has to be visible
 * outside the object that wrote it.
 */
#include "WinApi/Profile.h"
#include "WinApi/SystemFunctions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstring>
#include <string>

namespace {

// Every profile call of these tests goes to a temporary folder, never to the
// user's real profile.
class ProfileStoreTest : public ::testing::Test
{
protected:
    // QSettings::setPath affects only objects created afterwards, so this has to run before a test
    // makes its first preferences object.
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        ASSERT_TRUE(m_dir.isValid());
        QSettings::setPath(bv::ProfileStoreFormat(), QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    }

    // Each call makes a new object that the caller owns, so two calls give two separate views of
    // one store.
    static bv::CMacPreferences* Prefs()
    {
        return new bv::CMacPreferences(QString::fromUtf8(bv::kProfileOrganisationName),
                                       QString::fromUtf8(bv::kProfileApplicationName), 0);
    }

    // The path is spelled out instead of being built from the constants that Prefs uses, so a
    // change of the names or the extension shows up as a failing test.
    QString StoreFile() const
    {
        return m_dir.path() + "/Velkari/Brevisto 64 Ostrel.profile";
    }

    // Goes past CMacPreferences to the same store, for values its setters refuse and for listing
    // the keys. The caller owns the result.
    static QSettings* RawStore()
    {
        return new QSettings(bv::ProfileStoreFormat(), QSettings::UserScope, "Velkari", "Brevisto 64 Ostrel");
    }

    // Test fixtures are built anew for each test, so each one starts with an empty folder, which
    // is removed with the object.
    QTemporaryDir m_dir;
};

TEST_F(ProfileStoreTest, RoundTripOfTheThreeKinds)
{
    {
        std::unique_ptr<bv::CMacPreferences> p(Prefs());
        EXPECT_EQ(p->SetInt("Settings", "PreviewPages", 3), 1);
        // The text holds what a line-based format has to escape: non-ASCII bytes, spaces, a
        // percent sign, an equals sign and a line break. The literal is split before "e" because
        // that letter would otherwise be read as another hex digit of \x9F.
        EXPECT_EQ(p->SetString("Language", "Name", "Gr\xC3\xBC\xC3\x9F" "e 100% a=b\nnext"), 1);
        const unsigned char bytes[] = {0, 1, '\n', 255, ' ', '%'};
        EXPECT_EQ(p->SetBinary("Window", "Rect", bytes, sizeof(bytes)), 1);
    }
    EXPECT_TRUE(QFile::exists(StoreFile()));
    {
        std::unique_ptr<QSettings> raw(RawStore());
        // Written through QSettings because SetBinary refuses a size of zero.
        raw->setValue("Empty/Block", QByteArray());
        raw->sync();
    }

    std::unique_ptr<bv::CMacPreferences> p(Prefs());
    EXPECT_EQ(p->GetInt("Settings", "PreviewPages", 1), 3);
    EXPECT_STREQ(p->GetString("Language", "Name", "x").GetString(), "Gr\xC3\xBC\xC3\x9F" "e 100% a=b\nnext");

    bv::BYTE* data = nullptr;
    bv::UINT size = 0;
    ASSERT_EQ(p->GetBinary("Window", "Rect", &data, &size), 1);
    ASSERT_EQ(size, 6u);
    const unsigned char expected[] = {0, 1, '\n', 255, ' ', '%'};
    EXPECT_EQ(std::memcmp(data, expected, 6), 0);
    // GetBinary allocates the block with new[] and leaves it to the caller.
    delete[] data;

    // Both outputs start with values that are plainly wrong, so the checks show that a stored
    // empty block succeeds and sets the pointer to null and the size to 0. The pointer is never
    // read through.
    data = reinterpret_cast<bv::BYTE*>(&size);
    size = 99;
    ASSERT_EQ(p->GetBinary("Empty", "Block", &data, &size), 1);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(data, nullptr);
}

TEST_F(ProfileStoreTest, KindsAreKeptApart)
{
    std::unique_ptr<bv::CMacPreferences> p(Prefs());
    ASSERT_EQ(p->SetInt("Settings", "PreviewPages", 3), 1);
    ASSERT_EQ(p->SetString("Settings", "Text", "42"), 1);

    std::unique_ptr<bv::CMacPreferences> q(Prefs());
    // An integer is no string.
    EXPECT_STREQ(q->GetString("Settings", "PreviewPages", "dflt").GetString(), "dflt");
    // Integer reading takes anything that converts.
    EXPECT_EQ(q->GetInt("Settings", "Text", 7), 42);
    bv::BYTE* data = nullptr;
    bv::UINT size = 5;
    EXPECT_EQ(q->GetBinary("Settings", "Text", &data, &size), 0);
    // A failed read leaves the caller's size as it was.
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(q->GetInt("Settings", "Missing", -4), -4);
    EXPECT_EQ(q->GetInt("Settings", nullptr, -4), -4);
    // A null default comes back as an empty string.
    EXPECT_STREQ(q->GetString("Settings", "Missing", nullptr).GetString(), "");
}

TEST_F(ProfileStoreTest, WritesThatStoreNothingFail)
{
    std::unique_ptr<bv::CMacPreferences> p(Prefs());
    EXPECT_EQ(p->SetString("Settings", "Text", nullptr), 0);
    EXPECT_EQ(p->SetInt("Settings", nullptr, 1), 0);
    EXPECT_EQ(p->SetInt(nullptr, "X", 1), 0);
    const bv::BYTE b = 1;
    EXPECT_EQ(p->SetBinary("Settings", "B", nullptr, 1), 0);
    EXPECT_EQ(p->SetBinary("Settings", "B", &b, 0), 0);
    std::unique_ptr<QSettings> raw(RawStore());
    // The refused writes must leave no key behind, not merely return 0.
    EXPECT_TRUE(raw->allKeys().isEmpty());

    // Removing a value that is not there counts as success; only a null section or name fails.
    EXPECT_EQ(p->RemoveValue("Settings", "Missing"), 1);
    EXPECT_EQ(p->RemoveValue("Settings", nullptr), 0);
    EXPECT_EQ(p->RemoveValue(nullptr, "X"), 0);
}

TEST_F(ProfileStoreTest, EmptyApplicationNameDisablesEverything)
{
    bv::CMacPreferences p(QStringLiteral("Velkari"), QString(), 0);
    EXPECT_EQ(p.SetInt("Settings", "A", 1), 0);
    EXPECT_EQ(p.SetString("Settings", "A", "x"), 0);
    const bv::BYTE b = 1;
    EXPECT_EQ(p.SetBinary("Settings", "A", &b, 1), 0);
    EXPECT_EQ(p.GetInt("Settings", "A", 9), 9);
    EXPECT_STREQ(p.GetString("Settings", "A", "d").GetString(), "d");
    bv::BYTE* data = nullptr;
    bv::UINT size = 0;
    EXPECT_EQ(p.GetBinary("Settings", "A", &data, &size), 0);
    EXPECT_EQ(p.OpenSection("Settings"), 0);
    EXPECT_EQ(p.RemoveSection("Settings"), 0);
    // ClearAll has no result to check, so the folder is listed instead: none of the calls may have
    // created a file.
    p.ClearAll();
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(ProfileStoreTest, RemovingSectionsAndClearing)
{
    std::unique_ptr<bv::CMacPreferences> p(Prefs());
    p->SetInt("Recent File List", "File1", 1);
    p->SetInt("Recent File List", "File2", 2);
    p->SetInt("Settings", "Keep", 3);
    ASSERT_EQ(p->RemoveValue("Recent File List", "File1"), 1);
    EXPECT_EQ(p->GetInt("Recent File List", "File1", -1), -1);
    // Removing one value must leave its neighbour in the section alone.
    EXPECT_EQ(p->GetInt("Recent File List", "File2", -1), 2);

    EXPECT_EQ(p->RemoveSection("Recent File List"), 1);
    // The first object still exists here, so the removal must be visible to others without waiting
    // for its destructor.
    std::unique_ptr<bv::CMacPreferences> q(Prefs());
    EXPECT_EQ(q->GetInt("Recent File List", "File2", -1), -1);
    EXPECT_EQ(q->GetInt("Settings", "Keep", -1), 3);

    q->ClearAll();
    std::unique_ptr<bv::CMacPreferences> r(Prefs());
    EXPECT_EQ(r->GetInt("Settings", "Keep", -1), -1);
}

TEST_F(ProfileStoreTest, DamagedStoreGivesDefaultsAndIsNotOverwritten)
{
    // The file is written by hand, before any store call could have made the folder.
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + "/Velkari"));
    {
        QFile f(StoreFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is given because the text starts with a zero byte, which would end it as a C
        // string at once.
        f.write("\x00\xff garbage that is no profile\n", 30);
    }
    std::unique_ptr<bv::CMacPreferences> p(Prefs());
    EXPECT_EQ(p->GetInt("Settings", "PreviewPages", 5), 5);
    // Writing and removing both fail on a store that cannot be read, so the user's damaged file
    // stays as it is for a rescue.
    EXPECT_EQ(p->SetInt("Settings", "PreviewPages", 3), 0);
    EXPECT_EQ(p->RemoveValue("Settings", "PreviewPages"), 0);
    QFile f(StoreFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The length of 7 is needed for the leading zero byte; the first 6 bytes are then compared.
    EXPECT_EQ(f.readAll().left(6), QByteArray("\x00\xff garb", 7).left(6));
}

TEST_F(ProfileStoreTest, MalformedLinesAreSkipped)
{
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + "/Velkari"));
    {
        QFile f(StoreFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // After the header, a line is a kind letter, the escaped key and the escaped value, with
        // spaces between them. %2F is the slash between section and name. One good line comes
        // first and one last, so the reader has to carry on past the bad ones.
        f.write("BVPROFILE 1\n"
                "i Settings%2FGood 12\n"
                "i Settings%2FBadInt 12x\n"
                "b Settings%2FBadBlock !!!\n"
                "q Settings%2FUnknown 1\n"
                "no spaces\n"
                "s Settings%2FText hello%20world\n");
    }
    std::unique_ptr<bv::CMacPreferences> p(Prefs());
    EXPECT_EQ(p->GetInt("Settings", "Good", 0), 12);
    // The whole text has to convert: "12x" gives the default, not 12.
    EXPECT_EQ(p->GetInt("Settings", "BadInt", -1), -1);
    bv::BYTE* data = nullptr;
    bv::UINT size = 0;
    EXPECT_EQ(p->GetBinary("Settings", "BadBlock", &data, &size), 0);
    EXPECT_EQ(p->GetInt("Settings", "Unknown", -1), -1);
    EXPECT_STREQ(p->GetString("Settings", "Text", "").GetString(), "hello world");
}

TEST_F(ProfileStoreTest, PrivateProfileStructs)
{
    const unsigned char rect[8] = {1, 0, 2, 0, 3, 0, 4, 0};
    EXPECT_EQ(bv::WritePrivateProfileStructA("Frame", "Placement", rect, sizeof(rect), "brevisto.ini"), 1);
    EXPECT_EQ(bv::WritePrivateProfileStructA("Frame", "Placement", nullptr, 8, "brevisto.ini"), 0);

    unsigned char back[8] = {};
    EXPECT_EQ(bv::GetPrivateProfileStructA("Frame", "Placement", back, sizeof(back), "brevisto.ini"), 1);
    EXPECT_EQ(std::memcmp(back, rect, 8), 0);

    // The file name is part of the section.
    std::unique_ptr<bv::CMacPreferences> p(Prefs());
    // The key for a private profile is the file name, a colon and the section.
    bv::BYTE* data = nullptr;
    bv::UINT size = 0;
    ASSERT_EQ(p->GetBinary("brevisto.ini:Frame", "Placement", &data, &size), 1);
    EXPECT_EQ(size, 8u);
    delete[] data;

    unsigned char other[4] = {9, 9, 9, 9};
    // The stored block has 8 bytes and the buffer 4. The sizes must be equal, so the call fails
    // and leaves the buffer alone instead of copying a part.
    EXPECT_EQ(bv::GetPrivateProfileStructA("Frame", "Placement", other, sizeof(other), "brevisto.ini"), 0);
    EXPECT_EQ(other[0], 9);
    EXPECT_EQ(bv::GetPrivateProfileStructA("Frame", "Missing", back, sizeof(back), "brevisto.ini"), 0);
    EXPECT_EQ(bv::GetPrivateProfileStructA("Frame", "Placement", nullptr, 8, "brevisto.ini"), 0);
}

TEST_F(ProfileStoreTest, RegistryOpensNothing)
{
    // The environment belongs to the whole process, so the old state is noted here and restored at
    // the end.
    const bool had = qEnvironmentVariableIsSet("BV_NOT_IMPLEMENTED");
    const QByteArray old = qgetenv("BV_NOT_IMPLEMENTED");
    qunsetenv("BV_NOT_IMPLEMENTED");

    // An arbitrary non-null value that is never used as a pointer; it shows whether a failed open
    // writes to its output.
    bv::HKEY key = reinterpret_cast<bv::HKEY>(0x1234);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(bv::RegOpenKeyExA(nullptr, "Software\\X", 0, 0, &key), 110);
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(key, reinterpret_cast<bv::HKEY>(0x1234));
    EXPECT_EQ(out, "") << "every key is missing, quietly";

    // The same call again with the variable set: result and silence must not change.
    qputenv("BV_NOT_IMPLEMENTED", "ignore_assert");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(bv::RegOpenKeyExA(nullptr, "Software\\X", 0, 0, &key), 110);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ(bv::RegCreateKeyExA(nullptr, "K", 0, nullptr, 0, 0, nullptr, &key, nullptr), 110);
    EXPECT_EQ(bv::RegSetValueExA(nullptr, "V", 0, 0, nullptr, 0), 110);
    EXPECT_EQ(bv::RegEnumKeyExA(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 110);
    EXPECT_EQ(bv::RegDeleteKeyA(nullptr, "K"), 110);

    // Nothing is read, so nothing is reported as found and nothing written.
    bv::DWORD type = 77, cb = 4;
    bv::BYTE buffer[4] = {5, 5, 5, 5};
    EXPECT_NE(bv::RegQueryValueExA(nullptr, "V", nullptr, &type, buffer, &cb), 0);
    EXPECT_EQ(type, 77u);
    EXPECT_EQ(cb, 4u);
    EXPECT_EQ(buffer[0], 5);

    // A null handle is refused with 6, while a preferences object is accepted as a key and gives
    // 0.
    EXPECT_EQ(bv::RegCloseKey(nullptr), 6);
    EXPECT_EQ(bv::RegCloseKey(Prefs()), 0);

    // A variable that was not set is unset again rather than left with an empty value.
    if (had)
        qputenv("BV_NOT_IMPLEMENTED", old);
    else
        qunsetenv("BV_NOT_IMPLEMENTED");
}

} // namespace
