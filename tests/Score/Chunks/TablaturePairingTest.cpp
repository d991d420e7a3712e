// A recognised tablature staff takes the rhythm of the notation staff above
// it where their chords match.
#include "Score/Chunks/StemNoteSupport.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/TabNoteChunk.h"
#include "Score/Chunks/TabStemChunk.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

namespace tabpairing_test {

using namespace bv;

// The pitch is recomputed from the note's present position or string and fret before it is folded
// to 0 to 11, so notes an octave apart compare equal. The stem must hold at least one note, since
// index 0 is read unchecked.
template <class Stem>
int PitchClass(Stem* pStem)
{
    return pStem->GetNotes()[0]->RefreshMidiPitch() % 12;
}

// Staff 0 stays an ordinary staff and staff 1 below it becomes the tablature, with three bars
// each. The tests fill both staves at the same times and then run the pairing once over the whole
// part.
class TablaturePairingTest : public stemtest::StemScore
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the clef and line calls below work on the score it
        // builds.
        StemScore::SetUp();
        SetClefKind(1, kClefTablature);
        for (int b = 0; b < 3; ++b)
            Measure(b, 1)->SetStaffLines(6);
    }

    // A stem in the slot of a new event of the staff's measure with one note.
    CStemChunk* UpperNote(int nBar, std::int32_t nAt, int nKind, int nDots, int nSlot, std::uint32_t nPosition)
    {
        CStemChunk* pStem = Stem(Event(nBar, 0, nAt), nKind, nSlot);
        pStem->SetDotCount(nDots);
        Note(pStem, nPosition);
        return pStem;
    }

    // A quarter tablature stem in slot 0 whose note on string 0 sounds the
    // key's pitch class plus the shift.
    CTabulatureStemChunk* TabNoteOf(int nBar, std::int32_t nAt, int nKey, int nShift)
    {
        const std::uint32_t nId = NewId();
        CVerticalEventChunk* pEvent = Event(nBar, 1, nAt);
        int nSlot = 0;
        EXPECT_TRUE(pEvent->AddNewDurationChunk(nSlot, EnfTag("tstm"), 4, nId));
        auto* pStem = dynamic_cast<CTabulatureStemChunk*>(pEvent->FindChildById(nId));
        CTabulatureNoteChunk* pNote = pStem ? InsertTabNote(nullptr, pStem, 0) : nullptr;
        EXPECT_NE(pNote, nullptr);
        if (!pNote)
            return pStem;
        // Fret 0 is set first so that the refreshed pitch is that of the open string. The fret is
        // then the distance to the wanted pitch class, from 0 to 11. The second modulo handles
        // keys below the open string: a distance of -2 gives -2 % 12 = -2, plus 12 is 10, so fret
        // 10.
        pNote->SetParam(kNoteParamFret, 0);
        const int nOpen = pNote->RefreshMidiPitch();
        pNote->SetParam(kNoteParamFret, (((nKey + nShift - nOpen) % 12) + 12) % 12);
        return pStem;
    }
};

// Shift 0 makes both chords of each bar match and shift 5 makes none match, so the second round
// shows that equal times alone do not pair the staves. The stem vectors live inside the loop
// because each round deletes its events.
TEST_F(TablaturePairingTest, MatchingChordsGiveTheTablatureTheUpperRhythmAndVoice)
{
    for (const int nShift : {0, 5}) {
        std::vector<CTabulatureStemChunk*> first;
        std::vector<CTabulatureStemChunk*> second;
        CStemChunk* upperFirst = nullptr;
        for (int b = 0; b < 3; ++b) {
            CStemChunk* pHalf = UpperNote(b, 4000, 3, 1, 0, 0x88000);
            if (b == 0)
                upperFirst = pHalf;
            // The eighth stands in slot 1 while its tablature partner starts as a quarter in slot
            // 0, so a pairing has to change both the voice and the duration kind.
            CStemChunk* pEighth = UpperNote(b, 24000, 5, 0, 1, 0x88004);
            first.push_back(TabNoteOf(b, 4000, pHalf->GetNotes()[0]->RefreshMidiPitch(), nShift));
            second.push_back(TabNoteOf(b, 24000, pEighth->GetNotes()[0]->RefreshMidiPitch(), nShift));
        }
        ASSERT_TRUE(m_pPart->GetManager()->GetStaff(1)->IsTablature());
        ASSERT_FALSE(m_pPart->GetManager()->GetStaff(0)->IsTablature());
        // The tablature notes sound the upper notes' pitch classes (shifted).
        EXPECT_EQ(PitchClass(first[0]), (PitchClass(upperFirst) + nShift) % 12);
        m_pPart->GetManager()->PairTablatureStaves();
        for (int b = 0; b < 3; ++b) {
            const bool bPaired = nShift == 0;
            EXPECT_EQ(first[b]->GetDurationKind(), bPaired ? 3 : 4) << "shift " << nShift << " bar " << b;
            EXPECT_EQ(first[b]->GetDots(), bPaired ? 1 : 0) << "shift " << nShift << " bar " << b;
            CVerticalEventChunk* pEvent = second[b]->GetVerticalEvent();
            ASSERT_NE(pEvent, nullptr);
            // The stem object itself must now be found in voice 1, not a copy of it. Without a
            // match it stays out of that voice and keeps kind 4.
            EXPECT_EQ(pEvent->GetVoiceChunk(1) == second[b], bPaired) << "shift " << nShift << " bar " << b;
            EXPECT_EQ(second[b]->GetDurationKind(), bPaired ? 5 : 4) << "shift " << nShift << " bar " << b;
        }
        // The next round starts from empty measures.
        for (int b = 0; b < 3; ++b) {
            Measure(b, 0)->DeleteVerticalEvents(nullptr);
            Measure(b, 1)->DeleteVerticalEvents(nullptr);
        }
    }
}

// The pitch classes agree in all three bars, as in the matching round above, so the percussion
// clef on the upper staff is what keeps the tablature quarter from becoming kind 3.
TEST_F(TablaturePairingTest, ATablatureUnderAPercussionStaffKeepsItsRhythm)
{
    SetClefKind(0, kClefPercussion);
    CTabulatureStemChunk* pTab = nullptr;
    for (int b = 0; b < 3; ++b) {
        CStemChunk* pHalf = UpperNote(b, 4000, 3, 0, 0, 0x88000);
        CTabulatureStemChunk* pStem = TabNoteOf(b, 4000, pHalf->GetNotes()[0]->RefreshMidiPitch(), 0);
        if (b == 0)
            pTab = pStem;
    }
    m_pPart->GetManager()->PairTablatureStaves();
    EXPECT_EQ(pTab->GetDurationKind(), 4);
}

} // namespace tabpairing_test
