// The play engine of a sequence and its buffer feeder. The engine knows
// what to play (range, loop, tempo) and where playback stands; the feeder
// turns the sequence's events into sequencer events and keeps a record of
// each one it put, so that taken events move the play position on the GUI
// thread.
#pragma once

#include "AfxObject.h"
#include "MIDI/MidiSeams.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace bv {

class CMidi;
class CMidiFlatIterator;
class CMidiNote;
class CMidiPlayEngine;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;
class CMidiMeasure;

// What one put sequencer event stands for: an event and its message index,
// or a position without an event (a system boundary of a part).
struct PlayedEvent
{
    CMidiTrackEvent* event = nullptr;
    CMidiMeasure* measure = nullptr;
    CMidiTrack* track = nullptr;
    int partIndex = -1;
    int time = 0;
    int index = 1;
};

// View hint 2: where playback stands.
class CPlayTimeHint : public CObject
{
public:
    CMidi* midi = nullptr;
    std::vector<int> partPositions;
    int playTime = -1;
    bool playing = false;
    bool scrub = false;
    bool iteratorDone = false;
    // The part's position; -1 for no part.
    int GetPartPosition(int nPart) const
    {
        return nPart >= 0 && size_t(nPart) < partPositions.size() ? partPositions[size_t(nPart)] : -1;
    }
};

class CMidiBufferFeeder
{
public:
    explicit CMidiBufferFeeder(CMidiPlayEngine* pEngine);
    ~CMidiBufferFeeder();
    CMidiBufferFeeder(const CMidiBufferFeeder&) = delete;
    CMidiBufferFeeder& operator=(const CMidiBufferFeeder&) = delete;

    void Reset();
    void Start();
    bool Fill();
    bool Refill();
    void OnTaken(std::uint64_t userData);
    bool IteratorDone() const;
    void OnMidiGone(CMidi* pMidi);
    void OnTrackInserted(CMidiTrack* pTrack);
    void OnTrackRemoved(CMidiTrack* pTrack);
    void OnEventDeleted(CMidiTrackEvent* pEvent);
    // Plays the events between the scrub position and the new one, in the
    // direction of the move.
    void ScrubTo(int nTicks);

    std::uint64_t GetPlayBuffer() const { return m_playBuffer; }
    int GetScrubTime() const { return m_nScrubTime; }
    // Played entries waiting for their taken notice.
    size_t GetWaitingCount() const { return m_playedEvents.size(); }

private:
    bool LoopRestart(int nBufferTime);
    bool NoteOffPasses(CMidiTrackEvent* pEnd, int nPlayedTime);
    void ResoundAtBoundary(int nPart, int nBufferTime);
    void ResetSoundingNotes();
    void PutEvent(int nTime, DWORD message, DWORD reverse, PlayedEvent* pEntry, PlayedEvent* pReverseEntry);
    void ProcessEntry(const PlayedEvent& entry);
    bool ScrubFill();
    // Tells the document's views that a note starts or stops sounding.
    void SendHighlight(CMidiTrackEvent* pNote, const PlayedEvent* pEntry, bool bOn);
    void Unhighlight();

    CMidiPlayEngine* m_pEngine;
    std::uint64_t m_playBuffer = 0;
    std::deque<std::unique_ptr<PlayedEvent>> m_playedEvents;
    std::vector<CMidiTrackEvent*> m_highlighted;
    std::unique_ptr<CMidiFlatIterator> m_pIterator;
    std::vector<std::vector<CMidiNote*>> m_soundingNotes;
    std::vector<std::int32_t> m_noteEnds;
    // The iterator walks plain time order (scrub and record mode) instead
    // of the parts' play orders.
    bool m_bPlainOrder = false;
    int m_nScrubTime = 0;
    int m_nScrubLow = INT32_MIN;
    int m_nScrubHigh = INT32_MAX;
};

class CMidiPlayEngine : public IMidiPlayEngine
{
public:
    explicit CMidiPlayEngine(CMidi* pMidi);
    ~CMidiPlayEngine() override;
    CMidiPlayEngine(const CMidiPlayEngine&) = delete;
    CMidiPlayEngine& operator=(const CMidiPlayEngine&) = delete;

    // --- the sequence's seam ---
    bool IsCurrent() override;
    bool IsPlaying() override;
    bool IsAtResetPosition() override { return m_bAtEnd; }
    bool IsStartResumed() override { return m_bScrubMode; }
    void EnsureFeeder() override { CreateFeeder(); }
    void EnsureRecorder() override {}
    void MakeCurrent() override;
    void Start(bool bResumed) override;
    void Stop() override;
    void RecomputePlayRange() override { ComputeRange(); }
    void OnTrackInserted(CMidiTrack* pTrack) override;
    void OnTrackRemoved(CMidiTrack* pTrack) override;
    void ForgetEvent(CMidiTrackEvent* pEvent) override;
    void DetachSequence() override { DetachMidi(m_pMidi); }
    void SeekToMeasure(int nMeasure) override;
    // From the measure holding the position to the one before or after.
    void StepPosition(int nDirection) override;

    void CreateFeeder();
    CMidiBufferFeeder* GetFeeder() const { return m_pFeeder.get(); }
    void DetachMidi(CMidi* pMidi);
    void ReleaseIfDetached();
    CMidi* GetMidi() const { return m_pMidi; }

    int GetPosition() const { return m_nPosition; }
    int GetPlayTime() const { return m_nPlayTime; }
    int GetTimeOffset() const { return m_nTimeOffset; }
    int GetRangeStart() const { return m_nRangeStart; }
    int GetRangeEnd() const { return m_nRangeEnd; }
    int GetRangeEndPlayed() const { return m_nRangeEndPlayed; }
    bool IsLoop() const { return m_bLoop; }
    bool IsScrubMode() const { return m_bScrubMode; }
    bool IsRecordMode() const { return m_bRecordMode; }
    bool IsTempoOverride() const { return m_bTempoOverride; }
    int GetTempo() const { return m_nTempo; }
    const std::vector<int>& GetPartPositions() const { return m_partPositions; }
    void SetPartPosition(int nPart, int nTime);

    int NotatedToPlayed(int nPart, int nTicks);
    int PlayedToNotated(int nPart, int nPlayed);

    // The engine part of starting and stopping playback.
    void Prepare();
    // After the MIDI console changed the sequence's settings: the tempo and
    // the instruments' programs, pan and volume in force at the position,
    // then the sequencer and instrument set-up again.
    void ApplyMidiSettings();
    void StartEngine();
    void StopEngine();
    // The sequencer's reset, division, tempo and transposition, then every
    // used instrument's set-up and the enabled ports' volumes.
    void ResetSequencer() { SendSetup(); }
    void ComputeRange();
    // The start of the earliest wholly selected score measure over the staff
    // tracks of the score-linked parts; -1 when there is none.
    int FirstWholeSelectedMeasureStart() const;
    void SeekToTime(int nTicks);
    void SeekTo(int nPlayed);
    void SeekNotated(int nNotated, bool bResetEnds);
    // Steps whole play-order entries (or systems) forwards or backwards.
    void MoveByMeasures(int nCount);
    void SetScrubMode(bool bScrub) { m_bScrubMode = bScrub; }
    void ScrubTo(int nTicks);
    // Recording into sequences is switched off: there never is a recorder.
    void DiscardRecorder() {}
    void UpdateTempoFromMidi();
    void SendTempo();
    void SetTempoOverride(int nMicrosecondsPerQuarter);
    void OnTempoPlayed(int nMicrosecondsPerQuarter);

    // --- sequencer notices ---
    void OnPeriod(int nSongTicks);
    void OnTakenEvent(int nTicks, std::uint64_t userData);
    void OnBufferEmpty();
    void OnInputEvent();

    // The length and ticks per beat of the system that holds the position.
    int GetCurrentSystemLength() const;
    int GetCurrentSystemBeat() const;

private:
    void SendSetup();
    void SetPositions(int nPlayed, bool bResetEnds);
    void UpdatePosition(int nNotated);
    SystemPlayOrder* PlayOrder(int nPart);
    void NotifyConsoles(int nCode);
    void SendPlayTimeHint(bool bPlaying);

    CMidi* m_pMidi;
    std::unique_ptr<CMidiBufferFeeder> m_pFeeder;
    int m_nRangeStart = -1;
    int m_nRangeEnd = -1;
    int m_nRangeEndPlayed = -1;
    int m_nPosition = -1;
    std::vector<int> m_partPositions;
    std::vector<int> m_partEnds;
    int m_nTempo = 500000;
    int m_nPlayTime = -1;
    int m_nTimeOffset = 0;
    bool m_bAtEnd = true;
    bool m_bLoop = false;
    bool m_bScrubMode = false;
    bool m_bRecordMode = false;
    bool m_bTempoOverride = false;
    CMidiSystem* m_pCurrentSystem = nullptr;
    int m_nSystemRepeat = 0;
    std::vector<std::unique_ptr<SystemPlayOrder>> m_playOrders;
};

} // namespace bv
