// The accidental state: the index rule of the 77 entries, the pass of a
// measure from its key signature through its events, cross-staff notes and
// their visiting events (made lazily, never written or read).
#include "Score/Chunks/StemNoteSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace bv;
using namespace chunktest;
using namespace stemtest;

namespace {

// F4 on a treble staff: step 38.
constexpr int kStepF4 = 38;

// Steps 0 to 76 index the table directly, and larger ones wrap after eleven octaves of seven
// steps: 83 is octave 11, step 6, so octave 0 and index 6, while 84 starts octave 1 at index 7.
// The largest int gives 1 by the same rule. A negative step has no entry and yields -1.
TEST(AccidentalStateIndex, EveryStepMapsIntoTheTableAndNegativeStepsNowhere)
{
    struct Case
    {
        int step;
        int index;
    };
    const Case cases[] = {{0, 0},   {6, 6},   {35, 35}, {76, 76},        {77, 0},  {83, 6},
                          {84, 7},  {-1, -1}, {-7, -1}, {-2147483647, -1}, {2147483647, 2147483647 % 7 + 7 * ((2147483647 / 7) % 11)}};
    for (const Case& c : cases)
        EXPECT_EQ(AccidentalState::IndexOfStep(c.step), c.index) << c.step;
    // Goes through the wrap many times to show that the result stays a valid index into the table.
    for (int step = 0; step < 2000; ++step) {
        const int i = AccidentalState::IndexOfStep(step);
        ASSERT_GE(i, 0);
        ASSERT_LT(i, AccidentalState::kSize);
    }
    AccidentalState state;
    // A write at a negative step is dropped and a read there gives 0, so callers need no range
    // check of their own.
    state.Set(-3, 2);
    EXPECT_TRUE(std::all_of(state.steps.begin(), state.steps.end(), [](std::int32_t v) { return v == 0; }));
    EXPECT_EQ(state.Get(-3), 0);
    // 80 wraps to 80 - 77 = 3, so the flat written here is read back through step 3.
    state.Set(80, -1);
    EXPECT_EQ(state.Get(3), -1);
}

// The match is on the whole code and not on single bits: 132 and 129 contain the bit of 128, and
// 12 contains that of 8, yet none of the three is accepted.
TEST(AccidentalStateCodes, OnlyTheFiveSignsChangeTheState)
{
    struct Case
    {
        int code;
        bool sets;
        int alteration;
    };
    const Case cases[] = {{8, true, 0},    {32, true, -1},  {48, true, -2}, {128, true, 1}, {192, true, 2},
                          {0, false, 0},   {132, false, 0}, {12, false, 0}, {129, false, 0}};
    for (const Case& c : cases) {
        // A value that no sign produces, so a call that reports success without writing the
        // alteration fails the comparison below.
        std::int32_t n = 99;
        EXPECT_EQ(AccidentalCodeAlteration(c.code, n), c.sets) << c.code;
        // For a rejected code only the return value counts; the alteration in its row is a filler.
        if (c.sets) {
            EXPECT_EQ(n, c.alteration) << c.code;
        }
    }
}

// Adds helpers that build an event with a single note and give a bar a key signature of its own,
// on top of the score that StemScore provides.
class AccidentalStateTest : public StemScore
{
protected:
    CVerticalEventChunk* EventWithNote(int nBar, int nStaff, std::int32_t nAt, std::uint32_t nPosition,
                                       int nAccidental)
    {
        CVerticalEventChunk* pEvent = Event(nBar, nStaff, nAt);
        Note(Stem(pEvent), nPosition, nAccidental);
        return pEvent;
    }

    // Gives the bar a key of its own. The key in force may have started in an earlier bar, and
    // changing that one would alter the earlier bars too, so a new chunk is inserted unless the
    // present one starts here.
    CKeySignatureChunk* KeyAt(int nBar, int nCount, int nFamily)
    {
        CMeasure* pMeasure = Measure(nBar);
        CKeySignatureChunk* pKey = pMeasure->GetKeySignatureChunk();
        if (!pKey || !pKey->StartsIn(pMeasure))
            pKey = InsertKeySignature(nullptr, NewId(), pMeasure);
        pKey->ChangeKey(nullptr, nCount, nFamily, false);
        return pMeasure->GetKeySignatureChunk();
    }
};

// Follows one F4 through the running state: each event has a state before it and one after it, and
// a note without a sign takes its alteration from the state. The bar's key signature sets the
// starting values.
TEST_F(AccidentalStateTest, ASharpHoldsToTheBarlineAndTheNextBarStartsFromItsKey)
{
    CVerticalEventChunk* pFirst = EventWithNote(0, 0, 2000, Own(1), kAccidentalSharp);
    CVerticalEventChunk* pSecond = EventWithNote(0, 0, 9000, Own(1), 0);
    CVerticalEventChunk* pNextBar = EventWithNote(1, 0, 2000, Own(1), 0);
    EXPECT_EQ(pFirst->GetAccidentalsBefore().Get(kStepF4), 0);
    EXPECT_EQ(pFirst->GetAccidentalsAfter().Get(kStepF4), 1);
    EXPECT_EQ(pSecond->GetAccidentalsBefore().Get(kStepF4), 1);
    EXPECT_EQ(pSecond->GetAccidentalsAfter().Get(kStepF4), 1);
    // Only that octave's F.
    EXPECT_EQ(pSecond->GetAccidentalsAfter().Get(kStepF4 + 7), 0);
    // A sign in the bar is stored for one step only, so the same letter seven steps lower or
    // higher stays at 0.
    EXPECT_EQ(pSecond->GetAccidentalsAfter().Get(kStepF4 - 7), 0);
    EXPECT_EQ(pNextBar->GetAccidentalsBefore().Get(kStepF4), 0);
    auto* pStem = dynamic_cast<CStemChunk*>(pSecond->GetVoiceChunk(0));
    ASSERT_NE(pStem, nullptr);
    // The second note carries no sign itself; its pitch is F4, 65, plus the 1 still held from the
    // first note.
    EXPECT_EQ(pStem->GetFirstNote()->GetPitch(false), 66);

    // With G major in the next bar it starts from F sharp in every octave;
    // a natural there cancels it for that octave only.
    KeyAt(1, 1, kKeySharps);
    // Runs the bar's pass again so that its events start from the new key.
    Measure(1)->ApplyClefs();
    EXPECT_EQ(pNextBar->GetAccidentalsBefore().Get(kStepF4), 1);
    EXPECT_EQ(pNextBar->GetAccidentalsBefore().Get(kStepF4 + 7), 1);
    auto* pNextStem = dynamic_cast<CStemChunk*>(pNextBar->GetVoiceChunk(0));
    pNextStem->GetFirstNote()->SetParam(kNoteParamAccidental, kAccidentalNatural);
    // Setting the parameter alone is enough to refresh the state after the event; no further
    // ApplyClefs call is made here.
    EXPECT_EQ(pNextBar->GetAccidentalsAfter().Get(kStepF4), 0);
    EXPECT_EQ(pNextBar->GetAccidentalsAfter().Get(kStepF4 + 7), 1);
    EXPECT_EQ(pNextStem->GetFirstNote()->GetPitch(false), 65);
}

// A sign combined with the parentheses flag does not enter the state, and neither does a plain
// sharp once the staff has a percussion clef.
TEST_F(AccidentalStateTest, CourtesySignsAndPercussionStavesLeaveTheStateAlone)
{
    CVerticalEventChunk* pCourtesy = EventWithNote(0, 0, 2000, Own(1), kAccidentalSharp | kAccidentalParentheses);
    EXPECT_EQ(pCourtesy->GetAccidentalsAfter().Get(kStepF4), 0);
    SetClefKind(0, kClefPercussion);
    CVerticalEventChunk* pDrum = EventWithNote(0, 0, 9000, Own(1), kAccidentalSharp);
    EXPECT_EQ(pDrum->GetAccidentalsAfter().Get(kStepF4), 0);
}

// The note belongs to an event of the upper staff but is written on the lower one. Its sign is
// recorded in a visiting event that sits in the lower staff's bar at the home event's position, so
// the lower staff's later notes see it and the upper staff's state stays empty.
TEST_F(AccidentalStateTest, ANoteOnTheStaffBelowChangesOnlyThatStaffsState)
{
    SetClefKind(1, kClefBass);
    // F3 on the fourth line of a bass staff.
    const std::uint32_t nF3 = Below(6);
    CVerticalEventChunk* pHome = EventWithNote(0, 0, 2000, nF3, kAccidentalSharp);
    CVerticalEventChunk* pLower = EventWithNote(0, 1, 9000, Own(6), 0);
    CVisitingVe* pVisiting = pHome->FindVisitingEvent(kStaffCodeBelow);
    ASSERT_NE(pVisiting, nullptr);
    EXPECT_EQ(pVisiting->GetMeasure(), Measure(0, 1));
    EXPECT_EQ(pVisiting->GetPosition(), 2000);
    EXPECT_EQ(pHome->GetClefForStaff(kStaffCodeBelow)->GetKind(), kClefBass);
    // The step is worked out with the lower staff's clef: position 6 under a bass clef is F3, step
    // 31, one octave of seven steps below the F4 of step 38.
    const int nStep = Measure(0, 1)->GetClefChunk()->PositionToStep(0x8006);
    EXPECT_EQ(nStep, 31);
    EXPECT_EQ(pVisiting->GetAccidentalsAfter().Get(nStep), 1);
    EXPECT_TRUE(std::all_of(pHome->GetAccidentalsAfter().steps.begin(), pHome->GetAccidentalsAfter().steps.end(),
                            [](std::int32_t v) { return v == 0; }));
    // The sharp holds for the later F3 written on the lower staff itself.
    EXPECT_EQ(pLower->GetAccidentalsBefore().Get(nStep), 1);
    auto* pLowerStem = dynamic_cast<CStemChunk*>(pLower->GetVoiceChunk(0));
    // F3 is 53 and the sharp from position 2000 adds 1. The upper event's note below must give the
    // same 54, since it reads the lower staff's clef and state.
    EXPECT_EQ(pLowerStem->GetFirstNote()->GetPitch(false), 54);
    auto* pHomeStem = dynamic_cast<CStemChunk*>(pHome->GetVoiceChunk(0));
    EXPECT_EQ(pHomeStem->GetFirstNote()->GetPitch(false), 54);
    EXPECT_EQ(pHomeStem->GetFirstNote()->GetStep(), 31);
}

// Both staves keep the same clef here, so position 1 on the lower staff is again step 38.
TEST_F(AccidentalStateTest, AnEventBackInItsMeasureBringsBackItsVisitingEvent)
{
    CVerticalEventChunk* pHome = EventWithNote(0, 0, 2000, Below(1), kAccidentalSharp);
    CVerticalEventChunk* pLower = EventWithNote(0, 1, 9000, Own(1), 0);
    ASSERT_EQ(pLower->GetAccidentalsBefore().Get(kStepF4), 1);
    CMeasure* pMeasure = pHome->GetMeasure();
    pHome->DetachMeasure(pMeasure, false, nullptr);
    EXPECT_EQ(pHome->FindVisitingEvent(kStaffCodeBelow), nullptr);
    // Detaching the home event also refreshes the lower staff's bar, so the later note there no
    // longer starts from the sharp.
    EXPECT_EQ(pLower->GetAccidentalsBefore().Get(kStepF4), 0);
    // Undoing a deletion puts the event back: the pass of its measure makes
    // the visiting event again and the sharp holds below once more.
    pHome->SetMeasure(pMeasure);
    ASSERT_NE(pHome->FindVisitingEvent(kStaffCodeBelow), nullptr);
    EXPECT_EQ(pLower->GetAccidentalsBefore().Get(kStepF4), 1);
}

// GetVisitingEvent creates on the first request and returns the same object afterwards. It gives
// null for the event's own staff, for an unknown staff code and where there is no staff on that
// side.
TEST_F(AccidentalStateTest, VisitingEventsAreMadeOnceAndOnlyWhereAStaffExists)
{
    CVerticalEventChunk* pUpper = Event(0, 0, 2000);
    CVerticalEventChunk* pLowest = Event(0, 1, 2000);
    EXPECT_EQ(pUpper->GetVisitingEvent(kStaffCodeOwn), nullptr);
    EXPECT_EQ(pUpper->GetVisitingEvent(0x12345), nullptr);
    CVisitingVe* pBelow = pUpper->GetVisitingEvent(kStaffCodeBelow);
    ASSERT_NE(pBelow, nullptr);
    EXPECT_EQ(pUpper->GetVisitingEvent(kStaffCodeBelow), pBelow);
    EXPECT_EQ(pBelow->GetHome(), pUpper);
    EXPECT_EQ(pUpper->GetVisitingEvent(kStaffCodeAbove), nullptr);
    EXPECT_EQ(pLowest->GetVisitingEvent(kStaffCodeBelow), nullptr);
    // With no staff below, the lookups fall back to the event's own clef and state. The state is
    // compared by address because the same object must come back, not an equal copy.
    EXPECT_EQ(pLowest->GetClefForStaff(kStaffCodeBelow), pLowest->GetClef());
    EXPECT_EQ(&pLowest->GetAccidentalState(kStaffCodeBelow), &pLowest->GetAccidentalsAfter());
    CVisitingVe* pAbove = pLowest->GetVisitingEvent(kStaffCodeAbove);
    ASSERT_NE(pAbove, nullptr);
    EXPECT_NE(pAbove->GetId(), pBelow->GetId());

    // Moving the home moves its visiting event; detaching it takes it away.
    pUpper->SetPosition(nullptr, 5000);
    EXPECT_EQ(pBelow->GetPosition(), 5000);
    CMeasure* pLower = Measure(0, 1);
    // Counts the visiting events in the lower staff's bar. The one made by pLowest for the staff
    // above lies in the upper bar, so it does not add to this number.
    const auto count = [pLower] {
        return std::count_if(pLower->GetChunks().begin(), pLower->GetChunks().end(),
                             [](const CMeasureChunk* p) { return p->GetTag() == EnfTag("vis~"); });
    };
    EXPECT_EQ(count(), 1);
    pUpper->DetachMeasure(Measure(0, 0), true, nullptr);
    EXPECT_EQ(count(), 0);
    // Removing the upper event takes away only the visitor it is home to; the one sitting in its
    // bar but belonging to pLowest keeps its home.
    EXPECT_EQ(pAbove->GetHome(), pLowest);
}

TEST_F(AccidentalStateTest, VisitingEventsAreNeitherWrittenNorRead)
{
    CVerticalEventChunk* pHome = EventWithNote(0, 0, 2000, Below(2), 0);
    ASSERT_NE(pHome->FindVisitingEvent(kStaffCodeBelow), nullptr);
    EnfStreamWriter writer;
    Measure(0, 1)->WriteEnf(writer, false);
    const Bytes bytes(writer.GetData(), writer.GetData() + writer.GetSize());
    const std::uint32_t tag = EnfTag("vis~");
    // The tag's four bytes, high byte first, are searched for in the written bar; std::search
    // returns the end iterator when they do not occur.
    const std::uint8_t pattern[4] = {static_cast<std::uint8_t>(tag >> 24), static_cast<std::uint8_t>(tag >> 16),
                                     static_cast<std::uint8_t>(tag >> 8), static_cast<std::uint8_t>(tag)};
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), pattern, pattern + 4), bytes.end());
    const std::uint32_t nVisitingId = pHome->FindVisitingEvent(kStaffCodeBelow)->GetId();
    // The visiting event is left out of the output but remains an ordinary member of the bar in
    // memory and can be found by its id.
    EXPECT_EQ(Measure(0, 1)->FindChunkById(nVisitingId), pHome->FindVisitingEvent(kStaffCodeBelow));

    // A record of that tag in a file is skipped.
    const Bytes record = MakeRecord("vis~", 99, [](EnfStreamWriter& w) {
        w.WriteU32(0);
        w.WriteI32(100);
    });
    EXPECT_TRUE(ReadRecords(record, 586).empty());
}

// The two events lie on either side of a clef change at 10000, so the first keeps the bar's
// opening clef and the second gets the bass clef.
TEST_F(AccidentalStateTest, TheMeasurePassGivesEveryEventTheClefInForce)
{
    CVerticalEventChunk* pBefore = Event(0, 0, 2000);
    CVerticalEventChunk* pAfter = Event(0, 0, 20000);
    SetClefKind(0, kClefTreble);
    auto* pClef = Place(new CClefChunk(NewId()), Measure(0), 10000);
    pClef->ApplyKind(kClefBass);
    Measure(0)->ApplyClefs();
    EXPECT_EQ(pBefore->GetClef(), Measure(0)->GetClefChunk());
    EXPECT_EQ(pAfter->GetClef(), pClef);
    CNoteChunk* pNote = Note(Stem(pAfter), Own(-2));
    EXPECT_EQ(pNote->GetPitch(false), 40); // E2 below a bass staff
    // A clef that has left the measure is not followed.
    pClef->DetachMeasure(Measure(0), false, nullptr);
    EXPECT_EQ(pAfter->GetClef(), Measure(0)->GetClefChunk());
    EXPECT_TRUE(pClef->GetVerticalEvents().empty());
    delete pClef;
    EXPECT_EQ(pAfter->GetClef(), Measure(0)->GetClefChunk());
    // The same position now reads as C4 under the treble clef, 60, where the bass clef made it 40.
    EXPECT_EQ(pNote->GetPitch(false), 60);
}

// Laying the bar's events out runs one clef pass per stem; one that sees
// what the last one saw is left out, but a new voice order is new input:
// the event's sharp and flat on one line apply in the new order.
TEST_F(AccidentalStateTest, LayingTheBarOutAppliesTheAccidentalsInTheNewVoiceOrder)
{
    Note(Stem(Event(0, 0, 2000)), Own(4));
    CVerticalEventChunk* pChord = Event(0, 0, 9000);
    CStemChunk* pLow = Stem(pChord, 4, 0);
    CStemChunk* pHigh = Stem(pChord, 4, 1);
    ASSERT_TRUE(pLow && pHigh);
    // Both voices put a sign on the F4 line. Signs apply in slot order and the last one wins, so
    // with the low voice in slot 0 the sharp of slot 1 decides.
    Note(pLow, Own(1), kAccidentalFlat);
    Note(pLow, Own(-2));
    Note(pHigh, Own(1), kAccidentalSharp);
    Note(pHigh, Own(3));
    CVerticalEventChunk* pLater = EventWithNote(0, 0, 16000, Own(1), 0);
    ASSERT_EQ(pChord->GetAccidentalsAfter().Get(kStepF4), 1) << "the sharp's voice comes last";

    Measure(0)->Relayout(nullptr, false, true);
    ASSERT_EQ(pChord->GetVoiceChunk(0), pHigh) << "the higher voice takes the first slot";
    // After the swap the sharp is applied first and the flat last, so the state turns from 1 to -1
    // and the later event in the bar must start from that.
    EXPECT_EQ(pChord->GetAccidentalsAfter().Get(kStepF4), -1);
    EXPECT_EQ(pLater->GetAccidentalsBefore().Get(kStepF4), -1);
}

} // namespace

// A staff's key signatures and clefs updated together (the first clef pass
// left to the second where each measure's pass is its own) end as the two
// updates one after the other leave them.
TEST_F(AccidentalStateTest, KeysAndClefsTogetherEndAsTheTwoUpdatesInTurn)
{
    std::vector<CVerticalEventChunk*> events[2];
    std::vector<CClefChunk*> inside;
    // Builds the same music on both staves, so that each can be updated by a different route and
    // the results compared entry by entry.
    for (int s = 0; s < 2; ++s) {
        SetClefKind(s, kClefTreble);
        auto* pBass = Place(new CClefChunk(NewId()), Measure(0, s), 10000);
        pBass->ApplyKind(kClefBass);
        inside.push_back(pBass);
        InsertKeySignature(nullptr, NewId(), Measure(1, s))->ChangeKey(nullptr, 1, kKeySharps, false);
        const struct
        {
            int bar;
            std::int32_t at;
            std::uint32_t position;
            int accidental;
        } notes[] = {{0, 2000, Own(1), kAccidentalSharp}, {0, 8000, Own(1), 0},          {0, 12000, Own(3), kAccidentalFlat},
                     {0, 16000, Own(3), 0},                {1, 2000, Own(1), 0},          {1, 6000, Own(1), kAccidentalNatural},
                     {1, 9000, Own(8), 0},                 {2, 2000, Own(2), kAccidentalSharp}};
        for (const auto& n : notes)
            events[s].push_back(EventWithNote(n.bar, s, n.at, n.position, n.accidental));
        // Stale links: no clefs in force, every event under the bass clef
        // and no accidentals.
        for (int b = 0; b < 3; ++b) {
            // Spoils the links and states on purpose, so equal results have to come from the
            // updates under test and not from what the setup left behind.
            Measure(b, s)->SetClefChunk(nullptr);
            Measure(b, s)->SetEndClefChunk(nullptr);
        }
        for (CVerticalEventChunk* pEvent : events[s]) {
            pEvent->SetClef(pBass);
            pEvent->GetAccidentalsBefore() = AccidentalState{};
            pEvent->GetAccidentalsAfter() = AccidentalState{};
        }
    }
    // Without this the combined update could not leave out its first clef pass, and the comparison
    // would not exercise the shortcut.
    for (int b = 0; b < 3; ++b)
        ASSERT_TRUE(Measure(b, 1)->AppliesClefsAlone()) << b;
    CStaff* pInTurn = m_pPart->GetManager()->GetStaff(0);
    // Staff 0 gets the two separate updates in this order; staff 1 gets the combined call.
    pInTurn->UpdateKeySignatures();
    pInTurn->UpdateClefs();
    m_pPart->GetManager()->GetStaff(1)->UpdateKeySignaturesAndClefs();

    // The staves own different clef objects, so pointers cannot be compared. Kind, position and
    // bar number identify a clef instead, with -1 for one that is in no measure.
    const auto describe = [this](const CClefChunk* pClef) {
        const CMeasure* pMeasure = pClef->GetMeasure();
        const int nBar = pMeasure ? pMeasure->GetSystem()->GetIndex() : -1;
        return std::vector<int>{pClef->GetKind(), pClef->GetPosition(), nBar};
    };
    for (std::size_t i = 0; i < events[0].size(); ++i) {
        CVerticalEventChunk* pA = events[0][i];
        CVerticalEventChunk* pB = events[1][i];
        EXPECT_EQ(describe(pA->GetClef()), describe(pB->GetClef())) << i;
        EXPECT_EQ(pA->GetAccidentalsBefore().steps, pB->GetAccidentalsBefore().steps) << i;
        EXPECT_EQ(pA->GetAccidentalsAfter().steps, pB->GetAccidentalsAfter().steps) << i;
        auto* pStemA = ChunkCast<CStemChunk>(pA->GetVoiceChunk(0));
        auto* pStemB = ChunkCast<CStemChunk>(pB->GetVoiceChunk(0));
        ASSERT_TRUE(pStemA && pStemB);
        EXPECT_EQ(pStemA->GetFirstNote()->GetStep(), pStemB->GetFirstNote()->GetStep()) << i;
        EXPECT_EQ(pStemA->GetFirstNote()->GetPitch(false), pStemB->GetFirstNote()->GetPitch(false)) << i;
    }
    EXPECT_EQ(inside[0]->GetVerticalEvents().size(), inside[1]->GetVerticalEvents().size());
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(describe(Measure(b, 0)->GetClefChunk()), describe(Measure(b, 1)->GetClefChunk())) << b;
        EXPECT_EQ(Measure(b, 0)->GetClefChunk()->GetVerticalEvents().size(),
                  Measure(b, 1)->GetClefChunk()->GetVerticalEvents().size())
            << b;
    }
    // The F sharp of G major holds in bar 1 until the natural.
    EXPECT_EQ(events[1][4]->GetAccidentalsAfter().Get(kStepF4), 1);
    EXPECT_EQ(events[1][5]->GetAccidentalsAfter().Get(kStepF4), 0);
}

// A bar stands alone only if its pass neither reaches into another bar nor is reached from one,
// which is why both the bar with the cross-staff note and the bar below it answer false.
TEST_F(AccidentalStateTest, AMeasureWhosePassReachesAnotherIsNotAlone)
{
    EventWithNote(0, 0, 2000, Below(1), kAccidentalSharp);
    EventWithNote(1, 0, 2000, Own(1), kAccidentalSharp);
    // The note below makes a visiting event in the lower staff's bar.
    EXPECT_FALSE(Measure(0, 0)->AppliesClefsAlone());
    EXPECT_FALSE(Measure(0, 1)->AppliesClefsAlone());
    EXPECT_TRUE(Measure(1, 0)->AppliesClefsAlone());
    {
        // An active layout hold also makes the answer false; it turns true again when the hold
        // goes out of scope.
        CMeasure::LayoutHold hold(Measure(1, 0));
        EXPECT_FALSE(Measure(1, 0)->AppliesClefsAlone());
    }
    EXPECT_TRUE(Measure(1, 0)->AppliesClefsAlone());
}
