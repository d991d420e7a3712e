// The fixture of the score window tests: a main window, a new score of a
// template in a window with its two panes, and notes in the spaces of the
// first bar.
#pragma once

#include "Score/Pagging/ScoreWindow/Brevisto4View.h"
#include "Score/Pagging/ScoreWindow/ScoreViewTestSupport.h"

#include "IO/Document/ScoreDocumentTestSupport.h"
#include "UI/View/ViewTestSupport.h"

#include "GDI/DC.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <memory>
#include <vector>

namespace scoreviewtest {

using namespace bv;

constexpr UINT kOptionPageArrangement = 8372;

std::vector<CNoteChunk*> AddSpaceNotes(CScore& score);

class ScoreWindowTest : public scoredoctest::ScoreDocumentTest
{
protected:
    void SetUp() override
    {
        scoredoctest::ScoreDocumentTest::SetUp();
        if (!Started())
            return;
        m_props.RegisterInt(kOptionDisplayUnits, false, 0);
        m_props.RegisterDouble(kOptionZoomCalibration, false, 4.3);
        m_props.RegisterInt(kOptionInitialPanes, false, 0);
        m_props.RegisterInt(kOptionOpenMidiConsole, false, 0);
        m_props.RegisterBool(kOptionShowRecognitionReport, false, true);
        m_props.RegisterBool(kOptionUnifyAfterRecognition, false, true);
        m_props.RegisterBool(kOptionSaveAsAfterRecognition, false, false);
        // Pages one below another.
        m_props.RegisterInt(kOptionPageArrangement, false, 1);
        m_oldHooks = SetScoreViewHooks(ScoreViewHooks{});
        m_pMain = std::make_unique<bvtest::MainWindowScope>();
    }
    void TearDown() override
    {
        if (Started()) {
            m_pMain.reset();
            SetScoreViewHooks(m_oldHooks);
        }
        scoredoctest::ScoreDocumentTest::TearDown();
    }

    // A score window on the document as the score template opens it.
    CEMFFrame* Open(CBrevisto4Doc* pDoc)
    {
        CEMFFrame* pFrame = MakeFrame(pDoc);
        return pFrame ? ShowFrame(pFrame, pDoc) : nullptr;
    }

    // The frame and its views, before the document is read (the template's
    // order when a file is opened).
    CEMFFrame* MakeFrame(CBrevisto4Doc* pDoc) { return scoreviewtest::MakeScoreFrame(pDoc, *m_pMain); }

    CEMFFrame* ShowFrame(CEMFFrame* pFrame, CBrevisto4Doc* pDoc)
    {
        pFrame->InitialUpdateFrame(pDoc, TRUE);
        QCoreApplication::processEvents();
        return pFrame;
    }

    // A new score of the template in a window, with its two panes.
    struct Window
    {
        std::unique_ptr<CBrevisto4Doc> pDoc;
        CEMFFrame* pFrame = nullptr;
        CBrevisto4View* pScore = nullptr;
        CBrevisto4View* pImage = nullptr;
        bool IsOpen() const { return pFrame && pScore && pImage && pScore->GetContext(); }
    };
    Window OpenNew(const char* pszTemplate, bool bWithNotes = false)
    {
        Window w;
        w.pDoc = NewScore(pszTemplate);
        if (!w.pDoc || (bWithNotes && AddSpaceNotes(*w.pDoc->GetScore()).size() != 4u))
            return w;
        w.pFrame = Open(w.pDoc.get());
        if (w.pFrame) {
            w.pScore = Pane(w.pFrame, 1);
            w.pImage = Pane(w.pFrame, 0);
        }
        return w;
    }

    static CBrevisto4View* Pane(CEMFFrame* pFrame, int nIndex) { return scoreviewtest::ScorePane(pFrame, nIndex); }

    // The pane drawn into an image of the client size.
    static QImage Paint(CBrevisto4View* pView)
    {
        CRect rect;
        pView->GetClientRect(&rect);
        QImage image(std::max(1, rect.Width()), std::max(1, rect.Height()), QImage::Format_ARGB32);
        image.fill(Qt::white);
        CDC dc;
        dc.Attach(new QPainter(&image));
        pView->OnDraw(&dc);
        delete dc.Detach();
        return image;
    }

    std::unique_ptr<bvtest::MainWindowScope> m_pMain;
    ScoreViewHooks m_oldHooks;
};

// Quarter notes in the four spaces of the first bar's upper staff, one
// event each, laid out.
struct SpaceNote
{
    std::int32_t at;
    std::uint32_t position;
};
constexpr SpaceNote kSpaceNotes[] = {{4000, 0x88001}, {12000, 0x88003}, {20000, 0x88005}, {28000, 0x88007}};

inline std::vector<CNoteChunk*> AddSpaceNotes(CScore& score)
{
    std::vector<CNoteChunk*> notes;
    CMeasure* pMeasure = score.GetPart(0)->GetManager()->GetSystem(0)->GetMeasure(0);
    for (const SpaceNote& n : kSpaceNotes) {
        CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, pMeasure, n.at);
        UINT* pCounter = score.GetIdCounter();
        const std::uint32_t nStem = ++*pCounter;
        int nSlot = -1;
        if (!pEvent || !pEvent->AddNewDurationChunk(nSlot, EnfTag("stem"), 4, nStem))
            return {};
        auto* pStem = dynamic_cast<CStemChunk*>(pEvent->FindChildById(nStem));
        if (!pStem)
            return {};
        CNoteChunk* pNote = pStem->CreateNote(++*pCounter);
        pNote->SetParam(kNoteParamPosition, static_cast<int>(n.position));
        notes.push_back(pNote);
    }
    score.UpdateAllLayouts();
    return notes;
}

// The laid-out note rectangles of the score's first page.
inline std::vector<ChunkHitRect*> NoteRects(CScore& score)
{
    std::vector<ChunkHitRect*> rects;
    PageLayout* pPage = score.GetPages().empty() ? nullptr : score.GetPages().front();
    if (!pPage)
        return rects;
    for (SystemLayout* pLine : pPage->GetLines())
        for (StaffRowLayout* pRow : pLine->GetRows())
            for (std::int32_t nIndex : pRow->GetMainList())
                if (ChunkHitRect* pHit = pRow->GetHitRect(nIndex); pHit && dynamic_cast<CNoteChunk*>(pHit->chunk))
                    rects.push_back(pHit);
    return rects;
}

// The notes of those rectangles, left to right.
inline std::vector<CNoteChunk*> NoteChunks(CScore& score)
{
    std::vector<ChunkHitRect*> rects = NoteRects(score);
    std::sort(rects.begin(), rects.end(), [](const ChunkHitRect* a, const ChunkHitRect* b) { return a->left < b->left; });
    std::vector<CNoteChunk*> notes;
    for (const ChunkHitRect* pHit : rects)
        notes.push_back(static_cast<CNoteChunk*>(pHit->chunk));
    return notes;
}

} // namespace scoreviewtest
