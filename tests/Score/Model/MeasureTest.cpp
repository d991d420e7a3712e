/*
 * Checks a measure's rules by building small parts and comparing the outcome of edits: the
 * position-ordered chunk list, the dynamics, clefs and key signatures in force, the link to the
 * MIDI side, and undo. Tests start from a new document and reach measures either by system (the
 * bar) or by staff (the row), two ways into one grid. Where MIDI matters, it is enabled before the
 * part is made. Clefs and keys flow from bar to bar, so an edit in one bar is often judged by what
 * its neighbours then report. Edits meant to be undone run between Begin and End of the document's
 * transaction, and a single Undo then takes the whole edit back.
 */
#include "ScoreTestSupport.h"

#include "MIDI/MidiEventFactory.h"
#include "MIDI/MidiTrackEvent.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/MidiChunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace bv;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

// A measure chunk that counts its deletions.
class CountedChunk : public CMeasureChunk
{
public:
    CountedChunk(std::uint32_t id, std::int32_t nPosition, int* pDeleted)
        : CMeasureChunk(id, EnfTag("text")), m_pDeleted(pDeleted)
    {
        // The position is set before the chunk joins a measure, because adding uses it to find the
        // chunk's place in the list.
        StorePosition(nPosition);
    }
    // Counting rather than setting a flag lets a test tell one deletion from two.
    ~CountedChunk() override { ++*m_pDeleted; }

private:
    int* m_pDeleted;
};

// Returns the ids in list order, so that one comparison with a literal vector checks membership,
// order and the absence of duplicates together.
std::vector<std::uint32_t> ChunkIds(const CMeasure* pMeasure)
{
    std::vector<std::uint32_t> ids;
    for (const CMeasureChunk* pChunk : pMeasure->GetChunks())
        ids.push_back(pChunk->GetId());
    return ids;
}

// A chunk can enter a measure through AddChunk or through its own SetMeasure. The test mixes both,
// with two pairs of equal positions, to show that the entry side has no influence on the order.
TEST(MeasureChunkListTest, EqualPositionsKeepTheOrderOfAddingWhicheverSideStarts)
{
    TestScoreDocument doc;
    CMeasure* pMeasure = MakePart(doc, 1, 1)->GetManager()->GetSystem(0)->GetMeasure(0);
    int nDeleted = 0;
    auto* pA = new CountedChunk(1, 100, &nDeleted);
    auto* pB = new CountedChunk(2, 50, &nDeleted);
    auto* pC = new CountedChunk(3, 100, &nDeleted);
    auto* pD = new CountedChunk(4, 50, &nDeleted);
    pMeasure->AddChunk(pA);
    pB->SetMeasure(pMeasure);
    pMeasure->AddChunk(pC);
    pD->SetMeasure(pMeasure);
    // D is already in the list at this point. Adding it again must leave a single entry, and the
    // SetMeasure below answers false because nothing changes.
    pMeasure->AddChunk(pD);
    EXPECT_FALSE(pD->SetMeasure(pMeasure));
    // Added as A at 100, B at 50, C at 100, D at 50. The pair at 50 comes first, and within each
    // pair the earlier addition leads: B, D, A, C, which is 2, 4, 1, 3.
    EXPECT_EQ(ChunkIds(pMeasure), (std::vector<std::uint32_t>{2, 4, 1, 3}));
    EXPECT_EQ(pA->GetMeasure(), pMeasure);
}

// Compares SortChunks with std::stable_sort on the same starting order. The counts 64 and 65 lie
// on either side of a length boundary, so both ways of sorting have to give the same result for
// ties.
TEST(MeasureChunkListTest, SortingAfterMovesGivesTheStableOrderForShortAndLongLists)
{
    // Lists up to and beyond the length sorted by insertion; positions
    // with many ties, moved so that the list is far out of order.
    for (const int nCount : {2, 7, 64, 65, 150}) {
        SCOPED_TRACE(nCount);
        TestScoreDocument doc;
        CMeasure* pMeasure = MakePart(doc, 1, 1)->GetManager()->GetSystem(0)->GetMeasure(0);
        int nDeleted = 0;
        std::vector<CountedChunk*> chunks;
        for (int i = 0; i < nCount; ++i) {
            // Positions rise by 10 while adding, so the list starts in the order of the ids and
            // the disorder comes from the moves that follow.
            chunks.push_back(new CountedChunk(static_cast<std::uint32_t>(100 + i), i * 10, &nDeleted));
            pMeasure->AddChunk(chunks.back());
        }
        // The formula yields at most ten different positions, from 0 to 450, so the long lists are
        // full of ties. With seven chunks the list reads 250, 100, 0, 450, 300, 200, 150.
        for (int i = 0; i < nCount; ++i)
            chunks[static_cast<std::size_t>(i)]->StorePosition(((nCount - i) % 5) * 100 + (i % 3 == 0 ? 50 : 0));
        // The copy has to be taken after the moves and before SortChunks: ties must keep the order
        // the list has now. Taken later, it would only compare the result with itself.
        std::vector<CMeasureChunk*> expected = pMeasure->GetChunks();
        std::stable_sort(expected.begin(), expected.end(), [](const CMeasureChunk* a, const CMeasureChunk* b) {
            return a->GetPosition() < b->GetPosition();
        });
        pMeasure->SortChunks();
        EXPECT_EQ(pMeasure->GetChunks(), expected);
    }
}

// Runs a deleting removal from the measure's side and then from the chunk's side. Both must delete
// the chunk once, empty the list and report the chunk in the released list.
TEST(MeasureChunkListTest, ADeletingDetachLeavesTheListAndTheMidiSideBeforeTheChunkGoesOnce)
{
    TestScoreDocument doc;
    doc.EnableMidi();
    CMeasure* pMeasure = MakePart(doc, 1, 1)->GetManager()->GetSystem(0)->GetMeasure(0);
    CMidiMeasure* pMidiMeasure = pMeasure->GetMidiMeasure();
    ASSERT_NE(pMidiMeasure, nullptr);
    // The count is kept as a baseline, so the checks hold whatever events the MIDI measure has
    // from the start.
    const int nEvents = pMidiMeasure->GetEventCount();
    int nDeleted = 0;

    // Removal started by the measure, with a MIDI counterpart in its measure.
    auto* pFirst = new CountedChunk(11, 0, &nDeleted);
    CMidiTrackEvent* pEvent = CreateMidiTrackEvent(12, MIDI_STATUS_META, 1);
    ASSERT_NE(pEvent, nullptr);
    // The partner is linked before the chunk is added, so that AddChunk brings the event into the
    // MIDI measure as well. That is the one extra event expected below.
    pFirst->SetMidiPartner(pEvent);
    pMeasure->AddChunk(pFirst);
    EXPECT_EQ(pMidiMeasure->GetEventCount(), nEvents + 1) << "the counterpart followed the chunk";
    ReleasedList released;
    EXPECT_TRUE(pMeasure->RemoveChunk(pFirst, true, &released));
    EXPECT_EQ(nDeleted, 1);
    EXPECT_EQ(pMidiMeasure->GetEventCount(), nEvents);
    // The chunk has been deleted, so its pointer serves here as an address to compare and must not
    // be dereferenced. The released list tells callers which of their pointers have become
    // invalid.
    EXPECT_EQ(released, ReleasedList{pFirst});
    EXPECT_EQ(pMeasure->GetChunkCount(), 0);

    // Removal started by the chunk.
    auto* pSecond = new CountedChunk(13, 0, &nDeleted);
    pMeasure->AddChunk(pSecond);
    released.clear();
    // The chunk deletes itself during this call, so pSecond must not be used to reach the object
    // afterwards.
    EXPECT_TRUE(pSecond->DetachMeasure(pMeasure, true, &released));
    EXPECT_EQ(nDeleted, 2);
    EXPECT_EQ(released, ReleasedList{pSecond});
    EXPECT_EQ(pMeasure->GetChunkCount(), 0);

    // A chunk of another measure is neither taken nor deleted.
    CMeasure other(99);
    auto* pForeign = new CountedChunk(14, 0, &nDeleted);
    other.AddChunk(pForeign);
    // The chunk belongs to the other measure, so naming pMeasure is refused with false, even
    // though deletion was asked for.
    EXPECT_FALSE(pForeign->DetachMeasure(pMeasure, true, nullptr));
    // The same mismatch from the measure's side. The unchanged deletion count and the other
    // measure's chunk count show that nothing happened.
    pMeasure->RemoveChunk(pForeign, true, nullptr);
    EXPECT_EQ(nDeleted, 2);
    EXPECT_EQ(other.GetChunkCount(), 1);
}

// A vertical event as the dynamics see it: it keeps the dynamic it is told.
class DynamicEvent : public CMeasureChunk, public IDynamicInForce
{
public:
    DynamicEvent(std::uint32_t id, std::int32_t nPosition) : CMeasureChunk(id, EnfTag("vert"))
    {
        StorePosition(nPosition);
    }
    void SetDynamic(CDynaSymbolChunk* pDynamic) override { dynamic = pDynamic; }
    // Borrowed, not owned. Null is also the initial value, so a test for null means something only
    // after the event has held a dynamic.
    CDynaSymbolChunk* dynamic = nullptr;
};

// The start dynamic comes from the previous bar and is passed in. A symbol inside the measure
// replaces it for the events that follow in the list.
TEST(MeasureDynamicsTest, EveryEventIsToldTheDynamicInForceAtItsPlace)
{
    TestScoreDocument doc;
    CSystemManager* pManager = MakePart(doc, 1, 2)->GetManager();
    CMeasure* pFirst = pManager->GetSystem(0)->GetMeasure(0);
    CMeasure* pMeasure = pManager->GetSystem(1)->GetMeasure(0);
    auto* pStart = new CDynaSymbolChunk(901, 3);
    pStart->StorePosition(100);
    pFirst->AddChunk(pStart);
    auto* pBefore = new DynamicEvent(902, 1000);
    auto* pMiddle = new CDynaSymbolChunk(903, 5);
    pMiddle->StorePosition(2000);
    auto* pAfter = new DynamicEvent(904, 3000);
    auto* pAtSymbol = new DynamicEvent(905, 2000);
    // The order of adding matters: the event at 2000 comes after the symbol at 2000, so it lands
    // behind it in the list. Added before the symbol, it would stand ahead of it.
    for (CMeasureChunk* pChunk : std::initializer_list<CMeasureChunk*>{pBefore, pMiddle, pAfter, pAtSymbol})
        pMeasure->AddChunk(pChunk);

    // The result is the dynamic in force at the end of the measure, here the symbol at 2000 rather
    // than the one passed in.
    EXPECT_EQ(pMeasure->UpdateDynamics(pStart), pMiddle);
    EXPECT_EQ(pMeasure->GetDynamicChunk(), pStart);
    EXPECT_EQ(pBefore->dynamic, pStart) << "before the symbol the start dynamic holds";
    EXPECT_EQ(pAtSymbol->dynamic, pMiddle) << "an event after the symbol in the list takes it";
    EXPECT_EQ(pAfter->dynamic, pMiddle);

    // Applying alone tells the events again without touching the links.
    pMeasure->SetDynamicChunk(nullptr);
    // With the start dynamic cleared, the event at 1000 drops from pStart to null, while those
    // behind the symbol still get pMiddle. The end dynamic stays as UpdateDynamics left it.
    pMeasure->ApplyDynamics();
    EXPECT_EQ(pBefore->dynamic, nullptr);
    EXPECT_EQ(pAfter->dynamic, pMiddle);
    EXPECT_EQ(pMeasure->GetEndDynamicChunk(), pMiddle);
}

TEST(MeasureLookupTest, FindChunkByIdFindsTheKeySignatureOutsideTheList)
{
    TestScoreDocument doc;
    CMeasure* pMeasure = MakePart(doc, 1, 1)->GetManager()->GetSystem(0)->GetMeasure(0);
    CKeySignatureChunk* pKey = AddNewKeySignature(pMeasure, 500);
    pMeasure->AddChunk(new CMetaEvChunk(501, kMetaTrackName));
    EXPECT_EQ(pMeasure->FindChunkById(500), pKey);
    EXPECT_EQ(pMeasure->FindChunkById(501)->GetTag(), EnfTag("meta"));
    EXPECT_EQ(pMeasure->FindChunkById(502), nullptr);
    // Two chunks can be found by id but one is counted: the key signature is reached by the lookup
    // without being a list entry.
    EXPECT_EQ(pMeasure->GetChunkCount(), 1);
}

TEST(MeasureLookupTest, GetClefAtTakesTheClefsUpToTheFirstChunkBeyondThePosition)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 2);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    CMeasure* pMeasure = pStaff->GetMeasure(1);
    CClefChunk* pStart = AddNewClef(pStaff->GetMeasure(0), 0, 600);
    auto* pMarker1 = new CMetaEvChunk(601, 1);
    pMarker1->StorePosition(1000);
    pMeasure->AddChunk(pMarker1);
    CClefChunk* pB = AddNewClef(pMeasure, 2000, 602);
    auto* pMarker2 = new CMetaEvChunk(603, 1);
    pMarker2->StorePosition(3000);
    pMeasure->AddChunk(pMarker2);
    CClefChunk* pC = AddNewClef(pMeasure, 3001, 604);
    ASSERT_EQ(pMeasure->GetClefChunk(), pStart) << "the clef in force carries into the measure";
    // The list holds a marker at 1000, clef B at 2000, a marker at 3000 and clef C at 3001. At 999
    // the first marker already lies beyond, so the start clef holds. At 1000 the first chunk
    // beyond is clef B itself, and it is taken. At 2500 the second marker ends the search with B,
    // and at 3000 clef C is taken in the same way.
    const struct
    {
        std::int32_t position;
        CClefChunk* clef;
    } cases[] = {{0, pStart}, {999, pStart}, {1000, pB}, {1500, pB}, {2500, pB}, {3000, pC}, {40000, pC}};
    for (const auto& c : cases)
        EXPECT_EQ(pMeasure->GetClefAt(c.position), c.clef) << c.position;
    EXPECT_EQ(pMeasure->GetEndClefChunk(), pC);
    EXPECT_EQ(pStaff->GetMeasure(0)->GetClefAt(5000), pStart);
}

// Three bars hold one key signature object. It has to survive while any of them still uses it and
// be released once, with the last.
TEST(MeasureKeySignatureTest, AKeySharedByThreeMeasuresGoesWithTheThirdRelease)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 3);
    CSystemManager* pManager = pPart->GetManager();
    CStaff* pStaff = pManager->GetStaff(0);
    CKeySignatureChunk* pKey = AddNewKeySignature(pStaff->GetMeasure(0), 700);
    pKey->SetKey(2, kKeyFlats, false);
    for (int b = 0; b < 3; ++b)
        ASSERT_EQ(pStaff->GetMeasure(b)->GetKeySignatureChunk(), pKey) << "bar " << b;
    ReleasedList released;
    pManager->GetSystem(0)->RemoveFromPart(1, &released);
    // Removing a bar moves the later ones down. After the first removal, index 1 is the original
    // third bar, so the original second bar remains and stands at index 0.
    pManager->GetSystem(1)->RemoveFromPart(1, &released);
    EXPECT_EQ(std::count(released.begin(), released.end(), pKey), 0);
    EXPECT_EQ(pKey->GetMeasures(), std::vector<CMeasure*>{pStaff->GetMeasure(0)});
    // The key is still alive with its two flats, so reading it through pKey is valid until the
    // last bar goes.
    EXPECT_EQ(pKey->GetCount(), 2);
    pManager->GetSystem(0)->RemoveFromPart(1, &released);
    EXPECT_EQ(std::count(released.begin(), released.end(), pKey), 1);
}

TEST(MeasureKeySignatureTest, ANewMeasureTakesTheKeyAndStartClefOfThePreviousOne)
{
    TestScoreDocument doc;
    doc.EnableMidi();
    CPart* pPart = MakePart(doc, 1, 1);
    CMeasure* pFirst = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    CKeySignatureChunk* pKey = AddNewKeySignature(pFirst, 710);
    pKey->SetKey(3, kKeySharps, false);
    CClefChunk* pClef = AddNewClef(pFirst, 0, 711);
    // A second clef late in the bar makes the clef at the start differ from the one at the end, so
    // the checks below can tell which of them the new bar received.
    AddNewClef(pFirst, 16384, 712)->ApplyKind(kClefBass);

    CSystem* pBar = pPart->GetManager()->AddSystem(nullptr, 1, true);
    CMeasure* pNew = pBar->GetMeasure(0);
    EXPECT_EQ(pNew->GetKeySignatureChunk(), pKey);
    EXPECT_EQ(pNew->GetClefChunk(), pClef) << "the start clef until the staff recomputes its clefs";
    EXPECT_FALSE(pNew->IsShown());
    ASSERT_NE(pNew->GetMidiMeasure(), nullptr);
    ASSERT_NE(pNew->GetMidiMeasure()->GetKeySignature(false), nullptr);
    // Recomputing carries the clef at the end of the first bar forward, so the new bar changes
    // from the start clef to the bass clef.
    pPart->GetManager()->GetStaff(0)->UpdateClefs();
    EXPECT_EQ(pNew->GetClefChunk()->GetKind(), kClefBass);
}

TEST(MeasureTest, UnlinkingAMeasureRemovesItsMidiMeasureFromTheTrack)
{
    TestScoreDocument doc;
    doc.EnableMidi();
    CPart* pPart = MakePart(doc, 1, 2);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    CMidiTrack* pTrack = pStaff->GetMidiTrack();
    ASSERT_NE(pTrack, nullptr);
    ASSERT_EQ(pTrack->GetMeasureCount(), 2);
    CMeasure* pMeasure = pStaff->GetMeasure(1);
    CMidiMeasure* pMidiMeasure = pMeasure->GetMidiMeasure();
    pMeasure->Unlink(nullptr);
    EXPECT_EQ(pTrack->GetMeasureCount(), 1);
    // The MIDI pointer was fetched before the unlinking and is used as an address only, to show
    // that the remaining entry is the other bar's.
    EXPECT_NE(pTrack->GetFirstMeasure(), pMidiMeasure);
    // Unlinking leaves an empty slot instead of closing the gap: the second system still exists,
    // and staff and system both answer null for that place.
    EXPECT_EQ(pStaff->GetMeasure(1), nullptr);
    EXPECT_EQ(pPart->GetManager()->GetSystem(1)->GetMeasure(0), nullptr);
}

// Emptiness is not the same as an empty list: three chunks are present at the second check. The
// dynamic symbol is the first content that counts.
TEST(MeasureTest, AMeasureOfClefsMetaEventsAndLongElementEndsIsEmpty)
{
    TestScoreDocument doc;
    CMeasure* pMeasure = MakePart(doc, 1, 1)->GetManager()->GetSystem(0)->GetMeasure(0);
    EXPECT_TRUE(pMeasure->IsEmpty());
    AddNewClef(pMeasure, 0, 800);
    pMeasure->AddChunk(new CMetaEvChunk(801, kMetaTrackName));
    auto* pAnchor = new CLongChunkEnd(802, EnfTag("slu["));
    pAnchor->StorePosition(100);
    pMeasure->AddChunk(pAnchor);
    EXPECT_TRUE(pMeasure->IsEmpty());
    auto* pDynamic = new CDynaSymbolChunk(803, 7);
    pMeasure->AddChunk(pDynamic);
    EXPECT_FALSE(pMeasure->IsEmpty());
}

TEST(MeasureTest, ClearingAMeasureIsUndoneChunkByChunk)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 2);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    CMeasure* pMeasure = pStaff->GetMeasure(0);
    pStaff->SetNames(nullptr, "Flute", "Fl");
    CClefChunk* pClef = AddNewClef(pMeasure, 0, 900);
    pClef->ApplyKind(kClefBass);
    // A string pitch is set besides the kind, so that undo has to bring back the clef's details
    // and not merely a clef.
    pClef->StoreTabStringPitch(1, 44);
    pStaff->UpdateClefs();
    pMeasure->SetShown(nullptr, true);
    // Just one chunk, the clef, was added directly; the other results from the setup calls above.
    ASSERT_EQ(pMeasure->GetChunkCount(), 2);

    EditTransaction& t = doc.Transaction();
    t.Begin(0);
    pMeasure->ClearContent(&t, true);
    t.End();
    EXPECT_EQ(pMeasure->GetChunkCount(), 0);
    EXPECT_FALSE(pMeasure->IsShown());
    // The second bar has no clef of its own and had been showing the one carried from the first,
    // so clearing the first leaves it with none.
    EXPECT_EQ(pStaff->GetMeasure(1)->GetClefChunk(), nullptr);

    doc.History().Undo();
    ASSERT_EQ(pMeasure->GetChunkCount(), 2);
    // The clef is looked up again by its id, because the object behind pClef need not have
    // survived the clearing.
    auto* pBack = dynamic_cast<CClefChunk*>(pMeasure->FindChunkById(900));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetKind(), kClefBass);
    EXPECT_EQ(pBack->GetTabStringPitch(1), 44);
    EXPECT_TRUE(pMeasure->IsShown());
    EXPECT_EQ(pStaff->GetMeasure(1)->GetClefChunk(), pBack) << "the staff carries the clef again";
}

// The deleted bar introduces a key of four flats and a bass clef that the next bar depends on.
// Both must reappear in the next bar, and undo must move them back without leaving copies.
TEST(MeasureTest, DeletingAMeasureCarriesItsKeyAndClefChangeToTheNextMeasure)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 3);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    CMeasure* pMiddle = pStaff->GetMeasure(1);
    CKeySignatureChunk* pKey = AddNewKeySignature(pMiddle, 950);
    pKey->SetKey(4, kKeyFlats, true);
    AddNewClef(pMiddle, 8000, 951)->ApplyKind(kClefBass);
    pStaff->UpdateClefs();
    CMeasure* pNext = pStaff->GetMeasure(2);
    ASSERT_EQ(pNext->GetKeySignatureChunk(), pKey);

    EditTransaction& t = doc.Transaction();
    t.Begin(0);
    pMiddle->Delete(&t);
    t.End();
    EXPECT_EQ(pStaff->GetMeasure(1), nullptr);
    CKeySignatureChunk* pCarried = pNext->GetKeySignatureChunk();
    ASSERT_NE(pCarried, nullptr);
    // Before the deletion the next bar merely shared the key that began in the middle bar; now the
    // key has to begin in the next bar itself.
    EXPECT_TRUE(pCarried->StartsIn(pNext));
    EXPECT_EQ(pCarried->GetCount(), 4);
    EXPECT_EQ(pCarried->GetFamily(), kKeyFlats);
    // The clef stood at 8000 inside the deleted bar, yet it becomes a leading clef here, since it
    // was in force when that bar ended.
    ASSERT_NE(pNext->FindLeadingClef(), nullptr);
    EXPECT_EQ(pNext->FindLeadingClef()->GetKind(), kClefBass);

    doc.History().Undo();
    ASSERT_NE(pStaff->GetMeasure(1), nullptr);
    CMeasure* pBack = pStaff->GetMeasure(1);
    ASSERT_NE(pBack->GetKeySignatureChunk(), nullptr);
    EXPECT_EQ(pBack->GetKeySignatureChunk()->GetId(), 950u);
    EXPECT_EQ(pBack->GetKeySignatureChunk()->GetCount(), 4);
    // Both bars must share one key object again. An equal copy left in the next bar would fail
    // this comparison.
    EXPECT_EQ(pNext->GetKeySignatureChunk(), pBack->GetKeySignatureChunk());
    EXPECT_EQ(pNext->FindLeadingClef(), nullptr);
    EXPECT_EQ(pBack->GetEndClefChunk()->GetKind(), kClefBass);
    EXPECT_GRID_SOUND(pPart);
}

// A leading clef is redundant if it repeats the clef already in force. For treble, treble, bass,
// treble that is bar 1 alone; the treble in bar 3 stays because bass came in between.
TEST(MeasureTest, RedundantLeadingClefsGoAndTheStaffCarriesItsClefsOnce)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 4);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    const int kinds[] = {kClefTreble, kClefTreble, kClefBass, kClefTreble};
    for (int b = 0; b < 4; ++b)
        AddNewClef(pStaff->GetMeasure(b), 0, 960 + static_cast<std::uint32_t>(b))->ApplyKind(kinds[b]);
    pStaff->UpdateClefs();
    EditTransaction& t = doc.Transaction();
    t.Begin(0);
    pStaff->SuspendClefUpdates(&t);
    t.End();
    const int remaining[] = {1, 0, 1, 1};
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(pStaff->GetMeasure(b)->GetChunkCount(), remaining[b]) << "bar " << b;
    // Having lost its own clef 961, bar 1 reports clef 960 carried over from bar 0. After undo it
    // reports 961 again.
    EXPECT_EQ(pStaff->GetMeasure(1)->GetClefChunk()->GetId(), 960u);
    EXPECT_EQ(pStaff->GetMeasure(3)->GetClefChunk()->GetKind(), kClefTreble);
    doc.History().Undo();
    EXPECT_EQ(pStaff->GetMeasure(1)->GetChunkCount(), 1);
    EXPECT_EQ(pStaff->GetMeasure(1)->GetClefChunk()->GetId(), 961u);
}

TEST(MeasureTest, ClearingAStaffEmptiesAndHidesItsOssiasToo)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 2);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    CStaff* pOssia = pStaff->GetOrCreateOssiaAbove(nullptr, 0, pStaff);
    // The two clefs stand in different rows and different bars, so clearing just the staff's own
    // row, or just one bar, would leave a chunk behind.
    AddNewClef(pOssia->GetMeasure(1), 0, 970);
    AddNewClef(pStaff->GetMeasure(0), 0, 971);
    pStaff->GetMeasure(0)->SetShown(nullptr, true);
    pStaff->Clear(nullptr);
    for (CStaff* p : {pStaff, pOssia}) {
        for (int b = 0; b < 2; ++b) {
            EXPECT_EQ(p->GetMeasure(b)->GetChunkCount(), 0);
            EXPECT_FALSE(p->GetMeasure(b)->IsShown());
        }
    }
    EXPECT_GRID_SOUND(pPart);
}

} // namespace
