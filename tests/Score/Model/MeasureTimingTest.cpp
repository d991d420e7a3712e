// Time positions and durations in a measure: conversions, the timing pass,
// the duration check, grace-event times, the relayout ripple and inserts by
// duration code.
#include "MeasureTextBuilder.h"
#include "ScoreTestSupport.h"

#include "Score/Chunks/BreathChunk.h"
#include "Score/Chunks/RestChunk.h"

#include <gtest/gtest.h>

#include <functional>

using namespace bv;
using namespace measuretext;
using namespace scoretest;

namespace measuretiming_test {

constexpr std::int32_t kQuarter = 43008;
constexpr std::int32_t kHalf = 86016;
constexpr std::int32_t kWhole = 172032;

class MeasureTimingTest : public ::testing::Test
{
protected:
    // One staff of nBars bars; with nNumerator the first bar gets a time
    // signature.
    void MakeBars(int nBars, int nStaves = 1, int nNumerator = 0, int nDenominator = 4)
    {
        m_pPart = MakePart(m_doc, nStaves, nBars);
        if (nNumerator)
            Bar(0)->SetTimeSignature(nullptr, nNumerator, nDenominator);
    }
    CSystem* Bar(int n) { return m_pPart->GetManager()->GetSystem(n); }
    CMeasure* Measure(int nBar, int nStaff = 0) { return Bar(nBar)->GetMeasure(nStaff); }
    Built Build(CMeasure* pMeasure, const std::string& text) { return BuildMeasure(pMeasure, text, m_doc.Counter()); }

    TestScoreDocument m_doc;
    CPart* m_pPart = nullptr;
};

// --- conversions ---------------------------------------------------------------------------------

TEST_F(MeasureTimingTest, PositionsAndTicksConvertByTheBarLength)
{
    struct Case
    {
        int numerator;
        int denominator;
        std::int32_t length;
        std::int32_t position;
        std::int32_t ticks;
    };
    const Case cases[] = {
        {0, 0, kWhole, 16384, 86016}, // no time signature: a whole note
        {4, 4, kWhole, 16384, 86016},
        {3, 4, 129024, 16384, 64512},
        {6, 8, 129024, 8192, 32256},
        {4, 4, kWhole, 32768, kWhole},
        {4, 4, kWhole, 1, 5}, // truncated toward zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(c.denominator));
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 1, 1);
        CSystem* pBar = pPart->GetManager()->GetSystem(0);
        if (c.numerator)
            pBar->SetTimeSignature(nullptr, c.numerator, c.denominator);
        CMeasure* pMeasure = pBar->GetMeasure(0);
        EXPECT_EQ(pMeasure->GetLengthTicks(), c.length);
        EXPECT_EQ(pMeasure->PositionToTicks(c.position), c.ticks);
        if (c.position != 1) {
            EXPECT_EQ(pMeasure->TimeToPositionLinear(c.ticks), c.position);
        }
    }
}

TEST_F(MeasureTimingTest, TimeToPositionInterpolatesBetweenTheEventsAroundTheTime)
{
    MakeBars(1, 1, 4);
    // Events at time 0 (position 800) and 86016 (position 10000): the
    // quarter in voice 1 waits for the half of voice 0.
    Build(Measure(0), "v0:h@800 v1:q@10000");
    CMeasure* m = Measure(0);
    struct Case
    {
        std::int32_t time;
        std::int32_t toPosition;
        std::int32_t between;
    };
    const Case cases[] = {
        {0, 0, 800},         // first event exactly at 0: no interval for the first form
        {43008, 5400, 5400}, // halfway between the events
        {86016, 10000, 10000},
        {129024, 21384, 21384}, // beyond the last event towards (L, 32768)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(m->TimeToPosition(c.time), c.toPosition);
        EXPECT_EQ(m->TimeToPositionBetweenEvents(c.time), c.between);
    }
}

TEST_F(MeasureTimingTest, NoteHeadWidthsAreZeroForABarWithoutUsableWidth)
{
    MakeBars(1);
    CMeasure* m = Measure(0);
    m->SetDefaultStaffSpace(609);
    m->SetParam(MEASUREPARAM_STAFF_SPACE, 800);
    struct Case
    {
        std::int32_t width;
        std::int32_t startReserve;
        std::int32_t endReserve;
        std::int32_t usableUnits;
        std::int32_t nominalUnits;
    };
    const Case cases[] = {
        {10668, 0, 0, 2104, 2764},     // 685 and 900 of 10668
        {10668, 1000, 334, 2404, 2764}, // 685 of 9334
        {10668, 6000, 4668, 0, 2764},   // no usable width
        {10668, 6000, 5000, 0, 2764},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startReserve);
        Bar(0)->SetWidth(c.width);
        Bar(0)->SetStartReserve(c.startReserve);
        Bar(0)->SetEndReserve(c.endReserve);
        EXPECT_EQ(m->HeadWidthInUsableUnits(), c.usableUnits);
        EXPECT_EQ(m->HeadWidthInNominalUnits(), c.nominalUnits);
    }
}

// --- the timing pass -----------------------------------------------------------------------------

TEST_F(MeasureTimingTest, EventTimesFollowTheVoicesDurations)
{
    struct Case
    {
        const char* text;
        std::vector<std::int32_t> times;
        std::uint32_t filled;
    };
    const Case cases[] = {
        {"v0:q@0 v0:q@100 v0:h@200", {0, kQuarter, kHalf}, kWhole},
        {"v0:h@0 v1:q@0 v1:q@100 v0:q@200", {0, kQuarter, kHalf}, kHalf + kQuarter},
        // A voice that starts later begins after the shortest voice sounding.
        {"v0:h@0 v1:q@100", {0, kHalf}, kHalf + kQuarter},
        {"v0:q.@0 v0:e@100", {0, kQuarter + kQuarter / 2}, kHalf},
        // Half rests in every voice start at the running end of the last of
        // them, not at the latest end.
        {"v0:h@0 v1:q@0 v0:hr@100 v1:hr@100", {0, kQuarter}, kWhole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 1, 1);
        CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
        const Built built = BuildMeasure(pMeasure, c.text, doc.Counter());
        EXPECT_EQ(TimesOf(built.events), c.times);
        EXPECT_EQ(pMeasure->GetFilledLength(), c.filled);
        EXPECT_EQ(pPart->GetManager()->GetSystem(0)->GetFilledLength(), c.filled);
    }
}

// Bars with more events than a short bar holds: each event, the grace
// event among the last ones and the filled length are timed as in a short bar.
TEST_F(MeasureTimingTest, ALongBarTimesEveryEvent)
{
    constexpr std::int32_t kSixteenth = kQuarter / 4;
    constexpr std::int32_t d = 21504 * 6 / 15; // an eighth of grace kind 1
    for (const int nMain : {8, 63, 64, 65, 100}) {
        SCOPED_TRACE(nMain);
        std::string text;
        std::vector<std::int32_t> times;
        for (int i = 0; i < nMain; ++i) {
            if (i == nMain - 1) {
                text += "g1v0:e@" + std::to_string(10 * i - 5) + " ";
                times.push_back(i * kSixteenth - d);
            }
            text += "v0:s@" + std::to_string(10 * i) + " ";
            times.push_back(i * kSixteenth);
        }
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 1, 1);
        CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
        const Built built = BuildMeasure(pMeasure, text, doc.Counter());
        EXPECT_EQ(TimesOf(built.events), times);
        EXPECT_EQ(pMeasure->GetFilledLength(), static_cast<std::uint32_t>(nMain * kSixteenth));
    }
}

TEST_F(MeasureTimingTest, LongRestsAreCappedAtTheBarLengthOnlyWithATimeSignature)
{
    for (const bool bSignature : {false, true}) {
        SCOPED_TRACE(bSignature);
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 1, 1);
        if (bSignature)
            pPart->GetManager()->GetSystem(0)->SetTimeSignature(nullptr, 2, 4);
        CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
        BuildMeasure(pMeasure, "v0:br@0", doc.Counter());
        EXPECT_EQ(pMeasure->GetFilledLength(), bSignature ? static_cast<std::uint32_t>(kHalf) : 2u * kWhole);
    }
}

// --- holds ----------------------------------------------------------------------------------------

TEST_F(MeasureTimingTest, ATimingHoldTimesTheMeasureOnceAtItsRelease)
{
    MakeBars(1, 1, 4);
    const Built built = Build(Measure(0), "v0:q@1000 v0:q@9000");
    {
        const CMeasure::TimingHold hold({Measure(0)});
        built.chunks[0]->SetDotCount(1);
        EXPECT_EQ(TimesOf(built.events), (std::vector<std::int32_t>{0, kQuarter}));
    }
    EXPECT_EQ(TimesOf(built.events), (std::vector<std::int32_t>{0, kQuarter + kQuarter / 2}));
    EXPECT_EQ(Measure(0)->GetFilledLength(), static_cast<std::uint32_t>(kHalf + kQuarter / 2));
    // A pass that keeps the grace times runs at once, after the one due.
    const CMeasure::TimingHold hold({Measure(0)});
    built.chunks[0]->SetDotCount(0);
    Measure(0)->UpdateLayout(true);
    EXPECT_EQ(TimesOf(built.events), (std::vector<std::int32_t>{0, kQuarter}));
}

TEST_F(MeasureTimingTest, AHeldPassRunsWhenAskedSuspendedOrDropped)
{
    MakeBars(1, 1, 4);
    const Built built = Build(Measure(0), "v0:q@1000 v0:q@9000");
    const std::vector<std::int32_t> plain{0, kQuarter};
    const std::vector<std::int32_t> dotted{0, kQuarter + kQuarter / 2};
    {
        CMeasure::TimingHold outer({Measure(0)});
        {
            // Due under an inner hold, and still due under the outer one.
            const CMeasure::TimingHold inner({Measure(0)});
            built.chunks[0]->SetDotCount(1);
        }
        EXPECT_EQ(TimesOf(built.events), plain);
        outer.RunDue();
        EXPECT_EQ(TimesOf(built.events), dotted);
        // The hold stays.
        built.chunks[0]->SetDotCount(0);
        EXPECT_EQ(TimesOf(built.events), dotted);
        // Suspending runs what is due, then times at once until resumed.
        outer.Suspend(true);
        EXPECT_EQ(TimesOf(built.events), plain);
        built.chunks[0]->SetDotCount(1);
        EXPECT_EQ(TimesOf(built.events), dotted);
        outer.Suspend(false);
        built.chunks[0]->SetDotCount(0);
        EXPECT_EQ(TimesOf(built.events), dotted);
        // A dropped pass does not run at the release.
        outer.DropDue();
    }
    EXPECT_EQ(TimesOf(built.events), dotted);
    Measure(0)->UpdateLayout(false);
    EXPECT_EQ(TimesOf(built.events), plain);
}

// A bar timed again under a hold (as each piece placement of a staff's
// refresh asks) sees every change made since its last pass, also one that
// leaves its chunk list alone: a note's length, a grace kind, the bar's time
// signature, or a longer or shorter staff beside it.
TEST_F(MeasureTimingTest, ABarTimedAgainUnderAHoldSeesEveryChangeSinceItsLastPass)
{
    struct State
    {
        std::vector<std::int32_t> top;
        std::vector<std::int32_t> lower;
        std::uint32_t topFilled;
        std::uint32_t lowerFilled;
        std::uint32_t barFilled;
        bool topError;
        bool lowerError;
        bool operator==(const State&) const = default;
    };
    struct Case
    {
        const char* change;
        std::function<void(const Built&, const Built&, CSystem*)> apply;
        State expected;
    };
    const Case cases[] = {
        {"nothing", [](const Built&, const Built&, CSystem*) {},
         {{0, kHalf}, {0, kHalf}, kWhole, kWhole, kWhole, false, false}},
        {"a dot above", [](const Built& top, const Built&, CSystem*) { top.chunks[0]->SetDotCount(1); },
         {{0, kHalf + kQuarter}, {0, kHalf}, kWhole + kQuarter, kWhole, kWhole + kQuarter, true, true}},
        {"a whole below", [](const Built&, const Built& lower, CSystem*) { lower.chunks[0]->SetDurationKind(2); },
         // The top staff was timed first: it did not see the longer bar yet.
         {{0, kHalf}, {0, kWhole}, kWhole, kWhole + kHalf, kWhole + kHalf, false, false}},
        {"a quarter below", [](const Built&, const Built& lower, CSystem*) { lower.chunks[1]->SetDurationKind(4); },
         {{0, kHalf}, {0, kHalf}, kWhole, kWhole - kQuarter, kWhole, true, true}},
        {"a grace event above", [](const Built& top, const Built&, CSystem*) { top.events[0]->SetGraceKind(1); },
         // The grace half (two fifths of it) leads in the main event.
         {{0, kHalf * 6 / 15}, {0, kHalf}, kHalf, kWhole, kWhole, true, true}},
        {"a time signature", [](const Built&, const Built&, CSystem* pBar) { pBar->SetTimeSignature(nullptr, 3, 4); },
         {{0, kHalf}, {0, kHalf}, kWhole, kWhole, kWhole, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 2, 1);
        CSystem* pBar = pPart->GetManager()->GetSystem(0);
        CMeasure* pTop = pBar->GetMeasure(0);
        CMeasure* pLower = pBar->GetMeasure(1);
        const Built top = BuildMeasure(pTop, "v0:h@1000 v0:h@9000", doc.Counter());
        const Built lower = BuildMeasure(pLower, "v0:h@1000 v0:h@9000", doc.Counter());
        const auto state = [&] {
            return State{TimesOf(top.events),     TimesOf(lower.events),     pTop->GetFilledLength(),
                         pLower->GetFilledLength(), pBar->GetFilledLength(), pTop->HasDurationError(),
                         pLower->HasDurationError()};
        };
        CMeasure::TimingHold hold({pTop, pLower});
        pBar->UpdateLayout();
        hold.RunDue();
        c.apply(top, lower, pBar);
        pBar->UpdateLayout();
        hold.RunDue();
        const State after = state();
        EXPECT_EQ(after.top, c.expected.top);
        EXPECT_EQ(after.lower, c.expected.lower);
        EXPECT_EQ(after.topFilled, c.expected.topFilled);
        EXPECT_EQ(after.lowerFilled, c.expected.lowerFilled);
        EXPECT_EQ(after.barFilled, c.expected.barFilled);
        EXPECT_EQ(after.topError, c.expected.topError);
        EXPECT_EQ(after.lowerError, c.expected.lowerError);
    }
}

TEST_F(MeasureTimingTest, ALayoutHoldTimesAtOnceWhenTheEventsChangeOrderAndAgainAtItsRelease)
{
    MakeBars(1, 1, 4);
    const Built built = Build(Measure(0), "v0:h@1000 v0:q@9000");
    {
        const CMeasure::LayoutHold hold(Measure(0));
        // The quarter moves before the half: it starts the bar now.
        built.events[1]->SetPosition(nullptr, 500);
        EXPECT_EQ(TimesOf(built.events), (std::vector<std::int32_t>{kQuarter, 0}));
        // The same order: this timing pass waits for the release.
        built.events[0]->SetPosition(nullptr, 2000);
        built.chunks[1]->SetDotCount(1);
        EXPECT_EQ(TimesOf(built.events), (std::vector<std::int32_t>{kQuarter, 0}));
    }
    EXPECT_EQ(TimesOf(built.events), (std::vector<std::int32_t>{kQuarter + kQuarter / 2, 0}));
}

TEST_F(MeasureTimingTest, AHeldBarTimesAtOnceWhenAMoveAfterItsFirstPassReordersTheEvents)
{
    MakeBars(1, 1, 4);
    const Built built = Build(Measure(0), "v0:h@1000 v0:q@9000");
    const CMeasure::LayoutHold hold(Measure(0));
    // A move that keeps the order: the hold's first passes run.
    built.events[1]->SetPosition(nullptr, 8000);
    EXPECT_EQ(TimesOf(built.events), (std::vector<std::int32_t>{0, kHalf}));
    // The same number of chunks in another order: the pass runs at once.
    built.events[1]->SetPosition(nullptr, 500);
    EXPECT_EQ(TimesOf(built.events), (std::vector<std::int32_t>{kQuarter, 0}));
}

TEST_F(MeasureTimingTest, AHeldBarWaitsWhileOnlyOtherChunksPassTheEventsAndTimesAtOnceWhenEventsPassEachOther)
{
    MakeBars(1, 1, 4);
    const Built built = Build(Measure(0), "v0:h@1000 v0:q@9000");
    auto* pBreath = new CBreathChunk(++m_doc.Counter());
    pBreath->StorePosition(12000);
    Measure(0)->AddChunk(pBreath);
    const CMeasure::LayoutHold hold(Measure(0));
    // The hold's first pass runs.
    built.events[1]->SetPosition(nullptr, 8000);
    EXPECT_EQ(TimesOf(built.events), (std::vector<std::int32_t>{0, kHalf}));
    // The breath passes both events, more than once: the events keep their
    // order, so the timing pass waits.
    for (const std::int32_t x : {500, 4000, 12000, 200}) {
        pBreath->SetPosition(nullptr, x);
        built.chunks[1]->SetDotCount(1);
        EXPECT_EQ(TimesOf(built.events), (std::vector<std::int32_t>{0, kHalf})) << x;
        built.chunks[1]->SetDotCount(0);
    }
    // The quarter passes the half: the pass runs at once.
    built.events[1]->SetPosition(nullptr, 600);
    EXPECT_EQ(TimesOf(built.events), (std::vector<std::int32_t>{kQuarter, 0}));
}

// --- the duration check --------------------------------------------------------------------------

TEST_F(MeasureTimingTest, TheCheckFlagsGapsOverlapsAndVoicesThatMissALockedBar)
{
    struct Case
    {
        const char* text;
        int numerator;
        bool error;
    };
    const Case cases[] = {
        {"v0:h@0 v0:h@100", 4, false},
        {"v0:h@0 v0:q@100", 4, true},
        {"v0:h@0 v1:h@0 v0:h@100 v1:h@100", 4, false},
        // Voice 1 held the second event back: voice 0 has a gap.
        {"v0:q@0 v1:h@0 v0:q@100 v1:q@100", 4, true},
        // One whole rest is never wrong, whatever the signature.
        {"v0:wr@0", 3, false},
        {"v0:wr@0", 5, false},
        // A lone rest in voice 0 carries the voices that ended with it.
        {"v0:q@0 v1:q@0 v0:qr@100 v0:h@200 v1:h@200", 4, false},
        // Grace events among the main events, dotted values in both voices:
        // each main event is checked with its own durations.
        {"g1v0:e@50 v0:q.@100 v1:q.@100 g2v0:s@150 v0:e@200 v1:e@200 v0:h@300 v1:h@300", 4, false},
        {"g1v0:e@50 v0:h@100 v1:h@100 g2v0:s@150 v0:q.@200 v1:q.@200 v0:e@300 v1:e@300", 4, false},
        {"v0:h.@0 g1v0:e@50 v0:h@100", 4, true},
        {"v0:q.@0 v1:q.@0 g2v0:s@50 v0:e@100 v1:e@100 v0:h@200 v1:h.@200", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 1, 1);
        pPart->GetManager()->GetSystem(0)->SetTimeSignature(nullptr, c.numerator, 4);
        CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
        BuildMeasure(pMeasure, c.text, doc.Counter());
        EXPECT_EQ(pMeasure->HasDurationError(), c.error);
    }
}

TEST_F(MeasureTimingTest, FiftyUnitsShortPassesAndFiftyOneFlags)
{
    MakeBars(1, 1, 4);
    const Built built = Build(Measure(0), "v0:w@0");
    for (const auto& [shift, error] : {std::pair{50, false}, std::pair{51, true}, std::pair{-51, true}}) {
        SCOPED_TRACE(shift);
        // Grace events before it pushed the event back by the shift.
        built.events[0]->SetGraceLeadIn(shift);
        bool bBarFlag = true;
        EXPECT_EQ(Measure(0)->CheckVoiceDurations(bBarFlag), error);
        EXPECT_FALSE(bBarFlag);
    }
}

TEST_F(MeasureTimingTest, AnUnlockedBarFlagsAllItsMeasuresThroughTheBarFlag)
{
    MakeBars(1, 2, 4);
    Bar(0)->SetParam(SYSPARAM_LOCKED, 0);
    Build(Measure(0, 0), "v0:w@0");
    Build(Measure(0, 1), "v0:h@0");
    // A flagged measure above would make the check answer true at once.
    Measure(0, 0)->SetDurationError(false);
    bool bBarFlag = false;
    EXPECT_FALSE(Measure(0, 1)->CheckVoiceDurations(bBarFlag)) << "the measure itself reports no error";
    EXPECT_TRUE(bBarFlag);
    Bar(0)->UpdateLayout();
    EXPECT_TRUE(Measure(0, 0)->HasDurationError());
    EXPECT_TRUE(Measure(0, 1)->HasDurationError());

    // With the staff above flagged, the lower one answers at once and leaves the bar flag down.
    bBarFlag = true;
    EXPECT_TRUE(Measure(0, 1)->CheckVoiceDurations(bBarFlag));
    EXPECT_FALSE(bBarFlag);
}

TEST_F(MeasureTimingTest, ABarThatTakesATimeSignatureChecksItsMeasuresAgainstIt)
{
    MakeBars(2, 1, 3);
    CTimeSignatureChunk* pSignature = Bar(0)->GetTimeSignature();
    ASSERT_NE(pSignature, nullptr);
    ASSERT_EQ(Bar(1)->GetTimeSignature(), pSignature);
    pSignature->RemoveSystem(Bar(1), false);
    ASSERT_EQ(Bar(1)->GetTimeSignature(), nullptr);
    Build(Measure(1), "v0:h@0 v0:h@100");
    EXPECT_FALSE(Measure(1)->HasDurationError()) << "without a signature the bar is as long as its music";

    pSignature->AddSystem(Bar(1), true);
    EXPECT_TRUE(Measure(1)->HasDurationError()) << "two halves overfill 3/4";
}

TEST_F(MeasureTimingTest, OssiaRepeatLastAndMultiRestMeasuresAreNotChecked)
{
    MakeBars(1, 1, 4);
    Build(Measure(0), "v0:q@0");
    EXPECT_TRUE(Measure(0)->HasDurationError());
    Measure(0)->SetRepeatLast(true);
    Measure(0)->UpdateLayout(false);
    EXPECT_FALSE(Measure(0)->HasDurationError());
    Measure(0)->SetRepeatLast(false);
    Bar(0)->SetMultiRest(3);
    Measure(0)->UpdateLayout(false);
    EXPECT_FALSE(Measure(0)->HasDurationError());
}

// --- grace events --------------------------------------------------------------------------------

TEST_F(MeasureTimingTest, AGraceChainTakesTheMainEventsPlaceAndPushesItBack)
{
    constexpr std::int32_t d = 21504 / 3; // an eighth of grace kind 2
    for (const bool bBeamed : {true, false}) {
        SCOPED_TRACE(bBeamed);
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 1, 1);
        CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
        const Built built = BuildMeasure(pMeasure, "g2v0:e@100 g2v0:e@200 v0:q@300", doc.Counter());
        TestBeam beam(++doc.Counter());
        if (bBeamed) {
            beam.Join({static_cast<TestStem*>(built.chunks[0]), static_cast<TestStem*>(built.chunks[1])});
            beam.voice = 0;
        }
        pMeasure->UpdateLayout(false);
        const std::vector<std::int32_t> expected =
            bBeamed ? std::vector<std::int32_t>{0, d, 2 * d} : std::vector<std::int32_t>{0, -1, d};
        EXPECT_EQ(TimesOf(built.events), expected);
        EXPECT_EQ(built.events[2]->GetGraceLeadIn(), bBeamed ? 2 * d : d);
        EXPECT_FALSE(pMeasure->HasDurationError()) << "the main event's lead-in is taken back for the check";
        for (CDurationChunk* pChunk : built.chunks)
            static_cast<TestStem*>(pChunk)->beam = nullptr;
    }
}

TEST_F(MeasureTimingTest, AnAcciaccaturaEndsAtItsMainEventUnlessThatIsAlreadyPushedBack)
{
    constexpr std::int32_t d = 21504 * 6 / 15; // an eighth of grace kind 1
    struct Case
    {
        const char* text;
        std::vector<std::int32_t> times;
    };
    const Case cases[] = {
        {"v0:q@0 g1v0:e@100 v0:q@200", {0, kQuarter - d, kQuarter}},
        // At time 0 it is placed as a chain instead.
        {"g1v0:e@100 v0:q@200", {0, d}},
        // An appoggiatura already pushed the main event back: it keeps -1.
        {"g2v0:e@50 g1v0:e@60 v0:q@200", {0, -1, 21504 / 3}},
        // No main event after it.
        {"v0:q@0 g1v0:e@100", {0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 1, 1);
        CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
        EXPECT_EQ(TimesOf(BuildMeasure(pMeasure, c.text, doc.Counter()).events), c.times);
    }
}

TEST_F(MeasureTimingTest, KeepingGraceTimesLeavesThemWhereTheyWere)
{
    MakeBars(1);
    const Built built = Build(Measure(0), "v0:q@0 g1v0:e@100 v0:q@200");
    built.events[1]->SetTimeOffset(777);
    Measure(0)->UpdateLayout(true);
    EXPECT_EQ(built.events[1]->GetTimeOffset(), 777);
}

// --- relayout ------------------------------------------------------------------------------------

TEST_F(MeasureTimingTest, RelayoutRipplesThroughTheFollowingMeasuresUnlessToldNot)
{
    for (const auto& [bNoNeighbours, bMidi] : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
        SCOPED_TRACE(std::to_string(bNoNeighbours) + " midi " + std::to_string(bMidi));
        TestScoreDocument doc;
        // With a MIDI part the measures' MIDI sides are refreshed on the way.
        if (bMidi)
            doc.EnableMidi();
        CPart* pPart = MakePart(doc, 1, 3);
        CSystemManager* pManager = pPart->GetManager();
        // The first event of the last measure has its high voice in slot 1:
        // its voice order is the pitch order, highest first.
        const Built built = BuildMeasure(pManager->GetSystem(2)->GetMeasure(0), "v0:q^10@0 v1:q^30@0", doc.Counter());
        CDurationChunk* pLow = built.chunks[0];
        pManager->GetSystem(0)->GetMeasure(0)->Relayout(nullptr, false, bNoNeighbours);
        EXPECT_EQ(pLow->GetVoice(), bNoNeighbours ? 0 : 1);
    }
}

TEST_F(MeasureTimingTest, RelayoutRecordsTheReorderAsOneUndoableStep)
{
    MakeBars(1);
    const Built built = Build(Measure(0), "v0:q^10@0 v1:q^30@0");
    EditTransaction& t = m_doc.Transaction();
    t.Begin(44000);
    Measure(0)->RelayoutWithoutNeighbours(&t);
    t.End();
    EXPECT_EQ(built.chunks[0]->GetVoice(), 1);
    EXPECT_EQ(built.chunks[1]->GetVoice(), 0);
    ASSERT_TRUE(m_doc.History().Undo());
    EXPECT_EQ(built.chunks[0]->GetVoice(), 0);
    EXPECT_EQ(built.chunks[1]->GetVoice(), 1);
}

TEST_F(MeasureTimingTest, AlignToGivesTheEventsThePlacesOfTheirTimesInTheOtherMeasure)
{
    MakeBars(1, 2, 4);
    Build(Measure(0, 0), "v0:q@1000 v0:q@9000 v0:h@17000");
    const Built lower = Build(Measure(0, 1), "v0:h@4000 v0:h@6000");
    Measure(0, 1)->AlignTo(nullptr, Measure(0, 0));
    EXPECT_EQ(PositionsOf(lower.events), (std::vector<std::int32_t>{1000, 17000}));
}

// --- inserts by duration code --------------------------------------------------------------------

TEST_F(MeasureTimingTest, DurationCodesGiveKindAndDots)
{
    struct Case
    {
        int code;
        int kind;
        int dots;
    };
    const Case cases[] = {
        {0, 4, 0}, {3, 4, 0}, {128, 4, 0}, {128 + 64, 4, 1}, {1024 + 512 + 256, 1, 2},
        {512, 2, 0}, {4, 9, 0}, {256 + 64, 3, 0}, {8 + 4, 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        int nKind = -1, nDots = -1;
        CMeasure::DecodeDurationCode(c.code, nKind, nDots);
        EXPECT_EQ(nKind, c.kind);
        EXPECT_EQ(nDots, c.dots);
    }
}

TEST_F(MeasureTimingTest, InsertingANoteTwiceWithTheSameCodeMakesAChord)
{
    MakeBars(1, 1, 4);
    TestStemServices services(m_doc.Counter());
    CChunk* pFirst = Measure(0)->InsertNoteAt(nullptr, 100, 0.0, 128 + 64, 0);
    ASSERT_NE(pFirst, nullptr);
    CChunk* pSecond = Measure(0)->InsertNoteAt(nullptr, 104, 0.0, 128 + 64, 0);
    ASSERT_NE(pSecond, nullptr);
    ASSERT_EQ(Measure(0)->CountVerticalEvents(), 1);
    auto* pEvent = static_cast<CVerticalEventChunk*>(Measure(0)->FindChunkByTag(EnfTag("vert")));
    auto* pStem = dynamic_cast<TestStem*>(pEvent->GetVoiceChunk(0));
    ASSERT_NE(pStem, nullptr);
    EXPECT_EQ(pStem->notes, (std::vector<CChunk*>{pFirst, pSecond}));
    EXPECT_EQ(pStem->GetDurationKind(), 4);
    EXPECT_EQ(pStem->GetDots(), 1);
    EXPECT_EQ(services.pitches, (std::vector<std::int32_t>{100, 104}));

    EXPECT_EQ(Measure(0)->InsertNoteAt(nullptr, 108, 0.0, 256, 0), nullptr) << "another value in the voice";
    EXPECT_EQ(pStem->notes.size(), 2u);
    EXPECT_NE(Measure(0)->InsertNoteAt(nullptr, 90, 0.0, 256, 1), nullptr) << "a free voice of the event";
    EXPECT_EQ(Measure(0)->CountVerticalEvents(), 1);
}

TEST_F(MeasureTimingTest, WithoutStemServicesNoNoteIsInserted)
{
    MakeBars(1);
    IMeasureStemServices* pPrevious = SetMeasureStemServices(nullptr);
    EXPECT_EQ(Measure(0)->InsertNoteAt(nullptr, 100, 0.0, 128, 0), nullptr);
    EXPECT_EQ(Measure(0)->CountVerticalEvents(), 0) << "nothing is left behind";
    SetMeasureStemServices(pPrevious);
}

TEST_F(MeasureTimingTest, RestInsertsTakeTheCodeAndRefuseAnOccupiedVoice)
{
    MakeBars(1, 1, 4);
    CRestChunk* pQuarter = Measure(0)->InsertRestAt(nullptr, 0.0, 0, 0);
    ASSERT_NE(pQuarter, nullptr);
    EXPECT_EQ(pQuarter->GetDurationKind(), 4);
    EXPECT_EQ(pQuarter->GetDots(), 0);
    EXPECT_EQ(Measure(0)->InsertRestAt(nullptr, 0.0, 256, 0), nullptr);
    CRestChunk* pDotted = Measure(0)->InsertRestAt(nullptr, 0.0, 256 + 128, 1);
    ASSERT_NE(pDotted, nullptr);
    EXPECT_EQ(pDotted->GetDurationKind(), 3);
    EXPECT_EQ(pDotted->GetDots(), 1);
    EXPECT_EQ(pDotted->GetVerticalEvent(), pQuarter->GetVerticalEvent());
}

TEST_F(MeasureTimingTest, AMeasureRestIsAWholeRestInTheMiddleOfTheBar)
{
    MakeBars(1, 1, 3);
    m_doc.Transaction().Begin(44000);
    CRestChunk* pRest = Measure(0)->InsertMeasureRest(&m_doc.Transaction());
    m_doc.Transaction().End();
    ASSERT_NE(pRest, nullptr);
    EXPECT_EQ(Measure(0)->GetWholeMeasureRest(), pRest);
    EXPECT_EQ(pRest->GetVerticalEvent()->GetPosition(), 16384);
    EXPECT_FALSE(Measure(0)->HasDurationError());
    // A second voice: no longer a whole-bar rest.
    ASSERT_NE(Measure(0)->InsertRestAt(nullptr, 0.0, 128, 1), nullptr);
    EXPECT_EQ(Measure(0)->GetWholeMeasureRest(), nullptr);
}

} // namespace measuretiming_test
