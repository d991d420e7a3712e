/*
 * Tests lines and pages one step at a time, mostly without the part's full layout pass. A line is
 * filled with bars, then justified, given rows, a staff snapshot or bar offsets, and each result
 * is compared with numbers worked out from the bars and staves. Bar parameters, widths, hidden
 * measures and signatures are set before the step that reads them. Pages, rows and snapshots draw
 * on the pools of the fixture's score, so lines must be gone before the fixture is.
 */
#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace bv;
using layouttest::LayoutFixture;
using layouttest::WideClef;
using layouttest::WideKey;

// --- pages taking lines -------------------------------------------------------------------------------------

// One staff, one bar per line; a line is as high as the space above of
// its measure plus the staff (spacing 1000: 4000).
class PageTakesLinesTest : public ::testing::Test
{
protected:
    PageTakesLinesTest() : m_part(1, 6) {}

    // With no gap below and a spacing of 1000, the gap above makes up the rest: a height of 40000
    // gives a gap of 36000. Heights below 4000 would make it negative. The height is stored in the
    // bar's measure, so each line of a test needs a bar of its own.
    SystemLayout* LineOfHeight(int nBar, std::int32_t nHeight)
    {
        m_part.Measure(nBar, 0)->SetLayoutValues(nullptr, nHeight - 4000, 0, 1000);
        // No rows are created here. They appear when the line is offered to a page.
        auto* pLine = new SystemLayout(&m_part.Pools().snapshots);
        pLine->AddSystem(m_part.Bar(nBar));
        m_owned.push_back(pLine);
        return pLine;
    }
    // A line a page takes belongs to the page; the others stay with the test.
    bool Offer(PageLayout& page, SystemLayout* pLine)
    {
        // A refused line stays in m_owned, so it can be offered to another page and is still
        // deleted at the end.
        if (!page.AddLine(pLine))
            return false;
        // The page now owns the line; leaving it in the list would delete it twice.
        m_owned.erase(std::remove(m_owned.begin(), m_owned.end(), pLine), m_owned.end());
        return true;
    }
    ~PageTakesLinesTest() override
    {
        // Runs before the members are destroyed, so the pools and bars the lines refer to still
        // exist.
        for (SystemLayout* pLine : m_owned)
            delete pLine;
    }
    PageFormat Format(std::int32_t nUsableHeight)
    {
        PageFormat format;
        // Adds the two margins of 5000 back on, so a test can think in usable height alone.
        format.height = nUsableHeight + 10000;
        format.topMargin = format.bottomMargin = 5000;
        return format;
    }

    LayoutFixture m_part;
    std::vector<SystemLayout*> m_owned;
};

TEST_F(PageTakesLinesTest, APageTakesLinesWhileTheirHeightsFit)
{
    PageLayout page(Format(90000), 0, m_part.Part(), &m_part.Pools());
    EXPECT_TRUE(Offer(page, LineOfHeight(0, 40000)));
    EXPECT_TRUE(Offer(page, LineOfHeight(1, 40000)));
    SystemLayout* pTall = LineOfHeight(2, 15000);
    // 80000 is used, and 15000 more would exceed 90000.
    EXPECT_FALSE(Offer(page, pTall));
    EXPECT_EQ(pTall->GetPage(), nullptr);
    EXPECT_EQ(pTall->GetRowCount(), 1); // left intact for the next page
    // A refusal does not close the page: a lower line still fits, and filling the height exactly
    // counts as fitting.
    EXPECT_TRUE(Offer(page, LineOfHeight(3, 10000)));
    EXPECT_EQ(page.GetUsedHeight(), 90000);
    EXPECT_EQ(page.GetLineCount(), 3);
    EXPECT_EQ(page.GetLineY(page.GetLines()[2]), 5000 + 80000);
}

TEST_F(PageTakesLinesTest, HeadingSpacesCountAgainstTheHeight)
{
    PageLayout page(Format(90000), 0, m_part.Part(), &m_part.Pools());
    page.SetHeadingSpace(kHeadingSpace);
    page.SetSubheadingSpace(kSubheadingSpace);
    EXPECT_TRUE(Offer(page, LineOfHeight(0, 40000)));
    // The second line is sized to use up what the first line and both heading spaces leave, so
    // even the smallest line of 4000 is refused next.
    EXPECT_TRUE(Offer(page, LineOfHeight(1, 90000 - 40000 - kHeadingSpace - kSubheadingSpace)));
    EXPECT_FALSE(Offer(page, LineOfHeight(2, 4000)));
    EXPECT_EQ(page.GetLineY(page.GetLines()[1]), 5000 + kHeadingSpace + kSubheadingSpace + 40000);
}

TEST_F(PageTakesLinesTest, TheFirstLineIsAlwaysTakenAndShrinksOnlyWhenItsGapsCoverTheExcess)
{
    // Gaps 116000 cover the excess of 30000.
    PageLayout page(Format(90000), 0, m_part.Part(), &m_part.Pools());
    // The gap above is 116000 and the staff 4000. The excess of 30000 comes out of the gap alone,
    // which shrinks to about 86000 while the staff keeps its height.
    SystemLayout* pLine = LineOfHeight(0, 120000);
    ASSERT_TRUE(Offer(page, pLine));
    // The expected value repeats the floating-point steps and the truncation, so it matches even
    // if the product lands just below 86000.
    EXPECT_EQ(pLine->GetRows()[0]->GetGapAbove(), static_cast<int>(116000 * (1.0 - 30000.0 / 116000.0)));
    EXPECT_LE(pLine->GetHeight(), 90000);

    // A staff alone taller than the page: the gaps cannot cover it.
    PageLayout small(Format(3000), 0, m_part.Part(), &m_part.Pools());
    // The gap of 1000 is smaller than the excess of 2000, so it is not reduced at all. The line is
    // taken as it is and the used height of 5000 passes the usable 3000.
    SystemLayout* pStaff = LineOfHeight(1, 5000);
    ASSERT_TRUE(Offer(small, pStaff));
    EXPECT_EQ(pStaff->GetRows()[0]->GetGapAbove(), 1000);
    EXPECT_EQ(small.GetUsedHeight(), 5000);
}

TEST_F(PageTakesLinesTest, APageBreakBarlineIsRefusedOnlyByAPageWithLines)
{
    m_part.Bar(1)->GetBeginBarline()->SetParameter(2, 1);
    PageLayout page(Format(90000), 0, m_part.Part(), &m_part.Pools());
    SystemLayout* pBreak = LineOfHeight(1, 5000);
    EXPECT_TRUE(pBreak->StartsNewPage());
    // The page needs a line first. By height both would fit easily, 10000 of 90000, so the refusal
    // that follows can only come from the page break.
    ASSERT_TRUE(Offer(page, LineOfHeight(0, 5000)));
    EXPECT_FALSE(Offer(page, pBreak));
    PageLayout next(Format(90000), 1, m_part.Part(), &m_part.Pools());
    // An empty page must take the line, otherwise a page break could never be placed.
    EXPECT_TRUE(Offer(next, pBreak));
}

// --- justification ------------------------------------------------------------------------------------------

struct JustifyCase
{
    std::vector<std::int32_t> widths;
    // The full width offered to the line, indents included.
    std::int32_t lineWidth;
    std::int32_t leftIndent;
    std::vector<std::int32_t> justified;
};

TEST(LineJustifyTest, BarsShareTheContentWidthByTheirNominalWidths)
{
    // The nominal widths of the first case sum to 42672, so 10668 becomes 10668 * 60000 / 42672 =
    // 15000. The second loses two units to truncation, the third takes the indent off before
    // sharing, and the last shrinks a bar that is too wide.
    const JustifyCase cases[] = {
        {{10668, 10668, 21336}, 60000, 0, {15000, 15000, 30000}},
        {{10668, 10668, 10668}, 50000, 0, {16666, 16666, 16666}},
        {{10668, 10668, 21336}, 62000, 2000, {15000, 15000, 30000}},
        {{20000}, 10000, 0, {10000}},
    };
    for (const JustifyCase& c : cases) {
        LayoutFixture part(1, static_cast<int>(c.widths.size()));
        // Set before the bar is added, since the line copies the parameters of its first bar.
        part.Bar(0)->SetParam(SYSPARAM_LEFT_INDENT, c.leftIndent);
        // These tests build no staff snapshot, so the line gets no snapshot pool.
        SystemLayout line(nullptr);
        for (std::size_t i = 0; i < c.widths.size(); ++i) {
            part.Bar(static_cast<int>(i))->SetWidth(c.widths[i]);
            line.AddSystem(part.Bar(static_cast<int>(i)));
        }
        line.Justify(c.lineWidth);
        EXPECT_EQ(line.GetContentWidth(), c.lineWidth - c.leftIndent);
        for (std::size_t i = 0; i < c.widths.size(); ++i)
            EXPECT_EQ(part.Bar(static_cast<int>(i))->GetJustifiedWidth(), c.justified[i]) << c.lineWidth << " bar " << i;
    }
}

TEST(LineJustifyTest, ALineCopiesTheParametersOfItsFirstBar)
{
    LayoutFixture part(1, 2);
    // Each parameter gets its own number, so a mixed-up slot shows, and the 900s of bar 1 would
    // show if the line took them from the wrong bar.
    for (int k = 0; k <= 4; ++k) {
        part.Bar(0)->SetParam(k, 100 + k);
        part.Bar(1)->SetParam(k, 900 + k);
    }
    SystemLayout line(nullptr);
    // An empty line has a default names offset of its own, which the first bar replaces.
    EXPECT_EQ(line.GetNamesOffset(), -100);
    line.AddSystem(part.Bar(0));
    line.AddSystem(part.Bar(1));
    EXPECT_EQ(line.GetLineMargin(), 100);
    EXPECT_EQ(line.GetLeftIndent(), 101);
    EXPECT_EQ(line.GetRightIndent(), 102);
    EXPECT_EQ(line.GetNamesOffset(), 103);
    EXPECT_EQ(line.GetSpaceAbove(), 104);
    // Used width is the copied indents plus the nominal widths of the bars, before any
    // justification.
    EXPECT_EQ(line.GetUsedWidth(), 101 + 102 + 2 * kDefaultBarWidth);
}

// --- rows ------------------------------------------------------------------------------------------------------

TEST(LineRowsTest, RowsFollowTheShownStavesAndTheirMetrics)
{
    LayoutFixture part(3, 2);
    part.Measure(0, 1)->ApplyHidden(true);
    part.Measure(1, 1)->ApplyHidden(true);
    for (int b = 0; b < 2; ++b)
        part.Measure(b, 2)->SetStaffLines(3);
    part.SetStaffLayout(2, 100, 200, 700);
    part.Measure(1, 2)->SetLayoutValues(nullptr, 5, 5, 5); // only the first measure counts

    SystemLayout line(&part.Pools().snapshots);
    line.AddSystem(part.Bar(0));
    line.AddSystem(part.Bar(1));
    line.CreateRows(part.Pools().ForRows());
    ASSERT_EQ(line.GetRowCount(), 2);
    EXPECT_EQ(line.GetRows()[0]->GetStaff(), part.Manager()->GetStaff(0));
    EXPECT_FALSE(part.Measure(1, 1)->IsRowShown());
    EXPECT_TRUE(part.Measure(1, 2)->IsRowShown());

    StaffRowLayout* pThree = line.GetRows()[1];
    EXPECT_EQ(pThree->GetTopLine(), kStaffTopLine);
    EXPECT_EQ(pThree->GetBottomLine(), kStaffBottomLine);
    // Three staff lines do not make the row lower: the height is still four staff spaces, between
    // the same top and bottom line.
    EXPECT_EQ(pThree->GetStaffHeight(), 4 * 700);
    EXPECT_EQ(pThree->GetGapAbove(), 100);
    // Creating the rows passes the row's staff space on to the later measures, so the 5 set for
    // bar 1 is gone.
    EXPECT_EQ(part.Measure(1, 2)->GetDefaultStaffSpace(), 700);

    // Line height: both rows, the space above and twice the line margin.
    const StaffRowLayout* pFirst = line.GetRows()[0];
    EXPECT_EQ(line.GetHeight(), pFirst->GetGapAbove() + pFirst->GetGapBelow() + pFirst->GetStaffHeight() + 100 +
                                    200 + 2800);
}

TEST(LineRowsTest, ALineWithoutShownStavesShowsTheFirstRegularStaff)
{
    LayoutFixture part(2, 1);
    // The ossia comes first, so picking simply the first staff would give the wrong row.
    part.Manager()->GetStaff(0)->SetOssiaKind(OSSIA_ABOVE);
    part.Measure(0, 0)->ApplyHidden(true);
    part.Measure(0, 1)->ApplyHidden(true);
    SystemLayout line(nullptr);
    line.AddSystem(part.Bar(0));
    line.CreateRows(part.Pools().ForRows());
    // A line keeps at least this one row, although its measure is hidden.
    ASSERT_EQ(line.GetRowCount(), 1);
    EXPECT_EQ(line.GetRows()[0]->GetStaff(), part.Manager()->GetStaff(1));
}

TEST(LineRowsTest, GroupStartsAndEndsMoveToTheNearestRowInTheGroup)
{
    LayoutFixture part(5, 1);
    // A bracket over staves 1-3 starting on the hidden staff 1, a brace over 3-4.
    const std::uint32_t flags[5] = {
        STAFFGROUP_BARLINE,
        STAFFGROUP_BARLINE | STAFFGROUP_BRACKET | STAFFGROUP_BRACKET_FIRST,
        STAFFGROUP_BARLINE | STAFFGROUP_BRACKET,
        STAFFGROUP_BARLINE | STAFFGROUP_BRACKET | STAFFGROUP_BRACKET_LAST | STAFFGROUP_BRACE | STAFFGROUP_BRACE_FIRST,
        STAFFGROUP_BARLINE | STAFFGROUP_BRACE,
    };
    for (int s = 0; s < 5; ++s)
        part.Manager()->GetStaff(s)->ApplyBracketing(flags[s]);
    // Hides the staff that holds the bracket's start, which must then move to staff 2.
    part.Measure(0, 1)->ApplyHidden(true);
    SystemLayout line(nullptr);
    line.AddSystem(part.Bar(0));
    line.CreateRows(part.Pools().ForRows());
    ASSERT_EQ(line.GetRowCount(), 4);
    const std::uint32_t row0 = line.GetRows()[0]->GetGroupFlags();
    // The variables are named after staves, not row positions: with staff 1 hidden, staff 2 is the
    // second row.
    const std::uint32_t row2 = line.GetRows()[1]->GetGroupFlags();
    const std::uint32_t row3 = line.GetRows()[2]->GetGroupFlags();
    const std::uint32_t row4 = line.GetRows()[3]->GetGroupFlags();
    EXPECT_EQ(row0, STAFFGROUP_BARLINE | STAFFGROUP_BARLINE_FIRST);
    EXPECT_EQ(row2, STAFFGROUP_BARLINE | STAFFGROUP_BRACKET | STAFFGROUP_BRACKET_FIRST);
    EXPECT_EQ(row3, flags[3]);
    EXPECT_EQ(row4, STAFFGROUP_BARLINE | STAFFGROUP_BARLINE_LAST | STAFFGROUP_BRACE | STAFFGROUP_BRACE_LAST);
}

TEST(LineRowsTest, MeasuresAreFoundByXWithTheBoundaryInTheLaterMeasure)
{
    LayoutFixture part(1, 3);
    SystemLayout line(nullptr);
    for (int b = 0; b < 3; ++b) {
        part.Bar(b)->SetWidth(10000);
        line.AddSystem(part.Bar(b));
    }
    // Justifying to the exact sum of the widths keeps each bar at 10000.
    line.Justify(3 * 10000);
    line.CreateRows(part.Pools().ForRows());
    StaffRowLayout* pRow = line.GetRows()[0];
    // Puts the row's left edge at 500, so the bars begin at 500, 10500 and 20500 and the row ends
    // at 30500.
    pRow->SetExtent(CRect(500, 0, 30500, 10));
    int nOffset = -1;
    EXPECT_EQ(pRow->FindMeasureAtX(10500, nOffset, false), part.Measure(1, 0));
    EXPECT_EQ(nOffset, 0);
    EXPECT_EQ(pRow->FindMeasureAtX(10499, nOffset, false), part.Measure(0, 0));
    EXPECT_EQ(nOffset, 9999);
    EXPECT_EQ(pRow->FindMeasureAtX(400, nOffset, false), nullptr);
    // With the flag set, an x outside the row goes to the nearest bar and the offset keeps the
    // true distance: 400 - 500 = -100 on the left, 30600 - 20500 = 10100 on the right.
    EXPECT_EQ(pRow->FindMeasureAtX(400, nOffset, true), part.Measure(0, 0));
    EXPECT_EQ(nOffset, -100);
    EXPECT_EQ(pRow->FindMeasureAtX(30600, nOffset, true), part.Measure(2, 0));
    EXPECT_EQ(nOffset, 10100);
    EXPECT_EQ(pRow->FindMeasureAtX(30600, nOffset, false), nullptr);
    // Here the measure is given and only the offset is worked out: 21000 - 20500 = 500.
    EXPECT_TRUE(pRow->MeasureX(part.Measure(2, 0), 21000, nOffset));
    EXPECT_EQ(nOffset, 500);
}

// --- staff snapshot ------------------------------------------------------------------------------------------

TEST(LineSnapshotTest, StavesWithoutRowsLieBetweenTheirNeighbours)
{
    LayoutFixture part(6, 1);
    for (int s = 1; s <= 3; ++s)
        part.Measure(0, s)->ApplyHidden(true);
    part.Manager()->GetStaff(5)->SetOssiaKind(OSSIA_BELOW);
    // Staff heights 2000 (spacing 500); row 0 ends 1000 below its middle,
    // row 4 begins 1000 above its staff.
    part.SetStaffLayout(0, 700, 1000, 500);
    part.SetStaffLayout(4, 1000, 0, 500);
    SystemLayout line(&part.Pools().snapshots);
    line.AddSystem(part.Bar(0));
    line.CreateRows(part.Pools().ForRows());
    // Counted after the rows exist, so the difference below is due to the snapshot alone.
    const int nFree = part.Pools().snapshots.GetFreeCount();
    line.BuildStaffSnapshot();
    ASSERT_EQ(line.GetSnapshot().size(), 5u); // the ossia keeps no record
    EXPECT_EQ(part.Pools().snapshots.GetFreeCount(), nFree - 5);
    // The values fit staff middles counted from the top of staff 0: half of 2000 for staff 0, and
    // 2000 + 1000 + 1000 + 1000 = 5000 for staff 4. The three staves without rows split the 4000
    // between them into steps of 1000. The 700 above staff 0 does not count.
    const std::int32_t expected[5] = {1000, 2000, 3000, 4000, 5000};
    for (int s = 0; s < 5; ++s) {
        const StaffSnapshot* pRecord = line.FindStaffSnapshot(part.Manager()->GetStaff(s));
        ASSERT_NE(pRecord, nullptr) << s;
        EXPECT_EQ(pRecord->position, expected[s]) << s;
        EXPECT_EQ(pRecord->line, &line);
        // Hidden staves do get a record, but without a row, so code that reads a record must
        // expect a null row.
        EXPECT_EQ(pRecord->row != nullptr, s == 0 || s == 4) << s;
    }
    EXPECT_EQ(line.FindStaffSnapshot(part.Manager()->GetStaff(5)), nullptr);
    // Building again must return the old five records first; otherwise the free count would drop
    // by ten.
    line.BuildStaffSnapshot();
    EXPECT_EQ(part.Pools().snapshots.GetFreeCount(), nFree - 5);
}

// --- start and end reserves --------------------------------------------------------------------------------

class LineReservesTest : public ::testing::Test
{
protected:
    LineReservesTest() : m_part(2, 3)
    {
        // The expected offsets below are built on this 800, for example 400 as s / 2.
        m_part.SetStaffLayout(1, 2286, 2286, 800); // s = 800
        for (int s = 0; s < 2; ++s) {
            auto* pClef = new WideClef(m_part.NewId(), s == 0 ? 1000 : 1500);
            m_part.Measure(0, s)->AddChunk(pClef);
            // Carrying makes the clef of bar 0 known to later bars, which need it when they start
            // a line.
            m_part.Manager()->GetStaff(s)->CarryClefs();
        }
        // The two keys stand on different staves and in different bars, with four distinct widths,
        // so an offset tells which key and which width was used.
        m_pKey = new WideKey(m_part.NewId(), 700, 300);
        m_pKey->AddMeasure(m_part.Measure(0, 0));
        m_pChange = new WideKey(m_part.NewId(), 900, 400);
        m_pChange->SetKey(2, kKeySharps, true);
        m_pChange->AddMeasure(m_part.Measure(1, 1));
        // Runs after both keys are attached, so that each staff sees its final signatures.
        for (int s = 0; s < 2; ++s)
            m_part.Manager()->GetStaff(s)->UpdateKeySignatures();
    }

    // Replaces the line of an earlier call. Clefs, keys and barline settings must be in place
    // beforehand, because the offsets are computed here and not updated later.
    SystemLayout* MakeLine(int nFirst, int nLast)
    {
        m_line = std::make_unique<SystemLayout>(nullptr);
        for (int b = nFirst; b <= nLast; ++b)
            m_line->AddSystem(m_part.Bar(b));
        m_line->CreateRows(m_part.Pools().ForRows());
        m_line->ComputeBarOffsets();
        return m_line.get();
    }
    // The slot is the bar's position in the line, not its index in the part. The fifth value
    // equals the bar's start reserve and the last its end reserve.
    std::array<std::int32_t, 9> Offsets(int nSlot) { return m_line->GetBarSlots().at(nSlot).offsets; }

    LayoutFixture m_part;
    WideKey* m_pKey = nullptr;
    WideKey* m_pChange = nullptr;
    // Declared after m_part, so the line is destroyed while the pools still exist.
    std::unique_ptr<SystemLayout> m_line;
};

TEST_F(LineReservesTest, StartReservesAddClefKeyAndTimeSignature)
{
    auto* pSignature = new CTimeSignatureChunk(m_part.NewId());
    pSignature->AddSystem(m_part.Bar(0), true);
    m_part.Bar(2)->GetBeginBarline()->SetParameter(0, 4); // begin repeat
    MakeLine(0, 2);
    using Offsets9 = std::array<std::int32_t, 9>;
    // s / 2 = 400, then the wider clef (1500), the full key (700) and 2 s = 1600 for the time
    // signature.
    EXPECT_EQ(Offsets(0), (Offsets9{400, 1900, 2600, 4200, 4200, 0, 0, 0, 0}));
    // Inside the line no clef is repeated, and the key counts with its change width of 400.
    EXPECT_EQ(Offsets(1), (Offsets9{400, 400, 800, 800, 800, 0, 0, 0, 0}));
    // The begin repeat brings the second offset to 2 s = 1600, and nothing follows it.
    EXPECT_EQ(Offsets(2), (Offsets9{400, 1600, 1600, 1600, 1600, 0, 0, 0, 0}));
    EXPECT_EQ(m_part.Bar(0)->GetStartReserve(), 4200);
    EXPECT_EQ(m_part.Bar(2)->GetStartReserve(), 1600);
}

TEST_F(LineReservesTest, ARepeatAtTheLineStartWidensTheFirstBar)
{
    m_part.Bar(1)->GetBeginBarline()->SetParameter(0, 6);
    // The first bar of the line is bar 1, so slot 0 describes it. Of the two keys the wider full
    // width counts, 900 rather than the sum with 700.
    MakeLine(1, 2);
    // Bar 1 first in its line: its clef is carried (width 1500), the key
    // signatures count in full, then s and 2 s for the repeat.
    using Offsets9 = std::array<std::int32_t, 9>;
    EXPECT_EQ(Offsets(0), (Offsets9{400, 1900, 2800, 3600, 5200, 0, 0, 0, 0}));
}

TEST_F(LineReservesTest, EndReservesMakeRoomForCourtesySignaturesOfTheNextBar)
{
    auto* pSignature = new CTimeSignatureChunk(m_part.NewId());
    pSignature->AddSystem(m_part.Bar(1), true);
    // Bar 1 stays outside the line, so its signatures have to be announced at the end of bar 0.
    MakeLine(0, 0);
    using Offsets9 = std::array<std::int32_t, 9>;
    // Courtesy time signature 2 s, the key change of staff 1 (400), s / 2.
    EXPECT_EQ(Offsets(0), (Offsets9{400, 1900, 2600, 2600, 2600, 1600, 2000, 2400, 2400}));
    EXPECT_EQ(m_part.Bar(0)->GetEndReserve(), 2400);

    // The last bar of the part has none.
    MakeLine(2, 2);
    EXPECT_EQ(m_part.Bar(2)->GetEndReserve(), 0);
}

} // namespace
