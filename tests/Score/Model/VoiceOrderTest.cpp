// Voices of a measure: the pitch-sorted default order, the candidate orders
// that fixed voices, beams, tremolos and ties allow, their cost against the
// voices sounding before, and the reference of grace events.
#include "MeasureTextBuilder.h"
#include "ScoreTestSupport.h"

#include "Score/Model/VoiceArranger.h"

#include <gtest/gtest.h>

#include <array>

using namespace bv;
using namespace measuretext;
using namespace scoretest;

namespace voiceorder_test {

using Order = std::array<int, kVoiceSlots>;

// Each test gets a fresh document with a part of one staff and two bars. Tests that loop over
// cases build a document per case instead, so that the chunks of one case cannot act as the voices
// before the next.
class VoiceOrderTest : public ::testing::Test
{
protected:
    void SetUp() override { m_pPart = MakePart(m_doc, 1, 2); }
    CMeasure* Measure(int nBar) { return m_pPart->GetManager()->GetSystem(nBar)->GetMeasure(0); }
    Built Build(CMeasure* pMeasure, const std::string& text) { return BuildMeasure(pMeasure, text, m_doc.Counter()); }

    // An order is indexed by slot and holds voice numbers: {1, 2, 0, 3} puts voice 1 in slot 0.
    // The result starts as -1, which is no voice, so a slot the arranger leaves unwritten fails
    // the caller's comparison. A refused choice is reported here but does not stop the test.
    static Order Choose(const CVerticalEventChunk* pEvent)
    {
        Order out{-1, -1, -1, -1};
        VoiceArranger arranger;
        EXPECT_TRUE(arranger.ChooseVoiceOrder(pEvent, out.data()));
        return out;
    }

    TestScoreDocument m_doc;
    CPart* m_pPart = nullptr;
};

TEST_F(VoiceOrderTest, TheFirstEventOfAMeasureTakesThePitchSortedOrder)
{
    struct Case
    {
        const char* text;
        Order order;
    };
    const Case cases[] = {
        {"v0:q^10@0 v1:q^30@0 v2:q^20@0", {1, 2, 0, 3}},
        {"v0:q^30@0 v1:q^10@0", {0, 1, 2, 3}},
        // Empty slots go behind the occupied ones.
        {"v2:q^10@0 v3:q^30@0", {3, 2, 0, 1}},
        // Equal tops: the stem pointing down goes first.
        {"v0:q^20@0 v1:q^20d@0", {1, 0, 2, 3}},
        // A fixed voice stays in its slot; the others sort around it.
        {"v0:q^10p0@0 v1:q^20@0 v2:q^30@0", {0, 2, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TestScoreDocument doc;
        CMeasure* pMeasure = MakePart(doc, 1, 1)->GetManager()->GetSystem(0)->GetMeasure(0);
        const Built built = BuildMeasure(pMeasure, c.text, doc.Counter());
        EXPECT_EQ(Choose(built.events[0]), c.order);
        Order byDefault{};
        VoiceArranger::DefaultOrder(built.events[0], byDefault.data());
        EXPECT_EQ(byDefault, c.order);
    }
}

TEST_F(VoiceOrderTest, FixedVoicesKeepTheirSlotsWhereTheReferenceWouldMoveThem)
{
    // In the free run voice 0 keeps slot 0. {0, 2, 1, 3} then differs from the pitch order in
    // slots 0 and 3, while {0, 1, 2, 3} differs in all four, so the smaller number of departures
    // decides.
    for (const bool bFixed : {true, false}) {
        SCOPED_TRACE(bFixed);
        TestScoreDocument doc;
        CMeasure* pMeasure = MakePart(doc, 1, 1)->GetManager()->GetSystem(0)->GetMeasure(0);
        const std::string fixed = bFixed ? "p" : "";
        // With bFixed the second event reads v1:q^20p1, v2:q^30p2 and so on; without it the p and
        // its digit vanish and the pitches stay. The two runs differ in nothing but the fixing.
        const Built built = BuildMeasure(pMeasure,
                                         "v0:q^10@0 v0:q^10" + fixed + (bFixed ? "0" : "") + "@100 v1:q^20" + fixed
                                             + (bFixed ? "1" : "") + "@100 v2:q^30" + fixed + (bFixed ? "2" : "")
                                             + "@100 v3:q^40" + fixed + (bFixed ? "3" : "") + "@100",
                                         doc.Counter());
        // Free: the voice nearest to the one before stays in slot 0, the
        // others keep as much of the pitch order (3, 2, 1, 0) as they can.
        EXPECT_EQ(Choose(built.events[1]), (bFixed ? Order{0, 1, 2, 3} : Order{0, 2, 1, 3}));
    }
}

TEST_F(VoiceOrderTest, AVoiceFixedToAnotherSlotMovesThereEvenBesideVoicesFixedInPlace)
{
    struct Case
    {
        const char* text;
        Order order;
    };
    // The slot after p wins over the voice number and over the voice sounding before. In the third
    // case voices 0, 1 and 3 ask for slots 0, 1 and 2, so the empty voice 2 is pushed out to slot
    // 3, giving {0, 1, 3, 2}.
    const Case cases[] = {
        {"v0:q^10@0 v1:q^10p0@100", {1, 0, 2, 3}},
        {"v0:q^10@0 v0:q^20p0@100 v2:q^10p1@100", {0, 2, 1, 3}},
        {"v0:q^10@0 v0:q^20p0@100 v1:q^10p1@100 v3:q^30p2@100", {0, 1, 3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TestScoreDocument doc;
        CMeasure* pMeasure = MakePart(doc, 1, 1)->GetManager()->GetSystem(0)->GetMeasure(0);
        const Built built = BuildMeasure(pMeasure, c.text, doc.Counter());
        EXPECT_EQ(Choose(built.events[1]), c.order);
    }
}

TEST_F(VoiceOrderTest, AContinuedBeamTremoloOrTieKeepsTheStemInItsVoice)
{
    enum Link { kBeam, kTremolo, kTie };
    // The linked stems are written in different voices, the first in voice 1 and the second in
    // voice 0. Without a link the second could stand in four slots; the link leaves it slot 1, so
    // one of the 24 orders is accepted and 23 are rejected.
    for (const Link link : {kBeam, kTremolo, kTie}) {
        SCOPED_TRACE(static_cast<int>(link));
        TestScoreDocument doc;
        TestStemServices services(doc.Counter());
        CMeasure* pMeasure = MakePart(doc, 1, 1)->GetManager()->GetSystem(0)->GetMeasure(0);
        const Built built = BuildMeasure(pMeasure, "v1:q^10@0 v0:q^10@100", doc.Counter());
        auto* pFirst = static_cast<TestStem*>(built.chunks[0]);
        auto* pSecond = static_cast<TestStem*>(built.chunks[1]);
        TestBeam group(++doc.Counter());
        group.voice = 1;
        if (link == kBeam) {
            // A beam is reached through its stems, which Join connects to it. The tremolo and the
            // tie are looked up through the stem services, so they have to be entered in the
            // service maps.
            group.Join({pFirst, pSecond});
        } else if (link == kTremolo) {
            group.InsertMember(pFirst);
            group.InsertMember(pSecond);
            services.tremolos[pFirst] = &group;
            services.tremolos[pSecond] = &group;
        } else {
            services.tiedFrom[pSecond] = pFirst;
        }
        EXPECT_EQ(Choose(built.events[1]), (Order{1, 0, 2, 3}));
        VoiceArranger arranger;
        arranger.CollectCandidates(built.events[1]);
        ASSERT_EQ(arranger.GetAccepted().size(), 1u);
        EXPECT_EQ(arranger.GetAccepted()[0]->GetEntry(1)->chunk, pSecond);
        EXPECT_EQ(arranger.GetRejected().size(), 23u);
        // The group is declared after the document and so is destroyed before it. The stems must
        // let go of it first, or they would point to a dead beam while the document is torn down.
        pFirst->beam = nullptr;
        pSecond->beam = nullptr;
    }
}

TEST_F(VoiceOrderTest, OrdersThatPlaceTheSameChunksAlikeCountOnce)
{
    const Built built = Build(Measure(0), "v0:q^10@0 v2:q^10@100");
    VoiceArranger arranger;
    arranger.CollectCandidates(built.events[1]);
    ASSERT_EQ(arranger.GetAccepted().size(), 4u) << "one chunk can stand in four places";
    EXPECT_EQ(arranger.GetRejected().size(), 20u);
    // Of the 24 orders, six put voice 2 in a given slot. The one kept is the first of its six in
    // ascending order, which places voice 2 in slots 2, 3, 1 and 0 in turn. The 20 repeats count
    // as rejected.
    const Order firstOrders[] = {{0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 1, 3}, {2, 0, 1, 3}};
    for (std::size_t i = 0; i < 4; ++i) {
        const int* pOrder = arranger.GetAccepted()[i]->GetOrder();
        EXPECT_EQ((Order{pOrder[0], pOrder[1], pOrder[2], pOrder[3]}), firstOrders[i]) << i;
    }
}

// Every candidate describes the chunks of its order as a fresh build of
// that order does, slot by slot.
TEST_F(VoiceOrderTest, EachCandidateHoldsTheEntriesOfItsOwnOrder)
{
    const Built built = Build(Measure(0), "v0:q^10@0 v1:q^30d@100 v3:h^20@100");
    VoiceArranger arranger;
    arranger.CollectCandidates(built.events[1]);
    ASSERT_EQ(arranger.GetAccepted().size() + arranger.GetRejected().size(), 24u);
    for (const auto* pList : {&arranger.GetAccepted(), &arranger.GetRejected()}) {
        for (const auto& pCandidate : *pList) {
            CVoicesStruct fresh;
            fresh.Build(built.events[1], pCandidate->GetOrder());
            EXPECT_EQ(pCandidate->GetCount(), fresh.GetCount());
            EXPECT_EQ(pCandidate->GetEvent(), built.events[1]);
            for (int k = 0; k < kVoiceSlots; ++k) {
                const bv::VoiceEntry* a = pCandidate->GetEntry(k);
                const bv::VoiceEntry* b = fresh.GetEntry(k);
                // Both sides must agree on being empty before either is dereferenced; after this
                // check a null a means that b is null too.
                ASSERT_EQ(a == nullptr, b == nullptr) << k;
                if (!a)
                    continue;
                EXPECT_EQ(a->chunk, b->chunk);
                EXPECT_EQ((std::array<int, 6>{a->top, a->bottom, a->start, a->end, a->rank, a->stemDirection}),
                          (std::array<int, 6>{b->top, b->bottom, b->start, b->end, b->rank, b->stemDirection}));
            }
        }
    }
}

// The choice is the first candidate of lowest cost that CollectCandidates
// accepts, or the default order when it accepts none.
TEST_F(VoiceOrderTest, TheChosenOrderIsTheFirstCheapestAcceptedCandidate)
{
    // The sixth text fixes two voices to slot 3, which no order can grant to both. The last one
    // fills all four voices with the same top at its second event, one stem pointing down, so
    // pitch alone does not separate them.
    const char* texts[] = {
        "v0:q^10@0 v1:q^30@0 v0:q^12@100 v1:q^28@100",
        "v0:q^10@0 v1:h^30@0 v0:q^12@100 v0:h^10@200 v1:q^30@200",
        "v0:q^30@0 v1:q^10d@0 v2:q^20@100 v3:q^40@100",
        "v0:q^10@0 v2:q^20@0 v1:q^20@100 v3:q^10@100 v0:q^30@100",
        "v0:q^10@0 v0:q^20p0@100 v2:q^10@100 v3:q^30p2@100",
        "v0:q^10@0 v1:q^10p3@100 v2:q^40p3@100",
        "v3:q^10@0 v1:q^20@0 v0:q^20@100 v2:q^20@100 v1:q^20d@100 v3:q^20@100",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        TestScoreDocument doc;
        CMeasure* pMeasure = MakePart(doc, 1, 1)->GetManager()->GetSystem(0)->GetMeasure(0);
        const Built built = BuildMeasure(pMeasure, text, doc.Counter());
        for (const CVerticalEventChunk* pEvent : built.events) {
            // Without a previous main event there is no reference to measure a cost against; the
            // default order of a first event has its own test.
            if (!pEvent->GetMeasure()->FindPreviousMainEvent(pEvent))
                continue;
            CVoicesStruct reference;
            reference.BuildFromPrevious(pEvent);
            Order expected{};
            VoiceArranger::DefaultOrder(pEvent, expected.data());
            // The copy is needed because expected is overwritten as cheaper candidates turn up,
            // while the cost must go on counting departures from the default.
            const Order byDefault = expected;
            VoiceArranger arranger;
            arranger.CollectCandidates(pEvent);
            std::int64_t nBest = 0;
            for (std::size_t i = 0; i < arranger.GetAccepted().size(); ++i) {
                const CVoicesStruct& candidate = *arranger.GetAccepted()[i];
                const std::int64_t nCost = VoiceArranger::Cost(reference, candidate, byDefault.data());
                // The strict comparison keeps the earlier of two candidates of equal cost, and the
                // test on i makes the starting 0 in nBest irrelevant. If nothing was accepted,
                // expected is still the default order.
                if (i == 0 || nCost < nBest) {
                    nBest = nCost;
                    std::copy(candidate.GetOrder(), candidate.GetOrder() + kVoiceSlots, expected.begin());
                }
            }
            EXPECT_EQ(Choose(pEvent), expected);
        }
    }
}

TEST_F(VoiceOrderTest, AGraceEventFollowsTheNextEventOfTheStaffEvenInTheNextMeasure)
{
    for (const bool bNext : {true, false}) {
        SCOPED_TRACE(bNext);
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 1, 2);
        CMeasure* pFirst = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
        CMeasure* pSecond = pPart->GetManager()->GetSystem(1)->GetMeasure(0);
        const Built grace = BuildMeasure(pFirst, "g2v0:e^10@30000 g2v1:e^40@30000", doc.Counter());
        if (bNext)
            BuildMeasure(pSecond, "v0:q^10@0 v1:q^40@0", doc.Counter());
        // The next event keeps its low voice in slot 0; without one the
        // grace event takes the pitch order.
        EXPECT_EQ(Choose(grace.events[0]), (bNext ? Order{0, 1, 2, 3} : Order{1, 0, 2, 3}));
    }
}

TEST_F(VoiceOrderTest, TheReferenceHoldsTheVoicesStillSoundingRankedByTheirEnds)
{
    // Voice 1's half still sounds at the second event; voice 0 ended first.
    const Built built = Build(Measure(0), "v0:q^10@0 v1:h^30@0 v0:q^12@100 v0:h^10@200 v1:q^30@200");
    CVoicesStruct reference;
    // The event at 200 follows chunk 2, the quarter in voice 0, and chunk 1, the half in voice 1
    // that began one event earlier. The reference therefore mixes chunks of two events, and chunk
    // 0 has given way to its successor in the same voice.
    reference.BuildFromPrevious(built.events[2]);
    ASSERT_EQ(reference.GetCount(), 2);
    EXPECT_EQ(reference.GetEntry(0)->chunk, built.chunks[2]);
    EXPECT_EQ(reference.GetEntry(1)->chunk, built.chunks[1]);
    // Ends 86016 and 86016 behind two empty entries; two voices arranged.
    EXPECT_EQ(reference.GetEntry(0)->rank, 1);
    EXPECT_EQ(reference.GetEntry(1)->rank, 1);
    // The argument changes the ranks of the same entries: with 3 they drop to 0. The cost test
    // uses this to keep rank out of its sums.
    reference.RankByEnd(3);
    EXPECT_EQ(reference.GetEntry(0)->rank, 0);
}

TEST_F(VoiceOrderTest, TheCostWeighsPitchDistanceStemDirectionRankAndDepartures)
{
    const Built built = Build(Measure(0), "v0:q^20@0 v1:q^10@0 v0:q^20@100 v1:q^10d@100 v0:q^20@200 v1:q^10@200");
    CVoicesStruct reference;
    reference.Build(built.events[0]);
    reference.RankByEnd(3);
    struct Case
    {
        const char* name;
        int event;
        Order candidate;
        Order byDefault;
        std::int64_t cost;
    };
    // Charged for a position where the reference, the candidate or both have no voice. With two
    // voices matched up, slots 2 and 3 are empty on both sides, hence the 2 * kEmpty in the sums.
    const std::int64_t kEmpty = 10000000;
    // A departure from the default costs 1, but only where the candidate has a voice. In the last
    // case slot 1 holds the empty voice 2 and adds no departure, while slot 2 holds voice 1 and
    // adds 1. Slots 1, 2 and 3 each lack a voice on at least one side, which gives 3 * kEmpty.
    const Case cases[] = {
        {"exact match", 2, {0, 1, 2, 3}, {0, 1, 2, 3}, 2 * kEmpty},
        {"exact match, departing from the default", 2, {0, 1, 2, 3}, {1, 0, 2, 3}, 2 * kEmpty + 2},
        // 10 apart on both positions: a gap of 100 each.
        {"crossed", 2, {1, 0, 2, 3}, {0, 1, 2, 3}, 2 * kEmpty + 2 * 10 * 100 + 2},
        // The stem of voice 1 points the other way.
        {"other direction", 1, {0, 1, 2, 3}, {0, 1, 2, 3}, 2 * kEmpty + 10 * 2 * 1000},
        // A reference voice without a candidate voice, and a candidate voice
        // where the reference has none (departing from the default).
        {"voices apart", 2, {0, 2, 1, 3}, {0, 1, 2, 3}, 3 * kEmpty + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVoicesStruct candidate;
        candidate.Build(built.events[static_cast<std::size_t>(c.event)], c.candidate.data());
        EXPECT_EQ(VoiceArranger::Cost(reference, candidate, c.byDefault.data()), c.cost);
    }
    // A reference voice ranked 1 adds 100,000 per position it meets.
    CVoicesStruct ranked;
    // Reference and candidate match in pitch and stem here, so beyond the two empty slots the sum
    // holds just the rank of the two occupied positions.
    ranked.Build(built.events[0]);
    ranked.RankByEnd(1);
    CVoicesStruct same;
    same.Build(built.events[2]);
    const Order identity{0, 1, 2, 3};
    EXPECT_EQ(VoiceArranger::Cost(ranked, same, identity.data()), 2 * kEmpty + 2 * 100000);
}

} // namespace voiceorder_test
