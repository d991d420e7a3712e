// The score forms of the long-element property changes: each reaches the
// elements of its kind in every part and only those, is one undo group, and
// undo gives back the very same file bytes.
#include "Score/Chunks/StemNoteSupport.h"

#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/SlurChunk.h"
#include "Score/Chunks/TempoLineChunk.h"
#include "Score/Chunks/TrillChunk.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreFileTestSupport.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace longpropertyformstest {

using namespace bv;
using namespace stemtest;

namespace {

using Reader = std::function<std::string()>;

// The elements a case made: those the change must reach and those it must
// leave alone.
struct Made
{
    // Each reader holds on to one element and gives its current values as text. The same reader
    // can thus be called before the change, after it and after the undo.
    std::vector<Reader> reached;
    std::vector<Reader> untouched;
};

// The chunk score (one part of two staves) and a second part of one staff.
class TwoPartScore : public StemScore
{
public:
    // The fixture is built as a plain object, one for each case, so the test framework does not
    // call SetUp and TearDown; the constructor and destructor do. SetUp comes first because the
    // second part is added to the score it prepares.
    TwoPartScore()
    {
        SetUp();
        m_pSecond = scoretest::MakePart(m_doc, 1, 2);
    }
    // Runs while the base class and its document still exist.
    ~TwoPartScore() override { TearDown(); }
    // The framework declares this pure virtual, so without a body the class could not be
    // instantiated.
    void TestBody() override {}

    CMeasure* First(int nBar, int nStaff) const { return Measure(nBar, nStaff); }
    // Each bar is a system of its own here, and the part's single staff is measure 0 in it.
    CMeasure* Second(int nBar) const { return m_pSecond->GetManager()->GetSystem(nBar)->GetMeasure(0); }
    EditTransaction& Tx() { return T(); }
    OperationHistory& Undo() { return History(); }
    CScore& Score() { return m_doc.Score(); }

private:
    CPart* m_pSecond = nullptr;
};

std::string Pair(int a, int b)
{
    return std::to_string(a) + "/" + std::to_string(b);
}

Reader Permill(const CRelativeDynamicChunkData* p)
{
    // A failed insertion reads as "missing" instead of crashing. Among the untouched elements that
    // text is rejected at once; among the reached ones it fails the comparison with the expected
    // text after the change.
    return [p] { return p ? Pair(p->GetBeginPermill(), p->GetEndPermill()) : "missing"; };
}

Reader TempoValues(const CAccelerandoChunkData* p)
{
    return [p] { return p ? Pair(p->GetBeginValue(), p->GetEndValue()) : "missing"; };
}

Reader Extension(const CSlurChunkData* p)
{
    // The flag is part of the text because a change can alter it along with the value.
    return [p] { return p ? Pair(p->GetExtendValue(), p->GetExtendFlag()) : "missing"; };
}

Reader TrillValue(const CTrillChunkData* p)
{
    return [p] { return p ? std::to_string(p->GetValue()) : "missing"; };
}

Reader Ratio(const CTupletChunkData* p)
{
    return [p] {
        // Both returns must be std::string, since a lambda with several return statements and no
        // declared type needs them to agree.
        if (!p)
            return std::string("missing");
        CString strText;
        p->GetText(strText);
        return Pair(p->GetActualCount(), p->GetNormalCount()) + " " + std::string(strText.GetString());
    };
}

// The tuplet is created first and gets its numbers and text afterwards under the same transaction.
// A null result is passed on and shows up later as "missing".
CTupletChunkData* Tuplet(EditTransaction* pTransaction, CMeasure* pMeasure, int nActual, int nNormal,
                         const char* pText)
{
    CTupletChunkData* pTuplet = CreateLongChunk(pTransaction, pMeasure, 1000, pMeasure, 20000);
    if (pTuplet)
        pTuplet->ChangeRatio(pTransaction, nActual, nNormal, CString(pText));
    return pTuplet;
}

struct Case
{
    const char* name;
    // The score's own undo group; 0 when the caller opens the group.
    int group;
    // Called inside a group that the test opens, so everything a case inserts is separate from the
    // change.
    std::function<Made(TwoPartScore&, EditTransaction*)> build;
    std::function<void(CScore&, EditTransaction*)> apply;
    // One text serves for all reached elements, since the change gives them the same values.
    std::string expected;
};

} // namespace

TEST(LongPropertyScoreFormsTest, EachChangeReachesItsKindInEveryPartAsOneUndoGroup)
{
    const Case cases[] = {
        {"accelerandos of the kind", 44108,
         [](TwoPartScore& s, EditTransaction* pTx) {
             auto* pUpper = InsertTempoLine(pTx, kTempoLineKindAccelerando, s.First(0, 0), 1000, s.First(0, 0), 20000);
             // Lies in the second part and runs over two bars, so the change has to leave the
             // first part to reach it.
             auto* pOther = InsertTempoLine(pTx, kTempoLineKindAccelerando, s.Second(0), 1000, s.Second(1), 20000);
             auto* pRitardando = InsertTempoLine(pTx, kTempoLineKindRitardando, s.First(1, 1), 1000, s.First(1, 1), 20000);
             return Made{{TempoValues(pUpper), TempoValues(pOther)}, {TempoValues(pRitardando)}};
         },
         [](CScore& score, EditTransaction* pTx) { score.ChangeAccelerandos(pTx, kTempoLineKindAccelerando, 70, 130); },
         "70/130"},
        {"crescendo lines of the kind", 44104,
         [](TwoPartScore& s, EditTransaction* pTx) {
             auto* pUpper = InsertCrescendo(pTx, s.First(0, 1), 1000, s.First(0, 1), 20000, 1);
             auto* pOther = InsertCrescendo(pTx, s.Second(1), 1000, s.Second(1), 20000, 1);
             // The two untouched elements differ in one respect each: this one has the right type
             // and the wrong kind, the hairpin the right kind number and the wrong type.
             auto* pKindTwo = InsertCrescendo(pTx, s.First(1, 0), 1000, s.First(1, 0), 20000, 2);
             auto* pHairpin = InsertHairpin(pTx, s.First(2, 0), 1000, s.First(2, 0), 20000, 1);
             return Made{{Permill(pUpper), Permill(pOther)}, {Permill(pKindTwo), Permill(pHairpin)}};
         },
         [](CScore& score, EditTransaction* pTx) { score.ChangeCrescendos(pTx, 1, 250, 750); }, "250/750"},
        {"hairpins of the kind", 44104,
         [](TwoPartScore& s, EditTransaction* pTx) {
             auto* pUpper = InsertHairpin(pTx, s.First(0, 0), 1000, s.First(1, 0), 20000, 2);
             auto* pOther = InsertHairpin(pTx, s.Second(0), 1000, s.Second(0), 20000, 2);
             auto* pKindOne = InsertHairpin(pTx, s.First(2, 1), 1000, s.First(2, 1), 20000, 1);
             auto* pLine = InsertCrescendo(pTx, s.First(2, 0), 1000, s.First(2, 0), 20000, 2);
             return Made{{Permill(pUpper), Permill(pOther)}, {Permill(pKindOne), Permill(pLine)}};
         },
         [](CScore& score, EditTransaction* pTx) { score.ChangeHairpins(pTx, 2, 300, 700); }, "300/700"},
        {"every slur", 44105,
         [](TwoPartScore& s, EditTransaction* pTx) {
             auto* pUpper = CreateSlur(pTx, s.First(0, 1), 1000, s.First(1, 1), 20000);
             auto* pOther = CreateSlur(pTx, s.Second(0), 1000, s.Second(0), 20000);
             // Slurs are changed without regard to kind, so only an element of another type can
             // serve as the untouched one.
             auto* pTrill = InsertTrill(pTx, s.First(0, 0), 1000, s.First(0, 0), 20000);
             return Made{{Extension(pUpper), Extension(pOther)}, {TrillValue(pTrill)}};
         },
         // A second value of 0 turns the extension off (flag 1).
         [](CScore& score, EditTransaction* pTx) { score.ChangeSlurs(pTx, 5, 0); }, "5/1"},
        {"every trill", 44107,
         [](TwoPartScore& s, EditTransaction* pTx) {
             auto* pUpper = InsertTrill(pTx, s.First(2, 0), 1000, s.First(2, 0), 20000);
             auto* pOther = InsertTrill(pTx, s.Second(1), 1000, s.Second(1), 20000);
             auto* pSlur = CreateSlur(pTx, s.First(0, 0), 1000, s.First(0, 0), 20000);
             return Made{{TrillValue(pUpper), TrillValue(pOther)}, {Extension(pSlur)}};
         },
         [](CScore& score, EditTransaction* pTx) { score.ChangeTrills(pTx, 12); }, "12"},
        {"tuplets of both numbers", 0,
         [](TwoPartScore& s, EditTransaction* pTx) {
             auto* pUpper = Tuplet(pTx, s.First(0, 0), 3, 2, "3");
             auto* pOther = Tuplet(pTx, s.Second(1), 3, 2, "3");
             auto* pFive = Tuplet(pTx, s.First(1, 1), 5, 4, "5");
             // Shares the actual count 3 with the reached tuplets but has 4 as its normal count,
             // so a match on the first number alone would wrongly change it.
             auto* pSameActual = Tuplet(pTx, s.First(2, 1), 3, 4, "3");
             return Made{{Ratio(pUpper), Ratio(pOther)}, {Ratio(pFive), Ratio(pSameActual)}};
         },
         [](CScore& score, EditTransaction* pTx) { score.ChangeTupletTexts(pTx, 3, 2, CString("tri")); }, "3/2 tri"},
    };
    for (const Case& c : cases) {
        // A new score for each case keeps the elements and undo groups of one case out of the
        // next.
        TwoPartScore s;
        EditTransaction* pTx = &s.Tx();
        pTx->Begin(0);
        const Made made = c.build(s, pTx);
        pTx->End();
        std::vector<std::string> reachedBefore;
        for (const Reader& read : made.reached) {
            reachedBefore.push_back(read());
            // An element that already showed the expected text would make the later comparison
            // pass without any change.
            ASSERT_NE(reachedBefore.back(), c.expected) << c.name << ": the change must show";
        }
        std::vector<std::string> untouchedBefore;
        for (const Reader& read : made.untouched) {
            untouchedBefore.push_back(read());
            ASSERT_NE(untouchedBefore.back(), "missing") << c.name;
        }
        // Taken after the building group is closed and before the change, so it is the exact state
        // that one undo must return to.
        const scorefiletest::Bytes before = scorefiletest::SaveScore(s.Score());
        ASSERT_FALSE(before.empty()) << c.name;
        // Also the index of the next group: if there is 1 group now, the change must make it 2 and
        // its group is found at index 1.
        const int nGroups = s.Undo().Count();

        // The tuplet change runs inside a group opened by the caller; the other changes open one
        // themselves and are called without it.
        if (c.group == 0)
            pTx->Begin(0);
        c.apply(s.Score(), pTx);
        if (c.group == 0)
            pTx->End();

        for (const Reader& read : made.reached)
            EXPECT_EQ(read(), c.expected) << c.name;
        for (std::size_t i = 0; i < made.untouched.size(); ++i)
            EXPECT_EQ(made.untouched[i](), untouchedBefore[i]) << c.name << ": element " << i << " is not of the kind";
        // Fatal on purpose, because the next check fetches the group at this index and needs it to
        // exist.
        ASSERT_EQ(s.Undo().Count(), nGroups + 1) << c.name << ": one undo group";
        if (c.group != 0)
            EXPECT_EQ(s.Undo().GetGroup(nGroups)->GetNameId(), c.group) << c.name;

        ASSERT_TRUE(s.Undo().Undo()) << c.name;
        // The change only altered values, so the readers' elements are still there after the undo
        // and can be read directly.
        for (std::size_t i = 0; i < made.reached.size(); ++i)
            EXPECT_EQ(made.reached[i](), reachedBefore[i]) << c.name;
        // Compares the whole saved score, which also catches a difference in something the readers
        // do not show.
        EXPECT_EQ(scorefiletest::SaveScore(s.Score()), before) << c.name << ": undo gives back the same bytes";
    }
}

} // namespace longpropertyformstest
