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
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const DrumTrackStyle& a, const DrumTrackStyle& b) {
        return a.firstMeasure < b.firstMeasure;
    });
}

void DrumTrackStyleList::AddStyle(const CString& name, std::int32_t nFirstMeasure)
{
    DrumTrackStyle style;
    style.name = name;
    style.firstMeasure = nFirstMeasure;
    style.lastMeasure = DrumTrackStyle::kOpenEnd;
    m_entries.push_back(style);
    SortByFirstMeasure();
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
            if (static_cast<std::uint32_t>(front.lastMeasure) >= static_cast<std::uint32_t>(next.firstMeasure) &&
                front.lastMeasure != nCut) {
                front.lastMeasure = nCut;
                bChanged = true;
            }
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
    FillGaps();
}

void DrumTrackStyleList::FillGaps()
{
    if (m_entries.empty()) {
        m_entries.push_back(DrumTrackStyle());
        return;
    }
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
    Clear();
    if (reader.GetVersion() < kCountedRecordVersion) {
        CString name;
        reader.ReadString(name);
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
        if (reader.HasError())
            break;
        // The entry that ends the list so far stops before this one.
        if (!m_entries.empty())
            m_entries.back().lastMeasure = drumstyles::Narrow(std::int64_t(style.firstMeasure) - 1);
        bNamed = bNamed || !style.name.IsEmpty();
        m_entries.push_back(style);
    }
    SortByFirstMeasure();
    Normalize(bNamed);
}

void DrumTrackStyleList::WriteEnf(EnfStreamWriter& writer) const
{
    std::vector<const DrumTrackStyle*> named;
    for (const DrumTrackStyle& style : m_entries) {
        if (!style.name.IsEmpty())
            named.push_back(&style);
    }
    const std::size_t nCount = std::min<std::size_t>(named.size(), 0xFFFF);
    writer.WriteU16(static_cast<std::uint16_t>(nCount));
    for (std::size_t i = 0; i < nCount; ++i) {
        writer.WriteI32(named[i]->firstMeasure);
        writer.WriteI32(named[i]->lastMeasure);
        writer.WriteString(named[i]->name);
    }
}

} // namespace bv
