// The editing context's paste at a click through the real score clipboard:
// the paster seam filled as the program fills it, with the test's clipboard
// in place of the application's.
#include "IO/Clipboard/ClipboardTestSupport.h"

#include "Score/Model/EditTransaction.h"
#include "Score/Model/PageFormat.h"
#include "Score/Pagging/ScoreEditingContext.h"

#include <gtest/gtest.h>

using namespace bv;
using namespace cliptest;

namespace {

class QuietView : public IEditingContextView
{
public:
    void ScrollToPoint(CPoint, int, BOOL) override {}
};

using Positions = std::vector<std::int32_t>;

// A clipboard of one bar with a rest at 0x2000; a target of three bars
// with a rest at 0x6000 in each, laid out on pages.
class PasteAtClickTest : public OneRestBarTest
{
protected:
    void SetUp() override
    {
        OneRestBarTest::SetUp();
        if (!Started())
            return;
        m_clipboard->SetShowOptions(false);
        m_clipboard->GetPasteOptions().Set(PasteOptions::INSERT_NEW_BARS, true);
        m_clipboard->GetPasteOptions().Set(PasteOptions::REPLACE_EXISTING_BARS, false);

        m_pTarget = MakeScore(1, 3);
        for (int b = 0; b < 3; ++b)
            AddRest(MeasureOf(m_pTarget, 0, b), 0x6000);
        CPart* pPart = PartOf(m_pTarget);
        PageFormat format;
        format.width = 60000;
        format.height = 40000;
        format.topMargin = format.bottomMargin = format.leftMargin = format.rightMargin = 1000;
        pPart->GetPageFormatList()->SetTemplate(PAGESLOT_PLAIN, format);
        pPart->GetPageFormatList()->SetPageType(PAGETYPE_LOOSE_LEAF);
        pPart->Repaginate();
        m_pContext = std::make_unique<ScoreEditingContext>(m_pTarget->GetScore(), m_pTarget->GetTransaction(), &m_view);
        m_pContext->SetZoom(100.0);
        ASSERT_TRUE(m_pContext->EnsureCursor());

        // As the program registers it, on the test's clipboard.
        ScoreClipboard* pClipboard = m_clipboard.get();
        ScoreClipboardPaster paster;
        paster.bars = [pClipboard](CPart* pTargetPart, int nBarIndex, EditTransaction& transaction, int nMode) {
            if (pTargetPart)
                pClipboard->Paste(pTargetPart->GetManager(), nBarIndex, &transaction, nMode);
        };
        paster.objects = [pClipboard](CMeasure* pMeasure, std::int32_t nTime, EditTransaction& transaction, int nMode) {
            pClipboard->PasteObjects(pMeasure, nTime, &transaction, nMode);
        };
        m_previous = SetScoreClipboardPaster(std::move(paster));
        m_bRegistered = true;
    }
    void TearDown() override
    {
        if (m_bRegistered)
            SetScoreClipboardPaster(m_previous);
        m_pContext.reset();
        ClipboardTest::TearDown();
    }

    CBrevisto4Doc* m_pTarget = nullptr;
    QuietView m_view;
    std::unique_ptr<ScoreEditingContext> m_pContext;
    ScoreClipboardPaster m_previous;
    bool m_bRegistered = false;
};

} // namespace

// The first barline of the part inserts the clipboard's bar before bar 0,
// the last one after the last bar; one undo step takes it back.
TEST_F(PasteAtClickTest, BarsPastedAtTheFirstAndLastBarlineLandBeforeTheFirstAndAfterTheLastBar)
{
    if (!Started())
        return;
    const std::string before = ScoreBytes(m_pTarget);
    struct Case
    {
        const char* name;
        bool bFirst;
        int nPastedBar;
    };
    for (const Case& c : {Case{"first barline", true, 0}, Case{"last barline", false, 3}}) {
        SCOPED_TRACE(c.name);
        CSystemManager* pGrid = GridOf(m_pTarget);
        CChunk* pBarline = c.bFirst ? static_cast<CChunk*>(pGrid->GetSystem(0)->GetBeginBarline())
                                    : static_cast<CChunk*>(pGrid->GetSystem(2)->GetEndBarline());
        ASSERT_NE(pBarline, nullptr);
        m_pContext->PasteAtChunk(pBarline, 0);
        ASSERT_EQ(pGrid->GetSystemCount(), 4);
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(EventPositions(MeasureOf(m_pTarget, 0, b)), b == c.nPastedBar ? Positions{0x2000} : Positions{0x6000})
                << b;
        EXPECT_EQ(m_pTarget->GetHistory().UndoCount(), 1);
        ASSERT_TRUE(m_pTarget->GetHistory().Undo());
        EXPECT_EQ(ScoreBytes(m_pTarget), before);
        ASSERT_TRUE(m_pContext->EnsureCursor());
    }
}

// A click on an event pastes the clipboard's objects from that event's
// time on, in one undo step.
TEST_F(PasteAtClickTest, ObjectsPastedAtAnEventLandAtItsTime)
{
    if (!Started())
        return;
    const std::string before = ScoreBytes(m_pTarget);
    CMeasure* pMeasure = MeasureOf(m_pTarget, 0, 1);
    CMeasureChunk* pEvent = nullptr;
    for (CMeasureChunk* pChunk : pMeasure->GetChunks())
        if (pChunk->GetTag() == EnfTag("vert"))
            pEvent = pChunk;
    ASSERT_NE(pEvent, nullptr);
    m_pContext->PasteAtChunk(pEvent, 0);
    EXPECT_NE(ScoreBytes(m_pTarget), before);
    // The clipboard's rest joins the clicked event, not a new one elsewhere.
    EXPECT_EQ(EventPositions(pMeasure), Positions{0x6000});
    EXPECT_EQ(GridOf(m_pTarget)->GetSystemCount(), 3);
    EXPECT_EQ(EventPositions(MeasureOf(m_pTarget, 0, 0)), Positions{0x6000});
    EXPECT_EQ(EventPositions(MeasureOf(m_pTarget, 0, 2)), Positions{0x6000});
    EXPECT_EQ(m_pTarget->GetHistory().UndoCount(), 1);
    ASSERT_TRUE(m_pTarget->GetHistory().Undo());
    EXPECT_EQ(ScoreBytes(m_pTarget), before);
}
