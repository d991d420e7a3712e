// The editing context's selection: the band collects the measures of a
// block once each, select-all and the rebuilds leave no empty list, and the
// clipboard commands act on an open text editor.
#include "ScoreEditingTestSupport.h"

#include "SelectionList.h"
#include "TextEditor.h"

#include "Score/Chunks/VerticalEventChunk.h"
#include "WinApi/TextEncoding.h"

#include <set>

using namespace bv;
using namespace editingtest;

namespace {

class SelectionTest : public EditingFixture
{
protected:
    // A band from (bar b1 of row r1) to (bar b2 of row r2), inside the
    // staves.
    void DragBand(int r1, int b1, int r2, int b2)
    {
        band.Start(ClickPoint::FromDevice(XAt(r1, b1, 0.3), YAt(r1, 0x8006), 100.0));
        band.MoveTo(ClickPoint::FromDevice(XAt(r2, b2, 0.6), YAt(r2, 0x8002), 100.0));
        list.SetSelectionRect(&band);
    }

    CSelectionRect band;
    SelectionList list;
};

} // namespace

TEST_F(SelectionTest, ABandOverTwoStavesOfThreeBarsSelectsThoseSixMeasuresOnce)
{
    MakeScore(3, 5);
    DragBand(0, 1, 1, 3);
    m_pContext->CollectMeasures(list);
    std::vector<CMeasure*> expected;
    for (int s = 0; s <= 1; ++s)
        for (int b = 1; b <= 3; ++b)
            expected.push_back(m_pPart->GetManager()->GetSystem(b)->GetMeasure(s));
    const std::vector<CMeasure*> got(list.GetMeasures().begin(), list.GetMeasures().end());
    EXPECT_EQ(got, expected);
    for (CMeasure* pMeasure : got)
        EXPECT_TRUE(pMeasure->IsWholeMarked());
}

TEST_F(SelectionTest, MeasuresTouchedOnlyAtTheCornersStillGiveTheWholeBlock)
{
    MakeScore(3, 5);
    CSystemManager* pManager = m_pPart->GetManager();
    // What a band touching bar 1 on the top staff and bar 3 on the third
    // staff adds, with a duplicate.
    list.AddMeasureEntry(pManager->GetSystem(3)->GetMeasure(2));
    list.AddMeasureEntry(pManager->GetSystem(1)->GetMeasure(0));
    list.AddMeasureEntry(pManager->GetSystem(1)->GetMeasure(0));
    list.ExpandToMeasureBlock(pManager);
    EXPECT_EQ(list.GetMeasures().size(), 9u);
    const std::set<CMeasure*> unique(list.GetMeasures().begin(), list.GetMeasures().end());
    EXPECT_EQ(unique.size(), 9u);
    EXPECT_EQ(list.GetMeasures().front(), pManager->GetSystem(1)->GetMeasure(0));
    EXPECT_EQ(list.GetMeasures().back(), pManager->GetSystem(3)->GetMeasure(2));
}

TEST_F(SelectionTest, TheBandAtTheEndOfADragBecomesTheSelectionUntilItIsCleared)
{
    MakeScore(2, 4);
    PaletteToolManager::Instance()->SetMode(kExclusiveModes, kModeZoom);
    m_pContext->OnLButtonDown(CPoint(XAt(0, 0, 0.2), YAt(0, 0x8006)), 1);
    m_pContext->DragRubberBand(ClickPoint::FromDevice(XAt(1, 1, 0.8), YAt(1, 0x8002), 100.0),
                               CRect(0, 0, 100000, 100000));
    ASSERT_NE(m_pContext->GetRubberBand(), nullptr);
    m_pContext->RebuildSelectionFromBand(true, true);
    SelectionList* pSelection = m_pContext->GetSelection();
    ASSERT_NE(pSelection, nullptr);
    EXPECT_EQ(pSelection->GetMeasures().size(), 4u);
    for (CMeasure* pMeasure : pSelection->GetMeasures())
        EXPECT_TRUE(pMeasure->IsWholeSelected());

    m_pContext->EndRubberBand(true);
    EXPECT_EQ(m_pContext->GetRubberBand(), nullptr);
    EXPECT_EQ(m_pContext->GetSelection(), nullptr);
    EXPECT_EQ(m_pContext->GetDragState(), 0);
    EXPECT_FALSE(m_pPart->GetManager()->GetSystem(0)->GetMeasure(0)->IsWholeSelected());
    // No band: a plain click leaves no selection.
    m_pContext->RebuildSelectionFromBand(true, true);
    EXPECT_EQ(m_pContext->GetSelection(), nullptr);
}

TEST_F(SelectionTest, SelectAllMarksEveryMeasureAndTheBandCoversThePage)
{
    MakeScore(2, 3);
    m_pContext->SelectAll();
    SelectionList* pSelection = m_pContext->GetSelection();
    ASSERT_NE(pSelection, nullptr);
    EXPECT_EQ(pSelection->GetMeasures().size(), 6u);
    for (CSystem* pBar : m_pPart->GetManager()->GetSystems())
        for (int s = 0; s < pBar->GetMeasureCount(); ++s)
            EXPECT_TRUE(pBar->GetMeasure(s)->IsWholeSelected());
    EXPECT_EQ(pSelection->GetRectCorners(), m_pContext->GetDrawContext().GetPageRect(m_pContext->GetPageIndex()));

    m_pContext->EndRubberBand(true);
    EXPECT_EQ(m_pContext->GetSelection(), nullptr);
    EXPECT_FALSE(m_pPart->GetManager()->GetSystem(0)->GetMeasure(0)->IsWholeSelected());
}

TEST_F(SelectionTest, ACollectionThatFindsNothingLeavesNoSelection)
{
    MakeScore(1, 3);
    // Bars past the end collect nothing: null, not an empty list.
    m_pContext->SelectRange(7, 9, -1);
    EXPECT_EQ(m_pContext->GetSelection(), nullptr);
    m_pContext->SelectBars(5, 6);
    EXPECT_EQ(m_pContext->GetSelection(), nullptr);
    // Nothing carries a mark: the rebuild from the marks finds nothing.
    m_pContext->RebuildSelectionFromMarks();
    EXPECT_EQ(m_pContext->GetSelection(), nullptr);
}

TEST_F(SelectionTest, SelectBarsTakesTheCurrentStaffOnlyAndKeepsTheBand)
{
    MakeScore(2, 4);
    m_pContext->SelectAll();
    const CRect band = m_pContext->GetSelection()->GetRectCorners();
    m_pContext->SetCursor(0, 0, 1);
    m_pContext->SelectBars(1, 2);
    SelectionList* pSelection = m_pContext->GetSelection();
    ASSERT_NE(pSelection, nullptr);
    ASSERT_EQ(pSelection->GetMeasures().size(), 2u);
    for (CMeasure* pMeasure : pSelection->GetMeasures())
        EXPECT_EQ(pMeasure->GetStaffIndex(), 1);
    EXPECT_EQ(pSelection->GetRectCorners(), band);
    EXPECT_FALSE(m_pPart->GetManager()->GetSystem(0)->GetMeasure(0)->IsWholeSelected());
}

TEST_F(SelectionTest, CommonVoiceAndDifference)
{
    MakeScore(1, 2);
    EXPECT_EQ(list.CommonVoice(), -2);
    CMeasure* pMeasure = m_pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    CVerticalEventChunk* pA = InsertVerticalEvent(nullptr, pMeasure, 100);
    CVerticalEventChunk* pB = InsertVerticalEvent(nullptr, pMeasure, 200);
    list.Add(pA);
    list.Add(pB);
    EXPECT_EQ(list.CommonVoice(), pA->GetVoice());

    SelectionList other;
    other.AddMeasureEntry(pMeasure);
    list.AddMeasureEntry(pMeasure);
    list.AddMeasureEntry(m_pPart->GetManager()->GetSystem(1)->GetMeasure(0));
    std::unique_ptr<SelectionList> pDiff(list.Difference(other));
    ASSERT_EQ(pDiff->GetMeasures().size(), 1u);
    EXPECT_EQ(pDiff->GetMeasures().front(), m_pPart->GetManager()->GetSystem(1)->GetMeasure(0));
    EXPECT_TRUE(pDiff->GetChunks().empty());
}

TEST_F(SelectionTest, WithTheTextEditorOpenCopyAndCutActOnItsText)
{
    MakeScore(1, 2);
    m_pContext->SelectAll();
    SelectionList* pBefore = m_pContext->GetSelection();
    ASSERT_NE(pBefore, nullptr);
    m_pContext->BeginNewText(ClickAt(0, 0, 0.5, 0x800A), 1);
    CTextEditor* pEditor = m_pContext->GetTextEditor();
    ASSERT_NE(pEditor, nullptr);
    for (char32_t ch : U"hello")
        if (ch)
            pEditor->InsertChar(ch, false);
    pEditor->SetSelection(1, 0, 4, 0);
    m_pContext->Copy();
    EXPECT_EQ(std::string(GetClipboardText().GetString()), "ell");
    EXPECT_EQ(m_pContext->GetSelection(), pBefore);
    m_pContext->Cut();
    EXPECT_EQ(TextData::ToUtf8(pEditor->GetText().GetLine(0)), "ho");
    EXPECT_EQ(m_pContext->GetSelection(), pBefore);
    EXPECT_EQ(m_doc.History().UndoCount(), 0);
}
