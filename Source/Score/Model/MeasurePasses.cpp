// The clean-up passes of a measure: spacing and close-event merging,
// lyric compaction, old-style long-element marker repair, beaming like a
// model measure, value compression and the per-stem and pedal passes.
#include "Score/Model/Measure.h"

#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/LongPedalChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/PedalChunks.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/MeasureEventList.h"
#include "Score/Model/Properties.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace bv {

namespace measurepasses {

// Recognition option: how close (in note-head widths) main events merge.
constexpr UINT kSettingMergeDistance = 525;
// These two limits clamp the compressed tempo, and CompressTempoMarks also starts its search from
// them crosswise: the highest at 30, the lowest at 200.
constexpr int kTempoLow = 30;
constexpr int kTempoHigh = 200;
constexpr int kVelocityHigh = 127;

// A null transaction counts as not recording, so callers may pass their pointer on unchecked.
bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

using measureevents::Events;
using measureevents::StillIn;

// One tab stem in any voice slot is enough. MergeCloseEvents uses this to choose its first anchor.
bool HoldsTabStem(const CVerticalEventChunk* pEvent)
{
    const std::uint32_t tagTabStem = EnfTag("tstm");
    for (int v = 0; v < kVoiceSlots; ++v) {
        const CDurationChunk* pVoice = pEvent->GetVoiceChunk(v);
        if (pVoice && pVoice->GetTag() == tagTabStem)
            return true;
    }
    return false;
}

// Sum and count of the recognised note-head widths on the event's stems.
void AddNoteHeadWidths(const CVerticalEventChunk* pEvent, std::int64_t& nSum, int& nCount)
{
    const std::uint32_t tagStem = EnfTag("stem");
    for (int v = 0; v < kVoiceSlots; ++v) {
        const CDurationChunk* pVoice = pEvent->GetVoiceChunk(v);
        // The tag check is what makes the static cast below valid; a voice with another tag, a tab
        // stem included, adds no widths.
        if (!pVoice || pVoice->GetTag() != tagStem)
            continue;
        for (const CNoteChunk* pNote : static_cast<const CStemChunk*>(pVoice)->GetNotes()) {
            const RecogRect& rect = pNote->GetRecogRect();
            // A rectangle with page -1 is left out of both the sum and the count, so it does not
            // pull the mean width down.
            if (rect.page == -1)
                continue;
            // Both totals belong to the caller and grow from event to event, so the final mean
            // weighs each note head equally, not each event.
            nSum += rect.rect.right - rect.rect.left;
            ++nCount;
        }
    }
}

// Settings 0 to 4 pick from the table and 5 or more gives the full width. A negative setting would
// index before the table; ApplySpacingPass tests for that before it calls.
double MergeScale(int nSetting)
{
    static constexpr double kScales[] = {0.0, 0.125, 0.25, 0.5, 0.75};
    return nSetting < 5 ? kScales[nSetting] : 1.0;
}

// Without an application object the setting is 0. That still merges: the distance becomes 0, so
// events whose extents touch or overlap qualify.
int MergeSetting()
{
    IPropertiesOwner* pApp = GetGlobalApp();
    return pApp ? pApp->GetOptionInt(kSettingMergeDistance) : 0;
}

// The notes of every voice of the event.
std::vector<CNoteBaseChunk*> Notes(CVerticalEventChunk* pEvent)
{
    NotePitchList pitches;
    pEvent->CollectNotePitches(pitches);
    std::vector<CNoteBaseChunk*> notes;
    for (const auto& entry : pitches) {
        // A note may be listed under several entries. Keeping the first occurrence only makes it
        // count once in the mean velocity and be changed once, in the order collected.
        if (entry.first && std::find(notes.begin(), notes.end(), entry.first) == notes.end())
            notes.push_back(entry.first);
    }
    return notes;
}

// Integer mean of the stored velocities; -1 without notes.
int MeanVelocity(const std::vector<CNoteBaseChunk*>& notes)
{
    // The early return also keeps the division below from dividing by zero. Callers test for a
    // negative mean to skip events without notes.
    if (notes.empty())
        return -1;
    std::int64_t nSum = 0;
    for (const CNoteBaseChunk* pNote : notes)
        nSum += pNote->GetStoredVelocity();
    // The count is cast to a signed type so that the division stays signed. The fraction is
    // dropped: velocities 60 and 61 give 60.
    return static_cast<int>(nSum / static_cast<std::int64_t>(notes.size()));
}

// The value moved towards the integer middle of [lo, hi] by the factor,
// clamped to the bounds.
int Compressed(int nValue, int nLow, int nHigh, double dFactor, int nMin, int nMax)
{
    const int nMiddle = (nHigh + nLow) / 2;
    // With bounds 40 and 100 and factor 0.5 the middle is 70: 40 becomes 40 + int(15.5) = 55, and
    // 100 becomes 100 + int(-14.5) = 86. The cast cuts towards zero, so downward moves can come
    // out one smaller than upward ones.
    const int nNew = nValue + static_cast<int>((nMiddle - nValue) * dFactor + 0.5);
    return std::clamp(nNew, nMin, nMax);
}

// The partner marker of an old-style long-element marker, or null.
CLongChunkEnd* Partner(const CLongChunkEnd* pMarker)
{
    // Gives the opposite anchor held by the shared data. The result is null when the marker has no
    // data or the data has no such anchor, and RepairLongMarker removes the element in both cases.
    const CLongChunkData* pData = pMarker->GetData();
    if (!pData)
        return nullptr;
    return pMarker->IsBeginAnchor() ? pData->GetEndAnchor() : pData->GetBeginAnchor();
}

// Only addresses are compared and the object itself is not touched. A null list means nothing has
// been released.
bool IsReleased(const ReleasedList* pReleased, const void* pObject)
{
    return pReleased && std::find(pReleased->begin(), pReleased->end(), pObject) != pReleased->end();
}

// Works in two ways. With a released list it only notes the addresses of the data and both markers
// and deletes nothing itself; without one the data is deleted at once.
void RemoveLongElement(EditTransaction* pTransaction, CLongChunkEnd* pMarker, ReleasedList* pReleased)
{
    CLongChunkData* pData = pMarker->GetData();
    CLongChunkEnd* pPartner = Partner(pMarker);
    if (pReleased) {
        for (const void* pObject : {static_cast<const void*>(pData), static_cast<const void*>(pMarker),
                                    static_cast<const void*>(pPartner)}) {
            // A missing partner or data is passed over, and an address already noted is not added
            // twice, which matters when the element is met again from its other marker.
            if (pObject && !IsReleased(pReleased, pObject))
                pReleased->push_back(pObject);
        }
        return;
    }
    // The data's own delete takes both markers with it (recorded when the
    // transaction records).
    if (pData)
        pData->Delete(pTransaction, 0);
}

// A chunk a moved marker may stand in front of (behind).
bool IsPlainChunk(const CMeasureChunk* pChunk)
{
    return pChunk->GetTag() != EnfTag("clef") && !pChunk->IsLongStart() && !pChunk->IsLongEnd();
}

// Puts a begin marker directly before the first event of the measure and an end marker directly
// behind the last. A measure without events hands the marker on to its neighbour. The element is
// removed when the partner is missing, lies on the wrong side, or no place is left for the marker.
void RepairLongMarker(CMeasure* pMeasure, EditTransaction* pTransaction, CLongChunkEnd* pMarker,
                      ReleasedList* pReleased)
{
    CLongChunkEnd* pPartner = Partner(pMarker);
    if (!pPartner) {
        RemoveLongElement(pTransaction, pMarker, pReleased);
        return;
    }
    const bool bBegin = pMarker->IsBeginAnchor();
    const std::vector<CVerticalEventChunk*> events = Events(pMeasure);
    const bool bSameMeasure = pPartner->GetMeasure() == pMeasure;
    if (!events.empty()) {
        // With the first event at 1000, a begin marker goes to 999. If its partner stands in the
        // same measure at 900, the element would end before it starts the event, so it is removed
        // instead.
        const CVerticalEventChunk* pEvent = bBegin ? events.front() : events.back();
        const std::int32_t nEvent = pEvent->GetPosition();
        // A partner in another measure lies on the far side of the event.
        const bool bWrongSide =
            bSameMeasure && (bBegin ? pPartner->GetPosition() < nEvent : nEvent < pPartner->GetPosition());
        if (bWrongSide)
            RemoveLongElement(pTransaction, pMarker, pReleased);
        else
            pMarker->SetPosition(pTransaction, bBegin ? nEvent - 1 : nEvent + 1);
        return;
    }
    CMeasure* pOther = bBegin ? pMeasure->GetNextMeasure() : pMeasure->GetPreviousMeasure();
    // No events here means there is nothing to span when both markers are in this measure, and
    // without a neighbour there is nowhere to move the marker.
    if (bSameMeasure || !pOther) {
        RemoveLongElement(pTransaction, pMarker, pReleased);
        return;
    }
    // Used when the neighbour holds no plain chunk: a begin marker then goes to the start of the
    // next measure, an end marker to the end of the previous one.
    std::int32_t nPosition = bBegin ? 0 : 32768;
    const auto& chunks = pOther->GetChunks();
    if (bBegin) {
        auto it = std::find_if(chunks.begin(), chunks.end(), IsPlainChunk);
        if (it != chunks.end())
            nPosition = (*it)->GetPosition() - 1;
    } else {
        auto it = std::find_if(chunks.rbegin(), chunks.rend(), IsPlainChunk);
        if (it != chunks.rend())
            nPosition = (*it)->GetPosition() + 1;
    }
    // The clamp catches a plain chunk at the very edge: position 0 would put the begin marker at
    // -1, so it stays at 0.
    pMarker->MoveToMeasure(pTransaction, pOther, std::clamp(nPosition, 0, 32768));
}

// Walks the chunks (from the end with bBackwards) up to the first vertical
// event met and repairs every old-style marker found.
void RepairMarkers(CMeasure* pMeasure, EditTransaction* pTransaction, ReleasedList* pReleased, bool bBackwards)
{
    // A copy is walked because a repair may move a marker to another measure or delete an element,
    // which changes the measure's own list.
    std::vector<CMeasureChunk*> chunks = pMeasure->GetChunks();
    if (bBackwards)
        std::reverse(chunks.begin(), chunks.end());
    const std::uint32_t tagVert = EnfTag("vert");
    for (CMeasureChunk* pChunk : chunks) {
        // Only markers outside the events are wanted: those before the first event on the forward
        // walk, those behind the last on the backward one.
        if (pChunk->GetTag() == tagVert)
            break;
        if (IsReleased(pReleased, pChunk) || !StillIn(pMeasure, pChunk) || !pChunk->IsLongEnd())
            continue;
        RepairLongMarker(pMeasure, pTransaction, static_cast<CLongChunkEnd*>(pChunk), pReleased);
    }
}

std::int32_t EventTime(const CDurationChunk* pStem)
{
    // A stem without an event counts as standing at time 0.
    const CVerticalEventChunk* pEvent = pStem->GetVerticalEvent();
    return pEvent ? pEvent->GetTimeOffset() : 0;
}

bool IsStemTag(std::uint32_t tag)
{
    return tag == EnfTag("stem") || tag == EnfTag("tstm");
}

// Kinds of a quarter or longer.
constexpr int kLongestBeamlessKind = 4;

// Fewer than two stems make no beam, so BeamLike can hand over whatever run it has gathered, an
// empty one included.
void BeamRun(EditTransaction* pTransaction, CStaff* pStaff, const std::vector<CDurationChunk*>& run)
{
    if (run.size() < 2)
        return;
    CBeamChunkData* pBeam = CBeamChunkData::Create(pTransaction, pStaff);
    if (!pBeam)
        return;
    for (CDurationChunk* pStem : run)
        pBeam->AddMember(pTransaction, pStem);
    // Done once after the last member has joined, since the ends depend on the complete list of
    // members.
    pBeam->UpdateBeamEnds(pTransaction);
}

} // namespace measurepasses

// --- spacing ---------------------------------------------------------------------------------------

void CMeasure::ApplySpacingPass(EditTransaction* pTransaction)
{
    const std::vector<CVerticalEventChunk*> events = measurepasses::Events(this);
    for (CVerticalEventChunk* pEvent : events)
        pEvent->ClearTimeShift();
    const int nSetting = measurepasses::MergeSetting();
    // A negative setting switches merging off. Lyric compaction and layout below still run.
    if (nSetting >= 0) {
        std::int64_t nSum = 0;
        int nCount = 0;
        for (const CVerticalEventChunk* pEvent : events) {
            // Grace events are kept out of the mean width, as they are kept out of the merging
            // itself.
            if (pEvent->GetGraceKind() == 0)
                measurepasses::AddNoteHeadWidths(pEvent, nSum, nCount);
        }
        // Heads 10 and 14 wide give a mean of 12; setting 3 scales that by 0.5, and 6.5 is cut to
        // a distance of 6. Without recognised heads the staff space stands in for the width.
        const double dWidth = nCount > 0 ? static_cast<double>(nSum) / nCount : static_cast<double>(m_nStaffSpace);
        MergeCloseEvents(static_cast<std::int32_t>(dWidth * measurepasses::MergeScale(nSetting) + 0.5),
                         pTransaction);
    }
    // Has to follow the merge, which can append lyrics to an anchor and remove events.
    // CompactLyrics fetches its own event list for that reason, because the one above may hold
    // removed events.
    CompactLyrics();
    UpdateLayout(false);
}

// Walks the events from left to right with one anchor. An event close enough to the anchor gives
// it its voices, lyrics and long-element markers; one too far away, or refused by CanMergeWith,
// becomes the next anchor. Events left without voices are removed in a second walk.
void CMeasure::MergeCloseEvents(std::int32_t nDistance, EditTransaction* pTransaction)
{
    if (m_nLineCount > 5)
        return;
    const std::vector<CVerticalEventChunk*> events = measurepasses::Events(this);
    auto itAnchor = std::find_if(events.begin(), events.end(), [](const CVerticalEventChunk* pEvent) {
        return pEvent->GetGraceKind() == 0 && !measurepasses::HoldsTabStem(pEvent);
    });
    if (itAnchor == events.end())
        return;
    CVerticalEventChunk* pAnchor = *itAnchor;
    // The merged voices take the slots 1, 2, ... of their anchor.
    int nVoiceNumber = 0;
    for (auto it = itAnchor + 1; it != events.end(); ++it) {
        CVerticalEventChunk* pEvent = *it;
        // Grace events and events without voices are passed over: they neither merge nor become
        // the anchor, so the gap is measured across them.
        if (pEvent->GetGraceKind() != 0 || !pEvent->HasAnyVoice())
            continue;
        // Widened before the subtraction so that it cannot overflow. Overlapping events give a
        // negative gap and pass even at distance 0. With the anchor's right edge at 100 and the
        // next left edge at 104, a distance of 6 merges them.
        const std::int64_t nGap = static_cast<std::int64_t>(pEvent->GetLeftExtent()) - pAnchor->GetRightExtent();
        if (nGap > nDistance || !pAnchor->CanMergeWith(*pEvent)) {
            pAnchor = pEvent;
            nVoiceNumber = 0;
            continue;
        }
        // The markers of the absorbed event are moved around the anchor first, starts to one
        // position before it and ends to one behind, while the event still holds its voices.
        const std::int32_t nAt = pAnchor->GetPosition();
        pEvent->MoveLongStartsTo(pTransaction, nAt - 1, true, false);
        pEvent->MoveLongEndsTo(pTransaction, nAt + 1, true, false);
        for (int nSlot = 0; nSlot < kVoiceSlots; ++nSlot) {
            // The number runs on over several events merged into the same anchor: two single-voice
            // events take slots 1 and 2. Slot 0 is not handed out here.
            if (CDurationChunk* pVoice = pEvent->GetVoiceChunk(nSlot))
                pVoice->ChangeVerticalEvent(pTransaction, pAnchor, ++nVoiceNumber);
        }
        const int nLines = std::max(pAnchor->GetLyricCount(), pEvent->GetLyricCount());
        for (int nLine = 0; nLine < nLines; ++nLine) {
            // A copy is changed and goes back through ChangeLyric only if AppendLyric reports a
            // change, so untouched lines cause no edit.
            LyricEntry entry = pAnchor->GetLyric(nLine);
            const LyricEntry other = pEvent->GetLyric(nLine);
            if (!other.m_bEmpty && AppendLyric(entry, other))
                pAnchor->ChangeLyric(pTransaction, nLine, entry);
        }
    }
    // The events are fetched again and removed only now, so the pointers of the first walk stay
    // valid throughout it. Events that had no voice before the merge go as well.
    for (CVerticalEventChunk* pEvent : measurepasses::Events(this)) {
        if (pEvent->HasAnyVoice())
            continue;
        // While recording, the removal goes through the transaction; otherwise the event is simply
        // detached from the measure.
        if (measurepasses::IsRecording(pTransaction))
            pEvent->Delete(pTransaction);
        else
            pEvent->DetachMeasure(this, true, nullptr);
    }
}

void CMeasure::CompactLyrics()
{
    const std::vector<CVerticalEventChunk*> events = measurepasses::Events(this);
    int nLines = 0;
    for (const CVerticalEventChunk* pEvent : events)
        nLines = std::max(nLines, pEvent->GetLyricCount());
    // Going from the last line to the first means that closing a gap only moves lines already
    // looked at, so the indexes still to come hold.
    for (int nLine = nLines - 1; nLine >= 0; --nLine) {
        if (!IsLyricLineEmpty(nLine))
            continue;
        for (CVerticalEventChunk* pEvent : events) {
            for (int i = nLine; i + 1 < nLines; ++i)
                pEvent->SetLyric(pEvent->GetLyric(i + 1), i);
            pEvent->SetLyric(EmptyLyric(), nLines - 1);
        }
    }
    bool bSeveral = false;
    for (CVerticalEventChunk* pEvent : events) {
        pEvent->TrimLyrics();
        bSeveral = bSeveral || pEvent->CountLyrics() > 1;
    }
    // One event with more than one lyric is enough to make the lines count as separate verses,
    // which must keep their places.
    if (bSeveral)
        return;
    for (CVerticalEventChunk* pEvent : events) {
        for (int nLine = 1; nLine < pEvent->GetLyricCount(); ++nLine) {
            const LyricEntry entry = pEvent->GetLyric(nLine);
            if (entry.m_bEmpty)
                continue;
            pEvent->SetLyric(EmptyLyric(), nLine);
            pEvent->SetLyric(entry, 0);
            break;
        }
        pEvent->TrimLyrics();
    }
}

// --- old-style long-element markers ----------------------------------------------------------------

void CMeasure::RepairLeadingLongMarkers(EditTransaction* pTransaction, ReleasedList* pReleased)
{
    measurepasses::RepairMarkers(this, pTransaction, pReleased, false);
}

// Same repair as for the leading markers, with the chunks walked from the end of the measure.
void CMeasure::RepairTrailingLongMarkers(EditTransaction* pTransaction, ReleasedList* pReleased)
{
    measurepasses::RepairMarkers(this, pTransaction, pReleased, true);
}

// --- beams like a model ----------------------------------------------------------------------------

void CMeasure::BeamLike(EditTransaction* pTransaction, const CMeasure* pModel)
{
    if (!pModel || !m_pStaff)
        return;
    for (int nVoice = 0; nVoice < kVoiceSlots; ++nVoice) {
        std::vector<const CBeamChunkData*> beams;
        for (const CVerticalEventChunk* pEvent : measurepasses::Events(pModel)) {
            const CDurationChunk* pStem = pEvent->GetVoiceChunk(nVoice);
            if (!pStem || !measurepasses::IsStemTag(pStem->GetTag()))
                continue;
            const auto* pBeam = dynamic_cast<const CBeamChunkData*>(pStem->GetBeam());
            // A beam is taken only at its first member, so it enters the list once although each
            // of its stems points to it.
            if (pBeam && pBeam->GetMember(0) == pStem)
                beams.push_back(pBeam);
        }
        for (const CBeamChunkData* pBeam : beams) {
            const CDurationChunk* pFirst = pBeam->GetMember(0);
            const CDurationChunk* pLast = pFirst;
            for (const CDurationChunk* p = pFirst; p; p = pBeam->GetNextMember(p))
                pLast = p;
            const std::int32_t t1 = measurepasses::EventTime(pFirst);
            const std::int32_t t2 = measurepasses::EventTime(pLast);
            std::vector<CDurationChunk*> run;
            for (CVerticalEventChunk* pEvent : measurepasses::Events(this)) {
                CDurationChunk* pStem = pEvent->GetVoiceChunk(nVoice);
                const std::int32_t t = pEvent->GetTimeOffset();
                // Both time limits are inclusive. Events without a stem in this voice are passed
                // over and do not break the run.
                if (!pStem || !measurepasses::IsStemTag(pStem->GetTag()) || t < t1 || t > t2)
                    continue;
                // A quarter or longer cannot be beamed and closes the run. Two eighths, a quarter
                // and two eighths under one model beam become two beams.
                if (pStem->GetDurationKind() <= measurepasses::kLongestBeamlessKind) {
                    measurepasses::BeamRun(pTransaction, m_pStaff, run);
                    run.clear();
                } else if (!pStem->IsBeamed()) {
                    // A stem that already has a beam is left out of the run, but does not close
                    // it.
                    run.push_back(pStem);
                }
            }
            // The run still open at the end of the model beam's range has no longer note behind it
            // to close it.
            measurepasses::BeamRun(pTransaction, m_pStaff, run);
        }
    }
}

// --- values ------------------------------------------------------------------------------------------

bool CMeasure::CompressTempoMarks(EditTransaction* pTransaction, double dFactor)
{
    // Written as a negated range so that a NaN factor is refused too.
    if (!(dFactor > 0.0 && dFactor < 1.0))
        return false;
    std::vector<CTempoMarkChunk*> marks;
    const std::uint32_t tagMark = EnfTag("temk");
    for (CMeasureChunk* pChunk : m_chunks) {
        if (pChunk->GetTag() == tagMark)
            marks.push_back(static_cast<CTempoMarkChunk*>(pChunk));
    }
    int nHigh = measurepasses::kTempoLow;
    int nLow = measurepasses::kTempoHigh;
    for (const CTempoMarkChunk* pMark : marks) {
        nHigh = std::max(nHigh, pMark->GetTempo());
        nLow = std::min(nLow, pMark->GetTempo());
    }
    // Without marks the starting values 30 and 200 are still in place and end the pass here, as do
    // marks that share one tempo within those limits.
    if (nLow >= nHigh)
        return false;
    bool bChanged = false;
    for (CTempoMarkChunk* pMark : marks) {
        const int nOld = pMark->GetTempo();
        // Marks of 60 and 120 with factor 0.5 have the middle 90 and become 75 and 106.
        const int nNew = measurepasses::Compressed(nOld, nLow, nHigh, dFactor, measurepasses::kTempoLow,
                                                   measurepasses::kTempoHigh);
        if (nNew != nOld) {
            pMark->ChangeTempo(pTransaction, nNew);
            bChanged = true;
        }
    }
    return bChanged;
}

// Works on one mean velocity per event. The spread between events shrinks towards the middle, and
// the notes of a changed event end up with one common velocity. Means of 40 and 80 with factor
// 0.25 become 45 and 76.
bool CMeasure::CompressEventValues(EditTransaction* pTransaction, double dFactor)
{
    if (!(dFactor > 0.0 && dFactor < 1.0))
        return false;
    std::vector<std::pair<std::vector<CNoteBaseChunk*>, int>> events;
    int nHigh = 0;
    int nLow = measurepasses::kVelocityHigh;
    for (CVerticalEventChunk* pEvent : measurepasses::Events(this)) {
        std::vector<CNoteBaseChunk*> notes = measurepasses::Notes(pEvent);
        const int nMean = measurepasses::MeanVelocity(notes);
        if (nMean < 0)
            continue;
        nHigh = std::max(nHigh, nMean);
        nLow = std::min(nLow, nMean);
        // The mean is stored with the notes because the range must be known before the first
        // velocity is changed.
        events.emplace_back(std::move(notes), nMean);
    }
    if (nLow >= nHigh)
        return false;
    bool bChanged = false;
    for (const auto& [notes, nMean] : events) {
        const int nNew = measurepasses::Compressed(nMean, nLow, nHigh, dFactor, 0, measurepasses::kVelocityHigh);
        if (nNew == nMean)
            continue;
        for (CNoteBaseChunk* pNote : notes)
            pNote->SetVelocity(pTransaction, nNew);
        bChanged = true;
    }
    return bChanged;
}

// The mean of an event decides: if it differs from the default, each of its notes gets the
// default. Events without notes have a mean of -1 and are skipped.
bool CMeasure::ResetNoteVelocities(EditTransaction* pTransaction)
{
    bool bChanged = false;
    for (CVerticalEventChunk* pEvent : measurepasses::Events(this)) {
        const std::vector<CNoteBaseChunk*> notes = measurepasses::Notes(pEvent);
        const int nMean = measurepasses::MeanVelocity(notes);
        if (nMean < 0 || nMean == kDefaultNoteVelocity)
            continue;
        for (CNoteBaseChunk* pNote : notes)
            pNote->SetVelocity(pTransaction, kDefaultNoteVelocity);
        bChanged = true;
    }
    return bChanged;
}

// --- per-element passes ------------------------------------------------------------------------------

void CMeasure::RelayoutPedals()
{
    const std::uint32_t tagStep = EnfTag("ped^");
    const std::uint32_t tagMark = EnfTag("pedl");
    // A copy is walked, since updating the visiting pedals and steps may change the measure's
    // chunk list.
    for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(m_chunks)) {
        if (pChunk->GetTag() == tagMark) {
            if (auto* pMark = dynamic_cast<CPedalChunk*>(pChunk)) {
                pMark->UpdateWidth();
                pMark->UpdateVisitingPedals();
            }
        } else if (pChunk->GetTag() == tagStep) {
            if (auto* pStep = dynamic_cast<CLongPedalStepChunk*>(pChunk)) {
                pStep->UpdateVisitingSteps();
                pStep->ResyncEvents();
            }
        }
    }
}

void CMeasure::ForStems(EditTransaction* pTransaction)
{
    // Relayout is called without the transaction, which the lambda receives but does not use.
    ForStemsWith(pTransaction, [](EditTransaction*, CDurationChunk& stem) { stem.Relayout(); });
}

// The voice chunks themselves stay as they are; the pass goes through to their notes and refreshes
// the MIDI pitch, once for each note.
void CMeasure::ResetVoiceChunks()
{
    for (CVerticalEventChunk* pEvent : measurepasses::Events(this)) {
        for (CNoteBaseChunk* pNote : measurepasses::Notes(pEvent))
            pNote->RefreshMidiPitch();
    }
}

} // namespace bv
