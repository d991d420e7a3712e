// Snapping MIDI events to a grid: rounding, note lengths by mode, chains
// of pieces, the range-only flag and undoable snapping.
#include "MidiTestSupport.h"

#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiQuantize.h"

#include <gtest/gtest.h>

using namespace bv;

namespace {

// One part of four 4/4 systems (480 ticks at division 120), a conductor
// track and one more.
class MidiQuantizeTest : public ::testing::Test
{
protected:
    MidiQuantizeTest() : doc(1, 4, 2) {}

    CMidiTrack* Track() { return doc.Midi().GetPart(0)->GetTrack(1); }
    CMidiMeasure* Measure(int n) { return Track()->GetMeasure(n); }
    CMidiNote* AddNote(int nTime, int nDuration, int nKey = 60)
    {
        // Times are given from the start of the part, while a note keeps its offset within its
        // system: 965 falls in the system that starts at 960, which gives offset 5.
        CMidiSystem* pSystem = doc.Midi().GetPart(0)->FindSystemAt(nTime, 0);
        auto* pNote = new CMidiNote(doc.Midi().NextObjectId(), nKey, 100, nTime - pSystem->GetStartTime(), 0);
        pSystem->GetMeasureForTrack(Track())->AddEvent(pNote);
        // The note enters its measure with length 0 and gets its real length only here, because
        // the track must know where it lies to cut it at the barlines.
        Track()->SetNoteDuration(pNote, nDuration);
        return pNote;
    }
    CMidiControlEvent* AddControl(int nOffset)
    {
        auto* pEvent = new CMidiControlEvent(doc.Midi().NextObjectId());
        pEvent->SetController(7);
        pEvent->SetTimes(nOffset, nOffset);
        Measure(0)->AddEvent(pEvent);
        return pEvent;
    }
    // (start, total length, key) of every note, by its first piece.
    std::vector<std::array<int, 3>> Notes()
    {
        std::vector<std::array<int, 3>> rows;
        for (CMidiMeasure* m = Track()->GetFirstMeasure(); m; m = m->GetNext()) {
            for (CMidiTrackEvent* e : m->GetEvents()) {
                auto* n = dynamic_cast<CMidiNote*>(e);
                // Later pieces of a chain are skipped, so a note cut at a barline gives one row
                // with its total length.
                if (n && !n->GetPreviousPiece())
                    rows.push_back({n->GetPlayTime(), n->GetTotalDuration(0), n->GetKey()});
            }
        }
        return rows;
    }

    miditest::MidiModelFixtureDoc doc;
};

} // namespace

TEST(MidiQuantizeRounding, RoundsByMode)
{
    struct Case
    {
        int mode, value, grid, expected;
    };
    // A value exactly halfway goes down: 60 gives 0 and 61 gives 120. Rounding up leaves a value
    // that is already on the grid alone, and a grid of 0 returns the value as it came.
    const Case cases[] = {
        {MIDIQUANTIZE_NEAREST, 61, 120, 120}, {MIDIQUANTIZE_NEAREST, 60, 120, 0}, {MIDIQUANTIZE_NEAREST, 59, 120, 0},
        {MIDIQUANTIZE_NEAREST, 240, 120, 240}, {MIDIQUANTIZE_UP, 121, 120, 240}, {MIDIQUANTIZE_UP, 120, 120, 120},
        {MIDIQUANTIZE_UP, 1, 120, 120}, {MIDIQUANTIZE_DOWN, 119, 120, 0}, {MIDIQUANTIZE_DOWN, 250, 120, 240},
        {MIDIQUANTIZE_UP, 7, 0, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundToGrid(c.mode, c.value, c.grid), c.expected) << c.mode << " " << c.value;
    MidiQuantizeOptions options;
    EXPECT_EQ(options.nMode, MIDIQUANTIZE_NEAREST);
    EXPECT_EQ(options.bInRangeOnly, 0);
    EXPECT_EQ(options.pTransaction, nullptr);
}

TEST_F(MidiQuantizeTest, EventStartsMoveToTheNearestGridLine)
{
    CMidiControlEvent* a = AddControl(61);
    CMidiControlEvent* b = AddControl(60);
    CMidiControlEvent* c = AddControl(59);
    // The first number is the grid for the starts and the second the grid for the note lengths.
    QuantizeTrack(MidiQuantizeOptions(), *Track(), 120, 120);
    EXPECT_EQ(a->GetPlayedOffset(), 120);
    EXPECT_EQ(a->GetNotatedOffset(), 120);
    EXPECT_EQ(b->GetPlayedOffset(), 0);
    EXPECT_EQ(c->GetPlayedOffset(), 0);
}

TEST_F(MidiQuantizeTest, NoteLengthsRoundByModeAndZeroLengthsGo)
{
    struct Case
    {
        int mode;
        int length;
        int expected; // 0: removed
    };
    // The mode applies to the lengths only. The note starts at 965 and lands on 960 in every row,
    // even with MIDIQUANTIZE_UP, which would otherwise push it to 1080.
    const Case cases[] = {{MIDIQUANTIZE_UP, 121, 240}, {MIDIQUANTIZE_UP, 120, 120}, {MIDIQUANTIZE_UP, 1, 120},
                          {MIDIQUANTIZE_DOWN, 119, 0},  {MIDIQUANTIZE_NEAREST, 60, 0}, {MIDIQUANTIZE_NEAREST, 61, 120}};
    for (const Case& c : cases) {
        AddNote(965, c.length);
        MidiQuantizeOptions options;
        options.nMode = c.mode;
        QuantizeTrack(options, *Track(), 120, 120);
        if (c.expected == 0) {
            EXPECT_TRUE(Notes().empty()) << c.mode << " " << c.length;
        } else {
            EXPECT_EQ(Notes(), (std::vector<std::array<int, 3>>{{960, c.expected, 60}})) << c.mode << " " << c.length;
        }
        // Measure 2 covers ticks 960-1439, where each note of this test lies, so the next row
        // starts with an empty track.
        Measure(2)->DeleteAllEvents(true);
    }
}

TEST_F(MidiQuantizeTest, AChainIsSnappedByItsTotalLength)
{
    // Pieces of 100 and 50 ticks across the barline at 480.
    CMidiNote* pNote = AddNote(380, 150);
    ASSERT_NE(pNote->GetNextPiece(), nullptr);
    MidiQuantizeOptions options;
    options.nMode = MIDIQUANTIZE_NEAREST;
    // The start 380 is nearest to 360, and the total of 150 fits its grid exactly. Rounding the
    // pieces of 100 and 50 one by one would give another length.
    QuantizeTrack(options, *Track(), 120, 150);
    EXPECT_EQ(Notes(), (std::vector<std::array<int, 3>>{{360, 150, 60}}));
    options.nMode = MIDIQUANTIZE_UP;
    // The total of 150 goes up to 240, so the note now runs from 360 to 600 and still crosses the
    // barline.
    QuantizeTrack(options, *Track(), 120, 120);
    EXPECT_EQ(Notes(), (std::vector<std::array<int, 3>>{{360, 240, 60}}));
    // A chain whose rounded length is 0 goes with all its pieces.
    options.nMode = MIDIQUANTIZE_DOWN;
    // Rounded down on a grid of 480, the total of 240 becomes 0.
    QuantizeTrack(options, *Track(), 120, 480);
    EXPECT_TRUE(Notes().empty());
    EXPECT_TRUE(Measure(1)->GetEvents().empty());
}

TEST_F(MidiQuantizeTest, InRangeOnlyLeavesTheOtherNotes)
{
    CMidiNote* pIn = AddNote(10, 100, 60);
    AddNote(250, 100, 62);
    // Only the first note is marked. It moves from 10 to 0 and grows from 100 to 120, while the
    // other would have moved from 250 to 240 if the flag were ignored.
    pIn->SetInRange();
    MidiQuantizeOptions options;
    options.bInRangeOnly = 1;
    options.nMode = MIDIQUANTIZE_UP;
    QuantizeTrack(options, *Track(), 120, 120);
    EXPECT_EQ(Notes(), (std::vector<std::array<int, 3>>{{0, 120, 60}, {250, 100, 62}}));
}

TEST_F(MidiQuantizeTest, WithATransactionSnappingIsUndoable)
{
    AddNote(70, 100, 60);
    // A length of 30 rounds to 0, so this note is removed, and Undo has to bring back a deleted
    // note as well as move the other one.
    AddNote(300, 30, 62);
    CMidiControlEvent* pControl = AddControl(100);
    // The rows are copies of the numbers, so they can still be compared after the notes themselves
    // have changed or gone.
    const auto before = Notes();
    MidiQuantizeOptions options;
    options.nMode = MIDIQUANTIZE_NEAREST;
    options.pTransaction = &doc.Transaction();
    doc.Transaction().Begin(44198);
    QuantizePart(options, *doc.Midi().GetPart(0), 120, 120);
    doc.Transaction().End();
    // The first note goes from 70 to 120, since 70 is past the halfway point of 60, and its length
    // from 100 to 120.
    EXPECT_EQ(Notes(), (std::vector<std::array<int, 3>>{{120, 120, 60}}));
    EXPECT_EQ(pControl->GetPlayTime(), 120);
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(Notes(), before);
}
