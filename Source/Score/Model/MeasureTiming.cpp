// Time positions and durations in a measure: the conversions between bar
// positions and duration units, the timing pass over the vertical events,
// the duration check, grace-event times, the relayout ripple along the staff
// and inserting notes and rests by duration code.
#include "Score/Model/Measure.h"

#include "MIDI/MidiMeasure.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/MeasureStemSeam.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

namespace bv {

namespace measuretiming {

// Helpers of this file only: internal, so the compiler may inline them.
namespace {

// Turns the order and notated lengths of a measure's vertical events into start times, and
// converts between those times and positions in the bar. UpdateLayout sorts the chunks and runs
// the pass, which sets the time offsets, the filled length and the grace times; the duration check
// comes last because it compares with them. Holds on the measure can put the pass off or leave it
// out. Relayout is a separate path that lays out event by event and ripples along the staff. The
// inserts find or make an event at a time and set its offset themselves.
const std::uint32_t kTagVert = EnfTag("vert");
const std::uint32_t kTagRest = EnfTag("rest");
const std::uint32_t kTagStem = EnfTag("stem");
const std::uint32_t kTagTabStem = EnfTag("tstm");
// A voice may end up to 50 units either side of the expected length: with 4000 expected, 3950 and
// 4050 pass and 3949 does not. Gaps between the events of one voice get no such tolerance.
constexpr std::int64_t kDurationTolerance = 50;

// Answers a reference so that the setter can assign through it. The pointer is shared by all
// measures and is not deleted here, so the registered object must outlive its registration.
IMeasureStemServices*& StemServices()
{
    static IMeasureStemServices* pServices = nullptr;
    return pServices;
}

// The chunk as a vertical event, else null.
CVerticalEventChunk* EventOf(CMeasureChunk* pChunk)
{
    return pChunk->GetTag() == kTagVert ? ChunkCast<CVerticalEventChunk>(pChunk) : nullptr;
}

std::vector<CVerticalEventChunk*> EventsOf(const std::vector<CMeasureChunk*>& chunks)
{
    std::vector<CVerticalEventChunk*> events;
    // The chunk count is an upper bound for the events, so the list does not grow while it is
    // filled.
    events.reserve(chunks.size());
    for (CMeasureChunk* pChunk : chunks) {
        if (CVerticalEventChunk* pEvent = EventOf(pChunk))
            events.push_back(pEvent);
    }
    return events;
}

// The vertical events of a list, in order, for the timing pass: a bar's
// few are kept on the stack, more on the heap.
class PassEvents
{
public:
    explicit PassEvents(const std::vector<CMeasureChunk*>& chunks)
    {
        // The buffer is chosen by the number of chunks, not of events, which is known without a
        // walk and cannot be too small for the loop below.
        if (chunks.size() > kInlineEvents) {
            m_heap.resize(chunks.size());
            m_pData = m_heap.data();
        }
        for (CMeasureChunk* pChunk : chunks) {
            if (CVerticalEventChunk* pEvent = EventOf(pChunk))
                m_pData[m_nSize++] = pEvent;
        }
    }
    // A copy would keep m_pData pointing into the inline buffer of the object it was copied from.
    PassEvents(const PassEvents&) = delete;
    PassEvents& operator=(const PassEvents&) = delete;

    CVerticalEventChunk* const* begin() const { return m_pData; }
    CVerticalEventChunk* const* end() const { return m_pData + m_nSize; }
    std::size_t size() const { return m_nSize; }

private:
    static constexpr std::size_t kInlineEvents = 64;
    // Left uninitialised on purpose of the count: just the first m_nSize entries hold events, and
    // begin and end keep to those.
    CVerticalEventChunk* m_inline[kInlineEvents];
    std::vector<CVerticalEventChunk*> m_heap;
    CVerticalEventChunk** m_pData = m_inline;
    std::size_t m_nSize = 0;
};

bool IsGrace(const CVerticalEventChunk* pEvent)
{
    // Every non-zero kind counts as grace here; the timing pass then treats kinds 1 and 2
    // differently.
    return pEvent->GetGraceKind() != 0;
}

bool IsRest(const CDurationChunk* pChunk)
{
    return pChunk && pChunk->GetTag() == kTagRest;
}

// Breve, whole and half rests.
bool IsLongRest(const CDurationChunk* pChunk)
{
    return IsRest(pChunk) && pChunk->GetDurationKind() <= 3;
}

// The notated length of the voice, dots and tuplets included; 0 when empty.
std::int32_t VoiceDuration(const CVerticalEventChunk* pEvent, int nSlot)
{
    const CDurationChunk* pChunk = pEvent->GetVoiceChunk(nSlot);
    return pChunk ? pChunk->GetDuration(true) : 0;
}

// The notated voice durations of one timing pass, kVoiceSlots per main
// event; on the stack for the usual measure.
class PassDurations
{
public:
    explicit PassDurations(std::size_t nEvents)
    {
        // The caller passes the count of all events, grace ones included, while rows are used by
        // main events alone, so there is room to spare. The zeros make an empty voice slot read as
        // length 0.
        const std::size_t nCount = nEvents * kVoiceSlots;
        if (nEvents > kInlineEvents) {
            m_heap.assign(nCount, 0);
            m_pData = m_heap.data();
        } else {
            std::fill_n(m_inline, nCount, 0);
        }
    }
    PassDurations(const PassDurations&) = delete;
    PassDurations& operator=(const PassDurations&) = delete;

    // The row of a main event by its rank among the main events: rank 2 starts 2 x kVoiceSlots
    // entries in. CheckVoiceDurationsOf has to count the same way to read the right row.
    std::int32_t* Of(std::size_t nMainEvent) { return m_pData + nMainEvent * kVoiceSlots; }
    const std::int32_t* Data() const { return m_pData; }

private:
    static constexpr std::size_t kInlineEvents = 64;
    std::int32_t m_inline[kInlineEvents * kVoiceSlots];
    std::vector<std::int32_t> m_heap;
    std::int32_t* m_pData = m_inline;
};

std::int32_t ClampToInt(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// ceil(length x fraction), bounded; false for a fraction that is no number.
bool TimeOfFraction(std::int32_t nLength, double dFraction, std::int32_t& nTime)
{
    // Rounding up means that a third of 1000 units gives 334. A negative fraction is not refused
    // and gives a negative time or 0. The bounds are applied before the cast because converting a
    // double outside the integer range is undefined.
    const double dTime = std::ceil(static_cast<double>(nLength) * dFraction);
    if (!std::isfinite(dTime))
        return false;
    nTime = static_cast<std::int32_t>(
        std::clamp(dTime, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
    return true;
}

std::int32_t PositionOfFraction(double dFraction)
{
    // Unlike TimeOfFraction this cuts toward zero and answers position 0 for a fraction that is no
    // number. The inserts call it after TimeOfFraction has refused such fractions.
    const double dPosition = dFraction * kMeasureFullPosition;
    if (!std::isfinite(dPosition))
        return 0;
    return static_cast<std::int32_t>(
        std::clamp(dPosition, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

} // namespace

} // namespace measuretiming

IMeasureStemServices* SetMeasureStemServices(IMeasureStemServices* pServices)
{
    // The old pointer is handed back so that a caller can put it in place again later.
    IMeasureStemServices* pOld = measuretiming::StemServices();
    measuretiming::StemServices() = pServices;
    return pOld;
}

IMeasureStemServices* GetMeasureStemServices()
{
    return measuretiming::StemServices();
}

// --- conversions ---------------------------------------------------------------------------------

std::int32_t CMeasure::GetLengthTicks() const
{
    const CTimeSignatureChunk* pSignature = GetTimeSignature();
    // Without a time signature the measure counts as kWholeDuration long, so the conversions still
    // have a length to work with.
    return pSignature ? pSignature->GetMeasureLength() : kWholeDuration;
}

std::int32_t CMeasure::PositionToTicks(std::int32_t nPosition) const
{
    // The product is taken in 64 bits and before the division: dividing first would lose the
    // fraction, and 32 bits could overflow.
    return measuretiming::ClampToInt(static_cast<std::int64_t>(nPosition) * GetLengthTicks() / kMeasureFullPosition);
}

std::int32_t CMeasure::TimeToPositionLinear(std::int32_t nTime) const
{
    const std::int64_t nLength = GetLengthTicks();
    // Guards the division; a measure without a positive length has every time at position 0.
    if (nLength <= 0)
        return 0;
    return measuretiming::ClampToInt(static_cast<std::int64_t>(nTime) * kMeasureFullPosition / nLength);
}

std::int32_t CMeasure::TimeToPosition(std::int32_t nTime) const
{
    // Interpolates between the last event before the time and the first at or after it, with the
    // bar's edges standing in where there is none. Events at time 100, position 2000 and time 200,
    // position 3000 put time 150 at 2000 + 50 x 1000 / 100 = 2500.
    const std::vector<CVerticalEventChunk*> events = measuretiming::EventsOf(m_chunks);
    std::size_t nRight = events.size();
    for (std::size_t i = 0; i < events.size(); ++i) {
        // Compared unsigned, so a negative offset, such as the -1 of a grace event without a time,
        // counts as later than any time that is not negative.
        if (static_cast<std::uint32_t>(events[i]->GetTimeOffset()) >= static_cast<std::uint32_t>(nTime)) {
            nRight = i;
            break;
        }
    }
    std::int64_t tP = 0, pP = 0;
    if (nRight > 0) {
        tP = events[nRight - 1]->GetTimeOffset();
        pP = events[nRight - 1]->GetPosition();
    }
    std::int64_t tR = GetLengthTicks(), pR = kMeasureFullPosition;
    if (nRight < events.size()) {
        tR = events[nRight]->GetTimeOffset();
        pR = events[nRight]->GetPosition();
    }
    // No time lies between the two sides, so there is nothing to divide by. This is also the way
    // out for time 0 when the first event starts at 0: the answer is 0, not that event's position.
    if (tR - tP == 0)
        return 0;
    const std::int64_t nResult = pP + (nTime - tP) * (pR - pP) / (tR - tP);
    // Bounded below by 0 but not above by the full position: a time beyond the bar's length is
    // extrapolated past it.
    return nResult < 0 ? 0 : measuretiming::ClampToInt(nResult);
}

std::int32_t CMeasure::TimeToPositionBetweenEvents(std::int32_t nTime) const
{
    const std::vector<CVerticalEventChunk*> events = measuretiming::EventsOf(m_chunks);
    // The left side is the last event at or before the time and the right side, found from the
    // end, the first at or after it. An event exactly at the time can be both, and then its own
    // position is the answer.
    std::int64_t tLeft = 0, pLeft = 0;
    for (const CVerticalEventChunk* pEvent : events) {
        if (pEvent->GetTimeOffset() > nTime)
            break;
        tLeft = pEvent->GetTimeOffset();
        pLeft = pEvent->GetPosition();
    }
    std::int64_t tRight = GetLengthTicks(), pRight = kMeasureFullPosition;
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if ((*it)->GetTimeOffset() < nTime)
            break;
        tRight = (*it)->GetTimeOffset();
        pRight = (*it)->GetPosition();
    }
    if (pLeft == pRight)
        return measuretiming::ClampToInt(pLeft);
    // Several events can share the time. With two at time 100, at positions 2000 and 2200, the
    // left side is 2200 and the right 2000, and the midpoint 2100 is answered.
    if (tRight - tLeft < 1)
        return measuretiming::ClampToInt((pLeft + pRight) / 2);
    const double dShare = static_cast<double>(nTime - tLeft) / static_cast<double>(tRight - tLeft);
    return measuretiming::ClampToInt(static_cast<std::int64_t>(pLeft + dShare * static_cast<double>(pRight - pLeft)));
}

std::int32_t CMeasure::HeadWidthInUsableUnits() const
{
    const std::int32_t nUsable = GetSystemUsableWidth();
    if (nUsable <= 0)
        return 0;
    // A head is taken as 9/8 of a staff space: a space of 80 gives 90, which in a usable width of
    // 900 is a tenth of the full position. A width that is not positive answers 0 instead of
    // dividing.
    const std::int64_t nHead = static_cast<std::int64_t>(m_nDefaultStaffSpace) * 9 / 8;
    return measuretiming::ClampToInt(
        static_cast<std::int64_t>(static_cast<double>(nHead) / nUsable * kMeasureFullPosition));
}

std::int32_t CMeasure::HeadWidthInNominalUnits() const
{
    const std::int32_t nNominal = GetSystemNominalWidth();
    if (nNominal <= 0)
        return 0;
    // The same ratio, but from the measure's own staff space and the nominal width, so the two
    // results must not be mixed.
    const std::int64_t nHead = static_cast<std::int64_t>(m_nStaffSpace) * 9 / 8;
    return measuretiming::ClampToInt(
        static_cast<std::int64_t>(static_cast<double>(nHead) / nNominal * kMeasureFullPosition));
}

// --- vertical events by time ---------------------------------------------------------------------

CVerticalEventChunk* CMeasure::FindVerticalEventAtTime(std::int32_t nTime, bool bFromEnd) const
{
    const std::vector<CVerticalEventChunk*> events = measuretiming::EventsOf(m_chunks);
    // The match is exact and grace events count too. When several events share a time, the
    // direction decides which one is found: the last from the end, the first otherwise.
    if (bFromEnd) {
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if ((*it)->GetTimeOffset() == nTime)
                return *it;
        }
        return nullptr;
    }
    for (CVerticalEventChunk* pEvent : events) {
        if (pEvent->GetTimeOffset() == nTime)
            return pEvent;
    }
    return nullptr;
}

CVerticalEventChunk* CMeasure::FindVerticalEventAtFraction(double dFraction, bool bFromEnd) const
{
    // The inserts round a fraction the same way, so an event they made is found again by the same
    // fraction until something gives it another time.
    std::int32_t nTime = 0;
    if (!measuretiming::TimeOfFraction(GetLengthTicks(), dFraction, nTime))
        return nullptr;
    return FindVerticalEventAtTime(nTime, bFromEnd);
}

CVerticalEventChunk* CMeasure::FindPreviousMainEvent(const CMeasureChunk* pChunk) const
{
    auto end = m_chunks.end();
    // Null searches back from the end of the measure. A chunk that is not in this measure gives
    // null, and the chunk itself is not a candidate, since the walk steps back before it reads.
    if (pChunk) {
        end = std::find(m_chunks.begin(), m_chunks.end(), pChunk);
        if (end == m_chunks.end())
            return nullptr;
    }
    for (auto it = end; it != m_chunks.begin();) {
        --it;
        if ((*it)->GetTag() != measuretiming::kTagVert)
            continue;
        auto* pEvent = ChunkCast<CVerticalEventChunk>(*it);
        if (pEvent && !measuretiming::IsGrace(pEvent))
            return pEvent;
    }
    return nullptr;
}

CRestChunk* CMeasure::GetWholeMeasureRest() const
{
    const std::vector<CVerticalEventChunk*> events = measuretiming::EventsOf(m_chunks);
    // A grace event beside the rest already makes two events, and a second voice fails the count,
    // so either one gives null. The rest may stand in any voice slot.
    if (events.size() != 1 || events[0]->CountVoices(false) != 1)
        return nullptr;
    for (int i = 0; i < kVoiceSlots; ++i) {
        CDurationChunk* pChunk = events[0]->GetVoiceChunk(i);
        if (pChunk && measuretiming::IsRest(pChunk) && pChunk->GetDurationKind() == 2)
            return dynamic_cast<CRestChunk*>(pChunk);
    }
    return nullptr;
}

// --- the timing pass -----------------------------------------------------------------------------

void CMeasure::RefreshAfterMove()
{
    SortChunks();
    // Kept to see below whether ApplyClefs really ran a pass under the hold, which would move this
    // counter.
    const std::uint64_t nHeldRuns = m_nHeldClefRuns;
    ApplyClefs();
    // A held clef pass that was left out changed nothing: the chunks are
    // still in order and the timing pass need not check them again.
    if (m_nLayoutHolds > 0 && nHeldRuns == m_nHeldClefRuns)
        UpdateLayoutInOrder(false);
    else
        UpdateLayout(false);
}

void CMeasure::UpdateLayout(bool bKeepGraceTimes)
{
    // The pass gives out times in list order and does not sort, so whoever calls
    // UpdateLayoutInOrder directly must know that the chunks are in order.
    SortChunks();
    UpdateLayoutInOrder(bKeepGraceTimes);
}

void CMeasure::UpdateLayoutInOrder(bool bKeepGraceTimes)
{
    using namespace measuretiming;
    // A suspended hold lets passes run at once, but just while it is the sole hold; with a second
    // one nested, the pass is put off again.
    const bool bSuspended = m_nTimingHolds == 1 && m_pTimingHold && m_pTimingHold->m_bSuspended;
    if (m_nTimingHolds > 0 && !bSuspended) {
        if (!bKeepGraceTimes) {
            // The due flag keeps the measure from entering the hold's list twice. Until the due
            // pass runs, the time offsets are the old ones.
            if (!m_bTimingDue && m_pTimingHold)
                m_pTimingHold->m_due.push_back(this);
            m_bTimingDue = true;
            return;
        }
        // Kept grace times are those of the pass that is due: it runs first.
        if (m_bTimingDue) {
            // The flag is cleared and the hold count set to 0 for the inner call, or it would put
            // itself off again. The count is then restored and the pass with kept grace times goes
            // on below.
            m_bTimingDue = false;
            const int nHolds = std::exchange(m_nTimingHolds, 0);
            UpdateLayout(false);
            m_nTimingHolds = nHolds;
        }
    }
    if (m_nLayoutHolds > 0) {
        // The pass is left out when the order was kept, the last held run renewed the grace times
        // and this one would too; the skip is recorded in m_bTimingSkipped.
        if (KeepHeldOrder(m_heldTimingOrder, false) && m_bHeldTimingRun && !bKeepGraceTimes) {
            m_bTimingSkipped = true;
            return;
        }
        // Kept grace times give another result: the next run is not skipped.
        m_bHeldTimingRun = !bKeepGraceTimes;
        m_bTimingSkipped = false;
    }
    const PassEvents events(m_chunks);
    for (CVerticalEventChunk* pEvent : events)
        pEvent->ClearTimeShift();

    // Limits how far one long rest moves its voice. In a measure of 3000 units a whole rest of
    // 4000 moves it by 3000; without a time signature the cap is out of practical reach.
    const std::uint32_t nCap =
        GetTimeSignature() ? static_cast<std::uint32_t>(GetLengthTicks()) : static_cast<std::uint32_t>(INT32_MAX);
    // The time up to which each voice is filled so far; a voice that has not begun stands at 0.
    std::uint32_t ends[kVoiceSlots] = {};
    // The last event that held more than long rests, and its row of durations; later events are
    // kept from starting before one of its voices has ended.
    const CVerticalEventChunk* pSounding = nullptr;
    const std::int32_t* pSoundingDurations = nullptr;
    IMeasureStemServices* pServices = StemServices();
    // Each voice's notated duration is taken once here; the check below
    // reads the same chunks, which nothing in between changes (the grace
    // times, the MIDI sync and velocities touch no value, dot or tuplet).
    PassDurations durations(events.size());
    std::size_t nMainEvent = 0;
    for (CVerticalEventChunk* pEvent : events) {
        if (IsGrace(pEvent))
            continue;
        std::int32_t* pDurations = durations.Of(nMainEvent++);
        // An event starts when the latest of its own voices is free. With voice 0 filled to 1000
        // and voice 1 to 500, an event in both starts at 1000, one in voice 1 alone at 500.
        std::uint32_t nStart = 0;
        for (int i = 0; i < kVoiceSlots; ++i) {
            if (pEvent->GetVoiceChunk(i))
                nStart = std::max(nStart, ends[i]);
        }
        // A voice that enters late would start at or before the event already sounding. It waits
        // for that event's first voice to end: sounding at 1000 with lengths 1000 and 500, a next
        // event with just a new voice moves from 0 to 1500.
        if (pSounding && nStart <= static_cast<std::uint32_t>(pSounding->GetTimeOffset())) {
            bool bFound = false;
            std::uint32_t nEarliest = UINT32_MAX;
            for (int i = 0; i < kVoiceSlots; ++i) {
                if (!pSounding->GetVoiceChunk(i))
                    continue;
                bFound = true;
                nEarliest = std::min(nEarliest, static_cast<std::uint32_t>(pSounding->GetTimeOffset())
                                                    + static_cast<std::uint32_t>(pSoundingDurations[i]));
            }
            if (bFound)
                nStart = std::max(nStart, nEarliest);
        }
        // Long rests alone in an event keep to the end of their own voice.
        int nLastLongRest = -1;
        bool bOther = false;
        for (int i = 0; i < kVoiceSlots; ++i) {
            const CDurationChunk* pChunk = pEvent->GetVoiceChunk(i);
            if (!pChunk)
                continue;
            if (IsLongRest(pChunk))
                nLastLongRest = i;
            else
                bOther = true;
        }
        // Such an event ignores the wait above: a half rest alone in a voice that has not begun
        // gets time 0, even if it is listed after notes. With several long rests the highest slot
        // decides.
        const std::uint32_t nTime =
            !bOther && nLastLongRest >= 0 ? ends[static_cast<std::size_t>(nLastLongRest)] : nStart;
        pEvent->SetTimeOffset(static_cast<std::int32_t>(nTime));
        for (int i = 0; i < kVoiceSlots; ++i) {
            CDurationChunk* pChunk = pEvent->GetVoiceChunk(i);
            if (!pChunk)
                continue;
            pDurations[i] = VoiceDuration(pEvent, i);
            const auto nDuration = static_cast<std::uint32_t>(pDurations[i]);
            // A long rest adds to its own voice's end, whatever the event's start. Any other chunk
            // means that bOther is set, so nStart is the offset just stored and the voice ends at
            // it plus the length.
            if (IsLongRest(pChunk))
                ends[i] += std::min(nCap, nDuration);
            else
                ends[i] = nStart + nDuration;
            if (pServices)
                pServices->RefreshMidiVelocity(*pChunk);
        }
        // An event of long rests alone does not become the sounding one, so it does not hold back
        // the events after it.
        if (bOther) {
            pSounding = pEvent;
            pSoundingDurations = pDurations;
        }
    }
    // The longest voice sets the filled length. The system must take it in before the duration
    // check below, which compares the voices with the system's length when the bar is not locked.
    m_nFilledLength = *std::max_element(std::begin(ends), std::end(ends));
    if (m_pSystem)
        m_pSystem->UpdateFilledLength();

    if (!bKeepGraceTimes) {
        for (CVerticalEventChunk* pEvent : events) {
            // -1 marks a grace event without a time. All are reset before the first chain is
            // spread, because one call can set the times of several events and a later step tests
            // for the mark.
            if (IsGrace(pEvent))
                pEvent->SetTimeOffset(-1);
        }
        for (CVerticalEventChunk* pEvent : events) {
            if (pEvent->GetGraceKind() == 2) {
                DistributeGraceChain(pEvent);
            } else if (pEvent->GetGraceKind() == 1) {
                const CVerticalEventChunk* pNext = nullptr;
                // The search starts at the grace event itself and stops at the first main event
                // after it; at the end of the measure there may be none.
                for (auto it = std::find(events.begin(), events.end(), pEvent); it != events.end(); ++it) {
                    if (!IsGrace(*it)) {
                        pNext = *it;
                        break;
                    }
                }
                // Kind 1 takes its time from before the main event: with that at 1000 and a length
                // of 125 it gets 875. At time 0 there is no room in front, so the chain is spread
                // from the main event's time instead, unless an earlier call already gave this
                // event a time.
                if (pNext && pNext->GetGraceLeadIn() == 0 && pNext->GetTimeOffset() != 0)
                    pEvent->SetTimeOffset(pNext->GetTimeOffset() - pEvent->GetLongestDuration());
                else if (pEvent->GetTimeOffset() == -1)
                    DistributeGraceChain(pEvent);
            }
        }
    }

    // Comes after the grace times, so the offsets are final when the MIDI measure is synced.
    if (CMidiMeasure* pMidiMeasure = GetMidiMeasure())
        pMidiMeasure->SyncFromScore(false);

    // Two results: the return value is this measure's own error, while the flag reports a voice
    // that differs from the bar's length and goes to the system.
    bool bBarFlag = false;
    m_bDurationError = CheckVoiceDurationsOf(bBarFlag, durations.Data(), events.size());
    if (bBarFlag && m_pSystem)
        m_pSystem->FlagDurationErrors();
}

bool CMeasure::CheckVoiceDurations(bool& bBarFlag)
{
    // Outside a pass there are no stored durations, so each one is taken from its chunk.
    return CheckVoiceDurationsOf(bBarFlag, nullptr, 0);
}

bool CMeasure::CheckVoiceDurationsOf(bool& bBarFlag, const std::int32_t* pPassDurations, std::size_t nPassEvents)
{
    using namespace measuretiming;
    bBarFlag = false;
    // Measures whose lengths are not compared: those without a staff or system, on an ossia staff,
    // repeating the last measure or within a multi-measure rest.
    if (!m_pStaff || !m_pSystem || IsOssiaStaff() || m_bRepeatLast || m_pSystem->GetMultiRest() > 0)
        return false;
    const bool bLocked = m_pSystem->IsLockedToTimeSignature() && m_pSystem->GetTimeSignature();
    std::int64_t nExpected = 0;
    if (bLocked) {
        nExpected = GetLengthTicks();
    } else {
        const int nOwn = m_pSystem->IndexOfMeasure(this);
        // Without a lock, an error in a measure of lower index in the bar is passed on to this
        // one, so the result depends on those measures having been checked before.
        for (int i = 0; i < nOwn; ++i) {
            const CMeasure* pAbove = m_pSystem->GetMeasure(i);
            if (pAbove && pAbove->HasDurationError())
                return true;
        }
        nExpected = m_pSystem->GetFilledLength();
    }

    // -1 means that the voice has not begun, which must differ from a voice that ended at 0.
    std::int64_t ends[kVoiceSlots] = {-1, -1, -1, -1};
    int nMainEvents = 0;
    bool bWholeRest = false;
    // Read only: the events are walked in the list itself.
    for (CMeasureChunk* pListed : m_chunks) {
        if (pListed->GetTag() != kTagVert)
            continue;
        const auto* pEvent = ChunkCast<CVerticalEventChunk>(pListed);
        if (!pEvent || IsGrace(pEvent))
            continue;
        // Past the pass's own events (none should be) each is taken anew.
        const std::int32_t* pDurations = pPassDurations && static_cast<std::size_t>(nMainEvents) < nPassEvents
                                             ? pPassDurations + static_cast<std::size_t>(nMainEvents) * kVoiceSlots
                                             : nullptr;
        ++nMainEvents;
        // A grace chain moved the main event later by its lead-in, and that is taken back here: an
        // event moved from 1000 to 1250 is compared as 1000, where its voice ended.
        const std::int64_t nStart =
            static_cast<std::int64_t>(pEvent->GetTimeOffset()) - pEvent->GetGraceLeadIn();
        for (int i = 0; i < kVoiceSlots; ++i) {
            const CDurationChunk* pChunk = pEvent->GetVoiceChunk(i);
            if (!pChunk)
                continue;
            const std::int64_t d = pDurations ? pDurations[i] : VoiceDuration(pEvent, i);
            std::int64_t& end = ends[i];
            // True when each voice after the first has either not begun or ended exactly where
            // voice 0 did.
            const auto othersFollow = [&ends] {
                return std::all_of(ends + 1, ends + kVoiceSlots,
                                   [&ends](std::int64_t e) { return e == -1 || e == ends[0]; });
            };
            // A whole rest that opens its voice is remembered, because alone in the measure it is
            // accepted whatever the expected length.
            if (end == -1 && IsRest(pChunk) && pChunk->GetDurationKind() == 2) {
                end = d;
                bWholeRest = true;
            } else if (IsLongRest(pChunk)) {
                // The maximum turns the -1 of a voice that has not begun into 0 before the length
                // is added.
                end = std::max<std::int64_t>(end, 0) + d;
            } else if (i == 0 && IsRest(pChunk) && pEvent->CountVoices(false) == 1 && othersFollow()) {
                // A lone rest in voice 0 carries the voices that ended with it.
                const std::int64_t t = nStart + d;
                // With voices 0 and 1 both ended at 1000, a lone rest of 500 there puts both at
                // 1500. Without this, voice 1 would seem to have a gap when it goes on after the
                // rest.
                for (std::int64_t& other : ends) {
                    if (other != -1)
                        other = t;
                }
                ends[0] = t;
            } else {
                // Within a voice each event must start exactly where the one before it ended; a
                // gap or an overlap is an error at once. The first event of a voice may start
                // anywhere.
                if (end != -1 && end != nStart)
                    return true;
                end = nStart + d;
            }
        }
    }
    if (nMainEvents == 1 && bWholeRest)
        return false;
    for (const std::int64_t end : ends) {
        if (end == -1 || std::llabs(end - nExpected) <= kDurationTolerance)
            continue;
        // Against a locked time signature a wrong length is this measure's own error. Otherwise
        // just the bar is flagged and the answer stays false.
        if (bLocked)
            return true;
        bBarFlag = true;
    }
    return false;
}

void CMeasure::DistributeGraceChain(CVerticalEventChunk* pGrace)
{
    // Puts the grace events at the next main event's time and moves that event behind them. With
    // the main event at 1000 and three graces of 125, they get 1000, 1125 and 1250, and the main
    // event 1375 with a lead-in of 375.
    const std::vector<CVerticalEventChunk*> events = measuretiming::EventsOf(m_chunks);
    auto it = events.begin();
    if (pGrace) {
        it = std::find(events.begin(), events.end(), pGrace);
        if (it != events.end())
            ++it;
    }
    CVerticalEventChunk* pNext = nullptr;
    for (; it != events.end(); ++it) {
        if (!measuretiming::IsGrace(*it)) {
            pNext = *it;
            break;
        }
    }
    // A lead-in shows that the main event was moved already. The pass calls this for each grace
    // event of kind 2, so without the test a beamed chain would push it once per member.
    if (!pNext || pNext->GetGraceLeadIn() != 0)
        return;

    std::vector<CVerticalEventChunk*> chain;
    // The chain is read from voice slot 0: all events under its beam, or the grace event alone
    // without one. With that slot empty, or a null pGrace, the chain is empty and nothing moves.
    if (const CDurationChunk* pFirst = pGrace ? pGrace->GetVoiceChunk(0) : nullptr) {
        if (const CLongChunkData* pBeam = pFirst->GetBeam()) {
            std::vector<CChunk*> members;
            CollectLongChunkMembers(pBeam, members);
            for (CChunk* pMember : members) {
                auto* pChunk = ChunkCast<CDurationChunk>(pMember);
                CVerticalEventChunk* pEvent = pChunk ? pChunk->GetVerticalEvent() : nullptr;
                // Two beam members can belong to the same event, which must take up just one step.
                if (pEvent && std::find(chain.begin(), chain.end(), pEvent) == chain.end())
                    chain.push_back(pEvent);
            }
        } else {
            chain.push_back(pGrace);
        }
    }
    // One step length, that of pGrace, serves the whole chain, whatever the other members last.
    const std::int64_t d = pGrace ? pGrace->GetLongestDuration() : 0;
    std::int64_t t = pNext->GetTimeOffset();
    for (CVerticalEventChunk* pEvent : chain) {
        pEvent->SetTimeOffset(measuretiming::ClampToInt(t));
        t += d;
    }
    // The shift goes into the lead-in as well as the time, so that the duration check can subtract
    // it again.
    const std::int64_t nShift = static_cast<std::int64_t>(chain.size()) * d;
    pNext->SetGraceLeadIn(measuretiming::ClampToInt(pNext->GetGraceLeadIn() + nShift));
    pNext->SetTimeOffset(measuretiming::ClampToInt(pNext->GetTimeOffset() + nShift));
}

// --- relayout --------------------------------------------------------------------------------------

// The clef passes of one LayOutEvents: each stem asks for one over the
// whole measure, and one over what the last one read is not run again.
struct CMeasure::ClefMemoScope
{
    CMeasure& measure;
    explicit ClefMemoScope(CMeasure& m) : measure(m)
    {
        // The outermost scope starts with nothing remembered; a nested one goes on with what the
        // outer one has.
        if (measure.m_nClefMemos++ == 0)
            measure.m_memoClefsOrder.Forget();
        measure.m_nClefMemoEpoch = 0;
    }
    ~ClefMemoScope()
    {
        --measure.m_nClefMemos;
        measure.m_nClefMemoEpoch = 0;
    }
    ClefMemoScope(const ClefMemoScope&) = delete;
    ClefMemoScope& operator=(const ClefMemoScope&) = delete;
};

struct CMeasure::ClefMemoPause
{
    // Tied to a scope so that each way out ends the pause; a copy would end it twice.
    ClefMemoPause() { PauseClefMemos(true); }
    ~ClefMemoPause() { PauseClefMemos(false); }
    ClefMemoPause(const ClefMemoPause&) = delete;
    ClefMemoPause& operator=(const ClefMemoPause&) = delete;
};

void CMeasure::LayOutEvent(CVerticalEventChunk* pEvent, EditTransaction* pTransaction)
{
    {
        // A new voice order (and what moves with it) changes what the clef
        // passes read.
        ClefMemoPause pause;
        // The pause covers the reordering alone and ends with this block, so the layout below can
        // use the memos again unless an arpeggio stops it.
        if (pEvent->NormalizeVoiceOrder(pTransaction, true))
            ForgetClefPasses();
    }
    // An arpeggio spreads its notes in MIDI after each pass: its event's
    // passes all run.
    std::optional<ClefMemoPause> arpeggioPause;
    // Held in an optional so that a pause begun here lasts to the end of the method, past the loop
    // over the voices.
    if (pEvent->GetArpeggio())
        arpeggioPause.emplace();
    pEvent->RelayoutVoices();
    for (int i = 0; i < kVoiceSlots; ++i) {
        if (CDurationChunk* pChunk = pEvent->GetVoiceChunk(i))
            pChunk->Relayout();
    }
    // The next event must not rely on a clef pass remembered from before the arpeggio's.
    if (arpeggioPause)
        ForgetClefPasses();
}

void CMeasure::LayOutEvents(EditTransaction* pTransaction, bool bSkipMainEvents)
{
    // The list is a copy, so a change in the order of m_chunks during the layout does not disturb
    // either walk.
    const std::vector<CVerticalEventChunk*> events = measuretiming::EventsOf(m_chunks);
    {
        ClefMemoScope memo(*this);
        if (!bSkipMainEvents) {
            for (CVerticalEventChunk* pEvent : events) {
                if (!measuretiming::IsGrace(pEvent))
                    LayOutEvent(pEvent, pTransaction);
            }
        }
        // Grace events take the voices after them as reference: last first.
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (measuretiming::IsGrace(*it))
                LayOutEvent(*it, pTransaction);
        }
    }
    // The system's layout and the MIDI flush run once, after all events, rather than for each one.
    if (m_pSystem)
        m_pSystem->UpdateLayout();
    if (CMidiMeasure* pMidiMeasure = GetMidiMeasure())
        pMidiMeasure->FlushPendingUpdates(true);
}

void CMeasure::Relayout(EditTransaction* pTransaction, bool bSkipMainEvents, bool bNoNeighbours)
{
    if (IsTablatureStaff())
        return;
    // This measure comes first, because the grace events of its neighbours refer to its voices.
    // Laying out grace events alone, or without neighbours, ends here.
    LayOutEvents(pTransaction, bSkipMainEvents);
    if (bSkipMainEvents || bNoNeighbours)
        return;
    // The ripple: every following measure of the staff, and after each one
    // the grace events of the measure before it (their reference may have
    // changed). A loop rather than a recursion, so a long staff cannot
    // exhaust the stack.
    CMeasure* pBefore = this;
    // From measure 2 of 4 the order is 2, then 3 and the graces of 2, then 4 and the graces of 3,
    // and last the graces of 1. A tablature staff ends the walk.
    for (CMeasure* pNext = GetNextMeasure(); pNext && !pNext->IsTablatureStaff(); pNext = pNext->GetNextMeasure()) {
        pNext->LayOutEvents(pTransaction, false);
        pBefore->LayOutEvents(pTransaction, true);
        pBefore = pNext;
    }
    if (CMeasure* pPrevious = GetPreviousMeasure())
        pPrevious->LayOutEvents(pTransaction, true);
}

void CMeasure::AlignTo(EditTransaction* pTransaction, const CMeasure* pOther)
{
    if (!pOther)
        return;
    const std::vector<CVerticalEventChunk*> events = measuretiming::EventsOf(m_chunks);
    // All positions are worked out before the first is set, so that if pOther is this same
    // measure, a moved event does not change the lookups after it.
    std::vector<std::int32_t> positions;
    positions.reserve(events.size());
    for (const CVerticalEventChunk* pEvent : events)
        positions.push_back(pOther->TimeToPositionBetweenEvents(pEvent->GetTimeOffset()));
    for (std::size_t i = 0; i < events.size(); ++i)
        events[i]->SetPosition(pTransaction, positions[i]);
}

// --- inserts by duration code --------------------------------------------------------------------

void CMeasure::DecodeDurationCode(int nCode, int& nKind, int& nDots)
{
    nKind = 4;
    nDots = 0;
    // The highest set bit from 10 down to 2 gives the kind, and the unbroken run of set bits below
    // it the dots. 512 is bit 9, so kind 2; 192 is bits 7 and 6, so kind 4 with one dot; in 160
    // bit 6 is clear, so there is no dot. A code with none of these bits gives kind 4.
    for (int nBit = 10; nBit >= 2; --nBit) {
        if (!(nCode & (1 << nBit)))
            continue;
        nKind = 11 - nBit;
        for (int nBelow = nBit - 1; nBelow >= 2 && (nCode & (1 << nBelow)); --nBelow)
            ++nDots;
        return;
    }
}

CChunk* CMeasure::InsertNoteInto(EditTransaction* pTransaction, std::int32_t nPitch, double dFraction, int nCode,
                                 int nVoice, bool bTablature)
{
    // Checked before anything is changed: without services no stem could be made, and an event
    // inserted first would be left empty.
    IMeasureStemServices* pServices = measuretiming::StemServices();
    if (!pServices || nVoice < 0 || nVoice >= kVoiceSlots)
        return nullptr;
    int nKind = 4, nDots = 0;
    DecodeDurationCode(nCode, nKind, nDots);
    std::int32_t nTime = 0;
    if (!measuretiming::TimeOfFraction(GetLengthTicks(), dFraction, nTime))
        return nullptr;
    const std::uint32_t stemTag = bTablature ? measuretiming::kTagTabStem : measuretiming::kTagStem;

    CVerticalEventChunk* pEvent = FindVerticalEventAtTime(nTime, true);
    if (pEvent) {
        CDurationChunk* pChunk = pEvent->GetVoiceChunk(nVoice);
        if (pChunk) {
            // A filled slot takes another note just when the stem's type, kind and dots all match,
            // which builds a chord; anything else in it refuses the insert.
            if (pChunk->GetTag() == stemTag && pChunk->GetDurationKind() == nKind && pChunk->GetDots() == nDots)
                return pServices->InsertNote(pTransaction, pChunk, nPitch, bTablature);
            return nullptr;
        }
    } else {
        pEvent = InsertVerticalEvent(pTransaction, this, measuretiming::PositionOfFraction(dFraction));
        if (!pEvent)
            return nullptr;
        // No timing pass runs here, so the time is set by hand; the next insert at the same
        // fraction then finds this event and does not make a second one.
        pEvent->SetTimeOffset(nTime);
        if (!pEvent->IsVoiceFree(nVoice))
            return nullptr;
    }
    CDurationChunk* pStem = pServices->EnsureStem(pTransaction, pEvent, nVoice, nKind, bTablature);
    if (!pStem)
        return nullptr;
    // The stem is made by kind alone, so the dots from the code have to be added afterwards.
    if (nDots > 0)
        pStem->SetDots(pTransaction, nDots, false);
    return pServices->InsertNote(pTransaction, pStem, nPitch, bTablature);
}

CChunk* CMeasure::InsertNoteAt(EditTransaction* pTransaction, std::int32_t nPitch, double dFraction, int nCode,
                               int nVoice)
{
    return InsertNoteInto(pTransaction, nPitch, dFraction, nCode, nVoice, false);
}

CChunk* CMeasure::InsertTabNoteAt(EditTransaction* pTransaction, std::int32_t nString, double dFraction, int nCode,
                                  int nVoice)
{
    // The string number travels in the pitch argument; the flag selects the tablature stem tag and
    // tells the services how to read it.
    return InsertNoteInto(pTransaction, nString, dFraction, nCode, nVoice, true);
}

CRestChunk* CMeasure::InsertRestAt(EditTransaction* pTransaction, double dFraction, int nCode, int nVoice)
{
    if (nVoice < 0 || nVoice >= kVoiceSlots)
        return nullptr;
    int nKind = 4, nDots = 0;
    DecodeDurationCode(nCode, nKind, nDots);
    std::int32_t nTime = 0;
    if (!measuretiming::TimeOfFraction(GetLengthTicks(), dFraction, nTime))
        return nullptr;
    // Searched from the front, where the note inserts search from the end, so among events that
    // share a time the two can pick different ones. The rest needs a free voice and no stem
    // services.
    CVerticalEventChunk* pEvent = FindVerticalEventAtTime(nTime, false);
    if (pEvent) {
        if (!pEvent->IsVoiceFree(nVoice))
            return nullptr;
    } else {
        pEvent = InsertVerticalEvent(pTransaction, this, measuretiming::PositionOfFraction(dFraction));
        if (!pEvent)
            return nullptr;
        pEvent->SetTimeOffset(nTime);
    }
    CRestChunk* pRest = InsertRest(pTransaction, pEvent, nVoice, nKind);
    // InsertRest takes no dots, and it may answer null, which is passed on.
    if (pRest && nDots > 0)
        pRest->SetDots(pTransaction, nDots, false);
    return pRest;
}

CRestChunk* CMeasure::InsertMeasureRest(EditTransaction* pTransaction)
{
    // Code 512 decodes to kind 2, a whole rest without dots, for voice 0. The event is placed at
    // mid-bar with half the length as its time; a later timing pass gives it time 0 if it is
    // alone.
    return InsertRestAt(pTransaction, 0.5, 512, 0);
}

} // namespace bv
