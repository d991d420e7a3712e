// Beam lines, the page's beam records (stems, staves, ordering) and the
// runs of a beam's stems along one beam band.
#include "Recognition/Recognizers/Beams/BeamRecords.h"

#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace beamrectest {

using namespace bv;

// Two staves of five lines 10 apart, tops at y 100 and 300 (the gap
// between them is split at row 220), x 300..2300.
struct TwoStaves
{
    // Each stave gets two samples, at its left and right ends, holding x, the number of lines and
    // the y of each line. Both samples give the same rows, so the staves are level: 100 to 140 and
    // 300 to 340.
    TwoStaves()
    {
        staves.count = 2;
        for (int s = 0; s < 2; ++s) {
            StaveRecord& r = staves.records[s];
            r.w[kSwSpacing] = 10;
            r.w[kSwColumnBlack] = 10;
            r.w[kSwLeft] = 300;
            r.w[kSwRight] = 2300;
            r.w[kSwSampleCount] = 2;
            for (int k = 0; k < 2; ++k) {
                std::int32_t* p = r.Sample(k);
                p[0] = k == 0 ? 300 : 2300;
                p[1] = 5;
                for (int l = 0; l < 5; ++l)
                    p[2 + l] = 100 + 200 * s + l * 10;
            }
        }
        rec.SetPage(2550, 3300, 300);
        rec.m_pStaveList = &staves;
        for (int s = 0; s < 2; ++s)
            rec.GetStave(s).Params().Init(&staves.records[s], rec.m_pPageInfo, 12, 14, 0);
    }
    // The recognizer only points at the stave list, so the page is reset and the pointer cleared
    // while both members still exist.
    ~TwoStaves()
    {
        rec.ResetPage();
        rec.m_pStaveList = nullptr;
    }
    // Appends a stem with that rectangle to stave s; its index.
    int AddStem(int s, const CRect& r)
    {
        CLocStave& st = rec.GetStave(s);
        // The next free slot is overwritten with a fresh stem tied to this recognizer before its
        // rectangle is set, so nothing of an earlier stem remains. The index returned is the count
        // before it grows.
        CLocStem& stem = st.m_stems[st.m_nStems];
        stem = CLocStem(&rec);
        stem.m_stemRect = r;
        return st.m_nStems++;
    }
    StaveList staves{};
    CPageRecognizer rec;
};

// The slope is given on its own and not derived from the ends, so a test can pair level ends with
// a sloping line; such a line shows that YAt works from the start point and the slope.
BeamLine Line(int x0, int y0, int x1, int y1, double slope = 0.0)
{
    BeamLine l;
    l.valid = 1;
    l.start = CPoint(x0, y0);
    l.end = CPoint(x1, y1);
    l.slope = slope;
    return l;
}

// YAt adds trunc(slope * dx + 0.5) to the start's y. Truncation goes toward zero, so left of the
// start the result can differ from rounding down: at x 96, -0.5 becomes 0 and not -1.
TEST(BeamLine, PositionsAlongTheLineRoundHalfUpAndTruncate)
{
    const BeamLine l = Line(100, 50, 200, 50, 0.25);
    EXPECT_EQ(l.YAt(100), 50);
    EXPECT_EQ(l.YAt(102), 51);  // 0.5 + 0.5
    EXPECT_EQ(l.YAt(101), 50);  // 0.25 + 0.5
    EXPECT_EQ(l.YAt(96), 50);   // -1 + 0.5 truncates to 0
    EXPECT_EQ(l.YAt(94), 49);   // -1.5 + 0.5
    // The distance is vertical and positive below the line: at x 104 the line is at 50 + 1 = 51,
    // and 60 - 51 = 9.
    EXPECT_EQ(LineDistance(CPoint(104, 60), CPoint(100, 50), 0.25), 9);

    // SetSpan slides an end along the slope: moving the right end from 200 to 240 at 0.25 takes
    // its y from 75 to 85.
    BeamLine s = Line(100, 50, 200, 75, 0.25);
    s.SetSpan(100, 240);
    EXPECT_EQ(s.start, CPoint(100, 50)) << "an end that stays keeps its y";
    EXPECT_EQ(s.end, CPoint(240, 85));
    s.SetSpan(80, 240);
    EXPECT_EQ(s.start, CPoint(80, 46)); // 50 + trunc(-5 + 0.5)
    EXPECT_EQ(s.end, CPoint(240, 85));

    BeamLine u = Line(10, 10, 10, 20, 0.5);
    u.UpdateSlope();
    EXPECT_EQ(u.slope, 0.5) << "a vertical span keeps the slope";
    u.end.x = 30;
    u.UpdateSlope();
    EXPECT_DOUBLE_EQ(u.slope, 0.5);
}

TEST(BeamLine, NormalizeSwapsEndsAndMovesALowerEdgeTraceUp)
{
    BeamLine l = Line(300, 120, 200, 110, 0.1);
    l.thickness = -12;
    l.Normalize();
    EXPECT_EQ(l.start, CPoint(200, 98));
    EXPECT_EQ(l.end, CPoint(300, 108));
    EXPECT_EQ(l.thickness, 12);

    BeamLine top = Line(0, 5, 50, 8);
    top.thickness = -9;
    top.Normalize();
    EXPECT_EQ(top.start.y, 0) << "not above the page";
    EXPECT_EQ(top.end.y, 0);
}

// The stack's total t, count times thickness, is compared with count times the mean b. A
// difference of more than b / 2 changes the count by one, and the thickness becomes t over the new
// count, rounded: 32 / 3 gives 11. A count of one is left alone, as is any count while b is 0.
TEST(BeamLine, RecountBeamsFollowsTheStavesMeanThickness)
{
    struct Case
    {
        const char* what;
        int count, thickness, b;
        int wantCount, wantThickness;
    };
    const Case cases[] = {
        {"as expected", 2, 10, 10, 2, 10},
        {"thin beams: one fewer", 3, 6, 10, 2, 9},      // t 18 + 5 < 30
        {"thick beams: one more", 2, 16, 10, 3, 11},    // t 32 - 5 > 20
        {"within half a beam", 2, 12, 10, 2, 12},       // 24 - 5 = 19, not > 20
        {"a single beam stays", 1, 30, 10, 1, 30},
        {"no mean thickness yet", 2, 30, 0, 2, 30},
    };
    for (const Case& c : cases) {
        CStaveParams params;
        params.m_nBeamThickness = c.b;
        BeamLine l = Line(0, 0, 100, 0);
        l.beamCount = c.count;
        l.thickness = c.thickness;
        l.RecountBeams(params);
        EXPECT_EQ(l.beamCount, c.wantCount) << c.what;
        EXPECT_EQ(l.thickness, c.wantThickness) << c.what;
    }
}

// Slope and offset become means weighted by horizontal length, and the summed length is returned:
// (0.1 * 300 + 0.5 * 100) / 400 = 0.2, and (10 * 300 + 50 * 100) / 400 = 20. A line without length
// takes the other's slope; if the other has none, the line keeps its own and 0 is returned.
TEST(BeamLine, BlendSlopeWeighsByLength)
{
    BeamLine a = Line(0, 0, 300, 0, 0.1);
    a.offset = 10;
    BeamLine b = Line(0, 0, 100, 0, 0.5);
    b.offset = 50;
    EXPECT_EQ(a.BlendSlope(b), 400);
    EXPECT_NEAR(a.slope, 0.2, 1e-12);
    EXPECT_NEAR(a.offset, 20.0, 1e-12);

    BeamLine point = Line(5, 0, 5, 0, 0.3);
    EXPECT_EQ(point.BlendSlope(b), 100) << "only the other has a length";
    EXPECT_DOUBLE_EQ(point.slope, 0.5);
    BeamLine c = Line(0, 0, 100, 0, 0.3);
    EXPECT_EQ(c.BlendSlope(Line(7, 0, 7, 0, 0.9)), 0);
    EXPECT_DOUBLE_EQ(c.slope, 0.3);
}

TEST(BeamRecord, AddStemKeepsThirtyTwoAndTheStaveRules)
{
    CLocBeamPage beam;
    for (int i = 0; i < kBeamStems; ++i)
        ASSERT_EQ(beam.AddStem(0, i, 0), i);
    // A full record refuses the stem with -1 and leaves its count and entries as they were.
    EXPECT_EQ(beam.AddStem(0, 99, 1), -1);
    EXPECT_EQ(beam.m_nStems, kBeamStems);
    EXPECT_EQ(beam.FindStem(0, 99, 1), -1);

    struct Case
    {
        const char* what;
        int factors[2];
        int stave;
        bool taken;
    };
    // With {1, 0} a new stem must lie within the staves already held, 2 to 4; with {0, 1} only the
    // middle one, 3, is accepted.
    const Case cases[] = {
        {"both factors set: anything", {1, 1}, 5, true},
        {"outside staves 2..4", {1, 0}, 5, false},
        {"above staves 2..4", {1, 0}, 1, false},
        {"inside, cross-stave allowed", {1, 0}, 2, true},
        {"the middle stave", {0, 1}, 3, true},
        {"cross-stave refused: stave 2", {0, 1}, 2, false},
        {"cross-stave refused: stave 4", {0, 1}, 4, false},
    };
    for (const Case& c : cases) {
        CLocBeamPage b;
        // The three stems go in before the factors are set, so that the rule under test applies
        // only to the fourth.
        b.AddStem(2, 0, 0);
        b.AddStem(3, 0, 0);
        b.AddStem(4, 0, 1);
        b.m_staveFactors[0] = c.factors[0];
        b.m_staveFactors[1] = c.factors[1];
        EXPECT_EQ(b.AddStem(c.stave, 7, 0) >= 0, c.taken) << c.what;
        EXPECT_EQ(b.m_nStems, c.taken ? 4 : 3) << c.what;
    }
}

// A stem counts as held by its stave and index alone, so stem 2 is not added again for its other
// end. FindStem does compare the end, which is why it finds no (0, 2, 1) afterwards. The stave
// rule of the receiving beam applies to each merged stem, and here it admits stave 0 only.
TEST(BeamRecord, MergeStemsSkipsHeldAndRefusedStems)
{
    CLocBeamPage a, b;
    a.AddStem(0, 1, 0);
    a.AddStem(0, 2, 0);
    a.m_staveFactors[0] = 0;
    b.AddStem(0, 2, 1); // held already (other end)
    b.AddStem(1, 4, 0); // another stave: refused
    b.AddStem(0, 3, 1);
    a.MergeStems(b);
    ASSERT_EQ(a.m_nStems, 3);
    EXPECT_EQ(a.FindStem(0, 3, 1), 2);
    EXPECT_EQ(a.HasStem(1, 4), 0);
    EXPECT_EQ(a.FindStem(0, 2, 1), -1);
}

// Entries are ordered by rising stave, then by falling stem index. Only stave, stem and end change
// places: the 42 was set while slot 0 named stem 3 of stave 1, and it stays in slot 0, which now
// names stem 5 of stave 0.
TEST(BeamRecord, SortStemsOrdersStaveUpAndStemDownMovingOnlyTheNames)
{
    CLocBeamPage beam;
    beam.AddStem(1, 3, 0);
    beam.AddStem(0, 5, 1);
    beam.AddStem(1, 7, 0);
    beam.m_stems[0].managerValue = 42;
    beam.SortStems();
    int s, j, e;
    const int want[3][3] = {{0, 5, 1}, {1, 7, 0}, {1, 3, 0}};
    for (int i = 0; i < 3; ++i) {
        beam.GetStem(i, &s, &j, &e);
        EXPECT_EQ(s, want[i][0]) << i;
        EXPECT_EQ(j, want[i][1]) << i;
        EXPECT_EQ(e, want[i][2]) << i;
    }
    EXPECT_EQ(beam.m_stems[0].managerValue, 42);
}

TEST(BeamRecord, BadIndexesAndEmptyBeamsThrowTheirOwnKinds)
{
    CLocBeamPage beam;
    beam.AddStem(0, 1, 0);
    beam.AddStem(0, 2, 0);
    int s, j, e;
    // Not a CLocExc: a per-item handler lets it through.
    auto escapes = [](auto fn) {
        // The inner try plays the per-item handler. The exception must pass it and reach the outer
        // one carrying the bad index, here 2, the first past the two entries, or -1. A call that
        // throws nothing ends in false as well.
        try {
            try {
                fn();
            } catch (const CLocExc&) {
                return false;
            }
        } catch (const CLocExc_BadNumStem& x) {
            return x.index == 2 || x.index == -1;
        }
        return false;
    };
    EXPECT_TRUE(escapes([&] { beam.GetStem(2, &s, &j, &e); }));
    EXPECT_TRUE(escapes([&] { beam.SetStem(-1, 0, 0, 0); }));
    EXPECT_TRUE(escapes([&] { beam.StemEntry(2); }));
    EXPECT_TRUE(escapes([&] { beam.RemoveStemAt(2); }));

    // Later entries move down over the removed one, and the slot freed at the end is reset to -1,
    // so no stale name remains there.
    beam.RemoveStemAt(0);
    EXPECT_EQ(beam.m_nStems, 1);
    EXPECT_EQ(beam.m_stems[0].stem, 2);
    EXPECT_EQ(beam.m_stems[1].stave, -1);
    EXPECT_EQ(beam.m_stems[1].stem, -1);

    CLocBeamPage empty;
    EXPECT_THROW(empty.DominantStave(&s, &e), CLocExc_NoStemsInBeam);
    EXPECT_EQ(CString(CLocExc_NoStemsInBeam().GetText()), CString("CLocExc_NoStemsInBeam"));
}

// The stave with the most entries wins. The lower flag needs at least half of the ends to be lower
// ones: one of two sets it, one of three does not.
TEST(BeamRecord, DominantStaveCountsEntriesAndLowerEnds)
{
    struct Case
    {
        std::vector<std::array<int, 2>> entries; // stave, end
        int stave, lower;
    };
    const Case cases[] = {
        {{{1, 0}, {0, 1}, {1, 1}}, 1, 1},
        {{{2, 0}, {1, 1}, {1, 0}, {2, 0}}, 2, 0}, // tie: the first in entry order
        {{{0, 1}, {0, 0}}, 0, 1},                 // half at the lower end
        {{{0, 1}, {0, 0}, {0, 0}}, 0, 0},
    };
    for (const Case& c : cases) {
        CLocBeamPage beam;
        for (std::size_t i = 0; i < c.entries.size(); ++i)
            beam.AddStem(c.entries[i][0], int(i), c.entries[i][1]);
        // Both results start at a value no case expects, so an output left unwritten fails the
        // test.
        int s = -9, lower = -9;
        beam.DominantStave(&s, &lower);
        EXPECT_EQ(s, c.stave);
        EXPECT_EQ(lower, c.lower);
    }
}

TEST(BeamRecord, StaveOfBeamSplitsAtTheGapRow)
{
    TwoStaves f;
    // The percentages in the cases below are shares of 100 rows lying above this row, so they hold
    // only while the gap is split at 220.
    ASSERT_EQ(f.rec.GapBelowStave(0, 550), 220);
    struct Case
    {
        const char* what;
        int top, bottom; // rows [top, bottom) of the beam and its stems
        int want;
    };
    // A stave is chosen only by a clear majority of rows: 155 to 255 has 65 rows above 220 and
    // goes to stave 0, while 160 to 260 has 60 and gives -1. The same margin holds below.
    const Case cases[] = {
        {"all above", 120, 200, 0},
        {"all below", 240, 330, 1},
        {"65 % above", 155, 255, 0},
        {"60 % above", 160, 260, -1},
        {"40 % above", 180, 280, -1},
        {"35 % above", 185, 285, 1},
    };
    for (const Case& c : cases) {
        CLocBeamPage beam(&f.rec);
        beam.m_head = Line(500, c.top + 5, 600, c.top + 5);
        beam.m_head.pRecognizer = &f.rec;
        // One stem starts at the top row and the other ends at the bottom row, so together they
        // span the case's range. They belong to different staves, which keeps the stem names from
        // favouring either answer.
        beam.AddStem(0, f.AddStem(0, CRect(500, c.top, 503, c.top + 40)), 0);
        beam.AddStem(1, f.AddStem(1, CRect(600, c.bottom - 40, 603, c.bottom)), 1);
        EXPECT_EQ(beam.StaveOfBeam(), c.want) << c.what;
    }
}

// The beam has no stems and no line here, so the answer rests on the page alone: -1 without
// staves, and 0 once GetStave has brought the first into being.
TEST(BeamRecord, StaveOfBeamOnPagesOfOneOrNoStave)
{
    CPageRecognizer rec;
    rec.SetPage(1000, 1000, 300);
    CLocBeamPage beam(&rec);
    EXPECT_EQ(beam.StaveOfBeam(), -1);
    rec.GetStave(0);
    EXPECT_EQ(beam.StaveOfBeam(), 0);
    rec.ResetPage();
}

// Stems A, B, C left to right, beams at their upper ends: A has two beams
// on its right, B two on its left and one on its right, C one on its
// left; the line runs above them all.
struct ThreeStems : TwoStaves
{
    ThreeStems() : beam(&rec)
    {
        beam.m_head = Line(500, 80, 700, 80);
        beam.m_head.pRecognizer = &rec;
        const int lefts[3] = {700, 600, 500}; // stave order: right to left
        for (int i = 0; i < 3; ++i)
            AddStem(0, CRect(lefts[i], 90, lefts[i] + 3, 160));
        // Listed C, A, B: the run sorts them by left edge.
        for (const int j : {0, 2, 1})
            beam.AddStem(0, j, 0);
        // Band k of an end starts at y0 + k * step, so band 1 covers rows 98 to 106. The counts
        // say how many bands leave the stem on each side.
        auto ends = [this](int j, int left, int right) {
            StemBeamEnd& e = rec.GetStave(0).m_stems[j].m_beamEnds[0];
            e.y0 = 90;
            e.step = 8;
            e.countLeft = left;
            e.countRight = right;
        };
        ends(2, 0, 2); // A
        ends(1, 2, 1); // B
        ends(0, 1, 0); // C
    }
    CLocBeamPage beam;
};

// A run joins neighbouring stems while the left one has the band on its right and the next one has
// it on its left. Band 1 links A and B but not B and C, so the run is positions 0 up to but not
// including 2 in left-to-right order.
TEST(BeamStemRunTest, RunsFollowOneBandOfTheStack)
{
    ThreeStems f;
    BeamStemRun run(&f.beam, 1);
    // The copy serves as the end marker of a loop: a run compares unequal to it while there is a
    // run to read, and no longer does once Next has passed the last one.
    const BeamStemRun end = run;
    ASSERT_EQ(run.Size(), 3);
    EXPECT_EQ(run.StemAt(0)->m_stemRect.left, 500);
    ASSERT_TRUE(run != end);
    EXPECT_EQ(run.First(), 0);
    EXPECT_EQ(run.End(), 2) << "C has no second band on its left";
    LineSegment seg;
    run.Segment(seg);
    // A's right band 1 (98..106) to B's left band 1; neither reaches beyond.
    EXPECT_EQ(seg.x0, 503);
    EXPECT_EQ(seg.y0, 98);
    EXPECT_EQ(seg.x1, 600);
    EXPECT_EQ(seg.y1, 98);
    EXPECT_EQ(seg.thickness, 8);
    run.Next();
    EXPECT_FALSE(run != end) << "no further run";

    // Band 0 does not exist as a run (side 0 is every stem); the other
    // side holds no stem.
    BeamStemRun below(&f.beam, -1);
    EXPECT_EQ(below.Size(), 0);
    EXPECT_FALSE(below != BeamStemRun(below));

    BeamStemRun all(&f.beam, 0);
    EXPECT_EQ(all.First(), 0);
    EXPECT_EQ(all.End(), 3);
    all.Next();
    EXPECT_FALSE(all != BeamStemRun(all));
}

// The end x go from A's left edge, 500 - 10 = 490, to B's right edge, 603 + 10 = 613. Each y is
// shifted by the difference of the head line's YAt between the new x and that stem edge. C still
// has one band on its left, so the run itself does not grow.
TEST(BeamStemRunTest, BandsReachingPastTheEndStemsExtendBySpacing)
{
    ThreeStems f;
    // B's left band continues on A's left and B's right: the segment grows
    // one spacing (10) at both ends.
    f.rec.GetStave(0).m_stems[2].m_beamEnds[0].countLeft = 2;
    f.rec.GetStave(0).m_stems[1].m_beamEnds[0].countRight = 2;
    f.beam.m_head.slope = 0.3;
    BeamStemRun run(&f.beam, 1);
    ASSERT_EQ(run.End(), 2);
    LineSegment seg;
    run.Segment(seg);
    EXPECT_EQ(seg.x0, 490);
    EXPECT_EQ(seg.y0, 98 - 2); // 80 + trunc(-3 + 0.5) against 80
    EXPECT_EQ(seg.x1, 613);
    EXPECT_EQ(seg.y1, 98 + 3); // 114 against 111
}

TEST(BeamStemRunTest, ABeamOfOneStemHasNoRun)
{
    ThreeStems f;
    CLocBeamPage one(&f.rec);
    one.m_head = f.beam.m_head;
    one.AddStem(0, 2, 0);
    for (const int side : {0, 1, -1}) {
        BeamStemRun run(&one, side);
        EXPECT_EQ(run.Size(), 0);
        EXPECT_FALSE(run != BeamStemRun(run)) << side;
        // The segment starts with nonzero values, so a thickness of 0 shows that Segment cleared
        // it and did not just leave it untouched.
        LineSegment seg(1, 2, 3, 4, 5);
        run.Segment(seg);
        EXPECT_EQ(seg.thickness, 0);
    }
}

} // namespace beamrectest
