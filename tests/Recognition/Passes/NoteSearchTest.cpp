// The note search on a stem: head candidates beside a stem, tries along
// the stem, the head passes, the chord clean-up, the stem-note nets, and
// the accidentals, dots and marks of a stem, on small drawn staves.
#include "ScopedRecogSettings.h"
#include "StavePage.h"

#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/Managers/LocManagers.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/Recognizers/Notes/NoteHeadCandidates.h"
#include "Recognition/Passes/NoteSearch.h"
#include "Recognition/PageRecognizer/RoundBlobs.h"
#include "Recognition/Passes/StemNoteFinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <cmath>
#include <set>
#include <vector>

namespace notesearchtest {

using bv::CLocStem;
using bv::CNoteHeadCandidateFinder;
using bv::CRect;
using bv::CStaveParams;
using bv::NoteTry;
using bv::RectXYWH;
using bv::StemNote;
using bv::StemNoteFinder;

// Stave lines (2 rows thick) at 200, 220, ..., 280: position 136 is the
// top line, 128 the bottom line.
constexpr int kTop = 200;
constexpr int kSpacing = 20;

// One position is half a spacing, 10 rows, and higher positions lie higher on the page. Position
// 136 gives row 201, the second row of the top line, 131 gives 251, 128 gives 281, and 142 gives
// 141, well above the stave.
int LineY(int position)
{
    return kTop + (136 - position) * kSpacing / 2 + 1;
}

// A page with one stave, its work buffers and the nets.
struct NotePage : bvtest::DrawnStaves
{
    explicit NotePage(int nLines = 5, int w = 800, int h = 600) : DrawnStaves(w, h, {kTop}, nLines, kSpacing) {}
    // The tests draw their ink first and call this afterwards. The record is given pointers to the
    // nets and run page of this same object, so the page must outlive every stem or finder built
    // on it, and a copied page would still point into the first one.
    void Ready()
    {
        Finish();
        CStaveParams& p = Params();
        p.m_nHeadWidthA = 24;
        p.m_nHeadWidthB = 26;
        rec.m_pNets = &nets;
        rec.m_pRunPage = &rec.m_runPage;
    }
    CStaveParams& Params() { return rec.GetStave(0).Params(); }
    // Both loops include their end values, so a shape is 2 * rx + 1 columns wide. A left head
    // centred at 288 with radius 12 covers 276 to 300 and so touches the first column of the stem.
    void Ellipse(int cx, int cy, int rx, int ry, int hole = 0)
    {
        for (int y = cy - ry; y <= cy + ry; ++y)
            for (int x = cx - rx; x <= cx + rx; ++x) {
                const double dx = double(x - cx) / rx, dy = double(y - cy) / ry;
                const double d = dx * dx + dy * dy;
                // A hole value is the thickness of the ring, not the size of the opening. With rx
                // 12 and hole 4 the limit is 64 / 144, about 0.44, and pixels at or below it stay
                // blank. For a solid shape the limit is -1, so that even the centre, where d is 0,
                // is filled.
                const double inner = hole > 0 ? double(rx - hole) * (rx - hole) / (rx * rx) : -1.0;
                if (d <= 1.0 && d > inner)
                    Fill(x, y, 1, 1);
            }
    }
    // A solid head centred on position p, left of (or right of) the stem
    // at x 300..302.
    void Head(int p, bool bLeft, int hole = 0) { Ellipse(bLeft ? 288 : 315, LineY(p), 12, 9, hole); }
    // Builds the stem object without drawing ink; a test that needs the ink calls DrawStem with
    // the same rows. The right edge is 303 because the stem's columns are 300 to 302.
    CLocStem Stem(int top, int bottom)
    {
        CLocStem stem(&rec);
        stem.Reset();
        stem.m_stemRect = CRect(300, top, 303, bottom);
        return stem;
    }
    void DrawStem(int top, int bottom) { Fill(300, top, 3, bottom - top); }

    noveral::Noveral nets;
};

// Reads the order that OrderNotes has set up, so that call must come first. The list ends at the
// first null pointer or after kStemNotes entries, and the expected lists run from the highest
// position down.
std::vector<int> Positions(const CLocStem& stem)
{
    std::vector<int> out;
    for (int k = 0; k < bv::kStemNotes && stem.m_pOrdered[k]; ++k)
        out.push_back(stem.m_pOrdered[k]->position);
    return out;
}

// --- head candidates -------------------------------------------------------

TEST(NoteHeadCandidates, DenseHeadsBesideTheStemOnlyOncePerPosition)
{
    struct Case
    {
        const char* name;
        int hole;
        int stemX;
        // The hollow head and the head at the page edge are still accepted as requests and drop
        // out only in Run, which is why the request count is 1 in every case and only the answers
        // differ.
        int answers;
    } cases[] = {
        {"solid head", 0, 300, 1},
        {"hollow head", 4, 300, 0},
        {"window at the page edge", 0, 12, 0},
    };
    for (const Case& c : cases) {
        NotePage page;
        page.Fill(c.stemX, 150, 3, 120);
        // The centre lies 12 columns left of the stem, so the right tip of the head touches it.
        // With the stem at 12 the centre falls on column 0 and half of the head is off the page.
        page.Ellipse(c.stemX - 12, LineY(130), 12, 9, c.hole);
        page.Ready();
        CNoteHeadCandidateFinder finder(CRect(c.stemX, 150, c.stemX + 3, 270), &page.rec, &page.Params());
        finder.AddRequest(130, LineY(130));
        // The second request is two rows lower but names the same position, so it must be merged
        // with the first instead of giving a second answer.
        finder.AddRequest(130, LineY(130) + 2);
        finder.Run();
        EXPECT_EQ(finder.RequestCount(), 1) << c.name;
        ASSERT_EQ(finder.AnswerCount(), c.answers) << c.name;
        if (c.answers == 1) {
            const StemNote& a = finder.Answer(0);
            EXPECT_EQ(a.position, 130);
            EXPECT_EQ(a.headLeft, 1);
            EXPECT_GT(a.score, 700.0);
            // The head's box may take in the stem but must not reach past its right edge.
            EXPECT_LE(a.headRect.right, c.stemX + 3);
        }
    }
}

TEST(NoteHeadCandidates, OverlapGroupsKeepTheBestSet)
{
    struct Case
    {
        const char* name;
        // The choice is neither the plain sum nor the mean. In the first case B's 810 beats the
        // mean of 800 and 790, yet the pair stays. In the second the pair's sum of 1590 is above
        // 950, yet the single answer wins, because it leads by 150 and not by 10.
        std::vector<int> scores;
        std::vector<int> kept;
    } cases[] = {
        // A and C do not overlap; B overlaps both.
        {"the two apart win when close in score", {800, 810, 790}, {800, 790}},
        {"a single answer far above wins", {800, 950, 790}, {950}},
        {"a group of one keeps it", {800}, {800}},
    };
    NotePage page;
    page.Ready();
    for (const Case& c : cases) {
        CNoteHeadCandidateFinder finder(CRect(300, 150, 303, 270), &page.rec, &page.Params());
        // Neighbouring boxes share 5 columns, 15 to 20 and 30 to 35, so all three form one chain
        // through B although A and C are apart.
        const CRect rects[3] = {CRect(0, 0, 20, 20), CRect(15, 0, 35, 20), CRect(30, 0, 50, 20)};
        for (std::size_t i = 0; i < c.scores.size(); ++i) {
            finder.m_answers[i].headRect = rects[i];
            finder.m_answers[i].score = c.scores[i];
        }
        // The answers are written straight into the finder without Run, so their count has to be
        // set by hand before the overlaps are resolved.
        finder.m_nAnswers = int(c.scores.size());
        finder.ResolveOverlaps();
        std::vector<int> kept;
        for (int i = 0; i < finder.AnswerCount(); ++i)
            kept.push_back(int(finder.Answer(i).score));
        EXPECT_EQ(kept, c.kept) << c.name;
    }
}

// --- tries and the search --------------------------------------------------

TEST(NoteSearch, TriesReachUnprintedLedgerLinesAndStopAtTheLastBeam)
{
    NotePage page;
    page.DrawStem(100, 290);
    page.Head(128, true);
    page.Ready();
    // A stem reaching far above the stave: the ledger positions above are
    // tried where no ledger line is printed.
    CLocStem stem = page.Stem(100, 290);
    ASSERT_GT(stem.MakeNoteTries(page.Params()), 0);
    std::set<int> positions;
    for (int i = 0; i < stem.m_nTries; ++i)
        positions.insert(stem.m_tries[i].position);
    // Positions 137 to 142 lie above the top line, on rows 191 down to 141 by number, and the stem
    // from row 100 passes all of them.
    for (int p : {128, 132, 136, 137, 138, 139, 140, 142})
        EXPECT_TRUE(positions.count(p)) << p;
    // Trying a ledger position does not count as finding a ledger line.
    EXPECT_EQ(stem.m_nLedgerCount, 0);
    // The note-search rectangle is the stem with every try's box: heads on
    // both sides, from the highest try to the lowest.
    int top = stem.m_stemRect.top, bottom = stem.m_stemRect.bottom;
    for (int i = 0; i < stem.m_nTries; ++i) {
        top = std::min<int>(top, stem.m_tries[i].window.top);
        bottom = std::max<int>(bottom, stem.m_tries[i].window.bottom);
    }
    // A head width of 24 gives 27 columns on each side, so the search rectangle runs from 273 to
    // 330.
    const int W = page.Params().m_nHeadWidthA * 9 / 8;
    EXPECT_EQ(stem.m_noteSearchRect, CRect(stem.m_stemRect.left - W, top, stem.m_stemRect.right + W, bottom));
    // Asking again keeps the tries.
    const int n = stem.m_nTries;
    // A second call must neither append the same tries again nor return a different count.
    EXPECT_EQ(stem.MakeNoteTries(page.Params()), n);

    // Beams at the top end: nothing above the last beam and half a step.
    CLocStem beamed = page.Stem(100, 290);
    // Entry 0 describes the top end of the stem: the first beam is at row 100, the last at 150,
    // and they are 12 rows apart.
    beamed.m_beamEnds[0].countLeft = 2;
    beamed.m_beamEnds[0].y0 = 100;
    beamed.m_beamEnds[0].lastLeft = 150;
    beamed.m_beamEnds[0].step = 12;
    ASSERT_GT(beamed.MakeNoteTries(page.Params()), 0);
    for (int i = 0; i < beamed.m_nTries; ++i) {
        const CRect& w = beamed.m_tries[i].window;
        // The last beam plus half a step is row 156, and half a spacing of tolerance brings the
        // limit to 146. Position 142 on row 141 is above it, while 140 on row 161 is still
        // allowed.
        EXPECT_GE((w.top + w.bottom) / 2, 150 + 6 - kSpacing / 2) << beamed.m_tries[i].position;
    }
    EXPECT_LT(beamed.m_nTries, stem.m_nTries);
}

TEST(NoteSearch, HeadsAtTheWrongEndLoseAllNotes)
{
    NotePage page;
    // Head at the top end of a stem whose heads lie left of it (direction
    // 0), with the stem running on far below.
    page.DrawStem(195, 330);
    page.Head(136, true);
    page.Ready();
    CLocStem stem = page.Stem(195, 330);
    // The preparation comes before the search and works on the same stem and parameters.
    stem.PrepareNoteSearch(page.Params());
    // The head's centre is on row 201, near the top, and the stem runs on to row 330. A head on
    // the left belongs at the lower end of its stem, so the result must be zero notes, with both
    // counters cleared as well.
    EXPECT_EQ(stem.SearchNotes(page.Params()), 0);
    EXPECT_EQ(stem.m_nNotes, 0);
    EXPECT_EQ(stem.m_nValid, 0);

    // An empty stem rectangle is refused.
    CLocStem empty = page.Stem(200, 200);
    // Top and bottom are both 200, so the height is zero. The search reports this by throwing,
    // which keeps it apart from a search that finds no notes.
    EXPECT_THROW(empty.SearchNotes(page.Params()), bv::CLocExc_BadRect);
}

TEST(NoteSearch, TheTypicalNoteRectIsTheSolidHeadNearestTheMeanWidth)
{
    NotePage page;
    page.Ready();
    bv::CLocStave& stave = page.rec.GetStave(0);
    // A stave without stems has no typical head, and a width of 0 tells the caller so.
    EXPECT_EQ(stave.TypicalNoteRect(&page.rec, page.Params()).width, 0);
    // Heads stretched to their stems: widths 27, 30 and 39 (mean 32), and
    // a hollow head that does not count.
    const struct
    {
        int headLeft, headRight;
        bool solid;
    } heads[] = {{276, 300, true}, {303, 330, true}, {264, 300, true}, {200, 300, false}};
    for (const auto& h : heads) {
        // The stem is built in the stave's own array, because TypicalNoteRect reads its heads from
        // there.
        CLocStem& stem = stave.m_stems[stave.m_nStems++];
        stem = page.Stem(100, 290);
        StemNote& note = stem.m_notes[stem.m_nNotes++];
        note.SetFound(130, CRect(h.headLeft, 250, h.headRight, 270));
        note.solid = h.solid ? 1 : 0;
    }
    // Stretching takes each box to the far side of the stem: 276 to 303 is 27 wide, 300 to 330 is
    // 30, and 264 to 303 is 39. The width of 30 is nearest the mean of 32, and its box starts at
    // 300, not at the head's own 303.
    const RectXYWH r = stave.TypicalNoteRect(&page.rec, page.Params());
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.width, 30);
    stave.m_nStems = 0;
}

// --- chord clean-up --------------------------------------------------------

struct NoteSpec
{
    int position;
    bool left;
    bool solid;
    // A fraction such as 0.9, unlike the hundreds used for the answers of the candidate finder.
    double score;
};

TEST(NoteSearch, CleanChordDropsDuplicatesSecondsOnOneSideAndFilledGaps)
{
    struct Case
    {
        const char* name;
        int stemTop, stemBottom;
        std::vector<NoteSpec> notes;
        // A higher score does not always win. At one place the solid head with 0.5 stays ahead of
        // the hollow one with 0.9 that comes later in the list, and the solid gap filler goes
        // although its 0.95 is the best score in its chord.
        std::vector<int> kept;
    } cases[] = {
        {"a second on one side keeps the better head", 100, 290, {{130, true, true, 0.9}, {131, true, true, 0.8}},
         {130}},
        {"a second on both sides keeps both", 100, 290, {{130, true, true, 0.9}, {131, false, true, 0.8}},
         {131, 130}},
        {"a solid and a hollow head at one place near the bottom: the later goes", 100, 268,
         {{130, true, true, 0.5}, {130, true, false, 0.9}}, {130}},
        {"a solid head filling the gap between two hollow ones goes", 100, 290,
         {{134, true, false, 0.9}, {132, true, false, 0.9}, {131, true, true, 0.95}, {130, true, false, 0.9}},
         {134, 132, 130}},
        {"equal scores: the higher solid head of an up stem first", 100, 290,
         {{130, true, true, 0.9}, {131, true, true, 0.9}}, {131}},
    };
    NotePage page;
    page.Ready();
    for (const Case& c : cases) {
        CLocStem stem = page.Stem(c.stemTop, c.stemBottom);
        for (const NoteSpec& n : c.notes) {
            StemNote& note = stem.m_notes[stem.m_nNotes++];
            // Left heads end at the stem's left edge, 300, and right heads start at its right
            // edge, 303. The count of heads on each side is kept by hand below, since the notes do
            // not come from a search.
            const int x = n.left ? 276 : 303;
            note.SetFound(n.position, CRect(x, LineY(n.position) - 9, x + 24, LineY(n.position) + 9));
            note.headLeft = n.left ? 1 : 0;
            note.solid = n.solid ? 1 : 0;
            note.score = n.score;
            (n.left ? stem.m_nLeftHeads : stem.m_nRightHeads)++;
        }
        // The note rectangles are brought up to date before the clean-up, and the order is built
        // after it, so that Positions sees only the notes that remain.
        stem.UpdateNoteRects();
        stem.CleanChord(page.Params());
        stem.OrderNotes();
        EXPECT_EQ(Positions(stem), c.kept) << c.name;
        // When both notes had the same position, the list of positions cannot tell which one
        // stayed, so the solid flag of the remaining note is checked too.
        if (c.kept.size() == 1 && c.notes.size() == 2 && c.notes[0].position == c.notes[1].position)
            EXPECT_EQ(stem.m_notes[0].solid, 1) << c.name;
    }
}

// --- hollow heads by the stem-note nets -------------------------------------

// The stem-note nets see a hollow head everywhere.
noveral::AnswerProvider HollowEverywhere()
{
    return [](noveral::NetId net, const noveral::Rect&) -> std::optional<noveral::ScriptedAnswer> {
        if (net == noveral::NetId::StemNotesLinesNet || net == noveral::NetId::StemNotesSpacesNet)
            return noveral::ScriptedAnswer{bv::kLabelHollowHead, 1.0f, {}};
        // Other nets get no scripted answer.
        return std::nullopt;
    };
}

// A set is enough because the test asks only whether a position occurs, not how often.
std::set<int> ResultPositions(const std::vector<StemNoteFinder::Result>& results)
{
    std::set<int> out;
    for (const auto& r : results)
        out.insert(r.position);
    return out;
}

TEST(StemNoteFinder, AHeldPositionGetsNoSecondHead)
{
    NotePage page;
    page.DrawStem(120, 268);
    page.Head(130, true);
    page.Ready();
    page.nets.SetAnswerProvider(HollowEverywhere());
    CLocStem stem = page.Stem(120, 268);
    // The finder works on the stem's own tries, passed as a begin and end pointer, so they must be
    // made before it is built.
    ASSERT_GT(stem.MakeNoteTries(page.Params()), 0);
    StemNote& held = stem.m_notes[stem.m_nNotes++];
    // The scripted nets would report a hollow head at position 130 as readily as anywhere else.
    // The note already held there is what must keep it out of the results.
    held.SetFound(130, CRect(276, LineY(130) - 9, 300, LineY(130) + 9));
    held.headLeft = 1;
    held.solid = 1;
    StemNoteFinder finder(stem, page.Params(), stem.m_tries, stem.m_tries + stem.m_nTries);
    std::vector<StemNoteFinder::Result> results;
    finder.Run(results);
    EXPECT_EQ(ResultPositions(results).count(130), 0u);
}

// --- accidentals, dots and marks -------------------------------------------

// A stem at x 300..303 with notes given as (position, head left, dots,
// dots rectangle) and their order.
CLocStem StemWithNotes(NotePage& page, const std::vector<std::pair<int, int>>& notes)
{
    // Every head is placed left of the stem and is solid, so the callers vary only position and
    // dot count. The notes are entered by hand, which is why the rectangles and the order are
    // updated before the stem is returned.
    CLocStem stem = page.Stem(100, 290);
    for (const auto& [position, dots] : notes) {
        StemNote& note = stem.m_notes[stem.m_nNotes++];
        note.SetFound(position, CRect(276, LineY(position) - 9, 300, LineY(position) + 9));
        note.headLeft = 1;
        note.solid = 1;
        // The box starts at 310 and grows by 12 columns per dot, so one dot ends at 322, two at
        // 334 and three at 346. A note without dots keeps the state it had.
        if (dots > 0)
            note.SetDots(dots, CRect(310, LineY(position) - 4, 310 + 12 * dots, LineY(position) + 4));
    }
    stem.UpdateNoteRects();
    stem.OrderNotes();
    return stem;
}

TEST(StemAttachments, TheDotCountIsTheMostFrequentAndTiesGoToTheSmaller)
{
    struct Case
    {
        std::vector<int> dots;
        int count;
        // Only notes with the winning count set the right edge. In the tie of 1 and 2 the result
        // is 322, although the box of the note with two dots reaches 334. Notes without dots take
        // part in the vote too, so 0 wins against 1.
        int right;
    } cases[] = {
        {{1, 2, 2}, 2, 334},
        {{1, 2}, 1, 322},
        {{0, 1}, 0, 0},
        {{3}, 3, 346},
    };
    NotePage page;
    page.Ready();
    for (const Case& c : cases) {
        std::vector<std::pair<int, int>> notes;
        // The position is lowered before it is used, so the notes fall on 132, 130 and 128.
        int p = 134;
        for (int d : c.dots)
            notes.emplace_back(p -= 2, d);
        CLocStem stem = StemWithNotes(page, notes);
        stem.UpdateDotSummary();
        EXPECT_EQ(stem.m_nDotCount, c.count) << c.dots.size();
        if (c.count > 0) {
            EXPECT_EQ(stem.m_nDotsRight, c.right);
            // The search rectangle has to grow with the dots so that it covers them as well.
            EXPECT_GE(stem.m_searchRect.right, c.right);
        }
    }
}

TEST(StemAttachments, DotsUnderARectangleGoOrAreTrimmed)
{
    NotePage page;
    page.Ready();
    struct Case
    {
        const char* name;
        int dots;
        // One dot spans 310 to 322, and losing 5 of its 12 columns is enough to drop it. Two dots
        // span 310 to 334: a cover from 320 hides the second one and only 2 columns of the first,
        // so one stays.
        CRect cover;
        int left;
        int changed;
    } cases[] = {
        {"a single dot goes", 1, CRect(305, 0, 315, 400), 0, 1},
        {"two dots, the right one covered: one stays", 2, CRect(320, 0, 340, 400), 1, 1},
        {"two dots mostly covered go", 2, CRect(300, 0, 340, 400), 0, 1},
        {"nothing under the rectangle", 2, CRect(400, 0, 420, 400), 2, 0},
    };
    for (const Case& c : cases) {
        CLocStem stem = StemWithNotes(page, {{130, c.dots}});
        stem.UpdateDotSummary();
        EXPECT_EQ(stem.DropDotsIn(c.cover), c.changed) << c.name;
        EXPECT_EQ(stem.m_notes[0].dotCount, c.left) << c.name;
        // The summary is not updated by the test after the drop, so DropDotsIn has to refresh the
        // stem's count itself.
        EXPECT_EQ(stem.m_nDotCount, c.left) << c.name;
    }
}

TEST(StemAttachments, ADottedNoteOnALineFindsItsDotInTheSpaceAbove)
{
    for (const int position : {130, 131}) {
        NotePage page;
        page.DrawStem(120, 268);
        page.Head(position, true);
        // The dot sits in the space above a note on a line, beside a note
        // in a space.
        const int dotY = position % 2 == 0 ? LineY(position + 1) : LineY(position);
        page.Ellipse(316, dotY, 4, 4);
        page.Ready();
        page.nets.SetAnswerProvider(
            [](noveral::NetId net, const noveral::Rect&) -> std::optional<noveral::ScriptedAnswer> {
                // The net calls every window a dot, so its answer cannot show whether the place is
                // right. The checks of the box centre, within 2 pixels of the drawn dot, do that.
                if (net == noveral::NetId::DotNet)
                    return noveral::ScriptedAnswer{bv::kDotLabel, 1.0f, {}};
                return std::nullopt;
            });
        CLocStem stem = StemWithNotes(page, {{position, 0}});
        stem.FindDots(page.Params());
        ASSERT_EQ(stem.m_notes[0].dotCount, 1) << position;
        const CRect& d = stem.m_notes[0].dotsRect;
        EXPECT_LE(std::abs((d.top + d.bottom) / 2 - dotY), 2) << position;
        EXPECT_LE(std::abs((d.left + d.right) / 2 - 316), 2) << position;
    }
}

TEST(StemAttachments, ALooseDotGoesToTheNearestUndottedNoteUnlessClaimed)
{
    for (const bool claimed : {false, true}) {
        NotePage page;
        // A dot right of the upper note of a chord in two spaces.
        page.Fill(315, LineY(135) - 3, 6, 6);
        page.Ready();
        // The dot is centred on row 211, level with the note at 135, while the note at 131 lies 40
        // rows lower.
        CLocStem stem = StemWithNotes(page, {{135, 0}, {131, 0}});
        if (claimed) {
            // A dot of another stem of the stave lies there already.
            bv::CLocStave& stave = page.rec.GetStave(0);
            CLocStem other = StemWithNotes(page, {{135, 1}});
            // The helper's standard dot box is replaced by the exact box of the drawn ink, so the
            // other stem claims this very dot.
            other.m_notes[0].dotsRect = CRect(315, LineY(135) - 3, 321, LineY(135) + 3);
            stave.m_stems[0] = other;
            stave.m_nStems = 1;
        }
        stem.FindLooseDots(page.Params());
        // Entry 0 of the order is the upper note. If the dot is claimed, neither note may take it.
        EXPECT_EQ(stem.m_pOrdered[0]->dotCount, claimed ? 0 : 1) << claimed;
        EXPECT_EQ(stem.m_pOrdered[1]->dotCount, 0) << claimed;
        if (!claimed)
            EXPECT_EQ(stem.m_pOrdered[0]->dotsRect, CRect(315, LineY(135) - 3, 321, LineY(135) + 3));
    }
}

TEST(StemAttachments, OverlappingAccidentalsStayWithTheLaterStem)
{
    struct Case
    {
        const char* name;
        // The earlier accidental spans columns 250 to 262. A box from 260 shares only 2 of these
        // 12 columns, which is too little to count as the same sign, so both stems keep theirs.
        CRect later;
        bool earlierKeeps;
    } cases[] = {
        {"the same box", CRect(250, 240, 262, 270), false},
        {"touching by a few columns", CRect(260, 240, 272, 270), true},
        {"apart", CRect(200, 240, 212, 270), true},
    };
    NotePage page;
    page.Ready();
    for (const Case& c : cases) {
        CLocStem earlier = StemWithNotes(page, {{130, 0}});
        CLocStem later = StemWithNotes(page, {{130, 0}});
        earlier.m_notes[0].SetAccidental(128, CRect(250, 240, 262, 270), 0);
        later.m_notes[0].SetAccidental(128, c.later, 0);
        // The result is 1 when the earlier stem gives up its accidental, which then reads -1, the
        // value for none. The later stem keeps its own in every case.
        EXPECT_EQ(bv::ShareAccidentals(earlier, later, page.Params()), c.earlierKeeps ? 0 : 1) << c.name;
        EXPECT_EQ(earlier.m_notes[0].accidental, c.earlierKeeps ? 128 : -1) << c.name;
        EXPECT_EQ(later.m_notes[0].accidental, 128) << c.name;
    }
}

TEST(StemAttachments, AnAccidentalOnAKeySignatureSettlesTheClaim)
{
    struct Case
    {
        const char* name;
        // The head starts at column 276. The accidental ending at 272 is 4 columns away and wins
        // over the key signature; the one ending at 250 is 26 columns away and is dropped from the
        // note. The third ends at 160, left of the key signature's start at 230.
        CRect accidental;
        int result;
        int removeItem;
        int accidentalLeft;
    } cases[] = {
        {"close to its head: the key signature goes", CRect(262, 240, 272, 270), 1, 1, 128},
        {"far from its head: it was part of the key signature", CRect(240, 240, 250, 270), 1, 0, -1},
        {"not on the key signature", CRect(150, 240, 160, 270), 0, 0, 128},
    };
    NotePage page;
    page.Ready();
    bv::CLocMgrKeySign keys(&page.rec);
    const bv::ShortRect boxes[2] = {{230, 230, 245, 275}, {245, 230, 275, 275}};
    keys.AddKeySignature(0, 0, 2, boxes);
    for (const Case& c : cases) {
        CLocStem stem = StemWithNotes(page, {{130, 0}});
        stem.m_notes[0].SetAccidental(128, c.accidental, 0);
        // Starting from -1 shows that the function sets the value in every case, even when nothing
        // overlaps. It only reports that the key signature should go and does not remove it, so
        // the same one serves all three cases.
        int remove = -1;
        EXPECT_EQ(bv::CheckAccidentalsAgainstKeySignature(stem, keys, 0, remove), c.result) << c.name;
        EXPECT_EQ(remove, c.removeItem) << c.name;
        EXPECT_EQ(stem.m_notes[0].accidental, c.accidentalLeft) << c.name;
    }
    keys.Clear();
}

TEST(StemAttachments, TenutosOnLedgerLinesAndFermataAreas)
{
    NotePage page;
    page.Ready();
    CLocStem stem = StemWithNotes(page, {{130, 0}});
    // Each flag bit goes with the rectangle of the same index, and both must be set for a mark to
    // be there: 8 is the upper tenuto, 9 the lower one and 2 the fermata.
    stem.m_nAttachFlags = (1 << 8) | (1 << 9) | (1 << 2);
    stem.m_attachments[8] = CRect(280, 150, 300, 153);
    stem.m_attachments[9] = CRect(280, 320, 300, 323);
    stem.m_attachments[2] = CRect(280, 100, 310, 120);
    // A ledger line within a tenth of the stave height of the lower tenuto.
    EXPECT_EQ(stem.DropTenutosOn(CRect(275, 329, 305, 331), page.Params()), 1);
    // The gap from row 323 to row 329 is 6, below the limit of 8 for a stave 80 rows high. Only
    // the tenuto near the line goes, and the other bit stays.
    EXPECT_EQ(stem.m_nAttachFlags & (1 << 9), 0);
    EXPECT_NE(stem.m_nAttachFlags & (1 << 8), 0);
    // Here the gap from row 153 to row 170 is 17, so nothing is dropped.
    EXPECT_EQ(stem.DropTenutosOn(CRect(275, 170, 305, 172), page.Params()), 0);
    EXPECT_NE(stem.m_nAttachFlags & (1 << 8), 0);

    // The fermata spans columns 280 to 310 and rows 100 to 120. A box that sticks out by 5 rows
    // above and below still counts as covered, while one that runs 20 columns past the right edge
    // does not.
    EXPECT_TRUE(stem.FermataCovers(CRect(285, 95, 300, 125)));
    EXPECT_FALSE(stem.FermataCovers(CRect(285, 95, 330, 125)));
    stem.m_nAttachFlags = 0;
    // This box lies wholly inside the old rectangle, but with the flag cleared the rectangle left
    // in the slot must be ignored.
    EXPECT_FALSE(stem.FermataCovers(CRect(285, 105, 300, 115)));
}

} // namespace notesearchtest
