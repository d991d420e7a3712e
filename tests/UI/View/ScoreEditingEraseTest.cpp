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
#include "Score/Chunks/FrameChunks.h"
#include "AfxGlobals.h"
#include "WinApi/WindowFunctions.h"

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

namespace {

// Barline deletion on a part of four bars broken after the second: bars 0
// and 1 on the first line, 2 and 3 on the second.
class BarlineEraseTest : public NoteEditTest
{
protected:
    CSystem* Bar(int n) { return m_pPart->GetManager()->GetSystem(n); }

    void MakeTwoLines()
    {
        MakeScore(1, 4);
        Bar(2)->GetBeginBarline()->SetParameter(2, 1);
        m_pPart->Repaginate();
        ASSERT_TRUE(m_pContext->EnsureCursor());
        Paint();
    }

    // The barline's rectangle on the current line with these flags among its
    // barline flags (kHitAtLineStart, kHitAtLineEnd), or null.
    ChunkHitRect* BarlineRect(CBarlineChunk* pBarline, std::int32_t nFlags)
    {
        for (StaffRowLayout* pRow : m_pContext->GetCurrentLine()->GetRows()) {
            if (!pRow->AreHitRectsBuilt())
                pRow->BuildHitRects(false);
            for (const PoolIndexList* pList : {&pRow->GetMainList(), &pRow->GetSpanningList()})
                for (std::int32_t nIndex : *pList)
                    if (ChunkHitRect* pHit = pRow->GetHitRect(nIndex);
                        pHit && pHit->chunk == pBarline &&
                        (pHit->listFlags & (kHitAtLineStart | kHitAtLineEnd)) == nFlags)
                        return pHit;
        }
        return nullptr;
    }

    // Erases the barline before bar n through its rectangle with the flags;
    // message boxes are answered with the button given.
    bool EraseBarlineBefore(int nBar, std::int32_t nFlags, int nAnswer = IDOK)
    {
        const ClickPoint click = ClickAt(0, 0, 0.5, 0x8004);
        ChunkHitRect* pHit = BarlineRect(Bar(nBar)->GetBeginBarline(), nFlags);
        if (!pHit)
            return false;
        m_pContext->SetHotObject(pHit);
        DeleteMode(0);
        s_nAnswer = nAnswer;
        s_nBoxes = 0;
        const AfxMessageBoxHandler previous = AfxGetMessageBoxHandler();
        AfxSetMessageBoxHandler([](LPCSTR, UINT nType, UINT) {
            ++s_nBoxes;
            s_nType = nType;
            return s_nAnswer;
        });
        m_pContext->Erase(click);
        AfxSetMessageBoxHandler(previous);
        m_nBoxes = s_nBoxes;
        return true;
    }

    // Two lines whose bar 1 (a line end) starts a key change, with a time
    // change and with an event as asked; answers an event in bar 2.
    CVerticalEventChunk* SignaturesAtTheLineEnd(bool bTimeChange, bool bEventBefore)
    {
        MakeTwoLines();
        EditTransaction& t = m_doc.Transaction();
        t.Begin(44049);
        Bar(1)->GetMeasure(0)->SetKeySignature(&t, 2, kKeySharps, false);
        if (bTimeChange)
            Bar(1)->SetTimeSignature(&t, 3, 4);
        t.End();
        if (bEventBefore && !InsertVerticalEvent(nullptr, Bar(1)->GetMeasure(0), 0x1000))
            return nullptr;
        return InsertVerticalEvent(nullptr, Bar(2)->GetMeasure(0), 0x1000);
    }

    int m_nBoxes = 0;
    static inline int s_nAnswer = 0;
    static inline int s_nBoxes = 0;
    static inline UINT s_nType = 0;
};

} // namespace

TEST_F(BarlineEraseTest, APlainBarlineJoinsTheBarsIntoOneOfBothWidths)
{
    MakeTwoLines();
    const std::vector<std::uint8_t> before = Bytes();
    m_pContext->EnsureCursor();
    m_pContext->GetCurrentLine()->ApplyJustifiedWidths(nullptr);
    const std::int32_t nSum = Bar(0)->GetJustifiedWidth() + Bar(1)->GetJustifiedWidth();
    CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, Bar(1)->GetMeasure(0), 0x1000);
    ASSERT_NE(pEvent, nullptr);
    const std::vector<std::uint8_t> withEvent = Bytes();
    ASSERT_TRUE(EraseBarlineBefore(1, 0));
    EXPECT_EQ(m_nBoxes, 0);
    EXPECT_EQ(m_pPart->GetManager()->GetSystemCount(), 3);
    EXPECT_EQ(Bar(0)->GetNominalWidth(), nSum);
    // Without the signature rule the joined events are spread again.
    EXPECT_EQ(pEvent->GetMeasure(), Bar(0)->GetMeasure(0));
    EXPECT_NE(pEvent->GetPosition(), 0x1000);
    EXPECT_EQ(LastUndoName(), 44049);
    ASSERT_TRUE(m_doc.History().Undo());
    m_pPart->Repaginate();
    EXPECT_EQ(Bytes(), withEvent);
    EXPECT_NE(Bytes(), before);
}

TEST_F(BarlineEraseTest, CancelOnTheLineEndWarningLeavesNoGroup)
{
    MakeTwoLines();
    const std::vector<std::uint8_t> before = Bytes();
    ASSERT_TRUE(EraseBarlineBefore(2, kHitAtLineEnd, IDCANCEL));
    EXPECT_EQ(m_nBoxes, 1);
    EXPECT_EQ(s_nType, UINT(MB_OKCANCEL | MB_ICONINFORMATION));
    EXPECT_EQ(m_doc.History().UndoCount(), 0);
    EXPECT_EQ(m_doc.Transaction().GetDepth(), 0);
    EXPECT_EQ(m_pPart->GetManager()->GetSystemCount(), 4);
    EXPECT_EQ(Bytes(), before);
}

// The bar before a line end holds only a key and a time change: the joined
// bar keeps both, the events of the next bar keep their places, and the bar
// takes the width the next bar had; one undo gives the bytes back.
TEST_F(BarlineEraseTest, ALineEndBarOfSignaturesKeepsThemAndTakesTheNextBarsWidth)
{
    CVerticalEventChunk* pEvent = SignaturesAtTheLineEnd(true, false);
    ASSERT_NE(pEvent, nullptr);
    m_pPart->Repaginate();
    const std::vector<std::uint8_t> before = Bytes();
    const int nSteps = m_doc.History().UndoCount();
    const std::int32_t nNextWidth = Bar(2)->GetJustifiedWidth();
    ASSERT_NE(nNextWidth, Bar(1)->GetJustifiedWidth() + nNextWidth);

    ASSERT_TRUE(EraseBarlineBefore(2, kHitAtLineEnd));
    EXPECT_EQ(m_nBoxes, 1);
    ASSERT_EQ(m_doc.History().UndoCount(), nSteps + 1);
    EXPECT_EQ(LastUndoName(), 44049);
    ASSERT_EQ(m_pPart->GetManager()->GetSystemCount(), 3);
    CSystem* pJoined = Bar(1);
    EXPECT_EQ(pJoined->GetNominalWidth(), nNextWidth);
    ASSERT_TRUE(pJoined->OwnsTimeSignature());
    EXPECT_EQ(pJoined->GetTimeSignature()->GetNumerator(), 3);
    EXPECT_EQ(pJoined->GetTimeSignature()->GetDenominator(), 4);
    CKeySignatureChunk* pKey = pJoined->GetMeasure(0)->GetKeySignatureChunk();
    ASSERT_NE(pKey, nullptr);
    EXPECT_TRUE(pKey->StartsIn(pJoined->GetMeasure(0)));
    EXPECT_EQ(pKey->GetCount(), 2);
    EXPECT_EQ(pEvent->GetMeasure(), pJoined->GetMeasure(0));
    EXPECT_EQ(pEvent->GetPosition(), 0x1000);

    ASSERT_TRUE(m_doc.History().Undo());
    m_pPart->Repaginate();
    EXPECT_EQ(Bytes(), before);
}

// With a note in the bar before, the line-end join is an ordinary one: the
// events of the next bar are spread into the joined bar.
TEST_F(BarlineEraseTest, ALineEndBarWithNotesJoinsAsUsual)
{
    CVerticalEventChunk* pEvent = SignaturesAtTheLineEnd(false, true);
    ASSERT_NE(pEvent, nullptr);
    m_pPart->Repaginate();
    ASSERT_TRUE(EraseBarlineBefore(2, kHitAtLineEnd));
    ASSERT_EQ(m_pPart->GetManager()->GetSystemCount(), 3);
    EXPECT_EQ(pEvent->GetMeasure(), Bar(1)->GetMeasure(0));
    EXPECT_GT(pEvent->GetPosition(), 0x1000);
}
