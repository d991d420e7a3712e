/*
 * Checks the queries that relate a range of list positions, first index included and end index
 * excluded, to the beams its chunks report. The fixture links both ways: a chunk names its beam
 * through SetBeam and the beam lists the chunk through InsertMember, and the queries may read
 * either side. A table of ranges runs through the separate queries and the numbered match modes,
 * so both must give the same answers. A second test follows a beam's member links from the beam
 * itself.
 */
#include "InertLongData.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/LongChunkQueries.h"

#include <gtest/gtest.h>

#include <memory>

namespace longqueries_test {

using namespace bv;

// A duration element as the beam queries see it: it reports a beam.
class BeamedChunk : public CChunk
{
public:
    explicit BeamedChunk(std::uint32_t id) : CChunk(EnfTag("stem"), id) {}
    CLongChunkData* GetBeam() const override { return m_pBeam; }
    void SetBeam(CLongChunkData* pBeam) { m_pBeam = pBeam; }

private:
    CLongChunkData* m_pBeam = nullptr;
};

class TestBeam : public scoretest::InertLongData
{
public:
    explicit TestBeam(std::uint32_t id) : InertLongData(EnfTag("bea-"), id) {}
};

// Chunks 0-3 form beam A (four notes), 4 has no beam, 5 has beam B (whose
// first member is 5 and last member a chunk outside the list), 6 and 7 have
// no beam.
class LongChunkQueriesTest : public ::testing::Test
{
protected:
    LongChunkQueriesTest() : m_beamA(100), m_beamB(101)
    {
        for (std::uint32_t i = 0; i < 8; ++i)
            m_owned.push_back(std::make_unique<BeamedChunk>(i + 1));
        // m_owned keeps the chunks alive and m_chunks is the plain pointer list the queries take.
        // Both use the same order, so a table index means the same chunk in either.
        for (auto& p : m_owned)
            m_chunks.push_back(p.get());
        for (int i = 0; i < 4; ++i)
            Join(i, &m_beamA);
        Join(5, &m_beamB);
        // The outside chunk is a member of beam B but is not in m_chunks, so no range of the list
        // can hold all of B. That is why 5 to 6 expects spans to be false.
        m_beamB.InsertMember(&m_outside);
    }

    // Sets both directions of the link; with only one of them the chunk and the beam would
    // disagree about membership.
    void Join(int n, CLongChunkData* pBeam)
    {
        m_owned[static_cast<std::size_t>(n)]->SetBeam(pBeam);
        pBeam->InsertMember(m_owned[static_cast<std::size_t>(n)].get());
    }

    TestBeam m_beamA;
    TestBeam m_beamB;
    BeamedChunk m_outside{99};
    std::vector<std::unique_ptr<BeamedChunk>> m_owned;
    std::vector<CChunk*> m_chunks;
};

TEST_F(LongChunkQueriesTest, RangesAgainstBeams)
{
    struct Case
    {
        const char* name;
        int first;
        int end;
        // True when at least one chunk in the range reports a beam: 3 to 5 holds beamed chunk 3
        // and unbeamed chunk 4, so it is true there although no beam is common.
        bool any;
        char common; // 'A', 'B' or '-'
        // True only when the range holds the common beam's complete group: 0 to 4 does, while 0 to
        // 3 misses chunk 3.
        bool spans;
    };
    const Case cases[] = {
        {"the whole beam group of four", 0, 4, true, 'A', true},
        {"its first three notes", 0, 3, true, 'A', false},
        {"its last three notes", 1, 4, true, 'A', false},
        {"one beamed chunk", 2, 3, true, '-', false},
        {"a beamed and an unbeamed neighbour", 3, 5, true, '-', false},
        {"one unbeamed chunk", 4, 5, false, '-', false},
        {"two chunks of different beams", 3, 6, true, '-', false},
        {"two unbeamed chunks", 6, 8, false, '-', false},
        {"the beam's first member without its last", 5, 6, true, '-', false},
        {"a range reaching past both ends is cut to the list", -3, 99, true, '-', false},
        {"an empty range", 5, 2, false, '-', false},
        {"a range wholly past the end", 20, 30, false, '-', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnyChunkInLongChunk(m_chunks, c.first, c.end), c.any);
        // '-' becomes null. A single chunk also expects null even when it reports a beam, as 2 to
        // 3 does inside beam A.
        CLongChunkData* pExpected = c.common == 'A' ? &m_beamA : c.common == 'B' ? &m_beamB : nullptr;
        EXPECT_EQ(CommonLongChunk(m_chunks, c.first, c.end), pExpected);
        EXPECT_EQ(LongChunkSpansExactly(m_chunks, c.first, c.end), c.spans);
        // The search modes of the tuplet-pattern search.
        EXPECT_EQ(LongChunkRangeMatches(m_chunks, c.first, c.end, 0), c.spans);
        // Mode 1 takes a partial range of one beam: 0 to 3 matches, and the full 0 to 4 belongs to
        // mode 0 instead.
        EXPECT_EQ(LongChunkRangeMatches(m_chunks, c.first, c.end, 1), pExpected != nullptr && !c.spans);
        EXPECT_EQ(LongChunkRangeMatches(m_chunks, c.first, c.end, 2), c.any);
        // Mode 3 is the exact opposite of mode 2, so an empty range such as 5 to 2 matches it.
        EXPECT_EQ(LongChunkRangeMatches(m_chunks, c.first, c.end, 3), !c.any);
        EXPECT_TRUE(LongChunkRangeMatches(m_chunks, c.first, c.end, 4));
    }
}

TEST_F(LongChunkQueriesTest, CollectingMembersFollowsTheNextMemberLinks)
{
    std::vector<CChunk*> members;
    CollectLongChunkMembers(&m_beamA, members);
    EXPECT_EQ(members, (std::vector<CChunk*>{m_chunks[0], m_chunks[1], m_chunks[2], m_chunks[3]}));
    // Cleared so that the null call below is judged only by what it adds itself.
    members.clear();
    CollectLongChunkMembers(nullptr, members);
    EXPECT_TRUE(members.empty());
}

} // namespace longqueries_test
