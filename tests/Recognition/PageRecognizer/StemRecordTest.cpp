// The stem record: note order, removal, rectangles, direction, staff
// positions, the stem-family exceptions, beam ends, and the writing of
// drawn stems into the real page result.
#include "Harness.h"

#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "support/ScopedGuiApp.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <array>

#include <vector>

namespace stemtest {

using namespace bv;

// A stave of five lines 10 apart from y 100, x 300..2300.
struct OneStave
{
    // Both samples carry the same ys, so the stave is level and a y means the same staff position
    // at any x.
    OneStave()
    {
        staves.count = 1;
        StaveRecord& r = staves.records[0];
        r.w[kSwSpacing] = 10;
        r.w[kSwColumnBlack] = 10;
        r.w[kSwLeft] = 300;
        r.w[kSwRight] = 2300;
        r.w[kSwSampleCount] = 2;
        for (int k = 0; k < 2; ++k) {
            std::int32_t* p = r.Sample(k);
            p[0] = k == 0 ? 300 : 2300;
            p[1] = 5;
            for (int l = 0; l < 5; ++l)
                p[2 + l] = 100 + l * 10;
        }
        // The order matters: Init is given the page info of the recognizer, so the page is set
        // first, and the stave list is attached before a stave is asked for.
        rec.SetPage(2550, 3300, 300);
        rec.m_pStaveList = &staves;
        rec.GetStave(0).Params().Init(&staves.records[0], rec.m_pPageInfo, 12, 14, 0);
    }
    // The list belongs to the fixture and not to the recognizer. The page is reset while the list
    // is still attached, and then the pointer is dropped before the members are destroyed.
    ~OneStave()
    {
        rec.ResetPage();
        rec.m_pStaveList = nullptr;
    }
    // Declared ahead of the recognizer, so it is destroyed after it.
    StaveList staves{};
    CPageRecognizer rec;
};

struct NoteSpec
{
    bool left;
    // Counted in half spaces upwards: 128 is the bottom line and 136 the top line of a five-line
    // stave.
    int position;
    bool solid = true;
};

// Fills the note slots directly, leaving the order, the side counts and the joined rectangles
// unset. A test calls OrderNotes and the update methods itself when it needs them.
CLocStem StemWith(const std::vector<NoteSpec>& notes, const CRect& stemRect = CRect(500, 100, 503, 160))
{
    CLocStem stem;
    stem.m_stemRect = stemRect;
    for (const NoteSpec& n : notes) {
        StemNote& note = stem.GetNote(stem.m_nNotes++);
        note.found = 1;
        note.headLeft = n.left ? 1 : 0;
        note.position = n.position;
        note.solid = n.solid ? 1 : 0;
        // Position 128 lies at y 140, and each step up takes off 5: 130 gives 140 - 2 x 5 = 130
        // and 136 gives 100, the ys of OneStave.
        const int y = 140 - (n.position - 128) * 5;
        // Heads are 13 wide and 9 high and overlap the default stem by one column on their side.
        note.headRect = n.left ? CRect(488, y - 4, 501, y + 5) : CRect(502, y - 4, 515, y + 5);
    }
    return stem;
}

// Null entries are skipped, so this shows the order but not where the list ends; tests check the
// entry behind the last note separately.
std::vector<int> OrderedPositions(const CLocStem& stem)
{
    std::vector<int> out;
    for (const StemNote* p : stem.m_pOrdered)
        if (p)
            out.push_back(p->position);
    return out;
}

TEST(StemRecord, OrderNotesMergesTheTwoSidesByDescendingPosition)
{
    struct Case
    {
        const char* what;
        std::vector<NoteSpec> notes;
        std::vector<int> order;
        int left;
    };
    // Each side is listed from high to low already, and the merge interleaves the two. In the
    // first case 134 and 130 from the left take 132 from the right between them.
    const Case cases[] = {
        {"left 134, left 130, right 132", {{true, 134}, {true, 130}, {false, 132}}, {134, 132, 130}, 2},
        {"equal positions: the right note first", {{true, 130}, {false, 130}}, {130, 130}, 1},
        {"right side only", {{false, 131}, {false, 129}}, {131, 129}, 0},
        {"no notes", {}, {}, 0},
    };
    for (const Case& c : cases) {
        CLocStem stem = StemWith(c.notes);
        stem.OrderNotes();
        EXPECT_EQ(OrderedPositions(stem), c.order) << c.what;
        EXPECT_EQ(stem.m_nLeftHeads, c.left) << c.what;
        EXPECT_EQ(stem.m_nRightHeads, int(c.notes.size()) - c.left) << c.what;
    }
    // With equal positions the values cannot show which note came first, so the pointers are
    // compared. The ordered list points into the note slots, and its unused entries are null.
    CLocStem stem = StemWith({{true, 130}, {false, 130}});
    stem.OrderNotes();
    EXPECT_EQ(stem.m_pOrdered[0], &stem.m_notes[1]) << "the right-side note itself";
    EXPECT_EQ(stem.m_pOrdered[2], nullptr);
}

TEST(StemRecord, RemovingNotesKeepsTheOrderAndTheCounts)
{
    CLocStem only = StemWith({{true, 130}});
    // Ordering comes first because it fills the side counts and the pointer list that the removal
    // has to keep up to date.
    only.OrderNotes();
    only.RemoveNote(0, true);
    EXPECT_EQ(only.m_nNotes, 0);
    EXPECT_EQ(only.m_nLeftHeads, 0);
    EXPECT_EQ(only.m_nRightHeads, 0);
    for (const StemNote* p : only.m_pOrdered)
        EXPECT_EQ(p, nullptr);
    EXPECT_EQ(only.m_notes[0].found, 0) << "the freed slot is reset";
    // An accidental of -1 stands for none; 0 would not do as the empty value.
    EXPECT_EQ(only.m_notes[0].accidental, -1);

    CLocStem stem = StemWith({{true, 134}, {true, 130}, {false, 132}});
    stem.OrderNotes();
    // Slots 0, 1 and 2 hold 134, 130 and 132. Removing slot 0 moves the later notes down by one,
    // so the ordered pointers must follow their notes to the new slots.
    stem.RemoveNote(0, true);
    EXPECT_EQ(OrderedPositions(stem), (std::vector<int>{132, 130}));
    EXPECT_EQ(stem.m_nLeftHeads, 1);
    EXPECT_EQ(stem.m_nRightHeads, 1);
    EXPECT_EQ(stem.m_pOrdered[1], &stem.m_notes[0]) << "130 moved to slot 0";
    // Two notes remain, so slot 2 is refused although the array has room for it. GetNote, in
    // contrast, hands out slots that are not in use yet.
    EXPECT_THROW(stem.RemoveNote(2, true), CLocExc_BadNumNote) << "past the notes in use";

    CLocStem mixed = StemWith({{true, 134, false}, {true, 130, true}, {false, 132, false}});
    mixed.OrderNotes();
    // With true the two hollow notes go and the solid one stays. The rectangles are rebuilt as
    // well, without a separate call to UpdateBounds.
    mixed.RemoveNotesOfKind(true);
    ASSERT_EQ(mixed.m_nNotes, 1);
    EXPECT_EQ(mixed.m_notes[0].position, 130);
    EXPECT_EQ(OrderedPositions(mixed), (std::vector<int>{130}));
    EXPECT_EQ(mixed.m_headsRect, mixed.m_notes[0].headRect);
    EXPECT_EQ(mixed.m_searchRect, CRect(488, 100, 503, 160)) << "stem and the one head";
}

TEST(StemRecord, ExceptionsOfTheStemFamily)
{
    CLocStem stem;
    // There are 16 slots, and the last can be fetched while the stem has no notes.
    EXPECT_NO_THROW(stem.GetNote(15));
    // The nested handlers show that this exception does not derive from CLocExc: a handler for
    // that type lets it pass and the outer one gets it. A shared base would let such handlers
    // swallow a bad index.
    bool bCaughtAsItemFailure = false;
    try {
        try {
            stem.GetNote(16);
        } catch (const CLocExc&) {
            bCaughtAsItemFailure = true;
        }
        FAIL() << "no exception";
    } catch (const CLocExc_BadNumNote& e) {
        EXPECT_EQ(e.index, 16);
        EXPECT_EQ(std::string(e.GetText()), "CLocExc_BadNumNote(16)");
    }
    EXPECT_FALSE(bCaughtAsItemFailure);
    EXPECT_THROW(stem.GetNote(-1), CLocExc_BadNumNote);
    // A fresh stem has no stroke at either end, so asking for one throws.
    EXPECT_THROW(stem.EndStrokeOrThrow(0), CLocExc_NotRecognizedBeam);
    EXPECT_EQ(std::string(CLocExc_NotRecognizedBeam().GetText()), "CLocExc_NotRecognizedBeam");
    EXPECT_EQ(std::string(CLocExc_BadRect(1, 2, 3, 4).GetText()), "CLocExc_BadRect(1,2,3,4)");
    EXPECT_EQ(std::string(CLocExc_NoEmptyNote().GetText()), "CLocExc_NoEmptyNote");
    EXPECT_EQ(std::string(CLocExc_NoEmptyNoteTry().GetText()), "CLocExc_NoEmptyNoteTry");
    EXPECT_EQ(std::string(CLocExc_NoTakenNote().GetText()), "CLocExc_NoTakenNote");
}

TEST(StemRecord, DirectionRules)
{
    struct Case
    {
        const char* what;
        std::vector<NoteSpec> notes;
        int beamEnd; // -1 none
        CRect stemRect;
        // 0 is a stem going up from its heads and 1 one going down.
        int direction;
    };
    const CRect tall(500, 60, 503, 180);
    // With heads on both sides the stem points to the end that lies farther from them. From 40 to
    // 150 the gaps are 96 - 40 = 56 and 150 - 145 = 5, so up; from 90 to 200 they are 6 and 55, so
    // down. At 86 to 155 both are 10, and the tie goes down.
    const Case cases[] = {
        {"no notes, no beams", {}, -1, tall, 1},
        {"beams at the top end win over the heads", {{false, 136}}, 0, tall, 0},
        {"beams at the bottom end", {{true, 128}}, 1, tall, 1},
        {"no head left of the stem", {{false, 128}}, -1, tall, 1},
        {"no head right of the stem", {{true, 136}}, -1, tall, 0},
        // Heads span y 96..145 (136 at the left, 128 at the right).
        {"both sides, nearer the bottom end", {{true, 136}, {false, 128}}, -1, CRect(500, 40, 503, 150), 0},
        {"both sides, nearer the top end", {{true, 136}, {false, 128}}, -1, CRect(500, 90, 503, 200), 1},
        {"both sides, equal distances", {{true, 136}, {false, 128}}, -1, CRect(500, 86, 503, 155), 1},
    };
    for (const Case& c : cases) {
        CLocStem stem = StemWith(c.notes, c.stemRect);
        // Ordering gives the head counts of both sides and UpdateNoteRects the span of the heads.
        // The direction rules weigh both, so these calls come first.
        stem.OrderNotes();
        stem.UpdateNoteRects();
        // Entry 0 is the top end and entry 1 the bottom end; -1 must not be used as an index.
        if (c.beamEnd >= 0)
            stem.m_beamEnds[c.beamEnd].countRight = 1;
        stem.UpdateDirection();
        EXPECT_EQ(stem.m_nDirection, c.direction) << c.what;
    }
}

TEST(StemRecord, BoundsTakeNotesAccidentalsDotsTheFirstMarkAndTheFlag)
{
    CLocStem stem = StemWith({{true, 130}});
    stem.m_notes[0].SetAccidental(128, CRect(470, 120, 480, 150), 0);
    stem.m_nDotCount = 1;
    // This is the right edge of the dots, an x and not a width. It widens the search rectangle but
    // not the one of the notes.
    stem.m_nDotsRight = 530;
    stem.m_attachments[0] = CRect(495, 60, 510, 70);
    stem.m_attachments[1] = CRect(0, 0, 900, 900); // only mark 0 counts
    stem.m_nFlagCount = 1;
    stem.m_flagRect = CRect(503, 100, 515, 175);
    stem.UpdateBounds(true);
    EXPECT_EQ(stem.m_headsRect, CRect(488, 126, 501, 135));
    EXPECT_EQ(stem.m_notesRect, CRect(470, 120, 501, 150));
    // Each side comes from another part: the left from the accidental, the top from mark 0, the
    // right from the dots and the bottom from the flag.
    EXPECT_EQ(stem.m_searchRect, CRect(470, 60, 530, 175));

    stem.m_notes[0].ClearAccidental();
    stem.m_nDotCount = 0;
    stem.m_nFlagCount = 0;
    // An empty rectangle has to be left out of the union; otherwise its zeros would pull the
    // bounds to the page corner. The second update also shows that bounds are rebuilt and can
    // shrink.
    stem.m_attachments[0] = CRect(0, 0, 0, 0);
    stem.UpdateBounds(true);
    EXPECT_EQ(stem.m_searchRect, CRect(488, 100, 503, 160));

    // A whole note has no stem, so the stem rectangle is made the union of the heads. Adding one
    // also marks the record as whole and valid.
    CLocStem whole;
    whole.AddWholeNote(131, CRect(600, 110, 620, 120));
    whole.AddWholeNote(129, CRect(600, 120, 620, 130));
    EXPECT_EQ(whole.m_nWhole, 1);
    EXPECT_EQ(whole.m_nValid, 1);
    EXPECT_EQ(whole.m_nNotes, 2);
    EXPECT_EQ(whole.m_stemRect, CRect(600, 110, 620, 130));
    EXPECT_EQ(whole.m_headsRect, whole.m_stemRect);
    EXPECT_EQ(whole.m_notes[1].solid, 0);
}

TEST(StemRecord, StaffPositionOfAWalkOverTheLines)
{
    OneStave f;
    const CStaveParams& p = f.rec.GetStave(0).Params();
    // Lines at 100..140, spacing 10; h = 5. Rectangles centred at y.
    struct Case
    {
        int y;
        int position;
    };
    // The position is 136 - (y - 100) / 5, rounded: 107 gives 136 - 1.4, so 135, and 108 gives 136
    // - 1.6, so 134. Off the outer lines the change comes at 2.5 rows: 97 is already in the space
    // above, while 98 still counts as on the line.
    const Case cases[] = {
        {100, 136}, {95, 137}, {94, 137}, {90, 138}, {89, 138}, {80, 140}, {105, 135}, {107, 135}, {108, 134},
        {110, 134}, {120, 132}, {140, 128}, {146, 127}, {150, 126}, {160, 124},
        // More than a quarter space off the outer lines: the space beyond,
        // below as above.
        {145, 127}, {143, 127}, {142, 128}, {97, 137}, {98, 136},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.StaffPositionOfY(CRect(1000, c.y - 3, 1010, c.y + 3)), c.position) << c.y;
    const CSize box = p.NoteSearchBox(f.staves.records[0].Sample(0));
    // The width follows the first head width given to Init: 12 x 9 / 8 = 13 in integer division.
    EXPECT_EQ(box.cx, 12 * 9 / 8);
    EXPECT_EQ(box.cy, 8);
}

TEST(StemRecord, FindNoteNearCodesThePointAsTheNotesAre)
{
    OneStave f;
    CLocStave& stave = f.rec.GetStave(0);
    CLocStem stem = StemWith({{false, 137}});
    // The head of position 137 is centred at y 95. The probe at x 495 lies 5 columns left of this
    // rectangle and is still near enough.
    stem.m_noteSearchRect = CRect(500, 90, 520, 160);
    stave.AddStemSorted(stem);
    EXPECT_NE(stave.FindNoteNear(495, 95), nullptr) << "half a space above the top line";
    // At y 100 the point codes as 136, one off the note's 137, and that is enough to reject it
    // even though the y lies inside the rectangle.
    EXPECT_EQ(stave.FindNoteNear(495, 100), nullptr) << "the top line is 136";
}

TEST(StemBeamEnds, FirstBeamAtAnEnd)
{
    struct Case
    {
        const char* what;
        int end;
        int y, left, right, c;
        // A side counts when the beam goes at least the reach of 14 past that edge of the stem. To
        // the right of 503 this means an end at 517 or beyond; 516 is one short.
        int taken, countLeft, countRight;
        // A taken beam moves the stem end to its outer edge: up to y at the top, down to y + c =
        // 195 + 9 = 204 at the bottom. With the old end near, y0 is the mean of both, (96 + 100) /
        // 2 = 98 or (204 + 200) / 2 = 202; when it is far, y0 is the beam edge itself, 80. A
        // refused beam leaves the stem alone but still sets y0.
        int stemTop, stemBottom, y0;
    };
    // Stem 500..503 from 100 to 200; c = 9: reach (3c + 1) / 2 = 14, near (2c + 2) / 3 = 6.
    const Case cases[] = {
        {"right of the top end, stem end near", 0, 96, 500, 700, 9, 1, 0, 1, 96, 200, 98},
        {"left of the top end, stem end far", 0, 80, 300, 503, 9, 1, 1, 0, 80, 200, 80},
        {"through the stem at the bottom end", 1, 195, 300, 700, 9, 1, 1, 1, 100, 204, 202},
        {"half a beam past the left edge only", 0, 96, 496, 510, 9, 0, 0, 0, 100, 200, 98},
        {"a beam and a half less one to the right", 0, 96, 500, 516, 9, 0, 0, 0, 100, 200, 98},
        {"a beam and a half to the right", 0, 96, 500, 517, 9, 1, 0, 1, 96, 200, 98},
    };
    for (const Case& c : cases) {
        CLocStem stem;
        stem.m_stemRect = CRect(500, 100, 503, 200);
        EXPECT_EQ(stem.TestEndStrokeAt(c.y, c.left, c.right, c.c, 0.0, c.end), c.taken) << c.what;
        const StemBeamEnd& e = stem.m_beamEnds[c.end];
        EXPECT_EQ(e.countLeft, c.countLeft) << c.what;
        EXPECT_EQ(e.countRight, c.countRight) << c.what;
        EXPECT_EQ(stem.m_stemRect.top, c.stemTop) << c.what;
        EXPECT_EQ(stem.m_stemRect.bottom, c.stemBottom) << c.what;
        EXPECT_EQ(e.y0, c.y0) << c.what;
        if (c.taken) {
            // The step points inwards along the stem, down from the top end and up from the bottom
            // end, so further beams are found by adding it to y0.
            EXPECT_EQ(e.step, c.end == 0 ? 9 : -9) << c.what;
            // This stroke passes through the stem on both sides, so it is the beam already held by
            // the end that makes it fail.
            EXPECT_EQ(stem.TestEndStrokeAt(c.y + 20, 0, 900, 9, 0.0, c.end), 0) << "an end takes one first beam";
        }
    }
}

TEST(StemBeamEnds, SpansSlotsAndBands)
{
    CLocStem stem;
    stem.m_stemRect = CRect(500, 100, 503, 200);
    // The stem end at 100 is 20 away from the beam, too far for averaging, so y0 is 80 and the
    // stem now starts there.
    ASSERT_EQ(stem.TestEndStrokeAt(80, 300, 700, 8, 0.0, 0), 1);
    StemBeamEnd& top = stem.m_beamEnds[0];
    top.countRight = 3;
    // The last edge has to agree with the count: three beams of step 8 from 80 end at 104.
    top.lastRight = top.y0 + 3 * top.step;
    int x = 0, a = 0, b = 0;
    // Side 1 is the right of the stem and side 0 the left, and x is the stem edge on that side.
    // The two ys enclose the beams there.
    EXPECT_EQ(stem.EndStrokeSpan(0, 1, &x, &a, &b), 1);
    EXPECT_EQ(x, 503);
    EXPECT_EQ(a, 80);
    EXPECT_EQ(b, 104);
    // Slots count from 0, starting at the stem end: slot 2 begins at 80 + 2 x 8 = 96. Slot 3 would
    // be a fourth beam and gives 0.
    EXPECT_EQ(stem.BeamSlot(0, 1, &x, &a, &b, 2), 1);
    EXPECT_EQ(a, 96);
    EXPECT_EQ(b, 104);
    EXPECT_EQ(stem.BeamSlot(0, 1, &x, &a, &b, 3), 0);
    EXPECT_EQ(stem.BeamSlot(0, 0, &x, &a, &b, 0), 1);
    EXPECT_EQ(x, 500);
    const RectXYWH band = stem.BeamBand(0, 2);
    // The band starts at the stem end and is 3 x 8 = 24 high, as deep as the right side, although
    // the left has a single beam.
    EXPECT_EQ(band.left, 500);
    EXPECT_EQ(band.top, 80);
    EXPECT_EQ(band.height, 24);
    EXPECT_EQ(stem.BeamBand(1, 2).width, 0) << "no beams at the bottom end";
    // Clearing takes the beams of both sides, after which span and band come out empty.
    stem.ClearEndStroke(0);
    EXPECT_EQ(stem.EndStrokeSpan(0, 1, &x, &a, &b), 0);
    EXPECT_EQ(stem.BeamBand(0, 2).width, 0);
}

// --- emission of the drawn stems of the kit's "stems" page -------------------------------

// The ink boxes of the page, in drawing order.
std::vector<CRect> InkBoxes(const omrkit::Harness& h)
{
    // The tests pick their stem, head and beams by index, so the order of the truth list must be
    // kept.
    std::vector<CRect> out;
    for (const omrkit::TruthInk& k : omrkit::TruthInkOf(h.Drawn().truth))
        out.push_back(k.box);
    return out;
}

// A stem record as the note search would leave it: the drawn stem, one
// head at its drawn place, direction from the record's rules.
CLocStem DrawnStem(omrkit::Harness& h, const CRect& stemBox, const CRect& headBox, bool bSolid)
{
    // The record gets the recognizer of the harness, unlike the free-standing stems above.
    CLocStem stem(&h.Rec());
    stem.m_stemRect = stemBox;
    StemNote& note = stem.GetNote(0);
    note.SetFound(h.Params(0).StaffPositionOfY(headBox), headBox);
    note.solid = bSolid ? 1 : 0;
    note.headLeft = headBox.left < stemBox.left ? 1 : 0;
    // The count must be set before OrderNotes, which would otherwise see a stem without notes.
    stem.m_nNotes = 1;
    stem.OrderNotes();
    stem.UpdateBounds(true);
    return stem;
}

struct EmittedStem
{
    CStemChunk* chunk = nullptr;
    int kind = 0;
    int halfBeamSide = 0;
};

EmittedStem Emit(omrkit::Harness& h, CLocStem& stem, int nEnd)
{
    // Emission writes at the cursor of the page result, so it is moved to the measure first.
    EXPECT_TRUE(h.Result().SeekMeasure(0, 0));
    stem.UpdateDirection();
    stem.EmitWithBeam(h.Result(), 0, 0, nEnd, nullptr);
    EmittedStem e;
    // The chunk is null when the stem was not placed; kind and side then stay 0 and the caller
    // tests the pointer. The chunk belongs to the page result, so it must not outlive the harness.
    e.chunk = h.Result().GetCurrentStem();
    if (e.chunk) {
        e.kind = e.chunk->GetDurationKind();
        e.halfBeamSide = e.chunk->GetHalfBeamSide();
    }
    return e;
}

class DrawnStems : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h = std::make_unique<omrkit::Harness>(*omrkit::FindPage(omrkit::StandardPages(), "stems"));
        // A fatal failure in SetUp keeps the test body from running, so the tests may use the
        // harness and the ink indices without further checks.
        ASSERT_TRUE(h->Ok()) << h->Error();
        ink = InkBoxes(*h);
        ASSERT_EQ(ink.size(), 15u);
    }
    // Declared first, so it is there before the harness is built and is destroyed after it.
    bvtest::ScopedGuiApp app;
    std::unique_ptr<omrkit::Harness> h;
    std::vector<CRect> ink;
};

TEST_F(DrawnStems, SolidHeadWithTwoBeamsRightAtTheTop)
{
    CLocStem stem = DrawnStem(*h, ink[0], ink[1], true);
    EXPECT_EQ(stem.m_notes[0].position, 128) << "the head sits on the bottom line";
    // The drawn height of the beam serves as the beam thickness c in the end test.
    const int c = ink[2].Height();
    ASSERT_EQ(stem.TestEndStrokeAt(ink[2].top, ink[2].left, ink[2].right, c, 0.0, 0), 1);
    EXPECT_EQ(stem.m_beamEnds[0].countRight, 1);
    EXPECT_EQ(stem.m_beamEnds[0].countLeft, 0) << "the beams start at the stem";
    // The second beam, as the beam manager counts it.
    stem.m_beamEnds[0].countRight = 2;
    const EmittedStem e = Emit(*h, stem, 0);
    ASSERT_NE(e.chunk, nullptr);
    // A solid head starts at kind 4 and each beam adds one: 4 + 2 = 6.
    EXPECT_EQ(e.kind, 6);
    EXPECT_EQ(e.halfBeamSide, 1);
    EXPECT_EQ(stem.m_nEmitted, 1);
    ASSERT_EQ(e.chunk->GetNotes().size(), 1u);
    // The position is in the low 16 bits, so the mask removes what stands above them: 128 + 32640
    // = 32768.
    EXPECT_EQ(e.chunk->GetNotes()[0]->GetPosition() & 0xFFFF, 128u + 32640u) << "the page result adds 32640";
    EXPECT_GT(e.chunk->GetStemLength(), 0) << "up";
}

TEST_F(DrawnStems, DurationKindOfHeadsBeamsAndFlags)
{
    struct Case
    {
        const char* what;
        bool solid;
        int flags;
        int beamsLeft, beamsRight;
        bool whole;
        // Whole gives 2, hollow 3 and solid 4 plus its beams, or its flags if it has no beams. One
        // beam beside three flags therefore gives 5 and not 7. With beams on both sides they are
        // not added: 2 and 2 give 6.
        int kind;
        // The side with more beams is written, 0 for left and 1 for right.
        int halfBeamSide; // -1: untouched
    };
    const Case cases[] = {
        {"solid, no beam, no flag", true, 0, 0, 0, false, 4, -1},
        {"solid, two flags", true, 2, 0, 0, false, 6, -1},
        {"beams win over flags", true, 3, 1, 0, false, 5, 0},
        {"hollow whatever its flags", false, 2, 0, 0, false, 3, -1},
        {"hollow whatever its beams", false, 0, 2, 0, false, 3, 0},
        {"equal beam counts leave the side", true, 0, 2, 2, false, 6, -1},
        {"whole", false, 0, 0, 0, true, 2, -1},
    };
    // -2 means not read yet. The default is taken from the first case, so that case must stay one
    // without beams.
    int defaultSide = -2;
    for (const Case& c : cases) {
        CLocStem stem = DrawnStem(*h, ink[4], ink[5], c.solid);
        stem.m_nFlagCount = c.flags;
        stem.m_beamEnds[0].countLeft = c.beamsLeft;
        stem.m_beamEnds[0].countRight = c.beamsRight;
        stem.m_nWhole = c.whole ? 1 : 0;
        const EmittedStem e = Emit(*h, stem, 0);
        ASSERT_NE(e.chunk, nullptr) << c.what;
        EXPECT_EQ(e.kind, c.kind) << c.what;
        if (defaultSide == -2)
            defaultSide = e.halfBeamSide; // the first case sets nothing
        EXPECT_EQ(e.halfBeamSide, c.halfBeamSide >= 0 ? c.halfBeamSide : defaultSide) << c.what;
    }
}

TEST_F(DrawnStems, MarksBecomeArticulationBytesTheMarkBelowWinning)
{
    struct Case
    {
        const char* what;
        // From bit 2 on, marks come in pairs, the even bit above the stem and the odd bit below.
        // Above is written as -1 and below as 1, and with both bits set the 1 stays. The bowing
        // bits 0 and 1 follow another rule: the first alone gives -2 and both give -1.
        std::uint32_t bits;
        int byte;
        int value;
        // A fermata has its own value in the chunk. Its cases therefore expect byte 1 to keep the
        // initial value.
        int fermata; // 0: none expected
    };
    const Case cases[] = {
        {"accent above", 1u << 4, 1, -1, 0},
        {"accents above and below", (1u << 4) | (1u << 5), 1, 1, 0},
        {"strong accent below", 1u << 7, 2, 1, 0},
        {"tenuto above", 1u << 8, 4, -1, 0},
        {"staccatos above and below", (1u << 10) | (1u << 11), 0, 1, 0},
        {"stem-end mark of kind 0 or 1 above", 1u << 12, 5, -1, 0},
        {"stem-end mark of kind 2 below", 1u << 15, 6, 1, 0},
        {"bowing, second test", 1u, 8, -2, 0},
        {"bowing, both tests", 3u, 8, -1, 0},
        {"fermata above", 1u << 2, 1, InitStemArticulations().bytes[1], -1},
        {"fermatas above and below", (1u << 2) | (1u << 3), 1, InitStemArticulations().bytes[1], 1},
    };
    for (const Case& c : cases) {
        CLocStem stem = DrawnStem(*h, ink[4], ink[5], true);
        stem.m_nAttachFlags = int(c.bits);
        const EmittedStem e = Emit(*h, stem, 0);
        ASSERT_NE(e.chunk, nullptr) << c.what;
        EXPECT_EQ(e.chunk->GetMarks().bytes[std::size_t(c.byte)], c.value) << c.what;
        EXPECT_EQ(e.chunk->GetFermataValue(), c.fermata) << c.what;
    }
}

TEST_F(DrawnStems, DownStemWithABeamOnTheLeftAtTheBottom)
{
    CLocStem stem = DrawnStem(*h, ink[6], ink[7], true);
    EXPECT_EQ(stem.m_notes[0].position, 136) << "the head sits on the top line";
    const int c = ink[8].Height();
    ASSERT_EQ(stem.TestEndStrokeAt(ink[8].top, ink[8].left, ink[8].right, c, 0.0, 1), 1);
    EXPECT_EQ(stem.m_beamEnds[1].countLeft, 1);
    EXPECT_EQ(stem.m_beamEnds[1].countRight, 0) << "the beam ends at the stem";
    const EmittedStem e = Emit(*h, stem, 1);
    // The beam at the bottom end decides the direction, which Emit updates before it writes.
    EXPECT_EQ(stem.m_nDirection, 1);
    ASSERT_NE(e.chunk, nullptr);
    EXPECT_EQ(e.kind, 5);
    EXPECT_EQ(e.halfBeamSide, 0);
    EXPECT_LT(e.chunk->GetStemLength(), 0) << "down";
}

TEST_F(DrawnStems, ABeamStubBesideTheStemIsNotAttached)
{
    CLocStem stem = DrawnStem(*h, ink[9], ink[10], true);
    const int c = ink[11].Height();
    EXPECT_EQ(stem.TestEndStrokeAt(ink[11].top, ink[11].left, ink[11].right, c, 0.0, 0), 0);
    EXPECT_EQ(stem.m_beamEnds[0].countLeft, 0);
    EXPECT_EQ(stem.m_beamEnds[0].countRight, 0);
    // Checked before emission: a refused beam must not lengthen the stem towards itself.
    EXPECT_EQ(stem.m_stemRect, ink[9]) << "the stem end stays";
    const EmittedStem e = Emit(*h, stem, 0);
    ASSERT_NE(e.chunk, nullptr);
    // Without an attached beam the solid head keeps its bare kind, 4.
    EXPECT_EQ(e.kind, 4);
}

TEST_F(DrawnStems, TheEmitPassWritesEveryStemOnceThroughItsOwnEmission)
{
    CLocStave& stave = h->Stave(0);
    CLocStem a = DrawnStem(*h, ink[0], ink[1], true);
    CLocStem b = DrawnStem(*h, ink[4], ink[5], false);
    stave.AddStemSorted(a);
    stave.AddStemSorted(b);
    // Right to left: the hollow stem first, then the solid one, written
    // with its beam already.
    ASSERT_EQ(stave.GetStem(1).m_stemRect.left, ink[0].left);
    // Marking the left stem as written makes the pass skip it. It comes second in the order, so if
    // it were written again it would be the current stem at the end, with a solid kind in place of
    // the hollow 3.
    stave.GetStem(1).m_nEmitted = 1;
    EmitStaveStems(h->Rec(), h->Result(), 0);
    EXPECT_EQ(stave.GetStem(0).m_nEmitted, 1);
    ASSERT_NE(h->Result().GetCurrentStem(), nullptr);
    EXPECT_EQ(h->Result().GetCurrentStem()->GetDurationKind(), 3) << "the solid stem is not written again";
}

TEST_F(DrawnStems, AStemThePageResultDoesNotPlaceIsNotMarkedWritten)
{
    CLocStem stem = DrawnStem(*h, ink[4], ink[5], true);
    // Emit is not used here because it would move the cursor back to a valid measure.
    h->Result().ResetCursor(0); // no stave row under the slot
    stem.EmitWithBeam(h->Result(), 0, 0, 0, nullptr);
    // The mark is set only when the page result took the stem, so a failed write does not pass for
    // a finished one.
    EXPECT_EQ(stem.m_nEmitted, 0);
    EXPECT_EQ(h->Result().GetCurrentStem(), nullptr);
}

} // namespace stemtest

namespace stemtest {

TEST_F(DrawnStems, SecondaryBeamsAreCountedInwardsAlongTheStem)
{
    // Stem 0 with its two drawn beams on the right at the top: the first is
    // attached, the band search finds the second.
    const CRect first = ink[2];
    const int c = first.Height();
    {
        CLocStem stem = DrawnStem(*h, ink[0], ink[1], true);
        ASSERT_EQ(stem.TestEndStrokeAt(first.top, first.left, first.right, c, 0.0, 0), 1);
        // The search starts from the attached first beam, so TestEndStrokeAt has to succeed before
        // it. It goes inwards and raises the count from 1 to 2.
        stem.FindSecondaryBeams(0, h->Params(0));
        EXPECT_EQ(stem.m_beamEnds[0].countRight, 2);
        EXPECT_EQ(stem.m_beamEnds[0].countLeft, 0);
    }
    // Not with two beams on a side already.
    CLocStem stem = DrawnStem(*h, ink[0], ink[1], true);
    ASSERT_EQ(stem.TestEndStrokeAt(first.top, first.left, first.right, c, 0.0, 0), 1);
    // The count is set by hand while the second beam is still on the page: a search that ran
    // anyway could count that beam again.
    stem.m_beamEnds[0].countRight = 2;
    stem.FindSecondaryBeams(0, h->Params(0));
    EXPECT_EQ(stem.m_beamEnds[0].countRight, 2);
}

} // namespace stemtest

namespace stemtest {

TEST(StemRecord, ResetEmptiesTheStemButKeepsTheExtraCandidates)
{
    OneStave f;
    CLocStem stem = StemWith({{true, 134}, {false, 130}});
    stem.OrderNotes();
    stem.UpdateBounds(true);
    // The fields get values other than their reset state, so that a field Reset forgets shows up
    // below.
    stem.m_nValid = stem.m_nEmitted = stem.m_nStaveLink = 1;
    // These two reset to 1, so they are set to 0 here.
    stem.m_nHasSolid = 0;
    stem.m_nFlagMark = 0;
    stem.m_nFlagCount = 2;
    stem.m_nAttachFlags = 0x30;
    stem.m_attachments[5] = CRect(1, 2, 3, 4);
    stem.m_beamEnds[0].countRight = 2;
    stem.m_beams[1].valid = 1;
    stem.m_nTries = 3;
    stem.m_nExtraCandidates = 2;
    stem.m_extraCandidates[1].position = 131;
    stem.m_bFlag = 1;
    // The recognizer is passed on to the note and beam slots. Reset clears the slots but must
    // leave them this pointer.
    stem.SetRecognizer(&f.rec);
    stem.Reset();
    EXPECT_EQ(stem.m_nNotes, 0);
    EXPECT_EQ(stem.m_nLeftHeads + stem.m_nRightHeads, 0);
    EXPECT_EQ(stem.m_pOrdered[0], nullptr);
    EXPECT_EQ(stem.m_notes[1].position, 0);
    EXPECT_EQ(stem.m_notes[1].accidental, -1);
    EXPECT_EQ(stem.m_notes[1].pRecognizer, &f.rec) << "the slots keep the recognizer";
    EXPECT_EQ(stem.m_stemRect, CRect(0, 0, 0, 0));
    EXPECT_EQ(stem.m_searchRect, CRect(0, 0, 0, 0));
    EXPECT_EQ(stem.m_nValid + stem.m_nEmitted + stem.m_nStaveLink + stem.m_nFlagCount + stem.m_nAttachFlags, 0);
    EXPECT_EQ(stem.m_attachments[5], CRect(0, 0, 0, 0));
    EXPECT_EQ(stem.m_nHasSolid, 1);
    EXPECT_EQ(stem.m_nFlagMark, 1);
    EXPECT_EQ(stem.m_beamEnds[0].countRight, 0);
    EXPECT_EQ(stem.m_beams[1].valid, 0);
    EXPECT_EQ(stem.m_beams[1].pRecognizer, &f.rec);
    EXPECT_EQ(stem.m_nTries, 0);
    EXPECT_EQ(stem.m_bFlag, 0);
    // The extra candidates outlive Reset with both count and contents; a newly built stem starts
    // with none.
    EXPECT_EQ(stem.m_nExtraCandidates, 2);
    EXPECT_EQ(stem.m_extraCandidates[1].position, 131);
    EXPECT_EQ(CLocStem().m_nExtraCandidates, 0);
}

} // namespace stemtest

namespace stemtest {

TEST(StemBeamEnds, OnlyAStrokeOfSeveralBeamsIsRefitted)
{
    OneStave f;
    CStaveParams& params = f.rec.GetStave(0).Params();
    // The refit measures a stroke against this thickness, set here directly in place of the value
    // from Init.
    params.m_nBeamThickness = 10;
    // Strokes 6 thick per beam: two beams of them are one beam of 12.
    struct Case
    {
        int valid;
        int beams;
        int after;
    };
    // Two beams of 6 make a stroke of 12, which is nearer to one beam of 10 than to two of 20, so
    // the count drops to 1. A single beam stays as it is, and a stroke that is not valid keeps its
    // 3 beams unexamined.
    for (const Case& c : {Case{1, 2, 1}, Case{1, 1, 1}, Case{0, 3, 3}}) {
        CLocStem stem(&f.rec);
        stem.m_beams[1].valid = c.valid;
        stem.m_beams[1].beamCount = c.beams;
        stem.m_beams[1].thickness = 6;
        stem.AdjustEndStroke(1, params);
        EXPECT_EQ(stem.m_beams[1].beamCount, c.after) << c.valid << " " << c.beams;
        // Nothing was set at the top end, so this call must leave it without a stroke.
        stem.AdjustEndStroke(0, params);
        EXPECT_EQ(stem.m_beams[0].valid, 0) << "the other end has no stroke";
    }
}

} // namespace stemtest
