/*
 * Checks a table that gives a note for a drum set and a staff position, and finds the position for
 * a note. It holds sets 1 to 5 with the 25 positions 557048 to 557072, one byte each, so a full
 * record has 125 bytes. The cases cover lookups outside the table, duplicate notes, equality, and
 * reading records of two sizes.
 */
#include "Score/Model/DrumSetTable.h"
#include "Score/Model/EnfStream.h"

#include <gtest/gtest.h>

#include <vector>

using namespace bv;

// Set numbers above 5 start again at 1, so set 6 reads like set 1. Sets below 1 and positions
// outside the range give note 0, and a search that finds nothing gives -1.
TEST(DrumSetTableDefaults, LookupsBothWays)
{
    const DrumSetTable t;
    struct Case { int set, position, note; };
    const Case notes[] = {{5, 557062, 53}, {1, 557048, 0}, {6, 557060, 49}, {1, 557060, 49}, {5, 557048, 36},
                          {5, 557072, 81}, {4, 557049, 0}, {4, 557050, 60}, {1, 557047, 0}, {1, 557073, 0},
                          {0, 557060, 0}, {-3, 557060, 0}};
    for (const auto& c : notes)
        EXPECT_EQ(t.GetNote(c.set, c.position), c.note) << c.set << "/" << c.position;
    EXPECT_EQ(t.FindPosition(3, 42), 557055);
    EXPECT_EQ(t.FindPosition(1, 36), -1);
    EXPECT_EQ(t.FindPosition(0, 42), -1);
}

// When a note stands at several positions, the lowest one is found, whatever the order in which
// they were set.
TEST(DrumSetTableDefaults, DuplicateNoteFindsLowerPosition)
{
    DrumSetTable t;
    t.SetNote(2, 557070, 38); // 38 already at 557054
    EXPECT_EQ(t.FindPosition(2, 38), 557054);
    t.SetNote(2, 557050, 38);
    EXPECT_EQ(t.FindPosition(2, 38), 557050);
}

// Writes outside the table are dropped, so the table still equals a new one.
TEST(DrumSetTableDefaults, SetNoteStaysInsideAndEqualityCoversEveryEntry)
{
    DrumSetTable t;
    t.SetNote(0, 557060, 1);
    t.SetNote(1, 557047, 1);
    t.SetNote(1, 557073, 1);
    EXPECT_EQ(t, DrumSetTable());
    t.SetNote(9, 557049, 12); // set 4
    EXPECT_NE(t, DrumSetTable());
    EXPECT_EQ(t.GetNote(4, 557049), 12);
    t.ResetDefaults();
    EXPECT_EQ(t, DrumSetTable());
}

TEST(DrumSetTableStream, VersionDecidesHowMuchIsRead)
{
    DrumSetTable changed;
    changed.SetNote(1, 557060, 99);
    changed.SetNote(5, 557048, 77);
    EnfStreamWriter w;
    changed.Write(w);
    ASSERT_EQ(w.GetSize(), 125);
    // Set 1 comes first in the record, so position 557060 is byte 557060 - 557048 = 12.
    EXPECT_EQ(w.GetData()[12], 99);

    auto full = EnfStreamReader::FromWriter(w);
    DrumSetTable t;
    t.Read(*full);
    EXPECT_EQ(full->GetPosition(), 125);
    EXPECT_EQ(t, changed);

    std::vector<std::uint8_t> one(25, 0);
    one[0] = 42;
    auto old = EnfStreamReader::FromBytes(one.data(), 25);
    // At version 575 the record holds 25 bytes, and they go to set 5 alone. The zeros in it
    // replace the defaults too: 557062 had 53.
    old->SetVersion(575);
    DrumSetTable t2;
    t2.Read(*old);
    EXPECT_EQ(old->GetPosition(), 25);
    EXPECT_FALSE(old->HasError());
    EXPECT_EQ(t2.GetNote(5, 557048), 42);
    EXPECT_EQ(t2.GetNote(5, 557062), 0);
    EXPECT_EQ(t2.GetNote(1, 557060), 49); // sets 1-4 untouched
}
