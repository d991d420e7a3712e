// Whole-part operations that pass a call to every staff, bar or measure:
// the event columns, stem flips, articulations and stem operations with the
// selection the part clears, measure ranges, long-element repair, and the
// visibility of a run of like tuplets.
#include "Score/Chunks/StemNoteSupport.h"

#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace partroutingtest {

using namespace bv;
using namespace stemtest;

namespace {


// Fixture for calls made once on the part, its manager or a staff. The cases spread their objects
// over both staves and several bars, so a call that stopped at the first staff or bar would fail,
// and they usually leave one object unselected to show that it is not touched.
class PartRoutingTest : public StemScore
{
public:
    CSystemManager* Manager() const { return m_pPart->GetManager(); }
    CStaff* Staff(int n) const { return Manager()->GetStaff(n); }

    // Voice 1 down, voice 2 up, with the same second; a flat on the upper
    // note of the down stem. Laid out, the down stem takes column 1 and the
    // flat one column to the left.
    struct Columns
    {
        // Both pointers are borrowed from the score. The up stem is not returned, because only the
        // column of the down stem and the offset of its flat are checked.
        CStemChunk* pDown;
        CNoteChunk* pFlat;
    };
    Columns SameChordTwoVoices(int nBar, int nStaff)
    {
        CVerticalEventChunk* pEvent = Event(nBar, nStaff, 4000);
        CStemChunk* pDown = Stem(pEvent, 4, 0);
        CStemChunk* pUp = Stem(pEvent, 4, 1);
        Note(pDown, Own(2));
        CNoteChunk* pFlat = Note(pDown, Own(4), kAccidentalFlat);
        Note(pUp, Own(2));
        Note(pUp, Own(4));
        // A negative height turns the stem down.
        pDown->ApplyHeight(-CStemChunk::kDefaultStemLength);
        return {pDown, pFlat};
    }
};

} // namespace

TEST_F(PartRoutingTest, EventColumnsAreLaidOutInEveryStaffAndMeasure)
{
    // Two events lie on staff 0 in different bars and one on staff 1, so both the walk over
    // measures and the walk over staves are needed to reach them.
    const std::vector<Columns> events = {SameChordTwoVoices(0, 0), SameChordTwoVoices(2, 0),
                                         SameChordTwoVoices(1, 1)};
    // Columns left stale by some earlier change.
    for (const Columns& e : events) {
        ASSERT_TRUE(e.pDown->IsStemDown());
        // The stale zeros differ from the expected 1 and -1, so the checks below can pass only if
        // the layout call has worked on each event.
        e.pDown->SetHorizontalShift(0);
        e.pFlat->SetAccidentalOffset(0);
    }
    Manager()->LayOutEventColumns();
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].pDown->GetHorizontalShift(), 1) << "event " << i;
        EXPECT_EQ(events[i].pFlat->GetAccidentalOffset(), -1) << "event " << i;
    }
}

TEST_F(PartRoutingTest, SelectedStemsFlipInEveryStaffAndThePartClearsTheSelection)
{
    CStemChunk* pUpper = Stem(Event(0, 0, 2000), 4, 0);
    CStemChunk* pLower = Stem(Event(1, 1, 2000), 4, 0);
    CStemChunk* pLeft = Stem(Event(2, 1, 2000), 4, 0);
    for (CStemChunk* pStem : {pUpper, pLower, pLeft})
        Note(pStem, Own(4));
    pUpper->Select();
    pLower->Select();
    // The directions are noted first, so the checks ask for a change and do not rely on the
    // direction a new stem happens to get.
    const bool bUpperDown = pUpper->IsStemDown();
    const bool bLowerDown = pLower->IsStemDown();
    const bool bLeftDown = pLeft->IsStemDown();

    T().Begin(0);
    EXPECT_TRUE(m_pPart->FlipSelectedStems(&T()));
    T().End();
    EXPECT_NE(pUpper->IsStemDown(), bUpperDown);
    EXPECT_NE(pLower->IsStemDown(), bLowerDown);
    EXPECT_EQ(pLeft->IsStemDown(), bLeftDown) << "not selected";
    EXPECT_FALSE(pUpper->IsSelected());
    EXPECT_FALSE(pLower->IsSelected());

    // Stems on two staves turn back with a single undo, since both flips were recorded between one
    // Begin and End.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pUpper->IsStemDown(), bUpperDown);
    EXPECT_EQ(pLower->IsStemDown(), bLowerDown);
}

TEST_F(PartRoutingTest, WithNoSelectedStemNothingFlipsAndTheSelectionStays)
{
    CVerticalEventChunk* pEvent = Event(0, 0, 2000);
    const std::uint32_t nId = NewId();
    int nSlot = 0;
    // The call reports only success, so the rest is fetched by the id it was given.
    ASSERT_TRUE(pEvent->AddNewDurationChunk(nSlot, EnfTag("rest"), 4, nId));
    CScoreObject* pRest = pEvent->FindChildById(nId);
    ASSERT_NE(pRest, nullptr);
    // A rest can be selected but has no stem to flip, so the call below finds nothing to do and
    // answers false.
    pRest->Select();
    EXPECT_FALSE(m_pPart->FlipSelectedStems(nullptr));
    EXPECT_TRUE(pRest->IsSelected()) << "the selection is cleared only after a flip";
}

TEST_F(PartRoutingTest, StemOperationsReachTheSelectedStemsOfEveryStaffThenTheSelectionGoes)
{
    CStemChunk* pUpper = Stem(Event(0, 0, 2000), 4, 0);
    CStemChunk* pLower = Stem(Event(2, 1, 2000), 4, 0);
    CStemChunk* pOther = Stem(Event(1, 1, 2000), 4, 0);
    // Selecting is a helper because the first two operations clear the selection and each
    // following one needs it again.
    auto selectAll = [&] {
        pUpper->Select();
        pLower->Select();
    };
    std::vector<CDurationChunk*> reached;
    // The address of each stem is stored in the order of the calls, so the comparisons also fix
    // the order: staff 0 before staff 1, each stem once.
    auto record = [&](EditTransaction*, CDurationChunk& stem) { reached.push_back(&stem); };

    selectAll();
    m_pPart->ApplyToSelectedStems(nullptr, record);
    EXPECT_EQ(reached, (std::vector<CDurationChunk*>{pUpper, pLower}));
    EXPECT_FALSE(pUpper->IsSelected() || pLower->IsSelected());

    reached.clear();
    selectAll();
    m_pPart->ApplyVoiceOperation(nullptr, record);
    EXPECT_EQ(reached, (std::vector<CDurationChunk*>{pUpper, pLower}));
    EXPECT_FALSE(pUpper->IsSelected() || pLower->IsSelected());

    // The two-value form hands its values on and keeps the selection.
    std::vector<std::pair<int, int>> values;
    selectAll();
    m_pPart->SetSelectedStems(nullptr, 7, 9, [&](EditTransaction*, CDurationChunk& stem, int a, int b) {
        // The third stem is not selected, and the operation must never be handed it.
        EXPECT_NE(&stem, pOther);
        values.emplace_back(a, b);
    });
    // One pair for each selected stem, with 7 and 9 passed on unchanged and in order.
    EXPECT_EQ(values, (std::vector<std::pair<int, int>>{{7, 9}, {7, 9}}));
    EXPECT_TRUE(pUpper->IsSelected() && pLower->IsSelected());
}

TEST_F(PartRoutingTest, SelectedStemsOfEveryStaffLoseTheirArticulationsOthersKeepThem)
{
    // The marks start from the plain set, so exactly two bytes differ from what a cleared stem
    // should show.
    StemMarks marked = InitStemArticulations();
    marked.bytes[0] = -1; // staccato above
    marked.bytes[1] = 1;  // accent below
    CStemChunk* pUpper = Stem(Event(0, 0, 2000), 4, 0);
    CStemChunk* pLower = Stem(Event(2, 1, 2000), 4, 0);
    // This stem shares bar and staff with a selected one, so lying in the same measure is not
    // enough to lose the marks.
    CStemChunk* pOther = Stem(Event(2, 1, 6000), 4, 0);
    for (CStemChunk* pStem : {pUpper, pLower, pOther})
        pStem->SetArticulations(marked);
    pUpper->Select();
    pLower->Select();

    T().Begin(0);
    m_pPart->ApplyArticulations(&T());
    T().End();
    // A stem without articulations is compared with a freshly initialised set and not with zeros,
    // so the check does not depend on what the plain bytes are.
    const StemMarks plain = InitStemArticulations();
    EXPECT_EQ(pUpper->GetMarks().bytes, plain.bytes);
    EXPECT_EQ(pLower->GetMarks().bytes, plain.bytes);
    EXPECT_EQ(pOther->GetMarks().bytes, marked.bytes) << "not selected";

    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pUpper->GetMarks().bytes, marked.bytes);
    EXPECT_EQ(pLower->GetMarks().bytes, marked.bytes);
}

TEST_F(PartRoutingTest, MeasureRangesRunFromTheFirstToTheLastBarAsAsked)
{
    // One stem in every measure tells which measures the selection took.
    const int nBars = Manager()->GetSystemCount();
    const int nStaves = Manager()->GetStaffCount();
    std::vector<std::vector<CStemChunk*>> stems(static_cast<std::size_t>(nBars));
    for (int b = 0; b < nBars; ++b) {
        for (int s = 0; s < nStaves; ++s)
            stems[static_cast<std::size_t>(b)].push_back(Stem(Event(b, s, 2000), 4, 0));
    }
    struct Case
    {
        int first;
        int last;
        int staff;
        std::vector<std::pair<int, int>> measures; // (bar, staff)
    };
    // A value of -1 leaves that side open: from the first bar, to the last bar, or on both staves.
    // With three bars, 2 to 9 is cut down to bar 2, and a start at 3 lies past the end and gives
    // nothing.
    const Case cases[] = {
        {1, -1, 1, {{1, 1}, {2, 1}}},
        {-1, 0, -1, {{0, 0}, {0, 1}}},
        {2, 9, 0, {{2, 0}}},
        {3, -1, -1, {}},
    };
    for (const Case& c : cases) {
        std::vector<CMeasure*> expected;
        for (const auto& [nBar, nStaff] : c.measures)
            expected.push_back(Measure(nBar, nStaff));
        std::vector<CMeasure*> listed;
        m_pPart->ListMeasures(listed, c.first, c.last, c.staff);
        // The order counts here as well, so the expected list names the measures bar by bar and,
        // within a bar, staff by staff.
        EXPECT_EQ(listed, expected) << c.first << ".." << c.last;

        std::vector<CScoreObject*> selection;
        m_pPart->SelectMeasures(selection, c.first, c.last, c.staff);
        for (int b = 0; b < nBars; ++b) {
            for (int s = 0; s < nStaves; ++s) {
                const bool bInRange = std::find(expected.begin(), expected.end(), Measure(b, s)) != expected.end();
                CScoreObject* pStem = stems[static_cast<std::size_t>(b)][static_cast<std::size_t>(s)];
                // The selection receives what lies in the measures and may hold more than the
                // stems, so each stem is looked up in it and the lists are not compared whole.
                const bool bTaken = std::find(selection.begin(), selection.end(), pStem) != selection.end();
                EXPECT_EQ(bTaken, bInRange) << c.first << ".." << c.last << ": bar " << b << " staff " << s;
            }
        }
    }
}

TEST_F(PartRoutingTest, LongElementsAcrossTwoStavesGoOnEveryStaffSoundOnesStay)
{
    // The first two hairpins begin on one staff and end on the other, once in each direction; the
    // third stays within one measure of staff 1.
    CHairpinChunkData* pDown = InsertHairpin(nullptr, Measure(0, 0), 1000, Measure(1, 1), 2000, 1);
    CHairpinChunkData* pUp = InsertHairpin(nullptr, Measure(0, 1), 1000, Measure(1, 0), 2000, 1);
    CHairpinChunkData* pSound = InsertHairpin(nullptr, Measure(2, 1), 1000, Measure(2, 1), 2000, 1);
    ASSERT_TRUE(pDown && pUp && pSound);
    // The ids are taken before the repair, because the pointers of the two removed hairpins are
    // not to be used afterwards.
    const std::uint32_t nDown = pDown->GetId();
    const std::uint32_t nUp = pUp->GetId();
    const std::uint32_t nSound = pSound->GetId();
    // Each crossing hairpin is kept by the staff it begins on, so the repair has something to
    // remove on both staves.
    ASSERT_EQ(Staff(0)->FindLongChunkData(nDown), pDown);
    ASSERT_EQ(Staff(1)->FindLongChunkData(nUp), pUp);

    Manager()->RepairLongChunks(nullptr);
    EXPECT_EQ(Manager()->FindLongChunkData(nDown), nullptr);
    EXPECT_EQ(Manager()->FindLongChunkData(nUp), nullptr);
    // Comparing the pointer shows that the sound hairpin is the same object and was not removed
    // and made again.
    EXPECT_EQ(Staff(1)->FindLongChunkData(nSound), pSound);
}

// --- a run of like tuplets shown or hidden ---

TEST_F(PartRoutingTest, LikeTupletsChangeVisibilityWhileEachLiesInTheSameOrTheNextMeasure)
{
    // One of the cases needs a fourth bar, index 3, to leave bar 2 empty between two tuplets.
    Manager()->AddSystem(nullptr, 3, true);
    struct Spot
    {
        int bar;
        std::int32_t at;
        int actual;
        int normal;
    };
    // The index in given names the tuplet the walk is started with, and hidden holds the expected
    // state of each tuplet in the order of the list.
    struct Case
    {
        const char* name;
        std::vector<Spot> tuplets;
        std::size_t given;
        std::vector<bool> hidden;
    };
    // In the first case the 3:2 tuplet in bar 1 carries the walk as far as bar 2, which is empty,
    // so bar 3 is not reached. In the second, bar 1 holds only 5:4, so the walk ends there. In the
    // third, the tuplet earlier in the given one's bar is taken although the walk was given a
    // later one, but bar 0 is left alone.
    const Case cases[] = {
        {"a gap of one measure ends the walk",
         {{0, 1000, 3, 2}, {0, 8000, 3, 2}, {1, 1000, 5, 4}, {1, 8000, 3, 2}, {3, 1000, 3, 2}},
         0,
         {true, true, false, true, false}},
        {"another ratio does not carry the walk on",
         {{0, 1000, 3, 2}, {1, 1000, 5, 4}, {2, 1000, 3, 2}},
         0,
         {true, false, false}},
        {"from the start of the given tuplet's measure, not before it",
         {{0, 1000, 3, 2}, {1, 1000, 3, 2}, {1, 8000, 3, 2}, {2, 1000, 3, 2}},
         2,
         {false, true, true, true}},
    };
    for (const Case& c : cases) {
        std::vector<CTupletChunkData*> tuplets;
        for (const Spot& spot : c.tuplets) {
            CMeasure* pMeasure = Measure(spot.bar, 0);
            CTupletChunkData* pTuplet = CreateLongChunk(nullptr, pMeasure, spot.at, pMeasure, spot.at + 2000);
            ASSERT_NE(pTuplet, nullptr) << c.name;
            // The ratio is set after creation; the call below takes both counts from the given
            // tuplet, so they match its own ratio.
            pTuplet->ChangeRatio(nullptr, spot.actual, spot.normal, CString("t"));
            tuplets.push_back(pTuplet);
        }
        const CTupletChunkData* pGiven = tuplets[c.given];
        T().Begin(0);
        // Here false hides, the opposite sense of SetHidden.
        Staff(0)->ChangeTupletVisibility(&T(), pGiven->GetActualCount(), pGiven->GetNormalCount(), pGiven, false);
        T().End();
        for (std::size_t i = 0; i < tuplets.size(); ++i)
            EXPECT_EQ(tuplets[i]->IsHidden(), c.hidden[i]) << c.name << ", tuplet " << i;

        // One undo shows them all again; showing by the call does the same.
        ASSERT_TRUE(History().Undo());
        for (CTupletChunkData* pTuplet : tuplets)
            EXPECT_FALSE(pTuplet->IsHidden()) << c.name;
        for (CTupletChunkData* pTuplet : tuplets)
            pTuplet->SetHidden(true);
        // All tuplets were hidden just before, so the ones the walk takes are now the only ones
        // shown, which is the expected list turned round.
        Staff(0)->ChangeTupletVisibility(nullptr, pGiven->GetActualCount(), pGiven->GetNormalCount(), pGiven, true);
        for (std::size_t i = 0; i < tuplets.size(); ++i)
            EXPECT_EQ(tuplets[i]->IsHidden(), !c.hidden[i]) << c.name << ", shown again " << i;

        // The cases share one staff, and a tuplet left behind could carry or break the walk of the
        // next one.
        for (CTupletChunkData* pTuplet : tuplets)
            pTuplet->Delete(nullptr, 0);
    }
}

TEST_F(PartRoutingTest, ATupletWithoutAStartChangesNothing)
{
    CTupletChunkData* pTuplet = CreateLongChunk(nullptr, Measure(0, 0), 1000, Measure(0, 0), 3000);
    ASSERT_NE(pTuplet, nullptr);
    // The counts match a tuplet that really is on the staff, so it stays shown only because no
    // tuplet is given to start from.
    Staff(0)->ChangeTupletVisibility(nullptr, pTuplet->GetActualCount(), pTuplet->GetNormalCount(), nullptr, false);
    EXPECT_FALSE(pTuplet->IsHidden());
}


TEST_F(PartRoutingTest, SelectedStemsOfEveryStaffArrangeTheirHeadsAgainThenTheSelectionGoes)
{
    // A head moved to the wrong side of its stem by a plain store.
    auto staleHead = [&](int nBar, int nStaff) {
        CStemChunk* pStem = Stem(Event(nBar, nStaff, 2000), 4, 0);
        CNoteChunk* pNote = Note(pStem, Own(2));
        const bool bLeft = pNote->IsLeftOfStem();
        pNote->SetLeftOfStem(!bLeft);
        return std::make_pair(pStem, bLeft);
    };
    const auto [pUpper, bUpperLeft] = staleHead(0, 0);
    const auto [pLower, bLowerLeft] = staleHead(1, 1);
    const auto [pOther, bOtherLeft] = staleHead(2, 1);
    pUpper->Select();
    pLower->Select();

    m_pPart->ForEachSelectedStem(nullptr);
    EXPECT_EQ(pUpper->GetNotes().front()->IsLeftOfStem(), bUpperLeft);
    EXPECT_EQ(pLower->GetNotes().front()->IsLeftOfStem(), bLowerLeft);
    // The unselected stem keeps its head on the wrong side, so the call arranges only what is
    // selected.
    EXPECT_NE(pOther->GetNotes().front()->IsLeftOfStem(), bOtherLeft) << "not selected";
    EXPECT_FALSE(pUpper->IsSelected() || pLower->IsSelected());
}

} // namespace partroutingtest
