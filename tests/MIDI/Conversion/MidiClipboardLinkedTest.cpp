// The MIDI clipboard on a part linked to a score part through the real
// synchroniser: notes change in a transaction of their own that the undo
// history does not keep (the score records them when the measures are
// transcribed), pasted notes take the instruments of the target staves,
// and a paste that creates tracks makes staves in the score part.
#include "ConversionTestSupport.h"

#include "MIDI/MidiClipboard.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiTrack.h"

#include <algorithm>

using namespace bv;
using namespace convtest;

namespace {

class MidiClipboardLinkedTest : public ConversionTest
{
protected:
    // The sequence of the score with a C4 quarter at the start of bar 0 on
    // the upper staff and a G4 half in bar 1 of the lower one.
    CMidiPart& LinkedPart()
    {
        Note(0, 0.0, 128, 60);
        Note(1, 0.0, 512, 67, 0, 1);
        return *Attach().GetPart(0);
    }
    static std::vector<int> Keys(const CMidiMeasure* pMeasure)
    {
        std::vector<int> keys;
        for (CMidiNote* pNote : Notes(pMeasure))
            keys.push_back(pNote->GetKey());
        return keys;
    }
    bool Paste(CMidiPart& part, int nTime, int nTrack, bool bCreate)
    {
        T().Begin(MIDIUNDO_PASTE);
        const bool bDone = clipboard.Paste(part, 1, nTime, nTrack, MIDIPASTE_ADD, false, bCreate);
        T().End();
        return bDone;
    }

    CMidiClipboard clipboard;
};

} // namespace

TEST_F(MidiClipboardLinkedTest, PastedNotesTakeTheTargetStaffsInstrumentOutsideTheUndoHistory)
{
    CMidiPart& part = LinkedPart();
    ASSERT_EQ(Notes(MidiMeasure(0)).size(), 1u);
    Notes(MidiMeasure(0))[0]->SetMarked(true);
    ASSERT_TRUE(clipboard.CopyTrackSelection(*part.GetTrack(1)));

    // Onto the lower staff at bar 2.
    CMidiTrack* pLower = part.GetTrack(2);
    IMidiScoreStaff* pStaff = pLower->GetStaff();
    ASSERT_NE(pStaff, nullptr);
    ASSERT_TRUE(Paste(part, 960, 2, false));
    const std::vector<CMidiNote*> pasted = Notes(MidiMeasure(2, 1));
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0]->GetKey(), 60);
    CMidiInstrument* pInstrument = pasted[0]->GetInstrument();
    ASSERT_NE(pInstrument, nullptr);
    EXPECT_EQ(pInstrument, pStaff->GetInstrument(pInstrument->GetVoiceSlot())) << "the staff's own instrument";
    EXPECT_NE(pInstrument, Notes(MidiMeasure(0))[0]->GetInstrument()) << "not the source staff's";
    const std::vector<CMidiMeasure*>& touched = clipboard.GetTouchedMeasures();
    EXPECT_NE(std::find(touched.begin(), touched.end(), MidiMeasure(2, 1)), touched.end());
    EXPECT_EQ(std::find(touched.begin(), touched.end(), MidiMeasure(2, 0)), touched.end()) << "the upper staff";
    // The note went in unrecorded: undoing the paste's recorded step (the
    // measures prepared for it) leaves it to the score's transcription.
    ASSERT_TRUE(m_doc.History().Undo());
    ASSERT_EQ(Notes(MidiMeasure(2, 1)).size(), 1u);
    EXPECT_EQ(Notes(MidiMeasure(2, 1))[0], pasted[0]);
}

TEST_F(MidiClipboardLinkedTest, CutNotesOfALinkedTrackLeaveTheHistoryToTheScore)
{
    CMidiPart& part = LinkedPart();
    Notes(MidiMeasure(1, 1))[0]->SetMarked(true);
    const int nSteps = m_doc.History().UndoCount();
    T().Begin(MIDIUNDO_CUT);
    ASSERT_TRUE(clipboard.CutTrackSelection(*part.GetTrack(2)));
    T().End();
    EXPECT_TRUE(Notes(MidiMeasure(1, 1)).empty());
    EXPECT_EQ(Keys(MidiMeasure(0)), std::vector<int>{60}) << "the other staff is untouched";
    EXPECT_EQ(clipboard.GetTouchedMeasures(), (std::vector<CMidiMeasure*>{MidiMeasure(1, 1)}));
    EXPECT_EQ(m_doc.History().UndoCount(), nSteps);
    EXPECT_FALSE(clipboard.IsEmpty());
}

TEST_F(MidiClipboardLinkedTest, PastingIntoNewTracksMakesStavesInTheScorePart)
{
    CMidiPart& part = LinkedPart();
    Notes(MidiMeasure(0))[0]->SetMarked(true);
    ASSERT_TRUE(clipboard.CopyTrackSelection(*part.GetTrack(1)));
    ASSERT_EQ(m_pPart->GetManager()->GetStaffCount(), 2);
    const int nSteps = m_doc.History().UndoCount();
    ASSERT_TRUE(Paste(part, 480, 0, true));
    EXPECT_EQ(m_doc.History().UndoCount(), nSteps + 1) << "the new staff is recorded";
    ASSERT_EQ(m_pPart->GetManager()->GetStaffCount(), 3) << "a staff for the new track";
    ASSERT_EQ(part.GetTrackCount(), 4);
    CMidiTrack* pNew = part.GetTrack(3);
    EXPECT_NE(pNew->GetStaff(), nullptr);
    EXPECT_EQ(pNew->GetScorePartner(), m_pPart->GetManager()->GetStaff(2));
    EXPECT_EQ(Keys(MidiMeasure(1, 2)), std::vector<int>{60});
    // The staff is an undoable score edit.
    ASSERT_TRUE(m_doc.History().Undo());
    EXPECT_EQ(m_pPart->GetManager()->GetStaffCount(), 2);
    EXPECT_EQ(part.GetTrackCount(), 3);
}
