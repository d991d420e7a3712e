/*
 * Checks that edits to time signatures and barlines change the score and that undo takes them
 * back. Each fixture builds one part of a few bars in its own document; most tests then open a
 * transaction, perform operations, end it and compare the bars with what they expect. A time
 * signature is one chunk shared by a run of bars, so those tests compare a list holding the chunk
 * of each bar. Chunks that undo or redo brings back are looked up again through their bar or id.
 */
#include "ScoreTestSupport.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/SignatureOperations.h"

#include <gtest/gtest.h>

namespace signatureoptest {

using namespace bv;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

// Starts with five bars under one 3/4 signature. It is added without a transaction, so the first
// undo in a test reaches the test's own edit and not this setup.
class TimeSignatureOperationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pPart = MakePart(m_doc, 1, 5);
        m_pOld = AddNewTimeSignature(Bar(0), ++m_doc.Counter());
        m_pOld->SetSignature(3, 4, false);
    }
    CSystem* Bar(int n) const { return m_pPart->GetManager()->GetSystem(n); }
    // Gives one entry per bar, so a signature that covers three bars appears three times.
    std::vector<CTimeSignatureChunk*> Signatures() const
    {
        std::vector<CTimeSignatureChunk*> signatures;
        for (CSystem* pBar : m_pPart->GetManager()->GetSystems())
            signatures.push_back(pBar->GetTimeSignature());
        return signatures;
    }
    // Inserts the chunk and sets its numbers inside one transaction, so a single undo takes back
    // both.
    CTimeSignatureChunk* Insert(int nBar, int nNumerator, int nDenominator)
    {
        EditTransaction& transaction = m_doc.Transaction();
        transaction.Begin(1);
        const UINT nId = transaction.NewObjectId();
        CTimeSignatureChunk* pNew = InsertTimeSignature(&transaction, Bar(nBar), nId);
        ChangeTimeSignature(&transaction, pNew, nNumerator, nDenominator, true);
        transaction.End();
        return pNew;
    }

    TestScoreDocument m_doc;
    CPart* m_pPart = nullptr;
    CTimeSignatureChunk* m_pOld = nullptr;
};

TEST_F(TimeSignatureOperationTest, ANewSignatureTakesOverTheRestOfTheRunAndUndoGivesItBack)
{
    CTimeSignatureChunk* pNew = Insert(2, 5, 8);
    using V = std::vector<CTimeSignatureChunk*>;
    // Inserted at bar 2 of bars 0 to 4, the new chunk gets bars 2, 3 and 4 and the old one keeps 0
    // and 1.
    EXPECT_EQ(Signatures(), (V{m_pOld, m_pOld, pNew, pNew, pNew}));
    EXPECT_EQ(pNew->GetNumerator(), 5);
    EXPECT_EQ(m_pOld->GetSystems(), (std::vector<CSystem*>{Bar(0), Bar(1)}));
    EXPECT_GRID_SOUND(m_pPart);

    ASSERT_TRUE(m_doc.History().Undo());
    EXPECT_EQ(Signatures(), (V(5, m_pOld)));
    EXPECT_EQ(m_pOld->GetSystems().size(), 5u);
    ASSERT_TRUE(m_doc.History().Redo());
    CTimeSignatureChunk* pAgain = Bar(2)->GetTimeSignature();
    EXPECT_NE(pAgain, m_pOld);
    EXPECT_EQ(pAgain->GetNumerator(), 5);
    EXPECT_EQ(pAgain->GetDenominator(), 8);
    EXPECT_EQ(Signatures(), (V{m_pOld, m_pOld, pAgain, pAgain, pAgain}));
}

TEST_F(TimeSignatureOperationTest, ARunEndingBeforeAnotherSignatureStopsThere)
{
    // Bar 4 comes first so that the later insertion at bar 2 has a signature to stop at: it gets
    // bars 2 and 3 only.
    CTimeSignatureChunk* pLast = Insert(4, 2, 2);
    CTimeSignatureChunk* pMiddle = Insert(2, 7, 8);
    using V = std::vector<CTimeSignatureChunk*>;
    EXPECT_EQ(Signatures(), (V{m_pOld, m_pOld, pMiddle, pMiddle, pLast}));
}

TEST_F(TimeSignatureOperationTest, DeletingASignatureGivesItsBarsTheOneBeforeAndDeletesIt)
{
    CTimeSignatureChunk* pNew = Insert(2, 5, 8);
    (void)pNew;
    EditTransaction& transaction = m_doc.Transaction();
    transaction.Begin(1);
    // Bar 3 lies inside the run that began at bar 2 and answers the same chunk, so deleting it
    // changes bars 2 to 4 together.
    EXPECT_TRUE(DeleteTimeSignature(&transaction, Bar(3)->GetTimeSignature()));
    transaction.End();
    using V = std::vector<CTimeSignatureChunk*>;
    EXPECT_EQ(Signatures(), (V(5, m_pOld)));
    ASSERT_TRUE(m_doc.History().Undo());
    CTimeSignatureChunk* pBack = Bar(2)->GetTimeSignature();
    EXPECT_NE(pBack, m_pOld);
    EXPECT_EQ(pBack->GetNumerator(), 5);
    EXPECT_EQ(pBack->GetDenominator(), 8);
    EXPECT_EQ(Signatures(), (V{m_pOld, m_pOld, pBack, pBack, pBack}));
}

TEST_F(TimeSignatureOperationTest, WithoutRecordingTheDirectFormsDoTheSame)
{
    // A null transaction applies the edit directly, so the id comes from the document's counter
    // instead of NewObjectId.
    CTimeSignatureChunk* pNew = InsertTimeSignature(nullptr, Bar(3), ++m_doc.Counter());
    ChangeTimeSignature(nullptr, pNew, 6, 8, false);
    using V = std::vector<CTimeSignatureChunk*>;
    EXPECT_EQ(Signatures(), (V{m_pOld, m_pOld, m_pOld, pNew, pNew}));
    EXPECT_EQ(pNew->GetNumerator(), 6);
    EXPECT_TRUE(DeleteTimeSignature(nullptr, pNew));
    EXPECT_EQ(Signatures(), (V(5, m_pOld)));
    // A bar without a signature has nothing to delete.
    CPart* pBare = MakePart(m_doc, 1, 2);
    EXPECT_FALSE(RemoveTimeSignature(pBare->GetManager()->GetSystem(1)));
}

class BarlineOperationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pPart = MakePart(m_doc, 1, 3);
        m_pBarline = m_pPart->GetManager()->GetSystem(0)->GetEndBarline();
    }
    TestScoreDocument m_doc;
    CPart* m_pPart = nullptr;
    CBarlineChunk* m_pBarline = nullptr;
};

TEST_F(BarlineOperationTest, ParametersChangeUndoablyAndUnknownOnesChangeNothing)
{
    EditTransaction& transaction = m_doc.Transaction();
    transaction.Begin(1);
    // Parameter 1 hides the barline and 0 sets its kind; 7 is unknown, so the 5 is dropped and
    // reads back as 0.
    transaction.Perform(new COpBarlineParam(m_pBarline, 1, 1));
    transaction.Perform(new COpBarlineParam(m_pBarline, 0, BARLINE_FINAL));
    transaction.Perform(new COpBarlineParam(m_pBarline, 7, 5));
    transaction.End();
    EXPECT_TRUE(m_pBarline->IsHidden());
    EXPECT_EQ(m_pBarline->GetKind(), BARLINE_FINAL);
    EXPECT_EQ(m_pBarline->GetParameter(7), 0);
    ASSERT_TRUE(m_doc.History().Undo());
    EXPECT_FALSE(m_pBarline->IsHidden());
    EXPECT_EQ(m_pBarline->GetKind(), BARLINE_SINGLE);
}

TEST_F(BarlineOperationTest, EndingsChangeUndoably)
{
    EditTransaction& transaction = m_doc.Transaction();
    transaction.Begin(1);
    transaction.Perform(new COpBarlineAltRepeatNum(m_pBarline, 3));
    transaction.Perform(new COpBarlineAltRepeatEnd(m_pBarline, true));
    transaction.End();
    EXPECT_EQ(m_pBarline->GetAltEndings(), 3u);
    EXPECT_TRUE(m_pBarline->IsAltEnd());
    ASSERT_TRUE(m_doc.History().Undo());
    EXPECT_EQ(m_pBarline->GetAltEndings(), 0u);
    EXPECT_FALSE(m_pBarline->IsAltEnd());
    // The operation finds its barline by id: one that is gone fails.
    COpBarlineParam lost(m_pBarline, 0, BARLINE_DOUBLE);
    // This operation runs outside a transaction, so the test itself gives it the score to search.
    lost.SetRoot(&m_doc.Score());
    m_doc.Score().DeletePartAt(0);
    lost.ResetResolved();
    EXPECT_FALSE(lost.Execute());
}

TEST_F(BarlineOperationTest, JumpSymbolsComeAndGoAndADragIsOneAtom)
{
    EditTransaction& transaction = m_doc.Transaction();
    // Kept by the test, since the id is what finds the symbol again after its deletion is undone.
    const UINT nJump = transaction.NewObjectId();
    transaction.Begin(1);
    transaction.Perform(new COpJumpSymbolIns(m_pBarline, nJump, 4));
    transaction.End();
    CJumpChunk* pJump = m_pBarline->FindJumpSymbol(nJump);
    ASSERT_NE(pJump, nullptr);
    EXPECT_EQ(pJump->GetKind(), 4);
    // Set outside a transaction: this is the position to which undoing the drag has to return.
    pJump->SetPlacement(10, 0);

    transaction.Begin(2);
    // Three moves of one symbol in one transaction merge into one operation that keeps the first
    // starting point: undo goes from 15, 9 to 10, 0 and not to 14, 9.
    transaction.Perform(new COpJumpSymbolPos(pJump, 12, 5));
    transaction.Perform(new COpJumpSymbolPos(pJump, 14, 9));
    transaction.Perform(new COpJumpSymbolPos(pJump, 15, 9));
    // Has to be asked before End, while the group is still open.
    ASSERT_NE(transaction.GetOpenGroup(), nullptr);
    EXPECT_EQ(transaction.GetOpenGroup()->GetCount(), 1);
    transaction.End();
    EXPECT_EQ(pJump->GetVerticalPosition(), 15);
    EXPECT_EQ(pJump->GetOffset(), 9);
    ASSERT_TRUE(m_doc.History().Undo());
    EXPECT_EQ(pJump->GetVerticalPosition(), 10);
    EXPECT_EQ(pJump->GetOffset(), 0);

    transaction.Begin(3);
    transaction.Perform(new COpJumpSymbolDel(pJump));
    transaction.End();
    EXPECT_EQ(m_pBarline->FindJumpSymbol(nJump), nullptr);
    ASSERT_TRUE(m_doc.History().Undo());
    pJump = m_pBarline->FindJumpSymbol(nJump);
    ASSERT_NE(pJump, nullptr);
    EXPECT_EQ(pJump->GetKind(), 4);
}

} // namespace signatureoptest
