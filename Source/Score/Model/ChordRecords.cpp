// The records vertical events build of themselves, listed per measure and
// per staff.
#include "Score/Model/ChordRecord.h"

#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TabNoteChunk.h"
#include "Score/Chunks/TabStemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/Measure.h"
#include "Score/Model/MeasureEventList.h"
#include "Score/Model/Staff.h"

#include <algorithm>
#include <map>

namespace bv {

// Gathers the notes of the voice slots that hold a stem or tablature stem, in slot order, then
// groups them by key and sorts each group. A null event gives a record with no keys and no groups.
ChordRecord MakeChordRecord(CVerticalEventChunk* pEvent)
{
    ChordRecord record;
    record.event = pEvent;
    if (!pEvent)
        return record;
    std::vector<CNoteBaseChunk*> notes;
    for (int v = 0; v < kVoiceSlots; ++v) {
        CDurationChunk* pVoice = pEvent->GetVoiceChunk(v);
        if (auto* pStem = dynamic_cast<CStemChunk*>(pVoice))
            notes.insert(notes.end(), pStem->GetNotes().begin(), pStem->GetNotes().end());
        else if (auto* pTabStem = dynamic_cast<CTabulatureStemChunk*>(pVoice))
            notes.insert(notes.end(), pTabStem->GetNotes().begin(), pTabStem->GetNotes().end());
    }
    // The map's ordering yields the ascending keys. The pitch is refreshed once per note, before
    // any sorting.
    std::map<int, std::vector<CNoteBaseChunk*>> byKey;
    for (CNoteBaseChunk* pNote : notes)
        byKey[pNote->RefreshMidiPitch()].push_back(pNote);
    for (auto& [nKey, group] : byKey) {
        // Stable, so notes equal in kind and dots keep their voice order. A note without a stem
        // counts as kind 0 with 0 dots. Kinds and dots (2, 1), (3, 1), (3, 0) end up as (3, 0),
        // (3, 1), (2, 1).
        std::stable_sort(group.begin(), group.end(), [](const CNoteBaseChunk* a, const CNoteBaseChunk* b) {
            const CDurationChunk* pA = a->GetStem();
            const CDurationChunk* pB = b->GetStem();
            const int nKindA = pA ? pA->GetDurationKind() : 0;
            const int nKindB = pB ? pB->GetDurationKind() : 0;
            if (nKindA != nKindB)
                return nKindA > nKindB;
            return (pA ? pA->GetDots() : 0) < (pB ? pB->GetDots() : 0);
        });
        // Keys and groups grow together, so keys[i] belongs to groups[i].
        record.keys.push_back(nKey);
        record.groups.push_back(std::move(group));
    }
    return record;
}

void CMeasure::CollectEventRecords(ChordRecordList& list) const
{
    for (CVerticalEventChunk* pEvent : measureevents::Events(this))
        list.push_back(MakeChordRecord(pEvent));
}

void CStaff::CollectVerticalEvents(std::vector<ChordRecordList>& lists) const
{
    // Sized up front so that entry m is measure m; a null measure leaves its list empty.
    lists.assign(static_cast<std::size_t>(GetMeasureCount()), ChordRecordList());
    for (int m = 0; m < GetMeasureCount(); ++m) {
        if (const CMeasure* pMeasure = GetMeasure(m))
            pMeasure->CollectEventRecords(lists[static_cast<std::size_t>(m)]);
    }
}

} // namespace bv
