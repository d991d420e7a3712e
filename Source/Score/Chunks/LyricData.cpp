/*
 * Builds, joins, stores and serialises the lyric entries of an event and works out where their
 * marks are drawn. LyricLines indexes its entries by line, so an empty entry in the middle keeps
 * the later lines in place, while SetLyric trims empties off the end. The two planning methods
 * change nothing: they return pairs of line and entry, to be stored in the order given. Write
 * emits the count byte itself, but Read expects the caller to have read it already.
 */
#include "Score/Chunks/LyricData.h"

#include "Score/Model/EnfStream.h"

#include <algorithm>

namespace bv {

LyricEntry EmptyLyric()
{
    LyricEntry entry;
    entry.m_strText = CString();
    entry.m_chKind = ' ';
    entry.m_nValue1 = 0;
    entry.m_nValue2 = 0;
    entry.m_bEmpty = true;
    return entry;
}

LyricEntry MakeLyric(const CString& strText, char chKind, int nLine)
{
    LyricEntry entry;
    entry.m_strText = strText;
    entry.m_chKind = chKind;
    entry.m_nValue1 = 0;
    entry.m_nValue2 = nLine;
    entry.m_bEmpty = strText.IsEmpty();
    return entry;
}

bool AppendLyric(LyricEntry& entry, const LyricEntry& other)
{
    if (entry.m_bEmpty && other.m_bEmpty)
        return false;
    if (other.m_bEmpty)
        return true;
    if (entry.m_bEmpty) {
        entry = other;
        return true;
    }
    // Line number and drawn width stay those of the first entry, so the width does not cover the
    // joined text. "Hel" with '-' plus "lo" with ' ' gives "Hello" with ' '.
    entry.m_strText += other.m_strText;
    entry.m_chKind = other.m_chKind;
    return true;
}

void WriteLyric(EnfStreamWriter& writer, const LyricEntry& entry)
{
    if (entry.m_bEmpty) {
        writer.WriteU8(1);
        return;
    }
    writer.WriteU8(0);
    writer.WriteU8(static_cast<std::uint8_t>(entry.m_nValue2 & 0xFF));
    writer.WriteU8(static_cast<std::uint8_t>(entry.m_chKind));
    writer.WriteString(entry.m_strText, kEnfEncodingUtf8);
}

void ReadLyric(EnfStreamReader& reader, LyricEntry& entry)
{
    if (reader.ReadU8() == 1) {
        entry.m_bEmpty = true;
        return;
    }
    entry.m_bEmpty = false;
    // The drawn width is not in the record and keeps its former value; LyricLines::Read passes
    // fresh entries, where it is 0.
    entry.m_nValue2 = reader.ReadU8();
    entry.m_chKind = static_cast<char>(reader.ReadU8());
    reader.ReadString(entry.m_strText, kEnfEncodingUtf8);
}

CString LyricMidiText(const LyricEntry& entry)
{
    if (entry.m_strText == "_")
        return CString();
    CString strText = entry.m_strText;
    // The word end goes into the text as a real space: "la" with ' ' becomes "la ", but "la" with
    // '-' stays "la".
    if (entry.m_chKind != '-' && entry.m_chKind != '_')
        strText += entry.m_chKind;
    return strText;
}

// --- LyricLines ---------------------------------------------------------------------

LyricEntry LyricLines::GetLyric(int nLine) const
{
    if (nLine < 0 || nLine >= GetCount())
        return EmptyLyric();
    return m_entries[static_cast<std::size_t>(nLine)];
}

int LyricLines::CountLyrics() const
{
    return static_cast<int>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const LyricEntry& e) { return !e.m_bEmpty; }));
}

bool LyricLines::SetLyric(const LyricEntry& entry, int nLine, bool* pResized)
{
    if (pResized)
        *pResized = false;
    if (nLine < 0 || nLine >= kMaxLyricLines)
        return false;
    bool bGrew = false;
    if (nLine >= GetCount()) {
        if (entry.m_bEmpty)
            return true;
        m_entries.resize(static_cast<std::size_t>(nLine) + 1, EmptyLyric());
        bGrew = true;
    }
    m_entries[static_cast<std::size_t>(nLine)] = entry;
    if (entry.m_bEmpty)
        TrimLyrics();
    if (pResized)
        *pResized = bGrew || entry.m_bEmpty;
    return true;
}

void LyricLines::TrimLyrics()
{
    while (!m_entries.empty() && m_entries.back().m_bEmpty)
        m_entries.pop_back();
}

std::vector<std::pair<int, LyricEntry>> LyricLines::PlanInsertLine(int nLine) const
{
    std::vector<std::pair<int, LyricEntry>> steps;
    if (nLine < 0 || nLine >= kMaxLyricLines || GetCount() >= kMaxLyricLines)
        return steps;
    // With three lines and N = 1 the steps are 3 from old 2, 2 from old 1, then 1 emptied. For N
    // at or past the end only the emptying step remains.
    for (int k = GetCount(); k > nLine; --k) {
        LyricEntry moved = GetLyric(k - 1);
        moved.m_nValue2 = k;
        steps.emplace_back(k, moved);
    }
    steps.emplace_back(nLine, EmptyLyric());
    return steps;
}

std::vector<std::pair<int, LyricEntry>> LyricLines::PlanDeleteLine(int nLine) const
{
    std::vector<std::pair<int, LyricEntry>> steps;
    if (nLine < 0 || nLine >= GetCount())
        return steps;
    const int nLast = GetCount() - 1;
    // With three lines and N = 1 the steps are 2 emptied, then 1 from old 2. The entries are
    // copied from the unchanged list, so emptying the last line first loses nothing.
    for (int k = nLast; k >= nLine; --k) {
        if (k == nLast) {
            steps.emplace_back(k, EmptyLyric());
            continue;
        }
        LyricEntry moved = GetLyric(k + 1);
        moved.m_nValue2 = k;
        steps.emplace_back(k, moved);
    }
    return steps;
}

void LyricLines::Write(EnfStreamWriter& writer) const
{
    const int nCount = std::min(GetCount(), kMaxLyricLines);
    writer.WriteU8(static_cast<std::uint8_t>(nCount));
    for (int i = 0; i < nCount; ++i)
        WriteLyric(writer, m_entries[static_cast<std::size_t>(i)]);
}

void LyricLines::Read(EnfStreamReader& reader, int nCount)
{
    const int nLines = std::clamp(nCount, 0, kMaxLyricLines);
    // Most events have no lyrics: no empty entry is made for them.
    if (nLines == 0) {
        m_entries.clear();
        return;
    }
    m_entries.assign(static_cast<std::size_t>(nLines), EmptyLyric());
    for (LyricEntry& entry : m_entries) {
        // After a stream error the remaining lines stay as the empty entries made above.
        if (reader.HasError())
            break;
        ReadLyric(reader, entry);
    }
}

// --- placement ----------------------------------------------------------------------

LyricMarks PlaceLyricMarks(const LyricEntry& entry, int x, const LyricNeighbour& previous, const LyricNeighbour& next,
                           int rowEnd, const int* pNearestFilledEnd)
{
    LyricMarks marks;
    if (entry.m_bEmpty)
        return marks;
    const int nWidth = entry.m_nValue1;
    // Right limit of the marks: the left edge of the next syllable, or halfway to the row end when
    // no event follows.
    const int h = next.exists ? (next.hasLine ? next.x - next.width / 2 : next.x) : x + (rowEnd - x) / 2;
    int l = previous.exists ? (previous.hasLine ? previous.x + previous.width / 2 : previous.x) : x / 2;
    if (entry.m_strText != "_") {
        marks.text = true;
        const bool bBareHyphenNear = next.exists && ((next.hasLine && next.text == "-") || entry.m_strText == "-");
        if (entry.m_chKind == '-' && !bBareHyphenNear) {
            marks.hyphen = true;
            // Midway between the right edge of the text and the limit: x 100, width 20 and limit
            // 190 give (110 + 190) / 2 = 150.
            marks.hyphenX = ((x + nWidth / 2) + h) / 2;
        }
    } else {
        if (pNearestFilledEnd)
            l = *pNearestFilledEnd;
        marks.fill = true;
        marks.fillFrom = l;
        marks.fillTo = x;
    }
    // With x 100, width 20 and row end 300 the line runs from 110 to 200.
    if (!next.exists && entry.m_chKind == '_') {
        marks.trailingFill = true;
        marks.trailingFrom = x + nWidth / 2;
        marks.trailingTo = h;
    }
    return marks;
}

} // namespace bv
