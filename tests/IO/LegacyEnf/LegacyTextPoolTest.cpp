// The text pool of a record batch: texts with their styles and lyrics,
// addressed from the end of the pool, and offsets that point outside it.
#include "IO/LegacyEnf/LegacyTextPool.h"

#include "Score/Model/EnfStream.h"

#include <gtest/gtest.h>

#include <vector>

using namespace bv;

namespace {

using Bytes = std::vector<std::uint8_t>;

LegacyTextPool PoolOf(const Bytes& bytes)
{
    auto pReader = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
    LegacyTextPool pool;
    pool.Load(*pReader, static_cast<int>(bytes.size()));
    EXPECT_FALSE(pReader->HasError());
    return pool;
}

// Six bytes, "Allegro", and at 14 the entry: distance 14, style 2 (both
// little-endian).
const Bytes kTextPool = {1, 2, 3, 4, 5, 6, 'A', 'l', 'l', 'e', 'g', 'r', 'o', 0, 14, 0, 2, 0};

TEST(LegacyTextPoolTest, TextsTakeTheirStyleShiftedBelow298)
{
    const LegacyTextPool pool = PoolOf(kTextPool);
    const auto old = pool.GetText(297, 4);
    EXPECT_EQ(old.bytes, "Allegro");
    EXPECT_EQ(old.style, 5);
    const auto current = pool.GetText(298, 4);
    EXPECT_EQ(current.bytes, "Allegro");
    EXPECT_EQ(current.style, 2);
}

TEST(LegacyTextPoolTest, OffsetsAndDistancesOutsideThePoolGiveAnEmptyText)
{
    Bytes farDistance = kTextPool;
    farDistance[14] = 0x9C; // distance -100: past the end
    farDistance[15] = 0xFF;
    Bytes unterminated = {0xFA, 0xFF, 0, 0, 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'a', 'b', 'c'};
    struct Case
    {
        Bytes bytes;
        int offset;
        const char* text;
    };
    const Case cases[] = {
        {kTextPool, 100, ""}, {kTextPool, 0, ""}, {kTextPool, 1, ""}, {kTextPool, -5, ""},
        {farDistance, 4, ""}, {{}, 4, ""},
        // The text runs to the end of the pool when no zero ends it.
        {unterminated, 15, "abc"},
    };
    for (const Case& c : cases) {
        const LegacyTextPool pool = PoolOf(c.bytes);
        EXPECT_EQ(pool.GetText(298, c.offset).bytes, c.text) << c.offset;
    }
}

TEST(LegacyTextPoolTest, LyricsSplitIntoSyllablesWithTheirSeparators)
{
    const Bytes bytes = {0, 0, 0, 0, 0, 12, 'H', 'a', 'l', 4, 15, 4, 13, 'l', 'o', 0, 16, 0};
    const LegacyTextPool pool = PoolOf(bytes);
    const auto lyrics = pool.GetLyrics(2);
    EXPECT_EQ(lyrics.syllables, (std::vector<std::string>{"Hal", "_", "lo"}));
    EXPECT_EQ(lyrics.separators, (std::vector<char>{'-', '_', ' '}));

    // An empty syllable of kind 12 becomes a hyphen.
    const Bytes hyphen = {0, 0, 0, 0, 0, 12, 0, 7, 0};
    const auto single = PoolOf(hyphen).GetLyrics(2);
    EXPECT_EQ(single.syllables, (std::vector<std::string>{"-"}));
}

TEST(LegacyTextPoolTest, LyricScansStopAtThePoolsEnd)
{
    // The entry at 0 has distance -2: the syllables start at 8 and run to
    // the end of the pool without a terminator.
    const Bytes pool = {0xFE, 0xFF, 'x', 'x', 'x', 'x', 'x', 13, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    const auto lyrics = PoolOf(pool).GetLyrics(16);
    EXPECT_EQ(lyrics.syllables, (std::vector<std::string>{"abcdefgh"}));
    EXPECT_TRUE(PoolOf(pool).GetLyrics(200).syllables.empty());
    EXPECT_TRUE(PoolOf({}).GetLyrics(2).syllables.empty());
    // A distance that puts the kind byte past the end gives nothing.
    const Bytes past = {0xF0, 0xFF, 1, 2};
    EXPECT_TRUE(PoolOf(past).GetLyrics(4).syllables.empty());
}

TEST(LegacyTextPoolTest, APoolLongerThanTheDataFlagsTheReaderAndStaysEmpty)
{
    const Bytes bytes = {1, 2, 3};
    auto pReader = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
    LegacyTextPool pool;
    pool.Load(*pReader, 60000);
    EXPECT_TRUE(pReader->HasError());
    EXPECT_EQ(pool.GetSize(), 0);
}

} // namespace
