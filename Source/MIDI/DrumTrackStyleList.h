// DrumTrackStyleList: a score's automatic drum-track definition, a list of
// drum-pattern styles each applied to a range of measures. The list always
// covers measure 0 to the open end without gaps or overlaps once
// normalised; ranges without a style carry an empty name. Kept in the score
// header of ENF files.
#pragma once

#include "AfxString.h"
#include "MIDI/DrumData.h"

#include <cstdint>
#include <vector>

namespace bv {

class CMidiSystem;
class CMidiTrack;
class EnfStreamReader;
class EnfStreamWriter;

// One entry: a style (empty name for a silent range) with its loaded
// events over 0-based measures.
using DrumTrackStyle = CDrumData;

class DrumTrackStyleList
{
public:
    // From this ENF version on the record holds a counted list.
    static constexpr std::uint16_t kCountedRecordVersion = 296;

    // No entries.
    DrumTrackStyleList() = default;

    // Inserts a style, loaded with its events, from the first measure to the open end (an empty name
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

    // The entry chosen in the dialog: -1 none, else the k-th entry (the
    // last one for a larger k).
    void SelectEntry(int nIndex);
    int GetCurrentIndex() const { return m_nCurrent; }
    CDrumData* GetCurrentEntry();
    bool IsCurrentFirst() const { return m_nCurrent == 0; }
    bool IsCurrentLastOrNone() const { return m_nCurrent < 0 || m_nCurrent + 1 >= GetCount(); }
    // The style of the entry after the current one; null for none.
    CDrumData* GetNextEntryStyle();
    // Silences the current entry; an unnamed open-ended one hands the open
    // end to the entry in front of it.
    void RemoveCurrentStyle();
    // The current entry and its neighbour trade ranges; false without one.
    bool SwapWithNext();
    bool SwapWithPrevious();
    // Bounds for moving the current entry's first and last measure.
    int GetCurrentBeginLimit() const;
    int GetCurrentEndLimit() const;

    // Walking the entries: NextEntry returns the entry at the cursor (null
    // at the end) and moves on; FindEntryForMeasure puts the cursor on the
    // entry covering the measure (at the end for none).
    void Rewind() { m_nCursor = 0; }
    CDrumData* NextEntry();
    void FindEntryForMeasure(int nMeasure);
    // Loads the named entries without events up to the first entry with
    // events; false when none has any.
    bool LoadStylesIfNeeded();
    // Entry for entry, as the dialog lists them.
    std::vector<CString> FormatLabels() const;

    // The record inside the score header: the named entries only.
    void ReadEnf(EnfStreamReader& reader);
    void WriteEnf(EnfStreamWriter& writer) const;

    bool operator==(const DrumTrackStyleList& other) const { return m_entries == other.m_entries; }

private:
    void SortByFirstMeasure();
    bool SwapCurrentWith(int nOther);

    std::vector<DrumTrackStyle> m_entries;
    std::size_t m_nCursor = 0;
    int m_nCurrent = -1;
};

// Refills an automatic drum track from the system's measure on: each
// measure from the style covering it; nothing when no entry covers the
// system's index.
void FillDrumTrackFromList(CMidiTrack* pTrack, CMidiSystem* pSystem, DrumTrackStyleList& list);

} // namespace bv
