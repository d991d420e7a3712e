// The records of a staff's vertical events, one list per measure, with the
// notes grouped by MIDI key.
#include "Score/Chunks/StemNoteSupport.h"

#include "Score/Chunks/NoteChunk.h"
#include "Score/Model/ChordRecord.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Staff.h"

#include <gtest/gtest.h>

#include <vector>

namespace chordrecords_test {

using namespace bv;
using stemtest::Own;

class ChordRecordsTest : public stemtest::StemScore
{
protected:
    CStemChunk* StemWith(CVerticalEventChunk* pEvent, int nSlot, int nKind, int nDots)
    {
        CStemChunk* pStem = Stem(pEvent, nKind, nSlot);
        pStem->SetDotCount(nDots);
        return pStem;
    }
};

TEST_F(ChordRecordsTest, EveryMeasureListsItsEventsWithTheNotesGroupedByAscendingKey)
{
    // Bar 0: a chord event whose middle key is held by three stems, then a
    // single note. Bar 1 stays empty; bar 2 has one event.
    CVerticalEventChunk* pChord = Event(0, 0, 4000);
    CStemChunk* pHalf = StemWith(pChord, 0, 3, 0);
    CStemChunk* pDottedEighth = StemWith(pChord, 1, 5, 1);
    CStemChunk* pEighth = StemWith(pChord, 2, 5, 0);
    CStemChunk* pQuarter = StemWith(pChord, 3, 4, 0);
    CNoteChunk* pHigh = Note(pHalf, Own(6));
    CNoteChunk* pHalfMiddle = Note(pHalf, Own(2));
    CNoteChunk* pDottedMiddle = Note(pDottedEighth, Own(2));
    CNoteChunk* pEighthMiddle = Note(pEighth, Own(2));
    CNoteChunk* pLow = Note(pQuarter, Own(0));
    CVerticalEventChunk* pSingle = Event(0, 0, 20000);
    CNoteChunk* pSingleNote = Note(Stem(pSingle), Own(4));
    CVerticalEventChunk* pLater = Event(2, 0, 8000);
    Stem(pLater);

    std::vector<ChordRecordList> lists(7);
    m_pPart->GetManager()->GetStaff(0)->CollectVerticalEvents(lists);
    ASSERT_EQ(lists.size(), 3u) << "one list per measure";
    ASSERT_EQ(lists[0].size(), 2u);
    EXPECT_TRUE(lists[1].empty());
    ASSERT_EQ(lists[2].size(), 1u);

    const ChordRecord& chord = lists[0][0];
    EXPECT_EQ(chord.event, pChord);
    EXPECT_EQ(chord.partner, nullptr);
    const std::vector<int> keys = {pLow->RefreshMidiPitch(), pHalfMiddle->RefreshMidiPitch(), pHigh->RefreshMidiPitch()};
    ASSERT_LT(keys[0], keys[1]);
    ASSERT_LT(keys[1], keys[2]);
    EXPECT_EQ(chord.keys, keys);
    ASSERT_EQ(chord.groups.size(), 3u);
    EXPECT_EQ(chord.groups[0], (std::vector<CNoteBaseChunk*>{pLow}));
    // Larger duration kind first, then fewer dots.
    EXPECT_EQ(chord.groups[1], (std::vector<CNoteBaseChunk*>{pEighthMiddle, pDottedMiddle, pHalfMiddle}));
    EXPECT_EQ(chord.groups[2], (std::vector<CNoteBaseChunk*>{pHigh}));

    EXPECT_EQ(lists[0][1].event, pSingle);
    EXPECT_EQ(lists[0][1].groups, (std::vector<std::vector<CNoteBaseChunk*>>{{pSingleNote}}));
    // An event without notes has no key groups.
    EXPECT_EQ(lists[2][0].event, pLater);
    EXPECT_TRUE(lists[2][0].keys.empty());
    EXPECT_TRUE(lists[2][0].groups.empty());
}

} // namespace chordrecords_test
