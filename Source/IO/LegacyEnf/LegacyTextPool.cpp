/*
 * Keeps one pool of raw bytes and decodes texts and lyrics out of it on request. Load fills the
 * shared byte vector or leaves it empty; GetText and GetLyrics then turn an offset into an entry
 * position, read the entry's distance through ReadLe16 and step back by it to the data. Characters
 * start six bytes into that data, and lyrics take their first syllable kind from the byte just
 * before them.
 */
#include "IO/LegacyEnf/LegacyTextPool.h"

#include "Score/Model/EnfStream.h"

namespace bv {

namespace {

constexpr int kPoolStyleShiftVersion = 298;
constexpr int kPoolInsertedStyles = 3;

// The separator a syllable kind gives, and the text an empty syllable takes.
char SeparatorOf(int nKind, std::string& syllable)
{
    // Just the low four bits choose the case, so 0x1C acts as 12. Kind 14 gives the same hyphen as
    // 12 but leaves an empty syllable empty.
    switch (nKind & 0x0F) {
    case 12:
        if (syllable.empty())
            syllable = "-";
        return '-';
    case 14:
        return '-';
    case 15:
        if (syllable.empty())
            syllable = "_";
        return '_';
    default:
        return ' ';
    }
}

} // namespace

void LegacyTextPool::Load(EnfStreamReader& reader, int nSize)
{
    m_bytes.clear();
    if (nSize <= 0)
        return;
    // A size beyond the remaining bytes leaves the pool empty, so later lookups give empty
    // results.
    if (nSize > reader.GetRemaining()) {
        reader.Skip(nSize);
        return;
    }
    m_bytes.resize(static_cast<std::size_t>(nSize));
    reader.ReadRaw(m_bytes.data(), nSize);
}

bool LegacyTextPool::ReadLe16(int nPosition, std::int16_t& value) const
{
    if (nPosition < 0 || nPosition + 2 > GetSize())
        return false;
    const auto p = static_cast<std::size_t>(nPosition);
    value = static_cast<std::int16_t>(m_bytes[p] | (m_bytes[p + 1] << 8));
    return true;
}

LegacyTextPool::Text LegacyTextPool::GetText(int nVersion, int nOffset) const
{
    Text text;
    const int nEntry = GetSize() - nOffset;
    std::int16_t nDistance = 0;
    std::int16_t nStyle = 0;
    if (!ReadLe16(nEntry, nDistance) || !ReadLe16(nEntry + 2, nStyle))
        return text;
    text.style = nStyle;
    // Below version 298 a stored style 2 becomes 5, while 0 and 1 stay.
    if (nVersion < kPoolStyleShiftVersion && nStyle >= 2)
        text.style = nStyle + kPoolInsertedStyles;
    // With 40 bytes and offset 4 the entry is at 36; a distance of 30 puts the first character at
    // 36 - 30 + 6 = 12.
    int nPosition = nEntry - nDistance + 6;
    if (nPosition < 0 || nPosition >= GetSize())
        return text;
    while (nPosition < GetSize() && m_bytes[static_cast<std::size_t>(nPosition)] != 0)
        text.bytes.push_back(static_cast<char>(m_bytes[static_cast<std::size_t>(nPosition++)]));
    return text;
}

LegacyTextPool::Lyrics LegacyTextPool::GetLyrics(int nOffset) const
{
    Lyrics lyrics;
    const int nEntry = GetSize() - nOffset;
    std::int16_t nDistance = 0;
    if (!ReadLe16(nEntry, nDistance))
        return lyrics;
    const int nStart = nEntry - nDistance;
    if (nStart < 0 || nStart + 6 > GetSize())
        return lyrics;
    int nKind = m_bytes[static_cast<std::size_t>(nStart + 5)];
    std::string syllable;
    for (int nPosition = nStart + 6; nPosition < GetSize(); ++nPosition) {
        const std::uint8_t c = m_bytes[static_cast<std::size_t>(nPosition)];
        if (c != 0 && c != 4) {
            syllable.push_back(static_cast<char>(c));
            continue;
        }
        const char separator = SeparatorOf(nKind, syllable);
        lyrics.syllables.push_back(syllable);
        lyrics.separators.push_back(separator);
        syllable.clear();
        if (c == 0)
            return lyrics;
        // Byte 4: the next syllable's kind, then its characters.
        if (++nPosition >= GetSize())
            return lyrics;
        // The loop's own increment then moves past this kind byte, so it is not taken as text.
        nKind = m_bytes[static_cast<std::size_t>(nPosition)];
    }
    // The pool ended inside a syllable: what was read is kept.
    if (!syllable.empty()) {
        const char separator = SeparatorOf(nKind, syllable);
        lyrics.syllables.push_back(syllable);
        lyrics.separators.push_back(separator);
    }
    return lyrics;
}

} // namespace bv
