// The note a recognised curve belongs to: the nearest chord note of a
// measure and its neighbours, and the sharing of a two-note stem with one
// competing curve.
#include "Score/Chunks/StemNoteSupport.h"

#include "Score/Chunks/NoteChunk.h"
#include "Score/Model/Measure.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace measurenearestnote_test {

using namespace bv;
using stemtest::Own;

// Head rectangles 20 wide and 10 high: an upper head centred at (110, 85)
// and a lower one centred at (110, 100).
const RecogRect kUpper(CRect(100, 80, 120, 90), 0);
const RecogRect kLower(CRect(100, 95, 120, 105), 0);

// A curve whose second end (side 0) lies at the point.
RecognisedCurve EndingAt(int x, int y)
{
    RecognisedCurve curve;
    curve.second = CPoint(x, y);
    return curve;
}

class MeasureNearestNoteTest : public stemtest::StemScore
{
protected:
    // A note in a new event of the bar whose head was recognised at the
    // rectangle shifted down by dy.
    CNoteChunk* HeadAt(int nBar, std::int32_t nAt, const RecogRect& rect, int dy = 0)
    {
        CNoteChunk* pNote = Note(Stem(Event(nBar, 0, nAt)), Own(2));
        RecogRect shifted = rect;
        shifted.rect.OffsetRect(0, dy);
        pNote->SetRecogRect(shifted);
        return pNote;
    }

    // A stem of two heads in bar 1: the upper and the lower rectangle.
    void TwoHeadStem()
    {
        CStemChunk* pStem = Stem(Event(1, 0, 8000));
        pUpper = Note(pStem, Own(6));
        pLower = Note(pStem, Own(2));
        pUpper->SetRecogRect(kUpper);
        pLower->SetRecogRect(kLower);
    }

    CNoteChunk* Find(int nBar, const RecognisedCurve& curve, bool bNeighbours,
                     const std::vector<RecognisedCurve>& competitors, std::int64_t& d)
    {
        return Measure(nBar)->FindNearestNote(curve, 0, bNeighbours, d, competitors);
    }

    CNoteChunk* pUpper = nullptr;
    CNoteChunk* pLower = nullptr;
};

TEST_F(MeasureNearestNoteTest, TheNearestNoteOfTheEventsWinsAndNoneGivesTheLargestDistance)
{
    std::int64_t d = 0;
    const RecognisedCurve curve = EndingAt(112, 92);
    EXPECT_EQ(Find(1, curve, true, {}, d), nullptr);
    EXPECT_EQ(d, INT_MAX);
    // A head without a recognised rectangle is never hit.
    Note(Stem(Event(1, 0, 2000)), Own(2));
    EXPECT_EQ(Find(1, curve, true, {}, d), nullptr);
    EXPECT_EQ(d, INT_MAX);

    // Above the lower head's centre the vertical distance counts twice.
    CNoteChunk* pFar = HeadAt(1, 4000, kLower);
    EXPECT_EQ(Find(1, curve, false, {}, d), pFar);
    EXPECT_EQ(d, 2 * 2 + 16 * 16);
    CNoteChunk* pNear = HeadAt(1, 16000, kUpper);
    EXPECT_EQ(Find(1, curve, false, {}, d), pNear);
    EXPECT_EQ(d, 2 * 2 + 7 * 7);
}

TEST_F(MeasureNearestNoteTest, NeighbourMeasuresAreSearchedOnlyWhenAsked)
{
    struct Case
    {
        const char* name;
        int nearerBar;
    };
    // The own note lies 7 below the curve's end, the neighbour's 3.
    for (const Case& c : {Case{"next measure", 2}, Case{"previous measure", 0}}) {
        CNoteChunk* pOwn = HeadAt(1, 8000, kUpper, -7);
        CNoteChunk* pNeighbour = HeadAt(c.nearerBar, 8000, kUpper, -3);
        const RecognisedCurve curve = EndingAt(110, 85);
        std::int64_t d = 0;
        EXPECT_EQ(Find(1, curve, false, {}, d), pOwn) << c.name;
        EXPECT_EQ(d, 49) << c.name;
        EXPECT_EQ(Find(1, curve, true, {}, d), pNeighbour) << c.name;
        EXPECT_EQ(d, 9) << c.name;
        for (int b = 0; b < 3; ++b)
            Measure(b)->DeleteVerticalEvents(nullptr);
    }
}

TEST_F(MeasureNearestNoteTest, TheFirstAndLastMeasuresSearchTheOneNeighbourTheyHave)
{
    CNoteChunk* pMiddle = HeadAt(1, 8000, kUpper);
    std::int64_t d = 0;
    EXPECT_EQ(Find(0, EndingAt(110, 86), true, {}, d), pMiddle);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(Find(2, EndingAt(110, 86), true, {}, d), pMiddle);
    EXPECT_EQ(d, 1);
}

TEST_F(MeasureNearestNoteTest, OneCompetitorOnTheSameNoteSharesTheStemByTheSmallerSum)
{
    struct Case
    {
        const char* name;
        RecognisedCurve curve;
        std::vector<RecognisedCurve> competitors;
        bool bLower;
        std::int64_t distance;
    };
    // Distances to the upper / lower head: (112, 92) 53 / 260, (110, 88)
    // 9 / 576, (110, 86) 1 / 784, (111, 92) 50 / 257, (110, 80) 100 /
    // miss, (110, 79) 144 / miss, (110, 104) miss / 16.
    const Case cases[] = {
        {"the competitor is much nearer the upper head: the curve takes the lower",
         EndingAt(112, 92), {EndingAt(110, 86)}, true, 260},
        {"keeping the upper head sums less", EndingAt(110, 88), {EndingAt(111, 92)}, false, 9},
        {"two competitors on the same head change nothing", EndingAt(112, 92),
         {EndingAt(110, 86), EndingAt(111, 92)}, false, 53},
        {"a competitor nearest another note changes nothing", EndingAt(112, 92), {EndingAt(110, 104)}, false, 53},
        {"a pair only one way round", EndingAt(110, 80), {EndingAt(110, 86)}, false, 100},
        {"no pair both curves hit keeps the note", EndingAt(110, 80), {EndingAt(110, 79)}, false, 100},
    };
    TwoHeadStem();
    for (const Case& c : cases) {
        std::int64_t d = 0;
        EXPECT_EQ(Find(1, c.curve, false, c.competitors, d), c.bLower ? pLower : pUpper) << c.name;
        EXPECT_EQ(d, c.distance) << c.name;
    }
}

} // namespace measurenearestnote_test
