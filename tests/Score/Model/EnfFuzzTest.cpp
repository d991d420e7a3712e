// Truncations and byte flips of a valid stream must read cleanly (run under
// AddressSanitizer in the sanitizer build).
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

using namespace bv;

namespace {

// Reads one field of each stored kind, in the order FuzzValidStream writes them, so that damage
// can hit each length prefix. The block destination is smaller than the stored 6 bytes and the
// fixed buffer larger than the stored 4, which exercises both mismatches.
class FuzzRecordObject : public CScoreObject
{
public:
    using CScoreObject::CScoreObject;
    void Read(EnfStreamReader& reader) override
    {
        reader.ReadIdList(LinkedIdRow(0));
        reader.ReadString(m_text);
        reader.ReadFixedString(m_fixed, sizeof m_fixed);
        reader.ReadByteVector(m_bytes);
        m_rect.Read(reader);
        std::uint8_t block[4];
        reader.ReadBlock(block, sizeof block);
        m_drums.Read(reader);
    }
    CString m_text;
    char m_fixed[6] = {};
    std::vector<std::uint8_t> m_bytes;
    RecogRect m_rect;
    DrumSetTable m_drums;
};

// Builds the file header and eight records: four that are read by FuzzRecordObject, each followed
// by one of an unregistered tag. The links point to id + 1 and id + 2, so those to 5 and 6 find no
// object.
std::vector<std::uint8_t> FuzzValidStream()
{
    EnfStreamWriter w;
    w.WriteFileHeader();
    for (std::uint32_t id = 1; id <= 4; ++id) {
        w.BeginObject(EnfTag(id % 2 ? "note" : "meas"), id);
        w.WriteIdList({id + 1, id + 2});
        w.WriteString("n\xC3\xA9");
        w.WriteFixedString("abc", 4);
        w.WriteByteVector({1, 2, 3});
        RecogRect(CRect(1, 2, 3, 4), static_cast<int>(id % 2) - 1).Write(w);
        const std::uint8_t block[6] = {1, 2, 3, 4, 5, 6};
        w.WriteBlock(block, 6);
        DrumSetTable().Write(w);
        w.EndObject();
        w.BeginObject(EnfTag("qqqq"), 100 + id);
        w.WriteU32(id);
        w.EndObject();
    }
    return std::vector<std::uint8_t>(w.GetData(), w.GetData() + w.GetSize());
}

// Reads the first size bytes and returns whether the records were intact. Mapping and linking run
// after a failed read too, because the objects built before the damage remain in the list and must
// be usable.
bool FuzzReadAll(const std::vector<std::uint8_t>& bytes, std::size_t size)
{
    auto r = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(size));
    r->ReadFileHeader();
    EnfObjectList list;
    const bool ok = EnfObjectFactory::ReadObjects(list, *r);
    EXPECT_LE(r->GetPosition(), r->GetSize());
    EnfIdMap map;
    list.BuildIdMap(map);
    for (CScoreObject* o : list)
        o->ResolveIds(map);
    list.DeleteAll();
    return ok;
}

class EnfFuzzTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"note", "meas"})
            m_previous[EnfTag(name)] = EnfObjectFactory::RegisterConstructor(
                EnfTag(name), [](std::uint32_t id, std::uint32_t tag) { return new FuzzRecordObject(tag, id); });
    }
    void TearDown() override
    {
        for (auto& [tag, previous] : m_previous)
            EnfObjectFactory::RegisterConstructor(tag, previous);
    }
    std::map<std::uint32_t, EnfObjectFactory::Constructor> m_previous;
};

} // namespace

TEST_F(EnfFuzzTest, ValidStreamReadsAndEveryTruncationFails)
{
    const auto bytes = FuzzValidStream();
    ASSERT_TRUE(FuzzReadAll(bytes, bytes.size()));
    int failures = 0;
    // Starts after the 6-byte header. The eight good cuts are that point, which gives an empty
    // list, and the ends of the first seven records; the end of the eighth is the full size and is
    // not tried.
    for (std::size_t cut = 6; cut < bytes.size(); ++cut)
        failures += FuzzReadAll(bytes, cut) ? 0 : 1;
    // Every cut inside a record is damage; cuts at the eight record boundaries read.
    EXPECT_EQ(failures, static_cast<int>(bytes.size() - 6) - 8);
}

TEST_F(EnfFuzzTest, RandomByteFlipsReadCleanly)
{
    const auto valid = FuzzValidStream();
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(20240611u);
    for (int round = 0; round < 3000; ++round) {
        auto bytes = valid;
        const int flips = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < flips; ++i)
            bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        // Every fourth round also cuts the data, possibly within the header. The result is not
        // checked, since a changed payload byte may still give a readable record.
        const std::size_t size = (round % 4 == 0) ? random() % bytes.size() : bytes.size();
        FuzzReadAll(bytes, size);
    }
}
