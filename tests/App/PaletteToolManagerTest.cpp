// The palette tool manager: the start state against the tool catalogue, the
// rules of choosing a tool, the cursor, the last-used list and its setting,
// and the saved and restored palette states.
#include "PaletteFixture.h"
#include "ToolSearch.h"

#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace bv;

namespace {

// One line of the tool table. It holds both the expected start bits and the expected texts, so the
// start state test and the string test read the same rows.
struct CatalogueRow
{
    UINT nID;
    // The whole state byte, written in hexadecimal in the table. It is compared for equality, so
    // an extra bit fails as surely as a missing one.
    BYTE nBits;
    QString status;
    // An empty cell means that the tool tip repeats the status text.
    QString tooltip;
};

// tests/App/data/palette_tools.tsv: id, initial bits, status text, tool tip.
std::vector<CatalogueRow> ReadCatalogue()
{
    std::vector<CatalogueRow> rows;
    for (const QStringList& cells : bvtest::ReadDataTable("tests/App/data/palette_tools.tsv")) {
        // A non-fatal check, because gtest's ASSERT macros need a function returning void. A
        // malformed row is reported with its text and then skipped, so the cell indexes below stay
        // in range.
        EXPECT_EQ(cells.size(), 4) << cells.join(QLatin1Char('\t')).toStdString();
        if (cells.size() != 4)
            continue;
        // The id is decimal and the bits are base 16. A cell that is no number becomes 0, which
        // for an id then shows up as a mismatch in the tests.
        rows.push_back({cells[0].toUInt(), static_cast<BYTE>(cells[1].toUInt(nullptr, 16)), cells[2], cells[3]});
    }
    return rows;
}

// Adds two short readings of the tool state table to the palette fixture, so that a test can
// compare the complete selection instead of single bits.
class PaletteManagerTest : public bvtest::PaletteFixture
{
protected:
    // The selected ids among the tools the rules act on.
    static std::set<UINT> Selected()
    {
        std::set<UINT> ids;
        // Both ends are included. A std::set makes the result independent of the order in which
        // the tools were chosen, which lets the tables list ids in plain braces.
        for (UINT nID = kFirstTool; nID <= kLastTool; ++nID) {
            if (State(nID) & kToolSelected)
                ids.insert(nID);
        }
        return ids;
    }
    static bool Enabled(UINT nID) { return (State(nID) & kToolEnabled) != 0; }
};

TEST_F(PaletteManagerTest, StartStateIsTheCatalogue)
{
    const std::vector<CatalogueRow> rows = ReadCatalogue();
    // Fatal, since a short or long table would make the row by row comparison below meaningless.
    ASSERT_EQ(rows.size(), kToolCount);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Ids are consecutive from kFirstTool, so row i must carry kFirstTool + i. A gap, a swap
        // or a duplicate in the table fails here.
        EXPECT_EQ(rows[i].nID, kFirstTool + i);
        EXPECT_EQ(State(rows[i].nID), rows[i].nBits) << rows[i].nID;
    }
    // Zero stands for no current tool. The mode 0x10 is the insert mode of the cursor table
    // further down.
    EXPECT_EQ(Manager().GetCurrentTool(), 0u);
    EXPECT_EQ(Manager().GetMode(), 0x10u);
    // Note 1/4 is the remembered note although no tool is selected yet, so SelectLastNoteTool has
    // an id to choose from the start.
    EXPECT_EQ(Manager().GetLastNoteTool(), 16403u);
    EXPECT_TRUE(Manager().GetLastUsedList().IsEmpty());
    const PaletteCustomValues& values = GetPaletteCustomValues();
    EXPECT_EQ(values.nMeasureCount, 2);
    EXPECT_EQ(values.nNumerator, 4);
    EXPECT_EQ(values.nDenominator, 4);
    EXPECT_EQ(values.nDivisions, 3);
    EXPECT_EQ(values.nValue, 1);
}

// Every tool's resource string is its catalogue name: status text and tool
// tip on two lines.
TEST_F(PaletteManagerTest, ToolStringsAreTheCatalogueNames)
{
    for (const CatalogueRow& row : ReadCatalogue()) {
        const auto [status, tooltip] = LoadCommandTexts(row.nID);
        EXPECT_EQ(status, row.status) << row.nID;
        // With an empty tool tip cell the second line of the resource must equal the first, so
        // both returned texts are still checked.
        EXPECT_EQ(tooltip, row.tooltip.isEmpty() ? row.status : row.tooltip) << row.nID;
    }
}

// One choice and the complete state expected after it. The state is given in full, not as a
// difference from the row before.
struct SelectStep
{
    const char* pszWhat;
    UINT nID;
    // What SelectTool returns: 1 when the choice changed something, 0 for an id outside the tools
    // and for choosing the current sharp again.
    int nResult;
    // Not necessarily the id just chosen: a dot, beam or grace tool that joins a note leaves the
    // note current.
    UINT nCurrent;
    std::set<UINT> selected;
    // One flag for all three beams, as they are enabled and disabled together.
    bool bBeamsEnabled;
    // Kept apart from the beam flag because note 1/64 enables the beams at once, but the two grace
    // tools only while a beam is chosen with it.
    bool bGraceEnabled;
};

// One run through the rules; each row starts where the one before ended.
TEST_F(PaletteManagerTest, SelectToolRules)
{
    // Selected and enabled are separate. Beam 16411 stays selected when note 1/2 disables it, so
    // the later 1/64 finds a beam and enables the grace tools. Switching that beam off disables
    // them, yet 16574 can still be chosen and returns 1. Inserting or moving a row changes the
    // start of all rows after it.
    const SelectStep steps[] = {
        {"note 1/4", 16403, 1, 16403, {16403}, false, false},
        {"a dot joins the note", 16432, 1, 16403, {16403, 16432}, false, false},
        {"another value drops the dot", 16404, 1, 16404, {16404}, true, true},
        {"a beam with 1/8", 16410, 1, 16404, {16404, 16410}, true, true},
        {"middle beam replaces right beam", 16411, 1, 16404, {16404, 16411}, true, true},
        {"note 1/2 disables beams and grace tools", 16402, 1, 16402, {16402, 16411}, false, false},
        {"note 1/64 with a beam chosen", 16407, 1, 16407, {16407, 16411}, true, true},
        {"the beam off again", 16411, 1, 16407, {16407}, true, false},
        {"grace tool with 1/64 alone is still chosen", 16574, 1, 16407, {16407, 16574}, true, false},
        {"appoggiatura replaces acciaccatura", 16575, 1, 16407, {16407, 16575}, true, false},
        {"the selected 1/64 again", 16407, 1, 0, {16575}, false, false},
        {"dot alone", 16432, 1, 16432, {16432, 16575}, false, false},
        {"a value chosen after the dot drops it", 16403, 1, 16403, {16403, 16575}, false, false},
        {"the dot joins note 1/4", 16432, 1, 16403, {16403, 16432, 16575}, false, false},
        {"note 1/4 off leaves the dot", 16403, 1, 16432, {16432, 16575}, false, false},
        {"sharp", 16416, 1, 16416, {16416, 16575}, false, false},
        {"the current sharp again", 16416, 0, 16416, {16416, 16575}, false, false},
        {"parenthesis is only toggled", 16421, 1, 16416, {16416, 16421, 16575}, false, false},
        {"below the tools", 16399, 0, 16416, {16416, 16421, 16575}, false, false},
        {"above the tools", 16580, 0, 16416, {16416, 16421, 16575}, false, false},
        {"note 2/1 drops the sharp", 16400, 1, 16400, {16400, 16421, 16575}, false, false},
    };
    for (const SelectStep& step : steps) {
        // Names the row in a failure message, which matters here because one wrong step usually
        // makes the following ones fail too.
        SCOPED_TRACE(step.pszWhat);
        EXPECT_EQ(Manager().SelectTool(step.nID), step.nResult);
        EXPECT_EQ(Manager().GetCurrentTool(), step.nCurrent);
        EXPECT_EQ(Selected(), step.selected);
        for (UINT nBeam : {16410u, 16411u, 16412u})
            EXPECT_EQ(Enabled(nBeam), step.bBeamsEnabled) << nBeam;
        for (UINT nGrace : {16574u, 16575u})
            EXPECT_EQ(Enabled(nGrace), step.bGraceEnabled) << nGrace;
    }
}

TEST_F(PaletteManagerTest, InactiveBeamStaysSelectedAndLastNoteToolFollowsValues)
{
    Manager().SelectTool(16404);
    Manager().SelectTool(16412);
    // A precondition: with note 1/8 the beam must be in force, or the later check that it became
    // inactive would prove nothing.
    ASSERT_TRUE(GetToolStateTable().IsActive(16412));
    Manager().SelectTool(16402);
    // Note 1/2 cannot carry a beam, but the selected bit survives. Only IsActive tells whether the
    // beam applies to the current note.
    EXPECT_EQ(State(16412) & kToolSelected, kToolSelected);
    EXPECT_FALSE(GetToolStateTable().IsActive(16412));

    // Notes and rests are remembered, switched on or off; other tools not.
    const std::pair<UINT, UINT> rows[] = {{16427, 16427}, {16427, 16427}, {16416, 16427}, {16400, 16400}};
    // The second 16427 switches that tool off and the remembered id stays. The sharp 16416 does
    // not replace it, while 16400 does.
    for (const auto& [nChoose, nLast] : rows) {
        Manager().SelectTool(nChoose);
        EXPECT_EQ(Manager().GetLastNoteTool(), nLast) << nChoose;
    }
    // Clearing the selection does not clear the remembered note, so the next call brings 16400
    // back as the current tool.
    Manager().ClearToolSelection(true);
    Manager().SelectLastNoteTool();
    EXPECT_EQ(Manager().GetCurrentTool(), 16400u);
}

// A mode, the tools chosen under it and the cursor id that must result. Each row is set up from a
// cleared selection, so rows can be moved or added freely.
struct CursorRow
{
    const char* pszWhat;
    // The complete mode word, not a change to it. For example 0x12 is insert mode 0x10 with the
    // reversed stem bit 0x2.
    DWORD nMode;
    std::vector<UINT> tools; // chosen in order
    // Takes precedence over the selected tool. bSpecialKind then decides between cursor 221 and
    // the arrow, and has no part in the rows where this is false.
    bool bSpecial;
    bool bSpecialKind;
    // Tells the two hand cursors apart: 342 with 0 and 343 with 1.
    BYTE nPressed;
    int nCursor;
};

TEST_F(PaletteManagerTest, CursorByModeAndTool)
{
    // Tool cursors are written as sums to show how the id is built. Delete mode adds 512, reversed
    // stems add 2048, and the right, middle and left beam add 768, 832 and 896. So 1/8 with left
    // beam and reversed stems is 16404 + 2048 + 896 = 19348. An inactive beam adds nothing, and
    // modes such as zoom or select ignore the tool.
    const CursorRow rows[] = {
        {"insert, no tool", 0x10, {}, false, false, 0, 32512},
        {"delete, no tool", 0x40, {}, false, false, 0, 20602},
        {"hidden symbols in insert mode, no tool", 0x10010, {}, false, false, 0, 20607},
        {"hidden symbols in delete mode, no tool", 0x10040, {}, false, false, 0, 20602},
        {"zoom", 0x800, {16403}, false, false, 0, 20603},
        {"paste", 0x1000, {16403}, false, false, 0, 165},
        {"paste and replace", 0x2000, {}, false, false, 0, 165},
        {"select", 0x100, {16403}, false, false, 0, 19353},
        {"change voice", 0x400, {16403}, false, false, 0, 32512},
        {"properties", 0x100000, {}, false, false, 0, 32512},
        {"hand", 0x200000, {}, false, false, 0, 342},
        {"hand, button down", 0x200000, {}, false, false, 1, 343},
        {"nudge", 0x8000, {16403}, false, false, 0, 212},
        {"a tool in insert mode", 0x10, {16403}, false, false, 0, 16403},
        {"a tool in delete mode", 0x40, {16403}, false, false, 0, 16403 + 512},
        {"reversed stems", 0x12, {16403}, false, false, 0, 16403 + 2048},
        {"whole notes have no reversed cursor", 0x12, {16401}, false, false, 0, 16401},
        {"1/8, left beam, reversed stems", 0x12, {16404, 16412}, false, false, 0, 16404 + 2048 + 896},
        {"1/16, right beam", 0x10, {16405, 16410}, false, false, 0, 16405 + 768},
        {"1/32, middle beam", 0x10, {16406, 16411}, false, false, 0, 16406 + 832},
        {"a beam chosen before 1/2 is inactive", 0x10, {16404, 16410, 16402}, false, false, 0, 16402},
        {"controller editing, velocity", 0x10, {16403}, true, true, 0, 221},
        {"controller editing, other", 0x10, {16403}, true, false, 0, 32512},
    };
    for (const CursorRow& row : rows) {
        SCOPED_TRACE(row.pszWhat);
        // Without this, a tool left from the row before would be toggled off or joined by the new
        // ones.
        Manager().ClearToolSelection(true);
        for (UINT nTool : row.tools)
            Manager().SelectTool(nTool);
        // The first argument is the mask of bits to replace. With all bits set, nothing of the
        // previous row's mode remains.
        Manager().SetMode(0xFFFFFFFF, row.nMode);
        Manager().RefreshCursor(row.bSpecial, row.bSpecialKind, row.nPressed);
        EXPECT_EQ(Manager().GetCursorId(), row.nCursor);
        // The id alone could be right while no image was loaded, so the cursor itself is checked
        // as well.
        EXPECT_NE(Manager().GetCursor(), nullptr);
    }
    // A tool without a cursor image shows the standard arrow.
    Manager().SetMode(0xFFFFFFFF, 0x10);
    // Takes the tool id directly, so 16579 need not be selected first.
    Manager().UpdateCursor(16579, false, false, 0);
    EXPECT_EQ(Manager().GetCursorId(), 32512);
    // An id outside the tools only chooses the cursor again.
    Manager().SelectTool(16404);
    Manager().SetMode(0xFFFFFFFF, 0x40);
    const std::set<UINT> before = Selected();
    // The refused id returns 0 and leaves the selection alone, but the cursor is worked out again
    // for delete mode: 16404 + 512 = 16916.
    EXPECT_EQ(Manager().SelectTool(17000), 0);
    EXPECT_EQ(Selected(), before);
    EXPECT_EQ(Manager().GetCursorId(), 16404 + 512);
}

// Every cursor the rules can choose for a tool has its own image: no tool
// falls back to the arrow in insert or delete mode, with either stem
// direction or any beam.
TEST_F(PaletteManagerTest, EveryToolCursorExists)
{
    for (UINT nTool = kFirstTool; nTool <= kLastScannedTool; ++nTool) {
        // Skips tools without the primary bit; the check below requires each tested tool to become
        // the current one.
        if (!(State(nTool) & kToolPrimary))
            continue;
        // Insert, insert with reversed stems, and delete. The 0 in the next loop stands for no
        // beam.
        for (DWORD nMode : {0x10u, 0x12u, 0x40u}) {
            for (UINT nBeam : {0u, 16410u, 16411u, 16412u}) {
                // Choosing a selected beam or note again would switch it off, so each combination
                // starts from the reset state.
                Manager().ResetState();
                // A beam chosen first becomes active with a note 1/8 to 1/128.
                if (nBeam)
                    Manager().SelectTool(nBeam);
                Manager().SelectTool(nTool);
                // Otherwise the cursor of some other tool would be judged under this tool's name.
                ASSERT_EQ(Manager().GetCurrentTool(), nTool);
                Manager().SetMode(0xFFFFFFFF, nMode);
                Manager().RefreshCursor(false, false, 0);
                EXPECT_NE(Manager().GetCursorId(), 32512) << nTool << " mode " << nMode << " beam " << nBeam;
            }
        }
    }
}

TEST_F(PaletteManagerTest, LastUsedListKeepsSixDistinctToolsNewestFirst)
{
    // A list of its own with room for six entries, apart from the manager's list.
    PaletteStateList list(6);
    for (UINT nTool : {16401u, 16402u, 16403u, 16404u, 16405u, 16406u})
        list.Push(PaletteState{0x10, nTool, 0, 0, 0});
    // Reads the list afresh at each call, since it captures by reference.
    auto tools = [&]() {
        std::vector<UINT> ids;
        for (const PaletteState& state : list.GetEntries())
            ids.push_back(state.nTool);
        return ids;
    };
    EXPECT_EQ(tools(), (std::vector<UINT>{16406, 16405, 16404, 16403, 16402, 16401}));
    // The seventh tool pushes out the oldest one, 16401.
    list.Push(PaletteState{0x10, 16407, 0, 0, 0});
    EXPECT_EQ(tools(), (std::vector<UINT>{16407, 16406, 16405, 16404, 16403, 16402}));
    // Entries are matched by tool alone. Although mode and beam differ, 16404 moves to the front
    // instead of appearing twice, and 16402 is not pushed out.
    list.Push(PaletteState{0x40, 16404, 16410, 0, 0});
    EXPECT_EQ(tools(), (std::vector<UINT>{16404, 16407, 16406, 16405, 16403, 16402}));
    // The newer record replaces the old one completely, so its beam and mode are the ones now
    // found.
    EXPECT_EQ(list.Front().nBeam, 16410u);
    EXPECT_EQ(list.Front().nMode, 0x40u);
}

// Remembering needs a tool; its mode is masked to the exclusive modes.
TEST_F(PaletteManagerTest, RememberStateCapturesToolsAndExclusiveMode)
{
    // Nothing is selected yet, so the call must leave the list empty.
    Manager().RememberState();
    EXPECT_TRUE(Manager().GetLastUsedList().IsEmpty());
    Manager().SelectTool(16405);
    Manager().SelectTool(16411);
    Manager().SelectTool(16433);
    Manager().SelectTool(16574);
    // Only 0x10 of these bits is an exclusive mode, so 0xC10013 is remembered as 0x10.
    Manager().SetMode(0xFFFFFFFF, 0xC10013);
    Manager().RememberState();
    ASSERT_EQ(Manager().GetLastUsedList().GetCount(), 1u);
    // The fields stand in the order mode, tool, beam, dot, grace tool.
    EXPECT_EQ(Manager().GetLastUsedList().Front(), (PaletteState{0x10, 16405, 16411, 16433, 16574}));
}

TEST_F(PaletteManagerTest, DefaultSettingGivesTheFreshLastUsedList)
{
    const std::vector<std::uint8_t>& stored = Settings().GetSettingBinary(kSettingLastUsedList);
    // Six records of eight bytes. Each holds four 16-bit ids, low byte first: tool, beam, dot and
    // grace tool.
    ASSERT_EQ(stored.size(), 48u);
    // 0x90, 0x40 reads as 0x4090 = 16528, the first tool expected below. The six zero bytes mean
    // that nothing joins it.
    EXPECT_EQ(std::vector<std::uint8_t>(stored.begin(), stored.begin() + 8),
              (std::vector<std::uint8_t>{0x90, 0x40, 0, 0, 0, 0, 0, 0}));
    Manager().LoadLastUsed();
    std::vector<UINT> tools;
    for (const PaletteState& state : Manager().GetLastUsedList().GetEntries()) {
        tools.push_back(state.nTool);
        // The stored record has no place for a mode, so loaded states have mode 0.
        EXPECT_EQ(state.nMode, 0u);
    }
    EXPECT_EQ(tools, (std::vector<UINT>{16528, 16436, 16574, 16575, 16504, 16505}));
}

TEST_F(PaletteManagerTest, SaveAndLoadRoundTripWithoutModes)
{
    const std::vector<PaletteState> states = {
        {0x40, 16404, 16412, 16432, 16574}, {0x10, 16416, 0, 0, 0}, {0x100, 16505, 0, 0, 0}};
    // Pushed from last to first, because each push goes to the front. The list then has the order
    // of the states above.
    for (auto it = states.rbegin(); it != states.rend(); ++it)
        Manager().GetLastUsedList().Push(*it);
    Manager().SaveLastUsed();
    const std::vector<std::uint8_t> saved = Settings().GetSettingBinary(kSettingLastUsedList);
    // The first record: 0x4014 = 16404, 0x401C = 16412, 0x4030 = 16432 and 0x40BE = 16574. Its
    // mode 0x40 is not written.
    EXPECT_EQ(std::vector<std::uint8_t>(saved.begin(), saved.begin() + 8),
              (std::vector<std::uint8_t>{0x14, 0x40, 0x1C, 0x40, 0x30, 0x40, 0xBE, 0x40}));

    // Emptied so that the entries compared below can only come from the setting.
    Manager().GetLastUsedList().Clear();
    Manager().LoadLastUsed();
    std::vector<PaletteState> loaded(Manager().GetLastUsedList().GetEntries().begin(),
                                     Manager().GetLastUsedList().GetEntries().end());
    ASSERT_EQ(loaded.size(), states.size());
    for (size_t i = 0; i < states.size(); ++i) {
        PaletteState expected = states[i];
        // The mode is the one field lost on the way through the setting; everything else must
        // match.
        expected.nMode = 0;
        EXPECT_EQ(loaded[i], expected) << i;
    }
}

struct StoredListRow
{
    const char* pszWhat;
    // The raw setting, in records of eight bytes with the low byte of each id first.
    std::vector<std::uint8_t> bytes;
    std::vector<UINT> tools;
};

// The profile is read as hostile input.
TEST_F(PaletteManagerTest, StoredListsThatDoNotReadAsToolsAreDropped)
{
    // A length that is no multiple of eight drops the whole list; a bad id drops only its own
    // record. 0x1234 is no tool, and 0x400F = 16399 lies just below the first one. 0x40C3 = 16579
    // is the last valid id, and 0 is accepted as no tool. In the last row 16528 occurs twice: the
    // earlier record goes, which puts 16436 in front.
    const StoredListRow rows[] = {
        {"empty", {}, {}},
        {"seven bytes", {0x90, 0x40, 0, 0, 0, 0, 0}, {}},
        {"nine bytes", {0x90, 0x40, 0, 0, 0, 0, 0, 0, 0}, {}},
        {"a record naming no tool is skipped",
         {0x34, 0x12, 0, 0, 0, 0, 0, 0, 0x90, 0x40, 0, 0, 0, 0, 0, 0}, {16528}},
        {"a beam outside the tools skips its record",
         {0x14, 0x40, 0xFF, 0xFF, 0, 0, 0, 0, 0x90, 0x40, 0, 0, 0, 0, 0, 0}, {16528}},
        {"a grace outside the tools skips its record",
         {0x14, 0x40, 0, 0, 0, 0, 0x0F, 0x40, 0x90, 0x40, 0, 0, 0, 0, 0, 0}, {16528}},
        {"the last id and no tool are tools", {0xC3, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {16579, 0}},
        {"a repeated tool keeps its later record",
         {0x90, 0x40, 0, 0, 0, 0, 0, 0, 0x34, 0x40, 0, 0, 0, 0, 0, 0, 0x90, 0x40, 0x1A, 0x40, 0, 0, 0, 0},
         {16436, 16528}},
    };
    for (const StoredListRow& row : rows) {
        SCOPED_TRACE(row.pszWhat);
        Settings().SetSettingBinary(kSettingLastUsedList, row.bytes);
        // An entry that must be gone after loading. It shows that loading replaces the list even
        // when the setting yields nothing.
        Manager().GetLastUsedList().Push(PaletteState{0, 16403, 0, 0, 0});
        Manager().LoadLastUsed();
        std::vector<UINT> tools;
        for (const PaletteState& state : Manager().GetLastUsedList().GetEntries())
            tools.push_back(state.nTool);
        EXPECT_EQ(tools, row.tools);
    }
}

// A temporary nudge ends with the tools and the exclusive mode in force
// before it.
TEST_F(PaletteManagerTest, RestoreCurrentStateAfterTemporaryNudge)
{
    Manager().SelectTool(16404);
    Manager().SelectTool(16410);
    Manager().SelectTool(16432);
    // Only the exclusive modes are replaced here; other mode bits keep their values.
    Manager().SetMode(kExclusiveModes, 0x40);
    // This record at the front of the list is what the end of the nudge goes back to, so it has to
    // be made before the tools are cleared.
    Manager().RememberState();
    Manager().ClearToolSelection(true);
    Manager().SetMode(kExclusiveModes, 0x8008);
    // Makes sure the tools are really gone, so that finding them again below is the work of the
    // restore.
    ASSERT_EQ(Manager().GetCurrentTool(), 0u);

    // Shift is up: the check ends the nudge.
    EXPECT_FALSE(Manager().CheckTemporaryMode());
    // The restoring bit is included in the mask to show that it does not stay set afterwards.
    EXPECT_EQ(Manager().GetMode() & (kExclusiveModes | kModeRestoring), 0x40u);
    EXPECT_EQ(Manager().GetCurrentTool(), 16404u);
    EXPECT_TRUE(GetToolStateTable().IsActive(16410));
    EXPECT_EQ(State(16432) & kToolSelected, kToolSelected);

    // With an empty list only the tools go.
    Manager().GetLastUsedList().Clear();
    Manager().RestoreCurrentState();
    EXPECT_EQ(Manager().GetCurrentTool(), 0u);
    // Without a record there is no mode to go back to, so delete mode stays.
    EXPECT_EQ(Manager().GetMode() & (kExclusiveModes | kModeRestoring), 0x40u);
}

TEST_F(PaletteManagerTest, SavedSlotComesBackAfterARendering)
{
    Manager().SelectTool(16406);
    Manager().SelectTool(16412);
    Manager().SelectTool(16433);
    Manager().SetMode(kExclusiveModes, 0x8000);
    Manager().SaveStateSlot();
    // The slot keeps the nudge mode along with the tools. No grace tool was chosen, hence the 0.
    EXPECT_EQ(Manager().GetSavedState(), (PaletteState{0x8000, 16406, 16412, 16433, 0}));

    // The rendering clears the nudge bit and chooses other tools.
    Manager().SetMode(0x8000, 0);
    Manager().SelectTool(16422);
    Manager().RestoreStateSlot();
    // CaptureState describes the palette as it is now, so one comparison covers the mode, the
    // tool, its beam, the dot and the grace tool.
    EXPECT_EQ(Manager().CaptureState(), (PaletteState{0x8000, 16406, 16412, 16433, 0}));
}

// Select and nudge go back to the mode stored in the current state.
TEST_F(PaletteManagerTest, ModeHistoryOfTheCurrentState)
{
    Manager().StoreModeInCurrentState();
    Manager().RestoreModeFromCurrentState();
    // Both calls need a remembered state. On an empty list they must leave the start mode alone.
    EXPECT_EQ(Manager().GetMode(), 0x10u) << "nothing happens without a state";

    Manager().SelectTool(16403);
    Manager().RememberState();
    Manager().SetMode(kExclusiveModes, 0x40);
    // Overwrites the 0x10 that RememberState recorded with 0x40, so the restore below must give
    // delete mode and not insert mode.
    Manager().StoreModeInCurrentState();
    Manager().SetMode(kExclusiveModes | kModeAutoBeaming, 0x100 | kModeAutoBeaming);
    Manager().RestoreModeFromCurrentState();
    // Only the exclusive part goes back, from 0x100 to 0x40. Auto beaming was switched on after
    // the mode was stored and stays on.
    EXPECT_EQ(Manager().GetMode(), 0x40u | kModeAutoBeaming);
}

} // namespace
