// Bar spacing: columns shared across staves, placement by time with room
// for the symbols, widening, grace notes, clefs, the other chunks and
// whole-bar rests.
#include "MeasureTextBuilder.h"
#include "ScoreTestSupport.h"

#include "Score/Chunks/BreathChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/SystemSpacer.h"

#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

using namespace bv;
using namespace measuretext;
using namespace scoretest;

namespace barspacing_test {

// Fixture around a single bar: MakeBar sets up the staves and the width, Build fills a measure
// from a short text, and a test then runs a SystemSpacer on Bar(). Positions count from 0 to 32768
// across the bar whatever its width, so the same note head takes more units in a narrower bar.
class BarSpacingTest : public ::testing::Test
{
protected:
    // One bar in 4/4 (nNumerator 0: no time signature) whose note-head
    // width u comes from the staff space and the bar width; the element
    // margin of the position tests stays small.
    void MakeBar(int nStaves, std::int32_t nStaffSpace, std::int32_t nWidth, int nNumerator = 4)
    {
        // The part has to exist first, because Bar() and Measure() reach everything through
        // m_pPart without checking it.
        m_pPart = MakePart(m_doc, nStaves, 1);
        if (nNumerator)
            Bar()->SetTimeSignature(nullptr, nNumerator, 4);
        Bar()->SetWidth(nWidth);
        // With no reserve at either end all 32768 units can be shared out; the expected positions
        // in the tests are worked out on that basis.
        Bar()->SetStartReserve(0);
        Bar()->SetEndReserve(0);
        for (int s = 0; s < nStaves; ++s) {
            Measure(s)->SetParam(MEASUREPARAM_STAFF_SPACE, nStaffSpace);
            Measure(s)->SetDefaultStaffSpace(8);
        }
    }
    // The part is made with one bar, so index 0 is the bar under test. Call it only while m_pPart
    // points to a living part.
    CSystem* Bar() { return m_pPart->GetManager()->GetSystem(0); }
    CMeasure* Measure(int nStaff) { return Bar()->GetMeasure(nStaff); }
    Built Build(int nStaff, const std::string& text) { return BuildMeasure(Measure(nStaff), text, m_doc.Counter()); }
    // Puts a chunk that is not an event into a staff, already at its old position, and returns it
    // so that the test can read where the spacer moved it. Raising the counter first gives the
    // chunk an id the document has not used yet.
    CBreathChunk* AddBreath(int nStaff, std::int32_t nPosition)
    {
        auto* pChunk = new CBreathChunk(++m_doc.Counter());
        pChunk->StorePosition(nPosition);
        Measure(nStaff)->AddChunk(pChunk);
        return pChunk;
    }

    TestScoreDocument m_doc;
    // Null until a part is made. Tests that use a local document point it there, so that Bar() and
    // Measure() work, and must set it back to null before that document goes out of scope.
    CPart* m_pPart = nullptr;
};

// The first events start at time 0 and the second ones at the half bar, so the differing old
// positions 5000 and 7000 end up in one column. The spacer goes by time, not by where the events
// stood.
TEST_F(BarSpacingTest, EventsAtOneTimeInTwoStavesShareAColumn)
{
    // u = 9 x 32768 / 32768 = 9.
    MakeBar(2, 8, 32768);
    const Built upper = Build(0, "v0:h@5000 v0:h@20000");
    const Built lower = Build(1, "v0:h@7000 v0:h@15000");
    SystemSpacer spacer(Bar(), nullptr, true, 0, INT_MAX);
    spacer.Run();
    ASSERT_EQ(spacer.GetColumns().size(), 2u);
    const SpacingColumn& first = spacer.GetColumns()[0];
    EXPECT_EQ(first.key, 0);
    EXPECT_EQ(first.leftWidth, 2 * 9) << "room before the bar's first beat";
    EXPECT_EQ(first.oldPositions, (std::vector<std::int32_t>{5000, 7000}));
    // The three widths add up to 18 + 9 = 27. Half of the remaining 32741 is 16370.5, and 18 +
    // 16370.5 is cut to 16388.
    EXPECT_EQ(spacer.GetColumns()[1].rightWidth, 9) << "room after the last chunk";
    // Free width 32768 - 27 over the bar: the half bar lies 16370.5 further.
    EXPECT_EQ(PositionsOf(upper.events), (std::vector<std::int32_t>{18, 16388}));
    EXPECT_EQ(PositionsOf(lower.events), (std::vector<std::int32_t>{18, 16388}));
    EXPECT_EQ(Bar()->GetNominalWidth(), 32768) << "wide enough";
}

// Calls AddColumn directly, without Run, to pin down how repeated times merge: a column keeps the
// largest left and the largest right width given for its key, and one old position per staff.
TEST_F(BarSpacingTest, ColumnsAddedInAnyOrderStandSortedWithOneColumnPerTime)
{
    MakeBar(3, 8, 32768);
    SystemSpacer spacer(Bar(), nullptr, true, 0, INT_MAX);
    struct Add
    {
        std::int32_t key, left, right;
        int staff;
        std::int32_t position;
    };
    // Out of order, repeated times, a staff out of range.
    const Add adds[] = {{500, 4, 1, 0, 700},  {100, 2, 2, 1, 150}, {900, 1, 1, 2, 950}, {100, 7, 0, 1, 160},
                        {500, 3, 6, 2, 710},  {-20, 1, 1, 0, 10},  {300, 2, 2, 5, 400}, {500, 1, 1, 0, 720},
                        {100, 0, 3, 0, 140},  {0, 5, 5, -1, 0}};
    // Key 100 arrives three times with left widths 2, 7, 0 and right widths 2, 0, 3, which makes 7
    // and 3. Key 500 keeps position 700 for staff 0, although 720 is added for the same staff
    // later.
    for (const Add& a : adds)
        spacer.AddColumn(a.key, a.left, a.right, a.staff, a.position);
    struct Expected
    {
        std::int32_t key, left, right;
        std::vector<std::int32_t> old;
    };
    // Staves 5 and -1 do not exist among the three, yet their keys 300 and 0 still get a column
    // with its widths; just the old position is dropped. Each column has one slot per staff,
    // holding kNoOldPosition where that staff gave none.
    const Expected expected[] = {
        {-20, 1, 1, {10, kNoOldPosition, kNoOldPosition}},
        {0, 5, 5, {kNoOldPosition, kNoOldPosition, kNoOldPosition}},
        {100, 7, 3, {140, 150, kNoOldPosition}},
        {300, 2, 2, {kNoOldPosition, kNoOldPosition, kNoOldPosition}},
        {500, 4, 6, {700, kNoOldPosition, 710}},
        {900, 1, 1, {kNoOldPosition, kNoOldPosition, 950}},
    };
    const std::vector<SpacingColumn>& columns = spacer.GetColumns();
    ASSERT_EQ(columns.size(), std::size(expected));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(columns[i].key, expected[i].key);
        EXPECT_EQ(columns[i].leftWidth, expected[i].left);
        EXPECT_EQ(columns[i].rightWidth, expected[i].right);
        EXPECT_EQ(columns[i].oldPositions, expected[i].old);
    }
}

// The upper staff has events at 0, a quarter and a half, the lower one at 0, a half and three
// quarters. Two of the six share their time with the other staff's, which leaves four columns.
TEST_F(BarSpacingTest, EachEventGoesToTheColumnOfItsOwnTimeWhenTheStavesHaveDifferentTimes)
{
    MakeBar(2, 8, 32768);
    const Built upper = Build(0, "v0:q@3000 v0:q@9000 v0:h@15000");
    const Built lower = Build(1, "v0:h@4000 v0:q@21000 v0:q@27000");
    SystemSpacer spacer(Bar(), nullptr, true, 0, INT_MAX);
    spacer.Run();
    const std::vector<SpacingColumn>& columns = spacer.GetColumns();
    ASSERT_EQ(columns.size(), 4u) << "times 0, a quarter, a half and three quarters";
    for (const Built* pBuilt : {&upper, &lower}) {
        for (const CVerticalEventChunk* pEvent : pBuilt->events) {
            // The lookup goes by time offset, since an event's index in its staff is not its
            // column index: the lower staff's second event belongs to the third column.
            const auto it = std::find_if(columns.begin(), columns.end(), [pEvent](const SpacingColumn& c) {
                return c.key == pEvent->GetTimeOffset();
            });
            ASSERT_NE(it, columns.end());
            EXPECT_EQ(pEvent->GetPosition(), it->position) << "time " << pEvent->GetTimeOffset();
        }
    }
}

// Runs the same crowded bar with and without leave to widen. Four columns need 3u each on the
// right, with 2u before the first and u after the last, 15u in all.
TEST_F(BarSpacingTest, ATooNarrowBarIsWidenedOnceUnlessItsWidthIsConstrained)
{
    struct Case
    {
        bool mayWiden;
        std::int32_t width;
        std::vector<std::int32_t> positions;
    };
    const Case cases[] = {
        // u = 2104: the widths need 31560 and leave 1208 free, less than a
        // quarter of the bar; 1.25 x the whole bar gives 13335 and u = 1683.
        {true, 13335, {3366, 10295, 17225, 24155}},
        // Constrained: the second attempt takes the 1208 free units.
        {false, 10668, {4208, 10822, 17436, 24050}},
    };
    // Each round builds a new document, because the first run changes both the width and the
    // positions.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mayWiden);
        TestScoreDocument doc;
        m_pPart = MakePart(doc, 1, 1);
        Bar()->SetTimeSignature(nullptr, 4, 4);
        Bar()->SetWidth(10668);
        Bar()->SetStartReserve(0);
        Bar()->SetEndReserve(0);
        Measure(0)->SetParam(MEASUREPARAM_STAFF_SPACE, 609);
        Measure(0)->SetDefaultStaffSpace(8);
        const Built built = BuildMeasure(Measure(0), "v0:q@1000 v0:q@2000 v0:q@3000 v0:q@4000", doc.Counter());
        // A right space of 12 becomes 3u per column. Unwidened, the step is 3 x 2104 plus a
        // quarter of the free 1208, so 4208 + 6312 + 302 = 10822 for the second note.
        for (CDurationChunk* pChunk : built.chunks)
            static_cast<TestStem*>(pChunk)->rightSpace = 12;
        SystemSpacer spacer(Bar(), nullptr, c.mayWiden, 0, 0);
        spacer.Run();
        // At width 13335 the widths take 15 x 1683 = 25245 and leave 7523 free. That is still less
        // than a quarter of the bar, 8192, but there is no second widening.
        EXPECT_EQ(Bar()->GetNominalWidth(), c.width);
        EXPECT_EQ(PositionsOf(built.events), c.positions);
        // The document ends with this round, so the pointer into it must not outlive it.
        m_pPart = nullptr;
    }
}

// When the bar may not widen and the symbols need more than its 32768 units, the spacer leaves the
// old positions alone instead of squeezing the notes together.
TEST_F(BarSpacingTest, ABarWhoseWidthsDoNotFitEvenUnwidenedStaysAsItIs)
{
    MakeBar(1, 609, 10668);
    const Built built = Build(0, "v0:q@1000 v0:q@2000 v0:q@3000 v0:q@4000");
    // A right space of 20 makes 5u per column: 2u + 4 x 5u + u = 23u, or 48392 units. The needed
    // width can still be read after the run, although nothing was moved.
    for (CDurationChunk* pChunk : built.chunks)
        static_cast<TestStem*>(pChunk)->rightSpace = 20;
    SystemSpacer spacer(Bar(), nullptr, false, 0, 0);
    spacer.Run();
    EXPECT_EQ(PositionsOf(built.events), (std::vector<std::int32_t>{1000, 2000, 3000, 4000}));
    EXPECT_EQ(spacer.GetNeededWidth(), 23 * 2104);
}

// The length that counts can come from the time signature or from the notes. With neither, the
// spacer returns without touching the width or the event; with 4/4, the same empty event is moved.
TEST_F(BarSpacingTest, ABarWithoutLengthIsNotSpaced)
{
    for (const int nNumerator : {0, 4}) {
        SCOPED_TRACE(nNumerator);
        TestScoreDocument doc;
        m_pPart = MakePart(doc, 1, 1);
        if (nNumerator)
            Bar()->SetTimeSignature(nullptr, nNumerator, 4);
        Measure(0)->SetDefaultStaffSpace(8);
        // An event without voices lasts nothing: the filled length is 0.
        CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, Measure(0), 5000);
        const std::int32_t nWidth = Bar()->GetNominalWidth();
        SystemSpacer(Bar(), nullptr, true, 0, 0).Run();
        EXPECT_EQ(Bar()->GetNominalWidth(), nWidth);
        if (nNumerator)
            EXPECT_NE(pEvent->GetPosition(), 5000) << "the signature gives the bar its length";
        else
            EXPECT_EQ(pEvent->GetPosition(), 5000);
        m_pPart = nullptr;
    }
}

// The rest is centred on the bar, at 32768 / 2 = 16384, and not put at the column of time 0 where
// it starts.
TEST_F(BarSpacingTest, AWholeBarRestGoesToTheMiddle)
{
    MakeBar(1, 8, 32768, 3);
    const Built built = Build(0, "v0:wr@3000");
    SystemSpacer(Bar(), nullptr, true, 0, 0).Run();
    EXPECT_EQ(built.events[0]->GetPosition(), 16384);
}

// Calls the grace note step alone, without Run, so the main note keeps its place at 9000 and the
// three grace notes line up one unit apart in front of it.
TEST_F(BarSpacingTest, GraceNotesLineUpJustBeforeTheirNote)
{
    MakeBar(1, 8, 32768);
    // With the program's element margin: the editing margin does not hold
    // the grace events off their note.
    ASSERT_GT(GetElementMargin(Measure(0)), 1);
    const Built built = Build(0, "g2v0:e@1000 g2v0:e@2000 g2v0:e@3000 v0:q@9000");
    SystemSpacer spacer(Bar(), nullptr, false, 0, 0);
    // The return value tells whether something moved. A second call finds the notes in place and
    // must return false, so the step settles and does not creep further on each call.
    EXPECT_TRUE(spacer.PlaceGraceNotesAndClefs(Measure(0), 0));
    EXPECT_EQ(PositionsOf(built.events), (std::vector<std::int32_t>{8997, 8998, 8999, 9000}));
    EXPECT_FALSE(spacer.PlaceGraceNotesAndClefs(Measure(0), 0)) << "nothing moves twice";
}

// The clef at 15000 lies between the two notes, so its room is added to the left of the second
// column. It does not become a column of its own.
TEST_F(BarSpacingTest, AClefMovesJustBeforeTheColumnAfterItAndWidensThatColumn)
{
    MakeBar(1, 8, 32768);
    const Built built = Build(0, "v0:h@5000 v0:h@20000");
    CClefChunk* pClef = Measure(0)->InsertClef(Measure(0)->GetClefChunk(), ++m_doc.Counter());
    ASSERT_NE(pClef, nullptr);
    pClef->SetPosition(nullptr, 15000);
    SystemSpacer spacer(Bar(), nullptr, true, 0, 0);
    spacer.Run();
    ASSERT_EQ(spacer.GetColumns().size(), 2u);
    // The widths are now 18 + 27 + 9 = 54. Half of the free 32714 is 16357, and 18 + 16357 + 27 =
    // 16402. The clef then stands 2u before the note, at 16384.
    EXPECT_EQ(spacer.GetColumns()[1].leftWidth, 3 * 9);
    EXPECT_EQ(PositionsOf(built.events), (std::vector<std::int32_t>{18, 16402}));
    EXPECT_EQ(pClef->GetPosition(), 16402 - 2 * 9);
}

// Chunks that are not events are placed by interpolation: a chunk keeps its old fraction of the
// way between two columns. This needs the columns' old positions as well as the new ones.
TEST_F(BarSpacingTest, OtherChunksKeepTheirShareOfTheSpaceBetweenTheColumns)
{
    MakeBar(1, 8, 32768);
    Build(0, "v0:h@0 v0:h@20000");
    CBreathChunk* pAtStart = AddBreath(0, 0);
    CBreathChunk* pHalfway = AddBreath(0, 10000);
    CBreathChunk* pAfterLast = AddBreath(0, 26000);
    // Only the 18 units before the first column are taken, so half of the free 32750 puts the
    // second column at 18 + 16375 = 16393.
    SystemSpacer(Bar(), nullptr, true, 0, 0).Run();
    // Columns: 0 -> 18 and 20000 -> 16393 (the last chunk is a breath, so
    // the last column gets no extra room).
    EXPECT_EQ(pHalfway->GetPosition(), 18 + (16393 - 18) * 10000 / 20000);
    // After the last column the interval runs to the end of the bar: 32768 - 20000 = 12768 old
    // units, of which the breath had covered 6000. It lands at 16393 + 7695 = 24088.
    EXPECT_EQ(pAfterLast->GetPosition(), 16393 + (32768 - 16393) * 6000 / 12768);
    EXPECT_EQ(pAtStart->GetPosition(), 0) << "no interval to interpolate in: it stays";
}

// Uses the crowded bar that has to widen, so that one run records both a new width and new
// positions.
TEST_F(BarSpacingTest, TheMovesAndTheWideningUndoAsOneStep)
{
    MakeBar(1, 609, 10668);
    const Built built = Build(0, "v0:q@1000 v0:q@2000 v0:q@3000 v0:q@4000");
    for (CDurationChunk* pChunk : built.chunks)
        static_cast<TestStem*>(pChunk)->rightSpace = 12;
    EditTransaction& t = m_doc.Transaction();
    // Everything between Begin and End goes into one undo group. A single Undo must therefore
    // bring back the width and all four positions together.
    t.Begin(44000);
    SystemSpacer(Bar(), &t, true, 0, 0).Run();
    t.End();
    EXPECT_EQ(Bar()->GetNominalWidth(), 13335);
    EXPECT_EQ(PositionsOf(built.events), (std::vector<std::int32_t>{3366, 10295, 17225, 24155}));
    ASSERT_EQ(m_doc.History().UndoCount(), 1);
    ASSERT_TRUE(m_doc.History().Undo());
    EXPECT_EQ(Bar()->GetNominalWidth(), 10668);
    EXPECT_EQ(PositionsOf(built.events), (std::vector<std::int32_t>{1000, 2000, 3000, 4000}));
}

// AutoSpace on the bar must give the same positions as a spacer run by hand on the same notes.
TEST_F(BarSpacingTest, AutoSpaceRunsTheSpacerOverTheBar)
{
    MakeBar(2, 8, 32768);
    const Built upper = Build(0, "v0:h@5000 v0:h@20000");
    const Built lower = Build(1, "v0:h@7000 v0:h@15000");
    Bar()->AutoSpace(nullptr);
    EXPECT_EQ(PositionsOf(upper.events), (std::vector<std::int32_t>{18, 16388}));
    EXPECT_EQ(PositionsOf(lower.events), (std::vector<std::int32_t>{18, 16388}));
}

// The changed flag is kept per measure but acts on the bar: one changed staff is enough to respace
// both, since the staves share their columns.
TEST_F(BarSpacingTest, OnlyABarWithAChangedMeasureIsSpacedByThePartManager)
{
    MakeBar(2, 8, 32768);
    const Built upper = Build(0, "v0:h@5000 v0:h@20000");
    const Built lower = Build(1, "v0:h@7000 v0:h@15000");
    // The flags are cleared after building so that the first call starts from a bar without
    // changes; it must return false and leave the notes where they are.
    Measure(0)->SetChanged(false);
    Measure(1)->SetChanged(false);
    EXPECT_FALSE(m_pPart->GetManager()->AutoSpaceChanged(nullptr));
    EXPECT_EQ(PositionsOf(upper.events), (std::vector<std::int32_t>{5000, 20000}));

    Measure(1)->SetChanged(true);
    EXPECT_TRUE(m_pPart->GetManager()->AutoSpaceChanged(nullptr));
    EXPECT_EQ(PositionsOf(upper.events), (std::vector<std::int32_t>{18, 16388})) << "the whole bar";
    EXPECT_EQ(PositionsOf(lower.events), (std::vector<std::int32_t>{18, 16388}));
}

} // namespace barspacing_test
