// Lookups of vertical events and MIDI elements in a measure and along a staff.
#include "Score/Model/Measure.h"

#include "MIDI/MidiTrackEvent.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/MidiChunks.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Staff.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace measurelookups {

const std::uint32_t kTagVert = EnfTag("vert");

} // namespace measurelookups

CMeasureChunk* CMeasure::FindMidiChunk(const CMeasureChunk* pAfter, std::uint32_t tag, int nChannel) const
{
    for (CMeasureChunk* pChunk = FindChunkAfter(pAfter, tag); pChunk; pChunk = FindChunkAfter(pChunk, tag)) {
        if (!dynamic_cast<CMidiChunk*>(pChunk))
            continue;
        if (nChannel == -1)
            return pChunk;
        auto* pEvent = dynamic_cast<CMidiEvent*>(pChunk->GetMidiPartner());
        if (pEvent && pEvent->GetChannel() == nChannel)
            return pChunk;
    }
    return nullptr;
}

CMeasureChunk* CMeasure::FindVerticalEventNear(std::int32_t nPosition, int nDirection) const
{
    CMeasureChunk* pBest = nullptr;
    std::int64_t nBest = 0;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (pChunk->GetTag() != measurelookups::kTagVert)
            continue;
        const std::int32_t nAt = pChunk->GetPosition();
        if (nDirection < 0 && nAt > nPosition)
            break;
        if (nDirection > 0 && nAt < nPosition)
            continue;
        const std::int64_t nDistance = std::llabs(static_cast<std::int64_t>(nAt) - nPosition);
        if (pBest && nDistance > nBest)
            break;
        if (!pBest || nDistance < nBest) {
            pBest = pChunk;
            nBest = nDistance;
        }
    }
    return pBest;
}

CMeasureChunk* CMeasure::FindNextVerticalEvent(const CMeasureChunk* pChunk) const
{
    return FindChunkAfter(pChunk, measurelookups::kTagVert);
}

bool CMeasure::HasSelectedContent(std::uint32_t tag) const
{
    for (const CMeasureChunk* pChunk : m_chunks) {
        if (pChunk->GetTag() == measurelookups::kTagVert) {
            if (pChunk->IsSelectedOfKind(tag))
                return true;
        } else if ((tag == 0 || pChunk->GetTag() == tag) && pChunk->IsSelected()) {
            return true;
        }
    }
    return m_pKeySignature && m_pKeySignature->IsSelected() && (tag == 0 || tag == EnfTag("kysg"));
}

CMeasureChunk* CStaff::FindNextVerticalEvent(const CMeasureChunk* pEvent) const
{
    return FindNextChunk(pEvent, measurelookups::kTagVert);
}

CMeasureChunk* CStaff::FindPreviousVerticalEvent(const CMeasureChunk* pEvent) const
{
    CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : GetMeasure(0);
    for (; pMeasure; pMeasure = GetPreviousMeasure(pMeasure)) {
        if (CMeasureChunk* pFound = pMeasure->FindChunkBefore(pEvent, measurelookups::kTagVert))
            return pFound;
        pEvent = nullptr;
    }
    return nullptr;
}

} // namespace bv
