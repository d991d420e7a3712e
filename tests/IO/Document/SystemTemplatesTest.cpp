// The system-template list: the shipped resource, the parser's rules for
// counts, bracket tokens and damaged lists, and the staff set-up.
#include "IO/Document/ScoreDocument.h"
#include "IO/Document/SystemTemplates.h"
#include "ResourceStrings.h"
#include "Score/Chunks/FrameChunks.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace {

using bv::StaffSetup;
using bv::SystemTemplateLibrary;

QByteArray Template(const char* name, int nStaves, const char* staffLine = "\t\t43 43 0 316 316 0x0303 1 0\n")
{
    QByteArray text = QByteArray(name) + "\t\nfile.tpl\t4\t5\t" + QByteArray::number(nStaves) + "\t4\t-\t-\n";
    for (int i = 0; i < nStaves; ++i)
        text += staffLine;
    return text + "\n";
}

TEST(SystemTemplateLibraryTest, TheShippedListHoldsItsEighteenTemplates)
{
    bv::InitScoreDocumentResources();
    SystemTemplateLibrary library;
    ASSERT_TRUE(library.Load());
    ASSERT_EQ(library.GetCount(), 18);
    EXPECT_EQ(library.FindByName("IDR_ST_SYSTEM_SOLO_PART"), 0);
    EXPECT_EQ(library.FindByName("IDR_ST_SYSTEM_CUSTOM"), 17);
    EXPECT_EQ(library.FindByName("IDR_ST_SYSTEM_PIANO\t"), -1) << "names compare exactly";

    const bv::SystemTemplateRecord* pOrchestra = library.GetRecord(library.FindByName("IDR_ST_SYSTEM_ORCHESTRA"));
    ASSERT_NE(pOrchestra, nullptr);
    EXPECT_EQ(pOrchestra->staffCount, 16);
    EXPECT_EQ(pOrchestra->layoutValue, 6);
    EXPECT_EQ(pOrchestra->staves[15].distance[0], 216);
    EXPECT_EQ(pOrchestra->staves[9].bracketFlags, 0x0331);
    EXPECT_EQ(pOrchestra->staves[3].transposition, 1);
    EXPECT_TRUE(library.GetRecord(library.FindByName("IDR_GUITAR_TAB"))->tablature);
    EXPECT_TRUE(library.GetRecord(library.FindByName("IDR_ST_SYSTEM_DRUM"))->percussion);
    EXPECT_FALSE(library.GetRecord(library.FindByName("IDR_ST_SYSTEM_DRUM"))->tablature);
    EXPECT_STREQ(library.GetTemplatePath(1).GetString(), ":/templates/Piano.tpl");
}

TEST(SystemTemplateLibraryTest, PianoStaffSetupByVariant)
{
    bv::InitScoreDocumentResources();
    SystemTemplateLibrary library;
    ASSERT_TRUE(library.Load());
    const int nPiano = library.FindByName("IDR_ST_SYSTEM_PIANO");
    for (const int nVariant : {0, 1, 7}) {
        SCOPED_TRACE(nVariant);
        StaffSetup setup;
        EXPECT_EQ(library.FillStaffSetup(setup, nPiano, nVariant), 1);
        EXPECT_EQ(setup.systemsPerPage, nVariant == 1 ? 5 : 4);
        EXPECT_EQ(setup.staffCount, 2);
        EXPECT_EQ(setup.layoutValue, 4);
        EXPECT_EQ(setup.entries[0].bracketFlags, 0x303);
        EXPECT_EQ(setup.entries[1].bracketFlags, 0x505);
        EXPECT_EQ(setup.entries[1].clef, 2);
        EXPECT_EQ(setup.entries[1].distance, 392);
        for (int i = 2; i < bv::kStaffSetupEntryCount; ++i) {
            const bv::StaffSetupEntry& entry = setup.entries[static_cast<std::size_t>(i)];
            ASSERT_EQ(entry.size, 100) << i;
            ASSERT_EQ(entry.instrument, 0) << i;
            ASSERT_EQ(entry.distance, 200) << i;
            ASSERT_EQ(entry.bracketFlags, 0) << i;
            ASSERT_EQ(entry.clef, 1) << i;
            ASSERT_EQ(entry.transposition, 0) << i;
        }
    }
    StaffSetup reset;
    StaffSetup::Reset(reset);
    EXPECT_EQ(reset.staffCount, 1);
    EXPECT_EQ(reset.layoutValue, 3);
}

TEST(SystemTemplateLibraryTest, CountsAreClampedToTheLibrary)
{
    struct Case
    {
        const char* count;
        int templatesInFile;
        int expected;
    };
    for (const Case c : {Case{"25", 25, 20}, Case{"0", 3, 0}, Case{"-4", 3, 0}, Case{"2", 3, 2}, Case{"x", 1, 0}}) {
        SCOPED_TRACE(c.count);
        QByteArray text = QByteArray(c.count) + "\n";
        for (int i = 0; i < c.templatesInFile; ++i)
            text += Template(("T" + std::to_string(i)).c_str(), 1);
        SystemTemplateLibrary library;
        library.ParseText(text);
        EXPECT_EQ(library.GetCount(), c.expected);
        EXPECT_EQ(library.FindByName("T0"), c.expected > 0 ? 0 : -1);
        EXPECT_EQ(library.GetRecord(c.expected), nullptr);
    }
}

TEST(SystemTemplateLibraryTest, BracketTokensAreSixCharactersOfHex)
{
    struct Case
    {
        const char* token;
        int flags;
    };
    for (const Case c : {Case{"0x0505", 0x505}, Case{"0xabCD", 0xABCD}, Case{"7", 0}, Case{"0x505", 0},
                         Case{"0x05g5", 0x505}, Case{"zz1234", 0x1234}}) {
        SCOPED_TRACE(c.token);
        const QByteArray line = QByteArray("\t\t40 41 3 300 301 ") + c.token + " 2 1\n";
        SystemTemplateLibrary library;
        library.ParseText("1\n" + Template("X", 1, line.constData()));
        ASSERT_EQ(library.GetCount(), 1);
        const bv::SystemTemplateStaffEntry& staff = library.GetRecord(0)->staves[0];
        EXPECT_EQ(staff.bracketFlags, c.flags);
        EXPECT_EQ(staff.size[1], 41);
        EXPECT_EQ(staff.distance[1], 301);
        EXPECT_EQ(staff.clef, 2);
        EXPECT_EQ(staff.transposition, 1);
    }
}

TEST(SystemTemplateLibraryTest, DamagedListsKeepWhatWasReadWhole)
{
    // Staff count 0 reads no staff line; 33 staves are skipped and the
    // template dropped; the next one still loads.
    {
        SystemTemplateLibrary library;
        library.ParseText("3\n" + Template("Empty", 0) + Template("Huge", 33) + Template("After", 2));
        ASSERT_EQ(library.GetCount(), 2);
        EXPECT_EQ(library.GetRecord(0)->staffCount, 0);
        EXPECT_EQ(library.FindByName("Huge"), -1);
        EXPECT_EQ(library.FindByName("After"), 1);
        EXPECT_EQ(library.GetRecord(1)->staves[1].instrument, 0);
        EXPECT_EQ(library.GetRecord(1)->staves[1].size[0], 43);
    }
    // Tokens that run out drop the template being read.
    {
        QByteArray text = "3\n" + Template("First", 1) + Template("Cut", 2);
        text.chop(8);
        SystemTemplateLibrary library;
        library.ParseText(text);
        EXPECT_EQ(library.GetCount(), 1);
        EXPECT_EQ(library.FindByName("Cut"), -1);
    }
    // Staff lines that run out in a template with too many staves.
    {
        SystemTemplateLibrary library;
        library.ParseText("2\n" + Template("First", 1) + "Huge\tf\t1\t1\t40\t4\t-\t-\n\t\t1 1 1 1 1 0x0001 1 0\n");
        EXPECT_EQ(library.GetCount(), 1);
    }
}

TEST(SystemTemplateLibraryTest, StavesForTheScoreBuilderTakeTheTemplateClef)
{
    bv::InitScoreDocumentResources();
    SystemTemplateLibrary library;
    ASSERT_TRUE(library.Load());
    struct Case
    {
        const char* name;
        int staves;
        int clef0;
        int clef1;
    };
    for (const Case c : {Case{"IDR_ST_SYSTEM_PIANO", 2, bv::kClefTreble, bv::kClefBass},
                         Case{"IDR_GUITAR_TAB", 2, bv::kClefTablature, bv::kClefTablature},
                         Case{"IDR_ST_SYSTEM_DRUM", 1, bv::kClefPercussion, bv::kClefTreble}}) {
        SCOPED_TRACE(c.name);
        bv::SystemTemplate record;
        record.barsPerLine = 3;
        std::vector<bv::SystemTemplateStaff> staves;
        library.GetStaff(record, staves, library.FindByName(c.name), 0);
        EXPECT_EQ(record.staffCount, c.staves);
        ASSERT_EQ(staves.size(), static_cast<std::size_t>(c.staves));
        EXPECT_EQ(record.clefs[0], c.clef0);
        EXPECT_EQ(record.clefs[1], c.clef1);
        EXPECT_EQ(record.barsPerLine, 3) << "the caller's choices stay";
    }
}

TEST(SystemTemplateLibraryTest, StavesForTheScoreBuilderTakeTheTranspositionsAsKeys)
{
    bv::InitScoreDocumentResources();
    SystemTemplateLibrary library;
    ASSERT_TRUE(library.Load());
    // A record left from another template: its staves beyond the new
    // template's are reset.
    bv::SystemTemplate record;
    record.clefs.fill(9);
    record.keys.fill(7);
    std::vector<bv::SystemTemplateStaff> staves;
    library.GetStaff(record, staves, library.FindByName("IDR_ST_SYSTEM_ORCHESTRA"), 0);
    ASSERT_EQ(record.staffCount, 16);
    const int expected[16] = {0, 0, 2, 1, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ(record.keys[static_cast<std::size_t>(s)], expected[s]) << s;
    EXPECT_EQ(record.clefs[1], 6);
    EXPECT_EQ(record.clefs[8], 9) << "the template's own clef 9";
    for (std::size_t s = 16; s < record.keys.size(); ++s) {
        ASSERT_EQ(record.keys[s], 0) << s;
        ASSERT_EQ(record.clefs[s], bv::kClefTreble) << s;
    }
}

TEST(SystemTemplateLibraryTest, ParseRefusesAMissingOrOversizedFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray valid = "2\n" + Template("A", 1) + Template("B", 2);
    const auto write = [&dir](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return dir.filePath(name);
    };
    struct Case
    {
        QString path;
        bool read;
        int count;
    };
    const Case cases[] = {
        {write("plain.dat", valid), true, 2},
        {dir.filePath("missing.dat"), false, 0},
        // A valid list padded past one megabyte is refused as a whole.
        {write("padded.dat", valid + QByteArray((1 << 20) + 1 - valid.size(), ' ')), false, 0},
        {write("limit.dat", valid + QByteArray((1 << 20) - valid.size(), ' ')), true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        SystemTemplateLibrary library;
        library.ParseText("1\n" + Template("Earlier", 1));
        EXPECT_EQ(library.Parse(bv::CString(c.path)), c.read);
        EXPECT_EQ(library.GetCount(), c.count);
        EXPECT_EQ(library.FindByName("Earlier"), -1) << "what was there before is gone";
    }
}

TEST(SystemTemplateTest, DefaultsOfANewScore)
{
    bv::res::RegisterResourceStringTable();
    const bv::SystemTemplate settings;
    EXPECT_STREQ(settings.text1.GetString(), "Untitled");
    EXPECT_TRUE(settings.text2.IsEmpty());
    EXPECT_TRUE(settings.name.IsEmpty());
    EXPECT_EQ(settings.kind, 0);
    EXPECT_EQ(settings.clefFlag, 1);
    EXPECT_EQ(settings.heading0, 1);
    EXPECT_EQ(settings.heading1, 1);
    EXPECT_EQ(settings.reserved, 0);
    EXPECT_EQ(settings.tempoBeatUnit, 4);
    EXPECT_EQ(settings.tempoDots, 0);
    EXPECT_EQ(settings.tempoBpm, 120);
    for (std::size_t s = 0; s < settings.clefs.size(); ++s) {
        ASSERT_EQ(settings.clefs[s], bv::kClefTreble) << s;
        ASSERT_EQ(settings.keys[s], 0) << s;
    }
    const bv::NewScoreChoices choices;
    EXPECT_EQ(choices.tempoBeatUnit, 4);
    EXPECT_EQ(choices.tempoDotted, 0);
    EXPECT_EQ(choices.tempoBpm, 120) << "a dialog that leaves the tempo gives 120";
}

TEST(SystemTemplateTest, TheDefaultTitleKeepsFifteenBytesOfWholeCharacters)
{
    struct Case
    {
        const char* text;
        const char* title;
    };
    for (const Case c : {Case{"Untitled", "Untitled"}, Case{"Fifteen bytes!!", "Fifteen bytes!!"},
                         Case{"Sixteen bytes!!!", "Sixteen bytes!!"},
                         Case{"Fourteen bytes\xC3\xBC", "Fourteen bytes"}}) {
        SCOPED_TRACE(c.text);
        bv::SetResourceStringProvider([&c](bv::UINT nId) {
            return nId == bv::SystemTemplate::kDefaultTitleId ? bv::CString(c.text) : bv::CString();
        });
        const bv::SystemTemplate settings;
        EXPECT_STREQ(settings.text1.GetString(), c.title);
    }
    bv::res::RegisterResourceStringTable();
}

} // namespace
