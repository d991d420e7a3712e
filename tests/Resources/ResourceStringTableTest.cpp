/*
 * Checks the string table of the program and the LoadString call that reads it. The fixture
 * registers the table before each test; some tests then walk the raw entries by index, while
 * others fetch texts by id through RstLoad and compare them byte for byte. The expected ids come
 * from a compact listing that RstParseIds expands, and a long list of expected texts comes from a
 * tab-separated data file that RstUnescape decodes. The German test installs a translator for its
 * own duration and reads through the same RstLoad, so it covers lookup and translation together.
 */
#include "support/SourceTree.h"
#include "ResourceStrings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QTranslator>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using bv::BOOL;
using bv::CString;
using bv::UINT;
namespace res = bv::res;

namespace {

// Every id of the table, by block: a dash joins the ends of a run.
const char* const kRstAllIds =
    "0, 11, 13-15, 19-26, 28-56, 60, 64-68, 72-74, 77-95, 102-127, 129-132, 134-137, 142-146, 148, "
    "160-162, 164, 166-168, 170, 184, 245-247, 249, 256, 258-262, 266, 268, 269, 271, 272, 285-288, "
    "291-293, 296-301, 303-306, 310-319, 333, 365, 367, 370-376, 381-395, "
    "865, 1002, 1010-1019, 1152-1164, 1170-1179, 1188, 1192, 1202, 1300-1303, 1312, "
    "12000-12010, 16364-16390, 16400-16567, 16574-16578, "
    "20481, 20482, 20484-20521, 20523-20542, 20580-20718, 20752, 20753, 20756-20767, "
    "22001-22128, 22129-22256, 22301-22347, "
    "22400-22419, 22425, 22433, 22439-22443, 22450-22460, 22464, 22474, 22500, 22501, 22503-22507, "
    "24576-24581, 24594-24615, 24617-24662, 24665, 24668-24727, 24729-24749, 24755-24765, "
    "25005-25026, 25100-25131, "
    "32771, 32776, 32781-32788, 32790-32792, 32794-32802, 32805, 32807-32810, 32814-32816, 32818-32820, "
    "32824, 32826-32834, 32836-32839, 32851-32853, 32855, 32857-32860, 32863, 32867, 32872, 32873, "
    "32877, 32881, 32883, 32888-32890, 32892, 32893, 32897, 32898, 32900, 32901, 32903-32907, "
    "32912-32915, 32917, 32918, 32920, 32921, 32923-32929, 32931, 32932, 32934-32936, 32939, "
    "32944-32950, 32955-32957, 32960, 32968, 32969, 32980-32983, 32988-32992, 32995, "
    "33001-33129, 33131-33134, 33140-33147, 33159, 33170, 33172-33174, 33176, 33177, 33186, 33187, "
    "33189, 33194, 33198, 33199, 33207-33211, 33217, 33219, 33220, 34000-34002, 34100-34105, 34107, "
    "34109-34111, "
    "41745, 44000-44201, 45000, 46000-46036, "
    "50000-50011, 50020-50038, 50040-50073, 51000-51018, 52000-52044, 52046-52050, 53000-53028, "
    "54000-54039, 54049-54070, 55000-55025, "
    "57349, 57352-57366, 57368-57393, "
    "57600-57607, 57609, 57611, 57613, 57616-57619, 57632-57637, 57639-57644, 57648-57652, 57664, "
    "57665, 59392, 59393, "
    "61443, 61446-61456, 61458-61469, 61471, 61478-61482, 61484, 61489-61493, 61495-61498, "
    "61600-61615, 61697, 61699, 61712-61716, 61728-61732, 61856-61870, "
    "63003-63006, 63008-63025, 63027-63037, 63041, 63043, 63044, 63046-63049, 63051, 63052, "
    "63056-63072, "
    "63503-63525, 63527, 63531-63542, 63545, 63546, 63578, "
    "64129-64203, 64214-64219, 64224, 64349, 64719, 64752, 64753, 64778";

// Expands the listing into single ids: "11, 13-15" gives 11, 13, 14 and 15. The set drops
// duplicates silently, so an id typed twice shows up only as a wrong size in the caller's count.
// Items must be numeric, since std::stoul throws on anything else.
std::set<unsigned> RstParseIds(const std::string& listing)
{
    std::set<unsigned> ids;
    std::stringstream in(listing);
    std::string item;
    while (std::getline(in, item, ',')) {
        const auto dash = item.find('-');
        // std::stoul skips the blank that follows each comma. Without a dash, find returns npos
        // and substr takes the whole item, so first is the id itself.
        const unsigned first = std::stoul(item.substr(0, dash));
        const unsigned last = dash == std::string::npos ? first : std::stoul(item.substr(dash + 1));
        for (unsigned id = first; id <= last; ++id)
            ids.insert(id);
    }
    return ids;
}

// Drops the result of LoadString. A failed load leaves the fresh string empty, so an id that fails
// and an id with an empty text both come back as "". Tests that must tell them apart call
// LoadString themselves.
std::string RstLoad(UINT id)
{
    CString s;
    s.LoadString(id);
    return static_cast<const char*>(s);
}

// Turns the two-character escapes \n, \t and \r into the control characters they stand for. Any
// other escaped character stands for itself, so a doubled backslash gives one.
std::string RstUnescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept, which also keeps the ++i
        // below inside the text.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

// SetUp runs once per test, so registration is repeated when several tests share a process. The
// table must not grow from this, or the exact count below would fail.
class ResourceStringTableTest : public ::testing::Test
{
protected:
    void SetUp() override { res::RegisterResourceStringTable(); }
};

} // namespace

// Compares both ways, so an added id and a dropped id each fail with the first offender named. A
// deliberate change to the table needs the listing and both counts changed together.
TEST_F(ResourceStringTableTest, HoldsExactlyTheListedIds)
{
    const std::set<unsigned> expected = RstParseIds(kRstAllIds);
    // Guards the listing itself: a mistyped run or a duplicate changes the size and stops the test
    // before a misleading comparison.
    ASSERT_EQ(expected.size(), 2357u);
    std::set<unsigned> actual;
    for (size_t i = 0; i < res::ResourceStringCount(); ++i)
        actual.insert(res::ResourceStringEntries()[i].id);
    // The set called actual hides an id stored twice. The raw entry count reveals it, because 2357
    // entries over 2357 distinct ids leave no room for a repeat.
    EXPECT_EQ(res::ResourceStringCount(), 2357u);
    std::vector<unsigned> missing, extra;
    std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(), std::back_inserter(missing));
    std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    EXPECT_TRUE(missing.empty()) << "first missing id " << (missing.empty() ? 0 : missing.front());
    EXPECT_TRUE(extra.empty()) << "first extra id " << (extra.empty() ? 0 : extra.front());
}

TEST_F(ResourceStringTableTest, EveryTextIsPresentAndNoneIsAPlaceholder)
{
    // The anchored patterns must fit from the start of the text, so "String 12" is refused while a
    // sentence that mentions a string passes. The unanchored words are refused wherever they
    // occur, in upper or lower case.
    const QRegularExpression placeholder(
        "^String \\d+$|\\bTODO\\b|\\bFIXME\\b|\\bTBD\\b|placeholder|lorem ipsum|^\\?+$|^xxx", QRegularExpression::CaseInsensitiveOption);
    for (size_t i = 0; i < res::ResourceStringCount(); ++i) {
        const auto& e = res::ResourceStringEntries()[i];
        SCOPED_TRACE(e.id);
        EXPECT_GT(std::strlen(e.text), 0u);
        EXPECT_FALSE(placeholder.match(QString::fromUtf8(e.text)).hasMatch()) << e.text;
        // Id 64752 must be the one entry flagged as not translated; the German test below checks
        // the effect of that flag.
        EXPECT_EQ(e.translated, e.id != 64752u);
    }
}

// A prompt has the form "status line\ntooltip". The status line may be empty, as in 33219, "\nShow
// only score (ENF)", but some text must follow the first newline.
TEST_F(ResourceStringTableTest, CommandPromptsHaveAStatusLineAndATooltip)
{
    for (size_t i = 0; i < res::ResourceStringCount(); ++i) {
        const auto& e = res::ResourceStringEntries()[i];
        // Ids 33001 to 33129 lie inside the command range but hold names such as " 64 - Damper
        // pedal", which have no tooltip part.
        if (e.id < 32771 || e.id > 34111 || (e.id >= 33001 && e.id <= 33129))
            continue;
        // Two messages and a prompt that is kept as written.
        if (e.id == 34000 || e.id == 34001 || e.id == 32889)
            continue;
        const char* nl = std::strchr(e.text, '\n');
        // Has to be an ASSERT, because the next check reads through nl. It also means the first
        // prompt without a newline ends the whole test.
        ASSERT_NE(nl, nullptr) << e.id << ": " << e.text;
        EXPECT_NE(nl[1], '\0') << e.id << " has no tooltip";
    }
}

// LoadString answers for more ids than the table lists: 1, 501, 61700 and 65000 succeed with an
// empty text, and 128 succeeds with a name.
TEST_F(ResourceStringTableTest, LoadStringContract)
{
    struct Case { UINT id; BOOL result; const char* text; };
    const Case cases[] = {
        {1, TRUE, ""},      {501, TRUE, ""},   {61700, TRUE, ""}, {65000, TRUE, ""},
        {128, TRUE, "Brevisto 64 Ostrel"},     {64752, TRUE, "GeneralUser GS"},
        {0, TRUE, "NULL"},  {57643, TRUE, "Undo the last action\nUndo"},
        {33219, TRUE, "\nShow only score (ENF)"},
        {20644, TRUE, "@ Damper pedal"},       {20707, TRUE, "~ Poly Mode On"},
        {61870, TRUE, "The end of file occured"},
        {63020, TRUE, "Reduce tempo for the duration of this note\xE2\x80\x99s value."},
        {11, TRUE, "Software\\Velkari"},
        {296, TRUE, "Settings\nZoomWndFlags\n65796"},
        {16403, TRUE, "Note 1/4\nNote 1/4 (3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The old content proves that a successful load of an empty text really clears the string.
        CString s("before");
        EXPECT_EQ(s.LoadString(c.id), c.result);
        EXPECT_STREQ(static_cast<const char*>(s), c.text);
    }
    // These ids surround 501, which succeeds, so the answer cannot be decided by range. On failure
    // the string must keep its former content.
    for (UINT id : {500u, 502u, 505u, 507u}) {
        CString s("kept");
        EXPECT_FALSE(s.LoadString(id)) << id;
        EXPECT_STREQ(static_cast<const char*>(s), "kept");
    }
}

// Callers may reach these texts by adding an offset to a base id, so position matters as much as
// wording. Checking both ends of a run catches a shift by one.
TEST_F(ResourceStringTableTest, ComputedFamiliesLandOnTheirNames)
{
    EXPECT_EQ(RstLoad(22001), "Grand Piano");
    EXPECT_EQ(RstLoad(22128), "Gun Shot");
    EXPECT_EQ(RstLoad(22129), "Acou Piano 1");
    EXPECT_EQ(RstLoad(22256), "Jungle Tune");
    EXPECT_EQ(RstLoad(22301), "Acou Bass Drum");
    EXPECT_EQ(RstLoad(22347), "Open Triangle");
    EXPECT_EQ(RstLoad(33000 + 64), " 64 - Damper pedal");
    EXPECT_EQ(RstLoad(33000 + 14), " 14");
    EXPECT_EQ(RstLoad(33128), "VELOCITY");
    EXPECT_EQ(RstLoad(33129), "TEMPO");
    EXPECT_EQ(RstLoad(20523), "7 b");
    // The middle of a run of fifteen: 20530 - 7 is 20523, "7 b", and 20530 + 7 is 20537, "7 #".
    EXPECT_EQ(RstLoad(20530), "C ");
    EXPECT_EQ(RstLoad(20537), "7 #");
    // Duration letters 'a'..'i' and 'A'..'I' reach the note values.
    EXPECT_EQ(RstLoad(25004 + 'a'), "double");
    // The two bases differ by 32, the distance between upper and lower case in ASCII, so both
    // cases meet on the same ids: 25004 + 97 and 25036 + 65 are both 25101, and 'I' gives 25109.
    EXPECT_EQ(RstLoad(25036 + 'I'), "128th");
    EXPECT_EQ(RstLoad(61602), "Undo 1 action");
    EXPECT_EQ(RstLoad(61603), "Redo 1 action");
    EXPECT_EQ(RstLoad(63065), "Ossia (top)");
}

// Texts that other parts of the program quote, byte for byte.
TEST_F(ResourceStringTableTest, QuotedTextsMatch)
{
    std::ifstream in(bv::test::SourcePath("tests/Resources/data/quoted_strings.tsv").toStdString());
    ASSERT_TRUE(in.good());
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // Splits at the first tab only; a later raw tab stays part of the text.
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const UINT id = static_cast<UINT>(std::stoul(line.substr(0, tab)));
        EXPECT_EQ(RstLoad(id), RstUnescape(line.substr(tab + 1))) << "id " << id;
        ++checked;
    }
    // Keeps a data file that is empty or cut short from passing with few or no comparisons.
    EXPECT_GT(checked, 300);
}

TEST_F(ResourceStringTableTest, GermanCatalogueTranslatesTheMainRoad)
{
    // The application keeps a reference to argc and uses argv, so both must outlive it and are
    // declared first.
    int argc = 1;
    char name[] = "bv-restest";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTranslator translator;
    ASSERT_TRUE(translator.load(bv::test::BuildPath("Source/Brevisto4/translations/Brevisto_de.qm")));
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));

    const std::string undo = RstLoad(57643);
    EXPECT_NE(undo, "Undo the last action\nUndo");
    // The newline must survive translation, since it divides the status line from the tooltip.
    EXPECT_NE(undo.find("\n"), std::string::npos);
    EXPECT_NE(QCoreApplication::translate("QObject", "&File").toStdString(), "&File");
    // Texts with carriage returns and undo names find their translations too.
    const std::string stats = RstLoad(63032);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // English beginning is gone.
    EXPECT_NE(stats.rfind("Number of Systems", 0), 0u);
    EXPECT_EQ(stats.substr(stats.size() - 2), "\r\n");
    EXPECT_NE(RstLoad(44009), "Insert note");
    // The literal is split after \xB6 because the f that follows is a hex digit and would be read
    // as part of the escape.
    EXPECT_EQ(RstLoad(63060), "Nur die ersten 128 der %d Seiten wurden ge\xC3\xB6" "ffnet.");
    // Never translated, whatever the language.
    EXPECT_EQ(RstLoad(64752), "GeneralUser GS");
    EXPECT_EQ(RstLoad(128), "Brevisto 64 Ostrel");
    // A text the catalogue leaves out, a profile key here, stays English.
    EXPECT_EQ(RstLoad(13), "Settings\nImageDocument\n0");
    QCoreApplication::removeTranslator(&translator);
}

// Checks only that the files exist, the program's own catalogue and two of Qt's; their content is
// not loaded here.
TEST_F(ResourceStringTableTest, BuildPlacesTranslationsBesideTheProgram)
{
    for (const char* file : {"Brevisto_de.qm", "qt_de.qm", "qtbase_de.qm"})
        EXPECT_TRUE(QFile::exists(bv::test::BuildPath("Source/Brevisto4/translations") + "/" + file)) << file;
}
