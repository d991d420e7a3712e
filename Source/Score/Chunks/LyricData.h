// The lyric lines of a vertical event: one entry per verse, each a syllable
// and how it continues (' ' word end, '-' hyphen, '_' extender). The entry
// itself (LyricEntry, shared with the MIDI model) keeps the drawn width in
// m_nValue1 and the line number in m_nValue2.
#pragma once

#include "AfxString.h"
#include "MIDI/MidiTextEvents.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace bv {

class EnfStreamReader;
class EnfStreamWriter;

// Line indices and counts are stored in one byte.
constexpr int kMaxLyricLines = 255;
constexpr int kUndoSetLyric = 44129;

// Text empty, kind ' ', width 0, line 0, empty.
LyricEntry EmptyLyric();
// Width 0, empty when the text is.
LyricEntry MakeLyric(const CString& strText, char chKind, int nLine);
inline int LyricWidth(const LyricEntry& entry) { return entry.m_nValue1; }
inline int LyricLine(const LyricEntry& entry) { return entry.m_nValue2; }

// Appends another entry's syllable: false (nothing changes) when both are
// empty; true otherwise. An empty entry becomes a copy of the other; two
// filled ones join their texts and take the other's kind.
bool AppendLyric(LyricEntry& entry, const LyricEntry& other);

// The record form: the empty flag; for a filled entry the line's low 8 bits,
// the kind and the text (UTF-8). Reading an empty entry sets only its flag.
void WriteLyric(EnfStreamWriter& writer, const LyricEntry& entry);
void ReadLyric(EnfStreamReader& reader, LyricEntry& entry);

// The text of the MIDI lyric event of an entry: the syllable, followed by
// the kind unless it is '-' or '_'; empty for a bare "_".
CString LyricMidiText(const LyricEntry& entry);

class LyricLines
{
public:
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    // A copy, or an empty entry past the end.
    LyricEntry GetLyric(int nLine) const;
    // Lines whose entry is filled.
    int CountLyrics() const;
    // The plain store: grows for a filled entry past the end, trims after an
    // empty one. False (nothing stored) for a line outside 0-254. bResized
    // comes back true when the count changed or the entry was empty.
    bool SetLyric(const LyricEntry& entry, int nLine, bool* pResized = nullptr);
    // Drops the trailing empty entries.
    void TrimLyrics();
    void Clear() { m_entries.clear(); }
    const std::vector<LyricEntry>& GetEntries() const { return m_entries; }
    std::vector<LyricEntry>& Entries() { return m_entries; }

    // The stores that insert an empty line at N (each a separate undo step):
    // lines from the last down to N + 1 take the entry above, then line N is
    // emptied. None when N is 255 or more or there are already 255 lines.
    std::vector<std::pair<int, LyricEntry>> PlanInsertLine(int nLine) const;
    // The stores that delete line N: from the last line down to N, the last
    // is emptied and every other takes the former entry of the next line.
    // None when N lies past the end.
    std::vector<std::pair<int, LyricEntry>> PlanDeleteLine(int nLine) const;

    // The count byte, then the entries.
    void Write(EnfStreamWriter& writer) const;
    void Read(EnfStreamReader& reader, int nCount);

private:
    std::vector<LyricEntry> m_entries;
};

// Where the marks of one lyric line of an event go (page x values).
struct LyricNeighbour
{
    bool exists = false;
    int x = 0;
    // The neighbour's entry of the line; none when it has no such line.
    bool hasLine = false;
    int width = 0;
    CString text;
};

struct LyricMarks
{
    bool text = false;
    bool hyphen = false;
    int hyphenX = 0;
    // The extender of a continuation syllable, and the one after the last
    // syllable of a row.
    bool fill = false;
    int fillFrom = 0;
    int fillTo = 0;
    bool trailingFill = false;
    int trailingFrom = 0;
    int trailingTo = 0;
};

// x: the event's x; rowEnd: the end of the row. nearestFilledEnd: for a
// continuation syllable, the x plus half width of the nearest earlier
// filled syllable of the line when it stands in the same row, else unset.
LyricMarks PlaceLyricMarks(const LyricEntry& entry, int x, const LyricNeighbour& previous, const LyricNeighbour& next,
                           int rowEnd, const int* pNearestFilledEnd);

} // namespace bv
