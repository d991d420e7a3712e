// The automatic drum track of a real score: the list and part set through
// the undoable operation, the track filled by the registered builder.
#include "ConversionTestSupport.h"

#include "MIDI/DrumTrackStyleList.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiTrack.h"
#include "Score/Model/StructureOperations.h"

namespace drumtrackbuildertest {

using namespace bv;

class DrumTrackBuilderTest : public convtest::ConversionTest
{
protected:
    void Apply(const DrumTrackStyleList& list, CPart* pPart)
    {
        T().Begin(44156);
        T().Perform(new COpScoreDrumTrack(&m_doc.Score(), list, pPart));
        T().End();
    }
};

TEST_F(DrumTrackBuilderTest, TheDrumTrackFollowsTheScoresListAndItsUndo)
{
    Attach();
    CMidiPart* pMidiPart = m_pPart->GetMidiPart();
    ASSERT_NE(pMidiPart, nullptr);
    EXPECT_EQ(pMidiPart->GetDrumTrack(), nullptr);

    DrumTrackStyleList list;
    list.AddStyle("Straight 8ths", 0);
    Apply(list, m_pPart);
    CMidiTrack* pDrum = pMidiPart->GetDrumTrack();
    ASSERT_NE(pDrum, nullptr);
    // Eight hi-hats, two bass drums and two snares in every bar.
    for (int nBar = 0; nBar < 3; ++nBar)
        EXPECT_EQ(Notes(pDrum->GetMeasure(nBar)).size(), 12u) << nBar;
    EXPECT_EQ(m_doc.Score().GetDrumTrackStyles(), list);

    // A list whose styles have no events takes the track away.
    DrumTrackStyleList silent;
    silent.AddStyle("bvtest no such style", 0);
    Apply(silent, m_pPart);
    EXPECT_EQ(pMidiPart->GetDrumTrack(), nullptr);

    ASSERT_TRUE(m_doc.History().Undo());
    EXPECT_EQ(m_doc.Score().GetDrumTrackStyles(), list);
    ASSERT_NE(pMidiPart->GetDrumTrack(), nullptr);
    EXPECT_EQ(Notes(pMidiPart->GetDrumTrack()->GetMeasure(1)).size(), 12u);
    ASSERT_TRUE(m_doc.History().Undo());
    EXPECT_EQ(pMidiPart->GetDrumTrack(), nullptr);
}

} // namespace drumtrackbuildertest
