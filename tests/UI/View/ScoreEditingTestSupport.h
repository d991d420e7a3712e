// A one-line score of one part for the editing context's click tests: click
// points at a bar, a fraction of its usable width and a staff position, the
// palette set to one tool, and the score's bytes for undo checks.
#pragma once

#include "PaletteToolManager.h"
#include "ScoreEditDialogs.h"
#include "ScoreEditingContext.h"

#include "support/ScopedGuiApp.h"

#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreTestSupport.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"

#include "GDI/DC.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <memory>
#include <vector>

namespace editingtest {

class NullView : public bv::IEditingContextView
{
public:
    void ScrollToPoint(bv::CPoint, int, bv::BOOL) override {}
    void StartViewTimer(bv::UINT nId, bv::UINT) override { timers.push_back(nId); }
    void StopViewTimer(bv::UINT nId) override { stopped.push_back(nId); }
    void PostCommand(bv::UINT nId) override { posted.push_back(nId); }
    void TriggerCommand(bv::UINT nId) override
    {
        triggered.push_back(nId);
        bv::PaletteToolManager::Instance()->SelectTool(nId);
    }
    std::vector<bv::UINT> timers;
    std::vector<bv::UINT> stopped;
    std::vector<bv::UINT> posted;
    std::vector<bv::UINT> triggered;
};

// The stand-in dialogs of one test; the previous ones come back afterwards.
class DialogsScope
{
public:
    explicit DialogsScope(bv::ScoreEditDialogs dialogs) : m_previous(bv::SetScoreEditDialogs(std::move(dialogs))) {}
    ~DialogsScope() { bv::SetScoreEditDialogs(m_previous); }
    DialogsScope(const DialogsScope&) = delete;
    DialogsScope& operator=(const DialogsScope&) = delete;

private:
    bv::ScoreEditDialogs m_previous;
};

class EditingFixture : public ::testing::Test
{
protected:
    // One part of nStaves staves and nBars bars on one wide page line.
    void MakeScore(int nStaves, int nBars)
    {
        m_pPart = scoretest::MakePart(m_doc, nStaves, nBars);
        for (bv::CSystem* pBar : m_pPart->GetManager()->GetSystems())
            for (int s = 0; s < pBar->GetMeasureCount(); ++s)
                pBar->GetMeasure(s)->ApplyHidden(false);
        bv::PageFormat format;
        format.width = 60000;
        format.height = 40000;
        format.topMargin = format.bottomMargin = format.leftMargin = format.rightMargin = 1000;
        m_pPart->GetPageFormatList()->SetTemplate(bv::PAGESLOT_PLAIN, format);
        m_pPart->GetPageFormatList()->SetPageType(bv::PAGETYPE_LOOSE_LEAF);
        m_pPart->Repaginate();
        m_pContext = std::make_unique<bv::ScoreEditingContext>(&m_doc.Score(), &m_doc.Transaction(), &m_view);
        m_pContext->SetZoom(100.0);
        ASSERT_TRUE(m_pContext->EnsureCursor());
        Paint();
        bv::PaletteToolManager::Instance()->ResetState();
        bv::PaletteToolManager::Instance()->SetMode(0xFFFFFFFF, bv::kModeInsert);
        bv::PaletteToolManager::Instance()->ClearToolSelection(true);
    }

    // A paint places the rows (their extents) as the view would.
    void Paint()
    {
        QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
        bv::CDC dc;
        dc.Attach(new QPainter(&image));
        m_pContext->DrawScore(&dc, nullptr);
    }

    void TearDown() override
    {
        m_pContext.reset();
        bv::PaletteToolManager::Instance()->ClearToolSelection(true);
        bv::PaletteToolManager::Instance()->SetMode(0xFFFFFFFF, bv::kModeInsert);
    }

    bv::StaffRowLayout* Row(int nRow)
    {
        m_pContext->EnsureCursor();
        return m_pContext->GetCurrentLine()->GetRows()[static_cast<size_t>(nRow)];
    }

    // x in score units of a fraction of bar b's usable width on row r.
    int XAt(int nRow, int nBar, double dFraction)
    {
        bv::StaffRowLayout* pRow = Row(nRow);
        const bv::CMeasure* pMeasure = pRow->GetMeasure(nBar);
        return pRow->GetExtent().left + pRow->GetMeasureOffset(nBar) + pMeasure->GetSystemLeftPadding() +
               static_cast<int>(pMeasure->GetSystemUsableWidth() * dFraction);
    }

    // View y of a staff position (half spaces, 0x8000 the bottom line) of row r.
    int YAt(int nRow, int nPosition)
    {
        bv::ScoreDrawContext& dc = m_pContext->GetDrawContext();
        dc.SetCurrentObject(Row(nRow));
        return dc.PositionToY(0x80000 | nPosition);
    }

    // The click at that place with the cursor moved to the row.
    bv::ClickPoint ClickAt(int nRow, int nBar, double dFraction, int nPosition)
    {
        m_pContext->SetCursor(m_pContext->GetPageIndex(), 0, nRow);
        m_pContext->EnsureCursor();
        Paint();
        return bv::ClickPoint::FromDevice(XAt(nRow, nBar, dFraction), YAt(nRow, nPosition), 100.0);
    }

    void UseTool(bv::UINT nTool)
    {
        bv::PaletteToolManager* pTools = bv::PaletteToolManager::Instance();
        pTools->ClearToolSelection(true);
        if (nTool)
            pTools->SelectTool(nTool);
    }

    std::vector<std::uint8_t> Bytes()
    {
        bv::EnfStreamWriter writer;
        m_doc.Score().WriteEnf(writer);
        return std::vector<std::uint8_t>(writer.GetData(), writer.GetData() + writer.GetSize());
    }

    // The hot object becomes the first rectangle of the chunk on its row.
    bool Hover(bv::CChunk* pChunk)
    {
        m_pContext->EnsureCursor();
        for (bv::StaffRowLayout* pRow : m_pContext->GetCurrentLine()->GetRows()) {
            if (!pRow->AreHitRectsBuilt())
                pRow->BuildHitRects(false);
        }
        bv::ChunkHitRect* pHit = m_pContext->FindHitRectOf(pChunk);
        m_pContext->SetHotObject(pHit);
        return pHit != nullptr;
    }

    // Properties mode with no tool.
    void PropertiesMode()
    {
        UseTool(0);
        bv::PaletteToolManager::Instance()->SetMode(bv::kExclusiveModes, bv::kModeProperties);
    }

    // The first chunk of the tag in the measure after a layout.
    bv::CChunk* ChunkOf(bv::CMeasure* pMeasure, const char* tag)
    {
        m_pPart->Repaginate();
        Paint();
        for (bv::CMeasureChunk* pChunk : pMeasure->GetChunks())
            if (pChunk->GetTag() == bv::EnfTag(tag))
                return pChunk;
        return nullptr;
    }

    // A properties click on the chunk (hovered on its rectangle).
    bv::BOOL ClickOn(bv::CChunk* pChunk)
    {
        const bv::ClickPoint click = ClickAt(0, 1, 0.5, 0x8004);
        if (!Hover(pChunk))
            return FALSE;
        PropertiesMode();
        return m_pContext->EditElementProperties(click);
    }

    // The name of the last undo group; 0 for none.
    int LastUndoName()
    {
        const bv::OperationHistory& history = m_doc.History();
        return history.UndoCount() > 0 ? history.GetGroup(history.UndoCount() - 1)->GetNameId() : 0;
    }

    bvtest::ScopedGuiApp m_app;
    scoretest::TestScoreDocument m_doc;
    NullView m_view;
    bv::CPart* m_pPart = nullptr;
    std::unique_ptr<bv::ScoreEditingContext> m_pContext;
};

} // namespace editingtest
