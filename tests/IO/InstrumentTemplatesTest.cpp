/*
 * Checks the table of instrument templates: its built-in English and German texts, its text form,
 * its binary ENF form, and adding or merging rows. A new table already holds the built-in rows of
 * the interface language, and parsing or reading then replaces them. Most tests therefore start
 * from BuiltIn, which fixes the language, feed in a text made by RowsText or bytes made by
 * AppendOldRow, and look at the count, the name kinds and single rows. The failure cases matter as
 * much, since a refused text can leave some rows already overwritten.
 */
#include "IO/InstrumentTemplates.h"

#include "Score/Model/EnfStream.h"
#include "LanguageManager.h"
#include "ScoreIOTestSupport.h"
#include "WinApp.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <cstring>

namespace bv {
namespace {

using InstrumentTemplatesTest = bvtest::ResourceStringsFixture;

std::string View(const CString& text)
{
    return bvtest::Str(text);
}

// A table parsed from the built-in text of one language.
InstrumentTemplateTable BuiltIn(bool bGerman)
{
    // The constructor fills the table by interface language; the parse then replaces that content,
    // so the result depends on bGerman alone.
    InstrumentTemplateTable table;
    const CString text = BuiltInTemplateTextFor(bGerman);
    EXPECT_TRUE(table.ParseText(View(text)));
    return table;
}

// A quoted field of the text form, padded with dots to nChars characters.
std::string Field(const std::string& text, int nChars)
{
    // The terminator is written as the two visible characters backslash and zero, and is not
    // counted in nChars. "Row0" in a field of 25 gets 21 dots. The text must not be longer than
    // nChars, because the subtraction is unsigned and would wrap.
    return "\"" + text + "\\0" + std::string(static_cast<std::size_t>(nChars) - text.size(), '.') + "\"";
}

// n rows of the text form, row i named "Row<i>" with program i.
std::string RowsText(int n, int nKind = 3, int nDrumKind = 9)
{
    // The header gives the row count, the instrument name kind and the drum name kind, in that
    // order.
    std::string text = std::to_string(n) + ", " + std::to_string(nKind) + ", " + std::to_string(nDrumKind) + ",\n";
    for (int i = 0; i < n; ++i) {
        // A row takes just under 100 characters for the sizes used here. The program wraps at 128,
        // so row 150 has program 22, while the colour is 1000 plus the row number and stays
        // distinct.
        char line[200];
        std::snprintf(line, sizeof(line), "        %3d, %s, %s, %3d, -1, 0, %3d, \"\\000\", \"\\000\", 0,\n", i,
                      Field("Row" + std::to_string(i), 25).c_str(), Field("R" + std::to_string(i), 11).c_str(),
                      i % 128, 1000 + i);
        text += line;
    }
    return text;
}

TEST_F(InstrumentTemplatesTest, BuiltInTextsParseIntoTheTable)
{
    EXPECT_EQ(BuiltInTemplateTextFor(false).GetLength(), 6965);
    EXPECT_EQ(BuiltInTemplateTextFor(true).GetLength(), 6971);

    const InstrumentTemplateTable english = BuiltIn(false);
    EXPECT_EQ(english.GetCount(), 69);
    EXPECT_EQ(english.GetInstrumentNameKind(), 0);
    EXPECT_EQ(english.GetDrumNameKind(), 7);
    // Row 9 has a different value in each field checked, including a negative transposition, so
    // mixed-up columns would show.
    const InstrumentTemplate* pRow = english.GetRow(9);
    ASSERT_NE(pRow, nullptr);
    EXPECT_STREQ(pRow->name, "Nylon Guitar");
    EXPECT_STREQ(pRow->shortName, "GuitNyl");
    EXPECT_EQ(pRow->program, 24);
    EXPECT_EQ(pRow->transposition, -12);
    EXPECT_EQ(pRow->colour, 6291456);
    EXPECT_EQ(View(english.GetName(68)), "Drum");

    const InstrumentTemplateTable german = BuiltIn(true);
    EXPECT_EQ(german.GetCount(), 69);
    EXPECT_EQ(View(german.GetName(21)), "Flöte");
    EXPECT_EQ(View(german.GetShortName(21)), "Fl");
    EXPECT_EQ(View(german.GetShortName(67)), "Män");
    EXPECT_EQ(german.GetRow(26)->transposition, 15);

    // The default table follows the interface language (English here).
    const InstrumentTemplateTable made;
    // No text is parsed into this table, so its 69 rows come from the constructor.
    EXPECT_EQ(made.GetCount(), 69);
    EXPECT_EQ(View(made.GetName(3)), "Harpsichord");
    const std::vector<CString> names = BuiltInTemplateNames();
    ASSERT_EQ(names.size(), 69u);
    EXPECT_EQ(View(names[9]), "Nylon Guitar");
}

class TemplatesApp : public CWinApp
{
public:
    TemplatesApp(int& argc, char** argv) : CWinApp("Instrument Templates Test", argc, argv) {}
};

using InstrumentTemplatesLanguageTest = bvtest::ResourceStringsAppFixture<TemplatesApp>;

TEST_F(InstrumentTemplatesLanguageTest, ANewTableIsTheBuiltInTableOfTheLanguageOfItsMaking)
{
    // The built-in text of each language is parsed once and copied into
    // every new table: a change of language in between still counts.
    ASSERT_TRUE(Started());
    LanguageManager manager;
    // Going back to German after English shows that a language already parsed earlier is picked
    // again, and not simply the one used last.
    for (const QLocale::Language language : {QLocale::German, QLocale::English, QLocale::German}) {
        manager.SetCurrentLanguage(language);
        const bool bGerman = language == QLocale::German;
        const InstrumentTemplateTable made;
        // The saved text is compared with the source text and with a freshly parsed table, so both
        // the choice of language and the copying of rows are covered.
        EXPECT_EQ(made.SaveText(), View(BuiltInTemplateTextFor(bGerman))) << bGerman;
        EXPECT_EQ(made.SaveText(), BuiltIn(bGerman).SaveText()) << bGerman;
    }
}

TEST_F(InstrumentTemplatesTest, SavingReproducesTheBuiltInTexts)
{
    for (bool bGerman : {false, true}) {
        const InstrumentTemplateTable table = BuiltIn(bGerman);
        // The match is exact, so saving has to restore the column widths, the dots and the line
        // ends as well as the values.
        EXPECT_EQ(table.SaveText(), View(BuiltInTemplateTextFor(bGerman))) << bGerman;
    }
    const std::string text = BuiltIn(false).SaveText();
    // "Electric Piano" has 14 characters, so 11 dots fill the field to 25.
    EXPECT_NE(text.find("\"Electric Piano\\0...........\""), std::string::npos);
}

TEST_F(InstrumentTemplatesTest, SavedFieldsAreCutToTheirLength)
{
    InstrumentTemplateTable table = BuiltIn(false);
    // A short name holds 11 bytes and a name 25, each followed by a terminator. The 12 letters
    // here lose their last one, and the 30 characters of the next line end at Y.
    table.GetRow(0)->SetShortName("ABCDEFGHIJKL");
    table.GetRow(1)->SetName("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
    EXPECT_STREQ(table.GetRow(0)->shortName, "ABCDEFGHIJK");
    EXPECT_STREQ(table.GetRow(1)->name, "ABCDEFGHIJKLMNOPQRSTUVWXY");
    // A multi-byte character that does not fit whole is left out.
    table.GetRow(2)->SetShortName("ABCDEFGHIJö");
    // In UTF-8 the ö takes two bytes, which makes 12 in total. A plain cut at 11 would keep half
    // of it and leave invalid text.
    EXPECT_STREQ(table.GetRow(2)->shortName, "ABCDEFGHIJ");

    const std::string text = table.SaveText();
    // A name that fills its field has no dots, so the closing quote follows the terminator
    // directly.
    EXPECT_NE(text.find("\"ABCDEFGHIJK\\0\""), std::string::npos);
    EXPECT_NE(text.find("\"ABCDEFGHIJKLMNOPQRSTUVWXY\\0\""), std::string::npos);

    // A text with a 12-character short name keeps 11.
    InstrumentTemplateTable parsed = BuiltIn(false);
    // After the names come the program, the transposition, a 0 and the colour. The values 1, 2 and
    // 3 differ, so each of the checks below can match just its own column.
    ASSERT_TRUE(parsed.ParseText("1, 0, 7,\n          0, " + Field("Long", 25)
                                 + ", \"ABCDEFGHIJKL\\0\",   1,   2, 0,   3, \"\\000\", \"\\000\", 0,\n"));
    EXPECT_EQ(parsed.GetCount(), 1);
    EXPECT_STREQ(parsed.GetRow(0)->shortName, "ABCDEFGHIJK");
    EXPECT_EQ(parsed.GetRow(0)->program, 1);
    EXPECT_EQ(parsed.GetRow(0)->transposition, 2);
    EXPECT_EQ(parsed.GetRow(0)->colour, 3);
}

TEST_F(InstrumentTemplatesTest, ParseReplacesGrowsOrStops)
{
    // Fewer rows than the table holds: the table shrinks.
    InstrumentTemplateTable table = BuiltIn(false);
    ASSERT_TRUE(table.ParseText(RowsText(10)));
    EXPECT_EQ(table.GetCount(), 10);
    EXPECT_EQ(table.GetInstrumentNameKind(), 3);
    EXPECT_EQ(table.GetDrumNameKind(), 9);
    EXPECT_EQ(View(table.GetName(9)), "Row9");
    EXPECT_EQ(View(table.GetShortName(9)), "R9");
    EXPECT_EQ(table.GetRow(9)->colour, 1009);

    // More rows: rows are appended.
    ASSERT_TRUE(table.ParseText(RowsText(200)));
    EXPECT_EQ(table.GetCount(), 200);
    EXPECT_EQ(table.GetRow(150)->index, 150);
    EXPECT_EQ(View(table.GetName(199)), "Row199");

    // The whole 256 rows, but not one more.
    ASSERT_TRUE(table.ParseText(RowsText(256)));
    EXPECT_EQ(table.GetCount(), 256);
    // One row too many makes the parse fail, and the count from the previous successful text
    // stays.
    EXPECT_FALSE(table.ParseText(RowsText(257)));
    EXPECT_EQ(table.GetCount(), 256);

    // Carriage returns end lines as well.
    InstrumentTemplateTable crlf = BuiltIn(false);
    std::string text = RowsText(3);
    std::string withCr;
    for (char c : text)
        withCr += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The line feed after each carriage return must not count as a further, empty row, or the
    // three rows would not be found in sequence.
    EXPECT_TRUE(crlf.ParseText(withCr));
    EXPECT_EQ(crlf.GetCount(), 3);
    for (char& c : text)
        if (c == '\n')
            c = '\r';
    EXPECT_TRUE(crlf.ParseText(text));
    EXPECT_EQ(View(crlf.GetName(2)), "Row2");
}

TEST_F(InstrumentTemplatesTest, ParseFailures)
{
    // A second row numbered 5: one row parsed, kinds kept.
    InstrumentTemplateTable table = BuiltIn(false);
    // Kinds 4 and 10 differ from the built-in 0 and 7, so the checks below can tell whether the
    // header was taken over.
    std::string text = RowsText(3, 4, 10);
    // The first match is the row number of row 1: row 0 has no 1 with two blanks before it. The
    // replacement has the same length, so the columns do not move.
    const std::size_t second = text.find("  1, ");
    text.replace(second, 5, "  5, ");
    EXPECT_FALSE(table.ParseText(text));
    // Rows are stored as they are parsed, but the count and the kinds change only once the whole
    // text has been accepted. After this failure row 0 is new and row 1 is still the built-in one.
    EXPECT_EQ(View(table.GetName(0)), "Row0");
    EXPECT_EQ(View(table.GetName(1)), "PianoL");
    EXPECT_EQ(table.GetCount(), 69);
    EXPECT_EQ(table.GetInstrumentNameKind(), 0);
    EXPECT_EQ(table.GetDrumNameKind(), 7);

    // Headers with no rows change nothing.
    const std::string saved = BuiltIn(false).SaveText();
    for (const char* header : {"0, 0, 7,\n", "-3, 0, 7,\n", "", "x\n"}) {
        InstrumentTemplateTable unchanged = BuiltIn(false);
        // The rows of a valid text follow each header, so the refusal is due to the header. With
        // the empty header, the line of row 0 stands in its place and starts with 0, which reads
        // as a count of no rows.
        EXPECT_FALSE(unchanged.ParseText(std::string(header) + RowsText(2).substr(RowsText(2).find('\n') + 1)))
            << header;
        EXPECT_EQ(unchanged.SaveText(), saved) << header;
    }

    // Rows missing at the end.
    InstrumentTemplateTable shortText = BuiltIn(false);
    std::string three = RowsText(3);
    // The header now promises five rows while three follow, so the text ends too early and the
    // kinds stay as they were.
    three.replace(0, 1, "5");
    EXPECT_FALSE(shortText.ParseText(three));
    EXPECT_EQ(shortText.GetInstrumentNameKind(), 0);

    // A line far beyond the line length is cut and the rest of it dropped.
    InstrumentTemplateTable longLine = BuiltIn(false);
    std::string longText = RowsText(2);
    // The blanks land before the last digit of row 0's colour 1000. The names and numbers ahead of
    // them survive the cut, and the lost tail must not be taken for row 1.
    longText.insert(longText.find("0, \"\\000\""), std::string(3000, ' '));
    EXPECT_TRUE(longLine.ParseText(longText));
    EXPECT_EQ(View(longLine.GetName(1)), "Row1");
}

TEST_F(InstrumentTemplatesTest, FilesLoadAndSave)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const CString path(dir.filePath(kInstrumentTemplateFileName));
    const InstrumentTemplateTable german = BuiltIn(true);
    ASSERT_TRUE(german.Save(path));
    // The bytes on disk equal the text, so saving must not translate line ends or change the
    // encoding.
    EXPECT_EQ(bvtest::ReadBytes(path.ToQString()).toStdString(), View(BuiltInTemplateTextFor(true)));

    InstrumentTemplateTable loaded = BuiltIn(false);
    ASSERT_TRUE(loaded.LoadFile(path));
    // The table held English rows before, so a German name shows that the file's content replaced
    // them.
    EXPECT_EQ(View(loaded.GetName(44)), "Flügelhorn (B)");

    EXPECT_FALSE(loaded.LoadFile(CString(dir.filePath("missing.def"))));
    // Saving does not create missing folders; it reports failure instead.
    EXPECT_FALSE(german.Save(CString(dir.filePath("no/such/folder/instemp.def"))));

    QByteArray bytes = QByteArray::fromStdString(RowsText(4));
    // QBuffer works on the array it is given without copying it, so bytes has to outlive the
    // buffer. Parse reads from an open device, whereas LoadFile takes a path.
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_TRUE(loaded.Parse(buffer));
    EXPECT_EQ(loaded.GetCount(), 4);
}

TEST_F(InstrumentTemplatesTest, EnfFormRoundTripsWithTheFlag)
{
    InstrumentTemplateTable table = BuiltIn(true);
    table.SetInstrumentNameKind(5);
    table.GetRow(3)->flag = 1;
    EnfStreamWriter writer;
    table.WriteEnf(writer);
    ASSERT_FALSE(writer.HasError());
    const std::uint8_t* pData = writer.GetData();
    // Words are stored high byte first, and the first one is the row count.
    EXPECT_EQ(pData[0] << 8 | pData[1], 69);
    // Row 3 starts after the two header words and three rows of 2 + 29 + 15 + 8 bytes.
    const int nRow3 = 4 + 3 * (2 + (3 + 26) + (3 + 12) + 8);
    // The flag travels in the top bit of the index word: index 3 with the flag set gives 0x8003.
    EXPECT_EQ(pData[nRow3] << 8 | pData[nRow3 + 1], 0x8003);

    auto reader = EnfStreamReader::FromWriter(writer);
    InstrumentTemplateTable read = BuiltIn(false);
    // 11 differs from the built-in 7, so a reader that reset or overwrote the drum kind would be
    // noticed.
    read.SetDrumNameKind(11);
    read.ReadEnf(*reader);
    EXPECT_FALSE(reader->HasError());
    EXPECT_TRUE(reader->AtEnd());
    EXPECT_EQ(read.GetCount(), 69);
    EXPECT_EQ(read.GetInstrumentNameKind(), 5);
    // The drum kind is not stored.
    EXPECT_EQ(read.GetDrumNameKind(), 11);
    for (int i = 0; i < 69; ++i) {
        EXPECT_TRUE(read.GetRow(i)->IsEqual(*table.GetRow(i))) << i;
        // IsEqual ignores the index, so it needs a check of its own.
        EXPECT_EQ(read.GetRow(i)->index, i);
    }
    EXPECT_EQ(read.GetRow(3)->flag, 1);
    EXPECT_EQ(View(read.GetName(21)), "Flöte");
}

// One row of the ENF form of a version below 583 (strings without encoding byte).
void AppendOldRow(std::vector<std::uint8_t>& out, int nIndex, const char* pszName, int nProgram, bool bPadded)
{
    // Appends the low 16 bits, high byte first; a negative value would come out in two's
    // complement.
    const auto u16 = [&](int v) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    };
    u16(nIndex);
    // The length word counts the characters without a terminator, and none is written.
    const std::size_t n = std::strlen(pszName);
    u16(static_cast<int>(n));
    out.insert(out.end(), pszName, pszName + n);
    u16(2);
    out.push_back('S');
    out.push_back('h');
    u16(nProgram);
    // The rows of versions below 276 have four more bytes between program and transposition. The
    // filler is not zero, so a reader that fails to skip it would get 0xEEEE as transposition
    // instead of -2.
    if (bPadded)
        out.insert(out.end(), {0xEE, 0xEE, 0xEE, 0xEE});
    u16(0xFFFE); // transposition -2
    // Four bytes, high byte first, which give the colour 0x010203.
    out.insert(out.end(), {0x00, 0x01, 0x02, 0x03});
}

TEST_F(InstrumentTemplatesTest, OldEnfRowsAndOversizedCounts)
{
    struct Case
    {
        int nVersion;
        int nRows;
        int nExpectedCount;
    };
    // 275 and 276 lie on either side of the change in row layout. The third case has 258 rows, two
    // more than the table takes, and these must still be read from the stream and dropped.
    const Case cases[] = {{275, 3, 3}, {276, 3, 3}, {582, 258, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nVersion);
        std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(c.nRows >> 8), static_cast<std::uint8_t>(c.nRows),
                                           0, 2};
        for (int i = 0; i < c.nRows; ++i)
            AppendOldRow(bytes, i, i == 1 ? "Oboe" : "Any", 40 + i % 50, c.nVersion < 276);
        // A marker behind the table: reading it back as one 32-bit word shows that the table
        // consumed exactly its own bytes.
        bytes.insert(bytes.end(), {0xCA, 0xFE, 0xBA, 0xBE});
        auto reader = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
        // The version decides which row layout ReadEnf expects, so it has to be set before the
        // read.
        reader->SetVersion(static_cast<std::uint16_t>(c.nVersion));

        InstrumentTemplateTable table = BuiltIn(false);
        table.ReadEnf(*reader);
        EXPECT_EQ(table.GetCount(), c.nExpectedCount);
        EXPECT_EQ(table.GetInstrumentNameKind(), 2);
        EXPECT_EQ(View(table.GetName(1)), "Oboe");
        EXPECT_EQ(View(table.GetShortName(1)), "Sh");
        EXPECT_EQ(table.GetRow(1)->program, 41);
        EXPECT_EQ(table.GetRow(1)->transposition, -2);
        EXPECT_EQ(table.GetRow(1)->colour, 0x010203);
        // The stream stays aligned: what follows the table is read intact.
        EXPECT_EQ(reader->ReadU32(), 0xCAFEBABEu);
        EXPECT_FALSE(reader->HasError());
    }
}

TEST_F(InstrumentTemplatesTest, RowsAddFindAndMerge)
{
    InstrumentTemplateTable table = BuiltIn(false);
    // Row 69 lies just past the 69 rows in use, yet GetRow reaches it. AddDefaultRow sets the
    // names, index and program but leaves the colour, so 4242 must still be there afterwards.
    table.GetRow(69)->colour = 4242;
    EXPECT_EQ(table.AddDefaultRow(), 69);
    const InstrumentTemplate* pNew = table.GetRow(69);
    EXPECT_STREQ(pNew->name, "Piano");
    EXPECT_STREQ(pNew->shortName, "Piano");
    EXPECT_EQ(pNew->index, 69);
    EXPECT_EQ(pNew->program, 0);
    EXPECT_EQ(pNew->colour, 4242);
    EXPECT_EQ(table.GetCount(), 70);

    // Equal rows are found whatever their index; others are appended.
    InstrumentTemplateTable other = BuiltIn(true);
    EXPECT_EQ(table.FindOrAdd(other, 0), 70); // "PianoR" with "PnoR" differs from "PiaR"
    EXPECT_EQ(table.GetCount(), 71);
    EXPECT_EQ(table.FindOrAdd(other, 6), 6);  // "Pedal" is the same in both
    EXPECT_EQ(table.FindOrAdd(other, 69), -1); // no such row
    // With the flag set, row 6 no longer equals the "Pedal" row found just before, so it is
    // appended as row 71.
    other.GetRow(6)->flag = 1;
    EXPECT_EQ(table.FindOrAdd(other, 6), 71);  // the flag counts
    EXPECT_EQ(table.GetRow(71)->index, 71);

    std::vector<int> mapping;
    InstrumentTemplateTable english = BuiltIn(false);
    // The mapping gets one entry for each source row, holding its place in the target. The first
    // 69 rows are found where they are, and the three added above are appended, which makes 72.
    EXPECT_EQ(english.Merge(table, mapping), 0);
    ASSERT_EQ(mapping.size(), 72u);
    EXPECT_EQ(mapping[5], 5);
    EXPECT_EQ(mapping[69], 69);
    EXPECT_EQ(mapping[70], 70);
    EXPECT_EQ(mapping[71], 71);
    EXPECT_EQ(english.GetCount(), 72);

    // A full table: nothing added, -1.
    while (english.AddDefaultRow() >= 0) {
    }
    // AddDefaultRow returns a negative value once the table is full, which is what ended the loop.
    EXPECT_EQ(english.GetCount(), kInstrumentTemplateRows);
    InstrumentTemplateTable odd = BuiltIn(false);
    // The changed program makes row 0 a row the full table does not have and cannot take. Row 1 is
    // untouched and is still found.
    odd.GetRow(0)->program = 99;
    EXPECT_EQ(english.FindOrAdd(odd, 0), -1);
    EXPECT_EQ(english.FindOrAdd(odd, 1), 1);
    EXPECT_EQ(english.GetCount(), kInstrumentTemplateRows);
    // Merge returns 0 here as well, although row 0 found no place. A caller has to look for -1 in
    // the mapping to notice rows that were not taken over.
    EXPECT_EQ(english.Merge(odd, mapping), 0);
    EXPECT_EQ(mapping[0], -1);
    EXPECT_EQ(mapping[2], 2);
}

} // namespace
} // namespace bv
