// CMidiMeasure: the events of one track inside one system of a MIDI part,
// kept in one sorted list. It also lists the performance groups acting on
// its notes and re-renders them when asked.
#pragma once

#include "MIDI/MidiEventOrder.h"
#include "MIDI/MidiObject.h"
#include "MIDI/MidiTrackEvent.h"

#include "AfxString.h"

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace bv {

class CDrumData;
class CMidi;
class CMidiMetaKeySignature;
class CMidiNote;
class CMidiNoteGroup;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;
class EditTransaction;
class IMidiScoreMeasure;
struct MidiTimeSignatureRecord;

struct TimedLyric;

// The syllables of one lyric column (start and duration in ticks from the
// system start).
using MidiLyricEntry = std::vector<TimedLyric>;


class CMidiMeasure : public CMidiRangeSelectionObject
{
public:
    explicit CMidiMeasure(int nId);
    ~CMidiMeasure() override;

    // --- recursive selection over the events ---
    void SelectAll(bool bSelf) override;
    void DeselectAll(bool bSelf) override;
    void SelectRange(int nStart, int nEnd, std::uint32_t nChannelMask) override;
    void SelectWholeRange(bool bSelf) override;
    void ClearRange(bool bSelf) override;
    void MarkAll(bool bValue, bool bSelf) override;
    void MarkFromRangeAll(bool bSelf) override;

    // --- links and times ---
    CMidiMeasure* GetNext() const { return m_pNext; }
    CMidiMeasure* GetPrevious() const { return m_pPrevious; }
    CMidiTrack* GetTrack() const { return m_pTrack; }
    CMidiSystem* GetSystem() const { return m_pSystem; }
    CMidiPart* GetPart() const;
    CMidi* GetMidi() const;
    IMidiScoreMeasure* GetScoreMeasure() const;
    // The system's length; 0 without a system.
    int GetLength() const;
    int GetTicksPerBeat() const;
    std::uint32_t ScoreTimeToTicks(std::uint32_t nValue) const;
    void GetTimeSignature(MidiTimeSignatureRecord& record) const;
    // Start tick of the system; 0 without one.
    int GetStartTime() const;

    // --- event list ---
    // Both directions: the event's attach calls back; the inner call appends
    // and re-sorts. True.
    bool AddEvent(CMidiTrackEvent* pEvent);
    // AddEvent for an event that InsertEventSorted places right after: the
    // whole-list sort is left out where it could not move the other events.
    void AddEventToPlace(CMidiTrackEvent* pEvent);
    // AddEvent (AddEventToPlace when bToPlace) for an event whose class
    // attaches as every track event does (no AttachToMeasure of its own):
    // one in no measure takes this one and is listed without the round trip
    // through the event.
    void AddPlainEvent(CMidiTrackEvent* pEvent, bool bToPlace);
    // SetTimes(nOffset, nOffset) and AddPlainEvent for an event whose class
    // also keeps the track event's offset setters: one in no measure and no
    // list has its offsets stored directly.
    void AddPlainEventAt(CMidiTrackEvent* pEvent, int nOffset);
    // SetTimes(nOffset, nOffset) and AddEvent for a note just made: one in
    // no measure and no list and without an end event has its offsets
    // stored directly (its setters would only relink an end it lacks).
    void AddNewNoteAt(CMidiNote* pNote, int nOffset);
    // Places one event (and a duration event's end event after it) without
    // sorting the whole list.
    void InsertEventSorted(CMidiTrackEvent* pEvent, CMidiTrackEvent* pAfter);
    // InsertEventSorted of an end event that AddEventToPlace has just added,
    // done at once when the event stands last, right behind pAfter (it
    // would stay there); false, with nothing done, otherwise.
    bool PlaceAddedAtEnd(CMidiTrackEvent* pEvent, const CMidiTrackEvent* pAfter);
    // AddPlainEvent(pEnd, true) and PlaceAddedAtEnd(pEnd, pOwner) of an end
    // event in no measure and no list, done at once when the list keeps its
    // order, pOwner stands last at the end's offset and the end goes before
    // it there; false, with nothing done, otherwise.
    bool AppendEndBehindLast(CMidiTrackEvent* pEnd, const CMidiTrackEvent* pOwner);
    bool RemoveEvent(CMidiTrackEvent* pEvent, bool bDelete);
    void SortEvents();
    void SortEventsBy(int nMode);
    void SortByNotatedTime();
    void DeleteAllEvents(bool bDelete);
    void ClearEvents(EditTransaction* pTransaction);
    void DeleteUndoable(EditTransaction* pTransaction);
    // Creates an event of that status and sub-type with the id, attaches it
    // at the offset (played and notated); the event, or null.
    CMidiTrackEvent* InsertNewEvent(int nId, int nOffset, int nStatus, int nSubType);

    const MidiEventList& GetEvents() const { return m_events; }
    int GetEventCount() const { return static_cast<int>(m_events.size()); }
    // Each event keeps the list it is in (and its place there).
    bool ContainsEvent(const CMidiTrackEvent* pEvent) const { return pEvent && pEvent->m_pListedIn == this; }

    // --- searches (list order) ---
    CMidiTrackEvent* GetNextEvent(const CMidiTrackEvent* pEvent) const;
    CMidiTrackEvent* GetPreviousEvent(const CMidiTrackEvent* pEvent) const;
    CMidiTrackEvent* FindNextEvent(const CMidiTrackEvent* pAfter, int nStatus, int nSubType) const;
    CMidiTrackEvent* FindPreviousEvent(const CMidiTrackEvent* pBefore, int nStatus, int nSubType) const;
    CMidiTrackEvent* FindEventAtOrAfter(int nOffset, int nStatus, int nSubType) const;
    CMidiTrackEvent* FindFirstEventAtOrAfter(int nOffset, int nMode) const;
    CMidiTrackEvent* FindLastBefore(int nOffset, int nStatus, int nSubType) const;
    CMidiTrackEvent* FindLastEventBefore(int nOffset, int nMode) const;
    CMidiTrackEvent* FindEventById(int nId) const;
    CMidiNote* FindNote(int nPlayedOffset, int nKey) const;

    // --- performance groups and updates ---
    bool AddGroup(CMidiNoteGroup* pGroup);
    bool RemoveGroup(CMidiNoteGroup* pGroup);
    void RemoveAllGroups();
    const std::list<CMidiNoteGroup*>& GetGroups() const { return m_groups; }
    static void QueueUpdate(CMidiMeasure* pMeasure, bool bPropagate);
    void FlushPendingUpdates(bool bPropagate);
    void RenderGroups();
    void SyncFromScore(bool bApply);
    void ResolveNoteOverlaps();
    void RemoveDuplicateTempos();

    // --- score link ---
    void DetachEventsFromScore();
    void RelayoutScoreMeasure(EditTransaction* pTransaction);
    void SetRepeatLast(EditTransaction* pTransaction, bool bFlag);
    // The score measure sets the mirrored flag whenever its own changes.
    void SetRepeatLastFlag(bool bFlag) { m_bRepeatLast = bFlag ? 1 : 0; }
    bool IsRepeatLast() const { return m_bRepeatLast != 0; }

    // --- key signatures ---
    CMidiMetaKeySignature* GetKeySignature(bool bFallback) const;
    CMidiMetaKeySignature* ChangeKeySignature(EditTransaction* pTransaction, int nKey, int nMode);
    void SetKeySignature(int nKey, int nMode);
    void RemoveKeySignature();

    // Refills the measure with the notes of a drum-pattern style on the
    // system's own beat grid; the track's first measure keeps its pan and
    // volume controllers.
    void FillFromDrumPattern(CDrumData& style);

    // --- other ---
    void RegisterInstruments();
    void UnregisterInstruments();
    bool HasSelection() const;
    bool HasMarkedEvent() const;
    void UpdateKeyRange();
    int GetLowestKey() const { return m_nLowestKey; }
    int GetHighestKey() const { return m_nHighestKey; }
    void UpdateVoiceFlags();
    bool HasVoice(int nVoice) const;
    std::vector<MidiLyricEntry> GetLyrics() const;
    // The lyric groups of the linked score measure (nothing without one),
    // appended in time order: one per note position starting inside the
    // bar, one syllable per verse, durations clipped to the bar.
    void CollectLyrics(std::vector<MidiLyricEntry>& groups) const;

private:
    friend class CMidiTrack;
    friend class CMidiTrackEvent;
    friend class CMidiSystem;
    friend class CMidiPart;

    // What is known of the list's order (the test of OthersKeepOrder on the
    // whole list), kept through appends, removals and single placements and
    // known again after sorts. Kept but for one event: the list without the event
    // m_pOrderAside keeps its order (that event's place or order key
    // changed and it is yet to be placed).
    // Kept but for two: the list without m_pOrderAside and m_pOrderAside2
    // (whose order key changed last) keeps its order. Kept but for a tail:
    // the events before m_pTailStart keep their order, and from it on to
    // the end stand events in any order.
    enum : std::uint8_t {
        kOrderUnknown,
        kOrderKept,
        kOrderBroken,
        kOrderKeptButOne,
        kOrderKeptButTwo,
        kOrderKeptButTail
    };

    void AppendToList(CMidiTrackEvent* pEvent);
    void EraseFromList(CMidiTrackEvent* pEvent);
    void PlaceSorted(CMidiTrackEvent* pEvent, CMidiTrackEvent* pAfter);
    void CountInstrumentUse(CMidiTrackEvent* pEvent, int nDelta);
    // The same with the channel event's instrument known (not null) and a
    // track.
    void CountInstrumentUse(CMidiTrackEvent* pEvent, CMidiInstrument* pInstrument, int nDelta);
    bool OthersKeepOrder() const;
    // With the order kept but for a tail: whether the tail, up to stop (not
    // included), keeps the order behind the events before it.
    bool TailKeepsOrder(MidiEventList::const_iterator stop) const;
    // The whole-list sort of a list kept in order but for a tail, done by
    // placing the tail's events one by one.
    void SortTail();
    bool KeepsOrderWithout(const CMidiTrackEvent* pLeftOut) const;
    // Whether AddEventToPlace would sort the whole list if pEvent, at its
    // offsets, were taken out and added again.
    bool AddingWouldSort(const CMidiTrackEvent* pEvent) const;
    // The same for pEvent, listed, as if its played offset were set to
    // nOffset and back: the order kept is forgotten as by that change.
    bool AddingAtWouldSort(CMidiTrackEvent* pEvent, int nOffset);
    // With the list kept in order without the event at pos: whether it is
    // with it (only pos's run of one offset is looked at). pSkip, when
    // given, is passed over as if not listed.
    std::uint8_t OrderWith(MidiEventList::const_iterator pos, const CMidiTrackEvent* pSkip = nullptr) const;
    // After the event at pos was added (bNew) or moved there. Last behind
    // an earlier offset (or alone) in an order kept without it, it keeps the
    // order at once.
    void NoteListedAt(MidiEventList::const_iterator pos, bool bNew)
    {
        const CMidiTrackEvent* pEvent = *pos;
        if (IsKeptWithout(pEvent) && std::next(pos) == m_events.end() &&
            (pos == m_events.begin() || (*std::prev(pos))->GetPlayedOffset() < pEvent->GetPlayedOffset())) {
            m_nOrder = kOrderKept;
            m_pOrderAside = nullptr;
            return;
        }
        NoteListedElsewhere(pos, bNew);
    }
    void NoteListedElsewhere(MidiEventList::const_iterator pos, bool bNew);
    // The rest of AddEvent for an event that holds this measure and is not
    // listed here; the sort it may need.
    void ListHeldEvent(CMidiTrackEvent* pEvent);
    // pAsideBefore: the event the order was kept without before the append.
    void SortAfterAppend(CMidiTrackEvent* pEvent, std::uint8_t nOrderBefore, const CMidiTrackEvent* pAsideBefore);
    // Moves the event just appended (and pAside, the event the order was
    // kept without before) to where the whole-list sort would put them,
    // when that is known without sorting; false, nothing done, else.
    bool PlaceAppended(CMidiTrackEvent* pEvent, const CMidiTrackEvent* pAside);
    bool SettleAside(const CMidiTrackEvent* pAside, const CMidiTrackEvent* pLast);
    // With the list in order but for pSkip and pSkip2, and behind(event)
    // true of an event exactly when every event from it on is behind the
    // place sought: the first listed event there, not skipped (end when
    // none). The search costs the distance of the place from the nearest
    // of the list's ends and the kNear events near (those listed).
    static constexpr int kPlacedKept = 3;
    static constexpr int kNear = kPlacedKept + 1;
    using NearEvents = std::array<const CMidiTrackEvent*, kNear>;
    template <class Behind>
    MidiEventList::const_iterator FindPlace(Behind behind, const CMidiTrackEvent* pSkip,
                                            const CMidiTrackEvent* pSkip2, const NearEvents& nearEvents) const;
    // The event of pEvent's same-time rank placed last by a search, the
    // last two events such events went before, and the event of its order
    // key placed last by a search: the next one goes near one most often.
    NearEvents PlacedNear(const CMidiTrackEvent* pEvent) const;
    void NotePlaced(const CMidiTrackEvent* pEvent, MidiEventList::const_iterator place);
    void ForgetPlaced(const CMidiTrackEvent* pEvent);
    void ForgetKeyed(const CMidiTrackEvent* pEvent);
    // A listed event's played offset, status or controller values changed.
    void NoteOrderKeyChanged(const CMidiTrackEvent* pEvent);
    bool IsKeptWithout(const CMidiTrackEvent* pEvent) const
    {
        return m_nOrder == kOrderKept || (m_nOrder == kOrderKeptButOne && m_pOrderAside == pEvent);
    }

    CMidiMeasure* m_pNext = nullptr;
    CMidiMeasure* m_pPrevious = nullptr;
    CMidiTrack* m_pTrack = nullptr;
    CMidiSystem* m_pSystem = nullptr;
    MidiEventList m_events;
    const CMidiTrackEvent* m_pToPlace = nullptr;
    std::uint8_t m_nOrder = kOrderKept;
    const CMidiTrackEvent* m_pOrderAside = nullptr;
    const CMidiTrackEvent* m_pOrderAside2 = nullptr;
    const CMidiTrackEvent* m_pTailStart = nullptr;
    // Per same-time rank the events placed last by a search, listed here.
    const CMidiTrackEvent* m_placed[3][kPlacedKept] = {};
    // Per order key the event placed last by a search, listed here, and
    // the key each is kept under; made at the first search in a list of
    // some length. Events of one key placed before many others (sustain
    // values among the notes of a chord) go right behind the last one.
    struct KeyedPlaced
    {
        std::unordered_map<long long, const CMidiTrackEvent*> byKey;
        std::unordered_map<const CMidiTrackEvent*, long long> keyOf;
    };
    std::unique_ptr<KeyedPlaced> m_pKeyedPlaced;
    std::list<CMidiNoteGroup*> m_groups;
    std::int32_t m_nLowestKey = -1;
    std::int32_t m_nHighestKey = -1;
    std::uint8_t m_bRepeatLast = 0;
    std::int32_t m_voiceFlags[4] = {0, 0, 0, 0};
};

// Whole-list sorts of measures made by this process so far (tests and
// benchmarks).
long long MidiMeasureSortCount();
// List steps and comparisons made by this process so far in keeping the
// measures' lists in order: placing events, checking the order and sorting
// (tests and benchmarks).
long long MidiMeasureOrderSteps();

} // namespace bv
