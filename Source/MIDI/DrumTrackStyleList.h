// DrumTrackStyleList: a score's automatic drum-track definition, a list of
// drum-pattern styles each applied to a range of measures. The list always
// covers measure 0 to the open end without gaps or overlaps once
// normalised; ranges without a style carry an empty name. Kept in the score
// header of ENF files.
#pragma once

#include "AfxString.h"

#include <cstdint>
#include <vector>

namespace bv {

class EnfStreamReader;
class EnfStreamWriter;

// One entry: a style name (empty for a silent range) over 0-based measures.
struct DrumTrackStyle
{
    static constexpr std::int32_t kOpenEnd = 0x7FFFFFFF;

    CString name;
    std::int32_t firstMeasure = 0;
    std::int32_t lastMeasure = kOpenEnd;

    bool operator==(const DrumTrackStyle& other) const
    {
        return name == other.name && firstMeasure == other.firstMeasure && lastMeasure == other.lastMeasure;
    }
};

class DrumTrackStyleList
{
public:
    // From this ENF version on the record holds a counted list.
    static constexpr std::uint16_t kCountedRecordVersion = 296;

    // No entries.
    DrumTrackStyleList() = default;

    // Inserts a style from the first measure to the open end (an empty name
    // a silent range): the entry before it is cut at the measure, everything
    // behind it is replaced.
    void AddStyle(const CString& name, std::int32_t nFirstMeasure);
    // Appends a copy without normalising.
    void PushBack(const DrumTrackStyle& style) { m_entries.push_back(style); }
    // Cuts overlaps, merges equal neighbours, drops empty ranges (and, when
    // asked, the unnamed entries first), then fills the gaps.
    void Normalize(bool bDropUnnamed);
    // Unnamed entries where the list leaves measures uncovered.
    void FillGaps();
    // One silent entry from 0 to the open end.
    void Clear();

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const DrumTrackStyle& GetEntry(int nIndex) const { return m_entries.at(static_cast<std::size_t>(nIndex)); }
    const std::vector<DrumTrackStyle>& GetEntries() const { return m_entries; }
    // Some entry names a style.
    bool HasNamedStyle() const;

    // The record inside the score header: the named entries only.
    void ReadEnf(EnfStreamReader& reader);
    void WriteEnf(EnfStreamWriter& writer) const;

    bool operator==(const DrumTrackStyleList& other) const { return m_entries == other.m_entries; }

private:
    void SortByFirstMeasure();

    std::vector<DrumTrackStyle> m_entries;
};

} // namespace bv
