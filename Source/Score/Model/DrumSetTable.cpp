/*
 * Keeps the sets in one flat byte array, one row of positions per set, where 0 means no note.
 * Lookups turn the set number into a row and the staff position into an offset from
 * kFirstPosition. The defaults and both stream layouts fill the same array, so later calls need
 * not know where the entries came from.
 */
#include "Score/Model/DrumSetTable.h"

#include "Score/Model/EnfStream.h"

namespace bv {

namespace drumsets {

// Set 5 in full; set k covers its middle, two positions fewer at each end per set below 5.
constexpr std::uint8_t kWidestSet[DrumSetTable::kPositionCount] = {
    36, 61, 60, 63, 35, 37, 38, 42, 46, 44, 45, 69, 49, 51, 53, 74, 54, 55, 56, 76, 57, 75, 59, 79, 81};

} // namespace drumsets

DrumSetTable::DrumSetTable()
{
    ResetDefaults();
}

void DrumSetTable::ResetDefaults()
{
    m_bytes.fill(0);
    for (int set = 0; set < kSetCount; ++set) {
        // The first set has margin 8 and fills offsets 8 to 16, 9 notes; the third has margin 4
        // and 17 notes; the fifth has margin 0 and all 25.
        const int margin = 2 * (kSetCount - 1 - set);
        for (int i = margin; i < kPositionCount - margin; ++i)
            m_bytes[static_cast<std::size_t>(set * kPositionCount + i)] = drumsets::kWidestSet[i];
    }
}

bool DrumSetTable::operator==(const DrumSetTable& other) const
{
    return m_bytes == other.m_bytes;
}

int DrumSetTable::SetIndex(int drumSet)
{
    if (drumSet < 1)
        return -1;
    // Sets 1 to 5 give rows 0 to 4, and 6 wraps to row 0.
    return (drumSet - 1) % kSetCount;
}

int DrumSetTable::GetNote(int drumSet, int staffPosition) const
{
    const int set = SetIndex(drumSet);
    if (set < 0 || staffPosition < kFirstPosition || staffPosition > kLastPosition)
        return 0;
    return m_bytes[static_cast<std::size_t>(set * kPositionCount + staffPosition - kFirstPosition)];
}

// Empty entries are compared as well, so searching for note 0 finds the first unfilled position.
int DrumSetTable::FindPosition(int drumSet, int note) const
{
    const int set = SetIndex(drumSet);
    if (set < 0)
        return -1;
    for (int i = 0; i < kPositionCount; ++i) {
        if (m_bytes[static_cast<std::size_t>(set * kPositionCount + i)] == note)
            return kFirstPosition + i;
    }
    return -1;
}

void DrumSetTable::SetNote(int drumSet, int staffPosition, int note)
{
    const int set = SetIndex(drumSet);
    if (set < 0 || staffPosition < kFirstPosition || staffPosition > kLastPosition)
        return;
    m_bytes[static_cast<std::size_t>(set * kPositionCount + staffPosition - kFirstPosition)] =
        static_cast<std::uint8_t>(note);
}

void DrumSetTable::Read(EnfStreamReader& reader)
{
    if (reader.GetVersion() >= kFullTableVersion) {
        // Read into a local array first, so a failed read leaves the table as it was.
        std::array<std::uint8_t, kByteCount> bytes{};
        reader.ReadRaw(bytes.data(), kByteCount);
        if (!reader.HasError())
            m_bytes = bytes;
    } else {
        std::uint8_t bytes[kPositionCount] = {};
        reader.ReadRaw(bytes, kPositionCount);
        if (!reader.HasError()) {
            // Only the last row is replaced; the other four keep what they held before the read.
            for (int i = 0; i < kPositionCount; ++i)
                m_bytes[static_cast<std::size_t>((kSetCount - 1) * kPositionCount + i)] = bytes[i];
        }
    }
}

void DrumSetTable::Write(EnfStreamWriter& writer) const
{
    writer.WriteRaw(m_bytes.data(), kByteCount);
}

} // namespace bv
