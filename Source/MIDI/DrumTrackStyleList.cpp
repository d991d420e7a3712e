/*
 * Maintains the sequence of styles laid over a score's measures and its record in the score
 * stream. Edits follow one path: change the entries, sort them by first measure, then call
 * Normalize, which cuts, merges and drops entries until a pass changes nothing and lets FillGaps
 * put silent entries where no style is left. Both steps count on the sorted order. The selection
 * m_nCurrent and the walking cursor m_nCursor are separate plain indices into the same vector, so
 * they name positions and do not follow an entry that moves.
 */
#include "MIDI/DrumTrackStyleList.h"

#include "Score/Model/EnfStream.h"

#include <algorithm>

namespace bv {

namespace drumstyles {

// Measure arithmetic of the list runs in 64 bits and is stored back in 32,
// so the open end plus one and the first measure minus one do not overflow.
std::int32_t Narrow(std::int64_t nValue)
{
    return static_cast<std::int32_t>(nValue);
}

} // namespace drumstyles

void DrumTrackStyleList::SortByFirstMeasure()
{
    // The sort is stable, so an entry appended with the same first measure as another lands behind
    // it; Normalize then cuts the older one to nothing and drops it.
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const DrumTrackStyle& a, const DrumTrackStyle& b) {
        return a.firstMeasure < b.firstMeasure;
    });
}

void DrumTrackStyleList::AddStyle(const CString& name, std::int32_t nFirstMeasure)
{
    DrumTrackStyle style;
    style.SetName(name);
    style.Load(true);
    style.firstMeasure = nFirstMeasure;
    style.lastMeasure = DrumTrackStyle::kOpenEnd;
    m_entries.push_back(style);
    SortByFirstMeasure();
    // A named style has silent ranges dropped first, so they cannot end it: added at 6 to a list
    // with A on 4 to 7 and silence from 8, it shortens A to 4 to 5 and runs to the open end. A
    // silent entry must survive the first pass to cut the one before it.
    Normalize(!name.IsEmpty());
}

void DrumTrackStyleList::Normalize(bool bDropUnnamed)
{
    bool bDrop = bDropUnnamed;
    bool bChanged = true;
    while (bChanged) {
        bChanged = false;
        if (bDrop) {
            const auto end = std::remove_if(m_entries.begin(), m_entries.end(),
                                            [](const DrumTrackStyle& style) { return style.name.IsEmpty(); });
            if (end != m_entries.end()) {
                m_entries.erase(end, m_entries.end());
                bChanged = true;
            }
        }
        for (std::size_t i = 0; i + 1 < m_entries.size(); ++i) {
            DrumTrackStyle& front = m_entries[i];
            DrumTrackStyle& next = m_entries[i + 1];
            // Only a real change counts: a range ending at -1 before one from 0
            // (negative measures of a damaged file) kept the loop going.
            const std::int32_t nCut = drumstyles::Narrow(std::int64_t(next.firstMeasure) - 1);
            // Compared as unsigned, a negative last measure counts as beyond any first measure
            // from 0 up, so it is replaced too.
            if (static_cast<std::uint32_t>(front.lastMeasure) >= static_cast<std::uint32_t>(next.firstMeasure) &&
                front.lastMeasure != nCut) {
                front.lastMeasure = nCut;
                bChanged = true;
            }
            // The later entry takes over the whole range, so a run of equal names folds in one
            // pass: A on 0 to 3 and A on 4 to 7 become an empty 0 to -1, dropped below, and 0 to
            // 7.
            if (front.name == next.name && std::int64_t(front.lastMeasure) + 1 == next.firstMeasure) {
                next.firstMeasure = front.firstMeasure;
                front.lastMeasure = drumstyles::Narrow(std::int64_t(front.firstMeasure) - 1);
                bChanged = true;
            }
        }
        const auto end = std::remove_if(m_entries.begin(), m_entries.end(), [](const DrumTrackStyle& style) {
            return style.lastMeasure < style.firstMeasure;
        });
        if (end != m_entries.end()) {
            m_entries.erase(end, m_entries.end());
            bChanged = true;
        }
        // Every pass after the first drops the unnamed entries.
        bDrop = true;
    }
    // Comes after the loop, whose later passes would drop the silent entries again.
    FillGaps();
    m_nCurrent = std::min(m_nCurrent, GetCount() - 1);
}

void DrumTrackStyleList::FillGaps()
{
    if (m_entries.empty()) {
        m_entries.push_back(DrumTrackStyle());
        return;
    }
    // Gaps are collected apart so the list does not change while it is walked. Entries on 4 to 7
    // and from 12 to the open end give gaps 0 to 3 and 8 to 11.
    std::vector<DrumTrackStyle> gaps;
    auto addGap = [&gaps](std::int64_t nFirst, std::int64_t nLast) {
        DrumTrackStyle gap;
        gap.firstMeasure = drumstyles::Narrow(nFirst);
        gap.lastMeasure = drumstyles::Narrow(nLast);
        gaps.push_back(gap);
    };
    if (m_entries.front().firstMeasure != 0)
        addGap(0, std::int64_t(m_entries.front().firstMeasure) - 1);
    for (std::size_t i = 0; i + 1 < m_entries.size(); ++i) {
        const std::int64_t nAfter = std::int64_t(m_entries[i].lastMeasure) + 1;
        if (nAfter != m_entries[i + 1].firstMeasure)
            addGap(nAfter, std::int64_t(m_entries[i + 1].firstMeasure) - 1);
    }
    if (m_entries.back().lastMeasure != DrumTrackStyle::kOpenEnd)
        addGap(std::int64_t(m_entries.back().lastMeasure) + 1, DrumTrackStyle::kOpenEnd);
    if (gaps.empty())
        return;
    m_entries.insert(m_entries.end(), gaps.begin(), gaps.end());
    SortByFirstMeasure();
}

void DrumTrackStyleList::Clear()
{
    m_entries.clear();
    Normalize(false);
}

bool DrumTrackStyleList::HasNamedStyle() const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [](const DrumTrackStyle& style) { return !style.name.IsEmpty(); });
}

void DrumTrackStyleList::ReadEnf(EnfStreamReader& reader)
{
    // Leaves one silent entry, which the first style read then cuts: a style from 4 leaves silence
    // on 0 to 3, one from 0 leaves an empty range that Normalize drops.
    Clear();
    if (reader.GetVersion() < kCountedRecordVersion) {
        CString name;
        reader.ReadString(name);
        // The older record is a single name. Its style starts at index 1, the second measure, and
        // FillGaps keeps measure 0 silent.
        if (!reader.HasError() && !name.IsEmpty())
            AddStyle(name, 1);
        return;
    }
    const int nCount = reader.ReadU16();
    bool bNamed = false;
    for (int i = 0; i < nCount && !reader.HasError(); ++i) {
        DrumTrackStyle style;
        style.firstMeasure = reader.ReadI32();
        style.lastMeasure = reader.ReadI32();
        reader.ReadString(style.name);
        // An entry broken off by a read error is discarded; those before it are kept and
        // normalised.
        if (reader.HasError())
            break;
        // A name that is no plain file name is never looked up.
        if (!style.name.IsEmpty() && !CDrumData::IsValidStyleName(style.name))
            continue;
        style.Load(true);
        // The entry that ends the list so far stops before this one.
        if (!m_entries.empty())
            m_entries.back().lastMeasure = drumstyles::Narrow(std::int64_t(style.firstMeasure) - 1);
        bNamed = bNamed || !style.name.IsEmpty();
        m_entries.push_back(style);
    }
    SortByFirstMeasure();
    Normalize(bNamed);
}

void DrumTrackStyleList::SelectEntry(int nIndex)
{
    if (nIndex < 0 || m_entries.empty())
        m_nCurrent = -1;
    else
        m_nCurrent = std::min(nIndex, GetCount() - 1);
}

CDrumData* DrumTrackStyleList::GetCurrentEntry()
{
    // The pointer goes into m_entries and holds only until entries are added, sorted or dropped.
    return m_nCurrent >= 0 && m_nCurrent < GetCount() ? &m_entries[static_cast<std::size_t>(m_nCurrent)] : nullptr;
}

CDrumData* DrumTrackStyleList::GetNextEntryStyle()
{
    return m_nCurrent >= 0 && m_nCurrent + 1 < GetCount() ? &m_entries[static_cast<std::size_t>(m_nCurrent) + 1]
                                                          : nullptr;
}

void DrumTrackStyleList::RemoveCurrentStyle()
{
    CDrumData* pCurrent = GetCurrentEntry();
    if (!pCurrent)
        return;
    // Must precede Normalize, which would otherwise fill the same silence in again: with A on 0 to
    // 3 and silence from 4 selected, A becomes open-ended. A named entry only turns silent, as its
    // range outlives Clear.
    if (pCurrent->name.IsEmpty() && pCurrent->lastMeasure == DrumTrackStyle::kOpenEnd && m_nCurrent > 0)
        m_entries[static_cast<std::size_t>(m_nCurrent) - 1].lastMeasure = DrumTrackStyle::kOpenEnd;
    pCurrent->Clear();
    Normalize(true);
    SelectEntry(m_nCurrent);
}

bool DrumTrackStyleList::SwapCurrentWith(int nOther)
{
    // With nothing selected, SwapWithNext passes index 0, which can be valid; the test of
    // m_nCurrent is what refuses the swap.
    if (m_nCurrent < 0 || m_nCurrent >= GetCount() || nOther < 0 || nOther >= GetCount())
        return false;
    DrumTrackStyle& current = m_entries[static_cast<std::size_t>(m_nCurrent)];
    DrumTrackStyle& other = m_entries[static_cast<std::size_t>(nOther)];
    std::swap(current.firstMeasure, other.firstMeasure);
    std::swap(current.lastMeasure, other.lastMeasure);
    SortByFirstMeasure();
    // Equal names can meet after the trade: moving B behind the last A in A, B, A puts both A
    // entries side by side, and they merge.
    Normalize(false);
    SelectEntry(m_nCurrent);
    return true;
}

bool DrumTrackStyleList::SwapWithNext()
{
    return SwapCurrentWith(m_nCurrent + 1);
}

bool DrumTrackStyleList::SwapWithPrevious()
{
    return m_nCurrent > 0 && SwapCurrentWith(m_nCurrent - 1);
}

int DrumTrackStyleList::GetCurrentBeginLimit() const
{
    if (m_nCurrent < 2 || m_nCurrent >= GetCount())
        return 0;
    // The list's first entry is never examined.
    for (int i = m_nCurrent - 1; i >= 1; --i) {
        const DrumTrackStyle& entry = m_entries[static_cast<std::size_t>(i)];
        // One past the start of the nearest named entry leaves that entry a single measure: if it
        // starts at 4, the limit is 5.
        if (!entry.name.IsEmpty())
            return entry.firstMeasure + 1;
    }
    return 0;
}

int DrumTrackStyleList::GetCurrentEndLimit() const
{
    constexpr int kLastEditableMeasure = 998;
    if (m_nCurrent < 0 || m_nCurrent >= GetCount())
        return kLastEditableMeasure;
    const DrumTrackStyle& current = m_entries[static_cast<std::size_t>(m_nCurrent)];
    if (current.lastMeasure == DrumTrackStyle::kOpenEnd)
        return kLastEditableMeasure;
    for (int i = m_nCurrent + 1; i < GetCount(); ++i) {
        const DrumTrackStyle& entry = m_entries[static_cast<std::size_t>(i)];
        if (entry.lastMeasure == DrumTrackStyle::kOpenEnd)
            return kLastEditableMeasure;
        // Leaves the following style its last measure: one on 4 to 7 gives a limit of 6.
        if (!entry.name.IsEmpty())
            return entry.lastMeasure - 1;
    }
    return current.lastMeasure;
}

CDrumData* DrumTrackStyleList::NextEntry()
{
    if (m_nCursor >= m_entries.size())
        return nullptr;
    return &m_entries[m_nCursor++];
}

void DrumTrackStyleList::FindEntryForMeasure(int nMeasure)
{
    m_nCursor = 0;
    // Both ends of a range count as covered. The cursor stays on the match, so the next NextEntry
    // returns that entry.
    while (m_nCursor < m_entries.size() &&
           !(m_entries[m_nCursor].firstMeasure <= nMeasure && m_entries[m_nCursor].lastMeasure >= nMeasure))
        ++m_nCursor;
}

bool DrumTrackStyleList::LoadStylesIfNeeded()
{
    for (DrumTrackStyle& entry : m_entries) {
        // Load leaves the measure range alone, so an entry is refilled in place. Its result is not
        // needed, as HasEvents decides whether the search goes on.
        if (!entry.name.IsEmpty() && !entry.HasEvents())
            entry.Load(true);
        if (entry.HasEvents())
            return true;
    }
    return false;
}

std::vector<CString> DrumTrackStyleList::FormatLabels() const
{
    std::vector<CString> labels;
    for (const DrumTrackStyle& entry : m_entries)
        labels.push_back(entry.FormatLabel());
    return labels;
}

void DrumTrackStyleList::WriteEnf(EnfStreamWriter& writer) const
{
    std::vector<const DrumTrackStyle*> named;
    for (const DrumTrackStyle& style : m_entries) {
        if (!style.name.IsEmpty())
            named.push_back(&style);
    }
    // The count precedes the entries and has 16 bits, so no more than 65535 are written. The field
    // order below must match ReadEnf.
    const std::size_t nCount = std::min<std::size_t>(named.size(), 0xFFFF);
    writer.WriteU16(static_cast<std::uint16_t>(nCount));
    for (std::size_t i = 0; i < nCount; ++i) {
        writer.WriteI32(named[i]->firstMeasure);
        writer.WriteI32(named[i]->lastMeasure);
        writer.WriteString(named[i]->name);
    }
}

} // namespace bv
