// The whole-part operations that route a call to every staff or bar, and
// the alignment of chunk values.
#include "Score/Model/SystemManager.h"

#include "MIDI/MidiEventLinks.h"
#include "Score/Chunks/Chunk.h"
#include "Score/Model/ChunkValueSeam.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"

#include <algorithm>

namespace bv {

void CSystemManager::RefreshStaves()
{
    for (CStaff* pStaff : m_staves) {
        if (!pStaff)
            continue;
        pStaff->UpdateKeySignaturesAndClefs();
    }
}

void CSystemManager::UpdateAllSystems()
{
    for (CSystem* pBar : m_bars) {
        if (pBar)
            pBar->UpdateLayout();
    }
}

// Walks the bars in order, so the start tempo written to bar b + 1 is what the next round falls
// back on. With a change to 90 in bar 0 and none in bar 1, bar 1 and bar 2 both start at 90.
void CSystemManager::PropagateTempo()
{
    const std::uint32_t tags[] = {EnfTag("temk"), EnfTag("temr"), EnfTag("temp")};
    // Written as b + 1 < size() because size() - 1 would wrap around to a huge unsigned number for
    // an empty list.
    for (std::size_t b = 0; b + 1 < m_bars.size(); ++b) {
        CSystem* pBar = m_bars[b];
        if (!pBar)
            continue;
        const ITempoChange* pLast = nullptr;
        std::int32_t nLastPosition = 0;
        for (int s = 0; s < pBar->GetMeasureCount(); ++s) {
            const CMeasure* pMeasure = pBar->GetMeasure(s);
            if (!pMeasure)
                continue;
            for (const CMeasureChunk* pChunk : pMeasure->GetChunks()) {
                if (std::find(std::begin(tags), std::end(tags), pChunk->GetTag()) == std::end(tags))
                    continue;
                const auto* pTempo = dynamic_cast<const ITempoChange*>(pChunk);
                // The first tempo found is taken whatever its position. After that only a strictly
                // later one replaces it, so at equal positions the chunk of the lower measure
                // index stays.
                if (pTempo && (!pLast || pChunk->GetPosition() > nLastPosition)) {
                    pLast = pTempo;
                    nLastPosition = pChunk->GetPosition();
                }
            }
        }
        if (CSystem* pNext = m_bars[b + 1])
            pNext->SetStartTempo(pLast ? pLast->GetTempo() : pBar->GetStartTempo());
    }
}

void CSystemManager::RemoveRedundantClefs(EditTransaction* pTransaction, IScoreProgress* pProgress)
{
    // One step per entry of m_staves. The step is made for null entries too, so the steps add up
    // to the range.
    if (pProgress)
        pProgress->BeginSubRange(GetStaffCount());
    for (CStaff* pStaff : m_staves) {
        if (pStaff)
            pStaff->SuspendClefUpdates(pTransaction);
        if (pProgress)
            pProgress->Step(1);
    }
    if (pProgress)
        pProgress->EndSubRange();
}

void CSystemManager::CopyFirstShownLayout(EditTransaction* pTransaction)
{
    for (CStaff* pStaff : m_staves) {
        if (pStaff)
            pStaff->FillLeadingMeasureLayout(pTransaction);
    }
}

void CSystemManager::RemapTexts(EditTransaction* pTransaction, const std::map<std::int32_t, std::int32_t>& styleMap)
{
    if (styleMap.empty())
        return;
    for (CSystem* pBar : m_bars) {
        if (pBar)
            pBar->ReplaceTextStyles(pTransaction, styleMap);
    }
}

namespace wholepartcalls {

// Returns a reference to the pointer so that SetChunkValueServices can assign through it. The
// pointer is null until a service has been set.
IChunkValueServices*& ValueServices()
{
    static IChunkValueServices* pServices = nullptr;
    return pServices;
}

// The smallest value of the chunks of the tag (the selected ones with
// bSelectedOnly) over every staff; false when there is none.
bool SmallestValue(const std::vector<CStaff*>& staves, std::uint32_t tag, bool bSelectedOnly, std::int32_t& nSmallest)
{
    // INT32_MAX doubles as the mark for nothing found, so it has to stay above every real chunk
    // value.
    nSmallest = INT32_MAX;
    for (const CStaff* pStaff : staves) {
        if (pStaff)
            nSmallest = std::min(nSmallest, pStaff->GetMinimum(tag, bSelectedOnly));
    }
    return nSmallest != INT32_MAX;
}

void SetValues(EditTransaction* pTransaction, const std::vector<CStaff*>& staves, std::uint32_t tag,
               bool bSelectedOnly, std::int32_t nValue)
{
    // Walks a copy, since the argument is the manager's own staff list and an edit could change it
    // during the loop.
    for (CStaff* pStaff : std::vector<CStaff*>(staves)) {
        if (pStaff)
            pStaff->SetChunkProperty(pTransaction, tag, bSelectedOnly, nValue);
    }
}

} // namespace wholepartcalls

// Hands back the previous service so that a caller can put it back later. Neither the old nor the
// new one is deleted here.
IChunkValueServices* SetChunkValueServices(IChunkValueServices* pServices)
{
    IChunkValueServices* pOld = wholepartcalls::ValueServices();
    wholepartcalls::ValueServices() = pServices;
    return pOld;
}

IChunkValueServices* GetChunkValueServices()
{
    return wholepartcalls::ValueServices();
}

// One flag serves both the search and the writing. With values 40, 25 and 60 in the chosen chunks,
// all three are set to 25.
bool CSystemManager::AlignChunks(EditTransaction* pTransaction, std::uint32_t tag, bool bSelectedOnly)
{
    if (!GetChunkValueServices())
        return false;
    std::int32_t nValue = 0;
    if (!wholepartcalls::SmallestValue(m_staves, tag, bSelectedOnly, nValue))
        return false;
    wholepartcalls::SetValues(pTransaction, m_staves, tag, bSelectedOnly, nValue);
    return true;
}

// Searches the selected chunks only but writes to all chunks of the tag. With selected values 30
// and 50 and an unselected 10, the minimum is 30 and the 10 becomes 30 as well.
bool CSystemManager::AlignToSelected(EditTransaction* pTransaction, std::uint32_t tag)
{
    std::int32_t nValue = 0;
    if (!GetChunkValueServices() || !wholepartcalls::SmallestValue(m_staves, tag, true, nValue))
        return false;
    wholepartcalls::SetValues(pTransaction, m_staves, tag, false, nValue);
    return true;
}

} // namespace bv
