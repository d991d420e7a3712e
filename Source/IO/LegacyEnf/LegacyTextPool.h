// The text area of one record batch of an old ENF file. Texts and lyrics are
// addressed by an offset counted back from the end of the pool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bv {

class EnfStreamReader;

class LegacyTextPool
{
public:
    // Replaces the pool by the next n bytes of the reader, as they stand.
    void Load(EnfStreamReader& reader, int nSize);
    void Clear() { m_bytes.clear(); }
    int GetSize() const { return static_cast<int>(m_bytes.size()); }

    struct Text
    {
        std::string bytes;
        int style = 0;
    };
    // An offset or distance that points outside the pool gives an empty
    // text of style 0.
    Text GetText(int nVersion, int nOffset) const;

    struct Lyrics
    {
        std::vector<std::string> syllables;
        std::vector<char> separators;
    };
    // Outside the pool: no syllables. The scan stops at the pool's end.
    Lyrics GetLyrics(int nOffset) const;

private:
    bool ReadLe16(int nPosition, std::int16_t& value) const;

    std::vector<std::uint8_t> m_bytes;
};

} // namespace bv
