// The step that finishes a part's layout: on its own and after a ruler
// drag, inside the drag's undo step.
#include "ScoreEditingContext.h"

#include "support/ScopedGuiApp.h"

#include "Score/Chunks/StemNoteSupport.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/Part.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

using namespace bv;

namespace {

// The chunk score (two staves, three bars) laid out on pages.
class FinishLayoutTest : public stemtest::StemScore
{
protected:
    void SetUp() override
    {
        StemScore::SetUp();
        for (CSystem* pBar : m_pPart->GetManager()->GetSystems())
            for (int s = 0; s < pBar->GetMeasureCount(); ++s)
                pBar->GetMeasure(s)->ApplyHidden(false);
        PageFormat format;
        format.width = 52000;
        format.height = 40000;
        format.topMargin = format.bottomMargin = format.leftMargin = format.rightMargin = 1000;
        m_pPart->GetPageFormatList()->SetTemplate(PAGESLOT_PLAIN, format);
        m_pPart->GetPageFormatList()->SetPageType(PAGETYPE_LOOSE_LEAF);
        m_pPart->Repaginate();
    }

    // An event alone in its measure with a low chord in slot 0 and a high
    // one in slot 1: laying the measure out puts the high one first.
    struct Unordered
    {
        CVerticalEventChunk* pEvent;
        CStemChunk* pLow;
        CStemChunk* pHigh;
        bool IsReordered() const { return pEvent->GetVoiceChunk(0) == pHigh && pEvent->GetVoiceChunk(1) == pLow; }
        bool IsAsMade() const { return pEvent->GetVoiceChunk(0) == pLow && pEvent->GetVoiceChunk(1) == pHigh; }
    };
    Unordered MakeUnordered(int nBar, int nStaff)
    {
        Unordered u;
        u.pEvent = Event(nBar, nStaff, 4000);
        u.pLow = Stem(u.pEvent, 4, 0);
        Note(u.pLow, stemtest::Own(0));
        u.pHigh = Stem(u.pEvent, 4, 1);
        Note(u.pHigh, stemtest::Own(8));
        return u;
    }
};

} // namespace

// Finishing the layout lays out the first bar's shown measures and the rest
// of their staves, as one undo step; a staff whose first row is not shown is
// left alone.
TEST_F(FinishLayoutTest, TheShownStavesAreLaidOutFromTheirFirstBar)
{
    const Unordered first = MakeUnordered(0, 0);
    const Unordered later = MakeUnordered(2, 0);
    const Unordered hidden = MakeUnordered(0, 1);
    Measure(0, 1)->SetRowShown(false);

    T().Begin(44134);
    m_pPart->FinishLayout(&T());
    T().End();
    EXPECT_TRUE(first.IsReordered());
    EXPECT_TRUE(later.IsReordered());
    EXPECT_TRUE(hidden.IsAsMade());

    ASSERT_TRUE(History().Undo());
    EXPECT_TRUE(first.IsAsMade());
    EXPECT_TRUE(later.IsAsMade());
    EXPECT_FALSE(History().CanUndo());
}

// A ruler drag finishes the part's layout inside its own undo step: a new
// layout alone leaves the measures as they are, the drag lays them out, and
// one undo takes back both the dragged quantity and the layout's changes.
TEST_F(FinishLayoutTest, ARulerDragFinishesThePartsLayoutInItsUndoStep)
{
    const Unordered first = MakeUnordered(0, 0);
    m_pPart->Repaginate();
    ASSERT_TRUE(first.IsAsMade());

    ScoreEditingContext context(&m_doc.Score(), &T(), nullptr);
    context.SetZoom(100.0);
    ASSERT_TRUE(context.EnsureCursor());
    const std::int32_t nTop = context.GetCurrentLine()->GetContentTop();
    EXPECT_TRUE(context.ApplyRulerDrag(kMarkerLineTop, nTop + 300));
    ASSERT_TRUE(context.EnsureCursor());
    EXPECT_EQ(context.GetCurrentLine()->GetContentTop(), nTop + 300);
    EXPECT_TRUE(first.IsReordered());

    ASSERT_TRUE(History().Undo());
    EXPECT_FALSE(History().CanUndo());
    EXPECT_TRUE(first.IsAsMade());
    m_pPart->Repaginate();
    ASSERT_TRUE(context.EnsureCursor());
    EXPECT_EQ(context.GetCurrentLine()->GetContentTop(), nTop);
}
