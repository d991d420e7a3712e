/*
 * Plays a MIDI sequence by filling a circular buffer for the sequencer and following its
 * notifications. The engine holds range, tempo and positions; its feeder walks the events in time
 * order and puts their messages into the buffer. StartEngine sends the set-up, fixes the positions
 * and then starts the feeder, which seeks to the play time. From then on OnBufferEmpty refills,
 * OnTakenEvent reports what was played and OnPeriod moves the position. Three time scales meet
 * here: notated time, played time with repeats unfolded, and buffer time, which in normal play is
 * played time less the time offset.
 */
#include "MIDI/Playback/MidiPlayEngine.h"

#include "Document/Document.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiHints.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiIterators.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/MidiTrackEvent.h"
#include "MIDI/Playback/MidiPlayback.h"
#include "MIDI/Playback/MidiPortManager.h"
#include "MIDI/Timer/Timer16.h"

#include <algorithm>

namespace bv {

namespace {

constexpr std::uint32_t kFeederCapacity = 4096;
// One slot for each of 128 keys on 16 channels, indexed by channel * 128 + key: channel 9, key 36
// is slot 1188.
constexpr int kNoteEndCount = 16 * 128;
constexpr int kConsolePlayState = 13;
constexpr int kConsoleTempo = 14;

CMidiPlayback* Playback()
{
    return CMidiPlayback::GetOrCreate();
}

bool IsTempoEvent(const CMidiTrackEvent* pEvent)
{
    return dynamic_cast<const CMidiTempo*>(pEvent) != nullptr;
}

} // namespace

// ===========================================================================
// Feeder

CMidiBufferFeeder::CMidiBufferFeeder(CMidiPlayEngine* pEngine) : m_pEngine(pEngine)
{
    m_playBuffer = AllocCircularBuffer16(kFeederCapacity);
    // -1 lies before any played time, so a note-off finds nothing that holds it back.
    m_noteEnds.assign(kNoteEndCount, -1);
}

CMidiBufferFeeder::~CMidiBufferFeeder()
{
    FreeCircularBuffer16(m_playBuffer);
}

// A note split into pieces is shown through the chunk of its first piece, while the hint still
// names the piece that was played. pEntry is null when a highlight is withdrawn without a played
// event; time and index then keep their defaults.
void CMidiBufferFeeder::SendHighlight(CMidiTrackEvent* pNote, const PlayedEvent* pEntry, bool bOn)
{
    CMidi* pMidi = m_pEngine ? m_pEngine->GetMidi() : nullptr;
    IMidiDocument* pDoc = pMidi ? pMidi->GetDocument() : nullptr;
    CDocument* pFramework = pDoc ? pDoc->GetFrameworkDocument() : nullptr;
    auto* pMidiNote = dynamic_cast<CMidiNote*>(pNote);
    if (!pFramework || !pMidiNote)
        return;
    CMidiNote* pFirst = pMidiNote->GetFirstPiece();
    CPlayHighlight hint((pFirst ? pFirst : pMidiNote)->GetNoteChunk(), bOn);
    hint.event = pMidiNote;
    if (pEntry) {
        hint.time = pEntry->time;
        hint.index = pEntry->index;
    }
    pFramework->UpdateAllViews(nullptr, MIDIHINT_PLAY_HIGHLIGHT, &hint);
}

void CMidiBufferFeeder::Unhighlight()
{
    // The member list is emptied before the hints go out, so whatever a view changes in it can't
    // disturb this loop.
    std::vector<CMidiTrackEvent*> highlighted;
    highlighted.swap(m_highlighted);
    for (CMidiTrackEvent* pNote : highlighted)
        SendHighlight(pNote, nullptr, false);
}

// Buffer and entry list are emptied together because the buffered events carry pointers to the
// entries. Dropping the iterator makes the next Start build a new one.
void CMidiBufferFeeder::Reset()
{
    if (!m_playBuffer)
        m_playBuffer = AllocCircularBuffer16(kFeederCapacity);
    ClearCircularBuffer16(m_playBuffer);
    m_playedEvents.clear();
    Unhighlight();
    m_pIterator.reset();
    std::fill(m_noteEnds.begin(), m_noteEnds.end(), -1);
}

void CMidiBufferFeeder::ResetSoundingNotes()
{
    CMidi* pMidi = m_pEngine ? m_pEngine->GetMidi() : nullptr;
    m_soundingNotes.assign(pMidi ? size_t(pMidi->GetPartCount()) : 0, {});
}

void CMidiBufferFeeder::Start()
{
    std::fill(m_noteEnds.begin(), m_noteEnds.end(), -1);
    CMidi* pMidi = m_pEngine->GetMidi();
    Unhighlight();
    if (pMidi) {
        // Scrubbing and recording follow the notated order; normal play unfolds the repeats. An
        // existing iterator is kept if its order still fits and is only moved to the new time.
        const bool bPlain = m_pEngine->IsScrubMode() || m_pEngine->IsRecordMode();
        if (!m_pIterator || bPlain != m_bPlainOrder) {
            m_pIterator = std::make_unique<CMidiFlatIterator>(true, pMidi, !bPlain);
            m_bPlainOrder = bPlain;
        }
        m_pIterator->SeekPlayTime(MIDI_MODE_PLAYED, std::max(m_pEngine->GetPlayTime(), 0));
    }
    ResetSoundingNotes();
    if (m_pEngine->IsScrubMode()) {
        // Scrubbing puts nothing into the buffer yet. The window is left fully open until the
        // first ScrubTo narrows it.
        m_nScrubTime = m_pEngine->GetPlayTime();
        m_nScrubLow = INT32_MIN;
        m_nScrubHigh = INT32_MAX;
        SetPending_WM_TAKENEVENT16(m_playBuffer, 0);
        return;
    }
    // The marker is the first event in the buffer and carries the start time, ahead of whatever
    // Fill adds.
    SequencerEvent marker;
    marker.time = std::uint32_t(std::max(m_pEngine->GetPlayTime(), 0));
    marker.message = marker.reverseMessage = kTimeOriginMarker;
    PutEvent16(m_playBuffer, &marker);
    // Nothing to play at all: the normal end handling runs at once instead of waiting for a
    // notification.
    if (!Fill())
        m_pEngine->OnBufferEmpty();
    SetPending_WM_TAKENEVENT16(m_playBuffer, 0);
}

// The entry pointers travel as user data and come back through OnTaken, so an entry has to stay in
// m_playedEvents while its event is buffered. Negative times become 0 because the field is
// unsigned.
void CMidiBufferFeeder::PutEvent(int nTime, DWORD message, DWORD reverse, PlayedEvent* pEntry,
                                 PlayedEvent* pReverseEntry)
{
    SequencerEvent e;
    e.time = std::uint32_t(std::max(nTime, 0));
    e.message = message;
    e.reverseMessage = reverse;
    e.userData = reinterpret_cast<std::uintptr_t>(pEntry);
    e.reverseUserData = reinterpret_cast<std::uintptr_t>(pReverseEntry);
    PutEvent16(m_playBuffer, &e);
}

// Decides whether an end event may silence its key, and takes the note off the sounding list
// either way. Ends that don't belong to a note pass.
bool CMidiBufferFeeder::NoteOffPasses(CMidiTrackEvent* pEnd, int nPlayedTime)
{
    auto* pEndEvent = dynamic_cast<CMidiDurationEndEvent*>(pEnd);
    auto* pNote = pEndEvent ? dynamic_cast<CMidiNote*>(pEndEvent->GetOwner()) : nullptr;
    if (!pNote)
        return true;
    CMidiNote* pFirst = pNote->GetFirstPiece();
    const int nPart = pFirst && pFirst->GetMeasure() && pFirst->GetMeasure()->GetPart()
                          ? pFirst->GetMeasure()->GetPart()->GetIndex()
                          : -1;
    if (nPart >= 0 && size_t(nPart) < m_soundingNotes.size()) {
        auto& list = m_soundingNotes[size_t(nPart)];
        list.erase(std::remove(list.begin(), list.end(), pFirst), list.end());
    }
    const int nChannel = pNote->GetChannel();
    const int nIndex = nChannel * 128 + pNote->GetKey();
    if (nChannel < 0 || nIndex < 0 || nIndex >= kNoteEndCount)
        return true;
    // An end is held back while a later note on the same channel and key still sounds. With notes
    // at 0 and 240, each 480 long, the slot holds 720: the end at 480 is dropped and the one at
    // 720 passes.
    return nPlayedTime >= m_noteEnds[size_t(nIndex)];
}

// Strikes the notes still listed as sounding in the part once more. Those put into the buffer
// leave the list; those for which there was no room stay on it.
void CMidiBufferFeeder::ResoundAtBoundary(int nPart, int nBufferTime)
{
    if (nPart < 0 || size_t(nPart) >= m_soundingNotes.size())
        return;
    auto& list = m_soundingNotes[size_t(nPart)];
    size_t nPut = 0;
    for (CMidiNote* pNote : list) {
        if (IsBufFull16(m_playBuffer))
            break;
        auto entry = std::make_unique<PlayedEvent>();
        entry->event = pNote;
        entry->measure = pNote->GetMeasure();
        entry->partIndex = nPart;
        // Entries hold played time, so the offset taken off for the buffer is added back.
        entry->time = nBufferTime + m_pEngine->GetTimeOffset();
        // ProcessEntry reacts to index 1, so the repeated note is highlighted again.
        entry->index = 1;
        PlayedEvent* p = entry.get();
        m_playedEvents.push_back(std::move(entry));
        PutEvent(nBufferTime, pNote->GetShortMessage(1), pNote->GetShortMessage(-1), p, p);
        ++nPut;
    }
    list.erase(list.begin(), list.begin() + std::ptrdiff_t(nPut));
}

// Continues at the start of the range, or returns false when looping is off. The engine is moved
// first because both the locate command and the iterator take the new time from it. The command
// sits in the buffer at the old time, so the jump comes after everything put before it.
bool CMidiBufferFeeder::LoopRestart(int nBufferTime)
{
    if (!m_pEngine->IsLoop())
        return false;
    m_pEngine->SeekNotated(m_pEngine->GetRangeStart(), false);
    const DWORD locate = MakeSequencerCommand24(0x96, std::uint32_t(std::max(m_pEngine->GetPlayTime(), 0)));
    PutEvent(nBufferTime, locate, locate, nullptr, nullptr);
    ResetSoundingNotes();
    Unhighlight();
    if (m_pIterator)
        m_pIterator->SeekPlayTime(MIDI_MODE_PLAYED, std::max(m_pEngine->GetPlayTime(), 0));
    // Times run from the range start again. An end of 7680 left over from the last pass would hold
    // back a note-off at 480.
    std::fill(m_noteEnds.begin(), m_noteEnds.end(), -1);
    return true;
}

// Puts events until the buffer is full. False means that nothing is left and no loop continues;
// reaching the end during this call still gives true, and the next call deals with the end.
bool CMidiBufferFeeder::Fill()
{
    CMidi* pMidi = m_pEngine ? m_pEngine->GetMidi() : nullptr;
    if (!pMidi || !m_pIterator)
        return false;
    if (m_pIterator->IsAtEnd() && !LoopRestart(m_pIterator->GetNextTime(MIDI_MODE_PLAYED) - m_pEngine->GetTimeOffset()))
        return false;
    if (IsBufFull16(m_playBuffer))
        return true;
    CMidiTrack* pFirstTrack = pMidi->GetFirstTrack();
    for (;;) {
        // A message index other than 0 marks an event that was interrupted by a full buffer. It is
        // resumed without advancing and without repeating the checks it has already passed.
        int nIndex = m_pIterator->GetMessageIndex();
        if (nIndex == 0) {
            if (!m_pIterator->Next() || m_pIterator->IsAtEnd())
                return true;
        }
        const MidiIteratorPosition& pos = m_pIterator->GetPosition();
        const int t = m_pIterator->GetNextTime(MIDI_MODE_PLAYED);
        const int nBufferTime = t - m_pEngine->GetTimeOffset();
        const int nRangeEnd = m_pEngine->GetRangeEndPlayed();
        // The comparison is strict, so events exactly at the range end still get through.
        if (nRangeEnd >= 0 && nRangeEnd < t)
            return LoopRestart(nRangeEnd - m_pEngine->GetTimeOffset());
        CMidiTrackEvent* pEvent = pos.GetEvent();
        if (!pEvent) {
            if (!pos.IsBoundary())
                continue;
            // From a boundary on, note ends recorded earlier no longer hold back a note-off.
            std::fill(m_noteEnds.begin(), m_noteEnds.end(), -1);
            const int nPart = pos.GetPartIndex();
            if (pos.GetTrack()) {
                ResoundAtBoundary(nPart, nBufferTime);
                auto entry = std::make_unique<PlayedEvent>();
                entry->measure = pos.GetMeasure();
                entry->track = pos.GetTrack();
                entry->partIndex = nPart;
                entry->time = t;
                PlayedEvent* p = entry.get();
                m_playedEvents.push_back(std::move(entry));
                // An event without a message whose only use is its entry: once taken, it sets the
                // position of the part.
                PutEvent(nBufferTime, 0, 0, p, nullptr);
                if (IsBufFull16(m_playBuffer))
                    return true;
            }
            continue;
        }
        if (nIndex == 0) {
            auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
            const bool bNoteOn = pNote != nullptr;
            // With a range end of 1920, a note starting at 1920 is left out, while the end of an
            // earlier note at 1920 is still sent.
            if (bNoteOn && nRangeEnd >= 0 && t == nRangeEnd)
                continue;
            // Tempo counts from the first track alone, so copies in other tracks can't change it
            // again.
            if (IsTempoEvent(pEvent) && pEvent->GetTrack() != pFirstTrack)
                continue;
            if (pEvent->GetMessageCount() <= 0 || pEvent->GetShortMessage(1) == 0)
                continue;
            // A later piece of a note is normally not struck, because the earlier piece is still
            // sounding. It is struck when that piece lies neither in the same measure nor in the
            // adjacent system, as can happen after a jump.
            if (bNoteOn && pNote->GetPreviousPiece()) {
                CMidiNote* pPrevious = pNote->GetPreviousPiece();
                CMidiMeasure* pPrevMeasure = pPrevious->GetMeasure();
                if (pPrevMeasure == pNote->GetMeasure() ||
                    (pPrevMeasure && pPrevMeasure->GetSystem() == m_pIterator->GetAdjacentSystem()))
                    continue;
            }
            if (bNoteOn) {
                CMidiNote* pFirst = pNote->GetFirstPiece();
                const int nPart = pos.GetPartIndex();
                if (nPart >= 0 && size_t(nPart) < m_soundingNotes.size())
                    m_soundingNotes[size_t(nPart)].push_back(pFirst ? pFirst : pNote);
                const int nChannel = pNote->GetChannel();
                const int nKey = nChannel * 128 + pNote->GetKey();
                // The maximum keeps the latest end when notes on one key overlap; NoteOffPasses
                // compares against it.
                if (nChannel >= 0 && nKey >= 0 && nKey < kNoteEndCount)
                    m_noteEnds[size_t(nKey)] = std::max(m_noteEnds[size_t(nKey)], t + pNote->GetPlayedDuration());
            } else if (dynamic_cast<CMidiDurationEndEvent*>(pEvent)) {
                if (!NoteOffPasses(pEvent, t))
                    continue;
            }
            nIndex = 1;
        }
        const int nLast = pEvent->GetMessageCount();
        for (; nIndex <= nLast; ++nIndex) {
            // Records the message that found no room. If an event has three messages and only the
            // first fits, index 2 is stored and the next call goes on with messages 2 and 3.
            if (IsBufFull16(m_playBuffer)) {
                m_pIterator->SetMessageIndex(nIndex);
                return true;
            }
            auto entry = std::make_unique<PlayedEvent>();
            entry->event = pEvent;
            entry->measure = pos.GetMeasure();
            entry->track = pos.GetTrack();
            entry->partIndex = pos.GetPartIndex();
            entry->time = t;
            entry->index = nIndex;
            // The pointer stays valid after the move, since the list takes over the owner and not
            // the entry itself.
            PlayedEvent* p = entry.get();
            m_playedEvents.push_back(std::move(entry));
            PutEvent(nBufferTime, pEvent->GetShortMessage(nIndex), 0, p, nullptr);
        }
        // Index 0 makes the next turn advance to a new event.
        m_pIterator->SetMessageIndex(0);
    }
}

// At the end of the sequence this still reports more while entries wait in the list, so the engine
// doesn't stop before the last buffered events have been taken.
bool CMidiBufferFeeder::Refill()
{
    if (m_pEngine && m_pEngine->IsScrubMode())
        return ScrubFill();
    if (Fill())
        return true;
    return !m_playedEvents.empty();
}

// Applies one played event to the display. The part position follows each entry that has a part,
// but highlight and tempo react to the first message alone, so an event with several messages acts
// once. Boundary entries have no event and end after the position.
void CMidiBufferFeeder::ProcessEntry(const PlayedEvent& entry)
{
    if (entry.partIndex >= 0)
        m_pEngine->SetPartPosition(entry.partIndex, entry.time);
    CMidiTrackEvent* pEvent = entry.event;
    if (!pEvent || entry.index != 1)
        return;
    if (dynamic_cast<CMidiNote*>(pEvent)) {
        SendHighlight(pEvent, &entry, true);
        m_highlighted.push_back(pEvent);
    } else if (auto* pEnd = dynamic_cast<CMidiDurationEndEvent*>(pEvent)) {
        if (auto* pNote = dynamic_cast<CMidiNote*>(pEnd->GetOwner())) {
            SendHighlight(pNote, &entry, false);
            m_highlighted.erase(std::remove(m_highlighted.begin(), m_highlighted.end(), pNote), m_highlighted.end());
        }
    } else if (auto* pTempo = dynamic_cast<CMidiTempo*>(pEvent)) {
        if (!m_pEngine->IsTempoOverride())
            m_pEngine->OnTempoPlayed(pTempo->GetMicrosecondsPerQuarter());
    }
}

// Handles the named entry and those queued before it: with A, B and C waiting, a notice for C
// processes all three in order.
void CMidiBufferFeeder::OnTaken(std::uint64_t userData)
{
    const auto* pNamed = reinterpret_cast<const PlayedEvent*>(static_cast<std::uintptr_t>(userData));
    // The pointer is searched for and not followed. A late notice for an entry that Reset has
    // removed finds nothing and does no harm to the list.
    auto it = std::find_if(m_playedEvents.begin(), m_playedEvents.end(),
                           [pNamed](const std::unique_ptr<PlayedEvent>& p) { return p.get() == pNamed; });
    if (pNamed && it != m_playedEvents.end()) {
        const auto nCount = std::distance(m_playedEvents.begin(), it) + 1;
        for (std::ptrdiff_t i = 0; i < nCount; ++i) {
            // The entry leaves the list before it is processed and is freed at the end of the
            // turn.
            const std::unique_ptr<PlayedEvent> entry = std::move(m_playedEvents.front());
            m_playedEvents.pop_front();
            ProcessEntry(*entry);
        }
    }
    SetPending_WM_TAKENEVENT16(m_playBuffer, 0);
}

bool CMidiBufferFeeder::IteratorDone() const
{
    return !m_pIterator || m_pIterator->IsAtEnd();
}

void CMidiBufferFeeder::OnMidiGone(CMidi* pMidi)
{
    if (pMidi && pMidi == m_pEngine->GetMidi()) {
        m_pIterator.reset();
        // The sequence and its notes are going: no hint may name them.
        m_highlighted.clear();
    }
}

void CMidiBufferFeeder::OnTrackInserted(CMidiTrack* pTrack)
{
    if (m_pIterator && pTrack)
        m_pIterator->AddTrack(pTrack);
}

// The waiting entries are kept, since buffered events still point to them, but are blanked. With
// no event and part -1, ProcessEntry passes over them.
void CMidiBufferFeeder::OnTrackRemoved(CMidiTrack* pTrack)
{
    if (!pTrack)
        return;
    auto inTrack = [pTrack](const CMidiTrackEvent* pEvent) { return pEvent && pEvent->GetTrack() == pTrack; };
    m_highlighted.erase(std::remove_if(m_highlighted.begin(), m_highlighted.end(), inTrack), m_highlighted.end());
    for (auto& entry : m_playedEvents) {
        if (inTrack(entry->event) || entry->track == pTrack) {
            entry->event = nullptr;
            entry->track = nullptr;
            entry->partIndex = -1;
        }
    }
    for (auto& list : m_soundingNotes)
        list.erase(std::remove_if(list.begin(), list.end(), inTrack), list.end());
    if (m_pIterator)
        m_pIterator->RemoveTrack(pTrack);
}

void CMidiBufferFeeder::OnEventDeleted(CMidiTrackEvent* pEvent)
{
    m_highlighted.erase(std::remove(m_highlighted.begin(), m_highlighted.end(), pEvent), m_highlighted.end());
    if (m_pIterator)
        m_pIterator->SkipEvent(pEvent);
    // Entries stay in the list (their buffered events still name them) but
    // no longer refer to the event.
    for (auto& entry : m_playedEvents) {
        // The part index is kept, so taking this entry still moves the position.
        if (entry->event == pEvent)
            entry->event = nullptr;
    }
    for (auto& list : m_soundingNotes)
        list.erase(std::remove(list.begin(), list.end(), pEvent), list.end());
}

// Sets the window between the last scrub time and the new one, then fills it. Going from 480 to
// 960 covers 480 to 960; going back to 600 afterwards covers 600 to 960. Staying in place narrows
// the window to that one tick.
void CMidiBufferFeeder::ScrubTo(int nTicks)
{
    CMidi* pMidi = m_pEngine ? m_pEngine->GetMidi() : nullptr;
    if (!pMidi || !m_pIterator) {
        m_nScrubTime = nTicks;
        return;
    }
    if (nTicks == m_nScrubTime) {
        m_nScrubLow = m_nScrubHigh = m_nScrubTime;
    } else {
        const bool bForward = nTicks > m_nScrubTime;
        // On a turn, events buffered for the old direction are thrown away and the sequencer is
        // set to the last scrub time. Only then do buffer and iterator change direction, so both
        // start from the same point.
        if (bForward != m_pIterator->IsForward()) {
            ClearCircularBuffer16(m_playBuffer);
            if (CMidiPlayback* pPlayback = CMidiPlayback::Get())
                pPlayback->GoToTime(m_nScrubTime);
            CBufSetDir16(m_playBuffer, bForward ? 1 : -1);
            m_pIterator->SetDirection(bForward);
        }
        m_nScrubLow = bForward ? m_nScrubTime : nTicks;
        m_nScrubHigh = bForward ? nTicks : m_nScrubTime;
    }
    m_nScrubTime = nTicks;
    ScrubFill();
}

// Puts the events inside the window and reports whether there were any; a full buffer also counts
// as true. The events carry no entries, so nothing scrubbed is highlighted or queued in
// m_playedEvents.
bool CMidiBufferFeeder::ScrubFill()
{
    CMidi* pMidi = m_pEngine ? m_pEngine->GetMidi() : nullptr;
    if (!pMidi || !m_pIterator || m_pIterator->IsAtEnd())
        return false;
    if (IsBufFull16(m_playBuffer))
        return true;
    bool bPut = false;
    for (;;) {
        int nIndex = m_pIterator->GetMessageIndex();
        if (nIndex == 0 && (!m_pIterator->Next() || m_pIterator->IsAtEnd()))
            return bPut;
        CMidiTrackEvent* pEvent = m_pIterator->GetPosition().GetEvent();
        if (!pEvent)
            continue;
        const int t = m_pIterator->GetNextTime(MIDI_MODE_PLAYED);
        if (t < m_nScrubLow || t > m_nScrubHigh) {
            // Beyond means past the window in the direction of travel. An event on the near side
            // is skipped for good.
            const bool bBeyond = m_pIterator->IsForward() ? t > m_nScrubHigh : t < m_nScrubLow;
            if (bBeyond) {
                // The next scrub starts with this event.
                m_pIterator->SetMessageIndex(std::max(nIndex, 1));
                return bPut;
            }
            m_pIterator->SetMessageIndex(0);
            continue;
        }
        auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
        if (pEvent->GetStatus() == MIDI_STATUS_META || pEvent->GetMessageCount() <= 0 ||
            pEvent->GetShortMessage(1) == 0 || (pNote && pNote->GetPreviousPiece())) {
            m_pIterator->SetMessageIndex(0);
            continue;
        }
        const int nLast = pEvent->GetMessageCount();
        for (nIndex = std::max(nIndex, 1); nIndex <= nLast; ++nIndex) {
            if (IsBufFull16(m_playBuffer)) {
                m_pIterator->SetMessageIndex(nIndex);
                return true;
            }
            // Both directions are supplied: the negative index asks for the message to use when
            // the buffer runs backwards.
            PutEvent(t, pEvent->GetShortMessage(nIndex), pEvent->GetShortMessage(-nIndex), nullptr, nullptr);
            bPut = true;
        }
        m_pIterator->SetMessageIndex(0);
    }
}

// ===========================================================================
// Engine

CMidiPlayEngine::CMidiPlayEngine(CMidi* pMidi) : m_pMidi(pMidi)
{
    ComputeRange();
    if (m_pMidi) {
        if (MidiInstrumentList* pList = m_pMidi->GetInstrumentList())
            pList->AssignChannelsIfNeeded();
    }
}

CMidiPlayEngine::~CMidiPlayEngine()
{
    // Get is used here and not Playback(), so destroying an engine doesn't create a playback
    // object.
    if (CMidiPlayback* pPlayback = CMidiPlayback::Get())
        pPlayback->ForgetEngine(this);
}

bool CMidiPlayEngine::IsCurrent()
{
    CMidiPlayback* pPlayback = CMidiPlayback::Get();
    return pPlayback && pPlayback->GetEngine() == this;
}

bool CMidiPlayEngine::IsPlaying()
{
    CMidiPlayback* pPlayback = Playback();
    return pPlayback && pPlayback->GetEngine() == this && pPlayback->IsPlaying();
}

void CMidiPlayEngine::MakeCurrent()
{
    if (CMidiPlayback* pPlayback = Playback())
        pPlayback->SetEngine(this);
}

void CMidiPlayEngine::Start(bool bResumed)
{
    // Scrub mode survives only a resumed start; a fresh start drops it.
    m_bScrubMode = m_bScrubMode && bResumed;
    if (CMidiPlayback* pPlayback = Playback()) {
        if (pPlayback->GetEngine() != this)
            pPlayback->SetEngine(this);
        pPlayback->Start();
    }
}

void CMidiPlayEngine::Stop()
{
    if (CMidiPlayback* pPlayback = CMidiPlayback::Get()) {
        if (pPlayback->GetEngine() == this)
            pPlayback->Stop();
    }
}

void CMidiPlayEngine::OnTrackInserted(CMidiTrack* pTrack)
{
    if (m_pFeeder)
        m_pFeeder->OnTrackInserted(pTrack);
}

void CMidiPlayEngine::OnTrackRemoved(CMidiTrack* pTrack)
{
    if (m_pFeeder)
        m_pFeeder->OnTrackRemoved(pTrack);
}

void CMidiPlayEngine::ForgetEvent(CMidiTrackEvent* pEvent)
{
    if (m_pFeeder)
        m_pFeeder->OnEventDeleted(pEvent);
}

void CMidiPlayEngine::SeekToMeasure(int nMeasure)
{
    if (m_pMidi)
        SeekToTime(m_pMidi->MeasureBeatToTime(nMeasure, 0, 0));
}

// Only the sign counts: a direction of 3 moves one measure on, just like 1. The target is the
// start of a measure and not below measure 0.
void CMidiPlayEngine::StepPosition(int nDirection)
{
    if (!m_pMidi || nDirection == 0)
        return;
    int nMeasure = 0;
    int nBeat = 0;
    int nTick = 0;
    m_pMidi->TimeToMeasureBeat(PlayedToNotated(0, m_nPosition), nMeasure, nBeat, nTick);
    SeekToMeasure(std::max(0, nMeasure + (nDirection < 0 ? -1 : 1)));
}

void CMidiPlayEngine::CreateFeeder()
{
    if (!m_pFeeder)
        m_pFeeder = std::make_unique<CMidiBufferFeeder>(this);
}

// Ends the life of the engine, which therefore has to be allocated with new. Callers must not
// touch it after this returns.
void CMidiPlayEngine::DetachMidi(CMidi* pMidi)
{
    if (!pMidi || pMidi != m_pMidi)
        return;
    // The feeder compares against GetMidi(), so it has to be told before m_pMidi is cleared.
    if (m_pFeeder)
        m_pFeeder->OnMidiGone(pMidi);
    CMidiPlayback* pPlayback = CMidiPlayback::Get();
    if (pPlayback && pPlayback->GetEngine() == this) {
        // Stopping comes first because StopEngine releases the ports only while m_pMidi is set.
        pPlayback->Stop();
        m_pMidi = nullptr;
        pPlayback->SetEngine(nullptr); // deletes this engine
        return;
    }
    m_pMidi = nullptr;
    delete this;
}

void CMidiPlayEngine::ReleaseIfDetached()
{
    if (!m_pMidi)
        delete this;
}

// Builds the order of a part on first use and caches it. Null tells the callers that played and
// notated time are the same, which holds when scrubbing, when recording and for an empty order.
// StartEngine and ComputeRange clear the cache so that a changed sequence is read again.
SystemPlayOrder* CMidiPlayEngine::PlayOrder(int nPart)
{
    if (!m_pMidi || nPart < 0 || nPart >= m_pMidi->GetPartCount() || m_bScrubMode || m_bRecordMode)
        return nullptr;
    if (m_playOrders.size() < size_t(m_pMidi->GetPartCount()))
        m_playOrders.resize(size_t(m_pMidi->GetPartCount()));
    std::unique_ptr<SystemPlayOrder>& pOrder = m_playOrders[size_t(nPart)];
    if (!pOrder)
        pOrder.reset(m_pMidi->GetPart(nPart)->BuildPlayOrder());
    return pOrder && !pOrder->IsEmpty() ? pOrder.get() : nullptr;
}

// Converts through the start of the system. If A (0 to 1920) is played twice before B (from 1920),
// notated 2000 lies in B, which has 3840 ticks before it: 2000 + 3840 - 1920 = 3920. Negative
// times and systems that aren't played give 0.
int CMidiPlayEngine::NotatedToPlayed(int nPart, int nTicks)
{
    if (nTicks < 0)
        return 0;
    SystemPlayOrder* pOrder = PlayOrder(nPart);
    if (!pOrder)
        return nTicks;
    CMidiSystem* pSystem = m_pMidi->GetPart(nPart)->FindSystemAt(nTicks, 0);
    const int nEntry = pSystem ? pOrder->FindSystem(pSystem, true) : -1;
    if (nEntry < 0)
        return 0;
    return nTicks + pOrder->TicksBefore(nEntry) - pSystem->GetStartTime();
}

// The way back: played 3920 gives 3920 + 1920 - 3840 = 2000. Several played times can share one
// notated time; with A played twice, both 100 and 2020 give 100. Times outside the order give 0.
int CMidiPlayEngine::PlayedToNotated(int nPart, int nPlayed)
{
    SystemPlayOrder* pOrder = PlayOrder(nPart);
    if (!pOrder)
        return nPlayed;
    if (nPlayed < 0 || nPlayed >= pOrder->TotalTicks())
        return 0;
    const int nEntry = pOrder->IndexAtTick(nPlayed);
    CMidiSystem* pSystem = pOrder->GetMidiSystem(nEntry);
    if (!pSystem)
        return 0;
    return nPlayed + pSystem->GetStartTime() - pOrder->TicksBefore(nEntry);
}

void CMidiPlayEngine::SetPartPosition(int nPart, int nTime)
{
    if (nPart < 0)
        return;
    if (size_t(nPart) >= m_partPositions.size())
        m_partPositions.resize(size_t(nPart) + 1, -1);
    const int nNotated = PlayedToNotated(nPart, nTime);
    m_partPositions[size_t(nPart)] = nNotated;
    // Part 0 leads the overall position. Another part sets it only while the slot of part 0 is
    // negative, meaning unset or ended.
    if (nPart == 0 || m_partPositions[0] < 0)
        m_nPosition = nNotated;
}

// Takes a played time and derives the notated position of each part from it. m_nPlayTime stays on
// the played scale, while m_nPosition is notated.
void CMidiPlayEngine::SetPositions(int nPlayed, bool bResetEnds)
{
    const int nParts = m_pMidi ? m_pMidi->GetPartCount() : 0;
    if (bResetEnds) {
        m_partEnds.resize(size_t(nParts), -1);
        for (int i = 0; i < nParts; ++i) {
            SystemPlayOrder* pOrder = PlayOrder(i);
            // The end is kept in played ticks plus one, and UpdatePosition tests it with a strict
            // comparison. A part of 1920 ticks is stored as 1921 and counts as ended from 1922.
            m_partEnds[size_t(i)] = (pOrder ? pOrder->TotalTicks() : m_pMidi->GetPart(i)->GetEndTime()) + 1;
        }
    }
    m_partPositions.resize(size_t(nParts), -1);
    for (int i = 0; i < nParts; ++i)
        m_partPositions[size_t(i)] = PlayedToNotated(i, nPlayed);
    m_nPosition = nParts > 0 ? m_partPositions[0] : nPlayed;
    m_nPlayTime = nPlayed;
}

void CMidiPlayEngine::NotifyConsoles(int nCode)
{
    IMidiDocument* pDoc = m_pMidi ? m_pMidi->GetDocument() : nullptr;
    MidiConsoleNotifier::Notify(pDoc, nCode, 0);
}

void CMidiPlayEngine::UpdatePosition(int nNotated)
{
    m_nPosition = nNotated;
    if (m_pMidi && m_pMidi->GetPartCount() > 0) {
        CMidiPart* pPart = m_pMidi->GetPart(0);
        CMidiSystem* pLast = pPart->GetLastSystem();
        m_pCurrentSystem = pPart->FindSystemAt(nNotated, 0);
        m_nSystemRepeat = 0;
        // Past the end: the how-manieth repeat of the last system.
        if (pLast && nNotated >= pLast->GetEndTime() && pLast->GetLength() > 0) {
            m_pCurrentSystem = pLast;
            // With the last system ending at 7680 and 1920 long, position 9700 gives 2020 / 1920 +
            // 1 = 2; position 7680 itself already gives 1.
            m_nSystemRepeat = (nNotated - pLast->GetEndTime()) / pLast->GetLength() + 1;
        }
    }
    if (!m_bScrubMode && !m_bRecordMode) {
        for (size_t i = 0; i < m_partPositions.size() && i < m_partEnds.size(); ++i) {
            if (m_partEnds[i] >= 0 && m_partEnds[i] < m_nPlayTime)
                m_partPositions[i] = -2;
        }
    }
    if (m_pMidi)
        m_pMidi->SetPlayPosition(m_nPosition);
    NotifyConsoles(kConsolePlayState);
    SendPlayTimeHint(true);
    // Notated positions are compared here, whereas Fill uses the played end. After the stop,
    // ComputeRange puts the position back to the start of the range.
    if (m_nRangeEnd >= 0 && m_nRangeEnd < m_nPosition) {
        m_bAtEnd = true;
        Stop();
        ComputeRange();
    }
}

void CMidiPlayEngine::SendSetup()
{
    if (!m_pMidi)
        return;
    CMidiPlayback* pPlayback = Playback();
    if (!pPlayback)
        return;
    pPlayback->SendCommand(MakeSequencerCommand24(0x98, 0));
    // Four divisions, shifted up by eight bits: a division of 480 gives 1920 and a value of
    // 491520.
    pPlayback->SendCommand(MakeSequencerCommand24(0x88, std::uint32_t(4 * m_pMidi->GetDivision()) << 8));
    // A tempo set by the user is kept; otherwise the tempo at the current position is looked up
    // before it is sent.
    if (!m_bTempoOverride)
        UpdateTempoFromMidi();
    SendTempo();
    pPlayback->SendCommand(MakeSequencerChannelCommand(0x82, 0x7F, 0xF, m_pMidi->GetTransposition()) | 0xFFF000u);
    if (MidiPortManager* pPorts = MidiPortManager::Get())
        pPorts->ReserveAll(m_pMidi);
    if (MidiInstrumentList* pList = m_pMidi->GetInstrumentList())
        pList->SendSetup();
}

void CMidiPlayEngine::Prepare()
{
    SendSetup();
}

// Goes back to the values of the sequence: UpdateTempoFromMidi drops a tempo override, and the
// instruments are taken as they stand at the current position.
void CMidiPlayEngine::ApplyMidiSettings()
{
    if (!m_pMidi)
        return;
    UpdateTempoFromMidi();
    if (MidiInstrumentList* pList = m_pMidi->GetInstrumentList())
        pList->UpdateFromTracksAt(std::max(m_nPosition, 0));
    SendSetup();
}

void CMidiPlayEngine::StartEngine()
{
    if (!m_pMidi)
        return;
    SendSetup();
    m_bAtEnd = false;
    m_bLoop = m_pMidi->m_bLoop != 0;
    // Outside recording, buffer time and played time coincide. A recording keeps the offset it was
    // given.
    if (!m_bRecordMode)
        m_nTimeOffset = 0;
    // The cached orders go before SetPositions, which rebuilds them for the part ends, and the
    // positions come before the feeder, which seeks to m_nPlayTime.
    m_playOrders.clear();
    SetPositions(std::max(m_nPlayTime, 0), true);
    CreateFeeder();
    m_pFeeder->Start();
    if (IMidiDocument* pDoc = m_pMidi ? m_pMidi->GetDocument() : nullptr)
        pDoc->UpdateMidiViews(0, nullptr);
    NotifyConsoles(kConsolePlayState);
}

void CMidiPlayEngine::StopEngine()
{
    if (m_pFeeder)
        m_pFeeder->Reset();
    m_bRecordMode = false;
    if (MidiPortManager* pPorts = MidiPortManager::Get(); pPorts && m_pMidi)
        pPorts->ReleaseAll(m_pMidi);
    SendPlayTimeHint(false);
    NotifyConsoles(kConsolePlayState);
}

void CMidiPlayEngine::SendPlayTimeHint(bool bPlaying)
{
    IMidiDocument* pDoc = m_pMidi ? m_pMidi->GetDocument() : nullptr;
    if (!pDoc)
        return;
    CPlayTimeHint hint;
    hint.midi = m_pMidi;
    hint.partPositions = m_partPositions;
    hint.playTime = m_nPlayTime;
    hint.playing = bPlaying;
    hint.scrub = m_bScrubMode;
    hint.iteratorDone = !m_pFeeder || m_pFeeder->IteratorDone();
    pDoc->UpdateMidiViews(MIDIHINT_PLAY_TIME, &hint);
}

// Works out the range and goes back to its start. The cached orders are dropped first, since the
// conversions below rely on them. With a feeder present, its buffer is emptied too, so callers
// that want to keep playing must start again afterwards.
void CMidiPlayEngine::ComputeRange()
{
    m_playOrders.clear();
    if (!m_pMidi)
        return;
    const int nStart = m_pMidi->GetPlayRangeStart();
    // -1 marks a sequence without measures; otherwise the start is at least 0.
    m_nRangeStart = nStart < 1 && m_pMidi->GetMeasureCount() == 0 ? -1 : std::max(nStart, 0);
    const int nSelected = FirstWholeSelectedMeasureStart();
    // A selection can move the start later but not earlier: with a start of 0 and a selected
    // measure at 3840, play begins at 3840.
    if (nSelected >= 0)
        m_nRangeStart = std::max(m_nRangeStart, nSelected);
    if (m_pMidi->m_bWholePiece) {
        // -1 means no end, which is why the tests elsewhere ask for >= 0 first.
        m_nRangeEnd = m_nRangeEndPlayed = -1;
    } else {
        m_nRangeEnd = m_pMidi->GetPlayRangeEnd();
        m_nRangeEndPlayed = NotatedToPlayed(0, m_nRangeEnd);
    }
    SetPositions(NotatedToPlayed(0, std::max(m_nRangeStart, 0)), true);
    if (m_pFeeder)
        m_pFeeder->Reset();
    m_pCurrentSystem = nullptr;
    for (int i = 0; i < m_pMidi->GetPartCount() && !m_pCurrentSystem; ++i)
        m_pCurrentSystem = m_pMidi->GetPart(i)->GetFirstSystem();
    m_nSystemRepeat = 0;
    m_bAtEnd = true;
    NotifyConsoles(kConsolePlayState);
}

// Gives the earliest start among wholly selected measures, or -1 if there are none. Parts and
// tracks with no counterpart in the score are passed over.
int CMidiPlayEngine::FirstWholeSelectedMeasureStart() const
{
    if (!m_pMidi->GetScore())
        return -1;
    int nEarliest = -1;
    for (int i = 0; i < m_pMidi->GetPartCount(); ++i) {
        const CMidiPart* pPart = m_pMidi->GetPart(i);
        if (!pPart->GetScorePart())
            continue;
        for (int t = 0; t < pPart->GetTrackCount(); ++t) {
            const CMidiTrack* pTrack = pPart->GetTrack(t);
            if (!pTrack || !pTrack->GetStaff())
                continue;
            for (const CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
                const IMidiScoreMeasure* pScoreMeasure = pMeasure->GetScoreMeasure();
                if (pScoreMeasure && pScoreMeasure->IsWholeSelected()) {
                    const int nStart = pMeasure->GetStartTime();
                    if (nEarliest < 0 || nStart < nEarliest)
                        nEarliest = nStart;
                    // The first hit is enough for this track, as the walk goes from measure to
                    // following measure.
                    break;
                }
            }
        }
    }
    return nEarliest;
}

void CMidiPlayEngine::SeekToTime(int nTicks)
{
    SeekTo(NotatedToPlayed(0, std::max(nTicks, m_nRangeStart)));
}

// Takes played time. During play it stops, moves and starts again; the playing state has to be
// read before the stop, and tempo and override are saved there and restored before the restart.
void CMidiPlayEngine::SeekTo(int nPlayed)
{
    if (!m_pMidi)
        return;
    const bool bPlaying = IsPlaying();
    const bool bOverride = m_bTempoOverride;
    const int nTempo = m_nTempo;
    if (bPlaying) {
        Stop();
        ComputeRange();
    }
    SetPositions(std::max(nPlayed, 0), false);
    UpdatePosition(m_nPosition);
    if (bPlaying) {
        if (bOverride) {
            m_nTempo = nTempo;
            m_bTempoOverride = true;
        }
        // Starting the playback object directly leaves the scrub flag alone, which Start(false)
        // would clear.
        if (CMidiPlayback* pPlayback = Playback())
            pPlayback->Start();
    }
}

void CMidiPlayEngine::SeekNotated(int nNotated, bool bResetEnds)
{
    if (m_pMidi)
        SetPositions(NotatedToPlayed(0, nNotated), bResetEnds);
}

void CMidiPlayEngine::MoveByMeasures(int nCount)
{
    if (!m_pMidi || nCount == 0 || m_pMidi->GetPartCount() == 0)
        return;
    if (SystemPlayOrder* pOrder = PlayOrder(0)) {
        const int nEntry = std::max(pOrder->IndexAtTick(std::max(m_nPlayTime, 0)), 0);
        // Moves by entries of the play order and stays within it: from entry 3 of 5, four steps on
        // end at entry 4. No seek follows when the entry doesn't change.
        const int nTarget = std::clamp(nEntry + nCount, 0, pOrder->GetCount() - 1);
        if (nTarget != nEntry)
            SeekTo(pOrder->TicksBefore(nTarget));
        return;
    }
    CMidiSystem* pSystem = m_pCurrentSystem ? m_pCurrentSystem : m_pMidi->GetPart(0)->GetFirstSystem();
    if (!pSystem)
        return;
    int nRepeat = m_nSystemRepeat;
    int nSteps = 0;
    // Without a play order the steps go from system to system. Going forward past the last one
    // counts virtual repeats of it, and going back uses those up before moving to earlier systems.
    // nSteps stays 0 at the very beginning, so no seek is made.
    for (int i = 0; i < std::abs(nCount); ++i, ++nSteps) {
        if (nCount > 0) {
            if (pSystem->GetNext())
                pSystem = pSystem->GetNext();
            else
                ++nRepeat;
        } else if (nRepeat > 0) {
            --nRepeat;
        } else if (pSystem->GetPrevious()) {
            pSystem = pSystem->GetPrevious();
        } else {
            break;
        }
    }
    if (nSteps > 0)
        SeekTo(pSystem->GetStartTime() + nRepeat * pSystem->GetLength());
}

void CMidiPlayEngine::ScrubTo(int nTicks)
{
    if (!m_bScrubMode || !m_pFeeder || !IsCurrent() || !IsPlaying())
        return;
    const int t = std::max(nTicks, 0);
    // The events go into the buffer before the sequencer moves, so they are there when it passes
    // their times.
    m_pFeeder->ScrubTo(t);
    if (CMidiPlayback* pPlayback = CMidiPlayback::Get())
        pPlayback->GoToTime(t);
}

void CMidiPlayEngine::UpdateTempoFromMidi()
{
    if (!m_pMidi)
        return;
    CMidiTempo* pTempo = m_pMidi->FindTempoAt(std::max(m_nPosition, 0));
    if (!pTempo)
        pTempo = m_pMidi->GetTempo();
    // Falls back to 500000 microseconds per quarter, which is 120 beats per minute.
    m_nTempo = pTempo && pTempo->GetMicrosecondsPerQuarter() > 0 ? pTempo->GetMicrosecondsPerQuarter() : 500000;
    m_bTempoOverride = false;
    if (IsCurrent() && IsPlaying())
        SendTempo();
}

void CMidiPlayEngine::SendTempo()
{
    // A tempo from the song is sent with the play time it belongs to, an override with all bits
    // set in place of a time.
    const std::uint32_t extra = m_bTempoOverride ? 0xFFFFFFFFu : std::uint32_t(std::max(m_nPlayTime, 0));
    MidiMessage16(MakeSequencerCommand24(0x89, std::uint32_t(m_nTempo)), extra);
    NotifyConsoles(kConsoleTempo);
}

// Outside playback the value is only stored; SendSetup sends it on the next start and, because of
// the flag, doesn't replace it with the tempo of the song.
void CMidiPlayEngine::SetTempoOverride(int nMicrosecondsPerQuarter)
{
    m_nTempo = nMicrosecondsPerQuarter;
    m_bTempoOverride = true;
    if (IsCurrent() && IsPlaying()) {
        MidiMessage16(MakeSequencerCommand24(0x89, std::uint32_t(m_nTempo)), 0xFFFFFFFFu);
        NotifyConsoles(kConsoleTempo);
    }
}

// Sends nothing to the sequencer, since the tempo event itself went through the buffer.
void CMidiPlayEngine::OnTempoPlayed(int nMicrosecondsPerQuarter)
{
    m_nTempo = nMicrosecondsPerQuarter;
    NotifyConsoles(kConsoleTempo);
}

// Moves the notated positions by the same distance as the played time: from 960 to 1000 each gets
// 40 more. A jump in the notation isn't seen here; it is put right when an entry is taken and
// SetPartPosition converts its time anew. Scrubbing sets the positions outright.
void CMidiPlayEngine::OnPeriod(int nSongTicks)
{
    if (IsCurrent() && IsPlaying()) {
        const int p = nSongTicks + m_nTimeOffset;
        const int nDelta = p - m_nPlayTime;
        for (int& nPart : m_partPositions) {
            if (nPart >= -1 || m_bRecordMode)
                nPart = m_bScrubMode ? p : nPart + nDelta;
        }
        m_nPosition = m_bScrubMode ? p : m_nPosition + nDelta;
        m_nPlayTime = p;
        UpdatePosition(m_nPosition);
    }
    // The pending mark is set back even when nothing is playing.
    if (m_pFeeder)
        SetPending_WM_PERIOD16(m_pFeeder->GetPlayBuffer(), 0);
}

void CMidiPlayEngine::OnTakenEvent(int nTicks, std::uint64_t userData)
{
    if (!m_pFeeder)
        return;
    if (!IsCurrent() || !IsPlaying() || nTicks < 0) {
        SetPending_WM_TAKENEVENT16(m_pFeeder->GetPlayBuffer(), 0);
        return;
    }
    // Events without an entry, such as the start marker, the locate command of a loop and scrubbed
    // notes, carry 0 and leave the play time alone.
    if (userData != 0)
        m_nPlayTime = nTicks + m_nTimeOffset;
    m_pFeeder->OnTaken(userData);
}

void CMidiPlayEngine::OnBufferEmpty()
{
    if (!m_pFeeder)
        return;
    const std::uint64_t buffer = m_pFeeder->GetPlayBuffer();
    if (IsCurrent() && IsPlaying()) {
        const bool bMore = m_pFeeder->Refill();
        // Running dry ends normal play and returns to the start of the range. While scrubbing it
        // is no end: the engine just waits for the next move.
        if (!bMore && !m_bScrubMode) {
            m_bAtEnd = true;
            Stop();
            ComputeRange();
        } else if (bMore && m_bScrubMode) {
            // The scrubbed events sound at once.
            if (CMidiPlayback* pPlayback = CMidiPlayback::Get())
                pPlayback->GoToTime(m_pFeeder->GetScrubTime());
        }
    }
    SetPending_WM_BUFFEREMPTY16(buffer, 0);
}

void CMidiPlayEngine::OnInputEvent()
{
    // Recording into sequences is switched off: there is nothing to drain.
}

// Without a current system, four divisions stand in, and 480 without a sequence. The beat below
// falls back to a quarter of that, 120.
int CMidiPlayEngine::GetCurrentSystemLength() const
{
    return m_pCurrentSystem ? m_pCurrentSystem->GetLength() : (m_pMidi ? 4 * m_pMidi->GetDivision() : 480);
}

int CMidiPlayEngine::GetCurrentSystemBeat() const
{
    return m_pCurrentSystem ? m_pCurrentSystem->GetTicksPerBeat() : (m_pMidi ? m_pMidi->GetDivision() : 120);
}

} // namespace bv
