// Measure elements: x and time from the bar position, moving within and
// between measures with undo, dragging, and the calls into the MIDI side.
#include "Score/Chunks/ChunkTestSupport.h"

#include <gtest/gtest.h>

using namespace bv;
using namespace chunktest;

namespace {

class MeasureChunkTest : public ChunkScore
{
protected:
    CBreathChunk* Breath(int nBar, std::int32_t nPosition)
    {
        return Place(new CBreathChunk(NewId()), Measure(nBar), nPosition);
    }
    // Prepares a free drag over a row of measures. The order of the bars matters, since the first
    // and the last of the row decide whether a drag may leave its measure.
    ChunkDragState Row(std::initializer_list<int> bars)
    {
        ChunkDragState drag;
        drag.mode = kDragFree;
        for (int b : bars)
            drag.rowMeasures.push_back(Measure(b));
        return drag;
    }
    // x (relative to the measure) of a bar position.
    static int XOf(std::int64_t nPosition) { return static_cast<int>(kInset + kUsable * nPosition / 32768); }
};

} // namespace

TEST_F(MeasureChunkTest, AbsoluteXRunsFromTheInsetOverTheUsableWidth)
{
    // The inset is 300 and the usable width 9000 for 32768 position units. Half a bar gives 300 +
    // 4500 = 4800. Fractions are cut off: position 36000 gives 9887.7, so 9887 + 300 = 10187.
    // Positions outside the bar are carried on in the same proportion: -3641 gives -1000 + 300 =
    // -700.
    const struct
    {
        std::int32_t position;
        std::int32_t x;
    } cases[] = {{16384, 4800}, {0, 300}, {32768, 9300}, {-3641, -700}, {1, 300}, {36000, 10187}};
    for (const auto& c : cases) {
        CBreathChunk* pBreath = Breath(0, c.position);
        EXPECT_EQ(pBreath->GetAbsoluteX(), c.x) << c.position;
    }
    // An element without a measure has nothing to measure from and answers 0 instead of failing.
    CBreathChunk detached(1);
    EXPECT_EQ(detached.GetAbsoluteX(), 0);
}

TEST_F(MeasureChunkTest, EventPositionInterpolatesBetweenTheVerticalEventsAround)
{
    CMeasure* pMeasure = Measure(0);
    // A 4/4 bar, or none: both last 172,032.
    if (CTimeSignatureChunk* pSignature = pMeasure->GetTimeSignature()) {
        // The expected ticks below rest on this bar length, so another signature stops the test
        // here.
        ASSERT_EQ(pSignature->GetMeasureLength(), 172032);
    }
    Place(new TimedEvent(NewId(), 0), pMeasure, 8192);
    // The event stands at 8192 with time 0, and the bar's end at 32768 has time 172032. Position
    // 16384 is a third of the way between them, so the time is 172032 / 3 = 57344. At the event
    // and at the bar's end the times are taken as they are.
    const struct
    {
        std::int32_t position;
        std::int32_t ticks;
    } cases[] = {{16384, 57344}, {32768, 172032}, {8192, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Breath(0, c.position)->GetEventPosition(), c.ticks) << c.position;

    // A negative position answers the time of position 0 (no event before).
    CMeasure* pSecond = Measure(1);
    Place(new TimedEvent(NewId(), 86016), pSecond, 16384);
    EXPECT_EQ(Breath(1, -5000)->GetEventPosition(), 0);
    // Before the first event the bar's start counts as time 0, so half the way to 16384 gives half
    // of 86016.
    EXPECT_EQ(Breath(1, 8192)->GetEventPosition(), 43008);
    // Events whose times fall give 0.
    Place(new TimedEvent(NewId(), 1000), pSecond, 24576);
    // Position 20000 lies between 86016 at 16384 and 1000 at 24576. The later event has the
    // smaller time, so there is no sensible span to divide.
    EXPECT_EQ(Breath(1, 20000)->GetEventPosition(), 0);
    CBreathChunk detached(1);
    EXPECT_EQ(detached.GetEventPosition(), 0);
}

TEST_F(MeasureChunkTest, FreeDragCrossesIntoTheNeighbouringMeasures)
{
    // The value d is the target as a bar position counted from the start measure, and may lie
    // outside the bar. Going back, -100 becomes -100 + 32768 = 32668 in the measure before. Going
    // on, 40000 becomes 40000 - 32768 = 7232. With 70000 two lengths are taken off, leaving 4464,
    // yet the element advances by one measure. At either end of the row it keeps its measure and
    // the position outside the bar.
    const struct
    {
        const char* name;
        int startBar;
        std::initializer_list<int> row;
        std::int64_t d;
        int endBar;
        std::int32_t position;
    } cases[] = {
        {"back from the second measure", 1, {0, 1, 2}, -100, 0, 32668},
        {"back in the row's first measure", 0, {0, 1, 2}, -100, 0, -100},
        {"back from a row's first measure", 1, {1, 2}, -100, 1, -100},
        {"on by one length", 0, {0, 1, 2}, 40000, 1, 7232},
        {"on by more than one length", 0, {0, 1, 2}, 70000, 1, 4464},
        {"on in the row's last measure", 2, {0, 1, 2}, 40000, 2, 40000},
        {"on past the staff's last measure", 2, {1, 2, 0}, 40000, 2, 32768},
        {"inside", 1, {0, 1, 2}, 20000, 1, 20000},
    };
    for (const auto& c : cases) {
        // Both the start position 100 and the default pitch differ from the drag's result, so the
        // undo checks below can tell old values from new ones.
        CBreathChunk* pBreath = Breath(c.startBar, 100);
        ChunkDragState drag = Row(c.row);
        T().Begin(44000);
        // The target x is relative to the measure, and DragTo turns it back into a position. For a
        // free drag the pitch is taken over as well.
        pBreath->DragTo(drag, XOf(c.d), 0x8800400, &T());
        T().End();
        EXPECT_EQ(pBreath->GetMeasure(), Measure(c.endBar)) << c.name;
        // x goes through page units, so the position may be one unit off.
        EXPECT_NEAR(pBreath->GetPosition(), c.position, 4) << c.name;
        EXPECT_EQ(pBreath->GetPitch(), 0x8800400) << c.name;
        // Measure, position and pitch come back with a single undo, because the whole drag ran
        // inside one group.
        ASSERT_TRUE(History().Undo()) << c.name;
        EXPECT_EQ(pBreath->GetMeasure(), Measure(c.startBar)) << c.name;
        EXPECT_EQ(pBreath->GetPosition(), 100) << c.name;
        EXPECT_EQ(pBreath->GetPitch(), CBreathChunk::kDefaultPitch) << c.name;
    }
}

TEST_F(MeasureChunkTest, FreeDragFromTheFirstMeasureOfTheStaffStopsAtZero)
{
    CBreathChunk* pBreath = Breath(0, 100);
    // Measure 0 is not the row's first here, so the drag would go back to the measure before. The
    // staff has none, so the position is held at 0 rather than kept at -100.
    ChunkDragState drag = Row({2, 0});
    pBreath->DragTo(drag, XOf(-100), 0x8800400, nullptr);
    EXPECT_EQ(pBreath->GetMeasure(), Measure(0));
    EXPECT_EQ(pBreath->GetPosition(), 0);
}

TEST_F(MeasureChunkTest, HorizontalDragIsClampedToTheBar)
{
    // A timed event is used because a breath does not follow a horizontal drag, as the end of this
    // test shows.
    TimedEvent* pBreath = Place(new TimedEvent(NewId(), 0), Measure(0), 100);
    ChunkDragState drag;
    drag.mode = kDragHorizontal;
    // Unlike a free drag, this one does not leave the measure: targets before or after the bar end
    // exactly at 0 or 32768.
    const struct
    {
        int x;
        std::int32_t position;
    } cases[] = {{XOf(16384), 16384}, {XOf(-4000), 0}, {XOf(50000), 32768}};
    for (const auto& c : cases) {
        pBreath->DragTo(drag, c.x, 0, nullptr);
        EXPECT_NEAR(pBreath->GetPosition(), c.position, 4) << c.x;
        EXPECT_EQ(pBreath->GetMeasure(), Measure(0));
    }
    // Other modes leave it alone; a positioned symbol moves only freely.
    drag.mode = 5;
    pBreath->DragTo(drag, XOf(100), 0, nullptr);
    // Still the position that the last case above left behind.
    EXPECT_EQ(pBreath->GetPosition(), 32768);
    // Mode 8 sets parameter 3 of the row's first measure.
    drag.mode = kDragMeasureParam;
    // Two measures are handed in to show that the second one's parameter stays untouched. The
    // pitch argument carries the new value, and x plays no part in the result.
    drag.rowMeasures = {Measure(1), Measure(2)};
    pBreath->DragTo(drag, 0, 0x87FF400, nullptr);
    EXPECT_EQ(Measure(1)->GetParam(MEASUREPARAM_VALUE3), 0x87FF400);
    EXPECT_NE(Measure(2)->GetParam(MEASUREPARAM_VALUE3), 0x87FF400);
    CBreathChunk* pSymbol = Breath(0, 100);
    drag.mode = kDragHorizontal;
    pSymbol->DragTo(drag, XOf(16384), 0, nullptr);
    EXPECT_EQ(pSymbol->GetPosition(), 100);
}

TEST_F(MeasureChunkTest, MovesInOneGroupBecomeOneStepThatUndoRestoresAndSorts)
{
    CBreathChunk* pFirst = Breath(0, 100);
    CBreathChunk* pSecond = Breath(0, 150);
    T().Begin(44000);
    // Three moves of the same element in a group are merged into one entry that leads from 100 to
    // 250. The values in between are not recorded.
    for (std::int32_t p : {200, 300, 250})
        ASSERT_TRUE(pFirst->SetPosition(&T(), p));
    T().End();
    ASSERT_EQ(History().Count(), 1);
    EXPECT_EQ(History().GetGroup(0)->GetCount(), 1);
    // The measure keeps its elements sorted by position: at 250 the element stands behind the one
    // at 150. Undo and redo must sort again too, so at 100 it is in front and after the redo it is
    // behind.
    EXPECT_EQ(Measure(0)->GetChunks().back(), pFirst);

    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pFirst->GetPosition(), 100);
    EXPECT_EQ(Measure(0)->GetChunks().front(), pFirst);
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(pFirst->GetPosition(), 250);
    EXPECT_EQ(Measure(0)->GetChunks().front(), pSecond);
}

TEST_F(MeasureChunkTest, MovingToAnotherMeasureKeepsIdAndPositionAndIsUndone)
{
    CBreathChunk* pBreath = Breath(0, 1234);
    const std::uint32_t nId = pBreath->GetId();
    T().Begin(44000);
    pBreath->MoveToMeasure(&T(), Measure(2, 1), 5000);
    T().End();
    EXPECT_EQ(pBreath->GetMeasure(), Measure(2, 1));
    // The same object changes its measure, with no copy made, so the pointer and the id stay good
    // through the move, the undo and the redo.
    EXPECT_EQ(Measure(2, 1)->FindChunkById(nId), pBreath);
    EXPECT_EQ(Measure(0)->FindChunkById(nId), nullptr);
    EXPECT_EQ(pBreath->GetPosition(), 5000);

    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Measure(0)->FindChunkById(nId), pBreath);
    EXPECT_EQ(Measure(2, 1)->FindChunkById(nId), nullptr);
    EXPECT_EQ(pBreath->GetPosition(), 1234);
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(Measure(2, 1)->FindChunkById(nId), pBreath);

    // Without undo the same happens directly.
    pBreath->MoveToMeasure(nullptr, Measure(1), 77);
    EXPECT_EQ(Measure(1)->FindChunkById(nId), pBreath);
    EXPECT_EQ(pBreath->GetPosition(), 77);
}

TEST_F(MeasureChunkTest, AligningMovesToThePositionBothAccept)
{
    CBreathChunk* pBreath = Breath(0, 100);
    CExpressionChunk* pExpression = Place(new CExpressionChunk(NewId()), Measure(0), 9000);
    // The other element stays where it is, and this one takes over its position. Without a partner
    // there is nothing to align to and the answer is false.
    EXPECT_TRUE(pBreath->MoveToPositionOf(nullptr, pExpression));
    EXPECT_EQ(pBreath->GetPosition(), 9000);
    EXPECT_EQ(pExpression->GetPosition(), 9000);
    EXPECT_FALSE(pBreath->MoveToPositionOf(nullptr, nullptr));
}

TEST_F(MeasureChunkTest, MidiPartnersAreAskedForOnlyWhereAMidiMeasureExists)
{
    // Declared before the document so that it is destroyed after it and still exists while the
    // document's elements go away.
    RecordingMidiConversion conversion;
    CBreathChunk* pWithout = Breath(0, 0);
    EXPECT_TRUE(conversion.created.empty());
    ASSERT_TRUE(pWithout->Delete(nullptr));
    EXPECT_TRUE(conversion.detached.empty());

    scoretest::TestScoreDocument doc;
    doc.EnableMidi();
    CPart* pPart = scoretest::MakePart(doc, 1, 2);
    CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    ASSERT_NE(pMeasure->GetMidiMeasure(), nullptr);
    auto* pBreath = new CBreathChunk(++doc.Counter());
    // Setting the measure is enough to ask for a MIDI partner, since this measure has a MIDI
    // measure. The breath above had none, so neither its creation nor its deletion was reported.
    pBreath->SetMeasure(pMeasure);
    ASSERT_EQ(conversion.created.size(), 1u);
    EXPECT_EQ(conversion.created[0].first, pBreath);
    EXPECT_EQ(conversion.created[0].second, pMeasure->GetMidiMeasure());

    // Moving detaches from the old MIDI measure (keeping) and asks again.
    CMeasure* pNext = pPart->GetManager()->GetSystem(1)->GetMeasure(0);
    pBreath->MoveToMeasure(nullptr, pNext, 10);
    ASSERT_EQ(conversion.detached.size(), 1u);
    EXPECT_FALSE(conversion.detached[0].second);
    ASSERT_EQ(conversion.created.size(), 2u);
    EXPECT_EQ(conversion.created[1].second, pNext->GetMidiMeasure());

    ASSERT_TRUE(pBreath->Delete(nullptr));
    ASSERT_EQ(conversion.detached.size(), 2u);
    // The flag tells the two kinds of detaching apart: false for a move, where the partner is
    // kept, and true when the element is deleted.
    EXPECT_TRUE(conversion.detached[1].second);
}
