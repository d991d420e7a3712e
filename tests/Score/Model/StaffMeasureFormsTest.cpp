// The measure rows that count, query and empty the voices of the events,
// and the staff forms of the value and layout rows.
#include "MeasureTextBuilder.h"
#include "ScoreFileTestSupport.h"
#include "ScoreTestSupport.h"

#include "Score/Model/ChunkValueSeam.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <vector>

namespace staffmeasureforms_test {

using namespace bv;
using scorefiletest::Bytes;
using scorefiletest::SaveScore;
using measuretext::VoiceCounts;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

// Takes the bar before the staff, both counted from 0, while MakePart takes the staves before the
// bars.
CMeasure* MeasureOf(CPart* pPart, int nBar, int nStaff)
{
    return pPart->GetManager()->GetSystem(nBar)->GetMeasure(nStaff);
}

// Adds a chunk that belongs to no event. The position is stored before AddChunk, so the measure
// receives the chunk with its place already known. Callers use the result but do not delete it.
CMeasureChunk* AddPlain(TestScoreDocument& doc, CMeasure* pMeasure, const char* pTag, std::int32_t nAt)
{
    auto* pChunk = new CMeasureChunk(++doc.Counter(), EnfTag(pTag));
    pChunk->StorePosition(nAt);
    pMeasure->AddChunk(pChunk);
    return pChunk;
}

// Values by chunk; a change is stored where the test sees it.
class ValuesByChunk : public IChunkValueServices
{
public:
    // Installs itself as the chunk value service and keeps the one it replaced; the destructor
    // puts that one back. Two of these must therefore end in the reverse order of their creation.
    ValuesByChunk() : m_pOld(SetChunkValueServices(this)) {}
    ~ValuesByChunk() override { SetChunkValueServices(m_pOld); }
    // A copy would hold the same old service and reinstate it when destroyed, while the first
    // object is still meant to answer.
    ValuesByChunk(const ValuesByChunk&) = delete;
    ValuesByChunk& operator=(const ValuesByChunk&) = delete;

    // A chunk without an entry reads as 0, and asking does not create an entry.
    std::int32_t GetValue(const CMeasureChunk& chunk) const override
    {
        const auto it = values.find(&chunk);
        return it == values.end() ? 0 : it->second;
    }
    // The transaction is ignored, so a value changed through this service leaves nothing to undo.
    void ChangeValue(EditTransaction*, CMeasureChunk& chunk, std::int32_t nValue) override { values[&chunk] = nValue; }

    std::map<const CMeasureChunk*, std::int32_t> values;

private:
    IChunkValueServices* m_pOld;
};

// --- voices of the events ------------------------------------------------------------------------

TEST(StaffMeasureRowsTest, SelectedEventsCountOncePerEventInTheMeasureAndTheBar)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 2, 1);
    CMeasure* pUpper = MeasureOf(pPart, 0, 0);
    CMeasure* pLower = MeasureOf(pPart, 0, 1);
    // Four voice chunks make three events here, because v0 and v1 share position 0.
    const measuretext::Built upper =
        measuretext::BuildMeasure(pUpper, "v0:q@0 v1:q@0 v0:q@8000 v0:q@16000", doc.Counter());
    const measuretext::Built lower = measuretext::BuildMeasure(pLower, "v0:q@0 v0:q@8000", doc.Counter());
    EXPECT_EQ(pUpper->CountSelectedEvents(), 0);
    // Two selected voices of the first event count once; a selected text
    // is no event.
    upper.chunks[0]->Select();
    upper.chunks[1]->Select();
    // This is the event at 16000. With the one at position 0 the measure has two selected events,
    // although three of its voices are selected.
    upper.chunks[3]->Select();
    AddPlain(doc, pUpper, "text", 100)->Select();
    lower.chunks[1]->Select();
    EXPECT_EQ(pUpper->CountSelectedEvents(), 2);
    EXPECT_EQ(pLower->CountSelectedEvents(), 1);
    // The bar adds up its staves: 2 from the upper and 1 from the lower.
    EXPECT_EQ(pPart->GetManager()->GetSystem(0)->CountSelectedEvents(), 3);
}

TEST(StaffMeasureRowsTest, AVoiceIsUsedWhenAnEventOfSomeMeasureHoldsIt)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 2);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    measuretext::BuildMeasure(MeasureOf(pPart, 0, 0), "v0:q@0 v2:q@8000", doc.Counter());
    measuretext::BuildMeasure(MeasureOf(pPart, 1, 0), "v3:q@0", doc.Counter());
    struct Case
    {
        int voice;
        bool inFirst;
        bool onStaff;
    };
    // Bar 0 holds voices 0 and 2 and bar 1 holds voice 3. Voice 3 therefore separates the two
    // questions: the first measure lacks it, yet the staff uses it. The numbers -1 and 4 lie on
    // either side of the four voices and have to answer false.
    const Case cases[] = {{-1, false, false}, {0, true, true}, {1, false, false},
                          {2, true, true},    {3, false, true}, {4, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(MeasureOf(pPart, 0, 0)->HasVoice(c.voice), c.inFirst) << c.voice;
        EXPECT_EQ(pStaff->UsesVoice(c.voice), c.onStaff) << c.voice;
    }
}

TEST(StaffMeasureRowsTest, DeletingTheVoiceChunksKeepsEventsAndOtherChunksAndUndoes)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 1);
    CMeasure* pMeasure = MeasureOf(pPart, 0, 0);
    measuretext::BuildMeasure(pMeasure, "v0:q@0 v1:qr@0 v2:e@0 v0:e@8000 v0:hr@16000", doc.Counter());
    CMeasureChunk* pText = AddPlain(doc, pMeasure, "text", 12000);
    // Voice 0 appears at 0, 8000 and 16000, voices 1 and 2 only at 0; rests count like notes.
    ASSERT_EQ(VoiceCounts(pMeasure), (std::vector<int>{3, 1, 1}));
    // Comparing the saved bytes also catches differences that the voice counts do not show, such
    // as a chunk restored with other contents.
    const Bytes before = SaveScore(doc.Score());

    doc.Transaction().Begin(0);
    pMeasure->DeleteVoiceChunks(&doc.Transaction());
    doc.Transaction().End();
    EXPECT_EQ(VoiceCounts(pMeasure), (std::vector<int>{0, 0, 0})) << "the events stay";
    EXPECT_EQ(pText->GetMeasure(), pMeasure);
    const Bytes after = SaveScore(doc.Score());
    // Without this check the byte comparison after the undo could pass even if the deletion had
    // changed nothing in the saved score.
    EXPECT_NE(after, before);

    ASSERT_TRUE(doc.History().Undo());
    EXPECT_EQ(VoiceCounts(pMeasure), (std::vector<int>{3, 1, 1}));
    EXPECT_EQ(SaveScore(doc.Score()), before);
    ASSERT_TRUE(doc.History().Redo());
    EXPECT_EQ(SaveScore(doc.Score()), after);
}

// --- smallest value of a tag ---------------------------------------------------------------------

TEST(StaffMeasureRowsTest, TheStaffMinimumIsTheSmallestOverItsMeasures)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 3);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    // With no matching chunk the result stays at INT32_MAX, so a caller must not take that number
    // for a stored value.
    EXPECT_EQ(pStaff->GetMinimum(EnfTag("guch"), false), INT32_MAX) << "empty staff";
    // Declared after doc and therefore destroyed before it, so the previous service is back by the
    // time the document goes away.
    ValuesByChunk values;
    const std::tuple<int, const char*, std::int32_t, bool> placed[] = {
        {0, "guch", 30, true}, {0, "text", -5, false}, {1, "guch", 10, false}, {2, "guch", 20, true}};
    for (const auto& [bar, tag, value, selected] : placed) {
        CMeasureChunk* pChunk = AddPlain(doc, MeasureOf(pPart, bar, 0), tag, 100);
        values.values[pChunk] = value;
        if (selected)
            pChunk->Select();
    }
    struct Case
    {
        const char* tag;
        bool selectedOnly;
        std::int32_t expected;
    };
    // The guch values are 30, 10 and 20, and only 30 and 20 are selected: the minimum is 10 over
    // the whole staff but 20 over the selection. The text chunk is not selected, so asking for
    // selected text finds nothing. Tag 0 in the last case matches chunks of any tag and reaches
    // the -5.
    const Case cases[] = {
        {"guch", false, 10}, {"guch", true, 20}, {"text", true, INT32_MAX}, {"dyns", false, INT32_MAX}, {"", false, -5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pStaff->GetMinimum(*c.tag ? EnfTag(c.tag) : 0, c.selectedOnly), c.expected)
            << c.tag << " " << c.selectedOnly;
}

TEST(StaffMeasureRowsTest, EqualizingGivesEachPartsChunksTheSmallestSelectedValueOfThatPart)
{
    TestScoreDocument doc;
    CPart* pFirst = MakePart(doc, 2, 2);
    CPart* pSecond = MakePart(doc, 1, 1);
    ValuesByChunk values;
    // Stores the value in the service's map before the score is asked, because a chunk missing
    // from the map would count as 0 and win the minimum.
    auto place = [&](CPart* pPart, int nBar, int nStaff, std::int32_t nValue, bool bSelected) {
        CMeasureChunk* pChunk = AddPlain(doc, MeasureOf(pPart, nBar, nStaff), "guch", 100);
        values.values[pChunk] = nValue;
        if (bSelected)
            pChunk->Select();
        return pChunk;
    };
    // The unselected chunk holds the smallest value, 10. The result 20 thus shows that only
    // selected chunks choose the value, while the chunks that receive it need not be selected.
    const std::vector<CMeasureChunk*> first = {place(pFirst, 0, 0, 30, true), place(pFirst, 1, 1, 10, false),
                                               place(pFirst, 1, 0, 20, true)};
    CMeasureChunk* pUnselected = place(pSecond, 0, 0, 7, false);

    EXPECT_TRUE(doc.Score().EqualizeChunkProperty(nullptr, EnfTag("guch")));
    for (const CMeasureChunk* pChunk : first)
        EXPECT_EQ(values.values[pChunk], 20) << "unselected chunks of the part take the value too";
    EXPECT_EQ(values.values[pUnselected], 7) << "a part without a selected chunk is left alone";

    for (CMeasureChunk* pChunk : first)
        pChunk->Deselect();
    // Gives the part a new smallest value with nothing selected. The call must then return false
    // and leave the other chunks at 20 instead of spreading the 1.
    values.values[first[0]] = 1;
    EXPECT_FALSE(doc.Score().EqualizeChunkProperty(nullptr, EnfTag("guch")));
    EXPECT_EQ(values.values[first[1]], 20);
}

// --- layout rows ---------------------------------------------------------------------------------

TEST(StaffMeasureRowsTest, EachLayoutValueIsStoredInEveryMeasureWithoutUndo)
{
    using Setter = void (CStaff::*)(std::int32_t);
    struct Case
    {
        Setter setter;
        int kind;
    };
    // Pairs each setter with the one kind it may change; the checks below go through the three
    // kinds to catch a setter that writes to a second one.
    const Case cases[] = {{&CStaff::SetMeasureParam0, MEASUREPARAM_SPACE_ABOVE},
                          {&CStaff::SetMeasureParam1, MEASUREPARAM_SPACE_BELOW},
                          {&CStaff::SetMeasureParam2, MEASUREPARAM_STAFF_SPACE}};
    const int kinds[] = {MEASUREPARAM_SPACE_ABOVE, MEASUREPARAM_SPACE_BELOW, MEASUREPARAM_STAFF_SPACE};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // A new document for each case keeps the 777 of one setter out of the checks of the next.
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 2, 3);
        CStaff* pStaff = pPart->GetManager()->GetStaff(1);
        for (int b = 0; b < 3; ++b) {
            MeasureOf(pPart, b, 0)->SetLayoutValues(nullptr, 100, 200, 300);
            MeasureOf(pPart, b, 1)->SetLayoutValues(nullptr, 100, 200, 300);
        }
        // The setters take no transaction. One is opened around the call anyway, to show that
        // nothing is recorded in it and the history stays empty.
        doc.Transaction().Begin(0);
        (pStaff->*c.setter)(777);
        doc.Transaction().End();
        EXPECT_FALSE(doc.History().CanUndo());
        for (int b = 0; b < 3; ++b) {
            for (int k = 0; k < 3; ++k) {
                // The kinds array has the order of the SetLayoutValues arguments, so k = 0, 1, 2
                // gives the starting values 100, 200 and 300.
                const std::int32_t nOld = 100 * (k + 1);
                EXPECT_EQ(MeasureOf(pPart, b, 1)->GetParam(kinds[k]), kinds[k] == c.kind ? 777 : nOld) << b;
                EXPECT_EQ(MeasureOf(pPart, b, 0)->GetParam(kinds[k]), nOld) << "the other staff";
            }
        }
    }
}

TEST(StaffMeasureRowsTest, TheStaffLayoutRunsTheTimingPassOfEveryMeasure)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 2);
    pPart->GetManager()->GetSystem(0)->SetTimeSignature(nullptr, 4, 4);
    for (int b = 0; b < 2; ++b) {
        measuretext::BuildMeasure(MeasureOf(pPart, b, 0), "v0:q@0", doc.Counter());
        MeasureOf(pPart, b, 0)->UpdateLayout(false);
        ASSERT_TRUE(MeasureOf(pPart, b, 0)->HasDurationError()) << "a quarter does not fill 4/4";
        // A repeat-last measure is not checked once the pass runs again.
        MeasureOf(pPart, b, 0)->SetRepeatLast(true);
        // Setting the flag alone leaves the earlier error standing. If the error is gone later,
        // the staff's layout call must have run the pass again for that measure.
        ASSERT_TRUE(MeasureOf(pPart, b, 0)->HasDurationError()) << b;
    }
    pPart->GetManager()->GetStaff(0)->UpdateLayout();
    for (int b = 0; b < 2; ++b)
        EXPECT_FALSE(MeasureOf(pPart, b, 0)->HasDurationError()) << b;
}

} // namespace staffmeasureforms_test
