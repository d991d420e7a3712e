// The measures a clef lists as starting and ending under it: in bar order,
// each once, the same after the staff sets its clefs again, and a measure
// that takes a clef out of bar order is sorted into place. The measures a
// key signature lists: the same, and a measure that another key takes
// leaves the first key's list.
#include "ScoreTestSupport.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

#include <vector>

using namespace bv;

namespace {

std::vector<int> Bars(const CStaff* pStaff, const CClefChunk* pClef, int nList)
{
    std::vector<int> bars;
    for (const CMeasure* pMeasure : pClef->GetMeasures(nList))
        bars.push_back(pStaff->IndexOfMeasure(pMeasure));
    return bars;
}

std::vector<int> KeyBars(const CStaff* pStaff, const CKeySignatureChunk* pKey)
{
    std::vector<int> bars;
    for (const CMeasure* pMeasure : pKey->GetMeasures())
        bars.push_back(pStaff->IndexOfMeasure(pMeasure));
    return bars;
}

} // namespace

TEST(ClefListsTest, ClefsListTheirBarsInOrderOnceAndAgainAfterEveryUpdate)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 12);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    CClefChunk* pA = AddNewClef(pStaff->GetMeasure(0), 0, 901);
    CClefChunk* pB = AddNewClef(pStaff->GetMeasure(4), 0, 902);
    CClefChunk* pC = AddNewClef(pStaff->GetMeasure(8), 1000, 903); // inside bar 8
    using V = std::vector<int>;
    for (int pass = 0; pass < 3; ++pass) {
        pStaff->UpdateClefs();
        EXPECT_EQ(Bars(pStaff, pA, 0), (V{0, 1, 2, 3})) << pass;
        EXPECT_EQ(Bars(pStaff, pA, 1), (V{0, 1, 2, 3})) << pass;
        EXPECT_EQ(Bars(pStaff, pB, 0), (V{4, 5, 6, 7, 8})) << pass;
        EXPECT_EQ(Bars(pStaff, pB, 1), (V{4, 5, 6, 7})) << pass;
        EXPECT_EQ(Bars(pStaff, pC, 0), (V{9, 10, 11})) << pass;
        EXPECT_EQ(Bars(pStaff, pC, 1), (V{8, 9, 10, 11})) << pass;
    }

    // Out of bar order: sorted in; back again: appended at the end in order.
    CMeasure* pThree = pStaff->GetMeasure(3);
    pThree->SetClefChunk(pC);
    EXPECT_EQ(Bars(pStaff, pC, 0), (V{3, 9, 10, 11}));
    EXPECT_EQ(Bars(pStaff, pA, 0), (V{0, 1, 2}));
    pThree->SetClefChunk(pC);
    EXPECT_EQ(Bars(pStaff, pC, 0), (V{3, 9, 10, 11})) << "the same clef again changes nothing";
    pThree->SetClefChunk(pA);
    EXPECT_EQ(Bars(pStaff, pA, 0), (V{0, 1, 2, 3}));
    EXPECT_EQ(Bars(pStaff, pC, 0), (V{9, 10, 11}));
}

TEST(ClefListsTest, KeySignaturesListTheirBarsInOrderOnceAndLoseThoseAnotherKeyTakes)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 10);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    CKeySignatureChunk* pA = AddNewKeySignature(pStaff->GetMeasure(0), 911);
    CKeySignatureChunk* pB = AddNewKeySignature(pStaff->GetMeasure(6), 912);
    using V = std::vector<int>;
    for (int pass = 0; pass < 3; ++pass) {
        pStaff->UpdateKeySignatures();
        EXPECT_EQ(KeyBars(pStaff, pA), (V{0, 1, 2, 3, 4, 5})) << pass;
        EXPECT_EQ(KeyBars(pStaff, pB), (V{6, 7, 8, 9})) << pass;
    }
    CMeasure* pTwo = pStaff->GetMeasure(2);
    pA->AddMeasure(pTwo);
    EXPECT_EQ(KeyBars(pStaff, pA), (V{0, 1, 2, 3, 4, 5})) << "a listed measure again changes nothing";
    pB->AddMeasure(pTwo);
    EXPECT_EQ(pTwo->GetKeySignatureChunk(), pB);
    EXPECT_EQ(KeyBars(pStaff, pA), (V{0, 1, 3, 4, 5}));
    EXPECT_EQ(KeyBars(pStaff, pB), (V{2, 6, 7, 8, 9})) << "sorted into place";
    pA->AddMeasure(pTwo);
    EXPECT_EQ(KeyBars(pStaff, pA), (V{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(KeyBars(pStaff, pB), (V{6, 7, 8, 9}));
}
