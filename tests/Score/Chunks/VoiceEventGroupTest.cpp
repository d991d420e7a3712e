// Vertical events over real chords: the voice order with the long elements
// that start at a voice, and the group operations on the notes and the
// selected voices.
#include "Score/Chunks/StemNoteSupport.h"

#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/SlurChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/PasteAssociations.h"

#include <gtest/gtest.h>

#include <climits>

using namespace bv;
using stemtest::Below;
using stemtest::Own;

namespace {

// Fixture on the stem score with two helpers: one puts a slur into the score outside the undoable
// groups, the other wraps an edit as one undo step, so a test can build its score first and then
// take back just the edit.
class VoiceEventGroupTest : public stemtest::StemScore
{
protected:
    CSlurChunkData* NewSlur(int nBeginBar, std::int32_t nBegin, int nEndBar, std::int32_t nEnd, int nVoice)
    {
        // The slur is made through a transaction of its own instead of T(), so it is no part of
        // the group a test undoes later.
        EditTransaction plain(m_doc.Document(), nullptr, &m_doc.Counter());
        CSlurChunkData* pSlur = CreateSlur(&plain, Measure(nBeginBar), nBegin, Measure(nEndBar), nEnd);
        // The voice is set after creation and decides which chords are members; -1 stands for all
        // voices. A null slur is handed on for the caller's ASSERT to catch.
        if (pSlur)
            pSlur->ChangeVoice(nullptr, nVoice);
        return pSlur;
    }

    template <class Body>
    void InGroup(Body body)
    {
        // What body does between Begin and End is one step for Undo. A fatal assertion inside body
        // returns from body alone, so End still runs and the group is closed.
        T().Begin(44164);
        body();
        T().End();
    }
};

// The event of bar 1 has a low chord in slot 0 and a high one in slot 1;
// alone in its bar it is reordered high first.
TEST_F(VoiceEventGroupTest, ReorderedVoicesTakeTheLongElementsStartingThereAlong)
{
    CStemChunk* pBefore = Stem(Event(0, 0, 20000));
    Note(pBefore, Own(1));
    CVerticalEventChunk* pEvent = Event(1, 0, 4000);
    CStemChunk* pLow = Stem(pEvent, 4, 0);
    Note(pLow, Own(0));
    CStemChunk* pHigh = Stem(pEvent, 4, 1);
    Note(pHigh, Own(8));

    // The event sits at 4000 in bar 1. The slurs beginning at 3000 and 3500 have pLow as first
    // member; the one beginning at 19000 in bar 0 starts with pBefore and merely reaches the
    // event.
    CSlurChunkData* pStarting = NewSlur(1, 3000, 1, 6000, 0);
    CSlurChunkData* pArriving = NewSlur(0, 19000, 1, 6000, 0);
    CSlurChunkData* pAllVoices = NewSlur(1, 3500, 1, 6000, -1);
    ASSERT_TRUE(pStarting && pArriving && pAllVoices);
    ASSERT_EQ(pStarting->GetFirstMember(), pLow);
    ASSERT_EQ(pArriving->GetFirstMember(), pBefore);
    ASSERT_EQ(pAllVoices->GetFirstMember(), pLow);

    // The high chord takes slot 0 and the low one slot 1. With true, the one-voice slur that
    // starts at pLow follows it from voice 0 to voice 1.
    InGroup([&] { pEvent->NormalizeVoiceOrder(&T(), true); });
    EXPECT_EQ(pEvent->GetVoiceChunk(0), pHigh);
    EXPECT_EQ(pEvent->GetVoiceChunk(1), pLow);
    EXPECT_EQ(pStarting->GetVoice(), 1);
    EXPECT_EQ(pStarting->GetFirstMember(), pLow);
    EXPECT_EQ(pArriving->GetVoice(), 0) << "a slur that starts elsewhere keeps its voice";
    // This slur kept voice 0 while the voice changed hands, so its members had to be found again:
    // pLow went out and pHigh came in.
    EXPECT_EQ(pArriving->GetMembers(), (std::vector<CChunk*>{pBefore, pHigh})) << "and takes the new chord of its voice";
    EXPECT_EQ(pAllVoices->GetVoice(), -1) << "a slur over all voices stays so";

    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pEvent->GetVoiceChunk(0), pLow);
    EXPECT_EQ(pEvent->GetVoiceChunk(1), pHigh);
    EXPECT_EQ(pStarting->GetVoice(), 0);
    EXPECT_EQ(pStarting->GetMembers(), (std::vector<CChunk*>{pLow})) << "undo gives the slur its chord back";
    EXPECT_EQ(pArriving->GetMembers(), (std::vector<CChunk*>{pBefore, pLow}));

    // Without the revoicing only the slots change.
    pEvent->NormalizeVoiceOrder(nullptr, false);
    EXPECT_EQ(pEvent->GetVoiceChunk(1), pLow);
    EXPECT_EQ(pStarting->GetVoice(), 0);
}

TEST_F(VoiceEventGroupTest, SelectedVoicesMoveVerticallyAndUndo)
{
    CVerticalEventChunk* pEvent = Event(0, 0, 4000);
    CStemChunk* pMoved = Stem(pEvent, 4, 0);
    CNoteChunk* pMovedNote = Note(pMoved, Own(2));
    CStemChunk* pKept = Stem(pEvent, 4, 1);
    CNoteChunk* pKeptNote = Note(pKept, Own(6));
    // The rest is made by its tag and then fetched through its slot. The cast gives null when no
    // rest is there, which the ASSERT below reports.
    auto* pRest = dynamic_cast<CRestChunk*>(pEvent->GetVoiceChunk([&] {
        const std::uint32_t nId = NewId();
        int nSlot = 2;
        EXPECT_TRUE(pEvent->AddNewDurationChunk(nSlot, EnfTag("rest"), 4, nId));
        return nSlot;
    }()));
    ASSERT_NE(pRest, nullptr);
    const std::int32_t nRestAt = pRest->GetPosition();
    pMoved->Select();
    pRest->Select();

    struct Case
    {
        int steps;
        int staffDelta;
        std::uint32_t note;
        std::int32_t restShift;
    };
    // Three steps up turn Own(2) into Own(5) and add 3 to the rest. One step down with a staff
    // delta of 1 gives Below(1), step 1 on the staff below, while the rest takes only the -1 and
    // ignores the staff.
    for (const Case& c : {Case{3, 0, Own(5), 3}, Case{-1, 1, Below(1), -1}}) {
        InGroup([&] { pEvent->MoveSelectedVoices(&T(), c.steps, c.staffDelta); });
        EXPECT_EQ(pMovedNote->GetPosition(), c.note) << c.steps;
        EXPECT_EQ(pRest->GetPosition(), nRestAt + c.restShift) << c.steps;
        EXPECT_EQ(pKeptNote->GetPosition(), Own(6)) << "an unselected voice stays";
        // The undo also resets the scene, so the second case starts from Own(2) again.
        ASSERT_TRUE(History().Undo());
        EXPECT_EQ(pMovedNote->GetPosition(), Own(2));
        EXPECT_EQ(pRest->GetPosition(), nRestAt);
    }
}

TEST_F(VoiceEventGroupTest, NotesAreCollectedByPitchAndTheirVelocitiesSetAndAveraged)
{
    CVerticalEventChunk* pEvent = Event(0, 0, 4000);
    // Without notes the average is 0 rather than a division by zero, and the lowest fret stays at
    // INT_MAX, the neutral value of a minimum.
    EXPECT_EQ(pEvent->GetAverageVelocity(), 0);
    EXPECT_EQ(pEvent->GetLowestFret(), INT_MAX);
    CStemChunk* pUpper = Stem(pEvent, 4, 0);
    CNoteChunk* pTop = Note(pUpper, Own(8));
    CStemChunk* pLower = Stem(pEvent, 4, 1);
    CNoteChunk* pBottom = Note(pLower, Own(0));
    CNoteChunk* pMiddle = Note(pLower, Own(4));
    pTop->SetStoredVelocity(60);
    pMiddle->SetStoredVelocity(90);
    pBottom->SetStoredVelocity(100);

    std::vector<CNoteBaseChunk*> notes;
    pEvent->CollectNotes(notes);
    // The order is by pitch from the bottom, across chords: slot order would have put pTop first,
    // as it is in slot 0.
    EXPECT_EQ(notes, (std::vector<CNoteBaseChunk*>{pBottom, pMiddle, pTop}));
    // (60 + 90 + 100) / 3 is an integer division and gives 83.
    EXPECT_EQ(pEvent->GetAverageVelocity(), 250 / 3);

    InGroup([&] { pEvent->SetNoteVelocities(&T(), 70); });
    for (CNoteBaseChunk* pNote : notes)
        EXPECT_EQ(pNote->GetStoredVelocity(), 70);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pTop->GetStoredVelocity(), 60);
    EXPECT_EQ(pBottom->GetStoredVelocity(), 100);

    // Played velocities are scaled by the volume of the dynamic in force.
    CDynaSymbolChunk* pDynamic = InsertDynamicSymbol(nullptr, Measure(0), 4, 1000);
    ASSERT_NE(pDynamic, nullptr);
    struct Case
    {
        int volume;
        int expected;
    };
    // A volume of 50 doubles 80 to 160. Zero and negative volumes act like 1, which avoids the
    // division by zero and gives 8000. The stored value is not cut to the MIDI range.
    for (const Case& c : {Case{50, 80 * 100 / 50}, Case{0, 80 * 100}, Case{-5, 80 * 100}}) {
        pDynamic->SetVolume(c.volume);
        pEvent->SetPlayedVelocities(nullptr, 80);
        EXPECT_EQ(pTop->GetStoredVelocity(), c.expected) << c.volume;
        EXPECT_EQ(pBottom->GetStoredVelocity(), c.expected) << c.volume;
    }
    pDynamic->DetachMeasure(Measure(0), true, nullptr);
    pEvent->SetPlayedVelocities(nullptr, 80);
    EXPECT_EQ(pTop->GetStoredVelocity(), 80) << "without a dynamic the value itself";
}

TEST_F(VoiceEventGroupTest, TheNearestRecognisedNoteOverAllChords)
{
    CVerticalEventChunk* pEvent = Event(0, 0, 4000);
    RecognisedCurve curve;
    curve.second = CPoint(112, 104);
    // Starts at 0, so the INT_MAX below proves that the distance is written even when there is no
    // note to find.
    std::int64_t d = 0;
    EXPECT_EQ(pEvent->FindNearestNote(curve, 0, d), nullptr);
    EXPECT_EQ(d, INT_MAX);
    CNoteChunk* pFar = Note(Stem(pEvent, 4, 0), Own(0));
    CNoteChunk* pNear = Note(Stem(pEvent, 4, 1), Own(4));
    pFar->SetRecogRect(RecogRect(CRect(100, 80, 120, 90), 0));
    pNear->SetRecogRect(RecogRect(CRect(100, 95, 120, 105), 0));
    EXPECT_EQ(pEvent->FindNearestNote(curve, 0, d), pNear);
    // The distance is squared and measured to the middle of the rectangle: (112, 104) against
    // (110, 100) gives 4 + 16 = 20. The far note, with its middle at (110, 85), would give 4 +
    // 361.
    EXPECT_EQ(d, 2 * 2 + 4 * 4);
}

TEST_F(VoiceEventGroupTest, EditsOfTheSelectedChordsLeaveTheOthersAndUndo)
{
    CVerticalEventChunk* pEvent = Event(0, 0, 4000);
    CStemChunk* pSelected = Stem(pEvent, 5, 0);
    // Both chords hold the same note, so at first only the selection tells them apart; the
    // matching edit further down relies on this equality.
    CNoteChunk* pSelectedNote = Note(pSelected, Own(6));
    CStemChunk* pOther = Stem(pEvent, 5, 1);
    CNoteChunk* pOtherNote = Note(pOther, Own(6));
    pSelected->Select();
    const int nSide = pSelected->GetHalfBeamSide();

    // Three edits share one group, so a single Undo later takes back all three.
    InGroup([&] {
        pEvent->ToggleSelectedHalfBeamSide(&T());
        pEvent->ChangeSelectedArticulation(&T(), 1, true);
        pEvent->ChangeSelectedNotes(&T(), 3);
    });
    EXPECT_EQ(pSelected->GetHalfBeamSide(), nSide ? 0 : 1);
    EXPECT_EQ(pOther->GetHalfBeamSide(), nSide);
    EXPECT_EQ(pSelected->GetMarks().bytes[0], -1);
    EXPECT_EQ(pOther->GetMarks().bytes[0], 0);
    EXPECT_EQ(pSelectedNote->GetParam(kNoteParamHeadShape), 3);
    EXPECT_EQ(pOtherNote->GetParam(kNoteParamHeadShape), 0);

    InGroup([&] { pEvent->ResetSelectedArticulations(&T()); });
    EXPECT_EQ(pSelected->GetMarks().bytes, InitStemArticulations().bytes);

    // A matching note changes every chord that holds one like it.
    InGroup([&] { pEvent->ChangeMatchingNotes(&T(), pSelectedNote, 2); });
    EXPECT_EQ(pSelectedNote->GetParam(kNoteParamHeadShape), 2);
    // pOther is not selected; it changes because its note equals the given one.
    EXPECT_EQ(pOtherNote->GetParam(kNoteParamHeadShape), 2);

    // One Undo for each of the three groups: the matching notes, the reset and the first three
    // edits.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pSelected->GetHalfBeamSide(), nSide);
    EXPECT_EQ(pSelected->GetMarks().bytes[0], 0);
    EXPECT_EQ(pSelectedNote->GetParam(kNoteParamHeadShape), 0);
    EXPECT_EQ(pOtherNote->GetParam(kNoteParamHeadShape), 0);
}

TEST_F(VoiceEventGroupTest, ATiedChordIsNeverMergedWhenPasted)
{
    // With a margin of 300 the chord pasted at 2000 is near enough to the event at 2100 to merge,
    // so only the tie can keep them apart.
    const ElementMarginSource previous = SetElementMarginSource([](const CMeasure*) { return 300; });
    CStemChunk* pSource = Stem(Event(0, 0, 2000), 4, 0);
    CNoteChunk* pFirst = Note(pSource, Own(4));
    CNoteChunk* pSecond = Note(Stem(Event(0, 0, 9000), 4, 0), Own(4));
    CVerticalEventChunk* pNear = Event(1, 0, 2100);
    Note(Stem(pNear, 4, 0), Own(0));
    const int nEvents = Measure(1)->CountVerticalEvents();

    CTieChunkData tie(NewId());
    stemtest::Join(tie, pFirst, pSecond);
    CPasteAssociationsMap map;
    InGroup([&] { pSource->GetVerticalEvent()->PasteInto(Measure(1), &T(), map, nullptr, 0); });
    EXPECT_EQ(pNear->CountVoices(false), 1);
    EXPECT_EQ(Measure(1)->CountVerticalEvents(), nEvents + 1);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Measure(1)->CountVerticalEvents(), nEvents);
    // Joining to null on both sides unties the notes, so the next paste meets the same chord
    // without its tie.
    stemtest::Join(tie, nullptr, nullptr);

    // Untied, the same chord merges.
    CPasteAssociationsMap again;
    InGroup([&] { pSource->GetVerticalEvent()->PasteInto(Measure(1), &T(), again, nullptr, 0); });
    EXPECT_EQ(pNear->CountVoices(false), 2);
    EXPECT_EQ(Measure(1)->CountVerticalEvents(), nEvents);
    SetElementMarginSource(previous);
}

} // namespace
