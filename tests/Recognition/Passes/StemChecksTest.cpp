// Stem checks: the final check of a stem, its wrong-side heads, the
// conflicts of two stems (an accidental's stroke, shared chords), the split
// of a stem with two voices, stroke gaps and cross-staff positions, on
// small drawn staves.
#include "StavePage.h"

#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/Passes/SignPasses.h"
#include "Recognition/Passes/StemChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace stemcheckstest {

using bv::CLocStem;
using bv::CRect;
using bv::CStaveParams;
using bv::StemNote;

// Staves of five lines 2 rows thick, 20 apart: H = 80.
constexpr int kTop = 200;
constexpr int kSpacing = 20;

int LineY(int position, int top = kTop)
{
    return top + (136 - position) * kSpacing / 2 + 1;
}

struct Head
{
    int position;
    bool left;
    bool solid = true;
};

struct CheckPage : bvtest::DrawnStaves
{
    explicit CheckPage(std::vector<int> tops = {kTop}) : DrawnStaves(800, 700, tops, 5, kSpacing) {}
    void Ready()
    {
        Finish();
        for (int s = 0; s < staves.count; ++s) {
            CStaveParams& p = rec.GetStave(s).Params();
            p.m_nHeadWidthA = 24;
            p.m_nHeadWidthB = 26;
        }
        rec.m_pNets = &nets;
        rec.m_pRunPage = &rec.m_runPage;
    }
    CStaveParams& Params(int s = 0) { return rec.GetStave(s).Params(); }
    // A stem at x..x+3 with its heads (24 x 18) beside it, stored as the
    // note search stores them: left heads first, each side from the top.
    CLocStem Stem(int x, int top, int bottom, int nDirection, std::vector<Head> heads, int staveTop = kTop)
    {
        CLocStem stem(&rec);
        stem.Reset();
        stem.m_nValid = 1;
        stem.m_stemRect = CRect(x, top, x + 3, bottom);
        std::stable_sort(heads.begin(), heads.end(), [](const Head& a, const Head& b) {
            return a.left != b.left ? a.left : a.position > b.position;
        });
        for (const Head& h : heads) {
            StemNote& n = stem.m_notes[stem.m_nNotes++];
            const int cy = LineY(h.position, staveTop);
            n.SetFound(h.position, h.left ? CRect(x - 24, cy - 9, x, cy + 9) : CRect(x + 3, cy - 9, x + 27, cy + 9));
            n.headLeft = h.left ? 1 : 0;
            n.solid = h.solid ? 1 : 0;
        }
        stem.UpdateBounds(true);
        stem.OrderNotes();
        stem.m_nDirection = nDirection;
        return stem;
    }

    noveral::Noveral nets;
};

int Slot(const CLocStem& stem, int position)
{
    for (int i = 0; i < stem.m_nNotes; ++i)
        if (stem.m_notes[i].position == position)
            return i;
    return -1;
}

std::vector<int> Positions(const CLocStem& stem)
{
    std::vector<int> out;
    for (int k = 0; k < bv::kStemNotes && stem.m_pOrdered[k]; ++k)
        out.push_back(stem.m_pOrdered[k]->position);
    return out;
}

// --- final check -------------------------------------------------------------------

TEST(StemChecks, FinalCheckRemovesShortStemsAndHeadsAtTheFarEnd)
{
    CheckPage page;
    page.Ready();
    const int H = page.Params().m_nHeight;
    ASSERT_EQ(H, 80);
    const int nShort = (3 * H + 4) / 8;
    struct Case
    {
        std::string name;
        int top, bottom;
        std::vector<Head> heads;
        int expected;
    };
    const int b = LineY(128) + 9; // bottom of a head on the bottom line
    // A chord stem ending in its lowest head: not taken for one with its
    // heads at the top.
    const int e = LineY(129) + 9;
    const std::vector<Case> cases = {
        {"a chord stem exactly (3H + 4) / 8 tall", e - nShort, e, {{128, true}, {130, true}}, 1},
        {"one row taller", e - nShort - 1, e, {{128, true}, {130, true}}, 0},
        // A single head left of an up stem whose top is less than H/4
        // above the head's top, and one exactly H/4 below it.
        {"head within H/4 of the top", LineY(134) - 9 - (H + 2) / 4 + 1, b, {{134, true}}, 1},
        {"head H/4 below the top", LineY(134) - 9 - (H + 2) / 4, b, {{134, true}}, 0},
        // Its only head right of the stem: a down stem whose head lies at
        // its bottom end.
        {"a right head at the bottom end", 150, b, {{128, false}}, 1},
        // A short stem (< (3H + 2) / 4) with its chord nearer the top.
        {"short up stem with the chord at its top", LineY(130) - 9 - 4, b + 10, {{128, true}, {130, true}}, 1},
        {"short up stem with the chord at its bottom", b - 50, b, {{128, true}, {130, true}}, 0},
    };
    for (const Case& c : cases) {
        CLocStem stem = page.Stem(300, c.top, c.bottom, 0, c.heads);
        EXPECT_EQ(stem.FinalCheck(page.Params()), c.expected) << c.name;
    }
}

TEST(StemChecks, FinalCheckKeepsTheSolidHeadsOfAMixedChordAndCutsTheStemAtItsHeads)
{
    CheckPage page;
    page.Ready();
    CLocStem stem = page.Stem(300, 120, 330, 0, {{128, true, true}, {130, true, false}, {132, true, true}});
    ASSERT_EQ(stem.FinalCheck(page.Params()), 0);
    EXPECT_EQ(Positions(stem), (std::vector<int>{132, 128}));
    EXPECT_EQ(stem.m_nHasSolid, 1);
    // Heads at the bottom end: the stem ends at the lowest head.
    EXPECT_EQ(stem.m_stemRect.bottom, LineY(128) + 9);
    EXPECT_EQ(stem.m_stemRect.top, 120);
}

TEST(StemChecks, FinalCheckDropsASolidHeadInsideTheFlag)
{
    CheckPage page;
    page.Ready();
    // An up stem with a flag at its top: the "head" found in the flag goes;
    // of two notes at most one.
    for (const int nNotes : {2, 3}) {
        std::vector<Head> heads = {{128, true}, {130, true}, {134, true}};
        heads.resize(std::size_t(nNotes));
        heads.back() = {134, true};
        CLocStem stem = page.Stem(300, LineY(134) - 12, LineY(128) + 9, 0, heads);
        stem.m_nFlagCount = 1;
        stem.m_flagRect = CRect(285, LineY(134) - 12, 320, LineY(134) + 20);
        ASSERT_EQ(stem.FinalCheck(page.Params()), 0) << nNotes;
        EXPECT_FALSE(stem.HasNoteAt(134)) << nNotes;
        EXPECT_EQ(stem.m_nNotes, nNotes - 1) << nNotes;
    }
}

TEST(StemChecks, WrongSideHeadsAndSecondsOnOneSideGo)
{
    CheckPage page;
    page.Ready();
    struct Case
    {
        std::string name;
        int direction;
        std::vector<Head> heads;
        std::vector<int> kept;
    };
    const std::vector<Case> cases = {
        {"a second drawn on the other side stays", 0, {{128, true}, {129, false}, {131, true}}, {131, 129, 128}},
        {"a second on the same side goes", 0, {{128, true}, {129, true}}, {128}},
        {"a repeated position goes", 0, {{130, true}, {130, false}}, {130}},
        {"wrong-side heads before the first right one go", 0, {{126, false}, {128, true}, {130, true}}, {130, 128}},
        {"a wrong-side head further away goes", 0, {{128, true}, {132, false}}, {128}},
        {"down stem: walked from the top", 1, {{134, true}, {132, false}, {130, false}}, {132, 130}},
    };
    for (const Case& c : cases) {
        CLocStem stem = page.Stem(300, 100, 400, c.direction, c.heads);
        const int changed = stem.DropWrongSideHeads(nullptr);
        EXPECT_EQ(Positions(stem), c.kept) << c.name;
        EXPECT_EQ(changed, c.kept.size() < c.heads.size() ? 1 : 0) << c.name;
    }
    // Marks spare the heads marked 0, except the single wrong-side head.
    CLocStem stem = page.Stem(300, 100, 400, 0, {{128, true}, {129, true}, {131, true}});
    const int marks[bv::kStemNotes] = {1, 0, 1};
    EXPECT_EQ(stem.DropWrongSideHeads(marks), 0);
    EXPECT_EQ(stem.m_nNotes, 3);
    CLocStem single = page.Stem(300, 100, 400, 0, {{128, false}});
    const int none[bv::kStemNotes] = {};
    EXPECT_EQ(single.DropWrongSideHeads(none), 1);
    EXPECT_EQ(single.m_nNotes, 0);
}

TEST(StemChecks, TrimmingDropsTheHeadsTheStemNoLongerCovers)
{
    CheckPage page;
    page.Ready();
    // Heads 18 tall: a head must keep (18 + 3) / 6 = 3 rows on the stem.
    const int lowTop = LineY(128) - 9, highBottom = LineY(134) + 9;
    struct Case
    {
        std::string name;
        int top, bottom;
        int removed;
        std::vector<int> kept;
    };
    const std::vector<Case> cases = {
        {"nothing beyond the stem", 100, 400, 0, {134, 128}},
        {"three rows of the low head left", 150, lowTop + 4, 0, {134, 128}},
        {"two rows of the low head left", 150, lowTop + 3, 1, {134}},
        {"three rows of the high head left", highBottom - 4, 290, 0, {134, 128}},
        {"two rows of the high head left", highBottom - 3, 290, 1, {128}},
    };
    for (const Case& c : cases) {
        CLocStem stem = page.Stem(300, 150, 290, 0, {{128, true}, {134, true}});
        EXPECT_EQ(stem.TrimTo(c.top, c.bottom), c.removed) << c.name;
        EXPECT_EQ(Positions(stem), c.kept) << c.name;
        EXPECT_EQ(stem.m_stemRect.top, std::max(150, c.top)) << c.name;
        EXPECT_EQ(stem.m_stemRect.bottom, std::min(290, c.bottom)) << c.name;
    }
}

TEST(StemChecks, PlausibilityScoresTheStemsLengthAndItsHeadsEnd)
{
    CheckPage page;
    page.Ready();
    const int bottom = LineY(128) + 9;
    CLocStem none = page.Stem(600, 100, 400, 0, {});
    // A down stem with a flag over the up stem's top.
    CLocStem flagged = page.Stem(320, 100, 200, 1, {{136, false}});
    flagged.m_nFlagCount = 1;
    flagged.m_flagRect = CRect(290, 120, 330, 180);
    struct Case
    {
        std::string name;
        int top, bottom;
        std::vector<Head> heads;
        const CLocStem* other;
        int score;
    };
    const std::vector<Case> cases = {
        {"an up stem ending in its head", 150, bottom, {{128, true}}, &none, 2},
        {"too short for the first point", bottom - 46, bottom, {{128, true}}, &none, 1},
        {"heads at neither end", 150, bottom + 60, {{128, true}}, &none, 1},
        {"its head in the middle but through a down stem's flag", 150, bottom + 60, {{128, true}}, &flagged, 2},
    };
    for (const Case& c : cases) {
        CLocStem stem = page.Stem(300, c.top, c.bottom, 0, c.heads);
        EXPECT_EQ(stem.Plausibility(page.Params(), *c.other), c.score) << c.name;
    }
}

// --- conflicts ---------------------------------------------------------------------

TEST(StemChecks, AnAccidentalsStrokeTakenForAStemIsCutAtTheAccidental)
{
    CheckPage page;
    page.Ready();
    const int H = page.Params().m_nHeight;
    // The real note right of the stroke with its sharp over the stroke.
    CLocStem real = page.Stem(380, 150, LineY(130) + 9, 0, {{130, true}});
    const int cy = LineY(130);
    real.m_notes[0].SetAccidental(128, CRect(290, cy - 30, 312, cy + 30), 0);
    real.UpdateBounds(true);
    struct Case
    {
        std::string name;
        int top, bottom;
        std::vector<Head> heads;
        int goes;
    };
    const std::vector<Case> cases = {
        // The sharp's own stroke, a little taller than the sharp.
        {"the sharp's stroke", cy - 34, cy + 34, {{130, false}}, 1},
        // A long stroke above the sharp: cut to end at the sharp's top,
        // still long enough, but its only head lay under the sharp.
        {"a long stroke with its head under the sharp", cy - 30 - (3 * H + 2) / 4, cy + 30, {{130, false}}, 1},
        {"a long stroke with a head above the sharp", cy - 30 - (3 * H + 2) / 4, cy + 30, {{136, false}, {130, false}},
         0},
    };
    for (const Case& c : cases) {
        for (const bool bFirst : {true, false}) {
            CLocStem stroke = page.Stem(300, c.top, c.bottom, 1, c.heads);
            CLocStem other = real;
            int flag = -1;
            const int r = bFirst ? bv::ResolveAccidentalCut(stroke, other, flag, page.Params())
                                 : bv::ResolveAccidentalCut(other, stroke, flag, page.Params());
            EXPECT_EQ(r, c.goes) << c.name;
            if (c.goes) {
                EXPECT_EQ(flag, bFirst ? 1 : 0) << c.name;
            } else {
                EXPECT_EQ(stroke.m_stemRect.bottom, cy - 30) << c.name;
                EXPECT_EQ(Positions(stroke), std::vector<int>{136}) << c.name;
            }
            EXPECT_EQ(other.m_nNotes, 1) << c.name;
        }
    }
}

TEST(StemChecks, OppositeStemsWithEqualScoresShareAChordAtItsEnds)
{
    CheckPage page;
    // A two-note chord between a down stem on its left and an up stem on
    // its right, both long enough and fitting their heads.
    const int top = LineY(130) - 9, bottom = LineY(128) + 9;
    page.Fill(300, top - 60, 3, bottom - top + 60);
    page.Fill(273, top, 3, bottom - top + 60);
    page.Ready();
    auto up = [&] { return page.Stem(300, top - 60, bottom, 0, {{128, true}, {130, true}}); };
    auto down = [&] { return page.Stem(273, top, bottom + 60, 1, {{128, false}, {130, false}}); };
    for (const bool bUpFirst : {true, false}) {
        CLocStem u = up(), d = down();
        ASSERT_EQ(u.Plausibility(page.Params(), d), 2);
        ASSERT_EQ(d.Plausibility(page.Params(), u), 2);
        int flag = -1;
        const int r = bUpFirst ? bv::ResolveSharedHeads(u, d, flag, page.Params())
                               : bv::ResolveSharedHeads(d, u, flag, page.Params());
        EXPECT_EQ(r, 0);
        EXPECT_EQ(Positions(u), std::vector<int>{128}) << bUpFirst;
        EXPECT_EQ(Positions(d), std::vector<int>{130}) << bUpFirst;
    }
    // A weaker down stem (too short for its heads) gives up every shared
    // head and goes.
    CLocStem u = up();
    CLocStem d = page.Stem(273, top, bottom + 10, 1, {{128, false}, {130, false}});
    int flag = -1;
    EXPECT_EQ(bv::ResolveSharedHeads(d, u, flag, page.Params()), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(u.m_nNotes, 2);
}

TEST(StemChecks, ABreakInTheUpStemsStrokeGivesItTheUpperHeadOfAChordItShares)
{
    CheckPage page;
    // Right of the stave: an up stroke 150..290 broken above its lowest
    // rows, a down stroke 212..350 unbroken, both beside one chord.
    page.Fill(757, 150, 3, 90);
    page.Fill(757, 285, 3, 5);
    page.Fill(730, 212, 3, 138);
    page.Ready();
    CLocStem u = page.Stem(757, 150, 290, 0, {{128, true}, {134, true}});
    CLocStem d = page.Stem(730, 212, 350, 1, {{128, false}, {134, false}});
    ASSERT_EQ(u.Plausibility(page.Params(), d), d.Plausibility(page.Params(), u));
    int flag = -1;
    EXPECT_EQ(bv::ResolveSharedHeads(u, d, flag, page.Params()), 0);
    // The up stem ends at the break's top row and keeps the upper head.
    EXPECT_EQ(u.m_stemRect.bottom, 240);
    EXPECT_EQ(Positions(u), std::vector<int>{134});
    EXPECT_EQ(Positions(d), std::vector<int>{128});
}

TEST(StemChecks, AStemCrossingAnothersFlagLosesItsHollowHeadsOrGoes)
{
    CheckPage page;
    page.Ready();
    struct Case
    {
        std::string name;
        int x;             // the other stem's left edge
        int direction;     // the other stem's
        std::vector<Head> heads;
        int goes;
        std::vector<int> kept;
    };
    // An up stem at 300 with its flag from its top to x 330.
    const std::vector<Case> cases = {
        {"same direction just right of the flagged stem", 310, 0, {{134, true}}, 1, {}},
        {"same direction but further than H/3", 330, 0, {{134, true}}, 0, {134}},
        // A down stem left of the flagged one with its heads over it.
        {"opposite direction: its hollow head in the flag goes", 280, 1, {{134, false, false}, {136, false}}, 0,
         {136}},
        {"only a hollow head in the flag", 280, 1, {{134, false, false}}, 1, {}},
    };
    for (const Case& c : cases) {
        for (const bool bFlaggedFirst : {true, false}) {
            CLocStem f = page.Stem(300, 190, LineY(128) + 9, 0, {{128, true}});
            f.m_nFlagCount = 1;
            f.m_flagRect = CRect(300, 190, 330, 240);
            CLocStem o = page.Stem(c.x, 200, 400, c.direction, c.heads);
            int flag = -1;
            const int r = bFlaggedFirst ? bv::ResolveFlagOverlap(f, o, flag, page.Params())
                                        : bv::ResolveFlagOverlap(o, f, flag, page.Params());
            EXPECT_EQ(r, c.goes) << c.name;
            if (c.goes)
                EXPECT_EQ(flag, bFlaggedFirst ? 0 : 1) << c.name;
            else
                EXPECT_EQ(Positions(o), c.kept) << c.name;
            EXPECT_EQ(f.m_nNotes, 1) << c.name;
        }
    }
}

TEST(StemChecks, SharedHeadsTakeTheOthersAccidentalAndNearHeadsAreMarked)
{
    CheckPage page;
    page.Ready();
    CLocStem a = page.Stem(300, 150, LineY(128) + 9, 0, {{128, true}, {130, true}});
    CLocStem b = page.Stem(273, LineY(131) - 9, 380, 1, {{128, false}, {131, false}});
    const int cy = LineY(128);
    b.m_notes[Slot(b, 128)].SetAccidental(32, CRect(230, cy - 25, 245, cy + 8), 0);
    int ma[bv::kStemNotes], mb[bv::kStemNotes], nShared, nNear, lo, hi;
    CRect region = a.m_headsRect;
    region &= b.m_headsRect;
    ASSERT_EQ(bv::PairSharedHeads(a, b, region, ma, mb, nShared, nNear, lo, hi), 1);
    EXPECT_EQ(nShared, 1);
    EXPECT_EQ(nNear, 1);
    EXPECT_EQ(lo, 128);
    EXPECT_EQ(hi, 128);
    // a's 130 overlaps b's 131 (a near pair); a's 128 shares b's 128.
    EXPECT_EQ(ma[Slot(a, 128)], 1);
    EXPECT_EQ(ma[Slot(a, 130)], 2);
    EXPECT_EQ(mb[Slot(b, 128)], 1);
    EXPECT_EQ(mb[Slot(b, 131)], 2);
    EXPECT_EQ(a.m_notes[Slot(a, 128)].accidental, 32);
    EXPECT_EQ(a.m_notesRect.left, 230);
}

TEST(StemChecks, SameDirectionStemsWithEqualScoresLeaveTheLeftOneItsOwnSide)
{
    CheckPage page;
    page.Ready();
    // Two up stems: the left one holds 128 on its left and the second 129
    // on its right, which the right stem holds on its left.
    const int bottom = LineY(128) + 9;
    for (const bool bLeftFirst : {true, false}) {
        CLocStem left = page.Stem(276, 150, bottom, 0, {{128, true}, {129, false}});
        CLocStem right = page.Stem(303, 150, LineY(129) + 9, 0, {{129, true}});
        ASSERT_EQ(left.Plausibility(page.Params(), right), right.Plausibility(page.Params(), left));
        int flag = -1;
        const int r = bLeftFirst ? bv::ResolveSharedHeads(left, right, flag, page.Params())
                                 : bv::ResolveSharedHeads(right, left, flag, page.Params());
        EXPECT_EQ(r, 0);
        EXPECT_EQ(Positions(left), std::vector<int>{128});
        EXPECT_EQ(left.m_nRightHeads, 0);
        EXPECT_EQ(Positions(right), std::vector<int>{129});
    }
    // All of the weaker stem's heads on its own side: it goes.
    CLocStem strong = page.Stem(303, 150, LineY(129) + 9, 0, {{129, true}});
    CLocStem weak = page.Stem(303, LineY(129) - 20, LineY(129) + 9, 0, {{129, true}});
    int flag = -1;
    EXPECT_EQ(bv::ResolveSharedHeads(strong, weak, flag, page.Params()), 1);
    EXPECT_EQ(flag, 0);
}

// --- splitting ---------------------------------------------------------------------

TEST(StemChecks, AStemWithBeamsAtBothEndsSplitsIntoTwoVoices)
{
    CheckPage page;
    page.Fill(300, 150, 3, 200);
    page.Ready();
    CLocStem stem = page.Stem(300, 150, 350, 0, {{133, false}, {127, true}});
    stem.m_beamEnds[0].countRight = 1;
    stem.m_beamEnds[1].countLeft = 2;
    stem.m_beams[1].valid = 1;
    stem.m_beams[1].beamCount = 2;
    ASSERT_TRUE(stem.NeedsSplit(page.Params()));
    CLocStem added(&page.rec);
    stem.Split(added);
    const int y = (LineY(133) + LineY(127)) / 2;
    EXPECT_EQ(stem.m_stemRect.bottom, y);
    EXPECT_EQ(added.m_stemRect, CRect(300, y + 1, 303, 350));
    EXPECT_EQ(Positions(stem), std::vector<int>{133});
    EXPECT_EQ(Positions(added), std::vector<int>{127});
    EXPECT_EQ(stem.m_nDirection, 0);
    EXPECT_EQ(added.m_nDirection, 1);
    EXPECT_EQ(added.m_nValid, 1);
    EXPECT_EQ(added.m_beamEnds[1].countLeft, 2);
    EXPECT_EQ(added.m_beams[1].beamCount, 2);
    EXPECT_EQ(stem.m_beamEnds[1].countLeft, 0);
    EXPECT_EQ(stem.m_beams[1].valid, 0);
    EXPECT_EQ(stem.m_beamEnds[0].countRight, 1);
    EXPECT_EQ(stem.m_nLeftHeads + stem.m_nRightHeads, 1);

    // A unison: the head right of the stem goes down with the lower voice.
    CLocStem unison = page.Stem(300, 150, 350, 0, {{130, true}, {130, false}, {127, false}});
    unison.m_beamEnds[0].countRight = 1;
    unison.m_beamEnds[1].countRight = 1;
    CLocStem lower(&page.rec);
    unison.Split(lower);
    EXPECT_EQ(Positions(unison), std::vector<int>{130});
    EXPECT_EQ(unison.m_notes[0].headLeft, 1);
    EXPECT_EQ(Positions(lower), (std::vector<int>{130, 127}));

    // One voice, heads on one side: no split.
    CLocStem plain = page.Stem(300, 150, LineY(128) + 9, 0, {{128, true}, {132, true}});
    EXPECT_FALSE(plain.NeedsSplit(page.Params()));
}

TEST(StemChecks, AStemWithSolidAndHollowHeadsSplitsByFill)
{
    CheckPage page;
    page.Ready();
    // A hollow head right of the stem above, solid heads left below.
    CLocStem stem = page.Stem(300, 150, 350, 0, {{128, true, true}, {126, true, true}, {134, false, false}});
    CLocStem added(&page.rec);
    stem.Split(added);
    // No solid head right of the stem: the hollow one moves; the old stem
    // ends half a head above the solid heads' bottom, the new one starts
    // half a head below the hollow head's top.
    EXPECT_EQ(Positions(added), std::vector<int>{134});
    EXPECT_EQ(Positions(stem), (std::vector<int>{128, 126}));
    EXPECT_EQ(stem.m_stemRect.bottom, LineY(126) + 9 - 9);
    EXPECT_EQ(added.m_stemRect.top, LineY(134) - 9 + 9);
}

// --- stroke gaps -------------------------------------------------------------------

TEST(StemChecks, GapsInAStrokeNeedAStrokeRowBeforeAndAfter)
{
    CheckPage page;
    // Right of the stave: a stem 150..300 broken at 200..204 (white) and
    // thinned at 250..252 (one column of three black).
    page.Fill(740, 150, 3, 50);
    page.Fill(740, 205, 3, 45);
    page.Fill(740, 250, 1, 3);
    page.Fill(740, 253, 3, 47);
    page.Ready();
    CLocStem stem(&page.rec);
    stem.m_stemRect = CRect(740, 150, 743, 300);
    struct Case
    {
        std::string name;
        bool single;
        int from, to;
        int found, start, end;
    };
    const std::vector<Case> cases = {
        {"down through the white break", true, 150, 299, 1, 200, 204},
        {"up through it", true, 299, 150, 1, 204, 200},
        {"the thinned part is not white", true, 210, 299, 0, -1, -1},
        {"the second pass finds it", false, 210, 299, 1, 250, 252},
        {"starting inside the break", true, 201, 299, 0, -1, -1},
        {"the break not closed before the end", true, 150, 202, 0, -1, -1},
        {"from and to adjacent", false, 150, 151, 0, -1, -1},
    };
    for (const Case& c : cases) {
        int s = 0, e = 0;
        EXPECT_EQ(bv::FindStemGap(stem, c.single, c.from, c.to, 740, 743, s, e), c.found) << c.name;
        EXPECT_EQ(s, c.start) << c.name;
        EXPECT_EQ(e, c.end) << c.name;
    }
}

// --- cross-staff notes -------------------------------------------------------------

TEST(StemChecks, ACrossStaffChordRenumbersOnlyHeadsOnTheOtherStave)
{
    CheckPage page({kTop, 400});
    page.Ready();
    // A stem of the lower stave reaching up to the upper one: a head on the
    // upper stave's bottom line, one in the space below it, one far below
    // on the lower stave; the far head stays whatever it is.
    const int upperBottom = LineY(128);
    CLocStem stem = page.Stem(300, upperBottom - 40, LineY(130, 400) + 9, 1, {{130, false, true}});
    auto setHead = [&](int slot, int cy, int position) {
        StemNote& n = stem.m_notes[slot];
        n.SetFound(position, CRect(303, cy - 9, 327, cy + 9));
        n.solid = 1;
    };
    stem.m_nNotes = 4;
    setHead(0, upperBottom, 150);      // as read in the lower stave
    setHead(1, upperBottom + 10, 149); // more than half a head below the line
    setHead(2, LineY(134, 400), 134);
    setHead(3, LineY(130, 400), 130);
    stem.UpdateBounds(true);
    stem.OrderNotes();
    stem.m_nStaveLink = -1;
    CLocStem withFormula = stem;
    bv::AssignCrossStaffPositions(withFormula, page.Params(1), nullptr, page.Params(0), true);
    EXPECT_EQ(withFormula.m_nStaveLink, 0);
    const StemNote* p0 = withFormula.m_pOrdered[0];
    EXPECT_EQ(p0->position, 128);
    EXPECT_EQ(p0->staveOffset, -1);
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(withFormula.m_pOrdered[k]->staveOffset, 0) << k;
    EXPECT_EQ(Positions(withFormula), (std::vector<int>{128, 149, 134, 130}));

    // The upper stave's record of the stroke: its overlapping note gives
    // the position (its last note is not asked).
    CLocStem other = page.Stem(300, upperBottom - 40, upperBottom + 9, 1, {{129, false}, {128, false}});
    bv::AssignCrossStaffPositions(stem, page.Params(1), &other, page.Params(0), true);
    EXPECT_EQ(stem.m_pOrdered[0]->position, 129);
    EXPECT_EQ(stem.m_pOrdered[0]->staveOffset, -1);

    // Fewer than two notes: only the link is cleared.
    CLocStem single = page.Stem(300, upperBottom - 40, upperBottom + 9, 1, {{150, false}});
    single.m_nStaveLink = -1;
    bv::AssignCrossStaffPositions(single, page.Params(1), nullptr, page.Params(0), true);
    EXPECT_EQ(single.m_nStaveLink, 0);
    EXPECT_EQ(single.m_notes[0].position, 150);
}

// --- the driver's passes -----------------------------------------------------------

TEST(StemChecks, TheDriversPassesRemoveSplitAndRenumberTheStemsTheChecksName)
{
    CheckPage page({kTop, 400});
    page.Fill(380, 150, 3, 200);
    page.Ready();
    bv::CLocStave& stave = page.rec.GetStave(0);
    auto add = [&](CLocStem stem) {
        stave.AddStemSorted(stem);
    };

    // A sharp's stroke left of the note that owns the sharp: the pair pass
    // drops the stroke (the later stem of the pair).
    const int cy = LineY(130);
    CLocStem real = page.Stem(380, 150, cy + 9, 0, {{130, true}});
    real.m_notes[0].SetAccidental(128, CRect(296, cy - 30, 318, cy + 30), 0);
    real.UpdateBounds(true);
    add(real);
    add(page.Stem(300, cy - 34, cy + 34, 1, {{130, false}}));
    ASSERT_EQ(stave.StemCount(), 2);
    page.rec.ResolveOverlappingStems();
    ASSERT_EQ(stave.StemCount(), 1);
    EXPECT_EQ(stave.GetStem(0).m_stemRect.left, 380);

    // Beams at both ends: the lower voice becomes the next stem.
    CLocStem voices = page.Stem(380, 150, 350, 0, {{133, true}, {127, false}});
    voices.m_beamEnds[0].countRight = 1;
    voices.m_beamEnds[1].countLeft = 1;
    stave.GetStem(0) = voices;
    page.rec.SplitStems();
    ASSERT_EQ(stave.StemCount(), 2);
    EXPECT_EQ(Positions(stave.GetStem(0)), std::vector<int>{133});
    EXPECT_EQ(Positions(stave.GetStem(1)), std::vector<int>{127});
    EXPECT_EQ(stave.GetStem(1).m_nDirection, 1);

    // The final check after the beams: a stem too short for its chord goes;
    // both voices stay.
    const int e = LineY(129) + 9;
    add(page.Stem(500, e - (3 * 80 + 4) / 8, e, 0, {{128, true}, {130, true}}));
    ASSERT_EQ(stave.StemCount(), 3);
    page.rec.DropFalseStems();
    EXPECT_EQ(stave.StemCount(), 2);

    EXPECT_EQ(stave.GetStem(0).m_stemRect.left, 380);

    // A stem that continues into the stave below, of the same system: its
    // head on the lower stave's top line is renumbered there; the link is
    // used up. When the stave below begins the next system, the link goes
    // and the heads keep the positions read in their own stave.
    CLocStem cross = page.Stem(600, LineY(130) - 9, 401 + 9, 1, {{130, false}, {112, false}});
    cross.m_notes[Slot(cross, 112)].headRect = CRect(603, 401 - 9, 627, 401 + 9);
    cross.UpdateBounds(true);
    cross.OrderNotes();
    cross.m_nStaveLink = 1;
    stave.AddStemSorted(cross);
    struct Case
    {
        bool oneSystem;
        std::vector<int> positions;
        int lowerOffset;
    };
    for (const Case& c : {Case{true, {130, 136}, 1}, Case{false, {130, 112}, 0}}) {
        std::int32_t& flags = page.staves.records[0].w[bv::kSwSystem];
        flags = c.oneSystem ? flags | 4 : flags & ~4;
        CLocStem& linked = stave.GetStem(0);
        ASSERT_EQ(linked.m_stemRect.left, 600);
        linked = cross;
        bv::CrossStaffPositionPass(page.rec);
        EXPECT_EQ(linked.m_nStaveLink, 0) << c.oneSystem;
        EXPECT_EQ(Positions(linked), c.positions) << c.oneSystem;
        EXPECT_EQ(linked.m_pOrdered[0]->staveOffset, 0) << c.oneSystem;
        EXPECT_EQ(linked.m_pOrdered[1]->staveOffset, c.lowerOffset) << c.oneSystem;
    }
}

TEST(StemChecks, ThePairPassDropsATenutoFoundOnTheOtherStemsLedgerLine)
{
    // Two stems side by side whose search rectangles do not meet: the right
    // one's head hangs left on the first ledger line below the stave, the
    // left one's head right of it. A lower tenuto the symbol search found
    // beside one stem on the ledger line the other stem's marks hold is that
    // line; one a line gap away, or beside a stem with no marks, stays.
    const int ly = LineY(126);
    struct Case
    {
        const char* name;
        bool tenutoOnLeft;
        int tenutoY;
        int ledgers;
        bool kept;
    };
    const Case cases[] = {
        {"left stem's tenuto on the right stem's ledger", true, ly, 1, false},
        {"right stem's tenuto on the left stem's ledger", false, ly, 1, false},
        {"tenuto a line gap below the ledger", true, ly + kSpacing, 1, true},
        {"the other stem has no marks", true, ly, 0, true},
    };
    for (const Case& c : cases) {
        CheckPage page;
        page.Ready();
        bv::CLocStave& stave = page.rec.GetStave(0);
        CLocStem right = page.Stem(360, ly - 60, ly + 9, 1, {{126, true}});
        CLocStem left = page.Stem(300, ly - 60, ly + 9, 1, {{126, false}});
        CLocStem& withTenuto = c.tenutoOnLeft ? left : right;
        CLocStem& withLedger = c.tenutoOnLeft ? right : left;
        withLedger.m_nLedgerCount = c.ledgers;
        withLedger.m_ledgerRect = c.tenutoOnLeft ? CRect(332, ly - 1, 364, ly + 1) : CRect(299, ly - 1, 331, ly + 1);
        withTenuto.m_nAttachFlags = 1 << 9;
        withTenuto.m_attachments[9] =
            c.tenutoOnLeft ? CRect(310, c.tenutoY - 1, 334, c.tenutoY + 2) : CRect(326, c.tenutoY - 1, 350, c.tenutoY + 2);
        stave.AddStemSorted(right);
        stave.AddStemSorted(left);
        page.rec.ResolveOverlappingStems();
        ASSERT_EQ(stave.StemCount(), 2) << c.name;
        const CLocStem& after = stave.GetStem(c.tenutoOnLeft ? 1 : 0);
        ASSERT_EQ(after.m_stemRect.left, c.tenutoOnLeft ? 300 : 360) << c.name;
        EXPECT_EQ((after.m_nAttachFlags & (1 << 9)) != 0, c.kept) << c.name;
    }
}

} // namespace stemcheckstest
