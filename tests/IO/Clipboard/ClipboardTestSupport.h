// Score-clipboard tests: score documents whose scores are built in code
// (one part, staves and bars made without undo), the chunks the tests place
// in them, and the ENF bytes by which a score is compared with itself.
#pragma once

#include "IO/Clipboard/ScoreClipboard.h"
#include "IO/Document/ScoreDocumentTestSupport.h"
#include "Score/Model/ScoreTestSupport.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/TextChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <memory>
#include <string>
#include <vector>

namespace cliptest {

class ClipboardTest : public scoredoctest::ScoreDocumentTest
{
protected:
    void SetUp() override
    {
        ScoreDocumentTest::SetUp();
        if (!Started())
            return;
        m_props.RegisterBool(bv::kOptionShowPasteOptions, false, true);
        m_oldHook = bv::SetDoModalAnswerHook([this](bv::CDialog& dialog) {
            ++m_dialogs;
            if (m_answer)
                m_answer(dialog);
        });
    }
    void TearDown() override
    {
        if (Started()) {
            m_clipboard.reset();
            m_scores.clear();
            bv::SetDoModalAnswerHook(m_oldHook);
        }
        ScoreDocumentTest::TearDown();
    }

    // A document with a score of one part of the staves and bars.
    bv::CBrevisto4Doc* MakeScore(int nStaves, int nBars)
    {
        auto pDoc = std::make_unique<bv::CBrevisto4Doc>();
        pDoc->TakeScore(new bv::CScore());
        bv::UINT* pCounter = pDoc->GetObjectIdCounter();
        auto id = [pCounter] { return ++*pCounter; };
        const bv::UINT nPart = id(), nStaff = id(), nBar = id(), nMeasure = id(), nBegin = id(), nEnd = id();
        bv::CPart* pPart = pDoc->GetScore()->InsertPartWithIds(0, nPart, nStaff, nBar, nMeasure, nBegin, nEnd);
        bv::CSystemManager* pGrid = pPart->GetManager();
        while (pGrid->GetStaffCount() < nStaves)
            pGrid->InsertStaffUndoable(nullptr, bv::OSSIA_NONE, pGrid->GetStaffCount());
        while (pGrid->GetSystemCount() < nBars)
            pGrid->AddSystem(nullptr, pGrid->GetSystemCount(), true);
        // Every measure shown, as in a score made from a template.
        for (bv::CSystem* pBar : pGrid->GetSystems())
            pBar->ShowRegularMeasures(nullptr);
        m_scores.push_back(std::move(pDoc));
        return m_scores.back().get();
    }

    static bv::CPart* PartOf(bv::CBrevisto4Doc* pDoc) { return pDoc->GetScore()->GetPart(0); }
    static bv::CSystemManager* GridOf(bv::CBrevisto4Doc* pDoc) { return PartOf(pDoc)->GetManager(); }
    static bv::CMeasure* MeasureOf(bv::CBrevisto4Doc* pDoc, int nStaff, int nBar)
    {
        return GridOf(pDoc)->GetStaff(nStaff)->GetMeasure(nBar);
    }

    // A vertical event holding a quarter rest in voice slot 0.
    static bv::CRestChunk* AddRest(bv::CMeasure* pMeasure, std::int32_t nPosition)
    {
        bv::CVerticalEventChunk* pEvent = bv::InsertVerticalEvent(nullptr, pMeasure, nPosition);
        return pEvent ? bv::InsertRest(nullptr, pEvent, 0, 4) : nullptr;
    }
    static bv::CTextChunk* AddText(bv::CMeasure* pMeasure, std::int32_t nPosition, int nStyle)
    {
        bv::CTextChunk* pText = bv::InsertText(nullptr, pMeasure, nPosition);
        if (pText) {
            bv::TextData data = pText->GetTextData();
            data.SetStyle(nStyle);
            pText->SetTextData(data);
        }
        return pText;
    }
    static bv::CClefChunk* AddClef(bv::CBrevisto4Doc* pDoc, bv::CMeasure* pMeasure, std::int32_t nPosition)
    {
        return bv::InsertClef(nullptr, pMeasure, nPosition, ++*pDoc->GetObjectIdCounter());
    }

    // (position, tag) of every chunk of the measure, pieces of long
    // elements left out.
    static std::vector<std::pair<std::int32_t, std::string>> Chunks(const bv::CMeasure* pMeasure)
    {
        std::vector<std::pair<std::int32_t, std::string>> chunks;
        for (const bv::CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            if (!pChunk->IsLongPiece())
                chunks.emplace_back(pChunk->GetPosition(), bv::EnfTagToString(pChunk->GetTag()));
        }
        return chunks;
    }
    static std::vector<std::int32_t> EventPositions(const bv::CMeasure* pMeasure)
    {
        std::vector<std::int32_t> positions;
        for (const bv::CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            if (pChunk->GetTag() == bv::EnfTag("vert"))
                positions.push_back(pChunk->GetPosition());
        }
        return positions;
    }

    // The whole score as the program writes it.
    static std::string ScoreBytes(bv::CBrevisto4Doc* pDoc)
    {
        bv::EnfStreamWriter writer;
        EXPECT_TRUE(pDoc->GetScore()->WriteEnf(writer));
        return std::string(reinterpret_cast<const char*>(writer.GetData()), static_cast<std::size_t>(writer.GetSize()));
    }
    // The clipboard part as a selection-free write would give it.
    std::string ClipboardBytes() const
    {
        bv::EnfStreamWriter writer;
        if (bv::CPart* pPart = m_clipboard->GetPart())
            pPart->WriteEnf(writer, false);
        return std::string(reinterpret_cast<const char*>(writer.GetData()), static_cast<std::size_t>(writer.GetSize()));
    }

    // The view's copy: the changed flags follow the selection first.
    void CopySelection(bv::CBrevisto4Doc* pDoc, bool bTrim = true, bool bDropStaves = true)
    {
        ASSERT_EQ(bv::ScoreClipboard::CountPartsWithSelection(pDoc->GetScore()), 1);
        m_clipboard->Copy(PartOf(pDoc), bTrim, bDropStaves);
    }

    std::unique_ptr<bv::ScoreClipboard> m_clipboard = std::make_unique<bv::ScoreClipboard>();
    std::vector<std::unique_ptr<bv::CBrevisto4Doc>> m_scores;
    std::function<void(bv::CDialog&)> m_answer;
    int m_dialogs = 0;
    bv::DoModalAnswerHook m_oldHook;
};

// The bar tests: the clipboard holds one bar with a rest at 0x2000 (a
// failed copy stops Started()).
class OneRestBarTest : public ClipboardTest
{
protected:
    void SetUp() override
    {
        ClipboardTest::SetUp();
        if (!Started())
            return;
        bv::CBrevisto4Doc* pSource = MakeScore(1, 1);
        AddRest(MeasureOf(pSource, 0, 0), 0x2000)->Select();
        CopySelection(pSource);
        ASSERT_FALSE(m_clipboard->IsEmpty());
    }
};

} // namespace cliptest
