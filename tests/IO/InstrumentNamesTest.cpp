/*
 * Checks how a number and a kind are turned into an instrument or drum name, and how a user's
 * names file fills the tables behind kinds 6 and 12. The user tables and the global application
 * pointer outlive a single test, so the fixture installs its own owner, empties the tables before
 * each test and undoes both afterwards. The tests write small names files, read them directly or
 * through the setting that holds the path, and compare the names returned. The last test follows
 * the same names into a combo box.
 */
#include "IO/InstrumentNames.h"

#include "Controls/ComboBox.h"
#include "MIDI/MidiNote.h"
#include "Score/Model/Properties.h"
#include "ScoreIOTestSupport.h"
#include "support/ScopedGuiApp.h"

#include <QComboBox>
#include <QWidget>
#include <QTemporaryDir>

namespace bv {
namespace {

using instnames::GetInstrumentListEntry;
using instnames::GetInstrumentName;

// An application owner with setting 147 and empty user tables.
class InstrumentNamesTest : public bvtest::ResourceStringsFixture
{
protected:
    // The setting is registered before the owner becomes the global application. The tables are
    // then reset, because names read by an earlier test would otherwise still be there.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_owner.CreateSettingSet(false);
        m_owner.RegisterString(instnames::kSettingUserNamesFile, false, CString(), false);
        m_pOldApp = std::exchange(GetGlobalApp(), &m_owner);
        instnames::ResetUserInstrumentNames();
    }
    // The old pointer must be put back here, because m_owner is destroyed with the fixture and the
    // global pointer would be left dangling.
    void TearDown() override
    {
        GetGlobalApp() = m_pOldApp;
        instnames::ResetUserInstrumentNames();
    }

    // Each call writes to the same path, so a later file replaces the earlier one. The check is an
    // EXPECT because Google Test's ASSERT cannot be used in a function that returns a value.
    CString WriteNamesFile(const QByteArray& text)
    {
        const QString path = m_dir.filePath("names.ini");
        EXPECT_TRUE(bvtest::WriteBytes(path, text));
        return CString(path);
    }

    QTemporaryDir m_dir;
    IPropertiesOwner m_owner;
    IPropertiesOwner* m_pOldApp = nullptr;
};

TEST_F(InstrumentNamesTest, NamesOfEveryKind)
{
    struct Case
    {
        int n;
        int nKind;
        const char* expected;
    };
    // Where a kind has no name for a number, the answer is the number plus one between dashes: 82
    // gives " - 83 - ". Drum names start at 35 and end at 81, so 34 and 82 test both edges. Kind 6
    // reads the user table, which is empty here, and gives an empty text even for 200 and -5.
    const Case cases[] = {
        {0, 0, "Grand Piano"},
        {127, 0, "Gun Shot"},
        {0, 1, "Acou Piano 1"},
        {127, 1, "Jungle Tune"},
        {40, 2, "Violin"},
        {40, 3, "Violin"},
        {0, 4, " - 1 - "},
        {5, 5, "FM Electric  Piano"},
        {127, 5, "Gun Shot"},
        {127, 7, " - 128 - "},
        {34, 8, " - 35 - "},
        {35, 8, "Acou Bass Drum"},
        {81, 9, "Open Triangle"},
        {82, 10, " - 83 - "},
        {60, 11, " - 61 - "},
        // The user drum names are reached through the list entry only.
        {3, 12, " - 4 - "},
        // Outside the tables: no read beyond them.
        {128, 0, " - 129 - "},
        {-1, 5, " - 0 - "},
        {128, 5, " - 129 - "},
        {200, 6, ""},
        {-5, 6, ""},
        {10, 13, " - 11 - "},
        {10, -1, " - 11 - "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bvtest::Str(GetInstrumentName(c.n, c.nKind)), c.expected) << c.n << " kind " << c.nKind;

    EXPECT_EQ(instnames::GetGmProgramNames().size(), 128u);
    EXPECT_EQ(bvtest::Str(instnames::GetInstrumentKindName(5)), "GeneralUser GS");
    EXPECT_EQ(bvtest::Str(instnames::GetInstrumentKindName(8)), "General Midi Drums");
    EXPECT_EQ(bvtest::Str(instnames::GetInstrumentKindName(13)), "");
}

TEST_F(InstrumentNamesTest, WithoutNamesFileTheUserTablesTakeTheBuiltInNames)
{
    // The setting names a file that does not exist, so loading falls back to the built-in names,
    // including the numbered form for drum 10, which has no name.
    m_owner.SetSettingString(instnames::kSettingUserNamesFile, CString(m_dir.filePath("missing.ini")));
    instnames::LoadUserInstrumentNames();
    EXPECT_EQ(bvtest::Str(GetInstrumentName(0, 6)), "Grand Piano");
    EXPECT_EQ(bvtest::Str(GetInstrumentListEntry(10, 12)), " - 11 - ");
    EXPECT_EQ(bvtest::Str(GetInstrumentListEntry(35, 12)), "Acou Bass Drum");
    // Kinds other than 12 answer as GetInstrumentName.
    EXPECT_EQ(bvtest::Str(GetInstrumentListEntry(35, 8)), "Acou Bass Drum");
    // Outside 0 to 127 the list entry of kind 12 is empty, unlike the numbered text that
    // GetInstrumentName gives for kind 0.
    EXPECT_EQ(bvtest::Str(GetInstrumentListEntry(128, 12)), "");
    EXPECT_EQ(bvtest::Str(GetInstrumentListEntry(-1, 12)), "");
}

TEST_F(InstrumentNamesTest, NamesFileKeysSectionsAndSetting)
{
    // Blanks around key and value are dropped, a value runs from the first equals sign, so "7=a=b"
    // gives "a=b", and "+9" counts as 9. Entries belong to the instruments until a drum section
    // line, which may have blanks around it. The lower-case heading leaves the drum section in
    // force for 37, and the last line needs no line end.
    const CString path = WriteNamesFile("00=x\n"
                                        "-1=x\n"
                                        "128=x\n"
                                        "  5 = Bass  \r\n"
                                        "7=a=b\n"
                                        "no equals sign\n"
                                        "0=Concert Grand\n"
                                        "+9=Plus\n"
                                        "[InstrumentNames]\n"
                                        "40=Violin solo\n"
                                        " [DrumNames] \n"
                                        "36=Kick\n"
                                        "[drumnames]\n"
                                        "37=Snare");
    ASSERT_TRUE(instnames::ReadUserNamesFile(path));
    struct Case
    {
        int n;
        int nKind;
        const char* expected;
    };
    const Case cases[] = {
        {0, 6, "Concert Grand"}, {1, 6, ""},  {5, 6, "Bass"},   {7, 6, "a=b"},       {9, 6, "Plus"},
        {40, 6, "Violin solo"},  {127, 6, ""}, {36, 12, "Kick"}, {37, 12, "Snare"}, {0, 12, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bvtest::Str(GetInstrumentListEntry(c.n, c.nKind)), c.expected) << c.n << " kind " << c.nKind;
    // A successful read also stores the path in the setting, which the reload below depends on.
    EXPECT_EQ(bvtest::Str(m_owner.GetSettingString(instnames::kSettingUserNamesFile)), bvtest::Str(path));

    // Start-up reads the file the setting names; what it does not name stays.
    instnames::ResetUserInstrumentNames();
    instnames::LoadUserInstrumentNames();
    EXPECT_EQ(bvtest::Str(GetInstrumentName(40, 6)), "Violin solo");
    // A file that was found is not topped up with built-in names: 41 stays empty, whereas a
    // missing file would have filled it.
    EXPECT_EQ(bvtest::Str(GetInstrumentName(41, 6)), "");
}

TEST_F(InstrumentNamesTest, NamesFileProblems)
{
    // Entries after the drum section line only: instrument names stay empty.
    ASSERT_TRUE(instnames::ReadUserNamesFile(WriteNamesFile("[DrumNames]\n0=Zero\n50=Fifty\n")));
    EXPECT_EQ(bvtest::Str(GetInstrumentName(0, 6)), "");
    EXPECT_EQ(bvtest::Str(GetInstrumentListEntry(0, 12)), "Zero");

    // A missing file fails and changes nothing, the setting included.
    const CString before = m_owner.GetSettingString(instnames::kSettingUserNamesFile);
    EXPECT_FALSE(instnames::ReadUserNamesFile(CString(m_dir.filePath("none.ini"))));
    EXPECT_EQ(bvtest::Str(GetInstrumentListEntry(50, 12)), "Fifty");
    EXPECT_EQ(bvtest::Str(m_owner.GetSettingString(instnames::kSettingUserNamesFile)), bvtest::Str(before));

    // A line far past the line length neither stalls the read nor spills
    // its tail into the next line.
    QByteArray text = "3=";
    text += QByteArray(5000, 'L');
    text += "\n12=after";
    text += QByteArray(2000, ' ');
    text += "=9\n13=last";
    ASSERT_TRUE(instnames::ReadUserNamesFile(WriteNamesFile(text)));
    // The line is cut at 1023 characters; "3=" takes two of them, which leaves 1021 of the 5000
    // letters.
    EXPECT_EQ(GetInstrumentName(3, 6).GetLength(), 1023 - 2);
    // The cut falls within the 2000 blanks, so "=9" is lost and the blanks that remain are trimmed
    // from the value.
    EXPECT_EQ(bvtest::Str(GetInstrumentName(12, 6)), "after");
    EXPECT_EQ(bvtest::Str(GetInstrumentName(13, 6)), "last");
}

TEST_F(InstrumentNamesTest, NoteNameComboListsKeysFromTheTop)
{
    // Qt allows no QWidget without a running QApplication, so this has to come before the form.
    bvtest::ScopedGuiApp app;
    ASSERT_TRUE(instnames::ReadUserNamesFile(WriteNamesFile("[DrumNames]\n36=Kick\n")));
    struct Case
    {
        BOOL bNames;
        int nKind;
        int nKey;
        std::string expected;
    };
    // With bNames FALSE the texts are key names from MidiKeyName. The last case is a key without a
    // user name: its entry is blank but still takes its place in the list.
    const Case cases[] = {
        {FALSE, 0, 60, bvtest::Str(MidiKeyName(60))},
        {TRUE, 0, 0, "Grand Piano"},
        {TRUE, 8, 35, "Acou Bass Drum"},
        {TRUE, 12, 36, "Kick"},
        {TRUE, 12, 35, ""},
    };
    QWidget form;
    CWnd parent(&form);
    parent.m_pOuterWidget = &form;
    for (const Case& c : cases) {
        // A new combo box for each case, so that the count of 128 comes from a single fill.
        CComboBox combo;
        ASSERT_TRUE(combo.Create(0, CRect(0, 0, 120, 20), &parent, 301));
        instnames::FillNoteNameCombo(combo, c.bNames, c.nKind);
        ASSERT_EQ(combo.GetCount(), 128);
        EXPECT_EQ(combo.GetCurSel(), 0);
        EXPECT_EQ(combo.GetItemData(0), 127u);
        // The list runs from key 127 down to 0, so key 60 stands at index 67. The item data holds
        // the key itself, so a selection can be turned back into a key without this sum.
        const int nIndex = 127 - c.nKey;
        EXPECT_EQ(combo.GetItemData(nIndex), static_cast<DWORD_PTR>(c.nKey));
        CString text;
        combo.GetLBText(nIndex, text);
        EXPECT_EQ(bvtest::Str(text), c.expected) << c.nKind << " key " << c.nKey;
    }
}

} // namespace
} // namespace bv
