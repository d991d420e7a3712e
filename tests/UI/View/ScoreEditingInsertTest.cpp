// Inserting the current tool where the score pane was clicked: stem
// directions by button and mode, the exact and the clamped measure search,
// the reach above the staff, time 0, dots, and one undo step per click that
// takes the score back byte for byte.
#include "ScoreEditingTestSupport.h"

#include "SelectionList.h"
#include "TextEditor.h"

#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TextChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Operation.h"

using namespace bv;
using namespace editingtest;

namespace {

class InsertTest : public EditingFixture
{
protected:
    CMeasure* MeasureOf(int nBar, int nStaff = 0) { return m_pPart->GetManager()->GetSystem(nBar)->GetMeasure(nStaff); }

    std::vector<CVerticalEventChunk*> Events(int nBar, int nStaff = 0)
    {
        std::vector<CVerticalEventChunk*> events;
        for (CMeasureChunk* pChunk : MeasureOf(nBar, nStaff)->GetChunks())
            if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
                events.push_back(pEvent);
        return events;
    }

    CStemChunk* OnlyStem(int nBar)
    {
        const std::vector<CVerticalEventChunk*> events = Events(nBar);
        if (events.size() != 1)
            return nullptr;
        return dynamic_cast<CStemChunk*>(events.front()->GetVoiceChunk(0));
    }

    int LastUndoName()
    {
        const OperationHistory& history = m_doc.History();
        return history.UndoCount() > 0 ? history.GetGroup(history.UndoCount() - 1)->GetNameId() : 0;
    }

    // A click, then the checks that one undo step with the name was added
    // and that undoing it gives the score's bytes back.
    void ExpectOneUndoStep(const std::function<void()>& click, int nName)
    {
        const std::vector<std::uint8_t> before = Bytes();
        const int nSteps = m_doc.History().UndoCount();
        click();
        ASSERT_EQ(m_doc.History().UndoCount(), nSteps + 1);
        EXPECT_EQ(LastUndoName(), nName);
        ASSERT_TRUE(m_doc.History().Undo());
        m_pPart->Repaginate();
        EXPECT_EQ(Bytes(), before);
    }
};

} // namespace

TEST_F(InsertTest, StemDirectionFollowsButtonAndReverseBit)
{
    struct Case
    {
        bool primary;
        bool reverseBit;
        int position;
        bool down;
    };
    const Case cases[] = {
        {true, false, 0x8002, false}, {false, false, 0x8002, true},  {true, true, 0x8002, true},
        {false, true, 0x8002, false}, {true, false, 0x8007, true},   {false, false, 0x8007, false},
    };
    MakeScore(1, 4);
    UseTool(kToolNote4);
    for (const Case& c : cases) {
        PaletteToolManager::Instance()->SetMode(kModeStemReverse, c.reverseBit ? kModeStemReverse : 0);
        m_pContext->InsertToolSymbol(ClickAt(0, 1, 0.5, c.position), c.primary);
        CStemChunk* pStem = OnlyStem(1);
        ASSERT_NE(pStem, nullptr) << c.primary << c.reverseBit;
        EXPECT_EQ(pStem->IsStemDown(), c.down) << c.primary << " " << c.reverseBit << " " << c.position;
        ASSERT_EQ(pStem->GetNoteCount(), 1);
        EXPECT_EQ(static_cast<int>(pStem->GetFirstNote()->GetPosition()) & 0xFFFF, c.position);
        EXPECT_EQ(pStem->GetDurationKind(), 4);
        ASSERT_TRUE(m_doc.History().Undo());
        m_pPart->Repaginate();
    }
    PaletteToolManager::Instance()->SetMode(kModeStemReverse, 0);
}

TEST_F(InsertTest, ANoteClickIsOneUndoStepThatRestoresTheScoreExactly)
{
    MakeScore(1, 4);
    UseTool(kToolNote4);
    ExpectOneUndoStep([&] { m_pContext->InsertToolSymbol(ClickAt(0, 2, 0.4, 0x8003), true); }, 44009);
    UseTool(kToolRest1 + 3);
    ExpectOneUndoStep([&] { m_pContext->InsertToolSymbol(ClickAt(0, 1, 0.5, 0x8004), true); }, 44013);
    struct Case
    {
        UINT tool;
        int bar;
        int name;
    };
    const Case cases[] = {
        {16513, 1, 44024}, // Forte
        {16484, 2, 44069}, // two sharps
        {16448, 2, 44070}, // bass clef
        {16479, 3, 44068}, // 4/4
        {16551, 3, 44038}, // breath mark
    };
    for (const Case& c : cases) {
        UseTool(c.tool);
        ExpectOneUndoStep([&] { m_pContext->InsertToolSymbol(ClickAt(0, c.bar, 0.5, 0x800A), true); }, c.name);
    }
}

TEST_F(InsertTest, AClickThatChangesNothingAddsNoUndoStep)
{
    MakeScore(1, 4);
    UseTool(kToolNote4);
    // Far above the staff: more than 11 half-spaces above the top line.
    m_pContext->InsertToolSymbol(ClickAt(0, 1, 0.5, 0x8008 + 12), true);
    EXPECT_TRUE(Events(1).empty());
    EXPECT_EQ(m_doc.History().UndoCount(), 0);
    // Eleven is still on the row.
    m_pContext->InsertToolSymbol(ClickAt(0, 1, 0.5, 0x8008 + 11), true);
    EXPECT_EQ(Events(1).size(), 1u);
}

TEST_F(InsertTest, TheBoundaryOfTwoMeasuresTakesNoRestButAPositionedSymbol)
{
    MakeScore(1, 4);
    StaffRowLayout* pRow = Row(0);
    const int x = pRow->GetExtent().left + pRow->GetMeasureOffset(2);
    const ClickPoint click = ClickPoint::FromDevice(x, YAt(0, 0x8004), 100.0);
    UseTool(kToolRest1 + 3);
    m_pContext->InsertToolSymbol(click, true);
    for (int b = 0; b < 4; ++b)
        EXPECT_TRUE(Events(b).empty()) << b;
    EXPECT_EQ(m_doc.History().UndoCount(), 0);

    UseTool(16513); // Forte
    m_pContext->InsertToolSymbol(click, true);
    int nFound = 0;
    for (int b = 0; b < 4; ++b)
        for (CMeasureChunk* pChunk : MeasureOf(b)->GetChunks())
            if (pChunk->GetTag() == EnfTag("dyns")) {
                ++nFound;
                EXPECT_EQ(b, 2);
            }
    EXPECT_EQ(nFound, 1);
}

TEST_F(InsertTest, ATimeOfZeroPlacesTheEventAtOne)
{
    MakeScore(1, 4);
    UseTool(kToolRest1 + 3);
    m_pContext->InsertToolSymbol(ClickAt(0, 1, 0.0, 0x8004), true);
    ASSERT_EQ(Events(1).size(), 1u);
    EXPECT_EQ(Events(1).front()->GetPosition(), 1);
    EXPECT_NE(dynamic_cast<CRestChunk*>(Events(1).front()->GetVoiceChunk(0)), nullptr);
}

TEST_F(InsertTest, TheDotToolAddsADotButNeverASeventh)
{
    MakeScore(1, 4);
    UseTool(kToolNote4);
    m_pContext->InsertToolSymbol(ClickAt(0, 1, 0.5, 0x8003), true);
    CStemChunk* pStem = OnlyStem(1);
    ASSERT_NE(pStem, nullptr);
    for (const auto& [nBefore, nAfter] : {std::pair{4, 5}, std::pair{6, 6}}) {
        pStem->SetDots(nullptr, nBefore, false);
        UseTool(kToolDot);
        const ClickPoint click = ClickAt(0, 1, 0.5, 0x8003);
        ASSERT_TRUE(Hover(pStem));
        m_pContext->InsertToolSymbol(click, true);
        pStem = OnlyStem(1);
        ASSERT_NE(pStem, nullptr);
        EXPECT_EQ(pStem->GetDots(), nAfter) << nBefore;
    }
}

TEST_F(InsertTest, ABarWithoutUsableWidthRefusesInsertionAndText)
{
    MakeScore(1, 4);
    CSystem* pBar = m_pPart->GetManager()->GetSystem(1);
    const ClickPoint click = ClickAt(0, 1, 0.5, 0x8004);
    // The bar keeps its width; its reserves now take all of it.
    pBar->SetStartReserve(pBar->GetJustifiedWidth());
    UseTool(kToolRest1 + 3);
    m_pContext->InsertToolSymbol(click, true);
    EXPECT_TRUE(Events(1).empty());
    EXPECT_EQ(m_doc.History().UndoCount(), 0);

    m_pContext->BeginNewText(click, 1);
    ASSERT_NE(m_pContext->GetTextEditor(), nullptr);
    m_pContext->GetTextEditor()->InsertChar(U'x', false);
    pBar->SetStartReserve(pBar->GetJustifiedWidth());
    m_pContext->CommitTextEntry(false);
    EXPECT_EQ(m_pContext->GetTextEditor(), nullptr);
    for (CMeasureChunk* pChunk : MeasureOf(1)->GetChunks())
        EXPECT_NE(pChunk->GetTag(), EnfTag("text"));
    EXPECT_EQ(m_doc.History().UndoCount(), 0);
}

TEST_F(InsertTest, ADynamicOnAnExistingOneReplacesItInPlace)
{
    MakeScore(1, 4);
    UseTool(16510); // Piano
    m_pContext->InsertToolSymbol(ClickAt(0, 1, 0.3, 0x7FFC), true);
    CDynaSymbolChunk* pOld = nullptr;
    for (CMeasureChunk* pChunk : MeasureOf(1)->GetChunks())
        if (auto* p = dynamic_cast<CDynaSymbolChunk*>(pChunk))
            pOld = p;
    ASSERT_NE(pOld, nullptr);
    const std::int32_t nPitch = pOld->GetPitch();
    const std::int32_t nTime = pOld->GetPosition();
    const ClickPoint click = ClickAt(0, 2, 0.8, 0x800C);
    ASSERT_TRUE(Hover(pOld));
    UseTool(16513); // Forte
    m_pContext->InsertToolSymbol(click, true);
    std::vector<CDynaSymbolChunk*> found;
    for (int b = 0; b < 4; ++b)
        for (CMeasureChunk* pChunk : MeasureOf(b)->GetChunks())
            if (auto* p = dynamic_cast<CDynaSymbolChunk*>(pChunk))
                found.push_back(p);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front()->GetKind(), 8);
    EXPECT_EQ(found.front()->GetPitch(), nPitch);
    EXPECT_EQ(found.front()->GetPosition(), nTime);
    EXPECT_EQ(found.front()->GetMeasure(), MeasureOf(1));
}

TEST_F(InsertTest, AJumpInsertedInHiddenModeStaysHiddenAfterUndoAndRedo)
{
    MakeScore(1, 4);
    PaletteToolManager::Instance()->SetMode(kModeHiddenSymbols, kModeHiddenSymbols);
    UseTool(16462); // first jump kind
    CBarlineChunk* pBarline = m_pPart->GetManager()->GetSystem(2)->GetBeginBarline();
    ASSERT_NE(pBarline, nullptr);
    const ClickPoint click = ClickAt(0, 1, 0.99, 0x8004);
    ASSERT_TRUE(Hover(pBarline));
    m_pContext->InsertToolSymbol(click, true);
    PaletteToolManager::Instance()->SetMode(kModeHiddenSymbols, 0);
    ASSERT_NE(pBarline->FindJumpSymbolOfKind(1), nullptr);
    EXPECT_TRUE(pBarline->FindJumpSymbolOfKind(1)->IsHidden());
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
    EXPECT_EQ(LastUndoName(), 44083);

    ASSERT_TRUE(m_doc.History().Undo());
    EXPECT_EQ(pBarline->FindJumpSymbolOfKind(1), nullptr);
    ASSERT_TRUE(m_doc.History().Redo());
    CJumpChunk* pJump = pBarline->FindJumpSymbolOfKind(1);
    ASSERT_NE(pJump, nullptr);
    EXPECT_TRUE(pJump->IsHidden());
}
