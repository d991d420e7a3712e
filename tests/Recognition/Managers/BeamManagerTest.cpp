// The beam manager on the kit's drawn beam groups: strokes joined into one
// beam per group with the stack's beam count, the width rules, emission
// (single-entry beams dropped, a failed measure seek stopping the rest),
// the beam thickness of like and unlike staves, and stem renumbering kept
// in step with the staves' own stem shifts.
#include "Harness.h"
#include "StavePage.h"
#include "ImageEditor/DibImage.h"
#include "KitBeams.h"

#include "Recognition/Recognizers/Beams/BeamRecords.h"
#include "Recognition/Recognizers/Beams/BeamTracing.h"
#include "Recognition/Managers/LocManagers.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/Passes/NoteSearch.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace beammgrtest {

using namespace bv;
using bv::RectXYWH;

omrkit::Harness& Page()
{
    static std::unique_ptr<omrkit::Harness> h;
    if (!h) {
        bvtest::ScopedGuiApp app;
        h = std::make_unique<omrkit::Harness>(*omrkit::FindPage(omrkit::StandardPages(), "beams"),
                                              omrkit::CleanVariant(300));
    }
    return *h;
}

// Empties the staves' stems and the beams, and keeps the stave parameters
// as they were for the test's end.
class BeamManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        omrkit::Harness& h = Page();
        ASSERT_TRUE(h.Ok()) << h.Error();
        m_params.clear();
        for (int k = 0; k < h.Rec().StaveCount(); ++k) {
            m_params.push_back(h.Params(k));
            h.Stave(k).m_nStems = 0;
        }
        Beams().Clear();
    }
    void TearDown() override
    {
        omrkit::Harness& h = Page();
        Beams().Clear();
        for (int k = 0; k < int(m_params.size()); ++k) {
            h.Params(k) = m_params[std::size_t(k)];
            h.Stave(k).m_nStems = 0;
        }
    }

    static CPageRecognizer& Rec() { return Page().Rec(); }
    static CLocMgrBeam& Beams() { return *Page().Rec().m_pBeams; }

    // A plain stem of the stave with the rectangle; its index.
    static int AddStem(int nStave, const CRect& r)
    {
        CLocStave& stave = Page().Stave(nStave);
        CLocStem stem(&Rec());
        stem.m_stemRect = r;
        stem.m_searchRect = r;
        const int k = stave.StemCount();
        stave.InsertStemAt(k, stem);
        return k;
    }

    // The drawn stems of a group with their end strokes traced both ways
    // from the end the beams sit on, as the stem pass leaves them.
    static void AddGroup(const std::string& name, std::vector<int>* pStems = nullptr)
    {
        AddGroupTo(Page(), name, pStems);
    }
    static void AddGroupTo(omrkit::Harness& h, const std::string& name, std::vector<int>* pStems)
    {
        CPageRecognizer& rec = h.Rec();
        const std::vector<omrkit::TruthInk> ink = omrkit::TruthInkOf(h.Drawn().truth);
        std::size_t k = 0;
        for (const omrkit::BeamGroupSpec& g : omrkit::BeamGroups()) {
            if (g.name != name) {
                k += std::size_t(g.stems + g.beams);
                continue;
            }
            CStaveParams& params = h.Params(g.stave);
            for (int i = 0; i < g.stems; ++i) {
                const CRect box = ink.at(k + std::size_t(i)).box;
                const int nEnd = g.up ? 0 : 1;
                const int y = g.up ? box.top + 1 : box.bottom - 2;
                const int limit = g.up ? y + 1 : y;
                BeamLine left(&rec), right(&rec), joined(&rec);
                TraceBeam(left, box.left - 1, y, 0, limit, params);
                TraceBeam(right, box.right, y, rec.PageWidth(), limit, params);
                JoinBeamTraces(joined, left, right);
                joined.Normalize();
                CLocStave& stave = h.Stave(g.stave);
                const int s = stave.StemCount();
                CLocStem added(&rec);
                added.m_stemRect = box;
                added.m_searchRect = box;
                stave.InsertStemAt(s, added);
                CLocStem& stem = stave.GetStem(s);
                stem.m_nDirection = g.up ? 0 : 1;
                stem.EndStroke(nEnd) = joined;
                if (pStems)
                    pStems->push_back(s);
            }
            return;
        }
        ADD_FAILURE() << "no group " << name;
    }

    std::vector<CStaveParams> m_params;
};

struct GroupCase
{
    const char* group;
    int stave;
    int end;
    int beams;
};

TEST_F(BeamManagerTest, EachDrawnGroupBecomesOneBeamWithItsStacksCount)
{
    const GroupCase cases[] = {
        {"flat 8ths", 0, 0, 1},   {"sloped 8ths", 0, 0, 1}, {"flat 16ths", 0, 0, 2},
        {"sloped 32nds", 0, 0, 3}, {"down stems", 1, 1, 1}, {"down 16ths", 1, 1, 2},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.group);
        TearDown();
        SetUp();
        std::vector<int> stems;
        AddGroup(c.group, &stems);
        ASSERT_EQ(stems.size(), 3u);
        Beams().BuildBeams();
        ASSERT_EQ(Beams().BeamCount(), 1);
        const CLocBeamPage& b = Beams().Beam(0);
        EXPECT_EQ(b.m_nStems, 3);
        for (int s : stems) {
            EXPECT_GE(b.FindStem(c.stave, s, c.end), 0) << "stem " << s;
            // The beam was met at the stem's end and the further beams of
            // the stack counted from there.
            const StemBeamEnd& e = Rec().StemAt(c.stave, s).m_beamEnds[c.end];
            EXPECT_EQ(std::max(e.countLeft, e.countRight), c.beams) << "stem " << s;
        }

        CRecogPageResult& result = Page().Result();
        Beams().EmitAll(result, 0);
        ASSERT_EQ(Beams().BeamCount(), 1);
        EXPECT_NE(Beams().Beam(0).m_pChunk, nullptr);
        for (int s : stems)
            EXPECT_EQ(Rec().StemAt(c.stave, s).m_nEmitted, 1);
    }
}

TEST_F(BeamManagerTest, TwoGroupsOnOneStaveStayApartAndInOrder)
{
    AddGroup("flat 16ths");
    AddGroup("flat 8ths");
    Beams().BuildBeams();
    ASSERT_EQ(Beams().BeamCount(), 2);
    CPoint a, b;
    ASSERT_EQ(Beams().GetBeamLeft(0, a), 0);
    ASSERT_EQ(Beams().GetBeamLeft(1, b), 0);
    EXPECT_LT(a.x, b.x);
    EXPECT_EQ(Beams().Beam(0).m_nStems, 3);
    EXPECT_EQ(Beams().Beam(1).m_nStems, 3);
    CPoint bad;
    EXPECT_EQ(Beams().GetBeamRight(2, bad), -1);
}

// Ink pixels of the drawn page in the rectangle.
int InkIn(omrkit::Harness& h, const CRect& r)
{
    const DibImage* page = h.Drawn().bilevel.get();
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        const unsigned char* row = GetImageRow(page, y);
        for (int x = r.left; x < r.right; ++x)
            n += (row[x >> 3] & (0x80 >> (x & 7))) ? 0 : 1;
    }
    return n;
}

TEST_F(BeamManagerTest, ErasingClearsTheBeamBetweenItsStemsAndLeavesTheStems)
{
    // A page of its own: the erasing changes its drawing.
    std::unique_ptr<omrkit::Harness> owned;
    {
        bvtest::ScopedGuiApp app;
        owned = std::make_unique<omrkit::Harness>(*omrkit::FindPage(omrkit::StandardPages(), "beams"),
                                                  omrkit::CleanVariant(300));
    }
    omrkit::Harness& h = *owned;
    ASSERT_TRUE(h.Ok()) << h.Error();
    for (int k = 0; k < h.Rec().StaveCount(); ++k)
        h.Stave(k).m_nStems = 0;
    std::vector<int> stems;
    AddGroupTo(h, "flat 8ths", &stems);
    CLocMgrBeam& beams = *h.Rec().m_pBeams;
    beams.BuildBeams();
    ASSERT_EQ(beams.BeamCount(), 1);

    const CRect a = h.Rec().StemAt(0, stems[0]).m_stemRect;
    const CRect b = h.Rec().StemAt(0, stems[1]).m_stemRect;
    const CRect c = h.Rec().StemAt(0, stems[2]).m_stemRect;
    const CRect left(std::min(a.right, b.right) + 1, a.top - 2, std::max(a.left, b.left) - 1, a.top + 16);
    const CRect right(std::min(b.right, c.right) + 1, a.top - 2, std::max(b.left, c.left) - 1, a.top + 16);
    const CRect stemBody(a.left, a.top + 30, a.right, a.top + 60);
    ASSERT_GT(InkIn(h, left), 0);
    ASSERT_GT(InkIn(h, right), 0);
    const int nBody = InkIn(h, stemBody);
    ASSERT_GT(nBody, 0);

    beams.EraseItems(*h.Rec().m_pEraser);
    EXPECT_EQ(InkIn(h, left), 0);
    EXPECT_EQ(InkIn(h, right), 0);
    EXPECT_EQ(InkIn(h, stemBody), nBody);
    beams.Clear();
}

struct WidthCase
{
    int saved;
    int extra; // width above the limit
    bool stays;
};

TEST_F(BeamManagerTest, FilterKeepsBeamsWiderThanTheLimitOfTheirSavedCount)
{
    const int H = Page().Params(0).m_nHeight;
    ASSERT_GT(H, 20);
    const WidthCase cases[] = {{1, 0, false}, {1, 1, true}, {2, 0, false}, {2, 1, true}, {3, 1, true}};
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "saved " << c.saved << " extra " << c.extra);
        TearDown();
        SetUp();
        const int nLimit = c.saved < 2 ? (H + 1) / 2 : (H + 2) / 3;
        const int x0 = 400, x1 = x0 + nLimit + c.extra;
        const int a = AddStem(0, CRect(x0, 100, x0 + 4, 200));
        const int b = AddStem(0, CRect(x1 - 4, 100, x1, 200));
        CLocStem& first = Rec().StemAt(0, a);
        BeamLine& stroke = first.EndStroke(0);
        stroke = BeamLine(&Rec());
        stroke.valid = 1;
        stroke.start = CPoint(x0, 100);
        stroke.end = CPoint(x1, 100);
        stroke.thickness = 11;
        stroke.beamCount = 1;
        Beams().AddStemBeams(first, Page().Params(0), 0, a);
        ASSERT_EQ(Beams().BeamCount(), 1);
        CLocBeamPage& beam = Beams().Beam(0);
        ASSERT_GE(beam.AddStem(0, b, 0), 0);
        beam.m_nSavedStems = c.saved;
        Beams().FilterBeams();
        EXPECT_EQ(Beams().BeamCount(), c.stays ? 1 : 0);
    }
}

TEST_F(BeamManagerTest, FilterDropsABeamOfOneStemWhateverItsWidth)
{
    const int a = AddStem(0, CRect(400, 100, 404, 200));
    CLocStem& stem = Rec().StemAt(0, a);
    BeamLine& stroke = stem.EndStroke(0);
    stroke = BeamLine(&Rec());
    stroke.valid = 1;
    stroke.start = CPoint(400, 100);
    stroke.end = CPoint(700, 100);
    stroke.thickness = 11;
    stroke.beamCount = 1;
    Beams().AddStemBeams(stem, Page().Params(0), 0, a);
    ASSERT_EQ(Beams().BeamCount(), 1);
    Beams().Beam(0).m_nSavedStems = 1;
    Beams().FilterBeams();
    EXPECT_EQ(Beams().BeamCount(), 0);
}

TEST_F(BeamManagerTest, EmissionDropsABeamLeftWithOneStemAndThatStemForgetsItsStroke)
{
    std::vector<int> up, down;
    AddGroup("flat 8ths", &up);
    AddGroup("down stems", &down);
    Beams().BuildBeams();
    ASSERT_EQ(Beams().BeamCount(), 2);
    // Two of the down group's stems lose their beam evidence: the beam is
    // left with one entry.
    for (int i = 0; i < 2; ++i)
        Rec().StemAt(1, down[std::size_t(i)]).ClearEndStroke(1);
    const CLocStem& last = Rec().StemAt(1, down[2]);
    ASSERT_GT(last.m_beamEnds[1].countLeft + last.m_beamEnds[1].countRight, 0);

    Beams().EmitAll(Page().Result(), 0);
    ASSERT_EQ(Beams().BeamCount(), 1);
    EXPECT_EQ(Beams().Beam(0).m_stems[0].stave, 0);
    EXPECT_NE(Beams().Beam(0).m_pChunk, nullptr);
    EXPECT_EQ(last.m_beamEnds[1].countLeft, 0);
    EXPECT_EQ(last.m_beamEnds[1].countRight, 0);
    EXPECT_EQ(last.m_nEmitted, 0);
}

TEST_F(BeamManagerTest, EmissionStopsAtTheFirstBeamWhoseStaveCannotBeSought)
{
    AddGroup("flat 8ths");
    AddGroup("flat 16ths");
    Beams().BuildBeams();
    ASSERT_EQ(Beams().BeamCount(), 2);
    // The first beam names a stave the page result does not have.
    CLocBeamPage& first = Beams().Beam(0);
    for (int e = 0; e < first.m_nStems; ++e)
        first.m_stems[e].stave = 40;
    Beams().EmitAll(Page().Result(), 0);
    EXPECT_EQ(Beams().BeamCount(), 2);
    EXPECT_EQ(Beams().Beam(0).m_pChunk, nullptr);
    EXPECT_EQ(Beams().Beam(1).m_pChunk, nullptr);
}

// Staves 0 and 1 of heights a and b; the page's further staves (the
// recognizer may hold more slots than the drawn staves) as tall as stave 0,
// each with a single measurement of 30.
void SetStaveHeights(CPageRecognizer& rec, int a, int b)
{
    for (int j = 0; j < rec.StaveCount(); ++j) {
        CStaveParams& params = rec.GetStave(j).Params();
        params.m_nHeight = j == 1 ? b : a;
        params.ResetBeamThickness(30);
    }
}

struct ThicknessCase
{
    int secondHeight; // per mille of the first stave's height
    bool unified;
};

TEST_F(BeamManagerTest, StavesOfUnlikeHeightsKeepTheirOwnBeamThickness)
{
    omrkit::Harness& h = Page();
    ASSERT_GE(Rec().StaveCount(), 2);
    const ThicknessCase cases[] = {{1000, true}, {1100, true}, {1180, false}, {830, false}, {900, true}};
    for (const ThicknessCase& c : cases) {
        SCOPED_TRACE(c.secondHeight);
        TearDown();
        SetUp();
        CStaveParams& a = h.Params(0);
        CStaveParams& b = h.Params(1);
        SetStaveHeights(Rec(), 120, 120 * c.secondHeight / 1000);
        a.ResetBeamThickness(10);
        a.AddBeamThickness(10, 1);
        b.ResetBeamThickness(15);
        b.AddBeamThickness(15, 1);
        Beams().UnifyBeamThickness();
        EXPECT_EQ(a.m_nBeamThickness, c.unified ? 13 : 10);
        EXPECT_EQ(b.m_nBeamThickness, c.unified ? 13 : 15);
        for (int j = 2; j < Rec().StaveCount(); ++j)
            EXPECT_EQ(h.Params(j).m_nBeamThickness, c.unified ? 13 : 30) << "stave " << j;
    }
}

TEST_F(BeamManagerTest, OnlyEstimatesOfTwoMeasurementsMakeTheMean)
{
    omrkit::Harness& h = Page();
    CStaveParams& a = h.Params(0);
    CStaveParams& b = h.Params(1);
    SetStaveHeights(Rec(), 120, 120);
    a.ResetBeamThickness(10);
    a.AddBeamThickness(10, 1);
    b.ResetBeamThickness(20); // a single measurement
    Beams().UnifyBeamThickness();
    EXPECT_EQ(a.m_nBeamThickness, 10);
    EXPECT_EQ(b.m_nBeamThickness, 10);
}

// A beam made from a flat stroke at row y over [x0, x1] of stem k of
// stave 0 (beam at its end nEnd); its index.
int AddFlatBeam(CPageRecognizer& rec, int k, int x0, int x1, int y, int nEnd = 0)
{
    CLocStem& stem = rec.StemAt(0, k);
    BeamLine& stroke = stem.EndStroke(nEnd);
    stroke = BeamLine(&rec);
    stroke.valid = 1;
    stroke.start = CPoint(x0, y);
    stroke.end = CPoint(x1, y);
    stroke.thickness = 11;
    stroke.beamCount = 1;
    CLocMgrBeam& beams = *rec.m_pBeams;
    const int n = beams.BeamCount();
    beams.AddStemBeams(stem, rec.GetStave(0).Params(), 0, k);
    EXPECT_EQ(beams.BeamCount(), n + 1);
    for (int i = 0; i < beams.BeamCount(); ++i)
        if (beams.Beam(i).HasStem(0, k))
            return i;
    return -1;
}

struct OverlapCase
{
    int rows; // of the lower piece inside the box (of 100)
    bool merged;
};

TEST_F(BeamManagerTest, AStemPieceUnderTheBoxMergesFromFourHundredPerMille)
{
    const OverlapCase cases[] = {{40, true}, {39, false}, {100, true}};
    for (const OverlapCase& c : cases) {
        SCOPED_TRACE(c.rows);
        TearDown();
        SetUp();
        const int k = AddStem(0, CRect(500, 100, 504, 150));
        const int far = AddStem(0, CRect(300, 100, 304, 200));
        const int piece = AddStem(0, CRect(500, 200 - c.rows, 504, 300 - c.rows));
        const int b = AddFlatBeam(Rec(), far, 300, 504, 100);
        ASSERT_GE(Beams().Beam(b).AddStem(0, k, 0), 0);
        ASSERT_GE(Beams().Beam(b).AddStem(0, piece, 1), 0);

        EXPECT_EQ(Beams().MergeStemsUnder(0, k, RectXYWH(500, 100, 4, 100), 0), c.merged);
        const CLocStave& stave = Page().Stave(0);
        EXPECT_EQ(stave.StemCount(), c.merged ? 2 : 3);
        // The stem takes the box, grown down to the piece's bottom.
        const CRect& r = Rec().StemAt(0, k).m_stemRect;
        EXPECT_EQ(r.top, 100);
        EXPECT_EQ(r.bottom, c.merged ? 300 - c.rows : 200);
        EXPECT_EQ(Beams().Beam(b).m_nStems, c.merged ? 2 : 3);
    }
}

struct SharedCase
{
    int lowerEnds; // entries with end 1
    bool secondAbove;
    bool firstStays;
};

TEST_F(BeamManagerTest, OfTwoBeamsSharingAStemTheOneOnTheStemsSideStays)
{
    // First beam over stems a, b; second over b, c; the second beam lies
    // above or below the first.
    const SharedCase cases[] = {
        {0, true, false}, {0, false, true}, {1, true, true}, {1, false, false}};
    for (const SharedCase& sc : cases) {
        SCOPED_TRACE(testing::Message() << "lower " << sc.lowerEnds << " above " << sc.secondAbove);
        TearDown();
        SetUp();
        const int a = AddStem(0, CRect(300, 100, 304, 300));
        const int b = AddStem(0, CRect(500, 100, 504, 300));
        const int c = AddStem(0, CRect(700, 100, 704, 300));
        const int y2 = sc.secondAbove ? 120 : 180;
        const int q = AddFlatBeam(Rec(), a, 300, 504, 150, sc.lowerEnds);
        Beams().Beam(q).AddStem(0, b, sc.lowerEnds);
        const int p = AddFlatBeam(Rec(), c, 500, 704, y2, sc.lowerEnds);
        ASSERT_EQ(q, 0);
        ASSERT_EQ(p, 1);
        Beams().Beam(p).AddStem(0, b, sc.lowerEnds);

        EXPECT_EQ(Beams().MergeSharedStems(0, 1), sc.firstStays ? 1 : 0);
        ASSERT_EQ(Beams().BeamCount(), 1);
        const CLocBeamPage& kept = Beams().Beam(0);
        EXPECT_EQ(kept.m_nStems, 3);
        EXPECT_EQ(kept.m_head.start.y, sc.firstStays ? 150 : y2);
        // Widened to the stems of both.
        EXPECT_EQ(kept.m_head.start.x, 300);
        EXPECT_EQ(kept.m_head.end.x, 704);
    }
}

// The rectangles the entries of every beam point at.
std::vector<std::vector<CRect>> EntryStems(CPageRecognizer& rec)
{
    std::vector<std::vector<CRect>> out;
    CLocMgrBeam& beams = *rec.m_pBeams;
    for (int i = 0; i < beams.BeamCount(); ++i) {
        std::vector<CRect> v;
        const CLocBeamPage& b = beams.Beam(i);
        for (int e = 0; e < b.m_nStems; ++e)
            v.push_back(rec.StemAt(b.m_stems[e].stave, b.m_stems[e].stem).m_stemRect);
        out.push_back(v);
    }
    return out;
}

TEST_F(BeamManagerTest, RemovingAStemRenumbersTheLaterEntriesOfItsStaveOnly)
{
    // Stems 0..7 on stave 1 and 0..7 on stave 0, told apart by their rows.
    for (int k = 0; k < 8; ++k) {
        AddStem(0, CRect(1000 - 100 * k, 10 + k, 1004 - 100 * k, 60));
        AddStem(1, CRect(1000 - 100 * k, 300 + k, 1004 - 100 * k, 360));
    }
    const int a = AddStem(0, CRect(2000, 100, 2004, 200));
    CLocStem& stem = Rec().StemAt(0, a);
    BeamLine& stroke = stem.EndStroke(0);
    stroke = BeamLine(&Rec());
    stroke.valid = 1;
    stroke.start = CPoint(100, 100);
    stroke.end = CPoint(2004, 100);
    stroke.thickness = 11;
    stroke.beamCount = 1;
    Beams().AddStemBeams(stem, Page().Params(0), 0, a);
    ASSERT_EQ(Beams().BeamCount(), 1);
    CLocBeamPage& beam = Beams().Beam(0);
    for (const auto& [s, k] : {std::pair{1, 3}, {1, 5}, {1, 6}, {1, 7}, {0, 6}})
        ASSERT_GE(beam.AddStem(s, k, 0), 0);

    std::vector<std::vector<CRect>> before = EntryStems(Rec());
    Rec().RemoveStem(1, 5);
    ASSERT_EQ(Beams().BeamCount(), 1);
    const CLocBeamPage& after = Beams().Beam(0);
    ASSERT_EQ(after.m_nStems, 5);
    const int expected[][2] = {{0, a}, {1, 3}, {1, 5}, {1, 6}, {0, 6}};
    for (int e = 0; e < 5; ++e) {
        EXPECT_EQ(after.m_stems[e].stave, expected[e][0]) << e;
        EXPECT_EQ(after.m_stems[e].stem, expected[e][1]) << e;
    }
    // Every entry still names the stem it named before.
    before[0].erase(before[0].begin() + 2);
    EXPECT_EQ(EntryStems(Rec()), before);

    // A beam whose last entry goes is removed.
    Beams().Beam(0).m_nStems = 1;
    Rec().RemoveStem(0, a);
    EXPECT_EQ(Beams().BeamCount(), 0);
}

struct ShiftCase
{
    int end;
    bool bottomOnly;
    int stemAfter;
};

TEST_F(BeamManagerTest, ShiftingAfterAnInsertRaisesTheEntriesAtAndAboveTheIndex)
{
    const ShiftCase cases[] = {{0, false, 5}, {1, false, 5}, {0, true, 4}, {1, true, 5}};
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "end " << c.end << " bottomOnly " << c.bottomOnly);
        TearDown();
        SetUp();
        for (int k = 0; k < 8; ++k)
            AddStem(0, CRect(1000 - 100 * k, 10, 1004 - 100 * k, 60));
        CLocStem& stem = Rec().StemAt(0, 7);
        BeamLine& stroke = stem.EndStroke(0);
        stroke = BeamLine(&Rec());
        stroke.valid = 1;
        stroke.start = CPoint(100, 10);
        stroke.end = CPoint(1004, 10);
        stroke.thickness = 11;
        stroke.beamCount = 1;
        Beams().AddStemBeams(stem, Page().Params(0), 0, 7);
        CLocBeamPage& beam = Beams().Beam(0);
        beam.AddStem(0, 4, c.end);
        beam.AddStem(0, 2, 0);
        Beams().ShiftStemIndexes(0, 4, c.bottomOnly);
        EXPECT_EQ(beam.m_stems[0].stem, 8);
        EXPECT_EQ(beam.m_stems[1].stem, c.stemAfter);
        EXPECT_EQ(beam.m_stems[2].stem, 2);
    }
}

TEST_F(BeamManagerTest, InsertingAStemKeepsTheEntriesOnTheirStems)
{
    for (int k = 0; k < 6; ++k)
        AddStem(0, CRect(1000 - 100 * k, 10 + k, 1004 - 100 * k, 60));
    CLocStem& stem = Rec().StemAt(0, 0);
    BeamLine& stroke = stem.EndStroke(0);
    stroke = BeamLine(&Rec());
    stroke.valid = 1;
    stroke.start = CPoint(400, 10);
    stroke.end = CPoint(1004, 10);
    stroke.thickness = 11;
    stroke.beamCount = 1;
    Beams().AddStemBeams(stem, Page().Params(0), 0, 0);
    CLocBeamPage& beam = Beams().Beam(0);
    beam.AddStem(0, 2, 0);
    beam.AddStem(0, 4, 0);
    const std::vector<std::vector<CRect>> before = EntryStems(Rec());
    CLocStem extra(&Rec());
    extra.m_stemRect = CRect(850, 10, 854, 60);
    Rec().InsertStem(0, 1, extra);
    EXPECT_EQ(EntryStems(Rec()), before);
}

TEST_F(BeamManagerTest, QueriesAnswerThroughTheRecognizer)
{
    AddGroup("flat 8ths");
    Beams().BuildBeams();
    ASSERT_EQ(Beams().BeamCount(), 1);
    CPoint l, r;
    Beams().GetBeamLeft(0, l);
    Beams().GetBeamRight(0, r);
    CRect hit(l.x + 10, l.y - 2, l.x + 20, l.y + 4);
    EXPECT_TRUE(Rec().InBeamBand(hit, 0));
    EXPECT_FALSE(Rec().InBeamBand(hit, r.x - l.x + 10));
    EXPECT_FALSE(Rec().InBeamBand(CRect(l.x - 200, l.y - 200, l.x - 150, l.y - 150), 0));
    // HitsBeamBox writes the box back.
    CRect box = hit;
    ASSERT_TRUE(Rec().HitsBeamBox(box, 0));
    EXPECT_EQ(box.left, l.x);
    EXPECT_EQ(box.right, r.x);
}

// A valid beam stroke of thickness 10 from start to end.
void SetStroke(BeamLine& stroke, CPageRecognizer& rec, CPoint start, CPoint end, int nBeams)
{
    stroke = BeamLine(&rec);
    stroke.valid = 1;
    stroke.start = start;
    stroke.end = end;
    stroke.thickness = 10;
    stroke.beamCount = nBeams;
}

// --- stems the beam shows too short -------------------------------------------

// One stave (lines 200..280, spacing 20) with three up stems at x 400, 500
// and 600 under a flat beam at rows 120..130, each with a solid head left
// of its foot on the space above the bottom line.
struct BeamedHeadsPage : bvtest::DrawnStaves
{
    BeamedHeadsPage() : DrawnStaves(1000, 600, {200}, 5, 20)
    {
        Fill(400, 120, 203, 10);
        for (int x : {400, 500, 600}) {
            Fill(x, 120, 3, 142);
            for (int y = 252; y <= 270; ++y)
                for (int xx = x - 24; xx <= x; ++xx) {
                    const double dx = (xx - (x - 12)) / 12.0, dy = (y - 261) / 9.0;
                    if (dx * dx + dy * dy <= 1.0)
                        Fill(xx, y, 1, 1);
                }
        }
        Finish();
        CStaveParams& p = rec.GetStave(0).Params();
        p.m_nHeadWidthA = 24;
        p.m_nHeadWidthB = 26;
        p.ResetBeamThickness(10);
        rec.m_pNets = &nets;
        rec.m_pRunPage = &rec.m_runPage;
    }
    // A stem record over rows [top, bottom) with the beam's stroke at its
    // top when it has one.
    void AddStem(int x, int top, int bottom, bool bStroke)
    {
        CLocStem stem(&rec);
        stem.Reset();
        stem.m_stemRect = CRect(x, top, x + 3, bottom);
        stem.m_searchRect = stem.m_stemRect;
        if (bStroke)
            SetStroke(stem.EndStroke(0), rec, CPoint(400, 120), CPoint(602, 120), 1);
        CLocStave& stave = rec.GetStave(0);
        stave.InsertStemAt(stave.StemCount(), stem);
    }

    noveral::Noveral nets;
};

// A stem removed through the recognizer leaves the beams too.
TEST(BeamManagerStems, AStemRemovedThroughTheRecognizerLeavesItsBeam)
{
    CPageRecognizer rec;
    CLocStave& stave = rec.GetStave(0);
    for (int k = 0; k < 3; ++k) {
        CLocStem stem(&rec);
        stem.m_stemRect = CRect(500 - 100 * k, 10, 504 - 100 * k, 60);
        stave.InsertStemAt(k, stem);
    }
    CLocStem& first = stave.GetStem(0);
    SetStroke(first.EndStroke(0), rec, CPoint(300, 10), CPoint(504, 10), 0);
    rec.SetPage(1000, 600, 300);
    rec.m_pBeams->AddStemBeams(first, stave.Params(), 0, 0);
    ASSERT_EQ(rec.m_pBeams->BeamCount(), 1);
    rec.m_pBeams->Beam(0).AddStem(0, 2, 0);
    rec.RemoveStem(0, 1);
    const CLocBeamPage& b = rec.m_pBeams->Beam(0);
    ASSERT_EQ(b.m_nStems, 2);
    EXPECT_EQ(b.m_stems[1].stem, 1);
}

struct TouchCase
{
    const char* name;
    int x0, x1, y;
    bool entries;
    bool touches;
};

TEST(BeamManagerStems, AShortBeamTouchesALongOneAlongItsLineNearOneOfItsStems)
{
    BeamedHeadsPage page;
    for (int x : {600, 500, 400})
        page.AddStem(x, 120, 262, false);
    CLocBeamPage a(&page.rec);
    a.m_head.valid = 1;
    a.m_head.start = CPoint(400, 120);
    a.m_head.end = CPoint(602, 120);
    a.m_head.thickness = 10;
    for (int k = 0; k < 3; ++k)
        a.AddStem(0, k, 0);
    // The stave is 80 high: stems count within 20 of the short beam's span.
    const TouchCase cases[] = {
        {"beside the middle stem", 480, 520, 125, true, true},
        {"within the reach of a stem", 520, 560, 125, true, true},
        {"out of every stem's reach", 530, 570, 125, true, false},
        {"past the long beam's end", 380, 520, 125, true, false},
        {"too far below", 480, 520, 141, true, false},
        {"without stems", 480, 520, 125, false, false},
    };
    for (const TouchCase& c : cases) {
        CLocBeamPage b(&page.rec);
        b.m_head.valid = 1;
        b.m_head.start = CPoint(c.x0, c.y);
        b.m_head.end = CPoint(c.x1, c.y);
        b.m_head.thickness = 10;
        if (c.entries)
            b.AddStem(0, 1, 0);
        EXPECT_EQ(page.rec.m_pBeams->BeamsTouch(a, b), c.touches) << c.name;
    }
}

} // namespace beammgrtest
