// The passes a score, a part and a bar hand down to their measures: the
// clean-up of one-member beams, the text-style passes and the collection of
// stem notes with their pitches.
#include "Score/Chunks/StemNoteSupport.h"

#include "Score/Chunks/AccidentalState.h"
#include "Score/Chunks/BeamChunk.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace bv;
using namespace stemtest;

namespace {

class GridPassesTest : public StemScore
{
protected:
    CStaff* Staff(int n = 0) const { return m_pPart->GetManager()->GetStaff(n); }

    // Gives one stem with one note, ready to be a member of a beam. The tests below pass one such
    // stem for a degenerate beam and two for a proper one.
    CStemChunk* Short(int nBar, std::int32_t nAt)
    {
        CStemChunk* pStem = Stem(Event(nBar, 0, nAt), 5);
        Note(pStem, Own(4));
        return pStem;
    }

    // The text is placed in its measure before its data is set, and its style is the value that
    // the passes search for and replace.
    CTextChunk* Text(int nBar, int nStaff, std::int32_t nAt, int nStyle)
    {
        CTextChunk* pText = Place(new CTextChunk(NewId()), Measure(nBar, nStaff), nAt);
        pText->SetTextData(TextData(U"t", nStyle));
        return pText;
    }
};

TEST_F(GridPassesTest, TheScoreRemovesOneMemberBeamsOnlyInMeasuresSelectedAsAWhole)
{
    // The three beams separate the two conditions: one member in a bar not selected, one member in
    // the selected bar, and two members in the selected bar. Just the middle one meets both.
    CBeamChunkData* pUnselected = Beam({Short(0, 4000)});
    CBeamChunkData* pSelected = Beam({Short(1, 4000)});
    CBeamChunkData* pPair = Beam({Short(1, 12000), Short(1, 20000)});
    // The ids are noted beforehand, since a removed beam can be looked up by id but no longer used
    // through its pointer.
    const std::uint32_t nUnselected = pUnselected->GetId();
    const std::uint32_t nSelected = pSelected->GetId();
    Measure(1)->SelectWhole();

    T().Begin(0);
    m_doc.Score().RemoveDegenerateBeams(&T());
    T().End();
    EXPECT_EQ(Staff()->FindLongChunkData(nSelected), nullptr);
    EXPECT_EQ(Staff()->FindLongChunkData(nUnselected), pUnselected);
    EXPECT_EQ(Staff()->FindLongChunkData(pPair->GetId()), pPair);
    EXPECT_FALSE(m_pPart->GetManager()->RemoveDegenerateBeams(nullptr)) << "nothing left in the selected bar";

    // The removal is undoable as one step.
    ASSERT_TRUE(History().Undo());
    ASSERT_NE(Staff()->FindLongChunkData(nSelected), nullptr);
    EXPECT_EQ(Staff()->FindLongChunkData(nSelected)->GetMembers().size(), 1u);
    // The undo brought the beam back and bar 1 is still selected, so the pass finds work again and
    // returns true, where it returned false before.
    EXPECT_TRUE(m_pPart->GetManager()->RemoveDegenerateBeams(nullptr));
}

TEST_F(GridPassesTest, TextStylePassesReachEveryBarAndStaffOfTheScore)
{
    CTextChunk* pFirst = Text(0, 0, 100, 3);
    CTextChunk* pLast = Text(2, 1, 100, 3);
    CTextChunk* pOther = Text(1, 0, 100, 4);
    // A control for both passes: a rehearsal mark also has text data, but its style must survive
    // them.
    CRehearsalChunk* pMark = Place(new CRehearsalChunk(NewId(), 0), Measure(1, 1), 0);

    // A style removed: its texts fall back to style 0, in one undo step.
    T().Begin(44128);
    // The texts to change are chosen by their style, 3, and not by selection. They sit in the
    // first and last bar and on different staves, so a pass that stops early is noticed.
    m_doc.Score().ChangeTexts(&T(), 3);
    T().End();
    EXPECT_EQ(pFirst->GetTextData().GetStyle(), 0);
    EXPECT_EQ(pLast->GetTextData().GetStyle(), 0);
    EXPECT_EQ(pOther->GetTextData().GetStyle(), 4);
    EXPECT_EQ(pMark->GetTextData().GetStyle(), kRehearsalTextStyle);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pFirst->GetTextData().GetStyle(), 3);
    EXPECT_EQ(pLast->GetTextData().GetStyle(), 3);

    // A style applied: only the selected texts take it, whatever bar.
    pLast->Select();
    pOther->Select();
    // Here the selection decides and the old style does not matter: the selected texts come from
    // styles 3 and 4 and both end at 6.
    m_doc.Score().ChangeSelectedTexts(nullptr, 6);
    EXPECT_EQ(pFirst->GetTextData().GetStyle(), 3);
    EXPECT_EQ(pLast->GetTextData().GetStyle(), 6);
    EXPECT_EQ(pOther->GetTextData().GetStyle(), 6);
    EXPECT_EQ(pMark->GetTextData().GetStyle(), kRehearsalTextStyle);
}

TEST_F(GridPassesTest, StemLinksListEveryNoteOfTheMeasureAndOfItsVisitors)
{
    CStemChunk* pChord = Stem(Event(0, 0, 2000));
    CNoteChunk* pLow = Note(pChord, Own(0));
    CNoteChunk* pHigh = Note(pChord, Own(6));
    // A note written on the staff below puts a visiting event there.
    CNoteChunk* pCross = Note(pChord, Below(2));
    CStemChunk* pLater = Stem(Event(0, 0, 9000));
    CNoteChunk* pSingle = Note(pLater, Own(4));
    CStemChunk* pOtherBar = Stem(Event(1, 0, 2000));
    Note(pOtherBar, Own(1));
    // The crossing note must have created the visiting event; without it the check of the lower
    // measure would prove nothing.
    ASSERT_NE(pChord->GetVerticalEvent()->FindVisitingEvent(kStaffCodeBelow), nullptr);

    // The order of collection is left open, so both lists are sorted before they are compared. A
    // note collected twice would still be caught, as the lengths would differ.
    auto sorted = [](std::vector<std::pair<CNoteBaseChunk*, int>> list) {
        std::sort(list.begin(), list.end());
        return list;
    };
    std::vector<std::pair<CNoteBaseChunk*, int>> expected;
    for (CNoteChunk* pNote : {pLow, pHigh, pCross, pSingle})
        expected.emplace_back(pNote, pNote->GetPitch(false));

    std::vector<std::pair<CNoteBaseChunk*, int>> own;
    // Expects four entries: the three chord notes, including the one written on the staff below,
    // and the later single note. The note in bar 1 must not appear.
    Measure(0, 0)->CollectStemLinks(own);
    EXPECT_EQ(sorted(own), sorted(expected));

    // The lower measure holds only the visitor: it hands on its home's notes.
    std::vector<std::pair<CNoteBaseChunk*, int>> lower;
    Measure(0, 1)->CollectStemLinks(lower);
    expected.clear();
    for (CNoteChunk* pNote : {pLow, pHigh, pCross})
        expected.emplace_back(pNote, pNote->GetPitch(false));
    // The visitor stands for the whole chord, so all three of its notes are listed. The later
    // single note has no visitor below and is missing here.
    EXPECT_EQ(sorted(lower), sorted(expected));

    std::vector<std::pair<CNoteBaseChunk*, int>> empty;
    Measure(2, 0)->CollectStemLinks(empty);
    EXPECT_TRUE(empty.empty());
}

} // namespace
