#include "MIDI/MidiFileReader.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiEventFactory.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiMetaEvents.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSysExEvents.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTextEvents.h"
#include "MIDI/MidiTrack.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <type_traits>

namespace bv {

namespace {

constexpr DWORD kIdRiff = MidiChunkId("RIFF");
constexpr DWORD kIdRmid = MidiChunkId("RMID");
constexpr DWORD kIdData = MidiChunkId("data");
constexpr DWORD kIdMThd = MidiChunkId("MThd");
constexpr DWORD kIdMTrk = MidiChunkId("MTrk");

// Whether events of class T attach to a measure and take their offsets as
// every track event does (no AttachToMeasure or offset setter of their own),
// so the reader may time and list them directly.
template <class T>
constexpr bool kAttachesPlainly =
    std::is_same_v<decltype(&T::AttachToMeasure), bool (CMidiTrackEvent::*)(CMidiMeasure*)> &&
    std::is_same_v<decltype(&T::SetPlayedOffset), bool (CMidiTrackEvent::*)(int)> &&
    std::is_same_v<decltype(&T::SetNotatedOffset), bool (CMidiTrackEvent::*)(int)>;

static_assert(kAttachesPlainly<CMidiControlEvent> && kAttachesPlainly<CMidiProgramChange> &&
              kAttachesPlainly<CMidiKeyPressure> && kAttachesPlainly<CMidiChannelPressure> &&
              kAttachesPlainly<CMidiPitchBend> && kAttachesPlainly<CMidiSysExEvent> &&
              kAttachesPlainly<CMidiSysCommon>);
static_assert(kAttachesPlainly<CMidiMetaNumber> && kAttachesPlainly<CMidiMetaText> &&
              kAttachesPlainly<CMidiCopyrightText> && kAttachesPlainly<CMidiInstrumentNameText> &&
              kAttachesPlainly<CMidiLyricText> && kAttachesPlainly<CMidiMetaSMPTE> &&
              kAttachesPlainly<CMidiMetaKeySignature> && kAttachesPlainly<CMidiMetaData>);
// A note's offset setters only relink its end event besides.
static_assert(std::is_same_v<decltype(&CMidiNote::SetPlayedOffset), bool (CMidiDurationEvent::*)(int)> &&
              std::is_same_v<decltype(&CMidiNote::SetNotatedOffset), bool (CMidiDurationEvent::*)(int)>);
static_assert(!kAttachesPlainly<CMidiTempo> && !kAttachesPlainly<CMidiTimeSignature> &&
              !kAttachesPlainly<CMidiTrackNameText> && !kAttachesPlainly<CMidiNote>);

DWORD PeekId(const MidiByteBuffer& buffer)
{
    const BYTE* p = buffer.GetData() + buffer.GetPosition();
    return (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | DWORD(p[3]);
}

// A variable-length quantity of one or two bytes, read straight from the
// loaded bytes; false, with nothing read, for a longer one or too few bytes
// (ReadVarLen then reads it).
inline bool ReadShortVarLen(MidiByteBuffer& buffer, DWORD& nValue)
{
    if (buffer.GetRemaining() < 2)
        return false;
    const int nPosition = buffer.GetPosition();
    const BYTE* p = buffer.GetData() + nPosition;
    if (!(p[0] & 0x80)) {
        nValue = p[0];
        buffer.SetPosition(nPosition + 1);
        return true;
    }
    if (p[1] & 0x80)
        return false;
    nValue = (DWORD(p[0] & 0x7F) << 7) | p[1];
    buffer.SetPosition(nPosition + 2);
    return true;
}

} // namespace

MidiFileReader::MidiFileReader(const CString& strPath) : m_buffer(strPath) {}

MidiFileReader::MidiFileReader(const MidiByteVector& bytes) : m_buffer(bytes), m_bInMemory(true) {}

bool MidiFileReader::Fail(UINT nStringId)
{
    m_buffer.SetError(nStringId);
    return false;
}

bool MidiFileReader::Read(CMidi& midi)
{
    m_pMidi = &midi;
    m_buffer.SetErrorText(CString());
    // A failed read leaves no parts, whatever the sequence held before.
    if (!ReadFile()) {
        midi.RemoveAllParts();
        return false;
    }
    return true;
}

bool MidiFileReader::ReadFile()
{
    CMidi& midi = *m_pMidi;
    if (!m_bInMemory && !m_buffer.LoadFromFile())
        return Fail(IDS_MIDI_FILE_MISSING);
    m_buffer.SetPosition(0);
    if (m_buffer.GetSize() < 8)
        return Fail(IDS_MIDI_FILE_MISSING);
    if (!Unwrap())
        return false;

    midi.RemoveAllParts();
    m_fileTracks.clear();
    m_states.clear();
    m_nPiecesLeft = std::min<std::int64_t>(
        kMidiReaderMaxMeasures,
        kMidiReaderBasePieces + std::int64_t(kMidiReaderPiecesPerByte) * m_buffer.GetSize());
    // Nothing of an earlier read: its instruments and open notes belong to
    // the sequence it read into.
    for (MidiReaderChannel& channel : m_channels)
        channel = MidiReaderChannel();

    DWORD nHeaderLength = 0;
    if (m_buffer.GetRemaining() < 8 || !m_buffer.ReadChunkHeader(kIdMThd, nHeaderLength) || nHeaderLength < 6)
        return Fail(IDS_MIDI_NOT_MIDI_FILE);
    const int nHeaderBody = m_buffer.GetPosition();
    WORD nFormat = 0, nCount = 0, nDivision = 0;
    if (!m_buffer.ReadU16(nFormat) || !m_buffer.ReadU16(nCount) || !m_buffer.ReadU16(nDivision))
        return Fail(IDS_MIDI_UNEXPECTED_END);
    // Without ticks per quarter nothing can be timed.
    if (nDivision == 0)
        return Fail(IDS_MIDI_NOT_MIDI_FILE);
    midi.SetDivision(nDivision);
    if (nCount == 0)
        return true;
    if (nHeaderLength > static_cast<DWORD>(m_buffer.GetSize() - nHeaderBody)) {
        m_buffer.SetPosition(m_buffer.GetSize());
        return Fail(IDS_MIDI_UNEXPECTED_END);
    }
    m_buffer.SetPosition(nHeaderBody + static_cast<int>(nHeaderLength));
    // The chunks are located first, so a count the file cannot hold builds
    // no tracks.
    return ScanTrackChunks(nCount) && SetupTracks(nFormat, nCount) && ReadTracks();
}

bool MidiFileReader::Unwrap()
{
    DWORD nId = 0;
    m_buffer.ReadU32(nId);
    if (nId != kIdRiff) {
        m_buffer.SetPosition(m_buffer.GetPosition() - 4);
        return true;
    }
    m_buffer.ReadU32LE();
    if (!m_buffer.ReadU32(nId) || nId != kIdRmid)
        return false;
    // Chunks before "data" are skipped by their size and pad byte.
    while (m_buffer.GetRemaining() >= 8) {
        m_buffer.ReadU32(nId);
        const DWORD nSize = m_buffer.ReadU32LE();
        if (nId == kIdData)
            return true;
        const std::int64_t nSkip = std::int64_t(nSize) + (nSize & 1);
        if (nSkip > m_buffer.GetRemaining())
            break;
        m_buffer.SetPosition(m_buffer.GetPosition() + static_cast<int>(nSkip));
    }
    return false;
}

bool MidiFileReader::ScanTrackChunks(int nCount)
{
    m_chunks.clear();
    while (static_cast<int>(m_chunks.size()) < nCount) {
        if (m_buffer.GetRemaining() < 8)
            return Fail(IDS_MIDI_WRONG_TRACK_HEADER);
        const DWORD nId = PeekId(m_buffer);
        DWORD nLength = 0;
        m_buffer.SetPosition(m_buffer.GetPosition() + 4);
        m_buffer.ReadU32(nLength);
        if (nLength > static_cast<DWORD>(m_buffer.GetRemaining()))
            return Fail(IDS_MIDI_UNEXPECTED_END);
        // A chunk of another kind where a track is due is passed over.
        if (nId == kIdMTrk)
            m_chunks.push_back({m_buffer.GetPosition(), nLength});
        m_buffer.SetPosition(m_buffer.GetPosition() + static_cast<int>(nLength));
    }
    return true;
}

bool MidiFileReader::SetupTracks(int nFormat, int nCount)
{
    CMidiPart* pFirst = m_pMidi->InsertNewPart(0);
    if (!pFirst || !pFirst->GetFirstTrack())
        return false;
    m_fileTracks.push_back(pFirst->GetFirstTrack());
    for (int i = 1; i < nCount; ++i) {
        if (nFormat <= 1) {
            auto* pTrack = new CMidiTrack(m_pMidi->NextObjectId(), pFirst, false);
            if (!pFirst->AppendTrack(pTrack)) {
                delete pTrack;
                return false;
            }
            m_fileTracks.push_back(pTrack);
        } else {
            CMidiPart* pPart = m_pMidi->InsertNewPart(m_pMidi->GetPartCount());
            if (!pPart || !pPart->GetFirstTrack())
                return false;
            m_fileTracks.push_back(pPart->GetFirstTrack());
        }
    }
    if (nFormat == 0)
        m_pMidi->SetFileFormat(0);
    return true;
}

bool MidiFileReader::ReadVarLen(DWORD& nValue)
{
    std::uint32_t nSum = 0;
    BYTE b = 0;
    do {
        if (!m_buffer.ReadU8(b))
            return Fail(IDS_MIDI_UNEXPECTED_END);
        nSum = (nSum << 7) | (b & 0x7F);
    } while (b & 0x80);
    nValue = nSum;
    return true;
}

bool MidiFileReader::ReadTracks()
{
    // Open notes point into the states: they are not moved while reading.
    m_states.assign(m_chunks.size(), MidiReaderTrackState());
    // The chunks still to read, in a tournament whose winner is due first:
    // by the time of their next event, at equal times the one queued last
    // (at the start the lower index). One key holds both, the time and then
    // the queue stamp turned down; every event read takes two bytes or more,
    // so a file's stamps fit in 32 bits and no key reaches kFree.
    // The slots are the leaves of a complete binary tree; each inner node
    // keeps the slot that lost the match played there, the winner goes up.
    // A chunk queued takes the winner's slot, so one pass from that leaf to
    // the root finds the next winner.
    constexpr std::uint64_t kFree = ~std::uint64_t(0);
    const auto keyOf = [](int nTime, std::uint32_t nStamp) {
        return (std::uint64_t(std::uint32_t(nTime) ^ 0x80000000u) << 32) | std::uint32_t(~nStamp);
    };
    const size_t nSlots = std::min(m_chunks.size(), m_fileTracks.size());
    size_t nLeaves = 1;
    while (nLeaves < nSlots)
        nLeaves *= 2;
    std::vector<std::uint64_t> slotKey(nLeaves, kFree);
    std::vector<size_t> slotChunk(nLeaves, 0);
    std::vector<size_t> loser(nLeaves, 0);
    // A file has at most 0xFFFF track chunks.
    std::uint32_t nQueued = 0x10000;
    for (size_t i = 0; i < nSlots; ++i) {
        MidiReaderTrackState& state = m_states[i];
        state.pTrack = m_fileTracks[i];
        // Still empty: the end-of-track event it may hold is found cheaply
        // now, and the end is set without a search when the chunk ends.
        state.pTrack->LookUpEndOfTrack();
        state.nPosition = m_chunks[i].nBody;
        state.nChunkLength = m_chunks[i].nLength;
        state.nChunkEnd = m_chunks[i].nBody + static_cast<int>(m_chunks[i].nLength);
        if (state.nChunkLength > 0) {
            m_buffer.SetPosition(state.nPosition);
            DWORD nDelta = 0;
            if (!ReadVarLen(nDelta))
                return false;
            state.nNextTime = nDelta > DWORD(INT_MAX) ? -1 : static_cast<int>(nDelta);
            state.nPosition = m_buffer.GetPosition();
        }
        if (state.nPosition < state.nChunkEnd) {
            slotKey[i] = keyOf(state.nNextTime, 0xFFFFu - static_cast<std::uint32_t>(i));
            slotChunk[i] = i;
        }
    }
    // The first matches, from the leaves up: node n plays the winners of
    // 2n and 2n + 1; nodes from nLeaves on are the slots.
    size_t nWinner = 0;
    {
        std::vector<size_t> winner(2 * nLeaves);
        for (size_t s = 0; s < nLeaves; ++s)
            winner[nLeaves + s] = s;
        for (size_t n = nLeaves - 1; n >= 1; --n) {
            const size_t a = winner[2 * n], b = winner[2 * n + 1];
            const bool bSecond = slotKey[b] < slotKey[a];
            winner[n] = bSecond ? b : a;
            loser[n] = bSecond ? a : b;
        }
        nWinner = winner[1];
    }
    // The slot's key changed: its matches are played again up to the root.
    const auto replay = [&slotKey, &loser, &nWinner, nLeaves](size_t nSlot) {
        size_t nUp = nSlot;
        std::uint64_t nUpKey = slotKey[nSlot];
        for (size_t n = (nLeaves + nSlot) / 2; n >= 1; n /= 2) {
            const size_t nOther = loser[n];
            const std::uint64_t nOtherKey = slotKey[nOther];
            if (nOtherKey < nUpKey) {
                loser[n] = nUp;
                nUp = nOther;
                nUpKey = nOtherKey;
            }
        }
        nWinner = nUp;
    };

    // A chunk whose next event is due before every queued one goes on
    // without being queued.
    constexpr size_t kNone = static_cast<size_t>(-1);
    size_t nGoingOn = kNone;
    for (;;) {
        size_t nIndex = nGoingOn;
        nGoingOn = kNone;
        if (nIndex == kNone) {
            if (slotKey[nWinner] == kFree)
                break;
            nIndex = slotChunk[nWinner];
            slotKey[nWinner] = kFree;
            replay(nWinner);
        }
        MidiReaderTrackState& state = m_states[nIndex];
        if (state.nNextTime < 0) {
            m_buffer.SetError(IDS_MIDI_DELTA_TOO_BIG);
            continue;
        }
        // A chunk going on is read from where it stopped.
        if (m_buffer.GetPosition() != state.nPosition)
            m_buffer.SetPosition(state.nPosition);
        BYTE nStatus = 0;
        if (!m_buffer.ReadU8(nStatus))
            return Fail(IDS_MIDI_UNEXPECTED_END);
        if (nStatus & 0x80) {
            if (nStatus < 0xF0)
                state.nRunningStatus = nStatus;
        } else if (state.nRunningStatus) {
            m_buffer.SetPosition(m_buffer.GetPosition() - 1);
            nStatus = state.nRunningStatus;
        } else {
            m_buffer.SetPosition(m_buffer.GetPosition() - 1);
            return Fail(IDS_MIDI_WRONG_STATUS);
        }

        m_bDropTrack = false;
        const int nTime = state.nNextTime;
        if (nStatus < 0xF0) {
            // A note-off makes no event: it goes straight to its note.
            if ((nStatus & 0xF0) == MIDI_STATUS_NOTE_OFF) {
                if (!ReadNoteOff(nTime, nStatus & 0x0F))
                    return false;
            } else if ((nStatus & 0xF0) == MIDI_STATUS_NOTE_ON) {
                if (!ReadNoteOn(nTime, nStatus & 0x0F, state))
                    return false;
            } else if (!ReadChannelEvent(nTime, nStatus, state)) {
                return false;
            }
            state.nLastChannel = nStatus & 0x0F;
        } else if (nStatus == 0xF0 || nStatus == 0xF7) {
            if (!ReadSysExEvent(nTime, nStatus, state))
                return false;
        } else if (nStatus == 0xFF) {
            BYTE nType = 0;
            if (!m_buffer.ReadU8(nType))
                return Fail(IDS_MIDI_UNEXPECTED_END);
            if (!ReadMetaEvent(nTime, nType, state))
                return false;
        } else {
            m_buffer.SetPosition(m_buffer.GetPosition() - 1);
            return Fail(IDS_MIDI_WRONG_STATUS);
        }
        if (m_bDropTrack) {
            // The track would need more systems than allowed: what was read
            // stays, the rest of the chunk is not read.
            m_buffer.SetError(IDS_MIDI_DELTA_TOO_BIG);
            continue;
        }

        if (m_buffer.GetPosition() < state.nChunkEnd && !state.bEnded) {
            DWORD nDelta = 0;
            if (!ReadShortVarLen(m_buffer, nDelta) && !ReadVarLen(nDelta))
                return false;
            const std::int64_t nNext = std::int64_t(state.nNextTime) + nDelta;
            state.nNextTime = nNext > INT_MAX ? -1 : static_cast<int>(nNext);
        }
        state.nPosition = m_buffer.GetPosition();
        if (state.nPosition < state.nChunkEnd && !state.bEnded) {
            // Before the winner when due at its time or earlier: the newest
            // stamp goes first.
            const std::uint64_t nKey = keyOf(state.nNextTime, nQueued);
            if (nKey < slotKey[nWinner]) {
                nGoingOn = nIndex;
            } else {
                // Due after the winner: the winner goes on, this chunk takes
                // its slot.
                nGoingOn = slotChunk[nWinner];
                ++nQueued;
                slotKey[nWinner] = nKey;
                slotChunk[nWinner] = nIndex;
                replay(nWinner);
            }
        }
    }
    return true;
}

CMidiInstrument* MidiFileReader::MakeChannelInstrument(int nChannel)
{
    if (nChannel < 0 || nChannel > 15)
        return nullptr;
    MidiReaderChannel& channel = m_channels[nChannel];
    if (!channel.pInstrument) {
        MidiInstrumentList* pList = m_pMidi->GetInstrumentList();
        CMidiInstrument* pInstrument = pList ? pList->CreateInstrument() : nullptr;
        if (!pInstrument)
            return nullptr;
        pInstrument->SetPort(0);
        pInstrument->SetChannel(nChannel);
        pInstrument->SetTransposition(0);
        pInstrument->SetFixedChannel(true);
        pInstrument->SetPercussion(nChannel == 9);
        channel.pInstrument = pInstrument;
    }
    return channel.pInstrument;
}

inline bool MidiFileReader::OffsetIn(CMidiMeasure* pMeasure, int nTime, CMidiTrackEvent* pEvent, int& nOffset)
{
    CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    if (!pSystem) {
        delete pEvent;
        m_bDropTrack = true;
        return false;
    }
    nOffset = nTime - pSystem->GetStartTime();
    return true;
}

inline bool MidiFileReader::PlacePlainEvent(int nTime, MidiReaderTrackState& state, CMidiTrackEvent* pEvent)
{
    CMidiMeasure* pMeasure = GetMeasureAt(nTime, state);
    int nOffset = 0;
    if (!OffsetIn(pMeasure, nTime, pEvent, nOffset))
        return false;
    pMeasure->AddPlainEventAt(pEvent, nOffset);
    return true;
}

bool MidiFileReader::ReadChannelEvent(int nTime, BYTE nStatus, MidiReaderTrackState& state)
{
    const int nKind = nStatus & 0xF0;
    const int nChannel = nStatus & 0x0F;
    CMidiTrackEvent* pEvent = CreateMidiTrackEvent(m_pMidi->NextObjectId(), nKind, 0);
    CMidiEvent* pChannelEvent = pEvent ? pEvent->AsChannelEvent() : nullptr;
    if (!pChannelEvent) {
        delete pEvent;
        return Fail(IDS_MIDI_WRONG_STATUS);
    }
    CMidiInstrument* pInstrument = GetChannelInstrument(nChannel);
    if (pInstrument && !pInstrument->HasOwnProgram())
        pInstrument->SetProgram(0);
    if (!pChannelEvent->ReadData(m_buffer)) {
        delete pEvent;
        return Fail(IDS_MIDI_UNEXPECTED_END);
    }

    if (pInstrument)
        pChannelEvent->SetInstrument(pInstrument);
    // The factory makes these classes for these kinds.
    auto* pProgram = nKind == MIDI_STATUS_PROGRAM ? static_cast<CMidiProgramChange*>(pEvent) : nullptr;
    if (pProgram && pInstrument) {
        if (pInstrument->HasOwnProgram() && pProgram->GetOwnProgram() != pInstrument->GetOwnProgram()) {
            m_channels[nChannel].pInstrument = nullptr;
            if (CMidiInstrument* pNew = GetChannelInstrument(nChannel)) {
                pInstrument = pNew;
                pProgram->SetInstrument(pInstrument);
            }
        }
        pInstrument->SetProgram(pProgram->GetOwnProgram());
        pProgram->SetFollowsInstrument(true);
    }

    if (nKind == MIDI_STATUS_CONTROL) {
        auto* pControl = static_cast<CMidiControlEvent*>(pEvent);
        const int nController = pControl->GetController();
        CMidiControlEvent** coarse = m_channels[nChannel].coarse;
        if (nController >= 32 && nController < 64 && coarse[nController - 32] &&
            coarse[nController - 32]->GetPlayTime() == nTime) {
            coarse[nController - 32]->SetDataByte(pControl->GetControlValue());
            coarse[nController - 32] = nullptr;
            delete pEvent;
            return true;
        }
        if (!PlacePlainEvent(nTime, state, pEvent))
            return true;
        if (nController < 32)
            coarse[nController] = pControl;
        return true;
    }

    PlacePlainEvent(nTime, state, pEvent);
    return true;
}

bool MidiFileReader::ReadNoteOn(int nTime, int nChannel, MidiReaderTrackState& state)
{
    // The id is taken first, so later events number as before.
    const int nId = m_pMidi->NextObjectId();
    CMidiInstrument* pInstrument = GetChannelInstrument(nChannel);
    if (pInstrument && !pInstrument->HasOwnProgram())
        pInstrument->SetProgram(0);
    // Velocity 0: a note-off; no note is made. As a note's own data: key
    // capped at 127.
    if (m_buffer.GetRemaining() >= 2 && m_buffer.GetData()[m_buffer.GetPosition() + 1] == 0) {
        BYTE nKey = 0, nVelocity = 0;
        m_buffer.ReadU8(nKey);
        m_buffer.ReadU8(nVelocity);
        EndNote(nTime, nChannel, std::min<int>(nKey, 127), CMidiNote::kZeroVelocityOff);
        return true;
    }
    // The class is known: its own read and instrument setter are called
    // without the table. The velocity read is not 0.
    auto* pNote = new CMidiNote(nId, MIDI_STATUS_NOTE_ON);
    if (!pNote->CMidiNote::ReadData(m_buffer)) {
        delete pNote;
        return Fail(IDS_MIDI_UNEXPECTED_END);
    }
    if (pInstrument)
        pNote->SetFirstInstrument(pInstrument);
    if (!PlaceNewNote(nTime, state, pNote))
        return true;
    m_channels[nChannel].openNotes[pNote->GetKey()].push_back({pNote, &state});
    return true;
}

// A note-off only ends an open note: its bytes are read without an event.
bool MidiFileReader::ReadNoteOff(int nTime, int nChannel)
{
    // The id is still taken, so later events number as before.
    m_pMidi->NextObjectId();
    CMidiInstrument* pInstrument = GetChannelInstrument(nChannel);
    if (pInstrument && !pInstrument->HasOwnProgram())
        pInstrument->SetProgram(0);
    BYTE nKey = 0, nVelocity = 0;
    if (!m_buffer.ReadU8(nKey) || !m_buffer.ReadU8(nVelocity))
        return Fail(IDS_MIDI_UNEXPECTED_END);
    // As a note's own data: key and velocity capped at 127, velocity 0 is 64.
    const int nOffVelocity = nVelocity == 0 ? 64 : std::min<int>(nVelocity, 127);
    EndNote(nTime, nChannel, std::min<int>(nKey, 127), nOffVelocity);
    return true;
}

inline void MidiFileReader::EndNote(int nTime, int nChannel, int nKey, int nOffVelocity)
{
    std::vector<MidiReaderOpenNote>& stack = m_channels[nChannel].openNotes[nKey];
    if (stack.empty())
        return;
    const MidiReaderOpenNote latest = stack.back();
    stack.pop_back();
    latest.pNote->SetOffVelocity(nOffVelocity);
    const int nStart = latest.pNote->GetPlayTime();
    if (!SetNoteDuration(latest.pNote, *latest.pState, nStart, nTime - nStart))
        m_bDropTrack = true;
}

bool MidiFileReader::ReadSysExEvent(int nTime, BYTE nStatus, MidiReaderTrackState& state)
{
    DWORD nLength = 0;
    if (!ReadVarLen(nLength))
        return false;
    if (nLength > static_cast<DWORD>(m_buffer.GetRemaining()))
        return Fail(IDS_MIDI_UNEXPECTED_END);
    // An empty message carries nothing to keep.
    if (nLength == 0)
        return true;
    CMidiTrackEvent* pEvent = nStatus == MIDI_STATUS_SYSEX
                                  ? static_cast<CMidiTrackEvent*>(new CMidiSysExEvent(m_pMidi->NextObjectId()))
                                  : new CMidiSysCommon(m_pMidi->NextObjectId(), 0);
    if (!PlacePlainEvent(nTime, state, pEvent))
        return true;
    const int nStart = m_buffer.GetPosition();
    if (!static_cast<CMidiSysExEvent*>(pEvent)->ReadData(static_cast<int>(nLength), m_buffer)) {
        delete pEvent;
        return false;
    }
    m_buffer.SetPosition(nStart + static_cast<int>(nLength));
    return true;
}

void MidiFileReader::EndOpenNotes(int nTime, MidiReaderTrackState& state)
{
    for (MidiReaderChannel& channel : m_channels) {
        for (std::vector<MidiReaderOpenNote>& stack : channel.openNotes) {
            std::vector<MidiReaderOpenNote> ended;
            auto it = std::stable_partition(stack.begin(), stack.end(),
                                            [&state](const MidiReaderOpenNote& o) { return o.pState != &state; });
            ended.assign(it, stack.end());
            stack.erase(it, stack.end());
            for (const MidiReaderOpenNote& o : ended) {
                o.pNote->SetOffVelocity(o.pNote->GetOnVelocity());
                const int nStart = o.pNote->GetPlayTime();
                if (!SetNoteDuration(o.pNote, state, nStart, nTime - nStart))
                    m_bDropTrack = true;
            }
        }
    }
}

bool MidiFileReader::ReadMetaEvent(int nTime, BYTE nType, MidiReaderTrackState& state)
{
    DWORD nLength = 0;
    if (!ReadShortVarLen(m_buffer, nLength) && !ReadVarLen(nLength))
        return false;
    if (nLength > static_cast<DWORD>(m_buffer.GetRemaining()))
        return Fail(IDS_MIDI_UNEXPECTED_END);
    const int nStart = m_buffer.GetPosition();
    const int nEnd = nStart + static_cast<int>(nLength);

    if (nType == MIDI_META_END_OF_TRACK) {
        EndOpenNotes(nTime, state);
        if (m_bDropTrack || !GetMeasureAt(nTime, state)) {
            m_bDropTrack = true;
            return true;
        }
        state.pTrack->SetFoundEndOfTrack(nTime);
        state.bEnded = true;
        m_buffer.SetPosition(nEnd);
        return true;
    }

    // A free text, the most common, is made without the factory's switch.
    CMidiMetaEvent* pMeta = nType == MIDI_META_TEXT ? new CMidiMetaText(m_pMidi->NextObjectId(), nType)
                                                    : CreateMidiMetaEvent(m_pMidi->NextObjectId(), nType);
    if (!pMeta)
        return false;
    // Tempo, time signature and track name attach in their own way.
    const bool bPlain =
        nType != MIDI_META_TEMPO && nType != MIDI_META_TIME_SIGNATURE && nType != MIDI_META_TRACK_NAME;
    if (!(bPlain ? PlacePlainEvent(nTime, state, pMeta)
                 : PlaceEvent(nTime, state, pMeta, nType == MIDI_META_TIME_SIGNATURE)))
        return true;
    if (nType == MIDI_META_INSTRUMENT_NAME && state.nLastChannel < 16) {
        if (auto* pName = dynamic_cast<CMidiInstrumentNameText*>(pMeta))
            pName->SetInstrument(GetChannelInstrument(state.nLastChannel));
    }
    if (nLength > 0 && !pMeta->ReadData(static_cast<int>(nLength), m_buffer)) {
        delete pMeta;
        return false;
    }
    // Its data may have set the system's time signature.
    if (nType == MIDI_META_TIME_SIGNATURE)
        ++m_nLengthEpoch;
    if (nType == MIDI_META_CHANNEL_PREFIX) {
        if (auto* pNumber = dynamic_cast<CMidiMetaNumber*>(pMeta))
            state.nLastChannel = static_cast<BYTE>(pNumber->GetNumber());
    }
    m_buffer.SetPosition(nEnd);
    return true;
}

bool MidiFileReader::PlaceEvent(int nTime, MidiReaderTrackState& state, CMidiTrackEvent* pEvent, bool bTimeSignature)
{
    CMidiMeasure* pMeasure = GetMeasureAt(nTime, state);
    CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    if (pSystem && bTimeSignature && nTime - pSystem->GetStartTime() > pSystem->GetLength() / 2) {
        // Past the middle of its measure a time signature starts the next.
        pMeasure = GetMeasureAt(pSystem->GetStartTime() + pSystem->GetLength(), state);
        pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
        nTime = pSystem ? pSystem->GetStartTime() : 0;
    }
    int nOffset = 0;
    if (!OffsetIn(pMeasure, nTime, pEvent, nOffset))
        return false;
    pEvent->SetTimes(nOffset, nOffset);
    pMeasure->AddEvent(pEvent);
    return true;
}

inline bool MidiFileReader::PlaceNewNote(int nTime, MidiReaderTrackState& state, CMidiNote* pNote)
{
    CMidiMeasure* pMeasure = GetMeasureAt(nTime, state);
    int nOffset = 0;
    if (!OffsetIn(pMeasure, nTime, pNote, nOffset))
        return false;
    pMeasure->AddNewNoteAt(pNote, nOffset);
    return true;
}

CMidiMeasure* MidiFileReader::WalkToMeasureAt(int nTime, MidiReaderTrackState& state)
{
    CMidiPart* pPart = state.pTrack->GetPart();
    if (!pPart || nTime < 0)
        return nullptr;
    CMidiSystem* pSystem = state.pCachedSystem ? state.pCachedSystem : pPart->GetFirstSystem();
    // A note's end may have moved the cache past the next event.
    while (pSystem && nTime < pSystem->GetStartTime())
        pSystem = pSystem->GetPrevious();
    if (!pSystem)
        pSystem = pPart->GetFirstSystem();
    while (pSystem && nTime >= pSystem->GetStartTime() + pSystem->GetLength())
        pSystem = pSystem->GetNext();
    while (!pSystem) {
        const int nTracks = std::max(1, pPart->GetTrackCount());
        if (pPart->GetSystemCount() >= kMidiReaderMaxSystems ||
            pPart->GetSystemCount() >= kMidiReaderMaxMeasures / nTracks)
            return nullptr;
        CMidiSystem* pLast = pPart->GetLastSystem();
        CMidiSystem* pNew = pPart->AppendNewSystem(true);
        if (!pNew)
            return nullptr;
        if (pLast)
            pNew->SetTimeSignatureFrom(pLast->GetTimeSignatureRecord());
        // A measure without length would never reach the time.
        if (pNew->GetLength() <= 0)
            return nullptr;
        if (nTime < pNew->GetStartTime() + pNew->GetLength())
            pSystem = pNew;
    }
    // The track's measure of a system stays while the tracks do.
    if (pSystem != state.pCachedSystem || !state.pCachedMeasure) {
        state.pCachedSystem = pSystem;
        state.pCachedMeasure = pSystem->GetMeasureForTrack(state.pTrack);
    }
    state.nCachedStart = pSystem->GetStartTime();
    state.nCachedEnd = state.nCachedStart + pSystem->GetLength();
    state.nCachedEpoch = m_nLengthEpoch;
    return state.pCachedMeasure;
}

inline bool MidiFileReader::SetNoteDuration(CMidiNote* pNote, MidiReaderTrackState& state, int nStart,
                                             int nDuration)
{
    if (nDuration < 0)
        return true;
    const std::int64_t nEnd = std::int64_t(nStart) + nDuration;
    CMidiMeasure* pEndMeasure = nEnd > INT_MAX ? nullptr : GetMeasureAt(static_cast<int>(nEnd), state);
    if (!pEndMeasure)
        return false;
    // A piece in each measure after the note's own, up to the end's.
    const CMidiSystem* pStartSystem = pNote->GetSystem();
    const CMidiSystem* pEndSystem = pEndMeasure->GetSystem();
    if (pStartSystem && pEndSystem && pEndSystem->GetIndex() > pStartSystem->GetIndex()) {
        m_nPiecesLeft -= pEndSystem->GetIndex() - pStartSystem->GetIndex();
        if (m_nPiecesLeft < 0)
            return false;
    }
    // The systems up to the end are made. Ending in its own measure, the
    // note's measure is the one just cached, whose length is known.
    const int nLength = pEndMeasure == pNote->GetMeasure() ? state.nCachedEnd - state.nCachedStart : -1;
    return state.pTrack->SetNoteDurationInSystems(pNote, nDuration, nLength);
}

} // namespace bv
