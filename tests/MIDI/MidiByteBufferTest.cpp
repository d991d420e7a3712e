// The byte buffer's read and write core: big-endian values, variable-length
// quantities, chunk headers and reads that never pass the logical size.
#include "MIDI/MidiByteBuffer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace bv;

namespace midi_byte_buffer_test {

// Widens the bytes to int, so they compare with plain number lists and print as numbers when a
// test fails.
std::vector<int> Bytes(const MidiByteBuffer& buffer)
{
    std::vector<int> bytes;
    for (BYTE b : buffer.ToVector())
        bytes.push_back(b);
    return bytes;
}

struct VarLenCase
{
    int value;
    std::vector<int> bytes;
};

// A byte carries seven bits, and its top bit says that another byte follows. 0x80 needs eight
// bits, so it splits into 1 and 0 and becomes 0x81, 0x00. 0x0FFFFFFF fills 28 bits, the most that
// four bytes hold. A negative value is written as its low seven bits alone: -0x81 is 0xFFFFFF7F,
// giving 0x7F.
TEST(MidiByteBufferTest, WritesVariableLengthQuantitiesMostSignificantGroupFirst)
{
    const VarLenCase cases[] = {
        {0, {0x00}},
        {0x7F, {0x7F}},
        {0x80, {0x81, 0x00}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x81, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {-1, {0x7F}},
        {-0x81, {0x7F}},
    };
    for (const VarLenCase& c : cases) {
        MidiByteBuffer buffer;
        ASSERT_TRUE(buffer.WriteVarLen(c.value));
        EXPECT_EQ(Bytes(buffer), c.bytes) << "value " << c.value;
        // Negative values don't survive the trip, since 0x7F reads as 127, so they aren't read
        // back.
        if (c.value >= 0) {
            buffer.SetPosition(0);
            DWORD nRead = 0;
            ASSERT_TRUE(buffer.ReadVarLen(nRead));
            EXPECT_EQ(nRead, static_cast<DWORD>(c.value));
            EXPECT_EQ(buffer.GetRemaining(), 0);
        }
    }
}

TEST(MidiByteBufferTest, RefusesCutOffAndOverlongQuantitiesWithoutMoving)
{
    // The second and third input end on a byte whose top bit announces another. The last one is
    // complete but longer than the four bytes allowed.
    const std::vector<std::vector<BYTE>> inputs = {
        {},
        {0x81},
        {0xFF, 0xFF, 0xFF},
        {0x81, 0x80, 0x80, 0x80, 0x00}, // five bytes
    };
    for (const auto& input : inputs) {
        MidiByteBuffer buffer(input);
        // A recognizable value that a failed read must leave as it is, just like the position.
        DWORD nValue = 12345;
        EXPECT_FALSE(buffer.ReadVarLen(nValue));
        EXPECT_EQ(buffer.GetPosition(), 0);
        EXPECT_EQ(nValue, 12345u);
    }
}

TEST(MidiByteBufferTest, WritesBigEndianAndReadsBack)
{
    MidiByteBuffer buffer;
    ASSERT_TRUE(buffer.WriteU16(0x1234));
    ASSERT_TRUE(buffer.WriteU32(0x89ABCDEF));
    ASSERT_TRUE(buffer.WriteString(CString("MTrk")));
    EXPECT_EQ(Bytes(buffer), (std::vector<int>{0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF, 'M', 'T', 'r', 'k'}));

    // Writing has moved the position to 2 + 4 + 4 = 10. The string was stored without a length or
    // terminator, so the reader has to say how many characters it wants.
    buffer.SetPosition(0);
    WORD w = 0;
    DWORD dw = 0;
    ASSERT_TRUE(buffer.ReadU16(w));
    ASSERT_TRUE(buffer.ReadU32(dw));
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(dw, 0x89ABCDEFu);
    EXPECT_EQ(buffer.ReadString(4), CString("MTrk"));
}

TEST(MidiByteBufferTest, ReadsNeverPassTheSize)
{
    MidiByteBuffer buffer(std::vector<BYTE>{1, 2, 3});
    BYTE dest[8] = {};
    // A read that asks for too much is refused whole, not cut to the 3 bytes present. Reads
    // without a success flag give an empty string or 0 instead.
    EXPECT_FALSE(buffer.ReadBytes(4, dest));
    EXPECT_FALSE(buffer.ReadBytes(-1, dest));
    EXPECT_EQ(buffer.GetPosition(), 0);
    EXPECT_TRUE(buffer.ReadString(4).IsEmpty());
    EXPECT_TRUE(buffer.ReadString(0).IsEmpty());
    EXPECT_EQ(buffer.GetPosition(), 0);
    EXPECT_EQ(buffer.ReadU32LE(), 0u);
    EXPECT_EQ(buffer.GetPosition(), 0);
    ASSERT_TRUE(buffer.ReadBytes(3, dest));
    BYTE b = 0;
    EXPECT_FALSE(buffer.ReadU8(b));
    buffer.SetPosition(100);
    EXPECT_EQ(buffer.GetPosition(), 3);
}

TEST(MidiByteBufferTest, ChunkHeaderKeepsThePositionWhenTheIdDiffers)
{
    MidiByteBuffer buffer;
    buffer.WriteString(CString("MThd"));
    buffer.WriteU32(6);
    buffer.SetPosition(0);
    DWORD nLength = 0;
    // Keeping the position on a mismatch lets a caller try another id at the same place, as done
    // next. A header takes 8 bytes, four of id and four of big-endian length, so the 7 bytes
    // further down fail even with the right id.
    EXPECT_FALSE(buffer.ReadChunkHeader(MidiChunkId("MTrk"), nLength));
    EXPECT_EQ(buffer.GetPosition(), 0);
    ASSERT_TRUE(buffer.ReadChunkHeader(MidiChunkId("MThd"), nLength));
    EXPECT_EQ(nLength, 6u);

    MidiByteBuffer shortBuffer(std::vector<BYTE>{'M', 'T', 'h', 'd', 0, 0, 0});
    EXPECT_FALSE(shortBuffer.ReadChunkHeader(MidiChunkId("MThd"), nLength));
    EXPECT_EQ(shortBuffer.GetPosition(), 0);
}

TEST(MidiByteBufferTest, SizeRulesKeepBytesAndPosition)
{
    MidiByteBuffer buffer;
    ASSERT_TRUE(buffer.SetSize(10));
    EXPECT_EQ(buffer.GetCapacity(), 10);
    // One byte past the capacity doubles it from 10 to 20, which leaves room for the write at
    // position 11.
    ASSERT_TRUE(buffer.SetSize(11));
    EXPECT_EQ(buffer.GetCapacity(), 20); // doubled
    buffer.SetPosition(11);
    buffer.WriteU8(0x55);
    EXPECT_EQ(buffer.GetSize(), 12);
    // The position is 12 by now, past the new end, so it has to be pulled back to 5.
    ASSERT_TRUE(buffer.SetSize(5)); // below half: exact
    EXPECT_EQ(buffer.GetCapacity(), 5);
    EXPECT_EQ(buffer.GetPosition(), 5);
    ASSERT_TRUE(buffer.SetSize(0));
    EXPECT_EQ(buffer.GetCapacity(), 0);
    EXPECT_EQ(buffer.GetPosition(), 0);
    EXPECT_FALSE(buffer.Reserve(-1));
}

} // namespace midi_byte_buffer_test
