// The slanted beam search at the ends of kit stems: beams found at the
// right end with their slope and span at three resolutions, the choice
// between the two ends, the check against the staff-line measure and the
// light band beside a beam.
#include "Harness.h"
#include "KitBeams.h"

#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Recognizers/Beams/SlantedBeamSearch.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace slantedtest {

using namespace bv;

// Each page is drawn once per variant name and resolution and then shared by the tests in the
// process. The reference is to the cached object itself, so a test that changes its stave
// parameters must put them back before it ends.
omrkit::Harness& BeamsPage(const omrkit::Variant& variant)
{
    static std::map<std::string, std::unique_ptr<omrkit::Harness>> pages;
    // Indexing inserts an empty pointer for a new key, and the reference lets the code below fill
    // that slot in place. A harness whose drawing failed stays cached too, which is why callers
    // check Ok() first.
    auto& h = pages[variant.name + "/" + std::to_string(variant.dpi)];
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

// The ink boxes of the page; the groups' first, the extras after them.
struct PageInk
{
    // Relies on the truth list holding, group by group in BeamGroups() order, the stems and then
    // the beams. The extras therefore start at the sum of all stems and beams: groups of 4 + 1 and
    // 2 + 3 would put the first extra at index 10.
    explicit PageInk(omrkit::Harness& h)
    {
        for (const omrkit::TruthInk& k : omrkit::TruthInkOf(h.Drawn().truth))
            boxes.push_back(k.box);
        for (const omrkit::BeamGroupSpec& g : omrkit::BeamGroups())
            extras += std::size_t(g.stems + g.beams);
    }
    // Stem i and beam 0 of a group.
    std::pair<CRect, CRect> Group(const std::string& name, int i) const
    {
        // k is the index of the group's first box. With 4 stems and 1 beam in the first group, its
        // beam 0 is box 4 and the next group starts at 5. The stem index is not checked against
        // the group, so i equal to g.stems would return the beam.
        std::size_t k = 0;
        for (const omrkit::BeamGroupSpec& g : omrkit::BeamGroups()) {
            if (g.name == name)
                return {boxes.at(k + std::size_t(i)), boxes.at(k + std::size_t(g.stems))};
            k += std::size_t(g.stems + g.beams);
        }
        // An unknown name is recorded as a failure without stopping the test, which goes on with
        // two default boxes.
        ADD_FAILURE() << name;
        return {};
    }
    const CRect& Extra(int i) const { return boxes.at(extras + std::size_t(i)); }
    std::vector<CRect> boxes;
    std::size_t extras = 0;
};

// An unknown name silently yields the first group. Tests pass the same name to PageInk::Group,
// which reports it.
const omrkit::BeamGroupSpec& Spec(const std::string& name)
{
    for (const omrkit::BeamGroupSpec& g : omrkit::BeamGroups())
        if (g.name == name)
            return g;
    return omrkit::BeamGroups().front();
}

// Only the stem's rectangle is set before the search. The tie test passes the same two lines to
// successive searches, so FindBeams has to write valid at both ends, including the 0 of an end
// without a beam.
void Search(omrkit::Harness& h, int stave, const CRect& stemBox, BeamLine& upper, BeamLine& lower)
{
    CLocStem stem(&h.Rec());
    stem.m_stemRect = stemBox;
    SlantedBeamSearch search(stem, h.Rec(), h.Params(stave));
    search.FindBeams(upper, lower);
}

TEST(SlantedBeamSearchTest, FindsTheBeamAtTheRightEndWithItsSlope)
{
    struct Case
    {
        const char* group;
        int stem;
    };
    const Case cases[] = {{"flat 8ths", 1},   {"sloped 8ths", 1}, {"steep 8ths", 0},
                          {"rising 8ths", 2}, {"sloped 32nds", 1}, {"down stems", 1}};
    for (const int dpi : {150, 300, 600}) {
        omrkit::Harness& h = BeamsPage(dpi);
        ASSERT_TRUE(h.Ok()) << h.Error();
        const PageInk ink(h);
        for (const Case& c : cases) {
            // The start bands are level: at 150 dpi the steep beam leaves them.
            if (dpi == 150 && std::string(c.group) == "steep 8ths")
                continue;
            const omrkit::BeamGroupSpec& spec = Spec(c.group);
            const auto [stemBox, beamBox] = ink.Group(c.group, c.stem);
            const std::string what = std::string(c.group) + " at " + std::to_string(dpi);
            BeamLine upper, lower;
            Search(h, spec.stave, stemBox, upper, lower);
            // The beam is expected at the top of an up stem and at the bottom of a down stem; the
            // opposite end must stay empty.
            const BeamLine& found = spec.up ? upper : lower;
            const BeamLine& other = spec.up ? lower : upper;
            ASSERT_EQ(found.valid, 1) << what;
            EXPECT_EQ(other.valid, 0) << what;
            EXPECT_EQ(found.beamCount, 1) << what;
            // Over a beam 200 pixels wide this tolerance allows an error of 10 pixels in the rise.
            EXPECT_NEAR(found.slope, spec.slope, 0.05) << what;
            // Most of the drawn beam, and not much beyond it.
            EXPECT_GE(found.end.x - found.start.x, beamBox.Width() * 6 / 10) << what;
            // The margin grows with the resolution: 2 pixels at 150 dpi, 4 at 300 and 8 at 600.
            EXPECT_GE(found.start.x, beamBox.left - 4 * h.Dpi() / 300) << what;
            EXPECT_LE(found.end.x, beamBox.right + 4 * h.Dpi() / 300) << what;
            // On the beam: its middle column lies within the drawn band.
            const int mid = (found.start.x + found.end.x) / 2;
            // Rows grow downwards, so a beam with negative slope has its left end below the box's
            // top. With slope -0.2, width 100 and box top 50, the upper edge starts at row 70 and
            // is at row 60 after 50 columns.
            const double top = beamBox.top + (spec.slope < 0 ? -spec.slope * beamBox.Width() : 0.0) +
                               spec.slope * (mid - beamBox.left);
            const int y = SegmentYAt(LineSegment(found.start.x, found.start.y, found.end.x, found.end.y, 1), mid);
            // Compares centre lines: thickness * dpi / 600 is half the drawn thickness, which the
            // spec gives in pixels at 300 dpi. Using that half as the tolerance as well keeps the
            // found centre inside the drawn band.
            EXPECT_NEAR(y + found.thickness / 2.0, top + spec.thickness * h.Dpi() / 600.0,
                        spec.thickness * h.Dpi() / 600.0)
                << what;
        }
    }
}

TEST(SlantedBeamSearchTest, OfBeamsAtBothEndsTheLongerIsKeptTheLowerOnATie)
{
    for (const int dpi : {300, 600}) {
        omrkit::Harness& h = BeamsPage(dpi);
        ASSERT_TRUE(h.Ok()) << h.Error();
        const PageInk ink(h);
        BeamLine upper, lower;
        Search(h, 1, ink.Extra(omrkit::kEqualEndsInk), upper, lower);
        EXPECT_EQ(upper.valid, 0) << dpi;
        EXPECT_EQ(lower.valid, 1) << dpi;
        Search(h, 1, ink.Extra(omrkit::kLongerTopInk), upper, lower);
        EXPECT_EQ(upper.valid, 1) << dpi;
        EXPECT_EQ(lower.valid, 0) << dpi;
        // The box after the stem's is its upper beam, so this also checks that the kept line spans
        // at least 60% of it.
        EXPECT_GE(upper.end.x - upper.start.x, ink.Extra(omrkit::kLongerTopInk + 1).Width() * 6 / 10) << dpi;
    }
}

TEST(SlantedBeamSearchTest, AStartMustOutweighAStaffLine)
{
    omrkit::Harness& h = BeamsPage(300);
    ASSERT_TRUE(h.Ok()) << h.Error();
    const PageInk ink(h);
    const CRect stemBox = ink.Group("flat 8ths", 1).first;
    CStaveParams& params = h.Params(0);
    const int measure = params.m_nLineMeasure;
    // With a measure of zero all three cases below would be the same one.
    ASSERT_GT(measure, 0);
    struct Case
    {
        const char* what;
        int measure;
        int valid;
    };
    // The start's black count is compared with 1.6 line measures.
    const Case cases[] = {{"the page's measure", measure, 1},
                          {"no measure", 0, 0},
                          {"a measure of a beam's weight", measure * 20, 0}};
    // A measure of 5 sets the bar at 8 black pixels, and twenty times that at 160. Zero would let
    // any count pass, so its expected refusal shows that a missing measure is rejected on its own.
    // Only EXPECT checks are used here, since an early return would skip the restore.
    for (const Case& c : cases) {
        params.m_nLineMeasure = c.measure;
        BeamLine upper, lower;
        Search(h, 0, stemBox, upper, lower);
        EXPECT_EQ(upper.valid, c.valid) << c.what;
    }
    // Must come before the next search as well: the last case's inflated measure would refuse any
    // start and make that check meaningless.
    params.m_nLineMeasure = measure;

    // A stem standing on a staff line at both ends finds nothing there.
    const std::vector<int> rows = h.LineRows(0);
    BeamLine upper, lower;
    Search(h, 0, CRect(stemBox.left, rows[0], stemBox.right, rows[4] + 2), upper, lower);
    EXPECT_EQ(upper.valid, 0);
    EXPECT_EQ(lower.valid, 0);
}

TEST(SlantedBeamSearchTest, ADarkBandBesideTheBeamRefusesIt)
{
    for (const int dpi : {300, 600}) {
        omrkit::Harness& h = BeamsPage(dpi);
        ASSERT_TRUE(h.Ok()) << h.Error();
        const PageInk ink(h);
        BeamLine upper, lower;
        Search(h, 0, ink.Extra(omrkit::kCrowdedInk), upper, lower);
        EXPECT_EQ(upper.valid, 0) << dpi;

        // Built by hand instead of through Search, because Validate is called directly on the
        // search object.
        CLocStem stem(&h.Rec());
        stem.m_stemRect = ink.Extra(omrkit::kCrowdedInk);
        SlantedBeamSearch search(stem, h.Rec(), h.Params(0));
        const CRect beam = ink.Extra(omrkit::kCrowdedInk + 1);
        const int t = beam.Height();
        // Takes the last 60 columns at 300 dpi, or 120 at 600, at the beam's full height. The
        // right edge is exclusive, hence the - 1.
        const ScoredSegment clean = search.Validate(LineSegment(beam.right - 60 * dpi / 300, beam.top,
                                                                beam.right - 1, beam.top, t), 0);
        EXPECT_GE(clean.score, 800) << dpi << ": the right part alone has paper above";
        EXPECT_LE(clean.side, 400) << dpi;
        const ScoredSegment crowded =
            search.Validate(LineSegment(beam.left, beam.top, beam.right - 1, beam.top, t), 0);
        // Same row and thickness as the accepted segment, only extended to the left end, so the
        // refusal comes from what lies beside the left part.
        EXPECT_EQ(crowded.score, -1) << dpi;
        // At the page's top no band fits above.
        EXPECT_EQ(search.Validate(LineSegment(beam.left, 2, beam.right - 1, 2, t), 0).score, -1) << dpi;
    }
}

TEST(SlantedBeamSearchTest, NoiseAndATurnedPageKeepTheBeams)
{
    // Kept in a local for the whole test because the variant pointers found below refer into it.
    const std::vector<omrkit::Variant> variants = omrkit::StandardVariants();
    for (const char* name : {"noise", "rot+1"}) {
        const omrkit::Variant* variant = omrkit::FindVariant(variants, name);
        ASSERT_NE(variant, nullptr);
        omrkit::Harness& h = BeamsPage(*variant);
        ASSERT_TRUE(h.Ok()) << h.Error();
        const PageInk ink(h);
        for (const char* group : {"flat 8ths", "sloped 8ths", "down stems"}) {
            const omrkit::BeamGroupSpec& spec = Spec(group);
            BeamLine upper, lower;
            Search(h, spec.stave, ink.Group(group, 1).first, upper, lower);
            const BeamLine& found = spec.up ? upper : lower;
            ASSERT_EQ(found.valid, 1) << group << " " << name;
            // The expected slope is not corrected for the page's turn, so the tolerance has to
            // absorb it; one degree adds about 0.017.
            EXPECT_NEAR(found.slope, spec.slope, 0.06) << group << " " << name;
        }
    }
}

} // namespace slantedtest
