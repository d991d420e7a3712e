// Damaged records of the notation elements read, link, finish loading and
// write again without reading or writing out of bounds (run under
// AddressSanitizer in the sanitizer build).
#include "Score/Chunks/ChunkTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace bv;
using namespace chunktest;

namespace {

// Builds five valid elements of different classes and joins their records into one stream. The
// truncation test depends on there being exactly five, so adding an element here changes its
// expected count.
Bytes ElementStream()
{
    std::vector<std::unique_ptr<CChunk>> chunks;
    auto text = std::make_unique<CTextChunk>(31);
    TextData lines(U32("Tempo I \xE2\x80\x94"), 2);
    lines.SplitLine(5, 0);
    text->SetTextData(lines);
    chunks.push_back(std::move(text));
    chunks.push_back(std::make_unique<CRehearsalChunk>(32, 4));
    auto chord = std::make_unique<CGuitarChordChunk>(33);
    GuitarChordData data;
    data.root = 'B';
    std::strcpy(data.quality, "m");
    std::strcpy(data.extension2, "add9");
    data.stringsAndFrets = 0xF5;
    // Gives the fifteen strings differing values so that a shifted read would show. String 3
    // becomes 0x3000 + 0x90 + 3 = 0x3093, and string 14 becomes 0xE000 + 0x90 + 4 = 0xE094.
    for (int i = 0; i < 15; ++i)
        data.strings[i] = static_cast<std::uint16_t>(0x1000 * (i % 16) + 0x90 + i % 5);
    chord->SetChordData(data, 1);
    chunks.push_back(std::move(chord));
    chunks.push_back(std::make_unique<CBreathChunk>(34));
    auto expression = std::make_unique<CExpressionChunk>(35);
    expression->SetUncommonName("sotto voce");
    chunks.push_back(std::move(expression));
    Bytes bytes;
    for (auto& pChunk : chunks) {
        const Bytes record = RecordOf(*pChunk);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

// Reads, links, finishes and writes what the bytes hold; false when the
// factory reports damage.
bool ReadLinkAndWrite(const Bytes& bytes, std::size_t nSize, int nVersion)
{
    auto reader = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(nSize));
    reader->SetVersion(static_cast<std::uint16_t>(nVersion));
    EnfObjectList list;
    // A false result does not end the work. The objects that were read before the damage are still
    // linked, finished and written, since they are the ones likely to hold odd values.
    const bool bRead = EnfObjectFactory::ReadObjects(list, *reader);
    EXPECT_LE(reader->GetPosition(), reader->GetSize());
    EnfIdMap map;
    // The map is built from the complete list before any object resolves its ids, so an object can
    // refer to one that comes later in the stream.
    list.BuildIdMap(map);
    for (CScoreObject* pObject : list)
        pObject->ResolveIds(map);
    EnfStreamWriter writer;
    for (CScoreObject* pObject : list) {
        pObject->AfterLoad();
        if (auto* pChunk = dynamic_cast<CChunk*>(pObject))
            pChunk->WriteChunk(writer, false);
        if (auto* pChord = dynamic_cast<CGuitarChordChunk*>(pObject))
            FormatChordName(pChord->GetChord(), true);
    }
    // An element that took others deletes them with itself.
    CScoreObjectWatch watch;
    for (CScoreObject* pObject : list) {
        if (!watch.WasDestroyed(pObject))
            delete pObject;
    }
    return bRead;
}

class ElementFuzzTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterScoreModelClasses(); }
};

} // namespace

TEST_F(ElementFuzzTest, EveryTruncationOfTheRecordsReadsCleanly)
{
    const Bytes bytes = ElementStream();
    // The undamaged stream has to read whole first, otherwise failures counted below would say
    // nothing about the cuts.
    ASSERT_TRUE(ReadLinkAndWrite(bytes, bytes.size(), kEnfCurrentVersion));
    int nFailures = 0;
    for (std::size_t n = 1; n < bytes.size(); ++n)
        nFailures += ReadLinkAndWrite(bytes, n, kEnfCurrentVersion) ? 0 : 1;
    // Only the cuts at the five record ends read whole.
    EXPECT_EQ(nFailures, static_cast<int>(bytes.size()) - 1 - 4);
}

TEST_F(ElementFuzzTest, RandomDamageReadsCleanlyInEveryFormat)
{
    const Bytes valid = ElementStream();
    // The fixed seed gives the same damage on every run, so a failing round can be repeated.
    std::mt19937 random(20261214u);
    const int versions[] = {514, 581, 582, 585, 586};
    for (int round = 0; round < 4000; ++round) {
        Bytes bytes = valid;
        // One to eight bytes are overwritten. Two may hit the same place, and a random value may
        // equal the old one, so a round can leave the bytes as they were.
        const int nFlips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < nFlips; ++i)
            bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        const std::size_t nSize = round % 5 == 0 ? random() % bytes.size() : bytes.size();
        // The result is ignored because changed bytes may still form a readable record. What
        // counts is that the round gets through reading, linking and writing.
        ReadLinkAndWrite(bytes, nSize, versions[round % 5]);
    }
}
