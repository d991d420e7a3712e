// Measure rows that count, query or empty the voices of the events, and the
// staff's forms of the value and layout rows.
#include "Score/Model/Measure.h"

#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/MeasureEventList.h"

#include <algorithm>
#include <climits>

namespace bv {

// --- measure rows ----------------------------------------------------------------------------------

void CMeasure::DeleteVoiceChunks(EditTransaction* pTransaction)
{
    for (CVerticalEventChunk* pEvent : measureevents::Events(this)) {
        // Deleting the voices of one event may take others out of the measure, so each listed
        // event is checked before it is used.
        if (measureevents::StillIn(this, pEvent))
            pEvent->DeleteAllVoices(pTransaction);
    }
}

int CMeasure::CountSelectedEvents() const
{
    const auto events = measureevents::Events(this);
    // Counts events and not their notes: an event adds one at most, and a measure without events
    // gives 0.
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [](const CVerticalEventChunk* pEvent) { return pEvent->IsSelectedOfKind(0); }));
}

bool CMeasure::HasVoice(int nVoice) const
{
    // The search starts from no chunk, so the first one found for the voice settles the answer.
    return NextVoiceChunk(nullptr, nVoice) != nullptr;
}

// --- staff forms -----------------------------------------------------------------------------------

std::int32_t CStaff::GetMinimum(std::uint32_t tag, bool bSelectedOnly) const
{
    // The starting value is also the result for a staff without measures, so callers must read
    // INT32_MAX as "nothing found". Measure minimums of 40, 25 and 60 give 25.
    std::int32_t nSmallest = INT32_MAX;
    measureevents::EveryMeasure(this, [&](const CMeasure* pMeasure) {
        nSmallest = std::min(nSmallest, pMeasure->GetMinOfChunks(tag, bSelectedOnly));
    });
    return nSmallest;
}

void CStaff::UpdateLayout()
{
    measureevents::EveryMeasure(this, [](CMeasure* pMeasure) { pMeasure->UpdateLayout(false); });
}

void CStaff::SetMeasureParam0(std::int32_t nValue)
{
    // Set directly on each measure without a transaction, unlike the range form below, which
    // passes one to ChangeParam.
    measureevents::EveryMeasure(this,
                                    [&](CMeasure* pMeasure) { pMeasure->SetParam(MEASUREPARAM_SPACE_ABOVE, nValue); });
}

void CStaff::SetMeasureParam1(std::int32_t nValue)
{
    measureevents::EveryMeasure(this,
                                    [&](CMeasure* pMeasure) { pMeasure->SetParam(MEASUREPARAM_SPACE_BELOW, nValue); });
}

void CStaff::SetMeasureParam2(std::int32_t nValue)
{
    measureevents::EveryMeasure(this,
                                    [&](CMeasure* pMeasure) { pMeasure->SetParam(MEASUREPARAM_STAFF_SPACE, nValue); });
}

void CStaff::SetMeasureParam2Range(EditTransaction* pTransaction, std::int32_t nValue, int nFirst, int nLast)
{
    // Both ends are inclusive and clamped to the staff: with 10 measures, -3 to 50 becomes 0 to 9.
    // An empty staff gives a last index of -1, and then, as with a reversed range, the loop does
    // not run.
    nFirst = std::max(nFirst, 0);
    nLast = std::min(nLast, GetMeasureCount() - 1);
    for (int i = nFirst; i <= nLast; ++i) {
        if (CMeasure* pMeasure = GetMeasure(i))
            pMeasure->ChangeParam(pTransaction, MEASUREPARAM_STAFF_SPACE, nValue);
    }
}

} // namespace bv
