// Closing a score document through its own close path: a laid-out score
// with a tuplet across a barline, an arpeggio chain across the staves and
// an undone deletion in the history goes without reaching anything freed
// (the sanitizer build fails the test otherwise).
#include "ScoreDocumentTestSupport.h"

#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

namespace scoredoctest {
namespace {

using bv::CBrevisto4Doc;

// A chord of one note in a new event of the measure.
bv::CVerticalEventChunk* AddChord(CBrevisto4Doc& doc, bv::CMeasure* pMeasure, std::int32_t nPosition)
{
    bv::CVerticalEventChunk* pEvent = bv::InsertVerticalEvent(nullptr, pMeasure, nPosition);
    if (!pEvent)
        return nullptr;
    bv::UINT& counter = *doc.GetObjectIdCounter();
    int nSlot = -1;
    const std::uint32_t nStemId = ++counter;
    if (!pEvent->AddNewDurationChunk(nSlot, bv::EnfTag("stem"), 4, nStemId))
        return nullptr;
    auto* pStem = dynamic_cast<bv::CStemChunk*>(pEvent->FindChildById(nStemId));
    if (!pStem)
        return nullptr;
    pStem->CreateNote(++counter)->SetParam(bv::kNoteParamPosition, 2);
    return pEvent;
}

// A laid-out page whose rows hold the elements' rectangles and handles.
void LayOut(bv::CScore& score)
{
    score.Repaginate(nullptr);
    for (int p = 0; p < score.GetPartCount(); ++p) {
        for (bv::PageLayout* pPage : score.GetPart(p)->GetPages())
            pPage->RelayoutRows();
    }
}

TEST_F(ScoreDocumentTest, ClosingALaidOutScoreWithATupletAndAnArpeggioFreesEverythingOnce)
{
    const struct
    {
        const char* name;
        bool editsAfterLayout; // the rows still list what the edits removed
    } cases[] = {{"laid out after the edits", false}, {"edited after the layout", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
        ASSERT_NE(pDoc, nullptr);
        bv::CScore* pScore = pDoc->GetScore();
        bv::CSystemManager* pManager = pScore->GetPart(0)->GetManager();
        ASSERT_EQ(pManager->GetStaffCount(), 2);
        ASSERT_GE(pManager->GetSystemCount(), 2);
        auto measure = [pManager](int nBar, int nStaff) { return pManager->GetSystem(nBar)->GetMeasure(nStaff); };

        // Three chords in each of the first two bars of the upper staff; a
        // tuplet from the last chord of the first bar into the second, and
        // one inside the second bar.
        for (int nBar = 0; nBar < 2; ++nBar) {
            for (std::int32_t nAt : {4000, 12000, 20000})
                ASSERT_NE(AddChord(*pDoc, measure(nBar, 0), nAt), nullptr);
        }
        bv::CTupletChunkData* pAcross = bv::CreateLongChunk(nullptr, measure(0, 0), 19999, measure(1, 0), 12001);
        ASSERT_NE(pAcross, nullptr);
        ASSERT_EQ(pAcross->GetPieces().size(), 2u);
        bv::CTupletChunkData* pInside = bv::CreateLongChunk(nullptr, measure(1, 0), 11999, measure(1, 0), 20001);
        ASSERT_NE(pInside, nullptr);

        // An arpeggio in each staff at the same time, chained top to bottom.
        std::vector<bv::CArpeggioChunk*> chain;
        for (int nStaff = 0; nStaff < 2; ++nStaff) {
            bv::CVerticalEventChunk* pEvent = nStaff == 0
                                                  ? measure(0, 0)->FindVerticalEventAtPosition(12000, true, false)
                                                  : AddChord(*pDoc, measure(0, 1), 12000);
            ASSERT_NE(pEvent, nullptr);
            bv::CArpeggioChunk* pArpeggio = bv::InsertArpeggio(nullptr, pEvent, nStaff);
            ASSERT_NE(pArpeggio, nullptr);
            if (!chain.empty())
                chain.back()->ConnectTo(pArpeggio, true);
            chain.push_back(pArpeggio);
        }

        if (c.editsAfterLayout) {
            LayOut(*pScore);
            EXPECT_FALSE(pInside->GetPieces().front()->GetHitRects().empty());
        }
        // The history holds the chain's deletion, undone, and the inner
        // tuplet's deletion.
        ASSERT_TRUE(chain[1]->Delete(pDoc->GetTransaction()));
        ASSERT_TRUE(pDoc->GetHistory().Undo());
        ASSERT_TRUE(pInside->Delete(pDoc->GetTransaction(), 0));
        if (!c.editsAfterLayout)
            LayOut(*pScore);
        EXPECT_FALSE(pAcross->GetPieces().front()->GetHitRects().empty());
        EXPECT_FALSE(pAcross->GetPieces().front()->GetDisplayItems().empty());

        // The framework deletes the document at the end of its close.
        CBrevisto4Doc* pClosing = pDoc.release();
        ASSERT_TRUE(pClosing->m_bAutoDelete);
        pClosing->OnCloseDocument();
    }
}

} // namespace
} // namespace scoredoctest
