// Beam tracing on the kit's beamed groups (flat, sloped, stacks, lower
// ends, at three resolutions and with noise), the miss rules of the stack
// classification, the line fit, joining and merging, the stem and
// rectangle tests, and the search for a further band of a stack.
#include "Harness.h"
#include "KitBeams.h"

#include "Recognition/Recognizers/Beams/BeamRecords.h"
#include "Recognition/Recognizers/Beams/BeamTracing.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace beamtracetest {

using namespace bv;

// The "beams" page at a variant, built once per variant.
omrkit::Harness& BeamsPage(const omrkit::Variant& variant)
{
    // The pages live until the program ends and are shared by the tests, so a test that changes a
    // stave's parameters or stems has to put them back, or later results depend on test order. The
    // unique_ptr keeps each harness at a fixed address while the map grows.
    static std::map<std::string, std::unique_ptr<omrkit::Harness>> pages;
    const std::string key = variant.name + "/" + std::to_string(variant.dpi);
    auto& h = pages[key];
    if (!h) {
        // Drawn under an application of its own: a static one would be
        // destroyed by the exit handlers, after the font database it needs.
        bvtest::ScopedGuiApp app;
        h = std::make_unique<omrkit::Harness>(*omrkit::FindPage(omrkit::StandardPages(), "beams"), variant);
    }
    return *h;
}

omrkit::Harness& BeamsPage(int dpi)
{
    return BeamsPage(omrkit::CleanVariant(dpi));
}

// The drawn stems and beams of a group.
struct DrawnGroup
{
    // Points into the list that BeamGroups() gives, which has to outlive the group. It stays null
    // when the name is not found.
    const omrkit::BeamGroupSpec* spec = nullptr;
    std::vector<CRect> stems;
    std::vector<CRect> beams;
    int stave = 0;
    // Page pixels per 300 dpi pixel: 0.5 at 150 dpi, 1 at 300 and 2 at 600. The specs' lengths and
    // the tests' tolerances are multiplied by it.
    double scale = 1;
};

// Finds a group's boxes by position alone. The truth ink is read as one flat list in the order of
// BeamGroups(), each group giving its stems first and then its beams, and k is the index where the
// current group starts. A group of 3 stems and 1 beam moves k on by 4, so a change to the drawing
// order breaks the lookup.
DrawnGroup Group(omrkit::Harness& h, const std::string& name)
{
    const std::vector<omrkit::TruthInk> ink = omrkit::TruthInkOf(h.Drawn().truth);
    DrawnGroup g;
    g.scale = h.Dpi() / 300.0;
    std::size_t k = 0;
    for (const omrkit::BeamGroupSpec& spec : omrkit::BeamGroups()) {
        if (spec.name == name) {
            g.spec = &spec;
            g.stave = spec.stave;
            for (int i = 0; i < spec.stems; ++i)
                g.stems.push_back(ink.at(k + std::size_t(i)).box);
            for (int i = 0; i < spec.beams; ++i)
                g.beams.push_back(ink.at(k + std::size_t(spec.stems + i)).box);
            return g;
        }
        k += std::size_t(spec.stems + spec.beams);
    }
    // Marks the test as failed but does not stop it: the caller gets a group with a null spec and
    // no boxes.
    ADD_FAILURE() << "no group " << name;
    return g;
}

// Traces from the first stem's right edge towards the last stem (or from
// the last stem's left edge leftwards) at the stem end the beams sit on.
// The stave parameters' running means are left as they were unless kept.
BeamLine TraceGroup(omrkit::Harness& h, const DrawnGroup& g, bool bLeftwards, int* pResult, bool bKeepMeans = false)
{
    CStaveParams& params = h.Params(g.stave);
    // A full copy, since TraceBeam gets the shared parameters by reference and may add to their
    // running means.
    const CStaveParams saved = params;
    BeamLine line(&h.Rec());
    const CRect& first = bLeftwards ? g.stems.back() : g.stems.front();
    const CRect& last = bLeftwards ? g.stems.front() : g.stems.back();
    // The right side of a CRect is exclusive, so first.right is already the first column past the
    // stem, while going left the first free column is left - 1.
    const int x = bLeftwards ? first.left - 1 : first.right;
    const int tx = bLeftwards ? last.right : last.left;
    // Both branches start one row inside the stem's end; bottom is exclusive, so its last row is
    // bottom - 1 and the start is bottom - 2. The upper trace is given an end row one below its
    // start row and the lower trace equal rows. The tests expect a positive thickness from the
    // first and a negative one from the second.
    if (g.spec->up) {
        const int y = first.top + 1;
        *pResult = TraceBeam(line, x, y, tx, y + 1, h.Params(g.stave));
    } else {
        const int y = first.bottom - 2;
        *pResult = TraceBeam(line, x, y, tx, y, h.Params(g.stave));
    }
    if (!bKeepMeans)
        params = saved;
    return line;
}

struct TraceCase
{
    // Name of the group as in BeamGroups().
    const char* group;
    // The number of beams the trace should report, not the number drawn. The 16ths have a second,
    // separate beam, yet a trace of the nearest one counts 1.
    int beams;
};

TEST(BeamTracing, KitBeamsAreTracedWithTheirSlopeAtEveryResolution)
{
    const TraceCase cases[] = {
        {"flat 8ths", 1},   {"sloped 8ths", 1}, {"flat 16ths", 1}, {"sloped 32nds", 1},
        {"rising 8ths", 1}, {"down stems", 1},  {"down 16ths", 1},
    };
    for (const int dpi : {150, 300, 600}) {
        omrkit::Harness& h = BeamsPage(dpi);
        ASSERT_TRUE(h.Ok()) << h.Error();
        for (const TraceCase& c : cases) {
            const DrawnGroup g = Group(h, c.group);
            for (const bool left : {false, true}) {
                const std::string what = std::string(c.group) + (left ? " leftwards" : " rightwards") + " at " +
                                         std::to_string(dpi);
                int result = 0;
                BeamLine line = TraceGroup(h, g, left, &result);
                ASSERT_EQ(result, 1) << what;
                EXPECT_EQ(line.valid, 1) << what;
                EXPECT_EQ(line.beamCount, c.beams) << what;
                // The same signed slope is expected in both directions, because it is measured on
                // the page and not along the direction of tracing.
                EXPECT_NEAR(line.slope, g.spec->slope, 0.05) << what;
                EXPECT_EQ(line.thickness < 0, !g.spec->up) << what << ": a lower-edge trace";
                // The trace runs to (about) the far stem.
                const int reach = left ? g.stems.front().left : g.stems.back().right;
                // The allowance grows with the resolution: 11 columns at 150 dpi, 22 at 300 and 44
                // at 600.
                EXPECT_LE(std::abs(line.end.x - reach), int(22 * g.scale)) << what;
                // Has to come after the reach check. A leftward trace ends at the left stem, but
                // once normalised its end is the right-hand point.
                line.Normalize();
                EXPECT_LT(line.start.x, line.end.x) << what;
                // Normalised, the points lie on the upper edge of the nearest beam.
                const CRect& beam = g.spec->up ? g.beams.front() : g.beams.back();
                const double thick = g.spec->thickness * g.scale;
                // Finds the y of the beam's upper edge at its left end. As y grows downwards, a
                // negative slope rises to the right and the box's top belongs to the right end.
                // With slope -0.1 and a width of 200 the left end lies 20 rows below beam.top. For
                // a flat or falling beam the box's top is already the left end.
                const double top = beam.top + (g.spec->slope < 0 ? -g.spec->slope * beam.Width() : 0.0);
                const double yAt = top + g.spec->slope * (line.start.x - beam.left);
                EXPECT_NEAR(line.start.y, yAt, thick / 2 + 2) << what;
            }
        }
    }
}

TEST(BeamTracing, TouchingStacksAreClassifiedByTheMeanBeamThickness)
{
    const TraceCase cases[] = {{"stack of one", 1}, {"stack of two", 2}, {"stack of three", 3}};
    for (const int dpi : {300, 600}) {
        omrkit::Harness& h = BeamsPage(dpi);
        ASSERT_TRUE(h.Ok()) << h.Error();
        for (const TraceCase& c : cases) {
            const DrawnGroup g = Group(h, c.group);
            CStaveParams& params = h.Params(g.stave);
            const CStaveParams saved = params;
            // Beams that touch form one band of ink, so the count depends on how thick a single
            // beam is taken to be. The mean is set to the drawn thickness before the trace, so
            // that what earlier traces added to it plays no part.
            params.ResetBeamThickness(int(std::lround(g.spec->thickness * g.scale)));
            int result = 0;
            const BeamLine line = TraceGroup(h, g, false, &result, true);
            // Restored before the first ASSERT, which would otherwise leave the test with the
            // forced mean still on the shared page.
            params = saved;
            ASSERT_EQ(result, 1) << c.group << " at " << dpi;
            EXPECT_EQ(line.beamCount, c.beams) << c.group << " at " << dpi;
            // The thickness is that of one beam and not of the whole stack: a stack of three must
            // still report the single drawn thickness, within 2.5 pixels at 300 dpi and 3.5 at
            // 600.
            EXPECT_NEAR(line.thickness, g.spec->thickness * g.scale, 1.5 + g.scale) << c.group << " at " << dpi;
        }
    }
}

TEST(BeamTracing, NoiseDoesNotBreakATrace)
{
    // Has to stay alive as long as the pointer found in it is used.
    const std::vector<omrkit::Variant> variants = omrkit::StandardVariants();
    const omrkit::Variant* noise = omrkit::FindVariant(variants, "noise");
    ASSERT_NE(noise, nullptr);
    omrkit::Harness& h = BeamsPage(*noise);
    ASSERT_TRUE(h.Ok()) << h.Error();
    for (const char* name : {"flat 8ths", "sloped 8ths", "rising 8ths", "down stems"}) {
        const DrawnGroup g = Group(h, name);
        int result = 0;
        const BeamLine line = TraceGroup(h, g, false, &result);
        ASSERT_EQ(result, 1) << name;
        EXPECT_NEAR(line.slope, g.spec->slope, 0.05) << name;
    }
}

TEST(BeamTracing, ATraceLongerThanTwoSpacingsFeedsTheMeanBeamThickness)
{
    omrkit::Harness& h = BeamsPage(300);
    ASSERT_TRUE(h.Ok()) << h.Error();
    const DrawnGroup g = Group(h, "flat 8ths");
    CStaveParams& params = h.Params(g.stave);
    const CStaveParams saved = params;
    int result = 0;
    const BeamLine line = TraceGroup(h, g, false, &result, true);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(params.m_nBeamWeight, saved.m_nBeamWeight + 3) << "a single beam counts 3";
    // The sum takes the thickness with the same weight as the count, so that sum divided by weight
    // stays a mean. A beam 10 thick adds 30 to the sum and 3 to the weight.
    EXPECT_EQ(params.m_nBeamSum, saved.m_nBeamSum + 3 * line.thickness);
    params = saved;
}

TEST(BeamTracing, BlankStartOrAShortStrokeTracesNothing)
{
    omrkit::Harness& h = BeamsPage(300);
    ASSERT_TRUE(h.Ok()) << h.Error();
    // Paper, and a staff line.
    const std::vector<int> rows = h.LineRows(0);
    BeamLine line(&h.Rec());
    EXPECT_EQ(TraceBeam(line, 2400, rows[0] - 60, 2500, rows[0] - 59, h.Params(0)), 0);
    EXPECT_EQ(line.valid, 0);
    // Along a staff line the classification finds only misses.
    EXPECT_EQ(TraceBeam(line, 2200, rows[2], 2300, rows[2] + 1, h.Params(0)), 0);
}

// The edge ys of the first columns of the flat 8ths beam, for the
// classification's miss rules.
struct TracedYs
{
    // The members are initialised in the order they are declared, so h and g are set before the
    // body runs. The body then fills ys with one traced edge row per column, starting at column x.
    explicit TracedYs(omrkit::Harness& h) : h(h), g(Group(h, "flat 8ths"))
    {
        line = BeamLine(&h.Rec());
        ys.assign(4000, 0);
        x = g.stems.front().right;
        // Goes in as the room in ys and comes back as the number of columns traced. The entries
        // after that are not part of the trace.
        count = int(ys.size());
        TraceBeamEdge(line, x, g.stems.front().top + 1, 1, true, count, ys.data(), h.Params(0));
        lineRow = h.LineRows(0)[0];
    }
    omrkit::Harness& h;
    DrawnGroup g;
    BeamLine line;
    std::vector<std::int16_t> ys;
    int x = 0;
    int count = 0;
    int lineRow = 0;
};

// The table fixes how many misses a trace can bear. One in 16 columns and two in 32 pass, while
// two in 16 and three in 32 reject it. Three misses in a row end the trace just after the third:
// misses at 40 to 42 cut 60 columns to 43, which still pass, but misses at 20 to 22 leave 23,
// which do not.
TEST(BeamTracing, MissesRejectOrCutTheClassification)
{
    omrkit::Harness& h = BeamsPage(300);
    ASSERT_TRUE(h.Ok()) << h.Error();
    const TracedYs t(h);
    // The longest case below uses 60 columns, and they must all be traced ones.
    ASSERT_GE(t.count, 64);
    struct Case
    {
        const char* what;
        int count;
        std::vector<int> misses; // columns moved onto the stave's top line
        int result;
        int countAfter;
    };
    const Case cases[] = {
        {"clean", 32, {}, 1, 32},
        {"one miss in 16", 16, {7}, 1, 16},
        {"two misses in 16", 16, {4, 11}, 0, 16},
        {"two scattered misses in 32", 32, {5, 15}, 1, 32},
        {"three scattered misses in 32", 32, {5, 15, 25}, 0, 32},
        {"three in a row cut the trace", 60, {40, 41, 42}, 1, 43},
        {"three in a row early leave too few", 48, {20, 21, 22}, 0, 23},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that columns moved in one case do not count as misses in
        // the next.
        std::vector<std::int16_t> ys = t.ys;
        for (const int i : c.misses)
            ys[std::size_t(i)] = std::int16_t(t.lineRow);
        BeamLine line(&h.Rec());
        int count = c.count;
        EXPECT_EQ(ClassifyBeamStack(line, t.x, 1, count, ys.data(), h.Params(0)), c.result) << c.what;
        EXPECT_EQ(count, c.countAfter) << c.what;
    }
    // A column on paper fails the whole classification.
    std::vector<std::int16_t> ys = t.ys;
    // Five rows above the top line is paper. This is judged more strictly than a miss on a line: a
    // single such column among 32 is enough to fail, where two scattered misses were allowed.
    ys[10] = std::int16_t(t.lineRow - 5);
    BeamLine line(&h.Rec());
    int count = 32;
    EXPECT_EQ(ClassifyBeamStack(line, t.x, 1, count, ys.data(), h.Params(0)), 0);
}

TEST(BeamTracing, FitBeamLineKeepsShortTracesFlatAndStopsAtABend)
{
    CStaveParams params;
    params.m_nBeamThickness = 10;
    std::vector<std::int16_t> ys(200);
    // Integer halves give 100, 100, 101, 101 and so on, a staircase with a slope of 0.5.
    for (int i = 0; i < 200; ++i)
        ys[std::size_t(i)] = std::int16_t(100 + i / 2);
    BeamLine line;
    // The last length that is kept flat: 16 columns give slope 0 although the rows rise, and 17
    // columns give the real slope.
    int count = 16;
    EXPECT_EQ(FitBeamLine(line, 500, 1, count, ys.data(), params), 1);
    EXPECT_EQ(line.slope, 0.0);
    EXPECT_EQ(count, 16);

    count = 17;
    EXPECT_EQ(FitBeamLine(line, 500, 1, count, ys.data(), params), 1);
    EXPECT_NEAR(line.slope, 0.5, 0.1);
    count = 120;
    // With step -1 the same rows belong to the columns 500, 499, 498 and so on. Going down while
    // moving left is a negative slope on the page.
    FitBeamLine(line, 500, -1, count, ys.data(), params);
    EXPECT_NEAR(line.slope, -0.5, 0.05) << "leftwards the page slope turns";
    EXPECT_EQ(count, 120);

    // The trace bends down steeply after 60 columns: the fit stops there.
    for (int i = 60; i < 200; ++i)
        ys[std::size_t(i)] = std::int16_t(ys[59] + 3 * (i - 59));
    count = 150;
    FitBeamLine(line, 500, 1, count, ys.data(), params);
    // The wider tolerance leaves room for some columns past the bend, as the fit may stop anywhere
    // from column 51 to 74.
    EXPECT_NEAR(line.slope, 0.5, 0.25);
    EXPECT_LT(count, 75);
    EXPECT_GT(count, 50);
}

TEST(BeamTracing, FitLineIsLeastSquares)
{
    const std::int16_t ys[5] = {10, 12, 14, 16, 18};
    LineFit f;
    // The xs are 100, 102, 104, 106 and 108, and the rows rise by 2 for each 2 columns: slope 1,
    // and 10 - 100 = -90 at x = 0.
    FitLine(100, 2, 5, ys, f);
    EXPECT_NEAR(f.slope, 1.0, 1e-9);
    EXPECT_NEAR(f.intercept, -90.0, 1e-9);
    // f still holds slope 1 from the call before, so the call has to write the 0 itself. With step
    // 0 the xs have no spread and a least squares slope would divide by zero.
    FitLine(100, 0, 5, ys, f);
    EXPECT_EQ(f.slope, 0.0) << "all xs equal";
    FitLine(100, 1, 0, ys, f);
    EXPECT_EQ(f.intercept, 0.0);
}

// Builds a valid trace by hand. The slope is stored as given and not worked out from the points,
// so a case can pair level end points with a slope of 0.8. No recognizer is set here; tests that
// look at ink set it afterwards.
BeamLine Trace(int x0, int y0, int x1, int y1, double slope, int thickness, int count = 1)
{
    BeamLine l;
    l.valid = 1;
    l.start = CPoint(x0, y0);
    l.end = CPoint(x1, y1);
    l.slope = slope;
    l.thickness = thickness;
    l.beamCount = count;
    return l;
}

// The left trace runs leftwards and the right one rightwards from about the same stem. The joined
// beam therefore goes from the left trace's far end to the right trace's far end.
TEST(BeamTracing, JoinBeamTracesNeedsCloseSlopesOppositeDirectionsAndOneEdge)
{
    struct Case
    {
        const char* what;
        BeamLine left, right;
        int valid;
    };
    const Case cases[] = {
        {"slopes 0.8 apart", Trace(100, 50, 40, 50, 0.0, 10), Trace(104, 50, 180, 50, 0.8, 12, 2), 1},
        {"slopes 0.9 apart", Trace(100, 50, 40, 50, 0.0, 10), Trace(104, 50, 180, 50, 0.9, 12, 2), 0},
        {"both rightwards", Trace(100, 50, 140, 50, 0.0, 10), Trace(104, 50, 180, 50, 0.0, 12), 0},
        {"upper and lower edge", Trace(100, 50, 40, 50, 0.0, 10), Trace(104, 50, 180, 50, 0.0, -12), 0},
    };
    for (const Case& c : cases) {
        BeamLine out;
        EXPECT_EQ(JoinBeamTraces(out, c.left, c.right), c.valid) << c.what;
        if (!c.valid)
            continue;
        EXPECT_EQ(out.start, CPoint(40, 50)) << c.what;
        EXPECT_EQ(out.end, CPoint(180, 50)) << c.what;
        // The mean of 10 and 12, while the beam count below is the larger of 1 and 2.
        EXPECT_EQ(out.thickness, 11) << c.what;
        EXPECT_EQ(out.beamCount, 2) << c.what;
        // The lengths are 60 and 76 columns, so the slope is (0 * 60 + 0.8 * 76) / 136, about
        // 0.447. The 4 columns between the two starts carry no weight.
        EXPECT_NEAR(out.slope, 0.8 * 76 / 136, 1e-9) << c.what << ": weighted by length";
    }
    BeamLine out;
    const BeamLine none;
    EXPECT_EQ(JoinBeamTraces(out, none, none), 0);
    const BeamLine one = Trace(100, 50, 40, 50, 0.1, 10);
    // With only one valid trace the join succeeds and takes over that trace's end.
    EXPECT_EQ(JoinBeamTraces(out, none, one), 1);
    EXPECT_EQ(out.end, one.end);
}

TEST(BeamTracing, MergeWithComparesSlopesEndsAndThickness)
{
    struct Case
    {
        const char* what;
        BeamLine other;
        int merged;
    };
    // Five columns long and 10 thick. Against it a thickness of 4 is below half, a beam 10 rows
    // lower is too far off, and one starting at 130 leaves a gap of 25 columns where the reach is
    // 20.
    const BeamLine base = Trace(100, 100, 105, 100, 0.0, 10);
    const Case cases[] = {
        {"slopes 0.8 apart", Trace(100, 100, 105, 100, 0.8, 10), 1},
        {"slopes 0.9 apart", Trace(100, 100, 105, 100, 0.9, 10), 0},
        {"thinner than half", Trace(100, 100, 105, 100, 0.0, 4), 0},
        {"ends too far apart vertically", Trace(100, 110, 105, 110, 0.0, 10), 0},
        {"beyond the reach", Trace(130, 100, 150, 100, 0.0, 10), 0},
    };
    for (const Case& c : cases) {
        // Built without a recognizer, so these cases rest on the geometry alone.
        CLocBeamPage a, b;
        a.SetLine(base);
        b.SetLine(c.other);
        EXPECT_EQ(a.MergeWith(b, 20, CStaveParams()), c.merged) << c.what;
    }
    CLocBeamPage a, b;
    a.SetLine(base);
    b.SetLine(Trace(90, 100, 104, 100, 0.0, 13));
    ASSERT_EQ(a.MergeWith(b, 20, CStaveParams()), 1);
    EXPECT_EQ(a.m_head.start, CPoint(90, 100));
    EXPECT_EQ(a.m_head.end, CPoint(105, 100));
    // The plain mean is 11.5 and a mean weighted by the lengths 5 and 14 is about 12.2. Both round
    // to 12, but a truncated plain mean would give 11.
    EXPECT_EQ(a.m_head.thickness, 12);
}

TEST(BeamTracing, MergeWithAcrossAGapNeedsInkInTheGap)
{
    omrkit::Harness& h = BeamsPage(300);
    ASSERT_TRUE(h.Ok()) << h.Error();
    const DrawnGroup g = Group(h, "flat 8ths");
    const CRect& beam = g.beams.front();
    const int t = beam.Height();
    // Two halves of the drawn beam with a gap of ink between them, and two
    // pieces beyond its end with paper between.
    struct Case
    {
        const char* what;
        int x0, x1, x2, x3;
        int merged;
    };
    // Both gaps are 10 columns wide, well inside the reach of 20, and slopes, rows and thicknesses
    // agree. Only the ink in the gap tells the cases apart.
    const Case cases[] = {
        {"gap over the beam", beam.left, beam.left + 50, beam.left + 60, beam.right - 1, 1},
        {"gap over paper", beam.left, beam.right + 5, beam.right + 15, beam.right + 40, 0},
    };
    for (const Case& c : cases) {
        CLocBeamPage a(&h.Rec()), b(&h.Rec());
        a.SetLine(Trace(c.x0, beam.top, c.x1, beam.top, 0.0, t));
        a.m_head.pRecognizer = &h.Rec();
        b.SetLine(Trace(c.x2, beam.top, c.x3, beam.top, 0.0, t));
        EXPECT_EQ(a.MergeWith(b, 20, h.Params(0)), c.merged) << c.what;
    }
}

TEST(BeamTracing, AcceptsStemTellsTheEndAndFollowsTheBeamsStems)
{
    omrkit::Harness& h = BeamsPage(300);
    ASSERT_TRUE(h.Ok()) << h.Error();
    const DrawnGroup g = Group(h, "flat 8ths");
    const CRect& beam = g.beams.front();
    CLocBeamPage b(&h.Rec());
    b.SetLine(Trace(beam.left, beam.top, beam.right - 1, beam.top, 0.0, beam.Height()));
    b.m_head.pRecognizer = &h.Rec();
    const CStaveParams& params = h.Params(0);
    int end = -1;
    // The middle stem's top touches the band: end 0 even when the beam's
    // stems all meet it at their lower end.
    b.AddStem(0, 0, 1);
    EXPECT_EQ(b.AcceptsStem(g.stems[1], 10, &end, params), 1);
    EXPECT_EQ(end, 0);

    // A stem hanging under the beam's line without touching it: taken only
    // when the beam's stems agree on the end.
    CRect below = g.stems[1];
    // Leaves 3 rows between the lower edge of the beam and the top of the stem's box.
    below.top += beam.Height() + 3;
    CLocBeamPage fresh(&h.Rec());
    // Takes over the line but none of the stems already added to b.
    fresh.SetLine(b.m_head);
    end = -1;
    EXPECT_EQ(fresh.AcceptsStem(below, 10, &end, params), 0) << "end 0 and no stems yet";
    EXPECT_EQ(end, 0);
    fresh.AddStem(0, 5, 0);
    EXPECT_EQ(fresh.AcceptsStem(below, 10, &end, params), 1);

    // Far from the beam's x range.
    EXPECT_EQ(fresh.AcceptsStem(CRect(beam.right + 200, beam.top, beam.right + 203, beam.top + 100), 10, &end, params),
              0);
    // Beyond the beam's end over paper: the gap is not filled.
    EXPECT_EQ(fresh.AcceptsStem(CRect(beam.right + 8, beam.top, beam.right + 11, beam.top + 100), 10, &end, params), 0);
}

TEST(BeamTracing, ConnectsToRectAndIsAreaFilled)
{
    omrkit::Harness& h = BeamsPage(300);
    ASSERT_TRUE(h.Ok()) << h.Error();
    const DrawnGroup g = Group(h, "flat 8ths");
    const CRect& beam = g.beams.front();
    CLocBeamPage b(&h.Rec());
    b.SetLine(Trace(beam.left, beam.top, beam.right - 1, beam.top, 0.0, beam.Height()));
    b.m_head.pRecognizer = &h.Rec();
    EXPECT_EQ(b.IsAreaFilled(beam, nullptr), 1);
    EXPECT_EQ(b.IsAreaFilled(CRect(beam.left, beam.top - 30, beam.right, beam.top - 5), nullptr), 0);
    const int s = h.Params(0).m_pStave->w[kSwSpacing];
    // A rectangle right on the line, one an inch above it and one a spacing
    // and a half above it over paper.
    EXPECT_EQ(b.ConnectsToRect(CRect(beam.left + 20, beam.top - 8, beam.left + 30, beam.top - 2), h.Params(0)), 1);
    EXPECT_EQ(b.ConnectsToRect(CRect(beam.left + 20, beam.top - 300, beam.left + 30, beam.top - 290), h.Params(0)),
              0);
    EXPECT_EQ(b.ConnectsToRect(CRect(beam.left + 20, beam.top - 3 * s / 2 - 10, beam.left + 30, beam.top - 3 * s / 2),
                               h.Params(0)),
              0);
    // The stem below the beam is ink all the way.
    const CRect& stem = g.stems[1];
    EXPECT_EQ(b.ConnectsToRect(CRect(stem.left, beam.bottom + s + 5, stem.right, beam.bottom + s + 15), h.Params(0)),
              0)
        << "a window wider than the stem is not dark enough";

    // The same test through a stem's beam line (a raw lower-edge trace is
    // taken upright first).
    CLocStem withBeam(&h.Rec());
    withBeam.m_stemRect = g.stems[1];
    // Covers the same rows as the first rectangle above: top - 8 with a height of 6 ends at top -
    // 2.
    const RectXYWH near(beam.left + 20, beam.top - 8, 10, 6);
    EXPECT_FALSE(StemBeamConnectsToRect(h.Rec(), h.Stave(0), withBeam, 0, near)) << "no beam at that end";
    // Written like a raw leftward trace of the lower edge: start at the right, y at the lower edge
    // and a negative thickness. Taken upright, its upper edge is back at beam.top.
    withBeam.m_beams[0] = Trace(beam.right - 1, beam.top + beam.Height(), beam.left, beam.top + beam.Height(), 0.0,
                                -beam.Height());
    withBeam.m_beams[0].pRecognizer = &h.Rec();
    EXPECT_TRUE(StemBeamConnectsToRect(h.Rec(), h.Stave(0), withBeam, 0, near));
    const RectXYWH far(beam.left + 20, beam.top - 300, 10, 10);
    EXPECT_FALSE(StemBeamConnectsToRect(h.Rec(), h.Stave(0), withBeam, 0, far));
}

// y0 and y1 go in as the band to start from and come back as the band that was found, with the
// height unchanged, while far receives that beam's lower edge. The search starts on the middle
// stem and goes both ways, since the beams run on either side of it.
TEST(BeamTracing, FindNextBeamBandFindsTheSecondBeamOfAStack)
{
    for (const int dpi : {150, 300, 600}) {
        omrkit::Harness& h = BeamsPage(dpi);
        ASSERT_TRUE(h.Ok()) << h.Error();
        const DrawnGroup g = Group(h, "flat 16ths");
        const CRect& first = g.beams[0];
        const CRect& second = g.beams[1];
        const CRect& stem = g.stems[1];
        const int a = (stem.left + stem.right) / 2;
        const int reach = int(30 * g.scale);
        for (const int dir : {1, -1}) {
            // The starting band lies just under the first beam and is as high as that beam.
            int y0 = first.bottom + 1, y1 = first.bottom + 1 + first.Height(), far = -1;
            ASSERT_EQ(FindNextBeamBand(y0, y1, far, a, a + dir * reach, 0.0, h.Params(0), h.Rec()), 1)
                << dpi << " " << dir;
            EXPECT_NEAR(y0, second.top, 3 * g.scale + 2) << dpi << " " << dir;
            EXPECT_EQ(y1 - y0, first.Height()) << dpi << " " << dir;
            EXPECT_NEAR(far, second.bottom, 3 * g.scale + 3) << dpi << " " << dir;
        }
        // A single beam has none below it.
        const DrawnGroup one = Group(h, "flat 8ths");
        const CRect& beam = one.beams[0];
        const int b = (one.stems[1].left + one.stems[1].right) / 2;
        int y0 = beam.bottom + 1, y1 = beam.bottom + 1 + beam.Height(), far = -1;
        EXPECT_EQ(FindNextBeamBand(y0, y1, far, b, b + reach, 0.0, h.Params(0), h.Rec()), 0) << dpi;
    }
    // Too small a band or reach.
    omrkit::Harness& h = BeamsPage(300);
    // A band of 3 rows is refused although its reach is 50 columns. Below, a band of 20 rows is
    // refused because its reach is only 3 columns.
    int y0 = 100, y1 = 103, far = 0;
    EXPECT_EQ(FindNextBeamBand(y0, y1, far, 500, 550, 0.0, h.Params(0), h.Rec()), 0);
    y1 = 120;
    EXPECT_EQ(FindNextBeamBand(y0, y1, far, 500, 503, 0.0, h.Params(0), h.Rec()), 0);
}

TEST(BeamTracing, TheStemRecordCountsStackedBeamsThroughTheBandSearch)
{
    omrkit::Harness& h = BeamsPage(300);
    ASSERT_TRUE(h.Ok()) << h.Error();
    const DrawnGroup g = Group(h, "flat 16ths");
    const CRect& first = g.beams[0];
    CLocStem stem(&h.Rec());
    stem.m_stemRect = g.stems[1];
    // Records the first beam as the stroke at the stem's end 0. It has to succeed before
    // FindSecondaryBeams, which looks for further beams from that end.
    ASSERT_EQ(stem.TestEndStrokeAt(first.top, first.left, first.right, first.Height(), 0.0, 0), 1);
    stem.FindSecondaryBeams(0, h.Params(0));
    EXPECT_EQ(stem.m_beamEnds[0].countLeft, 2);
    EXPECT_EQ(stem.m_beamEnds[0].countRight, 2);

    // The recount of an end stroke follows the stave's mean thickness.
    BeamLine& stroke = stem.EndStroke(0);
    // The total height stays the same through the recount: 4 beams of 6 make 24 rows, and so do
    // the expected 3 beams of 8. The result moves towards the mean of 12 without reaching it, as 2
    // beams of 12 would.
    stroke = Trace(first.left, first.top, first.right, first.top, 0.0, 6, 4);
    CStaveParams& params = h.Params(0);
    const CStaveParams saved = params;
    params.ResetBeamThickness(12);
    stem.AdjustEndStroke(0, params);
    params = saved;
    EXPECT_EQ(stroke.beamCount, 3);
    EXPECT_EQ(stroke.thickness, 8);
}

} // namespace beamtracetest

namespace beamtracetest {

// Holds only for a normalised line and a stem on its right, as it compares the line's right-hand
// end with the stem's left edge, allowing 3 columns.
bool ReachesStem(const BeamLine& line, const CRect& stem)
{
    return std::abs(line.end.x - stem.left) <= 3;
}

TEST(BeamTracing, ACrossStaffBeamJoinsAStemOfEachStaveAndBelongsToNeither)
{
    omrkit::Harness& h = BeamsPage(300);
    ASSERT_TRUE(h.Ok()) << h.Error();
    const std::vector<omrkit::TruthInk> ink = omrkit::TruthInkOf(h.Drawn().truth);
    // The ink of the cross-staff beam comes after that of all the groups, so its index is counted
    // from their total. The upper stave's stem is first and the lower stave's stem next.
    std::size_t extras = 0;
    for (const omrkit::BeamGroupSpec& g : omrkit::BeamGroups())
        extras += std::size_t(g.stems + g.beams);
    const CRect upperStem = ink.at(extras + omrkit::kCrossInk).box;
    const CRect lowerStem = ink.at(extras + omrkit::kCrossInk + 1).box;

    // The beam hangs at the upper stave's stem's lower end: its lower edge
    // is traced rightwards to the other stem.
    BeamLine line(&h.Rec());
    const int y = upperStem.bottom - 2;
    ASSERT_EQ(TraceBeam(line, upperStem.right, y, lowerStem.left, y, h.Params(0)), 1);
    EXPECT_LT(line.thickness, 0);
    EXPECT_NEAR(line.slope, 0.06, 0.05);
    line.Normalize();
    // The trace stops short of both stems; joined with the traces on their
    // far sides the beam spans them.
    EXPECT_TRUE(ReachesStem(line, lowerStem));
    // Spans the outer columns of both stems; right is exclusive, hence the - 1.
    line.SetSpan(upperStem.left, lowerStem.right - 1);

    CLocStave& s0 = h.Stave(0);
    CLocStave& s1 = h.Stave(1);
    // The stems go into the first slots past the counts, so putting the counts back at the end is
    // enough to remove them from the shared page.
    const int saved0 = s0.m_nStems, saved1 = s1.m_nStems;
    s0.m_stems[s0.m_nStems] = CLocStem(&h.Rec());
    s0.m_stems[s0.m_nStems].m_stemRect = upperStem;
    s1.m_stems[s1.m_nStems] = CLocStem(&h.Rec());
    s1.m_stems[s1.m_nStems].m_stemRect = lowerStem;

    CLocBeamPage beam(&h.Rec());
    beam.SetLine(line);
    int end = -1;
    ASSERT_EQ(beam.AcceptsStem(upperStem, 10, &end, h.Params(0)), 1);
    EXPECT_EQ(end, 1) << "the beam meets the upper stave's stem at its lower end";
    // The index is the slot just filled, so this has to run before the count is raised.
    beam.AddStem(0, s0.m_nStems, end);
    ASSERT_EQ(beam.AcceptsStem(lowerStem, 10, &end, h.Params(1)), 1);
    EXPECT_EQ(end, 0);
    beam.AddStem(1, s1.m_nStems, end);
    // Raised only after the last ASSERT. A failed one returns early, and the shared staves then
    // still have their old counts; the checks that follow do not return.
    ++s0.m_nStems;
    ++s1.m_nStems;
    EXPECT_EQ(beam.StaveOfBeam(), -1) << "about half of it on each side of the gap";
    int stave = -1, lower = -1;
    beam.DominantStave(&stave, &lower);
    EXPECT_EQ(stave, 0);
    EXPECT_EQ(lower, 1);
    s0.m_nStems = saved0;
    s1.m_nStems = saved1;
}

} // namespace beamtracetest
