// The page recognizer's locator part: stave slots and their reset, the
// page-geometry helpers, stave objects and stem records, the manager base
// with its sort and emission, and the occupancy queries.
#include "Recognition/PageRecognizer/PageRecognizer.h"

#include "AsciiPage.h"
#include "Kit.h"
#include "ScopedRecogSettings.h"
#include "support/ScopedGuiApp.h"

#include <QJsonArray>
#include <QJsonObject>

#include "Mac/MacMFC/SettingsServices.h"
#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace loctest {

using namespace bv;

using recogtest::ScopedSettings;

// Five-line staves from x 300 to 2300, spacing 10, tops as given; pairs of
// staves form systems when bPairs.
StaveList MakeStaves(const std::vector<int>& tops, bool bPairs = false)
{
    // Value-initialised, so any word not set below reads as zero; that includes the system and
    // closing words when bPairs is false.
    StaveList list{};
    list.count = static_cast<int>(tops.size());
    for (std::size_t i = 0; i < tops.size(); ++i) {
        StaveRecord& r = list.records[i];
        // Even entries open a pair and odd ones close it, so tops should come in even number when
        // bPairs is set.
        if (bPairs) {
            r.w[kSwSystem] = i % 2 == 0 ? 4 : 0;
            r.w[kSwClosing] = i % 2 == 0 ? 4 : 8;
        }
        r.w[kSwSpacing] = 10;
        r.w[kSwColumnBlack] = 10;
        r.w[kSwLeft] = 300;
        r.w[kSwRight] = 2300;
        r.w[kSwSampleCount] = 2;
        // Two samples, at the left and right ends, carry the same five rows, which makes each
        // stave level. The layout is x, line count, then the rows: a top of 100 gives 100, 110,
        // 120, 130, 140.
        for (int k = 0; k < 2; ++k) {
            std::int32_t* p = r.Sample(k);
            p[0] = k == 0 ? 300 : 2300;
            p[1] = 5;
            for (int l = 0; l < 5; ++l)
                p[2 + l] = tops[i] + l * 10;
        }
    }
    return list;
}

// A recognizer over a 2550 x 3300 page at 300 dpi with the given staves,
// their stave objects created and their parameters set.
struct RecognizerFixture
{
    explicit RecognizerFixture(const std::vector<int>& tops = {}, bool bPairs = false)
        : staves(MakeStaves(tops, bPairs))
    {
        // The page size has to be set before the loop, because Params().Init is handed
        // rec.m_pPageInfo.
        rec.SetPage(2550, 3300, 300);
        rec.m_pStaveList = &staves;
        // GetStave creates the stave object on first use, so this loop both fills the slots and
        // sets their parameters.
        for (int i = 0; i < staves.count; ++i)
            rec.GetStave(i).Params().Init(&staves.records[i], rec.m_pPageInfo, 12, 14, 0);
    }
    ~RecognizerFixture()
    {
        // The page is reset while the stave list is still attached; only then is the pointer to
        // the fixture's own member dropped.
        rec.ResetPage();
        rec.m_pStaveList = nullptr;
    }

    // Declared before rec, so it is built first and destroyed last: rec keeps a raw pointer to it.
    StaveList staves;
    CPageRecognizer rec;
};

// Sets only the stem's own box, 3 wide and from row 100 to 160. Tests that need search boxes,
// heads or notes fill those in themselves.
CLocStem StemWithLeft(int left)
{
    CLocStem stem;
    stem.m_stemRect = CRect(left, 100, left + 3, 160);
    return stem;
}

// --- recognizer context ------------------------------------------------------------

TEST(PageRecognizerContext, StaveSlotsAndTheirIndexErrors)
{
    CPageRecognizer rec;
    // StavePtr only looks: slot 5 is a valid index but yields null, and asking does not create a
    // stave, so the count stays 0.
    EXPECT_EQ(rec.StavePtr(5), nullptr);
    EXPECT_EQ(rec.StaveCount(), 0);
    // The nested blocks check the exception's type. If CLocExc_BadNumStave derived from CLocExc,
    // the inner handler would take it and fail the test; code that catches CLocExc to skip one bad
    // item must let index errors through.
    try {
        try {
            rec.GetStave(64);
            FAIL() << "no exception";
        } catch (const CLocExc&) {
            FAIL() << "an index error is not an item failure";
        }
    } catch (const CLocExc_BadNumStave& e) {
        EXPECT_EQ(e.index, 64);
    }
    EXPECT_THROW(rec.StavePtr(-1), CLocExc_BadNumStave);
    // Unlike StavePtr, StemAt cannot answer for an empty slot with null, so it throws the same
    // exception as for a bad index.
    EXPECT_THROW(rec.StemAt(3, 0), CLocExc_BadNumStave) << "an empty slot";
    EXPECT_THROW(rec.StaveFactors(64), CLocExc_BadNumStave);

    // Slot 2 is left empty on purpose, to tell the two counts below apart.
    rec.GetStave(0);
    rec.GetStave(1);
    rec.GetStave(3);
    EXPECT_EQ(rec.StaveCount(), 2) << "consecutive filled slots only";
    // This counter goes up with each created slot, gap or not: 0, 1 and 3 make three.
    EXPECT_EQ(rec.m_nStaveCount, 3);
    EXPECT_EQ(&rec.GetStave(1), rec.StavePtr(1)) << "created once";
    EXPECT_EQ(rec.StaveOfParams(&rec.GetStave(1).Params()), rec.StavePtr(1));
    // A stem record can be read before any stem is added; index 255 gives a default record that
    // has not been emitted.
    EXPECT_EQ(rec.StemAt(1, 255).m_nEmitted, 0);
}

TEST(PageRecognizerContext, ResetPageEmptiesEverythingForTheNextPage)
{
    CPageRecognizer rec;
    // AddStemSorted takes a non-const reference because it marks its source, so a plain temporary
    // will not bind. The dereferenced heap copy is an lvalue that lives until the end of the
    // statement.
    rec.GetStave(0).AddStemSorted(*std::make_unique<CLocStem>(StemWithLeft(10)));
    rec.GetStave(1);
    // Gives slot 1 factors other than the default, so the check for (1, 1) after the reset proves
    // something.
    rec.SetStaveFactors(1, 0, 2);
    const CRect r(10, 10, 20, 20);
    for (int k = 0; k < CPageRecognizer::kManagers; ++k)
        rec.Manager(k)->AddItem(0, r, 1);
    rec.m_pPedalPed->AddItem(0, r, 0);
    rec.m_pPedalStar->AddItem(0, r, 0);
    for (auto& pSymbol : rec.m_dynamics)
        pSymbol->AddItem(0, r, 0);

    rec.ResetPage();
    EXPECT_EQ(rec.StaveCount(), 0);
    EXPECT_EQ(rec.m_nStaveCount, 0);
    // Runs over all slots, not just the two used, so a leftover object or factor pair anywhere
    // would show.
    for (int i = 0; i < kStaveSlots; ++i) {
        EXPECT_EQ(rec.StavePtr(i), nullptr);
        EXPECT_EQ(rec.StaveFactors(i), std::make_pair(1, 1)) << i;
    }
    for (int k = 0; k < CPageRecognizer::kManagers; ++k)
        EXPECT_EQ(rec.Manager(k)->GetCount(), 0) << k;
    EXPECT_EQ(rec.m_pPedalPed->GetCount() + rec.m_pPedalStar->GetCount(), 0);
    for (auto& pSymbol : rec.m_dynamics)
        EXPECT_EQ(pSymbol->GetCount(), 0);
    EXPECT_EQ(rec.m_pSnapshot, nullptr);
}

TEST(PageRecognizerContext, PageRectangles)
{
    CPageRecognizer rec;
    rec.SetPage(100, 80, 300);
    struct Case
    {
        int x, y, w, h;
        int ex, ey, ew, eh;
    };
    // Input first, then the expected result. In the second row 90 + 30 passes the page width 100,
    // leaving 100 - 90 = 10, and 70 + 20 passes the height 80, leaving 10. When nothing remains,
    // or the width was zero to begin with, the position is zeroed along with the size.
    const Case cases[] = {
        {-10, 5, 30, 20, 0, 5, 30, 20},  // the part left of the page is not taken off the width
        {90, 70, 30, 20, 90, 70, 10, 10}, // cut at the right and bottom edges
        {120, 5, 30, 20, 0, 0, 0, 0},     // wholly right of the page
        {10, 10, 0, 5, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Working copies, because ClipRectToPage changes its arguments in place.
        int x = c.x, y = c.y, w = c.w, h = c.h;
        rec.ClipRectToPage(x, y, w, h);
        EXPECT_EQ(std::make_tuple(x, y, w, h), std::make_tuple(c.ex, c.ey, c.ew, c.eh)) << c.x << ' ' << c.y;
    }
    // The arguments are left, top, width and height: 0 + 100 just fits a width of 100, while 1 +
    // 100 does not. An empty rectangle is never in the page.
    EXPECT_TRUE(rec.IsRectInPage(0, 0, 100, 80));
    EXPECT_FALSE(rec.IsRectInPage(1, 0, 100, 80)) << "right column equal to the width";
    EXPECT_FALSE(rec.IsRectInPage(0, 0, 0, 10));
    // This form moves edges, not sizes, so here the part left of and above the page is really cut
    // away: -5 becomes 0, 120 becomes 100 and 90 becomes 80.
    CRect r(-5, -5, 120, 90);
    rec.ClipCRectToPage(r);
    EXPECT_EQ(r, CRect(0, 0, 100, 80));
    CRect outside(110, 10, 130, 20);
    rec.ClipCRectToPage(outside);
    EXPECT_EQ(outside, CRect(0, 0, 0, 0));
}

TEST(PageRecognizerContext, NearestStaveAndTheGapBelow)
{
    RecognizerFixture f({100, 200, 300});
    // Centres 120, 220, 320: 170 lies midway between the first two.
    int nIndex = -1;
    EXPECT_EQ(f.rec.NearestStave(CRect(0, 160, 10, 180), &nIndex), f.rec.StavePtr(1));
    EXPECT_EQ(nIndex, 1) << "equal distances go on to the lower stave";
    EXPECT_EQ(f.rec.NearestStave(CRect(0, 0, 10, 10), &nIndex), f.rec.StavePtr(0));
    EXPECT_EQ(f.rec.NearestStave(CRect(0, 900, 10, 910), &nIndex), f.rec.StavePtr(2));
    EXPECT_EQ(nIndex, 2);
    // The gap is midway between this stave's bottom line, 140, and the next one's top line, 200,
    // so 170. The last stave has no neighbour and gets the last row of the page, 3299.
    EXPECT_EQ(f.rec.GapBelowStave(0, 1000), (140 + 200) / 2);
    EXPECT_EQ(f.rec.GapBelowStave(2, 1000), 3300 - 1);
    EXPECT_THROW(f.rec.GapBelowStave(64, 0), CLocExc_BadNumStave);

    int indices[kStaveSlots];
    // The rectangle covers rows 130 to 210, reaching the bottom line of stave 0 at 140 and the top
    // line of stave 1 at 200, but not stave 2 at 300. The indices come back from the top of the
    // page down.
    EXPECT_EQ(f.rec.StavesCrossingRect(RectXYWH(1000, 130, 10, 80), indices), 2);
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[1], 1);

    // With no staves the search returns null, so callers must check; the index argument may be
    // left out.
    CPageRecognizer empty;
    EXPECT_EQ(empty.NearestStave(CRect(0, 0, 1, 1)), nullptr);
}

// --- stave objects and stem records ------------------------------------------------

TEST(LocStave, StemsStayRightToLeftAndIndexesAreChecked)
{
    CPageRecognizer rec;
    CLocStave& stave = rec.GetStave(0);
    // Neither ascending nor descending, so the order checked below must come from the sorting.
    std::vector<CLocStem> sources = {StemWithLeft(10), StemWithLeft(30), StemWithLeft(20)};
    // Taken by reference: a loop over copies would leave the mark checked on sources[1] on a copy.
    for (CLocStem& stem : sources)
        stave.AddStemSorted(stem);
    ASSERT_EQ(stave.StemCount(), 3);
    EXPECT_EQ(stave.GetStem(0).m_stemRect.left, 30);
    EXPECT_EQ(stave.GetStem(1).m_stemRect.left, 20);
    EXPECT_EQ(stave.GetStem(2).m_stemRect.left, 10);
    EXPECT_EQ(stave.GetStem(0).m_nTaken, 1);
    EXPECT_EQ(sources[1].m_nTaken, 1) << "the source is marked too";

    // Reading is bounded by the record array, not by the stem count, so 255 is accepted with only
    // three stems present.
    EXPECT_NO_THROW(stave.GetStem(255));
    try {
        stave.GetStem(256);
        FAIL();
    } catch (const CLocExc_BadNumStem& e) {
        EXPECT_EQ(e.index, 256);
    }
    // Changes are bounded by the count. With three stems, index 3 has nothing to remove, and an
    // insert may go no further than index 3, the end of the list.
    EXPECT_THROW(stave.RemoveStemAt(3), CLocExc_BadNumStem);
    EXPECT_THROW(stave.InsertStemAt(4, StemWithLeft(5)), CLocExc_BadNumStem);

    // InsertStemAt puts the stem where it is told and does not sort, so keeping the order is up to
    // the caller. 30, 20, 10 becomes 30, 25, 20, 10, and removing the first leaves 25, 20, 10 with
    // record 3 freed.
    stave.InsertStemAt(1, StemWithLeft(25));
    stave.RemoveStemAt(0);
    ASSERT_EQ(stave.StemCount(), 3);
    EXPECT_EQ(stave.GetStem(0).m_stemRect.left, 25);
    EXPECT_EQ(stave.GetStem(3).m_stemRect, CRect(0, 0, 0, 0)) << "the freed record is cleared";
}

TEST(LocStave, AFullStaveRefusesMoreStems)
{
    CPageRecognizer rec;
    CLocStave& stave = rec.GetStave(0);
    // The left edges fall from 1000, so each stem belongs at the end. The 255 that fit run down to
    // 746; the rest are dropped without an exception.
    for (int i = 0; i < 300; ++i) {
        CLocStem stem = StemWithLeft(1000 - i);
        stave.AddStemSorted(stem);
    }
    EXPECT_EQ(stave.StemCount(), 255) << "sorted adding stops at 255";
    // Inserting by index can still use the last record, which sorted adding leaves free.
    stave.InsertStemAt(255, StemWithLeft(1));
    ASSERT_EQ(stave.StemCount(), 256);
    // A copy, not a reference: comparing a reference with the same record later would pass even if
    // the record had been overwritten.
    const CLocStem last = stave.GetStem(255);
    // The refusal must come before any record is shifted, otherwise the last stem would be lost
    // although the insert failed.
    EXPECT_THROW(stave.InsertStemAt(0, StemWithLeft(2000)), CLocExc_BadNumStem);
    EXPECT_EQ(stave.StemCount(), 256);
    EXPECT_EQ(stave.GetStem(0).m_stemRect.left, 1000) << "nothing moved";
    EXPECT_EQ(stave.GetStem(255).m_stemRect, last.m_stemRect);
}

TEST(LocStave, CopiedStemsKeepTheirOwnNoteOrder)
{
    CLocStem stem;
    stem.m_notes[0].position = 130;
    stem.m_notes[1].position = 134;
    stem.m_nNotes = 2;
    // The order is the reverse of the array, so a copy that merely rebuilt the pointers in array
    // order would fail.
    stem.m_pOrdered[0] = &stem.m_notes[1];
    stem.m_pOrdered[1] = &stem.m_notes[0];
    const CLocStem copy(stem);
    // m_pOrdered points into the stem's own m_notes. A copy has to aim its pointers at its own
    // array, since a plain memberwise copy would point at the source's notes and dangle once the
    // source is gone.
    EXPECT_EQ(copy.m_pOrdered[0], &copy.m_notes[1]);
    EXPECT_EQ(copy.m_pOrdered[1], &copy.m_notes[0]);
    EXPECT_EQ(copy.m_pOrdered[2], nullptr);
    try {
        try {
            // As with stave and stem numbers, a bad note index throws a type that a CLocExc
            // handler does not catch.
            stem.GetNote(16);
        } catch (const CLocExc&) {
            FAIL();
        }
    } catch (const CLocExc_BadNumNote& e) {
        EXPECT_EQ(e.index, 16);
    }
}

TEST(LocStave, RectanglesAgainstTheLines)
{
    RecognizerFixture f({100});
    const CLocStave& stave = *f.rec.StavePtr(0);
    EXPECT_FALSE(stave.CrossesRect(RectXYWH(1000, 50, 20, 40))) << "wholly above the top line";
    EXPECT_TRUE(stave.CrossesRect(RectXYWH(1000, 130, 20, 40))) << "straddles the bottom line";
    EXPECT_FALSE(stave.CrossesRect(RectXYWH(2301, 110, 20, 10))) << "right of the stave";
    // The rectangle starts left of the stave but ends at 310, past the left edge at 300, so a
    // partial overlap in x is enough.
    EXPECT_TRUE(stave.CrossesRect(RectXYWH(290, 110, 20, 10)));
    // The CPoint is used as a pair of rows, x for the top line and y for the bottom line, not as a
    // position.
    EXPECT_EQ(stave.LineSpanAt(1000), CPoint(100, 140));
    // A margin of 2 widens the lines' rows 100 to 140 to 98 to 142; a top at 97 is one row too
    // high.
    EXPECT_TRUE(stave.IsRectWithinLines(CRect(1000, 98, 1010, 142), 2));
    EXPECT_FALSE(stave.IsRectWithinLines(CRect(1000, 97, 1010, 142), 2));
    EXPECT_EQ(stave.GapToLines(RectXYWH(1000, 110, 10, 10)), 0);
    EXPECT_GT(stave.GapToLines(RectXYWH(1000, 170, 10, 10)), 0);
}

TEST(LocStave, FindNoteNearLooksRightOfThePoint)
{
    RecognizerFixture f({100});
    CLocStave& stave = f.rec.GetStave(0);
    CLocStem stem = StemWithLeft(1010);
    // The query at x 995 lies 5 left of this box, within one spacing of 10; the one at x 960 lies
    // 40 left of it.
    stem.m_noteSearchRect = CRect(1000, 100, 1020, 160);
    // The middle line (y 120) is position 4, code 132.
    stem.m_notes[0].position = 132;
    stem.m_nNotes = 1;
    stave.AddStemSorted(stem);
    // The result points into the stave's stored copy of the stem, not into the local one, so it is
    // good only while that record stays in place.
    EXPECT_EQ(stave.FindNoteNear(995, 120), &stave.GetStem(0).m_notes[0]);
    EXPECT_EQ(stave.FindNoteNear(995, 130), nullptr) << "another position";
    EXPECT_EQ(stave.FindNoteNear(960, 120), nullptr) << "three spacings or more away";
}

// --- manager base and emission -----------------------------------------------------

// A page result holding two systems of two staves (page staves 0..3).
struct PageFixture
{
    PageFixture()
    {
        // Set up from the outside in: the score, then the result that writes to it, a part, a
        // page, and last the systems on that page.
        score.UseOwnIdCounter(0);
        result = std::make_unique<CRecogPageResult>(&score, nullptr);
        result->StartPart();
        PageFormat format;
        format.SetSizeFromPixels(2550, 3300, 300);
        result->StartPage(CString(), 1, format, 300);
        // The pairing puts page staves 0 and 1 in system 0, and 2 and 3 in system 1.
        result->AddSystems(MakeStaves({400, 600, 1000, 1200}, true));
    }
    ScopedSettings settings;
    // Declared before result, which holds a pointer to it, so the score is destroyed after the
    // result.
    CScore score;
    std::unique_ptr<CRecogPageResult> result;
};

// Records each emitted item with the cursor it found, then clears the
// cursor: an item written without a seek before it sees -1.
class RecordingMgr : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override
    {
        const TLocMgrData& item = GetItem(i);
        // With two staves to a system, the two cursors combine into the page stave number: system
        // 1 and measure cursor 0 give 2. A negative measure cursor means that no seek has been
        // made since the last reset.
        const int nCursor = result.GetMeasureCursor(nSlot) < 0
                                ? -1
                                : result.GetSystemCursor(nSlot) * 2 + result.GetMeasureCursor(nSlot);
        emitted.emplace_back(item.key, item.rect.left, nCursor);
        // Real managers leave the cursor alone; clearing it here exposes whether EmitAll seeks
        // again before the next item.
        result.ResetMeasureCursor(nSlot);
    }
    std::vector<std::tuple<int, int, int>> emitted;
};

TEST(LocMgr, EmissionSortsByStaveThenRightToLeftAndSeeksOncePerStave)
{
    PageFixture page;
    RecordingMgr mgr(nullptr);
    // Added out of stave order, so the emitted order must come from the sort inside EmitAll.
    mgr.AddItem(2, CRect(10, 0, 20, 10), 0);
    mgr.AddItem(1, CRect(50, 0, 60, 10), 0);
    mgr.AddItem(1, CRect(20, 0, 30, 10), 0);
    mgr.EmitAll(*page.result, 0);
    // Each entry is stave, left edge, cursor. The first item of stave 1 sees cursor 1; the second
    // sees -1, because no new seek was made for the same stave; stave 2 brings a new seek and
    // cursor 2.
    const std::vector<std::tuple<int, int, int>> expected = {{1, 50, 1}, {1, 20, -1}, {2, 10, 2}};
    EXPECT_EQ(mgr.emitted, expected);
    mgr.Clear();

    RecordingMgr empty(nullptr);
    // Stave 3 is the second stave of system 1, so the measure cursor reads 1, and EmitAll on an
    // empty manager must leave it there.
    page.result->SeekMeasure(0, 3);
    empty.EmitAll(*page.result, 0);
    EXPECT_TRUE(empty.emitted.empty());
    EXPECT_EQ(page.result->GetMeasureCursor(0), 1) << "an empty manager seeks nothing";
}

TEST(LocMgr, AnItemOfAStaveThePageDoesNotHaveIsNotWritten)
{
    PageFixture page;
    RecordingMgr mgr(nullptr);
    mgr.AddItem(0, CRect(10, 0, 20, 10), 0);
    // The page has staves 0 to 3. Two items are given for stave 9, so that both the one that
    // triggers the seek and the one that follows it must be skipped.
    mgr.AddItem(9, CRect(50, 0, 60, 10), 0);
    mgr.AddItem(9, CRect(40, 0, 60, 10), 0);
    mgr.EmitAll(*page.result, 0);
    ASSERT_EQ(mgr.emitted.size(), 1u);
    EXPECT_EQ(std::get<0>(mgr.emitted[0]), 0);
    mgr.Clear();
}

TEST(LocMgr, ItemAccessOverlapAndRemoval)
{
    CLocMgr mgr(nullptr);
    EXPECT_EQ(mgr.MaxOverlap(RectXYWH(0, 0, 10, 10)), 0);
    // The areas are 10 x 20 = 200 and 10 x 10 = 100. MaxOverlap reports the largest single
    // overlap, so a query covering both gives 200, not 300.
    mgr.AddItem(0, CRect(10, 10, 20, 30), 5);
    mgr.AddByteItem(1, CRect(100, 10, 110, 20), 'S');
    EXPECT_EQ(mgr.GetItem(1).value, 'S');
    EXPECT_EQ(mgr.MaxOverlap(RectXYWH(0, 0, 5, 5)), 0);
    EXPECT_EQ(mgr.MaxOverlap(RectXYWH(0, 0, 200, 200)), 200) << "the larger item's area";
    // The share is taken of the query's area. Against an overlap of 200, a height of 28 gives 200
    // / 280, about 714 per mille, and passes 700; a height of 29 gives 200 / 290, about 689, and
    // fails.
    EXPECT_TRUE(mgr.OverlapsPerMille(RectXYWH(10, 10, 10, 28), 700));
    EXPECT_FALSE(mgr.OverlapsPerMille(RectXYWH(10, 10, 10, 29), 700));
    // An empty query is refused even with a threshold of 0, where a share of nothing would
    // otherwise have to be worked out.
    EXPECT_FALSE(mgr.OverlapsPerMille(RectXYWH(10, 10, 0, 20), 0)) << "zero width";
    try {
        try {
            mgr.GetItem(-1);
        } catch (const CLocExc&) {
            FAIL();
        }
    } catch (const CLocExc_BadNum& e) {
        EXPECT_EQ(e.index, -1);
    }
    // The query's top left corner is the first item's bottom right corner. FindTouching returns
    // the item's index and overwrites r with the item's rectangle.
    CRect r(20, 30, 25, 35);
    EXPECT_EQ(mgr.FindTouching(r), 0) << "a shared corner touches";
    EXPECT_EQ(r, CRect(10, 10, 20, 30));
    // RemoveItemAt takes the item out of the list without deleting it, so ownership is taken here
    // first; after the removal index 0 means another item.
    std::unique_ptr<CLocMgr::TLocMgrData> pTaken(&mgr.GetItem(0));
    mgr.RemoveItemAt(0);
    ASSERT_EQ(mgr.GetCount(), 1);
    EXPECT_EQ(mgr.GetItem(0).key, 1);
    // The remaining item has moved down to index 0, so index 1 is now out of range.
    EXPECT_THROW(mgr.RemoveItemAt(1), CLocExc_BadNum);
    mgr.Clear();
}

TEST(LocManagers, FingeringsNeedThreeFrequentDigits)
{
    struct Case
    {
        std::vector<int> digits;
        bool bKept;
    };
    // In the first row 1, 2 and 4 each occur three times, and that keeps the whole set, rarer
    // digits included. In the second only 1 and 2 do so among the fingers, and the three zeros do
    // not help. In the third 6, 7 and 8 are frequent but do not count.
    const Case cases[] = {
        {{1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4}, true},
        {{1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 0, 0, 0}, false},
        {{6, 6, 6, 7, 7, 7, 8, 8, 8}, false},
    };
    for (const Case& c : cases) {
        CLocMgrFingering mgr(nullptr);
        for (int d : c.digits)
            mgr.AddItem(0, CRect(0, 0, 10, 10), d);
        // Sort also makes the decision: it either leaves all the items or empties the manager, so
        // the count must not be relied on before it has run.
        mgr.Sort();
        EXPECT_EQ(mgr.GetCount(), c.bKept ? int(c.digits.size()) : 0);
        mgr.Clear();
    }
}

TEST(LocManagers, TextEngineOverlapQuestions)
{
    CPageRecognizer rec;
    // The text engine sees the recognizer through this const interface, whose questions accept
    // temporaries and only answer yes or no.
    const IOcrPageRecognizer& ocr = rec;
    rec.m_pPedalStar->AddItem(0, CRect(100, 100, 120, 120), 0);
    rec.m_dynamics[kDynP]->AddItem(0, CRect(200, 100, 220, 120), 0);
    // Placed only to show that an fp item is not among the dynamics looked at.
    rec.m_dynamics[kDynFP]->AddItem(0, CRect(300, 100, 320, 120), 0);
    rec.m_pTrills->AddTrill(0, CRect(400, 100, 420, 120));
    rec.m_pFingerings->AddItem(0, CRect(500, 100, 600, 110), 1);

    EXPECT_TRUE(ocr.OverlapsDynamicOrPedal(CRect(115, 115, 130, 130)));
    EXPECT_TRUE(ocr.OverlapsDynamicOrPedal(CRect(220, 120, 230, 130))) << "a shared corner counts";
    EXPECT_FALSE(ocr.OverlapsDynamicOrPedal(CRect(300, 100, 320, 120))) << "fp is not asked";
    EXPECT_FALSE(ocr.OverlapsDynamicOrPedal(CRect(0, 0, 50, 50)));
    // Asked on the recognizer itself with a variable, the question also overwrites its argument
    // with the rectangle of the item that was hit.
    CRect hit(210, 90, 230, 105);
    EXPECT_TRUE(rec.OverlapsDynamicOrPedal(hit));
    EXPECT_EQ(hit, CRect(200, 100, 220, 120)) << "the item's rectangle is handed back";

    // Column 419 and row 119 are the last ones inside the trill, so this shares a single pixel.
    // Trills need real intersection, where dynamics and pedals are content with touching.
    EXPECT_TRUE(ocr.OverlapsTrill(CRect(419, 119, 430, 130)));
    EXPECT_FALSE(ocr.OverlapsTrill(CRect(420, 100, 430, 120))) << "sharing an edge is no overlap";
    // The share is of the fingering's area, 100 x 10 = 1000: the query covers 600 of it here and
    // 590 below. Both queries lie wholly inside the item, so a share of the query would be 100 per
    // cent each time.
    EXPECT_TRUE(ocr.OverlapsFingering(CRect(500, 100, 560, 110))) << "60 per cent";
    EXPECT_FALSE(ocr.OverlapsFingering(CRect(500, 100, 559, 110))) << "59 per cent";
    EXPECT_FALSE(ocr.OverlapsOctaveLine(CRect(0, 0, 3000, 3000)));
    rec.ResetPage();
}

TEST(Occupancy, TouchingAgainstIntersection)
{
    CPageRecognizer rec;
    // The clef and the long pedal get the same box, so the same query shows the two kinds of test
    // giving different answers.
    rec.m_pClefs->AddItem(0, CRect(100, 100, 120, 160), 1);
    rec.m_pLongPedals->AddItem(0, CRect(100, 100, 120, 160), 0);
    rec.m_pTimeSigns->AddItem(0, CRect(200, 100, 220, 160), 0);
    rec.m_pGuitar->AddItem(0, CRect(300, 100, 320, 160), 0);
    CRect r(120, 110, 130, 120);
    EXPECT_TRUE(rec.HitsClef(r)) << "sharing the right edge touches";
    EXPECT_EQ(r, CRect(100, 100, 120, 160));
    EXPECT_FALSE(rec.HitsLongPedal(CRect(120, 110, 130, 120))) << "but does not intersect";
    EXPECT_TRUE(rec.HitsLongPedal(CRect(119, 110, 130, 120)));
    // Ends at column 199, one short of the item's left edge at 200.
    CRect t(150, 150, 199, 170);
    EXPECT_FALSE(rec.HitsTimeSignature(t));
    // Guitar items are raised by a sixth of their height (10 px).
    CRect above(305, 80, 315, 90);
    // The item's height is 60, so it is raised by 10 and its top counts as row 90. A query ending
    // at 90 touches it, one ending at 89 does not.
    EXPECT_TRUE(rec.HitsGuitarItem(above));
    CRect higher(305, 80, 315, 89);
    EXPECT_FALSE(rec.HitsGuitarItem(higher));
    CRect below(305, 170, 315, 180);
    EXPECT_FALSE(rec.HitsGuitarItem(below)) << "an item above the query is passed over";
    // No stems or rests were added, so even a query larger than the page finds nothing.
    EXPECT_FALSE(rec.HitsStemOrRest(CRect(0, 0, 3000, 3000)));
    rec.ResetPage();
}

// A stem occupies its bounds (stem, heads, dots...), a rest its item's box;
// both are intersection tests, on every stave.
TEST(Occupancy, StemsAndRestsOccupyTheirBoxes)
{
    RecognizerFixture f({100, 400});
    CLocStem stem = StemWithLeft(1010);
    // This box is what counts as occupied. It is wider than the stem at 1010 to 1013, so a query
    // at 985 to 992 hits although it misses the stem itself.
    stem.m_searchRect = CRect(990, 100, 1013, 170);
    // The stem goes into the second slot although its rows lie by the first stave: the search has
    // to go through each stave's list and not pick one by position.
    f.rec.GetStave(1).AddStemSorted(stem);
    f.rec.m_pRests->AddRest(0, CRect(1500, 110, 1520, 150), 4, 0);
    struct Case
    {
        const char* what;
        CRect r;
        bool hits;
    };
    // Right and bottom edges are exclusive: a query ending at 990 or starting at row 170 only
    // meets the edge of the bounds and is no hit.
    const Case cases[] = {
        {"over the stem of the second stave", CRect(1005, 150, 1011, 155), true},
        {"over a head left of the stem", CRect(985, 165, 992, 180), true},
        {"sharing the bounds' left edge", CRect(980, 120, 990, 130), false},
        {"below the bounds", CRect(995, 170, 1000, 180), false},
        {"over the rest", CRect(1515, 140, 1530, 160), true},
        {"sharing the rest's right edge", CRect(1520, 120, 1530, 130), false},
        {"between them", CRect(1100, 100, 1400, 200), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.rec.HitsStemOrRest(c.r), c.hits) << c.what;
}

// A rectangle meets a head when they share half of the smaller one: a
// mark on a head, or a sign box holding a whole head.
TEST(Occupancy, RectanglesMeetingNoteHeads)
{
    RecognizerFixture f({100, 400});
    CLocStem stem = StemWithLeft(1010);
    stem.m_notes[0].headRect = CRect(990, 150, 1010, 166); // 20 x 16
    stem.m_nNotes = 1;
    f.rec.GetStave(1).AddStemSorted(stem);
    struct Case
    {
        const char* what;
        CRect r;
        bool meets;
    };
    // The head's area is 320, so half is 160. The first mark shares 8 rows of 20 pixels, exactly
    // 160, and meets; the second shares 7 rows, 140, and does not. The big box holds all 320. The
    // fourth box shares 9 columns of 16, 144, which is too little.
    const Case cases[] = {
        {"a mark half on the head", CRect(990, 142, 1010, 158), true},
        {"a mark less than half on it", CRect(990, 141, 1010, 157), false},
        {"a box holding the head", CRect(960, 120, 1040, 180), true},
        {"a box holding less than half of it", CRect(1001, 120, 1040, 180), false},
        {"the stem, away from the head", CRect(1010, 100, 1013, 150), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.rec.MeetsNoteHead(c.r), c.meets) << c.what;
}

TEST(Occupancy, TextLinesOutsideTheStaves)
{
    RecognizerFixture f({1000});
    DummyOcr ocr;
    TextLineResult line;
    CharacterResult word;
    // One word lies above the stave and the other between its lines at 1000 and 1040.
    word.rect = CRect(1000, 900, 1100, 940);
    line.results.push_back(word);
    word.rect = CRect(1000, 1005, 1100, 1035);
    line.results.push_back(word);
    ocr.GetLineResults().push_back(line);
    EXPECT_FALSE(f.rec.OverlapsTextLine(RectXYWH(1000, 900, 100, 40))) << "no engine";
    f.rec.m_pOcr = &ocr;
    EXPECT_TRUE(f.rec.OverlapsTextLine(RectXYWH(1000, 900, 100, 40)));
    // The query matches the second word exactly, so only the rule about the stave's band can turn
    // it down.
    EXPECT_FALSE(f.rec.OverlapsTextLine(RectXYWH(1000, 1005, 100, 30))) << "inside the stave's band";
    EXPECT_FALSE(f.rec.OverlapsTextLine(RectXYWH(2000, 900, 100, 40)));
    // ocr is declared after f and so is destroyed before it; the pointer must be cleared before
    // the fixture's destructor resets the page.
    f.rec.m_pOcr = nullptr;
}

TEST(EmitRecognizedItems, EmittingManagersReachThePageAndTheOthersNothing)
{
    PageFixture page;
    CPageRecognizer rec;
    const std::string before = PageScoreText(page.score);
    const CRect r(1000, 380, 1040, 420);
    // Items of these managers, and of the dynamics in the loop, are accepted by the recognizer,
    // but emission must leave the score text unchanged.
    rec.m_pTrash->AddItem(0, r, 1);
    rec.m_pGuitar->AddItem(0, r, 1);
    rec.m_pGuitarChord->AddItem(0, r, 1);
    rec.m_pText->AddItem(0, r, 1);
    rec.m_pOssia->AddItem(0, r, 1);
    for (int k : {kDynPPPP, kDynPPP, kDynFFF, kDynFFFF, kDynSF, kDynSFZ})
        rec.m_dynamics[k]->AddItem(0, r, 0);
    EmitRecognizedItems(rec, *page.result, 0);
    EXPECT_EQ(PageScoreText(page.score), before);
    // Clears the first batch, so that any change in the second part comes from the items added
    // below.
    rec.ResetPage();

    rec.m_pClefs->AddItem(1, CRect(310, 580, 350, 660), 2);
    rec.m_pJumps->AddByteItem(0, CRect(2200, 340, 2260, 380), 'S');
    rec.m_pTrills->AddTrill(2, CRect(1200, 960, 1300, 980));
    rec.m_pMultiRests->AddItem(3, CRect(1000, 1210, 1100, 1230), 7);
    rec.m_pPedalPed->AddItem(0, CRect(600, 460, 640, 500), 0);
    rec.m_dynamics[kDynMF]->AddItem(0, CRect(800, 460, 840, 500), 0);
    EmitRecognizedItems(rec, *page.result, 0);
    const std::string after = PageScoreText(page.score);
    EXPECT_NE(after, before);
    // The first text runs unbroken from the bar through the pedal to the dynamic, so it also pins
    // their order in the measure: the pedal is written before the dynamic.
    for (const char* pWhat : {"bar 0 width 60960 params 9144 7619 0 0 rest 0\n  measure 0 shown 1 rect 300,400,2300,440 "
                              "page 0 lines 5 space 304 above 12192 below 2438 lead 0\n   pedl at 4915\n   dyns at",
                              "lead 1524\n   clef at 0", "rest 7", "tri[ at"})
        EXPECT_NE(after.find(pWhat), std::string::npos) << pWhat << '\n' << after;
    // The jump is checked on the score object: it is attached to the end barline of the first
    // system.
    EXPECT_EQ(page.result->GetPart()->GetManager()->GetSystem(0)->GetEndBarline()->GetJumpCount(), 1);
    rec.ResetPage();
}

TEST(EmitRecognizedItems, StaveStemsAreWrittenOnceUpToTheFirstEmptySlot)
{
    PageFixture page;
    CPageRecognizer rec;
    // Sorting puts 500 at index 0 and 300 at index 1, so the stem marked as emitted below is the
    // one at 300.
    for (int left : {500, 300}) {
        CLocStem stem = StemWithLeft(left);
        rec.GetStave(0).AddStemSorted(stem);
    }
    rec.GetStave(0).GetStem(1).m_nEmitted = 1; // written with an earlier stem
    CLocStem stem = StemWithLeft(700);
    rec.GetStave(1).AddStemSorted(stem);
    rec.GetStave(3).AddStemSorted(stem); // slot 2 empty: not reached
    const std::string before = PageScoreText(page.score);
    EmitStaveStems(rec, *page.result, 0);
    EXPECT_NE(PageScoreText(page.score), before);
    // Emission sets m_nEmitted on the stave's record. That mark is what makes the second call skip
    // the stem, so code that reuses a record must clear it.
    EXPECT_EQ(rec.GetStave(0).GetStem(0).m_nEmitted, 1);
    EXPECT_EQ(rec.GetStave(1).GetStem(0).m_nEmitted, 1);
    EXPECT_EQ(rec.GetStave(3).GetStem(0).m_nEmitted, 0);
    // Written once: a second emission adds nothing.
    const std::string once = PageScoreText(page.score);
    EmitStaveStems(rec, *page.result, 0);
    EXPECT_EQ(PageScoreText(page.score), once);

    // Slots 0 and 1 fall in system 0, and 2 and 3 in system 1. GetStave(9) creates a slot that the
    // page has no stave for, which gives -1.
    EXPECT_EQ(rec.GetStave(1).SystemIndex(*page.result), 0);
    EXPECT_EQ(rec.GetStave(3).SystemIndex(*page.result), 1);
    EXPECT_EQ(rec.GetStave(9).SystemIndex(*page.result), -1);
    rec.ResetPage();
}

TEST(LocManagers, ClefsDrawnTallerThanTheirBoxAreErasedWithAMargin)
{
    bvtest::DibPtr page = bvtest::BlankPage(200, 200);
    // The whole page is black, so each white pixel afterwards is one that the eraser cleared.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            bvtest::SetInk(page.get(), x, y, true);
    RecogPageRequest request;
    // The request refers to the page's own image, so the erasing shows up directly in the pixels
    // probed below.
    request.ocrImages.bilevel = page->header;
    RlePageInfo info = MakeRlePageInfo(200, 200);
    std::int16_t nLarge = 50, nSmall = 4;
    CRleImage runs(&info, &nLarge, &nSmall);
    PageEraser eraser(&runs);
    const StaveList staves = MakeStaves({170});
    // The eraser must be bound to the page before any item is erased, and it is unbound before the
    // test ends.
    ASSERT_TRUE(eraser.Bind(request, staves, 3));
    eraser.SetEraseAll(true);

    CLocMgrClef clefs(nullptr);
    // The box is 60 high, so a sixth is 10 and rows 50 to 129 are cleared. The next item, 0x81, is
    // the same value with bit 0x80 set, and that bit keeps it to its own rows, 60 to 119.
    clefs.AddItem(0, CRect(10, 60, 30, 120), 1);    // taller than its box: a sixth more above and below
    clefs.AddItem(0, CRect(50, 60, 70, 120), 0x81); // a change inside the measure: as it is
    clefs.AddItem(0, CRect(90, 60, 110, 120), 2);
    clefs.EraseItems(eraser);
    struct Probe
    {
        int x, y;
        bool bInk;
    };
    // Each clef is probed down its middle column on both sides of an edge; the bottom row is
    // exclusive, so 130 keeps its ink while 129 loses it. The last probe lies between two clefs,
    // which shows that the columns were not widened.
    const Probe probes[] = {{20, 49, true},  {20, 50, false}, {20, 129, false}, {20, 130, true},
                            {60, 59, true},  {60, 60, false}, {60, 119, false}, {60, 120, true},
                            {100, 59, true}, {100, 119, false}, {40, 90, true}};
    for (const Probe& p : probes)
        EXPECT_EQ(bvtest::IsInk(page.get(), p.x, p.y), p.bInk) << p.x << ',' << p.y;
    clefs.Clear();
    eraser.Unbind();
}

// The stave lookups on the staves that staff detection finds on a drawn
// page, against the page's ground truth.
TEST(PageRecognizerContext, StaveLookupsOnADetectedKitPage)
{
    bvtest::ScopedGuiApp app;
    omrkit::Variant variant;
    variant.name = "test";
    variant.dpi = 300;
    const omrkit::RenderedPage drawn = omrkit::Render(*omrkit::FindPage(omrkit::StandardPages(), "piano"), variant);
    CPageRecognizer rec;
    // FindStaves works on the page size set here, so it is taken from the drawn image itself.
    rec.SetPage(GetImageWidth(drawn.bilevel.get()), GetImageHeight(drawn.bilevel.get()), 300);
    ASSERT_EQ(FindStaves(rec, drawn.bilevel->bits), 1);
    const QJsonArray truth = drawn.truth["staves"].toArray();
    const int n = rec.Staves()->count;
    // These stop the test on a mismatch, since the loops use one index for both lists; at least
    // two staves are needed to reach the branch for the gap between neighbours.
    ASSERT_EQ(n, truth.size());
    ASSERT_GE(n, 2);
    // Detection fills only the records. All stave objects need their parameters before the checks
    // start, because NearestStave compares every stave.
    for (int k = 0; k < n; ++k)
        rec.GetStave(k).Params().Init(&rec.Staves()->records[k], rec.m_pPageInfo, 12, 14, 0);
    for (int k = 0; k < n; ++k) {
        const QJsonArray rows = truth[k].toObject()["lineRows"].toArray();
        const int top = rows.first().toInt(), bottom = rows.last().toInt();
        // The middle column is well away from both ends of the stave, where the lines might not be
        // sampled.
        const int x = (rec.Staves()->records[k].w[kSwLeft] + rec.Staves()->records[k].w[kSwRight]) / 2;
        const CPoint span = rec.StavePtr(k)->LineSpanAt(x);
        EXPECT_NEAR(span.x, top, 1) << k;
        EXPECT_NEAR(span.y, bottom, 1) << k;
        int nIndex = -1;
        rec.NearestStave(CRect(x, top, x + 10, bottom), &nIndex);
        EXPECT_EQ(nIndex, k);
        int indices[kStaveSlots];
        // Rows top + 2 to top + 7 lie inside this stave only, so exactly one index is expected.
        ASSERT_EQ(rec.StavesCrossingRect(RectXYWH(x, top + 2, 10, 5), indices), 1) << k;
        EXPECT_EQ(indices[0], k);
        if (k + 1 < n) {
            const int next = truth[k + 1].toObject()["lineRows"].toArray().first().toInt();
            const int gap = rec.GapBelowStave(k, x);
            EXPECT_GT(gap, bottom) << k;
            EXPECT_LT(gap, next) << k;
            // A strip of four rows around the gap must be clear of both neighbours, which makes
            // the gap usable as a dividing row.
            EXPECT_EQ(rec.StavesCrossingRect(RectXYWH(x, gap - 2, 10, 4), indices), 0) << k;
        } else {
            EXPECT_EQ(rec.GapBelowStave(k, x), rec.PageHeight() - 1);
        }
    }
    rec.ResetPage();
}

TEST(PageRecognizerContext, LocatorDumpListsStavesStemsParametersAndItems)
{
    RecognizerFixture f({100});
    CLocStem stem = StemWithLeft(500);
    f.rec.GetStave(0).AddStemSorted(stem);
    f.rec.m_pClefs->AddItem(0, CRect(310, 90, 350, 150), 1);
    const std::string text = f.rec.LocatorDump();
    EXPECT_NE(text.find("staves 1 created 1"), std::string::npos) << text;
    EXPECT_NE(text.find("stave 0 stems 1"), std::string::npos) << text;
    // The height of 40 is the distance from the top line at 100 to the bottom line at 140, four
    // spacings of 10.
    EXPECT_NE(text.find("params init 1 stave set page set height 40"), std::string::npos) << text;
    // Rectangles are printed as left, top, right, bottom, so the stem 3 wide at 500 ends at 503.
    EXPECT_NE(text.find("stem 0 [500 100 503 160]"), std::string::npos) << text;
    EXPECT_NE(text.find("Clef 1\n  0 [310 90 350 150] 1"), std::string::npos) << text;
}

} // namespace loctest

namespace loctest {

TEST(PedalSymbols, EmitTheirItemsRightToLeftWithOneSeekPerStave)
{
    PageFixture page;
    CPageRecognizer rec;
    rec.m_pPedalPed->AddItem(0, CRect(600, 460, 640, 500), 0);
    rec.m_pPedalPed->AddItem(0, CRect(1200, 460, 1240, 500), 0);
    rec.m_pPedalStar->AddItem(0, CRect(900, 460, 920, 480), 0);
    // Starts without a cursor, so pedals can reach the score only if EmitAll makes its own seek.
    page.result->ResetMeasureCursor(0);
    rec.m_pPedalPed->EmitAll(*page.result, 0);
    rec.m_pPedalStar->EmitAll(*page.result, 0);
    EXPECT_EQ(rec.m_pPedalPed->GetItem(0).rect.left, 1200) << "sorted right to left";
    EXPECT_EQ(rec.m_pPedalPed->GetItem(1).rect.left, 600);
    const std::string text = PageScoreText(page.score);
    // The count is confined to the first measure of the top stave: it starts at that stave's
    // rectangle and stops at the next measure's heading.
    const std::size_t measure = text.find("rect 300,400,2300,440");
    const std::size_t next = text.find("measure 1", measure);
    ASSERT_NE(measure, std::string::npos);
    int pedals = 0;
    // Searching on from at + 1 steps past the match just counted; without it the loop would find
    // the same one for ever.
    for (std::size_t at = text.find("pedl at", measure); at != std::string::npos && at < next;
         at = text.find("pedl at", at + 1))
        ++pedals;
    // Two items come from one manager and one from the other. If the cursor were lost after an
    // item, the second of the pair would be missing and the count would be 2.
    EXPECT_EQ(pedals, 3) << "each item written after the one seek of its stave\n" << text;
    rec.ResetPage();
}

} // namespace loctest
