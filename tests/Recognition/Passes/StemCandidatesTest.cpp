// Stave zones, profile splitting, tall strokes above a stave and the
// stem-candidate finders on drawn measures.
#include "AsciiPage.h"

#include "Recognition/PageRecognizer/ColumnRuns.h"
#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Passes/StemCandidates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using bv::CRect;

namespace h102ftest {

using bv::ShortRect;

bv::StaveRecord Stave(int top, int left = 10, int right = 390)
{
    bv::StaveRecord r{};
    r.w[bv::kSwSpacing] = 12;
    r.w[bv::kSwColumnBlack] = 10;
    r.w[bv::kSwLeft] = left;
    r.w[bv::kSwRight] = right;
    r.w[bv::kSwSampleCount] = 2;
    for (int k = 0; k < 2; ++k) {
        std::int32_t* s = r.Sample(k);
        s[0] = k ? right : left;
        s[1] = 5;
        for (int i = 0; i < 5; ++i)
            s[2 + i] = top + 12 * i;
    }
    return r;
}

std::vector<int> Box(const ShortRect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

std::vector<int> Box(const bv::StrokeRect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

std::vector<std::vector<int>> Entries(const std::int16_t* list, int from = bv::kRunListHeader)
{
    std::vector<std::vector<int>> out;
    for (int i = from; i + 4 <= list[0]; i += 4)
        out.push_back({list[i], list[i + 1], list[i + 2], list[i + 3]});
    return out;
}

// A 400 x 300 page at 300 dpi (unit 4) with staves of spacing 12 and lines
// two rows thick, drawn from ASCII art.
struct Drawn
{
    static constexpr int kWidth = 400, kHeight = 300;
    std::vector<std::string> rows = std::vector<std::string>(kHeight, std::string(kWidth, '.'));
    bvtest::DibPtr page;
    bv::CPageRecognizer rec;
    std::unique_ptr<bv::ColumnRunWork> work = std::make_unique<bv::ColumnRunWork>();

    void Fill(int left, int top, int right, int bottom)
    {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                rows[std::size_t(y)][std::size_t(x)] = '#';
    }
    void Lines(int top)
    {
        for (int i = 0; i < 5; ++i)
            Fill(10, top + 12 * i, 390, top + 12 * i + 2);
    }
    void Encode()
    {
        page = bvtest::AsciiPage(rows);
        rec.SetPage(kWidth, kHeight, 300);
        ASSERT_EQ(1, rec.m_runPage.EncodePage(page->bits));
        work->Reset();
    }
};

TEST(StaveZones, WholeStaveBandsWithTheirNeighbourLimits)
{
    bv::CPageRecognizer rec;
    rec.SetPage(400, 300, 300);
    const bv::StaveRecord stave = Stave(120), above = Stave(0), below = Stave(200);
    bv::ZoneRecord z;
    // Stave band from the outer lines widened by t / 2 = 24; no unit
    // margins at the stave's ends.
    bv::StaveZones(rec, stave, nullptr, nullptr, z);
    EXPECT_EQ((std::vector<int>{10, 96, 390, 192}), Box(z.stave));
    EXPECT_EQ((std::vector<int>{10, 24, 390, 120}), Box(z.upper));
    EXPECT_EQ((std::vector<int>{10, 168, 390, 264}), Box(z.lower));

    // Near the page's edges the bands stop at the page.
    bv::StaveZones(rec, Stave(10), nullptr, nullptr, z);
    EXPECT_EQ(0, z.upper.top);
    bv::StaveZones(rec, Stave(240), nullptr, nullptr, z);
    EXPECT_EQ(300, z.lower.bottom);

    bv::StaveZones(rec, stave, &above, nullptr, z);
    EXPECT_EQ(60, z.upper.top);
    // A close stave below raises the stave band's top, not its bottom; the
    // lower band's top is not clamped to its bottom.
    bv::StaveZones(rec, stave, nullptr, &below, z);
    EXPECT_EQ(78, z.stave.top);
    EXPECT_EQ(192, z.stave.bottom);
    EXPECT_EQ((std::vector<int>{10, 168, 390, 188}), Box(z.lower));
    const bv::StaveRecord close = Stave(175);
    bv::StaveZones(rec, stave, nullptr, &close, z);
    EXPECT_GT(z.lower.top, z.lower.bottom);
}

TEST(ColumnRunSplit, EntriesAreCutAtProfileStepsAndEmptyOnesDropped)
{
    bv::CPageRecognizer rec;
    rec.SetPage(400, 300, 300); // unit 4
    // Region from column 100; steps above 2a/3 = 8 (a = 12).
    std::vector<std::int16_t> profile(60, 2);
    for (int x : {105, 106, 107})
        profile[std::size_t(x - 100)] = 40; // a thin stroke
    for (int x = 112; x < 122; ++x)
        profile[std::size_t(x - 100)] = 30; // a wide stroke, darkest at 118
    profile[118 - 100] = 36;
    for (int x = 140; x < 150; ++x)
        profile[std::size_t(x - 100)] = std::int16_t(2 + (x - 140)); // a slope, no step
    std::int16_t list[bv::kRunListElements];
    bv::ResetRunList(list);
    const std::int16_t entries[][4] = {{104, 20, 40, 7}, {139, 12, 11, 7}};
    for (const auto& e : entries) {
        std::copy(e, e + 4, list + list[0]);
        list[0] = std::int16_t(list[0] + 4);
    }
    bv::SplitAtProfileSteps(rec, 12, bv::kRunListHeader, ShortRect{100, 0, 160, 50}, list, profile.data());
    // The thin stroke stays as found; the wide one (10 > max(u, a/3))
    // is re-centred on its darkest column and widened to 2 columns; the
    // slope is dropped.
    EXPECT_EQ((std::vector<std::vector<int>>{{105, 3, 40, 7}, {118, 2, 36, 7}}), Entries(list));
}

TEST(TallStrokes, StemsAboveTheStaveAreFoundAndWidenedToTheirInk)
{
    Drawn d;
    d.Lines(150);
    d.Fill(100, 60, 103, 146); // a tall stem ending above the stave
    d.Fill(103, 60, 104, 100); // a thinner edge column, part of it
    d.Fill(200, 120, 203, 146); // too short: 26 rows < 2a + a/4
    d.Encode();
    const bv::StaveRecord stave = Stave(150);
    bv::ZoneRecord z;
    bv::StaveZones(d.rec, stave, nullptr, nullptr, z);
    std::int16_t out[bv::kRunListElements];
    bv::ResetRunList(out);
    ASSERT_EQ(1, bv::FindTallStrokesAboveStave(d.rec, stave, nullptr, *d.work, z, out));
    // (x, width, top, height)
    EXPECT_EQ((std::vector<std::vector<int>>{{100, 3, 60, 86}}), Entries(out));
}

// The stroke finders over the one measure of a stave at 120 (lines 120 ..
// 169), zones from the measure's bands.
struct Measure : Drawn
{
    bv::StaveRecord stave = Stave(120);
    bv::ZoneRecord zones;
    const bv::StaveRecord* pBelow = nullptr;
    bv::StaveRecord below{};

    std::vector<std::vector<int>> Run(bool bLocators = false, bool bWithBelow = false)
    {
        if (bWithBelow) {
            below = Stave(240);
            Lines(240);
            pBelow = &below;
        }
        Lines(120);
        Encode();
        if (bLocators && !rec.m_pNarrowStrokes)
            rec.CreateLocators(&rec.m_runPage, nullptr, &rec);
        EXPECT_EQ(1, bv::MeasureZones(rec, 1, stave, nullptr, pBelow, zones, nullptr));
        finder = std::make_unique<bv::CStemCandidateFinder>(&rec.m_runPage, nullptr, &rec);
        finder->SetStave(3);
        if (bLocators)
            finder->SetItemLists(rec.m_pGuitar.get(), rec.m_pClefs.get());
        EXPECT_EQ(1, finder->Run(nullptr, stave, pBelow, work->profile, work->itemProfile, zones, -1));
        std::vector<std::vector<int>> out;
        for (int i = 0; i < finder->StrokeCount(); ++i)
            out.push_back(Box(finder->Stroke(i)));
        return out;
    }
    std::unique_ptr<bv::CStemCandidateFinder> finder;
};

TEST(StemCandidates, GapsUpToThreeTenthsOfASpacingAreBridged)
{
    Measure m;
    m.Fill(100, 60, 103, 90); // gap of 3 rows = 0.3a: one stroke
    m.Fill(100, 93, 103, 170);
    m.Fill(200, 60, 203, 90); // gap of 4 rows: two strokes
    m.Fill(200, 94, 203, 170);
    // Inclusive (left, top, right, bottom), descending by left.
    EXPECT_EQ((std::vector<std::vector<int>>{{200, 94, 202, 169}, {200, 60, 202, 89}, {100, 60, 102, 169}}),
              m.Run());
}

TEST(StemCandidates, BeamedStemsComeInDescendingOrderAndTooWideStrokesAreLeft)
{
    Measure m;
    for (int x : {300, 140, 220})
        m.Fill(x, 70, x + 3, 160);
    m.Fill(140, 70, 303, 76); // the beam
    m.Fill(60, 80, 72, 160);  // 12 wide: no stem
    const auto strokes = m.Run();
    ASSERT_EQ(3u, strokes.size());
    EXPECT_EQ(300, strokes[0][0]);
    EXPECT_EQ(220, strokes[1][0]);
    EXPECT_EQ(140, strokes[2][0]);
    for (const auto& s : strokes) {
        EXPECT_EQ(s[0] + 2, s[2]);
        EXPECT_EQ(70, s[1]);
        EXPECT_EQ(159, s[3]);
    }
}

TEST(StemCandidates, PiecesOfAStemFoundFromNeighbouringColumnsMerge)
{
    Measure m;
    // A stem whose lower half stands one column further right: the zones
    // find it from columns 100 and 101.
    m.Fill(100, 60, 103, 141);
    m.Fill(101, 141, 104, 221);
    EXPECT_EQ((std::vector<std::vector<int>>{{100, 60, 102, 220}}), m.Run());
}

TEST(StemCandidates, ClefAndGuitarItemsCutOrDropStrokes)
{
    Measure m;
    m.Fill(100, 60, 103, 170); // crosses a clef item: its upper part stays
    m.Fill(200, 90, 203, 170); // ends inside a clef item: 9 rows left, dropped
    m.Fill(300, 130, 303, 160); // inside a guitar item: dropped
    m.Fill(340, 60, 343, 170); // untouched
    m.Encode();
    m.rec.CreateLocators(&m.rec.m_runPage, nullptr, &m.rec);
    m.rec.m_pClefs->AddItem(0, CRect(90, 100, 120, 150), 1);
    m.rec.m_pClefs->AddItem(0, CRect(190, 100, 220, 180), 1);
    m.rec.m_pGuitar->AddItem(0, CRect(290, 110, 320, 165), 1);
    EXPECT_EQ((std::vector<std::vector<int>>{{340, 60, 342, 169}, {100, 60, 102, 99}}), m.Run(true));
}

TEST(StemCandidates, StrokesNearerTheNeighbouringStaveAreNotTaken)
{
    Measure m;
    m.Fill(100, 176, 103, 196); // 7 below our stave, 44 above the next
    m.Fill(200, 200, 203, 230); // 31 below ours, 10 above the next
    const auto strokes = m.Run(false, true);
    EXPECT_EQ((std::vector<std::vector<int>>{{100, 176, 102, 195}}), strokes);
}

TEST(StemCandidates, AShortGapAtThePagesBottomEndsTheScan)
{
    Drawn d;
    d.Lines(200);
    d.Fill(100, 230, 103, 298); // rows 298 and 299 white: a gap shorter than 0.3a
    d.Encode();
    const bv::StaveRecord stave = Stave(200);
    bv::ZoneRecord zones;
    ASSERT_EQ(1, bv::MeasureZones(d.rec, 1, stave, nullptr, nullptr, zones, nullptr));
    ASSERT_EQ(Drawn::kHeight, zones.lower.bottom);
    bv::CStemCandidateFinder finder(&d.rec.m_runPage, nullptr, &d.rec);
    EXPECT_EQ(1, finder.Run(nullptr, stave, nullptr, d.work->profile, d.work->itemProfile, zones, -1));
    ASSERT_EQ(1, finder.StrokeCount());
    EXPECT_EQ((std::vector<int>{100, 230, 102, 297}), Box(finder.Stroke(0)));
}

TEST(StemCandidates, StavesTakeNarrowStrokesAsStemsAndWideOnesAsThickStrokes)
{
    Measure m;
    for (int x : {100, 200})
        m.Fill(x, 60, x + 3, 170);
    m.Fill(300, 60, 307, 170); // 7 wide: too wide for the narrow finder (6)
    m.Lines(120);
    m.Encode();
    m.rec.CreateLocators(&m.rec.m_runPage, nullptr, &m.rec);
    ASSERT_EQ(1, bv::MeasureZones(m.rec, 1, m.stave, nullptr, nullptr, m.zones, nullptr));
    m.rec.ScanMeasureStrokes(0, nullptr, m.stave, nullptr, *m.work, m.zones);
    EXPECT_EQ(2, m.rec.m_pNarrowStrokes->StrokeCount());
    EXPECT_EQ(3, m.rec.m_pWideStrokes->StrokeCount());
    EXPECT_EQ(8, m.rec.m_pWideStrokes->MaxWidth());

    // Without a stave record the hand-over refuses.
    EXPECT_THROW(m.rec.HandStrokesToStave(0), bv::CLocExc_BadStaveParams);
    auto list = std::make_unique<bv::StaveList>();
    list->count = 1;
    list->records[0] = m.stave;
    m.rec.m_pStaveList = list.get();
    m.rec.HandStrokesToStave(0);
    bv::CLocStave& stave = m.rec.GetStave(0);
    ASSERT_EQ(2, stave.StemCount());
    EXPECT_EQ(CRect(200, 60, 203, 170), stave.GetStem(0).m_stemRect);
    EXPECT_EQ(CRect(100, 60, 103, 170), stave.GetStem(1).m_stemRect);
    ASSERT_EQ(3, stave.m_nStrokes);
    EXPECT_EQ(300, stave.m_strokes[0].left);
    EXPECT_EQ(7, stave.m_strokes[0].width);
    EXPECT_EQ(110, stave.m_strokes[0].height);

    // A second stave index starts an empty list; the page's reset empties
    // both finders.
    m.rec.m_pNarrowStrokes->SetStave(0);
    EXPECT_EQ(2, m.rec.m_pNarrowStrokes->StrokeCount());
    m.rec.m_pNarrowStrokes->SetStave(1);
    EXPECT_EQ(0, m.rec.m_pNarrowStrokes->StrokeCount());
    m.rec.ResetPage();
    EXPECT_EQ(0, m.rec.m_pWideStrokes->StrokeCount());
    m.rec.m_pStaveList = nullptr;
}

} // namespace h102ftest
