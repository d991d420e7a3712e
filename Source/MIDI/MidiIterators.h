// Iterators that walk the events of a MIDI sequence in time:
// CMidiTrackIterator walks one track measure by measure, optionally in the
// part's play order; CMidiFlatIterator merges the track iterators of a
// sequence, a part or a list of tracks into one stream, forwards or
// backwards.
#pragma once

#include "MIDI/MidiMeasure.h"

#include <climits>
#include <cstdint>
#include <vector>

namespace bv {

class CMidi;
class CMidiMeasure;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;
class CSystem;

// One bar of a part's play order: the bar's index in the part, the bar (a
// score bar the MIDI model does not look into; null in orders the MIDI side
// makes itself), how many times the bar was played before this entry, and
// the bar's MIDI system, taken when the entry is appended.
struct PlayOrderEntry
{
    int nBarIndex = 0;
    CSystem* pBar = nullptr;
    int nPass = 0;
    CMidiSystem* pSystem = nullptr;
};

// The bars of a part in playing order (repeats and jumps unfolded). The
// score part fills it (CPart::GetPlayOrder). Times in the order ("play-order
// time") run from 0 over the entries' lengths, an entry's length being its
// MIDI system's length (0 without one).
class SystemPlayOrder
{
public:
    SystemPlayOrder() { m_entries.reserve(100); }
    SystemPlayOrder(const SystemPlayOrder&) = delete;
    SystemPlayOrder& operator=(const SystemPlayOrder&) = delete;

    void Append(int nBar, CMidiSystem* pSystem);
    void Append(const PlayOrderEntry& entry) { m_entries.push_back(entry); }
    // Keeps the room it has.
    void Clear() { m_entries.clear(); }
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    bool IsEmpty() const { return m_entries.empty(); }
    const PlayOrderEntry& GetEntry(int nIndex) const { return m_entries[static_cast<size_t>(nIndex)]; }
    // The entry's MIDI system; null for an index outside the order.
    CMidiSystem* GetMidiSystem(int nIndex) const;

    // The entry whose play-order span holds the time; a negative time gives
    // the first entry, a time past the end the last; -1 without entries.
    int IndexAtTick(int nTime) const;
    // The first (forward) or last occurrence of the system; -1 when absent.
    int FindSystem(const CMidiSystem* pSystem, bool bForward) const;
    // The first entry of the bar; when the bar has none, that of the nearest
    // bar that has one, stepping to the following bar (with bNext) and the
    // preceding bar (with bPrevious) in turn, the following one first; -1
    // when none is found. Defined with the score model, which knows the
    // bars' neighbours.
    int FindSystem(const CSystem* pBar, bool bNext, bool bPrevious) const;
    // Ticks of the first n entries (n clamped to the order).
    int TicksBefore(int n) const;
    // Ticks of the whole order (the part's played end).
    int TotalTicks() const { return TicksBefore(GetCount()); }

private:
    std::vector<PlayOrderEntry> m_entries;
};

// Time sentinels of the iterators.
constexpr int kMidiIteratorTimeMax = INT_MAX;  // 2147483647
constexpr int kMidiIteratorTimeMin = INT_MIN;  // -2147483648

// The position an iterator reports: an event, or a measure boundary where
// the play order jumps (no event).
class MidiIteratorPosition
{
public:
    // The measure is kept only when there is no event or the event belongs
    // to another measure; true when either is non-null.
    bool Set(CMidiTrackEvent* pEvent, CMidiMeasure* pMeasure, int nStep);
    bool SetEvent(CMidiTrackEvent* pEvent, int nStep);
    void Clear();

    // With a measure its system's start plus the event's played offset;
    // else the event's played time; 0 for a cleared position.
    int GetTime() const;
    CMidiMeasure* GetMeasure() const;
    CMidiTrack* GetTrack() const;
    CMidiPart* GetPart() const;
    // The part's index in the sequence; -1 without a part.
    int GetPartIndex() const;
    CMidiTrackEvent* GetEvent() const { return m_pEvent; }
    // The stored measure (null unless a boundary or an event walked in place
    // of a repeat-last measure).
    CMidiMeasure* GetStoredMeasure() const { return m_pMeasure; }
    int GetStep() const { return m_nStep; }
    bool IsBoundary() const { return m_pEvent == nullptr && m_pMeasure != nullptr; }
    bool IsCleared() const { return m_pEvent == nullptr && m_pMeasure == nullptr; }

private:
    CMidiMeasure* m_pMeasure = nullptr;
    CMidiTrackEvent* m_pEvent = nullptr;
    std::int32_t m_nStep = 0;
};

class IMidiIterator
{
public:
    virtual ~IMidiIterator() = default;
    virtual void SeekPlayTime(int nMode, int nTime) = 0;
    virtual void Seek(bool bForward, int nMode, int nTime) = 0;
    virtual bool Next() = 0;
    virtual CMidiSystem* GetSystem() const = 0;
    virtual int GetNextTime(int nMode) const = 0;
    virtual int GetTime() const { return GetNextTime(0); }
    virtual bool IsBeforeBegin() const = 0;
    virtual bool IsAtEnd() const = 0;
    virtual bool IsValid() const { return !IsBeforeBegin() && !IsAtEnd(); }
    virtual bool IsForward() const = 0;

    const MidiIteratorPosition& GetPosition() const { return m_position; }

protected:
    MidiIteratorPosition m_position;
};

class CMidiTrackIterator : public IMidiIterator
{
public:
    // pPlayOrder null: the part's own order of systems. With bOwns the
    // iterator deletes the play order.
    CMidiTrackIterator(bool bForward, CMidiTrack* pTrack, SystemPlayOrder* pPlayOrder, bool bOwns);
    ~CMidiTrackIterator() override;
    CMidiTrackIterator(const CMidiTrackIterator&) = delete;
    CMidiTrackIterator& operator=(const CMidiTrackIterator&) = delete;

    // nTime in play-order time (the part's own ticks without play order);
    // a negative time puts the iterator before the first measure.
    void SeekPlayTime(int nMode, int nTime) override;
    void Seek(bool bForward, int nMode, int nTime) override;
    bool Next() override;
    CMidiSystem* GetSystem() const override { return m_pSystem; }
    int GetNextTime(int nMode) const override;
    bool IsBeforeBegin() const override { return m_bBeforeBegin; }
    bool IsAtEnd() const override;
    bool IsForward() const override { return m_bForward; }

    // nTime in the part's own ticks; with a play order the system's first
    // (forward) or last (backward) occurrence is taken.
    void SeekScoreTime(int nMode, int nTime);
    void SeekScore(bool bForward, int nMode, int nTime);

    // The system played just before the current one in the direction of
    // iteration; null at the edge.
    CMidiSystem* GetAdjacentSystem() const;
    void SetDirection(bool bForward);

    CMidiTrack* GetTrack() const { return m_pTrack; }
    SystemPlayOrder* GetPlayOrder() const { return m_pPlayOrder; }
    int GetPlayOrderIndex() const { return m_nPlayOrderIndex; }
    // The measure walked for the current system (the previous measure for a
    // repeat-last measure), or null.
    CMidiMeasure* GetWalkedMeasure() const { return m_pMeasure; }
    int GetSystemStart() const { return m_nSystemStart; }
    bool IsJumped() const { return m_bJumped; }
    // The current position or the node the next step starts from is the event.
    bool RefersTo(const CMidiTrackEvent* pEvent) const;

private:
    // The measure whose events are played for the system.
    CMidiMeasure* WalkedMeasure(CMidiSystem* pSystem) const;
    // The track's own measure in the current system.
    CMidiMeasure* SystemMeasure() const;
    CMidiPart* GetPart() const;
    bool NextMeasure();
    bool PreviousMeasure();
    // Makes the iterator one at the end.
    void ClearToEnd();
    // Makes the iterator one before the first measure (of its direction).
    void ClearToStart();
    void PositionInSystem(int nMode, int nOffset);
    bool StepForward();
    bool StepBackward();
    MidiEventList::const_iterator ListBegin() const;
    MidiEventList::const_iterator ListEnd() const;

    CMidiTrack* m_pTrack;
    SystemPlayOrder* m_pPlayOrder;
    bool m_bOwnsPlayOrder;
    int m_nPlayOrderIndex = -1;
    CMidiSystem* m_pSystem = nullptr;
    CMidiMeasure* m_pMeasure = nullptr;
    MidiEventList::const_iterator m_node;
    bool m_bBeforeBegin = true;
    bool m_bForward;
    int m_nSystemStart = 0;
    bool m_bJumped = false;
};

// Iterator orders: whether x comes before y.
bool CompareTrackIterators(int nMode, const CMidiTrackIterator* x, const CMidiTrackIterator* y);
bool CompareIteratorsByTime(const CMidiTrackIterator* x, const CMidiTrackIterator* y);

class CMidiFlatIterator : public IMidiIterator
{
public:
    // Every track of every part, in part order; with bPlayOrders each part's
    // play order is built and owned.
    CMidiFlatIterator(bool bForward, CMidi* pMidi, bool bPlayOrders);
    // The tracks of one part with the given play order (may be null).
    CMidiFlatIterator(bool bForward, CMidiPart* pPart, SystemPlayOrder* pPlayOrder, bool bOwns);
    // The given tracks; with bPlayOrders the orders of their parts are built
    // on first need.
    CMidiFlatIterator(bool bForward, std::vector<CMidiTrack*> tracks, bool bPlayOrders);
    ~CMidiFlatIterator() override;
    CMidiFlatIterator(const CMidiFlatIterator&) = delete;
    CMidiFlatIterator& operator=(const CMidiFlatIterator&) = delete;

    void SeekPlayTime(int nMode, int nTime) override;
    void Seek(bool bForward, int nMode, int nTime) override;
    bool Next() override;
    CMidiSystem* GetSystem() const override;
    int GetNextTime(int nMode) const override;
    bool IsBeforeBegin() const override;
    bool IsAtEnd() const override;
    bool IsForward() const override { return m_bForward; }

    void SeekScoreTime(int nMode, int nTime);
    void SetDirection(bool bForward);
    // The head, or null without track iterators.
    CMidiTrackIterator* GetCurrentTrackIterator() const;
    // The play order kept for the part index (may be null).
    SystemPlayOrder* GetPlayOrder(int nPartIndex) const;
    // The head's adjacent system, or null.
    CMidiSystem* GetAdjacentSystem() const;
    void AddTrack(CMidiTrack* pTrack);
    void RemoveTrack(CMidiTrack* pTrack);
    // Steps every track iterator standing on the event past it (before the
    // event is removed during a walk).
    void SkipEvent(CMidiTrackEvent* pEvent);

    int GetTimeMode() const { return m_nTimeMode; }
    // The message of the current event to continue with (0 none); playback
    // sets it when it stops inside an event, every step clears it.
    int GetMessageIndex() const { return m_nMessageIndex; }
    void SetMessageIndex(int nIndex) { m_nMessageIndex = nIndex; }
    int GetTrackIteratorCount() const { return static_cast<int>(m_iterators.size()); }
    CMidiTrackIterator* GetTrackIterator(int nIndex) const { return m_iterators[static_cast<size_t>(nIndex)]; }

private:
    // The play order for the part (built when this iterator owns its orders).
    SystemPlayOrder* PlayOrderFor(CMidiPart* pPart);
    CMidiTrackIterator* MakeIterator(CMidiTrack* pTrack);
    int HeadIndex() const;
    void SortAll();
    void ResortHead();
    void CopyHeadPosition();
    // Steps with Next when the head is not valid.
    void StepIfHeadInvalid();

    std::vector<CMidiTrackIterator*> m_iterators;
    int m_nTimeMode = 0;
    std::vector<SystemPlayOrder*> m_playOrders;
    bool m_bOwnsPlayOrders = false;
    bool m_bForward;
    int m_nMessageIndex = 0;
};

} // namespace bv
