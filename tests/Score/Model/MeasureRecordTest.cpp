/*
 * Checks how a measure passes through its file records, how stored ids become links to objects,
 * and how its contents are pasted into another staff. The reading and writing tests make bytes,
 * either with a record builder or by letting a measure write itself, and read them back through
 * the object factory to compare fields, tags and id rows. In those rows, row 2 lists the chunks
 * and row 3 names the key signature, with 0 for none. The linking tests resolve such rows by hand
 * or through an id map, where ownership of what the measure does not take stays with the test. The
 * paste tests follow a source bar into a three-bar part through an association map and, in part, a
 * transaction that can be undone.
 */
#include "EnfFileBuilder.h"
#include "ScoreFileTestSupport.h"

#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/MidiChunks.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/PasteAssociations.h"

#include <gtest/gtest.h>

namespace measurerecordtest {

using namespace bv;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

// The measure read from one record of the version.
std::unique_ptr<CMeasure> ReadMeasure(std::uint16_t nVersion, const enfbuild::MeasureValues& values)
{
    // Comes before the reading, since the factory has to know the classes it creates from the
    // records.
    RegisterScoreModelClasses();
    enfbuild::EnfFileBuilder b(nVersion);
    enfbuild::MeasureRecord(b, 7, 8, 9, values, {11, 12});
    auto pReader = EnfStreamReader::FromBytes(b.Data().data(), static_cast<int>(b.Data().size()));
    // The builder and the reader must be given the same version, because the version decides which
    // fields a record has.
    pReader->SetVersion(nVersion);
    EnfObjectList list;
    EXPECT_TRUE(EnfObjectFactory::ReadObjects(list, *pReader));
    EXPECT_EQ(list.GetCount(), 1);
    // An empty list gives null instead of a read past its end, and so does an object of another
    // class. The caller checks for null, and the returned pointer owns the measure.
    return std::unique_ptr<CMeasure>(list.IsEmpty() ? nullptr : dynamic_cast<CMeasure*>(list.GetAt(0)));
}

TEST(MeasureRecordTest, EveryFieldComesFromTheVersionThatBroughtIt)
{
    const enfbuild::MeasureValues values;
    // The versions come in pairs on both sides of a change: 517 and 518, 575 and 576, 579 and 580.
    // 512 and 586 lie outside them.
    for (const int v : {512, 517, 518, 575, 576, 579, 580, 586}) {
        const auto pMeasure = ReadMeasure(static_cast<std::uint16_t>(v), values);
        // Fatal on failure, as the measure is dereferenced in every check that follows.
        ASSERT_NE(pMeasure, nullptr) << v;
        EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_SPACE_ABOVE), 111) << v;
        EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_SPACE_BELOW), 222) << v;
        EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_STAFF_SPACE), 333) << v;
        // Records before 518 lack this value, so 512 and 517 show the measure's default instead of
        // the 0x1234 of the builder.
        EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_VALUE3), v >= 518 ? 0x1234 : 0x087FF900) << v;
        // First line and line count arrive together with 576. A record of 575 leaves the defaults
        // 32768 and 5; one of 576 gives 0x7FFE, which is 32766, and 4.
        EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_FIRST_LINE), v >= 576 ? 0x7FFE : 32768) << v;
        EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_LINE_COUNT), v >= 576 ? 4 : 5) << v;
        EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_HIDDEN_LINES), v >= 580 ? 2 : 0) << v;
        EXPECT_EQ(pMeasure->GetRecogRect().page, -1);
        EXPECT_TRUE(pMeasure->IsShown());
        EXPECT_TRUE(pMeasure->IsRepeatLast());
        const auto& rows = pMeasure->GetLinkedIdRows();
        // The size is settled first, since the four rows are then read by index.
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0], std::vector<std::uint32_t>{8});
        EXPECT_EQ(rows[1], std::vector<std::uint32_t>{9});
        EXPECT_EQ(rows[2], (std::vector<std::uint32_t>{11, 12}));
        // A single 0 and not an empty row: the record names no key signature.
        EXPECT_EQ(rows[3], std::vector<std::uint32_t>{0});
    }
}

// Copies of the measure's records read back.
std::vector<std::unique_ptr<CScoreObject>> WrittenObjects(CMeasure* pMeasure, bool bCopyMode)
{
    // The measure writes itself and whatever chunks it decides to include; the test then sees only
    // what can be read back. Copy mode is handed straight on to WriteEnf.
    EnfStreamWriter writer;
    pMeasure->WriteEnf(writer, bCopyMode);
    auto pReader = EnfStreamReader::FromWriter(writer);
    EnfObjectList list;
    EXPECT_TRUE(EnfObjectFactory::ReadObjects(list, *pReader));
    std::vector<std::unique_ptr<CScoreObject>> objects;
    // The list holds plain pointers, and each object read passes to a unique_ptr here, so the
    // caller's vector deletes it.
    for (CScoreObject* pObject : list)
        objects.emplace_back(pObject);
    return objects;
}

// The order of writing is kept, so the tests check it along with the choice of chunks. As text,
// the tags are readable when a comparison fails.
std::vector<std::string> Tags(const std::vector<std::unique_ptr<CScoreObject>>& objects)
{
    std::vector<std::string> tags;
    for (const auto& pObject : objects)
        tags.push_back(EnfTagToString(pObject->GetTag()));
    return tags;
}

// Three bars on one staff. The first has a clef and the key signature, the second a bass clef at
// 0, a meta chunk at 100 and two dynamics at 200 and 300, and the third has nothing of its own.
// That gives one bar where things start, one in the middle and one that only inherits.
class MeasureWriteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CPart* pPart = MakePart(m_doc, 1, 3);
        CStaff* pStaff = pPart->GetManager()->GetStaff(0);
        m_pFirst = pStaff->GetMeasure(0);
        m_pMeasure = pStaff->GetMeasure(1);
        UINT& counter = m_doc.Counter();
        AddNewClef(m_pFirst, 0, ++counter);
        m_pKey = AddNewKeySignature(m_pFirst, ++counter);
        m_pClef = AddNewClef(m_pMeasure, 0, ++counter);
        m_pClef->ApplyKind(kClefBass);
        m_pMeta = new CMetaEvChunk(++counter, 3);
        // The position is stored before the chunk joins the measure, here and for the two
        // dynamics.
        m_pMeta->StorePosition(100);
        m_pMeta->SetMeasure(m_pMeasure);
        m_pSelected = new CDynaSymbolChunk(++counter, 2);
        m_pSelected->StorePosition(200);
        m_pSelected->SetMeasure(m_pMeasure);
        m_pOther = new CDynaSymbolChunk(++counter, 3);
        m_pOther->StorePosition(300);
        m_pOther->SetMeasure(m_pMeasure);
        // Last, when both clefs are in place, so that each bar's start clef is worked out from the
        // final state.
        pStaff->UpdateClefs();
    }

    TestScoreDocument m_doc;
    CMeasure* m_pFirst = nullptr;
    CMeasure* m_pMeasure = nullptr;
    CKeySignatureChunk* m_pKey = nullptr;
    CClefChunk* m_pClef = nullptr;
    CMetaEvChunk* m_pMeta = nullptr;
    // The one dynamic that the copy test flags as changed; its neighbour m_pOther stays unflagged
    // and must be left out.
    CDynaSymbolChunk* m_pSelected = nullptr;
    CDynaSymbolChunk* m_pOther = nullptr;
};

TEST_F(MeasureWriteTest, AWholeWriteHasEveryChunkAndTheKeySignatureOnlyWhereItStarts)
{
    auto objects = WrittenObjects(m_pMeasure, false);
    // The chunks follow the measure in order of position: 0, 100, 200 and 300. No key signature is
    // among them, although one is in force here, because it starts in the bar before.
    EXPECT_EQ(Tags(objects), (std::vector<std::string>{"meas", "clef", "meta", "dyns", "dyns"}));
    EXPECT_EQ(objects[0]->GetLinkedIdRows()[3], std::vector<std::uint32_t>{0}) << "the key starts earlier";
    auto first = WrittenObjects(m_pFirst, false);
    EXPECT_EQ(Tags(first), (std::vector<std::string>{"meas", "clef", "kysg"}));
    // Only the bar where the key signature starts names its id; the others write 0 in that row.
    EXPECT_EQ(first[0]->GetLinkedIdRows()[3], std::vector<std::uint32_t>{m_pKey->GetId()});
}

TEST_F(MeasureWriteTest, ACopyWritesTheChangedChunksNeverAMetaChunkAndAlwaysItsStartClef)
{
    // The meta chunk is flagged and must still be left out, and the clef is unflagged and must
    // still be written. Each flag is set against the expected result, so the flag alone cannot
    // explain it.
    m_pMeta->SetChanged(true);
    m_pSelected->SetChanged(true);
    m_pClef->SetChanged(false);
    auto objects = WrittenObjects(m_pMeasure, true);
    EXPECT_EQ(Tags(objects), (std::vector<std::string>{"meas", "clef", "dyns"}));
    // The chunk row names just the chunks that were written, so a reader of the copy finds no id
    // without an object. The meta chunk and the second dynamic are missing from the row as well.
    EXPECT_EQ(objects[0]->GetLinkedIdRows()[2], (std::vector<std::uint32_t>{m_pClef->GetId(), m_pSelected->GetId()}));
    EXPECT_EQ(objects[2]->GetId(), m_pSelected->GetId());
    // A start clef carried from an earlier measure is not this measure's.
    auto third = WrittenObjects(m_pMeasure->GetNextMeasure(), true);
    EXPECT_EQ(Tags(third), std::vector<std::string>{"meas"});
    // The key signature goes with a copy only when it is changed.
    EXPECT_EQ(Tags(WrittenObjects(m_pFirst, true)), (std::vector<std::string>{"meas", "clef"}));
    // The bar is the same as in the check before; this flag alone brings the key signature into
    // the copy.
    m_pKey->SetChanged(true);
    EXPECT_EQ(Tags(WrittenObjects(m_pFirst, true)), (std::vector<std::string>{"meas", "clef", "kysg"}));
}

TEST_F(MeasureWriteTest, LinkingTakesTheChunksThatNameTheMeasureAndSkipsTheRest)
{
    RegisterScoreModelClasses();
    CMeasure measure(500);
    // Done before any id is added, so that the rows to hold them exist.
    measure.PrepareLinkRows();
    // 77 is the id of the key signature and 600 that of the bar object created below.
    measure.SetLinkedIds(77, 600);
    // 71 is listed twice and the key's 77 turns up among the chunks, so that repeats and a
    // misplaced key id are both tried.
    for (const std::uint32_t nId : {70u, 71u, 71u, 72u, 77u})
        measure.AddLinkedChunkId(nId);
    auto* pNamed = new CDynaSymbolChunk(70, 1);
    pNamed->SetLinkedOwnerId(500);
    auto* pTwice = new CDynaSymbolChunk(71, 1);
    pTwice->SetLinkedOwnerId(500);
    auto* pElsewhere = new CDynaSymbolChunk(72, 1);
    // Listed in the row, but this chunk names 501 as its owner and not this measure's 500, so it
    // is refused.
    pElsewhere->SetLinkedOwnerId(501);
    CKeySignatureChunk key(77);
    CSystem bar(600, 0, nullptr, 0);
    CTimeSignatureChunk unrelated(601);
    for (CScoreObject* pObject : std::initializer_list<CScoreObject*>{pNamed, pTwice, pElsewhere, &key, &bar, &unrelated})
        measure.Link(pObject);
    // 70 and 71 are taken, 71 once in spite of its two entries. 72 belongs to another measure, 77
    // goes to the key signature's place, and 601 is named in no row.
    EXPECT_EQ(measure.GetChunks(), (std::vector<CMeasureChunk*>{pNamed, pTwice}));
    EXPECT_EQ(measure.GetKeySignatureChunk(), &key);
    EXPECT_EQ(measure.GetSystem(), &bar);
    // The bar object is declared after the measure and so is destroyed before it. Without this
    // line the measure would still point at it.
    measure.SetSystem(nullptr);
    // The measure did not take this chunk, so the test still owns it; the other two were linked
    // and are left to the measure.
    delete pElsewhere;
}

// A long chunk row (searched once while the ids resolve) links the chunks
// that Link gives one by one: in row order, a repeated id once, the key's
// id and a chunk of another measure left out, unknown ids skipped.
TEST(MeasureLinkRowTest, ResolvingALongRowListsWhatLinkingEachIdLists)
{
    RegisterScoreModelClasses();
    // Ids 129 down to 100, so the row's order is the reverse of id order and a result sorted by id
    // would not pass.
    std::vector<std::uint32_t> row;
    for (std::uint32_t nId = 129; nId >= 100; --nId)
        row.push_back(nId);
    // They go in behind 129, 128 and 127. 110 now comes early, twice, and once more at its old
    // place; 77 is the key, 200 belongs to another measure and 300 has no object.
    row.insert(row.begin() + 3, {110, 77, 200, 300, 110});
    row.push_back(129);
    struct Linked {
        // Members are destroyed in reverse order, so the key signature goes before the measure.
        // That is why the two are separated at the end of the test.
        std::unique_ptr<CMeasure> pMeasure = std::make_unique<CMeasure>(500);
        std::unique_ptr<CKeySignatureChunk> pKey = std::make_unique<CKeySignatureChunk>(77);
        std::unique_ptr<CDynaSymbolChunk> pElsewhere = std::make_unique<CDynaSymbolChunk>(200, 1);
        EnfIdMap map;
    };
    // Builds a complete set of objects on each call, so linking one measure cannot touch the
    // chunks of the other.
    auto make = [&row]() {
        auto pLinked = std::make_unique<Linked>();
        pLinked->pMeasure->PrepareLinkRows();
        pLinked->pMeasure->SetLinkedIds(77, 0);
        for (const std::uint32_t nId : row)
            pLinked->pMeasure->AddLinkedChunkId(nId);
        for (std::uint32_t nId = 100; nId < 130; ++nId) {
            auto* pChunk = new CDynaSymbolChunk(nId, 1);
            pChunk->SetLinkedOwnerId(500);
            pLinked->map.emplace(nId, pChunk);
        }
        pLinked->pElsewhere->SetLinkedOwnerId(501);
        pLinked->map.emplace(77, pLinked->pKey.get());
        pLinked->map.emplace(200, pLinked->pElsewhere.get());
        return pLinked;
    };
    // The two measures hold different objects with equal ids, so ids are compared and not
    // pointers.
    auto ids = [](const CMeasure& measure) {
        std::vector<std::uint32_t> listed;
        for (const CMeasureChunk* pChunk : measure.GetChunks())
            listed.push_back(pChunk->GetId());
        return listed;
    };
    auto resolved = make();
    resolved->pMeasure->ResolveIds(resolved->map);
    auto oneByOne = make();
    // A copy of the rows is walked, so whatever linking does to the measure's own rows cannot
    // upset the loop.
    for (const auto& ids : std::vector<CScoreObject::IdRow>(oneByOne->pMeasure->GetLinkedIdRows())) {
        for (const std::uint32_t nId : ids) {
            const auto it = oneByOne->map.find(nId);
            // Skips ids without an object: 300, and the 0 that stands for no bar object.
            if (it != oneByOne->map.end())
                oneByOne->pMeasure->Link(it->second);
        }
    }
    EXPECT_EQ(ids(*resolved->pMeasure), ids(*oneByOne->pMeasure));
    // The row has 30 + 5 + 1 = 36 ids. Take away two extra 110s, one extra 129, and 77, 200 and
    // 300, and 30 remain.
    EXPECT_EQ(resolved->pMeasure->GetChunks().size(), 30u);
    EXPECT_EQ(resolved->pMeasure->GetKeySignatureChunk(), resolved->pKey.get());
    // Chunks the measure did not take are the test's to delete.
    for (Linked* pLinked : {resolved.get(), oneByOne.get()}) {
        for (auto& [nId, pObject] : pLinked->map) {
            const auto& chunks = pLinked->pMeasure->GetChunks();
            // Ids 100 to 129 were made with plain new and belong to the test until a measure takes
            // them. 77 and 200 are held by unique_ptrs, so deleting them here would free them
            // twice.
            if (nId >= 100 && nId < 130 && std::find(chunks.begin(), chunks.end(), pObject) == chunks.end())
                delete pObject;
        }
        // Breaks the link between key signature and measure while both are still alive.
        pLinked->pKey->RemoveMeasure(pLinked->pMeasure.get(), false, nullptr);
    }
}

// --- pasting -------------------------------------------------------------------------------

class MeasurePasteTest : public ::testing::Test
{
protected:
    // Target and source are separate parts of the same document. The source's values, 0x4444 and
    // 999, are easy to recognise, so finding them in a target bar shows that the paste reached it.
    void SetUp() override
    {
        m_pTarget = MakePart(m_doc, 1, 3);
        CPart* pSource = MakePart(m_doc, 1, 1);
        m_pSource = pSource->GetManager()->GetSystem(0)->GetMeasure(0);
        m_pSource->SetParam(MEASUREPARAM_VALUE3, 0x4444);
        m_pSource->SetParam(MEASUREPARAM_SPACE_ABOVE, 999);
        m_pSource->SetRepeatLast(true);
    }
    CMeasure* Target(int nBar) const { return m_pTarget->GetManager()->GetStaff(0)->GetMeasure(nBar); }

    TestScoreDocument m_doc;
    CPart* m_pTarget = nullptr;
    CMeasure* m_pSource = nullptr;
};

// A bar is 32768 long, so an offset of 16384 pushes the second half of the source over the bar
// line. Source position 0 lands in the first target bar, and 16384 lands at 16384 + 16384 = 32768,
// the start of the next.
TEST_F(MeasurePasteTest, AnOffsetInsideTheBarRegistersBothTargetMeasures)
{
    CPasteAssociationsMap associations;
    m_doc.Transaction().Begin(1);
    m_pSource->PasteInto(Target(0), &m_doc.Transaction(), associations, nullptr, 16384);
    m_doc.Transaction().End();
    EXPECT_EQ(associations.FindMeasure(m_pSource->GetId(), 0), Target(0));
    EXPECT_EQ(associations.FindMeasure(m_pSource->GetId(), 16384), Target(1));
    // There is no entry at 20000 itself; the lookup falls back on the one that starts at 16384.
    EXPECT_EQ(associations.FindMeasure(m_pSource->GetId(), 20000), Target(1));
    EXPECT_EQ(associations.CountMeasureEntries(), 2);
    // The staffs are paired as well, not just the measures.
    EXPECT_EQ(associations.Find(m_pSource->GetStaff()->GetId()), Target(0)->GetStaff());
    // Layout values come along; repeat-last only at offset 0.
    EXPECT_EQ(Target(0)->GetParam(MEASUREPARAM_VALUE3), 0x4444);
    EXPECT_EQ(Target(0)->GetParam(MEASUREPARAM_SPACE_ABOVE), 999);
    EXPECT_FALSE(Target(0)->IsRepeatLast());
}

TEST_F(MeasurePasteTest, WholeBarsOfOffsetMoveOnAndPastTheLastMeasureNothingChanges)
{
    CPasteAssociationsMap associations;
    m_doc.Transaction().Begin(1);
    // Exactly one bar, so the target moves on by one and the offset left over is 0. That is why
    // repeat-last comes along this time.
    m_pSource->PasteInto(Target(0), &m_doc.Transaction(), associations, nullptr, 32768);
    EXPECT_EQ(associations.FindMeasure(m_pSource->GetId(), 0), Target(1));
    EXPECT_TRUE(Target(1)->IsRepeatLast());
    // Emptied, so that the counts below show the second paste alone.
    associations.ClearAssociations();
    // Read while the transaction is open, as it is the open group that is counted, both before and
    // after the second paste.
    const int nAtoms = m_doc.Transaction().GetOpenGroup()->GetCount();
    // 40000 is one bar and 7232 more, and the last bar has no next one, so there is no target.
    m_pSource->PasteInto(Target(2), &m_doc.Transaction(), associations, nullptr, 40000);
    EXPECT_EQ(m_doc.Transaction().GetOpenGroup()->GetCount(), nAtoms);
    m_doc.Transaction().End();
    EXPECT_EQ(associations.CountMeasureEntries(), 0);
    // The staff pair must be missing too: the paste has to give up before it registers anything.
    EXPECT_TRUE(associations.GetMap().empty());
    EXPECT_NE(Target(2)->GetParam(MEASUREPARAM_VALUE3), 0x4444);
}

TEST_F(MeasurePasteTest, TheFirstMeasureOfAStaffTakesTheFirstClefFoundLaterAndTheOptionsGateTheCarryOver)
{
    // The only clef added to the target staff, in the last bar at 8000, so the first bar has none
    // of its own to keep.
    CClefChunk* pLater = AddNewClef(Target(2), 8000, ++m_doc.Counter());
    pLater->ApplyKind(kClefBass);
    PasteOptions options;
    CPasteAssociationsMap associations;
    // Neither byte 4 nor bytes 1 and 3: no key, clef or layout carry-over.
    options.Set(PasteOptions::INSERT_NEW_BARS, true);
    m_pSource->PasteInto(Target(0), nullptr, associations, &options, 0);
    EXPECT_FALSE(Target(0)->HasChunkWithTag(EnfTag("clef")));
    EXPECT_NE(Target(0)->GetParam(MEASUREPARAM_VALUE3), 0x4444);

    options.Set(PasteOptions::PASTE_TIME_SIGNATURES, true);
    // The same paste with one more option set, so any difference from the first result comes from
    // that option.
    m_pSource->PasteInto(Target(0), nullptr, associations, &options, 0);
    auto* pClef = dynamic_cast<CClefChunk*>(Target(0)->FindChunkByTag(EnfTag("clef")));
    ASSERT_NE(pClef, nullptr);
    // The clef arrives at the start of the bar, not at the 8000 where it stood.
    EXPECT_EQ(pClef->GetPosition(), 0);
    EXPECT_EQ(pClef->GetKind(), kClefBass);
    EXPECT_FALSE(Target(2)->HasChunkWithTag(EnfTag("clef"))) << "the later clef moved";
    EXPECT_EQ(Target(0)->GetParam(MEASUREPARAM_VALUE3), 0x4444);
}

TEST_F(MeasurePasteTest, AKeySignatureStartingInTheSourceArrivesAndIsUndone)
{
    CKeySignatureChunk* pKey = AddNewKeySignature(m_pSource, ++m_doc.Counter());
    pKey->ApplyKey(4, kKeySharps, false);
    CPasteAssociationsMap associations;
    EditTransaction& transaction = m_doc.Transaction();
    transaction.Begin(1);
    m_pSource->PasteInto(Target(1), &transaction, associations, nullptr, 0);
    transaction.End();
    CKeySignatureChunk* pPasted = Target(1)->GetKeySignatureChunk();
    ASSERT_NE(pPasted, nullptr);
    // The pasted key signature has to start in the target bar itself, and the bar after it must
    // then share the same object.
    EXPECT_TRUE(pPasted->StartsIn(Target(1)));
    EXPECT_EQ(pPasted->GetMidiKey(), 4);
    EXPECT_EQ(Target(2)->GetKeySignatureChunk(), pPasted);
    // The old id leads to the new object, so later parts of a paste can find it.
    EXPECT_EQ(associations.Find(pKey->GetId()), pPasted);
    ASSERT_TRUE(m_doc.History().Undo());
    // The target had no key signature before, so one undo must leave none. The layout value pasted
    // in the same transaction goes back with it.
    EXPECT_EQ(Target(1)->GetKeySignatureChunk(), nullptr);
    EXPECT_NE(Target(1)->GetParam(MEASUREPARAM_VALUE3), 0x4444);
}

} // namespace measurerecordtest
