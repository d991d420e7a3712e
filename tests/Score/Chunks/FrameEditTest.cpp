// Edits of the frame elements and their undo: deleting, copying, hiding and
// dragging jump symbols, hiding time signatures, copying barlines, removing
// a barline between two bars and dragging barlines.
#include "Score/Chunks/BreathChunk.h"
#include "Score/Chunks/ChunkTestSupport.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/SignatureOperations.h"
#include "Score/Model/LayoutTestSupport.h"

#include <gtest/gtest.h>

using namespace bv;
using namespace chunktest;

namespace {

// The fixture gives tests direct access to the bars and barlines of a small score, so each can
// make an edit and check it on the model. State is set up through setters that take no
// transaction, so the history holds the edit under test and not its preparation. The edit then
// receives T(), is checked, and is reverted through History().Undo(). Edits made of several steps
// stand between Begin and End so that one undo covers them. The last test uses a separate layout
// fixture because it needs bars arranged in lines.
class FrameEditTest : public ChunkScore
{
protected:
    // The bar is looked up afresh on each call, so after a join or an undo the same index can give
    // a different bar. The index is not checked here.
    CSystem* Bar(int i) const { return m_pPart->GetManager()->GetSystem(i); }
    // Barline i: 0 begins bar 0, i ends bar i - 1.
    CBarlineChunk* Barline(int i) const { return i == 0 ? Bar(0)->GetBeginBarline() : Bar(i - 1)->GetEndBarline(); }

    // The jump is attached without a transaction, so an undo in a test reverts the edit that
    // follows and leaves this jump in place.
    CJumpChunk* AddJump(CBarlineChunk* pBarline, int nKind)
    {
        auto* pJump = new CJumpChunk(NewId(), nKind);
        pJump->AttachToBarline(pBarline);
        return pJump;
    }
};

// --- jump symbols -----------------------------------------------------------------------------------

TEST_F(FrameEditTest, UndoingAJumpDeletionRestoresIdKindPlacementAndVisibility)
{
    CJumpChunk* pJump = AddJump(Barline(1), 9);
    // The id is taken before the deletion because the test finds the restored jump by id and does
    // not rely on the old pointer.
    const std::uint32_t nId = pJump->GetId();
    pJump->SetPlacement(0x8801200, 75);
    pJump->SetHidden(true);

    EXPECT_TRUE(pJump->Delete(&T()));
    EXPECT_EQ(Barline(1)->GetJumpCount(), 0);
    ASSERT_TRUE(History().Undo());
    CJumpChunk* pBack = Barline(1)->FindJumpSymbol(nId);
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetKind(), 9);
    EXPECT_EQ(pBack->GetVerticalPosition(), 0x8801200);
    EXPECT_EQ(pBack->GetOffset(), 75);
    EXPECT_TRUE(pBack->IsHidden());
    EXPECT_EQ(pBack->GetBarline(), Barline(1));
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(Barline(1)->GetJumpCount(), 0);

    // Without recording it goes at once.
    CJumpChunk* pOther = AddJump(Barline(2), 5);
    EXPECT_TRUE(pOther->Delete(nullptr));
    EXPECT_EQ(Barline(2)->GetJumpCount(), 0);
}

TEST_F(FrameEditTest, CopiedJumpKeepsKindAndVisibilityButNotItsPlacement)
{
    CJumpChunk* pJump = AddJump(Barline(1), 6);
    pJump->SetPlacement(0x8801200, -40);
    pJump->SetHidden(true);

    // The copy is a new element with its own id. Kind 6 and the hidden flag carry over, while the
    // position 0x8801200 and offset -40 fall back to the default position and 0.
    CJumpChunk* pCopy = pJump->CopyTo(Barline(2), &T());
    ASSERT_NE(pCopy, nullptr);
    EXPECT_NE(pCopy->GetId(), pJump->GetId());
    EXPECT_EQ(pCopy->GetBarline(), Barline(2));
    EXPECT_EQ(pCopy->GetKind(), 6);
    EXPECT_TRUE(pCopy->IsHidden());
    EXPECT_EQ(pCopy->GetVerticalPosition(), CJumpChunk::kDefaultPosition);
    EXPECT_EQ(pCopy->GetOffset(), 0);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Barline(2)->GetJumpCount(), 0);
    EXPECT_EQ(Barline(1)->GetJumpCount(), 1) << "the source stays";
}

TEST_F(FrameEditTest, JumpVisibilityIsUndone)
{
    CJumpChunk* pJump = AddJump(Barline(1), 5);
    pJump->ChangeVisibility(&T(), true);
    EXPECT_TRUE(pJump->IsHidden());
    ASSERT_TRUE(History().Undo());
    EXPECT_FALSE(pJump->IsHidden());
    // With a null transaction the change applies directly and there is no step to undo.
    pJump->ChangeVisibility(nullptr, true);
    EXPECT_TRUE(pJump->IsHidden());
}

TEST_F(FrameEditTest, JumpDragStepsBecomeOneUndoStep)
{
    CJumpChunk* pJump = AddJump(Barline(1), 8);
    // This placement is what the undo at the end must bring back, not one of the positions passed
    // through during the drag.
    pJump->SetPlacement(0x8800E00, 10);
    // The item sits at the barline's x (1,000) plus the offset.
    const struct
    {
        // Where the item stood before this step, which is the x that the previous step dragged it
        // to.
        int itemX;
        int x;
        int y;
        int offset;
    } steps[] = {{1010, 1030, 0x8801000, 30}, {1030, 1025, 0x8801100, 25}, {1025, 1025, 0x8800F00, 25}};
    const int nSteps = History().UndoCount();
    // Begin and End enclose the whole loop. Three separate DragTo calls therefore add one entry to
    // the undo count.
    T().Begin(44164);
    for (const auto& step : steps) {
        ChunkDragState drag;
        drag.itemX = step.itemX;
        // The new offset is the old one plus the distance moved: 10 + (1030 - 1010) = 30, then 30
        // + (1025 - 1030) = 25. The third step moves only vertically, so the offset stays 25.
        pJump->DragTo(drag, step.x, step.y, &T());
        EXPECT_EQ(pJump->GetOffset(), step.offset);
        EXPECT_EQ(pJump->GetVerticalPosition(), step.y);
    }
    T().End();
    EXPECT_EQ(History().UndoCount(), nSteps + 1);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pJump->GetOffset(), 10);
    EXPECT_EQ(pJump->GetVerticalPosition(), 0x8800E00);
}

// --- time signatures --------------------------------------------------------------------------------

TEST_F(FrameEditTest, TimeSignatureVisibilityAndDeletionRestoreTheHiddenFlag)
{
    CTimeSignatureChunk* pFirst = InsertTimeSignature(nullptr, Bar(0), NewId());
    CTimeSignatureChunk* pSecond = InsertTimeSignature(nullptr, Bar(1), NewId());
    ASSERT_TRUE(pFirst && pSecond);
    const std::uint32_t nId = pSecond->GetId();

    pSecond->ChangeVisibility(&T(), true);
    EXPECT_TRUE(pSecond->IsHidden());
    ASSERT_TRUE(History().Undo());
    EXPECT_FALSE(pSecond->IsHidden());
    ASSERT_TRUE(History().Redo());
    // The signature has to be hidden at this point, otherwise the deletion below could not show
    // that undo restores the flag.
    ASSERT_TRUE(pSecond->IsHidden());

    EXPECT_TRUE(pSecond->Delete(&T()));
    // A bar without its own signature reports the one in force from before, so bars 1 and 2 both
    // fall back to the signature of bar 0.
    EXPECT_EQ(Bar(1)->GetTimeSignature(), pFirst);
    EXPECT_EQ(Bar(2)->GetTimeSignature(), pFirst);
    ASSERT_TRUE(History().Undo());
    CTimeSignatureChunk* pBack = Bar(1)->GetTimeSignature();
    ASSERT_NE(pBack, pFirst);
    EXPECT_EQ(pBack->GetId(), nId);
    EXPECT_TRUE(pBack->IsHidden());
}

// --- barlines --------------------------------------------------------------------------------------

TEST_F(FrameEditTest, CopiedBarlineTakesKindEndingsAndJumps)
{
    CBarlineChunk* pSource = Barline(1);
    // Parameter 0 holds the barline's kind, which GetKind reads back below.
    pSource->SetParameter(0, BARLINE_END_REPEAT);
    pSource->SetAltEnd(true);
    pSource->SetAltEndings(2);
    AddJump(pSource, 5);
    AddJump(pSource, 6)->SetHidden(true);

    CBarlineChunk* pTarget = Barline(2);
    // The copy changes kind, endings and jumps, and the group lets a single undo revert them
    // together.
    T().Begin(44164);
    pSource->CopyTo(pTarget, &T());
    T().End();
    EXPECT_EQ(pTarget->GetKind(), BARLINE_END_REPEAT);
    EXPECT_TRUE(pTarget->IsAltEnd());
    EXPECT_EQ(pTarget->GetAltEndings(), 2u);
    ASSERT_EQ(pTarget->GetJumpCount(), 2);
    EXPECT_EQ(pTarget->GetJumpSymbol(0)->GetKind(), 5);
    EXPECT_TRUE(pTarget->GetJumpSymbol(1)->IsHidden());
    EXPECT_EQ(pSource->GetJumpCount(), 2);

    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pTarget->GetKind(), BARLINE_SINGLE);
    EXPECT_FALSE(pTarget->IsAltEnd());
    EXPECT_EQ(pTarget->GetAltEndings(), 0u);
    EXPECT_EQ(pTarget->GetJumpCount(), 0);
}

TEST_F(FrameEditTest, JoiningBarsRemovesTheBarlineAndTheBarAfterIt)
{
    CBarlineChunk* pBarline = Barline(1);
    CJumpChunk* pJump = AddJump(pBarline, 9);
    const std::uint32_t nJumpId = pJump->GetId();
    const std::uint32_t nBarlineId = pBarline->GetId();
    pBarline->SetAltEndings(1);
    Bar(0)->SetWidth(4000);
    Bar(1)->SetWidth(6000);
    // Kept as a pointer because the third bar moves from index 2 to index 1 once the bars are
    // joined.
    CSystem* pThird = Bar(2);

    auto* pBreath = new CBreathChunk(NewId());
    // The position lies beyond the 4000 width of bar 0, so the check after the join can tell that
    // it was neither clamped nor shifted by that width.
    pBreath->StorePosition(5000);
    Bar(1)->GetMeasure(0)->AddChunk(pBreath);
    EXPECT_FALSE(Barline(0)->JoinBars(&T(), false)) << "the first barline has no bar before it";
    EXPECT_FALSE(Barline(3)->JoinBars(&T(), false)) << "the last barline has no bar after it";

    T().Begin(44164);
    EXPECT_TRUE(pBarline->JoinBars(&T(), true));
    T().End();
    // The bar after the barline went into the bar before it, positions kept.
    EXPECT_EQ(pBreath->GetMeasure(), Bar(0)->GetMeasure(0));
    EXPECT_EQ(pBreath->GetPosition(), 5000);
    ASSERT_EQ(m_pPart->GetManager()->GetSystemCount(), 2);
    // The joined bar takes the sum of both widths, 4000 + 6000.
    EXPECT_EQ(Bar(0)->GetNominalWidth(), 10000);
    EXPECT_EQ(Bar(1), pThird);
    EXPECT_EQ(Bar(0)->GetEndBarline(), pThird->GetBeginBarline());
    EXPECT_EQ(m_pPart->FindBarlineById(nBarlineId), nullptr);

    ASSERT_TRUE(History().Undo());
    ASSERT_EQ(m_pPart->GetManager()->GetSystemCount(), 3);
    EXPECT_EQ(Bar(0)->GetNominalWidth(), 4000);
    // The barline is fetched again through its bar, since the pointer from before the join may no
    // longer be the one in the score.
    CBarlineChunk* pBack = Bar(0)->GetEndBarline();
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetAltEndings(), 1u);
    ASSERT_NE(pBack->FindJumpSymbol(nJumpId), nullptr);
    EXPECT_EQ(pBack->FindJumpSymbol(nJumpId)->GetKind(), 9);
}

TEST_F(FrameEditTest, BarlineDragResizesTheBarsBesideItAndKeepsThemWide)
{
    const struct
    {
        // Mode 4 moves width from one neighbour to the other, so their sum stays 4400: dx 500
        // would leave the right bar at -100, hence 1 and 4399. Mode 3 leaves the left bar alone
        // and takes dx from the right one, 400 - 150 = 250.
        int mode;
        int dx;
        std::int32_t left;
        std::int32_t right;
    } cases[] = {
        {4, 500, 4399, 1},   // clamped: the right bar keeps a width of 1
        {4, -200, 3800, 600}, {4, -5000, 1, 4399},
        {3, 150, 4000, 250}, // the bar after only
    };
    for (const auto& c : cases) {
        Bar(0)->SetWidth(4000);
        Bar(1)->SetWidth(400);
        ChunkDragState drag;
        drag.mode = c.mode;
        drag.itemX = 2000;
        T().Begin(44164);
        Barline(1)->DragTo(drag, 2000 + c.dx, 0, &T());
        T().End();
        EXPECT_EQ(Bar(0)->GetNominalWidth(), c.left) << c.mode << " " << c.dx;
        EXPECT_EQ(Bar(1)->GetNominalWidth(), c.right) << c.mode << " " << c.dx;
        // Undoing each case also confirms that both widths come back from one step, even where the
        // drag was clamped.
        ASSERT_TRUE(History().Undo());
        EXPECT_EQ(Bar(0)->GetNominalWidth(), 4000);
        EXPECT_EQ(Bar(1)->GetNominalWidth(), 400);
    }
}

TEST_F(FrameEditTest, BarlineDragSwitchesTheScoreFlagOff)
{
    CScore* pScore = Bar(0)->GetScore();
    ASSERT_NE(pScore, nullptr);
    // Set without a transaction, so the undo below reverts the drag alone and must return the
    // parameter to 1.
    pScore->SetParam(nullptr, 0, 1);
    ChunkDragState drag;
    drag.mode = 4;
    T().Begin(44164);
    Barline(1)->DragTo(drag, 100, 0, &T());
    T().End();
    EXPECT_EQ(pScore->GetParam(0), 0);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pScore->GetParam(0), 1);
}

TEST(BarlineLineDrag, LineEndDragScalesEveryBarOfTheLine)
{
    layouttest::LayoutFixture part(1, 6);
    part.UsePages(52000, 1000000, 1000);
    part.Layout();
    // The bar indices below depend on this: bars 0 to 3 fill the first line, bar 3 ends it and bar
    // 4 opens the next.
    ASSERT_EQ(part.Line(0, 0)->GetSystemCount(), 4);
    SystemLayout* pLine = part.Line(0, 0);
    std::int64_t nLineWidth = 0;
    std::vector<std::int32_t> widths;
    for (const BarSlot& slot : pLine->GetBarSlots()) {
        // The widths are read before the drag, and they are the justified ones, because the drag
        // scales what the layout shows and stores the result as nominal width.
        widths.push_back(slot.bar->GetJustifiedWidth());
        nLineWidth += widths.back();
    }
    // The bar after the line lends the line's bars its settings first.
    const std::int32_t nNextLineIndent = part.Bar(5)->GetParam(SYSPARAM_LEFT_INDENT);
    // If bar 5 already had 777, the last check could not tell whether it had been overwritten.
    ASSERT_NE(nNextLineIndent, 777);
    part.Bar(4)->SetParam(SYSPARAM_LEFT_INDENT, 777);
    part.Bar(4)->GetMeasure(0)->SetParam(MEASUREPARAM_VALUE3, 555);
    CBarlineChunk* pEnd = part.Bar(3)->GetEndBarline();
    ChunkDragState drag;
    drag.mode = 2;
    drag.itemX = 30000;
    drag.row = pLine->GetRows().front();
    pEnd->DragTo(drag, 30000 - 1000, 0, nullptr);
    for (int i = 0; i < 4; ++i) {
        // Each bar shrinks in proportion to its share of the line, with the division rounding
        // down. On a line of 50000, for instance, a bar of 12500 would become 12500 * 49000 /
        // 50000 = 12250. The 64-bit line width keeps the product from overflowing.
        EXPECT_EQ(part.Bar(i)->GetNominalWidth(), widths[i] * (nLineWidth - 1000) / nLineWidth) << i;
        EXPECT_EQ(part.Bar(i)->GetParam(SYSPARAM_LEFT_INDENT), 777) << i;
        EXPECT_EQ(part.Bar(i)->GetMeasure(0)->GetParam(MEASUREPARAM_VALUE3), 555) << i;
    }
    EXPECT_EQ(part.Bar(5)->GetParam(SYSPARAM_LEFT_INDENT), nNextLineIndent) << "the next line keeps its own";
}

} // namespace
