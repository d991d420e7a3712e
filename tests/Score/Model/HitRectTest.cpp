/*
 * Checks how elements give rectangles to a staff row and how a row finds an element under a point.
 * The rectangles live in pools, and both the elements and the row's lists refer to them by pool
 * index, so releasing one has to clear several places. Most tests add elements to a small laid-out
 * part, fetch a row whose rectangles have just been built, and compare its lists or hits. The
 * velocity and tempo lanes keep their rectangles in pools of their own and are built by separate
 * calls once the row exists.
 */
#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace bv;
using layouttest::LayoutFixture;
using layouttest::RectChunk;
using layouttest::RowY;

TEST(ChunkHitRectTest, SetNormalisesTheCornersAndBindsTheChunk)
{
    HitRectPool pool;
    RectChunk chunk(1, 0, 0, 0, 0);
    const int n = pool.Allocate();
    // The corners arrive as (10, 20) and (5, 8), so both axes are reversed and have to be swapped;
    // 7 is the value carried along.
    pool[n].Set(&chunk, 10, 20, 5, 8, 7);
    EXPECT_EQ(pool[n].left, 5);
    EXPECT_EQ(pool[n].top, 8);
    EXPECT_EQ(pool[n].right, 10);
    EXPECT_EQ(pool[n].bottom, 20);
    EXPECT_EQ(pool[n].value, 7);
    // Binding works in both directions: the rectangle points to its element, and the element
    // records the pool index.
    EXPECT_EQ(chunk.GetHitRects(), PoolIndexList{n});

    // Release has to undo both directions, or the element would keep an index to a slot that can
    // be handed out again.
    pool[n].Release();
    EXPECT_TRUE(chunk.GetHitRects().empty());
    EXPECT_EQ(pool[n].chunk, nullptr);
    EXPECT_EQ(pool[n].pool, nullptr);
}

TEST(ChunkHitRectTest, OverlapIncludesTheEdges)
{
    ChunkHitRect rect;
    rect.left = 100;
    rect.top = 100;
    rect.right = 200;
    rect.bottom = 200;
    // Touching in a single corner point counts as an overlap, here at (200, 200) and in the next
    // check at (100, 100).
    EXPECT_TRUE(rect.Overlaps(CRect(200, 200, 300, 300)));
    EXPECT_TRUE(rect.Overlaps(CRect(0, 0, 100, 100)));
    EXPECT_TRUE(rect.Overlaps(CRect(120, 120, 130, 130)));
    // The gap is two units here and below; the result for a gap of one unit is not pinned by this
    // test.
    EXPECT_FALSE(rect.Overlaps(CRect(202, 0, 300, 300)));
    EXPECT_FALSE(rect.Overlaps(CRect(0, 0, 98, 98)));
    // The deciding height is the middle, (100 + 200) / 2 = 150, and the comparison is strict: 151
    // passes and 150 does not.
    EXPECT_TRUE(rect.IsAbove(151));
    EXPECT_FALSE(rect.IsAbove(150));
}

TEST(ChunkHitRectTest, ADeletedElementTakesItsRectanglesOutOfTheRow)
{
    LayoutFixture part(1, 1);
    RectChunk* pChunk = part.AddRect(0, 0, 3000, RowY(0), 3010, RowY(2));
    part.Layout();
    StaffRowLayout* pRow = part.Line(0, 0)->GetRows()[0];
    pRow->BuildHitRects(false);
    ASSERT_EQ(pRow->GetMainList().size(), 1u);
    // The index is copied now because the row's list loses it once the element is removed.
    const int nIndex = pRow->GetMainList()[0];
    EXPECT_EQ(pChunk->GetHitRects(), PoolIndexList{nIndex});
    // Counted after the build, so that the removal shows up as exactly one slot returned.
    const int nFree = part.Pools().hitRects.GetFreeCount();

    part.Measure(0, 0)->RemoveChunk(pChunk, true, nullptr);
    EXPECT_TRUE(pRow->GetMainList().empty());
    EXPECT_EQ(part.Pools().hitRects.GetFreeCount(), nFree + 1);
    EXPECT_TRUE(part.Pools().hitRects.IsFree(nIndex));
    // This x lies inside the removed rectangle, which ran from 3000 to 3010 measured from the
    // row's left edge.
    EXPECT_EQ(pRow->HitTest(pRow->GetExtent().left + 3005, 0x88001, 0, 0, 0), nullptr);
}

// --- a row's lists ---------------------------------------------------------------------------------------------

class RowListsTest : public ::testing::Test
{
protected:
    // Two staves with two bars each, so a test can tell a row from its neighbour and a row's first
    // measure from a later one.
    RowListsTest() : m_part(2, 2) {}

    // Elements are added before this call. Each call builds the rectangles anew, so a later call
    // also picks up elements added, removed or hidden since.
    StaffRowLayout* Row(int nStaff)
    {
        // The layout runs once per test; later calls work on the rows and bar widths of that first
        // layout.
        if (!m_bLaidOut)
            m_part.Layout();
        m_bLaidOut = true;
        StaffRowLayout* pRow = m_part.Line(0, 0)->GetRows()[static_cast<std::size_t>(nStaff)];
        pRow->BuildHitRects(false);
        return pRow;
    }
    // Takes an index from the main, spanning or lyric list. Velocity and tempo indexes belong to
    // other pools and must not be looked up here.
    const ChunkHitRect& Rect(int nIndex) { return m_part.Pools().hitRects[nIndex]; }
    // Keeps the order of the main list, so comparing the result with a literal vector also checks
    // the sorting.
    std::vector<CChunk*> MainChunks(StaffRowLayout* pRow)
    {
        std::vector<CChunk*> chunks;
        for (int n : pRow->GetMainList())
            chunks.push_back(Rect(n).chunk);
        return chunks;
    }

    LayoutFixture m_part;
    bool m_bLaidOut = false;
};

TEST_F(RowListsTest, TheSmallerOfNestedRectanglesIsFoundFirst)
{
    // The outer rectangle is added first, so insertion order alone would give the wrong result.
    RectChunk* pOuter = m_part.AddRect(0, 0, 100, RowY(0), 900, RowY(8));
    RectChunk* pInner = m_part.AddRect(0, 0, 400, RowY(3), 500, RowY(5));
    StaffRowLayout* pRow = Row(0);
    EXPECT_EQ(MainChunks(pRow), (std::vector<CChunk*>{pInner, pOuter}));
    // Rectangles are stored relative to the row, while HitTest takes an x that includes the row's
    // left edge. 450 lies in both 100..900 and 400..500.
    const int x = pRow->GetExtent().left + 450;
    ChunkHitRect* pHit = pRow->HitTest(x, 0x88004, 0, 0, 0);
    ASSERT_NE(pHit, nullptr);
    EXPECT_EQ(pHit->chunk, pInner);
    EXPECT_EQ(pHit->row, pRow);
    // A rectangle whose element refuses the selectors is passed over.
    pInner->refusedSelector = 3;
    // The selector 3 equals the value the inner element refuses, so the search goes on to the next
    // larger rectangle.
    EXPECT_EQ(pRow->HitTest(x, 0x88004, 3, 0, 0)->chunk, pOuter);
    EXPECT_EQ(pRow->HitTest(x, 0x8800A, 0, 0, 0), nullptr); // above the barline too
}

TEST_F(RowListsTest, AreasAreComparedIn64BitsWithSidesClamped)
{
    // 65535 x 40000 exceeds 32 bits; 200000 x 1 is clamped to 65535.
    RectChunk* pHuge = m_part.AddRect(0, 0, 0, RowY(0), 65535, RowY(0) + 40000);
    // The areas compared are 65,535 for the thin one after clamping, 160,000 for the square,
    // 1,000,000 here and 2,621,400,000 for the huge one. Unclamped, the thin one would count
    // 200,000 and fall behind the square; in a signed 32-bit integer the huge one would turn
    // negative and come first.
    RectChunk* pSmall = m_part.AddRect(0, 0, 0, RowY(0), 1000, RowY(0) + 1000);
    RectChunk* pThin = m_part.AddRect(0, 0, 0, RowY(0), 200000, RowY(0) + 1);
    RectChunk* pSquare = m_part.AddRect(0, 0, 0, RowY(0), 400, RowY(0) + 400);
    EXPECT_EQ(MainChunks(Row(0)), (std::vector<CChunk*>{pThin, pSquare, pSmall, pHuge}));
}

TEST_F(RowListsTest, RectanglesOfEqualAreaKeepTheirOrder)
{
    // 20 x 50, 50 x 20 and 10 x 100 share one area; the small one goes first.
    RectChunk* pWide = m_part.AddRect(0, 0, 100, RowY(0), 120, RowY(0) + 50);
    RectChunk* pTall = m_part.AddRect(0, 0, 300, RowY(0), 350, RowY(0) + 20);
    // Added third, so the sort must move it past two rectangles of area 1000 without changing
    // their order.
    RectChunk* pSmall = m_part.AddRect(0, 0, 500, RowY(0), 510, RowY(0) + 10);
    RectChunk* pThin = m_part.AddRect(0, 0, 700, RowY(0), 710, RowY(0) + 100);
    EXPECT_EQ(MainChunks(Row(0)), (std::vector<CChunk*>{pSmall, pWide, pTall, pThin}));
}

TEST_F(RowListsTest, TheMainListComesBeforeTheSpanningList)
{
    // It covers x from 0 to 50 and so lies over the barline at the start of the line; both contain
    // the tested x of 10.
    RectChunk* pChunk = m_part.AddRect(0, 0, 0, RowY(-4), 50, RowY(12));
    StaffRowLayout* pRow = Row(1);
    const int x = pRow->GetExtent().left + 10;
    ASSERT_NE(pRow->HitTest(x, 0x88004, 0, 0, 0), nullptr); // staff 1 has only its barline there
    EXPECT_EQ(pRow->HitTest(x, 0x88004, 0, 0, 0)->chunk, m_part.Bar(0)->GetBeginBarline());
    pRow = Row(0);
    ASSERT_NE(pRow->HitTest(x, 0x88004, 0, 0, 0), nullptr);
    EXPECT_EQ(pRow->HitTest(x, 0x88004, 0, 0, 0)->chunk, pChunk);
    // Acceptance is asked during the hit test, so the change takes effect without building the
    // rectangles again.
    pChunk->accepts = false;
    ChunkHitRect* pBarline = pRow->HitTest(x, 0x88004, 0, 0, 0);
    ASSERT_NE(pBarline, nullptr);
    EXPECT_EQ(pBarline->chunk, m_part.Bar(0)->GetBeginBarline());
    EXPECT_EQ(pBarline->listFlags, kHitListSpanning | kHitAtLineStart);
}

TEST_F(RowListsTest, BarlinesPutTheirRectanglesIntoTheSpanningList)
{
    // This has to come before Row(), which lays out the line whose slot offsets are read below.
    m_part.Bar(0)->GetBeginBarline()->SetParameter(0, 4);
    StaffRowLayout* pRow = Row(0);
    const SystemLayout* pLine = m_part.Line(0, 0);
    const auto& slot0 = pLine->GetBarSlots()[0].offsets;
    const int nSpacing = pRow->GetSpacing();
    const int nWidth0 = m_part.Bar(0)->GetJustifiedWidth();
    const int nWidth1 = m_part.Bar(1)->GetJustifiedWidth();
    struct Expected
    {
        int left, right, value, flags;
    };
    // In order of x: line start, repeat start, the border between the bars, line end. The value is
    // the x the rectangle stands for, with one spacing on either side; the first one instead
    // begins at 0 and reaches one spacing past offset 4.
    const Expected expected[] = {
        {0, nSpacing + slot0[4], 0, kHitListSpanning | kHitAtLineStart},
        {slot0[3] - nSpacing, slot0[3] + nSpacing, slot0[3], kHitListSpanning | kHitRepeatStart},
        {nWidth0 - slot0[7] - nSpacing, nWidth0 - slot0[7] + nSpacing, nWidth0 - slot0[7], kHitListSpanning},
        {nWidth0 + nWidth1 - nSpacing, nWidth0 + nWidth1 + nSpacing, nWidth0 + nWidth1,
         kHitListSpanning | kHitAtLineEnd},
    };
    ASSERT_EQ(pRow->GetSpanningList().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const ChunkHitRect& rect = Rect(pRow->GetSpanningList()[i]);
        EXPECT_EQ(rect.left, expected[i].left) << i;
        EXPECT_EQ(rect.right, expected[i].right) << i;
        EXPECT_EQ(rect.value, expected[i].value) << i;
        EXPECT_EQ(rect.listFlags, expected[i].flags) << i;
        // The vertical range does not depend on the barline: each of them covers the same 0xA00
        // units.
        EXPECT_EQ(rect.top, 0x87FFF00);
        EXPECT_EQ(rect.bottom, 0x8800900);
        EXPECT_EQ(rect.row, pRow);
    }
}

TEST_F(RowListsTest, HiddenElementsTakeRectanglesOnlyWhileThePaletteShowsThem)
{
    RectChunk* pHidden = m_part.AddRect(1, 0, 0, RowY(0), 10, RowY(1));
    pHidden->SetHidden(true);
    EXPECT_TRUE(Row(0)->GetMainList().empty());
    // The hidden element is not even asked to build, which an empty list alone would not show.
    EXPECT_EQ(pHidden->builds, 0);
    {
        // The mode lasts for this block only; the build after it must drop the rectangle again.
        layouttest::PaletteModeScope palette(kEditModeShowHidden);
        StaffRowLayout* pRow = Row(0);
        EXPECT_EQ(MainChunks(pRow), std::vector<CChunk*>{pHidden});
        EXPECT_EQ(pHidden->lastFlags, 0); // not the row's first measure
    }
    EXPECT_TRUE(Row(0)->GetMainList().empty());
}

TEST_F(RowListsTest, LyricRectanglesGoToTheLyricListAndAreReleasedAlone)
{
    RectChunk* pLyric = m_part.AddRect(0, 0, 0, RowY(-6), 40, RowY(-4));
    // The flag on the element decides which list receives its rectangle, so it is set before the
    // row is built.
    pLyric->listFlags = kHitListLyric;
    RectChunk* pPlain = m_part.AddRect(0, 0, 0, RowY(0), 40, RowY(1));
    StaffRowLayout* pRow = Row(0);
    EXPECT_EQ(pPlain->lastFlags, 2); // an element of the row's first measure
    ASSERT_EQ(pRow->GetLyricList().size(), 1u);
    // The result is a pool index, not a position within the lyric list.
    EXPECT_EQ(pRow->IndexOfLyricRect(pLyric), pRow->GetLyricList()[0]);
    EXPECT_EQ(MainChunks(pRow), std::vector<CChunk*>{pPlain});
    // Passing true releases just the lyric rectangles. The row still counts as built, and the main
    // list keeps its entry.
    pRow->ReleaseHitRects(true);
    EXPECT_TRUE(pRow->GetLyricList().empty());
    EXPECT_EQ(pRow->GetMainList().size(), 1u);
    EXPECT_TRUE(pRow->AreHitRectsBuilt());
    EXPECT_TRUE(pLyric->GetHitRects().empty());
}

TEST_F(RowListsTest, AnOssiaRowKeepsOnlyWhatMeetsItsRanges)
{
    // The kind is set before the first layout, so row 1 is already laid out as an ossia.
    m_part.Manager()->GetStaff(1)->SetOssiaKind(OSSIA_BELOW);
    // This element has no height; it supplies the range 1000..3000 against which the others are
    // measured.
    RectChunk* pOssia = m_part.AddRect(0, 1, 1000, RowY(0), 3000, RowY(0), EnfTag("oss~"));
    RectChunk* pRight = m_part.AddRect(0, 1, 2500, RowY(1), 3500, RowY(2));
    // Neither of its ends lies in 1000..3000, so a test of the end points alone would wrongly drop
    // it.
    RectChunk* pAcross = m_part.AddRect(0, 1, 500, RowY(1), 4000, RowY(2));
    RectChunk* pOutside = m_part.AddRect(0, 1, 3200, RowY(1), 3600, RowY(2));
    StaffRowLayout* pRow = Row(1);
    std::vector<CChunk*> kept = MainChunks(pRow);
    // Both sides are sorted by address because this test is about which elements stay, not about
    // their order.
    std::sort(kept.begin(), kept.end());
    std::vector<CChunk*> expected{pOssia, pRight, pAcross};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);
    EXPECT_TRUE(pOutside->GetHitRects().empty());
    ASSERT_EQ(pRow->GetOssiaRanges().size(), 1u);
    EXPECT_EQ(pRow->GetOssiaRanges()[0].from, 1000);
    EXPECT_EQ(pRow->GetOssiaRanges()[0].to, 3000);
    EXPECT_EQ(pRow->OssiaLevelAt(2000), 0);

    // Without an ossia element nothing of the row's elements is left.
    m_part.Measure(0, 1)->RemoveChunk(pOssia, true, nullptr);
    // The other elements are still in the measure. The ranges are derived again on each build, and
    // with none left there is nothing they could meet.
    pRow = Row(1);
    EXPECT_TRUE(pRow->GetMainList().empty());
    EXPECT_TRUE(pRow->GetOssiaRanges().empty());
}

// --- lanes ----------------------------------------------------------------------------------------------------

class VelocityEvent : public RectChunk, public IVerticalEventLayout
{
public:
    // Each event is 30 wide and eight row steps high, whatever its notes, so tests choose just x,
    // note count and velocity.
    VelocityEvent(std::uint32_t id, int x, int nNotes, int nVelocity)
        : RectChunk(id, x, RowY(0), x + 30, RowY(8), EnfTag("vert")), m_nNotes(nNotes), m_nVelocity(nVelocity)
    {
    }
    int GetNoteCount() const override { return m_nNotes; }
    int GetAverageVelocity() const override { return m_nVelocity; }
    // The transaction is ignored, which is why the tests can pass null for it.
    void SetNoteVelocities(EditTransaction*, int nVelocity) override { m_nVelocity = nVelocity; }
    // Records the neighbours' elements instead of drawing; a missing neighbour is kept as null.
    void DrawLyricLinks(ScoreDrawContext&, const ChunkHitRect* pPrevious, const ChunkHitRect* pNext) override
    {
        links.emplace_back(pPrevious ? pPrevious->chunk : nullptr, pNext ? pNext->chunk : nullptr);
    }
    void BuildLyricDisplayItems(StaffRowLayout&) override {}
    void DrawVoiceExtras(ScoreDrawContext&) override {}

    std::vector<std::pair<CChunk*, CChunk*>> links;

private:
    int m_nNotes, m_nVelocity;
};

class RubatoMark : public RectChunk, public IRubatoMark
{
public:
    RubatoMark(std::uint32_t id, int nPercent) : RectChunk(id, 0, 0, 1, 1, EnfTag("temr")), m_nPercent(nPercent) {}
    int GetRubatoPercent() const override { return m_nPercent; }

private:
    int m_nPercent;
};

TEST_F(RowListsTest, VelocityRectanglesStandLeftOfEventsWithNotes)
{
    auto* pEvent = new VelocityEvent(m_part.NewId(), 200, 2, 64);
    m_part.Measure(0, 0)->AddChunk(pEvent);
    // An event without notes has no velocity to show, so it must not appear in the lane.
    m_part.Measure(0, 0)->AddChunk(new VelocityEvent(m_part.NewId(), 600, 0, 0));
    StaffRowLayout* pRow = Row(0);
    pRow->BuildVelocityRects();
    ASSERT_EQ(pRow->GetVelocityList().size(), 1u);
    const ChunkHitRect& rect = m_part.Pools().velocityRects[pRow->GetVelocityList()[0]];
    // The lane rectangle ends where the event's main rectangle begins, so x is read from there.
    const int x = Rect(pEvent->GetHitRects()[0]).left;
    EXPECT_EQ(rect.chunk, pEvent);
    EXPECT_EQ(rect.left, x - 4);
    EXPECT_EQ(rect.right, x);
    EXPECT_EQ(rect.top, 0x87ff900);
    EXPECT_EQ(rect.bottom, 0x8800f00);
    EXPECT_EQ(rect.value, x - 4);
    EXPECT_EQ(rect.row, pRow);
    // The event's own list is untouched by the lane.
    EXPECT_EQ(pEvent->GetHitRects().size(), 1u);
    pRow->ReleaseVelocityRects();
    // A free count equal to the capacity means that no slot is still in use.
    EXPECT_EQ(m_part.Pools().velocityRects.GetFreeCount(), m_part.Pools().velocityRects.GetCapacity());
}

TEST_F(RowListsTest, ALineInTheVelocityLaneGivesEachEventItsLevelClampedToTheLane)
{
    const int nBase = 0x7ff900;
    // One level is 44 units high, so the lane of 5632 units holds 128 levels; level 64 lies at
    // 2816.
    const auto lane = [nBase](int nLevel) { return nBase + 44 * nLevel; };
    struct Case
    {
        const char* name;
        int y1, y2;
        bool sameX;
        int first, second;
        bool changed;
    };
    // Both events start at 64. The last two cases report no change for different reasons: one line
    // gives the level the events already have, the other has no horizontal extent to follow.
    const Case cases[] = {
        {"far below the lane", 0x900000, 0x900000, false, 128, 128, true},
        {"above the lane", 0, 0, false, 0, 0, true},
        {"rising from 0 to 100", lane(0), lane(100), false, 0, 100, true},
        {"flag bits are cleared", lane(64) | 0x08000000, lane(64) | 0x20000000, false, 64, 64, false},
        {"a vertical line", lane(10), lane(90), true, 64, 64, false},
    };
    for (const Case& c : cases) {
        auto* pFirst = new VelocityEvent(m_part.NewId(), 200, 2, 64);
        auto* pSecond = new VelocityEvent(m_part.NewId(), 600, 1, 64);
        m_part.Measure(0, 0)->AddChunk(pFirst);
        m_part.Measure(0, 0)->AddChunk(pSecond);
        StaffRowLayout* pRow = Row(0);
        pRow->BuildVelocityRects();
        ASSERT_EQ(pRow->GetVelocityList().size(), 2u) << c.name;
        // The rectangles are 4 wide, so adding 2 puts the ends of the line in their middles, and
        // the rising line gives exactly 0 and 100.
        const int xa = m_part.Pools().velocityRects[pRow->GetVelocityList()[0]].left + 2;
        const int xb = m_part.Pools().velocityRects[pRow->GetVelocityList()[1]].left + 2;
        // Drawn from right to left: the ends are ordered by x first.
        EXPECT_EQ(pRow->SetVelocitiesAlongLine(nullptr, c.sameX ? xa : xb, c.y2, xa, c.y1), c.changed) << c.name;
        EXPECT_EQ(pFirst->GetAverageVelocity(), c.first) << c.name;
        EXPECT_EQ(pSecond->GetAverageVelocity(), c.second) << c.name;
        pRow->ReleaseVelocityRects();
        // The events are removed so that the next case finds only its own two in the lane.
        m_part.Measure(0, 0)->RemoveChunk(pFirst, true, nullptr);
        m_part.Measure(0, 0)->RemoveChunk(pSecond, true, nullptr);
    }
}

TEST_F(RowListsTest, TempoRectanglesOfTheWholeLineAreOrderedByXLaterFirstOnTies)
{
    auto* pFirst = new RectChunk(m_part.NewId(), 0, 0, 1, 1, EnfTag("temp"));
    // The test expects 16384 to land at half the bar's width.
    pFirst->StorePosition(16384);
    m_part.Measure(0, 0)->AddChunk(pFirst);
    auto* pTie = new RectChunk(m_part.NewId(), 0, 0, 1, 1, EnfTag("temk"));
    pTie->StorePosition(16384);
    // This mark belongs to staff 1 yet must appear in the list built from row 0, since the tempo
    // lane covers all staves of the line.
    m_part.Measure(0, 1)->AddChunk(pTie);
    auto* pRubato = new RubatoMark(m_part.NewId(), 50);
    m_part.Measure(1, 1)->AddChunk(pRubato);
    auto* pEarly = new RectChunk(m_part.NewId(), 0, 0, 1, 1, EnfTag("temp"));
    // Early within its bar but last in the line: bar 1 begins at nWidth0, where the rubato mark
    // stands, and position 100 lies a little to the right.
    pEarly->StorePosition(100);
    m_part.Measure(1, 0)->AddChunk(pEarly);

    StaffRowLayout* pRow = Row(0);
    pRow->BuildTempoRects();
    const HitRectPool& tempo = m_part.Pools().tempoRects;
    std::vector<CChunk*> order;
    for (int n : pRow->GetTempoList())
        order.push_back(tempo[n].chunk);
    EXPECT_EQ(order, (std::vector<CChunk*>{pTie, pFirst, pRubato, pEarly}));
    const int nWidth0 = m_part.Bar(0)->GetJustifiedWidth();
    const ChunkHitRect& half = tempo[pRow->GetTempoList()[1]];
    EXPECT_EQ(half.left, nWidth0 / 2);
    EXPECT_EQ(half.right, nWidth0 / 2 + 5);
    EXPECT_EQ(half.top, RubatoPositionFromPercent(0));
    EXPECT_EQ(tempo[pRow->GetTempoList()[2]].left, nWidth0);
    // (50 + 150) * 5632 / 300 is 3754 in integer arithmetic, measured from the start of the lane.
    EXPECT_EQ(tempo[pRow->GetTempoList()[2]].top, (50 + 150) * 5632 / 300 + 0x7FF900);
}

TEST(RubatoLaneTest, PercentagesMapOntoTheLaneAndAreClamped)
{
    // The lane runs from -150 to 150 percent over 5632 units, so 0 lies at 2816; 400 stops at the
    // same end as 150.
    EXPECT_EQ(RubatoPositionFromPercent(-150), 0x7FF900);
    EXPECT_EQ(RubatoPositionFromPercent(150), 0x800F00);
    EXPECT_EQ(RubatoPositionFromPercent(400), 0x800F00);
    EXPECT_EQ(RubatoPositionFromPercent(0), 0x7FF900 + 2816);
}

} // namespace
