// The rest manager (merging candidates, fermatas and dots found at
// emission), the grace-note manager and the long-pedal manager.
#include "Harness.h"

#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/Managers/LocManagers.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/Part.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "support/ScopedGuiApp.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <vector>

namespace resttest {

using namespace bv;

// A recognizer with stave 0 of spacing 10 (so h = 5).
struct Spacing10
{
    // Stave 0 is set up by hand as a level stave from x 300 to 2300. Nothing is drawn, so tests
    // using this fixture exercise only the geometry rules.
    Spacing10()
    {
        staves.count = 1;
        StaveRecord& r = staves.records[0];
        r.w[kSwSpacing] = 10;
        r.w[kSwLeft] = 300;
        r.w[kSwRight] = 2300;
        r.w[kSwSampleCount] = 2;
        // Each of the two samples holds an x, the number 5 and five line positions, 100, 110, 120,
        // 130 and 140. Both ends get the same positions, so the stave has no slope.
        for (int k = 0; k < 2; ++k) {
            r.Sample(k)[0] = k == 0 ? 300 : 2300;
            r.Sample(k)[1] = 5;
            for (int l = 0; l < 5; ++l)
                r.Sample(k)[2 + l] = 100 + 10 * l;
        }
        rec.SetPage(2550, 3300, 300);
        // The recognizer is pointed at a member of this fixture, not at a heap object, so the
        // pointer must be taken back before the fixture goes away.
        rec.m_pStaveList = &staves;
    }
    ~Spacing10()
    {
        // The page is reset while the stave list is still attached; only then is the pointer
        // cleared, so the recognizer's own destruction no longer finds it.
        rec.ResetPage();
        rec.m_pStaveList = nullptr;
    }
    // Declared before the recognizer, so it is constructed first and destroyed last, and the
    // pointer set in the constructor stays valid for the recognizer's whole life.
    StaveList staves{};
    CPageRecognizer rec;
};

// Each case adds two rests to an empty manager and checks what AddRest did with the second:
// dropped it (count 1, first rectangle unchanged), merged it (count 1, first rectangle grown to
// the union) or kept it as a rest of its own (count 2).
TEST(RestManager, CandidatesMergeDropOrAddInRuleOrder)
{
    struct Item
    {
        CRect rect;
        int value;
        int label;
    };
    struct Case
    {
        const char* what;
        Item existing;
        Item candidate;
        int count;
        CRect first;
    };
    // Gaps count as in the geometry helpers: touching rectangles are 1 apart.
    const CRect wide(100, 100, 106, 105), narrow(100, 100, 105, 105);
    // The limits can be read from the numbers. Wide is 6 across, more than h = 5, so the block is
    // dropped; narrow is exactly 5, so it grows to 100..116. Sideways, 105 to 116 is a gap of 12,
    // over the spacing of 10, while 105 to 110 is 6. For stacked pieces, 120 to 124 is a gap of 5
    // and merges, but 120 to 125 is 6 and does not. Right and bottom edges are exclusive, so rests
    // meeting at 320 do not overlap.
    const Case cases[] = {
        {"net block beside a whole rest wider than h: dropped", {wide, 2, 0}, {CRect(110, 100, 116, 105), 4, 112}, 1,
         wide},
        {"net block beside a narrow whole rest: widens it", {narrow, 2, 0}, {CRect(110, 100, 116, 105), 4, 112}, 1,
         CRect(100, 100, 116, 105)},
        {"label 113 beside a half rest", {narrow, 3, 0}, {CRect(110, 102, 116, 108), 4, 113}, 1,
         CRect(100, 100, 116, 108)},
        {"net block more than a spacing away", {narrow, 2, 0}, {CRect(116, 100, 120, 105), 4, 112}, 2, narrow},
        {"net block beside a quarter rest", {narrow, 4, 0}, {CRect(110, 100, 116, 105), 5, 112}, 2, narrow},
        {"net block above the rest's rows", {narrow, 2, 0}, {CRect(110, 90, 116, 100), 4, 112}, 2, narrow},
        {"quarter-rest pieces one above the other", {CRect(200, 100, 210, 120), 4, 197},
         {CRect(202, 124, 212, 140), 4, 114}, 1, CRect(200, 100, 212, 140)},
        {"pieces too far apart", {CRect(200, 100, 210, 120), 4, 197}, {CRect(202, 125, 212, 140), 4, 198}, 2,
         CRect(200, 100, 210, 120)},
        {"second family", {CRect(200, 100, 210, 120), 5, 115}, {CRect(205, 122, 215, 140), 5, 200}, 1,
         CRect(200, 100, 215, 140)},
        {"pieces of two families", {CRect(200, 100, 210, 120), 4, 197}, {CRect(202, 122, 212, 140), 5, 199}, 2,
         CRect(200, 100, 210, 120)},
        {"overlapping rest of equal value, other label: dropped", {CRect(300, 100, 320, 140), 4, 0},
         {CRect(310, 110, 330, 150), 4, 116}, 1, CRect(300, 100, 320, 140)},
        {"overlapping rest of another value", {CRect(300, 100, 320, 140), 4, 0}, {CRect(310, 110, 330, 150), 5, 0},
         2, CRect(300, 100, 320, 140)},
        {"touching rest of equal value", {CRect(300, 100, 320, 140), 4, 0}, {CRect(320, 100, 330, 140), 4, 0}, 2,
         CRect(300, 100, 320, 140)},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, because AddRest compares a candidate with the rests already
        // held and an earlier case would change the outcome.
        Spacing10 f;
        CLocMgrRest& rests = *f.rec.m_pRests;
        rests.AddRest(0, c.existing.rect, c.existing.value, c.existing.label);
        rests.AddRest(0, c.candidate.rect, c.candidate.value, c.candidate.label);
        // This must be a fatal check: the reads of item 0 and of rest 1 below rely on the count.
        ASSERT_EQ(rests.GetCount(), c.count) << c.what;
        EXPECT_EQ(rests.GetItem(0).rect, c.first) << c.what;
        // A merge changes the rectangle but not the value: a whole rest (2) widened by a block of
        // value 4 is still a 2.
        EXPECT_EQ(rests.GetItem(0).value, c.existing.value) << c.what;
        if (c.count == 2) {
            EXPECT_EQ(rests.Rest(1)->label, c.candidate.label) << c.what;
            // A newly added rest starts with an empty fermata rectangle, which IsNearFermata does
            // not count as a fermata.
            EXPECT_EQ(rests.Rest(1)->fermata, CRect(0, 0, 0, 0)) << c.what;
        }
    }
}

TEST(RestManager, NearFermataTakesBothCornersInsideTheGrownRectangle)
{
    Spacing10 f;
    CLocMgrRest& rests = *f.rec.m_pRests;
    rests.AddRest(0, CRect(100, 100, 110, 130), 4, 0);
    EXPECT_FALSE(rests.IsNearFermata(CRect(100, 60, 110, 70))) << "no fermata yet";
    // Written straight into the record, so the test needs no emission to find a fermata. The
    // rectangle grows by the spacing (10) sideways and by h (5) up and down.
    rests.Rest(0)->fermata = CRect(100, 60, 120, 70); // grown: 90..130, 55..75
    struct Case
    {
        CRect r;
        bool near;
    };
    // The grown rectangle includes its left and top edges but not its right and bottom ones. So
    // 90,55 with 129,74 is inside, while moving one coordinate to 130, 89 or 75 puts a corner
    // outside. Overlapping the fermata is not enough.
    const Case cases[] = {
        {CRect(90, 55, 129, 74), true},
        {CRect(90, 55, 130, 74), false},
        {CRect(89, 55, 110, 70), false},
        {CRect(100, 60, 110, 75), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rests.IsNearFermata(c.r), c.near) << c.r.left << ',' << c.r.top << ',' << c.r.right << ','
                                                    << c.r.bottom;
}

// --- emission of the drawn rests of the kit's "rests" page ------------------------------

CDurationChunk* FirstChunkRightOf(CRecogPageResult& result, int x)
{
    // Looks through every voice slot of the collected events for the chunk with the smallest left
    // edge not below x. The order of the events therefore does not matter, and the result is null
    // when no chunk qualifies.
    std::vector<CVerticalEventChunk*> events;
    result.CollectVerticalEvents(0, events);
    CDurationChunk* pBest = nullptr;
    int nBest = 0;
    for (CVerticalEventChunk* pEvent : events) {
        for (int k = 0; k < kVoiceSlots; ++k) {
            CDurationChunk* pChunk = pEvent->GetVoiceChunk(k);
            // Voice slots may be empty. A chunk starting exactly at x is accepted, so callers can
            // pass a rest's own left edge and get that rest back.
            if (!pChunk || pChunk->GetRecogRect().rect.left < x)
                continue;
            // The comparison is strict, so of two chunks with the same left edge the one met first
            // is kept.
            if (!pBest || pChunk->GetRecogRect().rect.left < nBest) {
                pBest = pChunk;
                nBest = pChunk->GetRecogRect().rect.left;
            }
        }
    }
    return pBest;
}

// Loads the drawn "rests" page with the true boxes of its ink and its rests. The tests feed those
// boxes to the rest manager, emit them, and read the chunks back from the page result.
class DrawnRests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One test calls SetUp again for each of its cases, so everything from the previous run
        // has to go first. Without the clears the boxes would be appended and the size checks
        // below would fail.
        h.reset();
        ink.clear();
        rests.clear();
        h = std::make_unique<omrkit::Harness>(*omrkit::FindPage(omrkit::StandardPages(), "rests"));
        ASSERT_TRUE(h->Ok()) << h->Error();
        for (const omrkit::TruthInk& k : omrkit::TruthInkOf(h->Drawn().truth))
            ink.push_back(k.box);
        // The tests use fixed indexes into ink and rests, so a page with other counts must stop
        // here before an index points at the wrong box.
        ASSERT_EQ(ink.size(), 5u);
        for (const omrkit::TruthSymbol& s : omrkit::TruthSymbols(h->Drawn().truth))
            rests.push_back(s.box);
        ASSERT_EQ(rests.size(), 3u);
        // The dot net says "dot" on the drawn dots.
        std::vector<omrkit::TruthAnswer> answers;
        // Ink boxes 0 and 2 are the two drawn dots; the other three boxes get no dot answer.
        for (const int k : {0, 2})
            answers.push_back({noveral::NetId::DotNet, ink[std::size_t(k)], {15, 1.0f, {}}});
        h->AnswerNets(answers);
        // Puts the result on a measure before any rest is emitted into it.
        ASSERT_TRUE(h->Result().SeekMeasure(0, 0));
    }

    // Comes before the harness, so it is constructed earlier and destroyed later than the harness.
    bvtest::ScopedGuiApp app;
    std::unique_ptr<omrkit::Harness> h;
    std::vector<CRect> ink;
    std::vector<CRect> rests;
};

TEST_F(DrawnRests, DottedRestsKeepTheirDots)
{
    CLocMgrRest& mgr = *h->Rec().m_pRests;
    for (const CRect& r : rests)
        mgr.AddRest(0, r, 4, 114);
    ASSERT_EQ(mgr.GetCount(), 3);
    // AddRest only collects the rests; the chunks, with their dots, are written to the page result
    // here.
    mgr.EmitAll(h->Result(), 0);
    struct Expect
    {
        int rest;
        int dots;
    };
    // The first two rests have a drawn dot each and the third has none, so a dot given to the
    // wrong rest shows up as well as a missing one.
    for (const Expect& e : {Expect{0, 1}, Expect{1, 1}, Expect{2, 0}}) {
        CDurationChunk* pRest = FirstChunkRightOf(h->Result(), rests[std::size_t(e.rest)].left);
        ASSERT_NE(pRest, nullptr) << e.rest;
        // The search returns the nearest chunk at or right of x, so if this rest was not written a
        // later one could come back. Comparing the left edges rules that out.
        EXPECT_EQ(pRest->GetRecogRect().rect.left, rests[std::size_t(e.rest)].left) << e.rest;
        EXPECT_EQ(pRest->GetDurationKind(), 4) << e.rest;
        // The page result keeps the dot count it is handed in the chunk's
        // voice word.
        EXPECT_EQ(pRest->GetDots(), e.dots) << e.rest;
    }
}

TEST_F(DrawnRests, WithoutTheDotNetTheSecondLookFindsOneDot)
{
    // Takes away the dot answers given in SetUp, so the one dot expected below has to be found
    // without the net's help.
    h->AnswerNets({});
    CLocMgrRest& mgr = *h->Rec().m_pRests;
    mgr.AddRest(0, rests[0], 4, 114);
    mgr.EmitAll(h->Result(), 0);
    CDurationChunk* pRest = FirstChunkRightOf(h->Result(), rests[0].left);
    ASSERT_NE(pRest, nullptr);
    EXPECT_EQ(pRest->GetDots(), 1);
}

// A broken eighth rest's lower part alone (net label 200), without the
// part holding its ball, is a thin stroke such as a tie's piece: no rest.
// With its upper part (199) merged in, or found whole (115), it is one.
TEST_F(DrawnRests, ALowerPieceOfAnEighthRestAloneIsNoRest)
{
    struct Case
    {
        const char* what;
        std::vector<int> labels; // added at rests[0]: upper half, then lower
        bool bRest;
    };
    const Case cases[] = {
        {"the lower piece alone", {200}, false},
        {"both pieces", {199, 200}, true},
        {"the upper piece alone", {199}, true},
        {"the rest whole", {115}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emission changes the page result, so each case starts from a freshly loaded page;
        // otherwise a rest written by one case would still be found in the next.
        SetUp();
        CLocMgrRest& mgr = *h->Rec().m_pRests;
        const CRect r = rests[0];
        const int middle = (r.top + r.bottom) / 2;
        for (const int label : c.labels) {
            // The upper half ends at the middle row and the lower starts one row below it. Counted
            // as in the merge cases above, that is a gap of 2, close enough for labels 199 and 200
            // to join into one rest.
            const CRect piece = label == 199 ? CRect(r.left, r.top, r.right, middle)
                                : label == 200 ? CRect(r.left, middle + 1, r.right, r.bottom)
                                               : r;
            mgr.AddRest(0, piece, 5, label);
        }
        mgr.EmitAll(h->Result(), 0);
        CDurationChunk* pRest = FirstChunkRightOf(h->Result(), r.left - 1);
        // A chunk further right is not this rest, so only an exact left edge counts as found. The
        // null check comes first because nothing may have been written at all.
        EXPECT_EQ(pRest != nullptr && pRest->GetRecogRect().rect.left == r.left, c.bRest);
    }
}

// --- grace notes and long pedals ---------------------------------------------------

TEST(GraceNoteManager, ABoxCoveringHalfOfTheSmallerIsRefused)
{
    struct Case
    {
        const char* what;
        CRect candidate;
        bool added;
    };
    // The existing grace note: 100..120 x 100..120 (area 400).
    const Case cases[] = {
        {"the same box", CRect(100, 100, 120, 120), false},
        {"half covering", CRect(110, 100, 130, 120), false},
        {"a large box holding it", CRect(0, 0, 400, 400), false},
        {"less than half", CRect(111, 100, 131, 120), true},
        {"a small box half inside", CRect(118, 110, 122, 114), false},
        {"beside", CRect(120, 100, 140, 120), true},
        {"no area", CRect(105, 105, 105, 115), true},
    };
    // The overlap is measured against the smaller of the two boxes. From x 110 it is 10 x 20 = 200
    // of 400, exactly half and refused; from 111 it is 180 and accepted. The 4 x 4 box has 8 of
    // its 16 covered and is refused. The box without width covers nothing and is accepted, though
    // it lies inside.
    for (const Case& c : cases) {
        CLocMgrGraceNotes mgr(nullptr);
        ASSERT_NE(mgr.AddGraceNote(0, CRect(100, 100, 120, 120)), nullptr);
        CLocMgrGraceNotes::TGraceData* pItem = mgr.AddGraceNote(0, c.candidate);
        EXPECT_EQ(pItem != nullptr, c.added) << c.what;
        EXPECT_EQ(mgr.GetCount(), c.added ? 2 : 1) << c.what;
        if (pItem) {
            EXPECT_EQ(pItem->pStem, nullptr);
            EXPECT_EQ(pItem->words[0], 0);
            EXPECT_EQ(pItem->words[1], 0);
        }
        mgr.Clear();
    }
}

TEST(GraceNoteManager, ItemsOwnTheirStemsAndEmitTheFirstNotesPosition)
{
    bvtest::ScopedGuiApp app;
    omrkit::Harness h(*omrkit::FindPage(omrkit::StandardPages(), "stems"));
    ASSERT_TRUE(h.Ok()) << h.Error();
    CLocMgrGraceNotes& mgr = *h.Rec().m_pGraceNotes;
    // Each item takes a stem record; the reset of the page frees them
    // (a sanitizer build reports a leak otherwise).
    for (int k = 0; k < 3; ++k) {
        // The boxes are 12 wide and 100 apart, so none covers another and all three are accepted.
        CLocMgrGraceNotes::TGraceData* pItem = mgr.AddGraceNote(0, CRect(1000 + 100 * k, 330, 1012 + 100 * k, 345));
        ASSERT_NE(pItem, nullptr);
        if (k == 2)
            continue; // no stem: nothing to write
        // From here the item owns the stem, so the test must not delete it.
        pItem->pStem = new CLocStem(&h.Rec());
        // Note 0 is filled in and the count set to 1 by hand, giving the two stems one note each,
        // at positions 133 and 132.
        pItem->pStem->GetNote(0).position = 133 - k;
        pItem->pStem->m_nNotes = 1;
    }
    mgr.EmitAll(h.Result(), 0);
    std::vector<CVerticalEventChunk*> events;
    h.Result().CollectVerticalEvents(0, events);
    std::vector<int> graces;
    for (CVerticalEventChunk* pEvent : events)
        if (pEvent->GetGraceKind() != 0)
            graces.push_back(pEvent->GetVoiceChunk(0) ? pEvent->GetVoiceChunk(0)->GetDurationKind() : -1);
    EXPECT_EQ(graces.size(), 2u) << "the item without a stem writes nothing";
    // The manager belongs to the recognizer and outlives the reset, which only empties it, so the
    // reference can still be used for the count.
    h.Rec().ResetPage();
    EXPECT_EQ(mgr.GetCount(), 0);
}

TEST(LongPedalManager, ItemsKeepACopyOfTheirStepsAndWriteThem)
{
    bvtest::ScopedGuiApp app;
    omrkit::Harness h(*omrkit::FindPage(omrkit::StandardPages(), "stems"));
    ASSERT_TRUE(h.Ok()) << h.Error();
    std::vector<int> steps = {700, 900};
    h.Rec().m_pLongPedals->AddLongPedal(0, CRect(600, 450, 1200, 480), steps);
    // Emptying the caller's vector before emission shows that the item does not depend on it: a
    // manager holding a mere reference would have no steps left.
    steps.clear();
    const std::string before = h.ScoreText();
    h.Rec().m_pLongPedals->EmitAll(h.Result(), 0);
    const std::string after = h.ScoreText();
    EXPECT_NE(after, before);
    EXPECT_NE(after.find("long 1"), std::string::npos) << after;
}

} // namespace resttest

namespace resttest {

// Records the items written and the seeks made (a seek leaves a cursor
// the item then finds; the recorder clears it after each item).
class OrderRecorder : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    // A cursor of 0 or more means EmitAll has made a seek since the last reset. It is read before
    // the reset below, so the next item shows true only if another seek was made for it.
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override
    {
        const TLocMgrData& item = GetItem(i);
        written.push_back({item.key, item.rect.left, result.GetMeasureCursor(nSlot) >= 0});
        result.ResetMeasureCursor(nSlot);
    }
    struct Written
    {
        int key;
        int left;
        bool seeked;
        bool operator==(const Written& o) const { return key == o.key && left == o.left && seeked == o.seeked; }
    };
    std::vector<Written> written;
};

TEST(ManagerOrder, ByStaveThenRightToLeftWithOneSeekPerStave)
{
    bvtest::ScopedGuiApp app;
    omrkit::Harness h(*omrkit::FindPage(omrkit::StandardPages(), "piano"));
    ASSERT_TRUE(h.Ok()) << h.Error();
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> items; // key, left
        std::vector<OrderRecorder::Written> written;
    };
    // With keys 1, 1 and 2, the item at 9 comes before the one at 5 and finds the seek made for
    // stave 1. The item at 5 finds none, and key 2 brings a new seek.
    const Case cases[] = {
        {"one stave, lefts 10 50 30", {{0, 10}, {0, 50}, {0, 30}}, {{0, 50, true}, {0, 30, false}, {0, 10, false}}},
        {"staves 2 and 1", {{2, 10}, {1, 20}}, {{1, 20, true}, {2, 10, true}}},
        {"keys 1 1 2: two seeks", {{1, 5}, {1, 9}, {2, 7}}, {{1, 9, true}, {1, 5, false}, {2, 7, true}}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        OrderRecorder mgr(&h.Rec());
        for (const auto& [key, left] : c.items)
            mgr.AddItem(key, CRect(left, 0, left + 5, 5), 0);
        // Clears a cursor left by loading the page, which the first item would otherwise record as
        // a seek.
        h.Result().ResetCursor(0);
        mgr.EmitAll(h.Result(), 0);
        EXPECT_TRUE(mgr.written == c.written) << c.what;
        mgr.Clear();
    }
}

TEST(ManagerOrder, JumpsWriteSegnoAndCodaOnly)
{
    bvtest::ScopedGuiApp app;
    omrkit::Harness h(*omrkit::FindPage(omrkit::StandardPages(), "piano"));
    ASSERT_TRUE(h.Ok()) << h.Error();
    const CBarlineChunk* pEnd = h.Result().GetPart()->GetManager()->GetSystem(0)->GetEndBarline();
    ASSERT_NE(pEnd, nullptr);
    struct Case
    {
        std::uint8_t byte;
        int jumps;
    };
    // The counts add up, because all three cases write to the same end barline: 'X' adds nothing,
    // 'S' makes it 1 and 'C' makes it 2.
    for (const Case& c : {Case{'X', 0}, Case{'S', 1}, Case{'C', 2}}) {
        h.Rec().m_pJumps->AddByteItem(0, CRect(2200, 250, 2260, 290), c.byte);
        h.Rec().m_pJumps->EmitAll(h.Result(), 0);
        // Without this the 'S' item would still be in the manager and be emitted again together
        // with 'C'.
        h.Rec().m_pJumps->Clear();
        EXPECT_EQ(pEnd->GetJumpCount(), c.jumps) << c.byte;
    }
}

} // namespace resttest

namespace resttest {

TEST(RestManager, ItemsOfTheBaseAddersAreSkippedSafely)
{
    Spacing10 f;
    CLocMgrRest& rests = *f.rec.m_pRests;
    // The base adder makes a plain record without the rest fields, so Rest returns null for it and
    // callers have to check.
    rests.AddItem(0, CRect(100, 100, 110, 130), 4);
    EXPECT_EQ(rests.Rest(0), nullptr);
    // The same rectangle and value would be dropped if item 0 were a rest record; here it is added
    // as a second item.
    rests.AddRest(0, CRect(100, 100, 110, 130), 4, 0);
    EXPECT_EQ(rests.GetCount(), 2) << "only rest records merge or drop candidates";
    EXPECT_FALSE(rests.IsNearFermata(CRect(100, 100, 101, 101)));
    CLocMgrGraceNotes& graces = *f.rec.m_pGraceNotes;
    graces.AddItem(0, CRect(100, 100, 110, 130), 0);
    EXPECT_EQ(graces.Grace(0), nullptr);
    // Grace notes differ from rests here: the covering test needs only the rectangle, so even a
    // plain item blocks a new grace note on the same spot.
    EXPECT_EQ(graces.AddGraceNote(0, CRect(100, 100, 110, 130)), nullptr) << "still covered";
}

} // namespace resttest
