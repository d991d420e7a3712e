/*
 * Checks how EnfObjectFactory turns framed records into objects, and how the resulting list is
 * mapped, linked, renumbered and sorted. Most tests write records into an EnfStreamWriter, hand
 * the bytes to a reader, call ReadObjects and look at the list through At. A frame is a 4-byte
 * tag, a u16 length that counts the frame itself and a u32 id, so it takes 10 bytes before the
 * payload. Registrations are made through static functions and outlive a test, so the fixture
 * swaps its own constructors in first and puts the earlier ones back afterwards.
 */
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using namespace bv;

namespace {

// Stand-in record class for these tests: reads a u16 count then that many
// u32 ids into row 0, and remembers what it linked.
class FactoryTestObject : public CScoreObject
{
public:
    FactoryTestObject(std::uint32_t tag, std::uint32_t id) : CScoreObject(tag, id) {}

    void Read(EnfStreamReader& reader) override
    {
        // Mirrors the order in which WriteRecord stores the payload. Extra bytes are deliberately
        // left unread, so that ReadObjects has to find the next record from the stored length.
        reader.ReadIdList(LinkedIdRow(0));
        m_value = reader.ReadU16();
    }
    // Collects the pointers in call order, which lets a test compare the order of links with the
    // order of ids in the row. The objects stay owned by the list.
    void Link(CScoreObject* object) override { m_linked.push_back(object); }

    std::uint16_t m_value = 0;
    std::vector<CScoreObject*> m_linked;
};

// Registers stand-ins for a few tags and restores what was there.
class EnfFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"note", "text", "guch", "meas"})
            Register(EnfTag(name));
    }
    void TearDown() override
    {
        // Goes back to the constructors found by SetUp or Register; a tag that had none gets its
        // empty constructor again.
        for (auto& [tag, previous] : m_previous)
            EnfObjectFactory::RegisterConstructor(tag, previous);
        m_list.DeleteAll();
    }
    void Register(std::uint32_t tag)
    {
        // RegisterConstructor returns the constructor it replaces. The argument is evaluated even
        // if the tag is already in the map, but emplace then keeps the older entry, so TearDown
        // still restores the first one. The constructor receives id before tag, while the object
        // takes tag before id.
        m_previous.emplace(tag, EnfObjectFactory::RegisterConstructor(tag, [](std::uint32_t id, std::uint32_t t) {
                               return new FactoryTestObject(t, id);
                           }));
    }
    // Writes a record that FactoryTestObject can read. With no ids and no extra bytes its length
    // is 10 + 2 + 2 = 14; with two ids and two extra bytes it is 10 + 2 + 8 + 2 + 2 = 24.
    static void WriteRecord(EnfStreamWriter& w, const char* tag, std::uint32_t id,
                            std::vector<std::uint32_t> ids, std::uint16_t value, int extraBytes = 0)
    {
        w.BeginObject(EnfTag(tag), id);
        w.WriteIdList(ids);
        w.WriteU16(value);
        for (int i = 0; i < extraBytes; ++i)
            w.WriteU8(0xEE);
        w.EndObject();
    }
    // The cast is unchecked: it holds only while the constructors used for the records in m_list
    // build FactoryTestObject.
    FactoryTestObject* At(int i) const { return static_cast<FactoryTestObject*>(m_list.GetAt(i)); }

    std::map<std::uint32_t, EnfObjectFactory::Constructor> m_previous;
    EnfObjectList m_list;
};

} // namespace

TEST_F(EnfFactoryTest, CatalogueHoldsSixtyThreeTagsAndRefusesOthers)
{
    EXPECT_EQ(EnfObjectFactory::GetCatalogueTags().size(), 63u);
    EXPECT_TRUE(EnfObjectFactory::IsCatalogueTag(EnfTag("oss]")));
    for (const char* name : {"scor", "slu~", "pdv~", "zzzz"}) {
        // Starts as true, so that the expected false can only come from the call. A refused tag
        // must also stay unregistered, not just be reported.
        bool accepted = true;
        EnfObjectFactory::RegisterConstructor(EnfTag(name), [](std::uint32_t, std::uint32_t) { return nullptr; },
                                              &accepted);
        EXPECT_FALSE(accepted) << name;
        EXPECT_FALSE(EnfObjectFactory::IsRegistered(EnfTag(name))) << name;
    }
}

// Three kinds of mismatch in one stream: a reader that stops 2 bytes early, a tag without a class,
// and "slu~", which the catalogue refuses. Each is passed over by its stored length, so five
// records give three objects and the reader ends exactly at the end of the data.
TEST_F(EnfFactoryTest, UnknownRecordIsSkippedAndShortReaderRealigned)
{
    EnfStreamWriter w;
    WriteRecord(w, "note", 10, {1, 2}, 111, /*extraBytes=*/2); // reader leaves 2 bytes
    w.BeginObject(EnfTag("xxxx"), 99);                            // unknown, length 14
    w.WriteU32(0xFFFFFFFF);
    w.EndObject();
    WriteRecord(w, "text", 11, {}, 222);
    WriteRecord(w, "slu~", 12, {}, 0); // start anchors are not built
    WriteRecord(w, "guch", 13, {}, 333);

    auto r = EnfStreamReader::FromWriter(w);
    ASSERT_TRUE(EnfObjectFactory::ReadObjects(m_list, *r));
    ASSERT_EQ(m_list.GetCount(), 3);
    EXPECT_EQ(At(0)->GetTag(), EnfTag("note"));
    EXPECT_EQ(At(0)->m_value, 111);
    EXPECT_EQ(At(1)->GetTag(), EnfTag("text"));
    EXPECT_EQ(At(1)->GetId(), 11u);
    EXPECT_EQ(At(1)->m_value, 222);
    EXPECT_EQ(At(2)->GetTag(), EnfTag("guch"));
    EXPECT_EQ(At(2)->m_value, 333);
    EXPECT_TRUE(r->AtEnd());
}

TEST_F(EnfFactoryTest, ReaderThatOverreadsItsRecordIsRealigned)
{
    EnfStreamWriter w;
    // The record is 12 bytes long. The reader takes the count 0 and then two bytes of the
    // following "text" tag as its value, so without going back to the stored end the second record
    // would be missed.
    w.BeginObject(EnfTag("note"), 1); // id list of 0, then no value: the u16 read takes the next record's bytes
    w.WriteU16(0);
    w.EndObject();
    WriteRecord(w, "text", 2, {}, 7);
    auto r = EnfStreamReader::FromWriter(w);
    ASSERT_TRUE(EnfObjectFactory::ReadObjects(m_list, *r));
    ASSERT_EQ(m_list.GetCount(), 2);
    EXPECT_EQ(At(1)->m_value, 7);
}

TEST_F(EnfFactoryTest, DamagedLengthsEndTheRead)
{
    // A length below the 10 bytes of the frame cannot lead to the next record; 0 would even leave
    // the reader on the same spot. The read therefore stops there, and the intact record with id 3
    // behind the damage is not reached.
    for (int length : {0, 1, 9}) {
        EnfStreamWriter w;
        WriteRecord(w, "note", 1, {}, 5);
        w.WriteU32(EnfTag("text"));
        w.WriteU16(static_cast<std::uint16_t>(length));
        w.WriteU32(2);
        WriteRecord(w, "text", 3, {}, 6);
        auto r = EnfStreamReader::FromWriter(w);
        EnfObjectList list;
        EXPECT_FALSE(EnfObjectFactory::ReadObjects(list, *r)) << length;
        EXPECT_EQ(list.GetCount(), 1) << length; // objects before the damage stay for the caller
        list.DeleteAll();
    }
}

TEST_F(EnfFactoryTest, TruncatedDataEndsTheRead)
{
    EnfStreamWriter w;
    WriteRecord(w, "note", 1, {4, 5, 6}, 5);
    WriteRecord(w, "xxxx", 2, {}, 0);
    const int full = w.GetSize();
    // The records take 26 and 14 bytes, 40 in all. The cuts fall inside the first tag (3), the
    // first id (9), after the first id count (12), inside the second header (28) and one byte
    // before the end (39). The last two show that a record of an unknown tag must be complete as
    // well, although it is only skipped.
    for (int cut : {3, 9, 12, full - 12, full - 1}) {
        auto r = EnfStreamReader::FromBytes(w.GetData(), cut);
        EnfObjectList list;
        EXPECT_FALSE(EnfObjectFactory::ReadObjects(list, *r)) << cut;
        list.DeleteAll();
    }
}

TEST_F(EnfFactoryTest, UnregisteredCatalogueTagIsSkipped)
{
    // An empty constructor takes the class out, while the tag stays in the catalogue. SetUp does
    // not cover "clef", so the test keeps the previous constructor itself and puts it back at the
    // end.
    const auto saved = EnfObjectFactory::RegisterConstructor(EnfTag("clef"), {});
    EnfStreamWriter w;
    WriteRecord(w, "clef", 1, {}, 5);
    WriteRecord(w, "note", 2, {}, 6);
    auto r = EnfStreamReader::FromWriter(w);
    EXPECT_TRUE(EnfObjectFactory::ReadObjects(m_list, *r));
    ASSERT_EQ(m_list.GetCount(), 1);
    EXPECT_EQ(At(0)->GetId(), 2u);
    EnfObjectFactory::RegisterConstructor(EnfTag("clef"), saved);
}

// Every tag of the catalogue, registered, read in two rounds and
// interleaved: each record builds an object of its own tag.
TEST_F(EnfFactoryTest, EveryCatalogueTagBuildsItsOwnClass)
{
    const std::vector<std::uint32_t>& tags = EnfObjectFactory::GetCatalogueTags();
    for (const std::uint32_t tag : tags) {
        if (m_previous.count(tag) == 0)
            Register(tag);
    }
    EnfStreamWriter w;
    std::vector<std::uint32_t> expected;
    std::uint32_t nId = 0;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < tags.size(); ++i) {
            // The first round runs forwards and the second backwards, and each tag is followed by
            // one of the first three. This gives many different neighbours, and equal tags in a
            // row at the start: 2 rounds of 63 tags with 2 records each make 252 records.
            const std::uint32_t tag = tags[round == 0 ? i : tags.size() - 1 - i];
            for (const std::uint32_t t : {tag, tags[i % 3]}) {
                w.BeginObject(t, ++nId);
                w.WriteIdList({});
                // The value repeats the id, which counts from 1, so the object at index i must
                // hold i + 1. A skipped or swapped record would show at once.
                w.WriteU16(static_cast<std::uint16_t>(nId));
                w.EndObject();
                expected.push_back(t);
            }
        }
    }
    auto r = EnfStreamReader::FromWriter(w);
    ASSERT_TRUE(EnfObjectFactory::ReadObjects(m_list, *r));
    ASSERT_EQ(m_list.GetCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < m_list.GetCount(); ++i) {
        EXPECT_EQ(At(i)->GetTag(), expected[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(At(i)->m_value, i + 1) << i;
    }
}

// A class registered or taken out while the records are read holds for the
// records after it.
TEST_F(EnfFactoryTest, ARegistrationDuringTheReadHoldsForTheRecordsAfter)
{
    static int s_nSecond = 0;
    // The static keeps its value when the test runs again in the same process, so it is reset
    // here.
    s_nSecond = 0;
    // This constructor runs for record 2 and changes the table in the middle of the read. Text 1
    // is already built, text 3 is skipped, and notes 4 and 5 go to the replacement, which gives
    // four objects and a count of 2.
    EnfObjectFactory::RegisterConstructor(EnfTag("note"), [](std::uint32_t id, std::uint32_t t) {
        auto* pObject = new FactoryTestObject(t, id);
        EnfObjectFactory::RegisterConstructor(EnfTag("text"), {});
        EnfObjectFactory::RegisterConstructor(EnfTag("note"), [](std::uint32_t id2, std::uint32_t t2) {
            ++s_nSecond;
            return new FactoryTestObject(t2, id2);
        });
        return pObject;
    });
    EnfStreamWriter w;
    WriteRecord(w, "text", 1, {}, 1);
    WriteRecord(w, "note", 2, {}, 2);
    WriteRecord(w, "text", 3, {}, 3);
    WriteRecord(w, "note", 4, {}, 4);
    WriteRecord(w, "note", 5, {}, 5);
    auto r = EnfStreamReader::FromWriter(w);
    ASSERT_TRUE(EnfObjectFactory::ReadObjects(m_list, *r));
    ASSERT_EQ(m_list.GetCount(), 4);
    EXPECT_EQ(At(0)->GetId(), 1u);
    EXPECT_EQ(At(1)->GetId(), 2u);
    EXPECT_EQ(At(2)->GetId(), 4u);
    EXPECT_EQ(At(3)->GetId(), 5u);
    EXPECT_EQ(s_nSecond, 2);
}

TEST_F(EnfFactoryTest, IdMapLinkingAndRenumbering)
{
    EnfStreamWriter w;
    WriteRecord(w, "meas", 5, {7, 42, 6}, 0); // 42 names nothing
    WriteRecord(w, "note", 6, {}, 0);
    WriteRecord(w, "note", 7, {}, 1);
    WriteRecord(w, "text", 7, {}, 2); // same id: the later one wins
    auto r = EnfStreamReader::FromWriter(w);
    ASSERT_TRUE(EnfObjectFactory::ReadObjects(m_list, *r));
    ASSERT_EQ(m_list.GetCount(), 4);

    EnfIdMap map;
    // A leftover entry: the size of 3 below (ids 5, 6 and 7) shows that BuildIdMap drops what the
    // map held before.
    map[1234] = nullptr;
    m_list.BuildIdMap(map);
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at(7), m_list.GetAt(3));
    for (CScoreObject* o : m_list)
        o->ResolveIds(map);
    // Links arrive in the order of the row: 7, then 6. The unresolved 42 yields no call to Link,
    // but its id stays in row 0.
    EXPECT_EQ(At(0)->m_linked, (std::vector<CScoreObject*>{m_list.GetAt(3), m_list.GetAt(1)}));
    EXPECT_TRUE(At(0)->HasLinkedId(0, 42));
    EXPECT_FALSE(At(0)->HasLinkedId(1, 42));

    std::uint32_t counter = 500;
    // Borrows the objects of m_list, which remains responsible for deleting them.
    EnfObjectList three;
    for (int i = 0; i < 3; ++i)
        three.Add(m_list.GetAt(i));
    // The counter holds the last id given out and is raised before each use: from 500 the objects
    // get 501, 502 and 503, and the counter stays at 503.
    three.Renumber(counter);
    EXPECT_EQ(counter, 503u);
    EXPECT_EQ(At(0)->GetId(), 501u);
    EXPECT_EQ(At(1)->GetId(), 502u);
    EXPECT_EQ(At(2)->GetId(), 503u);
}

TEST(EnfTypeOrder, OrdinalsAndStableSort)
{
    // Several tags can share an ordinal, as "pdv~", "temk" and "temr" do with 77, so an ordinal
    // does not identify a tag.
    const std::pair<const char*, int> ordinals[] = {
        {"scor", 0}, {"vert", 6}, {"tstm", 7}, {"tnot", 9}, {"bea-", 12}, {"fing", 17}, {"acc]", 37},
        {"al8~", 42}, {"oss]", 60}, {"guch", 61}, {"expr", 73}, {"tre-", 74}, {"tre~", 75}, {"pchg", 76},
        {"pdv~", 77}, {"temk", 77}, {"temr", 77}, {"lpv~", 78}};
    for (const auto& [tag, ordinal] : ordinals)
        EXPECT_EQ(ChunkTypeOrder::Lookup(EnfTag(tag)), ordinal) << tag;
    EXPECT_EQ(ChunkTypeOrder::GetEntryCount(), 77);

    std::vector<std::unique_ptr<CScoreObject>> owned;
    EnfObjectList list;
    for (auto [tag, id] : std::vector<std::pair<const char*, std::uint32_t>>{
             {"temk", 1}, {"tre~", 2}, {"pchg", 3}, {"note", 4}, {"tre-", 5}, {"tnot", 6}, {"part", 7}}) {
        // The objects belong to owned and the list holds plain pointers, so DeleteAll must not be
        // called on this list.
        owned.push_back(std::make_unique<CScoreObject>(EnfTag(tag), id));
        list.Add(owned.back().get());
    }
    list.SortByTypeOrder();
    std::vector<std::uint32_t> ids;
    for (CScoreObject* o : list)
        ids.push_back(o->GetId());
    // part, note and tnot keep their order, tre- before tre~, pchg before temk.
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{7, 4, 6, 5, 2, 3, 1}));
}
