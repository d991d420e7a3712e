// A property change from the score reaches the long elements of its kind on
// every staff, only those, and one undo takes it back.
#include "Score/Chunks/StemNoteSupport.h"

#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/TrillChunk.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace longpropertytest {

using namespace bv;
using namespace stemtest;

// Checks that a property change made on the score reaches the matching hairpins, crescendo lines
// or trills on both staves of a part. Each test inserts its elements in one closed group, notes or
// knows their values, calls the change and reads the values through the same pointers. Because the
// insertions have a separate group, undo takes back the change alone and the pointers stay usable.
class LongPropertyRoutingTest : public StemScore
{
protected:
    CScore& Score() { return m_doc.Score(); }
};

TEST_F(LongPropertyRoutingTest, HairpinsOfTheGivenKindOnEveryStaffTakeTheValues)
{
    T().Begin(0);
    CHairpinChunkData* pUpper1 = InsertHairpin(&T(), Measure(0, 0), 1000, Measure(0, 0), 20000, 1);
    CHairpinChunkData* pUpper2 = InsertHairpin(&T(), Measure(1, 0), 1000, Measure(1, 0), 20000, 2);
    CHairpinChunkData* pLower1 = InsertHairpin(&T(), Measure(0, 1), 1000, Measure(1, 1), 20000, 1);
    // Shares kind number 1 with two of the hairpins, so only its type can keep it out of the
    // hairpin change.
    CCrescendoChunkData* pLine1 = InsertCrescendo(&T(), Measure(2, 0), 1000, Measure(2, 0), 20000, 1);
    T().End();
    ASSERT_TRUE(pUpper1 && pUpper2 && pLower1 && pLine1);
    auto values = [](const CRelativeDynamicChunkData* p) { return std::pair{p->GetBeginPermill(), p->GetEndPermill()}; };
    const auto before = values(pUpper1);
    // If the hairpin already had these values, the checks after the change would pass without any
    // change.
    ASSERT_NE(before, (std::pair{300, 700}));
    const auto lineBefore = values(pLine1);
    const auto otherBefore = values(pUpper2);

    // Kinds other than 1 and 2 reach nothing.
    Score().ChangeHairpins(&T(), 3, 300, 700);
    EXPECT_EQ(values(pUpper1), before);

    Score().ChangeHairpins(&T(), 1, 300, 700);
    EXPECT_EQ(values(pUpper1), (std::pair{300, 700}));
    EXPECT_EQ(values(pLower1), (std::pair{300, 700}));
    EXPECT_EQ(values(pUpper2), otherBefore) << "another kind";
    EXPECT_EQ(values(pLine1), lineBefore) << "a crescendo line is not a hairpin";

    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(values(pUpper1), before);
    EXPECT_EQ(values(pLower1), before);

    Score().ChangeCrescendos(&T(), 1, 250, 750);
    EXPECT_EQ(values(pLine1), (std::pair{250, 750}));
    // The reverse case: the hairpin has kind 1 as well but must not follow a crescendo change.
    EXPECT_EQ(values(pUpper1), before);
}

TEST_F(LongPropertyRoutingTest, TrillsOnEveryStaffTakeTheValueAndOneUndoRestoresThem)
{
    T().Begin(kUndoInsertTrill);
    CTrillChunkData* pUpper = InsertTrill(&T(), Measure(0, 0), 1000, Measure(0, 0), 20000);
    CTrillChunkData* pLower = InsertTrill(&T(), Measure(1, 1), 1000, Measure(1, 1), 20000);
    T().End();
    ASSERT_TRUE(pUpper && pLower);
    // The test opens no group here, so the change has to supply its own, and that one group must
    // cover both staves.
    Score().ChangeTrills(&T(), 12);
    EXPECT_EQ(pUpper->GetValue(), 12);
    EXPECT_EQ(pLower->GetValue(), 12);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pUpper->GetValue(), kDefaultTrillSpeed);
    EXPECT_EQ(pLower->GetValue(), kDefaultTrillSpeed);
}

} // namespace longpropertytest
