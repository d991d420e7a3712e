// The play range of a score's sequence (sequence built by the real
// synchroniser): playback starts no earlier than the first wholly selected
// bar of any staff.
#include "MIDI/Conversion/ConversionTestSupport.h"
#include "MIDI/Playback/MidiPlayEngine.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace bv;

namespace {

// Checks where a new play engine starts, given the stored range of bars and the bars selected in
// the score. Each case sets the selection and range on one shared score, then builds an engine and
// reads its start and position, which must agree.
class PlayRangeScoreTest : public convtest::ConversionTest
{
};

TEST_F(PlayRangeScoreTest, TheFirstWhollySelectedBarRaisesTheRangeStart)
{
    CMidi& midi = Attach();
    const int nBar1 = MidiMeasure(1)->GetStartTime();
    const int nBar2 = MidiMeasure(2)->GetStartTime();
    ASSERT_GT(nBar1, 0);
    ASSERT_GT(nBar2, nBar1);
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> selected; // (bar, staff)
        int rangeFirstMeasure;                     // -1: the whole piece
        int expected;
    };
    // Bars and staves count from 0. With bar 1 selected and a range from bar 2, the later start,
    // bar 2, wins; with bar 2 selected and a range from bar 0, the selection wins.
    const Case cases[] = {
        {"nothing selected", {}, -1, 0},
        {"second bar of the lower staff", {{1, 1}}, -1, nBar1},
        {"earliest over the staves", {{2, 0}, {1, 1}, {2, 1}}, -1, nBar1},
        {"a range starting later is kept", {{1, 0}}, 2, nBar2},
        {"a range starting earlier is raised", {{2, 1}}, 0, nBar2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one score, so the selection of the last case has to be cleared first.
        for (int nBar = 0; nBar < 3; ++nBar) {
            for (int nStaff = 0; nStaff < 2; ++nStaff)
                Measure(nBar, nStaff)->DeselectWhole();
        }
        for (const auto& [nBar, nStaff] : c.selected)
            Measure(nBar, nStaff)->SelectWhole();
        midi.m_bWholePiece = c.rangeFirstMeasure < 0 ? 1 : 0;
        midi.m_nRangeFirstMeasure = std::max(c.rangeFirstMeasure, 0);
        midi.m_nRangeLastMeasure = 2;
        CMidiPlayEngine engine(&midi);
        EXPECT_EQ(engine.GetRangeStart(), c.expected);
        EXPECT_EQ(engine.GetPosition(), c.expected);
    }
}

} // namespace
