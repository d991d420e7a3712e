// The line-symbol locator on drawn staves: the scan bands, which runs
// become seeds, the owning-stave rule, the tie search between notes with
// the short-tie net's confirmation, a tie written into a real page result,
// and two workers emitting at once, each into its own score.
#include "ScopedRecogSettings.h"
#include "StavePage.h"

#include "Recognition/Recognizers/Lines/LineSymbols.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Recognition/Recognizers/Lines/Tuplet.h"
#include "Score/Chunks/Chunk.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/ThreadEditMode.h"
#include "Score/Model/LayoutSeams.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace linesymbolstest {

using namespace bv;
using bvtest::DrawnStaves;

// A crescent: the arc between columns x0 and x1 whose outer edge runs on a
// circle through (x0, yEnd), (x1, yEnd) and the apex row; thickMid pixels
// thick in its middle, 1 at its ends, bulging up (apex above the ends) or
// down.
void DrawCrescent(DrawnStaves& page, int x0, int x1, int yEnd, int yApex, int thickMid)
{
    const double half = (x1 - x0) / 2.0;
    const double rise = std::abs(yEnd - yApex);
    const double radius = (half * half + rise * rise) / (2 * rise);
    const double mid = (x0 + x1) / 2.0;
    const int dir = yApex < yEnd ? 1 : -1; // towards the ends from the apex
    for (int x = x0; x <= x1; ++x) {
        const double dx = x - mid;
        const double depth = radius - std::sqrt(std::max(0.0, radius * radius - dx * dx));
        const double u = dx / half;
        const int t = int(std::lround(1 + (thickMid - 1) * (1 - u * u)));
        const int outer = int(std::lround(yApex + dir * depth));
        for (int k = 0; k < t; ++k)
            bvtest::SetInk(page.image.get(), x, outer + dir * k, true);
    }
}

void DrawHead(DrawnStaves& page, const CRect& r)
{
    const double cx = (r.left + r.right - 1) / 2.0, cy = (r.top + r.bottom - 1) / 2.0;
    const double ax = r.Width() / 2.0, ay = r.Height() / 2.0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if ((x - cx) * (x - cx) / (ax * ax) + (y - cy) * (y - cy) / (ay * ay) <= 1.0)
                bvtest::SetInk(page.image.get(), x, y, true);
}

// A stem holding one note head at a staff position, in the stave's list.
void AddStemWithHead(CPageRecognizer& rec, int nStave, const CRect& head, int nPosition)
{
    CLocStave& stave = rec.GetStave(nStave);
    CLocStem& stem = stave.m_stems[stave.m_nStems++];
    stem = CLocStem(&rec);
    stem.m_stemRect = CRect(head.right - 2, head.top - 60, head.right, head.top + head.Height() / 2);
    stem.AddNote(nPosition, head);
}

TEST(LineSymbols, ScanBandsReachTwoAndThreeStaveHeightsOrTheMiddleOfTheGap)
{
    recogtest::ScopedSettings settings;
    // Lines 20 apart: H = 80; staves from x 100 to width - 100.
    struct
    {
        std::vector<int> tops;
        int height;
        std::vector<CRect> bands;
    } const cases[] = {
        {{200}, 600, {CRect(100, 40, 700, 440)}},
        // Clipped at row 0 and at the page's bottom.
        {{100}, 300, {CRect(100, 0, 700, 300)}},
        // Neighbours share the middle of the gap between them.
        {{100, 300}, 800, {CRect(100, 0, 700, 240), CRect(100, 240, 700, 540)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        DrawnStaves page(800, c.height, c.tops);
        page.Finish();
        CLocLineSymbols loc(&page.rec.m_runPage, &page.rec);
        loc.Recognize(&page.staves, nullptr);
        ASSERT_EQ(int(c.tops.size()), loc.StaveCount());
        for (std::size_t a = 0; a < c.bands.size(); ++a)
            EXPECT_EQ(c.bands[a], loc.StaveBand(int(a))) << a;
    }
}

TEST(LineSymbols, OnlyRunsLongerThanAHeadOffTheStaffLinesBecomeSeeds)
{
    recogtest::ScopedSettings settings;
    // One stave: top line at row 200, lines 2 rows thick, W = 14, line
    // tolerance (T / 5 + 2) / 2 = 2.
    DrawnStaves page(800, 600, {200});
    struct
    {
        int row;
        int left;
        int width;
        bool seed;
    } const runs[] = {
        {150, 200, 14, false}, // exactly W (a speck beside it lifts the row's count above W)
        {140, 200, 15, true},  // W + 1
        {130, 94, 20, false},  // long, but only W of it inside the band: the row is skipped
        {203, 300, 40, true},  // three rows below the top line
        {202, 360, 40, false}, // two rows below it: a piece of the line
        {197, 420, 40, true},
        {198, 480, 40, false},
    };
    for (const auto& r : runs)
        page.Fill(r.left, r.row, r.width, 1);
    page.Fill(230, 150, 3, 1);
    page.Finish();
    CLocLineSymbols loc(&page.rec.m_runPage, &page.rec);
    loc.Recognize(&page.staves, nullptr);
    loc.SetCurrentStave(0);
    // The seeds the band scan hands over that no staff line takes.
    std::vector<CLocLineSymbols::LineSeed> seeds;
    for (const CLocLineSymbols::LineSeed& seed : loc.BandSeeds(loc.StaveBand(0)))
        if (loc.SeedIsFree(seed.rect))
            seeds.push_back(seed);
    for (const bool downward : {true, false}) {
        for (const auto& r : runs) {
            const CRect want(r.left, r.row, r.left + r.width, r.row + 1);
            const bool seen = std::any_of(seeds.begin(), seeds.end(), [&](const CLocLineSymbols::LineSeed& s) {
                return s.rect == want && s.downward == downward;
            });
            EXPECT_EQ(r.seed, seen) << "row " << r.row << (downward ? " down" : " up");
        }
    }
    // Nothing on a staff line itself.
    for (const CLocLineSymbols::LineSeed& s : seeds)
        for (int line = 200; line <= 280; line += 20)
            EXPECT_GT(std::abs(s.rect.top - line), 2) << s.rect.top;
}

TEST(LineSymbols, AnItemMoreThanAFifthOfTheGapAwayBelongsToTheNeighbour)
{
    recogtest::ScopedSettings settings;
    // Stave 0 lines 100..180, stave 1 from 230: 50 pixels between them.
    DrawnStaves page(800, 600, {100, 230});
    page.Finish();
    CLocLineSymbols loc(&page.rec.m_runPage, &page.rec);
    loc.Recognize(&page.staves, nullptr);
    struct
    {
        int stave;
        int direction;
        int y;
        int owner;
    } const cases[] = {
        {1, 1, 220, 1},  // 10 above: 40 / 4 < 10 fails
        {1, 1, 219, 0},  // 11 above: 39 / 4 < 11
        {0, -1, 190, 0}, // 10 below the upper stave
        {0, -1, 191, 1},
        {1, -1, 219, 1}, // hanging the other way: stays
        {0, 1, 20, 0},   // nothing above the first stave
        {1, -1, 500, 1}, // nothing below the last
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.owner, loc.OwningStave(c.stave, c.direction, 400, c.y))
            << c.stave << ' ' << c.direction << ' ' << c.y;
}

// A stave at row 250; two heads centred on row 170 (position code 144)
// and a tie drawn above or below them from column 320 to 395.
struct TiePage
{
    TiePage(int nRightHead, bool bAbove) : page(800, 500, {250})
    {
        left = CRect(300, 164, 314, 176);
        right = CRect(nRightHead, 164, nRightHead + 14, 176);
        DrawHead(page, left);
        DrawHead(page, right);
        if (bAbove)
            DrawCrescent(page, 320, 395, 161, 146, 5);
        else
            DrawCrescent(page, 320, 395, 179, 194, 5);
        page.Finish();
        // Rightmost stem first.
        AddStemWithHead(page.rec, 0, right, 144);
        AddStemWithHead(page.rec, 0, left, 144);
        page.rec.m_pNets = &nets;
    }
    ~TiePage() { page.rec.m_pNets = nullptr; }
    void AnswerShortTie(int nLabel)
    {
        nets.SetAnswerProvider([nLabel](noveral::NetId id, const noveral::Rect&) -> std::optional<noveral::ScriptedAnswer> {
            if (id != noveral::NetId::ShortTieNet)
                return std::nullopt;
            noveral::ScriptedAnswer a;
            a.code = nLabel;
            a.confidence = 1.0f;
            return a;
        });
    }

    DrawnStaves page;
    noveral::Noveral nets;
    CRect left;
    CRect right;
};

TEST(LineSymbols, TiesJoinNearNotesOfOnePositionWhenTheNetConfirmsTheSide)
{
    recogtest::ScopedSettings settings;
    // H + S = 100: heads whose span (left's right - right's left - 1)
    // exceeds it are never searched.
    struct
    {
        int rightHead;
        bool above;
        int label;
        bool tie;
    } const cases[] = {
        {410, true, 208, true},   // span 97
        {420, true, 208, false},  // span 107
        {410, true, 207, false},  // the net says below
        {410, false, 207, true},
        {410, false, 208, false}, // found below, labelled above
        {420, false, 207, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rightHead) + (c.above ? " above " : " below ") + std::to_string(c.label));
        TiePage t(c.rightHead, c.above);
        t.AnswerShortTie(c.label);
        // The tie search alone, on the stave as the pass sets it.
        CLocLineSymbols loc(&t.page.rec.m_runPage, &t.page.rec);
        loc.m_pStaves = &t.page.staves;
        loc.m_nStaves = t.page.staves.count;
        loc.SetCurrentStave(0);
        loc.FindTies();
        ASSERT_EQ(c.tie ? 1 : 0, loc.m_arcs.GetSize());
        if (!c.tie)
            continue;
        const CArcheInfo& arc = *loc.m_arcs[0];
        EXPECT_EQ(kArcTie, arc.m_nCode);
        EXPECT_EQ(c.above ? 0 : 1, arc.m_nBelow);
        EXPECT_EQ(0, arc.m_nStave);
        // The ends reach the drawn ends.
        EXPECT_LE(std::abs(arc.m_leftEnd.x - 320), 2) << arc.m_leftEnd.x;
        EXPECT_LE(std::abs(arc.m_rightEnd.x - 395), 2) << arc.m_rightEnd.x;
        EXPECT_EQ(arc.m_leftEnd.x, arc.m_body.left);
        EXPECT_EQ(arc.m_rightEnd.x, arc.m_body.right);
    }
}

// A real page result over the drawn stave: one part, one system.
struct ResultPage
{
    explicit ResultPage(StaveList& staves)
    {
        score.UseOwnIdCounter(0);
        result = std::make_unique<CRecogPageResult>(&score, nullptr);
        result->StartPart();
        PageFormat format;
        format.SetSizeFromPixels(800, 500, 300);
        result->StartPage(CString(), 1, format, 300);
        result->AddSystems(staves);
    }
    void AddQuarter(const CRect& head, int nPosition)
    {
        ASSERT_TRUE(result->SeekMeasure(0, 0));
        ASSERT_NE(nullptr, result->AddStem(0, head.right, 4, 0, true, nullptr));
        ASSERT_NE(nullptr, result->AddNote(nPosition, 0, 0, head));
    }
    int LongChunks(const char* pTag) const
    {
        int n = 0;
        const CSystemManager* pManager = score.GetPart(0)->GetManager();
        for (int i = 0; i < pManager->GetStaffCount(); ++i)
            for (const CLongChunkData* pChunk : pManager->GetStaff(i)->GetLongChunks())
                n += pChunk && pChunk->GetTag() == EnfTag(pTag) ? 1 : 0;
        return n;
    }

    CScore score;
    std::unique_ptr<CRecogPageResult> result;
};

TEST(LineSymbols, ADrawnTieBetweenTwoQuartersBecomesOneTieOfTheScore)
{
    recogtest::ScopedSettings settings;
    TiePage t(410, true);
    t.AnswerShortTie(208);
    ResultPage r(t.page.staves);
    r.AddQuarter(t.left, 144);
    r.AddQuarter(t.right, 144);
    CLocLineSymbols loc(&t.page.rec.m_runPage, &t.page.rec);
    loc.Recognize(&t.page.staves, nullptr);
    ASSERT_EQ(1, loc.m_arcs.GetSize());
    loc.Emit(*r.result, 0, t.page.rec);
    EXPECT_EQ(1, loc.m_arcs[0]->m_nPlaced);
    EXPECT_EQ(kArcTie, loc.m_arcs[0]->m_nCode);
    EXPECT_EQ(1, r.LongChunks("tie-"));
    EXPECT_EQ(0, r.LongChunks("slu-"));
    // The reset empties the arrays for the next page.
    loc.Reset();
    EXPECT_EQ(0, loc.m_arcs.GetSize());
}

CArcheInfo* NewArc(CPageRecognizer& rec, int nCode, const CRect& rect, CPoint left, CPoint right)
{
    auto* p = new CArcheInfo(&rec.m_runPage, &rec);
    p->m_nCode = nCode;
    p->m_rect = rect;
    p->SetEnds(left, right);
    return p;
}

TEST(LineSymbols, AnArcThatIsNoTieBecomesASlurUnlessTiesBracketItOrAPedalLineOrTupletHoldsIt)
{
    recogtest::ScopedSettings settings;
    // Quarters on two positions: the arc over them cannot be a tie.
    struct
    {
        bool tieAbove;
        bool tieBelow;
        bool pedal;
        bool tuplet; // a complete tuplet around it
        bool slur;
    } const cases[] = {
        {false, false, false, false, true},
        {true, false, false, false, true},
        {false, true, false, false, true},
        {true, true, false, false, false},
        {false, false, true, false, false},
        {false, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tieAbove) + std::to_string(c.tieBelow) + std::to_string(c.pedal) +
                     std::to_string(c.tuplet));
        TiePage t(410, true);
        ResultPage r(t.page.staves);
        r.AddQuarter(t.left, 144);
        r.AddQuarter(t.right, 142);
        CLocLineSymbols loc(&t.page.rec.m_runPage, &t.page.rec);
        loc.Recognize(&t.page.staves, nullptr);
        loc.Reset();
        CArcheInfo* pArc = NewArc(t.page.rec, kArcSlur, CRect(320, 140, 400, 150), {310, 160}, {415, 150});
        loc.AddArc(pArc);
        if (c.tieAbove)
            loc.AddArc(NewArc(t.page.rec, kArcTie, CRect(340, 120, 370, 126), {335, 130}, {375, 130}));
        if (c.tieBelow)
            loc.AddArc(NewArc(t.page.rec, kArcTie, CRect(340, 200, 370, 206), {335, 190}, {375, 190}));
        if (c.pedal)
            t.page.rec.m_pLongPedals->AddLongPedal(0, CRect(300, 145, 420, 170), {});
        if (c.tuplet) {
            // Body 310..415 x 140..160: inside 318..410 x 145..155 widened by 10.
            auto* pTuplet = new CTuplet(&t.page.rec.m_runPage, &t.page.rec, &loc);
            pTuplet->SetLeftPart(CRect(318, 145, 340, 155));
            pTuplet->SetRightPart(CRect(380, 145, 405, 155));
            loc.m_tuplets.Add(pTuplet);
        }
        loc.Emit(*r.result, 0, t.page.rec);
        EXPECT_EQ(c.slur ? 1 : 0, pArc->m_nPlaced);
        EXPECT_EQ(kArcSlur, pArc->m_nCode);
    }
}

TEST(LineSymbols, OfTwoHairpinsCoveringEachOtherByHalfOnlyTheLargerIsEmitted)
{
    CArray<CArcheInfo*> arcs;
    auto add = [&](const CRect& r, int code) {
        auto* p = new CArcheInfo;
        p->m_rect = r;
        p->m_nCode = code;
        arcs.Add(p);
    };
    add(CRect(100, 100, 200, 120), kArcHairpinOpening); // 2000
    add(CRect(100, 100, 190, 120), kArcHairpinOpening); // 1800, inside the first
    add(CRect(100, 100, 190, 120), kArcHairpinClosing); // other code
    add(CRect(160, 100, 260, 120), kArcHairpinOpening); // shares less than half
    add(CRect(400, 100, 500, 120), kArcHairpinOpening); // twins: the earlier stays
    add(CRect(400, 100, 500, 120), kArcHairpinOpening);
    add(CRect(700, 100, 800, 120), kArcHairpinOpening); // sharing exactly half: the later goes
    add(CRect(750, 100, 850, 120), kArcHairpinOpening);
    const bool covered[] = {false, true, false, false, false, true, false, true};
    for (int i = 0; i < arcs.GetSize(); ++i)
        EXPECT_EQ(covered[i], HairpinCoveredByAnother(arcs, i)) << i;
    for (int i = 0; i < arcs.GetSize(); ++i)
        delete arcs[i];
}

TEST(LineSymbols, TupletNumbersClaimARectangleTheyCoverByMoreThan649PerMille)
{
    CPageRecognizer rec;
    CLocLineSymbols loc(&rec.m_runPage, &rec);
    // Complete tuplets of three staves: none is another's duplicate.
    auto add = [&](int kind, const CRect& number) {
        auto* p = new CTuplet(&rec.m_runPage, &rec, &loc);
        p->m_nKind = kind;
        p->m_numberRect = number;
        p->m_nStave = loc.m_tuplets.GetSize();
        p->SetLeftPart(CRect(0, 10, 20, 30));
        p->SetRightPart(CRect(980, 10, 1000, 30));
        loc.m_tuplets.Add(p);
        return p;
    };
    // The asked rectangle: 1000 pixels.
    const CRect asked(0, 0, 1000, 1);
    CTuplet* pNarrow = add(CTuplet::kBracket, CRect(0, 0, 649, 1));
    EXPECT_EQ(nullptr, loc.FindTupletNumberAt(asked));
    CTuplet* pBracket = add(CTuplet::kBracket, CRect(0, 0, 650, 1));
    CTuplet* pBeam = add(CTuplet::kBeam, CRect(0, 0, 1000, 1));
    EXPECT_EQ(pBracket, loc.FindTupletNumberAt(asked));
    // Only the beam tuplet leaves the array.
    loc.RemoveBeamTupletAt(asked);
    ASSERT_EQ(2, loc.m_tuplets.GetSize());
    EXPECT_EQ(pNarrow, loc.m_tuplets[0]);
    EXPECT_EQ(pBracket, loc.m_tuplets[1]);
    EXPECT_EQ(CTuplet::kBeam, pBeam->m_nKind); // not deleted: freed by the reset
    loc.RemoveBeamTupletAt(asked);
    EXPECT_EQ(2, loc.m_tuplets.GetSize());
    loc.Reset();
    EXPECT_EQ(0, loc.m_tuplets.GetSize());
}

// --- the edit-mode word during emission ---

constexpr std::uint32_t kUserMode = 0x40 | 0x100 | 0x8 | 0x10000;

class FixedPaletteMode : public IPaletteEditMode
{
public:
    DWORD GetEditMode() const override { return kUserMode; }
};

TEST(LineSymbols, TwoWorkersEmittingEachWriteTheirTieAndTheUsersWordStays)
{
    recogtest::ScopedSettings settings;
    EditModeSource previousSource = SetEditModeSource([] { return kUserMode; });
    FixedPaletteMode palette;
    IPaletteEditMode* pPreviousPalette = SetPaletteEditMode(&palette);

    // The score model registers its classes with the first score, here on
    // this thread, before any worker starts (as in the program).
    {
        CScore first;
    }
    std::uint32_t after[2] = {0, 0};
    int ties[2] = {0, 0};
    // Each worker its drawn tie page, written into its own score.
    auto worker = [&](int k) {
        TiePage t(410, true);
        t.AnswerShortTie(208);
        ResultPage r(t.page.staves);
        r.AddQuarter(t.left, 144);
        r.AddQuarter(t.right, 144);
        CLocLineSymbols loc(&t.page.rec.m_runPage, &t.page.rec);
        loc.Recognize(&t.page.staves, nullptr);
        loc.Emit(*r.result, 0, t.page.rec);
        after[k] = GetEditMode();
        ties[k] = r.LongChunks("tie-");
    };
    std::thread a(worker, 0);
    std::thread b(worker, 1);
    a.join();
    b.join();
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(kUserMode, after[k]) << k;
        EXPECT_EQ(1, ties[k]) << k;
    }
    EXPECT_EQ(kUserMode, GetEditMode());
    EXPECT_EQ(kUserMode, GetPaletteEditMode());

    SetPaletteEditMode(pPreviousPalette);
    SetEditModeSource(previousSource);
}

} // namespace linesymbolstest
