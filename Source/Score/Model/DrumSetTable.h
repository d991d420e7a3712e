// Drum sets: the 25 percussion staff positions mapped to General MIDI
// percussion notes, in five sets of growing size.
#pragma once

#include <array>
#include <cstdint>

namespace bv {

class EnfStreamReader;
class EnfStreamWriter;

class DrumSetTable
{
public:
    static constexpr int kSetCount = 5;
    static constexpr int kPositionCount = 25;
    static constexpr int kFirstPosition = 557048;
    static constexpr int kLastPosition = kFirstPosition + kPositionCount - 1;
    static constexpr int kByteCount = kSetCount * kPositionCount;
    // Files before this version carry one set (set 5) in the score record.
    static constexpr int kFullTableVersion = 576;

    DrumSetTable();

    void ResetDefaults();
    bool operator==(const DrumSetTable& other) const;
    bool operator!=(const DrumSetTable& other) const { return !(*this == other); }

    // Sets are numbered from 1; n and n + 5 name the same set.
    int GetNote(int drumSet, int staffPosition) const;
    // Lowest position whose entry is the note, -1 when none.
    int FindPosition(int drumSet, int note) const;
    // Ignored outside the table (set below 1, position out of range).
    void SetNote(int drumSet, int staffPosition, int note);

    void Read(EnfStreamReader& reader);
    void Write(EnfStreamWriter& writer) const;

    const std::array<std::uint8_t, kByteCount>& GetBytes() const { return m_bytes; }

private:
    static int SetIndex(int drumSet);

    std::array<std::uint8_t, kByteCount> m_bytes{};
};

} // namespace bv
