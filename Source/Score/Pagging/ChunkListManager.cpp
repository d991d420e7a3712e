/*
 * Filters a chunk list down to the kinds one manager takes, narrows it to a staff or an event,
 * sorts it in score order and reports its position extremes. Collect asks the subclass's Takes
 * about each chunk, and the later steps rework the same m_chunks list, so they act only on what
 * was collected before. Ordering and event lookups go through EventOf, which leads from a duration
 * or note to its vertical event. The list holds plain pointers and deletes no chunk, so the chunks
 * must outlive its use.
 */
#include "ChunkListManager.h"

#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/System.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace bv {

namespace {

bool HasTag(const CChunk* pChunk, const char* pszTag)
{
    // Null gives false, so Takes turns down null entries of a selection.
    return pChunk && pChunk->GetTag() == EnfTag(pszTag);
}

// The measure a listed chunk counts in: the event's for durations and notes.
CMeasure* MeasureOf(const CChunk* pChunk)
{
    if (CVerticalEventChunk* pEvent = CChunkListManager::EventOf(pChunk))
        return pEvent->GetMeasure();
    // Reached only for chunks without an event; one that is no measure chunk either has no
    // measure.
    auto* pMeasureChunk = dynamic_cast<const CMeasureChunk*>(pChunk);
    return pMeasureChunk ? pMeasureChunk->GetMeasure() : nullptr;
}

} // namespace

CVerticalEventChunk* CChunkListManager::EventOf(const CChunk* pChunk)
{
    if (!pChunk)
        return nullptr;
    if (auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(pChunk))
        return const_cast<CVerticalEventChunk*>(pEvent);
    if (auto* pDuration = dynamic_cast<const CDurationChunk*>(pChunk))
        return pDuration->GetVerticalEvent();
    if (auto* pNote = dynamic_cast<const CNoteBaseChunk*>(pChunk)) {
        // A note knows its event only through its stem, so a note without a stem has none.
        CDurationChunk* pStem = pNote->GetStem();
        return pStem ? pStem->GetVerticalEvent() : nullptr;
    }
    return nullptr;
}

// Bar 2 and time 480 give 2 * 4294967296 + 480 = 8589935072, so the bar decides first as long as
// times stay from 0 to below 2^32. A chunk without a bar counts as bar -1 and sorts before bar 0;
// one without an event counts as time 0 of its bar.
std::int64_t CChunkListManager::TimeKey(const CChunk* pChunk)
{
    const CMeasure* pMeasure = MeasureOf(pChunk);
    const CSystem* pBar = pMeasure ? pMeasure->GetSystem() : nullptr;
    const std::int64_t nBar = pBar ? pBar->GetIndex() : -1;
    const CVerticalEventChunk* pEvent = EventOf(pChunk);
    const std::int64_t nTime = pEvent ? pEvent->GetPosition() : 0;
    return (nBar << 32) + nTime;
}

int CChunkListManager::Collect(const std::list<CChunk*>& chunks)
{
    // Adds to what is already listed and does not look for duplicates; n counts this call only.
    int n = 0;
    for (CChunk* pChunk : chunks) {
        if (Takes(pChunk)) {
            m_chunks.push_back(pChunk);
            ++n;
        }
    }
    return n;
}

int CChunkListManager::KeepStaff(const CStaff* pStaff)
{
    const std::list<CChunk*> copy = std::move(m_chunks);
    // A moved-from list has no guaranteed content, so it is emptied before being refilled.
    m_chunks.clear();
    for (CChunk* pChunk : copy) {
        const CMeasure* pMeasure = MeasureOf(pChunk);
        // Chunks without a measure are dropped, whatever the staff.
        if (pMeasure && pMeasure->GetStaff() == pStaff)
            m_chunks.push_back(pChunk);
    }
    return GetCount();
}

void CChunkListManager::SortByTime()
{
    // std::stable_sort needs random access, which std::list lacks, hence the detour through a
    // vector. Chunks with equal keys, such as stems at one event, keep their collected order.
    std::vector<CChunk*> sorted(m_chunks.begin(), m_chunks.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CChunk* a, const CChunk* b) { return TimeKey(a) < TimeKey(b); });
    m_chunks.assign(sorted.begin(), sorted.end());
}

bool CDurationChunkListManager::Takes(const CChunk* pChunk) const
{
    return HasTag(pChunk, "stem") || HasTag(pChunk, "rest") || HasTag(pChunk, "tstm");
}

bool CStemListManager::Takes(const CChunk* pChunk) const
{
    return HasTag(pChunk, "stem");
}

std::int32_t CStemListManager::LowestPosition() const
{
    // INT_MAX also comes back when no listed chunk has an event, so check for it before
    // calculating with the result.
    std::int32_t n = INT_MAX;
    for (const CChunk* pChunk : m_chunks) {
        if (const CVerticalEventChunk* pEvent = EventOf(pChunk))
            n = std::min(n, pEvent->GetLowestPosition());
    }
    return n;
}

std::int32_t CStemListManager::HighestPosition() const
{
    std::int32_t n = 0;
    for (const CChunk* pChunk : m_chunks) {
        if (const CVerticalEventChunk* pEvent = EventOf(pChunk))
            n = std::max(n, pEvent->GetHighestPosition());
    }
    return n;
}

bool CNoteChunkListManager::Takes(const CChunk* pChunk) const
{
    // Both the tag and the class must match, because SortByTime and PositionRange cast the listed
    // chunks to CNoteChunk without a check.
    return HasTag(pChunk, "note") && dynamic_cast<const CNoteChunk*>(pChunk) != nullptr;
}

void CNoteChunkListManager::SortByTime()
{
    std::vector<CChunk*> sorted(m_chunks.begin(), m_chunks.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const CChunk* a, const CChunk* b) {
        const std::int64_t ka = TimeKey(a);
        const std::int64_t kb = TimeKey(b);
        if (ka != kb)
            return ka < kb;
        return static_cast<const CNoteChunk*>(a)->GetPosition() < static_cast<const CNoteChunk*>(b)->GetPosition();
    });
    m_chunks.assign(sorted.begin(), sorted.end());
}

int CNoteChunkListManager::KeepEvent(const CVerticalEventChunk* pEvent)
{
    // With a null event this keeps exactly the notes that have no event.
    m_chunks.remove_if([pEvent](const CChunk* pChunk) { return EventOf(pChunk) != pEvent; });
    return GetCount();
}

void CNoteChunkListManager::PositionRange(std::int32_t& nLowest, std::int32_t& nHighest) const
{
    // An empty list leaves lowest above highest (INT_MAX and 0), which tells it from a real range.
    nLowest = INT_MAX;
    nHighest = 0;
    for (const CChunk* pChunk : m_chunks) {
        const auto p = static_cast<std::int32_t>(static_cast<const CNoteChunk*>(pChunk)->GetPosition());
        nLowest = std::min(nLowest, p);
        nHighest = std::max(nHighest, p);
    }
}

bool CVeListManager::Takes(const CChunk* pChunk) const
{
    // The class test backs the unchecked casts in LowestPosition and HighestPosition.
    return HasTag(pChunk, "vert") && dynamic_cast<const CVerticalEventChunk*>(pChunk) != nullptr;
}

std::int32_t CVeListManager::LowestPosition() const
{
    std::int32_t n = INT_MAX;
    for (const CChunk* pChunk : m_chunks)
        n = std::min(n, static_cast<const CVerticalEventChunk*>(pChunk)->GetLowestPosition());
    return n;
}

std::int32_t CVeListManager::HighestPosition() const
{
    std::int32_t n = 0;
    for (const CChunk* pChunk : m_chunks)
        n = std::max(n, static_cast<const CVerticalEventChunk*>(pChunk)->GetHighestPosition());
    return n;
}

} // namespace bv
