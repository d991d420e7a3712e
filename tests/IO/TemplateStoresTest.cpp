// The tablature and percussion-map template stores: their files as read
// and written, with the user folder in a temporary directory.
#include "IO/DrumSetTemplateStore.h"
#include "IO/TabTemplateStore.h"

#include "ResourceStrings.h"

#include "support/ScopedUserDataFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace bv;

// Checks two template stores by writing their files byte by byte, loading them, and reading back
// what Save() produces. WriteUserFile() and ReadUserFile() go around the stores, so the file
// format is tested independently of the code that reads and writes it, and Keys() exposes the
// order in which a store holds its names. The user folder lasts for a whole test, so tests that
// loop over cases remove the previous file before each load.
class TemplateStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { res::RegisterResourceStringTable(); }

    // Creates the parent folder first, since opening a file for writing does not create missing
    // folders. It returns void because ASSERT_TRUE requires that; a failed assertion leaves this
    // helper but not the calling test.
    static void WriteUserFile(const CString& path, const std::string& bytes)
    {
        QDir().mkpath(QFileInfo(path.ToQString()).absolutePath());
        QFile file(path.ToQString());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    // A missing file gives a marker instead of an empty string, so a test can tell "never written"
    // from "written with no content".
    static std::string ReadUserFile(const CString& path)
    {
        QFile file(path.ToQString());
        if (!file.open(QIODevice::ReadOnly))
            return "<missing>";
        const QByteArray data = file.readAll();
        return std::string(data.constData(), static_cast<std::size_t>(data.size()));
    }
    // Returns the names in the map's own iteration order, so comparing the result checks the
    // sorting as well as the content.
    static std::vector<std::string> Keys(const auto& map)
    {
        std::vector<std::string> keys;
        for (const auto& [key, value] : map)
            keys.push_back(key);
        return keys;
    }

    bvtest::ScopedUserDataFolder m_userFolder;
};

TEST_F(TemplateStoreTest, TabStoreReadsBuiltInsThenTheUserFile)
{
    struct Case
    {
        const char* name;
        std::string userFile; // empty: no file
        std::vector<std::string> extraKeys;
        int nStandardFirstNote;
        bool bStandardBuiltIn;
    };
    // A record is a name, a count and that many notes, separated by any of the line ends, blanks
    // or tabs used here. Underscores in the name are read as spaces. The second record reuses a
    // built-in name and must replace that entry, which changes its first note from 76 to 75 and
    // clears the built-in mark. Records with a count of 0 or 25, or with too few notes, must not
    // appear, while valid ones beside them still do.
    const std::vector<Case> cases = {
        {"no user file", "", {}, 76, true},
        {"CR only", "My_tuning 4 67 62 57 52\rStandard_6-string 6 75 71 67 62 57 52\r", {"My tuning"}, 75, false},
        {"LF", "My_tuning 4 67 62 57 52\nStandard_6-string 6 75 71 67 62 57 52\n", {"My tuning"}, 75, false},
        {"CR LF", "My_tuning 4 67 62 57 52\r\nStandard_6-string 6 75 71 67 62 57 52\r\n", {"My tuning"}, 75, false},
        {"one line", "My_tuning 4 67 62 57 52 Standard_6-string\t6 75 71 67 62 57 52", {"My tuning"}, 75, false},
        {"count 25 skipped", "Big 25 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25\nMy_tuning 4 67 62 57 52",
         {"My tuning"}, 76, true},
        {"count 0 skipped", "Zero 0 My_tuning 4 67 62 57 52", {"My tuning"}, 76, true},
        {"notes cut short", "My_tuning 4 67 62 57 52 Short 6 1 2", {"My tuning"}, 76, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(TabTemplateStore::UserFilePath().ToQString());
        // An empty string means that no file is written at all, not that an empty file exists.
        if (!c.userFile.empty())
            WriteUserFile(TabTemplateStore::UserFilePath(), c.userFile);
        TabTemplateStore store;
        store.Load();
        std::vector<std::string> expected = {
            "C6 6-string lap",      "C6 8-string lap",      "C6/Am7 6-string lap", "C6/Am7 8-string lap",
            "DADGAD",               "Dobro \"G\" 6-string", "Drop \"D\" 6-string", "Hawaiian \"A\" 6-string",
            "Open \"A\" 6-string", "Open \"D\" 6-string",  "Open \"E\" 6-string", "Open \"G\" 6-string",
            "Pedal Steel C6",       "Pedal Steel E9",       "Standard 6-string",   "Wahine \"F\" 6-string"};
        // Position 8 lies between the names starting with H and those starting with O, where "My
        // tuning" sorts. Another extra key would need a place of its own.
        expected.insert(expected.begin() + 8, c.extraKeys.begin(), c.extraKeys.end());
        EXPECT_EQ(Keys(store.GetTemplates()), expected);
        const TabTemplate* pStandard = store.Find("Standard 6-string");
        ASSERT_NE(pStandard, nullptr);
        EXPECT_EQ(pStandard->notes.front(), c.nStandardFirstNote);
        EXPECT_EQ(pStandard->bBuiltIn, c.bStandardBuiltIn);
        // The case without a user file has no such entry; for the others the key comparison above
        // has already shown whether it must exist.
        if (const TabTemplate* pMine = store.Find("My tuning")) {
            EXPECT_EQ(pMine->notes, (std::vector<std::int32_t>{67, 62, 57, 52}));
            EXPECT_FALSE(pMine->bBuiltIn);
        }
    }
}

TEST_F(TemplateStoreTest, TabStoreWritesOnlyUserTemplatesAndMatchesTunings)
{
    TabTemplateStore store;
    store.Load();
    const TabTemplate* pE9 = store.Find("Pedal Steel E9");
    ASSERT_NE(pE9, nullptr);
    EXPECT_EQ(pE9->notes, (std::vector<std::int32_t>{78, 75, 80, 76, 71, 68, 66, 64, 62, 59}));
    const std::int32_t standard[] = {76, 71, 67, 62, 57, 52};
    EXPECT_EQ(store.FindMatch(6, standard), "Standard 6-string");
    // The same notes with a count of 5 match no template: a tuning has to agree in its number of
    // strings, and the first five strings of a longer one are not enough.
    EXPECT_EQ(store.FindMatch(5, standard), "");

    // With only built-ins loaded, Save() still succeeds and leaves an empty file, which
    // ReadUserFile() tells apart from a missing one.
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(ReadUserFile(TabTemplateStore::UserFilePath()), "") << "built-ins are never written";

    TabTemplate& mine = store.FindOrAdd("My tuning");
    mine.storedName = TabTemplateStore::StoredName("My tuning");
    mine.nStringCount = 4;
    mine.notes = {67, 62, 57, 52};
    // The name exists already, so this returns the built-in entry with its six notes. Changing one
    // note and clearing the mark makes it a user template, and Save() then writes the whole
    // record, 77 71 67 62 57 52.
    TabTemplate& standardUser = store.FindOrAdd("Standard 6-string");
    standardUser.storedName = "Standard_6-string";
    standardUser.notes[0] = 77;
    standardUser.bBuiltIn = false;
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ReadUserFile(TabTemplateStore::UserFilePath()),
              "My_tuning 4 67 62 57 52\nStandard_6-string 6 77 71 67 62 57 52\n");
    // Loading and saving again must give the same bytes, which fails if the saved record does not
    // take the place of the built-in or comes back marked as one.
    TabTemplateStore again;
    again.Load();
    EXPECT_FALSE(again.Find("Standard 6-string")->bBuiltIn);
    ASSERT_TRUE(again.Save());
    EXPECT_EQ(ReadUserFile(TabTemplateStore::UserFilePath()),
              "My_tuning 4 67 62 57 52\nStandard_6-string 6 77 71 67 62 57 52\n");
}

TEST_F(TemplateStoreTest, DrumStoreWritesRawCellBytesAndReadsThemBack)
{
    DrumSetTemplateStore store;
    DrumSetTemplate& entry = store.FindOrAdd("My set");
    entry.storedName = "My_set";
    // A zero cell and a note: both go out as single raw bytes.
    entry.table.SetNote(1, DrumSetTable::kFirstPosition, 0);
    entry.table.SetNote(5, DrumSetTable::kLastPosition, 38);
    ASSERT_TRUE(store.Save());
    std::string expected = "0\n5\n25\nMy_set";
    // Each cell adds a space and the byte itself, not its decimal digits: note 38 is written as
    // the single character with code 38.
    for (std::uint8_t cell : entry.table.GetBytes()) {
        expected += ' ';
        expected += static_cast<char>(cell);
    }
    const std::string written = ReadUserFile(DrumSetTemplateStore::FilePath());
    EXPECT_EQ(written, expected);
    // The header takes 7 bytes with its line feeds and "My_set" 6, which makes 13; the 5 x 25 =
    // 125 cells take two bytes each, 250 in all.
    EXPECT_EQ(written.size(), 13u + 250u);

    DrumSetTemplateStore again;
    again.Load();
    EXPECT_EQ(Keys(again.GetTemplates()), std::vector<std::string>{"My set"});
    EXPECT_TRUE(again.Find("My set")->table == entry.table);
    EXPECT_EQ(again.FindNameOf(entry.table), "My set");
}

TEST_F(TemplateStoreTest, DrumStoreHeadersOrderAndRepeatedNames)
{
    DrumSetTable other;
    // A single changed cell is enough to tell this table from the default one in the comparisons
    // below.
    other.SetNote(3, DrumSetTable::kFirstPosition + 12, 81);
    std::string cells;
    for (std::uint8_t cell : other.GetBytes())
        cells += std::string(" ") + static_cast<char>(cell);
    std::string defaults;
    const DrumSetTable standard;
    for (std::uint8_t cell : standard.GetBytes())
        defaults += std::string(" ") + static_cast<char>(cell);
    struct Case
    {
        const char* name;
        std::string file; // "<none>": no file
        std::vector<std::string> keys;
    };
    // A missing file and a third header number other than 25 both lead to the fallback entry, but
    // a valid header without records gives an empty store. Names sort by byte value, so "Zeta"
    // comes before "alpha" although it stands later in the file.
    const std::vector<Case> cases = {
        {"no file", "<none>", {"<default>"}},
        {"third header number 24", "0\n5\n24\nRock_kit" + cells, {"<default>"}},
        {"header only", "7\n5\n25", {}},
        {"byte order", "0\n5\n25\nalpha" + defaults + "\nZeta" + cells, {"Zeta", "alpha"}},
        {"later record wins", "0\n5\n25\nRock_kit" + defaults + "\nRock_kit" + cells, {"Rock kit"}},
        {"cut short", "0\n5\n25\nShort 5 5", {"Short"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(DrumSetTemplateStore::FilePath().ToQString());
        if (c.file != "<none>")
            WriteUserFile(DrumSetTemplateStore::FilePath(), c.file);
        DrumSetTemplateStore store;
        store.Load();
        EXPECT_EQ(Keys(store.GetTemplates()), c.keys);
    }
    // The fallback holds the default table and is found by it.
    QFile::remove(DrumSetTemplateStore::FilePath().ToQString());
    DrumSetTemplateStore fallback;
    fallback.Load();
    EXPECT_EQ(fallback.FindNameOf(DrumSetTable()), "<default>");
    EXPECT_EQ(fallback.FindNameOf(other), "");
    EXPECT_EQ(ReadUserFile(DrumSetTemplateStore::FilePath()), "<missing>") << "loading never writes";

    WriteUserFile(DrumSetTemplateStore::FilePath(), "0\n5\n25\nRock_kit" + defaults + "\nRock_kit" + cells);
    DrumSetTemplateStore repeated;
    repeated.Load();
    // The key list cannot show which of two records with the same name was kept; the table can,
    // and it must be that of the second.
    EXPECT_TRUE(repeated.Find("Rock kit")->table == other);

    // A record cut short keeps default cells where it stops.
    WriteUserFile(DrumSetTemplateStore::FilePath(), "0\n5\n25\nShort 5 5");
    DrumSetTemplateStore shortStore;
    shortStore.Load();
    DrumSetTable expected;
    // Cells are raw bytes, so the character 5 in the file sets note 53, its character code, and
    // not note 5. The two cells read fill the first two positions of row 1.
    expected.SetNote(1, DrumSetTable::kFirstPosition, '5');
    expected.SetNote(1, DrumSetTable::kFirstPosition + 1, '5');
    EXPECT_TRUE(shortStore.Find("Short")->table == expected);
}

} // namespace
