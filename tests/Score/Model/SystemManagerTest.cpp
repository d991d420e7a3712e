/*
 * Tests the grid of staves and bars that a part's manager keeps: inserting and removing bars and
 * staves, swapping measures, joining two grids, and linking a grid together from stored records.
 * The edits are made directly on the grid, without a transaction. Neighbouring bars share the
 * barline between them, so many checks ask which barline object survives an edit and which number
 * it gets. EXPECT_GRID_SOUND follows most edits as a general check, next to the specific
 * expectations of a test.
 */
#include "ScoreTestSupport.h"

#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/MidiChunks.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace bv;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

// --- the barline chain and bar numbers ------------------------------------------------

enum class GridEdit { None, Insert, RemoveFirst, RemoveLast };

// One row of the table test: the grid to build, the one edit to make, and the barlines expected
// afterwards.
struct GridCase
{
    const char* name;
    // The number of bars before the edit.
    int nBars;
    GridEdit edit;
    // Read for Insert alone; the other edits leave it at 0.
    int nIndex;
    // Its meaning depends on the edit. Appending to one bar gives B0, E0, N when false and B0, N,
    // E0 when true; at index 0 both values give N, B0, E0. For a removal, true keeps the end
    // barline of the removed bar and false its begin barline.
    bool bFlag;       // new barline first / keep end barline
    int nFirstNumber; // document option 8242
    int nMultiRest;   // of bar 0
    // The barlines from left to right after the edit, one more than there are bars.
    std::vector<const char*> chain;
    // Runs parallel to chain. With first number 5 and a multi-rest of 4 in bar 0 the numbers are
    // 5, then 5 + 4 = 9, then 10 and 11.
    std::vector<int> numbers;
    // Null where no barline is given up, which skips the check of the list.
    const char* released; // the barline that must be in the released list
};

// Barlines are named by where they stood before the edit: B0 begins bar 0,
// Ei ends bar i; N is the new barline.
const GridCase kGridCases[] = {
    {"insert at 0 of one bar", 1, GridEdit::Insert, 0, false, 1, 0, {"N", "B0", "E0"}, {1, 2, 3}, nullptr},
    {"insert at 0, new barline first", 1, GridEdit::Insert, 0, true, 1, 0, {"N", "B0", "E0"}, {1, 2, 3}, nullptr},
    {"append, new barline first", 1, GridEdit::Insert, 1, true, 1, 0, {"B0", "N", "E0"}, {1, 2, 3}, nullptr},
    {"append without new barline first", 1, GridEdit::Insert, 1, false, 1, 0, {"B0", "E0", "N"}, {1, 2, 3}, nullptr},
    {"index past the end appends", 2, GridEdit::Insert, 99, true, 1, 0, {"B0", "E0", "N", "E1"}, {1, 2, 3, 4}, nullptr},
    {"insert between", 2, GridEdit::Insert, 1, false, 1, 0, {"B0", "E0", "N", "E1"}, {1, 2, 3, 4}, nullptr},
    {"insert between, new barline first", 2, GridEdit::Insert, 1, true, 1, 0, {"B0", "N", "E0", "E1"},
     {1, 2, 3, 4}, nullptr},
    {"first number 5, multi-rest of 4", 3, GridEdit::None, 0, false, 5, 4, {"B0", "E0", "E1", "E2"},
     {5, 9, 10, 11}, nullptr},
    {"remove the first bar keeping the end barline", 2, GridEdit::RemoveFirst, 0, true, 1, 0, {"E0", "E1"}, {1, 2},
     "B0"},
    {"remove the first bar keeping the begin barline", 2, GridEdit::RemoveFirst, 0, false, 1, 0, {"B0", "E1"},
     {1, 2}, "E0"},
    {"remove the last bar keeping the end barline", 2, GridEdit::RemoveLast, 0, true, 1, 0, {"B0", "E1"}, {1, 2},
     "E0"},
};

class GridTableTest : public ::testing::TestWithParam<bool>
{
};

// Gives each barline a name before the edit and reads the names back afterwards, so the test sees
// which objects were kept and not just how many there are.
TEST_P(GridTableTest, BarlineChainAndNumbersFollowTheEdit)
{
    for (const GridCase& c : kGridCases) {
        SCOPED_TRACE(c.name);
        // A new document for each row, so no edit or number carries over to the next one.
        TestScoreDocument doc(c.nFirstNumber);
        if (GetParam())
            doc.EnableMidi();
        CPart* pPart = MakePart(doc, 2, c.nBars);
        CSystemManager* pManager = pPart->GetManager();
        std::map<const CBarlineChunk*, std::string> names;
        // Bar 0 is the one bar whose begin barline needs a name of its own; the begin barline of a
        // later bar is the end barline of the bar before it.
        names[pManager->GetSystem(0)->GetBeginBarline()] = "B0";
        for (int b = 0; b < c.nBars; ++b)
            names[pManager->GetSystem(b)->GetEndBarline()] = "E" + std::to_string(b);
        // Set before the edit; 0 means no multi-rest, and the bar then counts as one.
        pManager->GetSystem(0)->SetMultiRest(c.nMultiRest);

        std::vector<const void*> released;
        const void* pExpectedReleased = nullptr;
        // Finds the object behind the expected name while all barlines are still in place. Later
        // it is compared by address alone, without being accessed.
        for (const auto& [pBarline, name] : names) {
            if (c.released && name == c.released)
                pExpectedReleased = pBarline;
        }
        switch (c.edit) {
        case GridEdit::Insert:
            ASSERT_NE(pManager->AddSystem(nullptr, c.nIndex, c.bFlag), nullptr);
            break;
        case GridEdit::RemoveFirst:
            // The argument 1 keeps the end barline and 0 the begin barline. With bars B0, E0, E1,
            // removing the first bar with 1 leaves E0, E1 and releases B0; with 0 it leaves B0, E1
            // and releases E0.
            pManager->GetSystem(0)->RemoveFromPart(c.bFlag ? 1 : 0, &released);
            break;
        case GridEdit::RemoveLast:
            pManager->GetLastSystem()->RemoveFromPart(c.bFlag ? 1 : 0, &released);
            break;
        case GridEdit::None:
            break;
        }

        EXPECT_GRID_SOUND(pPart);
        std::vector<std::string> chain;
        std::vector<int> numbers;
        // The first begin barline and then the end barline of each bar cover the whole chain
        // without naming a shared barline twice.
        std::vector<const CBarlineChunk*> barlines{pManager->GetSystem(0)->GetBeginBarline()};
        for (CSystem* pBar : pManager->GetSystems())
            barlines.push_back(pBar->GetEndBarline());
        for (const CBarlineChunk* pBarline : barlines) {
            // A barline that was not named before the edit must be the new one. The count comes
            // first because operator[] would add an empty name for an unknown key.
            chain.push_back(names.count(pBarline) ? names[pBarline] : "N");
            numbers.push_back(pBarline->GetBarNumber());
        }
        EXPECT_EQ(chain, std::vector<std::string>(c.chain.begin(), c.chain.end()));
        EXPECT_EQ(numbers, c.numbers);
        if (c.released) {
            EXPECT_NE(std::find(released.begin(), released.end(), pExpectedReleased), released.end())
                << c.released << " is not in the released list";
            // The barline may be listed once only, even though two bars shared it before the
            // removal.
            EXPECT_EQ(std::count(released.begin(), released.end(), pExpectedReleased), 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutMidi, GridTableTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithMidi" : "WithoutMidi"; });

// --- time signatures -------------------------------------------------------------------

TEST(SystemManagerTest, NewBarsShareTheTimeSignatureBeforeThemAndANewFirstBarHasNone)
{
    // A bar added at index 2 follows a bar with a signature and takes that one over; a bar added
    // at index 0 has no bar before it and stays without.
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 2);
    CSystemManager* pManager = pPart->GetManager();
    auto* pSignature = new CTimeSignatureChunk(++doc.Counter());
    pSignature->AddSystem(pManager->GetSystem(0), true);
    pSignature->AddSystem(pManager->GetSystem(1), true);

    CSystem* pAppended = pManager->AddSystem(nullptr, 2, true);
    CSystem* pFirst = pManager->AddSystem(nullptr, 0, false);
    EXPECT_EQ(pAppended->GetTimeSignature(), pSignature);
    EXPECT_EQ(pFirst->GetTimeSignature(), nullptr);
    // The insertion at 0 moved the other bars up by one, so the signature's bars are now 1, 2 and
    // 3, and bar 1 is the first of them.
    EXPECT_EQ(pSignature->GetSystems(),
              (std::vector<CSystem*>{pManager->GetSystem(1), pManager->GetSystem(2), pManager->GetSystem(3)}));
    EXPECT_TRUE(pSignature->IsFirstSystem(pManager->GetSystem(1)));
}

TEST(SystemManagerTest, PropagateCarriesEachSignatureToTheBarsWithoutOne)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 5);
    CSystemManager* pManager = pPart->GetManager();
    auto* pFirst = new CTimeSignatureChunk(++doc.Counter());
    auto* pSecond = new CTimeSignatureChunk(++doc.Counter());
    pFirst->AddSystem(pManager->GetSystem(1), true);
    pSecond->AddSystem(pManager->GetSystem(3), true);

    pManager->PropagateTimeSignatures();
    // Bar 0 has no signature before it and stays at null. Bar 2 takes over the one of bar 1, while
    // bar 3 keeps its own and passes it on to bar 4.
    const CTimeSignatureChunk* expected[] = {nullptr, pFirst, pFirst, pSecond, pSecond};
    for (int b = 0; b < 5; ++b)
        EXPECT_EQ(pManager->GetSystem(b)->GetTimeSignature(), expected[b]) << "bar " << b;
    EXPECT_GRID_SOUND(pPart);
}

// --- staves -----------------------------------------------------------------------------------

TEST(SystemManagerTest, AStaffCreatedInTheMiddleOpensSlotsAndMovesTheRowsBelow)
{
    // Two staves are put between the existing ones, first an ossia and then a regular staff, to
    // show that grid rows and midi tracks are counted differently.
    TestScoreDocument doc;
    CMidi& midi = doc.EnableMidi();
    CPart* pPart = MakePart(doc, 2, 3);
    CSystemManager* pManager = pPart->GetManager();
    CStaff* pUpper = pManager->GetStaff(0);
    CStaff* pLower = pManager->GetStaff(1);
    CMidiPart* pMidiPart = midi.GetPart(0);
    // Remembered to show that the ossia adds no track and that, in the end, the middle staff takes
    // its track away with it.
    const int nTracks = pMidiPart->GetTrackCount();

    CStaff* pOssia = pManager->CreateStaff(0, OSSIA_BELOW, 1);
    EXPECT_EQ(pOssia->GetMidiTrack(), nullptr) << "an ossia staff has no track";
    EXPECT_EQ(pMidiPart->GetTrackCount(), nTracks);
    CStaff* pMiddle = pManager->CreateStaff(0, OSSIA_NONE, 2);
    EXPECT_EQ(pManager->GetStaves(), (std::vector<CStaff*>{pUpper, pOssia, pMiddle, pLower}));
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(pManager->GetStaff(s)->GetStoredIndex(), s);
    // Every bar must have opened empty slots 1 and 2, and the lower staff's measure must have
    // moved from slot 1 to slot 3.
    for (CSystem* pBar : pManager->GetSystems()) {
        EXPECT_EQ(pBar->GetMeasure(1), nullptr);
        EXPECT_EQ(pBar->GetMeasure(2), nullptr);
        EXPECT_EQ(pBar->GetMeasure(3), pLower->GetMeasure(pBar->GetIndex()));
    }
    ASSERT_NE(pMiddle->GetMidiTrack(), nullptr);
    // The ossia is skipped in the count: the middle staff is grid row 2 but regular staff 1, which
    // gives track 2. The lower staff is regular staff 2 and so moves to track 3.
    EXPECT_EQ(pMidiPart->GetTrackIndex(pMiddle->GetMidiTrack()), 2) << "regular index 1 + 1";
    EXPECT_EQ(pMidiPart->GetTrackIndex(pLower->GetMidiTrack()), 3);

    // Creating a staff leaves its cells empty. Both new rows are filled first, and the grid is
    // checked after that.
    pManager->CreateMissingMeasures(1, nullptr, &doc.Counter());
    pManager->CreateMissingMeasures(2, nullptr, &doc.Counter());
    EXPECT_GRID_SOUND(pPart);

    pMiddle->Detach(nullptr);
    EXPECT_EQ(pMidiPart->GetTrackCount(), nTracks) << "the track goes with the staff";
    EXPECT_GRID_SOUND(pPart);
}

// Swaps cells that differ in both staff and bar, so each measure changes its row and its column,
// and with them the track it belongs to.
TEST(SystemManagerTest, SwappingMeasuresKeepsTrackNamesWithTheirStavesAndRebuildsMidiMeasures)
{
    TestScoreDocument doc;
    doc.EnableMidi();
    CPart* pPart = MakePart(doc, 2, 2);
    CSystemManager* pManager = pPart->GetManager();
    CStaff* pUpper = pManager->GetStaff(0);
    CStaff* pLower = pManager->GetStaff(1);
    pUpper->SetNames(nullptr, "Upper", "Up");
    pLower->SetNames(nullptr, "Lower", "Lo");
    CMeasure* pA = pUpper->GetMeasure(0);
    CMeasure* pB = pLower->GetMeasure(1);
    // Kept to show that the swap moves this same event to the measure that now stands first on the
    // upper staff, instead of leaving it with pA, which goes to the lower staff.
    CChunk* pUpperName = pUpper->UpdateNameEvent(nullptr);

    pManager->SwapMeasures(pUpper, 0, pLower, 1);
    EXPECT_EQ(pUpper->GetMeasure(0), pB);
    EXPECT_EQ(pLower->GetMeasure(1), pA);
    EXPECT_EQ(pManager->GetSystem(0)->GetMeasure(0), pB);
    EXPECT_EQ(pB->GetStaff(), pUpper);
    EXPECT_EQ(static_cast<CMeasureChunk*>(pUpperName)->GetMeasure(), pB) << "the name event stays on the upper staff";
    // Asking again must give the existing event, not a second one.
    EXPECT_EQ(pUpper->UpdateNameEvent(nullptr), pUpperName);
    EXPECT_GRID_SOUND(pPart);
}

// Both cells lie on one track here. The swap is called with the later bar first and then with the
// earlier bar first, and the second call undoes the first.
TEST(SystemManagerTest, SwappingWithinOneStaffKeepsTheTrackInBarOrder)
{
    TestScoreDocument doc;
    doc.EnableMidi();
    CPart* pPart = MakePart(doc, 1, 3);
    CSystemManager* pManager = pPart->GetManager();
    CStaff* pStaff = pManager->GetStaff(0);
    CMeasure* pFirst = pStaff->GetMeasure(0);
    CMeasure* pLast = pStaff->GetMeasure(2);
    pManager->SwapMeasures(pStaff, 2, pStaff, 0);
    EXPECT_EQ(pStaff->GetMeasure(0), pLast);
    EXPECT_EQ(pStaff->GetMeasure(2), pFirst);
    EXPECT_GRID_SOUND(pPart);
    pManager->SwapMeasures(pStaff, 0, pStaff, 2);
    EXPECT_EQ(pStaff->GetMeasure(0), pFirst);
    EXPECT_GRID_SOUND(pPart);
}

// Joins 3 staves by 2 bars with 3 staves by 3 bars, where the middle staff of the second grid is a
// tablature. That staff gets a row of its own at index 2, so both grids end up with 4 staves.
TEST(SystemManagerTest, JoiningGridsMatchedFromTheTopGivesBothGridsEveryStaff)
{
    TestScoreDocument doc;
    CPart* pThis = MakePart(doc, 3, 2);
    CPart* pOther = MakePart(doc, 3, 3);
    CStaff* pTab = pOther->GetManager()->GetStaff(1);
    AddNewClef(pTab->GetMeasure(0), 0, ++doc.Counter())->ApplyKind(kClefTablature);
    pTab->UpdateClefs();
    // Makes sure that the clef took effect, since without a tablature staff the grids would differ
    // in nothing but their bars.
    ASSERT_TRUE(pTab->IsTablature());
    CMeasure* pTabFirst = pTab->GetMeasure(0);
    CBarlineChunk* pJoin = pThis->GetManager()->GetLastSystem()->GetEndBarline();
    // Set on the barline that gives way in the join, so that the value can be found on the one
    // that stays.
    pOther->GetManager()->GetSystem(0)->GetBeginBarline()->SetAltEndings(2);

    pThis->GetManager()->AppendManager(pOther->GetManager(), false);

    CSystemManager* pManager = pThis->GetManager();
    EXPECT_EQ(pManager->GetStaffCount(), 4);
    EXPECT_EQ(pOther->GetManager()->GetStaffCount(), 4);
    EXPECT_EQ(pOther->GetManager()->GetSystemCount(), 0);
    ASSERT_EQ(pManager->GetSystemCount(), 5);
    // The receiving part had 2 bars, so the first bar of the other part becomes bar 2 of the
    // joined grid.
    EXPECT_EQ(pManager->GetStaff(2)->GetMeasure(2), pTabFirst) << "the tablature staff's measures joined its partner";
    EXPECT_EQ(pManager->GetStaff(3)->GetMeasure(2)->GetStaff(), pManager->GetStaff(3));
    // The end barline of the first grid also begins the bar that was joined to it.
    EXPECT_EQ(pManager->GetSystem(2)->GetBeginBarline(), pJoin);
    EXPECT_EQ(pJoin->GetAltEndings(), 2u) << "the joining barline took the other begin barline's endings";
    EXPECT_EQ(pJoin->GetPart(), pThis);
    EXPECT_GRID_SOUND(pThis);
}

// Bars 0 and 2 are given a selection and bar 1 is not. A walk that ended at bar 0 would already
// have its answer but would leave bar 2 unmarked.
TEST(SystemManagerTest, AnyChangedAsksEveryBarAndStaff)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 3);
    CSystemManager* pManager = pPart->GetManager();
    pManager->GetSystem(0)->GetMeasure(0)->SelectWhole();
    pManager->GetSystem(2)->GetMeasure(0)->SelectWhole();

    EXPECT_TRUE(pManager->AnyChanged());
    EXPECT_TRUE(pManager->GetSystem(0)->IsChanged());
    EXPECT_FALSE(pManager->GetSystem(1)->IsChanged());
    EXPECT_TRUE(pManager->GetSystem(2)->IsChanged()) << "the walk did not stop at the first change";
    EXPECT_TRUE(pManager->GetStaff(0)->IsChanged());
}

// A barline between two bars can be reached from both, so a plain walk would list it twice.
// Counting by address shows such duplicates.
TEST(SystemManagerTest, GatherListsEveryBarlineOnceWithTheFirstBeginBarlineLast)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 2, 3);
    EnfObjectList list;
    pPart->Gather(list);
    std::map<CScoreObject*, int> counts;
    for (CScoreObject* pObject : list)
        ++counts[pObject];
    for (const auto& [pObject, nCount] : counts)
        EXPECT_EQ(nCount, 1) << EnfTagToString(pObject->GetTag());
    CSystemManager* pManager = pPart->GetManager();
    // Guards the two accesses from the end of the list below: the part comes last, with the first
    // begin barline just before it.
    ASSERT_GE(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(list.GetCount() - 1), pPart);
    EXPECT_EQ(list.GetAt(list.GetCount() - 2), pManager->GetSystem(0)->GetBeginBarline());
    EXPECT_EQ(counts.count(pManager->GetLastSystem()->GetEndBarline()), 1u);
}

TEST(SystemManagerTest, InitialGridsHoldOneStaffAndOneBar)
{
    TestScoreDocument doc;
    // Declared after the document and therefore destroyed before it, while the score given to
    // InitDefault still exists.
    CPart part(++doc.Counter());
    part.InitDefault(&doc.Score());
    CSystemManager* pManager = part.GetManager();
    ASSERT_EQ(pManager->GetStaffCount(), 1);
    ASSERT_EQ(pManager->GetSystemCount(), 1);
    EXPECT_EQ(pManager->GetSystem(0)->GetNominalWidth(), 100);
    EXPECT_GRID_SOUND(&part);

    // After the index come the ids of part, staff, bar, measure, begin barline and end barline.
    // This way of making a part uses the default bar width, whereas InitDefault gives the bar a
    // width of 100.
    CPart* pWithIds = doc.Score().InsertPartWithIds(0, 900, 901, 902, 903, 904, 905);
    CSystem* pBar = pWithIds->GetManager()->GetSystem(0);
    EXPECT_EQ(pWithIds->GetManager()->GetStaff(0)->GetId(), 901u);
    EXPECT_EQ(pBar->GetId(), 902u);
    EXPECT_EQ(pBar->GetMeasure(0)->GetId(), 903u);
    EXPECT_EQ(pBar->GetBeginBarline()->GetId(), 904u);
    EXPECT_EQ(pBar->GetEndBarline()->GetId(), 905u);
    EXPECT_EQ(pBar->GetNominalWidth(), kDefaultBarWidth);
    EXPECT_GRID_SOUND(pWithIds);
}

// A position outside the grid gives null, and a staff that is not in the grid gives kNoGridIndex,
// so callers must test for that value before using an index.
TEST(SystemManagerTest, LookupsOutsideTheGridAnswerNullOrTheLargestIndex)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 2, 2);
    CSystemManager* pManager = pPart->GetManager();
    CStaff stray(4711);
    EXPECT_EQ(pManager->GetStaff(-1), nullptr);
    EXPECT_EQ(pManager->GetSystem(2), nullptr);
    EXPECT_EQ(pManager->IndexOfStaff(&stray), kNoGridIndex);
    EXPECT_EQ(pManager->GetRegularStaffIndex(&stray), kNoGridIndex);
    // As an ossia, staff 0 keeps its grid row but has no regular index any more. Regular staff 0
    // is then grid row 1.
    pManager->GetStaff(0)->SetOssiaKind(OSSIA_ABOVE);
    EXPECT_EQ(pManager->GetRegularStaffIndex(pManager->GetStaff(0)), kNoGridIndex);
    EXPECT_EQ(pManager->GetRegularStaff(0), pManager->GetStaff(1));
    EXPECT_EQ(pManager->CountRegularStaves(), 1);
}

// Writes a grid as records, reads them into new objects and links these by their ids. The source
// grid stays alive beside them for comparison.
TEST(SystemManagerTest, StaffAndBarRecordsLinkBackIntoACompleteGrid)
{
    TestScoreDocument doc;
    CPart* pSource = MakePart(doc, 2, 3);
    CSystemManager* pSourceGrid = pSource->GetManager();
    auto* pSignature = new CTimeSignatureChunk(++doc.Counter());
    pSignature->AddSystem(pSourceGrid->GetSystem(0), true);
    pSignature->SetSignature(3, 4, true);
    // Spreads the signature of bar 0 over the other two bars, so one signature object serves the
    // whole grid and is expected once among the records.
    pSourceGrid->PropagateTimeSignatures();
    pSourceGrid->GetSystem(1)->GetEndBarline()->SetParameter(0, BARLINE_FINAL);
    EnfStreamWriter writer;
    pSourceGrid->WriteStaves(writer, false);
    pSourceGrid->WriteSystems(writer, false);

    // The classes are registered before the factory reads the records and has to create objects
    // for them.
    RegisterScoreModelClasses();
    auto reader = EnfStreamReader::FromWriter(writer);
    EnfObjectList list;
    ASSERT_TRUE(EnfObjectFactory::ReadObjects(list, *reader));
    EXPECT_EQ(list.GetCount(), 2 + 3 + 4 + 1 + 6) << "staves, bars, barlines, the time signature and measures";
    // The records hold no part, so one is made by hand with the source's id and told the ids of
    // its staves and bars in grid order.
    CPart part(pSource->GetId());
    for (CStaff* pStaff : pSourceGrid->GetStaves())
        part.AddStaffId(pStaff->GetId());
    for (CSystem* pBar : pSourceGrid->GetSystems())
        part.AddSystemId(pBar->GetId());
    part.AttachToScore(&doc.Score());
    // The part joins the list before the map is built, so the id of the part can be resolved like
    // those of the objects that were read.
    list.Add(&part);
    list.SortByTypeOrder();
    EnfIdMap map;
    list.BuildIdMap(map);
    // Two separate passes: the ids of all objects are resolved before the first AfterLoad runs, so
    // AfterLoad does not depend on an object further down the list still being unlinked.
    for (CScoreObject* pObject : list)
        pObject->ResolveIds(map);
    for (CScoreObject* pObject : list)
        pObject->AfterLoad();

    CSystemManager* pGrid = part.GetManager();
    ASSERT_EQ(pGrid->GetStaffCount(), 2);
    ASSERT_EQ(pGrid->GetSystemCount(), 3);
    for (int s = 0; s < 2; ++s)
        EXPECT_EQ(pGrid->GetStaff(s)->GetId(), pSourceGrid->GetStaff(s)->GetId());
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(pGrid->GetSystem(b)->GetId(), pSourceGrid->GetSystem(b)->GetId());
        EXPECT_EQ(pGrid->GetSystem(b)->GetEndBarline()->GetId(), pSourceGrid->GetSystem(b)->GetEndBarline()->GetId());
        // An assertion, because the next line goes through the pointer. All three bars must have
        // found the one signature again.
        ASSERT_NE(pGrid->GetSystem(b)->GetTimeSignature(), nullptr);
        EXPECT_EQ(pGrid->GetSystem(b)->GetTimeSignature()->GetNumerator(), 3);
    }
    EXPECT_TRUE(pGrid->GetSystem(0)->OwnsTimeSignature());
    // The kind was written as parameter 0 of this barline, which bars 1 and 2 share.
    EXPECT_EQ(pGrid->GetSystem(1)->GetEndBarline()->GetKind(), BARLINE_FINAL);
    EXPECT_GRID_SOUND(&part);
}

} // namespace
