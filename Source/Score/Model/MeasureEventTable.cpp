// The per-event operations of a measure and their staff forms: each applies
// one element operation to the measure's chunks in list order.
#include "Score/Model/Measure.h"

#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/LyricData.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkValueSeam.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/MeasureEventList.h"
#include "Score/Model/Staff.h"

#include <algorithm>
#include <vector>

namespace bv {

namespace measureevents {

// The operation on every voice of every event that the filter accepts.
template <class Filter>
void ForEachVoice(const CMeasure* pMeasure, EditTransaction* pTransaction, Filter accept,
                  const CMeasure::VoiceChunkOperation& operation)
{
    // The event list is fixed before the first operation, but voices are fetched and tested slot
    // by slot, so the filter sees what earlier operations have done.
    for (CVerticalEventChunk* pEvent : Events(pMeasure)) {
        for (int nSlot = 0; nSlot < kVoiceSlots; ++nSlot) {
            CDurationChunk* pVoice = pEvent->GetVoiceChunk(nSlot);
            if (pVoice && accept(*pVoice, nSlot))
                operation(pTransaction, *pVoice);
        }
    }
}

// The chunks with the tag, in list order (a copy: the operation may move them).
template <class Chunk>
std::vector<Chunk*> ChunksWithTag(const CMeasure* pMeasure, const char* pTag)
{
    // The cast below is unchecked: the caller must name the chunk class that belongs to the tag.
    const std::uint32_t tag = EnfTag(pTag);
    std::vector<Chunk*> chunks;
    for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
        if (pChunk->GetTag() == tag)
            chunks.push_back(static_cast<Chunk*>(pChunk));
    }
    return chunks;
}

} // namespace measureevents

// --- values of symbols ---------------------------------------------------------------------------

void CMeasure::ChangeArpeggios(EditTransaction* pTransaction, int nStyle)
{
    for (CVerticalEventChunk* pEvent : measureevents::Events(this)) {
        if (CArpeggioChunk* pArpeggio = pEvent->GetArpeggio())
            pArpeggio->ChangeProperty(pTransaction, nStyle);
    }
}

// Only symbols whose kind equals nKind are changed. Volume comes before kind here, while the staff
// form takes them the other way round.
void CMeasure::ChangeDynamicVolumes(EditTransaction* pTransaction, int nVolume, int nKind)
{
    for (CDynaSymbolChunk* pSymbol : measureevents::ChunksWithTag<CDynaSymbolChunk>(this, "dyns")) {
        if (pSymbol->GetKind() == nKind)
            pSymbol->ChangeVolume(pTransaction, nVolume);
    }
}

// As with the dynamics, the value precedes the kind, and words of another kind are passed over.
void CMeasure::ChangeTempoValues(EditTransaction* pTransaction, int nTempo, int nKind)
{
    for (CTempoSymbolChunk* pWord : measureevents::ChunksWithTag<CTempoSymbolChunk>(this, "temp")) {
        if (pWord->GetKind() == nKind)
            pWord->ChangeTempo(pTransaction, nTempo);
    }
}

void CMeasure::SetChunkProperty(EditTransaction* pTransaction, std::uint32_t tag, bool bSelectedOnly,
                                std::int32_t nValue)
{
    // Without registered value services the call does nothing and gives no sign of it.
    IChunkValueServices* pServices = GetChunkValueServices();
    if (!pServices)
        return;
    for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(m_chunks)) {
        // The tag must match exactly; 0 is no wildcard here, unlike in DeleteChunksInRange.
        // HasValue is asked last, and only chunks that pass it reach ChangeValue.
        if (pChunk->GetTag() == tag && (!bSelectedOnly || pChunk->IsSelected()) && pServices->HasValue(*pChunk))
            pServices->ChangeValue(pTransaction, *pChunk, nValue);
    }
}

// --- voices ----------------------------------------------------------------------------------------

void CMeasure::ChangeVoiceChunks(EditTransaction* pTransaction, int nParameter, int nValue, bool bStems,
                                 bool bRests)
{
    // A voice that is not a stem counts as a rest, so the two flags together cover all voices, and
    // with both false nothing changes.
    measureevents::ForEachVoice(
        this, pTransaction, [&](const CDurationChunk& voice, int) { return voice.IsStem() ? bStems : bRests; },
        [&](EditTransaction* pTx, CDurationChunk& voice) { voice.ChangeParameter(pTx, nParameter, nValue); });
}

void CMeasure::ForSelectedStems(EditTransaction* pTransaction, const VoiceChunkOperation& operation)
{
    measureevents::ForEachVoice(
        this, pTransaction, [](const CDurationChunk& voice, int) { return voice.IsStem() && voice.IsSelected(); },
        operation);
}

// Takes selected voices of both sorts, stems and rests; ForSelectedStems narrows this to stems.
void CMeasure::ForVoiceChunks(EditTransaction* pTransaction, const VoiceChunkOperation& operation)
{
    measureevents::ForEachVoice(
        this, pTransaction, [](const CDurationChunk& voice, int) { return voice.IsSelected(); }, operation);
}

// The selection is not looked at: the operation runs on all stems of the measure.
void CMeasure::ForStemsWith(EditTransaction* pTransaction, const VoiceChunkOperation& operation)
{
    measureevents::ForEachVoice(
        this, pTransaction, [](const CDurationChunk& voice, int) { return voice.IsStem(); }, operation);
}

// Hands over the first two selected voices of each event in slot order. With slots 0, 2 and 3
// selected, the operation gets 0 and 2 and the third is ignored; an event with fewer than two is
// passed over.
void CMeasure::ForSelectedVoicePairs(EditTransaction* pTransaction, const VoicePairOperation& operation)
{
    for (CVerticalEventChunk* pEvent : measureevents::Events(this)) {
        std::vector<CDurationChunk*> selected;
        for (int nSlot = 0; nSlot < kVoiceSlots && selected.size() < 2; ++nSlot) {
            CDurationChunk* pVoice = pEvent->GetVoiceChunk(nSlot);
            if (pVoice && pVoice->IsSelected())
                selected.push_back(pVoice);
        }
        if (selected.size() == 2)
            operation(pTransaction, *selected[0], *selected[1]);
    }
}

// Slots count from 0, so 1 and 3 are the second and fourth voice.
void CMeasure::FlipEvenVoiceStems(EditTransaction* pTransaction)
{
    measureevents::ForEachVoice(
        this, pTransaction, [](const CDurationChunk&, int nSlot) { return nSlot == 1 || nSlot == 3; },
        [](EditTransaction* pTx, CDurationChunk& voice) {
            // The filter looks only at the slot, so voices that are not stem chunks drop out at
            // this cast.
            if (auto* pStem = dynamic_cast<CStemChunk*>(&voice))
                pStem->FlipStem(pTx, false);
        });
}

// --- events ----------------------------------------------------------------------------------------

void CMeasure::MergeSelectedEvents(EditTransaction* pTransaction)
{
    // The walk asks the measure for the next event each time instead of using a list made
    // beforehand, because events are deleted on the way.
    auto* pEvent = static_cast<CVerticalEventChunk*>(FindNextVerticalEvent(nullptr));
    while (pEvent) {
        auto* pNext = static_cast<CVerticalEventChunk*>(FindNextVerticalEvent(pEvent));
        // Both neighbours need a selected voice, and the earlier event needs a free slot. An
        // unselected event in between therefore keeps two selected ones apart.
        if (pNext && pEvent->IsAnySelected() && pNext->IsAnySelected() &&
            pEvent->CountVoices(false) < kVoiceSlots) {
            pNext->MergeVoicesInto(pTransaction, pEvent);
            // Voices that share a beam with ours stay behind; the walk then
            // moves on instead of trying the same pair again.
            if (measureevents::StillIn(this, pNext) && !pNext->HasAnyVoice()) {
                pNext->Delete(pTransaction);
                // pEvent stays the target while its neighbour disappears, so a selected run A, B,
                // C gathers in A: first B is merged and deleted, then C is tried, as long as A has
                // a free slot.
                continue;
            }
        }
        pEvent = pNext;
    }
}

// Works on events with a selected voice and at least two voices in all. The list is made
// beforehand, so events that join the measure during the walk are not split in turn.
void CMeasure::SplitSelectedEvents(EditTransaction* pTransaction)
{
    for (CVerticalEventChunk* pEvent : measureevents::Events(this)) {
        // The list check must come first: it keeps the other tests from touching an event that an
        // earlier step took away.
        if (!measureevents::StillIn(this, pEvent) || !pEvent->IsAnySelected() || pEvent->CountVoices(false) < 2)
            continue;
        pEvent->SpreadVoices(pTransaction);
        // An event that gave up all its voices would stay behind empty, so it is deleted, unless
        // it has already left the list.
        if (measureevents::StillIn(this, pEvent) && !pEvent->HasAnyVoice())
            pEvent->Delete(pTransaction);
    }
}

// --- lyrics ----------------------------------------------------------------------------------------

void CMeasure::TruncateLyrics(EditTransaction* pTransaction, int nCount)
{
    // A negative count is treated as 0 and empties all lines.
    const int nKeep = std::max(nCount, 0);
    for (CVerticalEventChunk* pEvent : measureevents::Events(this)) {
        for (int nLine = pEvent->GetLyricCount() - 1; nLine >= nKeep; --nLine)
            pEvent->ChangeLyric(pTransaction, nLine, EmptyLyric());
    }
}

// Each event gets the same entry, on the line that the entry itself names.
void CMeasure::ChangeLyrics(EditTransaction* pTransaction, const LyricEntry& entry)
{
    for (CVerticalEventChunk* pEvent : measureevents::Events(this))
        pEvent->ChangeLyric(pTransaction, LyricLine(entry), entry);
}

// --- layout records --------------------------------------------------------------------------------

void CMeasure::RefreshVerticalEvents()
{
    // No transaction is involved; the voices are only laid out again.
    for (CVerticalEventChunk* pEvent : measureevents::Events(this))
        pEvent->RelayoutVoices();
}

// --- staff forms -----------------------------------------------------------------------------------

void CStaff::ChangeArpeggios(EditTransaction* pTransaction, int nStyle)
{
    // Like the staff forms below, this runs the measure's own method through EveryMeasure, which
    // skips empty measure slots.
    measureevents::EveryMeasure(this, [&](CMeasure* pMeasure) { pMeasure->ChangeArpeggios(pTransaction, nStyle); });
}

void CStaff::RefreshVerticalEvents()
{
    measureevents::EveryMeasure(this, [](CMeasure* pMeasure) { pMeasure->RefreshVerticalEvents(); });
}

// The arguments change places on the way: kind then volume here, volume then kind in the measure.
// Both are int, so the compiler would not notice a mix-up.
void CStaff::ChangeDynamicSymbols(EditTransaction* pTransaction, int nKind, int nVolume)
{
    measureevents::EveryMeasure(
        this, [&](CMeasure* pMeasure) { pMeasure->ChangeDynamicVolumes(pTransaction, nVolume, nKind); });
}

// Kind and tempo are swapped in the same way when passed on.
void CStaff::ChangeTempoMarks(EditTransaction* pTransaction, int nKind, int nTempo)
{
    measureevents::EveryMeasure(this,
                                [&](CMeasure* pMeasure) { pMeasure->ChangeTempoValues(pTransaction, nTempo, nKind); });
}

void CStaff::ChangeVoiceChunks(EditTransaction* pTransaction, int nParameter, int nValue, bool bStems,
                               bool bRests)
{
    measureevents::EveryMeasure(this, [&](CMeasure* pMeasure) {
        pMeasure->ChangeVoiceChunks(pTransaction, nParameter, nValue, bStems, bRests);
    });
}

void CStaff::ForSelectedStems(EditTransaction* pTransaction, const CMeasure::VoiceChunkOperation& operation)
{
    measureevents::EveryMeasure(this,
                                [&](CMeasure* pMeasure) { pMeasure->ForSelectedStems(pTransaction, operation); });
}

void CStaff::ForVoiceChunks(EditTransaction* pTransaction, const CMeasure::VoiceChunkOperation& operation)
{
    measureevents::EveryMeasure(this, [&](CMeasure* pMeasure) { pMeasure->ForVoiceChunks(pTransaction, operation); });
}

void CStaff::ForStemsWith(EditTransaction* pTransaction, const CMeasure::VoiceChunkOperation& operation)
{
    measureevents::EveryMeasure(this, [&](CMeasure* pMeasure) { pMeasure->ForStemsWith(pTransaction, operation); });
}

void CStaff::ForSelectedVoicePairs(EditTransaction* pTransaction, const CMeasure::VoicePairOperation& operation)
{
    measureevents::EveryMeasure(this,
                                [&](CMeasure* pMeasure) { pMeasure->ForSelectedVoicePairs(pTransaction, operation); });
}

void CStaff::SetChunkProperty(EditTransaction* pTransaction, std::uint32_t tag, bool bSelectedOnly,
                              std::int32_t nValue)
{
    // The value services are looked up anew for each measure, so without them the whole staff
    // stays as it is.
    measureevents::EveryMeasure(
        this, [&](CMeasure* pMeasure) { pMeasure->SetChunkProperty(pTransaction, tag, bSelectedOnly, nValue); });
}

// Events merge only within their own measure; the last event of one is not joined with the first
// of the next.
void CStaff::MergeSelectedVoices(EditTransaction* pTransaction)
{
    measureevents::EveryMeasure(this, [&](CMeasure* pMeasure) { pMeasure->MergeSelectedEvents(pTransaction); });
    // MergeSelectedEvents does not call Relayout itself, so it is done here once, after all
    // measures have been merged. It starts from the first measure, and a staff without one skips
    // it.
    if (CMeasure* pFirst = GetFirstMeasure())
        pFirst->Relayout(pTransaction, false, false);
}

void CStaff::SplitSelectedVoices(EditTransaction* pTransaction)
{
    measureevents::EveryMeasure(this, [&](CMeasure* pMeasure) { pMeasure->SplitSelectedEvents(pTransaction); });
    // As after merging, one Relayout follows the whole pass instead of one per measure.
    if (CMeasure* pFirst = GetFirstMeasure())
        pFirst->Relayout(pTransaction, false, false);
}

} // namespace bv
