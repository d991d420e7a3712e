// Note changes and erasing: a whole note turned into a quarter gets its
// stem, a beamed note leaves its beam, voices go one at a time; the delete
// tool removes what its tool names, measure symbols without a tool, and a
// grand staff's partner dynamic unless option 8388 keeps it.
#include "ScoreEditingTestSupport.h"

#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/ChunkOperations.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/StemMarks.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Operation.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Staff.h"

using namespace bv;
using namespace editingtest;

namespace {

class NoteEditTest : public EditingFixture
{
protected:
    CMeasure* MeasureOf(int nBar, int nStaff = 0) { return m_pPart->GetManager()->GetSystem(nBar)->GetMeasure(nStaff); }

    std::vector<CStemChunk*> Stems(int nBar, int nStaff = 0)
    {
        std::vector<CStemChunk*> stems;
        for (CMeasureChunk* pChunk : MeasureOf(nBar, nStaff)->GetChunks())
            if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
                for (int v = 0; v < kVoiceSlots; ++v)
                    if (auto* pStem = dynamic_cast<CStemChunk*>(pEvent->GetVoiceChunk(v)))
                        stems.push_back(pStem);
        return stems;
    }

    CStemChunk* AddNote(UINT nTool, int nBar, double dFraction, int nPosition)
    {
        UseTool(nTool);
        m_pContext->InsertToolSymbol(ClickAt(0, nBar, dFraction, nPosition), true);
        for (CStemChunk* pStem : Stems(nBar))
            if (pStem->GetFirstNote() && (static_cast<int>(pStem->GetFirstNote()->GetPosition()) & 0xFFFF) == nPosition)
                return pStem;
        return nullptr;
    }

    int LastUndoName()
    {
        const OperationHistory& history = m_doc.History();
        return history.UndoCount() > 0 ? history.GetGroup(history.UndoCount() - 1)->GetNameId() : 0;
    }

    int ErasePartneredDynamic(bool bOneStaff);

    void DeleteMode(UINT nTool)
    {
        UseTool(nTool);
        PaletteToolManager::Instance()->SetMode(kExclusiveModes, kModeDelete);
    }
};

} // namespace

TEST_F(NoteEditTest, AWholeNoteChangedToAQuarterGetsAStemPointingByItsPlace)
{
    MakeScore(1, 4);
    for (const auto& [nPosition, bDown] : {std::pair{0x8002, false}, std::pair{0x8004, false}, std::pair{0x8006, true}}) {
        CStemChunk* pStem = AddNote(16401, 1, 0.5, nPosition);
        ASSERT_NE(pStem, nullptr);
        ASSERT_EQ(pStem->GetDurationKind(), 2);
        m_pContext->ChangeNoteOrAddHead(pStem, 4, nPosition, 0, false, false);
        EXPECT_EQ(pStem->GetDurationKind(), 4);
        EXPECT_EQ(std::abs(pStem->GetStemLength()), CStemChunk::kDefaultStemLength) << nPosition;
        EXPECT_EQ(pStem->IsStemDown(), bDown) << nPosition;
        EXPECT_EQ(LastUndoName(), 44158);
        ASSERT_TRUE(m_doc.History().Undo());
        ASSERT_TRUE(m_doc.History().Undo());
        m_pPart->Repaginate();
    }
}

TEST_F(NoteEditTest, ChangingABeamedNotesValueTakesItOutOfTheBeam)
{
    MakeScore(1, 4);
    CStemChunk* pA = AddNote(16404, 1, 0.2, 0x8003);
    CStemChunk* pB = AddNote(16404, 1, 0.5, 0x8004);
    CStemChunk* pC = AddNote(16404, 1, 0.8, 0x8005);
    ASSERT_TRUE(pA && pB && pC);
    m_doc.Transaction().Begin(44016);
    pA->BeamRight(&m_doc.Transaction());
    pB->BeamLeft(&m_doc.Transaction());
    pC->BeamLeft(&m_doc.Transaction());
    m_doc.Transaction().End();
    ASSERT_TRUE(pB->IsBeamed());
    ASSERT_EQ(pA->GetBeam(), pB->GetBeam());
    m_pContext->ChangeNoteOrAddHead(pB, 4, 0x8004, 0, false, false);
    EXPECT_EQ(pB->GetDurationKind(), 4);
    EXPECT_FALSE(pB->IsBeamed());
    EXPECT_NE(pA->GetBeam(), pC->GetBeam());
}

TEST_F(NoteEditTest, SameValueAtAFreePlaceAddsAHead)
{
    MakeScore(1, 4);
    CStemChunk* pStem = AddNote(kToolNote4, 1, 0.5, 0x8002);
    ASSERT_NE(pStem, nullptr);
    m_pContext->ChangeNoteOrAddHead(pStem, 4, 0x8006, 0, false, false);
    EXPECT_EQ(pStem->GetNoteCount(), 2);
    EXPECT_EQ(LastUndoName(), 44007);
    // A right click flips instead.
    const bool bDown = pStem->IsStemDown();
    m_pContext->ChangeNoteOrAddHead(pStem, 4, 0x8006, 0, true, false);
    EXPECT_NE(pStem->IsStemDown(), bDown);
    EXPECT_EQ(LastUndoName(), 44092);
}

TEST_F(NoteEditTest, DeletingOneOfTwoVoicesKeepsTheEventTheLastOneRemovesIt)
{
    MakeScore(1, 4);
    CStemChunk* pFirst = AddNote(kToolNote4, 1, 0.5, 0x8002);
    ASSERT_NE(pFirst, nullptr);
    CVerticalEventChunk* pEvent = pFirst->GetVerticalEvent();
    m_pContext->InsertNoteIntoEvent(pEvent, 4, 0x8007, 0, false, false);
    ASSERT_EQ(Stems(1).size(), 2u);
    m_pContext->DeleteNote(pEvent->GetVoiceChunk(1));
    ASSERT_EQ(Stems(1).size(), 1u);
    EXPECT_EQ(Stems(1).front()->GetVerticalEvent(), pEvent);
    m_pContext->DeleteNote(Stems(1).front());
    for (CMeasureChunk* pChunk : MeasureOf(1)->GetChunks())
        EXPECT_EQ(dynamic_cast<CVerticalEventChunk*>(pChunk), nullptr);
    EXPECT_EQ(LastUndoName(), 44011);
}

TEST_F(NoteEditTest, TheStaccatoToolRemovesOnlyTheStaccato)
{
    MakeScore(1, 4);
    CStemChunk* pStem = AddNote(kToolNote4, 1, 0.5, 0x8002);
    ASSERT_NE(pStem, nullptr);
    pStem->SetArticulation(nullptr, kArticulationStaccato, true);
    pStem->SetArticulation(nullptr, kArticulationAccent, true);
    ASSERT_NE(pStem->GetMarks().bytes[0], 0);
    ASSERT_NE(pStem->GetMarks().bytes[1], 0);
    DeleteMode(kToolStaccato);
    const ClickPoint click = ClickAt(0, 1, 0.5, 0x8002);
    ASSERT_TRUE(Hover(pStem));
    m_pContext->Erase(click);
    EXPECT_EQ(pStem->GetMarks().bytes[0], 0);
    EXPECT_NE(pStem->GetMarks().bytes[1], 0);
    EXPECT_EQ(LastUndoName(), 44042);
}

TEST_F(NoteEditTest, WithTheStemSelectedEverySelectedStemLosesItsMarksInOneStep)
{
    MakeScore(1, 4);
    CStemChunk* pA = AddNote(kToolNote4, 1, 0.3, 0x8002);
    CStemChunk* pB = AddNote(kToolNote4, 2, 0.3, 0x8003);
    ASSERT_TRUE(pA && pB);
    for (CStemChunk* pStem : {pA, pB}) {
        pStem->SetArticulation(nullptr, kArticulationStaccato, true);
        pStem->SetArticulation(nullptr, kArticulationAccent, true);
        pStem->Select();
    }
    const int nSteps = m_doc.History().UndoCount();
    DeleteMode(kToolStaccato);
    const ClickPoint click = ClickAt(0, 1, 0.3, 0x8002);
    ASSERT_TRUE(Hover(pA));
    m_pContext->Erase(click);
    for (CStemChunk* pStem : {pA, pB}) {
        EXPECT_EQ(pStem->GetMarks().bytes[0], 0);
        EXPECT_EQ(pStem->GetMarks().bytes[1], 0);
    }
    EXPECT_EQ(m_doc.History().UndoCount(), nSteps + 1);
    EXPECT_EQ(LastUndoName(), 44199);
}

TEST_F(NoteEditTest, TheClusterToolOnTheLastHeadDeletesTheNoteGroup)
{
    MakeScore(1, 4);
    CStemChunk* pStem = AddNote(kToolNote4, 1, 0.5, 0x8002);
    ASSERT_NE(pStem, nullptr);
    CNoteChunk* pNote = pStem->GetFirstNote();
    DeleteMode(16409);
    const ClickPoint click = ClickAt(0, 1, 0.5, 0x8002);
    ASSERT_TRUE(Hover(pNote));
    m_pContext->Erase(click);
    EXPECT_TRUE(Stems(1).empty());
    for (CMeasureChunk* pChunk : MeasureOf(1)->GetChunks())
        EXPECT_EQ(dynamic_cast<CVerticalEventChunk*>(pChunk), nullptr);
    EXPECT_EQ(LastUndoName(), 44008);
    EXPECT_EQ(m_pContext->GetHotObject(), nullptr);
}

TEST_F(NoteEditTest, WithoutAToolAClickInsideTheStaffRemovesTheRepeatLastSymbol)
{
    MakeScore(1, 4);
    MeasureOf(1)->InsertRepeatLastSymbol(nullptr);
    ASSERT_TRUE(MeasureOf(1)->IsRepeatLast());
    DeleteMode(0);
    // Just below the first line is still outside.
    m_pContext->Erase(ClickAt(0, 1, 0.5, 0x8000 - 2));
    EXPECT_TRUE(MeasureOf(1)->IsRepeatLast());
    m_pContext->Erase(ClickAt(0, 1, 0.5, 0x8004));
    EXPECT_FALSE(MeasureOf(1)->IsRepeatLast());
    EXPECT_EQ(LastUndoName(), 44087);
}

// A dynamic on each staff of a grand staff, the first one erased with no
// tool; answers how many are left.
int NoteEditTest::ErasePartneredDynamic(bool bOneStaff)
{
    MakeScore(2, 4);
    for (int s = 0; s < 2; ++s)
        m_pPart->GetManager()->GetStaff(s)->ApplyBracketing(STAFFGROUP_BRACE);
    m_doc.Properties().RegisterBool(kOptionDynamicsOnOneStaff, false, bOneStaff);
    m_doc.Properties().SetOptionBool(kOptionDynamicsOnOneStaff, bOneStaff);
    std::vector<CSimpleMeasureChunk*> marks;
    for (int s = 0; s < 2; ++s)
        marks.push_back(InsertSimpleMeasureChunk(nullptr, MeasureOf(1, s), EnfTag("dyns"), 8, 0x2000));
    if (!marks[0] || !marks[1])
        return -1;
    m_pPart->Repaginate();
    DeleteMode(0);
    const ClickPoint click = ClickAt(0, 1, 0.5, 0x800C);
    if (!Hover(marks[0]))
        return -1;
    m_pContext->Erase(click);
    int nLeft = 0;
    for (int s = 0; s < 2; ++s)
        for (CMeasureChunk* pChunk : MeasureOf(1, s)->GetChunks())
            nLeft += pChunk->GetTag() == EnfTag("dyns") ? 1 : 0;
    return nLeft;
}

TEST_F(NoteEditTest, DeletingADynamicOnAGrandStaffTakesItsPartner)
{
    EXPECT_EQ(ErasePartneredDynamic(false), 0);
}

TEST_F(NoteEditTest, WithOption8388OnThePartnerDynamicStays)
{
    EXPECT_EQ(ErasePartneredDynamic(true), 1);
}

TEST_F(NoteEditTest, ADynamicInsertedOnAGrandStaffIsMirroredHiddenAndErasedWithIt)
{
    MakeScore(2, 4);
    for (int s = 0; s < 2; ++s)
        m_pPart->GetManager()->GetStaff(s)->ApplyBracketing(STAFFGROUP_BRACE);
    UseTool(16513); // Forte
    m_pContext->InsertToolSymbol(ClickAt(0, 1, 0.5, 0x800C), true);
    std::vector<CDynaSymbolChunk*> marks;
    for (int s = 0; s < 2; ++s)
        for (CMeasureChunk* pChunk : MeasureOf(1, s)->GetChunks())
            if (auto* p = dynamic_cast<CDynaSymbolChunk*>(pChunk))
                marks.push_back(p);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_FALSE(marks[0]->IsHidden());
    EXPECT_TRUE(marks[1]->IsHidden());
    EXPECT_EQ(m_doc.History().UndoCount(), 1);

    DeleteMode(0);
    const ClickPoint click = ClickAt(0, 1, 0.5, 0x800C);
    ASSERT_TRUE(Hover(marks[0]));
    m_pContext->Erase(click);
    for (int s = 0; s < 2; ++s)
        for (CMeasureChunk* pChunk : MeasureOf(1, s)->GetChunks())
            EXPECT_NE(pChunk->GetTag(), EnfTag("dyns"));
}
