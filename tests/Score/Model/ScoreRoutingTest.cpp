// Score operations that run a staff- or part-level operation over every
// part, inside their own undo group where one is named.
#include "ScoreTestSupport.h"

#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Operation.h"

#include <gtest/gtest.h>

namespace scorerouting_test {

using namespace bv;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

TEST(ScoreRoutingTest, DynamicSymbolsOfTheKindInEveryPartTakeTheVolumeInOneGroup)
{
    TestScoreDocument doc;
    CPart* pFirst = MakePart(doc, 1, 2);
    CPart* pSecond = MakePart(doc, 2, 1);
    // The null transaction keeps the insertions out of the undo history, so the count checked
    // later covers the operation alone. Two symbols are of kind 3 and one, in the same part as the
    // second, is of kind 4.
    CDynaSymbolChunk* pA = InsertDynamicSymbol(nullptr, pFirst->GetManager()->GetSystem(1)->GetMeasure(0), 3, 100);
    CDynaSymbolChunk* pB = InsertDynamicSymbol(nullptr, pSecond->GetManager()->GetSystem(0)->GetMeasure(1), 3, 200);
    CDynaSymbolChunk* pOther = InsertDynamicSymbol(nullptr, pSecond->GetManager()->GetSystem(0)->GetMeasure(0), 4, 0);
    ASSERT_TRUE(pA && pB && pOther);
    const int nOtherVolume = pOther->GetVolume();
    // The operation opens its own group.
    doc.Score().ChangeDynamicSymbols(&doc.Transaction(), 3, 111);
    EXPECT_EQ(pA->GetVolume(), 111);
    EXPECT_EQ(pB->GetVolume(), 111);
    EXPECT_EQ(pOther->GetVolume(), nOtherVolume);
    // Both parts were changed within a single group, so one Undo takes the whole operation back.
    ASSERT_EQ(doc.History().Count(), 1);
    EXPECT_EQ(doc.History().GetGroup(0)->GetNameId(), 44109);
    ASSERT_TRUE(doc.History().Undo());
    EXPECT_NE(pA->GetVolume(), 111);
}

TEST(ScoreRoutingTest, DeletingRubatosAnswersWhetherAnyPartHadOne)
{
    TestScoreDocument doc;
    CPart* pFirst = MakePart(doc, 1, 1);
    CPart* pSecond = MakePart(doc, 1, 1);
    EditTransaction& t = doc.Transaction();
    // Here the caller opens and closes the group around DeleteRubatos, unlike the volume change
    // above.
    t.Begin(0);
    EXPECT_FALSE(doc.Score().DeleteRubatos(&t));
    t.End();
    // The rubato goes into the second part only, so a true answer shows that the search goes on
    // past a part without one. The counter is raised first to give the chunk an unused id.
    InsertTempoRubato(nullptr, pSecond->GetManager()->GetSystem(0)->GetMeasure(0), 500, ++doc.Counter(), 90.0);
    t.Begin(0);
    EXPECT_TRUE(doc.Score().DeleteRubatos(&t));
    t.End();
    EXPECT_FALSE(pSecond->GetManager()->GetSystem(0)->GetMeasure(0)->HasChunkWithTag(EnfTag("temr")));
    EXPECT_FALSE(pFirst->GetManager()->GetSystem(0)->GetMeasure(0)->HasChunkWithTag(EnfTag("temr")));
    ASSERT_TRUE(doc.History().Undo());
    EXPECT_TRUE(pSecond->GetManager()->GetSystem(0)->GetMeasure(0)->HasChunkWithTag(EnfTag("temr")));
}

TEST(ScoreRoutingTest, AnOssiaStaffWithoutARangeIsDeleted)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 2, 2);
    CSystemManager* pManager = pPart->GetManager();
    // The kind is set outside the group, so the later Undo brings back the deleted staff but does
    // not undo this setting. No range is given to the staff, which is what makes the tidying
    // remove it.
    pManager->GetStaff(1)->SetOssiaKind(OSSIA_BELOW);
    EditTransaction& t = doc.Transaction();
    t.Begin(0);
    doc.Score().TidyOssiaStaves(&t);
    t.End();
    EXPECT_EQ(pManager->GetStaffCount(), 1);
    EXPECT_FALSE(pManager->GetStaff(0)->IsOssia());
    ASSERT_TRUE(doc.History().Undo());
    EXPECT_EQ(pManager->GetStaffCount(), 2);
}

} // namespace scorerouting_test
