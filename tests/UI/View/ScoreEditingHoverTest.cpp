// Hover: the object under the mouse is marked and loses the mark when the
// mouse moves to another row; the note cursor shows only over its row; with
// "Show active staff" only the current row draws active unless the hand or
// zoom tool is in use.
#include "ScoreEditingTestSupport.h"

#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/Properties.h"

using namespace bv;
using namespace editingtest;

namespace {

// Application option 65 for one test.
class ShowActiveStaffScope
{
public:
    explicit ShowActiveStaffScope(bool bOn)
    {
        m_owner.CreateOptionSet(false);
        m_owner.RegisterBool(kOptionShowActiveStaff, false, bOn);
        m_pOld = GetGlobalApp();
        GetGlobalApp() = &m_owner;
    }
    ~ShowActiveStaffScope() { GetGlobalApp() = m_pOld; }
    ShowActiveStaffScope(const ShowActiveStaffScope&) = delete;
    ShowActiveStaffScope& operator=(const ShowActiveStaffScope&) = delete;

private:
    IPropertiesOwner m_owner;
    IPropertiesOwner* m_pOld = nullptr;
};

class HoverTest : public EditingFixture
{
protected:
    CStemChunk* AddNote(int nRow, int nBar, int nPosition)
    {
        UseTool(kToolNote4);
        m_pContext->InsertToolSymbol(ClickAt(nRow, nBar, 0.5, nPosition), true);
        CMeasure* pMeasure = m_pPart->GetManager()->GetSystem(nBar)->GetMeasure(nRow);
        for (CMeasureChunk* pChunk : pMeasure->GetChunks())
            if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
                return dynamic_cast<CStemChunk*>(pEvent->GetVoiceChunk(0));
        return nullptr;
    }

    // The mouse over the middle of the chunk's first rectangle.
    ClickPoint Over(CChunk* pChunk)
    {
        m_pContext->EnsureCursor();
        Paint();
        for (StaffRowLayout* pRow : m_pContext->GetCurrentLine()->GetRows())
            if (!pRow->AreHitRectsBuilt())
                pRow->BuildHitRects(false);
        ChunkHitRect* pHit = m_pContext->FindHitRectOf(pChunk);
        EXPECT_NE(pHit, nullptr);
        if (!pHit)
            return ClickPoint();
        ScoreDrawContext& dc = m_pContext->GetDrawContext();
        dc.SetCurrentObject(pHit->row);
        const int x = pHit->row->GetExtent().left + (pHit->left + pHit->right) / 2;
        const int y = dc.FinePositionToY((pHit->top + pHit->bottom) / 2);
        return ClickPoint::FromDevice(x, y, 100.0);
    }
};

} // namespace

TEST_F(HoverTest, MovingToAnotherRowDropsThePreviousHighlight)
{
    MakeScore(2, 4);
    CStemChunk* pTop = AddNote(0, 1, 0x8004);
    CStemChunk* pBottom = AddNote(1, 2, 0x8004);
    ASSERT_TRUE(pTop && pBottom);
    UseTool(kToolNote4);
    m_pContext->UpdateHover(Over(pTop), false, 0);
    ChunkHitRect* pHot = m_pContext->GetHotObject();
    ASSERT_NE(pHot, nullptr);
    CChunk* pFirst = pHot->chunk;
    EXPECT_TRUE(pFirst->IsMarked());
    EXPECT_EQ(m_pContext->GetRowIndex(), 0);

    EXPECT_TRUE(m_pContext->UpdateHover(Over(pBottom), false, 0));
    EXPECT_EQ(m_pContext->GetRowIndex(), 1);
    EXPECT_FALSE(pFirst->IsMarked());
    ASSERT_NE(m_pContext->GetHotObject(), nullptr);
    EXPECT_NE(m_pContext->GetHotObject()->chunk, pFirst);
    EXPECT_TRUE(m_pContext->GetHotObject()->chunk->IsMarked());
}

TEST_F(HoverTest, NothingUnderTheMouseDropsTheHotObjectExceptForTheClusterTool)
{
    MakeScore(1, 4);
    CStemChunk* pStem = AddNote(0, 1, 0x8004);
    ASSERT_NE(pStem, nullptr);
    const ClickPoint empty = ClickAt(0, 3, 0.5, 0x8004);
    for (const auto& [nTool, bKept] : {std::pair{kToolNote4, false}, std::pair{16409u, true}}) {
        UseTool(nTool);
        m_pContext->UpdateHover(Over(pStem), false, 0);
        ASSERT_NE(m_pContext->GetHotObject(), nullptr) << nTool;
        m_pContext->UpdateHover(empty, false, 0);
        EXPECT_EQ(m_pContext->GetHotObject() != nullptr, bKept) << nTool;
    }
}

TEST_F(HoverTest, TheNoteCursorShowsOnlyOverItsRow)
{
    MakeScore(1, 4);
    UseTool(kToolNote4);
    Paint();
    StaffRowLayout* pRow = Row(0);
    const int y = YAt(0, 0x8004);
    struct Case
    {
        int x;
        bool visible;
    };
    const Case cases[] = {
        {pRow->GetExtent().left - 10, false},
        {pRow->GetExtent().left + 200, true},
        {pRow->GetExtent().right + 10, false},
        {-5, false},
    };
    for (const Case& c : cases) {
        m_pContext->UpdateInsertionCursor(CPoint(c.x, y));
        EXPECT_EQ(m_pContext->GetNoteCursor().visible, c.visible) << c.x;
    }
    // Not in insert mode, or with a tool that is no note: hidden.
    PaletteToolManager::Instance()->SetMode(kExclusiveModes, kModeDelete);
    m_pContext->UpdateInsertionCursor(CPoint(pRow->GetExtent().left + 200, y));
    EXPECT_FALSE(m_pContext->GetNoteCursor().visible);
}

TEST_F(HoverTest, WithShowActiveStaffOnlyTheCurrentRowIsActiveUnlessHandOrZoom)
{
    MakeScore(2, 4);
    StaffRowLayout* pTop = Row(0);
    StaffRowLayout* pBottom = Row(1);
    {
        ShowActiveStaffScope option(false);
        EXPECT_TRUE(m_pContext->IsRowActive(pTop));
        EXPECT_TRUE(m_pContext->IsRowActive(pBottom));
    }
    ShowActiveStaffScope option(true);
    m_pContext->SetCursor(0, 0, 0);
    m_pContext->EnsureCursor();
    pTop = Row(0);
    pBottom = Row(1);
    EXPECT_TRUE(m_pContext->IsRowActive(pTop));
    EXPECT_FALSE(m_pContext->IsRowActive(pBottom));
    for (DWORD nMode : {kModeHand, kModeZoom}) {
        PaletteToolManager::Instance()->SetMode(kExclusiveModes, nMode);
        EXPECT_TRUE(m_pContext->IsRowActive(pBottom)) << nMode;
    }
    PaletteToolManager::Instance()->SetMode(kExclusiveModes, kModeInsert);
    m_pContext->SetMarkCurrentLine(true);
    EXPECT_TRUE(m_pContext->IsRowActive(pBottom));
    m_pContext->SetMarkCurrentLine(false);
    m_pContext->SetRenderingPicture(true);
    EXPECT_TRUE(m_pContext->IsRowActive(pBottom));
}
