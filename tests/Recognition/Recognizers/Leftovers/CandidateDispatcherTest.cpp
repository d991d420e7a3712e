// The candidate dispatcher: region choice by flags, the cutting into boxes,
// merging, pairing, the nearest stave, the export, and rests reaching the
// rest manager, on drawn staves.
#include "DrawnGlyph.h"
#include "DrawnPage.h"
#include "ScriptedTextOcr.h"

#include "Harness.h"
#include "Kit.h"
#include "NotationDraw.h"
#include "support/ScopedGuiApp.h"
#include "UI/Fonts/NotationFont.h"

#include "Mac/MacMFC/SettingsServices.h"
#include "Recognition/Passes/StemLists.h"
#include "Recognition/Recognizers/Leftovers/CandidateDispatcher.h"
#include "Recognition/Recognizers/Marks/DigitCandidates.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Managers/LocManagers.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/Recognizers/Rests/RestRecognizer.h"
#include "Recognition/PageRecognizer/StaveParams.h"
#include "Score/Model/Properties.h"
#include "Score/Model/ScoreServices.h"

#include <gtest/gtest.h>

#include <QPainterPath>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace dispatchtest {

using namespace bv;
using drawntest::kM;
using notationdraw::Anchor;

// The tests write many coordinates as plain numbers that rest on this value and on kM being 20:
// row 226 lies between the lines at 220 and 240, row 100 above the stave. Moving the stave means
// moving those numbers too.
constexpr int kTop = 200; // lines at 200 .. 280

// A drawn page with a dispatcher on top of it. Ink and changes to the stave list come first, then
// Make, then Run or the single steps; d is null until Make has run, and ink drawn later is not in
// the encoded runs.
struct DispatchPage : drawntest::DrawnPage
{
    explicit DispatchPage(int width = 700, int height = 500, int top = kTop)
        : drawntest::DrawnPage(width, height, top, true)
    {
    }
    CRect Glyph(int code, double x, double y, Anchor anchor)
    {
        return drawntest::FillGlyph(*this, code, x, y, anchor);
    }
    // Returns nothing because a fatal gtest assertion may only stand in a void function. The stem
    // lists are needed just by the test that collects whole notes, and they stay the caller's.
    void Make(std::uint32_t flags, WholeNoteStemLists* pLists = nullptr)
    {
        ASSERT_TRUE(Encode());
        // The loop goes by the present stave count, so a test that adds a stave or sets the count
        // to zero has to do it before calling Make.
        for (int i = 0; i < staves.count; ++i)
            rec.GetStave(i).Params().Init(&staves.records[i], rec.m_pPageInfo, 12, 14, 0);
        d = std::make_unique<CLocCandidateDispatcher>(&rec.m_runPage, nullptr, rec.m_pageInfo, &staves, &rec, pLists);
        d->m_nFlags = flags;
    }
    // A snapshot in the dispatcher's own order. Boxes marked as taken are not filtered out, so a
    // test that cares about them looks at the flag itself.
    std::vector<CRect> Boxes() const
    {
        std::vector<CRect> out;
        for (int i = 0; i < d->BoxCount(); ++i)
            out.push_back(d->Box(i).Rect());
        return out;
    }

    bvtest::ScopedGuiApp app;
    // Declared after app, so it is destroyed first, and before the base's recognizer and stave
    // list, whose addresses it was given.
    std::unique_ptr<CLocCandidateDispatcher> d;
};

// Coordinates are narrowed to 16 bits, so they must lie within -32768 to 32767. An inverted box is
// passed through as given, which the corner grid test makes use of.
CandidateBox Box(int l, int t, int r, int b)
{
    CandidateBox box;
    box.left = std::int16_t(l);
    box.top = std::int16_t(t);
    box.right = std::int16_t(r);
    box.bottom = std::int16_t(b);
    return box;
}

// Counts the calls and can cancel by itself. The check sits in Step, so nothing is cancelled
// before the first step: cancelAfter 1 cancels on that step, and a negative value leaves the run
// alone.
struct CountingProgress : IScoreProgress
{
    void BeginSubRange(int) override { ++opened; }
    void Step(int) override
    {
        ++steps;
        if (cancelAfter >= 0 && steps >= cancelAfter)
            cancelled = true;
    }
    void EndSubRange() override { ++closed; }
    bool IsCancelled() const override { return cancelled; }
    int opened = 0, closed = 0, steps = 0, cancelAfter = -1;
    bool cancelled = false;
};

TEST(CandidateDispatcher, FlagsChooseTheRegions)
{
    struct Case
    {
        std::uint32_t flags;
        bool inBand;
        bool above;
    };
    // The two marks are the same in each case, so only the flags can change the outcome. The last
    // row shows that the two region flags add up rather than replace each other.
    const Case cases[] = {
        {kPageDispatchFlags, false, true},
        {kDispatchStaveBands, true, false},
        {kDispatchStaveBands | kDispatchOutsideStaves, true, true},
    };
    for (const Case& c : cases) {
        DispatchPage f;
        f.Fill(300, 226, 14, 10); // in the second space
        f.Fill(400, 100, 14, 30); // above the stave
        f.Make(c.flags);
        f.d->LabelComponents();
        bool bBand = false, bAbove = false;
        for (const CRect& r : f.Boxes()) {
            // The mark in the band only has to be covered by some box, whose edges may lie further
            // out. The mark above the stave must come out with its exact bounds.
            bBand |= r.left <= 300 && r.right >= 314 && r.top <= 226 && r.bottom >= 236;
            bAbove |= r == CRect(400, 100, 414, 130);
        }
        EXPECT_EQ(bBand, c.inBand) << std::hex << c.flags;
        EXPECT_EQ(bAbove, c.above) << std::hex << c.flags;
    }
}

// Tries the cutting alone on blank rows that end 20 above the first line, then the whole labelling
// on a page without added ink. Neither may leave an empty box behind.
TEST(CandidateDispatcher, EmptyRegionYieldsNoBoxes)
{
    DispatchPage f;
    f.Make(kPageDispatchFlags);
    f.d->CutColumns(CRect(0, 0, 700, 180), 40);
    EXPECT_EQ(f.d->BoxCount(), 0);
    f.d->LabelComponents();
    EXPECT_EQ(f.d->BoxCount(), 0);
}

// Boxes merge when a corner of one lies in or on the border of the other, and overlap alone is not
// enough. The arms of the plus sign cross, but no corner falls inside the other arm, so they stay
// two; in the L shape the corner (3, 25) lies in the upright, so they become one.
TEST(CandidateDispatcher, TouchingBoxesMergeByCorners)
{
    struct Case
    {
        const char* what;
        std::vector<CandidateBox> boxes;
        std::vector<CRect> expected;
    };
    const Case cases[] = {
        {"plus sign", {Box(0, 10, 30, 14), Box(13, 0, 17, 30)}, {CRect(0, 10, 30, 14), CRect(13, 0, 17, 30)}},
        {"L shape", {Box(0, 0, 5, 30), Box(3, 25, 30, 30)}, {CRect(0, 0, 30, 30)}},
        {"apart", {Box(0, 0, 5, 5), Box(10, 10, 15, 15)}, {CRect(0, 0, 5, 5), CRect(10, 10, 15, 15)}},
        {"corners meeting", {Box(0, 0, 5, 5), Box(5, 5, 15, 15)}, {CRect(0, 0, 15, 15)}},
        // The union of the last two reaches the first.
        {"cascade", {Box(20, 0, 30, 12), Box(0, 12, 8, 20), Box(6, 18, 24, 24)}, {CRect(0, 0, 30, 24)}},
    };
    for (const Case& c : cases) {
        // A new page for each case, since boxes left from the case before would take part in the
        // merging.
        DispatchPage f;
        f.Make(kPageDispatchFlags);
        for (const CandidateBox& b : c.boxes)
            f.d->MergeTouching(b);
        EXPECT_EQ(f.Boxes(), c.expected) << c.what;
    }
}

TEST(CandidateDispatcher, PairsWithinFourSpacings)
{
    DispatchPage f;
    f.Make(kPageDispatchFlags);
    // AddBox keeps each box as it is, so the indices below follow the order of adding.
    // MergeTouching would fuse the last box with the first, as its corners lie inside.
    f.d->AddBox(Box(0, 0, 30, 30));
    f.d->AddBox(Box(40, 0, 80, 30));
    f.d->AddBox(Box(90, 0, 120, 30));
    f.d->AddBox(Box(5, 5, 20, 20));
    // The limit is inclusive: boxes 0 and 1 span exactly 80 columns and may pair. Boxes 0 and 3
    // span only 30 by 30, so it is the nesting that refuses them, and it must do so in either
    // order.
    const int limit = 4 * kM;
    EXPECT_TRUE(f.d->CanPair(0, 1, limit));  // 80 wide
    EXPECT_FALSE(f.d->CanPair(0, 2, limit)); // 120 wide
    EXPECT_FALSE(f.d->CanPair(0, 3, limit)); // one inside the other
    EXPECT_FALSE(f.d->CanPair(3, 0, limit));
}

// Compares the grid with a plain search over each later box. The grid may offer more boxes than
// can pair, but must not miss one, so callers still have to test what they are offered.
TEST(CandidateDispatcher, TheCornerGridOffersEveryLaterBoxThatCanPair)
{
    // Random boxes of a page with some past its top left edge and some
    // inverted; for each box and side, every later box whose union with it
    // fits in the side's square is offered, in order and once.
    std::mt19937 random(11);
    std::vector<CandidateBox> boxes;
    for (int i = 0; i < 400; ++i) {
        // Each number is drawn in a statement of its own, which fixes the order of the draws; as
        // arguments of one call their order would be open. With the fixed seed a failure can then
        // be repeated.
        const int x = std::uniform_int_distribution<int>(-60, 1200)(random);
        const int y = std::uniform_int_distribution<int>(-60, 900)(random);
        const int w = std::uniform_int_distribution<int>(0, 90)(random);
        const int h = std::uniform_int_distribution<int>(0, 90)(random);
        // Boxes 5, 42, 79 and so on have left and right swapped, boxes 7, 48, 89 and so on top and
        // bottom. No box has both swapped.
        boxes.push_back(i % 37 == 5 ? Box(x + w, y, x, y + h) : i % 41 == 7 ? Box(x, y + h, x + w, y) : Box(x, y, x + w, y + h));
    }
    // Sides of zero and below are tried as well. At -5 no pair can fit, since no box is inverted
    // both ways, so that round checks only the order, the uniqueness and the indices of what is
    // offered.
    for (const int side : {80, 0, 7, 40, 500, -5}) {
        const CandidateBoxCorners corners(boxes, side);
        std::vector<int> near;
        for (int j = 0; j < int(boxes.size()); ++j) {
            const CandidateBox& a = boxes[std::size_t(j)];
            corners.After(j, a, near);
            ASSERT_TRUE(std::is_sorted(near.begin(), near.end()));
            ASSERT_EQ(std::adjacent_find(near.begin(), near.end()), near.end()) << "side " << side << " box " << j;
            // As the list is sorted, a first entry beyond j proves that neither the box itself nor
            // an earlier one is offered. Each pair is therefore met once, from its lower index.
            ASSERT_TRUE(near.empty() || near.front() > j);
            for (int k = j + 1; k < int(boxes.size()); ++k) {
                const CandidateBox& b = boxes[std::size_t(k)];
                const int width = std::max(a.right, b.right) - std::min(a.left, b.left);
                const int height = std::max(a.bottom, b.bottom) - std::min(a.top, b.top);
                if (width <= side && height <= side)
                    ASSERT_TRUE(std::binary_search(near.begin(), near.end(), k))
                        << "side " << side << " boxes " << j << " and " << k;
            }
        }
    }
}

// A candidate box names its last column and row, while the exported rectangle ends one past them.
// Columns 10 to 30 become left 10 with width 21, hence right 31; left and top do not change.
TEST(CandidateDispatcher, ExportAddsOneToSizes)
{
    DispatchPage f;
    f.Make(kPageDispatchFlags);
    f.d->AddBox(Box(10, 20, 30, 50));
    f.d->AddBox(Box(100, 5, 101, 6));
    // Starts with seven entries to show that the export replaces what the vector held instead of
    // adding to it.
    std::vector<RectXYWH> rects(7);
    f.d->ExportRects(rects);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].ToCRect(), CRect(10, 20, 31, 51));
    EXPECT_EQ(rects[1].ToCRect(), CRect(100, 5, 102, 7));
}

// The middle lines lie at rows 240 and 490, so straight below each other the change comes at row
// 365: the rectangle around row 305 goes to the first stave, the one around 405 to the second.
TEST(CandidateDispatcher, NearestStaveBySquaredDistanceToTheMiddleLine)
{
    DispatchPage f(700, 700);
    // A second stave at 450 .. 530, from x 200 on.
    f.staves.count = 2;
    StaveRecord& r = f.staves.records[1];
    // Starts as a copy of the first stave's record. Only the first sample's column moves to 200,
    // and the five line rows are rewritten in both samples so that the stave stays level.
    r = f.staves.records[0];
    r.Sample(0)[0] = 200;
    for (int k = 0; k < 2; ++k)
        for (int l = 0; l < 5; ++l)
            r.Sample(k)[2 + l] = 450 + l * kM;
    f.Make(0);
    struct Case
    {
        CRect rect;
        int stave;
    };
    // The third rectangle is nearer to the second stave by rows alone, 105 against 145. The 185
    // columns from its centre to that stave's start count too, and 185 squared plus 105 squared is
    // more than 145 squared, so the first stave wins.
    const Case cases[] = {
        {CRect(300, 300, 310, 310), 0},   {CRect(300, 400, 310, 410), 1},
        // Left of the second stave's start: its first sample counts.
        {CRect(10, 380, 20, 390), 0},     {CRect(190, 480, 200, 500), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.d->NearestStave(c.rect), c.stave) << c.rect.left << "," << c.rect.top;
}

// The second page is the control: the same glyph in the same place is read once the rest flag is
// set, so the zero on the first page comes from the flags and not from a glyph that cannot be
// read.
TEST(CandidateDispatcher, PageDispatchCreatesNoRestRecogniser)
{
    DispatchPage f;
    const CRect rest = f.Glyph(0x65, 300, 130, Anchor::Centre); // an eighth rest above the stave
    f.Make(kPageDispatchFlags & ~kDispatchDynamics);
    f.d->Run(nullptr);
    EXPECT_EQ(f.rec.m_pRests->GetCount(), 0);
    // With the rest flag the same page gives the rest.
    DispatchPage g;
    g.Glyph(0x65, 300, 130, Anchor::Centre);
    g.Make(kDispatchOutsideStaves | kDispatchRests);
    g.d->Run(nullptr);
    ASSERT_EQ(g.rec.m_pRests->GetCount(), 1) << rest.left << "," << rest.top;
    EXPECT_EQ(g.rec.m_pRests->GetItem(0).value, kRestEighth);
}

// The dynamic and pedal symbols belong to the recognizer, which outlives the dispatcher here. A
// profile pointer kept after the run could point into a buffer that is gone, so the run has to
// reset it.
TEST(CandidateDispatcher, DynamicSymbolsLetGoOfTheBufferAfterTheRun)
{
    DispatchPage f;
    f.Fill(400, 100, 14, 30);
    f.Make(kPageDispatchFlags);
    f.d->Run(nullptr);
    for (const auto& p : f.rec.m_dynamics)
        EXPECT_EQ(p->m_pProfile, nullptr);
    EXPECT_EQ(f.rec.m_pPedalPed->m_pProfile, nullptr);
    EXPECT_EQ(f.rec.m_pPedalStar->m_nProfileRoom, 0);
}

// The pair flag is left out, so the speck can only go with the rest through the absorbing step.
// Rest count and value are checked too, because absorbing must neither add a second rest nor
// change the first.
TEST(CandidateDispatcher, OnlyFlaggedRestsAbsorbTheBoxAbove)
{
    struct Case
    {
        int glyph;
        int value;
        bool absorbs;
    };
    // A speck just above each rest, within half its height.
    const Case cases[] = {{0x64, kRestQuarter, false}, {0x65, kRestEighth, true}};
    for (const Case& c : cases) {
        DispatchPage f;
        const CRect rest = f.Glyph(c.glyph, 300, 120, Anchor::Centre);
        // Inks three rows and leaves two blank ones above the rest, so that labelling gives two
        // separate boxes.
        f.Fill(rest.left + 2, rest.top - 5, 4, 3);
        f.Make(kDispatchOutsideStaves | kDispatchRests);
        f.d->LabelComponents();
        ASSERT_EQ(f.d->BoxCount(), 2);
        f.d->ClassifyAll(nullptr);
        ASSERT_EQ(f.rec.m_pRests->GetCount(), 1) << c.glyph;
        EXPECT_EQ(f.rec.m_pRests->GetItem(0).value, c.value);
        int taken = 0;
        // The rest's own box ends below its top, so the condition on the bottom leaves only the
        // speck to be counted.
        for (int i = 0; i < f.d->BoxCount(); ++i)
            taken += f.d->Box(i).taken && f.d->Box(i).bottom <= rest.top;
        // The eighth rest with the speck is still an eighth rest: the speck
        // goes with it. A quarter rest never asks.
        EXPECT_EQ(taken, c.absorbs ? 1 : 0) << c.glyph;
    }
}

// Neither piece is the whole rest, so the pair flag has to bring the two together. A count of one
// shows that the pair is not added again from its other half.
TEST(CandidateDispatcher, BrokenEighthRestIsAddedOnce)
{
    DispatchPage f;
    const CRect rest = f.Glyph(0x65, 300, 130, Anchor::Centre);
    // Cut in two a little above the middle.
    const int cut = rest.top + rest.Height() * 2 / 5;
    // The last argument clears ink instead of setting it. The two blank rows reach past the glyph
    // on both sides, so no column still joins the pieces.
    f.Fill(rest.left - 2, cut, rest.Width() + 4, 2, false);
    f.Make(kDispatchOutsideStaves | kDispatchRests | kDispatchPairs);
    f.d->LabelComponents();
    EXPECT_EQ(f.d->BoxCount(), 2);
    f.d->ClassifyAll(nullptr);
    ASSERT_EQ(f.rec.m_pRests->GetCount(), 1);
    EXPECT_EQ(f.rec.m_pRests->GetItem(0).value, kRestEighth);
    const CRect added = f.rec.m_pRests->GetItem(0).rect;
    // The rectangle has to reach well past the cut on both sides, which a rest made from one piece
    // alone would not.
    EXPECT_LE(added.top, cut - 2);
    EXPECT_GE(added.bottom, cut + 4);
}

// The first step already cancels. The boxes found up to then stay, no rest is added, and each
// progress range that was opened is closed again, so a caller's progress display stays balanced.
TEST(CandidateDispatcher, CancelAfterLabellingSkipsClassification)
{
    DispatchPage f;
    f.Glyph(0x65, 300, 130, Anchor::Centre);
    f.Make(kDispatchOutsideStaves | kDispatchRests);
    CountingProgress progress;
    progress.cancelAfter = 1;
    f.d->Run(&progress);
    EXPECT_GT(f.d->BoxCount(), 0);
    EXPECT_EQ(f.rec.m_pRests->GetCount(), 0);
    EXPECT_EQ(progress.opened, progress.closed);
}

TEST(CandidateDispatcher, PagesWithoutStavesOrWithTheLastStaveAtTheBottom)
{
    {
        DispatchPage f;
        f.Fill(300, 100, 20, 20);
        // Set before Make, so that no stave is prepared. With no stave the run must end without
        // boxes, and the page-wide entry point must return before it opens a progress range.
        f.staves.count = 0;
        f.Make(0xFFFFFFFFu & ~0x20u & ~kDispatchDynamics);
        f.d->Run(nullptr);
        EXPECT_EQ(f.d->BoxCount(), 0);
        CountingProgress progress;
        RunPageCandidateDispatch(f.rec, f.rec.m_pageInfo, &f.staves, &progress);
        EXPECT_EQ(progress.opened, 0);
    }
    {
        // The band below the last stave reaches past the page bottom.
        DispatchPage f(700, 290);
        // Rows 282 to 289 reach the last row of a page only 290 high, so the band below the stave
        // is cut short by the page edge while there is still ink in it.
        f.Fill(300, 282, 14, 8);
        f.Glyph(0x65, 500, 130, Anchor::Centre);
        f.Make(0xFFFFFFFFu & ~0x20u & ~kDispatchDynamics);
        CountingProgress progress;
        f.d->Run(&progress);
        EXPECT_EQ(progress.opened, progress.closed);
        for (const CRect& r : f.Boxes())
            EXPECT_LE(r.bottom, 290);
        RunPageCandidateDispatch(f.rec, f.rec.m_pageInfo, &f.staves, nullptr);
    }
}

// Setting 515 for the scope.
class TextSetting
{
public:
    // The owner gets its setting and value before it is installed, so whoever reads through the
    // global pointer or the provider finds the setting in place. Both previous values are kept for
    // the destructor.
    explicit TextSetting(bool bOn)
    {
        m_owner.CreateSettingSet(false);
        m_owner.RegisterBool(kSettingRecognizeText, false, false);
        m_owner.SetSettingBool(kSettingRecognizeText, bOn ? TRUE : FALSE);
        m_pOld = GetGlobalApp();
        GetGlobalApp() = &m_owner;
        m_pOldProvider = SetSettingsOwnerProvider([this]() -> ISettingsOwner* { return &m_owner; });
    }
    // Puts both back in the reverse order, before the members are destroyed; the provider would
    // otherwise answer with the address of an owner that no longer exists.
    ~TextSetting()
    {
        SetSettingsOwnerProvider(m_pOldProvider);
        GetGlobalApp() = m_pOld;
    }
    // A copy would hold a provider pointing at the first object's owner, and would restore the old
    // values a second time.
    TextSetting(const TextSetting&) = delete;
    TextSetting& operator=(const TextSetting&) = delete;

private:
    IPropertiesOwner m_owner;
    IPropertiesOwner* m_pOld = nullptr;
    SettingsOwnerProvider m_pOldProvider;
};

// The letter's box lies inside the word the engine read and is dropped. The digit's box is read by
// the net, where label 20 comes out as digit 3, and leaves the list because it has been used.
TEST(CandidateDispatcher, NetPassesDropBoxesInWordsAndTakeDigits)
{
    for (const bool bText : {false, true}) {
        TextSetting setting(bText);
        DispatchPage f;
        f.Fill(200, 100, 30, 14); // a letter of the word "Adagio" above the stave
        f.Fill(400, 160, 12, 24); // a digit above the stave
        noveral::Noveral nets;
        nets.SetAnswerProvider(
            omrkit::OverlapAnswers({{noveral::NetId::SingleDigitsNet, CRect(400, 160, 412, 184), {20, 1.0f, {}}}}));
        f.rec.m_pNets = &nets;
        bvtest::ScriptedTextOcr ocr(nullptr, nullptr);
        ocr.AddLine({{"Adagio", CRect(195, 95, 280, 118), ""}});
        f.rec.m_pOcr = &ocr;
        f.Make(kDispatchStaveBands | kDispatchOutsideStaves | kDispatchRests);
        // The text areas are built by hand here, and before Run, as the dropping of boxes in words
        // depends on them.
        f.rec.m_textAreas.Build(&ocr, &f.staves);
        f.d->Run(nullptr);
        ASSERT_EQ(f.rec.m_pDigits->Digits().size(), 1u) << bText;
        EXPECT_EQ(f.rec.m_pDigits->Digits()[0].digit, 3);
        bool bWordBox = false;
        for (const CRect& r : f.Boxes()) {
            EXPECT_NE(r.left, 400) << "the digit's box";
            bWordBox = bWordBox || r.left == 200;
        }
        EXPECT_FALSE(bWordBox) << "the word's box goes with text recognition on and off";
        // The nets and the text engine are declared after the page and so destroyed before it. The
        // recognizer must not keep pointers to them into its own destruction.
        f.rec.m_pOcr = nullptr;
        f.rec.m_pNets = nullptr;
    }
}

// The whole-note classifier takes a bold round letter for a whole note:
// one lying in a word the engine read gives no note, the same oval outside
// a word does.
TEST(CandidateDispatcher, TheWholeNoteClassifierTakesNoLetterOfAWord)
{
    for (const bool bInWord : {false, true}) {
        DispatchPage f;
        // An oval in the space above the stave.
        const int cy = kTop - kM / 2 + 1;
        const CRect oval = f.WholeNote(300, cy);
        noveral::Noveral nets;
        // The net calls the oval a whole note in both rounds, so only the word area can make the
        // difference. With no line added, the engine gives no word to lie in.
        nets.SetAnswerProvider(omrkit::OverlapAnswers({{noveral::NetId::WholeNotesNet, oval, {97, 1.0f, {}}}}, 100));
        f.rec.m_pNets = &nets;
        bvtest::ScriptedTextOcr ocr(nullptr, nullptr);
        if (bInWord)
            ocr.AddLine({{"Vivace", CRect(230, cy - 16, 420, cy + 12), ""}});
        f.rec.GetStave(0); // the lists take the recognizer's staves
        WholeNoteStemLists lists(nullptr, &f.rec);
        f.Make(kDispatchStaveBands | kDispatchOutsideStaves | kDispatchWholeNotes, &lists);
        f.rec.m_textAreas.Build(&ocr, &f.staves);
        f.d->LabelComponents();
        f.d->ClassifyAll(nullptr);
        ASSERT_EQ(lists.StaveCount(), 1) << bInWord;
        EXPECT_EQ(lists.Stems(0).size(), bInWord ? 0u : 1u) << (bInWord ? "in a word" : "outside words");
        f.rec.m_pNets = nullptr;
    }
}

// The rest mark covers the line at row 240, so it is the net's label 116 that makes it a sixteenth
// rest, and the label is kept with the item. Everything is run with text recognition off and on,
// with the same result expected.
TEST(CandidateDispatcher, NetPassesTakeRestsAndTrills)
{
    for (const bool bText : {false, true}) {
        TextSetting setting(bText);

        DispatchPage f;
        f.Fill(300, 225, 12, 24); // across the third line: no template rest
        // A "tr" above the stave: the t's stem and bar, the r's stem and arm.
        f.Fill(204, 100, 5, 25);
        // The t's bar ends at column 214 and the r's stem starts at 216, so the two letters are
        // separate pieces. The trill must still come out as one mark from 200 to 231.
        f.Fill(200, 106, 15, 4);
        f.Fill(216, 110, 4, 15);
        f.Fill(220, 110, 11, 4);
        // A bar the trill net would take too: the trill test refuses its shape.
        f.Fill(400, 100, 30, 12);
        noveral::Noveral nets;
        nets.SetAnswerProvider(omrkit::OverlapAnswers({
            {noveral::NetId::RestsNet, CRect(300, 225, 312, 249), {116, 1.0f, {}}},
            {noveral::NetId::TrillNet, CRect(200, 100, 231, 125), {201, 1.0f, {}}},
            {noveral::NetId::TrillNet, CRect(400, 100, 430, 112), {201, 1.0f, {}}},
        }, 100));
        f.rec.m_pNets = &nets;
        f.Make(kDispatchStaveBands | kDispatchOutsideStaves | kDispatchRests);
        f.d->Run(nullptr);
        ASSERT_EQ(f.rec.m_pRests->GetCount(), 1);
        EXPECT_EQ(f.rec.m_pRests->GetItem(0).value, kRestSixteenth);
        EXPECT_EQ(f.rec.m_pRests->Rest(0)->label, 116);
        ASSERT_EQ(f.rec.m_pTrills->GetCount(), 1);
        EXPECT_EQ(f.rec.m_pTrills->GetItem(0).rect, CRect(200, 100, 231, 125)) << "the whole mark";
        bool bBarKept = false;
        for (const CRect& r : f.Boxes()) {
            EXPECT_FALSE(r.left <= 300 && r.right >= 312 && r.top <= 225 && r.bottom >= 249) << "the rest's box";
            // With the height of at least 20 this looks for the t, 25 rows high, or for the whole
            // mark; the r alone has only 15 rows.
            EXPECT_FALSE(r.left >= 200 && r.right <= 231 && r.top >= 100 && r.bottom <= 125 && r.Height() >= 20)
                << "the trill's box";
            bBarKept = bBarKept || r.left == 400;
        }
        EXPECT_TRUE(bBarKept);
        f.rec.m_pNets = nullptr;
    }
}

// The rests net may call part of a whole note or of a chord a rest: a box
// lying on a note head the stems found is no rest, one beside it is. A
// quarter rest made taller than the box the net saw is judged by that box.
TEST(CandidateDispatcher, TheRestsNetTakesNoBoxOnANoteHead)
{
    DispatchPage f;
    f.Fill(300, 225, 12, 24);
    f.Fill(450, 225, 12, 24);
    f.Fill(550, 225, 12, 12);
    noveral::Noveral nets;
    nets.SetAnswerProvider(omrkit::OverlapAnswers({
        {noveral::NetId::RestsNet, CRect(300, 225, 312, 249), {116, 1.0f, {}}},
        {noveral::NetId::RestsNet, CRect(450, 225, 462, 249), {116, 1.0f, {}}},
        {noveral::NetId::RestsNet, CRect(550, 225, 562, 237), {197, 1.0f, {}}},
    }, 100));
    f.rec.m_pNets = &nets;
    f.Make(kDispatchStaveBands | kDispatchRests);
    for (const int x : {444, 544}) {
        // The stems go only into the stave's list and are not drawn, so the ink of the three boxes
        // stays as the net saw it. They have to be there before Run, which asks the list.
        CLocStem stem(&f.rec);
        stem.m_stemRect = CRect(x + 18, 150, x + 21, 232);
        stem.m_nNotes = 1;
        stem.m_notes[0].headRect = CRect(x, 222, x + 21, 240);
        f.rec.GetStave(0).AddStemSorted(stem);
    }
    f.d->Run(nullptr);
    ASSERT_EQ(f.rec.m_pRests->GetCount(), 1);
    EXPECT_EQ(f.rec.m_pRests->GetItem(0).rect.left, 300);
    f.rec.m_pNets = nullptr;
}

// Ink the rests net may name a rest that is none: a grace note's stem and
// flag (with its slash), which the grace pass leaves on the page, and a
// piece a clef's box left out (a speckled bass clef's curl) beside the clef.
TEST(CandidateDispatcher, TheRestsNetTakesNoBoxOnAGraceNoteOrAgainstAClef)
{
    struct Case
    {
        const char* what;
        std::function<void(CPageRecognizer&)> add;
    };
    // The grace note's rectangle encloses the box at 450 to 462. The clef starts at column 462,
    // exactly where the box ends, so sharing an edge without any overlap already counts as
    // touching.
    const Case cases[] = {
        {"a grace note over the box",
         [](CPageRecognizer& rec) { ASSERT_NE(rec.m_pGraceNotes->AddGraceNote(0, CRect(440, 215, 466, 262)), nullptr); }},
        {"a clef touching the box", [](CPageRecognizer& rec) { rec.m_pClefs->AddItem(0, CRect(462, 210, 500, 270), 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DispatchPage f;
        f.Fill(300, 225, 12, 24);
        f.Fill(450, 225, 12, 24);
        noveral::Noveral nets;
        nets.SetAnswerProvider(omrkit::OverlapAnswers({
            {noveral::NetId::RestsNet, CRect(300, 225, 312, 249), {116, 1.0f, {}}},
            {noveral::NetId::RestsNet, CRect(450, 225, 462, 249), {116, 1.0f, {}}},
        }, 100));
        f.rec.m_pNets = &nets;
        f.Make(kDispatchStaveBands | kDispatchRests);
        // The item is added after Make and before Run, since the check looks at what earlier
        // passes have left in the managers.
        c.add(f.rec);
        f.d->Run(nullptr);
        ASSERT_EQ(f.rec.m_pRests->GetCount(), 1);
        EXPECT_EQ(f.rec.m_pRests->GetItem(0).rect.left, 300);
        f.rec.m_pNets = nullptr;
    }
}

// Calls the classifier directly on a given rectangle. The straight stroke shows that the flag
// alone is not enough, and the wavy line without the flag that the shape alone is not.
TEST(CandidateDispatcher, WavyVerticalLinesBecomeArpeggioPieces)
{
    struct Case
    {
        const char* what;
        bool bWavy;
        std::uint32_t flags;
        bool bTaken;
    };
    for (const Case& c : {Case{"a wavy line", true, kDispatchVerticalSegments, true},
                          Case{"a straight stroke", false, kDispatchVerticalSegments, false},
                          Case{"without the flag", true, 0, false}}) {
        DispatchPage f;
        for (int y = kTop - 10; y < kTop + 4 * kM + 10; ++y) {
            // Swings by 3 columns to each side with a period of 18 rows, so the 100 rows hold
            // between five and six waves and the ink stays within columns 297 to 306.
            const double swing = c.bWavy ? 3 * std::sin(2 * M_PI * (y - kTop) / (0.9 * kM)) : 0;
            f.Fill(300 + int(std::lround(swing)), y, 4, 1);
        }
        f.Make(c.flags);
        // One column wider than the ink on both sides. The classifier tightens the rectangle it is
        // given, so the comparison below is with the changed value.
        CRect r(296, kTop - 10, 308, kTop + 4 * kM + 10);
        EXPECT_EQ(f.d->ClassifyComponent(r), c.bTaken) << c.what;
        ASSERT_EQ(f.rec.m_pArpeggios->Count(), c.bTaken ? 1 : 0) << c.what;
        if (c.bTaken)
            EXPECT_EQ(f.rec.m_pArpeggios->Arpeggio(0), r) << "the tightened piece";
    }
}

// The measure-repeat sign over the middle line: a slash rising to the
// right with a dot on each side. Answers its box.
CRect DrawSimile(DispatchPage& f, int x)
{
    const int mid = kTop + 2 * kM;
    const int h = 36, slant = 27, thick = 10;
    const int y1 = mid - h / 2, y0 = mid + h / 2;
    for (int y = y1; y < y0; ++y)
        f.Fill(x + slant * (y0 - y) / h, y, thick, 1);
    auto dot = [&](int cx, int cy) {
        for (int j = -4; j <= 4; ++j)
            for (int i = -4; i <= 4; ++i)
                if (i * i + j * j <= 20)
                    f.Set(cx + i, cy + j);
    };
    dot(x + 1, mid - kM / 2);
    dot(x + slant + thick - 2, mid + kM / 2);
    return CRect(x - 3, y1, x + slant + thick + 3, y0);
}

TEST(CandidateDispatcher, MeasureRepeatConfirmedByTheSimileNet)
{
    for (const int label : {193, 0}) {
        DispatchPage f;
        const CRect sign = DrawSimile(f, 300);
        noveral::Noveral nets;
        std::vector<noveral::Rect> asked;
        // Other nets get no answer, and their requests are not recorded, so the list holds only
        // what the simile net was asked.
        nets.SetAnswerProvider([&](noveral::NetId id, const noveral::Rect& r) -> std::optional<noveral::ScriptedAnswer> {
            if (id != noveral::NetId::SimileMarkNet)
                return std::nullopt;
            asked.push_back(r);
            return noveral::ScriptedAnswer{label, 1.0f, {}};
        });
        f.rec.m_pNets = &nets;
        f.Make(kDispatchSimile);
        noveral::Image image;
        // Run is not called here, so the test binds the simile recognizer itself before it
        // classifies.
        f.d->m_simile.Bind(&f.rec, &f.rec.m_runPage, &f.staves, &image);
        CRect r = sign;
        EXPECT_EQ(f.d->ClassifyComponent(r), label == 193);
        EXPECT_EQ(f.rec.m_pMeasureRepeats->GetCount(), label == 193 ? 1 : 0);
        // The net sees a square of the line span (H + 1) around the sign.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].width, 4 * kM + 1);
        EXPECT_EQ(asked[0].height, 4 * kM + 1);
        f.rec.m_pNets = nullptr;
    }
}

TEST(CandidateDispatcher, KitRestsReachTheRestManager)
{
    bvtest::ScopedGuiApp app;
    // The kit's page list reads glyph outlines: the fonts come first.
    ASSERT_TRUE(bv::RegisterNotationFonts());
    omrkit::Harness h(*omrkit::FindPage(omrkit::StandardPages(), "restvalues"));
    ASSERT_TRUE(h.Ok()) << h.Error();
    CPageRecognizer& rec = h.Rec();
    // The stem-group run: every flag but 0x20 and 0x40.
    CLocCandidateDispatcher d(rec.m_pRunPage ? rec.m_pRunPage : &rec.m_runPage, nullptr, rec.m_pageInfo,
                              rec.m_pStaveList, &rec, nullptr);
    d.m_nFlags &= ~(0x20u | kDispatchDynamics);
    CountingProgress progress;
    d.Run(&progress);
    EXPECT_EQ(progress.opened, progress.closed);
    const CLocMgrRest& rests = *rec.m_pRests;
    const std::vector<omrkit::TruthSymbol> drawn = omrkit::TruthSymbols(h.Drawn().truth);
    // Guards the loop below, which would pass without checking anything if the page had no
    // symbols.
    ASSERT_EQ(drawn.size(), 14u);
    for (const omrkit::TruthSymbol& s : drawn) {
        // Whole and half rests share code 194 and are told apart by the glyph. For the others the
        // value is the code less 110, so 116 gives 6.
        const int value = s.code == 194 ? (s.glyph == 0x61 ? kRestWhole : kRestHalf) : s.code - 110;
        int found = 0;
        for (int i = 0; i < rests.GetCount(); ++i) {
            CRect common;
            // Overlap with the drawn box is enough, the edges need not agree, but the value must
            // be right.
            if (common.IntersectRect(rests.GetItem(i).rect, s.box) && rests.GetItem(i).value == value)
                ++found;
        }
        EXPECT_EQ(found, 1) << "glyph " << s.glyph << " at " << s.box.left << "," << s.box.top;
    }
    // Together with one match per drawn rest this rules out extra rests, both elsewhere on the
    // page and with a wrong value on a drawn one.
    EXPECT_EQ(rests.GetCount(), int(drawn.size()));
}

} // namespace dispatchtest
