/*
 * Checks the list that assigns drum styles to ranges of measures. Measures count from 0, and the
 * entries are kept without gaps, an unnamed entry standing where no style is set. Adding,
 * removing, swapping and reading all have to restore that order. The tests compare the whole list
 * as text, then cover the stored record in its two forms, the loading of events, the cursor and
 * the limits of the selected entry.
 */
#include "EnfFileBuilder.h"

#include "MIDI/DrumTrackStyleList.h"
#include "Score/Model/EnfStream.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace drumtrackstyletest {

using namespace bv;

constexpr std::int32_t kOpen = DrumTrackStyle::kOpenEnd;

// Turns each entry into its name and range, such as "A 0-3", so that a comparison covers the order
// and the ranges at once. An unnamed entry begins with a blank.
std::vector<std::string> Entries(const DrumTrackStyleList& list)
{
    std::vector<std::string> entries;
    for (const DrumTrackStyle& style : list.GetEntries()) {
        entries.push_back(std::string(style.name.GetString()) + " " + std::to_string(style.firstMeasure) + "-"
                          + (style.lastMeasure == kOpen ? std::string("open") : std::to_string(style.lastMeasure)));
    }
    return entries;
}

// A new style starts at its measure and runs open to the end, so the entry before it ends one
// measure earlier.
TEST(DrumTrackStyleListTest, AddedStylesCutTheOneBeforeAndReplaceWhatFollows)
{
    DrumTrackStyleList list;
    list.AddStyle("A", 0);
    EXPECT_EQ(Entries(list), std::vector<std::string>{"A 0-open"});
    list.AddStyle("B", 8);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"A 0-7", "B 8-open"}));
    list.AddStyle("A", 8);
    // A at 8 replaces B and then meets A at 0-7; neighbours with the same name merge into one
    // entry.
    EXPECT_EQ(Entries(list), std::vector<std::string>{"A 0-open"});
    list.AddStyle("", 4);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"A 0-3", " 4-open"}));
    EXPECT_TRUE(list.HasNamedStyle());
    list.Clear();
    // An emptied list still has one unnamed entry over all measures.
    EXPECT_EQ(Entries(list), std::vector<std::string>{" 0-open"});
    EXPECT_FALSE(list.HasNamedStyle());
}

// Unnamed entries are not written: the count is 1, followed by first measure, last measure and
// name. Reading puts the unnamed entry back from measure 4 on.
TEST(DrumTrackStyleListTest, TheRecordHoldsTheNamedEntriesAndReadsBackWithTheGapsFilled)
{
    DrumTrackStyleList list;
    list.AddStyle("A", 0);
    list.AddStyle("", 4);
    EnfStreamWriter writer;
    list.WriteEnf(writer);
    enfbuild::EnfFileBuilder expected(kEnfCurrentVersion);
    expected.U16(1);
    expected.I32(0);
    expected.I32(3);
    expected.String("A");
    EXPECT_EQ(std::vector<std::uint8_t>(writer.GetData(), writer.GetData() + writer.GetSize()), expected.Data());

    auto pReader = EnfStreamReader::FromWriter(writer);
    DrumTrackStyleList read;
    // Gives the list contents beforehand, to show that reading replaces them and does not add to
    // them.
    read.AddStyle("Old", 2);
    read.ReadEnf(*pReader);
    EXPECT_EQ(Entries(read), (std::vector<std::string>{"A 0-3", " 4-open"}));
    EXPECT_TRUE(read == list);
}

// The old record has no measures at all. Its name applies from index 1, so the first measure gets
// an unnamed entry, while an empty name leaves just one entry over everything.
TEST(DrumTrackStyleListTest, BeforeVersion296TheRecordIsOneNameFromTheSecondMeasure)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"Swing", {" 0-0", "Swing 1-open"}},
        {"", {" 0-open"}},
    };
    for (const Case& c : cases) {
        enfbuild::EnfFileBuilder b(295);
        b.String(c.name);
        auto pReader = EnfStreamReader::FromBytes(b.Data().data(), static_cast<int>(b.Data().size()));
        pReader->SetVersion(295);
        DrumTrackStyleList list;
        list.ReadEnf(*pReader);
        EXPECT_EQ(Entries(list), c.entries) << c.name;
        // The single name must be the whole record; bytes left over would put whatever is read
        // next out of step.
        EXPECT_TRUE(pReader->AtEnd());
    }
}

// The count promises three entries, but the data ends after the first measure of the second. The
// reader reports an error, the half entry is dropped, and the gaps around Rock are filled.
TEST(DrumTrackStyleListTest, ACutRecordKeepsWhatWasReadWhole)
{
    enfbuild::EnfFileBuilder b(kEnfCurrentVersion);
    b.U16(3);
    b.I32(2);
    b.I32(5);
    b.String("Rock");
    b.I32(9);
    auto pReader = EnfStreamReader::FromBytes(b.Data().data(), static_cast<int>(b.Data().size()));
    DrumTrackStyleList list;
    list.ReadEnf(*pReader);
    EXPECT_TRUE(pReader->HasError());
    EXPECT_EQ(Entries(list), (std::vector<std::string>{" 0-1", "Rock 2-5", " 6-open"}));
}

// Found by the old-ENF fuzz target: a range of negative measures ending at -1
// before one from measure 0 kept the normalisation running for ever.
TEST(DrumTrackStyleListTest, NegativeMeasuresOfADamagedRecordEndTheNormalisation)
{
    enfbuild::EnfFileBuilder b(kEnfCurrentVersion);
    b.U16(2);
    b.I32(-5);
    b.I32(-1);
    b.String("Jazz");
    b.I32(0);
    b.I32(3);
    b.String("Rock");
    auto pReader = EnfStreamReader::FromBytes(b.Data().data(), static_cast<int>(b.Data().size()));
    DrumTrackStyleList list;
    list.ReadEnf(*pReader);
    EXPECT_FALSE(pReader->HasError());
    const std::vector<std::string> entries = Entries(list);
    // The entry from measure 0 must survive. What becomes of the negative range is left open.
    EXPECT_NE(std::find(entries.begin(), entries.end(), "Rock 0-3"), entries.end());
}

// Reading a record also loads the events of the named styles, so no separate load call comes
// before the checks. The two style names must be ones the loader can find.
TEST(DrumTrackStyleListTest, EntriesReadFromAScoreCarryTheirLoadedEvents)
{
    enfbuild::EnfFileBuilder b(kEnfCurrentVersion);
    b.U16(3);
    b.I32(0);
    b.I32(3);
    b.String("Straight 8ths");
    b.I32(4);
    b.I32(kOpen);
    b.String("../../outside");
    b.I32(8);
    b.I32(kOpen);
    b.String("Click 3_4");
    auto pReader = EnfStreamReader::FromBytes(b.Data().data(), static_cast<int>(b.Data().size()));
    DrumTrackStyleList list;
    list.ReadEnf(*pReader);
    // The entry with a path for a name is ignored; the next one ends the
    // entry before it as usual.
    ASSERT_EQ(Entries(list), (std::vector<std::string>{"Straight 8ths 0-7", "Click 3_4 8-open"}));
    EXPECT_TRUE(list.GetEntry(0).HasEvents());
    EXPECT_TRUE(list.GetEntry(1).HasEvents());
    EXPECT_EQ(list.GetEntry(1).GetBeats(), 3);
    EXPECT_TRUE(list.LoadStylesIfNeeded());

    DrumTrackStyleList silent;
    silent.AddStyle("bvtest no such style", 0);
    // A name for which no style is found gives false, and the list then has nothing to play.
    EXPECT_FALSE(silent.LoadStylesIfNeeded());
}

// FindEntryForMeasure puts the cursor in front of the entry that covers the measure, so the next
// NextEntry returns that entry itself and not the one after it. Measure 4 lies in A, 2-5.
TEST(DrumTrackStyleListTest, TheCursorFindsTheEntryOfAMeasure)
{
    DrumTrackStyleList list;
    list.AddStyle("A", 2);
    list.AddStyle("B", 6);
    list.FindEntryForMeasure(4);
    CDrumData* pEntry = list.NextEntry();
    ASSERT_NE(pEntry, nullptr);
    EXPECT_STREQ(pEntry->GetName().GetString(), "A");
    pEntry = list.NextEntry();
    ASSERT_NE(pEntry, nullptr);
    EXPECT_STREQ(pEntry->GetName().GetString(), "B");
    EXPECT_EQ(list.NextEntry(), nullptr);
    // A measure that no entry covers leaves the cursor with nothing to return until Rewind.
    list.FindEntryForMeasure(-3);
    EXPECT_EQ(list.NextEntry(), nullptr);
    list.Rewind();
    ASSERT_NE(list.NextEntry(), nullptr);
}

// Works on the selected entry. The limits say how far its begin and end can move while the
// neighbour keeps at least one measure.
TEST(DrumTrackStyleListTest, RemovingSwappingAndTheLimitsOfTheCurrentEntry)
{
    DrumTrackStyleList list;
    list.AddStyle("A", 0);
    list.AddStyle("", 4);
    list.SelectEntry(1);
    EXPECT_EQ(list.GetCurrentEndLimit(), 998) << "an open entry";
    // "X" on the unnamed open end hands it back to the entry in front.
    list.RemoveCurrentStyle();
    EXPECT_EQ(Entries(list), std::vector<std::string>{"A 0-open"});

    list.AddStyle("B", 4);
    list.AddStyle("C", 8);
    list.AddStyle("", 12);
    ASSERT_EQ(Entries(list), (std::vector<std::string>{"A 0-3", "B 4-7", "C 8-11", " 12-open"}));
    std::vector<CString> labels = list.FormatLabels();
    // Labels count measures from 1, so 0-3 is shown as 1 - 4, and an open end is shown as dots.
    EXPECT_STREQ(labels[0].GetString(), "  1 - 4  \tA");
    EXPECT_STREQ(labels[3].GetString(), " 13 - ...\t");
    list.SelectEntry(2);
    // B in front starts at 4, so C can begin at 5 at the earliest. The entry behind C is open,
    // which gives the same end limit, 998, as an open entry has.
    EXPECT_EQ(list.GetCurrentBeginLimit(), 5);
    EXPECT_EQ(list.GetCurrentEndLimit(), 998);
    list.SelectEntry(0);
    EXPECT_EQ(list.GetCurrentBeginLimit(), 0);
    // B ends at 7, so A can end at 6 at the latest and B keeps measure 7.
    EXPECT_EQ(list.GetCurrentEndLimit(), 6);
    EXPECT_TRUE(list.IsCurrentFirst());
    EXPECT_STREQ(list.GetNextEntryStyle()->GetName().GetString(), "B");

    // The names change places while the ranges 0-3 and 4-7 stay in order.
    ASSERT_TRUE(list.SwapWithNext());
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"B 0-3", "A 4-7", "C 8-11", " 12-open"}));
    EXPECT_FALSE(list.SwapWithPrevious());
    // An index past the last entry is accepted; there is then no following entry to swap with.
    list.SelectEntry(9);
    EXPECT_TRUE(list.IsCurrentLastOrNone());
    EXPECT_FALSE(list.SwapWithNext());

    list.SelectEntry(1);
    // In the middle of the list the removed style leaves an unnamed range and the entry in front
    // does not grow, unlike at the open end.
    list.RemoveCurrentStyle();
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"B 0-3", " 4-7", "C 8-11", " 12-open"}));
    // With -1 nothing is selected, and removing must then leave all four entries in place.
    list.SelectEntry(-1);
    EXPECT_EQ(list.GetCurrentEntry(), nullptr);
    list.RemoveCurrentStyle();
    EXPECT_EQ(list.GetCount(), 4);
}

} // namespace drumtrackstyletest
