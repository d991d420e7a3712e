// Bar edits: splitting and merging bars, moving content between staves and
// bars, scaling, handing on settings and pasting clipboard bars, each with
// its undo where it records one.
#include "ScoreTestSupport.h"

#include "Score/Chunks/BreathChunk.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/TextChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/PasteAssociations.h"

#include <gtest/gtest.h>

namespace baredits_test {

using namespace bv;
using scoretest::Describe;
using scoretest::GridProblems;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

// Builds the one chunk most of these tests work with. The chunk is handed to the measure as a raw
// pointer and no test deletes it; the returned pointer is only for looking at it afterwards.
CBreathChunk* AddBreath(TestScoreDocument& doc, CMeasure* pMeasure, std::int32_t nPosition)
{
    // The counter is raised before it is read, so each chunk made in one document gets a number of
    // its own.
    auto* pChunk = new CBreathChunk(++doc.Counter());
    pChunk->StorePosition(nPosition);
    pMeasure->AddChunk(pChunk);
    return pChunk;
}

// Staves added to a part start with hidden measures; these tests want them
// shown.
CPart* MakeShownPart(TestScoreDocument& doc, int nStaves, int nBars)
{
    // A hidden measure would take part differently in permuting, moving and pasting staves, so
    // each measure of each bar is switched to shown here before a test hides the ones it wants
    // hidden.
    CPart* pPart = MakePart(doc, nStaves, nBars);
    for (CSystem* pBar : pPart->GetManager()->GetSystems()) {
        for (int i = 0; i < pBar->GetMeasureCount(); ++i)
            pBar->GetMeasure(i)->ApplyHidden(false);
    }
    return pPart;
}

// The positions of the breath marks (a new staff brings its clef along).
std::vector<std::int32_t> Positions(const CMeasure* pMeasure)
{
    // The result keeps the order of the measure's chunk list, so comparing it with an expected
    // vector also checks the order of the breaths and not just which ones are there.
    std::vector<std::int32_t> positions;
    for (const CMeasureChunk* pChunk : pMeasure->GetChunks()) {
        if (pChunk->GetTag() == EnfTag("brth"))
            positions.push_back(pChunk->GetPosition());
    }
    return positions;
}

// Positions run from 0 to 32768 across a bar whatever its width. A cut at x = 10000 of 20000
// therefore falls at position 16384, and what lies on either side has to be stretched by two to
// fill its new bar.
TEST(BarSplitTest, TheHalvesSpreadOverTheirBarsAndUndoRestoresTheBar)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 1);
    CSystemManager* pManager = pPart->GetManager();
    CSystem* pBar = pManager->GetSystem(0);
    pBar->SetWidth(20000);
    // x = 10000 is the middle of the usable width.
    pBar->SetStartReserve(0);
    // With both reserves at zero the usable width is the whole 20000, which makes the expected
    // numbers exact halves.
    pBar->SetEndReserve(0);
    // This setting is given only to the old bar, so finding 300 in the new one shows that the
    // split hands parameters on.
    pBar->ChangeParam(nullptr, SYSPARAM_LINE_MARGIN, 300);
    AddBreath(doc, pBar->GetMeasure(0), 8192);
    AddBreath(doc, pBar->GetMeasure(0), 24576);
    pBar->GetMeasure(0)->SetRecogRect(RecogRect(CRect(100, 10, 300, 50), 2));

    EditTransaction& t = doc.Transaction();
    t.Begin(0);
    // The bar the call is made on keeps the left part, and the returned bar holds the right part
    // and stands directly after it.
    CSystem* pNew = pBar->SplitAt(10000, &t);
    t.End();
    // The fatal form of the check is needed because the lines below go through the pointer.
    ASSERT_NE(pNew, nullptr);
    ASSERT_EQ(pManager->GetSystemCount(), 2);
    EXPECT_EQ(pManager->GetSystem(1), pNew);
    // The left breath goes from 8192 to 8192 * 2 = 16384. The right one first loses the cut
    // position and is then stretched: (24576 - 16384) * 2 = 16384. Both end up in the middle of
    // their bars.
    EXPECT_EQ(Positions(pBar->GetMeasure(0)), (std::vector<std::int32_t>{16384}));
    EXPECT_EQ(Positions(pNew->GetMeasure(0)), (std::vector<std::int32_t>{16384}));
    EXPECT_EQ(pBar->GetNominalWidth(), 10000);
    EXPECT_EQ(pNew->GetNominalWidth(), 10000);
    EXPECT_EQ(pNew->GetParam(SYSPARAM_LINE_MARGIN), 300);
    // The recognition rectangle is divided where the bar was cut.
    EXPECT_EQ(pBar->GetMeasure(0)->GetRecogRect().rect, CRect(100, 10, 200, 50));
    EXPECT_EQ(pNew->GetMeasure(0)->GetRecogRect().rect, CRect(200, 10, 300, 50));
    EXPECT_EQ(Describe(GridProblems(pPart)), "");

    ASSERT_TRUE(doc.History().Undo());
    ASSERT_EQ(pManager->GetSystemCount(), 1);
    // The bar is fetched from the manager again instead of through the earlier pointer, so the
    // checks look at whatever bar stands in the part after the undo.
    CSystem* pBack = pManager->GetSystem(0);
    EXPECT_EQ(Positions(pBack->GetMeasure(0)), (std::vector<std::int32_t>{8192, 24576}));
    EXPECT_EQ(pBack->GetNominalWidth(), 20000);
    EXPECT_EQ(pBack->GetMeasure(0)->GetRecogRect().rect, CRect(100, 10, 300, 50));
    EXPECT_EQ(Describe(GridProblems(pPart)), "");
}

// A cut at 4000 of 20000 leaves the larger part to the new bar, so the count 7 moves there and the
// old bar gets 0. A cut at 16000 leaves it where it was. The count is never divided between the
// two.
TEST(BarSplitTest, AMultiMeasureRestGoesWithTheLargerHalf)
{
    struct Case
    {
        std::int32_t width;
        std::int32_t ownAfter;
        std::int32_t newAfter;
    };
    for (const Case& c : {Case{4000, 0, 7}, Case{16000, 7, 0}}) {
        TestScoreDocument doc;
        CSystemManager* pManager = MakePart(doc, 1, 1)->GetManager();
        CSystem* pBar = pManager->GetSystem(0);
        pBar->SetWidth(20000);
        pBar->SetMultiRest(7);
        // A null transaction is accepted here and in several tests below; the edit is then made
        // without anything to undo.
        CSystem* pNew = pBar->SplitAt(c.width, nullptr);
        ASSERT_NE(pNew, nullptr);
        EXPECT_EQ(pBar->GetMultiRest(), c.ownAfter) << c.width;
        EXPECT_EQ(pNew->GetMultiRest(), c.newAfter) << c.width;
    }
}

// The bar the call is made on receives the content, and the bar passed as argument is emptied. It
// is the reverse of a split: two bars of equal width each take half of the position range.
TEST(BarMergeTest, EqualBarsShareTheMeasureAndTheRecognitionRectanglesJoin)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 2);
    CSystemManager* pManager = pPart->GetManager();
    CSystem* pFirst = pManager->GetSystem(0);
    CSystem* pSecond = pManager->GetSystem(1);
    AddBreath(doc, pFirst->GetMeasure(0), 16384);
    AddBreath(doc, pSecond->GetMeasure(0), 16384);
    pFirst->GetMeasure(0)->SetRecogRect(RecogRect(CRect(10, 20, 50, 60), 1));
    pSecond->GetMeasure(0)->SetRecogRect(RecogRect(CRect(50, 15, 90, 55), 1));

    EditTransaction& t = doc.Transaction();
    t.Begin(0);
    pFirst->MergeInto(pSecond, &t, false);
    t.End();
    // The first breath shrinks to 16384 / 2 = 8192, and the second to 8192 plus the half bar in
    // front of it, 16384 + 8192 = 24576.
    EXPECT_EQ(Positions(pFirst->GetMeasure(0)), (std::vector<std::int32_t>{8192, 24576}));
    EXPECT_TRUE(pSecond->GetMeasure(0)->IsEmpty());
    // The joined rectangle encloses both: left 10 and bottom 60 come from the first, top 15 and
    // right 90 from the second.
    EXPECT_EQ(pFirst->GetMeasure(0)->GetRecogRect().rect, CRect(10, 15, 90, 60));

    ASSERT_TRUE(doc.History().Undo());
    // The same bar pointers are used after the undo, so this also relies on both bars being
    // restored in place.
    EXPECT_EQ(Positions(pFirst->GetMeasure(0)), (std::vector<std::int32_t>{16384}));
    EXPECT_EQ(Positions(pSecond->GetMeasure(0)), (std::vector<std::int32_t>{16384}));
    EXPECT_EQ(pFirst->GetMeasure(0)->GetRecogRect().rect, CRect(10, 20, 50, 60));
}

// One rectangle cannot enclose areas on pages 1 and 2, so the merged measure ends up with page -1,
// which stands for no rectangle at all.
TEST(BarMergeTest, RectanglesOnDifferentPagesLeaveNone)
{
    TestScoreDocument doc;
    CSystemManager* pManager = MakePart(doc, 1, 2)->GetManager();
    pManager->GetSystem(0)->GetMeasure(0)->SetRecogRect(RecogRect(CRect(10, 20, 50, 60), 1));
    pManager->GetSystem(1)->GetMeasure(0)->SetRecogRect(RecogRect(CRect(50, 15, 90, 55), 2));
    pManager->GetSystem(0)->MergeInto(pManager->GetSystem(1), nullptr, true);
    EXPECT_EQ(pManager->GetSystem(0)->GetMeasure(0)->GetRecogRect().page, -1);
}

TEST(BarScaleTest, ParametersAndWidthScaleRoundingDown)
{
    TestScoreDocument doc;
    CSystemManager* pManager = MakePart(doc, 1, 1)->GetManager();
    CSystem* pBar = pManager->GetSystem(0);
    pBar->SetWidth(10001);
    // The parameter constant itself is the index into both arrays, so the values must stay in the
    // order of the constants, which have to lie between 0 and 4. Odd values are used so that
    // halving leaves a remainder to drop: 301 becomes 150 and 7 becomes 3.
    const std::int32_t values[] = {301, 7, 9, 11, 1001};
    for (int k = SYSPARAM_LINE_MARGIN; k <= SYSPARAM_SPACE_ABOVE; ++k)
        pBar->SetParam(k, values[k]);
    pBar->Scale(nullptr, 50);
    const std::int32_t halved[] = {150, 3, 4, 5, 500};
    for (int k = SYSPARAM_LINE_MARGIN; k <= SYSPARAM_SPACE_ABOVE; ++k)
        EXPECT_EQ(pBar->GetParam(k), halved[k]) << k;
    // The width follows the same rule as the parameters: 10001 * 50 / 100 is 5000.5 and becomes
    // 5000.
    EXPECT_EQ(pBar->GetNominalWidth(), 5000);
}

TEST(BarSettingsTest, TheSpaceAboveFollowsOnlyWithoutTheFirstFlag)
{
    for (const bool bFirst : {false, true}) {
        TestScoreDocument doc;
        CSystemManager* pManager = MakePart(doc, 1, 2)->GetManager();
        CSystem* pFrom = pManager->GetSystem(0);
        CSystem* pTo = pManager->GetSystem(1);
        for (int k = SYSPARAM_LINE_MARGIN; k <= SYSPARAM_SPACE_ABOVE; ++k)
            pFrom->SetParam(k, 100 + k);
        // The third argument is the flag under test. The two runs differ in nothing else, so a
        // different space above can come only from it.
        pFrom->CopyBarSettingsTo(pTo, nullptr, bFirst, false);
        for (int k = SYSPARAM_LINE_MARGIN; k <= SYSPARAM_NAMES_OFFSET; ++k)
            EXPECT_EQ(pTo->GetParam(k), 100 + k) << k;
        // With the flag set the target keeps its own 0; without it the source's 100 + 4 = 104
        // arrives. The loop above leaves this parameter out because the others are copied in both
        // runs.
        EXPECT_EQ(pTo->GetParam(SYSPARAM_SPACE_ABOVE), bFirst ? 0 : 104) << bFirst;
    }
}

// The position of the breath chunk of each staff's measure in the bar (-1
// for an empty one) and whether the measure is shown.
std::vector<std::pair<std::int32_t, bool>> StaffContents(const CSystem* pBar)
{
    std::vector<std::pair<std::int32_t, bool>> contents;
    for (int i = 0; i < pBar->GetMeasureCount(); ++i) {
        const CMeasure* pMeasure = pBar->GetMeasure(i);
        const std::vector<std::int32_t> positions = Positions(pMeasure);
        // Emptiness and visibility are recorded separately, since a shown measure may be empty
        // too. Of several breaths only the first in the list is reported.
        contents.emplace_back(positions.empty() ? -1 : positions.front(), pMeasure->IsShown());
    }
    return contents;
}

TEST(BarPermuteTest, ShownStavesMoveToTheirPositionsAndChainsEndAtAHiddenStaff)
{
    struct Case
    {
        const char* name;
        int hidden;
        // Entry k is the staff index that the k-th shown staff moves to. Hidden staves are not
        // counted, so the list needs one entry for each shown staff.
        std::vector<int> order;
        std::vector<std::pair<std::int32_t, bool>> after;
    };
    // In the first case staves 0, 2 and 3 are shown, and 102 takes the place of hidden staff 1,
    // which moves to 2. In the second, 101 goes to 2 and pushes 102 on to 3, where the hidden
    // staff ends the chain and fills the gap at 1. In the third, two entries for three shown
    // staves leave the bar unchanged.
    const Case cases[] = {
        {"onto a hidden staff", 1, {0, 1, 3}, {{100, true}, {102, true}, {-1, false}, {103, true}}},
        {"a chain", 3, {0, 2, 3}, {{100, true}, {-1, false}, {101, true}, {102, true}}},
        {"an order of the wrong length", 3, {0, 2}, {{100, true}, {101, true}, {102, true}, {-1, false}}},
    };
    for (const Case& c : cases) {
        TestScoreDocument doc;
        CPart* pPart = MakeShownPart(doc, 4, 1);
        CSystem* pBar = pPart->GetManager()->GetSystem(0);
        // Each breath's position is 100 plus the staff it started on, so the result shows where
        // every staff came from. The hidden staff gets no breath and is reported as -1.
        for (int i = 0; i < 4; ++i) {
            if (i == c.hidden)
                pBar->GetMeasure(i)->ApplyHidden(true);
            else
                AddBreath(doc, pBar->GetMeasure(i), 100 + i);
        }
        EditTransaction& t = doc.Transaction();
        t.Begin(0);
        pBar->PermuteStaves(c.order.data(), static_cast<int>(c.order.size()), &t, 0);
        t.End();
        EXPECT_EQ(StaffContents(pBar), c.after) << c.name;
        EXPECT_EQ(Describe(GridProblems(pPart)), "") << c.name;
    }
}

// The later bar is moved into the earlier one. Its first staff (200) fits into the target's hidden
// staff 1; its second (300) finds no hidden staff left, so the part grows from two staves to
// three.
TEST(BarMoveContentsTest, ShownStavesFillHiddenStavesOfTheTargetUpToFourStaves)
{
    TestScoreDocument doc;
    CPart* pPart = MakeShownPart(doc, 2, 2);
    CSystemManager* pManager = pPart->GetManager();
    CSystem* pSource = pManager->GetSystem(1);
    CSystem* pTarget = pManager->GetSystem(0);
    AddBreath(doc, pTarget->GetMeasure(0), 50);
    pTarget->GetMeasure(1)->ApplyHidden(true);
    AddBreath(doc, pSource->GetMeasure(0), 200);
    AddBreath(doc, pSource->GetMeasure(1), 300);

    EditTransaction& t = doc.Transaction();
    t.Begin(0);
    ASSERT_TRUE(pSource->MoveContentsTo(pTarget, &t));
    t.End();
    // A successful move also takes the source bar out of the part, so it is not looked at again
    // below.
    ASSERT_EQ(pManager->GetSystemCount(), 1);
    ASSERT_EQ(pManager->GetStaffCount(), 3);
    EXPECT_EQ(StaffContents(pTarget),
              (std::vector<std::pair<std::int32_t, bool>>{{50, true}, {200, true}, {300, true}}));
    EXPECT_EQ(Describe(GridProblems(pPart)), "");

    // A full target of four staves refuses a bar that would need a fifth.
    TestScoreDocument full;
    // All four target staves are shown, so there is no hidden one to fill. The refused move must
    // also leave the staff count as it was.
    CSystemManager* pFull = MakeShownPart(full, 4, 2)->GetManager();
    AddBreath(full, pFull->GetSystem(1)->GetMeasure(0), 10);
    EXPECT_FALSE(pFull->GetSystem(1)->MoveContentsTo(pFull->GetSystem(0), nullptr));
    EXPECT_EQ(pFull->GetStaffCount(), 4);
}

// The clipboard is a document of its own with one staff, pasted into a part with two. The new bar
// goes in front of the bar at the given index, and the staff without a counterpart stays empty.
TEST(BarPasteTest, InsertedBarsTakeTheClipboardWidthAndContent)
{
    TestScoreDocument clip;
    CSystemManager* pClip = MakePart(clip, 1, 1)->GetManager();
    pClip->GetSystem(0)->SetWidth(7777);
    AddBreath(clip, pClip->GetSystem(0)->GetMeasure(0), 4096);

    TestScoreDocument doc;
    CPart* pPart = MakeShownPart(doc, 2, 2);
    CSystemManager* pManager = pPart->GetManager();
    AddBreath(doc, pManager->GetSystem(1)->GetMeasure(0), 9000);
    PasteOptions options;
    options.flags[PasteOptions::INSERT_NEW_BARS] = 1;
    CPasteAssociationsMap associations;
    // CopyInto advances this index past the bar it inserted, from 1 to 2, so a caller can paste
    // several bars one after another with the same variable.
    int nIndex = 1;
    EditTransaction& t = doc.Transaction();
    t.Begin(0);
    CSystem* pPasted = pClip->GetSystem(0)->CopyInto(pManager, nIndex, &t, associations, &options);
    t.End();
    ASSERT_NE(pPasted, nullptr);
    EXPECT_EQ(nIndex, 2);
    ASSERT_EQ(pManager->GetSystemCount(), 3);
    EXPECT_EQ(pManager->GetSystem(1), pPasted);
    EXPECT_EQ(pPasted->GetNominalWidth(), 7777);
    EXPECT_EQ(Positions(pPasted->GetMeasure(0)), (std::vector<std::int32_t>{4096}));
    EXPECT_TRUE(pPasted->GetMeasure(1)->IsEmpty());
    // The breath at 9000 was in bar 1 before the paste; finding it in bar 2 shows that the old bar
    // was pushed back and not overwritten.
    EXPECT_EQ(Positions(pManager->GetSystem(2)->GetMeasure(0)), (std::vector<std::int32_t>{9000}));
    EXPECT_EQ(Describe(GridProblems(pPart)), "");

    ASSERT_TRUE(doc.History().Undo());
    EXPECT_EQ(pManager->GetSystemCount(), 2);
    EXPECT_EQ(Describe(GridProblems(pPart)), "");
}

// Without the insert flag the content goes onto the existing bar at the index, so the number of
// bars stays at two in both runs.
TEST(BarPasteTest, ReplacingClearsTheTargetMeasureAndMergingKeepsIt)
{
    for (const bool bReplace : {true, false}) {
        TestScoreDocument clip;
        CSystemManager* pClip = MakePart(clip, 1, 1)->GetManager();
        AddBreath(clip, pClip->GetSystem(0)->GetMeasure(0), 4096);

        TestScoreDocument doc;
        CSystemManager* pManager = MakePart(doc, 1, 2)->GetManager();
        AddBreath(doc, pManager->GetSystem(0)->GetMeasure(0), 20000);
        PasteOptions options;
        options.flags[PasteOptions::REPLACE_EXISTING_BARS] = bReplace ? 1 : 0;
        CPasteAssociationsMap associations;
        int nIndex = 0;
        pClip->GetSystem(0)->CopyInto(pManager, nIndex, nullptr, associations, &options);
        EXPECT_EQ(pManager->GetSystemCount(), 2);
        // When merging, the pasted 4096 comes before 20000 although it was added later: the
        // measure keeps its chunks in order of position.
        EXPECT_EQ(Positions(pManager->GetSystem(0)->GetMeasure(0)),
                  bReplace ? (std::vector<std::int32_t>{4096}) : (std::vector<std::int32_t>{4096, 20000}))
            << bReplace;
    }
}

// The options are left at their defaults. The clipboard bar has two shown staves and the target
// only one, so a staff must be added to the part before the second measure has somewhere to go.
TEST(BarPasteTest, ATemplateWithMorePastedStavesAddsTargetStaves)
{
    TestScoreDocument clip;
    CSystemManager* pClip = MakeShownPart(clip, 2, 1)->GetManager();
    AddBreath(clip, pClip->GetSystem(0)->GetMeasure(0), 1000);
    AddBreath(clip, pClip->GetSystem(0)->GetMeasure(1), 2000);

    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 1);
    CSystemManager* pManager = pPart->GetManager();
    PasteOptions options;
    CPasteAssociationsMap associations;
    int nIndex = 0;
    pClip->GetSystem(0)->CopyInto(pManager, nIndex, nullptr, associations, &options);
    ASSERT_EQ(pManager->GetStaffCount(), 2);
    EXPECT_EQ(Positions(pManager->GetSystem(0)->GetMeasure(0)), (std::vector<std::int32_t>{1000}));
    EXPECT_EQ(Positions(pManager->GetSystem(0)->GetMeasure(1)), (std::vector<std::int32_t>{2000}));
    EXPECT_EQ(Describe(GridProblems(pPart)), "");
}

} // namespace baredits_test

namespace baredits_test {

// Tag 0 matches every tag. The upper end of the range is included, as the second case shows: 1 to
// 20000 removes both 5000 and 20000 but keeps 0. With the start-only flag, just the chunk at 0
// goes even though the range covers the whole bar.
TEST(MeasureDeleteRangeTest, TagRangeAndStartOnlySelectWhatGoes)
{
    struct Case
    {
        const char* name;
        std::uint32_t tag;
        std::int32_t from;
        std::int32_t to;
        bool atStartOnly;
        std::vector<std::int32_t> left;
    };
    const Case cases[] = {
        {"everything of any tag", 0, -5, 99999, false, {}},
        {"a range", EnfTag("brth"), 1, 20000, false, {0, 32768}},
        {"the start only", EnfTag("brth"), 0, 32768, true, {5000, 20000, 32768}},
        {"another tag", EnfTag("expr"), 0, 32768, false, {0, 5000, 20000, 32768}},
    };
    for (const Case& c : cases) {
        TestScoreDocument doc;
        CMeasure* pMeasure = MakePart(doc, 1, 1)->GetManager()->GetSystem(0)->GetMeasure(0);
        pMeasure->DeleteChunksByTag(nullptr, 0, true); // the staff's own clef
        for (std::int32_t p : {0, 5000, 20000, 32768})
            AddBreath(doc, pMeasure, p);
        pMeasure->DeleteChunksInRange(nullptr, c.tag, c.from, c.to, false, c.atStartOnly);
        EXPECT_EQ(Positions(pMeasure), c.left) << c.name;
    }
}

// Tag 0 and the full range would select everything, yet the marker at 100 has to survive while the
// breath at 200 goes. Removing one end of a long element on its own would leave the element
// incomplete.
TEST(MeasureDeleteRangeTest, LongElementMarkersStayWhenNotEverythingGoes)
{
    TestScoreDocument doc;
    CMeasure* pMeasure = MakePart(doc, 1, 1)->GetManager()->GetSystem(0)->GetMeasure(0);
    auto* pMarker = new CLongChunkEnd(++doc.Counter(), EnfTag("slu]"));
    pMarker->StorePosition(100);
    pMeasure->AddChunk(pMarker);
    AddBreath(doc, pMeasure, 200);
    pMeasure->DeleteChunksInRange(nullptr, 0, 0, 32768, false, false);
    ASSERT_EQ(pMeasure->GetChunkCount(), 1);
    // Comparing pointers shows that the marker itself stayed and was not replaced by another
    // chunk.
    EXPECT_EQ(pMeasure->GetChunks().front(), pMarker);
}

} // namespace baredits_test

namespace baredits_test {

// A breath mark that a clean-up pass finds invalid.
class InvalidBreath : public CBreathChunk
{
public:
    using CBreathChunk::CBreathChunk;
    // Only the validity answer changes. The tag is still that of a breath, so Positions would list
    // any of these chunks that a clean-up left behind.
    bool IsValid() const override { return false; }
};

TEST(MeasureCleanUpTest, InvalidChunksGoAndValidOnesStay)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 1);
    CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    for (std::int32_t p : {1000, 2000, 3000, 4000}) {
        // Multiples of 2000 are the invalid ones, so 2000 and 4000 go. Having them alternate with
        // valid chunks puts one in the middle and one at the end, where a removal during the walk
        // could easily skip a neighbour.
        CBreathChunk* pChunk = p % 2000 == 0 ? new InvalidBreath(++doc.Counter()) : new CBreathChunk(++doc.Counter());
        pChunk->StorePosition(p);
        pMeasure->AddChunk(pChunk);
    }
    EditTransaction& t = doc.Transaction();
    t.Begin(0);
    pPart->GetManager()->GetSystem(0)->CleanUpMeasures(&t);
    t.End();
    EXPECT_EQ(Positions(pMeasure), (std::vector<std::int32_t>{1000, 3000}));
}

// Each text is mapped once, from the style it had at the start. Style 7 becomes 6 and must not
// then be carried on to 9 by the other entry, and style 2 is no key and stays.
TEST(MeasureTextStyleTest, MappedStylesReplaceTheirKeysAndUndoRestoresThem)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 1);
    CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    // These pointers are read again after the replacement and after the undo, so both must change
    // the texts in place instead of exchanging the chunks.
    std::vector<CTextChunk*> texts;
    for (int nStyle : {6, 7, 2}) {
        auto* pText = new CTextChunk(++doc.Counter());
        pText->SetTextData(TextData(U"x", nStyle));
        pMeasure->AddChunk(pText);
        texts.push_back(pText);
    }
    EditTransaction& t = doc.Transaction();
    t.Begin(0);
    pPart->GetManager()->GetSystem(0)->ReplaceTextStyles(&t, {{6, 9}, {7, 6}});
    t.End();
    EXPECT_EQ(texts[0]->GetTextData().GetStyle(), 9);
    EXPECT_EQ(texts[1]->GetTextData().GetStyle(), 6);
    EXPECT_EQ(texts[2]->GetTextData().GetStyle(), 2);
    ASSERT_TRUE(doc.History().Undo());
    EXPECT_EQ(texts[0]->GetTextData().GetStyle(), 6);
    EXPECT_EQ(texts[1]->GetTextData().GetStyle(), 7);
}

} // namespace baredits_test
